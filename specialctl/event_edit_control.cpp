// The integration-event editing control: window class, the host's
// messages, loading a slot's peak events and the method's time events,
// painting and printing them with the quantitation marks.
#include "specialctl/event_edit_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "common/data_points.h"
#include "common/library_classes.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "overlayctl/plot_control_window.h"
#include "plotengine/event_marks.h"
#include "plotengine/peak_event_drawing.h"
#include "plotengine/plot_coordinates.h"
#include "plotengine/zoom_area.h"
#include "win/win_crt.h"

namespace {

// CS_GLOBALCLASS makes the class usable from any module in the process, and CS_DBLCLKS is needed
// for double-click messages to arrive.
constexpr UINT kClassStyle = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
// Extra lines the base keeps under the time axis for each edit mode's strips.
constexpr int16_t kStripLines[5] = {0, 2, 4, 3, 3};

// WPARAM is unsigned, so a negative slot passed in also fails this test.
bool ValidSlot(WPARAM slot) { return slot < OPLOT_SLOTS; }

// The trace's value at a time, linear between its points; false outside them.
bool TraceValueAt(const STRUCT_NE_DATA_POINTS& trace, double time, double* value) {
  const STRUCT_NE_POINT_BLOCK* block = trace.points;
  const uint32_t n = trace.pointCount;
  if (!block || n < 2 || time < NePointAt(block, 0)->time || time > NePointAt(block, n - 1)->time) return false;
  // k starts at 1 so that k-1 is always a valid point. The loop stops at the first point at or
  // after time. A zero-width segment gives the later point's value. Example: points (1,10) and
  // (3,30) at time 2 give 20.
  uint32_t k = 1;
  while (k + 1 < n && NePointAt(block, k)->time < time) ++k;
  const double t0 = NePointAt(block, k - 1)->time, t1 = NePointAt(block, k)->time;
  const double v0 = NePointValue(block, k - 1), v1 = NePointValue(block, k);
  *value = t1 > t0 ? v0 + (v1 - v0) * (time - t0) / (t1 - t0) : v1;
  return true;
}

bool EventEdited(const STRUCT_OPLOT_PEAK_EVENT& e) {
  return e.moved || e.controlFlag || e.originalRawTime != 0;
}

}  // namespace

double EventAreaAboveLine(const STRUCT_NE_DATA_POINTS& trace, double a, double b, double t0, double v0, double t1,
                          double v1) {
  // When t1 is not after t0, the line is taken as the constant v0.
  auto line = [&](double t) { return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v0; };
  double ya = 0, yb = 0;
  if (!(b > a) || !TraceValueAt(trace, a, &ya) || !TraceValueAt(trace, b, &yb)) return std::nan("");
  double area = 0, prevT = a, prevV = ya - line(a);
  for (uint32_t i = 0; i < trace.pointCount; ++i) {
    const double t = NePointAt(trace.points, i)->time;
    if (!(t > a) || !(t < b)) continue;
    const double v = NePointValue(trace.points, i) - line(t);
    area += (prevV + v) / 2 * (t - prevT);
    prevT = t, prevV = v;
  }
  area += (prevV + yb - line(b)) / 2 * (b - prevT);
  return area * 60.0;
}

// Recomputes areas only for peaks whose bounding events were edited. The first pass gives each
// peak its owning baseline and the span between the boundaries nearest its apex. The second pass
// stores each edited span's area at its highest apex and NaN at the others. Peaks with no owning
// baseline, or with unedited spans, keep their area.
void CCtlOPlot2::RelabelEditedPeaks(short slot) {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(slot);
  if (!r || !r->peaks || !r->baselines || !r->events || !m_pOverlay) return;
  const STRUCT_NE_DATA_POINTS* trace = m_pOverlay->slots[slot].trace;
  struct Span {
    int16_t owner = -1;
    double from = 0, to = 0;
    bool edited = false;
  };
  // Clamping at 0 keeps a negative count from sizing the vector. Every span starts with owner -1,
  // which means unowned.
  std::vector<Span> spans(size_t(std::max<int16_t>(r->peakCount, 0)));
  for (int16_t k = 0; k < r->peakCount; ++k) {
    const STRUCT_OPLOT_PEAK_MARK& pk = r->peaks[k];
    // The narrowest baseline under the apex is the peak's.
    int16_t owner = -1;
    for (int16_t b = 0; b < r->baselineCount; ++b) {
      const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
      if (bl.startEvent < 0 || bl.endEvent < 0 || bl.startEvent >= r->eventCount || bl.endEvent >= r->eventCount)
        continue;
      const double s = r->events[bl.startEvent].time, e = r->events[bl.endEvent].time;
      // On a tie in width, the first baseline found is kept, because only a strictly narrower one
      // replaces it.
      if (s <= pk.apexTime && pk.apexTime <= e &&
          (owner < 0 || e - s < r->events[r->baselines[owner].endEvent].time - r->events[r->baselines[owner].startEvent].time))
        owner = b;
    }
    if (owner < 0) continue;
    const STRUCT_OPLOT_BASELINE& bl = r->baselines[owner];
    Span& sp = spans[size_t(k)];
    sp.owner = owner;
    sp.edited = EventEdited(r->events[bl.startEvent]) || EventEdited(r->events[bl.endEvent]);
    // The peak lies between the boundaries nearest its apex: the
    // baseline's ends and the valleys on it. A deleted valley is an edit.
    sp.from = r->events[bl.startEvent].time, sp.to = r->events[bl.endEvent].time;
    // Valleys on the baseline narrow the span. The latest valley at or before the apex becomes
    // from, and the earliest one after it becomes to. Example: baseline 1.0–3.0, valleys at 1.5
    // and 2.5, apex 2.0 give the span 1.5–2.5.
    for (int16_t v = 0; r->valleys && v < r->valleyCount; ++v) {
      const STRUCT_OPLOT_VALLEY& val = r->valleys[v];
      if (val.baseline != owner || val.event < 0 || val.event >= r->eventCount) continue;
      // A hidden valley marks the span as edited but no longer bounds it.
      if (r->events[val.event].hidden) {
        sp.edited = true;
        continue;
      }
      sp.edited = sp.edited || EventEdited(r->events[val.event]) || val.handle.moved;
      if (val.time <= pk.apexTime) sp.from = std::max(sp.from, val.time);
      else sp.to = std::min(sp.to, val.time);
    }
  }
  for (int16_t k = 0; k < r->peakCount; ++k) {
    const Span& sp = spans[size_t(k)];
    if (sp.owner < 0 || !sp.edited) continue;
    STRUCT_OPLOT_PEAK_MARK& pk = r->peaks[k];
    // Apexes left between the same two boundaries are one peak: its area
    // is stated once, at the highest of them.
    bool highest = true;
    // A tie in apex value goes to the lower index, so one apex per span carries the area.
    for (int16_t j = 0; j < r->peakCount && highest; ++j) {
      const Span& o = spans[size_t(j)];
      if (j == k || o.owner != sp.owner || o.from != sp.from || o.to != sp.to) continue;
      const float v = r->peaks[j].apexValue;
      highest = v < pk.apexValue || (v == pk.apexValue && j > k);
    }
    if (!highest) {
      pk.area = std::nanf("");
      continue;
    }
    // The area read with the events is the integration's from before the
    // edit: the one above the new baseline, or none where the trace shown
    // does not reach the peak's ends.
    const STRUCT_OPLOT_BASELINE& bl = r->baselines[sp.owner];
    const STRUCT_OPLOT_PEAK_EVENT& start = r->events[bl.startEvent];
    const STRUCT_OPLOT_PEAK_EVENT& end = r->events[bl.endEvent];
    // A slot without a trace gets NaN. EventAreaAboveLine also returns NaN when the span runs past
    // the trace's points.
    pk.area = trace ? static_cast<float>(
                          EventAreaAboveLine(*trace, sp.from, sp.to, start.time, start.value, end.time, end.value))
                    : std::nanf("");
  }
}

// ---- Window class ---------------------------------------------------------------------------------

ATOM CCtlOPlot2::Register() { return kelt::lib::RegisterLibraryClass(kClassName, CtlOP2WndProc, kClassStyle); }
BOOL CCtlOPlot2::Unregister() { return kelt::lib::UnregisterLibraryClass(kClassName); }

LRESULT CALLBACK CtlOP2WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return kelt::overlay::ControlWindowProc<CCtlOPlot2>(hwnd, message, wParam, lParam);
}

CCtlOPlot2* CreateOPlot2Control(CWnd* parent, short id, short left, short top, short right, short bottom) {
  return kelt::overlay::CreateControl<CCtlOPlot2>(parent, id, left, top, right, bottom);
}

CCtlOPlot2::CCtlOPlot2() {
  m_teFeatureOn = 1;
  m_tileTextsClearApexMarks = 1;
}

// If OnDestroy has already run, these calls find nothing to free, because each free clears its
// pointer.
CCtlOPlot2::~CCtlOPlot2() {
  for (short i = 0; i < OPLOT_SLOTS; ++i) FreeSlotEvents(i);
  FreeTimeEvents();
  delete m_pEventMenu;
  m_pEventMenu = nullptr;
}

BEGIN_MESSAGE_MAP(CCtlOPlot2, CCtlOPlot1)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_RBUTTONDOWN()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_SETCURSOR()
ON_MESSAGE(OP2M_SETPEAKMARK, OnSetPeakMark)
ON_MESSAGE(OP2M_CLEARPEAKMARK, OnClearPeakMark)
ON_MESSAGE(OP2M_PRINT, OnPrint2)
ON_MESSAGE(OP2M_CLEAREVENTS, OnClearEvents)
ON_MESSAGE(OP2M_LOADPEAKEVENTS, OnLoadPeakEvents)
ON_MESSAGE(OP2M_HIDEPEAKEVENTS, OnHidePeakEvents)
ON_MESSAGE(OP2M_GETAPEXLIST, OnGetApexList)
ON_MESSAGE(OP2M_SETEDITMODE, OnSetEditMode)
ON_MESSAGE(OP2M_SAVEPEAKEVENTS, OnSavePeakEvents)
ON_MESSAGE(OP2M_SETDRAWOPTION, OnSetDrawOption)
ON_MESSAGE(OP2M_LOADTIMEEVENTS, OnLoadTimeEvents)
ON_MESSAGE(OP2M_CLEARTIMEEVENTS, OnClearTimeEvents)
ON_MESSAGE(OP2M_GETMENUTIMEEVENT, OnGetMenuTimeEvent)
ON_MESSAGE(OP2M_SAVETIMEEVENTS, OnSaveTimeEvents)
ON_MESSAGE(OP2M_ADDQUANTMARK, OnAddQuantMark)
ON_MESSAGE(OP2M_CLEARQUANTMARKS, OnClearQuantMarks)
ON_MESSAGE(OP2M_ENABLEPEAKSELECTION, OnEnablePeakSelection)
ON_MESSAGE(OP2M_DISABLEPEAKSELECTION, OnDisablePeakSelection)
ON_MESSAGE(OP2M_GETSELECTEDPEAKTIME, OnGetSelectedPeakTime)
ON_MESSAGE(OP2M_SETSEARCHWINDOWS, OnSetSearchWindows)
ON_MESSAGE(OP2M_ENABLEINFOPOPUPS, OnEnableInfoPopups)
ON_MESSAGE(OP2M_CLEARMANUALPEAK, OnClearManualPeak)
ON_MESSAGE(OP2M_SETMANUALPEAK, OnSetManualPeak)
END_MESSAGE_MAP()

int CCtlOPlot2::OnCreate(CREATESTRUCTA* cs) {
  const int r = CCtlOPlot1::OnCreate(cs);
  m_controlKind = 2;
  return r;
}

void CCtlOPlot2::OnDestroy() {
  DestroyPopups();
  for (short i = 0; i < OPLOT_SLOTS; ++i) FreeSlotEvents(i);
  FreeTimeEvents();
  CCtlOPlot::OnDestroy();
}

// ---- Shared helpers ----------------------------------------------------------------------------------

STRUCT_OPLOT_DRAW_EVENTS* CCtlOPlot2::SlotEvents(short slot) const {
  // An out-of-range slot gives null, so callers only need a null test.
  return slot >= 0 && slot < OPLOT_SLOTS ? m_slotEvents[slot] : nullptr;
}

void CCtlOPlot2::FreeSlotEvents(short slot) {
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(slot);
  if (!r) return;
  // A drag on the slot being freed is ended, so it stops referring to events that are about to go.
  if (slot == m_editSlot) m_dragging = 0;
  // Frees what the events point to, then the block itself, and clears the slot so that a second
  // call does nothing.
  OPLOT_FreeDrawEvents(r);
  FreeBlock(r);
  m_slotEvents[slot] = nullptr;
}

void CCtlOPlot2::FreeTimeEvents() {
  if (m_timeEvents) FreeBlock(m_timeEvents);
  m_timeEvents = nullptr;
  m_timeEventCount = 0;
  m_timeEventsRead.clear();
}

// The unread flag is cleared first, so only this call's read can set it. A negative count marks
// the method as unreadable, which is distinct from having no events. A returned block that holds
// no events is freed here.
void CCtlOPlot2::ReloadTimeEvents() {
  FreeTimeEvents();
  m_timeEventsUnread = false;
  if (!m_timeEventFile[0]) return;
  STRUCT_OPLOT_TIME_EVENT* events = nullptr;
  const int16_t n = OPLOT_ReadTimeEventsEx(m_timeEventFile, m_timeEventSection, &events);
  m_timeEventsUnread = n < 0;
  if (n > 0 && events) {
    m_timeEvents = events;
    m_timeEventCount = n;
    // m_timeEventsRead keeps its own copy of the events as they were read, separate from the block
    // itself.
    m_timeEventsRead.assign(events, events + n);
  } else if (events) {
    FreeBlock(events);
  }
}

void CCtlOPlot2::Notify(uint16_t code) {
  // After a peak-event change, the edited slot's areas are relabelled before the host is told.
  if (code == OP2N_PEAKEVENTSCHANGED) RelabelEditedPeaks(m_editSlot);
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  const WPARAM w = MAKELONG(static_cast<WORD>(::GetDlgCtrlID(m_hWnd)), code);
  // The restored-events notice is sent, so the host handles it before this returns; every other
  // notice is posted. The control ID goes in the low word and the code in the high word, as
  // WM_COMMAND notices expect.
  if (code == OP2N_TIMEEVENTSRESTORED)
    ::SendMessageA(parent, WM_COMMAND, w, reinterpret_cast<LPARAM>(m_hWnd));
  else
    ::PostMessageA(parent, WM_COMMAND, w, reinterpret_cast<LPARAM>(m_hWnd));
}

void CCtlOPlot2::RepaintIfAllowed2() {
  if (!m_noRepaint && m_hWnd) Invalidate(FALSE);
}

// ---- Host messages ------------------------------------------------------------------------------------

LRESULT CCtlOPlot2::OnSetPeakMark(WPARAM, LPARAM lParam) {
  // lParam points at the host's peak mark, which is copied whole. The mark stays invalid until it
  // is found, so a failed lookup leaves nothing highlighted.
  if (!lParam) return 0;
  std::memcpy(&m_peakMark, reinterpret_cast<const void*>(lParam), sizeof m_peakMark);
  m_peakMarkValid = 0;
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(m_peakMark.slot);
  if (!m_pOverlay || !r) return 0;
  // A nonzero mode takes the given time as it is. Mode 0 snaps to the peak found from the time and
  // takes the index of the peak with a matching apex raw time; the last match wins, and -1 means
  // none matched.
  if (m_peakMark.mode != 0) {
    m_peakMark.foundTime = m_peakMark.time;
    m_peakMarkValid = 1;
  } else {
    double t = 0;
    uint32_t raw = 0, scan = 0;
    if (!OPLOT_GetPeakInfo(m_peakMark.time, m_pOverlay, r, &t, &raw, &scan)) return 0;
    m_peakMark.foundTime = t;
    m_peakMark.foundIndex = -1;
    for (int16_t k = 0; k < r->peakCount; ++k)
      if (r->peaks[k].apexRawTime == raw) m_peakMark.foundIndex = k;
    m_peakMark.foundInfo = static_cast<int32_t>(scan);
    m_peakMarkValid = 1;
  }
  RepaintIfAllowed2();
  return 1;
}

LRESULT CCtlOPlot2::OnClearPeakMark(WPARAM, LPARAM) {
  m_peakMarkValid = 0;
  RepaintIfAllowed2();
  return 0;
}

// Also forgets the time-event file, so a later reload finds no file to read.
LRESULT CCtlOPlot2::OnClearEvents(WPARAM, LPARAM) {
  for (short i = 0; i < OPLOT_SLOTS; ++i) FreeSlotEvents(i);
  FreeTimeEvents();
  m_peakMarkValid = 0;
  m_dragging = 0;
  m_drag = Op2Drag::None;
  m_timeEventFile[0] = 0;
  m_manualPeak = 0;
  RepaintIfAllowed2();
  return 0;
}

LRESULT CCtlOPlot2::OnLoadPeakEvents(WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  STRUCT_OP2_READ_REQUEST request;
  std::memcpy(&request, reinterpret_cast<const void*>(lParam), sizeof request);
  const short slot = request.slot;
  if (slot < 0 || slot >= OPLOT_SLOTS) return 0;
  // The host's path need not end inside its field.
  char path[sizeof request.path + 1] = {};
  std::memcpy(path, request.path, sizeof request.path);
  // The old events are freed before the new read, so a failed read leaves the slot empty rather
  // than stale.
  FreeSlotEvents(slot);
  m_manualPeak = 0;
  auto* r = static_cast<STRUCT_OPLOT_DRAW_EVENTS*>(AllocBlock(sizeof(STRUCT_OPLOT_DRAW_EVENTS)));
  if (!r) return 0;
  // On failure, whatever the read allocated is freed together with the block.
  if (!OPLOT_ReadDrawEvents(path, slot, r)) {
    OPLOT_FreeDrawEvents(r);
    FreeBlock(r);
    return 0;
  }
  // Loaded events are shown at once. OnHidePeakEvents clears this flag without freeing the events.
  r->hasEvents = 1;
  m_slotEvents[slot] = r;
  DetectManualPeak(slot);
  RelabelEditedPeaks(slot);
  RepaintIfAllowed2();
  return 1;
}

// Looks for the first manual start, the first manual end after it, and a manual apex between the
// two. If any of the three is missing, nothing changes. Otherwise the apex's time and value become
// the manual peak, and an area label is added at it when an overlay and labels exist.
void CCtlOPlot2::DetectManualPeak(short slot) {
  const STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(slot);
  if (!r || !r->events) return;
  int start = -1, end = -1, apex = -1;
  for (int i = 0; i < r->eventCount && start < 0; ++i)
    if (r->events[i].code == OP2_EVENT_MANUAL_START) start = i;
  for (int i = start + 1; start >= 0 && i < r->eventCount && end < 0; ++i)
    if (r->events[i].code == OP2_EVENT_MANUAL_END) end = i;
  for (int i = start + 1; end >= 0 && i < end && apex < 0; ++i)
    if (r->events[i].code == OP2_EVENT_MANUAL_APEX) apex = i;
  if (apex < 0) return;
  m_manualPeak = 1;
  m_manualPeakTime = r->events[apex].time;
  m_manualPeakValue = r->events[apex].value;
  // The manual peak's area, between its start and end, labelled at its apex.
  if (!m_pOverlay || !m_pLabels) return;
  CZoomAreaCount area;
  // Each step runs only if the previous one succeeded, and the label is added only when all four
  // have.
  if (area.Init(m_pOverlay, m_pLabels, r->events[start].time, r->events[end].time, r->events[start].value,
                r->events[end].value, slot, 1, 1, m_filtering, &m_prefs) &&
      area.OrderRange() && area.FindStretchesAboveLine() && area.SumAreas())
    area.AddApexAreaLabel(1);
}

LRESULT CCtlOPlot2::OnHidePeakEvents(WPARAM wParam, LPARAM) {
  // A pending time-event wait is cancelled even when the slot is refused.
  TE_CancelWaitingMode();
  if (!ValidSlot(wParam)) return 0;
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(static_cast<short>(wParam));
  if (!r) return 0;
  r->hasEvents = 0;
  RepaintIfAllowed2();
  return 1;
}

LRESULT CCtlOPlot2::OnGetApexList(WPARAM wParam, LPARAM lParam) {
  if (!ValidSlot(wParam) || !lParam) return 0;
  const STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(static_cast<short>(wParam));
  auto* out = reinterpret_cast<STRUCT_OP2_APEX_LIST*>(lParam);
  if (!r || !r->peaks || r->peakCount <= 0) return 0;
  // The host receives a pointer into the control's own peak array. It stays valid only until the
  // slot's events are freed or reloaded.
  out->count = r->peakCount;
  out->list = r->peaks;
  return 1;
}

LRESULT CCtlOPlot2::OnSetEditMode(WPARAM wParam, LPARAM lParam) {
  // Modes 0 to 4 index kStripLines. Any other mode is refused before any state changes.
  if (!ValidSlot(wParam) || lParam < 0 || lParam > 4) return 0;
  DestroyPopups();
  m_dragging = 0;
  m_drag = Op2Drag::None;
  m_editSlot = static_cast<int16_t>(wParam);
  m_editMode = static_cast<int16_t>(lParam);
  m_eventStripLines = kStripLines[m_editMode];
  RepaintIfAllowed2();
  return 1;
}

LRESULT CCtlOPlot2::OnSavePeakEvents(WPARAM wParam, LPARAM) {
  if (!ValidSlot(wParam)) return 0;
  return SavePeakEvents(static_cast<short>(wParam));
}

LRESULT CCtlOPlot2::OnSetDrawOption(WPARAM wParam, LPARAM lParam) {
  if (!ValidSlot(wParam)) return 0;
  STRUCT_OPLOT_DRAW_EVENTS* r = SlotEvents(static_cast<short>(wParam));
  if (!r) return 0;
  r->showAreaLabels = static_cast<int16_t>(lParam);
  RepaintIfAllowed2();
  return 1;
}

LRESULT CCtlOPlot2::OnLoadTimeEvents(WPARAM wParam, LPARAM lParam) {
  TE_CancelWaitingMode();
  // wParam carries the section and lParam the path, both as NUL-terminated strings.
  const char* section = reinterpret_cast<const char*>(wParam);
  const char* path = reinterpret_cast<const char*>(lParam);
  // Names that do not fit the fields are refused, not cut.
  if (!section || !path || std::strlen(section) >= sizeof m_timeEventSection ||
      std::strlen(path) >= sizeof m_timeEventFile)
    return 0;
  FreeTimeEvents();
  std::strcpy(m_timeEventSection, section);
  std::strcpy(m_timeEventFile, path);
  ReloadTimeEvents();
  RepaintIfAllowed2();
  // Events that could not be read are no method without events.
  return m_timeEventsUnread ? -1 : m_timeEventCount;
}

LRESULT CCtlOPlot2::OnClearTimeEvents(WPARAM, LPARAM) {
  FreeTimeEvents();
  m_timeEventSection[0] = 0;
  m_timeEventFile[0] = 0;
  RepaintIfAllowed2();
  return 0;
}

LRESULT CCtlOPlot2::OnGetMenuTimeEvent(WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  *reinterpret_cast<int16_t*>(lParam) = m_menuTimeEvent;
  return m_menuTimeEvent >= 0 && m_menuTimeEvent < m_timeEventCount ? 1 : 0;
}

LRESULT CCtlOPlot2::OnSaveTimeEvents(WPARAM, LPARAM) { return SaveTimeEvents(); }

LRESULT CCtlOPlot2::OnAddQuantMark(WPARAM wParam, LPARAM lParam) {
  // A fifth mark has no place: refused.
  if (!lParam || !ValidSlot(wParam) || m_quantMarkCount >= OP2_QUANT_MARKS) return 0;
  const auto* q = reinterpret_cast<const STRUCT_OP2_QUANT_MARK_REQUEST*>(lParam);
  STRUCT_OP2_QUANT_MARK& m = m_quantMarks[m_quantMarkCount++];
  m = {};
  // Kind 1 places the mark at a scan point and kind 2 at a time, and the field that is not used is
  // zeroed. The label is copied whole and its last byte forced to NUL.
  m.kind = q->byPoint ? 1 : 2;
  m.point = q->byPoint ? q->point : 0;
  m.time = q->byPoint ? 0 : q->time;
  std::memcpy(m.label, q->label, sizeof m.label);
  m.label[sizeof m.label - 1] = 0;
  m.slot = static_cast<int16_t>(wParam);
  RepaintIfAllowed2();
  return 1;
}

LRESULT CCtlOPlot2::OnClearQuantMarks(WPARAM, LPARAM) {
  m_quantMarkCount = 0;
  RepaintIfAllowed2();
  return 0;
}

LRESULT CCtlOPlot2::OnEnablePeakSelection(WPARAM, LPARAM lParam) {
  // Any earlier choice is forgotten whenever selection is switched on or off; a null lParam
  // switches it off.
  m_peakSelected = 0;
  m_peakRejected = 0;
  if (!lParam) {
    m_peakSelectionOn = 0;
  } else {
    std::memcpy(&m_peakSelection, reinterpret_cast<const void*>(lParam), sizeof m_peakSelection);
    m_peakSelectionOn = 1;
  }
  RepaintIfAllowed2();
  return 0;
}

LRESULT CCtlOPlot2::OnDisablePeakSelection(WPARAM, LPARAM) {
  m_peakSelectionOn = 0;
  m_peakSelected = 0;
  m_peakRejected = 0;
  RepaintIfAllowed2();
  return 0;
}

LRESULT CCtlOPlot2::OnGetSelectedPeakTime(WPARAM, LPARAM lParam) {
  if (!m_peakSelected || !lParam) return 0;
  *reinterpret_cast<double*>(lParam) = m_selectedPeakTime;
  return 1;
}

LRESULT CCtlOPlot2::OnSetSearchWindows(WPARAM, LPARAM lParam) {
  if (!lParam) {
    m_searchWindowsOn = 0;
  } else {
    std::memcpy(&m_searchWindows, reinterpret_cast<const void*>(lParam), sizeof m_searchWindows);
    m_searchWindowsOn = 1;
  }
  RepaintIfAllowed2();
  return 0;
}

LRESULT CCtlOPlot2::OnEnableInfoPopups(WPARAM wParam, LPARAM) {
  m_popupsEnabled = static_cast<int16_t>(wParam);
  // Switching popups off also closes any that are open.
  if (!m_popupsEnabled) DestroyPopups();
  return 0;
}

LRESULT CCtlOPlot2::OnClearManualPeak(WPARAM, LPARAM) {
  m_manualPeak = 0;
  return 0;
}

LRESULT CCtlOPlot2::OnSetManualPeak(WPARAM, LPARAM lParam) {
  if (!lParam) {
    m_manualPeak = 0;
    return 0;
  }
  const auto* p = reinterpret_cast<const STRUCT_OP2_MANUAL_PEAK*>(lParam);
  m_manualPeak = 1;
  m_manualPeakTime = p->time;
  m_manualPeakValue = p->value;
  return 0;
}

// ---- Painting and printing --------------------------------------------------------------------------

void CCtlOPlot2::DrawSlotEvents(HDC dc, const STRUCT_OVER_SIZES* sizes, int16_t xOffset, int16_t yOffset, bool print,
                                bool selection) {
  // Each slot's highlight, mark and strip settings are rewritten from the control's state before
  // drawing, so nothing carries over from an earlier draw.
  SVW_OVERLAY* o = m_pOverlay;
  if (!dc || !o || !sizes) return;
  for (short slot = 0; slot < OPLOT_SLOTS; ++slot) {
    STRUCT_OPLOT_DRAW_EVENTS* r = m_slotEvents[slot];
    if (!r || !r->hasEvents) continue;
    r->highlightEnabled = 0;
    r->highlightIndex = -1;
    r->callerValue = -1.0;
    r->groupValid = 0;
    if (m_peakMarkValid && m_peakMark.slot == slot) {
      // Mode 0 highlights the found peak by its index and time. Other modes mark a group between
      // the mark's range ends around its time.
      if (m_peakMark.mode == 0) {
        r->highlightEnabled = 1;
        r->highlightIndex = static_cast<int16_t>(m_peakMark.foundIndex);
        r->callerValue = m_peakMark.foundTime;
      } else {
        r->groupValid = 1;
        r->focusTime = m_peakMark.time;
        r->groupStart = m_peakMark.rangeStart;
        r->groupEnd = m_peakMark.rangeEnd;
      }
    }
    // Peak-selection marks appear only when the caller allows them: painting passes true and
    // printing passes false.
    const bool choose = selection && m_peakSelectionOn;
    r->markEnabled = choose ? 1 : 0;
    r->markMode = m_peakSelection.selector;
    r->markThresholdA = m_peakSelection.thresholdA;
    r->markThresholdB = m_peakSelection.thresholdB;
    r->selectedApexValid = 0;
    r->fillSelectedMark = 0;
    if (choose && m_peakSelected && m_selectedPeak >= 0 && m_selectedPeak < r->peakCount && r->peaks) {
      r->selectedApexValid = 1;
      r->selectedApexRaw = r->peaks[m_selectedPeak].apexRawTime;
      r->fillSelectedMark = 1;
    }
    // The strips lie under the shared time axis: only the edited slot's are drawn.
    const bool edited = slot == m_editSlot;
    r->showPeakStrip = edited && (m_editMode == 1 || m_editMode == 2) ? 1 : 0;
    r->showTimeStrip = edited && m_editMode >= 2 ? 1 : 0;
    // Only the edited slot receives the time events; every other slot gets none.
    OPLOT_DrawAllPeakEvents(dc, o, sizes, xOffset, yOffset, &m_prefs.ctrlFont, r, edited ? m_timeEvents : nullptr,
                            edited ? m_timeEventCount : 0, -1);
  }
  if (m_searchWindowsOn)
    OPLOT_DrawSearchAndIntegrationWindows(dc, o, sizes, m_searchWindows.slot, m_searchWindows.time,
                                          m_searchWindows.searchWindow, m_searchWindows.integrationWindow,
                                          &m_prefs.ctrlFont);
  // Quant marks are drawn last, over the events and the windows.
  DrawQuantMarks(dc, sizes, print);
}

// Draws each mark as a vertical bar with a short cross tick at each end, centred on the trace's
// value at the mark's time, with its label under the lower tick. Marks not strictly inside the
// visible time range, and marks whose position cannot be found, are skipped.
void CCtlOPlot2::DrawQuantMarks(HDC dc, const STRUCT_OVER_SIZES* sizes, bool print) {
  const SVW_OVERLAY* o = m_pOverlay;
  if (!o) return;
  const double rs = o->tail.viewStart, re = o->tail.viewEnd;
  double drawnTimes[OP2_QUANT_MARKS] = {};
  int16_t drawnSlots[OP2_QUANT_MARKS] = {};
  int drawn = 0;
  // The tick's half-width is a quarter of the char width, times 3. For example, a char width of 8
  // gives 6 pixels on each side.
  const int tickHalf = (sizes->charWidth >> 2) * 3;
  for (int k = 0; k < m_quantMarkCount; ++k) {
    const STRUCT_OP2_QUANT_MARK& m = m_quantMarks[k];
    if (m.slot < 0 || m.slot >= OPLOT_SLOTS) continue;
    int32_t l = 0, b = 0, r = 0, t = 0;
    if (!OPLOT_GetChromatogramArea(o, sizes, m.slot, &l, &b, &r, &t)) continue;
    double time = m.time;
    if (m.kind == 1) {
      STRUCT_WORK_FILE* wf = o->slots[m.slot].workFile;
      if (m.point <= 0 || !wf) continue;
      // Point numbers count from the work file's first scan. For example, point 105 with firstScan
      // 100 reads index 5; points before the first scan are skipped.
      const int64_t index = int64_t(m.point) - int64_t(wf->msInfo.firstScan);
      if (index < 0 || !GetTimeOfPoint(wf, static_cast<uint32_t>(index), &time)) continue;
    }
    if (!(time > rs && time < re)) continue;
    double at = 0, value = 0;
    int32_t x = 0, y = 0;
    if (!OPLOT_GetInterpolatedValueFromTime(o, m.slot, time, &at, &value) ||
        !OPLOT_GetXPixelFromTime(time, o, sizes, 0, &x) || !OPLOT_GetYPixelFromValue(value, m.slot, o, sizes, 0, &y))
      continue;
    // A second mark on the same slot within 0.001 of a time already drawn gets half the height, so
    // both stay visible. For example, a plot area 160 pixels high gives 20, then 10.
    int half = (b - t) / 8;
    for (int j = 0; j < drawn; ++j)
      if (drawnSlots[j] == m.slot && std::fabs(drawnTimes[j] - time) <= 0.001) half = (b - t) / 16;
    drawnTimes[drawn] = time;
    drawnSlots[drawn++] = m.slot;
    const int width = print ? 2 * m_thickPenWidth : 2;
    HPEN pen = CreatePen(PS_SOLID, width, sizes->params.colors[CHRO_COLOR_PLOT0 + m.slot]);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, y + half, nullptr);
    LineTo(dc, x, y - half);
    MoveToEx(dc, x - tickHalf, y + half, nullptr);
    LineTo(dc, x + tickHalf, y + half);
    MoveToEx(dc, x - tickHalf, y - half, nullptr);
    LineTo(dc, x + tickHalf, y - half);
    SelectObject(dc, old);
    DeleteObject(pen);
    if (m.label[0]) {
      // When printing, the DC's current font is kept. On screen, the control font is created and
      // deleted here.
      HFONT font = print ? nullptr : CreateFontIndirectA(&m_prefs.ctrlFont);
      HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
      const UINT align = SetTextAlign(dc, TA_CENTER | TA_TOP);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, sizes->params.colors[CHRO_COLOR_AXES]);
      TextOutA(dc, x, y + half, m.label, static_cast<int>(std::strlen(m.label)));
      // The alignment and the font are put back, so later drawing on the shared DC is unaffected.
      SetTextAlign(dc, align);
      if (oldFont) SelectObject(dc, oldFont);
      if (font) DeleteObject(font);
    }
  }
}

void CCtlOPlot2::OnPaint() {
  // The spectrum markers are drawn over the events, not under them.
  int16_t kept[OPLOT_SPT_WINDOWS][OPLOT_SPT_PLACES];
  for (int w = 0; w < OPLOT_SPT_WINDOWS; ++w)
    for (int s = 0; s < OPLOT_SPT_PLACES; ++s) {
      kept[w][s] = m_SptMarkers[w][s].set;
      // The set flags are saved and cleared so that the base paint leaves the markers out. restore
      // puts them back on every path, including a failed start.
      m_SptMarkers[w][s].set = 0;
    }
  auto restore = [&] {
    for (int w = 0; w < OPLOT_SPT_WINDOWS; ++w)
      for (int s = 0; s < OPLOT_SPT_PLACES; ++s) m_SptMarkers[w][s].set = kept[w][s];
  };
  if (!StartPaintOP()) {
    restore();
    return;
  }
  PaintOP1();
  restore();
  if (m_pMemDC && m_pOverlay && m_bSizesValid) {
    DrawMarkers(m_pMemDC, 0, &m_Sizes, 0, m_plotHeight, static_cast<short>(m_Sizes.params.top), m_charWidth,
                m_charHeight);
    DrawSlotEvents(m_pMemDC->GetSafeHdc(), &m_Sizes, m_plotLeft, m_plotTop, false, true);
  }
  // The mouse hit tolerances follow the size of the drawn marks and are never below 2 pixels.
  m_hitX = static_cast<int16_t>(std::max(2, kelt::events::MarkHalfWidth(&m_Sizes)));
  m_hitY = static_cast<int16_t>(std::max(2, kelt::events::MarkHalfHeight(&m_Sizes)));
  EndPaintOP();
}

LRESULT CCtlOPlot2::OnPrint2(WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  auto* record = reinterpret_cast<STRUCT_OPLOT_PRINT_PLOT*>(lParam);
  // The base class's print step runs before this class's own. The events are then drawn on the
  // printer DC with no offset, no selection marks and print pen widths.
  PrintOpen();
  CCtlOPlot::PrintAdd(record);
  PrintAdd(record);
  if (record->drawn && m_pOverlay && record->dc && record->dc->GetSafeHdc())
    DrawSlotEvents(record->dc->GetSafeHdc(), &record->sizes, 0, 0, true, false);
  PrintClose(record);
  // The drawing left the page's positions in the records: the screen's come back before the next click.
  if (m_hWnd && !m_noRepaint) {
    // UpdateWindow repaints at once instead of waiting for the message queue.
    Invalidate(FALSE);
    ::UpdateWindow(m_hWnd);
  }
  return 1;
}
