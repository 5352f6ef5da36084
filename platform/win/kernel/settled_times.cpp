#include "settled_times.h"

#include <sys/statfs.h>

#include <algorithm>
#include <cstdint>

namespace win::times {
namespace {

// Seconds by which a last change must precede the look where the file
// system's times may be as coarse as two seconds.
constexpr time_t kSettledSeconds = 2;

// Where times come from the kernel's coarse clock, a change a tick after a
// look gets a later time: several ticks at the slowest tick rate.
constexpr int64_t kFineSettledNanos = 50'000'000;

int64_t Nanos(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

bool FineTimes(const std::string& path, const timespec& mtime, const timespec& ctime) {
  // A volume truncates every time it keeps to its own step, so one part of a
  // second shows a step finer than a second; these file systems then keep
  // nanoseconds. Whole seconds may be the volume's step or chance.
  if (mtime.tv_nsec == 0 && ctime.tv_nsec == 0) return false;
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0xEF53:      // ext2/3/4
    case 0x01021994:  // tmpfs
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x794C7630:  // overlay (the times of the layer a file lies in)
      return true;
    default:
      return false;
  }
}

bool Settled(const std::string& path, const timespec& mtime, const timespec& ctime, const timespec& now) {
  // Long settled on any volume; the volume is asked only for a recent change.
  if (now.tv_sec - std::max(mtime.tv_sec, ctime.tv_sec) >= kSettledSeconds) return true;
  return FineTimes(path, mtime, ctime) && Nanos(now) - std::max(Nanos(mtime), Nanos(ctime)) >= kFineSettledNanos;
}

}  // namespace win::times
