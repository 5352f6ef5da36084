/*
 * Measures the area of a plot's trace above a straight line drawn between two zoom-box corners.
 * Init finds the slot, its trace and point block (filtered or raw), and converts the box times to
 * file units. OrderRange builds the line and the point index range it spans.
 * FindStretchesAboveLine cuts that range into stretches where the trace is at or above the line,
 * placing crossings by bisection or interpolation. SumAreas totals each stretch's trapezoids and
 * finds its apex, and AddApexAreaLabel hands one outlined label per stretch to the label manager.
 * Each step reads fields the previous one set, so they must run in that order.
 */
#include "plotengine/zoom_area.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "common/number_format.h"
#include "common/usable_numbers.h"
#include "orvik32/orvik32.h"
#include "plotengine/label_manager.h"
#include "plotengine/overlay_internal.h"
#include "plotengine/plot_labels.h"
#include "win/win_crt.h"
#include "win/win_user.h"

// The label reads the record's head as its filled trace.
static_assert(offsetof(STRUCT_ZOOM_AREA, pointCount) == offsetof(STRUCT_LAB_AREA, pointCount));
static_assert(offsetof(STRUCT_ZOOM_AREA, points) == offsetof(STRUCT_LAB_AREA, points));
static_assert(offsetof(STRUCT_ZOOM_AREA, valuesAreDouble) == offsetof(STRUCT_LAB_AREA, valuesAreDouble));
// The label reads plotColor where it expects its fill colour.
static_assert(offsetof(STRUCT_ZOOM_AREA, plotColor) == offsetof(STRUCT_LAB_AREA, fillColor));

namespace {

// Shown by Init when the plot's channel list kind is neither 0 nor 1 on a file with two or more
// channels.
constexpr const char* kChannelTypeAllText = "Area count is not calculated if the channel type is ALL.";
// Extra points allocated beyond the stretch's own points. An outline adds at most four corner or
// crossing points plus one closing point.
constexpr int kLabelPointRoom = 20;

// Scan functions of an MS file, channels of a detector file.
int WorkFileChannels(const STRUCT_WORK_FILE* wf) {
  // A null work file counts as having no channels, so Init's "fewer than two channels" test lets
  // it through.
  if (!wf) return 0;
  if (IsMSKind(wf)) return wf->mostScanFunctions;
  if (wf->channelTable) return wf->channelTable->channelCount;
  return wf->detectorHeader.channelCount;
}

// Linear value at t on the segment (t0, y0) - (t1, y1).
double Interpolate(double t0, double y0, double t1, double y1, double t) {
  // A zero-width segment returns y0 instead of dividing by zero.
  if (t1 == t0) return y0;
  return y0 + (y1 - y0) * (t - t0) / (t1 - t0);
}

void AddPiece(double t0, double y0, double l0, double t1, double y1, double l1, STRUCT_ZOOM_STRETCH* s) {
  const double dt = t1 - t0;
  if (dt == 0) return;
  const double a = (y0 + y1) * 0.5 * dt;
  const double b = (l0 + l1) * 0.5 * dt;
  if (a > b) {
    s->area += a;
    s->areaAboveLine += a - b;
  }
}

// The whole point is zeroed first, so bytes that the chosen value form does not cover are zero.
void PutPoint(STRUCT_NE_POINT* p, double time, double value, bool valuesAreDouble) {
  std::memset(p, 0, sizeof(*p));
  p->time = time;
  if (valuesAreDouble)
    p->value.d = value;
  else
    p->value.i = static_cast<int64_t>(value);  // truncated, as the trace's own integers
}

}  // namespace

// The stretch buffer is allocated once by FindStretchesAboveLine and reused by later calls on the
// same object.
CZoomAreaCount::~CZoomAreaCount() {
  if (m_stretches) FreeBlock(m_stretches);
}

double CZoomAreaCount::TimeAt(int32_t i) const { return NePointAt(m_pointBlock, static_cast<uint32_t>(i))->time; }

// As the plot shows it: the box line is read off the plot's scale.
double CZoomAreaCount::ValueAt(int32_t i) const {
  // m_valueFactor is the slot's unit factor set by Init, so every comparison with the line uses
  // the values the plot shows.
  return NePointValue(m_pointBlock, static_cast<uint32_t>(i)) * m_valueFactor;
}

// Every argument is stored before any check, so the fields are set even when Init returns 0. It
// returns 0 for a bad slot, unreadable units, no trace or points, or a refused channel type.
int CZoomAreaCount::Init(SVW_OVERLAY* overlay, CLabelManager* labels, double boxTime1, double boxTime2,
                         double boxValue1, double boxValue2, int16_t plotIndex, uint16_t directionWord1,
                         uint16_t directionWord2, int16_t* filterMode, STRUCT_CHRO_PREFS* prefs) {
  m_overlay = overlay;
  m_labelManager = labels;
  m_boxTime1 = boxTime1;
  m_boxTime2 = boxTime2;
  m_boxValue1 = boxValue1;
  m_boxValue2 = boxValue2;
  m_plotIndex = plotIndex;
  m_directionWord1 = directionWord1;
  m_directionWord2 = directionWord2;
  m_filterMode = filterMode;
  m_prefs = prefs;
  if (!overlay || plotIndex < 0 || plotIndex >= OVERLAY_SLOTS) return 0;

  // Box corners are in plot units: times go back to the file's, the trace's
  // values are taken as shown.
  // No area counted against values at scale 1 of a factor that could not be read.
  kelt::plot::PlotUnits units;
  if (!kelt::plot::SlotUnitsEx(overlay, plotIndex, &units)) return 0;
  m_boxTime1 = units.FileTime(m_boxTime1);
  m_boxTime2 = units.FileTime(m_boxTime2);
  m_valueFactor = units.factor;
  // Box values read off the screen include the slot's vertical offset. Subtracting it puts them on
  // the trace's own values: offset 100 and a box value of 150 give 50.
  if (overlay->tail.verticalOffsetsOn) {
    m_boxValue1 -= overlay->tail.verticalOffsets[plotIndex];
    m_boxValue2 -= overlay->tail.verticalOffsets[plotIndex];
  }

  m_plot = &overlay->slots[plotIndex];
  m_trace = m_plot->trace;
  m_workFile = m_plot->workFile;
  if (!m_trace) return 0;
  // The trace's own work file is used when the slot has none.
  if (!m_workFile) m_workFile = m_trace->workFile;

  m_filtered = 0;
  // Filter modes 1 and 2 use the filtered points only when the trace has them. Otherwise the raw
  // points are used and m_filtered stays 0.
  if (filterMode && (*filterMode == 1 || *filterMode == 2) && m_trace->filtered) {
    m_pointBlock = m_trace->filtered;
    m_pointCount = m_trace->filteredCount;
    m_filtered = 1;
  } else {
    m_pointBlock = m_trace->points;
    m_pointCount = m_trace->pointCount;
  }
  if (!m_pointBlock) return 0;
  m_valuesAreDouble = m_pointBlock->isDouble;

  const uint16_t kind = m_plot->plotKind;
  // Segment, scan-function and detector plots always go on. Other plots go on only with a channel
  // list of kind 0 or 1, or a file of fewer than two channels.
  const bool goOn = kind == DATA_TYPE_SEGMENT_PLOT || kind == DATA_TYPE_SCAN_FUN_PLOT || kind == DATA_TYPE_DETECTOR ||
                    m_plot->chanList.kind == 0 || m_plot->chanList.kind == 1 || WorkFileChannels(m_workFile) < 2;
  if (!goOn) {
    const char* caption = "";
    // The caption is the display name, or the file path when the display name is empty.
    if (m_workFile) caption = m_workFile->displayName[0] ? m_workFile->displayName : m_workFile->filePath;
    MessageBoxA(GetActiveWindow(), kChannelTypeAllText, caption, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  return 1;
}

int CZoomAreaCount::OrderRange() {
  if (!m_pointBlock || m_pointCount == 0) return 0;
  // A box without width has no line to measure against.
  if (m_boxTime1 == m_boxTime2) return 0;
  // The line always runs forward in time, whichever corner came first.
  m_lineStartTime = m_boxTime1 < m_boxTime2 ? m_boxTime1 : m_boxTime2;
  m_lineEndTime = m_boxTime1 < m_boxTime2 ? m_boxTime2 : m_boxTime1;
  // When the two direction words match, box value 1 starts the line; otherwise the values swap
  // ends.
  if (m_directionWord1 == m_directionWord2) {
    m_lineStartValue = m_boxValue1;
    m_lineEndValue = m_boxValue2;
  } else {
    m_lineStartValue = m_boxValue2;
    m_lineEndValue = m_boxValue1;
  }
  // A zero at either corner flattens the line to zero, so values 0 and 500 give a line at 0 with
  // slope 0.
  if (m_boxValue1 == 0 || m_boxValue2 == 0) m_lineStartValue = m_lineEndValue = 0;
  // The width was checked nonzero above, so this division is defined.
  m_slope = (m_lineEndValue - m_lineStartValue) / (m_lineEndTime - m_lineStartTime);

  const int32_t n = static_cast<int32_t>(m_pointCount);
  int32_t first = -1;
  for (int32_t i = 0; i < n; ++i)
    if (TimeAt(i) >= m_lineStartTime) {
      first = i;
      break;
    }
  // Every point lies before the box start, so the range is empty.
  if (first < 0) {
    m_firstIndex = m_lastIndex = 0;
    return 0;
  }
  // Steps back one point so the range begins just before the box start. Example: points at 0.9 and
  // 1.1 with the start at 1.0 make the range start at 0.9, and FindStretchesAboveLine interpolates
  // the start edge.
  if (TimeAt(first) != m_lineStartTime && first != 0) --first;
  // If no point reaches the box end, the range ends at the trace's last point.
  int32_t last = n - 1;
  for (int32_t i = first; i < n; ++i)
    if (TimeAt(i) >= m_lineEndTime) {
      last = i;
      break;
    }
  m_firstIndex = first;
  m_lastIndex = last;
  // A range of one point returns 0.
  return first != last ? 1 : 0;
}

double CZoomAreaCount::CrossingTime(bool rising, int32_t a, int32_t b) const {
  double lo = TimeAt(a), hi = TimeAt(b);
  double yLo = ValueAt(a), yHi = ValueAt(b);
  double m = lo;
  for (int k = 0; k < ZOOM_AREA_BISECTIONS; ++k) {
    const double half = (hi - lo) * 0.5;
    if (half < ZOOM_AREA_TIME_TOLERANCE) break;
    m = lo + half;
    const double y = Interpolate(lo, yLo, hi, yHi, m);
    // Rising keeps lo where the chord is at or below the line; falling keeps lo where it is at or
    // above the line.
    const bool moveLow = rising ? y <= LineAt(m) : !(y < LineAt(m));
    if (moveLow) {
      lo = m;
      yLo = y;
    } else {
      hi = m;
      yHi = y;
    }
  }
  return m;
}

// Above counts a point lying on the line as above. No further stretches are taken once
// ZOOM_AREA_MAX_STRETCHES (40) have been closed.
int CZoomAreaCount::FindStretchesAboveLine() {
  if (!m_pointBlock) return 0;
  if (!m_stretches) {
    m_stretches =
        static_cast<STRUCT_ZOOM_STRETCH*>(AllocBlock(sizeof(STRUCT_ZOOM_STRETCH) * ZOOM_AREA_MAX_STRETCHES));
    if (!m_stretches) return 0;
  }
  m_stretchCount = 0;
  const int32_t lastPoint = static_cast<int32_t>(m_pointCount) - 1;
  // Rejects a range that no longer fits the current point count.
  if (m_firstIndex < 0 || m_lastIndex > lastPoint || m_firstIndex > m_lastIndex) return 0;

  // s is non-null only while a stretch is open; it points at slot m_stretchCount.
  STRUCT_ZOOM_STRETCH* s = nullptr;  // the open stretch
  auto open = [&](int32_t i) {
    s = &m_stretches[m_stretchCount];
    std::memset(s, 0, sizeof(*s));
    s->firstIndex = i;
    s->firstTime = TimeAt(i);
    s->firstValue = ValueAt(i);
    s->stretchStartTime = s->firstTime;
    s->stretchStartLineValue = LineAt(s->firstTime);
  };
  // When no end crossing was set, the stretch ends at point i itself. Only close increments
  // m_stretchCount, so only closed stretches count.
  auto close = [&](int32_t i) {
    s->lastIndex = i;
    s->lastTime = TimeAt(i);
    s->lastValue = ValueAt(i);
    if (!s->endCrossing) {
      s->stretchEndTime = s->lastTime;
      s->stretchEndLineValue = LineAt(s->lastTime);
    }
    s->lineStartTime = m_lineStartTime;
    s->lineStartValue = m_lineStartValue;
    s->lineEndTime = m_lineEndTime;
    s->lineEndValue = m_lineEndValue;
    ++m_stretchCount;
    s = nullptr;
  };

  bool prevAbove = false;
  for (int32_t i = m_firstIndex; i <= m_lastIndex && m_stretchCount < ZOOM_AREA_MAX_STRETCHES; ++i) {
    const double t = TimeAt(i);
    const bool above = Above(i);
    // The range's first point may lie before the box start, because OrderRange steps back one
    // point.
    if (i == m_firstIndex) {
      if (above) {
        if (i == lastPoint) {
          open(i);
        } else if (Above(i + 1)) {
          // When the first point lies before the box, the stretch opens at the next point. A start
          // crossing is set at the box start edge, with trace and line values taken from chords:
          // 0.9 and 1.1 around a start of 1.0 give the midpoint values.
          if (t < m_lineStartTime) {
            open(i + 1);
            const double t1 = TimeAt(i + 1);
            s->startCrossing = 1;
            s->startCrossingTime = m_lineStartTime;
            s->startCrossingValue = Interpolate(t, ValueAt(i), t1, ValueAt(i + 1), m_lineStartTime);
            s->stretchStartTime = m_lineStartTime;
            s->stretchStartLineValue = Interpolate(t, LineAt(t), t1, LineAt(t1), m_lineStartTime);
          } else {
            open(i);
          }
        }
      }
      prevAbove = above;
      // A box spanning a single trace point closes what it opened there.
      if (s && i == m_lastIndex) close(i);
      continue;
    }
    // This is the range's last point with the trace above at this point and the one before.
    if (i == m_lastIndex && above && prevAbove && s) {
      // The trace ending inside the box ends the stretch at its last point.
      if (t <= m_lineEndTime) {
        close(i);
      } else {
        const int32_t p = i - 1;
        const double tp = TimeAt(p);
        s->endCrossing = 1;
        s->endCrossingTime = m_lineEndTime;
        s->endCrossingValue = Interpolate(tp, ValueAt(p), t, ValueAt(i), m_lineEndTime);
        s->stretchEndTime = m_lineEndTime;
        s->stretchEndLineValue = Interpolate(tp, LineAt(tp), t, LineAt(t), m_lineEndTime);
        close(p);
      }
      prevAbove = above;
      continue;
    }
    if (above != prevAbove) {
      // An exact hit can only occur going up, because equality counts as above. The stretch then
      // starts at the point with no crossing.
      const bool exact = ValueAt(i) == LineAt(t);
      const double crossing = exact ? t : CrossingTime(above, i - 1, i);
      if (above) {
        open(i);
        if (!exact) {
          s->startCrossing = 1;
          s->startCrossingTime = crossing;
          // The crossing's value is taken on the line, where trace and line meet.
          s->startCrossingValue = LineAt(crossing);
          s->stretchStartTime = crossing;
          s->stretchStartLineValue = LineAt(crossing);
        }
      } else if (s) {
        if (exact) {
          close(i);
        } else if (i == m_lastIndex && crossing > m_lineEndTime) {
          // Still above the line where the box ends.
          const int32_t p = i - 1;
          const double tp = TimeAt(p);
          s->endCrossing = 1;
          s->endCrossingTime = m_lineEndTime;
          s->endCrossingValue = Interpolate(tp, ValueAt(p), t, ValueAt(i), m_lineEndTime);
          s->stretchEndTime = m_lineEndTime;
          s->stretchEndLineValue = Interpolate(tp, LineAt(tp), t, LineAt(t), m_lineEndTime);
          close(p);
        } else {
          // The stretch ends at the crossing and closes on the last point above the line.
          s->endCrossing = 1;
          s->endCrossingTime = crossing;
          s->endCrossingValue = LineAt(crossing);
          s->stretchEndTime = crossing;
          s->stretchEndLineValue = LineAt(crossing);
          close(i - 1);
        }
      }
    }
    prevAbove = above;
  }
  return m_stretchCount > 0 ? 1 : 0;
}

// Sums are reset each call. Crossing pieces are added only where a crossing was set, so a stretch
// cut at a box edge adds its edge piece this way.
int CZoomAreaCount::SumAreas() {
  if (!m_stretches || !m_pointBlock) return 0;
  for (int16_t k = 0; k < m_stretchCount; ++k) {
    STRUCT_ZOOM_STRETCH* s = &m_stretches[k];
    s->area = s->areaAboveLine = s->apexTime = s->apexValue = 0;
    // The line under a crossing piece starts (or ends) at the stretch's own
    // end: on the line at a crossing, under the trace at a box edge.
    if (s->startCrossing)
      AddPiece(s->startCrossingTime, s->startCrossingValue, s->stretchStartLineValue, s->firstTime, s->firstValue,
               LineAt(s->firstTime), s);
    for (int32_t i = s->firstIndex; i < s->lastIndex; ++i) {
      const double t0 = TimeAt(i), t1 = TimeAt(i + 1);
      AddPiece(t0, ValueAt(i), LineAt(t0), t1, ValueAt(i + 1), LineAt(t1), s);
    }
    if (s->endCrossing)
      AddPiece(s->lastTime, s->lastValue, LineAt(s->lastTime), s->endCrossingTime, s->endCrossingValue,
               s->stretchEndLineValue, s);
    // Times are in minutes, so multiplying by 60 gives value × seconds: a trapezoid of 11
    // value·min becomes 660.
    s->area *= 60.0;
    s->areaAboveLine *= 60.0;
    // The apex starts at 0 and scans only the stretch's own points, so a stretch with no positive
    // value keeps apex 0 at time 0.
    for (int32_t i = s->firstIndex; i <= s->lastIndex; ++i) {
      const double v = ValueAt(i);
      if (v > s->apexValue) {
        s->apexValue = v;
        s->apexTime = TimeAt(i);
      }
    }
  }
  return 1;
}

int CZoomAreaCount::AddApexAreaLabel(int16_t showText) {
  // With no label manager there is nothing to add, and the step still returns 1.
  if (!m_labelManager) return 1;
  if (!m_stretches || !m_pointBlock || !m_prefs) return 0;
  // Scaled values are not whole: the outline holds them as doubles.
  const bool doubles = m_valuesAreDouble == 1 || m_valueFactor != 1.0;
  int added = 0;
  for (int16_t k = 0; k < m_stretchCount; ++k) {
    const STRUCT_ZOOM_STRETCH* s = &m_stretches[k];
    // The area above the line is shown when positive; otherwise the full area is shown.
    const double shown = s->areaAboveLine > 0 ? s->areaAboveLine : s->area;
    std::string areaText;
    // Non-MS files use %.4f below 100000 and %.3e from there on. MS files use
    // KELT_FormatAreaOrHeight.
    if (!IsMSKind(m_workFile)) {
      areaText = kelt::numbers::FormatPlainNumber(shown < 100000 ? "%.4f" : "%.3e", shown);
    } else {
      char buffer[64] = {0};
      areaText = KELT_FormatAreaOrHeight(0, shown, buffer);
    }
    std::string text = "Apex: " + kelt::numbers::FormatPlainNumber("%.3f", s->apexTime) + " min.\n\rArea: " + areaText;

    // The outline needs the stretch's n points plus at most five more, which kLabelPointRoom
    // covers.
    const uint32_t n = static_cast<uint32_t>(s->lastIndex - s->firstIndex + 1);
    auto* label = new (std::nothrow) CLabelInfo();
    auto* record = static_cast<STRUCT_ZOOM_AREA*>(AllocBlock(sizeof(STRUCT_ZOOM_AREA)));
    auto* points = static_cast<STRUCT_NE_POINT*>(AllocBlock(NE_POINT_SIZE * (n + kLabelPointRoom)));
    // An allocation failure skips only this stretch; the others are still labelled.
    if (!label || !record || !points) {
      delete label;
      if (record) FreeBlock(record);
      if (points) FreeBlock(points);
      continue;
    }

    // The outline: down to zero when the line does not stay above it,
    // else along the line under the stretch.
    uint32_t count = 0;
    const STRUCT_NE_POINT* first = NePointAt(m_pointBlock, static_cast<uint32_t>(s->firstIndex));
    const STRUCT_NE_POINT* last = NePointAt(m_pointBlock, static_cast<uint32_t>(s->lastIndex));
    auto copyTrace = [&]() {
      // At factor 1 the stored points are copied as they are. Otherwise each point is rewritten as
      // a double with its scaled value.
      if (m_valueFactor == 1.0) {
        std::memcpy(&points[count], first, size_t{NE_POINT_SIZE} * n);
        count += n;
        return;
      }
      for (int32_t i = s->firstIndex; i <= s->lastIndex; ++i) PutPoint(&points[count++], TimeAt(i), ValueAt(i), true);
    };
    // When either line end is not positive, the outline drops to zero under the first and last
    // points instead of following the line.
    if (!(s->lineStartValue > 0) || !(s->lineEndValue > 0)) {
      points[count] = *first;
      points[count].value.i = 0;  // zero in either form
      ++count;
      copyTrace();
      points[count] = *last;
      points[count].value.i = 0;
      ++count;
    } else {
      // Otherwise the outline runs from the line at the stretch start, through any crossings and
      // the trace, to the line at the stretch end.
      PutPoint(&points[count++], s->stretchStartTime, s->stretchStartLineValue, doubles);
      if (s->startCrossing) PutPoint(&points[count++], s->startCrossingTime, s->startCrossingValue, doubles);
      copyTrace();
      if (s->endCrossing) PutPoint(&points[count++], s->endCrossingTime, s->endCrossingValue, doubles);
      PutPoint(&points[count++], s->stretchEndTime, s->stretchEndLineValue, doubles);
    }
    points[count] = points[0];  // closes the outline; not counted

    // Marker settings come from the signal-to-noise marker preferences, with the label font.
    STRUCT_MARKER_PARAMS params = m_prefs->drawing.signalNoiseMarker;
    params.font = m_prefs->label.font;
    // Placed, and pointing, in data units.
    params.positionMode = 1;
    params.pointerMode = 1;
    // A showText of 0 gives the label no text.
    label->SetTextLabel(showText ? text.data() : nullptr, &params, 0);

    record->pointCount = count;
    record->points = points;
    record->valuesAreDouble = m_valueFactor != 1.0 ? 1 : m_valuesAreDouble;
    // The colour table is indexed by 2 plus the slot index.
    record->plotColor = m_prefs->colors.colors[2 + m_plotIndex];
    record->apexTime = s->apexTime;
    record->apexValue = s->apexValue;
    record->area = shown;
    record->filtered = m_filtered;
    record->stretchStartTime = s->stretchStartTime;
    record->stretchEndTime = s->stretchEndTime;

    label->SetTextLabelPosition(LABEL_TYPE_AREA, s->apexTime, s->apexValue, s->apexTime, s->apexValue);
    label->m_mark = record;
    // When the manager refuses the label, its mark is released through FreeLabelMark before the
    // label is deleted.
    if (m_labelManager->AddLabel(label, LABEL_AREA_GROUP_PLOT, m_plotIndex, 0) == -1) {
      kelt::labels::FreeLabelMark(label);
      delete label;
      continue;
    }
    ++added;
  }
  return added > 0 ? 1 : 0;
}
