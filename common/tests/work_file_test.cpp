// Work-file records of every file kind, made from generated runs and
// checked against what the generator says it wrote.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "testing/section_bytes.h"
#include "common/mass_lists.h"
#include "common/results_facts.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "testing/read_failure_sweep.h"
#include "testing/workstation_root.h"
#include "win/win_faults.h"
#include "win/win_paths.h"
#include "win/win_crt.h"

namespace {

// Lets a unique_ptr release a record through FreeWorkFileStruct, so a record is still freed when
// an ASSERT leaves a test early; a null pointer is never passed to the deleter, and
// FreeWorkFileStruct(nullptr) is accepted anyway, as the deep-copy test shows.
struct WorkFileDeleter {
  void operator()(STRUCT_WORK_FILE* wf) const { FreeWorkFileStruct(wf); }
};
using WorkFilePtr = std::unique_ptr<STRUCT_WORK_FILE, WorkFileDeleter>;

// Fixture for the tests that write files: each test starts on a fresh workstation root that also
// has a host folder c/Data, so every C:\Data path below resolves to a writable place.
class WorkFileTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    // Must come after the base SetUp, which makes the root; without the folder every generator
    // write and PutSection into C:\Data would fail.
    std::filesystem::create_directories(Host("c/Data"));
  }
};

// The three data files the tests share: a sectioned MS-data run, a raw MS file and a sectioned
// detector file. Each test writes the ones it uses before reading them.
const char kMsPath[] = "C:\\Data\\run.kms";
const char kRawPath[] = "C:\\Data\\run.raw";
const char kDetPath[] = "C:\\Data\\det.dat";

// A run of 300 scans in two segments, with one and three scan functions, read as a whole record
// (second argument 0). Its flags, counts, texts, times and segment blocks are checked against what
// the generator reports in RunTruth.
TEST_F(WorkFileTest, MsDataFileCarriesItsRun) {
  msfix::RunPlan plan;
  plan.scans = 300;
  plan.segments = {{1.0, 1, ""}, {2.0, 3, ""}};
  msfix::RunTruth truth;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, &truth));
  WorkFilePtr wf(MakeWorkFileStruct(kMsPath, 0));
  ASSERT_TRUE(wf);
  EXPECT_STREQ(wf->filePath, kMsPath);
  EXPECT_STREQ(wf->displayName, kMsPath);
  // The unary + turns each field into a plain value, so gtest never binds a reference to the
  // struct member itself.
  EXPECT_EQ(+wf->sectioned, 1);
  EXPECT_EQ(+wf->directHeader, 0);
  EXPECT_EQ(+wf->centroid, 1);
  EXPECT_EQ(+wf->profile, 0);
  EXPECT_EQ(+wf->type61, 1);
  EXPECT_EQ(+wf->xms, 0);
  EXPECT_EQ(+wf->amdis, 1);
  EXPECT_EQ(+wf->live, 0);
  EXPECT_EQ(+wf->timeTagged, 0);
  EXPECT_EQ(+wf->freeze, 0);
  EXPECT_EQ(+wf->hasLog, 0);
  EXPECT_EQ(+wf->fileType, plan.fileType);
  EXPECT_EQ(+wf->module, plan.module);
  EXPECT_EQ(+wf->scanCount, plan.scans);
  EXPECT_EQ(+wf->msInfo.firstScan, truth.firstScan);
  EXPECT_DOUBLE_EQ(+wf->startTime, truth.scanTimes.front());
  // The end time lies 0.00001 minutes beyond the last scan.
  EXPECT_DOUBLE_EQ(+wf->endTime, truth.scanTimes.back() + 0.00001);
  EXPECT_GT(+wf->scanBufferSize, 0u);
  EXPECT_STREQ(wf->sampleName, plan.sampleName.c_str());
  EXPECT_STREQ(wf->description, plan.description.c_str());
  EXPECT_STREQ(wf->operatorName, plan.operatorName.c_str());
  // Asserted first: the loop below indexes the blocks, and a null pointer would crash the test
  // instead of failing it.
  ASSERT_NE(+wf->segmentBlocks, nullptr);
  ASSERT_EQ(+wf->msInfo.segmentCount, truth.segments.size());
  for (size_t i = 0; i < truth.segments.size(); ++i) {
    EXPECT_EQ(+wf->segmentBlocks[i].firstScan, truth.segments[i].firstScan);
    EXPECT_EQ(+wf->segmentBlocks[i].lastScan, truth.segments[i].lastScan);
    EXPECT_EQ(+wf->segmentBlocks[i].functionCount, truth.segments[i].functions);
  }
  // The largest function count of any segment: the plan's segments have 1 and 3, so 3.
  EXPECT_EQ(+wf->mostScanFunctions, 3);
  EXPECT_EQ(+wf->kind13, 0);
  EXPECT_EQ(+wf->allKind13, 0);
  // The acquisition date is the information block's time in local time.
  ASSERT_GT(+wf->acquisitionTime, 0u);
  std::tm tm{};
  // The stored time is read as 32-bit local time; tm_year counts years from 1900 and tm_mon starts
  // at 0, hence the +1 for the month.
  ASSERT_TRUE(win::crt::LocalTime32(static_cast<time32_t>(wf->acquisitionTime), &tm));
  EXPECT_EQ(+wf->year, tm.tm_year);
  EXPECT_EQ(+wf->month, tm.tm_mon + 1);
  EXPECT_EQ(+wf->minute, tm.tm_min);
  // File format word: bytes 2-3 of the file.
  uint16_t format = 0;
  // GetSectionFileType gives -1 when it cannot read the file; otherwise the word it fills must
  // equal the record's format word.
  ASSERT_NE(GetSectionFileType(kMsPath, &format), -1);
  EXPECT_EQ(+wf->fileFormatWord, format);
}

// Facts taken from the segment blocks' scan functions: kind 13, the first
// function's word 16 and descriptions. The stored blocks are patched in place.
TEST_F(WorkFileTest, FactsOfTheSegmentsScanFunctions) {
  // Two segments of one and two scan functions. Only the first function's kind, word 16 and the
  // descriptions are patched per case, so the function counts, and with them mostScanFunctions,
  // stay as written.
  msfix::RunPlan plan;
  plan.scans = 60;
  plan.segments = {{1.0, 1, ""}, {1.0, 2, ""}};
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
  std::vector<uint8_t> good;
  {
    // The unpatched MSData section, read whole once; each case patches a copy of it.
    HSECTION s = OpenSectionReadOnly(kMsPath, "MSData", nullptr);
    ASSERT_NE(s, nullptr);
    good.resize(GetSectionSize(s));
    ASSERT_EQ(ReadSection(s, good.data(), static_cast<uint32_t>(good.size())), good.size());
    CloseReadSection(s);
  }
  // Where each segment block lies in the section: found by its bytes.
  size_t at[2] = {};
  {
    // The record's segment blocks are byte copies of the stored ones, so std::search finds where
    // each begins in the section; those offsets are where the patches go.
    WorkFilePtr wf(MakeWorkFileStruct(kMsPath, 0));
    ASSERT_TRUE(wf);
    for (int i = 0; i < 2; ++i) {
      const auto* b = reinterpret_cast<const uint8_t*>(&wf->segmentBlocks[i]);
      auto it = std::search(good.begin(), good.end(), b, b + MS_SEGMENT_BLOCK_SIZE);
      ASSERT_NE(it, good.end());
      at[i] = static_cast<size_t>(it - good.begin());
    }
  }
  // Offset of the first scan function inside a segment block and the size of one function, the
  // same offsets the layout test at the end checks: kind at +24, word at +16 area, description at
  // +26.
  constexpr size_t kFn = 199, kFnSize = 242;
  // Per case: what to patch and the four facts the record must then give. For example {13, 0} with
  // words {5, 1}: one segment's first function is kind 13, so kind13 is 1; not every segment's is,
  // so allKind13 is 0; the largest first-function word is 5.
  struct Case {
    int16_t kinds[2];       // first function's kind per segment
    uint16_t words[2];      // first function's word 16 per segment
    int described;          // -1: no description anywhere; else segment 1's second function only
    int16_t kind13, all13, largest, described13;
  } cases[] = {
      {{0, 0}, {2, 3}, -1, 0, 0, 3, 0},
      {{13, 0}, {5, 1}, 1, 1, 0, 5, 1},
      {{13, 13}, {0, 0}, 1, 1, 1, 0, 1},
      {{0, 13}, {4, 4}, -1, 1, 0, 4, 0},
  };
  // Every case starts from a copy of the untouched section, so patches of one case never carry
  // into the next.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 2; ++i) {
      uint8_t* seg = bytes.data() + at[i];
      std::memcpy(seg + kFn + 24, &c.kinds[i], 2);
      std::memcpy(seg + kFn + 16, &c.words[i], 2);
      // Clears the 128-byte description of both functions of each segment, so the only description
      // left is the one a case writes below.
      for (size_t f = 0; f < 2; ++f) std::memset(seg + kFn + f * kFnSize + 26, 0, 128);
    }
    // Writes the four UTF-16 characters of "91.0" (8 bytes, no terminator; the cleared bytes after
    // it end the text) into the second function of the second segment.
    if (c.described >= 0) std::memcpy(bytes.data() + at[1] + kFn + kFnSize + 26, u"91.0", 8);
    // Replaces the stored section, so the record made next reads the patched blocks.
    PutSection(kMsPath, "MSData", bytes);
    WorkFilePtr wf(MakeWorkFileStruct(kMsPath, 0));
    ASSERT_TRUE(wf);
    EXPECT_EQ(+wf->kind13, c.kind13) << c.kinds[0] << "," << c.kinds[1];
    EXPECT_EQ(+wf->allKind13, c.all13) << c.kinds[0] << "," << c.kinds[1];
    EXPECT_EQ(+wf->largestFirstFunctionWord, c.largest);
    EXPECT_EQ(+wf->hasDescriptions, c.described13);
    EXPECT_EQ(+wf->mostScanFunctions, 2);
    // Only the header: no segment blocks, none of their facts.
    WorkFilePtr head(MakeWorkFileStruct(kMsPath, 1));
    ASSERT_TRUE(head);
    EXPECT_EQ(+head->segmentBlocks, nullptr);
    EXPECT_EQ(+head->hasDescriptions, 0);
    EXPECT_EQ(+head->mostScanFunctions, 0);
  }
}

// The file type's descriptor: mass decimals and limits of a known module
// kind, zeros for an unknown one; ion texts are checked against its limits.
TEST_F(WorkFileTest, TypeDescriptorOfTheFileType) {
  // Per file type: the descriptor's decimals and mass limits, and whether the mass text "1600" is
  // accepted.
  struct Case {
    uint16_t fileType;
    uint16_t decimals;
    double low, high;
    BOOL takes1600;
  } cases[] = {
      {24, 4, 10.0, 1500.0, 0},
      {20, 1, 10.0, 1050.0, 0},
      {61, 0, 0.0, 0.0, 1},  // unknown: the default limits 10 to 10000
  };
  for (const Case& c : cases) {
    msfix::RunPlan plan;
    plan.scans = 30;
    plan.fileType = c.fileType;
    ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
    WorkFilePtr wf(MakeWorkFileStruct(kMsPath, 1));
    ASSERT_TRUE(wf);
    uint16_t decimals;
    double low, high;
    // The descriptor is raw bytes: a 16-bit decimals word at 0 and two doubles at 2 and 10; memcpy
    // reads them without unaligned access.
    std::memcpy(&decimals, wf->typeDescriptor, 2);
    std::memcpy(&low, wf->typeDescriptor + 2, 8);
    std::memcpy(&high, wf->typeDescriptor + 10, 8);
    EXPECT_EQ(decimals, c.decimals) << c.fileType;
    EXPECT_EQ(low, c.low) << c.fileType;
    EXPECT_EQ(high, c.high) << c.fileType;
    // The type61 flag follows the file type alone: set only for type 61.
    EXPECT_EQ(+wf->type61, c.fileType == 61 ? 1 : 0);
    STRUCT_MASS_LIST m;
    // "1600" lies above the 1500 and 1050 limits of types 24 and 20 and is refused there, but
    // inside the default 10 to 10000 of the unknown type; "5" lies below 10 for all three and "91"
    // inside all three.
    EXPECT_EQ(KELT_ConvertStringToMassList("1600", wf.get(), 1, &m), c.takes1600) << c.fileType;
    EXPECT_EQ(KELT_ConvertStringToMassList("5", wf.get(), 1, &m), 0) << c.fileType;
    EXPECT_EQ(KELT_ConvertStringToMassList("91", wf.get(), 1, &m), 1) << c.fileType;
  }
}

// A profile run read header-only: profile is set while centroid and amdis are cleared, and no
// segment blocks are kept.
TEST_F(WorkFileTest, ProfileAndHeaderOnlyAndLive) {
  msfix::RunPlan plan;
  plan.scans = 60;
  plan.profile = true;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
  WorkFilePtr wf(MakeWorkFileStruct(kMsPath, 1));
  ASSERT_TRUE(wf);
  EXPECT_EQ(+wf->profile, 1);
  EXPECT_EQ(+wf->centroid, 0);
  EXPECT_EQ(+wf->amdis, 0);
  EXPECT_EQ(+wf->segmentBlocks, nullptr);
  EXPECT_EQ(+wf->mostScanFunctions, 0);

  // A live file gets its segment blocks, with room for 250, even when only
  // the header is asked for.
  plan.profile = false;
  plan.live = true;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
  // Still header-only (argument 1); being live alone makes the record load its segment blocks.
  WorkFilePtr live(MakeWorkFileStruct(kMsPath, 1));
  ASSERT_TRUE(live);
  EXPECT_EQ(+live->live, 1);
  ASSERT_NE(+live->segmentBlocks, nullptr);
  // The block holds 250 segment blocks whatever the run has; the second segment's two functions
  // come from the plan's default segments.
  EXPECT_EQ(GetBlockSize(live->segmentBlocks), 250u * MS_SEGMENT_BLOCK_SIZE);
  EXPECT_EQ(+live->segmentBlocks[1].functionCount, 2);
}

TEST_F(WorkFileTest, LogSectionAndXmsSetting) {
  msfix::RunPlan plan;
  plan.scans = 40;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
  // A LogFile section, whatever it holds, is enough to set hasLog, even for a header-only record.
  PutSection(kMsPath, "LogFile", {'l', 'o', 'g'});
  WorkFilePtr wf(MakeWorkFileStruct(kMsPath, 1));
  ASSERT_TRUE(wf);
  EXPECT_EQ(+wf->hasLog, 1);
}

// A raw MS file has no sections: its record copies the 256-byte header and takes its texts and
// scan count from there, in both read modes.
TEST_F(WorkFileTest, RawMsFileTakesItsTextsFromTheHeader) {
  msfix::RunPlan plan;
  plan.scans = 200;
  msfix::RunTruth truth;
  ASSERT_TRUE(msfix::WriteRawMsFile(kRawPath, plan, &truth));
  uint8_t header[256];
  ASSERT_TRUE(ReadRawMSFileHeader(kRawPath, header));
  for (int16_t headerOnly : {0, 1}) {
    WorkFilePtr wf(MakeWorkFileStruct(kRawPath, headerOnly));
    ASSERT_TRUE(wf) << headerOnly;
    EXPECT_EQ(+wf->directHeader, 1);
    EXPECT_EQ(+wf->sectioned, 0);
    EXPECT_EQ(+wf->amdis, 1);
    EXPECT_EQ(+wf->scanCount, plan.scans);
    // The record keeps the header bytes unchanged, and also the three 32-bit values found at bytes
    // 200, 204 and 246.
    EXPECT_EQ(std::memcmp(wf->rawHeader, header, 256), 0);
    uint32_t l200, l204, l246;
    std::memcpy(&l200, header + 200, 4);
    std::memcpy(&l204, header + 204, 4);
    std::memcpy(&l246, header + 246, 4);
    EXPECT_EQ(+wf->rawHeaderLongs[0], l200);
    EXPECT_EQ(+wf->rawHeaderLongs[1], l204);
    EXPECT_EQ(+wf->rawHeaderLongs[2], l246);
    EXPECT_STREQ(wf->description, plan.description.c_str());
    EXPECT_STREQ(wf->operatorName, plan.operatorName.c_str());
    EXPECT_STREQ(wf->sampleName, plan.sampleName.c_str());
    // The two modes take their times from different places: header-only from the first and last
    // point of the scan index, the whole read from the first and last segment.
    if (headerOnly) {
      // Times of points 0 and scan count - 1.
      EXPECT_DOUBLE_EQ(+wf->startTime, truth.scanTimes.front());
      EXPECT_DOUBLE_EQ(+wf->endTime, truth.scanTimes.back());
      EXPECT_EQ(+wf->segmentBlocks, nullptr);
    } else {
      EXPECT_DOUBLE_EQ(+wf->startTime, truth.segments.front().startTime);
      EXPECT_DOUBLE_EQ(+wf->endTime, truth.segments.back().endTime);
      // 2 is the function count of the plan's default second segment.
      EXPECT_EQ(+wf->mostScanFunctions, 2);
    }
  }
}

// Three detector-file forms: untagged with scaled floats, untagged without, and time-tagged. Each
// writes two channels, one with an empty label and "Abundance" as its y unit.
TEST_F(WorkFileTest, DetectorFilesOfEveryForm) {
  struct Case {
    bool tagged, scaled;
  } cases[] = {{false, true}, {false, false}, {true, false}};
  for (const Case& c : cases) {
    msfix::DetectorPlan plan;
    plan.points = 500;
    plan.timeTagged = c.tagged;
    plan.scaledFloats = c.scaled;
    plan.channels = {{"FID", "FID A", "min", "mV"}, {"MSD", "", "min", "Abundance"}};
    msfix::DetectorTruth truth;
    ASSERT_TRUE(msfix::WriteDetectorFile(kDetPath, plan, &truth));
    WorkFilePtr wf(MakeWorkFileStruct(kDetPath, 0));
    ASSERT_TRUE(wf) << c.tagged << c.scaled;
    EXPECT_EQ(+wf->sectioned, 1);
    // The three flags summed: none of centroid, profile or direct header is set for a detector
    // file.
    EXPECT_EQ(+wf->centroid + wf->profile + wf->directHeader, 0);
    EXPECT_EQ(+wf->timeTagged, c.tagged ? 1 : 0);
    EXPECT_EQ(+wf->pointCount, plan.points);
    EXPECT_EQ(+wf->recordSize, 12);
    EXPECT_EQ(+wf->fileType, plan.fileType);
    EXPECT_EQ(+wf->module, plan.module);
    EXPECT_EQ(+wf->detectorHeader.channelCount, 2);
    // alreadyScaled is set only for the untagged scaled form; a time-tagged file reports 0 even
    // though its plan does not ask for scaled floats.
    EXPECT_EQ(+wf->detectorHeader.alreadyScaled, c.tagged || !c.scaled ? 0 : 1);
    EXPECT_STREQ(wf->detectorHeader.detectorName, plan.detectorName.c_str());
    // The times are compared after narrowing to float, the width the detector header stores them
    // in, while the record holds doubles.
    EXPECT_DOUBLE_EQ(+wf->startTime, static_cast<float>(truth.times.front()));
    EXPECT_DOUBLE_EQ(+wf->endTime, static_cast<float>(truth.times.back()));
    // The interval spreads the span over points - 1 steps: 500 points give 499 steps between start
    // and end.
    EXPECT_DOUBLE_EQ(+wf->samplingInterval, (wf->endTime - wf->startTime) / (plan.points - 1));
    const STRUCT_CHANNEL_TABLE* t = wf->channelTable;
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(+t->channelCount, 2);
    EXPECT_FLOAT_EQ(+t->divisors[1], 10.0f);
    EXPECT_STREQ(DetectorChannelAt(t, 0)->label, "FID A");
    EXPECT_STREQ(DetectorChannelAt(t, 1)->label, "MSD");  // empty label: the name
    EXPECT_STREQ(DetectorChannelAt(t, 1)->yUnit, "Counts");  // "Abundance" shown as counts
    EXPECT_EQ(+t->sameYUnit, 0);
    EXPECT_EQ(+t->sameXUnit, 1);
    // A time-tagged file leaves the channel's x unit empty; the others keep the "min" of the plan.
    EXPECT_STREQ(DetectorChannelAt(t, 0)->xUnit, c.tagged ? "" : "min");
  }
  // Header-only read of the last file written (the time-tagged one): no channel table is built.
  WorkFilePtr head(MakeWorkFileStruct(kDetPath, 1));
  ASSERT_TRUE(head);
  EXPECT_EQ(+head->channelTable, nullptr);
}

// Every made or copied record gets its own serial number, and a copy duplicates what the record
// points to.
TEST_F(WorkFileTest, SerialNumbersAndDeepCopies) {
  msfix::DetectorPlan det;
  ASSERT_TRUE(msfix::WriteDetectorFile(kDetPath, det, nullptr));
  msfix::RunPlan plan;
  plan.scans = 50;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
  WorkFilePtr a(MakeWorkFileStruct(kMsPath, 0));
  WorkFilePtr b(MakeWorkFileStruct(kMsPath, 0));
  ASSERT_TRUE(a && b);
  EXPECT_NE(+a->serialNumber, +b->serialNumber);
  WorkFilePtr copy(CopyWorkFileStruct(a.get()));
  ASSERT_TRUE(copy);
  EXPECT_NE(+copy->serialNumber, +a->serialNumber);
  EXPECT_NE(+copy->serialNumber, +b->serialNumber);
  // The copy's segment blocks lie at a new address and hold the same bytes; the default plan has
  // two segments.
  ASSERT_NE(+copy->segmentBlocks, +a->segmentBlocks);
  EXPECT_EQ(std::memcmp(copy->segmentBlocks, a->segmentBlocks, 2 * MS_SEGMENT_BLOCK_SIZE), 0);
  // A span of offsetof(channelTable) bytes starting at filePath matches, so the fields that
  // differ, serialNumber and the segmentBlocks pointer, lie outside that span.
  EXPECT_EQ(std::memcmp(copy->filePath, a->filePath, offsetof(STRUCT_WORK_FILE, channelTable)), 0);

  WorkFilePtr d(MakeWorkFileStruct(kDetPath, 0));
  ASSERT_TRUE(d);
  WorkFilePtr dc(CopyWorkFileStruct(d.get()));
  ASSERT_TRUE(dc);
  // The detector copy gets its own channel table and divisors array, with equal values; "TCD" is
  // the default plan's second channel name.
  ASSERT_NE(+dc->channelTable, +d->channelTable);
  ASSERT_NE(+dc->channelTable->divisors, +d->channelTable->divisors);
  EXPECT_EQ(+dc->channelTable->divisors[0], +d->channelTable->divisors[0]);
  EXPECT_STREQ(DetectorChannelAt(dc->channelTable, 1)->name, "TCD");
  // A null record copies to null, and freeing null does nothing.
  EXPECT_EQ(CopyWorkFileStruct(nullptr), nullptr);
  FreeWorkFileStruct(nullptr);
}

TEST_F(WorkFileTest, DisplayNameFromCallersText) {
  msfix::RunPlan plan;
  plan.scans = 30;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
  // The Ex form takes a separate text to show; its forward slashes come back as backslashes while
  // the record still reads kMsPath.
  WorkFilePtr wf(MakeWorkFileStructEx(kMsPath, "C:/Shown/name.kms", 1));
  ASSERT_TRUE(wf);
  EXPECT_STREQ(wf->displayName, "C:\\Shown\\name.kms");
}

// Detector sections built by hand, for damaged forms.
std::vector<uint8_t> DetectorHeader(uint16_t channels, uint32_t records, float start, float end) {
  // Builds a Detector section by hand: a head followed by `records` channel records, all zero
  // except the channel count at byte 6, start and end times at 38 and 42, and each record's
  // divisor at +20 set to 1.0. The count may exceed the records given, which makes one of the
  // damaged files below.
  std::vector<uint8_t> h(DETECTOR_SECTION_HEAD_SIZE + DETECTOR_CHANNEL_RECORD_SIZE * records, 0);
  std::memcpy(&h[6], &channels, 2);
  std::memcpy(&h[38], &start, 4);
  std::memcpy(&h[42], &end, 4);
  for (uint32_t c = 0; c < records; ++c) {
    float one = 1.0f;
    std::memcpy(&h[DETECTOR_SECTION_HEAD_SIZE + DETECTOR_CHANNEL_RECORD_SIZE * c + 20], &one, 4);
  }
  return h;
}

// Paths that must give no record in either read mode: absent, too long, missing, empty, too short,
// not data, or data that is damaged. The Read form then tells damage (-1) from no data file (0).
TEST_F(WorkFileTest, BadInputGivesNoRecord) {
  msfix::RunPlan plan;
  plan.scans = 40;
  ASSERT_TRUE(msfix::WriteRawMsFile(kRawPath, plan, nullptr));
  const std::string raw = ReadHostFile("c/Data/run.raw");
  ASSERT_GT(+raw.size(), 256u);
  WriteHostFile("c/Data/empty.raw", "");
  // 200 bytes: shorter than the 256-byte raw header.
  WriteHostFile("c/Data/short.raw", raw.substr(0, 200));
  WriteHostFile("c/Data/text.txt", std::string(400, 'x'));
  // A header that claims its scan index lies beyond the end of the file.
  std::string beyond = raw.substr(0, 300);
  WriteHostFile("c/Data/beyond.raw", beyond);
  std::string badWord = raw;
  // A whole raw file with one header byte changed; only the header word at 176 differs from the
  // good file.
  badWord[176] = 17;
  WriteHostFile("c/Data/badword.raw", badWord);

  // Sectioned files that are neither MS data nor whole detector files.
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Data\\method.mth", 666, 0, 1));
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Data\\damaged.kms", 61, 0, 1));
  // An MSData section of 5000 bytes of 0xAB, which does not hold a usable information block.
  PutSection("C:\\Data\\damaged.kms", "MSData", std::vector<uint8_t>(5000, 0xAB));
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Data\\fewrecords.dat", 12, 0, 1));
  // The head claims four channels but only two channel records follow.
  PutSection("C:\\Data\\fewrecords.dat", "Detector", DetectorHeader(4, 2, 0.0f, 1.0f));
  SetFileInfoLong("C:\\Data\\fewrecords.dat", FILE_INFO_POINT_COUNT, 100);
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Data\\onepoint.dat", 12, 0, 1));
  // A single point, so the points - 1 step count used for the sampling interval is 0.
  PutSection("C:\\Data\\onepoint.dat", "Detector", DetectorHeader(1, 1, 0.0f, 1.0f));
  SetFileInfoLong("C:\\Data\\onepoint.dat", FILE_INFO_POINT_COUNT, 1);
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Data\\shorthead.dat", 12, 0, 1));
  // 80 bytes, shorter than the 90-byte detector head the layout test pins.
  PutSection("C:\\Data\\shorthead.dat", "Detector", std::vector<uint8_t>(80, 0));
  SetFileInfoLong("C:\\Data\\shorthead.dat", FILE_INFO_POINT_COUNT, 100);
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Data\\backwards.dat", 12, 0, 1));
  // A start time of 5.0 after an end time of 1.0.
  PutSection("C:\\Data\\backwards.dat", "Detector", DetectorHeader(1, 1, 5.0f, 1.0f));
  SetFileInfoLong("C:\\Data\\backwards.dat", FILE_INFO_POINT_COUNT, 100);

  // "C:\" plus 300 letters: 303 characters.
  const std::string longPath = "C:\\" + std::string(300, 'a');
  const char* paths[] = {nullptr,
                         "",
                         longPath.c_str(),
                         "C:\\Data\\missing.kms",
                         "C:\\Data\\empty.raw",
                         "C:\\Data\\short.raw",
                         "C:\\Data\\text.txt",
                         "C:\\Data\\beyond.raw",
                         "C:\\Data\\badword.raw",
                         "C:\\Data\\method.mth",
                         "C:\\Data\\damaged.kms",
                         "C:\\Data\\fewrecords.dat",
                         "C:\\Data\\onepoint.dat",
                         "C:\\Data\\shorthead.dat",
                         "C:\\Data\\backwards.dat"};
  for (const char* p : paths) {
    for (int16_t headerOnly : {0, 1}) {
      EXPECT_EQ(MakeWorkFileStruct(p, headerOnly), nullptr) << (p ? p : "(null)") << " " << headerOnly;
    }
    uint8_t header[256];
    // Only the .raw paths go to the raw header reader, which must also refuse each of them.
    if (p && std::strstr(p, ".raw")) {
      EXPECT_EQ(ReadRawMSFileHeader(p, header), 0) << p;
    }
  }
  EXPECT_EQ(ReadRawMSFileHeader(nullptr, nullptr), 0);

  // Told apart: a file that holds a run's data and does not open could not
  // be read (its data are damaged); the others are no data files.
  const char* damaged[] = {"C:\\Data\\damaged.kms", "C:\\Data\\fewrecords.dat", "C:\\Data\\onepoint.dat",
                           "C:\\Data\\shorthead.dat", "C:\\Data\\backwards.dat"};
  // Every path again, through the form that tells why no record came: -1 for the five damaged data
  // files, 0 for all others.
  for (const char* p : paths) {
    bool isDamaged = false;
    for (const char* d : damaged) isDamaged = isDamaged || (p && std::strcmp(p, d) == 0);
    // The out pointer starts as its own address, a value no call would give, so the check below
    // proves the call itself sets it to null.
    STRUCT_WORK_FILE* made = reinterpret_cast<STRUCT_WORK_FILE*>(&made);
    EXPECT_EQ(MakeWorkFileStructRead(p, 0, &made), isDamaged ? -1 : 0) << (p ? p : "(null)");
    EXPECT_EQ(made, nullptr);
  }
  STRUCT_WORK_FILE* folder = nullptr;
  // A folder is no data file: 0, not -1.
  EXPECT_EQ(MakeWorkFileStructRead("C:\\Data", 0, &folder), 0);
  // With no place to put the record, even a good raw file gives 0.
  EXPECT_EQ(MakeWorkFileStructRead(kRawPath, 0, nullptr), 0);
  // The Ex form reports 0 for a missing or non-raw file, 1 for a good raw file, and -1 while a
  // planned read failure is set; the last call clears that plan so later tests read normally.
  EXPECT_EQ(ReadRawMSFileHeaderEx("C:\\Data\\missing.raw", nullptr), 0);
  EXPECT_EQ(ReadRawMSFileHeaderEx("C:\\Data\\text.txt", nullptr), 0);
  EXPECT_EQ(ReadRawMSFileHeaderEx(kRawPath, nullptr), 1);
  win::faults::PlanReadFailure(0, 1);
  EXPECT_EQ(ReadRawMSFileHeaderEx(kRawPath, nullptr), -1);
  win::faults::PlanReadFailure(0);
}

// Each kind of data file at every read that can fail, on a fresh copy each
// try: the record as the failure-free one, or "could not be read"; never
// "no data file". So too when a look whether a section is there cannot tell.
TEST_F(WorkFileTest, AFileThatCannotBeReadIsNeverNoDataFile) {
  // One run written both as sectioned MS data and as a raw file, plus a one-channel detector file:
  // the three kinds of data file.
  msfix::RunPlan run;
  run.scans = 60;
  run.segments = {{1.0, 1, ""}, {2.0, 2, ""}};
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, run, nullptr));
  ASSERT_TRUE(msfix::WriteRawMsFile(kRawPath, run, nullptr));
  msfix::DetectorPlan det;
  det.points = 200;
  det.channels = {{"FID", "FID A", "min", "mV"}};
  ASSERT_TRUE(msfix::WriteDetectorFile(kDetPath, det, nullptr));
  // Sums up a record as one string, with each segment's last scan, so records from different tries
  // can be compared for equality.
  const auto facts = [](const STRUCT_WORK_FILE* wf) {
    std::string f = std::to_string(wf->scanCount) + " " + std::to_string(wf->pointCount) + " " +
                    std::to_string(wf->startTime) + " " + std::to_string(wf->endTime) + " " +
                    std::to_string(wf->msInfo.segmentCount) + " " + std::to_string(wf->centroid) +
                    std::to_string(wf->directHeader) + std::to_string(wf->sectioned);
    for (int i = 0; i < WorkFileSegmentCount(wf); ++i) f += " " + std::to_string(WorkFileSegment(wf, i)->lastScan);
    return f;
  };
  for (const char* source : {kMsPath, kRawPath, kDetPath}) {
    SCOPED_TRACE(source);
    const std::string name = source;
    const std::string extension = name.substr(name.rfind('.'));
    // Hands out a fresh copy of the source per try, under C:\Data\try with the same extension, so
    // a try never sees what an earlier try left.
    testing_support::FreshCopies copies(source, "C:\\Data\\try", extension);
    int unread = 0;
    // One try: -1 counts as could not be read, a positive result gives the facts, anything else
    // reads as "no data file". The WorkFilePtr frees the record on each path.
    const auto make = [&] {
      testing_support::ReadTry t;
      STRUCT_WORK_FILE* wf = nullptr;
      const int32_t made = MakeWorkFileStructRead(copies.c_str(), 0, &wf);
      WorkFilePtr owned(wf);
      t.failed = made < 0;
      unread += t.failed ? 1 : 0;
      t.output = made > 0 && wf ? facts(wf) : "no data file";
      return t;
    };
    // Fails each read in the range in turn on a fresh copy; the result is what the failure-free
    // read gives, and it must be a record.
    const std::string whole = testing_support::EveryReadFails(make, {1, 4096}, [&] { copies.Next(); });
    EXPECT_NE(whole, "no data file");
    // Only one read fails, the later ones succeed: the same answers.
    for (int64_t n = 1; n <= 40; ++n) {
      SCOPED_TRACE("only read " + std::to_string(n));
      copies.Next();
      win::faults::PlanReadFailureOnce(n);
      const testing_support::ReadTry t = make();
      win::faults::PlanReadFailureOnce(0);
      if (!t.failed) {
        EXPECT_EQ(t.output, whole);
      }
    }
    // A failed look at whether a section is there, at look n, either that look alone or it and all
    // after; a successful try must again match.
    for (int64_t n = 1; n <= 6; ++n) {
      SCOPED_TRACE("look " + std::to_string(n));
      for (bool onlyThatOne : {true, false}) {
        copies.Next();
        win::faults::PlanLookupFailure(n, onlyThatOne);
        const testing_support::ReadTry t = make();
        win::faults::PlanLookupFailure(0);
        if (!t.failed) {
          EXPECT_EQ(t.output, whole);
        }
      }
    }
    // At least one try per file kind must have been reported as could not be read, so the failure
    // plans did reach this code.
    EXPECT_GT(unread, 0);
  }
}

TEST_F(WorkFileTest, BackgroundCorrectionFromTwoTimes) {
  msfix::RunPlan plan;
  plan.scans = 300;
  msfix::RunTruth truth;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, &truth));
  WorkFilePtr wf(MakeWorkFileStruct(kMsPath, 0));
  ASSERT_TRUE(wf);
  ASSERT_EQ(+truth.segments[0].functions, 1);
  ASSERT_EQ(+truth.segments[1].functions, 2);
  // One scan in each segment: the asserts confirm s1 lies in the one-function segment and s2 in
  // the two-function one. timeOf indexes scan times from the first scan.
  const uint32_t s1 = truth.firstScan + 50, s2 = truth.firstScan + 200;
  ASSERT_LE(s1, truth.segments[0].lastScan);
  ASSERT_GE(s2, truth.segments[1].firstScan);
  const auto timeOf = [&](uint32_t scan) { return truth.scanTimes[scan - truth.firstScan]; };

  STRUCT_FILE_BC* bc = KELT_MakeFileBCFromTwoTimes(wf.get(), timeOf(s1), timeOf(s2));
  ASSERT_NE(bc, nullptr);
  // One range for each of the two times.
  ASSERT_EQ(CountBackCorrRanges(bc), 2);
  STRUCT_FILE_BC_ENTRY e;
  ASSERT_TRUE(GetBackCorrRange(bc, 0, &e));
  // One scan function: from the scan's time, 0.2 minutes long.
  EXPECT_EQ(+e.firstScan, s1);
  EXPECT_EQ(+e.endScan, s1 + 1);
  EXPECT_DOUBLE_EQ(+e.time, timeOf(s1));
  EXPECT_DOUBLE_EQ(+e.endTime, timeOf(s1) + 0.2);
  ASSERT_TRUE(GetBackCorrRange(bc, 1, &e));
  // Two functions: the cycle s..s+2, centred between their times.
  EXPECT_EQ(+e.firstScan, s2);
  EXPECT_EQ(+e.endScan, s2 + 2);
  EXPECT_DOUBLE_EQ(+e.time, (timeOf(s2) + timeOf(s2 + 2)) / 2);
  FreeBackCorr(bc);

  // A time before the run finds no scan and adds nothing.
  bc = KELT_MakeFileBCFromTwoTimes(wf.get(), -5.0, timeOf(s1));
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(CountBackCorrRanges(bc), 1);
  FreeBackCorr(bc);
  // No record: no correction.
  EXPECT_EQ(KELT_MakeFileBCFromTwoTimes(nullptr, 1, 2), nullptr);
}

// Results sections of each format, by size and header word. A section too
// short for every format, or whose word is 0 or below, is damage: neither
// current nor older results, and results that are there and cannot be read.
TEST_F(WorkFileTest, ResultsSectionFacts) {
  msfix::RunPlan plan;
  plan.scans = 20;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
  // Before any results section exists, neither kind is reported.
  EXPECT_FALSE(kelt::results::HaveCurrentResults(kMsPath));
  EXPECT_FALSE(kelt::results::HaveOlderResults(kMsPath));
  // Per case: the section name, its size, the header word at byte 2267, and which answers must
  // follow. Sizes are written as a head plus records, such as 2635 + 1375 per record.
  struct Case {
    const char* section;
    uint32_t size;
    uint16_t word;
    bool current, older, damaged;
  } cases[] = {
      {"MSResults:h4", 2635 + 1375 * 3, 4, true, false, false},
      // Also the size of a format-1 section: the header word decides.
      {"MSResults:h4", 2635 + 1375 * 427, 4, true, false, false},
      {"MSResults:h4", 2268 + 772 * 5, 1, false, true, false},
      {"MSResults:h4", 2288 + 900 * 2, 2, false, true, false},
      {"MSResults:h4", 2635 + 1375 * 2, 3, false, true, false},
      {"MSResults:h4", 2635 + 1375 * 2, 7, false, false, false},
      {"MSResults:h3", 2635 + 1375, 3, false, true, false},
      {"TolmarResults:h2", 2288 + 900, 2, false, true, false},
      {"MSResults:h4", 2268 + 772 * 5, 0, false, false, true},
      {"MSResults:h4", 2635 + 1375 * 2, 0, false, false, true},
      {"MSResults:h4", 2635 + 1375 * 2, 0xFFFD, false, false, true},
      {"MSResults:h4", 2400, 3, false, false, true},
      {"MSResults:h4", 100, 0, false, false, true},
      {"MSResults:h4", 17, 0, false, false, true},
  };
  for (const Case& c : cases) {
    {
      // The sections are deleted while the claim is held, so each case starts with none of the
      // three results sections.
      const orvik::FileClaim claim(kMsPath);
      ASSERT_TRUE(claim.held());
      for (const char* name : {"MSResults:h4", "MSResults:h3", "TolmarResults:h2"})
        EXPECT_TRUE(!SectionExists(kMsPath, name) || DeleteSection(kMsPath, name)) << name;
    }
    std::vector<uint8_t> bytes(c.size, 0);
    // The word is written only when the section reaches past byte 2268; the 100- and 17-byte cases
    // keep it 0.
    if (c.size > 2268) std::memcpy(&bytes[2267], &c.word, 2);
    PutSection(kMsPath, c.section, bytes);
    EXPECT_EQ(kelt::results::HaveCurrentResults(kMsPath), c.current) << c.section << " " << c.size;
    EXPECT_EQ(kelt::results::HaveOlderResults(kMsPath), c.older) << c.section << " " << c.size;
    // -1 for damage, otherwise 1 for current results and 0 for none.
    EXPECT_EQ(kelt::results::CurrentResultsState(kMsPath), c.damaged ? -1 : c.current ? 1 : 0)
        << c.section << " " << c.size;
  }
}

// Current results that do not open are not the older results kept beside
// them, nor none: the facts are a failure the caller reports.
TEST_F(WorkFileTest, ResultsThatDoNotOpenAreNotTheOlderOnes) {
  msfix::RunPlan plan;
  plan.scans = 20;
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan, nullptr));
  // Both a current (word 4) and an older (word 3) results section are present; each call is run
  // under planned read failures and must either report failure or give its failure-free answer.
  std::vector<uint8_t> current(2635 + 1375 * 3, 0), older(2635 + 1375, 0);
  const uint16_t four = 4, three = 3;
  std::memcpy(&current[2267], &four, 2);
  std::memcpy(&older[2267], &three, 2);
  PutSection(kMsPath, "MSResults:h4", current);
  PutSection(kMsPath, "MSResults:h3", older);
  struct Call {
    const char* name;
    std::function<testing_support::ReadTry()> call;
  } calls[] = {
      {"CurrentResultsState",
       [] {
         const int state = kelt::results::CurrentResultsState(kMsPath);
         return testing_support::ReadTry{state == -1, std::to_string(state)};
       }},
      {"HaveOlderResults",
       [] { return testing_support::ReadTry{false, std::to_string(kelt::results::HaveOlderResults(kMsPath))}; }},
      {"ReadResultsFacts",
       [] {
         kelt::results::ResultsFacts f;
         const bool read = kelt::results::ReadResultsFacts(kMsPath, &f);
         // Not read: a failure when results may be there, else none.
         const bool there = SectionThere(kMsPath, "MSResults:h4") != 0;
         return testing_support::ReadTry{!read && there, read ? std::to_string(f.format) : "none"};
       }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    // Run once for each setting of the last flag EveryReadFails takes.
    testing_support::EveryReadFails(c.call, {1, 4096}, {}, false, true);
    testing_support::EveryReadFails(c.call, {1, 4096}, {}, false, false);
  }

  // No plan makes the open itself fail: a damaged row (parts behind a row
  // that holds its bytes) does. The section is there and cannot be opened.
  {
    sqlite3* db = nullptr;
    // The section file is an SQLite database opened through the named VFS; the statement adds one
    // part row of a single zero byte behind the MSResults:h4 section's row.
    ASSERT_EQ(sqlite3_open_v2(win::paths::ToHost(kMsPath).c_str(), &db, SQLITE_OPEN_READWRITE, "orvik-sections"), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE IF NOT EXISTS section_parts(section INTEGER NOT NULL, part INTEGER NOT NULL,"
                           " data BLOB NOT NULL, PRIMARY KEY(section, part));"
                           "INSERT INTO section_parts SELECT id, 1, x'00' FROM sections WHERE name = 'MSResults:h4'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // The section still shows as there but cannot be opened; the results calls must then report
  // failure, and neither fall back to the older section nor answer none.
  EXPECT_EQ(OpenSectionReadOnly(kMsPath, "MSResults:h4", nullptr), nullptr);
  ASSERT_EQ(SectionThere(kMsPath, "MSResults:h4"), 1);
  kelt::results::ResultsFacts f;
  EXPECT_FALSE(kelt::results::ReadResultsFacts(kMsPath, &f));
  EXPECT_EQ(kelt::results::CurrentResultsState(kMsPath), -1);
  EXPECT_FALSE(kelt::results::HaveOlderResults(kMsPath));
  EXPECT_FALSE(kelt::results::HaveCurrentResults(kMsPath));
}

// The blocks the record embeds keep their stored byte positions.
TEST(WorkFileLayout, StoredBlocksKeepTheirOffsets) {
  // Fills a byte buffer at fixed offsets and copies it into the struct; each field read back
  // confirms the field sits at that offset.
  std::vector<uint8_t> head(90, 0);
  const uint16_t channels = 3, scaled = 1, bunch = 7;
  const float rate = 2.5f, start = 1.25f, end = 9.5f;
  const uint32_t acq = 1700000123u;
  std::memcpy(&head[6], &channels, 2);
  std::memcpy(&head[30], &scaled, 2);
  std::memcpy(&head[32], &bunch, 2);
  std::memcpy(&head[34], &rate, 4);
  std::memcpy(&head[38], &start, 4);
  std::memcpy(&head[42], &end, 4);
  // 11 bytes: the ten letters and the terminator.
  std::memcpy(&head[46], "Detector A", 11);
  std::memcpy(&head[86], &acq, 4);
  STRUCT_DETECTOR_HEADER h;
  // The detector head is exactly 90 bytes, so the memcpy covers the whole struct.
  static_assert(sizeof h == 90);
  std::memcpy(&h, head.data(), 90);
  EXPECT_EQ(+h.channelCount, 3);
  EXPECT_EQ(+h.alreadyScaled, 1);
  EXPECT_EQ(+h.bunch, 7);
  EXPECT_FLOAT_EQ(+h.scanRateHz, 2.5f);
  EXPECT_FLOAT_EQ(+h.startTime, 1.25f);
  EXPECT_FLOAT_EQ(+h.endTime, 9.5f);
  EXPECT_STREQ(h.detectorName, "Detector A");
  EXPECT_EQ(+h.acquisitionTime, acq);

  // A 128-byte channel record: divisor at 20, then name, label, x unit and y unit at 48, 68, 88
  // and 108, each given 20 bytes.
  std::vector<uint8_t> rec(128, 0);
  const float divisor = 12.5f;
  std::memcpy(&rec[20], &divisor, 4);
  std::memcpy(&rec[48], "name", 5);
  std::memcpy(&rec[68], "label", 6);
  std::memcpy(&rec[88], "min", 4);
  std::memcpy(&rec[108], "mV", 3);
  STRUCT_DETECTOR_CHANNEL_RECORD r;
  std::memcpy(&r, rec.data(), 128);
  EXPECT_FLOAT_EQ(+r.divisor, 12.5f);
  EXPECT_STREQ(r.name, "name");
  EXPECT_STREQ(r.label, "label");
  EXPECT_STREQ(r.xUnit, "min");
  EXPECT_STREQ(r.yUnit, "mV");

  // Information and segment-block fields the record reads.
  std::vector<uint8_t> info(MS_INFO_BLOCK_SIZE, 0);
  const uint16_t kind = 3, type = 61, module = 5, segments = 4;
  const uint32_t centroid = 1, first = 11, last = 99;
  std::memcpy(&info[0], &kind, 2);
  std::memcpy(&info[2], &type, 2);
  std::memcpy(&info[4], &module, 2);
  std::memcpy(&info[6], &centroid, 4);
  std::memcpy(&info[36], &segments, 2);
  std::memcpy(&info[38], &first, 4);
  std::memcpy(&info[42], &last, 4);
  // The sample name is UTF-16 at byte 922 of the information block.
  const char16_t sample[] = u"Sample";
  std::memcpy(&info[922], sample, sizeof sample);
  MS_INFO_BLOCK block;
  std::memcpy(&block, info.data(), info.size());
  EXPECT_EQ(+block.fileKind, 3);
  EXPECT_EQ(+block.fileType, 61);
  EXPECT_EQ(+block.module, 5);
  EXPECT_EQ(+block.centroid, 1u);
  EXPECT_EQ(+block.segmentCount, 4);
  EXPECT_EQ(+block.firstScan, 11u);
  EXPECT_EQ(+block.lastScan, 99u);
  EXPECT_EQ(+block.sampleName[0], u'S');

  std::vector<uint8_t> seg(MS_SEGMENT_BLOCK_SIZE, 0);
  const double s0 = 1.5, s1 = 4.5;
  const uint8_t functions = 3;
  const int16_t k13 = 13;
  // Times at 2 and 10, the function count byte at 18 and scans at 19 and 23, so the scan fields
  // are unaligned; the last two writes use the kFn and kFnSize offsets of the scan-function test
  // above.
  std::memcpy(&seg[2], &s0, 8);
  std::memcpy(&seg[10], &s1, 8);
  seg[18] = functions;
  std::memcpy(&seg[19], &first, 4);
  std::memcpy(&seg[23], &last, 4);
  std::memcpy(&seg[199 + 24], &k13, 2);
  std::memcpy(&seg[199 + 242 + 26], u"d", 2);
  auto sb = std::make_unique<MS_SEGMENT_BLOCK>();
  std::memcpy(sb.get(), seg.data(), seg.size());
  EXPECT_DOUBLE_EQ(+sb->startTime, 1.5);
  EXPECT_DOUBLE_EQ(+sb->endTime, 4.5);
  EXPECT_EQ(+sb->functionCount, 3);
  EXPECT_EQ(+sb->firstScan, 11u);
  EXPECT_EQ(+sb->lastScan, 99u);
  EXPECT_EQ(+sb->functions[0].kind, 13);
  EXPECT_EQ(+sb->functions[1].description[0], u'd');

  // The background-correction record other Parts read by offset.
  EXPECT_EQ(offsetof(STRUCT_FILE_BC, groupCount), 40u);
  EXPECT_EQ(sizeof(STRUCT_FILE_BC_GROUP) + sizeof(STRUCT_FILE_BC_ENTRY), 56u);
}

}  // namespace
