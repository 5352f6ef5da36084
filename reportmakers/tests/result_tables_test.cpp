// The sample report's results tables: the column catalogue and the column
// layout as tables of cases; the qualifier lines' ratio units; the kind
// mask of the configurable table; and a quantitated run whose results
// section, read straight from the data file, is compared with every
// printed cell of the fixed and configurable tables and the sample report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "common/report_records.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "holbrin/dh_results_records.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "quant/tests/quant_run_support.h"
#include "quant/tests/quant_test_support.h"
#include "reportmakers/criteria_tables.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_makers.h"
#include "reportmakers/result_tables.h"
#include "reportmakers/sample_report_files.h"
#include "reportmakers/tests/report_text.h"
#include "win/win_faults.h"
#include "reportpages/report_output.h"
#include "reportpages/reports_file.h"
#include "reportpages/tests/page_records.h"
#include "testing/locale_numbers.h"
#include "testing/read_failure_sweep.h"
#include "testing/small_volume.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

namespace r = kelt::reports;
using report_text::Render;

// ---- The catalogue and the layout ---------------------------------------------

std::vector<uint8_t> TableColumnSet(const std::vector<uint16_t>& ids, uint16_t wide = 0, int count = -1) {
  // Builds the 386-byte column-set record that MakeColumnLayout and the report format read. It
  // holds a 2-byte wide flag at byte 0, up to 61 two-byte identifiers from byte 2, and a 2-byte
  // stored count at byte 124, and the rest stays zero. For ids {3, 18, 2} and wide 1 the bytes
  // hold 1, then 3, 18 and 2, then the count 3 at byte 124.
  std::vector<uint8_t> set(386, 0);
  std::memcpy(set.data(), &wide, 2);
  // The 61-identifier limit is where the identifiers meet the count: 2 + 2 × 61 = 124, so a longer
  // list would run into the count's bytes.
  for (size_t i = 0; i < ids.size() && i < 61; ++i) std::memcpy(set.data() + 2 + 2 * i, &ids[i], 2);
  // A negative count stores the list's own length. Any other count is stored as given, so a test
  // can claim more identifiers than the record holds (65535 below).
  const uint16_t n = uint16_t(count < 0 ? int(ids.size()) : count);
  std::memcpy(set.data() + 124, &n, 2);
  return set;
}

// Checks the catalogue's size, that identifiers 1 to 83 appear exactly once apart from the gaps 47
// and 49, and a sample of entries' widths, use values and two title lines as FindReportColumn
// returns them.
TEST(ColumnCatalogue, HoldsItsEightyOneColumnsOnceEach) {
  size_t count = 0;
  const r::ReportColumn* c = r::ReportColumnCatalogue(&count);
  ASSERT_EQ(count, 81u);
  std::vector<int> seen(100, 0);
  // Counts how many catalogue entries carry each identifier, with the vector indexed by
  // identifier.
  for (size_t i = 0; i < count; ++i) ++seen[c[i].id];
  // 83 identifiers less the two gaps gives the 81 entries asserted above, so no identifier can
  // appear twice while another is missing.
  for (int id = 1; id <= 83; ++id) EXPECT_EQ(seen[size_t(id)], id == 47 || id == 49 ? 0 : 1) << id;
  // Each case is looked up by identifier rather than by position in the catalogue, so the checks
  // hold whatever order the catalogue keeps.
  struct Case {
    uint16_t id, width, use;
    const char *t1, *t2;
  } cases[] = {{1, 6, 1, "Cmpd.", "Number"},     {8, 12, 0, "", "Amount/RF"},   {12, 8, 1, "  RT", "(min)"},
               {46, 80, 1, "", "Qual. Ion Ratio"}, {57, 6, 2, "Peak", "Number"}, {59, 10, 1, "Peak Width", "Method"}, {81, 20, 0, "User", "Trace 20"},
               {82, 27, 1, "RRT %", "Deviation"}, {83, 16, 1, "S/N", "Reject"}};
  for (const Case& k : cases) {
    const r::ReportColumn* e = r::FindReportColumn(k.id);
    ASSERT_NE(e, nullptr) << k.id;
    EXPECT_EQ(e->width, k.width) << k.id;
    EXPECT_EQ(e->use, k.use) << k.id;
    EXPECT_STREQ(e->title1, k.t1);
    EXPECT_STREQ(e->title2, k.t2);
  }
  // A gap in the numbering and identifier 0 both give no entry.
  EXPECT_EQ(r::FindReportColumn(47), nullptr);
  EXPECT_EQ(r::FindReportColumn(0), nullptr);
}

// Each case feeds a set of identifiers through MakeColumnLayout with a table kind (targets), the
// search switch and the notation switch. It then compares the surviving identifiers in order, the
// RRT and S/N line flags and the match level.
TEST(ColumnLayout, WorkingListFollowsTheTableKindAndTheSwitches) {
  struct Case {
    const char* what;
    std::vector<uint16_t> ids;
    bool targets, search, scientific;
    std::vector<uint16_t> kept;
    bool rrt, sn;
    int level;
  } cases[] = {
      {"check lines leave the list", {2, 82, 3, 83}, true, false, true, {2, 3}, true, true, 0},
      {"target table drops peak-only columns", {1, 57, 3, 39, 22}, true, false, true, {1, 3}, false, false, 0},
      {"peak table drops compound-only columns", {1, 57, 3, 82}, false, false, true, {57, 3}, false, false, 0},
      {"match columns set the level", {3, 22, 43, 6}, false, true, true, {6}, false, false, 3},
      {"the name alone is match 1 and leaves the columns", {2, 3, 6}, false, true, true, {2, 6}, false, false, 1},
      {"no search: match columns go, no level", {3, 39, 52, 6}, false, false, true, {3, 6}, false, false, 0},
      {"unknown identifiers are skipped", {0, 47, 49, 200, 2}, true, false, true, {2}, false, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto set = TableColumnSet(k.ids);
    // The remaining arguments (false, 2, 80) stay the same in every case, so only the kind and the
    // switches vary between cases.
    const r::ColumnLayout l = r::MakeColumnLayout(set.data(), k.targets, k.search, k.scientific, false, 2, 80);
    // ASSERT ends the case when the counts differ, so the loop below never indexes past the
    // expected list.
    ASSERT_EQ(l.count, int(k.kept.size()));
    for (int i = 0; i < l.count; ++i) EXPECT_EQ(l.ids[i], k.kept[size_t(i)]);
    EXPECT_EQ(l.rrtLine, k.rrt);
    EXPECT_EQ(l.snLine, k.sn);
    EXPECT_EQ(l.matchLevel, k.level);
  }
}

// Checks widths that depend on the notation and on the ion-time switch, how columns break into
// blocks against the line width, and the clamps on the stored count and on the number of blocks.
TEST(ColumnLayout, WidthsAndBlocksStayOnTheLine) {
  // Without scientific notation the area, height and amount columns widen by 5.
  auto set = TableColumnSet({6, 7, 8, 34});
  r::ColumnLayout l = r::MakeColumnLayout(set.data(), true, false, false, false, 2, 80);
  ASSERT_EQ(l.count, 4);
  EXPECT_EQ(l.widths[0], 14);
  EXPECT_EQ(l.widths[1], 14);
  // Amount/RF is 12 wide in the catalogue, and without scientific notation it widens by 5 to 17.
  EXPECT_EQ(l.widths[2], 17);
  EXPECT_EQ(l.widths[3], 20);  // user trace 1 that is no ion time
  // With the fifth argument true, identifier 34 takes 10 columns instead of 20. The ion-time test
  // further down expects the same 10-wide column on the page.
  l = r::MakeColumnLayout(set.data(), true, false, true, true, 2, 80);
  EXPECT_EQ(l.widths[3], 10);

  // 3 (42) + 18 (42) pass 78 columns: the second opens a block.
  set = TableColumnSet({3, 18, 2});
  l = r::MakeColumnLayout(set.data(), true, false, true, false, 2, 80);
  // The first block holds identifier 3 alone, and the second holds 18 followed by 2, which still
  // fits after it.
  ASSERT_EQ(l.blocks, 2);
  EXPECT_EQ(l.blockCount[0], 1);
  EXPECT_EQ(l.blockCount[1], 2);
  // A wide set may use 138 columns, but never more than the page has.
  set = TableColumnSet({3, 18, 2}, 1);
  // On a 142-column line the wide set keeps all three columns in one block. On an 80-column line
  // it still needs two, so the wide flag does not widen past the line it is given.
  EXPECT_EQ(r::MakeColumnLayout(set.data(), true, false, true, false, 2, 142).blocks, 1);
  EXPECT_EQ(r::MakeColumnLayout(set.data(), true, false, true, false, 2, 80).blocks, 2);

  // A stored count past the 61 identifiers reads no further than they go.
  std::vector<uint16_t> many(61, 2);
  // The stored count 65535 asks for more identifiers than the record holds, and the layout stops
  // at the 61 present.
  set = TableColumnSet(many, 0, 65535);
  l = r::MakeColumnLayout(set.data(), true, false, true, false, 2, 80);
  EXPECT_EQ(l.count, 61);
  // Rebuilds each block's right edge from its column widths and requires every edge to stay within
  // 80.
  for (int b = 0; b < l.blocks; ++b) {
    // The check takes the first block as starting at column 2, the value passed to
    // MakeColumnLayout, and every later block as starting at column 7.
    int end = (b == 0 ? 2 : 7);
    for (int k = 0; k < l.blockCount[b]; ++k) end += l.widths[l.blockFirst[b] + k];
    EXPECT_LE(end, 80) << b;
  }
  // Forty blocks at most: 61 columns of 42 would need 61.
  set = TableColumnSet(std::vector<uint16_t>(61, 3));
  l = r::MakeColumnLayout(set.data(), true, false, true, false, 2, 80);
  EXPECT_EQ(l.blocks, 40);
  EXPECT_EQ(l.count, 40);
}

// ---- Qualifier lines ----------------------------------------------------------

std::vector<std::string> Fields(const std::string& line) {
  // Splits a tab-separated line into fields, strips one pair of enclosing quotes and trims each
  // field. For "\"Area\"\t12\t" the split gives "Area", "12" and an empty field, and the step
  // below drops that empty field.
  std::vector<std::string> f;
  size_t a = 0;
  // The `<=` lets a line that ends in a tab yield its empty final field. An empty line yields one
  // empty field, which is then dropped, so an empty line gives no fields at all; Rows relies on
  // that to end a table.
  while (a <= line.size()) {
    const size_t b = line.find('\t', a);
    std::string v = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
    // Only a field quoted at both ends loses its quotes, and a lone quote character stays in the
    // text.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    f.push_back(report_text::Trim(v));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  // Every column ends with its separator: the last field is no column.
  if (!f.empty() && f.back().empty()) f.pop_back();
  return f;
}

// Fixture giving the qualifier test the engine environment of quant_test::EngineTest without a
// quantitated run.
class TablesRoot : public quant_test::EngineTest {};

// Builds a step, a compound record and a qualifier record by hand for three ions. It then checks,
// for each ion, the printed mass, time, measured ratio, method ratio, limits and pass/fail
// judgment.
TEST_F(TablesRoot, QualifierRatiosArePrintedAndJudgedInPercent) {
  // The method keeps 50.0 % within 30.0-70.0 % as tenths of a percent; the
  // engine measured the ratio as a fraction.
  std::vector<uint8_t> step(r::kResultStepSize, 0), compound(r::kCompoundRecordSize, 0), qualifier(1302, 0);
  const int16_t ions = 3;
  std::memcpy(qualifier.data() + 12, &ions, 2);
  // The measured fractions 0.70, 0.71 and 0.295 print as 70.0, 71.0 and 29.5 percent. 70.0 lies on
  // the upper limit and passes, while the other two fall outside 30.0–70.0 and fail.
  const float measured[3] = {0.70f, 0.71f, 0.295f};
  for (int i = 0; i < 3; ++i) {
    const uint32_t e = r::compound::kQualifiers + r::compound::kQualifierSize * uint32_t(i);
    // The ratio and limits are stored in tenths of a percent, so 500, 300 and 700 print as 50.0,
    // 30.0 and 70.0.
    const int32_t ratio = 500, low = 300, high = 700;
    const double mass = 91 + i;
    std::memcpy(compound.data() + e + r::compound::kQualifierMass, &mass, 8);
    std::memcpy(compound.data() + e + r::compound::kQualifierRatio, &ratio, 4);
    std::memcpy(compound.data() + e + r::compound::kQualifierLower, &low, 4);
    std::memcpy(compound.data() + e + r::compound::kQualifierUpper, &high, 4);
    std::memcpy(step.data() + r::step::kQualifierRatios + 4 * i, &measured[i], 4);
    const float time = 6.25f, area = 1234.0f;
    std::memcpy(qualifier.data() + 22 + 256 * i, &time, 4);
    std::memcpy(qualifier.data() + 22 + 256 * i + 218, &area, 4);
    STRUCT_MASS_LIST list{};
    // The mass list is parsed from the same text ("91", "92", "93") that the first field of each
    // ion is compared with below.
    ASSERT_TRUE(ParseMassList(std::to_string(91 + i).c_str(), &list));
    std::memcpy(qualifier.data() + 22 + 256 * i + 4, &list, sizeof list);
  }
  const auto lines = Render([&](CReportOutput* out) {
    // Tab separators let Fields split the single output line into its cells.
    std::snprintf(out->Separator, sizeof out->Separator, "\t");
    RPTS_WriteQualifierLines(out, nullptr, step.data(), qualifier.data(), compound.data(), 0, 0, 0);
    out->NextLine();
  });
  ASSERT_FALSE(lines.empty());
  const auto f = Fields(lines[0]);
  // Three ions of eight cells each make 24 fields.
  ASSERT_GE(f.size(), 24u);
  struct Expect {
    const char *ratio, *status;
  } expect[] = {{"70.0", "Pass"}, {"71.0", "Fail"}, {"29.5", "Fail"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Each ion takes eight consecutive fields: mass, apex time, measured ratio, method ratio,
    // lower limit, upper limit, area (field 6, not checked here) and status.
    EXPECT_EQ(f[size_t(8 * i)], std::to_string(91 + i));
    EXPECT_EQ(f[size_t(8 * i + 1)], "6.250");
    EXPECT_EQ(f[size_t(8 * i + 2)], expect[i].ratio);
    EXPECT_EQ(f[size_t(8 * i + 3)], "50.0");
    EXPECT_EQ(f[size_t(8 * i + 4)], "30.0");
    EXPECT_EQ(f[size_t(8 * i + 5)], "70.0");
    EXPECT_EQ(f[size_t(8 * i + 7)], expect[i].status);
  }
}

// ---- A quantitated run --------------------------------------------------------

constexpr char kTablesMethod[] = "C:\\Data\\QUANT.MTH";
constexpr char kTablesSample[] = "C:\\Data\\SAMPLE.KMS";

// Parses a printed number after removing its grouping commas, so "1,234.5" reads as 1234.5.
double TableNumber(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  return std::strtod(text.c_str(), nullptr);
}

// Half a unit of the last digit a number text shows.
double HalfUnit(std::string text) {
  // The tolerance follows the digits shown: "1,234.5" gives 0.05, and "1.23E+04" gives 0.5 × 10^(4
  // − 2) = 50.
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  const size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const size_t dot = mantissa.find('.');
  const int decimals = dot == std::string::npos ? 0 : int(mantissa.size() - dot - 1);
  const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
  // The factor 1.0001 lets a value lying exactly on a rounding half still pass despite binary
  // rounding of the stored float.
  return 0.5 * std::pow(10.0, exponent - decimals) * 1.0001;
}

// A printed number equals the stored value to the printed precision.
::testing::AssertionResult Shows(const std::string& text, double value) {
  // An empty cell fails outright rather than parsing as 0, which would otherwise pass for a stored
  // zero.
  if (text.empty()) return ::testing::AssertionFailure() << "empty cell for " << value;
  // Passes when the parsed text lies within half a unit of its last shown digit of the stored
  // value.
  if (std::fabs(TableNumber(text) - value) <= HalfUnit(text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" for " << value;
}

// The results and qualifier sections read byte for byte from the data file.
struct Section {
  // The header holds the per-kind counts the tests add up. Step i in section order is the step the
  // tables print as result index i + 1.
  STRUCT_RESULTS_HEADER header{};
  std::vector<STRUCT_RESULT_STEP> steps;
  std::vector<STRUCT_QUALIFIER_RECORD> qualifiers;
  // Returns the first qualifier record with that compound number, or nullptr when there is none;
  // the tests then skip that step's ion cells.
  const STRUCT_QUALIFIER_RECORD* QualifierOf(int32_t compound) const {
    for (const auto& q : qualifiers)
      if (q.compoundNumber == compound) return &q;
    return nullptr;
  }
};

Section ReadSection(const char* path) {
  Section s;
  const std::vector<uint8_t> bytes = SectionBytes(path, RESULTS_SECTION);
  // A section shorter than its header yields an empty Section, which SetUp's check on the steps
  // then catches.
  if (bytes.size() < RESULTS_HEADER_SIZE) return s;
  std::memcpy(&s.header, bytes.data(), RESULTS_HEADER_SIZE);
  // Copies whole steps while a full step still fits, ignoring trailing bytes shorter than a step.
  for (size_t at = RESULTS_HEADER_SIZE; at + RESULT_STEP_SIZE <= bytes.size(); at += RESULT_STEP_SIZE) {
    STRUCT_RESULT_STEP st;
    std::memcpy(&st, bytes.data() + at, RESULT_STEP_SIZE);
    s.steps.push_back(st);
  }
  // The qualifier section is read separately, and its records are matched to steps by compound
  // number, not by position.
  const std::vector<uint8_t> q = SectionBytes(path, QUALIFIERS_SECTION);
  for (size_t at = 0; at + QUALIFIER_RECORD_SIZE <= q.size(); at += QUALIFIER_RECORD_SIZE) {
    STRUCT_QUALIFIER_RECORD rec;
    std::memcpy(&rec, q.data() + at, QUALIFIER_RECORD_SIZE);
    s.qualifiers.push_back(rec);
  }
  return s;
}

// strnlen bounds the read by the field's size, so a name that fills its field with no terminator
// is taken whole and never read past.
std::string Name(const STRUCT_RESULT_STEP& st) { return std::string(st.name, strnlen(st.name, sizeof st.name)); }
std::string Units(const STRUCT_RESULT_STEP& st) { return std::string(st.units, strnlen(st.units, sizeof st.units)); }
std::string Letters(const STRUCT_RESULT_STEP& st) {
  return std::string(st.flagText, strnlen(st.flagText, sizeof st.flagText));
}
// Indexed by the stored result kind 0 to 5. Any other kind gives an empty name, which will not
// match a printed type.
const char* KindName(int32_t kind) {
  static const char* names[] = {"Identified", "Missing", "Failed", "TIC", "Unknown", "Duplicate"};
  return kind >= 0 && kind < 6 ? names[kind] : "";
}

// The rows of the table whose heading line begins with "Peaks:": each a
// list of fields, up to the first line that is no row.
std::vector<std::vector<std::string>> Rows(const std::vector<std::string>& lines, size_t from,
                                           std::vector<std::string>* headings, size_t* next = nullptr) {
  // The rows found here become the reference that the tests compare with the stored steps.
  std::vector<std::vector<std::string>> rows;
  // Scans for the first line at or after `from` that begins "Peaks: ". When there is none,
  // `headings` and `next` are left untouched and no rows are returned.
  size_t i = from;
  while (i < lines.size() && lines[i].rfind("Peaks: ", 0) != 0) ++i;
  if (i == lines.size()) return rows;
  *headings = Fields(lines[i]);
  for (++i; i < lines.size(); ++i) {
    const auto f = Fields(lines[i]);
    // A row starts with its numeric index. The first line whose first field is empty or starts
    // with something other than a digit, such as a group line, the legend or a blank line, ends
    // the table.
    if (f.empty() || f[0].empty() || !std::isdigit(static_cast<unsigned char>(f[0][0]))) break;
    rows.push_back(f);
  }
  // `next` is the first line after the rows, so a second call starting there finds the following
  // table's heading.
  if (next) *next = i;
  return rows;
}

// The field of a row under a heading (the heading line begins with "Peaks: n(").
size_t Column(const std::vector<std::string>& headings, const std::string& name, size_t nth = 0) {
  // The headings carry a "Peaks: n(" field before the columns and ")" after them, so heading i is
  // row field i − 1. `nth` is decremented only when the name matches, so nth 1 picks the second
  // "RT (min)", which is the delta RT column.
  for (size_t i = 1; i < headings.size(); ++i)
    if (headings[i] == name && nth-- == 0) return i - 1;
  // A missing heading records a non-fatal failure and returns field 0, so the test goes on and
  // reports its other cells.
  ADD_FAILURE() << "no heading " << name;
  return 0;
}

// The lines of a text file, their line ends taken off.
std::vector<std::string> TextLines(const char* path) {
  // Reads in binary and drops a trailing carriage return from each line, so files with CRLF line
  // ends give the same lines as plain LF files.
  std::ifstream in(win::paths::ToHost(path), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// A new reports file at `reports` holding the 80-column page that write
// fills (the report preferences reset); false when the file cannot be made.
bool WritePage(char* reports, const std::function<void(CReportOutput*)>& write) {
  // The page is written with freshly reset report preferences, not with any left by an earlier
  // test.
  STRUCT_REPORT_PREFS prefs{};
  KELT_ResetDefReportPrefs(&prefs);
  {
    CRptsFileHandler maker(nullptr);
    if (!maker.MakeThisNewFile(reports)) return false;
  }
  CReportOutput out(reports, &prefs, 80, 72, 2, REPORT_OUTPUT_PAGES);
  write(&out);
  // EndPage closes the page the writer left open before the caller reads the file back.
  out.EndPage();
  return true;
}

class QuantitatedTables : public quant_test::EngineTest {
 protected:
  // Builds the method, edits its global table, calibrates, writes and quantitates the sample, then
  // reads its results. Each step uses the file the step before it wrote, so the order cannot be
  // changed.
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    // Writes a report device entry into the workstation profile before any report is made in this
    // fixture.
    WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                               GetWorkstationIniPath());
    // The unidentified-table tests below assert that peaks outside the method reach the results,
    // so unknowns are reported and identified peaks are not removed.
    plan_.reportUnknowns = 1;
    plan_.removeIdentified = false;
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kTablesMethod, design_, plan_, &method_));
    HDHTABLE g = OpenGlobalTableForUpdate(kTablesMethod, method_.moduleId, method_.moduleAddress, "1");
    ASSERT_NE(g, nullptr);
    STRUCT_DH_GLOBAL_PARAMS global;
    ASSERT_TRUE(ReadGlobalTable(g, &global));
    // The global table is edited before calibration, so both calibration and quantitation run with
    // these relative-time settings; the RRT test relies on them.
    global.locateRrtReferenceFirst = 1;
    global.rrtTolerance = 50;
    ASSERT_TRUE(WriteGlobalTable(g, &global));
    FreeDHRecordSet(g);
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kTablesMethod, design_, method_, "C:\\Data", plan_.levels));
    quant_run::SampleSpec sample;
    sample.amounts = {4, 9, 16, 25};
    sample.drift = 0.02;
    sample.noiseSeed = 11;
    // A co-eluting peak spoils one qualifier ion: its ratio fails.
    sample.interferedAnalyte = 2;
    msfix::RunTruth truth;
    ASSERT_TRUE(quant_accuracy::WriteSample(kTablesSample, design_, sample, method_, &truth));
    ASSERT_TRUE(quant_run::Quantitate(nullptr, kTablesSample, kTablesMethod, SAMPLE_ANALYSIS, 0));
    // The section read straight from the file is the reference that every printed cell is compared
    // with.
    section_ = ReadSection(kTablesSample);
    ASSERT_FALSE(section_.steps.empty());
    // The work file is made after quantitation, so it opens a file that already holds results;
    // TearDown frees it.
    wf_ = MakeWorkFileStruct(kTablesSample, 0);
    ASSERT_NE(wf_, nullptr);
  }
  void TearDown() override {
    FreeWorkFileStruct(wf_);
    EngineTest::TearDown();
  }
  // Renders with tab separators and returns the output as lines, which Fields and Rows can split.
  std::vector<std::string> Text(const std::function<void(CReportOutput*)>& write) {
    return Render([&](CReportOutput* out) {
      std::snprintf(out->Separator, sizeof out->Separator, "\t");
      write(out);
    });
  }
  // The method's qualifier entry i of a compound.
  std::vector<uint8_t> Compound(const STRUCT_RESULT_STEP& st) {
    // Reads the method's whole compound record for the step's compound; CheckQualifier then reads
    // each ion's entry from it by offset.
    std::vector<uint8_t> c(r::kCompoundRecordSize);
    EXPECT_TRUE(RPTS_ReadCompoundRecord(wf_, &st, c.data()));
    return c;
  }
  // The eight qualifier cells of ion i from field at.
  void CheckQualifier(const std::vector<std::string>& f, size_t at, const STRUCT_RESULT_STEP& st, int i,
                      const STRUCT_QUALIFIER_RECORD& q, const std::vector<uint8_t>& compound) {
    SCOPED_TRACE("ion " + std::to_string(i + 1));
    // Needs eight fields starting at `at`; with fewer, this ion's checks stop.
    ASSERT_LE(at + 8, f.size());
    const uint32_t e = r::compound::kQualifiers + r::compound::kQualifierSize * uint32_t(i);
    // Method values are stored in tenths of a percent, so 500 reads as 50.0.
    const double specified = r::FieldAt<int32_t>(compound.data(), e + r::compound::kQualifierRatio) / 10.0;
    const double low = r::FieldAt<int32_t>(compound.data(), e + r::compound::kQualifierLower) / 10.0;
    const double high = r::FieldAt<int32_t>(compound.data(), e + r::compound::kQualifierUpper) / 10.0;
    // The step holds the measured ratio as a fraction, and × 100 gives the printed percent: 0.295
    // becomes 29.5.
    const double ratio = double(st.qualifierRatios[i]) * 100.0;
    EXPECT_TRUE(Shows(f[at + 1], q.ions[i].apexTime));
    EXPECT_TRUE(Shows(f[at + 2], ratio));
    EXPECT_TRUE(Shows(f[at + 3], specified));
    EXPECT_TRUE(Shows(f[at + 4], low));
    EXPECT_TRUE(Shows(f[at + 5], high));
    EXPECT_TRUE(Shows(f[at + 6], q.ions[i].area));
    // The engine judged the ratio against limits it stored with the step.
    const bool engine = ratio >= st.qualifierLower[i] / 10.0 - 1e-3 && ratio <= st.qualifierUpper[i] / 10.0 + 1e-3;
    EXPECT_EQ(f[at + 7], engine ? "Pass" : "Fail");
    // The method's limits and the step's stored limits must agree within half a tenth of a
    // percent, with 0.051 leaving room for float rounding.
    EXPECT_NEAR(low, st.qualifierLower[i] / 10.0, 0.051);
    EXPECT_NEAR(high, st.qualifierUpper[i] / 10.0, 0.051);
  }
  quant_run::Design design_;
  quant_run::MethodPlan plan_;
  msfix::DHTruth method_;
  Section section_;
  STRUCT_WORK_FILE* wf_ = nullptr;
};

// Writes a float of stored result step i, as a damaged or older file holds it.
void SetStepFloat(const char* file, uint16_t i, uint32_t offset, float v) {
  // Writes one float straight into the file, between a claim and a release of the file change,
  // without going through the engine.
  ASSERT_TRUE(ClaimFileChange(file));  // as another program writes
  HSECTION s = OpenSection(file, RESULTS_SECTION, nullptr);
  ASSERT_NE(s, nullptr);
  // The float lands at header size + i × step size + offset within the results section, so
  // `offset` is relative to the start of step i.
  ASSERT_TRUE(SeekSectionTo(s, RESULTS_HEADER_SIZE + uint64_t(i) * RESULT_STEP_SIZE + offset));
  // A short write fails the test here instead of leaving a partly written float behind.
  ASSERT_EQ(WriteSection(s, &v, sizeof v), sizeof v);
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(file);
}

// A relative time lies in its range or not; one that is not a number lies
// in none: N/A, and the check fails.
TEST_F(QuantitatedTables, ARelativeTimeThatIsNotANumberFailsItsCheck) {
  // Identifier 82 is the one the layout cases turn into the RRT line, and the set is marked wide.
  const auto set = TableColumnSet({56, 1, 82}, 1);
  struct Case {
    float rrt;
    const char* actual;
    const char* status;
  };
  // With the expected RRT 1.5, an actual 1.5 passes and 1.6 fails under the method's RRT settings.
  // NaN and both infinities print N/A and fail.
  const Case cases[] = {{1.5f, "1.500", "Pass"},   {1.6f, "1.600", "Fail"},     {std::nanf(""), "N/A", "Fail"},
                        {HUGE_VALF, "N/A", "Fail"}, {-HUGE_VALF, "N/A", "Fail"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rrt);
    // Both floats are rewritten for every case, so no case depends on what the previous one left
    // in step 0.
    SetStepFloat(kTablesSample, 0, offsetof(STRUCT_RESULT_STEP, expectedRelativeTime), 1.5f);
    SetStepFloat(kTablesSample, 0, offsetof(STRUCT_RESULT_STEP, relativeRetentionTime), c.rrt);
    const auto lines = Text([&](CReportOutput* out) {
      EXPECT_TRUE(RPTS_WriteColumnResultsTable(out, wf_, 0x3F, set.data(), 1, 1, 3, 0, 0, 400));
    });
    std::vector<std::string> h;
    const auto rows = Rows(lines, 0, &h);
    bool seen = false;
    for (const auto& f : rows) {
      // Result index 1 is step 0, the step just rewritten; the other rows are skipped.
      if (std::atoi(f[Column(h, "Result Index")].c_str()) != 1) continue;
      seen = true;
      EXPECT_EQ(f[Column(h, "RRT Actual")], c.actual);
      EXPECT_EQ(f[Column(h, "RRT Status")], c.status);
    }
    // The row must be present, or the loop above would have checked nothing.
    EXPECT_TRUE(seen);
  }
}

TEST_F(QuantitatedTables, ConfigurableTableCellsEqualTheStoredResults) {
  // Identifiers 82 and 83 add the RRT and S/N check lines after the ordinary columns.
  const std::vector<uint16_t> ids = {56, 1, 2, 3, 4, 6, 7, 8, 15, 12, 19, 41, 33, 27, 82, 83};
  const auto set = TableColumnSet(ids, 1);
  const auto lines = Text([&](CReportOutput* out) {
    EXPECT_TRUE(RPTS_WriteColumnResultsTable(out, wf_, 0x3F, set.data(), 1, 1, 3, 0, 0, 400));
  });
  std::vector<std::string> h;
  const auto rows = Rows(lines, 0, &h);
  // This is a target table, so its rows are the identified, missing and failed steps counted in
  // the header.
  const int targets = section_.header.countIdentified + section_.header.countMissing + section_.header.countFailed;
  ASSERT_EQ(int(rows.size()), targets);
  ASSERT_EQ(h[0], "Peaks: " + std::to_string(targets) + "(");
  EXPECT_EQ(h.back(), ")");
  int failedRatios = 0;
  for (const auto& f : rows) {
    // A row has two fields fewer than the headings, because the headings also carry the "Peaks:
    // n(" and ")" fields.
    ASSERT_EQ(f.size(), h.size() - 2);
    // The result index is 1-based and selects the step by its position in the section.
    const int index = std::atoi(f[Column(h, "Result Index")].c_str()) - 1;
    ASSERT_GE(index, 0);
    ASSERT_LT(index, targets);
    const STRUCT_RESULT_STEP& st = section_.steps[size_t(index)];
    SCOPED_TRACE(Name(st));
    EXPECT_EQ(std::atoi(f[Column(h, "Cmpd. Number")].c_str()), st.compoundIndex + 1);
    EXPECT_TRUE(Shows(f[Column(h, "RT (min)")], st.retentionTime));
    EXPECT_EQ(f[Column(h, "Peak Name")], Name(st));
    // The status cell is "X " when any result flag is set, followed by the step's flag letters,
    // and then trimmed; with no flags and no letters it is empty.
    EXPECT_EQ(f[Column(h, "Status")], report_text::Trim((st.resultFlags ? "X " : "") + Letters(st)));
    EXPECT_TRUE(Shows(f[Column(h, "Area")], st.area));
    EXPECT_TRUE(Shows(f[Column(h, "Height")], st.height));
    // A negative amount prints N/A instead of a number.
    if (st.amount >= 0)
      EXPECT_TRUE(Shows(f[Column(h, "Amount/RF")], st.amount));
    else
      EXPECT_EQ(f[Column(h, "Amount/RF")], "N/A");
    EXPECT_EQ(f[Column(h, "Amount/RF Units")], Units(st));
    // The second "RT (min)" heading is the delta RT column: the absolute difference between the
    // found and the expected retention time.
    EXPECT_TRUE(Shows(f[Column(h, "RT (min)", 1)], std::fabs(st.retentionTime - st.expectedRetentionTime)));
    EXPECT_EQ(f[Column(h, "Result Type")], KindName(st.kind));
    if (st.signalToNoise == 0)
      EXPECT_EQ(f[Column(h, "S/N Ratio")], "N/A");
    else
      EXPECT_TRUE(Shows(f[Column(h, "S/N Ratio")], st.signalToNoise));
    // A width below 1e-8 counts as none and prints N/A. Otherwise the cell's last four characters
    // follow the number and are cut off before comparing.
    if (std::fabs(st.width) < 1e-8)
      EXPECT_EQ(f[Column(h, "Peak Width")], "N/A");
    else
      EXPECT_TRUE(Shows(f[Column(h, "Peak Width")].substr(0, f[Column(h, "Peak Width")].size() - 4), st.width));
    // The RRT cells are checked only when the relative time is positive.
    if (st.relativeRetentionTime > 0) {
      EXPECT_TRUE(Shows(f[Column(h, "RRT (min)")], st.relativeRetentionTime));
      EXPECT_TRUE(Shows(f[Column(h, "RRT Actual")], st.relativeRetentionTime));
    }
    EXPECT_TRUE(Shows(f[Column(h, "S/N Actual")], st.signalToNoise));
    // The qualifier ions: five groups of eight columns after the check lines.
    const STRUCT_QUALIFIER_RECORD* q = section_.QualifierOf(st.compoundNumber);
    const size_t at = Column(h, "Ion 1");
    // Ion cells are checked when the compound has a qualifier record with ions and the step is
    // kind 0 or has any of the bits 0x680000 set. Other rows are not checked for ions here.
    if (q && q->ionCount > 0 && (st.kind == 0 || (st.resultFlags & 0x680000))) {
      const auto compound = Compound(st);
      for (int i = 0; i < q->ionCount; ++i) {
        CheckQualifier(f, at + 8 * size_t(i), st, i, *q, compound);
        // Counts Fail statuses across all rows; the interfered analyte set up in SetUp is expected
        // to give at least one.
        failedRatios += f[at + 8 * size_t(i) + 7] == "Fail";
      }
    }
  }
  // The spoilt ion is seen failing.
  EXPECT_GE(failedRatios, 1);
}

TEST_F(QuantitatedTables, FixedTablesCellsEqualTheStoredResults) {
  // Writes the fixed target table and then the unidentified-peak table to one output. The second
  // table is found by starting the search after the first table's rows.
  const auto lines = Text([&](CReportOutput* out) {
    EXPECT_TRUE(RPTS_WriteTargetCompoundTable(out, wf_, 0x3F, 1, 3, 1, 1));
    EXPECT_TRUE(RPTS_WriteUnidentifiedPeakTable(out, wf_, 0x3F, 3, 1, 1));
  });
  std::vector<std::string> h;
  size_t next = 0;
  const auto rows = Rows(lines, 0, &h, &next);
  const int targets = section_.header.countIdentified + section_.header.countMissing + section_.header.countFailed;
  ASSERT_EQ(int(rows.size()), targets);
  for (const auto& f : rows) {
    // The fixed tables head their index column "#" instead of "Result Index".
    const int index = std::atoi(f[Column(h, "#")].c_str()) - 1;
    ASSERT_GE(index, 0);
    ASSERT_LT(index, targets);
    const STRUCT_RESULT_STEP& st = section_.steps[size_t(index)];
    SCOPED_TRACE(Name(st));
    EXPECT_TRUE(Shows(f[Column(h, "RT")], st.retentionTime));
    // The delta RT cell is the absolute difference between found and expected retention time.
    EXPECT_TRUE(Shows(f[Column(h, "Delta RT")], std::fabs(st.retentionTime - st.expectedRetentionTime)));
    EXPECT_EQ(f[Column(h, "Peak Name")], Name(st));
    EXPECT_EQ(f[Column(h, "Status")], report_text::Trim((st.resultFlags ? "X " : "") + Letters(st)));
    EXPECT_EQ(f[Column(h, "Res Type")], KindName(st.kind));
    EXPECT_TRUE(Shows(f[Column(h, "Area")], st.area));
    // Only non-negative amounts are compared; what this table prints for a negative amount is not
    // checked here.
    if (st.amount >= 0) {
      EXPECT_TRUE(Shows(f[Column(h, "Amount/RF")], st.amount));
    }
    EXPECT_EQ(f[Column(h, "Amount Units")], Units(st));
    const STRUCT_QUALIFIER_RECORD* q = section_.QualifierOf(st.compoundNumber);
    // The same condition as in the configurable table decides which rows have their ion cells
    // checked.
    if (q && q->ionCount > 0 && (st.kind == 0 || (st.resultFlags & 0x680000))) {
      const auto compound = Compound(st);
      for (int i = 0; i < q->ionCount; ++i) CheckQualifier(f, Column(h, "Ion 1") + 8 * size_t(i), st, i, *q, compound);
    }
  }
  // The group lines and the legend lie between the two tables.
  const auto peaks = Rows(lines, next, &h);
  const int unidentified = section_.header.countTIC + section_.header.countUnknown + section_.header.countDuplicate;
  ASSERT_EQ(int(peaks.size()), unidentified);
  ASSERT_GT(unidentified, 0);
  double areas = 0;
  for (const auto& f : peaks) {
    const int index = std::atoi(f[Column(h, "#")].c_str()) - 1;
    // Unidentified peaks follow the target steps, so their indices run from targets up to targets
    // + unidentified − 1.
    ASSERT_GE(index, targets);
    ASSERT_LT(index, targets + unidentified);
    const STRUCT_RESULT_STEP& st = section_.steps[size_t(index)];
    SCOPED_TRACE(index);
    EXPECT_TRUE(Shows(f[Column(h, "RT")], st.retentionTime));
    EXPECT_TRUE(Shows(f[Column(h, "Area")], st.area));
    EXPECT_TRUE(Shows(f[Column(h, "Height")], st.height));
    EXPECT_EQ(f[Column(h, "Res Type")], KindName(st.kind));
    if (st.amount >= 0) {
      EXPECT_TRUE(Shows(f[Column(h, "Amount")], st.amount));
    }
    // Adds up the stored areas of the printed peaks, to compare with the totals line.
    areas += st.area;
  }
  // The totals line sums the areas.
  bool totals = false;
  for (const std::string& l : lines) {
    const auto f = Fields(l);
    // The totals line is the one whose first field is "Totals"; its second field must show the
    // summed area.
    if (f.size() >= 2 && f[0] == "Totals") {
      totals = true;
      EXPECT_TRUE(Shows(f[1], areas));
    }
  }
  EXPECT_TRUE(totals);
}

TEST_F(QuantitatedTables, SampleReportPagesStayOnTheirLinesAndItsTextFileHoldsTheTables) {
  // The method's format asks for configurable tables, a wide compound set
  // and a narrow peak set, on a title holding "%".
  std::vector<uint8_t> format(r::kReportFormatSize);
  // The section name is built from the method's module identity, and the format is read, changed
  // and written back under that name.
  char section[80] = {};
  ASSERT_TRUE(BuildDHSectionName(section, "MSReportFormat2", method_.moduleId, method_.moduleAddress, "1"));
  ASSERT_TRUE(ReadReportFormat(kTablesMethod, section, format.data()));
  // Within the sample part of the format, the test places the title at byte 0 (61 bytes cleared),
  // the style at 173, the compound column set at 175, the peak column set at 561 (175 + 386) and
  // the kind mask at 978.
  uint8_t* sample = format.data() + r::kSampleOffset;
  std::memset(sample, 0, 61);
  // The title holds "%", and the text file check below expects it printed unchanged.
  std::memcpy(sample, "Recovery 100% check", 19);
  const uint16_t style = 2, mask = 0x3F;
  std::memcpy(sample + 173, &style, 2);
  std::memcpy(sample + 978, &mask, 2);
  const auto compoundSet = TableColumnSet({56, 2, 3, 18, 4, 6, 8, 15, 19, 82, 83}, 1);
  const auto peakSet = TableColumnSet({56, 2, 3, 6, 7, 8, 19, 13, 33, 23}, 1);
  std::memcpy(sample + 175, compoundSet.data(), 386);
  std::memcpy(sample + 561, peakSet.data(), 386);
  ASSERT_TRUE(WriteReportFormat(kTablesMethod, section, format.data()));

  STRUCT_REPORT_PREFS prefs{};
  KELT_ResetDefReportPrefs(&prefs);
  char reports[MAX_PATH] = "C:\\Data\\SAMPLE.MSR";
  // The display name passed in, "100% run.kms", also holds "%" and reappears in the titles of the
  // later pages.
  ASSERT_TRUE(RPTS_MakeSampleReport(kTablesMethod, section, kTablesSample, reports, &prefs, 0, 0, "C:\\Data\\100% run.kms", 0, 0));
  CRptsFileHandler file(reports, nullptr);
  const int32_t pages = file.GetCountOfPages();
  ASSERT_GE(pages, 1);
  bool sawTable = false;
  for (int32_t p = 0; p < pages; ++p) {
    RptsPageRecord rec{};
    const Played played = PlayStored(file, p, &rec);
    // The wide compound set makes every page 140 columns.
    EXPECT_EQ(rec.columns, 140);
    if (p > 0) {
      // Pages after the first carry the title with their page number; the first page's title is
      // not checked.
      EXPECT_STREQ(rec.title, ("Sample Report for 100% run.kms - Page " + std::to_string(p + 1)).c_str());
    }
    for (const ::Text& t : played.texts) {
      sawTable = sawTable || t.text == "Target Compounds";
      // Texts that begin on a grid column end by the line's last column.
      const int column = int(std::lround(double(t.x) * rec.columns / 32767.0));
      if (t.x != column * 32767 / rec.columns || t.text.empty()) continue;
      EXPECT_LE(column + int(t.text.size()), int(rec.columns)) << "page " << p + 1 << ": " << t.text;
    }
  }
  EXPECT_TRUE(sawTable);

  // The text file: the title once, the page-number format not used, and
  // both tables with one row per step.
  const char kText[] = "C:\\Data\\SAMPLE.TXT";
  // The text export uses the same method format section, with tab separators.
  ASSERT_TRUE(r::MakeSampleReportText(kTablesMethod, section, kTablesSample, kText, "\t", nullptr, 0, 0));
  const std::vector<std::string> lines = TextLines(kText);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(report_text::Trim(lines[0]), "Recovery 100% check");
  // The second line names the data file itself, not the display name given to the page report, and
  // has no page number.
  EXPECT_EQ(report_text::Trim(lines[1]), "Sample Report for sample.kms");
  std::vector<std::string> h;
  size_t next = 0;
  const int targets = section_.header.countIdentified + section_.header.countMissing + section_.header.countFailed;
  // A search from the start finds the target table, and `next` then leads to the unidentified
  // table.
  EXPECT_EQ(int(Rows(lines, 0, &h, &next).size()), targets);
  const int unidentified = section_.header.countTIC + section_.header.countUnknown + section_.header.countDuplicate;
  EXPECT_EQ(int(Rows(lines, next, &h).size()), unidentified);
}

// The sample report's text exports onto a volume another program filled to
// 1 KiB free: 0, with the file there before left as it was or none made;
// with room, 1 and the new file in its place.
TEST_F(QuantitatedTables, TextExportsOntoAFullVolumeAreNotSaidWritten) {
  char section[80] = {};
  ASSERT_TRUE(BuildDHSectionName(section, "MSReportFormat2", method_.moduleId, method_.moduleAddress, "1"));
  const std::string folder = win::paths::ToHost("C:\\Out");
  // Mounts a 1 MiB volume on the output folder; the test is skipped where the volume cannot be
  // mounted.
  SmallVolume volume(folder, 1 << 20);
  if (!volume.mounted()) GTEST_SKIP() << volume.why();
  const struct {
    const char* target;
    std::function<int32_t()> make;
  } exports[] = {
      {"C:\\Out\\s.txt",
       [&] { return r::MakeSampleReportText(kTablesMethod, section, kTablesSample, "C:\\Out\\s.txt", "\t", nullptr, 0, 0); }},
      {"C:\\Out\\a.csv",
       [&] {
         char path[MAX_PATH] = "C:\\Out\\a.csv";
         return RPTS_MakeSampleReportASCIIFile(kTablesMethod, section, kTablesSample, path, nullptr, 0, 0);
       }},
  };
  const std::string filler = folder + "/filler";
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const auto& e : exports) {
    // Each export runs both over an existing file and with no file before, so both outcomes (keep
    // the old file, make no file) are checked.
    for (const bool old : {true, false}) {
      SCOPED_TRACE(std::string(e.target) + (old ? " over an old file" : " with no file before"));
      const std::string target = win::paths::ToHost(e.target);
      // Removing the target first clears the file that the previous pass's successful export left.
      std::filesystem::remove(target);
      if (old) std::ofstream(target, std::ios::binary) << "old";
      const std::filesystem::space_info space = std::filesystem::space(folder);
      // Fills the volume until 1024 bytes are free; the filler is removed again after the failing
      // call.
      std::ofstream(filler, std::ios::binary) << std::string(size_t(space.available - 1024), '\0');
      // On the full volume the export must report 0 and leave the old content, or leave no file at
      // all.
      EXPECT_EQ(e.make(), 0);
      if (old) EXPECT_EQ(read(target), "old");
      else EXPECT_FALSE(std::filesystem::exists(target));
      std::filesystem::remove(filler);
      // With the space freed, the same export must succeed and write more than 100 bytes.
      EXPECT_EQ(e.make(), 1);
      EXPECT_GT(std::filesystem::file_size(target), 100u);
    }
  }
}

// The sample report's text file under a failed read at every read of the
// export: the whole file, or 0 with the file there before left as it was;
// never a file without the results it could not read.
TEST_F(QuantitatedTables, TheSampleReportTextFileIsWholeOrLeftAsItWas) {
  char section[80] = {};
  ASSERT_TRUE(BuildDHSectionName(section, "MSReportFormat2", method_.moduleId, method_.moduleAddress, "1"));
  const std::string target = win::paths::ToHost("C:\\Data\\a.csv");
  // The guard clears any planned read failure when the test ends, including when an assertion ends
  // it early.
  struct Lift {
    ~Lift() { win::faults::PlanReadFailure(0); }
  } lift;
  int64_t lastReads = 0;
  // Each attempt writes a known old file, plans a failure at read `failAt`, runs the export,
  // records the reads made, clears the plan, and returns what the target then holds.
  const auto make = [&](int64_t failAt, int32_t* result) {
    std::ofstream(target, std::ios::binary) << "earlier\r\n";
    char path[MAX_PATH] = "C:\\Data\\a.csv";
    win::faults::PlanReadFailure(0, failAt);
    *result = RPTS_MakeSampleReportASCIIFile(kTablesMethod, section, kTablesSample, path, nullptr, 0, 0);
    lastReads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0);
    std::ifstream in(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  int32_t result = 0;
  // Read INT64_MAX is never reached, so this run gives the whole file and the number of reads a
  // full export makes.
  const std::string whole = make(INT64_MAX, &result);
  ASSERT_EQ(result, 1);
  const int64_t reads = lastReads;
  ASSERT_GT(reads, 0);
  int failures = 0;
  // Plans the failure at each read from 1 to reads + 1. The last one lies past the count the full
  // run made.
  for (int64_t n = 1; n <= reads + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
    const std::string text = make(n, &result);
    // A reported success must give the same bytes as the failure-free run, and a failure must
    // leave "earlier\r\n" untouched.
    if (result) {
      EXPECT_TRUE(text == whole) << "less than the whole file, given as made";
    } else {
      ++failures;
      EXPECT_EQ(text, "earlier\r\n");
    }
  }
  // At least one planned failure must be reported as a failure.
  EXPECT_GT(failures, 0);
}

TEST_F(QuantitatedTables, UnknownAndDuplicatePeaksFollowTheirMaskBitsInRowsAndInTheNoneTest) {
  // The peaks outside the method made one unknown peak (kind 4, mask 16)
  // and duplicates (kind 5, mask 32).
  std::vector<uint8_t> bytes = SectionBytes(kTablesSample, RESULTS_SECTION);
  const int targets = section_.header.countIdentified + section_.header.countMissing + section_.header.countFailed;
  const int peaks = section_.header.countTIC + section_.header.countUnknown + section_.header.countDuplicate;
  ASSERT_GE(peaks, 2);
  // Sets the header to no TIC peaks, `unknowns` unknowns and the rest duplicates, and stores the
  // matching kind in the first four bytes of each peak step. The section is then written back into
  // the file.
  auto rewrite = [&](int unknowns) {
    STRUCT_RESULTS_HEADER h;
    std::memcpy(&h, bytes.data(), sizeof h);
    h.countTIC = 0;
    h.countUnknown = int16_t(unknowns);
    h.countDuplicate = int16_t(peaks - unknowns);
    std::memcpy(bytes.data(), &h, sizeof h);
    for (int i = 0; i < peaks; ++i) {
      // The peak steps follow the target steps, at index targets + i.
      const int32_t kind = i < unknowns ? 4 : 5;
      std::memcpy(bytes.data() + RESULTS_HEADER_SIZE + size_t(targets + i) * RESULT_STEP_SIZE, &kind, 4);
    }
    PutSection(kTablesSample, RESULTS_SECTION, bytes);
  };
  const auto set = TableColumnSet({56, 2, 19}, 0);
  // Renders the peak table with the given kind mask and returns each row's third field, which
  // comes from identifier 19. When a line reads "None", it adds "None" to the list.
  auto table = [&](uint16_t mask) {
    const auto lines = Text([&](CReportOutput* out) {
      EXPECT_TRUE(RPTS_WriteColumnResultsTable(out, wf_, mask, set.data(), 0, 0, 2, 0, 0, 400));
    });
    std::vector<std::string> h, kinds;
    for (const auto& f : Rows(lines, 0, &h)) kinds.push_back(f.size() > 2 ? f[2] : "");
    bool none = false;
    for (const auto& l : lines) none = none || report_text::Trim(l) == "None";
    if (none) kinds.push_back("None");
    return kinds;
  };
  rewrite(1);
  // With one unknown, mask 16 (kind 4) shows that one row and mask 32 (kind 5) shows the rest as
  // duplicates.
  EXPECT_EQ(table(16), std::vector<std::string>{"Unknown"});
  EXPECT_EQ(table(32), std::vector<std::string>(size_t(peaks - 1), "Duplicate"));
  // No duplicate left: the duplicate mask finds none, the unknown mask all.
  rewrite(peaks);
  // With every peak unknown, the duplicate mask prints only "None" and the unknown mask prints
  // every peak.
  EXPECT_EQ(table(32), std::vector<std::string>{"None"});
  EXPECT_EQ(table(16), std::vector<std::string>(size_t(peaks), "Unknown"));
}

TEST_F(QuantitatedTables, GroupSummariesSumTheirMembersAndMarkDifferingUnits) {
  // Steps 2 and 3 form one group whose amounts carry different units;
  // step 4 a group of its own.
  std::vector<uint8_t> bytes = SectionBytes(kTablesSample, RESULTS_SECTION);
  // Writes a group name into the step at byte 51 (41 bytes cleared) and units at byte 92 (10 bytes
  // cleared).
  auto put = [&](int index, const char* group, const char* units) {
    uint8_t* st = bytes.data() + RESULTS_HEADER_SIZE + size_t(index) * RESULT_STEP_SIZE;
    std::memset(st + 51, 0, 41);
    std::memcpy(st + 51, group, std::strlen(group));
    std::memset(st + 92, 0, 10);
    std::memcpy(st + 92, units, std::strlen(units));
  };
  // The indices are zero-based: steps 1 and 2 share "Aromatics" with different units, and step 3
  // is "Ketones" alone.
  put(1, "Aromatics", "ng");
  put(2, "Aromatics", "ug");
  put(3, "Ketones", "ng");
  PutSection(kTablesSample, RESULTS_SECTION, bytes);
  // Reading the section again gives the areas and amounts that the printed sums are compared with.
  const Section sec = ReadSection(kTablesSample);
  const double aromaticsArea = double(sec.steps[1].area) + sec.steps[2].area;
  const double aromaticsAmount = double(sec.steps[1].amount) + sec.steps[2].amount;

  // Maps each group name to the fields of its line; `first` drops a leading label such as
  // "Group:". A later line with the same name replaces an earlier one.
  auto groupLines = [](const std::vector<std::string>& lines, const char* first) {
    std::map<std::string, std::vector<std::string>> found;
    for (const std::string& l : lines) {
      auto f = Fields(l);
      if (first && !f.empty() && f[0] == first) f.erase(f.begin());
      if (!f.empty() && (f[0] == "Aromatics" || f[0] == "Ketones")) found[f[0]] = f;
    }
    return found;
  };
  // The fixed table: "Group:", the name, the area and amount sums, the units.
  auto fixed = groupLines(Text([&](CReportOutput* out) {
                            // Mask 0x07 takes kinds 0, 1 and 2, following the one-bit-per-kind
                            // rule the unknown/duplicate test shows (16 for kind 4, 32 for kind
                            // 5).
                            EXPECT_TRUE(RPTS_WriteTargetCompoundTable(out, wf_, 0x07, 0, 3, 1, 1));
                          }),
                          "Group:");
  ASSERT_EQ(fixed.size(), 2u);
  ASSERT_GE(fixed["Aromatics"].size(), 4u);
  EXPECT_TRUE(Shows(fixed["Aromatics"][1], aromaticsArea));
  EXPECT_TRUE(Shows(fixed["Aromatics"][2], aromaticsAmount));
  // "NOTSAME" stands in the units field because the members' units differ (ng and ug).
  EXPECT_EQ(fixed["Aromatics"][3], "NOTSAME");
  ASSERT_GE(fixed["Ketones"].size(), 4u);
  EXPECT_TRUE(Shows(fixed["Ketones"][2], sec.steps[3].amount));
  EXPECT_EQ(fixed["Ketones"][3], "ng");
  // The configurable table: the name, then the sums under its area and amount columns.
  const auto set = TableColumnSet({56, 3, 6, 8, 21}, 0);
  // In the configurable table, the group's line has its name first, then the sums under its area
  // and amount columns, fields 1 and 2.
  auto columns = groupLines(Text([&](CReportOutput* out) {
                              EXPECT_TRUE(RPTS_WriteColumnResultsTable(out, wf_, 0x07, set.data(), 1, 0, 3, 1, 0, 400));
                            }),
                            nullptr);
  ASSERT_EQ(columns.size(), 2u);
  ASSERT_GE(columns["Aromatics"].size(), 3u);
  EXPECT_TRUE(Shows(columns["Aromatics"][1], aromaticsArea));
  EXPECT_TRUE(Shows(columns["Aromatics"][2], aromaticsAmount));
}

TEST_F(QuantitatedTables, NarrowFixedTablesOnPagesKeepEveryCellOnItsLine) {
  // A long name is cut to the narrow layout's 24 characters.
  std::vector<uint8_t> bytes = SectionBytes(kTablesSample, RESULTS_SECTION);
  // The name is 42 characters long. 40 of them are copied into the step's name field at byte 6 (41
  // bytes cleared), and the narrow table must print the first 24.
  const char longName[] = "1,2,3-Trichloro-4-nitrobenzene (surrogate)";
  uint8_t* st = bytes.data() + RESULTS_HEADER_SIZE + RESULT_STEP_SIZE;
  std::memset(st + 6, 0, 41);
  std::memcpy(st + 6, longName, 40);
  PutSection(kTablesSample, RESULTS_SECTION, bytes);
  char reports[MAX_PATH] = "C:\\Data\\NARROW.MSR";
  ASSERT_TRUE(WritePage(reports, [&](CReportOutput* out) {
    out->WriteHeaderLines();
    EXPECT_TRUE(RPTS_WriteTargetCompoundTable(out, wf_, 0x3F, 1, 2, 1, 0));
    EXPECT_TRUE(RPTS_WriteUnidentifiedPeakTable(out, wf_, 0x3F, 2, 1, 0));
  }));
  CRptsFileHandler file(reports, nullptr);
  ASSERT_GE(file.GetCountOfPages(), 1);
  bool cut = false, shortType = false;
  for (int32_t p = 0; p < file.GetCountOfPages(); ++p) {
    const Played played = PlayStored(file, p);
    for (const ::Text& t : played.texts) {
      cut = cut || t.text == std::string(longName, 24);
      // The narrow layout prints shortened result types such as "Id." and "Dup.", and the full
      // word "Identified" must not appear.
      shortType = shortType || t.text == "Id." || t.text == "Dup.";
      EXPECT_NE(t.text, "Identified");
      // Uses the same grid rule as the wide report, here at 80 columns.
      const int column = int(std::lround(double(t.x) * 80 / 32767.0));
      if (t.x != column * 32767 / 80 || t.text.empty()) continue;
      EXPECT_LE(column + int(t.text.size()), 80) << t.text;
    }
  }
  EXPECT_TRUE(cut);
  EXPECT_TRUE(shortType);
}

// ---- Factors after the curve ------------------------------------------------

// An internal-standard method whose unknown peaks are quantitated against
// the nearest standard (or by a fixed factor), a sample with two peaks
// outside the method, quantitated with the factors of each case. A factor
// that cannot be applied leaves no amount: the step's amount is "not to
// be used" and it carries D, in the stored results and in the sample
// report file; positive factors scale the amounts of the run with every
// factor 1, exactly where they are powers of two.
class FactorTables : public quant_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    plan_.reportUnknowns = 1;
    // Identified peaks are removed and unknowns are reported, so peaks outside the method get
    // steps to quantitate.
    plan_.removeIdentified = true;
    plan_.unknownQuantKind = 0;
    plan_.targetSpectrumMatch = false;
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kTablesMethod, design_, plan_, &method_));
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kTablesMethod, design_, method_, "C:\\Data", plan_.levels));
    // The sample report file: one configurable table of index, status,
    // area and amount for the compounds and one for the peaks.
    std::vector<uint8_t> format(r::kReportFormatSize);
    // Both tables use identifiers {56, 4, 6, 8}, which Quantitate reads as index, status, area and
    // amount, fields 0 to 3.
    ASSERT_TRUE(BuildDHSectionName(section_, "MSReportFormat2", method_.moduleId, method_.moduleAddress, "1"));
    ASSERT_TRUE(ReadReportFormat(kTablesMethod, section_, format.data()));
    uint8_t* sample = format.data() + r::kSampleOffset;
    const uint16_t style = 2, mask = 0x3F;
    std::memcpy(sample + 173, &style, 2);
    std::memcpy(sample + 978, &mask, 2);
    const auto set = TableColumnSet({56, 4, 6, 8});
    std::memcpy(sample + 175, set.data(), 386);
    std::memcpy(sample + 561, set.data(), 386);
    ASSERT_TRUE(WriteReportFormat(kTablesMethod, section_, format.data()));
  }
  // The quantitation factors for one run; every default is 1 or 0, so a default-built Factors
  // gives the reference run.
  struct Factors {
    float sample = 1, multiplier = 1, divisor = 1;
    // The factor that quantitates peaks outside the method when unknownKind is 2.
    int32_t unknownKind = 0;  // 0 by the nearest standard, 2 by the fixed factor
    double unknownFactor = 1;
  };
  // The sample quantitated with the factors: its stored section, and the
  // sample report file's rows by result index (index, status, area, amount).
  Section Quantitate(const Factors& f, std::map<int, std::vector<std::string>>* rows) {
    // Each call writes the unknown-quantitation kind and factor into the method's global table,
    // writes a fresh sample with two extra peaks at 7.0 and 11.0, and quantitates it with the
    // given factors. It then writes the text report and returns the stored section, with `rows`
    // rebuilt from both tables.
    HDHTABLE g = OpenGlobalTableForUpdate(kTablesMethod, method_.moduleId, method_.moduleAddress, "1");
    EXPECT_NE(g, nullptr);
    STRUCT_DH_GLOBAL_PARAMS global;
    EXPECT_TRUE(ReadGlobalTable(g, &global));
    global.unknownQuantKind = f.unknownKind;
    global.unknownResponseFactor = f.unknownFactor;
    EXPECT_TRUE(WriteGlobalTable(g, &global));
    FreeDHRecordSet(g);
    quant_run::SampleSpec sample;
    sample.amounts = {4, 9, 16, 25};
    sample.drift = 0.02;
    sample.noiseSeed = 11;
    sample.otherPeaks = {7.0, 11.0};
    msfix::RunTruth truth;
    EXPECT_TRUE(quant_accuracy::WriteSample(kTablesSample, design_, sample, method_, &truth));
    uint8_t options[QUANT_OPTIONS_SIZE];
    quant_run::Options(options, SAMPLE_ANALYSIS, 0);
    // The three factors are written as 4-byte floats into the option block at their offsets.
    std::memcpy(options + OPTIONS_SAMPLE_AMOUNT, &f.sample, 4);
    std::memcpy(options + OPTIONS_SCALE_NUMERATOR, &f.multiplier, 4);
    std::memcpy(options + OPTIONS_SCALE_DENOMINATOR, &f.divisor, 4);
    EXPECT_TRUE(DoTolmarQuantitation(nullptr, kTablesSample, kTablesMethod, options));
    const char kText[] = "C:\\Data\\FACTORS.TXT";
    EXPECT_TRUE(r::MakeSampleReportText(kTablesMethod, section_, kTablesSample, kText, "\t", nullptr, 0, 0));
    const std::vector<std::string> lines = TextLines(kText);
    rows->clear();
    std::vector<std::string> h;
    size_t next = 0;
    // Keys each row by result index − 1, the step's position in the section. The second table's
    // search starts where the first one ended.
    for (int table = 0; table < 2; ++table)
      for (const auto& row : Rows(lines, next, &h, &next)) (*rows)[std::atoi(row[0].c_str()) - 1] = row;
    return ReadSection(kTablesSample);
  }
  quant_run::Design design_;
  quant_run::MethodPlan plan_;
  msfix::DHTruth method_;
  char section_[80] = {};
};

TEST_F(FactorTables, AFactorThatCannotBeAppliedLeavesNoAmountAndPositiveOnesScaleIt) {
  std::map<int, std::vector<std::string>> rows;
  // `base` has every factor 1 and quantitates peaks by the nearest standard. `byFactor` uses the
  // fixed factor 1 and is the reference for the fixed-factor cases.
  const Section base = Quantitate({}, &rows);
  const Section byFactor = Quantitate({1, 1, 1, 2, 1.0}, &rows);
  // g1 is the number of target steps; the steps from g1 on are peaks outside the method.
  const int g1 = base.header.countIdentified + base.header.countMissing + base.header.countFailed;
  ASSERT_GT(int(base.steps.size()), g1) << "no peaks outside the method";
  struct Case {
    const char* what;
    Factors f;
    bool sample, scale, unknownFactor;  // which factors apply
  } cases[] = {
      {"sample amount 2", {2, 1, 1}, true, true, true},
      {"multiplier 2", {1, 2, 1}, true, true, true},
      {"divisor 2", {1, 1, 2}, true, true, true},
      {"multiplier 4 over divisor 8", {1, 4, 8}, true, true, true},
      {"fixed response factor 0.5", {1, 1, 1, 2, 0.5}, true, true, true},
      {"sample amount 0 (the unknowns' standard amount 0)", {0, 1, 1}, false, true, true},
      {"sample amount -1", {-1, 1, 1}, false, true, true},
      {"multiplier 0", {1, 0, 1}, true, false, true},
      {"divisor 0", {1, 1, 0}, true, false, true},
      {"fixed response factor 0", {1, 1, 1, 2, 0.0}, true, true, false},
      {"fixed response factor -1", {1, 1, 1, 2, -1.0}, true, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Section run = Quantitate(k.f, &rows);
    // Cases with unknownKind 0 are compared with base, and fixed-factor cases with byFactor.
    const bool byStandard = k.f.unknownKind == 0;
    const Section& reference = byStandard ? base : byFactor;
    ASSERT_EQ(run.steps.size(), reference.steps.size());
    const bool positive = k.sample && k.scale && k.unknownFactor;
    // The multiplier over the divisor: 4 over 8 gives 0.5.
    const double scale = double(k.f.multiplier) / k.f.divisor;
    int flagged = 0, scaled = 0;
    for (size_t i = 0; i < run.steps.size(); ++i) {
      const STRUCT_RESULT_STEP& st = run.steps[i];
      const STRUCT_RESULT_STEP& was = reference.steps[i];
      SCOPED_TRACE(Name(st));
      ASSERT_EQ(Name(st), Name(was));
      // The area must not change with the factors. The unary plus hands gtest a value rather than
      // a reference to the struct field.
      ASSERT_EQ(+st.area, +was.area);
      if ((was.kind != RESULT_KIND_IDENTIFIED && was.kind < RESULT_KIND_TIC) || was.rawResults != 0 || was.amount < 0)
        continue;
      // Steps that reach this point are identified targets or peaks whose reference has an amount
      // and no rawResults mark; the missing and failed kinds are skipped just above.
      const bool peak = int(i) >= g1;
      // A step whose flag letters contain "S" counts as a standard.
      const bool standard = Letters(was).find('S') != std::string::npos;
      // What the amount takes: a standard its amount in the sample, an
      // analyte that and the multiplier and divisor; a peak its standard's
      // amount in the sample and, unless it is the standard's own, the
      // multiplier and divisor, or by the fixed factor that and them.
      const bool applies = peak && !byStandard ? k.unknownFactor && k.scale : k.sample && (standard || k.scale);
      ASSERT_TRUE(rows.count(int(i))) << "no row";
      const std::vector<std::string>& row = rows[int(i)];
      ASSERT_GE(row.size(), 4u);
      // An amount that cannot be made is stored as −1 with rawResults 1 and the letter D, and the
      // report shows D in the status cell and N/A for the amount.
      if (!applies) {
        ++flagged;
        EXPECT_EQ(+st.amount, -1.0f);
        EXPECT_EQ(+st.rawResults, 1);
        EXPECT_NE(Letters(st).find('D'), std::string::npos) << Letters(st);
        EXPECT_NE(row[1].find('D'), std::string::npos) << row[1];
        EXPECT_EQ(row[3], "N/A");
        continue;
      }
      EXPECT_EQ(+st.rawResults, 0);
      EXPECT_TRUE(Shows(row[3], st.amount));
      // The exact ratio to the run with factors 1 (all powers of two); an
      // analyte takes the sample amount through its curve, by no ratio,
      // and may leave the curve's range for it ("C").
      double ratio = k.f.sample;
      // Multiplier 4 over divisor 8 makes an analyte's ratio 0.5, a fixed factor 0.5 makes a
      // peak's ratio 1 × (1 / 0.5) = 2, and sample amount 2 makes a standard's ratio 2.
      if (peak && !byStandard) ratio = scale * (1.0 / k.f.unknownFactor);
      else if (!standard) ratio *= scale;
      // When the sample amount is not 1, an analyte is only required to have a positive amount,
      // because its amount goes through the curve.
      if (!peak && !standard && k.f.sample != 1) {
        EXPECT_GT(+st.amount, 0.0f);
        continue;
      }
      EXPECT_EQ(Letters(st), Letters(was));
      // Exact float equality holds because every ratio in these cases is a power of two.
      EXPECT_EQ(+st.amount, float(double(was.amount) * ratio)) << was.amount << " x " << ratio;
      scaled += ratio != 1.0;
    }
    // Cases where every factor applies need at least one scaled step, and the others need at least
    // one flagged step.
    if (positive)
      EXPECT_GT(scaled, 0);
    else
      EXPECT_GT(flagged, 0);
  }
}

// The ion time is the run's first user trace: its label reaches the
// results header whole, so both tables print it as the ion time column, 10
// wide with whole microseconds, on pages and in the text file.
TEST_F(QuantitatedTables, IonTimeColumnKeepsItsWholeLabelInBothTables) {
  ASSERT_GE(+section_.header.firstNameCount, 1);
  // The comparison takes every byte of the field, so it passes only when the 14-character label
  // fills the field exactly.
  EXPECT_EQ(std::string(section_.header.firstNames[0], sizeof section_.header.firstNames[0]), "Ion Time(uSec)");
  const auto set = TableColumnSet({56, 34, 2});
  // A trimmed cell counts as whole when it is non-empty and all digits, with no point, sign or
  // grouping separator.
  auto whole = [](std::string v) {
    v = report_text::Trim(v);
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; });
  };
  // targets 1 renders the target table and 0 the peak table, each checked both in text and on a
  // page.
  for (int16_t targets : {1, 0}) {
    SCOPED_TRACE(targets ? "target table" : "peak table");
    // The text file: the label as the heading, whole numbers under it.
    const auto lines = Text([&](CReportOutput* out) {
      EXPECT_TRUE(RPTS_WriteColumnResultsTable(out, wf_, 0x3F, set.data(), targets, 0, 3, 0, 0, 400));
    });
    std::vector<std::string> h;
    const auto rows = Rows(lines, 0, &h);
    ASSERT_FALSE(rows.empty());
    // In the text output the label itself is the column heading.
    const size_t ion = Column(h, "Ion Time(uSec)");
    for (const auto& f : rows) EXPECT_TRUE(whole(f[ion])) << f[ion];

    // Pages: the heading's second line is "(uSec)", the column 10 wide, its cells whole numbers.
    char reports[MAX_PATH] = "C:\\Data\\IONTIME.MSR";
    ASSERT_TRUE(WritePage(reports, [&](CReportOutput* out) {
      EXPECT_TRUE(RPTS_WriteColumnResultsTable(out, wf_, 0x3F, set.data(), targets, 0, 3, 0, 2, 78));
    }));
    CRptsFileHandler file(reports, nullptr);
    ASSERT_GE(file.GetCountOfPages(), 1);
    const Played played = PlayStored(file, 0);
    auto column = [](const ::Text& t) { return int(std::lround(double(t.x) * 80 / 32767.0)); };
    int unitAt = -1, minutesAt = -1;
    for (const ::Text& t : played.texts) {
      if (t.text == "(uSec)") unitAt = column(t);
      if (t.text == "(min)") minutesAt = column(t);
    }
    ASSERT_GE(unitAt, 0) << "no \"(uSec)\" heading";
    // The next column's "(min)" heading starts 10 columns after "(uSec)", so the ion time column
    // is 10 wide.
    EXPECT_EQ(minutesAt - unitAt, 10);
    // The cells are the texts in the ion-time column other than its two heading lines and
    // underlines, which are texts holding '_'.
    int cells = 0;
    for (const ::Text& t : played.texts)
      if (column(t) == unitAt && t.text != "Ion Time" && t.text != "(uSec)" && t.text.find('_') == std::string::npos) {
        EXPECT_TRUE(whole(t.text)) << t.text;
        ++cells;
      }
    // There must be one page cell for each row of the text table.
    EXPECT_EQ(cells, int(rows.size()));
  }
}

// The narrow compound table writes each amount with its units in the 17
// columns left on the line: units longer than four characters take the
// place of the amount's padding, never cut, and an amount of a thousand or
// more stays in its field with its grouping separators.
TEST_F(QuantitatedTables, NarrowTableAmountsKeepTheirFieldAndTheirUnitsWhole) {
  struct Case {
    int step;
    const char* units;
    float amount;
  } cases[] = {
      {0, "\xB5g/kg", 1234.56f},    // µg/kg
      {1, "ng/\xB5L", 10.5f},       // ng/µL
      {2, "mg/kg dw", 2.5f},
      {3, "ng", 98765.4f},
  };
  std::vector<uint8_t> bytes = SectionBytes(kTablesSample, RESULTS_SECTION);
  for (const Case& c : cases) {
    // Each case overwrites the units and the amount of its own step in the section bytes before
    // they are written back.
    uint8_t* st = bytes.data() + RESULTS_HEADER_SIZE + RESULT_STEP_SIZE * size_t(c.step);
    ASSERT_LE(RESULTS_HEADER_SIZE + RESULT_STEP_SIZE * size_t(c.step + 1), bytes.size());
    std::memset(st + offsetof(STRUCT_RESULT_STEP, units), 0, sizeof(STRUCT_RESULT_STEP::units));
    std::memcpy(st + offsetof(STRUCT_RESULT_STEP, units), c.units, std::strlen(c.units));
    std::memcpy(st + offsetof(STRUCT_RESULT_STEP, amount), &c.amount, sizeof c.amount);
  }
  PutSection(kTablesSample, RESULTS_SECTION, bytes);
  char reports[MAX_PATH] = "C:\\Data\\UNITS.MSR";
  ASSERT_TRUE(WritePage(reports, [&](CReportOutput* out) {
    out->WriteHeaderLines();
    EXPECT_TRUE(RPTS_WriteTargetCompoundTable(out, wf_, 0x3F, 0, 2, 0, 0));
  }));
  CRptsFileHandler file(reports, nullptr);
  ASSERT_GE(file.GetCountOfPages(), 1);
  // Amounts are matched through the en-US number form, which groups thousands, as in "1,234.56".
  const locale_numbers::Form form = locale_numbers::Of("en-US");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    bool found = false;
    for (int32_t p = 0; p < file.GetCountOfPages() && !found; ++p)
      for (const ::Text& t : PlayStored(file, p).texts) {
        // A text counts when it ends in a space followed by the whole units, and what comes before
        // parses as the case's amount.
        const std::string tail = std::string(" ") + c.units;
        if (t.text.size() <= tail.size() || t.text.compare(t.text.size() - tail.size(), tail.size(), tail) != 0)
          continue;
        const std::string number = t.text.substr(0, t.text.size() - tail.size());
        if (!locale_numbers::Shows(number, c.amount, form)) continue;
        found = true;
        const int column = int(std::lround(double(t.x) * 80 / 32767.0));
        EXPECT_LE(column + int(t.text.size()), 80) << t.text;  // the units whole on the line
        // The amount must lie in columns 63 to 75, and with its units it may reach column 80. For
        // example, "1,234.56", a space and five unit bytes make 14 characters, so the text can
        // start from column 63 to 66.
        EXPECT_GE(column, 63) << t.text;                        // the amount in its field ...
        EXPECT_LE(column + int(number.size()), 63 + 12) << t.text;  // ... and ending in it
      }
    EXPECT_TRUE(found) << "no amount with its whole units";
  }
}

// The texts of every stored page of a reports file.
std::vector<::Text> StoredTexts(const char* reports) {
  // Collects the texts of every stored page in page order, for tests that look for a value
  // anywhere in the report.
  std::vector<::Text> texts;
  CRptsFileHandler file(reports, nullptr);
  for (int32_t p = 0; p < file.GetCountOfPages(); ++p)
    for (const ::Text& t : PlayStored(file, p).texts) texts.push_back(t);
  return texts;
}

// Maps x from 0–32767 onto a line of `columns` columns, rounded: at 80 columns, x = 16383 gives
// column 40.
int ColumnOf(const ::Text& t, int columns) { return int(std::lround(double(t.x) * columns / 32767.0)); }

// A group's sums are printed whole on a page of either width: a sum that
// would pass the line's end goes on a further line of the group.
TEST_F(QuantitatedTables, GroupSumsArePrintedWholeOnNarrowAndWidePages) {
  std::vector<uint8_t> bytes = SectionBytes(kTablesSample, RESULTS_SECTION);
  for (int index : {1, 2}) {
    uint8_t* st = bytes.data() + RESULTS_HEADER_SIZE + size_t(index) * RESULT_STEP_SIZE;
    std::memset(st + offsetof(STRUCT_RESULT_STEP, groupName), 0, sizeof(STRUCT_RESULT_STEP::groupName));
    std::memcpy(st + offsetof(STRUCT_RESULT_STEP, groupName), "Aromatics", 9);
  }
  PutSection(kTablesSample, RESULTS_SECTION, bytes);
  const Section sec = ReadSection(kTablesSample);
  double amount = 0, area = 0;
  for (int index : {1, 2}) {
    area += sec.steps[size_t(index)].area;
    // Only positive amounts are added to the amount sum, while the area sum takes both steps.
    if (sec.steps[size_t(index)].amount > 0) amount += sec.steps[size_t(index)].amount;
  }
  // Requiring an amount sum above 10 means it shows at least two digits before the point.
  ASSERT_GT(amount, 10.0);  // two digits at least before the point
  ASSERT_EQ(Units(sec.steps[1]), Units(sec.steps[2]));
  const std::string units = " " + Units(sec.steps[1]);
  const auto set = TableColumnSet({56, 3, 6, 7, 8, 21}, 0);
  // The global scientific-notation preference is saved, set for each pass, and put back after both
  // passes.
  const int16_t notation = kelt::prefs::DefaultGlobalPrefs().misc.scientificNotation;
  for (const bool scientific : {true, false}) {
    kelt::prefs::DefaultGlobalPrefs().misc.scientificNotation = scientific ? 1 : 0;
    for (const int columns : {80, 140}) {
      SCOPED_TRACE(std::to_string(columns) + (scientific ? " scientific" : " fixed"));
      char reports[MAX_PATH] = "C:\\Data\\GROUPS.MSR";
      DeleteFileA(reports);
      {
        CRptsFileHandler maker(nullptr);
        ASSERT_TRUE(maker.MakeThisNewFile(reports));
      }
      STRUCT_REPORT_PREFS reportPrefs{};
      KELT_ResetDefReportPrefs(&reportPrefs);
      {
        // 80-column pages use the first pair of page values and 140-column pages the second. The
        // table is given columns − 2 as its width.
        CReportOutput out(reports, &reportPrefs, int16_t(columns), columns == 80 ? 72 : 60, columns == 80 ? 2 : 1,
                          REPORT_OUTPUT_PAGES);
        EXPECT_TRUE(RPTS_WriteColumnResultsTable(&out, wf_, 0x07, set.data(), 1, 0, 2, 1, 2, int16_t(columns - 2)));
        out.EndPage();
      }
      int amounts = 0, areas = 0;
      for (const ::Text& t : StoredTexts(reports)) {
        const std::string trimmed = report_text::Trim(t.text);
        // A text ending in the units is the amount sum: its number must match, and the whole text
        // must end by the line's last column.
        if (trimmed.size() > units.size() &&
            trimmed.compare(trimmed.size() - units.size(), units.size(), units) == 0) {
          ++amounts;
          EXPECT_TRUE(Shows(report_text::Trim(trimmed.substr(0, trimmed.size() - units.size())), amount)) << t.text;
          EXPECT_LE(ColumnOf(t, columns) + int(t.text.size()), columns) << t.text;
        } else if (!trimmed.empty() && Shows(trimmed, area)) {
          // Any other text that shows the area sum to its printed precision is counted as the area
          // sum.
          ++areas;
        }
      }
      // Each page width and notation must print exactly one amount sum and one area sum.
      EXPECT_EQ(amounts, 1);
      EXPECT_EQ(areas, 1);
    }
  }
  kelt::prefs::DefaultGlobalPrefs().misc.scientificNotation = notation;
}

// Match lines name long libraries cut to the room before the entry number,
// the cut marked, and every entry number whole.
using MatchLines = quant_test::EngineTest;

TEST_F(MatchLines, LongLibraryNamesStopBeforeTheEntryNumber) {
  const char* data = "C:\\Data\\MATCHES.KMS";
  msfix::DHPlan plan;
  plan.unknowns = 3;
  msfix::DHTruth truth;
  // The fixture data file has three unknown peaks, each with library hits.
  ASSERT_TRUE(msfix::WriteProcessedDataFile(data, "C:\\Data\\MATCHES.MTH", plan, &truth));
  const std::string library = "C:\\LIBRARY\\reference-compounds.msp";
  {
    HDHTABLE g = OpenGlobalTableForUpdate(data, truth.moduleId, truth.moduleAddress, "1");
    ASSERT_NE(g, nullptr);
    STRUCT_DH_GLOBAL_PARAMS global;
    ASSERT_TRUE(ReadGlobalTable(g, &global));
    std::memset(global.libraryList, 0, sizeof global.libraryList);
    // The library list is cleared and given the longer name as its first library.
    std::memcpy(global.libraryList, library.c_str(), library.size());
    ASSERT_TRUE(WriteGlobalTable(g, &global));
    FreeDHRecordSet(g);
  }
  // Every hit from that library, the method's first.
  std::vector<uint8_t> tics = SectionBytes(data, TICS_SECTION);
  const std::string old = "C:\\LIBRARY\\MAINLIB.MSP";
  int renamed = 0;
  // Every occurrence of the old library path in the TIC section is overwritten with the new path
  // and its terminating zero (size + 1 bytes).
  for (size_t at = 0; at + old.size() <= tics.size(); ++at)
    if (std::memcmp(tics.data() + at, old.data(), old.size()) == 0) {
      std::memcpy(tics.data() + at, library.c_str(), library.size() + 1);
      ++renamed;
    }
  // Nine occurrences are found, the same number of match lines the test counts at its end.
  ASSERT_EQ(renamed, 9);
  PutSection(data, TICS_SECTION, tics);
  std::vector<uint8_t> results = SectionBytes(data, RESULTS_SECTION);
  const size_t first = truth.compounds.size();
  // The unknown steps follow the compound steps, and each is given ticIndex 0.
  for (size_t u = 0; u < 3; ++u) {
    const int16_t zero = 0;
    std::memcpy(results.data() + RESULTS_HEADER_SIZE + (first + u) * RESULT_STEP_SIZE +
                    offsetof(STRUCT_RESULT_STEP, ticIndex),
                &zero, sizeof zero);
  }
  PutSection(data, RESULTS_SECTION, results);

  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(data, 0);
  ASSERT_NE(wf, nullptr);
  char reports[MAX_PATH] = "C:\\Data\\MATCHES.MSR";
  {
    CRptsFileHandler maker(nullptr);
    ASSERT_TRUE(maker.MakeThisNewFile(reports));
  }
  STRUCT_REPORT_PREFS prefs{};
  KELT_ResetDefReportPrefs(&prefs);
  const auto set = TableColumnSet({56, 3, 22, 43, 6}, 0);
  {
    CReportOutput out(reports, &prefs, 80, 72, 2, REPORT_OUTPUT_PAGES);
    // Mask 0x38 takes kinds 3, 4 and 5, the peaks outside the method. Identifiers 22 and 43 are
    // among the match columns of the layout cases.
    EXPECT_TRUE(RPTS_WriteColumnResultsTable(&out, wf, 0x38, set.data(), 0, 0, 2, 0, 2, 78));
    out.EndPage();
  }
  FreeWorkFileStruct(wf);
  const std::vector<::Text> texts = StoredTexts(reports);
  int lines = 0;
  for (const ::Text& name : texts) {
    if (name.text.find(".msp") == std::string::npos) continue;
    ++lines;
    SCOPED_TRACE(name.text);
    // A library name is either the whole file name or begins with "..." to mark a cut.
    EXPECT_TRUE(name.text == "reference-compounds.msp" || name.text.rfind("...", 0) == 0);
    // The entry number on the same line, whole.
    const ::Text* entry = nullptr;
    // The entry number is taken as the nearest non-blank text to the right of the name on the same
    // line.
    for (const ::Text& t : texts)
      if (t.y == name.y && ColumnOf(t, 80) > ColumnOf(name, 80) && !report_text::Trim(t.text).empty() &&
          (!entry || t.x < entry->x))
        entry = &t;
    ASSERT_NE(entry, nullptr);
    const std::string digits = report_text::Trim(entry->text);
    const int number = std::atoi(digits.c_str());
    EXPECT_TRUE(number >= 1000 && number < 1030 && number % 10 < 3) << digits;
    // The column of the entry's first digit; the cut name must end before it.
    const int digitColumn = ColumnOf(*entry, 80) + int(entry->text.find_first_not_of(' '));
    EXPECT_LT(ColumnOf(name, 80) + int(name.text.size()), digitColumn);
  }
  EXPECT_EQ(lines, 9);
}

// The second and third library hits of searched peaks, as match lines of
// the unknowns' table and as criteria rows: all of them, or a table or
// page that failed; never one whose hit could not be read left out.
TEST_F(MatchLines, LaterHitsAreWholeOrTheirTableFailsUnderAFailedRead) {
  const char* data = "C:\\Data\\HITS.KMS";
  msfix::DHPlan plan;
  plan.unknowns = 3;
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile(data, "C:\\Data\\HITS.MTH", plan, &truth));
  const std::vector<uint8_t> results = SectionBytes(data, RESULTS_SECTION);
  const size_t first = truth.compounds.size();
  // Both calls read copies.c_str(), and EveryReadFails is given copies.Next() to run between its
  // attempts.
  testing_support::FreshCopies copies(data, "C:\\Data\\hits");
  const auto set = TableColumnSet({56, 3, 22, 43, 6}, 0);
  // Joins the lines with newlines, so one search can find a marker anywhere in the output.
  const auto lines = [](const std::vector<std::string>& written) {
    std::string text;
    for (const auto& l : written) text += l + "\n";
    return text;
  };
  struct Case {
    const char* what;
    std::function<testing_support::ReadTry()> call;
    const char* holds;  // a line of the failure-free output
  } cases[] = {
      {"match lines",
       [&] {
         testing_support::ReadTry t;
         STRUCT_WORK_FILE* wf = MakeWorkFileStruct(copies.c_str(), 0);
         // A work file that cannot be made counts as a failed attempt with no output.
         t.failed = wf == nullptr;
         if (!wf) return t;
         BOOL written = FALSE;
         t.output = lines(Render([&](CReportOutput* out) {
           written = RPTS_WriteColumnResultsTable(out, wf, 0x38, set.data(), 0, 0, 2, 0, 2, 118);
         }));
         FreeWorkFileStruct(wf);
         t.failed = !written;
         return t;
       },
       "1022"},
      {"criteria rows",
       [&] {
         testing_support::ReadTry t;
         bool ok = true;
         t.output = lines(Render([&](CReportOutput* out) {
           // For each unknown step, writes a name row and an entry row for hits 2 and 3, and stops
           // once the output is no longer Ok.
           for (size_t u = 0; u < 3 && out->Ok; ++u) {
             // The steps come from the results bytes read once, before the copies were made.
             const uint8_t* step = results.data() + RESULTS_HEADER_SIZE + (first + u) * RESULT_STEP_SIZE;
             for (int16_t hit : {int16_t(2), int16_t(3)}) {
               RPTS_RowMatchName(out, step, hit, copies.c_str(), 2);
               RPTS_RowMatchEntry(out, step, hit, copies.c_str(), 0, 2);
             }
           }
           ok = out->Ok != 0;
         }));
         t.failed = !ok;
         return t;
       },
       "3rd Match Entry No."},
  };
  for (const Case& c : cases) {
    for (const bool once : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (once ? ", one read failing" : ""));
      // EveryReadFails returns the output of the run with no failure, and that output must hold
      // the case's marker line.
      const std::string whole =
          testing_support::EveryReadFails(c.call, {1, 4096, 65536}, [&] { copies.Next(); }, true, once);
      EXPECT_NE(whole.find(c.holds), std::string::npos) << whole;
    }
  }
}

}  // namespace
