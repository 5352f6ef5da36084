// Channel and mass-list checks against a data file; sections by stem.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/data_file_checks.h"
#include "common/section_stems.h"
#include "common/tests/startup_root_fixture.h"
#include "common/tests/synthetic_work_file.h"
#include "testing/section_bytes.h"

namespace {

// Each item becomes a one-channel entry with low and high both set to it, and the count grows by
// one per item; an empty list leaves count 0.
STRUCT_CHAN_LIST Listed(std::initializer_list<uint16_t> firsts) {
  STRUCT_CHAN_LIST l{};
  l.kind = CHAN_LIST_LISTED;
  for (uint16_t f : firsts) {
    l.entries[l.count].low = f;
    l.entries[l.count].high = f;
    ++l.count;
  }
  return l;
}

class DataFileChecksTest : public ::testing::Test {
 protected:
  // Both helpers build the list and turn the BOOL result into bool for the expectations.
  bool ForScan(std::initializer_list<uint16_t> firsts) {
    const STRUCT_CHAN_LIST l = Listed(firsts);
    return KELT_IsChanListValidForScanFun(wf_, &l) != 0;
  }
  bool InSegment(std::initializer_list<uint16_t> firsts, int16_t segment) {
    const STRUCT_CHAN_LIST l = Listed(firsts);
    return KELT_IsChanListValidInSegment(wf_, &l, segment) != 0;
  }
  void SetUp() override {
    // There are two entries, the first holding channels A, B and C and the second D, and the
    // segment checks below index them as segments 0 and 1.
    wf_ = MakeSyntheticWorkFile({{0, 5, {{u"A", u""}, {u"B", u""}, {u"C", u""}}}, {5, 10, {{u"D", u""}}}}, 1, 10,
                                1000, {u"Pressure", u"Temp"});
  }
  void TearDown() override { FreeSyntheticWorkFile(wf_); }
  STRUCT_WORK_FILE* wf_ = nullptr;
};

TEST_F(DataFileChecksTest, ChannelLists) {
  STRUCT_CHAN_LIST merged{}, ignored{}, odd{};
  ignored.kind = CHAN_LIST_IGNORED;
  odd.kind = 7;
  // A value-initialised list has kind 0 and passes with no entries, as does the ignored kind,
  // while an unknown kind 7 fails.
  EXPECT_TRUE(KELT_IsChanListValidForScanFun(wf_, &merged));
  EXPECT_TRUE(KELT_IsChanListValidForScanFun(wf_, &ignored));
  EXPECT_FALSE(KELT_IsChanListValidForScanFun(wf_, &odd));
  EXPECT_TRUE(ForScan({7, 2}));
  EXPECT_FALSE(ForScan({3, 4}));
  EXPECT_FALSE(ForScan({}));
  // One to nine entries; ten are refused whatever the channels.
  EXPECT_TRUE(ForScan({0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(ForScan({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(InSegment({0, 0, 0, 0, 0, 0, 0, 0, 0}, 0));
  EXPECT_FALSE(InSegment({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0));
  STRUCT_CHAN_LIST overfull = Listed({0});
  // A count of 11, past what the list was filled with, fails.
  overfull.count = 11;
  EXPECT_FALSE(KELT_IsChanListValidForScanFun(wf_, &overfull));

  // Channel 2 is in segment 0 but not in segment 1, and segments 2 and -1 lie outside the file's
  // two.
  EXPECT_TRUE(InSegment({2}, 0));
  EXPECT_FALSE(InSegment({2}, 1));
  EXPECT_FALSE(InSegment({0}, 2));
  EXPECT_FALSE(InSegment({0}, -1));
  // A list of kind 0 passes even for segment 9, while a null work file fails.
  EXPECT_TRUE(KELT_IsChanListValidInSegment(wf_, &merged, 9));
  EXPECT_FALSE(KELT_IsChanListValidForScanFun(nullptr, &merged));
  EXPECT_FALSE(KELT_IsChannelIndexValid(wf_, 0));  // no detector channels
}

TEST_F(DataFileChecksTest, MassListsAgainstDataTypes) {
  struct Case {
    int16_t type;
    uint32_t kind;
    bool valid;
  } cases[] = {
      {0, MASS_LIST_TOTAL_ION, true},       {0, MASS_LIST_RANGES, false},
      {2, MASS_LIST_BASE_PEAK_ION, false},  {2, MASS_LIST_BASE_PEAK_INTENSITY, true},
      {3, MASS_LIST_BASE_PEAK_ION, true},   {1, MASS_LIST_RANGES, true},
      {4, 5, true},                          {5, 6, true},
      {6, 7, false},                         {4, 6, false},
      {18, 19, false},                       {100, 0, false},
      {-1, 0, false},
  };
  // Only the ranges kind gets an entry, 90 to 92, so each case's validity turns on the data type
  // and kind alone.
  for (const auto& c : cases) {
    STRUCT_MASS_LIST l{};
    l.kind = c.kind;
    if (c.kind == MASS_LIST_RANGES) {
      l.count = 1;
      l.ranges[0].low = 90;
      l.ranges[0].high = 92;
    }
    EXPECT_EQ(KELT_IsMassListValidForDataType(wf_, c.type, &l) != 0, c.valid) << c.type << " " << c.kind;
  }
  STRUCT_MASS_LIST backwards{};
  backwards.kind = MASS_LIST_RANGES;
  backwards.count = 1;
  backwards.ranges[0].low = 92;
  backwards.ranges[0].high = 90;
  // A range with low above high fails, and so does a count of 11 on the same list.
  EXPECT_FALSE(KELT_IsMassListValidForDataType(wf_, 1, &backwards));
  backwards.count = 11;
  EXPECT_FALSE(KELT_IsMassListValidForDataType(wf_, 1, &backwards));
}

using SectionStemsTest = StartupRootTest;

TEST_F(SectionStemsTest, SectionsFoundByStem) {
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({});
  // The guard frees the work file when the test ends, even when an ASSERT returns early.
  struct Free {
    STRUCT_WORK_FILE* wf;
    ~Free() { FreeSyntheticWorkFile(wf); }
  } freeLater{wf};
  std::filesystem::create_directories(Host("C:\\Data"));
  ASSERT_TRUE(CreateSectionFileAtPath(wf->filePath, 777, 0, 1));
  for (const char* name : {"EventMarkLog.0017.0002.1", "EventMarkLog.0017.0001.1", "EventMarkLog.9",
                           "SamplePrep.0014.0001", "eventmarklog.0017.0003.1", "Other"}) {
    ASSERT_TRUE(StoreSectionClaimed(wf->filePath, name, name, std::strlen(name)));
  }
  char name[80] = "x";
  EXPECT_EQ(KELT_GetSectionNameFromStem(wf->filePath, "SamplePrep", name), 1);
  EXPECT_STREQ(name, "SamplePrep.0014.0001");
  EXPECT_EQ(KELT_GetSectionNameFromStem(wf->filePath, "Nothing", name), 0);
  EXPECT_STREQ(name, "");
  // The stem is compared with case; the count takes every match.
  EXPECT_EQ(KELT_GetSectionNameFromStem(wf->filePath, "EventMarkLog", name), 3);

  // Only names that carry a module id and address become entries.
  STRUCT_SECTION_ARRAY* a = KELT_GetSectionsFromStem(wf->filePath, "EventMarkLog");
  ASSERT_NE(a, nullptr);
  // The entry with address 2 was stored first, yet the entries come back with address 1 first; the
  // module part 0017 is read as hex, giving 0x17.
  ASSERT_EQ(a->count, 2);
  EXPECT_STREQ(a->entries[0].name, "EventMarkLog.0017.0001.1");
  EXPECT_STREQ(a->entries[1].name, "EventMarkLog.0017.0002.1");
  EXPECT_EQ(a->entries[1].moduleId, 0x17);
  EXPECT_EQ(a->entries[1].moduleAddress, 2);
  EXPECT_EQ(a->title[0], 0);
  KELT_FreeSectionArray(a);
  // Matches that carry no module give an empty array, not none.
  a = KELT_GetSectionsFromStem(wf->filePath, "Other");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 0);
  KELT_FreeSectionArray(a);
  EXPECT_EQ(KELT_GetSectionsFromStem(wf->filePath, "Nothing"), nullptr);
  std::strcpy(wf->filePath, "C:\\Data\\missing.ms");
  EXPECT_EQ(KELT_GetSectionsFromStem(wf->filePath, "EventMarkLog"), nullptr);
  EXPECT_EQ(KELT_GetSectionNameFromStem(wf->filePath, "SamplePrep", name), -1);  // no listing is no "none"
  EXPECT_STREQ(name, "");
  // Freeing a null array is accepted.
  KELT_FreeSectionArray(nullptr);
}

// A file that cannot be listed (not there, or no sectioned file) is no
// file without the stem's sections: -1, never 0.
TEST_F(SectionStemsTest, AFileThatCannotBeListedIsNoneMatching) {
  std::filesystem::create_directories(Host("C:\\Data"));
  constexpr char kFile[] = "C:\\Data\\STEMS.KMS", kText[] = "C:\\Data\\STEMS.TXT";
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, 777, 0, 1));
  for (const char* name : {"EventMarkLog.0017.0002.1", "SamplePrep.0014.0001", "Other"}) {
    ASSERT_TRUE(StoreSectionClaimed(kFile, name, name, std::strlen(name)));
  }
  {
    // A text file holding a matching name in its text still counts as a file that cannot be
    // listed.
    std::FILE* f = std::fopen(Host(kText).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("SamplePrep.0014.0001 is no section of a text file\n", f);
    ASSERT_EQ(std::fclose(f), 0);
  }
  struct Case {
    const char* path;
    const char* stem;
    int16_t count;
    const char* first;
  } cases[] = {{kFile, "SamplePrep", 1, "SamplePrep.0014.0001"},
               {kFile, "Nothing", 0, ""},
               {"C:\\Data\\NONE.KMS", "SamplePrep", -1, ""},
               {kText, "SamplePrep", -1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.stem);
    char name[80] = "x";
    EXPECT_EQ(KELT_GetSectionNameFromStem(c.path, c.stem, name), c.count);
    EXPECT_STREQ(name, c.first);
    // The array's reader tells the same three apart.
    STRUCT_SECTION_ARRAY stale{};
    // The out pointer starts at a stale array, so the check below proves each call writes it, and
    // with null unless something matched.
    STRUCT_SECTION_ARRAY* a = &stale;
    // The Ex form gives -1, 0 or 1 where the name form gives the count.
    EXPECT_EQ(KELT_GetSectionsFromStemEx(c.path, c.stem, &a), c.count < 0 ? -1 : c.count > 0 ? 1 : 0);
    ASSERT_NE(a, &stale);
    EXPECT_EQ(a != nullptr, c.count > 0);
    KELT_FreeSectionArray(a);
  }
}

}  // namespace
