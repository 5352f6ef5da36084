#pragma once
// The fields the report code reads from the quantitation engine's result
// step, the data-handling global table and the method compound record, by
// byte offset from caller buffers of the records' sizes. Every offset is
// taken from the record's one definition (holbrin/dh_results_records.h,
// holbrin/dh_records.h).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "holbrin/dh_results_records.h"
#include "holbrin/dh_records.h"

namespace kelt::reports {

inline constexpr uint32_t kResultStepSize = RESULT_STEP_SIZE;
inline constexpr uint32_t kCompoundRecordSize = sizeof(STRUCT_DH_COMPOUND);
inline constexpr uint32_t kGlobalTableSize = sizeof(STRUCT_DH_GLOBAL_PARAMS);

template <class T>
T FieldAt(const void* record, uint32_t offset) {
  T value{};
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
  return value;
}

// A zero-terminated text field of at most size bytes.
inline const char* TextAt(const void* record, uint32_t offset) {
  return reinterpret_cast<const char*>(static_cast<const uint8_t*>(record) + offset);
}

// The results header (STRUCT_RESULTS_HEADER, 2,635 bytes): the run's
// quantitation options, then what the engine concluded. The offsets are
// those of the one definition in holbrin/dh_results_records.h.
inline constexpr uint32_t kResultsHeaderSize = RESULTS_HEADER_SIZE;
namespace header {
inline constexpr uint32_t kSampleId = OPTIONS_SAMPLE_ID;
inline constexpr uint32_t kSampleIdSize = OPTIONS_SAMPLE_ID_SIZE;
inline constexpr uint32_t kInjection = OPTIONS_INJECTION;
inline constexpr uint32_t kLevel = OPTIONS_LEVEL;
inline constexpr uint32_t kSampleType = OPTIONS_SAMPLE_TYPE;
inline constexpr uint32_t kMultiplier = OPTIONS_SCALE_NUMERATOR;
inline constexpr uint32_t kDivisor = OPTIONS_SCALE_DENOMINATOR;
inline constexpr uint32_t kResponseBasis = offsetof(STRUCT_RESULTS_HEADER, responseBasis);      // i16: 1 area, else height
inline constexpr uint32_t kCalculationType = offsetof(STRUCT_RESULTS_HEADER, calculationType);  // i16: DHCalculationType
inline constexpr uint32_t kReportUnknowns = offsetof(STRUCT_RESULTS_HEADER, reportUnknowns);
inline constexpr uint32_t kReportMissing = offsetof(STRUCT_RESULTS_HEADER, reportMissing);
inline constexpr uint32_t kISFactor = offsetof(STRUCT_RESULTS_HEADER, sampleAmountFactor);       // f32
// Step counts by kind: identified, missing, failed, TIC, unknown, duplicate
// (the duplicate count is stored before the unknown count).
inline constexpr uint32_t kCountOfKind[6] = {offsetof(STRUCT_RESULTS_HEADER, countIdentified), offsetof(STRUCT_RESULTS_HEADER, countMissing),
                                             offsetof(STRUCT_RESULTS_HEADER, countFailed),     offsetof(STRUCT_RESULTS_HEADER, countTIC),
                                             offsetof(STRUCT_RESULTS_HEADER, countUnknown),    offsetof(STRUCT_RESULTS_HEADER, countDuplicate)};
inline constexpr uint32_t kVersion = offsetof(STRUCT_RESULTS_HEADER, version);
// The user-trace labels: a count, then 14-byte texts, a full one unterminated.
inline constexpr uint32_t kTraceCount = offsetof(STRUCT_RESULTS_HEADER, firstNameCount);  // i16
inline constexpr uint32_t kTraceLabels = offsetof(STRUCT_RESULTS_HEADER, firstNames);
inline constexpr uint32_t kTraceLabelSize = sizeof(STRUCT_RESULTS_HEADER::firstNames[0]);
inline constexpr int kTraceLabelCount = int(sizeof(STRUCT_RESULTS_HEADER::firstNames) / kTraceLabelSize);
}  // namespace header

// One step (STRUCT_RESULT_STEP, 1,375 bytes).
namespace step {
inline constexpr uint32_t kStatus = offsetof(STRUCT_RESULT_STEP, kind);  // i32: 0..2 method compounds, 3..5 other peaks
inline constexpr uint32_t kPeakType = offsetof(STRUCT_RESULT_STEP, flags);  // u16: the compound's flags (DH_COMPOUND_*)
inline constexpr uint32_t kName = offsetof(STRUCT_RESULT_STEP, name);
inline constexpr uint32_t kNameSize = sizeof(STRUCT_RESULT_STEP::name);
inline constexpr uint32_t kCasNumber = offsetof(STRUCT_RESULT_STEP, casNumber);
inline constexpr uint32_t kGroupName = offsetof(STRUCT_RESULT_STEP, groupName);
inline constexpr uint32_t kUnits = offsetof(STRUCT_RESULT_STEP, units);
inline constexpr uint32_t kUnitsSize = sizeof(STRUCT_RESULT_STEP::units);
inline constexpr uint32_t kTimeStamp = offsetof(STRUCT_RESULT_STEP, timeStamp);
inline constexpr uint32_t kCalibrationTimeStamp = offsetof(STRUCT_RESULT_STEP, calibrationTimeStamp);
inline constexpr uint32_t kCompoundNumber = offsetof(STRUCT_RESULT_STEP, compoundNumber);
inline constexpr uint32_t kCompoundIndex = offsetof(STRUCT_RESULT_STEP, compoundIndex);    // i16, in the method's compound table
inline constexpr uint32_t kStandardNumber = offsetof(STRUCT_RESULT_STEP, standardNumber);  // i16, compound number of the standard; < 1 none
inline constexpr uint32_t kPeakScan = offsetof(STRUCT_RESULT_STEP, peakScan);
inline constexpr uint32_t kMatchScan = offsetof(STRUCT_RESULT_STEP, matchScan);
inline constexpr uint32_t kRetentionTime = offsetof(STRUCT_RESULT_STEP, retentionTime);    // f32 minutes
inline constexpr uint32_t kRelativeRT = offsetof(STRUCT_RESULT_STEP, relativeRetentionTime);
inline constexpr uint32_t kExpectedRT = offsetof(STRUCT_RESULT_STEP, expectedRetentionTime);
inline constexpr uint32_t kExpectedRRT = offsetof(STRUCT_RESULT_STEP, expectedRelativeTime);
inline constexpr uint32_t kSignalToNoise = offsetof(STRUCT_RESULT_STEP, signalToNoise);
inline constexpr uint32_t kArea = offsetof(STRUCT_RESULT_STEP, area);
inline constexpr uint32_t kHeight = offsetof(STRUCT_RESULT_STEP, height);
inline constexpr uint32_t kAmount = offsetof(STRUCT_RESULT_STEP, amount);
inline constexpr uint32_t kBaselineCode = offsetof(STRUCT_RESULT_STEP, engineBaselineCode);  // i16: DHSeparationCode
inline constexpr uint32_t kWidth = offsetof(STRUCT_RESULT_STEP, width);                    // f32 seconds, 0 none
inline constexpr uint32_t kQualifierRatios = offsetof(STRUCT_RESULT_STEP, qualifierRatios);  // f32 x 5, fractions
inline constexpr uint32_t kIdSearchType = offsetof(STRUCT_RESULT_STEP, searchType);        // u16: 0 spectrum match
inline constexpr uint32_t kMatchThreshold = offsetof(STRUCT_RESULT_STEP, matchThreshold);  // f32, -1 none
inline constexpr uint32_t kDirection = offsetof(STRUCT_RESULT_STEP, searchDirection);      // i16: 0 forward, 1 reverse
inline constexpr uint32_t kMatchValue = offsetof(STRUCT_RESULT_STEP, matchValue);          // f32, -1 none
inline constexpr uint32_t kForwardSimilarity = offsetof(STRUCT_RESULT_STEP, forwardSimilarity);
inline constexpr uint32_t kReverseSimilarity = offsetof(STRUCT_RESULT_STEP, reverseSimilarity);
inline constexpr uint32_t kHitProbability = offsetof(STRUCT_RESULT_STEP, hitProbability);          // i32 hundredths, -1 none
inline constexpr uint32_t kInLibraryProbability = offsetof(STRUCT_RESULT_STEP, inLibraryProbability);
inline constexpr uint32_t kSearchKind = offsetof(STRUCT_RESULT_STEP, searchKind);          // u32 letter
inline constexpr uint32_t kLibraryIndex = offsetof(STRUCT_RESULT_STEP, ticIndex);          // i16, library of the first hit, -1 none
inline constexpr uint32_t kFirstHitEntry = offsetof(STRUCT_RESULT_STEP, firstHitEntry);
inline constexpr uint32_t kTicPeak = offsetof(STRUCT_RESULT_STEP, ticNumber);              // i16, TIC peak of the hits, -1 none
inline constexpr uint32_t kRawResults = offsetof(STRUCT_RESULT_STEP, rawResults);          // u16: 1 raw peak size reported
inline constexpr uint32_t kResultCodes = offsetof(STRUCT_RESULT_STEP, resultFlags);
inline constexpr uint32_t kResultLetters = offsetof(STRUCT_RESULT_STEP, flagText);
inline constexpr uint32_t kResultLettersSize = sizeof(STRUCT_RESULT_STEP::flagText);
inline constexpr uint32_t kMassList = offsetof(STRUCT_RESULT_STEP, massList);
inline constexpr uint32_t kChanList = offsetof(STRUCT_RESULT_STEP, chanList);
inline constexpr uint32_t kUserTraces = offsetof(STRUCT_RESULT_STEP, scanExtra);          // f64 x 20
inline constexpr uint32_t kBackgroundStart = offsetof(STRUCT_RESULT_STEP, backgroundStart);
inline constexpr uint32_t kBackgroundEnd = offsetof(STRUCT_RESULT_STEP, backgroundEnd);
}  // namespace step

// A step's separation code (DHSeparationCode), read with its results'
// header; without one the step is taken to be of the current coding.
inline int16_t StepSeparationCode(const void* header, const void* step) {
  const uint32_t coding =
      header ? FieldAt<uint32_t>(header, offsetof(STRUCT_RESULTS_HEADER, stepCoding)) : RESULTS_STEP_CODING;
  return ::StepSeparationCode(coding, FieldAt<int16_t>(step, step::kBaselineCode));
}

// The global table a caller's buffer holds (kGlobalTableSize bytes): its
// fields are read through GlobalOf, as STRUCT_DH_GLOBAL_PARAMS declares them.
inline STRUCT_DH_GLOBAL_PARAMS GlobalOf(const void* table) {
  STRUCT_DH_GLOBAL_PARAMS g;
  std::memcpy(&g, table, sizeof g);
  return g;
}

// The method compound record is STRUCT_DH_COMPOUND: its fields are read
// through CompoundOf; the offsets below are derived from it for the code
// that reads a few fields of a raw buffer.
namespace compound {
inline constexpr uint32_t kFlags = offsetof(STRUCT_DH_COMPOUND, flags);
inline constexpr uint32_t kCoefficients = offsetof(STRUCT_DH_COMPOUND, coefficients);
inline constexpr uint32_t kLevelAmounts = offsetof(STRUCT_DH_COMPOUND, levels);  // f32 at the start of each level
inline constexpr uint32_t kLevelStride = sizeof(DH_CALIBRATION_LEVEL);
inline constexpr int kLevels = 10;
inline constexpr uint32_t kNumber = offsetof(STRUCT_DH_COMPOUND, compoundNumber);
inline constexpr uint32_t kQualifiers = offsetof(STRUCT_DH_COMPOUND, qualifiers);
inline constexpr uint32_t kQualifierSize = sizeof(DH_QUALIFIER);
// The first mass of the qualifier's list; 0 ends the list.
inline constexpr uint32_t kQualifierMass = offsetof(DH_QUALIFIER, massList) + offsetof(DH_MASS_LIST, ranges) +
                                           offsetof(DH_MASS_RANGE, lowMass);
inline constexpr uint32_t kQualifierLower = offsetof(DH_QUALIFIER, lowerLimit);
inline constexpr uint32_t kQualifierUpper = offsetof(DH_QUALIFIER, upperLimit);
inline constexpr uint32_t kQualifierRatio = offsetof(DH_QUALIFIER, expectedRatio);
inline constexpr uint32_t kCorrelation = offsetof(STRUCT_DH_COMPOUND, correlation);
inline constexpr uint32_t kUnits = offsetof(STRUCT_DH_COMPOUND, units);
inline constexpr uint32_t kUnitsSize = sizeof(STRUCT_DH_COMPOUND::units);
static_assert(kQualifierMass == 10);
}  // namespace compound

// A copy of the compound record a caller's buffer holds (kCompoundRecordSize bytes).
inline STRUCT_DH_COMPOUND CompoundOf(const void* record) {
  STRUCT_DH_COMPOUND c;
  std::memcpy(&c, record, sizeof c);
  return c;
}

// The half-width (minutes) of the window the engine took the compound's
// peak from, about the expected time its step holds. A reference compound
// is first located in its second window, which moves every expected time;
// its peak too is then taken from its own window about the time found.
inline double SearchWindowOf(const STRUCT_DH_COMPOUND& c) { return c.windowHalfWidth / 1000.0; }

}  // namespace kelt::reports
