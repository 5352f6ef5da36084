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

}  // namespace

bool FineTimes(const std::string& folder) {
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0xEF53:      // ext2/3/4
    case 0x01021994:  // tmpfs
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x794C7630:  // overlay
      return true;
    default:
      return false;
  }
}

bool Settled(const timespec& mtime, const timespec& ctime, const timespec& now, bool fineTimes) {
  if (!fineTimes) return now.tv_sec - std::max(mtime.tv_sec, ctime.tv_sec) >= kSettledSeconds;
  auto nanos = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return nanos(now) - std::max(nanos(mtime), nanos(ctime)) >= kFineSettledNanos;
}

}  // namespace win::times
