// Calibration curves: weighted least squares through the levels of a compound.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "holbrin/dh_engine.h"

namespace {

// Solves min |A c - b| for an m x n matrix (row-major, m >= n) by Householder
// reflections; false when a column is (numerically) dependent on the others.
bool LeastSquares(std::vector<double> a, std::vector<double> b, int m, int n, double* out) {
  // a and b are copies, so the caller's matrices are left unchanged; at(r, c) indexes the
  // row-major copy.
  auto at = [&](int r, int c) -> double& { return a[size_t(r) * n + c]; };
  double scale = 0;
  for (double v : a) scale = std::fmax(scale, std::fabs(v));
  // An all-zero matrix fails here, and so does a NaN, because the test is written as !(scale > 0).
  if (!(scale > 0)) return false;
  for (int k = 0; k < n; ++k) {
    double norm = 0;
    // hypot builds up the column norm below the diagonal without overflow.
    for (int r = k; r < m; ++r) norm = std::hypot(norm, at(r, k));
    // A column that is nearly zero below the diagonal, relative to the largest entry, is treated
    // as dependent.
    if (norm <= 1e-13 * scale * std::sqrt(double(m))) return false;
    // alpha takes the sign opposite to the diagonal so that v[0] - alpha adds magnitudes and does
    // not cancel.
    const double alpha = at(k, k) > 0 ? -norm : norm;
    std::vector<double> v(size_t(m - k));
    for (int r = k; r < m; ++r) v[size_t(r - k)] = at(r, k);
    v[0] -= alpha;
    double vv = 0;
    for (double x : v) vv += x * x;
    if (vv == 0) continue;
    // Reflects each remaining column: x -= 2 (v·x) / (v·v) v, which zeroes column k below the
    // diagonal.
    for (int c = k; c < n; ++c) {
      double dot = 0;
      for (int r = k; r < m; ++r) dot += v[size_t(r - k)] * at(r, c);
      const double f = 2 * dot / vv;
      for (int r = k; r < m; ++r) at(r, c) -= f * v[size_t(r - k)];
    }
    // The same reflection is applied to b, so the system becomes R c = Qᵀ b.
    double dot = 0;
    for (int r = k; r < m; ++r) dot += v[size_t(r - k)] * b[size_t(r)];
    const double f = 2 * dot / vv;
    for (int r = k; r < m; ++r) b[size_t(r)] -= f * v[size_t(r - k)];
  }
  // Back substitution uses only the top n rows; the rows below hold the residual and are ignored.
  for (int k = n - 1; k >= 0; --k) {
    double s = b[size_t(k)];
    for (int c = k + 1; c < n; ++c) s -= at(k, c) * out[c];
    out[k] = s / at(k, k);
    if (!std::isfinite(out[k])) return false;
  }
  return true;
}

// The weight of a point at amount x whose level holds n points.
double Weight(int16_t weighting, double x, double n) {
  // n is the number of points at the same amount. For example, 1/(n x²) with x = 2 and n = 3 gives
  // 1/12. Unknown codes weigh 1.
  switch (weighting) {
    case DH_WEIGHT_INVERSE_X: return 1.0 / x;
    case DH_WEIGHT_INVERSE_NX: return 1.0 / (n * x);
    case DH_WEIGHT_INVERSE_X2: return 1.0 / (x * x);
    case DH_WEIGHT_INVERSE_NX2: return 1.0 / (n * x * x);
    case DH_WEIGHT_INVERSE_N: return 1.0 / n;
    default: return 1.0;
  }
}

// Every weighting except none and 1/n divides by the amount.
bool WeighsByAmount(int16_t weighting) {
  return weighting != DH_WEIGHT_NONE && weighting != DH_WEIGHT_INVERSE_N;
}

}  // namespace

HOLBRIN_API BOOL FitCalibrationCurve(const double* amounts, const double* responses, int32_t count,
                                     int16_t curve, int16_t origin, int16_t weighting,
                                     double coefficients[4]) {
  if (!amounts || !responses || !coefficients || count <= 0) return FALSE;
  if (curve < 0 || curve >= kDHCurveCount) return FALSE;
  if (origin < 0 || origin >= kDHOriginCount) return FALSE;
  if (weighting < 0 || weighting >= kDHWeightingCount) return FALSE;
  std::vector<double> xs, ys;
  for (int32_t i = 0; i < count; ++i) {
    if (!std::isfinite(amounts[i]) || !std::isfinite(responses[i])) return FALSE;
    // Weights by amount need positive amounts; a blank cannot be weighted.
    if (WeighsByAmount(weighting) && amounts[i] <= 0) return FALSE;
    xs.push_back(amounts[i]);
    ys.push_back(responses[i]);
  }
  // n of each point: the points at its amount, which are its level's.
  std::vector<double> ns;
  // Amounts are compared exactly: amounts {1, 1, 5} give {2, 2, 1}.
  for (double x : xs) ns.push_back(double(std::count(xs.begin(), xs.end(), x)));
  double result[4] = {0, 0, 0, 0};
  // Average RF is the weighted mean of y/x, stored as the slope with a zero intercept; unweighted
  // (1, 2) and (2, 5) give (2 + 2.5) / 2 = 2.25.
  if (curve == DH_CURVE_AVERAGE_RF) {
    double sw = 0, s = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      // A zero amount fails even without weighting, because y/x is taken.
      if (xs[i] <= 0) return FALSE;
      const double w = Weight(weighting, xs[i], ns[i]);
      sw += w;
      s += w * ys[i] / xs[i];
    }
    result[1] = s / sw;
  } else {
    // Any curve other than linear and quadratic is fitted with degree 3.
    const int degree = curve == DH_CURVE_LINEAR ? 1 : curve == DH_CURVE_QUADRATIC ? 2 : 3;
    const bool intercept = origin != DH_ORIGIN_FORCE;
    std::vector<double> ws;
    for (size_t i = 0; i < xs.size(); ++i) ws.push_back(Weight(weighting, xs[i], ns[i]));
    // Including the origin adds the point (0, 0) with the weight of the heaviest point.
    if (origin == DH_ORIGIN_INCLUDE) {
      // The origin weighs as much as the most heavily weighted level.
      double wmax = 0;
      for (double w : ws) wmax = std::fmax(wmax, w);
      xs.push_back(0);
      ys.push_back(0);
      ws.push_back(wmax);
    }
    // Without an intercept the x⁰ column is dropped, so the fitted coefficients shift up one place
    // in result.
    const int first = intercept ? 0 : 1;
    const int n = degree + 1 - first;
    const int m = int(xs.size());
    // There must be at least as many points as unknowns: a quadratic with an intercept needs 3.
    if (m < n) return FALSE;
    std::vector<double> a(size_t(m) * n), b(static_cast<size_t>(m));
    for (int r = 0; r < m; ++r) {
      // Scaling each row by √w makes plain least squares minimise Σ w (y − f)².
      const double sw = std::sqrt(ws[size_t(r)]);
      for (int c = 0; c < n; ++c) a[size_t(r) * n + c] = sw * std::pow(xs[size_t(r)], first + c);
      b[size_t(r)] = sw * ys[size_t(r)];
    }
    double c[4] = {0, 0, 0, 0};
    if (!LeastSquares(a, b, m, n, c)) return FALSE;
    // Coefficients that were not fitted stay 0.
    for (int k = 0; k < n; ++k) result[first + k] = c[k];
  }
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(result[k])) return FALSE;
  // coefficients is written only on success.
  std::memcpy(coefficients, result, sizeof result);
  return TRUE;
}

namespace {
// How well the curve follows the responses: sqrt(1 - SSres / SStot).
double CorrelationOfFit(const std::vector<double>& x, const std::vector<double>& y, const double c[4]) {
  // Returns R, not R². Equal responses give a zero total and so 0, and a residual larger than the
  // total is clamped to 0.
  double mean = 0;
  for (double v : y) mean += v;
  mean /= double(y.size());
  double total = 0, residual = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    const double fitted = c[0] + x[i] * (c[1] + x[i] * (c[2] + x[i] * c[3]));
    total += (y[i] - mean) * (y[i] - mean);
    residual += (y[i] - fitted) * (y[i] - fitted);
  }
  if (!(total > 0) || !std::isfinite(residual)) return 0;
  return std::sqrt(std::fmax(0.0, 1.0 - residual / total));
}
}  // namespace

HOLBRIN_API BOOL FitCalibration(STRUCT_DH_COMPOUND* compound, const STRUCT_DH_COMPOUND* standard,
                                int16_t curve, int16_t origin, int16_t weighting, double* workValues) {
  if (!compound) return FALSE;
  (void)standard;  // responses are already relative to it
  std::vector<double> x, y;
  std::vector<int> slots;
  for (int level = 0; level < 10; ++level) {
    const DH_CALIBRATION_LEVEL& l = compound->levels[level];
    // The replicate count is clamped to 0 to 10.
    const int replicates = l.count < 0 ? 0 : l.count > 10 ? 10 : l.count;
    // A negative or non-finite amount skips the whole level; a zero amount is kept, and the fit
    // may reject it.
    if (l.amount < 0 || !std::isfinite(l.amount)) continue;
    for (int r = 0; r < replicates; ++r) {
      // workValues holds 10 slots per level.
      const int slot = 10 * level + r;
      // A slot holding 0 leaves its point out of the fit; any other value lets the point in.
      if (workValues && workValues[slot] == 0.0) continue;
      if (!std::isfinite(l.responses[r])) continue;
      x.push_back(l.amount);
      y.push_back(l.responses[r]);
      slots.push_back(slot);
    }
  }
  // With no usable points the compound is left unchanged.
  if (x.empty()) return FALSE;
  double c[4];
  if (!FitCalibrationCurve(x.data(), y.data(), int32_t(x.size()), curve, origin, weighting, c)) return FALSE;
  double low = x[0], high = x[0];
  for (double v : x) low = std::fmin(low, v), high = std::fmax(high, v);
  // The coefficients are stored as floats; the range and correlation below use the double values.
  for (int k = 0; k < 4; ++k) compound->coefficients[k] = float(c[k]);
  // What was fitted, where the pages read it; the settings go over to the
  // current coding with it, so the record reads one way throughout.
  if (compound->fitSettingsCoding != kDHFitSettingsCoding) SetDHFitSettings(compound, DHFitSettingsOf(*compound));
  compound->fittedCurve = curve;
  // Average RF is recorded as forced through the origin because it fits only a slope.
  compound->fittedOrigin = curve == DH_CURVE_AVERAGE_RF ? int16_t(DH_ORIGIN_FORCE) : origin;
  compound->calibrationValues[0] = float(low);
  compound->calibrationValues[1] = float(high);
  compound->correlation = float(CorrelationOfFit(x, y, c));
  // Each used slot is overwritten with its fitted response; excluded slots keep their 0, so a
  // repeated call leaves the same points out.
  if (workValues)
    for (size_t i = 0; i < slots.size(); ++i)
      workValues[slots[i]] = c[0] + x[i] * (c[1] + x[i] * (c[2] + x[i] * c[3]));
  return TRUE;
}

// Copies the quant block from the global defaults so that both start from the same values.
HOLBRIN_API BOOL InitDHQuantBlock(DH_QUANT_BLOCK* block) {
  if (!block) return FALSE;
  STRUCT_DH_GLOBAL_PARAMS defaults;
  InitGlobalParams(&defaults);
  *block = defaults.quant;
  return TRUE;
}

HOLBRIN_API BOOL InitDHFactorBlock(DH_FACTOR_BLOCK* block) {
  if (!block) return FALSE;
  block->count = 4;
  const float one = 1.0f;
  // Sets the count to 4 and each factor to 1.0.
  for (int i = 0; i < 4; ++i) std::memcpy(&block->factors[i], &one, sizeof one);  // packed
  return TRUE;
}
