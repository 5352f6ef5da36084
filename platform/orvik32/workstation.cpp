// The workstation's folders, its ini file, the clock, and whole-file facts.
#include <cstdio>
#include <cstring>
#include <string>

#include "orvik32.h"
#include "section_store.h"
#include "win/win_file_facts.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {
const char kIniPath[] = "C:\\Workstation\\workstation.ini";
}

// Any exception from the file-facts query answers FALSE, as do a null or empty path. A caller
// therefore cannot tell a path that is no regular file from one that could not be asked about.
BOOL FileExists(const char* path) {
  try {
    return path && *path && win::facts::IsRegularFile(path) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

// A null or empty path, or a query that throws, reads as not write-protected, the same way
// FileExists treats them.
BOOL IsFileReadOnly(const char* path) {
  try {
    return path && *path && win::facts::IsWriteProtected(path) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

// Both names answer from the same query, so they never disagree about one path.
BOOL IsFileWriteProtected(const char* path) { return IsFileReadOnly(path); }

BOOL GetProgramDirectory(char* buffer) {
  if (!buffer) return FALSE;
  const std::string folder = win::paths::ProgramFolder();
  // At most MAX_PATH - 1 bytes are copied and the buffer is always terminated, so it must hold
  // MAX_PATH bytes. A longer folder comes back cut short and still answers TRUE.
  const size_t n = folder.size() < MAX_PATH - 1 ? folder.size() : MAX_PATH - 1;
  std::memcpy(buffer, folder.data(), n);
  buffer[n] = 0;
  return TRUE;
}

const char* GetWorkstationIniPath() { return kIniPath; }

uint32_t GetCurrentDateTime() { return orvik::CurrentTime(); }

// Reads key "Item<n>" of the Options section of the workstation ini: item 7 reads "Item7". A
// missing key or ini file gives 0, the same as a stored 0.
int32_t GetWorkstationOption(int32_t item) {
  char key[32];
  std::snprintf(key, sizeof key, "Item%d", int(item));
  return int32_t(GetPrivateProfileIntA("Options", key, 0, kIniPath));
}
