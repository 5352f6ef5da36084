// Numbers at the edge of floating point in a method: a factor, slope,
// standard amount or dead time that is not a number, infinite, denormal or
// huge. Whatever the engine computes from them either fits the field it is
// stored in or is not computed (amount -1, flagged and noted, no point);
// a setting that is not usable counts as not set.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "quant/compound_fields.h"
#include "quant/peak_flags.h"
#include "quant/quantitation_run.h"
#include "quant_run_support.h"
#include "quant_test_support.h"

namespace {

using namespace quant_test;
using namespace quant_run;

// The method and sample are rewritten by every Run, so each case starts from the same uncalibrated
// method and a new sample at these two paths.
constexpr char kMethod[] = "C:\\Data\\EDGE.MTH";
constexpr char kSample[] = "C:\\Data\\EDGE.KMS";
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a case finds: the sample's steps, the calibrated method's compounds
// and every note of the runs.
struct Outcome {
  // Read back from the sample after quantitation.
  std::vector<STRUCT_RESULT_STEP> steps;
  // Read from the method after quantitation, so the checks see the calibration the run left
  // stored.
  std::vector<STRUCT_DH_COMPOUND> compounds;
  // Copied from EngineNotes after the run; Run clears them first, so only this case's notes are
  // here.
  std::vector<std::string> notes;
  // The first step of that name whose kind is not RESULT_KIND_MISSING, or nullptr; the checks turn
  // a nullptr into a failed assertion.
  const STRUCT_RESULT_STEP* Step(const std::string& name) const {
    for (const STRUCT_RESULT_STEP& s : steps)
      if (StepName(s) == name && s.kind != RESULT_KIND_MISSING) return &s;
    return nullptr;
  }
  // Matches a part of a note, so "The amount of X" finds a note whatever text follows the name.
  bool Noted(const std::string& part) const {
    return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(part) != n.npos; });
  }
};

using CompoundEdit = std::function<void(int index, STRUCT_DH_COMPOUND& c)>;
using GlobalEdit = std::function<void(STRUCT_DH_GLOBAL_PARAMS& g)>;

struct Case {
  const char* what;
  // Edits made here are seen by Calibrate itself, so the calibration is built from the edited
  // values.
  CompoundEdit beforeCalibration;  // on the uncalibrated method
  // Edits made here overwrite what calibration stored, so only the quantitation reads them.
  CompoundEdit afterCalibration;   // on the calibrated one, before the sample
  GlobalEdit global;
  std::function<void(const Outcome&, const msfix::DHTruth&)> check;
};

class UnusableNumbersTest : public EngineTest {
 protected:
  // The notes window is what Calibrate and Quantitate are given, so every note of a run lands in
  // notes_.
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    notes_ = std::make_unique<EngineNotes>();
    window_ = notes_->window();
  }
  void TearDown() override {
    notes_.reset();
    EngineTest::TearDown();
  }

  // Each record is read, edited with its place in the table, and written back; the cases use that
  // place as the index into the method truth's compounds.
  void EditCompounds(const CompoundEdit& edit) {
    if (!edit) return;
    HDHTABLE t = OpenDHRecordSetForUpdate(kMethod, method_.moduleId, method_.moduleAddress, "1");
    ASSERT_NE(t, nullptr);
    for (int32_t i = 0; i < CountDHRecords(t); ++i) {
      STRUCT_DH_COMPOUND c;
      ASSERT_TRUE(GetDHRecord(t, i, &c));
      edit(i, c);
      ASSERT_TRUE(PutDHRecord(t, i, &c));
    }
    FreeDHRecordSet(t);
  }

  // The order matters: write the method, edit it, calibrate, edit again, change the globals, then
  // write and quantitate the sample, and read everything back.
  Outcome Run(const Case& k) {
    notes_->texts.clear();
    Outcome out;
    MethodPlan plan;
    plan.reportUnknowns = 1;
    plan.unknownQuantKind = 2;
    plan.removeIdentified = true;
    EXPECT_TRUE(WriteUncalibratedMethod(kMethod, design_, plan, &method_));
    EditCompounds(k.beforeCalibration);
    EXPECT_TRUE(Calibrate(window_, kMethod, design_, method_, "C:\\Data", plan.levels));
    EditCompounds(k.afterCalibration);
    if (k.global) {
      HDHTABLE g = OpenGlobalTableForUpdate(kMethod, method_.moduleId, method_.moduleAddress, "1");
      STRUCT_DH_GLOBAL_PARAMS global;
      EXPECT_TRUE(g && ReadGlobalTable(g, &global));
      k.global(global);
      EXPECT_TRUE(WriteGlobalTable(g, &global));
      FreeDHRecordSet(g);
    }
    SampleSpec s;
    // The sample holds the method's compounds at these amounts plus peaks at 6.5 and 10.5 minutes
    // that match no compound, so unknown steps exist.
    s.amounts = {4, 9, 16, 25};
    s.otherPeaks = {6.5, 10.5};
    s.noiseSeed = 7;
    EXPECT_TRUE(quant_accuracy::WriteSample(kSample, design_, s, method_, nullptr));
    EXPECT_TRUE(Quantitate(window_, kSample, kMethod, SAMPLE_ANALYSIS));
    out.steps = ReadSteps(kSample);
    HDHTABLE t = OpenCompoundTable(kMethod, method_.moduleId, method_.moduleAddress, "1");
    for (int32_t i = 0; t && i < CountDHRecords(t); ++i) {
      STRUCT_DH_COMPOUND c;
      if (GetDHRecord(t, i, &c)) out.compounds.push_back(c);
    }
    if (t) FreeDHRecordSet(t);
    out.notes = notes_->texts;
    return out;
  }

  Design design_;
  msfix::DHTruth method_;
  std::unique_ptr<EngineNotes> notes_;
  HWND window_ = nullptr;
};

// Nothing stored is not a number, whatever the case.
void ExpectOnlyNumbersStored(const Outcome& o) {
  for (const STRUCT_RESULT_STEP& s : o.steps) {
    SCOPED_TRACE(StepName(s));
    // Unary plus copies the packed field into a plain value before isfinite takes it.
    EXPECT_TRUE(std::isfinite(+s.amount));
    EXPECT_TRUE(std::isfinite(+s.relativeRetentionTime));
    EXPECT_TRUE(std::isfinite(+s.expectedRelativeTime));
  }
  for (const STRUCT_DH_COMPOUND& c : o.compounds) {
    // Copies: the records are packed.
    float coefficients[4];
    std::memcpy(coefficients, c.coefficients, sizeof coefficients);
    for (float v : coefficients) EXPECT_TRUE(std::isfinite(v)) << c.name;
    // The number of levels comes from the array's size, and each level is copied out of the packed
    // record by its byte offset.
    for (size_t k = 0; k < sizeof c.levels / sizeof c.levels[0]; ++k) {
      DH_CALIBRATION_LEVEL l;
      std::memcpy(&l, reinterpret_cast<const char*>(c.levels) + k * sizeof l, sizeof l);
      // Only the first count responses are checked, with the count held to 0..10, so a stray count
      // never reads beyond them.
      for (int i = 0; i < std::clamp<int>(l.count, 0, 10); ++i) EXPECT_TRUE(std::isfinite(l.responses[i])) << c.name;
    }
  }
}

// The amount of a found compound that could not be computed.
void ExpectNotComputed(const STRUCT_RESULT_STEP* s) {
  // An amount not computed is -1, carries PF_RAW, and shows a 'D' among its flag letters.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(+s->amount, -1.0f);
  EXPECT_NE(s->resultFlags & PF_RAW, 0u);
  EXPECT_NE(std::string(s->flagText).find('D'), std::string::npos) << s->flagText;
}

void ExpectComputed(const STRUCT_RESULT_STEP* s) {
  ASSERT_NE(s, nullptr);
  // A positive amount without PF_RAW: the run used the compound's calibration.
  EXPECT_GT(+s->amount, 0.0f);
  EXPECT_EQ(s->resultFlags & PF_RAW, 0u);
}

TEST_F(UnusableNumbersTest, NothingThatIsNotANumberIsStoredOrPassed) {
  const double nan = std::nan("");
  // Sets the response multiplier of the compound at index 2 only; the cases apply it after
  // calibration.
  auto multiplier = [](double v) {
    return [v](int i, STRUCT_DH_COMPOUND& c) {
      if (i == 2) c.responseMultiplier = float(v);
    };
  };
  // The relative retention test is switched on with a tolerance of 20, so a dead time that is not
  // usable shows as PF_RRT on the steps.
  auto rrtTest = [](double deadTime) {
    return [deadTime](STRUCT_DH_GLOBAL_PARAMS& g) {
      g.locateRrtReferenceFirst = 1;
      g.rrtTolerance = 20;
      g.deadTime = float(deadTime);
    };
  };
  auto allFailRrt = [](const Outcome& o, const msfix::DHTruth& m) {
    // Index 0 is skipped; every other compound must be found and flagged PF_RRT.
    for (size_t i = 1; i < m.compounds.size(); ++i) {
      const STRUCT_RESULT_STEP* s = o.Step(m.compounds[i].name);
      ASSERT_NE(s, nullptr) << m.compounds[i].name;
      EXPECT_NE(s->resultFlags & PF_RRT, 0u) << m.compounds[i].name;
    }
  };
  const std::vector<Case> cases = {
      {"response factor just beyond a float's amount", nullptr, multiplier(1e38), nullptr,
       [](const Outcome& o, const msfix::DHTruth& m) {
         // 1e38 fits in a float, but an amount computed with it does not, so compound 2 is not
         // computed and noted, while compound 1 is still computed.
         ExpectNotComputed(o.Step(m.compounds[2].name));
         EXPECT_TRUE(o.Noted("The amount of " + m.compounds[2].name)) << o.notes.size();
         ExpectComputed(o.Step(m.compounds[1].name));
       }},
      {"response factor not a number", nullptr, multiplier(nan), nullptr,
       [](const Outcome& o, const msfix::DHTruth& m) { ExpectComputed(o.Step(m.compounds[2].name)); }},
      {"response factor infinite", nullptr, multiplier(kInf), nullptr,
       [](const Outcome& o, const msfix::DHTruth& m) { ExpectComputed(o.Step(m.compounds[2].name)); }},
      {"response factor denormal", nullptr, multiplier(1.4e-45), nullptr,
       [](const Outcome& o, const msfix::DHTruth& m) {
         // With the smallest denormal as factor, the amount must only be finite and not negative.
         const STRUCT_RESULT_STEP* s = o.Step(m.compounds[2].name);
         ASSERT_NE(s, nullptr);
         EXPECT_GE(+s->amount, 0.0f);
       }},
      {"stored slope denormal", nullptr,
       [](int i, STRUCT_DH_COMPOUND& c) {
         // A denormal slope for compound 3 is stored after calibration; the amount it would give
         // is not computed and is noted.
         if (i == 3) c.coefficients[1] = 1e-40f;
       },
       nullptr,
       [](const Outcome& o, const msfix::DHTruth& m) {
         ExpectNotComputed(o.Step(m.compounds[3].name));
         EXPECT_TRUE(o.Noted("The amount of " + m.compounds[3].name));
       }},
      {"unknown peaks' response factor denormal", nullptr, nullptr,
       [](STRUCT_DH_GLOBAL_PARAMS& g) { g.unknownResponseFactor = 1e-40; },
       [](const Outcome& o, const msfix::DHTruth& m) {
         // Unknown steps are those whose name matches no method compound; each must be -1 with
         // PF_RAW, and at least one must exist.
         int unknowns = 0;
         for (const STRUCT_RESULT_STEP& s : o.steps) {
           const bool compound = std::any_of(m.compounds.begin(), m.compounds.end(),
                                             [&](const msfix::DHCompoundTruth& c) { return c.name == StepName(s); });
           if (compound) continue;
           ++unknowns;
           EXPECT_EQ(+s.amount, -1.0f) << StepName(s);
           EXPECT_NE(s.resultFlags & PF_RAW, 0u) << StepName(s);
         }
         EXPECT_GT(unknowns, 0);
       }},
      {"standard's first level amount the smallest denormal",
       [](int, STRUCT_DH_COMPOUND& c) {
         // Each standard compound gets a first-level amount of the smallest denormal before
         // calibration, which must produce a note on its calibration response.
         if (c.flags & quant::kFlagStandard) c.levels[0].amount = 1.4e-45f;
       },
       nullptr, nullptr,
       [](const Outcome& o, const msfix::DHTruth&) {
         EXPECT_TRUE(o.Noted("The calibration response of ")) << o.notes.size();
       }},
      {"dead time of a minute", nullptr, nullptr, rrtTest(1.0),
       [](const Outcome& o, const msfix::DHTruth& m) {
         // The control: a dead time of one minute gives compound 1 a positive relative retention
         // time without PF_RRT.
         const STRUCT_RESULT_STEP* s = o.Step(m.compounds[1].name);
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(s->resultFlags & PF_RRT, 0u);
         EXPECT_GT(+s->relativeRetentionTime, 0.0f);
       }},
      {"dead time not a number", nullptr, nullptr, rrtTest(nan), allFailRrt},
      {"dead time infinite", nullptr, nullptr, rrtTest(kInf), allFailRrt},
      {"dead time minus infinity", nullptr, nullptr, rrtTest(-kInf), allFailRrt},
  };
  // The cases share one test and run in turn; SCOPED_TRACE names the failing case.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Outcome o = Run(k);
    // A case with no steps ends the whole test, since none of its checks could mean anything.
    ASSERT_FALSE(o.steps.empty());
    ExpectOnlyNumbersStored(o);
    k.check(o, method_);
  }
}

}  // namespace
