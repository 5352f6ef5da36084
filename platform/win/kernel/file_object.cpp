// Open files of this process and the sharing rules among them and with
// other processes.
#include "win_durable.h"
#include "file_object.h"
#include "win_file_door.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <algorithm>
#include <vector>

#include "win_file_shares.h"
#include "win_lock_holds.h"

namespace win {
namespace {

// Bytes of the file, far past any data, whose record locks tell other
// processes what an open file takes and refuses: a write lock on the
// gate while one open checks and takes, and a read lock on each of "has
// read / write / delete access" and "does not share read / write /
// delete" that holds for the open file.
constexpr off_t kShareBytes = INT64_MAX - 64;
constexpr off_t kGate = 0, kHas = 1, kDenies = 4, kShareSpan = 7;

bool SetShareLock(int fd, short type, off_t at, off_t length, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBytes + at;
  fl.l_len = length;
  int r;
  do r = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

// Whether another open file of any process holds a lock on that byte.
bool LockedElsewhere(int fd, off_t at) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBytes + at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

std::mutex g_registryMutex;
std::vector<const FileObject*>& Registry() {
  // Never destroyed: handles closed by other objects' destructors at exit
  // still take themselves out.
  static auto* files = new std::vector<const FileObject*>();
  return *files;
}

// A fork waits until no thread is claiming, opening, closing or removing a
// file: the claims table, the open mutex, the registry, the parked
// descriptors, the handle table and the path mapping are held over it in
// the platform's one order (file_object.h), so the child gets each whole.
// The child has none of its parent's claims, file objects (their share
// locks tell other opens about them) or parked descriptors.
struct FilesForkRule {
  FilesForkRule() {
    pthread_atfork(
        [] {
          locks::LockForFork();
          FileObject::OpenMutex().lock();
          g_registryMutex.lock();
          holds::LockForFork();
          HandleTable::LockForFork();
          paths::LockForFork();
          door::LockForFork();
        },
        [] {
          door::UnlockAfterFork();
          paths::UnlockAfterFork();
          HandleTable::UnlockAfterFork();
          holds::UnlockAfterFork(false);
          g_registryMutex.unlock();
          FileObject::OpenMutex().unlock();
          locks::UnlockAfterFork(false);
        },
        [] {
          door::UnlockAfterFork();
          paths::UnlockAfterFork();
          HandleTable::UnlockAfterFork();
          holds::UnlockAfterFork(true);
          Registry().clear();
          g_registryMutex.unlock();
          FileObject::OpenMutex().unlock();
          locks::UnlockAfterFork(true);
        });
  }
} g_filesForkRule;

}  // namespace

FileAccess FileAccess::FromDesired(DWORD desired, DWORD flags) {
  FileAccess a;
  a.read = desired & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
  a.write = desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  a.remove = (desired & (DELETE | GENERIC_ALL)) || (flags & FILE_FLAG_DELETE_ON_CLOSE);
  a.append = (desired & FILE_APPEND_DATA) && !(desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
  return a;
}

bool FileObject::TakeShareLocks(int fd, FileAccess a, DWORD shareMode) {
  // Opens for attributes only neither check nor count sharing.
  if (!a.read && !a.write && !a.remove) return true;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const int mode = fcntl(fd, F_GETFL);
  if (mode == -1 || (mode & O_ACCMODE) == O_WRONLY) return true;
  // The gate, where the descriptor may write, lets one open check and take at a time.
  const bool gate = (mode & O_ACCMODE) == O_RDWR && SetShareLock(fd, F_WRLCK, kGate, 1, true);
  const bool has[3] = {a.read, a.write, a.remove};
  const bool shares[3] = {(shareMode & FILE_SHARE_READ) != 0, (shareMode & FILE_SHARE_WRITE) != 0,
                          (shareMode & FILE_SHARE_DELETE) != 0};
  // Ours first, then theirs: of two opens that meet without the gate, the
  // later check always sees the earlier open (both may be refused, never
  // both let in).
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    if (has[i]) ok = ok && SetShareLock(fd, F_RDLCK, kHas + i, 1, false);
    if (!shares[i]) ok = ok && SetShareLock(fd, F_RDLCK, kDenies + i, 1, false);
  }
  for (int i = 0; ok && i < 3; ++i) {
    if (has[i] && LockedElsewhere(fd, kDenies + i)) ok = false;
    if (!shares[i] && LockedElsewhere(fd, kHas + i)) ok = false;
  }
  if (gate) SetShareLock(fd, F_UNLCK, kGate, 1, false);
  if (!ok) DropShareLocks(fd);
  return ok;
}

void FileObject::DropShareLocks(int fd) {
  if (fd >= 0) SetShareLock(fd, F_UNLCK, 0, kShareSpan, false);
}

FileObject::FileObject(int fd, FileAccess access, DWORD shareMode, FileIdentity id,
                       std::string hostPath, bool deleteOnClose)
    : fd_(fd), access_(access), share_(shareMode), id_(id), hostPath_(std::move(hostPath)),
      deleteOnClose_(deleteOnClose) {
  // Each write lands at the end in one step, wherever another writer put
  // it; a descriptor taken back from an earlier handle loses its mode.
  const int fl = fd_ >= 0 ? fcntl(fd_, F_GETFL) : -1;
  const int want = access_.append ? fl | O_APPEND : fl & ~O_APPEND;
  if (fl != -1 && want != fl) fcntl(fd_, F_SETFL, want);
  std::lock_guard<std::mutex> lock(g_registryMutex);
  Registry().push_back(this);
}

FileObject::~FileObject() {
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
  }
  if (deleteOnClose_) {
    // Only when the name still names this file.
    FileIdentity now;
    if (IdentityOf(hostPath_, now) && now == id_) win::durable::RemoveName(hostPath_);
  }
  // A parked descriptor must not keep telling others the file is open.
  DropShareLocks(fd_);
  holds::CloseDescriptor(fd_);
}

bool FileObject::AdmitOpen(int fd, FileIdentity id, FileAccess a, DWORD shareMode) {
  return !SharingConflict(id, a, shareMode) && TakeShareLocks(fd, a, shareMode);
}

std::mutex& FileObject::OpenMutex() {
  static std::mutex m;
  return m;
}

bool FileObject::SharingConflict(FileIdentity id, FileAccess a, DWORD share) {
  // Opens for attributes only neither check nor count sharing.
  if (!a.read && !a.write && !a.remove) return false;
  std::lock_guard<std::mutex> lock(g_registryMutex);
  for (const FileObject* f : Registry()) {
    if (!(f->id_ == id)) continue;
    const FileAccess& o = f->access_;
    if (!o.read && !o.write && !o.remove) continue;
    if ((a.read && !(f->share_ & FILE_SHARE_READ)) || (a.write && !(f->share_ & FILE_SHARE_WRITE)) ||
        (a.remove && !(f->share_ & FILE_SHARE_DELETE)) || (o.read && !(share & FILE_SHARE_READ)) ||
        (o.write && !(share & FILE_SHARE_WRITE)) || (o.remove && !(share & FILE_SHARE_DELETE)))
      return true;
  }
  return false;
}

bool FileObject::DeleteConflict(FileIdentity id) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  for (const FileObject* f : Registry()) {
    if (f->id_ == id && !(f->share_ & FILE_SHARE_DELETE)) return true;
  }
  return false;
}

bool RemovalGuard::Ask(const std::string& hostPath, FileIdentity id) {
  if (FileObject::DeleteConflict(id)) return false;
  FileAccess removal;
  removal.remove = true;
  return AskOthers(hostPath, id, removal, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

bool RemovalGuard::Ask(const std::string& hostPath, FileIdentity id, FileAccess a, DWORD share) {
  if (FileObject::SharingConflict(id, a, share)) return false;
  return AskOthers(hostPath, id, a, share);
}

bool RemovalGuard::AskOthers(const std::string& hostPath, FileIdentity id, FileAccess a, DWORD share) {
  // Other processes' handles tell their sharing by record locks, which a
  // descriptor of the file asks. One that cannot be opened for reading (a
  // link, a file nobody may read) is let through, as its open would be.
  // A read asks by a reading descriptor, which a held file's parked one serves.
  const bool reads = !a.write && !a.remove;
  int fd = reads ? -1 : holds::OpenDescriptor(hostPath, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) fd = holds::OpenDescriptor(hostPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return true;
  struct stat st;
  if (fstat(fd, &st) != 0 || !(FileIdentity{st.st_dev, st.st_ino} == id)) {
    holds::CloseDescriptor(fd);
    return true;  // gone or replaced meanwhile: the caller's own call tells
  }
  if (!FileObject::TakeShareLocks(fd, a, share)) {
    holds::CloseDescriptor(fd);
    return false;
  }
  if (fd_ >= 0) {
    FileObject::DropShareLocks(fd_);
    holds::CloseDescriptor(fd_);
  }
  fd_ = fd;
  return true;
}

RemovalGuard::~RemovalGuard() {
  if (fd_ < 0) return;
  FileObject::DropShareLocks(fd_);
  holds::CloseDescriptor(fd_);
}

namespace shares {

bool OpenRefused(const std::string& hostPath, DWORD desiredAccess, DWORD shareMode) {
  const FileAccess a = FileAccess::FromDesired(desiredAccess, 0);
  std::lock_guard<std::mutex> lock(FileObject::OpenMutex());
  // Readable, and writable where it may be (the gate's lock needs that).
  int fd = holds::OpenDescriptor(hostPath, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) fd = holds::OpenDescriptor(hostPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat st;
  const bool refused = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       !FileObject::AdmitOpen(fd, FileIdentity{st.st_dev, st.st_ino}, a, shareMode);
  FileObject::DropShareLocks(fd);
  holds::CloseDescriptor(fd);
  return refused;
}

}  // namespace shares

bool IdentityOf(const std::string& hostPath, FileIdentity& id) {
  // What the door reaches at the name, its folders walked.
  const door::Reached r = door::Reach(hostPath);
  if (r.kind != door::Kind::File && r.kind != door::Kind::Folder) return false;
  const struct stat& st = r.st;
  id = FileIdentity{st.st_dev, st.st_ino};
  return true;
}

}  // namespace win
