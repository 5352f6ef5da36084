// The summary report of a batch, as pages or as a separated text file.
#include "reportmakers/summary_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/display_helpers.h"
#include "common/number_format.h"
#include "common/usable_numbers.h"
#include "common/preference_records.h"
#include "common/result_codes.h"
#include "holbrin/dh_records.h"
#include "orvik32/orvik32.h"
#include "reportmakers/criteria_tables.h"
#include "reportmakers/group_values.h"
#include "reportmakers/report_makers.h"
#include "reportmakers/summary_outputs.h"
#include "reportpages/report_output.h"
#include "reportpages/reports_file.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"
#include "win/win_host_text.h"
#include "win/win_text_fit.h"

namespace kelt::reports {

namespace {
// Reads a T from a byte offset of the untyped format record by copying it, so the field needs no
// alignment. The caller must keep offset plus sizeof T inside the record.
template <class T>
T FormatField(const void* p, uint32_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
  return v;
}
}  // namespace

// A null format gives the defaults: no keys, depth 0, 19 key characters. The depth is held to
// 0..2, and any key outside 0..4 reads as 4 (none), so a stored 7 groups by nothing. The key
// length is held to 1..20 by SummaryKeyChars.
SummaryKeys SummaryKeysOf(const void* format) {
  SummaryKeys k;
  if (!format) return k;
  k.depth = std::clamp<int16_t>(FormatField<int16_t>(format, offsetof(STRUCT_REPORT_FORMAT, summaryDepth)), 0, 2);
  for (int i = 0; i < 3; ++i) {
    // The three keys are consecutive 16-bit fields, two bytes apart from groupKey.
    k.keys[i] = FormatField<int16_t>(format, offsetof(STRUCT_REPORT_FORMAT, groupKey) + 2 * uint32_t(i));
    if (k.keys[i] < 0 || k.keys[i] > 4) k.keys[i] = 4;
  }
  k.keyChars = SummaryKeyChars(FormatField<uint16_t>(format, offsetof(STRUCT_REPORT_FORMAT, keyLength)));
  return k;
}

// Any run type other than 1 to 3 gives an empty text rather than null, so callers can print the
// result directly.
const char* SummaryRunName(uint32_t run) {
  switch (run) {
    case 1: return "Calibration";
    case 2: return "Analysis";
    case 3: return "Verification";
    default: return "";
  }
}

// Stops at the first NUL or at size, whichever comes first, so a field filled to its end without a
// terminator is still bounded. Bytes below 0x20 become blanks so a stored CR or tab cannot split a
// separated row. Bytes above 0x7F are compared unsigned and kept.
std::string SummaryText(const char* field, size_t size) {
  std::string t(field, strnlen(field, size));
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return t;
}

std::string SummaryTextFileName(const char* listName, const char* suffix, int16_t format) {
  std::string base = listName ? listName : "";
  const size_t slash = base.find_last_of("\\/");
  const size_t dot = base.find_last_of('.');
  // The extension goes only when the last dot follows the last slash. "C:\a.b\list" stays whole,
  // while "C:\d\list.rcl" becomes "C:\d\list". With suffix "-MSSum" and format 0, the result is
  // "C:\d\list-MSSum.csv".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  return base + suffix + (format == 1 ? ".txt" : format == 2 ? ".prn" : ".csv");
}

// A key of none reads "None" at the first level and drops out at later ones. For keys {0,2,4} at
// depth 1 the result is "(Sorted by Compound, Sample ID; Grouped by Sample ID)".
std::string SummarySortText(const SummaryKeys& k) {
  static const char* names[] = {"Compound", "Run Type", "Sample ID", "Calibration Level"};
  std::string t[3];
  for (int i = 0; i < 3; ++i) t[i] = k.keys[i] == 4 ? (i == 0 ? "None" : "") : names[k.keys[i]];
  std::string s = "(Sorted by " + t[0];
  if (!t[1].empty()) s += ", " + t[1];
  if (!t[2].empty()) s += ", " + t[2];
  s += "; Grouped by " + t[k.depth] + ")";
  return s;
}

// Compounds compare by cleaned name text, not by number. Sample IDs compare only over keyChars
// characters.
bool SummarySameKey(const SummaryKeys& k, int level, const STRUCT_SUMMARY_ROW& a, const STRUCT_SUMMARY_ROW& b) {
  switch (k.keys[level]) {
    case 0: return SummaryText(a.name, sizeof a.name) == SummaryText(b.name, sizeof b.name);
    case 1: return a.runType == b.runType;
    case 2: return CompareSummarySampleIds(a, b, k.keyChars) == 0;
    case 3: return a.level == b.level;
    default: return true;
  }
}

// The count is 0 when rows is null or the count is negative. A missing entry, an error row, or a
// position past the end gives an empty group and moves on by one, so the caller's loop always
// advances. Otherwise rows are taken while they match the first row at every level up to depth.
// With depth 0, compound key and names A, A, B, starting at 0 gives two rows and *at becomes 2.
std::vector<const STRUCT_SUMMARY_ROW*> CollectSummaryGroup(const SummaryKeys& k, const STRUCT_SUMMARY_ROW_LIST& list,
                                                           int32_t* at) {
  std::vector<const STRUCT_SUMMARY_ROW*> group;
  const int32_t count = list.rows ? std::max(0, list.count) : 0;
  int32_t j = *at;
  const STRUCT_SUMMARY_ROW* first = j < count ? list.rows[j] : nullptr;
  if (!first || first->errorRow) {
    *at = j + 1;
    return group;
  }
  for (; j < count; ++j) {
    const STRUCT_SUMMARY_ROW* r = list.rows[j];
    if (!r || r->errorRow) break;
    bool same = true;
    for (int level = 0; level <= k.depth && same; ++level) same = SummarySameKey(k, level, *first, *r);
    if (!same) break;
    group.push_back(r);
  }
  *at = std::max(j, *at + 1);
  return group;
}

// An empty line has no fields. Otherwise the count is 1 plus each separator outside quotes:
// "a,b",c gives 2, and "a""b",c also gives 2.
int CountSeparatedFields(const char* line, size_t n, char sep) {
  if (n == 0) return 0;
  int fields = 1;
  bool quoted = false;
  // Tab-separated fields are written bare (a tab in one became a blank): a
  // quote there is a character of its field.
  const bool quotes = sep != '\t';
  for (size_t i = 0; i < n; ++i) {
    const char c = line[i];
    if (c == '"' && quotes) {
      // Inside a quoted field a doubled quote stands for one quote. Skipping its second half
      // leaves the quoted state unchanged.
      if (quoted && i + 1 < n && line[i + 1] == '"') {
        ++i;  // a doubled quote inside a quoted field
      } else {
        quoted = !quoted;
      }
    } else if (c == sep && !quoted) {
      ++fields;
    }
  }
  return fields;
}

// The file is read whole before it is replaced, so it can be both source and target.
bool EvenOutSeparatedRows(const char* path, char sep) { return EvenOutSeparatedRowsInto(path, path, sep); }

// A length of 0 means failure, and one at or above the buffer size means the folder name did not
// fit. With unique number 0, GetTempFileNameA creates the empty file itself, so the caller must
// delete it.
std::string SeparatedScratchFile() {
  char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "SEP", 0, name)) return std::string();
  return name;
}

// Reads the source whole into memory, splits it into rows, finds the widest field count and pads
// every row to it. Only then is the target replaced, so a failed read leaves the target untouched.
bool EvenOutSeparatedRowsInto(const char* source, const char* target, char sep) {
  if (!source || !target) return false;
  const char* path = target;
  HANDLE h = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) text.append(buffer, got);
  CloseReadHandle(h);
  if (!ok) return false;
  // Rows end with CR LF; a lone LF ends a row too.
  std::vector<std::string> rows;
  size_t at = 0;
  // Text ending in a line break gives no extra empty row, since the position lands exactly on the
  // end. An empty line between rows becomes an empty row.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(at, end - at);
    if (!row.empty() && row.back() == '\r') row.pop_back();
    rows.push_back(row);
    at = end + 1;
  }
  // A row that ends with the separator closes its last field with it.
  auto fieldsOf = [&](const std::string& r) {
    int n = CountSeparatedFields(r.data(), r.size(), sep);
    if (!r.empty() && r.back() == sep) --n;
    return n;
  };
  int widest = 0;
  for (const auto& r : rows) widest = std::max(widest, fieldsOf(r));
  std::string out;
  // At least one field, so a file of empty rows still gives each row one empty quoted field.
  widest = std::max(widest, 1);
  for (auto& r : rows) {
    // Every row ends its last field with the separator, as the reports do.
    int n = fieldsOf(r);
    // With widest 3, "a,b" becomes "a,b," (2 fields) and then gets "\"\"," added: a,b,"",.
    if (!r.empty() && r.back() != sep) r += sep;
    if (r.empty()) {
      r = "\"\"";
      r += sep;
      n = 1;
    }
    for (; n < widest; ++n) {
      r += "\"\"";
      r += sep;
    }
    out += r;
    out += "\r\n";
  }
  // The new text goes beside the file and then over it in one step.
  return win::files::ReplaceFileContents(path, out.data(), out.size()) == ERROR_SUCCESS;
}

}  // namespace kelt::reports

namespace {

// Same unaligned read by copy as FormatField, used for the fields of this output.
template <class T>
T At(const void* p, uint32_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
  return v;
}

// Report-format fields of the summary.
constexpr uint32_t kDecimals = offsetof(STRUCT_REPORT_FORMAT, amountFormat),
                   kTitle = offsetof(STRUCT_REPORT_FORMAT, summaryTitle), kTitleSize = sizeof(STRUCT_REPORT_FORMAT::summaryTitle),
                   kStatistics = offsetof(STRUCT_REPORT_FORMAT, statistics);
// The three group keys are read at groupKey plus 0, 2 and 4, so the third one is the field named
// orderKey. This assertion pins that layout.
static_assert(offsetof(STRUCT_REPORT_FORMAT, orderKey) == offsetof(STRUCT_REPORT_FORMAT, groupKey) + 4);

// Indexes into col_. kUnits has a column only in the text file.
enum Heading { kLine, kFile, kSample, kInj, kPeak, kRun, kName, kRes, kTime, kArea, kHeight, kResults, kUnits, kStatus };

const char* RunName(uint32_t run) { return kelt::reports::SummaryRunName(run); }

std::string Text(const char* field, size_t size) { return kelt::reports::SummaryText(field, size); }

// Texts longer than 159 characters are cut at the buffer.
template <class... A>
std::string Fmt(const char* format, A... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Room of a number in the time column and in the area, height and amount
// columns; a wider one goes out in exponent form.
constexpr int kTimeRoom = 9, kAreaRoom = 13;

// Copies text into a fixed buffer, cut to size minus one characters.
void Put(char* buffer, size_t size, const std::string& text) { std::snprintf(buffer, size, "%s", text.c_str()); }

// One output for both kinds. Pages go to the named reports file, while the text kind is passed no
// file name, and the remaining base arguments also differ by kind. Make drives the whole report,
// and NewPage repeats headings when a page breaks.
class CSummaryReportOutput : public CReportOutput {
 public:
  CSummaryReportOutput(char* name, STRUCT_REPORT_PREFS* prefs, int16_t kind, const char* listName, const void* format)
      : CReportOutput(kind == SUMMARY_REPORT_PAGES ? name : nullptr, prefs,
                      int16_t(kind == SUMMARY_REPORT_PAGES ? 140 : 220), uint16_t(kind == SUMMARY_REPORT_PAGES ? 60 : 0),
                      uint16_t(kind == SUMMARY_REPORT_PAGES ? 1 : 0), kind),
        list_(listName ? Text(listName, MAX_PATH) : ""),
        format_(format) {
    // depth_ and keys_ are kept apart from grouping_ for KeyHeading and GroupHeadings; grouping_
    // itself goes to the shared grouping helpers.
    grouping_ = kelt::reports::SummaryKeysOf(format);
    depth_ = grouping_.depth;
    for (int i = 0; i < 3; ++i) keys_[i] = grouping_.keys[i];
    // A stored value of 9 decimals reads as 6.
    decimals_ = std::clamp<int16_t>(At<int16_t>(format, kDecimals), 0, 6);
    title_ = Text(static_cast<const char*>(format) + kTitle, kTitleSize);
    // The switches are in the order retention time, amount, area, height. That is the same order
    // as the selections in Statistics.
    for (int i = 0; i < 4; ++i) stats_[i] = At<uint16_t>(format, kStatistics + 2 * uint32_t(i)) != 0;
  }

  // The text kind has no pages and reports success so callers go on. A page broken inside a
  // group's rows repeats the page heading and the group and column headings, but a break inside
  // the statistics does not.
  int NewPage() override {
    if (Kind != REPORT_OUTPUT_PAGES) return 1;
    if (!CReportOutput::NewPage()) return 0;
    PageHeading(nullptr);
    // A group running on gets its headings again.
    if (inGroup_ && !inStatistics_) GroupHeadings(false);
    return 1;
  }

  bool Pages() const { return Kind == REPORT_OUTPUT_PAGES; }

  // Columns start at 8 with grouping and at 4 without. Each next column starts after its heading,
  // a blank and adjust[k]. At depth 0, "Line#" is at 4 and "Data File" at 4+5+1-1 = 9.
  void Columns() {
    headings_ = {"Line#", "Data File", "Sample ID", "Inj #", "Peak#", "Run", "Compound Name", "Res.",
                 "Ret. Time", "Area     ", "Height   ", "Results  "};
    if (!Pages()) headings_.push_back("Units ");
    headings_.push_back("Status");
    col_.assign(kStatus + 1, 0);
    static const int adjust[] = {-1, 7, -2, -2, -1, 0, 17, 0, 0, 1, 1, 5, 0, 0};
    int at = depth_ ? 8 : 4;
    for (size_t i = 0, k = 0; i < headings_.size(); ++i, ++k) {
      if (Pages() && k == kUnits) ++k;  // pages carry the units in the results column
      col_[k] = int16_t(at);
      at += int(std::strlen(headings_[i])) + 1 + adjust[k];
    }
    // On pages the results column carries the amount and its units, so Status starts 15 columns
    // after it.
    if (Pages()) col_[kStatus] = col_[kResults] + 15;
    if (!Pages()) col_[kRes] = 8;
  }

  std::string SortText() const { return kelt::reports::SummarySortText(grouping_); }

  // Measures the text in pixels and centres it between columns 2 and 138. A text wider than that
  // room starts at the left edge.
  void Centred(const std::string& text) {
    if (!Pages() || !Page || !PageDC) return;
    SIZE size{};
    KELT_GetTextSize(PageDC, text.c_str(), &size);
    const int l = Page->ColumnToX(2), r = Page->ColumnToX(138);
    Page->XYTextOut(int16_t(l + std::max(0, int(r - l - size.cx) / 2)), Page->LineToY(Line), text.c_str());
  }

  // Only a given list with count 0 counts as empty. NewPage passes null, so it never shows "NO
  // DATA". On the text kind the null call writes nothing, so the title lines appear once, from
  // Make.
  void PageHeading(const STRUCT_SUMMARY_ROW_LIST* rows) {
    const bool empty = rows && rows->count == 0;
    if (Pages()) {
      if (!Ok) return;
      // NewPage can come in the middle of rows set in the fixed font, so the caller's font is put
      // back at the end.
      const int16_t font = FontIndex;
      SelectLargeFont();
      char name[160] = {};
      KELT_TruncateFilenameString(list_.c_str(), 136, name);
      Centred(name);
      // The large font stands taller than a line: the sort line goes one
      // further down so that the name does not run into it.
      NextLine();
      NextLine();
      SelectNormalFont();
      Centred(SortText());
      NextLine();
      if (empty) {
        SelectLargeFont();
        NextLine();
        Centred("NO DATA TO SUMMARIZE");
        NextLine();
      }
      if (font >= 0) SelectFontByIndex(font);
      return;
    }
    if (!rows) return;
    // Five quoted lines: a blank, the title (or "Summary Report" when it is empty), the list name,
    // the sort text and a blank.
    const std::string lines[] = {"", title_.empty() ? "Summary Report" : title_, list_, SortText(), ""};
    for (const auto& l : lines) {
      QuotedTextAtColumn(0, l.c_str());
      NextLine();
    }
    if (empty) {
      QuotedTextAtColumn(0, "NO DATA TO SUMMARIZE");
      NextLine();
    }
  }

  // Levels are shown from 1, so stored level 0 gives "Level 1". 0x1000 marks analysis and
  // verification rows. A key of none gives "NO GROUPING" only as the single level at depth 0;
  // otherwise it is empty.
  std::string KeyHeading(int level, const STRUCT_SUMMARY_ROW& r) const {
    char t[120] = {};
    switch (keys_[level]) {
      case 0:
        std::snprintf(t, sizeof t, "Compound %u:  %s", unsigned(r.compoundNumber), Text(r.name, sizeof r.name).c_str());
        break;
      case 1: std::snprintf(t, sizeof t, "Run Type:  %s", RunName(r.runType)); break;
      case 2: std::snprintf(t, sizeof t, "Sample ID:  %s", Text(r.sampleId, sizeof r.sampleId).c_str()); break;
      case 3:
        if (r.level == 0x1000)
          std::snprintf(t, sizeof t, "Non-Calibration Results");
        else
          std::snprintf(t, sizeof t, "Level %hu", uint16_t(r.level + 1));
        break;
      default:
        if (level == 0 && depth_ == 0) std::snprintf(t, sizeof t, "NO GROUPING");
        break;
    }
    return t;
  }

  // On pages each level's heading is bold and indented 0, 4 or 8 from LabelColumn, and empty ones
  // are skipped. In text, level i goes after i empty fields, all on one row. The column headings
  // follow, and the text kind starts them with the same empty field that each row starts with.
  void GroupHeadings(bool columnsAfter = true) {
    if (Pages()) {
      SelectBoldFont();
      static const int16_t indent[] = {0, 4, 8};
      for (int i = 0; i <= depth_; ++i) {
        if (groupHeading_[i].empty()) continue;
        TextAtColumn(int16_t(LabelColumn + indent[i]), groupHeading_[i].c_str());
        NextLine();
      }
    } else {
      for (int i = 0; i <= depth_; ++i) {
        for (int k = 0; k < i; ++k) QuotedTextAtColumn(0, "");
        QuotedTextAtColumn(0, groupHeading_[i].c_str());
      }
      NextLine();
    }
    (void)columnsAfter;
    if (Pages()) {
      SelectUNormalFont();
      for (size_t i = 0, k = 0; i < headings_.size(); ++i, ++k) {
        // headings_ has no Units entry on pages, so its column is stepped over.
        if (k == kUnits) ++k;
        TextAtColumn(col_[k], headings_[i]);
      }
      NextLine();
      SelectFixedFont();
    } else {
      QuotedTextAtColumn(0, "");
      for (const char* h : headings_) QuotedTextAtColumn(0, h);
      NextLine();
    }
  }

  // A page break comes first when fewer than five lines remain. inGroup_ is set only after that
  // break, so NewPage does not print the headings that the next line prints anyway.
  void ReportRow() {
    if (Pages() && Line + 5 > LastLine && !NewPage()) return;
    inGroup_ = true;
    GroupHeadings();
  }

  // On pages the text is placed at its column. In text it is appended as the next field: quoted
  // for words, bare for numbers.
  void Cell(Heading h, const char* text, bool quoted = true) {
    if (Pages())
      TextAtColumn(col_[h], text);
    else if (quoted)
      QuotedTextAtColumn(0, text);
    else
      SepTextAtColumn(0, text);
  }

  void Row(const STRUCT_SUMMARY_ROW& r, STRUCT_RPT_LEGEND* legend) {
    char t[300];
    if (!Pages()) QuotedTextAtColumn(0, "");
    std::snprintf(t, sizeof t, "%4hu", r.line);
    Cell(kLine, t, false);
    const std::string path = win::paths::StoredPathText(Text(r.path, sizeof r.path));
    if (Pages()) {
      char cut[300] = {};
      KELT_TruncateFilenameString(path.c_str(), int16_t(col_[kSample] - col_[kFile] - 1), cut);
      Cell(kFile, cut);
    } else {
      Cell(kFile, path.c_str());
    }
    // On pages a sample ID takes its column and the blank before the
    // injection number; a compound name stops before the result type. What
    // does not fit goes on below, never cut to another ID or name.
    std::vector<std::string> sample{Text(r.sampleId, sizeof r.sampleId)};
    // The width runs from the sample column through the blank before the injection number, and is
    // at least 1.
    if (Pages()) sample = win::text::WrapToWidth(sample[0], size_t(std::max(1, col_[kInj] - col_[kSample] + 1)));
    Cell(kSample, sample[0].c_str());
    std::snprintf(t, sizeof t, "%3hu", r.injection);
    Cell(kInj, t, false);
    std::snprintf(t, sizeof t, "%3hu", r.compoundNumber);
    if (Pages())
      TextAtColumn(int16_t(col_[kPeak] + 1), t);
    else
      Cell(kPeak, t, false);
    if (Pages()) {
      // Level 0 prints as "C 1" on pages and "Calib(Level 1)" in text.
      if (r.runType == 1)
        std::snprintf(t, sizeof t, "C%2d", r.level + 1);
      else
        std::snprintf(t, sizeof t, "%s", r.runType == 2 ? "A" : r.runType == 3 ? "V" : "");
    } else {
      if (r.runType == 1)
        std::snprintf(t, sizeof t, "Calib(Level %hu)", uint16_t(r.level + 1));
      else
        std::snprintf(t, sizeof t, "%s", RunName(r.runType));
    }
    Cell(kRun, t);
    std::vector<std::string> name{Text(r.name, sizeof r.name)};
    if (Pages()) name = win::text::WrapToWidth(name[0], size_t(std::max(1, col_[kRes] - col_[kName])));
    Cell(kName, name[0].c_str());
    static const char* shortType[] = {"ID", "Miss", "Fail", "TIC", "Unkn", "Dup"};
    static const char* longType[] = {"Identified", "Missing", "Failed", "TIC", "Unknown", "Duplicate"};
    // A result type of 6 or more prints an empty type.
    const char* type = r.resultType < 6 ? (Pages() ? shortType : longType)[r.resultType] : "";
    Cell(kRes, type);
    Put(t, sizeof t, kelt::numbers::FormatNumber("%7.3f", r.retentionTime, kTimeRoom));
    if (Pages())
      TextAtColumn(int16_t(col_[kTime] - 1), t);
    else
      Cell(kTime, t, false);
    for (Heading h : {kArea, kHeight}) {
      KELT_FormatAreaOrHeight(12, h == kArea ? r.area : r.height, t);
      if (Pages())
        TextAtColumn(int16_t(col_[h] - 2), t);
      else
        Cell(h, t, false);
    }
    const std::string units = Text(r.units, sizeof r.units);
    if (Pages()) {
      // A negative amount means there is none: "N/A" on pages, a blank field in text.
      if (r.amount < 0) {
        TextAtColumn(int16_t(col_[kResults] - 2), "N/A");
      } else {
        char amount[64] = {};
        KELT_FormatResultAmount(12, decimals_, r.amount, units.c_str(), amount);
        std::snprintf(t, sizeof t, "%s %s", amount, units.c_str());
        TextAtColumn(int16_t(col_[kResults] - 2), t);
      }
    } else {
      if (r.amount < 0) {
        Cell(kResults, "  ");
      } else {
        KELT_FormatResultAmount(10, decimals_, r.amount, units.c_str(), t);
        Cell(kResults, t, false);
      }
      Cell(kUnits, units.empty() || r.amount < 0 ? "  " : units.c_str());
    }
    const std::string letters = Text(r.letters, sizeof r.letters);
    std::snprintf(t, sizeof t, "%c %s", r.mark ? r.mark : ' ', letters.c_str());
    Cell(kStatus, t);
    NextLine();
    // The continuation lines of a wrapped sample ID and name go out together, for as long as
    // either one has more lines.
    for (size_t k = 1; Pages() && (k < sample.size() || k < name.size()); ++k) {
      if (k < sample.size()) TextAtColumn(col_[kSample], sample[k].c_str());
      if (k < name.size()) TextAtColumn(col_[kName], name[k].c_str());
      NextLine();
    }
    // A marked row shows "X" before its letters: the legend explains it.
    if (r.mark == 'X') legend->statusBits |= 1;
    // Each letter maps to a flag. A flag equal to bit i below 23 counts in codeCounts[i], so flag
    // 0x8 counts in entry 3. Flags 0 and 0xFFFF, and flags with other bits, count nothing.
    for (char c : letters) {
      const uint32_t bit = ResultCode_FlagFromChar(&c);
      if (bit == 0xFFFF || bit == 0) continue;
      for (int i = 0; i < 23; ++i)
        if (bit == (1u << i)) {
          ++legend->codeCounts[i];
          legend->anyCode = 1;
        }
    }
  }

  // With no statistic switched on nothing is written. A group of one row gets no statistics, only
  // a blank line on pages. Otherwise three lines follow: average, sample standard deviation (n
  // minus 1) and relative deviation. For values 10 and 12 that gives 11, 1.4142 and 12.8565%.
  void Statistics(const std::vector<const STRUCT_SUMMARY_ROW*>& group) {
    if (!(stats_[0] || stats_[1] || stats_[2] || stats_[3])) return;
    if (group.size() == 1) {
      if (Pages()) NextLine();
      return;
    }
    inStatistics_ = true;
    // One selection per value: a value read damaged (not a number,
    // infinite) is shown in its row and left out of the group's
    // statistics; so is an amount that is not in the group's units or is
    // a failed compound's raw response.
    const kelt::reports::GroupValues selected[4] = {
        kelt::reports::SelectGroupValues(group, 0), kelt::reports::SelectGroupValues(group, 1),
        kelt::reports::SelectGroupValues(group, 2), kelt::reports::SelectGroupValues(group, 3)};
    // The average amount is written in the units of the amounts that were taken.
    const std::string& units = selected[1].units;
    // rt, amount, area, height
    double sum[4] = {}, n[4] = {};
    for (int k = 0; k < 4; ++k)
      for (double v : selected[k].TakenValues()) {
        sum[k] += v;
        n[k] += 1;
      }
    double avg[4], sd[4];
    // When no value is taken, the average is 0 and the relative deviation reads "N/A".
    for (int k = 0; k < 4; ++k) avg[k] = n[k] > 0 ? sum[k] / n[k] : 0;
    for (int k = 0; k < 4; ++k) {
      double sq = 0;
      for (double v : selected[k].TakenValues()) sq += (v - avg[k]) * (v - avg[k]);
      // Fewer than two values give a deviation of 0.
      sd[k] = n[k] >= 2 ? std::sqrt(sq / (n[k] - 1)) : 0;
    }
    static const char* labels[] = {"Average:", "Std. Deviation:", "Rel. Std. Deviation:"};
    static const int labelLeft[] = {5, 12, 16};
    for (int line = 0; line < 3; ++line) {
      if (Pages()) {
        TextAtColumn(int16_t(col_[kRes] - labelLeft[line]), labels[line]);
      } else {
        // A leading empty field plus seven fields from Line to Name puts the label in the Res
        // field. The values then fall under Ret. Time and the columns after it.
        for (int k = 0; k < 8; ++k) QuotedTextAtColumn(0, "");
        QuotedTextAtColumn(0, labels[line]);
      }
      char t[80] = {};
      // A C text is put into the user's number format here; the area,
      // height and amount formatters give theirs in it already, and a
      // second pass would read their grouping as a decimal point.
      auto put = [&](Heading h, int shift, bool formatted = false) {
        if (!formatted) KELT_GetLocalNumberString(t);
        if (Pages())
          TextAtColumn(int16_t(col_[h] - shift), t);
        else
          Cell(h, t, false);
      };
      auto number = [&](const char* format, double v, int room) {
        Put(t, sizeof t, kelt::numbers::FormatNumber(format, v, room));
      };
      auto rsd = [&](int k, const char* format, int room) {
        if (avg[k] != 0)
          number(format, sd[k] / avg[k] * 100, room);
        else
          std::snprintf(t, sizeof t, "%s", "N/A");
      };
      if (stats_[0]) {
        if (line == 0) number("%7.3f", avg[0], kTimeRoom);
        if (line == 1) number("%7.4f", sd[0], kTimeRoom);
        // One more place of room for the percent sign.
        if (line == 2) rsd(0, "%7.4f%%", kTimeRoom + 1);
        put(kTime, 1, true);
      } else if (!Pages()) {
        Cell(kTime, "", false);
      }
      for (Heading h : {kArea, kHeight}) {
        const int k = h == kArea ? 2 : 3;
        if (stats_[k]) {
          if (line == 0) KELT_FormatAreaOrHeight(12, avg[k], t);
          if (line == 1) number("%11.1f", sd[k], kAreaRoom);
          if (line == 2) rsd(k, "%11.4f%%", kAreaRoom + 1);
          put(h, line == 0 ? 2 : 5, true);
        } else if (!Pages()) {
          Cell(h, "", false);
        }
      }
      // Amount statistics are written only when at least one amount was taken. Without them a text
      // line ends after the height field, and padding to the widest row evens it out afterwards.
      if (stats_[1] && n[1] > 0) {
        if (line == 0) {
          char amount[64] = {};
          KELT_FormatResultAmount(Pages() ? 12 : 10, decimals_, avg[1], units.c_str(), amount);
          std::snprintf(t, sizeof t, Pages() ? "%s %s" : "%s", amount, units.c_str());
        }
        if (line == 1) number("%10.4f", sd[1], kAreaRoom);
        if (line == 2) rsd(1, "%10.4f%%", kAreaRoom + 1);
        put(kResults, 2, true);
        if (!Pages()) Cell(kUnits, line == 0 ? units.c_str() : "");
      }
      NextLine();
    }
    // The note of the amount selection goes under the statistics, at the label column.
    if (const std::string note = selected[1].Note(); stats_[1] && !note.empty()) {
      if (Pages()) {
        TextAtColumn(int16_t(col_[kRes] - 5), note.c_str());
      } else {
        for (int k = 0; k < 8; ++k) QuotedTextAtColumn(0, "");
        QuotedTextAtColumn(0, note.c_str());
      }
      NextLine();
    }
    inStatistics_ = false;
  }

  // On pages the title's start column comes from its length: a 20-character title starts at
  // (136-20)/2 = 58. With no rows an empty list is passed, so the heading shows "NO DATA TO
  // SUMMARIZE".
  int Make(const STRUCT_SUMMARY_ROW_LIST* list) {
    Columns();
    LabelColumn = 2;
    if (Pages()) {
      RPTS_SetReportTitle(this, title_.c_str(), "Summary Report", int16_t((136 - int(title_.size())) / 2));
      WriteHeaderLines();
    }
    const int32_t count = list && list->rows ? std::max(0, list->count) : 0;
    STRUCT_SUMMARY_ROW_LIST empty{0, nullptr};
    PageHeading(count ? list : &empty);
    STRUCT_RPT_LEGEND legend;
    std::vector<std::string> files, listed;
    int32_t i = 0;
    while (i < count && Ok) {
      const STRUCT_SUMMARY_ROW* row = list->rows[i];
      if (!row) {
        ++i;
        continue;
      }
      if (row->errorRow) {
        if (Pages()) SelectBoldFont();
        // An error row's path field holds its error text. It is written at the label column,
        // followed by a blank line.
        QuotedTextAtColumn(int16_t(LabelColumn), Text(row->path, sizeof row->path).c_str());
        NextLine();
        NextLine();
        ++i;
        continue;
      }
      // Each group sets the headings of its levels from its first row. Levels below the depth are
      // cleared, so NewPage repeats only this group's headings.
      for (int level = 0; level < 3; ++level) groupHeading_[level] = level <= depth_ ? KeyHeading(level, *row) : "";
      int32_t j = i;
      const std::vector<const STRUCT_SUMMARY_ROW*> group = kelt::reports::CollectSummaryGroup(grouping_, *list, &j);
      if (group.empty()) {
        i = j;
        continue;
      }
      ReportRow();
      // Every data file of the report is listed once, in the order met.
      if (files.empty()) files.push_back("RCL       " + list_);
      for (const auto* r : group) {
        const std::string path = Text(r->path, sizeof r->path);
        if (std::find(listed.begin(), listed.end(), path) != listed.end()) continue;
        listed.push_back(path);
        char entry[284];
        std::snprintf(entry, sizeof entry, "Line %3d  %s", int(r->line), path.c_str());
        files.push_back(entry);
      }
      if (Pages()) SelectFixedFont();
      for (const auto* r : group) Row(*r, &legend);
      Statistics(group);
      inGroup_ = false;
      i = j;
    }
    if (Pages() && Ok) {
      NextLine();
      SelectNormalFont();
      for (const auto& f : files) {
        if (f.size() > 128) {
          // A long entry is split after the 18-character prefix at the middle of the rest: 200
          // characters split at 18+91 = 109. The second part goes at column 20.
          const size_t cut = 18 + (f.size() - 18) / 2;
          TextAtColumn(2, f.substr(0, cut).c_str());
          NextLine();
          TextAtColumn(20, f.substr(cut).c_str());
        } else {
          TextAtColumn(2, f.c_str());
        }
        NextLine();
      }
      NextLine();
      TextAtColumn(2, "Run Types:");
      TextAtColumn(20, "A = Analysis, C = Calibration, V = Verification;  C is followed by a level number.");
      NextLine();
      NextLine();
      TextAtColumn(2, "Result Types:");
      TextAtColumn(20, "ID = Identified, Miss = Missing, Fail = Failed, TIC, Unkn = Unknown, Dup = Duplicate");
      NextLine();
    }
    // The legend is written for both kinds, from the codes counted in Row.
    RPTS_WriteLegend(&legend, this, 2);
    EndPage();
    // The text kind returns here too. MakeSummaryOutput gives 0 for text whatever this returns.
    return Complete() ? 1 : 0;
  }

 private:
  // The list name cleaned like the stored texts, used in headings and in the file list.
  std::string list_;
  const void* format_;
  int16_t depth_ = 0;
  int16_t keys_[3] = {4, 4, 4};
  kelt::reports::SummaryKeys grouping_;
  int16_t decimals_ = 2;
  std::string title_;
  bool stats_[4] = {};
  // Pointers to literal headings. In text only, the Units heading is added.
  std::vector<const char*> headings_;
  // Start column of each Heading, filled by Columns. kUnits stays 0 on pages.
  std::vector<int16_t> col_;
  // The current group's heading of each level, kept so NewPage can repeat them.
  std::string groupHeading_[3];
  bool inGroup_ = false;
  // True while statistics lines are written, so a page break there does not insert headings.
  bool inStatistics_ = false;
};

}  // namespace

// Text files are named with "-MSSum" beside the list. Their rows are evened so every row has the
// widest row's field count.
int32_t RPTS_MakeSummaryReport(int16_t kind, char* outputName, STRUCT_REPORT_PREFS* prefs, const char* listName,
                              const STRUCT_SUMMARY_ROW_LIST* rows, const void* format) {
  return kelt::reports::MakeSummaryOutput<CSummaryReportOutput>(kind, outputName, prefs, listName, rows, format, "-MSSum", true);
}
