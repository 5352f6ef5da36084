// Chromatogram rectangles, pixel conversions, clipping, apex searches and
// the marks drawn at single points of a trace.
#include "plotengine/plot_coordinates.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/usable_numbers.h"
#include "plotengine/overlay_internal.h"
#include "win/win_numbers.h"

namespace kelt::plot {

// Pen width for printed output, read from the current default report preferences each time it is
// called, so a change to those preferences shows on the next print.
int PrintPenWidth() {
  STRUCT_REPORT_PREFS report;
  KELT_GetCurrDefReportPrefs(&report);
  return report.chroReport.penWidth;
}

}  // namespace kelt::plot

namespace {

using namespace kelt::plot;

// Full width, in trace time units, of the window that OPLOT_FindClosestApex centres on the
// requested time. It is atomic, so a setter on one thread and a reader on another do not race.
std::atomic<double> gApexSearchWidth{OPLOT_DEFAULT_APEX_SEARCH_WIDTH};

// A real coordinate as a DC integer: truncated toward zero, held inside 32 bits.
int32_t ToPixel(double v) {
  // NaN maps to 0. The clamps are symmetric, so INT32_MIN itself is never returned. Examples: 3.9
  // gives 3 and -3.9 gives -3.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

// Fails (0) for null arguments, an invalid slot, or a slot not both in view and attached. Each
// output pointer may be null on its own. Device y grows downward, so bottom is greater than top.
// In stacked mode the slots sit one under another: with params.top 10 and plotHeights 100 and 120,
// slot 2 gets top 230 and bottom 230 + plotHeights[2]. Every earlier slot's height is summed,
// attached or not. In overlaid mode every slot shares one rectangle.
KELT_API int32_t OPLOT_GetChromatogramArea(const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t slot,
                                           int32_t* left, int32_t* bottom, int32_t* right, int32_t* top) {
  if (!o || !sz || !OverlaySlotIndex(slot) || !o->tail.inView[slot] || !o->tail.attached[slot]) return 0;
  const int32_t l = sz->params.left + sz->leftScaleWidth;
  int32_t t = sz->params.top, b;
  if (o->head.displayMode == OVERLAY_MODE_STACKED) {
    for (int i = 0; i < slot; ++i) t += sz->plotHeights[i];
    b = t + sz->plotHeights[slot];
  } else {
    b = t + sz->overlaidPlotHeight;
  }
  if (left) *left = l;
  if (right) *right = l + sz->plotWidth;
  if (top) *top = t;
  if (bottom) *bottom = b;
  return 1;
}

// The same rectangle as OPLOT_GetChromatogramArea, moved by (dx, dy).
KELT_API int32_t OPLOT_GetWinChromatogramArea(const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t slot,
                                              int32_t dx, int32_t dy, int32_t* left, int32_t* bottom, int32_t* right,
                                              int32_t* top) {
  int32_t l, b, r, t;
  if (!OPLOT_GetChromatogramArea(o, sz, slot, &l, &b, &r, &t)) return 0;
  if (left) *left = l + dx;
  if (bottom) *bottom = b + dy;
  if (right) *right = r + dx;
  if (top) *top = t + dy;
  return 1;
}

// The view window maps linearly onto plotWidth and is truncated toward zero. Example: window
// 0..10, plotWidth 500, time 2.5 gives dx 125, so x is left + leftScaleWidth + 125. A reversed
// window still maps, because both differences change sign. With allowOutside, times past the
// window give x beyond the area, held in 32 bits by ToPixel.
KELT_API int32_t OPLOT_GetXPixelFromTime(double time, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz,
                                         int16_t allowOutside, int32_t* x) {
  if (!o || !sz) return 0;
  const double vs = o->tail.viewStart, ve = o->tail.viewEnd;
  // An empty window has no x for any time.
  if (!(std::fabs(ve - vs) > 0.0)) return 0;
  // A time that is not a number has no x, inside the window or outside it.
  if (!win::numbers::Usable(time) || (!allowOutside && !kelt::numbers::WithinLimits(time, vs, ve))) return 0;
  const double dx = std::trunc(sz->plotWidth * (time - vs) / (ve - vs));
  if (x) *x = ToPixel(sz->params.left + sz->leftScaleWidth + dx);
  return 1;
}

// The slot's vertical range comes from OPLOT_GetVerticalScaleValues. Whether it is the processed
// or raw range is chosen by SizesUseProcessed. Values are measured upward from the area's bottom.
// Example: low 0, high 100, height 200, value 25 gives dy 50, so y is bottom - 50. A value equal
// to high lands on the area's top edge.
KELT_API int32_t OPLOT_GetYPixelFromValue(double value, int16_t slot, const SVW_OVERLAY* o,
                                          const STRUCT_OVER_SIZES* sz, int16_t allowOutside, int32_t* y) {
  if (!o || !sz || !OverlaySlotIndex(slot)) return 0;
  double low = 0, high = 0;
  // The `!(x > 0.0)` form of the range checks also rejects a NaN range.
  if (!OPLOT_GetVerticalScaleValues(o, sz, slot, SizesUseProcessed(sz, slot), &low, &high)) return 0;
  int32_t bottom = 0;
  if (!OPLOT_GetChromatogramArea(o, sz, slot, nullptr, &bottom, nullptr, nullptr)) return 0;
  // A slot without a vertical range has no y for its values.
  if (!(std::fabs(high - low) > 0.0)) return 0;
  if (!win::numbers::Usable(value) || (!allowOutside && !kelt::numbers::WithinLimits(value, low, high))) return 0;
  const double height = o->head.displayMode == OVERLAY_MODE_STACKED ? sz->plotHeights[slot] : sz->overlaidPlotHeight;
  const double dy = std::trunc((value - low) * height / (high - low));
  if (y) *y = ToPixel(bottom - dy);
  return 1;
}

// Cohen–Sutherland line clipping. The bounds come in the order left, top, right, bottom. The
// result holds the clipped ends, truncated, in the caller's end order. It returns 0 if any
// argument is NaN or no part of the segment lies inside.
KELT_API int32_t KELT_Clipper(int32_t out[4], double x1, double y1, double x2, double y2, double xMin, double yMax,
                              double xMax, double yMin) {
  if (!out) return 0;
  for (double v : {x1, y1, x2, y2, xMin, yMax, xMax, yMin})
    if (std::isnan(v)) return 0;
  auto code = [&](double x, double y) {
    int c = 0;
    // Outcode bits: 8 is below yMin, 4 is above yMax, 2 is right of xMax and 1 is left of xMin.
    if (y < yMin) c |= 8;
    if (y > yMax) c |= 4;
    if (x > xMax) c |= 2;
    if (x < xMin) c |= 1;
    return c;
  };
  int c1 = code(x1, y1), c2 = code(x2, y2);
  // Records whether the ends have been exchanged an odd number of times, so out[0..1] is always
  // the clipped first end.
  bool swapped = false;
  // Each pass puts one end on an edge it crossed; four edges bound the passes.
  for (int pass = 0; pass < 8; ++pass) {
    if ((c1 | c2) == 0) {
      if (swapped) {
        std::swap(x1, x2);
        std::swap(y1, y2);
      }
      out[0] = ToPixel(x1);
      out[1] = ToPixel(y1);
      out[2] = ToPixel(x2);
      out[3] = ToPixel(y2);
      return 1;
    }
    // Both ends are outside on a common side, so no part of the segment can be inside.
    if (c1 & c2) return 0;
    // The end being moved must be one that is outside.
    if (c1 == 0) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      std::swap(c1, c2);
      swapped = !swapped;
    }
    if (c1 & 8) {
      // Example: from (0, -10) to (10, 10) with yMin 0. x1 becomes 0 + 10 * (-10) / (-20) = 5, so
      // the end moves to (5, 0).
      x1 += (x2 - x1) * (y1 - yMin) / (y1 - y2);
      y1 = yMin;
    } else if (c1 & 4) {
      x1 += (x2 - x1) * (y1 - yMax) / (y1 - y2);
      y1 = yMax;
    } else if (c1 & 2) {
      y1 -= (y1 - y2) * (xMax - x1) / (x2 - x1);
      x1 = xMax;
    } else {
      y1 -= (y1 - y2) * (xMin - x1) / (x2 - x1);
      x1 = xMin;
    }
    c1 = code(x1, y1);
  }
  // A segment that does not settle within the passes is reported as not visible.
  return 0;
}

// Affects every later OPLOT_FindClosestApex call in the process.
KELT_API void OPLOT_SetSearchWindowForClosestApex(double width) { gApexSearchWidth = width; }

KELT_API int32_t OPLOT_FindClosestApex(const SVW_OVERLAY* o, int16_t slot, int16_t useProcessed, double time,
                                       double* apexTime) {
  const double w = gApexSearchWidth;
  // Example: width 1.0 at time 5 searches 4.5 to 5.5.
  return OPLOT_FindClosestApexInTimeRange(o, slot, useProcessed, time - w / 2, time + w / 2, apexTime);
}

// Uses the processed block only when it is asked for and has points; otherwise it uses the primary
// block.
KELT_API int32_t OPLOT_FindClosestApexInTimeRange(const SVW_OVERLAY* o, int16_t slot, int16_t useProcessed,
                                                  double from, double to, double* apexTime) {
  try {
    if (!o || !OverlaySlotIndex(slot)) return 0;
    const STRUCT_NE_DATA_POINTS* dp = o->slots[slot].trace;
    if (!dp) return 0;
    const bool processed = useProcessed && dp->filtered && dp->filteredCount > 0;
    const STRUCT_NE_POINT_BLOCK* b = processed ? dp->filtered : dp->points;
    const uint32_t n = processed ? dp->filteredCount : dp->pointCount;
    if (!b || n == 0) return 0;
    uint32_t first = 0, last = n - 1;
    // first ends on the last point before `from`, or stays 0. last is the first point after `to`,
    // or the final point. One neighbour outside the range on each side lets the edge points inside
    // it be tested as apexes.
    for (uint32_t k = 0; k < n && NePointAt(b, k)->time < from; ++k) first = k;
    for (uint32_t k = 0; k < n; ++k) {
      if (NePointAt(b, k)->time > to) {
        last = k;
        break;
      }
    }
    // Fewer than two points in the range leaves no point that could have two neighbours.
    if (first >= last) return 0;
    std::vector<double> times, values;
    times.reserve(last - first + 1);
    values.reserve(last - first + 1);
    for (uint32_t k = first; k <= last; ++k) {
      times.push_back(+NePointAt(b, k)->time);
      values.push_back(NePointValue(b, k));
    }
    bool found = false;
    double best = 0, at = 0;
    // An apex is a point strictly higher than both neighbours. The highest apex wins, and on ties
    // the earlier one is kept. Example: values 1, 3, 2, 5, 4 have apexes 3 and 5, and 5 is chosen.
    // Plateaus never count.
    for (size_t i = 1; i + 1 < values.size(); ++i) {
      if (values[i] > values[i - 1] && values[i] > values[i + 1] && (!found || values[i] > best)) {
        found = true;
        best = values[i];
        at = times[i];
      }
    }
    if (found && apexTime) *apexTime = at;
    return found ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The tip is at (x, y) and the base lies 2h lower, with half width w, so the triangle points up.
// Polygon takes the first three points and fills with the selected brush. Polyline takes all four,
// the last closing the outline.
KELT_API void KELT_DrawSmallUpTriangle(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int16_t filled) {
  POINT p[4] = {{x, y}, {x + w, y + 2 * h}, {x - w, y + 2 * h}, {x, y}};
  if (filled)
    Polygon(dc, p, 3);
  else
    Polyline(dc, p, 4);
}

// The base lies 2h above the tip, so the triangle points down at (x, y).
KELT_API void KELT_DrawSmallDownTriangle(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int16_t filled) {
  POINT p[4] = {{x, y}, {x - w, y - 2 * h}, {x + w, y - 2 * h}, {x, y}};
  if (filled)
    Polygon(dc, p, 3);
  else
    Polyline(dc, p, 4);
}

// For each of the two times inside the view window, draws a tick downward from the trace's
// interpolated value. The tick is charHeight pixels on screen or 664 units in print. The value may
// be off the vertical scale (allowOutside 1 for y), but the time may not.
KELT_API void OPLOT_DrawTargetBCPoints(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t slot,
                                       double time1, double time2) {
  try {
    if (!dc || !o || !sz || !OverlaySlotIndex(slot)) return;
    const OVERLAY_SLOT& s = o->slots[slot];
    if (!s.workFile || !s.trace || !sz->plotInView[slot] || !sz->plotShown[slot]) return;
    const bool print = sz->params.printFlag != 0;
    const int32_t tick = print ? 664 : sz->charHeight;
    GdiObject pen(CreatePen(PS_SOLID, print ? PrintPenWidth() : 0,
                            PaperColor(sz->params.colors[CHRO_COLOR_BASELINES], print)));
    // saved is declared after pen, so it goes out of scope first.
    SavedDC saved(dc);
    SelectObject(dc, pen.get());
    for (double t : {time1, time2}) {
      if (!kelt::numbers::WithinLimits(t, o->tail.viewStart, o->tail.viewEnd)) continue;
      double at = 0, v = 0;
      int32_t x = 0, y = 0;
      if (!OPLOT_GetInterpolatedValueFromTime(o, slot, t, &at, &v)) continue;
      if (!OPLOT_GetXPixelFromTime(t, o, sz, 0, &x) || !OPLOT_GetYPixelFromValue(v, slot, o, sz, 1, &y)) continue;
      MoveToEx(dc, x, y, nullptr);
      LineTo(dc, x, y + tick);
    }
  } catch (...) {
  }
}

// Marks one highlighted point with a filled down triangle in its slot's plot colour, its tip on
// the point. Times exactly at the window edges are skipped.
KELT_API void OPLOT_DrawHighlightRange(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz,
                                       const STRUCT_OPLOT_HIGHLIGHT* point) {
  try {
    if (!dc || !o || !sz || !point) return;
    const int16_t slot = point->slot;
    if (!OverlaySlotIndex(slot)) return;
    const OVERLAY_SLOT& s = o->slots[slot];
    if (!s.workFile || !s.trace || !sz->plotInView[slot] || !sz->plotShown[slot]) return;
    const double t = point->time;
    if (!(t > o->tail.viewStart && t < o->tail.viewEnd)) return;
    int32_t x = 0, y = 0;
    if (!OPLOT_GetXPixelFromTime(t, o, sz, 0, &x) || !OPLOT_GetYPixelFromValue(point->value, slot, o, sz, 1, &y))
      return;
    const bool print = sz->params.printFlag != 0;
    const COLORREF colour = PaperColor(sz->params.colors[CHRO_COLOR_PLOT0 + slot], print);
    GdiObject pen(CreatePen(PS_SOLID, print ? PrintPenWidth() : 0, colour));
    GdiObject brush(CreateSolidBrush(colour));
    SavedDC saved(dc);
    SelectObject(dc, pen.get());
    SelectObject(dc, brush.get());
    // The integer division comes first: charWidth 10 gives 10 / 4 * 3 = 6 as the half width, and
    // the height is charHeight / 3 with the base 2h above.
    KELT_DrawSmallDownTriangle(dc, x, y, sz->charWidth / 4 * 3, sz->charHeight / 3, 1);
  } catch (...) {
  }
}
