// RMS and peak-to-peak noise of chromatogram traces.
#include "spectra/rms_noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/library_state.h"
#include "orvik32/orvik32.h"
#include "spectra/segment_checks.h"

namespace kelt::noise {

// Measures the baseline noise of chromatogram traces, either as RMS or peak-to-peak over a time
// range, or as the quietest windows on both sides of the point nearest a given time. The display
// forms first choose a time range: points around the time for files without segments, scans around
// it within its segment, the segment, or the whole run. They then read a trace for that range or
// reuse a displayed one, and MeasureAround derives the noise, the window boxes and a baseline.
// FindScanGrid builds a ScanGrid, and WalkScans uses it to turn a half-width counted in scans into
// scan bounds that may cross into neighbouring segments. With rangeMode 2, the MS-file forms
// average one measure per usable segment or group of joined segments. PickPoints supplies the
// block every measure reads, preferring the filtered block when it is asked for and present.
Points PickPoints(const STRUCT_NE_DATA_POINTS* t, bool filtered) {
  Points p;
  if (!t) return p;
  if (filtered && t->filtered && t->filteredCount) {
    p.block = t->filtered;
    p.count = t->filteredCount;
  } else if (t->points) {
    p.block = t->points;
    p.count = t->pointCount;
  }
  return p;
}

// True only with segment blocks, a chan list of kind CHAN_LIST_IGNORED and no scan-function array;
// the grid then steps by 1 instead of by each segment's scan step.
bool EveryScan(const STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chanList, const STRUCT_SCAN_FUN_ARRAY* array) {
  return wf && wf->segmentBlocks && chanList && chanList->kind == CHAN_LIST_IGNORED && !array;
}

namespace {

uint32_t StepOf(const MS_SEGMENT_BLOCK& b, bool everyScan) { return everyScan ? 1u : seg::ScanStep(b); }
// Last scan reachable from firstScan in whole steps: firstScan 10, lastScan 20, step 3 gives 10 +
// 10/3*3 = 19.
uint32_t GridLast(const MS_SEGMENT_BLOCK& b, uint32_t step) {
  return b.firstScan + (b.lastScan - b.firstScan) / step * step;
}

}  // namespace

// With bySegmentTime, the segment is the first one whose time span holds the time, chosen before
// the scan lookup; otherwise it is the first whose scan span holds the looked-up scan. A non-null
// knownScan replaces the lookup. On false, unusable is set only when the matched segment fails
// IsUsable, and g is not touched when the file has no segments.
bool FindScanGrid(STRUCT_WORK_FILE* wf, double time, const STRUCT_CHAN_LIST* chanList,
                  const STRUCT_SCAN_FUN_ARRAY* array, bool bySegmentTime, ScanGrid* g, bool* unusable,
                  const uint32_t* knownScan) {
  // Cleared first, so that a false return reads as an unusable segment only when the code below
  // sets it.
  if (unusable) *unusable = false;
  const int count = seg::Count(wf);
  if (!seg::IsSegmented(wf) || count == 0) return false;
  *g = ScanGrid{};
  g->everyScan = EveryScan(wf, chanList, array);
  if (bySegmentTime) {
    for (int s = 0; s < count && g->segment < 0; ++s)
      if (wf->segmentBlocks[s].startTime <= time && time <= wf->segmentBlocks[s].endTime) g->segment = s;
    if (g->segment < 0) return false;
  }
  uint32_t scan = 0;
  double scanTime = 0;
  if (knownScan)
    scan = *knownScan;
  else if (!KELT_GetScanFromATime(wf, time, &scan, &scanTime, LOOKUP_NEAREST))
    return false;
  // Kept before clamping and snapping; NewMSFileNoise hands it back later as knownScan, so the
  // second pass skips the time lookup.
  g->timeScan = scan;
  if (!bySegmentTime) {
    for (int s = 0; s < count && g->segment < 0; ++s)
      if (wf->segmentBlocks[s].firstScan <= scan && scan <= wf->segmentBlocks[s].lastScan) g->segment = s;
    if (g->segment < 0) return false;
  }
  const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[g->segment];
  if (!seg::IsUsable(b)) {
    if (unusable) *unusable = true;
    return false;
  }
  g->step = StepOf(b, g->everyScan);
  g->first = b.firstScan;
  // The nearest scan may lie just outside a segment found by time.
  const uint32_t segFirst = b.firstScan, segLast = b.lastScan;
  scan = std::clamp(scan, segFirst, segLast);
  // Snaps down onto the segment's grid: firstScan 100, step 4, scan 107 gives 100 + 7/4*4 = 104.
  g->scan = b.firstScan + (scan - b.firstScan) / g->step * g->step;
  g->last = GridLast(b, g->step);
  // Grid scans per second, with segment times scaled by 60: scans 1..600 at step 1 over 0 to 5
  // gives 600 / 300 = 2. The scan count is divided as integers before conversion, so a partial
  // step is dropped.
  const double scans = static_cast<double>((b.lastScan + 1 - b.firstScan) / g->step);
  const double seconds = (b.endTime - b.startTime) * 60.0;
  // A segment of zero length gets rate 0, which RateScaled treats as leaving the width unchanged.
  g->rate = seconds > 0 ? scans / seconds : 0;
  return true;
}

// Widens a width in points to a width in scans when there is more than one scan per second,
// rounding half up: width 50 at rate 2.5 gives 125. A rate of 1 or less, zero, or NaN keeps the
// width. The result is capped at 1000000.
int32_t RateScaled(int32_t width, double rate) {
  if (!(rate > 1.0)) return width;
  const double w = std::trunc(width * rate + 0.5);
  return w > 1e6 ? 1000000 : static_cast<int32_t>(w);
}

// Takes up to steps grid steps to the right, then to the left, from g.scan. Entering a neighbour
// segment costs one step and lands on its firstScan going right or on its grid-last scan going
// left. Going right may always cross into an accepting neighbour; going left may cross only with
// leftMayCross. A walk stops short at the run's ends or at a neighbour that is refused.
ScanWalk WalkScans(const STRUCT_WORK_FILE* wf, const ScanGrid& g, int32_t steps, bool leftMayCross,
                   const STRUCT_SCAN_FUN_ARRAY* array, const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount,
                   const STRUCT_CHAN_LIST* chanList) {
  const int count = seg::Count(wf);
  // A neighbour qualifies when it is usable and holds some of the array's scan functions, or,
  // without an array, when the chan list checks out against it.
  auto accepts = [&](int s) {
    const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[s];
    if (!seg::IsUsable(b)) return false;
    if (array) return SCAN_FUN_AreSomeScanFunsInSegment(wf, static_cast<uint16_t>(s), array, info, infoCount) != 0;
    return KELT_CheckChanListInSegment(chanList, &b) != 0;
  };
  ScanWalk w;
  // Held in 64 bits so that cur + st cannot wrap near the top of the 32-bit scan range.
  uint64_t cur = g.scan;
  int cs = g.segment;
  // The steps that stay in a segment are taken together.
  for (int32_t n = 0; n < steps;) {
    const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[cs];
    const uint32_t st = StepOf(b, g.everyScan);
    const uint64_t last = GridLast(b, st);
    if (cur + st <= last) {
      // Takes every step that fits before last at once: cur 104, last 119, st 4, 10 steps to go
      // gives k = 3, so cur becomes 116 and n becomes 3. The next pass then crosses or stops.
      const uint64_t k = std::min<uint64_t>((last - cur) / st, uint64_t(steps - n));
      cur += k * st;
      n += static_cast<int32_t>(k);
    } else if (cs + 1 < count && accepts(cs + 1)) {
      cur = wf->segmentBlocks[++cs].firstScan;
      ++n;
    } else {
      break;
    }
  }
  w.right = static_cast<uint32_t>(cur);
  w.rightSegment = cs;
  cur = g.scan;
  cs = g.segment;
  for (int32_t n = 0; n < steps;) {
    const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[cs];
    const uint32_t st = StepOf(b, g.everyScan);
    // At least one whole step is left above firstScan in this segment.
    if (cur >= uint64_t{b.firstScan} + st) {
      // Same batching going left: cur 116, firstScan 100, st 4 allows up to 4 steps down to 100.
      const uint64_t k = std::min<uint64_t>((cur - b.firstScan) / st, uint64_t(steps - n));
      cur -= k * st;
      n += static_cast<int32_t>(k);
    } else if (leftMayCross && cs > 0 && accepts(cs - 1)) {
      --cs;
      cur = GridLast(wf->segmentBlocks[cs], StepOf(wf->segmentBlocks[cs], g.everyScan));
      ++n;
    } else {
      break;
    }
  }
  w.left = static_cast<uint32_t>(cur);
  w.leftSegment = cs;
  return w;
}

// True when a walk of steps grid steps from g.scan would run past the segment's first or last grid
// scan on a side that has a neighbour. For example, first 100, scan 108, step 4 leaves 2 steps of
// room on the left, so a walk of 5 steps crosses when the segment is not the first.
bool CrossesSegments(const STRUCT_WORK_FILE* wf, const ScanGrid& g, int32_t steps) {
  const bool roomLeft = (g.scan - g.first) / g.step >= static_cast<uint32_t>(steps);
  const bool roomRight = (g.last - g.scan) / g.step >= static_cast<uint32_t>(steps);
  return (!roomLeft && g.segment > 0) || (!roomRight && g.segment + 1 < seg::Count(wf));
}

// Reuse is allowed when the displayed span covers [t1, t2], or else when it holds at least width
// points in [t1, time) and width points in (time, t2]. Points within 1e-8 of the time count on
// neither side. Points are taken in order, and counting stops at the first one past t2.
bool DisplayedServes(const STRUCT_NE_DATA_POINTS* d, double t1, double t2, double time, int32_t width) {
  if (!d || !d->points || d->pointCount == 0) return false;
  if (d->startTime <= t1 && t2 <= d->endTime) return true;
  int64_t left = 0, right = 0;
  for (uint32_t i = 0; i < d->pointCount; ++i) {
    const double t = NePointAt(d->points, i)->time;
    if (t > t2) break;
    if (std::fabs(t - time) < 1e-8) continue;
    if (t1 <= t && t < time)
      ++left;
    else if (time < t)
      ++right;
  }
  return left >= width && right >= width;
}

// Starts from default preferences. The filter parameters overwrite plotData only when a filter is
// asked for and parameters are given, and memcpy reads sizeof plotData bytes from them.
// effectiveFilter tells the caller whether to filter at all.
void PrefsCopy(uint16_t filter, const void* filterParameters, STRUCT_CHRO_PREFS* prefs, uint16_t* effectiveFilter) {
  *prefs = kelt::prefs::DefaultChroPrefs();
  *effectiveFilter = 0;
  if (filter && filterParameters) {
    std::memcpy(&prefs->plotData, filterParameters, sizeof prefs->plotData);
    *effectiveFilter = 1;
  }
}


// Requires at least one segment as well as the segmented flag, so the segment loops that follow
// always have a block to index.
bool Segmented(const STRUCT_WORK_FILE* wf) { return kelt::seg::IsSegmented(wf) && kelt::seg::Count(wf) > 0; }

// MS kinds count scans; other kinds count points.
uint32_t FilePointCount(const STRUCT_WORK_FILE* wf) { return IsMSKind(wf) ? wf->scanCount : wf->pointCount; }

// A scan beyond the 32-bit range is refused without asking for its time.
bool TimeOfScan(STRUCT_WORK_FILE* wf, uint64_t scan, double* t) {
  return scan <= 0xFFFFFFFFu && KELT_GetTimeOfScan(wf, static_cast<uint32_t>(scan), t);
}

}  // namespace kelt::noise

namespace {

using namespace kelt::noise;  // the trace and grid helpers both noise forms share

// The values of count points from s, read once into a buffer each thread
// keeps (windows read every point n times; a measure allocates nothing).
const double* ValuesOf(const Points& p, uint32_t s, uint32_t count) {
  // The buffer only grows. The returned pointer stays valid until the next ValuesOf call on the
  // same thread, which is why BestWindow fills it once for all of its windows.
  thread_local std::vector<double> values;
  if (values.size() < count) values.resize(count);
  for (uint32_t k = 0; k < count; ++k) values[k] = p.Value(s + k);
  return values.data();
}

// RMS about their mean of n values.
double ValuesRMS(const double* v, uint32_t n) {
  // Population RMS, dividing by n: values 1, 2, 3 have mean 2, squares 2, and RMS sqrt(2/3) ≈
  // 0.816. An n of 0 makes the mean 0/0 and the result NaN.
  double sum = 0;
  for (uint32_t k = 0; k < n; ++k) sum += v[k];
  const double mean = sum / n;
  double squares = 0;
  for (uint32_t k = 0; k < n; ++k) squares += (v[k] - mean) * (v[k] - mean);
  return std::sqrt(squares / n);
}

double WindowRMS(const Points& p, uint32_t s, uint32_t n) { return ValuesRMS(ValuesOf(p, s, n), n); }

// Residual RMS about the fitted line of n points from s.
bool WindowFitRMS(const STRUCT_NE_DATA_POINTS* trace, bool filtered, uint32_t s, uint32_t n, double* rms, double* slope,
                  double* intercept) {
  // KELT_FindFitLine picks its block with the same filtered flag, so the indices s..s+n-1 refer to
  // the same points here. A failed fit, such as all points at one time, fails the window.
  if (!KELT_FindFitLine(trace, filtered ? 1 : 0, s, n, slope, intercept)) return false;
  const Points p = PickPoints(trace, filtered);
  double squares = 0;
  for (uint32_t k = s; k < s + n; ++k) {
    const double r = p.Value(k) - *slope * p.Time(k) - *intercept;
    squares += r * r;
  }
  *rms = std::sqrt(squares / n);
  return true;
}

// The first point at or after the time against its predecessor; a tie
// takes the earlier (or, with tieLater, the later) point.
uint32_t NearestPoint(const Points& p, double time, bool tieLater) {
  for (uint32_t j = 0; j < p.count; ++j) {
    if (p.Time(j) < time) continue;
    if (j == 0) return 0;
    const double after = p.Time(j) - time, before = time - p.Time(j - 1);
    return (tieLater ? after <= before : after < before) ? j : j - 1;
  }
  return p.count - 1;
}

// found stays false until BestWindow stores a window; slope and intercept stay 0 when no fit is
// made.
struct Window {
  bool found = false;
  uint32_t start = 0;
  double rms = 0, slope = 0, intercept = 0;
};

// The window of smallest RMS among n-point windows starting in [first, last];
// the first of equal ones wins.
bool BestWindow(const STRUCT_NE_DATA_POINTS* trace, const Points& p, bool fit, bool filtered, int64_t first,
                int64_t last, uint32_t n, Window* best) {
  // One read covers every window: starts first..last plus n - 1 trailing points. No buffer is read
  // when fitting or when the range is empty.
  const double* values = !fit && first <= last ? ValuesOf(p, static_cast<uint32_t>(first),
                                                          static_cast<uint32_t>(last - first) + n)
                                               : nullptr;
  // An empty range, with first > last, leaves best untouched and still returns true. A single
  // failed fit aborts the whole search with false.
  for (int64_t s = first; s <= last; ++s) {
    Window w;
    w.start = static_cast<uint32_t>(s);
    if (fit) {
      if (!WindowFitRMS(trace, filtered, w.start, n, &w.rms, &w.slope, &w.intercept)) return false;
    } else {
      w.rms = ValuesRMS(values + (s - first), n);
    }
    // The strict < keeps the earliest of equal windows. best is merged into, not reset, so the
    // caller passes a fresh Window.
    if (!best->found || w.rms < best->rms) {
      *best = w;
      best->found = true;
    }
  }
  return true;
}

struct Box {
  double firstTime, lastTime, minimum, maximum, middleTime, middleValue;
};
// Needs n >= 1. The box spans the window's first and last times and its value range; values 3, 7,
// 5 give minimum 3, maximum 7 and middleValue 5.
Box BoxOf(const Points& p, uint32_t s, uint32_t n) {
  Box b{};
  b.firstTime = p.Time(s);
  b.lastTime = p.Time(s + n - 1);
  b.minimum = b.maximum = p.Value(s);
  for (uint32_t k = s + 1; k < s + n; ++k) {
    const double v = p.Value(k);
    if (v < b.minimum)
      b.minimum = v;
    else if (v > b.maximum)
      b.maximum = v;
  }
  b.middleTime = (b.lastTime - b.firstTime) / 2 + b.firstTime;
  b.middleValue = (b.maximum - b.minimum) / 2 + b.minimum;
  return b;
}

void PutLeft(STRUCT_RMS_NOISE* r, const Window& w, const Box& b) {
  r->leftNoise = w.rms;
  // The window start is an index into the block that PickPoints chose, not a scan number.
  r->leftWindow = static_cast<int32_t>(w.start);
  r->leftSlope = w.slope;
  r->leftIntercept = w.intercept;
  r->leftBoxFound = 1;
  r->leftBoxFirstTime = b.firstTime;
  r->leftBoxLastTime = b.lastTime;
  r->leftBoxMinimum = b.minimum;
  r->leftBoxMaximum = b.maximum;
  r->leftBoxMiddleTime = b.middleTime;
  r->leftBoxMiddleValue = b.middleValue;
}
void PutRight(STRUCT_RMS_NOISE* r, const Window& w, const Box& b) {
  r->rightNoise = w.rms;
  r->rightWindow = static_cast<int32_t>(w.start);
  r->rightSlope = w.slope;
  r->rightIntercept = w.intercept;
  r->rightBoxFound = 1;
  r->rightBoxFirstTime = b.firstTime;
  r->rightBoxLastTime = b.lastTime;
  r->rightBoxMinimum = b.minimum;
  r->rightBoxMaximum = b.maximum;
  r->rightBoxMiddleTime = b.middleTime;
  r->rightBoxMiddleValue = b.middleValue;
}

void ZeroResult(STRUCT_RMS_NOISE* r) {
  std::memset(r, 0, sizeof *r);
  // No window found is marked by -1, because 0 is a valid window start.
  r->leftWindow = r->rightWindow = -1;
}

// Integer data of a segmented file: a quieter window than one count is noise 1.
double Floored(double rms, bool segmented, const Points& p) {
  // Data that is not integer, and files without segments, keep their RMS unchanged: 0.4 becomes
  // 1.0 only for integer data of a segmented file.
  return segmented && p.Integer() && rms < 1.0 ? 1.0 : rms;
}

// Inputs of MeasureAround. In any rangeMode but 0, the windows may lie anywhere in the trace.
struct Around {
  double time;
  int32_t halfWidth;  // W: points searched on each side in mode 0
  int32_t window;     // N: points per window
  int16_t rangeMode;
  bool fit;
  bool filtered;  // the caller's filter flag, for the fitted windows
  // Segmented also rounds the noise to a whole number and applies Floored.
  bool segmented;
};

// The smallest-RMS windows on both sides of the point nearest to the time,
// their boxes and the baseline under the peak.
bool MeasureAround(const STRUCT_NE_DATA_POINTS* trace, const Around& a, STRUCT_RMS_NOISE* r) {
  // Prefers the filtered block whenever the trace carries one, whatever a.filtered says;
  // a.filtered steers only the fitted windows.
  const Points p = PickPoints(trace, true);
  if (!p || a.window < 1) return false;
  const int64_t count = p.count, n = a.window;
  const int64_t i = NearestPoint(p, a.time, false);
  r->peakTime = p.Time(static_cast<uint32_t>(i));
  r->peakValue = p.Value(static_cast<uint32_t>(i));
  // Defaults for range modes other than 0: left starts from 0 and right starts up to count - n.
  int64_t leftFirst = 0, rightLast = count - n;
  if (a.rangeMode == 0) {
    // For example, count 1000, i 500, halfWidth 50 and n 10 give left starts 450..490 and right
    // starts 501..541, the last right window ending at point 550.
    leftFirst = std::max<int64_t>(0, i - a.halfWidth);
    rightLast = std::min<int64_t>(count, i + 1 + a.halfWidth) - n;
  }
  // Neither side includes the peak point: left windows end by i - 1, and right ones begin at i +
  // 1.
  const int64_t rightFirst = i + 1;
  // The max keeps each start range from inverting; a side with fewer than n points is skipped by
  // the checks below instead.
  const int64_t leftLast = std::max(i - n, leftFirst);
  rightLast = std::max(rightLast, rightFirst);
  Window left, right;
  // A side is searched only when it has at least n points: i - leftFirst points before the peak,
  // or count - rightFirst after it.
  if (i - leftFirst >= n && !BestWindow(trace, p, a.fit, a.filtered, leftFirst, leftLast, a.window, &left))
    return false;
  if (count - rightFirst >= n && !BestWindow(trace, p, a.fit, a.filtered, rightFirst, rightLast, a.window, &right))
    return false;
  if (left.found) left.rms = Floored(left.rms, a.segmented, p);
  if (right.found) right.rms = Floored(right.rms, a.segmented, p);
  if (!left.found && !right.found) return false;
  double noise = left.found && right.found ? (left.rms + right.rms) / 2 : left.found ? left.rms : right.rms;
  // Rounded half up to a whole count on segmented files, for example 2.5 becomes 3.
  if (a.segmented) noise = std::trunc(noise + 0.5);
  r->noiseFound = 1;
  r->noise = noise;
  if (left.found) PutLeft(r, left, BoxOf(p, left.start, a.window));
  if (right.found) PutRight(r, right, BoxOf(p, right.start, a.window));
  // The baseline is the line through the two box middles, read at the peak time: middles (1.0, 10)
  // and (3.0, 14) with a peak at 2.5 give 10 + 4 * 1.5 / 2 = 13.
  if (left.found && right.found) {
    const double dt = r->rightBoxMiddleTime - r->leftBoxMiddleTime;
    // Two boxes at one time give no line: their mean level serves.
    r->baseline = dt != 0 ? r->leftBoxMiddleValue + (r->rightBoxMiddleValue - r->leftBoxMiddleValue) *
                                                        (r->peakTime - r->leftBoxMiddleTime) / dt
                          : (r->leftBoxMiddleValue + r->rightBoxMiddleValue) / 2;
  } else {
    // With one side only, that side's middle level is the baseline.
    r->baseline = left.found ? r->leftBoxMiddleValue : r->rightBoxMiddleValue;
  }
  r->baselineFound = 1;
  return true;
}

// The older estimate: 5-point windows over the whole trace, the quietest one.
bool MeasureOldWay(const STRUCT_NE_DATA_POINTS* trace, double time, bool fit, bool filtered, bool segmented,
                   STRUCT_RMS_NOISE* r) {
  const Points p = PickPoints(trace, true);
  if (!p) return false;
  uint32_t i = p.count - 1;
  // Unlike NearestPoint, a tie goes to the earlier point, and the last point is never traded for
  // its predecessor. A time past all points picks the last point.
  for (uint32_t j = 0; j < p.count; ++j) {
    if (p.Time(j) < time) continue;
    i = j;
    if (j != 0 && j != p.count - 1 && p.Time(j) - time >= time - p.Time(j - 1)) i = j - 1;
    break;
  }
  r->peakTime = p.Time(i);
  r->peakValue = p.Value(i);
  // Windows of 5 points, or of all points when there are fewer, are tried at every start in the
  // trace. The quietest one is reported on the left side only.
  const uint32_t n = std::min<uint32_t>(5, p.count);
  Window best;
  if (!BestWindow(trace, p, fit, filtered, 0, int64_t{p.count} - n, n, &best) || !best.found) return false;
  best.rms = Floored(best.rms, segmented, p);
  PutLeft(r, best, BoxOf(p, best.start, n));
  r->noise = segmented ? std::trunc(best.rms + 0.5) : best.rms;
  r->noiseFound = 1;
  // The baseline is that window's middle level, wherever it lies relative to the peak.
  r->baseline = r->leftBoxMiddleValue;
  r->baselineFound = 1;
  return true;
}

// Range of a file without segments: W points each side of the time's point.
bool PointRange(STRUCT_WORK_FILE* wf, double time, int32_t w, double* t1, double* t2) {
  uint32_t p = 0;
  double pt = 0;
  // The point nearest the time is the centre of the range.
  if (!GetPointFromATime(wf, time, &p, &pt, LOOKUP_NEAREST)) return false;
  // With fewer than w points before it, the range starts at the file's start time.
  if (p < static_cast<uint32_t>(w))
    *t1 = wf->startTime;
  else if (!GetTimeOfPoint(wf, p - static_cast<uint32_t>(w), t1))
    return false;
  // The right bound sits w + 1 points past the centre: point 10 with w 400 ends at point 411, or
  // at the file's end time when that is past the last point.
  const uint64_t right = uint64_t{p} + static_cast<uint32_t>(w) + 1;
  if (right >= FilePointCount(wf))
    *t2 = wf->endTime;
  else if (!GetTimeOfPoint(wf, static_cast<uint32_t>(right), t2))
    return false;
  return true;
}

// The default is 50. In mode 0, a setting from 50 to 1000 gives half of it, for example 300 gives
// 150, and a file without segments gets at least 400.
int32_t SearchHalfWidth(int16_t rangeMode, bool segmented) {
  int32_t w = 50;
  if (rangeMode == 0) {
    const int32_t setting = kelt::lib::Settings().searchWindowWidth;
    if (setting >= 50 && setting <= 1000) w = setting / 2;
    if (!segmented) w = std::max(w, 400);
  }
  return w;
}
// Window width from settings, kept within 1..49 points.
int32_t NoiseWindow() { return std::clamp(kelt::lib::Settings().noiseWindowWidth, 1, 49); }

// A trace by times, filtered when asked; null when unreadable or too short.
STRUCT_NE_DATA_POINTS* ReadByTimes(STRUCT_WORK_FILE* wf, double t1, double t2, uint16_t dataType,
                                   const STRUCT_MASS_LIST* selection, const STRUCT_CHAN_LIST* chanList,
                                   uint16_t nonMsOption, uint16_t filter, const STRUCT_CHRO_PREFS* prefs) {
  // The filter is applied in place only when both a filter and preferences are given. The caller
  // frees the trace through TraceHolder.
  STRUCT_NE_DATA_POINTS* t = MakeDataPointsStruct(wf, t1, t2, 2000, static_cast<int16_t>(dataType),
                                                  static_cast<int16_t>(nonMsOption), chanList, selection);
  if (t && filter && prefs) FilterDataPointsStruct(t, &prefs->plotData);
  return t;
}

// The older display forms: the range in scans, always read anew.
bool OlderForm(bool oldWay, STRUCT_WORK_FILE* wf, double time, uint16_t dataType, const STRUCT_MASS_LIST* selection,
               const STRUCT_CHAN_LIST* chanList, uint16_t nonMsOption, int16_t fit, int16_t rangeMode, uint16_t filter,
               const STRUCT_CHRO_PREFS* prefs, STRUCT_RMS_NOISE* result) {
  // result is zeroed before the other checks, so every failure leaves zeros with both windows at
  // -1.
  if (!result) return false;
  ZeroResult(result);
  if (!wf) return false;
  const bool segmented = Segmented(wf);
  // Files without segments always take the range of mode 0.
  if (!segmented) rangeMode = 0;
  const int32_t w = SearchHalfWidth(rangeMode, segmented), n = NoiseWindow();
  double t1 = 0, t2 = 0;
  if (segmented && rangeMode == 2) {
    t1 = wf->startTime;
    t2 = wf->endTime;
  } else if (!segmented) {
    if (!PointRange(wf, time, w, &t1, &t2)) return false;
  } else {
    // The time's segment is the first whose time span holds it; an unusable segment is not
    // measured.
    int g = -1;
    for (int s = 0; s < kelt::seg::Count(wf) && g < 0; ++s)
      if (wf->segmentBlocks[s].startTime <= time && time <= wf->segmentBlocks[s].endTime) g = s;
    if (g < 0 || !kelt::seg::IsUsable(wf->segmentBlocks[g])) return false;
    const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[g];
    if (rangeMode == 1) {
      t1 = b.startTime;
      t2 = b.endTime;
    } else {
      uint32_t s = 0;
      double st = 0;
      if (!KELT_GetScanFromATime(wf, time, &s, &st, LOOKUP_NEAREST)) return false;
      const uint32_t step = kelt::seg::ScanStep(b);
      // Margins count the segment's scan step, except when the chan list is of kind
      // CHAN_LIST_IGNORED or the step is 1.
      const int64_t factor = (!chanList || chanList->kind != CHAN_LIST_IGNORED) && step != 1 ? step : 1;
      // Margin in scans each side: w 150, n 9 and factor 2 give (150 + 9) * 2 = 318, or 150 * 2 +
      // 8 = 308 the old way.
      const int64_t margin = oldWay ? w * factor + 8 : (w + n) * factor;
      const int64_t lo = int64_t{s} - margin, hi = int64_t{s} + margin;
      // A bound past the segment's scans falls back to the segment's own start or end time.
      if (lo < int64_t{b.firstScan})
        t1 = b.startTime;
      else if (!TimeOfScan(wf, static_cast<uint64_t>(lo), &t1))
        return false;
      if (hi > int64_t{b.lastScan})
        t2 = b.endTime;
      else if (!TimeOfScan(wf, static_cast<uint64_t>(hi), &t2))
        return false;
    }
  }
  TraceHolder read;
  read.trace = ReadByTimes(wf, t1, t2, dataType, selection, chanList, nonMsOption, filter, prefs);
  // Traces with fewer than 3 points are not measured.
  if (!read.trace || read.trace->pointCount < 3) return false;
  if (oldWay) return MeasureOldWay(read.trace, time, fit != 0, filter != 0, segmented, result);
  return MeasureAround(read.trace, {time, w, n, rangeMode, fit != 0, filter != 0, segmented}, result);
}

}  // namespace

// ---- Range forms ------------------------------------------------------------------

namespace {

// Points with from <= time, up to the first one after to.
bool CountRange(const Points& p, double from, double to, uint32_t* first, uint32_t* n) {
  *n = 0;
  // Relies on ascending times and stops at the first point past to. first is set only when a point
  // falls inside the range.
  for (uint32_t i = 0; i < p.count; ++i) {
    const double t = p.Time(i);
    if (t > to) break;
    if (t < from) continue;
    if (*n == 0) *first = i;
    ++*n;
  }
  // At least 2 points are needed for a range to count.
  return *n >= 2;
}

// The range forms: the points in [from, to] of the picked block measured by
// `measure`, with their count (also on failure) and first and last times.
template <typename Measure>
bool MeasureRange(const STRUCT_NE_DATA_POINTS* trace, bool filtered, double from, double to, double* value,
                  uint32_t* pointCount, double* firstTime, double* lastTime, Measure measure) {
  // pointCount is written even when there are too few points; value and the times are written only
  // when the measure succeeds.
  const Points p = PickPoints(trace, filtered);
  if (!p || !value || !pointCount || !firstTime || !lastTime) return false;
  uint32_t first = 0, n = 0;
  const bool enough = CountRange(p, from, to, &first, &n);
  *pointCount = n;
  if (!enough) return false;
  double measured = 0;
  if (!measure(p, first, n, &measured)) return false;
  *value = measured;
  *firstTime = p.Time(first);
  *lastTime = p.Time(first + n - 1);
  return true;
}

}  // namespace

// Least-squares line of value on time over count points from first, with values centred on their
// mean before the sums and the mean added back into the intercept. Points (0,1), (1,3), (2,5) give
// ybar 3, sx 3, sxx 5, sy 0, sxy 4 and d 6. The slope is then 12 / 6 = 2, and the intercept is -12
// / 6 + 3 = 1.
KELT_API BOOL KELT_FindFitLine(const STRUCT_NE_DATA_POINTS* trace, int16_t filtered, uint32_t first, uint32_t count,
                               double* slope, double* intercept) {
  return Guarded([&] {
    const Points p = PickPoints(trace, filtered != 0);
    // The range check runs in 64 bits, so first + count cannot wrap.
    if (!p || !slope || !intercept || count == 0 || uint64_t{first} + count > p.count) return false;
    // count * 8 is computed in 32 bits for AllocBlock; this rejects counts whose byte size would
    // wrap.
    if (uint64_t{count} * 8 > 0xFFFFFFFFu) return false;
    auto* x = static_cast<double*>(AllocBlock(count * 8));
    auto* y = static_cast<double*>(AllocBlock(count * 8));
    if (!x || !y) {
      if (x) FreeBlock(x);
      if (y) FreeBlock(y);
      return false;
    }
    double ybar = 0;
    for (uint32_t k = 0; k < count; ++k) {
      x[k] = p.Time(first + k);
      y[k] = p.Value(first + k);
      ybar += y[k];
    }
    ybar /= count;
    double sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const double yc = y[k] - ybar;
      sx += x[k];
      sxx += x[k] * x[k];
      sy += yc;
      sxy += x[k] * yc;
    }
    FreeBlock(x);
    FreeBlock(y);
    const double n = count, d = n * sxx - sx * sx;
    // One point, or points at one time, give no line.
    if (!(d != 0) || !std::isfinite(d)) return false;
    const double b = (n * sxy - sx * sy) / d, a = (sy * sxx - sx * sxy) / d + ybar;
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    *slope = b;
    *intercept = a;
    return true;
  });
}

KELT_API BOOL KELT_CalRMSNoise(uint32_t, double fromTime, double toTime, const STRUCT_NE_DATA_POINTS* trace,
                               uint16_t filtered, int16_t fit, double* rms, uint32_t* pointCount, double* firstTime,
                               double* lastTime) {
  return Guarded([&] {
    // The first parameter is unnamed and never read. Without fit, this is the RMS about the mean
    // of the range; with fit, it is the RMS of the residuals about the fitted line.
    return MeasureRange(trace, filtered != 0, fromTime, toTime, rms, pointCount, firstTime, lastTime,
                        [&](const Points& p, uint32_t first, uint32_t n, double* value) {
                          if (!fit) {
                            *value = WindowRMS(p, first, n);
                            return true;
                          }
                          double slope, intercept;
                          return WindowFitRMS(trace, filtered != 0, first, n, value, &slope, &intercept);
                        });
  });
}

KELT_API BOOL KELT_CalPPNoise(uint32_t, double fromTime, double toTime, const STRUCT_NE_DATA_POINTS* trace,
                              uint16_t filtered, int16_t fit, double* pp, uint32_t* pointCount, double* firstTime,
                              double* lastTime) {
  return Guarded([&] {
    // Peak-to-peak is the largest minus the smallest value in the range, taken about the fitted
    // line with fit: values 2, 5, 3 give 3.
    return MeasureRange(trace, filtered != 0, fromTime, toTime, pp, pointCount, firstTime, lastTime,
                        [&](const Points& p, uint32_t first, uint32_t n, double* value) {
                          double slope = 0, intercept = 0;
                          if (fit && !KELT_FindFitLine(trace, static_cast<int16_t>(filtered != 0), first, n, &slope,
                                                       &intercept))
                            return false;
                          // Signed residuals: absolute ones would fold the noise about the line onto
                          // itself and measure a fraction of its span.
                          double lo = 0, hi = 0;
                          for (uint32_t k = first; k < first + n; ++k) {
                            const double v = fit ? p.Value(k) - slope * p.Time(k) - intercept : p.Value(k);
                            // The first point seeds both lo and hi, so negative residuals are
                            // kept.
                            if (k == first) lo = hi = v;
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                          }
                          *value = hi - lo;
                          return true;
                        });
  });
}

// ---- Around a time --------------------------------------------------------------------

KELT_API BOOL KELT_CalRMSNoiseForDisplay(STRUCT_WORK_FILE* wf, double time, uint16_t dataType,
                                         const STRUCT_MASS_LIST* selection, const STRUCT_CHAN_LIST* chanList,
                                         uint16_t nonMsOption, int16_t fit, int16_t rangeMode, uint16_t filter,
                                         const STRUCT_CHRO_PREFS* prefs, STRUCT_RMS_NOISE* result) {
  // The range margin is (w + n) scans around the time, and the measure is MeasureAround.
  return Guarded([&] {
    return OlderForm(false, wf, time, dataType, selection, chanList, nonMsOption, fit, rangeMode, filter, prefs,
                     result);
  });
}

KELT_API BOOL KELT_OldWay_CalRMSNoiseForDisplay(STRUCT_WORK_FILE* wf, double time, uint16_t dataType,
                                                const STRUCT_MASS_LIST* selection, const STRUCT_CHAN_LIST* chanList,
                                                uint16_t nonMsOption, int16_t fit, int16_t rangeMode, uint16_t filter,
                                                const STRUCT_CHRO_PREFS* prefs, STRUCT_RMS_NOISE* result) {
  // The old way: a margin of w scans plus 8, and the quietest 5-point window over the whole trace.
  return Guarded([&] {
    return OlderForm(true, wf, time, dataType, selection, chanList, nonMsOption, fit, rangeMode, filter, prefs, result);
  });
}

// For a segmented file in mode 0, the range comes from a scan walk: the half-width is scaled by
// the scan rate, walked right into accepting neighbours and left within the segment. A displayed
// trace is measured when it serves the range, and an array's trace is read through its scan
// functions. A non-null timeScan replaces the time lookup. The scaled w also sets the reuse test
// and the search half-width.
bool kelt::noise::NewRMSForDisplay(STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* displayed, double time,
                                   uint16_t dataType, const STRUCT_MASS_LIST* selection,
                                   const STRUCT_CHAN_LIST* chanList, uint16_t nonMsOption,
                                   const STRUCT_SCAN_FUN_ARRAY* array, int16_t fit, int16_t rangeMode, uint16_t filter,
                                   const STRUCT_CHRO_PREFS* prefs, const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount,
                                   const uint32_t* timeScan, STRUCT_RMS_NOISE* result) {
  {
    if (!result) return false;
    ZeroResult(result);
    // A scan-function array cannot be used without its info.
    if (!wf || (array && !info)) return false;
    const bool segmented = Segmented(wf);
    if (!segmented) rangeMode = 0;
    int32_t w = SearchHalfWidth(rangeMode, segmented);
    double t1 = 0, t2 = 0;
    if (segmented && rangeMode == 2) {
      t1 = wf->startTime;
      t2 = wf->endTime;
    } else if (!segmented) {
      if (!PointRange(wf, time, w, &t1, &t2)) return false;
    } else {
      ScanGrid g;
      if (!kelt::noise::FindScanGrid(wf, time, chanList, array, true, &g, nullptr, timeScan)) return false;
      const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[g.segment];
      if (rangeMode == 1) {
        t1 = b.startTime;
        t2 = b.endTime;
      } else {
        // For example, a half-width of 150 at 2 scans per second becomes 300 scans.
        w = kelt::noise::RateScaled(w, g.rate);
        const kelt::noise::ScanWalk walk = kelt::noise::WalkScans(wf, g, w, false, array, info, infoCount, chanList);
        // A walk that stopped at the segment's grid-last scan widens the range to the segment's
        // end, its lastScan or endTime.
        const bool toSegmentEnd = walk.rightSegment == g.segment && walk.right == g.last;
        // Without a displayed trace or an array, the scans are read directly, so the scan-to-time
        // conversions below are skipped.
        if (!displayed && !array) {
          // Nothing to compare times with: the scans from end to end are the
          // trace the two times would give, read without looking them up.
          TraceHolder read;
          read.trace = KELT_ReadTraceFromMSData(wf, walk.left, toSegmentEnd ? b.lastScan : walk.right,
                                                static_cast<int16_t>(dataType), chanList, selection);
          if (read.trace && filter && prefs) FilterDataPointsStruct(read.trace, &prefs->plotData);
          if (!read.trace || read.trace->pointCount < 3) return false;
          return MeasureAround(read.trace, {time, w, NoiseWindow(), rangeMode, fit != 0, filter != 0, segmented},
                               result);
        }
        // A walk back to the segment's first scan takes the segment's start time.
        if (walk.left == g.first)
          t1 = b.startTime;
        else if (!TimeOfScan(wf, walk.left, &t1))
          return false;
        if (toSegmentEnd)
          t2 = b.endTime;
        else if (!TimeOfScan(wf, walk.right, &t2))
          return false;
      }
    }
    TraceHolder read;
    const STRUCT_NE_DATA_POINTS* trace = displayed;
    if (!kelt::noise::DisplayedServes(displayed, t1, t2, time, w)) {
      // A scan-function trace can only be read through its scan functions.
      if (array) {
        // infoCount is capped at 0x7FFF to fit int16_t. The filter is passed only when preferences
        // are given.
        read.trace = SCAN_FUN_FastReadTimeRange(
            t1, t2, info, static_cast<int16_t>(std::min<uint16_t>(infoCount, 0x7FFF)), wf, array, selection,
            prefs ? static_cast<int16_t>(filter != 0) : 0, prefs ? &prefs->plotData : nullptr);
      } else {
        read.trace = ReadByTimes(wf, t1, t2, dataType, selection, chanList, nonMsOption, filter, prefs);
      }
      if (!read.trace || read.trace->pointCount < 3) return false;
      trace = read.trace;
    }
    return MeasureAround(trace, {time, w, NoiseWindow(), rangeMode, fit != 0, filter != 0, segmented}, result);
  }
}

KELT_API BOOL KELT_NewCalRMSNoiseForDisplay(STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* displayed, double time,
                                            uint16_t dataType, const STRUCT_MASS_LIST* selection,
                                            const STRUCT_CHAN_LIST* chanList, uint16_t nonMsOption,
                                            const STRUCT_SCAN_FUN_ARRAY* array, int16_t fit, int16_t rangeMode,
                                            uint16_t filter, const STRUCT_CHRO_PREFS* prefs,
                                            const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount,
                                            STRUCT_RMS_NOISE* result) {
  return Guarded([&] {
    // No known scan is passed, so the time is always looked up.
    return kelt::noise::NewRMSForDisplay(wf, displayed, time, dataType, selection, chanList, nonMsOption, array, fit,
                                         rangeMode, filter, prefs, info, infoCount, nullptr, result);
  });
}

// ---- MS data files ----------------------------------------------------------------

KELT_API BOOL KELT_Ex_CalRMSNoiseForMSFile(STRUCT_WORK_FILE* wf, double time, uint16_t dataType,
                                           const STRUCT_MASS_LIST* selection, const STRUCT_CHAN_LIST* chanList,
                                           int16_t fit, int16_t rangeMode, uint16_t filter,
                                           const void* filterParameters, double* noise) {
  return Guarded([&] {
    // Only segmented files are measured. Every measure uses nonMsOption 0.
    if (!noise || !Segmented(wf)) return false;
    STRUCT_CHRO_PREFS prefs;
    uint16_t useFilter = 0;
    kelt::noise::PrefsCopy(filter, filterParameters, &prefs, &useFilter);
    STRUCT_RMS_NOISE r;
    // Any mode but 2 is a single measure at the time.
    if (rangeMode != 2) {
      if (!KELT_CalRMSNoiseForDisplay(wf, time, dataType, selection, chanList, 0, fit, rangeMode, useFilter, &prefs,
                                      &r))
        return false;
      *noise = r.noise;
      return true;
    }
    // Mode 2 gives the mean of one mode-1 measure per usable segment that the chan list can use. A
    // segment that fails to measure fails the whole call, and no measured segments gives noise 0
    // with true.
    const int32_t n = NoiseWindow();
    double sum = 0;
    int measured = 0;
    for (int s = 0; s < kelt::seg::Count(wf); ++s) {
      const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[s];
      if (!kelt::seg::IsUsable(b) || !kelt::seg::ChanListUsableOn(chanList, b)) continue;
      uint32_t scans = b.lastScan - b.firstScan + 1;
      // The count is in grid scans unless the chan list is of kind CHAN_LIST_IGNORED.
      if (!chanList || chanList->kind != CHAN_LIST_IGNORED) scans /= kelt::seg::ScanStep(b);
      // Segments with more than 5n + 1 scans are measured at their midpoint, others at their
      // start: n 9 sets the threshold at 46.
      const double at = scans > uint32_t(5 * n + 1) ? (b.endTime - b.startTime) / 2 + b.startTime : b.startTime;
      if (!KELT_CalRMSNoiseForDisplay(wf, at, dataType, selection, chanList, 0, fit, 1, useFilter, &prefs, &r))
        return false;
      sum += r.noise;
      ++measured;
    }
    *noise = measured ? sum / measured : 0;
    return true;
  });
}

KELT_API BOOL KELT_CalRMSNoiseForMSFile(STRUCT_WORK_FILE* wf, double time, uint16_t dataType,
                                        const STRUCT_MASS_LIST* selection, const STRUCT_CHAN_LIST* chanList,
                                        int16_t fit, int16_t rangeMode, double* noise) {
  // Same as the Ex form, with no filter.
  return KELT_Ex_CalRMSNoiseForMSFile(wf, time, dataType, selection, chanList, fit, rangeMode, 0, nullptr, noise);
}

namespace kelt::noise {

// Settles which scan functions and which array the measures use, then leaves each measure to the
// measure callback. When a walk of 50 scans, rate-scaled, would cross segments with an array or a
// listed chan list, scan functions are needed: if none were given they are read from the file, and
// failure returns false. With a listed chan list and no array, an array is built for the time's
// segment. made frees whatever was built on every return.
bool NewMSFileNoise(STRUCT_WORK_FILE* wf, double time, const STRUCT_CHAN_LIST* chanList,
                    const STRUCT_SCAN_FUN_ARRAY* array, int16_t rangeMode, uint16_t filter,
                    const void* filterParameters, const STRUCT_SCAN_FUN_INFO* info, int16_t infoCount,
                    const MeasureAt& measure, double* noise) {
  if (!Segmented(wf)) return false;
  ScanGrid g;
  bool unusable = false;
  // bySegmentTime is false here: the segment is found by the scan nearest the time.
  const bool found = FindScanGrid(wf, time, chanList, array, false, &g, &unusable);
  // A time in an unusable segment is measured by nothing but the segment groups.
  if (!found && !unusable) return false;
  // A rate of 1 or less, including 0, keeps 50.
  const int32_t w = RateScaled(50, g.rate);
  const bool crossing =
      found && CrossesSegments(wf, g, w) && (array || (chanList && chanList->kind == CHAN_LIST_LISTED));
  struct Made {
    STRUCT_SCAN_FUN_INFO* info = nullptr;
    STRUCT_SCAN_FUN_ARRAY* array = nullptr;
    ~Made() {
      if (info) FreeBlock(info);
      if (array) FreeBlock(array);
    }
  } made;
  const STRUCT_SCAN_FUN_INFO* useInfo = info;
  int16_t useCount = info ? infoCount : 0;
  if (!useInfo && crossing) {
    // Without the scan functions (none, or not read) a crossing is not measured.
    if (PD_ReadScanFunInfoForDataFile(wf, 0, &made.info, &useCount) != SCAN_FUN_INFO_FOUND || !made.info)
      return false;
    useInfo = made.info;
  }
  // A negative count is taken as none.
  if (useCount < 0) useCount = 0;
  const STRUCT_SCAN_FUN_ARRAY* useArray = array;
  if (found && !useArray && useInfo && chanList && chanList->kind == CHAN_LIST_LISTED) {
    made.array = SCAN_FUN_GetScanFunArrayForChanList(wf, static_cast<int16_t>(g.segment), useInfo, useCount, chanList);
    useArray = made.array;
  }
  STRUCT_CHRO_PREFS prefs;
  uint16_t useFilter = 0;
  PrefsCopy(filter, filterParameters, &prefs, &useFilter);
  const uint16_t count16 = static_cast<uint16_t>(useCount);
  if (rangeMode != 2)
    return measure(time, rangeMode, useArray, useInfo, count16, &prefs, useFilter, found ? &g.timeScan : nullptr,
                   noise);

  const int count = seg::Count(wf);
  // A segment joins a group when it is usable and the chan list can use it, or, with an array,
  // when a chan list can be derived for it from the array.
  auto joins = [&](int s) {
    const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[s];
    if (!seg::IsUsable(b)) return false;
    if (!useArray) return seg::ChanListUsableOn(chanList, b);
    STRUCT_CHAN_LIST scratch;
    return SCAN_FUN_GetChanListForSegment(useArray, static_cast<int16_t>(s), useInfo, useCount, &scratch) != 0;
  };
  double sum = 0;
  int groups = 0;
  // Consecutive joining segments form one group, measured once: with segments 1, 2 and 4 joining,
  // groups [1,2] and [4] give two measures.
  for (int s = 0; s < count;) {
    if (!joins(s)) {
      ++s;
      continue;
    }
    int e = s;
    while (e + 1 < count && joins(e + 1)) ++e;
    // The middle of a group may fall in the gap between two of its segments,
    // where no segment holds it: it is measured at the nearer segment edge.
    const double middle = TOL_GetSegmentTime(
        wf, (wf->segmentBlocks[e].endTime - wf->segmentBlocks[s].startTime) / 2 + wf->segmentBlocks[s].startTime);
    double one = 0;
    // With an array, each group is measured in mode 2; without one, it is measured in mode 0
    // around the group's middle.
    const bool ok = useArray ? measure(middle, 2, useArray, useInfo, count16, &prefs, useFilter, nullptr, &one)
                             : measure(middle, 0, nullptr, nullptr, 0, &prefs, useFilter, nullptr, &one);
    // A single failed group fails the whole call, and no groups gives noise 0.
    if (!ok) return false;
    sum += one;
    ++groups;
    s = e + 1;
  }
  *noise = groups ? sum / groups : 0;
  return true;
}

}  // namespace kelt::noise

KELT_API BOOL KELT_NewCalRMSNoiseForMSFile(STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* displayed, double time,
                                           uint16_t dataType, const STRUCT_MASS_LIST* selection,
                                           const STRUCT_CHAN_LIST* chanList, const STRUCT_SCAN_FUN_ARRAY* array,
                                           int16_t fit, int16_t rangeMode, uint16_t filter,
                                           const void* filterParameters, const STRUCT_SCAN_FUN_INFO* info,
                                           int16_t infoCount, double* noise) {
  // A null noise returns 0 without any work. Otherwise noise is zeroed first, so every failure
  // leaves it at 0.
  if (!noise) return 0;
  *noise = 0;
  return Guarded([&] {
    // The scan-function plot type is used only when the caller passed an array; an array built by
    // NewMSFileNoise is read with dataType.
    const uint16_t type = array ? uint16_t{DATA_TYPE_SCAN_FUN_PLOT} : dataType;
    auto measure = [&](double at, int16_t mode, const STRUCT_SCAN_FUN_ARRAY* a, const STRUCT_SCAN_FUN_INFO* i,
                       uint16_t n, const STRUCT_CHRO_PREFS* prefs, uint16_t useFilter, const uint32_t* timeScan,
                       double* out) {
      STRUCT_RMS_NOISE r;
      if (!kelt::noise::NewRMSForDisplay(wf, displayed, at, a ? type : dataType, selection, chanList, 0, a, fit, mode,
                                         useFilter, prefs, i, n, timeScan, &r))
        return false;
      *out = r.noise;
      return true;
    };
    return kelt::noise::NewMSFileNoise(wf, time, chanList, array, rangeMode, filter, filterParameters, info, infoCount,
                                       measure, noise);
  });
}
