#pragma once
// Cross-process claims on workstation files. A claim on a file is an
// exclusive lock on lock files the platform keeps in its own folder under
// the root (never beside the file): one keyed by the file's resolved path
// (every link followed; what keeps the claim when its holder replaces the
// file, and the only key of a file not there yet) and, while the file is
// there, one keyed by its identity (what joins hard links). The lock files
// hold the owner's text; the kernel drops the locks when the holding
// process ends, however it ends, and a lock file a killed holder left is
// taken over by the next claim of that file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "win_export.h"

namespace win::locks {
// An access claim (the file's sharing among programs) and a claim of a
// change of the file's contents (the workstation library's ClaimFileChange,
// which programs that do not load that library take too) are apart: one
// holder may hold both.
enum class ClaimKind { Access, Change };
// Claims the file path names, by any spelling or link, for this process,
// retrying until waitMs have passed. A second claim on a file this process
// already holds (by any name) is refused as well.
WIN_CLASS bool Claim(std::string_view path, std::string_view owner, uint32_t waitMs,
                     ClaimKind kind = ClaimKind::Access);
// Releases this process's claim on the file, by any name of it; false when
// it holds none.
WIN_CLASS bool Release(std::string_view path, ClaimKind kind = ClaimKind::Access);
// True when some process (this one included) holds a claim on the file;
// the holder's owner text goes to owner.
WIN_CLASS bool CurrentOwner(std::string_view path, std::string* owner, ClaimKind kind = ClaimKind::Access);
// The name this process's claim on the file goes by when it holds one
// (however the file was named then), else the file's resolved path: one
// name for every spelling and link, for a process's own count of its claims.
WIN_CLASS std::string ClaimName(std::string_view path, ClaimKind kind = ClaimKind::Access);
// The lock file of a claim on the file by its resolved path.
WIN_CLASS std::string LockFile(std::string_view path, ClaimKind kind = ClaimKind::Access);

// The files this process holds claims on now, each by its ClaimName.
WIN_CLASS std::vector<std::string> HeldClaims();

// Removes the lock files of claims whose holders are gone (killed), as a
// process's first claim does: for a clean-up that may take no claim.
WIN_CLASS void SweepStaleClaims();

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
