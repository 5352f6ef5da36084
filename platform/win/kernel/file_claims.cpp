// File claims: an open-file-description lock on "<file>.lck" holding the
// owner's text. The kernel releases the lock when the holder dies, so a
// crashed program never leaves a file claimed.
// The text is kept in an attribute of the lock file where the file system
// has them, so that the file holds no data: removing a file with data frees
// its blocks, which some disks make the releasing process wait for (a
// discard), and a claim is taken and released for every run on a file.
#include "win_locks.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "win_paths.h"

namespace win::locks {
namespace {

std::mutex g_mutex;
std::map<std::string, int> g_held;  // lock-file path -> descriptor holding it

// A forked child holds none of its parent's claims: it forgets them and
// closes its copies of their descriptors (the parent's locks stay with the
// parent's), so it asks the lock files like any other process. The mutex
// is held over the fork so the child gets the table whole.
struct HeldForkRule {
  HeldForkRule() {
    pthread_atfork([] { g_mutex.lock(); }, [] { g_mutex.unlock(); },
                   [] {
                     for (const auto& held : g_held) close(held.second);
                     g_held.clear();
                     g_mutex.unlock();
                   });
  }
} g_heldForkRule;

// Beside the file's one name: every spelling of a file claims the same.
std::string LockPath(std::string_view winPath) { return ClaimName(winPath) + ".lck"; }

constexpr char kOwnerAttribute[] = "user.kelt.owner";

// The owner's text into the attribute, else into the file.
bool WriteOwner(int fd, std::string_view owner) {
  if (fsetxattr(fd, kOwnerAttribute, owner.data(), owner.size(), 0) == 0) return true;
  fremovexattr(fd, kOwnerAttribute);  // a holder's before us must not be read
  return pwrite(fd, owner.data(), owner.size(), 0) == static_cast<ssize_t>(owner.size());
}

// The owner's text from the attribute, else from the file.
std::string ReadOwner(int fd) {
  char buf[512];
  ssize_t n = fgetxattr(fd, kOwnerAttribute, buf, sizeof buf);
  if (n <= 0) n = pread(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  if (fstat(fd, &a) != 0 || stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One attempt. 1 = claimed, 0 = held by someone, -1 = cannot claim at all.
int TryClaim(const std::string& lockPath, std::string_view owner) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
      close(fd);
      return 0;
    }
    // The previous holder may have removed the file between our open and
    // our lock; then the lock guards nothing and we start over.
    if (!SameFile(fd, lockPath)) {
      close(fd);
      continue;
    }
    if (ftruncate(fd, 0) != 0 || !WriteOwner(fd, owner)) {
      unlink(lockPath.c_str());
      close(fd);
      return -1;
    }
    g_held[lockPath] = fd;
    return 1;
  }
  return 0;
}

}  // namespace

std::string ChangeClaimName(std::string_view path) {
  return path.empty() ? std::string() : ClaimName(path) + ".CLAIM";
}

std::string ClaimName(std::string_view path) {
  if (path.empty()) return std::string();
  const std::string host = paths::ToHost(path);
  // The deepest folder that exists; the names below it (the file's own
  // always: it may come and go) in upper case.
  const size_t last = host.rfind('/');
  std::string existing = host.substr(0, last == std::string::npos ? 0 : last);
  std::string rest = host.substr(existing.size());
  struct stat st;
  while (!existing.empty() && stat(existing.c_str(), &st) != 0) {
    const size_t slash = existing.rfind('/');
    rest.insert(0, existing.substr(slash));
    existing.resize(slash);
  }
  for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Links followed, unless they lead out of what the mapping takes.
  if (char* real = existing.empty() ? nullptr : realpath(existing.c_str(), nullptr)) {
    if (paths::IsUsableHostPath(real)) existing = real;
    std::free(real);
  }
  return existing + rest;
}

bool Claim(std::string_view winPath, std::string_view owner, uint32_t waitMs) {
  if (winPath.empty()) return false;
  const std::string lockPath = LockPath(winPath);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (!g_held.count(lockPath)) {
        int r = TryClaim(lockPath, owner);
        if (r != 0) return r > 0;
      }
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    auto step = std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20),
                                                              deadline - now);
    std::this_thread::sleep_for(step);
  }
}

bool Release(std::string_view winPath) {
  if (winPath.empty()) return false;
  const std::string lockPath = LockPath(winPath);
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_held.find(lockPath);
  if (it == g_held.end()) return false;
  // Removed while still locked, so a waiter can tell its file went stale.
  unlink(lockPath.c_str());
  close(it->second);
  g_held.erase(it);
  return true;
}

bool CurrentOwner(std::string_view winPath, std::string* owner) {
  if (winPath.empty()) return false;
  const std::string lockPath = LockPath(winPath);
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    const std::string text = held ? ReadOwner(fd) : std::string();
    close(fd);
    if (!held) return false;
    // A fresh holder writes its text just after locking: look again.
    if (text.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (owner) *owner = text;
    return true;
  }
  if (owner) owner->clear();
  return true;
}

std::vector<std::string> HeldClaims() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> held;
  for (const auto& h : g_held) held.push_back(h.first);
  return held;
}

}  // namespace win::locks
