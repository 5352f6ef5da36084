#pragma once
// The tests' own measure of a peak a user bounded: a trace (times
// ascending, minutes) from a to b above the straight line through (t0, v0)
// and (t1, v1), by trapezoids through the trace's points with its values
// interpolated linearly at a and b, in counts x seconds.
#include <cstddef>
#include <utility>
#include <vector>

namespace testing_support {

// The trace at a time, linear between its two neighbouring points.
inline double TraceAt(const std::vector<double>& t, const std::vector<double>& y, double time) {
  size_t k = 1;
  while (k + 1 < t.size() && t[k] < time) ++k;
  return y[k - 1] + (y[k] - y[k - 1]) * (time - t[k - 1]) / (t[k] - t[k - 1]);
}

inline double AreaAboveLine(const std::vector<double>& t, const std::vector<double>& y, double a, double b,
                            double t0, double v0, double t1, double v1) {
  std::vector<std::pair<double, double>> pts{{a, TraceAt(t, y, a)}};
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] > a && t[i] < b) pts.push_back({t[i], y[i]});
  pts.push_back({b, TraceAt(t, y, b)});
  auto line = [&](double x) { return v0 + (v1 - v0) * (x - t0) / (t1 - t0); };
  double sum = 0;
  for (size_t k = 1; k < pts.size(); ++k)
    sum += (pts[k].first - pts[k - 1].first) *
           ((pts[k - 1].second - line(pts[k - 1].first)) + (pts[k].second - line(pts[k].first))) / 2;
  return sum * 60.0;
}

}  // namespace testing_support
