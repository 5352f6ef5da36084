// The reference-spectra control driven as a user drives it: a run put in a
// slot by message, reference spectra added, moved and deleted with the
// mouse, the correction saved with its audit entries (also when killed part
// way), the active-plot buttons and the one-plot report.
#include "specialctl/ref_spectra_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/tests/kelt_test_root.h"
#include "fixtures/msfixtures.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "reportpages/reports_file.h"
#include "specialctl/tests/host_window.h"
#include "testing/read_failure_sweep.h"
#include "uikit/overlay_messages.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_script.h"

namespace {

constexpr char kControlRun[] = "C:\\Data\\BCRUN.KMS";
constexpr char kBlank[] = "C:\\Data\\BLANK.KMS";

// Fixture: writes two runs, hosts one control window in a HostWindow and reaches the control's
// object through the window property "X", so each test can drive it by messages, clicks and drags
// and then read its members directly.
class RefSptsControlTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    msfix::RunPlan plan;
    // The first run is written with the default plan and its truth kept in `truth`; the same plan
    // with only its seed changed then writes the blank, so the two files differ in their data.
    ASSERT_TRUE(msfix::WriteMsDataFile(kControlRun, plan, &truth));
    plan.seed = 5;
    ASSERT_TRUE(msfix::WriteMsDataFile(kBlank, plan, nullptr));
    host = std::make_unique<HostWindow>();
    w = CreateWindowExA(0, "KELT_OP1", "", WS_CHILD | WS_VISIBLE, 0, 0, 700, 420, host->hwnd,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(9)), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    SendMessageA(w, OPM_SHOWTOOLBAR, 0, 0);
    // The property holds a CCtlOPlot pointer; it is cast down to CCtlOPlot1 in two steps, so the
    // pointer is adjusted as for that base class.
    c = static_cast<CCtlOPlot1*>(static_cast<CCtlOPlot*>(GetPropA(w, "X")));
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    // A test may have destroyed the window already, so it is destroyed only while IsWindow says it
    // lives; the host goes after it, and queued messages are pumped out before the root is torn
    // down.
    if (IsWindow(w)) DestroyWindow(w);
    host.reset();
    win::script::PumpUntilIdle();
    KeltRootTest::TearDown();
  }
  // Sends a request to show a file as a TIC plot in a slot and pumps, so any follow-up posted by
  // the control has run; returns the control's answer, which the tests expect to be slot + 1 when
  // the file is taken (slot 0 gives 1, slot 1 gives 2) and 0 when refused.
  LRESULT SetFile(const char* path, int16_t slot) {
    STRUCT_OPLOT_DISPLAY_FILE r{};
    r.slot = slot;
    std::strcpy(r.path, path);
    r.plotKind = 0;  // TIC
    const LRESULT used = SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r));
    win::script::PumpUntilIdle();
    return used;
  }
  // A point on slot 0's band at a time.
  POINT At(double time, int slot = 0) const {
    // x comes from the control's own time-to-pixel mapping; y is the plot area's top plus the
    // heights of the shown bands above the slot, plus half the slot's own height. With a top of 30
    // and two shown bands of 150, slot 1's centre is 30 + 150 + 75 = 255.
    int x = 0;
    EXPECT_TRUE(c->ClientXOfTime(time, &x));
    int top = c->GetPlotArea().top;
    for (int i = 0; i < slot; ++i)
      if (c->m_Sizes.plotShown[i]) top += c->m_Sizes.plotHeights[i];
    return {x, top + c->m_Sizes.plotHeights[slot] / 2};
  }
  // Reads the correction back from the file, not from the control's in-memory set, and counts its
  // ranges; when nothing can be built from the file the count is 0.
  static size_t StoredRanges(const char* path = kControlRun) {
    STRUCT_FILE_BC* bc = BuildBackCorrFromRefSpts(path);
    const size_t n = bc ? size_t(CountBackCorrRanges(bc)) : 0;
    FreeBackCorr(bc);
    return n;
  }
  // The whole audit-trail section as text, or an empty string when the section cannot be opened; a
  // short read fails the calling test but the buffer is still returned.
  static std::string AuditText(const char* path = kControlRun) {
    HSECTION s = OpenSectionReadOnly(path, AUDIT_TRAIL_SECTION, nullptr);
    if (!s) return "";
    std::string text(GetSectionSize(s), '\0');
    const bool read = ReadSection(s, text.data(), uint32_t(text.size())) == text.size();
    CloseReadSection(s);
    EXPECT_TRUE(read);
    return text;
  }
  // Each search restarts one character after the last hit, so overlapping hits count: "aa" is
  // found twice in "aaa".
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Turns security on in the workstation ini; saves made after this are expected to write audit
  // entries.
  void SecurityOn() { WritePrivateProfileStringA("Security", "Enabled", "1", GetWorkstationIniPath()); }
  // A time the given share along slot 0's file: a file from 1.0 to 11.0 gives 3.0 for a share of
  // 0.2.
  double SegmentTime(double share) const {
    const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[0].workFile;
    return wf->startTime + share * (wf->endTime - wf->startTime);
  }

  msfix::RunTruth truth;
  std::unique_ptr<HostWindow> host;
  HWND w = nullptr;
  CCtlOPlot1* c = nullptr;
};

// Two clicks in select mode add two spectra and store each at once; a drag moves the first and the
// stored range follows; in delete mode each click removes the nearest spectrum, and removing the
// last switches back to select mode.
TEST_F(RefSptsControlTest, ClicksAddMoveAndDeleteSpectraAndEachChangeIsSaved) {
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  ASSERT_NE(c->RefSpts(0), nullptr);
  ASSERT_TRUE(c->m_bSizesValid);
  SendMessageA(w, OP1M_SETSELECTREFMODE, 0, 0);
  win::script::Click(w, At(SegmentTime(0.2)).x, At(SegmentTime(0.2)).y);
  win::script::Click(w, At(SegmentTime(0.7)).x, At(SegmentTime(0.7)).y);
  win::script::PumpUntilIdle();
  ASSERT_EQ(c->RefSpts(0)->Count(), 2);
  // StoredRanges reads the file, so 2 here means each click was saved with no explicit save step.
  EXPECT_EQ(StoredRanges(), 2u);
  // Drag the first marker to a later time.
  const double before = c->RefSpts(0)->Spectrum(0)->time;
  const POINT from = At(before);
  const POINT to = At(SegmentTime(0.4));
  win::script::Drag(w, from, to);
  win::script::PumpUntilIdle();
  ASSERT_EQ(c->RefSpts(0)->Count(), 2);
  // The drop lands on a whole pixel, so the moved time is checked within 0.05 rather than exactly.
  EXPECT_NEAR(c->RefSpts(0)->Spectrum(0)->time, SegmentTime(0.4), 0.05);
  STRUCT_FILE_BC* stored = BuildBackCorrFromRefSpts(kControlRun);
  ASSERT_NE(stored, nullptr);
  STRUCT_FILE_BC_ENTRY e;
  ASSERT_TRUE(GetBackCorrRange(stored, 0, &e));
  // The unary plus yields a plain value, so EXPECT_EQ binds no reference to the field itself.
  EXPECT_EQ(e.firstScan, +c->RefSpts(0)->Spectrum(0)->firstScan);
  FreeBackCorr(stored);
  // Delete mode: each click takes the nearest; the last one brings select mode back.
  SendMessageA(w, OP1M_SETDELETEREFMODE, 0, 0);
  // Only x matters for picking the nearest spectrum; y is slot 0's band centre.
  win::script::Click(w, At(c->RefSpts(0)->Spectrum(1)->time).x, At(0).y);
  EXPECT_EQ(c->RefSpts(0)->Count(), 1);
  // One of two deleted: delete mode stays on while a spectrum is left.
  EXPECT_EQ(c->m_deleteRefMode, 1);
  win::script::Click(w, At(c->RefSpts(0)->Spectrum(0)->time).x, At(0).y);
  EXPECT_EQ(c->RefSpts(0)->Count(), 0);
  EXPECT_EQ(c->m_selectRefMode, 1);
  EXPECT_EQ(c->m_deleteRefMode, 0);
}

// A file opened and a spectrum added at a picked time: the spectrum beside
// those the file holds, stored with them; or the user is told a read
// failed and the stored correction keeps what it held. A correction that
// could not be read is never saved as the whole.
TEST_F(RefSptsControlTest, AnAddedSpectrumIsWholeOrSaysAReadFailed) {
  // One range is stored before the sweep, so every copy made from this file starts out holding
  // one.
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  SendMessageA(w, OP1M_SETSELECTREFMODE, 0, 0);
  win::script::Click(w, At(SegmentTime(0.2)).x, At(SegmentTime(0.2)).y);
  win::script::PumpUntilIdle();
  ASSERT_EQ(c->RefSpts(0)->Count(), 1);
  ASSERT_EQ(StoredRanges(), 1u);
  // The time is taken while the control run is shown; the copies have the same time range, so it
  // is valid for each of them.
  const double t = SegmentTime(0.6);
  SetFile(kBlank, 0);
  // Gives a fresh copy path for each try; the callback after each try moves it on with Next.
  testing_support::FreshCopies copies(kControlRun, "C:\\Data\\bcadd");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        testing_support::ReadTry r;
        // A copy that cannot be shown, or that gives no set, counts as a failed try with no
        // output.
        if (SetFile(copies.c_str(), 0) != 1 || !c->RefSpts(0)) return testing_support::ReadTry{true, ""};
        // The picked time is set directly, as a click would set it, and OP1M_ADDREFSPT then adds a
        // spectrum there.
        c->m_pickedValid = 1;
        c->m_pickedTime = t;
        SendMessageA(w, OP1M_ADDREFSPT, 0, 0);
        for (const char* text :
             {"The spectrum's scans could not be read.",
              "The background spectra could not be read; the change was not saved. ",
              "Failed to write background spectra to file. ",
              "Failed to write background spectra audit trail entry; the change was not saved. "}) {
          // Every note with one of these texts is closed and marks the try failed; the while loop
          // also closes repeats of the same text.
          while (HWND note = win::script::FindByText(nullptr, text)) {
            r.failed = true;
            DestroyWindow(note);
          }
        }
        const CRefSpts* set = c->RefSpts(0);
        // Each spectrum in the control's set is listed as "firstScan scanCount|", so "120 1|340
        // 1|" stands for two spectra and the count of bars equals the count of spectra.
        for (int16_t i = 0; i < set->Count(); ++i)
          r.output += std::to_string(set->Spectrum(i)->firstScan) + " " +
                      std::to_string(set->Spectrum(i)->scanCount) + "|";
        return r;
      },
      {1, 4096, 65536},
      [&] {
        // The last try's file holds at least what it held: a failed add
        // stores nothing, a whole one the two.
        if (!copies.path().empty()) {
          // Slot 0 is moved off the copy before its stored ranges are read back.
          SetFile(kBlank, 0);
          EXPECT_GE(StoredRanges(copies.c_str()), 1u);
        }
        copies.Next();
      });
  // The whole result must hold exactly two spectra: the one stored beforehand and the one added.
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '|'), 2) << whole;
}

// The nearest spectrum is found only within a few pixels of its time: 3 pixels away it is found,
// 20 away it is not, and with control kind 3 none is found even at the exact time.
TEST_F(RefSptsControlTest, NearestSpectrumNeedsTimeAndPixelsAndNoneForKindsWithout) {
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  CRefSpts* set = c->RefSpts(0);
  ASSERT_GE(set->AddSpt(SegmentTime(0.3), 1, c->m_pOverlay, 0, &c->m_prefs.plotData), 0);
  const double t = set->Spectrum(0)->time;
  EXPECT_EQ(c->GetClosestRefSptForPlot(t, 0), 0);
  // Time per pixel of plot width: a span of 10 over 500 pixels is 0.02, so 3 pixels is 0.06 and 20
  // pixels is 0.4.
  const double span = c->m_pOverlay->tail.viewEnd - c->m_pOverlay->tail.viewStart;
  const double perPixel = span / c->m_Sizes.plotWidth;
  EXPECT_EQ(c->GetClosestRefSptForPlot(t + 3 * perPixel, 0), 0);
  EXPECT_EQ(c->GetClosestRefSptForPlot(t + 20 * perPixel, 0), -1);
  c->m_controlKind = 3;
  EXPECT_EQ(c->GetClosestRefSptForPlot(t, 0), -1);
  // The kind is put back so the rest of the test and teardown see the usual kind.
  c->m_controlKind = 1;
}

// With security on, two clicks save twice, yet the trail holds one "created" line and a single
// change entry with one comment line and one reason line.
TEST_F(RefSptsControlTest, TheFirstSaveOfAFileIsAuditedOnceWithSecurityOn) {
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  SecurityOn();
  SendMessageA(w, OP1M_SETSELECTREFMODE, 0, 0);
  win::script::Click(w, At(SegmentTime(0.2)).x, At(0).y);
  win::script::Click(w, At(SegmentTime(0.6)).x, At(0).y);
  const std::string audit = AuditText();
  EXPECT_EQ(Count(audit, "Created Run Audit Trail"), 1);
  EXPECT_EQ(Count(audit, "Background Correction changed on "), 1);
  EXPECT_EQ(Count(audit, "    Comment: "), 1);
  EXPECT_EQ(Count(audit, "    Reason: "), 1);
  EXPECT_EQ(StoredRanges(), 2u);
}

// A run moved over the path while the control lives is a file of its
// own: its first save gets its own entry, never taken for the old file's.
TEST_F(RefSptsControlTest, ARunMovedOverThePathGetsItsOwnAuditEntry) {
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  SecurityOn();
  SendMessageA(w, OP1M_SETSELECTREFMODE, 0, 0);
  win::script::Click(w, At(SegmentTime(0.2)).x, At(0).y);
  ASSERT_EQ(Count(AuditText(), "Background Correction changed on "), 1);
  // Slot 0 is cleared so the file can be replaced on disk.
  SendMessageA(w, OP1M_DISPLAYCLEARFILE, 0, 0);
  win::script::PumpUntilIdle();
  msfix::RunPlan plan;
  plan.seed = 9;
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\Data\\NEWRUN.KMS", plan, nullptr));
  // The new run replaces the old one at the same path, so only its content tells the two apart.
  ASSERT_TRUE(MoveFileExA("C:\\Data\\NEWRUN.KMS", kControlRun, MOVEFILE_REPLACE_EXISTING));
  // Shown as the first run was, before security is on.
  WritePrivateProfileStringA("Security", "Enabled", "0", GetWorkstationIniPath());
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  SecurityOn();
  SendMessageA(w, OP1M_SETSELECTREFMODE, 0, 0);
  win::script::Click(w, At(SegmentTime(0.2)).x, At(0).y);
  win::script::Click(w, At(SegmentTime(0.6)).x, At(0).y);
  const std::string audit = AuditText();
  EXPECT_EQ(StoredRanges(), 2u);
  // The trail counted is the new file's: one creation line and one change entry for its first
  // save.
  EXPECT_EQ(Count(audit, "Created Run Audit Trail"), 1);
  EXPECT_EQ(Count(audit, "Background Correction changed on "), 1) << audit;
  EXPECT_EQ(Count(audit, "    Reason: "), 1);
}

// A save killed at each of its file calls in turn must leave either nothing of it or both the two
// ranges and exactly one audit entry, never one without the other.
TEST_F(RefSptsControlTest, AKilledSaveKeepsTheCorrectionAndItsAuditTogether) {
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  SecurityOn();
  CRefSpts* set = c->RefSpts(0);
  ASSERT_GE(set->AddSpt(SegmentTime(0.2), 1, c->m_pOverlay, 0, &c->m_prefs.plotData), 0);
  ASSERT_GE(set->AddSpt(SegmentTime(0.5), 3, c->m_pOverlay, 0, &c->m_prefs.plotData), 0);
  win::faults::Plan(0, 0);
  // A probe child runs one whole save with no planned fault and returns its count of file calls as
  // its exit status, capped at 250 because an exit status holds only values up to 255.
  const pid_t probe = fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) {
    win::faults::Plan(0, 0);
    // The save runs in the child, but it writes the same file on disk, so the parent reads its
    // result.
    c->OnSaveRefSptsInDataFile();
    _exit(int(std::min<int64_t>(win::faults::CountsSoFar().fileCalls, 250)));
  }
  int status = 0;
  waitpid(probe, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  const int calls = WEXITSTATUS(status);
  ASSERT_GT(calls, 0);
  // The probe saved; the loop starts from a file with neither.
  ASSERT_EQ(StoredRanges(), 2u);
  {
    const orvik::FileClaim writing(kControlRun);  // as another program writes
    ASSERT_TRUE(DeleteSection(kControlRun, BACKCORR_SECTION));
    ASSERT_TRUE(DeleteSection(kControlRun, AUDIT_TRAIL_SECTION));
  }
  bool sawNew = false;
  // Each child is cut off at file call k, as the failure message reads; k goes one past the
  // probe's count, so at least one try should run the whole save, which sawNew requires.
  for (int k = 1; k <= calls + 1; ++k) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      win::faults::Plan(k, 0);
      c->OnSaveRefSptsInDataFile();
      _exit(0);
    }
    waitpid(pid, &status, 0);
    const size_t n = StoredRanges();
    const int entries = Count(AuditText(), "Background Correction changed on ");
    // The only states allowed: no ranges and no entry, or two ranges and one entry.
    ASSERT_TRUE((n == 0 && entries == 0) || (n == 2 && entries == 1))
        << "killed at file call " << k << ": " << n << " ranges, " << entries << " audit entries";
    // After a whole save both sections are deleted again, so the next k starts from a file with
    // neither.
    if (n == 2) {
      sawNew = true;
      // Back to a file without either.
      const orvik::FileClaim writing(kControlRun);
      ASSERT_TRUE(DeleteSection(kControlRun, BACKCORR_SECTION));
      ASSERT_TRUE(DeleteSection(kControlRun, AUDIT_TRAIL_SECTION));
    }
  }
  EXPECT_TRUE(sawNew);
}

// A click at the left edge of plot 2's band makes it the active plot, tells the host with
// OP1N_ACTIVE_PLOT_CHANGED, and OP1M_GETACTIVEINDEX then reports index 1.
TEST_F(RefSptsControlTest, ButtonsChooseTheActivePlotAndTellTheHost) {
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  ASSERT_EQ(SetFile(kBlank, 1), 2);
  ASSERT_EQ(c->m_pOverlay->head.displayMode, OVERLAY_MODE_STACKED);
  EXPECT_EQ(c->m_activePlot, 0);
  // Cleared so only the notices caused by the click are looked at.
  HostWindow::Commands().clear();
  // The button of plot 2 sits at the left edge, centred on its band.
  const POINT p = At(SegmentTime(0.5), 1);
  win::script::Click(w, c->m_plotLeft + 4, p.y);
  win::script::PumpUntilIdle();
  EXPECT_EQ(c->m_activePlot, 1);
  bool told = false;
  for (const HostCommand& h : HostWindow::Commands()) told = told || h.code == OP1N_ACTIVE_PLOT_CHANGED;
  EXPECT_TRUE(told);
  int16_t reported = -1;
  // The message answers 1 and writes the index through LPARAM.
  EXPECT_EQ(SendMessageA(w, OP1M_GETACTIVEINDEX, 0, reinterpret_cast<LPARAM>(&reported)), 1);
  EXPECT_EQ(reported, 1);
}

// Slot indexes out of range are refused with 0 for clearing and for showing a file; baseline
// results are counted as they are added.
TEST_F(RefSptsControlTest, HostInputOutsideItsRangesIsRefused) {
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  EXPECT_EQ(SendMessageA(w, OP1M_DISPLAYCLEARFILE, 20, 0), 0);
  // -1 as a WPARAM is the largest unsigned value and is refused like 20.
  EXPECT_EQ(SendMessageA(w, OP1M_DISPLAYCLEARFILE, WPARAM(-1), 0), 0);
  STRUCT_OPLOT_DISPLAY_FILE r{};
  r.slot = 25;
  std::strcpy(r.path, kControlRun);
  EXPECT_EQ(SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r)), 0);
  // Baseline results: added one by one, all cleared by a zero WPARAM.
  STRUCT_OPLOT_BASELINE_RESULT b{};
  SendMessageA(w, OP1M_SHOWBASELINERESULT, 1, reinterpret_cast<LPARAM>(&b));
  // The same record added twice counts twice.
  SendMessageA(w, OP1M_SHOWBASELINERESULT, 1, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(c->m_baselineCount, 2);
  SendMessageA(w, OP1M_SHOWBASELINERESULT, 0, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(c->m_baselineCount, 0);
}

// Printing slot 0 returns 1 and names a reports file holding one metafile page titled
// "Chromatogram Plot"; slot 7, which shows no plot, gives 0.
TEST_F(RefSptsControlTest, OnePlotReportStoresAPage) {
  ASSERT_EQ(SetFile(kControlRun, 0), 1);
  ASSERT_EQ(SetFile(kBlank, 1), 2);
  CRefSpts* set = c->RefSpts(0);
  ASSERT_GE(set->AddSpt(SegmentTime(0.3), 1, c->m_pOverlay, 0, &c->m_prefs.plotData), 0);
  char path[MAX_PATH] = {};
  ASSERT_EQ(c->PrintOnePlotToReportsFile(0, path, 1), 1);
  ASSERT_NE(path[0], 0);
  // The file named holds the one page: the plot's picture under its title.
  {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.UseThisExistingFile(path), 1);
    ASSERT_EQ(file.GetCountOfPages(), 1);
    RptsPageRecord record{};
    uint32_t size = 0;
    void* page = file.GetPage(0, &record, &size);
    ASSERT_NE(page, nullptr);
    // The page block is freed at once; only the record and the size are checked.
    FreeBlock(page);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(record.kind, 1);  // a metafile
    EXPECT_STREQ(record.title, "Chromatogram Plot");
  }
  // The control's own overlay is untouched by the printing.
  EXPECT_EQ(c->m_pOverlay->head.shownCount, 2);
  EXPECT_EQ(c->PrintOnePlotToReportsFile(7, path, 1), 0);
}

}  // namespace
