// Spike removal and smoothing of an MS trace's intensities, and its processing
// against a background window for display.
//
// Spikes: a point i whose intensity is above the spike factor times the mean
// of its two neighbours becomes that mean. Smoothing over 2h+1 points: a
// moving mean (the window shrinks at the ends), or the quadratic
// Savitzky-Golay weights c_j = (3(3h^2+3h-1) - 15 j^2) / ((2h-1)(2h+1)(2h+3))
// with the mean used at the ends. Results are rounded and kept at or above 0.
#include "holbrin/trace_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "holbrin.h"
#include "holbrin/peak_detection.h"

namespace {
// Block layout: a 12-byte head whose byte 8 holds the double flag, then 20-byte points, each a
// double time at offset 0 and an 8-byte value at offset 12.
constexpr uint32_t kHead = 12, kPoint = 20, kValueAt = 12;
// Caps smoothing windows at 2 × 50 + 1 = 101 points.
constexpr int32_t kMaxHalfWidth = 50;
}  // namespace

namespace holbrin {

bool FilterPointBlock(void** filtered, const void* pointBlock, uint32_t pointCount, const TraceFilterSettings& s) {
  if (!filtered) return false;
  *filtered = nullptr;
  // Up to 50,000,000 points, 12 + 20n stays at most 1,000,000,012, so the size passed to
  // AllocBlock as uint32_t cannot wrap.
  if (!pointBlock || pointCount == 0 || pointCount > 50000000u) return false;
  const auto* in = static_cast<const uint8_t*>(pointBlock);
  uint32_t isDouble;
  std::memcpy(&isDouble, in + 8, 4);
  if (isDouble == 1) return false;
  const int32_t h = s.halfWidth;
  // Kind 0 needs no width, so halfWidth is range-checked only when smoothing is asked for.
  if (s.kind < 0 || s.kind > 2 || (s.kind && (h < 1 || h > kMaxHalfWidth))) return false;
  // Written as !(x >= 0) so a NaN factor is refused along with negatives.
  if (!(s.spikeFactor >= 0) || !std::isfinite(s.spikeFactor)) return false;

  const size_t n = pointCount;
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) {
    uint64_t raw;
    std::memcpy(&raw, in + kHead + i * kPoint + kValueAt, 8);
    v[i] = double(raw);
  }
  // Means are taken from v while replacements go into the copy w, so a replaced spike never lowers
  // its neighbour's mean; the first and last points are never tested. Example: 100, 900, 100 with
  // factor 2 gives 900 > 200, so it becomes 100.
  if (s.spikeFactor > 0) {
    std::vector<double> w = v;
    for (size_t i = 1; i + 1 < n; ++i) {
      double mean = (v[i - 1] + v[i + 1]) / 2.0;
      if (v[i] > s.spikeFactor * mean) w[i] = mean;
    }
    v.swap(w);
  }
  if (s.kind) {
    std::vector<double> out(n);
    const std::vector<double> all = SmoothingWeights(2, h);
    // Keeps entries h onward of the 2h+1 weights and indexes them by |j| below, reading the window
    // as symmetric about its centre.
    const std::vector<double> weight(all.begin() + h, all.end());
    for (size_t i = 0; i < n; ++i) {
      // Savitzky-Golay applies only with h points on each side; elsewhere, and always for kind 1,
      // the mean of the clipped window is used, e.g. h = 1 at i = 0 averages points 0 and 1.
      const bool whole = i >= size_t(h) && i + size_t(h) < n;
      if (s.kind == 2 && whole) {
        double sum = 0;
        for (int32_t j = -h; j <= h; ++j) sum += weight[size_t(std::abs(j))] * v[i + j];
        out[i] = sum;
      } else {
        size_t from = i >= size_t(h) ? i - size_t(h) : 0, to = std::min(n - 1, i + size_t(h));
        double sum = 0;
        for (size_t k = from; k <= to; ++k) sum += v[k];
        out[i] = sum / double(to - from + 1);
      }
    }
    v.swap(out);
  }
  auto* block = static_cast<uint8_t*>(AllocBlock(uint32_t(kHead + n * kPoint)));
  if (!block) return false;
  // The whole input is copied so the head, times and padding stay as they were; only the values
  // are rewritten after.
  std::memcpy(block, in, kHead + n * kPoint);
  for (size_t i = 0; i < n; ++i) {
    double r = std::floor(v[i] + 0.5);
    // Rounds half up; negatives, which Savitzky-Golay weights can produce, become 0, and values
    // from 1.8e19 saturate to UINT64_MAX rather than overflow the cast.
    uint64_t value = r <= 0.0 ? 0 : r >= 1.8e19 ? UINT64_MAX : uint64_t(r);
    std::memcpy(block + kHead + i * kPoint + kValueAt, &value, 8);
  }
  *filtered = block;
  return true;
}

}  // namespace holbrin

// Maps the request onto settings: pointsCode c becomes half width c (2c + 1 points), savitzkyGolay
// 0 or 1 picks mean or Savitzky-Golay, and removing spikes needs a threshold of at least 1.
HOLBRIN_API BOOL FilterMSTrace(void** filtered, const void* pointBlock, const DH_FILTER_REQUEST* request,
                               uint32_t pointCount) {
  if (!filtered) return FALSE;
  *filtered = nullptr;
  if (!request) return FALSE;
  holbrin::TraceFilterSettings s;
  if (request->smooth) {
    if (request->pointsCode < DH_FILTER_LEAST_POINTS_CODE || request->pointsCode > DH_FILTER_MOST_POINTS_CODE ||
        request->savitzkyGolay > 1)
      return FALSE;
    s.kind = request->savitzkyGolay ? 2 : 1;
    s.halfWidth = request->pointsCode;  // code c smooths over 2c + 1 points
  }
  if (request->removeSpikes) {
    if (request->spikeThreshold < 1) return FALSE;
    s.spikeFactor = request->spikeThreshold;
  }
  return holbrin::FilterPointBlock(filtered, pointBlock, pointCount, s) ? TRUE : FALSE;
}

HOLBRIN_API BOOL ProcessMSTrace(void** processed, const void* pointBlock, uint32_t pointCount, uint32_t setting1,
                                uint32_t setting2) {
  if (!processed) return FALSE;
  *processed = nullptr;
  // Only both settings at 0 are refused; a single 0 opens the window at time 0.
  if (!pointBlock || pointCount == 0 || pointCount > 50000000u || (setting1 == 0 && setting2 == 0)) return FALSE;
  const auto* in = static_cast<const uint8_t*>(pointBlock);
  uint32_t isDouble;
  std::memcpy(&isDouble, in + 8, 4);
  auto valueAt = [&](size_t i) {
    const uint8_t* at = in + kHead + i * kPoint + kValueAt;
    if (isDouble == 1) {
      double d;
      std::memcpy(&d, at, 8);
      return d;
    }
    int64_t v;
    std::memcpy(&v, at, 8);
    return double(v);
  };
  // Settings are taken in either order, in thousandths of the time unit: 1500 and 500 give the
  // window 0.5 to 1.5.
  const double from = std::min(setting1, setting2) / 1000.0, to = std::max(setting1, setting2) / 1000.0;
  double sum = 0;
  size_t inside = 0;
  for (size_t i = 0; i < pointCount; ++i) {
    double t;
    std::memcpy(&t, in + kHead + i * kPoint, 8);
    const double v = valueAt(i);
    if (t >= from && t <= to && std::isfinite(v)) sum += v, ++inside;
  }
  // With no finite value inside the window there is no level, so no block is made.
  if (!inside) return FALSE;
  const double level = sum / double(inside);
  auto* block = static_cast<uint8_t*>(AllocBlock(uint32_t(kHead + size_t{pointCount} * kPoint)));
  if (!block) return FALSE;
  std::memcpy(block, in, kHead + size_t{pointCount} * kPoint);
  // The output is always flagged as doubles, since subtracting the level leaves fractional and
  // negative values; FilterPointBlock therefore refuses blocks made here.
  const uint32_t doubles = 1;
  std::memcpy(block + 8, &doubles, 4);
  for (size_t i = 0; i < pointCount; ++i) {
    const double v = valueAt(i) - level;
    std::memcpy(block + kHead + i * kPoint + kValueAt, &v, 8);
  }
  *processed = block;
  return TRUE;
}
