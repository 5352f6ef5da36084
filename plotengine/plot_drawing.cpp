// The overlay drawing pipeline and the plot lines of its traces.
#include "common/value_scale.h"
#include "plotengine/plot_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "plotengine/band_drawing.h"
#include "plotengine/overlay_internal.h"
#include "plotengine/plot_coordinates.h"
#include "plotengine/scales.h"
#include "plotengine/titles_and_buttons.h"
#include "ulbrec32/plot_marks.h"
#include "win/win_locale_hold.h"
#include "win/win_numbers.h"

namespace {

using namespace kelt::plot;

// A block of the common allocator, freed on every path.
class Block {
 public:
  // Sizes that do not fit in 32 bits are not allocated and leave the pointer null, so callers must
  // check as() for null.
  explicit Block(uint64_t bytes)
      : p_(bytes <= 0xFFFFFFFFu ? AllocBlock(static_cast<uint32_t>(bytes)) : nullptr) {}
  ~Block() {
    if (p_) FreeBlock(p_);
  }
  // Without copies the block is freed exactly once.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  template <class T>
  T* as() const {
    return static_cast<T*>(p_);
  }

 private:
  void* p_;
};

// Where one trace of a slot goes and how its points map to pixels.
struct TraceFrame {
  // The y of a point that is not a number (Saturate never gives it): the
  // line has a gap there.
  static constexpr int32_t kGap = INT32_MIN;
  // The chromatogram rectangle of the slot, in device pixels.
  int32_t left = 0, bottom = 0, right = 0, top = 0;
  // View window, pixels per time unit, low end of the vertical scale, pixels per value unit, and
  // the slot's time and value offsets added to every point.
  double viewStart = 0, viewEnd = 0, xFactor = 0, low = 0, yMult = 0, timeOffset = 0, valueOffset = 0;
  // Example: viewStart 2, offset 0, xFactor 50 and t 3 give left + 50.
  int32_t X(double t) const { return Saturate(left + std::trunc((t + timeOffset - viewStart) * xFactor)); }
  int32_t Y(double v) const {
    return win::numbers::Usable(v) ? Saturate(bottom - std::trunc((v + valueOffset - low) * yMult)) : kGap;
  }
  // Detector values are truncated after the subtraction, MS counts before it.
  int32_t DetectorY(double v) const {
    return win::numbers::Usable(v) ? Saturate(bottom - (v + valueOffset - low) * yMult) : kGap;
  }
  // A marker of half width hw at p can show: strictly between the limit
  // lines, and in x near enough for some of it to reach the frame. Points
  // far outside the view (their pixels saturated) get none.
  bool ShowsMarker(const POINT& p, int32_t hw) const {
    // reach is at least 2. The 64-bit arithmetic keeps left - reach and right + reach from
    // overflowing. Example: hw 3 gives reach 4, so a point at right + 4 shows and one at right + 5
    // does not. A gap's y is INT32_MIN, so it never passes p.y > top.
    const int64_t x = p.x, reach = std::max<int32_t>(hw, 1) + 1;
    return p.y > top && p.y < bottom && x >= int64_t(left) - reach && x <= int64_t(right) + reach;
  }
};

// Fills f from the slot's area, vertical scale (normalise chooses which), y multiplier and
// offsets. The scale's high end is read but not kept. It returns false if any lookup fails.
bool MakeFrame(const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int slot, int16_t normalise, TraceFrame* f) {
  if (!OPLOT_GetChromatogramArea(o, sz, static_cast<int16_t>(slot), &f->left, &f->bottom, &f->right, &f->top))
    return false;
  double high = 0;
  if (!OPLOT_GetVerticalScaleValues(o, sz, static_cast<int16_t>(slot), normalise, &f->low, &high)) return false;
  if (!OPLOT_GetYMult(o, sz, static_cast<int16_t>(slot), &f->yMult)) return false;
  f->viewStart = o->tail.viewStart;
  f->viewEnd = o->tail.viewEnd;
  f->xFactor = sz->xFactor;
  f->timeOffset = TimeOffset(o, slot);
  f->valueOffset = VerticalOffset(o, slot);
  // A zero time or value range has no pixels: the slot is left out.
  return std::isfinite(f->xFactor) && std::isfinite(f->yMult) && f->viewEnd > f->viewStart;
}

// The points of a pass: the primary block with the slot's shown indexes,
// or the processed block with indexes found for the view window.
bool PassRange(const SVW_OVERLAY* o, int slot, int pass, const STRUCT_NE_DATA_POINTS* dp,
               const STRUCT_NE_POINT_BLOCK** block, uint32_t* count, int64_t* first, int64_t* last) {
  // Pass 0 uses the slot's shown indexes, clamped into the block.
  if (pass == 0) {
    if (!dp->points || dp->pointCount == 0) return false;
    *block = dp->points;
    *count = dp->pointCount;
    *first = o->tail.firstShownIndex[slot];
    *last = o->tail.lastShownIndex[slot];
    if (*first < 0) *first = 0;
    if (*last > static_cast<int64_t>(*count) - 1) *last = *count - 1;
    return *first <= *last;
  }
  if (!dp->filtered || dp->filteredCount == 0) return false;
  const STRUCT_NE_POINT_BLOCK* b = dp->filtered;
  const uint32_t n = dp->filteredCount;
  const double off = TimeOffset(o, slot), vs = o->tail.viewStart, ve = o->tail.viewEnd;
  int64_t f = 0;
  // When the view starts at or after the first point, the first point at or past viewStart is
  // found and the one before it is taken, so the line can reach the left edge. Example: times 0,
  // 1, 2, 3, offset 0 and viewStart 1.5 give first 1.
  if (!(NePointAt(b, 0)->time + off > vs)) {
    uint32_t k = 0;
    while (k < n && NePointAt(b, k)->time + off < vs) ++k;
    f = k > 0 ? k - 1 : 0;
  }
  int64_t l = n - 1;
  // When the view ends at or before the last point, last is the final point before viewEnd.
  // Example: viewEnd 2.5 gives last 2. If every point lies at or after viewEnd, last becomes -1
  // and the range is empty.
  if (!(ve > NePointAt(b, n - 1)->time + off)) {
    l = -1;
    for (uint32_t k = 0; k < n && NePointAt(b, k)->time + off < ve; ++k) l = k;
  }
  *block = b;
  *count = n;
  *first = f;
  *last = l;
  return f <= l;
}

double TimeAt(const STRUCT_NE_POINT_BLOCK* b, int64_t k) { return NePointAt(b, static_cast<uint32_t>(k))->time; }
double ValueAt(const STRUCT_NE_POINT_BLOCK* b, int64_t k) { return NePointValue(b, static_cast<uint32_t>(k)); }

// Linear interpolation of the value at t between points a and b.
double ValueBetween(const STRUCT_NE_POINT_BLOCK* blk, int64_t a, int64_t b, double t) {
  const double ta = TimeAt(blk, a), tb = TimeAt(blk, b), va = ValueAt(blk, a), vb = ValueAt(blk, b);
  // Equal times would divide by zero, so the first value is used instead.
  return tb == ta ? va : va + (t - ta) * (vb - va) / (tb - ta);
}

// Whether n points spanning xFirst..xLast are sparse enough for markers.
bool MarkersWanted(HDC dc, const STRUCT_OVER_SIZES* sz, int64_t n, int32_t xFirst, int32_t xLast,
                   int maxDensity) {
  // Compares points per centimetre with maxDensity. One point always qualifies. Points that all
  // fall on one x never do.
  if (n < 2) return true;
  const double width = std::fabs(static_cast<double>(xLast) - xFirst);
  if (width == 0) return false;
  double cm;
  if (sz->params.printFlag) {
    // In print, 32767 units of width count as 20.32 cm.
    cm = width * 20.32 / 32767.0;
  } else {
    int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    if (dpi <= 0) dpi = 96;
    // On screen, 2.54 cm per inch: 960 pixels at 96 dpi are 25.4 cm, so 254 points give 10 per cm
    // and pass a density of 10. A DC reporting no dpi is taken as 96.
    cm = width * 2540.0 / dpi / 1000.0;
  }
  return static_cast<double>(n) / cm <= maxDensity;
}

void Line(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// The line through n points, broken at each gap (TraceFrame::kGap).
void GapPolyline(HDC dc, const POINT* pts, int64_t n, int32_t bottom, int32_t top) {
  int64_t start = 0;
  // k runs to n so the final run is also flushed. Runs of fewer than two points are not drawn, so
  // a lone point between gaps leaves no line.
  for (int64_t k = 0; k <= n; ++k) {
    if (k < n && pts[k].y != TraceFrame::kGap) continue;
    if (k - start >= 2) KELT_YCutPolyline(dc, pts + start, static_cast<int32_t>(k - start), bottom, top);
    start = k + 1;
  }
}

HPEN TracePen(const STRUCT_OVER_SIZES* sz, int slot, bool solid) {
  const bool print = sz->params.printFlag != 0;
  // On screen the width is 0, which GDI draws one pixel wide whatever the mapping. Traces that are
  // not solid are dotted.
  return CreatePen(solid ? PS_SOLID : PS_DOT, print ? PrintPenWidth() : 0,
                   PaperColor(sz->params.colors[CHRO_COLOR_PLOT0 + slot], print));
}

// MS data unless the file is a sectioned detector file.
bool IsMsTrace(const STRUCT_WORK_FILE* wf) { return !wf->sectioned || wf->centroid || wf->profile; }

using TraceDrawer = int32_t (*)(HDC, const SVW_OVERLAY*, STRUCT_OVER_SIZES*, int, int16_t, int16_t,
                                const STRUCT_OPLOT_DRAW_CHRO*);

// format[0] packs two values: the low 16 bits turn markers on and the high 16 bits are the most
// markers per cm. For example, 0x000A0001 means markers on at 10 per cm.
int16_t ShowMarkers(const STRUCT_OPLOT_DRAW_CHRO* d) { return static_cast<int16_t>(d->format[0] & 0xFFFF); }
int16_t MarkerDensity(const STRUCT_OPLOT_DRAW_CHRO* d) { return static_cast<int16_t>(d->format[0] >> 16); }

// Plain is for the DrawPlots entry points, Corrected for the _BDC ones and Centroid for the
// _Centroid ones.
enum class Form { Plain, Corrected, Centroid };

// Draws every shown slot and stops at the first failed trace, returning 0. With no slot drawn it
// returns 1. The drawn flags in sz are only ever set here, never cleared.
int32_t DrawLinesOf(HDC dc, const SVW_OVERLAY* o, STRUCT_OVER_SIZES* sz, const STRUCT_OPLOT_DRAW_CHRO* d, Form form) {
  if (!dc || !o || !sz || !d) return 0;
  const int16_t markers = ShowMarkers(d), density = MarkerDensity(d);
  const int16_t normalise = d->drawProcessed == 1 && d->drawRaw == 0 ? 1 : 0;
  int32_t r = 1;
  for (int slot = 0; slot < OVERLAY_SLOTS; ++slot) {
    const OVERLAY_SLOT& s = o->slots[slot];
    if (!sz->plotShown[slot] || !s.workFile) continue;
    bool P = d->drawProcessed != 0, R = d->drawRaw != 0;
    // These two flags follow the request alone and are set even when the slot is then skipped as
    // out of view.
    if (R && !P) sz->drawnRawOnly[slot] = 1;
    if (P && !R) sz->drawnProcessedOnly[slot] = 1;
    // A slot whose first and last shown indexes are equal is skipped.
    if (!o->tail.inView[slot] || o->tail.firstShownIndex[slot] == o->tail.lastShownIndex[slot]) continue;
    const STRUCT_NE_DATA_POINTS* dp = s.trace;
    if (form == Form::Plain && !IsMsTrace(s.workFile)) {
      if (!dp) continue;
      const bool processed = dp->filtered && dp->filteredCount > 0;
      // Detector traces: the raw pass is dotted when a processed block exists, and the processed
      // pass is then drawn solid over it.
      r = OPLOT_DrawWSPlotLine(dc, o, sz, static_cast<int16_t>(slot), markers, density, 0, processed ? 0 : 1);
      if (!r) return 0;
      if (processed) {
        r = OPLOT_DrawWSPlotLine(dc, o, sz, static_cast<int16_t>(slot), markers, density, 1, 1);
        if (!r) return 0;
      }
      continue;
    }
    if (!dp) continue;
    const OverlayDrawnTraces drawn = OPLOT_DrawnTraces(dp, P, R);
    P = drawn.filtered;
    R = drawn.raw;
    // Normalising to the processed scale: Plain follows the request, Corrected never normalises,
    // Centroid always does.
    const int16_t n = form == Form::Plain ? normalise : (form == Form::Corrected ? 0 : 1);
    const int16_t corrected = form == Form::Corrected ? 1 : 0, centroid = form == Form::Centroid ? 1 : 0;
    if (R) {
      r = OPLOT_DrawTolPlotLine(dc, o, sz, static_cast<int16_t>(slot), markers, density, 0, P ? 0 : 1, n, corrected,
                                centroid);
      if (!r) return 0;
      sz->rawDrawn[slot] = 1;
    }
    // Outside the Plain form, the processed line is drawn only when the primary block has more
    // than 5 points.
    if (P && (form == Form::Plain || dp->pointCount > 5)) {
      r = OPLOT_DrawTolPlotLine(dc, o, sz, static_cast<int16_t>(slot), markers, density, 1, 1, n, corrected,
                                centroid);
      if (!r) return 0;
      sz->processedDrawn[slot] = 1;
    }
  }
  return r;
}

int32_t Pipeline(HDC dc, const STRUCT_OPLOT_DRAW_CHRO* d, const STRUCT_OPLOT_PLOT_PARAMS* p, SVW_OVERLAY* o,
                 STRUCT_OVER_SIZES* sz, Form form) {
  if (!dc || !d || !p || !o || !sz) return 0;
  const win::locale::SettingsHold settings;  // scales, apex labels and titles: one look at the locale
  const int16_t normalise = form == Form::Plain && d->drawProcessed == 1 && d->drawRaw == 0 ? 1 : 0;
  // Sizes come first, because every later step reads sz.
  OPLOT_CalculateSizes(o, p, sz, normalise, d->verticalScaleWidth, d->horizontalScaleHeight);
  if (d->drawBackground && p->printFlag == 0) OPLOT_DrawBackground(dc, o, sz);
  OPLOT_DrawScales(dc, o, sz, 1, 1, 1, 0, 0);
  const int32_t r = DrawLinesOf(dc, o, sz, d, form);
  // A failed line draw skips titles and buttons.
  if (!r) return 0;
  OPLOT_DrawTitles(dc, o, sz, d->titleOptionA, d->titleOptionB, d->callerTitlePresent ? &d->callerTitle : nullptr);
  // Outline and buttons belong to the Plain form only.
  if (form != Form::Plain) return r;
  if (p->printFlag) OPLOT_DrawOutline(dc, sz);
  if (p->deleteButtons) OPLOT_DrawDeleteButtons(dc, o, sz);
  if (p->maximiseButtons) OPLOT_DrawMaximizeButtons(dc, o, sz);
  return r;
}

}  // namespace

// The three DrawPlots entry points differ only in the Form given to Pipeline.
KELT_API int32_t OPLOT_DrawPlots(HDC dc, const STRUCT_OPLOT_DRAW_CHRO* d, const STRUCT_OPLOT_PLOT_PARAMS* p,
                                 SVW_OVERLAY* o, STRUCT_OVER_SIZES* sz) {
  return Pipeline(dc, d, p, o, sz, Form::Plain);
}
KELT_API int32_t OPLOT_DrawPlots_BDC(HDC dc, const STRUCT_OPLOT_DRAW_CHRO* d, const STRUCT_OPLOT_PLOT_PARAMS* p,
                                     SVW_OVERLAY* o, STRUCT_OVER_SIZES* sz) {
  return Pipeline(dc, d, p, o, sz, Form::Corrected);
}
KELT_API int32_t OPLOT_DrawPlots_Centroid(HDC dc, const STRUCT_OPLOT_DRAW_CHRO* d,
                                          const STRUCT_OPLOT_PLOT_PARAMS* p, SVW_OVERLAY* o, STRUCT_OVER_SIZES* sz) {
  return Pipeline(dc, d, p, o, sz, Form::Centroid);
}

// The PlotLines entry points draw traces only and use the sizes already in sz, as Pipeline leaves
// them after OPLOT_CalculateSizes.
KELT_API int32_t OPLOT_DrawPlotLines(HDC dc, const SVW_OVERLAY* o, STRUCT_OVER_SIZES* sz,
                                     const STRUCT_OPLOT_DRAW_CHRO* d) {
  return DrawLinesOf(dc, o, sz, d, Form::Plain);
}
KELT_API int32_t OPLOT_DrawPlotLines_BDC(HDC dc, const SVW_OVERLAY* o, STRUCT_OVER_SIZES* sz,
                                         const STRUCT_OPLOT_DRAW_CHRO* d) {
  return DrawLinesOf(dc, o, sz, d, Form::Corrected);
}
KELT_API int32_t OPLOT_DrawPlotLines_Centroid(HDC dc, const SVW_OVERLAY* o, STRUCT_OVER_SIZES* sz,
                                              const STRUCT_OPLOT_DRAW_CHRO* d) {
  return DrawLinesOf(dc, o, sz, d, Form::Centroid);
}

KELT_API void OPLOT_DrawBackground(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz) {
  if (!dc || !o || !sz) return;
  const STRUCT_OPLOT_PLOT_PARAMS& p = sz->params;
  if (p.printFlag == 1) return;
  auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b, COLORREF c) {
    GdiObject brush(CreateSolidBrush(c));
    const RECT rc{l, t, r, b};
    FillRect(dc, &rc, static_cast<HBRUSH>(brush.get()));
  };
  const COLORREF background = p.colors[CHRO_COLOR_BACKGROUND];
  // Without a gradient, one flat fill covers the whole plot rectangle.
  if (!p.gradientBackground) {
    fill(p.left, p.top, p.right, p.bottom, background);
    return;
  }
  const int32_t tsh = sz->timeScaleHeight;
  // The time scale strip gets the background colour when fading from white, and black otherwise.
  if (tsh != 0) fill(p.left, p.bottom - tsh, p.right, p.bottom, p.fadeFromWhite ? background : RGB(0, 0, 0));
  const int16_t fade = p.fadeFromWhite ? 1 : 0;
  if (o->head.displayMode != OVERLAY_MODE_STACKED) {
    KELT_FillRectWithFadeColor(dc, background, fade, p.left, p.top, p.right, p.bottom - tsh);
    return;
  }
  int32_t top = p.top;
  // The top advances by every slot's height, attached or not, matching the stacking of
  // OPLOT_GetChromatogramArea. Only attached slots with height are filled.
  for (int slot = 0; slot < OVERLAY_SLOTS; ++slot) {
    const int32_t h = sz->plotHeights[slot];
    if (o->tail.attached[slot] && h > 0) KELT_FillRectWithFadeColor(dc, background, fade, p.left, top, p.right, top + h);
    top += h;
  }
}

// Returns 1 when there is nothing to draw. It returns 0 for bad arguments, a failed buffer, or no
// value factor.
KELT_API int32_t OPLOT_DrawWSPlotLine(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t slot,
                                      int16_t showMarkers, int16_t maxMarkerDensity, int16_t pass, int16_t solid) {
  if (!dc || !o || !sz || !OverlaySlotIndex(slot)) return 0;
  const OVERLAY_SLOT& s = o->slots[slot];
  const STRUCT_NE_DATA_POINTS* dp = s.trace;
  if (!dp || !dp->points) return 0;
  TraceFrame f;
  const STRUCT_NE_POINT_BLOCK* blk = nullptr;
  uint32_t count = 0;
  int64_t first = 0, last = -1;
  // Nothing to draw is not a failure.
  if (!MakeFrame(o, sz, slot, 0, &f) || !PassRange(o, slot, pass, dp, &blk, &count, &first, &last)) return 1;
  const int64_t n = last + 1 - first;
  // 8 bytes per POINT (two 32-bit ints), plus spare.
  Block buffer(static_cast<uint64_t>(n) * 8u + 80u);
  POINT* pts = buffer.as<POINT>();
  if (!pts) return 0;
  double valueFactor = 1.0;
  if (!WorkFileValueFactorEx(s.workFile, &valueFactor)) return 0;  // no trace drawn at another scale
  const bool scaled = valueFactor != 1.0;
  const auto factor = static_cast<float>(valueFactor);
  const bool print = sz->params.printFlag != 0;
  SavedDC saved(dc);
  // The +1 keeps the right and bottom frame lines inside the clip, since IntersectClipRect
  // excludes those edges.
  IntersectClipRect(dc, f.left, f.top, f.right + 1, f.bottom + 1);
  GdiObject pen(TracePen(sz, slot, solid != 0));
  SelectObject(dc, pen.get());
  for (int64_t k = 0; k < n; ++k) {
    double v = ValueAt(blk, first + k);
    // Scaled values are rounded to float and multiplied in float.
    if (scaled) v = static_cast<float>(v) * factor;
    pts[k] = {f.X(TimeAt(blk, first + k)), f.DetectorY(v)};
  }
  GapPolyline(dc, pts, n, f.bottom, f.top);
  if (showMarkers && n >= 1) {
    if (MarkersWanted(dc, sz, n, pts[0].x, pts[n - 1].x, maxMarkerDensity)) {
      const int32_t mw = sz->charWidth / 4;
      for (int64_t k = 0; k < n; ++k)
        if (f.ShowsMarker(pts[k], mw)) DrawPointMarker(dc, pts[k].x, pts[k].y, mw, sz->charHeight / 6, 0);
    }
    // A point past the shown range adds a segment from the last point to the right edge, at the
    // value interpolated at viewEnd.
    if (last + 1 < static_cast<int64_t>(count)) {
      // viewEnd in the file's own time. Example: viewEnd 10 with offset 0.5 gives 9.5.
      const double endFile = f.viewEnd - f.timeOffset;
      double v = ValueBetween(blk, last, last + 1, endFile);
      if (scaled) v = static_cast<float>(v) * factor;
      POINT edge[2] = {pts[n - 1], {f.right, f.DetectorY(v)}};
      GapPolyline(dc, edge, 2, f.bottom, f.top);
    }
  }
  if (print) {
    SelectObject(dc, GetStockObject(BLACK_PEN));
    // In print the frame is drawn with the black stock pen.
    FramePlotRect(dc, f.left, f.bottom, f.right, f.top);
  }
  return 1;
}

namespace {

// Maps points k .. end - 1 to pts (and their flags) from *m on, stopping at
// the first whose time is past segEnd; gives where it stopped.
template <bool IsDouble>
int64_t MapPoints(const STRUCT_NE_POINT_BLOCK* blk, int64_t k, int64_t end, double segEnd, const TraceFrame& f,
                  bool flagged, POINT* pts, uint32_t* flags, int64_t* m) {
  int64_t out = *m;
  for (; k < end; ++k) {
    const STRUCT_NE_POINT* p = NePointAt(blk, static_cast<uint32_t>(k));
    // Traces outgrow the cache: ask for the points a few lines ahead.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + 1024));
    const double t = p->time;
    // The negated test also stops at a NaN time.
    if (!(t <= segEnd)) break;
    if (flagged) flags[out] = p->flags;
    pts[out++] = {f.X(t), f.Y(IsDouble ? p->value.d : static_cast<double>(p->value.i))};
  }
  *m = out;
  return k;
}

// Returns 1 when the slot has no trace or nothing is in view. It returns 0 when the processed pass
// has no processed block or a buffer fails.
int32_t DrawTolLine(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t slot, int16_t showMarkers,
                    int16_t maxMarkerDensity, int16_t pass, int16_t solid, int16_t normaliseToProcessed,
                    int16_t corrected, int16_t centroid) {
  const OVERLAY_SLOT& s = o->slots[slot];
  const STRUCT_NE_DATA_POINTS* dp = s.trace;
  if (!dp) return 1;
  if (pass != 0 && !(dp->filtered && dp->filteredCount > 0)) return 0;
  TraceFrame f;
  const STRUCT_NE_POINT_BLOCK* blk = nullptr;
  uint32_t count = 0;
  int64_t first = 0, last = -1;
  if (!MakeFrame(o, sz, slot, normaliseToProcessed, &f) || !PassRange(o, slot, pass, dp, &blk, &count, &first, &last))
    return 1;
  const STRUCT_WORK_FILE* wf = s.workFile;
  const int64_t n = last + 1 - first;
  Block buffer(static_cast<uint64_t>(n) * 8u + 80u);
  POINT* pts = buffer.as<POINT>();
  if (!pts) return 0;
  // Flagged files keep one flag word per mapped point, alongside pts.
  const bool flagged = wf && wf->kind13;
  Block flagBuffer(flagged ? static_cast<uint64_t>(n) * 4u + 40u : 0u);
  uint32_t* flags = flagBuffer.as<uint32_t>();
  if (flagged && !flags) return 0;

  // Segments to draw, each with the last file time its points may have.
  struct Seg {
    int index;
    double end;
  };
  std::vector<Seg> segs;
  const int segCount = WorkFileSegmentCount(wf);
  // A file with fewer than two segments is one unbounded segment.
  if (segCount < 2) {
    segs.push_back({0, HUGE_VAL});
  } else {
    const double slotStart = o->tail.firstShownTime[slot], slotEnd = o->tail.lastShownTime[slot];
    auto segEnd = [&](int i) {
      // Ending just before the next segment's start puts a point at exactly that start into the
      // next segment.
      return i + 1 < segCount ? WorkFileSegment(wf, i + 1)->startTime - 0.000001 : wf->endTime;
    };
    int firstSeg = -1, lastSeg = -1;
    for (int i = 0; i < segCount; ++i) {
      // A missing segment block ends the search.
      if (!WorkFileSegment(wf, i)) break;
      const double end = segEnd(i);
      if (end >= slotStart) {
        if (firstSeg < 0) firstSeg = i;
        lastSeg = i;
      }
      // The search keeps segments ending at or after the slot's first shown time and stops after
      // the first one ending past its last shown time. If no segment qualifies, segs stays empty
      // and nothing is drawn.
      if (end > slotEnd) break;
    }
    for (int i = firstSeg; i >= 0 && i <= lastSeg; ++i)
      segs.push_back({i, i + 1 < segCount ? WorkFileSegment(wf, i + 1)->startTime - 0.000001 : wf->endTime + 1.0});
  }

  const bool print = sz->params.printFlag != 0;
  // The corrected raw pass without requested markers is drawn as markers alone, with a solid pen.
  const bool markersOnly = corrected && pass == 0 && !showMarkers;
  SavedDC saved(dc);
  IntersectClipRect(dc, f.left, f.top, f.right + 1, f.bottom + 1);
  GdiObject pen(TracePen(sz, slot, solid != 0 || (corrected && pass == 0 && !showMarkers)));
  SelectObject(dc, pen.get());
  const bool flagMarks = showMarkers && flagged;
  const COLORREF flagColour = PaperColor(sz->params.colors[CHRO_COLOR_AXES], print);
  // The flag pen and brush use the axes colour and are created only when flagged markers can be
  // drawn.
  GdiObject flagPen(flagMarks ? CreatePen(PS_SOLID, print ? PrintPenWidth() : 0, flagColour) : nullptr);
  GdiObject flagBrush(flagMarks ? CreateSolidBrush(flagColour) : nullptr);
  const int32_t mw = sz->charWidth / 4, mh = sz->charHeight / 6;

  auto drawRun = [&](int64_t m) {
    if (centroid) {
      // Centroid form draws each point as a stick down to the zero line, plus the zero line across
      // the frame. Example: low 0 gives zero at bottom. A negative zero y falls back to bottom.
      int32_t zero = Saturate(f.bottom - std::trunc((0.0 - f.low) * f.yMult));
      if (zero < 0) zero = f.bottom;
      for (int64_t k = 0; k < m; ++k)
        if (pts[k].y != TraceFrame::kGap) Line(dc, pts[k].x, pts[k].y, pts[k].x, zero);
      Line(dc, f.left, zero, f.right, zero);
      return;
    }
    if (markersOnly) {
      for (int64_t k = 0; k < m; ++k)
        if (f.ShowsMarker(pts[k], mw)) DrawPointMarker(dc, pts[k].x, pts[k].y, mw, mh, 0);
      return;
    }
    // A single point becomes a short upward stroke, 1 pixel on screen or 50 units in print, so it
    // still shows.
    if (m == 1 && pts[0].y != TraceFrame::kGap)
      Line(dc, pts[0].x, pts[0].y, pts[0].x, pts[0].y - (print ? 50 : 1));
    else
      GapPolyline(dc, pts, m, f.bottom, f.top);
    if (!showMarkers || !MarkersWanted(dc, sz, m, pts[0].x, pts[m - 1].x, maxMarkerDensity)) return;
    for (int64_t k = 0; k < m; ++k) {
      if (!f.ShowsMarker(pts[k], mw)) continue;
      if (flagMarks && flags[k]) {
        // Each flagged marker selects the axes pen and brush, then restores the previous pair.
        HGDIOBJ oldPen = SelectObject(dc, flagPen.get());
        HGDIOBJ oldBrush = SelectObject(dc, flagBrush.get());
        DrawPointMarker(dc, pts[k].x, pts[k].y, mw, mh, 1);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
      } else {
        DrawPointMarker(dc, pts[k].x, pts[k].y, mw, mh, 0);
      }
    }
  };

  // The corrected raw pass gets no edge lines.
  const bool edges = !(corrected && pass == 0);
  // Where segment i starts, and the last time its points may have (files of one run: unbounded).
  auto segStart = [&](int i) {
    // Unsegmented files, or an index before the first segment, start at minus infinity. Indexes
    // past the end use the last segment.
    if (segCount < 2 || i < 0) return -HUGE_VAL;
    const MS_SEGMENT_BLOCK* b = WorkFileSegment(wf, i < segCount ? i : segCount - 1);
    return b ? b->startTime : -HUGE_VAL;
  };
  auto segLimit = [&](int i) {
    if (segCount < 2 || i + 1 >= segCount) return HUGE_VAL;
    return WorkFileSegment(wf, i + 1)->startTime - 0.000001;
  };
  const bool isDouble = blk->isDouble == 1;
  int64_t k = first;
  int prevSeg = -2;
  POINT lastPt{0, 0};
  uint32_t lastFlag = 0;
  bool firstDrawn = false;
  for (const Seg& seg : segs) {
    const int64_t runStart = k;
    int64_t m = 0;
    // A segment following the one drawn just before starts with that segment's last point, so the
    // line continues. An empty segment in between breaks the join, because prevSeg is not updated
    // for it.
    if (prevSeg == seg.index - 1) {
      if (flagged) flags[m] = lastFlag;
      pts[m++] = lastPt;
    }
    // The segment's points are mapped as they are found (one pass over a
    // trace too large for the cache); past the most drawn point for point,
    // the rest is only counted and the whole segment binned below.
    const int64_t mapEnd = std::min<int64_t>(last + 1, runStart + OPLOT_MOST_SEGMENT_POINTS);
    if (isDouble) k = MapPoints<true>(blk, k, mapEnd, seg.end, f, flagged, pts, flags, &m);
    else k = MapPoints<false>(blk, k, mapEnd, seg.end, f, flagged, pts, flags, &m);
    // When mapping stops at the cap, the rest of the segment is counted so binning can cover it.
    if (k == mapEnd)
      while (k <= last && TimeAt(blk, k) <= seg.end) ++k;
    const int64_t inSeg = k - runStart;
    if (inSeg == 0) continue;
    if (inSeg > OPLOT_MOST_SEGMENT_POINTS) {
      // Binning restarts from zero, dropping the join point.
      m = 0;
      // One point per bin of the segment's span: the first point's x, the highest value.
      const double t0 = TimeAt(blk, runStart), span = TimeAt(blk, k - 1) - t0;
      int64_t bin = -1;
      for (int64_t i = runStart; i < k; ++i) {
        // The bin is the point's fraction of the segment's span times OPLOT_SEGMENT_BINS. The last
        // point's fraction of 1 would overflow, so it is clamped into the final bin.
        int64_t b = span > 0 ? static_cast<int64_t>((TimeAt(blk, i) - t0) / span * OPLOT_SEGMENT_BINS) : 0;
        if (b >= OPLOT_SEGMENT_BINS) b = OPLOT_SEGMENT_BINS - 1;
        const int32_t y = f.Y(ValueAt(blk, i));
        const uint32_t fl = NePointAt(blk, static_cast<uint32_t>(i))->flags;
        if (b != bin) {
          bin = b;
          if (flagged) flags[m] = fl ? 1 : 0;
          pts[m++] = {f.X(TimeAt(blk, i)), y};
        } else {
          // A bin is a gap only when none of its points is a number.
          if (y != TraceFrame::kGap && (pts[m - 1].y == TraceFrame::kGap || y < pts[m - 1].y)) pts[m - 1].y = y;
          // A bin is flagged when any of its points is flagged.
          if (flagged && fl) flags[m - 1] = 1;
        }
      }
    }
    drawRun(m);
    // The point before counts when it lies in this segment or the one before.
    if (!firstDrawn && edges && runStart > 0 && TimeAt(blk, runStart - 1) >= segStart(seg.index - 1)) {
      const double t = f.viewStart - f.timeOffset;
      // The edge is drawn only when viewStart, in file time, falls strictly between that point and
      // the run's first point.
      if (t > TimeAt(blk, runStart - 1) && t < TimeAt(blk, runStart)) {
        // The run's own first point, past a prepended join point when there is one.
        const POINT start = pts[prevSeg == seg.index - 1 && inSeg <= OPLOT_MOST_SEGMENT_POINTS ? 1 : 0];
        POINT edge[2] = {{f.left, f.Y(ValueBetween(blk, runStart - 1, runStart, t))}, start};
        GapPolyline(dc, edge, 2, f.bottom, f.top);
      }
    }
    firstDrawn = true;
    // The last point and flag carry into the next segment's join.
    lastPt = pts[m - 1];
    lastFlag = flagged ? flags[m - 1] : 0;
    prevSeg = seg.index;
  }
  // The point after counts when it lies in the last drawn segment or the next one.
  if (firstDrawn && edges && last + 1 < static_cast<int64_t>(count) &&
      TimeAt(blk, last + 1) <= segLimit(prevSeg + 1)) {
    const double t = f.viewEnd - f.timeOffset;
    if (t > TimeAt(blk, last) && t < TimeAt(blk, last + 1)) {
      POINT edge[2] = {lastPt, {f.right, f.Y(ValueBetween(blk, last, last + 1, t))}};
      GapPolyline(dc, edge, 2, f.bottom, f.top);
    }
  }
  return 1;
}

}  // namespace

KELT_API int32_t OPLOT_DrawTolPlotLine(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t slot,
                                       int16_t showMarkers, int16_t maxMarkerDensity, int16_t pass, int16_t solid,
                                       int16_t normaliseToProcessed, int16_t corrected, int16_t centroid) {
  if (!dc || !o || !sz || !OverlaySlotIndex(slot)) return 0;
  // The segment list is a container: running out of memory fails the trace, as a failed buffer does.
  try {
    // Any exception from drawing the trace gives 0, as a failed draw does.
    return DrawTolLine(dc, o, sz, slot, showMarkers, maxMarkerDensity, pass, solid, normaliseToProcessed, corrected,
                       centroid);
  } catch (...) {
    return 0;
  }
}
