// Open files: create/open, read, write, seek, size, times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#include "win_durable.h"
#include "file_object.h"
#include "host_files.h"
#include "win_file_door.h"
#include "win_file_replace.h"
#include "win_faults.h"
#include "win_lock_holds.h"
#include "win_file_handles.h"

using win::FileAccess;
using win::FileIdentity;
using win::FileObject;
using win::HandleTable;
namespace host = win::host;

namespace {

// An empty pointer from the table leaves ERROR_INVALID_HANDLE set, so each caller below only has
// to return its own failure value.
std::shared_ptr<FileObject> FileFromHandle(HANDLE h) {
  auto f = HandleTable::GetAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// Bumped only when ReadFile or WriteFile succeeds and read back by GetProcessIoCounters; a failed
// call adds neither a count nor its partial bytes.
std::atomic<uint64_t> g_reads{0}, g_writes{0}, g_bytesRead{0}, g_bytesWritten{0};

HANDLE FailOpen(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// The whole check-then-open runs under FileObject::OpenMutex, the same lock PutInPlace and
// Replacement::BeginHost take, so no other open or replacement in this process can change what the
// name reaches between the judging and the open.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flags, HANDLE) {
  std::string path;
  if (!host::MapName(fileName, path)) return INVALID_HANDLE_VALUE;
  // Dispositions run CREATE_NEW (1) through TRUNCATE_EXISTING (5), so one range test refuses every
  // other value.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return FailOpen(ERROR_INVALID_PARAMETER);
  const FileAccess access = FileAccess::FromDesired(desiredAccess, flags);
  if (disposition == TRUNCATE_EXISTING && !access.write) return FailOpen(ERROR_INVALID_PARAMETER);
  // Only opens that may change or make a file go through the fault hook; a plain read of an
  // existing file does not.
  if (access.write || disposition != OPEN_EXISTING) win::faults::FileCall();

  std::lock_guard<std::mutex> lock(FileObject::OpenMutex());
  // What the name reaches, judged by the door along its whole path: a link
  // out of the root, a FIFO or a device is no file. An open of one finds
  // none; a creation replaces the name (the link itself removed, never
  // what it leads to). A folder on the way that leads out is none.
  win::door::Reached reached = win::door::Reach(path);
  // The name is unlinked where the walk found it; ENOENT there means it is already gone. A second
  // walk that finds anything but Missing means something was put there meanwhile, and the open is
  // refused.
  if (reached.kind == win::door::Kind::NoFile) {
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return FailOpen(ERROR_FILE_NOT_FOUND);
    if (unlinkat(reached.place.at(), reached.place.name.c_str(), 0) != 0 && errno != ENOENT)
      return FailOpen(host::ErrorFromErrno(errno, path));
    reached = win::door::Reach(path);
    if (reached.kind != win::door::Kind::Missing) return FailOpen(ERROR_SHARING_VIOLATION);
  }
  // Missing with an error other than ENOENT, or with no folder opened for the name, means the
  // folders on the way are at fault, not the file.
  if (reached.kind == win::door::Kind::Missing && (reached.error != ENOENT || !reached.place))
    return FailOpen(reached.error == ENOENT || reached.error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                        : host::ErrorFromErrno(reached.error, path));
  const struct stat& st = reached.st;
  // remade records a second name that was unlinked, so the final last-error still says the file
  // existed.
  bool exists = reached.kind != win::door::Kind::Missing, remade = false;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return FailOpen(ERROR_ACCESS_DENIED);
    if (disposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
    // Sharing is checked before the read-only bits, so a conflicting handle wins over
    // ERROR_ACCESS_DENIED.
    if (FileObject::SharingConflict(FileIdentity{st.st_dev, st.st_ino}, access, shareMode))
      return FailOpen(ERROR_SHARING_VIOLATION);
    // Read-only is the write bits, checked here so that it holds for root too.
    if (host::IsReadOnlyMode(st.st_mode) &&
        (access.write || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING))
      return FailOpen(ERROR_ACCESS_DENIED);
    // A new file at a second name of some file: the name is made anew, the
    // file its other names keep is never emptied through it.
    if (disposition == CREATE_ALWAYS && st.st_nlink > 1) {
      // The guard is asked before the unlink; a refusal leaves every name of the file as it was.
      win::RemovalGuard guard;
      if (!guard.Ask(reached.path, FileIdentity{st.st_dev, st.st_ino})) return FailOpen(ERROR_SHARING_VIOLATION);
      if (unlinkat(reached.place.at(), reached.place.name.c_str(), 0) != 0)
        return FailOpen(host::ErrorFromErrno(errno, path));
      exists = false;
      remade = true;
    }
  } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
    return FailOpen(ERROR_FILE_NOT_FOUND);
  }

  // Writers get a readable descriptor where they may, for the sharing
  // locks (reading stays refused by the access).
  // The file is opened where the door found it (a link inside the root:
  // its target), in the folder the walk opened, never through a link,
  // never waiting on a FIFO.
  const win::door::Place& at = reached.place;
  // O_NOFOLLOW makes a link that appeared at the name fail with ELOOP, and O_NONBLOCK makes a FIFO
  // fail or return at once (ENXIO for write-only without a reader); both become
  // ERROR_SHARING_VIOLATION below.
  int oflags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (access.write ? O_RDWR : O_RDONLY);
  // O_EXCL makes a file that appeared since the walk fail with EEXIST, reported as
  // ERROR_FILE_EXISTS, rather than being opened as if made here.
  if (!exists) oflags |= O_CREAT | O_EXCL;
  const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = win::holds::OpenDescriptorAt(at.at(), at.name, oflags, mode);
  // A write-only caller refused a readable descriptor tries again write-only, giving up only the
  // sharing locks that need read.
  if (fd < 0 && errno == EACCES && access.write && !access.read)
    fd = win::holds::OpenDescriptorAt(at.at(), at.name, (oflags & ~O_RDWR) | O_WRONLY, mode);
  if (fd < 0 && errno == EACCES && !access.read && !access.write && exists) {
    // Neither read nor write was asked for, so an O_PATH descriptor, which can be stat'ed but not
    // read or written, is enough.
    fd = win::holds::OpenDescriptorAt(at.at(), at.name, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);  // attribute-only open
  }
  if (fd < 0)
    return FailOpen(errno == EEXIST ? ERROR_FILE_EXISTS
                    : errno == ELOOP || errno == ENXIO ? ERROR_SHARING_VIOLATION
                                                       : host::ErrorFromErrno(errno, path));
  struct stat now;
  // The file judged, or one just made: anything else put there meanwhile is refused.
  if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || (exists && !(now.st_dev == st.st_dev && now.st_ino == st.st_ino))) {
    win::holds::CloseDescriptor(fd);
    return FailOpen(ERROR_SHARING_VIOLATION);
  }
  // Non-blocking was only for the open; later reads and writes block normally.
  if (const int fl = fcntl(fd, F_GETFL); fl != -1 && (fl & O_NONBLOCK)) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  // A file made here is said made once its name reaches the disk.
  if (!exists && !win::durable::SyncFolderAt(*at.folder)) {
    // RefusedWrite turns ENOSPC or EDQUOT into ERROR_DISK_FULL and records it; any other errno
    // gives ERROR_WRITE_FAULT.
    const DWORD code = win::files::RefusedWrite(errno);
    win::holds::CloseDescriptor(fd);
    return FailOpen(code);
  }
  // Other programs' handles of the file, then the truncation: a refused
  // open leaves the file as it was.
  if (!FileObject::AdmitOpen(fd, FileIdentity{now.st_dev, now.st_ino}, access, shareMode)) {
    win::holds::CloseDescriptor(fd);
    return FailOpen(ERROR_SHARING_VIOLATION);
  }
  // If truncation fails, the share locks AdmitOpen took are dropped before the descriptor closes.
  if (exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
    const DWORD code = host::ErrorFromErrno(errno, path);
    FileObject::DropShareLocks(fd);
    win::holds::CloseDescriptor(fd);
    return FailOpen(code);
  }
  // Only an existing file needs this; a new one got 0444 at creation. Every write bit is cleared
  // and the other permission bits kept.
  if (exists && disposition == CREATE_ALWAYS && (flags & FILE_ATTRIBUTE_READONLY))
    fchmod(fd, now.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
  // The FileObject carries the identity checked above and the host path that WriteFile and
  // FlushFileBuffers later use.
  auto file = std::make_shared<FileObject>(fd, access, shareMode, FileIdentity{now.st_dev, now.st_ino},
                                           path, (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0);
  HANDLE h = HandleTable::Add(std::move(file));
  // For example, OPEN_ALWAYS on a missing name ends with ERROR_SUCCESS, and on an existing one
  // with ERROR_ALREADY_EXISTS along with a valid handle.
  SetLastError((exists || remade) && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return h;
}

// The loop reads until toRead bytes arrive or end of file. EINTR is retried, and on a failure the
// bytes already read are still reported.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto f = FileFromHandle(file);
  if (!f) return FALSE;
  if (!buffer && toRead) return host::Fail(ERROR_INVALID_PARAMETER);
  if (!f->access().read) return host::Fail(ERROR_ACCESS_DENIED);
  if (overlapped) {
    // The two halves make one offset: OffsetHigh 1 and Offset 16 give 0x100000010, or 4294967312.
    // The shared file position is moved there, and the read then goes on synchronously.
    off_t at = static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    if (lseek(f->fd(), at, SEEK_SET) < 0) return host::Fail(ERROR_INVALID_PARAMETER);
  }
  if (win::faults::ReadFailurePlanned()) {
    const off_t at = lseek(f->fd(), 0, SEEK_CUR);
    // A planned read failure is judged by the current position and the length asked for.
    if (at < 0 || !win::faults::ReadAllowed(uint64_t(at), toRead)) return host::Fail(ERROR_READ_FAULT);
  }
  DWORD done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < toRead) {
    ssize_t n = ::read(f->fd(), p + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = done;
      // EBADF means the descriptor cannot read at all, as with an attribute-only open.
      return host::Fail(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  ++g_reads;
  g_bytesRead += done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto f = FileFromHandle(file);
  if (!f) return FALSE;
  if (!buffer && toWrite) return host::Fail(ERROR_INVALID_PARAMETER);
  if (!f->access().write) return host::Fail(ERROR_ACCESS_DENIED);
  if (overlapped) {
    off_t at = static_cast<off_t>((static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    if (lseek(f->fd(), at, SEEK_SET) < 0) return host::Fail(ERROR_INVALID_PARAMETER);
  }
  // Every write call goes through the fault hook, but a zero-length write skips the disk-full
  // check below.
  win::faults::FileCall();
  if (toWrite && !win::faults::WriteAllowed()) {
    win::files::NoteRefusedWriteAt(f->hostPath());
    return host::Fail(ERROR_DISK_FULL);
  }
  DWORD done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < toWrite) {
    ssize_t n = ::write(f->fd(), p + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      const DWORD why = win::files::RefusedWrite(errno);
      // A failed write is also noted, so that writes refused inside the temporary folder are
      // counted.
      win::files::NoteRefusedWriteAt(f->hostPath());
      return host::Fail(why);
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  ++g_writes;
  g_bytesWritten += done;
  return TRUE;
}

// -1 is the pseudo-handle for the calling process; it is never looked up in the handle table.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL GetProcessIoCounters(HANDLE process, IO_COUNTERS* counters) {
  if (!counters) return host::Fail(ERROR_INVALID_PARAMETER);
  if (process != GetCurrentProcess()) return host::Fail(ERROR_ACCESS_DENIED);
  *counters = IO_COUNTERS{};
  counters->ReadOperationCount = g_reads;
  counters->WriteOperationCount = g_writes;
  counters->ReadTransferCount = g_bytesRead;
  counters->WriteTransferCount = g_bytesWritten;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD moveMethod) {
  auto f = FileFromHandle(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high part the two halves form one signed 64-bit move. Without it the LONG is
  // sign-extended, so -1 means one byte back.
  int64_t move = distanceHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : static_cast<int64_t>(distance);
  int64_t base;
  switch (moveMethod) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = lseek(f->fd(), 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat st;
      base = fstat(f->fd(), &st) == 0 ? st.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // Only positive moves can overflow, because base is already known to be non-negative here.
  if ((move > 0 && base > INT64_MAX - move)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t target = base + move;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the result must fit the 32-bit return.
  if (!distanceHigh && target > 0xFFFFFFFELL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(f->fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // For example, a target of 0x100000010 writes 1 to the high part and returns 16.
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  SetLastError(ERROR_SUCCESS);  // lets callers tell a real 0xFFFFFFFF from a failure
  return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto f = FileFromHandle(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd(), &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  // INVALID_FILE_SIZE can also be a real low half, so last-error is cleared on success for callers
  // such as GetFileSizeEx to tell the two apart.
  auto size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = FileFromHandle(file);
  if (!f) return FALSE;
  if (!f->access().write) return host::Fail(ERROR_ACCESS_DENIED);
  win::faults::FileCall();
  // The file is cut or grown to the current position; ftruncate fills any growth with zeros.
  off_t at = lseek(f->fd(), 0, SEEK_CUR);
  if (at < 0 || ftruncate(f->fd(), at) != 0)
    return host::Fail(errno == ENOSPC || errno == EDQUOT ? win::files::RefusedWrite(errno) : ERROR_ACCESS_DENIED);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = FileFromHandle(file);
  if (!f) return FALSE;
  if (!f->access().write) return host::Fail(ERROR_ACCESS_DENIED);
  // The file's host path is passed along with the descriptor to the durable sync.
  if (!win::durable::SyncFile(f->fd(), f->hostPath())) return host::Fail(ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = FileFromHandle(file);
  if (!f) return FALSE;
  struct statx sx;
  // An empty path with AT_EMPTY_PATH stats the open descriptor itself, not whatever the name
  // reaches now.
  if (statx(f->fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return host::Fail(ERROR_INVALID_HANDLE);
  auto toTs = [](const statx_timestamp& t) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.tv_sec);
    ts.tv_nsec = static_cast<long>(t.tv_nsec);
    return ts;
  };
  if (creation)
    *creation = host::FileTimeFromTimespec(toTs((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime));
  if (lastAccess) *lastAccess = host::FileTimeFromTimespec(toTs(sx.stx_atime));
  if (lastWrite) *lastWrite = host::FileTimeFromTimespec(toTs(sx.stx_mtime));
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  (void)creation;  // Linux keeps no settable creation time
  auto f = FileFromHandle(file);
  if (!f) return FALSE;
  if (!f->access().write) return host::Fail(ERROR_ACCESS_DENIED);
  if ((lastAccess && !host::UsableFileTime(*lastAccess)) || (lastWrite && !host::UsableFileTime(*lastWrite)))
    return host::Fail(ERROR_INVALID_PARAMETER);
  // UTIME_OMIT leaves a time unchanged when its pointer is null, so one call can set either time
  // alone.
  timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1] = ts[0];
  if (lastAccess) ts[0] = host::TimespecFromFileTime(*lastAccess);
  if (lastWrite) ts[1] = host::TimespecFromFileTime(*lastWrite);
  if (futimens(f->fd(), ts) != 0) return host::Fail(ERROR_ACCESS_DENIED);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  if (!size) return host::Fail(ERROR_INVALID_PARAMETER);
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  // This relies on GetFileSize clearing last-error on success, so a size whose low half is
  // 0xFFFFFFFF is not taken for a failure.
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return FALSE;
  size->QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(high) << 32) | low);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
  // Passing &high always takes the 64-bit path, so the 32-bit cap does not apply. QuadPart -2
  // splits into high -1 and low 0xFFFFFFFE, which rejoin as a move of -2.
  LONG high = static_cast<LONG>(static_cast<uint64_t>(distance.QuadPart) >> 32);
  const DWORD low = SetFilePointer(file, static_cast<LONG>(static_cast<uint64_t>(distance.QuadPart) & 0xFFFFFFFFu),
                                   &high, moveMethod);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return FALSE;
  if (newPosition)
    newPosition->QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
  return TRUE;
}

// True only when the name now reaches a regular file with the same device and inode as the open
// descriptor. An unknown handle, an unmappable name or a name renamed over by PutInPlace all give
// false.
bool win::files::HandleStillAt(HANDLE file, std::string_view winPath) {
  auto f = HandleTable::GetAs<FileObject>(file);
  std::string path;
  const std::string name(winPath);
  if (!f || !host::MapName(name.c_str(), path)) return false;
  struct stat held;
  const win::door::Reached named = win::door::Reach(path);
  return fstat(f->fd(), &held) == 0 && named.kind == win::door::Kind::File && held.st_dev == named.st.st_dev &&
         held.st_ino == named.st.st_ino;
}
