#pragma once
// What the quantitation results section of a data file says about its
// format: current results (format 4) or results of an older format.
#include <cstddef>
#include <cstdint>

#include "common/kelt_export.h"
#include "holbrin/dh_results_records.h"

namespace kelt::results {

constexpr uint32_t kHeaderSize = RESULTS_HEADER_SIZE;
constexpr uint32_t kStepSize = RESULT_STEP_SIZE;
constexpr uint32_t kFormatWordOffset = offsetof(STRUCT_RESULTS_HEADER, version);
constexpr uint16_t kCurrentFormat = RESULTS_FORMAT_VERSION;
// Byte offsets of the six step counts, as stored: Identified, Missing,
// Failed, TIC, Duplicate, Unknown.
constexpr uint32_t kStepCountOffsets[6] = {
    offsetof(STRUCT_RESULTS_HEADER, countIdentified), offsetof(STRUCT_RESULTS_HEADER, countMissing),
    offsetof(STRUCT_RESULTS_HEADER, countFailed),     offsetof(STRUCT_RESULTS_HEADER, countTIC),
    offsetof(STRUCT_RESULTS_HEADER, countDuplicate),  offsetof(STRUCT_RESULTS_HEADER, countUnknown)};

// Older results layouts, told apart by section size.
constexpr uint32_t kFormat1Head = 2268, kFormat1Step = 772;
constexpr uint32_t kFormat2Head = 2288, kFormat2Step = 900;

// What a results section of this length holds, by the format word read
// from its start into a zeroed header (0 where the section ends before
// it). Results of an older format are known only by a whole record of
// theirs: a sized layout with format word 1 or 2, or a whole header below
// the current format. A section too short for any of them, or whose word
// is 0 or below (a block zeroed on disk, a cut), is damage: no results to
// upgrade or delete.
enum class ResultsForm { kEmpty, kCurrent, kOlder, kDamaged };
constexpr ResultsForm FormOfResults(uint32_t length, int16_t word) {
  if (length == 0) return ResultsForm::kEmpty;
  if (word >= int16_t(RESULTS_FORMAT_VERSION)) return ResultsForm::kCurrent;
  if (word < 1) return ResultsForm::kDamaged;
  const bool layout1 = length >= kFormat1Head && (length - kFormat1Head) % kFormat1Step == 0;
  const bool layout2 = length >= kFormat2Head && (length - kFormat2Head) % kFormat2Step == 0;
  if ((layout1 || layout2) && word <= 2) return ResultsForm::kOlder;
  return length >= kHeaderSize ? ResultsForm::kOlder : ResultsForm::kDamaged;
}

struct ResultsFacts {
  bool present = false;  // a results section exists and its header was read
  int format = 0;        // 1, 2 (older layouts by size) or the header's format word
};

// Reads the results section ("MSResults:h4", else "MSResults:h3", else
// "TolmarResults:h2") of a data file. False when there is none, or it
// cannot be read or is damaged (FormOfResults).
KELT_CLASS bool ReadResultsFacts(const char* path, ResultsFacts* facts);

// Current results: a header whose format word is 4.
KELT_CLASS bool HaveCurrentResults(const char* path);
// As HaveCurrentResults, telling a results section that is there and
// cannot be read (-1) from none or older results (0); 1 for current.
KELT_CLASS int CurrentResultsState(const char* path);
// Results of an older format: layouts 1 and 2, or a header format below 4.
KELT_CLASS bool HaveOlderResults(const char* path);

}  // namespace kelt::results
