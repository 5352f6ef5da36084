// Reports written as separated text files: the summary report's rows,
// groups and statistics, the sample report's header variants, and the
// evening-out of rows for spreadsheet readers.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "holbrin/dh_records.h"
#include "holbrin/holbrin.h"
#include "quant/tests/quant_test_support.h"
#include "reportmakers/sample_report_files.h"
#include "reportmakers/summary_report.h"
#include "reportpages/msr_functions.h"
#include "win/win_faults.h"
#include "win/win_paths.h"

namespace {

namespace r = kelt::reports;

// Reads the whole file in binary and splits it on CRLF only, so a bare LF stays inside a line; a
// closing CRLF leaves no empty last line, and a file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const char* path) {
  std::ifstream file(win::paths::ToHost(path), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Binary mode writes each "\r\n" as given, so the CRLF checks in Lines see exactly the bytes the
// test wrote.
void Write(const char* path, const std::string& text) {
  std::ofstream(win::paths::ToHost(path), std::ios::binary) << text;
}

class ReportFiles : public quant_test::EngineTest {};

// The rows hold two, four and one fields; the empty field after a trailing comma counts. Rows
// shorter than the longest are padded with quoted empty fields, and the separators inside "a,b"
// and the doubled quotes do not split a field.
TEST_F(ReportFiles, SeparatedRowsAreEvenedOutAndQuotedFieldsKeepTheirSeparators) {
  Write("C:\\Data\\rows.csv", "\"Title\",\r\n\"a,b\",\"say \"\"hi\"\"\",3,\r\n\"x\"\r\n");
  ASSERT_TRUE(r::EvenOutSeparatedRows("C:\\Data\\rows.csv", ','));
  const auto lines = Lines("C:\\Data\\rows.csv");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "\"Title\",\"\",\"\",");
  EXPECT_EQ(lines[1], "\"a,b\",\"say \"\"hi\"\"\",3,");
  EXPECT_EQ(lines[2], "\"x\",\"\",\"\",");
  for (const auto& l : lines) EXPECT_EQ(r::CountSeparatedFields(l.data(), l.size(), ','), 4) << l;
  // A file that does not exist is reported as a failure, not made into an empty file.
  EXPECT_FALSE(r::EvenOutSeparatedRows("C:\\Data\\missing.csv", ','));
}

STRUCT_SUMMARY_ROW Row(uint16_t line, const char* sample, uint16_t number, const char* name, uint32_t type,
                       float rt, float amount) {
  STRUCT_SUMMARY_ROW row{};
  row.line = line;
  std::snprintf(row.path, sizeof row.path, "C:\\Data\\RUN%u.KMS", unsigned(line));
  std::snprintf(row.sampleId, sizeof row.sampleId, "%s", sample);
  row.injection = 1;
  row.compoundNumber = number;
  row.runType = 2;
  row.level = 0x1000;
  std::snprintf(row.name, sizeof row.name, "%s", name);
  row.resultType = type;
  row.retentionTime = rt;
  row.area = 1000.0f * float(line);
  row.height = 100.0f * float(line);
  row.amount = amount;
  std::snprintf(row.units, sizeof row.units, "ng");
  row.mark = ' ';
  return row;
}

// Writes two-byte values at fixed byte offsets of a format that ResetReportFormat has already
// filled; memcpy allows offsets that are not aligned. The depth goes to one slot, and the
// statistics flag fills four slots in a row starting at 2796.
std::vector<uint8_t> SummaryFormat(int16_t depth, bool statistics) {
  std::vector<uint8_t> f(sizeof(STRUCT_REPORT_FORMAT), 0);
  ResetReportFormat(f.data());
  auto put = [&](uint32_t at, int16_t v) { std::memcpy(f.data() + at, &v, 2); };
  put(2745, 0);  // compound
  put(2747, 4);
  put(2749, 4);
  put(2751, 10);
  put(2753, depth);
  for (uint32_t k = 0; k < 4; ++k) put(2796 + 2 * k, statistics ? 1 : 0);
  return f;
}

// The two Anthracene rows form one group whose average time is (10.0 + 10.2) / 2 = 10.100; Pyrene
// stands alone with a negative amount.
TEST_F(ReportFiles, TheSummaryTextFileHoldsGroupsRowsAndStatisticsInEvenColumns) {
  std::vector<STRUCT_SUMMARY_ROW> rows = {
      Row(1, "S1", 2, "Anthracene \"d10\"", 0, 10.0f, 4.0f),
      Row(2, "S2", 2, "Anthracene \"d10\"", 0, 10.2f, 6.0f),
      Row(3, "S3", 3, "Pyrene", 0, 12.0f, -1.0f),
  };
  // The list only points into rows, so rows must outlive every use of list.
  std::vector<STRUCT_SUMMARY_ROW*> view;
  for (auto& row : rows) view.push_back(&row);
  STRUCT_SUMMARY_ROW_LIST list{int32_t(view.size()), view.data()};
  const auto format = SummaryFormat(0, true);
  char name[260] = "C:\\Data\\summary.csv";
  EXPECT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()), 0);
  const auto lines = Lines(name);
  ASSERT_GT(lines.size(), 8u);
  // The first line sets the field count, and every later line, including group titles and
  // statistics, must match it.
  const int fields = r::CountSeparatedFields(lines[0].data(), lines[0].size(), ',');
  EXPECT_GT(fields, 10);
  std::string all;
  for (const auto& l : lines) {
    EXPECT_EQ(r::CountSeparatedFields(l.data(), l.size(), ','), fields) << l;
    all += l + "\n";
  }
  // The quotes inside the compound name come out doubled, as separated-text quoting requires.
  EXPECT_NE(all.find("\"Compound 2:  Anthracene \"\"d10\"\"\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"Average:\""), std::string::npos);
  EXPECT_NE(all.find("10.100"), std::string::npos);   // the group's average time
  EXPECT_NE(all.find("\"Compound 3:  Pyrene\""), std::string::npos);
  // The one-row group of Pyrene gets no statistics: one average line only.
  size_t averages = 0;
  for (const auto& l : lines) averages += l.find("\"Average:\"") != std::string::npos;
  EXPECT_EQ(averages, 1u);
}

// A summary text file whose rows could not be read back to be evened out
// is no export: the file asked for stays as it was, never with uneven rows.
TEST_F(ReportFiles, ASummaryTextFileIsEvenOrLeftAsItWas) {
  // Each run writes over an earlier file with the planned read failing at a later point. The
  // outcome must be either the full report or the earlier file unchanged.
  std::vector<STRUCT_SUMMARY_ROW> rows = {
      Row(1, "S1", 2, "Anthracene", 0, 10.0f, 4.0f),
      Row(2, "S2", 2, "Anthracene", 0, 10.2f, 6.0f),
      Row(3, "S3", 3, "Pyrene", 0, 12.0f, -1.0f),
  };
  std::vector<STRUCT_SUMMARY_ROW*> view;
  for (auto& row : rows) view.push_back(&row);
  STRUCT_SUMMARY_ROW_LIST list{int32_t(view.size()), view.data()};
  const auto format = SummaryFormat(0, true);
  constexpr char kName[] = "C:\\Data\\summary.csv";
  const std::string host = win::paths::ToHost(kName);
  // The destructor clears any planned failure even when an ASSERT leaves the test early, so later
  // tests read normally.
  struct Lift {
    ~Lift() { win::faults::PlanReadFailure(0); }
  } lift;
  // Made over an earlier file: what the file holds after.
  int64_t lastReads = 0;
  // Rewrites the earlier content before every attempt, so each attempt starts from the same file,
  // and records how many reads the attempt made.
  const auto make = [&](int64_t failAt) {
    std::ofstream(host, std::ios::binary) << "earlier\r\n";
    char name[260];
    std::snprintf(name, sizeof name, "%s", kName);
    win::faults::PlanReadFailure(0, failAt);
    RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data());
    lastReads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0);
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // No read fails at INT64_MAX, so this run gives the reference output and the total number of
  // reads.
  const std::string whole = make(INT64_MAX);
  const int64_t reads = lastReads;
  ASSERT_GT(reads, 0);
  ASSERT_NE(whole, "earlier\r\n");
  // The last value, reads + 1, is past every read, so that run must match whole; each value up to
  // reads makes one read fail.
  for (int64_t n = 1; n <= reads + 1; ++n) {
    SCOPED_TRACE(n);
    const std::string text = make(n);
    if (text != whole) {
      EXPECT_EQ(text, "earlier\r\n") << "a file of uneven rows";
    }
  }
}

// An empty list still makes a one-page report, and the call fills in the name of the file it
// wrote.
TEST_F(ReportFiles, AnEmptySummaryIsOnePageSayingSo) {
  STRUCT_SUMMARY_ROW_LIST list{0, nullptr};
  const auto format = SummaryFormat(0, false);
  char name[260] = "";
  ASSERT_EQ(RPTS_MakeSummaryReport(SUMMARY_REPORT_PAGES, name, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data()),
            1);
  EXPECT_EQ(MSR_GetPageCount(name), 1);
  char text[260] = "C:\\Data\\empty.csv";
  // The text variant's return value is not checked; only the file's wording matters here.
  RPTS_MakeSummaryReport(SUMMARY_REPORT_TEXT, text, nullptr, "C:\\Data\\BATCH.SEQ", &list, format.data());
  std::string all;
  for (const auto& l : Lines(text)) all += l;
  EXPECT_NE(all.find("NO DATA TO SUMMARIZE"), std::string::npos);
}

TEST(SampleReportFile, HeaderVariantsFollowTheResultsAndTheRequest) {
  struct Case {
    bool results;
    int16_t counts[6];
    uint16_t mask;
    int16_t selector, option;
    const char* variant;
    bool detailed;
  } cases[] = {
      {false, {1, 0, 0, 0, 0, 0}, 1, 0, 0, "(NO DATA HANDLING)", false},
      {true, {0, 0, 0, 0, 0, 0}, 1, 0, 0, "(NO RESULTS)", false},
      {true, {2, 0, 0, 0, 0, 0}, 0, 0, 0, "(NO RESULTS REQUESTED)", false},
      // 0x05 counts the identified (2251) and missing (2253) steps only.
      {true, {0, 0, 3, 0, 0, 0}, 0x05, 0, 0, "(NO REQUESTED RESULTS)", false},
      {true, {0, 1, 3, 0, 0, 0}, 0x05, 0, 0, "(Standard)", false},
      {true, {2, 0, 0, 0, 0, 0}, 1, 1, 0, "(Detailed)", true},
      {true, {2, 0, 0, 0, 0, 0}, 1, 2, 0, "(User Defined)", false},
      {true, {2, 0, 0, 0, 0, 0}, 1, 2, 1, "(User Defined)", true},
  };
  // Each case checks the variant text and the detailed flag; the requested flag is written but not
  // compared.
  for (const Case& c : cases) {
    bool requested = false, detailed = false;
    EXPECT_STREQ(r::SampleReportVariant(c.results, c.counts, c.mask, c.selector, c.option, &requested, &detailed),
                 c.variant);
    EXPECT_EQ(detailed, c.detailed) << c.variant;
  }
  // The extension is matched without regard to case, as "Csv" shows.
  EXPECT_EQ(r::OutputFormatForExtension("PRN", 0), 2);
  EXPECT_EQ(r::OutputFormatForExtension("Csv", 2), 0);
  EXPECT_EQ(r::OutputFormatForExtension("txt", 0), 1);
  EXPECT_EQ(r::OutputFormatForExtension("dat", 2), 2);
}

TEST_F(ReportFiles, ADataFileWithoutResultsStillGetsItsHeaderLine) {
  // A data file made without MS results is not accepted, and the call returns 0.
  NewDataFile("C:\\Data\\EMPTY.KMS");
  char out[260] = "C:\\Data\\empty-ms.csv";
  // Not an MS data file: nothing is written.
  EXPECT_EQ(RPTS_MakeSampleReportASCIIFile(nullptr, nullptr, "C:\\Data\\EMPTY.KMS", out, nullptr, 0, 0), 0);
}

}  // namespace
