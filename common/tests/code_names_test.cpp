// Report texts of result and method codes.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/code_names.h"
#include "common/report_fields.h"
#include "common/report_records.h"
#include "common/result_codes.h"
#include "common/tests/startup_root_fixture.h"
#include "win/win_profile.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace r = kelt::reports;

// memcpy places the value's bytes at any byte offset, aligned or not, so the tests can fill raw
// record buffers field by field.
template <class T>
void Set(Bytes& b, uint32_t offset, T value) {
  std::memcpy(b.data() + offset, &value, sizeof value);
}

// Changes the global table a buffer holds through its record's fields.
template <class F>
void EditGlobal(Bytes& table, F f) {
  // The global record is copied out, changed by f and copied back over the start of the table
  // buffer, so no edit needs a typed pointer into the bytes.
  STRUCT_DH_GLOBAL_PARAMS g = r::GlobalOf(table.data());
  f(g);
  std::memcpy(table.data(), &g, sizeof g);
}

// These are zero-filled buffers sized for one step record, one table and one compound record; each
// test sets only the fields it needs.
Bytes Step() { return Bytes(r::kResultStepSize, 0); }
Bytes Table() { return Bytes(5887, 0); }
Bytes Compound() { return Bytes(r::kCompoundRecordSize, 0); }

// Only a single known bit has a text. Two bits together, no bit and an unlisted bit all give a
// single space, and the reverse lookup gives 0xFFFF for a letter it does not know.
TEST(ResultCodeTest, TextsOfSingleBits) {
  EXPECT_STREQ(ResultCode_StringFromFlag(0x1), "R : Reference Peak.");
  EXPECT_STREQ(ResultCode_StringFromFlag(0x400000), "b : RRT out of tolerance.");
  EXPECT_STREQ(ResultCode_StringFromFlag(0x3), " ");
  EXPECT_STREQ(ResultCode_StringFromFlag(0), " ");
  EXPECT_STREQ(ResultCode_StringFromFlag(0x800000), " ");
  EXPECT_EQ(ResultCode_FlagFromChar("Z"), 0x80000u);
  EXPECT_EQ(ResultCode_FlagFromChar("?"), 0xFFFFu);
}

TEST(CodeNamesTest, ErrorLettersLeaveOutThePeakTypeCodes) {
  Bytes step = Step();
  // Of the seven bits set, only three come out as letters, each followed by a space.
  Set<uint32_t>(step, r::step::kResultCodes, 0x1 | 0x2 | 0x80 | 0x100 | 0x400 | 0x800 | 0x400000);
  char b[256];
  EXPECT_STREQ(KELT_GetErrorStringFromRecord(step.data(), b), "# D b ");
  Set<uint32_t>(step, r::step::kResultCodes, 0xFFFFFFFFu);
  EXPECT_STREQ(KELT_GetErrorStringFromRecord(step.data(), b), "# * + V M C O D I L N Q H W Y Z F a b ");
  EXPECT_STREQ(KELT_GetErrorStringFromRecord(nullptr, b), "");
}

// Style 4 gives code and name pairs joined by a comma and space, style 1 gives bare codes joined
// by a comma alone, styles 2 and 3 give names only, and style 5 gives an empty text.
TEST(CodeNamesTest, PeakTypesInFourStyles) {
  char b[256];
  EXPECT_STREQ(KELT_GetPeakTypeString(0x101, 4, b), "RP:Reference Peak, SP:Standard Peak");
  EXPECT_STREQ(KELT_GetPeakTypeString(0x201, 4, b), "RP:Reference Peak, RRT:Relative Retention Peak");
  EXPECT_STREQ(KELT_GetPeakTypeString(0x101, 1, b), "RP,SP");
  EXPECT_STREQ(KELT_GetPeakTypeString(0x6, 2, b), "Edit Coef., Edit Fit");
  EXPECT_STREQ(KELT_GetPeakTypeString(0x408, 3, b), "Edited Origin, Locked Coefficients");
  EXPECT_STREQ(KELT_GetPeakTypeString(0x101, 5, b), "");
  // 0x70F is 0x400|0x200|0x100|0x8|0x4|0x2|0x1, so seven names come out, in the order of their
  // bits from the lowest.
  EXPECT_STREQ(KELT_GetPeakTypeString(static_cast<int16_t>(0x70F), 4, b),
               "RP:Reference Peak, EC:Edited Coefficients, EF:Edited Fit, EO:Edited Origin, SP:Standard Peak, "
               "RRT:Relative Retention Peak, LC:Locked Coefficients");
}

TEST(CodeNamesTest, SearchKindTable) {
  char b[64] = "old";
  // The letter picks the search kind, the first argument 1 or 0 gives Reverse or F, and the last
  // argument picks the long or short text. An unknown letter returns false and leaves an empty
  // text in place of the old one.
  EXPECT_TRUE(KELT_FormatNISTSearchType(1, 'L', b, 1));
  EXPECT_STREQ(b, "Neutral Loss-Reverse");
  EXPECT_TRUE(KELT_FormatNISTSearchType(0, 'I', b, 0));
  EXPECT_STREQ(b, "N-F");
  EXPECT_FALSE(KELT_FormatNISTSearchType(2, 'Q', b, 0));
  EXPECT_STREQ(b, "");
}

TEST(CodeNamesTest, MatchType) {
  Bytes step = Step(), table = Table();
  Set<int32_t>(step, r::step::kStatus, 0);
  Set<float>(step, r::step::kMatchThreshold, 70.0f);
  Set<int16_t>(step, r::step::kDirection, 1);
  Set<uint32_t>(step, r::step::kSearchKind, 'H');
  std::strcpy(reinterpret_cast<char*>(step.data() + r::step::kName), "Toluene");
  char b[256];
  // With status 0, a threshold of 70, direction 1 and kind 'H', the last argument picks the long
  // or the short form of the same match type.
  EXPECT_STREQ(KELT_GetMatchTypeString(step.data(), table.data(), b, 1), "Hybrid-Reverse");
  EXPECT_STREQ(KELT_GetMatchTypeString(step.data(), table.data(), b, 0), "H-R");
  // A step named no search, in any mix of case, gives N/A, and so does a negative threshold below.
  std::strcpy(reinterpret_cast<char*>(step.data() + r::step::kName), "nO sEARCH");
  EXPECT_STREQ(KELT_GetMatchTypeString(step.data(), table.data(), b, 0), "N/A");
  std::strcpy(reinterpret_cast<char*>(step.data() + r::step::kName), "Toluene");
  Set<float>(step, r::step::kMatchThreshold, -1.0f);
  EXPECT_STREQ(KELT_GetMatchTypeString(step.data(), table.data(), b, 0), "N/A");
  // An unknown peak counts only when the table searched unknowns.
  Set<float>(step, r::step::kMatchThreshold, 70.0f);
  Set<int32_t>(step, r::step::kStatus, 4);
  EXPECT_STREQ(KELT_GetMatchTypeString(step.data(), table.data(), b, 0), "N/A");
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.librarySearchUnknowns = 1; });
  EXPECT_STREQ(KELT_GetMatchTypeString(step.data(), table.data(), b, 0), "H-R");
}

TEST(CodeNamesTest, CalculationTypeAndEquation) {
  Bytes c = Compound();
  char b[256];
  // A record of this system: settings in the current coding, the fit recorded.
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fitSettingsCoding), kDHFitSettingsCoding);
  // Nothing fitted: no fit to name, no equation.
  EXPECT_STREQ(KELT_GetCalculationTypeString(c.data(), b), "No curve fitted");
  char k[256] = "k", x[256] = "x", x2[256] = "x2", x3[256] = "x3";
  EXPECT_FALSE(KELT_GetCalibEquation(c.data(), 0, k, x, x2, x3));
  EXPECT_STREQ(k, "k");  // untouched

  // Coefficients sit as floats four bytes apart: +0 is the constant, +4 the x term, +8 x2 and +12
  // x3, as the equation checks below show.
  Set<float>(c, r::compound::kCoefficients + 4, 12.5f);
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedCurve), 1);
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedOrigin), 2);
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, calibrationWeighting), 3);
  EXPECT_STREQ(KELT_GetCalculationTypeString(c.data(), b), "Quadratic, Ignore, 1/X2");
  // An unknown weighting leaves its part empty but keeps the separator before it.
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, calibrationWeighting), 6);
  EXPECT_STREQ(KELT_GetCalculationTypeString(c.data(), b), "Quadratic, Ignore, ");

  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedCurve), 0);
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedOrigin), 1);
  Set<float>(c, r::compound::kCoefficients + 0, 0.5f);
  Set<float>(c, r::compound::kCoefficients + 4, 12.5f);
  ASSERT_TRUE(KELT_GetCalibEquation(c.data(), 0, k, x, x2, x3));
  EXPECT_STREQ(x, " +12.5000x");
  EXPECT_STREQ(k, " +0.5000");
  EXPECT_STREQ(x2, "");
  EXPECT_STREQ(x3, "");
  // With origin 0 the constant is left out even though its coefficient is still 0.5, and a small
  // x2 coefficient prints in exponent form with four decimals.
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedOrigin), 0);
  Set<float>(c, r::compound::kCoefficients + 8, 0.0005f);
  ASSERT_TRUE(KELT_GetCalibEquation(c.data(), 0, k, x, x2, x3));
  EXPECT_STREQ(k, "");
  EXPECT_STREQ(x2, " +5.0000e-4x2");
  // Flag 0x2 brings the constant back with an (E) mark while origin stays 0. 10000 also prints in
  // exponent form, where 12.5 printed plainly.
  Set<uint16_t>(c, r::compound::kFlags, 0x2);
  Set<float>(c, r::compound::kCoefficients + 12, 10000.0f);
  ASSERT_TRUE(KELT_GetCalibEquation(c.data(), 0, k, x, x2, x3));
  EXPECT_STREQ(k, " +0.5000 (E)");
  EXPECT_STREQ(x3, " +1.0000e+4x3");

  // A coefficient that is not a number makes the equation N/A as a whole,
  // whichever term it is; 1e38 is a number and prints as one.
  Set<uint16_t>(c, r::compound::kFlags, 0);
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedCurve), 0);
  Set<int16_t>(c, offsetof(STRUCT_DH_COMPOUND, fittedOrigin), 1);
  Set<float>(c, r::compound::kCoefficients + 8, 0.0f);
  Set<float>(c, r::compound::kCoefficients + 12, 0.0f);
  for (uint32_t term : {0u, 4u}) {
    for (float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF}) {
      // Each bad value goes into a copy, so c keeps finite coefficients for the next case and for
      // the 1e38 check after the loop.
      Bytes d = c;
      Set<float>(d, r::compound::kCoefficients + term, bad);
      ASSERT_TRUE(KELT_GetCalibEquation(d.data(), 0, k, x, x2, x3));
      EXPECT_STREQ(k, " N/A");
      EXPECT_STREQ(x, "");
    }
  }
  Set<float>(c, r::compound::kCoefficients + 4, 1e38f);
  ASSERT_TRUE(KELT_GetCalibEquation(c.data(), 0, k, x, x2, x3));
  EXPECT_STREQ(x, " +1.0000e+38x");
}

class CodeNamesRootTest : public StartupRootTest {};

TEST_F(CodeNamesRootTest, ResponseFactorUsed) {
  // The de-DE locale groups thousands with a dot and marks decimals with a comma, so 1234.5 is
  // expected below as 1.234,500.
  Attach("de-DE");
  Bytes step = Step(), table = Table();
  char b[256];
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.unknownQuantKind = 0; });
  // The third argument 1 asks for the short text and 0 for the long one.
  EXPECT_STREQ(KELT_GetRFUsedString(table.data(), step.data(), 1, b), "Nearest IS");
  EXPECT_STREQ(KELT_GetRFUsedString(table.data(), step.data(), 0, b), "Nearest Internal Standard");
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.unknownQuantKind = 1; });
  EXPECT_STREQ(KELT_GetRFUsedString(table.data(), step.data(), 1, b), "Nr Pure IS");
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) {
    g.unknownQuantKind = 2;
    g.unknownResponseFactor = 1234.5;
  });
  EXPECT_STREQ(KELT_GetRFUsedString(table.data(), step.data(), 1, b), "1.234,500");
  // A stored factor that is not a number is not set; one too wide for its
  // cell goes out in exponent form, never as hundreds of digits.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EditGlobal(table, [&](STRUCT_DH_GLOBAL_PARAMS& g) { g.unknownResponseFactor = bad; });
    EXPECT_STREQ(KELT_GetRFUsedString(table.data(), step.data(), 1, b), "N/A");
  }
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.unknownResponseFactor = 1e300; });
  EXPECT_STREQ(KELT_GetRFUsedString(table.data(), step.data(), 1, b), "1,000e+300");
  // Kind 7 has no text, and ignoreCalibration then gives None in place of the empty text.
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.unknownQuantKind = 7; });
  EXPECT_STREQ(KELT_GetRFUsedString(table.data(), step.data(), 1, b), "");
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.ignoreCalibration = 1; });
  EXPECT_STREQ(KELT_GetRFUsedString(table.data(), step.data(), 1, b), "None");
}

TEST_F(CodeNamesRootTest, SearchTypeFromTheMethodLibraryOrTheTable) {
  Attach();
  Bytes step = Step(), table = Table();
  Set<int32_t>(step, r::step::kStatus, 3);
  // Status 3 names no search until the table searches unknowns; the last argument then picks the
  // long or the short text.
  EXPECT_STREQ(KELT_GetSearchTypeString(step.data(), table.data(), 1), "None");
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.librarySearchUnknowns = 1; });
  EXPECT_STREQ(KELT_GetSearchTypeString(step.data(), table.data(), 1), "Library Search");
  EXPECT_STREQ(KELT_GetSearchTypeString(step.data(), table.data(), 0), "Library");
  // Method compounds: the text of "Ferrow.dll", found by name.
  Set<int32_t>(step, r::step::kStatus, 0);
  const std::string fromLibrary = KELT_GetSearchTypeString(step.data(), table.data(), 1);
  EXPECT_FALSE(fromLibrary.empty());
  // An unknown search type gives an empty text, not the last one.
  Set<uint16_t>(step, r::step::kIdSearchType, 999);
  EXPECT_STREQ(KELT_GetSearchTypeString(step.data(), table.data(), 1), "");
}

TEST_F(CodeNamesRootTest, LibraryNamesAreShortenedAndLowerCased) {
  Attach();
  Bytes table = Table();
  char b[256];
  WritePrivateProfileStringA("Libraries", "Library1", "C:\\Libraries\\MAINLIB.L", "fandor.ini");
  WritePrivateProfileStringA("Libraries", "Library2", "C:\\Libraries\\REPLICATES_2005.L", "fandor.ini");
  EXPECT_STREQ(KELT_GetLibraryNameString(table.data(), 0, b, 20), "");  // no library searched
  EditGlobal(table, [](STRUCT_DH_GLOBAL_PARAMS& g) { g.librarySearchUnknowns = 1; });
  // Library1 is entry 0, and its path is cut to the file name and lowered. REPLICATES_2005.L
  // lowered is 17 characters, so at width 10 it becomes three dots followed by its last seven
  // characters.
  EXPECT_STREQ(KELT_GetLibraryNameString(table.data(), 0, b, 20), "mainlib.l");
  EXPECT_STREQ(KELT_GetLibraryNameString(table.data(), 1, b, 10), "..._2005.l");
  // Entry 5 has no path in the profile and gives an empty text.
  EXPECT_STREQ(KELT_GetLibraryNameString(table.data(), 5, b, 10), "");
}

}  // namespace
