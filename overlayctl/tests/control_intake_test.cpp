// Data intake: which labels survive new data per slot, the plot type from
// the units, the control-made overlay fed by data files.
#include <filesystem>
#include <fstream>

#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_controls.h"
#include "overlayctl/tests/control_fixture.h"
#include "plotengine/result_annotations.h"
#include "spectra/spectrum_managers.h"
#include "spectra/spectrum_record.h"
#include "spectra/tests/spectrum_test_records.h"
#include "testing/read_failure_sweep.h"
#include "win/win_script.h"
#include "win/win_profile.h"

namespace {

using IntakeTest = OPlotTest;

TEST_F(IntakeTest, SlotIdentityDecidesWhichLabelsSurviveNewData) {
  // Four slots each get one user, one value and one area label, plus annotations made for their
  // own work file with one mark at a time that differs per slot (5.0 for slot 0 up to 8.0 for slot
  // 3); sending new plot data afterwards shows which of these survive when a slot's identity
  // changes.
  auto [w, c, o] = ShowPlots(4, nullptr, false);
  for (int16_t s = 0; s < 4; ++s) {
    AddTestLabel(c, LABEL_TYPE_USER, s);
    AddTestLabel(c, LABEL_TYPE_VALUE, s);
    AddTestLabel(c, LABEL_TYPE_AREA, s);
    c->m_dhAnnotations[s] = CurrentAnnotations(o->slots[s].workFile, {{5.0 + s, 1e4}}, "A");
  }
  // Slot 0's recorded identity carries its work file's serial of 11, so a serial changed later is
  // what tells the control the slot now holds another file.
  EXPECT_EQ(+c->m_identity[0].serial, 11);
  // Same overlay again: everything stays.
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  // Four slots times three label types give 12; an unchanged overlay keeps every one of them.
  EXPECT_EQ(c->m_pLabels->GetLabelCount(), 12);

  // Slot 1: another file; slot 2: same file, another title; slot 3: removed.
  o->slots[1].workFile->serialNumber = 99;
  o->slots[2].plotKind = DATA_TYPE_DETECTOR;  // the title changes with the kind
  std::strcpy(o->slots[2].units, "Counts");
  // Clearing slot 3 removes the plot from the overlay, so the control must drop everything it held
  // for that slot.
  OPLOT_ClearPlotFromOverlayStructure(o, 3);
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  // Expected outcome per slot: slot 0 is untouched and keeps all three labels and its annotations;
  // slot 1 is another file and loses all; slot 2 keeps only its user label; slot 3 is gone and
  // keeps nothing; only slot 0 keeps annotations.
  struct Expect {
    int slot, user, noise, area;
    bool annotations;
  } expect[] = {{0, 1, 1, 1, true}, {1, 0, 0, 0, false}, {2, 1, 0, 0, false}, {3, 0, 0, 0, false}};
  for (const Expect& e : expect) {
    const auto s = static_cast<int16_t>(e.slot);
    EXPECT_EQ(CountLabels(c, s, LABEL_TYPE_USER), e.user) << e.slot;
    EXPECT_EQ(CountLabels(c, s, LABEL_TYPE_VALUE), e.noise) << e.slot;
    EXPECT_EQ(CountLabels(c, s, LABEL_TYPE_AREA), e.area) << e.slot;
    // A non-null annotation pointer is the sign that a slot's annotations were kept.
    EXPECT_EQ(c->m_dhAnnotations[e.slot] != nullptr, e.annotations) << e.slot;
  }
  // The identity of slot 1 follows the new file's serial.
  EXPECT_EQ(+c->m_identity[1].serial, 99);
  // A removed slot's identity is zeroed: serial 0 and an empty title.
  EXPECT_EQ(+c->m_identity[3].serial, 0);
  EXPECT_EQ(+c->m_identity[3].title[0], 0);
  DestroyWindow(w);
}

// A null overlay in OPM_NEWPLOTDATA returns 0 and sets no data flag; OPM_NOPLOTDATA later makes
// the control forget the host's overlay without clearing or freeing it.
TEST_F(IntakeTest, NewPlotDataWithoutOverlayDoesNothingAndNoPlotDataForgetsIt) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  // lParam 0 stands for no overlay, so there is nothing to take in.
  EXPECT_EQ(SendMessageA(w, OPM_NEWPLOTDATA, 0, 0), 0);
  EXPECT_EQ(c->m_hasData, 0);
  SVW_OVERLAY* o = MakeOverlay(1);
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  // The control keeps the host's pointer itself rather than a copy of the overlay.
  EXPECT_EQ(c->m_pOverlay, o);
  SendMessageA(w, OPM_NOPLOTDATA, 0, 0);
  // After OPM_NOPLOTDATA the pointer is gone and the data flag stays 0.
  EXPECT_EQ(c->m_pOverlay, nullptr);
  EXPECT_EQ(c->m_hasData, 0);
  EXPECT_FALSE(o->slots[0].workFile == nullptr);  // the host's overlay is untouched
  DestroyWindow(w);
}

// The display mode is chosen from how many different unit strings the three slots have: with one
// kind, two-scale becomes overlaid and normalised stays; with two kinds, overlaid and normalised
// become two-scale and stacked stays; with three kinds, overlaid becomes stacked.
TEST_F(IntakeTest, PlotTypeFollowsTheNumberOfUnitKinds) {
  auto [w, c, o] = ShowPlots(3, nullptr, false);
  struct Case {
    const char* units[3];
    int16_t from, to;
  } cases[] = {
      {{"Counts", "Counts", "Counts"}, OVERLAY_MODE_TWO_SCALES, OVERLAY_MODE_OVERLAID},
      {{"Counts", "Counts", "Counts"}, OVERLAY_MODE_NORMALISED, OVERLAY_MODE_NORMALISED},
      {{"Counts", "mV", "Counts"}, OVERLAY_MODE_OVERLAID, OVERLAY_MODE_TWO_SCALES},
      {{"Counts", "mV", "Counts"}, OVERLAY_MODE_NORMALISED, OVERLAY_MODE_TWO_SCALES},
      {{"Counts", "mV", "Counts"}, OVERLAY_MODE_STACKED, OVERLAY_MODE_STACKED},
      {{"Counts", "mV", "uA"}, OVERLAY_MODE_OVERLAID, OVERLAY_MODE_STACKED},
  };
  for (const Case& k : cases) {
    // Each case writes all three slots' units before the mode is re-derived.
    for (int s = 0; s < 3; ++s) std::strcpy(o->slots[s].units, k.units[s]);
    o->head.displayMode = k.from;
    // The method is called directly so only the mode rule runs, without the rest of the intake.
    c->UpdateOverlayPlotType();
    // The unary plus promotes the int16_t field to int so a failed check prints a number.
    EXPECT_EQ(+o->head.displayMode, k.to) << k.units[1] << k.units[2] << " from " << k.from;
  }
  DestroyWindow(w);
}

// The control gets ID 9 so the parent notification can be checked for it; going from overlaid to
// stacked is expected to copy the common range into each plot's own range.
TEST_F(IntakeTest, OverlaidToStackedKeepsTheCommonRangeAndNotifiesTheParent) {
  HWND w = MakeControl(9);
  SVW_OVERLAY* o = MakeOverlay(2);
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  // The common range is set after intake, so the values -5 and 4321 can only reach the per-plot
  // ranges through the mode change.
  o->tail.scales.commonLow = -5;
  o->tail.scales.commonHigh = 4321;
  int16_t type = OVERLAY_MODE_STACKED;
  // Notices from the intake are cleared so only those caused by the mode change are counted.
  Notices().clear();
  // lParam points at an int16_t holding the new mode, not at the overlay.
  SendMessageA(w, OPM_NEWPLOTTYPE, 0, reinterpret_cast<LPARAM>(&type));
  EXPECT_EQ(+o->head.displayMode, OVERLAY_MODE_STACKED);
  for (int s = 0; s < 2; ++s) {
    // Both plots get exactly the common range, -5 to 4321.
    EXPECT_DOUBLE_EQ(double{o->tail.scales.plotLow[s]}, -5);
    EXPECT_DOUBLE_EQ(double{o->tail.scales.plotHigh[s]}, 4321);
  }
  // Notices are checked only after the queue is pumped, so the test allows the notification to
  // arrive posted rather than during SendMessageA.
  win::script::PumpUntilIdle();
  ASSERT_EQ(Notices().size(), 1u);
  // Exactly one notice, code 10, from the control with ID 9.
  EXPECT_EQ(Notices()[0].code, 10);
  EXPECT_EQ(Notices()[0].id, 9);
  DestroyWindow(w);
}

// A zoom of 4.0 to 6.0 minutes sets the view range and, per slot, the indexes of the points shown
// and the value range over them.
TEST_F(IntakeTest, DisplayedRangeAndValueRangeFollowTheZoom) {
  auto [w, c, o] = ShowPlots(2, nullptr, false);
  c->UpdateOverlayDataInfo(4.0, 6.0);
  EXPECT_DOUBLE_EQ(double{o->tail.viewStart}, 4.0);
  EXPECT_DOUBLE_EQ(double{o->tail.viewEnd}, 6.0);
  const STRUCT_NE_POINT_BLOCK* b = o->slots[0].trace->points;
  // The shown indexes bracket the range: the first is the last point before 4.0, the last is the
  // last point below 6.0.
  const int32_t first = o->tail.firstShownIndex[0], last = o->tail.lastShownIndex[0];
  // One point before the range, the last point below its end.
  EXPECT_LT(double{NePointAt(b, static_cast<uint32_t>(first))->time}, 4.0);
  EXPECT_GE(double{NePointAt(b, static_cast<uint32_t>(first + 1))->time}, 4.0);
  EXPECT_LT(double{NePointAt(b, static_cast<uint32_t>(last))->time}, 6.0);
  EXPECT_GE(double{NePointAt(b, static_cast<uint32_t>(last + 1))->time}, 6.0);
  // Min and max are taken over first..last inclusive, so the point just before the range counts
  // towards the value range too.
  double lo = 1e300, hi = -1e300;
  for (int32_t k = first; k <= last; ++k) {
    lo = std::min(lo, NePointValue(b, static_cast<uint32_t>(k)));
    hi = std::max(hi, NePointValue(b, static_cast<uint32_t>(k)));
  }
  EXPECT_DOUBLE_EQ(double{o->tail.minInView[0]}, lo);
  EXPECT_DOUBLE_EQ(double{o->tail.maxInView[0]}, hi);
  EXPECT_GT(hi, 5e4);  // slot 0's peak at 5 minutes is inside
  // A range beyond the traces leaves the slots out of range.
  c->UpdateOverlayDataInfo(50.0, 60.0);
  EXPECT_EQ(+o->tail.inView[0], 0);
  EXPECT_EQ(+o->tail.inViewCount, 0);
  // Being out of view does not switch a slot off: both stay counted as shown.
  EXPECT_EQ(+o->head.shownCount, 2);
  DestroyWindow(w);
}

// In segment mode a slot is in range only while the navigator's current segment (counted from 1)
// contains the requested range; there the first shown point is the first inside the range, without
// the step back of the plain rule.
TEST_F(IntakeTest, SegmentModeShowsAPlotOnlyWhileTheNavigatorsSegmentIsInRange) {
  auto [w, c, o] = ShowPlots(1, nullptr, false);
  // Two acquisition segments: 2.0-5.3 and 5.3-12.0 minutes.
  STRUCT_WORK_FILE* wf = o->slots[0].workFile;
  wf->centroid = 1;
  wf->msInfo.segmentCount = 2;
  // Two segment blocks are allocated to match segmentCount 2.
  wf->segmentBlocks = static_cast<MS_SEGMENT_BLOCK*>(AllocBlock(2 * sizeof(MS_SEGMENT_BLOCK)));
  wf->segmentBlocks[0].startTime = 2.0;
  wf->segmentBlocks[0].endTime = 5.3;
  wf->segmentBlocks[1].startTime = 5.3;
  wf->segmentBlocks[1].endTime = 12.0;
  // Segment mode needs both the navigator enabled and the mode requested; the plain-rule check
  // below turns off only the request.
  c->m_navEnabled = 1;
  c->m_segModeRequested = 1;
  const STRUCT_NE_POINT_BLOCK* b = o->slots[0].trace->points;
  // Segment 1 (2.0-5.3) contains 4.0-5.0; segment 2 (5.3-12.0) does not, but contains 6.0-7.5;
  // segment 3 does not exist with two segments, so 6.0-7.5 is out of range.
  const struct {
    int16_t segment;
    double start, end;
    bool inRange;
  } cases[] = {{1, 4.0, 5.0, true}, {2, 4.0, 5.0, false}, {2, 6.0, 7.5, true}, {3, 6.0, 7.5, false}};
  for (const auto& k : cases) {
    c->m_navSegCurrent = k.segment;
    c->UpdateOverlayDataInfo(k.start, k.end);
    EXPECT_EQ(o->tail.inView[0] != 0, k.inRange) << k.segment << " " << k.start;
    // An out-of-range slot has no meaningful shown indexes, so only in-range cases check them.
    if (!k.inRange) continue;
    // No step back: the first shown point is the first inside the range.
    const int32_t first = o->tail.firstShownIndex[0];
    // The first shown point is at or after the start and the one before it is before the start, so
    // no earlier point is included.
    EXPECT_GE(double{NePointAt(b, static_cast<uint32_t>(first))->time}, k.start);
    EXPECT_LT(double{NePointAt(b, static_cast<uint32_t>(first - 1))->time}, k.start);
  }
  // Outside segment mode the plain rule steps back one point.
  c->m_segModeRequested = 0;
  c->UpdateOverlayDataInfo(6.0, 7.5);
  // With the request off, the first shown point lies before 6.0 again.
  EXPECT_LT(double{NePointAt(b, static_cast<uint32_t>(o->tail.firstShownIndex[0]))->time}, 6.0);
  DestroyWindow(w);
}

// Adds helpers that write synthetic MS runs on the test file system and ask the control to display
// them through OPM_DISPLAYSETFILE.
class DisplayFileTest : public IntakeTest {
 protected:
  // Different seeds give different runs; 300 scans give a trace long enough for the point-count
  // checks.
  std::string WriteRun(const std::string& name, uint32_t seed) {
    const std::string path = "C:\\Data\\" + name;
    msfix::RunPlan plan;
    plan.seed = seed;
    plan.scans = 300;
    // Paths are written in Windows form and mapped to the host with ToHost, so the folder must
    // exist on the host before writing.
    std::filesystem::create_directories(std::filesystem::path(win::paths::ToHost(path)).parent_path());
    EXPECT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost(path), plan, nullptr));
    return path;
  }
  // A negative slot asks for the first free slot (with slot field 0); otherwise the given slot is
  // used. The tests expect slot + 1 back on success and 0 on refusal.
  static LRESULT Display(HWND w, const std::string& path, int16_t slot) {
    STRUCT_OPLOT_DISPLAY_FILE r{};
    r.useFirstFreeSlot = slot < 0 ? 1 : 0;
    r.slot = slot < 0 ? 0 : slot;
    // The record is zero-initialised and strncpy leaves the last byte alone, so the path is always
    // terminated even if truncated.
    std::strncpy(r.path, path.c_str(), sizeof r.path - 1);
    r.plotKind = DATA_TYPE_TIC;
    return SendMessageA(w, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r));
  }
};

// Display requests make the control build and own an overlay, fill slots in order and refuse a
// missing file with 0, so a 1 return can only mean slot 0.
TEST_F(DisplayFileTest, FilesFillTheControlsOwnOverlayAndSlotZeroIsToldFromFailure) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  const std::string a = WriteRun("a.kms", 3), b = WriteRun("b.kms", 4);
  // First free slot is slot 0, so the return is 1, not 0, which stands for failure.
  EXPECT_EQ(Display(w, a, -1), 1);  // slot 0
  EXPECT_EQ(Display(w, b, -1), 2);  // slot 1
  EXPECT_EQ(Display(w, "C:\\Data\\missing.kms", -1), 0);
  ASSERT_EQ(c->m_ownOverlay, 1);
  SVW_OVERLAY* own = c->m_pOverlay;
  // No plot is active in the control's own overlay, shown as -1.
  EXPECT_EQ(+own->head.activePlot, -1);
  EXPECT_EQ(+own->head.shownCount, 2);
  EXPECT_EQ(+own->tail.attached[1], 1);
  // The 300-scan run gives well over 100 points.
  EXPECT_GT(+own->slots[0].trace->pointCount, 100u);
  EXPECT_NE(+c->m_identity[0].title[0], 0);
  // The host's overlay no longer replaces the control's.
  SVW_OVERLAY* hostOverlay = MakeOverlay(1);
  // Once the control owns an overlay, a host overlay sent later does not take its place.
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(hostOverlay));
  EXPECT_EQ(c->m_pOverlay, own);
  // A given slot replaces what it held.
  EXPECT_EQ(Display(w, a, 1), 2);
  EXPECT_EQ(+own->head.shownCount, 2);
  // Switching and clearing.
  EXPECT_EQ(SendMessageA(w, OPM_DISPLAYSETONSTATUS, 1, 0), 1);
  EXPECT_EQ(SendMessageA(w, OPM_DISPLAYSETONSTATUS, 1, 0), 0);
  SendMessageA(w, OPM_DISPLAYCLEARFILE, 0, 0);
  EXPECT_EQ(+own->tail.attached[0], 0);
  // A slot index of 25 is beyond the slots and is expected to change nothing.
  SendMessageA(w, OPM_DISPLAYCLEARFILE, 25, 0);  // outside the slots: nothing
  DestroyWindow(w);  // the own overlay and its work files are freed (sanitizer)
}

// The segment plot record passed by the sender is copied into the slot; the control's copy is
// freed with the control and the sender's block stays valid for the sender to free.
TEST_F(DisplayFileTest, TheSendersSegmentPlotRecordStaysTheSenders) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  const std::string a = WriteRun("a.kms", 12);
  // SegPlotsSize(2) sizes the variable-length record for two entries.
  auto* plots = static_cast<STRUCT_SEG_PLOTS*>(AllocBlock(static_cast<uint32_t>(SegPlotsSize(2))));
  plots->count = 2;
  std::strcpy(plots->entries[1].title, "second");
  STRUCT_OPLOT_DISPLAY_FILE r{};
  r.useFirstFreeSlot = 1;
  std::strncpy(r.path, a.c_str(), sizeof r.path - 1);
  r.plotKind = DATA_TYPE_TIC;
  r.segPlots = plots;
  ASSERT_EQ(SendMessageA(w, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r)), 1);
  STRUCT_SEG_PLOTS* kept = c->m_pOverlay->slots[0].segPlots;
  ASSERT_TRUE(kept != nullptr);
  // A different pointer with the same contents shows the record was copied rather than kept.
  EXPECT_TRUE(kept != plots);
  EXPECT_STREQ(kept->entries[1].title, "second");
  DestroyWindow(w);  // frees the copy
  // After DestroyWindow the sender's block is still readable, so the control did not free it.
  EXPECT_EQ(+plots->count, 2);  // still the sender's, readable
  FreeBlock(plots);
}

// With security on and a user name set, a user with no UserRights entry is refused and the control
// builds no overlay; once the user has an entry of 2, the same file displays in slot 0.
TEST_F(DisplayFileTest, SecurityRefusesFilesTheUserMayNotView) {
  HWND w = MakeControl();
  const std::string a = WriteRun("a.kms", 5);
  WritePrivateProfileStringA("Security", "Enabled", "1", GetWorkstationIniPath());
  WritePrivateProfileStringA("Security", "UserName", "carl", GetWorkstationIniPath());
  EXPECT_EQ(Display(w, a, -1), 0);
  EXPECT_EQ(Control(w)->m_pOverlay, nullptr);
  WritePrivateProfileStringA("UserRights", "carl", "2", GetWorkstationIniPath());
  EXPECT_EQ(Display(w, a, -1), 1);
  DestroyWindow(w);
}

// Each case uses a fresh control: slot 20 (the slots run 0..19), slot -2 without the first-free
// request, and a missing file must all return 0 and leave neither an overlay nor an owned one
// behind.
TEST_F(DisplayFileTest, ARefusedFileLeavesTheControlAsItWas) {
  const std::string a = WriteRun("a.kms", 15);
  struct Case {
    const char* what;
    std::string path;
    int16_t slot;
  } cases[] = {{"slot 20", a, 20}, {"slot -2", a, -2}, {"missing file", "C:\\Data\\none.kms", 0}};
  for (const Case& k : cases) {
    HWND w = MakeControl();
    STRUCT_OPLOT_DISPLAY_FILE r{};
    r.slot = k.slot;
    std::strncpy(r.path, k.path.c_str(), sizeof r.path - 1);
    r.plotKind = DATA_TYPE_TIC;
    EXPECT_EQ(SendMessageA(w, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r)), 0) << k.what;
    EXPECT_EQ(Control(w)->m_pOverlay, nullptr) << k.what;
    EXPECT_EQ(Control(w)->m_ownOverlay, 0) << k.what;
    DestroyWindow(w);
  }
}

// A detector run is titled by the label of the channel it shows, whatever
// plot kind the sender gave, never by the text of merged MS channels.
TEST_F(DisplayFileTest, ADetectorRunIsTitledByItsChannel) {
  const std::string path = "C:\\Data\\det.kms";
  std::filesystem::create_directories(std::filesystem::path(win::paths::ToHost(path)).parent_path());
  msfix::DetectorPlan plan;
  ASSERT_TRUE(msfix::WriteDetectorFile(win::paths::ToHost(path), plan, nullptr));
  struct Case {
    uint16_t plotKind, subKind;
    const char* title;
  } cases[] = {{DATA_TYPE_TIC, 0, "FID A"}, {DATA_TYPE_DETECTOR, 0, "FID A"}, {DATA_TYPE_DETECTOR, 1, "TCD"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    HWND w = MakeControl();
    CCtlOPlot* c = Control(w);
    STRUCT_OPLOT_DISPLAY_FILE r{};
    r.useFirstFreeSlot = 1;
    std::strncpy(r.path, path.c_str(), sizeof r.path - 1);
    // The label text is the file name, so a title equal to the channel label shows the label text
    // was not used as the title.
    std::strcpy(r.labelText, "det.kms");
    r.plotKind = k.plotKind;
    r.plotSubKind = k.subKind;
    ASSERT_EQ(SendMessageA(w, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r)), 1);
    const OVERLAY_SLOT& s = c->m_pOverlay->slots[0];
    ASSERT_NE(s.trace, nullptr);
    EXPECT_EQ(+s.trace->detectorChannel, k.subKind);
    EXPECT_STREQ(s.title, k.title);
    DestroyWindow(w);
  }
}

// Twenty requests fill slots 0..19; with no free slot left, the twenty-first goes to slot 19,
// which gets a new work file while the attached count stays 20.
TEST_F(DisplayFileTest, ATwentyFirstFileReplacesSlotNineteen) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  const std::string a = WriteRun("a.kms", 6);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Display(w, a, -1), i + 1);
  // The work file serial of slot 19 is recorded to prove it is replaced, not reused.
  const uint16_t serial19 = c->m_pOverlay->slots[19].workFile->serialNumber;
  EXPECT_EQ(Display(w, a, -1), 20);
  EXPECT_NE(+c->m_pOverlay->slots[19].workFile->serialNumber, serial19);
  EXPECT_EQ(+c->m_pOverlay->tail.attachedCount, 20);
  DestroyWindow(w);
}

}  // namespace

namespace {

// Adds live-file helpers: displaying a file still being acquired, sending a new time range, making
// a work file unreadable and searching the message box log.
class LiveFileTest : public DisplayFileTest {
 protected:
  static LRESULT DisplayLive(HWND w, const std::string& path) {
    STRUCT_OPLOT_DISPLAY_FILE r{};
    r.useFirstFreeSlot = 1;
    // An acquiring file with an expected end of 12.0 minutes is what the control keeps following
    // on its timer.
    r.acquiring = 1;
    r.expectedEndTime = 12.0;
    std::strncpy(r.path, path.c_str(), sizeof r.path - 1);
    r.plotKind = DATA_TYPE_TIC;
    return SendMessageA(w, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r));
  }
  static void SetRange(HWND w, double start, double end) {
    // OPM_DISPLAYSETTIMERANGE takes a pointer to two doubles, start then end.
    double range[2] = {start, end};
    SendMessageA(w, OPM_DISPLAYSETTIMERANGE, 0, reinterpret_cast<LPARAM>(range));
  }
  static void Unreadable(STRUCT_WORK_FILE* wf) {
    // Clearing all four format flags leaves no reader for the file, so any later read of the trace
    // fails.
    wf->directHeader = wf->centroid = wf->profile = wf->sectioned = 0;
  }
  static bool SawBox(const std::string& text) {
    for (const auto& m : win::script::MessageBoxLog())
      if (m.text == text) return true;
    return false;
  }
};

// A failed reread detaches the unreadable slot and tells the user why, but the control keeps
// following while an acquiring file is still attached; only when that one fails too does the
// follow timer stop.
TEST_F(LiveFileTest, AnUnreadableTraceStopsFollowingOnlyWhenNoAcquiringFileRemains) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  const std::string live = WriteRun("live.kms", 7), done = WriteRun("done.kms", 8);
  ASSERT_EQ(DisplayLive(w, live), 1);
  ASSERT_EQ(Display(w, done, -1), 2);
  SVW_OVERLAY* o = c->m_pOverlay;
  // A thinned trace is read again, and the read fails (no reader takes the file).
  o->slots[1].trace->step = 2.0;
  o->slots[1].trace->wholeFile = 0;
  Unreadable(o->slots[1].workFile);
  win::script::ResetLogs();
  SetRange(w, 3.0, 5.0);
  // The file exists, so the message is that the plot could not be read, not that it may be
  // missing.
  EXPECT_TRUE(SawBox("The plot could not be read."));  // the file is there
  EXPECT_FALSE(SawBox("File may be missing."));
  EXPECT_EQ(+o->tail.attached[1], 0);
  EXPECT_EQ(+o->tail.attached[0], 1);
  // KillTimer returns true only if timer 1 was running; it also stops it, so the timer is set
  // again below before the second check.
  EXPECT_TRUE(c->KillTimer(1));  // the acquiring file is still followed

  // With the acquiring file gone too, following stops.
  c->SetTimer(1, 4000);
  Unreadable(o->slots[0].workFile);
  // Deleting the acquiring file makes its reread fail with the missing-file note.
  ASSERT_TRUE(DeleteFileA(live.c_str()));
  win::script::ResetLogs();
  SetRange(w, 3.5, 5.0);
  EXPECT_TRUE(SawBox("File may be missing."));  // the file is gone
  // With no acquiring file left attached the timer is gone, so KillTimer finds nothing.
  EXPECT_FALSE(c->KillTimer(1));
  DestroyWindow(w);
}

// Rereading an acquiring file keeps the points already read and appends only newer ones; since the
// file has not grown, the count stays the same.
TEST_F(LiveFileTest, AnAcquiringFileKeepsItsPointsAndAddsOnlyLaterOnes) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  const std::string live = WriteRun("live.kms", 9);
  ASSERT_EQ(DisplayLive(w, live), 1);
  STRUCT_NE_DATA_POINTS* before = c->m_pOverlay->slots[0].trace;
  ASSERT_NE(before, nullptr);
  const uint32_t n = before->pointCount;
  // The first point's value is overwritten with -777 so a kept point can be told from a freshly
  // read one.
  NePointAt(before->points, 0)->value.d = -777.0;  // marks the kept points
  // A range of 0.0 to 0.0 asks for the whole range.
  SetRange(c->m_hWnd, 0.0, 0.0);
  const STRUCT_NE_DATA_POINTS* after = c->m_pOverlay->slots[0].trace;
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(double{NePointAt(after->points, 0)->value.d}, -777.0);
  EXPECT_EQ(+after->pointCount, n);  // the file has not grown: nothing added
  for (uint32_t k = 1; k < after->pointCount; ++k)
    EXPECT_GT(double{NePointAt(after->points, k)->time}, double{NePointAt(after->points, k - 1)->time});
  DestroyWindow(w);
}

// The out-of-order note names the number of reversals and uses the work file's display name as
// caption; here 3 gives "File has 3 point(s) out of time order."
TEST_F(IntakeTest, PointsOutOfOrderAreReportedWithTheirCount) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  // Both structures are zero-initialised on the stack, with only the display name and the reversal
  // count set.
  STRUCT_WORK_FILE wf{};
  std::strcpy(wf.displayName, "run7.kms");
  STRUCT_NE_DATA_POINTS dp{};
  dp.workFile = &wf;
  dp.timeReversals = 3;
  win::script::ResetLogs();
  c->TellUserTimeOutOfOrder(&dp);
  ASSERT_EQ(win::script::MessageBoxLog().size(), 1u);
  EXPECT_EQ(win::script::MessageBoxLog()[0].text, "File has 3 point(s) out of time order.");
  EXPECT_EQ(win::script::MessageBoxLog()[0].caption, "run7.kms");
  DestroyWindow(w);
}

}  // namespace

namespace {

class DataInfoTest : public OPlotTest {
 protected:
  // An overlay of one slot whose filtered points reach past its main ones
  // (-50 and 900 against 100..119.8); the caller frees it.
  static SVW_OVERLAY* FilteredOverlay() {
    // The caller owns the returned overlay and must clear and free it after the control is
    // destroyed.
    auto* o = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
    SyntheticTrace tr;
    for (int i = 0; i < 50; ++i) {
      tr.times.push_back(1.0 + i * 0.1013);
      // Values step through i % 7 with steps of 3.3, so the main points run from 100 to 100 + 6 ×
      // 3.3 = 119.8.
      tr.values.push_back(100 + (i % 7) * 3.3);
      // The filtered points are 100 everywhere except -50 at point 20 and 900 at point 30, so they
      // reach past the main range on both sides.
      tr.processed.push_back(i == 20 ? -50.0 : (i == 30 ? 900.0 : 100.0));
    }
    FillSyntheticSlot(o, 0, tr, 0, 1000);
    return o;
  }
};

// The union of the shown plots' time ranges is 2..12 (slot 2 is off); requests are clipped into
// it, one wholly outside gives 0..0, and with offsets on, slot 1's range moves by 5.0 to 9..17,
// widening the union to 2..17.
TEST_F(DataInfoTest, TheTimeRangeOfAllPlotsClipsTheRequestIntoTheirUnion) {
  auto [w, c, o] = ShowPlots(3, nullptr, false);
  o->slots[0].workFile->startTime = 2.0;
  o->slots[0].workFile->endTime = 10.0;
  o->slots[1].workFile->startTime = 4.0;
  o->slots[1].workFile->endTime = 12.0;
  o->slots[2].workFile->startTime = 0.5;  // switched off: not part of the union
  o->slots[2].workFile->endTime = 30.0;
  o->head.shown[2] = 0;
  o->head.shownCount = 2;
  struct Case {
    int16_t offsets;
    double start, end, outStart, outEnd;
  } cases[] = {
      {0, 3.0, 8.0, 3.0, 8.0},    {0, 0.0, 8.0, 2.0, 8.0},   {0, 3.0, 20.0, 3.0, 12.0},
      {0, 12.0, 14.0, 2.0, 12.0}, {0, 13.0, 14.0, 0.0, 0.0}, {0, 0.0, 1.0, 0.0, 0.0},
      {0, 0.0, 2.0, 2.0, 2.0},    {1, 3.0, 20.0, 3.0, 17.0}, {1, 1.0, 16.0, 2.0, 16.0},
  };
  // The offset of slot 1 applies only in cases whose offsets flag is 1.
  o->tail.timeOffsets[1] = 5.0;
  for (const Case& k : cases) {
    o->tail.timeOffsetsOn = k.offsets;
    double s = -1, e = -1;
    c->UpdateOverlayTimeRange(k.start, k.end, &s, &e);
    EXPECT_EQ(s, k.outStart) << k.start << ".." << k.end << " offsets " << k.offsets;
    EXPECT_EQ(e, k.outEnd) << k.start << ".." << k.end << " offsets " << k.offsets;
  }
  // With no plot on there is no union.
  o->head.shown[0] = o->head.shown[1] = 0;
  double s = -1, e = -1;
  c->UpdateOverlayTimeRange(3.0, 8.0, &s, &e);
  // With no plot shown both outputs are 0.
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(e, 0.0);
  DestroyWindow(w);
}

// An empty trace in a whole-range update leaves that slot out of view but still shown; when no
// slot is both present and on, the update changes neither the view range nor the value ranges.
TEST_F(DataInfoTest, EmptyTracesLeaveTheRangeAndNothingTakingPartChangesNothing) {
  auto [w, c, o] = ShowPlots(2, nullptr, false);
  // A whole-range update of a slot whose trace is empty.
  o->slots[1].trace->pointCount = 0;
  c->UpdateOverlayDataInfo(0.0, 0.0);
  EXPECT_EQ(+o->tail.inView[1], 0);
  EXPECT_EQ(+o->tail.inViewCount, 1);
  EXPECT_EQ(+o->head.shownCount, 2);

  // No slot both present and on: nothing moves.
  o->head.shown[0] = o->head.shown[1] = 0;
  o->head.shownCount = 0;
  // 12345 is a sentinel that any recomputation would overwrite.
  o->tail.minInView[0] = 12345;
  const double viewStart = o->tail.viewStart, viewEnd = o->tail.viewEnd;
  c->UpdateOverlayDataInfo(3.0, 4.0);
  EXPECT_DOUBLE_EQ(double{o->tail.viewStart}, viewStart);
  EXPECT_DOUBLE_EQ(double{o->tail.viewEnd}, viewEnd);
  EXPECT_DOUBLE_EQ(double{o->tail.minInView[0]}, 12345);
  DestroyWindow(w);
}

// With a plot maximised only that plot's value range is recomputed; after un-maximising the other
// plot is recomputed too.
TEST_F(DataInfoTest, WithAPlotMaximisedOnlyItsValueRangeIsRecomputed) {
  auto [w, c, o] = ShowPlots(2, nullptr, false);
  o->head.maximised = 1;
  o->head.maximisedSlot = 1;
  // -1 marks both ranges as stale, since the fixture data are positive.
  o->tail.minInView[0] = o->tail.minInView[1] = -1;
  c->UpdateMinMaxInDataInfo();
  EXPECT_DOUBLE_EQ(double{o->tail.minInView[0]}, -1);  // the hidden plot keeps its range
  EXPECT_GT(double{o->tail.minInView[1]}, 0);
  o->head.maximised = 0;
  c->UpdateMinMaxInDataInfo();
  EXPECT_GT(double{o->tail.minInView[0]}, 0);
  DestroyWindow(w);
}

TEST_F(DataInfoTest, TheRangeIsThatOfThePointsDrawn) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  SVW_OVERLAY* o = FilteredOverlay();
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  // The range is that of the points drawn: a control that draws its
  // filtered points as its filter says (as the point-fed one does) takes
  // theirs; one that draws the raw points keeps their range, filtered or not.
  struct Case {
    int16_t kind, displayChoice;
    double lo, hi;
  } cases[] = {{0, 0, 100.0, 119.8}, {1, 1, -50.0, 900.0}, {2, 2, -50.0, 900.0}, {1, 0, 100.0, 119.8},
               {2, 0, 100.0, 119.8}};
  for (const Case& k : cases) {
    c->m_filtering[0] = k.kind;
    c->m_displayChoice = k.displayChoice;
    // 0.0 to 0.0 asks for the whole range, so all 50 points count.
    c->UpdateOverlayDataInfo(0.0, 0.0);
    EXPECT_NEAR(double{o->tail.minInView[0]}, k.lo, 1e-9) << k.kind;
    EXPECT_NEAR(double{o->tail.maxInView[0]}, k.hi, 1e-9) << k.kind;
  }
  DestroyWindow(w);
  // The control did not create this overlay, so the test clears and frees it after the window is
  // gone.
  OPLOT_ClearOverlayStructure(o);
  FreeBlock(o);
}

// With filtering kind 2 and both drawn, the filtered range -50..900 is used only for centroid or
// profile MS data; a direct-header file, a sectioned file that is neither, and plot kind 4 take
// the main range, and a scaled trace takes the main range times its factor.
TEST_F(DataInfoTest, FilteredPointsOnlyForFilteredKindsAndScaledTracesTimesTheirFactor) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  SVW_OVERLAY* o = FilteredOverlay();
  STRUCT_WORK_FILE* wf = o->slots[0].workFile;
  std::filesystem::create_directories(std::filesystem::path(win::paths::ToHost(wf->filePath)).parent_path());
  // The section file at the work file's path must exist before the scale factor can be stored; the
  // scaled case expects 100 × 2.5 = 250 and 119.8 × 2.5 = 299.5.
  ASSERT_TRUE(CreateSectionFileAtPath(wf->filePath, 1, 0, 0));
  wf->fileType = 3;
  ASSERT_TRUE(SetDataScaleFactor(wf->filePath, 3, 2.5f));
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  c->m_filtering[0] = 2;
  c->m_displayChoice = 2;  // both drawn
  struct Case {
    const char* what;
    int16_t directHeader, sectioned, centroid, profile, scaled;
    uint16_t plotKind;
    double lo, hi;
  } cases[] = {
      {"centroid MS", 0, 1, 1, 0, 0, 0, -50.0, 900.0},
      {"profile MS", 0, 0, 0, 1, 0, 2, -50.0, 900.0},
      {"raw MS file", 1, 0, 0, 0, 0, 0, 100.0, 119.8},
      {"detector file", 0, 1, 0, 0, 0, 0, 100.0, 119.8},
      {"plot kind 4", 0, 1, 1, 0, 0, 4, 100.0, 119.8},
      {"scaled trace", 0, 1, 1, 0, 1, 0, 250.0, 299.5},
  };
  for (const Case& k : cases) {
    wf->directHeader = k.directHeader;
    wf->sectioned = k.sectioned;
    wf->centroid = k.centroid;
    wf->profile = k.profile;
    // The case's scaled flag is written into timeTagged.
    wf->timeTagged = k.scaled;
    o->slots[0].plotKind = k.plotKind;
    c->UpdateMinMaxInDataInfo();
    EXPECT_NEAR(double{o->tail.minInView[0]}, k.lo, 1e-9) << k.what;
    EXPECT_NEAR(double{o->tail.maxInView[0]}, k.hi, 1e-9) << k.what;
  }
  DestroyWindow(w);
  OPLOT_ClearOverlayStructure(o);
  FreeBlock(o);
}

// Switching slot 1 on in overlaid mode must leave a common range at least as wide as the one
// computed with it off; a null overlay returns 0.
TEST_F(DataInfoTest, SwitchingASlotOnRescalesWhatTheChangeTouches) {
  HWND w = MakeControl();
  SVW_OVERLAY* o = MakeOverlay(2);
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  o->head.shown[1] = 0;
  o->head.shownCount = 1;
  // wParam is the slot that changed and lParam the overlay; here slot 1 goes off first to get a
  // one-plot baseline.
  SendMessageA(w, OPM_CHANGEONSTATUS, 1, reinterpret_cast<LPARAM>(o));
  const double lowOne = o->tail.scales.commonLow, highOne = o->tail.scales.commonHigh;
  o->head.shown[1] = 1;
  o->head.shownCount = 2;
  SendMessageA(w, OPM_CHANGEONSTATUS, 1, reinterpret_cast<LPARAM>(o));
  // The common range widens to take the slot in.
  EXPECT_LE(double{o->tail.scales.commonLow}, lowOne);
  EXPECT_GE(double{o->tail.scales.commonHigh}, highOne);
  EXPECT_EQ(SendMessageA(w, OPM_CHANGEONSTATUS, 1, 0), 0);  // no overlay: nothing
  DestroyWindow(w);
}

}  // namespace

namespace {

// OPM_NEWTIMERANGE recomputes annotation values from the trace: a mark on a sample time takes that
// sample's value and a mark halfway between samples takes their mean, and the annotations take the
// slot's plot kind.
TEST_F(IntakeTest, NewTimeRangeRecomputesTheAnnotationValuesOfEverySlot) {
  auto [w, c, o] = ShowPlots(2, nullptr, false);
  // A mark on a sample time and one between two samples of slot 1's trace.
  const STRUCT_NE_POINT_BLOCK* b = o->slots[1].trace->points;
  const double t0 = NePointAt(b, 100)->time, t1 = NePointAt(b, 101)->time;
  const double v0 = NePointValue(b, 100), v1 = NePointValue(b, 101);
  auto* a = static_cast<STRUCT_ANNOTATIONS*>(AllocBlock(sizeof(STRUCT_ANNOTATIONS)));
  a->count = 2;
  a->times = static_cast<double*>(AllocBlock(2 * sizeof(double)));
  a->values = static_cast<double*>(AllocBlock(2 * sizeof(double)));
  a->times[0] = t0;
  // Halfway between samples 100 and 101, so the expected value is (v0 + v1) / 2.
  a->times[1] = (t0 + t1) / 2;
  a->plotKind = 0xFFFF;  // values made for another plot: stale
  c->m_tchroAnnotations[1] = a;
  SendMessageA(w, OPM_NEWTIMERANGE, 0, reinterpret_cast<LPARAM>(o));
  EXPECT_DOUBLE_EQ(a->values[0], v0);
  // The tolerance is relative, 1e-6 of the sum, since the values can be large.
  EXPECT_NEAR(a->values[1], (v0 + v1) / 2, 1e-6 * std::fabs(v0 + v1));
  EXPECT_EQ(a->plotKind, o->slots[1].plotKind);
  // A slot without annotations and a null overlay argument change nothing.
  a->values[0] = -1;
  EXPECT_EQ(SendMessageA(w, OPM_NEWTIMERANGE, 0, 0), 0);
  EXPECT_EQ(a->values[0], -1);
  // The control's pointer is cleared first so it holds nothing the test is about to release.
  c->m_tchroAnnotations[1] = nullptr;
  OPLOT_FreeAnnotationStrings(a);
  DestroyWindow(w);
}

}  // namespace

namespace {

// Slots 0 and 2 in millivolts, slot 1 in counts.
void MixedUnits(SVW_OVERLAY* o) {
  std::strcpy(o->slots[0].units, "mV");
  std::strcpy(o->slots[1].units, "Counts");
  std::strcpy(o->slots[2].units, "mV");
}

// In two-scale mode the counts plot leads the left scale (held in the common range) and the first
// mV plot leads the right one; switching a slot moves only the scale of that slot's units, whether
// or not it is an axis plot.
TEST_F(IntakeTest, SwitchingADualScaleSlotRescalesTheScaleOfItsUnits) {
  auto [w, c, o] = ShowPlots(3, [](SVW_OVERLAY* ov) {
    MixedUnits(ov);
    ov->head.displayMode = OVERLAY_MODE_TWO_SCALES;
  }, false);
  OVERLAY_SCALE_BLOCK& s = o->tail.scales;
  ASSERT_EQ(+s.leftAxisPlot, 1);   // counts on the left
  ASSERT_EQ(+s.rightAxisPlot, 0);  // the first plot of the other units
  // Slot 2 is not the right axis plot, but it is in millivolts: the right scale moves.
  s.commonLow = -7.0;
  s.commonHigh = 7.0;
  s.rightLow = -3.0;
  s.rightHigh = 3.0;
  SendMessageA(w, OPM_CHANGEONSTATUS, 2, reinterpret_cast<LPARAM>(o));
  EXPECT_EQ(double{s.commonLow}, -7.0);
  EXPECT_EQ(double{s.commonHigh}, 7.0);
  // The right scale now reaches slot 2's peak above 5e4 while the left stays at -7..7.
  EXPECT_GT(double{s.rightHigh}, 5e4);  // slot 2's peak
  // Switching the counts plot moves the left scale only.
  s.rightLow = -3.0;
  s.rightHigh = 3.0;
  SendMessageA(w, OPM_CHANGEONSTATUS, 1, reinterpret_cast<LPARAM>(o));
  EXPECT_GT(double{s.commonHigh}, 5e4);
  // Switching the counts plot recomputes the left scale and leaves the right sentinel at 3.0.
  EXPECT_EQ(double{s.rightHigh}, 3.0);
  DestroyWindow(w);
}

// A plot switched on or off in a unit group rescales that side from the
// whole group, the plots before it included.
TEST_F(IntakeTest, SwitchingADualScaleSlotRescalesItsWholeGroup) {
  auto [w, c, o] = ShowPlots(3, [](SVW_OVERLAY* ov) {
    MixedUnits(ov);
    ov->head.displayMode = OVERLAY_MODE_TWO_SCALES;
    // Slot 0's maximum of 2e5 is larger than slot 2's, so a right scale above 2e5 proves the plots
    // before slot 2 were included.
    ov->tail.maxInView[0] = 2e5;  // the group's highest plot comes first
  }, false);
  OVERLAY_SCALE_BLOCK& s = o->tail.scales;
  ASSERT_EQ(+s.rightAxisPlot, 0);
  for (int16_t on : {0, 1}) {
    SCOPED_TRACE(on);
    if (o->head.shown[2] != on) {
      o->head.shown[2] = on;
      // The shown count is kept in step with the flags, going down when slot 2 goes off and up
      // when it comes on.
      o->head.shownCount = static_cast<int16_t>(o->head.shownCount + (on ? 1 : -1));
    }
    s.rightLow = -3.0;
    s.rightHigh = 3.0;
    SendMessageA(w, OPM_CHANGEONSTATUS, 2, reinterpret_cast<LPARAM>(o));
    double low = 0, high = 0;
    // The reference range comes from OPLOT_AutoScaleOneOfTwoVerts with 0 as its second argument;
    // the right scale must equal it exactly, whether slot 2 is off or on.
    OPLOT_AutoScaleOneOfTwoVerts(o, 0, &low, &high);
    EXPECT_GT(high, 2e5);
    EXPECT_EQ(double{s.rightLow}, low);
    EXPECT_EQ(double{s.rightHigh}, high);
  }
  DestroyWindow(w);
}

// Each of four routes in two-scale mode must recompute both axis plots, replacing stale indexes 7
// and 8 with 1 (counts) and 0 (first mV plot); in other modes the indexes are left as they are.
TEST_F(IntakeTest, DualScaleIntakeRecomputesTheAxisPlots) {
  auto [w, c, o] = ShowPlots(3, MixedUnits, false);
  // dual outlives the loop because the plot-type route passes its address.
  const int16_t dual = OVERLAY_MODE_TWO_SCALES;
  struct Route {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  } routes[] = {
      {"new plot data", OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o)},
      {"new plot type", OPM_NEWPLOTTYPE, 0, reinterpret_cast<LPARAM>(&dual)},
      {"slot switched", OPM_CHANGEONSTATUS, 2, reinterpret_cast<LPARAM>(o)},
      {"repaint resumed", OPM_DISPLAYNOREPAINT, 0, 0},
  };
  for (const Route& r : routes) {
    // The plot-type route starts in overlaid mode so that the message itself brings the two-scale
    // mode.
    o->head.displayMode = r.msg == OPM_NEWPLOTTYPE ? OVERLAY_MODE_OVERLAID : OVERLAY_MODE_TWO_SCALES;
    o->tail.scales.leftAxisPlot = 7;  // stale, from plots gone since
    o->tail.scales.rightAxisPlot = 8;
    SendMessageA(w, r.msg, r.wParam, r.lParam);
    EXPECT_EQ(o->tail.scales.leftAxisPlot, 1) << r.name;  // the counts plot leads
    EXPECT_EQ(o->tail.scales.rightAxisPlot, 0) << r.name;
  }
  // Other plot types leave the indexes alone.
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  o->tail.scales.leftAxisPlot = 7;
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  EXPECT_EQ(o->tail.scales.leftAxisPlot, 7);
  DestroyWindow(w);
}

}  // namespace

namespace {

// Builds a spectrum record holding three fixed peaks at the given time, so each taken spectrum
// differs only in its time.
STRUCT_SPT_PLUS* TakenSpectrum(double time) {
  STRUCT_TOL_SPT* tol = spttest::Tol({{41.02, 120}, {43.05, 900}, {57.07, 333}});
  tol->header.time = time;
  STRUCT_SPT_PLUS* spt = spttest::NewRecord();
  PlusSpt_InitTolSpt(spt, tol, nullptr);
  return spt;
}

// Deleting plot 1 removes every marker taken from it, in the review manager and in the control's
// own table; the spectra themselves go, with one notice each, only in the review layout with
// notify on.
TEST_F(IntakeTest, DeletingAPlotDropsTheReviewSpectraTakenFromIt) {
  struct Case {
    const char* name;
    WPARAM layout;  // the data-review toolbar layout
    short notify;
    bool spectraGo;
  } cases[] = {{"review layout, notify", 1, 1, true}, {"no notify", 1, 0, false}, {"other layout", 0, 1, false}};
  for (const Case& k : cases) {
    auto [w, c, o] = ShowPlots(3, nullptr, false);
    // The review manager is a local in the loop, so it must be detached from the control before
    // each iteration ends.
    CDataReviewManager drm(nullptr, nullptr, 0);
    drm.SetupEx(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0);
    // Window 0 A and window 2 B come from plot 1, window 1 B from plot 2.
    const struct {
      int16_t control, plot, slot;
    } taken[] = {{0, 0, 1}, {2, 1, 1}, {1, 1, 2}};
    for (const auto& t : taken) {
      STRUCT_SPT_MARKER m{};
      m.present = 1;
      m.chroPlotIndex = t.slot;
      drm.NewSpectrum(TakenSpectrum(4.0 + t.slot), t.control, t.plot, &m);
      // The control's marker table is set to match what the manager holds.
      c->m_SptMarkers[t.control][t.plot].set = 1;
      c->m_SptMarkers[t.control][t.plot].slot = t.slot;
    }
    // wParam carries the toolbar layout; 1 is the review layout.
    SendMessageA(w, OPM_SETDATAREVIEWMANAGER, k.layout, reinterpret_cast<LPARAM>(&drm));
    Notices().clear();
    c->DeleteOnePlot(1, k.notify);
    win::script::PumpUntilIdle();
    for (const auto& t : taken) {
      const bool fromPlot = t.slot == 1;
      // HaveMarker returns a negative value when there is no marker.
      EXPECT_EQ(drm.HaveMarker(t.control, t.plot) >= 0, !fromPlot) << k.name << " " << t.control;
      EXPECT_EQ(c->m_SptMarkers[t.control][t.plot].set != 0, !fromPlot) << k.name << " " << t.control;
      EXPECT_EQ(drm.GetSpectrum(t.control, t.plot) != nullptr, !(fromPlot && k.spectraGo)) << k.name << " " << t.control;
    }
    int told = 0;
    for (const Notice& n : Notices()) told += n.code == 24;
    // Two spectra were taken from slot 1, so two notices of code 24 are expected when they go.
    EXPECT_EQ(told, k.spectraGo ? 2 : 0) << k.name;
    // Detaching the manager keeps the control from holding a pointer to the stack object after it
    // is destroyed.
    SendMessageA(w, OPM_SETDATAREVIEWMANAGER, 0, 0);
    DestroyWindow(w);
  }
}

}  // namespace

namespace {

// A control whose finishing of version files is seen.
class VersionWatchingControl : public CCtlOPlot {
 public:
  // One record per version file finished: the data file, the version file and the display name, in
  // call order.
  struct Finished {
    std::string dataFile, versionFile, displayName;
  };
  // The log is a function-local static shared by every test, so SetUp clears it.
  static std::vector<Finished>& Log() {
    static std::vector<Finished> log;
    return log;
  }
  // The override records its arguments instead of doing the base handling, so the tests can see
  // when and with what it is called.
  void HandleTerminatingVersionTempFile(char* a, char* b, char* c) override { Log().push_back({a, b, c}); }
};

// The window procedure creates a watching control on WM_NCCREATE, stores it under the control's
// property name and subclasses the window; on WM_NCDESTROY it undoes the subclass and removes the
// property.
LRESULT CALLBACK VersionWatchingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* control = new VersionWatchingControl;
    SetPropA(hwnd, CCtlOPlot::kPropertyName, control);
    control->SubclassWindow(hwnd);
    // Returning 1 from WM_NCCREATE lets window creation go on.
    return 1;
  }
  if (message == WM_NCDESTROY) {
    auto* control = static_cast<CCtlOPlot*>(GetPropA(hwnd, CCtlOPlot::kPropertyName));
    // The unsubclass runs only while the control is still attached to a window.
    if (control && control->m_hWnd) control->UnsubclassWindow();
    RemovePropA(hwnd, CCtlOPlot::kPropertyName);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Tests run with the watching window class and with security on for a user whose rights entry is
// 2, the setting under which version files are handed on and finished.
class VersionFileTest : public DisplayFileTest {
 protected:
  void SetUp() override {
    DisplayFileTest::SetUp();
    // The static is initialised once per process, so the class is registered only once however
    // many tests run.
    static ATOM atom = [] {
      WNDCLASSA wc{};
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = VersionWatchingProc;
      wc.lpszClassName = "VersionWatchingOP";
      return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
    VersionWatchingControl::Log().clear();
    WritePrivateProfileStringA("Security", "Enabled", "1", GetWorkstationIniPath());
    WritePrivateProfileStringA("Security", "UserName", "dora", GetWorkstationIniPath());
    WritePrivateProfileStringA("UserRights", "dora", "2", GetWorkstationIniPath());
  }
  HWND MakeWatchingControl() {
    // The window is a child of the fixture's host with control ID 9.
    return CreateWindowExA(0, "VersionWatchingOP", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, host,
                           reinterpret_cast<HMENU>(intptr_t{9}), nullptr, nullptr);
  }
  // Displays into a given slot with a fixed display name; a non-null version file is recorded as
  // pending for that slot.
  static LRESULT DisplayWithVersion(HWND w, const std::string& path, int16_t slot, const char* versionFile) {
    STRUCT_OPLOT_DISPLAY_FILE r{};
    r.slot = slot;
    std::strncpy(r.path, path.c_str(), sizeof r.path - 1);
    r.plotKind = DATA_TYPE_TIC;
    std::strcpy(r.displayFileName, "Run of Monday");
    if (versionFile) {
      r.versionPending = 1;
      std::strcpy(r.versionFile, versionFile);
    }
    return SendMessageA(w, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r));
  }
  // Returns the texts of the hidden list box in order, which name the data files with a pending
  // version file.
  static std::vector<std::string> Listed(HWND w) {
    std::vector<std::string> names;
    HWND list = GetDlgItem(w, OPLOT_ID_LISTBOX);
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[300] = {};
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      names.emplace_back(text);
    }
    return names;
  }
};

// Every slot field of the request reaches either the overlay slot or the control's slot file
// record, and clearing the slot resets that record.
TEST_F(DisplayFileTest, TheRecordsSlotFieldsReachTheOverlayAndTheSlotFileRecord) {
  HWND w = MakeControl();
  CCtlOPlot* c = Control(w);
  const std::string a = WriteRun("a.kms", 21);
  STRUCT_OPLOT_DISPLAY_FILE r{};
  r.slot = 3;
  std::strncpy(r.path, a.c_str(), sizeof r.path - 1);
  r.plotKind = DATA_TYPE_TIC;
  std::strcpy(r.labelText, "Sample 12");
  std::strcpy(r.displayFileName, "C:\\Archive\\a.kms");
  std::strcpy(r.plotText, "second text");
  r.versionNumber = 2;
  r.versionCount = 5;
  std::strcpy(r.altPath, "C:\\Data\\a-scans.kms");
  r.versionPending = 1;
  std::strcpy(r.versionFile, "C:\\TEMP\\a.v02");
  r.reference = 1;
  r.extractedVersion = 1;
  r.slotValue = 77;
  // Slot 3 gives a return of 4.
  ASSERT_EQ(SendMessageA(w, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r)), 4);
  const OVERLAY_SLOT& s = c->m_pOverlay->slots[3];
  EXPECT_STREQ(s.labelText, "Sample 12");
  EXPECT_STREQ(s.displayFileName, "C:\\Archive\\a.kms");
  EXPECT_STREQ(s.plotText, "second text");
  EXPECT_EQ(+s.versionNumber, 2);
  EXPECT_EQ(+s.versionCount, 5);
  EXPECT_EQ(+s.reference, 1);
  EXPECT_EQ(+s.extractedVersion, 1);
  const STRUCT_OPLOT_SLOT_FILE& f = c->m_slotFiles[3];
  EXPECT_STREQ(f.altPath, "C:\\Data\\a-scans.kms");
  EXPECT_EQ(+f.versionPending, 1);
  EXPECT_STREQ(f.versionFile, "C:\\TEMP\\a.v02");
  EXPECT_EQ(+f.slotValue, 77);
  // The data file with a pending version file is named in the hidden list.
  HWND list = GetDlgItem(w, OPLOT_ID_LISTBOX);
  // Searching from -1 covers the whole list; index 0 shows the data path is its only entry.
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(a.c_str())), 0);
  EXPECT_FALSE(IsWindowVisible(list));
  // Clearing the slot forgets what its record said.
  SendMessageA(w, OPM_DISPLAYCLEARFILE, 3, 0);
  EXPECT_EQ(+c->m_slotFiles[3].versionPending, 0);
  EXPECT_EQ(c->m_slotFiles[3].altPath[0], 0);
  DestroyWindow(w);
}

// When a slot with a pending version file is cleared, another slot of the same file takes the
// version file over; only when the last slot of that file goes is the version file finished, and
// the data file leaves the list.
TEST_F(VersionFileTest, APendingVersionFileGoesToAnotherSlotOfTheSameFileAndIsFinishedWithTheLast) {
  HWND w = MakeWatchingControl();
  ASSERT_NE(w, nullptr);
  auto* c = static_cast<VersionWatchingControl*>(Control(w));
  const std::string a = WriteRun("a.kms", 31), b = WriteRun("b.kms", 32), c3 = WriteRun("c.kms", 35);
  std::string upper = a;
  // Casting to unsigned char keeps std::toupper defined for any byte.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_EQ(DisplayWithVersion(w, a, 0, "C:\\TEMP\\a.v03"), 1);
  // The same file named in capitals counts as the same file, so it can take the version file over.
  ASSERT_EQ(DisplayWithVersion(w, upper, 1, nullptr), 2);  // the same file, named in capitals
  ASSERT_EQ(DisplayWithVersion(w, b, 2, "C:\\TEMP\\b.v01"), 3);
  ASSERT_EQ(DisplayWithVersion(w, c3, 3, nullptr), 4);
  // Only a and b have pending version files; c is not listed.
  EXPECT_EQ(Listed(w), (std::vector<std::string>{a, b}));

  // Slot 0 goes: slot 1 shows the same file and takes the version file on.
  SendMessageA(w, OPM_DISPLAYCLEARFILE, 0, 0);
  EXPECT_TRUE(VersionWatchingControl::Log().empty());
  EXPECT_EQ(+c->m_slotFiles[1].versionPending, 1);
  EXPECT_STREQ(c->m_slotFiles[1].versionFile, "C:\\TEMP\\a.v03");
  EXPECT_EQ(Listed(w), (std::vector<std::string>{a, b}));

  // The last slot of the file goes: the version file is finished, the name leaves the list.
  SendMessageA(w, OPM_DISPLAYCLEARFILE, 1, 0);
  ASSERT_EQ(VersionWatchingControl::Log().size(), 1u);
  // The recorded data file is the capitalised path, the one held by the slot that was last to go.
  EXPECT_EQ(VersionWatchingControl::Log()[0].dataFile, upper);
  EXPECT_EQ(VersionWatchingControl::Log()[0].versionFile, "C:\\TEMP\\a.v03");
  EXPECT_EQ(VersionWatchingControl::Log()[0].displayName, "Run of Monday");
  EXPECT_EQ(Listed(w), (std::vector<std::string>{b}));

  // Without security nothing is handed on or finished.
  WritePrivateProfileStringA("Security", "Enabled", "0", GetWorkstationIniPath());
  SendMessageA(w, OPM_DISPLAYCLEARFILE, 2, 0);
  EXPECT_EQ(VersionWatchingControl::Log().size(), 1u);
  EXPECT_EQ(Listed(w), (std::vector<std::string>{b}));
  // With no plot left the slots and their list are gone.
  SendMessageA(w, OPM_DISPLAYCLEARFILE, 3, 0);
  EXPECT_TRUE(Listed(w).empty());
  DestroyWindow(w);
}

// Replacing slot 0 finishes its version file at once, because the other slot of the same file has
// its own; slot 1's version file and a's list entry stay.
TEST_F(VersionFileTest, ReplacingASlotFinishesItsVersionFileUnlessAnotherSlotCarriesItsOwn) {
  HWND w = MakeWatchingControl();
  auto* c = static_cast<VersionWatchingControl*>(Control(w));
  const std::string a = WriteRun("a.kms", 33), b = WriteRun("b.kms", 34);
  ASSERT_EQ(DisplayWithVersion(w, a, 0, "C:\\TEMP\\a.v01"), 1);
  ASSERT_EQ(DisplayWithVersion(w, a, 1, "C:\\TEMP\\a.v02"), 2);
  // Slot 1 already carries a version file of its own: slot 0's is finished, the name stays.
  ASSERT_EQ(DisplayWithVersion(w, b, 0, nullptr), 1);
  ASSERT_EQ(VersionWatchingControl::Log().size(), 1u);
  EXPECT_EQ(VersionWatchingControl::Log()[0].versionFile, "C:\\TEMP\\a.v01");
  EXPECT_STREQ(c->m_slotFiles[1].versionFile, "C:\\TEMP\\a.v02");
  EXPECT_EQ(Listed(w), (std::vector<std::string>{a}));
  DestroyWindow(w);
}

// A new time range computes a scale only where none is set (low and high both 0): in stacked mode
// per plot, in overlaid mode for the common range, which then stays on later ranges.
TEST_F(IntakeTest, ANewTimeRangeInitialisesOnlyTheScalesNotSet) {
  struct Case {
    int16_t mode;
  } cases[] = {{OVERLAY_MODE_STACKED}, {OVERLAY_MODE_OVERLAID}};
  for (const Case& k : cases) {
    HWND w = MakeControl();
    SVW_OVERLAY* o = MakeOverlay(2);
    o->head.displayMode = k.mode;
    SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
    OVERLAY_SCALE_BLOCK& s = o->tail.scales;
    if (k.mode == OVERLAY_MODE_STACKED) {
      s.plotLow[0] = 100.0;
      s.plotHigh[0] = 9000.0;  // set by the user
      // Low and high both 0.0 mark a range as never set.
      s.plotLow[1] = s.plotHigh[1] = 0.0;  // never set
    } else {
      s.commonLow = s.commonHigh = 0.0;
    }
    SendMessageA(w, OPM_NEWTIMERANGE, 0, reinterpret_cast<LPARAM>(o));
    if (k.mode == OVERLAY_MODE_STACKED) {
      EXPECT_EQ(double{s.plotLow[0]}, 100.0);
      EXPECT_EQ(double{s.plotHigh[0]}, 9000.0);
      EXPECT_LT(double{s.plotLow[1]}, double{s.plotHigh[1]});
      EXPECT_GT(double{s.plotHigh[1]}, 5e4);  // slot 1's peak
    } else {
      EXPECT_LT(double{s.commonLow}, double{s.commonHigh});
      // A set common range stays on the next range.
      s.commonLow = -1.0;
      s.commonHigh = 1234.0;
      SendMessageA(w, OPM_NEWTIMERANGE, 0, reinterpret_cast<LPARAM>(o));
      EXPECT_EQ(double{s.commonLow}, -1.0);
      EXPECT_EQ(double{s.commonHigh}, 1234.0);
    }
    DestroyWindow(w);
  }
}

// Deleting plot 0 removes only its two text flags; the rest move up in order and keep their slots
// and times, and the freed entries are cleared.
TEST_F(IntakeTest, DeletingAPlotTakesOnlyItsTextFlags) {
  auto [w, c, o] = ShowPlots(3, nullptr, false);
  // Four flags in slots 0, 1, 0 and 2, at 4.0, 5.0, 4.0 and 6.0 minutes.
  for (int16_t slot : {0, 1, 0, 2}) {
    STRUCT_OPLOT_TEXT_FLAG f{};
    f.slot = slot;
    f.time = 4.0 + slot;
    std::snprintf(f.text, sizeof f.text, "flag %d", slot);
    SendMessageA(w, OPM_ADDTEXTFLAG, 0, reinterpret_cast<LPARAM>(&f));
  }
  ASSERT_EQ(c->m_nTextFlags, 4);
  c->DeleteOnePlot(0, 0);
  ASSERT_EQ(c->m_nTextFlags, 2);
  EXPECT_EQ(+c->m_TextFlags[0].slot, 1);
  EXPECT_STREQ(c->m_TextFlags[0].text, "flag 1");
  EXPECT_EQ(+c->m_TextFlags[1].slot, 2);
  EXPECT_EQ(double{c->m_TextFlags[1].time}, 6.0);
  for (int k = 2; k < OPLOT_TEXT_FLAGS; ++k) EXPECT_EQ(c->m_TextFlags[k].text[0], 0) << k;
  DestroyWindow(w);
}

}  // namespace

namespace {

// Closes every note saying a plot could not be read; whether there was one.
bool ToldPlotUnread() {
  bool told = false;
  // The loop closes every open note, so several notes still count as one yes.
  while (HWND note = win::script::FindByText(nullptr, "The plot could not be read.")) {
    told = true;
    DestroyWindow(note);
  }
  return told;
}

// A name that holds no data (a text file, a folder, nothing there) is
// refused without a note, as before; a data file that could not be read,
// at every look of a fresh copy, is shown whole or said so: never refused
// without a word, never said unread when it is no data file.
TEST_F(DisplayFileTest, AFileThatCannotBeReadIsSaidSoAndOneWithoutDataIsRefusedQuietly) {
  const std::string run = WriteRun("whole.kms", 21);
  // A text file and a folder, both named like data files, and a name that does not exist are each
  // refused with 0 and no note.
  std::ofstream(win::paths::ToHost("C:\\Data\\notes.kms")) << "not a data file";
  std::filesystem::create_directories(win::paths::ToHost("C:\\Data\\folder.kms"));
  for (const char* path : {"C:\\Data\\notes.kms", "C:\\Data\\folder.kms", "C:\\Data\\none.kms"}) {
    HWND w = MakeControl();
    EXPECT_EQ(Display(w, path, -1), 0) << path;
    EXPECT_FALSE(ToldPlotUnread()) << path;
    DestroyWindow(w);
  }
  // Fresh copies of the run are made under C:\Data\copy; each try takes the next one.
  testing_support::FreshCopies copies(run, "C:\\Data\\copy");
  HWND w = nullptr;
  // Each try has a control of its own: the last one lets its copy go.
  const auto fresh = [&] {
    if (w) DestroyWindow(w);
    w = MakeControl();
    copies.Next();
  };
  const auto show = [&] {
    // A try counts as failed if a note said the plot could not be read, and its output records
    // what was shown.
    testing_support::ReadTry t;
    const LRESULT slot = Display(w, copies.path(), 0);
    t.failed = ToldPlotUnread();
    const SVW_OVERLAY* o = Control(w)->m_pOverlay;
    // No slot, no overlay or no trace all count as a refusal.
    if (!slot || !o || !o->slots[0].trace) {
      t.output = "refused";
      return t;
    }
    const STRUCT_NE_DATA_POINTS* trace = o->slots[0].trace;
    double sum = 0;
    // The sum of the values gives a fingerprint of the trace read, so a partial read shows up as
    // different output.
    for (uint32_t k = 0; k < trace->pointCount; ++k) sum += NePointValue(trace->points, k);
    t.output = "slot " + std::to_string(slot) + ", " + std::to_string(trace->pointCount) + " points summing to " +
               std::to_string(sum);
    return t;
  };
  const std::string whole = testing_support::EveryLookupFails(show, fresh);
  // Across every failing lookup, the sweep's result must read as a display in slot 0 (returned as
  // 1).
  EXPECT_EQ(whole.rfind("slot 1, ", 0), 0u) << whole;
  if (w) DestroyWindow(w);
}

}  // namespace
