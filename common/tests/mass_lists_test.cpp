// Mass and channel lists: record bytes, text conversions, checks, unions,
// plot selections and the results tests of a data file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/edit_field_helpers.h"
#include "common/ion_formula_status.h"
#include "common/mass_lists.h"
#include "common/segment_plots.h"
#include "common/tests/kelt_test_root.h"
#include "orvik32/orvik32.h"
#include "testing/section_bytes.h"
#include "win/win_kernel.h"
#include "quorna/quorna.h"

namespace {

// Copies the object's raw bytes, padding included, so golden comparisons also prove that every
// byte was written.
template <class T>
std::vector<uint8_t> Bytes(const T& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return std::vector<uint8_t>(p, p + sizeof r);
}

void Put(std::vector<uint8_t>& b, size_t at, const void* v, size_t n) { std::memcpy(b.data() + at, v, n); }

// Renders a channel list in its canonical text, e.g. "2:6+8" comes back as "2-6+8".
std::string ChanText(const STRUCT_CHAN_LIST& l) {
  char buf[200];
  FormatChanList(buf, &l);
  return buf;
}

// Renders a mass list with two decimals, e.g. 100-110 as "100.00-110.00".
std::string MassText(const STRUCT_MASS_LIST& l) {
  char buf[400];
  FormatMassListText(buf, &l, 2);
  return buf;
}

STRUCT_CHAN_LIST MassListChans(const char* text) {
  STRUCT_CHAN_LIST l;
  EXPECT_EQ(ParseChanList(text, &l), 1) << text;
  return l;
}

STRUCT_MASS_LIST Masses(const char* text) {
  STRUCT_MASS_LIST l;
  EXPECT_EQ(ParseMassList(text, &l), 1) << text;
  return l;
}

// Prefilling with 0xAA shows that initialisation writes all 214 bytes: an RIC list is zero
// everywhere except the window double at offset 206, set to 0.5.
TEST(MassListRecord, GoldenBytes) {
  STRUCT_MASS_LIST ric;
  std::memset(&ric, 0xAA, sizeof ric);
  KELT_InitRICMassList(&ric);
  std::vector<uint8_t> want(214, 0);
  const double half = 0.5;
  Put(want, 206, &half, 8);
  EXPECT_EQ(Bytes(ric), want);

  STRUCT_MASS_LIST ions;
  // Layout: kind (u32) at 0, count (u16) at 4, the first range's low and high doubles at 10 and
  // 18, the second range 20 bytes later at 30 and 38. A single ion "91" is stored with low and
  // high both 91.
  ASSERT_EQ(KELT_ConvertStringToMassList2("91+100:110", nullptr, &ions), 1);
  want.assign(214, 0);
  const uint32_t kind = 4;
  const uint16_t count = 2;
  const double v91 = 91, v100 = 100, v110 = 110;
  Put(want, 0, &kind, 4);
  Put(want, 4, &count, 2);
  Put(want, 10, &v91, 8);
  Put(want, 18, &v91, 8);
  Put(want, 30, &v100, 8);
  Put(want, 38, &v110, 8);
  Put(want, 206, &half, 8);
  EXPECT_EQ(Bytes(ions), want);
}

// The ignored list is 86 bytes, all zero except a kind of 2 in the first byte.
TEST(ChanListRecord, GoldenBytes) {
  STRUCT_CHAN_LIST l;
  std::memset(&l, 0xAA, sizeof l);
  KELT_InitIgnoredChanList(&l);
  std::vector<uint8_t> want(86, 0);
  want[0] = 2;
  EXPECT_EQ(Bytes(l), want);

  // Channels are stored zero-based: count 2 at byte 4, entry 0 at 10 and 12, entry 1 at 18 and 20,
  // eight bytes per entry.
  ASSERT_EQ(KELT_ConvertStringToChanList("2+4:6", nullptr, 0, &l), 1);
  want.assign(86, 0);
  want[0] = 1;
  want[4] = 2;
  want[10] = 1, want[12] = 1;  // channel 2 stored as 1
  want[18] = 3, want[20] = 5;  // channels 4..6 stored as 3..5
  EXPECT_EQ(Bytes(l), want);

  // The merged list is all zero bytes, so a zero-initialised list reads as merged.
  KELT_InitMergedChanList(&l);
  EXPECT_EQ(Bytes(l), std::vector<uint8_t>(86, 0));
}

// Data type and mass-list kind map both ways: 0↔0, 2↔3, 3↔2, 4↔5, 6↔7.
TEST(MassListDataTypes, BothWays) {
  struct Case {
    int16_t type;
    uint32_t kind;
  } cases[] = {{0, 0}, {2, 3}, {3, 2}, {4, 5}, {6, 7}};
  STRUCT_MASS_LIST source = Masses("91+92");
  source.window = 0;  // not above 0 counts as 0.5
  for (const Case& c : cases) {
    STRUCT_MASS_LIST out;
    // The 0x55 fill shows kind and window are both written for every data type.
    std::memset(&out, 0x55, sizeof out);
    KELT_ParseDataTypeIntoMassList(c.type, &source, &out);
    EXPECT_EQ(+out.kind, c.kind) << c.type;
    EXPECT_EQ(+out.window, 0.5) << c.type;
    EXPECT_EQ(KELT_GetDataTypeFromMassType(out.kind), c.type) << c.type;
  }
  STRUCT_MASS_LIST out;
  // Type 1 keeps the source's two ranges and still sets the window to 0.5.
  KELT_ParseDataTypeIntoMassList(1, &source, &out);
  EXPECT_EQ(+out.count, 2);
  EXPECT_EQ(+out.window, 0.5);
  // Type 6 replaces the ranges with a single one whose low is 2.0.
  KELT_ParseDataTypeIntoMassList(6, &source, &out);
  EXPECT_EQ(+out.count, 1);
  EXPECT_EQ(+out.ranges[0].low, 2.0);
  // In place.
  KELT_ParseDataTypeIntoMassList(1, &source, &source);
  EXPECT_EQ(+source.count, 2);
  // Kind 1 maps back to data type 4, and kind 4 to data type 1.
  EXPECT_EQ(KELT_GetDataTypeFromMassType(1), 4);
  EXPECT_EQ(KELT_GetDataTypeFromMassType(4), 1);
}

// Both ':' and '-' separate a range's ends; at most ten ranges are allowed, masses must lie within
// the default limits (5 and 20000 fall outside), a range may not run downward, and a trailing '+'
// is refused.
TEST(MassListText, ConvertsValidAndRefusesMalformed) {
  struct Case {
    const char* text;
    BOOL ok;
    uint32_t kind;
    uint16_t count;
  } cases[] = {
      {"RIC", 1, 0, 0},
      {"ric", 1, 0, 0},
      {"rIc", 1, 0, 0},
      {"91", 1, 4, 1},
      {"40:60+91", 1, 4, 2},
      {"50-550", 1, 4, 1},
      {"1+2+3+4+5+6+7+8+9+10", 0, 0, 0},  // below the lowest ion 10
      {"11+12+13+14+15+16+17+18+19+20", 1, 4, 10},
      {"11+12+13+14+15+16+17+18+19+20+21", 0, 0, 0},  // too many ranges
      {"", 0, 0, 0},
      {"5", 0, 0, 0},
      {"20000", 0, 0, 0},
      {"91+", 0, 0, 0},
      {"abc", 0, 0, 0},
      {"Base Peak Ion", 0, 0, 0},  // names need a data file
      {"60:40", 0, 0, 0},
  };
  for (const Case& c : cases) {
    STRUCT_MASS_LIST out;
    std::memset(&out, 0x55, sizeof out);
    // A refused text leaves kind 0 and count 0 with window 0.5, and both converters must produce
    // byte-identical lists.
    EXPECT_EQ(KELT_ConvertStringToMassList2(c.text, nullptr, &out), c.ok) << c.text;
    EXPECT_EQ(+out.kind, c.kind) << c.text;
    EXPECT_EQ(+out.count, c.count) << c.text;
    EXPECT_EQ(+out.window, 0.5) << c.text;
    STRUCT_MASS_LIST out2;
    EXPECT_EQ(KELT_ConvertStringToMassList(c.text, nullptr, 0, &out2), c.ok) << c.text;
    EXPECT_EQ(std::memcmp(&out, &out2, sizeof out), 0) << c.text;
  }
  STRUCT_MASS_LIST out;
  // A null text or a null output list is refused.
  EXPECT_EQ(KELT_ConvertStringToMassList2(nullptr, nullptr, &out), 0);
  EXPECT_EQ(KELT_ConvertStringToMassList2("91", nullptr, nullptr), 0);

  // Limits of a file type: a u16, then the lowest and highest mass.
  uint8_t limits[42] = {};
  const double lo = 50, hi = 650;
  std::memcpy(limits + 2, &lo, 8);
  std::memcpy(limits + 10, &hi, 8);
  EXPECT_EQ(KELT_ConvertStringToMassList2("45", limits, &out), 0);
  EXPECT_EQ(KELT_ConvertStringToMassList2("700", limits, &out), 0);
  EXPECT_EQ(KELT_ConvertStringToMassList2("69+600", limits, &out), 1);
  std::memset(limits + 10, 0, 8);  // one limit unknown: the default limits
  EXPECT_EQ(KELT_ConvertStringToMassList2("45", limits, &out), 1);
}

// "all" needs allowAll and gives kind 2; "Merged" matches in any case; repeated or overlapping
// channels, channel 0, 256, an empty text and a trailing '+' are all refused.
TEST(ChanListText, ConvertsValidAndRefusesMalformed) {
  struct Case {
    const char* text;
    int16_t allowAll;
    BOOL ok;
    uint32_t kind;
    const char* canonical;
  } cases[] = {
      {"Merged", 0, 1, 0, "Merged"},
      {"merged", 0, 1, 0, "Merged"},
      {"all", 1, 1, 2, "All"},
      {"ALL", 0, 0, 0, ""},
      {"1", 0, 1, 1, "1"},
      {"2:6+8", 0, 1, 1, "2-6+8"},
      {"1+2+3+4+5+6+7+8+9+10", 0, 1, 1, "1+2+3+4+5+6+7+8+9+10"},
      {"1+2+3+4+5+6+7+8+9+10+11", 0, 0, 0, ""},
      {"4+4", 0, 0, 0, ""},
      {"2:6+5", 0, 0, 0, ""},
      {"0", 0, 0, 0, ""},
      {"256", 0, 0, 0, ""},  // beyond any segment's scan functions
      {"", 0, 0, 0, ""},
      {"1+", 0, 0, 0, ""},
      {"x", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    STRUCT_CHAN_LIST out;
    std::memset(&out, 0x55, sizeof out);
    EXPECT_EQ(KELT_ConvertStringToChanList(c.text, nullptr, c.allowAll, &out), c.ok) << c.text;
    EXPECT_EQ(+out.kind, c.kind) << c.text;
    // The canonical text is checked only on success; every refusal leaves a count of 0.
    if (c.ok) EXPECT_EQ(ChanText(out), c.canonical) << c.text;
    else EXPECT_EQ(+out.count, 0) << c.text;
  }
}

TEST(ChanListChecks, ValidityAndEquivalence) {
  // "1+3-4" is stored zero-based: entry 0 covers 0, entry 1 covers 2 to 3.
  STRUCT_CHAN_LIST l = MassListChans("1+3-4");
  EXPECT_EQ(KELT_IsChanListValid(&l, nullptr), 1);
  STRUCT_CHAN_LIST shared = l;
  shared.entries[1].low = 0;  // channels 1..4 overlap channel 1
  EXPECT_EQ(KELT_IsChanListValid(&shared, nullptr), 0);
  STRUCT_CHAN_LIST reserved = l;
  // Any nonzero reserved field makes an entry invalid.
  reserved.entries[0].reserved = 1;
  EXPECT_EQ(KELT_IsChanListValid(&reserved, nullptr), 0);
  STRUCT_CHAN_LIST backwards = l;
  backwards.entries[1].low = 5;
  EXPECT_EQ(KELT_IsChanListValid(&backwards, nullptr), 0);
  // A listed kind with no entries is invalid, as are eleven entries and the unknown kind 3.
  STRUCT_CHAN_LIST empty{};
  empty.kind = CHAN_LIST_LISTED;
  EXPECT_EQ(KELT_IsChanListValid(&empty, nullptr), 0);
  STRUCT_CHAN_LIST tooMany = l;
  tooMany.count = 11;
  EXPECT_EQ(KELT_IsChanListValid(&tooMany, nullptr), 0);
  STRUCT_CHAN_LIST odd{};
  odd.kind = 3;
  EXPECT_EQ(KELT_IsChanListValid(&odd, nullptr), 0);

  STRUCT_CHAN_LIST merged, ignored;
  KELT_InitMergedChanList(&merged);
  KELT_InitIgnoredChanList(&ignored);
  EXPECT_EQ(KELT_IsChanListValid(&merged, nullptr), 1);
  EXPECT_EQ(KELT_IsChanListValid(&ignored, nullptr), 1);
  STRUCT_CHAN_LIST one = MassListChans("1"), two = MassListChans("2");
  // Merged counts as channel 1 from either side, but not as channel 2 and not as the ignored list.
  EXPECT_EQ(KELT_IsEquivalentChanList(&merged, &one, nullptr), 1);
  EXPECT_EQ(KELT_IsEquivalentChanList(&one, &merged, nullptr), 1);
  EXPECT_EQ(KELT_IsEquivalentChanList(&merged, &two, nullptr), 0);
  EXPECT_EQ(KELT_IsEquivalentChanList(&merged, &ignored, nullptr), 0);
  EXPECT_EQ(KELT_IsSameChanList(&one, &one), 1);
  EXPECT_EQ(KELT_IsSameChanList(&one, &two), 0);

  uint16_t channel = 99;
  // A single-channel list reports its zero-based index: "2" gives 1.
  EXPECT_EQ(KELT_IsOneChannelInChanList(&two, nullptr, &channel), 1);
  EXPECT_EQ(channel, 1);
  STRUCT_CHAN_LIST run = MassListChans("2-3");
  // A run or a merged list is not one channel; the run writes 0 to the output.
  EXPECT_EQ(KELT_IsOneChannelInChanList(&run, nullptr, &channel), 0);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(KELT_IsOneChannelInChanList(&merged, nullptr, &channel), 0);
}

TEST(MassListChecks, ComparisonsLeaveTheirInputsAlone) {
  // Two lists identical apart from the window; a window of 0 compares as 0.5 without being written
  // back.
  STRUCT_MASS_LIST a = Masses("91+100-110"), b = a;
  a.window = 0;
  b.window = 0.5;
  EXPECT_EQ(KELT_IsSameMassList(&a, &b), 1);
  EXPECT_EQ(+a.window, 0.0);
  b.window = 0.3;
  EXPECT_EQ(KELT_IsSameMassList(&a, &b), 0);
  // Close enough ignores the window difference that makes IsSame fail.
  EXPECT_EQ(KELT_IsCloseEnoughMassList(&a, &b), 1);
  EXPECT_EQ(+a.window, 0.0);

  STRUCT_MASS_LIST c = Masses("91.5+100.5-109.5");
  // Bounds may differ by up to 0.5: 109.5 against 110 passes, 109.4 fails, and a different range
  // count never matches.
  EXPECT_EQ(KELT_IsCloseEnoughMassList(&a, &c), 1);  // 0.5 itself is close enough
  c.ranges[1].high = 109.4;
  EXPECT_EQ(KELT_IsCloseEnoughMassList(&a, &c), 0);
  STRUCT_MASS_LIST d = Masses("91");
  EXPECT_EQ(KELT_IsCloseEnoughMassList(&a, &d), 0);
  STRUCT_MASS_LIST ric1, ric2;
  KELT_InitRICMassList(&ric1);
  KELT_InitRICMassList(&ric2);
  ric2.window = 2;
  // Two RIC lists are close whatever their windows; an RIC list is not close to an ion list.
  EXPECT_EQ(KELT_IsCloseEnoughMassList(&ric1, &ric2), 1);
  EXPECT_EQ(KELT_IsCloseEnoughMassList(&ric1, &a), 0);

  EXPECT_EQ(KELT_IsMassListValid(&a, nullptr), 1);
  STRUCT_MASS_LIST bad = a;
  // A range whose low exceeds its high and a count of eleven are both invalid.
  bad.ranges[0].low = 200;  // above its high
  EXPECT_EQ(KELT_IsMassListValid(&bad, nullptr), 0);
  bad = a;
  bad.count = 11;
  EXPECT_EQ(KELT_IsMassListValid(&bad, nullptr), 0);
  EXPECT_EQ(KELT_IsMassListValid(&ric1, nullptr), 1);
}

// A range of b that overlaps one of a widens it in place; others are appended after a's ranges.
// The union fails when it would need an eleventh range, even when a is full and b would only
// widen.
TEST(ListUnions, MassRangesMergeOrAppend) {
  struct Case {
    const char* a;
    const char* b;
    BOOL ok;
    const char* sum;
  } cases[] = {
      {"100-110", "95-105", 1, "95.00-110.00"},      // overlaps the low end
      {"100-110", "105-120", 1, "100.00-120.00"},    // overlaps the high end
      {"100-110", "102-104", 1, "100.00-110.00"},    // inside
      {"100-110", "90-120", 1, "90.00-120.00"},      // over both ends
      {"100-110", "50+200", 1, "100.00-110.00+50.00+200.00"},
      {"11+12+13+14+15+16+17+18+19", "30", 1, "11.00+12.00+13.00+14.00+15.00+16.00+17.00+18.00+19.00+30.00"},
      {"11+12+13+14+15+16+17+18+19", "30+40", 0, ""},  // an 11th range
      {"11+12+13+14+15+16+17+18+19+20", "12", 0, ""},  // a already full
  };
  for (const Case& c : cases) {
    STRUCT_MASS_LIST a = Masses(c.a), b = Masses(c.b), out;
    std::memset(&out, 0x55, sizeof out);
    EXPECT_EQ(KELT_AddMassListToMassList(&a, &b, &out), c.ok) << c.a << " + " << c.b;
    // On failure the output is zeroed to all 214 bytes.
    if (c.ok) EXPECT_EQ(MassText(out), c.sum) << c.a << " + " << c.b;
    else EXPECT_EQ(Bytes(out), std::vector<uint8_t>(214, 0));
  }
  STRUCT_MASS_LIST ric, ions = Masses("91"), out;
  KELT_InitRICMassList(&ric);
  // An RIC list and an ion list cannot be joined in either order.
  EXPECT_EQ(KELT_AddMassListToMassList(&ric, &ions, &out), 0);
  EXPECT_EQ(KELT_AddMassListToMassList(&ions, &ric, &out), 0);
  // The result may be one of the inputs.
  STRUCT_MASS_LIST x = Masses("100-110"), y = Masses("120");
  // The output may alias an input.
  EXPECT_EQ(KELT_AddMassListToMassList(&x, &y, &x), 1);
  EXPECT_EQ(MassText(x), "100.00-110.00+120.00");
}

TEST(ListUnions, ChannelsMergeOrAppend) {
  // 3-5 and 2-4 widen into 2-5; 9 is appended.
  STRUCT_CHAN_LIST a = MassListChans("3-5"), b = MassListChans("2-4+9"), out;
  ASSERT_EQ(KELT_AddChanListToChanList(&a, &b, &out), 1);
  EXPECT_EQ(ChanText(out), "2-5+9");
  STRUCT_CHAN_LIST full = MassListChans("1+3+5+7+9+11+13+15+17+19"), more = MassListChans("21");
  // A full list refuses another entry and zeroes all 86 output bytes.
  EXPECT_EQ(KELT_AddChanListToChanList(&full, &more, &out), 0);
  EXPECT_EQ(Bytes(out), std::vector<uint8_t>(86, 0));
  STRUCT_CHAN_LIST nine = MassListChans("1+3+5+7+9+11+13+15+17");
  ASSERT_EQ(KELT_AddChanListToChanList(&nine, &more, &out), 1);
  EXPECT_EQ(+out.count, 10);
  EXPECT_EQ(KELT_IsChanListValid(&out, nullptr), 1);  // a list of ten entries is valid
  STRUCT_CHAN_LIST merged;
  KELT_InitMergedChanList(&merged);
  // A merged list cannot be joined.
  EXPECT_EQ(KELT_AddChanListToChanList(&merged, &a, &out), 0);
}

// low and high are the ion limits: "5" is below 10, and the statuses tell an empty text, bad
// characters and a text of good characters that holds no usable formula apart.
TEST(IonFormulaStatus, Table) {
  struct Case {
    const char* text;
    double low, high;
    BOOL usable;
    const char* status;
  } cases[] = {
      {"40:60+91", 10, 2000, 1, "Valid Ion Formula"},
      {"40-60", 10, 2000, 1, "Valid Ion Formula"},
      {"5", 10, 2000, 0, "Invalid Ion(s)"},
      {"", 10, 2000, 0, "No Characters"},
      {"ric", 10, 2000, 0, "Invalid Ion Formula"},  // passes the character scan, holds no range
      {"abc", 10, 2000, 0, "Invalid Character(s)"},
      {"91x", 10, 2000, 0, "Invalid Character(s)"},
      {"3500", 10, 3500, 0, "Invalid Ion(s)"},  // a highest ion of 3500 means just below
      {"3499", 10, 3500, 1, "Valid Ion Formula"},
      {"2000", 10, 2000, 1, "Valid Ion Formula"},
      {"91+", 10, 2000, 0, "Invalid Ion Formula"},
  };
  for (const Case& c : cases) {
    char status[KELT_ION_FORMULA_STATUS_SIZE];
    EXPECT_EQ(KELT_GetStatusStringForIonFormula(c.text, c.low, c.high, status), c.usable) << c.text;
    EXPECT_STREQ(status, c.status) << c.text;
  }
  // Null text and null status buffer return 0.
  EXPECT_EQ(KELT_GetStatusStringForIonFormula(nullptr, 10, 2000, nullptr), 0);
}

// The description is UTF-16; its '|' comes out as a space.
TEST(ScanChannelDescription, ConvertsAndBounds) {
  MS_SCAN_FUNCTION f{};
  const char16_t text[] = u"50.0-550.0|EI scan";
  std::memcpy(f.description, text, sizeof text);
  char out[100];
  ASSERT_EQ(KELT_GetszScanChannelDescription(&f, out, sizeof out), 1);
  EXPECT_STREQ(out, "50.0-550.0 EI scan");
  // An output size of 6 holds five characters and the terminator.
  ASSERT_EQ(KELT_GetszScanChannelDescription(&f, out, 6), 1);
  EXPECT_STREQ(out, "50.0-");
  // The full 64 characters without a terminator.
  for (char16_t& c : f.description) c = u'A';
  ASSERT_EQ(KELT_GetszScanChannelDescription(&f, out, sizeof out), 1);
  EXPECT_EQ(std::strlen(out), 64u);
  // An empty description returns 0 and writes an empty string.
  f.description[0] = 0;
  EXPECT_EQ(KELT_GetszScanChannelDescription(&f, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

// Without a file only the three fixed names come back, in a block sized for five rows.
TEST(MassListNames, FixedRowsWithoutAFile) {
  int16_t n = -1;
  STRUCT_MASS_LIST_NAME* rows = KELT_GetValidStringsForMassList(nullptr, &n);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(GetBlockSize(rows), 5 * sizeof(STRUCT_MASS_LIST_NAME));
  EXPECT_EQ(+rows[0].dataType, 0);
  EXPECT_STREQ(rows[0].name, "RIC");
  EXPECT_EQ(+rows[1].dataType, 2);
  EXPECT_EQ(+rows[1].kind, 3u);
  EXPECT_STREQ(rows[1].name, "Intensity of Base Peak");
  EXPECT_EQ(+rows[2].dataType, 3);
  EXPECT_EQ(+rows[2].kind, 2u);
  EXPECT_STREQ(rows[2].name, "Base Peak Ion");
  FreeBlock(rows);
}

// ---- Plot selections --------------------------------------------------------

STRUCT_SCAN_FUN_ARRAY* MakeScanFuns(std::initializer_list<const char*> names) {
  // Each entry gets segments "1", the given name and an identity of the name followed by " long".
  auto* a = static_cast<STRUCT_SCAN_FUN_ARRAY*>(AllocBlock(static_cast<uint32_t>(ScanFunArraySize(names.size()))));
  for (const char* n : names) {
    SCAN_FUN_ENTRY& e = a->entries[a->count++];
    std::snprintf(e.segments, sizeof e.segments, "1");
    std::snprintf(e.name, sizeof e.name, "%s", n);
    std::snprintf(e.identity, sizeof e.identity, "%s long", n);
  }
  return a;
}

TEST(PlotSelection, MakeCopyCompareFree) {
  // A TIC selection has an RIC mass list with window 0.5, merged channels and neither scan
  // functions nor segment plots.
  STRUCT_PS* tic = KELT_PS_MakeTIC();
  ASSERT_NE(tic, nullptr);
  EXPECT_EQ(+tic->selection1, 0);
  EXPECT_EQ(+tic->massList.kind, 0u);
  EXPECT_EQ(+tic->massList.window, 0.5);
  EXPECT_EQ(+tic->chanList.kind, 0u);
  EXPECT_EQ(+tic->scanFuns, nullptr);
  EXPECT_EQ(+tic->segPlots, nullptr);

  STRUCT_PS* copy = KELT_PS_Copy(tic);
  ASSERT_NE(copy, nullptr);
  // Compare returns 1 only when the two match; channels and selection2 both count while neither
  // has scan functions.
  EXPECT_EQ(KELT_PS_Compare(tic, copy), 1);
  copy->chanList = MassListChans("2");
  EXPECT_EQ(KELT_PS_Compare(tic, copy), 0);
  copy->chanList = tic->chanList;
  copy->selection2 = 1;
  EXPECT_EQ(KELT_PS_Compare(tic, copy), 0);
  copy->selection2 = 0;

  copy->scanFuns = MakeScanFuns({"SIM 1", "Full"});
  EXPECT_EQ(KELT_PS_Compare(tic, copy), 0);  // only one has scan functions
  STRUCT_PS* deep = KELT_PS_Copy(copy);
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(deep->scanFuns, nullptr);
  // Copy duplicates the scan-function array into a new block sized for the entries plus
  // SCAN_FUN_SPARE_BYTES.
  EXPECT_NE(deep->scanFuns, copy->scanFuns);
  EXPECT_EQ(GetBlockSize(deep->scanFuns), ScanFunArraySize(2) + SCAN_FUN_SPARE_BYTES);
  EXPECT_EQ(KELT_PS_Compare(copy, deep), 1);
  // With scan functions, channels are not compared but entry identities and mass lists are.
  deep->chanList = MassListChans("3");  // channels do not matter with scan functions
  EXPECT_EQ(KELT_PS_Compare(copy, deep), 1);
  std::strcpy(deep->scanFuns->entries[1].identity, "other");
  EXPECT_EQ(KELT_PS_Compare(copy, deep), 0);
  deep->massList = Masses("91");
  EXPECT_EQ(KELT_PS_Compare(copy, deep), 0);

  KELT_PS_Free(deep);
  KELT_PS_Free(copy);
  KELT_PS_Free(tic);
  // Freeing null is allowed; copying null gives null, and two null selections do not compare
  // equal.
  KELT_PS_Free(nullptr);
  EXPECT_EQ(KELT_PS_Copy(nullptr), nullptr);
  EXPECT_EQ(KELT_PS_Compare(nullptr, nullptr), 0);
}

// ---- Results in a data file ------------------------------------------------------

class ResultsTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\", nullptr);
    ASSERT_TRUE(CreateDirectoryA("C:\\Data", nullptr));
  }
  // Each call makes a new file with a counter in its name. With a section name it stores a zeroed
  // section of the given size, with the header word at offset 2267 when the section reaches 2269
  // bytes.
  std::string MakeFile(const char* section, uint32_t size, uint16_t headerFormat) {
    std::string path = "C:\\Data\\results" + std::to_string(++n_) + ".kms";
    EXPECT_TRUE(CreateSectionFileAtPath(path.c_str(), 1, 0, 0));
    if (section) {
      std::vector<uint8_t> bytes(size, 0);
      if (size >= 2269) std::memcpy(bytes.data() + 2267, &headerFormat, 2);
      EXPECT_TRUE(StoreSectionClaimed(path.c_str(), section, bytes));
    }
    return path;
  }
  int n_ = 0;
};

// Current or older is told by section name and size (2635 plus multiples of 1375; 2268 plus
// multiples of 772; 2288 plus multiples of 900); the header word settles sizes that fit both or
// neither, and header 5, an unknown name or no section gives neither.
TEST_F(ResultsTest, FormatBySizeAndHeader) {
  struct Case {
    const char* section;
    uint32_t size;
    uint16_t header;
    BOOL current, older;
  } cases[] = {
      {"MSResults:h4", 2635 + 1375 * 3, 4, 1, 0},
      {"MSResults:h4", 2635, 4, 1, 0},
      {"MSResults:h4", 2268 + 772 * 5, 4, 0, 1},  // an older size whatever the header says
      {"MSResults:h4", 2288 + 900 * 2, 4, 0, 1},
      {"MSResults:h4", 2635 + 1375 * 427, 4, 1, 0},  // also 2268 + 772 * 763: the header decides
      {"MSResults:h4", 3000, 3, 0, 1},
      {"MSResults:h4", 3000, 4, 1, 0},
      {"MSResults:h4", 3000, 5, 0, 0},
      {"TolmarResults:h2", 2635 + 1375, 4, 1, 0},
      {"TolmarResults:h2", 2268 + 772, 2, 0, 1},
      {"MSResults:h3", 2268 + 772, 1, 0, 1},
      {"Other", 2635, 4, 0, 0},
      {nullptr, 0, 0, 0, 0},
      // Damage, neither: a format word of 0, a section too short for any format.
      {"TolmarResults:h2", 2268, 0, 0, 0},
      {"MSResults:h4", 100, 0, 0, 0},  // short: the rest of the header reads as zero
  };
  for (const Case& c : cases) {
    std::string path = MakeFile(c.section, c.size, c.header);
    EXPECT_EQ(KELT_HaveCurrentResults(path.c_str()), c.current) << (c.section ? c.section : "-") << " " << c.size;
    EXPECT_EQ(KELT_HaveOlderResults(path.c_str()), c.older) << (c.section ? c.section : "-") << " " << c.size;
  }
  // A missing file or a null path reports neither format.
  EXPECT_EQ(KELT_HaveCurrentResults("C:\\Data\\missing.kms"), 0);
  EXPECT_EQ(KELT_HaveOlderResults("C:\\Data\\missing.kms"), 0);
  EXPECT_EQ(KELT_HaveOlderResults(nullptr), 0);
}

// ---- Edit-field helper ---------------------------------------------------------

TEST(KillEditString, TakesTheFieldCutToTheMaximum) {
  // A hidden popup stands in for the dialog that owns the edit control.
  HWND dialog = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  const int kId = 1001;
  HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | ES_AUTOHSCROLL, 5, 5, 100, 12, dialog,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  CWnd wnd;
  wnd.Attach(dialog);

  char buffer[64] = "old";
  SetWindowTextA(edit, "abcdefg");
  // The text is cut to the maximum of 5, copied to the buffer and shown in the control; 1 means
  // the buffer changed.
  EXPECT_EQ(HandleKillEditString(&wnd, kId, 5, buffer), 1);
  EXPECT_STREQ(buffer, "abcde");
  char shown[64];
  GetWindowTextA(edit, shown, sizeof shown);
  EXPECT_STREQ(shown, "abcde");
  // The same text again returns 0; an empty text still changes the buffer, and an unknown control
  // id returns 0.
  EXPECT_EQ(HandleKillEditString(&wnd, kId, 5, buffer), 0);  // unchanged
  SetWindowTextA(edit, "");
  EXPECT_EQ(HandleKillEditString(&wnd, kId, 5, buffer), 1);  // the empty text is a value
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(HandleKillEditString(&wnd, 999, 5, buffer), 0);  // no such control

  std::string longText(300, 'x');
  SetWindowTextA(edit, longText.c_str());
  char big[400] = {};
  // A maximum of 300 still yields only 197 characters.
  EXPECT_EQ(HandleKillEditString(&wnd, kId, 300, big), 1);
  EXPECT_EQ(std::strlen(big), 197u);
  // A caller that sized its buffer from the 197-character limit gets nothing past it.
  struct {
    char text[198];
    char guard[8];
  } sized;
  std::memset(&sized, '#', sizeof sized);
  sized.text[0] = 0;
  // The guard bytes after a 198-byte buffer stay intact, so nothing is written past 197 characters
  // and the terminator.
  EXPECT_EQ(HandleKillEditString(&wnd, kId, 300, sized.text), 1);
  EXPECT_EQ(std::string(sized.guard, sizeof sized.guard), std::string(8, '#'));
  EXPECT_EQ(std::strlen(sized.text), 197u);

  // The wrapper is detached before the window is destroyed so it no longer holds the handle.
  wnd.Detach();
  DestroyWindow(dialog);
}

}  // namespace
