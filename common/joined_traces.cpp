// Joined traces: one trace per segment (segment plots, data type 300) or per
// segment that runs the chosen scan functions (data type 301), put end to end.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/data_points.h"
#include "common/segment_plots.h"
#include "common/work_file.h"
#include "common/work_file_facts.h"
#include "orvik32/orvik32.h"

namespace {

// Builds one data-point record from several per-segment traces. PLOT_SEG_Read reads each segment
// that is not excluded over its full time. SCAN_FUN_FastReadTimeRange reads each segment that
// overlaps the range and runs the chosen functions, clipped to the range. Both hand the traces to
// Join, which lays their points end to end in one block and takes ownership of a copy of the plot
// or array description; Finish then filters the result and sets its whole-file flag. Traces frees
// every per-segment trace on each return path, early ones included.
constexpr size_t kPointSize = NE_POINT_SIZE;
constexpr size_t kPointHead = NE_POINT_BLOCK_HEAD;

struct Traces {
  std::vector<STRUCT_NE_DATA_POINTS*> list;
  ~Traces() {
    for (STRUCT_NE_DATA_POINTS* t : list) FreeDataPointsStruct(t);
  }
};

// Joins the traces into one record; the owned copy of the array becomes
// its second owned block. 0 when nothing could be joined.
STRUCT_NE_DATA_POINTS* Join(STRUCT_WORK_FILE* wf, const std::vector<STRUCT_NE_DATA_POINTS*>& traces, int16_t dataType,
                            size_t spare, void* arrayCopy) {
  size_t total = 0;
  for (const STRUCT_NE_DATA_POINTS* t : traces) total += t->pointCount;
  auto* joined = static_cast<STRUCT_NE_DATA_POINTS*>(AllocBlock(sizeof(STRUCT_NE_DATA_POINTS)));
  // The allocation has room for every point, plus fixed slack, plus spare bytes: 0 for segment
  // plots and 200 for scan-function plots.
  const size_t bytes = total * kPointSize + NE_POINT_BLOCK_SLACK + spare;
  // A size that does not fit the 32-bit allocator is treated as an allocation failure.
  uint8_t* block = bytes <= 0xFFFFFFFFu ? static_cast<uint8_t*>(AllocBlock(static_cast<uint32_t>(bytes))) : nullptr;
  // On any failure all three blocks are freed, arrayCopy included, so from the call on Join owns
  // arrayCopy and callers must not free it.
  if (!joined || !block || !arrayCopy) {
    if (joined) FreeBlock(joined);
    if (block) FreeBlock(block);
    if (arrayCopy) FreeBlock(arrayCopy);
    return nullptr;
  }
  joined->workFile = wf;
  joined->dataType = dataType;
  joined->step = 1.0;
  joined->pointCount = static_cast<uint32_t>(total);
  joined->points = reinterpret_cast<STRUCT_NE_POINT_BLOCK*>(block);
  joined->ownedBlock2 = arrayCopy;
  bool first = true;
  size_t at = 0;
  for (const STRUCT_NE_DATA_POINTS* t : traces) {
    if (t->pointCount == 0 || !t->points) continue;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(t->points);
    // The first trace that holds points supplies the start time, the first point, the first scan
    // and the value-is-double flag; each later one overwrites the end time, last point and last
    // scan, so those come from the last trace with points.
    if (first) {
      joined->startTime = t->startTime;
      joined->firstPoint = t->firstPoint;
      std::memcpy(block, src, 4);          // first scan
      std::memcpy(block + 8, src + 8, 4);  // value-is-double flag
      first = false;
    }
    joined->endTime = t->endTime;
    joined->lastPoint = t->lastPoint;
    std::memcpy(block + 4, src + 4, 4);  // last scan
    // The points follow the block head in order. With traces of 3 and 5 points, the second trace
    // is copied at point index 3 and at ends at 8.
    std::memcpy(block + kPointHead + at * kPointSize, src + kPointHead, t->pointCount * kPointSize);
    at += t->pointCount;
  }
  if (first) {
    // No trace held points: the times asked for.
    joined->startTime = traces.front()->startTime;
    joined->endTime = traces.back()->endTime;
  } else {
    // For example, firstPoint 10 from the first trace and lastPoint 57 from the last give 48.
    joined->pointsInRange = joined->lastPoint - joined->firstPoint + 1;
  }
  return joined;
}

void Finish(STRUCT_NE_DATA_POINTS* joined, const STRUCT_WORK_FILE* wf, int16_t filter, const void* params,
            bool wholeFile) {
  if (filter && params) FilterDataPointsStruct(joined, params);
  // The flag is set only when the caller asks for it and the work file is not live.
  joined->wholeFile = wholeFile && !kelt::wff::IsLive(wf) ? 1 : 0;
}

}  // namespace

KELT_API STRUCT_NE_DATA_POINTS* PLOT_SEG_Read(STRUCT_WORK_FILE* workFile, const STRUCT_SEG_PLOTS* plots,
                                              int16_t filter, const void* filterParams) {
  if (!workFile || !plots) return nullptr;
  // One entry per segment, and the segment blocks must be there.
  if (plots->count != kelt::wff::SegmentCount(workFile)) return nullptr;
  try {
    Traces traces;
    for (int i = 0; i < plots->count; ++i) {
      const SEG_PLOT_ENTRY& e = plots->entries[i];
      // If every entry is excluded, the list stays empty and no record is made.
      if (e.excluded) continue;
      const MS_SEGMENT_BLOCK* s = kelt::wff::Segment(workFile, i);
      STRUCT_NE_DATA_POINTS* t =
          MakeDataPointsStruct(workFile, s->startTime, s->endTime, SEG_PLOT_MAX_POINTS,
                               KELT_GetDataTypeFromMassType(e.massList.kind), 0, &e.chanList, &e.massList);
      // A segment that could not be read leaves no plot, never one without it.
      if (!t) return nullptr;
      traces.list.push_back(t);
    }
    if (traces.list.empty()) return nullptr;
    // A null copy makes Join fail, so the read returns null.
    STRUCT_NE_DATA_POINTS* joined = Join(workFile, traces.list, DATA_TYPE_SEGMENT_PLOT, 0, PLOT_SEG_Copy(plots));
    if (!joined) return nullptr;
    Finish(joined, workFile, filter, filterParams, true);
    return joined;
  } catch (...) {
    return nullptr;
  }
}

KELT_API STRUCT_NE_DATA_POINTS* SCAN_FUN_FastReadTimeRange(double start, double end, const STRUCT_SCAN_FUN_INFO* info,
                                                           int16_t infoCount, STRUCT_WORK_FILE* workFile,
                                                           const STRUCT_SCAN_FUN_ARRAY* array,
                                                           const STRUCT_MASS_LIST* massList, int16_t filter,
                                                           const void* filterParams) {
  if (!workFile || !array || !info || infoCount <= 0) return nullptr;
  try {
    STRUCT_MASS_LIST masses;
    // The caller's mass list is copied, never changed; without one the default RIC list is used.
    if (massList) masses = *massList;
    else KELT_InitRICMassList(&masses);
    Traces traces;
    const int segments = kelt::wff::SegmentCount(workFile);
    for (int i = 0; i < segments; ++i) {
      const MS_SEGMENT_BLOCK* s = kelt::wff::Segment(workFile, i);
      const double segStart = s->startTime, segEnd = s->endTime;
      // This assumes segments come in time order. For the range 2.0–5.0, a segment 0.0–1.5 is
      // skipped, one 1.5–3.0 is read over 2.0–3.0, and one starting at 6.0 ends the loop.
      if (segEnd < start) continue;
      if (segStart > end) break;
      STRUCT_CHAN_LIST channels;
      // A segment running none of the chosen functions is skipped, not treated as a failure.
      if (!SCAN_FUN_GetChanListForSegment(array, static_cast<int16_t>(i), info, infoCount, &channels)) continue;
      STRUCT_NE_DATA_POINTS* t = MakeDataPointsStruct(workFile, std::max(segStart, start), std::min(segEnd, end),
                                                      SEG_PLOT_MAX_POINTS, KELT_GetDataTypeFromMassType(masses.kind), 0,
                                                      &channels, &masses);
      // A segment that could not be read leaves no plot, never one without it.
      if (!t) return nullptr;
      traces.list.push_back(t);
    }
    if (traces.list.empty()) return nullptr;
    STRUCT_NE_DATA_POINTS* joined = Join(workFile, traces.list, DATA_TYPE_SCAN_FUN_PLOT, 200, SCAN_FUN_Copy(array));
    if (!joined) return nullptr;
    joined->massList = masses;
    // Whole file only when the range covers it.
    const bool whole = start <= kelt::wff::StartTime(workFile) + 0.0001 && end >= kelt::wff::EndTime(workFile) - 0.0001;
    Finish(joined, workFile, filter, filterParams, whole);
    return joined;
  } catch (...) {
    return nullptr;
  }
}

KELT_API STRUCT_NE_DATA_POINTS* SCAN_FUN_FastRead(const STRUCT_SCAN_FUN_INFO* info, int16_t infoCount,
                                                  STRUCT_WORK_FILE* workFile, const STRUCT_SCAN_FUN_ARRAY* array,
                                                  const STRUCT_MASS_LIST* massList, int16_t filter,
                                                  const void* filterParams) {
  if (!workFile) return nullptr;
  return SCAN_FUN_FastReadTimeRange(kelt::wff::StartTime(workFile), kelt::wff::EndTime(workFile), info, infoCount,
                                    workFile, array, massList, filter, filterParams);
}

KELT_API STRUCT_NE_DATA_POINTS* SCAN_FUN_Read(STRUCT_WORK_FILE* workFile, const STRUCT_SCAN_FUN_ARRAY* array,
                                              const STRUCT_MASS_LIST* massList, int16_t filter,
                                              const void* filterParams) {
  if (!workFile || !array) return nullptr;
  int16_t count = 0;
  STRUCT_SCAN_FUN_INFO* info = nullptr;
  // Without information, or with none that could be read, there is no trace.
  if (PD_ReadScanFunInfoForDataFile(workFile, 0, &info, &count) != SCAN_FUN_INFO_FOUND) return nullptr;
  STRUCT_NE_DATA_POINTS* joined = SCAN_FUN_FastRead(info, count, workFile, array, massList, filter, filterParams);
  // The joined record does not keep the info array, so it is freed here whatever the read
  // returned.
  FreeBlock(info);
  return joined;
}
