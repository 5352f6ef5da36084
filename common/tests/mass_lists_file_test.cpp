// Mass and channel lists checked against a data file's segments, scan
// functions, extra columns and method records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/mass_lists.h"
#include "common/tests/kelt_test_root.h"
#include "common/tests/synthetic_work_file.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "quorna/quorna.h"
#include "testing/read_failure_sweep.h"
#include "win/win_kernel.h"

namespace {

// Parses the text into a channel list and records a failure naming the text unless ParseChanList
// returns 1; the list is returned either way, so a bad text surfaces as a failed expectation, not
// a stop.
STRUCT_CHAN_LIST Chans(const char* text) {
  STRUCT_CHAN_LIST l;
  EXPECT_EQ(ParseChanList(text, &l), 1) << text;
  return l;
}

TEST(ListsOfAFile, ChannelsAgainstTheFilesScanFunctions) {
  // Two segments: the first holds one scan function, the second three, each given as a name and an
  // empty description. Channel 3 therefore exists only in the second segment, and channel 4 in
  // none.
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({{1, 5, {{u"A", u""}}}, {5, 9, {{u"B", u""}, {u"C", u""}, {u"D", u""}}}});
  STRUCT_CHAN_LIST three = Chans("3"), four = Chans("4");
  EXPECT_EQ(KELT_IsChanListValid(&three, wf), 1);
  EXPECT_EQ(KELT_IsChanListValid(&four, wf), 0);
  STRUCT_CHAN_LIST out;
  // "1-3" fits the widest segment, while "2+4" names a channel no segment has, so the conversion
  // against the file refuses it.
  EXPECT_EQ(KELT_ConvertStringToChanList("1-3", wf, 0, &out), 1);
  EXPECT_EQ(KELT_ConvertStringToChanList("2+4", wf, 0, &out), 0);
  uint16_t ch = 9;
  STRUCT_CHAN_LIST run = Chans("1-2");
  // A run of two channels is not one channel while the file has several scan functions.
  EXPECT_EQ(KELT_IsOneChannelInChanList(&run, wf, &ch), 0);
  wf->mostScanFunctions = 1;  // a file of one channel: any list is one channel
  // With mostScanFunctions at 1 the same run counts as one channel, and the reported channel is
  // the zero-based index 0.
  EXPECT_EQ(KELT_IsOneChannelInChanList(&run, wf, &ch), 1);
  EXPECT_EQ(ch, 0);
  FreeSyntheticWorkFile(wf);
}

TEST(ListsOfAFile, IonRangesFromDescriptions) {
  // Descriptions cover a plain range, a single SIM mass, a range after a parent mass with a
  // trailing voltage group, an empty text and a range for channel 4 in the second segment only.
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({{1, 5, {{u"A", u"50.0-300.0"}, {u"B", u"SIM 91.0"}}},
                                                {5, 9,
                                                 {{u"A", u"250.0-400.0"},
                                                  {u"B", u"219.0>69.5-150.5 (70 eV)"},
                                                  {u"C", u""},
                                                  {u"D", u"600.0-700.0"}}}});
  STRUCT_MASS_LIST m;
  // Arguments here are channel index then segment index: (0, 0) is channel A of the first segment,
  // giving its "50.0-300.0" as one ion range of kind 4 with the default window 0.5.
  ASSERT_EQ(KELT_GetMassListForSegmentAndChannel(wf, 0, 0, &m), 1);
  EXPECT_EQ(+m.kind, 4u);
  EXPECT_EQ(+m.count, 1);
  EXPECT_EQ(+m.ranges[0].low, 50.0);
  EXPECT_EQ(+m.ranges[0].high, 300.0);
  EXPECT_EQ(+m.window, 0.5);
  // Channel index 1 in segment 0 is "SIM 91.0": a single mass stored as a range from 91 to 91.
  ASSERT_EQ(KELT_GetMassListForSegmentAndChannel(wf, 1, 0, &m), 1);
  EXPECT_EQ(+m.ranges[0].low, 91.0);
  EXPECT_EQ(+m.ranges[0].high, 91.0);
  // Channel index 2 in segment 1 is C, whose empty description yields no list.
  EXPECT_EQ(KELT_GetMassListForSegmentAndChannel(wf, 2, 1, &m), 0);  // empty description
  EXPECT_EQ(KELT_GetMassListForSegmentAndChannel(wf, 2, 0, &m), 0);  // no such channel
  EXPECT_EQ(KELT_GetMassListForSegmentAndChannel(wf, 0, 5, &m), 0);  // no such segment
  // A refused lookup leaves the output list cleared, not holding the previous result.
  EXPECT_EQ(+m.kind, 0u);

  double lo = -1, hi = -1;
  // Unlike the mass-list call, this one takes the segment index before the channel index: (1, 1)
  // is B of the second segment and (0, 1) is B of the first.
  ASSERT_EQ(KELT_GetIonRangeForSegmentAndChannel(wf, 1, 1, &lo, &hi), 1);
  EXPECT_EQ(lo, 69.5);  // the last pair wins; the voltage group is not read
  EXPECT_EQ(hi, 150.5);
  ASSERT_EQ(KELT_GetIonRangeForSegmentAndChannel(wf, 0, 1, &lo, &hi), 1);
  EXPECT_EQ(lo, 91.0);
  EXPECT_EQ(hi, 91.0);
  EXPECT_EQ(KELT_GetIonRangeForSegmentAndChannel(wf, 1, 2, &lo, &hi), 0);
  // On failure the low bound is written as 0 rather than left at -1.
  EXPECT_EQ(lo, 0.0);

  // Channel 1 in both segments overlaps into one range; channel 4 stays apart.
  STRUCT_CHAN_LIST l = Chans("1+4");
  uint16_t n = 0;
  // Channel 1's ranges from both segments (50-300 and 250-400) overlap and widen into 50-400;
  // channel 4 adds 600-700 apart. n counts low/high pairs, and the array holds them flat, freed
  // with FreeBlock.
  double* pairs = KELT_GetIonRangesForChannelFormula(wf, &l, &n);
  ASSERT_NE(pairs, nullptr);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(pairs[0], 50.0);
  EXPECT_EQ(pairs[1], 400.0);
  EXPECT_EQ(pairs[2], 600.0);
  EXPECT_EQ(pairs[3], 700.0);
  FreeBlock(pairs);
  // The text form writes each pair as low:high with one decimal, pairs separated by one space.
  char text[KELT_ION_RANGES_TEXT_SIZE];
  ASSERT_EQ(KELT_GetIonRangesStringForChannelFormula(wf, &l, text), 1);
  EXPECT_STREQ(text, "50.0:400.0 600.0:700.0");
  // A zeroed list is the merged kind, for which no ranges are produced and the count is reset to
  // 0.
  STRUCT_CHAN_LIST merged{};
  EXPECT_EQ(KELT_GetIonRangesForChannelFormula(wf, &merged, &n), nullptr);
  EXPECT_EQ(n, 0);
  // Channel 3 has only an empty description, so the text call fails and leaves an empty string.
  l = Chans("3");
  EXPECT_EQ(KELT_GetIonRangesStringForChannelFormula(wf, &l, text), 0);
  EXPECT_STREQ(text, "");
  FreeSyntheticWorkFile(wf);
}

TEST(ListsOfAFile, NameTableAndConversions) {
  // One segment plus two extra column names; the "35" and "700" cases below are refused with this
  // file while "45" passes, so 40 and 650 bound the masses it accepts.
  STRUCT_WORK_FILE* wf =
      MakeSyntheticWorkFile({{1, 5, {{u"A", u""}}}}, 2, 40, 650, {u"Ion Time(uSec)", u"Pressure"});
  int16_t n = 0;
  // Six rows: the three fixed names, "Ion Time", then one row per extra column with data types 4
  // and 5. The block has room for one row more than the count.
  STRUCT_MASS_LIST_NAME* rows = KELT_GetValidStringsForMassList(wf, &n);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(GetBlockSize(rows), 7 * sizeof(STRUCT_MASS_LIST_NAME));
  struct Row {
    int16_t type;
    uint32_t kind;
    const char* name;
  } want[] = {{0, 0, "RIC"},   {2, 3, "Intensity of Base Peak"}, {3, 2, "Base Peak Ion"}, {4, 1, "Ion Time"},
              {4, 5, "Ion Time(uSec)"}, {5, 6, "Pressure"}};
  ASSERT_EQ(n, 6);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(+rows[i].dataType, want[i].type) << i;
    EXPECT_EQ(+rows[i].kind, want[i].kind) << i;
    EXPECT_STREQ(rows[i].name, want[i].name) << i;
  }
  FreeBlock(rows);

  struct Case {
    const char* text;
    int16_t useFile;
    BOOL ok;
    uint32_t kind;
  } cases[] = {{"pressure", 1, 1, 6}, {"Base Peak Ion", 1, 1, 2}, {"ric", 1, 1, 0},  {"Pressure", 0, 0, 0},
               {"ric", 0, 1, 0},      {"45", 1, 1, 4},            {"35", 1, 0, 0},   {"700", 1, 0, 0}};
  for (const Case& c : cases) {
    STRUCT_MASS_LIST m;
    EXPECT_EQ(KELT_ConvertStringToMassList(c.text, wf, c.useFile, &m), c.ok) << c.text;
    EXPECT_EQ(+m.kind, c.kind) << c.text;
    // Every case, accepted or refused, leaves the window at 0.5.
    EXPECT_EQ(+m.window, 0.5) << c.text;
  }
  // The type descriptor's limits; without a file the default ones.
  STRUCT_MASS_LIST m;
  // Without a file the default limits apply, and under them 35 is accepted.
  EXPECT_EQ(KELT_ConvertStringToMassList("35", nullptr, 1, &m), 1);

  // Clearing centroid makes the file offer no names and the count drops to 0.
  wf->centroid = 0;  // a detector file has no mass-list names
  EXPECT_EQ(KELT_GetValidStringsForMassList(wf, &n), nullptr);
  EXPECT_EQ(n, 0);
  FreeSyntheticWorkFile(wf);
}

class MethodSegments : public KeltRootTest {};

TEST_F(MethodSegments, FromTheMethodText) {
  // The method records live in a section file at the work file's path, so the directory and an
  // empty section file are made first; before any segment is written the answer is 0.
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({{1, 5, {{u"A", u""}}}});
  CreateDirectoryA("C:\\Data", nullptr);
  ASSERT_TRUE(CreateSectionFileAtPath(wf->filePath, 1, 0, 0));
  EXPECT_EQ(KELT_HaveMSMethodSegments(wf), 0);
  // One method segment record; its fields are written as given and only its presence is checked.
  DF_METHOD_SEGMENT s{1, 1.0, 5.0, 1, 1, "EI+", "Volatiles", 0.5, 0.02, 35.0, 350.0, {}};
  ASSERT_TRUE(WriteMethodSegments(wf->filePath, wf->fileType, wf->module, &s, 1));
  EXPECT_EQ(KELT_HaveMSMethodSegments(wf), 1);
  // Records are found only under the module the work file names; after switching to 7 none match.
  wf->module = 7;  // another module's records
  EXPECT_EQ(KELT_HaveMSMethodSegments(wf), 0);
  EXPECT_EQ(KELT_HaveMSMethodSegments(nullptr), 0);
  FreeSyntheticWorkFile(wf);
}

// Segments that are there and cannot be read are no file without them: the
// answer is -1, never 0.
TEST_F(MethodSegments, SegmentsThatCannotBeReadAreNoneMissing) {
  // Same setup as above: a file that does hold one method segment for the work file's module.
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({{1, 5, {{u"A", u""}}}});
  CreateDirectoryA("C:\\Data", nullptr);
  ASSERT_TRUE(CreateSectionFileAtPath(wf->filePath, 1, 0, 0));
  DF_METHOD_SEGMENT s{1, 1.0, 5.0, 1, 1, "EI+", "Volatiles", 0.5, 0.02, 35.0, 350.0, {}};
  ASSERT_TRUE(WriteMethodSegments(wf->filePath, wf->fileType, wf->module, &s, 1));
  const std::string source = wf->filePath;
  // FreshCopies supplies successive copies of the written file, so each failing-read attempt
  // starts from an untouched file.
  testing_support::FreshCopies copies(source, "C:\\Data\\segments-copy");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        // Each probe may answer only -1, 0 or 1; ReadTry marks -1 as the expected answer under a
        // failed read and carries the answer as text.
        const int32_t have = KELT_HaveMSMethodSegments(wf);
        EXPECT_GE(have, -1);
        EXPECT_LE(have, 1);
        return testing_support::ReadTry{have == -1, std::to_string(have)};
      },
      {1, 16, 4096},
      [&] {
        // Before each attempt the work file is pointed at the next fresh copy.
        copies.Next();
        std::snprintf(wf->filePath, sizeof wf->filePath, "%s", copies.c_str());
      });
  // The sweep's overall text must be "1", the answer when the segments read whole.
  EXPECT_EQ(whole, "1");
  // The original path is put back before the work file is freed.
  std::snprintf(wf->filePath, sizeof wf->filePath, "%s", source.c_str());
  FreeSyntheticWorkFile(wf);
}

}  // namespace
