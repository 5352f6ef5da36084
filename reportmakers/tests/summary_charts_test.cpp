// The batch summary and its control charts: the statistics of a batch of
// quantitated runs against an independent computation over the same
// results, and the charts' limits, points and exported values.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/preference_records.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "quant/summary_reports.h"
#include "quant/tests/quant_run_support.h"
#include "quant/tests/quant_test_support.h"
#include "reportmakers/control_charts.h"
#include "reportmakers/report_format_section.h"
#include "reportmakers/summary_report.h"
#include "reportmakers/tests/summary_truth.h"
#include "reportpages/msr_functions.h"
#include "reportpages/reports_file.h"
#include "reportpages/tests/page_records.h"
#include "testing/locale_numbers.h"
#include "testing/workstation_root.h"
#include "win/win_faults.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "testing/golden_png.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "testing/not_a_number_text.h"
#include "holbrin/holbrin.h"
#include "testing/long_paths.h"

namespace {

namespace r = kelt::reports;

template <class T>
void SetField(std::vector<uint8_t>& f, uint32_t at, T v) {
  std::memcpy(f.data() + at, &v, sizeof v);
}

std::string ReadText(const char* path) {
  std::ifstream in(win::paths::ToHost(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fields of a tab-separated line, quotes taken off.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    out.push_back(field);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// A printed number (grouping commas, "%" and blanks dropped).
double Number(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '%' || c == ' '; }),
             text.end());
  return std::strtod(text.c_str(), nullptr);
}

struct Stats {
  int rows = 0;  // every row of the group, missing ones too
  int n = 0;
  double mean = 0, sd = 0, rsd = 0, min = 0, max = 0;
};

// Mean, sample standard deviation and relative deviation, worked out apart
// from the report (two passes in long double).
Stats Of(const std::vector<double>& v) {
  Stats s;
  s.n = int(v.size());
  if (v.empty()) return s;
  long double sum = 0;
  for (double x : v) sum += x;
  const long double mean = sum / v.size();
  long double sq = 0;
  for (double x : v) sq += (x - mean) * (x - mean);
  s.mean = double(mean);
  s.sd = v.size() > 1 ? double(std::sqrt(sq / (v.size() - 1))) : 0;
  s.rsd = s.mean != 0 ? s.sd / s.mean * 100 : 0;
  s.min = *std::min_element(v.begin(), v.end());
  s.max = *std::max_element(v.begin(), v.end());
  return s;
}

constexpr char kMethod[] = "C:\\Data\\QUANT.MTH";
constexpr char kBatch[] = "C:\\Data\\BATCH.SEQ";

class BatchSummary : public quant_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    plan_.reportUnknowns = 0;
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kMethod, design_, plan_, &method_));
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kMethod, design_, method_, "C:\\Data", plan_.levels));
    for (int l = 1; l <= 3; ++l) files_.push_back("C:\\Data\\CAL" + std::to_string(l) + ".KMS");
  }
  void Sample(const std::string& path, std::vector<double> amounts, uint32_t seed) {
    ASSERT_TRUE(quant_run::QuantitatedSample(path, design_, method_, kMethod, std::move(amounts), seed));
    files_.push_back(path);
  }
  // The method's report format: the summary and chart exports of every
  // run type, grouped by compound, statistics of all four values.
  void Format(int16_t exportKind = 1) {
    char section[32] = {};
    ASSERT_TRUE(KELT_GetMSReportsMethodSectionFromKMSFile(files_.back().c_str(), section));
    std::vector<uint8_t> f(sizeof(STRUCT_REPORT_FORMAT), 0);
    ASSERT_TRUE(ReadReportFormat(kMethod, section, f.data()) || ResetReportFormat(f.data()));
    SetField<int16_t>(f, 16, 0);
    SetField<int16_t>(f, 18, 1);
    SetField<int16_t>(f, 20, 0);
    SetField<int16_t>(f, 22, 1);
    SetField<int16_t>(f, 24, exportKind);  // 1 tab-separated
    SetField<int16_t>(f, 30, 3);
    for (uint32_t k = 0; k < 3; ++k) SetField<int16_t>(f, 2739 + 2 * k, 1);
    SetField<int16_t>(f, 2745, 0);
    SetField<int16_t>(f, 2747, 1);
    SetField<int16_t>(f, 2749, 2);
    SetField<int16_t>(f, 2751, 19);
    SetField<int16_t>(f, 2753, 0);
    for (uint32_t k = 0; k < 4; ++k) SetField<int16_t>(f, 2796 + 2 * k, 1);
    SetField<int16_t>(f, 2845, 1);  // chart the amounts
    SetField<int16_t>(f, 2847, 0);
    SetField<uint16_t>(f, 2851, 4);
    ASSERT_TRUE(WriteReportFormat(kMethod, section, f.data()));
    ASSERT_TRUE(msfix::WriteRecalcFile(kBatch, files_));
    ASSERT_TRUE(WriteReportFormat(kBatch, section, f.data()));
  }
  // Writes a sample ID into a quantitated run's results, all its bytes.
  static void SetSampleId(const std::string& file, const char* id) {
    ASSERT_TRUE(ClaimFileChange(file.c_str()));  // as another program writes
    HSECTION s = OpenTolResults(file.c_str());
    ASSERT_NE(s, nullptr);
    auto header = std::make_unique<STRUCT_RESULTS_HEADER>();
    ASSERT_TRUE(ReadTolResults(s, header.get()));
    std::memset(header->options + OPTIONS_SAMPLE_ID, 0, OPTIONS_SAMPLE_ID_SIZE);
    std::memcpy(header->options + OPTIONS_SAMPLE_ID, id, std::min<size_t>(std::strlen(id), OPTIONS_SAMPLE_ID_SIZE));
    ASSERT_TRUE(WriteTolResults(s, header.get()));
    EXPECT_TRUE(CloseSection(s));
    ReleaseFileChange(file.c_str());
  }
  quant_run::Design design_;
  quant_run::MethodPlan plan_;
  msfix::DHTruth method_;
  std::vector<std::string> files_;
};

// The summary succeeds only when every export it was asked for took its
// file's place: an export left from before (read-only here) is no success,
// whichever of the two it is, and the other one does not hide it.
TEST_F(BatchSummary, AnExportThatCannotBeReplacedFailsTheSummary) {
  Sample("C:\\Data\\S1.KMS", {10, 10, 10, 10}, 21);
  Sample("C:\\Data\\S2.KMS", {11, 9, 10.5, 9.5}, 22);
  Format();
  auto generate = [&] {
    char out[MAX_PATH] = {};
    return MORVEX_Ex_GenerateSummaryReport(kBatch, 0, int32_t(files_.size()) - 1, kMethod, 0, out, nullptr, 0, 0, 0,
                                           0);
  };
  ASSERT_EQ(generate(), 1);
  std::vector<std::string> exports;
  for (const auto& e : std::filesystem::directory_iterator(win::paths::ToHost("C:\\Data"))) {
    const std::string name = e.path().filename().string();
    if (name.find("-MSSum") != std::string::npos || name.find("-MSChart") != std::string::npos)
      exports.push_back(e.path().string());
  }
  ASSERT_EQ(exports.size(), 2u);
  for (const std::string& stale : exports) {
    SCOPED_TRACE(stale);
    WriteHostPath(stale, "an export of another batch\r\n");
    std::filesystem::permissions(stale, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                            std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(generate(), 0);
    EXPECT_EQ(ReadHostPath(stale), "an export of another batch\r\n");
    std::filesystem::permissions(stale, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(generate(), 1);
    EXPECT_NE(ReadHostPath(stale), "an export of another batch\r\n");
  }
}

// A sample ID that fills its 20 characters is written whole into the text
// and the comma-separated summary, so two IDs that differ only in their
// last character stay two.
TEST_F(BatchSummary, ATwentyCharacterSampleIdIsWrittenWhole) {
  Sample("C:\\Data\\S1.KMS", {10, 10, 10, 10}, 21);
  Sample("C:\\Data\\S2.KMS", {11, 9, 10.5, 9.5}, 22);
  SetSampleId(files_[3], "River intake 2024-BX");
  SetSampleId(files_[4], "River intake 2024-BY");
  for (int16_t kind : {1, 0}) {
    SCOPED_TRACE(kind == 1 ? "tab-separated" : "comma-separated");
    Format(kind);
    char out[MAX_PATH] = {};
    ASSERT_EQ(MORVEX_Ex_GenerateSummaryReport(kBatch, 0, int32_t(files_.size()) - 1, kMethod, 0, out, nullptr, 0, 0,
                                              0, 0),
              1);
    const std::string name = kind == 1 ? "C:\\Data\\BATCH-MSSum.txt" : "C:\\Data\\BATCH-MSSum.csv";
    int x = 0, y = 0, cut = 0;
    for (const std::string& line : Lines(ReadText(name.c_str()))) {
      x += line.find("River intake 2024-BX") != std::string::npos;
      y += line.find("River intake 2024-BY") != std::string::npos;
      cut += line.find("River intake 2024-B\t") != std::string::npos ||
             line.find("River intake 2024-B\"") != std::string::npos ||
             line.find("River intake 2024-B,") != std::string::npos;
    }
    EXPECT_GT(x, 0);
    EXPECT_EQ(x, y);  // one row each of the same compounds
    EXPECT_EQ(cut, 0);
  }
}

// A batch entry is read whole or not at all: one that fills its path field
// with no end gets an error row that says why, never the rows of the run
// its first 259 characters name.
TEST_F(BatchSummary, AnEntryFillingItsFieldIsAnErrorRowNotAnotherRun) {
  Sample("C:\\Data\\S1.KMS", {10, 10, 10, 10}, 21);
  Format();
  const std::string run = long_paths::Read("C:\\Data\\S1.KMS");
  for (size_t n : {258u, 259u, 260u}) {
    SCOPED_TRACE(n);
    const std::string entry = long_paths::Exact("C:\\Data\\", n, ".kms");
    long_paths::Write(entry.substr(0, 259), run);
    if (n <= 259) long_paths::Write(entry, run);
    HDHTABLE list = OpenRecalcList(kBatch);
    ASSERT_NE(list, nullptr);
    DH_RECALC_LIST_ENTRY e{};
    ASSERT_TRUE(GetDHRecord(list, 3, &e));
    std::memset(e.path, 0, sizeof e.path);
    std::memcpy(e.path, entry.data(), std::min(entry.size(), sizeof e.path));
    ASSERT_TRUE(PutDHRecord(list, 3, &e));
    CloseRecalcList(list);
    char out[MAX_PATH] = {};
    ASSERT_EQ(MORVEX_Ex_GenerateSummaryReport(kBatch, 0, 3, kMethod, 0, out, nullptr, 0, 0, 0, 0), 1);
    int named = 0, refused = 0;
    for (const std::string& line : Lines(ReadText("C:\\Data\\BATCH-MSSum.txt"))) {
      named += line.find(std::string(40, 'L')) != std::string::npos;
      refused += line.find("The path stored in entry 4 has no end within its field.") != std::string::npos;
    }
    EXPECT_EQ(named > 0, n <= 259);
    EXPECT_EQ(refused > 0, n > 259);
  }
}

TEST_F(BatchSummary, EveryStatisticMatchesAnIndependentComputation) {
  // Five analysis runs: three near 10, one without its second analyte,
  // one far above the others (out of control).
  Sample("C:\\Data\\S1.KMS", {10, 10, 10, 10}, 21);
  Sample("C:\\Data\\S2.KMS", {11, 9, 10.5, 9.5}, 22);
  Sample("C:\\Data\\S3.KMS", {9, 11, 9.5, 10.5}, 23);
  Sample("C:\\Data\\S4.KMS", {10, 0, 10, 10}, 24);
  Sample("C:\\Data\\S5.KMS", {35, 35, 35, 35}, 25);
  Format();
  char out[MAX_PATH] = {};
  ASSERT_EQ(MORVEX_Ex_GenerateSummaryReport(kBatch, 0, int32_t(files_.size()) - 1, kMethod, 0, out, nullptr, 0, 0,
                                            0, 0),
            1);

  // The truth: every compound step of every run, read from the results.
  struct Values {
    int rows = 0;
    std::vector<double> v[4];  // retention time, area, height, amount
    summary_truth::Amounts amounts;  // what the statistics take
  };
  std::map<std::string, Values> truth;
  int missing = 0;
  for (const std::string& file : files_) {
    for (const STRUCT_RESULT_STEP& s : quant_run::ReadSteps(file.c_str())) {
      if (s.kind < 0 || s.kind > 3) continue;
      Values& g = truth[quant_run::StepName(s)];
      ++g.rows;
      if (s.kind == 1) {
        ++missing;
        continue;
      }
      g.v[0].push_back(s.retentionTime);
      g.v[1].push_back(s.area);
      g.v[2].push_back(s.height);
      if (s.amount >= 0) g.v[3].push_back(s.amount);
      g.amounts.Add(s);
    }
  }
  ASSERT_GE(truth.size(), 4u);
  EXPECT_GE(missing, 1) << "the run without its analyte reports it missing";

  // The report: its rows and statistics lines per group.
  const std::vector<std::string> lines = Lines(ReadText("C:\\Data\\BATCH-MSSum.txt"));
  ASSERT_FALSE(lines.empty());
  struct Printed {
    int rows = 0;
    std::vector<double> v[4];
    std::vector<std::string> stats[3];
  };
  std::map<std::string, Printed> printed;
  std::string group;
  for (const std::string& line : lines) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() >= 15 && f[0].empty() && !f[1].empty() && std::isdigit(static_cast<unsigned char>(f[1].back()))) {
      group = f[7];
      Printed& p = printed[group];
      ++p.rows;
      if (f[8] == "Missing") continue;
      p.v[0].push_back(Number(f[9]));
      p.v[1].push_back(Number(f[10]));
      p.v[2].push_back(Number(f[11]));
      if (f[12] != "  " && !f[12].empty()) p.v[3].push_back(Number(f[12]));
    } else if (f.size() >= 13 && (f[8] == "Average:" || f[8] == "Std. Deviation:" || f[8] == "Rel. Std. Deviation:")) {
      const int k = f[8] == "Average:" ? 0 : f[8] == "Std. Deviation:" ? 1 : 2;
      printed[group].stats[k] = {f[9], f[10], f[11], f[12]};
    }
  }
  ASSERT_EQ(printed.size(), truth.size());
  // Print precision of each value: retention time, area, height, amount
  // (areas and heights to four significant digits, large amounts to
  // whole units).
  const double meanTol[4] = {6e-4, 0.6, 0.6, 6e-4}, sdTol[4] = {6e-5, 0.06, 0.06, 6e-5};
  const double relTol[4] = {1e-6, 5e-4, 5e-4, 1e-5};
  for (const auto& [name, t] : truth) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(printed.count(name));
    const Printed& p = printed.at(name);
    EXPECT_EQ(p.rows, t.rows);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const Stats want = Of(t.v[k]);
      const Stats rows = Of(p.v[k]);
      const Stats averaged = k == 3 ? Of(t.amounts.Averaged()) : want;
      EXPECT_EQ(rows.n, want.n);
      // Minimum and maximum of the printed rows are the results'.
      EXPECT_NEAR(rows.min, want.min, meanTol[k] + relTol[k] * std::fabs(want.min));
      EXPECT_NEAR(rows.max, want.max, meanTol[k] + relTol[k] * std::fabs(want.max));
      ASSERT_EQ(p.stats[0].size(), 4u);
      EXPECT_NEAR(Number(p.stats[0][k]), averaged.mean, meanTol[k] + relTol[k] * std::fabs(averaged.mean));
      EXPECT_NEAR(Number(p.stats[1][k]), averaged.sd, sdTol[k] + 1e-6 * averaged.sd);
      EXPECT_NEAR(Number(p.stats[2][k]), averaged.rsd, 6e-5 + 1e-6 * averaged.rsd);
    }
  }

  // The chart export keeps every amount its group's statistics take, the
  // out-of-control one included, and those only: calibration rows in
  // response-factor units and a run's raw counts are not charted.
  const std::vector<std::string> chart = Lines(ReadText("C:\\Data\\BATCH-MSChart.txt"));
  std::vector<double> exported, averaged;
  for (const std::string& line : chart) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 4 || f[0].empty()) continue;
    exported.push_back(Number(f[0]));
  }
  for (const auto& [name, t] : truth)
    for (double v : t.amounts.Averaged()) averaged.push_back(v);
  std::sort(exported.begin(), exported.end());
  std::sort(averaged.begin(), averaged.end());
  ASSERT_EQ(exported.size(), averaged.size());
  for (size_t i = 0; i < exported.size(); ++i) EXPECT_NEAR(exported[i], averaged[i], 6e-4) << i;
  EXPECT_GE(exported.back(), 35.0);
}

// Rows made by hand: a group of three run names, a sample ID prefix.
STRUCT_SUMMARY_ROW Row(uint16_t line, const char* name, float amount, float area, const char* file) {
  STRUCT_SUMMARY_ROW r{};
  r.line = line;
  std::snprintf(r.path, sizeof r.path, "%s", file);
  std::snprintf(r.sampleId, sizeof r.sampleId, "QC-%u", unsigned(line));
  r.injection = 1;
  r.compoundNumber = 2;
  r.runType = 2;
  r.level = 0x1000;
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.retentionTime = 5.0f + 0.001f * line;
  r.area = area;
  r.height = area / 10;
  r.amount = amount;
  std::snprintf(r.units, sizeof r.units, "ng");
  r.mark = ' ';
  return r;
}

std::vector<uint8_t> ChartFormat(int16_t value, int16_t limits, uint16_t percent, uint16_t perPage) {
  std::vector<uint8_t> f(sizeof(STRUCT_REPORT_FORMAT), 0);
  ResetReportFormat(f.data());
  SetField<int16_t>(f, 24, 1);
  SetField<int16_t>(f, 30, 2);
  SetField<int16_t>(f, 2745, 0);
  SetField<int16_t>(f, 2747, 4);
  SetField<int16_t>(f, 2749, 4);
  SetField<int16_t>(f, 2753, 0);
  std::memcpy(f.data() + 2804, "QC amounts", 11);
  SetField<int16_t>(f, 2845, value);
  SetField<int16_t>(f, 2847, limits);
  SetField<uint16_t>(f, 2849, percent);
  SetField<uint16_t>(f, 2851, perPage);
  return f;
}

class Charts : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    CreateDirectoryA("C:\\TEMP", nullptr);
    const float amounts[] = {10.1f, 9.8f, 10.3f, 9.9f, 10.0f, 10.2f, 0.0f, 9.7f, 10.1f, 10.0f};
    for (int i = 0; i < 10; ++i) {
      const std::string file = "C:\\Data\\RUN" + std::to_string(i % 7) + ".KMS";
      rows_.push_back(Row(uint16_t(i + 1), "Anthracene", amounts[i], 1.0e6f + 1e4f * float(i), file.c_str()));
    }
    rows_.push_back(Row(11, "Pyrene", 4.0f, 5e5f, "C:\\Data\\RUN9.KMS"));
    rows_.push_back(Row(12, "Pyrene", -1.0f, 5e5f, "C:\\Data\\RUN10.KMS"));  // no amount
    for (auto& r : rows_) view_.push_back(&r);
  }
  STRUCT_SUMMARY_ROW_LIST List() { return {int32_t(view_.size()), view_.data()}; }
  std::vector<STRUCT_SUMMARY_ROW> rows_;
  std::vector<STRUCT_SUMMARY_ROW*> view_;
};

TEST(ChartLimits, FollowTheLimitKindAndFallBackWhenThereIsNoSpread) {
  const double spread[] = {9, 10, 11};  // mean 10, SD 1
  const double one[] = {4};
  const double zero[] = {0};
  const double same[] = {3, 3, 3};
  struct Case {
    const double* v;
    int n;
    int16_t kind;
    uint16_t percent;
    double lower, upper;
    const char* label;
  } cases[] = {
      {spread, 3, 0, 0, 8, 12, "+/- 2 Std. Dev."},
      {spread, 3, 1, 0, 7, 13, "+/- 3 Std. Dev."},
      {spread, 3, 2, 20, 8, 12, "+/- 20%"},
      {one, 1, 0, 0, 0, 8, "+/- 1 Average"},
      {zero, 1, 1, 0, -1, 1, "+/- 1.0"},
      {same, 3, 0, 0, 0, 6, "+/- 1 Average"},
  };
  for (const Case& c : cases) {
    const r::ChartLimits l = r::ComputeChartLimits(c.v, c.n, c.kind, c.percent);
    EXPECT_NEAR(l.lower, c.lower, 1e-12) << c.label;
    EXPECT_NEAR(l.upper, c.upper, 1e-12) << c.label;
    EXPECT_EQ(l.label, c.label);
  }
}

TEST(ChartLimits, StayFiniteAndApartForValuesNearTheLargestDouble) {
  // A damaged results file: sums and spreads of these overflow a double.
  const double huge[] = {1.7e308, 1.79e308, -1.7e308, 1.75e308};
  const double alike[] = {1.7e308, 1.7e308};
  const double lone[] = {1.7e308};
  struct Case {
    const double* v;
    int n;
    int16_t kind;
    uint16_t percent;
  } cases[] = {{huge, 4, 0, 0}, {huge, 4, 1, 0}, {huge, 4, 2, 50}, {huge, 4, 2, 0}, {alike, 2, 2, 0}, {lone, 1, 0, 0}};
  for (const Case& c : cases) {
    const r::ChartLimits l = r::ComputeChartLimits(c.v, c.n, c.kind, c.percent);
    EXPECT_TRUE(std::isfinite(l.average) && std::isfinite(l.lower) && std::isfinite(l.upper)) << l.label;
    EXPECT_LT(l.lower, l.upper) << l.label;
    EXPECT_LE(l.lower, l.average) << l.label;
    EXPECT_GE(l.upper, l.average) << l.label;
  }
}

TEST(ChartLimits, EveryChartsPerPageValueHasALayout) {
  struct Case {
    uint16_t perPage;
    int columns, rows;
  } cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 2, 2}, {6, 3, 2}, {8, 4, 2}, {10, 5, 2}, {12, 4, 3},
               {0, 1, 1}, {5, 1, 1}, {7, 1, 1}, {11, 1, 1}, {65535, 1, 1}};
  for (const Case& c : cases) {
    int columns = 0, rows = 0;
    r::ChartGrid(c.perPage, &columns, &rows);
    EXPECT_EQ(columns, c.columns) << c.perPage;
    EXPECT_EQ(rows, c.rows) << c.perPage;
  }
}

TEST_F(Charts, TheTextFileKeepsEveryValueAndItsLimits) {
  const auto format = ChartFormat(1, 0, 0, 4);
  char name[MAX_PATH] = "C:\\Data\\charts.txt";
  const STRUCT_SUMMARY_ROW_LIST list = List();
  EXPECT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()), 0);
  const std::vector<std::string> lines = Lines(ReadText(name));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Fields(lines[1]), std::vector<std::string>{"Chart Data"});
  std::vector<std::vector<std::string>> anthracene, pyrene;
  std::vector<std::vector<std::string>>* into = nullptr;
  for (size_t i = 3; i < lines.size(); ++i) {
    const auto f = Fields(lines[i]);
    if (f.size() == 1 && f[0] == "Anthracene") into = &anthracene;
    else if (f.size() == 1 && f[0] == "Pyrene") into = &pyrene;
    else if (into && f.size() == 4) into->push_back(f);
  }
  ASSERT_EQ(anthracene.size(), 10u);
  // The zero is out of control and still exported as 0.
  std::vector<double> v;
  for (const auto& f : anthracene) v.push_back(Number(f[0]));
  EXPECT_EQ(anthracene[6][0], "0.00");
  const Stats s = Of(v);
  for (const auto& f : anthracene) {
    EXPECT_NEAR(Number(f[1]), s.mean, 0.006);
    EXPECT_NEAR(Number(f[2]), s.mean - 2 * s.sd, 0.006);
    EXPECT_NEAR(Number(f[3]), s.mean + 2 * s.sd, 0.006);
  }
  EXPECT_LT(v[6], Number(anthracene[6][2]));
  // A row without an amount has no value; the one amount makes the limits.
  ASSERT_EQ(pyrene.size(), 2u);
  EXPECT_EQ(pyrene[0][0], "4.00");
  EXPECT_EQ(pyrene[1][0], "");
  EXPECT_EQ(pyrene[0][2], "0.00");
  EXPECT_EQ(pyrene[0][3], "8.00");
}

// A compound the run missed has no time, amount or area: its chart leaves
// it out of the limits, as the summary leaves it out of the statistics.
TEST_F(Charts, AMissingRunIsNoPointOfTheChart) {
  rows_.clear();
  view_.clear();
  const float amounts[] = {19.0f, 15.0f, 0.0f, 14.5f, 19.2f};
  for (int i = 0; i < 5; ++i) {
    rows_.push_back(Row(uint16_t(i + 1), "Compound 4", amounts[i], 1e5f * float(i + 1), "C:\\Data\\Q.KMS"));
    if (i == 2) rows_.back().resultType = 1, rows_.back().retentionTime = 6.5f;  // missing, at its expected time
  }
  for (auto& r : rows_) view_.push_back(&r);
  // Mean and SD (n - 1) of the four found runs.
  const double found[] = {19.0, 15.0, 14.5, 19.2}, times[] = {5.001, 5.002, 5.004, 5.005};
  for (int16_t value : {1, 0}) {
    SCOPED_TRACE(value);
    const double* v = value == 1 ? found : times;
    double mean = 0, sq = 0;
    for (int i = 0; i < 4; ++i) mean += v[i] / 4;
    for (int i = 0; i < 4; ++i) sq += (v[i] - mean) * (v[i] - mean);
    const double sd = std::sqrt(sq / 3);
    auto format = ChartFormat(value, 0, 0, 4);
    SetField<int16_t>(format, 30, 4);  // four decimals
    char name[MAX_PATH] = "C:\\Data\\missing.txt";
    const STRUCT_SUMMARY_ROW_LIST list = List();
    EXPECT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
              0);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(ReadText(name)))
      if (Fields(line).size() == 4) rows.push_back(Fields(line));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2][0], "");  // the missing run has no value
    const double shown = value == 1 ? 1e-4 : 6e-4;  // times are written to three decimals
    for (const auto& f : rows) {
      EXPECT_NEAR(Number(f[1]), mean, shown);
      EXPECT_NEAR(Number(f[2]), mean - 2 * sd, shown);
      EXPECT_NEAR(Number(f[3]), mean + 2 * sd, shown);
    }
  }
}

// Values a damaged results file gives (NaN, infinities) stay out of the
// limits and statistics; a page shows N/A for them and an export leaves
// their cell empty, as for a row without a value.
TEST_F(Charts, NonFiniteValuesStayOutOfTheLimitsAndStatistics) {
  const float nan = std::nanf(""), inf = HUGE_VALF;
  rows_[2].retentionTime = nan;
  rows_[5].retentionTime = -inf;
  rows_[4].area = inf;
  std::vector<double> finiteTimes;
  for (int i = 0; i < 10; ++i)
    if (std::isfinite(rows_[i].retentionTime)) finiteTimes.push_back(rows_[i].retentionTime);
  const Stats s = Of(finiteTimes);

  const auto format = ChartFormat(0, 0, 0, 1);  // retention times
  char text[MAX_PATH] = "C:\\Data\\nonfinite.txt";
  const STRUCT_SUMMARY_ROW_LIST list = List();
  EXPECT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_TEXT, text, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()), 0);
  std::vector<std::vector<std::string>> anthracene;
  bool in = false;
  for (const std::string& line : Lines(ReadText(text))) {
    const auto f = Fields(line);
    if (f.size() == 1) in = f[0] == "Anthracene";
    else if (in && f.size() == 4) anthracene.push_back(f);
  }
  ASSERT_EQ(anthracene.size(), 10u);
  EXPECT_EQ(anthracene[2][0], "");
  EXPECT_EQ(anthracene[5][0], "");
  for (const auto& f : anthracene) {
    EXPECT_NEAR(Number(f[1]), s.mean, 0.0006);
    EXPECT_NEAR(Number(f[2]), s.mean - 2 * s.sd, 0.0006);
    EXPECT_NEAR(Number(f[3]), s.mean + 2 * s.sd, 0.0006);
  }

  // The chart page: finite limits, the odd values written out.
  char pages[MAX_PATH] = "C:\\Data\\nonfinite.msr";
  ASSERT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_PAGES, pages, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
  std::vector<std::string> texts;
  {
    CRptsFileHandler file(pages, nullptr);
    ASSERT_GE(file.GetCountOfPages(), 1);
    for (const Text& t : PlayStored(file, 0).texts) texts.push_back(t.text);
  }
  char average[64];
  std::snprintf(average, sizeof average, "Average (%.3f)", s.mean);
  EXPECT_NE(std::find(texts.begin(), texts.end(), average), texts.end());
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "N/A"), 2);
  for (const std::string& t : texts) {
    EXPECT_FALSE(testing_support::HoldsNotANumberWord(t)) << t;
  }

  // The summary's statistics of the group leave them out too.
  auto summary = ChartFormat(0, 0, 0, 1);
  for (uint32_t k = 0; k < 4; ++k) SetField<int16_t>(summary, 2796 + 2 * k, 1);
  char stats[MAX_PATH] = "C:\\Data\\nonfinite-stats.txt";
  EXPECT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, stats, nullptr, "C:\\Data\\BATCH.SEQ", &list, summary.data()),
            0);
  int averages = 0, notNumbers = 0;
  for (const std::string& line : Lines(ReadText(stats))) {
    const auto f = Fields(line);
    EXPECT_FALSE(testing_support::HoldsNotANumberWord(line)) << line;
    // The rows of the two times and of the area that are no numbers.
    notNumbers += std::any_of(f.begin(), f.end(), [](const std::string& c) {
      return c.find_first_not_of(' ') != std::string::npos && c.substr(c.find_first_not_of(' ')) == "N/A";
    });
    if (f.size() < 13 || f[8] != "Average:" || averages++) continue;
    EXPECT_NEAR(Number(f[9]), s.mean, 0.0006);
    EXPECT_TRUE(std::isfinite(Number(f[10]))) << f[10];
  }
  EXPECT_GE(averages, 1);
  EXPECT_EQ(notNumbers, 3);
  // The summary's page: N/A in the time column, nothing else.
  char summaryPages[MAX_PATH] = "C:\\Data\\nonfinite-summary.msr";
  ASSERT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_PAGES, summaryPages, nullptr, "C:\\Data\\BATCH.SEQ", &list,
                                   summary.data()),
            1);
  CRptsFileHandler file(summaryPages, nullptr);
  int na = 0;
  for (int16_t page = 0; page < file.GetCountOfPages(); ++page)
    for (const Text& t : PlayStored(file, page).texts) {
      EXPECT_FALSE(testing_support::HoldsNotANumberWord(t.text)) << t.text;
      if (t.text.find("N/A") != std::string::npos) ++na;
    }
  EXPECT_GE(na, 2);
}

// Draws page 'page' of a reports file into a bitmap and saves it.
void DrawPage(const char* reports, int page, const char* png) {
  CRptsFileHandler file(reports, nullptr);
  RptsPageRecord record{};
  uint32_t size = 0;
  void* bits = file.GetPage(page, &record, &size);
  ASSERT_NE(bits, nullptr);
  HENHMETAFILE emf = SetEnhMetaFileBits(size, static_cast<const BYTE*>(bits));
  FreeBlock(bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 1100, 850);
  HGDIOBJ old = SelectObject(dc, bmp);
  const RECT all{0, 0, 1100, 850};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  PlayEnhMetaFile(dc, emf, &all);
  win::gdi::SaveBitmapPng(dc, png);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
}

// Red pixels of a picture: the out-of-control marks.
int RedPixels(const char* png) {
  HBITMAP bmp = win::gdi::LoadBitmapPng(png);
  if (!bmp) return -1;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  int red = 0;
  for (int y = 0; y < 850; ++y)
    for (int x = 0; x < 1100; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      if (GetRValue(c) > 150 && GetGValue(c) < 80 && GetBValue(c) < 80) ++red;
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  return red;
}

TEST_F(Charts, ChartPagePicture) {
  const auto format = ChartFormat(1, 0, 0, 2);
  char name[MAX_PATH] = "C:\\Data\\charts.msr";
  const STRUCT_SUMMARY_ROW_LIST list = List();
  ASSERT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_PAGES, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
  EXPECT_EQ(MSR_GetPageCount(name), 1);
  DrawPage(name, 0, "C:\\Data\\charts.png");
  // The zero amount lies below the lower limit: drawn on it, marked in red.
  EXPECT_GT(RedPixels("C:\\Data\\charts.png"), 10);
  testing_support::ExpectPngAsStored(ReadText("C:\\Data\\charts.png"), SUMMARY_GOLDEN_DIR, "control-charts-page");
}

// The labels under a chart of values in the thousands: the average one
// number and the limits a pair of exactly two, in the locale's decimal
// sign and without grouping marks, equal to limits computed apart.
class ChartLabels : public locale_numbers::InLocale<Charts> {};

TEST_P(ChartLabels, TheLimitsPairAndTheAverageReadAsTheirNumbers) {
  rows_.clear();
  view_.clear();
  const float values[] = {9000.25f, 14000.5f, 11500.0f, 12500.75f, 10500.5f};
  for (int i = 0; i < 5; ++i) rows_.push_back(Row(uint16_t(i + 1), "Anthracene", values[i], values[i], "C:\\Data\\RUN.KMS"));
  for (auto& r : rows_) view_.push_back(&r);
  const STRUCT_SUMMARY_ROW_LIST list = List();
  const Stats st = Of(std::vector<double>(std::begin(values), std::end(values)));
  const double lower = st.mean - 2 * st.sd, upper = st.mean + 2 * st.sd;
  for (int16_t value : {r::kChartArea, r::kChartAmount}) {
    SCOPED_TRACE(value);
    const auto format = ChartFormat(value, 0, 0, 1);
    char name[MAX_PATH] = "C:\\Data\\labels.msr";
    DeleteFileA(name);
    ASSERT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_PAGES, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
              1);
    CRptsFileHandler file(name, nullptr);
    ASSERT_GE(file.GetCountOfPages(), 1);
    // A label number: no grouping mark, read by the locale's rules.
    auto reads = [&](const std::string& text, double want) -> ::testing::AssertionResult {
      if (text.find(form_.group) != std::string::npos)
        return ::testing::AssertionFailure() << "\"" << text << "\" is grouped";
      return locale_numbers::Shows(text, want, form_);
    };
    int averages = 0, pairs = 0;
    for (const Text& t : PlayStored(file, 0).texts) {
      if (t.text.size() < 3 || t.text.back() != ')') continue;
      const std::string prefix = "Average (";
      if (t.text.rfind(prefix, 0) == 0) {
        ++averages;
        EXPECT_TRUE(reads(t.text.substr(prefix.size(), t.text.size() - prefix.size() - 1), st.mean));
      } else if (t.text[0] == '(' && t.text.find(' ') == std::string::npos) {
        ++pairs;
        const std::vector<std::string> parts = locale_numbers::SplitFields(t.text.substr(1, t.text.size() - 2), form_.list);
        ASSERT_EQ(parts.size(), 2u) << t.text;
        EXPECT_TRUE(reads(parts[0], lower)) << t.text;
        EXPECT_TRUE(reads(parts[1], upper)) << t.text;
      }
    }
    EXPECT_EQ(averages, 1);
    EXPECT_EQ(pairs, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, ChartLabels, ::testing::Values("en-US", "de-DE"));

TEST_F(Charts, ChartsPerPageCutThePagesAndAnUndefinedCountTakesOne) {
  // Twelve groups: one a compound name.
  rows_.clear();
  view_.clear();
  for (int g = 0; g < 12; ++g)
    for (int i = 0; i < 3; ++i)
      rows_.push_back(Row(uint16_t(g * 3 + i + 1), ("Compound " + std::string(1, char('A' + g))).c_str(),
                          float(10 + i), 1e6f, "C:\\Data\\RUN.KMS"));
  for (auto& r : rows_) view_.push_back(&r);
  const STRUCT_SUMMARY_ROW_LIST list = List();
  struct Case {
    uint16_t perPage;
    int pages;
  } cases[] = {{1, 12}, {4, 3}, {12, 1}, {5, 12}, {0, 12}, {10, 2}};
  for (const Case& c : cases) {
    const auto format = ChartFormat(2, 1, 0, c.perPage);
    char name[MAX_PATH] = "C:\\Data\\grid.msr";
    DeleteFileA(name);
    EXPECT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_PAGES, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
              1);
    EXPECT_EQ(MSR_GetPageCount(name), c.pages) << c.perPage;
  }
}

// A disk that fills while a report is made: the maker returns non-zero
// exactly when a page was stored, and a report cut short after its first
// page tells the user that it is incomplete.
TEST_F(Charts, AReportCutShortByAFullDiskSaysItIsIncomplete) {
  rows_.clear();
  view_.clear();
  for (int g = 0; g < 6; ++g)
    for (int i = 0; i < 3; ++i)
      rows_.push_back(Row(uint16_t(g * 3 + i + 1), ("Compound " + std::string(1, char('A' + g))).c_str(),
                          float(10 + i), 1e6f, "C:\\Data\\RUN.KMS"));
  for (auto& r : rows_) view_.push_back(&r);
  const STRUCT_SUMMARY_ROW_LIST list = List();
  const auto format = ChartFormat(2, 1, 0, 1);  // a page a compound
  char name[MAX_PATH] = "C:\\Data\\full.msr";
  const auto before = win::faults::CountsSoFar().writes;
  ASSERT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_PAGES, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
  const int64_t writes = win::faults::CountsSoFar().writes - before;
  ASSERT_EQ(MSR_GetPageCount(name), 6);
  int cut = 0, none = 0;
  for (int64_t at = 1; at <= writes; at += std::max<int64_t>(1, writes / 40)) {
    SCOPED_TRACE(at);
    DeleteFileA(name);
    std::snprintf(name, sizeof name, "C:\\Data\\full.msr");
    win::script::ResetLogs();
    win::faults::Plan(0, at);
    const int32_t made =
        RPTS_MakeChartsReport(SUMMARY_REPORT_PAGES, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data());
    win::faults::Plan(0, 0);
    const int32_t pages = std::max(MSR_GetPageCount(name), 0);
    EXPECT_EQ(made != 0, pages == 6) << "a report cut short is not made";
    const auto boxes = win::script::MessageBoxLog();
    const bool told = std::any_of(boxes.begin(), boxes.end(), [&](const win::script::MessageBoxRecord& b) {
      return b.text.find("The report is incomplete: " + std::to_string(pages) + " page(s) were stored in") == 0 &&
             b.text.find("full.msr") != std::string::npos;
    });
    if (pages > 0 && pages < 6) {
      ++cut;
      EXPECT_TRUE(told) << pages << " page(s)";
    } else {
      EXPECT_FALSE(told) << pages << " page(s)";
      none += pages == 0;
    }
  }
  EXPECT_GT(cut, 0);
  EXPECT_GT(none, 0);
}

TEST_F(Charts, TheSummaryListsEveryDataFileOnceAndANoneKeyEnds) {
  // Grouped by sample ID: the first group holds one file of many.
  auto format = ChartFormat(1, 0, 0, 1);
  SetField<int16_t>(format, 2745, 2);
  SetField<uint16_t>(format, 2751, 19);
  for (uint32_t k = 0; k < 4; ++k) SetField<int16_t>(format, 2796 + 2 * k, 1);
  const STRUCT_SUMMARY_ROW_LIST list = List();
  char pages[MAX_PATH] = "C:\\Data\\summary.msr";
  ASSERT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_PAGES, pages, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
  std::vector<std::string> listed;
  {
    CRptsFileHandler file(pages, nullptr);
    for (int p = 0; p < file.GetCountOfPages(); ++p)
      for (const Text& t : PlayStored(file, p).texts)
        if (t.text.rfind("Line ", 0) == 0) listed.push_back(t.text);
  }
  for (int run : {0, 1, 2, 3, 4, 5, 6, 9, 10}) {
    const std::string file = "RUN" + std::to_string(run) + ".KMS";
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [&](const std::string& l) { return l.find(file) != std::string::npos; }),
              1)
        << file;
  }
  // A first key of none at a depth of one collects every row and ends.
  SetField<int16_t>(format, 2745, 4);
  SetField<int16_t>(format, 2753, 1);
  DeleteFileA(pages);
  EXPECT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_PAGES, pages, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
}

TEST_F(Charts, SummaryStatisticsOfZeroAveragesAndMissingAmountsSayNA) {
  rows_.clear();
  view_.clear();
  // Two rows with no area, height or amount; then a group of one.
  for (int i = 0; i < 2; ++i) rows_.push_back(Row(uint16_t(i + 1), "Blank", -1.0f, 0.0f, "C:\\Data\\B.KMS"));
  rows_.push_back(Row(3, "Single", 2.0f, 1e5f, "C:\\Data\\S.KMS"));
  for (auto& r : rows_) view_.push_back(&r);
  auto format = ChartFormat(1, 0, 0, 1);
  for (uint32_t k = 0; k < 4; ++k) SetField<int16_t>(format, 2796 + 2 * k, 1);
  char name[MAX_PATH] = "C:\\Data\\stats.txt";
  const STRUCT_SUMMARY_ROW_LIST list = List();
  EXPECT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            0);
  std::map<std::string, std::vector<std::string>> stats;  // label -> cells
  int averages = 0;
  for (const std::string& line : Lines(ReadText(name))) {
    const auto f = Fields(line);
    if (f.size() < 13) continue;
    if (f[8] == "Average:") ++averages;
    if (f[8] == "Average:" || f[8] == "Std. Deviation:" || f[8] == "Rel. Std. Deviation:")
      stats[f[8]] = {f[9], f[10], f[11], f[12]};
    if (f[7] == "Blank") {
      EXPECT_EQ(f[12].find_first_not_of(' '), std::string::npos) << "a row without an amount shows none";
    }
  }
  EXPECT_EQ(averages, 1) << "the group of one row has no statistics";
  ASSERT_EQ(stats.count("Rel. Std. Deviation:"), 1u);
  const auto& rsd = stats["Rel. Std. Deviation:"];
  EXPECT_EQ(rsd[1], "N/A");  // area: average 0
  EXPECT_EQ(rsd[2], "N/A");  // height
  EXPECT_EQ(rsd[3], "");     // no amount in the group: no result statistics
  EXPECT_NE(rsd[0], "N/A");  // the retention times have an average
}

}  // namespace

namespace {

TEST_F(Charts, AMarkedRowHasItsXInTheLegendAndTheHeadingLinesDoNotMeet) {
  rows_[3].mark = 'X';
  std::snprintf(rows_[3].letters, sizeof rows_[3].letters, "C");
  auto format = ChartFormat(1, 0, 0, 1);
  const STRUCT_SUMMARY_ROW_LIST list = List();
  char pages[MAX_PATH] = "C:\\Data\\marked.msr";
  ASSERT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_PAGES, pages, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
  CRptsFileHandler file(pages, nullptr);
  bool error = false, range = false;
  int listY = -1, sortY = -1;
  std::vector<int> named;
  for (int p = 0; p < file.GetCountOfPages(); ++p)
    for (const Text& t : PlayStored(file, p).texts) {
      error = error || t.text == "X : Error";
      range = range || t.text.rfind("C : ", 0) == 0;
      if (p == 0 && t.text == "batch.seq") named.push_back(t.y);
      if (p == 0 && sortY < 0 && t.text.rfind("(Sorted by", 0) == 0) sortY = t.y;
    }
  for (int y : named)
    if (y < sortY) listY = std::max(listY, y);

  EXPECT_TRUE(error) << "the X before a marked row's letters is explained";
  EXPECT_TRUE(range);
  // The list name is written in the large font: the sort line lies two lines below it.
  ASSERT_GE(listY, 0);
  ASSERT_GE(sortY, 0);
  EXPECT_GT(sortY - listY, 1.5 * (32767 / 60)) << listY << " " << sortY;
}

}  // namespace

namespace {

// Tab-separated fields are written bare, so a quote in one is a character
// of it: the rows are evened out by their tabs, not cut short at a quote.
TEST_F(Charts, ATabSeparatedSummaryWithQuotesInItsTextsKeepsEveryRowAsWide) {
  rows_.clear();
  view_.clear();
  rows_.push_back(Row(1, "Alpha", 2.0f, 1e5f, "C:\\Data\\A.KMS"));
  rows_.push_back(Row(2, "Beta \"x", 3.0f, 2e5f, "C:\\Data\\B.KMS"));
  std::snprintf(rows_.back().units, sizeof rows_.back().units, "n\"g");
  for (auto& r : rows_) view_.push_back(&r);
  const auto format = ChartFormat(1, 0, 0, 1);
  char name[MAX_PATH] = "C:\\Data\\quotes.txt";
  const STRUCT_SUMMARY_ROW_LIST list = List();
  ASSERT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            0);
  const std::vector<std::string> lines = Lines(ReadText(name));
  ASSERT_GT(lines.size(), 3u);
  const auto tabs = [](const std::string& l) { return std::count(l.begin(), l.end(), '\t'); };
  bool quoteSeen = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(tabs(line), tabs(lines.front())) << line;
    quoteSeen = quoteSeen || line.find("n\"g") != std::string::npos;
  }
  EXPECT_TRUE(quoteSeen);
}

}  // namespace

namespace {

// The statistics lines of a tab-separated summary: label -> the four cells
// (time, area, height, amount) and the units cell.
struct StatisticsLines {
  std::vector<std::vector<std::string>> averages;
  std::vector<std::string> notes;
};

StatisticsLines StatisticsOf(const char* path) {
  StatisticsLines s;
  for (const std::string& line : Lines(ReadText(path))) {
    const auto f = Fields(line);
    if (f.size() >= 14 && f[8] == "Average:") s.averages.push_back({f[9], f[10], f[11], f[12], f[13]});
    if (f.size() >= 9 && f[8].rfind("Amount statistics", 0) == 0) s.notes.push_back(f[8]);
  }
  return s;
}

// Injections of one sample grouped by their whole sample IDs: "S1" and
// "S10" are two samples, each with both its injections.
TEST_F(Charts, ASampleIdSummaryKeepsEachSamplesInjectionsTogether) {
  namespace ms = morvex::summary;
  ms::RowList rows(ms::kSampleId, ms::kNone, ms::kNone, 19);
  const struct {
    const char* id;
    float amount;
  } batch[] = {{"S1", 10.0f}, {"S10", 20.0f}, {"S1", 12.0f}, {"S10", 22.0f}};
  uint16_t line = 0;
  for (const auto& b : batch) {
    STRUCT_SUMMARY_ROW r = Row(++line, "Pyrene", b.amount, 1e5f * b.amount, "C:\\Data\\RUN.KMS");
    std::snprintf(r.sampleId, sizeof r.sampleId, "%s", b.id);
    rows.Add(r);
  }
  const STRUCT_SUMMARY_ROW_LIST list = rows.View();
  ASSERT_EQ(list.count, 4);
  auto format = ChartFormat(1, 0, 0, 1);
  SetField<int16_t>(format, 2745, ms::kSampleId);
  SetField<uint16_t>(format, 2751, 19);
  for (uint32_t k = 0; k < 4; ++k) SetField<int16_t>(format, 2796 + 2 * k, 1);
  // The engine orders the rows by whole IDs: each sample's injections together.
  std::vector<std::string> order;
  for (int32_t i = 0; i < list.count; ++i) order.push_back(list.rows[i]->sampleId);
  EXPECT_EQ(order, (std::vector<std::string>{"S1", "S1", "S10", "S10"}));
  char name[MAX_PATH] = "C:\\Data\\samples.txt";
  EXPECT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()), 0);
  const StatisticsLines s = StatisticsOf(name);
  ASSERT_EQ(s.averages.size(), 2u);
  EXPECT_NEAR(Number(s.averages[0][3]), 11.0, 0.006);
  EXPECT_NEAR(Number(s.averages[1][3]), 21.0, 0.006);
}

// A group's amount statistics take the rows in the group's units only: a
// blank reported in raw counts and a failed compound's raw response are
// left out and named under the statistics, whichever row comes first.
TEST_F(Charts, AGroupsAverageAmountTakesOnlyTheRowsInItsUnits) {
  rows_.clear();
  view_.clear();
  rows_.push_back(Row(1, "Pyrene", 5000.0f, 5e5f, "C:\\Data\\BLANK.KMS"));
  std::snprintf(rows_.back().units, sizeof rows_.back().units, "Counts");
  rows_.push_back(Row(2, "Pyrene", 10.0f, 5e5f, "C:\\Data\\S1.KMS"));
  rows_.push_back(Row(3, "Pyrene", 9999.0f, 5e5f, "C:\\Data\\S2.KMS"));
  rows_.back().resultType = 2;  // failed: its amount is its raw response
  rows_.push_back(Row(4, "Pyrene", 12.0f, 5e5f, "C:\\Data\\S3.KMS"));
  for (auto& r : rows_) view_.push_back(&r);
  auto format = ChartFormat(1, 0, 0, 1);
  for (uint32_t k = 0; k < 4; ++k) SetField<int16_t>(format, 2796 + 2 * k, 1);
  const STRUCT_SUMMARY_ROW_LIST list = List();
  char name[MAX_PATH] = "C:\\Data\\units.txt";
  EXPECT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()), 0);
  const StatisticsLines s = StatisticsOf(name);
  ASSERT_EQ(s.averages.size(), 1u);
  EXPECT_NEAR(Number(s.averages[0][3]), 11.0, 0.006) << s.averages[0][3];
  EXPECT_EQ(s.averages[0][4], "ng");
  EXPECT_EQ(s.notes, std::vector<std::string>{"Amount statistics leave out 1 row in other units and 1 failed row"});
  // On pages the average is headed by the same units.
  char pages[MAX_PATH] = "C:\\Data\\units.msr";
  ASSERT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_PAGES, pages, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
  CRptsFileHandler file(pages, nullptr);
  bool average = false, counts = false;
  for (int p = 0; p < file.GetCountOfPages(); ++p)
    for (const Text& t : PlayStored(file, p).texts) {
      const std::string trimmed = t.text.substr(t.text.find_first_not_of(' ') == std::string::npos ? 0 : t.text.find_first_not_of(' '));
      average = average || trimmed == "11.00 ng";
      counts = counts || t.text.find("11 Counts") != std::string::npos;
    }
  EXPECT_TRUE(average);
  EXPECT_FALSE(counts);
}

}  // namespace

namespace {

// Sample IDs and compound names on summary pages: an ID as long as its
// column and the blank before the injection number shows whole; a longer
// ID or name goes on under itself, never cut to another ID or name.
TEST_F(Charts, SummaryPagesShowSampleIdsAndNamesWhole) {
  rows_.clear();
  view_.clear();
  const struct {
    const char* id;
    const char* name;
  } batch[] = {{"QC-LOW-01", "Pyrene"},
               {"QC-LOW-02", "Pyrene"},
               {"Spike 12.25", "Polychlorinated biphenyl PCB 153"}};
  uint16_t line = 0;
  for (const auto& b : batch) {
    rows_.push_back(Row(++line, b.name, 1.0f, 1e5f, "C:\\Data\\RUN.KMS"));
    std::snprintf(rows_.back().sampleId, sizeof rows_.back().sampleId, "%s", b.id);
  }
  for (auto& r : rows_) view_.push_back(&r);
  std::vector<uint8_t> format(sizeof(STRUCT_REPORT_FORMAT), 0);
  ResetReportFormat(format.data());
  const STRUCT_SUMMARY_ROW_LIST list = List();
  char pages[MAX_PATH] = "C:\\Data\\ids.msr";
  ASSERT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_PAGES, pages, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
  CRptsFileHandler file(pages, nullptr);
  std::vector<std::string> texts;
  for (int p = 0; p < file.GetCountOfPages(); ++p)
    for (const Text& t : PlayStored(file, p).texts) {
      const size_t a = t.text.find_first_not_of(' ');
      if (a != std::string::npos) texts.push_back(t.text.substr(a, t.text.find_last_not_of(' ') - a + 1));
    }
  auto shown = [&](const std::string& s) { return std::count(texts.begin(), texts.end(), s); };
  EXPECT_EQ(shown("QC-LOW-01"), 1);
  EXPECT_EQ(shown("QC-LOW-02"), 1);
  for (const char* cut : {"QC-LOW-0", "Spike 12", "Polychlorinated biphenyl PCB 15"}) EXPECT_EQ(shown(cut), 0) << cut;
  // The longer ID and name, wrapped between their words.
  EXPECT_EQ(shown("Spike"), 1);
  EXPECT_EQ(shown("12.25"), 1);
  EXPECT_EQ(shown("Polychlorinated biphenyl PCB"), 1);
  EXPECT_EQ(shown("153"), 1);
}

// A key over all 20 characters of the sample ID tells IDs apart that
// differ only in their last character.
TEST_F(Charts, TwentyCharacterKeysTellTheLastCharacterApart) {
  namespace ms = morvex::summary;
  const std::pair<const char*, const char*> pairs[] = {{"River intake 2024-BX", "River intake 2024-BY"},
                                                       {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRSU"}};
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(first);
    ms::RowList rows(ms::kSampleId, ms::kNone, ms::kNone, 20);
    const struct {
      const char* id;
      float amount;
    } batch[] = {{second, 30.0f}, {first, 10.0f}, {second, 31.0f}, {first, 11.0f}};
    uint16_t line = 0;
    for (const auto& b : batch) {
      STRUCT_SUMMARY_ROW r = Row(++line, "Pyrene", b.amount, 1e5f * b.amount, "C:\\Data\\RUN.KMS");
      std::memcpy(r.sampleId, b.id, sizeof r.sampleId);  // the whole field, no end mark
      rows.Add(r);
    }
    const STRUCT_SUMMARY_ROW_LIST list = rows.View();
    auto format = ChartFormat(1, 0, 0, 1);
    SetField<int16_t>(format, 2745, ms::kSampleId);
    SetField<uint16_t>(format, 2751, 20);
    SetField<int16_t>(format, 2753, 1);
    for (uint32_t k = 0; k < 4; ++k) SetField<int16_t>(format, 2796 + 2 * k, 1);
    char name[MAX_PATH] = "C:\\Data\\keys.txt";
    EXPECT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
              0);
    const StatisticsLines s = StatisticsOf(name);
    ASSERT_EQ(s.averages.size(), 2u);
    EXPECT_NEAR(Number(s.averages[0][3]), 10.5, 0.006);
    EXPECT_NEAR(Number(s.averages[1][3]), 30.5, 0.006);
  }
}

// The chart of a group's amounts is drawn over the rows its summary
// averages: rows in other units and failed compounds' raw responses are
// left out of the centre, the limits and the points, and named in the same
// note, on the pages and in the text export.
TEST_F(Charts, AnAmountChartTakesTheRowsItsSummaryAverages) {
  struct In {
    float amount;
    const char* units;
    uint32_t resultType;
  };
  struct Case {
    const char* what;
    std::vector<In> rows;
    double mean, sd;
    const char* note;
  } cases[] = {
      {"one unit", {{10, "ng", 0}, {11, "ng", 0}, {12, "ng", 0}}, 11, 1, ""},
      {"other units", {{10, "ng", 0}, {11, "ng", 0}, {5000, "Counts", 0}, {12, "ng", 0}}, 11, 1,
       "Amount statistics leave out 1 row in other units"},
      {"failed", {{10, "ng", 0}, {12, "ng", 0}, {9999, "ng", 2}}, 11, std::sqrt(2.0),
       "Amount statistics leave out 1 failed row"},
      {"both", {{10, "ng", 0}, {5000, "Counts", 0}, {11, "ng", 0}, {9999, "ng", 2}, {12, "ng", 0}}, 11, 1,
       "Amount statistics leave out 1 row in other units and 1 failed row"},
  };
  struct Limits {
    int16_t kind;
    uint16_t percent;
    const char* label;
  } limits[] = {{0, 0, "+/- 2 Std. Dev."}, {1, 0, "+/- 3 Std. Dev."}, {2, 20, "+/- 20%"}};
  for (const Case& c : cases)
    for (const Limits& k : limits) {
      SCOPED_TRACE(std::string(c.what) + ", " + k.label);
      rows_.clear();
      view_.clear();
      for (size_t i = 0; i < c.rows.size(); ++i) {
        rows_.push_back(Row(uint16_t(i + 1), "Pyrene", c.rows[i].amount, 5e5f, "C:\\Data\\Q.KMS"));
        std::snprintf(rows_.back().units, sizeof rows_.back().units, "%s", c.rows[i].units);
        rows_.back().resultType = c.rows[i].resultType;
      }
      for (auto& r : rows_) view_.push_back(&r);
      const STRUCT_SUMMARY_ROW_LIST list = List();
      auto format = ChartFormat(r::kChartAmount, k.kind, k.percent, 1);
      for (uint32_t s = 0; s < 4; ++s) SetField<int16_t>(format, 2796 + 2 * s, 1);

      // The summary's statistics over the group.
      char summary[MAX_PATH] = "C:\\Data\\pyrene.txt";
      EXPECT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, summary, nullptr, "C:\\Data\\BATCH.SEQ", &list,
                                       format.data()),
                0);
      double mean = NAN, sd = NAN;
      std::vector<std::string> notes;
      for (const std::string& line : Lines(ReadText(summary))) {
        const auto f = Fields(line);
        if (f.size() >= 13 && f[8] == "Average:") mean = Number(f[12]);
        if (f.size() >= 13 && f[8] == "Std. Deviation:") sd = Number(f[12]);
        if (f.size() >= 9 && f[8].rfind("Amount statistics", 0) == 0) notes.push_back(f[8]);
      }
      EXPECT_NEAR(mean, c.mean, 0.006);
      EXPECT_NEAR(sd, c.sd, 0.0001);
      EXPECT_EQ(notes, *c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
      const double lower = k.kind == 2 ? mean * 0.8 : mean - (k.kind == 1 ? 3 : 2) * sd,
                   upper = k.kind == 2 ? mean * 1.2 : mean + (k.kind == 1 ? 3 : 2) * sd;

      // The text export: centre and limits on every row, a value for each
      // row averaged only, then the note.
      char text[MAX_PATH] = "C:\\Data\\pyrene-chart.txt";
      EXPECT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_TEXT, text, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
                0);
      std::vector<std::vector<std::string>> chartRows;
      std::vector<std::string> chartNotes;
      for (const std::string& line : Lines(ReadText(text))) {
        const auto f = Fields(line);
        if (f.size() == 4) chartRows.push_back(f);
        if (f.size() == 1 && f[0].rfind("Amount statistics", 0) == 0) chartNotes.push_back(f[0]);
      }
      ASSERT_EQ(chartRows.size(), c.rows.size());
      for (size_t i = 0; i < c.rows.size(); ++i) {
        const bool averaged = c.rows[i].resultType != 2 && std::strcmp(c.rows[i].units, "ng") == 0;
        EXPECT_EQ(chartRows[i][0].empty(), !averaged) << i << " " << chartRows[i][0];
        if (averaged) {
          EXPECT_NEAR(Number(chartRows[i][0]), c.rows[i].amount, 0.006);
        }
        EXPECT_NEAR(Number(chartRows[i][1]), mean, 0.006) << chartRows[i][1];
        EXPECT_NEAR(Number(chartRows[i][2]), lower, 0.006 + 3 * 0.0001) << chartRows[i][2];
        EXPECT_NEAR(Number(chartRows[i][3]), upper, 0.006 + 3 * 0.0001) << chartRows[i][3];
      }
      EXPECT_EQ(chartNotes, notes);

      // The page: the same centre, limits and note; a point (its "L" label)
      // for each row averaged only.
      char pages[MAX_PATH] = "C:\\Data\\pyrene-chart.msr";
      DeleteFileA(pages);
      ASSERT_EQ(RPTS_MakeChartsReport(SUMMARY_REPORT_PAGES, pages, nullptr, "C:\\Data\\BATCH.SEQ", &list,
                                      format.data()),
                1);
      CRptsFileHandler file(pages, nullptr);
      ASSERT_EQ(file.GetCountOfPages(), 1);
      const Played page = PlayStored(file, 0);
      char centre[64], pair[64];
      std::snprintf(centre, sizeof centre, "Average (%.2f)", mean);
      std::snprintf(pair, sizeof pair, "(%.2f,%.2f)", lower, upper);
      EXPECT_TRUE(HasText(page, centre)) << centre;
      EXPECT_TRUE(HasText(page, k.label));
      EXPECT_TRUE(HasText(page, pair)) << pair;
      if (*c.note) {
        EXPECT_TRUE(HasText(page, c.note));
      }
      for (size_t i = 0; i < c.rows.size(); ++i) {
        const bool averaged = c.rows[i].resultType != 2 && std::strcmp(c.rows[i].units, "ng") == 0;
        EXPECT_EQ(HasText(page, "L " + std::to_string(i + 1)), averaged) << i;
      }
    }
}

}  // namespace
