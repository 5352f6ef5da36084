// Pictures of the integration time events, drawn in code: a trace on a
// light tile, with the event's mark in red. Each keeps to the top-left
// 28 x 28 pixels of its 32 x 32 icon, so that a menu row of icon height
// with the icon put 2 pixels in shows it whole.
#include "specialctl/event_icons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/library_state.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace kelt::eventicons {
namespace {

constexpr int kSize = 32;
constexpr int kBaseline = 22;
constexpr COLORREF kTile = RGB(252, 252, 244), kEdge = RGB(112, 112, 112), kTrace = RGB(0, 0, 160),
                   kMark = RGB(208, 0, 0), kFaint = RGB(176, 176, 176);

// Icon resources of codes 0-12 (width, inhibit, solvent reject, group,
// valley baseline, forced peak, split peak, horizontal forwards and
// backwards, horizontal minimum, signal to noise, tangent percent, reject).
constexpr int kIcons[13] = {820, 813, 817, 810, 819, 822, 816, 811, 823, 812, 821, 818, 814};

class Picture {
 public:
  Picture() : px_(kSize * kSize, win::resources::kIconClear) {
    Fill(1, 1, 27, 27, kTile);
    for (int i = 1; i < 27; ++i) {
      Set(i, 1, kEdge);
      Set(i, 26, kEdge);
      Set(1, i, kEdge);
      Set(26, i, kEdge);
    }
    // Rounded corners.
    for (int x : {1, 26})
      for (int y : {1, 26}) Set(x, y, win::resources::kIconClear);
  }
  void Set(int x, int y, COLORREF c) {
    if (x >= 0 && x < kSize && y >= 0 && y < kSize) px_[static_cast<size_t>(y * kSize + x)] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, COLORREF c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Line(int x0, int y0, int x1, int y1, COLORREF c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Set(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  // The baseline from x0 to x1 with Gaussian peaks (centre, height, width) on it.
  struct Peak {
    double centre, height, sigma;
  };
  void Trace(int x0, int x1, std::initializer_list<Peak> peaks, COLORREF c = kTrace, double noise = 0) {
    int lastY = 0;
    for (int x = x0; x <= x1; ++x) {
      double h = noise * std::sin(x * 2.1) * std::cos(x * 0.7);
      for (const Peak& p : peaks) h += p.height * std::exp(-(x - p.centre) * (x - p.centre) / (2 * p.sigma * p.sigma));
      const int y = kBaseline - static_cast<int>(std::lround(h));
      if (x == x0)
        Set(x, y, c);
      else
        Line(x - 1, lastY, x, y, c);
      lastY = y;
    }
  }
  void ArrowHead(int x, int y, int dx, int dy, COLORREF c) {
    // A filled head pointing along (dx, dy), one of the four directions, its tip at (x, y).
    Set(x, y, c);
    for (int k = 1; k <= 3; ++k)
      for (int s = -k; s <= k; ++s) Set(x - dx * k + (dy ? s : 0), y - dy * k + (dx ? s : 0), c);
  }
  void Cross(int cx, int cy, int r, COLORREF c) {
    for (int w = 0; w < 2; ++w) {
      Line(cx - r + w, cy - r, cx + r + w, cy + r, c);
      Line(cx - r + w, cy + r, cx + r + w, cy - r, c);
    }
  }
  win::resources::IconResource Resource() const { return {kSize, kSize, px_}; }

 private:
  std::vector<COLORREF> px_;
};

win::resources::IconResource Draw(int16_t code) {
  Picture p;
  switch (code) {
    case 0:  // width: a double arrow across the peak
      p.Trace(4, 23, {{13.5, 12, 2.6}});
      p.Line(6, 15, 21, 15, kMark);
      p.ArrowHead(5, 15, -1, 0, kMark);
      p.ArrowHead(22, 15, 1, 0, kMark);
      break;
    case 1:  // integration inhibit: the stretch under a bar is left alone
      p.Trace(4, 23, {{10, 12, 2}, {18, 8, 2}}, kFaint);
      p.Line(5, 5, 22, 5, kMark);
      p.Line(5, 4, 5, 8, kMark);
      p.Line(22, 4, 22, 8, kMark);
      p.Line(5, 6, 22, 6, kMark);
      break;
    case 2:  // solvent reject: the tall solvent front struck out
      p.Trace(4, 23, {{8, 18, 1.8}, {18, 6, 2}});
      p.Cross(8, 12, 4, kMark);
      break;
    case 3:  // group: two peaks under one bracket
      p.Trace(4, 23, {{10, 11, 2}, {17, 9, 2}});
      p.Line(5, 5, 22, 5, kMark);
      p.Line(5, 5, 5, 8, kMark);
      p.Line(22, 5, 22, 8, kMark);
      p.Line(13, 3, 13, 5, kMark);
      break;
    case 4:  // valley baseline: the baseline dropped into the valley
      p.Trace(4, 23, {{10, 12, 2}, {17, 10, 2}});
      p.Line(6, 22, 13, 17, kMark);
      p.Line(13, 17, 21, 22, kMark);
      break;
    case 5:  // forced peak: start and end set by hand
      p.Trace(4, 23, {{13.5, 10, 3}});
      p.Line(7, 8, 7, 23, kMark);
      p.Line(20, 8, 20, 23, kMark);
      p.Line(13, 3, 13, 8, kMark);
      p.ArrowHead(13, 9, 0, 1, kMark);
      break;
    case 6:  // split peak: a drop line through the apex
      p.Trace(4, 23, {{11, 13, 2.2}, {16, 9, 2.2}});
      p.Line(14, 4, 14, 22, kMark);
      p.Line(15, 4, 15, 22, kMark);
      break;
    case 7:  // horizontal forwards
    case 8:  // horizontal backwards
      p.Trace(4, 23, {{10, 12, 2.2}}, kTrace);
      p.Line(5, 20, 21, 20, kMark);
      if (code == 7) {
        p.Line(9, 6, 20, 6, kMark);
        p.ArrowHead(21, 6, 1, 0, kMark);
      } else {
        p.Line(7, 6, 18, 6, kMark);
        p.ArrowHead(6, 6, -1, 0, kMark);
      }
      break;
    case 9:  // horizontal minimum: the baseline at the lowest point
      p.Trace(4, 23, {{12, 10, 2.2}}, kTrace, 1.2);
      p.Line(5, 23, 22, 23, kMark);
      p.Line(16, 5, 16, 13, kMark);
      p.ArrowHead(16, 14, 0, 1, kMark);
      break;
    case 10:  // signal to noise: a peak measured against the noise
      p.Trace(4, 23, {{16, 12, 2}}, kTrace, 1.5);
      p.Line(8, 9, 8, 19, kMark);
      p.ArrowHead(8, 8, 0, -1, kMark);
      p.ArrowHead(8, 20, 0, 1, kMark);
      break;
    case 11:  // tangent percent: a rider skimmed off its parent's tail
      p.Trace(4, 23, {{9, 15, 2.2}, {18, 4, 1.5}});
      p.Line(12, 13, 23, 21, kMark);
      break;
    case 12:  // peak reject: a small peak struck out
      p.Trace(4, 23, {{13.5, 7, 2.2}});
      p.Cross(13, 12, 5, kMark);
      break;
    default: break;
  }
  return p.Resource();
}

}  // namespace

int IconFor(int16_t code) { return code >= 0 && code < 13 ? kIcons[code] : 0; }

HICON Load(int16_t code) {
  const int id = IconFor(code);
  if (!id) return nullptr;
  const HMODULE module = kelt::lib::ModuleHandle();
  HICON icon = LoadIconA(module, MAKEINTRESOURCEA(id));
  if (!icon) {
    for (int16_t c = 0; c < 13; ++c) win::resources::AddIcon(module, kIcons[c], Draw(c));
    icon = LoadIconA(module, MAKEINTRESOURCEA(id));
  }
  return icon;
}

}  // namespace kelt::eventicons
