// The reference-spectra control's plots as a whole: put into a new order
// with everything that belongs to them, chosen anew from a selection,
// printed one at a time, deleted and shown by its own notifications, and
// edited through the background-correction tool opened over it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "common/mass_lists.h"
#include "common/preference_records.h"
#include "common/tests/kelt_test_root.h"
#include "dialogs/background_correction_dialog.h"
#include "dialogs/version_info_dialog.h"
#include "fixtures/msfixtures.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_versions.h"
#include "common/preference_records.h"
#include "plotengine/plot_coordinates.h"
#include "reportpages/reports_file.h"
#include "specialctl/ref_spectra_control.h"
#include "specialctl/tests/host_window.h"
#include "spectra/spectrum_managers.h"
#include "spectra/tol_spectra.h"
#include "testing/archived_versions.h"
#include "testing/golden_window.h"
#include "uikit/overlay_messages.h"
#include "win/win_faults.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_script.h"

namespace {

namespace ws = win::script;

// The first two runs are written in SetUp; the late run is written only by the test that needs it,
// with a time range after the others.
constexpr char kPlotsRun[] = "C:\\Data\\PLOTRUN.KMS";
constexpr char kPlotsBlank[] = "C:\\Data\\PLOTBLNK.KMS";
constexpr char kLate[] = "C:\\Data\\PLOTLATE.KMS";

// Like the control test's fixture, but the host is sized 720 by 460 to fit the 700 by 420 control,
// no toolbar is shown, and the script logs are reset at teardown so menus and dialogs seen in one
// test do not carry into the next.
class RefSptsPlotsTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    msfix::RunPlan plan;
    ASSERT_TRUE(msfix::WriteMsDataFile(kPlotsRun, plan, nullptr));
    plan.seed = 5;
    ASSERT_TRUE(msfix::WriteMsDataFile(kPlotsBlank, plan, nullptr));
    host = std::make_unique<HostWindow>();
    MoveWindow(host->hwnd, 0, 0, 720, 460, TRUE);
    w = CreateWindowExA(0, "KELT_OP1", "", WS_CHILD | WS_VISIBLE, 0, 0, 700, 420, host->hwnd,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(9)), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    c = static_cast<CCtlOPlot1*>(static_cast<CCtlOPlot*>(GetPropA(w, "X")));
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    if (IsWindow(w)) DestroyWindow(w);
    host.reset();
    ws::PumpUntilIdle();
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  // Same as the other fixture's SetFile, with the plot kind as a parameter (0 for TIC).
  LRESULT SetFile(const char* path, int16_t slot, int16_t kind = 0) {
    STRUCT_OPLOT_DISPLAY_FILE r{};
    r.slot = slot;
    std::strcpy(r.path, path);
    r.plotKind = kind;
    const LRESULT used = SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r));
    ws::PumpUntilIdle();
    return used;
  }
  // The path of the file a slot shows, or an empty string when the slot has no work file.
  std::string SlotPath(int slot) const {
    const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[slot].workFile;
    return wf ? wf->filePath : "";
  }
  // A time the given share along the slot's own file, so for slot 1 it uses the blank's range.
  double Share(double share, int slot = 0) const {
    const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[slot].workFile;
    return wf->startTime + share * (wf->endTime - wf->startTime);
  }
  // x from the control's time-to-pixel mapping; y is the centre of the slot's band, counting only
  // the shown bands above it.
  POINT At(double time, int slot = 0) const {
    int x = 0;
    EXPECT_TRUE(c->ClientXOfTime(time, &x));
    int top = c->GetPlotArea().top;
    for (int i = 0; i < slot; ++i)
      if (c->m_Sizes.plotShown[i]) top += c->m_Sizes.plotHeights[i];
    return {x, top + c->m_Sizes.plotHeights[slot] / 2};
  }
  // Builds an order listing every slot in turn and overwrites its first entries with those given:
  // {1, 0} gives 1, 0, 2, 3 and so on to the last slot. The control answers 0 both when it
  // exchanges and when it refuses, so callers check the slots afterwards.
  LRESULT Exchange(std::initializer_list<short> head) {
    short order[OPLOT_SLOTS];
    for (int i = 0; i < OPLOT_SLOTS; ++i) order[i] = static_cast<short>(i);
    int i = 0;
    for (short v : head) order[i++] = v;
    const LRESULT r = SendMessageA(w, OP1M_EXCHANGEPLOTS, 0, reinterpret_cast<LPARAM>(order));
    ws::PumpUntilIdle();
    return r;
  }
  static size_t StoredRanges(const char* path) {
    STRUCT_FILE_BC* bc = BuildBackCorrFromRefSpts(path);
    const size_t n = bc ? size_t(CountBackCorrRanges(bc)) : 0;
    FreeBackCorr(bc);
    return n;
  }

  std::unique_ptr<HostWindow> host;
  HWND w = nullptr;
  CCtlOPlot1* c = nullptr;
};

// After slots 0 and 1 are swapped, the run's work file, spectrum set, colour, label, baseline
// result and active-plot status all move with it to slot 1.
TEST_F(RefSptsPlotsTest, ExchangedPlotsTakeTheirSpectraColoursLabelsAndActivePlotAlong) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  CRefSpts* runSet = c->RefSpts(0);
  ASSERT_GE(runSet->AddSpt(Share(0.3), 3, c->m_pOverlay, 0, &c->m_prefs.plotData), 0);
  // The two colours must differ, or their swap could not be seen.
  const COLORREF colour0 = c->m_prefs.colors.colors[CHRO_COLOR_PLOT0], colour1 = c->m_prefs.colors.colors[CHRO_COLOR_PLOT0 + 1];
  ASSERT_NE(colour0, colour1);
  STRUCT_OPLOT_ADD_LABEL label{};
  label.slot = 0;
  label.time = Share(0.5);
  std::strcpy(label.text, "first run");
  SendMessageA(w, OPM_ADDPLOTLABEL, 0, reinterpret_cast<LPARAM>(&label));
  STRUCT_OPLOT_BASELINE_RESULT baseline{};
  baseline.slot = 1;
  // A baseline result for slot 1, which should come to name slot 0 after the swap.
  SendMessageA(w, OP1M_SHOWBASELINERESULT, 1, reinterpret_cast<LPARAM>(&baseline));
  ASSERT_EQ(c->m_activePlot, 0);
  // Kept to show that the work file is moved, not reopened.
  STRUCT_WORK_FILE* const runFile = c->m_pOverlay->slots[0].workFile;

  // The identity order changes nothing.
  ASSERT_EQ(Exchange({}), 0);
  EXPECT_EQ(SlotPath(0), kPlotsRun);
  EXPECT_EQ(c->RefSpts(0), runSet);

  ASSERT_EQ(Exchange({1, 0}), 0);
  EXPECT_EQ(SlotPath(0), kPlotsBlank);
  EXPECT_EQ(SlotPath(1), kPlotsRun);
  EXPECT_EQ(+c->m_pOverlay->slots[1].workFile, runFile);  // moved, not reopened
  EXPECT_EQ(c->RefSpts(1), runSet);
  ASSERT_NE(runSet->WorkFile(), nullptr);
  EXPECT_STREQ(runSet->WorkFile()->filePath, kPlotsRun);
  EXPECT_EQ(runSet->Count(), 1);
  // The plot colours are swapped together with the plots.
  EXPECT_EQ(+c->m_prefs.colors.colors[CHRO_COLOR_PLOT0], colour1);
  EXPECT_EQ(+c->m_prefs.colors.colors[CHRO_COLOR_PLOT0 + 1], colour0);
  EXPECT_EQ(c->m_activePlot, 1);
  EXPECT_EQ(+c->m_pBaselines[0].slot, 0);
  ASSERT_NE(c->m_pLabels, nullptr);
  ASSERT_EQ(c->m_pLabels->GetLabelCount(), 1);
  // The label written on the run now belongs to plot index 1.
  EXPECT_EQ(c->m_pLabels->Label(0)->m_plot, 1);
}

// A quick-integration dialog moves from index 0 to index 1 and is retitled "Plot 2, ..."; the
// growing file's refresh timer, killed before the exchange, is set again for the file's new slot.
TEST_F(RefSptsPlotsTest, QuickIntegrationDialogsAndAGrowingFileFollowTheirPlots) {
  // Quick integration is offered for raw runs.
  constexpr char kRaw[] = "C:\\Data\\PLOTRAW.MS";
  msfix::RunPlan plan;
  plan.seed = 31;
  ASSERT_TRUE(msfix::WriteRawMsFile(kRaw, plan, nullptr));
  ASSERT_EQ(SetFile(kRaw, 0), 1);
  STRUCT_OPLOT_DISPLAY_FILE growing{};
  growing.slot = 1;
  growing.acquiring = 1;
  // Marked as still acquiring, with an expected end time; the control follows such a file by timer
  // 1.
  growing.expectedEndTime = 20.0;
  std::strcpy(growing.path, kPlotsBlank);
  ASSERT_EQ(SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&growing)), 2);
  ws::PumpUntilIdle();
  // KillTimer succeeds only if timer 1 is set on the window, so this checks it was set; killing it
  // here lets the final KillTimer show that the exchange set it again.
  ASSERT_TRUE(KillTimer(w, 1));  // the file is followed; stopped here to see it start again
  SendMessageA(w, OPM_OPENQUICKINTEGRATIONDIALOG, 0, 0);
  ws::PumpUntilIdle();
  auto* dialog = static_cast<CWnd*>(c->m_pQuickInt[0]);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(Exchange({1, 0}), 0);
  EXPECT_EQ(c->m_pQuickInt[0], nullptr);
  EXPECT_EQ(c->m_pQuickInt[1], dialog);
  // rfind at position 0 returns 0 only when the title starts with "Plot 2, ".
  EXPECT_EQ(ws::Text(dialog->m_hWnd).rfind("Plot 2, ", 0), 0u) << ws::Text(dialog->m_hWnd);
  EXPECT_EQ(SlotPath(0), kPlotsBlank);
  EXPECT_TRUE(KillTimer(w, 1));  // the refresh timer runs again for the moved file
}

TEST_F(RefSptsPlotsTest, HostCommandsChooseTheDisplayTheDragAndIntegrateOnlyWithAnActivePlot) {
  constexpr char kRaw[] = "C:\\Data\\PLOTRAW2.MS";
  msfix::RunPlan plan;
  plan.seed = 37;
  ASSERT_TRUE(msfix::WriteRawMsFile(kRaw, plan, nullptr));
  // Without plots the integrate commands have nothing to act on.
  SendMessageA(w, WM_COMMAND, OP1_CMD_RT_INTEGRATE_ACTIVE, 0);
  ws::PumpUntilIdle();
  for (void* d : c->m_pQuickInt) EXPECT_EQ(d, nullptr);

  ASSERT_EQ(SetFile(kRaw, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  struct Mode {
    UINT command;
    int16_t displayMode;
  } modes[] = {{OP1_CMD_RT_OVERLAID, OVERLAY_MODE_OVERLAID},
               {OP1_CMD_RT_NORMALIZED, OVERLAY_MODE_NORMALISED},
               {OP1_CMD_RT_STACKED, OVERLAY_MODE_STACKED}};
  // Each display command sets its overlay mode; stacked comes last, so the rest of the test runs
  // stacked.
  for (const Mode& m : modes) {
    SendMessageA(w, WM_COMMAND, m.command, 0);
    ws::PumpUntilIdle();
    EXPECT_EQ(+c->m_pOverlay->head.displayMode, m.displayMode) << m.command;
  }
  // These commands only change what a click and drag does.
  SendMessageA(w, WM_COMMAND, OP1_CMD_RT_INTEGRATE_AREA, 0);
  EXPECT_EQ(+c->m_clickDragMode, OPLOT_DRAG_INTEGRATE);
  SendMessageA(w, WM_COMMAND, OP1_CMD_RT_ZOOM, 0);
  EXPECT_EQ(+c->m_clickDragMode, OPLOT_DRAG_ZOOM);

  // Stacked: the marker state must name the active plot itself.
  const int16_t saved = c->m_markerState;
  // With the marker state at 1 while plot 0 is active, the command opens nothing; restored to 0,
  // the same command opens slot 0's dialog.
  c->m_markerState = 1;
  SendMessageA(w, WM_COMMAND, OP1_CMD_RT_INTEGRATE_ACTIVE, 0);
  ws::PumpUntilIdle();
  EXPECT_EQ(c->m_pQuickInt[c->m_activePlot], nullptr);
  c->m_markerState = saved;
  // Checks the restored state is the one the last command needs.
  ASSERT_EQ(c->m_activePlot, 0);
  ASSERT_EQ(c->m_markerState, 0);
  SendMessageA(w, WM_COMMAND, OP1_CMD_RT_INTEGRATE_ACTIVE, 0);
  ws::PumpUntilIdle();
  EXPECT_NE(c->m_pQuickInt[0], nullptr);
}

// Three spectra on the run with markers shown, then the plots swapped; the repainted window must
// match the stored picture, so colours and marks drawn after the exchange belong to each plot.
TEST_F(RefSptsPlotsTest, ExchangedPlotsAreDrawnWithTheirOwnColoursAndMarks) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  for (double share : {0.15, 0.45, 0.8})
    ASSERT_GE(c->RefSpts(0)->AddSpt(Share(share), 3, c->m_pOverlay, 0, &c->m_prefs.plotData), 0);
  SendMessageA(w, OP1M_SHOWREFSPTS, 1, 0);
  ASSERT_EQ(Exchange({1, 0}), 0);
  // Invalidate and update force a full repaint before the window is captured.
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  ws::PumpUntilIdle();
  testing_support::ExpectWindowAsStored(w, SPECIALCTL_GOLDEN_DIR, "exchanged-plots.png");
}

TEST_F(RefSptsPlotsTest, MovedPlotLinesGoBackToTheirOwnPlaces) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  // A pending offset for slot 1 with a time offset of 0.4, which the control applies when it
  // handles the notification posted to itself.
  STRUCT_OPLOT_TIME_VALUE_OFFSET moved{1, 0.4, 25000.0};
  c->m_offset = moved;
  c->m_offsetPending = 1;
  PostMessageA(w, OPM_NOTIFICATIONSTOSELF, 4, 0);
  ws::PumpUntilIdle();
  ASSERT_EQ(+c->m_pOverlay->tail.timeOffsetsOn, 1);
  ASSERT_EQ(+c->m_pOverlay->tail.timeOffsets[1], 0.4);
  // Restoring answers 0 and clears both kinds of offset and their switches while both plots stay
  // shown.
  EXPECT_EQ(SendMessageA(w, OP1M_RESTOREALLPLOTPOSITIONS, 0, 0), 0);
  ws::PumpUntilIdle();
  EXPECT_EQ(+c->m_pOverlay->tail.timeOffsetsOn, 0);
  EXPECT_EQ(+c->m_pOverlay->tail.verticalOffsetsOn, 0);
  EXPECT_EQ(+c->m_pOverlay->tail.timeOffsets[1], 0.0);
  EXPECT_EQ(+c->m_pOverlay->tail.verticalOffsets[1], 0.0);
  EXPECT_EQ(+c->m_pOverlay->head.shownCount, 2);
}

TEST_F(RefSptsPlotsTest, AnOrderNamingNoSlotIsRefusedWhole) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  // Each order puts a valid swap in front of a bad entry; the paths show the swap was not made
  // either, so one bad entry refuses the whole order.
  for (short bad : {short(-1), short(20), short(300)}) {
    EXPECT_EQ(Exchange({1, 0, bad}), 0);
    EXPECT_EQ(SlotPath(0), kPlotsRun) << bad;
    EXPECT_EQ(SlotPath(1), kPlotsBlank) << bad;
  }
  // A null order is refused as well.
  EXPECT_EQ(SendMessageA(w, OP1M_EXCHANGEPLOTS, 0, 0), 0);
}

TEST_F(RefSptsPlotsTest, TheToolDialogDrivesTheControlAndFollowsItsPlot) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  // The command opens the tool for slot 0 and turns on select mode and the markers.
  SendMessageA(w, WM_COMMAND, OP1_CMD_EDIT_REFSPTS0, 0);
  CBackgroundCorrectionDlg* dlg = c->BackCorrDialog();
  ASSERT_NE(dlg, nullptr);
  HWND d = dlg->m_hWnd;
  EXPECT_EQ(ws::Text(d), "Background Correction for Plot 1");
  EXPECT_EQ(c->m_selectRefMode, 1);
  EXPECT_EQ(c->m_showBCMarkers, 1);

  // Averaging, then a click on the plot adds a spectrum of that many scans, saved at once.
  ws::PressButton(d, BC_AVERAGE_1 + 2);
  EXPECT_EQ(c->m_refSptAverage, 5);
  ws::Click(w, At(Share(0.4)).x, At(Share(0.4)).y);
  ws::PumpUntilIdle();
  ASSERT_EQ(c->RefSpts(0)->Count(), 1);
  EXPECT_EQ(+c->RefSpts(0)->Spectrum(0)->scanCount, 5);
  EXPECT_EQ(StoredRanges(kPlotsRun), 1u);
  // The count field is updated after each saved change.
  EXPECT_EQ(ws::GetField(d, BC_COUNT), "Background Correction Spectra Count = 1");

  // Automatic correction replaces the set; the dialog turns to deleting.
  ws::PressButton(d, BC_AUTO);
  // The automatic count is not known beforehand; it need only be positive and equal to what the
  // file holds.
  const int16_t automatic = c->RefSpts(0)->Count();
  ASSERT_GT(automatic, 0);
  EXPECT_EQ(StoredRanges(kPlotsRun), size_t(automatic));
  EXPECT_EQ(c->m_deleteRefMode, 1);
  EXPECT_TRUE(ws::IsChecked(d, BC_DELETE));
  // The dialog after the automatic step is compared with a stored picture.
  testing_support::ExpectWindowAsStored(d, SPECIALCTL_GOLDEN_DIR, "background-tool.png");

  // Delete all empties the set and the file, and brings the add mode back.
  ws::PressButton(d, BC_DELETE_ALL);
  EXPECT_EQ(c->RefSpts(0)->Count(), 0);
  EXPECT_EQ(StoredRanges(kPlotsRun), 0u);
  EXPECT_EQ(c->m_selectRefMode, 1);

  // The tool follows its plot to a new place, then to another plot made active.
  ASSERT_EQ(Exchange({1, 0}), 0);
  EXPECT_EQ(c->m_bcPlot, 1);
  EXPECT_EQ(ws::Text(d), "Background Correction for Plot 2");
  // The exchange left plot 1 active; making index 0 active moves the tool there and changes its
  // title back.
  SendMessageA(w, OP1M_NEWACTIVEINDEX, 0, 0);
  EXPECT_EQ(c->m_bcPlot, 0);
  EXPECT_EQ(ws::Text(d), "Background Correction for Plot 1");

  // A change of the logged-in user closes the tool.
  SendMessageA(w, RegisterWindowMessageA("WS_LOGINCHANGE"), 0, 0);
  ws::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(c->BackCorrDialog(), nullptr);
  // Reopened by message rather than by command; it opens on the active plot, index 0.
  SendMessageA(w, OP1M_EDITBACKGROUNDCORRECTION, 0, 0);
  ASSERT_NE(c->BackCorrDialog(), nullptr);
  d = c->BackCorrDialog()->m_hWnd;
  EXPECT_EQ(ws::Text(d), "Background Correction for Plot 1");

  // Done closes it; the control leaves its modes.
  ws::PressButton(d, IDCANCEL);
  ws::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(c->BackCorrDialog(), nullptr);
  EXPECT_EQ(c->m_selectRefMode, 0);
  EXPECT_EQ(c->m_deleteRefMode, 0);
}

// Without the tool, a right click chooses the plot under it and opens one context menu; with the
// tool open, a right click still chooses the plot but opens no menu.
TEST_F(RefSptsPlotsTest, ARightClickWhileEditingChoosesThePlotAndOpensNoMenu) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  ws::ResetLogs();
  // The next menu is dismissed so the click returns, and MenuLog still records that it was opened.
  ws::DismissNextMenu();
  ws::Click(w, At(Share(0.5), 1).x, At(Share(0.5), 1).y, ws::Button::Right);
  ws::PumpUntilIdle();
  EXPECT_EQ(c->m_activePlot, 1);
  EXPECT_EQ(ws::MenuLog().size(), 1u);

  // Opens the tool for the second plot before the second right click.
  SendMessageA(w, WM_COMMAND, OP1_CMD_EDIT_REFSPTS0 + 1, 0);
  ASSERT_NE(c->BackCorrDialog(), nullptr);
  ws::ResetLogs();
  ws::Click(w, At(Share(0.5), 0).x, At(Share(0.5), 0).y, ws::Button::Right);
  ws::PumpUntilIdle();
  EXPECT_EQ(c->m_activePlot, 0);
  EXPECT_TRUE(ws::MenuLog().empty());
}

TEST_F(RefSptsPlotsTest, OnePlotPrintsAloneWithItsMarksAndTheControlIsLeftAsItWas) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  SendMessageA(w, OP1M_SHOWPLOTSOVERLAID, 0, 0);
  ws::PumpUntilIdle();
  SVW_OVERLAY* const overlay = c->m_pOverlay;
  const int16_t shownBefore = overlay->head.shownCount, modeBefore = overlay->head.displayMode;

  // A printer DC that writes its output to the file named in the DOCINFO.
  HDC printer = CreateDCA(nullptr, "Kelt PDF", nullptr, nullptr);
  ASSERT_NE(printer, nullptr);
  DOCINFOA doc{sizeof(DOCINFOA), "One plot", "C:\\TEMP\\oneplot.pdf", nullptr, 0};
  ASSERT_GT(StartDocA(printer, &doc), 0);
  ASSERT_GT(StartPage(printer), 0);
  CDC dc;
  dc.Attach(printer);
  STRUCT_OPLOT_PRINT_PLOT record{};
  record.dc = &dc;
  record.left = 300;
  record.top = 600;
  record.right = 4800;
  record.bottom = 6000;
  record.charWidth = 50;
  record.charHeight = 100;
  record.markers = 1;
  // Refused: no record, a slot without a plot or outside the overlay.
  EXPECT_EQ(SendMessageA(w, OP1M_PRINTONEPLOT, 1, 0), 0);
  EXPECT_EQ(SendMessageA(w, OP1M_PRINTONEPLOT, 5, reinterpret_cast<LPARAM>(&record)), 0);
  EXPECT_EQ(SendMessageA(w, OP1M_PRINTONEPLOT, 20, reinterpret_cast<LPARAM>(&record)), 0);
  EXPECT_EQ(SendMessageA(w, OP1M_PRINTONEPLOT, 1, reinterpret_cast<LPARAM>(&record)), 1);
  dc.Detach();
  EndPage(printer);
  EndDoc(printer);
  DeleteDC(printer);
  // The control fills the record: drawn, with only slot 1 among the plots shown.
  EXPECT_EQ(+record.drawn, 1);
  EXPECT_EQ(+record.sizes.plotsShown, 1);
  EXPECT_TRUE(record.sizes.plotShown[1]);
  // Printed on the overlaid display's common scale.
  EXPECT_EQ(+record.scales.plotLow[1], +overlay->tail.scales.commonLow);
  EXPECT_EQ(+record.scales.plotHigh[1], +overlay->tail.scales.commonHigh);
  // The control keeps the same overlay, still its own, with the same shown count and display mode
  // as before printing.
  EXPECT_EQ(c->m_pOverlay, overlay);
  EXPECT_EQ(c->m_ownOverlay, 1);
  EXPECT_EQ(+overlay->head.shownCount, shownBefore);
  EXPECT_EQ(+overlay->head.displayMode, modeBefore);
}

TEST_F(RefSptsPlotsTest, AllPlotsAndTheActivePlotArePrintedIntoTheReportsFile) {
  constexpr char kReports[] = "C:\\TEMP\\refplots.msr";
  CreateDirectoryA("C:\\TEMP", nullptr);
  {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
  }
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  std::strcpy(prefs.spooler.spoolFile, kReports);
  prefs.spooler.previewReports = 0;
  ASSERT_TRUE(KELT_WriteDefReportPrefs(&prefs, nullptr));
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  // Every page title in order, or an empty list when the file cannot be opened.
  auto titles = [&] {
    std::vector<std::string> out;
    CRptsFileHandler file(nullptr);
    if (file.UseThisExistingFile(kReports) != 1) return out;
    for (int i = 0; i < file.GetCountOfPages(); ++i) {
      RptsPageRecord record{};
      uint32_t size = 0;
      FreeBlock(file.GetPage(i, &record, &size));
      out.push_back(record.title);
    }
    return out;
  };
  SendMessageA(w, OP1M_PRINTALLPLOTS, 0, 0);
  ws::PumpUntilIdle();
  SendMessageA(w, OP1M_PRINTACTIVEPLOT, 0, 0);
  ws::PumpUntilIdle();
  // The all-plots page comes first and the active-plot page second.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Chromatogram Plots", "Chromatogram Plot"}));
}

TEST_F(RefSptsPlotsTest, ADeletedPlotTakesItsSpectraAlongAndTheRestShowWhole) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  // Slot 1 gets a spectrum so the test can show it goes when the plot is deleted.
  ASSERT_GE(c->RefSpts(1)->AddSpt(Share(0.3, 1), 1, c->m_pOverlay, 1, &c->m_prefs.plotData), 0);
  double range[2] = {Share(0.2), Share(0.4)};
  // Zooms the view to 0.2 to 0.4 of slot 0's range.
  ASSERT_EQ(SendMessageA(w, OP1M_DISPLAYSETTIMERANGE, 1, reinterpret_cast<LPARAM>(&range)), 1);
  ws::PumpUntilIdle();
  EXPECT_NEAR(+c->m_pOverlay->tail.viewStart, Share(0.2), 1e-6);
  // 0 to 0 keeps the range on view and tells it to the caller.
  double keep[2] = {0, 0};
  ASSERT_EQ(SendMessageA(w, OP1M_DISPLAYSETTIMERANGE, 1, reinterpret_cast<LPARAM>(&keep)), 1);
  EXPECT_NEAR(keep[0], Share(0.2), 1e-6);
  EXPECT_NEAR(keep[1], Share(0.4), 1e-6);

  // Hidden and shown again by the control's own notifications.
  PostMessageA(w, OPM_NOTIFICATIONSTOSELF, 121, 0);
  ws::PumpUntilIdle();
  EXPECT_EQ(+c->m_pOverlay->head.shown[1], 0);
  PostMessageA(w, OPM_NOTIFICATIONSTOSELF, 161, 0);
  ws::PumpUntilIdle();
  EXPECT_EQ(+c->m_pOverlay->head.shown[1], 1);

  // After this notification slot 1 is detached, its set has no work file and no spectra, and the
  // view is reset to slot 0's whole file range.
  PostMessageA(w, OPM_NOTIFICATIONSTOSELF, 141, 0);
  ws::PumpUntilIdle();
  EXPECT_EQ(+c->m_pOverlay->tail.attached[1], 0);
  EXPECT_EQ(c->RefSpts(1)->WorkFile(), nullptr);
  EXPECT_EQ(c->RefSpts(1)->Count(), 0);
  EXPECT_NEAR(+c->m_pOverlay->tail.viewStart, +c->m_pOverlay->slots[0].workFile->startTime, 1e-6);
  EXPECT_NEAR(+c->m_pOverlay->tail.viewEnd, +c->m_pOverlay->slots[0].workFile->endTime, 1e-6);
}

// The command removes every plot but slot 0: slots 1 and 4 lose their files, the counts drop to 1
// and plot 0 is active.
TEST_F(RefSptsPlotsTest, DeletingTheReferencePlotsKeepsTheFirst) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  ASSERT_EQ(SetFile(kPlotsBlank, 4), 5);
  SendMessageA(w, WM_COMMAND, OP1_CMD_DELETE_REFERENCE_PLOTS, 0);
  ws::PumpUntilIdle();
  EXPECT_EQ(SlotPath(0), kPlotsRun);
  EXPECT_EQ(+c->m_pOverlay->tail.attachedCount, 1);
  EXPECT_EQ(+c->m_pOverlay->head.shownCount, 1);
  EXPECT_EQ(c->RefSpts(1)->WorkFile(), nullptr);
  EXPECT_EQ(c->RefSpts(4)->WorkFile(), nullptr);
  EXPECT_EQ(c->m_activePlot, 0);
}

TEST_F(RefSptsPlotsTest, MarkersFromTheDataReviewOutsideTheTableAreRefused) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  // A stored correction that the marker's copy comes from.
  ASSERT_GE(c->RefSpts(0)->AddSpt(Share(0.3), 1, c->m_pOverlay, 0, &c->m_prefs.plotData), 0);
  // The save is made with the tool's plot set to slot 0.
  c->m_bcPlot = 0;
  c->OnSaveRefSptsInDataFile();
  // Cleared in memory only, so the set has no correction while the file still holds one range.
  c->RefSpts(0)->ClearRefSpts();
  ASSERT_EQ(c->RefSpts(0)->BackCorr(), nullptr);
  STRUCT_CHAN_LIST merged{};
  KELT_InitMergedChanList(&merged);
  // A one-scan average spectrum at the stored time, used as the spectrum of each marker case.
  STRUCT_TOL_SPT* spt = TOL_MakeAvgSptFromTime(c->m_pOverlay->slots[0].workFile, &merged, Share(0.3), 1);
  ASSERT_NE(spt, nullptr);
  struct Case {
    int16_t control, spectrum, slot;
    bool taken;
  } cases[] = {{4, 0, 0, false}, {-1, 0, 0, false}, {0, 2, 0, false}, {0, 0, 20, false}, {0, 0, -3, false},
               {3, 1, 0, true}};
  for (const Case& k : cases) {
    STRUCT_SPT_MARKER_INFO info{k.control, k.spectrum, k.slot, spt};
    SendMessageA(w, OP1M_SETMARKERINFO, 0, reinterpret_cast<LPARAM>(&info));
    int set = 0;
    // Set flags are summed over every marker, so only the accepted case can bring the total to 1.
    for (auto& window : c->m_SptMarkers)
      for (auto& m : window) set += m.set;
    EXPECT_EQ(set, k.taken ? 1 : 0) << k.control << "," << k.spectrum << "," << k.slot;
  }
  // The set loaded the stored correction first, so the marker carries a copy of it.
  EXPECT_NE(c->RefSpts(0)->BackCorr(), nullptr);
  EXPECT_NE(+c->m_SptMarkers[3][1].background, nullptr);
  TOL_Free(spt);
}

TEST_F(RefSptsPlotsTest, ClickedSpectraGoToTheReviewsWindowOrWithCtrlToAFreeOne) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  // A review manager given the host and the control, then registered with the control.
  CDataReviewManager drm{nullptr, nullptr, 0};
  drm.SetPlotInfo(host->hwnd, w);
  SendMessageA(w, OPM_SETDATAREVIEWMANAGER, 0, reinterpret_cast<LPARAM>(&drm));
  // The active review window is control 2, plot 1.
  drm.SetActiveSptControlIndex(2);
  drm.SetActiveSptPlotIndex(1);
  double apex = 0;
  ASSERT_TRUE(OPLOT_FindClosestApex(c->m_pOverlay, 0, 0, Share(0.3), &apex));
  // A click on the peak's flank, a few scans before its apex.
  const double click = apex - 0.035;
  double again = 0;
  // The click still resolves to the same apex, so the apex case below can be checked against it.
  ASSERT_TRUE(OPLOT_FindClosestApex(c->m_pOverlay, 0, 0, click, &again));
  ASSERT_NEAR(again, apex, 1e-9);
  // Sets a pending time click and posts the given code to the control itself.
  auto take = [&](unsigned code) {
    c->m_timeClickPending = 1;
    c->m_timeClick = click;
    PostMessageA(w, OPM_NOTIFICATIONSTOSELF, code, 0);
    ws::PumpUntilIdle();
  };
  // A plain click goes to the active window, with the marker near the click time.
  take(100);
  EXPECT_TRUE(!!drm.GetSpectrum(2, 1));
  EXPECT_NEAR(c->m_SptMarkers[2][1].time, click, 0.012);
  // With Ctrl held, clicks fill free windows in the order (0,0), (1,0), (3,0); control 2, which
  // already holds a spectrum, is passed over.
  ws::KeyDown(VK_CONTROL);
  take(100);
  EXPECT_TRUE(!!drm.GetSpectrum(0, 0));
  take(320);  // at the nearest apex, into the next free window
  EXPECT_TRUE(!!drm.GetSpectrum(1, 0));
  EXPECT_NEAR(c->m_SptMarkers[1][0].time, apex, 0.012);
  take(100);
  ASSERT_TRUE(!!drm.GetSpectrum(3, 0));
  // With every window filled Ctrl falls back to the active one.
  drm.SetActiveSptControlIndex(1);
  drm.SetActiveSptPlotIndex(1);
  take(100);
  ws::KeyUp(VK_CONTROL);
  EXPECT_TRUE(!!drm.GetSpectrum(1, 1));
  // Unregistered before the stack-held manager goes out of scope.
  SendMessageA(w, OPM_SETDATAREVIEWMANAGER, 0, 0);
}

// ---- Plots chosen by the user -------------------------------------------------------------------

class PlotSelectionTest : public RefSptsPlotsTest {
 protected:
  // The rows the control would offer for its plots now.
  std::vector<STRUCT_MULT_FILES_ROW> Rows() const {
    // One row per slot, each carrying its index; only attached slots with a work file are marked
    // in use and filled with path, kind, sub kind and channel and mass lists, as the selection
    // would offer them.
    std::vector<STRUCT_MULT_FILES_ROW> rows(OPLOT_SLOTS);
    for (int i = 0; i < OPLOT_SLOTS; ++i) {
      STRUCT_MULT_FILES_ROW& r = rows[size_t(i)];
      const OVERLAY_SLOT& s = c->m_pOverlay->slots[i];
      r.slot = int16_t(i);
      if (!c->m_pOverlay->tail.attached[i] || !s.workFile) continue;
      r.inUse = 1;
      std::strcpy(r.path, s.workFile->filePath);
      r.dataType = int16_t(s.plotKind);
      r.channel = int16_t(s.plotSubKind);
      r.chanList = s.chanList;
      r.massList = s.massList;
    }
    return rows;
  }
};

TEST_F(PlotSelectionTest, AReorderedSelectionExchangesPlotsWithoutReopeningThem) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ASSERT_EQ(SetFile(kPlotsBlank, 1), 2);
  ASSERT_GE(c->RefSpts(0)->AddSpt(Share(0.3), 1, c->m_pOverlay, 0, &c->m_prefs.plotData), 0);
  CRefSpts* const runSet = c->RefSpts(0);
  STRUCT_WORK_FILE* const runFile = c->m_pOverlay->slots[0].workFile;
  std::vector<STRUCT_MULT_FILES_ROW> rows = Rows();
  // Swapping rows is a reorder, which the control carries out as an exchange, keeping the work
  // file and set.
  std::swap(rows[0], rows[1]);
  c->ApplyPlotSelection(rows.data());
  ws::PumpUntilIdle();
  EXPECT_EQ(SlotPath(0), kPlotsBlank);
  EXPECT_EQ(SlotPath(1), kPlotsRun);
  EXPECT_EQ(+c->m_pOverlay->slots[1].workFile, runFile);
  EXPECT_EQ(c->RefSpts(1), runSet);
  EXPECT_EQ(runSet->Count(), 1);
  EXPECT_EQ(+c->m_pOverlay->head.shownCount, 2);
}

TEST_F(PlotSelectionTest, AnotherTraceOfTheSameFileKeepsItOpenAndRebuildsItsData) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  STRUCT_WORK_FILE* const runFile = c->m_pOverlay->slots[0].workFile;
  ASSERT_NE(+c->m_pOverlay->slots[0].trace, nullptr);
  const int16_t ticType = c->m_pOverlay->slots[0].trace->dataType;
  std::vector<STRUCT_MULT_FILES_ROW> rows = Rows();
  // Only row 0's mass list and data type change, so the same file is asked for as a different
  // trace.
  ASSERT_TRUE(KELT_ConvertStringToMassList("69", nullptr, 0, &rows[0].massList));
  rows[0].dataType = 1;  // extracted ions
  c->ApplyPlotSelection(rows.data());
  ws::PumpUntilIdle();
  // The file stays open while the trace is rebuilt and shown.
  EXPECT_EQ(+c->m_pOverlay->slots[0].workFile, runFile);
  EXPECT_EQ(+c->m_pOverlay->slots[0].plotKind, 1);
  ASSERT_NE(+c->m_pOverlay->slots[0].trace, nullptr);
  // The trace is made anew as the extracted ions (a freed block's address
  // may come back, so the data, not the address, tells).
  EXPECT_NE(c->m_pOverlay->slots[0].trace->dataType, ticType);
  EXPECT_EQ(c->m_pOverlay->slots[0].trace->massList.count, 1);
  EXPECT_EQ(+c->m_pOverlay->tail.inView[0], 1);
}

// A late run added while zoomed into the first run is attached but not in view, the zoom is kept,
// the user is told, and the host gets OP1N_FILE_ADDED.
TEST_F(PlotSelectionTest, AFileAddedWhileZoomedOutsideItsRangeIsTold) {
  msfix::RunPlan late;
  late.seed = 9;
  late.startTime = 40.0;
  late.endTime = 50.0;
  ASSERT_TRUE(msfix::WriteMsDataFile(kLate, late, nullptr));
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  double range[2] = {Share(0.1), Share(0.3)};
  ASSERT_EQ(SendMessageA(w, OP1M_DISPLAYSETTIMERANGE, 1, reinterpret_cast<LPARAM>(&range)), 1);
  ws::PumpUntilIdle();
  std::vector<STRUCT_MULT_FILES_ROW> rows = Rows();
  rows[1].inUse = 1;
  std::strcpy(rows[1].path, kLate);
  HostWindow::Commands().clear();
  c->ApplyPlotSelection(rows.data());
  ws::PumpUntilIdle();
  EXPECT_EQ(SlotPath(1), kLate);
  EXPECT_EQ(+c->m_pOverlay->tail.inView[1], 0);
  EXPECT_NEAR(+c->m_pOverlay->tail.viewStart, range[0], 1e-6);
  EXPECT_TRUE(ws::FindTopLevel("File out of time range.") || ws::FindByText(nullptr, "File out of time range."));
  bool added = false;
  for (const HostCommand& h : HostWindow::Commands()) added = added || h.code == OP1N_FILE_ADDED;
  EXPECT_TRUE(added);
}

// The handler only reads the dialog's title; afterwards nothing is picked and slot 0 is unchanged,
// as after a cancel.
TEST_F(PlotSelectionTest, TheSelectionDialogIsOfferedThePlotsAndACancelChangesNothing) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  std::string title;
  ws::OnNextDialog([&](HWND d) { title = ws::Text(d); });
  SendMessageA(w, WM_COMMAND, OP1_CMD_SELECT_FILES, 0);
  ws::PumpUntilIdle();
  EXPECT_EQ(title, "Select Plot(s)");
  EXPECT_EQ(c->m_pPickedFiles, nullptr);
  EXPECT_EQ(SlotPath(0), kPlotsRun);
}

TEST_F(PlotSelectionTest, TheControlTakesAnOverlayOfItsOwnAndLeavesTheHostsAlone) {
  // The host builds its own overlay with one TIC plot and hands it over; the control then uses
  // that very block and has no spectrum sets for it.
  auto* hosts = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
  ASSERT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(hosts, 0, kPlotsRun, DATA_TYPE_TIC, 0, nullptr, nullptr, nullptr, nullptr,
                                                 "Counts", "", 0, 0));
  OPLOT_UpdateOverlayPlots(hosts, hosts->tail.homeStart, hosts->tail.homeEnd);
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(hosts));
  ws::PumpUntilIdle();
  ASSERT_EQ(c->m_pOverlay, hosts);
  EXPECT_EQ(c->RefSpts(0), nullptr);  // sets come with an overlay of the control's own
  SendMessageA(w, OP1M_ASKUSERFORFILES, 0, 0);  // cancelled
  ws::PumpUntilIdle();
  // After the request the control works on a new, empty overlay of its own, with sets for every
  // slot up to 19, while the host's block keeps its plot and is freed by the test.
  EXPECT_NE(c->m_pOverlay, hosts);
  EXPECT_EQ(c->m_ownOverlay, 1);
  EXPECT_EQ(+c->m_pOverlay->tail.attachedCount, 0);
  EXPECT_EQ(c->m_hasData, 0);
  EXPECT_NE(c->RefSpts(19), nullptr);
  EXPECT_EQ(+hosts->tail.attachedCount, 1);
  ASSERT_NE(+hosts->slots[0].workFile, nullptr);
  EXPECT_STREQ(hosts->slots[0].workFile->filePath, kPlotsRun);
  OPLOT_ClearOverlayStructure(hosts);
  FreeBlock(hosts);
}

TEST_F(PlotSelectionTest, AConfirmedSelectionIsAppliedWhenTheTimerFires) {
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND grid = ws::FindById(d, IDC_MF_GRID);
    ASSERT_NE(grid, nullptr);
    // edt1 is the file-name field; the blank is typed there as the file to preview.
    SetDlgItemTextA(d, edt1, kPlotsBlank);
    ws::PumpUntilIdle();
    // Enter with a previewed file adds it to the first free row and closes.
    PostMessageA(d, WM_COMMAND, IDOK, 0);
    ws::PumpUntilIdle();
  });
  SendMessageA(w, OP1M_ASKUSERFORFILES, 0, 0);
  ws::PumpUntilIdle();
  ASSERT_NE(c->m_pPickedFiles, nullptr);
  EXPECT_EQ(+c->m_pOverlay->tail.attachedCount, 1);  // not before the timer
  // Advancing the scripted clock by 600 lets the control's timer fire and apply the picked files.
  ws::AdvanceClock(600);
  ws::PumpUntilIdle();
  EXPECT_EQ(c->m_pPickedFiles, nullptr);
  EXPECT_EQ(SlotPath(0), kPlotsRun);
  EXPECT_EQ(SlotPath(1), kPlotsBlank);
  EXPECT_EQ(+c->m_pOverlay->head.shownCount, 2);
  EXPECT_NE(c->RefSpts(1)->WorkFile(), nullptr);
}

TEST_F(PlotSelectionTest, WithSecurityOnAPlotTakesItsVersionNumbersFromTheFilesHistory) {
  // Saved three times under version control: this is the third of three.
  ASSERT_TRUE(SaveArchivedVersions(kPlotsBlank, {"saved", "saved again", "saved a third time"}));
  WritePrivateProfileStringA("Security", "Enabled", "1", GetWorkstationIniPath());
  WritePrivateProfileStringA("Security", "UserName", "analyst", GetWorkstationIniPath());
  // Every rights bit set for this user.
  WritePrivateProfileStringA("UserRights", "analyst", "0xFFFFFFFF", GetWorkstationIniPath());
  ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
  const OVERLAY_SLOT& run = c->m_pOverlay->slots[0];
  EXPECT_EQ(run.versionNumber, 1);  // no history: the first of one
  EXPECT_EQ(run.versionCount, 1);
  std::vector<STRUCT_MULT_FILES_ROW> rows = Rows();
  rows[1].inUse = 1;
  std::strcpy(rows[1].path, kPlotsBlank);
  c->ApplyPlotSelection(rows.data());
  ws::PumpUntilIdle();
  ASSERT_EQ(SlotPath(1), kPlotsBlank);
  EXPECT_EQ(c->m_pOverlay->slots[1].versionNumber, 3);
  EXPECT_EQ(c->m_pOverlay->slots[1].versionCount, 3);
  EXPECT_STREQ(c->m_pOverlay->slots[1].labelText, "");  // not a module window
  // Its version dialog lists the file's versions from its archive: the
  // numbers are the file's own, not those of an extracted copy.
  std::vector<std::string> items;
  std::string archive;
  ws::OnNextDialog([&](HWND d) {
    items = ws::ListItems(d, VER_VERSIONS_ID);
    archive = ws::GetField(d, VER_ARCHIVE_FILE_ID);
    ws::PressButton(d, IDCANCEL);
  });
  // Opens the version dialog for slot 1.
  SendMessageA(w, OPM_SHOWVERSIONDIALOG, 1, 0);
  EXPECT_EQ(items, (std::vector<std::string>{"Version 1 of 3", "Version 2 of 3", "Version 3 (Tip) of 3"}));
  EXPECT_EQ(archive, kPlotsBlank);

  // Security off: no numbers.
  WritePrivateProfileStringA("Security", "Enabled", "0", GetWorkstationIniPath());
  rows = Rows();
  // The slot is first cleared with an empty row, then added again, so its numbers are taken afresh
  // with security off.
  rows[1] = STRUCT_MULT_FILES_ROW{};
  rows[1].slot = 1;
  c->ApplyPlotSelection(rows.data());
  ws::PumpUntilIdle();
  rows = Rows();
  rows[1].inUse = 1;
  std::strcpy(rows[1].path, kPlotsBlank);
  c->ApplyPlotSelection(rows.data());
  ws::PumpUntilIdle();
  EXPECT_EQ(c->m_pOverlay->slots[1].versionNumber, 0);
  EXPECT_EQ(c->m_pOverlay->slots[1].versionCount, 0);
}

// A history that cannot be read, or told there, is no file without one:
// the slot's numbers say it could not be read.
TEST_F(PlotSelectionTest, AVersionHistoryThatCannotBeReadIsMarkedSo) {
  WritePrivateProfileStringA("Security", "Enabled", "1", GetWorkstationIniPath());
  WritePrivateProfileStringA("Security", "UserName", "analyst", GetWorkstationIniPath());
  WritePrivateProfileStringA("UserRights", "analyst", "0xFFFFFFFF", GetWorkstationIniPath());
  int unread = 0;
  // The nth lookup is planned to fail, for n from 0 to 30, and the plan is reset right after the
  // file is shown; tries where the plot itself is not shown are skipped, and the others must read
  // as unread in both numbers or as 1 of 1, with at least one unread.
  for (int64_t n = 0; n <= 30; ++n) {
    SCOPED_TRACE("look " + std::to_string(n));
    win::faults::PlanLookupFailure(n, true);
    const int set = SetFile(kPlotsRun, 0);
    win::faults::PlanLookupFailure(0);
    if (set != 1) continue;  // the plot itself could not be read
    const OVERLAY_SLOT& run = c->m_pOverlay->slots[0];
    if (run.versionNumber == OVERLAY_VERSION_UNREAD) {
      ++unread;
      EXPECT_EQ(run.versionCount, OVERLAY_VERSION_UNREAD);
    } else {
      EXPECT_EQ(run.versionNumber, 1);  // no history: the first of one
      EXPECT_EQ(run.versionCount, 1);
    }
  }
  EXPECT_GT(unread, 0);
}

TEST_F(PlotSelectionTest, ModuleWindowsLabelAnotherFileThanTheFirstReference) {
  // Layouts 2 and 5 label a second file that differs from the first as "Reference"; the same file
  // on layout 5, and layouts 1 and 3, give no label; slot 0 is never labelled.
  struct Case {
    int16_t layout;
    const char* second;
    const char* label;
  } cases[] = {{2, kPlotsBlank, "Reference"}, {5, kPlotsBlank, "Reference"}, {5, kPlotsRun, ""}, {1, kPlotsBlank, ""}, {3, kPlotsBlank, ""}};
  for (const Case& k : cases) {
    // Both slots are cleared, slot 1 first, so each case starts empty.
    SendMessageA(w, OP1M_DISPLAYCLEARFILE, 1, 0);
    SendMessageA(w, OP1M_DISPLAYCLEARFILE, 0, 0);
    ws::PumpUntilIdle();
    c->m_toolbarLayout = k.layout;
    ASSERT_EQ(SetFile(kPlotsRun, 0), 1);
    std::vector<STRUCT_MULT_FILES_ROW> rows = Rows();
    rows[1].inUse = 1;
    std::strcpy(rows[1].path, k.second);
    // The same data type as the first row, so only the file and the layout differ.
    rows[1].dataType = rows[0].dataType;
    c->ApplyPlotSelection(rows.data());
    ws::PumpUntilIdle();
    ASSERT_EQ(SlotPath(1), k.second) << k.layout;
    EXPECT_STREQ(c->m_pOverlay->slots[1].labelText, k.label) << k.layout << " " << k.second;
    EXPECT_STREQ(c->m_pOverlay->slots[0].labelText, "") << k.layout;
  }
}

}  // namespace
