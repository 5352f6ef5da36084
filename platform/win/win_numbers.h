#pragma once
// Whether a number is usable: finite, and within the field it goes into.
// One rule for every reader of a stored number and every writer of a
// computed one. A stored setting that is not usable counts as not set; a
// computed result that is not usable is not computed (never narrowed into
// a float as an infinity); painters skip points that are not finite;
// pages print "N/A" for a value that is not a number.
#include <cmath>
#include <limits>
#include <type_traits>

namespace win::numbers {

inline bool Usable(double v) { return std::isfinite(v); }

// Usable and within what a Field holds: +/- the largest value of a
// floating-point field, the limits of an integer one (a fraction beyond
// them is cut off by the conversion, so it still fits).
template <class Field>
inline bool UsableAs(double v) {
  static_assert(std::is_arithmetic_v<Field>);
  if (!std::isfinite(v)) return false;
  if constexpr (std::is_floating_point_v<Field>) {
    return std::fabs(v) <= double(std::numeric_limits<Field>::max());
  } else {
    return v > double(std::numeric_limits<Field>::lowest()) - 1.0 && v < double(std::numeric_limits<Field>::max()) + 1.0;
  }
}

// v into *field when usable there; false, and the field left as it was,
// otherwise.
template <class Field>
inline bool StoreIfUsable(double v, Field* field) {
  if (!UsableAs<Field>(v)) return false;
  *field = static_cast<Field>(v);
  return true;
}

// A stored setting as it is read: its value when usable, else notSet.
inline double SettingOr(double v, double notSet) { return Usable(v) ? v : notSet; }

}  // namespace win::numbers
