// Data files quantitated again, whole or by hand, after their method was
// edited or beside other files and programs: every point and amount reads
// the method and the calibration as they stand now, or the run says in
// words why it cannot. One method of the accuracy design (an internal
// standard and four analytes, levels 2, 10 and 40), standards CAL1-CAL3
// and samples beside them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "quant/calibration_points.h"
#include "quant/compound_fields.h"
#include "quant/compound_integration.h"
#include "quant/peak_flags.h"
#include "quant/quantitation_run.h"
#include "quant_run_support.h"
#include "quant_test_support.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"

namespace requantitated_runs {

using namespace quant_test;
using namespace quant_run;

constexpr char kFolder[] = "C:\\Q";
constexpr char kMethod[] = "C:\\Q\\QUANT.MTH";
constexpr char kCal1[] = "C:\\Q\\CAL1.KMS";
constexpr char kCal2[] = "C:\\Q\\CAL2.KMS";
constexpr char kCal3[] = "C:\\Q\\CAL3.KMS";
constexpr char kCal2B[] = "C:\\Q\\CAL2B.KMS";
constexpr char kS1[] = "C:\\Q\\S1.KMS";
constexpr char kS2[] = "C:\\Q\\S2.KMS";
constexpr char kS3[] = "C:\\Q\\S3.KMS";

class RequantitationTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    std::filesystem::create_directories(win::paths::ToHost(kFolder));
    notes_ = std::make_unique<EngineNotes>();
  }
  void TearDown() override {
    win::faults::PlanReadFailure(0);
    win::faults::PlanReadFailureOnce(0);
    notes_.reset();
    EngineTest::TearDown();
  }

  // The method, uncalibrated, with its global record and compounds edited.
  void WriteMethod(const MethodPlan& plan, const std::function<void(STRUCT_DH_GLOBAL_PARAMS&)>& global = {},
                   const std::function<void(int, STRUCT_DH_COMPOUND&)>& compound = {}) {
    plan_ = plan;
    ASSERT_TRUE(WriteUncalibratedMethod(kMethod, design_, plan, &method_));
    if (global) EditGlobal(global);
    if (compound) {
      std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
      for (size_t i = 0; i < cs.size(); ++i) compound(int(i), cs[i]);
      PutCompounds(cs);
    }
  }
  void EditGlobal(const std::function<void(STRUCT_DH_GLOBAL_PARAMS&)>& edit) {
    HDHTABLE g = OpenGlobalTableForUpdate(kMethod, method_.moduleId, method_.moduleAddress, "1");
    ASSERT_NE(g, nullptr);
    STRUCT_DH_GLOBAL_PARAMS global;
    ASSERT_TRUE(ReadGlobalTable(g, &global));
    edit(global);
    ASSERT_TRUE(WriteGlobalTable(g, &global));
    FreeDHRecordSet(g);
  }
  // The standards CAL1, CAL2, ... at the method's levels.
  void Calibrate() {
    for (size_t l = 0; l < plan_.levels.size(); ++l) {
      const std::string path = std::string(kFolder) + "\\CAL" + std::to_string(l + 1) + ".KMS";
      ASSERT_NO_FATAL_FAILURE(
          WriteRun(path.c_str(), std::vector<double>(size_t(design_.analytes), plan_.levels[l]), 100 + uint32_t(l)));
      ASSERT_TRUE(Quantitate(path.c_str(), SAMPLE_CALIBRATION, int16_t(l)));
    }
  }
  // Each file a sample of its own: its own acquisition time, the key the
  // calibration log knows it by.
  void WriteRun(const char* path, std::vector<double> amounts, uint32_t seed) {
    SampleSpec s;
    s.amounts = std::move(amounts);
    s.noiseSeed = seed;
    s.acquisitionTime = ++acquired_;
    msfix::RunTruth truth;
    ASSERT_TRUE(quant_accuracy::WriteSample(path, design_, s, method_, &truth));
  }
  BOOL Quantitate(const char* path, int16_t type, int16_t level = 0) {
    notes_->texts.clear();
    return quant_run::Quantitate(notes_->window(), path, kMethod, type, level);
  }
  // The step of the compound at index i of the method (by its number).
  STRUCT_RESULT_STEP StepOf(const char* file, int i) const {
    for (const STRUCT_RESULT_STEP& st : ReadSteps(file))
      if (st.compoundNumber == int32_t(Compounds()[size_t(i)].compoundNumber) && st.kind < RESULT_KIND_TIC) return st;
    ADD_FAILURE() << "no step of compound " << i << " in " << file;
    return STRUCT_RESULT_STEP{};
  }
  std::vector<STRUCT_DH_COMPOUND> Compounds() const { return MethodCompounds(kMethod, method_); }
  // As a method editor saves the table.
  void PutCompounds(const std::vector<STRUCT_DH_COMPOUND>& cs) const {
    ASSERT_TRUE(PutMethodCompounds(kMethod, method_, cs));
  }
  bool Noted(const std::string& text) const {
    return std::find(notes_->texts.begin(), notes_->texts.end(), "   " + text) != notes_->texts.end();
  }
  std::string Name(int i) const { return method_.compounds[size_t(i)].name; }
  static std::string Keep(const char* path) {
    const std::string kept = win::paths::ToHost(path) + ".kept";
    std::filesystem::remove(kept);
    std::filesystem::copy_file(win::paths::ToHost(path), kept);
    return kept;
  }

  // A compound's curve as a lab reads it: none at all.
  static bool NoCurve(const STRUCT_DH_COMPOUND& c) { return !DHHasFittedCurve(c); }
  // An analyte's response at a level as a standard gives it: its area over
  // its standard's (the standard is at one amount at every level).
  static double PointOf(const STRUCT_RESULT_STEP& st) { return double(st.area) / double(st.standardArea); }

  // ---- The inputs -------------------------------------------------------

  // A refit that the points cannot make clears the curve and says so; no
  // sample then takes an amount from the curve that was.
  void ARefitThePointsCannotMakeClearsTheCurve() {
    const std::string cleared =
        " : Its calibration points do not make the method's curve. Its calibration curve is cleared.";
    // A quadratic method; the first analyte's third level deleted, then
    // CAL1 quantitated again: two points for three terms.
    ASSERT_NO_FATAL_FAILURE(WriteMethod(MethodPlan{}, {}, [](int, STRUCT_DH_COMPOUND& c) {
      SetDHFitSettings(&c, DHFitSettings{DH_CURVE_QUADRATIC, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE});
    }));
    ASSERT_NO_FATAL_FAILURE(Calibrate());
    std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
    ASSERT_FALSE(NoCurve(cs[1]));
    std::memset(&cs[1].levels[2], 0, sizeof cs[1].levels[2]);
    cs[1].calibrationLevelCount = 2;
    ASSERT_NO_FATAL_FAILURE(PutCompounds(cs));
    ASSERT_TRUE(Quantitate(kCal1, SAMPLE_CALIBRATION, 0));
    EXPECT_TRUE(NoCurve(Compounds()[1]));
    EXPECT_TRUE(Noted(Name(1) + cleared));
    for (int i : {2, 3, 4}) EXPECT_FALSE(NoCurve(Compounds()[size_t(i)])) << i;
    ASSERT_NO_FATAL_FAILURE(WriteRun(kS3, {6, 6, 6, 6}, 33));
    ASSERT_TRUE(Quantitate(kS3, SAMPLE_ANALYSIS));
    const STRUCT_RESULT_STEP none = StepOf(kS3, 1);
    EXPECT_EQ(+none.kind, RESULT_KIND_IDENTIFIED);
    EXPECT_EQ(+none.amount, -1.0f);
    EXPECT_EQ(+none.rawResults, 1);
    EXPECT_NE(std::strchr(none.flagText, 'D'), nullptr) << none.flagText;
    EXPECT_TRUE(Noted(Name(1) + " : No calibration curve. The amount is not computed."));
    EXPECT_NEAR(StepOf(kS3, 2).amount, 6.0, 0.3);

    // A linear method whose first analyte asks for a cubic (four terms,
    // three points), CAL2 quantitated again.
    ASSERT_NO_FATAL_FAILURE(WriteMethod(MethodPlan{}));
    ASSERT_NO_FATAL_FAILURE(Calibrate());
    cs = Compounds();
    ASSERT_FALSE(NoCurve(cs[1]));
    SetDHFitSettings(&cs[1], DHFitSettings{DH_CURVE_CUBIC, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE});
    ASSERT_NO_FATAL_FAILURE(PutCompounds(cs));
    ASSERT_TRUE(Quantitate(kCal2, SAMPLE_CALIBRATION, 1));
    EXPECT_TRUE(NoCurve(Compounds()[1]));
    EXPECT_TRUE(Noted(Name(1) + cleared));
  }

  // A standard quantitated again replaces its own share of an averaged
  // level: the mean and its number of replicates stay.
  void AnAveragedStandardQuantitatedAgainKeepsItsShare() {
    const auto average = [](STRUCT_DH_GLOBAL_PARAMS& g) { g.quant.averageReplicates = 1; };
    ASSERT_NO_FATAL_FAILURE(WriteMethod(MethodPlan{}, average));
    ASSERT_NO_FATAL_FAILURE(Calibrate());
    ASSERT_NO_FATAL_FAILURE(WriteRun(kCal2B, {11, 11, 11, 11}, 200));
    ASSERT_TRUE(Quantitate(kCal2B, SAMPLE_CALIBRATION, 1));
    const DH_CALIBRATION_LEVEL level = Compounds()[1].levels[1];
    ASSERT_EQ(+level.count, 1);
    ASSERT_EQ(+Compounds()[1].levelMarks[1].replicates, 2);
    EXPECT_NEAR(level.responses[0], (PointOf(StepOf(kCal2, 1)) + PointOf(StepOf(kCal2B, 1))) / 2,
                1e-5 * level.responses[0]);
    ASSERT_NO_FATAL_FAILURE(WriteRun(kS2, {5.8, 5.8, 5.8, 5.8}, 22));
    ASSERT_TRUE(Quantitate(kS2, SAMPLE_ANALYSIS));
    const float amount = StepOf(kS2, 1).amount;
    // CAL2 again, then both again.
    for (const char* again : {kCal2, kCal2, kCal2B}) {
      SCOPED_TRACE(again);
      ASSERT_TRUE(Quantitate(again, SAMPLE_CALIBRATION, 1));
      const STRUCT_DH_COMPOUND c = Compounds()[1];
      EXPECT_EQ(+c.levels[1].count, 1);
      EXPECT_EQ(+c.levelMarks[1].replicates, 2);
      EXPECT_NEAR(c.levels[1].responses[0], level.responses[0], 1e-5 * level.responses[0]);
    }
    ASSERT_TRUE(Quantitate(kS2, SAMPLE_ANALYSIS));
    EXPECT_NEAR(StepOf(kS2, 1).amount, amount, 1e-5 * amount);

    // Averaging switched on over two separate points of the level: CAL2
    // again replaces its own point, and the level is their mean.
    ASSERT_NO_FATAL_FAILURE(WriteMethod(MethodPlan{}));
    ASSERT_NO_FATAL_FAILURE(Calibrate());
    ASSERT_TRUE(Quantitate(kCal2B, SAMPLE_CALIBRATION, 1));
    const DH_CALIBRATION_LEVEL separate = Compounds()[1].levels[1];
    ASSERT_EQ(+separate.count, 2);
    ASSERT_NO_FATAL_FAILURE(EditGlobal(average));
    ASSERT_TRUE(Quantitate(kCal2, SAMPLE_CALIBRATION, 1));
    const STRUCT_DH_COMPOUND c = Compounds()[1];
    EXPECT_EQ(+c.levels[1].count, 1);
    EXPECT_EQ(+c.levelMarks[1].replicates, 2);
    const double mean = (double(separate.responses[0]) + separate.responses[1]) / 2;
    EXPECT_NEAR(c.levels[1].responses[0], mean, 1e-5 * mean);
  }

  // A compound a standard no longer shows takes its point out of the level
  // when the standard is quantitated again whole, and the curve is fitted
  // to the points left.
  void ACompoundAStandardNoLongerShowsLeavesItsLevel() {
    struct Moved {
      int compound;
      const char* standard;
      int16_t level;
    };
    for (const Moved m : {Moved{1, kCal2, 1}, Moved{4, kCal3, 2}}) {
      SCOPED_TRACE(m.standard);
      ASSERT_NO_FATAL_FAILURE(WriteMethod(MethodPlan{}));
      ASSERT_NO_FATAL_FAILURE(Calibrate());
      std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
      STRUCT_DH_COMPOUND& c = cs[size_t(m.compound)];
      ASSERT_EQ(+c.levels[m.level].count, 1);
      c.retentionTime += 1000;  // a minute later
      c.windowHalfWidth = 100;
      ASSERT_NO_FATAL_FAILURE(PutCompounds(cs));
      ASSERT_TRUE(Quantitate(m.standard, SAMPLE_CALIBRATION, m.level));
      EXPECT_EQ(+StepOf(m.standard, m.compound).kind, RESULT_KIND_MISSING);
      const STRUCT_DH_COMPOUND after = Compounds()[size_t(m.compound)];
      EXPECT_EQ(+after.levels[m.level].count, 0);
      // The line through the two levels left.
      double x[2], y[2];
      int k = 0;
      for (int l = 0; l < 3; ++l)
        if (l != m.level) x[k] = plan_.levels[size_t(l)], y[k++] = after.levels[l].responses[0];
      const double slope = (y[1] - y[0]) / (x[1] - x[0]), intercept = y[0] - slope * x[0];
      EXPECT_NEAR(after.coefficients[1], slope, 1e-5 * std::fabs(slope));
      EXPECT_NEAR(after.coefficients[0], intercept, 1e-5 * std::fabs(slope));
    }
  }

  // A data file another program holds open without sharing is refused in
  // words, whole or by hand, and its results stay as they were.
  void ADataFileHeldUnsharedIsRefused() {
    ASSERT_NO_FATAL_FAILURE(WriteMethod(MethodPlan{}));
    ASSERT_NO_FATAL_FAILURE(Calibrate());
    ASSERT_NO_FATAL_FAILURE(WriteRun(kS2, {5.8, 5.8, 5.8, 5.8}, 22));
    ASSERT_TRUE(Quantitate(kS2, SAMPLE_ANALYSIS));
    const std::vector<uint8_t> before = FileBytes(kS2);
    std::filesystem::remove(win::paths::ToHost("C:\\Q\\go"));
    auto holder = win::child::Start([](const std::function<void()>& ready) {
      HANDLE f = CreateFileA(kS2, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
      if (f == INVALID_HANDLE_VALUE) return 3;
      ready();
      while (GetFileAttributesA("C:\\Q\\go") == INVALID_FILE_ATTRIBUTES) Sleep(2);
      return CloseHandle(f) ? 0 : 4;
    });
    ASSERT_TRUE(win::child::WaitReady(holder, 60000));
    const std::string refused = std::string("Cannot access '") + kS2 + "', in use by another program";
    EXPECT_FALSE(Quantitate(kS2, SAMPLE_ANALYSIS));
    EXPECT_TRUE(Noted(refused));
    uint8_t options[QUANT_OPTIONS_SIZE];
    Options(options, SAMPLE_ANALYSIS, 0);
    notes_->texts.clear();
    EXPECT_FALSE(DoTolmarManualQuantitationEx1(notes_->window(), nullptr, kS2, kS2, kMethod, options, 0, 0,
                                               INTEGRATE_AUTOMATIC, 0.0, 0));
    EXPECT_TRUE(Noted(refused));
    std::ofstream(win::paths::ToHost("C:\\Q\\go")).put('1');
    EXPECT_EQ(win::child::Wait(holder), 0);
    EXPECT_TRUE(FileBytes(kS2) == before) << "the results changed";
    EXPECT_TRUE(Quantitate(kS2, SAMPLE_ANALYSIS));
  }

  // A compound without a usable curve is found and not computed: flagged
  // raw and noted, never an amount of -1 standing alone.
  void ACompoundWithoutACurveIsNotComputed() {
    MethodPlan twoLevels;
    twoLevels.levels = {2.0, 40.0};
    ASSERT_NO_FATAL_FAILURE(WriteMethod(twoLevels, {}, [](int i, STRUCT_DH_COMPOUND& c) {
      if (i == 2) SetDHFitSettings(&c, DHFitSettings{DH_CURVE_QUADRATIC, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE});
    }));
    ASSERT_NO_FATAL_FAILURE(Calibrate());
    ASSERT_TRUE(NoCurve(Compounds()[2]));
    // And a calibration cleared since.
    std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
    ClearCompoundCalibration(&cs[3]);
    ASSERT_NO_FATAL_FAILURE(PutCompounds(cs));
    ASSERT_NO_FATAL_FAILURE(WriteRun(kS1, {5, 5, 5, 5}, 11));
    ASSERT_TRUE(Quantitate(kS1, SAMPLE_ANALYSIS));
    for (int i : {2, 3}) {
      SCOPED_TRACE(i);
      const STRUCT_RESULT_STEP st = StepOf(kS1, i);
      EXPECT_EQ(+st.kind, RESULT_KIND_IDENTIFIED);
      EXPECT_EQ(+st.amount, -1.0f);
      EXPECT_EQ(+st.rawResults, 1);
      EXPECT_NE(std::strchr(st.flagText, 'D'), nullptr) << st.flagText;
      EXPECT_TRUE(Noted(Name(i) + " : No calibration curve. The amount is not computed."));
    }
    EXPECT_NEAR(StepOf(kS1, 1).amount, 5.0, 0.3);
  }

  // Each read of a run failed once in turn: the run gives the clean run's
  // results and points, or 0 with both files as they were; a standard's
  // step not read is never an analyte without its standard.
  void EachReadFailedOnceGivesTheCleanRunOrNothing() {
    ASSERT_NO_FATAL_FAILURE(WriteMethod(MethodPlan{}));
    ASSERT_NO_FATAL_FAILURE(Calibrate());
    struct Run {
      const char* file;
      int16_t type, level;
    };
    // An analysis; a second standard at the first level with the first
    // analyte switched off.
    ASSERT_NO_FATAL_FAILURE(WriteRun(kS1, {2, 2, 2, 2}, 11));
    ASSERT_NO_FATAL_FAILURE(WriteRun(kS2, {2, 2, 2, 2}, 44));
    for (const Run r : {Run{kS1, SAMPLE_ANALYSIS, 0}, Run{kS2, SAMPLE_CALIBRATION, 0}}) {
      SCOPED_TRACE(r.file);
      if (r.type == SAMPLE_CALIBRATION) {
        std::vector<STRUCT_DH_COMPOUND> cs = Compounds();
        cs[1].usesInternalStandard = 0;
        ASSERT_NO_FATAL_FAILURE(PutCompounds(cs));
      }
      // The run quantitated once (what a run makes of it once is there),
      // the method as it was.
      std::string method = Keep(kMethod);
      ASSERT_TRUE(Quantitate(r.file, r.type, r.level));
      RestoreFile(kMethod, method);
      method = Keep(kMethod);
      const std::string data = Keep(r.file);
      const std::vector<uint8_t> methodBefore = FileBytes(kMethod), dataBefore = FileBytes(r.file);
      // What a run gives: its compounds' results and the method's points.
      const auto given = [&] {
        std::vector<float> out;
        for (const STRUCT_RESULT_STEP& st : ReadSteps(r.file))
          out.insert(out.end(), {float(st.kind), float(st.rawResults), st.amount, st.area, st.standardArea});
        for (const STRUCT_DH_COMPOUND& c : Compounds())
          for (const DH_CALIBRATION_LEVEL& l : c.levels)
            out.insert(out.end(), {float(l.count), l.responses[0], l.responses[1]});
        return out;
      };
      win::faults::PlanReadFailure(0, INT64_MAX);  // reads counted, none failing
      ASSERT_TRUE(Quantitate(r.file, r.type, r.level));
      const int64_t reads = win::faults::CountsSoFar().reads;
      win::faults::PlanReadFailure(0);
      const std::vector<float> clean = given();
      if (r.type == SAMPLE_ANALYSIS) {
        EXPECT_NEAR(StepOf(r.file, 1).amount, 2.0, 0.1);
      } else {
        EXPECT_EQ(+Compounds()[2].levels[0].count, 2);
      }
      ASSERT_GT(reads, 20);
      int failed = 0;
      for (int64_t n = 1; n <= reads + 1; ++n) {
        // Every third of the compounds' reads (their standard's step among
        // them), a sample of the others.
        if (n <= reads && (n < 30 || n > 70 || n % 3 != 0) && n % 15 != 0) continue;
        SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " fails");
        RestoreFile(kMethod, method);
        RestoreFile(r.file, data);
        win::faults::PlanReadFailureOnce(n);
        const BOOL ok = Quantitate(r.file, r.type, r.level);
        win::faults::PlanReadFailureOnce(0);
        if (ok) {
          EXPECT_TRUE(given() == clean) << "a run said done with other results";
          continue;
        }
        ++failed;
        EXPECT_TRUE(FileBytes(kMethod) == methodBefore) << "the method changed";
        EXPECT_TRUE(FileBytes(r.file) == dataBefore) << "the data file changed";
      }
      EXPECT_GT(failed, 0);
      RestoreFile(kMethod, method);
    }
  }

  Design design_;
  MethodPlan plan_;
  msfix::DHTruth method_;
  std::unique_ptr<EngineNotes> notes_;
  uint32_t acquired_ = 1700100000;
};

struct Input {
  const char* name;
  void (RequantitationTest::*run)();
};

class RequantitatedRunTest : public RequantitationTest, public ::testing::WithParamInterface<Input> {};

TEST_P(RequantitatedRunTest, ReadsTheMethodAsItStandsOrSaysWhy) { (this->*GetParam().run)(); }

INSTANTIATE_TEST_SUITE_P(
    Inputs, RequantitatedRunTest,
    ::testing::Values(
        Input{"RefitThePointsCannotMake", &RequantitationTest::ARefitThePointsCannotMakeClearsTheCurve},
        Input{"AveragedStandardAgain", &RequantitationTest::AnAveragedStandardQuantitatedAgainKeepsItsShare},
        Input{"CompoundNoLongerShown", &RequantitationTest::ACompoundAStandardNoLongerShowsLeavesItsLevel},
        Input{"DataFileHeldUnshared", &RequantitationTest::ADataFileHeldUnsharedIsRefused},
        Input{"CompoundWithoutACurve", &RequantitationTest::ACompoundWithoutACurveIsNotComputed},
        Input{"EachReadFailedOnce", &RequantitationTest::EachReadFailedOnceGivesTheCleanRunOrNothing}),
    [](const ::testing::TestParamInfo<Input>& info) { return std::string(info.param.name); });

}  // namespace requantitated_runs
