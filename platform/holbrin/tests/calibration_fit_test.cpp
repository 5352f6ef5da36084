/*
 * Checks the calibration fitting entry points against answers worked out by hand.
 * FitCalibrationCurve is fed exact polynomial data, scattered points with closed-form weighted
 * lines, replicate-weighted points and point sets that cannot fix the asked curve. FitCalibration
 * is run on compound records built by CompoundWithLevels, with a work array that both masks points
 * and receives fitted responses. The later tests read the stored fit settings at fixed byte
 * offsets, and decode settings written in an earlier coding through DHFitSettingsOf and
 * DHFittedCurveOf. The last test covers the quant and factor block initialisers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "holbrin/dh_engine.h"

namespace {

// Compares the ratio to 1, so the tolerance is relative to the expected size; a zero expectation
// has no ratio and falls back to an absolute bound.
void ExpectRelative(double actual, double expected, double tolerance) {
  if (expected == 0)
    EXPECT_NEAR(actual, 0.0, tolerance);
  else
    EXPECT_NEAR(actual / expected, 1.0, tolerance) << actual << " vs " << expected;
}

// Holds one fit to run on exact data: curve, origin and weighting go straight to the fit, and c
// holds the coefficients of c0 + c1 x + c2 x^2 + c3 x^3.
struct ExactCase {
  const char* name;
  int16_t curve, origin, weighting;
  double c[4];  // the curve the responses are made from
};

// The responses lie exactly on each case's curve, so every fit should return that curve's
// coefficients up to floating-point rounding.
TEST(CalibrationFit, ExactDataComeBackToRounding) {
  const std::vector<double> amounts = {0.5, 1, 2.5, 5, 10, 25, 50, 100};
  const ExactCase cases[] = {
      {"linear", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, {2.5, 3.75, 0, 0}},
      {"linear 1/x", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_INVERSE_X, {-1.25, 0.0375, 0, 0}},
      {"linear 1/x2", DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_INVERSE_X2, {1234.5, 98.76, 0, 0}},
      {"linear forced", DH_CURVE_LINEAR, DH_ORIGIN_FORCE, DH_WEIGHT_NONE, {0, 4.2, 0, 0}},
      {"linear origin included", DH_CURVE_LINEAR, DH_ORIGIN_INCLUDE, DH_WEIGHT_INVERSE_X, {0, 0.123, 0, 0}},
      {"quadratic", DH_CURVE_QUADRATIC, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, {1.2, 0.8, 0.015, 0}},
      {"quadratic forced 1/x2", DH_CURVE_QUADRATIC, DH_ORIGIN_FORCE, DH_WEIGHT_INVERSE_X2, {0, 7.5, -0.02, 0}},
      {"cubic", DH_CURVE_CUBIC, DH_ORIGIN_IGNORE, DH_WEIGHT_INVERSE_X, {3, 2, -0.01, 0.0003}},
      {"average response factor", DH_CURVE_AVERAGE_RF, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, {0, 6.02e4, 0, 0}},
      {"average response factor 1/x2", DH_CURVE_AVERAGE_RF, DH_ORIGIN_FORCE, DH_WEIGHT_INVERSE_X2, {0, 0.61, 0, 0}},
  };
  for (const ExactCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<double> y;
    // Evaluates the polynomial in Horner form; for the plain linear case at x = 100 this gives 2.5
    // + 3.75 x 100 = 377.5.
    for (double x : amounts) y.push_back(k.c[0] + x * (k.c[1] + x * (k.c[2] + x * k.c[3])));
    // Preset to 9 so that a coefficient the fit leaves unwritten shows up as a mismatch.
    double c[4] = {9, 9, 9, 9};
    ASSERT_TRUE(FitCalibrationCurve(amounts.data(), y.data(), int32_t(amounts.size()), k.curve, k.origin,
                                    k.weighting, c));
    // Terms too small to matter against the responses are held to the
    // response scale rather than to themselves.
    for (int t = 0; t < 4; ++t) {
      // A zero term is scaled by 100^t, its weight at the largest amount, and held to 1e-9 of the
      // largest response. For the cubic this multiplies c[3] by 1e6, so a leftover of 1e-12 counts
      // as nothing.
      if (k.c[t] == 0)
        EXPECT_NEAR(c[t] * std::pow(100.0, t), 0.0, 1e-9 * y.back());
      else
        ExpectRelative(c[t], k.c[t], 1e-9);
    }
  }
}

// Weighted straight line on scattered points against the closed form
// b = Sw(x - xm)(y - ym) / Sw(x - xm)^2, a = ym - b xm (weighted means).
TEST(CalibrationFit, WeightedLineMatchesClosedForm) {
  // The amounts double from point to point, so the 1/x and 1/x^2 weights differ strongly between
  // the first and last points.
  const std::vector<double> x = {1, 2, 4, 8, 16}, y = {2.3, 3.9, 9.1, 15.2, 33.9};
  for (int16_t weighting : {DH_WEIGHT_NONE, DH_WEIGHT_INVERSE_X, DH_WEIGHT_INVERSE_X2}) {
    SCOPED_TRACE(weighting);
    double sw = 0, sx = 0, sy = 0;
    // Code 0 gives weight 1, code 1 gives 1/x, and any other code gives 1/x^2.
    auto w = [&](double v) { return weighting == 0 ? 1.0 : weighting == 1 ? 1 / v : 1 / (v * v); };
    for (size_t i = 0; i < x.size(); ++i) sw += w(x[i]), sx += w(x[i]) * x[i], sy += w(x[i]) * y[i];
    const double xm = sx / sw, ym = sy / sw;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < x.size(); ++i)
      sxy += w(x[i]) * (x[i] - xm) * (y[i] - ym), sxx += w(x[i]) * (x[i] - xm) * (x[i] - xm);
    // The closed form from the weighted means: the slope is Sw(x - xm)(y - ym) / Sw(x - xm)^2 and
    // the intercept follows as ym - b xm.
    const double b = sxy / sxx, a = ym - b * xm;
    double c[4];
    ASSERT_TRUE(FitCalibrationCurve(x.data(), y.data(), 5, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, weighting, c));
    ExpectRelative(c[0], a, 1e-12);
    ExpectRelative(c[1], b, 1e-12);
    // Through the origin: b = Swxy / Swxx.
    double sxy0 = 0, sxx0 = 0;
    for (size_t i = 0; i < x.size(); ++i) sxy0 += w(x[i]) * x[i] * y[i], sxx0 += w(x[i]) * x[i] * x[i];
    ASSERT_TRUE(FitCalibrationCurve(x.data(), y.data(), 5, DH_CURVE_LINEAR, DH_ORIGIN_FORCE, weighting, c));
    // Forcing the origin must give an intercept of exactly zero, not one that is merely near zero.
    EXPECT_EQ(c[0], 0.0);
    ExpectRelative(c[1], sxy0 / sxx0, 1e-12);
  }
}

TEST(CalibrationFit, RefusesCurvesThePointsCannotFix) {
  // The first three amounts are equal, so n = 3 sees one distinct amount and n = 4 sees two; bad
  // carries a NaN response.
  const double x[] = {1, 1, 1, 2}, y[] = {1, 2, 3, 4}, bad[] = {1, NAN, 2, 3};
  double c[4] = {7, 7, 7, 7};
  // A line with an intercept needs two distinct amounts.
  EXPECT_FALSE(FitCalibrationCurve(x, y, 3, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, 0, c));  // one amount
  EXPECT_FALSE(FitCalibrationCurve(x, y, 1, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, 0, c));
  // A quadratic needs three distinct amounts; here only 1 and 2 are present.
  EXPECT_FALSE(FitCalibrationCurve(x, y, 4, DH_CURVE_QUADRATIC, DH_ORIGIN_IGNORE, 0, c));  // two amounts
  EXPECT_FALSE(FitCalibrationCurve(x, bad, 4, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, 0, c));
  // The curve code 9, origin code 5 and weighting code 7 lie outside the known codes, and each is
  // refused.
  EXPECT_FALSE(FitCalibrationCurve(x, y, 4, 9, DH_ORIGIN_IGNORE, 0, c));
  EXPECT_FALSE(FitCalibrationCurve(x, y, 4, DH_CURVE_LINEAR, 5, 0, c));
  EXPECT_FALSE(FitCalibrationCurve(x, y, 4, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, 7, c));
  // Each set holds an amount of zero, which would be divided by under 1/x weighting and when
  // forming a response factor.
  const double blank[] = {0, 1, 2}, r[] = {0, 1, 2};
  EXPECT_FALSE(FitCalibrationCurve(blank, r, 3, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_INVERSE_X, c));
  EXPECT_FALSE(FitCalibrationCurve(blank, r, 3, DH_CURVE_AVERAGE_RF, DH_ORIGIN_IGNORE, 0, c));
  EXPECT_FALSE(FitCalibrationCurve(nullptr, r, 3, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, 0, c));
  // None of the refusals writes into c, so all four values keep their preset 7.
  for (double v : c) EXPECT_EQ(v, 7.0);
  // The one-amount set still gives a line through the origin.
  EXPECT_TRUE(FitCalibrationCurve(x, y, 3, DH_CURVE_LINEAR, DH_ORIGIN_FORCE, 0, c));
  EXPECT_DOUBLE_EQ(c[1], 2.0);
}

// Builds five levels (amounts 1 to 100), each with two identical replicates on the given line. The
// responses are stored as float, so fits from these records are checked with tolerances near float
// rounding.
STRUCT_DH_COMPOUND CompoundWithLevels(double intercept, double slope) {
  STRUCT_DH_COMPOUND r;
  std::memset(&r, 0, sizeof r);
  const float amounts[] = {1, 5, 10, 50, 100};
  for (int l = 0; l < 5; ++l) {
    r.levels[l].amount = amounts[l];
    r.levels[l].count = 2;
    r.levels[l].responses[0] = float(intercept + slope * amounts[l]);
    r.levels[l].responses[1] = float(intercept + slope * amounts[l]);
  }
  return r;
}

TEST(CalibrationFit, CompoundRecordGetsItsCoefficientsAndRange) {
  STRUCT_DH_COMPOUND r = CompoundWithLevels(12.0, 250.0);
  // Filled with -1 so that entries the fit does not write can be told apart from those it does.
  std::vector<double> work(100, -1.0);
  ASSERT_TRUE(FitCalibration(&r, nullptr, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_INVERSE_X, work.data()));
  EXPECT_NEAR(r.coefficients[0], 12.0, 1e-3);
  EXPECT_NEAR(r.coefficients[1], 250.0, 1e-4);
  EXPECT_EQ(r.coefficients[2], 0.0f);
  EXPECT_EQ(r.calibrationValues[0], 1.0f);
  EXPECT_EQ(r.calibrationValues[1], 100.0f);
  // The work array holds ten entries per level, indexed level x 10 + replicate. Entry 41 is the
  // second replicate of the fifth level: 12 + 250 x 100 = 25012.
  EXPECT_NEAR(work[10 * 4 + 1], 12.0 + 250.0 * 100, 1e-2);  // fitted response of a used point
  EXPECT_EQ(work[10 * 4 + 2], -1.0);                          // no third replicate
  EXPECT_EQ(work[10 * 7], -1.0);                              // no eighth level

  // A masked outlier leaves the fit alone.
  r.levels[2].responses[0] = 1e6f;
  // A zero at entry 20 masks the first replicate of the third level, which is the 1e6 outlier. The
  // fit leaves that zero in place rather than writing a fitted response over it.
  work.assign(100, -1.0);
  work[20] = 0.0;
  ASSERT_TRUE(FitCalibration(&r, nullptr, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, work.data()));
  EXPECT_NEAR(r.coefficients[1], 250.0, 1e-3);
  EXPECT_EQ(work[20], 0.0);

  // A compound without levels keeps its record.
  STRUCT_DH_COMPOUND empty;
  std::memset(&empty, 0, sizeof empty);
  empty.coefficients[1] = 3.0f;
  // Without levels the fit is refused and the record's coefficients stay untouched.
  EXPECT_FALSE(FitCalibration(&empty, nullptr, DH_CURVE_LINEAR, DH_ORIGIN_FORCE, DH_WEIGHT_NONE, nullptr));
  EXPECT_EQ(empty.coefficients[1], 3.0f);
  EXPECT_FALSE(FitCalibration(nullptr, nullptr, 0, 0, 0, nullptr));
}

TEST(CalibrationFit, CompoundRecordGetsTheCorrelationOfItsFit) {
  // Exact points: 1. Points off the line: Pearson's r of the data,
  // 9.5 / sqrt(5 x 18.75) = 0.981156 for a straight line with intercept.
  STRUCT_DH_COMPOUND exact = CompoundWithLevels(12.0, 250.0);
  ASSERT_TRUE(FitCalibration(&exact, nullptr, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, nullptr));
  EXPECT_NEAR(exact.correlation, 1.0f, 1e-6);
  STRUCT_DH_COMPOUND r;
  std::memset(&r, 0, sizeof r);
  const float responses[] = {2, 4, 5, 8};
  for (int l = 0; l < 4; ++l) {
    r.levels[l].amount = float(l + 1);
    r.levels[l].count = 1;
    r.levels[l].responses[0] = responses[l];
  }
  ASSERT_TRUE(FitCalibration(&r, nullptr, DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE, nullptr));
  EXPECT_NEAR(r.correlation, 0.981156f, 1e-5);
  // The stored field sits where the compound report reads it.
  float stored = 0;
  // Reads at a fixed byte offset to pin the field's place in the record layout, so moving a field
  // in STRUCT_DH_COMPOUND fails here. memcpy is used because the offset is odd and not aligned for
  // a float.
  std::memcpy(&stored, reinterpret_cast<const char*>(&r) + 3345, sizeof stored);
  EXPECT_EQ(stored, float(r.correlation));
}

TEST(CalibrationFit, WeightsByPointsOfTheLevel) {
  // Two points at amount 1, one at 2 and one at 4, a line through the
  // origin: slope = sum(w x y) / sum(w x^2). 1/n: w = 1/2, 1/2, 1, 1;
  // 1/nX: w = 1/2, 1/2, 1/2, 1/4; 1/nX2: w = 1/2, 1/2, 1/4, 1/16.
  const double x[] = {1, 1, 2, 4}, y[] = {2, 4, 5, 9};
  struct Case {
    int16_t weighting;
    double slope;
  } cases[] = {
      {DH_WEIGHT_INVERSE_N, (0.5 * 2 + 0.5 * 4 + 10 + 36) / (0.5 + 0.5 + 4 + 16)},
      {DH_WEIGHT_INVERSE_NX, (0.5 * 2 + 0.5 * 4 + 0.5 * 10 + 0.25 * 36) / (0.5 + 0.5 + 0.5 * 4 + 0.25 * 16)},
      {DH_WEIGHT_INVERSE_NX2, (0.5 * 2 + 0.5 * 4 + 0.25 * 10 + 36.0 / 16) / (0.5 + 0.5 + 1 + 1)},
  };
  for (const Case& k : cases) {
    double c[4];
    ASSERT_TRUE(FitCalibrationCurve(x, y, 4, DH_CURVE_LINEAR, DH_ORIGIN_FORCE, k.weighting, c)) << k.weighting;
    EXPECT_NEAR(c[1], k.slope, 1e-12) << k.weighting;
    EXPECT_EQ(c[0], 0.0);
  }
}

TEST(CalibrationFit, RecordsWhatWasFittedWhereThePagesReadIt) {
  struct Case {
    int16_t curve, origin, fittedOrigin;
  } cases[] = {
      {DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_ORIGIN_IGNORE},
      {DH_CURVE_QUADRATIC, DH_ORIGIN_INCLUDE, DH_ORIGIN_INCLUDE},
      {DH_CURVE_CUBIC, DH_ORIGIN_FORCE, DH_ORIGIN_FORCE},
      {DH_CURVE_AVERAGE_RF, DH_ORIGIN_IGNORE, DH_ORIGIN_FORCE},  // a factor passes through the origin
  };
  for (const Case& k : cases) {
    STRUCT_DH_COMPOUND r = CompoundWithLevels(12.0, 250.0);
    // The asked settings are stored first; the fit then records what it actually fitted at bytes
    // 112 and 114.
    SetDHFitSettings(&r, DHFitSettings{k.curve, k.origin, DH_WEIGHT_INVERSE_X2});
    ASSERT_TRUE(FitCalibration(&r, nullptr, k.curve, k.origin, DH_WEIGHT_INVERSE_X2, nullptr)) << k.curve;
    int16_t fit = -1, origin = -1;
    std::memcpy(&fit, reinterpret_cast<const char*>(&r) + 112, 2);
    std::memcpy(&origin, reinterpret_cast<const char*>(&r) + 114, 2);
    // Unary plus promotes the int16_t values to int, so gtest compares and prints them as numbers.
    EXPECT_EQ(fit, +k.curve);
    EXPECT_EQ(origin, +k.fittedOrigin);
    const DHFitSettings fitted = DHFittedCurveOf(r);
    EXPECT_EQ(+fitted.curve, +k.curve);
    EXPECT_EQ(+fitted.weighting, DH_WEIGHT_INVERSE_X2);
  }
  // Part numbering as the pages print it: 0 linear, 1 quadratic, 2 cubic;
  // 0 force, 1 include, 2 ignore; 3 = 1/X2.
  EXPECT_EQ(+DH_CURVE_CUBIC, 2);
  EXPECT_EQ(+DH_ORIGIN_FORCE, 0);
  EXPECT_EQ(+DH_ORIGIN_IGNORE, 2);
  EXPECT_EQ(+DH_WEIGHT_INVERSE_X2, 3);
}

TEST(CalibrationFit, RecordsWrittenBeforeTheCodingReadAsTheyWereMeant) {
  // Written before: curve 2 meant an average factor, origin 0 an intercept,
  // weighting 2 one over the amount squared; no fit record.
  STRUCT_DH_COMPOUND old = CompoundWithLevels(0.0, 250.0);
  old.calibrationCurve = 2, old.calibrationOrigin = 0, old.calibrationWeighting = 2;
  const DHFitSettings asked = DHFitSettingsOf(old);
  EXPECT_EQ(+asked.curve, DH_CURVE_AVERAGE_RF);
  EXPECT_EQ(+asked.origin, DH_ORIGIN_IGNORE);
  EXPECT_EQ(+asked.weighting, DH_WEIGHT_INVERSE_X2);
  // With no fit record, the fitted curve is taken from the old settings, and an average factor
  // reports a forced origin.
  EXPECT_EQ(DHFittedCurveOf(old).curve, DH_CURVE_AVERAGE_RF);
  EXPECT_EQ(DHFittedCurveOf(old).origin, DH_ORIGIN_FORCE);
  // In the old coding, curve 3 decodes to cubic and origin 1 decodes to a forced origin.
  old.calibrationCurve = 3, old.calibrationOrigin = 1;
  EXPECT_EQ(DHFitSettingsOf(old).curve, DH_CURVE_CUBIC);
  EXPECT_EQ(DHFitSettingsOf(old).origin, DH_ORIGIN_FORCE);
  // Fitting such a record writes it over in the current coding, whole.
  old.calibrationCurve = 0, old.calibrationOrigin = 0, old.calibrationWeighting = 2;
  const DHFitSettings before = DHFitSettingsOf(old);
  ASSERT_TRUE(FitCalibration(&old, nullptr, before.curve, before.origin, before.weighting, nullptr));
  // After the fit the record carries the current coding mark, and every setting field is rewritten
  // in that coding.
  EXPECT_EQ(+old.fitSettingsCoding, kDHFitSettingsCoding);
  EXPECT_EQ(+old.calibrationOrigin, DH_ORIGIN_IGNORE);
  EXPECT_EQ(+old.calibrationWeighting, DH_WEIGHT_INVERSE_X2);
  EXPECT_EQ(+old.fittedOrigin, DH_ORIGIN_IGNORE);
}

TEST(CalibrationFit, BlockInitialisers) {
  DH_QUANT_BLOCK block;
  // Filled with a nonzero byte so that any field the initialiser skips survives into the
  // comparison at the end.
  std::memset(&block, 0x5A, sizeof block);
  ASSERT_TRUE(InitDHQuantBlock(&block));
  // The stated defaults: responses by area, external standard, compounds
  // not found reported, peaks three seconds wide (in fifths); all else zero.
  EXPECT_EQ(+block.responseBasis, 1);
  EXPECT_EQ(+block.calculationType, 2);
  EXPECT_EQ(+block.reportNotFound, 1);
  EXPECT_EQ(+block.peakWidthFifths, 6);
  DH_QUANT_BLOCK rest = block;
  // The four fields the initialiser sets are cleared, so the rest of the block must compare equal
  // to an all-zero block.
  rest.responseBasis = rest.calculationType = rest.reportNotFound = rest.peakWidthFifths = 0;
  const DH_QUANT_BLOCK zero{};
  EXPECT_EQ(std::memcmp(&rest, &zero, sizeof rest), 0);
  // Zeroed first, so a count of 4 and factors of 1.0 can only come from the initialiser.
  DH_FACTOR_BLOCK factors;
  std::memset(&factors, 0, sizeof factors);
  ASSERT_TRUE(InitDHFactorBlock(&factors));
  EXPECT_EQ(+factors.count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(float(factors.factors[i]), 1.0f);
  EXPECT_FALSE(InitDHQuantBlock(nullptr));
  EXPECT_FALSE(InitDHFactorBlock(nullptr));
}

}  // namespace
