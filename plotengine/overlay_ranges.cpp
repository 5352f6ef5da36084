// Vertical ranges of the display modes (autoscale), the scale factor of a
// slot, and values of a trace at a time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/value_scale.h"
#include "holbrin/holbrin.h"
#include "plotengine/overlay.h"
#include "plotengine/overlay_internal.h"
#include "plotengine/label_room.h"
#include "plotengine/peak_event_drawing.h"
#include "plotengine/plot_coordinates.h"
#include "plotengine/plot_layout.h"
#include "orvik32/orvik32.h"
#include "win/win_gdi.h"

namespace {

using namespace kelt::plot;

// Least margin above and below a range: ion counts of MS data are whole
// numbers, detector values may be tiny.
double MarginFloor(const STRUCT_WORK_FILE* wf) { return IsMSKind(wf) ? 2.5 : 5e-8; }

// The margin is a twentieth of the span, never less than floor. So 0 to 100 becomes -5 to 105, and
// a flat MS trace at 10 becomes 7.5 to 12.5. Null outputs are skipped.
void WithMargin(double low, double high, double floor, double* outLow, double* outHigh) {
  double margin = (high - low) / 20.0;
  if (margin < floor) margin = floor;
  if (outLow) *outLow = low - margin;
  if (outHigh) *outHigh = high + margin;
}

// A slot counts toward a range only when it is both in view and shown.
bool Listed(const SVW_OVERLAY* o, int slot) {
  return o->tail.inView[slot] && o->head.shown[slot];
}

// Units of two slots are one kind when their texts are equal, letter case
// included; every mode-3 decision uses this one rule.
bool SameUnits(const SVW_OVERLAY* o, int a, int b) {
  return strncmp(o->slots[a].units, o->slots[b].units, OVERLAY_UNITS_SIZE) == 0;
}

// Whether a slot is drawn against the right scale of mode 3.
bool OnRightScale(const SVW_OVERLAY* o, int slot) {
  // With no valid left axis plot every slot is on the left. Otherwise a slot is on the right
  // exactly when its units differ from the left axis plot's, so the left axis plot itself never
  // is.
  const int left = o->tail.scales.leftAxisPlot;
  return OverlaySlotIndex(left) && !SameUnits(o, slot, left);
}

// The processed copy is used only when asked for and holding points. Otherwise the raw points are
// used, and count is set to match whichever block is returned.
const STRUCT_NE_POINT_BLOCK* ValueBlock(const STRUCT_NE_DATA_POINTS* dp, bool processed, uint32_t* count) {
  if (processed && dp->filtered && dp->filteredCount > 0) {
    *count = dp->filteredCount;
    return dp->filtered;
  }
  *count = dp->pointCount;
  return dp->points;
}

// The shown index range, kept inside the trace.
int32_t ShownFirst(const SVW_OVERLAY* o, int slot) {
  const int32_t first = o->tail.firstShownIndex[slot];
  return first > 0 ? first : 0;
}
int32_t ShownLast(const SVW_OVERLAY* o, int slot, const STRUCT_NE_DATA_POINTS* dp) {
  // A last index beyond the trace is cut to its final point. Both callers check for points first,
  // so the trace is never empty here.
  const int32_t last = o->tail.lastShownIndex[slot], top = static_cast<int32_t>(dp->pointCount) - 1;
  return last < top ? last : top;
}

}  // namespace

// An invalid slot leaves low and high untouched. The stored in-view extremes already carry the
// scale factor and get the slot's vertical offset added here.
KELT_API void OPLOT_AutoScaleSepVert(const SVW_OVERLAY* o, int16_t slot, double* low, double* high) {
  if (!o || !OverlaySlotIndex(slot)) return;
  const double off = VerticalOffset(o, slot);
  WithMargin(o->tail.minInView[slot] + off, o->tail.maxInView[slot] + off, MarginFloor(o->slots[slot].workFile), low,
             high);
}

// Merges all listed slots, taking the margin floor from the first of them. With none listed the
// range is 0 to 5 with floor 2.5, which gives -2.5 to 7.5.
KELT_API void OPLOT_AutoScaleOneVert(const SVW_OVERLAY* o, double* low, double* high) {
  if (!o) return;
  bool any = false;
  double lo = 0, hi = 0, floor = 2.5;
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    if (!Listed(o, i)) continue;
    const double off = VerticalOffset(o, i);
    const double mn = o->tail.minInView[i] + off, mx = o->tail.maxInView[i] + off;
    if (!any) {
      floor = MarginFloor(o->slots[i].workFile);
      lo = mn;
      hi = mx;
      any = true;
    } else {
      if (mn < lo) lo = mn;
      if (mx > hi) hi = mx;
    }
  }
  if (!any) {
    lo = 0.0;
    hi = 5.0;
    floor = 2.5;
  }
  WithMargin(lo, hi, floor, low, high);
}

KELT_API void OPLOT_AutoScaleOneOfTwoVerts(const SVW_OVERLAY* o, int16_t slot, double* low, double* high) {
  if (!o || !OverlaySlotIndex(slot)) return;
  double off = VerticalOffset(o, slot);
  double lo = o->tail.minInView[slot] + off, hi = o->tail.maxInView[slot] + off;
  // Starts from the slot's own range whether or not it is listed. It then merges only the listed
  // slots after it whose units match; slots before it take no part.
  for (int i = slot + 1; i < OVERLAY_SLOTS; ++i) {
    if (!Listed(o, i) || !SameUnits(o, i, slot)) continue;
    off = VerticalOffset(o, i);
    if (o->tail.minInView[i] + off < lo) lo = o->tail.minInView[i] + off;
    if (o->tail.maxInView[i] + off > hi) hi = o->tail.maxInView[i] + off;
  }
  WithMargin(lo, hi, MarginFloor(o->slots[slot].workFile), low, high);
}

KELT_API void OPLOT_SetVerticalFullScale(SVW_OVERLAY* o, int16_t left, int16_t right) {
  if (!o) return;
  OVERLAY_SCALE_BLOCK& sc = o->tail.scales;
  // The record is packed: ranges are worked out in locals, then stored.
  double lo = 0, hi = 0;
  const int mode = o->head.displayMode;
  // Each listed slot is scaled alone, and unlisted slots keep their stored range. Normalised mode
  // also fixes the common range at -5 to 105, which is 0 to 100 with five units of margin on each
  // side.
  if (mode == OVERLAY_MODE_STACKED || mode == OVERLAY_MODE_NORMALISED) {
    for (int16_t i = 0; i < OVERLAY_SLOTS; ++i) {
      if (!Listed(o, i)) continue;
      OPLOT_AutoScaleSepVert(o, i, &lo, &hi);
      sc.plotLow[i] = lo;
      sc.plotHigh[i] = hi;
    }
    if (mode == OVERLAY_MODE_NORMALISED) {
      sc.commonLow = -5.0;
      sc.commonHigh = 105.0;
    }
  } else if (mode == OVERLAY_MODE_OVERLAID) {
    OPLOT_AutoScaleOneVert(o, &lo, &hi);
    sc.commonLow = lo;
    sc.commonHigh = hi;
  } else if (mode == OVERLAY_MODE_TWO_SCALES) {
    // Each side is recomputed only when its flag is nonzero and its axis plot is a valid slot; the
    // other side keeps its range.
    if (left && OverlaySlotIndex(sc.leftAxisPlot)) {
      OPLOT_AutoScaleOneOfTwoVerts(o, sc.leftAxisPlot, &lo, &hi);
      sc.commonLow = lo;
      sc.commonHigh = hi;
    }
    if (right && OverlaySlotIndex(sc.rightAxisPlot)) {
      OPLOT_AutoScaleOneOfTwoVerts(o, sc.rightAxisPlot, &lo, &hi);
      sc.rightLow = lo;
      sc.rightHigh = hi;
    }
  }
}

KELT_API int32_t OPLOT_GetMinAndMaxForNorm(const SVW_OVERLAY* o, int16_t slot, int16_t useProcessed, double* low,
                                           double* high) {
  // Outputs are zeroed first, so every return of 0 leaves 0 and 0.
  if (low) *low = 0.0;
  if (high) *high = 0.0;
  if (!o || !OverlaySlotIndex(slot)) return 0;
  const OVERLAY_SLOT& s = o->slots[slot];
  if (!s.workFile || !TraceHasPoints(s.trace)) return 0;
  uint32_t n = 0;
  const STRUCT_NE_POINT_BLOCK* block = ValueBlock(s.trace, useProcessed != 0, &n);
  const double ws = o->tail.viewStart, we = o->tail.viewEnd;
  bool any = false;
  double lo = 0, hi = 0;
  // Times are taken in ascending order, so the loop stops at the first point past the view end.
  // Points exactly on either edge count.
  for (uint32_t k = 0; k < n; ++k) {
    const double t = NePointAt(block, k)->time;
    if (t > we) break;
    if (t < ws) continue;
    const double v = NePointValue(block, k);
    if (!any || v < lo) lo = v;
    if (!any || v > hi) hi = v;
    any = true;
  }
  // No point in the window gives no range to normalise to.
  if (!any) return 0;
  const double off = VerticalOffset(o, slot);
  WithMargin(lo + off, hi + off, MarginFloor(s.workFile), low, high);
  return 1;
}

KELT_API int32_t OPLOT_GetVerticalScaleValues(const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sizes, int16_t slot,
                                              int16_t useProcessed, double* low, double* high) {
  double lo = 0, hi = 0;
  int32_t ok = 0;
  // A slot not in view, a null input or an unknown mode returns 0 with a range of 0 to 0.
  if (o && sizes && OverlaySlotIndex(slot) && sizes->plotInView[slot]) {
    const OVERLAY_SCALE_BLOCK& sc = o->tail.scales;
    ok = 1;
    switch (o->head.displayMode) {
      case OVERLAY_MODE_STACKED:
        lo = sc.plotLow[slot];
        hi = sc.plotHigh[slot];
        break;
      case OVERLAY_MODE_OVERLAID:
        lo = sc.commonLow;
        hi = sc.commonHigh;
        break;
      case OVERLAY_MODE_TWO_SCALES:
        lo = OnRightScale(o, slot) ? sc.rightLow : sc.commonLow;
        hi = OnRightScale(o, slot) ? sc.rightHigh : sc.commonHigh;
        break;
      // Maps the common scale onto the slot's margined range, with 110 common units spanning mn to
      // mx. With mn 10 and mx 120 the unit is 1, so -5 to 105 gives back 10 to 120 and a common
      // low of 0 gives 15.
      case OVERLAY_MODE_NORMALISED: {
        double mn = 0, mx = 0;
        OPLOT_GetMinAndMaxForNorm(o, slot, useProcessed, &mn, &mx);
        const double unit = (mx - mn) / 110.0;
        lo = (sc.commonLow + 5.0) * unit + mn;
        hi = (sc.commonHigh + 5.0) * unit + mn;
        break;
      }
      default:
        ok = 0;
        break;
    }
  }
  if (low) *low = lo;
  if (high) *high = hi;
  return ok;
}

// Overlaid mode uses the shared factor, two-scale mode picks one by side, and every other mode
// uses the slot's own. The factor is 0 and the return 0 when an input is invalid.
KELT_API int32_t OPLOT_GetYMult(const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sizes, int16_t slot, double* factor) {
  double f = 0.0;
  if (o && sizes && OverlaySlotIndex(slot)) {
    switch (o->head.displayMode) {
      case OVERLAY_MODE_OVERLAID:
        f = sizes->yFactor;
        break;
      case OVERLAY_MODE_TWO_SCALES:
        f = OnRightScale(o, slot) ? sizes->secondYFactor : sizes->yFactor;
        break;
      default:
        f = sizes->plotYFactors[slot];
        break;
    }
  }
  if (factor) *factor = f;
  return o && sizes && OverlaySlotIndex(slot) ? 1 : 0;
}

// Takes the first shown point at or after time, or the point before it when that lies less than
// 0.0001 before time. With points at 2.0 and 2.1, a time of 2.00005 gives 2.0. The value is
// returned unscaled, and a time past every shown point returns 0.
KELT_API int32_t OPLOT_GetPlotDataAndTimeFromGroupStart(const SVW_OVERLAY* o, int16_t slot, double time,
                                                        double* pointTime, double* value) {
  if (!OverlaySlotPresent(o, slot)) return 0;
  const STRUCT_NE_DATA_POINTS* dp = o->slots[slot].trace;
  if (!TraceHasPoints(dp)) return 0;
  const int32_t first = ShownFirst(o, slot), last = ShownLast(o, slot, dp);
  for (int32_t k = first; k <= last; ++k) {
    const double t = NePointAt(dp->points, static_cast<uint32_t>(k))->time;
    if (t < time) continue;
    int32_t at = k;
    if (k > first && time - NePointAt(dp->points, static_cast<uint32_t>(k - 1))->time < 0.0001) at = k - 1;
    if (pointTime) *pointTime = NePointAt(dp->points, static_cast<uint32_t>(at))->time;
    if (value) *value = NePointValue(dp->points, static_cast<uint32_t>(at));
    return 1;
  }
  return 0;
}

KELT_API int32_t OPLOT_GetInterpolatedValueFromTime(const SVW_OVERLAY* o, int16_t slot, double time,
                                                    double* timeOut, double* value) {
  if (!OverlaySlotPresent(o, slot)) return 0;
  const OVERLAY_SLOT& s = o->slots[slot];
  const STRUCT_NE_DATA_POINTS* dp = s.trace;
  if (!TraceHasPoints(dp) || !s.workFile) return 0;
  double factor = 1.0;
  // Unlike the lookup above, the values here are multiplied by the slot's scale factor.
  if (!WorkFileValueFactorEx(s.workFile, &factor)) return 0;  // no value at scale 1 for a factor not read
  const STRUCT_NE_POINT_BLOCK* b = dp->points;
  const int32_t first = ShownFirst(o, slot), last = ShownLast(o, slot, dp);
  for (int32_t k = first; k <= last; ++k) {
    const uint32_t uk = static_cast<uint32_t>(k);
    const double t = NePointAt(b, uk)->time;
    const bool same = std::fabs(t - time) < kTimeEpsilon;
    if (t < time && !same) continue;
    // An exact time, the last shown point, or a time before the first shown point gives that point
    // as it is. The last of these tests also keeps the step below from reading before the first
    // point.
    if (same || k == last || (k == first && time < t)) {
      if (timeOut) *timeOut = t;
      if (value) *value = NePointValue(b, uk) * factor;
      return 1;
    }
    const double t0 = NePointAt(b, uk - 1)->time;
    const double v0 = NePointValue(b, uk - 1) * factor, v1 = NePointValue(b, uk) * factor;
    if (timeOut) *timeOut = time;
    // Interpolates on a straight line: 10 at 1.0 and 20 at 2.0 give 12.5 at 1.25. Equal times
    // would divide by zero, so the later value is taken instead.
    if (value) *value = t == t0 ? v1 : v0 + (v1 - v0) * (time - t0) / (t - t0);
    return 1;
  }
  return 0;
}

// ---- Room above the traces for their labels ------------------------------------------------

double kelt::plot::HighWithRoom(double low, double high, double dataMax, double pixels, double room,
                                double mostShare) {
  // Bad sizes, an empty range or a share outside 0 to 1 leave high as it is.
  if (!(pixels > 0) || !(room > 0) || !(high > low) || !(mostShare > 0 && mostShare < 1)) return high;
  // The share r of the area kept above dataMax: (top - dataMax) / (top - low) >= r.
  const double r = std::min(room / pixels, mostShare);
  // This solves (top - dataMax) / (top - low) = r for top. With low 0, dataMax 100, 400 pixels and
  // 100 of room, r is 0.25 and top becomes 133.3. The range is only ever raised.
  const double top = (dataMax - r * low) / (1.0 - r);
  return std::isfinite(top) && top > high ? top : high;
}

// Raises the top for each listed slot in view, or only for onlySlot when it is 0 or more. In
// overlaid and two-scale modes slots share a range, so each raise builds on the previous one;
// normalised mode is untouched.
void kelt::plot::MakeRoomAtTop(SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sizes, int room, int onlySlot) {
  if (!o || !sizes || room <= 0) return;
  OVERLAY_SCALE_BLOCK& sc = o->tail.scales;
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    if (!sizes->plotInView[i] || !Listed(o, i) || (onlySlot >= 0 && i != onlySlot)) continue;
    const double top = o->tail.maxInView[i] + VerticalOffset(o, i);
    switch (o->head.displayMode) {
      case OVERLAY_MODE_STACKED:
        sc.plotHigh[i] = HighWithRoom(sc.plotLow[i], sc.plotHigh[i], top, sizes->plotHeights[i], room);
        break;
      case OVERLAY_MODE_OVERLAID:
        sc.commonHigh = HighWithRoom(sc.commonLow, sc.commonHigh, top, sizes->overlaidPlotHeight, room);
        break;
      case OVERLAY_MODE_TWO_SCALES:
        if (OnRightScale(o, i))
          sc.rightHigh = HighWithRoom(sc.rightLow, sc.rightHigh, top, sizes->overlaidPlotHeight, room);
        else
          sc.commonHigh = HighWithRoom(sc.commonLow, sc.commonHigh, top, sizes->overlaidPlotHeight, room);
        break;
      default: break;
    }
  }
}

bool kelt::plot::HighestBetween(const SVW_OVERLAY* o, int slot, double from, double to, double* high) {
  if (!OverlaySlotPresent(o, slot) || !high || !(to >= from)) return false;
  const STRUCT_NE_DATA_POINTS* dp = o->slots[slot].trace;
  if (!TraceHasPoints(dp)) return false;
  const STRUCT_NE_POINT_BLOCK* b = dp->points;
  const uint32_t n = dp->pointCount;
  const double shift = TimeOffset(o, slot);
  // The window is moved into the slot's own time, since shown times carry its time offset.
  from -= shift;
  to -= shift;
  if (NePointAt(b, 0)->time > to || NePointAt(b, n - 1)->time < from) return false;
  // The first point at or after from, then back to the one before it.
  uint32_t lo = 0, hi = n;
  // Lower bound: lo ends at the first point whose time is not before from.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (NePointAt(b, mid)->time < from)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Starting one point earlier and going through the first point past to lets the segments
  // crossing the edges count. Points at 1, 2, 3 and 4 with a window of 2.5 to 3.5 take the values
  // at 2, 3 and 4.
  uint32_t k = lo > 0 ? lo - 1 : 0;
  double best = NePointValue(b, k);
  for (++k; k < n; ++k) {
    const double v = NePointValue(b, k);
    best = v > best ? v : best;
    if (NePointAt(b, k)->time > to) break;
  }
  *high = best + VerticalOffset(o, slot);
  return true;
}

double kelt::plot::HighClearOfTitles(const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sizes, int slot,
                                     const RECT* boxes, int count, double low, double high) {
  // Only stacked and overlaid modes are raised. Other modes, bad inputs or a missing chromatogram
  // area return high.
  if (!o || !sizes || !boxes || count <= 0 || !(high > low)) return high;
  const bool stacked = o->head.displayMode == OVERLAY_MODE_STACKED;
  if (!stacked && o->head.displayMode != OVERLAY_MODE_OVERLAID) return high;
  int32_t left = 0, bottom = 0, right = 0, top = 0;
  if (!OPLOT_GetChromatogramArea(o, sizes, static_cast<int16_t>(slot), &left, &bottom, &right, &top)) return high;
  const double t0 = o->tail.viewStart, t1 = o->tail.viewEnd;
  const double pixels = bottom + 1 - top;
  if (!(t1 > t0) || sizes->plotWidth <= 0 || !(pixels > 0)) return high;
  // Time per pixel across the plot. A view of 10 over 500 pixels gives 0.02, so a box starting 100
  // pixels in begins at t0 + 2.
  const double perPixel = (t1 - t0) / sizes->plotWidth;
  // Clear of the titles by a small gap over the mark an apex may carry.
  const double gap = 2 * kelt::events::MarkHalfHeight(sizes) + std::max(2, sizes->charHeight / 8);
  double raised = high;
  for (int b = 0; b < count; ++b) {
    const RECT& r = boxes[b];
    // Boxes with no width, or lying wholly above the plot top, need no room.
    if (r.right <= r.left || r.bottom <= top) continue;
    const double from = t0 + (r.left - left) * perPixel, to = t0 + (r.right - left) * perPixel;
    bool any = false;
    double apex = 0;
    for (int i = 0; i < OVERLAY_SLOTS; ++i) {
      // In stacked mode only this slot lies under its titles. In overlaid mode every listed slot
      // in view does, and the highest apex among them counts.
      if ((stacked && i != slot) || !sizes->plotInView[i] || !Listed(o, i)) continue;
      double v = 0;
      if (!HighestBetween(o, i, from, to, &v)) continue;
      apex = any && apex > v ? apex : v;
      any = true;
    }
    // The room needed is the box's depth into the plot plus the gap, and the largest raise over
    // all boxes is kept.
    if (any) raised = std::max(raised, HighWithRoom(low, high, apex, pixels, r.bottom - top + gap));
  }
  return raised;
}

// Each record holds count texts in fields of textLength + 1 bytes, and a record whose block is
// shorter is skipped. Texts are split at newlines, and the widest line's extent in the DC's
// current font is returned.
int kelt::plot::WidestAnnotationLine(HDC dc, const STRUCT_ANNOTATIONS* const* records, int count) {
  if (!dc || !records) return 0;
  int widest = 0;
  for (int r = 0; r < count; ++r) {
    const STRUCT_ANNOTATIONS* a = records[r];
    if (!a || !a->texts || a->textLength <= 0) continue;
    const size_t stride = static_cast<size_t>(a->textLength) + 1;
    if (GetBlockSize(a->texts) < stride * a->count) continue;
    for (uint16_t k = 0; k < a->count; ++k) {
      const char* text = a->texts + stride * k;
      const size_t length = strnlen(text, stride);
      // Using <= means the part after the last newline is measured too, and from passing length
      // ends the loop. An empty line measures 0.
      for (size_t from = 0; from <= length;) {
        const char* end = static_cast<const char*>(std::memchr(text + from, '\n', length - from));
        const size_t to = end ? static_cast<size_t>(end - text) : length;
        SIZE e{};
        if (to > from) ::GetTextExtentPoint32A(dc, text + from, static_cast<int>(to - from), &e);
        widest = std::max<int>(widest, e.cx);
        from = to + 1;
      }
    }
  }
  return widest;
}
