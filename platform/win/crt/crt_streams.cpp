// C streams on Windows-style paths, and global memory blocks.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host_files.h"
#include "win_file_door.h"
#include "win_stdio.h"

namespace win::crt {

// Returns null with ERROR_INVALID_PARAMETER when the mode is missing or empty, and null with no
// error set here when MapName refuses the path.
FILE* OpenStream(const char* path, const char* mode) {
  std::string host;
  if (!mode || !*mode || !win::host::MapName(path, host)) {
    if (!mode || !*mode) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The mode is rebuilt without 't' or 'b' and always ends in 'b': "rt+" becomes "r+b" and "w"
  // becomes "wb". fdopen later gets this same string.
  std::string m;
  for (const char* c = mode; *c; ++c)
    if (*c != 't' && *c != 'b') m += *c;
  m += 'b';
  // Opened through the file door, as every workstation name is: a read
  // finds no file where a link leads out of the root or a FIFO or device
  // lies, and never waits on one; a write replaces such a name.
  const bool both = m.find('+') != std::string::npos;
  // The first mode character picks the access, and a '+' anywhere makes it O_RDWR. For example,
  // "a+b" gives O_RDWR | O_APPEND. Any first character other than r, w or a fails with
  // ERROR_INVALID_PARAMETER.
  int flags = 0;
  switch (m[0]) {
    case 'r': flags = both ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (both ? O_RDWR : O_WRONLY) | O_TRUNC; break;
    case 'a': flags = (both ? O_RDWR : O_WRONLY) | O_APPEND; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  if (m.find('x') != std::string::npos) flags |= O_EXCL;
  // Only read-only opens go to OpenFile. "r+" goes to OpenToWrite with false as its last argument,
  // and "w" and "a" pass true.
  const int fd = (flags & O_ACCMODE) == O_RDONLY ? win::door::OpenFile(host, flags)
                                                 : win::door::OpenToWrite(host, flags, 0666, m[0] != 'r');
  FILE* f = fd >= 0 ? fdopen(fd, m.c_str()) : nullptr;
  // errno is saved before close, because close could overwrite the fdopen or open error that
  // FailErrno reports.
  if (!f) {
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
    win::host::FailErrno(host);
  }
  return f;
}

}  // namespace win::crt

namespace {

// size keeps the requested byte count even when a zero-byte request allocated one byte. locks only
// counts for movable blocks.
struct GlobalBlock {
  void* data = nullptr;
  size_t size = 0;
  bool movable = false;
  int locks = 0;
};

std::mutex g_globalMutex;
// Keyed by handle value: the address of fixed blocks, a counter for movable ones.
std::map<uintptr_t, GlobalBlock>& Blocks() {
  static auto* blocks = new std::map<uintptr_t, GlobalBlock>;
  return *blocks;
}
// The first movable handle is 0x10008, and each later one is 8 higher.
uintptr_t g_nextMovable = 0x10000;

// Callers must hold g_globalMutex. The pointer returned stays valid until GlobalFree erases that
// entry.
GlobalBlock* Find(HGLOBAL memory) {
  auto it = Blocks().find(reinterpret_cast<uintptr_t>(memory));
  return it == Blocks().end() ? nullptr : &it->second;
}

}  // namespace

// calloc gets at least one byte, so a zero-byte request still yields a distinct, zeroed block. A
// fixed block's handle is its own data address.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  void* data = std::calloc(bytes ? bytes : 1, 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_globalMutex);
  GlobalBlock b{data, bytes, (flags & GMEM_MOVEABLE) != 0, 0};
  uintptr_t key = b.movable ? (g_nextMovable += 8) : reinterpret_cast<uintptr_t>(data);
  Blocks()[key] = b;
  return reinterpret_cast<HGLOBAL>(key);
}

// Only movable blocks count locks. A fixed block returns its data without any count.
LPVOID GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_globalMutex);
  GlobalBlock* b = Find(memory);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (b->movable) ++b->locks;
  return b->data;
}

// Mirrors the Windows convention. TRUE means locks remain, and FALSE with last error 0 means the
// count just reached zero. After two locks, the first unlock returns TRUE and the second returns
// FALSE with error 0. Fixed or unlocked blocks give ERROR_NOT_LOCKED.
BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_globalMutex);
  GlobalBlock* b = Find(memory);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!b->movable || b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(0);
  return FALSE;
}

// Returns null on success. An unknown handle is handed back with ERROR_INVALID_HANDLE. The block
// is freed whatever its lock count.
HGLOBAL GlobalFree(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_globalMutex);
  auto it = Blocks().find(reinterpret_cast<uintptr_t>(memory));
  if (it == Blocks().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  std::free(it->second.data);
  Blocks().erase(it);
  return nullptr;
}

// Returns 0 both for an unknown handle and for a zero-byte block.
size_t GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_globalMutex);
  GlobalBlock* b = Find(memory);
  return b ? b->size : 0;
}
