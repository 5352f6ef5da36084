// What a run reads of its method and what it leaves in it: the relative
// retention time test against the expected times the run started with (or
// the references' corrected times, alike for every compound), the method
// changed only with the results, and a redo by hand acting on the compound
// its step names.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "orvik32/whole_sections.h"
#include "quant/compound_fields.h"
#include "quant/compound_integration.h"
#include "quant/peak_flags.h"
#include "quant/quantitation_run.h"
#include "quant_run_support.h"
#include "quant_test_support.h"
#include "testing/file_spellings.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_file_facts.h"

namespace run_method_changes {

using namespace quant_test;
using namespace quant_run;

constexpr char kMethod[] = "C:\\Data\\RRT.MTH";
constexpr char kSample[] = "C:\\Data\\RRT.KMS";
constexpr double kDeadTime = 1.5;
constexpr int kCompounds = 5;  // the standard at 4 minutes, analytes at 6, 8, 10 and 12
constexpr int16_t kLevel = 1;  // calibration runs at the second level

double MethodTime(int i) { return 4.0 + 2.0 * i; }

struct RunCase {
  const char* name;
  int16_t calculation;           // 3 internal standard, 2 external standard
  bool update;                   // calibrations move the compounds to the times found
  std::vector<int> references;   // compounds flagged as references
  int marker;                    // the relative-retention-time compound, -1 none
  int16_t sampleType;
  double drift;                  // minutes the whole sample runs late
  int16_t tolerance;             // thousandths
};

std::ostream& operator<<(std::ostream& o, const RunCase& c) { return o << c.name; }

// The expected times after the references' correction of a run drifting
// evenly: a compound between two references moves with them, one outside
// keeps the last line drawn (at first none: it stays).
std::vector<double> CorrectedTimes(const RunCase& c) {
  std::vector<double> out;
  double offset = 0;
  for (int i = 0; i < kCompounds; ++i) {
    const double t = MethodTime(i);
    if (std::find(c.references.begin(), c.references.end(), i) != c.references.end()) {
      out.push_back(t + c.drift);  // where it was found
      continue;
    }
    bool below = false, above = false;
    for (int r : c.references) {
      below = below || MethodTime(r) <= t;
      above = above || MethodTime(r) > t;
    }
    if (below && above) offset = c.drift;
    out.push_back(t + offset);
  }
  return out;
}

class MethodRunTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
  }
  void TearDown() override {
    win::faults::Plan(0, 0);
    EngineTest::TearDown();
  }
  // The plain design's method, uncalibrated, with the relative-time test
  // on, its references and marker flagged.
  void WriteMethod(const RunCase& c) {
    MethodPlan plan;
    plan.calculationType = c.calculation;
    plan.qualifiers = false;
    plan.rtUpdateFlags = c.update ? 0x1 : 0;
    ASSERT_TRUE(WriteUncalibratedMethod(kMethod, design_, plan, &method_));
    HDHTABLE g = OpenGlobalTableForUpdate(kMethod, method_.moduleId, method_.moduleAddress, "1");
    ASSERT_NE(g, nullptr);
    STRUCT_DH_GLOBAL_PARAMS global;
    ASSERT_TRUE(ReadGlobalTable(g, &global));
    global.locateRrtReferenceFirst = 1;
    global.rrtTolerance = c.tolerance;
    global.deadTime = float(kDeadTime);
    ASSERT_TRUE(WriteGlobalTable(g, &global));
    FreeDHRecordSet(g);
    std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
    ASSERT_EQ(cs.size(), size_t(kCompounds));
    for (int i = 0; i < kCompounds; ++i) {
      ASSERT_EQ(+cs[size_t(i)].retentionTime, uint32_t(MethodTime(i) * 1000));
      cs[size_t(i)].flags &= uint16_t(~(quant::kFlagReference | quant::kFlagMarker));
      if (std::find(c.references.begin(), c.references.end(), i) != c.references.end())
        cs[size_t(i)].flags |= quant::kFlagReference;
      if (i == c.marker) cs[size_t(i)].flags |= quant::kFlagMarker;
    }
    PutCompounds(cs);
  }
  bool WriteSample(const char* path, double drift, std::vector<double> amounts) {
    SampleSpec s;
    s.amounts = std::move(amounts);
    s.drift = drift;
    msfix::RunTruth truth;
    return quant_accuracy::WriteSample(path, design_, s, method_, &truth);
  }
  std::vector<double> LevelAmounts(int16_t level) const {
    return std::vector<double>(size_t(design_.analytes), MethodPlan{}.levels[size_t(level)]);
  }
  std::vector<STRUCT_DH_COMPOUND> Compounds() const { return MethodCompounds(kMethod, method_); }
  void PutCompounds(const std::vector<STRUCT_DH_COMPOUND>& cs) const {
    ASSERT_TRUE(PutMethodCompounds(kMethod, method_, cs));
  }
  static void Restore(const char* path, const std::string& copy) { RestoreFile(path, copy); }
  Design design_;
  msfix::DHTruth method_;
};

class RunMethodChangesTest : public MethodRunTest, public ::testing::WithParamInterface<RunCase> {};

// Each step's relative retention time against what the run started with:
// the marker's expected relative time is 1, a compound gets b exactly when
// its relative time lies outside the tolerance of the one its corrected
// expected times give; a calibration with the update on moves every
// compound it keeps to the time found and gives it its point.
TEST_P(RunMethodChangesTest, TheRelativeTimeTestReadsTheTimesTheRunStartedWith) {
  const RunCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(WriteMethod(c));
  const bool calibration = c.sampleType == SAMPLE_CALIBRATION;
  ASSERT_TRUE(WriteSample(kSample, c.drift, LevelAmounts(kLevel)));
  ASSERT_TRUE(Quantitate(nullptr, kSample, kMethod, c.sampleType, calibration ? kLevel : 0));
  const std::vector<STRUCT_RESULT_STEP> steps = ReadSteps(kSample);
  ASSERT_GE(steps.size(), size_t(kCompounds));
  const std::vector<double> expected = CorrectedTimes(c);
  const bool internal = c.calculation == 3;
  const double tolerance = c.tolerance / 1000.0;
  const std::vector<STRUCT_DH_COMPOUND> after = Compounds();
  ASSERT_EQ(after.size(), size_t(kCompounds));
  for (int i = 0; i < kCompounds; ++i) {
    const STRUCT_RESULT_STEP& st = steps[size_t(i)];
    SCOPED_TRACE(StepName(st));
    ASSERT_EQ(StepName(st), method_.compounds[size_t(i)].name);
    EXPECT_NEAR(st.retentionTime, MethodTime(i) + c.drift, 0.01);
    EXPECT_NEAR(st.expectedRetentionTime, expected[size_t(i)], 0.002);
    // What the compound is tested against: its standard, or the marker.
    const int against = internal && i != 0 ? 0 : c.marker;
    const bool bFlag = (st.resultFlags & PF_RRT) != 0;
    if (against < 0) {
      EXPECT_FALSE(bFlag);
    } else {
      const double foundSpan = steps[size_t(against)].retentionTime - kDeadTime;
      const double rrt = (st.retentionTime - kDeadTime) / foundSpan;
      const double rrtExpected = (expected[size_t(i)] - kDeadTime) / (expected[size_t(against)] - kDeadTime);
      EXPECT_NEAR(st.expectedRelativeTime, rrtExpected, 1e-3);
      if (i == against) {
        EXPECT_EQ(+st.expectedRelativeTime, 1.0f);
      }
      // No case sits on the tolerance's edge.
      const double off = std::fabs(rrt - rrtExpected);
      ASSERT_GT(std::fabs(off - tolerance), 1e-3) << off;
      EXPECT_EQ(bFlag, off > tolerance) << "relative time " << rrt << " expected " << rrtExpected;
    }
    if (bFlag) continue;
    EXPECT_EQ(+st.kind, RESULT_KIND_IDENTIFIED) << st.flagText;
    // What the method holds after the run.
    const STRUCT_DH_COMPOUND& m = after[size_t(i)];
    EXPECT_EQ(+m.levels[kLevel].count, calibration ? 1 : 0);
    const double held = m.retentionTime / 1000.0;
    EXPECT_NEAR(held, calibration && c.update ? double(st.retentionTime) : expected[size_t(i)], 0.002);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunMethodChangesTest,
    ::testing::Values(
        // The standard drifts with its analytes: their relative times stay.
        RunCase{"StandardCalibrationUpdateOn", 3, true, {}, -1, SAMPLE_CALIBRATION, 0.15, 50},
        RunCase{"StandardCalibrationUpdateOff", 3, false, {}, -1, SAMPLE_CALIBRATION, 0.15, 50},
        RunCase{"StandardAnalysisUpdateOn", 3, true, {}, -1, SAMPLE_ANALYSIS, 0.15, 50},
        // The marker is its own reference; the compounds no reference
        // brackets keep their times and are tested against its moved one.
        RunCase{"MarkerIsItsOwnReference", 2, false, {2}, 2, SAMPLE_ANALYSIS, 0.10, 10},
        // References at 6 and 10 move the marker at 8; the compound at 4
        // lies below them and keeps its time.
        RunCase{"MarkerBetweenReferences", 2, false, {1, 3}, 2, SAMPLE_ANALYSIS, 0.15, 20},
        RunCase{"MarkerBetweenReferencesCalibration", 2, true, {1, 3}, 2, SAMPLE_CALIBRATION, 0.15, 20},
        // References at 4 and 10 move every compound alike.
        RunCase{"ExternalReferencesUpdateOn", 2, true, {0, 3}, 2, SAMPLE_CALIBRATION, 0.15, 20},
        RunCase{"ExternalReferencesUpdateOff", 2, false, {0, 3}, 2, SAMPLE_CALIBRATION, 0.15, 20},
        RunCase{"StandardReferencesUpdateOn", 3, true, {0, 3}, 2, SAMPLE_CALIBRATION, 0.15, 20},
        RunCase{"StandardReferencesFarLate", 3, false, {0, 3}, -1, SAMPLE_ANALYSIS, 0.35, 20}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A calibration that fails at any write leaves the method as it was, byte
// for byte; one that succeeds has stored all of it. A second calibration of
// the level after a failed one gives one point per compound.
TEST_F(RunMethodChangesTest, ACalibrationThatFailsLeavesTheMethodAsItWas) {
  const RunCase c{"", 3, true, {}, -1, SAMPLE_CALIBRATION, 0.05, 0};
  ASSERT_NO_FATAL_FAILURE(WriteMethod(c));
  constexpr char kOther[] = "C:\\Data\\OTHER.KMS";
  ASSERT_TRUE(WriteSample(kSample, c.drift, LevelAmounts(0)));
  ASSERT_TRUE(WriteSample(kOther, c.drift, LevelAmounts(0)));
  // The method as a method in use holds it: quantitated once.
  ASSERT_TRUE(Quantitate(nullptr, kSample, kMethod, SAMPLE_ANALYSIS));
  const std::string keptMethod = win::paths::ToHost("C:\\Data\\KEPT.MTH");
  const std::string keptSample = win::paths::ToHost("C:\\Data\\KEPT.KMS");
  std::filesystem::copy_file(win::paths::ToHost(kMethod), keptMethod);
  std::filesystem::copy_file(win::paths::ToHost(kSample), keptSample);
  const std::vector<uint8_t> before = FileBytes(kMethod);
  // How many writes a calibration makes.
  win::faults::Plan(0, 0);
  ASSERT_TRUE(Quantitate(nullptr, kSample, kMethod, SAMPLE_CALIBRATION, 0));
  const int64_t writes = win::faults::CountsSoFar().writes;
  ASSERT_GT(writes, 10);
  int failed = 0;
  for (int64_t n = 1; n <= writes + 1; n += 2) {
    SCOPED_TRACE("disk full from write " + std::to_string(n));
    Restore(kMethod, keptMethod);
    Restore(kSample, keptSample);
    win::faults::Plan(0, n);
    const BOOL ok = Quantitate(nullptr, kSample, kMethod, SAMPLE_CALIBRATION, 0);
    win::faults::Plan(0, 0);
    const std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
    ASSERT_EQ(cs.size(), size_t(kCompounds));
    if (ok) {
      // Everything it reports is in the method.
      for (const STRUCT_DH_COMPOUND& m : cs) EXPECT_EQ(+m.levels[0].count, 1) << m.name;
      continue;
    }
    ++failed;
    EXPECT_TRUE(FileBytes(kMethod) == before) << "the method file changed";
    for (const STRUCT_DH_COMPOUND& m : cs) EXPECT_EQ(+m.levels[0].count, 0) << m.name;
    if (failed % 8 == 1) {
      ASSERT_TRUE(Quantitate(nullptr, kOther, kMethod, SAMPLE_CALIBRATION, 0));
      for (const STRUCT_DH_COMPOUND& m : Compounds()) EXPECT_EQ(+m.levels[0].count, 1) << m.name;
    }
  }
  EXPECT_GT(failed, 0);
}

// Runs that change their method, one write failing in turn (the writes
// after it succeeding): each gives 1 with both files as the run without
// the failure leaves them, or 0 with both byte for byte as they were.
// Some failure falls in the results' commit after the method's commit
// landed: the method is put back then.
using testing_support::Spelling;

struct FailedWriteCase {
  const char* name;
  RunCase run;
  int16_t redone;  // the step redone by hand after the sample's run; -1: the run itself
  int16_t mode = INTEGRATE_AUTOMATIC;  // how the step is integrated again
  double at = 0.0;                     // the working time a step integrated at a time takes
  // How the run names its method (the tests read it by its disk name), and
  // every how-manyth failed write or kill the sweeps try away from the
  // commits.
  Spelling spelling = Spelling::AsOnDisk;
  int64_t stride = 1;
};

std::ostream& operator<<(std::ostream& o, const FailedWriteCase& c) { return o << c.name; }

class RunCommitTest : public MethodRunTest, public ::testing::WithParamInterface<FailedWriteCase> {
 protected:
  using Sections = std::map<std::string, std::vector<uint8_t>>;
  static Sections Snapshot(const char* path) {
    Sections out;
    std::vector<std::string> names;
    EXPECT_TRUE(orvik::SectionNames(path, &names)) << path;
    for (const std::string& name : names) EXPECT_TRUE(orvik::ReadWholeSection(path, name.c_str(), &out[name])) << name;
    return out;
  }
  // The sections and fields that carry the time a run was made, which two
  // sound runs need not share: compared apart, their times left out.
  static std::vector<STRUCT_RESULT_STEP> Steps(const char* path) {
    std::vector<STRUCT_RESULT_STEP> steps = ReadSteps(path);
    for (STRUCT_RESULT_STEP& st : steps) st.timeStamp = st.calibrationTimeStamp = 0;
    return steps;
  }
  static bool Timed(const std::string& name) {
    for (const char* stem : {RESULTS_SECTION, "CalibrationLog", "RecalcLog"})
      if (name.rfind(stem, 0) == 0) return true;
    return false;
  }
  static std::string Differing(const Sections& a, const Sections& b) {
    std::string out;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || (!Timed(name) && b.at(name) != bytes)) out += name + " ";
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) out += name + "(new) ";
    return out;
  }
  static bool SameSteps(const std::vector<STRUCT_RESULT_STEP>& a, const std::vector<STRUCT_RESULT_STEP>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
             return std::memcmp(&x, &y, sizeof x) == 0;
           });
  }
  uint64_t Identity(const char* path) const {
    win::facts::FileStamp stamp;
    return win::facts::StampOf(path, &stamp) ? stamp.id : 0;
  }
  // The case's run: the sample quantitated, or one step of it redone; the
  // method named as the case spells it.
  BOOL Run() {
    const RunCase& c = GetParam().run;
    const int16_t redone = GetParam().redone;
    const std::string method = testing_support::SpelledName(kMethod, GetParam().spelling);
    if (redone < 0)
      return Quantitate(nullptr, kSample, method.c_str(), c.sampleType,
                        c.sampleType == SAMPLE_CALIBRATION ? kLevel : 0);
    uint8_t options[QUANT_OPTIONS_SIZE];
    Options(options, c.sampleType, c.sampleType == SAMPLE_CALIBRATION ? kLevel : 0);
    return DoTolmarManualQuantitationEx1(nullptr, nullptr, kSample, kSample, method.c_str(), options, redone, redone,
                                         GetParam().mode, GetParam().at, 0);
  }
  // Both files put back as Prepare kept them, the method's link made anew.
  void RestoreBoth() {
    Restore(kMethod, keptMethod);
    Restore(kSample, keptSample);
    const std::string link = win::paths::ToHost(testing_support::SpelledName(kMethod, Spelling::HardLink));
    for (const char* tail : {"-journal", "-wal", "-shm"}) std::filesystem::remove(link + tail);
    testing_support::MakeSpelling(kMethod, GetParam().spelling);
  }
  bool LinkIntact() const { return testing_support::SpellingIntact(kMethod, GetParam().spelling); }
  // The sample quantitated once (its background made, its results there
  // to be redone), the method as the case wrote it; both kept as KEPT.*.
  // A calibration point to be integrated again by hand is first made by
  // the sample's own run, which the method keeps.
  void Prepare() {
    const RunCase& c = GetParam().run;
    const bool calibration = c.sampleType == SAMPLE_CALIBRATION;
    keptMethod = win::paths::ToHost("C:\\Data\\KEPT.MTH");
    keptSample = win::paths::ToHost("C:\\Data\\KEPT.KMS");
    ASSERT_NO_FATAL_FAILURE(WriteMethod(c));
    ASSERT_TRUE(WriteSample(kSample, c.drift, LevelAmounts(calibration ? kLevel : 0)));
    if (GetParam().redone >= 0 && calibration) {
      ASSERT_TRUE(Quantitate(nullptr, kSample, kMethod, SAMPLE_CALIBRATION, kLevel));
      std::filesystem::copy_file(win::paths::ToHost(kMethod), keptMethod);
    } else {
      std::filesystem::copy_file(win::paths::ToHost(kMethod), keptMethod);
      ASSERT_TRUE(Quantitate(nullptr, kSample, kMethod, SAMPLE_ANALYSIS));
      Restore(kMethod, keptMethod);
    }
    std::filesystem::copy_file(win::paths::ToHost(kSample), keptSample);
    testing_support::MakeSpelling(kMethod, GetParam().spelling);
  }
  std::string keptMethod, keptSample;  // set by Prepare, under the test's root
};

TEST_P(RunCommitTest, AFailedWriteLeavesBothFilesAsTheyWereOrBothAsTheSoundRunDoes) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const auto run = [this] { return Run(); };
  const std::vector<uint8_t> methodBefore = FileBytes(kMethod), sampleBefore = FileBytes(kSample);
  const Sections methodSectionsBefore = Snapshot(kMethod);

  // The sound run, and how many writes it makes.
  win::faults::PlanFullOnce(0);
  ASSERT_TRUE(run());
  const int64_t writes = win::faults::CountsSoFar().writes;
  ASSERT_GT(writes, 10);
  const Sections soundMethod = Snapshot(kMethod), soundSample = Snapshot(kSample);
  const std::vector<STRUCT_RESULT_STEP> soundSteps = Steps(kSample);
  ASSERT_NE(Differing(methodSectionsBefore, soundMethod), "") << "the run changes no table of its method";

  // Past the last write: nothing fails, the run stores what the sound one did.
  int failed = 0, stored = 0, putBack = 0;
  // A run on files put back anew may make more writes than the one
  // counted: the sweep ends with the first run its failure did not reach.
  for (int64_t n = 1;; n += GetParam().stride) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
    RestoreBoth();
    const uint64_t methodId = Identity(kMethod);
    win::facts::FileStamp stampBefore;
    ASSERT_TRUE(win::facts::StampOf(kMethod, &stampBefore));
    win::faults::PlanFullOnce(n);
    const BOOL ok = run();
    const bool reached = win::faults::CountsSoFar().writes >= n;
    win::faults::PlanFullOnce(0);
    if (!reached) {
      EXPECT_TRUE(ok) << "a run without a failed write failed";
    }
    if (!ok) {
      ++failed;
      // As the next reader finds them: a commit whose last write failed
      // leaves its journal to be played back first.
      Snapshot(kMethod), Snapshot(kSample);
      EXPECT_TRUE(FileBytes(kMethod) == methodBefore) << "the method changed";
      EXPECT_TRUE(FileBytes(kSample) == sampleBefore) << "the data file changed";
      EXPECT_TRUE(LinkIntact()) << "the name the run took no longer reaches the method";
      // A method of one name is put back by a rename; one of several is
      // written back in place.
      win::facts::FileStamp stamp;
      const bool rewritten = win::facts::StampOf(kMethod, &stamp) && stamp.writeTime != stampBefore.writeTime;
      if (Identity(kMethod) != methodId || (GetParam().spelling == Spelling::HardLink && rewritten)) ++putBack;
      if (!reached) break;
      continue;
    }
    ++stored;
    EXPECT_TRUE(LinkIntact()) << "the name the run took no longer reaches the method";
    const Sections method = Snapshot(kMethod), sample = Snapshot(kSample);
    EXPECT_EQ(Differing(soundMethod, method), "") << "the method";
    EXPECT_EQ(Differing(soundSample, sample), "") << "the data file";
    EXPECT_TRUE(SameSteps(Steps(kSample), soundSteps)) << "the results differ";
    if (!reached) break;
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(stored, 0);
  EXPECT_GT(putBack, 0) << "no results' commit failed after the method's";
}

// The same runs killed at every file call: the next open of either file
// finds both as they were or both as the sound run leaves them, nothing of
// the run beside them, and a run again gives the sound run's results.
TEST_P(RunCommitTest, AKilledRunLeavesBothFilesAsTheyWereOrBothAsTheSoundRunDoes) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const auto run = [this] { return Run(); };
  const Sections methodBefore = Snapshot(kMethod), sampleBefore = Snapshot(kSample);

  win::faults::Plan(0, 0);
  ASSERT_TRUE(run());
  const int64_t calls = win::faults::CountsSoFar().fileCalls;
  ASSERT_GT(calls, 10);
  const Sections soundMethod = Snapshot(kMethod), soundSample = Snapshot(kSample);
  const std::vector<STRUCT_RESULT_STEP> soundSteps = Steps(kSample);
  const std::string folder = win::paths::ToHost("C:\\Data");
  const auto strays = [&] {
    std::string out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("KEPT.", 0) == 0 || name.rfind("RRT.", 0) == 0 || name.rfind("LINK.", 0) == 0 ||
          name.rfind("HARD.", 0) == 0) {
        const std::string rest = name.substr(name.find('.') + 4);
        if (rest.empty() || rest == "-journal") continue;
      }
      out += name + " ";
    }
    return out;
  };

  int killed = 0, old = 0, sound = 0, paired = 0;
  // Whether the kill at file call n fell between the two commits (1), or
  // elsewhere (0); -1 when the run ended before it.
  const auto killAt = [&](int64_t n) -> int {
    SCOPED_TRACE("killed at file call " + std::to_string(n) + " of " + std::to_string(calls));
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("KEPT.", 0) != 0) std::filesystem::remove(e.path());
    }
    RestoreBoth();
    auto child = win::child::Start([&](const std::function<void()>&) {
      win::faults::Plan(n, 0);
      return run() ? 0 : 1;
    });
    if (win::child::Wait(child) != 128 + 9) return -1;
    ++killed;
    char record[MAX_PATH + 64] = {};
    const uint32_t named = PairedChangeRecordPath(kMethod, record, sizeof record);
    EXPECT_TRUE(named > 0 && named < sizeof record);
    const bool between = std::filesystem::exists(std::filesystem::symlink_status(record));
    paired += between;
    // As the next process opens them, by their disk names.
    const Sections method = Snapshot(kMethod), sample = Snapshot(kSample);
    const bool wasOld = method == methodBefore && sample == sampleBefore;
    const bool isSound = Differing(soundMethod, method).empty() && Differing(soundSample, sample).empty() &&
                         SameSteps(Steps(kSample), soundSteps);
    EXPECT_TRUE(wasOld || isSound) << "method: " << Differing(methodBefore, method)
                                   << "; data file: " << Differing(sampleBefore, sample);
    EXPECT_EQ(strays(), "");
    EXPECT_TRUE(LinkIntact()) << "the name the run took no longer reaches the method";
    (isSound ? sound : old)++;
    if (between && !isSound) {
      // A later run stays: nothing of the killed one is played into it.
      EXPECT_TRUE(run());
      EXPECT_EQ(strays(), "");
      EXPECT_TRUE(SameSteps(Steps(kSample), soundSteps)) << "the results after a run again";
      EXPECT_EQ(Differing(soundMethod, Snapshot(kMethod)), "") << "the method after a run again";
      EXPECT_EQ(Differing(soundMethod, Snapshot(testing_support::SpelledName(kMethod, GetParam().spelling).c_str())),
                "")
          << "the method by the run's name after a run again";
    }
    return between ? 1 : 0;
  };
  // Every tenth call, then every call around the two commits. A child's
  // run, its files put back anew, may make more calls than the run counted
  // here: each sweep goes on until a run ends before its kill.
  const int64_t kStride = 10 * GetParam().stride;
  int64_t first = 0, last = 0;
  for (int64_t n = 1;; n += kStride) {
    const int at = killAt(n);
    if (at < 0 && n > calls) break;
    if (at > 0) {
      if (!first) first = n;
      last = n;
    }
  }
  ASSERT_GT(first, 0) << "no kill fell between the method's commit and the results'";
  for (int64_t n = std::max<int64_t>(1, first - kStride); n <= last + kStride; ++n)
    if ((n - 1) % kStride != 0 && (n - first) % GetParam().stride == 0 && killAt(n) < 0 && n > calls) break;
  EXPECT_GT(killed, 0);
  EXPECT_GT(old, 0);
  EXPECT_GT(sound, 0);
  EXPECT_GT(paired, 0) << "no kill fell between the method's commit and the results'";
}

INSTANTIATE_TEST_SUITE_P(
    Commits, RunCommitTest,
    ::testing::Values(
        // Points, log rows and the times found into the method.
        FailedWriteCase{"Calibration", RunCase{"", 3, true, {}, -1, SAMPLE_CALIBRATION, 0.05, 0}, -1},
        // The references' corrected times into the method.
        FailedWriteCase{"AnalysisMovingTimes", RunCase{"", 2, false, {1, 3}, 2, SAMPLE_ANALYSIS, 0.15, 20}, -1},
        // The same times, by a compound redone by hand.
        FailedWriteCase{"RedoneByHandMovingTimes", RunCase{"", 2, false, {1, 3}, 2, SAMPLE_ANALYSIS, 0.15, 20}, 2},
        // A calibration point integrated again by hand, at a time off its apex.
        FailedWriteCase{"PointIntegratedByHand", RunCase{"", 3, false, {}, -1, SAMPLE_CALIBRATION, 0.05, 0}, 2,
                        INTEGRATE_AT_TIME, MethodTime(2) + 0.05 + 0.02}),
    [](const ::testing::TestParamInfo<FailedWriteCase>& info) { return std::string(info.param.name); });

// The calibration with its method named in another case or through a link
// (the tests reading it by its disk name): the pair is kept and ended by
// the file, never the name's text; a 0 leaves the file the link leads to as
// it was and the link a link. The sweeps try every other failure.
INSTANTIATE_TEST_SUITE_P(
    Spellings, RunCommitTest,
    ::testing::Values(FailedWriteCase{"CalibrationOtherCase", RunCase{"", 3, true, {}, -1, SAMPLE_CALIBRATION, 0.05, 0},
                                      -1, INTEGRATE_AUTOMATIC, 0.0, Spelling::OtherCase, 2},
                      FailedWriteCase{"CalibrationSymbolicLink",
                                      RunCase{"", 3, true, {}, -1, SAMPLE_CALIBRATION, 0.05, 0}, -1,
                                      INTEGRATE_AUTOMATIC, 0.0, Spelling::SymbolicLink, 2},
                      FailedWriteCase{"CalibrationHardLink", RunCase{"", 3, true, {}, -1, SAMPLE_CALIBRATION, 0.05, 0},
                                      -1, INTEGRATE_AUTOMATIC, 0.0, Spelling::HardLink, 2}),
    [](const ::testing::TestParamInfo<FailedWriteCase>& info) { return std::string(info.param.name); });

// An inactive analyte's curve is fitted again by a calibration of its
// standard; the analytes stored after it keep that fit in the method.
TEST_F(RunMethodChangesTest, AnInactiveAnalytesNewFitStaysInTheMethod) {
  const RunCase c{"", 3, false, {}, -1, SAMPLE_CALIBRATION, 0.0, 0};
  ASSERT_NO_FATAL_FAILURE(WriteMethod(c));
  ASSERT_TRUE(Calibrate(nullptr, kMethod, design_, method_, "C:\\Data", MethodPlan{}.levels));
  std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
  ASSERT_EQ(cs.size(), size_t(kCompounds));
  const STRUCT_DH_COMPOUND fitted = cs[1];
  ASSERT_NE(+fitted.coefficients[1], 0.0f);
  // The analyte at 6 minutes is switched off with its curve cleared.
  cs[1].usesInternalStandard = 0;
  std::memset(cs[1].coefficients, 0, sizeof cs[1].coefficients);
  ASSERT_NO_FATAL_FAILURE(PutCompounds(cs));
  ASSERT_TRUE(WriteSample(kSample, 0.0, LevelAmounts(0)));
  const std::string keptMethod = win::paths::ToHost("C:\\Data\\KEPT.MTH");
  const std::string keptSample = win::paths::ToHost("C:\\Data\\KEPT.KMS");
  // The sample quantitated once (what a run makes of it once is there),
  // the method as it was.
  std::filesystem::copy_file(win::paths::ToHost(kMethod), keptMethod);
  ASSERT_TRUE(Quantitate(nullptr, kSample, kMethod, SAMPLE_ANALYSIS));
  Restore(kMethod, keptMethod);
  std::filesystem::copy_file(win::paths::ToHost(kSample), keptSample);
  const std::vector<uint8_t> methodBefore = FileBytes(kMethod), sampleBefore = FileBytes(kSample);
  const auto refitStored = [&](bool whole) {
    const std::vector<STRUCT_DH_COMPOUND> after = Compounds();
    ASSERT_EQ(after.size(), size_t(kCompounds));
    EXPECT_NEAR(after[1].coefficients[1], fitted.coefficients[1], 1e-6 * std::fabs(fitted.coefficients[1]));
    if (whole) {
      EXPECT_EQ(+after[2].levels[0].count, 2);  // the analyte after it has the new point
    }
  };
  win::faults::PlanReadFailure(0, INT64_MAX);  // reads counted, none failing
  ASSERT_TRUE(Quantitate(nullptr, kSample, kMethod, SAMPLE_CALIBRATION, 0));
  const int64_t reads = win::faults::CountsSoFar().reads;
  win::faults::PlanReadFailure(0);
  ASSERT_NO_FATAL_FAILURE(refitStored(true));
  ASSERT_GT(reads, 10);
  // Each read failed alone in turn (every other one, and every one around
  // the refit's own): 1 with the refit stored, or 0 with both files as
  // they were; never a 1 without it.
  int failed = 0;
  for (int64_t n = 1; n <= reads + 1; ++n) {
    if (n % 2 == 0 && std::abs(n - reads * 51 / 118) > 8) continue;
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " fails");
    Restore(kMethod, keptMethod);
    Restore(kSample, keptSample);
    win::faults::PlanReadFailure(0);
    win::faults::PlanReadFailureOnce(n);
    const BOOL ok = Quantitate(nullptr, kSample, kMethod, SAMPLE_CALIBRATION, 0);
    win::faults::PlanReadFailureOnce(0);
    if (ok) {
      ASSERT_NO_FATAL_FAILURE(refitStored(false));
      continue;
    }
    ++failed;
    EXPECT_TRUE(FileBytes(kMethod) == methodBefore) << "the method changed";
    EXPECT_TRUE(FileBytes(kSample) == sampleBefore) << "the data file changed";
  }
  EXPECT_GT(failed, 0);
}

// Redone by hand after the method was edited, a step is redone for the
// compound it names, found by its number; a step whose compound the method
// no longer holds is refused and the results stay as they were.
TEST_F(RunMethodChangesTest, ARedoActsOnTheCompoundItsStepNames) {
  enum Edit { kDeleteAnother, kSwap, kDeleteItself };
  for (Edit edit : {kDeleteAnother, kSwap, kDeleteItself}) {
    SCOPED_TRACE(int(edit));
    const RunCase c{"", 3, false, {}, -1, SAMPLE_ANALYSIS, 0.0, 0};
    ASSERT_NO_FATAL_FAILURE(WriteMethod(c));
    ASSERT_TRUE(Calibrate(nullptr, kMethod, design_, method_, "C:\\Data", MethodPlan{}.levels));
    ASSERT_TRUE(WriteSample(kSample, 0.0, {5, 15, 25, 35}));
    ASSERT_TRUE(Quantitate(nullptr, kSample, kMethod, SAMPLE_ANALYSIS));
    const std::string third = method_.compounds[2].name, fourth = method_.compounds[3].name;
    std::vector<STRUCT_RESULT_STEP> steps = ReadSteps(kSample);
    ASSERT_GE(steps.size(), 5u);
    ASSERT_EQ(StepName(steps[2]), third);
    ASSERT_NEAR(steps[2].amount, 15.0, 0.3);
    const int16_t storedIndex = steps[2].compoundIndex;
    ASSERT_EQ(storedIndex, 2);
    std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
    if (edit == kDeleteAnother) cs.erase(cs.begin() + 1);
    if (edit == kSwap) std::swap(cs[2], cs[3]);
    if (edit == kDeleteItself) cs.erase(cs.begin() + 2);
    ASSERT_NO_FATAL_FAILURE(PutCompounds(cs));
    const std::vector<uint8_t> results = Bytes(RESULTS_SECTION, kSample);
    uint8_t options[QUANT_OPTIONS_SIZE];
    Options(options, SAMPLE_ANALYSIS, 0);
    const BOOL ok = DoTolmarManualQuantitationEx1(nullptr, nullptr, kSample, kSample, kMethod, options, storedIndex, 2,
                                                  INTEGRATE_AUTOMATIC, 0.0, 0);
    if (edit == kDeleteItself) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(Bytes(RESULTS_SECTION, kSample) == results) << "the results changed";
      continue;
    }
    ASSERT_TRUE(ok);
    steps = ReadSteps(kSample);
    ASSERT_GE(steps.size(), 5u);
    EXPECT_EQ(StepName(steps[2]), third);
    EXPECT_NEAR(steps[2].amount, 15.0, 0.3);
    const auto named = [&](const STRUCT_RESULT_STEP& s) { return StepName(s) == fourth; };
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), named), 1);
  }
}

}  // namespace run_method_changes
