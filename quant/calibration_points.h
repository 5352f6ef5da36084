#pragma once
// The points of a compound's calibration levels: each point is one
// calibration sample's response, tied to that sample's row of the method's
// "CalibrationLog". The live points of a level are always points 0 to
// count - 1, so that the last point is the newest and a removed point
// leaves no hole for the next one to fall into.
//
// Besides the level's in-use mask, two more bit masks per level lie in the
// record's block at 873 (84 bytes a level): the points flagged "U"
// (integrated by the user) at +0, and a second mask at +2 that moves with
// the others. At +4 a u16 counts the replicates averaged into point 0 when
// the method averages replicates (0: the point is one sample's own).
//
// A locked calibration (flag bit 10) is not changed: the operations answer
// 0 and leave the record as it was, as they do for a level or point out of
// range.
#include <cstdint>

#include "holbrin/dh_records.h"
#include "quant/internal_standards.h"
#include "quant/morvex_export.h"
#include "win/win_types.h"

#define CAL_LEVELS 10
#define CAL_POINTS 10

// Sets bit point of the level's "U" mask when flag is 'U', else clears it.
MORVEX_API BOOL SetPointUFlag(STRUCT_DH_COMPOUND* record, int16_t level, int16_t point, char flag);
// Takes a live point out of the level: its response, row and bits go, the
// count drops by one and the later points move down one place.
MORVEX_API BOOL RemoveCalPoint(STRUCT_DH_COMPOUND* record, int16_t level, int16_t point);
// Puts point from's response and bits in the place of point to (which
// keeps its row), then removes from.
MORVEX_API BOOL MoveCalPoint(STRUCT_DH_COMPOUND* record, int16_t level, int16_t to, int16_t from);
// The calibration-log row of a sample: the last row of the data file's
// copy of the log with the sample's key and the file-name part of
// calibrationName (without regard to case) into *row; then the live point
// of level whose row it is into *point (left as it was when there is
// none). 1 when the row was found; *row is -1 otherwise: 0 when the log
// has no such row (or there is no log), -1 when the log could not be read.
MORVEX_API BOOL FindCalibrationPoint(const char* dataFile, const char* calibrationName,
                                     const DH_CALIBRATION_LEVEL* level, uint16_t moduleId, uint16_t moduleAddress,
                                     const char* tag, int32_t sampleKey, int32_t* row, int16_t* point);

// The "U" mask and the second mask of a level (0 for a level out of range).
MORVEX_API uint16_t GetPointUMask(const STRUCT_DH_COMPOUND* record, int16_t level);
MORVEX_API uint16_t GetPointSecondMask(const STRUCT_DH_COMPOUND* record, int16_t level);

namespace quant {

// A calibration sample's point after it was quantitated again, whole or
// by hand. found: the compound has a result (response > 0 the point's
// value); one no longer found, or without a usable response, gives none.
// The sample's part of the level is its own and nobody else's: its own
// point is the one tied to its log row (row), which the new point replaces
// or a missing compound takes out; a new sample's point is tied to row.
// With average set (replicates averaged into one point) a new sample adds
// one replicate; a sample averaged in before has its share of the mean
// (earlierShare, the response its earlier results gave at this level)
// replaced, or taken out when it shows the compound no more; its own point
// among separate ones (by row, from before averaging) is replaced and the
// level then averaged. The curve is then fitted again (FitCurve), or
// cleared when no point with a response is left. A locked calibration
// keeps everything (its curve is the answer).
MORVEX_CLASS CurveAnswer UpdateSamplePoint(STRUCT_DH_COMPOUND* compound, int16_t level, bool found, double response,
                                           char flag, int32_t row, bool average, const DH_QUANT_BLOCK* block,
                                           double earlierShare = 0);

// Appends a response to the level (with average set, point 0 becomes the
// mean of all replicates so far;
// the oldest point dropped when the level is full) and returns the index
// of the point it went to, -1 when it could not be placed.
int16_t AppendCalPoint(STRUCT_DH_COMPOUND* compound, int16_t level, double response, bool replaceLast, bool average);

// Whether a calibration-log row's stored path names the run called name:
// their file names, without case, in the workstation's code page. Rows
// written before names were kept in the code page hold them in UTF-8 and
// are read as such.
bool NamesTheRun(const char* storedPath, const char* name);

// The calibration-log row of a sample in a file's copy of the log (tag):
// the last row with its key whose path names the run called name; -1
// without one (or without a log), -2 when the log may hold it and could
// not be read.
int32_t CalibrationLogRow(const char* dataFile, const char* name, uint16_t id, uint16_t address, const char* tag,
                          int32_t key);

}  // namespace quant
