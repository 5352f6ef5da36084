#pragma once
// The one way a file is written whole or replaced. Every writer of a file
// a user keeps (pictures, printed pages, metafiles, settings, hives, text
// exports, logs) goes through it:
//  - a read-only target (or a folder) is refused with ERROR_ACCESS_DENIED,
//    as CreateFileA refuses it, whoever runs the program;
//  - the new content goes to a temporary beside the target, under a name
//    no one else holds, made exclusively and never through a link;
//  - it is renamed over the target only when complete, so the target holds
//    the old or the whole new content; a link in the target's place is
//    replaced, never followed;
//  - the caller learns exactly whether it was written: false with the
//    reason as the last error (and in error()).
#include <cstdio>
#include <string>
#include <string_view>

#include "win_export.h"
#include "win_kernel.h"

namespace win::files {

class WIN_CLASS Replacement {
 public:
  Replacement() = default;
  ~Replacement();  // an uncommitted replacement is abandoned: the target is untouched
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Starts replacing the file at a Windows-style path (Begin) or at an
  // already mapped Linux path (BeginHost, for the stand-ins that hold one).
  bool Begin(std::string_view winPath);
  bool BeginHost(const std::string& hostPath);
  // The new content's stream, open for binary writing while started.
  FILE* Stream() const { return stream_; }
  [[nodiscard]] bool Write(const void* bytes, size_t size);
  // Puts the new content in place of the target; false (nothing changed)
  // when anything written failed or the target became read-only meanwhile.
  [[nodiscard]] bool Commit();
  // Leaves the target as it was and removes the temporary.
  void Abandon();
  // ERROR_SUCCESS, or why the last step failed.
  DWORD error() const { return error_; }
  const std::string& HostTarget() const { return target_; }

 private:
  bool Fail(DWORD code);
  FILE* stream_ = nullptr;
  std::string target_, temp_;
  DWORD error_ = ERROR_SUCCESS;
  bool failed_ = false;
};

// The whole content at once; ERROR_SUCCESS when it is in place, else the
// reason (also the last error) and the target untouched.
[[nodiscard]] WIN_CLASS DWORD ReplaceFileContents(std::string_view winPath, const void* bytes, size_t size);
[[nodiscard]] WIN_CLASS DWORD ReplaceHostFileContents(const std::string& hostPath, const void* bytes, size_t size);

// The last step alone, for a writer whose new content is a whole file of
// its own beside the target already (a package built through file
// handles): renames it over the target under the same refusals.
// The rename reaches the disk before it answers: the target's folder is
// synced, and a sync that fails fails the call (a cut could still undo the
// rename), its error noted as the last refused write.
[[nodiscard]] WIN_CLASS DWORD PutInPlace(const std::string& hostTemp, const std::string& hostTarget);
// Syncs the folder holding a host path, so that a rename or a removal in
// it outlives a power cut. False, errno set, when it could not be.
WIN_CLASS bool SyncFolderOf(const std::string& hostPath);

// The error of the last write the platform refused in this process (a full
// disk ...), kept when later calls set other last errors: the reason a
// caller gives once a whole operation that wrote through several layers
// has failed. ERROR_SUCCESS when no write was refused.
WIN_CLASS DWORD LastWriteError();
WIN_CLASS void NoteWriteError(DWORD code);
// The code of a write, flush, sync or size change the system refused, from
// its errno: a full disk (ENOSPC, EDQUOT), noted as the last refused write,
// else a write fault. Every writer that maps such an errno calls it.
WIN_CLASS DWORD RefusedWrite(int err);
// Writes refused in the temporary folder (its spills, scratch files, caches
// and working copies), counted for the process: an operation that failed
// after writing through several layers names the temporary folder, not
// the file it was reading or would have changed, when the count grew
// meanwhile. Every refused write of a file at a known path is noted here.
WIN_CLASS void NoteRefusedWriteAt(std::string_view path);
WIN_CLASS uint64_t RefusedTempFolderWrites();

}  // namespace win::files
