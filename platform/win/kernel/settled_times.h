#pragma once
// Whether a file's or folder's times, read at some moment, tell every change
// after it: a change within the same step of the file system's clock keeps
// the times it had. Shared by the caches that trust times instead of
// contents (the locale settings, folder listings).
#include <time.h>

#include <string>

namespace win::times {
// True where the times mtime and ctime, as the volume under path gave them,
// show that it keeps them to the nanosecond from the kernel's coarse clock (a
// tick of a few milliseconds): a known file system, and a part of a second in
// either time. The file system's kind alone does not tell (ext4 made with
// 128-byte inodes keeps whole seconds), and whole seconds in both say
// nothing; false then, and where times may be as coarse as two seconds.
bool FineTimes(const std::string& path, const timespec& mtime, const timespec& ctime);
// Whether the times mtime and ctime of the file or folder at path, last
// changed as read at now, vouch for every later change of it.
bool Settled(const std::string& path, const timespec& mtime, const timespec& ctime, const timespec& now);
}  // namespace win::times
