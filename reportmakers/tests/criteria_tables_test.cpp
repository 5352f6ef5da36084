// Criteria rows and legends written into a text report, read back by column.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/report_records.h"
#include "reportmakers/criteria_tables.h"
#include "reportmakers/tests/report_text.h"
#include "testing/workstation_root.h"
#include "testing/not_a_number_text.h"

namespace {

using Bytes = std::vector<uint8_t>;
using report_text::Find;
using report_text::Render;
namespace r = kelt::reports;

// Copies the bytes of value into b at offset through memcpy, so the offset need not be aligned for
// T. There is no bounds check: the caller must keep offset + sizeof(T) within b.size().
template <class T>
void Set(Bytes& b, uint32_t offset, T value) {
  std::memcpy(b.data() + offset, &value, sizeof value);
}

// Changes the global table a buffer holds through its record's fields.
template <class F>
void EditGlobal(Bytes& table, F f) {
  // Takes the record that r::GlobalOf gives for the buffer, lets f edit it, and copies the whole
  // record back to offset 0. The buffer must therefore hold at least
  // sizeof(STRUCT_DH_GLOBAL_PARAMS) bytes.
  STRUCT_DH_GLOBAL_PARAMS g = r::GlobalOf(table.data());
  f(g);
  std::memcpy(table.data(), &g, sizeof g);
}

// Builds a zeroed result step of kResultStepSize bytes with the given status, the name "Toluene"
// and units "ng". Match threshold, TIC peak and library index are set to -1. Each test then
// overwrites only the fields its rows read.
Bytes Step(int32_t status) {
  Bytes s(r::kResultStepSize, 0);
  Set<int32_t>(s, r::step::kStatus, status);
  std::strcpy(reinterpret_cast<char*>(&s[r::step::kName]), "Toluene");
  std::strcpy(reinterpret_cast<char*>(&s[r::step::kUnits]), "ng");
  Set<float>(s, r::step::kMatchThreshold, -1.0f);
  Set<int16_t>(s, r::step::kTicPeak, -1);
  Set<int16_t>(s, r::step::kLibraryIndex, -1);
  return s;
}
// Zeroed compound record whose retention window half width is 250. The retention-time rows print
// this as "+/- 0.250", so 250 is read as thousandths of a minute.
Bytes Compound() {
  Bytes c(r::kCompoundRecordSize, 0);
  Set<int32_t>(c, offsetof(STRUCT_DH_COMPOUND, windowHalfWidth), 250);
  return c;
}
// Results header carrying only a sample type and a calculation type; every other field is zero.
Bytes Header(int16_t sampleType, int16_t calculation) {
  Bytes h(r::kResultsHeaderSize, 0);
  Set<int16_t>(h, r::header::kSampleType, sampleType);
  Set<int16_t>(h, r::header::kCalculationType, calculation);
  return h;
}

class CriteriaTables : public WorkstationRootTest {
 protected:
  // Each test needs the c/Data directory under the host root, created after the base fixture has
  // set that root up.
  void SetUp() override {
    WorkstationRootTest::SetUp();
    std::filesystem::create_directories(Host("c/Data"));
  }
};

// With the window of 250 around 5.0, the limits 4.75 and 5.25 both pass and 5.2501 fails, so the
// window is inclusive. Status 1 passes with code 0x80000 but fails with 0x20. Status 4 prints the
// time with an empty requirement and an empty status.
TEST_F(CriteriaTables, RetentionTimeWindowAndWhatCountsAsMeasured) {
  struct Case {
    int32_t status;
    uint32_t codes;
    float found;
    const char* required;
    const char* status_;
  };
  // Expected 5.000 +/- 0.250 minutes.
  const Case cases[] = {
      {0, 0, 5.25f, "5.000 +/- 0.250", "Pass"},         // at the upper end
      {0, 0, 4.75f, "5.000 +/- 0.250", "Pass"},         // at the lower end
      {0, 0, 5.2501f, "5.000 +/- 0.250", "Fail"},
      {1, 0x80000, 5.1f, "5.000 +/- 0.250", "Pass"},    // missing on its ion ratio alone
      {1, 0x20, 5.1f, "5.000 +/- 0.250", "Fail"},
      {2, 0x400000, 5.0f, "5.000 +/- 0.250", "Pass"},
      {4, 0, 5.0f, "", ""},                             // unknown peak: the time alone
  };
  const Bytes c = Compound();
  for (const Case& k : cases) {
    Bytes s = Step(k.status);
    Set<float>(s, r::step::kExpectedRT, 5.0f);
    Set<float>(s, r::step::kRetentionTime, k.found);
    Set<uint32_t>(s, r::step::kResultCodes, k.codes);
    // Renders the single retention-time row and reads its Required, Actual and Status cells back
    // by the row label.
    const auto row = Find(Render([&](CReportOutput* out) { RPTS_RowRetentionTime(out, s.data(), c.data(), 0); }),
                          "Retention Time");
    ASSERT_TRUE(row.found);
    EXPECT_EQ(row.required, k.required) << k.status << " " << k.found;
    EXPECT_EQ(row.status, k.status_) << k.status << " " << k.found;
    // Every case, the unknown peak included, ends its actual cell with " min.".
    EXPECT_EQ(row.actual.substr(row.actual.size() - 5), " min.");
  }
}

// The step's amount of 9.0 is checked against a report threshold of 1.0 and against level 2's
// expected amount of 8.0.
TEST_F(CriteriaTables, AmountRowsBySampleAndCalculation) {
  Bytes c = Compound();
  Set<float>(c, offsetof(STRUCT_DH_COMPOUND, reportThreshold), 1.0f);
  std::strcpy(reinterpret_cast<char*>(&c[r::compound::kUnits]), "ng");
  // Writes level 2's expected amount, one stride per level past the start of the level amounts.
  // The verification deviation compares against this value.
  Set<float>(c, r::compound::kLevelAmounts + r::compound::kLevelStride * 2, 8.0f);
  Bytes table(r::kGlobalTableSize, 0);
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.quant.verificationTolerance = -150; });  // taken absolute: 15 %
  Bytes s = Step(0);
  Set<float>(s, r::step::kAmount, 9.0f);
  auto rows = [&](const Bytes& header) {
    return Render([&](CReportOutput* out) {
      RPTS_RowAmount(out, header.data(), s.data(), c.data(), table.data(), 2, 0);
    });
  };
  // Calibration samples: the response factor of the calculation.
  EXPECT_EQ(Find(rows(Header(1, 4)), "Amount (RF)").actual, "9.00");
  // A calibration sample (type 1) with calculation 3 takes the relative heading "Amount (RRF)".
  EXPECT_TRUE(Find(rows(Header(1, 3)), "Amount (RRF)").found);
  // External standards whatever the code the engine reads so: no standard.
  for (int16_t type : {0, 2}) {
    // Calculation types 0 and 2 both give "Amount (RF)" and never "Amount (RRF)".
    EXPECT_TRUE(Find(rows(Header(1, type)), "Amount (RF)").found) << type;
    EXPECT_FALSE(Find(rows(Header(1, type)), "Amount (RRF)").found) << type;
  }
  // Area percent keeps its relative heading.
  EXPECT_TRUE(Find(rows(Header(1, 1)), "Amount (RRF)").found);
  // Calculation 1 shows only the relative heading, and with sample type 2 it gives no amount row
  // at all.
  EXPECT_FALSE(Find(rows(Header(1, 1)), "Amount (RF)").found);
  EXPECT_FALSE(Find(rows(Header(2, 1)), "Amount").found);  // area percent has no amount row

  // Sample type 3 with calculation 3 and level 2 adds a "Verification Deviation" row below the
  // amount row.
  Bytes verification = Header(3, 3);
  Set<uint16_t>(verification, r::header::kLevel, 2);
  auto lines = rows(verification);
  auto amount = Find(lines, "Amount");
  // The minimum comes from reportThreshold plus the compound's units. Since 9.00 >= 1.000, the
  // amount passes.
  EXPECT_EQ(amount.required, ">= 1.000 ng");
  EXPECT_EQ(amount.actual, "9.00 ng");
  EXPECT_EQ(amount.status, "Pass");
  auto deviation = Find(lines, "Verification Deviation");
  // The tolerance of -150 prints as 15.00%: its absolute value in tenths of a percent. The
  // deviation is |9 - 8| / 8 = 12.50%, which lies within 15% and passes.
  EXPECT_EQ(deviation.required, "+/- 15.00%");
  EXPECT_EQ(deviation.actual, "12.50%");
  EXPECT_EQ(deviation.status, "Pass");

  // A zero expected amount, or a level past the method's ten: no deviation.
  Set<float>(c, r::compound::kLevelAmounts + r::compound::kLevelStride * 2, 0.0f);
  // With the level amount at 0 there is nothing to divide by, so the row shows N/A and fails.
  deviation = Find(rows(verification), "Verification Deviation");
  EXPECT_EQ(deviation.actual, "N/A");
  EXPECT_EQ(deviation.status, "Fail");
  // Level 40000 lies past the method's levels and also gives N/A.
  Set<uint16_t>(verification, r::header::kLevel, 40000);
  EXPECT_EQ(Find(rows(verification), "Verification Deviation").actual, "N/A");

  // A negative or imaginary result cannot be used.
  Set<uint32_t>(s, r::step::kResultCodes, 0x4);
  // Result code 0x4 turns the amount cell into N/A with a Fail.
  amount = Find(rows(Header(2, 3)), "Amount");
  EXPECT_EQ(amount.actual, "N/A");
  EXPECT_EQ(amount.status, "Fail");
  // A missing compound fails below its minimum.
  Set<uint32_t>(s, r::step::kResultCodes, 0);
  // Status 1 with an amount of 0.5, below the 1.0 threshold, fails.
  Set<int32_t>(s, r::step::kStatus, 1);
  Set<float>(s, r::step::kAmount, 0.5f);
  EXPECT_EQ(Find(rows(Header(2, 3)), "Amount").status, "Fail");
}

TEST_F(CriteriaTables, QualifierIonsCountedAndTheirLimits) {
  Bytes c = Compound();
  // Fills the first qualifier entry. The mass is a double and the limits and ratio are stored in
  // tenths of a percent: 400, 600 and 500 print as 40.0%, 60.0% and 50.0%.
  const uint32_t entry = r::compound::kQualifiers;
  Set<double>(c, entry + r::compound::kQualifierMass, 91.0);
  Set<int32_t>(c, entry + r::compound::kQualifierLower, 400);
  Set<int32_t>(c, entry + r::compound::kQualifierUpper, 600);
  Set<int32_t>(c, entry + r::compound::kQualifierRatio, 500);
  Bytes s = Step(0);
  // The measured ratio 0.55 prints as 55.0%, which lies between 40.0% and 60.0% and so passes.
  Set<float>(s, r::step::kQualifierRatios, 0.55f);
  auto lines = Render([&](CReportOutput* out) { RPTS_RowQualIonRatios(out, nullptr, s.data(), c.data(), 0); });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(report_text::Cut(lines[0], 2, 40), "Qual. Ion Ratio ( 1 ion )");
  // The heading line counts the ions, and the second line starts with the ion's mass and its
  // expected ratio.
  EXPECT_EQ(report_text::Cut(lines[1], 23, 39), "m/z 91:50.0%");
  // The limits: the lower one ends where the dash stands.
  EXPECT_EQ(report_text::Cut(lines[1], 39, 54), "40.0%-60.0%");
  EXPECT_EQ(report_text::Cut(lines[1], 54, 65), "55.0%");
  EXPECT_EQ(report_text::Cut(lines[1], 65, 80), "Pass");
  // A lower limit of three digits too.
  Set<int32_t>(c, entry + r::compound::kQualifierLower, 1200);
  // With limits of 120.0% and 150.0% the range text is one character wider and starts at column
  // 38, not 39. The measured 55.0% now falls below the range and fails.
  Set<int32_t>(c, entry + r::compound::kQualifierUpper, 1500);
  lines = Render([&](CReportOutput* out) { RPTS_RowQualIonRatios(out, nullptr, s.data(), c.data(), 0); });
  EXPECT_EQ(report_text::Cut(lines[1], 38, 54), "120.0%-150.0%");
  EXPECT_EQ(report_text::Cut(lines[1], 65, 80), "Fail");
  // Not measured: N/A and no status.
  Set<int32_t>(s, r::step::kStatus, 1);
  // For status 1 everything from column 54 to the end of the line is just "N/A", so no status is
  // printed.
  lines = Render([&](CReportOutput* out) { RPTS_RowQualIonRatios(out, nullptr, s.data(), c.data(), 0); });
  EXPECT_EQ(report_text::Cut(lines[1], 54, 120), "N/A");
  // No qualifier ions: nothing at all.
  Bytes none = Compound();
  // A fresh compound has no qualifier entries, so every rendered line is blank.
  lines = Render([&](CReportOutput* out) { RPTS_RowQualIonRatios(out, nullptr, s.data(), none.data(), 0); });
  for (const std::string& l : lines) EXPECT_EQ(report_text::Trim(l), "");
}

// A measured value read back as NaN or infinite prints N/A and fails its
// test; a large one prints in exponent form inside its cell.
TEST_F(CriteriaTables, ValuesThatAreNotNumbersPrintNAAndFail) {
  // NaN and both infinities are written into every measured field the four rows read.
  const float bad[] = {std::nanf(""), HUGE_VALF, -HUGE_VALF};
  Bytes c = Compound();
  const uint32_t entry = r::compound::kQualifiers;
  Set<double>(c, entry + r::compound::kQualifierMass, 202.0);
  Set<int32_t>(c, entry + r::compound::kQualifierLower, 535);
  Set<int32_t>(c, entry + r::compound::kQualifierUpper, 935);
  Set<int32_t>(c, entry + r::compound::kQualifierRatio, 735);
  // A peak width of 30 is the requirement shown as "3.0 sec", that is, tenths of a second.
  Set<int32_t>(c, offsetof(STRUCT_DH_COMPOUND, peakWidth), 30);
  Bytes table(r::kGlobalTableSize, 0);
  // A nonzero signalToNoiseTest makes the "S/N Reject" row appear.
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.signalToNoiseTest = 1; });
  for (float v : bad) {
    SCOPED_TRACE(v);
    Bytes s = Step(0);
    Set<float>(s, r::step::kQualifierRatios, v);
    Set<float>(s, r::step::kWidth, v);
    Set<float>(s, r::step::kSignalToNoise, v);
    Set<float>(s, r::step::kExpectedRT, 5.0f);
    Set<float>(s, r::step::kRetentionTime, v);
    // The qualifier row is rendered first, so lines[1] is its ion line, followed by the other
    // three rows.
    auto lines = Render([&](CReportOutput* out) {
      RPTS_RowQualIonRatios(out, nullptr, s.data(), c.data(), 0);
      RPTS_RowPeakWidth(out, s.data(), c.data(), 0);
      RPTS_RowSNReject(out, s.data(), c.data(), table.data(), 0);
      RPTS_RowRetentionTime(out, s.data(), c.data(), 0);
    });
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(report_text::Cut(lines[1], 54, 65), "N/A");
    EXPECT_EQ(report_text::Cut(lines[1], 65, 80), "Fail");
    const auto width = Find(lines, "Peak Width");
    ASSERT_TRUE(width.found);
    EXPECT_EQ(width.required, "3.0 sec");
    EXPECT_EQ(width.actual, "N/A");
    const auto sn = Find(lines, "S/N Reject");
    ASSERT_TRUE(sn.found);
    EXPECT_EQ(sn.actual, "N/A");
    EXPECT_EQ(sn.status, "Fail");
    const auto rt = Find(lines, "Retention Time");
    ASSERT_TRUE(rt.found);
    EXPECT_EQ(rt.actual, "N/A min.");
    EXPECT_EQ(rt.status, "Fail");
    for (const std::string& l : lines) {
      // Whatever a non-number would print as must not reach any line.
      EXPECT_FALSE(testing_support::HoldsNotANumberWord(l)) << l;
    }
  }
  Bytes s = Step(0);
  // A finite but huge width of 1e38 still prints, in exponent form, instead of N/A.
  Set<float>(s, r::step::kWidth, 1e38f);
  const auto width = Find(Render([&](CReportOutput* out) { RPTS_RowPeakWidth(out, s.data(), c.data(), 0); }),
                          "Peak Width");
  EXPECT_EQ(width.actual, "1.000e+38 sec");
}

TEST_F(CriteriaTables, CalibrationEquationOnTwoLinesForACurve) {
  Bytes c = Compound();
  // A quadratic fit including the origin. The coefficients follow as three floats four bytes
  // apart: 0.25, 12.5 and 0.0005.
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedCurve), DH_CURVE_QUADRATIC);
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedOrigin), DH_ORIGIN_INCLUDE);
  Set<float>(c, r::compound::kCoefficients + 0, 0.25f);
  Set<float>(c, r::compound::kCoefficients + 4, 12.5f);
  Set<float>(c, r::compound::kCoefficients + 8, 0.0005f);
  Bytes s = Step(0);
  // A text report of columns (blank-separated): a text running past the
  // next column is cut there. A comma-separated file keeps each row of
  // text whole, one field.
  auto lines = Render([&](CReportOutput* out) {
    // A single blank separator makes this a column text report, so long text is cut at the next
    // column.
    std::snprintf(out->Separator, sizeof out->Separator, " ");
    RPTS_RowCalibEquation(out, s.data(), c.data(), 0);
  });
  const auto row = Find(lines, "Calibration Equation");
  EXPECT_EQ(row.required, "Quadratic, Include, N");  // a text report cuts it at the next column
  // Terms print from the highest power down, starting with 0.0005 as +5.0000e-4 for x2. The
  // remaining terms continue on the next line.
  EXPECT_EQ(row.actual, "y =  +5.0000e-4x2");
  ASSERT_GE(lines.size(), 2u);
  // On the second line, under the Actual column, come the linear and constant terms, 12.5 and
  // 0.25.
  EXPECT_EQ(report_text::Cut(lines[1], 44, 120), "+12.5000x +0.2500");
  // No compound record: no row.
  lines = Render([&](CReportOutput* out) { RPTS_RowCalibEquation(out, s.data(), nullptr, 0); });
  EXPECT_FALSE(Find(lines, "Calibration Equation").found);
}

TEST_F(CriteriaTables, HeadingAndCompoundInformationByStatus) {
  // The criteria heading row labels the four columns that Find reads back.
  auto heading = Render([&](CReportOutput* out) { RPTS_WriteCriteriaHeader(out, 0, 0); });
  const auto h = Find(heading, "Parameter");
  ASSERT_TRUE(h.found);
  EXPECT_EQ(h.required, "Required");
  EXPECT_EQ(h.actual, "Actual");
  EXPECT_EQ(h.status, "Status");

  // Two method compounds come first; result 5 is then peak 3.
  Bytes header(r::kResultsHeaderSize, 0);
  // The header says the method has two compounds, so results past them are counted as peaks.
  Set<int16_t>(header, r::header::kCountOfKind[0], 2);
  struct Case {
    int32_t status;
    const char* number;  // the text at c+23, empty: none
  } cases[] = {{0, "Compound Number: 4"}, {2, "Compound Number: 4"}, {3, "Peak Number: 3"},
               {5, "Peak Number: 3"},     {-18, ""},                 {6, ""}};
  for (const Case& k : cases) {
    Bytes s = Step(k.status);
    Set<int16_t>(s, r::step::kCompoundIndex, 3);
    // Statuses 0 and 2 print a compound number, while 3 and 5 print a peak number counted after
    // the two method compounds. Statuses -18 and 6 leave that cell empty.
    const auto lines = Render([&](CReportOutput* out) { RPTS_WriteCompoundInfo(out, header.data(), 4, s.data(), 0); });
    std::string line;
    for (const std::string& l : lines)
      if (l.find("Result Index:") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty()) << k.status;
    EXPECT_EQ(report_text::Cut(line, 23, 44), k.number) << k.status;
    // No case may print a negative number after "Number:".
    EXPECT_EQ(line.find("Number: -"), std::string::npos) << k.status;
  }
}

TEST_F(CriteriaTables, RelativeRetentionLabelIsText) {
  Bytes s = Step(0);
  Set<float>(s, r::step::kRelativeRT, 1.204f);
  Set<float>(s, r::step::kExpectedRRT, 1.2f);
  Bytes table(r::kGlobalTableSize, 0);
  auto row = [&] {
    return Find(Render([&](CReportOutput* out) { RPTS_RowRelativeRT(out, s.data(), table.data(), 0); }),
                "RRT % Tolerance");
  };
  // A zeroed table never enables the RRT check, so no row appears.
  EXPECT_FALSE(row().found);  // the method does not check it
  // The tolerance is a 16-bit field: the bytes after it are not part of it.
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) {
    // Setting locateRrtReferenceFirst enables the row. rrtTolerance is in thousandths, so 5 prints
    // as 0.005, and 1.204 lies within 1.200 +/- 0.005 and passes.
    g.locateRrtReferenceFirst = 1;
    g.rrtTolerance = 5;
    // Filling the bytes that follow with 0xFF would change the printed tolerance if it were read
    // wider than 16 bits.
    std::memset(g.reserved1066, 0xFF, sizeof g.reserved1066);
  });
  const auto r1 = row();
  ASSERT_TRUE(r1.found);
  EXPECT_EQ(r1.required, "1.200 +/- 0.005");
  EXPECT_EQ(r1.actual, "1.204");
  EXPECT_EQ(r1.status, "Pass");
}

TEST_F(CriteriaTables, LegendListsOnlyWhatWasUsed) {
  STRUCT_RPT_LEGEND empty;
  // A default-constructed legend already holds the code value for each entry: entry 22 is
  // 0x400000. Only the counts start out unused.
  EXPECT_EQ(empty.codeValues[22], 0x400000u);
  // An unused legend writes only blank lines.
  auto lines = Render([&](CReportOutput* out) { RPTS_WriteLegend(&empty, out, 4); });
  for (const std::string& l : lines) EXPECT_EQ(report_text::Trim(l), "");

  STRUCT_RPT_LEGEND legend;
  Bytes s = Step(0);
  // Peak type 0x201 adds both the "RP" and "RRT" peak type entries to the legend.
  Set<uint16_t>(s, r::step::kPeakType, 0x201);
  // 0x80000 is bit 19, and the letter Z maps to that same entry, which is why its count reaches 2.
  // 0x80 is bit 7.
  Set<uint32_t>(s, r::step::kResultCodes, 0x80000 | 0x80);
  std::strcpy(reinterpret_cast<char*>(&s[r::step::kResultLetters]), "Z?");
  RPTS_LegendAddPeakTypes(&legend, s.data());
  RPTS_LegendAddErrorBits(&legend, s.data());
  RPTS_LegendAddStatusLetters(&legend, s.data());
  RPTS_NoteMatchType("H-R", legend.matchTypes);
  RPTS_NoteMatchType("h-r", legend.matchTypes);  // case counts
  EXPECT_EQ(legend.codeCounts[19], 2);           // by its bit and by its letter
  EXPECT_EQ(legend.codeCounts[7], 0);            // S is a peak type
  lines = Render([&](CReportOutput* out) { RPTS_WriteLegend(&legend, out, 4); });
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  for (const char* expected : {"Peak Types:", "RP : Reference Peak", "RRT : Relative Retention Peak", "Match Types:",
                               "H-R : Hybrid-Reverse", "Status and Errors:", "X : Error",
                               "Z : Ion Ratio failed. Check Qualifier parameters."})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // Entries that were never noted, such as the S letter and the Q-R match type, stay out of the
  // printed legend.
  EXPECT_EQ(text.find("S : Internal"), std::string::npos);
  EXPECT_EQ(text.find("Q-R"), std::string::npos);
}

TEST_F(CriteriaTables, LibraryRowsOnlyForLibraryPeaksAndNamesBounded) {
  Bytes table(r::kGlobalTableSize, 0);
  Bytes s = Step(4);  // an unknown peak: no library rows
  Set<int16_t>(s, r::step::kLibraryIndex, 0);
  // First hit entry 77 is what the entry row prints once the peak qualifies.
  Set<int32_t>(s, r::step::kFirstHitEntry, 77);
  auto lines = Render([&](CReportOutput* out) {
    // With status 4, neither library row is written.
    RPTS_RowMatchLibrary(out, s.data(), 1, table.data(), nullptr, 0);
    RPTS_RowMatchEntry(out, s.data(), 1, nullptr, 0, 0);
  });
  EXPECT_FALSE(Find(lines, "1st Match Entry No.").found);
  // Status 3 makes the library rows appear.
  Set<int32_t>(s, r::step::kStatus, 3);
  // A base column past 36 leaves no width, and nothing wraps.
  for (uint16_t column : {uint16_t(0), uint16_t(40)}) {
    // At base column 40 the rows still render with their labels and values, found by Find at the
    // same column.
    lines = Render([&](CReportOutput* out) {
      RPTS_RowMatchLibrary(out, s.data(), 1, table.data(), nullptr, column);
      RPTS_RowMatchEntry(out, s.data(), 1, nullptr, 0, column);
      RPTS_RowMatchName(out, s.data(), 2, nullptr, column);  // no TIC peak: no row
    });
    const auto entry = Find(lines, "1st Match Entry No.", column);
    ASSERT_TRUE(entry.found) << column;
    EXPECT_EQ(entry.actual, "77");
    EXPECT_TRUE(Find(lines, "1st Match Library", column).found);
    EXPECT_FALSE(Find(lines, "2nd Match Name", column).found);
  }
}

}  // namespace
