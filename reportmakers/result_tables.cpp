// The fixed compound and unidentified-peak tables of the sample report and
// the qualifier-ion lines under a compound row.
#include "reportmakers/result_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/report_fields.h"
#include "common/report_records.h"
#include "common/result_codes.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "plotengine/plot_coordinates.h"
#include "quorna/ms_lists.h"
#include "quorna/quorna.h"
#include "reportmakers/criteria_tables.h"
#include "reportmakers/report_format.h"
#include "reportmakers/results_header.h"
#include "reportmakers/table_cells.h"
#include "reportpages/report_output.h"
#include "spectra/library_entry_texts.h"
#include "win/win_gdi.h"

namespace {

namespace r = kelt::reports;
using namespace kelt::reports::cells;

// Fields are read by offset from raw step bytes through FieldAt, not through a typed record.
int32_t Status(const void* step) { return r::FieldAt<int32_t>(step, r::step::kStatus); }
uint32_t Codes(const void* step) { return r::FieldAt<uint32_t>(step, r::step::kResultCodes); }

// Result-code bits of a compound that was measured though a test failed.
constexpr uint32_t kMeasuredCodes = 0x80000 | 0x200000 | 0x400000;

// Offsets into the qualifier record and its per-ion entries, which start at kQualifierIons and
// follow each other kQualifierIonSize bytes apart.
constexpr uint32_t kQualifierCount = offsetof(STRUCT_QUALIFIER_RECORD, ionCount), kQualifierIons = offsetof(STRUCT_QUALIFIER_RECORD, ions),
                   kQualifierIonSize = sizeof(STRUCT_QUALIFIER_ION);
constexpr uint32_t kQualifierIonMasses = offsetof(STRUCT_QUALIFIER_ION, massList), kQualifierIonArea = offsetof(STRUCT_QUALIFIER_ION, area);
constexpr uint32_t kQualifierRecordSize = QUALIFIER_RECORD_SIZE;
constexpr int kMaxQualifiers = 5;

// The stored count is clamped to 0..5: -1 reads as 0 and 9 as 5, and a null record as 0.
int QualifierCount(const void* qualifier) {
  if (!qualifier) return 0;
  const int16_t n = r::FieldAt<int16_t>(qualifier, kQualifierCount);
  return std::clamp<int>(n, 0, kMaxQualifiers);
}

std::string MassListText(const void* record, uint32_t offset, const STRUCT_WORK_FILE* workFile) {
  STRUCT_MASS_LIST list;
  // The list is copied out of the record by offset, so the record needs no alignment.
  std::memcpy(&list, static_cast<const uint8_t*>(record) + offset, sizeof list);
  char text[512] = {};
  // A failed format gives an empty text, and the last byte is set to NUL whatever the formatter
  // wrote.
  if (!FormatMassListText(text, &list, MassDecimals(workFile))) text[0] = 0;
  text[sizeof text - 1] = 0;
  return text;
}

// The result type: on pages the short name, which fits the room the
// fixed layouts leave before their next column ("Id.", "Miss." ...).
std::string StatusText(int32_t status, bool pages) {
  char text[32] = {};
  // Text output gets the full name.
  return pages ? RPTS_FmtStatusShort(int16_t(status), 0, text) : RPTS_FmtStatus(int16_t(status), text);
}

std::string CasText(const void* step) {
  char text[64] = {};
  // The CAS number is stored as an integer and formatted here.
  FormatCASNumber(r::FieldAt<uint32_t>(step, r::step::kCasNumber), text);
  return text;
}

// "X " and the stored letters when the step carries result codes.
std::string StatusCell(const void* step) {
  const std::string letters = Text(step, r::step::kResultLetters, r::step::kResultLettersSize);
  // Any non-zero result code puts "X " in front; with no codes the letters are shown alone.
  return Codes(step) ? "X " + letters : letters;
}

// An amount and its units as one page cell at column: units longer than
// the room the line leaves take the place of the amount's padding blanks,
// so that neither is cut at the line's end.
std::string AmountWithUnits(const CReportOutput* out, int column, const std::string& amount,
                            const std::string& units) {
  // Example: amount "    12.50" (9 characters) and units "ng/mL" make a 15-character cell; with
  // room 12 the first 3 of the 4 leading blanks go, leaving 12.
  std::string cell = amount + " " + units;
  const int room = LineEnd(out) - column;
  // Nothing is removed when the line end is at or before column, or when the cell already fits.
  if (room > 0 && int(cell.size()) > room) {
    // Only leading blanks are taken, never digits; an amount of blanks alone counts as all blanks.
    const size_t blanks = std::min(amount.find_first_not_of(' '), amount.size());
    cell.erase(0, std::min(blanks, cell.size() - size_t(room)));
  }
  return cell;
}

// Times have three decimals, right-aligned in six characters by "%6.3f" unless a format is given.
std::string Time3(double minutes, const char* format = nullptr) { return Num(format ? format : "%6.3f", minutes); }

// One heading of a fixed table.
struct Heading {
  const char* text;
  // Grid column of the heading's first character on pages; text output ignores it.
  int column;
};

// The records a table reads for its whole run.
struct TableRecords {
  // Both buffers are sized once and reused; Read needs each read to return more than 0.
  std::vector<uint8_t> table = std::vector<uint8_t>(r::kGlobalTableSize);
  std::vector<uint8_t> header = std::vector<uint8_t>(r::kResultsHeaderSize);
  bool Read(STRUCT_WORK_FILE* workFile) {
    return KELT_ReadGlobalTableEx(workFile, table.data()) > 0 && r::ReadResultsHeaderEx(workFile->filePath, header.data()) > 0;
  }
  // The heading is the measurement type ("Area" for 1, else "Height"); the
  // column shows what it names.
  bool Height() const { return r::GlobalOf(table.data()).quant.responseBasis != 1; }
};

// A group of the compound table's summary: the members' sums.
struct Group {
  // name is the grouping key; size and amount are the sums of its members.
  std::string name;
  double size = 0, amount = 0;
  CommonUnits units;
};

// Groups keep the order in which their names first appear; lookup is a linear search by exact
// name.
void AddToGroups(std::vector<Group>& groups, const std::string& name, double size, double amount,
                 const std::string& units) {
  auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.name == name; });
  if (it == groups.end()) {
    groups.emplace_back();
    groups.back().name = name;
    it = groups.end() - 1;
  }
  // Every member adds its size; only a positive amount adds to the amount and brings its units, so
  // a member without an amount leaves the units alone.
  it->size += size;
  if (amount > 0) {
    it->amount += amount;
    it->units.Add(units);
  }
}

void QualifierHeading(CReportOutput* out, int column) {
  static const Heading kSub[] = {{"Ion", 0},     {"Actual RT", 6},  {"Actual", 18}, {"Specified", 26},
                                 {"Range", 38},  {"Abundance", 48}, {"Status", 58}};
  // On pages the headings form one underlined line at column plus each offset.
  if (Pages(out)) {
    out->SelectUNormalFont();
    for (const Heading& h : kSub) Put(out, column + h.column, h.text);
    return;
  }
  // Text output repeats the headings for each of the five ions, numbered, and splits Range into
  // From and To: 8 cells per ion, 40 in all, matching the cells each qualifier line writes.
  for (int ion = 1; ion <= kMaxQualifiers; ++ion)
    for (const Heading& h : kSub) {
      if (std::strcmp(h.text, "Range") == 0) {
        Put(out, 0, Fmt("From %s %d", h.text, ion), Kind::Quoted);
        Put(out, 0, Fmt("To %s %d", h.text, ion), Kind::Quoted);
      } else {
        Put(out, 0, Fmt("%s %d", h.text, ion), Kind::Quoted);
      }
    }
}

}  // namespace

void RPTS_DrawDeltaMark(CReportOutput* out, int16_t column, int16_t line) {
  // Drawing needs page output that is still Ok, with a page and its device context; otherwise
  // nothing is drawn.
  if (!out || !Pages(out) || !out->Ok || !out->Page || !out->PageDC) return;
  HDC dc = out->PageDC->GetSafeHdc();
  if (!dc) return;
  // The glyph height is the character height, at least 3.
  const int32_t h = std::max<int32_t>(3, out->CharHeight);
  // A delta as tall as a capital, standing in the two grid columns before
  // the text it marks: no wider than they are, so it never runs into it.
  const int32_t cell = std::max<int32_t>(2, out->Page->ColumnToX(int16_t(column + 1)) - out->Page->ColumnToX(column));
  // x is the start of column + 1, one cell past the start of column.
  const int32_t x = out->Page->ColumnToX(column) + cell;
  // Example: a 10-unit cell and a height of 15 give a half width of min(6, 5) = 5, a triangle
  // height of 4 and a tip 3 units below the line's top.
  const int32_t half = std::max<int32_t>(1, std::min<int32_t>(cell * 3 / 5, h / 3));
  const int32_t tip = out->Page->LineToY(line) + h / 5;
  HPEN pen = CreatePen(PS_SOLID, 25, RGB(0, 0, 0));
  if (!pen) return;
  HGDIOBJ old = SelectObject(dc, pen);
  KELT_DrawSmallUpTriangle(dc, x, tip, half, std::max<int32_t>(1, h * 3 / 10), 0);
  // The previous pen is selected back before the new one is deleted, so the DC never holds a
  // deleted pen.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void RPTS_WriteQualifierLines(CReportOutput* out, const STRUCT_WORK_FILE* workFile, const void* step,
                              const void* qualifier, const void* compound, int16_t heading, int16_t ionLabels,
                              int16_t column) {
  // Nothing is written for a failed output or any null record.
  if (!out || !out->Ok || !step || !qualifier || !compound) return;
  const bool pages = Pages(out);
  // The qualifier heading is written only on pages, and only when the caller asks.
  if (heading && pages) {
    QualifierHeading(out, column);
    out->NextLine();
  }
  if (pages) out->SelectFixedFont();
  const int32_t status = Status(step);
  // A step counts as measured when its status is 0 or its codes carry any of the measured bits;
  // otherwise time, ratio, abundance and status show "N/A".
  const bool measured = status == 0 || (Codes(step) & kMeasuredCodes) != 0;
  const int count = QualifierCount(qualifier);
  // The loop stops as soon as the output fails.
  for (int i = 0; i < count && out->Ok; ++i) {
    int c = column;
    // Labels "IR1", "IR2" and on take six columns on pages and push the rest of the line right.
    if (ionLabels && pages) {
      Put(out, c, Fmt("%s%d", "IR", i + 1));
      c += 6;
    }
    const uint32_t ion = kQualifierIons + kQualifierIonSize * uint32_t(i);
    // The compound record keeps one qualifier entry per ion, kQualifierSize bytes apart, matched
    // to the ion by index i.
    const uint32_t entry = r::compound::kQualifiers + r::compound::kQualifierSize * uint32_t(i);
    // The method keeps the ratio and its range in tenths of a percent; the
    // engine measures the ratio as a fraction. Both are shown and compared
    // in percent.
    const double specified = r::FieldAt<int32_t>(compound, entry + r::compound::kQualifierRatio) / 10.0;
    const double low = r::FieldAt<int32_t>(compound, entry + r::compound::kQualifierLower) / 10.0;
    const double high = r::FieldAt<int32_t>(compound, entry + r::compound::kQualifierUpper) / 10.0;
    const double time = r::FieldAt<float>(qualifier, ion);
    // Example: a stored specified value of 255 shows as 25.5%, and a measured ratio of 0.254 as
    // 25.4%.
    const double ratio = double(r::FieldAt<float>(step, r::step::kQualifierRatios + 4 * uint32_t(i))) * 100.0;
    const double abundance = r::FieldAt<float>(qualifier, ion + kQualifierIonArea);
    Put(out, c, MassListText(qualifier, ion + kQualifierIonMasses, workFile), Kind::Quoted);
    if (measured) {
      Put(out, c + 5, pages ? Num("%7.3f", time) + " min." : Num("%.3f", time), Kind::Number);
      Put(out, c + 18, Num(pages ? "%3.1f%%" : "%.1f", ratio), Kind::Number);
    } else {
      Put(out, c + 5, "N/A", Kind::Quoted);
      Put(out, c + 18, "N/A", Kind::Quoted);
    }
    Put(out, c + 26, Num(pages ? "%5.1f%%" : "%.1f", specified), Kind::Number);
    if (pages) {
      // Pages show the range as one "low - high" cell; text writes low and high as two number
      // cells.
      Put(out, c + 36, Num("%5.1f%%", low) + " - " + Num("%5.1f%%", high));
    } else {
      Put(out, c + 36, Num("%.1f", low), Kind::Number);
      Put(out, c + 38, Num("%.1f", high), Kind::Number);
    }
    if (measured) {
      Put(out, c + 48, AreaOrHeight(8, abundance), Kind::Number);
      // A ratio on a limit passes; the ratio is a float, so the limits get
      // the float's own slack.
      const double slack = 1e-4;
      // A ratio passes only with a retention time of at least 0.001 and inside the widened limits:
      // with limits 20.0 and 30.0, a ratio of 30.00005 passes.
      Put(out, c + 58, time >= 0.001 && kelt::numbers::WithinLimits(ratio, low - slack, high + slack) ? "Pass" : "Fail",
          Kind::Quoted);
    } else {
      Put(out, c + 48, "N/A", Kind::Quoted);
      Put(out, c + 58, "N/A", Kind::Quoted);
    }
    if (pages) out->NextLine();
  }
  // Text rows pad each missing ion with eight empty cells: three ions leave 16 empty cells, so
  // every row has 40 qualifier cells.
  if (!pages)
    for (int i = count; i < kMaxQualifiers; ++i)
      for (int k = 0; k < 8; ++k) Put(out, 0, "", Kind::Quoted);
}

namespace {

struct CompoundLayout {
  // -1 marks the columns only the wide layout has; the fields without a default are set by
  // CompoundColumns.
  int number = 2, time = 7, delta = -1, name, nameWidth, status = -1, cas = -1, type, ions, area, amount, units,
      match = -1, group = -1, qualifiers, groupLabel;
};

CompoundLayout CompoundColumns(bool wide) {
  CompoundLayout l;
  if (wide) {
    // The wide layout adds delta RT, status, CAS number, match and group columns and moves the
    // name right.
    l.delta = 17, l.name = 27, l.nameWidth = 29, l.status = 55, l.cas = 62, l.type = 76, l.ions = 82, l.area = 92,
    l.amount = 104, l.units = 109, l.match = 126, l.group = 132, l.qualifiers = 14, l.groupLabel = 41;
  } else {
    l.name = 14, l.nameWidth = 24, l.type = 37, l.ions = 42, l.area = 52, l.amount = 63, l.units = 68,
    l.qualifiers = 6, l.groupLabel = 1;
  }
  return l;
}

void CompoundHeadings(CReportOutput* out, bool wide, bool height, int rows, bool qualifiers) {
  // The size heading follows the measurement type read by TableRecords::Height.
  const char* area = height ? "Height" : "Area";
  const bool pages = Pages(out);
  std::vector<Heading> h;
  if (wide)
    h = {{"#", 3},          {"RT", 10},       {pages ? "  RT" : "Delta RT", 18}, {"Peak Name", 27}, {"Status", 55},
         {"CAS No.", 62},   {"Res Type", 74}, {"Quan Ions", 82},                 {area, 96},        {"Amount/RF", 109},
         {"R.Match", 126},  {"Group", 132}};
  else
    h = {{"#", 3}, {"RT", 10}, {"Peak Name", 14}, {"Res Type", 35}, {"Quan Ions", 42}, {area, 56}, {"Amount/RF", 68}};
  if (pages) {
    out->SelectUNormalFont();
    // "  RT": the delta fills the two blanks, the letters keep their grid column.
    for (const Heading& x : h)
      if (std::strcmp(x.text, "  RT") == 0)
        Put(out, x.column + 2, "RT");
      else
        Put(out, x.column, x.text);
    // The delta is drawn at column 18 of the heading line, before NextLine moves on.
    if (wide) RPTS_DrawDeltaMark(out, 18, out->Line);
    out->NextLine();
    // The qualifier heading line follows on pages only when the table shows qualifier lines.
    if (qualifiers) {
      QualifierHeading(out, CompoundColumns(wide).qualifiers);
      out->NextLine();
    }
    return;
  }
  // Text output writes the whole heading as one row: "Peaks: N(", each heading as a quoted cell,
  // "Amount Units" after "Amount/RF", the qualifier cells when shown, then ")".
  Put(out, 0, Fmt("Peaks: %d(", rows), Kind::Number);
  for (const Heading& x : h) {
    Put(out, 0, x.text, Kind::Quoted);
    if (std::strcmp(x.text, "Amount/RF") == 0) Put(out, 0, "Amount Units", Kind::Quoted);
  }
  if (qualifiers) QualifierHeading(out, 0);
  Put(out, 0, ")", Kind::Number);
  out->NextLine();
}

// "None" where a table has no row: on pages at the layout's first column.
void NoneLine(CReportOutput* out) {
  if (Pages(out)) {
    out->SelectNormalFont();
    Put(out, 3, "None");
    // On pages "None" is followed by a blank line.
    out->Line = int16_t(out->Line + 2);
  } else {
    out->TextAtColumn(0, "None");
    out->NextLine();
  }
}

// The start both tables share: the records read and the rows of the mask counted; a table without
// rows prints "None". False when the output or the records fail.
bool OpenTable(CReportOutput* out, STRUCT_WORK_FILE* workFile, TableRecords& rec, uint16_t mask, int* rows) {
  // A failed output, or a records read that does not return more than 0, fails the table.
  if (!out || !workFile || !out->Ok || !rec.Read(workFile)) return false;
  *rows = r::CountOfMask(rec.header.data(), mask);
  if (*rows == 0) NoneLine(out);
  return true;
}

}  // namespace

BOOL RPTS_WriteTargetCompoundTable(CReportOutput* out, STRUCT_WORK_FILE* workFile, uint16_t kindMask,
                                   int16_t qualifierLines, int16_t amountFormat, int16_t groupSummary,
                                   int16_t wide) {
  try {
    TableRecords rec;
    // The caller's mask is cut to the compound kinds, so unidentified bits never reach this table.
    const uint16_t mask = uint16_t(kindMask & r::kMaskCompounds);
    int rows = 0;
    if (!OpenTable(out, workFile, rec, mask, &rows)) return 0;
    // A table without rows has already printed "None" and succeeds.
    if (rows == 0) return 1;
    const bool pages = Pages(out), isWide = wide != 0, height = rec.Height();
    const CompoundLayout l = CompoundColumns(isWide);
    // Every compound step is walked, and the kind filter below picks the rows.
    const int total = r::CompoundStepCount(rec.header.data());
    std::vector<Group> groups;
    CompoundRecords compounds(workFile);
    EngineRecords records(workFile->filePath);
    STRUCT_RPT_LEGEND legend;
    std::vector<uint8_t> step(r::kResultStepSize), qualifier(kQualifierRecordSize),
        compound(r::kCompoundRecordSize);
    // Whether qualifier headings and cells appear follows the qualifierLines setting, not the
    // data, so every row of a text table has the same cells.
    bool first = true, anyQualifierHeading = qualifierLines != 0;
    for (int index = 0; index < total && out->Ok; ++index) {
      if (!records.Step(index, step.data())) return 0;  // a step not read is no end of the table
      const void* s = step.data();
      // A step whose kind the mask does not name is skipped without a row.
      if (!(r::MaskOfKind(Status(s)) & mask)) continue;
      const std::string group = Text(s, offsetof(STRUCT_RESULT_STEP, groupName), sizeof(STRUCT_RESULT_STEP::groupName));
      const double size = r::FieldAt<float>(s, height ? r::step::kHeight : r::step::kArea);
      const double amount = r::FieldAt<float>(s, r::step::kAmount);
      const std::string units = Text(s, r::step::kUnits, r::step::kUnitsSize);
      // Steps with an empty group name join no group.
      if (groupSummary && !group.empty()) AddToGroups(groups, group, size, amount, units);
      bool showQualifiers = false;
      // Qualifiers are read only when lines are asked for, by the step's compound number: negative
      // is a failure, 0 means no qualifier.
      const int32_t readQualifier =
          qualifierLines ? records.Qualifier(r::FieldAt<int32_t>(s, r::step::kCompoundNumber), qualifier.data()) : 0;
      if (readQualifier < 0) return 0;  // qualifiers not read are no compound without any
      // The compound record, which holds the specified ratios and ranges, is read only for a
      // qualifier that has ions.
      if (readQualifier > 0 && QualifierCount(qualifier.data()) > 0) {
        const int32_t readCompound = compounds.Read(s, compound.data());
        if (readCompound < 0) return 0;  // a compound not read is no compound without qualifier lines
        showQualifiers = readCompound > 0;
      }
      const std::string ions = MassListText(s, r::step::kMassList, workFile);
      // On pages the ions wrap when longer than the gap before the area column: in the narrow
      // layout 52 - 42 - 1 = 9 characters.
      const bool ionsWrap = pages && int(ions.size()) > l.area - l.ions - 1;
      // Example: the first row on pages with wrapped ions, three qualifier ions and qualifier
      // headings needs 1 + 1 + 3 + 2 = 7 lines.
      int need = 1 + (ionsWrap ? 1 : 0) + (showQualifiers && pages ? QualifierCount(qualifier.data()) : 0);
      if (first) need += pages && anyQualifierHeading ? 2 : 1;
      bool newPage = false;
      // Room says whether the lines fit and sets newPage when a new page was started for them;
      // false ends the table early.
      if (!Room(out, need, &newPage)) break;
      // Headings go out before the first row and again at the top of each new page.
      if (first || newPage) CompoundHeadings(out, isWide, height, rows, anyQualifierHeading != 0);
      first = false;
      if (pages) out->SelectFixedFont();
      // The number is the step's place among all compound steps plus 1, so filtered-out steps
      // leave gaps.
      Put(out, l.number, Fmt("%3d", index + 1), Kind::Number);
      const double time = r::FieldAt<float>(s, r::step::kRetentionTime);
      Put(out, l.time, Time3(time), Kind::Number);
      if (isWide)
        Put(out, l.delta, Time3(std::fabs(time - r::FieldAt<float>(s, r::step::kExpectedRT))), Kind::Number);
      const std::string name = Text(s, r::step::kName, r::step::kNameSize);
      // Names are cut to the layout's width on pages; text output keeps them whole.
      Put(out, l.name, pages ? name.substr(0, size_t(l.nameWidth)) : name, Kind::Quoted);
      if (isWide) {
        Put(out, l.status, StatusCell(s), Kind::Quoted);
        Put(out, l.cas, CasText(s), Kind::Quoted);
        // The status letters of each wide row are gathered for the legend written after the table.
        RPTS_LegendAddStatusLetters(&legend, s);
      }
      Put(out, l.type, StatusText(Status(s), pages), Kind::Quoted);
      Put(out, l.ions, ions, Kind::Quoted);
      // Wrapped ions put the area and the rest of the row on the next line.
      if (ionsWrap) out->NextLine();
      Put(out, l.area, AreaOrHeight(10, size), Kind::Number);
      const std::string amountText = Amount(12, amountFormat, amount, units);
      if (pages) {
        // On pages amount and units are one cell, so long units can take the amount's blanks; text
        // output writes them as two cells.
        Put(out, l.amount, AmountWithUnits(out, l.amount, amountText, units));
      } else {
        Put(out, l.amount, amountText, Kind::Number);
        Put(out, l.units, units, Kind::Quoted);
      }
      if (isWide) {
        char match[kelt::reports::kCellTextSize] = {};
        Put(out, l.match, KELT_FormatReverseSimilarity(s, match, 0), Kind::Number);
        Put(out, l.group, group, Kind::Quoted);
      }
      // Text rows carry their qualifier cells on the same line, or 40 empty cells when the
      // compound shows none.
      if (!pages && anyQualifierHeading) {
        if (showQualifiers)
          RPTS_WriteQualifierLines(out, workFile, s, qualifier.data(), compound.data(), 0, 0, int16_t(l.qualifiers));
        else
          for (int k = 0; k < 8 * kMaxQualifiers; ++k) Put(out, 0, "", Kind::Quoted);
      }
      out->NextLine();
      // On pages the qualifier lines follow below the compound row.
      if (pages && showQualifiers)
        RPTS_WriteQualifierLines(out, workFile, s, qualifier.data(), compound.data(), 0, 0, int16_t(l.qualifiers));
    }
    // The group summary needs the setting, at least one named group and an output still Ok.
    if (groupSummary && !groups.empty() && out->Ok) {
      if (pages) out->SelectFixedFont();
      for (size_t g = 0; g < groups.size() && out->Ok; ++g) {
        bool newPage = false;
        // The first group needs two lines, one for the rule above the sums.
        if (!Room(out, g == 0 ? 2 : 1, &newPage)) break;
        if (newPage) {
          CompoundHeadings(out, isWide, height, rows, anyQualifierHeading != 0);
          if (pages) out->SelectFixedFont();
        }
        // The rule is written above the first group and again at the top of each new page.
        if (pages && (g == 0 || newPage)) {
          Put(out, l.area, "----------");
          Put(out, l.amount, "------------");
          out->NextLine();
        }
        if (pages) {
          // Pages join the label and name in one plain cell; text writes them as two quoted cells.
          Put(out, l.groupLabel, "Group: " + groups[g].name, Kind::Plain, l.area - 1);
        } else {
          Put(out, l.groupLabel, "Group:", Kind::Quoted);
          Put(out, l.groupLabel + 2, groups[g].name, Kind::Quoted);
        }
        Put(out, l.area, AreaOrHeight(10, groups[g].size), Kind::Number);
        const std::string units = groups[g].units.text;
        const std::string amount = Amount(12, amountFormat, groups[g].amount, units);
        // The group's units are what CommonUnits gathered from its members with a positive amount.
        Put(out, l.amount, pages ? AmountWithUnits(out, l.amount, amount, units) : amount, Kind::Number);
        if (!pages) Put(out, l.units, units, Kind::Quoted);
        out->NextLine();
      }
      // A blank line follows the summary on pages.
      if (pages) ++out->Line;
    }
    RPTS_WriteLegend(&legend, out, 2);
    return out->Ok ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

namespace {

struct PeakLayout {
  // -1 marks the columns only the wide layout has; the rest are set by PeakColumns.
  int number = 2, time = 7, name, nameWidth, status = -1, cas = -1, type, area, height = -1, amount, bc = -1,
      reverse, forward = -1, probability = -1;
};

PeakLayout PeakColumns(bool wide) {
  PeakLayout l;
  if (wide) {
    // The wide layout adds status, CAS number, a separate height column, BC, forward match and
    // probability.
    l.name = 17, l.nameWidth = 31, l.status = 47, l.cas = 54, l.type = 68, l.area = 74, l.height = 88, l.amount = 102,
    l.bc = 116, l.reverse = 122, l.forward = 128, l.probability = 134;
  } else {
    l.name = 14, l.nameWidth = 28, l.type = 41, l.area = 47, l.amount = 61, l.reverse = 75;
  }
  return l;
}

void PeakHeadings(CReportOutput* out, bool wide, int rows) {
  std::vector<Heading> h;
  if (wide)
    h = {{"#", 3},       {"RT", 10},    {"Peak Name", 17}, {"Status", 47},  {"CAS No.", 54},
         {"Res Type", 68}, {"Area", 78}, {"Height", 92},    {"Amount", 106}, {"BC", 116},
         {"R.Match", 122}, {"F.Match", 128}, {"Prob.", 134}};
  else
    h = {{"#", 3}, {"RT", 10}, {"Peak Name", 14}, {"Res Type", 41}, {"Area", 51}, {"Amount", 65}, {"R.Match", 75}};
  // On pages the headings are one underlined line; text output writes them as one row of quoted
  // cells between "Peaks: N(" and ")".
  if (Pages(out)) {
    out->SelectUNormalFont();
    for (const Heading& x : h) Put(out, x.column, x.text);
    out->NextLine();
    return;
  }
  Put(out, 0, Fmt("Peaks: %d(", rows), Kind::Number);
  for (const Heading& x : h) {
    Put(out, 0, x.text, Kind::Quoted);
    if (std::strcmp(x.text, "Amount") == 0) Put(out, 0, "Amount Units", Kind::Quoted);
  }
  Put(out, 0, ")", Kind::Number);
  out->NextLine();
}

// The two settings lines of the unidentified peaks: their quantitation
// ions, match type, response factor and match threshold.
void PeakSettings(CReportOutput* out, STRUCT_WORK_FILE* workFile, const std::vector<uint8_t>& table,
                  const void* firstStep) {
  const bool pages = Pages(out);
  // On pages the settings start at column 3; text output writes from column 0.
  const int c = pages ? 3 : 0;
  std::vector<uint8_t> step(r::kResultStepSize, 0);
  // The settings are read from a full-size copy of the step passed in, the first one the table
  // lists.
  if (firstStep) std::memcpy(step.data(), firstStep, step.size());
  else {
    const int32_t tic = 3;
    std::memcpy(step.data(), &tic, 4);
  }
  STRUCT_MASS_LIST list;
  // The quantitation ions come from the global table's mass list, the same for every unidentified
  // peak.
  std::memcpy(&list, table.data() + offsetof(STRUCT_DH_GLOBAL_PARAMS, massList), sizeof list);
  char ions[512] = {};
  if (!FormatMassListText(ions, &list, MassDecimals(workFile))) ions[0] = 0;
  ions[sizeof ions - 1] = 0;
  char threshold[kelt::reports::kCellTextSize] = {};
  KELT_FormatFitThreshold(step.data(), threshold, 1);
  const std::string values[4] = {ions, r::SearchType(step.data(), table.data(), true),
                                 r::RfUsed(table.data(), step.data(), false), threshold};
  const char* labels[4] = {"Quan Ions:", "Spectrum Match Type:", "RF Used:", "Match Thresh:"};
  if (pages) out->SelectNormalFont();
  // Pages put two label and value pairs on each of two lines, the second pair 42 columns right,
  // its value 20 past its label and the first pair's 12; text output writes four lines, labels at
  // 0 and values at 30.
  for (int line = 0; line < 2; ++line) {
    for (int half = 0; half < 2; ++half) {
      const int i = line * 2 + half;
      if (pages) {
        Put(out, c + 42 * half, labels[i]);
        Put(out, c + 42 * half + (half ? 20 : 12), values[i]);
      } else {
        out->TextAtColumn(0, labels[i]);
        out->TextAtColumn(30, values[i].c_str());
        out->NextLine();
      }
    }
    if (pages) out->NextLine();
  }
  // Two blank lines follow the settings on pages.
  if (pages) out->Line = int16_t(out->Line + 2);
}

}  // namespace

BOOL RPTS_WriteUnidentifiedPeakTable(CReportOutput* out, STRUCT_WORK_FILE* workFile, uint16_t kindMask,
                                     int16_t amountFormat, int16_t groupSummary, int16_t wide) {
  try {
    TableRecords rec;
    // The caller's mask is cut to the unidentified kinds.
    const uint16_t mask = uint16_t(kindMask & r::kMaskUnidentified);
    int rows = 0;
    if (!OpenTable(out, workFile, rec, mask, &rows)) return 0;
    if (rows == 0) return 1;
    const bool pages = Pages(out), isWide = wide != 0, heightOnly = rec.Height();
    const PeakLayout l = PeakColumns(isWide);
    // Unidentified steps follow the compound steps: with 12 compound steps and 5 unidentified
    // ones, indices 12 to 16 are walked.
    const int first = r::CompoundStepCount(rec.header.data());
    const int end = first + r::UnidentifiedStepCount(rec.header.data());
    double areas = 0, heights = 0, amounts = 0;
    CommonUnits units;
    EngineRecords records(workFile->filePath);
    STRUCT_RPT_LEGEND legend;
    std::vector<uint8_t> step(r::kResultStepSize);
    bool headed = false;
    for (int index = first; index < end && out->Ok; ++index) {
      if (!records.Step(index, step.data())) return 0;  // a step not read is no end of the table
      const void* s = step.data();
      if (!(r::MaskOfKind(Status(s)) & mask)) continue;
      // The settings go out with the first matching row, once room for 4 lines is checked.
      if (!headed) {
        bool newPage = false;
        if (!Room(out, 4, &newPage)) break;
        PeakSettings(out, workFile, rec.table, s);
      }
      bool newPage = false;
      // The first row needs 2 lines, heading and row; later rows need 1, and a new page repeats
      // the heading.
      if (!Room(out, headed ? 1 : 2, &newPage)) break;
      if (!headed || newPage) PeakHeadings(out, isWide, rows);
      headed = true;
      if (pages) out->SelectFixedFont();
      const double area = r::FieldAt<float>(s, r::step::kArea), height = r::FieldAt<float>(s, r::step::kHeight);
      const double amount = r::FieldAt<float>(s, r::step::kAmount);
      const std::string u = Text(s, r::step::kUnits, r::step::kUnitsSize);
      // Areas and heights are totalled for every shown row; amounts only when positive, together
      // with their units.
      areas += area, heights += height;
      if (amount > 0) {
        amounts += amount;
        units.Add(u);
      }
      // The number is the step's index among all steps plus 1, so the first unidentified peak
      // after 12 compound steps is 13.
      Put(out, l.number, Fmt("%3d", index + 1), Kind::Number);
      Put(out, l.time, Time3(r::FieldAt<float>(s, r::step::kRetentionTime)), Kind::Number);
      const std::string name = Text(s, r::step::kName, r::step::kNameSize);
      Put(out, l.name, pages ? name.substr(0, size_t(l.nameWidth)) : name, Kind::Quoted);
      if (isWide) {
        Put(out, l.status, StatusCell(s), Kind::Quoted);
        Put(out, l.cas, CasText(s), Kind::Quoted);
        RPTS_LegendAddStatusLetters(&legend, s);
      }
      Put(out, l.type, StatusText(Status(s), pages), Kind::Quoted);
      if (isWide) {
        Put(out, l.area, AreaOrHeight(12, area), Kind::Number);
        Put(out, l.height, AreaOrHeight(12, height), Kind::Number);
      } else {
        // The narrow layout has one size column, showing height when the measurement type is
        // height.
        Put(out, l.area, AreaOrHeight(12, heightOnly ? height : area), Kind::Number);
      }
      const std::string amountText = Amount(12, amountFormat, amount, u);
      Put(out, l.amount, amountText, Kind::Number);
      // Text output adds the units as a cell right after the amount.
      if (!pages) Put(out, 0, u, Kind::Quoted);
      char text[kelt::reports::kCellTextSize] = {};
      if (isWide) {
        Put(out, l.bc, SeparationCode_GetString(r::StepSeparationCode(rec.header.data(), s)), Kind::Quoted);
        Put(out, l.reverse, KELT_FormatReverseSimilarity(s, text, 0), Kind::Number);
        Put(out, l.forward, KELT_FormatSimilarity(s, text, 0), Kind::Number);
        Put(out, l.probability, KELT_FormatHitProbability(s, text, 0), Kind::Number);
      } else {
        // The narrow layout keeps only the reverse match.
        Put(out, l.reverse, KELT_FormatReverseSimilarity(s, text, 0), Kind::Number);
      }
      out->NextLine();
    }
    if (!headed && out->Ok) {
      // Counts named steps that could not be read: the table stays empty.
      NoneLine(out);
    }
    // Totals are written only when at least one row was.
    if (groupSummary && headed && out->Ok) {
      bool newPage = false;
      // Totals that do not fit are left out, and the legend still follows.
      if (Room(out, 2, &newPage)) {
        if (newPage) PeakHeadings(out, isWide, rows);
        if (pages) out->SelectFixedFont();
        const std::string rule = "------------";
        const int amountAt = l.amount;
        if (pages) {
          Put(out, l.area, rule);
          if (isWide) Put(out, l.height, rule);
          Put(out, amountAt, rule);
          out->NextLine();
        } else {
          Put(out, 0, "Totals", Kind::Quoted);
        }
        if (isWide) {
          Put(out, l.area, AreaOrHeight(12, areas), Kind::Number);
          Put(out, l.height, AreaOrHeight(12, heights), Kind::Number);
        } else {
          Put(out, l.area, AreaOrHeight(12, heightOnly ? heights : areas), Kind::Number);
        }
        // The amount total carries the units gathered from the positive amounts.
        const std::string total = Amount(12, amountFormat, amounts, units.text);
        Put(out, amountAt, pages ? AmountWithUnits(out, amountAt, total, units.text) : total, Kind::Number);
        if (!pages) Put(out, 0, units.text, Kind::Quoted);
        out->NextLine();
      }
    }
    RPTS_WriteLegend(&legend, out, 2);
    // Success follows the output's state alone.
    return out->Ok ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
