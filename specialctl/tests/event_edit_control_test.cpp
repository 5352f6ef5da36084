// The integration-event editing control driven as a user drives it: a
// processed run's peak events and its method's time events loaded by
// message, valleys and time events dragged, added, deleted and restored
// with the mouse and the context menu, and the edits saved into the files
// (also when the save is killed part way or refused).
#include "specialctl/event_edit_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/data_points.h"
#include "common/tests/kelt_test_root.h"
#include "fixtures/msfixtures.h"
#include "holbrin/dh_engine.h"
#include "holbrin/dh_event_edit.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "plotengine/label_manager.h"
#include "reportmakers/text_only_pages.h"
#include "testing/read_failure_sweep.h"
#include "testing/section_bytes.h"
#include "reportpages/msr_functions.h"
#include "specialctl/information_windows.h"
#include "specialctl/tests/host_window.h"
#include "testing/another_program_saves.h"
#include "testing/golden_window.h"
#include "testing/started_together.h"
#include "testing/trace_area.h"
#include "uikit/overlay_messages.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_script.h"

namespace {

constexpr char kRun[] = "C:\\Data\\WATER.KMS";
constexpr char kMethod[] = "C:\\Data\\WATER.MTH";

std::vector<DH_PEAK_EVENT> StoredEvents(uint16_t id, uint16_t address) {
  std::vector<DH_PEAK_EVENT> out;
  HDHTABLE t = OpenDHEventListReadOnly(kRun, id, address, "1");
  if (!t) return out;
  out.resize(size_t(std::max<int16_t>(CountDHEvents(t), 0)));
  for (size_t i = 0; i < out.size(); ++i) ReadDHEvent(t, int16_t(i), &out[i], 1, 1.0f);
  CloseReadSection(t);
  return out;
}

std::vector<DH_BASELINE> StoredBaselines(uint16_t id, uint16_t address) {
  std::vector<DH_BASELINE> out;
  HDHTABLE t = OpenDHBaselineList(kRun, id, address, "1");
  if (!t) return out;
  out.resize(size_t(std::max<int16_t>(CountDHBaselines(t), 0)));
  for (size_t i = 0; i < out.size(); ++i) ReadDHBaseline(t, int16_t(i), &out[i], 1);
  EXPECT_TRUE(CloseSection(t));
  return out;
}

class EventEditControlTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kRun, kMethod, msfix::DHPlan{}, &truth));
    ASSERT_TRUE(BuildDHSectionName(section, "TimeEvents", truth.moduleId, truth.moduleAddress, "1"));
    host = std::make_unique<HostWindow>();
    w = CreateWindowExA(0, "KELT_OP2", "", WS_CHILD | WS_VISIBLE, 0, 0, 900, 520, host->hwnd,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    c = static_cast<CCtlOPlot2*>(static_cast<CCtlOPlot*>(GetPropA(w, "X")));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_controlKind, 2);
    STRUCT_OPLOT_DISPLAY_FILE r{};
    std::strcpy(r.path, kRun);
    ASSERT_EQ(SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r)), 1);
    ASSERT_EQ(LoadPeakEvents(), 1);
    ASSERT_GT(SendMessageA(w, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(section),
                           reinterpret_cast<LPARAM>(kMethod)),
              0);
    SetMode(2);
  }
  void TearDown() override {
    if (IsWindow(w)) DestroyWindow(w);
    host.reset();
    win::script::PumpUntilIdle();
    KeltRootTest::TearDown();
  }
  LRESULT LoadPeakEvents() {
    STRUCT_OP2_READ_REQUEST q{};
    std::strcpy(q.path, kRun);
    q.slot = 0;
    return SendMessageA(w, OP2M_LOADPEAKEVENTS, 0, reinterpret_cast<LPARAM>(&q));
  }
  void SetMode(int mode) {
    ASSERT_EQ(SendMessageA(w, OP2M_SETEDITMODE, 0, mode), 1);
    Paint();
  }
  void Paint() {
    InvalidateRect(w, nullptr, FALSE);
    win::script::PumpUntilIdle();
    ASSERT_TRUE(c->m_bSizesValid);
  }
  STRUCT_OPLOT_DRAW_EVENTS* Events() const { return c->SlotEvents(0); }
  // The client point of a time in the middle of a strip.
  POINT StripPoint(double time, bool timeStrip) const {
    RECT r{};
    EXPECT_TRUE(timeStrip ? c->TimeStripRect(&r) : c->PeakStripRect(&r));
    int32_t x = 0;
    EXPECT_TRUE(OPLOT_GetXPixelFromTime(time, c->m_pOverlay, &c->m_Sizes, 0, &x));
    return {x + c->m_plotLeft, (r.top + r.bottom) / 2};
  }
  // The valley drawn on the plot with a moveable neighbourhood, or -1.
  int DrawnValley() const {
    const STRUCT_OPLOT_DRAW_EVENTS* r = Events();
    for (int v = 0; v < r->valleyCount; ++v)
      if (r->valleys[v].handle.drawn) return v;
    return -1;
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const HostCommand& h : HostWindow::Commands())
      if (h.from == w) codes.push_back(h.code);
    return codes;
  }
  int16_t StoredTimeEventCount() const {
    HSECTION s = OpenDHSection(kMethod, truth.moduleId, truth.moduleAddress, "1");
    const int16_t n = s ? CountDHItems(s) : -1;
    if (s) {
      EXPECT_TRUE(CloseSection(s));
    }
    return n;
  }
  void RightClickAndChoose(POINT p, UINT id) {
    win::script::ChooseNextMenuItem(id);
    win::script::Click(w, p.x, p.y, win::script::Button::Right);
    win::script::PumpUntilIdle();
  }

  msfix::DHTruth truth;
  char section[80] = {};
  std::unique_ptr<HostWindow> host;
  HWND w = nullptr;
  CCtlOPlot2* c = nullptr;
};

TEST_F(EventEditControlTest, LoadsTheRunsEventsAndKeepsRoomForTheStripsOfEachMode) {
  const STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(size_t(+r->eventCount), truth.events.size());
  EXPECT_EQ(size_t(+r->baselineCount), truth.baselines.size());
  EXPECT_EQ(size_t(c->m_timeEventCount), truth.timeEvents.size());
  STRUCT_OP2_APEX_LIST apexes{};
  EXPECT_EQ(SendMessageA(w, OP2M_GETAPEXLIST, 0, reinterpret_cast<LPARAM>(&apexes)), 1);
  EXPECT_EQ(apexes.count, +r->peakCount);
  EXPECT_EQ(SendMessageA(w, OP2M_GETAPEXLIST, 1, reinterpret_cast<LPARAM>(&apexes)), 0);

  struct Case {
    int mode;
    int lines;
    bool peakStrip, timeStrip;
  } cases[] = {{0, 0, false, false}, {1, 2, true, false}, {2, 4, true, true}, {3, 3, false, true}, {4, 3, false, true}};
  for (const Case& k : cases) {
    SetMode(k.mode);
    RECT strip{};
    EXPECT_EQ(c->m_eventStripLines, k.lines) << k.mode;
    EXPECT_EQ(c->PeakStripRect(&strip), k.peakStrip) << k.mode;
    EXPECT_EQ(c->TimeStripRect(&strip), k.timeStrip) << k.mode;
  }
  EXPECT_EQ(SendMessageA(w, OP2M_SETEDITMODE, 0, 5), 0);
  EXPECT_EQ(SendMessageA(w, OP2M_SETEDITMODE, 20, 1), 0);
}

TEST_F(EventEditControlTest, HostMessagesRefuseWhatDoesNotFit) {
  // Slots outside 0..19 and slots without events.
  for (WPARAM slot : {WPARAM(1), WPARAM(19), WPARAM(20), WPARAM(65535)}) {
    EXPECT_EQ(SendMessageA(w, OP2M_HIDEPEAKEVENTS, slot, 0), 0) << slot;
    EXPECT_EQ(SendMessageA(w, OP2M_SETDRAWOPTION, slot, 1), 0) << slot;
    EXPECT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, slot, 0), 0) << slot;
  }
  // Names longer than their fields are refused, and the loaded events stay.
  const std::string longSection(40, 'S'), longPath(260, 'p');
  EXPECT_EQ(SendMessageA(w, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(longSection.c_str()),
                         reinterpret_cast<LPARAM>(kMethod)),
            0);
  EXPECT_EQ(SendMessageA(w, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(section),
                         reinterpret_cast<LPARAM>(longPath.c_str())),
            0);
  EXPECT_STREQ(c->m_timeEventFile, kMethod);
  // Four quantitation marks, no fifth.
  STRUCT_OP2_QUANT_MARK_REQUEST q{};
  q.time = truth.compounds[0].retentionTime;
  std::strcpy(q.label, "Q");
  for (int i = 0; i < OP2_QUANT_MARKS; ++i) EXPECT_EQ(SendMessageA(w, OP2M_ADDQUANTMARK, 0, LPARAM(&q)), 1);
  EXPECT_EQ(SendMessageA(w, OP2M_ADDQUANTMARK, 0, LPARAM(&q)), 0);
  EXPECT_EQ(c->m_quantMarkCount, OP2_QUANT_MARKS);
  Paint();
  // A damaged request path is read as a path that ends in its field.
  STRUCT_OP2_READ_REQUEST bad{};
  std::memset(bad.path, 'x', sizeof bad.path);
  EXPECT_EQ(SendMessageA(w, OP2M_LOADPEAKEVENTS, 0, reinterpret_cast<LPARAM>(&bad)), 0);
  EXPECT_EQ(Events(), nullptr);
}

// The method's time events are loaded whole, or the load says it could
// not read them (-1): a failed read is no method without events.
TEST_F(EventEditControlTest, TimeEventsAreLoadedWholeOrTheLoadSaysItFailed) {
  for (const bool onlyThatRead : {false, true}) {
    SCOPED_TRACE(onlyThatRead ? "only that read fails" : "that read and every later one fails");
    const std::string whole = testing_support::EveryReadFails(
        [&] {
          const LRESULT n = SendMessageA(w, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(section),
                                         reinterpret_cast<LPARAM>(kMethod));
          if (n < 0) return testing_support::ReadTry{true, ""};
          testing_support::ReadTry t;
          t.output = std::to_string(n) + " events";
          for (int i = 0; i < c->m_timeEventCount; ++i)
            t.output += " " + std::to_string(c->m_timeEvents[i].time) + "/" + std::to_string(c->m_timeEvents[i].type);
          return t;
        },
        {1, 4096, 65536}, {}, true, onlyThatRead);
    EXPECT_NE(whole.rfind("0 events", 0), 0u) << whole;
  }
}

TEST_F(EventEditControlTest, ADraggedValleyIsSavedWithItsOriginalPlaceAndRestoredBack) {
  SetMode(1);
  const int v = DrawnValley();
  ASSERT_GE(v, 0);
  STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  const int16_t event = r->valleys[v].event;
  const uint32_t before = r->events[event].rawTime;
  const POINT from = StripPoint(r->valleys[v].time, false);
  HostWindow::Commands().clear();
  win::script::Drag(w, from, {from.x + 3, from.y}, 3);
  win::script::PumpUntilIdle();
  r = Events();
  EXPECT_TRUE(+r->events[event].moved);
  EXPECT_NE(+r->events[event].rawTime, before);
  EXPECT_LE(+r->valleys[v].time, +r->valleys[v].handle.maxTime);
  EXPECT_GE(+r->valleys[v].time, +r->valleys[v].handle.minTime);
  EXPECT_EQ(Codes(), std::vector<int>{OP2N_PEAKEVENTSCHANGED});
  const uint32_t moved = r->events[event].rawTime;

  ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
  std::vector<DH_PEAK_EVENT> stored = StoredEvents(truth.moduleId, truth.moduleAddress);
  ASSERT_EQ(stored.size(), truth.events.size());
  EXPECT_EQ(+stored[size_t(event)].rawTime, moved);
  EXPECT_EQ(+stored[size_t(event)].edited, 1);
  EXPECT_EQ(+stored[size_t(event)].originalRawTime, before);

  // Restore from the context menu on the moved valley, then save: the file forgets the edit.
  Paint();
  r = Events();
  const STRUCT_OPLOT_VALLEY& val = r->valleys[v];
  ASSERT_TRUE(+val.handle.drawn);
  RightClickAndChoose({val.handle.x + c->m_plotLeft, val.handle.y + c->m_plotTop}, OP2_CMD_RESTORE);
  const auto menus = win::script::MenuLog();
  ASSERT_FALSE(menus.empty());
  ASSERT_EQ(menus.back().items.size(), 1u);
  EXPECT_EQ(menus.back().items[0].text, "Restore Valley");
  EXPECT_EQ(+Events()->events[event].rawTime, before);
  ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
  stored = StoredEvents(truth.moduleId, truth.moduleAddress);
  EXPECT_EQ(+stored[size_t(event)].rawTime, before);
  EXPECT_EQ(+stored[size_t(event)].edited, 0);
  EXPECT_EQ(+stored[size_t(event)].originalRawTime, 0u);
}

TEST_F(EventEditControlTest, AnAddedValleyIsInsertedInTimeOrderAndThePeakTableRenumbered) {
  SetMode(1);
  STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  ASSERT_GT(+r->baselineCount, 0);
  // Inside the last peak, half way between its start and its apex.
  const int b = r->baselineCount - 1;
  const double t = r->baselines[b].startTime + 0.3 * (r->baselines[b].endTime - r->baselines[b].startTime);
  const std::vector<DH_BASELINE> oldTable = StoredBaselines(truth.moduleId, truth.moduleAddress);
  HostWindow::Commands().clear();
  RightClickAndChoose(StripPoint(t, false), OP2_CMD_ADD_VALLEY);
  r = Events();
  ASSERT_EQ(size_t(+r->eventCount), truth.events.size() + 1);
  EXPECT_EQ(+r->events[r->eventCount - 1].controlFlag, 1);
  EXPECT_EQ(Codes(), std::vector<int>{OP2N_PEAKEVENTSCHANGED});

  ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
  const std::vector<DH_PEAK_EVENT> stored = StoredEvents(truth.moduleId, truth.moduleAddress);
  ASSERT_EQ(stored.size(), truth.events.size() + 1);
  for (size_t i = 1; i < stored.size(); ++i) EXPECT_LE(+stored[i - 1].rawTime, +stored[i].rawTime) << i;
  size_t at = 0;
  while (at < stored.size() && stored[at].code != OP2_EVENT_VALLEY) ++at;
  int added = 0;
  for (const DH_PEAK_EVENT& e : stored) added += e.edited == DH_EVENT_ADDED && e.code == OP2_EVENT_VALLEY ? 1 : 0;
  EXPECT_EQ(added, 1);
  // Entries before the new event keep their numbers; those at or after it move up by one.
  const std::vector<DH_BASELINE> table = StoredBaselines(truth.moduleId, truth.moduleAddress);
  ASSERT_EQ(table.size(), oldTable.size());
  const int16_t inserted = [&] {
    for (size_t i = 0; i < stored.size(); ++i)
      if (stored[i].edited == DH_EVENT_ADDED && stored[i].originalRawTime == stored[i].rawTime) return int16_t(i + 1);
    return int16_t(0);
  }();
  ASSERT_GT(inserted, 0);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(+table[i].startEvent, +oldTable[i].startEvent + (+oldTable[i].startEvent >= inserted ? 1 : 0)) << i;
    EXPECT_EQ(+table[i].endEvent, +oldTable[i].endEvent + (+oldTable[i].endEvent >= inserted ? 1 : 0)) << i;
  }
  // The control reads the file again: nothing is pending, a second save adds nothing.
  ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
  EXPECT_EQ(StoredEvents(truth.moduleId, truth.moduleAddress).size(), truth.events.size() + 1);
}

TEST_F(EventEditControlTest, DeletingAValleyKeepsTheOtherValleysAndTheLastPeak) {
  STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  ASSERT_GE(+r->baselineCount, 2);
  // A valley that ends a peak in the middle merges it with the next one.
  const int16_t middle = r->baselines[0].endEvent;
  const int16_t before = r->baselineCount;
  const double lastEnd = r->baselines[before - 1].endTime;
  c->m_menuValleyEvent = middle;
  SendMessageA(w, WM_COMMAND, OP2_CMD_DELETE_VALLEY, 0);
  r = Events();
  EXPECT_TRUE(+r->events[middle].hidden);
  EXPECT_EQ(+r->baselineCount, before - 1);
  EXPECT_EQ(+r->baselines[r->baselineCount - 1].endTime, lastEnd);
  for (int v = 0; v < r->valleyCount; ++v) {
    const STRUCT_OPLOT_VALLEY& val = r->valleys[v];
    ASSERT_LT(+val.baseline, +r->baselineCount) << v;
    if (val.event != middle) {
      EXPECT_FALSE(+r->events[val.event].hidden) << v;
    }
  }
  // The valley ending the last peak: the peak stays.
  c->m_menuValleyEvent = r->baselines[r->baselineCount - 1].endEvent;
  SendMessageA(w, WM_COMMAND, OP2_CMD_DELETE_VALLEY, 0);
  EXPECT_EQ(+Events()->baselineCount, before - 1);
  int hidden = 0;
  for (int i = 0; i < Events()->eventCount; ++i) hidden += Events()->events[i].hidden ? 1 : 0;
  EXPECT_EQ(hidden, 2);
}

TEST_F(EventEditControlTest, PeakChoiceCommandsSetTheSelectionAndTellTheHost) {
  struct Case {
    UINT id;
    int16_t selected, rejected;
    int code;
  } cases[] = {{OP2_CMD_SELECT_PEAK, 1, 0, OP2N_SELECTPEAK},
               {OP2_CMD_USE_ORIGINAL_PEAK, 0, 0, OP2N_USEORIGINALPEAK},
               {OP2_CMD_REJECT_PEAK, 0, 1, OP2N_REJECTPEAK},
               // Back to the method's integration: neither chosen nor rejected.
               {OP2_CMD_RESTORE_METHOD, 0, 0, OP2N_RESTOREMETHODINTEGRATION}};
  for (const Case& k : cases) {
    c->m_peakSelected = 1;
    c->m_peakRejected = 1;
    c->m_menuPeak = 0;
    HostWindow::Commands().clear();
    SendMessageA(w, WM_COMMAND, k.id, 0);
    win::script::PumpUntilIdle();
    EXPECT_EQ(c->m_peakSelected, k.selected) << k.id;
    EXPECT_EQ(c->m_peakRejected, k.rejected) << k.id;
    EXPECT_EQ(Codes(), std::vector<int>{k.code}) << k.id;
  }
  double t = 0;
  c->m_peakSelected = 0;
  EXPECT_EQ(SendMessageA(w, OP2M_GETSELECTEDPEAKTIME, 0, reinterpret_cast<LPARAM>(&t)), 0);
  SendMessageA(w, WM_COMMAND, OP2_CMD_SELECT_PEAK, 0);
  EXPECT_EQ(SendMessageA(w, OP2M_GETSELECTEDPEAKTIME, 0, reinterpret_cast<LPARAM>(&t)), 1);
  EXPECT_DOUBLE_EQ(t, +Events()->peaks[0].apexTime);
}

TEST_F(EventEditControlTest, TimeEventsAddedDraggedAndDeletedAreSaved) {
  RECT strip{};
  ASSERT_TRUE(c->TimeStripRect(&strip));
  const int16_t stored = StoredTimeEventCount();
  ASSERT_EQ(size_t(stored), truth.timeEvents.size());
  // A right click away from every event offers the thirteen add items, a separator and the editor.
  const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[0].workFile;
  const double t = wf->startTime + 0.13 * (wf->endTime - wf->startTime);
  HostWindow::Commands().clear();
  RightClickAndChoose(StripPoint(t, true), OP2_CMD_ADD_TIME_EVENT0 + 11);  // tangent percent
  const auto menu = win::script::MenuLog().back();
  ASSERT_EQ(menu.items.size(), 15u);
  for (int k = 0; k < 13; ++k) {
    EXPECT_EQ(menu.items[size_t(k)].text, "") << k;  // owner-drawn: its icon and text are the control's
    EXPECT_EQ(menu.items[size_t(k)].id, UINT(OP2_CMD_ADD_TIME_EVENT0 + k));
  }
  EXPECT_TRUE(menu.items[13].separator);
  EXPECT_EQ(menu.items[14].text, "Edit Time Events");
  ASSERT_EQ(c->m_timeEventCount, stored + 1);
  STRUCT_OPLOT_TIME_EVENT& added = c->m_timeEvents[stored];
  EXPECT_EQ(+added.type, 11);
  EXPECT_EQ(+added.endTime, 10);
  EXPECT_TRUE(TimeEventNew(added));
  EXPECT_EQ(Codes(), std::vector<int>{OP2N_TIMEEVENTSCHANGED});
  EXPECT_EQ(c->m_timeEventWaitingForButtons, 1);

  // Dragging its marker to the right moves its time.
  Paint();
  ASSERT_TRUE(+c->m_timeEvents[stored].startMark.drawn);
  const POINT from{c->m_timeEvents[stored].startMark.x, c->m_timeEvents[stored].startMark.y + 1};
  const int32_t was = c->m_timeEvents[stored].time;
  win::script::Drag(w, from, {from.x + 20, from.y}, 4);
  win::script::PumpUntilIdle();
  EXPECT_GT(+c->m_timeEvents[stored].time, was);
  const int32_t dragged = c->m_timeEvents[stored].time;

  ASSERT_EQ(SendMessageA(w, OP2M_SAVETIMEEVENTS, 0, 0), 1);
  EXPECT_EQ(StoredTimeEventCount(), stored + 1);
  bool found = false;
  for (int i = 0; i < c->m_timeEventCount; ++i) {
    EXPECT_FALSE(TimeEventNew(c->m_timeEvents[i]) || TimeEventMoved(c->m_timeEvents[i]));
    found = found || (c->m_timeEvents[i].type == 11 && c->m_timeEvents[i].time == dragged);
  }
  EXPECT_TRUE(found);

  // Deleted from its own menu, then saved: the section holds the method's events again.
  Paint();
  int idx = -1;
  for (int i = 0; i < c->m_timeEventCount; ++i)
    if (c->m_timeEvents[i].type == 11 && c->m_timeEvents[i].time == dragged) idx = i;
  ASSERT_GE(idx, 0);
  RightClickAndChoose({c->m_timeEvents[idx].startMark.x, c->m_timeEvents[idx].startMark.y + 1},
                      OP2_CMD_DELETE_TIME_EVENT);
  EXPECT_TRUE(TimeEventDeleted(c->m_timeEvents[idx]));
  ASSERT_EQ(SendMessageA(w, OP2M_SAVETIMEEVENTS, 0, 0), 1);
  EXPECT_EQ(StoredTimeEventCount(), stored);
  EXPECT_EQ(c->m_timeEventCount, stored);
}

// Two programs show the method's time events; one deletes the first and
// saves, the other moves the last and saves, at once. The method then
// holds both edits, each event once.
TEST_F(EventEditControlTest, TwoWindowsSavingTimeEventsAtOnceKeepBothEdits) {
  const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[0].workFile;
  auto at = [&](double f) { return int32_t(std::lround((wf->startTime + f * (wf->endTime - wf->startTime)) * 10000)); };
  const std::vector<int32_t> shown = {at(0.3), at(0.5), at(0.7)};
  const int32_t moved = at(0.72);
  const uint16_t id = truth.moduleId, address = truth.moduleAddress;
  auto stored = [&] {
    std::vector<int32_t> times;
    HSECTION s = OpenDHSection(kMethod, id, address, "1");
    for (int16_t i = 0; s && i < CountDHItems(s); ++i) {
      DH_TIME_EVENT e{};
      if (ReadDHItem(s, i, &e, 1)) times.push_back(e.time);
    }
    if (s) CloseReadSection(s);
    return times;
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    {
      const orvik::FileClaim writing(kMethod);  // as another program writes
      ASSERT_TRUE(writing.held());
      HSECTION s = CreateDHSection(kMethod, id, address, "1");
      ASSERT_NE(s, nullptr);
      for (int16_t i = 0; i < 3; ++i) {
        DH_TIME_EVENT e{shown[size_t(i)], 11, 10};
        ASSERT_TRUE(WriteDHItem(s, i, &e, 1));
      }
      ASSERT_TRUE(CloseSection(s));
    }
    ASSERT_EQ(SendMessageA(w, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(section), reinterpret_cast<LPARAM>(kMethod)), 3);
    const std::vector<int> codes = RunStartedTogether(2, [&](int p) {
      if (p == 0) {
        TimeEventDeleted(c->m_timeEvents[0]) = 1;
      } else {
        c->m_timeEvents[2].time = moved;
        TimeEventMoved(c->m_timeEvents[2]) = 1;
      }
      return c->SaveTimeEvents() == 1 ? 0 : 1;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    const std::vector<int32_t> after = stored();
    EXPECT_EQ(after, (std::vector<int32_t>{shown[1], moved}));
  }
}

TEST_F(EventEditControlTest, AnEventAddedAtTheRunsEndStartsBeforeItEndsAndSaves) {
  const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[0].workFile;
  const double nearEnd = wf->endTime - 0.005;
  c->m_menuX = StripPoint(std::min(nearEnd, c->m_pOverlay->tail.viewEnd - 0.001), true).x;
  SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + 1, 0);  // inhibit integrate
  ASSERT_EQ(c->m_timeEventCount, int16_t(truth.timeEvents.size() + 1));
  const STRUCT_OPLOT_TIME_EVENT& e = c->m_timeEvents[c->m_timeEventCount - 1];
  EXPECT_LT(+e.time, +e.endTime);
  EXPECT_EQ(+e.endTime, TimeEventUnits(wf->endTime - 0.01));
  EXPECT_EQ(SendMessageA(w, OP2M_SAVETIMEEVENTS, 0, 0), 1);
  EXPECT_EQ(size_t(StoredTimeEventCount()), truth.timeEvents.size() + 1);
}

TEST_F(EventEditControlTest, AFaultyTimeEventSetIsShownAndTheFileKeepsItsEvents) {
  // The same event twice is a duplicate: the errors dialog comes, the section stays.
  c->m_menuX = StripPoint(c->m_pOverlay->slots[0].workFile->startTime + 1.0, true).x;
  SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + 10, 0);
  SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + 10, 0);
  bool shown = false;
  win::script::OnNextDialog([&](HWND dialog) {
    shown = true;
    win::script::PressButton(dialog, IDOK);
  });
  win::script::PumpUntilIdle();
  HostWindow::Commands().clear();
  win::script::AnswerNextMessageBox(IDNO);  // not kept
  EXPECT_EQ(SendMessageA(w, OP2M_SAVETIMEEVENTS, 0, 0), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(win::script::MessageBoxLog().back().caption, "Time Events");
  EXPECT_EQ(size_t(StoredTimeEventCount()), truth.timeEvents.size());
  EXPECT_EQ(size_t(c->m_timeEventCount), truth.timeEvents.size());
  EXPECT_EQ(Codes(), std::vector<int>{OP2N_TIMEEVENTSRESTORED});
}

TEST_F(EventEditControlTest, AFaultyTimeEventSetTheUserKeepsIsSaved) {
  c->m_menuX = StripPoint(c->m_pOverlay->slots[0].workFile->startTime + 1.0, true).x;
  SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + 10, 0);
  SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + 10, 0);
  bool shown = false;
  win::script::OnNextDialog([&](HWND dialog) {
    shown = true;
    win::script::PressButton(dialog, IDOK);
  });
  win::script::PumpUntilIdle();
  HostWindow::Commands().clear();
  win::script::AnswerNextMessageBox(IDYES);
  EXPECT_EQ(SendMessageA(w, OP2M_SAVETIMEEVENTS, 0, 0), 1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(size_t(StoredTimeEventCount()), truth.timeEvents.size() + 2);
  EXPECT_EQ(size_t(c->m_timeEventCount), truth.timeEvents.size() + 2);
  for (int i = 0; i < c->m_timeEventCount; ++i) {
    EXPECT_FALSE(TimeEventNew(c->m_timeEvents[i]));
    EXPECT_FALSE(TimeEventMoved(c->m_timeEvents[i]));
  }
  const std::vector<int> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), OP2N_TIMEEVENTSRESTORED), 0);
}

// The errors dialog and the question after it wait for the user holding
// nothing: another program's save of the method lands while each is up.
// "No" puts back the events the save replaced, only over what the save
// left: events another program saved meanwhile stay.
TEST_F(EventEditControlTest, TheTimeEventErrorsAreShownAndAskedAboutHoldingNothing) {
  struct Case {
    int answer;
    bool othersEventsMeanwhile;
    LRESULT result;
    size_t stored;  // time events the method holds after
    bool restored;
  };
  const size_t old = truth.timeEvents.size();
  for (const Case& k : {Case{IDYES, false, 1, old + 2, false}, Case{IDNO, false, 0, old, true},
                        Case{IDNO, true, 0, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "answer " << k.answer << (k.othersEventsMeanwhile ? ", others' events" : ""));
    ASSERT_EQ(SendMessageA(w, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(section), reinterpret_cast<LPARAM>(kMethod)),
              LRESULT(old));
    c->m_menuX = StripPoint(c->m_pOverlay->slots[0].workFile->startTime + 1.0, true).x;
    SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + 1, 0);
    c->m_menuX += 9;
    SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + 1, 0);
    win::script::PumpUntilIdle();
    HostWindow::Commands().clear();
    std::vector<std::pair<std::string, int>> saves;
    const uint16_t id = truth.moduleId, address = truth.moduleAddress;
    win::script::WhileEachBoxShown([&](const std::string& caption) {
      saves.emplace_back(caption, AnotherProgramSaves(kMethod));
      if (k.othersEventsMeanwhile && caption == "Time Events") {
        const int code = RunStartedTogether(1, [&](int) {
          const orvik::FileClaim writing(kMethod);
          HSECTION s = writing.held() ? CreateDHSection(kMethod, id, address, "1") : nullptr;
          DH_TIME_EVENT e{20000, 11, 10};
          return s && WriteDHItem(s, 0, &e, 1) && CloseSection(s) ? 0 : 1;
        })[0];
        EXPECT_EQ(code, 0);
      }
    });
    win::script::AnswerNextMessageBox(k.answer);
    EXPECT_EQ(SendMessageA(w, OP2M_SAVETIMEEVENTS, 0, 0), k.result);
    win::script::WhileEachBoxShown(nullptr);
    EXPECT_EQ(saves, (std::vector<std::pair<std::string, int>>{{"Time Event Errors", 0}, {"Time Events", 0}}));
    EXPECT_EQ(size_t(StoredTimeEventCount()), k.stored);
    EXPECT_EQ(size_t(c->m_timeEventCount), k.stored);
    const std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), OP2N_TIMEEVENTSRESTORED), k.restored ? 1 : 0);
    // The method as the fixture made it, for the next case.
    const orvik::FileClaim claim(kMethod);
    HSECTION s = CreateDHSection(kMethod, id, address, "1");
    ASSERT_NE(s, nullptr);
    for (size_t i = 0; i < old; ++i) {
      const DH_TIME_EVENT e{truth.timeEvents[i].time, truth.timeEvents[i].type, truth.timeEvents[i].end};
      ASSERT_TRUE(WriteDHItem(s, int16_t(i), &e, 1));
    }
    ASSERT_TRUE(CloseSection(s));
  }
}

TEST_F(EventEditControlTest, AKilledSaveLeavesTheOldOrTheNewEventsWhole) {
  // Pending edits of both kinds: a valley added, an event moved, a time event added.
  STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  const int b = r->baselineCount - 1;
  c->m_menuX = StripPoint(r->baselines[b].startTime + 0.3 * (r->baselines[b].endTime - r->baselines[b].startTime),
                          false).x;
  SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_VALLEY, 0);
  r = Events();
  r->events[1].rawTime += 600;
  r->events[1].moved = 1;
  c->m_menuX = StripPoint(c->m_pOverlay->slots[0].workFile->startTime + 1.0, true).x;
  SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + 12, 0);
  const size_t oldEvents = truth.events.size(), oldTimes = truth.timeEvents.size();
  auto state = [&] {
    const auto events = StoredEvents(truth.moduleId, truth.moduleAddress);
    const auto table = StoredBaselines(truth.moduleId, truth.moduleAddress);
    bool tableFits = true;
    for (const DH_BASELINE& bl : table)
      tableFits = tableFits && bl.startEvent >= 1 && bl.endEvent <= int16_t(events.size());
    return std::make_tuple(events.size(), size_t(StoredTimeEventCount()), tableFits);
  };
  ASSERT_TRUE(CopyFileA(kRun, "C:\\Data\\RUN.BAK", FALSE));
  ASSERT_TRUE(CopyFileA(kMethod, "C:\\Data\\MTH.BAK", FALSE));
  auto putBack = [] {
    return CopyFileA("C:\\Data\\RUN.BAK", kRun, FALSE) && CopyFileA("C:\\Data\\MTH.BAK", kMethod, FALSE);
  };
  for (int which = 0; which < 2; ++which) {
    win::faults::Plan(0, 0);
    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
      win::faults::Plan(0, 0);
      const int saved = which == 0 ? c->SavePeakEvents(0) : c->SaveTimeEvents();
      _exit(saved ? int(std::min<int64_t>(win::faults::CountsSoFar().fileCalls, 250)) : 0);
    }
    int status = 0;
    waitpid(probe, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const int calls = WEXITSTATUS(status);
    ASSERT_GT(calls, 0) << "the save did not succeed";
    bool sawOld = false, sawNew = false;
    for (int k = 1; k <= calls + 1; ++k) {
      ASSERT_TRUE(putBack());
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        win::faults::Plan(k, 0);
        which == 0 ? c->SavePeakEvents(0) : c->SaveTimeEvents();
        _exit(0);
      }
      waitpid(pid, &status, 0);
      const auto [events, times, fits] = state();
      EXPECT_TRUE(fits) << "killed at file call " << k;
      const size_t got = which == 0 ? events : times;
      const size_t old = which == 0 ? oldEvents : oldTimes;
      ASSERT_TRUE(got == old || got == old + 1) << "killed at file call " << k << ": " << got;
      EXPECT_EQ(which == 0 ? times : events, which == 0 ? oldTimes : oldEvents) << k;
      sawOld = sawOld || got == old;
      sawNew = sawNew || got == old + 1;
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
  }
  ASSERT_TRUE(putBack());
}

TEST_F(EventEditControlTest, PopupTextsDescribeEventsAndTheirValues) {
  char lines[INFO_LINES][INFO_LINE_SIZE] = {};
  struct Case {
    int16_t type;
    int32_t value;
    const char* last;
  } cases[] = {{0, 1, "Value: 0.5 sec"},      {0, 4, "Value: 2 sec"},           {11, 10, "Value: 10 %"},
               {12, 1000, "Value: 1000 count"}, {1, 21000, "End Time: 2.100 min"}, {6, 0, "split peak event"}};
  for (const Case& k : cases) {
    STRUCT_OPLOT_TIME_EVENT e{};
    e.time = 20000;
    e.type = k.type;
    e.endTime = k.value;
    const int n = c->BuildTimeEventLines(e, -1, lines);
    ASSERT_GE(n, 2);
    EXPECT_STREQ(lines[0], "Time: 2.000 min");
    EXPECT_STREQ(lines[n - 1], k.last) << k.type << " " << k.value;
  }
  // Peak events: four lines each, at most four events; combined flags have no name.
  STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  const uint32_t keep = r->events[0].code;
  r->events[0].code = 0x2 | 0x4;
  const int16_t five[5] = {0, 1, 2, 3, 4};
  EXPECT_EQ(c->BuildPeakEventLines(five, 5, lines), 16);
  EXPECT_STREQ(lines[2], "Type: ");
  EXPECT_STREQ(lines[3], "Code: ");
  r->events[0].code = keep;
  const int16_t one[1] = {0};
  c->BuildPeakEventLines(one, 1, lines);
  EXPECT_EQ(std::string(lines[3]).rfind("Code: ", 0), 0u);
}

TEST_F(EventEditControlTest, HoveringAnEventOpensTheEventWindowOnTheScreen) {
  SetMode(1);
  const int v = DrawnValley();
  ASSERT_GE(v, 0);
  const POINT p = StripPoint(Events()->valleys[v].time, false);
  win::script::MouseMove(w, p.x, p.y);
  win::script::PumpUntilIdle();
  ASSERT_NE(c->m_eventPopup, nullptr);
  const STRUCT_INFO_TEXT* text = GetInfoWindowText(c->m_eventPopup);
  ASSERT_NE(text, nullptr);
  EXPECT_GE(text->lineCount, 4);
  EXPECT_STREQ(text->lines[2], "Type: Valley Point");
  RECT r{};
  GetWindowRect(c->m_eventPopup, &r);
  EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
  SendMessageA(w, OP2M_ENABLEINFOPOPUPS, 0, 0);
  EXPECT_EQ(c->m_eventPopup, nullptr);
}

}  // namespace

namespace {

bool PageHolds(const std::string& page, const std::string& text) {
  if (page.find(text) != std::string::npos) return true;
  std::string wide;
  for (char ch : text) {
    wide += ch;
    wide += '\0';
  }
  return page.find(wide) != std::string::npos;
}

TEST_F(EventEditControlTest, AReportFromTheControlHoldsItsEventsBelowTheHeader) {
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  char reports[260] = "C:\\Data\\controls.msr";
  ASSERT_EQ(RPTS_MakeUNIDReportFromControls(reports, &prefs, kRun, -1, w, nullptr, nullptr, 0, 0), 1);
  ASSERT_EQ(MSR_GetPageCount(reports), 1);
  CRptsFileHandler* h = MSR_InitRptsFileHandler(reports, "Events");
  ASSERT_NE(h, nullptr);
  RptsPageRecord record{};
  uint32_t size = 0;
  void* bits = MSR_GetPage(h, 0, &record, &size);
  ASSERT_NE(bits, nullptr);
  const std::string page(static_cast<const char*>(bits), size);
  MSR_FreePage(bits);
  MSR_FreeRptsFileHandler(h);
  // The time-events strip of the edited plot was drawn into the page.
  EXPECT_TRUE(PageHolds(page, "Right Click to Add/Edit Time Events."));
  // The control's own positions are the screen's again: a drag still finds its valley.
  SetMode(1);
  EXPECT_GE(DrawnValley(), 0);
}

}  // namespace

namespace {

TEST_F(EventEditControlTest, EditedEventsLookAsStored) {
  // The whole control in view.
  MoveWindow(host->hwnd, 0, 0, 940, 580, TRUE);
  Paint();
  // A valley dragged in the peak-events strip and a split peak added in the time-events strip.
  const int v = DrawnValley();
  ASSERT_GE(v, 0);
  const POINT from = StripPoint(Events()->valleys[v].time, false);
  win::script::Drag(w, from, {from.x + 4, from.y}, 2);
  const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[0].workFile;
  RightClickAndChoose(StripPoint(wf->startTime + 0.6 * (wf->endTime - wf->startTime), true),
                      OP2_CMD_ADD_TIME_EVENT0 + 6);
  Paint();
  win::script::MouseMove(w, 2, 2);
  win::script::PumpUntilIdle();
  CreateDirectoryA("C:\\TEMP", nullptr);
  testing_support::ExpectWindowAsStored(w, SPECIALCTL_GOLDEN_DIR, "event-editing.png");
}

// The add items of the time-events menu: each row as wide as the icon and
// the widest text, the signal-to-noise row's, in the stock GUI font, and as
// high as the icon; the event's icon 2 pixels in from the row's corner and
// its text beside it.
TEST_F(EventEditControlTest, AddItemsShowEachEventsIconBesideItsText) {
  MoveWindow(host->hwnd, 0, 0, 940, 620, TRUE);
  Paint();
  SIZE widest{};
  HDC dc = GetDC(w);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextExtentPoint32A(dc, "SN: Add Signal to Noise Ratio", 29, &widest);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  for (int k = 0; k < 13; ++k) {
    MEASUREITEMSTRUCT m{ODT_MENU, 0, UINT(OP2_CMD_ADD_TIME_EVENT0 + k), 0, 0, 0};
    SendMessageA(w, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
    EXPECT_EQ(int(m.itemWidth), 32 + widest.cx + 6) << k;
    EXPECT_EQ(int(m.itemHeight), std::max(32, int(widest.cy) + 4)) << k;
  }
  // Other items are the plot control's: its scroll buttons, or nothing.
  MEASUREITEMSTRUCT other{ODT_MENU, 0, OP2_CMD_ADD_TIME_EVENT0 + 13, 0, 0, 0};
  SendMessageA(w, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(other.itemWidth, 0u);
  MEASUREITEMSTRUCT button{ODT_BUTTON, 20, 0, 0, 0, 0};
  SendMessageA(w, WM_MEASUREITEM, 20, reinterpret_cast<LPARAM>(&button));
  EXPECT_GT(button.itemWidth, 0u);

  // The menu as shown: the icons' tiles one row apart, each with its red
  // mark, the text to the right of each icon.
  constexpr COLORREF kTile = RGB(252, 252, 244), kMark = RGB(208, 0, 0);
  const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[0].workFile;
  const POINT at = StripPoint(wf->startTime + 0.3 * (wf->endTime - wf->startTime), true);
  POINT tile{-1, -1};
  int rowsWithIcon = 0, rowsWithMark = 0, rowsWithText = 0;
  COLORREF belowIcon = 0;
  win::script::WhileNextMenuShown([&] {
    CreateDirectoryA("C:\\TEMP", nullptr);
    testing_support::ExpectWindowAsStored(host->hwnd, SPECIALCTL_GOLDEN_DIR, "event-add-menu.png");
    // The first tile pixel met row by row is the first icon's (2, 2).
    for (int y = 0; y < 620 && tile.x < 0; ++y)
      for (int x = 0; x < 940 && tile.x < 0; ++x)
        if (win::script::WindowPixel(host->hwnd, x, y) == kTile) tile = {x, y};
    if (tile.x < 0) return;
    const int left = tile.x - 4, top = tile.y - 4;
    for (int k = 0; k < 13; ++k) {
      const int row = top + 32 * k;
      rowsWithIcon += win::script::WindowPixel(host->hwnd, tile.x, row + 4) == kTile;
      bool mark = false, text = false;
      for (int y = row + 2; y < row + 30; ++y) {
        for (int x = left + 2; x < left + 30; ++x) mark = mark || win::script::WindowPixel(host->hwnd, x, y) == kMark;
        for (int x = left + 36; x < left + 36 + widest.cx; ++x)
          text = text || win::script::WindowPixel(host->hwnd, x, y) == RGB(0, 0, 0);
      }
      rowsWithMark += mark;
      rowsWithText += text;
    }
    belowIcon = win::script::WindowPixel(host->hwnd, tile.x, top + 30);
  });
  RightClickAndChoose(at, OP2_CMD_ADD_TIME_EVENT0 + 3);
  ASSERT_GE(tile.x, 0) << "no icon on view";
  EXPECT_EQ(rowsWithIcon, 13);
  EXPECT_EQ(rowsWithMark, 13);
  EXPECT_EQ(rowsWithText, 13);
  EXPECT_EQ(belowIcon, GetSysColor(COLOR_MENU));  // each icon keeps to its own row
  EXPECT_EQ(c->m_timeEvents[c->m_timeEventCount - 1].type, 3);
}

}  // namespace

namespace {

TEST_F(EventEditControlTest, AManualIntegrationInTheEventsSetsTheManualPeak) {
  // Manual start, manual end and the forced apex between them, at three of the run's own event times.
  struct Case {
    std::vector<uint32_t> codes;
    bool manual;
  } cases[] = {{{OP2_EVENT_MANUAL_START, OP2_EVENT_MANUAL_APEX, OP2_EVENT_MANUAL_END}, true},
               {{OP2_EVENT_MANUAL_START, 0x4, OP2_EVENT_MANUAL_END}, false},
               {{OP2_EVENT_MANUAL_APEX, OP2_EVENT_MANUAL_START, OP2_EVENT_MANUAL_END}, false}};
  const std::vector<DH_PEAK_EVENT> original = StoredEvents(truth.moduleId, truth.moduleAddress);
  ASSERT_GE(original.size(), 3u);
  for (const Case& k : cases) {
    std::vector<DH_PEAK_EVENT> events(original.begin(), original.begin() + 3);
    for (size_t i = 0; i < 3; ++i) events[i].code = k.codes[i];
    HDHTABLE t = CreateDHEventList(kRun, truth.moduleId, truth.moduleAddress, "1");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(WriteDHEvent(t, 0, events.data(), 3, 1.0f));
    EXPECT_TRUE(CloseSection(t));
    const short labels = c->m_pLabels ? c->m_pLabels->GetLabelCount() : 0;
    ASSERT_EQ(LoadPeakEvents(), 1);
    EXPECT_EQ(c->m_manualPeak != 0, k.manual);
    if (k.manual) {
      EXPECT_NEAR(c->m_manualPeakTime, DHRawToMinutes(events[1].rawTime), 1e-9);
    }
    // The manual peak's area is labelled at its apex; nothing else is labelled.
    ASSERT_NE(c->m_pLabels, nullptr);
    EXPECT_EQ(c->m_pLabels->GetLabelCount() > labels, k.manual);
  }
}

}  // namespace

namespace {

// The slot's trace from a to b above the line through (t0, v0) and (t1, v1).
double TraceAreaAbove(const STRUCT_NE_DATA_POINTS& tr, double a, double b, double t0, double v0, double t1, double v1) {
  std::vector<double> t, y;
  for (uint32_t i = 0; i < tr.pointCount; ++i) {
    t.push_back(+NePointAt(tr.points, i)->time);
    y.push_back(NePointValue(tr.points, i));
  }
  return testing_support::AreaAboveLine(t, y, a, b, t0, v0, t1, v1);
}

// A moved start mark is saved as events and peak table alone (the file's
// peak list keeps the integration's area); the label beside the edited
// peak states the area above its new baseline on the trace the control
// shows, before the save, after it and when the file is loaded again.
TEST_F(EventEditControlTest, AnEditedPeakIsLabelledWithTheAreaAboveItsNewBaseline) {
  ASSERT_EQ(SendMessageA(w, OP2M_SETDRAWOPTION, 0, 1), 1);
  Paint();
  STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  ASSERT_TRUE(r->peaks && r->baselines);
  // A peak alone on its baseline whose start mark lies well left of its apex.
  int peak = -1, line = -1;
  for (int16_t k = 0; k < r->peakCount && peak < 0; ++k)
    for (int16_t b = 0; b < r->baselineCount; ++b) {
      const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
      if (!bl.startHandle.drawn || !(bl.startTime < r->peaks[k].apexTime && r->peaks[k].apexTime < bl.endTime)) continue;
      int inside = 0;
      for (int16_t j = 0; j < r->peakCount; ++j)
        inside += bl.startTime < r->peaks[j].apexTime && r->peaks[j].apexTime < bl.endTime;
      if (inside == 1 && r->peaks[k].drawn && r->peaks[k].x - bl.startHandle.x >= 8) peak = k, line = b;
    }
  ASSERT_GE(peak, 0);
  const uint32_t apex = r->peaks[peak].apexRawTime;
  const float stated = r->peaks[peak].area;
  const double startBefore = r->baselines[line].startTime;
  const int dx = (r->peaks[peak].x - r->baselines[line].startHandle.x) / 2;
  const POINT at{r->baselines[line].startHandle.x + c->m_plotLeft, r->baselines[line].startHandle.y + c->m_plotTop};
  win::script::Drag(w, at, {at.x + dx, at.y}, 3);
  win::script::PumpUntilIdle();
  auto check = [&](const char* when) {
    const STRUCT_OPLOT_DRAW_EVENTS* e = Events();
    const STRUCT_OPLOT_PEAK_MARK* pk = nullptr;
    for (int16_t k = 0; k < e->peakCount; ++k)
      if (e->peaks[k].apexRawTime == apex) pk = &e->peaks[k];
    ASSERT_NE(pk, nullptr) << when;
    const STRUCT_OPLOT_BASELINE* bl = nullptr;
    for (int16_t b = 0; b < e->baselineCount; ++b)
      if (e->events[e->baselines[b].startEvent].time < pk->apexTime && pk->apexTime < e->events[e->baselines[b].endEvent].time)
        bl = &e->baselines[b];
    ASSERT_NE(bl, nullptr) << when;
    const STRUCT_OPLOT_PEAK_EVENT& s = e->events[bl->startEvent];
    const STRUCT_OPLOT_PEAK_EVENT& t = e->events[bl->endEvent];
    const double expected =
        TraceAreaAbove(*c->m_pOverlay->slots[0].trace, s.time, t.time, s.time, s.value, t.time, t.value);
    EXPECT_GT(+s.time, startBefore) << when;
    EXPECT_NEAR(pk->area, expected, 1e-4 * std::fabs(expected)) << when;
    EXPECT_NE(+pk->area, stated) << when;
  };
  check("dragged");
  ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
  check("saved");
  EXPECT_EQ(+Events()->showAreaLabels, 1);  // the host's setting outlives the save
  // The file's peak list holds the edited peak as the label states it.
  HDHTABLE list = OpenDHPeakList(kRun, truth.moduleId, truth.moduleAddress, "1");
  ASSERT_NE(list, nullptr);
  int same = 0, old = 0;
  const float label = [&] {
    for (int16_t k = 0; k < Events()->peakCount; ++k)
      if (Events()->peaks[k].apexRawTime == apex) return Events()->peaks[k].area;
    return 0.0f;
  }();
  for (int16_t i = 0; i < CountDHPeaks(list); ++i) {
    DH_PEAK p{};
    ASSERT_TRUE(ReadDHPeak(list, i, &p, 1));
    same += std::fabs(p.area - label) <= 1e-4f * std::fabs(label) ? 1 : 0;
    old += p.area == stated ? 1 : 0;
  }
  CloseReadSection(list);
  EXPECT_EQ(same, 1);
  EXPECT_EQ(old, 0);
  ASSERT_EQ(LoadPeakEvents(), 1);
  check("loaded again");
}

}  // namespace

namespace {

// The engine's results of a file, in order.
std::vector<STRUCT_DH_RESULT> EngineResults(const char* path, uint16_t id, uint16_t address) {
  std::vector<STRUCT_DH_RESULT> out;
  HDHTABLE h = OpenDHResultTable(path, id, address, "1");
  for (int16_t i = 0; h && i < CountDHResults(h); ++i) {
    STRUCT_DH_RESULT r;
    if (GetDHResult(h, i, &r)) out.push_back(r);
  }
  if (h) FreeDHRecordSet(h);
  return out;
}

int Integrate(const char* method, const char* run) {
  return RunDataHandling(nullptr, nullptr, method, run, nullptr, "1", 0, 0, 0, 0, "TestDH", "TestDH", "TestDH",
                         "TestDH");
}

// The whole chromatogram integrated with the global defaults and no
// compounds, as the run's own peak list would be.
int IntegrateWhole(const char* run, uint16_t id, uint16_t address) {
  STRUCT_DH_GLOBAL_PARAMS g;
  InitGlobalParams(&g);
  void* m = BeginDHMethodInMemory("C:\\Data\\WHOLE.MTH", nullptr, id, address, "1", &g, nullptr, nullptr, 0);
  const int done = Integrate("C:\\Data\\WHOLE.MTH", run);
  EndDHMethodInMemory(m);
  return done;
}

bool SameEvent(const DH_PEAK_EVENT& a, const DH_PEAK_EVENT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Peak-event saves of controls loaded before another program saved: each
// lands on the stored events it read, found by where it read them, or is
// refused; nothing another program saved is lost.
TEST_F(EventEditControlTest, PeakEventSavesLandOnTheEventsTheyReadWhateverWasSavedMeanwhile) {
  const uint16_t id = truth.moduleId, address = truth.moduleAddress;
  const std::vector<DH_PEAK_EVENT> plain = StoredEvents(id, address);
  ASSERT_GT(plain.size(), 6u);
  ASSERT_TRUE(CopyFileA(kRun, "C:\\Data\\RUN.BAK", FALSE));
  STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  // A valley early in the run, and the end of a later segment.
  int16_t valley = -1, end = -1;
  for (int16_t i = 0; i < r->eventCount && valley < 0; ++i)
    if (r->events[i].code == OP2_EVENT_VALLEY) valley = i;
  ASSERT_GE(valley, 0);
  for (int16_t b = 0; b < r->baselineCount && end < 0; ++b)
    if (r->baselines[b].endEvent > valley + 2) end = r->baselines[b].endEvent;
  ASSERT_GT(end, valley);
  const int b = r->baselineCount - 1;
  const double addAt = r->baselines[b].startTime + 0.3 * (r->baselines[b].endTime - r->baselines[b].startTime);
  auto move = [&](int16_t event, int32_t by) {
    STRUCT_OPLOT_PEAK_EVENT& e = Events()->events[event];
    e.rawTime = uint32_t(int64_t(e.rawTime) + by);
    e.time = DHRawToMinutes(e.rawTime);
    e.moved = 1;
  };
  auto save = [&] { return c->SavePeakEvents(0) == 1 ? 0 : 1; };
  enum Other { kNone, kDeleteAndAdd, kMoveSame, kMoveOther };
  struct Case {
    const char* name;
    Other other;      // what another control saved first (or at once)
    bool together;    // both saves at once
    bool refused;     // this control's save is refused
  } cases[] = {
      {"two moves saved at once", kMoveOther, true, false},
      {"a move after another's deletion and addition", kDeleteAndAdd, false, false},
      {"a move of an event another moved meanwhile", kMoveSame, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int round = 0; round < (k.together ? 5 : 1); ++round) {
      ASSERT_TRUE(CopyFileA("C:\\Data\\RUN.BAK", kRun, FALSE));
      ASSERT_EQ(LoadPeakEvents(), 1);
      Paint();
      auto other = [&] {
        if (k.other == kDeleteAndAdd) {
          c->m_menuValleyEvent = valley;
          SendMessageA(w, WM_COMMAND, OP2_CMD_DELETE_VALLEY, 0);
          c->m_menuX = StripPoint(addAt, false).x;
          SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_VALLEY, 0);
        } else {
          move(k.other == kMoveSame ? end : 1, 600);
        }
        return save();
      };
      // This control drags the segment's end 600 raw units earlier.
      auto mine = [&] {
        move(end, -600);
        return save();
      };
      std::vector<int> codes;
      if (k.together) {
        codes = RunStartedTogether(2, [&](int p) { return p == 0 ? other() : mine(); });
      } else {
        codes = RunStartedTogether(1, [&](int) { return other(); });
        const std::vector<DH_PEAK_EVENT> between = StoredEvents(id, address);
        codes.push_back(mine());
        if (k.refused) {
          const std::vector<DH_PEAK_EVENT> after = StoredEvents(id, address);
          ASSERT_EQ(after.size(), between.size());
          EXPECT_TRUE(std::equal(after.begin(), after.end(), between.begin(), SameEvent));
        }
      }
      EXPECT_EQ(codes, (std::vector<int>{0, k.refused ? 1 : 0}));
      const std::vector<DH_PEAK_EVENT> after = StoredEvents(id, address);
      const uint32_t read = plain[size_t(end)].rawTime;
      // This control's move is on the event it read, none other moved by it.
      int mineFound = 0, otherFound = 0, added = 0, valleyLeft = 0;
      for (const DH_PEAK_EVENT& e : after) {
        mineFound += e.rawTime == read - 600 && e.originalRawTime == read && e.edited == DH_EVENT_MOVED;
        added += e.edited == DH_EVENT_ADDED;
        valleyLeft += e.rawTime == plain[size_t(valley)].rawTime && e.code == plain[size_t(valley)].code;
      }
      const DH_PEAK_EVENT& first = plain[1];
      for (const DH_PEAK_EVENT& e : after)
        otherFound += k.other == kMoveSame ? e.rawTime == read + 600 && e.originalRawTime == read
                                           : e.rawTime == first.rawTime + 600 && e.originalRawTime == first.rawTime;
      EXPECT_EQ(mineFound, k.refused ? 0 : 1);
      switch (k.other) {
        case kDeleteAndAdd:
          EXPECT_EQ(after.size(), plain.size());
          EXPECT_EQ(added, 1);
          EXPECT_EQ(valleyLeft, 0);
          break;
        case kMoveSame:
        case kMoveOther:
          EXPECT_EQ(after.size(), plain.size());
          EXPECT_EQ(otherFound, 1);
          break;
        case kNone: break;
      }
      // Every other stored event is where integration put it.
      int untouched = 0;
      for (const DH_PEAK_EVENT& e : after) untouched += e.edited == DH_EVENT_AS_INTEGRATED;
      EXPECT_GE(untouched, int(plain.size()) - 4);
    }
  }
  ASSERT_TRUE(CopyFileA("C:\\Data\\RUN.BAK", kRun, FALSE));
}

// Two windows show the method's time events; each adds one and saves, one
// after the other or at once: the method then holds both additions and its
// own events. A window saving nothing changed leaves what the other saved.
TEST_F(EventEditControlTest, TimeEventSavesOfTwoWindowsEachAddTheirOwnEdits) {
  const size_t own = truth.timeEvents.size();
  ASSERT_TRUE(CopyFileA(kMethod, "C:\\Data\\MTH.BAK", FALSE));
  struct Case {
    const char* name;
    bool together, secondEdits;
  } cases[] = {{"one after the other", false, true}, {"at once", true, true}, {"the second unedited", false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(CopyFileA("C:\\Data\\MTH.BAK", kMethod, FALSE));
    ASSERT_EQ(SendMessageA(w, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(section), reinterpret_cast<LPARAM>(kMethod)),
              LRESULT(own));
    auto edit = [&](int p) {
      if (p == 1 && !k.secondEdits) return c->SaveTimeEvents() == 1 ? 0 : 1;
      c->m_menuX = StripPoint(p == 0 ? 8.0 : 10.0, true).x;
      SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + (p == 0 ? 11 : 1), 0);
      return c->SaveTimeEvents() == 1 ? 0 : 1;
    };
    std::vector<int> codes;
    if (k.together) {
      codes = RunStartedTogether(2, edit);
    } else {
      codes = RunStartedTogether(1, [&](int) { return edit(0); });
      const std::vector<int> second = RunStartedTogether(1, [&](int) { return edit(1); });
      codes.insert(codes.end(), second.begin(), second.end());
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    EXPECT_EQ(size_t(StoredTimeEventCount()), own + (k.secondEdits ? 2 : 1));
    HSECTION s = OpenDHSection(kMethod, truth.moduleId, truth.moduleAddress, "1");
    ASSERT_NE(s, nullptr);
    int tp = 0, ii = 0;
    for (int16_t i = 0; i < CountDHItems(s); ++i) {
      DH_TIME_EVENT e{};
      ASSERT_TRUE(ReadDHItem(s, i, &e, 1));
      tp += e.type == 11 && std::abs(e.time - 80000) < 200;
      ii += e.type == 1 && std::abs(e.time - 100000) < 200;
    }
    CloseReadSection(s);
    EXPECT_EQ(tp, 1);
    EXPECT_EQ(ii, k.secondEdits ? 1 : 0);
  }
  ASSERT_TRUE(CopyFileA("C:\\Data\\MTH.BAK", kMethod, FALSE));
}

// A valley the user added and deleted again leaves no edit: the file's
// events are the integration's and the engine gives the unedited results.
TEST_F(EventEditControlTest, AnAddedValleyDeletedAgainLeavesTheUneditedRun) {
  const uint16_t id = truth.moduleId, address = truth.moduleAddress;
  ASSERT_TRUE(CopyFileA(kRun, "C:\\Data\\PLAIN.KMS", FALSE));
  ASSERT_EQ(Integrate(kMethod, "C:\\Data\\PLAIN.KMS"), 1);
  const std::vector<STRUCT_DH_RESULT> unedited = EngineResults("C:\\Data\\PLAIN.KMS", id, address);
  ASSERT_FALSE(unedited.empty());
  ASSERT_EQ(Integrate(kMethod, kRun), 1);
  ASSERT_EQ(LoadPeakEvents(), 1);
  Paint();
  const std::vector<DH_PEAK_EVENT> integrated = StoredEvents(id, address);
  // A valley inside the largest compound peak, a third of the way from its start.
  const STRUCT_DH_RESULT* big = &unedited.front();
  for (const STRUCT_DH_RESULT& x : unedited)
    if (x.area > big->area) big = &x;
  const double from = DHRawToMinutes(big->startRawTime), to = DHRawToMinutes(big->endRawTime);
  c->m_menuX = StripPoint(from + 0.35 * (to - from), false).x;
  SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_VALLEY, 0);
  ASSERT_EQ(Events()->events[Events()->eventCount - 1].controlFlag, 1);
  ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
  ASSERT_EQ(Integrate(kMethod, kRun), 1);
  const std::vector<STRUCT_DH_RESULT> split = EngineResults(kRun, id, address);
  EXPECT_TRUE(std::any_of(split.begin(), split.end(), [](const STRUCT_DH_RESULT& x) { return x.user != 0; }));
  ASSERT_EQ(LoadPeakEvents(), 1);
  int16_t mine = -1;
  const std::vector<DH_PEAK_EVENT> withValley = StoredEvents(id, address);
  // The valley the user added: where it was put is its own original place.
  for (size_t i = 0; i < withValley.size(); ++i)
    if (withValley[i].edited != 0 && withValley[i].code == OP2_EVENT_VALLEY &&
        withValley[i].originalRawTime == withValley[i].rawTime)
      mine = int16_t(i);
  ASSERT_GE(mine, 0);
  c->m_menuValleyEvent = mine;
  SendMessageA(w, WM_COMMAND, OP2_CMD_DELETE_VALLEY, 0);
  ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
  for (const DH_PEAK_EVENT& e : StoredEvents(id, address)) EXPECT_EQ(+e.edited, +DH_EVENT_AS_INTEGRATED);
  ASSERT_EQ(Integrate(kMethod, kRun), 1);
  const std::vector<STRUCT_DH_RESULT> again = EngineResults(kRun, id, address);
  ASSERT_EQ(again.size(), unedited.size());
  for (size_t i = 0; i < again.size(); ++i) {
    SCOPED_TRACE(i);
    // Packed fields are compared by value.
    EXPECT_EQ(+again[i].area, +unedited[i].area);
    EXPECT_EQ(+again[i].startRawTime, +unedited[i].startRawTime);
    EXPECT_EQ(+again[i].endRawTime, +unedited[i].endRawTime);
    EXPECT_EQ(+again[i].baselineCode, +unedited[i].baselineCode);
    EXPECT_EQ(+again[i].user, 0);
  }
  const std::vector<DH_PEAK_EVENT> events = StoredEvents(id, address);
  ASSERT_EQ(events.size(), integrated.size());
  for (size_t i = 0; i < events.size(); ++i) EXPECT_TRUE(SameEvent(events[i], integrated[i])) << i;
}

// A deleted valley leaves one peak where it separated two: the apex list
// and the labels hold it once, with the area above the merged segment's
// baseline (as the engine measures the saved run), after the save and
// when the file is read again.
TEST_F(EventEditControlTest, ADeletedValleyLeavesOnePeakWithTheMergedArea) {
  const uint16_t id = truth.moduleId, address = truth.moduleAddress;
  ASSERT_EQ(SendMessageA(w, OP2M_SETDRAWOPTION, 0, 1), 1);
  STRUCT_OPLOT_DRAW_EVENTS* r = Events();
  // A segment of two or more peaks, and its first valley.
  int16_t valley = -1;
  double from = 0, to = 0, vs = 0, ve = 0;
  for (int16_t b = 0; b < r->baselineCount && valley < 0; ++b) {
    const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
    for (int16_t i = bl.startEvent + 1; i < bl.endEvent && valley < 0; ++i)
      if (r->events[i].code == OP2_EVENT_VALLEY) {
        valley = i;
        from = bl.startTime, to = bl.endTime, vs = bl.startValue, ve = bl.endValue;
      }
  }
  ASSERT_GE(valley, 0);
  STRUCT_OP2_APEX_LIST apexes{};
  ASSERT_EQ(SendMessageA(w, OP2M_GETAPEXLIST, 0, reinterpret_cast<LPARAM>(&apexes)), 1);
  const int32_t before = apexes.count;
  c->m_menuValleyEvent = valley;
  SendMessageA(w, WM_COMMAND, OP2_CMD_DELETE_VALLEY, 0);
  ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
  ASSERT_TRUE(CopyFileA(kRun, "C:\\Data\\SAVED.KMS", FALSE));
  ASSERT_EQ(IntegrateWhole("C:\\Data\\SAVED.KMS", id, address), 1);
  double engine = 0;
  for (const STRUCT_DH_RESULT& x : EngineResults("C:\\Data\\SAVED.KMS", id, address))
    if (x.retentionTime > from && x.retentionTime < to) engine += x.area;
  const double measured = TraceAreaAbove(*c->m_pOverlay->slots[0].trace, from, to, from, vs, to, ve);
  for (const char* when : {"saved", "loaded again"}) {
    SCOPED_TRACE(when);
    ASSERT_EQ(SendMessageA(w, OP2M_GETAPEXLIST, 0, reinterpret_cast<LPARAM>(&apexes)), 1);
    EXPECT_EQ(apexes.count, before - 1);
    int inside = 0;
    for (int32_t k = 0; k < apexes.count; ++k) {
      const STRUCT_OPLOT_PEAK_MARK& p = apexes.list[k];
      if (!(p.apexTime > from && p.apexTime < to)) continue;
      ++inside;
      EXPECT_NEAR(p.area, measured, 1e-4 * measured);
      EXPECT_NEAR(p.area / engine, 1.0, 0.01) << p.area << " against the engine's " << engine;
    }
    EXPECT_EQ(inside, 1);
    ASSERT_EQ(LoadPeakEvents(), 1);
  }
}

}  // namespace

namespace {

// Every section of a file, by name, as its bytes.
std::map<std::string, std::vector<uint8_t>> AllSections(const char* path) {
  std::map<std::string, std::vector<uint8_t>> out;
  HSECTION listing = FindSectionsByStem(path, "");
  if (!listing) return out;
  for (int32_t i = 0; i < CountSectionMatches(listing); ++i) {
    char name[300] = {};
    if (GetSectionMatchName(listing, i, name, sizeof name)) out[name] = SectionBytes(path, name);
  }
  CloseReadSection(listing);
  return out;
}

std::vector<DH_PEAK> StoredPeaks(const char* path, uint16_t id, uint16_t address) {
  std::vector<DH_PEAK> out;
  HDHTABLE t = OpenDHPeakList(path, id, address, "1");
  if (!t) return out;
  out.resize(size_t(std::max<int16_t>(CountDHPeaks(t), 0)));
  for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(ReadDHPeak(t, int16_t(i), &out[i], 1));
  CloseReadSection(t);
  return out;
}

// What the control shows of each peak: its apex and its stated area.
std::vector<std::pair<uint32_t, float>> ShownAreas(HWND w) {
  std::vector<std::pair<uint32_t, float>> out;
  STRUCT_OP2_APEX_LIST apexes{};
  if (SendMessageA(w, OP2M_GETAPEXLIST, 0, reinterpret_cast<LPARAM>(&apexes)) != 1) return out;
  for (int32_t k = 0; k < apexes.count; ++k) out.emplace_back(+apexes.list[k].apexRawTime, +apexes.list[k].area);
  return out;
}

// The editor's measure of a stored peak: the trace over the peak's bounds
// above the baseline of the segment holding it, through its events' values.
// NaN when no segment of the control's holds it.
double EditorMeasure(const STRUCT_OPLOT_DRAW_EVENTS* r, const STRUCT_NE_DATA_POINTS& trace, const DH_PEAK& p) {
  const STRUCT_OPLOT_BASELINE* owner = nullptr;
  for (int16_t b = 0; b < r->baselineCount; ++b) {
    const STRUCT_OPLOT_BASELINE& bl = r->baselines[b];
    const double s = r->events[bl.startEvent].time, e = r->events[bl.endEvent].time;
    if (s <= p.retentionTime && p.retentionTime <= e &&
        (!owner || e - s < r->events[owner->endEvent].time - r->events[owner->startEvent].time))
      owner = &bl;
  }
  if (!owner) return std::nan("");
  const STRUCT_OPLOT_PEAK_EVENT& s = r->events[owner->startEvent];
  const STRUCT_OPLOT_PEAK_EVENT& e = r->events[owner->endEvent];
  return TraceAreaAbove(trace, DHRawToMinutes(p.startRawTime), DHRawToMinutes(p.endRawTime), s.time, s.value, e.time,
                        e.value);
}

// Every peak the run stores, as the fixture writes it and as the engine
// integrates it, is the trace's area over its bounds as the editor measures
// it, in counts x seconds: within 3 %.
TEST_F(EventEditControlTest, EveryStoredPeakIsTheEditorsMeasureOfItsBounds) {
  const uint16_t id = truth.moduleId, address = truth.moduleAddress;
  const DH_PEAK first = StoredPeaks(kRun, id, address).front();
  for (const bool engine : {false, true}) {
    SCOPED_TRACE(engine ? "integrated by the engine" : "as the fixture writes it");
    if (engine) {
      ASSERT_EQ(IntegrateWhole(kRun, id, address), 1);
    }
    ASSERT_EQ(LoadPeakEvents(), 1);
    Paint();
    const std::vector<DH_PEAK> peaks = StoredPeaks(kRun, id, address);
    ASSERT_FALSE(peaks.empty());
    for (const DH_PEAK& p : peaks) {
      const double measure = EditorMeasure(Events(), *c->m_pOverlay->slots[0].trace, p);
      ASSERT_TRUE(std::isfinite(measure)) << p.retentionTime;
      EXPECT_NEAR(p.area / measure, 1.0, 0.03) << "peak at " << p.retentionTime << ": " << p.area << " against "
                                               << measure;
    }
  }
  // The fixture's first peak as the engine finds it.
  int found = 0;
  for (const DH_PEAK& p : StoredPeaks(kRun, id, address))
    if (std::fabs(p.retentionTime - first.retentionTime) < 0.02f) {
      ++found;
      EXPECT_NEAR(first.area / p.area, 1.0, 0.03) << first.area << " written, the engine's " << p.area;
    }
  EXPECT_EQ(found, 1);
}

// Chains of edits a user undoes, on the run as the engine integrated it and
// as the fixture wrote it: each edit saved stands with the areas it
// defines; undone and saved, every section of the file is as it was byte
// for byte and the control shows the areas it showed.
TEST_F(EventEditControlTest, AnEditUndoneAndSavedLeavesTheRunAsItWas) {
  const uint16_t id = truth.moduleId, address = truth.moduleAddress;
  ASSERT_TRUE(CopyFileA(kRun, "C:\\Data\\WRITTEN.KMS", FALSE));
  ASSERT_TRUE(CopyFileA(kRun, "C:\\Data\\ENGINE.KMS", FALSE));
  ASSERT_EQ(IntegrateWhole("C:\\Data\\ENGINE.KMS", id, address), 1);
  enum Step { kDrag, kSave, kReopen, kRestore, kAdd, kDeleteAdded };
  struct Chain {
    const char* name;
    bool engine;
    std::vector<Step> steps;
  } chains[] = {
      {"drag, save, restore, save", true, {kDrag, kSave, kRestore, kSave}},
      {"drag, save, reopen, restore, save", true, {kDrag, kSave, kReopen, kRestore, kSave}},
      {"two drags saved, restore, save", true, {kDrag, kSave, kDrag, kSave, kRestore, kSave}},
      {"add, save, reopen, delete, save", true, {kAdd, kSave, kReopen, kDeleteAdded, kSave}},
      {"as written: drag, save, restore, save", false, {kDrag, kSave, kRestore, kSave}},
      {"as written: add, save, reopen, delete, save", false, {kAdd, kSave, kReopen, kDeleteAdded, kSave}},
  };
  for (const Chain& k : chains) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(CopyFileA(k.engine ? "C:\\Data\\ENGINE.KMS" : "C:\\Data\\WRITTEN.KMS", kRun, FALSE));
    ASSERT_EQ(LoadPeakEvents(), 1);
    SetMode(1);
    const auto sections = AllSections(kRun);
    ASSERT_GT(sections.size(), 3u);
    const std::vector<std::pair<uint32_t, float>> shown = ShownAreas(w);
    ASSERT_FALSE(shown.empty());
    const int v = DrawnValley();
    ASSERT_GE(v, 0);
    for (size_t i = 0; i < k.steps.size(); ++i) {
      SCOPED_TRACE(i);
      Paint();
      STRUCT_OPLOT_DRAW_EVENTS* r = Events();
      switch (k.steps[i]) {
        case kDrag: {
          const POINT from = StripPoint(r->valleys[v].time, false);
          win::script::Drag(w, from, {from.x + 3, from.y}, 3);
          win::script::PumpUntilIdle();
          ASSERT_TRUE(+Events()->events[Events()->valleys[v].event].moved);
          break;
        }
        case kRestore: {
          const STRUCT_OPLOT_VALLEY& val = r->valleys[v];
          ASSERT_TRUE(+val.handle.drawn);
          RightClickAndChoose({val.handle.x + c->m_plotLeft, val.handle.y + c->m_plotTop}, OP2_CMD_RESTORE);
          break;
        }
        case kAdd: {
          const int b = r->baselineCount - 1;
          const double t = r->baselines[b].startTime + 0.3 * (r->baselines[b].endTime - r->baselines[b].startTime);
          RightClickAndChoose(StripPoint(t, false), OP2_CMD_ADD_VALLEY);
          ASSERT_EQ(+Events()->events[Events()->eventCount - 1].controlFlag, 1);
          break;
        }
        case kDeleteAdded: {
          const std::vector<DH_PEAK_EVENT> stored = StoredEvents(id, address);
          int16_t mine = -1;
          for (size_t e = 0; e < stored.size(); ++e)
            if (stored[e].edited == DH_EVENT_ADDED) mine = int16_t(e);
          ASSERT_GE(mine, 0);
          c->m_menuValleyEvent = mine;
          SendMessageA(w, WM_COMMAND, OP2_CMD_DELETE_VALLEY, 0);
          break;
        }
        case kReopen:
          ASSERT_EQ(LoadPeakEvents(), 1);
          break;
        case kSave: {
          ASSERT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
          if (i + 1 == k.steps.size()) break;
          // The edit stands: the segment's stored peaks are the editor's
          // measure of the trace, and the control shows them so.
          Paint();
          int edited = 0;
          const std::vector<std::pair<uint32_t, float>> now = ShownAreas(w);
          for (const DH_PEAK& p : StoredPeaks(kRun, id, address)) {
            const bool unchanged = std::any_of(shown.begin(), shown.end(), [&](const std::pair<uint32_t, float>& s) {
              return s.second == p.area;
            });
            if (unchanged) continue;
            ++edited;
            const double measure = EditorMeasure(Events(), *c->m_pOverlay->slots[0].trace, p);
            EXPECT_NEAR(p.area, measure, 1e-4 * std::fabs(measure)) << p.retentionTime;
            EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const std::pair<uint32_t, float>& s) {
              return std::fabs(s.second - p.area) <= 1e-4f * std::fabs(p.area);
            })) << p.retentionTime;
          }
          EXPECT_GT(edited, 0);
          break;
        }
      }
    }
    const auto after = AllSections(kRun);
    EXPECT_EQ(after.size(), sections.size());
    for (const auto& [name, bytes] : sections) EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name;
    for (const auto& [name, bytes] : after) EXPECT_TRUE(sections.count(name)) << name;
    Paint();
    EXPECT_EQ(ShownAreas(w), shown);
  }
}

}  // namespace
