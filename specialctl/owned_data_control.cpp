// The owned-data overlay plot control: plots of a growing data file that
// the host feeds point by point or by new end times, with a real-time
// switch and a clicked time snapped to the nearest stored point.
#include "specialctl/owned_data_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/library_classes.h"
#include "common/window_watch.h"
#include "orvik32/orvik32.h"
#include "overlayctl/gain_slider.h"
#include "overlayctl/plot_control_window.h"
#include "plotengine/plot_coordinates.h"
#include "specialctl/owned_plot_slots.h"
#include "win/win_stored_paths.h"

namespace {

// By value: the records' doubles are packed and may not be bound to references.
double Lesser(double a, double b) { return b < a ? b : a; }
double Greater(double a, double b) { return b > a ? b : a; }

// CS_DBLCLKS lets the window receive the double clicks that OnLButtonDblClk handles; without it
// Windows sends two single clicks instead.
constexpr UINT kClassStyle = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
// Used in AddPoint: when only one plot is shown, its first point may turn the initial scaling on
// and its 11th point turns it off, so points 1 to 10 rescale the plot vertically.
constexpr uint32_t kInitialScalingPoints = 11;

using kelt::owned::kBlockPoints;

// The file name part of a path, for the plot's display name.
void DisplayNameOf(const char* path, char* out, size_t size) {
  // The name starts after the last backslash, slash or colon, so "C:\data\run1.raw" gives
  // "run1.raw"; a path with no separator is used whole.
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  size_t n = 0;
  // At most size - 1 characters are copied and the result always ends with a terminator; size must
  // be at least one.
  for (; n + 1 < size && name[n]; ++n) out[n] = name[n];
  out[n] = 0;
}

}  // namespace

// ---- Window class ------------------------------------------------------------------------------

ATOM CCtlOPlot3::Register() { return kelt::lib::RegisterLibraryClass(kClassName, CtlOP3WndProc, kClassStyle); }
BOOL CCtlOPlot3::Unregister() { return kelt::lib::UnregisterLibraryClass(kClassName); }

// Every message goes through the shared overlay control procedure, which is given CCtlOPlot3 as
// the type to dispatch to.
LRESULT CALLBACK CtlOP3WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return kelt::overlay::ControlWindowProc<CCtlOPlot3>(hwnd, message, wParam, lParam);
}

CCtlOPlot3* CreateOPlot3Control(CWnd* parent, short id, short left, short top, short right, short bottom) {
  return kelt::overlay::CreateControl<CCtlOPlot3>(parent, id, left, top, right, bottom);
}

CCtlOPlot3::CCtlOPlot3() = default;
CCtlOPlot3::~CCtlOPlot3() = default;

// Messages not listed here fall through to CCtlOPlot1's map.
BEGIN_MESSAGE_MAP(CCtlOPlot3, CCtlOPlot1)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(OP3M_NEWPLOT, OnNewPlot)
ON_MESSAGE(OP3M_NEWENDTIME, OnNewEndTime)
ON_MESSAGE(OP3M_NEWPOINT, OnNewPoint)
ON_MESSAGE(OP3M_CLEARPLOT, OnClearPlot)
ON_MESSAGE(OPM_NOTIFICATIONSTOSELF, OnNotificationsToSelf)
ON_MESSAGE(OPM_KEEPPREFERENCES, OnKeepPreferences)
ON_MESSAGE(OP3M_GETREALTIME, OnGetRealTime)
ON_MESSAGE(OP3M_TOOLBARLAYOUT5, OnToolbarLayout5)
ON_MESSAGE(OP3M_GETEDITEDIONS, OnGetEditedIons)
ON_MESSAGE(OP3M_NEWSLOTPLOT, OnNewSlotPlot)
ON_MESSAGE(OP3M_NEWSLOTPOINT, OnNewSlotPoint)
ON_MESSAGE(OP3M_NEWSLOTRANGE, OnNewSlotRange)
END_MESSAGE_MAP()

int CCtlOPlot3::OnCreate(CREATESTRUCTA* cs) {
  // The base is created first; if it fails with -1, nothing of this control's own is allocated.
  const int r = CCtlOPlot1::OnCreate(cs);
  if (r == -1) return r;
  // The overlay belongs to this control and is freed in OnDestroy. If the allocation fails the
  // pointer stays null, and every message handler then returns at once.
  m_pOverlay = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
  m_ownOverlay = m_pOverlay ? 1 : 0;
  m_controlKind = 3;
  // The layout is set before CreateToolBar so that the toolbar is built for layout 2;
  // OnToolbarLayout5 rebuilds it when the layout changes.
  m_toolbarLayout = 2;
  m_moduleScaleMode = 1;
  m_handlesOwnNotifications = 1;
  m_enableHideDelete = 1;
  if (m_showToolbar) CreateToolBar();
  return r;
}

void CCtlOPlot3::OnDestroy() {
  // All slots are cleared while the overlay still exists, because the clearing reads it; the base
  // is destroyed last.
  ClearOwnedPlotData(OPLOT_SLOTS);
  if (m_pOverlay) FreeBlock(m_pOverlay);
  m_pOverlay = nullptr;
  m_ownOverlay = 0;
  CCtlOPlot::OnDestroy();
}

void CCtlOPlot3::ClearOwnedPlotData(short slot) {
  SVW_OVERLAY* o = m_pOverlay;
  // A slot of 0..OPLOT_SLOTS-1 clears that slot, OPLOT_SLOTS clears every slot, and anything else
  // is ignored.
  if (!o || slot < 0 || slot > OPLOT_SLOTS) return;
  const int first = slot == OPLOT_SLOTS ? 0 : slot, last = slot == OPLOT_SLOTS ? OPLOT_SLOTS - 1 : slot;
  for (int i = first; i <= last; ++i) {
    OPLOT_ClearPlotFromOverlayStructure(o, static_cast<int16_t>(i));
    // A capacity of zero records that the slot holds no point block of its own until OpenPlot
    // gives it one.
    m_capacity[i] = 0;
    if (m_pLabels) m_pLabels->DeleteLabelsForPlot(static_cast<short>(i));
  }
  // The marker and the data flag depend on slot 0, the only slot SnapClickedTime reads, so they
  // are reset only when slot 0 is cleared.
  if (slot == 0 || slot == OPLOT_SLOTS) {
    m_markerSet = 0;
    m_hasData = 0;
  }
}

// ---- Opening plots -----------------------------------------------------------------------------

void CCtlOPlot3::OpenPlot(const PlotRequest& q) {
  // Callers must pass a non-null overlay and a valid slot index: OnNewPlot always uses 0, and
  // OnNewSlotPlot checks the index first.
  SVW_OVERLAY* o = m_pOverlay;
  if (m_tracking) OnEscapeTracking(0, 0);
  OVERLAY_SCALE_BLOCK& scales = o->tail.scales;
  // The common range is saved before the clear so that it can be put back afterwards.
  const double keptLow = scales.commonLow, keptHigh = scales.commonHigh;
  ClearOwnedPlotData(static_cast<short>(q.slot));
  scales.plotLow[q.slot] = scales.plotHigh[q.slot] = 0.0;
  const int16_t mode = o->head.displayMode;
  // The common range survives only in module scale mode 0 with an overlaid or normalised display.
  // Otherwise it is zeroed, and AddPoint takes a zero range to mean that no scale exists yet,
  // which turns on the initial scaling.
  if (m_moduleScaleMode == 0 && (mode == OVERLAY_MODE_OVERLAID || mode == OVERLAY_MODE_NORMALISED)) {
    scales.commonLow = keptLow;
    scales.commonHigh = keptHigh;
  } else {
    scales.commonLow = scales.commonHigh = 0.0;
  }
  // Without a range the previous start and end times stay in force.
  if (q.rangeGiven) {
    m_startTime = q.start;
    m_endTime = q.end;
  }
  kelt::owned::SlotPlan plan;
  plan.start = m_startTime;
  plan.end = m_endTime;
  plan.dataType = q.dataKind;
  plan.isDouble = 0;
  plan.filteredBlock = false;
  plan.massList = q.massList;
  plan.module = static_cast<uint16_t>(q.module);
  plan.moduleWord = static_cast<uint16_t>(q.moduleWord);
  // If OpenSlot fails, the slot stays cleared and nothing is repainted.
  if (!kelt::owned::OpenSlot(o, q.slot, plan)) return;
  OVERLAY_SLOT& s = o->slots[q.slot];
  STRUCT_WORK_FILE* wf = s.workFile;
  // The host's path need not end within its room: one without its end
  // names no file here, never the file its first characters spell.
  win::paths::CopyStoredPath(wf->filePath, sizeof wf->filePath, q.path, q.path ? std::strlen(q.path) + 1 : 0);
  // The display name comes from the stored copy of the path, so it matches the path the slot
  // keeps.
  DisplayNameOf(wf->filePath, wf->displayName, sizeof wf->displayName);
  // No description of the module is at hand: the description's first word says so.
  const int16_t noDescription = 1;
  std::memcpy(wf->typeDescriptor, &noDescription, sizeof noDescription);
  s.chanList.kind = 2;
  s.trace->chanList.kind = 2;
  // The slot starts with room for one block of points, and AddPoint grows it once the count
  // reaches this figure.
  m_capacity[q.slot] = kBlockPoints;

  // A slot plot joins the plots already open; the single plot starts afresh.
  const bool another = q.slotForm && o->tail.attachedCount > 0;
  // A slot plot opened while others are attached keeps the current display mode and active plot;
  // in every other case the display becomes overlaid.
  o->head.displayMode = another ? o->head.displayMode : OVERLAY_MODE_OVERLAID;
  if (!another) o->head.activePlot = OPLOT_SLOTS;
  o->head.shown[q.slot] = 1;
  // The slot counts as out of view until its first point: AddPoint then marks it, recounts the
  // slots and resizes the controls.
  o->tail.inView[q.slot] = 0;
  o->tail.attached[q.slot] = 1;
  kelt::owned::RecountSlots(o);
  OVERLAY_TAIL& t = o->tail;
  // Setting the overall, home and view ranges to the same start and end makes Zoomed false for the
  // new plot.
  t.overallStart = t.homeStart = t.viewStart = m_startTime;
  t.overallEnd = t.homeEnd = t.viewEnd = m_endTime;
  t.firstShownTime[q.slot] = m_startTime;
  t.lastShownTime[q.slot] = m_endTime;
  t.firstShownIndex[q.slot] = t.lastShownIndex[q.slot] = 0;
  t.minInView[q.slot] = t.maxInView[q.slot] = 0.0;
  ClearPendingStates();
  RepaintUnlessSuspended();
}

// The record is copied out before any field is read, so the host's buffer needs no particular
// alignment.
LRESULT CCtlOPlot3::OnNewPlot(WPARAM, LPARAM lParam) {
  if (!m_pOverlay || !lParam) return 0;
  STRUCT_OP3_NEW_PLOT r;
  std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
  // The buffer is one byte longer than the record's path field and is zeroed, so the path is
  // terminated even when the host filled the whole field.
  char path[sizeof r.path + 1] = {};
  std::memcpy(path, r.path, sizeof r.path);
  // The single plot always uses slot 0, is not in slot form, always carries a range and has no
  // mass list.
  OpenPlot({0, false, true, r.startTime, r.endTime, path, nullptr, 0, r.module, r.moduleWord});
  return 0;
}

LRESULT CCtlOPlot3::OnNewSlotPlot(WPARAM, LPARAM lParam) {
  if (!m_pOverlay || !lParam) return 0;
  STRUCT_OP3_NEW_SLOT_PLOT r;
  std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
  // Slots outside 0..19 would be written beyond the overlay.
  if (!OverlaySlotIndex(r.slot)) return 0;
  char path[sizeof r.path + 1] = {};
  std::memcpy(path, r.path, sizeof r.path);
  // When the record's range flag is zero, OpenPlot keeps the previous times.
  OpenPlot({r.slot, true, r.rangeGiven != 0, r.startTime, r.endTime, path, &r.massList, r.dataKind, r.module,
            r.moduleWord});
  return 0;
}

LRESULT CCtlOPlot3::OnClearPlot(WPARAM wParam, LPARAM) {
  // wParam is unsigned, so a negative slot cannot get past the check; OPLOT_SLOTS clears every
  // slot.
  if (!m_pOverlay || wParam > OPLOT_SLOTS) return 0;
  ClearOwnedPlotData(static_cast<short>(wParam));
  RepaintUnlessSuspended();
  return 0;
}

// ---- Points ------------------------------------------------------------------------------------

bool CCtlOPlot3::AnySlotHasPoints() const {
  const SVW_OVERLAY* o = m_pOverlay;
  for (int i = 0; o && i < OPLOT_SLOTS; ++i)
    if (o->slots[i].trace && o->slots[i].trace->pointCount > 0) return true;
  return false;
}

bool CCtlOPlot3::Zoomed() const {
  const SVW_OVERLAY* o = m_pOverlay;
  // The view counts as zoomed when it lies strictly inside the control's span: with a span of
  // 0..10, a view of 2..10 is zoomed and a view of 0..10 is not.
  return o && (o->tail.viewStart > m_startTime || o->tail.viewEnd < m_endTime);
}

bool CCtlOPlot3::DraggingSlider(int slot) const {
  // This is true only while the left button is held down (the high bit of GetKeyState) and the
  // cursor is inside the slider's screen rectangle; the right and bottom edges are excluded.
  if (!OverlaySlotIndex(slot) || !(GetKeyState(VK_LBUTTON) & 0x8000)) return false;
  const CCtlVScroll* slider = m_pSliders[slot];
  if (!slider || !slider->m_hWnd) return false;
  RECT r{};
  POINT p{};
  if (!::GetWindowRect(slider->m_hWnd, &r) || !::GetCursorPos(&p)) return false;
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The overlay must be non-null and the slot valid, which both callers check. A slot with no trace
// or point block, or one that is not shown, takes no point.
void CCtlOPlot3::AddPoint(int slot, const STRUCT_NE_POINT& point, bool repaintAllowed, bool extendEnd, bool slotForm) {
  SVW_OVERLAY* o = m_pOverlay;
  OVERLAY_SLOT& s = o->slots[slot];
  STRUCT_NE_DATA_POINTS* dp = s.trace;
  if (!dp || !dp->points || o->head.shown[slot] != 1) return;
  const double t = point.time;
  // A point without a finite time cannot be placed.
  if (!std::isfinite(t)) return;
  uint32_t count = dp->pointCount;
  bool trimmed = false;
  // At OP3_MOST_POINTS the oldest OP3_TRIM_POINTS points are dropped by moving the rest down, so
  // the count falls by OP3_TRIM_POINTS and the old point number OP3_TRIM_POINTS + 1 becomes the
  // first.
  if (count >= OP3_MOST_POINTS) {
    std::memmove(NePointAt(dp->points, 0), NePointAt(dp->points, OP3_TRIM_POINTS),
                 size_t{count - OP3_TRIM_POINTS} * NE_POINT_SIZE);
    count -= OP3_TRIM_POINTS;
    dp->pointCount = count;
    dp->points->lastScan = count;
    // m_startTime follows the first point that is kept, so Zoomed and later repaints compare
    // against the trimmed start.
    dp->startTime = m_startTime = NePointAt(dp->points, 0)->time;
    trimmed = true;
  }
  if (count >= m_capacity[slot]) {
    // The block grows to one block beyond the count, worked out in 64 bits so the sum cannot wrap.
    // If the growth fails, the point is dropped and any trim already done stays.
    const uint64_t room = uint64_t{count} + kBlockPoints;
    STRUCT_NE_POINT_BLOCK* grown = kelt::owned::GrownPointBlock(dp->points, room);
    if (!grown) return;
    dp->points = grown;
    m_capacity[slot] = static_cast<uint32_t>(room);
  }
  // The previous time and value are read before the new point is written. For the first point the
  // previous time is the point's own, which makes that point visible.
  const double previousTime = count > 0 ? double{NePointAt(dp->points, count - 1)->time} : t;
  const double previousValue = count > 0 ? NePointValue(dp->points, count - 1) : 0.0;
  std::memcpy(NePointAt(dp->points, count), &point, NE_POINT_SIZE);
  dp->points->firstScan = 1;
  dp->points->lastScan = count + 1;
  dp->pointCount = ++count;
  // Only slot-form points move the trace's end time, and only when extendEnd is asked for or a
  // trim happened; the single plot's end comes from OnNewEndTime.
  if (slotForm && (extendEnd || trimmed)) {
    dp->endTime = t;
    // The work file's end time only ever moves later.
    if (dp->workFile && dp->workFile->endTime < t) dp->workFile->endTime = t;
  }

  OVERLAY_TAIL& tail = o->tail;
  // The first point of the only shown plot sets the home range to its time alone. After that the
  // range only widens: with a home range of 5..9, a point at 12 moves the end to 12, and a point
  // at 7 changes nothing.
  if (o->head.shownCount == 1 && count == 1) {
    tail.overallStart = tail.homeStart = t;
    tail.overallEnd = tail.homeEnd = t;
  } else {
    if (t < tail.homeStart) tail.overallStart = tail.homeStart = t;
    if (t > tail.homeEnd) tail.overallEnd = tail.homeEnd = t;
  }
  const bool overlaid = o->head.displayMode == OVERLAY_MODE_OVERLAID;
  // For the only shown plot, the first point turns the initial scaling on when the module scale
  // mode is 0 and the range in force is still zero; the 11th point turns it off.
  if (o->head.shownCount == 1) {
    if (count == 1) {
      const double low = overlaid ? tail.scales.commonLow : tail.scales.plotLow[slot];
      const double high = overlaid ? tail.scales.commonHigh : tail.scales.plotHigh[slot];
      m_initialScalingPending = (m_moduleScaleMode == 0 && low == 0.0 && high == 0.0) ? 1 : 0;
    } else if (count == kInitialScalingPoints) {
      m_initialScalingPending = 0;
    }
  }
  // While no slot is in view, a slot's first point resets the view to the control's start and end.
  if (tail.inViewCount == 0 && count == 1) {
    tail.viewStart = m_startTime;
    tail.viewEnd = m_endTime;
  }

  bool repaint = true;
  // A point is visible when it is at or after the view start and the previous point is at or
  // before the view end, so a segment that crosses into view counts: with a view of 10..20, a
  // previous point at 19 and a new one at 22 is visible.
  const bool visible = count == 1 || (t >= tail.viewStart && previousTime <= tail.viewEnd);
  const double v = NePointValue(dp->points, count - 1);
  if (!visible) {
    repaint = false;
  } else {
    tail.lastShownIndex[slot] = static_cast<int32_t>(count - 1);
    if (count == 1) {
      tail.minInView[slot] = tail.maxInView[slot] = v;
    } else {
      tail.minInView[slot] = Lesser(tail.minInView[slot], v);
      tail.maxInView[slot] = Greater(tail.maxInView[slot], v);
    }
    // A full vertical scale is done in module scale mode 1 or while the initial scaling is on, but
    // never while tracking, and in mode 1 never while the user drags this slot's gain slider.
    if (!m_tracking && (m_moduleScaleMode == 1 || m_initialScalingPending) &&
        !(m_moduleScaleMode == 1 && DraggingSlider(slot)))
      SetVerticalFullScale(1, 0);
    if (count > 1) {
      const double bottom = overlaid ? tail.scales.commonLow : tail.scales.plotLow[slot];
      const double top = overlaid ? tail.scales.commonHigh : tail.scales.plotHigh[slot];
      // When this value and the previous one lie beyond the same edge of the scale, the new
      // segment is off screen and no repaint is needed.
      if ((v < bottom && previousValue <= bottom) || (v > top && previousValue > top)) repaint = false;
    }
  }
  // A slot's first point brings it into view: the slots are recounted, the data flag is set and
  // the controls are resized.
  if (!s.inView) {
    s.inView = 1;
    tail.inView[slot] = 1;
    kelt::owned::RecountSlots(o);
    m_hasData = 1;
    SizeControls();
    if (count == 1) SaveCurrent();
  }
  // A trim always redraws. Any other point repaints only when the caller allowed it, the user is
  // not tracking and the point could be seen.
  if (trimmed || (repaintAllowed && !m_tracking && repaint)) {
    if (trimmed) {
      double end = tail.viewEnd;
      // After a trim, when the view ends before the trace does, the redraw runs to the later of
      // the control's end and the trace's end.
      if (tail.viewEnd < dp->endTime) end = Greater(m_endTime, dp->endTime);
      UpdateOverlayDisplay1(m_startTime, end, 1, 0, o->head.displayMode);
    }
    RepaintUnlessSuspended();
  }
}

LRESULT CCtlOPlot3::OnNewPoint(WPARAM wParam, LPARAM lParam) {
  if (!m_pOverlay || !lParam) return 0;
  STRUCT_NE_POINT p;
  std::memcpy(&p, reinterpret_cast<const void*>(lParam), sizeof p);
  // A non-zero wParam lets the host send points without a repaint for each one. The single plot
  // never moves its end time from here.
  AddPoint(0, p, wParam == 0, false, false);
  return 0;
}

LRESULT CCtlOPlot3::OnNewSlotPoint(WPARAM wParam, LPARAM lParam) {
  if (!m_pOverlay || !lParam) return 0;
  STRUCT_OP3_SLOT_POINT r;
  std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
  if (!OverlaySlotIndex(r.slot)) return 0;
  AddPoint(r.slot, r.point, wParam == 0, r.extendEnd != 0, true);
  return 0;
}

LRESULT CCtlOPlot3::OnNewEndTime(WPARAM, LPARAM lParam) {
  SVW_OVERLAY* o = m_pOverlay;
  // An end time is ignored until some slot has points.
  if (!o || !lParam || !AnySlotHasPoints()) return 0;
  double t = 0;
  std::memcpy(&t, reinterpret_cast<const void*>(lParam), sizeof t);
  if (!std::isfinite(t)) return 0;
  // Every slot's trace and work file take the new end, including slots that have no points.
  for (OVERLAY_SLOT& s : o->slots) {
    if (s.trace) s.trace->endTime = t;
    if (s.workFile) s.workFile->endTime = t;
  }
  // While the user is zoomed in, only the records take the new end and the view stays as it is.
  if (m_hasData && Zoomed()) return 0;
  // Before any data is shown the update runs from 0.0.
  OPLOT_NewUpdateOverlayPlots(o, m_hasData ? o->tail.viewStart : 0.0, t);
  // The control's span then follows the new view, so Zoomed is false again until the user zooms.
  m_startTime = o->tail.viewStart;
  m_endTime = o->tail.viewEnd;
  RepaintUnlessSuspended();
  return 0;
}

LRESULT CCtlOPlot3::OnNewSlotRange(WPARAM, LPARAM lParam) {
  SVW_OVERLAY* o = m_pOverlay;
  if (!o || !lParam || !AnySlotHasPoints()) return 0;
  STRUCT_OP3_SLOT_RANGE r;
  std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
  if (!r.apply || !std::isfinite(r.startTime) || !std::isfinite(r.endTime)) return 0;
  // The update starts at the later of the range start and the earliest first point of any slot: a
  // start of 5 with the earliest point at 8 starts at 8, and a start of 10 starts at 10.
  double earliest = r.startTime;
  bool any = false;
  for (OVERLAY_SLOT& s : o->slots) {
    if (s.trace) {
      // Traces take only the new end time, while work files take both the start and the end.
      s.trace->endTime = r.endTime;
      if (s.trace->pointCount > 0) {
        const double first = NePointAt(s.trace->points, 0)->time;
        earliest = any ? Lesser(earliest, first) : first;
        any = true;
      }
    }
    if (s.workFile) {
      s.workFile->startTime = r.startTime;
      s.workFile->endTime = r.endTime;
    }
  }
  if (m_hasData && Zoomed()) return 0;
  OPLOT_NewUpdateOverlayPlots(o, Greater(r.startTime, earliest), r.endTime);
  m_startTime = o->tail.viewStart;
  m_endTime = o->tail.viewEnd;
  RepaintUnlessSuspended();
  return 0;
}

// ---- Clicks, the marker and the real-time switch ------------------------------------------------

void CCtlOPlot3::SnapClickedTime() {
  const SVW_OVERLAY* o = m_pOverlay;
  // Only slot 0 is searched for the nearest point.
  const STRUCT_NE_DATA_POINTS* dp = o ? o->slots[0].trace : nullptr;
  if (!dp || !dp->points || dp->pointCount == 0) return;
  const double c = m_timeClick;
  const uint32_t n = dp->pointCount;
  // A click after the last point, or one that is not finite, leaves the marker as it was.
  if (!std::isfinite(c) || c > NePointAt(dp->points, n - 1)->time) return;
  // Every point up to the last is a candidate, so that a click between the
  // last two snaps to one of them.
  uint32_t i = 0;
  while (i < n && NePointAt(dp->points, i)->time < c) ++i;
  double snapped = c;
  if (i > 0 && i < n) {
    const double before = NePointAt(dp->points, i - 1)->time, after = NePointAt(dp->points, i)->time;
    snapped = (c - before <= after - c) ? before : after;
  }
  m_markerSet = 1;
  m_markerTime = snapped;
  // The parent is told only after the marker has been set.
  PostNotification(OP3N_TIME_SNAPPED, OPLOT_ROUTE_PARENT);
  RepaintUnlessSuspended();
}

LRESULT CCtlOPlot3::OnNotificationsToSelf(WPARAM wParam, LPARAM lParam) {
  const unsigned code = LOWORD(wParam);
  // Codes 100 to 119 snap the click only while real time is off; while it is on, and for every
  // other code, the base handles the message.
  if (code >= 100 && code <= 119 && !RealTimeOn()) {
    SnapClickedTime();
    return 0;
  }
  return CCtlOPlot::OnNotificationsToSelf(wParam, lParam);
}

void CCtlOPlot3::DrawMarkerLine() {
  const SVW_OVERLAY* o = m_pOverlay;
  // Nothing is drawn without a marker, data, a memory DC and valid sizes.
  if (!m_markerSet || !m_hasData || !o || !m_pMemDC || !m_bSizesValid) return;
  // A marker on or outside the view edges is not drawn.
  if (!(m_markerTime > o->tail.viewStart && m_markerTime < o->tail.viewEnd)) return;
  int32_t left = 0, bottom = 0, right = 0, top = 0;
  if (!OPLOT_GetChromatogramArea(o, &m_Sizes, 0, &left, &bottom, &right, &top)) return;
  // The offset is the time from the view start multiplied by the x factor: with a view start of 2,
  // a marker at 5 and a factor of 10, the line is drawn 30 pixels right of the area's left edge.
  const double dx = (m_markerTime - o->tail.viewStart) * m_Sizes.xFactor;
  // Only a finite offset within 1e7 is used, so the cast to a 32-bit integer stays in range.
  if (!std::isfinite(dx) || std::fabs(dx) > 1e7) return;
  const int32_t x = left + static_cast<int32_t>(dx);
  STRUCT_CHRO_PREFS defaults{};
  KELT_GetCurrDefChroPrefs(&defaults);
  HDC dc = m_pMemDC->GetSafeHdc();
  // The pen takes the second color of the current default chromatogram preferences. The old object
  // is selected back in before the pen is deleted, because a selected pen must not be deleted.
  HPEN pen = CreatePen(PS_SOLID, 0, defaults.colors.colors[1]);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x, top, nullptr);
  LineTo(dc, x, bottom);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void CCtlOPlot3::OnPaint() {
  if (!StartPaintOP()) return;
  PaintOP1();
  // The marker is drawn after the base paint so that it lies on top of the plots, and before
  // EndPaintOP puts the picture on screen.
  DrawMarkerLine();
  EndPaintOP();
}

void CCtlOPlot3::OnLButtonDblClk(UINT flags, CPoint point) {
  if (!m_hasData) return;
  // A label's double-click handling may destroy the window, so the repaint happens only when the
  // watch shows it still exists.
  const kelt::ui::WindowWatch alive(this);
  if (m_pLabels && m_pLabels->CanUseDBLCLK(point)) {
    if (alive) RepaintUnlessSuspended();
    return;
  }
  CCtlOPlot::OnLButtonDblClk(flags, point);
}

LRESULT CCtlOPlot3::OnKeepPreferences(WPARAM wParam, LPARAM lParam) {
  CCtlOPlot::OnKeepPreferences(wParam, lParam);
  // Saving the preferences clears the marker and reports the current real-time state to the
  // parent.
  m_markerSet = 0;
  PostNotification(RealTimeOn() ? OP3N_REAL_TIME_ON : OP3N_REAL_TIME_OFF, OPLOT_ROUTE_PARENT);
  return 0;
}

LRESULT CCtlOPlot3::OnGetRealTime(WPARAM, LPARAM) { return RealTimeOn() ? 1 : 0; }

LRESULT CCtlOPlot3::OnToolbarLayout5(WPARAM, LPARAM) {
  // Asking for layout 5 again does nothing; otherwise the toolbar is rebuilt only when it is
  // shown.
  if (m_toolbarLayout == 5) return 0;
  m_toolbarLayout = 5;
  DestroyToolBar();
  if (m_showToolbar) CreateToolBar();
  SizeControls();
  RepaintUnlessSuspended();
  return 0;
}

LRESULT CCtlOPlot3::OnGetEditedIons(WPARAM, LPARAM lParam) {
  // Without a pending edit the call returns 0. The caller's buffer must hold a STRUCT_MASS_LIST
  // followed by a 16-bit slot number.
  if (!lParam || !m_editIonsPending || !m_pEditIonsBlock) return 0;
  auto* out = reinterpret_cast<uint8_t*>(lParam);
  std::memcpy(out, m_pEditIonsBlock, sizeof(STRUCT_MASS_LIST));
  const int16_t slot = m_editIonsSlot;
  std::memcpy(out + sizeof(STRUCT_MASS_LIST), &slot, sizeof slot);
  // Each edit is handed out once: later calls return 0 until a new edit is pending.
  m_editIonsPending = 0;
  return 1;
}

BOOL CCtlOPlot3::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case OPLOT_CMD_FULL_SCALE:
    case OPLOT_CMD_VERTICAL_FULL_SCALE:
    case OPLOT_CMD_HORIZONTAL_FULL_SCALE:
      // The full-scale commands skip CCtlOPlot1 and go straight to CCtlOPlot.
      return CCtlOPlot::OnCommand(wParam, lParam);
    case OP3_CMD_REAL_TIME_UPDATE:
      // The off flag is set from the state RealTimeOn reports before the change; the notification
      // then reports the state after it, and the preferences are saved last.
      m_realTimeUpdateOff = RealTimeOn() ? 1 : 0;
      m_markerSet = 0;
      RepaintUnlessSuspended();
      PostNotification(RealTimeOn() ? OP3N_REAL_TIME_ON : OP3N_REAL_TIME_OFF, OPLOT_ROUTE_PARENT);
      KeepPreferences();
      return TRUE;
    case OP3_CMD_NOTIFY:
      PostNotification(OP3N_COMMAND_2708, OPLOT_ROUTE_PARENT);
      return TRUE;
    case OP3_CMD_CLEAR_PLOT:
      PostNotification(OP3N_CLEAR_PLOT, OPLOT_ROUTE_PARENT);
      return TRUE;
    default:
      return CCtlOPlot1::OnCommand(wParam, lParam);
  }
}
