#pragma once
// The types of the quantitation engine's exports that the display library
// calls by name. The engine declares its functions with these same types
// (and checks it at compile time), so a caller can never reach one through
// a pointer whose parameters differ: such a call is undefined.
#include <cstdint>

#include "orvik32/orvik32.h"
#include "win/win_types.h"

// The result records (holbrin/dh_results_records.h) and the work file.
struct STRUCT_RESULTS_HEADER;
struct STRUCT_RESULT_STEP;
struct STRUCT_QUALIFIER_RECORD;
struct STRUCT_TIC_HIT;
struct STRUCT_WORK_FILE;

// The engine's table of the internal standards it really found, which the
// display library has it build and then reads.
#define ACTIVE_IS_MAX 50

#pragma pack(push, 1)
struct ACTIVE_IS_ENTRY {
  float retentionTime;    // 0: the standard's peak, minutes
  float amount;           // 4: in this sample
  float height;           // 8
  float area;             // 12
  char units[10];         // 16
  int32_t compoundNumber; // 26
  int32_t stepIndex;      // 30: the standard's peak step
  char peakFlag;          // 34: the peak's flag character
};
struct STRUCT_ACTIVE_IS_TABLE {
  int32_t count;
  ACTIVE_IS_ENTRY entries[ACTIVE_IS_MAX];
};
#pragma pack(pop)
static_assert(sizeof(ACTIVE_IS_ENTRY) == 35);
static_assert(sizeof(STRUCT_ACTIVE_IS_TABLE) == 1754);

namespace kelt::engine {

using OpenTolResultsReadOnlyFn = HSECTION (*)(const char* dataFile, char* reserved);
using ReadTolResultsFn = BOOL (*)(HSECTION section, STRUCT_RESULTS_HEADER* header);
using ReadTolResultStepFn = BOOL (*)(HSECTION section, uint16_t index, STRUCT_RESULT_STEP* step, int16_t reserved);
using OpenQualifierDataReadOnlyFn = HSECTION (*)(const char* dataFile);
// The processed chromatogram of a data file written to a file (its path
// comes back in outPath).
using GetProcessedChromatogramFileExFn = BOOL (*)(HWND window, const char* workingFile, const char* dataFile,
                                                  int32_t ignored, int32_t a, int32_t b, int16_t c,
                                                  const char* methodFile, const void* runRecord, char* outPath,
                                                  STRUCT_RESULT_STEP* step, int16_t extract);
using GetMatchingQualifierRecordFn = BOOL (*)(HSECTION section, int32_t compoundNumber,
                                              STRUCT_QUALIFIER_RECORD* record);
using BuildActiveISTableFn = int32_t (*)(HSECTION results, const STRUCT_RESULTS_HEADER* header, const char* dataFile,
                                         STRUCT_WORK_FILE* workFile, const char* methodFile, const void* options,
                                         STRUCT_ACTIVE_IS_TABLE* table);
using FindNearestISFn = int32_t (*)(float time, const STRUCT_ACTIVE_IS_TABLE* table);
using OpenTICDataReadOnlyFn = HSECTION (*)(const char* dataFile);
using GetTICHitRecordFn = STRUCT_TIC_HIT* (*)(HSECTION section, int16_t peak, int16_t hit);
using FreeTICHitRecordFn = void (*)(STRUCT_TIC_HIT* block);

}  // namespace kelt::engine
