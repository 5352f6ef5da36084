#pragma once
// Records of the data-handling library, as they are stored in the tables of
// method and data files. Byte-packed, little-endian; every stored record has
// a fixed size, and a table whose records are of another size is refused.
#include <cstddef>
#include <cstdint>

#include "quorna/ms_lists.h"

#pragma pack(push, 1)

// Mass list and channel list, the layouts the display library shares.
struct DH_MASS_RANGE {
  uint32_t reserved;
  double lowMass;
  double highMass;
};
struct DH_MASS_LIST {
  uint32_t kind;  // 0 total ion, 1 ion time, 2 base peak ion, 3 base peak intensity, 4 ranges
  uint16_t count;
  DH_MASS_RANGE ranges[10];
  double massWindow;
};
static_assert(sizeof(DH_MASS_LIST) == 214);

struct DH_CHAN_RANGE {
  uint32_t reserved;
  uint16_t lowChannel;  // 0-based scan-function numbers
  uint16_t highChannel;
};
struct DH_CHAN_LIST {
  uint32_t kind;  // 0 merged, 1 listed, 2 ignored
  uint16_t count;
  DH_CHAN_RANGE entries[10];
};
static_assert(sizeof(DH_CHAN_LIST) == 86);

// One timed integration command of a method's time-event table.
struct DH_TIME_EVENT {
  int32_t time;     // start, 1/10000 minute
  int16_t type;     // 0 width, 1 inhibit, ... 12 peak reject
  int32_t endTime;  // end (range kinds) or value (point kinds)
};
static_assert(sizeof(DH_TIME_EVENT) == 10);

// Calculation types of a method (quantitation block, results header).
enum DHCalculationType : int16_t {
  DH_CALC_AREA_PERCENT = 1,
  DH_CALC_NORMALIZED_PERCENT = 2,
  DH_CALC_INTERNAL_STANDARD = 3,
  DH_CALC_EXTERNAL_STANDARD = 4,
};
// The calculation the engine applies for a stored type: percent for 1,
// against the internal standards for 3, against external standards for
// every other code (it has no normalized percent of its own).
inline int16_t DHCalculationApplied(int16_t type) {
  return type == DH_CALC_AREA_PERCENT         ? int16_t(DH_CALC_AREA_PERCENT)
         : type == DH_CALC_INTERNAL_STANDARD ? int16_t(DH_CALC_INTERNAL_STANDARD)
                                             : int16_t(DH_CALC_EXTERNAL_STANDARD);
}

// What unknown peaks are quantitated against (global parameters 1018).
enum DHUnknownQuantKind : int32_t {
  DH_UNKNOWN_NEAREST_STANDARD = 0,       // the nearest internal standard confirmed by a target search
  DH_UNKNOWN_NEAREST_PURE_STANDARD = 1,  // ... confirmed by a purity search
  DH_UNKNOWN_FIXED_FACTOR = 2,           // the fixed response factor (the engine: any other value too)
};

// The 400-byte quantitation block inside the global parameters; offsets
// in the comments are those of the block itself.
struct DH_QUANT_BLOCK {
  int16_t responseBasis;      // 0: 1 area, otherwise height
  int16_t calculationType;    // 2: DHCalculationType, as DHCalculationApplied reads it
  int16_t reserved4;
  int16_t reportNotFound;     // 6
  int16_t secondWindowA;      // 8: tenths of the second window, one place
  int16_t windowSpareA;       // 10
  int16_t secondWindowB;      // 12: ... or the other
  int16_t windowSpareB;       // 14
  float rrtReferenceTime;     // 16
  // 20-46 and 80-82: a one-compound method's copies of the compound's
  // settings of the same names.
  int32_t peakSizeReject;         // 20: counts
  int16_t calibrationCurve;       // 24
  int16_t calibrationOrigin;      // 26
  uint8_t reserved28[16];
  int16_t calibrationLevelCount;  // 44
  int16_t calibrationWeighting;   // 46
  int16_t averageReplicates;  // 48
  uint8_t reserved50[14];
  int16_t verificationTolerance;  // 64: tenths of a percent; its sign is not read
  uint8_t reserved66[12];
  int16_t integration78;      // 78
  int16_t slopeSensitivity;   // 80
  int16_t tangentPercent;     // 82
  int16_t peakWidthFifths;    // 84
  uint8_t reserved86[270];
  int16_t integration356;     // 356
  uint8_t reserved358[42];
};
static_assert(sizeof(DH_QUANT_BLOCK) == 400);
static_assert(offsetof(DH_QUANT_BLOCK, averageReplicates) == 48);
static_assert(offsetof(DH_QUANT_BLOCK, integration356) == 356);

// "GlobalParams": the data-handling global parameters of a module.
struct STRUCT_DH_GLOBAL_PARAMS {
  uint16_t format;
  uint16_t peakWidthTenths;   // seconds × 10
  uint16_t slopeSensitivity;
  uint16_t tangentPercent;
  float peakSizeReject;       // counts
  int16_t smoothingKind;      // 0 none, 1 mean, 2 Savitsky Golay
  int16_t smoothingHalfWidth;
  float deadTime;             // 16: minutes
  float spikeFactor;          // 0 = none
  int16_t noiseKind;          // 0 RMS, 1 peak to peak
  int16_t filtering;
  uint8_t reserved28[236];
  DH_QUANT_BLOCK quant;       // 264
  int32_t ignoreCalibration;  // 664
  int16_t reportUnknowns;     // 668
  uint8_t reserved670[2];
  int32_t qualifierValue8;    // 672
  uint8_t reserved676[12];
  int32_t applyAirFlow;       // 688
  uint16_t rtUpdateFlags;     // 692
  int32_t qualifierValue14;   // 694
  int32_t reportFailures;     // 698: non-zero: a compound failing a test is still reported
  // 702: trace processing of the whole run, laid out as a compound's from
  // its mass list (the settings at 300 and 306 of the block).
  uint8_t traceProcessing[316];
  int32_t unknownQuantKind;   // 1018: DHUnknownQuantKind
  double unknownResponseFactor;  // 1022: the fixed response factor
  int32_t unknownFilterKind;  // 1030
  uint8_t reserved1034[8];
  int32_t locateRrtReferenceFirst;  // 1042: also turns the relative-retention-time test on
  int32_t signalToNoiseTest;        // 1046: non-zero: compounds are tested against their threshold
  int16_t filterPercentTenths;      // 1050
  int16_t filterIsThousandths;      // 1052
  int16_t filterLargestCount;       // 1054
  int32_t removeIdentifiedUnknowns; // 1056
  uint8_t reserved1060[2];
  int16_t headerValue2631;          // 1062
  int16_t rrtTolerance;             // 1064: thousandths; 0 no relative-retention-time test
  uint8_t reserved1066[2];
  // 1068: 1 library-searches the unknown peaks; the search definitions
  // take its two halves as two 16-bit values.
  int32_t librarySearchUnknowns;
  int32_t searchMaxHits;            // 1072
  int32_t searchMinimumMatch;       // 1076
  int32_t searchPrefilterPeaks;     // 1080
  int32_t searchLimits[3];          // 1084
  int16_t searchReportValue;        // 1096
  int16_t searchType;               // 1098: 'I' (73) identity, otherwise similarity
  // 1100: the unknowns' mass and channel lists; the search definitions take
  // them from the mass list's count on.
  DH_MASS_LIST massList;
  DH_CHAN_LIST chanList;            // 1314
  uint8_t reserved1400[8];
  char libraryPath[260];            // 1408: folder of the listed libraries
  int16_t libraryCount;             // 1668
  int16_t activeLibraryCount;       // 1670
  char libraryList[4177];           // 1672: names ended by a NUL, an empty name last
  uint8_t libraryFlags[17];         // 5849: one byte a library
  uint8_t libraryOptions[17];       // 5866
  uint8_t reserved5883[4];
};
static_assert(sizeof(STRUCT_DH_GLOBAL_PARAMS) == 5887);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, deadTime) == 16);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, quant) == 264);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, ignoreCalibration) == 664);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, applyAirFlow) == 688);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, qualifierValue14) == 694);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, unknownQuantKind) == 1018);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, locateRrtReferenceFirst) == 1042);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, rrtTolerance) == 1064);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, librarySearchUnknowns) == 1068);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, massList) == 1100);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, quant.verificationTolerance) == 328);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, reportFailures) == 698);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, traceProcessing) == 702);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, signalToNoiseTest) == 1046);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, searchReportValue) == 1096);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, libraryPath) == 1408);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, libraryList) == 1672);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, libraryFlags) == 5849);
static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, libraryOptions) == 5866);

// One calibration level of a compound: its amount and up to ten points,
// each the response of one calibration sample and that sample's row in the
// method's "CalibrationLog". Points 0 to count - 1 are the live ones.
struct DH_CALIBRATION_LEVEL {
  float amount;          // 0: kept by the receiving record when levels are copied
  uint16_t pointsInUse;  // 4: bit i = point i in use
  int16_t count;         // 6: number of points
  float responses[10];   // 8
  int16_t rows[10];      // 48: calibration-log row of each point
};
static_assert(sizeof(DH_CALIBRATION_LEVEL) == 68);

// Marks on the points of a calibration level, kept apart from the level.
struct DH_LEVEL_MARKS {
  uint16_t flaggedU;     // 0: bit i = point i flagged "U"
  uint16_t secondMask;   // 2: a second bit mask of the points
  uint16_t replicates;   // 4: replicates an averaged point 0 holds; 0 a sample's own point
  uint8_t reserved6[78];
};
static_assert(sizeof(DH_LEVEL_MARKS) == 84);

// A qualifier ion of a compound. Ratios are tenths of a percent of the
// target response; the limits are the expected ratio less and plus the
// tolerance, kept for display (the ratio test works from 222 and 226).
struct DH_QUALIFIER {
  DH_MASS_LIST massList;
  int32_t lowerLimit;     // 214: at least 1
  int32_t upperLimit;     // 218: at most 5000
  int32_t expectedRatio;  // 222
  int32_t tolerance;      // 226: tenths of a percent; in relative mode of the ratio
};
static_assert(sizeof(DH_QUALIFIER) == 230);
static_assert(offsetof(DH_QUALIFIER, lowerLimit) == 214);
static_assert(offsetof(DH_QUALIFIER, upperLimit) == 218);
static_assert(offsetof(DH_QUALIFIER, expectedRatio) == 222);
static_assert(offsetof(DH_QUALIFIER, tolerance) == 226);

// "PeakTable": one compound of the method.
#define DH_COMPOUND_REFERENCE 0x0001u           // searched in its second window; a retention-time reference
#define DH_COMPOUND_EDITED_COEFFICIENTS 0x0002u
#define DH_COMPOUND_EDITED_FIT 0x0004u
#define DH_COMPOUND_EDITED_ORIGIN 0x0008u
#define DH_COMPOUND_INTERNAL_STANDARD 0x0100u
#define DH_COMPOUND_RRT_REFERENCE 0x0200u
#define DH_COMPOUND_CALIBRATION_LOCKED 0x0400u

// Calibration curve of a compound: the curve asked for (calibrationCurve)
// and the curve fitted (fittedCurve) share this coding.
enum DHCalibrationCurve : int16_t {
  DH_CURVE_LINEAR = 0,
  DH_CURVE_QUADRATIC = 1,
  DH_CURVE_CUBIC = 2,
  DH_CURVE_AVERAGE_RF = 3,  // mean response factor (response / amount), through the origin
};
// Handling of the origin, asked for (calibrationOrigin) and fitted (fittedOrigin).
enum DHCalibrationOrigin : int16_t {
  DH_ORIGIN_FORCE = 0,    // the curve passes through (0, 0)
  DH_ORIGIN_INCLUDE = 1,  // (0, 0) takes part as one more point
  DH_ORIGIN_IGNORE = 2,   // an intercept is fitted
};
// Weighting of the calibration points; n is the number of points of the
// point's level.
enum DHCalibrationWeighting : int16_t {
  DH_WEIGHT_NONE = 0,
  DH_WEIGHT_INVERSE_X = 1,    // 1 / amount
  DH_WEIGHT_INVERSE_NX = 2,   // 1 / (n amount)
  DH_WEIGHT_INVERSE_X2 = 3,   // 1 / amount squared
  DH_WEIGHT_INVERSE_NX2 = 4,  // 1 / (n amount squared)
  DH_WEIGHT_INVERSE_N = 5,    // 1 / n
};
inline constexpr int16_t kDHCurveCount = 4, kDHOriginCount = 3, kDHWeightingCount = 6;
// Marks a record whose calibration settings are in the coding above and
// whose fitted curve and origin are recorded. Records written before carry
// 0 here: their settings used curve 2 average RF / 3 cubic, origin 0 ignore /
// 1 force / 2 include and weighting 2 = 1 / amount squared, and no fit was
// recorded (DHFitSettingsOf translates them).
inline constexpr int16_t kDHFitSettingsCoding = 0x4643;

struct STRUCT_DH_COMPOUND {
  uint32_t retentionTime;      // 0: thousandths of a minute
  char name[42];               // 4
  uint16_t flags;              // 46: DH_COMPOUND_*
  int16_t reserved48;
  int16_t internalStandard;    // 50: group of the internal standard; -1 none
  uint8_t calibrationByte52;
  uint8_t calibrationFitType;  // 53
  int16_t calibrationWord54;
  float coefficients[4];       // 56: constant, x, x2, x3 of response against amount
  float calibrationValues[2];  // 72: amount range of the fitted points
  uint8_t calibrationBlock80[32];
  int16_t fittedCurve;         // 112: DHCalibrationCurve of the last fit
  int16_t fittedOrigin;        // 114: DHCalibrationOrigin of the last fit
  DH_CALIBRATION_LEVEL levels[10];  // 116
  uint32_t compoundNumber;     // 796
  uint8_t reserved800[41];
  int32_t usesInternalStandard;  // 841
  int32_t casNumber;           // 845: copied into the step
  uint8_t reserved849[24];
  DH_LEVEL_MARKS levelMarks[10];   // 873: of each calibration level
  int16_t calibrationCurve;        // 1713: DHCalibrationCurve asked for
  int16_t fitSettingsCoding;       // 1715: kDHFitSettingsCoding, else written before
  int16_t calibrationLevelCount;   // 1717: levels of the calibration
  uint8_t reserved1719[2];
  int16_t calibrationOrigin;       // 1721: DHCalibrationOrigin asked for
  uint8_t reserved1723[6];
  int16_t calibrationWeighting;    // 1729: DHCalibrationWeighting
  uint8_t reserved1731[6];
  int32_t windowHalfWidth;     // 1737: search window, thousandths of a minute
  int32_t peakWidth;           // 1741: tenths of a second
  int16_t slopeSensitivity;    // 1745: integration setting
  uint8_t reserved1747[2];
  int16_t tangentPercent;      // 1749: integration setting
  uint8_t reserved1751[2];
  int32_t peakSizeReject;      // 1753: minimum area (or height) of the compound's peak, counts; 0 none
  int16_t timeEventCount;      // 1757
  DH_TIME_EVENT timeEvents[10];  // 1759
  uint8_t reserved1859[2];
  int16_t signalToNoiseThreshold;  // 1861: 0 = no test
  uint8_t reserved1863[12];
  DH_MASS_LIST massList;       // 1875
  DH_CHAN_LIST chanList;       // 2089
  int32_t noiseWindowStart;    // 2175: both 0 = no noise window
  uint8_t reserved2179[2];
  int32_t noiseWindowEnd;      // 2181
  uint8_t reserved2185[6];
  DH_QUALIFIER qualifiers[5];  // 2191
  int32_t secondWindowHalfWidth;  // 3341: search window of a reference compound (DH_COMPOUND_REFERENCE)
  float correlation;           // 3345: correlation coefficient of the last calibration fit, 0 none
  int32_t standardIndicator;   // 3349
  uint8_t reserved3353[4];
  int32_t matchThreshold;      // 3357: spectrum-match threshold, kept in the step as a float; -1 none
  int16_t referenceThreshold;  // 3361: reference-spectrum threshold, percent of the base peak
  uint8_t reserved3363[2];
  uint8_t referenceSpectrum[1368];  // 3365
  int16_t referenceSpectrumCount;   // 4733
  uint8_t reserved4735[28];
  float responseMultiplier;    // 4763
  float reportThreshold;       // 4767: minimum amount reported
  char units[22];              // 4771: amount units; the step keeps the first 10 bytes
};
static_assert(sizeof(STRUCT_DH_COMPOUND) == 4793);
static_assert(offsetof(STRUCT_DH_COMPOUND, flags) == 46);
static_assert(offsetof(STRUCT_DH_COMPOUND, coefficients) == 56);
static_assert(offsetof(STRUCT_DH_COMPOUND, levels) == 116);
static_assert(offsetof(STRUCT_DH_COMPOUND, compoundNumber) == 796);
static_assert(offsetof(STRUCT_DH_COMPOUND, correlation) == 3345);
static_assert(offsetof(STRUCT_DH_COMPOUND, usesInternalStandard) == 841);
static_assert(offsetof(STRUCT_DH_COMPOUND, levelMarks) == 873);
static_assert(offsetof(STRUCT_DH_COMPOUND, casNumber) == 845);
static_assert(offsetof(STRUCT_DH_COMPOUND, signalToNoiseThreshold) == 1861);
static_assert(offsetof(STRUCT_DH_COMPOUND, noiseWindowStart) == 2175);
static_assert(offsetof(STRUCT_DH_COMPOUND, noiseWindowEnd) == 2181);
static_assert(offsetof(STRUCT_DH_COMPOUND, standardIndicator) == 3349);
static_assert(offsetof(STRUCT_DH_COMPOUND, matchThreshold) == 3357);
static_assert(offsetof(STRUCT_DH_COMPOUND, referenceThreshold) == 3361);
static_assert(offsetof(STRUCT_DH_COMPOUND, responseMultiplier) == 4763);
static_assert(offsetof(STRUCT_DH_COMPOUND, reportThreshold) == 4767);
static_assert(offsetof(STRUCT_DH_COMPOUND, units) == 4771);
static_assert(offsetof(STRUCT_DH_COMPOUND, fittedCurve) == 112);
static_assert(offsetof(STRUCT_DH_COMPOUND, fittedOrigin) == 114);
static_assert(offsetof(STRUCT_DH_COMPOUND, calibrationCurve) == 1713);
static_assert(offsetof(STRUCT_DH_COMPOUND, fitSettingsCoding) == 1715);
static_assert(offsetof(STRUCT_DH_COMPOUND, calibrationLevelCount) == 1717);
static_assert(offsetof(STRUCT_DH_COMPOUND, calibrationOrigin) == 1721);
static_assert(offsetof(STRUCT_DH_COMPOUND, calibrationWeighting) == 1729);
static_assert(offsetof(STRUCT_DH_COMPOUND, peakWidth) == 1741);
static_assert(offsetof(STRUCT_DH_COMPOUND, slopeSensitivity) == 1745);
static_assert(offsetof(STRUCT_DH_COMPOUND, tangentPercent) == 1749);
static_assert(offsetof(STRUCT_DH_COMPOUND, peakSizeReject) == 1753);
static_assert(offsetof(STRUCT_DH_COMPOUND, windowHalfWidth) == 1737);
static_assert(offsetof(STRUCT_DH_COMPOUND, timeEventCount) == 1757);
static_assert(offsetof(STRUCT_DH_COMPOUND, timeEvents) == 1759);
static_assert(offsetof(STRUCT_DH_COMPOUND, massList) == 1875);
static_assert(offsetof(STRUCT_DH_COMPOUND, chanList) == 2089);
static_assert(offsetof(STRUCT_DH_COMPOUND, qualifiers) == 2191);
static_assert(offsetof(STRUCT_DH_COMPOUND, secondWindowHalfWidth) == 3341);
static_assert(offsetof(STRUCT_DH_COMPOUND, referenceSpectrum) == 3365);

// "CalibrationLog": one row per calibration sample that updated the method.
struct DH_CALIBRATION_LOG_ROW {
  int32_t sampleKey;      // 0: injection date and time of the sample
  int32_t recalcTime;     // 4: date and time of the recalculation
  char path[260];         // 8: the data file
};
static_assert(sizeof(DH_CALIBRATION_LOG_ROW) == 268);

// Error record of a processed file: three lists of message numbers
// (string-table ids of this library).
struct DH_ERROR_LIST {
  int16_t count;
  uint16_t ids[50];
};
struct STRUCT_DH_ERROR_LOG {
  DH_ERROR_LIST lists[3];  // peak-search, target and calculation errors
};
static_assert(sizeof(STRUCT_DH_ERROR_LOG) == 306);

// The data file's injection data-handling record.
struct STRUCT_DH_INJECTION_RECORD {
  uint16_t format;
  int32_t injectionTime;   // 2: date and time (seconds)
  char sampleId[20];       // 6
  char sampleName[64];     // 26
  char operatorName[32];   // 90
  uint16_t vial;           // 122
  uint16_t injection;      // 124
  uint16_t sampleType;     // 126: 1 calibration, 2 analysis, 3 verification
  uint16_t level;          // 128
  float sampleAmount;      // 130
  float dilution;          // 134
  uint8_t reserved138[277];
  char methodPath[260];    // 415: method the file was acquired with
  char description[1000];  // 675: sample notes
};
static_assert(sizeof(STRUCT_DH_INJECTION_RECORD) == 1675);
static_assert(offsetof(STRUCT_DH_INJECTION_RECORD, methodPath) == 415);

// "RecalcLog": one entry per processing of the data file.
struct STRUCT_RECALC_ENTRY {
  int16_t sequence;
  uint32_t processedTime;   // 2
  int16_t one;              // 6
  char engineDescription[42];  // 8
  char engineVersion[42];      // 50
  char libraryDescription[42]; // 92
  char libraryVersion[42];     // 134
  char callerText4[19];        // 176
  char callerText23[19];       // 195
  char optionsText[181];       // 214
  char methodPath[260];        // 395
  char callerText562[260];     // 655
  char notes[305];             // 915: sample notes of the recalculation
};
static_assert(sizeof(STRUCT_RECALC_ENTRY) == 1220);
static_assert(offsetof(STRUCT_RECALC_ENTRY, methodPath) == 395);
static_assert(offsetof(STRUCT_RECALC_ENTRY, notes) == 915);

// One data file of a recalculation (sequence) file.
struct DH_RECALC_LIST_ENTRY {
  int16_t excluded;       // 0: nonzero = left out of the batch
  char path[260];         // 2
  char sampleId[20];      // 262
  int16_t sampleType;     // 282
  int16_t level;          // 284
  uint8_t reserved[14];
};
static_assert(sizeof(DH_RECALC_LIST_ENTRY) == 300);

// Integration results of a processed file.
struct DH_PEAK_EVENT {
  uint32_t rawTime;        // DHMinutesToRaw units
  float value;
  uint32_t code;           // event bits
  float baselineValue;     // 12
  float width;             // 16: minutes
  uint32_t pointIndex;     // 20
  uint32_t reserved;       // 24
  int16_t edited;          // 28
  uint32_t originalRawTime;  // 30: 0 when never moved
  float originalValue;       // 34
};
static_assert(sizeof(DH_PEAK_EVENT) == 38);

// Separation codes: how an integrated peak's baseline starts and ends
// (B baseline, V valley, T tangent, H horizontal, M forced ...). The
// engine's results carry them and the pages print their two letters.
enum DHSeparationCode : int16_t {
  DH_SEPARATION_NONE = 0,
  DH_SEPARATION_BV = 1,   // baseline to valley
  DH_SEPARATION_BB = 2,   // baseline to baseline
  DH_SEPARATION_MB = 3,
  DH_SEPARATION_VB = 4,   // valley to baseline
  DH_SEPARATION_VV = 5,   // valley to valley
  DH_SEPARATION_MM = 6,   // forced (manual) start and end
  DH_SEPARATION_MV = 7,
  DH_SEPARATION_TS = 8,   // tangent-skimmed peak
  DH_SEPARATION_TF = 9,
  DH_SEPARATION_GR = 10,
  DH_SEPARATION_BM = 11,
  DH_SEPARATION_VM = 12,
  DH_SEPARATION_HF = 13,  // horizontal forward
  DH_SEPARATION_HB = 14,  // horizontal backward
  DH_SEPARATION_HM = 15,  // horizontal at the lower end
};
inline constexpr int16_t kDHSeparationCodeCount = 16;

struct DH_BASELINE {
  int16_t startEvent;  // 1-based event numbers
  int16_t endEvent;
  int16_t code;
};
static_assert(sizeof(DH_BASELINE) == 6);

struct DH_PEAK {
  uint16_t number;
  float retentionTime;  // minutes
  float area;
  float height;
  uint32_t startRawTime;
  uint32_t endRawTime;
  float width;          // minutes at half height
  uint16_t flags;
  uint16_t localParameters;  // 1 when integrated with local parameters
};
static_assert(sizeof(DH_PEAK) == 30);

// File-type descriptor of an instrument module kind.
struct DH_FILE_TYPE_DESCRIPTOR {
  uint16_t massDecimals;
  double lowMass;   // 0 when unknown
  double highMass;
  char name[24];
};
static_assert(sizeof(DH_FILE_TYPE_DESCRIPTOR) == 42);

// Report format of a method ("MSReportFormat2").
struct DH_REPORT_COLUMN_SET {
  uint16_t wide;
  uint16_t ids[61];
  uint16_t count;
  uint8_t reserved[260];
};
static_assert(sizeof(DH_REPORT_COLUMN_SET) == 386);

#define RPT_GRID_LINES 12

// The chromatogram of the sample report (record byte 50).
struct RPT_CHROMATOGRAM_DEFINITION {
  uint8_t reserved0[177];
  uint16_t segmentBar;        // 177
  uint16_t peakEvents;        // 179
  uint16_t backgroundMarks;   // 181
  uint16_t timeLabels;        // 183
  uint16_t scanLabels;        // 185
  uint16_t nameLabels;        // 187
  uint16_t numberLabels;      // 189
  uint16_t annotate[6];       // 191: kinds of mask value 1, 2, 4, 8, 16, 32
  uint16_t useTimeRange;      // 203
  double timeFrom;            // 205, minutes
  double timeTo;              // 213
  int16_t bottomPercent;      // 221
  double divisor;             // 223
  int32_t fixedTop;           // 231
  uint8_t reserved235[2];
  uint16_t strips;            // 237: 0 = no chromatogram
  uint16_t autoscale;         // 239
  STRUCT_MASS_LIST massList;  // 241
  uint8_t reserved455[86];
  uint16_t overlap;           // 541, seconds
  uint8_t reserved543[16];
};
static_assert(sizeof(RPT_CHROMATOGRAM_DEFINITION) == 559);
static_assert(offsetof(RPT_CHROMATOGRAM_DEFINITION, segmentBar) == 177);
static_assert(offsetof(RPT_CHROMATOGRAM_DEFINITION, annotate) == 191);
static_assert(offsetof(RPT_CHROMATOGRAM_DEFINITION, timeFrom) == 205);
static_assert(offsetof(RPT_CHROMATOGRAM_DEFINITION, bottomPercent) == 221);
static_assert(offsetof(RPT_CHROMATOGRAM_DEFINITION, fixedTop) == 231);
static_assert(offsetof(RPT_CHROMATOGRAM_DEFINITION, strips) == 237);
static_assert(offsetof(RPT_CHROMATOGRAM_DEFINITION, massList) == 241);
static_assert(offsetof(RPT_CHROMATOGRAM_DEFINITION, overlap) == 541);

// The sample report definition (record byte 609) and the compound report
// definition (record byte 1607) share the title, description and grid.
struct RPT_SAMPLE_DEFINITION {
  char title[61];                        // 0: the report's subtitle
  char description[40];                  // 61: information item 12
  uint16_t grid[3][RPT_GRID_LINES];      // 101: first, second, third column of lines 1-12
  uint16_t tableStyle;                   // 173: 1 fixed wide, 2 configurable, else fixed narrow
  DH_REPORT_COLUMN_SET compoundColumns;  // 175: its first word asks for wide pages (style 2)
  DH_REPORT_COLUMN_SET unknownColumns;   // 561
  uint8_t reserved947[11];
  uint16_t qualifierLines;               // 958
  uint16_t groupSummary;                 // 960
  uint16_t logSegments;                  // 962
  uint16_t logRun;                       // 964: sample preparation, run, other instrument, data-handling method
  uint16_t logError;                     // 966
  uint16_t logCalibration;               // 968
  uint16_t logRevision;                  // 970
  uint16_t logSampleNotes;               // 972
  uint16_t logMethodNotes;               // 974
  uint8_t reserved976[2];
  uint16_t kindMask;                     // 978
  uint8_t reserved980[18];
};
static_assert(sizeof(RPT_SAMPLE_DEFINITION) == 998);
static_assert(offsetof(RPT_SAMPLE_DEFINITION, description) == 61);
static_assert(offsetof(RPT_SAMPLE_DEFINITION, grid) == 101);
static_assert(offsetof(RPT_SAMPLE_DEFINITION, tableStyle) == 173);
static_assert(offsetof(RPT_SAMPLE_DEFINITION, unknownColumns) == 561);
static_assert(offsetof(RPT_SAMPLE_DEFINITION, qualifierLines) == 958);
static_assert(offsetof(RPT_SAMPLE_DEFINITION, logSegments) == 962);
static_assert(offsetof(RPT_SAMPLE_DEFINITION, logMethodNotes) == 974);
static_assert(offsetof(RPT_SAMPLE_DEFINITION, kindMask) == 978);

struct RPT_COMPOUND_DEFINITION {
  char title[61];
  char description[40];
  uint16_t grid[3][RPT_GRID_LINES];       // 101
  // 173: target pages: 1 criteria table, 2 ion-ratio pages instead, 3 the
  // detail table of targetColumns, else the standard compound table.
  uint16_t pageStyle;
  DH_REPORT_COLUMN_SET targetColumns;     // 175
  uint16_t targetSegmentLine;             // 561: nonzero: the segment line ends the page
  int16_t targetSpectra[6];               // 563: the spectra panel's two rows of three
  uint16_t unknownPageStyle;              // 575: 1 the detail table of unknownColumns, else the criteria table
  DH_REPORT_COLUMN_SET unknownColumns;    // 577
  uint16_t unknownSegmentLine;            // 963
  int16_t unknownSpectraSearched[6];      // 965: with the library search of unknowns on
  int16_t unknownSpectra[6];              // 977: otherwise
  uint16_t kindMask;                      // 989
  uint8_t reserved991[141];
};
static_assert(sizeof(RPT_COMPOUND_DEFINITION) == 1132);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, pageStyle) == 173);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, targetColumns) == 175);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, targetSegmentLine) == 561);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, targetSpectra) == 563);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, unknownPageStyle) == 575);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, unknownColumns) == 577);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, unknownSegmentLine) == 963);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, unknownSpectraSearched) == 965);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, unknownSpectra) == 977);
static_assert(offsetof(RPT_COMPOUND_DEFINITION, kindMask) == 989);

struct STRUCT_REPORT_FORMAT {
  uint16_t format;
  uint8_t general2[14];    // 2: the general part begins here
  int16_t summaryReport;   // 16
  int16_t summaryExport;   // 18
  int16_t chartReport;     // 20
  int16_t chartExport;     // 22
  int16_t exportKind;      // 24: 0 comma, 2 blank, other tab separated
  uint8_t general26[4];
  int16_t amountFormat;    // 30: decimals of amounts, the tables' layout option
  uint8_t general32[18];
  RPT_CHROMATOGRAM_DEFINITION chromatogram;  // 50
  RPT_SAMPLE_DEFINITION sample;              // 609
  RPT_COMPOUND_DEFINITION compound;          // 1607
  int16_t includeCalculation[3];  // 2739
  int16_t groupKey;        // 2745
  int16_t subgroupKey;     // 2747
  int16_t orderKey;        // 2749
  int16_t keyLength;       // 2751
  int16_t summaryDepth;    // 2753: 0..2 levels of grouping
  char summaryTitle[41];   // 2755
  uint16_t statistics[4];  // 2796
  char chartTitle[41];     // 2804
  int16_t chartValue;      // 2845
  int16_t chartLimits;     // 2847
  uint16_t chartPercent;   // 2849
  uint16_t chartsPerPage;  // 2851
  uint8_t reserved2853[18];
};
static_assert(sizeof(STRUCT_REPORT_FORMAT) == 2871);
static_assert(offsetof(STRUCT_REPORT_FORMAT, exportKind) == 24);
static_assert(offsetof(STRUCT_REPORT_FORMAT, amountFormat) == 30);
static_assert(offsetof(STRUCT_REPORT_FORMAT, chromatogram) == 50);
static_assert(offsetof(STRUCT_REPORT_FORMAT, sample) == 609);
static_assert(offsetof(STRUCT_REPORT_FORMAT, compound) == 1607);
static_assert(offsetof(STRUCT_REPORT_FORMAT, includeCalculation) == 2739);
static_assert(offsetof(STRUCT_REPORT_FORMAT, keyLength) == 2751);
static_assert(offsetof(STRUCT_REPORT_FORMAT, summaryTitle) == 2755);
static_assert(offsetof(STRUCT_REPORT_FORMAT, statistics) == 2796);
static_assert(offsetof(STRUCT_REPORT_FORMAT, chartTitle) == 2804);
static_assert(offsetof(STRUCT_REPORT_FORMAT, chartsPerPage) == 2851);

// The sample report file's mask of the result groups it asks for: a word
// at record byte 2585, which lies across the compound definition's spectra
// of unknowns without the library search (977).
#define REPORT_FORMAT_GROUP_MASK 2585
static_assert(REPORT_FORMAT_GROUP_MASK == offsetof(STRUCT_REPORT_FORMAT, compound) +
                                             offsetof(RPT_COMPOUND_DEFINITION, unknownSpectra) + 1);

// A detector or module scale factor of a data file.
struct DH_SCALE_FACTOR {
  uint16_t module;
  float factor;
};
static_assert(sizeof(DH_SCALE_FACTOR) == 6);

// Filtering of an MS trace (FilterMSTrace), as the display lays the request
// out from a plot's filter settings.
struct DH_FILTER_REQUEST {
  int32_t removeSpikes;     // nonzero: remove spikes before smoothing
  uint16_t spikeThreshold;  // a point above this times its two neighbours' mean is a spike
  int32_t smooth;           // nonzero: smooth
  uint16_t pointsCode;      // smoothing over 2 x code + 1 points: 1..5 for 3..11
  uint32_t savitzkyGolay;   // 0: moving mean, 1: quadratic Savitzky-Golay
};
static_assert(sizeof(DH_FILTER_REQUEST) == 16);
static_assert(offsetof(DH_FILTER_REQUEST, spikeThreshold) == 4);
static_assert(offsetof(DH_FILTER_REQUEST, smooth) == 6);
static_assert(offsetof(DH_FILTER_REQUEST, pointsCode) == 10);
static_assert(offsetof(DH_FILTER_REQUEST, savitzkyGolay) == 12);
#define DH_FILTER_LEAST_POINTS_CODE 1
#define DH_FILTER_MOST_POINTS_CODE 5

#pragma pack(pop)

// The calibration settings of a compound in the coding of DHCalibrationCurve,
// DHCalibrationOrigin and DHCalibrationWeighting.
struct DHFitSettings {
  int16_t curve = DH_CURVE_LINEAR;
  int16_t origin = DH_ORIGIN_FORCE;
  int16_t weighting = DH_WEIGHT_NONE;
};

// The settings asked for; a record written before the coding mark is
// translated from the coding it was written in.
inline DHFitSettings DHFitSettingsOf(const STRUCT_DH_COMPOUND& c) {
  DHFitSettings s{c.calibrationCurve, c.calibrationOrigin, c.calibrationWeighting};
  if (c.fitSettingsCoding == kDHFitSettingsCoding) return s;
  static constexpr int16_t kCurves[] = {DH_CURVE_LINEAR, DH_CURVE_QUADRATIC, DH_CURVE_AVERAGE_RF, DH_CURVE_CUBIC};
  static constexpr int16_t kOrigins[] = {DH_ORIGIN_IGNORE, DH_ORIGIN_FORCE, DH_ORIGIN_INCLUDE};
  static constexpr int16_t kWeights[] = {DH_WEIGHT_NONE, DH_WEIGHT_INVERSE_X, DH_WEIGHT_INVERSE_X2};
  s.curve = s.curve >= 0 && s.curve < 4 ? kCurves[s.curve] : int16_t(-1);
  s.origin = s.origin >= 0 && s.origin < 3 ? kOrigins[s.origin] : int16_t(-1);
  s.weighting = s.weighting >= 0 && s.weighting < 3 ? kWeights[s.weighting] : int16_t(-1);
  return s;
}

// Sets the settings asked for, marking the record as in the current coding.
inline void SetDHFitSettings(STRUCT_DH_COMPOUND* c, const DHFitSettings& s) {
  c->calibrationCurve = s.curve;
  c->calibrationOrigin = s.origin;
  c->calibrationWeighting = s.weighting;
  c->fitSettingsCoding = kDHFitSettingsCoding;
}

// Whether the record holds a fitted curve: some coefficient set.
inline bool DHHasFittedCurve(const STRUCT_DH_COMPOUND& c) {
  return c.coefficients[0] != 0.0f || c.coefficients[1] != 0.0f || c.coefficients[2] != 0.0f ||
         c.coefficients[3] != 0.0f;
}

// The curve and origin that were fitted, with the weighting they were
// fitted with. A record without the coding mark that holds a fit record
// (another writer's) is read as it stands; one whose fit was never recorded
// (written before by this system, 112 and 114 both 0) gives the settings it
// was fitted with (an average response factor passes through the origin).
inline DHFitSettings DHFittedCurveOf(const STRUCT_DH_COMPOUND& c) {
  if (c.fitSettingsCoding == kDHFitSettingsCoding || c.fittedCurve != 0 || c.fittedOrigin != 0)
    return DHFitSettings{c.fittedCurve, c.fittedOrigin, c.calibrationWeighting};
  DHFitSettings s = DHFitSettingsOf(c);
  if (s.curve == DH_CURVE_AVERAGE_RF) s.origin = DH_ORIGIN_FORCE;
  return s;
}

