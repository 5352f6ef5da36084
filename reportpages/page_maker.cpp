// The page maker exports.
#include "reportpages/page_maker.h"

#include <cstdio>
#include <new>

#include "common/preference_records.h"
#include "orvik32/orvik32.h"
#include "reportpages/reports_file.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"

namespace {

// Ends the page and appends it to the handler's file; 1/0. The bits are
// released either way.
int StorePage(CMPage* page, CRptsFileHandler* file, int16_t pageNumber, uint32_t dateTime, const char* title) {
  // EndPage hands back the finished page as a global memory block; a null handle means there is
  // nothing to store, and the function returns 0 without touching the file.
  HGLOBAL bits = page->EndPage();
  if (!bits) return 0;
  int ok = 0;
  // A handler that is closed stores nothing, but the bits are still freed below.
  if (file && file->IsOpen()) {
    const void* p = GlobalLock(bits);
    // A failed GlobalLock gives a null pointer and short-circuits to 0. A nonzero page orientation
    // is recorded as 1 and zero as 2.
    ok = p && file->AddPageToFile(p, uint32_t(GlobalSize(bits)), 1, uint16_t(page->m_Columns),
                                  uint16_t(page->m_Lines), page->m_Orientation ? 1 : 2, 1, 2, 32767, 32767,
                                  uint16_t(pageNumber), dateTime, title);
    GlobalUnlock(bits);
  }
  // The bits are freed whether or not they were stored, so the caller never owns them after this
  // call.
  GlobalFree(bits);
  return ok;
}

}  // namespace

// Nothrow new gives null when allocation fails, and the catch turns anything the constructor
// throws into null. Callers of the export therefore see only a pointer or null.
CMPage* MPM_InitMetaPageMaker(STRUCT_REPORT_PREFS* prefs, int16_t columns, int16_t lines, int16_t orientation) {
  try {
    return new (std::nothrow) CMPage(prefs, columns, lines, orientation);
  } catch (...) {
    return nullptr;
  }
}

// Null prefs count as portrait. For example, spooler orientation 2 gives 140 columns by 60 lines
// with page orientation 1, and anything else gives 80 by 72 with orientation 0.
CMPage* MakeOrientedPageMaker(STRUCT_REPORT_PREFS* prefs, bool* landscape) {
  const bool wide = prefs && prefs->spooler.orientation == 2;
  if (landscape) *landscape = wide;
  return MPM_InitMetaPageMaker(prefs, wide ? 140 : 80, wide ? 60 : 72, wide ? 1 : 0);
}

void MPM_FreeMetaPageMaker(CMPage* page) { delete page; }
// Each wrapper accepts a null page and returns 0 or null, or does nothing.
int MPM_StartNewPage(CMPage* page, int16_t frame) { return page ? page->StartNewPage(frame) : 0; }
HGLOBAL MPM_EndPage(CMPage* page) { return page ? page->EndPage() : nullptr; }
void MPM_CancelPage(CMPage* page) {
  if (page) page->CancelPage();
}
int16_t MPM_ColumnToX(CMPage* page, int16_t column) { return page ? page->ColumnToX(column) : 0; }
int16_t MPM_LineToY(CMPage* page, int16_t line) { return page ? page->LineToY(line) : 0; }
void MPM_XYTextOut(CMPage* page, int16_t x, int16_t y, const char* text) {
  if (page) page->XYTextOut(x, y, text);
}
void MPM_CLTextOut(CMPage* page, int16_t column, int16_t line, const char* text) {
  if (page) page->CLTextOut(column, line, text);
}
CMetaFileDC* MPM_GetCMetaFileDC(CMPage* page) { return page ? page->m_pMetaDC : nullptr; }
// Null while the page has no metafile DC.
HDC MPM_GetMetaFileDC(CMPage* page) { return page && page->m_pMetaDC ? page->m_pMetaDC->GetSafeHdc() : nullptr; }

// Expands to one exported selector per font index, each passing the width and height out-pointers
// straight through.
#define SELECTOR(name, index)                                              \
  CFont* name(CMPage* page, int16_t* width, int16_t* height) {             \
    return page ? page->SelectFont(index, width, height) : nullptr;        \
  }
SELECTOR(MPM_SelectNormalFont, kFontNormal)
SELECTOR(MPM_SelectUNormalFont, kFontUNormal)
SELECTOR(MPM_SelectSmallFont, kFontSmall)
SELECTOR(MPM_SelectLargeFont, kFontLarge)
SELECTOR(MPM_SelectULargeFont, kFontULarge)
SELECTOR(MPM_SelectFixedFont, kFontFixed)
#undef SELECTOR

int MPM_SavePageInNewMSRTempFile(CMPage* page, int16_t pageNumber, uint32_t dateTime, const char* title,
                                 char* path) {
  if (!page) return 0;
  char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
  // GetTempPathA returns the length needed; a length of sizeof folder or more means the path did
  // not fit. The page is cancelled so the maker is not left with a page open.
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "EEE", 0, name)) {
    page->CancelPage();
    return 0;
  }
  CRptsFileHandler file(nullptr);
  // GetTempFileNameA with 0 creates the file, so a failure from here on deletes it.
  if (!file.MakeThisNewFile(name)) {
    page->CancelPage();
    DeleteFileA(name);
    return 0;
  }
  // StorePage has already ended the page and freed its bits. The file is closed before DeleteFileA
  // so its own handle does not hold the file.
  if (!StorePage(page, &file, pageNumber, dateTime, title)) {
    file.Close();
    DeleteFileA(name);
    return 0;
  }
  // The caller's buffer must hold MAX_PATH characters; a longer name is cut there.
  if (path) std::snprintf(path, MAX_PATH, "%s", name);
  return 1;
}

int MPM_SavePageInMSRFile(CMPage* page, const char* path, int16_t pageNumber, uint32_t dateTime, const char* title) {
  if (!page) return 0;
  // An existing file that cannot be opened still ends the page and frees it, then returns 0.
  CRptsFileHandler file(path, nullptr);
  return StorePage(page, &file, pageNumber, dateTime, title);
}
