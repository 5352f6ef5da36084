#pragma once
// When two peaks are one ion, for averaging, interpolating and subtracting
// spectra alike: centroid masses within half a mass step of the decimals
// their scan function reports (the finer of the two functions when the
// peaks come from scans of different ones), profile points only on the
// same sampling grid.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quorna/quorna.h"

namespace quorna {

constexpr double kProfileCloseness = 1e-4;
// Centroid peaks of a segment not known: one decimal.
constexpr double kUnknownCloseness = 0.05;
// The function word of a spectrum that is no one function's (a read that
// added a cycle's scans): judged by the finest function of its segment.
constexpr int kAnyFunction = 255;

inline bool IsProfileInfo(const void* infoBlock) {
  if (!infoBlock) return false;
  uint32_t centroid;
  std::memcpy(&centroid, static_cast<const uint8_t*>(infoBlock) + offsetof(MS_INFO_BLOCK, centroid), 4);
  return centroid == 0;
}

inline double DecimalsCloseness(int decimals) { return 0.5 * std::pow(10.0, -std::clamp(decimals, 0, 6)); }

// The closeness of centroid peaks of a scan of the function (0-based) of a
// segment (the bytes of an MS_SEGMENT_BLOCK, null when not known); a
// function the segment does not have, or kAnyFunction: its finest.
inline double FunctionCloseness(const void* segmentBlock, int function) {
  if (!segmentBlock) return kUnknownCloseness;
  const auto* seg = static_cast<const uint8_t*>(segmentBlock);
  uint8_t count;
  std::memcpy(&count, seg + offsetof(MS_SEGMENT_BLOCK, functionCount), 1);
  const int functions = std::clamp<int>(count, 1, MS_MAX_FUNCTIONS);
  auto decimalsOf = [&](int f) {
    uint16_t d;
    std::memcpy(&d,
                seg + offsetof(MS_SEGMENT_BLOCK, functions) + size_t(f) * sizeof(MS_SCAN_FUNCTION) +
                    offsetof(MS_SCAN_FUNCTION, massDecimals),
                2);
    return int(d);
  };
  if (function >= 0 && function < functions) return DecimalsCloseness(decimalsOf(function));
  int finest = 0;
  for (int f = 0; f < functions; ++f) finest = std::max(finest, decimalsOf(f));
  return DecimalsCloseness(finest);
}

// A scan's closeness: profile data by its sampling grid, centroid data by
// its function's decimals.
inline double ScanCloseness(const void* infoBlock, const void* segmentBlock, int function) {
  return IsProfileInfo(infoBlock) ? kProfileCloseness : FunctionCloseness(segmentBlock, function);
}

// Peaks of two scans are one ion within the finer of their closenesses.
inline double PairCloseness(double a, double b) { return std::min(a, b); }

// The function a read judges its peaks by: the scan's own when the read
// is that one scan (no channel list, channels ignored, or one function
// listed), else any of the segment's (the cycle's scans the list takes
// are added).
inline int ReadFunction(const STRUCT_CHAN_LIST* channels, int scanFunction) {
  if (!channels) return scanFunction;
  STRUCT_CHAN_LIST c;
  std::memcpy(&c, channels, sizeof c);
  if (c.kind == CHAN_LIST_IGNORED) return scanFunction;
  if (c.kind == CHAN_LIST_LISTED && c.count == 1 && c.entries[0].low == c.entries[0].high) return scanFunction;
  return kAnyFunction;
}

}  // namespace quorna
