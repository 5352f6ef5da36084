// File claims that keep other workstation programs off a file while one
// works on it; they hold across processes and end with their holder.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "orvik32.h"
#include "win/win_child.h"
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

// A claimed file of this process (by ChangeKey): how many claims it holds,
// or that one thread is waiting for another process to let it go. The
// mutex is never held over that wait: a thread waiting for one file must
// not keep the others from claiming or releasing any other.
struct ChangeClaim {
  int count = 0;
  bool asking = false;
};

std::mutex g_changeMutex;
std::condition_variable g_changeAsked;  // an ask for the lock file ended

std::map<std::string, ChangeClaim>& ChangeClaims() {
  static auto* claims = new std::map<std::string, ChangeClaim>;
  return *claims;
}

// A forked child holds none of its parent's claims: it asks the lock file
// like any other process. The mutex is held over the fork so the child
// gets the table whole.
struct ChangeClaimsForkRule {
  ChangeClaimsForkRule() {
    win::child::AtFork([] { g_changeMutex.lock(); }, [] { g_changeMutex.unlock(); },
                       [] {
                         ChangeClaims().clear();
                         g_changeMutex.unlock();
                       });
  }
} g_changeClaimsForkRule;

// The name this process counts its change claims on the file by: the one
// it holds the file by, whatever spelling or link names it now (a hard
// link too), else the file's resolved path.
std::string ChangeKey(const char* path) { return win::locks::ClaimName(path, win::locks::ClaimKind::Change); }

}  // namespace

BOOL ClaimFileChange(const char* path) {
  try {
    if (!path || !path[0]) return FALSE;
    const std::string key = ChangeKey(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChangeWaitMs);
    std::unique_lock<std::mutex> lock(g_changeMutex);
    // Another thread of this process asking for the file: its answer is ours.
    for (;;) {
      ChangeClaim& claim = ChangeClaims()[key];
      if (claim.count > 0) {
        ++claim.count;
        return TRUE;
      }
      if (!claim.asking) break;
      if (g_changeAsked.wait_until(lock, deadline) == std::cv_status::timeout) {
        // Another thread's ask still under way; the entry stays its own.
        return FALSE;
      }
    }
    ChangeClaims()[key].asking = true;
    lock.unlock();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const bool held = win::locks::Claim(path, kChangeOwner, left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0,
                                        win::locks::ClaimKind::Change);
    lock.lock();
    auto it = ChangeClaims().find(key);
    if (it == ChangeClaims().end()) it = ChangeClaims().emplace(key, ChangeClaim{}).first;
    it->second.asking = false;
    if (held) ++it->second.count;
    else if (it->second.count == 0) ChangeClaims().erase(it);
    g_changeAsked.notify_all();
    return held ? TRUE : FALSE;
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
    if (it == ChangeClaims().end() || it->second.count == 0) return;
    if (--it->second.count == 0) {
      win::locks::Release(path, win::locks::ClaimKind::Change);
      ChangeClaims().erase(it);
    }
  } catch (...) {
  }
}

namespace orvik {

bool HoldsFileChange(const char* path) {
  try {
    if (!path || !path[0]) return false;
    const std::string key = ChangeKey(path);
    std::lock_guard<std::mutex> lock(g_changeMutex);
    auto it = ChangeClaims().find(key);
    return it != ChangeClaims().end() && it->second.count > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace orvik
