// The segment bar's drawing into any device context: the screen bar under
// the overlay plot, its print and the report pages' segment blocks.
#include "plotengine/segment_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/data_points.h"
#include "common/display_helpers.h"
#include "common/library_classes.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "plotengine/plot_layout.h"
#include "pomsel/pomsel.h"
#include "ulbrec32/number_text.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"
#include "win/win_user.h"

namespace {

// The file's run, from the work file.
void RunTimes(const STRUCT_WORK_FILE* wf, double* start, double* end) {
  *start = wf->startTime;
  *end = wf->endTime;
}

}  // namespace

// Gives true when the work file's run, shifted by m_timeOffset, shares some time with the view
// from m_startTime to m_endTime. The comparisons are strict, so a run that only touches the view
// counts as no overlap. With no work file it gives false, and both drawing steps then draw nothing
// of the run.
bool CSegInfoDrawer::RunOverlaps() const {
  if (!m_workFile) return false;
  double s = 0, e = 0;
  RunTimes(m_workFile, &s, &e);
  return s + m_timeOffset < m_endTime && e + m_timeOffset > m_startTime;
}

// Maps a time linearly from the view's times onto m_x1..m_x2: with start 0, end 10, m_x1 100 and
// m_x2 200, time 2.5 gives 125. Times outside the view land beyond the edges, and the clamp keeps
// the integer conversion in range.
int32_t CSegInfoDrawer::X(double time) const {
  // An empty range puts every time at the left edge.
  const double span = m_endTime - m_startTime;
  // The negated test also catches a NaN span.
  if (!(span > 0)) return m_x1;
  const double scale = (m_x2 - m_x1) / span;
  const double x = m_x1 + (time - m_startTime) * scale;
  return static_cast<int32_t>(std::clamp(x, -1e9, 1e9));
}

int32_t CSegInfoDrawer::TextWidth(const char* text) const {
  SIZE size{};
  KELT_GetTextSize(m_dc, text, &size);
  return size.cx;
}

void CSegInfoDrawer::Text(int32_t x, int32_t y, const char* text, COLORREF color) const {
  HDC dc = m_dc->GetSafeHdc();
  SetTextColor(dc, color);
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

// m_midY lies halfway between m_y1 and m_y2: with m_y1 100 and m_y2 60 it is 100 - 20 = 80. The
// segments are drawn first, so the scan axis line along m_midY is drawn over the blocks' edges.
// The frame pen serves both steps and is put back and deleted afterwards.
void CSegInfoDrawer::Draw() {
  if (!m_dc || !m_dc->GetSafeHdc()) return;
  m_midY = m_y1 - ((m_y1 - m_y2) >> 1);
  HDC dc = m_dc->GetSafeHdc();
  HPEN pen = CreatePen(PS_SOLID, 0, m_frameColor);
  HGDIOBJ old = pen ? SelectObject(dc, pen) : nullptr;
  DrawSegments();
  DrawScanAxis();
  if (old) SelectObject(dc, old);
  if (pen) DeleteObject(pen);
}

void CSegInfoDrawer::DrawSegments() {
  HDC dc = m_dc->GetSafeHdc();
  // A nonzero m_mode is print, which gets a frame and outlined blocks; the screen gets transparent
  // text over filled blocks.
  const bool print = m_mode != 0;
  if (!print) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetTextColor(dc, m_frameColor);
    const POINT frame[5] = {{m_x1, m_y1}, {m_x1, m_y2}, {m_x2, m_y2}, {m_x2, m_y1}, {m_x1, m_y1}};
    Polyline(dc, frame, 5);
  }
  // The brushes are made only after this return, so a view without the run creates none.
  if (!RunOverlaps()) return;
  double runStart = 0, runEnd = 0;
  RunTimes(m_workFile, &runStart, &runEnd);
  HBRUSH plotBrush = CreateSolidBrush(m_plotColor), backBrush = CreateSolidBrush(m_backColor);
  // Covers the band from m_y2 to m_midY, and min/max order the RECT whichever edge is higher. In
  // print a block is only outlined; on screen it is filled with the plot colour or with the back
  // colour plus an outline.
  auto block = [&](int32_t left, int32_t right, bool plotFilled) {
    const RECT r{left, std::min(m_y2, m_midY), right, std::max(m_y2, m_midY)};
    if (print) {
      const POINT p[5] = {{left, m_y2}, {right, m_y2}, {right, m_midY}, {left, m_midY}, {left, m_y2}};
      Polyline(dc, p, 5);
    } else if (plotFilled) {
      FillRect(dc, &r, plotBrush);
    } else {
      FillRect(dc, &r, backBrush);
      const POINT p[5] = {{left, m_y2}, {right, m_y2}, {right, m_midY}, {left, m_midY}, {left, m_y2}};
      Polyline(dc, p, 5);
    }
  };
  auto edge = [&](int32_t x) {
    MoveToEx(dc, x, m_midY, nullptr);
    LineTo(dc, x, m_y2);
  };
  const int32_t labelY = print ? m_y2 + m_charHeight / 4 : m_y2;
  // Without a segment table the run is clipped to the view: a run starting before the view begins
  // at m_x1 + 1.
  if (!m_segInfo || m_segCount <= 0) {
    // The whole run as one block "1".
    const int32_t left = runStart + m_timeOffset > m_startTime ? X(runStart + m_timeOffset) : m_x1 + 1;
    const int32_t right = runEnd + m_timeOffset < m_endTime ? X(runEnd + m_timeOffset) : m_x2;
    block(left, right, true);
    if (!print) {
      edge(left);
      edge(right);
    }
    // Centred by one character width because the label is one character; on screen it is in the
    // back colour so it shows on the plot fill.
    Text(left + ((right - left - m_charWidth) >> 1), print ? m_y2 - m_charHeight / 4 : m_y2, "1",
         print ? m_frameColor : m_backColor);
    m_firstVisible = m_lastVisible = 0;
  } else {
    // Every entry is reset, so segments outside the visible range keep -1 as their extent.
    for (int i = 0; i < m_segCount; ++i) m_segInfo[i].left = m_segInfo[i].right = -1;
    int first = 0;
    while (first < m_segCount - 1 && !(m_segInfo[first].lastTime + m_timeOffset > m_startTime)) ++first;
    int last = first;
    // Advances until a segment reaches the view end, and steps back from one that starts at or
    // after it. For segments 0-5, 5-10 and 10-15 and a view from 0 to 7, first is 0 and last ends
    // as 1.
    while (last < m_segCount - 1) {
      if (m_endTime <= m_segInfo[last].firstTime + m_timeOffset) {
        if (last > first) --last;
        break;
      }
      if (m_endTime <= m_segInfo[last].lastTime + m_timeOffset) break;
      ++last;
    }
    m_firstVisible = static_cast<int16_t>(first);
    m_lastVisible = static_cast<int16_t>(last);
    for (int i = first; i <= last; ++i) {
      STRUCT_SEG_DRAW_INFO& e = m_segInfo[i];
      const double s = e.firstTime + m_timeOffset, t = e.lastTime + m_timeOffset;
      // Segments cut by the view edges stop one pixel inside the frame.
      const int32_t left = s < m_startTime ? m_x1 + 1 : X(s);
      const int32_t right = t >= m_endTime ? m_x2 - 1 : X(t);
      // Clamped before narrowing so that far-off positions cannot wrap in 16 bits.
      e.left = static_cast<int16_t>(std::clamp(left, -32768, 32767));
      e.right = static_cast<int16_t>(std::clamp(right, -32768, 32767));
      // Colour by the segment's own number, so scrolling keeps it.
      const bool plotFilled = i % 2 == 0;
      block(left, right, plotFilled);
      // The label: the segment's line shortened at its commas, then shorter forms.
      const int32_t room = right - left;
      // strnlen reads the text without needing a terminator inside the field; an empty field gives
      // "Segment n " numbered from one.
      std::string label = e.text[0] ? std::string(e.text, strnlen(e.text, sizeof e.text)) : "Segment " + std::to_string(i + 1) + " ";
      // Drops the last comma-separated part until the label fits, e.g. "A, B, C" becomes "A, B"
      // and then "A"; a comma at position 0 stops it before the label empties.
      while (TextWidth(label.c_str()) >= room) {
        const size_t comma = label.find_last_of(',');
        if (comma == std::string::npos || comma < 1) break;
        label.resize(comma);
      }
      // Then shorter forms are tried; if even the bare number does not fit, the segment gets no
      // label.
      if (TextWidth(label.c_str()) >= room) label = "Seg " + std::to_string(i + 1);
      if (TextWidth(label.c_str()) >= room) label = std::to_string(i + 1);
      const int32_t width = TextWidth(label.c_str());
      if (width < room) {
        // The text contrasts with its fill: the back colour on a plot fill, the plot colour on a
        // back fill.
        const COLORREF color = print ? m_frameColor : plotFilled ? m_backColor : m_plotColor;
        Text(left + ((room - width) >> 1), labelY, label.c_str(), color);
      }
      // End lines close only the outer ends of the visible segments.
      if (!print && i == first) edge(left);
      if (!print && i == last) edge(right);
    }
  }
  DeleteObject(plotBrush);
  DeleteObject(backBrush);
}

void CSegInfoDrawer::DrawScanAxis() {
  if (!RunOverlaps()) return;
  HDC dc = m_dc->GetSafeHdc();
  double runStart = 0, runEnd = 0;
  RunTimes(m_workFile, &runStart, &runEnd);
  // The part of the shifted run inside the view; the axis line and its two end ticks span it.
  const double ta = std::max(runStart + m_timeOffset, m_startTime), tb = std::min(runEnd + m_timeOffset, m_endTime);
  const int32_t xa = X(ta), xb = X(tb);
  SetTextColor(dc, m_frameColor);
  SetBkMode(dc, TRANSPARENT);
  const int32_t half = m_charWidth / 2, tick = m_charHeight / 2;
  const int32_t labelY = m_midY + m_charHeight / 5;
  const bool print = m_mode != 0;
  MoveToEx(dc, xa, m_midY, nullptr);
  LineTo(dc, xb, m_midY);
  MoveToEx(dc, xa, m_midY, nullptr);
  LineTo(dc, xa, m_midY + tick);
  MoveToEx(dc, xb, m_midY, nullptr);
  LineTo(dc, xb, m_midY + tick);

  int drawnLabels = 0;
  int32_t firstLabelX = 0, lastLabelRight = 0;
  char format[16] = {};
  double step = 0, first = 0;
  // Numbers are placed only on an axis wider than 4 pixels and with a positive step from the
  // library.
  if (xb - xa > 4 && Ulbrec32_GetAxisSteps(ta, tb, format, &step, &first) && step > 0) {
    // The spacing the widest label needs.
    size_t widest = 0;
    // The widest label in characters, plus one for a gap; the scan stops early once it reaches 64.
    for (double v = first; v <= tb && widest < 64; v += step) {
      char text[64];
      std::snprintf(text, sizeof text, format, v);
      widest = std::max(widest, static_cast<size_t>(Ulbrec32_TrimNumberText(text)) + 1);
    }
    // The step is doubled, at most 40 times, until ticks lie a label apart: widest 5, "M" 8
    // pixels, 2 pixels per unit and step 10 double once to 20.
    const int32_t spacing = static_cast<int32_t>(widest) * TextWidth("M");
    const double span = m_endTime - m_startTime;
    const double scale = span > 0 ? (m_x2 - m_x1) / span : 0.0;
    for (int k = 0; k < 40 && scale * step < spacing; ++k) step *= 2;
    // The first tick is the smallest multiple of the new step at or after ta.
    first = std::ceil(ta / step - 1e-9) * step;
    // The scans under the ticks, all looked up before any is drawn: a scan
    // that could not be read leaves the axis without numbers and says so,
    // never with some of them missing.
    std::vector<std::pair<double, uint32_t>> ticks;
    bool failed = false;
    // Each tick time is taken back to file time for the lookup. A tick whose time finds no point
    // is skipped, and a found point whose shifted time falls outside ta..tb is dropped. The tick
    // then stands at the point's time, not at the step value.
    for (double v = first; v <= tb && !failed; v += step) {
      uint32_t point = 0;
      double pointTime = 0;
      const int32_t found = KELT_FindPointAtTime(m_workFile, v - m_timeOffset, &point, &pointTime, 0);
      if (found == POINT_AT_TIME_FAILED) failed = true;
      if (found != POINT_AT_TIME_FOUND) continue;
      const double shown = pointTime + m_timeOffset;
      if (shown < ta || shown > tb) continue;
      ticks.emplace_back(shown, point);
    }
    if (failed) {
      m_scanNumbersUnread = true;
      ticks.clear();
      const char* note = "Scan numbers could not be read";
      const int32_t w = TextWidth(note);
      TextOutA(dc, std::max(xa, xa + (xb - xa - w) / 2), labelY, note, static_cast<int>(std::strlen(note)));
    }
    // A tick is always drawn, but its label only when it starts half a character past the previous
    // label and ends inside xb.
    int32_t previousLeft = -1000000;
    for (const auto& [shown, point] : ticks) {
      const int32_t x = X(shown);
      MoveToEx(dc, x, m_midY, nullptr);
      LineTo(dc, x, m_midY + tick);
      char text[32];
      // The number shown is the file's first scan plus the point's index.
      std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(m_workFile->msInfo.firstScan + point));
      const int32_t w = TextWidth(text);
      const int32_t left = std::max(x - w / 2, xa);
      if (left >= previousLeft + half && left + w <= xb) {
        TextOutA(dc, left, labelY, text, static_cast<int>(std::strlen(text)));
        if (drawnLabels == 0) firstLabelX = left;
        previousLeft = left + w;
        lastLabelRight = left + w;
        ++drawnLabels;
      }
    }
  }
  // On screen the caption stands outside both ends. In print it goes inside the right end when at
  // least two labels leave room, else inside the left end when the first label leaves room, else
  // left of xa but no nearer the edge than half a character.
  const char* caption = "Scans";
  const int32_t cw = TextWidth(caption);
  if (!print) {
    TextOutA(dc, xb + half, labelY, caption, 5);
    TextOutA(dc, xa - half - cw, labelY, caption, 5);
  } else if (drawnLabels > 1 && lastLabelRight + half <= xb - (cw + half)) {
    TextOutA(dc, xb - (cw + half), labelY, caption, 5);
  } else if (drawnLabels > 0 && xa + half + cw < firstLabelX - half) {
    TextOutA(dc, xa + half, labelY, caption, 5);
  } else {
    TextOutA(dc, std::max(xa - (cw + half), half), labelY, caption, 5);
  }
}

// Each call fills a fresh drawer from the request; with no segment table the count is forced to
// zero, so the single-block path is taken.
KELT_API void OPLOT_DrawSegmentInfo(CDC* dc, const STRUCT_SEGINFO_DRAW* r) {
  if (!dc || !r) return;
  CSegInfoDrawer d;
  d.m_dc = dc;
  d.m_mode = r->mode;
  d.m_x1 = r->x1;
  d.m_y1 = r->y1;
  d.m_x2 = r->x2;
  d.m_y2 = r->y2;
  d.m_charWidth = r->charWidth;
  d.m_charHeight = r->charHeight;
  d.m_frameColor = r->frameColor;
  d.m_backColor = r->backColor;
  d.m_plotColor = r->plotColor;
  d.m_startTime = r->startTime;
  d.m_endTime = r->endTime;
  d.m_timeOffset = r->timeOffset;
  d.m_workFile = r->workFile;
  d.m_segInfo = r->segInfo;
  d.m_segCount = r->segInfo ? r->segCount : 0;
  d.Draw();
}
