// The peak detector on traces whose peaks are known exactly: areas against
// the analytic areas of Gaussians and exponentially modified Gaussians, or
// against trapezoid sums under the baseline the detector's own rule gives;
// time events against the same trace without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/random.h"
#include "holbrin/peak_detection.h"

namespace detector_test {

using holbrin::DetectedPeak;
using holbrin::DetectionParams;
using holbrin::DetectPeaks;
using holbrin::TimeEvent;

constexpr double kDt = 1.0 / 60;  // one scan a second, minutes
constexpr double kSqrt2Pi = 2.5066282746310002;

// A peak: an exponentially modified Gaussian of unit area (minutes) times
// amount; tau > 0 tails, tau < 0 fronts, 0 is a Gaussian.
struct Shape {
  double rt, amount, sigma, tau = 0;
  double At(double t) const {
    const double x = tau < 0 ? rt - t : t - rt, k = std::fabs(tau);
    if (k == 0) return amount * std::exp(-0.5 * x * x / (sigma * sigma)) / (sigma * kSqrt2Pi);
    const double z = (sigma / k - x / sigma) / std::sqrt(2.0);
    return amount * 0.5 / k * std::exp(0.5 * sigma * sigma / (k * k) - x / k) * std::erfc(z);
  }
  double Area() const { return amount * 60.0; }  // counts x seconds
  double Apex() const {  // on a fine grid
    double best = rt;
    for (double t = rt - 3 * sigma - 3 * std::fabs(tau); t < rt + 3 * sigma + 3 * std::fabs(tau); t += sigma / 100)
      if (At(t) > At(best)) best = t;
    return best;
  }
};

Shape Gauss(double rt, double height, double sigma) { return {rt, height * sigma * kSqrt2Pi, sigma, 0}; }
// A shape of the given height (found on a fine grid).
Shape WithHeight(Shape s, double height) {
  double top = 0;
  for (double t = s.rt - 10 * s.sigma - 5 * std::fabs(s.tau); t < s.rt + 10 * s.sigma + 5 * std::fabs(s.tau);
       t += s.sigma / 100)
    top = std::max(top, s.At(t));
  s.amount *= height / top;
  return s;
}

struct Trace {
  std::vector<double> t, y;
  double level = 1000, slope = 0;  // the baseline, counts and counts a minute
  double Baseline(double time) const { return level + slope * (time - t.front()); }
};

Trace MakeTrace(int scans, const std::vector<Shape>& peaks, double slope = 0, double noise = 20,
                double top = 1e12, uint64_t seed = 7) {
  Trace tr;
  tr.slope = slope;
  msfix::Random rng(seed);
  for (int i = 0; i < scans; ++i) {
    const double time = 1.0 + i * kDt;
    double v = 1000 + slope * i * kDt;
    for (const Shape& p : peaks) v += p.At(time);
    v = std::min(top, v + noise * rng.Normal());
    tr.t.push_back(time);
    tr.y.push_back(std::max(0.0, std::round(v)));
  }
  return tr;
}

// Trapezoids of the trace above the line through (t0, v0), (t1, v1) from
// point a to point b, counts x seconds.
double AreaAbove(const Trace& tr, int a, int b, double t0, double v0, double t1, double v1) {
  auto line = [&](double x) { return t1 > t0 ? v0 + (v1 - v0) * (x - t0) / (t1 - t0) : v0; };
  double sum = 0;
  for (int i = a; i < b; ++i)
    sum += (tr.t[size_t(i + 1)] - tr.t[size_t(i)]) *
           (tr.y[size_t(i)] - line(tr.t[size_t(i)]) + tr.y[size_t(i + 1)] - line(tr.t[size_t(i + 1)])) / 2;
  return sum * 60.0;
}
// Trapezoids of the trace above its true baseline over [from, to] minutes.
double AreaAboveTruth(const Trace& tr, double from, double to) {
  double sum = 0;
  for (size_t i = 0; i + 1 < tr.t.size(); ++i)
    if (tr.t[i] >= from && tr.t[i + 1] <= to)
      sum += (tr.t[i + 1] - tr.t[i]) * (tr.y[i] - tr.Baseline(tr.t[i]) + tr.y[i + 1] - tr.Baseline(tr.t[i + 1])) / 2;
  return sum * 60.0;
}

std::vector<DetectedPeak> Detect(const Trace& tr, const std::vector<TimeEvent>& events = {},
                                 double widthSeconds = 3.0) {
  DetectionParams p;
  p.peakWidthSeconds = widthSeconds;
  return DetectPeaks(tr.t, tr.y, p, events).peaks;
}

// The peak whose apex lies nearest the time, or null beyond `within`.
const DetectedPeak* Near(const std::vector<DetectedPeak>& peaks, double time, double within = 0.05) {
  const DetectedPeak* best = nullptr;
  for (const DetectedPeak& p : peaks)
    if (std::fabs(p.apexTime - time) <= within &&
        (!best || std::fabs(p.apexTime - time) < std::fabs(best->apexTime - time)))
      best = &p;
  return best;
}

TimeEvent Range(int type, double from, double to) { return {from, type, to, 0}; }

// A pair sharing a valley (A, B), a peak on its own (C) and one more (D).
const Shape kA = Gauss(2.0, 20000, 0.04), kB = Gauss(2.2, 15000, 0.04), kC = Gauss(3.0, 12500, 0.045),
            kD = Gauss(4.0, 20000, 0.05);

// A range event leaves every peak outside its range as it was without it;
// a forced peak on a peak's tail takes its part of that peak, under the
// baseline the peak had.
TEST(PeakDetection, RangeEventsActOnlyOnTheirRange) {
  struct Case {
    const char* name;
    TimeEvent event;
    double peak;     // apex time of the peak looked at
    bool truncated;  // the event takes the part of it from its start on
  };
  const Case cases[] = {
      {"inhibit just after C", Range(1, 3.23, 3.6), kC.rt, false},
      {"inhibit just before C", Range(1, 2.45, 2.8), kC.rt, false},
      {"inhibit over A", Range(1, 1.85, 2.07), kB.rt, false},
      {"inhibit over B", Range(1, 2.14, 2.3), kA.rt, false},
      {"forced peak just after C", Range(5, 3.23, 3.45), kC.rt, false},
      {"forced peak on C's tail", Range(5, 3.06, 3.3), kC.rt, true},
      {"horizontal forward over A", Range(7, 1.95, 2.05), kB.rt, false},
      {"horizontal backward over B", Range(8, 2.15, 2.25), kA.rt, false},
      {"horizontal minimum over B", Range(9, 2.15, 2.25), kA.rt, false},
  };
  for (double slope : {0.0, 2000.0, 4000.0}) {
    const Trace tr = MakeTrace(300, {kA, kB, kC, kD}, slope);
    const auto plain = Detect(tr);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", baseline rising " << slope << " counts/min");
      const DetectedPeak* before = Near(plain, c.peak);
      ASSERT_NE(before, nullptr);
      const auto after = Detect(tr, {c.event});
      const DetectedPeak* p = Near(after, c.peak);
      ASSERT_NE(p, nullptr);
      double expected = before->area;
      if (c.truncated) {
        // Up to the forced peak's start, under the baseline it had.
        int cut = before->start;
        while (std::fabs(tr.t[size_t(cut + 1)] - c.event.time) < std::fabs(tr.t[size_t(cut)] - c.event.time)) ++cut;
        expected = AreaAbove(tr, before->start, cut, before->baseStartTime, before->baseStartValue,
                             before->baseEndTime, before->baseEndValue);
        EXPECT_LT(expected, 0.98 * before->area);
      }
      EXPECT_NEAR(p->area / expected, 1.0, 0.005) << p->area << " against " << expected;
    }
  }
}

// A top clipped flat is one peak with the area the trace holds above its
// true baseline (trapezoids), its apex in the middle of the flat.
TEST(PeakDetection, AClippedTopIsOnePeakWithItsTrapezoidArea) {
  struct Case {
    const char* name;
    Shape shape;
    double top;  // clipped there, over the baseline at the apex
  };
  const Case cases[] = {
      {"clipped at a third of its height", Gauss(2.5, 90000, 0.04), 30000},
      {"clipped at a hundredth of its height", Gauss(2.5, 1e6, 0.05), 10000},
      {"clipped at a hundredth of a narrow peak", Gauss(2.5, 1e6, 0.02), 10000},
  };
  for (double slope : {0.0, 2000.0, 4000.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", baseline rising " << slope << " counts/min");
      const Trace tr = MakeTrace(300, {c.shape}, slope, 20, 1000 + c.top + slope * (c.shape.rt - 1.0));
      const auto peaks = Detect(tr);
      ASSERT_EQ(peaks.size(), 1u);
      const double expected = AreaAboveTruth(tr, c.shape.rt - 8 * c.shape.sigma, c.shape.rt + 8 * c.shape.sigma);
      EXPECT_NEAR(peaks[0].area / expected, 1.0, 0.01) << peaks[0].area << " against " << expected;
      EXPECT_NEAR(peaks[0].apexTime, c.shape.rt, 0.02);
    }
  }
}

// Peaks that the default width of 3 s does not describe: long tails and
// fronts, a broad peak. Each is one peak with its analytic area.
TEST(PeakDetection, LongTailsFrontsAndBroadPeaksAreMeasuredWhole) {
  const double sigma3s = 3.0 / 2.3548 / 60;  // a width at half height of 3 s
  struct Case {
    const char* name;
    Shape shape;
  };
  const Case cases[] = {
      {"tail of 20 s", WithHeight({2.0, 1, sigma3s, 20.0 / 60}, 20000)},
      {"tail of 25 s", WithHeight({2.0, 1, sigma3s, 25.0 / 60}, 20000)},
      {"tail of 30 s", WithHeight({2.0, 1, sigma3s, 30.0 / 60}, 20000)},
      {"front of 20 s", WithHeight({4.5, 1, sigma3s, -20.0 / 60}, 20000)},
      {"25 s wide", Gauss(3.0, 20000, 25.0 / 2.3548 / 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Trace tr = MakeTrace(420, {c.shape});
    const auto peaks = Detect(tr);
    ASSERT_EQ(peaks.size(), 1u);
    const double expected = c.shape.Area();
    EXPECT_NEAR(peaks[0].area / expected, 1.0, 0.02) << peaks[0].area << " against " << expected;
    EXPECT_NEAR(peaks[0].apexTime, c.shape.Apex(), kDt);
  }
}

// A small peak on a long tail is skimmed by a line from the valley that
// touches the tail beyond it: what lies above that line is its area, the
// tail under it stays with its parent.
TEST(PeakDetection, ARiderOnATailIsSkimmedUnderItsOwnArea) {
  const double sigma3s = 3.0 / 2.3548 / 60;
  for (double tau : {20.0, 30.0}) {
    for (double after : {0.85, 1.0, 1.3}) {  // minutes after the parent
      SCOPED_TRACE(testing::Message() << "tail of " << tau << " s, rider " << after << " min after");
      const Shape parent = WithHeight({2.0, 1, sigma3s, tau / 60}, 50000);
      const Shape rider = Gauss(2.0 + after, 2500, 1.5 * sigma3s);  // 5 % of the parent
      const Trace tr = MakeTrace(480, {parent, rider});
      const auto peaks = Detect(tr);
      const DetectedPeak* p = Near(peaks, rider.rt, 0.03);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->baselineKind, holbrin::kBaselineTangent);
      EXPECT_NEAR(p->area / rider.Area(), 1.0, 0.1) << p->area << " against " << rider.Area();
      double total = 0;
      for (const DetectedPeak& q : peaks) total += q.area;
      EXPECT_NEAR(total / (parent.Area() + rider.Area()), 1.0, 0.02);
    }
  }
}

// A split-peak event drops a line at its scan, which stays where it is put:
// the two parts are the trapezoids above the peak's own baseline on either
// side of it, however small one of them is, whatever the tangent setting.
TEST(PeakDetection, ASplitPeakEventIsADropLineNoSkimMoves) {
  const double sigma3s = 3.0 / 2.3548 / 60;
  const Shape peak = WithHeight({2.0, 1, sigma3s, 12.0 / 60}, 60000);
  const Trace tr = MakeTrace(300, {peak});
  const auto plain = Detect(tr);
  const DetectedPeak* whole = Near(plain, peak.Apex());
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(plain.size(), 1u);
  const double from = whole->startTime, to = whole->endTime;
  struct Case {
    const char* name;
    double at;  // share of the peak's span
  };
  const Case cases[] = {{"far out on the tail", 0.55}, {"on the tail", 0.35}, {"just before the apex", 0.12},
                        {"on the front", 0.06}};
  for (double tangent : {10.0, 0.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", tangent percentage " << tangent);
      const double time = from + c.at * (to - from);
      int cut = 0;
      while (cut + 1 < int(tr.t.size()) &&
             std::fabs(tr.t[size_t(cut + 1)] - time) < std::fabs(tr.t[size_t(cut)] - time))
        ++cut;
      DetectionParams p;
      p.peakWidthSeconds = 3.0;
      p.tangentPercent = tangent;
      const auto split = DetectPeaks(tr.t, tr.y, p, {{time, 6, 0, 0}}).peaks;
      ASSERT_EQ(split.size(), 2u);
      EXPECT_EQ(split[0].end, cut);
      EXPECT_EQ(split[1].start, cut);
      EXPECT_EQ(split[0].start, whole->start);
      EXPECT_EQ(split[1].end, whole->end);
      for (const DetectedPeak& q : split) EXPECT_NE(q.baselineKind, holbrin::kBaselineTangent);
      const double a = AreaAbove(tr, whole->start, cut, whole->baseStartTime, whole->baseStartValue,
                                 whole->baseEndTime, whole->baseEndValue);
      const double b = AreaAbove(tr, cut, whole->end, whole->baseStartTime, whole->baseStartValue,
                                 whole->baseEndTime, whole->baseEndValue);
      EXPECT_NEAR(split[0].area / a, 1.0, 0.02) << split[0].area << " against " << a;
      EXPECT_NEAR(split[1].area / b, 1.0, 0.02) << split[1].area << " against " << b;
    }
  }
}

// Over random runs (peaks of every shape and size, drifting baselines,
// clipped tops, time events anywhere) every peak's apex lies inside it.
TEST(PeakDetection, EveryApexLiesInsideItsPeak) {
  msfix::Random rng(2024);
  int peaksSeen = 0;
  for (int run = 0; run < 3000; ++run) {
    const double dt = rng.Unit() < 0.5 ? kDt : kDt / 5;
    const int scans = 150 + int(rng.Below(250));
    const double span = scans * dt;
    std::vector<Shape> shapes;
    for (int k = int(rng.Below(7)); k > 0; --k) {
      const double sigma = rng.Uniform(1.5, 12) * dt;
      const double tau = rng.Unit() < 0.3 ? rng.Uniform(0, 30) * dt * (rng.Unit() < 0.2 ? -1 : 1) : 0;
      shapes.push_back(WithHeight({1.0 + rng.Uniform(0.05, 0.95) * span, 1, sigma, tau}, std::exp(rng.Uniform(3, 11))));
    }
    Trace tr;
    msfix::Random noise(rng.Next());
    const double slope = rng.Uniform(-3000, 3000) * (rng.Unit() < 0.5 ? 0 : 1), sigmaNoise = rng.Uniform(2, 60);
    const double top = rng.Unit() < 0.2 ? rng.Uniform(2000, 20000) : 1e12;
    for (int i = 0; i < scans; ++i) {
      const double t = 1.0 + i * dt;
      double v = 5000 + slope * i * dt + sigmaNoise * noise.Normal();
      for (const Shape& s : shapes) v += s.At(t);
      tr.t.push_back(t);
      tr.y.push_back(std::max(0.0, std::round(std::min(top, v))));
    }
    std::vector<TimeEvent> events;
    for (int k = int(rng.Below(3)); k > 0; --k) {
      const double a = 1.0 + rng.Uniform(0, 1) * span, b = a + rng.Uniform(0.02, 0.4) * span;
      events.push_back({a, 1 + int(rng.Below(9)), b, 0});
    }
    const auto r = DetectPeaks(tr.t, tr.y, DetectionParams{}, events);
    for (const DetectedPeak& p : r.peaks) {
      ++peaksSeen;
      ASSERT_TRUE(p.start < p.apex && p.apex < p.end && p.startTime <= p.apexTime && p.apexTime <= p.endTime)
          << "run " << run << ": apex " << p.apexTime << " (point " << p.apex << ") for a peak " << p.startTime
          << "-" << p.endTime << " (points " << p.start << "-" << p.end << ")";
      ASSERT_TRUE(std::isfinite(p.area)) << "run " << run;
    }
  }
  EXPECT_GT(peaksSeen, 3000);
}

}  // namespace detector_test

namespace detector_test {

// Traces taken from runs, point by point, whose peaks are known to be one:
// each is one peak at every width asked for, with its trapezoid area.
TEST(PeakDetection, RecordedTracesAreOnePeakAtEveryWidth) {
  struct Case {
    const char* name;
    double firstTime, step;      // minutes: of the first value given, between scans
    std::vector<double> values;  // zero before and after
    double area;                 // counts x seconds, trapezoids
  };
  const Case cases[] = {
      // A centroid run's quantitation ion clipped at 10,000 counts: no
      // noise, a zero baseline, nine scans flat on top.
      {"ion clipped flat for nine scans",
       2.7513,
       (3.0518 - 2.7513) / 18,
       {1, 7, 100, 1090, 6093, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 9685, 1940, 278, 61,
        4},
       109441},
  };
  for (const Case& c : cases) {
    Trace tr;
    const int before = int(std::lround(0.75 / c.step)), after = before;
    const int n = before + int(c.values.size()) + after;
    for (int i = 0; i < n; ++i) {
      tr.t.push_back(c.firstTime + (i - before) * c.step);
      const int k = i - before;
      tr.y.push_back(k >= 0 && k < int(c.values.size()) ? c.values[size_t(k)] : 0.0);
    }
    tr.level = 0;
    const double trapezoids = AreaAboveTruth(tr, tr.t.front(), tr.t.back());
    ASSERT_NEAR(trapezoids / c.area, 1.0, 0.0005) << c.name;
    for (double width : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 7.1, 8.0, 9.0, 10.0}) {
      SCOPED_TRACE(testing::Message() << c.name << ", width " << width << " s");
      const auto peaks = Detect(tr, {}, width);
      ASSERT_EQ(peaks.size(), 1u);
      EXPECT_NEAR(peaks[0].area / trapezoids, 1.0, 0.005) << peaks[0].area << " against " << trapezoids;
    }
  }
}

}  // namespace detector_test
