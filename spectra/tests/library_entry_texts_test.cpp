// Texts of library entries and spectra, and thresholded reference copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/scan_fun_info.h"
#include "spectra/library_entry_texts.h"
#include "spectra/tests/ms_run_fixture.h"
#include "spectra/tests/spectrum_test_records.h"
#include "testing/read_failure_sweep.h"

// Checks the texts shown for library entries and spectra, and the thresholded copy of a reference
// spectrum. The first tests fill records by hand and compare the formatters' output with literal
// strings. The fixture tests open a generated run and check the channel text of one scan: first
// against the scan function name read independently from the run's scan function info, then with a
// data file that cannot be opened, and then with each read of the data file made to fail in turn.
TEST(LibraryEntryTexts, CasNumbersFormulasAndLibraryFlags) {
  struct Cas {
    uint32_t n;
    const char* text;
  } cas[] = {{0, "None"}, {50000, "50-00-0"}, {7, "7"}, {12, "1-2"}, {123, "12-3"}, {1234, "1-23-4"}, {7732185, "7732-18-5"},
             {4294967295u, "4294967-29-5"}};
  // The table shows how digits are grouped: the last digit is split off, then the two before it,
  // then the rest. So 7732185 becomes "7732-18-5", 12 becomes "1-2", 7 stays "7", and zero gives
  // "None".
  for (const Cas& c : cas) {
    // Filled with "x" first, so a call that writes nothing fails the comparison.
    char text[32] = "x";
    FormatCASNumber(c.n, text);
    EXPECT_STREQ(text, c.text) << c.n;
  }
  char text[128];
  FormatFormula("C7H8", text);
  EXPECT_STREQ(text, "C7H8");
  FormatFormula("", text);
  EXPECT_STREQ(text, "None");
  struct Db {
    uint32_t flags;
    const char* text;
  } db[] = {{0, "None"}, {0x105, "Fine RTECS IR "}, {0x1FF, "Fine TSCA RTECS EPA USP HODOC NIH EINECS IR "},
            {0x200, ""}};
  // Each set bit adds its name and a trailing space, from the lowest bit up. 0x105 sets bits 0, 2
  // and 8, giving "Fine RTECS IR ". 0x200 alone sets no named bit and gives an empty text, not
  // "None".
  for (const Db& d : db) {
    FormatDBText(d.flags, text);
    EXPECT_STREQ(text, d.text) << d.flags;
  }
}

TEST(LibraryEntryTexts, MassDecimalsAreClampedAndFormatted) {
  struct Case {
    uint16_t nominal, own, decimals;
    int16_t want;
    const char* format;
  } cases[] = {{1, 1, 4, 0, "%.0f"}, {0, 1, 9, 6, "%.6f"}, {0, 1, 2, 2, "%.2f"}, {0, 0, 5, 1, "%.1f"}};
  // Nominal masses force 0 decimals. Own decimals take massDecimals, clamped at 6 (9 gives 6).
  // Without own decimals the result is 1, whatever massDecimals holds.
  for (const Case& c : cases) {
    STRUCT_SPT_PLUS spt{};
    spt.nominalMasses = c.nominal;
    spt.ownDecimals = c.own;
    spt.massDecimals = c.decimals;
    char format[8] = "";
    EXPECT_EQ(KELT_GetMassDecimalsAndFormat(&spt, format), c.want);
    EXPECT_STREQ(format, c.format);
    // A null format buffer is allowed, and the decimal count is still returned.
    EXPECT_EQ(KELT_GetMassDecimalsAndFormat(&spt, nullptr), c.want);
  }
}

TEST(LibraryEntryTexts, ChannelTextWithoutTheDataFile) {
  struct Case {
    uint32_t kind;
    int16_t scans;
    uint8_t function;
    uint8_t functionCount;
    const char* text;
    uint16_t isChannel;
  } cases[] = {
      {CHAN_LIST_IGNORED, 1, 2, 3, "3", 1},
      {CHAN_LIST_MERGED, 1, 0, 2, "Merged", 0},
      {CHAN_LIST_MERGED, 1, 255, 1, "Merged", 0},
  };
  // There is no data file path here, so nothing is looked up by name. An ignored list gives the
  // function number plus one (function 2 gives "3") with isChannel 1. A merged list gives "Merged"
  // with isChannel 0, even for function 255.
  for (const Case& c : cases) {
    STRUCT_TOL_SPT* tol = TOL_StartNewSpectrum();
    tol->chanList.kind = c.kind;
    tol->scansAveraged = c.scans;
    tol->header.function = c.function;
    tol->segment.functionCount = c.functionCount;
    char text[301] = "x";
    // Starts at 9 so the test can see that the call writes it.
    uint16_t isChannel = 9;
    EXPECT_EQ(KELT_GetMergedChannelText(tol, text, &isChannel), 1);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(isChannel, c.isChannel);
    TOL_Free(tol);
  }
  // A listed channel set is written by the MS-data library.
  STRUCT_TOL_SPT* tol = TOL_StartNewSpectrum();
  tol->chanList.kind = CHAN_LIST_LISTED;
  tol->chanList.count = 1;
  tol->chanList.entries[0].low = 0;
  tol->chanList.entries[0].high = 1;
  char want[301], text[301];
  // The expected text comes from FormatChanList itself, so only the hand-off to it is checked, not
  // its format.
  FormatChanList(want, &tol->chanList);
  uint16_t isChannel = 0;
  KELT_GetMergedChannelText(tol, text, &isChannel);
  EXPECT_STREQ(text, want);
  EXPECT_GT(std::strlen(text), 0u);
  EXPECT_EQ(isChannel, 1);
  TOL_Free(tol);
}

TEST(LibraryEntryTexts, ThresholdCopyUsesSinglePrecisionHundredthAndLeavesTheSource) {
  STRUCT_REF_EX_SPT src{};
  const uint32_t values[] = {1000, 498, 499, 500};
  // Flags are 1 to 4, so the flag at index 1 of the copy shows which source pair moved there.
  for (int i = 0; i < 4; ++i) src.pairs[i] = XTOL_PAIR{100.0 + i, values[i], uint8_t(i + 1)};
  src.pairCount = 4;
  src.scansAveraged = 3;
  STRUCT_REF_EX_SPT dst;
  // Filled with 0xEE so a field the copy fails to write cannot pass by matching zeros.
  std::memset(&dst, 0xEE, sizeof dst);
  ASSERT_EQ(REF_EX_CopyWithThreshold(&src, 50, &dst), 1);
  // 1000 x 0.01f x 50 lies just below 500: the threshold is 499.
  ASSERT_EQ(dst.pairCount, 3);
  EXPECT_EQ(+dst.pairs[0].intensity, 1000u);
  EXPECT_EQ(+dst.pairs[1].intensity, 499u);
  // Flag 3 shows that the 498 pair, below the threshold of 499, was dropped and the 499 pair moved
  // up.
  EXPECT_EQ(+dst.pairs[1].flag, 3);
  EXPECT_EQ(+dst.pairs[2].intensity, 500u);
  EXPECT_EQ(dst.scansAveraged, 3);

  // A count beyond the record's 16 pairs is bounded in the copy only.
  src.pairCount = 20;
  const STRUCT_REF_EX_SPT before = src;
  ASSERT_EQ(REF_EX_CopyWithThreshold(&src, 0, &dst), 1);
  EXPECT_EQ(dst.pairCount, 16);
  // Only the copy's count is bounded; the source record, including its count of 20, stays byte for
  // byte the same.
  EXPECT_EQ(std::memcmp(&before, &src, sizeof src), 0);
  // Without pairs: an unchanged copy.
  src.pairCount = 0;
  ASSERT_EQ(REF_EX_CopyWithThreshold(&src, 90, &dst), 1);
  EXPECT_EQ(std::memcmp(&dst, &src, sizeof src), 0);
  // A null source returns 0.
  EXPECT_EQ(REF_EX_CopyWithThreshold(nullptr, 90, &dst), 0);
}

namespace {
using ChannelTextOfARun = spttest::MsRunTest;
}  // namespace

TEST_F(ChannelTextOfARun, OneScanOfOneFunctionIsNamedFromTheDataFile) {
  Open(Plan());
  int16_t count = 0;
  STRUCT_SCAN_FUN_INFO* info = PD_GetScanFunInfoForDataFile(wf_, &count, 0);
  ASSERT_NE(info, nullptr);
  STRUCT_TOL_SPT* tol = TOL_StartNewSpectrum();
  std::strcpy(tol->dataFilePath, path_.c_str());
  tol->chanList.kind = CHAN_LIST_IGNORED;
  tol->scansAveraged = 1;
  tol->segmentIndex = 1;
  tol->scanFunIndex = 1;
  tol->header.function = 1;
  tol->segment.functionCount = 2;
  std::string want;
  // The expected name is the first info entry in segment 1 with channel 1, taking its short name
  // if present and otherwise its long name.
  for (int16_t i = 0; i < count && want.empty(); ++i)
    if (ScanFunInfoInSegment(info[i], 1) && info[i].channel == 1)
      want = info[i].shortName[0] ? info[i].shortName : info[i].longName;
  FreeBlock(info);
  ASSERT_FALSE(want.empty());
  char text[301];
  uint16_t isChannel = 9;
  KELT_GetMergedChannelText(tol, text, &isChannel);
  EXPECT_EQ(std::string(text), want);
  EXPECT_EQ(isChannel, 0);
  // A data file that cannot be opened: the channel number.
  std::strcpy(tol->dataFilePath, "C:\\Data\\none.kms");
  KELT_GetMergedChannelText(tol, text, &isChannel);
  // Falls back to the function number plus one, as in the cases without a data file.
  EXPECT_STREQ(text, "2");
  EXPECT_EQ(isChannel, 1);
  TOL_Free(tol);
}

// The name of one scan's function, read from its data file at every read:
// the name, or a text that says it could not be read; never another
// function's number in its place. Each try reads a copy the readers have
// not seen.
TEST_F(ChannelTextOfARun, AFunctionNameNotReadIsNoChannelNumber) {
  Open(Plan());
  testing_support::FreshCopies copy(path_, "C:\\Data\\names");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        STRUCT_TOL_SPT* tol = TOL_StartNewSpectrum();
        std::strcpy(tol->dataFilePath, copy.c_str());
        tol->chanList.kind = CHAN_LIST_IGNORED;
        tol->scansAveraged = 1;
        tol->segmentIndex = 1;
        tol->scanFunIndex = 1;
        tol->header.function = 1;
        tol->segment.functionCount = 2;
        char text[301] = {};
        uint16_t isChannel = 9;
        testing_support::ReadTry t;
        t.failed = KELT_GetMergedChannelText(tol, text, &isChannel) == 0;
        t.output = std::string(text) + " " + std::to_string(isChannel);
        if (t.failed) {
          // A failed call returns 0, writes this fixed text, and sets isChannel to 0.
          EXPECT_EQ(t.output, "Scan function could not be read 0");
        }
        TOL_Free(tol);
        return t;
      },
      {1, 4096, 65536}, [&] { copy.Next(); });
  // Across all tries, the combined result must never be the channel-number fallback "2 1".
  EXPECT_NE(whole, "2 1");
}
