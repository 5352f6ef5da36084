#pragma once
// Reading and writing a method compound record's fields by offset.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "holbrin/dh_records.h"

namespace quant {

template <class T>
T CompoundField(const STRUCT_DH_COMPOUND& c, size_t offset) {
  T v{};
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&c) + offset, sizeof v);
  return v;
}
template <class T>
void SetCompoundField(STRUCT_DH_COMPOUND* c, size_t offset, T v) {
  std::memcpy(reinterpret_cast<uint8_t*>(c) + offset, &v, sizeof v);
}

// Offsets of fields that older code reads through CompoundField; the fields
// themselves are those of STRUCT_DH_COMPOUND.
inline constexpr size_t kCasNumber = offsetof(STRUCT_DH_COMPOUND, casNumber);
inline constexpr size_t kSignalToNoiseThreshold = offsetof(STRUCT_DH_COMPOUND, signalToNoiseThreshold);
inline constexpr size_t kNoiseWindowStart = offsetof(STRUCT_DH_COMPOUND, noiseWindowStart);
inline constexpr size_t kNoiseWindowEnd = offsetof(STRUCT_DH_COMPOUND, noiseWindowEnd);
inline constexpr size_t kStandardIndicator = offsetof(STRUCT_DH_COMPOUND, standardIndicator);
inline constexpr size_t kField3357 = offsetof(STRUCT_DH_COMPOUND, matchThreshold);
inline constexpr size_t kResponseMultiplier = offsetof(STRUCT_DH_COMPOUND, responseMultiplier);
inline constexpr size_t kReportThreshold = offsetof(STRUCT_DH_COMPOUND, reportThreshold);
inline constexpr size_t kUnits = offsetof(STRUCT_DH_COMPOUND, units);

// A peak's response as the method's response basis (global parameter 264,
// results header 2239) says: 1 the area, any other value the height.
inline double ResponseOf(int16_t basis, double area, double height) { return basis == 1 ? area : height; }

// Compound flag bits (DH_COMPOUND_*).
inline constexpr uint16_t kFlagReference = DH_COMPOUND_REFERENCE;
inline constexpr uint16_t kFlagStandard = DH_COMPOUND_INTERNAL_STANDARD;
inline constexpr uint16_t kFlagMarker = DH_COMPOUND_RRT_REFERENCE;

}  // namespace quant
