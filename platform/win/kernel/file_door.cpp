// The one door to the workstation's names: what a name reaches is judged
// before anything is read, written or changed through it.
#include "win_file_door.h"
#include "win_durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "win_lock_holds.h"
#include "win_paths.h"

namespace win::door {
namespace {

// The real path of a name, links and all followed; empty when it leads nowhere.
std::string RealPath(const std::string& hostPath) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(hostPath.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

bool Under(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// "<root>/<drive letter>" or below it: a name of the workstation's drives,
// not of the platform's own folders beside them.
bool OnADrive(const std::string& path, const std::string& root) {
  if (!Under(path, root)) return false;
  const size_t at = root.size() + 1;
  return std::isalpha(static_cast<unsigned char>(path[at])) && (path.size() == at + 1 || path[at + 1] == '/');
}

// The root as the file system names it, and as the mapping does.
struct Roots {
  std::string named, real;
};
Roots TheRoots() {
  Roots r{win::paths::Root(), {}};
  r.real = RealPath(r.named);
  return r;
}

void Blocking(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  if (fl != -1 && (fl & O_NONBLOCK)) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool LeadsInside(const std::string& realTarget) {
  if (realTarget.empty() || realTarget[0] != '/') return false;
  const Roots roots = TheRoots();
  if (OnADrive(realTarget, roots.named) || OnADrive(realTarget, roots.real)) return true;
  // The platform's own folders under the root are no place a user's link leads.
  if (Under(realTarget, roots.named) || Under(realTarget, roots.real)) return false;
  return win::paths::IsUsableHostPath(realTarget);
}

Reached Reach(const std::string& hostPath) {
  Reached r;
  r.path = hostPath;
  struct stat st;
  if (hostPath.empty() || lstat(hostPath.c_str(), &st) != 0) {
    r.error = hostPath.empty() ? ENOENT : errno;
    errno = r.error;
    return r;
  }
  if (S_ISLNK(st.st_mode)) {
    r.linked = true;
    const std::string target = RealPath(hostPath);
    struct stat at;
    if (target.empty() || !LeadsInside(target) || lstat(target.c_str(), &at) != 0) {
      r.kind = Kind::NoFile;
      r.st = st;
      return r;
    }
    r.path = target;
    st = at;
  }
  r.st = st;
  r.kind = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::NoFile;
  return r;
}

std::string LinkedTarget(const std::string& hostPath) {
  const Reached r = Reach(hostPath);
  return r.linked && r.kind != Kind::NoFile ? r.path : hostPath;
}

bool IsReachedFile(int fd, const Reached& r) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameInode(st, r.st);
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
    const int fd = open(r.path.c_str(), (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ELOOP || errno == ENXIO || errno == ENOENT || errno == EWOULDBLOCK) continue;
      return -1;
    }
    if (!IsReachedFile(fd, r)) {
      win::holds::CloseDescriptor(fd);
      continue;
    }
    Blocking(fd);
    if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
      const int saved = errno;
      win::holds::CloseDescriptor(fd);
      errno = saved;
      return -1;
    }
    return fd;
  }
  r.kind = Kind::NoFile;
  errno = ENOENT;
  return -1;
}

int OpenOwnFile(const std::string& hostPath, int flags, mode_t mode, bool create) {
  const int plain = flags & ~(O_CREAT | O_EXCL | O_TRUNC);
  for (int tries = 0; tries < 8; ++tries) {
    int fd = open(hostPath.c_str(), plain | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
      fd = open(hostPath.c_str(), plain | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0 || errno != EEXIST) return fd;
      continue;
    } else if (errno == EACCES || errno == EPERM) {
      // Another user's lock file is theirs; a second name of a file this
      // user may not write is no one's lock file.
      const int saved = errno;
      struct stat st;
      if (lstat(hostPath.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_nlink == 1)) {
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
    if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool OwnFolder(const std::string& hostPath) {
  for (int tries = 0; tries < 4; ++tries) {
    struct stat st;
    if (lstat(hostPath.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return true;
      if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return false;
      continue;
    }
    if (errno != ENOENT) return false;
    // Made durably: the folder's names are synced into it before it is used.
    if (!win::durable::MakeFolder(hostPath) && errno != EEXIST) return false;
  }
  errno = ELOOP;
  return false;
}

int OpenFolder(const std::string& hostPath) {
  return open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
}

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
  const Roots roots = TheRoots();
  if (!OnADrive(hostPath, roots.named)) return false;
  // The folder it lies in, as the file system has it, lies on a drive too:
  // no folder on the way is a link out of the root.
  const std::string folder = RealPath(hostPath.substr(0, hostPath.rfind('/')));
  return OnADrive(folder, roots.named) || OnADrive(folder, roots.real);
}

bool ChangeMode(const Reached& r, mode_t mode) {
  if (r.kind != Kind::File && r.kind != Kind::Folder) {
    errno = ENOENT;
    return false;
  }
  const int fd = open(r.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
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
  if (rc != 0 && errno == ENOENT) rc = fchmodat(AT_FDCWD, r.path.c_str(), mode, 0);
  const int saved = errno;
  win::holds::CloseDescriptor(fd);
  errno = saved;
  return rc == 0;
}

}  // namespace win::door
