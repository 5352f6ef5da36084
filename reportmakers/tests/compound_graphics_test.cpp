// The compound pages' graphics: panel layout, the spectra's common mass
// range, chromatogram windows and the baseline fit, then the graphics of a
// quantitated run drawn into a page.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "common/preference_records.h"
#include "common/report_records.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "fixtures/msp_library.h"
#include "reportmakers/criteria_tables.h"
#include "common/data_file_descriptions.h"
#include "plotengine/overlay.h"
#include "quant/tests/quant_run_support.h"
#include "quant/tests/quant_test_support.h"
#include "reportmakers/compound_graphics.h"
#include "reportmakers/compound_pages.h"
#include "reportmakers/report_format_section.h"
#include "reportmakers/sample_report_files.h"
#include "reportmakers/text_only_pages.h"
#include "win/win_stdio.h"
#include "reportmakers/summary_report.h"
#include "quant/results_sections.h"
#include "quant/summary_reports.h"
#include "holbrin/holbrin.h"
#include "reportpages/msr_functions.h"
#include <fstream>
#include <iterator>
#include "reportmakers/tests/report_text.h"
#include "reportpages/data_file_blocks.h"
#include "common/log_text_files.h"
#include "testing/locale_numbers.h"
#include "reportpages/report_output.h"
#include "jessul32/background_subtraction.h"
#include "testing/fresh_work_file.h"
#include "testing/read_failure_sweep.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "orvik32/orvik32.h"
#include "reportpages/reports_file.h"
#include "win/win_metafile.h"

namespace {

namespace r = kelt::reports;

// An empty reports file at path, its name copied into name for a report output.
bool NewReportsFile(const char* path, char (&name)[MAX_PATH]) {
  DeleteFileA(path);
  CRptsFileHandler* made = MSR_InitRptsFileHandler(nullptr, nullptr);
  const bool ok = MSR_MakeThisNewFile(made, path) != 0;
  MSR_FreeRptsFileHandler(made);
  std::snprintf(name, sizeof name, "%s", path);
  return ok;
}

struct LayoutCase {
  int16_t codes[6];
  // Expected packed codes and, per slot, left/right edge and row (-1 none).
  int16_t packed[6];
  bool fullWidth[6];
  int rowOf[6];
  int rowsInColumn[6];
};

TEST(CompoundPanel, CodesPackUpwardsAndAnEmptyColumnLeavesTheWholeWidth) {
  const LayoutCase cases[] = {
      // Only the right column: full width, three rows.
      {{0, 0, 0, 5, 6, 8}, {0, 0, 0, 5, 6, 8}, {0, 0, 0, 1, 1, 1}, {-1, -1, -1, 0, 1, 2}, {0, 0, 0, 3, 3, 3}},
      // Only the left column, first and third: two equal rows.
      {{1, 0, 2, 0, 0, 0}, {1, 2, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {0, 1, -1, -1, -1, -1}, {2, 2, 0, 0, 0, 0}},
      // Both columns; an empty first slot takes the third code.
      {{0, 0, 4, 5, 0, 0}, {4, 0, 0, 5, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, -1, -1, 0, -1, -1}, {1, 0, 0, 1, 0, 0}},
  };
  const int16_t left = 100, right = 3100, top = 1000, bottom = 1900;
  for (const LayoutCase& c : cases) {
    const r::PanelLayout p = r::LayOutPanel(c.codes, left, right, top, bottom);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(p.codes[i], c.packed[i]) << i;
      if (c.rowOf[i] < 0) continue;
      const r::PanelRect& rc = p.rects[i];
      if (c.fullWidth[i]) {
        EXPECT_EQ(rc.left, left);
        EXPECT_EQ(rc.right, right);
      } else {
        EXPECT_EQ(i < 3 ? rc.left : rc.right, i < 3 ? left : right);
        EXPECT_EQ(i < 3 ? rc.right : rc.left, left + (right - left) / 2);
      }
      const int n = c.rowsInColumn[i];
      const int h = n == 1 ? 900 : n == 2 ? 450 : 300;
      EXPECT_EQ(rc.top, top + h * c.rowOf[i]) << i;
      EXPECT_EQ(rc.bottom, c.rowOf[i] == n - 1 ? bottom : top + h * (c.rowOf[i] + 1)) << i;
    }
  }
}

TEST(CompoundPanel, SpectraWithinThreeUnitsShareFiveUnitsAndFivePercentEachSide) {
  double low = 0, high = 0;
  const double firsts[] = {100.0, 101.0}, lasts[] = {102.0, 103.0};
  ASSERT_TRUE(r::CommonMassRange(firsts, lasts, 2, &low, &high));
  EXPECT_DOUBLE_EQ(low, 99.0 - 0.25);
  EXPECT_DOUBLE_EQ(high, 104.0 + 0.25);
  const double wideFirst[] = {40.0, 50.0}, wideLast[] = {300.0, 250.0};
  ASSERT_TRUE(r::CommonMassRange(wideFirst, wideLast, 2, &low, &high));
  EXPECT_DOUBLE_EQ(low, 40.0 - 13.0);
  EXPECT_DOUBLE_EQ(high, 300.0 + 13.0);
  EXPECT_FALSE(r::CommonMassRange(firsts, lasts, 0, &low, &high));
}

TEST(CompoundPanel, QuantitationWindowsTakeInTheIntegratedPeak) {
  double s = 0, e = 0;
  // Record half-width 250 thousandths: 10 - 0.25 - 0.2 .. 10 + 0.25 + 0.2.
  r::QuanIonWindow(10.0, 10.1, 250, true, 0, 0, &s, &e);
  EXPECT_NEAR(s, 9.55, 1e-9);
  EXPECT_NEAR(e, 10.45, 1e-9);
  // A peak starting near the window's start pulls the start out.
  r::QuanIonWindow(10.0, 10.1, 250, true, 9.6f, 10.2f, &s, &e);
  EXPECT_NEAR(s, 9.6 - 0.2, 1e-6);
  EXPECT_NEAR(e, 10.45, 1e-9);
  // No record: the found time +- 0.5.
  r::QuanIonWindow(10.0, 10.1, -1, false, 0, 0, &s, &e);
  EXPECT_NEAR(s, 9.6, 1e-9);
  EXPECT_NEAR(e, 10.6, 1e-9);
}

std::vector<uint8_t> StepWithBaseline(float t1, float y1, float t2, float y2, float ps, float pe) {
  std::vector<uint8_t> step(r::kResultStepSize, 0);
  const float b[8] = {t1, y1, t2, y2, ps, 0, pe, 0};
  std::memcpy(step.data() + 188, b, sizeof b);
  return step;
}

TEST(CompoundPanel, ABaselineBelowThePlotLowersItsMinimumOneTwentiethMore) {
  auto o = std::make_unique<SVW_OVERLAY>();
  std::memset(o.get(), 0, sizeof(SVW_OVERLAY));
  o->tail.viewStart = 9.0;
  o->tail.viewEnd = 11.0;
  o->tail.scales.plotLow[0] = 0;
  o->tail.scales.plotHigh[0] = 1000;
  // Ends at 9.5 (y -200) and 10.5 (y 100): the minimum goes to -200, then
  // one twentieth of the new range (1200 / 20) lower.
  // The overlay is packed: its doubles are read by value.
  auto low = [&] {
    const double v = o->tail.scales.plotLow[0];
    return v;
  };
  auto step = StepWithBaseline(9.5f, -200, 10.5f, 100, 9.5f, 10.5f);
  RPTS_FitScaleToBaseline(o.get(), step.data());
  EXPECT_NEAR(low(), -200 - 60, 1e-3);
  // Well above the bottom: nothing moves.
  o->tail.scales.plotLow[0] = 0;
  step = StepWithBaseline(9.5f, 500, 10.5f, 600, 9.5f, 10.5f);
  RPTS_FitScaleToBaseline(o.get(), step.data());
  EXPECT_EQ(low(), 0);
  // A baseline of no length (both ends at one time) is taken at its
  // start's height instead of dividing by zero.
  step = StepWithBaseline(10.0f, -50, 10.0f, 80, 9.8f, 10.2f);
  RPTS_FitScaleToBaseline(o.get(), step.data());
  EXPECT_TRUE(std::isfinite(low()));
  EXPECT_NEAR(low(), -50 - 1050.0 / 20, 1e-3);
}

// ---- Graphics of a quantitated run ----------------------------------------------

constexpr char kGraphicsMethod[] = "C:\\Data\\GRAPHICS.MTH";
constexpr char kSample[] = "C:\\Data\\GRAPHICS.KMS";

class QuantitatedGraphics : public quant_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    plan_.reportUnknowns = 1;
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kGraphicsMethod, design_, plan_, &method_));
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kGraphicsMethod, design_, method_, "C:\\Data", plan_.levels));
    sample_.amounts = {4, 9, 16, 25};
    sample_.drift = 0.01;
    sample_.noiseSeed = 5;
    ASSERT_TRUE(quant_accuracy::WriteSample(kSample, design_, sample_, method_, &truth_));
    ASSERT_TRUE(quant_run::Quantitate(nullptr, kSample, kGraphicsMethod, SAMPLE_ANALYSIS, 0));
    wf_ = MakeWorkFileStruct(kSample, 0);
    ASSERT_NE(wf_, nullptr);
    KELT_GetCurrDefReportPrefs(&prefs_);
  }
  void TearDown() override {
    if (wf_) FreeWorkFileStruct(wf_);
    EngineTest::TearDown();
  }
  // The first target step that is no internal standard, with its records.
  bool ReadAnalyte(std::vector<uint8_t>* step, std::vector<uint8_t>* compound, std::vector<uint8_t>* table) {
    step->assign(r::kResultStepSize, 0);
    compound->assign(r::kCompoundRecordSize, 0);
    table->assign(r::kGlobalTableSize, 0);
    for (uint16_t i = 0; i < 20; ++i) {
      if (!RPTS_ReadResultStep(kSample, i, step->data())) return false;
      if (r::FieldAt<int32_t>(step->data(), 0) != 0 || (r::FieldAt<uint16_t>(step->data(), 4) & 0x100)) continue;
      index_ = i;
      return RPTS_ReadCompoundRecord(wf_, step->data(), compound->data()) && KELT_ReadGlobalTable(wf_, table->data());
    }
    return false;
  }
  quant_run::Design design_;
  quant_run::MethodPlan plan_;
  quant_run::SampleSpec sample_;
  msfix::DHTruth method_;
  msfix::RunTruth truth_;
  STRUCT_WORK_FILE* wf_ = nullptr;
  STRUCT_REPORT_PREFS prefs_{};
  uint16_t index_ = 0;
};

TEST_F(QuantitatedGraphics, ChromatogramsOfAnAnalyteAreDrawnAndAPanelEndsBelowItsLastLine) {
  std::vector<uint8_t> step, compound, table;
  ASSERT_TRUE(ReadAnalyte(&step, &compound, &table));
  CReportOutput out(nullptr, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
  ASSERT_TRUE(out.Ok);
  out.SelectSmallFont();
  const int16_t l = out.Page->ColumnToX(2), rgt = out.Page->ColumnToX(40), t = out.Page->LineToY(20),
                b = out.Page->LineToY(40);
  EXPECT_NE(out.DrawQuanIonChromatogram(wf_, step.data(), 0, compound.data(), table.data(), l, b, rgt, t), 0);
  EXPECT_NE(out.DrawCompoundRIC(wf_, step.data(), compound.data(), table.data(), l, b, rgt, t), 0);
  EXPECT_NE(out.DrawQualifierIonChromatograms(wf_, step.data(), compound.data(), l, b, rgt, t), 0);
  // Without a peak-table record there are no qualifier chromatograms.
  EXPECT_EQ(out.DrawQualifierIonChromatograms(wf_, step.data(), nullptr, l, b, rgt, t), 0);

  out.Line = 10;
  const int16_t codes[6] = {1, 2, 4, 5, 6, 8};
  EXPECT_EQ(out.DrawCompoundGraphics(wf_, int16_t(index_), step.data(), nullptr, compound.data(), table.data(), codes,
                                     2, 78, 60),
            1);
  EXPECT_EQ(out.Line, 61);
}

// The bytes of the page drawn so far, the page ended.
std::string PageBytes(CReportOutput& out) {
  HGLOBAL bits = out.Page ? out.Page->EndPage() : nullptr;
  out.PageDC = nullptr;
  if (!bits) return "<none>";
  const void* p = GlobalLock(bits);
  std::string bytes(static_cast<const char*>(p), GlobalSize(bits));
  GlobalUnlock(bits);
  GlobalFree(bits);
  return bytes;
}

// A compound page's spectrum panels drawn under a failed read at every
// read: the failure-free page, or the page fails (it ends with the
// termination line); never the page with a panel left out. Each try draws
// from a copy the readers have not seen.
void SpectrumPanelsAreWholeOrThePageFails(const char* sample, STRUCT_REPORT_PREFS& prefs, int16_t index,
                                          const void* step, const void* compound, const void* table,
                                          const int16_t (&codes)[6]) {
  testing_support::FreshWorkFiles files(sample, "C:\\Data\\panels");
  const auto fresh = [&] { files.Next(); };
  testing_support::EveryReadFails([&] {
    testing_support::ReadTry t;
    CReportOutput out(nullptr, &prefs, 80, 72, 2, REPORT_OUTPUT_PAGES);
    // One name on every try's titles, whichever copy it reads.
    std::snprintf(out.DisplayFileName, sizeof out.DisplayFileName, "%s", "SAMPLE.KMS");
    out.Line = 10;
    const int drawn = out.DrawCompoundGraphics(files.get(), index, step, nullptr, compound, table, codes, 2, 78, 60);
    t.failed = !out.Ok;
    EXPECT_TRUE(drawn || t.failed);
    t.output = std::to_string(out.Line) + PageBytes(out);
    return t;
  }, {1, 4096, 65536}, fresh);
}

TEST_F(QuantitatedGraphics, SpectrumPanelsAreWholeOrThePageFailsUnderAFailedRead) {
  std::vector<uint8_t> step, compound, table;
  ASSERT_TRUE(ReadAnalyte(&step, &compound, &table));
  ASSERT_TRUE(SectionExists(kSample, BACKCORR_SECTION));  // the sample spectrum is corrected with it
  const int16_t codes[6] = {5, 7, 0, 0, 0, 0};
  SpectrumPanelsAreWholeOrThePageFails(kSample, prefs_, int16_t(index_), step.data(), compound.data(), table.data(),
                                       codes);
}

// A compound's quantitation-ion and total chromatograms under a failed
// read of their traces or background marks (from the step's times, or
// from times searched in the data): the failure-free drawing, or the page
// fails (it ends with the termination line); never an empty panel nor a
// trace without its marks. Each try reads a copy the readers have not
// seen, so that the sweep reaches the reads of the traces themselves.
TEST_F(QuantitatedGraphics, BackgroundMarksAreWholeOrThePageFailsUnderAFailedRead) {
  std::vector<uint8_t> step, compound, table;
  ASSERT_TRUE(ReadAnalyte(&step, &compound, &table));
  ASSERT_TRUE(SectionExists(kSample, BACKCORR_SECTION));  // the run's stored correction, marked too
  STRUCT_RESULT_STEP fields{};
  std::memcpy(&fields, step.data(), sizeof fields);
  ASSERT_GT(+fields.backgroundStart, 0.0f);  // packed: by value
  ASSERT_GT(+fields.backgroundEnd, 0.0f);
  std::vector<uint8_t> searched = step;  // times left to the search in the data
  fields.backgroundStart = fields.backgroundEnd = 0.0f;
  std::memcpy(searched.data(), &fields, sizeof fields);
  struct Case {
    const char* what;
    int code;
    const std::vector<uint8_t>* step;
  } cases[] = {{"quantitation ion, searched times", 1, &searched},
               {"total, stored times", 2, &step},
               {"total, searched times", 2, &searched}};
  testing_support::FreshWorkFiles files(kSample, "C:\\Data\\marks");
  const auto fresh = [&] { files.Next(); };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testing_support::EveryReadFails([&] {
      testing_support::ReadTry t;
      CReportOutput out(nullptr, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
      // One name on every try's titles, whichever copy it reads.
      std::snprintf(out.DisplayFileName, sizeof out.DisplayFileName, "%s", "SAMPLE.KMS");
      out.SelectSmallFont();
      const int16_t l = out.Page->ColumnToX(2), rgt = out.Page->ColumnToX(40), top = out.Page->LineToY(20),
                    b = out.Page->LineToY(40);
      const void* s = k.step->data();
      STRUCT_WORK_FILE* const wf = files.get();
      const int drawn = k.code == 1
                            ? out.DrawQuanIonChromatogram(wf, s, 0, compound.data(), table.data(), l, b, rgt, top)
                            : out.DrawCompoundRIC(wf, s, compound.data(), table.data(), l, b, rgt, top);
      t.failed = !out.Ok;
      EXPECT_TRUE(drawn || t.failed);
      t.output = PageBytes(out);
      return t;
    }, {1, 4096, 65536}, fresh);
  }
}

// A compound's qualifier-ion chromatograms and its quantitation-ion plots
// under a failed read of its qualifier record, the data-handling table or
// the traces: the failure-free drawing, or the page fails; never a panel
// left empty as for a compound without qualifiers, nor plots drawn as for
// a file without the table.
TEST_F(QuantitatedGraphics, QualifierAndQuanIonPlotsAreWholeOrThePageFailsUnderAFailedRead) {
  std::vector<uint8_t> step, compound, table;
  ASSERT_TRUE(ReadAnalyte(&step, &compound, &table));
  testing_support::FreshWorkFiles files(kSample, "C:\\Data\\quals");
  const auto fresh = [&] { files.Next(); };
  for (const bool qualifiers : {true, false}) {
    SCOPED_TRACE(qualifiers ? "qualifier chromatograms" : "quantitation-ion plots");
    testing_support::EveryReadFails([&] {
      testing_support::ReadTry t;
      CReportOutput out(nullptr, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
      std::snprintf(out.DisplayFileName, sizeof out.DisplayFileName, "%s", "SAMPLE.KMS");
      out.SelectSmallFont();
      const int16_t l = out.Page->ColumnToX(2), rgt = out.Page->ColumnToX(40), top = out.Page->LineToY(20),
                    b = out.Page->LineToY(40);
      double analyte[2] = {}, standard[2] = {};
      STRUCT_WORK_FILE* const wf = files.get();
      const int drawn =
          qualifiers ? out.DrawQualifierIonChromatograms(wf, step.data(), compound.data(), l, b, rgt, top)
                     : RPTS_DrawQuanIonPlots(&out, wf, step.data(), nullptr, nullptr, nullptr, analyte, standard, 10,
                                             2, 40);
      t.failed = !out.Ok || (!qualifiers && !drawn);
      EXPECT_TRUE(drawn || t.failed);
      t.output = PageBytes(out);
      return t;
    }, {1, 4096, 65536}, fresh);
  }
}

// The titles are written inside the plot area: the traces of a compound's
// total-ion and quantitation-ion panes stand under the last title line.
int CALLBACK CollectTraceAndTitles(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) {
  auto* found = reinterpret_cast<std::pair<int32_t, int32_t>*>(data);  // trace top, titles' last line
  if (r->iType == EMR_POLYLINE16) {
    const auto* p = reinterpret_cast<const EMRPOLYLINE16*>(r);
    if (p->cpts >= 20)
      for (DWORD i = 0; i < p->cpts; ++i) found->first = std::min<int32_t>(found->first, p->apts[i].y);
  } else if (r->iType == EMR_POLYLINE) {
    const auto* p = reinterpret_cast<const EMRPOLYLINE*>(r);
    if (p->cptl >= 20)
      for (DWORD i = 0; i < p->cptl; ++i) found->first = std::min<int32_t>(found->first, p->aptl[i].y);
  } else if (r->iType == EMR_EXTTEXTOUTW || r->iType == EMR_EXTTEXTOUTA) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
    std::string text;
    if (r->iType == EMR_EXTTEXTOUTW) {
      const auto* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(r) + t->emrtext.offString);
      for (DWORD i = 0; i < t->emrtext.nChars; ++i) text += char(chars[i] < 128 ? chars[i] : '?');
    } else {
      text.assign(reinterpret_cast<const char*>(r) + t->emrtext.offString, t->emrtext.nChars);
    }
    if (text.rfind("TIC", 0) == 0 || text.rfind("Ions:", 0) == 0 || text.rfind("Scan", 0) == 0 ||
        text.find("Centroid") != std::string::npos)
      found->second = std::max<int32_t>(found->second, t->emrtext.ptlReference.y);
  }
  return 1;
}

TEST_F(QuantitatedGraphics, TracesStandUnderTheirTitles) {
  std::vector<uint8_t> step, compound, table;
  ASSERT_TRUE(ReadAnalyte(&step, &compound, &table));
  for (int code : {1, 2}) {
    SCOPED_TRACE(code);
    char name[MAX_PATH];
    ASSERT_TRUE(NewReportsFile("C:\\Data\\HEADROOM.MSR", name));
    int16_t charHeight = 0;
    {
      CReportOutput out(name, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
      ASSERT_TRUE(out.Ok);
      out.SelectSmallFont();
      charHeight = out.CharHeight;
      const int16_t l = out.Page->ColumnToX(2), rgt = out.Page->ColumnToX(40), t = out.Page->LineToY(20),
                    b = out.Page->LineToY(36);
      if (code == 1)
        ASSERT_NE(out.DrawQuanIonChromatogram(wf_, step.data(), 0, compound.data(), table.data(), l, b, rgt, t), 0);
      else
        ASSERT_NE(out.DrawCompoundRIC(wf_, step.data(), compound.data(), table.data(), l, b, rgt, t), 0);
      out.EndPage();
    }
    HENHMETAFILE emf = report_text::StoredPage(name, 0);
    ASSERT_NE(emf, nullptr);
    std::pair<int32_t, int32_t> found{INT32_MAX, INT32_MIN};
    EnumEnhMetaFile(nullptr, emf, CollectTraceAndTitles, &found, nullptr);
    DeleteEnhMetaFile(emf);
    ASSERT_NE(found.first, INT32_MAX);
    ASSERT_NE(found.second, INT32_MIN);
    EXPECT_GE(found.first, found.second + charHeight);
  }
}

// The exported form: its scales come back cleared, and it draws only with
// an output, a run, a step and a panel of some size.
TEST_F(QuantitatedGraphics, QuanIonPlotsExportChecksItsPanelAndClearsTheScales) {
  std::vector<uint8_t> step, compound, table;
  ASSERT_TRUE(ReadAnalyte(&step, &compound, &table));
  CReportOutput out(nullptr, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
  ASSERT_TRUE(out.Ok);
  out.SelectSmallFont();
  const int16_t l = out.Page->ColumnToX(2), rgt = out.Page->ColumnToX(40);
  struct Case {
    const char* what;
    bool output, run, haveStep;
    int16_t height, left, right;
    int32_t expected;
  } cases[] = {
      {"a panel of some size", true, true, true, 600, l, rgt, 1},
      {"no output", false, true, true, 600, l, rgt, 0},
      {"no run", true, false, true, 600, l, rgt, 0},
      {"no step", true, true, false, 600, l, rgt, 0},
      {"no height", true, true, true, 0, l, rgt, 0},
      {"no width", true, true, true, 600, rgt, l, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double analyte[2] = {7, 7}, standard[2] = {7, 7};
    EXPECT_EQ(RPTS_DrawQuanIonPlots(c.output ? &out : nullptr, c.run ? wf_ : nullptr, c.haveStep ? step.data() : nullptr,
                                    nullptr, nullptr, nullptr, analyte, standard, c.height, c.left, c.right),
              c.expected);
    EXPECT_EQ(analyte[0], 0);
    EXPECT_EQ(analyte[1], 0);
    EXPECT_EQ(standard[0], 0);
    EXPECT_EQ(standard[1], 0);
  }
}

TEST_F(QuantitatedGraphics, LibraryMatchesOfATargetAreDroppedAndAnEmptyPanelKeepsTheLine) {
  std::vector<uint8_t> step, compound, table;
  ASSERT_TRUE(ReadAnalyte(&step, &compound, &table));
  CReportOutput out(nullptr, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
  ASSERT_TRUE(out.Ok);
  out.Line = 12;
  // Matches need a peak outside the method; the standard's trace needs its step.
  const int16_t codes[6] = {9, 10, 0, 3, 12, 0};
  EXPECT_EQ(out.DrawCompoundGraphics(wf_, int16_t(index_), step.data(), nullptr, compound.data(), table.data(), codes,
                                     2, 78, 60),
            0);
  EXPECT_EQ(out.Line, 12);
}

// ---- A run whose peaks outside the method were searched in a library -----------

constexpr char kSearchedMethod[] = "C:\\Data\\SEARCHED.MTH";
constexpr char kSearchedSample[] = "C:\\Data\\SEARCHED.KMS";

class SearchedRun : public quant_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    std::filesystem::create_directories(win::paths::ToHost("C:\\LIBS"));
    // As the main job's method: its own peaks leave the unknowns, the two
    // peaks outside it are searched in the one library it lists.
    plan_.reportUnknowns = 1;
    plan_.filterTenths = 5;
    plan_.librarySearch = 1;
    plan_.libraryFolder = "C:\\LIBS";
    plan_.libraryName = "compounds.msp";
    plan_.rtUpdateFlags = 0x0002;  // the calibration runs renew the reference spectra
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kSearchedMethod, design_, plan_, &method_));
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kSearchedMethod, design_, method_, "C:\\Data", plan_.levels));
    quant_run::SampleSpec sample;
    sample.amounts = {4, 9, 16, 25};
    sample.drift = 0.02;
    sample.otherPeaks = {7.0, 11.0};
    msfix::RunTruth truth;
    ASSERT_TRUE(quant_accuracy::WriteSample(kSearchedSample, design_, sample, method_, &truth));
    std::vector<msfix::MspEntryTruth> entries;
    ASSERT_TRUE(msfix::WriteMspLibrary("C:\\LIBS\\compounds.msp", msfix::MspLibraryPlan{}, truth.compounds, &entries));
    ASSERT_TRUE(quant_run::Quantitate(nullptr, kSearchedSample, kSearchedMethod, SAMPLE_ANALYSIS, 0));
    wf_ = MakeWorkFileStruct(kSearchedSample, 0);
    ASSERT_NE(wf_, nullptr);
    table_.assign(r::kGlobalTableSize, 0);
    ASSERT_TRUE(KELT_ReadGlobalTable(wf_, table_.data()));
    KELT_GetCurrDefReportPrefs(&prefs_);
    for (uint16_t i = 0; i < 40; ++i) {
      std::vector<uint8_t> step(r::kResultStepSize, 0);
      if (!RPTS_ReadResultStep(kSearchedSample, i, step.data())) break;
      if (r::FieldAt<int32_t>(step.data(), 0) == 3) searched_.push_back({i, step});
    }
  }
  void TearDown() override {
    if (wf_) FreeWorkFileStruct(wf_);
    EngineTest::TearDown();
  }
  quant_run::Design design_;
  quant_run::MethodPlan plan_;
  msfix::DHTruth method_;
  STRUCT_WORK_FILE* wf_ = nullptr;
  std::vector<uint8_t> table_;
  STRUCT_REPORT_PREFS prefs_{};
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> searched_;  // library-identified steps
};

// Every searched peak's page names the library of each of its three hits,
// the first among them.
TEST_F(SearchedRun, EveryPeakNamesTheLibraryOfItsFirstHit) {
  ASSERT_GE(searched_.size(), 2u);
  for (const auto& searched : searched_) {
    SCOPED_TRACE(searched.first);
    const std::vector<uint8_t>& step = searched.second;
    const std::vector<std::string> lines = report_text::Render([&](CReportOutput* out) {
      for (int16_t hit = 1; hit <= 3; ++hit) {
        RPTS_RowMatchLibrary(out, step.data(), hit, table_.data(), kSearchedSample, 0);
        out->NextLine();
      }
    });
    EXPECT_EQ(report_text::Find(lines, "1st Match Library").actual, "compounds.msp");
    EXPECT_EQ(report_text::Find(lines, "2nd Match Library").actual, "compounds.msp");
  }
}

// The texts of a stored page with their reference points.
int CALLBACK CollectPlacedTexts(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) {
  auto* out = reinterpret_cast<std::vector<std::pair<std::string, POINT>>*>(data);
  if (r->iType != EMR_EXTTEXTOUTW && r->iType != EMR_EXTTEXTOUTA) return 1;
  const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
  std::string text;
  if (r->iType == EMR_EXTTEXTOUTW) {
    const auto* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(r) + t->emrtext.offString);
    for (DWORD i = 0; i < t->emrtext.nChars; ++i) text += char(chars[i] < 128 ? chars[i] : '?');
  } else {
    text.assign(reinterpret_cast<const char*>(r) + t->emrtext.offString, t->emrtext.nChars);
  }
  out->push_back({text, POINT{t->emrtext.ptlReference.x, t->emrtext.ptlReference.y}});
  return 1;
}

// A difference pane says what was subtracted from the sample: under its
// "... minus" line, "Ref" with the method's reference or "Match n" with
// the library match. Each pane stands in a half-width column.
TEST_F(SearchedRun, DifferencePanesNameWhatWasSubtracted) {
  ASSERT_FALSE(searched_.empty());
  std::vector<uint8_t> analyte(r::kResultStepSize, 0), compound(r::kCompoundRecordSize, 0);
  uint16_t analyteIndex = 0;
  for (uint16_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(RPTS_ReadResultStep(kSearchedSample, i, analyte.data()));
    if (r::FieldAt<int32_t>(analyte.data(), 0) == 0 && !(r::FieldAt<uint16_t>(analyte.data(), 4) & 0x100)) {
      analyteIndex = i;
      break;
    }
  }
  ASSERT_TRUE(RPTS_ReadCompoundRecord(wf_, analyte.data(), compound.data()));
  const std::string analyteName(reinterpret_cast<const char*>(analyte.data()) + r::step::kName);
  const auto& [peakIndex, peak] = searched_.front();
  const std::string firstHit(reinterpret_cast<const char*>(peak.data()) + r::step::kName);

  struct Case {
    const char* what;
    bool unidentified;
    int16_t codes[6];
    std::vector<std::string> seconds;  // the second title of each difference pane
  } cases[] = {
      {"sample minus reference", false, {5, 0, 0, 6, 8, 0}, {"Ref Reference Spectrum for " + analyteName}},
      {"sample minus matches", true, {5, 0, 0, 12, 13, 0}, {"Match 1 " + firstHit, "Match 2 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char name[MAX_PATH];
    ASSERT_TRUE(NewReportsFile("C:\\Data\\PANES.MSR", name));
    int16_t charHeight = 0;
    {
      CReportOutput out(name, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
      ASSERT_TRUE(out.Ok);
      out.Line = 10;
      if (c.unidentified)
        ASSERT_EQ(out.DrawCompoundGraphics(wf_, int16_t(peakIndex), peak.data(), nullptr, nullptr, table_.data(),
                                           c.codes, 2, 78, 60),
                  1);
      else
        ASSERT_EQ(out.DrawCompoundGraphics(wf_, int16_t(analyteIndex), analyte.data(), nullptr, compound.data(),
                                           table_.data(), c.codes, 2, 78, 60),
                  1);
      charHeight = out.CharHeight;
      out.EndPage();
    }
    HENHMETAFILE emf = report_text::StoredPage(name, 0);
    ASSERT_NE(emf, nullptr);
    std::vector<std::pair<std::string, POINT>> texts;
    EnumEnhMetaFile(nullptr, emf, CollectPlacedTexts, &texts, nullptr);
    DeleteEnhMetaFile(emf);
    std::vector<POINT> minus;
    for (const auto& [text, at] : texts)
      if (text.size() > 6 && text.compare(text.size() - 6, 6, " minus") == 0) minus.push_back(at);
    ASSERT_EQ(minus.size(), c.seconds.size());
    for (size_t k = 0; k < c.seconds.size(); ++k) {
      SCOPED_TRACE(c.seconds[k]);
      bool found = false;
      for (const auto& [text, at] : texts)
        found = found || (text.rfind(c.seconds[k], 0) == 0 && at.x == minus[k].x && at.y == minus[k].y + charHeight);
      EXPECT_TRUE(found);
    }
  }
}

class CompoundPage : public quant_test::EngineTest {};

TEST_F(CompoundPage, TheSegmentLineIsWrittenOnlyForADescribedSegmentOfTheTime) {
  msfix::RunPlan plan;
  plan.scans = 200;
  plan.compounds = 2;
  const char* path = "C:\\Data\\PLAIN.KMS";
  ASSERT_TRUE(msfix::WriteMsDataFile(path, plan, nullptr));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path, 0);
  ASSERT_NE(wf, nullptr);
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  {
    CReportOutput out(nullptr, &prefs, 80, 72, 2, REPORT_OUTPUT_PAGES);
    ASSERT_TRUE(out.Ok);
    out.Line = 30;
    // A line only when the file describes its segment; the run's one does not.
    char line[1024] = {};
    const int16_t segment = int16_t(wf->msInfo.segmentCount > 1 ? 1 : 0);
    const double t = (wf->segmentBlocks[segment].startTime + wf->segmentBlocks[segment].endTime) / 2;
    const bool described = KELT_GetOneTextLineForSegment(wf, segment, line) != 0;
    out.WriteSegmentLine(wf, t, 2);
    EXPECT_EQ(out.Line, described ? 31 : 30);
    // No segment holds a time past the run.
    const int16_t before = out.Line;
    out.WriteSegmentLine(wf, wf->endTime + 100, 2);
    EXPECT_EQ(out.Line, before);
  }
  FreeWorkFileStruct(wf);

  // A described segment whose line could not be read: at every read, the
  // line written or the page failed (it ends with the termination line),
  // never the page without the line.
  const char* proc = "C:\\Data\\PROC.KMS";
  msfix::DHTruth dh;
  ASSERT_TRUE(msfix::WriteProcessedDataFile(proc, "C:\\Data\\proc.mth", msfix::DHPlan{}, &dh));
  int64_t reads = 0;
  const auto write = [&](int64_t failAt, bool* failed) {
    STRUCT_WORK_FILE* pw = MakeWorkFileStruct(proc, 0);
    if (!pw) return int16_t(-1);
    const double at = (pw->segmentBlocks[0].startTime + pw->segmentBlocks[0].endTime) / 2;
    CReportOutput out(nullptr, &prefs, 80, 72, 2, REPORT_OUTPUT_PAGES);
    out.Line = 30;
    win::faults::PlanReadFailure(0, failAt);
    out.WriteSegmentLine(pw, at, 2);
    reads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0);
    *failed = !out.Ok;
    FreeWorkFileStruct(pw);
    return out.Line;
  };
  bool failed = false;
  ASSERT_EQ(write(INT64_MAX, &failed), 31);
  ASSERT_FALSE(failed);
  const int64_t total = reads;
  ASSERT_GT(total, 0);
  int failures = 0;
  for (int64_t n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
    const int16_t line = write(n, &failed);
    if (failed)
      ++failures;
    else
      EXPECT_EQ(line, 31);
  }
  EXPECT_GT(failures, 0);
}

std::vector<std::string> CsvLines(const char* path) {
  std::ifstream file(win::paths::ToHost(path), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

TEST_F(QuantitatedGraphics, TheSampleReportFileListsTheTargetsInEvenColumns) {
  char section[32] = {};
  ASSERT_TRUE(KELT_GetMSReportsMethodSectionFromKMSFile(kSample, section));
  // Comma-separated, every result group, detailed.
  std::vector<uint8_t> format(sizeof(STRUCT_REPORT_FORMAT));
  ASSERT_TRUE(ReadReportFormat(kGraphicsMethod, section, format.data()));
  const int16_t comma = 0, detailed = 1;
  const uint16_t groups = 0x3F;
  std::memcpy(format.data() + 24, &comma, 2);
  std::memcpy(format.data() + 1780, &detailed, 2);
  std::memcpy(format.data() + 2585, &groups, 2);
  ASSERT_TRUE(WriteReportFormat(kGraphicsMethod, section, format.data()));
  char out[260] = "C:\\Data\\sample-MS.csv";
  ASSERT_EQ(RPTS_MakeSampleReportASCIIFile(kGraphicsMethod, section, kSample, out, nullptr, 0, 0), 1);
  const auto lines = CsvLines(out);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Sample Report (Detailed),", 0), 0u) << lines[0];
  const int fields = r::CountSeparatedFields(lines[0].data(), lines[0].size(), ',');
  // The report pages' fixed target table: its title row, its heads and a
  // row a compound, names quoted and grouped numbers kept whole.
  bool title = false, heads = false;
  int compounds = 0;
  for (const auto& l : lines) {
    EXPECT_EQ(r::CountSeparatedFields(l.data(), l.size(), ','), fields) << l;
    title = title || l.rfind("Target Compounds,", 0) == 0;
    heads = heads || l.find(",\"RT\",\"Delta RT\",\"Peak Name\",") != std::string::npos;
    compounds += l.find(",\"Compound ") != std::string::npos;
  }
  EXPECT_TRUE(title);
  EXPECT_TRUE(heads);
  EXPECT_EQ(compounds, 5);
}

// The sample report file's log blocks (the acquisition segments, whose
// lines run "Segment 1: 2.000 to 14.000 min, EI+, ...", the run logs and a
// sample note typed with commas and quotes): every line of the log is one
// field of its row, whatever it holds, and every row has the same fields
// when a CSV reader reads them back.
TEST_F(QuantitatedGraphics, TheSampleReportFileKeepsEachLogLineInOneField) {
  STRUCT_DH_INJECTION_RECORD injection;
  std::memset(&injection, 0, sizeof injection);
  injection.format = 1;
  std::snprintf(injection.description, sizeof injection.description, "%s",
                "Collected at the north well, 2 m down; vial \"B\", kept at 4 C");
  ASSERT_TRUE(WriteDHInjectionRecord(kSample, &injection));
  char section[32] = {};
  ASSERT_TRUE(KELT_GetMSReportsMethodSectionFromKMSFile(kSample, section));
  STRUCT_REPORT_FORMAT format{};
  ASSERT_TRUE(ReadReportFormat(kGraphicsMethod, section, &format));
  format.exportKind = 0;
  format.sample.logSegments = format.sample.logRun = format.sample.logError = format.sample.logSampleNotes = 1;
  ASSERT_TRUE(WriteReportFormat(kGraphicsMethod, section, &format));
  char out[260] = "C:\\Data\\sample-MS.csv";
  ASSERT_EQ(RPTS_MakeSampleReportASCIIFile(kGraphicsMethod, section, kSample, out, nullptr, 0, 0), 1);
  const auto rows = CsvLines(out);
  ASSERT_GT(rows.size(), 5u);
  const size_t fields = locale_numbers::SplitFields(rows[0], ',').size();
  std::set<std::string> firstFields;
  for (const auto& row : rows) {
    const std::vector<std::string> f = locale_numbers::SplitFields(row, ',');
    EXPECT_EQ(f.size(), fields) << row;
    if (!f.empty()) firstFields.insert(f[0]);
  }
  // The log's own lines, as the data file's log writes them.
  KELT_DataFileLogOptions o{};
  o.headings = 1;
  o.notesWidth = 401;
  o.segments = o.samplePrep = o.runLog = o.otherLogs = o.dataHandling = o.injectionNotes = 1;
  ASSERT_TRUE(KELT_GetDataFileLog("C:\\Data\\log.txt", wf_, &o));
  std::ifstream file(win::paths::ToHost("C:\\Data\\log.txt"), std::ios::binary);
  const std::string log{std::istreambuf_iterator<char>(file), {}};
  int withSeparator = 0;
  for (std::string line : kelt::pages::TextFileLines(log.data(), log.size(), true)) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.find_first_of(",\"") == std::string::npos) continue;
    ++withSeparator;
    EXPECT_EQ(firstFields.count(line), 1u) << "not one field: " << line;
  }
  EXPECT_GT(withSeparator, 1);
}

TEST_F(QuantitatedGraphics, TheEngineSummarisesABatchIntoPagesAndAnExport) {
  const char* recalc = "C:\\Data\\BATCH.SEQ";
  ASSERT_TRUE(msfix::WriteRecalcFile(recalc, {"C:\\Data\\CAL1.KMS", "C:\\Data\\MISSING.KMS", kSample}));
  char section[64] = {};
  ASSERT_TRUE(BuildDHSectionName(section, "MSReportFormat2", method_.moduleId, method_.moduleAddress, "1"));
  std::vector<uint8_t> format(sizeof(STRUCT_REPORT_FORMAT));
  ASSERT_TRUE(ResetReportFormat(format.data()));
  // No format section in the list: no report.
  char name[260] = "";
  EXPECT_EQ(MORVEX_Ex_GenerateSummaryReport(recalc, 0, 10, kGraphicsMethod, 0, name, nullptr, 0, 0, 0, 0), 0);
  ASSERT_TRUE(WriteReportFormat(recalc, section, format.data()));
  ASSERT_TRUE(WriteReportFormat(kGraphicsMethod, section, format.data()));
  // A name that is no report-format name is passed over.
  ASSERT_TRUE(WriteReportFormat(recalc, "MSReportFormat2.bad", format.data()));
  EXPECT_EQ(MORVEX_Ex_GenerateSummaryReport(recalc, 0, 10, kGraphicsMethod, 0, name, nullptr, 1, 0, 0, 0), 1);
  EXPECT_GE(MSR_GetPageCount(name), 1);
  // The format's own choice: pages and the export beside the list.
  const int16_t on = 1;
  std::memcpy(format.data() + 16, &on, 2);
  std::memcpy(format.data() + 18, &on, 2);
  ASSERT_TRUE(WriteReportFormat(kGraphicsMethod, section, format.data()));
  char second[260] = "C:\\Data\\second.msr";
  EXPECT_EQ(MORVEX_GenerateSummaryReport(recalc, 0, 10, kGraphicsMethod, 0, second, nullptr), 1);
  const auto lines = CsvLines("C:\\Data\\BATCH-MSSum.csv");
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  // The file that was never written comes first, as its error; the run
  // types are the runs' sample types.
  const size_t firstGroup = all.find("\"Run Type:  Calibration\"");  // the format groups by run type
  ASSERT_NE(firstGroup, std::string::npos) << all;
  // Five heading lines, then the error row and its empty line.
  EXPECT_EQ(std::count(all.begin(), all.begin() + long(firstGroup), '\n'), 7) << all;
  EXPECT_NE(all.find("\"Calib(Level 1)\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"Analysis\""), std::string::npos);
}

TEST_F(QuantitatedGraphics, ATextOnlyPageComesBackWithItsGeometryAndAControlsReportIsStored) {
  std::vector<uint8_t> step, compound, table;
  ASSERT_TRUE(ReadAnalyte(&step, &compound, &table));
  int16_t used = 0, lines = 0, columns = 0;
  HGLOBAL page = RPTS_MakeTargetTextOnlyPage(kSample, &prefs_, int16_t(index_), &used, &lines, &columns, nullptr, 1, 2);
  ASSERT_NE(page, nullptr);
  EXPECT_GT(GlobalSize(page), 100u);
  GlobalFree(page);
  EXPECT_EQ(lines, 72);
  EXPECT_EQ(columns, 80);
  EXPECT_GT(used, 10);
  EXPECT_LE(used, 72);
  // Not a quantitated data file: no page.
  EXPECT_EQ(RPTS_MakeTargetTextOnlyPage("C:\\Data\\NONE.KMS", &prefs_, 0, &used, &lines, &columns, nullptr, 0, 0),
            nullptr);
  char reports[260] = "C:\\Data\\controls.msr";
  EXPECT_EQ(RPTS_MakeTargetReportFromControls(reports, &prefs_, kSample, -1, nullptr, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(RPTS_MakeTargetReportFromControls(reports, &prefs_, kSample, int16_t(index_), nullptr, nullptr, "Shown.kms",
                                              0, 0),
            1);
  EXPECT_EQ(MSR_GetPageCount(reports), 2);
}

TEST_F(QuantitatedGraphics, ASummaryRowKeepsTwentyResultLettersWithinItsField) {
  // The step's letters fill their 20 bytes without an end.
  ASSERT_TRUE(ClaimFileChange(kSample));  // as another program writes
  HSECTION s = OpenTolResults(kSample);
  ASSERT_NE(s, nullptr);
  STRUCT_RESULT_STEP step;
  ASSERT_TRUE(ReadTolResultStep(s, 1, &step));
  std::memset(step.flagText, 'Q', sizeof step.flagText);
  step.resultFlags = 0;
  ASSERT_TRUE(WriteTolResultStep(s, 1, &step));
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kSample);
  std::vector<uint8_t> format(sizeof(STRUCT_REPORT_FORMAT));
  ASSERT_TRUE(ResetReportFormat(format.data()));
  morvex::summary::RowList rows(morvex::summary::kNone, morvex::summary::kNone, morvex::summary::kNone, 0);
  morvex::summary::AddFileRows(&rows, kSample, 7, format.data());
  const STRUCT_SUMMARY_ROW_LIST v = rows.View();
  ASSERT_GE(v.count, 2);
  const STRUCT_SUMMARY_ROW& row = *v.rows[1];
  EXPECT_EQ(std::string(row.letters), std::string(20, 'Q'));
  EXPECT_EQ(row.mark, 'X');
  EXPECT_EQ(row.line, 7);
  EXPECT_EQ(row.compoundNumber, 2);
  EXPECT_EQ(row.runType, 2u);       // the sample type of an analysis run
  EXPECT_EQ(row.level, 0x1000);
  // A file that is not there is one error row with the system's text.
  morvex::summary::AddFileRows(&rows, "C:\\Data\\GONE.KMS", 8, format.data());
  const STRUCT_SUMMARY_ROW_LIST w = rows.View();
  EXPECT_EQ(w.rows[0]->errorRow, 1u);
  EXPECT_EQ(w.rows[0]->line, 8);
  EXPECT_GT(std::strlen(w.rows[0]->path), 0u);
}

// A step value that is not usable goes into its summary row as not a
// number (an amount as none), whatever form the file held it in, so that
// no page, export or chart takes it as a number; a usable one goes as it is.
TEST_F(QuantitatedGraphics, ASummaryRowCarriesAStepValueThatIsNotUsableAsMissing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<uint8_t> format(sizeof(STRUCT_REPORT_FORMAT));
  ASSERT_TRUE(ResetReportFormat(format.data()));
  enum Field { kTime, kArea, kHeight, kAmount };
  for (Field field : {kTime, kArea, kHeight, kAmount}) {
    for (float value : {nan, inf, -inf, 1e38f}) {
      SCOPED_TRACE(testing::Message() << "field " << field << " value " << value);
      ASSERT_TRUE(ClaimFileChange(kSample));  // as another program writes
      HSECTION s = OpenTolResults(kSample);
      ASSERT_NE(s, nullptr);
      STRUCT_RESULT_STEP step;
      ASSERT_TRUE(ReadTolResultStep(s, 1, &step));
      const STRUCT_RESULT_STEP kept = step;
      (field == kTime ? step.retentionTime : field == kArea ? step.area : field == kHeight ? step.height : step.amount) =
          value;
      ASSERT_TRUE(WriteTolResultStep(s, 1, &step));
      ASSERT_TRUE(CloseSection(s));
      ReleaseFileChange(kSample);
      morvex::summary::RowList rows(morvex::summary::kNone, morvex::summary::kNone, morvex::summary::kNone, 0);
      morvex::summary::AddFileRows(&rows, kSample, 7, format.data());
      ASSERT_TRUE(ClaimFileChange(kSample));  // as another program writes
      s = OpenTolResults(kSample);
      ASSERT_NE(s, nullptr);
      ASSERT_TRUE(WriteTolResultStep(s, 1, &kept));
      ASSERT_TRUE(CloseSection(s));
      ReleaseFileChange(kSample);
      const STRUCT_SUMMARY_ROW_LIST v = rows.View();
      ASSERT_GE(v.count, 2);
      const STRUCT_SUMMARY_ROW& row = *v.rows[1];
      const float carried = field == kTime ? row.retentionTime : field == kArea ? row.area : field == kHeight ? row.height : row.amount;
      if (value == 1e38f)
        EXPECT_EQ(carried, 1e38f);
      else if (field == kAmount)
        EXPECT_LT(carried, 0.0f);  // no amount
      else
        EXPECT_TRUE(std::isnan(carried)) << carried;
    }
  }
}

// A data file's summary rows come whole or the file fails: results that
// are there and cannot be read are never a file with fewer rows, or none.
TEST_F(QuantitatedGraphics, SummaryRowsOfResultsThatCannotBeReadFailTheFile) {
  std::vector<uint8_t> format(sizeof(STRUCT_REPORT_FORMAT));
  ASSERT_TRUE(ResetReportFormat(format.data()));
  testing_support::FreshCopies copy(kSample, "C:\\Data\\rows");
  const auto fresh = [&] {
    copy.Next();
  };
  const auto rowsOf = [&](bool* added) {
    morvex::summary::RowList rows(morvex::summary::kNone, morvex::summary::kNone, morvex::summary::kNone, 0);
    *added = morvex::summary::AddFileRows(&rows, copy.c_str(), 7, format.data());
    const STRUCT_SUMMARY_ROW_LIST v = rows.View();
    std::string bytes;
    for (int32_t i = 0; i < v.count; ++i) {
      STRUCT_SUMMARY_ROW r = *v.rows[i];
      std::memset(r.path, 0, sizeof r.path);  // each try reads its own copy
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
  };
  const std::string whole = testing_support::EveryReadFails([&] {
    testing_support::ReadTry t;
    bool added = false;
    t.output = rowsOf(&added);
    t.failed = !added;
    EXPECT_TRUE(added || t.output.empty());  // a failed file adds no rows
    return t;
  }, {1, 4096, 65536}, fresh);
  EXPECT_GE(whole.size(), 4 * sizeof(STRUCT_SUMMARY_ROW));
  // A file without results is one without rows, not a failure.
  fresh();
  ASSERT_TRUE(ClaimFileChange(copy.c_str()));  // as another program writes
  ASSERT_TRUE(DeleteTolResults(copy.c_str()));
  ReleaseFileChange(copy.c_str());
  bool added = false;
  EXPECT_EQ(rowsOf(&added), "");
  EXPECT_TRUE(added);
  EXPECT_TRUE(DeleteFileA(copy.c_str()));
}

TEST(SummaryRows, ErrorRowsComeFirstAndGroupsRiseByTheirKeys) {
  morvex::summary::RowList list(morvex::summary::kCompound, morvex::summary::kNone, morvex::summary::kRunType, 5);
  auto row = [](const char* name, uint32_t run, bool error = false) {
    STRUCT_SUMMARY_ROW r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.runType = run;
    r.errorRow = error ? 1 : 0;
    return r;
  };
  list.Add(row("Pyrene", 2));
  list.Add(row("Anthracene", 3));
  list.Add(row("", 0, true));
  list.Add(row("Anthracene", 1));
  list.Add(row("Pyrene", 1));
  const STRUCT_SUMMARY_ROW_LIST v = list.View();
  ASSERT_EQ(v.count, 5);
  EXPECT_EQ(v.rows[0]->errorRow, 1u);
  const char* names[] = {"Anthracene", "Anthracene", "Pyrene", "Pyrene"};
  const uint32_t runs[] = {1, 3, 1, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(v.rows[i + 1]->name, names[i]);
    EXPECT_EQ(v.rows[i + 1]->runType, runs[i]);
  }
}

TEST(SummaryRows, FormatSectionNamesNeedAllFourParts) {
  uint16_t id = 0, address = 0;
  EXPECT_TRUE(morvex::summary::ParseFormatSectionName("MSReportFormat2.00a1.0003.1", &id, &address));
  EXPECT_EQ(id, 0xa1);
  EXPECT_EQ(address, 3);
  for (const char* bad : {"MSReportFormat2", "MSReportFormat2.00a1", "MSReportFormat2.00a1.0003", "MSReportFormat2.x.1.1"})
    EXPECT_FALSE(morvex::summary::ParseFormatSectionName(bad, &id, &address)) << bad;
}

}  // namespace

// The library matches of a searched peak under a failed read: all three,
// or the page fails; never a match panel left out.
TEST_F(SearchedRun, MatchPanelsAreWholeOrThePageFailsUnderAFailedRead) {
  ASSERT_FALSE(searched_.empty());
  const auto& [peakIndex, peak] = searched_.front();
  const int16_t codes[6] = {9, 10, 11, 0, 0, 0};
  SpectrumPanelsAreWholeOrThePageFails(kSearchedSample, prefs_, int16_t(peakIndex), peak.data(), nullptr,
                                       table_.data(), codes);
}
