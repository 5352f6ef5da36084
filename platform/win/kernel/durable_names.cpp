// Names made, moved and removed durably (see win_durable.h).
#include "win_durable.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace win::durable {

void PowerCutReady();
// The process's scratch list (temp_files.cpp).
bool ScratchList(const std::string& hostPath);
void ScratchUnlist(const std::string& hostPath);

namespace {

// Keeps the errno of the step that failed over whatever the cleanup sets.
struct SavedErrno {
  int value = errno;
  ~SavedErrno() { errno = value; }
};

}  // namespace

namespace {

// fsync of a folder opened for it, noted for the power-cut layer under
// path. Folders on some file systems take no sync: nothing more to be had
// there.
bool SyncOpenFolder(int fd, const std::string& path) {
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  if (ok) NoteFolderSynced(path);
  return ok;
}

// The same for a descriptor opened here, closed after.
bool SyncAndClose(int fd, const std::string& path) {
  const bool ok = SyncOpenFolder(fd, path);
  if (fd >= 0) {
    SavedErrno saved;
    close(fd);
  }
  return ok;
}

}  // namespace

bool SyncFolderAt(const door::Folder& folder) {
  PowerCutReady();
  return SyncAndClose(door::OpenFolder(folder), folder.path());
}

bool SyncFolder(const std::string& hostFolder) {
  PowerCutReady();
  return SyncAndClose(door::OpenFolder(hostFolder), hostFolder);
}

bool SyncFolderOf(const std::string& hostPath) {
  PowerCutReady();
  const door::Place p = door::Locate(hostPath);
  if (!p) return false;
  return SyncFolderAt(*p.folder);
}

bool SyncFile(int fd, const std::string& hostPath, bool dataOnly) {
  PowerCutReady();
  if ((dataOnly ? fdatasync(fd) : fsync(fd)) != 0 && errno != EINVAL) return false;
  NoteFileSynced(hostPath, fd);
  return true;
}

int OpenToWrite(const std::string& hostPath, mode_t mode) {
  PowerCutReady();
  return door::OpenOwnFile(hostPath, O_WRONLY | O_TRUNC, mode, true);
}

bool MakeFolderAt(const door::Place& place) {
  PowerCutReady();
  if (!place) {
    errno = place.error;
    return false;
  }
  if (mkdirat(place.at(), place.name.c_str(), 0777) != 0) return false;
  return SyncFolderAt(*place.folder);
}

bool MakeFolder(const std::string& hostPath) { return MakeFolderAt(door::Locate(hostPath)); }

bool MakeFolders(const std::string& hostPath) {
  PowerCutReady();
  const door::Reached whole = door::Reach(hostPath);
  if (whole.kind == door::Kind::Folder) return true;
  if (whole.kind != door::Kind::Missing) {
    errno = ENOTDIR;
    return false;
  }
  for (size_t at = 1; at <= hostPath.size(); ++at) {
    if (at < hostPath.size() && hostPath[at] != '/') continue;
    const door::Reached level = door::Reach(hostPath.substr(0, at));
    if (level.kind == door::Kind::Folder) continue;
    if (level.kind != door::Kind::Missing || level.error != ENOENT || !level.place) {
      errno = level.kind == door::Kind::Missing && level.error ? level.error : ENOTDIR;
      return false;
    }
    if (!MakeFolderAt(level.place) && errno != EEXIST) return false;
  }
  return true;
}

bool RemoveFolder(const std::string& hostPath) {
  PowerCutReady();
  const door::Place p = door::Locate(hostPath);
  if (!p) return false;
  NoteNameGoing(hostPath);
  if (unlinkat(p.at(), p.name.c_str(), AT_REMOVEDIR) != 0) return false;
  return SyncFolderAt(*p.folder);
}

namespace {

// Empties the folder named name in the folder at, through a descriptor of
// its own opened without following a link, syncs it, and removes it (the
// caller syncs at). Anything else there is removed as a name.
bool RemoveTreeAt(int at, const std::string& name, const std::string& path) {
  struct stat st;
  if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) {
    NoteNameGoing(path);
    if (unlinkat(at, name.c_str(), 0) != 0) return errno == ENOENT;
    ScratchUnlist(path);
    return true;
  }
  const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    SavedErrno saved;
    close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  bool ok = true;
  for (const std::string& n : names) ok = RemoveTreeAt(dirfd(dir), n, path + "/" + n) && ok;
  // Emptied: the removals reach the disk before the folder goes.
  if (ok) {
    PowerCutReady();
    ok = SyncOpenFolder(dirfd(dir), path);
  }
  {
    SavedErrno saved;
    closedir(dir);
  }
  if (!ok) return false;
  NoteNameGoing(path);
  return unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

bool RemoveTree(const std::string& hostPath) {
  PowerCutReady();
  const door::Place p = door::Locate(hostPath);
  if (!p) return p.error == ENOENT;
  struct stat st;
  if (fstatat(p.at(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!RemoveTreeAt(p.at(), p.name, hostPath)) return false;
  return SyncFolderAt(*p.folder);
}

bool RemoveNameAt(const door::Place& place) {
  PowerCutReady();
  if (!place) {
    errno = place.error;
    return false;
  }
  const std::string path = place.path();
  NoteNameGoing(path);
  if (unlinkat(place.at(), place.name.c_str(), 0) != 0) return false;
  ScratchUnlist(path);
  return SyncFolderAt(*place.folder);
}

bool RemoveName(const std::string& hostPath) {
  PowerCutReady();
  const door::Place p = door::Locate(hostPath);
  if (!p) return false;
  NoteNameGoing(hostPath);
  if (unlinkat(p.at(), p.name.c_str(), 0) != 0) return false;
  ScratchUnlist(hostPath);
  return SyncFolderAt(*p.folder);
}

namespace {

bool Move(const door::Place& from, const door::Place& to, const std::string& fromPath, const std::string& toPath,
          bool noReplace, bool* moved) {
  PowerCutReady();
  if (moved) *moved = false;
  if (!from || !to) {
    errno = from ? to.error : from.error;
    return false;
  }
  NoteNameGoing(toPath);
  if (renameat2(from.at(), from.name.c_str(), to.at(), to.name.c_str(), noReplace ? RENAME_NOREPLACE : 0) != 0)
    return false;
  if (moved) *moved = true;
  ScratchUnlist(fromPath);
  // The new name first: a cut between the two syncs leaves the file under
  // both names, never under none.
  if (!SyncFolderAt(*to.folder)) return false;
  return from.folder->path() == to.folder->path() || SyncFolderAt(*from.folder);
}

}  // namespace

bool MoveNameAt(const door::Place& from, const door::Place& to, bool noReplace, bool* moved) {
  return Move(from, to, from.path(), to.path(), noReplace, moved);
}

bool MoveName(const std::string& from, const std::string& to, bool noReplace, bool* moved) {
  return Move(door::Locate(from), door::Locate(to), from, to, noReplace, moved);
}

std::string TempNameBeside(const std::string& target, size_t stemLength) {
  static std::atomic<unsigned> counter{0};
  const size_t cut = target.find_last_of("/\\") + 1;  // 0 when there is no folder
  return target.substr(0, cut) + target.substr(cut).substr(0, stemLength) + ".~" + std::to_string(getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

bool ListTemp(const std::string& hostPath) {
  PowerCutReady();
  return ScratchList(hostPath);
}

void UnlistTemp(const std::string& hostPath) { ScratchUnlist(hostPath); }

int MakeTemp(const std::string& hostTarget, size_t stemLength, mode_t mode, std::string* temp) {
  PowerCutReady();
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string name = TempNameBeside(hostTarget, stemLength);
    // Listed first: a process killed once the name is there leaves it to
    // the next start's sweep.
    if (!ListTemp(name)) return -1;
    const door::Place p = door::Locate(name);
    const int fd = p ? openat(p.at(), p.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode) : -1;
    if (fd >= 0) {
      *temp = name;
      return fd;
    }
    SavedErrno saved;
    ScratchUnlist(name);
    if (saved.value != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace win::durable
