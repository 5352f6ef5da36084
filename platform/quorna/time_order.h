#pragma once
// Whether a scan's time is damaged: one that cannot belong to its run (not
// finite, or outside the time range its segment's header gives, or the
// run's where no segment holds the scan). Only such a time is left out of
// traces and extracts. A time inside the range stays wherever it stands,
// before or after the times beside it: a clock that jitters or steps back
// makes time reversals, which a trace counts, never damage.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "quorna/quorna.h"

namespace quorna {

struct TimeRange {
  double start = -std::numeric_limits<double>::infinity();
  double end = std::numeric_limits<double>::infinity();
};

// A header's range; one not in order (or not finite) bounds nothing, as
// nothing can be told from it.
inline TimeRange RangeOf(double start, double end) {
  if (std::isfinite(start) && std::isfinite(end) && start <= end) return {start, end};
  return {};
}

// A bound may be written rounded apart from its scans' times: a time past
// it by a sliver (far below any scan's interval) still belongs.
inline double Sliver(double bound) { return 1e-6 * (1.0 + std::fabs(bound)); }

inline bool TimeDamaged(double t, const TimeRange& r) {
  return !std::isfinite(t) || t < r.start - Sliver(r.start) || t > r.end + Sliver(r.end);
}

// The run's range: the earliest start to the latest end of its segments'
// ranges. segmentAt(k) gives the k-th of count segment blocks.
template <class SegmentAt>
TimeRange RunTimeRange(SegmentAt segmentAt, uint32_t count) {
  bool any = false;
  TimeRange run;
  for (uint32_t k = 0; k < count; ++k) {
    const MS_SEGMENT_BLOCK& seg = segmentAt(k);
    const TimeRange r = RangeOf(seg.startTime, seg.endTime);
    if (!std::isfinite(r.start)) continue;
    run = any ? TimeRange{std::min(run.start, r.start), std::max(run.end, r.end)} : r;
    any = true;
  }
  return run;
}

// The range a scan's time must lie in: that of the segment whose scans hold
// it, else (no segment, or one whose range bounds nothing) the run's.
template <class SegmentAt>
TimeRange ScanTimeRange(SegmentAt segmentAt, uint32_t count, uint32_t scan) {
  for (uint32_t k = 0; k < count; ++k) {
    const MS_SEGMENT_BLOCK& seg = segmentAt(k);
    const uint32_t first = seg.firstScan, last = seg.lastScan;  // packed: read by value
    if (scan < first || scan > last) continue;
    const TimeRange r = RangeOf(seg.startTime, seg.endTime);
    if (std::isfinite(r.start)) return r;
    break;
  }
  return RunTimeRange(segmentAt, count);
}

}  // namespace quorna
