#pragma once
// Several section writes of one file committed as one: between
// BeginSectionBatch and CommitSectionBatch, on the calling thread, closing
// a writing section, copying into a section and deleting a section of
// that file only stage the change; sections opened or copied from the
// file meanwhile see what was staged.
// CommitSectionBatch writes every staged change in one transaction, so
// other readers, a failure or an interrupted process see all of them or
// none. Renames are not staged.
#include "orvik32/orvik32.h"

// FALSE when this thread has a batch open already.
ORVIK_API BOOL BeginSectionBatch(const char* path);
// FALSE (and nothing written) when the changes cannot be committed; the
// batch is over either way.
ORVIK_API BOOL CommitSectionBatch [[nodiscard]](const char* path);
ORVIK_API void AbortSectionBatch(const char* path);
// Whether a file is this program's private work, which no other program
// changes: a scratch file of this process (MarkScratchSectionFile), or a
// file in the temporary folder. Every other sectioned file is shared, and
// a change of its sections is made under its claim (ClaimFileChange).
ORVIK_API BOOL IsPrivateSectionFile(const char* path);

// A change of two files committed one after the other (a run's method,
// then its results) as one unit that outlives the process. Under the first
// file's claim, before its commit: BeginPairedChange puts a synced record
// of the pair for each file, found by the file (any name or link of it
// reaches it), naming the copy of the first file it keeps whole beside the
// file its name leads to (its path into kept) by size and hash.
// markSection names a section of the second file that the second commit
// changes. Once the second commit has answered, EndPairedChange removes
// the copy (landed) or puts it back over the first file (the file a link
// leads to; a link stays a link), then the records; FALSE when the first
// file could not be put back (the copy and records stay for the next
// open). A process that dies in between leaves the records: the next open
// of either file, by any name and by any process not holding the first
// file's claim, ends the pair as the second file's mark section shows,
// before anything is read. Only the pair's own copy is ever put back.
ORVIK_API BOOL BeginPairedChange(const char* first, const char* second, const char* markSection, char* kept,
                                 uint32_t keptSize);
ORVIK_API BOOL EndPairedChange(const char* first, BOOL secondLanded);
// The Linux path of the record a pair under way keeps for the file (there
// or not) into out when it fits; its length, 0 for a file not there.
ORVIK_API uint32_t PairedChangeRecordPath(const char* file, char* out, uint32_t size);
// Whether path (any spelling, a Linux path under the root too) is the kept
// copy a pair under way records: a clean-up of temporaries leaves it, since
// it is what puts the first file back. While this library is loaded, the
// platform's clean-ups ask it.
ORVIK_API BOOL IsPairedChangeKeptCopy(const char* path);

#include <string>

namespace orvik {

// A file's claim alone (ClaimFileChange), for a change that is one write
// already (a section stored whole) and needs no batch; released at the end.
class FileClaim {
 public:
  explicit FileClaim(const char* path) : path_(path ? path : ""), held_(ClaimFileChange(path) != FALSE) {}
  ~FileClaim() {
    if (held_) ReleaseFileChange(path_.c_str());
  }
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  // False when the file could not be claimed: nothing may be written then.
  bool held() const { return held_; }

 private:
  std::string path_;
  bool held_;
};

// One change of what a file stores, made whole: the file claimed
// (ClaimFileChange), so no other process reads it half-way or writes
// between this change's reads and writes, and its writes batched. A change
// made while this thread has a batch open for the file joins that batch,
// whose owner commits it. Ending without Commit abandons the writes; the
// claim is released either way.
class FileChange {
 public:
  explicit FileChange(const char* path)
      : path_(path ? path : ""),
        claimed_(ClaimFileChange(path) != FALSE),
        own_(claimed_ && BeginSectionBatch(path) != FALSE) {}
  ~FileChange() {
    if (own_) AbortSectionBatch(path_.c_str());
    if (claimed_) ReleaseFileChange(path_.c_str());
  }
  FileChange(const FileChange&) = delete;
  FileChange& operator=(const FileChange&) = delete;

  // False when the file could not be claimed: nothing may be written then.
  bool held() const { return claimed_; }
  [[nodiscard]] bool Commit() {
    if (!claimed_) return false;
    if (!own_) return true;
    own_ = false;
    return CommitSectionBatch(path_.c_str()) != FALSE;
  }

 private:
  std::string path_;
  bool claimed_;
  bool own_;
};

}  // namespace orvik
