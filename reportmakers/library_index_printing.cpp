// Library index printing: rows of entries drawn on the printer's device
// context, one unit a pixel.
#include "reportmakers/library_index_printing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "common/data_file_utils.h"
#include "fandor/msp_library_files.h"
#include "orvik32/orvik32_printing.h"
#include "reportmakers/library_search_blocks.h"
#include "spectra/library_entry_texts.h"
#include "spectra/other_spectra.h"

namespace {

// One printed line of the index, every column already formatted as text.
struct Row {
  std::string index, mw, cas, formula, name;
};

// Reads entry n into the row: 1 read, 0 deleted (only its number shown),
// -1 an error that ends the job.
using Reader = std::function<int(int32_t, Row*)>;

// The size is zeroed first, so a failed measurement gives a zero extent rather than garbage.
SIZE Measure(HDC dc, const char* text) {
  SIZE s{};
  GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
  return s;
}

void Put(HDC dc, int x, int y, const std::string& text) { TextOutA(dc, x, y, text.c_str(), int(text.size())); }

// Prints entries first..last (or until read says stop) under the title.
void PrintIndex(const char* document, const std::string& title, int32_t first, int32_t last,
                STRUCT_REPORT_PREFS* prefs, const std::function<bool()>& open, const Reader& read) {
  // Without a device context nothing is printed, and open is never called.
  HDC dc = StartPrintJob(0, document, AbortPrintingReports6);
  if (!dc) return;
  const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
  // Window and viewport are both set to the device size, so one logical unit is one device pixel.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, width, height, nullptr);
  SetViewportExtEx(dc, width, height, nullptr);
  // The printer's default font may be drawn at screen size on a fine
  // printer: a line is at least a sixth of an inch.
  const int minimum = std::max(GetDeviceCaps(dc, LOGPIXELSY) / 6, 8);
  // "M" is measured in the printer's default font, before the report font exists; the floor guards
  // against tiny screen-sized metrics. For example, LOGPIXELSY 600 gives a minimum of 100, so an M
  // height of 25 becomes 100.
  const int mHeight = std::max<int>(Measure(dc, "M").cy, minimum);
  LOGFONTA lf{};
  if (prefs) lf = prefs->fonts.variableFont;
  if (!lf.lfFaceName[0]) std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  // The font's height is three quarters of that line: 100 gives 75.
  lf.lfHeight = mHeight / 4 * 3;
  STRUCT_GLOBAL_PREFS global{};
  KELT_GetCurrDefGlobalPrefs(&global);
  // The character set follows the greek-characters global preference.
  lf.lfCharSet = global.features.greekCharacters ? 255 : 0;
  HFONT font = CreateFontIndirectA(&lf);
  // The source is opened only after the job has started, so a failed open still ends the job,
  // through AbortDoc, without any page.
  bool error = !open();
  bool pageOpen = false;
  int page = 1, lines = 0, used = 0, y = 0, w = 0, h = 0, top = 0;
  HGDIOBJ previous = nullptr;
  int columns[5] = {};
  // Pages are opened lazily when an entry arrives, so an empty range or an immediate end leaves no
  // blank page.
  for (int32_t entry = first; !error && entry <= last; ++entry) {
    Row row;
    const int got = read(entry, &row);
    if (got < 0) {
      error = true;
      break;
    }
    // A return of 2 ends the walk without an error, so the document is still ended normally.
    if (got == 2) break;  // the end of the file
    if (!pageOpen) {
      if (StartPage(dc) < 1) {
        error = true;
        break;
      }
      pageOpen = true;
      previous = SelectObject(dc, font);
      // Cell metrics are taken after the report font is selected, so the line height and column
      // widths follow that font rather than the default one.
      const SIZE cell = Measure(dc, "M");
      w = std::max<int>(cell.cx, 1);
      h = std::max<int>(cell.cy, 1);
      // Two lines are kept spare and at least three are printed, and the block is centred
      // vertically. For example, height 6600 and h 75 give 88 - 2 = 86 lines and top = (6600 -
      // 6450) / 2 = 75.
      lines = std::max(height / h - 2, 3);
      top = (height - lines * h) / 2;
      y = top;
      // Column starts in M widths: index at 0, MW at 6, CAS at 12, formula at 24 and name at 44.
      const int at[5] = {0, 6 * w, 12 * w, 24 * w, 44 * w};
      std::copy(at, at + 5, columns);
      char heading[200];
      std::snprintf(heading, sizeof heading, "%s - Page %d", title.c_str(), page);
      Put(dc, (width - Measure(dc, heading).cx) / 2, y, heading);
      y += h;
      const char* names[5] = {"Index", "MW", "CAS No.", "Formula", "Name"};
      for (int k = 0; k < 5; ++k) Put(dc, columns[k], y, names[k]);
      y += h;
      // The title and the column headings already use two of the page's lines.
      used = 2;
    }
    Put(dc, columns[0], y, row.index);
    // A deleted entry (0) prints only its index text.
    if (got == 1) {
      Put(dc, columns[1], y, row.mw);
      Put(dc, columns[2], y, row.cas);
      Put(dc, columns[3], y, row.formula);
      Put(dc, columns[4], y, row.name);
    }
    y += h;
    // A full page is closed here; the next entry opens a new one whose title carries the
    // incremented page number.
    if (++used >= lines) {
      SelectObject(dc, previous);
      pageOpen = false;
      if (EndPage(dc) < 0) error = true;
      ++page;
    }
  }
  // Closes a last page that was only partly filled.
  if (pageOpen) {
    SelectObject(dc, previous);
    if (EndPage(dc) < 0) error = true;
  }
  if (error) AbortDoc(dc);
  else EndDoc(dc);
  // The font is deleted only after it has been deselected on every page.
  DeleteObject(font);
  EndPrintJob(dc);
}

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

Row RowOf(int32_t entry, int mw, uint32_t cas, const std::string& formula, const std::string& name) {
  Row r;
  r.index = std::to_string(long(entry));
  r.mw = std::to_string(mw);
  char text[128] = {};
  FormatCASNumber(cas, text);
  r.cas = text;
  r.formula = formula;
  r.name = name;
  return r;
}

}  // namespace

// An abort procedure that returns FALSE cancels printing, so codes -5 through -1 stop the job and
// every other code lets it go on.
BOOL AbortPrintingReports6(HDC, int code) { return code >= -5 && code <= -1 ? 0 : 1; }

void PrintListFileIndex(const char* path, int32_t first, int32_t last, STRUCT_REPORT_PREFS* prefs) {
  if (!path) return;
  char name[64] = {};
  KELT_TruncateFilenameString(path, 44, name);
  char title[160];
  std::snprintf(title, sizeof title, "%s  Entry %ld to %ld", name, long(first), long(last));
  STRUCT_GLOBAL_PREFS global{};
  KELT_GetCurrDefGlobalPrefs(&global);
  CAccessMSPFile list(global.features.greekCharacters);
  int32_t count = 0;
  // Builds the indexes and caches the entry count, which read then uses as its upper bound.
  const auto open = [&] {
    if (!list.Open(path) || !list.CreateIndexes()) return false;
    count = list.CountSpectra();
    return true;
  };
  const auto read = [&](int32_t entry, Row* row) {
    // Entries outside 1..count end the job as the end of the file, so a first below 1 prints
    // nothing.
    if (entry < 1 || entry > count) return 2;
    // Entry numbers are 1-based; ReadSpectrum takes a 0-based position.
    STRUCT_LIST_SPT* spt = list.ReadSpectrum(entry - 1);
    // An entry that cannot be read aborts the whole document.
    if (!spt) return -1;
    *row = RowOf(entry, spt->molecularWeight, spt->casNumber, Text(spt->formula, LIST_FORMULA_SIZE),
                 Text(spt->name, LIST_NAME_SIZE));
    LIST_Free(spt);
    return 1;
  };
  PrintIndex("List File Index", title, first, last, prefs, open, read);
}

void PrintNistLibraryIndex(const STRUCT_NIST_DEFS* defs, int16_t library, int32_t first, int32_t last,
                           STRUCT_REPORT_PREFS* prefs) {
  char path[MAX_PATH] = {};
  kelt::reports::LibraryPath(defs, library, path);
  char name[MAX_PATH] = {};
  // Library numbers are 1-based while GetLibraryName takes a 0-based index; without definitions
  // the name stays empty and the title has only the entry range.
  if (defs && defs->libraryList) GetLibraryName(int16_t(library - 1), defs->libraryList, name);
  char title[400];
  std::snprintf(title, sizeof title, "%s  Entry %ld to %ld", name, long(first), long(last));
  HSPECLIB lib = nullptr;
  const auto open = [&] {
    // An empty path leaves lib null, so open fails and the job is aborted.
    lib = path[0] ? OpenSpectrumLibrary(path) : nullptr;
    return lib != nullptr;
  };
  const auto read = [&](int32_t entry, Row* row) {
    // Entries below 1 and entries without aux data are printed as deleted rather than ending the
    // job, so this reader returns only 0 or 1 and the walk runs to last.
    STRUCT_NIST_SPT* nist = entry >= 1 ? GetLibraryEntrySpectrum(lib, EntryOfNumber(entry)) : nullptr;
    if (!nist || !nist->aux) {
      if (nist) kelt::spectra::FreeNist(nist);
      row->index = std::to_string(long(entry)) + " (deleted)";
      return 0;
    }
    // The molecular weight is the low 16 bits of ids[5] and the CAS number is ids[3], the same
    // fields the hit blocks print.
    const NIST_AUX_DATA* aux = nist->aux;
    *row = RowOf(entry, int(aux->ids[5] & 0xFFFF), aux->ids[3], Text(aux->formula, sizeof aux->formula),
                 Text(aux->name, sizeof aux->name));
    kelt::spectra::FreeNist(nist);
    return 1;
  };
  PrintIndex("NIST Library Index List", title, first, last, prefs, open, read);
  // lib is set inside the open lambda, so it is closed here, after PrintIndex has finished with
  // it.
  CloseSpectrumLibrary(lib);
}
