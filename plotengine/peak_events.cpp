// Reading the integration results of a processed file into the drawing
// record, valleys, apex lookups, drag limits and method time events.
#include "common/value_scale.h"
#include "plotengine/peak_events.h"

#include <cstring>
#include <utility>
#include <vector>

#include "common/data_file_utils.h"
#include "common/data_points.h"
#include "common/one_state_read.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "plotengine/overlay_internal.h"

// Each entry's first field equals its position in the table, from 0 to 12, and its colour is given
// as an RGB value.
extern "C" KELT_CLASS const STRUCT_OPLOT_TIME_EVENT_TYPE OPLOT_TIME_EVENT_TYPES[OPLOT_TIME_EVENT_TYPE_COUNT] = {
    {0, "WI", "width event", RGB(0, 255, 255), 0, 0},
    {1, "II", "inhibit integrate event", RGB(0, 255, 0), 1, 0},
    {2, "SR", "solvent reject event", RGB(0, 0, 255), 1, 0},
    {3, "GR", "group peaks event", RGB(255, 255, 0), 1, 0},
    {4, "VB", "valley baseline event", RGB(255, 0, 255), 1, 0},
    {5, "FP", "forced peak event", RGB(255, 0, 0), 1, 0},
    {6, "SP", "split peak event", RGB(192, 192, 0), 0, 0},
    {7, "HF", "horizontal forward event", RGB(192, 112, 112), 1, 0},
    {8, "HB", "horizontal backwards event", RGB(128, 48, 48), 1, 0},
    {9, "HM", "horizontal minimum event", RGB(0, 0, 0), 1, 0},
    {10, "SN", "signal to noise ratio event", RGB(0, 128, 0), 0, 0},
    {11, "TP", "tangent percentage event", RGB(192, 0, 192), 0, 0},
    {12, "PR", "peak reject value event", RGB(255, 128, 0), 0, 0},
};

namespace {

using namespace kelt::plot;

// A table of the data-handling library, closed on every path.
class DHList {
 public:
  // The wrapper takes the handle as given, and a null handle is allowed, so a failed open can be
  // tested with get().
  explicit DHList(HDHTABLE h) : h_(h) {}
  // Only a non-null handle is closed, so every return path of the readers closes the list it
  // opened, and closes it once.
  ~DHList() {
    if (h_) CloseReadSection(h_);
  }
  // Copying is deleted so that no two wrappers can close the same handle.
  DHList(const DHList&) = delete;
  DHList& operator=(const DHList&) = delete;
  HDHTABLE get() const { return h_; }

 private:
  HDHTABLE h_;
};

template <class T>
T* AllocArray(int n) {
  // A count of zero or less gives null without allocating, so an empty list never owns a block;
  // callers test for null only after ruling out such counts.
  return n > 0 ? static_cast<T*>(AllocBlock(static_cast<uint32_t>(sizeof(T) * static_cast<size_t>(n)))) : nullptr;
}

// A list that would not open is none only when the file holds no such
// section; one there (or one the store cannot tell of) could not be read.
bool NoList(const STRUCT_WORK_FILE* wf, const char* base) {
  // The result is true only when the name could be built and the store answers 0; a name that
  // could not be built, or any other answer, counts as a list that is there but unreadable.
  char name[160] = {};
  return BuildDHSectionName(name, base, wf->fileType, wf->module, "1") && SectionThere(wf->filePath, name) == 0;
}

// The readers of the lists: true with what the file holds (a list not
// there is none), false when a list there could not be read whole.
bool ReadEvents(const STRUCT_WORK_FILE* wf, float scale, STRUCT_OPLOT_DRAW_EVENTS* r) {
  // Read only: a display takes no claim, and a read-only (archived) run shows its events.
  DHList list(OpenDHEventListReadOnly(wf->filePath, wf->fileType, wf->module, "1"));
  if (!list.get()) return NoList(wf, "PeakEvents");
  const int16_t count = CountDHEvents(list.get());
  // A negative count is a read error and gives false; zero is an empty list and gives true with
  // nothing stored.
  if (count <= 0) return count == 0;
  auto* events = AllocArray<STRUCT_OPLOT_PEAK_EVENT>(count);
  if (!events) return false;
  int16_t read = 0;
  for (; read < count; ++read) {
    DH_PEAK_EVENT item{};
    // A failed item stops the loop; the check after it then frees the whole array, so the record
    // never holds part of a list.
    if (!ReadDHEvent(list.get(), read, &item, 1, scale)) break;
    STRUCT_OPLOT_PEAK_EVENT& e = events[read];
    // The current and the as-read copies of time and value start out equal.
    e.rawTime = e.readRawTime = item.rawTime;
    e.value = e.readValue = item.value;
    e.code = item.code;
    e.originalRawTime = item.originalRawTime;
    e.originalValue = item.originalValue;
    e.time = DHRawToMinutes(item.rawTime);
  }
  if (read < count) {
    FreeBlock(events);
    return false;
  }
  // The record takes the array only after every item was read.
  r->events = events;
  r->eventCount = count;
  return true;
}

// The first event (in list order) at the raw time of event i.
int16_t FirstAtSameTime(const STRUCT_OPLOT_DRAW_EVENTS* r, int16_t i) {
  // The scan reaches i at the latest, so the result is never after i. For example, if events 3 and
  // 7 share a raw time, the answer for 7 is 3.
  for (int16_t k = 0; k < r->eventCount; ++k)
    if (r->events[k].rawTime == r->events[i].rawTime) return k;
  return i;
}

bool ReadBaselines(const STRUCT_WORK_FILE* wf, STRUCT_OPLOT_DRAW_EVENTS* r) {
  // Baselines name events by number: without events there is nothing to name.
  if (!r->events || r->eventCount <= 0) return true;
  DHList list(OpenDHBaselineList(wf->filePath, wf->fileType, wf->module, "1"));
  if (!list.get()) return NoList(wf, "Baselines");
  const int16_t count = CountDHBaselines(list.get());
  if (count <= 0) return count == 0;
  auto* baselines = AllocArray<STRUCT_OPLOT_BASELINE>(count);
  if (!baselines) return false;
  int16_t kept = 0;
  bool failed = false;
  for (int16_t i = 0; i < count; ++i) {
    DH_BASELINE item{};
    if (!ReadDHBaseline(list.get(), i, &item, 1)) {
      failed = true;
      break;
    }
    // The file numbers events from 1, so subtracting 1 gives the index, and a number 0 becomes -1
    // and is dropped by the next check.
    int16_t start = static_cast<int16_t>(item.startEvent - 1), end = static_cast<int16_t>(item.endEvent - 1);
    // A baseline naming an event that was not read is left out.
    if (start < 0 || end < 0 || start >= r->eventCount || end >= r->eventCount) continue;
    // After this swap, start is never later in minutes than end.
    if (r->events[end].time < r->events[start].time) std::swap(start, end);
    STRUCT_OPLOT_BASELINE& b = baselines[kept++];
    // -1 in an alt field means the endpoint was not replaced.
    b.altStartEvent = b.altEndEvent = -1;
    // Only codes 13 to 15 are replaced: a repointed-start endpoint becomes the first event at its
    // raw time, and its own index is kept in the alt field.
    if (item.code >= 13 && item.code <= 15) {
      if (r->events[start].code == OPLOT_EVENT_REPOINTED_START) {
        const int16_t moved = FirstAtSameTime(r, start);
        b.altStartEvent = start;
        start = moved;
      }
      if (r->events[end].code == OPLOT_EVENT_REPOINTED_START) {
        const int16_t moved = FirstAtSameTime(r, end);
        b.altEndEvent = end;
        end = moved;
      }
    }
    b.startEvent = start;
    b.endEvent = end;
    b.code = item.code;
    b.startTime = r->events[start].time;
    b.endTime = r->events[end].time;
    b.startValue = r->events[start].value;
    b.endValue = r->events[end].value;
  }
  // Either way the array is freed. A read failure gives false, while a list whose every baseline
  // was dropped gives true with no baselines.
  if (failed || kept == 0) {
    FreeBlock(baselines);
    return !failed;
  }
  r->baselines = baselines;
  r->baselineCount = kept;
  return true;
}

// Events must be read first, because each peak is placed by the apex lookup on r->events; with no
// events every peak is dropped and the result is still true.
bool ReadPeaks(const STRUCT_WORK_FILE* wf, STRUCT_OPLOT_DRAW_EVENTS* r) {
  DHList list(OpenDHPeakList(wf->filePath, wf->fileType, wf->module, "1"));
  if (!list.get()) return NoList(wf, "Peaks");
  const int16_t count = CountDHPeaks(list.get());
  if (count <= 0) return count == 0;
  auto* peaks = AllocArray<STRUCT_OPLOT_PEAK_MARK>(count);
  if (!peaks) return false;
  int16_t appended = 0;
  for (int16_t i = 0; i < count; ++i) {
    DH_PEAK item{};
    if (!ReadDHPeak(list.get(), i, &item, 1)) {
      FreeBlock(peaks);
      return false;
    }
    double value = 0, apexTime = 0;
    uint32_t raw = 0;
    // A peak with no apex found is skipped, so peakCount can be smaller than the list's count.
    if (!OPLOT_FindNearestApex(r->events, r->eventCount, item.retentionTime, &value, &raw, &apexTime)) continue;
    STRUCT_OPLOT_PEAK_MARK& p = peaks[appended++];
    p.apexRawTime = raw;
    p.apexTime = apexTime;
    p.apexValue = static_cast<float>(value);
    p.area = item.area;
  }
  // A list that places no peak frees its block and reports success with no peaks.
  if (appended == 0) {
    FreeBlock(peaks);
    return true;
  }
  r->peaks = peaks;
  r->peakCount = appended;
  return true;
}

// The first baseline in list order that names i decides. If i ends baseline 0 and starts baseline
// 2, it counts as an end, not a start.
bool IsBaselineStart(const STRUCT_OPLOT_DRAW_EVENTS* r, int16_t i, bool* isEnd) {
  *isEnd = false;
  for (int16_t b = 0; b < r->baselineCount; ++b) {
    if (r->baselines[b].startEvent == i) return true;
    if (r->baselines[b].endEvent == i) {
      *isEnd = true;
      return false;
    }
  }
  return false;
}

// Two routes lead here. The first is an event that is not a baseline start, has a candidate bit,
// is not the last event, and is either not an end or is followed by a follower-bit event. The
// second is any event with a non-zero code at or after the first repointed start, since k reaches
// i itself, or an earlier one sharing a raw time with such an event.
bool IsValleyCandidate(const STRUCT_OPLOT_DRAW_EVENTS* r, int16_t i, int16_t firstRepointed) {
  const STRUCT_OPLOT_PEAK_EVENT* e = r->events;
  bool isEnd = false;
  const bool isStart = IsBaselineStart(r, i, &isEnd);
  if (!isStart && (e[i].code & OPLOT_EVENT_VALLEY_CANDIDATE_BITS) && i + 1 < r->eventCount &&
      (!isEnd || (e[i + 1].code & OPLOT_EVENT_VALLEY_FOLLOWER_BITS)))
    return true;
  if (firstRepointed < 0 || e[i].code == 0) return false;
  for (int16_t k = firstRepointed; k < r->eventCount; ++k)
    if (e[k].rawTime == e[i].rawTime) return true;
  return false;
}

// The narrowest baseline holding the candidate, or -1.
int16_t NarrowestBaseline(const STRUCT_OPLOT_DRAW_EVENTS* r, int16_t i) {
  const STRUCT_OPLOT_PEAK_EVENT* e = r->events;
  // Any baseline whose width in raw units reaches the equivalent of 2000 minutes is ignored.
  const uint32_t limit = DHMinutesToRaw(2000.0);
  int16_t best = -1;
  uint32_t bestWidth = 0;
  for (int16_t b = 0; b < r->baselineCount; ++b) {
    const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
    // A baseline that ends at the event does not hold it.
    if (bl.endEvent == i) continue;
    // Holding is tested by raw time against the baseline's own start and end, both inclusive.
    if (!(e[bl.startEvent].rawTime <= e[i].rawTime && e[i].rawTime <= e[bl.endEvent].rawTime)) continue;
    // Width is measured between the alt endpoints where present, and taken as an absolute
    // difference because those may lie in either order.
    const int16_t s = bl.altStartEvent != -1 ? bl.altStartEvent : bl.startEvent;
    const int16_t t = bl.altEndEvent != -1 ? bl.altEndEvent : bl.endEvent;
    const uint32_t a = e[s].rawTime, z = e[t].rawTime;
    const uint32_t width = z >= a ? z - a : a - z;
    if (width >= limit) continue;
    // The strict test keeps the earliest baseline among those of equal width.
    if (best == -1 || width < bestWidth) {
      best = b;
      bestWidth = width;
    }
  }
  return best;
}

void DeriveValleys(STRUCT_OPLOT_DRAW_EVENTS* r) {
  // Valleys need both events and baselines; without them the record's valley fields stay empty.
  if (!r->events || !r->baselines) return;
  int16_t firstRepointed = -1;
  for (int16_t k = 0; k < r->eventCount && firstRepointed < 0; ++k)
    if (r->events[k].code == OPLOT_EVENT_REPOINTED_START) firstRepointed = k;
  // Pairs are gathered first so that the array can be allocated at its exact size.
  std::vector<std::pair<int16_t, int16_t>> found;  // (event, baseline)
  for (int16_t i = 0; i < r->eventCount; ++i) {
    if (!IsValleyCandidate(r, i, firstRepointed)) continue;
    const int16_t b = NarrowestBaseline(r, i);
    if (b >= 0) found.emplace_back(i, b);
  }
  // When no valley is found the array is null and the record keeps no valleys.
  auto* valleys = AllocArray<STRUCT_OPLOT_VALLEY>(static_cast<int>(found.size()));
  if (!valleys) return;
  for (size_t k = 0; k < found.size(); ++k) {
    const auto [i, b] = found[k];
    const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
    STRUCT_OPLOT_VALLEY& v = valleys[k];
    v.time = r->events[i].time;
    v.value = r->events[i].value;
    v.event = i;
    v.baseline = b;
    // The span uses the same endpoints as the width test in NarrowestBaseline.
    v.spanStartEvent = bl.altStartEvent != -1 ? bl.altStartEvent : bl.startEvent;
    v.spanEndEvent = bl.altEndEvent != -1 ? bl.altEndEvent : bl.endEvent;
  }
  r->valleys = valleys;
  r->valleyCount = static_cast<int16_t>(found.size());
}

}  // namespace

namespace {

// The record's lists from the run behind wf; r was cleared and named.
// False, the record cleared, when a list could not be read.
bool ReadDrawEventsFrom(const STRUCT_WORK_FILE* wf, STRUCT_OPLOT_DRAW_EVENTS* r) {
  double factor = 1.0;
  const bool scaled = WorkFileValueFactorEx(wf, &factor);
  const auto scale = static_cast<float>(factor);
  // Order matters: baselines and peaks both index into events. The short-circuit stops at the
  // first failure, and freeing then drops any lists already stored.
  if (!scaled || !ReadEvents(wf, scale, r) || !ReadBaselines(wf, r) || !ReadPeaks(wf, r)) {
    OPLOT_FreeDrawEvents(r);
    return false;
  }
  // Valleys are derived only after every list was read. If their allocation fails, the read still
  // succeeds without valleys.
  DeriveValleys(r);
  // hasEvents is 1 only when at least one event was read.
  r->hasEvents = r->eventCount != 0 ? 1 : 0;
  return true;
}

// The record emptied, with its plot and path.
void Renamed(STRUCT_OPLOT_DRAW_EVENTS* r, int16_t plot, const char* path) {
  // Freeing zeroes the whole record, plot and path included, so both are set again afterwards.
  OPLOT_FreeDrawEvents(r);
  r->plot = plot;
  CopyText(r->path, sizeof r->path, path);
}

}  // namespace

// Returns 1 when the lists were read and 0 otherwise. The record is zeroed first, so it is defined
// on every return.
KELT_API int32_t OPLOT_ReadDrawEvents(const char* path, int16_t plot, STRUCT_OPLOT_DRAW_EVENTS* r) {
  try {
    if (!r) return 0;
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->plot = plot;
    CopyText(r->path, sizeof r->path, path);
    if (!path) return 0;
    // The three lists name one another by number: they are read in one
    // state of the file, the run's header among them.
    const auto named = [&] { Renamed(r, plot, path); };
    const bool read = kelt::ReadInOneState(
        path,
        [&] {
          named();
          // A work file is made for the path and freed after reading, whatever the result.
          STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path, 0);
          if (!wf) return false;
          const bool made = ReadDrawEventsFrom(wf, r);
          FreeWorkFileStruct(wf);
          return made;
        },
        named);
    return read ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Works like OPLOT_ReadDrawEvents, but with the caller's work file, which is neither made nor
// freed here; the path comes from wf->filePath.
KELT_API int32_t OPLOT_ReadDrawEventsOf(const STRUCT_WORK_FILE* wf, int16_t plot, STRUCT_OPLOT_DRAW_EVENTS* r) {
  try {
    if (!r) return 0;
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->plot = plot;
    if (!wf) return 0;
    const auto named = [&] { Renamed(r, plot, wf->filePath); };
    const bool read = kelt::ReadInOneState(
        wf->filePath,
        [&] {
          named();
          return ReadDrawEventsFrom(wf, r);
        },
        named);
    return read ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Each array present is freed, then the record is zeroed so that none is freed twice.
KELT_API void OPLOT_FreeDrawEvents(STRUCT_OPLOT_DRAW_EVENTS* r) {
  if (!r) return;
  if (r->events) FreeBlock(r->events);
  if (r->baselines) FreeBlock(r->baselines);
  if (r->valleys) FreeBlock(r->valleys);
  if (r->peaks) FreeBlock(r->peaks);
  std::memset(static_cast<void*>(r), 0, sizeof *r);
}

// The first event with a non-zero code strictly later than t is found. If none exists, or that
// event has a start bit, the result is 0. If it has a boundary bit, the walk begins one event
// earlier. Walking back, the first apex wins and a boundary ends the search with 0. For example,
// with an apex at 1.5 and a boundary at 2.0, t = 1.7 gives the apex at 1.5.
KELT_API int32_t OPLOT_FindNearestApex(const STRUCT_OPLOT_PEAK_EVENT* events, int16_t count, double t, double* value,
                                       uint32_t* rawTime, double* apexTime) {
  if (!events || count <= 0) return 0;
  int k = 0;
  while (k < count && !(events[k].code != 0 && events[k].time > t)) ++k;
  if (k == count) return 0;
  if (events[k].code & OPLOT_EVENT_START_BITS) return 0;
  // When the boundary is event 0, k becomes -1, the loop below does not run, and the result is 0.
  if (events[k].code & OPLOT_EVENT_BOUNDARY_BITS) --k;
  for (; k >= 0; --k) {
    const uint32_t code = events[k].code;
    if (code & OPLOT_EVENT_APEX_BITS) {
      if (value) *value = events[k].value;
      if (rawTime) *rawTime = events[k].rawTime;
      if (apexTime) *apexTime = DHRawToMinutes(events[k].rawTime);
      return 1;
    }
    if (code & OPLOT_EVENT_BOUNDARY_BITS) return 0;
  }
  return 0;
}

// Returns 1 only when the apex nearest the time matches a stored peak mark by exact raw time, the
// record has events and a path, and its plot's slot is present in the overlay.
KELT_API int32_t OPLOT_GetPeakInfo(double time, const SVW_OVERLAY* overlay, const STRUCT_OPLOT_DRAW_EVENTS* r,
                                   double* timeOut, uint32_t* rawTimeOut, uint32_t* scanOut) {
  if (!r || !overlay || !r->hasEvents || !r->path[0] || !OverlaySlotPresent(overlay, r->plot)) return 0;
  uint32_t raw = 0;
  if (!OPLOT_FindNearestApex(r->events, r->eventCount, time, nullptr, &raw, nullptr)) return 0;
  const STRUCT_OPLOT_PEAK_MARK* peak = nullptr;
  for (int16_t k = 0; k < r->peakCount && !peak; ++k)
    if (r->peaks[k].apexRawTime == raw) peak = &r->peaks[k];
  if (!peak) return 0;
  // Without a work file, the apex time is returned with scan 0.
  STRUCT_WORK_FILE* wf = overlay->slots[r->plot].workFile;
  double t = peak->apexTime;
  uint32_t point = 0, scan = 0;
  if (wf) {
    // A scan that could not be read is no peak without a scan (0).
    const int32_t found = KELT_FindPointAtTime(wf, t, &point, &t, LOOKUP_NEAREST);
    if (found == POINT_AT_TIME_FAILED) return 0;
    // The scan is the run's first scan plus the point index. Any outcome other than found or
    // failed leaves it at 0.
    if (found == POINT_AT_TIME_FOUND) scan = wf->msInfo.firstScan + point;
  }
  if (timeOut) *timeOut = t;
  if (rawTimeOut) *rawTimeOut = raw;
  if (scanOut) *scanOut = scan;
  return 1;
}

// Each handle's limits are the nearest event times strictly before and after its time, bounded by
// the first and last data point and narrowed by the margin. For example, events at 1, 2 and 3
// minutes with a target of 2 give 1 + margin and 3 − margin.
KELT_API void OPLOT_SetTimeRangeForPoints(const STRUCT_OPLOT_PEAK_EVENT* events, int16_t eventCount,
                                          STRUCT_OPLOT_BASELINE* baselines, int16_t baselineCount,
                                          STRUCT_OPLOT_VALLEY* valleys, int16_t valleyCount,
                                          const STRUCT_NE_DATA_POINTS* dp) {
  // Without data points no handle is changed.
  if (!dp || !dp->points || dp->pointCount == 0) return;
  const double first = NePointAt(dp->points, 0)->time;
  const double last = NePointAt(dp->points, dp->pointCount - 1)->time;
  auto limits = [&](double target, STRUCT_OPLOT_EVENT_HANDLE& h) {
    double low = first, high = last;
    for (int16_t k = 0; events && k < eventCount; ++k) {
      const double t = events[k].time;
      if (t < target && t > low) low = t;
      if (t > target && t < high) high = t;
    }
    h.minTime = low + OPLOT_DRAG_MARGIN;
    h.maxTime = high - OPLOT_DRAG_MARGIN;
  };
  for (int16_t b = 0; baselines && b < baselineCount; ++b) {
    limits(baselines[b].startTime, baselines[b].startHandle);
    limits(baselines[b].endTime, baselines[b].endHandle);
  }
  for (int16_t v = 0; valleys && v < valleyCount; ++v) limits(valleys[v].time, valleys[v].handle);
}

KELT_API int16_t OPLOT_ReadTimeEvents(const char* path, const char* sectionName, STRUCT_OPLOT_TIME_EVENT** out) {
  const int16_t n = OPLOT_ReadTimeEventsEx(path, sectionName, out);
  // A failure (-1) becomes 0 here, so callers of this one cannot tell an unreadable section from
  // an empty one.
  return n > 0 ? n : 0;
}

// Returns the count read, 0 for no events or missing arguments, and -1 when the section is there
// but could not be read.
KELT_API int16_t OPLOT_ReadTimeEventsEx(const char* path, const char* sectionName, STRUCT_OPLOT_TIME_EVENT** out) {
  try {
    if (!path || !sectionName || !out) return 0;
    uint16_t id = 0, address = 0;
    char tag[64] = {};
    if (!KELT_FromSectionGetModuleIDAddressChannel(sectionName, &id, &address, tag)) return 0;
    // A method without the section holds no events; one there that would
    // not open could not be read.
    char name[160] = {};
    if (!BuildDHSectionName(name, "TimeEvents", id, address, tag)) return 0;
    const int32_t there = SectionThere(path, name);
    // A positive answer means the section is there, 0 means it is not (no events), and a negative
    // answer gives -1.
    if (there <= 0) return there == 0 ? 0 : -1;
    HSECTION section = OpenDHSection(path, id, address, tag);
    if (!section) return -1;
    const int16_t count = CountDHItems(section);
    if (count < 0) {
      CloseReadSection(section);
      return -1;
    }
    auto* events = AllocArray<STRUCT_OPLOT_TIME_EVENT>(count);
    // With a count of zero nothing is allocated, 0 is returned and *out is left untouched. A
    // failed allocation for a positive count gives -1.
    int16_t result = count == 0 ? 0 : -1;
    if (events) {
      bool ok = true;
      // Reading stops at the first failed item, and the partial array is then freed.
      for (int16_t i = 0; i < count && ok; ++i) ok = ReadDHItem(section, i, &events[i], 1) != 0;
      if (ok) {
        *out = events;
        result = count;
      } else {
        FreeBlock(events);
      }
    }
    CloseReadSection(section);
    return result;
  } catch (...) {
    return -1;
  }
}
