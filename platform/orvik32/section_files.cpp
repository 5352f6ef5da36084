// Sectioned files as wholes: creation (from a path or through a creation
// record), opening, type tests.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "orvik32.h"
#include "section_store.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace orvik {
namespace {

// Guards g_openFiles and g_nextFile, which OpenSectionFile and CloseSectionFile may change from
// any thread.
std::mutex g_filesMutex;
// Maps each handle number to the path it was opened with. A handle is live only while its entry is
// here, so closing an unknown or already closed handle returns FALSE.
std::unordered_map<int32_t, std::string> g_openFiles;
// This is the next handle to give out. It is put back to 1 whenever it reaches zero or below, so
// handles stay positive and -1 stays free to mean failure.
int32_t g_nextFile = 1;

// A path a new file may be made at: not empty, no control character, and
// shorter than MAX_PATH, as every record and buffer that later holds it
// expects. Sets the last error when it is not.
bool UsablePathForNewFile(const char* path) {
  if (!path || !*path) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  size_t n = 0;
  // The scan reads at most MAX_PATH characters, so a longer path is never read to its end. If n
  // reaches MAX_PATH, no terminator came within the limit; a path of MAX_PATH-1 characters still
  // passes.
  for (; n < MAX_PATH && path[n]; ++n) {
    const auto c = static_cast<unsigned char>(path[n]);
    if (c < 0x20 || c == 0x7F) {
      SetLastError(ERROR_BAD_PATHNAME);
      return false;
    }
  }
  if (n == MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

bool IsCreationRecord(const SECTION_FILE_RECORD* record, FileRecord* out) {
  // Works on a copy in out. The record is taken as a creation record only when its head carries
  // kMagic and type16 equals the low 16 bits of typeCode.
  std::memcpy(out, record, sizeof *out);
  return std::memcmp(out->head.magic, kMagic, sizeof kMagic) == 0 &&
         out->head.type16 == static_cast<uint16_t>(out->head.typeCode);
}

bool WantsWrite(uint32_t access) { return (access & SECTION_FILE_WRITE) != 0; }

// ReadFileHead, with the last error telling a file that could not be read
// (ERROR_READ_FAULT) from one that is not there or no sectioned file.
bool HeadOf(const char* path, FileHead* head) {
  // ReadFileHead returns a positive count when the head was read and a negative one when the read
  // failed. On zero, ERROR_INVALID_DATA is set only if the path exists; for a missing path,
  // nothing is set here.
  const int32_t read = ReadFileHead(path, head);
  if (read > 0) return true;
  if (read < 0) SetLastError(ERROR_READ_FAULT);
  else if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) SetLastError(ERROR_INVALID_DATA);
  return false;
}

}  // namespace
}  // namespace orvik

using namespace orvik;

// The third argument is ignored. The record gets only a head, which OpenSectionFile in mode 2 can
// later use to create the file.
BOOL CreateSectionFile(SECTION_FILE_RECORD* record, int32_t typeCode, int32_t, int32_t formatWord) {
  try {
    if (!record) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (typeCode == -1) return FALSE;  // would read back as "no sectioned file"
    FileRecord r{};
    // Only the low 16 bits of formatWord are kept: 0x12345 is stored as 0x2345.
    r.head = MakeHead(typeCode, static_cast<uint16_t>(formatWord));
    static_assert(sizeof r == sizeof *record);
    std::memcpy(record, &r, sizeof r);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

BOOL CreateSectionFileAtPath(const char* path, int32_t typeCode, int32_t, int32_t formatWord) {
  try {
    if (!UsablePathForNewFile(path)) return FALSE;
    return CreateSectionedFile(path, typeCode, static_cast<uint16_t>(formatWord)) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL MarkScratchSectionFile(const char* path) {
  try {
    if (!path || !*path) return FALSE;
    return MarkScratch(win::paths::ToHost(path)) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

// Returns -1 on any failure, otherwise a positive handle that holds only the path; the connection
// used for counting sections is dropped before returning.
HSECTFILE OpenSectionFile(const char* path, SECTION_FILE_RECORD* record, uint32_t access, uint32_t mode) {
  try {
    if (!path || !*path) return -1;
    FileRecord asked{};
    // A file is created only in mode 2 with a record that passes IsCreationRecord. Any other mode
    // or record opens an existing file.
    if (mode == 2 && record && IsCreationRecord(record, &asked)) {
      if (!UsablePathForNewFile(path)) return -1;
      if (!CreateSectionedFile(path, asked.head.typeCode, asked.head.formatWord)) return -1;
    }
    if (WantsWrite(access) && win::facts::IsWriteProtected(path)) return -1;
    FileHead head{};
    if (!HeadOf(path, &head)) return -1;
    ConnPtr c = Connect(path);
    if (!c) return -1;
    int64_t count = 0;
    {
      Query q(c.get(), "SELECT count(*) FROM sections");
      if (!q.Row()) return -1;
      count = sqlite3_column_int64(q.get(), 0);
    }
    if (record) {
      FileRecord r{};
      r.head = head;
      r.sectionCount = static_cast<uint32_t>(count);
      // r.path's last byte stays zero from r{}, so an overlong path is cut off but remains
      // terminated.
      std::strncpy(r.path, path, sizeof r.path - 1);
      std::memcpy(record, &r, sizeof r);
    }
    std::lock_guard<std::mutex> lock(g_filesMutex);
    int32_t h = g_nextFile++;
    if (g_nextFile <= 0) g_nextFile = 1;
    g_openFiles[h] = path;
    return h;
  } catch (...) {
    return -1;
  }
}

BOOL CloseSectionFile(HSECTFILE handle) {
  std::lock_guard<std::mutex> lock(g_filesMutex);
  return g_openFiles.erase(handle) ? TRUE : FALSE;
}

BOOL IsSectionFileOfType(const char* path, int32_t typeCode) {
  try {
    FileHead head{};
    // FALSE covers a null path as well as a missing, unreadable or unsectioned file.
    return path && HeadOf(path, &head) && head.typeCode == typeCode ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

int32_t GetSectionFileType(const char* path, uint16_t* formatWord) {
  try {
    FileHead head{};
    if (!path || !HeadOf(path, &head)) return -1;
    if (formatWord) *formatWord = head.formatWord;
    return head.typeCode;
  } catch (...) {
    return -1;
  }
}

int64_t ReadFileStart(const char* path, void* buffer, uint32_t count, uint64_t* fileSize) {
  try {
    if (!path || !*path) return -1;
    // The qualification selects the orvik function; unqualified, the name would also find this
    // global function.
    return orvik::ReadFileStart(path, buffer, count, fileSize);
  } catch (...) {
    return -1;
  }
}
