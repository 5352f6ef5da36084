// Background correction of a data file from two background times: the
// scan at each time and the rest of its cycle, as a 0.2-minute range.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "common/data_points.h"
#include "common/ms_data_handles.h"
#include "common/work_file.h"

namespace {

// The record's segment blocks, or (for a record made from the header
// only) the MS data's own.
bool LoadSegments(const STRUCT_WORK_FILE* wf, HMSDATA h, std::vector<MS_SEGMENT_BLOCK>& out) {
  const int count = wf->msInfo.segmentCount;
  out.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (wf->segmentBlocks) {
      out[static_cast<size_t>(i)] = wf->segmentBlocks[i];
    } else if (ReadMSSegmentBlock(h, i + 1, &out[static_cast<size_t>(i)], 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

KELT_API STRUCT_FILE_BC* KELT_MakeFileBCFromTwoTimes(const STRUCT_WORK_FILE* wf, double time1, double time2) {
  return KELT_MakeFileBCFromTwoTimesEx(wf, time1, time2, nullptr);
}

KELT_API STRUCT_FILE_BC* KELT_MakeFileBCFromTwoTimesEx(const STRUCT_WORK_FILE* wf, double time1, double time2,
                                                      int32_t* unread) {
  if (unread) *unread = 0;
  if (!IsMSKind(wf)) return nullptr;
  STRUCT_FILE_BC* bc = NewBackCorr(wf);
  if (!bc) {
    // The new record is made from the data's segments: none is a failed read.
    if (unread) *unread = 1;
    return nullptr;
  }
  // From here the data holds a scan at or before each time, or none: a
  // lookup that could not be read is a failure, never a range left out.
  const auto failed = [&] {
    FreeBackCorr(bc);
    if (unread) *unread = 1;
    return nullptr;
  };
  kelt::msdata::Access access(wf);
  const HMSDATA h = access.get();
  if (!h) return failed();
  try {
    std::vector<MS_SEGMENT_BLOCK> segments;
    if (!LoadSegments(wf, h, segments)) return failed();
    // The lookups read the work file's own handle; they change nothing in it.
    auto* file = const_cast<STRUCT_WORK_FILE*>(wf);
    for (double time : {time1, time2}) {
      uint32_t point;
      double ts;
      const int32_t at = KELT_FindPointAtTime(file, time, &point, &ts, LOOKUP_AT_OR_BEFORE);
      if (at == POINT_AT_TIME_FAILED) return failed();
      if (at != POINT_AT_TIME_FOUND) continue;
      const uint64_t absolute = uint64_t{wf->msInfo.firstScan} + point;
      if (absolute > UINT32_MAX) continue;
      const uint32_t s = static_cast<uint32_t>(absolute);
      for (const MS_SEGMENT_BLOCK& seg : segments) {
        if (s < seg.firstScan || s > seg.lastScan) continue;
        const uint64_t end = std::min<uint64_t>(uint64_t{s} + seg.functionCount, uint64_t{seg.lastScan} + 1);
        const uint32_t e = static_cast<uint32_t>(end);
        double from;
        if (seg.functionCount <= 1) {
          from = ts;
        } else {
          double te = seg.endTime;
          uint32_t found;
          double t;
          if (e < seg.lastScan) {
            // A scan inside the segment is there: not finding it is a failed read.
            if (!kelt::msdata::FindScan(h, kelt::msdata::ScanNumbered(e), &found, &t)) return failed();
            te = t;
          }
          from = (ts + te) / 2;
        }
        if (STRUCT_FILE_BC* grown = AddBackCorrRange(bc, s, from, e, from + 0.2)) bc = grown;
      }
    }
  } catch (...) {
    return failed();
  }
  return bc;
}
