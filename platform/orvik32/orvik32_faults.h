#pragma once
// Injected store failures, for tests of what callers leave behind when a
// write fails part way: after `commits` more successful writes (a writing
// section's close, a section delete or rename), the next `failures` writes
// fail (-1: every one), then writes succeed again. FailSectionWrites(-1, 0)
// lifts the failure.
#include <cstdint>

#include "orvik32/orvik32.h"

ORVIK_API void FailSectionWrites(int32_t commits, int32_t failures);

// The next `count` WriteSection calls write nothing and return 0, while the
// handle still replaces the section when it closes: the store's contract
// lets CreateSection empty a section at once, and this is how a caller that
// relies on anything more shows up in a test. 0 lifts it.
ORVIK_API void FailSectionDataWrites(int32_t count);

// Sections larger than this many bytes are stored in parts of this size
// (0: the usual 256 MiB), so tests can reach the parted path with small
// sections.
ORVIK_API void SetSectionPartSize(uint32_t bytes);

// The store's file writes (database and journal) fail as on a full disk once
// `bytes` more bytes were written; -1 lifts the limit.
ORVIK_API void LimitSectionFileSpace(int64_t bytes);

// The `nth` sync of a stored file from now fails as on a failing disk (0:
// none).
ORVIK_API void FailStoreSync(int64_t nth);

// A power cut, for tests: while recording, what each write of a stored file
// (database or journal) overwrote is kept until that file is next synced;
// DropUnsyncedStoreWrites puts it all back, as a disk that lost power
// holds the file, and says how many writes it undid.
ORVIK_API void RecordUnsyncedStoreWrites(BOOL on);
ORVIK_API uint32_t DropUnsyncedStoreWrites();

// Version records larger than this many bytes are refused by the version
// archive's writer, and taken by its readers up to it (0: the largest
// section the store keeps), so tests can reach the limit with small files.
ORVIK_API void SetVersionRecordLimit(uint32_t bytes);

// Runs call(path, name) at the start of every read-only section open of
// this process, before the open takes its view of the file: for tests that
// land another program's change between two reads of one view. 0 lifts it.
ORVIK_API void PauseBeforeSectionReads(void (*call)(const char* path, const char* name));
