// Peak detection and integration of one trace; the method is described in
// peak_detection.h.
#include "holbrin/peak_detection.h"

#include <algorithm>
#include <cmath>

namespace holbrin {

namespace {

constexpr uint16_t kErrorNoPoints = 1, kErrorNoPeaks = 2, kErrorEventOutside = 4, kErrorInhibitJoined = 5,
                   kErrorWidth = 6, kErrorNoNoise = 8;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + long(mid), v.end());
  return v[mid];
}

// Sigma of zero-mean noise from the lower third of the absolute values
// (a normal variable's |x| has its first tercile at 0.4307 sigma): peaks
// may cover up to two thirds of the points without moving it.
double RobustSigma(const std::vector<double>& r) {
  if (r.empty()) return 0;
  std::vector<double> a;
  a.reserve(r.size());
  for (double v : r) a.push_back(std::fabs(v));
  const size_t q = a.size() / 3;
  std::nth_element(a.begin(), a.begin() + long(q), a.end());
  return a[q] / 0.4307;
}

// Noise sigma of values from their second differences across lag points:
// the larger of two estimates from the lower two thirds of the absolute
// differences, so that peaks covering up to a third of the points leave it
// alone: the lower tercile (a normal variable's |x| has it at 0.4307 sigma)
// and the root mean square of the lower two thirds (0.5245 sigma), which
// sees noise that is not normal (sparse chemical noise: mostly nothing, now
// and then an ion) where the tercile would take it for quiet. Mostly empty
// ion traces are measured where there is signal; 0 when nothing varies.
double SigmaOfDifferences(std::vector<double>& a) {
  if (a.size() < 3) return 0;
  const size_t third = a.size() / 3, keep = std::max<size_t>(1, 2 * a.size() / 3);
  std::nth_element(a.begin(), a.begin() + long(keep - 1), a.end());
  std::nth_element(a.begin(), a.begin() + long(third), a.begin() + long(keep));
  double sum = 0;
  for (size_t i = 0; i < keep; ++i) sum += a[i] * a[i];
  return std::max(a[third] / 0.4307, std::sqrt(sum / double(keep)) / 0.5245) / std::sqrt(1.5);
}

double NoiseOf(const std::vector<double>& y, int lag) {
  const int n = int(y.size());
  std::vector<double> a;
  a.reserve(size_t(std::max(0, n - 2 * lag)));
  for (int i = lag; i + lag < n; ++i)
    a.push_back(std::fabs(y[size_t(i)] - (y[size_t(i - lag)] + y[size_t(i + lag)]) / 2));
  const double sigma = SigmaOfDifferences(a);
  if (sigma > 0) return sigma;
  a.clear();
  for (int i = lag; i + lag < n; ++i) {
    const double p = y[size_t(i - lag)], q = y[size_t(i)], r = y[size_t(i + lag)];
    if (p != 0 || q != 0 || r != 0) a.push_back(std::fabs(q - (p + r) / 2));
  }
  return SigmaOfDifferences(a);
}

double Norm(const std::vector<double>& k) {
  double sum = 0;
  for (double v : k) sum += v * v;
  return std::sqrt(sum);
}

std::vector<double> Convolve(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.empty() || b.empty()) return {};
  std::vector<double> out(a.size() + b.size() - 1, 0.0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  return out;
}

struct RawPeak {
  int start, apex, end;
  int rise = -1;  // where the slope scan saw it rise
  bool valleyStart = false, valleyEnd = false;
  // A boundary a split-peak event put there: a drop line nothing moves.
  bool splitStart = false, splitEnd = false;
  int cluster = 0;
  bool forced = false;
};

class Detector {
 public:
  Detector(const std::vector<double>& t, const std::vector<double>& y, const DetectionParams& p,
           std::vector<TimeEvent> events)
      : t_(t), y_(y), p_(p), n_(int(t.size())) {
    for (const TimeEvent& e : events) {
      const bool range = (e.type >= 1 && e.type <= 5) || (e.type >= 7 && e.type <= 9);
      if (e.type < 0 || e.type > 12 || !std::isfinite(e.time) || (range && !(e.end > e.time)) ||
          e.time > t.back() || (range ? e.end < t.front() : false)) {
        Error(kErrorEventOutside);
        continue;
      }
      events_.push_back(e);
    }
    std::stable_sort(events_.begin(), events_.end(), [](auto& a, auto& b) { return a.time < b.time; });
  }

  DetectionResult Run() {
    if (n_ < 5) {
      Error(kErrorNoPoints);
      return Finish();
    }
    for (int i = 0; i < n_; ++i)
      if (!std::isfinite(y_[i]) || !std::isfinite(t_[i]) || (i && !(t_[i] > t_[i - 1]))) {
        Error(kErrorNoPoints);
        return Finish();
      }
    Prepare();
    std::vector<RawPeak> raw = Scan();
    ApplyForcedAndSplit(raw);
    Integrate(raw);
    ApplyGroupAndReject();
    if (result_.peaks.empty()) Error(kErrorNoPeaks);
    return Finish();
  }

 private:
  void Error(uint16_t code) {
    if (std::find(result_.errors.begin(), result_.errors.end(), code) == result_.errors.end())
      result_.errors.push_back(code);
  }
  DetectionResult Finish() { return std::move(result_); }

  // Value of a point kind in force at time (the last such event at or before).
  double PointValue(int type, double time, double fallback) const {
    double v = fallback;
    for (const TimeEvent& e : events_)
      if (e.type == type && e.time <= time) v = e.value;
    return v;
  }
  bool InRange(int type, double time) const {
    for (const TimeEvent& e : events_)
      if (e.type == type && time >= e.time && time <= e.end) return true;
    return false;
  }

  void Prepare() {
    std::vector<double> steps;
    for (int i = 1; i < n_; ++i) steps.push_back(t_[i] - t_[i - 1]);
    dt_ = Median(steps);
    // Width in points at each point, from the width events.
    width_.assign(size_t(n_), 0);
    for (int i = 0; i < n_; ++i) {
      double seconds = p_.peakWidthSeconds;
      for (const TimeEvent& e : events_)
        if (e.type == 0 && e.time <= t_[i]) {
          if (e.value < 1 || e.value > 512) Error(kErrorWidth);
          seconds = std::clamp(e.value, 1.0, 512.0) * 0.5;
        }
      // No wider than the trace: scans very close together would otherwise
      // give widths beyond any point index.
      width_[size_t(i)] = std::clamp(seconds / 60.0 / dt_, 2.0, std::max(2.0, double(n_)));
    }
    // Smoothing, quadratic Savitzky-Golay: wide for detection, at most five
    // points for measuring (a window wider than a narrow peak rings).
    s_.assign(size_t(n_), 0);
    m_.assign(size_t(n_), 0);
    for (int i = 0; i < n_; ++i) {
      const int h = int(std::lround(width_[size_t(i)] / 2));
      s_[size_t(i)] = Smooth(i, std::min(std::max(h, 1), 25));
      m_[size_t(i)] = Smooth(i, std::min(std::max(h, 1), 2));
    }
    // Noise of the signal. Values smoothed before are quiet from one point
    // to the next: their noise comes from the values before the smoothing,
    // carried through its weights, or else is measured across its width.
    const std::vector<double> kin = p_.inputKernel.size() % 2 == 1 ? p_.inputKernel : std::vector<double>{1.0};
    const double kinNorm = std::max(1e-12, Norm(kin));
    if (kin.size() > 1 && p_.unfiltered && int(p_.unfiltered->size()) == n_) {
      signal_ = p_.unfiltered;
      sigma_ = NoiseOf(*p_.unfiltered, 1) * kinNorm;
    } else {
      sigma_ = NoiseOf(y_, std::clamp(int(kin.size()), 1, std::max(1, (n_ - 1) / 6)));
    }    double top = 0;
    for (double v : y_) top = std::max(top, std::fabs(v));
    if (!(sigma_ > 0)) {
      Error(kErrorNoNoise);
      sigma_ = std::max(0.5, 1e-9 * top);  // flat: one half count
    }
    // Noise of the detection smoothing and of its slope, for white noise
    // under the values' own smoothing.
    const int hs = std::clamp(int(std::lround(Median(width_) / 2)), 1, 25);
    const double white = sigma_ / kinNorm;
    const std::vector<double> smoothed = Convolve(kin, SmoothingWeights(2, hs));
    sigmaS_ = white * Norm(smoothed);
    const double slopeNoise = white * Norm(Convolve(smoothed, {-0.5, 0.0, 0.5}));
    // Slope of the smoothed trace and its noise.
    d_.assign(size_t(n_), 0);
    for (int i = 1; i + 1 < n_; ++i) d_[size_t(i)] = (s_[size_t(i + 1)] - s_[size_t(i - 1)]) / 2;
    // A running mean (for the drift, and for telling a valley from
    // ringing: unlike the detection smoothing it never rises where the
    // signal does not).
    r_.assign(size_t(n_), 0);
    for (int i = 0; i < n_; ++i) {
      const int a = std::max(0, i - 2), b = std::min(n_ - 1, i + 2);
      double sum = 0;
      for (int k = a; k <= b; ++k) sum += y_[size_t(k)];
      r_[size_t(i)] = sum / (b - a + 1);
    }
    // Baseline drift is no peak: the slope counts against the drift of the
    // baseline about it, over a stretch of a hundred peak widths and at
    // least five minutes (a long tail, a front or a broad peak fills a
    // stretch of a few widths).
    drift_ = Drift(std::max(100 * Median(width_), 5.0 / dt_));
    for (int i = 1; i + 1 < n_; ++i) d_[size_t(i)] -= drift_[size_t(i)];
    // The baseline's course by that drift, from the first point.
    course_.assign(size_t(n_), 0);
    for (int i = 1; i < n_; ++i)
      course_[size_t(i)] = course_[size_t(i - 1)] + (drift_[size_t(i - 1)] + drift_[size_t(i)]) / 2;
    double sigmaD = RobustSigma(std::vector<double>(d_.begin() + 1, d_.end() - 1));
    // Smoothed before, the slope's noise is correlated over many points and
    // a short trace measures it poorly: it is at most what the noise of the
    // values before the smoothing makes of it. (Raw values keep the measured
    // one, which also sees noise that is not white, such as sparse chemical
    // noise.)
    if (kin.size() > 1 && n_ > int(smoothed.size()) + 2) sigmaD = std::min(sigmaD, slopeNoise);
    sigmaD = std::max(sigmaD, 0.05 * sigma_);
    const double k = std::clamp(15.0 / std::max(1, p_.slopeSensitivity), 1.0, 15.0);
    threshold_ = k * sigmaD;
    inhibited_.assign(size_t(n_), 0);
    for (int i = 0; i < n_; ++i) inhibited_[size_t(i)] = InRange(1, t_[size_t(i)]);
    int inhibits = 0;
    double lastEnd = -1e300;
    for (const TimeEvent& e : events_)
      if (e.type == 1) {
        if (inhibits++ && e.time <= lastEnd) Error(kErrorInhibitJoined);
        lastEnd = std::max(lastEnd, e.end);
      }
  }

  // The drift of the baseline at each point, per point: across a stretch
  // of `span` points about it, how far the low tenth of the signal (its
  // running mean) lies higher on the right half than on the left. Peaks
  // only add to the signal and may cover nine tenths of a half; a tail's
  // slopes, which would pass for drift among the slopes, do not count.
  // Measured at stretch centres a quarter of a half apart and linear
  // between them.
  std::vector<double> Drift(double span) const {
    std::vector<double> out(size_t(n_), 0);
    const int half = std::max(2, int(std::min(double(n_), std::max(50.0, span)) / 2));
    const int step = std::max(1, half / 4);
    std::vector<int> centres;
    for (int c = std::min(half, n_ / 2);; c += step) {
      centres.push_back(std::min(c, n_ - 1));
      if (c + half >= n_ || c >= n_ - 1) break;
    }
    auto low = [&](int a, int b) {  // the low tenth of r_[a, b)
      std::vector<double> v(r_.begin() + a, r_.begin() + b);
      const size_t q = v.size() / 10;
      std::nth_element(v.begin(), v.begin() + long(q), v.end());
      return v[q];
    };
    std::vector<double> at;
    for (int c : centres) {
      const int a = std::max(0, c - half), b = std::min(n_, c + half);
      at.push_back(c - a >= 2 && b - c >= 2 ? (low(c, b) - low(a, c)) / ((b - a) / 2.0) : 0.0);
    }
    size_t k = 0;
    for (int i = 0; i < n_; ++i) {
      while (k + 1 < centres.size() && centres[k + 1] <= i) ++k;
      if (k + 1 >= centres.size() || i <= centres[k]) {
        out[size_t(i)] = at[k];
      } else {
        const double f = double(i - centres[k]) / (centres[k + 1] - centres[k]);
        out[size_t(i)] = at[k] + f * (at[k + 1] - at[k]);
      }
    }
    return out;
  }

  double Smooth(int i, int h) const {
    h = std::min({h, i, n_ - 1 - i});
    if (h < 1) return y_[size_t(i)];
    const double norm = double(2 * h - 1) * (2 * h + 1) * (2 * h + 3) / 3.0;
    double sum = 0;
    for (int j = -h; j <= h; ++j) sum += (3.0 * h * h + 3 * h - 1 - 5.0 * j * j) / norm * y_[size_t(i + j)];
    return sum;
  }
  // The signal at a valley: the mean of the point and its neighbours.
  double ValleyValue(int v) const {
    const int a = std::max(0, v - 1), b = std::min(n_ - 1, v + 1);
    double sum = 0;
    for (int i = a; i <= b; ++i) sum += y_[size_t(i)];
    return sum / (b - a + 1);
  }

  int Width(int i) const { return int(std::ceil(width_[size_t(std::clamp(i, 0, n_ - 1))])); }
  bool Rising(int i) const { return i + 1 < n_ && d_[size_t(i)] > threshold_ && d_[size_t(i + 1)] > threshold_; }
  int ArgMin(int a, int b) const {
    int best = a;
    for (int i = a; i <= b; ++i)
      if (m_[size_t(i)] < m_[size_t(best)]) best = i;
    return best;
  }
  int ArgMax(int a, int b) const {
    int best = a;
    for (int i = a; i <= b; ++i)
      if (s_[size_t(i)] > s_[size_t(best)]) best = i;
    return best;
  }

  // A peak's apex lies strictly between its boundaries.
  static bool ApexInside(int start, int apex, int end) { return start < apex && apex < end; }

  bool Falling(int i) const { return i + 1 < n_ && d_[size_t(i)] < -threshold_ && d_[size_t(i + 1)] < -threshold_; }

  // Whether v, the lowest point between the apex of `peak` and a rise the
  // slope saw at `rise`, is a valley: the signal falls from the apex to it
  // and rises again after it, both by more than twice the noise. The rise
  // is looked for in a running mean, which does not ring on a top clipped
  // flat as the detection smoothing does; the peak before the valley keeps
  // its apex inside.
  bool IsValley(const RawPeak& peak, int v, int rise) const {
    if (!ApexInside(peak.start, peak.apex, v)) return false;
    if (s_[size_t(peak.apex)] - s_[size_t(v)] < 2 * sigma_) return false;
    const int to = std::min(n_ - 1, rise + Width(rise));
    double top = r_[size_t(v)];
    for (int k = v; k <= to; ++k) top = std::max(top, r_[size_t(k)]);
    double low = r_[size_t(v)];
    for (int k = std::max(peak.apex, v - 2); k <= std::min(to, v + 2); ++k) low = std::min(low, r_[size_t(k)]);
    if (!(top - low > 2 * sigma_)) return false;
    // The signal itself must dip: a smoothing of any kind rings beside the
    // sharp edges of a top clipped flat although the signal never rises,
    // the method's smoothing too, so values smoothed before must dip both
    // as they are and as they were before it. The least it must fall and
    // rise by is twice the noise (at least a count on a trace without
    // noise, whose values are whole counts).
    const double least = std::max(2 * sigma_, 1.0);
    auto dips = [&](const std::vector<double>& y) {
      double bottom = y[size_t(v)];
      for (int k = std::max(peak.apex, v - 2); k <= std::min(to, v + 2); ++k) bottom = std::min(bottom, y[size_t(k)]);
      double before = bottom, after = bottom;
      for (int k = peak.start; k <= v; ++k) before = std::max(before, y[size_t(k)]);
      for (int k = v; k <= to; ++k) after = std::max(after, y[size_t(k)]);
      return before - bottom > least && after - bottom > least;
    };
    return dips(y_) && (!signal_ || dips(*signal_));
  }

  // Where the signal would lie at i on the line that left the peak's start
  // with the drift about it.
  double DriftLevel(int start, int i) const { return m_[size_t(start)] + course_[size_t(i)] - course_[size_t(start)]; }

  std::vector<RawPeak> Scan() {
    std::vector<RawPeak> out;
    enum { kBase, kUp, kDown } state = kBase;
    RawPeak cur{0, -1, -1};
    int lastEnd = 0, cluster = 0;
    auto close = [&](int end) {
      if (cur.apex < 0) cur.apex = ArgMax(cur.start, end);
      cur.end = end;
      if (ApexInside(cur.start, cur.apex, cur.end)) out.push_back(cur);
      lastEnd = end;
      state = kBase;
    };
    // A valley at v: the peak ends there, the next one of its cluster
    // begins.
    auto split = [&](int v) {
      cur.end = v;
      cur.valleyEnd = true;
      out.push_back(cur);
      const int c = cur.cluster;
      cur = RawPeak{v, -1, -1};
      cur.valleyStart = true;
      cur.cluster = c;
      state = kUp;
    };
    for (int i = 1; i + 1 < n_; ++i) {
      if (state == kBase) {
        if (Rising(i)) {
          cur = RawPeak{ArgMin(std::max(lastEnd, i - 2 * Width(i)), i), -1, -1};
          cur.rise = i;
          cur.cluster = ++cluster;
          state = kUp;
        }
      } else if (state == kUp) {
        if (d_[size_t(i)] <= 0) {
          cur.apex = ArgMax(cur.start, i + 1);
          state = kDown;
        }
      } else if (Rising(i)) {
        const int v = ArgMin(cur.apex, i);
        if (!IsValley(cur, v, i)) {
          state = kUp;  // a wobble on the flank, not a valley
          cur.apex = -1;
          continue;
        }
        split(v);
      } else if (d_[size_t(i)] > -threshold_ && d_[size_t(i + 1)] > -threshold_) {
        // The peak ends where the slope stays above the threshold: not
        // where it falls again within two widths, nor while the signal is
        // still well above where it began (a top clipped flat, a shoulder).
        int j = i, limit = std::min(n_ - 2, i + 2 * Width(i));
        while (j < limit && !Rising(j) && !Falling(j)) ++j;
        if (Falling(j)) {
          i = j;
          continue;
        }
        const int e = ArgMin(i, j);
        const double height = s_[size_t(cur.apex)] - DriftLevel(cur.start, cur.apex);
        const double above = m_[size_t(e)] - DriftLevel(cur.start, e);
        // A rise before the signal is back near the level the peak started
        // from: the flat stretch was a valley between two peaks.
        if (Rising(j) && m_[size_t(e)] - m_[size_t(cur.start)] > 2 * sigma_ && IsValley(cur, e, j)) {
          split(e);
          i = j;
          continue;
        }
        // Still well above where it began, with no valley: a top or a
        // shoulder, not the end.
        if ((Rising(j) || j == limit) && above > std::max(0.1 * height, 3 * sigma_)) {
          i = j;
          continue;
        }
        close(e);
        i = e;
      }
    }
    if (state != kBase) close(n_ - 1);
    return out;
  }

  int IndexAt(double time) const {
    auto it = std::lower_bound(t_.begin(), t_.end(), time);
    if (it == t_.end()) return n_ - 1;
    int i = int(it - t_.begin());
    if (i > 0 && time - t_[size_t(i - 1)] < t_[size_t(i)] - time) --i;
    return i;
  }

  void ApplyForcedAndSplit(std::vector<RawPeak>& raw) {
    int nextCluster = 1;
    for (const RawPeak& r : raw) nextCluster = std::max(nextCluster, r.cluster + 1);
    for (const TimeEvent& e : events_) {
      if (e.type == 5) {
        const int a = IndexAt(e.time), b = IndexAt(e.end);
        if (b - a < 2) continue;
        // The peaks found about it give it its range after integration.
        RawPeak f{a, ArgMax(a + 1, b - 1), b};
        f.forced = true;
        f.cluster = nextCluster++;
        raw.push_back(f);
      } else if (e.type == 6) {
        const int at = IndexAt(e.time);
        for (size_t k = 0; k < raw.size(); ++k) {
          RawPeak& r = raw[k];
          if (r.forced || at <= r.start + 1 || at >= r.end - 1) continue;
          RawPeak second = r;
          second.start = at;
          second.valleyStart = second.splitStart = true;
          second.apex = ArgMax(at + 1, r.end - 1);
          r.end = at;
          r.valleyEnd = r.splitEnd = true;
          r.apex = ArgMax(r.start + 1, at - 1);
          raw.insert(raw.begin() + long(k) + 1, second);
          break;
        }
      }
    }
    std::sort(raw.begin(), raw.end(), [](auto& a, auto& b) { return a.start < b.start; });
  }

  // The baseline under a cluster: a line through the signal on both sides,
  // fitted by least squares with points further than three robust sigmas
  // from it left out (a neighbour's tail, a spike), twice. One side alone
  // gives a line along the drift there; none, ok stays false.
  struct BaseLine {
    double t0 = 0, v0 = 0, t1 = 0, v1 = 0;
    bool ok = false;
    double At(double t) const { return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v0; }
  };

  // Points of a flank window: from `from` on in direction, count points,
  // never reaching `limit`.
  void Window(int from, int direction, int count, int limit, std::vector<int>* out) const {
    for (int k = 0, i = from; k < count; ++k, i += direction) {
      if (i < 0 || i >= n_ || (direction < 0 ? i <= limit : i >= limit)) break;
      out->push_back(i);
    }
  }

  BaseLine FitBaseline(int start, int end, int leftLimit, int rightLimit) const {
    // Leave the smoothing's reach out, so that the noise which chose a
    // boundary does not pull the line toward itself.
    const int gapL = std::max(1, int(std::lround(width_[size_t(start)] / 2)));
    const int gapR = std::max(1, int(std::lround(width_[size_t(end)] / 2)));
    const int mL = std::clamp(3 * Width(start), 20, 60), mR = std::clamp(3 * Width(end), 20, 60);
    std::vector<int>& pts = scratchPoints_;
    pts.clear();
    Window(start - gapL, -1, mL, leftLimit, &pts);
    const size_t leftCount = pts.size();
    if (leftCount < 3) pts.clear();
    const size_t kept = pts.size();
    Window(end + gapR, +1, mR, rightLimit, &pts);
    const bool haveL = leftCount >= 3, haveR = pts.size() - kept >= 3;
    if (!haveR) pts.resize(kept);
    BaseLine b;
    if (!haveL && !haveR) return b;
    const bool sloped = haveL && haveR;
    // Times relative to the first point keep the sums well conditioned.
    const double tRef = t_[size_t(pts.front())];
    double c0 = 0, c1 = 0;  // value = c0 + c1 (t - tRef)
    // One side alone: the line follows the baseline's drift there rather
    // than lying level (a peak near the end of a rising run).
    double course = 0;
    if (!sloped) {
      const int a = *std::min_element(pts.begin(), pts.end()), b = *std::max_element(pts.begin(), pts.end());
      if (t_[size_t(b)] > t_[size_t(a)]) course = (course_[size_t(b)] - course_[size_t(a)]) / (t_[size_t(b)] - t_[size_t(a)]);
    }
    std::vector<char>& use = scratchUse_;
    use.assign(pts.size(), 1);
    std::vector<double>& res = scratchResiduals_;
    double scale = 0;
    for (int round = 0; round < 3; ++round) {
      double sw = 0, st = 0, sv = 0, stt = 0, stv = 0;
      for (size_t k = 0; k < pts.size(); ++k) {
        if (!use[k]) continue;
        const double t = t_[size_t(pts[k])] - tRef, v = y_[size_t(pts[k])];
        sw += 1, st += t, sv += v, stt += t * t, stv += t * v;
      }
      if (sw < 2) break;
      const double det = sw * stt - st * st;
      if (sloped && det > 0) {
        c1 = (sw * stv - st * sv) / det;
        c0 = (sv - c1 * st) / sw;
      } else {
        c1 = course;
        c0 = (sv - c1 * st) / sw;
      }
      if (round == 2) break;
      res.clear();
      for (size_t k = 0; k < pts.size(); ++k)
        res.push_back(std::fabs(y_[size_t(pts[k])] - c0 - c1 * (t_[size_t(pts[k])] - tRef)));
      if (round == 0) {
        // The residuals' robust sigma, from the first fit.
        std::vector<double>& sorted = scratchSorted_;
        sorted.assign(res.begin(), res.end());
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        scale = 1.4826 * sorted[sorted.size() / 2];
      }
      if (!(scale > 0)) break;
      bool changed = false;
      for (size_t k = 0; k < pts.size(); ++k) {
        const char keep = res[k] <= 3 * scale;
        changed = changed || keep != use[k];
        use[k] = keep;
      }
      if (!changed) break;
    }
    b.t0 = t_[size_t(start)], b.t1 = t_[size_t(end)];
    b.v0 = c0 + c1 * (b.t0 - tRef), b.v1 = c0 + c1 * (b.t1 - tRef);
    b.ok = true;
    return b;
  }

  // From an apex outward: down to the noise band about the baseline, then
  // a quarter of a peak width further for the tail under the band (a fixed
  // step: a step ruled by the noise would follow it and bias the area; a
  // longer one adds only noise to weak peaks); never to `limit`. Past
  // `reach` (how far the slope scan put the peak, and a width) only while
  // the signal still comes down, against the drift, by more than twice the
  // band within eight widths: a long tail or front is followed to its end,
  // a baseline the line does not fit is not.
  int WalkOut(int apex, int direction, const BaseLine& b, double band, int limit, int reach) const {
    auto blocked = [&](int i) {
      const int j = i + direction;
      return j < 0 || j >= n_ || (direction < 0 ? j <= limit : j >= limit);
    };
    auto above = [&](int i) { return s_[size_t(i)] - b.At(t_[size_t(i)]); };
    // Against the drift, not the line: fitted on a tail, the line follows it.
    auto falling = [&](int i) {
      const int j = i + direction * 8 * Width(i);
      if (j < 0 || j >= n_ || (direction < 0 ? j <= limit : j >= limit)) return false;
      return s_[size_t(i)] - s_[size_t(j)] + course_[size_t(j)] - course_[size_t(i)] > 2 * band;
    };
    auto pastReach = [&](int i) {
      const int j = i + direction;
      return direction < 0 ? j <= reach : j >= reach;
    };
    int i = apex;
    while (!blocked(i) && (above(i) > band || falling(i)) && (!pastReach(i) || falling(i))) i += direction;
    const bool beyond = direction < 0 ? i <= reach : i >= reach;
    for (int k = int(std::lround(0.25 * Width(i))); k > 0 && !blocked(i) && (beyond || !pastReach(i)); --k)
      i += direction;
    return i;
  }

  // Outer boundaries of a cluster (raw[first].start, raw[last].end) and its
  // baseline, between the neighbours' boundaries. The slope scan only said
  // roughly where the peaks end; they end where the signal is back in the
  // noise about a baseline fitted outside them.
  BaseLine Settle(std::vector<RawPeak>& raw, size_t first, size_t last, int leftLimit, int rightLimit) const {
    int start = raw[first].start, end = raw[last].end;
    const int apexL = raw[first].apex, apexR = raw[last].apex;
    // How far a boundary may move out: a peak width past where the slope
    // scan put it.
    const int outerL = std::max(leftLimit, start - Width(start) - 1);
    const int outerR = std::min(rightLimit, end + Width(end) + 1);
    BaseLine b = FitBaseline(start, end, leftLimit, rightLimit);
    int fittedStart = b.ok ? start : -1, fittedEnd = b.ok ? end : -1;
    if (!b.ok) {
      // No room outside the scan's boundaries (they lie far out, up to the
      // neighbours): walk in from a line through the signal there first.
      b.t0 = t_[size_t(start)], b.v0 = ValleyValue(start);
      b.t1 = t_[size_t(end)], b.v1 = ValleyValue(end);
      b.ok = true;
    }
    for (int pass = 0; pass < 3; ++pass) {
      const double band = 2 * sigmaS_;
      const int s = WalkOut(apexL, -1, b, band, leftLimit, outerL), e = WalkOut(apexR, +1, b, band, rightLimit, outerR);
      // Valleys inside the cluster stay where they are.
      start = first < last ? std::min(s, raw[first].end - 1) : s;
      end = first < last ? std::max(e, raw[last].start + 1) : e;
      if (!(start < apexL && end > apexR)) return BaseLine{};
      if (start == fittedStart && end == fittedEnd) break;  // the line is the one fitted outside them
      BaseLine next = FitBaseline(start, end, leftLimit, rightLimit);
      if (!next.ok) break;
      b = next;
      fittedStart = start, fittedEnd = end;
    }
    raw[first].start = start;
    raw[last].end = end;
    const double v0 = b.At(t_[size_t(start)]), v1 = b.At(t_[size_t(end)]);
    b.t0 = t_[size_t(start)], b.t1 = t_[size_t(end)], b.v0 = v0, b.v1 = v1;
    return b;
  }

  double Line(double t0, double v0, double t1, double v1, double t) const {
    return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v0;
  }

  // Trapezoid area of signal minus a line over [a, b], counts x seconds.
  double Area(int a, int b, double t0, double v0, double t1, double v1) const {
    double area = 0;
    for (int i = a; i < b; ++i) {
      const double l = y_[size_t(i)] - Line(t0, v0, t1, v1, t_[size_t(i)]);
      const double r = y_[size_t(i + 1)] - Line(t0, v0, t1, v1, t_[size_t(i + 1)]);
      area += (l + r) / 2 * (t_[size_t(i + 1)] - t_[size_t(i)]);
    }
    return area * 60.0;
  }

  void Measure(DetectedPeak& p) const {
    int a = std::clamp(p.apex, p.start + 1, std::max(p.start + 1, p.end - 1));
    for (int i = std::max(p.start + 1, a - 2); i <= std::min(p.end - 1, a + 2); ++i)
      if (m_[size_t(i)] > m_[size_t(a)]) a = i;
    // A top clipped flat (three or more points at the peak's highest value)
    // has its apex in the middle of the flat.
    int lo = p.start + 1, hi = p.end - 1;
    double top = y_[size_t(lo)];
    for (int i = lo; i <= hi; ++i) top = std::max(top, y_[size_t(i)]);
    while (lo <= hi && y_[size_t(lo)] < top) ++lo;
    while (hi >= lo && y_[size_t(hi)] < top) --hi;
    bool flat = hi - lo >= 2;
    for (int i = lo; flat && i <= hi; ++i) flat = y_[size_t(i)] == top;
    if (flat) a = (lo + hi) / 2;
    p.apex = a;
    double ta = t_[size_t(a)], va = m_[size_t(a)];
    // Parabola through the smoothed apex and its neighbours.
    if (flat) {
      ta = (t_[size_t(lo)] + t_[size_t(hi)]) / 2, va = top;
    } else if (a > 0 && a + 1 < n_) {
      ApexVertex(m_, t_, size_t(a), &ta, &va);
    }
    p.apexTime = ta;
    p.apexValue = va;
    p.baselineAtApex = Line(p.baseStartTime, p.baseStartValue, p.baseEndTime, p.baseEndValue, ta);
    p.height = va - p.baselineAtApex;
    p.signalToNoise = p.height / sigma_;
    // Width at half height on the smoothed trace.
    const double half = p.baselineAtApex + p.height / 2;
    double left = t_[size_t(p.start)], right = t_[size_t(p.end)];
    for (int i = a; i > p.start; --i)
      if (m_[size_t(i - 1)] <= half) {
        const double f = (half - m_[size_t(i - 1)]) / (m_[size_t(i)] - m_[size_t(i - 1)]);
        left = t_[size_t(i - 1)] + f * (t_[size_t(i)] - t_[size_t(i - 1)]);
        break;
      }
    for (int i = a; i < p.end; ++i)
      if (m_[size_t(i + 1)] <= half) {
        const double f = (m_[size_t(i)] - half) / (m_[size_t(i)] - m_[size_t(i + 1)]);
        right = t_[size_t(i)] + f * (t_[size_t(i + 1)] - t_[size_t(i)]);
        break;
      }
    p.halfWidth = std::max(0.0, right - left);
  }

  // Natural peaks are integrated as they would be without the range events
  // (inhibit, forced peak) that then take their ranges from them; a forced
  // peak has its baseline through the signal at its ends.
  void Integrate(std::vector<RawPeak>& raw) {
    std::vector<RawPeak> natural, forced;
    for (const RawPeak& r : raw) (r.forced ? forced : natural).push_back(r);
    IntegrateClusters(natural);
    for (size_t k = 0; k < forced.size(); ++k) {
      const RawPeak& f = forced[k];
      AddSegment(forced, k, k, t_[size_t(f.start)], y_[size_t(f.start)], t_[size_t(f.end)], y_[size_t(f.end)]);
    }
    TakeRanges();
    std::stable_sort(result_.peaks.begin(), result_.peaks.end(),
                     [](const DetectedPeak& a, const DetectedPeak& b) { return a.apexTime < b.apexTime; });
  }

  void IntegrateClusters(std::vector<RawPeak>& raw) {
    // Baseline segments: runs of peaks of one cluster, split where a valley
    // lies well below the line or a valley-baseline event asks for it.
    size_t i = 0;
    while (i < raw.size()) {
      size_t last = i;
      while (last + 1 < raw.size() && raw[last + 1].cluster == raw[i].cluster) ++last;
      const int prevEnd = i ? raw[i - 1].end : -1;
      // The next cluster begins where its signal is clearly rising, half a
      // width before the slope scan saw it rise; its provisional start may
      // lie much earlier, on a rising baseline.
      int nextStart = n_;
      if (last + 1 < raw.size()) {
        const RawPeak& next = raw[last + 1];
        nextStart = next.rise >= 0 ? std::max(next.start, next.rise - std::max(1, Width(next.rise) / 2)) : next.start;
      }
      double b0, b1;
      int leftLimit = prevEnd;
      if (raw[i].start <= leftLimit) {
        if (leftLimit + 1 < raw[i].apex) raw[i].start = leftLimit + 1;
        else leftLimit = raw[i].start - 1;
      }
      const int rightLimit = std::max(nextStart, raw[last].end + 1);
      const BaseLine base = Settle(raw, i, last, leftLimit, rightLimit);
      if (base.ok) {
        b0 = base.v0, b1 = base.v1;
      } else {
        b0 = ValleyValue(raw[i].start), b1 = ValleyValue(raw[last].end);
      }
      // Split points: (index into raw of the peak that ends there).
      std::vector<size_t> cuts;
      double segStartT = t_[size_t(raw[i].start)], segStartV = b0;
      for (size_t k = i; k < last; ++k) {
        const int v = raw[k].end;
        const double line = Line(segStartT, segStartV, t_[size_t(raw[last].end)], b1, t_[size_t(v)]);
        if (ValleyValue(v) < line - 3 * sigma_ || InRange(4, t_[size_t(v)])) {
          cuts.push_back(k);
          segStartT = t_[size_t(v)];
          segStartV = ValleyValue(v);
        }
      }
      cuts.push_back(last);
      size_t from = i;
      double startT = t_[size_t(raw[i].start)], startV = b0;
      for (size_t cut : cuts) {
        const bool final = cut == last;
        const double endT = t_[size_t(raw[cut].end)], endV = final ? b1 : ValleyValue(raw[cut].end);
        AddSegment(raw, from, cut, startT, startV, endT, endV);
        from = cut + 1;
        startT = endT;
        startV = endV;
      }
      i = last + 1;
    }
  }

  // The latest-starting event of a horizontal kind (7, 8, 9) whose range
  // holds the time, or null.
  const TimeEvent* HorizontalAt(double time) const {
    const TimeEvent* found = nullptr;
    for (const TimeEvent& e : events_)
      if (e.type >= 7 && e.type <= 9 && time >= e.time && time <= e.end) found = &e;
    return found;
  }

  void SetBoundaries(DetectedPeak& p, int start, int end) const {
    p.start = start, p.end = end;
    p.startTime = t_[size_t(start)], p.endTime = t_[size_t(end)];
    p.startValue = y_[size_t(start)], p.endValue = y_[size_t(end)];
  }

  // What lies under a small peak skimmed off its neighbour: from the
  // valley along the neighbour's tail to where the tangent from the valley
  // touches the signal beyond the small peak's apex (the tangent stays
  // under the signal: of the points beyond the apex, the one seen from the
  // valley at the lowest slope; before a peak at the start of a cluster,
  // at the highest). A tail decays exponentially over the cluster's line
  // (t0, v0)-(t1, v1), so where the signal at both ends lies clearly above
  // that line the skim is the exponential through them; else the tangent.
  struct Skim {
    double tv = 0, hv = 0, tt = 0, ht = 0;  // valley and touch: time, value over the line (or value)
    double t0 = 0, v0 = 0, t1 = 0, v1 = 0;  // the cluster's line
    bool exponential = false;
    double Base(double t) const { return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v0; }
    double At(double t) const {
      const double f = tt != tv ? (t - tv) / (tt - tv) : 0;
      return exponential ? Base(t) + hv * std::pow(ht / hv, f) : hv + (ht - hv) * f;
    }
  };
  Skim SkimUnder(int valley, int apex, int far, int otherApex, double t0, double v0, double t1, double v1) const {
    Skim k;
    k.t0 = t0, k.v0 = v0, k.t1 = t1, k.v1 = v1;
    const int step = far > apex ? 1 : -1;
    auto touch = [&](auto key) {  // the point of lowest (highest) slope from the valley
      int best = -1;
      double bestSlope = 0;
      const double kv = key(valley), tv = t_[size_t(valley)];
      for (int j = apex + step; step > 0 ? j <= far : j >= far; j += step) {
        const double kj = key(j);
        if (!std::isfinite(kj)) continue;
        const double slope = (kj - kv) / (t_[size_t(j)] - tv);
        if (best < 0 || (step > 0 ? slope < bestSlope : slope > bestSlope)) best = j, bestSlope = slope;
      }
      return best;
    };
    const int j = std::max(0, touch([&](int i) { return ValleyValue(i); }));
    auto over = [&](int i) { return ValleyValue(i) - k.Base(t_[size_t(i)]); };
    k.tv = t_[size_t(valley)], k.hv = ValleyValue(valley), k.tt = t_[size_t(j)], k.ht = ValleyValue(j);
    if (!(over(valley) > 2 * sigma_ && over(j) > 2 * sigma_)) return k;
    // The exponential through the touch that stays under the tail on the
    // neighbour's side of the valley as far out as the touch lies on the
    // other (the valley itself is partly the small peak's).
    const double lt = std::log(over(j)), tt = t_[size_t(j)];
    const int span = std::abs(j - valley);
    const int from = step > 0 ? std::max(otherApex + 1, valley - span) : valley;
    const int to = step > 0 ? valley : std::min(otherApex - 1, valley + span);
    int anchor = valley;
    double bound = 0;
    for (int i = from; i <= to; ++i) {
      if (!(over(i) > 2 * sigma_)) continue;
      const double slope = (std::log(over(i)) - lt) / (t_[size_t(i)] - tt);
      if (anchor == valley || (step > 0 ? slope > bound : slope < bound)) anchor = i, bound = slope;
    }
    k.exponential = true;
    k.tv = t_[size_t(anchor)], k.hv = over(anchor), k.ht = over(j);
    return k;
  }
  // Trapezoid area of the signal over a skim from a to b, counts x seconds.
  double Area(int a, int b, const Skim& k) const {
    double area = 0;
    for (int i = a; i < b; ++i)
      area += (y_[size_t(i)] - k.At(t_[size_t(i)]) + y_[size_t(i + 1)] - k.At(t_[size_t(i + 1)])) / 2 *
              (t_[size_t(i + 1)] - t_[size_t(i)]);
    return area * 60.0;
  }

  void AddSegment(const std::vector<RawPeak>& raw, size_t from, size_t to, double t0, double v0, double t1,
                  double v1) {
    const int segment = ++segment_;
    const size_t first = result_.peaks.size();
    for (size_t k = from; k <= to; ++k) {
      const RawPeak& r = raw[k];
      DetectedPeak p;
      p.apex = r.apex;
      SetBoundaries(p, r.start, r.end);
      p.valleyStart = k > from, p.valleyEnd = k < to;
      p.baseStartTime = t0, p.baseStartValue = v0, p.baseEndTime = t1, p.baseEndValue = v1;
      p.baselineKind = r.forced ? kBaselineForced : to > from ? kBaselineValley : kBaselineNormal;
      p.segment = segment;
      p.forced = r.forced;
      p.area = Area(r.start, r.end, t0, v0, t1, v1);
      Measure(p);
      result_.peaks.push_back(p);
    }
    // Tangent skim of a small first or last peak riding on its neighbour.
    const size_t last = result_.peaks.size() - 1;
    if (last > first) {
      for (int side = 0; side < 2; ++side) {
        // A split event's drop line is the user's: no skim takes its part.
        const RawPeak& own = raw[side == 0 ? from : to];
        if (side == 0 ? own.splitEnd : own.splitStart) continue;
        DetectedPeak& child = result_.peaks[side == 0 ? first : last];
        DetectedPeak& parent = result_.peaks[side == 0 ? first + 1 : last - 1];
        const double percent = PointValue(11, child.apexTime, p_.tangentPercent);
        if (!(percent > 0)) continue;
        const int valley = side == 0 ? child.end : child.start;
        const Skim skim =
            SkimUnder(valley, child.apex, side == 0 ? child.start : child.end, parent.apex, t0, v0, t1, v1);
        const int touch = IndexAt(skim.tt);
        const int a = std::min(valley, touch), b = std::max(valley, touch);
        if (!ApexInside(a, child.apex, b)) continue;
        // Small by its height over the skim: on a tail, the height over the
        // cluster's baseline is mostly its neighbour's.
        if (child.apexValue - skim.At(child.apexTime) >= percent / 100.0 * parent.height) continue;
        const double skimmed = Area(a, b, skim);
        if (!(skimmed > 0)) continue;  // a shoulder, not a rider: the drop line stands
        parent.area += child.area - skimmed;
        child.area = skimmed;
        SetBoundaries(child, a, b);
        child.baseStartTime = t_[size_t(a)], child.baseStartValue = skim.At(t_[size_t(a)]);
        child.baseEndTime = t_[size_t(b)], child.baseEndValue = skim.At(t_[size_t(b)]);
        child.baselineKind = kBaselineTangent;
        Measure(child);
        // Its height over the skim itself, which may curve.
        child.baselineAtApex = skim.At(child.apexTime);
        child.height = child.apexValue - child.baselineAtApex;
        child.signalToNoise = child.height / sigma_;
      }
    }
    // Horizontal baselines asked for by time events, for the peaks whose
    // apex lies in an event's range; each run of peaks under one event (or
    // none) becomes a segment of its own, those under none keep the line.
    std::vector<std::pair<size_t, size_t>> runs;  // [from, to) in the results
    for (size_t k = first; k < result_.peaks.size();) {
      const TimeEvent* e = HorizontalAt(result_.peaks[k].apexTime);
      size_t end = k + 1;
      while (end < result_.peaks.size() && HorizontalAt(result_.peaks[end].apexTime) == e) ++end;
      runs.push_back({k, end});
      if (e) {
        const double from = result_.peaks[k].startTime, till = result_.peaks[end - 1].endTime;
        const double l0 = Line(t0, v0, t1, v1, from), l1 = Line(t0, v0, t1, v1, till);
        const double level = e->type == 7 ? l0 : e->type == 8 ? l1 : std::min(l0, l1);
        for (size_t q = k; q < end; ++q) {
          DetectedPeak& p = result_.peaks[q];
          if (p.baselineKind == kBaselineTangent) continue;
          p.baseStartTime = from, p.baseEndTime = till, p.baseStartValue = p.baseEndValue = level;
          p.baselineKind = kBaselineHorizontal;
          p.horizontalEvent = e->type;
          p.area = Area(p.start, p.end, from, level, till, level);
          Measure(p);
        }
      }
      k = end;
    }
    for (size_t run = 1; run < runs.size(); ++run) {
      const int own = ++segment_;
      for (size_t q = runs[run].first; q < runs[run].second; ++q) result_.peaks[q].segment = own;
    }
  }

  // Inhibited points and the insides of forced peaks are taken from the
  // peaks found about them: a peak whose apex lies there is dropped, one
  // that reaches into them ends (or starts) at their edge, under the
  // baseline it has without them.
  void TakeRanges() {
    std::vector<char> taken(inhibited_);
    for (const DetectedPeak& f : result_.peaks)
      if (f.forced)
        for (int k = f.start + 1; k < f.end; ++k) taken[size_t(k)] = 1;
    std::vector<DetectedPeak> kept;
    for (DetectedPeak p : result_.peaks) {
      if (!p.forced) {
        if (taken[size_t(p.apex)]) continue;
        int s = p.start, e = p.end;
        for (int k = p.apex - 1; k >= p.start; --k)
          if (taken[size_t(k)]) {
            s = k + 1;
            break;
          }
        for (int k = p.apex + 1; k <= p.end; ++k)
          if (taken[size_t(k)]) {
            e = k - 1;
            break;
          }
        if (s != p.start || e != p.end) {
          if (!ApexInside(s, p.apex, e)) continue;
          if (s != p.start) p.valleyStart = false;
          if (e != p.end) p.valleyEnd = false;
          SetBoundaries(p, s, e);
          p.area = Area(s, e, p.baseStartTime, p.baseStartValue, p.baseEndTime, p.baseEndValue);
          Measure(p);
        }
      }
      if (ApexInside(p.start, p.apex, p.end)) kept.push_back(p);
    }
    result_.peaks.swap(kept);
  }

  void ApplyGroupAndReject() {
    std::vector<DetectedPeak> kept;
    for (const TimeEvent& e : events_) {
      if (e.type != 3) continue;
      long group = -1;
      std::vector<DetectedPeak> rest;
      for (const DetectedPeak& p : result_.peaks) {
        if (p.apexTime < e.time || p.apexTime > e.end) {
          rest.push_back(p);
          group = -1;
          continue;
        }
        if (group < 0) {
          rest.push_back(p);
          group = long(rest.size()) - 1;
          continue;
        }
        DetectedPeak& g = rest[size_t(group)];
        g.area += p.area;
        if (p.height > g.height) {
          g.apex = p.apex, g.apexTime = p.apexTime, g.apexValue = p.apexValue;
          g.height = p.height, g.baselineAtApex = p.baselineAtApex;
          g.signalToNoise = p.signalToNoise, g.halfWidth = p.halfWidth;
        }
        g.end = p.end, g.endTime = p.endTime, g.endValue = p.endValue;
        g.baseEndTime = p.baseEndTime, g.baseEndValue = p.baseEndValue;
        g.valleyEnd = p.valleyEnd;
      }
      result_.peaks.swap(rest);
    }
    for (const DetectedPeak& p : result_.peaks) {
      if (p.forced) {
        kept.push_back(p);
        continue;
      }
      if (InRange(2, p.apexTime)) continue;  // solvent
      if (p.area < PointValue(12, p.apexTime, p_.peakReject)) continue;
      if (p.signalToNoise < PointValue(10, p.apexTime, p_.minSignalToNoise) || !(p.height > 0)) continue;
      kept.push_back(p);
    }
    result_.peaks.swap(kept);
    result_.noise = sigma_;
  }

  const std::vector<double>& t_;
  const std::vector<double>& y_;
  // The values before the method's smoothing, when they came with y_.
  const std::vector<double>* signal_ = nullptr;
  DetectionParams p_;
  int n_;
  std::vector<TimeEvent> events_;
  DetectionResult result_;
  double dt_ = 0, sigma_ = 0, sigmaS_ = 0, threshold_ = 0;
  int segment_ = 0;
  std::vector<double> width_, s_, m_, d_, r_, drift_, course_;
  // Scratch space of the baseline fits.
  mutable std::vector<int> scratchPoints_;
  mutable std::vector<char> scratchUse_;
  mutable std::vector<double> scratchResiduals_, scratchSorted_;
  std::vector<char> inhibited_;
};

}  // namespace

void ApexVertex(const std::vector<double>& y, const std::vector<double>& t, size_t a, double* time, double* value) {
  const double x0 = t[a - 1], x1 = t[a], x2 = t[a + 1];
  const double y0 = y[a - 1], y1 = y[a], y2 = y[a + 1];
  const double d1 = (y1 - y0) / (x1 - x0), d2 = (y2 - y1) / (x2 - x1);
  const double c2 = (d2 - d1) / (x2 - x0);
  if (!(c2 < 0)) return;
  const double c1 = d1 - c2 * (x0 + x1);
  const double tv = std::clamp(-c1 / (2 * c2), x0, x2);
  *time = tv;
  *value = y0 + d1 * (tv - x0) + c2 * (tv - x0) * (tv - x1);
}

int16_t SeparationCodeOf(const DetectedPeak& p) {
  switch (p.baselineKind) {
    case kBaselineTangent: return DH_SEPARATION_TS;
    case kBaselineForced: return DH_SEPARATION_MM;
    case kBaselineHorizontal:
      return p.horizontalEvent == 8 ? DH_SEPARATION_HB : p.horizontalEvent == 9 ? DH_SEPARATION_HM : DH_SEPARATION_HF;
    default:
      if (p.valleyStart) return p.valleyEnd ? DH_SEPARATION_VV : DH_SEPARATION_VB;
      return p.valleyEnd ? DH_SEPARATION_BV : DH_SEPARATION_BB;
  }
}

std::vector<double> SmoothingWeights(int kind, int h) {
  if ((kind != 1 && kind != 2) || h < 1) return {1.0};
  std::vector<double> w(size_t(2 * h + 1));
  const double m = h;
  for (int j = -h; j <= h; ++j)
    w[size_t(j + h)] = kind == 1 ? 1.0 / (2 * m + 1)
                                 : (3.0 * (3.0 * m * m + 3.0 * m - 1.0) - 15.0 * j * j) /
                                       ((2.0 * m - 1.0) * (2.0 * m + 1.0) * (2.0 * m + 3.0));
  return w;
}

DetectionResult DetectPeaks(const std::vector<double>& times, const std::vector<double>& values,
                            const DetectionParams& params, std::vector<TimeEvent> events) {
  if (times.size() != values.size() || times.empty()) {
    DetectionResult r;
    r.errors.push_back(kErrorNoPoints);
    return r;
  }
  return Detector(times, values, params, std::move(events)).Run();
}

}  // namespace holbrin
