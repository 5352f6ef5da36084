#pragma once
// MS data of a scratch file held in memory only.
#include "quorna/quorna.h"

// As KeepMSDataOpen, for a scratch file that only this process makes,
// reads (through this library, while kept) and deletes: while kept this
// way, a write through this library to that section is not stored in the
// file (an older one there goes) and later opens share the image of what
// was written. Nests with KeepMSDataOpen (the data set then stays in
// memory only until its last release); ReleaseMSDataOpen ends it. 1 on
// success.
QUORNA_API BOOL KeepMSDataInMemory(const char* path, const char* section);

// 1 when a mini run file extracted from the open data over [from, to]
// (minutes, the scans whose times lie there, as the extraction writes them)
// would show a trace reader exactly what the open data shows over the same
// range: times ascend, every scan there is sound and stored as the writer
// lays it (masses finite and ascending, totals summarised, numbers
// consecutive), and, when channels count (listedChannels nonzero), every
// scan keeps its segment and its place in its cycle once the segments are
// clipped to the range. 0 otherwise, also when no scan lies in the range.
// listedChannels 2: channels count, and the reader counts the cycles of a
// segment clipped at the range's first scan from that scan
// (ReadMSTraceAsExtract), so that the range may start within a cycle.
QUORNA_API int32_t MSRangeReadsAsExtract(HMSDATA handle, double from, double to, int32_t listedChannels);

// 1 when no scan's time in the index lies before the one ahead of it, 0
// when one does (or there is no such data set).
QUORNA_API int32_t MSScanTimesAscend [[nodiscard]] (HMSDATA handle);

// As ReadMSTrace, the trace an extract of the open data's scans from
// extractFrom (minutes) on would give: scans before extractFrom are not
// read, and the segment of the first scan at or after it counts its cycles
// from that scan, as the extract's segment clipped there does. Where the
// times do not ascend, as ReadMSTrace.
// As ReadMSScan without the points: 0 with the stored scan's header where
// ReadMSScan would read the scan, -1 where it would fail.
QUORNA_API int32_t ReadMSScanRecordOnly [[nodiscard]] (HMSDATA handle, uint32_t scan, MS_SCAN_RECORD* record);

QUORNA_API uint32_t ReadMSTraceAsExtract [[nodiscard]] (HMSDATA handle, const void* request, const STRUCT_CHAN_LIST* channels,
                                         const STRUCT_MASS_LIST* masses, double extractFrom, void** pointBlock);

namespace quorna {

// A file's "MSData" held open (or, for a scratch file, in memory only) for
// as long as this lives; a null path holds nothing.
class KeptMSData {
 public:
  explicit KeptMSData(const char* path, bool memoryOnly = false)
      : path_(path),
        kept_(path && (memoryOnly ? KeepMSDataInMemory(path, "MSData") : KeepMSDataOpen(path, "MSData"))) {}
  ~KeptMSData() {
    if (kept_) ReleaseMSDataOpen(path_, "MSData");
  }
  KeptMSData(const KeptMSData&) = delete;
  KeptMSData& operator=(const KeptMSData&) = delete;

 private:
  const char* path_;
  bool kept_;
};

}  // namespace quorna

// A segment block (segment from 1) where the open data set holds it, without
// the copy ReadMSSegmentBlock makes (a block is some 60 KB); valid while the
// handle stays open. Null when there is none.
QUORNA_API const MS_SEGMENT_BLOCK* MSSegmentBlockInPlace(HMSDATA handle, int32_t segment);
