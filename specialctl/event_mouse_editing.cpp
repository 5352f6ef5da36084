// Editing the integration events with the mouse: hit tests, drags of
// valleys, peak starts and ends and time events, the context menu and its
// commands. Nothing is written to the data file here.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/library_classes.h"
#include "common/library_state.h"
#include "orvik32/orvik32.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "plotengine/peak_event_drawing.h"
#include "plotengine/plot_coordinates.h"
#include "specialctl/event_edit_control.h"
#include "specialctl/event_icons.h"
#include "win/win_icons.h"
#include "win/win_resources.h"

namespace {

// Add items: text and the new event's value (-1: its end time).
struct AddItem {
  const char* text;
  // AddTimeEvent copies this value into the new event's endTime field. A value of -1 makes it
  // store the converted end time instead, which is 0.15 minute after the click.
  int32_t value;
};
// The table is indexed by time event type code. OnRButtonDown gives item k the command
// OP2_CMD_ADD_TIME_EVENT0 + k, and OnDrawItem and AddTimeEvent subtract that base to get back to
// the same index. The order must therefore follow the type codes of OPLOT_TIME_EVENT_TYPES.
constexpr AddItem kAddItems[OPLOT_TIME_EVENT_TYPE_COUNT] = {
    {"WI: Add Width", 4},
    {"II: Add Integration Inhibit", -1},
    {"SR: Add Solvent Reject", -1},
    {"GR: Add Group Peak", -1},
    {"VB: Add Valley Baseline", -1},
    {"FP: Add Forced Peak", -1},
    {"SP: Add Split Peak", 0},
    {"HF: Add Horizontal Forwards", -1},
    {"HB: Add Horizontal Backwards", -1},
    {"HM: Add Horizontal Minimum", -1},
    {"SN: Add Signal to Noise Ratio", 5},
    {"TP: Add Tangent Percent", 10},
    {"PR: Add Peak Reject", 1000},
};

// Returns true for a valid code whose type entry has a nonzero range, which is an event with an
// end time. Only such events get their end moved by drags and swapped by FinishDrag. Codes outside
// the table give false rather than being used as an index.
bool HasEnd(int16_t code) {
  return code >= 0 && code < OPLOT_TIME_EVENT_TYPE_COUNT && OPLOT_TIME_EVENT_TYPES[code].range != 0;
}

// Edges count as inside, matching the closed ranges the other hit tests use.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// A copy of a common block grown by one element; the old block is freed.
template <class T>
T* GrowByOne(T* block, int count) {
  // Requests count + 1 elements. The caller keeps the count and increments it itself, and sets the
  // new last element; AddValley and AddTimeEvent clear it with {}.
  auto* grown = static_cast<T*>(AllocBlock(static_cast<uint32_t>(sizeof(T) * (count + 1))));
  // On failure the old block is untouched and still belongs to the caller, which keeps its old
  // pointer.
  if (!grown) return nullptr;
  if (block && count > 0) std::memcpy(static_cast<void*>(grown), block, sizeof(T) * count);
  // The old block is freed only after the copy. Callers must replace their pointer with the
  // returned one, because the old one is no longer valid.
  if (block) FreeBlock(block);
  return grown;
}

// Loads a named cursor from the library's module. On the first miss it registers the cursor with
// AddCursor and tries again. If both loads fail, the standard arrow is set, so the cursor is never
// set to null.
void SetNamedCursor(const char* name) {
  const HMODULE module = kelt::lib::ModuleHandle();
  HCURSOR cursor = LoadCursorA(module, name);
  if (!cursor) {
    win::resources::AddCursor(module, name);
    cursor = LoadCursorA(module, name);
  }
  SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
}

// An event that the data file or an edit put away from where integration put it.
bool Displaced(const STRUCT_OPLOT_PEAK_EVENT& e) {
  // A set moved flag counts regardless of the stored originals.
  if (e.moved) return true;
  // A zero original time and value mean no original was recorded, so such an event is never
  // displaced. RestoreEvent uses the same test to fall back on the values read from the file.
  if (e.originalRawTime == 0 && e.originalValue == 0.0f) return false;
  return e.originalRawTime != e.rawTime || e.originalValue != e.value;
}

}  // namespace

// ---- Geometry ---------------------------------------------------------------------------------------

bool CCtlOPlot2::CanEdit() const {
  return m_hasData && m_pOverlay && m_bSizesValid && m_editMode != 0 && SlotEvents(m_editSlot) &&
         m_clickDragMode != 4 && GetKeyState('I') >= 0;
}

// Asks the plot engine for the edit slot's chromatogram area, offset by the plot origin. The
// engine returns left, bottom, right and top, which are reordered into a RECT.
bool CCtlOPlot2::ChromatogramRect(RECT* r) const {
  int32_t l = 0, b = 0, rt = 0, t = 0;
  if (!m_pOverlay || !m_bSizesValid ||
      !OPLOT_GetWinChromatogramArea(m_pOverlay, &m_Sizes, m_editSlot, m_plotLeft, m_plotTop, &l, &b, &rt, &t))
    return false;
  *r = {l, t, rt, b};
  return true;
}

// Fails when the slot's peak strip is hidden. The strip's position depends on whether the time
// strip is shown too, so both flags are passed.
bool CCtlOPlot2::PeakStripRect(RECT* r) const {
  const STRUCT_OPLOT_DRAW_EVENTS* e = SlotEvents(m_editSlot);
  int32_t l = 0, b = 0, rt = 0, t = 0;
  if (!e || !m_pOverlay || !m_bSizesValid || !e->showPeakStrip ||
      !OPLOT_GetWinPeakEventsArea(&m_Sizes, m_pOverlay->head.displayMode, m_plotLeft, m_plotTop, e->showPeakStrip,
                                  e->showTimeStrip, &l, &b, &rt, &t))
    return false;
  *r = {l, t, rt, b};
  return true;
}

// Fails when the time strip is hidden. Unlike the peak strip, this area also depends on the
// overlay and the edit slot.
bool CCtlOPlot2::TimeStripRect(RECT* r) const {
  const STRUCT_OPLOT_DRAW_EVENTS* e = SlotEvents(m_editSlot);
  int32_t l = 0, b = 0, rt = 0, t = 0;
  if (!e || !m_pOverlay || !m_bSizesValid || !e->showTimeStrip ||
      !OPLOT_GetWinTimeEventsArea(&m_Sizes, m_pOverlay->head.displayMode, m_pOverlay, m_editSlot, m_plotLeft,
                                  m_plotTop, e->showPeakStrip, e->showTimeStrip, &l, &b, &rt, &t))
    return false;
  *r = {l, t, rt, b};
  return true;
}

bool CCtlOPlot2::TimeAtX(int x, double* t) const {
  if (!m_pOverlay || !m_bSizesValid || !(m_Sizes.xFactor > 0) || !std::isfinite(m_Sizes.xFactor)) return false;
  const int left = m_plotLeft + m_Sizes.params.left + m_Sizes.leftScaleWidth;
  *t = (x - left) / m_Sizes.xFactor + m_pOverlay->tail.viewStart;
  return std::isfinite(*t);
}

// Returns the first valley within m_hitX pixels of x, ignoring y, for clicks in the peak strip.
// Valleys whose event is invalid or hidden are skipped, and this is how valleys deleted by
// DeleteValley stop being hit.
int CCtlOPlot2::ValleyInStripAt(int x) const {
  const STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  if (!r || !r->valleys) return -1;
  for (int v = 0; v < r->valleyCount; ++v) {
    const STRUCT_OPLOT_VALLEY& val = r->valleys[v];
    if (val.event < 0 || val.event >= r->eventCount || r->events[val.event].hidden) continue;
    int32_t vx = 0;
    if (!OPLOT_GetXPixelFromTime(val.time, m_pOverlay, &m_Sizes, 0, &vx)) continue;
    // The engine's pixel is relative to the plot, so m_plotLeft is added before comparing with the
    // window x.
    if (std::abs(x - (vx + m_plotLeft)) <= m_hitX) return v;
  }
  return -1;
}

// Uses the handle positions recorded when the valleys were last drawn, in plot-relative pixels.
// Handles that were not drawn cannot be hit, and the first match in array order wins.
int CCtlOPlot2::ValleyInPlotAt(int x, int y) const {
  const STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  if (!r || !r->valleys) return -1;
  const int px = x - m_plotLeft, py = y - m_plotTop;
  for (int v = 0; v < r->valleyCount; ++v) {
    const STRUCT_OPLOT_EVENT_HANDLE& h = r->valleys[v].handle;
    if (h.drawn && std::abs(px - h.x) <= m_hitX && std::abs(py - h.y) <= m_hitY) return v;
  }
  return -1;
}

// Tests each baseline's start handle before its end handle, so where both lie in the hit box the
// start is reported. *end is written only on a hit.
int CCtlOPlot2::BaselineMarkAt(int x, int y, bool* end) const {
  const STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  if (!r || !r->baselines) return -1;
  const int px = x - m_plotLeft, py = y - m_plotTop;
  for (int b = 0; b < r->baselineCount; ++b) {
    const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
    if (bl.startHandle.drawn && std::abs(px - bl.startHandle.x) <= m_hitX && std::abs(py - bl.startHandle.y) <= m_hitY) {
      *end = false;
      return b;
    }
    if (bl.endHandle.drawn && std::abs(px - bl.endHandle.x) <= m_hitX && std::abs(py - bl.endHandle.y) <= m_hitY) {
      *end = true;
      return b;
    }
  }
  return -1;
}

// Time event marks are held in window pixels, so no plot offset is subtracted. The start mark's
// zone reaches 2*m_hitY below its y, and the end mark's zone reaches 2*m_hitY above its y. The
// range line is hit anywhere between x1 and x2 within m_hitY. *part gets 0, 1 or 2, tested in that
// order.
int CCtlOPlot2::TimeEventAt(int x, int y, int* part) const {
  for (int i = 0; m_timeEvents && i < m_timeEventCount; ++i) {
    const STRUCT_OPLOT_TIME_EVENT& e = m_timeEvents[i];
    if (e.hidden) continue;
    if (e.startMark.drawn && std::abs(x - e.startMark.x) <= m_hitX && y >= e.startMark.y &&
        y <= e.startMark.y + 2 * m_hitY) {
      *part = 0;
      return i;
    }
    if (e.endMark.drawn && std::abs(x - e.endMark.x) <= m_hitX && y >= e.endMark.y - 2 * m_hitY &&
        y <= e.endMark.y) {
      *part = 1;
      return i;
    }
    if (e.rangeMark.drawn && x >= e.rangeMark.x1 && x <= e.rangeMark.x2 && std::abs(y - e.rangeMark.y) <= m_hitY) {
      *part = 2;
      return i;
    }
  }
  return -1;
}

// The vertical tolerance is twice m_hitY each way, so an apex is hit in a box twice as tall as a
// handle's.
int CCtlOPlot2::ApexAt(int x, int y) const {
  const STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  if (!r || !r->peaks) return -1;
  const int px = x - m_plotLeft, py = y - m_plotTop;
  for (int k = 0; k < r->peakCount; ++k) {
    const STRUCT_OPLOT_PEAK_MARK& p = r->peaks[k];
    if (p.drawn && std::abs(px - p.x) <= m_hitX && std::abs(py - p.y) <= 2 * m_hitY) return k;
  }
  return -1;
}

// ---- Drags ---------------------------------------------------------------------------------------------

void CCtlOPlot2::OnLButtonDown(UINT flags, CPoint point) {
  // A press that arrives while a drag is already running goes to the base class unchanged.
  if (!CanEdit() || m_dragging) {
    CCtlOPlot1::OnLButtonDown(flags, point);
    return;
  }
  // CanEdit has checked that the edit slot has events, so r is not null below.
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  // The drag kind and index are cleared before the hit tests. A click that starts nothing
  // therefore leaves no stale target for DragTo or FinishDrag.
  m_drag = Op2Drag::None;
  m_dragIndex = -1;
  RECT strip{};
  // In edit modes 1 and 2, any click in the peak strip's vertical span is consumed, even with no
  // valley near, so it never reaches the base class.
  if ((m_editMode == 1 || m_editMode == 2) && r->hasEvents && PeakStripRect(&strip) && point.y >= strip.top &&
      point.y <= strip.bottom) {
    const int v = ValleyInStripAt(point.x);
    if (v >= 0) StartDrag(Op2Drag::Valley, static_cast<int16_t>(v), point);
    return;
  }
  // From mode 2 up, a click inside the time strip is consumed too. The part hit picks the drag: 0
  // the start, 1 the end, 2 the whole line.
  if (m_editMode >= 2 && TimeStripRect(&strip) && Inside(strip, point.x, point.y)) {
    int part = 0;
    const int i = TimeEventAt(point.x, point.y, &part);
    if (i >= 0)
      StartDrag(part == 0 ? Op2Drag::TimeStart : part == 1 ? Op2Drag::TimeEnd : Op2Drag::TimeLine,
                static_cast<int16_t>(i), point);
    return;
  }
  // Modes up to 3 allow dragging handles in the plot itself. Baseline ends are tested before
  // valleys, so where a valley handle overlaps a start or end handle, the start or end handle is
  // grabbed.
  if (m_editMode <= 3 && r->hasEvents) {
    bool end = false;
    const int b = BaselineMarkAt(point.x, point.y, &end);
    if (b >= 0) {
      StartDrag(end ? Op2Drag::PeakEnd : Op2Drag::PeakStart, static_cast<int16_t>(b), point);
      return;
    }
    const int v = ValleyInPlotAt(point.x, point.y);
    if (v >= 0) {
      StartDrag(Op2Drag::Valley, static_cast<int16_t>(v), point);
      return;
    }
  }
  CCtlOPlot1::OnLButtonDown(flags, point);
}

// Records the kind, index and press position; DragTo treats m_dragX as the previous x. Then it
// closes any popups, captures the mouse so moves and the release outside the window still arrive,
// and opens the moving popup if popups are enabled.
void CCtlOPlot2::StartDrag(Op2Drag kind, int16_t index, CPoint point) {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  m_dragging = 1;
  m_drag = kind;
  m_dragIndex = index;
  m_dragX = point.x;
  m_dragY = point.y;
  DestroyPopups();
  // For peak handles, the engine fills each handle's minTime and maxTime from the events and the
  // trace. DragTo clamps to these, so they must be set before the first move.
  if (kind == Op2Drag::PeakStart || kind == Op2Drag::PeakEnd || kind == Op2Drag::Valley)
    OPLOT_SetTimeRangeForPoints(r->events, r->eventCount, r->baselines, r->baselineCount, r->valleys, r->valleyCount,
                                m_pOverlay->slots[m_editSlot].trace);
  SetCapture();
  if (m_popupsEnabled) OpenMovingPopup(point);
}

void CCtlOPlot2::DragTo(CPoint point) {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  RECT area{};
  // Moves with no change in x are ignored. Every drag kind follows only the horizontal position,
  // and a handle's y comes from the trace.
  if (!r || !ChromatogramRect(&area) || point.x == m_dragX) return;
  // The pointer is clamped to the chromatogram area, so a drag past an edge pins to the first or
  // last visible time.
  const int x = std::clamp<int>(point.x, area.left, area.right);
  double t = 0;
  if (!TimeAtX(x, &t)) return;
  // Returns false when the engine cannot interpolate the trace at that time. The handle then stays
  // where it was for this move.
  auto valueAt = [&](double time, double* v) {
    double at = 0;
    return OPLOT_GetInterpolatedValueFromTime(m_pOverlay, m_editSlot, time, &at, v) != 0;
  };
  double v = 0;
  switch (m_drag) {
    case Op2Drag::Valley: {
      if (m_dragIndex < 0 || m_dragIndex >= r->valleyCount) return;
      STRUCT_OPLOT_VALLEY& val = r->valleys[m_dragIndex];
      const double low = val.handle.minTime, high = val.handle.maxTime;
      // std::max(low, high) keeps clamp's lower bound at or below the upper one even if the range
      // is inverted; in that case the handle sits at low.
      t = std::clamp(t, low, std::max(low, high));
      if (!valueAt(t, &v)) return;
      val.time = t;
      val.value = v;
      // Only the drawing data and its handle change while dragging. FinishDrag copies the final
      // position into the peak event.
      val.handle.moved = 1;
      break;
    }
    case Op2Drag::PeakStart:
    case Op2Drag::PeakEnd: {
      if (m_dragIndex < 0 || m_dragIndex >= r->baselineCount) return;
      STRUCT_OPLOT_BASELINE& bl = r->baselines[m_dragIndex];
      // The handle is chosen once, so its range and moved flag come from the same end that gets
      // the new time and value.
      STRUCT_OPLOT_EVENT_HANDLE& h = m_drag == Op2Drag::PeakStart ? bl.startHandle : bl.endHandle;
      const double low = h.minTime, high = h.maxTime;
      t = std::clamp(t, low, std::max(low, high));
      if (!valueAt(t, &v)) return;
      (m_drag == Op2Drag::PeakStart ? bl.startTime : bl.endTime) = t;
      (m_drag == Op2Drag::PeakStart ? bl.startValue : bl.endValue) = v;
      h.moved = 1;
      break;
    }
    default: {
      RECT strip{};
      if (m_dragIndex < 0 || m_dragIndex >= m_timeEventCount || !TimeStripRect(&strip)) return;
      STRUCT_OPLOT_TIME_EVENT& e = m_timeEvents[m_dragIndex];
      if (e.type < 0 || e.type >= OPLOT_TIME_EVENT_TYPE_COUNT) return;
      // Time event moves are not applied within half a character width (at least 1 pixel) of the
      // strip's ends. The pointer is not clamped here, and the mark stays where it last was.
      const int margin = std::max<int>(1, m_charWidth / 2);
      if (!(point.x > strip.left + margin && point.x < strip.right - margin)) return;
      TimeEventMoved(e) = 1;
      if (m_drag == Op2Drag::TimeStart) {
        // A start drag sets the start straight from the pointer's time.
        e.time = TimeEventUnits(t);
      } else if (m_drag == Op2Drag::TimeEnd) {
        // An end drag changes only types with an end. For the other types, endTime holds a value
        // rather than a time and is kept.
        if (HasEnd(e.type)) e.endTime = TimeEventUnits(t);
      } else {
        // A line drag shifts both times by the distance from the previous pointer position,
        // converted at 10000 units per minute, the factor the popups divide by. Example: the
        // previous x at 2.5 minutes and the pointer at 2.3 give d = 2000, so e.time drops by 2000.
        double before = 0;
        // The previous x is clamped the same way as the current one, so both times come from
        // inside the area.
        if (!TimeAtX(std::clamp<int>(m_dragX, area.left, area.right), &before)) return;
        const int32_t d = static_cast<int32_t>(std::lround((before - t) * 10000.0));
        e.time -= d;
        if (HasEnd(e.type)) e.endTime -= d;
      }
      break;
    }
  }
  // Stored only after a move has been applied, so the next line drag measures from here.
  m_dragX = point.x;
  m_dragY = point.y;
  RefreshMovingPopup();
  RepaintIfAllowed2();
}

// Releases the capture if it is still held, closes the moving popup, clears the drag kind, then
// commits the result by kind.
void CCtlOPlot2::FinishDrag() {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  m_dragging = 0;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (m_movingPopup) ::DestroyWindow(m_movingPopup);
  m_movingPopup = nullptr;
  const Op2Drag kind = m_drag;
  m_drag = Op2Drag::None;
  if (kind == Op2Drag::TimeStart || kind == Op2Drag::TimeEnd || kind == Op2Drag::TimeLine) {
    if (m_dragIndex >= 0 && m_dragIndex < m_timeEventCount) {
      STRUCT_OPLOT_TIME_EVENT& e = m_timeEvents[m_dragIndex];
      // A drag can leave the end before the start. The two are swapped so the start is the earlier
      // time.
      if (HasEnd(e.type) && e.endTime < e.time) {
        const int32_t start = e.endTime;
        e.endTime = e.time;
        e.time = start;
      }
    }
    // Reported even when the index has become invalid.
    Notify(OP2N_TIMEEVENTSCHANGED);
    TE_StartWaitingMode();
  } else if (r && kind != Op2Drag::None) {
    int16_t event = -1;
    double t = 0, v = 0;
    if (kind == Op2Drag::Valley && m_dragIndex >= 0 && m_dragIndex < r->valleyCount) {
      event = r->valleys[m_dragIndex].event;
      t = r->valleys[m_dragIndex].time;
      v = r->valleys[m_dragIndex].value;
    } else if (m_dragIndex >= 0 && m_dragIndex < r->baselineCount) {
      const STRUCT_OPLOT_BASELINE& bl = r->baselines[m_dragIndex];
      event = kind == Op2Drag::PeakStart ? bl.startEvent : bl.endEvent;
      t = kind == Op2Drag::PeakStart ? bl.startTime : bl.endTime;
      v = kind == Op2Drag::PeakStart ? bl.startValue : bl.endValue;
    }
    if (event >= 0 && event < r->eventCount) {
      STRUCT_OPLOT_PEAK_EVENT& e = r->events[event];
      e.time = t;
      // Peak events store the value as a float, while the drawing data hold a double.
      e.value = static_cast<float>(v);
      e.rawTime = DHMinutesToRaw(t);
      e.moved = 1;
      // Nothing is reported when the handle has no valid event.
      Notify(OP2N_PEAKEVENTSCHANGED);
    }
  }
  RepaintIfAllowed2();
}

void CCtlOPlot2::OnMouseMove(UINT flags, CPoint point) {
  if (m_dragging) {
    // A move without the left button held means the release was not seen. The drag is finished
    // here without a final DragTo.
    if (!(flags & MK_LBUTTON)) {
      if (m_hasData && m_editMode != 0) FinishDrag();
      return;
    }
    DragTo(point);
    return;
  }
  // While the base class is tracking, any hover popup is closed.
  if (m_tracking && m_eventPopup) {
    ::DestroyWindow(m_eventPopup);
    m_eventPopup = nullptr;
  }
  if (m_editMode != 0 && !m_tracking && CanEdit()) {
    ShowHover(point);
    // While a hover popup is showing, the base class does not receive the move.
    if (m_eventPopup) return;
  }
  CCtlOPlot1::OnMouseMove(flags, point);
}

void CCtlOPlot2::OnLButtonUp(UINT flags, CPoint point) {
  if (!(m_hasData && m_editMode != 0 && m_dragging)) {
    CCtlOPlot1::OnLButtonUp(flags, point);
    return;
  }
  // The release point is applied before finishing so the last movement is kept.
  DragTo(point);
  FinishDrag();
}

void CCtlOPlot2::OnLButtonDblClk(UINT flags, CPoint point) {
  RECT strip{};
  // Double clicks at or below the top of either strip are swallowed. Others skip CCtlOPlot1 and go
  // to CCtlOPlot's handler.
  if ((PeakStripRect(&strip) && point.y >= strip.top) || (TimeStripRect(&strip) && point.y >= strip.top)) return;
  CCtlOPlot::OnLButtonDblClk(flags, point);
}

BOOL CCtlOPlot2::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (CanEdit()) {
    if (m_dragging) {
      // While dragging, the hold cursor is shown wherever the pointer is.
      SetNamedCursor("HOLD_CURSOR");
      return TRUE;
    }
    // The position is read from the system and converted to client coordinates for the hit tests.
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    // An information popup's cursor takes precedence over every hit test below.
    if (m_eventPopup && m_popupIsInformation) {
      SetNamedCursor("INFO_CURSOR");
      return TRUE;
    }
    RECT strip{};
    const STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
    if ((m_editMode == 1 || m_editMode == 2) && PeakStripRect(&strip) && Inside(strip, p.x, p.y) &&
        ValleyInStripAt(p.x) >= 0) {
      SetNamedCursor("BOTTOM");
      return TRUE;
    }
    // Inside the time strip the cursor is always decided here: the move cursor over a range line,
    // BOTTOM over start and end marks, and the arrow elsewhere.
    if (m_editMode >= 2 && TimeStripRect(&strip) && Inside(strip, p.x, p.y)) {
      int part = 0;
      if (TimeEventAt(p.x, p.y, &part) >= 0)
        SetNamedCursor(part == 2 ? "MOVE_CURSOR" : "BOTTOM");
      else
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
      return TRUE;
    }
    bool end = false;
    // CanEdit guarantees that r is not null here.
    if (m_editMode <= 3 && r->hasEvents &&
        (BaselineMarkAt(p.x, p.y, &end) >= 0 || ValleyInPlotAt(p.x, p.y) >= 0)) {
      SetNamedCursor("MOVE_CURSOR");
      return TRUE;
    }
  }
  return CCtlOPlot1::OnSetCursor(wnd, hitTest, message);
}

// ---- Context menu ----------------------------------------------------------------------------------

void CCtlOPlot2::OnRButtonDown(UINT flags, CPoint point) {
  // Each right click discards the previous menu and every target stored for its commands, so a
  // command can act only on what this click found.
  delete m_pEventMenu;
  m_pEventMenu = nullptr;
  m_menuX = m_menuY = -1;
  m_menuValleyEvent = m_menuTimeEvent = m_menuRestoreBaseline = m_menuRestoreValley = -1;
  m_menuPeak = -1;
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  // Menus exist only for edit modes 1 to 4.
  if (!(m_hasData && m_pOverlay && m_bSizesValid && m_editMode >= 1 && m_editMode <= 4 && r)) {
    CCtlOPlot::OnRButtonDown(flags, point);
    return;
  }
  auto menu = std::make_unique<CMenu>();
  // If the menu cannot be created, the click is dropped rather than passed on.
  if (!menu->CreatePopupMenu()) return;
  bool built = false;
  RECT area{};
  if (m_editMode <= 3 && ChromatogramRect(&area) && Inside(area, point.x, point.y)) {
    // 1. Restoring a moved start, end or valley.
    const int px = point.x - m_plotLeft, py = point.y - m_plotTop;
    // The loops stop at the first match through built. Start handles are tested before end
    // handles, and baselines before valleys.
    for (int b = 0; r->baselines && b < r->baselineCount && !built; ++b) {
      const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
      for (int end = 0; end < 2 && !built; ++end) {
        const STRUCT_OPLOT_EVENT_HANDLE& h = end ? bl.endHandle : bl.startHandle;
        const int16_t ev = end ? bl.endEvent : bl.startEvent;
        if (!h.drawn || std::abs(px - h.x) > m_hitX || std::abs(py - h.y) > m_hitY) continue;
        // Only a handle dragged here, or one whose event is displaced from its original, gets a
        // restore item.
        if (!(h.moved || (ev >= 0 && ev < r->eventCount && Displaced(r->events[ev])))) continue;
        m_menuRestoreBaseline = static_cast<int16_t>(b);
        m_menuRestoreEnd = static_cast<int16_t>(end);
        menu->AppendMenu(MF_STRING, OP2_CMD_RESTORE, end ? "Restore End Event" : "Restore Start Event");
        built = true;
      }
    }
    for (int v = 0; r->valleys && v < r->valleyCount && !built; ++v) {
      const STRUCT_OPLOT_VALLEY& val = r->valleys[v];
      if (!val.handle.drawn || std::abs(px - val.handle.x) > m_hitX || std::abs(py - val.handle.y) > m_hitY) continue;
      if (!(val.handle.moved || (val.event >= 0 && val.event < r->eventCount && Displaced(r->events[val.event]))))
        continue;
      m_menuRestoreValley = static_cast<int16_t>(v);
      menu->AppendMenu(MF_STRING, OP2_CMD_RESTORE, "Restore Valley");
      built = true;
    }
    // 2 and 3. The peak used for quantitation; the host's peak mark names the method's peak.
    const int apex = built ? -1 : ApexAt(point.x, point.y);
    if (apex >= 0) {
      // The apex is the method's peak when the host's peak mark is valid, in mode 0, and points at
      // this apex index.
      const bool methodPeak = m_peakMarkValid && m_peakMark.mode == 0 && m_peakMark.foundIndex == apex;
      const double apexTime = r->peaks[apex].apexTime;
      // The manual peak counts as this one within 0.1 minute. Example: an apex at 4.23 matches a
      // manual time of 4.30 but not 4.40.
      const bool manualHere = m_manualPeak && std::fabs(apexTime - m_manualPeakTime) < 0.1;
      // built is set even when no item is added, which also keeps the editing items below out of
      // the menu.
      if (!m_peakSelectionOn && m_manualPeak && methodPeak) {
        if (manualHere) menu->AppendMenu(MF_STRING, OP2_CMD_RESTORE_METHOD, "Restore Method Integration.");
        built = true;
      } else if (m_peakSelectionOn) {
        // The selector picks which threshold applies. Peaks below it are offered only if they are
        // the method's peak.
        const float threshold = m_peakSelection.selector ? m_peakSelection.thresholdA : m_peakSelection.thresholdB;
        if (methodPeak || r->peaks[apex].apexValue >= threshold) {
          m_menuPeak = static_cast<int16_t>(apex);
          // For the method's peak, the choices are tried in order: restore if the manual peak is
          // here, else undo a selection or rejection, else offer rejection.
          if (methodPeak) {
            if (manualHere)
              menu->AppendMenu(MF_STRING, OP2_CMD_RESTORE_METHOD, "Restore Method Integration.");
            else if (m_peakSelected || m_peakRejected)
              menu->AppendMenu(MF_STRING, OP2_CMD_USE_ORIGINAL_PEAK, "Use Original Peak for Quantitation.");
            else
              menu->AppendMenu(MF_STRING, OP2_CMD_REJECT_PEAK, "Reject Peak for Quantitation");
          } else if (m_peakSelected && m_selectedPeak == apex) {
            menu->AppendMenu(MF_STRING, OP2_CMD_USE_ORIGINAL_PEAK, "Use Original Peak for Quantitation.");
          } else {
            menu->AppendMenu(MF_STRING, OP2_CMD_SELECT_PEAK, "Select Peak for Quantitation.");
          }
          built = true;
        }
      }
    }
  }
  // Editing items appear only when nothing above matched.
  if (!built) {
    // 4. Editing.
    RECT strip{};
    if ((m_editMode == 1 || m_editMode == 2) && PeakStripRect(&strip) && Inside(strip, point.x, point.y)) {
      menu->AppendMenu(MF_STRING, OP2_CMD_ADD_VALLEY, "Add Valley");
      const int v = r->hasEvents ? ValleyInStripAt(point.x) : -1;
      if (v >= 0) {
        // The valley's event index is kept, not the valley index, because DeleteValley works from
        // the event.
        m_menuValleyEvent = r->valleys[v].event;
        menu->AppendMenu(MF_STRING, OP2_CMD_DELETE_VALLEY, "Delete Valley");
      }
      built = true;
    } else if (m_editMode >= 2 && m_timeEventFile[0] && TimeStripRect(&strip) && Inside(strip, point.x, point.y)) {
      int part = 0;
      const int i = TimeEventAt(point.x, point.y, &part);
      if (i >= 0) {
        m_menuTimeEvent = static_cast<int16_t>(i);
        menu->AppendMenu(MF_STRING, OP2_CMD_EDIT_TIME_EVENT, "Edit Time Event");
        menu->AppendMenu(MF_STRING, OP2_CMD_DELETE_TIME_EVENT, "Delete Time Event");
      } else {
        // Owner-drawn add items, one per type in kAddItems order. OnMeasureItem and OnDrawItem
        // supply their size and look.
        for (int k = 0; k < OPLOT_TIME_EVENT_TYPE_COUNT; ++k)
          menu->AppendMenu(MF_OWNERDRAW, OP2_CMD_ADD_TIME_EVENT0 + k, kAddItems[k].text);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, OP2_CMD_EDIT_TIME_EVENT, "Edit Time Events");
      }
      built = true;
    }
    if (built) {
      // AddValley and AddTimeEvent turn m_menuX into a time. m_menuY is kept alongside it.
      m_menuX = point.x;
      m_menuY = point.y;
    }
  }
  if (!built) {
    CCtlOPlot::OnRButtonDown(flags, point);
    return;
  }
  // The menu is kept in m_pEventMenu until the next right click deletes it.
  m_pEventMenu = menu.release();
  POINT screen{point.x, point.y};
  ::ClientToScreen(m_hWnd, &screen);
  // The chosen command comes back to this window through OnCommand.
  m_pEventMenu->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---- The owner-drawn add items: the event's icon, then its text ----------------------------

namespace {

bool IsAddItem(UINT type, UINT id) {
  // Only menu owner-draw requests whose id falls in the add-event range are handled.
  return type == ODT_MENU && id >= OP2_CMD_ADD_TIME_EVENT0 &&
         id < OP2_CMD_ADD_TIME_EVENT0 + OPLOT_TIME_EVENT_TYPE_COUNT;
}

}  // namespace

void CCtlOPlot2::OnMeasureItem(int id, MEASUREITEMSTRUCT* item) {
  if (!item || !IsAddItem(item->CtlType, item->itemID)) {
    CCtlOPlot::OnMeasureItem(id, item);
    return;
  }
  // Every row is as wide as the widest text, the signal-to-noise row.
  const char* widest = kAddItems[10].text;
  // Without a device context the text size stays zero, and only the icon's size counts.
  SIZE text{};
  HDC dc = ::GetDC(m_hWnd);
  if (dc) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    ::GetTextExtentPoint32A(dc, widest, static_cast<int>(std::strlen(widest)), &text);
    SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
  }
  // The width is the icon's width plus the text plus 6 pixels. The height is the larger of the
  // icon and the text plus 4 pixels.
  item->itemWidth = static_cast<UINT>(GetSystemMetrics(SM_CXICON) + text.cx + 6);
  item->itemHeight = static_cast<UINT>(std::max<LONG>(GetSystemMetrics(SM_CYICON), text.cy + 4));
}

void CCtlOPlot2::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
  if (!item || !IsAddItem(item->CtlType, item->itemID) || !item->hDC) {
    CCtlOPlot::OnDrawItem(id, item);
    return;
  }
  // The id minus the base is the type code. IsAddItem has bounded it, so it safely indexes
  // kAddItems and picks the icon.
  const int16_t code = static_cast<int16_t>(item->itemID - OP2_CMD_ADD_TIME_EVENT0);
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  // The font and background mode are restored after drawing, before the DC goes back to the menu.
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // The text starts after the icon width plus 4 pixels, and the icon is drawn 2 pixels in from the
  // item's corner.
  RECT text{r.left + GetSystemMetrics(SM_CXICON) + 4, r.top, r.right, r.bottom};
  ::DrawTextA(dc, kAddItems[code].text, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  if (HICON icon = kelt::eventicons::Load(code)) DrawIcon(dc, r.left + 2, r.top + 2, icon);
  SetBkMode(dc, oldMode);
  SelectObject(dc, old);
}

BOOL CCtlOPlot2::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Only menu commands are handled here: no control handle, notification code 0, and an id in this
  // control's range. Everything else goes to the base class.
  if (lParam != 0 || HIWORD(wParam) != 0 || id < OP2_CMD_ADD_VALLEY || id > OP2_CMD_RESTORE_METHOD)
    return CCtlOPlot1::OnCommand(wParam, lParam);
  // Commands in the range are consumed even without an overlay.
  if (!m_pOverlay) return TRUE;
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  switch (id) {
    case OP2_CMD_ADD_VALLEY:
      AddValley();
      break;
    case OP2_CMD_DELETE_VALLEY:
      DeleteValley();
      break;
    case OP2_CMD_EDIT_TIME_EVENT:
      Notify(OP2N_EDITTIMEEVENTS);
      break;
    case OP2_CMD_DELETE_TIME_EVENT:
      DeleteTimeEvent();
      break;
    case OP2_CMD_RESTORE:
      RestoreEvent();
      break;
    case OP2_CMD_SELECT_PEAK:
      // The selection stores the menu peak's index and apex time. Selecting also clears any
      // rejection.
      if (r && m_menuPeak >= 0 && m_menuPeak < r->peakCount) {
        m_peakSelected = 1;
        m_selectedPeak = m_menuPeak;
        m_selectedPeakTime = r->peaks[m_menuPeak].apexTime;
        m_peakRejected = 0;
        Notify(OP2N_SELECTPEAK);
      }
      break;
    case OP2_CMD_USE_ORIGINAL_PEAK:
      m_peakSelected = 0;
      m_peakRejected = 0;
      Notify(OP2N_USEORIGINALPEAK);
      break;
    case OP2_CMD_REJECT_PEAK:
      m_peakRejected = 1;
      m_peakSelected = 0;
      Notify(OP2N_REJECTPEAK);
      break;
    case OP2_CMD_RESTORE_METHOD:
      // Back to the method's own integration: neither another peak nor a rejection.
      m_peakRejected = 0;
      m_peakSelected = 0;
      Notify(OP2N_RESTOREMETHODINTEGRATION);
      break;
    default:
      // Every remaining id in the range is an add-event item. AddTimeEvent rejects codes outside
      // the table.
      AddTimeEvent(static_cast<int16_t>(id - OP2_CMD_ADD_TIME_EVENT0));
      break;
  }
  RepaintIfAllowed2();
  return TRUE;
}

// ---- Commands ---------------------------------------------------------------------------------------

void CCtlOPlot2::AddValley() {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  double t = 0, at = 0, value = 0;
  // The time comes from the right-click position that OnRButtonDown stored.
  if (!r || !m_pOverlay->slots[m_editSlot].trace || !TimeAtX(m_menuX, &t)) return;
  int b = -1;
  // The valley belongs to the first baseline whose start-to-end span contains the time. Outside
  // every peak, nothing is added.
  for (int k = 0; r->baselines && k < r->baselineCount && b < 0; ++k)
    if (r->baselines[k].startTime <= t && t <= r->baselines[k].endTime) b = k;
  // Counts stay below INT16_MAX - 1 because indices are stored as int16_t.
  if (b < 0 || r->eventCount >= INT16_MAX - 1 || r->valleyCount >= INT16_MAX - 1) return;
  if (!OPLOT_GetInterpolatedValueFromTime(m_pOverlay, m_editSlot, t, &at, &value)) return;
  // The peak event is appended first so that its index can be stored in the valley.
  auto* events = GrowByOne(r->events, r->eventCount);
  if (!events) return;
  r->events = events;
  STRUCT_OPLOT_PEAK_EVENT& e = r->events[r->eventCount];
  e = {};
  // The read copies are set too, and the originals are zero. RestoreEvent therefore brings this
  // valley back to the click position.
  e.rawTime = e.readRawTime = DHMinutesToRaw(t);
  e.value = e.readValue = static_cast<float>(value);
  e.code = OP2_EVENT_VALLEY;
  e.time = t;
  e.controlFlag = 1;
  const int16_t event = r->eventCount++;
  auto* valleys = GrowByOne(r->valleys, r->valleyCount);
  if (!valleys) return;
  r->valleys = valleys;
  const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
  STRUCT_OPLOT_VALLEY& v = r->valleys[r->valleyCount++];
  v = {};
  v.time = t;
  v.value = value;
  v.event = event;
  v.baseline = static_cast<int16_t>(b);
  // -1 means the baseline has no alternative event. In that case the baseline's own start or end
  // event bounds the valley.
  v.spanStartEvent = bl.altStartEvent != -1 ? bl.altStartEvent : bl.startEvent;
  v.spanEndEvent = bl.altEndEvent != -1 ? bl.altEndEvent : bl.endEvent;
  r->hasEvents = 1;
  Notify(OP2N_PEAKEVENTSCHANGED);
}

void CCtlOPlot2::DeleteValley() {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  // The valley stays in the arrays and its event is only hidden. ValleyInStripAt then skips it,
  // and ShowHover ignores it.
  const int16_t event = m_menuValleyEvent;
  if (!r || event < 0 || event >= r->eventCount) return;
  r->events[event].hidden = 1;
  int merged = -1;
  // Finds the first baseline that ends at this event, to merge it with the next baseline in the
  // array.
  for (int b = 0; r->baselines && b < r->baselineCount && merged < 0; ++b)
    if (r->baselines[b].endEvent == event) merged = b;
  // A valley ending the last peak leaves that peak in place: nothing follows to merge with.
  if (merged >= 0 && merged + 1 < r->baselineCount) {
    STRUCT_OPLOT_BASELINE& bl = r->baselines[merged];
    const STRUCT_OPLOT_BASELINE& next = r->baselines[merged + 1];
    // The merged baseline takes over the next one's whole end: its events, time, value and handle.
    bl.endEvent = next.endEvent;
    bl.altEndEvent = next.altEndEvent;
    bl.endTime = next.endTime;
    bl.endValue = next.endValue;
    bl.endHandle = next.endHandle;
    // Later baselines move down one place, so every index above merged drops by one.
    for (int k = merged + 1; k + 1 < r->baselineCount; ++k) r->baselines[k] = r->baselines[k + 1];
    --r->baselineCount;
    // Every valley follows its peak's new number; none is dropped.
    for (int v = 0; r->valleys && v < r->valleyCount; ++v) {
      STRUCT_OPLOT_VALLEY& val = r->valleys[v];
      if (val.baseline > merged) --val.baseline;
      // Span events are recomputed from each valley's owner, so the merged peak's valleys now span
      // to its new end.
      if (val.baseline >= 0 && val.baseline < r->baselineCount) {
        const STRUCT_OPLOT_BASELINE& owner = r->baselines[val.baseline];
        val.spanStartEvent = owner.altStartEvent != -1 ? owner.altStartEvent : owner.startEvent;
        val.spanEndEvent = owner.altEndEvent != -1 ? owner.altEndEvent : owner.endEvent;
      }
    }
  }
  Notify(OP2N_PEAKEVENTSCHANGED);
}

void CCtlOPlot2::AddTimeEvent(int16_t code) {
  // Needs a valid type code, a time event file name, and room in the int16_t count.
  if (code < 0 || code >= OPLOT_TIME_EVENT_TYPE_COUNT || !m_timeEventFile[0] || m_timeEventCount >= INT16_MAX - 1)
    return;
  double t = 0;
  if (!TimeAtX(m_menuX, &t)) return;
  // The end defaults to 0.15 minute after the click and is pulled to 0.01 minute before the work
  // file's end if it would pass it. Example: with a file end of 10.0, a click at 9.95 ends at
  // 9.99, and a click at 9.995 also moves its start to 9.98.
  double end = t + 0.15;
  const STRUCT_WORK_FILE* wf = m_pOverlay->slots[m_editSlot].workFile;
  if (wf && end >= wf->endTime) {
    end = wf->endTime - 0.01;
    // An event clicked in the file's last moments keeps a start before its end.
    if (HasEnd(code) && t >= end) t = end - 0.01;
  }
  // A time before zero adds nothing.
  if (t < 0) return;
  auto* events = GrowByOne(m_timeEvents, m_timeEventCount);
  if (!events) return;
  m_timeEvents = events;
  STRUCT_OPLOT_TIME_EVENT& e = m_timeEvents[m_timeEventCount++];
  e = {};
  e.time = TimeEventUnits(t);
  e.type = code;
  // A table value of -1 stores the end time in event units. Any other value is stored as it stands
  // in endTime.
  e.endTime = kAddItems[code].value == -1 ? TimeEventUnits(end) : kAddItems[code].value;
  // TimeEventNew is the assignable new flag. It marks the event as added rather than read.
  TimeEventNew(e) = 1;
  Notify(OP2N_TIMEEVENTSCHANGED);
  TE_StartWaitingMode();
}

void CCtlOPlot2::DeleteTimeEvent() {
  if (m_menuTimeEvent < 0 || m_menuTimeEvent >= m_timeEventCount) return;
  // The event stays in the array, and only its deleted flag is set.
  TimeEventDeleted(m_timeEvents[m_menuTimeEvent]) = 1;
  Notify(OP2N_TIMEEVENTSCHANGED);
  TE_StartWaitingMode();
}

void CCtlOPlot2::RestoreEvent() {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_editSlot);
  if (!r) return;
  int16_t event = -1;
  // The baseline target is checked first. OnRButtonDown sets at most one of the two targets.
  if (m_menuRestoreBaseline >= 0 && m_menuRestoreBaseline < r->baselineCount) {
    const STRUCT_OPLOT_BASELINE& bl = r->baselines[m_menuRestoreBaseline];
    event = m_menuRestoreEnd ? bl.endEvent : bl.startEvent;
  } else if (m_menuRestoreValley >= 0 && m_menuRestoreValley < r->valleyCount) {
    event = r->valleys[m_menuRestoreValley].event;
  }
  if (event < 0 || event >= r->eventCount) return;
  STRUCT_OPLOT_PEAK_EVENT& e = r->events[event];
  // With no original recorded, the values read with the file are used.
  if (e.originalRawTime == 0 && e.originalValue == 0.0f) {
    e.rawTime = e.readRawTime;
    e.value = e.readValue;
  } else {
    e.rawTime = e.originalRawTime;
    e.value = e.originalValue;
  }
  // Minutes are recomputed from the raw time, so time and rawTime agree.
  e.time = DHRawToMinutes(e.rawTime);
  // The event stays flagged as moved after a restore.
  e.moved = 1;
  if (m_menuRestoreBaseline >= 0 && m_menuRestoreBaseline < r->baselineCount) {
    STRUCT_OPLOT_BASELINE& bl = r->baselines[m_menuRestoreBaseline];
    if (m_menuRestoreEnd) {
      bl.endTime = e.time;
      bl.endValue = e.value;
      bl.endHandle.moved = 1;
    } else {
      bl.startTime = e.time;
      bl.startValue = e.value;
      bl.startHandle.moved = 1;
    }
  } else {
    STRUCT_OPLOT_VALLEY& v = r->valleys[m_menuRestoreValley];
    v.time = e.time;
    v.value = e.value;
    // Unlike the baseline handles, the valley handle's moved flag is cleared.
    v.handle.moved = 0;
  }
  Notify(OP2N_PEAKEVENTSCHANGED);
}
