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

std::string FolderOf(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

// Keeps the errno of the step that failed over whatever the cleanup sets.
struct SavedErrno {
  int value = errno;
  ~SavedErrno() { errno = value; }
};

}  // namespace

bool SyncFolder(const std::string& hostFolder) {
  PowerCutReady();
  const int fd = open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Folders on some file systems take no sync: nothing more to be had there.
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  const int saved = errno;
  close(fd);
  errno = saved;
  if (ok) NoteFolderSynced(hostFolder);
  return ok;
}

bool SyncFolderOf(const std::string& hostPath) { return SyncFolder(FolderOf(hostPath)); }

bool SyncFile(int fd, const std::string& hostPath, bool dataOnly) {
  PowerCutReady();
  if ((dataOnly ? fdatasync(fd) : fsync(fd)) != 0 && errno != EINVAL) return false;
  NoteFileSynced(hostPath, fd);
  return true;
}

int OpenToWrite(const std::string& hostPath, mode_t mode) {
  PowerCutReady();
  return open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool MakeFolder(const std::string& hostPath) {
  PowerCutReady();
  if (mkdir(hostPath.c_str(), 0777) != 0) return false;
  return SyncFolderOf(hostPath);
}

bool MakeFolders(const std::string& hostPath) {
  PowerCutReady();
  struct stat st;
  if (stat(hostPath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  for (size_t at = 1; at <= hostPath.size(); ++at) {
    if (at < hostPath.size() && hostPath[at] != '/') continue;
    const std::string level = hostPath.substr(0, at);
    if (stat(level.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
      continue;
    }
    if (!MakeFolder(level) && errno != EEXIST) return false;
  }
  return true;
}

bool RemoveFolder(const std::string& hostPath) {
  PowerCutReady();
  NoteNameGoing(hostPath);
  if (rmdir(hostPath.c_str()) != 0) return false;
  return SyncFolderOf(hostPath);
}

bool RemoveTree(const std::string& hostPath) {
  PowerCutReady();
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return RemoveName(hostPath);
  std::vector<std::string> names;
  if (DIR* dir = opendir(hostPath.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
  } else {
    return false;
  }
  bool ok = true;
  for (const std::string& n : names) ok = RemoveTree(hostPath + "/" + n) && ok;
  return ok && RemoveFolder(hostPath);
}

bool RemoveName(const std::string& hostPath) {
  PowerCutReady();
  NoteNameGoing(hostPath);
  if (unlink(hostPath.c_str()) != 0) return false;
  ScratchUnlist(hostPath);
  return SyncFolderOf(hostPath);
}

bool MoveName(const std::string& from, const std::string& to, bool noReplace, bool* moved) {
  PowerCutReady();
  if (moved) *moved = false;
  NoteNameGoing(to);
  const int r = noReplace ? renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                          : rename(from.c_str(), to.c_str());
  if (r != 0) return false;
  if (moved) *moved = true;
  ScratchUnlist(from);
  // The new name first: a cut between the two syncs leaves the file under
  // both names, never under none.
  if (!SyncFolderOf(to)) return false;
  return FolderOf(from) == FolderOf(to) || SyncFolderOf(from);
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
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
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
