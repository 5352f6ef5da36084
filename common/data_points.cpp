// Data-points records: MS traces through the MS data library, the free
// and the filtered copy.
#include <cstring>

#include "common/data_points.h"
#include "common/detector_traces.h"
#include "common/mass_lists.h"
#include "common/ms_data_handles.h"
#include "common/preference_records.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"

namespace {

// A null list becomes a value-initialised (all-zero) list. A given list is copied, so the record
// keeps its own copy.
STRUCT_CHAN_LIST ChannelsOrMerged(const STRUCT_CHAN_LIST* given) {
  STRUCT_CHAN_LIST out{};
  if (given) out = *given;
  return out;
}

// Reads an MS trace for a request; the record (without points when
// nothing matched), or 0 when it could not be read.
STRUCT_NE_DATA_POINTS* ReadMSTrace(STRUCT_WORK_FILE* wf, const MS_TRACE_REQUEST& request, int16_t dataType,
                                   const STRUCT_CHAN_LIST* chanList, const STRUCT_MASS_LIST* massList) {
  // Segment and scan-function plots are not read as MS traces, so they give null here.
  if (dataType == DATA_TYPE_SEGMENT_PLOT || dataType == DATA_TYPE_SCAN_FUN_PLOT) return nullptr;
  STRUCT_MASS_LIST masses{};
  KELT_ParseDataTypeIntoMassList(dataType, massList, &masses);
  const STRUCT_CHAN_LIST channels = ChannelsOrMerged(chanList);
  void* block = nullptr;
  uint32_t count = 0;
  {
    // The MS data handle lives only for this block, so it is released before the record is built.
    // A handle that cannot be had gives null.
    kelt::msdata::Access h(wf);
    if (!h) return nullptr;
    count = ::ReadMSTrace(h.get(), &request, &channels, &masses, &block);
  }
  // A trace that could not be read is no trace, never one without points.
  if (count == MS_TRACE_FAILED) return nullptr;
  // If the record cannot be allocated, the trace block is freed so nothing leaks.
  auto* dp = static_cast<STRUCT_NE_DATA_POINTS*>(AllocBlock(sizeof(STRUCT_NE_DATA_POINTS)));
  if (!dp) {
    FreeMSTrace(block);
    return nullptr;
  }
  dp->workFile = wf;
  dp->dataType = dataType;
  dp->chanList = channels;
  dp->massList = masses;
  dp->step = 1.0;
  // No points gives a record with pointCount 0 and no block; the callers then fill in its times.
  if (count == 0 || !block) {
    FreeMSTrace(block);
    return dp;
  }
  auto* points = static_cast<STRUCT_NE_POINT_BLOCK*>(block);
  dp->pointCount = count;
  dp->points = points;
  dp->startTime = NePointAt(points, 0)->time;
  dp->endTime = NePointAt(points, count - 1)->time;
  const uint32_t first = wf->msInfo.firstScan;
  // The scan numbers become point numbers counted from the file's first scan, and a scan before it
  // clamps to 0. For example, block scans 101..150 in a file starting at scan 1 give points
  // 100..149.
  dp->firstPoint = points->firstScan >= first ? points->firstScan - first : 0;
  dp->lastPoint = points->lastScan >= first ? points->lastScan - first : 0;
  // With points 100..149, pointsInRange is 50; when the last point is below the first, it is 0.
  dp->pointsInRange = dp->lastPoint >= dp->firstPoint ? dp->lastPoint - dp->firstPoint + 1 : 0;
  // Each point whose time is below the one before counts as a reversal. The starting value of -1
  // means a first point at time 0 or later never counts.
  double previous = -1.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = NePointAt(points, i)->time;
    if (t < previous) ++dp->timeReversals;
    previous = t;
  }
  return dp;
}

STRUCT_NE_DATA_POINTS* ReadMSTraceForTimes(STRUCT_WORK_FILE* wf, double start, double end, int16_t dataType,
                                           const STRUCT_CHAN_LIST* chanList, const STRUCT_MASS_LIST* massList) {
  MS_TRACE_REQUEST request{};
  request.kind = MS_TRACE_BY_TIMES;
  // The start is widened by 0.0001 so that a scan lying exactly at the asked start is not lost to
  // rounding.
  request.times.from = start - 0.0001;
  request.times.to = end;
  STRUCT_NE_DATA_POINTS* dp = ReadMSTrace(wf, request, dataType, chanList, massList);
  if (!dp) return nullptr;
  if (dp->pointCount == 0) {
    dp->startTime = start;
    dp->endTime = end;
  } else {
    // wholeFile is set when the asked span reaches both ends of the file within 0.0001 and the
    // file is not live.
    dp->wholeFile = start <= wf->startTime + 0.0001 && end >= wf->endTime - 0.0001 && !wf->live ? 1 : 0;
  }
  return dp;
}

}  // namespace

KELT_API STRUCT_NE_DATA_POINTS* MakeDataPointsStruct(STRUCT_WORK_FILE* wf, double startTime, double endTime,
                                                     int32_t maxPoints, int16_t dataType, int16_t detectorChannel,
                                                     const STRUCT_CHAN_LIST* chanList,
                                                     const STRUCT_MASS_LIST* massList) {
  if (!wf) return nullptr;
  try {
    // MS kinds are read by times, other sectioned files go to the detector reader, and anything
    // else gives null. A throw from either reader also gives null.
    if (IsMSKind(wf)) return ReadMSTraceForTimes(wf, startTime, endTime, dataType, chanList, massList);
    if (wf->sectioned) return kelt::detector::ReadDetectorTrace(wf, startTime, endTime, maxPoints, detectorChannel);
  } catch (...) {
  }
  return nullptr;
}

KELT_API void FreeDataPointsStruct(STRUCT_NE_DATA_POINTS* dp) {
  if (!dp) return;
  // Every point block comes from the shared allocator, whoever made it.
  if (dp->points) FreeBlock(dp->points);
  if (dp->filtered) FreeBlock(dp->filtered);
  if (dp->ownedBlock2) FreeBlock(dp->ownedBlock2);
  if (dp->ownedBlock1) FreeBlock(dp->ownedBlock1);
  FreeBlock(dp);
}

KELT_API STRUCT_NE_DATA_POINTS* KELT_ReadTraceFromMSData(STRUCT_WORK_FILE* wf, uint32_t firstScan, uint32_t lastScan,
                                                         int16_t dataType, const STRUCT_CHAN_LIST* chanList,
                                                         const STRUCT_MASS_LIST* massList) {
  if (!IsMSKind(wf)) return nullptr;
  try {
    MS_TRACE_REQUEST request{};
    request.kind = MS_TRACE_BY_SCANS;
    request.scans.first = firstScan;
    request.scans.last = lastScan;
    STRUCT_NE_DATA_POINTS* dp = ReadMSTrace(wf, request, dataType, chanList, massList);
    if (!dp) return nullptr;
    if (dp->pointCount == 0) {
      dp->startTime = wf->startTime;
      dp->endTime = wf->endTime;
    } else {
      // For a scan range, wholeFile needs an exact match with the file's first and last scan and a
      // file that is not live.
      dp->wholeFile =
          firstScan == wf->msInfo.firstScan && lastScan == wf->msInfo.lastScan && !wf->live ? 1 : 0;
    }
    return dp;
  } catch (...) {
    return nullptr;
  }
}

namespace {

// The filter request as the plot's filter settings lay it out: spikes
// removed above the threshold factor, smoothing over the points of its
// code, Savitzky-Golay or the mean.
DH_FILTER_REQUEST FilterRequestOf(const STRUCT_CHRO_PLOT_DATA& s) {
  // Spike threshold and smoothing points below 1 become 0.
  DH_FILTER_REQUEST r{};
  r.removeSpikes = s.removeSpikes;
  // A negative field is no count: the filter refuses it as it does 0.
  r.spikeThreshold = static_cast<uint16_t>(s.spikeThreshold > 0 ? s.spikeThreshold : 0);
  r.smooth = s.smooth;
  r.pointsCode = static_cast<uint16_t>(s.smoothingPoints > 0 ? s.smoothingPoints : 0);
  r.savitzkyGolay = s.savitzkyGolay != 0 ? 1 : 0;
  return r;
}

}  // namespace

void DropFilteredPoints(STRUCT_NE_DATA_POINTS* dp) {
  if (!dp) return;
  // The filtered copy comes from FilterMSTrace, so it is released with FreeMSTrace.
  if (dp->filtered) FreeMSTrace(dp->filtered);
  dp->filtered = nullptr;
  dp->filteredCount = 0;
}

KELT_API int32_t FilterDataPointsStruct(STRUCT_NE_DATA_POINTS* dp, const void* filterParameters) {
  // Needs a record with points and a work file, plus parameters, and only works on a sectioned
  // centroid or profile file; anything else gives 0 and leaves any old copy in place.
  if (!dp || !dp->points || !dp->workFile || !filterParameters) return 0;
  const STRUCT_WORK_FILE* wf = dp->workFile;
  if (!wf->sectioned || !(wf->centroid || wf->profile)) return 0;
  // The old copy is dropped before the value-type check, so a double-valued trace ends with no
  // filtered copy and a result of 0.
  DropFilteredPoints(dp);
  if (dp->points->isDouble == 1) return 0;
  STRUCT_CHRO_PLOT_DATA settings;
  // filterParameters must point to at least sizeof(STRUCT_CHRO_PLOT_DATA) bytes; they are copied
  // into a local record.
  std::memcpy(&settings, filterParameters, sizeof settings);
  const DH_FILTER_REQUEST request = FilterRequestOf(settings);
  void* filtered = nullptr;
  if (!FilterMSTrace(&filtered, dp->points, &request, dp->pointCount) || !filtered) return 0;
  dp->filtered = static_cast<STRUCT_NE_POINT_BLOCK*>(filtered);
  // The filtered copy holds as many points as the trace itself.
  dp->filteredCount = dp->pointCount;
  return 1;
}
