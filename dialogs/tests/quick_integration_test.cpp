// The quick integration window over a processed run: its peaks against the
// engine called directly, the list it shows, its buttons, the stored
// parameter record, the text export and the printed summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/data_points.h"
#include "common/library_state.h"
#include "common/preference_records.h"
#include "common/tests/kelt_test_root.h"
#include "dialogs/quick_integration_params.h"
#include "fandor/list_file_checks.h"
#include "fandor/msp_library_files.h"
#include "fixtures/msfixtures.h"
#include "holbrin/dh_engine.h"
#include "holbrin/holbrin.h"
#include "host/printed_words.h"
#include "orvik32/orvik32_printing.h"
#include "testing/settings_record_table.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "testing/started_together.h"
#include "testing/whole_second_volume.h"
#include "win/win_faults.h"
#include "testing/read_failure_sweep.h"
#include "overlayctl/integration_dialogs.h"
#include "overlayctl/quick_integrator.h"
#include "plotengine/overlay.h"
#include "pomsel/pomsel.h"
#include "quant/processed_files.h"
#include "quorna/quorna.h"
#include "reportpages/msr_functions.h"
#include "reportpages/reports_file.h"
#include "reportpages/tests/page_records.h"
#include "spectra/rms_noise.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/spectrum_record.h"
#include "testing/locale_numbers.h"
#include "win/win_commctrl.h"
#include "win/win_commdlg.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

namespace ws = win::script;
constexpr char kRun[] = "C:\\Runs\\water.kms";
constexpr char kMethod[] = "C:\\Runs\\water.mth";

std::string ReadHost(const char* winPath) {
  std::ifstream in(win::paths::ToHost(winPath), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// The quick integration window over an overlay's plot (or all plots), its
// first integration done; null when it could not be made.
CQuickIntegrationDlg* OpenWindow(SVW_OVERLAY* overlay, short plot) {
  auto* d = new CQuickIntegrationDlg(nullptr, plot, nullptr, overlay->slots[0].workFile->fileType, overlay, 0,
                                     nullptr, nullptr, 0, 0);
  if (!d->CreateWindowed()) {
    delete d;
    return nullptr;
  }
  ws::PumpUntilIdle();
  return d;
}

class QuickIntegrationTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\Runs", nullptr);
    CreateDirectoryA("C:\\Out", nullptr);
    msfix::DHPlan plan;
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kRun, kMethod, plan, &truth_));
    overlay_ = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
    ASSERT_NE(overlay_, nullptr);
    ASSERT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(overlay_, 0, kRun, DATA_TYPE_TIC, 0, nullptr, nullptr, nullptr,
                                                   nullptr, "Counts", "", 0, 0));
    OPLOT_UpdateOverlayPlots(overlay_, overlay_->tail.homeStart, overlay_->tail.homeEnd);
    ASSERT_NE(overlay_->slots[0].trace, nullptr);
    ws::ResetLogs();
  }
  void TearDown() override {
    if (dlg_ && IsWindow(dlg_->m_hWnd)) dlg_->DestroyWindow();
    ws::PumpUntilIdle();
    OPLOT_ClearOverlayStructure(overlay_);
    FreeBlock(overlay_);
    KeltRootTest::TearDown();
  }
  // The window for plot 0 (or all plots), its first integration done.
  CQuickIntegrationDlg* Open(short plot = 0) { return dlg_ = OpenWindow(overlay_, plot); }
  // The window for all plots of the run shown twice, both integrated.
  CQuickIntegrationDlg* OpenTwoPlots() {
    EXPECT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(overlay_, 1, kRun, DATA_TYPE_TIC, 0, nullptr, nullptr, nullptr,
                                                   nullptr, "Counts", "", 0, 0));
    OPLOT_UpdateOverlayPlots(overlay_, overlay_->tail.homeStart, overlay_->tail.homeEnd);
    CQuickIntegrationDlg* d = Open(QUICK_INTEGRATION_ALL_PLOTS);
    if (!d) ADD_FAILURE() << "the window did not open";
    else EXPECT_EQ(d->m_chosenCount, 2);
    return d;
  }

  msfix::DHTruth truth_;
  SVW_OVERLAY* overlay_ = nullptr;
  CQuickIntegrationDlg* dlg_ = nullptr;
};

// The engine's peaks of the run with its own stored parameters, as the
// window asks for them: the trace's lists, no filtering, the whole run.
std::vector<STRUCT_DH_RESULT> EnginePeaks(const STRUCT_WORK_FILE* wf, const STRUCT_NE_DATA_POINTS* trace) {
  std::vector<STRUCT_DH_RESULT> out;
  STRUCT_DH_GLOBAL_PARAMS g{};
  HDHTABLE t = DF_MSOpenGlobalParams(wf->filePath, wf->fileType, wf->module, "1");
  if (!t) return out;
  const bool read = DF_MSReadGlobalParams(t, &g);
  FreeDHRecordSet(t);
  if (!read) return out;
  g.smoothingKind = g.smoothingHalfWidth = 0;
  g.spikeFactor = 0;
  std::memcpy(&g.massList, &trace->massList, sizeof g.massList);
  std::memcpy(&g.chanList, &trace->chanList, sizeof g.chanList);
  const char* params = "C:\\Out\\direct.mth";
  if (!CreateSectionFileAtPath(params, SECTION_FILE_TYPE_METHOD, 0, 1)) return out;
  if (HDHTABLE w = DF_MSCreateGlobalParams(params, wf->fileType, wf->module, "1")) {
    DF_MSWriteGlobalParams(w, &g);
    FreeDHRecordSet(w);
  }
  char events[64];
  BuildDHSectionName(events, "TimeEvents", wf->fileType, wf->module, "1");
  if (SectionExists(wf->filePath, events)) {
    const orvik::FileClaim claim(params);
    EXPECT_TRUE(claim.held());
    EXPECT_TRUE(CopySection(wf->filePath, events, params, events));
  }
  char processed[MAX_PATH] = {};
  if (!GetProcessedChromatogramFileInteractiveEx(nullptr, nullptr, wf->filePath, 0, 0, 0, 0, params, nullptr,
                                                 processed, nullptr, 1, -1))
    return out;
  if (HDHTABLE r = OpenDHResultTable(processed, wf->fileType, wf->module, "1")) {
    for (int16_t i = 0; i < CountDHResults(r); ++i) {
      STRUCT_DH_RESULT p{};
      if (GetDHResult(r, i, &p)) out.push_back(p);
    }
    FreeDHRecordSet(r);
  }
  DeleteFileA(processed);
  DeleteFileA(params);
  return out;
}

TEST_F(QuickIntegrationTest, PeaksAreasAndSignalToNoiseAreTheEnginesOwn) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  OVERLAY_SLOT& s = overlay_->slots[0];
  const std::vector<STRUCT_DH_RESULT> engine = EnginePeaks(s.workFile, s.trace);
  ASSERT_GE(engine.size(), 4u);
  ASSERT_EQ(d->m_peakCount[0], static_cast<int16_t>(engine.size()));
  EXPECT_EQ(d->m_resultsPresent, 1);
  double total = 0;
  for (size_t i = 0; i < engine.size(); ++i) {
    SCOPED_TRACE(i);
    const STRUCT_QUICK_INT_PEAK& p = d->m_results[0][i];
    EXPECT_EQ(p.peakNumber, static_cast<int16_t>(i + 1));
    EXPECT_DOUBLE_EQ(p.apexTime, engine[i].retentionTime);
    EXPECT_DOUBLE_EQ(p.area, engine[i].area);
    EXPECT_EQ(p.localParams, 0);  // the run holds its own parameters
    total += engine[i].area;
    // Signal-to-noise by hand from the noise at the apex.
    STRUCT_RMS_NOISE n{};
    const bool rms = p.rmsNoise != 0;
    ASSERT_TRUE(rms);
    const BOOL ok = s.scanFunInfo
                        ? KELT_NewCalRMSNoiseForDisplay(s.workFile, s.trace, p.apexTime, s.trace->dataType,
                                                        &s.trace->massList, &s.trace->chanList,
                                                        s.trace->detectorChannel, s.scanFunArray, 0, 0, 0, nullptr,
                                                        s.scanFunInfo, s.scanFunInfoCount, &n)
                        : KELT_CalRMSNoiseForDisplay(s.workFile, p.apexTime, s.trace->dataType, &s.trace->massList,
                                                     &s.trace->chanList, s.trace->detectorChannel, 0, 0, 0, nullptr,
                                                     &n);
    ASSERT_TRUE(ok && n.noiseFound);
    const double measured = n.noise;
    const double noise = measured < 1.0 ? 1.0 : measured;
    const double sn = std::trunc(engine[i].height + 0.5) / std::trunc(noise + 0.5);
    EXPECT_DOUBLE_EQ(p.signalToNoise, sn);
    // Whole numbers, grouped as the areas beside them.
    EXPECT_TRUE(locale_numbers::Shows(p.snText, std::trunc(sn + 0.5), locale_numbers::Of("en-US")));
    EXPECT_EQ(std::string(p.snText).find('.'), std::string::npos) << p.snText;
  }
  EXPECT_DOUBLE_EQ(d->m_totalArea[0], total);
  // No temporary parameter or processed file is left behind.
  WIN32_FIND_DATAA found{};
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  HANDLE h = FindFirstFileA((std::string(temp) + "VVV*").c_str(), &found);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

// At every read of an integration that can fail (the stored parameters,
// the engine's run, its results and events read back), the peaks are those
// of the failure-free run or the integration fails; never fewer peaks, nor
// "no peaks", for results that could not be read.
TEST_F(QuickIntegrationTest, ThePeaksAreAllOrAFailureUnderAFailedRead) {
  OVERLAY_SLOT& s = overlay_->slots[0];
  int64_t reads = 0;
  const auto integrate = [&](int64_t failAt, bool* failed) {
    std::string out;
    CQuickIntegrator q(true, nullptr, 0, 0);
    win::faults::PlanReadFailure(0, failAt);
    q.SetUp(overlay_, s.trace, nullptr, 0, nullptr, s.scanFunInfo, s.scanFunInfoCount, s.scanFunArray);
    int16_t count = 0, none = 0;
    STRUCT_QUICK_INT_PEAK* block = q.Run(QUICK_INT_RUN_PARAMS{}, &count, &none);
    reads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0);
    *failed = !block && !none;
    for (int16_t i = 0; block && i < count; ++i)
      out += std::to_string(double{block[i].apexTime}) + " " + std::to_string(double{block[i].area}) + "\n";
    if (block) FreeBlock(block);
    return out;
  };
  bool failed = false;
  const std::string whole = integrate(INT64_MAX, &failed);
  ASSERT_FALSE(failed);
  ASSERT_FALSE(whole.empty());
  const int64_t total = reads;
  ASSERT_GT(total, 0);
  int failures = 0;
  for (int64_t n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
    const std::string got = integrate(n, &failed);
    if (failed)
      ++failures;
    else
      EXPECT_EQ(got, whole);
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(integrate(0, &failed), whole);
}

// Parameters the run holds that could not be read are no run without its
// own: the integration fails, never integrating with the local ones.
TEST_F(QuickIntegrationTest, TheRunsParametersUnreadFailTheIntegration) {
  OVERLAY_SLOT& s = overlay_->slots[0];
  CQuickIntegrator q(true, nullptr, 0, 0);
  win::faults::PlanReadFailure(0, 1);  // the first read: the run's parameters
  q.SetUp(overlay_, s.trace, nullptr, 0, nullptr, s.scanFunInfo, s.scanFunInfoCount, s.scanFunArray);
  win::faults::PlanReadFailure(0);
  EXPECT_FALSE(q.HasStoredParams());
  int16_t count = 0, none = 0;
  STRUCT_QUICK_INT_PEAK* block = q.Run(QUICK_INT_RUN_PARAMS{}, &count, &none);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(none, 0);  // failed, not "no peaks"
  if (block) FreeBlock(block);
  // Read again, they are the run's.
  CQuickIntegrator again(true, nullptr, 0, 0);
  again.SetUp(overlay_, s.trace, nullptr, 0, nullptr, s.scanFunInfo, s.scanFunInfoCount, s.scanFunArray);
  EXPECT_TRUE(again.HasStoredParams());
  block = again.Run(QUICK_INT_RUN_PARAMS{}, &count, &none);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0].localParams, 0);
  FreeBlock(block);
}

// A run whose values are shown with a data scale factor: a factor stored
// that cannot be read fails the integration, never heights and areas at
// scale 1.
TEST_F(QuickIntegrationTest, AScaleFactorThatCannotBeReadFailsTheIntegration) {
  OVERLAY_SLOT& s = overlay_->slots[0];
  // Its values scaled by the factor it stores (the trace's own work file integrates).
  ASSERT_NE(s.trace->workFile, nullptr);
  s.workFile->timeTagged = s.trace->workFile->timeTagged = 1;
  const auto integrate = [&](int16_t* none) {
    CQuickIntegrator q(true, nullptr, 0, 0);
    q.SetUp(overlay_, s.trace, nullptr, 0, nullptr, s.scanFunInfo, s.scanFunInfoCount, s.scanFunArray);
    int16_t count = 0;
    STRUCT_QUICK_INT_PEAK* block = q.Run(QUICK_INT_RUN_PARAMS{}, &count, none);
    const bool made = block != nullptr;
    if (block) FreeBlock(block);
    return made;
  };
  int16_t none = 0;
  EXPECT_TRUE(integrate(&none));  // no factor stored: scale 1
  {
    const orvik::FileClaim claim(kRun);
    HSECTION h = CreateSection(kRun, "DataScaleFactors", nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(WriteSection(h, "DHT1 damaged", 12), 12u);
    ASSERT_TRUE(CloseSection(h));
  }
  none = 0;
  EXPECT_FALSE(integrate(&none));
  EXPECT_EQ(none, 0);  // failed, not "no peaks"
}

TEST_F(QuickIntegrationTest, TheListShowsAPlotRowThenItsPeaks) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  ASSERT_GT(d->m_peakCount[0], 0);
  EXPECT_EQ(d->RowCount(), 1 + d->m_peakCount[0]);
  EXPECT_EQ(SendDlgItemMessageA(d->m_hWnd, QI_LIST, LVM_GETITEMCOUNT, 0, 0), d->RowCount());
  EXPECT_EQ(d->CellText(0, 0), "Plot 1");
  EXPECT_EQ(d->CellText(0, 2), " Data File Parameters");
  EXPECT_EQ(d->CellText(0, 4), "RMS Noise");
  EXPECT_EQ(d->CellText(1, 0), "1.");
  char apex[32];
  std::snprintf(apex, sizeof apex, "%.3f", d->m_results[0][0].apexTime);
  EXPECT_EQ(d->CellText(1, 1), apex);
  EXPECT_FALSE(d->CellText(1, 3).empty());
  EXPECT_EQ(d->CellText(d->RowCount(), 0), "");
  // Buttons: results current.
  EXPECT_EQ(d->m_buttonState, 2);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d->m_hWnd, QI_PRINT)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d->m_hWnd, QI_CLEAR)));
  // A parameter edit marks the results stale; Clear empties everything.
  d->TogglePanel();
  ws::PressButton(d->m_hWnd, QI_LOCAL);
  ws::PressButton(d->m_hWnd, QI_LOCK_WIDTH);
  EXPECT_EQ(d->m_buttonState, 3);
  d->ClearResults();
  EXPECT_EQ(d->m_buttonState, 1);
  EXPECT_EQ(d->RowCount(), 1);
  EXPECT_EQ(d->CellText(0, 0), "");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d->m_hWnd, QI_PRINT)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d->m_hWnd, QI_CLEAR)));
}

// Every head and the plot row's file fit their columns: no head is cut,
// and the path gives way in its middle, keeping the file's name.
TEST_F(QuickIntegrationTest, HeadsAndThePlotRowFitTheirColumns) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  HWND list = GetDlgItem(d->m_hWnd, QI_LIST);
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
  auto width = [dc](const std::string& t) {
    SIZE size{};
    GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &size);
    return static_cast<int>(size.cx);
  };
  const char* const heads[5] = {"#", "Retention Time", "Area", "% of Total", "Signal/Noise"};
  for (int i = 0; i < 5; ++i)
    EXPECT_LT(width(heads[i]), SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0)) << heads[i];
  const std::string file = d->CellText(0, 1);
  EXPECT_LT(width(file), SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0));
  EXPECT_NE(file.find("water"), std::string::npos) << file;
  SelectObject(dc, old);
  ReleaseDC(list, dc);
}

TEST_F(QuickIntegrationTest, LocalParametersGoToTheEngineAndAreNamedOnThePlotRow) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const int16_t before = d->m_peakCount[0];
  d->m_params.useLocal = 1;
  d->m_params.peakSizeReject = 2e9;  // nothing is that large
  d->Integrate();
  EXPECT_EQ(d->m_peakCount[0], 0);
  EXPECT_EQ(d->CellText(0, 0), "Plot 1");
  EXPECT_EQ(d->CellText(0, 2), "");  // a plot without peaks shows only its number
  d->m_params.peakSizeReject = 0;
  d->Integrate();
  ASSERT_GT(d->m_peakCount[0], 0);
  EXPECT_GE(d->m_peakCount[0], before);
  EXPECT_EQ(d->m_results[0][0].localParams, 1);
  EXPECT_EQ(d->CellText(0, 2), " Local Parameters");
}

TEST_F(QuickIntegrationTest, PlotMessagesFromTheControl) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const int16_t peaks = d->m_peakCount[0];
  // No parameter block: nothing happens, not even an integration.
  d->m_results[0][0].area = -1;
  SendMessageA(d->m_hWnd, QIM_SETPARAMS, 0, 0);
  EXPECT_EQ(d->m_results[0][0].area, -1);
  // A remap table without the plot leaves it; with it, the plot moves.
  int16_t table[20];
  for (int i = 0; i < 20; ++i) table[i] = static_cast<int16_t>(i + 1);
  SendMessageA(d->m_hWnd, QIM_REMAPPLOTS, 0, reinterpret_cast<LPARAM>(table));
  EXPECT_EQ(d->m_plotIndex, 0);
  table[3] = 0;
  SendMessageA(d->m_hWnd, QIM_REMAPPLOTS, 0, reinterpret_cast<LPARAM>(table));
  EXPECT_EQ(d->m_plotIndex, 3);
  EXPECT_EQ(d->m_peakCount[3], peaks);
  EXPECT_EQ(d->m_results[3][0].plotIndex, 3);
  // Exchange moves the entries back; a plot number out of range is refused.
  SendMessageA(d->m_hWnd, QIM_EXCHANGEPLOTS, 3, 0);
  EXPECT_EQ(d->m_peakCount[0], peaks);
  EXPECT_EQ(d->m_results[0][0].plotIndex, 0);
  SendMessageA(d->m_hWnd, QIM_EXCHANGEPLOTS, 0, 25);
  EXPECT_EQ(d->m_peakCount[0], peaks);
}

TEST_F(QuickIntegrationTest, TextExportsSeparateByExtensionAndNeverOverwriteTheRun) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const int16_t n = d->m_peakCount[0];
  ASSERT_GT(n, 0);
  struct Case {
    const char* path;
    char separator;
  } cases[] = {{"C:\\Out\\peaks.csv", ','}, {"C:\\Out\\peaks.txt", '\t'}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    ASSERT_EQ(d->WriteTextFile(k.path, nullptr, true), 1);
    const std::vector<std::string> lines = Lines(ReadHost(k.path));
    ASSERT_EQ(lines.size(), static_cast<size_t>(3 + n));
    EXPECT_EQ(lines[0].substr(0, 8), k.separator == '\t' ? "Plot 1\t" : "\"Plot 1\"");
    EXPECT_NE(lines[1].find("water.kms"), std::string::npos);
    EXPECT_NE(lines[2].find("Retention Time (min.)"), std::string::npos);
    char apex[32];
    std::snprintf(apex, sizeof apex, "%c%.3f%c", k.separator, d->m_results[0][0].apexTime, k.separator);
    EXPECT_NE(lines[3].find(apex), std::string::npos) << lines[3];
  }
  // Appending adds the plot again.
  ASSERT_EQ(d->WriteTextFile("C:\\Out\\peaks.csv", nullptr, false), 1);
  EXPECT_EQ(Lines(ReadHost("C:\\Out\\peaks.csv")).size(), static_cast<size_t>(2 * (3 + n)));
  // The data file itself (any case) is never written.
  const std::string before = ReadHost(kRun);
  EXPECT_EQ(d->WriteTextFile("C:\\RUNS\\WATER.KMS", "csv", false), 0);
  EXPECT_EQ(ReadHost(kRun), before);
}

// "Append to Text File" opens the file for writing, not shared: while
// another program has it open nothing is appended, and the append counts
// no plot written (the dialog says "Not Done").
TEST_F(QuickIntegrationTest, AppendingToATextFileAnotherProgramHasOpenWritesNothing) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->WriteTextFile("C:\\Out\\peaks.csv", nullptr, true), 1);
  const std::string before = ReadHost("C:\\Out\\peaks.csv");
  {
    HeldInChild other([] {
      return CreateFileA("C:\\Out\\peaks.csv", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr) !=
             INVALID_HANDLE_VALUE;
    });
    ASSERT_TRUE(other.held());
    EXPECT_EQ(d->WriteTextFile("C:\\Out\\peaks.csv", nullptr, false), 0);
    EXPECT_EQ(ReadHost("C:\\Out\\peaks.csv"), before);
  }
  EXPECT_EQ(d->WriteTextFile("C:\\Out\\peaks.csv", nullptr, false), 1);
}

// Export and append of two plots' peaks with the disk full from every
// write on, and at every write alone: a file the user keeps stays byte for
// byte (no file where there was none) whenever the window says "Not Done",
// and holds the whole export when it says "Done".
TEST_F(QuickIntegrationTest, TextExportsAndAppendsAreWholeOrLeaveTheUsersFile) {
  CQuickIntegrationDlg* d = OpenTwoPlots();
  ASSERT_NE(d, nullptr);
  constexpr char kFile[] = "C:\\Out\\kept.txt";
  const std::string kept = "Earlier results the user keeps\r\n1.\t2.000\t12345\r\n";
  const std::string host = win::paths::ToHost(kFile);
  const auto folderHolds = [] {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(win::paths::ToHost("C:\\Out"))) n += e.is_regular_file();
    return n;
  };
  struct Case {
    const char* what;
    bool create, there;
  } cases[] = {{"export over the file", true, true}, {"export to a new file", true, false}, {"append", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto prepare = [&] {
      std::filesystem::remove(host);
      if (c.there) std::ofstream(host, std::ios::binary) << kept;
    };
    prepare();
    win::faults::Plan(0, int64_t(1) << 40);
    ASSERT_EQ(d->WriteTextFile(kFile, "txt", c.create), 2);
    const int64_t writes = win::faults::CountsSoFar().writes;
    win::faults::Plan(0, 0);
    const std::string whole = ReadHost(kFile);
    ASSERT_GT(writes, 1);
    EXPECT_EQ(whole.rfind(c.create ? "Plot 1\t\r\n" : kept + "Plot 1\t\r\n", 0), 0u);
    EXPECT_NE(whole.find("Plot 2\t\r\n"), std::string::npos);
    for (const bool once : {false, true})
      for (int64_t n = 1; n <= writes + 1; ++n) {
        SCOPED_TRACE(std::string(once ? "only write " : "from write ") + std::to_string(n));
        prepare();
        if (once) win::faults::PlanFullOnce(n);
        else win::faults::Plan(0, n);
        const int written = d->WriteTextFile(kFile, "txt", c.create);
        win::faults::Plan(0, 0);
        win::faults::PlanFullOnce(0);
        if (written == 0) {
          EXPECT_EQ(std::filesystem::exists(host), c.there);
          if (c.there) {
            EXPECT_EQ(ReadHost(kFile), kept);
          }
        } else {
          EXPECT_EQ(written, 2);
          EXPECT_EQ(ReadHost(kFile), whole);
        }
        EXPECT_EQ(folderHolds(), c.there || written ? 1u : 0u) << "a temporary was left";
      }
  }
}

// The same on a real volume with no room left: "Not Done", the file as it
// was; with room again, done.
TEST_F(QuickIntegrationTest, TextExportsOnAFullVolumeLeaveTheUsersFile) {
  const std::string folder = win::paths::ToHost("C:\\Full");
  WholeSecondVolume volume(folder);
  if (!volume.mounted()) GTEST_SKIP() << volume.why();
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  constexpr char kFile[] = "C:\\Full\\kept.txt";
  const std::string kept = "Earlier results the user keeps\r\n1.\t2.000\t12345\r\n";
  std::ofstream(win::paths::ToHost(kFile), std::ios::binary) << kept;
  // Every byte the volume has, taken: in large pieces, then single bytes.
  for (const size_t piece : {size_t(4096), size_t(1)}) {
    std::ofstream fill(folder + "/filler", std::ios::binary | std::ios::app);
    const std::string bytes(piece, 'x');
    while (fill.write(bytes.data(), std::streamsize(piece)) && fill.flush()) {
    }
  }
  for (const bool create : {true, false}) {
    SCOPED_TRACE(create ? "export" : "append");
    EXPECT_EQ(d->WriteTextFile(kFile, "txt", create), 0);
    EXPECT_EQ(ReadHost(kFile), kept);
  }
  std::filesystem::remove(folder + "/filler");
  EXPECT_EQ(d->WriteTextFile(kFile, "txt", false), 1);
  EXPECT_EQ(ReadHost(kFile).rfind(kept + "Plot 1\t\r\n", 0), 0u);
}

// Every spelling of the plot's run is that run: exporting, appending or
// listing spectra into it writes nothing and says so.
TEST_F(QuickIntegrationTest, NoExportWritesIntoThePlotsRunUnderAnyName) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  ASSERT_GT(d->m_peakCount[0], 0);
  const std::string before = ReadHost(kRun);
  const std::string spellings[] = {"C:\\Runs\\water.kms",      "C:\\Runs\\water.kms ",
                                   "C:\\Runs\\water.kms.",     "C:\\Runs\\.\\water.kms",
                                   "C:\\Runs\\x\\..\\water.kms", "C:/Runs/water.kms",
                                   "c:\\RUNS\\WATER.KMS",      root_ + "/c/Runs/water.kms",
                                   root_ + "/c/runs/WATER.kms"};
  for (const std::string& name : spellings) {
    for (const bool create : {true, false}) {
      SCOPED_TRACE(name + (create ? " (export)" : " (append)"));
      EXPECT_EQ(d->WriteTextFile(name.c_str(), "csv", create), 0);
      EXPECT_EQ(d->WriteSpectrumList(name.c_str(), create), 0);
      EXPECT_EQ(ReadHost(kRun), before);
    }
  }
  // A name beside the run is written.
  EXPECT_EQ(d->WriteTextFile("C:\\Runs\\water.kms.csv", "csv", true), 1);
  EXPECT_EQ(ReadHost(kRun), before);
}

// One averaged, background-corrected spectrum a peak, read back from the
// list: the peak's text in its comment and behind its title, the run it
// came from, its scans around the apex; appending adds them again in the
// list's form.
TEST_F(QuickIntegrationTest, SpectrumListsHoldOneSpectrumAPeak) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const int16_t n = d->m_peakCount[0];
  ASSERT_GT(n, 0);
  ws::ChooseNextMenuItem(QI_EXPORT_SPECTRA);
  std::string proposed;
  ws::OnNextDialog([&](HWND save) {
    proposed = ws::GetField(save, edt1);
    ws::SetField(save, edt1, "C:\\Out\\water peaks.msp");
    ws::PressButton(save, IDOK);
  });
  ws::PressButton(d->m_hWnd, QI_EXPORT);
  ws::PumpUntilIdle();
  EXPECT_NE(proposed.find("water"), std::string::npos) << proposed;
  const char* list = "C:\\Out\\water peaks.msp";
  EXPECT_TRUE(CheckMSPFormat(list));
  CAccessMSPFile read(0);
  ASSERT_TRUE(read.Open(list));
  ASSERT_EQ(+read.CountSpectra(), n);
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    const STRUCT_QUICK_INT_PEAK& p = d->m_results[0][k];
    STRUCT_LIST_SPT* e = read.ReadSpectrum(k);
    ASSERT_NE(e, nullptr);
    char apex[64];
    std::snprintf(apex, sizeof apex, "ApexTime = %.3f min., ", p.apexTime);
    EXPECT_EQ(std::string(e->comment).rfind(apex, 0), 0u) << e->comment;
    EXPECT_NE(std::string(e->comment).find(", Area = "), std::string::npos) << e->comment;
    EXPECT_NE(std::string(e->name).find(std::string("  ") + apex), std::string::npos) << e->name;
    EXPECT_GT(+e->pairCount, 5u);
    EXPECT_NE(std::string(e->details.dataFile).find("water.kms"), std::string::npos) << e->details.dataFile;
    EXPECT_NEAR(e->details.retentionTime, p.apexTime, 1e-3);
    EXPECT_LE(+e->details.firstTime, p.apexTime + 1e-3);
    EXPECT_GE(+e->details.lastTime, p.apexTime - 1e-3);
    EXPECT_EQ(+e->details.baselineCorrected, 1);
    FreeBlock(e->attached);
    FreeBlock(e);
  }
  // Appending to a library list keeps its groups.
  ASSERT_EQ(d->WriteSpectrumList("C:\\Out\\peaks.msl", true), n);
  EXPECT_FALSE(CheckMSPFormat("C:\\Out\\peaks.msl"));
  ASSERT_EQ(d->WriteSpectrumList("C:\\Out\\peaks.msl", false), n);
  CAccessMSPFile again(0);
  ASSERT_TRUE(again.Open("C:\\Out\\peaks.msl"));
  EXPECT_EQ(+again.CountSpectra(), 2 * n);
  EXPECT_FALSE(CheckMSPFormat("C:\\Out\\peaks.msl"));
  // Never into a file that is no list.
  ASSERT_EQ(d->WriteTextFile("C:\\Out\\peaks.csv", nullptr, true), 1);
  const std::string text = ReadHost("C:\\Out\\peaks.csv");
  EXPECT_EQ(d->WriteSpectrumList("C:\\Out\\peaks.csv", false), 0);
  EXPECT_EQ(ReadHost("C:\\Out\\peaks.csv"), text);
}

// Appending through the chooser adds the peaks in the list's own form; a
// list whose head could not be read is said so and left as it was.
TEST_F(QuickIntegrationTest, AppendingNeverWritesToAListWhoseFormCouldNotBeRead) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const int16_t n = d->m_peakCount[0];
  ASSERT_GT(n, 0);
  ASSERT_EQ(d->WriteSpectrumList("C:\\Out\\plain.msp", true), n);
  ASSERT_EQ(d->WriteSpectrumList("C:\\Out\\grouped.msl", true), n);
  const struct Case {
    const char* path;
    bool fail;    // the list's first read fails
    int entries;  // after the append
    BOOL msp;
  } cases[] = {
      {"C:\\Out\\plain.msp", false, 2 * n, TRUE},
      {"C:\\Out\\grouped.msl", false, 2 * n, FALSE},
      {"C:\\Out\\plain.msp", true, 2 * n, TRUE},
      {"C:\\Out\\grouped.msl", true, 2 * n, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.fail ? " (read fails)" : ""));
    const std::string before = ReadHost(c.path);
    const size_t boxes = ws::MessageBoxLog().size();
    ws::ChooseNextMenuItem(QI_APPEND_SPECTRA);
    ws::OnNextDialog([&](HWND open) {
      ws::SetField(open, edt1, c.path);
      if (c.fail) win::faults::PlanReadFailureOnce(1);
      ws::PressButton(open, IDOK);
    });
    ws::PressButton(d->m_hWnd, QI_APPEND);
    ws::PumpUntilIdle();
    win::faults::PlanReadFailureOnce(0);
    bool unread = false;
    const auto log = ws::MessageBoxLog();
    for (size_t i = boxes; i < log.size(); ++i)
      unread = unread || log[i].text.find("The file could not be read.") != std::string::npos;
    EXPECT_EQ(unread, c.fail);
    if (c.fail) {
      EXPECT_TRUE(ReadHost(c.path) == before) << "the list was changed";
    }
    EXPECT_EQ(CheckMSPFormat(c.path), c.msp);
    CAccessMSPFile list(0);
    ASSERT_TRUE(list.Open(c.path));
    EXPECT_EQ(+list.CountSpectra(), c.entries);
  }
}

// The exports under en-US and de-DE: every number of the text files and of
// the spectrum list's comments is one of the locale, and shows the peak's
// apex time, area, share of the total and signal-to-noise.
class QuickIntegrationLocale : public locale_numbers::InLocale<QuickIntegrationTest> {
 protected:
  void CloseWindows() override {
    if (dlg_ && IsWindow(dlg_->m_hWnd)) dlg_->DestroyWindow();
    ws::PumpUntilIdle();
    dlg_ = nullptr;
  }
};

TEST_P(QuickIntegrationLocale, TextAndSpectrumExportsReadBackInTheLocale) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const int16_t n = d->m_peakCount[0];
  ASSERT_GT(n, 0);
  bool grouped = false;  // an area of a thousand or more was written
  struct Case {
    const char* path;
    char separator;
  } cases[] = {{"C:\\Out\\peaks.csv", form_.list}, {"C:\\Out\\peaks.txt", '\t'}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    ASSERT_EQ(d->WriteTextFile(k.path, nullptr, true), 1);
    const std::vector<std::string> lines = Lines(ReadHost(k.path));
    ASSERT_EQ(lines.size(), static_cast<size_t>(3 + n));
    for (int i = 0; i < n; ++i) {
      const STRUCT_QUICK_INT_PEAK& p = d->m_results[0][i];
      const std::string& line = lines[size_t(3 + i)];
      const std::vector<std::string> f = locale_numbers::SplitFields(line, k.separator);
      EXPECT_TRUE(locale_numbers::EveryNumberReads(f, form_)) << line;
      ASSERT_EQ(f.size(), 6u) << line;  // no field split at a grouping separator
      EXPECT_TRUE(locale_numbers::Shows(f[1], p.apexTime, form_)) << line;
      EXPECT_TRUE(locale_numbers::Shows(f[2], p.area, form_)) << line;
      EXPECT_TRUE(locale_numbers::Shows(f[3], p.area / d->m_totalArea[0] * 100.0, form_)) << line;
      EXPECT_TRUE(locale_numbers::Shows(f[4], std::trunc(p.signalToNoise + 0.5), form_)) << line;
      grouped = grouped || p.area >= 1000;
    }
  }
  EXPECT_TRUE(grouped);
  ASSERT_EQ(d->WriteSpectrumList("C:\\Out\\peaks.msp", true), n);
  CAccessMSPFile read(0);
  ASSERT_TRUE(read.Open("C:\\Out\\peaks.msp"));
  ASSERT_EQ(+read.CountSpectra(), n);
  for (int i = 0; i < n; ++i) {
    const STRUCT_QUICK_INT_PEAK& p = d->m_results[0][i];
    STRUCT_LIST_SPT* e = read.ReadSpectrum(i);
    ASSERT_NE(e, nullptr);
    // "ApexTime = <t> min., Signal/Noise = <s>, Area = <a>"
    const std::string comment = e->comment;
    FreeBlock(e->attached);
    FreeBlock(e);
    auto after = [&](const std::string& label, const std::string& end) {
      const size_t a = comment.find(label);
      if (a == std::string::npos) return std::string();
      const size_t from = a + label.size();
      return comment.substr(from, end.empty() ? std::string::npos : comment.find(end, from) - from);
    };
    EXPECT_TRUE(locale_numbers::Shows(after("ApexTime = ", " min."), p.apexTime, form_)) << comment;
    EXPECT_TRUE(locale_numbers::Shows(after("Signal/Noise = ", ", Area"), std::trunc(p.signalToNoise + 0.5), form_))
        << comment;
    EXPECT_TRUE(locale_numbers::Shows(after("Area = ", ""), p.area, form_)) << comment;
  }
}

// The peak width is kept in tenths: its field shows them once it is left,
// and a number with a decimal comma is refused, the width kept.
TEST_P(QuickIntegrationLocale, ThePeakWidthFieldShowsTheTenthsItKeeps) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  struct Case {
    const char* typed;
    const char* shown;
    uint16_t kept;
    bool refused;
  } cases[] = {
      {"8", "8.0", 80, false},          {"12.34", "12.3", 123, false}, {"4.06", "4.0", 40, false},
      {"1.234,5", "4.0", 40, true},     {"0,25", "4.0", 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const size_t boxes = ws::MessageBoxLog().size();
    ::SetDlgItemTextA(d->m_hWnd, QI_WIDTH, c.typed);
    ::SendMessageA(d->m_hWnd, WM_COMMAND, MAKEWPARAM(QI_WIDTH, EN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(::GetDlgItem(d->m_hWnd, QI_WIDTH)));
    EXPECT_EQ(ws::GetField(d->m_hWnd, QI_WIDTH), c.shown);
    EXPECT_EQ(d->m_params.peakWidthTenths, c.kept);
    EXPECT_EQ(ws::MessageBoxLog().size(), boxes + (c.refused ? 1 : 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, QuickIntegrationLocale, ::testing::Values("en-US", "de-DE"));

// A peak whose scan window gives no scans still yields its apex spectrum;
// plots and peaks outside the results yield none.
TEST_F(QuickIntegrationTest, APeakWithoutScansGetsItsApexSpectrum) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  ASSERT_GT(d->m_peakCount[0], 0);
  STRUCT_QUICK_INT_PEAK& p = d->m_results[0][0];
  p.scanWindowStart = p.scanWindowEnd = std::nan("");  // no scan has such a time
  STRUCT_SPT_PLUS* spt = d->MakePeakSpectrum(0, 0);
  ASSERT_NE(spt, nullptr);
  ASSERT_TRUE(spt->tolSpt != nullptr);
  EXPECT_NEAR(spt->tolSpt->firstTime, p.apexTime, 0.05);
  EXPECT_GT(PlusSpt_GetPairCount(spt), 0);
  PlusSpt_Free(spt);
  EXPECT_EQ(d->MakePeakSpectrum(0, d->m_peakCount[0]), nullptr);
  EXPECT_EQ(d->MakePeakSpectrum(-1, 0), nullptr);
  EXPECT_EQ(d->MakePeakSpectrum(20, 0), nullptr);
}

// An appended spectrum list holds every peak's spectrum, or the export
// says it failed (0) and the file is as it was: a spectrum whose scans or
// list could not be read is never left out nor replaced by the apex
// spectrum. (A new list reads nothing the dialog has not kept: it is made
// whole from what the integration holds.)
TEST_F(QuickIntegrationTest, ASpectrumListIsWholeOrTheFileIsAsItWas) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  const int16_t n = d->m_peakCount[0];
  ASSERT_GT(n, 1);
  constexpr char kList[] = "C:\\Out\\sweep.msp";
  ASSERT_EQ(d->WriteSpectrumList(kList, true), n);
  const std::string earlier = ReadHost(kList);
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        testing_support::ReadTry t;
        const int written = d->WriteSpectrumList(kList, false);
        t.output = std::to_string(written) + "\n" + ReadHost(kList);
        if (written == 0) {
          t.failed = true;
          EXPECT_EQ(ReadHost(kList), earlier) << "a failed export changed the file";
        }
        return t;
      },
      {1, 4096, 65536},
      [&] {
        std::ofstream out(win::paths::ToHost(kList), std::ios::binary | std::ios::trunc);
        out << earlier;
      });
  EXPECT_EQ(whole.rfind(std::to_string(n) + "\n", 0), 0u) << whole.substr(0, 40);
  // Every entry once more after the earlier ones.
  EXPECT_EQ(whole.substr(whole.find('\n') + 1, earlier.size() - 2), earlier.substr(0, earlier.size() - 2));
  EXPECT_GT(whole.size(), 2 * earlier.size());
}

TEST_F(QuickIntegrationTest, TheSummaryGoesOntoPagesOfATemporaryReportsFile) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  std::string reports;
  const int pages = d->MakeSummaryReport(&reports, true);
  ASSERT_GE(pages, 1);
  ASSERT_FALSE(reports.empty());
  CRptsFileHandler* h = MSR_InitRptsFileHandler(reports.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MSR_GetCountOfPages(h), pages);
  MSR_FreeRptsFileHandler(h);
  DeleteFileA(reports.c_str());
  // More peaks than a page holds continue on the next page.
  STRUCT_QUICK_INT_PEAK* many = static_cast<STRUCT_QUICK_INT_PEAK*>(AllocBlock(sizeof(STRUCT_QUICK_INT_PEAK) * 70));
  ASSERT_NE(many, nullptr);
  for (int i = 0; i < 70; ++i) {
    many[i] = d->m_results[0][0];
    many[i].peakNumber = static_cast<int16_t>(i + 1);
  }
  FreeBlock(d->m_results[0]);
  d->m_results[0] = many;
  d->m_peakCount[0] = 70;
  d->m_totalPeaks = 70;
  reports.clear();
  EXPECT_EQ(d->MakeSummaryReport(&reports, true), 2);
  DeleteFileA(reports.c_str());
}

// Printed in either orientation, the summary's columns stand apart: the
// page grid the words are placed on is the page they are printed on.
TEST_F(QuickIntegrationTest, TheSummaryPrintsNoWordOverAnotherInEitherOrientation) {
  CQuickIntegrationDlg* d = Open();
  ASSERT_NE(d, nullptr);
  // Peaks of the plot, with every column filled.
  auto* peaks = static_cast<STRUCT_QUICK_INT_PEAK*>(AllocBlock(sizeof(STRUCT_QUICK_INT_PEAK) * 3));
  ASSERT_NE(peaks, nullptr);
  for (int k = 0; k < 3; ++k) {
    STRUCT_QUICK_INT_PEAK& p = peaks[k];
    p.peakNumber = static_cast<int16_t>(k + 1);
    p.apexTime = 4.125 + 3.5 * k;
    p.area = 123456789.0 / (k + 1);
    p.snComputed = 1;
    p.rmsNoise = 1;
    std::snprintf(p.snText, sizeof p.snText, "%d", 1234 * (k + 1));
    std::snprintf(p.scanDescription, sizeof p.scanDescription, "Scan %d (%.3f min) of Run 1", 300 + k, p.apexTime);
  }
  if (d->m_results[0]) FreeBlock(d->m_results[0]);
  d->m_results[0] = peaks;
  d->m_peakCount[0] = 3;
  d->m_totalPeaks = 3;
  d->m_totalArea[0] = peaks[0].area + peaks[1].area + peaks[2].area;
  d->m_resultsPresent = 1;
  STRUCT_REPORT_PREFS& defaults = kelt::prefs::DefaultReportPrefs();
  const STRUCT_REPORT_PREFS kept = defaults;
  for (int16_t orientation : {1, 2}) {
    SCOPED_TRACE(orientation == 2 ? "landscape" : "portrait");
    defaults.spooler.orientation = orientation;
    std::string reports;
    const int pages = d->MakeSummaryReport(&reports, true);
    ASSERT_GE(pages, 1);
    {
      // The page is of the orientation its grid was laid out for.
      CRptsFileHandler file(reports.c_str(), nullptr);
      RptsPageRecord record{};
      EXPECT_FALSE(PlayStored(file, 0, &record).texts.empty());
      EXPECT_EQ(record.columns, orientation == 2 ? 140 : 80);
      EXPECT_EQ(record.orientation == 1, orientation == 2);
    }
    const std::string pdf = "C:\\Out\\summary-" + std::to_string(orientation) + ".pdf";
    SetPrintJobOutput(pdf.c_str());
    STRUCT_REPORT_PREFS prefs = defaults;
    const int printed = MSR_PrintFile(nullptr, 0, 0, reports.c_str(), 0, pages - 1, &prefs);
    SetPrintJobOutput(nullptr);
    DeleteFileA(reports.c_str());
    ASSERT_NE(printed, 0);
    std::vector<printed_words::Page> words;
    std::string why;
    if (!printed_words::Read(pdf, &words, &why)) GTEST_SKIP() << why;
    bool heads = false;
    for (const auto& w : words[0].words) heads = heads || w.text == "Signal/Noise";
    EXPECT_TRUE(heads);
    for (const printed_words::Clash& c : printed_words::Clashes(words))
      ADD_FAILURE() << "page " << c.page << ": \"" << c.a.text << "\" over \"" << c.b.text << "\"";
  }
  defaults = kept;
}

TEST_F(QuickIntegrationTest, AllPlotsTakeOnlyTheDetectorsRuns) {
  ASSERT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(overlay_, 1, kRun, DATA_TYPE_TIC, 0, nullptr, nullptr, nullptr,
                                                 nullptr, "Counts", "", 0, 0));
  OPLOT_UpdateOverlayPlots(overlay_, overlay_->tail.homeStart, overlay_->tail.homeEnd);
  overlay_->slots[1].workFile->fileType = static_cast<uint16_t>(overlay_->slots[1].workFile->fileType + 1);
  CQuickIntegrationDlg* d = Open(QUICK_INTEGRATION_ALL_PLOTS);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_chosenCount, 1);
  EXPECT_EQ(d->m_chosen[0], 1);
  EXPECT_EQ(d->m_chosen[1], 0);
  EXPECT_GT(d->m_peakCount[0], 0);
}

// Integrating all plots at every read: each plot's peaks, or no results and
// the user told; a plot whose run failed is never one without peaks.
TEST_F(QuickIntegrationTest, AllPlotsGiveTheirPeaksOrNoResultsUnderAFailedRead) {
  CQuickIntegrationDlg* d = OpenTwoPlots();
  ASSERT_NE(d, nullptr);
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        testing_support::ReadTry t;
        d->Integrate();
        ws::PumpUntilIdle();
        for (const char* text : {"A plot could not be integrated: no results were kept.", "Quick integration failed."})
          while (HWND note = ws::FindByText(nullptr, text)) {
            t.failed |= std::strcmp(text, "Quick integration failed.") != 0;
            DestroyWindow(note);
          }
        if (t.failed) {
          EXPECT_EQ(d->m_resultsPresent, 0);
          EXPECT_EQ(d->m_totalPeaks, 0);
        }
        t.output = std::to_string(d->m_resultsPresent) + " " + std::to_string(d->RowCount()) + "\n";
        for (int i = 0; i < 2; ++i)
          for (int16_t k = 0; d->m_results[i] && k < d->m_peakCount[i]; ++k)
            t.output += std::to_string(i) + " " + std::to_string(double{d->m_results[i][k].apexTime}) + " " +
                        std::to_string(double{d->m_results[i][k].area}) + "\n";
        return t;
      },
      {1});
  EXPECT_NE(whole.find("\n1 "), std::string::npos) << whole;
}

// With room enough, no head and no text of any row is cut: a column whose
// share is too narrow for them takes room from columns that have more than
// they need (the plot row's parameters, an ion trace's scan description).
TEST_F(QuickIntegrationTest, EveryHeadAndTextFitsWhenTheListHasRoom) {
  STRUCT_MASS_LIST ions{};
  ASSERT_TRUE(ParseMassList("149+87", &ions));
  ASSERT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(overlay_, 1, kRun, 1, 0, &ions, nullptr, nullptr, nullptr, "Counts",
                                                 "", 0, 0));
  OPLOT_UpdateOverlayPlots(overlay_, overlay_->tail.homeStart, overlay_->tail.homeEnd);
  CQuickIntegrationDlg* d = Open(QUICK_INTEGRATION_ALL_PLOTS);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->m_chosenCount, 2);
  RECT w{};
  GetWindowRect(d->m_hWnd, &w);
  SetWindowPos(d->m_hWnd, nullptr, 0, 0, 780, w.bottom - w.top, SWP_NOMOVE | SWP_NOZORDER);
  ws::PumpUntilIdle();
  HWND list = GetDlgItem(d->m_hWnd, QI_LIST);
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
  auto width = [dc](const std::string& t) {
    SIZE size{};
    GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &size);
    return static_cast<int>(size.cx);
  };
  RECT client{};
  GetClientRect(list, &client);
  int total = 0;
  const char* const heads[6] = {"#", "Retention Time", "Area", "% of Total", "Signal/Noise", "Scan Description"};
  bool ionsDescribed = false;
  for (int i = 0; i < 6; ++i) {
    const int column = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, i, 0));
    total += column;
    // The list draws a cell's text 6 pixels in from either edge.
    EXPECT_LE(width(heads[i]) + 12, column) << heads[i];
    for (int row = 0; row < d->RowCount(); ++row) {
      const std::string text = d->CellText(row, i);
      EXPECT_LE(width(text) + 12, column) << "row " << row << ": " << text;
      ionsDescribed = ionsDescribed || text.find("149+87 (") == 0;
    }
  }
  EXPECT_TRUE(ionsDescribed);
  EXPECT_LE(total, client.right);
  SelectObject(dc, old);
  ReleaseDC(list, dc);
}

TEST(QuickIntegrationColumns, GrownColumnsTakeRoomFromThoseWithMoreThanTheyNeed) {
  struct Case {
    const char* what;
    std::vector<int> shares, needs;
    int total;
    std::vector<int> widths;  // empty: no fit, widths untouched
  } cases[] = {
      {"everything fits its share", {10, 20, 30}, {5, 20, 10}, 60, {10, 20, 30}},
      {"one grows, the others give in proportion to their room", {10, 20, 30}, {30, 10, 10}, 60, {30, 14, 16}},
      {"a remainder comes from the last columns with room", {10, 10, 10}, {13, 5, 5}, 30, {13, 9, 8}},
      {"needs exactly the total", {10, 20, 30}, {30, 20, 10}, 60, {30, 20, 10}},
      {"not room enough", {10, 20, 30}, {30, 20, 30}, 60, {}},
  };
  for (const Case& k : cases) {
    std::vector<int> out(k.shares.size(), -1);
    const bool fits =
        kelt::quickint::FitColumns(k.shares.data(), k.needs.data(), static_cast<int>(out.size()), k.total, out.data());
    EXPECT_EQ(fits, !k.widths.empty()) << k.what;
    EXPECT_EQ(out, k.widths.empty() ? std::vector<int>(k.shares.size(), -1) : k.widths) << k.what;
  }
}

// ---- The stored parameter record ------------------------------------------------------------

using QuickIntParams = KeltRootTest;

TEST_F(QuickIntParams, TheRecordIsStoredByteForByte) {
  STRUCT_QUICK_INT_PARAMS r{};
  r.peakWidthTenths = 40;
  r.slopeSensitivity = 20;
  r.tangentPercent = 10;
  r.peakSizeReject = 2000.0;
  r.lockPeakWidth = 1;
  r.useLocal = 1;
  ASSERT_TRUE(kelt::quickint::WriteParams(QUICK_INT_PARAMS_SECTION, 23, r));
  uint8_t bytes[24] = {};
  ASSERT_TRUE(GetPrivateProfileStructA("QuickIntParamsHeader23", "Params", bytes, sizeof bytes,
                                       kelt::lib::PreferencesIniPath()));
  const uint8_t expected[24] = {0x28, 0, 0x14, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x9F, 0x40,
                                1,    0, 0,    0, 1,    0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
  STRUCT_QUICK_INT_PARAMS back{};
  ASSERT_TRUE(kelt::quickint::ReadParams(QUICK_INT_PARAMS_SECTION, 23, &back));
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST_F(QuickIntParams, ADamagedRecordLeavesTheDefaults) {
  struct Case {
    uint16_t width, slope, tangent;
    double reject;
  } cases[] = {{0, 20, 10, 2000}, {65535, 20, 10, 2000}, {40, 0, 10, 2000}, {40, 20, 101, 2000},
               {40, 20, 10, -1}, {40, 20, 10, NAN}};
  for (const Case& k : cases) {
    STRUCT_QUICK_INT_PARAMS r{};
    r.peakWidthTenths = k.width;
    r.slopeSensitivity = k.slope;
    r.tangentPercent = k.tangent;
    r.peakSizeReject = k.reject;
    ASSERT_TRUE(WritePrivateProfileStructA("QuickIntParamsHeader5", "Params", &r, sizeof r,
                                           kelt::lib::PreferencesIniPath()));
    STRUCT_QUICK_INT_PARAMS out{};
    out.peakWidthTenths = 77;
    EXPECT_FALSE(kelt::quickint::ReadParams(QUICK_INT_PARAMS_SECTION, 5, &out)) << k.width << " " << k.reject;
    EXPECT_EQ(out.peakWidthTenths, 77);
  }
}

TEST_F(QuickIntParams, DefaultsWidthsLockEventsAndSignalToNoise) {
  uint16_t w = 0, s = 0, t = 0;
  double reject = 0;
  int16_t lock = 1;
  kelt::quickint::SetDefaultParams(61, &w, &s, &t, &reject, &lock);
  EXPECT_EQ(w, 80);
  EXPECT_DOUBLE_EQ(reject, 2000000.0);
  kelt::quickint::SetDefaultParams(23, &w, &s, &t, &reject, &lock);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(s, 20);
  EXPECT_EQ(t, 10);
  EXPECT_DOUBLE_EQ(reject, 2000.0);
  EXPECT_EQ(lock, 0);

  EXPECT_EQ(kelt::quickint::TenthsFromSeconds(4.04), 40);
  EXPECT_EQ(kelt::quickint::TenthsFromSeconds(0.5), 5);
  EXPECT_EQ(kelt::quickint::TenthsFromSeconds(256.0), 2560);

  struct Lock {
    uint16_t tenths;
    int32_t value;
  } locks[] = {{40, 8}, {30, 8}, {5, 1}, {25, 4}, {20, 4}, {2560, 512}, {2559, 512}, {1, 1}};
  for (const Lock& k : locks) EXPECT_EQ(kelt::quickint::LockEventValue(k.tenths), k.value) << k.tenths;

  EXPECT_DOUBLE_EQ(kelt::quickint::SignalToNoise(1234.4, 0.4), 1234.0);  // noise under 1 counts 1
  EXPECT_DOUBLE_EQ(kelt::quickint::SignalToNoise(1000.0, 7.6), 125.0);
  char text[56];
  struct Text {
    double sn;
    const char* text;
  } texts[] = {
      {124.5, "125"},    {2.5e6, "2.5e+6"},  {std::numeric_limits<double>::quiet_NaN(), "N/A"},
      {HUGE_VAL, "N/A"}, {-HUGE_VAL, "N/A"}, {1e38, "1e+38"},
      {1e300, "1e+300"},
  };
  for (const Text& t : texts) {
    kelt::quickint::SignalToNoiseText(t.sn, text, sizeof text);
    EXPECT_STREQ(text, t.text) << t.sn;
  }
}

}  // namespace

namespace {

// Runs written point by point: peaks of known shape on a known background,
// no noise, their total ion read as the plot.
class QuickIntegrationShapes : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\Runs", nullptr);
    CreateDirectoryA("C:\\Out", nullptr);
  }
  void TearDown() override {
    if (dlg_ && IsWindow(dlg_->m_hWnd)) dlg_->DestroyWindow();
    ws::PumpUntilIdle();
    if (overlay_) {
      OPLOT_ClearOverlayStructure(overlay_);
      FreeBlock(overlay_);
    }
    KeltRootTest::TearDown();
  }
  struct Peak {
    double time, height, sigma;  // minutes, counts, minutes
    double Area() const { return height * sigma * 2.5066282746310002 * 60.0; }  // counts x s
  };
  // The run, its background rising linearly from first to last with the
  // given column bleed, opened in the window.
  CQuickIntegrationDlg* Open(const std::vector<Peak>& peaks, double first, double last, double bleed) {
    msfix::RunPlan plan;
    plan.noise = 0;
    plan.baselineStart = first;
    plan.baselineEnd = last;
    plan.bleed = bleed;
    plan.compounds = int(peaks.size());
    plan.segments = {{1.0, 1, ""}};
    if (span_[1] > span_[0]) plan.startTime = span_[0], plan.endTime = span_[1];
    plan.adjustCompounds = [peaks](std::vector<msfix::CompoundTruth>& cs) {
      cs.resize(peaks.size());
      for (size_t i = 0; i < peaks.size(); ++i) {
        cs[i].retentionTime = peaks[i].time;
        cs[i].height = peaks[i].height;
        cs[i].sigma = peaks[i].sigma;
        cs[i].tau = 0;
      }
    };
    // Processed, so that the run holds the engine's parameters.
    msfix::DHPlan processed;
    processed.run = plan;
    msfix::DHTruth truth;
    if (!msfix::WriteProcessedDataFile(kShapes, "C:\\Runs\\shapes.mth", processed, &truth)) return nullptr;
    overlay_ = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
    if (!overlay_ || !OPLOT_AddAnyPlotToOverlayStructure(overlay_, 0, kShapes, DATA_TYPE_TIC, 0, nullptr, nullptr,
                                                         nullptr, nullptr, "Counts", "", 0, 0))
      return nullptr;
    OPLOT_UpdateOverlayPlots(overlay_, overlay_->tail.homeStart, overlay_->tail.homeEnd);
    return dlg_ = OpenWindow(overlay_, 0);
  }
  // What the peak's area label shades: the plotted trace over the peak's
  // points above the straight line from its first corner to its last.
  double Shaded(const STRUCT_QUICK_INT_PEAK& p) const {
    const STRUCT_NE_DATA_POINTS* tr = overlay_->slots[0].trace;
    const double factor = 1.0;  // an MS run's counts are shown as they are
    std::vector<std::pair<double, double>> poly;
    const double t0 = p.baseBeforeFound ? p.baseBeforeTime : p.startTime;
    const double v0 = p.baseBeforeFound ? p.baseBeforeValue : p.startValue;
    const double t1 = p.baseAfterFound ? p.baseAfterTime : p.endTime;
    const double v1 = p.baseAfterFound ? p.baseAfterValue : p.endValue;
    poly.push_back({t0, v0});
    for (int32_t i = p.firstPoint; i >= 0 && i <= p.lastPoint; ++i)
      poly.push_back({+NePointAt(tr->points, uint32_t(i))->time, NePointValue(tr->points, uint32_t(i)) * factor});
    poly.push_back({t1, v1});
    double area = 0;
    for (size_t k = 1; k < poly.size(); ++k)
      area += (poly[k].first - poly[k - 1].first) * (poly[k].second + poly[k - 1].second) / 2;
    area -= (t1 - t0) * (v0 + v1) / 2;
    return area * 60.0;
  }
  static constexpr char kShapes[] = "C:\\Runs\\shapes.kms";
  double span_[2] = {0, 0};  // the run's start and end, minutes; none: the plan's
  SVW_OVERLAY* overlay_ = nullptr;
  CQuickIntegrationDlg* dlg_ = nullptr;
};

// Two peaks split at their valley: each is bounded, shaded and sampled by
// its own start and end, the valley between them.
TEST_F(QuickIntegrationShapes, EachPeakOfAFusedPairShadesAndSamplesOnlyItself) {
  const std::vector<Peak> pair = {{6.00, 300000, 0.04}, {6.25, 300000, 0.04}};
  CQuickIntegrationDlg* d = Open(pair, 1000, 1000, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->m_peakCount[0], 2);
  const STRUCT_QUICK_INT_PEAK* p = d->m_results[0];
  const double valley = p[0].endTime;
  EXPECT_NEAR(valley, 6.125, 0.02);
  EXPECT_NEAR(p[1].startTime, valley, 1e-9);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(p[k].area / pair[size_t(k)].Area(), 1.0, 0.01) << p[k].area;
    EXPECT_NEAR(Shaded(p[k]) / p[k].area, 1.0, 0.01) << Shaded(p[k]) << " shaded";
    // Its scans lie on its own side of the valley.
    EXPECT_TRUE(k == 0 ? p[k].scanWindowEnd <= valley + 1e-9 : p[k].scanWindowStart >= valley - 1e-9)
        << p[k].scanWindowStart << "-" << p[k].scanWindowEnd;
  }
  // The spectrum list averages each peak's own scans.
  ASSERT_EQ(d->WriteSpectrumList("C:\\Out\\pair.msp", true), 2);
  CAccessMSPFile read(0);
  ASSERT_TRUE(read.Open("C:\\Out\\pair.msp"));
  ASSERT_EQ(+read.CountSpectra(), 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    STRUCT_LIST_SPT* e = read.ReadSpectrum(k);
    ASSERT_NE(e, nullptr);
    if (k == 0) {
      EXPECT_LE(+e->details.lastTime, valley + 1e-3);
    } else {
      EXPECT_GE(+e->details.firstTime, valley - 1e-3);
    }
    FreeBlock(e->attached);
    FreeBlock(e);
  }
}

// Peaks on a background that rises a hundredfold over the run (0 to 10
// min), each on its own: each is measured above the baseline under it,
// the drift, also the last, whose baseline can be fitted on one side only;
// its label shades what its text and the export say. With the run's
// parameters and the window's own at widths about the peaks'.
TEST_F(QuickIntegrationShapes, PeaksOnASteepDriftGetTheAreaTheyShade) {
  const std::vector<Peak> peaks = {{3.0, 200000, 0.03}, {5.0, 200000, 0.03}, {7.0, 200000, 0.03}};
  span_[0] = 0, span_[1] = 10;
  CQuickIntegrationDlg* d = Open(peaks, 2000, 200000, 500);
  ASSERT_NE(d, nullptr);
  for (const uint16_t width : {0, 20, 30, 40, 60}) {
    SCOPED_TRACE(testing::Message() << "width " << width / 10.0 << " s");
    if (width) {
      d->m_params.useLocal = 1;
      d->m_params.peakWidthTenths = width;
      d->Integrate();
    }
    ASSERT_EQ(d->WriteTextFile("C:\\Out\\drift.txt", nullptr, true), 1);
    const std::string text = ReadHost("C:\\Out\\drift.txt");
    for (const Peak& truth : peaks) {
      SCOPED_TRACE(truth.time);
      const STRUCT_QUICK_INT_PEAK* p = nullptr;
      for (int16_t k = 0; k < d->m_peakCount[0]; ++k)
        if (std::fabs(d->m_results[0][k].apexTime - truth.time) < 0.02) p = &d->m_results[0][k];
      ASSERT_NE(p, nullptr);
      EXPECT_NEAR(p->area / truth.Area(), 1.0, 0.02) << p->area;
      EXPECT_NEAR(Shaded(*p) / p->area, 1.0, 0.005) << Shaded(*p) << " shaded";
      // The export's line of the peak: its apex, then its area.
      char apex[32];
      std::snprintf(apex, sizeof apex, "\t%.3f\t", p->apexTime);
      const size_t at = text.find(apex);
      ASSERT_NE(at, std::string::npos) << text;
      const size_t from = at + std::strlen(apex);
      std::string field = text.substr(from, text.find('\t', from) - from);
      field.erase(std::remove(field.begin(), field.end(), ','), field.end());
      EXPECT_NEAR(std::stod(field) / truth.Area(), 1.0, 0.02) << field;
    }
  }
}

}  // namespace

namespace {

// Parameters saved through a holder go onto the stored record field by
// field: a dialog that showed the defaults because the file could not be
// read stores only what the user changed, and nothing while it still
// cannot be read.
TEST_F(QuickIntParams, ASaveStoresOnlyWhatChangedSinceTheRead) {
  using settings_table::Bytes;
  STRUCT_QUICK_INT_PARAMS stored{};
  stored.peakWidthTenths = 55;
  stored.slopeSensitivity = 33;
  stored.tangentPercent = 7;
  stored.peakSizeReject = 1234.0;
  stored.lockPeakWidth = 1;
  stored.useLocal = 1;
  STRUCT_QUICK_INT_PARAMS defaults{};
  kelt::quickint::SetDefaultParams(23, &defaults.peakWidthTenths, &defaults.slopeSensitivity,
                                   &defaults.tangentPercent, &defaults.peakSizeReject, &defaults.lockPeakWidth);
  kelt::settings::StoredRecord holder;
  STRUCT_QUICK_INT_PARAMS shown{};
  settings_table::Record r;
  r.name = "quick integration";
  r.section = "QuickIntParamsHeader23";
  r.stored = settings_table::BytesOf(stored);
  r.defaults = settings_table::BytesOf(defaults);
  r.madeUnchanged = false;
  r.open = [&] {
    shown = defaults;
    kelt::quickint::ReadParams(QUICK_INT_PARAMS_SECTION, 23, &shown, &holder);
  };
  r.change = [&] {
    shown.slopeSensitivity = 99;
    kelt::quickint::WriteParams(QUICK_INT_PARAMS_SECTION, 23, shown, &holder);
  };
  r.changed = [](Bytes& b) { settings_table::As<STRUCT_QUICK_INT_PARAMS>(b).slopeSensitivity = 99; };
  r.close = [] {};
  settings_table::Run(r, kelt::lib::PreferencesIniPath());
}

}  // namespace
