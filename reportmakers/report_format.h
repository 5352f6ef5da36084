#pragma once
// The report makers' access to the report-format record ("MSReportFormat2",
// 2,871 bytes, STRUCT_REPORT_FORMAT of holbrin/dh_records.h, read through
// the data-handling record library): its parts copied out of a caller's
// buffer, and the kind mask that selects result kinds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "holbrin/dh_records.h"
#include "quorna/ms_lists.h"

namespace kelt::reports {

inline constexpr uint32_t kReportFormatSize = sizeof(STRUCT_REPORT_FORMAT);
inline constexpr uint32_t kGeneralOffset = offsetof(STRUCT_REPORT_FORMAT, general2);
inline constexpr uint32_t kAmountFormatOffset = offsetof(STRUCT_REPORT_FORMAT, amountFormat);  // in the record
inline constexpr uint32_t kChromatogramOffset = offsetof(STRUCT_REPORT_FORMAT, chromatogram);
inline constexpr uint32_t kSampleOffset = offsetof(STRUCT_REPORT_FORMAT, sample);
inline constexpr uint32_t kCompoundOffset = offsetof(STRUCT_REPORT_FORMAT, compound);
inline constexpr int kGridLines = RPT_GRID_LINES;

// The record's parts are declared with the record.
using ::RPT_CHROMATOGRAM_DEFINITION;
using ::RPT_COMPOUND_DEFINITION;
using ::RPT_SAMPLE_DEFINITION;
static_assert(kSampleOffset + sizeof(RPT_SAMPLE_DEFINITION) == kCompoundOffset);
static_assert(kChromatogramOffset + sizeof(RPT_CHROMATOGRAM_DEFINITION) == kSampleOffset);
static_assert(kCompoundOffset + sizeof(RPT_COMPOUND_DEFINITION) == 2739);

template <class View>
View ViewAt(const void* format, uint32_t offset) {
  View v;
  std::memcpy(&v, static_cast<const uint8_t*>(format) + offset, sizeof v);
  return v;
}
inline RPT_CHROMATOGRAM_DEFINITION ChromatogramDefinition(const void* format) {
  return ViewAt<RPT_CHROMATOGRAM_DEFINITION>(format, kChromatogramOffset);
}
inline RPT_SAMPLE_DEFINITION SampleDefinition(const void* format) {
  return ViewAt<RPT_SAMPLE_DEFINITION>(format, kSampleOffset);
}
inline RPT_COMPOUND_DEFINITION CompoundDefinition(const void* format) {
  return ViewAt<RPT_COMPOUND_DEFINITION>(format, kCompoundOffset);
}
inline int16_t AmountFormat(const void* format) {
  int16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(format) + kAmountFormatOffset, sizeof v);
  return v;
}

// Kind mask values. Their bits are not in kind order: missing compounds
// are 4 and failed ones 2; unknown peaks 16 and duplicate peaks 32.
inline constexpr uint16_t kMaskIdentified = 1, kMaskFailed = 2, kMaskMissing = 4, kMaskTIC = 8, kMaskUnknown = 16,
                          kMaskDuplicate = 32;
inline constexpr uint16_t kMaskCompounds = kMaskIdentified | kMaskFailed | kMaskMissing;
inline constexpr uint16_t kMaskUnidentified = kMaskTIC | kMaskUnknown | kMaskDuplicate;

}  // namespace kelt::reports
