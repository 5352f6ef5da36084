// The data-file, log and chromatogram blocks of report pages.
#include "reportpages/data_file_blocks.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/usable_numbers.h"
#include "common/data_file_descriptions.h"
#include "common/data_file_utils.h"
#include "common/log_sections.h"
#include "common/number_format.h"
#include "common/plot_titles.h"
#include "common/preference_records.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "plotengine/plot_drawing.h"
#include "plotengine/plot_layout.h"
#include "plotengine/segment_bar.h"
#include "reportpages/report_output.h"
#include "reportpages/single_file_header.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"

namespace kelt::pages {

// True while the output is usable. A cancel flagged in g_bCancelReport turns the output off, so
// every later writer also sees Ok 0.
bool ReportLive(CReportOutput* out) {
  if (!out || !out->Ok) return false;
  if (g_bCancelReport) {
    out->Ok = 0;
    return false;
  }
  return true;
}

// Splits raw bytes into display lines. Tabs become four spaces, other control bytes are dropped,
// and an empty line becomes two spaces. "ab\r\n\r\ncd" gives "ab", "  ", "cd". A bare LF ends a
// piece, and the LF itself is then dropped.
std::vector<std::string> TextFileLines(const char* bytes, size_t size, bool lfcr) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < size) {
    // One piece: through the next line feed, at most 99 characters.
    size_t end = at;
    // A piece stops after 99 bytes even with no line feed, so a longer line is split into several
    // lines. A line feed stays in the piece it ends.
    while (end < size && end - at < 99) {
      if (bytes[end++] == '\n') break;
    }
    const std::string piece(bytes + at, end - at);
    at = end;
    size_t from = 0;
    // The <= lets a piece ending right after a line end visit the empty tail, which the next check
    // drops.
    while (from <= piece.size()) {
      size_t cut = piece.find("\r\n", from);
      if (lfcr) {
        const size_t other = piece.find("\n\r", from);
        if (other < cut) cut = other;
      }
      const bool last = cut == std::string::npos;
      const std::string part = piece.substr(from, last ? std::string::npos : cut - from);
      if (last && part.empty() && from > 0) break;  // nothing after the line end
      std::string line;
      for (char c : part) {
        if (c == '\t')
          line += "    ";
        else if (static_cast<unsigned char>(c) >= 32)
          line += c;
      }
      lines.push_back(line.empty() ? "  " : line);
      if (last) break;
      // Skips both bytes of the two-byte line end.
      from = cut + 2;
    }
  }
  return lines;
}

// Each record gives 60 characters from byte 2, with control bytes as spaces and trailing spaces
// cut. After a blank, a heading sits at indent 0; in the user log only the first heading does. All
// other lines are indented 2. lastBlank carries the blank state across calls.
std::vector<LogLine> LogRecordLines(const uint8_t* records, size_t count, bool userLog, bool* lastBlank) {
  std::vector<LogLine> lines;
  bool blankBefore = lastBlank ? *lastBlank : true;
  bool firstHeading = true;
  for (size_t i = 0; records && i < count; ++i) {
    const char* text = reinterpret_cast<const char*>(records + i * LOG_RECORD_SIZE + 2);
    std::string line(60, ' ');
    for (int k = 0; k < 60; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[k]);
      line[size_t(k)] = c >= 32 ? char(c) : ' ';
    }
    // A record starting "End" counts as blank, like an all-space one. A run of blanks collapses
    // into one empty line, and none is written while the previous line was already blank.
    bool blank = std::strncmp(text, "End", 3) == 0 || line.find_first_not_of(' ') == std::string::npos;
    if (blank) {
      if (!blankBefore) lines.push_back({std::string(), 0});
      blankBefore = true;
      continue;
    }
    const size_t last = line.find_last_not_of(' ');
    // last is never npos here, because all-blank records were handled above.
    line.resize(last + 1);
    int indent = 2;
    if (blankBefore && (!userLog || firstHeading)) indent = 0;
    if (blankBefore) firstHeading = false;
    lines.push_back({line, indent});
    blankBefore = false;
  }
  if (lastBlank) *lastBlank = blankBefore;
  return lines;
}

}  // namespace kelt::pages

namespace {

// Only pages outputs take page breaks, font choices and drawing; other output kinds get the text
// alone.
bool PageKind(const CReportOutput* out) { return out->Kind == REPORT_OUTPUT_PAGES; }

// A page output whose page can be drawn into now.
bool Drawable(CReportOutput* out) {
  return kelt::pages::ReportLive(out) && PageKind(out) && out->Page && out->PageDC;
}

// A unique temporary file of the prefix; false when none could be named.
bool TempName(const char* prefix, char* path) {
  char folder[MAX_PATH] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  path[0] = 0;
  // A zero length, or a path that does not fit the buffer, gives no name. path is left empty so
  // DropFile skips it.
  if (n == 0 || n >= sizeof folder) return false;
  if (!GetTempFileNameA(folder, prefix, 0, path)) {
    path[0] = 0;
    return false;
  }
  return true;
}

void DropFile(const char* path) {
  // An empty path means no temporary file was named.
  if (path[0] && FileExists(path)) DeleteFileA(path);
}

// The bytes of a text file the blocks made (at most 16 MB).
bool ReadFileBytes(const char* path, std::string* bytes) {
  FILE* f = win::crt::OpenStream(path, "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes->size() < (16u << 20)) bytes->append(buffer, n);
  const bool read = !std::ferror(f);
  std::fclose(f);
  return read;
}

// Writes the lines of a text file at the label column; fontOfLine, when
// given, picks the font of each line by its index.
// A text read back that cannot be read ends the report with the stop text.
template <class FontOfLine>
void CopyTextFile(CReportOutput* out, const char* path, bool lfcr, FontOfLine fontOfLine) {
  std::string bytes;
  // A text file that cannot be opened or read turns the whole output off.
  if (!ReadFileBytes(path, &bytes)) {
    out->Ok = 0;
    return;
  }
  const std::vector<std::string> lines = kelt::pages::TextFileLines(bytes.data(), bytes.size(), lfcr);
  // Stops as soon as a line write turns the output off, for example after a cancel or a refused
  // page break.
  for (size_t i = 0; i < lines.size() && out->Ok; ++i) {
    fontOfLine(i);
    // snprintf cuts a line longer than LineBuffer.
    std::snprintf(out->LineBuffer, sizeof out->LineBuffer, "%s", lines[i].c_str());
    out->WriteLine();
  }
}

void SelectFixedOnPages(CReportOutput* out) {
  if (PageKind(out)) out->SelectFixedFont();
}

// A fixed-size char field up to its first NUL, or the whole field when it has none.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void RPTS_WriteSectionTitle(CReportOutput* out, int16_t column, int16_t, const char* title) {
  if (!out || !out->Ok) return;
  const char* text = title ? title : "";
  if (PageKind(out)) {
    // A title keeps its first line with it.
    if (out->Line + 1 > out->LastLine) out->NewPage();
    // The earlier font is restored by index only when one had been chosen (FontIndex >= 0). The
    // third parameter is never read.
    const int16_t remembered = out->FontIndex;
    out->SelectUNormalFont();
    out->TextAtColumn(column, text);
    out->NextLine();
    if (remembered >= 0) out->SelectFontByIndex(remembered);
    return;
  }
  // Outputs other than pages set the title off with one empty line before it and one after.
  out->NextLine();
  out->TextAtColumn(column, text);
  out->NextLine();
  out->NextLine();
}

// Writes the lower-cased path cut to 70, the sample's first line with the operator at label column
// + 44, then any further sample lines indented. Scan and time ranges sit beside the date, notes
// follow when present, then a blank line. Null inputs also return 1.
BOOL RPTS_WriteFileHeader(CReportOutput* out, STRUCT_WORK_FILE* wf, int16_t labelColumn) {
  if (!out || !wf) return 1;
  out->LabelColumn = uint16_t(labelColumn);
  out->SelectNormalFont();
  char shortened[512] = {};
  KELT_TruncateFileString(wf->filePath, 70, shortened);
  out->SetLine("File: %s", Lower(shortened).c_str());
  out->WriteLine();
  char text[256];
  const std::vector<std::string> sample = kelt::pages::SampleLines(wf->sampleName, sizeof wf->sampleName);
  out->TextAtLabelColumn(sample[0].c_str());
  std::snprintf(text, sizeof text, "Operator: %s", Field(wf->operatorName, sizeof wf->operatorName).c_str());
  out->TextAtColumn(int16_t(labelColumn + 44), text);
  out->NextLine();
  for (size_t i = 1; i < sample.size(); ++i) {
    out->TextAtColumn(int16_t(labelColumn + kelt::pages::kSampleIndent), sample[i].c_str());
    out->NextLine();
  }
  std::snprintf(text, sizeof text, "Scan Range: %lu - %lu  Time Range: %s - %s min.",
                static_cast<unsigned long>(wf->msInfo.firstScan), static_cast<unsigned long>(wf->msInfo.lastScan),
                kelt::numbers::FormatNumber("%.2f", wf->startTime).c_str(),
                kelt::numbers::FormatNumber("%.2f", wf->endTime).c_str());
  out->TextAtLabelColumn(text);
  char date[32] = {}, time[32] = {};
  KELT_FormatDateTime(int16_t(wf->month), int16_t(wf->day), int16_t(wf->year), int16_t(wf->hour),
                      int16_t(wf->minute), date, time);
  std::snprintf(text, sizeof text, "Date: %s %s", date, time);
  out->TextAtColumn(int16_t(labelColumn + 44), text);
  out->NextLine();
  const std::string notes = Field(wf->description, sizeof wf->description);
  if (!notes.empty()) {
    out->SetLine("Sample Notes: %s", notes.c_str());
    out->WriteLine();
  }
  out->NextLine();
  return 1;
}

BOOL RPTS_WriteDataFileLog(CReportOutput* out, STRUCT_WORK_FILE* wf, const KELT_DataFileLogOptions* options) {
  if (!out || !wf || !options) return 0;
  char temp[MAX_PATH];
  // With no temporary name the call returns 0 and leaves Ok unchanged.
  if (!TempName("DDD", temp)) return 0;
  const int16_t remembered = out->FontIndex;
  const bool written = KELT_GetDataFileLog(temp, wf, options) != 0;
  // A log that could not be made is no empty log.
  if (!written) out->Ok = 0;
  if (written && out->Ok) {
    const bool headings = options->headings != 0;
    CopyTextFile(out, temp, true, [&](size_t i) {
      if (!headings || !PageKind(out)) return;
      if (i == 0) out->SelectBoldFont();
      if (i == 3 && remembered >= 0) out->SelectFontByIndex(remembered);
    });
  }
  DropFile(temp);
  return out->Ok ? 1 : 0;
}

// All flags pass straight to MakeKMSTextLogFile. A log that cannot be made returns 0 and leaves Ok
// as it was. The fixed font is chosen only on pages.
BOOL RPTS_WriteTextLog(CReportOutput* out, STRUCT_WORK_FILE* wf, int16_t attributes, int16_t attributesEx,
                       int16_t eventLog, int16_t methodSegments, int16_t segmentIndex, int16_t segFlagA,
                       int16_t segFlagB, int16_t segFlagC, int16_t moduleMethods, int16_t revisionLog) {
  if (!out || !wf || !out->Ok) return 0;
  char temp[MAX_PATH];
  if (!TempName("DDD", temp)) return 0;
  if (!MakeKMSTextLogFile(temp, wf, attributes, attributesEx, eventLog, methodSegments, segmentIndex, segFlagA,
                          segFlagB, segFlagC, moduleMethods, revisionLog)) {
    DropFile(temp);
    return 0;
  }
  SelectFixedOnPages(out);
  CopyTextFile(out, temp, false, [](size_t) {});
  DropFile(temp);
  return out->Ok;
}

// Sections go in a fixed order: user log, file names, set points, GC, then for each segment its
// block, IPM and tune, then the revision log. A section that cannot be read turns the output off,
// which stops all later sections, including the revision log.
BOOL RPTS_WriteMSLog(CReportOutput* out, STRUCT_WORK_FILE* wf, int16_t userLog, int16_t fileNames,
                     int16_t setPoints, int16_t gc, int16_t segmentMode, int16_t segmentIndex, int16_t tune,
                     int16_t ipm, int16_t revisionLog, int16_t labelColumn) {
  if (!out || !wf) return 0;
  if (!out->Ok) return 0;
  int segments = 0;
  // Mode 1 covers the one segment at segmentIndex, and mode 2 covers every segment of a file that
  // has a log. Any other mode covers none, so tune and IPM then write nothing.
  if (segmentMode == 1) segments = 1;
  if (segmentMode == 2) segments = wf->hasLog ? WorkFileSegmentCount(wf) : 0;
  if (userLog || fileNames || setPoints || gc || tune || ipm) {
    CReadLogSection log;
    if (!log.Open(wf)) {
      out->Ok = 0;
    } else {
      out->LabelColumn = uint16_t(labelColumn);
      SelectFixedOnPages(out);
      bool lastBlank = true;
      // Each read's result becomes Ok. lastBlank is shared, so runs of blank records collapse
      // across section borders too.
      auto write = [&](BOOL read, bool user) {
        out->Ok = read ? 1 : 0;
        if (!out->Ok) return false;
        const int16_t n = log.GetCount();
        // LogRecordLines reads n records onward from the first one. An empty section passes a null
        // pointer and count 0.
        const uint8_t* first = n > 0 ? reinterpret_cast<const uint8_t*>(log.GetRecord(0)) : nullptr;
        for (const kelt::pages::LogLine& l :
             kelt::pages::LogRecordLines(first, first ? size_t(n) : 0, user, &lastBlank)) {
          out->LabelColumn = uint16_t(labelColumn + l.indent);
          std::snprintf(out->LineBuffer, sizeof out->LineBuffer, "%s", l.text.c_str());
          out->WriteLine();
        }
        return out->Ok != 0;
      };
      bool go = true;
      if (go && userLog) go = write(log.ReadUserLog(), true);
      if (go && fileNames) go = write(log.ReadFileNames(), false);
      if (go && setPoints) go = write(log.ReadSetPoints(), false);
      if (go && gc) go = write(log.ReadGC(), false);
      if (tune || ipm) {
        int16_t segment = segmentMode == 1 ? segmentIndex : 0;
        for (int k = 0; go && k < segments; ++k, ++segment) {
          go = write(log.ReadSegment(segment), false);
          if (go && ipm) go = write(log.ReadIPM(segment), false);
          if (go && tune) go = write(log.ReadTune(segment), false);
        }
      }
      log.Close();
      // The label column is put back after the per-line indents.
      out->LabelColumn = uint16_t(labelColumn);
    }
  }
  if (revisionLog) {
    char temp[MAX_PATH];
    if (TempName("vvv", temp)) {
      if (FILE* f = win::crt::OpenStream(temp, "wb")) {
        // A revision log there that could not be read fails the page.
        if (KELT_WriteRevisionLogToTextFile(f, wf) < 0) out->Ok = 0;
        // A CR LF is always appended, so a size of 2 or less means the revision log wrote nothing
        // and no text is copied.
        std::fputs("\r\n", f);
        const long size = std::ftell(f);
        std::fclose(f);
        if (size > 2 && out->Ok) {
          SelectFixedOnPages(out);
          CopyTextFile(out, temp, false, [](size_t) {});
        }
      }
      DropFile(temp);
    }
  }
  return out->Ok;
}

// Writes one line per acquisition segment under a title. The first segment needs room for 3 lines
// and later ones 1. A break repeats the title on the new page, and a refused break ends the loop.
BOOL RPTS_WriteAcqSegmentInfo(CReportOutput* out, STRUCT_WORK_FILE* wf, int16_t column) {
  if (!out || !wf || !out->Ok) return 0;
  const int count = WorkFileSegmentCount(wf);
  bool titleDue = true;
  for (int i = 0; i < count && out->Ok; ++i) {
    const int need = i == 0 ? 3 : 1;
    if (PageKind(out) && out->Line + need > out->LastLine) {
      if (!out->NewPage()) break;
      titleDue = true;
    }
    if (titleDue) {
      RPTS_WriteSectionTitle(out, column, 1, "Acquisition Segment Information");
      titleDue = false;
    }
    SelectFixedOnPages(out);
    char line[KELT_DESCRIPTION_LINE_MAX + 1] = {};
    // A negative read fails the block. A read of 0 means no stored description, so a line is built
    // from the segment block. A positive read gives the stored line.
    const int32_t read = KELT_ReadOneTextLineForSegment(wf, int16_t(i), line);
    if (read < 0) {
      // Never the block-made line in place of a description that could not be read.
      out->Ok = 0;
      break;
    }
    if (read == 0) {
      // A file that keeps no description of its segments: what its segment blocks say.
      const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, i);
      std::string name;
      // Up to 32 name characters, stopping at a NUL, with control bytes as spaces. A count of 1
      // gives "1 scan function", and 3 gives "3 scan functions". With no segment block the line
      // stays empty.
      for (int k = 0; seg && k < 32 && seg->name[k]; ++k) name += char(seg->name[k] < 32 ? ' ' : seg->name[k]);
      if (seg)
        std::snprintf(line, sizeof line, "Segment %d  %-16s %s - %s min.  %d scan function%s", i + 1,
                      name.c_str(), kelt::numbers::FormatNumber("%8.2f", seg->startTime).c_str(),
                      kelt::numbers::FormatNumber("%.2f", seg->endTime).c_str(), int(seg->functionCount),
                      seg->functionCount == 1 ? "" : "s");
    }
    out->LabelColumn = uint16_t(column);
    std::snprintf(out->LineBuffer, sizeof out->LineBuffer, "%s", line);
    out->WriteLine();
  }
  return out->Ok;
}

// Draws the overlay from column left to right, from the current line down height lines, then moves
// one line further on. The DC state is saved and restored around the drawing, so changes the plot
// makes to it do not stay.
BOOL RPTS_DrawChromatogramBlock(CReportOutput* out, SVW_OVERLAY* overlay, int32_t, int16_t left, int16_t right,
                                int16_t height) {
  if (!out || !Drawable(out) || !overlay || !out->Prefs) return 0;
  const int16_t x1 = out->Page->ColumnToX(left);
  const int16_t top = out->Page->LineToY(out->Line);
  out->Line = int16_t(out->Line + height);
  const int16_t x2 = out->Page->ColumnToX(right);
  const int16_t bottom = out->Page->LineToY(out->Line);
  out->Line = int16_t(out->Line + 1);
  STRUCT_OPLOT_DRAW_CHRO draw;
  OPLOT_InitDrawChro(&draw, reinterpret_cast<const uint32_t*>(&out->Prefs->chroDrawing));
  STRUCT_OPLOT_PLOT_PARAMS params;
  // The plot box is passed bottom before top, in the page's y units from LineToY.
  OPLOT_InitPlotParams(&params, 1, x1, bottom, x2, top, out->CharWidth, out->CharHeight);
  HDC dc = out->PageDC->GetSafeHdc();
  const int saved = SaveDC(dc);
  OPLOT_DrawPlots(dc, &draw, &params, overlay, &out->Sizes);
  RestoreDC(dc, saved);
  return 1;
}

// Draws the segment bar from the given line for height lines, shifted right by xOffset, then
// leaves two lines below it. A negative count returns 0 before Line moves. A null info is drawn
// with count 0.
BOOL RPTS_DrawSegmentInfoBlock(CReportOutput* out, STRUCT_WORK_FILE* wf, double start, double end, int16_t left,
                               int16_t right, int16_t line, int16_t xOffset, int16_t height) {
  if (!out || !Drawable(out) || !wf || !out->Prefs) return 0;
  int16_t count = 0;
  STRUCT_SEG_DRAW_INFO* info = MakeSegmentDrawInfoStruct(wf, &count, 1);
  if (count < 0) return 0;  // texts that could not be read: no bar without them
  out->Line = line;
  STRUCT_SEGINFO_DRAW r{};
  r.mode = 1;
  r.x1 = out->Page->ColumnToX(left) + xOffset;
  // In this record y2 is the bar's top and y1 its bottom.
  r.y2 = out->Page->LineToY(out->Line);
  r.x2 = out->Page->ColumnToX(right);
  out->Line = int16_t(out->Line + height);
  r.y1 = out->Page->LineToY(out->Line);
  out->Line = int16_t(out->Line + 2);
  r.charWidth = out->CharWidth;
  r.charHeight = out->CharHeight;
  r.frameColor = out->Prefs->chroColors.colors[1];
  r.backColor = out->Prefs->chroColors.colors[0];
  r.startTime = start;
  r.endTime = end;
  r.workFile = wf;
  r.segInfo = info;
  r.segCount = info ? count : 0;
  HDC dc = out->PageDC->GetSafeHdc();
  const int saved = SaveDC(dc);
  OPLOT_DrawSegmentInfo(out->PageDC, &r);
  RestoreDC(dc, saved);
  if (info) FreeBlock(info);
  return 1;
}
