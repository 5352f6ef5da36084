// Readers of a run's stored data under a planned read failure: at every
// read of a whole call that can fail, the call gives exactly what it gives
// without the failure, or says it failed; never less data as if it were
// all there is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/data_file_descriptions.h"
#include "common/data_points.h"
#include "common/log_text_files.h"
#include "common/plot_titles.h"
#include "common/report_fields.h"
#include "common/segment_plots.h"
#include "common/tests/kelt_test_root.h"
#include "common/work_file.h"
#include "fixtures/dh_method_fixture.h"
#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "tevrin32/tevrin32.h"
#include "testing/section_bytes.h"
#include "testing/archived_versions.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"

namespace {

// What one call gave: failed, or its output as bytes to compare.
struct ReadOutcome {
  bool failed = false;
  std::string output;
  std::string file;  // a file whose bytes are the output, read once the plan is off
};

std::string FileBytes(const std::string& path) {
  std::string out;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<none>";
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  CloseReadHandle(h);
  return out;
}

// Puts the bytes a call's output file holds before it, so that a failed
// call can be seen to leave them.
void PutFileBytes(const char* path, const std::string& bytes) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  const bool written =
      h != INVALID_HANDLE_VALUE && WriteFile(h, bytes.data(), DWORD(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
  EXPECT_TRUE(h != INVALID_HANDLE_VALUE && CloseHandle(h) && written);
}

class FailedWorkFileReads : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    ASSERT_TRUE(CreateDirectoryA("C:\\Data", nullptr));
    msfix::RunPlan plan;
    plan.scans = 450;
    plan.segments = {{1.0, 1, ""}, {1.0, 2, ""}, {1.0, 3, ""}};
    ASSERT_TRUE(msfix::WriteMsDataFile(path_, plan, &truth_));
    // A processed run with its acquisition records (segments, functions).
    msfix::DHTruth dh;
    ASSERT_TRUE(msfix::WriteProcessedDataFile(processed_, "C:\\Data\\proc.mth", msfix::DHPlan{}, &dh));
  }
  void TearDown() override {
    win::faults::PlanReadFailure(0);
    KeltRootTest::TearDown();
  }

  // The call at every read up to the failure-free reads + 1, and under
  // byte limits: each outcome is the failure-free one or a failure.
  // With kept, a failure leaves the output file holding kept.
  void EveryRead(const std::string& source, const std::function<ReadOutcome(const std::string&)>& read,
                 const std::string* kept = nullptr) {
    // Each run reads a copy of its own, made before the failure is planned:
    // the readers keep what they read of a file they saw before.
    const auto call = [&] {
      const std::string copy = "C:\\Data\\copy.kms";
      DeleteFileA(copy.c_str());
      if (!CopyFileA(source.c_str(), copy.c_str(), FALSE)) return ReadOutcome{true, "copy", ""};
      const int64_t at = planAt_;
      const uint64_t past = planPast_;
      win::faults::PlanReadFailure(past, at);
      ReadOutcome o = read(copy);
      lastReads_ = win::faults::CountsSoFar().reads;
      win::faults::PlanReadFailure(0);
      if (!o.file.empty()) o.output = FileBytes(o.file);
      return o;
    };
    planPast_ = 0;
    planAt_ = INT64_MAX;  // counted, never failing
    const ReadOutcome whole = call();
    const int64_t reads = lastReads_;
    ASSERT_FALSE(whole.failed);
    ASSERT_GT(reads, 0);
    int failures = 0;
    for (int64_t n = 1; n <= reads + 1; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
      planPast_ = 0;
      planAt_ = n;
      const ReadOutcome o = call();
      if (o.failed) {
        ++failures;
        if (kept) {
          EXPECT_EQ(o.output, *kept) << "a failed call changed its output file";
        }
      } else {
        EXPECT_TRUE(o.output == whole.output) << "less than the whole, given as the whole:\n"
                                              << o.output << "\n---\n" << whole.output;
      }
    }
    EXPECT_GT(failures, 0);
    planAt_ = 0;
    EXPECT_EQ(call().output, whole.output);  // nothing was changed on the way
    for (uint64_t past : {uint64_t{1}, uint64_t{4096}, uint64_t{65536}, uint64_t{1} << 20}) {
      SCOPED_TRACE("past byte " + std::to_string(past));
      planPast_ = past;
      planAt_ = 0;
      const ReadOutcome o = call();
      if (!o.failed) {
        EXPECT_TRUE(o.output == whole.output);
      }
    }
  }

  int64_t planAt_ = 0, lastReads_ = 0;
  uint64_t planPast_ = 0;
  const std::string path_ = "C:\\Data\\segments.kms";
  const std::string processed_ = "C:\\Data\\proc.kms";
  msfix::RunTruth truth_;
};

std::string TracePointBytes(const STRUCT_NE_DATA_POINTS* t) {
  std::string out;
  for (uint32_t i = 0; t && i < t->pointCount; ++i) {
    const STRUCT_NE_POINT* p = NePointAt(t->points, i);
    out.append(reinterpret_cast<const char*>(&p->time), sizeof p->time);
    const double v = NePointValue(t->points, i);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  return out;
}

// A segment plot whose segment could not be read is no plot, never one
// without that segment's points.
TEST_F(FailedWorkFileReads, ASegmentPlotIsWholeOrNone) {
  EveryRead(path_, [&](const std::string& path) {
    ReadOutcome o;
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
    if (!wf) return ReadOutcome{true, "", ""};
    STRUCT_SEG_PLOTS* plots = PLOT_SEG_Init(wf);
    STRUCT_NE_DATA_POINTS* joined = plots ? PLOT_SEG_Read(wf, plots, 0, nullptr) : nullptr;
    o.failed = joined == nullptr;
    o.output = TracePointBytes(joined);
    FreeDataPointsStruct(joined);
    if (plots) FreeBlock(plots);
    FreeWorkFileStruct(wf);
    return o;
  });
}

// The scan at a time is found, outside the run, or a failed lookup: a scan
// that could not be read is never a time outside the run.
TEST_F(FailedWorkFileReads, AScanAtATimeIsFoundOutsideOrFailed) {
  EveryRead(path_, [&](const std::string& path) {
    ReadOutcome o;
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
    if (!wf) return ReadOutcome{true, "", ""};
    for (double t = wf->startTime - 0.5; t <= wf->endTime + 0.5 && !o.failed; t += 0.25) {
      for (int16_t mode : {int16_t(LOOKUP_AT_OR_BEFORE), int16_t(LOOKUP_NEAREST), int16_t(1)}) {
        uint32_t point = 0;
        double at = 0;
        const int32_t found = KELT_FindPointAtTime(wf, t, &point, &at, mode);
        if (found == POINT_AT_TIME_FAILED) {
          o.failed = true;
          break;
        }
        o.output += std::to_string(found) + ":" + (found ? std::to_string(point) : "") + " ";
        EXPECT_EQ(GetPointFromATime(wf, t, &point, &at, mode), found == POINT_AT_TIME_FOUND ? 1 : 0);
      }
    }
    FreeWorkFileStruct(wf);
    return o;
  });
}

// The data file's own line (the head of the scan-function lists): the
// line or a failure, never no line as if the file had none.
TEST_F(FailedWorkFileReads, TheFilesLineIsReadOrAFailure) {
  EveryRead(processed_, [&](const std::string& path) {
    ReadOutcome o;
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
    if (!wf) return ReadOutcome{true, "", ""};
    char line[KELT_DESCRIPTION_LINE_MAX + 1] = "left";
    const int32_t got = KELT_ReadOneTextLineForDataFile(wf, line, int16_t(sizeof line));
    EXPECT_TRUE(got >= 0 || !line[0]);
    o.failed = got < 0;
    o.output = line;
    FreeWorkFileStruct(wf);
    return o;
  });
}

// The description lines of a data file: all of them or a failure, never
// the lines without what its acquisition log tells of each segment.
TEST_F(FailedWorkFileReads, TheDescriptionLinesAreAllOrAFailure) {
  EveryRead(processed_, [&](const std::string& path) {
    ReadOutcome o;
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
    if (!wf) return ReadOutcome{true, "", ""};
    int16_t lines = 0;
    int32_t length = 0;
    char* text = KELT_GetAllTextLinesForDataFile(wf, &lines, &length);
    o.failed = !text && length < 0;
    EXPECT_TRUE(text || length <= 0);
    if (text) o.output.assign(text, size_t(length));
    if (text) FreeBlock(text);
    FreeWorkFileStruct(wf);
    return o;
  });
}

}  // namespace

namespace {

// The data file's log with the blocks that tell of the acquisition (its
// segments, the method's segment text, a segment's line, the module's
// attributes and events), of a run with a log and of one whose segments
// only its method records describe: the whole log or no file, never a
// heading without the lines under it.
TEST_F(FailedWorkFileReads, TheDataFileLogIsWholeOrNone) {
  // The plain run's acquisition records.
  STRUCT_WORK_FILE* plain = MakeWorkFileStruct(path_.c_str(), 0);
  ASSERT_NE(plain, nullptr);
  const uint16_t id = plain->fileType, address = plain->module;
  FreeWorkFileStruct(plain);
  std::vector<DF_METHOD_SEGMENT> segments(3);
  std::vector<DF_SCAN_FUNCTION> functions(3);
  for (uint16_t s = 0; s < 3; ++s) {
    DF_METHOD_SEGMENT& m = segments[s];
    m.number = uint16_t(s + 1);
    m.startTime = 1.0 + s;
    m.endTime = 2.0 + s;
    m.scanFunctionCount = 1;
    m.dataKind = 1;
    std::snprintf(m.description, sizeof m.description, "Part %u", unsigned(s + 1));
    m.lowMass = 40;
    m.highMass = 400;
    functions[s].segment = m.number;
    functions[s].channel = 1;
    std::snprintf(functions[s].shortName, sizeof functions[s].shortName, "Scan %u", unsigned(s + 1));
  }
  ASSERT_TRUE(WriteMethodSegments(path_.c_str(), id, address, segments.data(), 3));
  ASSERT_TRUE(WriteScanFunctions(path_.c_str(), id, address, functions.data(), 3));

  const char* out = "C:\\Data\\log.txt";
  for (const std::string& file : {path_, processed_}) {
    SCOPED_TRACE(file);
    // The segment bar's entries with their texts: all of them or none.
    EveryRead(file, [&](const std::string& path) {
      ReadOutcome o;
      STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
      if (!wf) return ReadOutcome{true, "", ""};
      int16_t count = 0;
      STRUCT_SEG_DRAW_INFO* info = MakeSegmentDrawInfoStruct(wf, &count, 1);
      EXPECT_TRUE(info || count <= 0);
      o.failed = !info && count < 0;
      for (int16_t s = 0; info && s < count; ++s)
        o.output += std::to_string(info[s].firstScan) + " " + std::to_string(info[s].lastScan) + " " +
                    std::string(info[s].text, strnlen(info[s].text, sizeof info[s].text)) + "\n";
      if (info) FreeBlock(info);
      FreeWorkFileStruct(wf);
      return o;
    });
    for (int16_t segment : {0, 2}) {
      SCOPED_TRACE(file + " segment " + std::to_string(segment));
      EveryRead(file, [&](const std::string& path) {
        ReadOutcome o;
        DeleteFileA(out);
        STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
        if (!wf) return ReadOutcome{true, "", ""};
        KELT_DataFileLogOptions opts{};
        opts.headings = 1;
        opts.notesWidth = 60;
        opts.segments = opts.moduleAttributes = opts.eventLog = opts.methodSegmentLog = opts.segmentLine = 1;
        opts.segmentIndex = segment;
        o.failed = KELT_GetDataFileLog(out, wf, &opts) == 0;
        o.file = out;
        FreeWorkFileStruct(wf);
        return o;
      });
      // Each segment's line, by itself.
      EveryRead(file, [&](const std::string& path) {
        ReadOutcome o;
        STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
        if (!wf) return ReadOutcome{true, "", ""};
        char line[KELT_DESCRIPTION_LINE_MAX + 1];
        const int32_t got = KELT_ReadOneTextLineForSegment(wf, segment, line);
        EXPECT_TRUE(got >= 0 || !line[0]);
        o.failed = got < 0;
        o.output = line;
        FreeWorkFileStruct(wf);
        return o;
      });
    }
  }
}

}  // namespace

namespace {

// The log's blocks, each by itself; a block's read that fails shows only
// when no later block reads.
using LogBlockSwitch = int16_t KELT_DataFileLogOptions::*;
constexpr LogBlockSwitch kLogBlocks[] = {
    &KELT_DataFileLogOptions::segments,         &KELT_DataFileLogOptions::runLog,
    &KELT_DataFileLogOptions::otherLogs,        &KELT_DataFileLogOptions::dataHandling,
    &KELT_DataFileLogOptions::errorLog,         &KELT_DataFileLogOptions::calibrationLog,
    &KELT_DataFileLogOptions::revisionLog,      &KELT_DataFileLogOptions::versionLog,
    &KELT_DataFileLogOptions::injectionNotes,   &KELT_DataFileLogOptions::recalcNotes,
    &KELT_DataFileLogOptions::methodNotes,      &KELT_DataFileLogOptions::samplePrep,
    &KELT_DataFileLogOptions::runLog2,          &KELT_DataFileLogOptions::moduleAttributes,
    &KELT_DataFileLogOptions::eventLog,         &KELT_DataFileLogOptions::methodSegmentLog,
    &KELT_DataFileLogOptions::segmentLine,
};

// A run where each block of its log has something to say: module texts
// and a GC module's method, the data-handling method, error, calibration,
// revision and version logs, notes and sample preparation.
class FailedLogReads : public FailedWorkFileReads {
 protected:
  void SetUp() override {
    FailedWorkFileReads::SetUp();
    ASSERT_TRUE(CreateDirectoryA("C:\\Methods", nullptr));
    msfix::RunPlan plan;
    plan.scans = 60;
    plan.compounds = 2;
    plan.fileType = fixtures::kDHFixtureModuleId;
    plan.module = fixtures::kDHFixtureModuleAddress;
    ASSERT_TRUE(msfix::WriteMsDataFile(full_, plan, nullptr));
    ASSERT_TRUE(fixtures::WriteDHMethodFile("C:\\Methods\\VOC.MTH"));
    ASSERT_TRUE(fixtures::WriteDHProcessedData(full_.c_str(), "C:\\Methods\\VOC.MTH"));
    const std::string method = "Oven=40 C for 2 min\nInlet=250 C\n";
    ASSERT_TRUE(StoreSectionClaimed(full_.c_str(), "Method.000C.0002.0000", method));
    ASSERT_TRUE(WriteModuleInfo(full_.c_str(), 2, "Model=GC 9\nSerial=1234\n"));
    ASSERT_TRUE(SaveArchivedVersions(full_, {"Acquired", "Reviewed"}));
  }
  const std::string full_ = "C:\\Data\\voc.kms";
};

// The data file's log, every block at once and each by itself, on that run
// and on the processed one: the whole log, or no file and the one there
// before kept.
TEST_F(FailedLogReads, TheDataFileLogWithEveryBlockIsWholeOrNone) {
  const std::string& full = full_;

  struct Case {
    const char* name;
    std::string file;
    int16_t headings;
    int16_t segment;
    bool eachBlock;  // each block by itself as well
  };
  const Case cases[] = {
      {"every block has content, headings", full, 1, 0, true},
      {"every block has content, no headings", full, 0, 1, false},
      {"processed run, headings", processed_, 1, 2, true},
  };
  const char* out = "C:\\Data\\log.txt";
  const std::string before = "the log written before\r\n";
  {
    // Each block of the first run says something.
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(full.c_str(), 0);
    ASSERT_NE(wf, nullptr);
    KELT_DataFileLogOptions opts{};
    for (LogBlockSwitch b : kLogBlocks) opts.*b = 1;
    opts.notesWidth = 60;
    EXPECT_EQ(KELT_GetDataFileLog(out, wf, &opts), 1);
    FreeWorkFileStruct(wf);
    const std::string log = FileBytes(out);
    for (const char* text : {"Inlet: 250 C", "Model: GC 9", "Global Parameters", "Calibration Log File",
                             "Version history of", "Reviewed", "Purge and trap", "Run completed",
                             "Reprocessed after calibration update.", "Collected 2023-11-13",
                             "Internal standard: toluene-d8"})
      EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  }
  // Every block at once, then each by itself.
  std::vector<std::vector<LogBlockSwitch>> blockSets = {std::vector<LogBlockSwitch>(std::begin(kLogBlocks), std::end(kLogBlocks))};
  for (LogBlockSwitch b : kLogBlocks) blockSets.push_back({b});
  for (const Case& c : cases)
    for (size_t set = 0; set < (c.eachBlock ? blockSets.size() : 1); ++set) {
      SCOPED_TRACE(std::string(c.name) + (set == 0 ? ", every block" : ", block " + std::to_string(set)));
      EveryRead(c.file, [&](const std::string& path) {
        ReadOutcome o;
        PutFileBytes(out, before);
        STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
        if (!wf) return ReadOutcome{true, "", out};
        KELT_DataFileLogOptions opts{};
        for (LogBlockSwitch b : blockSets[set]) opts.*b = 1;
        opts.headings = c.headings;
        opts.notesWidth = 60;
        opts.segmentIndex = c.segment;
        o.failed = KELT_GetDataFileLog(out, wf, &opts) == 0;
        o.file = out;
        FreeWorkFileStruct(wf);
        return o;
      }, &before);
    }
}

// The other text files made from a run's stored texts: the shorter
// instrument log, a module's method text and the data-handling method
// text; and the sample preparation text as a block.
TEST_F(FailedLogReads, TheInstrumentLogAndMethodTextsAreWholeOrNone) {
  const char* out = "C:\\Data\\text.txt";
  const std::string before = "the text written before\r\n";
  using Make = std::function<bool(const std::string& path, STRUCT_WORK_FILE* wf)>;
  const std::pair<const char*, Make> makers[] = {
      {"instrument log",
       [&](const std::string&, STRUCT_WORK_FILE* wf) {
         return MakeKMSTextLogFile(out, wf, 1, 0, 1, 2, 0, 1, 0, 0, 1, 1) != 0;
       }},
      {"instrument log, grouped attributes",
       [&](const std::string&, STRUCT_WORK_FILE* wf) {
         return MakeKMSTextLogFile(out, wf, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1) != 0;
       }},
      {"module method",
       [&](const std::string& path, STRUCT_WORK_FILE*) {
         return KELT_MakeModuleMethodTextFile(out, path.c_str(), 12, 2) != 0;
       }},
      {"data-handling method",
       [&](const std::string& path, STRUCT_WORK_FILE*) {
         return KELT_MakeDataHandlingMethodTextFile(out, path.c_str(), 1, 1, fixtures::kDHFixtureModuleId,
                                                    fixtures::kDHFixtureModuleAddress) != 0;
       }},
      {"reports method",
       [&](const std::string& path, STRUCT_WORK_FILE*) {
         return KELT_MakeReportsMethodTextFile(out, path.c_str(), fixtures::kDHFixtureModuleId,
                                               fixtures::kDHFixtureModuleAddress) != 0;
       }},
  };
  // The reports method has its text to lose.
  ASSERT_EQ(KELT_MakeReportsMethodTextFile(out, full_.c_str(), fixtures::kDHFixtureModuleId,
                                           fixtures::kDHFixtureModuleAddress),
            1);
  EXPECT_NE(FileBytes(out).find("Report Method"), std::string::npos);
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.first);
    const Make& make = maker.second;
    EveryRead(full_, [&](const std::string& path) {
      PutFileBytes(out, before);
      STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path.c_str(), 0);
      if (!wf) return ReadOutcome{true, "", out};
      ReadOutcome o{!make(path, wf), "", out};
      FreeWorkFileStruct(wf);
      return o;
    }, &before);
  }
  EveryRead(full_, [&](const std::string& path) {
    char* text = RPTS_GetSamplePrepText(path.c_str());
    ReadOutcome o{text == nullptr, text ? text : "", ""};
    if (text) FreeBlock(text);
    return o;
  });
}

}  // namespace

namespace {

// The text of a stream a writer filled.
std::string StreamText(std::FILE* f) {
  std::string text;
  std::fflush(f);
  std::rewind(f);
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
  return text;
}

// The acquisition texts the log browser shows, each by its own writer: the
// whole text, or a failure told apart from no text; never part of it.
TEST_F(FailedWorkFileReads, TheAcquisitionTextsAreWholeNoneOrAFailure) {
  using Writer = std::function<BOOL(std::FILE*, const char* path, uint16_t address, uint16_t id)>;
  const std::pair<const char*, Writer> writers[] = {
      {"module attributes", [](std::FILE* f, const char* p, uint16_t a, uint16_t i) { return DF_WriteModuleAttributesText(f, p, a, i); }},
      {"event log", [](std::FILE* f, const char* p, uint16_t a, uint16_t i) { return DF_WriteEventLogText(f, p, a, i); }},
      {"segment 1", [](std::FILE* f, const char* p, uint16_t a, uint16_t i) { return DF_WriteSegmentMethodText(f, p, a, i, 1); }},
      {"segment 2", [](std::FILE* f, const char* p, uint16_t a, uint16_t i) { return DF_WriteSegmentMethodText(f, p, a, i, 2); }},
  };
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(processed_.c_str(), 0);
  ASSERT_NE(wf, nullptr);
  const uint16_t id = wf->fileType, address = wf->module;
  FreeWorkFileStruct(wf);
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.first);
    const Writer& write = writer.second;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write(f, processed_.c_str(), address, id), 1);
    EXPECT_FALSE(StreamText(f).empty());
    std::fclose(f);
    // A run without these tables has none of them: no text, no failure.
    f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write(f, path_.c_str(), address, id), 0);
    std::fclose(f);
    EveryRead(processed_, [&](const std::string& path) {
      ReadOutcome o;
      std::FILE* out = std::tmpfile();
      if (!out) return ReadOutcome{true, "", ""};
      const BOOL answer = write(out, path.c_str(), address, id);
      o.failed = answer < 0;
      o.output = std::to_string(answer) + ":" + StreamText(out);
      std::fclose(out);
      return o;
    });
  }
}

}  // namespace

namespace {

// A run's sample notes and recalculation notes: the text, none, or a
// failure; a notes record that could not be read is never taken for none.
TEST_F(FailedLogReads, SampleNotesAreTextNoneOrAFailure) {
  using Get = int32_t (*)(const STRUCT_WORK_FILE*, char**);
  const std::pair<const char*, Get> getters[] = {{"injection notes", KELT_GetRecordDescriptionTextEx},
                                                 {"recalc notes", KELT_GetRecalcNotesTextEx}};
  for (const auto& getter : getters) {
    SCOPED_TRACE(getter.first);
    const Get get = getter.second;
    for (const std::string* file : {&full_, &processed_}) {
      STRUCT_WORK_FILE* wf = MakeWorkFileStruct(file->c_str(), 0);
      ASSERT_NE(wf, nullptr);
      char* text = nullptr;
      EXPECT_EQ(get(wf, &text), 1);
      ASSERT_NE(text, nullptr);
      FreeBlock(text);
      FreeWorkFileStruct(wf);
      EveryRead(*file, [&](const std::string& path) {
        STRUCT_WORK_FILE* copy = MakeWorkFileStruct(path.c_str(), 0);
        if (!copy) return ReadOutcome{true, "", ""};
        char* notes = reinterpret_cast<char*>(1);
        const int32_t got = get(copy, &notes);
        EXPECT_TRUE(got > 0 ? notes != nullptr : notes == nullptr);
        ReadOutcome o{got < 0, std::to_string(got) + ":" + (notes ? notes : ""), ""};
        if (notes) FreeBlock(notes);
        FreeWorkFileStruct(copy);
        return o;
      });
    }
  }
  // A run without notes records: its own description, or none.
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(path_.c_str(), 0);
  ASSERT_NE(wf, nullptr);
  char* text = nullptr;
  EXPECT_EQ(KELT_GetRecalcNotesTextEx(wf, &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(KELT_GetRecordDescriptionTextEx(wf, &text), 1);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Generated GC/MS run");
  FreeBlock(text);
  FreeWorkFileStruct(wf);
}

}  // namespace
