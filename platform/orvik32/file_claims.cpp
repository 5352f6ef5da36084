// File claims that keep other workstation programs off a file while one
// works on it; they hold across processes and end with their holder.
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "orvik32.h"
#include "win/win_kernel.h"
#include "win/win_locks.h"

// The window would let a waiting claim keep its owner responsive; the
// claim waits without pumping messages, so it is not used.
BOOL LockFileAccess(const char* path, const char* owner, HWND, uint32_t waitMs) {
  try {
    if (!path || !*path) return FALSE;
    return win::locks::Claim(path, owner ? owner : "", waitMs) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL UnlockFileAccess(const char* path) {
  try {
    return path && win::locks::Release(path) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL GetFileLockOwner(const char* path, char* buffer, int32_t size) {
  try {
    if (!path || !*path) return FALSE;
    std::string owner;
    if (!win::locks::CurrentOwner(path, &owner)) {
      if (buffer && size > 0) buffer[0] = 0;
      return FALSE;
    }
    if (buffer && size > 0) {
      const size_t n = owner.size() < static_cast<size_t>(size - 1) ? owner.size() : size - 1;
      std::memcpy(buffer, owner.data(), n);
      buffer[n] = 0;
    }
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

namespace {

// How long a change waits for another process's change of the file to end.
constexpr uint32_t kChangeWaitMs = 60000;
const char kChangeOwner[] = "File Change";

std::mutex g_changeMutex;
// Claimed files of this process (by ChangeKey) and how many claims each holds.
std::map<std::string, int>& ChangeClaims() {
  static auto* claims = new std::map<std::string, int>;
  return *claims;
}

// The file's full name in upper case with a mark after it. No file has that
// name, so it stays the same whether the file exists, is spelled in another
// case or has gone meanwhile, and every process claims the same.
std::string ChangeKey(const char* path) {
  char full[MAX_PATH + 1] = {};
  const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  std::string key = n > 0 && n < sizeof full ? std::string(full) : std::string(path);
  for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
  return key + ".CLAIM";
}

}  // namespace

BOOL ClaimFileChange(const char* path) {
  try {
    if (!path || !path[0]) return FALSE;
    const std::string key = ChangeKey(path);
    std::lock_guard<std::mutex> lock(g_changeMutex);
    int& count = ChangeClaims()[key];
    if (count == 0 && !LockFileAccess(key.c_str(), kChangeOwner, nullptr, kChangeWaitMs)) {
      ChangeClaims().erase(key);
      return FALSE;
    }
    ++count;
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

void ReleaseFileChange(const char* path) {
  try {
    if (!path || !path[0]) return;
    const std::string key = ChangeKey(path);
    std::lock_guard<std::mutex> lock(g_changeMutex);
    auto it = ChangeClaims().find(key);
    if (it == ChangeClaims().end()) return;
    if (--it->second == 0) {
      UnlockFileAccess(key.c_str());
      ChangeClaims().erase(it);
    }
  } catch (...) {
  }
}
