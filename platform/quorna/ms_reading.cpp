// Traces and scan spectra of stored MS data.
#include "quorna/ms_reading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace quorna {

namespace {

bool ChannelListed(const STRUCT_CHAN_LIST& list, uint32_t function) {
  const uint16_t count = list.count;  // packed: copied, not bound
  const uint16_t n = std::min<uint16_t>(count, CHAN_LIST_MAX_ENTRIES);
  for (uint16_t k = 0; k < n; ++k)
    if (function >= list.entries[k].low && function <= list.entries[k].high) return true;
  return false;
}

// Kind of a channel list, treating none as "ignored"; -1 for a bad list.
int ChannelKind(const STRUCT_CHAN_LIST* channels) {
  if (!channels) return CHAN_LIST_IGNORED;
  if (channels->kind > CHAN_LIST_IGNORED) return -1;
  if (channels->kind == CHAN_LIST_LISTED && (channels->count == 0 || channels->count > CHAN_LIST_MAX_ENTRIES))
    return -1;
  return static_cast<int>(channels->kind);
}

bool Takes(const Image& img, const STRUCT_CHAN_LIST* channels, int kind, uint32_t i) {
  return kind != CHAN_LIST_LISTED || ChannelListed(*channels, img.FunctionOf(i));
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

// Stored totals are unsigned; a damaged file may hold more than a point can.
int64_t AsPointValue(uint64_t v) { return v > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(v); }

struct Interval {
  double low, high;  // [low, high)
  // Rows of the whole masses at and above low (see Image::MassStartRow),
  // or null; whole: the lower one's mass.
  std::atomic<uint16_t>* below = nullptr;
  std::atomic<uint16_t>* above = nullptr;
  double whole = 0;
};

double MassAt(const uint8_t* masses, uint32_t k) {
  double m;
  std::memcpy(&m, masses + 8ull * k, 8);
  return m;
}

// First of the points [lo, hi) whose mass is not below m; hi when none.
uint32_t FirstNotBelow(const uint8_t* masses, uint32_t lo, uint32_t hi, double m) {
  // The compiler keeps the jumps: one scan's probes are much like the last
  // one's, and a chain of selections that waits on each load costs more.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const bool below = MassAt(masses, mid) < m;
    lo = below ? mid + 1 : lo;
    hi = below ? hi : mid;
  }
  return lo;
}

// Where interval r starts among scan i's n points, its search begun at k.
// From the whole-mass rows where they know the scan: a walk over the few
// points between them. Else by halving, and the rows learn the scan.
inline __attribute__((always_inline)) uint32_t IntervalStart(uint32_t i, uint32_t n, const uint8_t* masses,
                                                             const Interval& r, uint32_t k) {
  constexpr uint32_t kWalk = 8;  // longer stretches are halved
  if (r.below) {
    const uint32_t a = std::max<uint32_t>(r.below[i].load(std::memory_order_relaxed), k);
    const uint32_t b = r.above[i].load(std::memory_order_relaxed);
    if (a <= b && b <= n) {
      if (b - a > kWalk) return FirstNotBelow(masses, a, b, r.low);
      uint32_t at = a;
      while (at < b && MassAt(masses, at) < r.low) ++at;
      return at;
    }
  }
  const uint32_t at = FirstNotBelow(masses, k, n, r.low);
  if (r.below) {
    // Masses ascend: the whole mass lies at or before, the next one at or
    // after; most often a point or two away.
    uint32_t a = at, b = at;
    for (uint32_t s = 0; s < kWalk && a > 0 && MassAt(masses, a - 1) >= r.whole; ++s) --a;
    if (a > 0 && MassAt(masses, a - 1) >= r.whole) a = FirstNotBelow(masses, 0, a, r.whole);
    for (uint32_t s = 0; s < kWalk && b < n && MassAt(masses, b) < r.whole + 1; ++s) ++b;
    if (b < n && MassAt(masses, b) < r.whole + 1) b = FirstNotBelow(masses, b, n, r.whole + 1);
    r.below[i].store(static_cast<uint16_t>(a), std::memory_order_relaxed);
    r.above[i].store(static_cast<uint16_t>(b), std::memory_order_relaxed);
  }
  return at;
}

// Sum of the intensities of scan i's n points inside the disjoint, sorted
// intervals; *firstAt: where the first interval starts among the points.
inline __attribute__((always_inline)) int64_t SumInIntervals(uint32_t i, uint32_t n, const uint8_t* points,
                                                             const std::vector<Interval>& iv, uint32_t* firstAt) {
  const uint8_t* masses = points;
  const uint8_t* values = points + 8ull * n;
  int64_t sum = 0;
  uint32_t k = 0;
  bool first = true;
  for (const Interval& r : iv) {
    const uint32_t lo = IntervalStart(i, n, masses, r, k);
    if (first) *firstAt = lo, first = false;
    for (k = lo; k < n; ++k) {
      if (MassAt(masses, k) >= r.high) break;
      uint32_t v;
      std::memcpy(&v, values + 4ull * k, 4);
      sum += v;
    }
  }
  return sum;
}

// Asks for the lines where the intervals start in scan j, as the rows know
// them: a trace of a long run then waits on no scan's points. A hint only.
inline void HintStarts(const uint8_t* at, uint64_t n, uint32_t j, const std::vector<Interval>& iv) {
  for (const Interval& r : iv) {
    if (!r.below) continue;
    const uint64_t a = r.below[j].load(std::memory_order_relaxed);
    if (a >= n) continue;
    __builtin_prefetch(at + 8 * a);
    __builtin_prefetch(at + 8 * n + 4 * a);
  }
}

// First scan position whose time is not below t (or, FirstAfter, above
// it); ScanCount() when there is none. Times must ascend.
uint32_t FirstAtOrAfter(const Image& img, double t) {
  uint32_t lo = 0, hi = img.ScanCount();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (img.Time(mid) < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

uint32_t FirstAfter(const Image& img, double t) {
  uint32_t lo = 0, hi = img.ScanCount();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (img.Time(mid) <= t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

constexpr uint32_t kAhead = 3;       // scans between a hint and its use
constexpr uint32_t kRowsAhead = 16;  // the same for hints from the rows

// One trace made from an image: the mass list read into what each scan
// gives, the scans the request covers, then a walk that suits the channels.
class TraceWalk {
 public:
  TraceWalk(const Image& img, const STRUCT_CHAN_LIST* channels, int ckind, const STRUCT_MASS_LIST& masses, Trace& out)
      : img_(img), channels_(channels), ckind_(ckind), masses_(masses), mkind_(masses.kind), out_(out) {}

  // False for a mass list the image cannot serve.
  bool TakeMasses();
  enum class Window { kBad, kEmpty, kScans };
  Window TakeWindow(const MS_TRACE_REQUEST& request, const double* extractFrom);
  // False when a scan cannot be read.
  bool Walk();

 private:
  bool TakeRanges();
  // A damaged scan time is no point of a trace, as it is none of an
  // extract: its point would be drawn back at that time.
  bool InWindow(uint32_t i) const {
    return !img_.TimeDamaged(i) && (!byTime_ || (img_.Time(i) >= t0_ && img_.Time(i) <= t1_));
  }
  // Function and cycle of a scan position as the walk counts them: from
  // the extract's first scan in the segment that holds it.
  bool InOriginSegment(uint32_t i) const { return originSegment_ >= 0 && img_.SegmentOf(i) == originSegment_; }
  bool TakesScan(uint32_t i) const;
  bool CycleOf(uint32_t i, uint32_t& first, uint32_t& last) const;
  const MS_SCAN_HEADER* HeaderOf(uint32_t i);
  inline __attribute__((always_inline)) void HintAhead(uint32_t i, const MS_SCAN_HEADER* header, const uint8_t* at);
  inline __attribute__((always_inline)) bool PointsOf(uint32_t i, uint8_t& state, const uint8_t*& at);
  inline __attribute__((always_inline)) TracePoint ValueOf(uint32_t i);
  void Emit(const TracePoint& p, uint32_t i);
  bool EachOwnCycle() const;
  bool IonTraceInPlace();
  void IonTraceFromMemory(TracePoint* o, const uint8_t* base);
  bool ScanByScan();
  bool CycleByCycle();

  const Image& img_;
  const STRUCT_CHAN_LIST* channels_;
  const int ckind_;
  const STRUCT_MASS_LIST& masses_;
  const uint32_t mkind_;
  Trace& out_;
  int extra_ = -1;
  std::vector<Interval> intervals_;
  std::vector<Image::MassRow> rows_;  // held while the trace reads them
  // Scan positions and times the request covers.
  uint32_t from_ = 0, to_ = 0;
  bool byTime_ = false;
  // Read as an extract of the window would show it: the extract ends with
  // the window, so a cycle the window's end cuts is unfinished there.
  bool asExtract_ = false;
  double t0_ = 0, t1_ = 0;
  // The extract's first scan position and its segment, where that scan
  // does not start its segment; -1 otherwise.
  uint32_t origin_ = 0;
  int originSegment_ = -1;
  // Headers and points through the image's kept blocks, without copies.
  Image::BlockCursor headerCursor_, pointsCursor_;
  std::shared_ptr<const Bytes> runHold_;
  const uint8_t* run_ = nullptr;
  MS_SCAN_HEADER own_{};
  // A scan that cannot be read fails the whole trace.
  bool unreadable_ = false;
  const uint8_t* points_ = nullptr;
  const MS_SCAN_HEADER* read_ = &own_;  // header of the scan read last
  uint32_t found_ = 0;                  // where the masses' window began in it
  const uint8_t* hintBase_ = nullptr;
  bool any_ = false;
};

bool TraceWalk::TakeMasses() {
  if (mkind_ == MASS_LIST_RANGES) {
    if (!TakeRanges()) return false;
  } else if (mkind_ == MASS_LIST_ION_TIME) {
    extra_ = 0;
  } else if (mkind_ >= MASS_LIST_EXTRA_COLUMN) {
    if (mkind_ - MASS_LIST_EXTRA_COLUMN >= MS_MAX_EXTRA_COLUMNS) return false;
    extra_ = static_cast<int>(mkind_ - MASS_LIST_EXTRA_COLUMN);
  }
  if (extra_ >= 0 && extra_ >= img_.Info().extraColumnCount) return false;
  out_.isDouble = extra_ >= 0 || mkind_ == MASS_LIST_BASE_PEAK_ION;
  return true;
}

// The ranges widened by the window, sorted and merged, each with the rows
// of its whole masses where the image keeps them.
bool TraceWalk::TakeRanges() {
  if (masses_.count == 0 || masses_.count > MASS_LIST_MAX_RANGES) return false;
  double w = std::isfinite(masses_.window) && masses_.window > 0 ? masses_.window : 0.5;
  for (uint16_t k = 0; k < masses_.count; ++k) {
    const MASS_RANGE& r = masses_.ranges[k];
    if (!std::isfinite(r.low) || !std::isfinite(r.high) || r.high < r.low) return false;
    intervals_.push_back({r.low - w, r.high + w});
  }
  std::sort(intervals_.begin(), intervals_.end(), [](auto& a, auto& b) { return a.low < b.low; });
  std::vector<Interval> merged;
  for (const Interval& r : intervals_) {
    if (!merged.empty() && r.low <= merged.back().high) merged.back().high = std::max(merged.back().high, r.high);
    else merged.push_back(r);
  }
  intervals_.swap(merged);
  for (Interval& r : intervals_) {
    r.whole = std::floor(r.low);
    Image::MassRow below = img_.MassStartRow(r.whole), above = img_.MassStartRow(r.whole + 1);
    if (!below || !above) continue;
    r.below = below.get();
    r.above = above.get();
    rows_.push_back(std::move(below));
    rows_.push_back(std::move(above));
  }
  return true;
}

bool TraceWalk::TakesScan(uint32_t i) const {
  if (ckind_ != CHAN_LIST_LISTED) return true;
  if (!InOriginSegment(i)) return ChannelListed(*channels_, img_.FunctionOf(i));
  return ChannelListed(*channels_, (i - origin_) % img_.Segment(uint32_t(originSegment_)).functionCount);
}

bool TraceWalk::CycleOf(uint32_t i, uint32_t& first, uint32_t& last) const {
  if (!InOriginSegment(i)) return img_.CycleOf(i, first, last);
  const MS_SEGMENT_BLOCK& seg = img_.Segment(uint32_t(originSegment_));
  const uint32_t functions = seg.functionCount, segLast = seg.lastScan;
  const uint32_t start = img_.FirstScan() + (i - (i - origin_) % functions);
  return CycleWithin(start, functions, segLast, img_.FirstScan(), first, last);
}

TraceWalk::Window TraceWalk::TakeWindow(const MS_TRACE_REQUEST& request, const double* extractFrom) {
  if (img_.ScanCount() == 0) return Window::kEmpty;
  if (request.kind == MS_TRACE_BY_SCANS) {
    uint32_t a = std::max(request.scans.first, img_.FirstScan());
    uint32_t b = std::min(request.scans.last, img_.LastScan());
    if (a > b) return Window::kEmpty;
    from_ = a - img_.FirstScan();
    to_ = b - img_.FirstScan();
  } else if (request.kind == MS_TRACE_BY_TIMES) {
    t0_ = request.times.from;
    t1_ = request.times.to;
    if (!(t0_ <= t1_)) return Window::kEmpty;  // also NaN
    byTime_ = true;
    from_ = 0;
    to_ = img_.ScanCount() - 1;
    if (img_.TimesAscend()) {
      // Only the scans inside the window are walked: a short piece of a
      // long run costs its own scans, not the run's.
      from_ = FirstAtOrAfter(img_, t0_);
      const uint32_t past = FirstAfter(img_, t1_);
      if (past <= from_) return Window::kEmpty;
      to_ = past - 1;
    }
  } else {
    return Window::kBad;
  }
  if (extractFrom && img_.TimesAscend()) {
    asExtract_ = true;
    // Scans before the extract's first are not in it.
    const uint32_t first = FirstAtOrAfter(img_, *extractFrom);
    if (first >= img_.ScanCount()) return Window::kEmpty;
    from_ = std::max(from_, first);
    if (from_ > to_) return Window::kEmpty;
    const int s = img_.SegmentOf(first);
    if (s >= 0) {
      const MS_SEGMENT_BLOCK& seg = img_.Segment(uint32_t(s));
      const uint32_t segFirst = seg.firstScan, functions = seg.functionCount;
      if (functions > 1 && segFirst < img_.FirstScan() + first) origin_ = first, originSegment_ = s;
    }
  }
  return Window::kScans;
}

const MS_SCAN_HEADER* TraceWalk::HeaderOf(uint32_t i) {
  // The window's headers in one piece; a scan of a cycle the window cuts
  // may lie outside it.
  const MS_SCAN_HEADER* h =
      run_ && i >= from_ && i <= to_
          ? reinterpret_cast<const MS_SCAN_HEADER*>(run_ + uint64_t{i - from_} * MS_SCAN_HEADER_SIZE)
          : img_.HeaderAt(i, headerCursor_);
  return h && Image::HeaderSound(*h) ? h : nullptr;
}

// On a first walk (the scan's header read just now), the header and points
// of the scan a few ahead most likely follow these in the same block: ask
// for them early, where the window lay in the scan before. A hint only;
// never read through. Later walks find the points in the cache, where hints
// only cost.
void TraceWalk::HintAhead(uint32_t i, const MS_SCAN_HEADER* header, const uint8_t* at) {
  if (i + kAhead >= img_.ScanCount()) return;
  const uintptr_t aheadHeader = reinterpret_cast<uintptr_t>(header) + kAhead * MS_SCAN_HEADER_SIZE;
  uintptr_t aheadPoints = reinterpret_cast<uintptr_t>(at);
  for (uint32_t a = 0; a < kAhead; ++a) aheadPoints += uintptr_t{MS_EXCHANGE_ENTRY_SIZE} * img_.PointCount(i + a);
  const uint64_t n = img_.PointCount(i + kAhead);
  const uint64_t where = std::min<uint64_t>(found_, n ? n - 1 : 0);
  __builtin_prefetch(reinterpret_cast<const void*>(aheadHeader));
  __builtin_prefetch(reinterpret_cast<const void*>(aheadPoints + 8 * where));
  __builtin_prefetch(reinterpret_cast<const void*>(aheadPoints + 8 * n + 4 * where));
}

// The scan's state (see Image::StateOf) and its points; false when either
// cannot be had.
bool TraceWalk::PointsOf(uint32_t i, uint8_t& state, const uint8_t*& at) {
  state = img_.StateOf(i);
  const MS_SCAN_HEADER* header = nullptr;
  if (state == Image::kStateUnknown) state = img_.NoteHeader(i, header = img_.HeaderAt(i, headerCursor_));
  if (!(state & Image::kStateSound) || !(at = img_.Points(i, pointsCursor_))) return false;
  if (header) HintAhead(i, header, at);
  return true;
}

// Only mass ranges need the points; the rest is in the scan's header.
TracePoint TraceWalk::ValueOf(uint32_t i) {
  TracePoint p{img_.Time(i), 0, {0}};
  if (mkind_ == MASS_LIST_RANGES) {
    // The header only for its soundness and saturation, kept per scan
    // once read: later traces walk the points alone.
    uint8_t state;
    if (!PointsOf(i, state, points_)) {
      unreadable_ = true;
      return p;
    }
    read_ = &own_;
    if (state & Image::kStateSaturated) p.flag = 1;
    const uint32_t j = i + kRowsAhead;
    if (hintBase_ && j >= from_ && j <= to_)
      HintStarts(hintBase_ + img_.PointsOffset(j), img_.PointCount(j), j, intervals_);
    p.value.i = SumInIntervals(i, img_.PointCount(i), points_, intervals_, &found_);
    return p;
  }
  read_ = HeaderOf(i);
  if (!read_) {
    read_ = &own_;
    unreadable_ = true;
    return p;
  }
  const MS_SCAN_HEADER& h = *read_;
  if (h.flags & MS_SCAN_FLAG_SATURATED) p.flag = 1;
  switch (mkind_) {
    case MASS_LIST_TOTAL_ION: p.value.i = AsPointValue(h.totalIon); break;
    case MASS_LIST_BASE_PEAK_ION: p.value.d = h.basePeakMass; break;
    case MASS_LIST_BASE_PEAK_INTENSITY: p.value.i = h.basePeakIntensity; break;
    default: {
      double v = 0;
      if (extra_ < h.extraCount) std::memcpy(&v, reinterpret_cast<const uint8_t*>(&h.extra) + 8 * extra_, 8);
      p.value.d = v;
    }
  }
  return p;
}

void TraceWalk::Emit(const TracePoint& p, uint32_t i) {
  if (!any_) out_.firstScan = img_.FirstScan() + i;
  out_.lastScan = img_.FirstScan() + i;
  any_ = true;
  out_.points.push_back(p);
}

// Whether every scan of the window is its own cycle (segments of one scan
// function).
bool TraceWalk::EachOwnCycle() const {
  for (uint32_t i = from_; i <= to_; ++i) {
    const int sg = img_.SegmentOf(i);
    if (sg >= 0 && img_.Segment(static_cast<uint32_t>(sg)).functionCount != 1) return false;
  }
  return true;
}

bool TraceWalk::Walk() {
  // Values from the headers alone: the window's headers in one piece, so
  // that only those not read before are read.
  run_ = mkind_ != MASS_LIST_RANGES ? img_.HeaderRun(from_, to_, runHold_) : nullptr;
  // Where the points are all in memory already, hints from the rows.
  hintBase_ = mkind_ == MASS_LIST_RANGES ? img_.PointsInMemory(from_, to_) : nullptr;
  out_.points.reserve(to_ - from_ + 1);
  // Merged channels over scans that are each their own cycle give a point
  // a scan, as ignored channels do: the work file asks for merged channels,
  // and most runs scan one function.
  if ((ckind_ == CHAN_LIST_IGNORED || (ckind_ == CHAN_LIST_MERGED && EachOwnCycle())) && mkind_ == MASS_LIST_RANGES)
    return IonTraceInPlace();
  if (ckind_ == CHAN_LIST_IGNORED) return ScanByScan();
  return CycleByCycle();
}

// The common ion trace, a point a scan, written in place: the walk over the
// points is all it costs.
bool TraceWalk::IonTraceInPlace() {
  out_.points.resize(to_ - from_ + 1);
  TracePoint* o = out_.points.data();
  uint32_t made = 0, firstAt = 0, lastAt = 0;
  // Later walks, every scan's header known sound and its points in
  // memory: a scan costs its offset and the points around its ranges.
  // Scans whose times ascend are in the window from first to last; a
  // damaged time among them is walked past.
  const uint8_t* base = (!byTime_ || img_.TimesAscend()) && !img_.AnyTimeDamaged(from_, to_)
                            ? img_.PointsInMemory(from_, to_)
                            : nullptr;
  for (uint32_t i = from_; i <= to_ && base; ++i)
    if (!(img_.StateOf(i) & Image::kStateSound)) base = nullptr;
  if (base) {
    IonTraceFromMemory(o, base);
    return true;
  }
  for (uint32_t i = from_; i <= to_; ++i) {
    if (!InWindow(i)) continue;
    uint8_t state;
    const uint8_t* at = nullptr;
    if (!PointsOf(i, state, at)) {
      out_.points.resize(made);
      return false;
    }
    TracePoint& p = o[made++];
    p.time = img_.Time(i);
    p.flag = state & Image::kStateSaturated ? 1 : 0;
    p.value.i = SumInIntervals(i, img_.PointCount(i), at, intervals_, &found_);
    if (made == 1) firstAt = i;
    lastAt = i;
  }
  out_.points.resize(made);
  if (made) out_.firstScan = img_.FirstScan() + firstAt, out_.lastScan = img_.FirstScan() + lastAt;
  return true;
}

void TraceWalk::IonTraceFromMemory(TracePoint* o, const uint8_t* base) {
  const Image& img = img_;
  const uint32_t from = from_, to = to_;
  auto each = [&](auto sum) __attribute__((always_inline)) {
    for (uint32_t i = from; i <= to; ++i) {
      const uint32_t j = i + kRowsAhead;
      if (j <= to) HintStarts(base + img.PointsOffset(j), img.PointCount(j), j, intervals_);
      TracePoint& p = o[i - from];
      p.time = img.Time(i);
      p.flag = img.StateOf(i) & Image::kStateSaturated ? 1 : 0;
      p.value.i = sum(i, img.PointCount(i), base + img.PointsOffset(i));
    }
  };
  if (intervals_.size() == 1) {
    // One range, the most asked for: its bounds stay in registers.
    const Interval r = intervals_.front();
    each([&](uint32_t i, uint32_t n, const uint8_t* at) __attribute__((always_inline)) {
      int64_t sum = 0;
      for (uint32_t k = IntervalStart(i, n, at, r, 0); k < n && MassAt(at, k) < r.high; ++k) {
        uint32_t v;
        std::memcpy(&v, at + 8ull * n + 4ull * k, 4);
        sum += v;
      }
      return sum;
    });
  } else {
    each([&](uint32_t i, uint32_t n, const uint8_t* at) __attribute__((always_inline)) {
      return SumInIntervals(i, n, at, intervals_, &found_);
    });
  }
  out_.firstScan = img.FirstScan() + from, out_.lastScan = img.FirstScan() + to;
}

bool TraceWalk::ScanByScan() {
  for (uint32_t i = from_; i <= to_ && !unreadable_; ++i)
    if (InWindow(i)) Emit(ValueOf(i), i);
  return !unreadable_;
}

// Merged and listed channels: one point per cycle, the cycle's scans added.
// An unfinished cycle (a run stopped inside it) makes no point: its scans
// are not a cycle's total, as they are no average's. A cycle the window
// cuts is read whole, its point kept where the window holds the point's
// own scan (as the whole run's trace has it) and left out elsewhere: part
// of a cycle would give the ions of its other groups as 0, never acquired.
bool TraceWalk::CycleByCycle() {
  const uint32_t last = img_.ScanCount() - 1;
  for (uint32_t i = from_; i <= to_;) {
    uint32_t cf, cl;
    const bool whole = CycleOf(i, cf, cl) && cl <= last && !(asExtract_ && cl > to_);
    if (!whole) {
      if (cl >= to_) break;
      i = cl + 1;
      continue;
    }
    bool have = false;
    TracePoint acc{};
    uint32_t at = i, accBase = 0;
    for (uint32_t j = cf; j <= cl; ++j) {
      if (!TakesScan(j)) continue;
      TracePoint p = ValueOf(j);
      if (unreadable_) return false;
      // Only the base peak's ion needs its intensity: no other kind touches it.
      const uint32_t base = mkind_ == MASS_LIST_BASE_PEAK_ION ? read_->basePeakIntensity : 0;
      if (!have) {
        acc = p;
        at = j;
        accBase = base;
        have = true;
        continue;
      }
      acc.flag |= p.flag;
      switch (mkind_) {
        case MASS_LIST_TOTAL_ION:
        case MASS_LIST_RANGES: acc.value.i = SaturatingAdd(acc.value.i, p.value.i); break;
        case MASS_LIST_BASE_PEAK_INTENSITY:
          if (p.value.i > acc.value.i) acc.value = p.value;
          break;
        case MASS_LIST_BASE_PEAK_ION:
          // The ion of the largest base peak so far in the cycle.
          if (base > accBase) acc.value = p.value, accBase = base;
          break;
        default: break;  // extra columns: the cycle's first value
      }
    }
    if (have && at >= from_ && at <= to_ && InWindow(at)) Emit(acc, at);
    if (cl >= to_) break;
    i = cl + 1;
  }
  return true;
}

}  // namespace

namespace {

// The walk's masses and window taken from the request; kBad when the
// image cannot serve it. Nothing of the scans is read.
TraceWalk::Window Prepare(TraceWalk& walk, const MS_TRACE_REQUEST& request, const double* extractFrom) {
  if (!walk.TakeMasses()) return TraceWalk::Window::kBad;
  return walk.TakeWindow(request, extractFrom);
}

}  // namespace

bool MakeTrace(const Image& img, const MS_TRACE_REQUEST& request, const STRUCT_CHAN_LIST* channels,
               const STRUCT_MASS_LIST* masses, Trace& out, const double* extractFrom) {
  out = Trace{};
  const int ckind = ChannelKind(channels);
  if (ckind < 0 || !masses) return false;
  TraceWalk walk(img, channels, ckind, *masses, out);
  switch (Prepare(walk, request, extractFrom)) {
    case TraceWalk::Window::kBad: return false;
    case TraceWalk::Window::kEmpty: return true;
    case TraceWalk::Window::kScans: break;
  }
  return walk.Walk();
}

bool TraceRequestSound(const Image& img, const MS_TRACE_REQUEST& request, const STRUCT_CHAN_LIST* channels,
                       const STRUCT_MASS_LIST* masses) {
  const int ckind = ChannelKind(channels);
  if (ckind < 0 || !masses) return false;
  Trace unused;
  TraceWalk walk(img, channels, ckind, *masses, unused);
  return Prepare(walk, request, nullptr) != TraceWalk::Window::kBad;
}

bool ScanAtTimeByWalk(const Image& img, double t, uint32_t mode, const STRUCT_CHAN_LIST* channels,
                      uint32_t& picked) {
  const int ckind = ChannelKind(channels);
  if (ckind < 0) return false;
  bool found = false;
  double best = 0;
  for (uint32_t i = 0; i < img.ScanCount(); ++i) {
    if (!Takes(img, channels, ckind, i)) continue;
    double ti = img.Time(i);
    if (mode == MS_PICK_AT_OR_BEFORE) {
      if (ti <= t && (!found || ti >= best)) picked = i, best = ti, found = true;
    } else if (mode == MS_PICK_AT_OR_AFTER) {
      if (ti >= t && (!found || ti < best)) picked = i, best = ti, found = true;
    } else {
      double d = std::fabs(ti - t);
      if (!found || d < best) picked = i, best = d, found = true;
    }
  }
  return found;
}

bool ScanAtTime(const Image& img, double t, uint32_t mode, const STRUCT_CHAN_LIST* channels, uint32_t& picked) {
  if (!img.TimesAscend()) return ScanAtTimeByWalk(img, t, mode, channels, picked);
  const int ckind = ChannelKind(channels);
  if (ckind < 0) return false;
  const uint32_t n = img.ScanCount();
  // First position in [lo, hi) whose time is not below (or, past, above) t.
  auto bound = [&](uint32_t lo, uint32_t hi, double at, bool past) {
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (past ? img.Time(mid) <= at : img.Time(mid) < at)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  auto takes = [&](uint32_t i) { return Takes(img, channels, ckind, i); };
  const uint32_t above = bound(0, n, t, true);  // first position after t
  // Before or at t: the latest time taken, and of the scans at that time
  // the first (for the nearest) or the last (at or before).
  bool haveBefore = false;
  uint32_t before = 0;
  for (uint32_t i = above; i-- > 0;)
    if (takes(i)) {
      before = i, haveBefore = true;
      break;
    }
  // After t: the first scan taken.
  bool haveAfter = false;
  uint32_t after = 0;
  for (uint32_t i = above; i < n; ++i)
    if (takes(i)) {
      after = i, haveAfter = true;
      break;
    }
  if (mode == MS_PICK_AT_OR_BEFORE) {
    if (!haveBefore) return false;
    picked = before;
    return true;
  }
  if (mode == MS_PICK_AT_OR_AFTER) {
    // At t counts as after: the first scan taken at t, else the first past it.
    for (uint32_t i = bound(0, above, t, false); i < above; ++i)
      if (takes(i)) return picked = i, true;
    if (!haveAfter) return false;
    picked = after;
    return true;
  }
  if (haveBefore) {
    // The first scan as near: far from t, earlier times may round to the
    // same distance.
    const double nearest = std::fabs(img.Time(before) - t);
    uint32_t lo = 0, hi = before;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (std::fabs(img.Time(mid) - t) > nearest)
        lo = mid + 1;
      else
        hi = mid;
    }
    for (uint32_t i = lo;; ++i)
      if (takes(i)) {
        before = i;
        break;
      }
  }
  if (!haveBefore && !haveAfter) return false;
  // On equal distances the earlier scan wins, as it comes first.
  if (haveBefore && (!haveAfter || std::fabs(img.Time(before) - t) <= std::fabs(img.Time(after) - t)))
    picked = before;
  else
    picked = after;
  return true;
}

bool ResolveScan(const Image& img, const MS_SCAN_REQUEST& request, const STRUCT_CHAN_LIST* channels,
                 std::vector<uint32_t>& members) {
  members.clear();
  const int ckind = ChannelKind(channels);
  if (ckind < 0 || img.ScanCount() == 0) return false;
  uint32_t picked = 0;
  if (request.kind == MS_SCAN_BY_NUMBER) {
    if (!img.HasScan(request.scan)) return false;
    picked = request.scan - img.FirstScan();
  } else if (request.kind == MS_SCAN_BY_TIME) {
    if (!std::isfinite(request.time)) return false;
    const uint32_t mode = request.mode ? request.mode : MS_PICK_NEAREST;
    if (!ScanAtTime(img, request.time, mode, channels, picked)) return false;
  } else {
    return false;
  }
  if (ckind == CHAN_LIST_IGNORED) {
    members.push_back(picked);
    return true;
  }
  uint32_t cf, cl;
  img.CycleOf(picked, cf, cl);
  for (uint32_t j = cf; j <= cl; ++j)
    if (Takes(img, channels, ckind, j)) members.push_back(j);
  return !members.empty();
}

std::vector<Peak> AddSpectra(const std::vector<std::vector<Peak>>& spectra) {
  std::vector<Peak> all;
  for (const auto& s : spectra) all.insert(all.end(), s.begin(), s.end());
  std::stable_sort(all.begin(), all.end(), [](const Peak& a, const Peak& b) { return a.mass < b.mass; });
  std::vector<Peak> out;
  for (const Peak& p : all) {
    if (!out.empty() && out.back().mass == p.mass) {
      uint64_t sum = uint64_t{out.back().intensity} + p.intensity;
      out.back().intensity = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
      out.back().flag |= p.flag;
    } else {
      out.push_back(p);
    }
  }
  return out;
}

bool CombineScans(const Image& img, const std::vector<uint32_t>& members, MS_SCAN_HEADER& header,
                  std::vector<Peak>& peaks) {
  ScanView scan;
  if (members.empty() || !img.Scan(members.front(), scan)) return false;
  header = scan.Header();
  if (members.size() == 1) {
    scan.Peaks(peaks);
    header.pointCount = static_cast<uint32_t>(peaks.size());
    return true;
  }
  std::vector<std::vector<Peak>> spectra(members.size());
  uint64_t total = 0;
  for (size_t k = 0; k < members.size(); ++k) {
    if (!img.Scan(members[k], scan)) return false;
    scan.Peaks(spectra[k]);
    uint64_t t = scan.Header().totalIon;
    total = total > UINT64_MAX - t ? UINT64_MAX : total + t;
  }
  peaks = AddSpectra(spectra);
  SummariseInto(peaks, header);
  header.totalIon = total;
  return true;
}

uint32_t ScanBufferPeaks(const Image* img) {
  const uint32_t most = 4 * MS_MAX_SCAN_POINTS;
  if (!img) return most;
  uint64_t want = std::max<uint64_t>({uint64_t{img->MaxCyclePoints()}, 2ull * img->MaxPoints(), 256});
  return static_cast<uint32_t>(std::min<uint64_t>(want, most));
}

}  // namespace quorna
