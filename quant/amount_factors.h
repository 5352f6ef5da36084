#pragma once
// The factors an amount is scaled by after the curve: the sample amount,
// the options' multiplier and divisor, an internal standard's amount in the
// sample and the fixed response factor of unknown peaks. One rule for all
// of them, for compounds, standards and unknown peaks alike: a factor
// applies only when it is a finite number above 0, and an amount that
// needs one that does not is not computed. Such a step keeps its peak
// sizes, its amount takes the value "not to be used" (-1.0, printed N/A)
// and it is marked as a result that could not be quantitated (raw flag and
// its letter D), so that no page shows a raw or unscaled size as an amount.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "holbrin/dh_results_records.h"
#include "quant/peak_flags.h"
#include "win/win_numbers.h"

namespace quant {

inline constexpr float kAmountNotComputed = -1.0f;

inline bool FactorApplies(double factor) { return factor > 0 && win::numbers::Usable(factor); }

// The options' multiplier and divisor (fields 56 and 60), each as it is
// stored; false when either cannot be applied.
inline bool OptionsScaleApplies(const void* options, double* multiplier, double* divisor) {
  float m = 0, d = 0;
  if (options) {
    std::memcpy(&m, static_cast<const uint8_t*>(options) + OPTIONS_SCALE_NUMERATOR, sizeof m);
    std::memcpy(&d, static_cast<const uint8_t*>(options) + OPTIONS_SCALE_DENOMINATOR, sizeof d);
  }
  *multiplier = m;
  *divisor = d;
  return FactorApplies(m) && FactorApplies(d);
}

// The step's amount not computed; the caller makes its letters again.
inline void MarkAmountNotComputed(STRUCT_RESULT_STEP* step) {
  step->amount = kAmountNotComputed;
  step->rawResults = 1;
  step->resultFlags |= PF_RAW;
}

// A computed amount into the step's float field. One the field cannot hold
// (not finite, or beyond the largest float) is not computed, as for a
// factor that cannot be applied; false then, and the caller makes the
// step's letters again and says why.
inline bool PutAmount(STRUCT_RESULT_STEP* step, double amount) {
  if (win::numbers::UsableAs<float>(amount)) {
    step->amount = float(amount);
    return true;
  }
  MarkAmountNotComputed(step);
  return false;
}

}  // namespace quant
