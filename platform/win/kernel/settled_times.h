#pragma once
// Whether a file's or folder's times, read at some moment, tell every change
// after it: a change within the same step of the file system's clock keeps
// the times it had. Shared by the caches that trust times instead of
// contents (the locale settings, folder listings).
#include <time.h>

#include <string>

namespace win::times {
// True on file systems that keep times from the kernel's coarse clock (a tick
// of a few milliseconds); false where they may be as coarse as two seconds.
bool FineTimes(const std::string& folder);
// Whether times last changed at mtime and ctime, read at now, vouch for
// every later change.
bool Settled(const timespec& mtime, const timespec& ctime, const timespec& now, bool fineTimes);
}  // namespace win::times
