#pragma once
// Readers of a data file's data-handling tables for the reports.
#include <cstdint>
#include <string>

#include "common/kelt_export.h"
#include "win/win_types.h"

struct STRUCT_WORK_FILE;

// The data file's global data-handling table (5,887 bytes) of the work
// file's module; 1 when it was read.
KELT_API BOOL KELT_ReadGlobalTable(const STRUCT_WORK_FILE* workFile, void* table);
// As KELT_ReadGlobalTable: 1 read, 0 when the file holds no such table,
// -1 when it does and the table cannot be read.
KELT_API int32_t KELT_ReadGlobalTableEx(const STRUCT_WORK_FILE* workFile, void* table);
// Whether the file holds the data-handling table base ("GlobalParams",
// "PeakTable", "CalibrationLog") of the module under tag "1": 1 when it
// does, 0 when it does not (or the file is not there), -1 when its
// sections cannot be listed. What
// tells a table that is not there from one whose open failed.
KELT_API int32_t KELT_HaveDHTable(const char* path, const char* base, uint16_t moduleId, uint16_t moduleAddress);
// As KELT_HaveDHTable, for the table under the given tag.
KELT_API int32_t KELT_HaveDHTableOfTag(const char* path, const char* base, uint16_t moduleId, uint16_t moduleAddress,
                                       const char* tag);
// The data file's injection data-handling record; 1 when it was read.
KELT_API BOOL RPTS_ReadDHRecord(const char* path, void* record);
// As RPTS_ReadDHRecord: 1 read, 0 when the file holds none, -1 when it
// does, or may, and the record cannot be read.
KELT_API int32_t RPTS_ReadDHRecordEx [[nodiscard]] (const char* path, void* record);
// The data file's recalculation record (its latest entry) of the work
// file's module; 1 when it was read.
KELT_API BOOL RPTS_ReadDataFileSection(const STRUCT_WORK_FILE* workFile, void* record);
// As RPTS_ReadDataFileSection: 1 read, 0 when the file holds none, -1 when
// it does, or may, and the record cannot be read.
KELT_API int32_t RPTS_ReadDataFileSectionEx [[nodiscard]] (const STRUCT_WORK_FILE* workFile, void* record);

// Readers bound by name to the quantitation engine ("morvex.dll" in the
// program folder) for the one call: 0 when the library or a function is
// missing, the section does not open or the read fails.
// One 1,375-byte results step of a data file.
KELT_API BOOL RPTS_ReadResultStep(const char* path, uint16_t step, void* out);
// As RPTS_ReadResultStep: 1 read, 0 when the file holds no such step (no
// results, or fewer steps), -1 when it could not be read.
KELT_API int32_t RPTS_ReadResultStepEx(const char* path, uint16_t step, void* out);
// The qualifier record of a compound (1,302 bytes).
KELT_API BOOL KELT_ReadMatchingQualifier(const STRUCT_WORK_FILE* workFile, int32_t compound, void* out);
// As KELT_ReadMatchingQualifier: 1 found, 0 when the file holds no
// qualifier record of the compound, -1 when they cannot be read.
KELT_API int32_t KELT_ReadMatchingQualifierEx(const STRUCT_WORK_FILE* workFile, int32_t compound, void* out);

// The results header (2,635 bytes) of a data file. Unless force is set, a
// file without current results gives 0 before the engine is loaded.
KELT_API BOOL RPTS_ReadResultsFromFile(const char* path, void* header, int16_t force);
KELT_API BOOL RPTS_ReadResults(const char* path, void* header);
// As RPTS_ReadResults: 1 read, 0 when the file holds no current results,
// -1 when it holds results, or may, and they cannot be read.
KELT_API int32_t RPTS_ReadResultsEx [[nodiscard]] (const char* path, void* header);
// The step of the internal standard a result was quantitated against: for
// a peak outside the method the active standard nearest its time, else the
// compound step whose number is the result's standard number. 0 when the
// result names no standard or none is found.
KELT_API BOOL RPTS_ReadISResultStep(const char* path, const void* step, void* out);
// As RPTS_ReadISResultStep: 1 found, 0 when the result names no standard
// or the results hold none, -1 when the results could not be read.
KELT_API int32_t RPTS_ReadISResultStepEx(const char* path, const void* step, void* out);
// Hit hit of TIC peak peak as a block of the shared allocator, given back
// with RPTS_FreeTICHitRecord; null for peak -1 or when it cannot be read.
KELT_API void* RPTS_ReadTICHitRecord(const char* path, int16_t peak, int16_t hit);
// As RPTS_ReadTICHitRecord: 1 with *record set, 0 when the run holds no
// such hit (peak -1, no hits, fewer hits), -1 when they cannot be read.
KELT_API int32_t RPTS_ReadTICHitRecordEx [[nodiscard]] (const char* path, int16_t peak, int16_t hit, void** record);
KELT_API void RPTS_FreeTICHitRecord(void* hit);
// The method compound record (4,793 bytes) of a result step, found at the
// step's compound index or else by its compound number; 1 when found.
KELT_API BOOL RPTS_ReadCompoundRecord(const STRUCT_WORK_FILE* workFile, const void* step, void* out);
// As RPTS_ReadCompoundRecord: 1 found, 0 when the file holds no such
// compound, -1 when its compound table cannot be read.
KELT_API int32_t RPTS_ReadCompoundRecordEx(const STRUCT_WORK_FILE* workFile, const void* step, void* out);

namespace kelt::reports {
// While one lives, RPTS_ReadCompoundRecord on this thread reads the work
// file's compound table from one opening, made at the first read, instead of
// opening and decoding the whole table on every call: a report of many
// compounds reads a record or two a page. It holds the table as it was when
// first read, so it lives no longer than one report.
class CompoundTableHold {
 public:
  explicit CompoundTableHold(const STRUCT_WORK_FILE* workFile);
  ~CompoundTableHold();
  CompoundTableHold(const CompoundTableHold&) = delete;
  CompoundTableHold& operator=(const CompoundTableHold&) = delete;

  // The held table of the innermost hold serving this work file, opened at
  // its first use; null when none serves it or the table does not open.
  static void* For(const STRUCT_WORK_FILE* workFile);

 private:
  std::string path_;
  uint16_t type_ = 0, module_ = 0;
  void* table_ = nullptr;
  bool opened_ = false;
  CompoundTableHold* outer_;
};
}  // namespace kelt::reports
// Whether a method compound of the file carries calibration coefficients;
// with show set, the wait cursor while it looks and a message when none
// (or that the compounds could not be read). 0 also when they could not.
KELT_API BOOL KELT_CheckForCalibrationData(const char* path, uint16_t moduleId, uint16_t moduleAddress, int16_t show);
// As KELT_CheckForCalibrationData: 1 there, 0 none, -1 when the file's
// compounds could not be read.
KELT_API int32_t KELT_CheckForCalibrationDataEx(const char* path, uint16_t moduleId, uint16_t moduleAddress,
                                                int16_t show);
// The data file's global table written back; 1 when written.
KELT_API BOOL KELT_WriteGlobalTable(const STRUCT_WORK_FILE* workFile, const void* table);
