// Acquisition records of a data file and the texts written from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "pomsel/pomsel.h"
#include "testing/read_failure_sweep.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace {
// Writers and readers take the module id before the address, while the text writers take the
// address first; both orders use these two values so the tables they write and read match.
constexpr uint16_t kId = 0x14, kAddress = 1;

// What a writer put into a stream.
template <class Write>
std::string Captured(Write write, BOOL* result = nullptr) {
  // A temporary stream collects the writer's output, and ftell after the write gives the byte
  // count to read back after rewinding. The result is stored only when the caller passes a place
  // for it.
  FILE* f = std::tmpfile();
  BOOL r = write(f);
  if (result) *result = r;
  std::string text(size_t(std::ftell(f)), '\0');
  std::rewind(f);
  size_t n = std::fread(text.data(), 1, text.size(), f);
  text.resize(n);
  std::fclose(f);
  return text;
}
}  // namespace

class DataFileRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pomsel-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("KELT_ROOT", root_.c_str(), 1);
    win::paths::ResetRoot();
    ASSERT_TRUE(CreateSectionFileAtPath(file_, 0, 0, 1));
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Writes two segments and the three scan functions they name: segment 1 (3 to 12.5 min, profile)
  // owns channels 1 and 2, and segment 2 (centroid) owns channel 1. The function lines of the
  // segment texts come from these scan-function records.
  void WriteMethod() {
    DF_METHOD_SEGMENT s[2] = {};
    s[0] = {1, 3.0, 12.5, 2, 0, "EI+", "Volatiles", 0.5, 0.02, 35.0, 350.0, {}};
    s[1] = {2, 12.5, 25.0, 1, 1, "EI+", "", 0.3, 0.02, 50.0, 550.0, {}};
    ASSERT_TRUE(WriteMethodSegments(file_, kId, kAddress, s, 2));
    DF_SCAN_FUNCTION f[3] = {{1, 1, "Full Scan", "Full scan 35-350"},
                             {1, 2, "SIM 91", "SIM 91, 92"},
                             {2, 1, "Full Scan", "Full scan 50-550"}};
    ASSERT_TRUE(WriteScanFunctions(file_, kId, kAddress, f, 3));
  }

  const char* file_ = "C:\\TEMP\\run1.kms";
  std::string root_;
};

TEST_F(DataFileRecords, MethodSegmentTexts) {
  BOOL ok = TRUE;
  // Before anything is written there are no segments, so the text is empty and the writer answers
  // FALSE.
  EXPECT_EQ(Captured([&](FILE* f) { return WriteMethodSegmentText(f, file_, kAddress, kId, 2, 1); }, &ok), "");
  EXPECT_FALSE(ok);
  WriteMethod();
  std::string one = Captured(
      [&](FILE* f) { return WriteMethodSegmentLogText(f, file_, kAddress, kId, 1, 1, 1); }, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(one,
            "Segment 1: 3.000 to 12.500 min, EI+, 2 scan functions, profile data\r\n"
            "  Scan time: 0.500 s, inter-scan delay: 0.020 s\r\n"
            "  Mass range: 35.0 to 350.0\r\n"
            "  Description: Volatiles\r\n"
            "  Function 1: Full Scan (Full scan 35-350)\r\n"
            "  Function 2: SIM 91 (SIM 91, 92)\r\n");
  std::string all = Captured([&](FILE* f) { return WriteMethodSegmentText(f, file_, kAddress, kId, 2, 1); });
  // rfind at position 0 is a starts-with test: the full text opens with the segment count line.
  EXPECT_EQ(all.rfind("MS Method: 2 segments\r\n", 0), 0u);
  EXPECT_NE(all.find("Segment 2: 12.500 to 25.000 min, EI+, 1 scan function, centroid data\r\n"),
            std::string::npos);
  // Segment 3 does not exist, so the log text is empty.
  EXPECT_EQ(Captured([&](FILE* f) { return WriteMethodSegmentLogText(f, file_, kAddress, kId, 3, 1, 1); }), "");

  DF_SCAN_FUNCTION_LIST* list = GetScanFunctionList(file_, kId, kAddress);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 3);
  EXPECT_STREQ(list->items[1].shortName, "SIM 91");
  // The unary plus promotes the uint16_t field to int, so the comparison and any failure message
  // show a number.
  EXPECT_EQ(+list->items[2].segment, 2);
  FreeScanFunctionList(list);
  // Address 9 has no scan-function table, so no block is returned.
  EXPECT_EQ(GetScanFunctionList(file_, kId, 9), nullptr);
}

TEST_F(DataFileRecords, AttributesEventLogSamplePrepAndNotes) {
  DF_MODULE_ATTRIBUTE a[3] = {{"Source", "Source Temperature", "230 C"},
                              {"Source", "Electron Energy", "70 eV"},
                              {"Analyzer", "Quad Temperature", "150 C"}};
  ASSERT_TRUE(WriteModuleAttributes(file_, kId, kAddress, a, 3));
  std::string plain = Captured([&](FILE* f) { return WriteModuleAttributesText(f, file_, kAddress, kId); });
  // Names are padded to 32 columns: "Source Temperature" (18 characters) plus 14 spaces, then "230
  // C" (5), then CRLF (2), gives the 39 characters compared.
  EXPECT_EQ(plain.substr(0, 39), "Source Temperature              230 C\r\n");
  std::string grouped = Captured([&](FILE* f) { return WriteModuleAttributesTextEx(f, file_, kAddress, kId); });
  // The grouped form opens with the first group's header, and each later group header follows a
  // line break.
  EXPECT_EQ(grouped.rfind("[Source]\r\n", 0), 0u);
  EXPECT_NE(grouped.find("\r\n[Analyzer]\r\n"), std::string::npos);

  // Time is in 1/10000 minute, so 125000 is 12.5000 min. Kind 1 prints as Warning.
  DF_EVENT_LOG_ENTRY e[2] = {{0, 0, "Run started"}, {125000, 1, "Source pressure high"}};
  ASSERT_TRUE(WriteEventLog(file_, kId, kAddress, e, 2));
  EXPECT_EQ(Captured([&](FILE* f) { return WriteEventLogText(f, file_, kAddress, kId); }),
            "   0.0000 min  Info     Run started\r\n"
            "  12.5000 min  Warning  Source pressure high\r\n");

  EXPECT_EQ(Captured([&](FILE* f) { return WriteSamplePrepText(f, file_); }), "");
  ASSERT_TRUE(WriteSamplePrep(file_, kId, kAddress, "Extracted with hexane.\nConcentrated to 1 mL."));
  // Bare \n line ends are written as CRLF, and the last line gets one added.
  EXPECT_EQ(Captured([&](FILE* f) { return WriteSamplePrepText(f, file_); }),
            "Extracted with hexane.\r\nConcentrated to 1 mL.\r\n");

  EXPECT_EQ(GetNotesLength(file_), 0);
  ASSERT_TRUE(WriteNotes(file_, "Use the new column."));
  // "Use the new column." is 19 characters, so the buffer below holds the text with no terminator.
  // That is why it is compared through an explicit-length string.
  ASSERT_EQ(GetNotesLength(file_), 19);
  char notes[19];
  ASSERT_TRUE(ReadNotes(file_, notes, sizeof notes));
  EXPECT_EQ(std::string(notes, 19), "Use the new column.");
}

TEST_F(DataFileRecords, AcquisitionFactsAndProcessingRecord) {
  // Segment 1, function 0, kind 1 (fixed width), width 600 in 1/1000 mass unit, which is 0.6. No
  // values are stored for segment 2.
  DF_HALF_HEIGHT h{1, 0, 1, 600, 0, 0};
  ASSERT_TRUE(WriteHalfHeights(file_, kId, kAddress, &h, 1));
  uint16_t kind = 0, mass = 0;
  uint32_t width = 0, resolution = 0;
  ASSERT_TRUE(GetHalfHeightInfo(file_, kAddress, kId, 1, 0, &kind, &width, &mass, &resolution));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(width, 600u);
  EXPECT_FALSE(GetHalfHeightInfo(file_, kAddress, kId, 2, 0, &kind, &width, &mass, &resolution));

  DF_CENTROID_PARAMS c{};
  c.segment = 2;
  c.channel = 1;
  c.peakWidth = 0.6;
  ASSERT_TRUE(WriteCentroidParams(file_, &c, 1));
  DF_CENTROID_PARAMS back{};
  // Channel 0 asks for the segment's first channel, which matches the record written with channel
  // 1. Segment 1 has no record.
  ASSERT_TRUE(ReadCentroidParams(file_, 2, 0, &back));
  EXPECT_EQ(+back.peakWidth, 0.6);
  EXPECT_FALSE(ReadCentroidParams(file_, 1, 0, &back));

  EXPECT_EQ(GetSegmentDataKind(file_, 1), -1);
  // Arguments after the path are instrument, format, segment and mode. Segment 1 is set twice, and
  // the later value 0 is what the reader answers.
  ASSERT_TRUE(SetSegmentDataKind(file_, kId, 1, 1, 1));
  ASSERT_TRUE(SetSegmentDataKind(file_, kId, 1, 2, 0));
  ASSERT_TRUE(SetSegmentDataKind(file_, kId, 1, 1, 0));
  EXPECT_EQ(GetSegmentDataKind(file_, 1), 0);
  // Segments are 1-based, so segment 0 is refused.
  EXPECT_FALSE(SetSegmentDataKind(file_, kId, 1, 0, 1));

  DF_INJECTION_INFO inj{};
  std::snprintf(inj.rack, sizeof inj.rack, "Rack A");
  inj.vial = 12;
  ASSERT_TRUE(DF_WriteInjectionInfo(file_, &inj));
  DF_INJECTION_INFO ib{};
  ASSERT_TRUE(DF_GetInjectionInfo(file_, &ib));
  EXPECT_STREQ(ib.rack, "Rack A");

  float factor = 1.0f;
  EXPECT_FALSE(DF_GetAirFlowScaleFactor(file_, kId, kAddress, &factor));
  DF_AIR_FLOW air{1.25f, 0.5f, 10.0f};
  ASSERT_TRUE(WriteAirFlow(file_, kId, kAddress, &air));
  ASSERT_TRUE(DF_GetAirFlowScaleFactor(file_, kId, kAddress, &factor));
  EXPECT_EQ(factor, 1.25f);
  // The table there and not read is no run without one (a copy whose
  // tables no reader holds yet, so that the read is made).
  const char* copy = "C:\\TEMP\\air.kms";
  ASSERT_TRUE(CopyFileA(file_, copy, FALSE));
  // Only the first read of the copy fails. The Ex reader then answers -1 and leaves the caller's
  // factor as it was. Once the plan is cleared, the same copy reads the stored 1.25.
  win::faults::PlanReadFailure(0, 1);
  factor = 1.0f;
  const int32_t unread = DF_GetAirFlowScaleFactorEx(copy, kId, kAddress, &factor);
  win::faults::PlanReadFailure(0);
  EXPECT_EQ(unread, -1);
  EXPECT_EQ(factor, 1.0f);
  EXPECT_EQ(DF_GetAirFlowScaleFactorEx(copy, kId, kAddress, &factor), 1);

  // Global parameters round-trip through a created table and a reopened one under the same tag
  // "1".
  HDHTABLE g = DF_MSCreateGlobalParams(file_, kId, kAddress, "1");
  STRUCT_DH_GLOBAL_PARAMS gp;
  InitGlobalParams(&gp);
  gp.peakWidthTenths = 45;
  ASSERT_TRUE(DF_MSWriteGlobalParams(g, &gp));
  EXPECT_TRUE(CloseSection(g));
  g = DF_MSOpenGlobalParams(file_, kId, kAddress, "1");
  STRUCT_DH_GLOBAL_PARAMS gb;
  ASSERT_TRUE(DF_MSReadGlobalParams(g, &gb));
  EXPECT_EQ(+gb.peakWidthTenths, 45);
  EXPECT_TRUE(CloseSection(g));

  HDHTABLE log = CreateRecalcLog(file_, kId, kAddress, "1");
  STRUCT_RECALC_ENTRY r{};
  // Two entries are appended with sequence 0 and 1. The reader answers the later one, whose method
  // path names M1.
  for (int16_t i = 0; i < 2; ++i) {
    r.sequence = i;
    r.processedTime = 1700000000u + uint32_t(i);
    std::snprintf(r.methodPath, sizeof r.methodPath, "C:\\METHODS\\M%d.MTH", i);
    ASSERT_TRUE(AppendDHRecord(log, &r));
  }
  EXPECT_TRUE(CloseSection(log));
  HDHTABLE rec = DF_OpenDataFileRecord(file_, kId, kAddress, "1");
  ASSERT_NE(rec, nullptr);
  char out[sizeof(STRUCT_RECALC_ENTRY)];
  // The entry is read into raw bytes, so the method path is checked at its byte offset 395 as the
  // header gives it.
  ASSERT_TRUE(DF_ReadDataFileRecord(rec, reinterpret_cast<STRUCT_RECALC_ENTRY*>(out)));
  EXPECT_STREQ(out + 395, "C:\\METHODS\\M1.MTH");  // the latest processing
  EXPECT_TRUE(CloseSection(rec));
  // No record table exists under tag "2".
  EXPECT_EQ(DF_OpenDataFileRecord(file_, kId, kAddress, "2"), nullptr);
}

// A data file with the table, one without, a raw MS file (no sections: its
// functions come from elsewhere), no file, and one whose reads fail: only
// the last is a failure, never taken as a file without the table.
TEST_F(DataFileRecords, ScanFunctionsThereNoneRawOrUnread) {
  WriteMethod();
  const char* bare = "C:\\TEMP\\bare.kms";
  ASSERT_TRUE(CreateSectionFileAtPath(bare, 0, 0, 1));
  const char* raw = "C:\\TEMP\\raw.ms";
  {
    FILE* f = std::fopen(win::paths::ToHost(raw).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 600 bytes of one filler value, with no section head, make a file that is not sectioned.
    const std::string bytes(600, '\x11');
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  // A sectioned file whose store behind the head is damaged: the store
  // cannot open it, so cannot tell what it holds.
  const char* damaged = "C:\\TEMP\\damaged.kms";
  ASSERT_TRUE(CopyFileA(file_, damaged, TRUE));
  {
    FILE* f = std::fopen(win::paths::ToHost(damaged).c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const std::string zeros(100, '\0');
    // Zeros written at offset 4096 spoil the store behind the head. The copy is made beforehand
    // with the failIfExists flag set.
    ASSERT_EQ(std::fseek(f, 4096, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), f), zeros.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  char name[80];
  // The section name under which SectionThere looks for the scan-function table.
  ASSERT_TRUE(BuildDataSectionName(name, "ScanFunctions", kId, kAddress, "1"));
  struct Case {
    const char* path;
    int64_t failAt;  // 0: no failure planned
    // there is SectionThere's answer (1 present, 0 absent, -1 unknown), read is
    // ReadScanFunctionList's result, and list is whether it returned a block.
    int32_t there;
    BOOL read;
    bool list;
  };
  const Case cases[] = {
      {file_, 0, 1, TRUE, true},  {bare, 0, 0, TRUE, false}, {raw, 0, 0, TRUE, false},
      {"C:\\TEMP\\none.kms", 0, 0, TRUE, false}, {damaged, 0, -1, FALSE, false},
      {file_, 1, 1, FALSE, false},  // the table's own read fails
      {bare, 1, 0, TRUE, false},    // nothing to read
      {raw, 1, -1, FALSE, false},   // its first bytes, which tell it from a sectioned file
  
  };
  int tries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " failing at read " + std::to_string(c.failAt));
    // A copy the readers have not seen, so that the planned read is made.
    std::string path = c.path;
    // Only existing files are copied. The missing path is used as given, and the raw copy keeps
    // its .ms ending.
    if (GetFileAttributesA(c.path) != INVALID_FILE_ATTRIBUTES) {
      path = "C:\\TEMP\\case" + std::to_string(++tries) + (c.path == raw ? ".ms" : ".kms");
      ASSERT_TRUE(CopyFileA(c.path, path.c_str(), TRUE));
    }
    // Both calls run under the same plan. The plan is cleared before the checks and the next case.
    win::faults::PlanReadFailure(0, c.failAt);
    const int32_t there = SectionThere(path.c_str(), name);
    DF_SCAN_FUNCTION_LIST* list = nullptr;
    const BOOL read = ReadScanFunctionList(path.c_str(), kId, kAddress, &list);
    win::faults::PlanReadFailure(0);
    EXPECT_EQ(there, c.there);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(list != nullptr, c.list);
    // Called for every case, including those that returned no block.
    FreeScanFunctionList(list);
  }
  // The texts from its other tables fail too, never written as none.
  BOOL ok = TRUE;
  // The damaged file's other tables cannot be told absent, so each DF_ writer answers -1 and
  // writes nothing.
  EXPECT_EQ(Captured([&](FILE* f) { return DF_WriteSegmentMethodText(f, damaged, kAddress, kId, 1); }, &ok), "");
  EXPECT_EQ(ok, -1);
  EXPECT_EQ(Captured([&](FILE* f) { return DF_WriteModuleAttributesText(f, damaged, kAddress, kId); }, &ok), "");
  EXPECT_EQ(ok, -1);
  EXPECT_EQ(Captured([&](FILE* f) { return DF_WriteEventLogText(f, damaged, kAddress, kId); }, &ok), "");
  EXPECT_EQ(ok, -1);
  EXPECT_EQ(GetNotesLength(damaged), -1);
  // The raw file has no sections, so it has no notes (0), unlike the damaged file (-1).
  EXPECT_EQ(GetNotesLength(raw), 0);
}

// A segment's data kind set while the table cannot be read fails, never
// rewriting the table with that segment alone.
TEST_F(DataFileRecords, SegmentDataKindsAreNeverRewrittenFromAFailedRead) {
  // Segments 1 and 2 are given mode 1. Segment 3 is set only on the copies.
  ASSERT_TRUE(SetSegmentDataKind(file_, kId, 1, 1, 1));
  ASSERT_TRUE(SetSegmentDataKind(file_, kId, 1, 2, 1));
  testing_support::FreshCopies fresh(file_, "C:\\TEMP\\kinds");
  const auto kinds = [&] {
    std::string text;
    // Reads segments 1 to 3, giving -1 for a segment with no kind set. For example, "1 1 0 " means
    // segment 3 was added beside the others.
    for (uint16_t s = 1; s <= 3; ++s) text += std::to_string(GetSegmentDataKind(fresh.c_str(), s)) + " ";
    return text;
  };
  // Each try works on a new copy, fails read number failAt, and counts the reads the set made.
  const auto set = [&](int64_t failAt) {
    fresh.Next();
    win::faults::PlanReadFailure(0, failAt);
    const BOOL done = SetSegmentDataKind(fresh.c_str(), kId, 1, 3, 0);
    const int64_t reads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0);
    return std::pair{done, reads};
  };
  // INT64_MAX is never reached, so nothing fails. total is the number of reads a whole set makes.
  const auto [wholeSet, total] = set(INT64_MAX);
  ASSERT_TRUE(wholeSet);
  ASSERT_GT(total, 0);
  ASSERT_EQ(kinds(), "1 1 0 ");
  int failures = 0;
  // Failing each read in turn, and one past the last, the set either completes or leaves segments
  // 1 and 2 with segment 3 unset. It never leaves segment 3 alone.
  for (int64_t n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
    const BOOL done = set(n).first;
    failures += done ? 0 : 1;
    EXPECT_EQ(kinds(), done ? "1 1 0 " : "1 1 -1 ");
  }
  // At least one planned failure must reach the set's own reads.
  EXPECT_GT(failures, 0);
}

// The acquisition records read three ways: found, none stored (for the key,
// or no table at all), or a table there that could not be read; never
// "none" for a table not read. Each reader is swept over every read it
// makes, on a copy the readers have not seen.
TEST_F(DataFileRecords, AcquisitionRecordsNotReadAreNoneOnlyInName) {
  WriteMethod();
  DF_HALF_HEIGHT h{1, 0, 1, 600, 0, 0};
  ASSERT_TRUE(WriteHalfHeights(file_, kId, kAddress, &h, 1));
  DF_CENTROID_PARAMS c{};
  c.segment = 2;
  c.channel = 1;
  c.peakWidth = 0.6;
  ASSERT_TRUE(WriteCentroidParams(file_, &c, 1));
  ASSERT_TRUE(SetSegmentDataKind(file_, kId, 1, 2, 1));
  ASSERT_TRUE(WriteNotes(file_, "Use the new column."));
  const char* bare = "C:\\TEMP\\bare.kms";
  ASSERT_TRUE(CreateSectionFileAtPath(bare, 0, 0, 1));
  using Reader = std::function<testing_support::ReadTry(const char*)>;
  // Each gives its answer and what it read; a -1 is the reported failure.
  const auto answer = [](int32_t read, const std::string& what) {
    // Output is the answer then what was read, or "-" when nothing was found or the read failed.
    return testing_support::ReadTry{read < 0, std::to_string(read) + " " + (read > 0 ? what : "-")};
  };
  struct Case {
    const char* name;
    Reader read;
    const char* whole;  // from the file as written
    const char* none;   // from a file without the table
  };
  const Case cases[] = {
      {"half heights",
       [&](const char* path) {
         std::string out;
         for (uint16_t segment = 1; segment <= 2; ++segment) {
           uint16_t kind = 0, mass = 0;
           uint32_t width = 0, resolution = 0;
           const int32_t read = GetHalfHeightInfoEx(path, kAddress, kId, segment, 0, &kind, &width, &mass, &resolution);
           // A failure on either segment is returned at once, dropping the first segment's output.
           if (read < 0) return answer(read, "");
           out += answer(read, std::to_string(kind) + "/" + std::to_string(width)).output + ";";
         }
         return testing_support::ReadTry{false, out};
       },
       "1 1/600;0 -;", "0 -;0 -;"},
      {"centroid parameters",
       [&](const char* path) {
         DF_CENTROID_PARAMS p{};
         const int32_t read = ReadCentroidParamsEx(path, 2, 0, &p);
         return answer(read, std::to_string(p.peakWidth));
       },
       "1 0.600000", "0 -"},
      {"segment data kind",
       [&](const char* path) {
         // The -7 start value shows whether the reader filled mode. It is ignored unless the
         // answer is 1.
         int32_t mode = -7;
         const int32_t read = GetSegmentDataKindEx(path, 2, &mode);
         return answer(read, std::to_string(mode));
       },
       "1 1", "0 -"},
      {"notes",
       [&](const char* path) {
         char notes[19] = {};
         const int32_t read = ReadNotesEx(path, notes, sizeof notes);
         return answer(read, std::string(notes, sizeof notes));
       },
       "1 Use the new column.", "0 -"},
      {"method segment text",
       [&](const char* path) {
         BOOL wrote = FALSE;
         const std::string text =
             Captured([&](FILE* f) { return DF_WriteMethodSegmentText(f, path, kAddress, kId, 2, 1); }, &wrote);
         if (wrote < 0) return testing_support::ReadTry{true, ""};
         return testing_support::ReadTry{false, std::to_string(wrote) + " " + std::to_string(text.size())};
       },
       "1 467", "0 0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The bare file, read with no failure planned, must give each reader's none form.
    EXPECT_EQ(k.read(bare).output, k.none);
    testing_support::FreshCopies fresh(file_, "C:\\TEMP\\acq");
    const std::string whole =
        testing_support::EveryReadFails([&] { return k.read(fresh.c_str()); }, {1, 4096, 65536}, [&] { fresh.Next(); });
    EXPECT_EQ(whole, k.whole);
  }
}
