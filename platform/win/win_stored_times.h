#pragma once
// Stored 32-bit times made from computed seconds (a start plus a run's
// length), through the usable-number rule.
#include <cstdint>
#include <optional>

#include "win_crt.h"
#include "win_numbers.h"

namespace win::crt {

// The stored time of a count of seconds since 1970 (a fraction cut off):
// none where no stored time holds it (not finite, before 1970, past 2106),
// so that a sum that left the range is never wrapped into another date.
inline std::optional<StoredTime32> StoredTimeOf(double seconds) {
  if (!win::numbers::UsableAs<uint32_t>(seconds)) return std::nullopt;
  return StoredTime32(static_cast<uint32_t>(seconds));
}

}  // namespace win::crt
