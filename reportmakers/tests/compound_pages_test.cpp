// The pages of a compound report made from a quantitated run: the detail
// table's rows, its page breaks, the target and ion-ratio page makers as
// the compound makers call them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/number_format.h"
#include "common/preference_records.h"
#include "common/report_records.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "quant/peak_flags.h"
#include "quant/tests/quant_run_support.h"
#include "quant/tests/quant_test_support.h"
#include "reportmakers/cal_block_report_files.h"
#include "reportmakers/compound_makers.h"
#include "reportmakers/compound_pages.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_format_section.h"
#include "reportmakers/report_makers.h"
#include "reportmakers/result_tables.h"
#include "reportmakers/single_compound_reports.h"
#include "reportmakers/results_header.h"
#include "reportmakers/sample_report_files.h"
#include "reportmakers/text_only_pages.h"
#include "reportmakers/tests/report_text.h"
#include "reportpages/reports_file.h"
#include "reportpages/tests/page_records.h"
#include "testing/read_failure_sweep.h"
#include "win/win_faults.h"
#include "win/win_script.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

namespace r = kelt::reports;

constexpr char kPagesMethod[] = "C:\\Data\\QUANT.MTH";
constexpr char kPagesSample[] = "C:\\Data\\SAMPLE.KMS";
constexpr char kReports[] = "C:\\Data\\compounds.msr";

template <class T>
void SetField(std::vector<uint8_t>& f, uint32_t at, T v) {
  std::memcpy(f.data() + at, &v, sizeof v);
}

// A column set of these identifiers.
std::vector<uint8_t> ColumnSet(const std::vector<uint16_t>& ids) {
  DH_REPORT_COLUMN_SET set{};
  const size_t n = std::min(ids.size(), sizeof set.ids / sizeof set.ids[0]);
  for (size_t i = 0; i < n; ++i) set.ids[i] = ids[i];
  set.count = uint16_t(n);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&set);
  return std::vector<uint8_t>(bytes, bytes + sizeof set);
}

class CompoundPages : public quant_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                               GetWorkstationIniPath());
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    KELT_GetCurrDefReportPrefs(&prefs_);
    r::SetCompoundPageMakers(r::DefaultCompoundPageMakers());
  }
  void Quantitate(bool qualifiers) {
    plan_.qualifiers = qualifiers;
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kPagesMethod, design_, plan_, &method_));
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kPagesMethod, design_, method_, "C:\\Data", plan_.levels));
    quant_run::SampleSpec s;
    s.amounts = {5, 12, 20, 30};
    s.noiseSeed = 5;
    msfix::RunTruth truth;
    ASSERT_TRUE(quant_accuracy::WriteSample(kPagesSample, design_, s, method_, &truth));
    ASSERT_TRUE(quant_run::Quantitate(nullptr, kPagesSample, kPagesMethod, SAMPLE_ANALYSIS));
    ASSERT_TRUE(KELT_GetMSReportsMethodSectionFromKMSFile(kPagesSample, section_));
  }
  // The method's compound definition: page style, target rows, no graphics.
  void Definition(uint16_t style, const std::vector<uint16_t>& rows) {
    std::vector<uint8_t> f(r::kReportFormatSize);
    ASSERT_TRUE(ReadReportFormat(kPagesMethod, section_, f.data()));
    const uint32_t d = r::kCompoundOffset;
    SetField<uint16_t>(f, d + 989, 1);  // identified compounds
    SetField<uint16_t>(f, d + 173, style);
    const std::vector<uint8_t> set = ColumnSet(rows);
    std::memcpy(f.data() + d + 175, set.data(), set.size());
    for (uint32_t i = 0; i < 6; ++i) SetField<int16_t>(f, d + 563 + 2 * i, 0);
    SetField<uint16_t>(f, d + 561, 0);
    ASSERT_TRUE(WriteReportFormat(kPagesMethod, section_, f.data()));
  }
  int32_t Make() {
    DeleteFileA(kReports);
    char reports[MAX_PATH] = {};
    std::snprintf(reports, sizeof reports, "%s", kReports);
    return RPTS_MakeTargetCompoundReports(kPagesMethod, section_, kPagesSample, reports, &prefs_, 0, 0, nullptr, 0, 0);
  }
  static std::vector<std::vector<Text>> Pages() {
    std::vector<std::vector<Text>> pages;
    CRptsFileHandler file(kReports, nullptr);
    for (int p = 0; p < file.GetCountOfPages(); ++p) pages.push_back(PlayStored(file, p).texts);
    return pages;
  }
  // The stored pages read with a read-failure plan lifted (it is in force
  // in a sweep's call); the reads made before stay counted for the sweep.
  static std::vector<std::vector<Text>> PagesUnplanned() {
    const int64_t reads = win::faults::CountsSoFar().reads;
    const bool planned = win::faults::ReadFailurePlanned();
    win::faults::PlanReadFailure(0);
    auto pages = Pages();
    if (planned) {
      win::faults::PlanReadFailure(0, INT64_MAX);
      for (int64_t i = 0; i < reads; ++i) win::faults::ReadAllowed(0, 0);
    }
    return pages;
  }
  static int Count(const std::vector<Text>& texts, const std::string& whole) {
    return int(std::count_if(texts.begin(), texts.end(), [&](const Text& t) { return t.text == whole; }));
  }
  static bool Has(const std::vector<Text>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const Text& t) { return t.text.find(part) != std::string::npos; });
  }
  quant_run::Design design_;
  quant_run::MethodPlan plan_;
  msfix::DHTruth method_;
  STRUCT_REPORT_PREFS prefs_{};
  char section_[32] = {};
};

TEST_F(CompoundPages, DetailRowsShowTheStepsValues) {
  Quantitate(true);
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kPagesSample, 0);
  ASSERT_NE(wf, nullptr);
  std::vector<uint8_t> header(r::kResultsHeaderSize), step(r::kResultStepSize), compound(r::kCompoundRecordSize),
      table(r::kGlobalTableSize), standard(r::kResultStepSize);
  ASSERT_TRUE(RPTS_ReadResults(kPagesSample, header.data()));
  ASSERT_TRUE(RPTS_ReadResultStep(kPagesSample, 2, step.data()));
  ASSERT_TRUE(RPTS_ReadCompoundRecord(wf, step.data(), compound.data()));
  ASSERT_TRUE(KELT_ReadGlobalTable(wf, table.data()));
  const bool haveStandard = RPTS_ReadISResultStep(kPagesSample, step.data(), standard.data());
  ASSERT_TRUE(haveStandard);
  const std::vector<uint8_t> set = ColumnSet({1, 3, 56, 57, 18, 29, 26, 34, 64, 41, 19, 45});
  auto lines = report_text::Render([&](CReportOutput* out) {
    EXPECT_EQ(RPTS_WriteCompoundDetailTable(out, wf, set.data(), step.data(), standard.data(), header.data(),
                                            compound.data(), table.data(), 2, 3, 0),
              1);
  });
  // Without its method record a target step writes nothing.
  auto none = report_text::Render([&](CReportOutput* out) {
    EXPECT_EQ(RPTS_WriteCompoundDetailTable(out, wf, set.data(), step.data(), nullptr, header.data(), nullptr,
                                            table.data(), 2, 3, 0),
              0);
  });
  FreeWorkFileStruct(wf);
  const std::string all = [&] {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }();
  const std::string name(reinterpret_cast<const char*>(step.data()) + r::step::kName);
  const std::string standardName(reinterpret_cast<const char*>(standard.data()) + r::step::kName);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.3f min.", double(r::FieldAt<float>(step.data(), r::step::kExpectedRT)));
  // The calibration left the correlation of its fit in the method record.
  const double correlation = r::FieldAt<float>(compound.data(), r::compound::kCorrelation);
  EXPECT_GT(correlation, 0.9);
  EXPECT_LE(correlation, 1.0);
  char correlationText[32];
  std::snprintf(correlationText, sizeof correlationText, "%f", correlation);
  const struct {
    const char* label;
    std::string value;
  } rows[] = {
      {"Compound Number", std::to_string(r::FieldAt<int16_t>(step.data(), r::step::kCompoundIndex) + 1)},
      {"Peak Name", name},
      {"Result Index", "3"},
      {"IS Peak Name", standardName},
      {"Expected RT", expected},
      // The run's one user trace is the ion time, a whole number of its
      // unit; the second and third traces are not in the file.
      {"Ion Time", "0 uSec"},
      {"User Trace 3", "N/A"},
      {"Result Type", "Identified"},
      {"Correlation Coefficient", correlationText},
  };
  for (const auto& row : rows) {
    const std::string pair = std::string("\"") + row.label + "\",\"" + row.value + "\"";
    EXPECT_NE(all.find(pair), std::string::npos) << pair << "\n" << all;
  }
  // A row for unidentified peaks only has no place on a compound's table.
  EXPECT_EQ(all.find("Peak Number"), std::string::npos) << all;
  EXPECT_NE(all.find("Scan Number"), std::string::npos);
  EXPECT_NE(all.find("S/N Ratio"), std::string::npos);
  EXPECT_TRUE(none.empty() || none.size() == 1) << none.size();
}

// A calibration run's detail table has its "Calibration Date" row, with
// the date the step carries, as its results table does.
TEST_F(CompoundPages, ACalibrationRunsDetailTableShowsItsCalibrationDate) {
  plan_.qualifiers = true;
  ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kPagesMethod, design_, plan_, &method_));
  quant_run::SampleSpec s;
  s.amounts = {10, 10, 10, 10};
  msfix::RunTruth truth;
  ASSERT_TRUE(quant_accuracy::WriteSample(kPagesSample, design_, s, method_, &truth));
  ASSERT_TRUE(quant_run::Quantitate(nullptr, kPagesSample, kPagesMethod, SAMPLE_CALIBRATION, 1));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kPagesSample, 0);
  ASSERT_NE(wf, nullptr);
  std::vector<uint8_t> header(r::kResultsHeaderSize), step(r::kResultStepSize), compound(r::kCompoundRecordSize),
      table(r::kGlobalTableSize), standard(r::kResultStepSize);
  ASSERT_TRUE(RPTS_ReadResults(kPagesSample, header.data()));
  ASSERT_EQ(r::FieldAt<int16_t>(header.data(), r::header::kSampleType), 1);
  ASSERT_NE(r::FieldAt<int16_t>(header.data(), r::header::kCalculationType), 1);
  ASSERT_TRUE(RPTS_ReadResultStep(kPagesSample, 2, step.data()));
  ASSERT_TRUE(RPTS_ReadCompoundRecord(wf, step.data(), compound.data()));
  ASSERT_TRUE(KELT_ReadGlobalTable(wf, table.data()));
  const bool haveStandard = RPTS_ReadISResultStep(kPagesSample, step.data(), standard.data());
  const time32_t stamp = r::FieldAt<int32_t>(step.data(), offsetof(STRUCT_RESULT_STEP, calibrationTimeStamp));
  ASSERT_GT(stamp, 0);
  const std::vector<uint8_t> set = ColumnSet({1, 24});
  auto lines = report_text::Render([&](CReportOutput* out) {
    EXPECT_EQ(RPTS_WriteCompoundDetailTable(out, wf, set.data(), step.data(), haveStandard ? standard.data() : nullptr,
                                            header.data(), compound.data(), table.data(), 2, 3, 0),
              1);
  });
  FreeWorkFileStruct(wf);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  char date[64] = {}, time[64] = {};
  ASSERT_TRUE(KELT_FormatDateTimeFromLong(&stamp, date, time));
  const std::string pair = std::string("\"Calibration Date\",\"") + date + " " + time + "\"";
  EXPECT_NE(all.find(pair), std::string::npos) << pair << "\n" << all;
}

// A compound kept with a failed ion ratio, its method reporting failures:
// its amount is not to be used, and its page shows no concentration.
TEST_F(CompoundPages, AKeptCompoundWithAFailedRatioShowsNoConcentration) {
  plan_.qualifiers = true;
  ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kPagesMethod, design_, plan_, &method_));
  ASSERT_TRUE(quant_run::Calibrate(nullptr, kPagesMethod, design_, method_, "C:\\Data", plan_.levels));
  HDHTABLE g = OpenGlobalTableForUpdate(kPagesMethod, method_.moduleId, method_.moduleAddress, "1");
  ASSERT_NE(g, nullptr);
  STRUCT_DH_GLOBAL_PARAMS global;
  ASSERT_TRUE(ReadGlobalTable(g, &global));
  global.reportFailures = 1;
  ASSERT_TRUE(WriteGlobalTable(g, &global));
  FreeDHRecordSet(g);
  quant_run::SampleSpec s;
  s.amounts = {5, 12, 20, 30};
  s.noiseSeed = 5;
  s.interferedAnalyte = 1;
  msfix::RunTruth truth;
  ASSERT_TRUE(quant_accuracy::WriteSample(kPagesSample, design_, s, method_, &truth));
  ASSERT_TRUE(quant_run::Quantitate(nullptr, kPagesSample, kPagesMethod, SAMPLE_ANALYSIS));
  ASSERT_TRUE(KELT_GetMSReportsMethodSectionFromKMSFile(kPagesSample, section_));
  const std::string failed = method_.compounds[2].name;
  int kept = 0;
  for (const STRUCT_RESULT_STEP& st : quant_run::ReadSteps(kPagesSample)) {
    if (st.kind != RESULT_KIND_IDENTIFIED) continue;
    SCOPED_TRACE(quant_run::StepName(st));
    if (quant_run::StepName(st) == failed) {
      EXPECT_NE(st.resultFlags & PF_QUALIFIER_FAILED, 0u);
      EXPECT_EQ(+st.amount, -1.0f);
      ++kept;
    } else {
      EXPECT_GT(+st.amount, 0.0f);
    }
  }
  ASSERT_EQ(kept, 1);
  Definition(2, {3});
  ASSERT_EQ(Make(), 1);
  int pages = 0;
  for (const auto& p : Pages()) {
    if (!Has(p, "Analyte:  " + failed)) continue;
    ++pages;
    // The standard's block keeps its amount; the analyte's line is bare.
    EXPECT_EQ(Count(p, "Concentration:  "), 1);
  }
  EXPECT_GE(pages, 1);
}

TEST_F(CompoundPages, ATableLongerThanAPageGoesOnUnderARepeatedHeading) {
  Quantitate(true);
  // Sixty rows: the data-file block and these run past one page.
  std::vector<uint16_t> rows;
  for (int i = 0; i < 6; ++i)
    for (uint16_t id : {1, 3, 56, 19, 29, 26, 27, 12, 23, 41}) rows.push_back(id);
  Definition(3, rows);
  ASSERT_EQ(Make(), 1);
  const auto pages = Pages();
  // Every target compound gets its pages: more than one each.
  ASSERT_GE(pages.size(), 2u * 5);
  int headings = 0;
  for (const auto& p : pages) headings += Count(p, "Parameter");
  EXPECT_EQ(headings, int(pages.size()));
  // The title names the step and the data file in lower case.
  EXPECT_TRUE(Has(pages[0], "Target Compound Report for #1 from ")) << pages[0].front().text;
  EXPECT_TRUE(Has(pages[0], "sample.kms"));
  // Page numbers run on across the steps.
  int rowsOfFirst = 0;
  for (const auto& p : {pages[0], pages[1]}) rowsOfFirst += Count(p, "Peak Name");
  EXPECT_EQ(rowsOfFirst, 6);
}

TEST_F(CompoundPages, IonRatioPagesOnlyForCompoundsWithQualifierIons) {
  for (bool qualifiers : {true, false}) {
    SCOPED_TRACE(qualifiers);
    Quantitate(qualifiers);
    Definition(2, {3});
    const int32_t made = Make();
    const auto pages = Pages();
    if (!qualifiers) {
      EXPECT_EQ(made, 0);
      EXPECT_TRUE(pages.empty());
      continue;
    }
    ASSERT_EQ(made, 1);
    ASSERT_FALSE(pages.empty());
    for (const auto& p : pages) {
      EXPECT_TRUE(Has(p, "Ion Ratio Report for Target Compound #"));
      // An analyte's page, or the standard's own with its one block.
      EXPECT_TRUE(Has(p, "Analyte:  ") || Has(p, "Internal Standard:  "));
      EXPECT_TRUE(Has(p, "Concentration:  "));
      EXPECT_FALSE(Has(p, "REPORT TERMINATED"));
    }
    // An analyte measured against a standard shows the standard's block first.
    const auto& second = pages.back();
    EXPECT_TRUE(Has(second, "Internal Standard:  "));
  }
}

// What the steps carry of the method and the integration: every target's
// page names its kind from the method's flags (SP the standard, RP the time
// reference) and the separation code of its peak.
TEST_F(CompoundPages, PeakTypeAndBaselineCodeOfEveryTarget) {
  Quantitate(true);
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kPagesSample, 0);
  ASSERT_NE(wf, nullptr);
  std::vector<uint8_t> header(r::kResultsHeaderSize), table(r::kGlobalTableSize);
  ASSERT_TRUE(RPTS_ReadResults(kPagesSample, header.data()));
  ASSERT_TRUE(KELT_ReadGlobalTable(wf, table.data()));
  const std::vector<uint8_t> set = ColumnSet({3, 16, 20});
  const char* const codes[] = {"BV", "BB", "VB", "VV", "TS", "MM", "HF", "HB", "HM"};
  int standards = 0, references = 0;
  for (uint16_t index = 0; index < uint16_t(method_.compounds.size()); ++index) {
    SCOPED_TRACE(index);
    std::vector<uint8_t> step(r::kResultStepSize), compound(r::kCompoundRecordSize), standard(r::kResultStepSize);
    ASSERT_TRUE(RPTS_ReadResultStep(kPagesSample, index, step.data()));
    ASSERT_EQ(r::FieldAt<int32_t>(step.data(), r::step::kStatus), 0);  // identified
    ASSERT_TRUE(RPTS_ReadCompoundRecord(wf, step.data(), compound.data()));
    const bool haveStandard = RPTS_ReadISResultStep(kPagesSample, step.data(), standard.data());
    auto lines = report_text::Render([&](CReportOutput* out) {
      RPTS_WriteCompoundDetailTable(out, wf, set.data(), step.data(), haveStandard ? standard.data() : nullptr,
                                    header.data(), compound.data(), table.data(), int16_t(index), 3, 0);
    });
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    // The kinds the method gives the compound, read from its own record.
    uint16_t flags = 0;
    std::memcpy(&flags, compound.data() + offsetof(STRUCT_DH_COMPOUND, flags), 2);
    std::string kinds;
    if (flags & 0x1) kinds += "RP", ++references;
    if (flags & 0x100) kinds += std::string(kinds.empty() ? "" : ",") + "SP", ++standards;
    EXPECT_NE(all.find("\"Peak Type\",\"" + kinds + "\""), std::string::npos) << kinds << "\n" << all;
    bool coded = false;
    for (const char* code : codes)
      coded = coded || all.find(std::string("\"Baseline Code\",\"") + code + "\"") != std::string::npos;
    EXPECT_TRUE(coded) << all;
  }
  FreeWorkFileStruct(wf);
  EXPECT_EQ(standards, 1);
  EXPECT_EQ(references, 1);
}

// Results made before steps carried separation codes hold the engine's
// baseline kind in their place: the page names only what that kind tells
// (tangent, forced) and leaves the others blank rather than misname them.
TEST_F(CompoundPages, BaselineCodeOfResultsMadeBeforeSeparationCodes) {
  Quantitate(true);
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kPagesSample, 0);
  ASSERT_NE(wf, nullptr);
  std::vector<uint8_t> header(r::kResultsHeaderSize), table(r::kGlobalTableSize), step(r::kResultStepSize),
      compound(r::kCompoundRecordSize);
  ASSERT_TRUE(RPTS_ReadResults(kPagesSample, header.data()));
  ASSERT_TRUE(KELT_ReadGlobalTable(wf, table.data()));
  ASSERT_TRUE(RPTS_ReadResultStep(kPagesSample, 1, step.data()));
  ASSERT_TRUE(RPTS_ReadCompoundRecord(wf, step.data(), compound.data()));
  const std::vector<uint8_t> set = ColumnSet({16});
  struct Case {
    uint32_t coding;
    int16_t stored;
    const char* shown;
  } cases[] = {
      {RESULTS_STEP_CODING, DH_SEPARATION_BV, "BV"}, {RESULTS_STEP_CODING, DH_SEPARATION_TS, "TS"},
      {RESULTS_STEP_CODING, DH_SEPARATION_HB, "HB"}, {0, 2, "TS"},  // tangent
      {0, 4, "MM"},                                                  // forced
      {0, 0, ""},    // alone on its baseline, or no peak
      {0, 1, ""},    // a valley: which end is not known
      {0, 3, ""},    // horizontal: which way is not known
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.coding) + " " + std::to_string(k.stored));
    std::memcpy(header.data() + offsetof(STRUCT_RESULTS_HEADER, stepCoding), &k.coding, 4);
    std::memcpy(step.data() + r::step::kBaselineCode, &k.stored, 2);
    auto lines = report_text::Render([&](CReportOutput* out) {
      RPTS_WriteCompoundDetailTable(out, wf, set.data(), step.data(), nullptr, header.data(), compound.data(),
                                    table.data(), 1, 3, 0);
    });
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find(std::string("\"Baseline Code\",\"") + k.shown + "\""), std::string::npos) << all;
  }
  FreeWorkFileStruct(wf);
}

// The internal standard's own ion-ratio page shows its block once, and the
// time range of every ion line is the window the engine searched.
TEST_F(CompoundPages, StandardsOwnIonRatioPageAndItsSearchWindow) {
  Quantitate(true);
  Definition(2, {3});
  ASSERT_EQ(Make(), 1);
  const auto pages = Pages();
  ASSERT_FALSE(pages.empty());
  const auto& first = pages.front();  // the standard is the first target
  EXPECT_EQ(std::count_if(first.begin(), first.end(),
                          [](const Text& t) { return t.text.find("Internal Standard:  ") == 0; }),
            1);
  EXPECT_FALSE(Has(first, "Analyte:  "));
  // Every compound's peak was taken within ±0.2 min of its expected time
  // (the second window, ±0.5 min, only locates the time reference).
  int ranges = 0;
  for (const auto& p : pages)
    for (const Text& t : p) {
      double from = 0, to = 0;
      if (t.text.find(" - ") == std::string::npos || std::sscanf(t.text.c_str(), "%lf - %lf min.", &from, &to) != 2)
        continue;
      EXPECT_NEAR(to - from, 0.4, 0.0015) << t.text;
      ++ranges;
    }
  EXPECT_GT(ranges, 0);
}

TEST_F(CompoundPages, AReportsFileThatFillsUpEndsTheReportAsNotMade) {
  Quantitate(false);
  Definition(3, {1, 3, 56});
  // Room for two pages: the first compound's page goes in, the next does not.
  ASSERT_TRUE(MakeNearlyFullReportsFile(kReports, 2));
  win::script::ResetLogs();
  char reports[MAX_PATH] = {};
  std::snprintf(reports, sizeof reports, "%s", kReports);
  EXPECT_EQ(RPTS_MakeTargetCompoundReports(kPagesMethod, section_, kPagesSample, reports, &prefs_, 0, 0, nullptr, 0, 0),
            0);
  EXPECT_EQ(Pages().size(), 1u);
  const auto boxes = win::script::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("is full"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("1 page(s) of this report were stored"), std::string::npos) << boxes[0].text;
}

}  // namespace

namespace {

// The data file's own report format with the detail style for both kinds:
// target rows and unidentified rows of these identifiers.
void DetailStyleInDataFile(const char* section, const std::vector<uint16_t>& targetRows,
                           const std::vector<uint16_t>& unknownRows) {
  std::vector<uint8_t> f(r::kReportFormatSize);
  ASSERT_TRUE(ReadReportFormat(kPagesSample, section, f.data()));
  const uint32_t d = r::kCompoundOffset;
  SetField<uint16_t>(f, d + offsetof(RPT_COMPOUND_DEFINITION, pageStyle), 3);
  SetField<uint16_t>(f, d + offsetof(RPT_COMPOUND_DEFINITION, unknownPageStyle), 1);
  const std::vector<uint8_t> targets = ColumnSet(targetRows), unknowns = ColumnSet(unknownRows);
  std::memcpy(f.data() + d + offsetof(RPT_COMPOUND_DEFINITION, targetColumns), targets.data(), targets.size());
  std::memcpy(f.data() + d + offsetof(RPT_COMPOUND_DEFINITION, unknownColumns), unknowns.data(), unknowns.size());
  ASSERT_TRUE(WriteReportFormat(kPagesSample, section, f.data()));
}

}  // namespace

// The detail style puts the compound's detail rows on a text-only page and
// on a report made from controls, as it does on the compound pages.
TEST_F(CompoundPages, TextOnlyPagesAndControlsReportsHoldTheDetailRows) {
  plan_.reportUnknowns = 1;
  plan_.removeIdentified = false;
  Quantitate(true);
  DetailStyleInDataFile(section_, {3, 56, 19}, {3, 57, 19});
  std::vector<uint8_t> header(r::kResultsHeaderSize);
  ASSERT_TRUE(RPTS_ReadResults(kPagesSample, header.data()));
  const int targets = r::CompoundStepCount(header.data());
  const int unknowns = r::UnidentifiedStepCount(header.data());
  ASSERT_GT(targets, 2);
  struct Case {
    bool target;
    int16_t index;
  };
  std::vector<Case> cases = {{true, 2}};
  if (unknowns > 0) cases.push_back({false, int16_t(targets)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<uint8_t> step(r::kResultStepSize);
    ASSERT_TRUE(RPTS_ReadResultStep(kPagesSample, uint16_t(c.index), step.data()));
    const std::string name(r::TextAt(step.data(), r::step::kName), strnlen(r::TextAt(step.data(), r::step::kName), r::step::kNameSize));
    const char* kind = c.target ? "Identified" : nullptr;
    auto holdsRows = [&](const std::vector<::Text>& texts) {
      EXPECT_TRUE(Has(texts, "Peak Name"));
      EXPECT_TRUE(Has(texts, name)) << name;
      EXPECT_TRUE(Has(texts, "Result Type"));
      if (kind) {
        EXPECT_TRUE(Has(texts, kind));
      }
      EXPECT_TRUE(Has(texts, c.target ? "Result Index" : "Peak Number"));
    };
    int16_t used = 0, lines = 0, columns = 0;
    HGLOBAL page = c.target ? RPTS_MakeTargetTextOnlyPage(kPagesSample, &prefs_, c.index, &used, &lines, &columns,
                                                          nullptr, 0, 0)
                            : RPTS_MakeUNIDTextOnlyPage(kPagesSample, &prefs_, c.index, &used, &lines, &columns,
                                                        nullptr, 0, 0);
    ASSERT_NE(page, nullptr);
    holdsRows(Play(page).texts);
    GlobalFree(page);
    DeleteFileA(kReports);
    char reports[MAX_PATH] = {};
    std::snprintf(reports, sizeof reports, "%s", kReports);
    ASSERT_EQ(c.target ? RPTS_MakeTargetReportFromControls(reports, &prefs_, kPagesSample, c.index, nullptr, nullptr,
                                                           nullptr, 0, 0)
                       : RPTS_MakeUNIDReportFromControls(reports, &prefs_, kPagesSample, c.index, nullptr, nullptr,
                                                         nullptr, 0, 0),
              1);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    holdsRows(pages[0]);
  }
  EXPECT_GT(unknowns, 0) << "no unidentified step to show";
}

namespace {

std::string Joined(const std::vector<std::vector<Text>>& pages) {
  std::string s;
  for (const auto& p : pages) {
    for (const Text& t : p) s += t.text + "\n";
    s += "--- page\n";
  }
  return s;
}

}  // namespace

// The standards' pages and a standard's text-only page under a failed read
// of a result step: the failure-free pages or a report not made; never the
// standards passed over as none, nor a page without its compound. Each try
// reads a fresh copy of the run, so the sweep reaches every step read.
TEST_F(CompoundPages, StandardsPagesAreWholeOrNotMadeUnderAFailedRead) {
  Quantitate(false);
  Definition(0, {1, 3});
  testing_support::FreshCopies copies(kPagesSample, "C:\\Data\\swept");
  const auto fresh = [&] {
    copies.Next();
    DeleteFileA(kReports);
  };
  // The stored pages, read with the plan lifted (it is in force in the
  // call); the reads the maker made stay counted for the sweep.
  const auto stored = [&](int32_t made) {
    testing_support::ReadTry t;
    t.failed = made == 0;
    if (t.failed) return t;
    const int64_t reads = win::faults::CountsSoFar().reads;
    const bool planned = win::faults::ReadFailurePlanned();
    win::faults::PlanReadFailure(0);
    t.output = Joined(Pages());
    if (planned) {
      win::faults::PlanReadFailure(0, INT64_MAX);
      for (int64_t i = 0; i < reads; ++i) win::faults::ReadAllowed(0, 0);
    }
    return t;
  };
  char reports[MAX_PATH] = {};
  std::snprintf(reports, sizeof reports, "%s", kReports);
  struct Case {
    const char* what;
    std::function<testing_support::ReadTry()> call;
  } cases[] = {
      {"standards' pages",
       [&] {
         return stored(RPTS_MakeISCompoundReports(kPagesMethod, section_, copies.c_str(), reports, &prefs_, 0, 0,
                                                  "SAMPLE.KMS", 0, 0));
       }},
      {"text-only page",
       [&] {
         testing_support::ReadTry t;
         int16_t used = 0, lines = 0, columns = 0;
         HGLOBAL page =
             RPTS_MakeTargetTextOnlyPage(copies.c_str(), &prefs_, 0, &used, &lines, &columns, "SAMPLE.KMS", 0, 0);
         t.failed = page == nullptr;
         if (page) {
           t.output = Joined({Play(page).texts});
           GlobalFree(page);
         }
         return t;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = testing_support::EveryReadFails(c.call, {1, 4096, 65536}, fresh);
    EXPECT_NE(whole.find("--- page"), std::string::npos);
  }
}

// A stored report format that could not be read is no format missing: no
// maker that reads it makes its report, page or file on the defaults. One
// not stored at all still gives the report on the defaults.
TEST_F(CompoundPages, AFormatThatCannotBeReadGivesNoReportOnTheDefaults) {
  plan_.reportUnknowns = 1;
  plan_.removeIdentified = false;
  Quantitate(false);
  Definition(3, {3, 18, 62});
  int16_t targets = 0;
  while (RPTS_IsTargetStepIndexEx(kPagesSample, targets) == 1) ++targets;
  ASSERT_GT(targets, 0);
  ASSERT_EQ(RPTS_IsUnidentifiedStepIndexEx(kPagesSample, targets), 1) << "no unidentified step to report";
  const char* const files[] = {kPagesMethod, kPagesSample};
  std::vector<std::vector<uint8_t>> kept;
  for (const char* file : files) {
    kept.emplace_back(r::kReportFormatSize);
    ASSERT_TRUE(ReadReportFormat(file, section_, kept.back().data())) << file;
  }
  char reports[MAX_PATH] = {};
  const auto fresh = [&] {
    DeleteFileA(kReports);
    std::snprintf(reports, sizeof reports, "%s", kReports);
  };
  // The one-step makers add their pages to a reports file that is there.
  const auto freshFile = [&] {
    fresh();
    CRptsFileHandler file(nullptr);
    return file.MakeThisNewFile(kReports) == 1;
  };
  struct Maker {
    const char* what;
    std::function<bool()> made;
  };
  const Maker makers[] = {
      {"compound reports",
       [&] {
         fresh();
         return RPTS_MakeCompoundReports(kPagesMethod, section_, kPagesSample, reports, &prefs_, 0, 0, nullptr, 0,
                                         0) != 0;
       }},
      {"sample report",
       [&] {
         fresh();
         return RPTS_MakeSampleReport(kPagesMethod, section_, kPagesSample, reports, &prefs_, 0, 0, nullptr, 0, 0) != 0;
       }},
      {"results check",
       [&] { return RPTS_CheckForResultsForCompoundReports(kPagesMethod, kPagesSample, section_, 1, 0, 0, 0) != 0; }},
      {"calibration block pages",
       [&] {
         fresh();
         return RPTS_MakeCalBlockReports(kPagesMethod, section_, kPagesSample, reports, 0) != 0;
       }},
      {"text-only page",
       [&] {
         int16_t used = 0, lines = 0, columns = 0;
         HGLOBAL page = RPTS_MakeTargetTextOnlyPage(kPagesSample, &prefs_, 0, &used, &lines, &columns, nullptr, 0, 0);
         if (page) GlobalFree(page);
         return page != nullptr;
       }},
      {"sample report text file",
       [&] {
         char out[MAX_PATH] = "C:\\Data\\sample.csv";
         DeleteFileA(out);
         return RPTS_MakeSampleReportASCIIFile(kPagesMethod, section_, kPagesSample, out, nullptr, 0, 0) != 0;
       }},
      {"calibration block text file",
       [&] {
         char out[MAX_PATH] = "C:\\Data\\block.out";  // no extension of a kind: the format's output format decides
         DeleteFileA(out);
         return RPTS_MakeCalBlockReportsASCIIFile(kPagesMethod, section_, kPagesSample, out) != 0;
       }},
      {"target compound report",
       [&] {
         return freshFile() && RPTS_MakeTargetCompoundReport(kPagesMethod, section_, kPagesSample, 0, reports, &prefs_,
                                                             nullptr, 0, 0) != 0;
       }},
      {"unidentified peak report",
       [&] {
         return freshFile() && RPTS_MakeUnidentifiedCompoundReport(kPagesMethod, section_, kPagesSample, targets,
                                                                   reports, &prefs_, nullptr, 0, 0) != 0;
       }},
  };
  enum class State { kStored, kAbsent, kDamaged };
  const struct {
    const char* what;
    State state;
    bool made;
  } states[] = {
      {"stored", State::kStored, true},
      {"not stored", State::kAbsent, true},
      {"stored and unreadable", State::kDamaged, false},
  };
  for (const auto& st : states) {
    SCOPED_TRACE(st.what);
    for (size_t i = 0; i < std::size(files); ++i) {
      if (st.state == State::kStored) {
        ASSERT_TRUE(WriteReportFormat(files[i], section_, kept[i].data()));
      } else if (st.state == State::kAbsent) {
        const orvik::FileClaim claim(files[i]);
        ASSERT_TRUE(DeleteSectionIfThere(files[i], section_)) << files[i];
      } else {
        const orvik::FileClaim claim(files[i]);
        HSECTION s = CreateSection(files[i], section_, nullptr);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(WriteSection(s, "DHT1 not a table", 16), 16u);
        ASSERT_TRUE(CloseSection(s));
      }
    }
    for (const Maker& m : makers) {
      SCOPED_TRACE(m.what);
      EXPECT_EQ(m.made(), st.made);
    }
  }
}

namespace {

// The whole report, or one that says it failed: made 0, or its last page
// ending with the termination line. A page stopped short in the middle of a
// report that went on and returned 1 is neither.
testing_support::ReadTry StoredReport(int32_t made, const std::vector<std::vector<Text>>& pages) {
  testing_support::ReadTry t;
  const auto stopped = [](const std::vector<Text>& p) {
    return std::any_of(p.begin(), p.end(), [](const Text& x) { return x.text.find("REPORT TERMINATED") == 0; });
  };
  t.failed = made == 0 || (!pages.empty() && stopped(pages.back()));
  t.output = Joined(pages);
  return t;
}

}  // namespace

// Every compound report maker and every page of it under a failed read,
// each try on a fresh copy of the run: the failure-free pages, or a report
// that says it failed. Never a compound whose page failed passed over, nor
// a page that lost its internal standard's lines to a read.
TEST_F(CompoundPages, CompoundReportsAreWholeOrSayTheyFailedUnderAFailedRead) {
  plan_.reportUnknowns = 1;
  plan_.removeIdentified = false;
  Quantitate(true);
  testing_support::FreshCopies copies(kPagesSample, "C:\\Data\\swept");
  const auto fresh = [&] {
    copies.Next();
    DeleteFileA(kReports);
  };
  char reports[MAX_PATH] = {};
  std::snprintf(reports, sizeof reports, "%s", kReports);
  using Maker = int32_t (*)(const char*, const char*, const char*, char*, STRUCT_REPORT_PREFS*, int32_t, int32_t,
                            const char*, int16_t, int16_t);
  struct Case {
    const char* what;
    uint16_t style;
    std::vector<uint16_t> rows;
    uint16_t kinds;
    Maker maker;
    const char* holds;  // a line of the failure-free pages
  } cases[] = {
      {"ion-ratio pages", 2, {3}, 1, RPTS_MakeTargetCompoundReports, "Internal Standard:  "},
      {"detail pages naming the standard", 3, {3, 18, 62}, 0x3F, RPTS_MakeCompoundReports, "IS Peak Name"},
      {"criteria pages", 0, {3}, 0x3F, RPTS_MakeCompoundReports, "Unidentified Compound Report for #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Definition(c.style, c.rows);
    std::vector<uint8_t> f(r::kReportFormatSize);
    ASSERT_TRUE(ReadReportFormat(kPagesMethod, section_, f.data()));
    SetField<uint16_t>(f, r::kCompoundOffset + 989, c.kinds);
    ASSERT_TRUE(WriteReportFormat(kPagesMethod, section_, f.data()));
    const std::string whole = testing_support::EveryReadFails(
        [&] {
          const int32_t made = c.maker(kPagesMethod, section_, copies.c_str(), reports, &prefs_, 0, 0, "SAMPLE.KMS", 0, 0);
          return StoredReport(made, PagesUnplanned());
        },
        {1, 4096, 65536}, fresh);
    EXPECT_NE(whole.find(c.holds), std::string::npos) << whole;
    EXPECT_EQ(whole.find("REPORT TERMINATED"), std::string::npos) << whole;
  }
}

// The report of one step, and which kind of step an index is, under a
// failed read, each try on a fresh copy of the run: the failure-free pages
// and answers, or a failure (a report not made or ended with the
// termination line, an answer of -1); never results that could not be read
// taken for a step of another kind or for no step at all.
TEST_F(CompoundPages, OneStepsReportAndItsKindAreWholeOrFailUnderAFailedRead) {
  plan_.reportUnknowns = 1;
  plan_.removeIdentified = false;
  Quantitate(false);
  int16_t targets = 0;
  while (RPTS_IsTargetStepIndexEx(kPagesSample, targets) == 1) ++targets;
  ASSERT_GT(targets, 1);
  ASSERT_EQ(RPTS_IsTargetStepIndexEx(kPagesSample, targets), 0);
  ASSERT_EQ(RPTS_IsUnidentifiedStepIndexEx(kPagesSample, targets), 1) << "no unidentified step to report";
  testing_support::FreshCopies copies(kPagesSample, "C:\\Data\\swept");
  // The one-step makers add their pages to a reports file that is there.
  const auto fresh = [&] {
    copies.Next();
    DeleteFileA(kReports);
    CRptsFileHandler file(nullptr);
    EXPECT_EQ(file.MakeThisNewFile(kReports), 1);
  };
  char reports[MAX_PATH] = {};
  std::snprintf(reports, sizeof reports, "%s", kReports);
  // The stored pages read with every plan lifted, a read planned to fail
  // alone as well; the reads the maker made stay counted for the sweep.
  const auto stored = [](int32_t made) {
    const int64_t reads = win::faults::CountsSoFar().reads;
    const bool planned = win::faults::ReadFailurePlanned();
    win::faults::PlanReadFailureOnce(0);
    win::faults::PlanReadFailure(0);
    const auto pages = Pages();
    if (planned) {
      win::faults::PlanReadFailure(0, INT64_MAX);
      for (int64_t i = 0; i < reads; ++i) win::faults::ReadAllowed(0, 0);
    }
    return StoredReport(made, pages);
  };
  struct Case {
    const char* what;
    std::function<testing_support::ReadTry()> call;
    const char* holds;  // in the failure-free output
  } cases[] = {
      {"kinds of steps",
       [&] {
         const int32_t answers[] = {RPTS_IsTargetStepIndexEx(copies.c_str(), 1),
                                    RPTS_IsTargetStepIndexEx(copies.c_str(), targets),
                                    RPTS_IsUnidentifiedStepIndexEx(copies.c_str(), targets),
                                    RPTS_IsUnidentifiedStepIndexEx(copies.c_str(), 0),
                                    RPTS_HaveAnyStepsEx(copies.c_str())};
         testing_support::ReadTry t;
         for (int32_t a : answers) {
           t.failed = t.failed || a < 0;
           t.output += std::to_string(a) + " ";
         }
         return t;
       },
       "1 0 1 0 1 "},
      {"target compound report",
       [&] {
         const int32_t made = RPTS_MakeTargetCompoundReport(kPagesMethod, section_, copies.c_str(), 1, reports,
                                                            &prefs_, "SAMPLE.KMS", 0, 0);
         return stored(made);
       },
       "--- page"},
      {"unidentified peak report",
       [&] {
         const int32_t made = RPTS_MakeUnidentifiedCompoundReport(kPagesMethod, section_, copies.c_str(), targets,
                                                                  reports, &prefs_, "SAMPLE.KMS", 0, 0);
         return stored(made);
       },
       "--- page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool onlyThatRead : {false, true}) {
      const std::string whole =
          testing_support::EveryReadFails(c.call, {1, 4096, 65536}, fresh, true, onlyThatRead);
      EXPECT_NE(whole.find(c.holds), std::string::npos) << whole;
      EXPECT_EQ(whole.find("REPORT TERMINATED"), std::string::npos) << whole;
    }
  }
  // The old answers stay two-way: no step of any kind when unread.
  EXPECT_FALSE(RPTS_HaveAnySteps("C:\\Data\\NONE.KMS"));
  EXPECT_EQ(RPTS_HaveAnyStepsEx("C:\\Data\\NONE.KMS"), 0);
  EXPECT_EQ(RPTS_IsTargetStepIndexEx("C:\\Data\\NONE.KMS", 0), 0);
}

// The text-only page and the results table of a compound measured against
// an internal standard: a failed read of the standard's step fails them,
// never leaves its lines out.
TEST_F(CompoundPages, TheStandardsLinesAreWholeOrTheirPageFailsUnderAFailedRead) {
  Quantitate(false);
  DetailStyleInDataFile(section_, {3, 18, 62}, {3, 18});
  std::vector<uint8_t> step(r::kResultStepSize), standard(r::kResultStepSize);
  ASSERT_TRUE(RPTS_ReadResultStep(kPagesSample, 2, step.data()));
  ASSERT_TRUE(RPTS_ReadISResultStep(kPagesSample, step.data(), standard.data()));
  const std::string name(r::TextAt(standard.data(), r::step::kName),
                         strnlen(r::TextAt(standard.data(), r::step::kName), r::step::kNameSize));
  ASSERT_FALSE(name.empty());
  testing_support::FreshCopies copies(kPagesSample, "C:\\Data\\swept");
  const std::vector<uint8_t> set = ColumnSet({3, 18, 62});
  struct Case {
    const char* what;
    std::function<testing_support::ReadTry()> call;
  } cases[] = {
      {"text-only page",
       [&] {
         testing_support::ReadTry t;
         int16_t used = 0, lines = 0, columns = 0;
         HGLOBAL page =
             RPTS_MakeTargetTextOnlyPage(copies.c_str(), &prefs_, 2, &used, &lines, &columns, "SAMPLE.KMS", 0, 0);
         t.failed = page == nullptr;
         if (page) {
           t.output = Joined({Play(page).texts});
           GlobalFree(page);
         }
         return t;
       }},
      {"results table",
       [&] {
         testing_support::ReadTry t;
         STRUCT_WORK_FILE* wf = MakeWorkFileStruct(copies.c_str(), 0);
         t.failed = wf == nullptr;
         if (!wf) return t;
         BOOL written = FALSE;
         const auto lines = report_text::Render([&](CReportOutput* out) {
           written = RPTS_WriteColumnResultsTable(out, wf, 0x3F, set.data(), 1, 0, 3, 0, 0, 400);
         });
         FreeWorkFileStruct(wf);
         t.failed = !written;
         for (const auto& l : lines) t.output += l + "\n";
         return t;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = testing_support::EveryReadFails(c.call, {1, 4096, 65536}, [&] { copies.Next(); });
    EXPECT_NE(whole.find(name), std::string::npos) << whole;
  }
}

// The results tables of a run with qualifier ions and unidentified peaks,
// alone and in the sample report's body: every row and qualifier line, or
// a table (and body) that failed; never one ended early by a step or
// qualifier record that could not be read, nor one (or a data-file grid)
// written on past a read that failed alone, or a look that could not tell.
TEST_F(CompoundPages, ResultTablesAreWholeOrFailUnderAFailedRead) {
  plan_.reportUnknowns = 1;
  plan_.removeIdentified = false;
  Quantitate(true);
  testing_support::FreshCopies copies(kPagesSample, "C:\\Data\\swept");
  const std::vector<uint8_t> set = ColumnSet({3, 5, 6});
  // A table written to a text report from a fresh work file of the copy.
  const auto table = [&](const std::function<BOOL(CReportOutput*, STRUCT_WORK_FILE*)>& write) {
    testing_support::ReadTry t;
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(copies.c_str(), 0);
    t.failed = wf == nullptr;
    if (!wf) return t;
    BOOL written = FALSE;
    const auto lines = report_text::Render([&](CReportOutput* out) { written = write(out, wf); });
    FreeWorkFileStruct(wf);
    t.failed = !written;
    for (const auto& l : lines) t.output += l + "\n";
    return t;
  };
  std::vector<uint8_t> format(r::kReportFormatSize);
  ASSERT_TRUE(ReadReportFormat(kPagesMethod, section_, format.data()));
  const auto body = [&] {
    return table([&](CReportOutput* out, STRUCT_WORK_FILE* wf) {
      std::snprintf(out->DisplayFileName, sizeof out->DisplayFileName, "SAMPLE.KMS");  // not the copy's name
      RPTS_WriteSampleReportBody(out, wf, format.data(), 0, 400, 1);
      return BOOL(out->Ok != 0);
    });
  };
  // A table written with every look whether a section is there unable to
  // tell, as when the store's index cannot be read: a record that did not
  // open is then one that may be there.
  using Write = std::function<BOOL(CReportOutput*, STRUCT_WORK_FILE*)>;
  const auto looksFail = [](const Write& write) -> Write {
    return [write](CReportOutput* out, STRUCT_WORK_FILE* wf) {
      win::faults::PlanLookupFailure(1);
      const BOOL written = write(out, wf);
      win::faults::PlanLookupFailure(0);
      return written;
    };
  };
  struct Case {
    const char* what;
    std::function<testing_support::ReadTry()> call;
    bool onlyThatRead = false;  // the reads after the failed one succeed
  } cases[] = {
      {"target table",
       [&] {
         return table([](CReportOutput* out, STRUCT_WORK_FILE* wf) {
           return RPTS_WriteTargetCompoundTable(out, wf, 0x3F, 1, 3, 1, 1);
         });
       }},
      {"unidentified table",
       [&] {
         return table([](CReportOutput* out, STRUCT_WORK_FILE* wf) {
           return RPTS_WriteUnidentifiedPeakTable(out, wf, 0x3F, 3, 1, 1);
         });
       }},
      {"column table",
       [&] {
         return table([&](CReportOutput* out, STRUCT_WORK_FILE* wf) {
           return RPTS_WriteColumnResultsTable(out, wf, 0x3F, set.data(), 1, 1, 3, 0, 0, 400);
         });
       }},
      {"sample report body", body},
      {"sample report body, one read failing", body, true},
      {"target table, one read failing",
       [&] {
         return table([](CReportOutput* out, STRUCT_WORK_FILE* wf) {
           return RPTS_WriteTargetCompoundTable(out, wf, 0x3F, 1, 3, 1, 1);
         });
       },
       true},
      {"target table, one read failing, looks unable to tell",
       [&] {
         return table(looksFail([](CReportOutput* out, STRUCT_WORK_FILE* wf) {
           return RPTS_WriteTargetCompoundTable(out, wf, 0x3F, 1, 3, 1, 1);
         }));
       },
       true},
      {"column table, one read failing",
       [&] {
         return table([&](CReportOutput* out, STRUCT_WORK_FILE* wf) {
           return RPTS_WriteColumnResultsTable(out, wf, 0x3F, set.data(), 1, 1, 3, 0, 0, 400);
         });
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole =
        testing_support::EveryReadFails(c.call, {1, 4096, 65536}, [&] { copies.Next(); }, true, c.onlyThatRead);
    EXPECT_FALSE(whole.empty());
  }
}
