// Reference-peak correction of expected times on drifting runs, and the
// processed compound and chromatogram files.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "quant/compound_fields.h"
#include "quant/compound_method.h"
#include "quant/peak_measurement.h"
#include "quant/processed_files.h"
#include "quant_accuracy.h"
#include "quant_test_support.h"
#include "win/win_locks.h"
#include "testing/read_failure_sweep.h"
#include "win/win_kernel.h"

namespace {

using namespace quant_test;
using namespace quant_accuracy;

constexpr char kMethod[] = "C:\\Data\\QUANT.MTH";
constexpr char kSample[] = "C:\\Data\\SAMPLE.KMS";

class ProcessedFilesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    design_.analytes = 5;  // compounds at 4, 6, 8, 10, 12 and 14 minutes
  }
  // References at the given method positions.
  void Method(std::vector<int> references) {
    ASSERT_TRUE(WriteMethod(kMethod, design_, &method_, [&](int i, STRUCT_DH_COMPOUND& c) {
      c.flags &= uint16_t(~quant::kFlagReference);
      for (int r : references)
        if (r == i) c.flags |= quant::kFlagReference;
    }));
  }
  struct Check {
    BOOL result;
    int16_t failed, refCount;
    std::vector<REF_TIME_ENTRY> times;
    std::vector<uint16_t> refs;
    std::vector<double> corrected;  // the records' times afterwards, minutes
  };
  Check Run(const char* sample = kSample) {
    // As a run checks: the method opened for update, claimed throughout.
    const win::locks::ClaimsHeldThroughout run;
    Check c{};
    HDHTABLE t = OpenDHRecordSetForUpdate(kMethod, method_.moduleId, method_.moduleAddress, "1");
    STRUCT_DH_GLOBAL_PARAMS g;
    HDHTABLE gt = t ? OpenGlobalTable(kMethod, method_.moduleId, method_.moduleAddress, "1") : nullptr;
    const bool method = gt && ReadGlobalTable(gt, &g);
    if (gt) FreeDHRecordSet(gt);
    if (!method && sample != kSample) {  // a sweep's try that could not read the method: no check made
      if (t) FreeDHRecordSet(t);
      c.refCount = -1;
      return c;
    }
    EXPECT_NE(t, nullptr);
    const int32_t n = CountDHRecords(t);
    REF_TIME_ENTRY* times = nullptr;
    uint16_t* refs = nullptr;
    c.failed = -7;
    c.result = MORVEX_CheckForRefPks(t, n, &times, &refs, &c.refCount, sample, sample, 0, 0, &g, method_.moduleId,
                                     method_.moduleAddress, "1", &c.failed);
    if (times) c.times.assign(times, times + n + 1), FreeBlock(times);
    if (refs) c.refs.assign(refs, refs + c.refCount + 1), FreeBlock(refs);
    for (int32_t i = 0; i < n; ++i) {
      STRUCT_DH_COMPOUND r;
      GetDHRecord(t, i, &r);
      c.corrected.push_back(r.retentionTime / 1000.0);
    }
    FreeDHRecordSet(t);
    return c;
  }
  // References at 4, 10 and 14 minutes in a sample whose times drift.
  void ThreeReferencesAndADriftedSample() {
    Method({0, 3, 5});
    SampleSpec s;
    s.amounts = {10, 10, 10, 10, 10};
    s.drift = 0.05;
    s.driftSlope = 0.01;
    ASSERT_TRUE(WriteSample(kSample, design_, s, method_, nullptr));
  }
  // The stored method's global parameters and its compound record i.
  bool StoredMethod(int32_t i, STRUCT_DH_GLOBAL_PARAMS* g, STRUCT_DH_COMPOUND* c) {
    HDHTABLE gt = OpenGlobalTable(kMethod, method_.moduleId, method_.moduleAddress, "1");
    const bool global = gt && ReadGlobalTable(gt, g);
    if (gt) FreeDHRecordSet(gt);
    HDHTABLE t = OpenDHRecordSet(kMethod, method_.moduleId, method_.moduleAddress, "1");
    const bool record = t && GetDHRecord(t, i, c);
    if (t) FreeDHRecordSet(t);
    return global && record;
  }
  // The method records' expected times as stored.
  std::vector<uint32_t> MethodTimes() {
    std::vector<uint32_t> out;
    HDHTABLE t = OpenDHRecordSet(kMethod, method_.moduleId, method_.moduleAddress, "1");
    EXPECT_NE(t, nullptr);
    for (int32_t i = 0; t && i < CountDHRecords(t); ++i) {
      STRUCT_DH_COMPOUND r;
      EXPECT_TRUE(GetDHRecord(t, i, &r));
      out.push_back(r.retentionTime);
    }
    if (t) FreeDHRecordSet(t);
    return out;
  }
  Design design_;
  msfix::DHTruth method_;
};

TEST_F(ProcessedFilesTest, ExpectedTimesFollowTheFoundReferencesWithinOneScan) {
  struct Case {
    const char* what;
    std::vector<double> amounts;  // 0 leaves the analyte out of the sample
    int16_t refCount;
  } cases[] = {
      {"three references found", {10, 10, 10, 10, 10}, 3},
      {"the middle reference missing", {10, 10, 0, 10, 10}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Method({0, 3, 5});
    SampleSpec s;
    s.amounts = k.amounts;
    s.drift = 0.05;
    s.driftSlope = 0.01;
    msfix::RunTruth truth;
    ASSERT_TRUE(WriteSample(kSample, design_, s, method_, &truth));
    const Check c = Run();
    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.failed, 0);
    ASSERT_EQ(c.refCount, k.refCount);
    const double scan = (truth.endTime - truth.startTime) / (truth.scanTimes.size() - 1);
    ASSERT_EQ(c.corrected.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      if (i > 0 && k.amounts[i - 1] == 0) {
        EXPECT_EQ(+c.times[i + 1].expected, 0.0f);  // dropped from the list
        continue;
      }
      EXPECT_NEAR(c.corrected[i], truth.compounds[i].retentionTime, scan);
      EXPECT_NEAR(+c.times[i + 1].found, truth.compounds[i].retentionTime, scan);
    }
    EXPECT_EQ(c.refs.front(), 0);
  }
}

// References integrated in data that cannot be read (its header damaged,
// or its scans cut short after the first references): the check says so
// (failed 3) and corrects nothing; never a correction through the
// references it could read, nor raw results for data without references.
TEST_F(ProcessedFilesTest, AReferenceNotReadIsNoReferenceNotFound) {
  ThreeReferencesAndADriftedSample();
  const std::vector<uint8_t> data = Bytes("MSData", kSample);
  ASSERT_GT(data.size(), 1024u);

  const std::vector<uint32_t> uncorrected = MethodTimes();
  struct Case {
    const char* what;
    size_t kept;  // bytes of the MS data left
  } cases[] = {
      {"the header damaged", 5},
      {"the scans cut short", data.size() * 3 / 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Put("MSData", std::vector<uint8_t>(data.begin(), data.begin() + long(k.kept)), kSample);
    const Check c = Run();
    EXPECT_FALSE(c.result);
    EXPECT_EQ(c.failed, 3);
    EXPECT_EQ(c.refCount, 0);
    EXPECT_EQ(MethodTimes(), uncorrected);
  }
}

// Every read of the sample failed in turn, the references' traces read in
// place by the engine among them: the check corrects through all three
// references as without a failure, or says it could not read them (failed
// 3) and corrects nothing; never fewer references taken as not found.
TEST_F(ProcessedFilesTest, EveryReadOfTheReferencesIsWholeOrTheCheckSaysSo) {
  ThreeReferencesAndADriftedSample();
  std::vector<double> uncorrected;
  for (uint32_t t : MethodTimes()) uncorrected.push_back(t / 1000.0);
  testing_support::FreshCopies copies(kSample, "C:\\Data\\REFS");
  const auto before = [&] {
    Method({0, 3, 5});  // the check writes the times it found
    copies.Next();
  };
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        const Check c = Run(copies.c_str());
        testing_support::ReadTry t;
        if (c.refCount == -1) {  // the method itself not read: no check made
          testing_support::ReadTry t;
          t.failed = true;
          return t;
        }
        if (!c.result && c.failed == 3) {
          t.failed = true;
          EXPECT_EQ(c.refCount, 0);
          EXPECT_EQ(c.corrected, uncorrected);
          return t;
        }
        t.output = std::to_string(c.result) + " " + std::to_string(c.failed) + " " + std::to_string(c.refCount);
        for (double v : c.corrected) t.output += " " + std::to_string(v);
        return t;
      },
      {1, 4096, 65536}, before);
  EXPECT_EQ(whole.substr(0, 6), "1 0 3 ");
}

// A compound's processed file from a sample holding the method, every read
// failed in turn: the file comes at the time the references correct, as
// without a failure, or the call fails; never a file integrated at the
// uncorrected time because the method's copy or a record was not read.
TEST_F(ProcessedFilesTest, EveryReadOfAProcessedCompoundFileIsCorrectedOrFails) {
  ThreeReferencesAndADriftedSample();
  char name[128];
  ASSERT_TRUE(BuildDHSectionName(name, "PeakTable", method_.moduleId, method_.moduleAddress, "1"));
  Put(name, Bytes(name, kMethod), kSample);
  STRUCT_DH_GLOBAL_PARAMS g;
  STRUCT_DH_COMPOUND compound;  // at 8 minutes, between references
  ASSERT_TRUE(StoredMethod(2, &g, &compound));
  const uint32_t uncorrected = compound.retentionTime;
  testing_support::FreshCopies copies(kSample, "C:\\Data\\PROC");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        STRUCT_DH_COMPOUND c = compound;
        char out[MAX_PATH] = {};
        const BOOL made = GetProcessedCompoundFileEx(copies.c_str(), copies.c_str(), nullptr, 0, 0, &g, &c, out, 1);
        testing_support::ReadTry r;
        if (out[0]) DeleteFileA(out);
        if (!made) {
          r.failed = true;
          return r;
        }
        r.output = std::to_string(c.retentionTime) + (out[0] ? " file" : " none");
        return r;
      },
      {1, 4096, 65536}, [&] { copies.Next(); });
  EXPECT_NE(whole, std::to_string(uncorrected) + " file");
  EXPECT_EQ(whole.substr(whole.size() - 5), " file");
}

// The reference at 8 minutes (window +-0.2, second window +-0.5) moved
// beyond its window, with a small peak of its own ions at 8.115: it is
// searched in its second window and its own peak, not the small one, is
// taken.
TEST_F(ProcessedFilesTest, AShiftedReferenceIsFoundInItsSecondWindow) {
  for (const double at : {8.21, 8.30, 8.40, 8.45}) {
    SCOPED_TRACE(at);
    Method({2});  // afresh: the check writes the times it found
    ASSERT_NEAR(method_.compounds[2].retentionTime, 8.0, 1e-9);
    SampleSpec s;
    s.amounts.assign(5, 10.0);
    msfix::RunPlan run = PlanFor(design_, s, &method_).run;
    const auto base = run.adjustCompounds;
    run.adjustCompounds = [base, at](std::vector<msfix::CompoundTruth>& cs) {
      base(cs);
      msfix::CompoundTruth small = cs[2];
      small.name = "Small";
      small.retentionTime = 8.115;
      small.height = cs[2].height * 0.03;
      small.tau = 0;
      cs[2].retentionTime = at;
      cs.push_back(small);
    };
    run.fileType = method_.moduleId;
    run.module = method_.moduleAddress;
    msfix::RunTruth truth;
    ASSERT_TRUE(msfix::WriteMsDataFile(kSample, run, &truth));
    const Check c = Run();
    EXPECT_TRUE(c.result);
    EXPECT_EQ(c.failed, 0);
    ASSERT_EQ(c.refCount, 1);
    const double scan = (truth.endTime - truth.startTime) / (truth.scanTimes.size() - 1);
    EXPECT_NEAR(+c.times[3].found, at, scan);
    EXPECT_NEAR(c.corrected[2], at, scan);
    // One reference draws no line: the others keep their times.
    EXPECT_NEAR(c.corrected[4], method_.compounds[4].retentionTime, 0.001);
  }
}

// A reference integrated only for its found time is integrated from memory
// where its range reads in place: the time is the one its processed
// compound file gives, to the bit.
TEST_F(ProcessedFilesTest, AReferenceFoundFromMemoryIsFoundAsItsProcessedFileFindsIt) {
  Method({0, 3, 5});
  SampleSpec s;
  s.amounts.assign(5, 10.0);
  s.drift = 0.05;
  s.driftSlope = 0.01;
  ASSERT_TRUE(WriteSample(kSample, design_, s, method_, nullptr));
  STRUCT_DH_GLOBAL_PARAMS g;
  HDHTABLE gt = OpenGlobalTable(kMethod, method_.moduleId, method_.moduleAddress, "1");
  ReadGlobalTable(gt, &g);
  FreeDHRecordSet(gt);
  // The times through files, before the check writes corrected times.
  std::vector<float> fromFiles;
  HDHTABLE t = OpenDHRecordSet(kMethod, method_.moduleId, method_.moduleAddress, "1");
  for (int i : {0, 3, 5}) {
    STRUCT_DH_COMPOUND c;
    ASSERT_TRUE(GetDHRecord(t, i, &c));
    CMPD_WINDOW_LIMITS limits;
    MORVEX_GetCmpdWindowLimits(&c, &limits);
    char path[MAX_PATH] = {};
    ASSERT_TRUE(MORVEX_GetIntegratedCmpdFileEx(kSample, kSample, nullptr, 0, 0, &g, &c, &limits, path, 1));
    HDHTABLE r = OpenDHResultTable(path, method_.moduleId, method_.moduleAddress, "1");
    STRUCT_RESULT_STEP step;
    std::memset(&step, 0, sizeof step);
    STRUCT_DH_RESULT peak;
    EXPECT_TRUE(MORVEX_GetCmpdIntegrationResults(r, path, &peak, &step, method_.moduleId, method_.moduleAddress, "1",
                                                 &c, &g, nullptr, 0));
    FreeDHRecordSet(r);
    DeleteFileA(path);
    fromFiles.push_back(float(step.retentionTime));
  }
  FreeDHRecordSet(t);
  const Check c = Run();
  ASSERT_TRUE(c.result);
  ASSERT_EQ(c.refCount, 3);
  EXPECT_EQ(std::memcmp(&c.times[1].found, &fromFiles[0], sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(&c.times[4].found, &fromFiles[1], sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(&c.times[6].found, &fromFiles[2], sizeof(float)), 0);
  // Nothing of them is left in the temporary folder.
  size_t left = 0;
  for (const auto& e : std::filesystem::directory_iterator(win::paths::ToHost("C:\\TEMP"))) left += e.is_regular_file();
  EXPECT_EQ(left, 0u);
}

// A compound's peak read back from its processed file, whose reads fail
// from some read on (each try on a copy the readers have not seen): the
// failure-free measurement, or an answer that the results could not be
// read; never a peak taken as not measured. The old call keeps its answer.
TEST_F(ProcessedFilesTest, APeakWhoseTablesCannotBeReadIsNoPeakNotMeasured) {
  Method({});
  SampleSpec s;
  s.amounts.assign(5, 10.0);
  ASSERT_TRUE(WriteSample(kSample, design_, s, method_, nullptr));
  STRUCT_DH_GLOBAL_PARAMS g;
  STRUCT_DH_COMPOUND c;
  ASSERT_TRUE(StoredMethod(2, &g, &c));
  CMPD_WINDOW_LIMITS limits;
  MORVEX_GetCmpdWindowLimits(&c, &limits);
  char path[MAX_PATH] = {};
  ASSERT_TRUE(MORVEX_GetIntegratedCmpdFileEx(kSample, kSample, nullptr, 0, 0, &g, &c, &limits, path, 1));
  constexpr char kPeakFile[] = "C:\\Data\\PEAK.KMS";
  ASSERT_TRUE(CopyFileA(path, kPeakFile, FALSE));
  DeleteFileA(path);
  testing_support::FreshCopies copy(kPeakFile, "C:\\Data\\peak");
  const auto fresh = [&] {
    copy.Next();
  };
  const std::string whole = testing_support::EveryReadFails([&] {
    testing_support::ReadTry t;
    HDHTABLE r = OpenDHResultTable(copy.c_str(), method_.moduleId, method_.moduleAddress, "1");
    if (!r) {
      t.failed = true;  // the table itself is not there to be read
      return t;
    }
    STRUCT_RESULT_STEP step;
    std::memset(&step, 0, sizeof step);
    STRUCT_DH_RESULT peak;
    const int32_t measured = MORVEX_GetCmpdIntegrationResultsEx(r, copy.c_str(), &peak, &step, method_.moduleId,
                                                                method_.moduleAddress, "1", &c, &g, nullptr, 0);
    FreeDHRecordSet(r);
    t.failed = measured < 0;
    char text[300];
    std::snprintf(text, sizeof text, "%d %u %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d", int(measured),
                  unsigned(step.resultFlags), double(step.retentionTime), double(step.area), double(step.height),
                  double(step.peakStartTime), double(step.peakEndTime), double(step.startTime),
                  double(step.endTime), int(step.mergedPoints));
    t.output = text;
    return t;
  }, {1, 4096, 65536}, fresh);
  EXPECT_EQ(whole.rfind("1 ", 0), 0u) << whole;
  // The old call: found and measured, as the three-way answer 1.
  HDHTABLE r = OpenDHResultTable(kPeakFile, method_.moduleId, method_.moduleAddress, "1");
  ASSERT_NE(r, nullptr);
  STRUCT_RESULT_STEP step;
  std::memset(&step, 0, sizeof step);
  STRUCT_DH_RESULT peak;
  EXPECT_TRUE(MORVEX_GetCmpdIntegrationResults(r, kPeakFile, &peak, &step, method_.moduleId, method_.moduleAddress,
                                               "1", &c, &g, nullptr, 0));
  FreeDHRecordSet(r);
}

TEST_F(ProcessedFilesTest, WithoutReferencesNothingMoves) {
  Method({});
  SampleSpec s;
  s.amounts.assign(5, 10.0);
  s.drift = 0.05;
  ASSERT_TRUE(WriteSample(kSample, design_, s, method_, nullptr));
  const Check c = Run();
  EXPECT_FALSE(c.result);
  EXPECT_EQ(c.failed, -7);  // left as the caller set it
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(c.corrected[i], method_.compounds[i].retentionTime, 0.001);
}

// A corrected time is stored in thousandths with the fraction dropped, but
// a float's last-bit error does not drop a millisecond: a time the method
// already holds comes back as it was, run after run.
TEST(CorrectedThousandths, AFloatsLastBitDropsNoMillisecond) {
  const struct {
    double minutes;
    uint32_t thousandths;
  } cases[] = {{4.381f, 4381}, {2.904f, 2904}, {4.705f, 4705}, {7.141953f, 7141}, {7.1415, 7141},
               {599.999f, 599999}, {0.0, 0}, {-0.5, 0}};
  for (const auto& c : cases) EXPECT_EQ(CorrectedThousandths(c.minutes), c.thousandths) << c.minutes;
}

TEST_F(ProcessedFilesTest, CompoundsOutsideTheReferencesKeepTheLastLineDrawn) {
  SampleSpec s;
  s.amounts.assign(5, 10.0);
  s.drift = 0.05;
  s.driftSlope = 0.01;
  msfix::RunTruth truth;
  // References at 8 and 10 minutes with nothing between them: no line is
  // drawn, and every other compound keeps slope 1 and offset 0.
  Method({2, 3});
  ASSERT_TRUE(WriteSample(kSample, design_, s, method_, &truth));
  Check c = Run();
  ASSERT_TRUE(c.result);
  for (size_t i : {0, 1, 4, 5}) EXPECT_NEAR(c.corrected[i], method_.compounds[i].retentionTime, 0.001) << i;
  // With one more at 4 minutes the line through 4 and 8 is drawn for the
  // compound at 6 and carries on past the last reference; the drift is
  // linear, so it holds there too.
  Method({0, 2, 3});
  c = Run();
  ASSERT_TRUE(c.result);
  const double scan = (truth.endTime - truth.startTime) / (truth.scanTimes.size() - 1);
  for (size_t i : {1, 4, 5}) EXPECT_NEAR(c.corrected[i], truth.compounds[i].retentionTime, scan) << i;
}

TEST_F(ProcessedFilesTest, ProcessedCompoundAndChromatogramFilesHoldTheEngineResults) {
  Method({});
  SampleSpec s;
  s.amounts.assign(5, 10.0);
  msfix::RunTruth truth;
  ASSERT_TRUE(WriteSample(kSample, design_, s, method_, &truth));
  HDHTABLE t = OpenCompoundTable(kMethod, method_.moduleId, method_.moduleAddress, "1");
  STRUCT_DH_COMPOUND c;
  ASSERT_TRUE(GetDHRecord(t, 2, &c));
  FreeDHRecordSet(t);
  STRUCT_DH_GLOBAL_PARAMS g;
  t = OpenGlobalTable(kMethod, method_.moduleId, method_.moduleAddress, "1");
  ASSERT_TRUE(ReadGlobalTable(t, &g));
  FreeDHRecordSet(t);
  CMPD_WINDOW_LIMITS limits;
  ASSERT_TRUE(MORVEX_GetCmpdWindowLimits(&c, &limits));
  char path[MAX_PATH];
  ASSERT_TRUE(MORVEX_GetIntegratedCmpdFile(kSample, nullptr, 0, 0, &g, &c, &limits, path, 1));
  ASSERT_EQ(std::string(path).rfind("C:\\TEMP\\RUN", 0), 0u) << path;
  EXPECT_FALSE(SectionExists(path, "MSPeakInfo"));
  HDHTABLE r = OpenDHResultTable(path, method_.moduleId, method_.moduleAddress, "1");
  ASSERT_NE(r, nullptr);
  bool named = false;
  for (int16_t i = 0; i < CountDHResults(r); ++i) {
    STRUCT_DH_RESULT p;
    ASSERT_TRUE(GetDHResult(r, i, &p));
    if (std::string(p.name) == method_.compounds[2].name) {
      named = true;
      EXPECT_NEAR(+p.retentionTime, truth.compounds[2].retentionTime, 0.02);
    }
  }
  FreeDHRecordSet(r);
  EXPECT_TRUE(named);
  EXPECT_TRUE(DeleteFileA(path));

  struct Case {
    int16_t segment;
    size_t peaks;
  } cases[] = {{-1, 6}, {0, 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.segment);
    char out[MAX_PATH] = {};
    STRUCT_RESULT_STEP step;
    std::memset(&step, 0, sizeof step);
    ASSERT_TRUE(GetProcessedChromatogramFileInteractiveEx(nullptr, nullptr, kSample, 0, 0, 0, 0, kMethod, nullptr,
                                                          out, &step, 1, k.segment));
    ASSERT_EQ(std::string(out).rfind("C:\\TEMP\\FUL", 0), 0u) << out;
    r = OpenDHResultTable(out, method_.moduleId, method_.moduleAddress, "1");
    ASSERT_NE(r, nullptr);
    // Every compound is among the peaks of the full chromatogram.
    size_t matched = 0;
    for (const msfix::CompoundTruth& ct : truth.compounds) {
      for (int16_t i = 0; i < CountDHResults(r); ++i) {
        STRUCT_DH_RESULT p;
        if (GetDHResult(r, i, &p) && std::fabs(p.retentionTime - ct.retentionTime) < 0.02) {
          ++matched;
          break;
        }
      }
    }
    FreeDHRecordSet(r);
    EXPECT_EQ(matched, k.peaks);
    EXPECT_TRUE(DeleteFileA(out));
  }
}

// Results asked into the caller's own method file, each read failed alone
// in turn: they go into that file, as without a failure, or the call fails
// and leaves the name as it was; a file whose head could not be read is
// named, never taken for no method file and passed over for another.
TEST_F(ProcessedFilesTest, ACallersResultsFileThatCannotBeReadIsNeverPassedOver) {
  Method({});
  SampleSpec s;
  s.amounts.assign(5, 10.0);
  ASSERT_TRUE(WriteSample(kSample, design_, s, method_, nullptr));
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Data\\OUT.MTH", SECTION_FILE_TYPE_METHOD, 0, 1));
  testing_support::FreshCopies copies("C:\\Data\\OUT.MTH", "C:\\Data\\OUT", ".mth");
  EngineNotes notes;
  int named = 0;
  const auto call = [&] {
    char out[MAX_PATH] = {};
    std::snprintf(out, sizeof out, "%s", copies.c_str());
    STRUCT_RESULT_STEP step;
    std::memset(&step, 0, sizeof step);
    notes.texts.clear();
    const BOOL made = GetProcessedChromatogramFileEx(notes.window(), nullptr, kSample, 0, 0, 0, 0, kMethod, nullptr,
                                                     out, &step, 1);
    testing_support::ReadTry r;
    const bool caller = std::strcmp(out, copies.c_str()) == 0;
    if (!caller && out[0]) DeleteFileA(out);
    if (!made) {
      r.failed = true;
      EXPECT_TRUE(caller || !out[0]) << out;
      for (const std::string& t : notes.texts)
        if (t.find("Chromatogram Integration : " + copies.path() + " could not be read.") != std::string::npos)
          ++named;
      return r;
    }
    r.output = caller ? "the caller's file" : "another file";
    return r;
  };
  EXPECT_EQ(testing_support::EveryReadFails(call, {1}, [&] { copies.Next(); }, true, true), "the caller's file");
  EXPECT_GE(named, 1);
}

}  // namespace
