// Saving a time-tagged detector run's peak events: the values shown carry
// the file's data scale factor, so a factor that cannot be read saves
// nothing rather than storing the edits at scale 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/tests/kelt_test_root.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "holbrin/dh_engine.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "specialctl/event_edit_control.h"
#include "specialctl/tests/host_window.h"
#include "uikit/overlay_messages.h"
#include "win/win_kernel.h"
#include "win/win_script.h"

namespace {

constexpr char kDetectorRun[] = "C:\\Data\\DETECTOR.KMS";

DH_PEAK_EVENT SavedEvent(double minutes, uint32_t code, float value) {
  DH_PEAK_EVENT e{};
  e.rawTime = DHMinutesToRaw(minutes);
  e.value = value;
  e.code = code;
  return e;
}

// The event list as stored, value for value (read at scale 1).
std::vector<float> StoredEventValues(uint16_t id, uint16_t address) {
  std::vector<float> out;
  HDHTABLE t = OpenDHEventListReadOnly(kDetectorRun, id, address, "1");
  if (!t) return out;
  const int16_t n = CountDHEvents(t);
  for (int16_t i = 0; i < n; ++i) {
    DH_PEAK_EVENT e{};
    if (ReadDHEvent(t, i, &e, 1, 1.0f)) out.push_back(e.value);
  }
  CloseReadSection(t);
  return out;
}

class EventSavingTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    msfix::DetectorPlan plan;
    plan.timeTagged = true;
    ASSERT_TRUE(msfix::WriteDetectorFile(kDetectorRun, plan, nullptr));
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kDetectorRun, 0);
    ASSERT_TRUE(wf);
    id = wf->fileType;
    address = wf->module;
    FreeWorkFileStruct(wf);
    const DH_PEAK_EVENT events[] = {SavedEvent(2.0, 0x2, 10.0f), SavedEvent(2.2, 0x4, 40.0f),
                                    SavedEvent(2.4, 0x20, 12.0f)};
    HDHTABLE h = CreateDHEventList(kDetectorRun, id, address, "1");
    ASSERT_TRUE(h && WriteDHEvent(h, 0, events, 3, 1.0f));
    FreeDHRecordSet(h);
    ASSERT_TRUE(SetDataScaleFactor(kDetectorRun, id, 4.0f));
    host = std::make_unique<HostWindow>();
    w = CreateWindowExA(0, "KELT_OP2", "", WS_CHILD | WS_VISIBLE, 0, 0, 900, 520, host->hwnd,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    c = static_cast<CCtlOPlot2*>(static_cast<CCtlOPlot*>(GetPropA(w, "X")));
    ASSERT_NE(c, nullptr);
    STRUCT_OPLOT_DISPLAY_FILE r{};
    std::strcpy(r.path, kDetectorRun);
    ASSERT_EQ(SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r)), 1);
    STRUCT_OP2_READ_REQUEST q{};
    std::strcpy(q.path, kDetectorRun);
    q.slot = 0;
    ASSERT_EQ(SendMessageA(w, OP2M_LOADPEAKEVENTS, 0, reinterpret_cast<LPARAM>(&q)), 1);
    ASSERT_EQ(SendMessageA(w, OP2M_SETEDITMODE, 0, 2), 1);
    win::script::PumpUntilIdle();
  }
  void TearDown() override {
    if (IsWindow(w)) DestroyWindow(w);
    host.reset();
    win::script::PumpUntilIdle();
    KeltRootTest::TearDown();
  }
  uint16_t id = 0, address = 0;
  std::unique_ptr<HostWindow> host;
  HWND w = nullptr;
  CCtlOPlot2* c = nullptr;
};

TEST_F(EventSavingTest, AScaleFactorThatCannotBeReadSavesNoEvents) {
  const STRUCT_OPLOT_DRAW_EVENTS* shown = c->SlotEvents(0);
  ASSERT_TRUE(shown && shown->eventCount == 3);
  EXPECT_FLOAT_EQ(+shown->events[1].value, 160.0f);  // shown at the file's scale
  const std::vector<float> before = StoredEventValues(id, address);
  ASSERT_EQ(before, (std::vector<float>{10.0f, 40.0f, 12.0f}));
  // Saved with the factor read: the values go back at the file's scale.
  ASSERT_EQ(c->SavePeakEvents(0), 1);
  EXPECT_EQ(StoredEventValues(id, address), before);
  {
    const orvik::FileClaim claim(kDetectorRun);
    HSECTION s = CreateSection(kDetectorRun, "DataScaleFactors", nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(WriteSection(s, "DHT1 damaged", 12), 12u);
    ASSERT_TRUE(CloseSection(s));
  }
  // A valley the user added, its value as shown (at scale 4): stored at
  // scale 1 it would be four times the file's.
  STRUCT_OPLOT_DRAW_EVENTS* r = c->SlotEvents(0);
  auto* grown = static_cast<STRUCT_OPLOT_PEAK_EVENT*>(AllocBlock(sizeof(STRUCT_OPLOT_PEAK_EVENT) * (r->eventCount + 1)));
  ASSERT_NE(grown, nullptr);
  std::memcpy(static_cast<void*>(grown), r->events, sizeof(STRUCT_OPLOT_PEAK_EVENT) * r->eventCount);
  FreeBlock(r->events);
  r->events = grown;
  STRUCT_OPLOT_PEAK_EVENT& added = r->events[r->eventCount++];
  added = {};
  added.rawTime = added.readRawTime = DHMinutesToRaw(2.3);
  added.value = added.readValue = 100.0f;
  added.code = OP2_EVENT_VALLEY;
  added.time = 2.3;
  added.controlFlag = 1;
  EXPECT_EQ(c->SavePeakEvents(0), 0);
  EXPECT_EQ(StoredEventValues(id, address), before);
}

}  // namespace
