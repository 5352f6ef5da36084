// Point markers and plot frames.
#include "ulbrec32/plot_marks.h"

#include <algorithm>
#include <limits>

#include "win/win_gdi.h"

namespace {
// A marker's edge, kept to what a pixel can hold: hosts hand points far
// outside the view, whose pixels stand saturated at the ends of the range.
int32_t Edge(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
}  // namespace

ULBREC_API void DrawPointMarker(HDC dc, int32_t x, int32_t y, int32_t halfWidth, int32_t halfHeight, int16_t filled) {
  if (!dc) return;
  if (halfWidth < 1) halfWidth = 1;
  if (halfHeight < 1) halfHeight = 1;
  HGDIOBJ old = filled ? nullptr : SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int64_t hw = halfWidth, hh = halfHeight;
  Ellipse(dc, Edge(x - hw), Edge(y - hh), Edge(x + hw + 1), Edge(y + hh + 1));
  if (old) SelectObject(dc, old);
}

ULBREC_API void FramePlotRect(HDC dc, int32_t left, int32_t bottom, int32_t right, int32_t top) {
  if (!dc) return;
  const POINT p[5] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, bottom}};
  Polyline(dc, p, 5);
}

ULBREC_API void DrawRangeMark(HDC dc, int32_t x, int32_t y, int32_t halfWidth, int32_t height, int16_t filled) {
  if (!dc) return;
  if (halfWidth < 1) halfWidth = 1;
  if (height < 1) height = 1;
  const POINT p[4] = {{x, y - height}, {x + halfWidth, y}, {x - halfWidth, y}, {x, y - height}};
  if (filled) {
    Polygon(dc, p, 3);
  } else {
    Polyline(dc, p, 4);
  }
}
