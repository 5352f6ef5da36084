// The configurable results table: the column catalogue, the columns a
// report format chooses split into blocks that fit the line, one row per
// result step with its check, qualifier and match lines, then the group
// summary or the totals and the legend of codes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/preference_records.h"
#include "common/report_fields.h"
#include "common/report_records.h"
#include "common/result_codes.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "quorna/ms_lists.h"
#include "quorna/quorna.h"
#include "reportmakers/criteria_tables.h"
#include "reportmakers/result_tables.h"
#include "reportmakers/report_format.h"
#include "reportmakers/results_header.h"
#include "reportmakers/table_cells.h"
#include "reportpages/report_output.h"
#include "spectra/library_entry_texts.h"

namespace kelt::reports {

namespace {

// Each entry is id, width, use, and the two heading lines. MakeColumnLayout reads use as follows:
// 0 shows in both tables, 1 only in the target table, 2 only in the unidentified table. Lookup is
// by id, so entry order matters only to callers of ReportColumnCatalogue.
constexpr ReportColumn kCatalogue[] = {
    {1, 6, 1, "Cmpd.", "Number"},
    {2, 9, 0, "RT", "(min)"},
    {3, 42, 0, "", "Peak Name"},
    {4, 7, 0, "", "Status"},
    {5, 13, 0, "", "Quan Ions"},
    {6, 9, 0, "", "Area"},
    {7, 9, 0, "", "Height"},
    {8, 12, 0, "", "Amount/RF"},
    {12, 8, 1, "  RT", "(min)"},
    {13, 13, 0, "CAS", "Number"},
    {14, 13, 0, "", "Channels"},
    {15, 11, 0, "Amount/RF", "Units"},
    {16, 5, 0, "Base.", "Code"},
    {17, 32, 1, "Calibration", "Equation"},
    {18, 42, 0, "IS", "Peak Name"},
    {19, 13, 0, "Result", "Type"},
    {20, 12, 0, "Peak", "Type"},
    {21, 22, 1, "Group", "Name"},
    {23, 24, 0, "Calculation", "Date"},
    {24, 24, 1, "Calibration", "Date"},
    {25, 10, 0, "Search", "Type"},
    {26, 8, 0, "Scan", "Number"},
    {27, 10, 1, "RRT", "(min)"},
    {28, 8, 0, "IS RT", "(min)"},
    {29, 8, 1, "Expected", "RT (min)"},
    {30, 9, 0, "IS", "Area"},
    {31, 9, 0, "IS", "Height"},
    {32, 12, 0, "IS", "Amount"},
    {33, 9, 0, "Peak", "Width"},
    {34, 10, 0, "Ion Time", "(uSec)"},
    {35, 7, 0, "", "Error"},
    {36, 7, 0, "Thresh-", "old"},
    {37, 7, 0, "Match", "Type"},
    {38, 6, 0, "Match", "Result"},
    {39, 22, 2, "Match 1", "Library"},
    {40, 8, 2, "Match 1", "Entry #"},
    {41, 6, 0, "S/N", "Ratio"},
    {42, 8, 1, "Peak", "Reject"},
    {44, 10, 1, "Amount", "Reject"},
    {45, 12, 1, "Corr.", "Coef."},
    {46, 80, 1, "", "Qual. Ion Ratio"},
    {48, 5, 1, "Slope", "Sens."},
    {50, 7, 1, "Tangent", "Percent"},
    {51, 22, 2, "Match 2", "Library"},
    {52, 8, 2, "Match 2", "Entry #"},
    {53, 22, 2, "Match 3", "Library"},
    {54, 8, 2, "Match 3", "Entry #"},
    {55, 12, 0, "", "RF Used"},
    {56, 6, 0, "Result", "Index"},
    {57, 6, 2, "Peak", "Number"},
    {58, 17, 1, "RT", "Window"},
    {59, 10, 1, "Peak Width", "Method"},
    {60, 22, 1, "Cali Curve", "Calculations"},
    {9, 6, 0, "F.", "Match"},
    {10, 6, 0, "R.", "Match"},
    {11, 6, 2, "", "Prob."},
    {61, 6, 2, "", "InLib"},
    {22, 42, 2, "Match 2", "Name"},
    {43, 42, 2, "Match 3", "Name"},
    {62, 6, 0, "IS", "Cmpd."},
    {63, 20, 0, "User", "Trace 2"},
    {64, 20, 0, "User", "Trace 3"},
    {65, 20, 0, "User", "Trace 4"},
    {66, 20, 0, "User", "Trace 5"},
    {67, 20, 0, "User", "Trace 6"},
    {68, 20, 0, "User", "Trace 7"},
    {69, 20, 0, "User", "Trace 8"},
    {70, 20, 0, "User", "Trace 9"},
    {71, 20, 0, "User", "Trace 10"},
    {72, 20, 0, "User", "Trace 11"},
    {73, 20, 0, "User", "Trace 12"},
    {74, 20, 0, "User", "Trace 13"},
    {75, 20, 0, "User", "Trace 14"},
    {76, 20, 0, "User", "Trace 15"},
    {77, 20, 0, "User", "Trace 16"},
    {78, 20, 0, "User", "Trace 17"},
    {79, 20, 0, "User", "Trace 18"},
    {80, 20, 0, "User", "Trace 19"},
    {81, 20, 0, "User", "Trace 20"},
    {82, 27, 1, "RRT %", "Deviation"},
    {83, 16, 1, "S/N", "Reject"},
};
// Ids 1 to 83 without 47 and 49 give 81 entries; adding or removing a column must change this
// count as well.
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == 81);

// Gives the match level of an id: 1 for the peak name and match 1 library/entry, 2 and 3 for the
// later hits' name, library and entry. It returns false for the name (3) even though its level is
// 1, so the name survives as a column when no library search is on.
bool IsMatchId(uint16_t id, int* level) {
  switch (id) {
    case 3: case 39: case 40: *level = 1; return id != 3;
    case 22: case 51: case 52: *level = 2; return true;
    case 43: case 53: case 54: *level = 3; return true;
    default: *level = 0; return false;
  }
}

}  // namespace

// count may be null when the caller only wants the array.
const ReportColumn* ReportColumnCatalogue(size_t* count) {
  if (count) *count = sizeof kCatalogue / sizeof kCatalogue[0];
  return kCatalogue;
}

// Linear search over the catalogue; unknown ids such as 47 give nullptr, and callers skip or blank
// those columns.
const ReportColumn* FindReportColumn(uint16_t id) {
  for (const ReportColumn& c : kCatalogue)
    if (c.id == id) return &c;
  return nullptr;
}

// Turns a stored column set into the columns this table shows, with their widths, the extra line
// flags and the blocks that fit the line. A null set gives an empty layout. The limit is the page
// width on pages and -1 for a text file.
ColumnLayout MakeColumnLayout(const void* columnSet, bool targets, bool librarySearch, bool scientificNotation,
                              bool userTraceIonTime, int left, int limit) {
  ColumnLayout l;
  if (!columnSet) return l;
  DH_REPORT_COLUMN_SET set;
  // Copied out of the raw bytes so the caller's buffer needs no alignment.
  std::memcpy(&set, columnSet, sizeof set);
  const uint16_t wide = set.wide;
  static_assert(sizeof set.ids / sizeof set.ids[0] == ColumnLayout::kMaxColumns);
  // A stored count above the array size is cut to it, so a damaged count never reads past ids.
  const int stored = std::min<int>(set.count, ColumnLayout::kMaxColumns);
  for (int i = 0; i < stored; ++i) {
    const uint16_t id = set.ids[i];
    // Ids 82 and 83 are not columns. They ask for the RRT and S/N check lines under each target
    // row, so in the unidentified table they leave the flags false.
    if (id == 82) {
      l.rrtLine = targets || l.rrtLine;
      continue;
    }
    if (id == 83) {
      l.snLine = targets || l.snLine;
      continue;
    }
    const ReportColumn* c = FindReportColumn(id);
    if (!c) continue;
    int level = 0;
    if (targets) {
      // In the target table, columns meant only for unidentified peaks are dropped.
      if (c->use == 2) continue;
    } else {
      // With the library search of unknowns on, the match columns, the name
      // among them, become match lines under each peak; without it the name
      // stays a column and the other match columns go.
      const bool matchId = IsMatchId(id, &level);
      if (librarySearch && level > 0) {
        l.matchLevel = std::max(l.matchLevel, level);
        continue;
      }
      // Without the library search, only the peak name (for which IsMatchId returns false) stays
      // among the match ids.
      if (matchId) continue;
      if (c->use == 1) continue;
    }
    uint16_t width = c->width;
    // Fixed notation needs more room: area grows from 9 to 14 characters and amount from 12 to 17.
    if (!scientificNotation && (id == 6 || id == 7 || id == 8)) width = uint16_t(width + 5);
    // Column 34 keeps its narrow width only while the first user trace is an ion time; any other
    // trace gets 20 characters.
    if (id == 34 && !userTraceIonTime) width = 20;
    l.ids[l.count] = id;
    l.widths[l.count] = width;
    ++l.count;
  }
  // Blocks: a column that would pass the right limit begins the next block,
  // indented by 5. The limit never passes the line.
  int right = left + (wide ? 138 : 78);
  if (limit >= 0) right = std::min(right, limit);
  int position = left;
  for (int i = 0; i < l.count; ++i) {
    // Column 46 takes no width, so it never pushes a column into a new block.
    const int width = l.ids[i] == 46 ? 0 : l.widths[i];
    // A new block starts only when the current one already holds a column, so a column wider than
    // the line still gets a block of its own. Example with left 0 and right 78: widths 6, 9, 42, 7
    // and 13 end at 77, so an area column of 14 would reach 91 and begins block 1 at 5.
    if (l.blocks == 0 || (position + width > right && l.blockCount[l.blocks - 1] > 0)) {
      // Once every block is used, the remaining columns are dropped by cutting count here.
      if (l.blocks == ColumnLayout::kMaxBlocks) {
        l.count = i;
        break;
      }
      l.blockFirst[l.blocks] = i;
      l.blockCount[l.blocks] = 0;
      position = l.blocks == 0 ? left : left + 5;
      ++l.blocks;
    }
    ++l.blockCount[l.blocks - 1];
    position += width;
  }
  return l;
}

}  // namespace kelt::reports

namespace {

namespace r = kelt::reports;
using namespace kelt::reports::cells;

// The step's status also serves as its result kind for the kind mask and the hit reads.
int32_t Status(const void* step) { return r::FieldAt<int32_t>(step, r::step::kStatus); }
// Any set bit marks the step as flagged: the status column gets an "X " prefix and the error
// column shows its flags.
uint32_t Codes(const void* step) { return r::FieldAt<uint32_t>(step, r::step::kResultCodes); }

constexpr uint32_t kQualifierRecordSize = QUALIFIER_RECORD_SIZE;
// Byte offsets into the raw step record, for the fields that the shared step offsets do not name.
constexpr uint32_t kStepTimeStamp = offsetof(STRUCT_RESULT_STEP, timeStamp), kStepCalibrationTime = offsetof(STRUCT_RESULT_STEP, calibrationTimeStamp),
                   kStepScan = offsetof(STRUCT_RESULT_STEP, peakScan), kStepStandardTime = offsetof(STRUCT_RESULT_STEP, standardRetentionTime);
constexpr uint32_t kStepStandardArea = offsetof(STRUCT_RESULT_STEP, standardArea), kStepStandardHeight = offsetof(STRUCT_RESULT_STEP, standardHeight),
                   kStepStandardAmount = offsetof(STRUCT_RESULT_STEP, standardAmount);
constexpr uint32_t kStepGroup = offsetof(STRUCT_RESULT_STEP, groupName),
                   kStepUserTraces = offsetof(STRUCT_RESULT_STEP, scanExtra), kStepSearchStatus = offsetof(STRUCT_RESULT_STEP, searchType);

// Gives an empty string when the stamp cannot be formatted, so the cell stays blank rather than
// showing a half date.
std::string DateText(int32_t stamp) {
  char date[64] = {}, time[64] = {};
  const time32_t t = stamp;
  if (!KELT_FormatDateTimeFromLong(&t, date, time)) return {};
  return Fmt("%s %s", date, time);
}

// Bytes are cast to unsigned char before tolower, because a negative char would be undefined
// behaviour.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What one call reads once.
struct Context {
  // Read once per table: table holds the global parameter table and header holds the results
  // header, both as raw bytes.
  STRUCT_WORK_FILE* workFile = nullptr;
  std::vector<uint8_t> table = std::vector<uint8_t>(r::kGlobalTableSize);
  std::vector<uint8_t> header = std::vector<uint8_t>(r::kResultsHeaderSize);
  bool targets = false;
  int16_t amountFormat = 2;
  // Number of user traces with values, from 0 to 20. traceCount 0 turns every trace cell into
  // "N/A".
  int traceCount = 0;
  // True when the first trace label is an ion time, so column 34 prints it as whole microseconds.
  bool ionTime = false;
  // Number of target-compound steps; the unidentified steps follow them, and this count also
  // rebases the peak numbers.
  int targetSteps = 0;
  std::string TraceLabel(int i) const { return kelt::reports::cells::TraceLabel(header.data(), i); }
};

// The records of one row.
struct RowRecords {
  // One set of buffers serves every row. The have flags say which of them hold the current row's
  // record, because old bytes stay behind in them.
  std::vector<uint8_t> step = std::vector<uint8_t>(r::kResultStepSize);
  std::vector<uint8_t> standard = std::vector<uint8_t>(r::kResultStepSize);
  std::vector<uint8_t> qualifier = std::vector<uint8_t>(kQualifierRecordSize);
  std::vector<uint8_t> compound = std::vector<uint8_t>(r::kCompoundRecordSize);
  bool haveStandard = false, haveQualifier = false, haveCompound = false;
  int index = 0;
};

struct Cell {
  std::string text;
  // Kind goes to Put with the text; Quoted is used for the text cells.
  Kind kind = Kind::Number;
};

Cell Quoted(std::string text) { return Cell{std::move(text), Kind::Quoted}; }

std::string Trace(const Context& c, const void* step, int index) {
  // Traces past the stored count or past 20 read as "N/A". Values are doubles 8 bytes apart from
  // scanExtra, so index 2 reads at kStepUserTraces + 16.
  if (index >= c.traceCount || index >= 20) return "N/A";
  return Num("%8.4f", r::FieldAt<double>(step, kStepUserTraces + 8 * uint32_t(index)));
}

// The cell of identifier id for one row; width is the column's width.
Cell CellOf(uint16_t id, int width, const Context& c, const RowRecords& row, STRUCT_RPT_LEGEND* legend) {
  // Builds the text of one cell, and adds status letters, peak types, error bits and match types
  // to the legend when those columns show. width matters only to the number formats, which use
  // width - 2 to leave a margin.
  const void* s = row.step.data();
  // comp is null for unidentified rows and for target rows whose compound could not be read; every
  // compound column checks it.
  const void* comp = row.haveCompound ? row.compound.data() : nullptr;
  const void* table = c.table.data();
  // A standard number of 1 or more means the step has an internal standard, which the IS RT, area,
  // height and amount cells need.
  const bool standard = r::FieldAt<int16_t>(s, r::step::kStandardNumber) >= 1;
  char text[kelt::reports::kCellTextSize] = {};
  switch (id) {
    case 1:
      // The stored index is zero based; the report counts compounds from 1.
      return {Fmt("%4d", r::FieldAt<int16_t>(s, r::step::kCompoundIndex) + 1)};
    case 2:
      return {Num("%7.3f", double(r::FieldAt<float>(s, r::step::kRetentionTime)))};
    case 3:
      return Quoted(Text(s, r::step::kName, r::step::kNameSize));
    case 4: {
      const std::string letters = Text(s, r::step::kResultLetters, r::step::kResultLettersSize);
      if (legend) RPTS_LegendAddStatusLetters(legend, s);
      // A step with any result-code bit set gets its letters behind "X ".
      return Quoted(Codes(s) ? "X " + letters : letters);
    }
    case 5: {
      STRUCT_MASS_LIST list;
      std::memcpy(&list, static_cast<const uint8_t*>(s) + r::step::kMassList, sizeof list);
      char ions[512] = {};
      // A list that cannot be formatted leaves an empty cell, and the last byte is forced to 0 so
      // the text always ends.
      if (!FormatMassListText(ions, &list, MassDecimals(c.workFile))) ions[0] = 0;
      ions[sizeof ions - 1] = 0;
      return Quoted(ions);
    }
    case 6:
      return {AreaOrHeight(width - 2, r::FieldAt<float>(s, r::step::kArea))};
    case 7:
      return {AreaOrHeight(width - 2, r::FieldAt<float>(s, r::step::kHeight))};
    case 8:
      return {Amount(width - 2, c.amountFormat, r::FieldAt<float>(s, r::step::kAmount),
                     Text(s, r::step::kUnits, r::step::kUnitsSize))};
    case 9:
      return {KELT_FormatSimilarity(s, text, 0)};
    case 10:
      return {KELT_FormatReverseSimilarity(s, text, 0)};
    case 11:
      return {KELT_FormatHitProbability(s, text, 0)};
    case 61:
      return {KELT_FormatInLibraryProbability(s, text, 0)};
    case 12:
      // Column 12 is the absolute RT deviation: actual 5.120 against expected 5.100 prints 0.020.
      return {Num("%.3f", std::fabs(double(r::FieldAt<float>(s, r::step::kRetentionTime)) -
                                          r::FieldAt<float>(s, r::step::kExpectedRT)))};
    case 13:
      FormatCASNumber(r::FieldAt<uint32_t>(s, r::step::kCasNumber), text);
      return Quoted(text);
    case 14: {
      STRUCT_CHAN_LIST list;
      std::memcpy(&list, static_cast<const uint8_t*>(s) + r::step::kChanList, sizeof list);
      char channels[256] = {};
      if (!FormatChanList(channels, &list)) channels[0] = 0;
      channels[sizeof channels - 1] = 0;
      return Quoted(channels);
    }
    case 15:
      return Quoted(Text(s, r::step::kUnits, r::step::kUnitsSize));
    case 16:
      return Quoted(SeparationCode_GetString(r::StepSeparationCode(c.header.data(), s)));
    case 17: {
      std::string k, x, x2, x3;
      // The pieces are joined from the highest power down, giving an equation such as
      // y=...x3...x2...x...k; no equation leaves an empty cell.
      if (comp && r::CalibEquation(comp, k, x, x2, x3)) return Quoted("y=" + x3 + x2 + x + k);
      return Quoted("");
    }
    case 18:
      // Shows the IS step's name only when that step was read for this row.
      return Quoted(row.haveStandard ? Text(row.standard.data(), r::step::kName, r::step::kNameSize) : "None");
    case 19:
      return Quoted(RPTS_FmtStatus(int16_t(Status(s)), text));
    case 20: {
      const int16_t bits = r::FieldAt<int16_t>(s, r::step::kPeakType);
      if (!bits) return Quoted("");
      if (legend) RPTS_LegendAddPeakTypes(legend, s);
      return Quoted(r::PeakType(bits, 1));
    }
    case 21:
      return Quoted(Text(s, kStepGroup, 41));
    case 23: {
      const int32_t stamp = r::FieldAt<int32_t>(s, kStepTimeStamp);
      return Quoted(stamp ? DateText(stamp) : "None");
    }
    case 24: {
      // The calibration date shows only for sample type 1, and only with a positive stamp.
      if (r::FieldAt<int16_t>(c.header.data(), r::header::kSampleType) != 1) return Quoted("");
      const int32_t stamp = r::FieldAt<int32_t>(s, kStepCalibrationTime);
      return Quoted(stamp > 0 ? DateText(stamp) : "");
    }
    case 25:
      return Quoted(r::SearchType(s, table, false));
    case 26: {
      const int32_t scan = r::FieldAt<int32_t>(s, kStepScan);
      // A scan of -1 means no scan is stored for the peak.
      return {scan == -1 ? "N/A" : Fmt("%6ld", long(scan))};
    }
    case 27: {
      const double rrt = r::FieldAt<float>(s, r::step::kRelativeRT);
      // Zero or a negative RRT prints "None".
      return {rrt > 0 ? Num("%8.3f", rrt) : "None"};
    }
    case 28:
      return {standard ? Num("%6.3f", double(r::FieldAt<float>(s, kStepStandardTime))) : "None"};
    case 29:
      return {Num("%6.3f", double(r::FieldAt<float>(s, r::step::kExpectedRT)))};
    case 30:
      return {standard ? AreaOrHeight(width - 2, r::FieldAt<float>(s, kStepStandardArea)) : "None"};
    case 31:
      return {standard ? AreaOrHeight(width - 2, r::FieldAt<float>(s, kStepStandardHeight)) : "None"};
    case 32:
      return {standard ? Amount(width - 2, c.amountFormat, r::FieldAt<float>(s, kStepStandardAmount), "") : "None"};
    case 33: {
      const double w = r::FieldAt<float>(s, r::step::kWidth);
      // A width that is nearly zero is treated as not measured.
      return {KELT_IsNearlyEqual(w, 0.0) ? "N/A" : Num("%5.1f", w) + " sec"};
    }
    case 34:
      // Column 34 shows the first trace. With an ion-time label the value becomes whole
      // microseconds; otherwise it uses the general 8.4 format.
      if (c.traceCount <= 0) return {"N/A"};
      if (c.ionTime) return {Fmt("%5ld", long(r::FieldAt<double>(s, kStepUserTraces)))};
      return {Trace(c, s, 0)};
    case 35: {
      // The error cell is blank when no code is set, and "None" when codes are set but no flag
      // text results.
      if (!Codes(s)) return Quoted("");
      if (legend) RPTS_LegendAddErrorBits(legend, s);
      const std::string flags = Trimmed(r::ErrorFlags(s));
      return Quoted(flags.empty() ? "None" : flags);
    }
    case 36:
      return {KELT_FormatFitThreshold(s, text, 0)};
    case 37:
      if (legend) RPTS_LegendAddMatchType(legend, s, table);
      return Quoted(r::MatchType(s, table, false));
    case 38:
      return {KELT_FormatMatchValue(s, text, 0)};
    case 41: {
      const double sn = r::FieldAt<float>(s, r::step::kSignalToNoise);
      // A zero S/N counts as not measured.
      return {sn == 0 ? "N/A" : kelt::numbers::FormatUngroupedNumber("%4.0f", sn)};
    }
    case 42:
      // The rejection limits come from the method compound, so they show only in the target table
      // and only when the compound was read.
      if (!c.targets || !comp) return {""};
      return {AreaOrHeight(width - 2, double(r::CompoundOf(comp).peakSizeReject))};
    case 44:
      if (!c.targets || !comp) return {""};
      return {Num("%.3f", double(r::CompoundOf(comp).reportThreshold))};
    case 48:
      if (!comp) return {""};
      return {Local(Fmt("%d", int(r::CompoundOf(comp).slopeSensitivity)))};
    case 50:
      if (!comp) return {""};
      return {Local(Fmt("%d", int(r::CompoundOf(comp).tangentPercent))) + "%"};
    case 55:
      if (c.targets) return Quoted("");
      return Quoted(r::RfUsed(table, s, true));
    case 56:
      // The result index counts all steps from 1.
      return {Fmt("%4d", row.index + 1)};
    case 57:
      // The peak number rebases on the target steps: step index 12 after 10 target steps prints 3.
      return {Fmt("%4d", row.index + 1 - c.targetSteps)};
    case 58:
      if (!comp) return Quoted("");
      return Quoted(Num("%.3f", double(r::FieldAt<float>(s, r::step::kExpectedRT))) + " +/- " +
                    Num("%.3f", r::SearchWindowOf(r::CompoundOf(comp))));
    case 59:
      if (!comp) return Quoted("");
      return Quoted(Num("%.1f", r::CompoundOf(comp).peakWidth / 10.0) + " sec");
    case 60:
      if (!comp) return Quoted("");
      return Quoted(r::CalibFitType(comp));
    case 62:
      if (!row.haveStandard) return {"None"};
      return {Fmt("%4d", r::FieldAt<int16_t>(row.standard.data(), r::step::kCompoundIndex) + 1)};
    default:
      // Ids 63 to 81 read traces 1 to 19, with 63 as "User Trace 2", since trace 0 belongs to
      // column 34.
      if (id >= 63 && id <= 81) return {Trace(c, s, id - 62)};
      return {""};  // 45 (no coefficient is kept) and 46
  }
}

// A quantitation-ion list cut into pieces of at most 13 characters, each
// ending before the last sign found; the cut stops when none is found.
std::vector<std::string> IonPieces(const std::string& text) {
  // Example: a 20-character list with signs at positions 5 and 11 is cut at 11; the 9 characters
  // left need no cut. Position 0 is never tested, so a rest that starts with the sign just cut
  // always gives a non-empty piece and the loop moves on.
  std::vector<std::string> pieces;
  std::string rest = text;
  while (rest.size() > 13) {
    size_t cut = std::string::npos;
    for (size_t p = 13; p >= 1; --p)
      if (rest[p] == '+' || rest[p] == '-') {
        cut = p;
        break;
      }
    if (cut == std::string::npos) break;
    pieces.push_back(rest.substr(0, cut));
    rest = rest.substr(cut);
  }
  pieces.push_back(rest);
  return pieces;
}

// The two title lines of a column as the headings show them.
void Titles(const Context& c, uint16_t id, int width, std::string* t1, std::string* t2) {
  // Unknown ids get empty titles instead of failing.
  const r::ReportColumn* col = r::FindReportColumn(id);
  *t1 = col ? col->title1 : "";
  *t2 = col ? col->title2 : "";
  // Trace columns take their titles from the stored trace label, split at the first "(": "Pressure
  // (psi)" gives "Pressure " over "(psi)", the unit cut to the column width. A label without "("
  // leaves the second line empty.
  if ((id == 34 || (id >= 63 && id <= 81)) && c.traceCount > 0) {
    const int index = id == 34 ? 0 : id - 62;
    const std::string label = index < 20 ? c.TraceLabel(index) : std::string();
    if (!label.empty()) {
      const size_t open = label.find('(');
      *t1 = label.substr(0, open);
      *t2 = open == std::string::npos ? std::string() : label.substr(open, size_t(std::max(width, 0)));
    }
  }
  // In a calibration sample's target table the amount column reads "Amount" over the basis that
  // the calculation type names.
  if (id == 8 && c.targets && r::FieldAt<int16_t>(c.header.data(), r::header::kSampleType) == 1) {
    *t1 = "Amount";
    *t2 = r::AmountBasis(r::FieldAt<int16_t>(c.header.data(), r::header::kCalculationType));
  }
}

// Gives the one-field title a text file uses, e.g. "Cmpd. Number". The threshold and trace columns
// keep their whole names instead of the two split lines.
std::string TextTitle(const Context& c, uint16_t id, int width) {
  std::string t1, t2;
  Titles(c, id, width, &t1, &t2);
  if (id == 36) return "Threshold";
  if (id == 34 || (id >= 63 && id <= 81)) {
    const int index = id == 34 ? 0 : id - 62;
    if (c.traceCount > 0 && !c.TraceLabel(index).empty()) return c.TraceLabel(index);
  }
  if (t1.empty()) return t2;
  if (t2.empty()) return t1;
  return t1 + " " + t2;
}

// One compound row of a group, kept for the group summary.
struct GroupEntry {
  std::string name;
  double area, height, amount;
  std::string units;
};

// Holds the output and layout of one table. pages is false when the output is a separated text
// file: rows then become single records, blocks do not advance the line, and empty fields hold the
// place of lines not written.
struct Table {
  CReportOutput* out = nullptr;
  Context c;
  r::ColumnLayout layout;
  int left = 0, right = 0;
  bool pages = true;
  // Set from the global parameters; they decide whether the RRT and S/N lines show their specified
  // values and pass or fail.
  bool rrtCheck = false, snCheck = false;

  // Matches the indent of 5 that MakeColumnLayout gave the later blocks.
  int BlockStart(int b) const { return b == 0 ? left : left + 5; }

  // On pages each block gets a line of first titles and then a line with the second titles and
  // their rules, gathered in second because both share positions. The section title is written
  // only with the first row, while the headings themselves repeat after every page break.
  void Headings(int rows, bool firstTime, const char* title) {
    if (firstTime) RPTS_WriteSectionTitle(out, uint16_t(left), 1, title);
    if (!pages) {
      TextHeadings(rows);
      return;
    }
    out->SelectFixedFont();
    for (int b = 0; b < layout.blocks && out->Ok; ++b) {
      int position = BlockStart(b);
      std::vector<std::pair<int, std::string>> second;
      for (int k = 0; k < layout.blockCount[b]; ++k) {
        const int i = layout.blockFirst[b] + k;
        const uint16_t id = layout.ids[i];
        const int width = id == 46 ? 0 : layout.widths[i];
        std::string t1, t2;
        Titles(c, id, width, &t1, &t2);
        if (id == 12) {
          // The RT deviation title moves 2 characters right to make room for the delta mark drawn
          // at the column's start.
          Put(out, position + 2, Trimmed(t1));
          RPTS_DrawDeltaMark(out, int16_t(position), out->Line);
        } else {
          Put(out, position, t1);
        }
        second.push_back({position, t2});
        // The rule is one character short of the width, so neighbouring columns stay apart.
        if (width > 1) second.push_back({position, std::string(size_t(width - 1), '_')});
        position += width;
      }
      out->NextLine();
      for (const auto& [at, text] : second) Put(out, at, text);
      out->NextLine();
    }
    // Target tables with check or qualifier lines get sub-headings whose offsets match where those
    // lines write. Unidentified tables get the match-line sub-headings instead.
    if (c.targets && (layout.rrtLine || layout.snLine || QualifierLinesOn)) {
      static const std::pair<const char*, int> kSub[] = {{"Ion", 0},        {"Actual RT", 6}, {"Actual", 18},
                                                         {"Specified", 26}, {"Range", 38},    {"Abundance", 48},
                                                         {"Status", 58}};
      Underlined(left + 5, "Type");
      for (const auto& [text, at] : kSub) Underlined(left + 11 + at, text);
      out->NextLine();
    }
    if (!c.targets && layout.matchLevel > 0) {
      static const std::pair<const char*, int> kSub[] = {{"Match", 0},   {"Result", 6},   {"Type", 12},
                                                         {"Library", 17}, {"Entry #", 27}, {"Name", 37}};
      for (const auto& [text, at] : kSub) Underlined(left + 5 + at, text);
      out->NextLine();
    }
  }

  // Writes the text and a rule of the same length at the same position.
  void Underlined(int at, const char* text) {
    Put(out, at, text);
    Put(out, at, std::string(std::strlen(text), '_'));
  }

  // Writes the one heading record of a text file: "Peaks: N(" and then one field per value the
  // rows write. Qualifier lines add 8 fields for each of 5 ions and each match level adds 6; these
  // counts must match the empty fields the line writers put in their place.
  void TextHeadings(int rows) {
    Put(out, 0, Fmt("Peaks: %d(", rows), Kind::Number);
    for (int i = 0; i < layout.count; ++i)
      if (layout.ids[i] != 46) Put(out, 0, TextTitle(c, layout.ids[i], layout.widths[i]), Kind::Quoted);
    if (c.targets && layout.rrtLine) {
      Put(out, 0, "RRT Actual", Kind::Quoted);
      if (rrtCheck)
        for (const char* t : {"RRT Specified", "RRT +/- Tolerance", "RRT Status"}) Put(out, 0, t, Kind::Quoted);
    }
    if (c.targets && layout.snLine) {
      Put(out, 0, "S/N Actual", Kind::Quoted);
      if (snCheck)
        for (const char* t : {"S/N Specified", "S/N Status"}) Put(out, 0, t, Kind::Quoted);
    }
    if (c.targets && QualifierLinesOn)
      for (int ion = 1; ion <= 5; ++ion) {
        Put(out, 0, Fmt("%s %d", "Ion", ion), Kind::Quoted);
        for (const char* t : {"Actual RT", "Actual", "Specified", "From Range", "To Range", "Abundance", "Status"})
          Put(out, 0, t, Kind::Quoted);
      }
    for (int m = 0; !c.targets && m < layout.matchLevel; ++m)
      for (const char* t : {"Match", "Result", "Type", "Library", "Entry #", "Name"}) Put(out, 0, t, Kind::Quoted);
    Put(out, 0, ")", Kind::Number);
    out->NextLine();
  }

  // Only ever true in the target table.
  bool QualifierLinesOn = false;
  // Running sums of the printed area, height and amount cells, for the totals of an unidentified table.
  double sums[3] = {0, 0, 0};
  // Indexed by column id minus 6: area 0, height 1, amount 2. A slot with no printed cell gets no
  // total.
  int printed[3] = {0, 0, 0};
  CommonUnits units;

  const void* GlobalTable() const { return c.table.data(); }

  // The cells of one row, block by block; an ion list on pages may take several lines.
  void WriteCells(const void* s, const std::vector<Cell>& cells, const std::vector<std::string>& ionPieces,
                  int ionsColumn) {
    // On pages a row's blocks go on successive lines. The ion pieces go under one another by
    // moving Line down and back, and the block then advances by its tallest column.
    const r::ColumnLayout& l = layout;
    if (pages) out->SelectFixedFont();
    for (int b = 0; b < l.blocks; ++b) {
      int position = BlockStart(b);
      int tallest = 1;
      for (int k = 0; k < l.blockCount[b]; ++k) {
        const int i = l.blockFirst[b] + k;
        const uint16_t id = l.ids[i];
        const int width = id == 46 ? 0 : l.widths[i];
        if (id != 46) {
          const Cell& cell = cells[size_t(i)];
          if (i == ionsColumn && pages) {
            for (size_t p = 0; p < ionPieces.size(); ++p) {
              out->Line = int16_t(out->Line + int(p));
              Put(out, position, ionPieces[p]);
              out->Line = int16_t(out->Line - int(p));
            }
            tallest = std::max(tallest, int(ionPieces.size()));
          } else {
            Put(out, position, cell.text, cell.kind);
          }
          // Only cells that printed something count towards the totals.
          if ((id == 6 || id == 7 || id == 8) && !cell.text.empty()) Count(s, id);
        }
        position += width;
      }
      if (pages) out->Line = int16_t(out->Line + tallest);
    }
  }

  // Area and height are always summed. An amount counts as printed but is summed, with its units,
  // only when it is positive, so zero and negative amounts do not pull the total down.
  void Count(const void* s, uint16_t id) {
    const int slot = id - 6;
    const double v = r::FieldAt<float>(s, id == 6 ? r::step::kArea : id == 7 ? r::step::kHeight : r::step::kAmount);
    ++printed[slot];
    if (id != 8) sums[slot] += v;
    else if (v > 0) {
      sums[slot] += v;
      units.Add(Text(s, r::step::kUnits, r::step::kUnitsSize));
    }
  }

  // The relative-retention-time and signal-to-noise check lines of a compound row.
  void WriteCheckLines(const RowRecords& row) {
    const void* s = row.step.data();
    const int sub = left + 5;
    // On pages the line shows when the check is on; a text file keeps its
    // actual value column whenever the line is asked for.
    if (c.targets && layout.rrtLine && (rrtCheck || !pages)) {
      const double actual = r::FieldAt<float>(s, r::step::kRelativeRT);
      const double specified = r::FieldAt<float>(s, r::step::kExpectedRRT);
      const int32_t tolerance = r::GlobalOf(GlobalTable()).rrtTolerance;
      if (pages) Put(out, sub, "RRT");
      Put(out, left + 29, Num("%6.3f", actual), Kind::Number);
      if (rrtCheck && tolerance > 0 && specified > 0) {
        // The tolerance is stored in thousandths: 25 around a specified 1.200 gives 1.175 - 1.225.
        const double low = specified - tolerance / 1000.0, high = specified + tolerance / 1000.0;
        Put(out, left + 37, Num("%7.3f", specified), Kind::Number);
        if (pages)
          Put(out, left + 47, Fmt("%s - %s", Num("%6.3f", low).c_str(), Num("%6.3f", high).c_str()));
        else
          Put(out, 0, Num("%.3f", tolerance / 1000.0), Kind::Number);
        Put(out, left + 69, kelt::numbers::WithinLimits(actual, low, high) ? "Pass" : "Fail", Kind::Quoted);
      } else if (!pages && rrtCheck) {
        // Three empty fields stand for specified, tolerance and status, as in the text heading,
        // when the check has nothing to compare.
        for (int k = 0; k < 3; ++k) Put(out, 0, "", Kind::Quoted);
      }
      if (pages) out->NextLine();
    }
    if (c.targets && layout.snLine) {
      const double sn = r::FieldAt<float>(s, r::step::kSignalToNoise);
      if (pages) Put(out, sub, "S/N");
      // A zero S/N prints "---" rather than 0.
      Put(out, left + 29, KELT_IsNearlyEqual(sn, 0.0) ? "---" : kelt::numbers::FormatUngroupedNumber("%.0f", sn), Kind::Number);
      if (snCheck) {
        // Without a compound record the minimum is 0.
        const int16_t minimum = row.haveCompound
                                    ? r::CompoundOf(row.compound.data()).signalToNoiseThreshold
                                    : int16_t(0);
        Put(out, left + 37, Fmt("%3d", minimum), Kind::Number);
        Put(out, left + 69, kelt::numbers::WithinLimits(sn, minimum, HUGE_VAL) ? "Pass" : "Fail", Kind::Quoted);
      }
      if (pages) out->NextLine();
    }
  }

  // False when the page has no room left for them (the table stops there).
  bool WriteQualifierLines(const RowRecords& row, int qualifierIons) {
    if (!QualifierLinesOn) return true;
    if (row.haveQualifier) {
      bool page = false;
      // Asks for the heading line plus one line per ion; false ends the table.
      if (pages && !Room(out, 1 + qualifierIons, &page)) return false;
      RPTS_WriteQualifierLines(out, c.workFile, row.step.data(), row.qualifier.data(), row.compound.data(), 0, 0,
                               int16_t(left + 11));
    } else if (!pages) {
      // Forty empty fields, 8 for each of 5 ions, keep a text row aligned when it has no qualifier
      // record.
      for (int k = 0; k < 40; ++k) Put(out, 0, "", Kind::Quoted);
    }
    return true;
  }

  // Match lines of a searched peak: hit 1 from the step, hits 2 and 3 from their records.
  // False when the page has no room left for them.
  bool WriteMatchLines(const void* s, void* const hits[2], int matches) {
    // Writes nothing in target tables or when no match column was moved to lines.
    if (c.targets || layout.matchLevel <= 0) return true;
    const void* table = GlobalTable();
    bool page = false;
    if (pages && matches > 0 && !Room(out, 1 + matches, &page)) return false;
    const std::string type = r::MatchType(s, table, false);
    // A nonzero search status or a match type reading "no search" in any case turns every value
    // into "N/A".
    const bool noSearch = r::FieldAt<uint16_t>(s, kStepSearchStatus) != 0 || Lower(type) == "no search";
    for (int k = 1; k <= layout.matchLevel; ++k) {
      // Levels beyond the hits found write nothing on pages; a text file gets 6 empty fields, one
      // for each match heading field.
      if (k > matches) {
        if (!pages)
          for (int e = 0; e < 6; ++e) Put(out, 0, "", Kind::Quoted);
        continue;
      }
      const int at = left;
      Put(out, at + 7, Fmt("%d", k), Kind::Number);
      const float value = k == 1 ? r::FieldAt<float>(s, r::step::kMatchValue) : r::FieldAt<float>(hits[k - 2], offsetof(STRUCT_TIC_HIT, matchValue));
      // A stored -1 means no value and prints "----".
      Put(out, at + 11, noSearch ? "N/A" : value == -1.0f ? "----" : Num("%4.0f", value), Kind::Number);
      Put(out, at + 17, type, Kind::Quoted);
      // Hit 1 has an entry only when its library index is not -1. Hits 2 and 3 come from records
      // that were read, so they always have one.
      const bool entry = k == 1 ? r::FieldAt<int16_t>(s, r::step::kLibraryIndex) != -1 : true;
      if (entry) {
        const int32_t number = k == 1 ? r::FieldAt<int32_t>(s, r::step::kFirstHitEntry)
                                      : r::FieldAt<int32_t>(hits[k - 2], offsetof(STRUCT_TIC_HIT, entryNumber));
        const std::string entryText = Fmt("%6d", number);
        // On a page the name runs at most to the blank before the entry
        // number's first digit; a shortened name shows where it was cut.
        const size_t entryLead = std::min<size_t>(entryText.find_first_not_of(' '), 6);
        const uint16_t libraryWidth = pages ? uint16_t(std::min<size_t>(20, 10 + entryLead - 1)) : 20;
        char library[kelt::reports::kCellTextSize] = {};
        std::string name;
        if (k == 1) {
          std::snprintf(library, sizeof library, "%s",
                        r::LibraryName(table, r::FieldAt<int16_t>(s, r::step::kLibraryIndex), libraryWidth).c_str());
          name = Text(s, r::step::kName, r::step::kNameSize);
        } else {
          RPTS_FmtHitLibraryName(hits[k - 2], library, libraryWidth);
          name = Text(hits[k - 2], offsetof(STRUCT_TIC_HIT, compoundName), sizeof(STRUCT_TIC_HIT::compoundName));
        }
        // A separated file takes the hit's name whole; a page ends it at the line.
        const int room = std::max(0, right - (left + 42));
        Put(out, at + 22, library, Kind::Quoted);
        Put(out, at + 32, entryText, Kind::Number);
        Put(out, at + 42, pages ? name.substr(0, size_t(room)) : name, Kind::Quoted);
      } else if (!pages) {
        // Three empty fields stand for library, entry number and name.
        for (int e = 0; e < 3; ++e) Put(out, 0, "", Kind::Quoted);
      }
      if (pages) out->NextLine();
    }
    return true;
  }

  // Sums of area, height and amount per group name, in the order the groups first appear.
  // On a page a sum column that would pass the line's end goes to a further
  // line of each group, so that no sum is cut.
  void WriteGroupSummary(const std::vector<GroupEntry>& groups) {
    // The groups are kept in the order they first appear, by comparing each name with the ones
    // already kept.
    const r::ColumnLayout& l = layout;
    std::vector<size_t> order;
    for (size_t g = 0; g < groups.size(); ++g) {
      bool seen = false;
      for (size_t o : order) seen = seen || groups[o].name == groups[g].name;
      if (!seen) order.push_back(g);
    }
    struct SumColumn {
      uint16_t id;
      int at, width, line;
      std::vector<std::string> cells;  // one per group, written 2 columns left of at
    };
    std::vector<SumColumn> columns;
    // The sum columns follow area, height, amount order whatever their order in the layout, and
    // only those the layout shows.
    for (uint16_t id : {uint16_t(6), uint16_t(7), uint16_t(8)})
      for (int i = 0; i < l.count; ++i)
        if (l.ids[i] == id) {
          columns.push_back({id, 0, l.widths[i], 0, {}});
          break;
        }
    for (size_t o : order) {
      double area = 0, height = 0, amount = 0;
      CommonUnits groupUnits;
      for (const GroupEntry& e : groups)
        if (e.name == groups[o].name) {
          area += e.area, height += e.height;
          if (e.amount > 0) {
            amount += e.amount;
            groupUnits.Add(e.units);
          }
        }
      for (SumColumn& sc : columns)
        sc.cells.push_back(sc.id == 8 ? Amount(12, c.amountFormat, amount, groupUnits.text) +
                                            (pages ? " " + groupUnits.text : "")
                                      : AreaOrHeight(10, sc.id == 6 ? area : height));
    }
    // The sums start 44 characters into the table, leaving room for the group names.
    const int first = left + 44;
    const int end = pages ? LineEnd(out, right) : 0;
    int at = first, lines = 1;
    for (SumColumn& sc : columns) {
      int room = sc.width;
      // A column takes its width or its longest cell less 2, because cells are written 2
      // characters left of their position.
      for (const std::string& cell : sc.cells) room = std::max(room, int(cell.size()) - 2);
      if (pages && at > first && at + room > end) {
        at = first;
        ++lines;
      }
      sc.at = at;
      sc.line = lines - 1;
      at += room + 5;
    }
    bool page = false;
    // The heading and every group need lines of their own; without room for all of them the
    // summary is left out.
    if (!Room(out, lines * (1 + int(order.size())), &page)) return;
    if (pages) out->SelectFixedFont();
    // The heading uses the second title line; the word "Group" and its rule go on the first line
    // only.
    for (int line = 0; line < lines && out->Ok; ++line) {
      if (line == 0) Put(out, left, "Group", Kind::Quoted);
      for (const SumColumn& sc : columns) {
        if (sc.line != line) continue;
        std::string t1, t2;
        Titles(c, sc.id, sc.width, &t1, &t2);
        Put(out, sc.at, t2, Kind::Quoted);
      }
      if (pages) {
        if (line == 0) Put(out, left, "_____");
        for (const SumColumn& sc : columns)
          if (sc.line == line) Put(out, sc.at, std::string(size_t(std::max(sc.width - 1, 0)), '_'));
      }
      out->NextLine();
    }
    for (size_t g = 0; g < order.size() && out->Ok; ++g) {
      for (int line = 0; line < lines; ++line) {
        if (line == 0) Put(out, left, groups[order[g]].name, Kind::Quoted);
        for (const SumColumn& sc : columns)
          if (sc.line == line) Put(out, std::max(0, sc.at - 2), sc.cells[g], Kind::Number);
        out->NextLine();
      }
    }
  }

  // Totals of an unidentified table: labelled lines, or on a one-block page a rule and the sums under their columns.
  void WriteTotals() {
    // Text files and pages with more than one block get one labelled line per printed sum. A
    // one-block page gets a rule and the sums under their own columns, with the titles repeated
    // when a page break comes first.
    const r::ColumnLayout& l = layout;
    const char* labels[3] = {"Area Total:", "Height Total:", "Amount Total:"};
    auto total = [&](int k, int width) {
      return k == 2 ? Amount(width, c.amountFormat, sums[2], units.text) + (pages ? " " + units.text : "")
                    : AreaOrHeight(width, sums[k]);
    };
    if (!pages || l.blocks > 1) {
      for (int k = 0; k < 3 && out->Ok; ++k) {
        if (!printed[k]) continue;
        bool page = false;
        if (!Room(out, 1, &page)) break;
        Put(out, left, labels[k], Kind::Quoted);
        Put(out, left + 20, total(k, 12), Kind::Number);
        out->NextLine();
      }
      return;
    }
    bool page = false;
    if (!Room(out, 2, &page)) return;
    std::vector<std::pair<int, int>> at;  // (position, slot)
    int position = left;
    for (int i = 0; i < l.count; ++i) {
      const uint16_t id = l.ids[i];
      // Only sums that had at least one printed cell get a place.
      if ((id == 6 || id == 7 || id == 8) && printed[id - 6]) at.push_back({position, id - 6});
      position += id == 46 ? 0 : l.widths[i];
    }
    auto widthOf = [&](int k) {
      int width = 0;
      for (int i = 0; i < l.count; ++i)
        if (l.ids[i] == 6 + k) width = l.widths[i];
      return width;
    };
    out->SelectFixedFont();
    if (page) {
      for (const auto& [p, k] : at) {
        std::string t1, t2;
        Titles(c, uint16_t(6 + k), l.widths[0], &t1, &t2);
        Put(out, p, t2);
      }
      out->NextLine();
    }
    for (const auto& [p, k] : at) Put(out, p, std::string(size_t(std::max(widthOf(k) - 1, 0)), '-'));
    out->NextLine();
    // The width leaves 2 characters of margin, but never drops below 1.
    for (const auto& [p, k] : at) Put(out, p, total(k, std::max(widthOf(k) - 2, 1)));
    out->NextLine();
  }
};

// Library hits 2 and 3 of a searched peak, released with the row; failed
// when one could not be read (no row without its match).
struct RowHits {
  // Holds the records of hits 2 and 3, read from the work file by the step's TIC peak, and frees
  // them at the end of the row.
  void* hits[2] = {nullptr, nullptr};
  int matches = 0;
  bool failed = false;
  RowHits(const Table& t, const void* s, int32_t kind) {
    const int level = t.layout.matchLevel;
    // Hits are read only in the unidentified table, for step kinds 3 and 5, and only when match
    // lines are on; otherwise matches stays 0.
    if (t.c.targets || !(kind == 3 || kind == 5) || level <= 0) return;
    matches = level;
    const int16_t peak = r::FieldAt<int16_t>(s, r::step::kTicPeak);
    // A peak of -1 reads nothing, and the trimming below leaves only hit 1, which comes from the
    // step itself.
    if (peak != -1) {
      const char* path = t.c.workFile->filePath;
      // A failed read marks the whole row as failed. Hit 3 is not tried once hit 2 failed.
      if (level >= 2 && RPTS_ReadTICHitRecordEx(path, peak, 1, &hits[0]) < 0) failed = true;
      if (level >= 3 && !failed && RPTS_ReadTICHitRecordEx(path, peak, 2, &hits[1]) < 0) failed = true;
    }
    // Trims to the hits present in order: with level 3, a missing hit 3 gives 2, and a missing hit
    // 2 gives 1 whatever hit 3 holds.
    if (matches >= 3 && !hits[1]) matches = 2;
    if (matches >= 2 && !hits[0]) matches = 1;
  }
  // Not copyable, so each record is freed once.
  RowHits(const RowHits&) = delete;
  RowHits& operator=(const RowHits&) = delete;
  ~RowHits() {
    RPTS_FreeTICHitRecord(hits[0]);
    RPTS_FreeTICHitRecord(hits[1]);
  }
};

}  // namespace

// Writes the target-compound or the unidentified-peaks table of a work file's results. Gives 1
// when every row was read and the output stayed sound, 0 on a null argument, an unreadable global
// table or results header, a failed row read, a failed output or any exception.
BOOL RPTS_WriteColumnResultsTable(CReportOutput* out, STRUCT_WORK_FILE* workFile, uint16_t kindMask,
                                  const void* columnSet, int16_t targets, int16_t qualifierLines,
                                  int16_t amountFormat, int16_t groupSummary, int16_t left, int16_t right) {
  try {
    if (!out || !workFile || !columnSet || !out->Ok) return 0;
    CompoundRecords compounds(workFile);
    EngineRecords records(workFile->filePath);
    Table t;
    t.out = out;
    t.pages = Pages(out);
    t.left = std::max<int>(0, left);
    t.right = right;
    Context& c = t.c;
    c.workFile = workFile;
    c.targets = targets != 0;
    c.amountFormat = amountFormat;
    // Both the global table and the results header are needed before any layout; a read of 0
    // counts as failure.
    if (KELT_ReadGlobalTableEx(workFile, c.table.data()) <= 0) return 0;
    if (RPTS_ReadResultsEx(workFile->filePath, c.header.data()) <= 0) return 0;
    const STRUCT_DH_GLOBAL_PARAMS global = r::GlobalOf(c.table.data());
    const bool librarySearch = global.librarySearchUnknowns == 1;
    t.rrtCheck = global.locateRrtReferenceFirst != 0;
    t.snCheck = global.signalToNoiseTest != 0;
    // The trace count is bounded three ways: by the work file's extra columns, by 20, and by the
    // header's stored count.
    c.traceCount = std::clamp<int>(workFile->msInfo.extraColumnCount, 0, 20);
    c.traceCount = std::min<int>(c.traceCount, std::max<int>(0, r::FieldAt<int16_t>(c.header.data(), r::header::kTraceCount)));
    c.ionTime = c.traceCount > 0 && IsIonTimeLabel(c.TraceLabel(0));
    STRUCT_GLOBAL_PREFS prefs{};
    KELT_GetCurrDefGlobalPrefs(&prefs);
    // On pages the block split also respects the output's columns; a text file passes -1 and keeps
    // only the 78 or 138 limit.
    t.layout = r::MakeColumnLayout(columnSet, c.targets, librarySearch, prefs.misc.scientificNotation != 0, c.ionTime,
                                   t.left, t.pages ? out->Columns : -1);
    const r::ColumnLayout& l = t.layout;
    t.QualifierLinesOn = c.targets && qualifierLines;
    const char* title = c.targets ? "Target Compounds" : "Unidentified Peaks";

    // The kinds of this table that the mask selects, by the kind mask table.
    const uint16_t mask = uint16_t(kindMask & (c.targets ? r::kMaskCompounds : r::kMaskUnidentified));
    const int rows = r::CountOfMask(c.header.data(), mask);
    // With no rows the section still shows its title and "None". Pages skip a further line after
    // it, while a text file ends the record.
    if (rows == 0) {
      RPTS_WriteSectionTitle(out, uint16_t(t.left), 1, title);
      if (t.pages) out->SelectNormalFont();
      if (t.pages) {
        Put(out, t.left, "None");
        out->Line = int16_t(out->Line + 2);
      } else {
        out->TextAtColumn(int16_t(t.left), "None");
        out->NextLine();
      }
      return 1;
    }
    c.targetSteps = r::CompoundStepCount(c.header.data());
    const int first = c.targets ? 0 : c.targetSteps;
    // Target steps come first in the results, and the unidentified steps follow them.
    const int end = c.targets ? c.targetSteps : c.targetSteps + r::UnidentifiedStepCount(c.header.data());
    // A non-zero kind count with an empty step range gives 1 with nothing written, not even the
    // title.
    if (first >= end) return 1;

    std::vector<GroupEntry> groups;
    const bool wantGroups = c.targets && groupSummary;
    if (wantGroups) groups.reserve(size_t(end - first));

    bool readError = false, firstRow = true;
    STRUCT_RPT_LEGEND legend;
    RowRecords row;
    auto has = [&](uint16_t id) {
      for (int i = 0; i < l.count; ++i)
        if (l.ids[i] == id) return true;
      return false;
    };
    // The internal-standard step is read only when the IS name or IS number column shows.
    const bool wantsStandard = has(18) || has(62);
    int ionsColumn = -1;
    for (int i = 0; i < l.count; ++i)
      if (l.ids[i] == 5) ionsColumn = i;

    for (int index = first; index < end && out->Ok; ++index) {
      row.index = index;
      if (!records.Step(index, row.step.data())) {
        readError = true;
        break;
      }
      const void* s = row.step.data();
      const int32_t kind = Status(s);
      // Steps of kinds outside the mask are skipped without counting as rows.
      if (!(r::MaskOfKind(kind) & mask)) continue;
      const std::string groupName = Text(s, kStepGroup, 41);
      if (wantGroups && !groupName.empty())
        groups.push_back({groupName, r::FieldAt<float>(s, r::step::kArea), r::FieldAt<float>(s, r::step::kHeight),
                          r::FieldAt<float>(s, r::step::kAmount), Text(s, r::step::kUnits, r::step::kUnitsSize)});
      // A negative read fails the table; 0 just means no standard, and the IS cells print "None".
      const int32_t readStandard = wantsStandard && r::FieldAt<int16_t>(s, r::step::kStandardNumber) > 0
                                       ? RPTS_ReadISResultStepEx(workFile->filePath, s, row.standard.data())
                                       : 0;
      // A standard not read is no row without one: the table fails.
      if (readStandard < 0) {
        readError = true;
        break;
      }
      row.haveStandard = readStandard > 0;
      const int32_t readQualifier =
          t.QualifierLinesOn ? records.Qualifier(r::FieldAt<int32_t>(s, r::step::kCompoundNumber), row.qualifier.data())
                             : 0;
      // Qualifiers not read are no compound without any.
      if (readQualifier < 0) {
        readError = true;
        break;
      }
      row.haveQualifier =
          readQualifier > 0 && r::FieldAt<int16_t>(row.qualifier.data(), offsetof(STRUCT_QUALIFIER_RECORD, ionCount)) > 0;
      row.haveCompound = false;
      if (c.targets) {
        // A target row without its method compound is no row: the table fails.
        row.haveCompound = compounds.Read(s, row.compound.data()) > 0;
        if (!row.haveCompound) readError = true;
      }
      // Qualifier lines pass the compound record to the writer, so a row without one gets no
      // qualifier lines.
      if (!row.haveCompound) row.haveQualifier = false;
      // Constructed per row, so the hit records are freed before the next row reads its own.
      const RowHits hits(t, s, kind);
      if (hits.failed) {
        readError = true;
        break;
      }
      const int matches = hits.matches;
      const int qualifierIons = row.haveQualifier ? std::clamp<int>(r::FieldAt<int16_t>(row.qualifier.data(), offsetof(STRUCT_QUALIFIER_RECORD, ionCount)), 0, 5) : 0;

      // The cells of the row, made before the page is judged.
      std::vector<Cell> cells(size_t(l.count));
      for (int i = 0; i < l.count; ++i) cells[size_t(i)] = CellOf(l.ids[i], l.widths[i], c, row, &legend);
      std::vector<std::string> ionPieces;
      if (ionsColumn >= 0) ionPieces = t.pages ? IonPieces(cells[size_t(ionsColumn)].text)
                                               : std::vector<std::string>{cells[size_t(ionsColumn)].text};

      // Lines needed: one per block, then the check and qualifier lines or the match lines, and
      // for the first row the title and two heading lines per block plus a sub-heading. Example: 2
      // blocks, RRT check and S/N on, 3 ions, first row gives 2 + 5 + 2 + 4 + 1 = 14.
      int need = l.blocks;
      if (c.targets) need += (l.rrtLine && t.rrtCheck ? 1 : 0) + (l.snLine ? 1 : 0) + qualifierIons;
      else need += matches;
      if (firstRow) {
        need += 2 + 2 * l.blocks;
        if (c.targets && (l.rrtLine || l.snLine || t.QualifierLinesOn)) ++need;
        if (!c.targets && l.matchLevel > 0) ++need;
      }
      if (t.pages && ionPieces.size() > 1) need += int(ionPieces.size()) - 1;
      bool newPage = false;
      // No room ends the table; a page break repeats the headings without the section title.
      if (!Room(out, need, &newPage)) break;
      if (firstRow || newPage) t.Headings(rows, firstRow, title);
      firstRow = false;
      if (!out->Ok) break;

      t.WriteCells(s, cells, ionPieces, ionsColumn);
      t.WriteCheckLines(row);
      if (!t.WriteQualifierLines(row, qualifierIons)) break;
      if (!t.WriteMatchLines(s, hits.hits, matches)) break;
      // In a text file the whole row, with its check, qualifier and match fields, is one record
      // ended here.
      if (!t.pages) out->NextLine();
    }

    // The group summary and the totals are written only when every row read cleanly.
    if (wantGroups && !readError && out->Ok && !groups.empty()) t.WriteGroupSummary(groups);
    if (!c.targets && !readError && out->Ok && (t.printed[0] || t.printed[1] || t.printed[2])) t.WriteTotals();
    // The legend is written even after a failed read, with the codes gathered so far.
    RPTS_WriteLegend(&legend, out, uint16_t(t.left));
    if (t.pages) ++out->Line;
    return out->Ok && !readError ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
