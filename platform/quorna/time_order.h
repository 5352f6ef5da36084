#pragma once
// One damaged scan time (0, or far before or after its run) told from the
// times around it: a time out of place lies outside the times beside it
// while those two are in order; at either end of the run the two times on
// its one side stand in. A run whose clock steps back on purpose keeps
// every time: the times beside the step are not in order.
#include <cstdint>

namespace quorna {

// at(n) gives the n-th time, for n from first to last; t is the k-th's.
template <class TimeAt>
bool TimeOutOfPlace(TimeAt at, uint64_t first, uint64_t last, uint64_t k, double t) {
  if (last < first + 2 || k < first || k > last) return false;
  if (k == first) {
    const double a = at(k + 1), b = at(k + 2);
    return a <= b && !(t <= a);
  }
  if (k == last) {
    const double a = at(k - 2), b = at(k - 1);
    return a <= b && !(t >= b);
  }
  const double before = at(k - 1), after = at(k + 1);
  return before <= after && !(t >= before && t <= after);
}

}  // namespace quorna
