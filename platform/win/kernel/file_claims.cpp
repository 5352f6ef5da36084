// File claims: open-file-description locks on lock files in the platform's
// own folder, holding the owner's text. The kernel releases the locks when
// the holder dies, so a crashed program never leaves a file claimed, and
// its lock files lie where no user's folder sees them.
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
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "file_object.h"
#include "unheld_locks.h"
#include "win_file_door.h"
#include "win_paths.h"
#include "win_resolved_file.h"

namespace win::locks {
namespace {

// What a claim on a file is keyed by: its resolved path (case aside) and,
// when it is there, its identity.
struct Keys {
  std::string path;
  std::string resolved;  // the path as the file system has it, to look again
  bool found = false;
  uint64_t volume = 0, id = 0;
};

Keys KeysOf(std::string_view name) {
  const paths::ResolvedFile f = paths::Resolve(name);
  Keys k;
  k.path = f.path;
  k.resolved = f.path;
  for (char& c : k.path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  k.found = f.found;
  k.volume = f.volume;
  k.id = f.id;
  return k;
}

struct Held {
  ClaimKind kind;
  Keys keys;
  std::vector<std::pair<std::string, int>> locks;  // lock file, descriptor holding it
};

std::mutex g_mutex;
std::vector<Held> g_held;

std::string Folder() { return paths::Root() + "/.claims"; }

std::string Suffix(ClaimKind kind) { return kind == ClaimKind::Change ? "-change.lck" : ".lck"; }

// A path of any length gives a lock file name of one length.
uint64_t Hash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string Hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::vector<std::string> LockFiles(const Keys& k, ClaimKind kind) {
  std::vector<std::string> files{Folder() + "/p" + Hex(Hash(k.path)) + Suffix(kind)};
  if (k.found) files.push_back(Folder() + "/i" + Hex(k.volume) + "-" + Hex(k.id) + Suffix(kind));
  return files;
}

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

// The lock file at path is still the one fd holds (the name itself, never
// where a link there leads).
bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  if (fstat(fd, &a) != 0 || !win::door::LookAt(path, &b)) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removed while still locked, so a waiter can tell its file went stale.
void Unlock(const std::pair<std::string, int>& lock) {
  win::door::UnlinkWalked(lock.first);
  close(lock.second);
}

// A held claim's file replaced since (a new inode at its path) leaves the
// old identity to be taken by any file made later: that lock is let go, so
// that it never holds another file; the path's lock still keeps the file.
// Called with g_mutex held.
void DropStaleIdentities() {
  for (Held& h : g_held) {
    if (!h.keys.found) continue;
    const paths::ResolvedFile now = paths::Resolve(h.keys.resolved);
    if (now.found && now.volume == h.keys.volume && now.id == h.keys.id) continue;
    h.keys.found = false;
    // The identity's lock is the second (LockFiles: the path's, then it).
    if (h.locks.size() < 2) continue;
    Unlock(h.locks.back());
    h.locks.pop_back();
  }
}

Held* FindHeld(const Keys& k, ClaimKind kind) {
  DropStaleIdentities();
  for (Held& h : g_held) {
    if (h.kind != kind) continue;
    if (h.keys.path == k.path) return &h;
    if (k.found && h.keys.found && h.keys.volume == k.volume && h.keys.id == k.id) return &h;
  }
  return nullptr;
}


// One attempt on one lock file. 1 = locked (its descriptor in *fd), 0 =
// held by someone, -1 = cannot claim at all.
int TryLock(const std::string& lockPath, std::string_view owner, int* fd) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The platform's own file: a link, a FIFO or a second name of some
    // file found there is removed and the lock file made anew, so that the
    // truncation and the owner's text below reach nothing else.
    int f = win::door::OpenOwnFile(lockPath, O_RDWR, 0666, true);
    if (f < 0 && errno == ENOENT && win::door::OwnFolder(Folder()))
      f = win::door::OpenOwnFile(lockPath, O_RDWR, 0666, true);
    if (f < 0) return -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(f, F_OFD_SETLK, &fl) != 0) {
      close(f);
      return 0;
    }
    // The previous holder may have removed the file between our open and
    // our lock; then the lock guards nothing and we start over.
    if (!SameFile(f, lockPath)) {
      close(f);
      continue;
    }
    if (ftruncate(f, 0) != 0 || !WriteOwner(f, owner)) {
      Unlock({lockPath, f});
      return -1;
    }
    *fd = f;
    return 1;
  }
  return 0;
}

// Lock files whose holders were killed, removed by the first claim of a
// process: each is locked (none holds it) and removed as a release does.
bool g_swept = false;
void SweepStaleLocks() {
  if (g_swept) return;
  g_swept = true;
  for (const kernel::LockEntry& e : kernel::OpenLockFiles(Folder(), ".lck")) {
    if (e.unheld && SameFile(e.fd, e.path)) win::door::UnlinkWalked(e.path);
    close(e.fd);
  }
}

// One attempt at every lock of the file, all or none. As TryLock.
int TryClaim(const Keys& keys, ClaimKind kind, std::string_view owner) {
  // The folder is the platform's own too: never a link out of the root.
  if (!win::door::OwnFolder(Folder())) return -1;
  SweepStaleLocks();
  Held held{kind, keys, {}};
  for (const std::string& file : LockFiles(keys, kind)) {
    int fd = -1;
    const int r = TryLock(file, owner, &fd);
    if (r != 1) {
      for (const auto& lock : held.locks) Unlock(lock);
      return r;
    }
    held.locks.emplace_back(file, fd);
  }
  g_held.push_back(std::move(held));
  return 1;
}

// Whether some process holds the lock file; its owner's text to owner.
bool LockOwner(const std::string& lockPath, std::string* owner) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Only a lock file of the platform's is asked: whatever else lies at
    // the name holds nothing, and is never read.
    int fd = win::door::OpenOwnFile(lockPath, O_RDONLY, 0, false);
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

}  // namespace

// Held over a fork, first of the platform's mutexes (see file_object.h):
// a claim resolves paths under it. A forked child holds none of its
// parent's claims: it forgets them and closes its copies of their
// descriptors (the parent's locks stay with the parent's), so it asks the
// lock files like any other process.
void LockForFork() { g_mutex.lock(); }

void UnlockAfterFork(bool child) {
  if (child) {
    for (const Held& h : g_held)
      for (const auto& l : h.locks) close(l.second);
    g_held.clear();
  }
  g_mutex.unlock();
}

std::string ClaimName(std::string_view path, ClaimKind kind) {
  if (path.empty()) return std::string();
  const Keys keys = KeysOf(path);
  std::lock_guard<std::mutex> lock(g_mutex);
  const Held* held = FindHeld(keys, kind);
  return held ? held->keys.path : keys.path;
}

std::string LockFile(std::string_view path, ClaimKind kind) {
  return path.empty() ? std::string() : LockFiles(KeysOf(path), kind).front();
}

bool Claim(std::string_view path, std::string_view owner, uint32_t waitMs, ClaimKind kind) {
  if (path.empty()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // Looked up at every try: the holder may have replaced the file meanwhile.
    const Keys keys = KeysOf(path);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (!FindHeld(keys, kind)) {
        int r = TryClaim(keys, kind, owner);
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

bool Release(std::string_view path, ClaimKind kind) {
  if (path.empty()) return false;
  const Keys keys = KeysOf(path);
  std::lock_guard<std::mutex> lock(g_mutex);
  Held* held = FindHeld(keys, kind);
  if (!held) return false;
  for (const auto& l : held->locks) Unlock(l);
  g_held.erase(g_held.begin() + (held - g_held.data()));
  return true;
}

bool CurrentOwner(std::string_view path, std::string* owner, ClaimKind kind) {
  if (path.empty()) return false;
  for (const std::string& file : LockFiles(KeysOf(path), kind))
    if (LockOwner(file, owner)) return true;
  return false;
}

void SweepStaleClaims() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_swept = false;
  SweepStaleLocks();
}

std::vector<std::string> HeldClaims() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> held;
  for (const Held& h : g_held) held.push_back(h.keys.path);
  return held;
}

}  // namespace win::locks
