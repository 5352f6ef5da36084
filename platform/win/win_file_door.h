#pragma once
// The door every open, creation, removal and attribute change of a
// workstation name goes through, beside the path mapping. It judges what
// a name reaches before anything is read or written through it, along the
// whole path:
//  - the path is walked from a descriptor of the root, opened once, a name
//    at a time (openat, O_NOFOLLOW): every folder on the way is judged as
//    the last name is, and what is done with the name is done relative to
//    the folder the walk opened, never by its path again, so a folder
//    swapped for a link between the judging and the use is never followed;
//  - a link, on the way or at the end, is followed only when it leads
//    inside the root, onto one of its drives (or to a path the host was
//    handed on its command line); a link out of it, a FIFO, a device or a
//    socket is no file: reads and attribute changes find none, a write
//    replaces the name, a removal removes the name itself, and a folder on
//    the way that leads out is no folder (nothing below it is reached);
//  - nothing is opened that could block or lead elsewhere: the last name is
//    opened O_NOFOLLOW | O_NONBLOCK and the descriptor judged (fstat)
//    before it is used.
// A Linux path outside the root (one the host was handed, the built
// programs) has its folder opened as named: the host named it.
// The platform's own names (lock files, scratch lists, kept copies,
// temporaries) are made exclusively and never followed; one found that is
// not a regular file of one link is removed and made anew.
// For the platform's stand-ins only: the rest of the project reaches files
// through the operating-system calls, which come here.
#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "win_export.h"

namespace win::door {

enum class Kind {
  Missing,  // nothing at the name (or no folder on the way: error says why)
  File,     // a regular file (the name's, or an inside link's target)
  Folder,   // a folder (likewise)
  NoFile,   // a link out of the root or to nothing, a FIFO, a device, a socket
};

// A folder the walk reached, held open (O_PATH) while an answer names it.
class WIN_CLASS Folder {
 public:
  Folder(int fd, std::string path, std::shared_ptr<const void> owner = nullptr);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }
  // Its path as walked: the root's, then the names the walk went through.
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
  std::shared_ptr<const void> owner_;  // set: the descriptor is the owner's (the root's)
};

// Where a name lies: the folder holding it, opened by the walk, and the
// name itself in that folder.
struct WIN_CLASS Place {
  std::shared_ptr<const Folder> folder;  // null: no folder reached
  std::string name;
  int error = 0;  // no folder: why (ENOENT, ENOTDIR: a name on the way is no folder or leads out ...)
  int at() const { return folder ? folder->fd() : -1; }
  std::string path() const;
  explicit operator bool() const { return folder != nullptr; }
};

// The folder of a Linux path's last name, walked to; the last name itself
// is not looked at. No folder reached: errno is the place's error.
WIN_CLASS Place Locate(const std::string& hostPath);

struct Reached {
  Kind kind = Kind::Missing;
  // Where the name leads, as walked: the name itself, or the target of a
  // link that leads inside the root.
  std::string path;
  bool linked = false;  // the name itself is a link
  int error = 0;        // Missing: the look's errno (ENOENT, ENOTDIR, EACCES ...)
  struct stat st {};    // of what it leads to (File, Folder); of the name (NoFile)
  // File, Folder: where that lies; NoFile, Missing: the name's own place
  // (a write replaces or makes the name there). Empty when no folder on
  // the way was reached.
  Place place;
};

// What a Linux path reaches; no descriptor of it is opened.
WIN_CLASS Reached Reach(const std::string& hostPath);
// Whether a link's target may be followed: it lies on one of the
// workstation's drives under the root, or is a path the host was handed.
WIN_CLASS bool LeadsInside(const std::string& target);
// The path a link at hostPath leads to when it leads inside; hostPath
// itself for anything else (a link out is replaced, never followed).
WIN_CLASS std::string LinkedTarget(const std::string& hostPath);
// lstat of the name itself, its folders walked; false (errno set) when
// nothing is there or no folder on the way is reached.
WIN_CLASS bool LookAt(const std::string& hostPath, struct stat* st);

// Opens the regular file a name reaches, O_NOFOLLOW | O_NONBLOCK, judged
// by its descriptor (a regular file, the one judged); the descriptor then
// blocks as usual. flags: the access and O_APPEND / O_TRUNC, never
// O_CREAT. -1 with errno ENOENT for nothing or no file there (r->kind
// tells which), EISDIR for a folder, or the open's own error.
WIN_CLASS int OpenFile(const std::string& hostPath, int flags, Reached* r = nullptr);
// The same for a name already reached (a File): opened where r found it.
WIN_CLASS int OpenReached(const Reached& r, int flags);
// Whether a descriptor opened at what r reached is that regular file.
WIN_CLASS bool IsReachedFile(int fd, const Reached& r);
// Opens a name to write as a C stream's open does: a file there is opened
// (O_TRUNC empties it; with create, a second name of some file is made
// anew instead, so that its other names keep it); with create a missing
// name is made (said made once its folder is synced), and a link out, a
// FIFO or a device in its place is replaced, never followed or waited on.
// flags: the access and O_TRUNC, O_APPEND, O_EXCL. A file without write
// bits is refused (EACCES). -1 with errno set.
WIN_CLASS int OpenToWrite(const std::string& hostPath, int flags, mode_t mode, bool create);
// open(2) for a library's own files (the store's database, journals,
// logs): the folders walked, the last name opened O_NOFOLLOW where the
// walk found it. -1 with errno set.
WIN_CLASS int OpenWalked(const std::string& hostPath, int flags, mode_t mode);
// unlink(2) of the name itself in the folder the walk reached, for a
// library's own files and the platform's (no sync: see win_durable.h for
// removals that must outlive a cut). False, errno set, when it stays.
WIN_CLASS bool UnlinkWalked(const std::string& hostPath);

// Opens one of the platform's own files, made when missing (create)
// exclusively; a name holding anything but a regular file of one link is
// removed and made anew, never followed or truncated through. -1 with
// errno set when it cannot be had (ENOENT: missing and not to be made).
WIN_CLASS int OpenOwnFile(const std::string& hostPath, int flags, mode_t mode, bool create);
// One of the platform's own folders under the root: made when missing; a
// link or anything else in its place is removed and the folder made anew.
WIN_CLASS bool OwnFolder(const std::string& hostPath);

// A folder opened for its lock, its sync or its listing (O_DIRECTORY:
// never a FIFO, a device or a file); -1 with errno set.
WIN_CLASS int OpenFolder(const std::string& hostPath);
// The folder a walk reached opened for reading or a sync; -1, errno set.
WIN_CLASS int OpenFolder(const Folder& folder);

// Whether a Linux path read from a file (a scratch list) may be acted on:
// absolute, in the form the platform writes (no ".", "..", or doubled
// "/"), under the root on a drive, and no folder on its way a link out.
WIN_CLASS bool InRootName(const std::string& hostPath);

// A reached file's or folder's mode changed through a descriptor of the
// very file judged; false, errno set, when it is gone or another now.
WIN_CLASS bool ChangeMode(const Reached& r, mode_t mode);

// Held over a fork by the platform's fork rule.
void LockForFork();
void UnlockAfterFork();

}  // namespace win::door
