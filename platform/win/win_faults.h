#pragma once
// Injected file-system faults, for kill and full-disk loops over whole
// programs. Every call that changes the file system counts as one file
// call, every data write as one write; the plan comes from the environment
// (read once, at the first file call), so a test can arm a child program:
//   KELT_KILL_AT_FILE_CALL=N   the process kills itself (SIGKILL) at the
//                              start of its Nth file call
//   KELT_DISK_FULL_AT_WRITE=N  the Nth and every later write fails as on a
//                              full disk
//   KELT_DISK_FULL_ONCE_AT_WRITE=N  the Nth write is cut short and fails as
//                              on a full disk; the writes after it succeed
//                              (a volume that another program fills and
//                              frees again)
//   KELT_READ_FAIL_PAST_BYTE=N a read of stored data that reaches past
//                              byte N of what it reads fails, as on a
//                              damaged disk
//   KELT_READ_FAIL_AT_READ=N   the Nth read of stored data and every later
//                              one fails
//   KELT_LOOKUP_FAIL_AT=N      the Nth look whether a stored section is
//                              there and every later one cannot tell
//   KELT_LOOKUP_FAIL_ONCE_AT=N only the Nth look cannot tell
//   KELT_FILE_CALL_COUNTS=P    at exit, "<file calls> <writes> <reads>
//                              <looks>" is written to the Linux file P (to
//                              size a loop; reads are counted while a read
//                              failure is planned, looks while a look
//                              failure is)
#include <cstddef>
#include <cstdint>

#include "win_export.h"

namespace win::faults {

struct Counts {
  int64_t fileCalls = 0;
  int64_t writes = 0;
  int64_t reads = 0;  // counted while a read failure is planned
  int64_t lookups = 0;  // looks whether a section is there, counted while a lookup failure is planned
};
WIN_CLASS Counts CountsSoFar();
// The same plan set from code (0 lifts it); the counts start again.
WIN_CLASS void Plan(int64_t killAtFileCall, int64_t diskFullAtWrite);
// A disk full for one write only, the Nth from now (0 lifts it); the
// counts start again. The other faults planned stay as they are.
WIN_CLASS void PlanFullOnce(int64_t atWrite);

// For the file layer: counts a file call (and dies when it is the planned
// one); WriteAllowed counts a write and is false once the disk is "full".
WIN_CLASS void FileCall();
WIN_CLASS bool WriteAllowed();
// For a writer that can store part of a write: counts a write and says how
// many of its bytes get to the disk; fewer than asked for, and the write
// fails as on a full disk after storing them.
WIN_CLASS size_t WritableBytes(size_t size);

// Reads of stored data fail: each that reaches past pastByte of what it
// reads, and the failAtRead-th read and every later one (0 lifts each);
// the reads are counted again from 0.
WIN_CLASS void PlanReadFailure(uint64_t pastByte, int64_t failAtRead = 0);
// For the readers of files and stored sections (a sectioned file's head
// and a copy's source among them): whether a read failure is planned at
// all, and (counting one read) false when the read of length bytes at
// offset is to fail.
WIN_CLASS bool ReadFailurePlanned();
WIN_CLASS bool ReadAllowed(uint64_t offset, uint64_t length);
// A read fault that passes: the atRead-th read from now fails and the
// reads after it succeed (a disk or network volume that recovers); 0 lifts
// it. The reads are counted again from 0; the other plans stay.
WIN_CLASS void PlanReadFailureOnce(int64_t atRead);

// Folder listings (FindFirstFileA) fail as on a folder the user may not
// list: the atListing-th listing from now and every later one (0 lifts
// it). For tests that run where permissions do not stop a listing.
WIN_CLASS void PlanListingFailure(int64_t atListing);
// For the folder search: counts a listing; false when it is to fail.
WIN_CLASS bool ListingAllowed();

// Looks whether a stored section is there cannot tell, as when the store's
// index cannot be read: the atLookup-th look from now and every later one,
// or only that one (0 lifts it). A listing of a file's sections counts as
// one look. The looks are counted again from 0.
WIN_CLASS void PlanLookupFailure(int64_t atLookup, bool onlyThatOne = false);
// For the section store: counts a look; false when it is to fail.
WIN_CLASS bool LookupAllowed();

}  // namespace win::faults
