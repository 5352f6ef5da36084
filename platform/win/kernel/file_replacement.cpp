// Files written whole and put in place in one step: the one door for every
// writer that replaces a file.
#include "win_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "file_object.h"
#include "win_durable.h"
#include "host_files.h"
#include "win_faults.h"
#include "win_file_door.h"
#include "win_kernel.h"
#include "win_paths.h"

namespace win::files {

namespace {

namespace host = win::host;

// A name component longer than this is refused by the file system.
constexpr size_t kLongestName = 255;
// How much of the target's name the temporary keeps: enough to tell whose
// it is, short enough that the longest name still leaves room.
constexpr size_t kStemLength = 64;

std::atomic<DWORD> g_lastWriteError{ERROR_SUCCESS};
std::atomic<uint64_t> g_refusedTemp{0};

// Why the target may not be replaced now; ERROR_SUCCESS when it may.
DWORD TargetRefusal(const std::string& target, RemovalGuard* guard) {
  // A link out of the root, a FIFO or a device there is no file: the name
  // is replaced, whatever it leads to.
  const win::door::Reached r = win::door::Reach(target);
  const struct stat& st = r.st;
  if (r.kind == win::door::Kind::NoFile) return host::ParentExists(target) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
  errno = r.error;
  if (r.kind != win::door::Kind::Missing) {
    if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    // Read-only is the write bits, checked here so that it holds for root too.
    if (host::IsReadOnlyMode(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (!guard->Ask(target, FileIdentity{st.st_dev, st.st_ino})) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
  }
  if (errno == ENAMETOOLONG) return ERROR_FILENAME_EXCED_RANGE;
  if (errno != ENOENT) return host::ErrorFromErrno(errno, target);
  // No file there (or a link to nothing, which is replaced): the folder must be.
  return host::ParentExists(target) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

// The file a link leads to, where the replacement goes: renamed over the
// link itself, the new content would be a file of its own and the file the
// link was made to would never see it. A link to nothing, or to a place the
// workstation's drives do not reach, is replaced itself: nothing is
// written outside what the workstation's names reach.
std::string LinkedTarget(const std::string& hostPath) { return win::door::LinkedTarget(hostPath); }

}  // namespace

DWORD LastWriteError() { return g_lastWriteError.load(); }

void NoteRefusedWriteAt(std::string_view path) {
  char folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n > 0 && n < sizeof folder && !path.empty() && win::paths::LiesInside(path, folder)) ++g_refusedTemp;
}

uint64_t RefusedTempFolderWrites() { return g_refusedTemp.load(); }
void NoteWriteError(DWORD code) { g_lastWriteError = code; }

DWORD RefusedWrite(int err) {
  if (err != ENOSPC && err != EDQUOT) return ERROR_WRITE_FAULT;
  NoteWriteError(ERROR_DISK_FULL);
  return ERROR_DISK_FULL;
}

DWORD PutInPlace(const std::string& hostTemp, const std::string& linkedTarget) {
  win::faults::FileCall();
  const std::string hostTarget = LinkedTarget(linkedTarget);
  std::lock_guard<std::mutex> lock(FileObject::OpenMutex());
  RemovalGuard guard;
  if (const DWORD why = TargetRefusal(hostTarget, &guard)) return why;
  bool moved = false;
  if (win::durable::MoveName(hostTemp, hostTarget, false, &moved)) return ERROR_SUCCESS;
  // Renamed, but not said to have reached the disk: a cut may yet undo it.
  return moved ? RefusedWrite(errno) : host::ErrorFromErrno(errno, hostTarget);
}

bool SyncFolderOf(const std::string& hostPath) { return win::durable::SyncFolderOf(hostPath); }

Replacement::~Replacement() { Abandon(); }

bool Replacement::Fail(DWORD code) {
  error_ = code;
  failed_ = true;
  SetLastError(code);
  return false;
}

bool Replacement::Begin(std::string_view winPath) {
  Abandon();
  std::string hostPath;
  const std::string name(winPath);
  if (!host::MapName(name.c_str(), hostPath)) return Fail(GetLastError());
  return BeginHost(hostPath);
}

bool Replacement::BeginHost(const std::string& linkedPath) {
  Abandon();
  const std::string hostPath = LinkedTarget(linkedPath);
  error_ = ERROR_SUCCESS;
  failed_ = false;
  if (hostPath.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  const size_t slash = hostPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (name.empty()) return Fail(ERROR_ACCESS_DENIED);
  if (name.size() > kLongestName) return Fail(ERROR_FILENAME_EXCED_RANGE);
  win::faults::FileCall();
  struct stat st;
  bool existed = false;
  {
    std::lock_guard<std::mutex> lock(FileObject::OpenMutex());
    RemovalGuard early;  // asked again when put in place
    if (const DWORD why = TargetRefusal(hostPath, &early)) return Fail(why);
    const win::door::Reached r = win::door::Reach(hostPath);
    existed = r.kind == win::door::Kind::File;
    st = r.st;
  }
  // "<stem>.~<pid>-<n>": unique, listed before it is made, so that a
  // process killed before it could rename or remove it leaves a name the
  // next start's sweep removes. Made here and now, by this call alone:
  // never a name someone left, never through a link.
  std::string temp;
  const int fd = win::durable::MakeTemp(hostPath, kStemLength, 0666, &temp);
  if (fd < 0) return Fail(errno == ENOSPC || errno == EDQUOT ? RefusedWrite(errno) : host::ErrorFromErrno(errno, temp));
  // The replacement keeps the permissions the file had.
  if (existed) fchmod(fd, st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    close(fd);
    win::durable::RemoveName(temp);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  target_ = hostPath;
  temp_ = temp;
  return true;
}

bool Replacement::Write(const void* bytes, size_t size) {
  if (!stream_) return Fail(failed_ ? error_ : ERROR_INVALID_HANDLE);
  if (size == 0) return true;
  DWORD why = ERROR_SUCCESS;
  if (!win::faults::WriteAllowed()) why = ERROR_DISK_FULL;
  else if (std::fwrite(bytes, 1, size, stream_) != size) why = RefusedWrite(errno);
  if (!why) return true;
  NoteRefusedWriteAt(target_);
  return Fail(why);
}

bool Replacement::Commit() {
  if (!stream_) return Fail(failed_ ? error_ : ERROR_INVALID_HANDLE);
  if (failed_) {
    const DWORD why = error_;
    Abandon();
    return Fail(why);
  }
  DWORD why = ERROR_SUCCESS;
  if (!win::faults::WriteAllowed()) why = ERROR_DISK_FULL;
  if (!why && (std::fflush(stream_) != 0 || std::ferror(stream_))) why = RefusedWrite(errno);
  if (!why && !win::durable::SyncFile(fileno(stream_), temp_)) why = RefusedWrite(errno);
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!why && !closed) why = ERROR_WRITE_FAULT;
  if (why) NoteRefusedWriteAt(target_);
  // Marked read-only (or taken by a folder) while the content was written: refused still.
  if (!why) why = PutInPlace(temp_, target_);
  if (why) {
    Abandon();
    return Fail(why);
  }
  temp_.clear();
  error_ = ERROR_SUCCESS;
  return true;
}

void Replacement::Abandon() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temp_.empty()) win::durable::RemoveName(temp_);
  temp_.clear();
}

DWORD ReplaceHostFileContents(const std::string& hostPath, const void* bytes, size_t size) {
  Replacement r;
  if (!r.BeginHost(hostPath) || !r.Write(bytes, size) || !r.Commit()) return r.error();
  return ERROR_SUCCESS;
}

DWORD ReplaceFileContents(std::string_view winPath, const void* bytes, size_t size) {
  Replacement r;
  if (!r.Begin(winPath) || !r.Write(bytes, size) || !r.Commit()) return r.error();
  return ERROR_SUCCESS;
}

}  // namespace win::files
