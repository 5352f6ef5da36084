#pragma once
// An open file of this process: a Linux descriptor plus the access and
// sharing it was opened with. Every open file is known to the sharing
// checks until it is closed, those of this process through a registry and
// those of other processes through record locks it holds on the file.
#include <sys/types.h>

#include <mutex>
#include <string>

#include "kernel_object.h"
#include "win_kernel.h"

namespace win {

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileAccess {
  bool read = false;
  bool write = false;
  bool remove = false;  // delete or rename while open
  bool append = false;  // may only add at the end
  static FileAccess FromDesired(DWORD desiredAccess, DWORD flags);
};

class FileObject : public KernelObject {
 public:
  FileObject(int fd, FileAccess access, DWORD shareMode, FileIdentity id, std::string hostPath,
             bool deleteOnClose);
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int fd() const { return fd_; }
  const FileAccess& access() const { return access_; }
  const std::string& hostPath() const { return hostPath_; }
  bool deleteOnClose() const { return deleteOnClose_; }

  // Held from the sharing check of an open until the new file is known.
  static std::mutex& OpenMutex();
  // True when an open with this access and sharing collides with a file
  // this process holds open.
  static bool SharingConflict(FileIdentity id, FileAccess access, DWORD shareMode);
  // True when some open handle of the file does not share deletion, so it
  // may not be deleted, replaced or renamed.
  static bool DeleteConflict(FileIdentity id);
  // Tells other processes, by record locks the descriptor holds far past
  // any data, what an open file takes and refuses of the file's other
  // openers; false (and nothing held) when a handle of another process
  // collides with this access and sharing. The kernel drops the locks when
  // the holder dies; a descriptor that cannot take them (write-only) is let
  // through. DropShareLocks lets go of them.
  static bool TakeShareLocks(int fd, FileAccess access, DWORD shareMode);
  static void DropShareLocks(int fd);
  // The sharing gate of an open of the file id through fd, under
  // OpenMutex: no handle of this process collides (SharingConflict) and
  // the descriptor takes its share locks (TakeShareLocks). False, nothing
  // held, when refused.
  static bool AdmitOpen(int fd, FileIdentity id, FileAccess access, DWORD shareMode);

 private:
  int fd_;
  FileAccess access_;
  DWORD share_;
  FileIdentity id_;
  std::string hostPath_;
  bool deleteOnClose_;
};

// Held while a file is deleted, renamed or replaced over: asks the
// handles of this process and of every other one as an open for deletion
// that shares everything would, and keeps that open's share locks until
// it ends, so that no unshared open of another process starts meanwhile.
// Made under FileObject::OpenMutex. refused(): some open handle of the file
// does not share deletion.
class RemovalGuard {
 public:
  RemovalGuard() = default;
  // Asks for the existing file at hostPath of identity id (as lstat gave it).
  bool Ask(const std::string& hostPath, FileIdentity id);
  // The same for another access the caller takes with that sharing (a
  // copy's read of its source, its write of the target it replaces).
  bool Ask(const std::string& hostPath, FileIdentity id, FileAccess a, DWORD share);
  ~RemovalGuard();
  // The descriptor the guard asked by (-1: none).
  int fd() const { return fd_; }
  RemovalGuard(const RemovalGuard&) = delete;
  RemovalGuard& operator=(const RemovalGuard&) = delete;

 private:
  bool AskOthers(const std::string& hostPath, FileIdentity id, FileAccess a, DWORD share);
  int fd_ = -1;
};

// The identity of an existing file; false when it does not exist.
bool IdentityOf(const std::string& hostPath, FileIdentity& id);

// The platform's mutexes in the one order in which any path takes two of
// them, and in which the fork rule (file_object.cpp) takes them all: a
// holder of one may take only those below it.
//   1. the claims table (file_claims.cpp): a claim resolves paths under it
//   2. FileObject::OpenMutex: an open checks and registers under it
//   3. the registry of open files (file_object.cpp)
//   4. the parked descriptors (lock_holds.cpp)
//   5. the handle table (handle_table.cpp)
//   6. the path mapping's root, then its listings (paths.cpp)
//   7. the file door's root descriptor (file_door.cpp)
namespace locks {
// Around a fork: the claims table held, and emptied in the child.
void LockForFork();
void UnlockAfterFork(bool child);
}  // namespace locks

namespace paths {
// Around a fork: the path mapping's root and listings held.
void LockForFork();
void UnlockAfterFork();
}  // namespace paths

namespace holds {
// Around a fork: the parked-descriptor table held, and cleared in the child.
void LockForFork();
void UnlockAfterFork(bool child);
}  // namespace holds

}  // namespace win
