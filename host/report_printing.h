#pragma once
// Printing a reports file to PDF and drawing a stored page as a picture,
// for the demos that make reports.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/preference_records.h"
#include "holbrin/dh_records.h"
#include "host/demo_pictures.h"
#include "orvik32/orvik32_printing.h"
#include "reportpages/msr_functions.h"

#include "orvik32/orvik32.h"
#include "reportpages/reports_file.h"
#include "win/win_gdi.h"
#include "win/win_metafile.h"
#include "win/win_paths.h"

// A column set of a report format: the wide flag, then the identifiers.
inline void PutColumns(DH_REPORT_COLUMN_SET& set, uint16_t wide, std::initializer_list<uint16_t> ids) {
  set = DH_REPORT_COLUMN_SET{};
  set.wide = wide;
  uint16_t n = 0;
  for (uint16_t id : ids)
    if (n < sizeof set.ids / sizeof set.ids[0]) set.ids[n++] = id;
  set.count = n;
}

// Plays a stored page into a white bitmap of a Letter page at 100 dpi.
// dpi: pixels an inch of the Letter page.
inline bool PagePng(const char* reports, int32_t index, const char* png, int dpi = 100) {
  CRptsFileHandler file(reports, nullptr);
  RptsPageRecord r{};
  uint32_t size = 0;
  void* bits = file.GetPage(index, &r, &size);
  if (!bits) return false;
  HENHMETAFILE emf = SetEnhMetaFileBits(size, static_cast<const BYTE*>(bits));
  FreeBlock(bits);
  if (!emf) return false;
  const int w = (r.orientation == 1 ? 1100 : 850) * dpi / 100, h = (r.orientation == 1 ? 850 : 1100) * dpi / 100;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(dc, bmp);
  const RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const bool ok = PlayEnhMetaFile(dc, emf, &all) && win::gdi::SaveBitmapPng(dc, png);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
  return ok;
}

// Prints pages 0..count-1 of a reports file into the PDF file pdf and says
// where; false, with the reason on stderr, when nothing was printed.
inline bool PrintReports(const char* reports, int32_t count, STRUCT_REPORT_PREFS* prefs, const char* pdf,
                         const char* what = "printed") {
  SetPrintJobOutput(pdf);
  const int printed = count > 0 ? MSR_PrintFile(nullptr, 0, 0, reports, 0, count - 1, prefs) : 0;
  SetPrintJobOutput(nullptr);
  if (!printed) {
    const std::string what = std::string("printing ") + reports;
    return demo::NotWritten(pdf, what.c_str());
  }
  std::printf("  %s: %s (%s)\n", what, pdf, win::paths::ToHost(pdf).c_str());
  return true;
}

// Draws the first page of a reports file to png and says where.
inline bool DrawFirstPage(const char* reports, const char* png) {
  if (!PagePng(reports, 0, png)) return demo::NotWritten(png, "page 1 of a report");
  std::printf("  page 1: %s (%s)\n", png, win::paths::ToHost(png).c_str());
  return true;
}
