// Peak events, baselines and the event strips of one plot.
#include "plotengine/peak_event_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "holbrin/holbrin.h"
#include "plotengine/overlay_internal.h"
#include "plotengine/plot_coordinates.h"
#include "ulbrec32/plot_marks.h"

namespace {

using namespace kelt::plot;

// Mark sizes of every triangle: half-width and unit height.
struct MarkSize {
  // The apex threshold mark doubles h, and the cross triangle's diagonals reach 3*h below y.
  int32_t w, h;
};
// Each drawer fetches this once at its top and passes it down, so every mark of one pass has the
// same size.
MarkSize Marks(const STRUCT_OVER_SIZES* sz) {
  return {kelt::events::MarkHalfWidth(sz), kelt::events::MarkHalfHeight(sz)};
}

// Pixel edges of one plot as filled by OPLOT_GetChromatogramArea. Top is the smaller y, which the
// placement tests rely on: ty <= a.top means above the area.
struct Area {
  int32_t left = 0, bottom = 0, right = 0, top = 0;
};

// Returns false when the area could not be had. Callers then draw nothing for that plot, because
// every position check uses these edges.
bool PlotArea(const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int plot, Area* a) {
  return OPLOT_GetChromatogramArea(o, sz, static_cast<int16_t>(plot), &a->left, &a->bottom, &a->right, &a->top) != 0;
}

// Maps a time to an x pixel. A false result makes callers skip the point rather than draw it at
// some default place.
bool XOf(double t, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int32_t* x) {
  return OPLOT_GetXPixelFromTime(t, o, sz, 0, x) != 0;
}
// allowOutside lets a value beyond the vertical scale still map to a pixel. The valley code passes
// true; apexes, the group marker and events pass false, so they are skipped when off the scale.
bool YOf(double v, int plot, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, bool allowOutside, int32_t* y) {
  return OPLOT_GetYPixelFromValue(v, static_cast<int16_t>(plot), o, sz, allowOutside ? 1 : 0, y) != 0;
}

// Saturates to the int16 range of the handle fields. 40000 becomes 32767 and -40000 becomes
// -32768, so a far-off pixel keeps its side instead of wrapping.
int16_t Short(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Converts a computed pixel to int32 without overflow. NaN gives 0, and anything at or past
// ±2147483647 stops there, as a baseline end far outside the view with a large x factor would.
int32_t Clamp32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return static_cast<int32_t>(v);
}

// Draws with the DC's current pen and leaves the current position at (x1, y1). LineTo does not
// paint the end pixel.
void Line(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Needs a NUL-terminated string; the length is passed explicitly to TextOutA.
void Text(HDC dc, int32_t x, int32_t y, const char* s) { TextOutA(dc, x, y, s, static_cast<int>(std::strlen(s))); }

// Measures in the font currently selected in the DC. A failed call leaves 0 by 0, so the text
// counts as taking no room.
SIZE TextSize(HDC dc, const char* s) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &size);
  return size;
}

// An event with no stored original (both fields zero) is compared against the place it was read
// at; otherwise against its original. A false result fills its mark, which tells a moved event
// from an unmoved one.
bool AtOriginalPlace(const STRUCT_OPLOT_PEAK_EVENT& e) {
  if (e.originalRawTime == 0 && e.originalValue == 0.0f) return e.rawTime == e.readRawTime && e.value == e.readValue;
  return e.rawTime == e.originalRawTime && e.value == e.originalValue;
}

// Bounds-checked lookup for indices stored in valleys and baselines. An index of -1, or one at or
// past eventCount, gives null instead of reading outside the array.
STRUCT_OPLOT_PEAK_EVENT* EventAt(STRUCT_OPLOT_DRAW_EVENTS* r, int i) {
  if (!r->events || i < 0 || i >= r->eventCount) return nullptr;
  return &r->events[i];
}

// Scans every baseline for each event, so the non-apex and original-place passes cost events times
// baselines.
bool IsBaselineEnd(const STRUCT_OPLOT_DRAW_EVENTS* r, int i) {
  for (int b = 0; r->baselines && b < r->baselineCount; ++b)
    if (r->baselines[b].startEvent == i || r->baselines[b].endEvent == i) return true;
  return false;
}
// Baseline ends and valley events are drawn as handles elsewhere. The non-apex pass skips them,
// and the original-place pass draws only them.
bool IsValleyEvent(const STRUCT_OPLOT_DRAW_EVENTS* r, int i) {
  for (int v = 0; r->valleys && v < r->valleyCount; ++v)
    if (r->valleys[v].event == i) return true;
  return false;
}

// A text's box on the DC, right and bottom excluded.
struct TextBox {
  int32_t left, top, right, bottom;
  // The comparisons are strict, so boxes that only touch do not cross. For example, {0,0,10,10}
  // and {10,0,20,10} share x = 10, but 10 < 10 fails.
  bool Crosses(const TextBox& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// The first box of placed that b crosses, or null.
const TextBox* Crossed(const TextBox& b, const std::vector<TextBox>& placed) {
  // Returns the earliest match in placement order, which decides which box a blocked label steps
  // around first.
  for (const TextBox& p : placed)
    if (b.Crosses(p)) return &p;
  return nullptr;
}

// Places a label above (x, y) inside the area, as the area labels are placed.
// Where apexes stand closer than a label is wide, labels placed so would
// print over each other; how close that is depends on the device (a page
// writes its labels wider against the plot than a screen does). So a label
// that would cross one written before (placed, in the DC's own extents)
// moves, in this order: right past it, while it stays inside the area; up
// over it, while it stays under the area's top; left of it. Placed gets its
// box; a label with no free place is not written.
void PlaceLabel(HDC dc, const char* text, int32_t x, int32_t y, const Area& a, const STRUCT_OVER_SIZES* sz,
                const MarkSize& m, bool beside, std::vector<TextBox>* placed = nullptr) {
  const SIZE s = TextSize(dc, text);
  const int32_t tw = s.cx, th = s.cy, ch = sz->charHeight;
  // Centred on x and lifted half a character plus the label's own height above y. With x=100,
  // y=200, tw=30, th=16 and ch=16, the label starts at (85, 176).
  int32_t tx = x - (tw >> 1), ty = y - ((ch >> 1) + th);
  // The clamps run right, then bottom, then left. On an area narrower than the label plus its
  // margins, the left margin wins.
  if (tx + tw + m.w > a.right) tx = a.right - m.w - tw;
  if (ty + th > a.bottom) ty = a.bottom - th;
  if (tx <= a.left + m.w) tx = a.left + m.w;
  // Above the area, a label with beside set (the apex's selection, in the caller) goes to the
  // right of the point at its height; any other label drops to just under the top edge.
  if (ty <= a.top) {
    if (beside) {
      tx = x + sz->charWidth;
      ty = y;
    } else {
      ty = a.top + m.h;
    }
  }
  // Without a placed list, as for the Group label, the text is written where the clamps put it,
  // whether or not it crosses anything.
  if (placed) {
    // A blank's width apart, so that two numbers do not read as one.
    const int32_t gap = std::max<int32_t>(TextSize(dc, " ").cx, 1);
    auto box = [&](int32_t bx, int32_t by) { return TextBox{bx, by, bx + tw, by + th}; };
    TextBox b = box(tx, ty);
    // Each move clears one box; as many tries as boxes reach a free place
    // when one exists in that direction.
    const TextBox* hit = Crossed(b, *placed);
    // Runs at most one more time than there are boxes. If the label still crosses a box when the
    // loop ends, hit stays set and the label is dropped.
    for (size_t i = 0; hit && i <= placed->size(); ++i) {
      const TextBox right = box(hit->right + gap, b.top);
      const TextBox up = box(b.left, hit->top - gap - th);
      const TextBox left = box(hit->left - gap - tw, b.top);
      // Each direction is taken first only when it lies inside the area and is free. The later
      // fallbacks accept a crossed place inside the area, to be cleared on a later try.
      if (right.right + m.w <= a.right && !Crossed(right, *placed)) {
        b = right;
      } else if (up.top > a.top && !Crossed(up, *placed)) {
        b = up;
      } else if (left.left > a.left + m.w && !Crossed(left, *placed)) {
        b = left;
      } else if (right.right + m.w <= a.right) {
        b = right;  // another box lies there: cleared on the next try
      } else if (up.top > a.top) {
        b = up;
      } else {
        // No direction stays inside the area: the loop gives up with hit still set, so nothing is
        // written.
        break;
      }
      hit = Crossed(b, *placed);
    }
    if (hit) return;
    // Only written labels join placed, so later labels steer around them as well as around the
    // caller's boxes.
    placed->push_back(b);
    tx = b.left;
    ty = b.top;
  }
  Text(dc, tx, ty, text);
}

// Brush and pen of one colour selected for a scope.
class Colouring {
 public:
  // Selects both new objects and keeps the ones they replace. The destructor body puts those back
  // before the members' destructors run.
  Colouring(HDC dc, COLORREF colour)
      : dc_(dc), pen_(CreatePen(PS_SOLID, 0, colour)), brush_(CreateSolidBrush(colour)) {
    oldPen_ = SelectObject(dc, pen_.get());
    oldBrush_ = SelectObject(dc, brush_.get());
  }
  ~Colouring() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
  }
  // Not copyable, since a copy would put back the saved objects a second time.
  Colouring(const Colouring&) = delete;
  Colouring& operator=(const Colouring&) = delete;

 private:
  HDC dc_;
  GdiObject pen_, brush_;
  // The objects selected before construction; restoring them leaves the caller's DC as it was
  // found.
  HGDIOBJ oldPen_, oldBrush_;
};

// Starts at params.top and adds every slot's height when stacked, or the single overlaid height
// otherwise. For example, top 10 with stacked heights 200 and 150 and the rest 0 gives 360.
int32_t StripTop(const STRUCT_OVER_SIZES* sz, int mode) {
  int32_t y = sz->params.top;
  if (mode == OVERLAY_MODE_STACKED) {
    for (int i = 0; i < OVERLAY_SLOTS; ++i) y += sz->plotHeights[i];
  } else {
    y += sz->overlaidPlotHeight;
  }
  return y;
}

// A closed pixel interval: Clear counts both ends.
struct Span {
  int32_t from, to;
};

// True when [from, to] overlaps none of taken. Unlike TextBox, spans that share only one endpoint
// count as overlapping.
bool Clear(int32_t from, int32_t to, const std::vector<Span>& taken) {
  for (const Span& t : taken)
    if (from <= t.to && t.from <= to) return false;
  return true;
}

// The hint's place is the strip's top left corner; where a mark or range
// line crosses it there, it goes to the row of the abbreviations, into the
// first gap wide enough, so that no text lies over a mark.
void DrawTimeEventsHint(HDC dc, int n, int32_t left, int32_t top, int32_t right, int32_t lowerRow,
                        const std::vector<Span>& marks, const std::vector<Span>& abbreviations) {
  // The buffer holds the fixed text plus any int count; snprintf cuts rather than overruns.
  char hint[80];
  std::snprintf(hint, sizeof hint, "Right Click to Add/Edit Time Events.  Count: %d", n);
  const int32_t width = TextSize(dc, hint).cx;
  int32_t x = left + 2, y = top + 2;
  // Only the default top place is tested against marks. Candidates on the lower row are tested
  // against the abbreviations alone.
  if (!Clear(x, x + width, marks)) {
    const int32_t gap = TextSize(dc, "M").cx;
    // Candidates are the left edge and one 'M' width past each abbreviation's end. The leftmost
    // one that ends by right - 2, with half a gap clear on both sides, wins.
    std::vector<int32_t> candidates{left + 2};
    for (const Span& a : abbreviations) candidates.push_back(a.to + gap);
    int32_t best = -1;
    for (int32_t c : candidates)
      if (c + width <= right - 2 && Clear(c - gap / 2, c + width + gap / 2, abbreviations) && (best < 0 || c < best))
        best = c;
    // If no candidate fits, the hint stays at the top, even over a mark.
    if (best >= 0) {
      x = best;
      y = lowerRow;
    }
  }
  // Writes the hint in grey and restores the caller's text colour afterwards.
  const COLORREF kept = SetTextColor(dc, RGB(127, 127, 127));
  Text(dc, x, y, hint);
  SetTextColor(dc, kept);
}

}  // namespace

// Draws an unfilled up triangle, then two diagonals from x±w at y to x∓w at y+3h, forming an X
// over it.
KELT_API void KELT_DrawSmallUpCrossTriangle(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h) {
  KELT_DrawSmallUpTriangle(dc, x, y, w, h, 0);
  Line(dc, x - w, y, x + w, y + 3 * h);
  Line(dc, x + w, y, x - w, y + 3 * h);
}

// Polygon outlines the shape with the black pen and fills it with the colour's brush. Both
// previous objects are reselected before the temporary objects' destructors run.
KELT_API void OPLOT_FillFramedRect(HDC dc, int32_t left, int32_t bottom, int32_t right, int32_t top,
                                   COLORREF colour) {
  if (!dc) return;
  GdiObject brush(CreateSolidBrush(colour));
  GdiObject pen(CreatePen(PS_SOLID, 0, RGB(0, 0, 0)));
  HGDIOBJ oldBrush = SelectObject(dc, brush.get());
  HGDIOBJ oldPen = SelectObject(dc, pen.get());
  // Vertices follow the parameters: left/bottom, left/top, right/top, right/bottom. Polygon closes
  // the shape itself.
  const POINT p[4] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
  Polygon(dc, p, 4);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

KELT_API void OPLOT_DrawFramedRect(HDC dc, int32_t left, int32_t bottom, int32_t right, int32_t top) {
  if (!dc) return;
  GdiObject pen(CreatePen(PS_SOLID, 0, RGB(0, 0, 0)));
  HGDIOBJ oldPen = SelectObject(dc, pen.get());
  // Polyline does not close the shape, so the first corner is repeated as the fifth point.
  const POINT p[5] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, bottom}};
  Polyline(dc, p, 5);
  SelectObject(dc, oldPen);
}

// Draws the apexes, then the group marker, then the valley handles with their drops to the
// baseline. It records on each peak and valley whether, and where, it was drawn so the caller can
// hit-test them.
KELT_API void OPLOT_DrawPeakApexes(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t plot,
                                   double low, double high, STRUCT_OPLOT_DRAW_EVENTS* r, const RECT* taken,
                                   int32_t takenCount) {
  if (!dc || !o || !sz || !r || !OverlaySlotIndex(plot)) return;
  const STRUCT_OPLOT_PLOT_PARAMS& p = sz->params;
  const bool print = p.printFlag != 0;
  SetTextColor(dc, p.colors[CHRO_COLOR_AXES]);
  // On screen, text is written transparently; when printing, the DC's background settings stay as
  // the caller left them.
  if (!print) {
    SetBkColor(dc, p.colors[CHRO_COLOR_BACKGROUND]);
    SetBkMode(dc, TRANSPARENT);
  }
  Area a;
  if (!PlotArea(o, sz, plot, &a)) return;
  const MarkSize m = Marks(sz);
  const int32_t ch = sz->charHeight;

  std::vector<TextBox> labels;
  // The caller's taken rectangles seed the label boxes, so area labels steer around them. A null
  // pointer or a count of zero or less adds none.
  const size_t n = taken && takenCount > 0 ? static_cast<size_t>(takenCount) : 0;
  for (size_t i = 0; i < n; ++i) labels.push_back({taken[i].left, taken[i].top, taken[i].right, taken[i].bottom});
  for (int k = 0; r->peaks && k < r->peakCount; ++k) {
    STRUCT_OPLOT_PEAK_MARK& pk = r->peaks[k];
    // Reset first, so a peak skipped below does not keep a drawn flag or place from an earlier
    // pass.
    pk.drawn = pk.x = pk.y = pk.selected = 0;
    int32_t x = 0, y = 0;
    if (!XOf(pk.apexTime, o, sz, &x)) continue;
    const double v = pk.apexValue;
    // The bounds are strict: an apex exactly at low or high is not drawn.
    if (!(low < v && v < high)) continue;
    if (!YOf(v, plot, o, sz, false, &y)) continue;
    // Selection is matched by raw apex time, and only while selectedApexValid is set.
    const bool selected = r->selectedApexValid && pk.apexRawTime == r->selectedApexRaw;
    pk.selected = selected ? 1 : 0;
    pk.drawn = 1;
    pk.x = Short(x);
    pk.y = Short(y);
    KELT_DrawSmallDownTriangle(dc, x, y, m.w, m.h, selected ? 1 : 0);
    if (r->markEnabled) {
      // markMode chooses which threshold applies. A selected apex gets the mark whatever its area.
      const float threshold = r->markMode ? r->markThresholdA : r->markThresholdB;
      if (selected || pk.area >= threshold) {
        const bool filled = (r->highlightEnabled && k == r->highlightIndex) || (selected && r->fillSelectedMark);
        KELT_DrawSmallUpTriangle(dc, x, y, m.w, 2 * m.h, filled ? 1 : 0);
      }
    }
    // Each label goes through PlaceLabel with the selection as beside and the shared box list, so
    // later apexes move around earlier ones.
    if (r->showAreaLabels == 1 && std::isfinite(pk.area)) {  // NaN: no area to state
      char text[64] = {};
      KELT_FormatAreaOrHeight(0, pk.area, text);
      PlaceLabel(dc, text, x, y, a, sz, m, selected, &labels);
    }
  }

  // The group marker sits on the trace at the interpolated point for focusTime. Its range is drawn
  // as a horizontal line at the marker's height, from each end to the marker.
  if (r->groupValid) {
    double t = 0, v = 0;
    int32_t x = 0, y = 0;
    if (OPLOT_GetInterpolatedValueFromTime(o, plot, r->focusTime, &t, &v) && XOf(t, o, sz, &x) &&
        YOf(v, plot, o, sz, false, &y)) {
      KELT_DrawSmallDownTriangle(dc, x, y, m.w, m.h, 1);
      PlaceLabel(dc, "Group", x, y, a, sz, m, false);
      const double rs = o->tail.viewStart, re = o->tail.viewEnd;
      double ts = r->groupStart, te = r->groupEnd;
      // Ends outside the view are pulled to its edges. Only an end inside the view gets the
      // vertical tick of ±charHeight, so a clipped end shows none.
      if (ts < rs) ts = rs;
      if (te > re) te = re;
      int32_t xs = 0, xe = 0;
      if (XOf(ts, o, sz, &xs)) {
        Line(dc, xs, y, x, y);
        if (ts > rs) Line(dc, xs, y - ch, xs, y + ch);
      }
      if (XOf(te, o, sz, &xe)) {
        Line(dc, xe, y, x, y);
        if (te < re) Line(dc, xe, y - ch, xe, y + ch);
      }
    }
  }

  // A value above high pins y to the top and draws no handle, but the drop line is still drawn. A
  // value below low pins y to the bottom, which draws nothing.
  for (int k = 0; r->valleys && k < r->valleyCount; ++k) {
    STRUCT_OPLOT_VALLEY& val = r->valleys[k];
    val.handle.drawn = 0;
    const STRUCT_OPLOT_PEAK_EVENT* ev = EventAt(r, val.event);
    // A valley is skipped, with its handle left undrawn, when its event is hidden, its event index
    // is bad or its baseline is -1.
    if (!ev || ev->hidden || val.baseline == -1) continue;
    const STRUCT_OPLOT_PEAK_EVENT* s = EventAt(r, val.spanStartEvent);
    const STRUCT_OPLOT_PEAK_EVENT* e = EventAt(r, val.spanEndEvent);
    int32_t x = 0, y = 0;
    if (!XOf(val.time, o, sz, &x)) continue;
    const double v = val.value;
    if (v > high) {
      y = a.top;
    } else if (v < low) {
      y = a.bottom;
    } else {
      if (!YOf(v, plot, o, sz, true, &y)) continue;
      KELT_DrawSmallUpTriangle(dc, x, y, m.w, m.h, AtOriginalPlace(*ev) ? 0 : 1);
      val.handle.drawn = 1;
      val.handle.x = Short(x);
      val.handle.y = Short(y);
    }
    if (y < a.bottom && s && e) {
      const double ts = s->time, vs = s->value, te = e->time, ve = e->value;
      // Finds the baseline height at the valley's time by linear interpolation between the span's
      // events. With ts=1, vs=10, te=3, ve=30 and time 2 this gives 20. When te equals ts, the
      // start value is used, which avoids a division by zero.
      const double vb = te != ts ? vs + (val.time - ts) / (te - ts) * (ve - vs) : vs;
      int32_t yb = 0;
      if (vb > high) {
        yb = a.top;
      } else if (vb < low) {
        yb = a.bottom;
      } else if (!YOf(vb, plot, o, sz, true, &yb)) {
        continue;
      }
      // Draws the vertical drop only when the baseline point lies below the area's top edge.
      if (yb > a.top) Line(dc, x, y, x, yb);
    }
  }
}

// Draws an up triangle for each visible event that has an apex code bit, is not a baseline end or
// valley, and has no peak at the same raw time. Each drawn event's pixel is recorded for
// hit-testing.
KELT_API void OPLOT_DrawNonApexEvents(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t plot,
                                      double low, double high, STRUCT_OPLOT_DRAW_EVENTS* r) {
  if (!dc || !o || !sz || !r || !r->hasEvents || !r->events || !OverlaySlotIndex(plot)) return;
  const MarkSize m = Marks(sz);
  for (int i = 0; i < r->eventCount; ++i) {
    STRUCT_OPLOT_PEAK_EVENT& e = r->events[i];
    e.drawn = 0;
    if (e.code == 0 || e.hidden || IsBaselineEnd(r, i) || IsValleyEvent(r, i)) continue;
    if (!(e.code & OPLOT_EVENT_APEX_BITS)) continue;
    bool integrated = false;
    // Every event is checked against every peak by raw time, so the cost is events times peaks.
    for (int k = 0; r->peaks && k < r->peakCount && !integrated; ++k) integrated = r->peaks[k].apexRawTime == e.rawTime;
    if (integrated) continue;
    const double v = e.value;
    int32_t x = 0, y = 0;
    // The time test includes the view's ends; the value test is strict.
    if (!(e.time >= o->tail.viewStart && e.time <= o->tail.viewEnd) || !(low < v && v < high)) continue;
    if (!XOf(e.time, o, sz, &x) || !YOf(v, plot, o, sz, false, &y)) continue;
    KELT_DrawSmallUpTriangle(dc, x, y, m.w, m.h, 0);
    e.drawn = 1;
    e.x = Short(x);
    e.y = Short(y);
  }
}

// Draws a crossed triangle where a moved baseline end or valley event started. That is its stored
// original when it has one, otherwise its read place, and the read place only if the event is
// flagged moved.
KELT_API void OPLOT_DrawOriginalEvents(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t plot,
                                       double low, double high, STRUCT_OPLOT_DRAW_EVENTS* r) {
  if (!dc || !o || !sz || !r || !r->events || !OverlaySlotIndex(plot)) return;
  const MarkSize m = Marks(sz);
  for (int i = 0; i < r->eventCount; ++i) {
    const STRUCT_OPLOT_PEAK_EVENT& e = r->events[i];
    if (e.code == 0 || e.hidden || !(IsBaselineEnd(r, i) || IsValleyEvent(r, i))) continue;
    uint32_t raw = 0;
    double v = 0;
    if (e.originalRawTime != 0 || e.originalValue != 0.0f) {
      // An event that is back at its original place gets no second mark.
      if (e.rawTime == e.originalRawTime && e.value == e.originalValue) continue;
      raw = e.originalRawTime;
      v = e.originalValue;
    } else {
      if (!e.moved || (e.readRawTime == e.rawTime && e.readValue == e.value)) continue;
      raw = e.readRawTime;
      v = e.readValue;
    }
    // The raw time is converted by DHRawToMinutes so that it can be compared with the view bounds.
    const double t = DHRawToMinutes(raw);
    int32_t x = 0, y = 0;
    if (!(t >= o->tail.viewStart && t <= o->tail.viewEnd) || !(low < v && v < high)) continue;
    if (!XOf(t, o, sz, &x) || !YOf(v, plot, o, sz, false, &y)) continue;
    KELT_DrawSmallUpCrossTriangle(dc, x, y, m.w, m.h);
  }
}

// Draws each baseline as connected segments through its start, up to two alternate events (codes
// 13 to 15 only) and its end. The segments are clipped to the plot area, and ends inside the view
// are marked as handles.
KELT_API void OPLOT_DrawBaselines(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t plot, double low,
                                  double high, STRUCT_OPLOT_DRAW_EVENTS* r) {
  if (!dc || !o || !sz || !r || !r->baselines || !OverlaySlotIndex(plot)) return;
  Area a;
  double ys = 0;
  // The vertical multiplier and the x factor must both be finite; otherwise nothing is drawn,
  // since the pixel maths below would give NaN or infinity.
  if (!PlotArea(o, sz, plot, &a) || !OPLOT_GetYMult(o, sz, plot, &ys) || !std::isfinite(ys)) return;
  const double xs = sz->xFactor, rs = o->tail.viewStart, re = o->tail.viewEnd;
  if (!std::isfinite(xs)) return;
  const MarkSize m = Marks(sz);
  // Pixels are computed directly rather than through XOf and YOf, so off-scale points still get
  // coordinates for the clipper. For example, left 50, viewStart 2, xFactor 100 and t 2.5 give x
  // 100.
  auto X = [&](double t) { return Clamp32(a.left + std::trunc((t - rs) * xs)); };
  auto Y = [&](double v) { return Clamp32(a.bottom - std::trunc((v - low) * ys)); };
  for (int b = 0; b < r->baselineCount; ++b) {
    STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
    bl.startHandle.drawn = bl.endHandle.drawn = 0;
    double t[4], v[4];
    int n = 0;
    t[n] = bl.startTime;
    v[n++] = bl.startValue;
    if (bl.code >= 13 && bl.code <= 15) {
      // An alternate is added only when its index is not -1 and lies inside the events array. A
      // missing alternate is left out, so its neighbours are joined directly.
      if (bl.altStartEvent != -1)
        if (const STRUCT_OPLOT_PEAK_EVENT* e = EventAt(r, bl.altStartEvent)) {
          t[n] = e->time;
          v[n++] = e->value;
        }
      if (bl.altEndEvent != -1)
        if (const STRUCT_OPLOT_PEAK_EVENT* e = EventAt(r, bl.altEndEvent)) {
          t[n] = e->time;
          v[n++] = e->value;
        }
    }
    t[n] = bl.endTime;
    v[n++] = bl.endValue;
    for (int k = 0; k + 1 < n; ++k) {
      // Segments lying wholly before or after the view are skipped before clipping.
      if (!(t[k] <= re && t[k + 1] >= rs)) continue;
      int32_t out[4];
      // Draws only when KELT_Clipper returns true, using the four clipped ends it writes to out.
      if (KELT_Clipper(out, X(t[k]), Y(v[k]), X(t[k + 1]), Y(v[k + 1]), a.left, a.bottom, a.right, a.top))
        Line(dc, out[0], out[1], out[2], out[3]);
    }
    auto mark = [&](double time, double value, int16_t event, STRUCT_OPLOT_EVENT_HANDLE& handle) {
      // Handles are drawn only strictly inside the view and the value range. The fill shows
      // whether the handle's event has moved.
      if (!(rs < time && time < re && low < value && value < high)) return;
      const int32_t x = X(time), y = Y(value);
      const STRUCT_OPLOT_PEAK_EVENT* e = EventAt(r, event);
      KELT_DrawSmallUpTriangle(dc, x, y, m.w, m.h, e && !AtOriginalPlace(*e) ? 1 : 0);
      handle.drawn = 1;
      handle.x = Short(x);
      handle.y = Short(y);
    };
    mark(bl.startTime, bl.startValue, bl.startEvent, bl.startHandle);
    mark(bl.endTime, bl.endValue, bl.endEvent, bl.endHandle);
  }
}

// Without a shown strip, or with a time scale no taller than 2H, there is no area. Otherwise the
// area starts 2H below the plots and is 2H - H/2 tall; with H 16 that is StripTop + 32, and 24
// pixels tall.
KELT_API int32_t OPLOT_GetPeakEventsArea(const STRUCT_OVER_SIZES* sz, int16_t displayMode, int16_t showPeakStrip,
                                         int16_t, int32_t* left, int32_t* bottom, int32_t* right, int32_t* top) {
  if (!sz) return 0;
  const int32_t H = sz->charHeight;
  if (!showPeakStrip || sz->timeScaleHeight <= 2 * H) return 0;
  const int32_t y = StripTop(sz, displayMode);
  const int32_t l = sz->params.left + sz->leftScaleWidth;
  const int32_t r = l + sz->plotWidth - (sz->params.printFlag ? 25 : 1);
  const int32_t t = y + 2 * H;
  // Each out pointer may be null and is then skipped.
  if (left) *left = l;
  if (right) *right = r;
  if (top) *top = t;
  if (bottom) *bottom = t + 2 * H - (H >> 1);
  return 1;
}

// Sits under the peak strip when that strip is shown. With H 16 it begins at StripTop + 32, or +
// 56 with the peak strip. Its sides narrow to the work file's own start and end where the view
// reaches past them.
KELT_API int32_t OPLOT_GetTimeEventsArea(const STRUCT_OVER_SIZES* sz, int16_t displayMode, const SVW_OVERLAY* o,
                                         int16_t plot, int16_t showPeakStrip, int16_t showTimeStrip, int32_t* left,
                                         int32_t* bottom, int32_t* right, int32_t* top) {
  if (!sz) return 0;
  const int32_t H = sz->charHeight;
  if (!showTimeStrip || sz->timeScaleHeight <= 2 * H) return 0;
  int32_t y0 = StripTop(sz, displayMode) + 2 * H;
  if (showPeakStrip) y0 += 2 * H - (H >> 1);
  const bool print = sz->params.printFlag != 0;
  int32_t l = sz->params.left + sz->leftScaleWidth;
  int32_t r = l + sz->plotWidth;
  if (o && OverlaySlotIndex(plot) && o->slots[plot].workFile) {
    const STRUCT_WORK_FILE* wf = o->slots[plot].workFile;
    int32_t x = 0;
    if (o->tail.viewStart < wf->startTime && XOf(wf->startTime, o, sz, &x)) l = x;
    if (o->tail.viewEnd > wf->endTime && XOf(wf->endTime, o, sz, &x)) r = x;
  }
  r -= print ? 25 : 1;
  // Top and bottom are pulled in by the inset. On screen with H 16, the area is 32 + 8 - 4 = 36
  // pixels tall.
  const int32_t inset = print ? 100 : 2;
  if (left) *left = l;
  if (right) *right = r;
  if (top) *top = y0 + inset;
  if (bottom) *bottom = y0 + 2 * H + (H >> 1) - inset;
  return 1;
}

// The peak events area shifted by the window offsets; fails whenever OPLOT_GetPeakEventsArea
// fails.
KELT_API int32_t OPLOT_GetWinPeakEventsArea(const STRUCT_OVER_SIZES* sz, int16_t displayMode, int32_t xOffset,
                                            int32_t yOffset, int16_t showPeakStrip, int16_t showTimeStrip,
                                            int32_t* left, int32_t* bottom, int32_t* right, int32_t* top) {
  int32_t l, b, r, t;
  if (!OPLOT_GetPeakEventsArea(sz, displayMode, showPeakStrip, showTimeStrip, &l, &b, &r, &t)) return 0;
  if (left) *left = l + xOffset;
  if (right) *right = r + xOffset;
  if (top) *top = t + yOffset;
  if (bottom) *bottom = b + yOffset;
  return 1;
}

KELT_API int32_t OPLOT_GetWinTimeEventsArea(const STRUCT_OVER_SIZES* sz, int16_t displayMode, const SVW_OVERLAY* o,
                                            int16_t plot, int32_t xOffset, int32_t yOffset, int16_t showPeakStrip,
                                            int16_t showTimeStrip, int32_t* left, int32_t* bottom, int32_t* right,
                                            int32_t* top) {
  int32_t l, b, r, t;
  if (!OPLOT_GetTimeEventsArea(sz, displayMode, o, plot, showPeakStrip, showTimeStrip, &l, &b, &r, &t)) return 0;
  if (left) *left = l + xOffset;
  if (right) *right = r + xOffset;
  if (top) *top = t + yOffset;
  if (bottom) *bottom = b + yOffset;
  return 1;
}

// Draws the strip's frame and its two-line caption. Then it draws one up triangle at the strip's
// top for each valley that is not hidden, filled when the valley's handle has moved; a valley
// whose event index is out of range is still drawn.
KELT_API int32_t OPLOT_DrawPeakEventsStrip(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t plot,
                                           STRUCT_OPLOT_DRAW_EVENTS* r) {
  if (!dc || !o || !sz || !r) return 0;
  int32_t left, bottom, right, top;
  if (!OPLOT_GetPeakEventsArea(sz, o->head.displayMode, r->showPeakStrip, r->showTimeStrip, &left, &bottom, &right,
                               &top))
    return 0;
  const STRUCT_OPLOT_PLOT_PARAMS& p = sz->params;
  const bool print = p.printFlag != 0;
  // When printing, the strip gets an outline only; on screen, a white fill inside a black frame.
  if (print)
    OPLOT_DrawFramedRect(dc, left, bottom, right, top);
  else
    OPLOT_FillFramedRect(dc, left, bottom, right, top, RGB(255, 255, 255));
  SetTextColor(dc, p.colors[CHRO_COLOR_AXES]);
  const int32_t tx = p.left + (print ? 100 : 4);
  // The strip is a line and a half high: "Peak" at its top would lie over
  // the upper part of "Events" at its middle. It stands one of the DC's
  // own text cells above "Events" instead, reaching over the strip's top
  // into the free room under the time labels.
  const int32_t eventsY = top + ((bottom + 1 - top) >> 1);
  Text(dc, tx, std::min(top, eventsY - TextSize(dc, "Peak").cy), "Peak");
  Text(dc, tx, eventsY, "Events");
  const MarkSize m = Marks(sz);
  for (int k = 0; r->valleys && k < r->valleyCount; ++k) {
    const STRUCT_OPLOT_VALLEY& val = r->valleys[k];
    const STRUCT_OPLOT_PEAK_EVENT* ev = EventAt(r, val.event);
    if (ev && ev->hidden) continue;
    int32_t x = 0;
    if (!XOf(val.time, o, sz, &x)) continue;
    KELT_DrawSmallUpTriangle(dc, x, top, m.w, m.h, val.handle.moved ? 1 : 0);
  }
  (void)plot;
  return 1;
}

// Draws the caption, each visible time event's mark with its abbreviation on the lower row, and
// the hint. For the selection it inverts a band or line across the plot. Every drawn mark's place
// is recorded with the offsets added, for hit-testing.
KELT_API int32_t OPLOT_DrawTimeEventsStrip(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t plot,
                                           int16_t xOffset, int16_t yOffset, int16_t showPeakStrip,
                                           int16_t showTimeStrip, STRUCT_OPLOT_TIME_EVENT* events, int16_t count,
                                           int16_t selected) {
  if (!dc || !o || !sz || !OverlaySlotIndex(plot)) return 0;
  int32_t left, bottom, right, top;
  if (!OPLOT_GetTimeEventsArea(sz, o->head.displayMode, o, plot, showPeakStrip, showTimeStrip, &left, &bottom,
                               &right, &top))
    return 0;
  const STRUCT_OPLOT_PLOT_PARAMS& p = sz->params;
  // Nothing is drawn when the strip would end below the page's bottom or the slot has no work
  // file.
  if (bottom > p.bottom || !o->slots[plot].workFile) return 0;
  const bool print = p.printFlag != 0;
  if (print)
    OPLOT_DrawFramedRect(dc, left, bottom, right, top);
  else
    OPLOT_FillFramedRect(dc, left, bottom, right, top, RGB(255, 255, 255));
  const int n = events && count > 0 ? count : 0;
  std::vector<Span> marks, abbreviations;
  const SIZE mSize = TextSize(dc, "M");
  const int32_t mh = mSize.cy;
  // The mark line lies mh - mh/3 below the strip's top; for mh 15 that is top + 10.
  const int32_t lineY = top + (mh - mh / 3);
  SetTextColor(dc, p.colors[CHRO_COLOR_AXES]);
  const int32_t tx = p.left + (print ? 100 : 4);
  Text(dc, tx, top, "Time");
  Text(dc, tx, top + mh, "Events");
  const MarkSize m = Marks(sz);
  const double rs = o->tail.viewStart, re = o->tail.viewEnd;
  const STRUCT_OPLOT_TIME_EVENT_TYPE* types = OPLOT_TIME_EVENT_TYPES;
  // Type indices outside the table give null, and those events are skipped.
  auto typeOf = [&](int16_t t) -> const STRUCT_OPLOT_TIME_EVENT_TYPE* {
    return t >= 0 && t < OPLOT_TIME_EVENT_TYPE_COUNT ? &types[t] : nullptr;
  };
  if (n > 0) {
    SetTextColor(dc, RGB(0, 0, 0));
    for (int i = 0; i < n; ++i) {
      STRUCT_OPLOT_TIME_EVENT& ev = events[i];
      // All three marks are cleared first, so an event skipped below is not hit-tested at a stale
      // place.
      ev.startMark.drawn = ev.endMark.drawn = ev.rangeMark.drawn = 0;
      const STRUCT_OPLOT_TIME_EVENT_TYPE* type = typeOf(ev.type);
      if (ev.hidden || !type) continue;
      int32_t x1 = 0, x2 = 0;
      bool startShown = false, endShown = false;
      if (type->range) {
        // Times are divided by 10000 before the view test. A range is clipped to the view, and an
        // end moved to a view edge gets no triangle.
        double ts = ev.time / 10000.0, te = ev.endTime / 10000.0;
        if (!(ts <= re && te >= rs)) continue;
        startShown = rs <= ts && ts <= re;
        if (!startShown) ts = rs;
        endShown = te <= re && te >= rs;
        if (!endShown) te = re;
        if (!XOf(ts, o, sz, &x1) || !XOf(te, o, sz, &x2)) continue;
      } else {
        const double t = ev.time / 10000.0;
        if (!(rs <= t && t <= re) || !XOf(t, o, sz, &x1)) continue;
      }
      const bool isSelected = i == selected;
      // A selected point event gets a black outline. A range keeps its type colour, and on screen
      // shows the selection as black lines just above and below it.
      const COLORREF colour = !type->range && isSelected ? RGB(0, 0, 0) : static_cast<COLORREF>(type->colour);
      GdiObject brush(CreateSolidBrush(static_cast<COLORREF>(type->colour)));
      GdiObject pen(CreatePen(PS_SOLID, 0, colour));
      HGDIOBJ oldBrush = SelectObject(dc, brush.get());
      HGDIOBJ oldPen = SelectObject(dc, pen.get());
      if (type->range) {
        Line(dc, x1, lineY, x2, lineY);
        // Recorded places include the window offsets; the inversion below subtracts them again.
        ev.rangeMark = {1, Short(xOffset + x1), Short(xOffset + x2), Short(yOffset + lineY)};
        if (!print && isSelected) {
          HGDIOBJ keep = SelectObject(dc, GetStockObject(BLACK_PEN));
          Line(dc, x1, lineY + 1, x2, lineY + 1);
          Line(dc, x1, lineY - 1, x2, lineY - 1);
          SelectObject(dc, keep);
        }
        if (startShown) {
          KELT_DrawSmallUpTriangle(dc, x1, lineY, m.w, m.h, 1);
          ev.startMark = {1, Short(xOffset + x1), Short(yOffset + lineY)};
        }
        if (endShown) {
          KELT_DrawSmallDownTriangle(dc, x2, lineY, m.w, m.h, 1);
          ev.endMark = {1, Short(xOffset + x2), Short(yOffset + lineY)};
        }
      } else {
        DrawPointMarker(dc, x1, lineY, m.w, m.h, 1);
        ev.startMark = {1, Short(xOffset + x1), Short(yOffset + lineY)};
      }
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      // The type's abbreviation field is copied into a buffer one byte longer and zeroed, so the
      // text always ends in NUL.
      char abbreviation[sizeof type->abbreviation + 1] = {};
      std::memcpy(abbreviation, type->abbreviation, sizeof type->abbreviation);
      Text(dc, x1, bottom - mh, abbreviation);
      // Each mark span is widened by the mark half-width on both sides before the hint's placement
      // test.
      marks.push_back({x1 - m.w, (type->range ? x2 : x1) + m.w});
      abbreviations.push_back({x1, x1 + TextSize(dc, abbreviation).cx});
    }
  }
  DrawTimeEventsHint(dc, n, left, top, right, bottom - mh, marks, abbreviations);
  // The selection is inverted over the plot; an index outside the array selects nothing.
  if (selected >= 0 && selected < n) {
    const STRUCT_OPLOT_TIME_EVENT& ev = events[selected];
    const STRUCT_OPLOT_TIME_EVENT_TYPE* type = typeOf(ev.type);
    int32_t al, ab, ar, at;
    if (type && OPLOT_GetChromatogramArea(o, sz, plot, &al, &ab, &ar, &at)) {
      // With R2_NOT, the point event's line inverts what lies under it. A range is inverted by
      // PatBlt with DSTINVERT over the chromatogram area's full height.
      const int old = SetROP2(dc, R2_NOT);
      if (type->range) {
        // Uses the places recorded in the loop above, minus the offsets.
        const int32_t a = ev.rangeMark.x1 - xOffset, b = ev.rangeMark.x2 - xOffset;
        PatBlt(dc, a, at, b - a, ab - at, DSTINVERT);
      } else {
        const int32_t x = ev.startMark.x - xOffset;
        Line(dc, x, at, x, ab);
      }
      SetROP2(dc, old);
    }
  }
  return 1;
}

// Draws the passes inside the plot, clipped to its area, then the two strips below it. The axes
// colour's pen and brush are selected throughout, and on screen the given font as well.
KELT_API void OPLOT_DrawAllPeakEvents(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, int16_t xOffset,
                                      int16_t yOffset, const LOGFONTA* font, STRUCT_OPLOT_DRAW_EVENTS* r,
                                      STRUCT_OPLOT_TIME_EVENT* timeEvents, int16_t timeEventCount,
                                      int16_t selectedTimeEvent, const RECT* taken, int32_t takenCount) {
  if (!dc || !o || !sz || !r) return;
  const int16_t plot = r->plot;
  // Nothing is drawn when the plot is not a slot index or is not in view.
  if (!OverlaySlotIndex(plot) || !sz->plotInView[plot]) return;
  const STRUCT_OPLOT_PLOT_PARAMS& p = sz->params;
  const bool print = p.printFlag != 0;
  Colouring colouring(dc, p.colors[CHRO_COLOR_AXES]);
  // When printing, the font argument is ignored and the DC keeps its own font.
  GdiObject newFont(!print && font ? CreateFontIndirectA(font) : nullptr);
  HGDIOBJ oldFont = newFont.get() ? SelectObject(dc, newFont.get()) : nullptr;
  {
    // The clip is set inside this block, with the DC saved on entry; the strips are drawn after
    // the block ends.
    SavedDC saved(dc);
    Area a;
    if (PlotArea(o, sz, plot, &a)) {
      // IntersectClipRect leaves out its right and bottom edges, so one is added to keep the
      // area's own edge pixels.
      IntersectClipRect(dc, a.left, a.top, a.right + 1, a.bottom + 1);
      double low = 0, high = 0;
      if (OPLOT_GetVerticalScaleValues(o, sz, plot, SizesUseProcessed(sz, plot), &low, &high)) {
        // Drawing order sets the layering: apexes first, then other events, then original places,
        // with baselines drawn last and on top.
        OPLOT_DrawPeakApexes(dc, o, sz, plot, low, high, r, taken, takenCount);
        OPLOT_DrawNonApexEvents(dc, o, sz, plot, low, high, r);
        OPLOT_DrawOriginalEvents(dc, o, sz, plot, low, high, r);
        OPLOT_DrawBaselines(dc, o, sz, plot, low, high, r);
      }
    }
  }
  OPLOT_DrawPeakEventsStrip(dc, o, sz, plot, r);
  OPLOT_DrawTimeEventsStrip(dc, o, sz, plot, xOffset, yOffset, r->showPeakStrip, r->showTimeStrip, timeEvents,
                            timeEventCount, selectedTimeEvent);
  // The old font is reselected here, before newFont's destructor runs at the end of the scope.
  if (oldFont) SelectObject(dc, oldFont);
}
