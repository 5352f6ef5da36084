#pragma once
// Small facts about workstation files, for stand-ins that keep their data
// through a library of their own (the sectioned-file store) but still need
// to ask about, protect, replace or remove whole files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "win_export.h"

namespace win::facts {
// True for an existing regular file (not a folder).
WIN_CLASS bool IsRegularFile(std::string_view winPath);
// True when the file exists and nobody may write it (no write permission
// bit), the counterpart of the read-only attribute.
WIN_CLASS bool IsWriteProtected(std::string_view winPath);
WIN_CLASS bool SetWriteProtected(std::string_view winPath, bool protect);
// Renames fromPath onto toPath in one step, replacing toPath, under the
// rule of win_file_replace.h: a read-only toPath (or a folder) is refused
// with access denied as the last error.
WIN_CLASS bool ReplaceWith(std::string_view fromPath, std::string_view toPath);
// Removes a file; true when it is gone afterwards.
WIN_CLASS bool RemoveFile(std::string_view winPath);
// A name for a new file next to winPath, unique in this process and
// distinct from names other processes pick.
WIN_CLASS std::string SiblingTempName(std::string_view winPath);
// The same, listed for the next start's sweep before the caller makes it
// (a rename or removal through the platform takes it off); empty when it
// could not be listed.
WIN_CLASS std::string ListedTempName(std::string_view winPath);
// Removes from a folder the files named by SiblingTempName for a process
// that has ended (one killed before it could rename or remove them);
// returns how many went, -1 when the folder is there and cannot be listed
// (win::faults::PlanListingFailure counts it). Names of running processes
// are left alone, and so is a paired change's kept copy while its record
// is there, as the owner of those records answers. What killed processes'
// scratch lists name is swept first (the one clean-up every start runs).
WIN_CLASS int RemoveStaleSiblingTemps(std::string_view winFolder);
// Whether a file (its Linux path) is the kept copy of a paired change
// still under way: the owner of the pairs' records sets the question while
// it is loaded (null: none). Without it, none is taken for one.
using KeptCopyQuestion = bool (*)(const char* hostPath);
WIN_CLASS void AnswerKeptCopiesWith(KeptCopyQuestion question);
// Whether the owner of the pairs' records is there to answer.
WIN_CLASS bool KeptCopiesAnswered();
// The files a process's list of its scratch files names (see
// GetTempFileNameA): its whole, non-empty lines. A last line without its
// end was cut by a kill and names nothing.
WIN_CLASS std::vector<std::string> ScratchListNames(std::string_view text);

// What changes with a file's content: its size, last write and last
// status-change times (nanoseconds) and its identity on its volume. A
// status change cannot be set back by any caller, so a rewrite that keeps
// size and write time still shows.
struct FileStamp {
  int64_t size = -1;
  int64_t writeTime = 0;
  int64_t changeTime = 0;
  uint64_t id = 0;
  uint64_t volume = 0;
  // The file had not changed for a while when the stamp was taken: longer
  // than any file system's clock step, so a later change cannot keep the
  // same stamp. A stamp taken sooner tells nothing about a rewrite within
  // the same clock step; compare contents then.
  bool settled = false;
  bool Same(const FileStamp& o) const {
    return size == o.size && writeTime == o.writeTime && changeTime == o.changeTime && id == o.id &&
           volume == o.volume;
  }
};
// False when the file is missing or no regular file.
WIN_CLASS bool StampOf(std::string_view winPath, FileStamp* out);

// Called with a file's Linux path before the whole-file calls copy, move,
// replace or delete it, outside their own locks: a library that keeps the
// file open with changes beside it (a write-ahead log) folds them into the
// file and lets go of it first.
using BeforeWholeFileCall = void (*)(const std::string& hostPath);
WIN_CLASS void SetBeforeWholeFileCall(BeforeWholeFileCall hook);
WIN_CLASS void BeforeWholeFile(const std::string& hostPath);
}  // namespace win::facts
