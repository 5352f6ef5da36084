// Descriptors of files whose record locks another part of the process
// holds: closing one would drop those locks, so it waits for them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "win_lock_holds.h"
#include "win_file_door.h"

namespace win::holds {
namespace {

struct Held {
  FileKey key;
  int marks = 0;
  std::vector<int> parked;
};

std::mutex g_mutex;
std::vector<Held>& Table() {
  static std::vector<Held> t;
  return t;
}

Held* Find(const FileKey& key) {
  for (Held& h : Table()) {
    if (h.key == key) return &h;
  }
  return nullptr;
}

}  // namespace

bool KeyOf(const std::string& hostPath, FileKey* key) {
  const door::Reached r = door::Reach(hostPath);
  if (r.kind != door::Kind::File && r.kind != door::Kind::Folder) return false;
  if (key) *key = FileKey{static_cast<uint64_t>(r.st.st_dev), static_cast<uint64_t>(r.st.st_ino)};
  return true;
}

void BeginLockHold(const FileKey& key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Held* h = Find(key)) {
    ++h->marks;
    return;
  }
  Table().push_back(Held{key, 1, {}});
}

void EndLockHold(const FileKey& key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& t = Table();
  for (auto it = t.begin(); it != t.end(); ++it) {
    if (!(it->key == key)) continue;
    if (--it->marks > 0) return;
    // Closed under the mutex: a new mark cannot take a lock in between.
    for (int fd : it->parked) close(fd);
    t.erase(it);
    return;
  }
}

void CloseDescriptor(int fd) {
  if (fd < 0) return;
  struct stat st;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (fstat(fd, &st) == 0) {
    if (Held* h = Find(FileKey{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)})) {
      h->parked.push_back(fd);
      return;
    }
  }
  close(fd);
}

int OpenDescriptor(const std::string& hostPath, int oflags, unsigned mode) {
  const door::Place p = door::Locate(hostPath);
  if (!p) return -1;
  return OpenDescriptorAt(p.at(), p.name, oflags, mode);
}

int OpenDescriptorAt(int at, const std::string& name, int oflags, unsigned mode) {
  constexpr int kSameAccess = O_ACCMODE | O_APPEND | O_PATH;
  oflags |= O_NOFOLLOW | O_CLOEXEC;
  if (!(oflags & O_EXCL)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    struct stat st;
    Held* h = Table().empty() || fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
                  ? nullptr
                  : Find(FileKey{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    for (size_t i = 0; h && i < h->parked.size(); ++i) {
      const int fd = h->parked[i];
      const int fl = fcntl(fd, F_GETFL);
      if (fl < 0 || (fl & kSameAccess) != (oflags & kSameAccess)) continue;
      if (!(fl & O_PATH)) {
        if (lseek(fd, 0, SEEK_SET) < 0) continue;
        if ((oflags & O_TRUNC) && ftruncate(fd, 0) != 0) continue;
      }
      h->parked.erase(h->parked.begin() + static_cast<std::ptrdiff_t>(i));
      return fd;
    }
  }
  return openat(at, name.c_str(), oflags, static_cast<mode_t>(mode));
}

size_t ParkedDescriptors() {
  std::lock_guard<std::mutex> lock(g_mutex);
  size_t n = 0;
  for (const Held& h : Table()) n += h.parked.size();
  return n;
}

// Around a fork (FileObject's fork rule takes the mutexes in their order):
// a forked child holds none of its parent's locks, so it closes its copies
// of the parked descriptors (the parent's stay open) and forgets the marks.
void LockForFork() { g_mutex.lock(); }

void UnlockAfterFork(bool child) {
  if (child) {
    for (Held& h : Table())
      for (int fd : h.parked) close(fd);
    Table().clear();
  }
  g_mutex.unlock();
}

}  // namespace win::holds
