// Peak-to-peak noise and signal-to-noise from five-point stretches.
#include "spectra/pp_noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik32/orvik32.h"
#include "spectra/segment_checks.h"

namespace {

using namespace kelt::noise;  // the trace and grid helpers both noise forms share

// A block from the shared allocator for the length of a scope.
struct Scratch {
  double* p = nullptr;
  explicit Scratch(uint64_t bytes) {
    if (bytes <= 0xFFFFFFFFu) p = static_cast<double*>(AllocBlock(static_cast<uint32_t>(bytes)));
  }
  Scratch(const Scratch&) = delete;
  ~Scratch() {
    if (p) FreeBlock(p);
  }
};

struct Stretch {
  double range, middle, centre;
};
static_assert(sizeof(Stretch) == 24);

// Moves the `places` smallest keys of s[0..n) to the front in ascending
// order exactly as a selection sort with whole swaps does (each place takes
// the first of the lowest behind it), in O(n log n): a tree over the
// positions keeps the first position of the lowest key below each node.
// Kept for keys that do not order (NaN), where only the steps themselves say
// what the selection does.
bool SelectToFrontByTree(Stretch* s, uint32_t n, uint32_t places, double Stretch::*key) {
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  if (n == 0 || places == 0) return true;
  uint32_t size = 1;
  while (size < n) size *= 2;
  // Keys by position (settled places hold +inf) and the tree of winners.
  Scratch block(uint64_t{size} * sizeof(double) + uint64_t{2} * size * sizeof(uint32_t));
  if (!block.p) return false;
  double* keys = block.p;
  auto* tree = reinterpret_cast<uint32_t*>(block.p + size);
  for (uint32_t k = 0; k < size; ++k) keys[k] = k < n ? s[k].*key : HUGE_VAL;
  // The left position wins ties: it comes first.
  auto better = [&](uint32_t a, uint32_t b) { return b != kNone && (a == kNone || keys[b] < keys[a]) ? b : a; };
  for (uint32_t k = 0; k < size; ++k) tree[size + k] = k < n ? k : kNone;
  for (uint32_t node = size - 1; node >= 1; --node) tree[node] = better(tree[2 * node], tree[2 * node + 1]);
  auto update = [&](uint32_t pos, uint32_t leaf) {
    uint32_t node = size + pos;
    tree[node] = leaf;
    for (node /= 2; node >= 1; node /= 2) tree[node] = better(tree[2 * node], tree[2 * node + 1]);
  };
  for (uint32_t i = 0; i < places && i < n; ++i) {
    const uint32_t best = tree[1];
    std::swap(s[i], s[best]);
    if (best != i) {
      keys[best] = keys[i];  // the displaced stretch's key
      update(best, best);
    }
    update(i, kNone);  // this place is settled
  }
  return true;
}

struct Entry {
  double key;
  uint32_t id;
};
static_assert(sizeof(Entry) == 16);

// The ranking's working arrays, kept by each thread and grown to the
// largest trace it met: a measure per compound costs no allocation.
struct Ranking {
  std::vector<Stretch> stretches;
  std::vector<Entry> byMiddle, byRange;
  std::vector<uint32_t> ids, pos, who, front;
  std::vector<double> values;
  // SortByKey's table of keys and its groups.
  std::vector<uint64_t> slotKey;
  std::vector<uint32_t> slotStamp, slotGroup, groupOf, groupAt;
  std::vector<double> distinct;
  std::vector<Entry> grouped;
  uint32_t stamp = 0;
  // ReplayByCounts' keys, counts and groups.
  std::vector<uint32_t> small, members, counts, order;
  std::vector<double> twice, pairs;
  static Ranking& Mine() {
    thread_local Ranking r;
    return r;
  }
  template <typename T>
  static T* Room(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
  }
};

// Of entries[0..n), moves those up to the key at place `places` (ties with
// it included) to the front; returns how many there are.
uint32_t CutAtPlaces(Entry* e, uint32_t n, uint32_t places) {
  std::nth_element(e, e + (places - 1), e + n, [](const Entry& x, const Entry& y) { return x.key < y.key; });
  const double last = e[places - 1].key;
  uint32_t taken = places;
  for (uint32_t k = places; k < n; ++k)
    if (e[k].key == last) std::swap(e[taken++], e[k]);
  return taken;
}

// Entries[0..n) ordered by key, in place or in the ranking's room. Counts
// from a detector take few distinct values: then the entries are grouped
// through a table of their keys instead of compared, and those of one key
// keep their order.
Entry* SortByKey(Ranking& r, Entry* e, uint32_t n) {
  auto byTable = [&]() -> Entry* {
    if (n < 32 || n > 8192) return nullptr;
    uint32_t bits = 1;
    while ((1u << bits) < 2 * n) ++bits;
    const uint32_t size = 1u << bits, limit = n / 2;
    uint64_t* slotKey = Ranking::Room(r.slotKey, size);
    uint32_t* slotStamp = Ranking::Room(r.slotStamp, size);
    uint32_t* slotGroup = Ranking::Room(r.slotGroup, size);
    uint32_t* groupOf = Ranking::Room(r.groupOf, n);
    double* distinct = Ranking::Room(r.distinct, limit);
    if (++r.stamp == 0) {
      std::fill(r.slotStamp.begin(), r.slotStamp.end(), 0u);
      r.stamp = 1;
    }
    uint32_t groups = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const double value = e[k].key + 0.0;  // -0 and 0 are one key
      uint64_t key;
      std::memcpy(&key, &value, sizeof key);
      uint32_t slot = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
      while (slotStamp[slot] == r.stamp && slotKey[slot] != key) slot = (slot + 1) & (size - 1);
      if (slotStamp[slot] != r.stamp) {
        if (groups == limit) return nullptr;  // keys mostly distinct
        slotStamp[slot] = r.stamp;
        slotKey[slot] = key;
        slotGroup[slot] = groups;
        distinct[groups++] = value;
      }
      groupOf[k] = slotGroup[slot];
    }
    // The groups in key order, then where each begins.
    uint32_t* order = Ranking::Room(r.groupAt, 2 * size_t{groups});
    uint32_t* start = order + groups;
    for (uint32_t g = 0; g < groups; ++g) order[g] = g, start[g] = 0;
    std::sort(order, order + groups, [&](uint32_t x, uint32_t y) { return distinct[x] < distinct[y]; });
    for (uint32_t k = 0; k < n; ++k) ++start[groupOf[k]];
    for (uint32_t g = 0, at = 0; g < groups; ++g) {
      const uint32_t count = start[order[g]];
      start[order[g]] = at;
      at += count;
    }
    Entry* out = Ranking::Room(r.grouped, n);
    for (uint32_t k = 0; k < n; ++k) out[start[groupOf[k]]++] = e[k];
    return out;
  };
  if (Entry* grouped = byTable()) return grouped;
  std::sort(e, e + n, [](const Entry& x, const Entry& y) { return x.key < y.key; });
  return e;
}

// The selection of SelectToFrontByTree without taking every step, for keys
// that order. ids[0..n) is the arrangement (entry ids are places in it);
// entries[0..taken) are the stretches up to the last placed key, as
// CutAtPlaces leaves them. The stretches of one key are taken in the order
// of their places when the first of them is taken, for no stretch of that
// key moves before its turn once the smaller keys are placed; each taking
// swaps the stretch at the place being filled out to where the taken one
// stood. So only those stretches are ordered, and the swaps are replayed on
// places alone. The first `places` ids of the result go to out.
void ReplaySelection(Ranking& r, Entry* cut, uint32_t taken, const uint32_t* ids, uint32_t n, uint32_t places,
                     uint32_t* out) {
  Entry* const entries = SortByKey(r, cut, taken);
  uint32_t* pos = Ranking::Room(r.pos, n);
  uint32_t* who = Ranking::Room(r.who, n);
  for (uint32_t k = 0; k < n; ++k) pos[k] = who[k] = k;
  const auto byPlace = [&](const Entry& a, const Entry& b) { return pos[a.id] < pos[b.id]; };
  uint32_t fill = 0;
  for (uint32_t g = 0; g < taken && fill < places;) {
    uint32_t end = g + 1;
    while (end < taken && entries[end].key == entries[g].key) ++end;
    if (end - g > 1 && !std::is_sorted(entries + g, entries + end, byPlace))
      std::sort(entries + g, entries + end, byPlace);
    for (; g < end && fill < places; ++g, ++fill) {
      const uint32_t id = entries[g].id, from = pos[id], moved = who[fill];
      who[fill] = id, pos[id] = fill;
      who[from] = moved, pos[moved] = from;
    }
    g = end;
  }
  for (uint32_t k = 0; k < places; ++k) out[k] = ids[who[k]];
}

// The entries of the stretches ids[0..n) by one key, in room.
Entry* KeyEntries(std::vector<Entry>& room, const Stretch* s, const uint32_t* ids, uint32_t n, double Stretch::*key) {
  Entry* e = Ranking::Room(room, n);
  for (uint32_t k = 0; k < n; ++k) e[k] = {s[ids[k]].*key, k};
  return e;
}

// The stretch the two selections of FromFiveWindows end with, for keys that
// order: of the first h places by middle, the one at place h/2 - 1 by range.
// Where no tie makes the order of taking matter (the first selection takes
// every stretch of a middle up to its last one, and the stretch looked for
// is the only one of its range among those taken) ranks alone find it;
// otherwise the selections are replayed.
uint32_t PickByRanks(Ranking& r, const Stretch* s, uint32_t m, uint32_t h) {
  const uint32_t places = h / 2;
  uint32_t* ids = Ranking::Room(r.ids, m);
  for (uint32_t k = 0; k < m; ++k) ids[k] = k;
  uint32_t* front = Ranking::Room(r.front, h);
  Entry* e = KeyEntries(r.byMiddle, s, ids, m, &Stretch::middle);
  const uint32_t taken = CutAtPlaces(e, m, h);
  if (taken == h) {
    // The first h places hold these stretches, in whatever order.
    for (uint32_t k = 0; k < h; ++k) front[k] = e[k].id;
    Entry* f = KeyEntries(r.byRange, s, front, h, &Stretch::range);
    if (CutAtPlaces(f, h, places) == places) {
      const double range = f[places - 1].key;
      bool alone = true;
      for (uint32_t k = 0; k + 1 < places && alone; ++k) alone = f[k].key != range;
      if (alone) return front[f[places - 1].id];
    }
  }
  ReplaySelection(r, e, taken, ids, m, h, front);
  // The second selection over the first h places, by range.
  uint32_t* pick = Ranking::Room(r.ids, m);  // ids is read no more
  Entry* f = KeyEntries(r.byRange, s, front, h, &Stretch::range);
  ReplaySelection(r, f, CutAtPlaces(f, h, places), front, h, places, pick);
  return pick[places - 1];
}

// The least of p[0..n), n > 0, none NaN: four running minima, so that no
// comparison waits for the one before.
double Least(const double* p, uint32_t n) {
  double m[4] = {p[0], p[0], p[0], p[0]};
  uint32_t k = 0;
  for (; k + 4 <= n; k += 4)
    for (int j = 0; j < 4; ++j) m[j] = p[k + j] < m[j] ? p[k + j] : m[j];
  for (; k < n; ++k) m[0] = p[k] < m[0] ? p[k] : m[0];
  return std::min(std::min(m[0], m[1]), std::min(m[2], m[3]));
}

// Keys of a detector's counts are whole or half numbers, and those up to
// the last one a selection places lie over a short span above the least (a
// peak's lie far above, but are never placed): as small whole numbers (twice
// the key less twice the least) they are counted, the last placed found and
// the stretches grouped with no comparison. r.twice holds twice the key at
// each place k of n. r.members gets the places of the keys up to the last placed, in
// ascending order (their count comes back), r.small their small keys by
// place, r.counts the count of each small key up to the last placed (span
// of them). Zero when the keys do not fit so.
uint32_t SmallKeys(Ranking& r, uint32_t n, uint32_t places, uint32_t* span) {
  constexpr double kLimit = 1 << 30;
  if (n == 0 || places == 0 || places > n || r.twice.size() < n) return 0;
  const double* twice = r.twice.data();
  const double lo = Least(twice, n);
  if (!(std::fabs(lo) < kLimit)) return 0;
  const uint32_t room = 4 * n + 64;
  uint32_t* count = Ranking::Room(r.counts, room);
  std::fill(count, count + room, 0u);
  for (uint32_t k = 0; k < n; ++k) {
    const double d = twice[k] - lo;  // -0 and 0 are one key
    if (!(d < room)) continue;
    const uint32_t whole = static_cast<uint32_t>(d);
    if (whole != d) return 0;
    ++count[whole];
  }
  uint32_t last = 0, taken = count[0];
  while (taken < places && ++last < room) taken += count[last];
  if (taken < places) return 0;
  *span = last + 1;
  uint32_t* small = Ranking::Room(r.small, n);
  uint32_t* members = Ranking::Room(r.members, taken);
  uint32_t j = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const double d = twice[k] - lo;
    if (!(d <= last)) continue;
    small[k] = static_cast<uint32_t>(d);
    members[j++] = k;
  }
  return taken;
}

// The selection of SelectToFrontByTree over the arrangement ids[0..n),
// `places` places, for the `taken` keys up to the last placed that
// SmallKeys counted: as ReplaySelection replays it, with the stretches
// grouped by their counts. The first `places` ids go to out (null ids: the
// places themselves).
void ReplayByCounts(Ranking& r, uint32_t span, uint32_t taken, const uint32_t* ids, uint32_t n, uint32_t places,
                    uint32_t* out) {
  const uint32_t* key = r.small.data();
  const uint32_t* members = r.members.data();
  uint32_t* count = r.counts.data();
  for (uint32_t b = 0, below = 0; b < span; ++b) {
    const uint32_t c = count[b];
    count[b] = below;
    below += c;
  }
  uint32_t* order = Ranking::Room(r.order, taken);
  for (uint32_t j = 0; j < taken; ++j) order[count[key[members[j]]]++] = members[j];  // by place within a group
  uint32_t* pos = Ranking::Room(r.pos, n);
  uint32_t* who = Ranking::Room(r.who, n);
  for (uint32_t k = 0; k < n; ++k) pos[k] = who[k] = k;
  const auto byPlace = [&](uint32_t a, uint32_t b) { return pos[a] < pos[b]; };
  uint32_t fill = 0;
  for (uint32_t g = 0; g < taken && fill < places;) {
    const uint32_t end = count[key[order[g]]];  // the group's end, after the scatter
    if (end - g > 1 && !std::is_sorted(order + g, order + end, byPlace)) std::sort(order + g, order + end, byPlace);
    for (; g < end && fill < places; ++g, ++fill) {
      const uint32_t id = order[g], from = pos[id], moved = who[fill];
      who[fill] = id, pos[id] = fill;
      who[from] = moved, pos[moved] = from;
    }
    g = end;
  }
  if (ids) {
    for (uint32_t k = 0; k < places; ++k) out[k] = ids[who[k]];
  } else {
    std::copy(who, who + places, out);
  }
}

// PickByRanks for keys that SmallKeys takes, r.twice holding twice each
// stretch's middle; false (nothing picked) when either key does not fit.
bool PickByCounts(Ranking& r, const Stretch* s, uint32_t m, uint32_t h, uint32_t* picked) {
  const uint32_t places = h / 2;
  uint32_t span = 0;
  uint32_t taken = SmallKeys(r, m, h, &span);
  if (!taken) return false;
  uint32_t* front = Ranking::Room(r.front, h);
  ReplayByCounts(r, span, taken, nullptr, m, h, front);
  double* twice = r.twice.data();
  for (uint32_t k = 0; k < h; ++k) twice[k] = s[front[k]].range * 2;
  taken = SmallKeys(r, h, places, &span);
  if (!taken) return false;
  uint32_t* pick = Ranking::Room(r.ids, places);
  ReplayByCounts(r, span, taken, front, h, places, pick);
  *picked = pick[places - 1];
  return true;
}

struct Estimate {
  double signal, noise, tail;
  uint32_t centre;
};

// The quietest stretch of five values: of the half of the stretches with the
// lowest middles, the half with the smallest ranges; the one at place h/2 - 1.
bool FromFiveWindows(const double* v, uint32_t n, uint32_t peak, Estimate* out) {
  if (n < 5 || peak >= n) return false;
  const uint32_t m = n - 4;
  Ranking& r = Ranking::Mine();
  Stretch* s = Ranking::Room(r.stretches, m);
  double* twice = Ranking::Room(r.twice, m);  // of each middle, for PickByCounts
  bool ordered = true;
  auto set = [&](uint32_t k, double lo, double hi) {
    s[k].range = hi - lo == 0 ? 1.0 : hi - lo;
    s[k].middle = (hi + lo) / 2;
    s[k].centre = k + 2;
    twice[k] = s[k].middle * 2;
    ordered &= !std::isnan(s[k].range) & !std::isnan(s[k].middle);
  };
  // The least and greatest of each stretch as min_element and max_element
  // take them (the first of equals: a zero keeps its sign). Without NaN the
  // first of equals of five is that of its two pairs and its last value,
  // taken in order, so each pair is worked out once.
  double* low = Ranking::Room(r.pairs, 2 * size_t{n});
  double* high = low + n;
  bool nan = std::isnan(v[n - 1]);
  for (uint32_t k = 0; k + 1 < n; ++k) {
    const double a = v[k], b = v[k + 1];
    low[k] = b < a ? b : a;
    high[k] = a < b ? b : a;
    nan |= std::isnan(a);
  }
  if (!nan) {
    for (uint32_t k = 0; k < m; ++k) {
      double lo = low[k], hi = high[k];
      lo = low[k + 2] < lo ? low[k + 2] : lo;
      hi = hi < high[k + 2] ? high[k + 2] : hi;
      lo = v[k + 4] < lo ? v[k + 4] : lo;
      hi = hi < v[k + 4] ? v[k + 4] : hi;
      set(k, lo, hi);
    }
  } else {
    for (uint32_t k = 0; k < m; ++k) {
      double lo = v[k], hi = v[k];
      for (uint32_t j = k + 1; j < k + 5; ++j) {
        if (v[j] < lo) lo = v[j];
        if (hi < v[j]) hi = v[j];
      }
      set(k, lo, hi);
    }
  }
  const uint32_t h = m / 2;
  const Stretch* pick = &s[0];
  if (h / 2 == 0) {
    // One place by middle at most, none by range: the first place is read.
    if (h == 1 && !SelectToFrontByTree(s, m, 1, &Stretch::middle)) return false;
  } else if (ordered) {
    uint32_t at = 0;
    pick = &s[PickByCounts(r, s, m, h, &at) ? at : PickByRanks(r, s, m, h)];
  } else {
    if (!SelectToFrontByTree(s, m, h, &Stretch::middle) || !SelectToFrontByTree(s, h, h / 2, &Stretch::range))
      return false;
    pick = &s[h / 2 - 1];
  }
  out->signal = v[peak];
  out->noise = pick->range;
  out->tail = pick->middle;
  out->centre = static_cast<uint32_t>(pick->centre);
  return true;
}

// The displayed trace serves for a range when it covers it or holds 50
// points on each side of the time within it (points at the time count on neither).
bool DisplayedCovers(const STRUCT_NE_DATA_POINTS* d, double t1, double t2, double time) {
  if (!d || !d->points || d->pointCount == 0) return false;
  if (d->startTime <= t1 && t2 <= d->endTime) return true;
  int before = 0, after = 0;
  for (uint32_t i = 0; i < d->pointCount; ++i) {
    const double t = NePointAt(d->points, i)->time;
    if (t < t1 || t > t2) continue;
    if (t < time)
      ++before;
    else if (t > time)
      ++after;
  }
  return before >= 50 && after >= 50;
}

bool SignalNoiseTail(STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* displayed, int16_t dataType,
                     const STRUCT_CHAN_LIST* chanList, const STRUCT_MASS_LIST* selection,
                     const STRUCT_SCAN_FUN_ARRAY* array, uint16_t filter, const STRUCT_CHRO_PREFS* prefs, double time,
                     Estimate* e, double* times, double* values) {
  if (!wf) return false;
  const bool segmented = Segmented(wf);
  double start = wf->startTime, end = wf->endTime;
  const MS_SEGMENT_BLOCK* b = nullptr;
  if (segmented) {
    for (int s = 0; s < kelt::seg::Count(wf) && !b; ++s)
      if (wf->segmentBlocks[s].startTime <= time && time <= wf->segmentBlocks[s].endTime) b = &wf->segmentBlocks[s];
    if (!b || kelt::seg::ScanStep(*b) == 0) return false;
    start = b->startTime;
    end = b->endTime;
  }
  TraceHolder read;
  const STRUCT_NE_DATA_POINTS* trace = displayed;
  if (!DisplayedCovers(displayed, start, end, time)) {
    if (!segmented) {
      uint32_t p = 0;
      double pt = 0;
      if (!GetPointFromATime(wf, time, &p, &pt, LOOKUP_NEAREST)) return false;
      const uint32_t count = FilePointCount(wf);
      if (count == 0) return false;
      const uint32_t lo = p > 50 ? p - 50 : 0, hi = std::min<uint64_t>(uint64_t{p} + 50, count - 1);
      double t1 = 0, t2 = 0;
      if (!GetTimeOfPoint(wf, lo, &t1) || !GetTimeOfPoint(wf, hi, &t2)) return false;
      read.trace = MakeDataPointsStruct(wf, t1, t2, 101, dataType, 0, chanList, selection);
    } else if (dataType == DATA_TYPE_SCAN_FUN_PLOT) {
      read.trace = SCAN_FUN_Read(wf, array, selection, prefs ? static_cast<int16_t>(filter != 0) : 0,
                                 prefs ? &prefs->plotData : nullptr);
    } else {
      uint32_t s = 0;
      double st = 0;
      if (!KELT_GetScanFromATime(wf, time, &s, &st, LOOKUP_NEAREST)) return false;
      const int64_t reach = int64_t{50} * kelt::seg::ScanStep(*b);
      const uint32_t lo = static_cast<uint32_t>(std::max<int64_t>(int64_t{s} - reach, int64_t{b->firstScan}));
      const uint32_t hi = static_cast<uint32_t>(std::min<int64_t>(int64_t{s} + reach, int64_t{b->lastScan}));
      read.trace = KELT_ReadTraceFromMSData(wf, lo, hi, dataType, chanList, selection);
      if (read.trace && filter && prefs) FilterDataPointsStruct(read.trace, &prefs->plotData);
    }
    if (!read.trace) return false;
    trace = read.trace;
  }
  if (trace->pointCount == 5) return false;
  const Points p = PickPoints(trace, filter != 0);
  if (!p) return false;
  int64_t first = -1, last = -1, peak = -1;
  for (uint32_t i = 0; i < p.count; ++i) {
    const double t = p.Time(i);
    if (t > end) break;
    if (t < start) continue;
    if (first < 0) first = i;
    last = i;
    if (peak >= 0) continue;
    if (t == time) {
      peak = i;
    } else if (t > time) {
      peak = (i > uint32_t(first) && time - p.Time(i - 1) <= t - time) ? i - 1 : i;
    }
  }
  if (first < 0) return false;
  if (peak < 0) peak = last;  // the time lies after every point of the range
  first = std::max(first, peak - 50);
  last = std::min(last, peak + 50);
  const uint32_t n = static_cast<uint32_t>(last - first + 1);
  if (n <= 4) return false;
  double* measured = Ranking::Room(Ranking::Mine().values, n);
  for (uint32_t k = 0; k < n; ++k) measured[k] = p.Value(static_cast<uint32_t>(first + k));
  if (!FromFiveWindows(measured, n, static_cast<uint32_t>(peak - first), e)) return false;
  for (int k = 0; k < 5; ++k) {
    const uint32_t at = static_cast<uint32_t>(first) + e->centre - 2 + static_cast<uint32_t>(k);
    if (times) times[k] = p.Time(at);
    if (values) values[k] = p.Value(at);
  }
  return true;
}

bool PPForDisplay(STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* displayed, double time, uint16_t dataType,
                  const STRUCT_CHAN_LIST* chanList, const STRUCT_MASS_LIST* selection,
                  const STRUCT_SCAN_FUN_ARRAY* array, uint16_t filter, const STRUCT_CHRO_PREFS* prefs,
                  const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount, const uint32_t* timeScan, STRUCT_PP_NOISE* r) {
  std::memset(r, 0, sizeof *r);
  if (!wf) return false;
  const bool segmented = Segmented(wf);
  int32_t bw = 50;
  ScanGrid g;
  bool crossing = false;
  if (segmented) {
    if (!kelt::noise::FindScanGrid(wf, time, chanList, array, false, &g, nullptr, timeScan)) return false;
    bw = kelt::noise::RateScaled(50, g.rate);
    crossing = array && kelt::noise::CrossesSegments(wf, g, bw);
    if (crossing && !info) return false;
  }
  double t1 = 0, t2 = 0;
  uint32_t leftScan = 0, rightScan = 0;
  if (!segmented) {
    uint32_t p = 0;
    double pt = 0;
    if (!GetPointFromATime(wf, time, &p, &pt, LOOKUP_NEAREST)) return false;
    const uint32_t count = FilePointCount(wf);
    if (count == 0) return false;
    const uint32_t lo = p > uint32_t(bw) ? p - bw : 0;
    const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{p} + bw, count - 1));
    if (!GetTimeOfPoint(wf, lo, &t1) || !GetTimeOfPoint(wf, hi, &t2)) return false;
  } else {
    const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[g.segment];
    const kelt::noise::ScanWalk w = kelt::noise::WalkScans(wf, g, bw, true, array, info, infoCount, chanList);
    leftScan = w.left;
    rightScan = w.right;
    if (displayed || array) {
      if (w.leftSegment == g.segment && w.left == g.first)
        t1 = b.startTime;
      else if (!TimeOfScan(wf, w.left, &t1))
        return false;
      if (w.rightSegment == g.segment && w.right == g.last)
        t2 = b.endTime;
      else if (!TimeOfScan(wf, w.right, &t2))
        return false;
    } else {
      // Read by these scans, every point lies between their times.
      t1 = -HUGE_VAL;
      t2 = HUGE_VAL;
    }
  }
  TraceHolder read;
  const STRUCT_NE_DATA_POINTS* trace = displayed;
  if (!kelt::noise::DisplayedServes(displayed, t1, t2, time, bw)) {
    if (!segmented) {
      read.trace = MakeDataPointsStruct(wf, t1, t2, 2 * bw + 1, static_cast<int16_t>(dataType), 0, chanList, selection);
    } else if (array) {
      // A scan-function trace can only be read through its scan functions.
      read.trace = SCAN_FUN_FastReadTimeRange(t1, t2, info, static_cast<int16_t>(std::min<uint16_t>(infoCount, 0x7FFF)),
                                              wf, array, selection, prefs ? static_cast<int16_t>(filter != 0) : 0,
                                              prefs ? &prefs->plotData : nullptr);
    } else {
      read.trace =
          KELT_ReadTraceFromMSData(wf, leftScan, rightScan, static_cast<int16_t>(dataType), chanList, selection);
      if (read.trace && filter && prefs) FilterDataPointsStruct(read.trace, &prefs->plotData);
    }
    if (!read.trace) return false;
    trace = read.trace;
  }
  if (trace->pointCount == 5) return false;
  const Points p = PickPoints(trace, filter != 0);
  if (!p) return false;
  int64_t peak = -1;
  for (uint32_t i = 0; i < p.count && peak < 0; ++i)
    if (std::fabs(p.Time(i) - time) < 1e-8) peak = i;
  for (uint32_t i = 0; i < p.count && peak < 0; ++i) {
    if (p.Time(i) <= time) continue;
    if (i == 0) return false;  // before the first point
    peak = p.Time(i) - time <= time - p.Time(i - 1) ? i : i - 1;
  }
  if (peak <= 0) return false;
  int64_t lo = std::max<int64_t>(0, peak - bw), hi = std::min<int64_t>(peak + bw, int64_t{p.count} - 1);
  while (lo < hi && p.Time(static_cast<uint32_t>(lo)) < t1) ++lo;
  while (hi > lo && p.Time(static_cast<uint32_t>(hi)) > t2) --hi;
  const int64_t n = hi - lo + 1;
  if (n <= 4 || peak < lo || peak > hi) return false;
  double* values = Ranking::Room(Ranking::Mine().values, static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) values[k] = p.Value(static_cast<uint32_t>(lo + k));
  Estimate e;
  if (!FromFiveWindows(values, static_cast<uint32_t>(n), static_cast<uint32_t>(peak - lo), &e)) return false;
  r->peakTime = p.Time(static_cast<uint32_t>(peak));
  r->signal = e.signal;
  r->tail = e.tail;
  r->noise = e.noise;
  r->found = 1;
  r->stretchCentre = static_cast<int16_t>(e.centre);
  for (int k = 0; k < 5; ++k) {
    const uint32_t at = static_cast<uint32_t>(lo) + e.centre - 2 + static_cast<uint32_t>(k);
    r->stretchTimes[k] = p.Time(at);
    r->stretchValues[k] = p.Value(at);
  }
  return true;
}

}  // namespace

KELT_API BOOL KELT_CalPPNoiseForDisplay(STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* displayed, double time,
                                        uint16_t dataType, const STRUCT_CHAN_LIST* chanList,
                                        const STRUCT_MASS_LIST* selection, const STRUCT_SCAN_FUN_ARRAY* array,
                                        uint16_t filter, const STRUCT_CHRO_PREFS* prefs,
                                        const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount, STRUCT_PP_NOISE* result) {
  if (!result) return 0;
  return Guarded([&] {
    return PPForDisplay(wf, displayed, time, dataType, chanList, selection, array, filter, prefs, info, infoCount,
                        nullptr, result);
  });
}

KELT_API BOOL KELT_GetSignalAndNoiseAndTail(STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* displayed,
                                            int16_t dataType, const STRUCT_CHAN_LIST* chanList,
                                            const STRUCT_MASS_LIST* selection, const STRUCT_SCAN_FUN_ARRAY* array,
                                            uint16_t filter, const STRUCT_CHRO_PREFS* prefs, double time,
                                            double* signal, double* noise, double* tail, uint32_t* stretchCentre,
                                            double* stretchTimes, double* stretchValues) {
  if (!signal || !noise || !tail || !stretchCentre) return 0;
  return Guarded([&] {
    Estimate e;
    double times[5], values[5];
    if (!SignalNoiseTail(wf, displayed, dataType, chanList, selection, array, filter, prefs, time, &e, times, values))
      return false;
    *signal = e.signal;
    *noise = e.noise;
    *tail = e.tail;
    *stretchCentre = e.centre;
    if (stretchTimes) std::memcpy(stretchTimes, times, sizeof times);
    if (stretchValues) std::memcpy(stretchValues, values, sizeof values);
    return true;
  });
}

KELT_API BOOL KELT_CalPPNoiseForMSFile(STRUCT_WORK_FILE* wf, double time, uint16_t dataType,
                                       const STRUCT_MASS_LIST* selection, const STRUCT_CHAN_LIST* chanList, uint32_t,
                                       int16_t rangeMode, uint16_t filter, const void* filterParameters,
                                       double* noise) {
  return Guarded([&] {
    if (!noise || !Segmented(wf)) return false;
    STRUCT_CHRO_PREFS prefs;
    uint16_t useFilter = 0;
    kelt::noise::PrefsCopy(filter, filterParameters, &prefs, &useFilter);
    auto measure = [&](double at, double* out) {
      Estimate e;
      if (!SignalNoiseTail(wf, nullptr, static_cast<int16_t>(dataType), chanList, selection, nullptr, useFilter, &prefs,
                           at, &e, nullptr, nullptr))
        return false;
      *out = e.noise;
      return true;
    };
    if (rangeMode != 2) return measure(time, noise);
    double sum = 0;
    int measured = 0;
    for (int s = 0; s < kelt::seg::Count(wf); ++s) {
      const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[s];
      if (!kelt::seg::IsUsable(b) || !kelt::seg::ChanListUsableOn(chanList, b)) continue;
      double one = 0;
      if (!measure((b.endTime - b.startTime) / 2 + b.startTime, &one)) return false;
      sum += one;
      ++measured;
    }
    *noise = measured ? sum / measured : 0;
    return true;
  });
}

KELT_API BOOL KELT_NewCalPPNoiseForMSFile(STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* displayed, double time,
                                          uint16_t dataType, const STRUCT_MASS_LIST* selection,
                                          const STRUCT_CHAN_LIST* chanList, const STRUCT_SCAN_FUN_ARRAY* array, int16_t,
                                          int16_t rangeMode, uint16_t filter, const void* filterParameters,
                                          const STRUCT_SCAN_FUN_INFO* info, int16_t infoCount, double* noise) {
  if (!noise) return 0;
  *noise = 0;
  return Guarded([&] {
    auto measure = [&](double at, int16_t, const STRUCT_SCAN_FUN_ARRAY* a, const STRUCT_SCAN_FUN_INFO* i, uint16_t n,
                       const STRUCT_CHRO_PREFS* prefs, uint16_t useFilter, const uint32_t* timeScan, double* out) {
      STRUCT_PP_NOISE r;
      if (!PPForDisplay(wf, displayed, at, dataType, chanList, selection, a, useFilter, prefs, i, n, timeScan, &r))
        return false;
      *out = r.noise;
      return true;
    };
    return kelt::noise::NewMSFileNoise(wf, time, chanList, array, rangeMode, filter, filterParameters, info, infoCount,
                                       measure, noise);
  });
}
