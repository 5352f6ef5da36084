// The one door to the workstation's names: what a name reaches is judged
// along its whole path before anything is read, written or changed
// through it, and the use goes through the folder the walk opened.
#include "win_file_door.h"
#include "win_durable.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "win_lock_holds.h"
#include "win_paths.h"

namespace win::door {
namespace {

// More links than this on one walk is a loop.
constexpr int kMostLinks = 40;

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t at = 0; at < path.size();) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += '/';
    out += parts[i];
  }
  return out;
}

// The real path of a name, links and all followed; empty when it leads nowhere.
std::string RealPath(const std::string& hostPath) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(hostPath.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// The root, opened once (per root the mapping names), as the file system
// names it and as the mapping does.
struct Root {
  int fd = -1;
  std::string named;
  std::vector<std::string> namedParts, realParts;
  ~Root() {
    if (fd >= 0) close(fd);
  }
};

std::mutex g_rootMutex;
std::shared_ptr<const Root> g_root;

std::shared_ptr<const Root> TheRoot(bool renew = false) {
  const std::string named = win::paths::Root();
  std::lock_guard<std::mutex> lock(g_rootMutex);
  if (g_root && g_root->named == named && !renew) return g_root;
  auto root = std::make_shared<Root>();
  root->named = named;
  root->namedParts = Split(named);
  root->fd = open(named.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const std::string real = RealPath(named);
  root->realParts = real.empty() ? root->namedParts : Split(real);
  if (root->fd >= 0) g_root = root;
  return root;
}

// A root removed and made again under its name: the walk goes on from the new one.
bool RootGone(const Root& root) {
  struct stat st;
  return root.fd >= 0 && fstat(root.fd, &st) == 0 && st.st_nlink == 0;
}

bool StartsWith(const std::vector<std::string>& parts, const std::vector<std::string>& head) {
  if (parts.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i)
    if (parts[i] != head[i]) return false;
  return true;
}

// The names of a path below the root (as named, or as the file system has
// it); false when it does not lie under it.
bool BelowRoot(const std::vector<std::string>& parts, const Root& root, std::vector<std::string>* below) {
  for (const auto* head : {&root.namedParts, &root.realParts}) {
    if (!StartsWith(parts, *head)) continue;
    below->assign(parts.begin() + static_cast<std::ptrdiff_t>(head->size()), parts.end());
    return true;
  }
  return false;
}

bool IsDrive(const std::string& name) {
  return name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]));
}

bool ReadLink(int at, const std::string& name, std::string* target) {
  char buf[4096];
  const ssize_t n = readlinkat(at, name.c_str(), buf, sizeof buf);
  if (n <= 0 || size_t(n) >= sizeof buf) return false;
  target->assign(buf, size_t(n));
  return true;
}

Place Failed(int error) {
  Place p;
  p.error = error;
  return p;
}

// The place of a path the walk does not judge (outside the root): its
// folder opened as named.
Place AsNamed(const std::vector<std::string>& parts) {
  Place p;
  if (parts.empty()) return Failed(EINVAL);
  const std::string folder = "/" + Joined(parts, 0, parts.size() - 1);
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  p.folder = std::make_shared<const Folder>(fd, folder);
  p.name = parts.back();
  return p;
}

std::atomic<bool> g_noOpenat2{false};

Place Walk(const std::shared_ptr<const Root>& root, const std::vector<std::string>& below, int hops);

// Where a link's target, with the names after the link, lies: inside the
// root on a drive, or a path the host was handed; anything else leads out.
Place Followed(const std::shared_ptr<const Root>& root, const std::string& to, int hops) {
  if (hops > kMostLinks) return Failed(ELOOP);
  const std::vector<std::string> parts = Split(to);
  std::vector<std::string> below;
  if (BelowRoot(parts, *root, &below)) {
    if (below.empty() || !IsDrive(below[0])) return Failed(ENOTDIR);
    return Walk(root, below, hops);
  }
  if (to.empty() || to[0] != '/' || !win::paths::IsUsableHostPath("/" + Joined(parts, 0, parts.size())))
    return Failed(ENOTDIR);
  return AsNamed(parts);
}

// From the root's descriptor down to the folder of the last name, a name
// at a time, never following a link the kernel's way.
Place Walk(const std::shared_ptr<const Root>& root, const std::vector<std::string>& below, int hops) {
  if (below.empty()) return AsNamed(root->namedParts);  // the root itself
  Place p;
  p.name = below.back();
  const size_t folders = below.size() - 1;
  if (folders == 0) {
    p.folder = std::make_shared<const Folder>(root->fd, root->named, root);
    return p;
  }
  // Most paths have no link on the way: the kernel walks them beneath the
  // root in one call, refusing any link; one that has is walked here.
  if (!g_noOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const std::string rel = Joined(below, 0, folders);
    const int fd = static_cast<int>(syscall(SYS_openat2, root->fd, rel.c_str(), &how, sizeof how));
    if (fd >= 0) {
      p.folder = std::make_shared<const Folder>(fd, root->named + "/" + rel);
      return p;
    }
    // Nothing there, or no folder: the walk here would find the same.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ENAMETOOLONG) return Failed(errno);
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG) g_noOpenat2 = true;
  }
  int at = root->fd;
  std::string path = root->named;
  const auto drop = [&] {
    if (at != root->fd) close(at);
  };
  for (size_t i = 0; i < folders; ++i) {
    const int next = openat(at, below[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
      drop();
      at = next;
      path += "/" + below[i];
      continue;
    }
    int error = errno;
    if (error == ENOTDIR || error == ELOOP) {
      struct stat st;
      std::string target;
      if (fstatat(at, below[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
          ReadLink(at, below[i], &target)) {
        const std::string rest = Joined(below, i + 1, below.size());
        const std::string to = (target[0] == '/' ? target : path + "/" + target) + "/" + rest;
        drop();
        return Followed(root, to, hops + 1);
      }
      error = ENOTDIR;
    }
    drop();
    return Failed(error);
  }
  p.folder = std::make_shared<const Folder>(at, path);
  return p;
}

Place LocateFrom(const std::string& hostPath, std::shared_ptr<const Root>* rootOut) {
  if (hostPath.empty()) return Failed(ENOENT);
  const std::vector<std::string> parts = Split(hostPath);
  if (hostPath[0] != '/') {
    // A name relative to the process's own folder is none of the workstation's.
    if (parts.empty()) return Failed(EINVAL);
    Place p;
    const std::string folder = parts.size() > 1 ? Joined(parts, 0, parts.size() - 1) : std::string(".");
    const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failed(errno);
    p.folder = std::make_shared<const Folder>(fd, folder);
    p.name = parts.back();
    return p;
  }
  std::shared_ptr<const Root> root = TheRoot();
  std::vector<std::string> below;
  if (root->fd < 0 || !BelowRoot(parts, *root, &below)) return AsNamed(parts);
  Place p = Walk(root, below, 0);
  if (!p && p.error == ENOENT && RootGone(*root)) {
    root = TheRoot(true);
    if (root->fd >= 0) p = Walk(root, below, 0);
  }
  if (rootOut) *rootOut = std::move(root);
  return p;
}

Reached Judge(const std::shared_ptr<const Root>& root, Place p, const std::string& asked, int hops) {
  Reached r;
  r.path = asked;
  if (!p) {
    r.error = p.error ? p.error : ENOENT;
    r.place = std::move(p);
    return r;
  }
  struct stat st;
  if (fstatat(p.at(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    r.error = errno;
    r.path = p.path();
    r.place = std::move(p);
    return r;
  }
  r.path = p.path();
  if (S_ISLNK(st.st_mode)) {
    r.linked = true;
    std::string target;
    if (root && hops < kMostLinks && ReadLink(p.at(), p.name, &target)) {
      const std::string to = target[0] == '/' ? target : p.folder->path() + "/" + target;
      Place there = Followed(root, to, hops + 1);
      if (there) {
        Reached t = Judge(root, std::move(there), to, hops + 1);
        if (t.kind == Kind::File || t.kind == Kind::Folder) {
          t.linked = true;
          return t;
        }
      }
    }
    r.kind = Kind::NoFile;
    r.st = st;
    r.place = std::move(p);
    return r;
  }
  r.st = st;
  r.kind = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::NoFile;
  r.place = std::move(p);
  return r;
}

void Blocking(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  if (fl != -1 && (fl & O_NONBLOCK)) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void CloseKeepingErrno(int fd) {
  const int saved = errno;
  win::holds::CloseDescriptor(fd);
  errno = saved;
}

bool ReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

Folder::Folder(int fd, std::string path, std::shared_ptr<const void> owner)
    : fd_(fd), path_(std::move(path)), owner_(std::move(owner)) {}

Folder::~Folder() {
  if (!owner_ && fd_ >= 0) close(fd_);
}

std::string Place::path() const {
  if (!folder) return std::string();
  return folder->path() == "/" ? "/" + name : folder->path() + "/" + name;
}

Place Locate(const std::string& hostPath) {
  Place p = LocateFrom(hostPath, nullptr);
  if (!p) errno = p.error;
  return p;
}

bool LeadsInside(const std::string& target) {
  if (target.empty() || target[0] != '/') return false;
  const std::shared_ptr<const Root> root = TheRoot();
  std::vector<std::string> below;
  if (BelowRoot(Split(target), *root, &below)) return !below.empty() && IsDrive(below[0]);
  return win::paths::IsUsableHostPath(target);
}

Reached Reach(const std::string& hostPath) {
  std::shared_ptr<const Root> root;
  Place p = LocateFrom(hostPath, &root);
  Reached r = Judge(root, std::move(p), hostPath, 0);
  if (r.kind == Kind::Missing) errno = r.error;
  return r;
}

std::string LinkedTarget(const std::string& hostPath) {
  const Reached r = Reach(hostPath);
  return r.linked && r.kind != Kind::NoFile ? r.path : hostPath;
}

bool LookAt(const std::string& hostPath, struct stat* st) {
  const Place p = Locate(hostPath);
  if (!p) return false;
  return fstatat(p.at(), p.name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsReachedFile(int fd, const Reached& r) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameInode(st, r.st);
}

int OpenReached(const Reached& r, int flags) {
  if (r.kind != Kind::File || !r.place) {
    errno = r.kind == Kind::Folder ? EISDIR : ENOENT;
    return -1;
  }
  const int fd = openat(r.place.at(), r.place.name.c_str(),
                       (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!IsReachedFile(fd, r)) {
    win::holds::CloseDescriptor(fd);
    errno = ENOENT;
    return -1;
  }
  Blocking(fd);
  if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

int OpenFile(const std::string& hostPath, int flags, Reached* out) {
  Reached local;
  Reached& r = out ? *out : local;
  // Another name may be put in place between the look and the open: the
  // descriptor tells, and the name is looked at again.
  for (int tries = 0; tries < 4; ++tries) {
    r = Reach(hostPath);
    if (r.kind == Kind::Missing) {
      errno = r.error;
      return -1;
    }
    if (r.kind == Kind::NoFile) {
      errno = ENOENT;
      return -1;
    }
    if (r.kind == Kind::Folder) {
      errno = EISDIR;
      return -1;
    }
    const int fd = OpenReached(r, flags);
    if (fd >= 0) return fd;
    if (errno != ELOOP && errno != ENXIO && errno != ENOENT && errno != EWOULDBLOCK) return -1;
  }
  r.kind = Kind::NoFile;
  errno = ENOENT;
  return -1;
}

int OpenToWrite(const std::string& hostPath, int flags, mode_t mode, bool create) {
  const int plain = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int tries = 0; tries < 4; ++tries) {
    const Reached r = Reach(hostPath);
    if (r.kind == Kind::Folder) {
      errno = EISDIR;
      return -1;
    }
    if (r.kind == Kind::File) {
      if (flags & O_EXCL) {
        errno = EEXIST;
        return -1;
      }
      if ((flags & O_ACCMODE) != O_RDONLY && ReadOnly(r.st)) {
        errno = EACCES;
        return -1;
      }
      // A second name of some file: emptying it through this name would
      // empty the file its other names keep.
      if ((flags & O_TRUNC) && r.st.st_nlink > 1 && !r.linked && create) {
        if (unlinkat(r.place.at(), r.place.name.c_str(), 0) != 0 && errno != ENOENT) return -1;
        continue;
      }
      const int fd = OpenReached(r, flags);
      if (fd >= 0 || (errno != ENOENT && errno != ELOOP && errno != ENXIO)) return fd;
      continue;
    }
    if (!create || !r.place) {
      errno = r.kind == Kind::NoFile ? ENOENT : r.error ? r.error : ENOENT;
      return -1;
    }
    if (r.kind == Kind::NoFile) {
      // The name itself goes: whatever it led to stays as it was.
      if (unlinkat(r.place.at(), r.place.name.c_str(), 0) != 0 && errno != ENOENT) return -1;
      continue;
    }
    if (r.error != ENOENT) {
      errno = r.error;
      return -1;
    }
    const int fd = openat(r.place.at(), r.place.name.c_str(), plain | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      Blocking(fd);
      if (!win::durable::SyncFolderAt(*r.place.folder)) {
        CloseKeepingErrno(fd);
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int OpenWalked(const std::string& hostPath, int flags, mode_t mode) {
  const Place p = Locate(hostPath);
  if (!p) return -1;
  return openat(p.at(), p.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool UnlinkWalked(const std::string& hostPath) {
  const Place p = Locate(hostPath);
  if (!p) return false;
  return unlinkat(p.at(), p.name.c_str(), 0) == 0;
}

int OpenOwnFile(const std::string& hostPath, int flags, mode_t mode, bool create) {
  const int plain = flags & ~(O_CREAT | O_EXCL | O_TRUNC);
  for (int tries = 0; tries < 8; ++tries) {
    const Place p = Locate(hostPath);
    if (!p) return -1;
    const char* name = p.name.c_str();
    int fd = openat(p.at(), name, plain | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      const bool stated = fstat(fd, &st) == 0;
      if (stated && S_ISREG(st.st_mode) && st.st_nlink == 1) {
        Blocking(fd);
        if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
          const int saved = errno;
          close(fd);
          errno = saved;
          return -1;
        }
        return fd;
      }
      close(fd);
      if (stated && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
      }
    } else if (errno == ENOENT) {
      if (!create) return -1;
      fd = openat(p.at(), name, plain | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;
    } else if (errno == EACCES || errno == EPERM) {
      // Another user's lock file is theirs; a second name of a file this
      // user may not write is no one's lock file.
      const int saved = errno;
      struct stat st;
      if (fstatat(p.at(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || (S_ISREG(st.st_mode) && st.st_nlink == 1)) {
        errno = saved;
        return -1;
      }
    } else if (errno != ELOOP && errno != ENXIO && errno != EWOULDBLOCK) {
      return -1;
    }
    // A link, a FIFO, a device, another name of some file: not this
    // platform's own file, whoever put it there.
    if (!create) {
      errno = ENOENT;
      return -1;
    }
    if (unlinkat(p.at(), name, 0) != 0 && errno != ENOENT) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool OwnFolder(const std::string& hostPath) {
  for (int tries = 0; tries < 4; ++tries) {
    const Place p = Locate(hostPath);
    if (!p) return false;
    struct stat st;
    if (fstatat(p.at(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode)) return true;
      if (unlinkat(p.at(), p.name.c_str(), 0) != 0 && errno != ENOENT) return false;
      continue;
    }
    if (errno != ENOENT) return false;
    // Made durably: the folder's names are synced into it before it is used.
    if (!win::durable::MakeFolderAt(p) && errno != EEXIST) return false;
  }
  errno = ELOOP;
  return false;
}

int OpenFolder(const std::string& hostPath) {
  const Reached r = Reach(hostPath);
  if (r.kind != Kind::Folder) {
    errno = r.kind == Kind::Missing ? r.error : ENOTDIR;
    return -1;
  }
  return openat(r.place.at(), r.place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

int OpenFolder(const Folder& folder) { return openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool InRootName(const std::string& hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') return false;
  // Every component a name: nothing climbs, nothing doubles.
  for (size_t at = 1;;) {
    const size_t slash = hostPath.find('/', at);
    const std::string part = hostPath.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  const std::shared_ptr<const Root> root = TheRoot();
  const std::vector<std::string> parts = Split(hostPath);
  if (!StartsWith(parts, root->namedParts)) return false;
  const size_t below = root->namedParts.size();
  if (parts.size() < below + 2 || !IsDrive(parts[below])) return false;
  // Its folder reached by the walk: no folder on the way is a link out.
  return static_cast<bool>(Locate(hostPath));
}

bool ChangeMode(const Reached& r, mode_t mode) {
  if ((r.kind != Kind::File && r.kind != Kind::Folder) || !r.place) {
    errno = ENOENT;
    return false;
  }
  const int fd = openat(r.place.at(), r.place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !SameInode(st, r.st)) {
    win::holds::CloseDescriptor(fd);
    errno = ENOENT;
    return false;
  }
  // The descriptor names the very file judged; its entry under /proc
  // leads to nothing else.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int rc = chmod(self.c_str(), mode);
  if (rc != 0 && errno == ENOENT) rc = fchmodat(r.place.at(), r.place.name.c_str(), mode, 0);
  CloseKeepingErrno(fd);
  return rc == 0;
}

void LockForFork() { g_rootMutex.lock(); }
void UnlockAfterFork() { g_rootMutex.unlock(); }

}  // namespace win::door
