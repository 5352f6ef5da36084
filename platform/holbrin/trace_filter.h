#pragma once
// The filter of an MS trace's intensities, shared by FilterMSTrace (the
// display's request) and the integration engine (a method's smoothing).
#include <cstdint>

namespace holbrin {

struct TraceFilterSettings {
  int kind = 0;            // 0 none, 1 moving mean, 2 quadratic Savitzky-Golay
  int halfWidth = 0;       // points each side of the smoothed one, 1..50
  double spikeFactor = 0;  // a point above this times its two neighbours' mean is a spike; 0: none
};

// Filters an integer point block (FilterMSTrace's layout) into a new block
// of the same layout (AllocBlock); false for a double-valued block, no
// points, or settings out of range.
bool FilterPointBlock(void** filtered, const void* pointBlock, uint32_t pointCount, const TraceFilterSettings& s);

}  // namespace holbrin
