// The batch summary (its separated exports, its pages and the chart data)
// and the sample report file of a quantitated batch, written under en-US
// and de-DE and read back as a spreadsheet of that locale reads them: every
// number of every line must be a number of the locale, and each must show
// the value stored in the runs' results (the statistics worked out apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/report_records.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "holbrin/dh_results_records.h"
#include "quant/summary_reports.h"
#include "quant/tests/quant_run_support.h"
#include "quant/tests/quant_test_support.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_format_section.h"
#include "reportmakers/sample_report_files.h"
#include "reportpages/msr_functions.h"
#include "reportpages/reports_file.h"
#include "reportpages/tests/page_records.h"
#include "reportmakers/tests/summary_truth.h"
#include "testing/locale_numbers.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

namespace r = kelt::reports;
using locale_numbers::Form;
using locale_numbers::Shows;

// Windows-style paths; FileLines and SetUp map them to host paths through win::paths::ToHost
// before touching the disk.
constexpr char kLocaleMethod[] = "C:\\Data\\LOCALE.MTH";
constexpr char kLocaleBatch[] = "C:\\Data\\LOCALE.SEQ";
constexpr char kLocaleSample[] = "C:\\Data\\S1.KMS";

template <class T>
void PutFormatField(std::vector<uint8_t>& f, uint32_t at, T v) {
  // Copies the raw bytes of v to offset at with memcpy, so odd offsets such as 2745 need no
  // aligned int16_t there; the caller must keep at + sizeof v within f.
  std::memcpy(f.data() + at, &v, sizeof v);
}

// Reads the whole file in binary, splits on '\n' and drops one trailing '\r' per line, so
// "a\r\nb\n" gives {"a", "b"}: a final newline adds no empty last line, while an empty line in the
// middle stays as "". A file that cannot be opened reads as no text and gives an empty vector,
// which the tests assert against.
std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(win::paths::ToHost(path), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Mean, sample deviation and relative deviation in long double.
struct Spread {
  // All zero for an empty list; filled by SpreadOf.
  double mean = 0, sd = 0, rsd = 0;
};
// Sums in long double and divides the squared deviations by n - 1. For {9, 11}: mean 10, squares
// 2, sd sqrt(2 / 1) ≈ 1.414, rsd ≈ 14.14. One value gives sd 0, and a zero mean gives rsd 0 rather
// than a division by zero.
Spread SpreadOf(const std::vector<double>& v) {
  Spread s;
  if (v.empty()) return s;
  long double sum = 0, sq = 0;
  for (double x : v) sum += x;
  const long double mean = sum / v.size();
  for (double x : v) sq += (x - mean) * (x - mean);
  s.mean = double(mean);
  s.sd = v.size() > 1 ? double(std::sqrt(sq / (v.size() - 1))) : 0;
  s.rsd = s.mean != 0 ? s.sd / s.mean * 100 : 0;
  return s;
}

// The separated exports, by extension.
struct Export {
  const char* extension;
  int16_t format;  // the report format's text form: 0 separated by the list separator, 1 by tabs
};
// Each test writes and reads both exports in turn, rewriting the report format with Format before
// each.
const Export kExports[] = {{"txt", 1}, {"csv", 0}};

class LocaleExports : public locale_numbers::InLocale<quant_test::EngineTest> {
 protected:
  // The method must be written before it is calibrated and before the samples are quantitated with
  // it. files_ then lists the three calibration files, S1 and S2 in that order, which is the order
  // the batch file gets and the range 0 to size - 1 of the summary covers.
  void SetUp() override {
    InLocale::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                               GetWorkstationIniPath());
    plan_.reportUnknowns = 0;
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kLocaleMethod, design_, plan_, &method_));
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kLocaleMethod, design_, method_, "C:\\Data", plan_.levels));
    for (int l = 1; l <= 3; ++l) files_.push_back("C:\\Data\\CAL" + std::to_string(l) + ".KMS");
    Sample(kLocaleSample, {10, 10, 10, 10}, 21);
    Sample("C:\\Data\\S2.KMS", {11, 9, 10.5, 9.5}, 22);
    ASSERT_TRUE(msfix::WriteRecalcFile(kLocaleBatch, files_));
  }
  // An ASSERT here ends only this helper, so a failed sample is not added to files_ while SetUp
  // goes on; the fatal failure still fails the test.
  void Sample(const std::string& path, std::vector<double> amounts, uint32_t seed) {
    ASSERT_TRUE(quant_run::QuantitatedSample(path, design_, method_, kLocaleMethod, std::move(amounts), seed));
    files_.push_back(path);
  }
  // The method's and batch's report format: summary pages and export,
  // chart export of the retention times, grouped by compound, statistics
  // of all four values; the sample report file with the fixed wide tables
  // and their qualifier lines.
  std::string Format(int16_t textForm) {
    // The section name is taken from the last file of files_ (S2) and returned as a string, so
    // both tests use the same section of the method and batch.
    char section[32] = {};
    EXPECT_TRUE(KELT_GetMSReportsMethodSectionFromKMSFile(files_.back().c_str(), section));
    std::vector<uint8_t> f(sizeof(STRUCT_REPORT_FORMAT), 0);
    // Starts from the stored format when there is one, or else from a reset one, so the fields
    // below are set on a complete record.
    EXPECT_TRUE(ReadReportFormat(kLocaleMethod, section, f.data()) || ResetReportFormat(f.data()));
    PutFormatField<int16_t>(f, 16, 1);
    PutFormatField<int16_t>(f, 18, 1);
    PutFormatField<int16_t>(f, 20, 0);
    PutFormatField<int16_t>(f, 22, 1);
    PutFormatField<int16_t>(f, 24, textForm);
    PutFormatField<int16_t>(f, 30, 3);
    for (uint32_t k = 0; k < 3; ++k) PutFormatField<int16_t>(f, 2739 + 2 * k, 1);
    PutFormatField<int16_t>(f, 2745, 0);
    PutFormatField<int16_t>(f, 2747, 1);
    PutFormatField<int16_t>(f, 2749, 2);
    PutFormatField<int16_t>(f, 2751, 19);
    PutFormatField<int16_t>(f, 2753, 0);
    for (uint32_t k = 0; k < 4; ++k) PutFormatField<int16_t>(f, 2796 + 2 * k, 1);
    PutFormatField<int16_t>(f, 2845, 0);  // chart the retention times
    PutFormatField<int16_t>(f, 2847, 0);
    PutFormatField<uint16_t>(f, 2851, 4);
    PutFormatField<int16_t>(f, 1780, 1);
    PutFormatField<uint16_t>(f, 2585, 0x3F);
    // These three fields are placed through offsetof, so they follow the layout of
    // RPT_SAMPLE_DEFINITION at kSampleOffset.
    PutFormatField<uint16_t>(f, r::kSampleOffset + offsetof(r::RPT_SAMPLE_DEFINITION, tableStyle), 1);
    PutFormatField<uint16_t>(f, r::kSampleOffset + offsetof(r::RPT_SAMPLE_DEFINITION, qualifierLines), 1);
    PutFormatField<uint16_t>(f, r::kSampleOffset + offsetof(r::RPT_SAMPLE_DEFINITION, kindMask), 0x3F);
    // The same record goes to the method and to the batch, so the sample report made from the
    // method and the summary made from the batch share these settings.
    EXPECT_TRUE(WriteReportFormat(kLocaleMethod, section, f.data()));
    EXPECT_TRUE(WriteReportFormat(kLocaleBatch, section, f.data()));
    return section;
  }
  // The txt export splits on tabs, the csv export on the list separator of the locale under test.
  char Separator(const Export& e) const { return e.format == 1 ? '\t' : form_.list; }

  // Every compound step of every run, by compound name: retention time,
  // area, height, amount (not missing ones).
  std::map<std::string, std::vector<double>[4]> Stored() const {
    // Steps of kind 1 and kinds outside 0 to 3 are left out. A negative amount drops only the
    // amount, so v[3] can be shorter than the other three lists, which each hold one value per
    // kept step in the order of files_.
    std::map<std::string, std::vector<double>[4]> values;
    for (const std::string& file : files_)
      for (const STRUCT_RESULT_STEP& s : quant_run::ReadSteps(file.c_str())) {
        if (s.kind < 0 || s.kind > 3 || s.kind == 1) continue;
        auto& v = values[quant_run::StepName(s)];
        v[0].push_back(s.retentionTime);
        v[1].push_back(s.area);
        v[2].push_back(s.height);
        if (s.amount >= 0) v[3].push_back(s.amount);
      }
    return values;
  }
  // The amounts each compound's statistics take.
  std::map<std::string, std::vector<double>> Averaged() const {
    // Unlike Stored, this takes kind 1 steps too and leaves to summary_truth::Amounts which
    // amounts enter the averages.
    std::map<std::string, summary_truth::Amounts> amounts;
    for (const std::string& file : files_)
      for (const STRUCT_RESULT_STEP& s : quant_run::ReadSteps(file.c_str()))
        if (s.kind >= 0 && s.kind <= 3) amounts[quant_run::StepName(s)].Add(s);
    std::map<std::string, std::vector<double>> out;
    for (const auto& [name, a] : amounts) out[name] = a.Averaged();
    return out;
  }

  // Passed to the method writer, calibration and quantitation in SetUp.
  quant_run::Design design_;
  quant_run::MethodPlan plan_;
  // Filled by WriteUncalibratedMethod and used for every quantitated sample.
  msfix::DHTruth method_;
  // Result files in batch order; Format reads its section from the last entry.
  std::vector<std::string> files_;
};

// One value of a row shows one of the stored values of its compound.
::testing::AssertionResult ShowsOneOf(const std::string& text, const std::vector<double>& stored, const Form& f) {
  ::testing::AssertionResult last = ::testing::AssertionFailure() << "no stored value for \"" << text << "\"";
  // Returns the first success; with no match it returns the failure of the last value tried, or
  // the "no stored value" failure when stored is empty.
  for (double v : stored) {
    last = Shows(text, v, f);
    if (last) return last;
  }
  return last;
}

// The per-run rows must show stored values, the statistics lines must match SpreadOf, the pages'
// average lines must match the export to the digit, and the chart data must hold one line per
// stored retention time.
TEST_P(LocaleExports, SummaryExportsPagesAndChartDataReadBackInTheLocale) {
  const auto stored = Stored();
  const auto averaged = Averaged();
  // At least four compounds must have results, or the checks below would cover little.
  ASSERT_GE(stored.size(), 4u);
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.extension);
    Format(e.format);
    char reports[MAX_PATH] = "C:\\Data\\LOCALE-SUMMARY.MSR";
    // Removing the old pages file keeps a file from an earlier export from passing the page
    // checks.
    DeleteFileA(reports);
    STRUCT_REPORT_PREFS prefs{};
    KELT_GetCurrDefReportPrefs(&prefs);
    ASSERT_EQ(MORVEX_Ex_GenerateSummaryReport(kLocaleBatch, 0, int32_t(files_.size()) - 1, kLocaleMethod, 0, reports,
                                              &prefs, 0, 0, 0, 0),
              1);
    const std::string exported = std::string("C:\\Data\\LOCALE-MSSum.") + e.extension;
    const std::vector<std::string> lines = FileLines(exported);
    ASSERT_FALSE(lines.empty()) << exported;
    // The statistics lines as the export gives them, in order.
    std::vector<std::vector<double>> averages;
    std::map<std::string, int> rows;
    std::string group;
    for (const std::string& line : lines) {
      const std::vector<std::string> f = locale_numbers::SplitFields(line, Separator(e));
      EXPECT_TRUE(locale_numbers::EveryNumberReads(f, form_)) << line;
      // A per-run compound row has at least 14 fields, an empty first field and a second ending in
      // a digit; its compound name in f[7] becomes the group for the statistics lines that follow
      // it.
      if (f.size() >= 14 && f[0].empty() && !f[1].empty() && std::isdigit(static_cast<unsigned char>(f[1].back()))) {
        group = f[7];
        ASSERT_TRUE(stored.count(group)) << line;
        ++rows[group];
        // A missing compound still counts as a row of its group but has no values to check.
        if (f[8] == "Missing") continue;
        const auto& v = stored.at(group);
        EXPECT_TRUE(ShowsOneOf(f[9], v[0], form_)) << line;
        EXPECT_TRUE(ShowsOneOf(f[10], v[1], form_)) << line;
        EXPECT_TRUE(ShowsOneOf(f[11], v[2], form_)) << line;
        // An empty amount cell is allowed; only a printed amount must be a stored one.
        if (!locale_numbers::Trimmed(f[12]).empty()) {
          EXPECT_TRUE(ShowsOneOf(f[12], v[3], form_)) << line;
        }
      } else if (f.size() >= 13 && (f[8] == "Average:" || f[8] == "Std. Deviation:" ||
                                    f[8] == "Rel. Std. Deviation:")) {
        ASSERT_TRUE(stored.count(group)) << line;
        const auto& v = stored.at(group);
        for (int k = 0; k < 4; ++k) {
          SCOPED_TRACE(line);
          // Columns 0 to 2 compare against the spread of every stored value, column 3 against the
          // amounts Averaged keeps.
          const Spread s = SpreadOf(k == 3 ? averaged.at(group) : v[k]);
          const double want = f[8] == "Average:" ? s.mean : f[8] == "Std. Deviation:" ? s.sd : s.rsd;
          EXPECT_TRUE(Shows(f[size_t(9 + k)], want, form_)) << k;
        }
        // The average cells as the export prints them, kept to compare with the pages digit for
        // digit.
        if (f[8] == "Average:") {
          averages.emplace_back();
          for (int k = 0; k < 3; ++k) averages.back().push_back(*locale_numbers::Read(f[size_t(9 + k)], form_));
        }
      }
    }
    // Each stored compound must have rows and exactly one average line.
    EXPECT_EQ(rows.size(), stored.size());
    EXPECT_EQ(averages.size(), stored.size());

    // The pages: each average line shows what the export shows.
    CRptsFileHandler file(reports, nullptr);
    ASSERT_GE(file.GetCountOfPages(), 1);
    size_t next = 0;
    for (int32_t p = 0; p < file.GetCountOfPages(); ++p) {
      const Played played = PlayStored(file, p);
      for (const ::Text& label : played.texts) {
        if (label.text != "Average:") continue;
        std::vector<::Text> cells;
        // The cells of an average line are the texts at its height to the right of the label, put
        // in order by x; the first three must read as the export's three averages of the same
        // position.
        for (const ::Text& t : played.texts)
          if (t.y == label.y && t.x > label.x) cells.push_back(t);
        std::sort(cells.begin(), cells.end(), [](const ::Text& a, const ::Text& b) { return a.x < b.x; });
        ASSERT_GE(cells.size(), 3u);
        ASSERT_LT(next, averages.size());
        for (size_t k = 0; k < 3; ++k) {
          SCOPED_TRACE(cells[k].text);
          const auto read = locale_numbers::Read(cells[k].text, form_);
          ASSERT_TRUE(read.has_value());
          EXPECT_DOUBLE_EQ(*read, averages[next][k]);
        }
        ++next;
      }
    }
    EXPECT_EQ(next, averages.size());

    // The chart data: each retention time is one of its compound's, the
    // average theirs.
    const std::vector<std::string> chart = FileLines(std::string("C:\\Data\\LOCALE-MSChart.") + e.extension);
    int values = 0;
    for (const std::string& line : chart) {
      const std::vector<std::string> f = locale_numbers::SplitFields(line, Separator(e));
      EXPECT_TRUE(locale_numbers::EveryNumberReads(f, form_)) << line;
      // A chart's heading names its compound (the longest name it holds).
      if (f.size() == 1)
        for (const auto& [name, v] : stored)
          if (f[0].find(name) != std::string::npos && (!stored.count(group) || name.size() >= group.size() ||
                                                       f[0].find(group) == std::string::npos))
            group = name;
      // Only four-field lines under a known compound are data lines: a retention time and then the
      // mean of that compound's times.
      if (f.size() != 4 || !stored.count(group)) continue;
      ++values;
      EXPECT_TRUE(ShowsOneOf(f[0], stored.at(group)[0], form_)) << line;
      EXPECT_TRUE(Shows(f[1], SpreadOf(stored.at(group)[0]).mean, form_)) << line;
    }
    // One data line for each stored retention time of each compound in each run.
    size_t times = 0;
    for (const auto& [name, v] : stored) times += v[0].size();
    EXPECT_EQ(size_t(values), times);
  }
}

// The sample report file's qualifier cells, and every other number of it.
TEST_P(LocaleExports, SampleReportFileReadsBackInTheLocale) {
  STRUCT_RESULTS_HEADER header{};
  const std::vector<STRUCT_RESULT_STEP> steps = quant_run::ReadSteps(kLocaleSample, &header);
  ASSERT_FALSE(steps.empty());
  std::vector<STRUCT_QUALIFIER_RECORD> qualifiers;
  // The qualifier section is sliced into whole records of QUALIFIER_RECORD_SIZE bytes; a shorter
  // tail is ignored.
  const std::vector<uint8_t> q = SectionBytes(kLocaleSample, QUALIFIERS_SECTION);
  for (size_t at = 0; at + QUALIFIER_RECORD_SIZE <= q.size(); at += QUALIFIER_RECORD_SIZE) {
    qualifiers.emplace_back();
    std::memcpy(&qualifiers.back(), q.data() + at, QUALIFIER_RECORD_SIZE);
  }
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.extension);
    const std::string section = Format(e.format);
    char out[MAX_PATH] = {};
    std::snprintf(out, sizeof out, "C:\\Data\\sample-report.%s", e.extension);
    ASSERT_TRUE(RPTS_MakeSampleReportASCIIFile(kLocaleMethod, section.c_str(), kLocaleSample, out, nullptr, 0, 0));
    const std::vector<std::string> lines = FileLines(out);
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> headings;
    int checkedIons = 0;
    for (const std::string& line : lines) {
      const std::vector<std::string> f = locale_numbers::SplitFields(line, Separator(e));
      // A heading row starts with "Peaks: " and sets the column names for the rows under it.
      if (!f.empty() && f[0].rfind("Peaks: ", 0) == 0) {
        headings = f;
        continue;
      }
      // Ion lists ("Quan Ions", "Ion n": "105.1", "91-93") are formulas in
      // the ion syntax, the same in every locale, not numbers.
      std::vector<std::string> numbers = f;
      // The heading's first field is its label, so heading k + 1 names field k of a data row; with
      // headings {"Peaks: 4", "#", "Area"}, field 1 is the area.
      for (size_t k = 0; k + 1 < headings.size() && k < numbers.size(); ++k)
        if (headings[k + 1] == "Quan Ions" || headings[k + 1].rfind("Ion ", 0) == 0) numbers[k].clear();
      EXPECT_TRUE(locale_numbers::EveryNumberReads(numbers, form_)) << line;
      // A compound row under a heading with qualifier columns.
      const auto ion1 = std::find(headings.begin(), headings.end(), "Ion 1");
      if (ion1 == headings.end() || f.empty() || f[0].empty() || !std::isdigit(static_cast<unsigned char>(f[0][0])))
        continue;
      // The first field is a 1-based peak number and indexes the sample's steps.
      const int index = std::atoi(f[0].c_str()) - 1;
      if (index < 0 || size_t(index) >= steps.size()) continue;
      const STRUCT_RESULT_STEP& st = steps[size_t(index)];
      SCOPED_TRACE(quant_run::StepName(st));
      const auto area = std::find(headings.begin(), headings.end(), "Area");
      ASSERT_NE(area, headings.end());
      EXPECT_TRUE(Shows(f[size_t(area - headings.begin() - 1)], st.area, form_)) << line;
      const STRUCT_QUALIFIER_RECORD* rec = nullptr;
      // The last record with the step's compound number is the one used.
      for (const auto& qr : qualifiers)
        if (qr.compoundNumber == st.compoundNumber) rec = &qr;
      // Qualifier columns are checked only for steps of kind 0.
      if (!rec || st.kind != 0) continue;
      const size_t at = size_t(ion1 - headings.begin() - 1);
      for (int i = 0; i < rec->ionCount && i < 5; ++i) {
        SCOPED_TRACE(i);
        // Each ion takes eight fields from the Ion 1 column on: apex time, ratio in percent, a
        // number of any value, lower and upper limit, and area.
        ASSERT_LT(at + 8 * size_t(i) + 7, f.size()) << line;
        const size_t c = at + 8 * size_t(i);
        EXPECT_TRUE(Shows(f[c + 1], rec->ions[i].apexTime, form_)) << line;
        EXPECT_TRUE(Shows(f[c + 2], double(st.qualifierRatios[i]) * 100.0, form_)) << line;
        EXPECT_TRUE(locale_numbers::Read(f[c + 3], form_).has_value()) << line;
        // The limits are stored in tenths, so 805 must read as 80.5; the 0.051 margin lets a value
        // printed to one decimal pass.
        EXPECT_NEAR(*locale_numbers::Read(f[c + 4], form_), st.qualifierLower[i] / 10.0, 0.051) << line;
        EXPECT_NEAR(*locale_numbers::Read(f[c + 5], form_), st.qualifierUpper[i] / 10.0, 0.051) << line;
        EXPECT_TRUE(Shows(f[c + 6], rec->ions[i].area, form_)) << line;
        ++checkedIons;
      }
    }
    // Each export must have shown at least one qualifier ion, or the loop above checked nothing.
    EXPECT_GT(checkedIons, 0);
  }
}

// Each test runs once for each locale name.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleExports, ::testing::Values("en-US", "de-DE"));

}  // namespace
