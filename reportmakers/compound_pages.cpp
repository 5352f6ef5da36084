// The target, unidentified and ion-ratio pages of a compound report, and
// the compound detail table they print.
#include "reportmakers/compound_pages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/number_format.h"
#include "common/report_fields.h"
#include "common/report_records.h"
#include "common/result_codes.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "quorna/ms_lists.h"
#include "quorna/quorna.h"
#include "reportmakers/criteria_tables.h"
#include "reportmakers/data_file_info.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_makers.h"
#include "reportmakers/result_tables.h"
#include "reportmakers/table_cells.h"
#include "reportpages/report_output.h"
#include "spectra/library_entry_texts.h"
#include "win/win_crt.h"

namespace {

namespace r = kelt::reports;
using kelt::reports::cells::Fmt;
using kelt::reports::cells::Local;
using kelt::reports::cells::Num;
using kelt::reports::cells::Text;

// QualifierIons clamps the ion count read at kQualifierIonCount to 0..5, so a damaged record can
// ask for at most five qualifier lines or plots.
constexpr uint32_t kQualifierRecordSize = QUALIFIER_RECORD_SIZE, kQualifierIonCount = offsetof(STRUCT_QUALIFIER_RECORD, ionCount);
// Byte offsets into a result step, read with FieldAt, so the step is handled as the raw bytes the
// results file stores and never cast to a struct.
constexpr uint32_t kStepTimeStamp = offsetof(STRUCT_RESULT_STEP, timeStamp), kStepCalibrationTime = offsetof(STRUCT_RESULT_STEP, calibrationTimeStamp),
                   kStepScan = offsetof(STRUCT_RESULT_STEP, peakScan), kStepStandardTime = offsetof(STRUCT_RESULT_STEP, standardRetentionTime);
constexpr uint32_t kStepStandardArea = offsetof(STRUCT_RESULT_STEP, standardArea), kStepStandardHeight = offsetof(STRUCT_RESULT_STEP, standardHeight),
                   kStepStandardAmount = offsetof(STRUCT_RESULT_STEP, standardAmount);
// User trace values are doubles laid end to end from kStepUserTraces, 8 bytes apiece: trace k sits
// at kStepUserTraces + 8k, so trace 3 is 24 bytes in.
constexpr uint32_t kStepGroup = offsetof(STRUCT_RESULT_STEP, groupName),
                   kStepUserTraces = offsetof(STRUCT_RESULT_STEP, scanExtra);
// Compound report definition fields.
constexpr uint32_t kTargetStyle = offsetof(RPT_COMPOUND_DEFINITION, pageStyle),
                   kTargetSet = offsetof(RPT_COMPOUND_DEFINITION, targetColumns),
                   kTargetSegment = offsetof(RPT_COMPOUND_DEFINITION, targetSegmentLine),
                   kTargetPanel = offsetof(RPT_COMPOUND_DEFINITION, targetSpectra);
// Unidentified steps keep two spectra panel layouts; CompoundPage takes kUnknownPanelSearch when
// the global table's librarySearchUnknowns is 1 and kUnknownPanel otherwise.
constexpr uint32_t kUnknownStyle = offsetof(RPT_COMPOUND_DEFINITION, unknownPageStyle),
                   kUnknownSet = offsetof(RPT_COMPOUND_DEFINITION, unknownColumns),
                   kUnknownSegment = offsetof(RPT_COMPOUND_DEFINITION, unknownSegmentLine),
                   kUnknownPanelSearch = offsetof(RPT_COMPOUND_DEFINITION, unknownSpectraSearched),
                   kUnknownPanel = offsetof(RPT_COMPOUND_DEFINITION, unknownSpectra);
// The page's left and right text columns; the title, data file block, detail rows and graphics all
// span kLeft..kRight.
constexpr int16_t kLeft = 2, kRight = 78;

// Status values 0..2 mark a target step; any other value makes the detail table and row groups
// treat the step as unidentified.
int32_t Status(const void* step) { return r::FieldAt<int32_t>(step, r::step::kStatus); }
bool IsTargetStep(const void* step) { return Status(step) >= 0 && Status(step) <= 2; }
// Only bit 0x100 of the peak type word is tested; when set, the pages take the step as its own
// internal standard and read no separate standard step.
bool OwnStandard(const void* step) { return (r::FieldAt<uint16_t>(step, r::step::kPeakType) & 0x100) != 0; }

// Returns an empty string when the formatter fails; callers test for a zero stamp first and print
// "None" or an empty value instead.
std::string DateText(int32_t stamp) {
  char date[64] = {}, time[64] = {};
  const time32_t t = stamp;
  if (!KELT_FormatDateTimeFromLong(&t, date, time)) return {};
  return Fmt("%s %s", date, time);
}

// Three decimals followed by " min.", the form every retention time row and range on these pages
// uses.
std::string Minutes(double v) { return Num("%.3f", v) + " min."; }

// The label and value of user trace k.
void UserTraceRow(const STRUCT_WORK_FILE* wf, const void* header, const void* step, int k, uint16_t id,
                  std::string* label, std::string* value) {
  // The traces the file holds and the results have labels for.
  int count = wf ? std::clamp<int>(wf->msInfo.extraColumnCount, 0, 20) : 0;
  // count is the smaller of the work file's extra column count (clamped 0..20) and the header's
  // trace count; without a header it is 0 and every trace prints N/A. With 5 columns and 3 labels,
  // count is 3, so trace 4 takes a report column title and N/A.
  count = header ? std::min<int>(count, std::max<int>(0, r::FieldAt<int16_t>(header, r::header::kTraceCount))) : 0;
  const std::string stored = header ? kelt::reports::cells::TraceLabel(header, k) : "";
  // A counted trace with a stored label shows the label cut at "(", so "Temp (C)" becomes "Temp ";
  // otherwise trace 0 is "User Trace 1" and later traces take the report column's two titles, or
  // "User Trace k+1" when id has no column.
  if (k < count && !stored.empty()) {
    *label = stored.substr(0, stored.find('('));
  } else if (k == 0) {
    *label = "User Trace 1";
  } else {
    const r::ReportColumn* c = r::FindReportColumn(id);
    *label = c ? std::string(c->title1) + " " + c->title2 : Fmt("User Trace %d", k + 1);
  }
  // Traces past the counted ones have no stored value to read.
  if (k >= count) {
    *value = "N/A";
    return;
  }
  // The unit between "(" and ")"; one without its ")" runs to the label's end.
  std::string unit;
  const size_t open = stored.find('(');
  // For "Temp (C)", open is 5 and ")" is at 7, so the unit is substr(6, 1) = "C"; with no ")" the
  // npos length runs the unit to the label's end.
  if (open != std::string::npos) unit = stored.substr(open + 1, stored.find(')', open) - open - 1);
  // A time-labelled trace with a finite value under 1e15 prints truncated toward zero as a whole
  // number (12.9 prints 12); other values print with four decimals when Usable, else N/A.
  const double v = r::FieldAt<double>(step, kStepUserTraces + 8 * uint32_t(k));
  // A damaged value that is no whole number of microseconds prints as it is.
  if (kelt::reports::cells::IsIonTimeLabel(stored) && std::isfinite(v) && std::fabs(v) < 1e15)
    *value = Fmt("%ld %s", long(v), unit.c_str());
  else
    *value = win::numbers::Usable(v) ? Num("%.4f", v) + " " + unit : "N/A";
}

// What one detail row of a compound table needs.
struct DetailArgs {
  // Output that row writers draw into; its Line tells where each detail row goes.
  CReportOutput* out;
  STRUCT_WORK_FILE* wf;
  // standard is null when no standard step was read, compound is null for unidentified steps, and
  // table may be null; row writers get these pointers as they are.
  const void *step, *standard, *header, *compound, *table;
  uint16_t stepIndex;
  // left is the signed label column; decimals comes from AmountDecimals of the format's amount
  // format.
  int16_t left, decimals;
  // left clamped to zero, the column the RPTS_Row writers take.
  uint16_t column;
  // Sum of the header's three kind counts; unidentified peaks are numbered from the first step
  // past them.
  int32_t targetSteps;
  // The step's standard number; below 1 the IS rows print "None".
  int16_t standardNumber;
  // target is status 0..2; pages is true for page output, where the delta mark is drawn and column
  // use filters ids.
  bool target, pages;
  const char* dataFile;
  // Row groups add status letters, match types, peak types and error bits here; RPTS_WriteLegend
  // prints them after the last row.
  STRUCT_RPT_LEGEND* legend;
};

// What a detail row group made of an identifier: not one of its rows,
// a row written by its own row writer (or left out), or a label and
// value for the caller to write.
enum class Row { kNone, kDone, kLabelled };

// Rows the report's row writers write whole.
Row WrittenRow(const DetailArgs& a, uint16_t id) {
  // Returns kDone for each id it owns, even when the id does not apply to the step's kind (17 on
  // an unidentified step), so the caller writes no row and tries no other group.
  CReportOutput* out = a.out;
  STRUCT_WORK_FILE* wf = a.wf;
  const void* step = a.step;
  const void* header = a.header;
  const void* compound = a.compound;
  const void* table = a.table;
  const uint16_t column = a.column;
  const int16_t decimals = a.decimals;
  const bool target = a.target;
  const char* dataFile = a.dataFile;
  switch (id) {
    // Several ids share one writer (2 and 58 here, 8/15/44 for amount, 33/59 for peak width), so
    // either id in a column set gives the same row.
    case 2: case 58: RPTS_RowRetentionTime(out, step, compound, column); return Row::kDone;
    case 4:
      // The legend gets the step's status letters before the row is written, so every letter the
      // row shows is explained.
      RPTS_LegendAddStatusLetters(a.legend, step);
      RPTS_RowStatus(out, step, column);
      return Row::kDone;
    case 5: RPTS_RowQuanIons(out, wf, step, column); return Row::kDone;
    case 6: RPTS_RowArea(out, step, compound, table, column); return Row::kDone;
    case 7: RPTS_RowHeight(out, step, compound, table, column); return Row::kDone;
    case 8: case 15: case 44: RPTS_RowAmount(out, header, step, compound, table, uint16_t(decimals), column); return Row::kDone;
    case 9: RPTS_RowForwardMatch(out, step, table, a.legend, column); return Row::kDone;
    case 10: RPTS_RowReverseMatch(out, step, table, a.legend, column); return Row::kDone;
    case 11: RPTS_RowHitProbability(out, step, table, column); return Row::kDone;
    case 61: RPTS_RowInLibraryProbability(out, step, table, column); return Row::kDone;
    case 17: case 60:
      if (!target) return Row::kDone;
      RPTS_RowCalibEquation(out, step, compound, column);
      return Row::kDone;
    case 22: case 43:
      if (target) return Row::kDone;
      // Match name rank: id 22 writes the second match, 43 the third; targets skip both.
      RPTS_RowMatchName(out, step, int16_t(id == 22 ? 2 : 3), dataFile, column);
      return Row::kDone;
    case 25: RPTS_RowSearchType(out, step, table, column); return Row::kDone;
    case 33: case 59: RPTS_RowPeakWidth(out, step, compound, column); return Row::kDone;
    case 36: case 37: case 38:
      RPTS_LegendAddMatchType(a.legend, step, table);
      RPTS_RowMatchResult(out, step, table, a.legend, column);
      return Row::kDone;
    case 39: case 51: case 53:
      if (target) return Row::kDone;
      // Library rank by id: 39 gives 1, 51 gives 2, 53 gives 3; 451 ranks entries the same way
      // with 40, 52 and 54.
      RPTS_RowMatchLibrary(out, step, int16_t(id == 39 ? 1 : id == 51 ? 2 : 3), table, dataFile, column);
      return Row::kDone;
    case 40: case 52: case 54:
      if (target) return Row::kDone;
      RPTS_RowMatchEntry(out, step, int16_t(id == 40 ? 1 : id == 52 ? 2 : 3), dataFile, 0, column);
      return Row::kDone;
    case 42: {
      // Area when the global table's response basis is 1, height for any other basis and when no
      // table was given.
      const bool area = table && r::GlobalOf(table).quant.responseBasis == 1;
      if (area)
        RPTS_RowArea(out, step, compound, table, column);
      else
        RPTS_RowHeight(out, step, compound, table, column);
      return Row::kDone;
    }
    case 46:
      if (!target) return Row::kDone;
      RPTS_RowQualIonRatios(out, wf, step, compound, column);
      return Row::kDone;
    case 48:
      if (!target) return Row::kDone;
      RPTS_RowSlopeSensitivity(out, compound, column);
      return Row::kDone;
    case 50:
      if (!target) return Row::kDone;
      RPTS_RowTangentPercent(out, compound, column);
      return Row::kDone;
    case 55:
      // RF used is written only for unidentified steps with a global table.
      if (target || !table) return Row::kDone;
      RPTS_RowRFUsed(out, step, table, column);
      return Row::kDone;
    case 82: RPTS_RowRelativeRT(out, step, table, column); return Row::kDone;
    case 83: RPTS_RowSNReject(out, step, compound, table, column); return Row::kDone;
    // kNone hands the id to the next row group in DetailRow.
    default: return Row::kNone;
  }
}

// The step's identity, kind and flags.
Row IdentityRow(const DetailArgs& a, uint16_t id, std::string* label, std::string* value, int* valueAt) {
  // Identity rows answer kLabelled with a label and value, or kDone to leave a row out for this
  // kind of step.
  const void* step = a.step;
  const void* compound = a.compound;
  const uint16_t stepIndex = a.stepIndex;
  const int16_t left = a.left;
  const int32_t targetSteps = a.targetSteps;
  const bool target = a.target;
  switch (id) {
    case 1:
      if (!target) return Row::kDone;
      // The place in the method, counted from 1 as the results table
      // counts it (the stored compound number already is).
      *label = "Compound Number";
      *value = Fmt("%d", r::FieldAt<int16_t>(step, r::step::kCompoundIndex) + 1);
      return Row::kLabelled;
    case 3: *label = "Peak Name"; *value = Text(step, r::step::kName, r::step::kNameSize); return Row::kLabelled;
    case 13: {
      char cas[64] = {};
      FormatCASNumber(r::FieldAt<uint32_t>(step, r::step::kCasNumber), cas);
      *label = "CAS Number";
      *value = cas;
      return Row::kLabelled;
    }
    case 14: {
      STRUCT_CHAN_LIST list;
      // The channel list is copied out of the step bytes and its count clamped to
      // CHAN_LIST_MAX_ENTRIES so FormatChanList reads no entry past the list; a failed format
      // leaves the value empty.
      std::memcpy(&list, static_cast<const uint8_t*>(step) + r::step::kChanList, sizeof list);
      if (list.count > CHAN_LIST_MAX_ENTRIES) list.count = CHAN_LIST_MAX_ENTRIES;
      char channels[256] = {};
      if (!FormatChanList(channels, &list)) channels[0] = 0;
      channels[sizeof channels - 1] = 0;
      *label = "Channels";
      *value = channels;
      *valueAt = left + 23;
      return Row::kLabelled;
    }
    case 16:
      *label = "Baseline Code";
      *value = SeparationCode_GetString(r::StepSeparationCode(a.header, step));
      return Row::kLabelled;
    case 19: {
      char text[64] = {};
      *label = "Result Type";
      *value = RPTS_FmtStatus(int16_t(Status(step)), text);
      return Row::kLabelled;
    }
    case 20: {
      const int16_t bits = r::FieldAt<int16_t>(step, r::step::kPeakType);
      *label = "Peak Type";
      // Peak type letters go into the legend only when some bit is set; zero bits leave the value
      // empty, and on pages only the label is printed.
      if (bits) RPTS_LegendAddPeakTypes(a.legend, step);
      *value = bits ? r::PeakType(bits, 1) : "";
      return Row::kLabelled;
    }
    case 21: *label = "Group Name"; *value = Text(step, kStepGroup, 41); *valueAt = left + 23; return Row::kLabelled;
    case 35: {
      *label = "Error";
      std::string flags;
      // Error flags are formatted only when the step holds result codes; codes that format to
      // nothing still print "None".
      if (r::FieldAt<uint32_t>(step, r::step::kResultCodes)) {
        RPTS_LegendAddErrorBits(a.legend, step);
        flags = r::cells::Trimmed(r::ErrorFlags(step));
      }
      *value = flags.empty() ? "None" : flags;
      return Row::kLabelled;
    }
    case 41: {
      const double sn = r::FieldAt<float>(step, r::step::kSignalToNoise);
      *label = "S/N Ratio";
      *value = KELT_IsNearlyEqual(sn, 0.0) ? "---" : kelt::numbers::FormatUngroupedNumber("%.0f", sn);
      return Row::kLabelled;
    }
    case 45:
      if (!target) return Row::kDone;
      *label = "Correlation Coefficient";
      *value = compound ? Num("%f", double(r::FieldAt<float>(compound, r::compound::kCorrelation))) : "N/A";
      return Row::kLabelled;
    // Counted from 1 over all steps, targets and unidentified alike.
    case 56: *label = "Result Index"; *value = Fmt("%d", stepIndex + 1); return Row::kLabelled;
    case 57:
      if (target) return Row::kDone;
      *label = "Peak Number";
      *value = Fmt("%d", int(stepIndex) + 1 - targetSteps);
      return Row::kLabelled;
    default: return Row::kNone;
  }
}

// Times, dates and the scan of the step.
Row TimeRow(const DetailArgs& a, uint16_t id, std::string* label, std::string* value, int* valueAt) {
  // Time rows read the step's stamps and times; the calibration date also needs the results
  // header.
  CReportOutput* out = a.out;
  const void* step = a.step;
  const void* header = a.header;
  const int16_t left = a.left;
  const bool pages = a.pages;
  switch (id) {
    case 12:
      *label = "RT Offset";
      *value = Num("%.3f min.", std::fabs(double(r::FieldAt<float>(step, r::step::kRetentionTime)) -
                                               r::FieldAt<float>(step, r::step::kExpectedRT)));
      // On pages a delta mark is drawn on the current line at left + 44, which is why the value
      // moves to left + 46.
      if (pages) RPTS_DrawDeltaMark(out, int16_t(left + 44), out->Line);
      *valueAt = left + 46;  // beside the mark, not under it
      return Row::kLabelled;
    case 23: {
      const int32_t stamp = r::FieldAt<int32_t>(step, kStepTimeStamp);
      *label = "Calculation Date";
      *value = stamp ? DateText(stamp) : "None";
      return Row::kLabelled;
    }
    case 24: {
      // The calibration date row appears only when the header's sample type is 1; otherwise the
      // row is left out, and a zero stamp prints an empty value.
      if (!header || r::FieldAt<int16_t>(header, r::header::kSampleType) != 1) return Row::kDone;
      const int32_t stamp = r::FieldAt<int32_t>(step, kStepCalibrationTime);
      *label = "Calibration Date";
      *value = stamp ? DateText(stamp) : "";
      return Row::kLabelled;
    }
    case 26: {
      const int32_t scan = r::FieldAt<int32_t>(step, kStepScan);
      *label = "Scan Number";
      *value = scan == -1 ? "N/A" : Fmt("%ld", long(scan));
      return Row::kLabelled;
    }
    case 27: {
      const double rrt = r::FieldAt<float>(step, r::step::kRelativeRT);
      *label = "RRT";
      *value = rrt > 0 ? Minutes(rrt) : "None";
      return Row::kLabelled;
    }
    case 29: *label = "Expected RT"; *value = Minutes(r::FieldAt<float>(step, r::step::kExpectedRT)); return Row::kLabelled;
    default: return Row::kNone;
  }
}

// The internal standard of the step.
Row StandardRow(const DetailArgs& a, uint16_t id, std::string* label, std::string* value, int* /*valueAt*/) {
  // IS values come from the step's own copies (standard time, area, height, amount); the standard
  // step is read only for its name and compound index.
  const void* step = a.step;
  const void* standard = a.standard;
  const int16_t decimals = a.decimals;
  const int16_t standardNumber = a.standardNumber;
  switch (id) {
    case 18:
      *label = "IS Peak Name";
      *value = OwnStandard(step) ? Text(step, r::step::kName, r::step::kNameSize)
              : standard        ? Text(standard, r::step::kName, r::step::kNameSize)
                                : "None";
      return Row::kLabelled;
    case 28:
      *label = "IS Retention Time";
      *value = standardNumber < 1 ? "None" : Minutes(r::FieldAt<float>(step, kStepStandardTime));
      return Row::kLabelled;
    case 30: case 31:
      *label = id == 30 ? "IS Area" : "IS Height";
      *value = standardNumber < 1 ? "None"
                                 : r::cells::AreaOrHeight(0, r::FieldAt<float>(step, id == 30 ? kStepStandardArea
                                                                                           : kStepStandardHeight));
      return Row::kLabelled;
    case 32:
      *label = "IS Amount";
      *value = standardNumber < 1 ? "None"
                                 : r::cells::Amount(0, decimals, r::FieldAt<float>(step, kStepStandardAmount),
                                                    Text(step, r::step::kUnits, r::step::kUnitsSize));
      return Row::kLabelled;
    case 62:
      *label = "IS Compound Number";
      // Its own standard prints its own index + 1; otherwise the standard step's index + 1 when a
      // standard was read and the number is positive.
      if (OwnStandard(step))
        *value = Fmt("%d", r::FieldAt<int16_t>(step, r::step::kCompoundIndex) + 1);
      else if (standardNumber > 0 && standard)
        *value = Fmt("%d", r::FieldAt<int16_t>(standard, r::step::kCompoundIndex) + 1);
      else
        *value = "None";
      return Row::kLabelled;
    default: return Row::kNone;
  }
}

// The row of identifier id: either written here by its own row writer (false), or a label and value
// for the caller to write (true).
bool DetailRow(const DetailArgs& a, uint16_t id, std::string* label, std::string* value, int* valueAt) {
  // Groups are tried in order and the first that does not answer kNone decides; only kLabelled
  // leaves a label and value for the caller to write.
  Row row = WrittenRow(a, id);
  if (row == Row::kNone) row = IdentityRow(a, id, label, value, valueAt);
  if (row == Row::kNone) row = TimeRow(a, id, label, value, valueAt);
  if (row == Row::kNone) row = StandardRow(a, id, label, value, valueAt);
  if (row != Row::kNone) return row == Row::kLabelled;
  // Id 34 is user trace 0 and ids 63..81 are traces 1..19 (id - 62), so id 65 is trace 3, stored
  // 24 bytes past kStepUserTraces.
  if (id == 34 || (id >= 63 && id <= 81)) {
    UserTraceRow(a.wf, a.header, a.step, id == 34 ? 0 : id - 62, id, label, value);
    return true;
  }
  // An id no group knows writes nothing.
  return false;
}

}  // namespace

// Returns 1 when the output is still Ok after the legend; 0 on missing arguments, a target step
// without its compound record, a page break that failed, or an exception.
int32_t RPTS_WriteCompoundDetailTable(CReportOutput* out, STRUCT_WORK_FILE* wf, const void* columnSet,
                                      const void* step, const void* standard, const void* header,
                                      const void* compound, const void* table, uint16_t stepIndex,
                                      int16_t amountFormat, int16_t left) {
  try {
    if (!out || !out->Ok || !columnSet || !step) return 0;
    const bool target = IsTargetStep(step);
    if (target && !compound) return 0;
    // Page output filters ids by column use and draws at columns; any other kind writes quoted
    // label and value fields.
    const bool pages = out->Kind == REPORT_OUTPUT_PAGES;
    // The identifiers that fit the step (pages); a text file takes them all.
    std::vector<uint16_t> ids;
    DH_REPORT_COLUMN_SET set;
    // The set is copied out of the definition bytes and its count clamped to the ids array, so a
    // damaged count reads no id past the set.
    std::memcpy(&set, columnSet, sizeof set);
    const int stored = std::min<int>(set.count, int(sizeof set.ids / sizeof set.ids[0]));
    for (int i = 0; i < stored; ++i) {
      const uint16_t id = set.ids[i];
      if (pages) {
        const r::ReportColumn* c = r::FindReportColumn(id);
        // Column use 0 fits both kinds, 1 only targets (skipped for unidentified steps) and 2 only
        // unidentified steps (skipped for targets); an unknown id or a use above 2 is dropped.
        if (!c || c->use > 2 || c->use == (target ? 2 : 1)) continue;
      }
      ids.push_back(id);
    }
    const char* dataFile = wf ? wf->filePath : "";
    const uint16_t column = uint16_t(std::max<int16_t>(left, 0));
    const int16_t decimals = r::cells::AmountDecimals(amountFormat);
    // No header gives 0, so peak numbers then count from the first step.
    const int32_t targetSteps =
        header ? r::FieldAt<int16_t>(header, r::header::kCountOfKind[0]) +
                     r::FieldAt<int16_t>(header, r::header::kCountOfKind[1]) +
                     r::FieldAt<int16_t>(header, r::header::kCountOfKind[2])
               : 0;
    const int16_t standardNumber = r::FieldAt<int16_t>(step, r::step::kStandardNumber);
    STRUCT_RPT_LEGEND legend;
    bool headingDue = true;
    for (size_t n = 0; n < ids.size(); ++n) {
      const uint16_t id = ids[n];
      // Ids 47 and 49 never make a row here.
      if (id == 47 || id == 49) continue;
      // The first row needs two lines, the criteria heading and the row; a new page sets the
      // heading due again so each page starts with it.
      if (pages && out->Line + (n == 0 ? 2 : 1) > out->LastLine) {
        if (!out->NewPage()) return 0;
        headingDue = true;
      }
      if (headingDue) {
        out->SelectUNormalFont();
        RPTS_WriteCriteriaHeader(out, 0, column);
        headingDue = false;
      }
      out->SelectNormalFont();
      std::string label, value;
      // The default value column; a row group may move it through valueAt.
      int valueAt = left + 44;
      const DetailArgs args{out,  wf,       step,   standard,    header,         compound, table, stepIndex,
                            left, decimals, column, targetSteps, standardNumber, target,   pages, dataFile,
                            &legend};
      // A row writer moves the line itself, so skipping NextLine here keeps a written row from
      // taking a second line.
      if (!DetailRow(args, id, &label, &value, &valueAt)) continue;
      if (pages) {
        out->TextAtColumn(int16_t(left + 2), label.c_str());
        if (!value.empty()) out->TextAtColumn(int16_t(valueAt), value.c_str());
      } else {
        // Text output gets the label and the value as two quoted fields; an empty value still
        // writes its field.
        out->QuotedTextAtColumn(0, label.c_str());
        out->QuotedTextAtColumn(0, value.c_str());
      }
      out->NextLine();
    }
    // The legend of every letter and bit collected by the rows follows the table.
    RPTS_WriteLegend(&legend, out, 4);
    return out->Ok ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

namespace {

// Target and Unidentified go through CompoundPage; IonRatio has its own page.
enum class PageKind { Target, Unidentified, IonRatio };

// The request's fields under page names; dateTime arrives as createdAt.
struct PageArgs {
  const void* step;
  const void* definition;
  const void* general;
  STRUCT_WORK_FILE* workFile;
  STRUCT_SCAN_FUN_INFO* scanFunInfo;
  int16_t scanFunCount;
  uint16_t stepIndex;
  char* reportsFile;
  STRUCT_REPORT_PREFS* prefs;
  uint32_t createdAt;
  uint16_t firstPage;
  const char* displayName;
  int16_t versionNumber, versionCount;
};

// The offset is made relative to the general part's start; without one the amount format is 2.
int16_t AmountFormatOf(const void* general) {
  // The caller hands the format record's general part, not the record.
  return general ? r::FieldAt<int16_t>(general, r::kAmountFormatOffset - r::kGeneralOffset) : 2;
}

// The output of one step's pages, its frame and title written.
bool StartOutput(CReportOutput& out, const PageArgs& a, const char* titleFormat) {
  // Only an output that was not Ok from the start fails here; the header and data file block are
  // written otherwise.
  if (!out.Ok) return false;
  out.LabelColumn = kLeft;
  out.CreatedAt = a.createdAt;
  // Pages go on from the walk's running page number; a zero firstPage counts from 1.
  out.PageNumber = a.firstPage ? a.firstPage : 1;
  out.ScanFunInfo = a.scanFunInfo;
  // A negative scan function count is taken as none.
  out.ScanFunCount = uint16_t(std::max<int16_t>(a.scanFunCount, 0));
  if (a.displayName) std::snprintf(out.DisplayFileName, sizeof out.DisplayFileName, "%s", a.displayName);
  out.VersionNumber = uint16_t(a.versionNumber);
  out.VersionCount = uint16_t(a.versionCount);
  // The display name when it is given and nonempty, else the data file path; it is truncated to 30
  // characters and lowercased for the title.
  const char* shown = a.displayName && a.displayName[0] ? a.displayName : a.workFile->filePath;
  char shortened[300] = {};
  KELT_TruncateFilenameString(shown, 30, shortened);
  for (char* p = shortened; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
  char title[128];
  // The title format takes the step index counted from 1 and the name: step index 4 prints "#5".
  std::snprintf(title, sizeof title, titleFormat, int(a.stepIndex) + 1, shortened);
  // The first 61 bytes of the definition are taken as text for the subtitle.
  const std::string subtitle = Text(a.definition, 0, 61);
  RPTS_SetReportTitle(&out, subtitle.c_str(), title, kLeft);
  out.WriteHeaderLines();
  RPTS_WriteDataFileInfo(&out, a.workFile, a.definition, a.general, kLeft, kRight, 0);
  return true;
}

// What a page maker did: made whole (1), had nothing to show (0), or
// failed (-1: a read or a store failed, or the page was stopped, its last
// page then ending with the termination line); complete as
// CReportOutput::Complete, what the single page makers answer.
struct PageOutcome {
  // An outcome returned as {} is a failure with no page stored: made -1, not complete, 0 pages.
  int32_t made = -1;
  bool complete = false;
  uint16_t pages = 0;
};

// The page is ended first so Complete and PagesStored take in its last page.
PageOutcome Ended(CReportOutput& out) {
  out.EndPage();
  PageOutcome o;
  o.complete = out.Complete();
  o.pages = out.PagesStored;
  // A page that ended with the termination line leaves Ok cleared.
  o.made = o.complete && out.Ok ? 1 : -1;
  return o;
}

PageOutcome CompoundPage(PageKind kind, const PageArgs& a) {
  // Any missing input fails the step before an output is made.
  if (!a.step || !a.definition || !a.workFile || !a.reportsFile || !a.prefs) return {};
  CReportOutput out(a.reportsFile, a.prefs, 80, 72, 2, REPORT_OUTPUT_PAGES);
  const bool target = kind == PageKind::Target;
  if (!StartOutput(out, a, target ? "Target Compound Report for #%d from %s"
                                  : "Unidentified Compound Report for #%d from %s"))
    return {};
  std::vector<uint8_t> header(r::kResultsHeaderSize), table(r::kGlobalTableSize), compound(r::kCompoundRecordSize),
      standard(r::kResultStepSize);
  const char* dataFile = a.workFile->filePath;
  // The results header and the global table are needed for either kind; a target also needs its
  // compound method record.
  bool ok = RPTS_ReadResultsEx(dataFile, header.data()) > 0 && KELT_ReadGlobalTableEx(a.workFile, table.data()) > 0;
  if (ok && target) ok = RPTS_ReadCompoundRecordEx(a.workFile, a.step, compound.data()) > 0;
  // A standard whose step could not be read is no compound without one.
  const int32_t readStandard = !ok || OwnStandard(a.step) ? 0 : RPTS_ReadISResultStepEx(dataFile, a.step, standard.data());
  if (readStandard < 0) ok = false;
  if (!ok) {
    out.Ok = 0;  // the page ends with the stop text
  } else {
    const bool haveStandard = readStandard > 0;
    const void* st = haveStandard ? standard.data() : nullptr;
    const void* cmp = target ? compound.data() : nullptr;
    const int16_t amountFormat = AmountFormatOf(a.general);
    // The definition's style for the step's kind picks the body written above the spectra panel.
    const uint16_t style = r::FieldAt<uint16_t>(a.definition, target ? kTargetStyle : kUnknownStyle);
    const uint8_t* def = static_cast<const uint8_t*>(a.definition);
    if (target) {
      // Target style 3 writes the detail table from the target column set, style 1 the target
      // criteria, and any other value the full criteria.
      if (style == 3)
        RPTS_WriteCompoundDetailTable(&out, a.workFile, def + kTargetSet, a.step, st, header.data(), cmp,
                                      table.data(), a.stepIndex, amountFormat, kLeft);
      else if (style == 1)
        RPTS_WriteTargetCriteria(&out, header.data(), int16_t(a.stepIndex), a.step, st, cmp, table.data(),
                                 a.workFile, uint16_t(r::cells::AmountDecimals(amountFormat)), kLeft);
      else
        RPTS_WriteTargetCriteriaFull(&out, header.data(), int16_t(a.stepIndex), a.step, st, cmp, table.data(),
                                     a.workFile, uint16_t(r::cells::AmountDecimals(amountFormat)), kLeft);
    } else {
      // Unidentified style 1 writes the detail table from the unidentified column set; any other
      // value writes the unknown criteria.
      if (style == 1)
        RPTS_WriteCompoundDetailTable(&out, a.workFile, def + kUnknownSet, a.step, st, header.data(), nullptr,
                                      table.data(), a.stepIndex, amountFormat, kLeft);
      else
        RPTS_WriteUnknownCriteria(&out, a.workFile, header.data(), a.stepIndex, a.step, table.data(),
                                  uint16_t(r::cells::AmountDecimals(amountFormat)), kLeft);
    }
    // The spectra panel: 1 + 10 lines a row of graphics.
    const bool search = r::GlobalOf(table.data()).librarySearchUnknowns == 1;
    // Targets take their own panel codes; unidentified steps take the searched or plain layout by
    // the table's search setting.
    const uint32_t panelAt = target ? kTargetPanel : search ? kUnknownPanelSearch : kUnknownPanel;
    int16_t codes[6];
    for (int i = 0; i < 6; ++i) codes[i] = r::FieldAt<int16_t>(a.definition, panelAt + 2 * uint32_t(i));
    // rows is the larger count of nonzero codes among codes 0..2 and 3..5: codes {5,0,7,2,0,0}
    // give 2 and 1, so 2 rows needing 1 + 20 lines.
    const int rows = std::max((codes[0] != 0) + (codes[1] != 0) + (codes[2] != 0),
                              (codes[3] != 0) + (codes[4] != 0) + (codes[5] != 0));
    const bool segment = r::FieldAt<uint16_t>(a.definition, target ? kTargetSegment : kUnknownSegment) != 0;
    // When the panel does not fit below the current line it goes to a new page; a failed NewPage
    // clears Ok and skips the panel.
    if (out.Ok && out.Line + 1 + 10 * rows > out.LastLine) out.NewPage();
    if (out.Ok) {
      // The panel ends at the page's last line, one line higher when the segment line is due; Line
      // then jumps there even with no panel, so the segment line takes the last line.
      const int16_t last = int16_t(out.Lines - (segment ? 1 : 0));
      if (rows)
        out.DrawCompoundGraphics(a.workFile, int16_t(a.stepIndex), a.step, st, cmp, table.data(), codes, kLeft,
                                 kRight, last);
      out.Line = last;
      if (segment)
        out.WriteSegmentLine(a.workFile, r::FieldAt<float>(a.step, r::step::kRetentionTime), kLeft);
    }
  }
  // Ended reports 1, or -1 when a read failed or the output stopped.
  return Ended(out);
}

// The quantitation-ion plots of the compound and of its standard side by
// side (one plot across the width without a standard), h lines high. They
// show the peaks and their baselines only: the search and integration
// windows of the method would crowd plots this small.
void DrawQuanIonPlots(CReportOutput& out, STRUCT_WORK_FILE* wf, const void* step, const void* standard,
                      const void* table, int h, int16_t left = kLeft, int16_t right = kRight) {
  // Nothing is drawn and Line stays put when the output is stopped, has no page, or h is not
  // positive.
  if (!out.Ok || !out.Page || h <= 0) return;
  // The plot box lies half a character inside the band of h lines, from the current line down.
  const int top = out.Page->LineToY(out.Line) + out.CharHeight / 2;
  const int bottom = out.Page->LineToY(int16_t(out.Line + h)) - out.CharHeight / 2;
  if (standard) {
    // With left 2 and right 78, half is 37: the compound plots over columns 2..39 and its standard
    // over 41..78.
    const int half = (right - left) / 2 - 1;
    out.DrawQuanIonChromatogram(wf, step, 0, nullptr, table, out.Page->ColumnToX(left), int16_t(bottom),
                                out.Page->ColumnToX(int16_t(left + half)), int16_t(top));
    // The third argument tells the standard's plot (1) from the compound's (0).
    out.DrawQuanIonChromatogram(wf, standard, 1, nullptr, table, out.Page->ColumnToX(int16_t(right - half)),
                                int16_t(bottom), out.Page->ColumnToX(right), int16_t(top));
  } else {
    out.DrawQuanIonChromatogram(wf, step, 0, nullptr, table, out.Page->ColumnToX(left), int16_t(bottom),
                                out.Page->ColumnToX(right), int16_t(top));
  }
  // The plots take exactly h lines whatever was drawn.
  out.Line = int16_t(out.Line + h);
}

int QualifierIons(const std::vector<uint8_t>& qualifier) {
  return std::clamp<int>(r::FieldAt<int16_t>(qualifier.data(), kQualifierIonCount), 0, 5);
}

// Answers 0 (nothing to show) when the compound has no qualifier record, no qualifier ions, or no
// method record; answers -1 for missing inputs and for any read that failed.
PageOutcome IonRatioPage(const PageArgs& a) {
  if (!a.step || !a.definition || !a.workFile || !a.reportsFile || !a.prefs) return {};
  PageOutcome none;
  none.made = 0;
  const char* dataFile = a.workFile->filePath;
  std::vector<uint8_t> qualifier(kQualifierRecordSize), standardQualifier(kQualifierRecordSize);
  const int32_t readQualifier =
      KELT_ReadMatchingQualifierEx(a.workFile, r::FieldAt<int32_t>(a.step, r::step::kCompoundNumber), qualifier.data());
  // No output is made for a compound without qualifier ions, so no page is stored for it.
  if (readQualifier == 0 || (readQualifier > 0 && QualifierIons(qualifier) == 0)) return none;
  // A read that failed is no compound without qualifiers: the page ends
  // with the termination line.
  bool unread = readQualifier < 0;
  std::vector<uint8_t> standard(r::kResultStepSize), compound(r::kCompoundRecordSize),
      standardCompound(r::kCompoundRecordSize), table(r::kGlobalTableSize);
  // A step that is its own standard reads no standard step; its ion ratio block is marked as a
  // standard instead.
  const int32_t readStandard =
      unread || OwnStandard(a.step) ? 0 : RPTS_ReadISResultStepEx(dataFile, a.step, standard.data());
  unread = unread || readStandard < 0;
  const bool haveStandard = readStandard > 0;
  int32_t readStandardQualifier = 0;
  // The standard's qualifier record is looked up by the standard step's compound number; none
  // found leaves its block without qualifier lines.
  if (haveStandard)
    readStandardQualifier = KELT_ReadMatchingQualifierEx(
        a.workFile, r::FieldAt<int32_t>(standard.data(), r::step::kCompoundNumber), standardQualifier.data());
  const bool haveStandardQualifier = readStandardQualifier > 0;
  unread = unread || readStandardQualifier < 0;
  // Without its method record (or its standard's) a compound has no page;
  // a record that could not be read is no compound without one.
  const int32_t readCompound = unread ? 1 : RPTS_ReadCompoundRecordEx(a.workFile, a.step, compound.data());
  if (readCompound == 0) return none;
  unread = unread || readCompound < 0;
  // The standard's method record is read only when a standard step was read; a standard without
  // one gives no page at all.
  const int32_t readStandardCompound =
      unread || !haveStandard ? 1 : RPTS_ReadCompoundRecordEx(a.workFile, standard.data(), standardCompound.data());
  if (readStandardCompound == 0) return none;
  unread = unread || readStandardCompound < 0;
  // A missing global table (0) is allowed: the plots are then drawn without one.
  const int32_t readTable = unread ? 0 : KELT_ReadGlobalTableEx(a.workFile, table.data());
  const bool haveTable = readTable > 0;
  unread = unread || readTable < 0;

  // The output is made even after a failed read, so the stopped page still carries its title and
  // data file block.
  CReportOutput out(a.reportsFile, a.prefs, 80, 72, 2, REPORT_OUTPUT_PAGES);
  if (!StartOutput(out, a, "Ion Ratio Report for Target Compound #%d from %s")) return {};
  out.ResetTextColor();
  // Clearing Ok ends the page with the stop text and makes Ended answer -1.
  if (unread) {
    out.Ok = 0;
    return Ended(out);
  }
  const int16_t amountFormat = AmountFormatOf(a.general);
  // The standard's block comes first, then the compound's.
  if (haveStandard)
    RPTS_WriteIonRatioBlock(&out, a.workFile, standard.data(), haveStandardQualifier ? standardQualifier.data() : nullptr,
                            1, amountFormat, kLeft);
  RPTS_WriteIonRatioBlock(&out, a.workFile, a.step, qualifier.data(), OwnStandard(a.step) ? 1 : 0, amountFormat,
                          kLeft);
  const bool segment = r::FieldAt<uint16_t>(a.definition, kTargetSegment) != 0;
  if (out.Ok) {
    const int n = 1 + std::max(QualifierIons(qualifier), haveStandardQualifier ? QualifierIons(standardQualifier) : 0);
    // The plots share what is left of the page with the ratio plots; a
    // page already full takes them to the next one.
    int h = (int(out.Lines) - out.Line - 6 + n) / n;
    // Plots under 4 lines high move to a new page and h is worked out again there; if NewPage
    // fails, Ok is cleared and nothing more is drawn.
    if (h < 4 && out.NewPage()) h = (int(out.Lines) - out.Line - 6 + n) / n;
    if (out.Ok && h > 0)
      DrawQuanIonPlots(out, a.workFile, a.step, haveStandard ? standard.data() : nullptr,
                       haveTable ? table.data() : nullptr, h);
  }
  if (out.Ok) {
    // The ratio plots end one line above the last, two with the segment line, and are drawn only
    // when more than 4 lines are left; Line moves to bottom either way.
    const int16_t bottom = int16_t(out.Lines - 1 - (segment ? 1 : 0));
    if (out.Line + 4 < bottom)
      out.DrawIonRatioChromatograms(a.workFile, a.step, qualifier.data(), haveStandard ? standard.data() : nullptr,
                                    haveStandardQualifier ? standardQualifier.data() : nullptr, compound.data(),
                                    haveStandard ? standardCompound.data() : nullptr, kLeft, kRight, bottom);
    out.Line = bottom;
  }
  // The segment line marks the step's retention time on the page's last line.
  if (out.Ok && segment) out.WriteSegmentLine(a.workFile, r::FieldAt<float>(a.step, r::step::kRetentionTime), kLeft);
  return Ended(out);
}

// Fields go across in order, with dateTime becoming createdAt.
PageArgs ArgsOf(const r::CompoundPageRequest& q) {
  return {q.step,     q.definition, q.general,   q.workFile,  q.scanFunInfo, q.scanFunCount, q.stepIndex,
          q.reportsFile, q.prefs,   q.dateTime,  q.firstPage, q.displayName, q.versionNumber, q.versionCount};
}

// The makers the compound reports call tell a failed page (-1) from a
// step with nothing to show (0).
int Made(const PageOutcome& o, uint16_t* pages) {
  // made is passed on as it is: 1 whole, 0 nothing to show, -1 failed, with the pages stored in
  // each case.
  if (pages) *pages = o.pages;
  return o.made;
}
int TargetMaker(const r::CompoundPageRequest& q, uint16_t* pages) {
  return Made(CompoundPage(PageKind::Target, ArgsOf(q)), pages);
}
int UnidentifiedMaker(const r::CompoundPageRequest& q, uint16_t* pages) {
  return Made(CompoundPage(PageKind::Unidentified, ArgsOf(q)), pages);
}
int IonRatioMaker(const r::CompoundPageRequest& q, uint16_t* pages) {
  return Made(IonRatioPage(ArgsOf(q)), pages);
}

// What the single page makers answer: nonzero when pages were stored.
int32_t Stored(const PageOutcome& o, uint16_t* pages) {
  // 1 whenever the output was complete at its end, even if made is -1, so a stopped page that was
  // stored still answers nonzero.
  if (pages) *pages = o.pages;
  return o.complete ? 1 : 0;
}

}  // namespace

// Writes one compound's (or standard's) ion, times, abundance, status, qualifier lines and
// concentration; returns 1 while the output stays Ok and 0 on missing arguments, a failed record
// read, a failed page break or an exception.
int32_t RPTS_WriteIonRatioBlock(CReportOutput* out, STRUCT_WORK_FILE* wf, const void* step, const void* qualifier,
                                int16_t internalStandard, int16_t amountFormat, int16_t left) {
  try {
    if (!out || !out->Ok || !step) return 0;
    std::vector<uint8_t> compound(r::kCompoundRecordSize);
    // Without a work file no method record is read: the specified RT, the time range and the
    // qualifier lines are then left out.
    const int32_t read = wf ? RPTS_ReadCompoundRecordEx(wf, step, compound.data()) : 0;
    if (read < 0) return 0;  // a compound that could not be read is no compound without one
    const bool haveCompound = read > 0;
    const std::string name = Text(step, r::step::kName, r::step::kNameSize);
    RPTS_WriteSectionTitle(out, uint16_t(left), 1,
                           ((internalStandard ? "Internal Standard:  " : "Analyte:  ") + name).c_str());
    const int16_t c = int16_t(left + 2);
    out->SelectUNormalFont();
    static const char* titles[] = {"Ion", "Actual RT", "Specified RT", "RT Time Range", "Abundance", "Status"};
    // Column offsets of the six headings from c; the values below start at or near the same
    // offsets.
    static const int at[] = {0, 6, 18, 34, 53, 64};
    for (int i = 0; i < 6; ++i) out->TextAtColumn(int16_t(c + at[i]), titles[i]);
    out->NextLine();
    out->SelectFixedFont();
    STRUCT_MASS_LIST masses;
    // The mass list is copied out of the step bytes and its count clamped so FormatMassListText
    // reads no range past the list.
    std::memcpy(&masses, static_cast<const uint8_t*>(step) + r::step::kMassList, sizeof masses);
    if (masses.count > MASS_LIST_MAX_RANGES) masses.count = MASS_LIST_MAX_RANGES;
    char ions[512] = {};
    if (!FormatMassListText(ions, &masses, r::cells::MassDecimals(wf))) ions[0] = 0;
    ions[sizeof ions - 1] = 0;
    std::string ion = ions;
    // The ion text is cut at its first character that is not a digit: "105.1" prints as "105...",
    // and text of digits only prints whole.
    const size_t cut = ion.find_first_not_of("0123456789");
    if (cut != std::string::npos) ion = ion.substr(0, cut) + "...";
    out->TextAtColumn(c, ion.c_str());
    out->TextAtColumn(int16_t(c + 5), (Num("%7.3f", double(r::FieldAt<float>(step, r::step::kRetentionTime))) +
                                       " min.").c_str());
    if (haveCompound) {
      const double expected = r::FieldAt<float>(step, r::step::kExpectedRT);
      // The time range is the expected RT less and plus the method's search window: 5.000 with
      // 0.100 prints "4.900 - 5.100 min.".
      const double window = r::SearchWindowOf(r::CompoundOf(compound.data()));
      out->TextAtColumn(int16_t(c + 18), Minutes(expected).c_str());
      out->TextAtColumn(int16_t(c + 32), (Num("%.3f", expected - window) + " - " +
                                          Num("%.3f", expected + window) + " min.").c_str());
    }
    out->TextAtColumn(int16_t(c + 53), r::cells::AreaOrHeight(8, r::FieldAt<float>(step, r::step::kArea)).c_str());
    char type[64] = {};
    out->TextAtColumn(int16_t(c + 64), RPTS_FmtStatus(int16_t(Status(step)), type));
    // Qualifier lines need both the qualifier record and the method record; they start two lines
    // down and move to a new page when count lines do not fit.
    if (qualifier && haveCompound) {
      out->Line = int16_t(out->Line + 2);
      const int count = std::clamp<int>(r::FieldAt<int16_t>(qualifier, kQualifierIonCount), 0, 5);
      if (count > 0) {
        if (out->Line + count > out->LastLine && !out->NewPage()) return 0;
        RPTS_WriteQualifierLines(out, wf, step, qualifier, compound.data(), 1, 1, c);
      }
    } else {
      out->NextLine();
    }
    out->SelectNormalFont();
    const double amount = r::FieldAt<float>(step, r::step::kAmount);
    std::string text = "Concentration:  ";
    // A negative amount prints the label alone.
    if (amount >= 0)
      text += r::cells::Amount(12, amountFormat, amount, Text(step, r::step::kUnits, r::step::kUnitsSize)) + " " +
              Text(step, r::step::kUnits, r::step::kUnitsSize);
    // The concentration is drawn between the current line and the next, only when the output has a
    // page and a device context; the block then ends two lines down.
    if (out->Page && out->PageDC) {
      const int y = (out->Page->LineToY(out->Line) + out->Page->LineToY(int16_t(out->Line + 1))) / 2;
      out->Page->XYTextOut(out->Page->ColumnToX(c), int16_t(y), text.c_str());
    }
    out->Line = int16_t(out->Line + 2);
    return out->Ok ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// *pages is zeroed before the page is made so an exception still leaves 0 pages reported.
int32_t RPTS_MakeTargetCompoundPage(const void* step, const void* definition, const void* general,
                                    STRUCT_WORK_FILE* workFile, STRUCT_SCAN_FUN_INFO* scanFunInfo,
                                    int16_t scanFunCount, uint16_t stepIndex, char* reportsFile,
                                    STRUCT_REPORT_PREFS* prefs, uint32_t createdAt, uint16_t firstPage,
                                    const char* displayName, int16_t versionNumber, int16_t versionCount,
                                    uint16_t* pages) {
  if (pages) *pages = 0;
  try {
    return Stored(CompoundPage(PageKind::Target, {step, definition, general, workFile, scanFunInfo, scanFunCount,
                                                  stepIndex, reportsFile, prefs, createdAt, firstPage, displayName,
                                                  versionNumber, versionCount}),
                  pages);
  } catch (...) {
    return 0;
  }
}

int32_t RPTS_MakeUnidentifiedCompoundPage(const void* step, const void* definition, const void* general,
                                          STRUCT_WORK_FILE* workFile, STRUCT_SCAN_FUN_INFO* scanFunInfo,
                                          int16_t scanFunCount, uint16_t stepIndex, char* reportsFile,
                                          STRUCT_REPORT_PREFS* prefs, uint32_t createdAt, uint16_t firstPage,
                                          const char* displayName, int16_t versionNumber, int16_t versionCount,
                                          uint16_t* pages) {
  if (pages) *pages = 0;
  try {
    return Stored(CompoundPage(PageKind::Unidentified, {step, definition, general, workFile, scanFunInfo,
                                                        scanFunCount, stepIndex, reportsFile, prefs, createdAt,
                                                        firstPage, displayName, versionNumber, versionCount}),
                  pages);
  } catch (...) {
    return 0;
  }
}

// The ion ratio page answers only stored or not; it reports no page count.
int32_t RPTS_MakeIonRatioCompoundPage(const void* step, const void* definition, const void* general,
                                      STRUCT_WORK_FILE* workFile, STRUCT_SCAN_FUN_INFO* scanFunInfo,
                                      int16_t scanFunCount, uint16_t stepIndex, char* reportsFile,
                                      STRUCT_REPORT_PREFS* prefs, uint32_t createdAt, uint16_t firstPage,
                                      const char* displayName, int16_t versionNumber, int16_t versionCount) {
  try {
    return Stored(IonRatioPage({step, definition, general, workFile, scanFunInfo, scanFunCount, stepIndex,
                                reportsFile, prefs, createdAt, firstPage, displayName, versionNumber, versionCount}),
                  nullptr);
  } catch (...) {
    return 0;
  }
}

// Both scale pairs are set to zero first and are not written further here; returns 1 while the
// output stays Ok and 0 on bad arguments, a failed table read or an exception.
int32_t RPTS_DrawQuanIonPlots(CReportOutput* out, STRUCT_WORK_FILE* workFile, const void* step,
                              const void* standardStep, const void*, const void*, double* analyteScale,
                              double* standardScale, int16_t height, int16_t left, int16_t right) {
  try {
    for (double* scale : {analyteScale, standardScale})
      if (scale) scale[0] = scale[1] = 0;
    if (!out || !workFile || !step || height <= 0 || left >= right) return 0;
    std::vector<uint8_t> table(r::kGlobalTableSize);
    const int32_t read = KELT_ReadGlobalTableEx(workFile, table.data());
    // A table that is not there (0) still draws the plots, without a table.
    if (read < 0) return 0;  // a table that could not be read is no table
    DrawQuanIonPlots(*out, workFile, step, standardStep, read > 0 ? table.data() : nullptr, height, left, right);
    return out->Ok ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

namespace kelt::reports {
// The makers the compound reports use until SetCompoundPageMakers replaces them; the walk calls
// ionRatio for target steps when the definition's page style is 2, target otherwise, and
// unidentified for the unknown group.
CompoundPageMakers DefaultCompoundPageMakers() {
  CompoundPageMakers m;
  m.target = &TargetMaker;
  m.ionRatio = &IonRatioMaker;
  m.unidentified = &UnidentifiedMaker;
  return m;
}
}  // namespace kelt::reports
