// The data-file information grid of the sample and compound reports.
#include "reportmakers/data_file_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/number_format.h"
#include "common/usable_numbers.h"
#include "common/report_fields.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "pomsel/pomsel.h"
#include "reportmakers/report_format.h"
#include "common/report_records.h"
#include "common/results_access.h"
#include "reportmakers/results_header.h"
#include "reportpages/data_file_blocks.h"
#include "reportpages/report_output.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"
#include "win/win_host_text.h"

namespace kelt::reports {

// Maps a grid item code to its label. Slot 0 is empty so a code indexes the table directly, and
// codes 25 and 26 hold a single blank. Any code outside 1..34 gives null.
const char* InfoItemLabel(int code) {
  static const char* const kLabels[35] = {
      nullptr,           "Sample ID",        "Operator",         "Instrument ID",     "Last Calibration",
      "Acquisition Date", "Data File",       "Calculation Date", "Method",            "Inj. Sample Notes",
      "Calibration Type", "Measurement Type", "Description",     "Sample Type",       "Sample List",
      "Report Unidentified", "Report Missing", "IS Factor",      "Identified Compounds", "Missing Compounds",
      "Failed Compounds", "TIC Peaks",       "Duplicate Peaks",  "Unknown Peaks",     "Header Time Date",
      " ",               " ",                "Injection",        "Level",             "Sample Prep Info",
      "Multiplier",      "Divisor",          "Rack",             "Vial",              "Volume"};
  return code >= 1 && code <= 34 ? kLabels[code] : nullptr;
}

}  // namespace kelt::reports

// Copies the text of the one-argument RPTS_FmtCalcType into the caller's buffer. A null buffer
// does nothing.
void RPTS_FmtCalcType(int16_t type, char* text) {
  if (!text) return;
  std::strcpy(text, RPTS_FmtCalcType(type));
}

// A value of 1 reads "Area"; every other value, 0 included, reads "Height".
void RPTS_FmtMeasurementType(int16_t value, char* text) {
  if (text) std::strcpy(text, value == 1 ? "Area" : "Height");
}

// Values 1, 2 and 3 have names; any other value prints "Unknown".
void RPTS_FmtSampleType(int16_t value, char* text) {
  if (!text) return;
  const char* s = value == 1 ? "Calibration" : value == 2 ? "Analysis" : value == 3 ? "Verification" : "Unknown";
  std::strcpy(text, s);
}

namespace {

using namespace kelt::reports;

// Fixed-size record fields may fill their whole size with no terminator, so strnlen stops the copy
// at size.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string Lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Also true for an empty string, since find_first_not_of then finds nothing.
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Characters below a blank become blanks; trailing blanks go.
std::string Flattened(std::string s) {
  // Tabs and line breaks become blanks so multi-line notes print on one line. For example, "a\r\nb
  // " becomes "a  b".
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  const size_t last = s.find_last_not_of(' ');
  s.resize(last == std::string::npos ? 0 : last + 1);
  return s;
}

// A zero stamp stands for no time at all and prints "None" instead of a formatted date.
std::string DateTime(int32_t stamp) {
  if (stamp == 0) return "None";
  char date[64] = {}, time[64] = {};
  const time32_t t = stamp;
  KELT_FormatDateTimeFromLong(&t, date, time);
  return std::string(date) + " " + time;
}

std::string Localised(const char* format, double value) { return kelt::numbers::FormatNumber(format, value); }

// What the grid's items read, gathered once. A source that is there and
// could not be read is named in lost: the grid is then not written, never
// written with that source's items blank or "None".
struct Sources {
  // The raw results header. It is zeroed whenever it was not read, so FieldAt never reads leftover
  // bytes.
  uint8_t header[kResultsHeaderSize] = {};
  bool headerRead = false;
  STRUCT_RECALC_ENTRY run{};
  bool runRead = false;
  STRUCT_DH_INJECTION_RECORD dh{};
  bool dhRead = false;
  DF_INJECTION_INFO injection{};
  bool injectionRead = false;
  // Stays 0 when there is no calibration log, which DateTime prints as "None".
  int32_t lastCalibration = 0;
  std::string samplePrep;
  // Names the first source that failed. Once it is set, Gather reads no further sources.
  const char* lost = nullptr;
};

// Tells whether any line of any of the three grid columns holds one of the codes. Gather uses it
// so that only sources the grid actually shows are read.
bool Needs(const RPT_SAMPLE_DEFINITION& d, std::initializer_list<int> codes) {
  for (int c = 0; c < 3; ++c)
    for (int l = 0; l < kGridLines; ++l)
      if (std::find(codes.begin(), codes.end(), int(d.grid[c][l])) != codes.end()) return true;
  return false;
}

// The sample preparation log of the data file, when it keeps one: 1 read
// (text may be empty), -1 when it could not be made or read back.
int32_t SamplePrepText(const STRUCT_WORK_FILE* wf, std::string* text) {
  text->clear();
  KELT_DataFileLogOptions o{};
  o.samplePrep = 1;
  // Asks the log writer for notes lines up to 32000 characters wide.
  o.notesWidth = 32000;
  char folder[MAX_PATH] = {}, temp[MAX_PATH] = {};
  // GetTempPathA returns 0 on failure, or the needed size when the buffer is too small. Both cases
  // give -1.
  const DWORD n = GetTempPathA(sizeof folder, folder);
  // GetTempFileNameA with a unique value of 0 creates the empty file itself, so the temp file
  // exists from here on.
  if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "DDD", 0, temp)) return -1;
  int32_t got = 1;
  if (KELT_GetDataFileLog(temp, const_cast<STRUCT_WORK_FILE*>(wf), &o)) {
    FILE* f = win::crt::OpenStream(temp, "rb");
    if (!f) {
      got = -1;
    } else {
      char buffer[4096];
      size_t read;
      while ((read = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text->size() < 65536) text->append(buffer, read);
      if (std::ferror(f)) got = -1;  // a read that failed is no end of the text
      std::fclose(f);
    }
  } else if (FileExists(temp)) {
    got = -1;  // the log failed; only an empty one is removed
  }
  // Whatever happened, the temp file made above is removed.
  if (FileExists(temp)) DeleteFileA(temp);
  // A partial read is discarded so callers never print half a log.
  if (got < 0) text->clear();
  return got;
}

// The latest recalculation time of the calibration log: 1 read (0 when it
// has no rows or there is none), -1 when it could not be read.
int32_t LastCalibration(const STRUCT_WORK_FILE* wf, int32_t* latest) {
  *latest = 0;
  // If table "1" cannot be opened, a zero answer from KELT_HaveDHTable counts as no calibration
  // log (1, latest 0). Any other answer counts as a log that exists but is unreadable.
  HDHTABLE t = OpenDHTable(wf->filePath, wf->fileType, wf->module, "1");
  if (!t) return KELT_HaveDHTable(wf->filePath, "CalibrationLog", wf->fileType, wf->module) == 0 ? 1 : -1;
  // A negative row count is treated like a failed row read.
  const int16_t rows = CountDHTableRows(t);
  bool ok = rows >= 0;
  // Keeps the largest recalcTime of the rows. For example, rows of 100, 300 and 200 give 300. The
  // loop stops at the first row that cannot be read.
  for (int16_t i = 0; ok && i < rows; ++i) {
    DH_CALIBRATION_LOG_ROW row;
    ok = GetDHTableRow(t, i, &row, 1) != FALSE;
    if (ok) *latest = std::max(*latest, row.recalcTime);
  }
  CloseReadSection(static_cast<HSECTION>(t));
  // A maximum taken from only some of the rows is dropped.
  if (!ok) *latest = 0;
  return ok ? 1 : -1;
}

Sources Gather(const STRUCT_WORK_FILE* wf, const RPT_SAMPLE_DEFINITION& d) {
  Sources s;
  // A result above 0 means read, 0 means no header, and below 0 means unreadable. Only the last
  // case stops the grid.
  const int32_t header = kelt::reports::ReadResultsHeaderEx(wf->filePath, s.header);
  s.headerRead = header > 0;
  if (!s.headerRead) std::memset(s.header, 0, sizeof s.header);
  if (header < 0) s.lost = "results header";
  if (s.headerRead) {
    // Code 4 is "Last Calibration". The log and the recalculation record are read only when a
    // header exists.
    if (!s.lost && Needs(d, {4}) && LastCalibration(wf, &s.lastCalibration) < 0) s.lost = "calibration log";
    // These are the items taken from the recalculation record: Operator, Instrument ID,
    // Calculation Date, Method and Sample List.
    if (!s.lost && Needs(d, {2, 3, 7, 8, 14})) {
      const int32_t run = RPTS_ReadDataFileSectionEx(wf, &s.run);
      s.runRead = run > 0;
      if (run < 0) s.lost = "recalculation record";
    }
  }
  // Code 9, the injection notes, comes from the injection record and does not depend on the
  // header.
  if (!s.lost && Needs(d, {9})) {
    const int32_t dh = RPTS_ReadDHRecordEx(wf->filePath, &s.dh);
    s.dhRead = dh > 0;
    if (dh < 0) s.lost = "injection record";
  }
  // Rack, Vial and Volume.
  if (!s.lost && Needs(d, {32, 33, 34})) {
    const int32_t injection = DF_GetInjectionInfoEx(wf->filePath, &s.injection);
    s.injectionRead = injection > 0;
    if (injection < 0) s.lost = "injection facts";
  }
  // Code 29, "Sample Prep Info".
  if (!s.lost && Needs(d, {29}) && SamplePrepText(wf, &s.samplePrep) < 0) s.lost = "sample preparation log";
  return s;
}

// Items whose values are numbers of the results header.
bool HeaderItem(int code) {
  // These items print nothing without a header, and are written unquoted by
  // RPTS_WriteDataFileInfo.
  return code == 10 || code == 11 || code == 13 || (code >= 15 && code <= 23) || code == 27 || code == 28 ||
         code == 30 || code == 31;
}

// The value of an item; false when it prints nothing.
bool Value(int code, const Sources& s, const STRUCT_WORK_FILE* wf, const CReportOutput* out,
           const RPT_SAMPLE_DEFINITION& d, std::string* v) {
  if (HeaderItem(code) && !s.headerRead) return false;
  const void* h = s.header;
  char text[128] = {};
  switch (code) {
    case 1: {
      // The header's sample ID comes first. When it is blank, the work file's sample name is used.
      const std::string id = s.headerRead ? Field(TextAt(h, header::kSampleId), header::kSampleIdSize) : "";
      *v = !Blank(id) ? id : Field(wf->sampleName, sizeof wf->sampleName);
      return true;
    }
    case 2: {
      // The recalculation record comes first, then the work file's operator. A single blank keeps
      // the item printed when both are empty.
      std::string op = s.runRead ? Field(s.run.callerText4, sizeof s.run.callerText4) : "";
      if (Blank(op)) op = Field(wf->operatorName, sizeof wf->operatorName);
      *v = Blank(op) ? " " : op;
      return true;
    }
    case 3: {
      const std::string id = s.runRead ? Field(s.run.callerText23, sizeof s.run.callerText23) : "";
      *v = Blank(id) ? " " : id;
      return true;
    }
    case 4: *v = DateTime(s.lastCalibration); return true;
    case 5: {
      char date[64] = {}, time[64] = {};
      KELT_FormatDateTime(int16_t(wf->month), int16_t(wf->day), int16_t(wf->year), int16_t(wf->hour),
                          int16_t(wf->minute), date, time);
      *v = std::string(date) + " " + time;
      return true;
    }
    // The name shown on the report is preferred over the stored path. Both are printed in lower
    // case.
    case 6: *v = Lower(out->DisplayFileName[0] ? Field(out->DisplayFileName, sizeof out->DisplayFileName)
                                               : Field(wf->filePath, sizeof wf->filePath));
      return true;
    case 7: *v = s.runRead ? DateTime(int32_t(s.run.processedTime)) : "None"; return true;
    case 8: *v = s.runRead ? Lower(win::paths::StoredPathText(Field(s.run.methodPath, sizeof s.run.methodPath))) : ""; return true;
    case 9: {
      const std::string notes = s.dhRead ? Flattened(Field(s.dh.description, sizeof s.dh.description)) : "";
      *v = Blank(notes) ? "None" : notes;
      return true;
    }
    case 10: RPTS_FmtCalcType(FieldAt<int16_t>(h, header::kCalculationType), text); *v = text; return true;
    case 11: RPTS_FmtMeasurementType(FieldAt<int16_t>(h, header::kResponseBasis), text); *v = text; return true;
    case 12: *v = Field(d.description, sizeof d.description); return true;
    case 13: RPTS_FmtSampleType(FieldAt<int16_t>(h, header::kSampleType), text); *v = text; return true;
    case 14: *v = s.runRead ? Lower(Field(s.run.callerText562, sizeof s.run.callerText562)) : ""; return true;
    case 15: *v = FieldAt<int16_t>(h, header::kReportUnknowns) ? "True" : "False"; return true;
    case 16: *v = FieldAt<int16_t>(h, header::kReportMissing) ? "True" : "False"; return true;
    case 17: *v = Localised("%.6f", double(FieldAt<float>(h, header::kISFactor))); return true;
    case 18: case 19: case 20: case 21: case 22: case 23: {
      // Duplicate peaks are engine kind 5, unknown peaks kind 4.
      static const int kKinds[6] = {0, 1, 2, 3, 5, 4};
      // When the header says missing compounds are not reported, their count would mean nothing,
      // so it reads "N/A".
      if (code == 19 && !FieldAt<int16_t>(h, header::kReportMissing)) {
        *v = "N/A";
        return true;
      }
      *v = std::to_string(CountOfKind(h, kKinds[code - 18]));
      return true;
    }
    // Uses the current time, so it records when the report is written.
    case 24: *v = DateTime(GetCurrentDateTime()); return true;
    case 27: *v = std::to_string(FieldAt<int16_t>(h, header::kInjection)); return true;
    // The level is stored from 0, so a stored 0 prints as 1.
    case 28: *v = std::to_string(FieldAt<int16_t>(h, header::kLevel) + 1); return true;
    case 29: {
      const std::string prep = Flattened(s.samplePrep);
      *v = Blank(prep) ? "None" : prep;
      return true;
    }
    case 30: *v = Localised("%f", double(FieldAt<float>(h, header::kMultiplier))); return true;
    case 31: *v = Localised("%f", double(FieldAt<float>(h, header::kDivisor))); return true;
    case 32: {
      const std::string rack = s.injectionRead ? Field(s.injection.rack, sizeof s.injection.rack) : "";
      *v = Blank(rack) ? "N/A" : rack;
      return true;
    }
    // A vial of 0 counts as none.
    case 33:
      *v = s.injectionRead && s.injection.vial ? std::to_string(s.injection.vial) : "N/A";
      return true;
    case 34: {
      const float vol = s.injectionRead ? s.injection.volume : 0.0f;
      // The negated comparisons also send NaN to "N/A", along with zero, negative values and
      // anything from 1e9 up.
      if (!(vol > 0.0f) || !(vol < 1e9f)) {
        *v = "N/A";
        return true;
      }
      *v = Localised("%g", double(vol));
      return true;
    }
    // Codes 25 and 26, and any unknown code, print no value.
    default: return false;
  }
}

// Pieces of width characters; all-blank pieces are left out when asked.
std::vector<std::string> Pieces(const std::string& text, size_t width, size_t most, bool skipBlank) {
  // For example, "abcdefgh" at width 3 gives "abc", "def" and "gh". The limit of most counts only
  // kept pieces, so skipped blank pieces do not use it up.
  std::vector<std::string> pieces;
  for (size_t at = 0; at < text.size() && pieces.size() < most; at += width) {
    const std::string p = text.substr(at, width);
    if (skipBlank && Blank(p)) continue;
    pieces.push_back(p);
  }
  return pieces;
}

void Rule(CReportOutput* out, int16_t left, int16_t right) {
  // Draws a black rule on the current line from column left to right. Without a page or its device
  // context it draws nothing.
  if (!out->Page || !out->PageDC) return;
  HDC dc = out->PageDC->GetSafeHdc();
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  const int y = out->Page->LineToY(out->Line);
  MoveToEx(dc, out->Page->ColumnToX(left), y, nullptr);
  LineTo(dc, out->Page->ColumnToX(right), y);
  // The previous pen is put back into the device context.
  SelectObject(dc, old);
}

}  // namespace

BOOL RPTS_WriteDataFileInfo(CReportOutput* out, STRUCT_WORK_FILE* wf, const void* definition, const void* general,
                            int16_t left, int16_t right, int16_t wide) {
  (void)general;
  if (!kelt::pages::ReportLive(out) || !wf || !definition) return 0;
  RPT_SAMPLE_DEFINITION d;
  // Works on a local copy of the sample definition.
  std::memcpy(&d, definition, sizeof d);
  int items = 0;
  for (int c = 0; c < 3; ++c)
    for (int l = 0; l < kGridLines; ++l) items += IsInfoItem(d.grid[c][l]);
  // A grid with no items writes nothing and returns 0.
  if (!items) return 0;
  const bool text = out->Kind == REPORT_OUTPUT_TEXT;
  const bool pages = out->Kind == REPORT_OUTPUT_PAGES;
  // Text output always uses the three-cell layout.
  if (text) wide = 1;
  const Sources s = Gather(wf, d);
  if (s.lost) {
    // The grid is no grid with items left blank: the report names what it
    // could not read and ends with its termination line.
    const std::string why = std::string("The data file's ") + s.lost + " could not be read.";
    out->TextAtColumn(left, why.c_str());
    out->NextLine();
    // Clearing Ok makes the rest of the report stop and end with its termination line.
    out->Ok = 0;
    return 0;
  }

  const int usable = right + 1 - left;
  // For example, left 0 and right 119 give a usable width of 120. Wide cells are 40 columns, with
  // labels at 0, 40 and 80 and values 20 columns later. Narrow cells are 60 columns, with values
  // 15 columns after each label.
  const int cell = wide ? usable / 3 : usable / 2;
  int16_t labelCol[3], valueCol[3];
  for (int k = 0; k < 3; ++k) {
    labelCol[k] = int16_t(text ? left : left + k * cell);
    valueCol[k] = int16_t(text ? left + 30 : labelCol[k] + (wide ? 20 : 15));
  }
  // Narrow pages show two cells, so items in the third grid column are not written there.
  const int cells = pages && !wide ? 2 : 3;
  const int16_t endColumn = out->Columns;

  // The block is written in taller lines: the page's grid loses 10 lines
  // meanwhile. Its rows are counted first so that it starts on a page
  // that holds it.
  int16_t savedLines = 0;
  int rows = 0;
  for (int l = 0; l < kGridLines; ++l)
    rows += IsInfoItem(d.grid[0][l]) || IsInfoItem(d.grid[1][l]) || IsInfoItem(d.grid[2][l]) ? 3 : 0;
  if (pages) {
    if (!out->Page || !out->PageDC) return 0;
    savedLines = out->Page->m_Lines;
    // For example, a page of 66 lines gets a taller grid of 56 lines. Pages of 20 lines or fewer
    // keep their grid.
    const int16_t tall = int16_t(savedLines > 20 ? savedLines - 10 : savedLines);
    // The line of the taller grid that lies at or below the current line.
    auto tallLine = [&]() {
      // Finds the first tall-grid line whose y is not above the normal line below the current one.
      // m_Lines is restored afterwards so the page's own grid is left untouched.
      const int16_t y = out->Page->LineToY(int16_t(out->Line + 1));
      out->Page->m_Lines = tall;
      int16_t l = 0;
      while (l < tall && out->Page->LineToY(l) < y) ++l;
      out->Page->m_Lines = savedLines;
      return l;
    };
    // Starts a new page when the rows plus two would pass the last tall line.
    if (tallLine() + rows + 2 > tall - 1) {
      out->NewPage();
      if (!out->Ok || !out->Page || !out->PageDC) return 0;
    }
    // The top rule is drawn on the normal grid, before the switch to tall lines.
    Rule(out, left, right);
    const int16_t first = tallLine();
    out->Page->m_Lines = tall;
    out->Line = first;
    out->SelectNormalFont();
  } else {
    RPTS_WriteSectionTitle(out, 0, 0, "MS Data File Information");
  }
  const int16_t top = out->Line;

  for (int l = 0; l < kGridLines && out->Ok; ++l) {
    const int codes[3] = {d.grid[0][l], d.grid[1][l], d.grid[2][l]};
    // Grid lines with no valid code in any column are skipped and take no space.
    if (!(codes[0] >= 1 && codes[0] <= 34) && !(codes[1] >= 1 && codes[1] <= 34) &&
        !(codes[2] >= 1 && codes[2] <= 34))
      continue;
    int lineItems = 0;
    for (int k = 0; k < cells; ++k) lineItems += IsInfoItem(codes[k]);
    const int16_t base = out->Line;
    int extra = 0;
    for (int k = 0; k < cells && out->Ok; ++k) {
      const int code = codes[k];
      if (!(code >= 1 && code <= 34)) continue;
      // Every cell starts at the same base line, so wrapped pieces of one cell do not push the
      // next cell down.
      out->Line = base;
      if (code != 25 && code != 26) {
        char label[64];
        std::snprintf(label, sizeof label, "%s:", InfoItemLabel(code));
        out->SepTextAtColumn(labelCol[k], label);
      }
      std::string value;
      if (Value(code, s, wf, out, d, &value)) {
        auto put = [&](const std::string& v) {
          if (HeaderItem(code))
            out->SepTextAtColumn(valueCol[k], v.c_str());
          else
            out->QuotedTextAtColumn(valueCol[k], v.c_str());
        };
        // The room up to the next cell that holds an item, or the page's end.
        int16_t next = endColumn;
        for (int j = k + 1; j < cells; ++j)
          if (codes[j] >= 1 && codes[j] <= 34) {
            next = labelCol[j];
            break;
          }
        // Notes, Description and Sample Prep take over the room of the following cell. That cell
        // is then skipped at ++k below, even when it holds an item.
        const bool takesNext = code == 9 || code == 12 || code == 29;
        if (takesNext && k + 1 < cells) {
          next = endColumn;
          for (int j = k + 2; j < cells; ++j)
            if (codes[j] >= 1 && codes[j] <= 34) {
              next = labelCol[j];
              break;
            }
        }
        // For example, a value column of 15 with the next label at 60 gives 45 columns. The room
        // is never below 4.
        const int room = std::max(4, next - valueCol[k]);
        if (text) {
          put(value);
        } else if (code == 6 || code == 8 || code == 14) {
          // A path wraps only when it is the sole item of its line and sits in the first cell.
          // Otherwise it is cut to the room, at most 500 columns.
          if (k == 0 && lineItems == 1 && int(value.size()) > room) {
            const std::vector<std::string> pieces = Pieces(value, size_t(room), 64, false);
            for (size_t p = 0; p < pieces.size(); ++p) {
              out->Line = int16_t(base + p);
              put(pieces[p]);
            }
            extra = std::max(extra, int(pieces.size()) - 1);
          } else {
            char cut[600] = {};
            KELT_TruncateFileString(value.c_str(), int16_t(std::min(room, 500)), cut);
            put(Lower(cut));
          }
        } else if (code == 9 || code == 29) {
          const std::vector<std::string> pieces =
              code == 9 ? Pieces(value, 60, 3, false) : Pieces(value, 70, 64, true);
          for (size_t p = 0; p < pieces.size(); ++p) {
            out->Line = int16_t(base + p);
            put(pieces[p]);
          }
          // Counts the lines beyond the first that the tallest cell of this grid line used.
          extra = std::max(extra, int(pieces.size()) - 1);
        } else {
          put(value);
        }
        if (takesNext) ++k;
      }
      if (text) out->NextLine();
    }
    out->Line = base;
    // For example, notes written in three pieces give extra = 2, so the next grid line starts at
    // base + 3.
    if (pages) out->Line = int16_t(base + 1 + extra);
  }

  // The version line is written only when both the number and the count are nonzero, as "number of
  // count".
  const bool versions = out->VersionNumber && out->VersionCount;
  if (versions && out->Ok) {
    // On narrow pages the third cell lies at the right edge: the version goes in the second.
    const int k = cells == 3 ? 2 : 1;
    const int16_t remembered = out->FontIndex;
    if (pages) out->SelectBoldFont();
    out->TextAtColumn(labelCol[k], "21CFR11 Version:");
    // The font in use before the bold label is restored only when its index is known.
    if (pages && remembered >= 0) out->SelectFontByIndex(remembered);
    char v[64];
    std::snprintf(v, sizeof v, "%d of %d", int(out->VersionNumber), int(out->VersionCount));
    out->TextAtColumn(valueCol[k], v);
    out->NextLine();
  }
  if (pages && out->Page) {
    // Back on the page's own grid: the line below the block's last, so the
    // closing rule never runs through it.
    const int y = out->Page->LineToY(out->Line);
    out->Page->m_Lines = savedLines;
    int16_t line = std::max<int16_t>(int16_t(top), out->Line);
    while (out->Page->LineToY(line) < y) ++line;
    out->Line = line;
    if (out->Ok && out->PageDC) Rule(out, left, right);
    // Leaves two lines of space below the closing rule.
    out->Line = int16_t(out->Line + 2);
  }
  return 1;
}
