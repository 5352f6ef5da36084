#pragma once
// Cross-process claims on workstation files. A claim on "X" is an
// exclusive lock on the sidecar file "X.lck" (X by its one name for every
// spelling, ClaimName) that holds the owner's text;
// the kernel drops the lock when the holding process ends, however it ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "win_export.h"

namespace win::locks {
// Claims winPath for this process, retrying until waitMs have passed.
// A second claim on a file this process already holds is refused as well.
WIN_CLASS bool Claim(std::string_view winPath, std::string_view owner, uint32_t waitMs);
// Releases this process's claim; false when it holds none.
WIN_CLASS bool Release(std::string_view winPath);
// True when some process (this one included) holds a claim; the holder's
// owner text goes to owner.
WIN_CLASS bool CurrentOwner(std::string_view winPath, std::string* owner);
// The one name every spelling of a file gives (a Windows path in any case
// or form, the Linux path under the root, links), whether the file exists
// yet or not: its host path with the folders that exist as the file system
// has them (links followed), and the file's own name and those of folders
// not made yet in upper case. What claims on a file are keyed by.
WIN_CLASS std::string ClaimName(std::string_view path);
// What a claimed change of a file's contents (the workstation library's
// ClaimFileChange) is claimed by: a name beside ClaimName that no file
// has, the same whether the file exists or not. Programs that do not load
// that library claim a change of a shared file by it too.
WIN_CLASS std::string ChangeClaimName(std::string_view path);

// The lock files of the claims this process holds now.
WIN_CLASS std::vector<std::string> HeldClaims();

// A stretch in which this process keeps its claims while the user may be
// asked, by design: a quantitation run holds its files from its start to
// its end. Boxes opened meanwhile are no fault of the claims (the check of
// boxes under claims lets them pass). Process-wide; stretches nest.
class WIN_CLASS ClaimsHeldThroughout {
 public:
  ClaimsHeldThroughout();
  ~ClaimsHeldThroughout();
  ClaimsHeldThroughout(const ClaimsHeldThroughout&) = delete;
  ClaimsHeldThroughout& operator=(const ClaimsHeldThroughout&) = delete;
  // Whether such a stretch is under way.
  static bool Active();
};
}  // namespace win::locks
