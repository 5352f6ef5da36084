#pragma once
// The door every open, creation, removal and attribute change of a
// workstation name goes through, beside the path mapping. It judges what
// a name reaches before anything is read or written through it:
//  - a regular file or a folder is itself;
//  - a link is followed only when it leads inside the root (or to a path
//    the host was handed on its command line); a link out of it, a FIFO,
//    a device or a socket is no file: reads and attribute changes find
//    none, a write replaces the name, a removal removes the name itself;
//  - nothing is opened that could block or lead elsewhere: names are
//    opened O_NOFOLLOW | O_NONBLOCK and the descriptor judged (fstat)
//    before it is used.
// The platform's own names (lock files, scratch lists, kept copies,
// temporaries) are made exclusively and never followed; one found that is
// not a regular file of one link is removed and made anew.
// For the platform's stand-ins only: the rest of the project reaches files
// through the operating-system calls, which come here.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "win_export.h"

namespace win::door {

enum class Kind {
  Missing,  // nothing at the name
  File,     // a regular file (the name's, or an inside link's target)
  Folder,   // a folder (likewise)
  NoFile,   // a link out of the root or to nothing, a FIFO, a device, a socket
};

struct Reached {
  Kind kind = Kind::Missing;
  // Where the name leads: the name itself, or the target of a link that
  // leads inside the root (its real path).
  std::string path;
  bool linked = false;  // the name itself is a link
  int error = 0;        // Missing: the look's errno (ENOENT, ENOTDIR, EACCES ...)
  struct stat st {};    // of what it leads to (File, Folder); of the name (NoFile)
};

// What a Linux path reaches; no descriptor is opened.
WIN_CLASS Reached Reach(const std::string& hostPath);
// Whether a link's real target may be followed: it lies on one of the
// workstation's drives under the root, or is a path the host was handed.
WIN_CLASS bool LeadsInside(const std::string& realTarget);
// The path a link at hostPath leads to when it leads inside; hostPath
// itself for anything else (a link out is replaced, never followed).
WIN_CLASS std::string LinkedTarget(const std::string& hostPath);

// Opens the regular file a name reaches, O_NOFOLLOW | O_NONBLOCK, judged
// by its descriptor (a regular file, the one judged); the descriptor then
// blocks as usual. flags: the access and O_APPEND / O_TRUNC, never
// O_CREAT. -1 with errno ENOENT for nothing or no file there (r->kind
// tells which), EISDIR for a folder, or the open's own error.
WIN_CLASS int OpenFile(const std::string& hostPath, int flags, Reached* r = nullptr);
// Whether a descriptor opened at what r reached is that regular file.
WIN_CLASS bool IsReachedFile(int fd, const Reached& r);

// Opens one of the platform's own files, made when missing (create)
// exclusively; a name holding anything but a regular file of one link is
// removed and made anew, never followed or truncated through. -1 with
// errno set when it cannot be had (ENOENT: missing and not to be made).
WIN_CLASS int OpenOwnFile(const std::string& hostPath, int flags, mode_t mode, bool create);
// One of the platform's own folders under the root: made when missing; a
// link or anything else in its place is removed and the folder made anew.
WIN_CLASS bool OwnFolder(const std::string& hostPath);

// A folder opened for its lock or its sync (O_DIRECTORY: never a FIFO, a
// device or a file); -1 with errno set.
WIN_CLASS int OpenFolder(const std::string& hostPath);

// Whether a Linux path read from a file (a scratch list) may be acted on:
// absolute, in the form the platform writes (no ".", "..", or doubled
// "/"), under the root, and no folder on its way a link out of it.
WIN_CLASS bool InRootName(const std::string& hostPath);

// A reached file's or folder's mode changed through a descriptor of the
// very file judged; false, errno set, when it is gone or another now.
WIN_CLASS bool ChangeMode(const Reached& r, mode_t mode);

}  // namespace win::door
