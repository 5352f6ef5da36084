// The one-chromatogram overlay and the annotations handed to tiled texts.
#include "plotengine/one_chro_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/usable_numbers.h"
#include "orvik32/orvik32.h"
#include "spectra/segment_checks.h"
#include "win/win_numbers.h"

namespace {

// Zeroes the whole buffer and copies at most size - 1 bytes, so the text is always terminated and
// a null source leaves it empty; size must be at least 1.
void CopyText(char* to, size_t size, const char* from) {
  std::memset(to, 0, size);
  if (from) std::memcpy(to, from, strnlen(from, size - 1));
}

// Keeps the tail's flag, the slot's mirror and the tail's count in step; the early return stops a
// repeated call from counting the same slot twice.
void SetInView(SVW_OVERLAY* o, int slot, bool on) {
  if (on == (o->tail.inView[slot] != 0)) return;
  o->tail.inView[slot] = on ? 1 : 0;
  o->slots[slot].inView = on ? 1 : 0;
  o->tail.inViewCount = static_cast<int16_t>(o->tail.inViewCount + (on ? 1 : -1));
}

}  // namespace

int32_t OPLOT_OneChro_Init(SVW_OVERLAY* overlay, STRUCT_WORK_FILE* workFile, double start, double end,
                           int16_t plotKind, int16_t kindDetail, const STRUCT_CHAN_LIST* chanList,
                           const STRUCT_MASS_LIST* massList, const char* units, const char* title) {
  // Each failure returns 0 before the memset below, so an overlay that could not be filled keeps
  // its previous contents.
  if (!overlay || !workFile) return 0;
  // (0, 0) asks for the whole trace.
  const bool whole = start == 0.0 && end == 0.0;
  STRUCT_NE_DATA_POINTS* dp =
      MakeDataPointsStruct(workFile, whole ? workFile->startTime : start, whole ? workFile->endTime : end, OVERLAY_MAX_POINTS, plotKind, kindDetail, chanList, massList);
  if (!dp) return 0;
  if (dp->pointCount == 0 || !dp->points) {
    FreeDataPointsStruct(dp);
    return 0;
  }
  // Only now, with points in hand, is the record cleared and rebuilt as one stacked slot 0, shown,
  // attached and in view.
  std::memset(overlay, 0, sizeof(SVW_OVERLAY));
  overlay->head.displayMode = OVERLAY_MODE_STACKED;
  overlay->head.shown[0] = 1;
  overlay->head.shownCount = 1;
  overlay->tail.attached[0] = 1;
  overlay->tail.attachedCount = 1;
  SetInView(overlay, 0, true);
  OVERLAY_SLOT& s = overlay->slots[0];
  // The caller keeps its work file: a slot that owned it would free it
  // under the caller's hands.
  s.filePresent = 0;
  s.workFile = workFile;
  s.dataPresent = 1;
  s.trace = dp;
  s.plotKind = static_cast<uint16_t>(plotKind);
  s.plotSubKind = static_cast<uint16_t>(kindDetail);
  if (chanList) s.chanList = *chanList;
  if (massList) s.massList = *massList;
  CopyText(s.units, sizeof s.units, units);
  CopyText(s.title, sizeof s.title, title);
  // Given the caller's own start and end, so (0, 0) still takes the view from the trace's first
  // and last points.
  OPLOT_OneChro_SetData(overlay, start, end);
  return 1;
}

void OPLOT_OneChro_Update(SVW_OVERLAY* overlay, double start, double end, ...) {
  if (!overlay) return;
  // Only attached slots with a work file are reloaded; the requested span is clamped to each
  // file's own time range.
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    if (!overlay->tail.attached[i]) continue;
    OVERLAY_SLOT& s = overlay->slots[i];
    if (!s.workFile) continue;
    const bool whole = start == 0.0 && end == 0.0;
    // Copies: the work file's fields are packed.
    const double fileStart = s.workFile->startTime, fileEnd = s.workFile->endTime;
    const double from = whole ? fileStart : std::max(start, fileStart);
    const double to = whole ? fileEnd : std::min(end, fileEnd);
    // With a file spanning 0..30 and a request for 40..50, from is 40 and to is 30, so the slot
    // leaves the view without a reread.
    if (from > s.workFile->endTime || to < s.workFile->startTime || from > to) {
      SetInView(overlay, i, false);
      continue;
    }
    // The held trace is kept when it already covers the clamped span and its step is at most 1.0.
    if (s.trace && s.trace->startTime <= from && s.trace->endTime >= to && s.trace->step <= 1.0) {
      SetInView(overlay, i, true);
      continue;
    }
    // Only a trace the slot owns (dataPresent) is freed before the reread.
    if (s.trace && s.dataPresent) FreeDataPointsStruct(s.trace);
    s.trace = MakeDataPointsStruct(s.workFile, from, to, OVERLAY_MAX_POINTS, static_cast<int16_t>(s.plotKind),
                                   static_cast<int16_t>(s.plotSubKind), &s.chanList, &s.massList);
    s.dataPresent = s.trace ? 1 : 0;
    // Only a reread trace with points turns the slot in view; otherwise its flag is left as it
    // was.
    if (s.trace && s.trace->pointCount > 0) SetInView(overlay, i, true);
    OPLOT_OneChro_SetData(overlay, start, end);
  }
}

// Works on slot 0 alone: the overall span becomes the trace's first and last times, the shown
// indexes are found by linear scans, and the vertical range is set from the values between them.
void OPLOT_OneChro_SetData(SVW_OVERLAY* overlay, double start, double end) {
  if (!overlay) return;
  OVERLAY_SLOT& s = overlay->slots[0];
  const STRUCT_NE_DATA_POINTS* dp = s.trace;
  if (!dp || !dp->points || dp->pointCount == 0) return;
  const STRUCT_NE_POINT_BLOCK* b = dp->points;
  const uint32_t n = dp->pointCount;
  const double first = NePointAt(b, 0)->time, last = NePointAt(b, n - 1)->time;
  OVERLAY_TAIL& t = overlay->tail;
  t.overallStart = first;
  t.overallEnd = last;
  uint32_t lo = 0, hi = n - 1;
  if (start == 0.0 && end == 0.0) {
    t.viewStart = first;
    t.viewEnd = last;
    t.firstShownTime[0] = first;
    t.lastShownTime[0] = last;
  } else {
    t.viewStart = start;
    t.viewEnd = end;
    if (start < first) {
      t.firstShownTime[0] = first;
    } else {
      while (lo < n - 1 && NePointAt(b, lo)->time < start) ++lo;
      t.firstShownTime[0] = NePointAt(b, lo)->time;
    }
    if (end > last) {
      t.lastShownTime[0] = last;
    } else {
      while (hi > lo && NePointAt(b, hi)->time > end) --hi;
      t.lastShownTime[0] = NePointAt(b, hi)->time;
    }
  }
  t.firstShownIndex[0] = static_cast<int32_t>(lo);
  t.lastShownIndex[0] = static_cast<int32_t>(hi);
  // Points that are not numbers are gaps: no part of the range.
  double mn = HUGE_VAL, mx = -HUGE_VAL;
  for (uint32_t i = lo; i <= hi; ++i) {
    const double v = NePointValue(b, i);
    if (!win::numbers::Usable(v)) continue;
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  // No usable value in view leaves both ends at 0, so the range below is just the margin around 0.
  if (mn > mx) mn = mx = 0;
  t.minInView[0] = mn;
  t.maxInView[0] = mx;
  const double floor = IsMSKind(s.workFile) ? 2.5 : 5e-8;
  // A twentieth of the range, at least the floor: MS values 100..140 give 40 / 20 = 2, the floor
  // 2.5 wins, and the range is 97.5..142.5.
  const double margin = std::max((mx - mn) / 20.0, floor);
  t.scales.plotLow[0] = mn - margin;
  t.scales.plotHigh[0] = mx + margin;
}

void OPLOT_AddAnnotationsToTileTextClass(CTileTextOnPlot* holder, int16_t slot, const SVW_OVERLAY* overlay,
                                         const STRUCT_OVER_SIZES* sizes, const LOGFONTA* font,
                                         const STRUCT_MARKER_PARAMS* params, STRUCT_ANNOTATIONS* const* annotations,
                                         int16_t option1, int16_t option2) {
  // Outside stacked mode only the active plot is annotated.
  if (!holder || !overlay || !params || !annotations || !OverlaySlotIndex(slot)) return;
  if (overlay->head.displayMode != OVERLAY_MODE_STACKED && slot != overlay->head.activePlot) return;
  if (!OverlaySlotPresent(overlay, slot)) return;
  const STRUCT_ANNOTATIONS* a = annotations[slot];
  const OVERLAY_SLOT& s = overlay->slots[slot];
  if (!a || !s.trace || !s.workFile) return;
  // Kinds 3 and 4 to 17 get no annotations.
  if (s.plotKind == 3 || (s.plotKind >= 4 && s.plotKind <= 17)) return;
  const STRUCT_NE_DATA_POINTS* dp = s.trace;
  // The filtered points are used when there are any, and n is taken from the same block; the shown
  // indexes must lie inside it.
  const STRUCT_NE_POINT_BLOCK* b = dp->filtered && dp->filteredCount ? dp->filtered : dp->points;
  const uint32_t n = b == dp->filtered ? dp->filteredCount : dp->pointCount;
  const int32_t lo = overlay->tail.firstShownIndex[slot], hi = overlay->tail.lastShownIndex[slot];
  if (!b || n == 0 || lo < 0 || hi < lo || static_cast<uint32_t>(hi) >= n) return;

  const bool printing = sizes && sizes->params.printFlag;
  STRUCT_TILE_DRAW d{};
  d.keepInPlot = option1;
  d.reserved = option2;
  d.markStyle = 2;
  d.tick = params->markerFlags[2];
  d.color = printing ? params->printColor : params->screenColor;
  d.backColor = params->backColor;
  d.transparent = params->transparent;
  d.defaultFont = params->fontSource;
  // The passed font is used only when fontSource is set and a font is given; otherwise the marker
  // parameters' own font.
  d.font = params->fontSource && font ? *font : params->font;
  d.rotation = params->angle;

  const double first = NePointAt(b, 0)->time, last = NePointAt(b, n - 1)->time;
  for (int i = 0; i < a->count; ++i) {
    double time = a->times[i];
    double value = a->values[i];
    // Offsets move only where the label is placed; the segment check below still uses the file
    // time.
    if (overlay->tail.timeOffsetsOn) time += overlay->tail.timeOffsets[slot];
    if (overlay->tail.verticalOffsetsOn) value += overlay->tail.verticalOffsets[slot];
    // An annotation must lie both in the view and within the trace's first and last times to be
    // added.
    if (!kelt::numbers::WithinLimits(time, overlay->tail.viewStart, overlay->tail.viewEnd)) continue;
    if (!kelt::numbers::WithinLimits(time, first, last)) continue;
    if (IsMSKind(s.workFile) && !KELT_CheckPlotInSegmentByTime(dp, a->times[i])) continue;
    holder->AddTileLabelToHolder(time, value, a->amounts ? a->amounts[i] : -1.0, &d,
                                 const_cast<char*>(AnnotationText(a, i)));
  }
}
