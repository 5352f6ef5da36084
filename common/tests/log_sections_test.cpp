// The acquisition-log readers over logs written into fixture data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/log_sections.h"
#include "common/log_text_files.h"
#include "common/tests/log_test_files.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "testing/workstation_root.h"
#include "win/win_faults.h"

namespace {

// Test fixture with three helpers: open a work file, list the records the log reader now holds,
// and count the temporary log copies in the root's TEMP folder.
class LogSectionsTest : public WorkstationRootTest {
 protected:
  // Uses EXPECT rather than ASSERT so it can still return the pointer; the message names the path,
  // and callers that need the file assert non-null themselves.
  STRUCT_WORK_FILE* Open(const char* path) {
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path, 0);
    EXPECT_NE(wf, nullptr) << path;
    return wf;
  }
  // Takes the text of each record the reader now holds, in order; GetRecordText is given the
  // 64-byte buffer's size to bound its copy.
  static std::vector<std::string> Texts(const CReadLogSection& log) {
    std::vector<std::string> out;
    char text[64];
    for (int i = 0; i < log.GetCount(); ++i) {
      log.GetRecordText(i, text, sizeof text);
      out.push_back(text);
    }
    return out;
  }
  size_t TempFiles() const {
    size_t n = 0;
    // rfind with position 0 is a prefix test for "YYY"; each bool match adds 0 or 1 to the count.
    for (auto& e : std::filesystem::directory_iterator(Host("c/TEMP"))) n += e.path().filename().string().rfind("YYY", 0) == 0;
    return n;
  }
};

// A file type 23 log with two segments. Open copies the "LogFile" section to one temporary file,
// and Close removes it again.
TEST_F(LogSectionsTest, BlocksOfATypicalLog) {
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\log23.kms", 23, TwoSegmentLog()));
  STRUCT_WORK_FILE* wf = Open("C:\\Data\\log23.kms");
  ASSERT_NE(wf, nullptr);
  ASSERT_EQ(wf->hasLog, 1);
  CReadLogSection log;
  ASSERT_EQ(log.Open(wf), 1);
  EXPECT_EQ(TempFiles(), 1u);  // the "LogFile" copy

  struct Case {
    const char* what;
    std::function<BOOL()> read;
    std::vector<std::string> expected;
  };
  // Each case runs one reader and compares its whole record list. A block that is not there ("no
  // segment 3", "no tune of segment 1") still reads as success, but with an empty list.
  const std::vector<Case> cases = {
      {"file names", [&] { return log.ReadFileNames(); },
       {"File names", "  Method      C:\\METHODS\\VOC.MTH", "  Tune        C:\\TUNE\\ATUNE.U", "End"}},
      {"set points", [&] { return log.ReadSetPoints(); },
       {"Instrument set points", "  Source temperature   230", "End"}},
      {"segment 1", [&] { return log.ReadSegment(0); },
       {"Acquire segment #1", "Scan mode  Full scan", "IPM type  EI+", "Ionization control  Auto", "End"}},
      {"segment 2 after blanks", [&] { return log.ReadSegment(1); },
       {"Acquisition segment   2", "Scan mode  SIM", "IPM type  CI+", "Ionization control  Manual", "End"}},
      {"no segment 3", [&] { return log.ReadSegment(2); }, {}},
      {"IPM of segment 2", [&] { return log.ReadIPM(1); }, {"IPM file segment 2", "  Reagent gas  methane", "End"}},
      {"tune of segment 2", [&] { return log.ReadTune(1); }, {"Segment number (1-2)  2", "  Emission  35", "End"}},
      {"no tune of segment 1", [&] { return log.ReadTune(0); }, {}},
      {"GC blocks", [&] { return log.ReadGC(); },
       {"Oven program", "  40 C for 2 min", "End", "Injector", "  250 C", "End"}},
      {"user notes", [&] { return log.ReadUserLog(); },
       {"Notes", "  Well water.", "  Second vial.", "", "Injector", "  250 C", "", "", "After the end", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.read(), 1) << c.what;
    EXPECT_EQ(Texts(log), c.expected) << c.what;
  }
  // The blanked "End" keeps its bytes 62-63 only.
  ASSERT_EQ(log.ReadUserLog(), 1);
  // GetRecord gives the raw record bytes. Record 3 of the user log is the blanked "End", and its
  // first 62 bytes are all spaces.
  EXPECT_EQ(std::string(log.GetRecord(3), 62), std::string(62, ' '));

  // Segment blocks one after another, then none.
  for (const char* header : {"Acquire segment #1", "Acquisition segment   2"}) {
    // ReadNextSegment walks the segment blocks in file order. Past the last block it still returns
    // 1 but holds no records, and that empty read is how a caller finds the end.
    ASSERT_EQ(log.ReadNextSegment(), 1);
    ASSERT_GT(log.GetCount(), 0);
    EXPECT_EQ(Texts(log).front(), header);
  }
  EXPECT_EQ(log.ReadNextSegment(), 1);
  EXPECT_EQ(log.GetCount(), 0);

  log.Close();
  EXPECT_EQ(TempFiles(), 0u);
  FreeWorkFileStruct(wf);
}

TEST_F(LogSectionsTest, BlocksAcrossBufferBoundariesAndLongerThanOneBuffer) {
  // The 99 filler records put the segment header at index 99, the last record of the first read.
  // Its block of 152 records (header, 150 lines, End) therefore starts at a buffer's end and spans
  // more than one buffer.
  std::vector<std::string> lines(99, "filler");
  lines.push_back("Acquire segment #1");  // record 99: the last of the first read
  for (int i = 0; i < 150; ++i) lines.push_back("  line " + std::to_string(i));
  lines.push_back("End");
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\long.kms", 23, lines));
  STRUCT_WORK_FILE* wf = Open("C:\\Data\\long.kms");
  CReadLogSection log;
  ASSERT_EQ(log.Open(wf), 1);
  ASSERT_EQ(log.ReadSegment(0), 1);
  ASSERT_EQ(log.GetCount(), 152);
  auto texts = Texts(log);
  EXPECT_EQ(texts.front(), "Acquire segment #1");
  EXPECT_EQ(texts[151], "End");
  // Plain reads go on in 100-record steps.
  ASSERT_EQ(log.Open(wf), 1);
  int total = 0;
  for (;;) {
    ASSERT_EQ(log.ReadNext(), 1);
    if (log.GetCount() == 0) break;
    EXPECT_LE(log.GetCount(), 100);
    total += log.GetCount();
  }
  EXPECT_EQ(total, int(lines.size()));
  FreeWorkFileStruct(wf);
}

TEST_F(LogSectionsTest, GcBlocksStopAtFourHundredRecords) {
  std::vector<std::string> lines = {"title"};
  // A title and then 150 three-record GC blocks make 451 records. The GC read stops at exactly
  // 400, cutting the last block it takes short.
  for (int b = 0; b < 150; ++b) lines.insert(lines.end(), {"Oven", "  step", "End"});
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\gc.kms", 23, lines));
  STRUCT_WORK_FILE* wf = Open("C:\\Data\\gc.kms");
  CReadLogSection log;
  ASSERT_EQ(log.Open(wf), 1);
  ASSERT_EQ(log.ReadGC(), 1);
  EXPECT_EQ(log.GetCount(), 400);
  FreeWorkFileStruct(wf);
}

TEST_F(LogSectionsTest, LogsThatAreNotThere) {
  // A log of another file type, a file type 23 without a log, a raw file
  // without a log after its data.
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\t61.kms", 61, TwoSegmentLog()));
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\nolog.kms", 23, {}));
  ASSERT_TRUE(WriteLoggedRawFile("C:\\Data\\plain.raw", {}));
  // Open fails for each of these files. The other readers then fail too and hold no records,
  // rather than reading an empty log.
  for (const char* path : {"C:\\Data\\t61.kms", "C:\\Data\\nolog.kms", "C:\\Data\\plain.raw"}) {
    STRUCT_WORK_FILE* wf = Open(path);
    ASSERT_NE(wf, nullptr);
    CReadLogSection log;
    EXPECT_EQ(log.Open(wf), 0) << path;
    EXPECT_EQ(log.ReadSegment(0), 0) << path;
    EXPECT_EQ(log.GetRecord(0), nullptr);
    FreeWorkFileStruct(wf);
  }
  CReadLogSection log;
  // A null work file is refused, and no failed open leaves a temporary copy behind.
  EXPECT_EQ(log.Open(nullptr), 0);
  EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(LogSectionsTest, AnEmptyLogIsNotOpenedAndLeavesNoCopy) {
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\empty.kms", 23, TwoSegmentLog()));
  // The file still reports a log (hasLog is 1), but an empty LogFile section makes Open fail
  // before any copy is made.
  ASSERT_TRUE(PutSection("C:\\Data\\empty.kms", "LogFile", ""));  // the log, emptied
  STRUCT_WORK_FILE* wf = Open("C:\\Data\\empty.kms");
  ASSERT_NE(wf, nullptr);
  ASSERT_EQ(wf->hasLog, 1);
  CReadLogSection log;
  EXPECT_EQ(log.Open(wf), 0);
  EXPECT_EQ(TempFiles(), 0u);
  FreeWorkFileStruct(wf);
}

// A log cut off in the middle of a record, its last block without "End":
// the torn record is not read, the open block runs to the log's end.
TEST_F(LogSectionsTest, TornLogWithAnUnendedBlock) {
  const char* path = "C:\\Data\\torn.kms";
  ASSERT_TRUE(WriteLoggedDataFile(path, 23, {"x"}));
  // Six whole 64-byte records follow, then ten bytes that are too few to form a seventh.
  ASSERT_TRUE(PutSection(path, "LogFile",
                         LogRecords({"Acquisition log", "Acquire segment #1", "Scan mode  Full scan", "End",
                                     "Acquire segment #2", "Scan mode  SIM"}) +
                             std::string(10, 'z')));
  STRUCT_WORK_FILE* wf = Open(path);
  ASSERT_NE(wf, nullptr);
  CReadLogSection log;
  ASSERT_EQ(log.Open(wf), 1);
  ASSERT_EQ(log.ReadNext(), 1);
  EXPECT_EQ(log.GetCount(), 6);
  ASSERT_EQ(log.ReadNext(), 1);
  EXPECT_EQ(log.GetCount(), 0);  // the ten bytes left are no record
  ASSERT_EQ(log.ReadSegment(0), 1);
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"Acquire segment #1", "Scan mode  Full scan", "End"}));
  // Segment 2 has no "End", so its block runs to the last whole record and holds two records.
  ASSERT_EQ(log.ReadSegment(1), 1);
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"Acquire segment #2", "Scan mode  SIM"}));
  ASSERT_EQ(log.ReadSegment(2), 1);
  EXPECT_EQ(log.GetCount(), 0);
  // The log has no file-names block, so the read succeeds with nothing.
  ASSERT_EQ(log.ReadFileNames(), 1);
  EXPECT_EQ(log.GetCount(), 0);
  log.Close();
  EXPECT_EQ(TempFiles(), 0u);
  FreeWorkFileStruct(wf);
}

TEST_F(LogSectionsTest, RawFilesKeepTheirLogAfterTheScanData) {
  ASSERT_TRUE(WriteLoggedRawFile("C:\\Data\\logged.raw", TwoSegmentLog()));
  STRUCT_WORK_FILE* wf = Open("C:\\Data\\logged.raw");
  ASSERT_NE(wf, nullptr);
  // A raw file with a direct header keeps its log after the scan data. That log is read in place,
  // so the test expects no temporary copy.
  ASSERT_EQ(wf->directHeader, 1);
  CReadLogSection log;
  ASSERT_EQ(log.Open(wf), 1);
  ASSERT_EQ(log.ReadSetPoints(), 1);
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"Instrument set points", "  Source temperature   230", "End"}));
  EXPECT_EQ(TempFiles(), 0u);
  FreeWorkFileStruct(wf);
}

// A raw run whose scan data ends past 2 GiB: its log is read whole, by
// every reader of it, and the export writes every record.
TEST_F(LogSectionsTest, ARawRunsLogPast2GiBIsRead) {
  // The log is written once just below 2^31 and once past it. The 400 notes go in before the last
  // record, so the log outgrows a single buffer.
  constexpr uint64_t kPast = 2148215253ull;  // 2^31 + 1,731,605
  std::vector<std::string> lines = TwoSegmentLog();
  for (int i = 0; i < 400; ++i) lines.insert(lines.end() - 1, "  Note " + std::to_string(i));
  for (const uint64_t at : {uint64_t(2145232051ull), kPast}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(WriteRawFileWithLogAt("C:\\Data\\big.raw", lines, at));
    STRUCT_WORK_FILE* wf = Open("C:\\Data\\big.raw");
    ASSERT_NE(wf, nullptr);
    ASSERT_EQ(wf->directHeader, 1);
    CReadLogSection log;
    ASSERT_EQ(log.Open(wf), 1);
    ASSERT_EQ(log.ReadSetPoints(), 1);
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Instrument set points", "  Source temperature   230", "End"}));
    ASSERT_EQ(log.ReadSegment(1), 1);
    EXPECT_GT(log.GetCount(), 0);
    // Every record through the export.
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(KELT_WriteRunLogText(out, wf), 1);
    // The export's size is taken from ftell, and a failed ftell (-1) is clamped to 0 before the
    // text is read back.
    const long size = std::ftell(out);
    std::rewind(out);
    std::string text(size_t(std::max(size, 0L)), '\0');
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    EXPECT_NE(text.find("Note 0"), std::string::npos);
    EXPECT_NE(text.find("Note 399"), std::string::npos);
    EXPECT_NE(text.find("Source temperature   230"), std::string::npos);
    FreeWorkFileStruct(wf);
    // Deleted so that the next offset writes a new file.
    DeleteFileA("C:\\Data\\big.raw");
  }
}

TEST_F(LogSectionsTest, StarLineSectionsOfTheTripleQuadrupoleLog) {
  // These are file type 20 star-line sections. The lines before the first star line form "General
  // Information". A section's name is the text between its stars, keeping any trailing space, or
  // the rest of the line when no closing stars follow.
  const std::vector<std::string> lines = {"Instrument: TQ-1",      "Serial 42",
                                          "********** Acquisition Method **********", "  Scan MRM",
                                          "  Dwell 20 ms",         "******** Tune ********",
                                          "  Lens 1  5.0",         "******** Errors",
                                          "  none"};
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\trel.kms", 20, lines));
  STRUCT_WORK_FILE* wf = Open("C:\\Data\\trel.kms");
  CReadTrelLogSection trel;
  ASSERT_EQ(trel.Open(wf), 1);
  STRUCT_TREL_LOG_NAMES* list = trel.ReadListOfSections();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetBlockSize(list), uint32_t((list->count + 1) * 91 + 353));
  ASSERT_EQ(list->count, 4);
  EXPECT_STREQ(list->sections[0].name, "General Information");
  EXPECT_STREQ(list->sections[1].name, "Acquisition Method ");
  EXPECT_STREQ(list->sections[2].name, "Tune ");
  EXPECT_STREQ(list->sections[3].name, "Errors");
  const uint16_t counts[] = {2, 3, 2, 2};
  // Each count includes the section's own star line, and General Information has none, giving 2,
  // 3, 2 and 2. Together they cover all nine records, so the last section ends at 9 × 64 bytes.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(+list->sections[i].recordCount, counts[i]) << i;
  EXPECT_EQ(+list->sections[3].endOffset, lines.size() * 64);

  ASSERT_EQ(trel.OpenSection(list, 1), 3);
  char line[TREL_LOG_LINE_SIZE];
  std::vector<std::string> got;
  while (trel.GetNextSectionLine(line)) got.push_back(line);
  ASSERT_EQ(got.size(), 3u);
  // Section 1 yields its star line and both of its lines. Each comes back padded with spaces to 60
  // characters ("  Dwell 20 ms" is 13 characters plus 47 spaces).
  EXPECT_EQ(got[2], "  Dwell 20 ms" + std::string(47, ' '));
  EXPECT_EQ(trel.GetNextSectionLine(line), 0);
  // Once a section is used up, the call returns 0 and leaves an empty string in the buffer.
  EXPECT_STREQ(line, "");
  // Sections are numbered 0 to 3, so 4 is out of range, like a null list.
  EXPECT_EQ(trel.OpenSection(list, 4), 0);
  EXPECT_EQ(trel.OpenSection(nullptr, 0), 0);
  FreeBlock(list);
  FreeWorkFileStruct(wf);
}

// A read of the log that fails, wherever it falls (the sections' list, a
// section's start or a line past the first buffer), fails the export: it
// never passes for the end of a section.
TEST_F(LogSectionsTest, TheStarLineLogExportFailsOnAFailedRead) {
  std::vector<std::string> lines = {"Instrument: TQ-1", "********** Acquisition Method **********"};
  // Three buffers' worth of transition lines make the section span several buffers. That lets a
  // planned failure fall on a line read past the first buffer.
  for (int i = 0; i < 3 * LOG_BUFFER_RECORDS; ++i) lines.push_back("  Transition " + std::to_string(i));
  lines.push_back("******** Errors");
  lines.push_back("  none");
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\trel.kms", 20, lines));
  STRUCT_WORK_FILE* wf = Open("C:\\Data\\trel.kms");
  ASSERT_NE(wf, nullptr);
  struct Lift {
    // The destructor clears the planned failure on every way out, including failed ASSERTs, so
    // later tests read normally.
    ~Lift() { win::faults::PlanReadFailure(0); }
  } lift;
  // Plans the failAt-th read to fail, runs the export and returns its result along with the
  // written text. It returns -1 when no temporary file can be had.
  const auto exported = [&](int64_t failAt, std::string* text) {
    FILE* out = std::tmpfile();
    if (!out) return -1;
    win::faults::PlanReadFailure(0, failAt);
    const BOOL ok = KELT_WriteTrelLogText(out, wf);
    const long size = std::ftell(out);
    std::rewind(out);
    text->assign(size_t(std::max(size, 0L)), '\0');
    if (std::fread(text->data(), 1, text->size(), out) != text->size()) text->clear();
    std::fclose(out);
    return int(ok);
  };
  std::string whole;
  // INT64_MAX plans no failure. The read count this export makes then bounds the sweep below.
  ASSERT_EQ(exported(INT64_MAX, &whole), 1);
  const int64_t reads = win::faults::CountsSoFar().reads;
  ASSERT_GE(reads, 4);  // the list's two passes, then the sections' buffers
  EXPECT_NE(whole.find("Transition " + std::to_string(3 * LOG_BUFFER_RECORDS - 1)), std::string::npos);
  EXPECT_NE(whole.find("  none"), std::string::npos);
  for (int64_t n = 1; n <= reads; ++n) {
    SCOPED_TRACE(n);
    std::string text;
    EXPECT_EQ(exported(n, &text), 0);
  }
  std::string again;
  // A failure planned one past the last read never happens. The export then matches the
  // failure-free text, which shows the count covered every read.
  EXPECT_EQ(exported(reads + 1, &again), 1);
  EXPECT_EQ(again, whole);
  FreeWorkFileStruct(wf);
}

TEST_F(LogSectionsTest, TrelLogNeedsALog) {
  ASSERT_TRUE(WriteLoggedDataFile("C:\\Data\\none.kms", 20, {}));
  STRUCT_WORK_FILE* wf = Open("C:\\Data\\none.kms");
  CReadTrelLogSection trel;
  // A type 20 file without a log fails to open, and an unopened reader gives no section list.
  EXPECT_EQ(trel.Open(wf), 0);
  EXPECT_EQ(trel.ReadListOfSections(), nullptr);
  FreeWorkFileStruct(wf);
}

}  // namespace
