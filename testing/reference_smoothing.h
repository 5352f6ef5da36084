#pragma once
// Test support: smoothing of a trace's values worked out on its own, to
// check the filter against. Over 2h + 1 points: the mean of the points in
// the window (fewer at the ends), or the value at the window's middle of
// the parabola fitted by least squares (the mean where the window does not
// fit), rounded to whole counts and kept at or above 0. Spikes, first: a
// point above factor times its two neighbours' mean becomes that mean.
#include <algorithm>
#include <cmath>
#include <vector>

inline std::vector<double> ReferenceSmoothing(std::vector<double> v, int h, bool savitzkyGolay,
                                              double spikeFactor = 0) {
  const int n = static_cast<int>(v.size());
  if (spikeFactor > 0) {
    std::vector<double> w = v;
    for (int i = 1; i + 1 < n; ++i) {
      const double mean = (v[size_t(i - 1)] + v[size_t(i + 1)]) / 2;
      if (v[size_t(i)] > spikeFactor * mean) w[size_t(i)] = mean;
    }
    v.swap(w);
  }
  std::vector<double> out(v.size());
  for (int i = 0; i < n; ++i) {
    double s = 0;
    if (h > 0 && savitzkyGolay && i - h >= 0 && i + h < n) {
      // Normal equations of y = c0 + c1 x + c2 x^2 over x = -h..h; by
      // symmetry c0 = (S4 Sy - S2 Sx2y) / (S0 S4 - S2^2).
      double s0 = 0, s2 = 0, s4 = 0, sy = 0, sx2y = 0;
      for (int x = -h; x <= h; ++x) {
        const double y = v[size_t(i + x)];
        s0 += 1, s2 += x * x, s4 += double(x) * x * x * x, sy += y, sx2y += double(x) * x * y;
      }
      s = (s4 * sy - s2 * sx2y) / (s0 * s4 - s2 * s2);
    } else {
      const int a = std::max(0, i - h), b = std::min(n - 1, i + h);
      for (int k = a; k <= b; ++k) s += v[size_t(k)];
      s /= (b - a + 1);
    }
    out[size_t(i)] = std::max(0.0, std::floor(s + 0.5));
  }
  return out;
}
