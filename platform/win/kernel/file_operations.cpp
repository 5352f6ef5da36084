// Whole-file operations: delete, copy, move, attributes, folders.
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "file_object.h"
#include "host_files.h"
#include "win_durable.h"
#include "win_file_door.h"
#include "win_file_replace.h"
#include "win_faults.h"
#include "win_file_facts.h"
#include "win_lock_holds.h"
#include "win_paths.h"

using win::FileAccess;
using win::FileIdentity;
using win::FileObject;
using win::RemovalGuard;
namespace host = win::host;

namespace {

// How much of the target's name a copy's temporary keeps.
constexpr size_t kStemLength = 64;

std::string FolderOf(const std::string& hostPath) {
  auto slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash == 0 ? 1 : slash);
}

std::string NameOf(const std::string& hostPath) {
  auto slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

BOOL FailMissing(const std::string& hostPath) {
  return host::Fail(host::ParentExists(hostPath) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

// Something at the name itself, its folders walked by the door.
bool Exists(const std::string& hostPath) {
  struct stat st;
  return win::door::LookAt(hostPath, &st);
}

// A durable name change that answered false: the change itself refused
// (the name as it was), or made and not synced (a refused write).
BOOL FailChange(const std::string& hostPath, bool made) {
  return made ? host::Fail(win::files::RefusedWrite(errno)) : host::FailErrno(hostPath);
}

// Copies the bytes, mode and times of src into a new temporary file beside
// dst, named in *tmp. from: a reading descriptor of src to read through
// (the caller's), or -1. Its reads are reads of stored data: one that
// fails fails the copy, never ends it short.
BOOL CopyToTemp(const std::string& src, const struct stat& srcSt, const std::string& dst, int from,
                std::string* tmp) {
  int in = from >= 0 && lseek(from, 0, SEEK_SET) == 0 ? from
                                                      : win::holds::OpenDescriptor(src, O_RDONLY | O_CLOEXEC, 0);
  if (in < 0) return host::FailErrno(src);
  // Listed before it is made: a copy killed half way leaves nothing the
  // next start cannot find.
  int out = win::durable::MakeTemp(dst, kStemLength, 0600, tmp);
  if (out < 0) {
    if (in != from) win::holds::CloseDescriptor(in);
    tmp->clear();
    return host::FailErrno(dst);
  }
  char buf[1 << 16];
  bool ok = true;
  DWORD error = ERROR_SUCCESS;
  const uint64_t size = srcSt.st_size > 0 ? uint64_t(srcSt.st_size) : 0;
  for (uint64_t at = 0;;) {
    const uint64_t left = at < size ? size - at : 0;
    if (left > 0 && !win::faults::ReadAllowed(at, left < sizeof buf ? left : sizeof buf)) {
      ok = false;
      error = ERROR_READ_FAULT;
      break;
    }
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      error = ERROR_READ_FAULT;
      break;
    }
    if (n == 0) break;
    at += uint64_t(n);
    if (!win::faults::WriteAllowed()) {
      ok = false;
      error = ERROR_DISK_FULL;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        ok = false;
        error = win::files::RefusedWrite(errno);
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (in != from) win::holds::CloseDescriptor(in);
  if (ok) {
    mode_t mode = srcSt.st_mode & 07777;
    // On the original file system a program's name makes it one: a copy
    // named .exe, .com or .bat can be started whatever it was copied from.
    const size_t dot = dst.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : dst.substr(dot);
    if (strcasecmp(ext.c_str(), ".exe") == 0 || strcasecmp(ext.c_str(), ".com") == 0 ||
        strcasecmp(ext.c_str(), ".bat") == 0)
      mode |= (mode & 0444) >> 2;
    fchmod(out, mode);
    timespec times[2] = {srcSt.st_atim, srcSt.st_mtim};  // the copy keeps the write time
    futimens(out, times);
    if (!win::durable::SyncFile(out, *tmp)) {
      ok = false;
      error = ERROR_WRITE_FAULT;
    }
  }
  close(out);
  if (!ok) {
    win::durable::RemoveName(*tmp);
    tmp->clear();
    return host::Fail(error);
  }
  return TRUE;
}

// Renames a finished copy over dst (or to dst only when nothing is there).
// The copy's contents were synced; its name reaches the disk too before
// the copy is said made (a kept copy is what a later undo renames back).
BOOL PutCopyInPlace(const std::string& tmp, const std::string& dst, bool noReplace) {
  bool moved = false;
  if (win::durable::MoveName(tmp, dst, noReplace, &moved)) return TRUE;
  if (moved) return host::Fail(win::files::RefusedWrite(errno));
  const DWORD error = errno == EEXIST ? ERROR_FILE_EXISTS : host::ErrorFromErrno(errno, dst);
  win::durable::RemoveName(tmp);
  return host::Fail(error);
}

// A sectioned file's rollback journal or write-ahead log lies beside it
// under these names. Whoever opens the file next plays a journal or log
// left there into it, so they follow their file, and a file replaced loses
// the old one's. The log's index ("-shm") is rebuilt from the log: it never
// travels, and goes with its file.
const char* const kCompanions[] = {"-journal", "-wal"};
const char kLogIndex[] = "-shm";

// False when a companion there could not be removed for good.
bool DropJournal(const std::string& hostPath) {
  bool ok = true;
  for (const char* tail : {kCompanions[0], kCompanions[1], kLogIndex})
    if (Exists(hostPath + tail)) ok = win::durable::RemoveName(hostPath + tail) && ok;
  return ok;
}

// Copies of src's journal and log, made before the file itself is copied:
// a file whose journal could not be copied would be read without the
// pages that undo a half-done commit, so the copy fails before dst changes.
class StagedJournal {
 public:
  StagedJournal(const StagedJournal&) = delete;
  StagedJournal& operator=(const StagedJournal&) = delete;
  StagedJournal() = default;
  ~StagedJournal() {
    for (const auto& t : temps_) win::durable::RemoveName(t.first);
  }
  BOOL Stage(const std::string& src, const std::string& dst) {
    for (const char* tail : kCompanions) {
      const std::string from = src + tail;
      // A journal is a file of the workstation's: a FIFO, a device or a
      // link out of the root there is none (never read, never waited on);
      // a folder there is refused as before.
      const win::door::Reached r = win::door::Reach(from);
      if (r.kind == win::door::Kind::Missing) {
        if (r.error == ENOENT) continue;
        errno = r.error;
        return host::FailErrno(from);
      }
      if (r.kind == win::door::Kind::NoFile) continue;
      if (r.kind == win::door::Kind::Folder) return host::Fail(ERROR_READ_FAULT);
      const int in = win::door::OpenFile(from, O_RDONLY);
      if (in < 0) return host::FailErrno(from);
      std::string tmp;
      const BOOL copied = CopyToTemp(from, r.st, dst + tail, in, &tmp);
      win::holds::CloseDescriptor(in);
      if (!copied) return FALSE;
      temps_.emplace_back(tmp, dst + tail);
    }
    return TRUE;
  }
  // After the file itself came to dst. A journal that did not come along
  // leaves a copy that may lack a half-done commit's pages: not a copy made.
  BOOL Place() {
    BOOL placed = TRUE;
    for (const auto& t : temps_) {
      bool moved = false;
      if (win::durable::MoveName(t.first, t.second, false, &moved)) continue;
      if (placed) placed = FailChange(t.second, moved);
      if (!moved) win::durable::RemoveName(t.first);
    }
    temps_.clear();
    return placed;
  }

 private:
  std::vector<std::pair<std::string, std::string>> temps_;
};

// Whether the name could be removed now: its folder is writable and on a
// volume that takes changes. errno says why not.
bool NameRemovable(const std::string& hostPath) { return access(FolderOf(hostPath).c_str(), W_OK | X_OK) == 0; }

// A move across volumes places its copy before it removes the original;
// should the removal be refused, the target goes back to what it was: the
// file that was there (kept under a second name meanwhile), or no file.
class KeptTarget {
 public:
  explicit KeptTarget(const std::string& dst) : dst_(dst) {
    struct stat st;
    existed_ = lstat(dst.c_str(), &st) == 0;
    if (!existed_ || !S_ISREG(st.st_mode)) return;
    const std::string name = win::durable::TempNameBeside(dst, kStemLength);
    if (!win::durable::ListTemp(name)) return;
    if (link(dst.c_str(), name.c_str()) == 0) {
      kept_ = name;
    } else {
      win::durable::UnlistTemp(name);
    }
  }
  KeptTarget(const KeptTarget&) = delete;
  KeptTarget& operator=(const KeptTarget&) = delete;
  ~KeptTarget() { Drop(); }
  // The move is made: the old target's second name goes.
  void Drop() {
    if (!kept_.empty()) win::durable::RemoveName(kept_);
    kept_.clear();
  }
  // The copy and its journal leave dst; the old file comes back. Returns
  // result, the last error kept.
  BOOL PutBack(BOOL result) {
    const DWORD why = GetLastError();
    for (const char* tail : kCompanions) win::durable::RemoveName(dst_ + tail);
    if (!kept_.empty()) {
      if (win::durable::MoveName(kept_, dst_)) kept_.clear();
    } else if (!existed_) {
      win::durable::RemoveName(dst_);
    }
    SetLastError(why);
    return result;
  }

 private:
  std::string dst_, kept_;
  bool existed_ = false;
};

// After a move's file itself came to dst: its journal or log comes along.
void CarryJournal(const std::string& src, const std::string& dst) {
  for (const char* tail : kCompanions) {
    const std::string from = src + tail;
    if (!Exists(from)) continue;
    static_cast<void>(win::durable::MoveName(from, dst + tail));
  }
  if (Exists(src + kLogIndex)) win::durable::RemoveName(src + kLogIndex);
}

}  // namespace

BOOL DeleteFileA(LPCSTR fileName) {
  std::string path;
  if (!host::MapName(fileName, path)) return FALSE;
  win::facts::BeforeWholeFile(path);
  win::faults::FileCall();
  std::lock_guard<std::mutex> lock(FileObject::OpenMutex());
  // The name itself (a link is removed, never followed), in the folder the
  // walk reached: a folder on the way that leads out holds nothing here.
  const win::door::Place place = win::door::Locate(path);
  struct stat st;
  if (!place || fstatat(place.at(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return host::FailErrno(path);
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && host::IsReadOnlyMode(st.st_mode)))
    return host::Fail(ERROR_ACCESS_DENIED);
  RemovalGuard guard;
  if (!guard.Ask(path, FileIdentity{st.st_dev, st.st_ino})) return host::Fail(ERROR_SHARING_VIOLATION);
  // Said deleted once the removal reaches the disk.
  if (!win::durable::RemoveNameAt(place)) return FailChange(path, !Exists(path));
  if (!DropJournal(path)) return host::Fail(win::files::RefusedWrite(errno));
  return TRUE;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
  std::string src, dst;
  if (!host::MapName(existing, src) || !host::MapName(newName, dst)) return FALSE;
  win::facts::BeforeWholeFile(src);
  win::facts::BeforeWholeFile(dst);
  win::faults::FileCall();
  std::lock_guard<std::mutex> lock(FileObject::OpenMutex());
  // The source as the door finds it: a link out of the root, a FIFO or a
  // device is no file to copy.
  const win::door::Reached from = win::door::Reach(src);
  if (from.kind == win::door::Kind::Missing) {
    errno = from.error;
    return host::FailErrno(src);
  }
  if (from.kind == win::door::Kind::NoFile) return host::Fail(ERROR_FILE_NOT_FOUND);
  const struct stat& s = from.st;
  if (S_ISDIR(s.st_mode)) return host::Fail(ERROR_ACCESS_DENIED);
  const FileIdentity srcId{s.st_dev, s.st_ino};
  // The copy reads the source sharing only reading, and writes the target
  // alone, asking every process's handles as an open would.
  RemovalGuard srcGuard, dstGuard;
  if (!srcGuard.Ask(src, srcId, FileAccess{true, false, false}, FILE_SHARE_READ))
    return host::Fail(ERROR_SHARING_VIOLATION);
  // A target that is no file (a link out, a FIFO) is a name the copy replaces.
  const win::door::Reached to = win::door::Reach(dst);
  const struct stat& d = to.st;
  if (to.kind == win::door::Kind::NoFile && failIfExists) return host::Fail(ERROR_FILE_EXISTS);
  if (to.kind == win::door::Kind::File || to.kind == win::door::Kind::Folder) {
    if (failIfExists) return host::Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(d.st_mode) || host::IsReadOnlyMode(d.st_mode)) return host::Fail(ERROR_ACCESS_DENIED);
    const FileIdentity dstId{d.st_dev, d.st_ino};
    if (dstId == srcId || !dstGuard.Ask(dst, dstId, FileAccess{false, true, false}, 0))
      return host::Fail(ERROR_SHARING_VIOLATION);
  } else if (to.kind == win::door::Kind::Missing && !host::ParentExists(dst)) {
    return host::Fail(ERROR_PATH_NOT_FOUND);
  }
  StagedJournal journal;
  if (!journal.Stage(src, dst)) return FALSE;
  // Read through the file judged: the guard's descriptor, or one opened where the door found it.
  const int judged = srcGuard.fd() >= 0 ? -1 : win::door::OpenReached(from, O_RDONLY);
  if (srcGuard.fd() < 0 && judged < 0) return host::FailErrno(src);
  std::string tmp;
  const BOOL copied = CopyToTemp(src, s, dst, srcGuard.fd() >= 0 ? srcGuard.fd() : judged, &tmp);
  win::holds::CloseDescriptor(judged);
  if (!copied) return FALSE;
  // A journal of the file replaced (or a stray one) would be played into the copy.
  DropJournal(dst);
  if (!PutCopyInPlace(tmp, dst, failIfExists != FALSE)) return FALSE;
  return journal.Place();
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  if (!newName || (flags & MOVEFILE_DELAY_UNTIL_REBOOT)) return host::Fail(ERROR_INVALID_PARAMETER);
  std::string src, dst;
  if (!host::MapName(existing, src) || !host::MapName(newName, dst)) return FALSE;
  win::facts::BeforeWholeFile(src);
  win::facts::BeforeWholeFile(dst);
  win::faults::FileCall();
  std::lock_guard<std::mutex> lock(FileObject::OpenMutex());
  // The source name itself (a link moves as a link) and the target's
  // place, each in the folder its walk reached: a folder on the way that
  // leads out of the root is none.
  const win::door::Place from = win::door::Locate(src);
  struct stat s;
  if (!from || fstatat(from.at(), from.name.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) return host::FailErrno(src);
  const FileIdentity srcId{s.st_dev, s.st_ino};
  RemovalGuard srcGuard, dstGuard;
  if (!srcGuard.Ask(src, srcId)) return host::Fail(ERROR_SHARING_VIOLATION);
  const win::door::Reached to = win::door::Reach(dst);
  const struct stat& d = to.st;
  if (to.kind == win::door::Kind::NoFile) {
    // A link out, a FIFO or a device at the target is a name the move
    // replaces, never a file it looks into.
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return host::Fail(ERROR_ALREADY_EXISTS);
  } else if (to.kind != win::door::Kind::Missing) {
    if (FileIdentity{d.st_dev, d.st_ino} == srcId) {
      // The same file under another case: take the case the caller gave.
      std::string full = win::paths::FullPath(newName);
      auto cut = full.find_last_of(full[0] == '/' ? '/' : '\\');
      std::string target = FolderOf(dst) + "/" + full.substr(cut + 1);
      if (target == src) return TRUE;
      bool moved = false;
      if (!win::durable::MoveName(src, target, false, &moved)) return FailChange(target, moved);
      // A journal named after the old case must follow, or a killed
      // commit's pages would never be played back into the file.
      if (!S_ISDIR(s.st_mode)) CarryJournal(src, target);
      return TRUE;
    }
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return host::Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(d.st_mode) || S_ISDIR(s.st_mode) || host::IsReadOnlyMode(d.st_mode))
      return host::Fail(ERROR_ACCESS_DENIED);
    if (!dstGuard.Ask(dst, FileIdentity{d.st_dev, d.st_ino})) return host::Fail(ERROR_SHARING_VIOLATION);
  } else if (!to.place) {
    return host::Fail(ERROR_PATH_NOT_FOUND);
  }
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  // Onto another volume the move is a copy and a removal: an original
  // that cannot be removed (a read-only volume or folder) refuses it
  // before anything changes, the target's journal included.
  struct stat folder;
  if ((flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(s.st_mode) && stat(FolderOf(dst).c_str(), &folder) == 0 &&
      folder.st_dev != s.st_dev && !NameRemovable(src))
    return host::FailErrno(src);
  if (!S_ISDIR(s.st_mode)) DropJournal(dst);
  // Every move answers once both folders are synced (what the write-through
  // flag asks for is the rule): a move said done outlives a cut.
  bool moved = false;
  const bool synced = win::durable::MoveNameAt(from, win::door::Locate(dst), !replace, &moved);
  if (moved) {
    const int syncError = errno;
    if (!S_ISDIR(s.st_mode)) CarryJournal(src, dst);
    if (synced) return TRUE;
    errno = syncError;
    return FailChange(dst, true);
  }
  if (errno == EEXIST) return host::Fail(ERROR_ALREADY_EXISTS);
  if (errno != EXDEV) return host::FailErrno(dst);
  // Another file system: copy, then remove the original.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(s.st_mode)) return host::Fail(ERROR_NOT_SAME_DEVICE);
  StagedJournal journal;
  std::string tmp;
  if (!journal.Stage(src, dst) || !CopyToTemp(src, s, dst, -1, &tmp)) return FALSE;
  KeptTarget kept(dst);
  if (!PutCopyInPlace(tmp, dst, !replace)) return FALSE;
  // The original stays whole with its journal when the copy's did not come along.
  if (!journal.Place()) return kept.PutBack(FALSE);
  if (!DropJournal(src) || !win::durable::RemoveName(src)) {
    const BOOL refused = FailChange(src, !Exists(src));
    // The original still there: the copy goes and the target is as it was.
    return Exists(src) ? kept.PutBack(refused) : refused;
  }
  kept.Drop();
  return TRUE;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR newName) {
  return MoveFileExA(existing, newName, MOVEFILE_COPY_ALLOWED);
}

DWORD GetFileAttributesA(LPCSTR fileName) {
  std::string path;
  if (!host::MapName(fileName, path)) return INVALID_FILE_ATTRIBUTES;
  // A link out of the root, a FIFO or a device has no attributes: no file there.
  const win::door::Reached r = win::door::Reach(path);
  if (r.kind == win::door::Kind::Missing || r.kind == win::door::Kind::NoFile) {
    errno = r.kind == win::door::Kind::Missing ? r.error : ENOENT;
    host::FailErrno(path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return host::AttributesOf(r.st, NameOf(path));
}

BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  std::string path;
  if (!host::MapName(fileName, path)) return FALSE;
  if (attributes == INVALID_FILE_ATTRIBUTES) return host::Fail(ERROR_INVALID_PARAMETER);
  // Only a file the door reaches is changed: a link out of the root is no
  // file (setup then removes the link itself), a FIFO or device neither.
  const win::door::Reached r = win::door::Reach(path);
  if (r.kind == win::door::Kind::Missing || r.kind == win::door::Kind::NoFile) {
    errno = r.kind == win::door::Kind::Missing ? r.error : ENOENT;
    return host::FailErrno(path);
  }
  const struct stat& st = r.st;
  if (S_ISDIR(st.st_mode)) return TRUE;  // folders carry no read-only mark here
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (host::IsReadOnlyMode(mode)) {
    mode |= S_IWUSR;
  }
  if (mode == (st.st_mode & 07777)) return TRUE;
  win::faults::FileCall();
  if (!win::door::ChangeMode(r, mode)) return host::FailErrno(path);
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
  std::string path;
  if (!host::MapName(pathName, path)) return FALSE;
  win::faults::FileCall();
  // Said made once its name reaches the disk: the parent synced.
  if (!win::durable::MakeFolder(path)) {
    const int error = errno;
    const bool made = error != EEXIST && win::door::Reach(path).kind == win::door::Kind::Folder;
    errno = error;
    return FailChange(path, made);
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
  std::string path;
  if (!host::MapName(pathName, path)) return FALSE;
  struct stat st;
  if (!win::door::LookAt(path, &st)) return FailMissing(path);
  if (!S_ISDIR(st.st_mode)) return host::Fail(ERROR_DIRECTORY);
  win::faults::FileCall();
  // The current folder is in use, as it was for the original.
  if (win::paths::ToHost(win::paths::CurrentFolder()) == path) return host::Fail(ERROR_SHARING_VIOLATION);
  if (!win::durable::RemoveFolder(path)) return FailChange(path, !Exists(path));
  return TRUE;
}
