// Amounts over the settings a lab varies: curve, origin, weighting,
// response basis, calculation, standards by level, replicates appended,
// averaged and run again, curves that bend over, amounts beyond the
// calibrated range. Every amount is worked out again here from the areas
// and heights the engine stored, by a least-squares fit of this test's own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "quant/compound_fields.h"
#include "quant/peak_flags.h"
#include "quant/quantitation_run.h"
#include "quant_run_support.h"
#include "quant_test_support.h"
#include "win/win_user.h"

namespace quant_settings {

using namespace quant_test;
using namespace quant_run;

// One calibration injection: a file, the level it calibrates, the amount
// of every analyte it really holds, and its standard against level 1's.
struct Injection {
  std::string file;
  int16_t level;
  double amount;
  double standard = 1.0;
  uint32_t seed = 0;
};

struct Setting {
  const char* name;
  int16_t curve, origin, weighting;
  int16_t basis;        // 1 area, any other value height
  int16_t calculation;  // 3 internal standard, 2 external standard
  std::vector<double> levels;     // the analytes' amounts of the levels
  std::vector<double> standards;  // the standard's amount at each level
  bool average;
  std::vector<Injection> injections;  // in order; a file named again is run again
  std::vector<std::vector<double>> samples;
};

// The weighted least squares of this test: normal equations, solved by
// elimination with pivoting (the engine's fit is a QR of its own).
std::vector<double> Fit(const std::vector<double>& xs, const std::vector<double>& ys, int16_t curve, int16_t origin,
                        int16_t weighting) {
  std::vector<double> x = xs, y = ys, w;
  for (double v : x)
    w.push_back(weighting == DH_WEIGHT_INVERSE_X ? 1 / v : weighting == DH_WEIGHT_INVERSE_X2 ? 1 / (v * v) : 1.0);
  if (curve == DH_CURVE_AVERAGE_RF) {  // the mean response factor
    double sw = 0, s = 0;
    for (size_t i = 0; i < x.size(); ++i) sw += w[i], s += w[i] * y[i] / x[i];
    return {0, s / sw, 0, 0};
  }
  if (origin == DH_ORIGIN_INCLUDE) {  // the origin as one more point, weighed as the heaviest
    x.push_back(0), y.push_back(0), w.push_back(*std::max_element(w.begin(), w.end()));
  }
  const int degree = curve == DH_CURVE_LINEAR ? 1 : curve == DH_CURVE_QUADRATIC ? 2 : 3;
  const int first = origin == DH_ORIGIN_FORCE ? 1 : 0;
  const int n = degree + 1 - first;
  std::vector<std::vector<long double>> a(size_t(n), std::vector<long double>(size_t(n) + 1, 0));
  for (size_t i = 0; i < x.size(); ++i)
    for (int r = 0; r < n; ++r) {
      const long double pr = std::pow((long double)x[i], first + r);
      for (int c = 0; c < n; ++c) a[size_t(r)][size_t(c)] += w[i] * pr * std::pow((long double)x[i], first + c);
      a[size_t(r)][size_t(n)] += w[i] * pr * y[i];
    }
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int r = k + 1; r < n; ++r)
      if (std::fabs(a[size_t(r)][size_t(k)]) > std::fabs(a[size_t(p)][size_t(k)])) p = r;
    std::swap(a[size_t(k)], a[size_t(p)]);
    for (int r = 0; r < n; ++r) {
      if (r == k) continue;
      const long double f = a[size_t(r)][size_t(k)] / a[size_t(k)][size_t(k)];
      for (int c = k; c <= n; ++c) a[size_t(r)][size_t(c)] -= f * a[size_t(k)][size_t(c)];
    }
  }
  std::vector<double> coefficients(4, 0.0);
  for (int k = 0; k < n; ++k)
    coefficients[size_t(first + k)] = double(a[size_t(k)][size_t(n)] / a[size_t(k)][size_t(k)]);
  return coefficients;
}

double At(const std::vector<double>& c, double x) { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); }
double Slope(const std::vector<double>& c, double x) { return c[1] + x * (2 * c[2] + x * 3 * c[3]); }

// The amount on the curve's rising branch from 0: the quadratic formula,
// or Newton's steps from the straight line through the origin's slope for
// a cubic; NaN when the branch never reaches the response.
double AmountOf(const std::vector<double>& c, double y) {
  if (c[2] == 0 && c[3] == 0) return (y - c[0]) / c[1];
  if (c[3] == 0) {
    const double d = c[1] * c[1] - 4 * c[2] * (c[0] - y);
    return d < 0 ? NAN : (-c[1] + std::sqrt(d)) / (2 * c[2]);
  }
  // The first point where the cubic stops rising, found by walking out.
  double top = 0;
  while (top < 1e4 && Slope(c, top) > 0) top += 1e-3;
  if (At(c, top) < y) return NAN;
  double x = std::min(top, std::max(0.0, (y - c[0]) / c[1]));
  for (int i = 0; i < 200; ++i) {
    const double step = (At(c, x) - y) / Slope(c, x);
    x = std::clamp(x - step, 0.0, top);
    if (std::fabs(step) < 1e-13 * std::max(1.0, x)) break;
  }
  return x;
}

// Whether the curve gives the response again past its first turn, up to
// the top of the calibrated range: a walk in small steps.
bool AgainInRange(const std::vector<double>& c, double y, double high) {
  if (c[2] == 0 && c[3] == 0) return false;
  double x = 0;
  while (x < high && Slope(c, x) > 0) x += 1e-4;
  for (double prev = At(c, x) - y; x < high;) {
    x = std::min(high, x + 1e-4);
    const double now = At(c, x) - y;
    if ((now < 0) != (prev < 0)) return true;
    prev = now;
  }
  return false;
}

const STRUCT_RESULT_STEP* StepOf(const std::vector<STRUCT_RESULT_STEP>& steps, const std::string& name) {
  for (const STRUCT_RESULT_STEP& s : steps)
    if (StepName(s) == name) return &s;
  return nullptr;
}

class QuantitationSettingsTest : public EngineTest {
 protected:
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
  bool Noted(const std::string& text) const {
    return std::find(notes_->texts.begin(), notes_->texts.end(), "   " + text) != notes_->texts.end();
  }
  // The method of the setting, uncalibrated.
  void WriteSettingMethod(const std::string& path, const Setting& k) {
    MethodPlan plan;
    plan.levels = k.levels;
    plan.calculationType = k.calculation;
    ASSERT_TRUE(WriteUncalibratedMethod(path.c_str(), design_, plan, &method_));
    HDHTABLE t = OpenDHRecordSetForUpdate(path.c_str(), method_.moduleId, method_.moduleAddress, "1");
    ASSERT_NE(t, nullptr);
    for (int32_t i = 0; i < CountDHRecords(t); ++i) {
      STRUCT_DH_COMPOUND c;
      ASSERT_TRUE(GetDHRecord(t, i, &c));
      c.calibrationCurve = k.curve;
      c.calibrationOrigin = k.origin;
      c.calibrationWeighting = k.weighting;
      if ((c.flags & quant::kFlagStandard) && !k.standards.empty())
        for (size_t l = 0; l < k.standards.size(); ++l) c.levels[l].amount = float(k.standards[l]);
      ASSERT_TRUE(PutDHRecord(t, i, &c));
    }
    FreeDHRecordSet(t);
    HDHTABLE g = OpenGlobalTableForUpdate(path.c_str(), method_.moduleId, method_.moduleAddress, "1");
    ASSERT_NE(g, nullptr);
    STRUCT_DH_GLOBAL_PARAMS global;
    ASSERT_TRUE(ReadGlobalTable(g, &global));
    global.quant.responseBasis = k.basis;
    global.quant.averageReplicates = k.average ? 1 : 0;
    ASSERT_TRUE(WriteGlobalTable(g, &global));
    FreeDHRecordSet(g);
  }
  void WriteRun(const std::string& path, const std::vector<double>& amounts, double standard, uint32_t seed) {
    Design d = design_;
    d.standardHeight *= standard;
    SampleSpec s;
    s.amounts = amounts;
    s.noiseSeed = seed;
    ASSERT_TRUE(quant_accuracy::WriteSample(path.c_str(), d, s, method_, nullptr));
  }
  std::unique_ptr<EngineNotes> notes_;
  HWND window_ = nullptr;
  Design design_;
  msfix::DHTruth method_;
};

TEST_F(QuantitationSettingsTest, AmountsMeetAnIndependentFitOfTheStoredResponses) {
  const std::vector<double> three = {2, 10, 40};
  auto plain = [](const std::vector<double>& amounts) {
    std::vector<Injection> out;
    for (size_t l = 0; l < amounts.size(); ++l)
      out.push_back({"CAL" + std::to_string(l + 1), int16_t(l), amounts[l], 1.0, uint32_t(100 + l)});
    return out;
  };
  std::vector<Injection> appended = plain(three);
  appended.push_back({"CAL4", 1, 12.5, 1.0, 104});  // a second injection at level 2, larger
  appended.push_back({"CAL2", 1, 10, 1.0, 101});    // the first one quantitated again
  std::vector<Injection> averaged = appended;
  const Setting settings[] = {
      {"linear, intercept, unweighted, area, internal standard", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, 1, 3, three, {}, false, plain(three),
       {{4, 9, 16, 25}}},
      {"quadratic bending over, intercept, 1/x", DH_CURVE_QUADRATIC, DH_ORIGIN_IGNORE, DH_WEIGHT_INVERSE_X, 1, 3, three, {}, false, plain({2, 10, 25}),
       {{4, 9, 16, 25}, {60, 3, 12, 30}}},
      {"quadratic turning inside the range", DH_CURVE_QUADRATIC, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, 1, 3, three, {}, false, plain({2, 10, 12}),
       {{5, 13, 9, 20}}},
      {"cubic bending over, five levels, intercept, unweighted", DH_CURVE_CUBIC, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, 1, 3, {2, 5, 10, 20, 40}, {}, false,
       plain({2, 5, 10, 18, 26}), {{4, 9, 16, 25}}},
      {"linear through the origin, 1/x^2, height (basis 0), external standard", DH_CURVE_LINEAR, DH_ORIGIN_FORCE, DH_WEIGHT_INVERSE_X2, 0, 2, three, {}, false,
       plain(three), {{4, 9, 16, 25}}},
      {"quadratic with the origin, unweighted, height (basis 2), external standard", DH_CURVE_QUADRATIC, DH_ORIGIN_INCLUDE, DH_WEIGHT_NONE, 2, 2, three, {}, false,
       plain(three), {{4, 9, 16, 25}}},
      {"average response factor, 1/x, internal standard", DH_CURVE_AVERAGE_RF, DH_ORIGIN_IGNORE, DH_WEIGHT_INVERSE_X, 1, 3, three, {}, false, plain(three),
       {{4, 9, 16, 25}}},
      {"internal standard at 10, 20 and 40 by level", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, 1, 3, three, {10, 20, 40}, false,
       {{"CAL1", 0, 2, 1.0, 100}, {"CAL2", 1, 10, 2.0, 101}, {"CAL3", 2, 40, 4.0, 102}}, {{4, 9, 16, 25}}},
      {"replicates appended, one run again", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, 1, 3, three, {}, false, appended, {{4, 9, 16, 25}}},
      {"replicates averaged, one run again", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, 1, 3, three, {}, true, averaged, {{4, 9, 16, 25}}},
      {"amounts beyond the calibrated range", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_INVERSE_X, 1, 3, three, {}, false, plain(three), {{0.5, 80, 400, 20}}},
      {"no calibration: raw responses by height (basis 0)", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, 0, 3, three, {}, false, {}, {{4, 9, 16, 25}}},
  };
  int row = 0;
  std::map<char, int> seen;  // the flags the table expects somewhere
  for (const Setting& k : settings) {
    SCOPED_TRACE(k.name);
    const std::string folder = "C:\\Data\\S" + std::to_string(++row);
    std::filesystem::create_directories(win::paths::ToHost(folder));
    const std::string methodFile = folder + "\\QUANT.MTH";
    WriteSettingMethod(methodFile, k);
    if (HasFatalFailure()) return;
    std::set<std::string> written;
    for (const Injection& j : k.injections) {
      const std::string file = folder + "\\" + j.file + ".KMS";
      if (written.insert(j.file).second)
        WriteRun(file, std::vector<double>(size_t(design_.analytes), j.amount), j.standard, j.seed);
      ASSERT_TRUE(Quantitate(window_, file.c_str(), methodFile.c_str(), SAMPLE_CALIBRATION, j.level)) << j.file;
    }
    // Each file's point, from its last results: the analyte's response over
    // the standard's, the standard taken at its first level's amount.
    const int16_t basis = k.basis;
    auto response = [basis](const STRUCT_RESULT_STEP& s) { return basis == 1 ? double(s.area) : double(s.height); };
    std::map<std::string, int16_t> levelOf;
    for (const Injection& j : k.injections) levelOf[j.file] = j.level;
    for (size_t a = 1; a <= size_t(design_.analytes); ++a) {
      const std::string name = method_.compounds[a].name;
      SCOPED_TRACE(name);
      std::map<int16_t, std::vector<double>> points;
      for (const auto& [file, level] : levelOf) {
        const std::vector<STRUCT_RESULT_STEP> steps = ReadSteps((folder + "\\" + file + ".KMS").c_str());
        const STRUCT_RESULT_STEP* s = StepOf(steps, name);
        const STRUCT_RESULT_STEP* is = StepOf(steps, method_.compounds[0].name);
        ASSERT_TRUE(s && is) << file;
        ASSERT_EQ(+s->kind, RESULT_KIND_IDENTIFIED) << file;
        double y = response(*s);
        if (k.calculation == 3) {
          const double standard = k.standards.empty() ? 1.0 : k.standards[size_t(level)] / k.standards[0];
          y = y / response(*is) * standard;
        }
        points[level].push_back(y);
      }
      std::vector<double> xs, ys;
      for (const auto& [level, ps] : points) {
        if (k.average) {
          double mean = 0;
          for (double p : ps) mean += p / double(ps.size());
          xs.push_back(k.levels[size_t(level)]), ys.push_back(mean);
        } else {
          for (double p : ps) xs.push_back(k.levels[size_t(level)]), ys.push_back(p);
        }
      }
      const std::vector<double> c = xs.empty() ? std::vector<double>{} : Fit(xs, ys, k.curve, k.origin, k.weighting);
      const double low = xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end());
      const double high = xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end());

      for (size_t n = 0; n < k.samples.size(); ++n) {
        SCOPED_TRACE("sample " + std::to_string(n + 1));
        const std::string file = folder + "\\SAMPLE" + std::to_string(n + 1) + ".KMS";
        if (a == 1) {
          WriteRun(file, k.samples[n], 1.0, uint32_t(7 + n));
          notes_->texts.clear();
          ASSERT_TRUE(Quantitate(window_, file.c_str(), methodFile.c_str(), SAMPLE_ANALYSIS));
        }
        const std::vector<STRUCT_RESULT_STEP> steps = ReadSteps(file.c_str());
        const STRUCT_RESULT_STEP* s = StepOf(steps, name);
        const STRUCT_RESULT_STEP* is = StepOf(steps, method_.compounds[0].name);
        ASSERT_TRUE(s && is);
        ASSERT_EQ(+s->kind, RESULT_KIND_IDENTIFIED);
        const std::string letters(s->flagText, strnlen(s->flagText, sizeof s->flagText));
        if (c.empty()) {
          // Raw results: the response itself, in counts, marked D.
          EXPECT_NEAR(s->amount, response(*s), 1e-6 * response(*s));
          EXPECT_STREQ(s->units, "Counts");
          EXPECT_NE(letters.find('D'), std::string::npos) << letters;
          continue;
        }
        double y = response(*s);
        if (k.calculation == 3) y /= response(*is);
        const double x = AmountOf(c, y);
        if (std::isnan(x)) {
          // Past the curve's turn: no amount, said by "*" and a note.
          ++seen['*'];
          EXPECT_EQ(+s->amount, -1.0f);
          EXPECT_NE(letters.find('*'), std::string::npos) << letters;
          EXPECT_TRUE(Noted(name + " : Negative or imaginary result. Check calibration curve."));
          continue;
        }
        EXPECT_NEAR(s->amount, x, 2e-5 * x + 1e-6) << "truth " << k.samples[n][a - 1];
        const bool outside = x < low * (1 - 1e-6) || x > high * (1 + 1e-6);
        // "C" also marks a peak the integration found coeluting: the range
        // is told by the note.
        if (outside) {
          ++seen['C'];
          EXPECT_NE(letters.find('C'), std::string::npos) << letters << " amount " << x;
        }
        EXPECT_EQ(Noted(name + " : Result out of Tolerance or Calibration Range."), outside) << " amount " << x;
        EXPECT_EQ(letters.find('*'), std::string::npos) << letters;
        const bool again = AgainInRange(c, y, high);
        EXPECT_EQ(letters.find('+') != std::string::npos, again) << letters;
        if (again) {
          ++seen['+'];
          EXPECT_TRUE(Noted(name + " : More than one result. Check calibration curve."));
        }
      }
    }
  }
  // The table reaches every flag a curve gives.
  EXPECT_GT(seen['*'], 0);
  EXPECT_GT(seen['+'], 0);
  EXPECT_GT(seen['C'], 0);
}

}  // namespace quant_settings
