// The reports-file exports.
#include "reportpages/msr_functions.h"

#include <cstdio>
#include <new>

#include "common/data_file_utils.h"
#include "orvik32/orvik32.h"
#include "ulbrec32/page_buffer.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"

// The nothrow new gives null when memory runs out, and the catch turns any exception from the
// constructor into null as well, so a caller of this export only ever has to test for null.
CRptsFileHandler* MSR_InitRptsFileHandler(const char* path, const char* secondName) {
  try {
    return new (std::nothrow) CRptsFileHandler(path, secondName);
  } catch (...) {
    return nullptr;
  }
}

void MSR_FreeRptsFileHandler(CRptsFileHandler* handle) { delete handle; }
int MSR_LetUserSelectExistingFile(CRptsFileHandler* h) { return h ? h->LetUserSelectExistingFile() : 0; }
int MSR_LetUserCreateNewFile(CRptsFileHandler* h) { return h ? h->LetUserCreateNewFile() : 0; }
int MSR_UseThisExistingFile(CRptsFileHandler* h, const char* path) { return h ? h->UseThisExistingFile(path) : 0; }
int MSR_MakeThisNewFile(CRptsFileHandler* h, const char* path) { return h ? h->MakeThisNewFile(path) : 0; }
// A null handle gives -1 here rather than 0, so it is not taken for an empty file; every other
// handle export gives 0 or null for it.
int32_t MSR_GetCountOfPages(CRptsFileHandler* h) { return h ? h->GetCountOfPages() : -1; }

// The returned block holds the page content and is handed back through MSR_FreePage; record and
// size are filled by the handler.
void* MSR_GetPage(CRptsFileHandler* h, int32_t index, RptsPageRecord* record, uint32_t* size) {
  return h ? h->GetPage(index, record, size) : nullptr;
}

void MSR_FreePage(void* block) {
  if (block) FreeBlock(block);
}

int MSR_AddPageToFile(CRptsFileHandler* h, const void* content, uint32_t size, uint16_t kind, uint16_t columns,
                      uint16_t lines, uint16_t orientation, uint16_t fontFlag, uint16_t colorMode,
                      uint16_t logicalWidth, uint16_t logicalHeight, uint16_t pageNumber, uint32_t dateTime,
                      const char* title) {
  return h ? h->AddPageToFile(content, size, kind, columns, lines, orientation, fontFlag, colorMode, logicalWidth,
                              logicalHeight, pageNumber, dateTime, title)
           : 0;
}

int MSR_ReplacePage(CRptsFileHandler* h, int32_t index, const void* content, uint32_t size) {
  return h ? h->ReplacePage(index, content, size) : 0;
}

int MSR_DeletePage(CRptsFileHandler* h, int32_t index) { return h ? h->DeletePage(index) : 0; }

// The records first..last come back in one block, to be released with MSR_FreeSlotRange; a range
// of one page is asked for as page, page.
RptsPageRecord* MSR_GetSlotRange(CRptsFileHandler* h, int32_t first, int32_t last) {
  return h ? h->GetSlotRange(first, last) : nullptr;
}

void MSR_FreeSlotRange(RptsPageRecord* block) {
  if (block) FreeBlock(block);
}

// The path buffer must hold MAX_PATH characters; a longer file name is cut to fit. A handler with
// no file open gives 0 and leaves path untouched.
int MSR_GetCurrentFile(CRptsFileHandler* h, char* path) {
  if (!h || !path || !h->IsOpen()) return 0;
  std::snprintf(path, MAX_PATH, "%s", h->m_FileName);
  return 1;
}

int32_t MSR_GetFreeSlotCount(CRptsFileHandler* h) { return h && h->IsOpen() ? h->GetFreeSlotCount() : -1; }

int32_t MSR_IsValidFileEx(const char* path) { return KELT_SectionFileOfTypeThere(path, MSR_FILE_TYPE); }

// Only a positive result counts, so a file that could not be read (-1) is reported the same as no
// reports file.
int MSR_IsValidFile(const char* path) { return MSR_IsValidFileEx(path) > 0 ? 1 : 0; }

int MSR_SelectOldFile(char* path) {
  if (!path) return 0;
  // A handler with no file is used only to run the dialog; the chosen name is copied out before it
  // is destroyed.
  CRptsFileHandler h(nullptr);
  if (!h.LetUserSelectExistingFile()) return 0;
  std::snprintf(path, MAX_PATH, "%s", h.m_FileName);
  return 1;
}

int MSR_SelectNewFile(char* path) {
  if (!path) return 0;
  CRptsFileHandler h(nullptr);
  if (!h.LetUserCreateNewFile()) return 0;
  std::snprintf(path, MAX_PATH, "%s", h.m_FileName);
  return 1;
}

int32_t MSR_GetPageCount(const char* path) {
  // A sectioned file of another type is no reports file, whatever it holds.
  if (!path || !IsSectionFileOfType(path, MSR_FILE_TYPE)) return -1;
  CRptsFileHandler h(path, nullptr);
  return h.GetCountOfPages();
}

int MSR_AddBufferToFile(void* buffer, char* path, uint32_t dateTime, const char* title, int16_t first,
                        int16_t last) {
  if (!path) return 0;
  const int32_t count = GetPageBufferCount(buffer, 2);
  // The first page must lie in the buffer, and last is pulled down to the final page: with 5
  // pages, first 2 and last 9, pages 2 to 4 are added. A last below first adds nothing and gives
  // 0.
  if (count <= 0 || first < 0 || first >= count) return 0;
  if (last >= count) last = int16_t(count - 1);
  CRptsFileHandler file(nullptr);
  if (!path[0]) {
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // GetTempFileNameA with 0 creates the file, so a failed MakeThisNewFile deletes it again; the
    // new path goes back to the caller only on success.
    if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "ZZZ", 0, name)) return 0;
    if (!file.MakeThisNewFile(name)) {
      DeleteFileA(name);
      return 0;
    }
    std::snprintf(path, MAX_PATH, "%s", name);
  } else if (!FileExists(path)) {
    if (!file.MakeThisNewFile(path)) return 0;
  } else if (!file.UseThisExistingFile(path)) {
    return 0;
  }
  int added = 0;
  for (int32_t i = first; i <= last; ++i) {
    const void* bytes = nullptr;
    PAGE_BUFFER_PAGE_INFO info{};
    // The buffer's own byte count: a page put in as an allocator block has no global block.
    uint32_t size = 0;
    // A page that cannot be read is skipped rather than ending the call.
    if (!ReadBufferPage(buffer, i, &bytes, &size, &info, nullptr)) continue;
    // Colour mode is 1 for pages of kind 1 and 0 for all others, and the page number is the buffer
    // index plus one.
    if (file.AddPageToFile(bytes, size, uint16_t(info.kind), uint16_t(info.columns), uint16_t(info.lines),
                           uint16_t(info.orientation), uint16_t(info.fontFlag), info.kind == 1 ? 1 : 0,
                           uint16_t(info.logicalWidth), uint16_t(info.logicalHeight), uint16_t(i + 1), dateTime,
                           title))
      added = 1;
  }
  // 1 when at least one page was added. A new file, temporary or not, stays on disk even when none
  // was.
  return added;
}
