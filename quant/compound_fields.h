#pragma once
// What the engine reads alike of every compound: its response and its flags.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "holbrin/dh_records.h"

namespace quant {

// A peak's response as the method's response basis (global parameter 264,
// results header 2239) says: 1 the area, any other value the height.
inline double ResponseOf(int16_t basis, double area, double height) { return basis == 1 ? area : height; }

// Compound flag bits (DH_COMPOUND_*).
inline constexpr uint16_t kFlagReference = DH_COMPOUND_REFERENCE;
inline constexpr uint16_t kFlagStandard = DH_COMPOUND_INTERNAL_STANDARD;
inline constexpr uint16_t kFlagMarker = DH_COMPOUND_RRT_REFERENCE;

}  // namespace quant
