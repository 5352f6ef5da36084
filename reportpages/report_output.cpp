// Report output: pages on a grid into a reports file, or a text file of
// columns, written through one set of line and column writers.
#include "reportpages/report_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/display_helpers.h"
#include "common/library_state.h"
#include "common/number_format.h"
#include "orvik32/orvik32.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"
#include "win/win_user.h"

namespace {

// Drawn on a closing page when the user cancelled; the other text is drawn otherwise and also
// titles the message box.
const char kCancelled[] = "REPORT CANCELLED";
const char kTerminated[] = "REPORT TERMINATED - ERROR OCCURRED";

}  // namespace

// A report cut short keeps the pages it stored, so the user is told what
// is there and why the rest is not: the closing page that would say so
// cannot be stored either.
void TellReportCut(unsigned pagesStored, const char* file, bool full) {
  // A long file name is cut by snprintf at 700 characters rather than overrunning.
  char text[700];
  if (full)
    std::snprintf(text, sizeof text,
                  "The reports file %s is full: it takes at most %d pages over its life. %u page(s) of this report "
                  "were stored in it, and the rest could not be. Choose another reports file.",
                  file, MSR_MAX_SLOTS, pagesStored);
  else
    std::snprintf(text, sizeof text,
                  "The report is incomplete: %u page(s) were stored in %s, and the next could not be stored "
                  "(the disk may be full).",
                  pagesStored, file);
  MessageBoxA(GetActiveWindow(), text, kTerminated, MB_OK | MB_ICONEXCLAMATION);
}

namespace {

// Copies at most size-1 characters and always terminates, so size must be at least 1. Null text
// yields an empty string.
void CopyText(char* out, size_t size, const char* text) {
  const size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

// An empty string counts as blank.
bool Blank(const char* text) {
  for (; *text; ++text)
    if (*text != ' ') return false;
  return true;
}

}  // namespace

// Builds the text by hand instead of through printf, so a stray % in user text cannot read
// arguments. Only the first %d, %i or %u (optionally %ld) takes the number, and %% gives %. Any
// other % is kept and its next character is copied as plain text. For example, "Page %d of %d"
// with 3 gives "Page 3 of %d".
void FormatPageNumber(const char* format, int number, char* out, size_t size) {
  if (!out || size == 0) return;
  std::string s;
  bool used = false;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%') {
      s += *p;
      continue;
    }
    if (p[1] == '%') {
      s += '%';
      ++p;
      continue;
    }
    const char* q = p + 1;
    if (*q == 'l') ++q;
    if (!used && (*q == 'd' || *q == 'i' || *q == 'u')) {
      s += std::to_string(number);
      used = true;
      p = q;
      continue;
    }
    s += '%';
  }
  CopyText(out, size, s.c_str());
}

CReportOutput::CReportOutput(char* reportsFileName, STRUCT_REPORT_PREFS* prefs, int16_t columns, uint16_t lines,
                             uint16_t orientation, int16_t kind)
    : Kind(kind), Orientation(orientation), Columns(columns), Lines(lines), LastLine(int16_t(lines - 1)), Ok(1),
      PagesStored(0), KeepPage(0), PageOverflowed(0), ReportsFile(nullptr), CreatedAt(0), TempFileMade(0),
      StatusDialog(nullptr), ScanFunInfo(nullptr), ScanFunCount(0), Page(nullptr), PageDC(nullptr), PageNumber(1),
      Line(1), Prefs(prefs), FontIndex(-1), CharWidth(0), CharHeight(0), TextFile(nullptr), FirstBodyLine(0),
      LabelColumn(0), ValueColumn(0), Sizes{} {
  // Reset so that a cancel left over from an earlier report does not stop this one.
  g_bCancelReport = 0;
  Separator[0] = 0;
  PageTitle[0] = 0;
  LineBuffer[0] = 0;
  for (int i = 0; i < REPORT_HEADER_LINES; ++i) {
    HeaderUsed[i] = 0;
    HeaderText[i][0] = 0;
    HeaderLine[i] = 0;
    HeaderColumn[i] = 0;
    HeaderFont[i] = 0;
  }
  PageNumberOn = 0;
  PageNumberFormat[0] = 0;
  PageNumberHeader = 0;
  PageNumberRight = 0;
  DisplayFileName[0] = 0;
  VersionNumber = VersionCount = 0;

  if (kind == REPORT_OUTPUT_PAGES) {
    if (reportsFileName && reportsFileName[0]) {
      // The report's pages go in together: another process's report into
      // the same file waits for this one to end.
      if (CRptsFileHandler::ClaimFile(reportsFileName)) CopyText(claimed_, MAX_PATH, reportsFileName);
      ReportsFile = new (std::nothrow) CRptsFileHandler(reportsFileName, nullptr);
      if (!ReportsFile) {
        Ok = 0;
        return;
      }
    } else if (reportsFileName) {
      char folder[MAX_PATH] = {};
      const DWORD n = GetTempPathA(sizeof folder, folder);
      ReportsFile = new (std::nothrow) CRptsFileHandler(nullptr);
      // GetTempFileNameA creates the file, so any failure after naming deletes it again.
      const bool named = n > 0 && n < sizeof folder && GetTempFileNameA(folder, "CCC", 0, tempPath_);
      if (!named || !ReportsFile || !ReportsFile->MakeThisNewFile(tempPath_)) {
        if (named) DeleteFileA(tempPath_);
        tempPath_[0] = 0;
        delete ReportsFile;
        ReportsFile = nullptr;
        Ok = 0;
        return;
      }
      TempFileMade = 1;
      CopyText(reportsFileName, MAX_PATH, tempPath_);
    }
    Page = new (std::nothrow) CMPage(prefs, columns, int16_t(lines), orientation == 1 ? 1 : 0);
    // The first page is started here so writers can draw at once; a failure removes the temporary
    // file and leaves Ok at 0.
    if (!Page || !Page->StartNewPage(0)) {
      DropTempFile();
      delete ReportsFile;
      ReportsFile = nullptr;
      delete Page;
      Page = nullptr;
      Ok = 0;
      return;
    }
    PageDC = Page->m_pMetaDC;
    // Stamped on every page this report stores.
    CreatedAt = uint32_t(GetCurrentDateTime());
  } else if (kind == REPORT_OUTPUT_TEXT) {
    TextFile = new (std::nothrow) CAFile;
    if (!TextFile) {
      Ok = 0;
    } else {
      // An empty or missing list separator falls back to a comma.
      const char* sep = kelt::lib::ListSeparator();
      std::snprintf(Separator, sizeof Separator, "%s", sep && sep[0] ? sep : ",");
    }
  }
}

CReportOutput::~CReportOutput() {
  // Only a failed report whose temporary file holds no pages loses that file; a cut-short report
  // keeps what it stored.
  if (!Ok && TempFileMade && ReportsFile && ReportsFile->GetCountOfPages() <= 0) {
    ReportsFile->Close();
    DropTempFile();
  }
  delete ReportsFile;
  delete Page;
  delete TextFile;
  CloseStatusDialog();
  if (claimed_[0]) CRptsFileHandler::ReleaseFile(claimed_);
  // Told holding nothing: other programs' reports go in while the box is up.
  if (cut_.pending) TellReportCut(cut_.pagesStored, cut_.file, cut_.full);
}

// Deletes only a temporary file this object made itself.
void CReportOutput::DropTempFile() {
  if (TempFileMade && tempPath_[0] && FileExists(tempPath_)) DeleteFileA(tempPath_);
}

void CReportOutput::OpenStatusDialog(int32_t count) {
  // Keeps at most one dialog open.
  CloseStatusDialog();
  StatusDialog = CReportStatusDlg::Open(count);
}

void CReportOutput::StepStatusDialog() {
  if (!StatusDialog || !StatusDialog->m_hWnd) return;
  HWND dlg = StatusDialog->m_hWnd;
  ::SendMessageA(dlg, REPORT_STATUS_STEP, 0, 0);
  // The report runs on the window's own thread: its Cancel button and
  // close box are heard only here, so the input waiting for the window
  // goes through at each step and a click stops the report at its next
  // write. Only this window's: the host's windows wait for the report.
  for (int handled = 0; handled < 256 && ::IsWindow(dlg); ++handled) {
    MSG m;
    // At most 256 messages are taken per step, so a flood of input cannot hold the report up
    // indefinitely.
    if (!::PeekMessageA(&m, dlg, 0, 0, PM_REMOVE)) break;
    if (m.message == WM_QUIT) {
      ::PostQuitMessage(int(m.wParam));  // the host's loop ends as it would have
      break;
    }
    // IsDialogMessageA handles the dialog's keyboard navigation, such as Tab and the Cancel key.
    if (!::IsDialogMessageA(dlg, &m)) {
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
  }
}

void CReportOutput::CloseStatusDialog() {
  if (!StatusDialog) return;
  CReportStatusDlg* dlg = StatusDialog;
  // The pointer is cleared before DestroyWindow because the dialog deletes itself and the member
  // would otherwise dangle.
  StatusDialog = nullptr;
  dlg->DestroyWindow();  // deletes itself
}

void CReportOutput::SetLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Output longer than LineBuffer is truncated.
  std::vsnprintf(LineBuffer, sizeof LineBuffer, format, args);
  va_end(args);
}

void CReportOutput::SetPageNumberTitle(const char* title) {
  // Room for " - Page " and five digits within a header line.
  const size_t room = sizeof HeaderText[0] - 1 - std::strlen(" - Page ") - 5;
  // The title is cut to room characters, and each % is doubled so FormatPageNumber prints it as it
  // stands. For example, "50% Sales" becomes "50%% Sales - Page %d", which gives "50% Sales - Page
  // 3" on page 3.
  std::string escaped;
  for (size_t i = 0; title && title[i] && i < room; ++i) {
    escaped += title[i];
    if (title[i] == '%') escaped += '%';
  }
  std::snprintf(PageNumberFormat, sizeof PageNumberFormat, "%s - Page %%d", escaped.c_str());
}

void CReportOutput::HeaderText_(int i, char* out, size_t size, bool* ends) const {
  *ends = false;
  // The page-number header replaces its text only from page 2 onward; page 1 shows the stored
  // header text. The first unused header ends the list, so later headers are not written.
  if (i == PageNumberHeader && PageNumber > 1 && PageNumberOn) {
    FormatPageNumber(PageNumberFormat, int(PageNumber), out, size);
  } else if (!HeaderUsed[i]) {
    *ends = true;
  } else {
    CopyText(out, size, HeaderText[i]);
  }
}

void CReportOutput::SelectFont(int16_t index) {
  // Reselecting the current index is skipped. A valid index updates CharWidth and CharHeight
  // through the page.
  if (!Ok || Kind != REPORT_OUTPUT_PAGES || !Page || index == FontIndex) return;
  if (index < 0 || index > kFontSmallFixed || !Page->m_pMetaDC) return;
  Page->SelectFont(index, &CharWidth, &CharHeight);
  FontIndex = index;
}

void CReportOutput::SelectFontByIndex(int16_t index) { SelectFont(index); }

bool CReportOutput::GetCurrentLogFont(LOGFONTA* font) {
  // Returns false before any font has been chosen, since FontIndex is then -1.
  if (!font || !Page || FontIndex < 0) return false;
  CFont* f = Page->Font(FontIndex);
  return f && f->GetSafeHandle() && f->GetLogFont(font) != 0;
}

void CReportOutput::SetTextColor(COLORREF color) {
  if (Kind == REPORT_OUTPUT_PAGES && PageDC) ::SetTextColor(PageDC->GetSafeHdc(), color);
}

void CReportOutput::WriteHeaderLines() {
  if (!Ok || stopped_) return;
  if (Kind == REPORT_OUTPUT_PAGES) {
    if (!Page || !Page->m_pMetaDC) return;
    const int16_t remembered = FontIndex;
    // The title stored with the page is the page-number header when numbering is on, and header 0
    // otherwise.
    const int titleLine = PageNumberOn ? PageNumberHeader : 0;
    for (int i = 0; i < REPORT_HEADER_LINES; ++i) {
      char text[128];
      bool ends;
      HeaderText_(i, text, sizeof text, &ends);
      if (ends) break;
      if (i == titleLine) CopyText(PageTitle, sizeof PageTitle, text);
      if (PageNumberRight && PageNumberOn && i == PageNumberHeader) {
        SelectFont(kFontSmall);
        SIZE size{};
        KELT_GetTextSize(PageDC, text, &size);
        // Right-aligned numbers are set in the small font, ending at logical x 32000 on the page's
        // first row.
        Page->XYTextOut(int16_t(32000 - size.cx), 1, text);
      } else {
        if (int16_t(HeaderFont[i]) != FontIndex) SelectFont(int16_t(HeaderFont[i]));
        Page->CLTextOut(int16_t(HeaderColumn[i]), int16_t(HeaderLine[i]), text);
      }
    }
    // Body text starts after the headers, and the body font is put back because headers may switch
    // fonts.
    Line = int16_t(FirstBodyLine);
    if (remembered >= 0 && remembered != FontIndex) SelectFont(remembered);
    return;
  }
  if (Kind != REPORT_OUTPUT_TEXT || !TextFile) return;
  for (int i = 0; i < REPORT_HEADER_LINES && Ok; ++i) {
    char text[128];
    bool ends;
    HeaderText_(i, text, sizeof text, &ends);
    if (ends) break;
    PutText(int16_t(HeaderColumn[i]), text);
    EndTextLine();
  }
}

int CReportOutput::EndPage() {
  if (Kind != REPORT_OUTPUT_PAGES) return 1;
  // A page that must be kept together is not ended; PageOverflowed records that a break was asked
  // for.
  if (KeepPage) {
    PageOverflowed = 1;
    return 0;
  }
  if (g_bCancelReport) Ok = 0;
  if (stopped_ || !Page) return 0;
  const bool open = Page->m_pMetaDC != nullptr;
  bool closing = false;
  if (!Ok) {
    if (!open) {
      Page->CancelPage();
      return 0;
    }
    closing = true;
    // A failed report with a page open gets a closing page naming the cause. It is still stored,
    // and stopped_ then blocks every later page.
    Page->XYTextOut(1000, 31000, g_bCancelReport ? kCancelled : kTerminated);
  }
  HGLOBAL bits = Page->EndPage();
  PageDC = nullptr;
  // Each new page has a fresh DC, so the font must be selected again.
  FontIndex = -1;
  if (closing) stopped_ = true;
  if (!bits) {
    Ok = 0;
    return 0;
  }
  int stored = 0;
  if (ReportsFile) {
    const void* p = GlobalLock(bits);
    stored = p && ReportsFile->AddPageToFile(p, uint32_t(GlobalSize(bits)), 1, uint16_t(Columns), Lines, Orientation,
                                             1, 2, 32767, 32767, PageNumber, CreatedAt, PageTitle);
    GlobalUnlock(bits);
  }
  GlobalFree(bits);
  if (!stored) {
    Ok = 0;
    // Once only: a failed closing page follows a failed page. A full file is
    // told even before the first page: nothing else says why none was made.
    if (!closing && ReportsFile && (PagesStored > 0 || ReportsFile->GetFreeSlotCount() <= 0)) {
      cut_.pending = true;
      cut_.pagesStored = unsigned(PagesStored);
      cut_.full = ReportsFile->GetFreeSlotCount() <= 0;
      CopyText(cut_.file, MAX_PATH, ReportsFile->m_FileName);
    }
    storeFailed_ = true;
    return 0;
  }
  ++PagesStored;
  // The closing page counts as stored, but the report stays failed.
  if (closing) Ok = 0;
  return 1;
}

int CReportOutput::NewPage() {
  if (Kind != REPORT_OUTPUT_PAGES) return 1;
  if (stopped_) return 0;
  const int16_t remembered = FontIndex;
  // A failed store ends the report. The stopped_ check that follows catches the case where EndPage
  // wrote the closing page.
  if (!EndPage()) {
    Ok = 0;
    return 0;
  }
  if (stopped_) return 0;  // that was the report's closing page
  if (!Page->StartNewPage(0)) {
    Ok = 0;
    return 0;
  }
  PageDC = Page->m_pMetaDC;
  ++PageNumber;
  Line = 1;
  PageTitle[0] = 0;
  FontIndex = -1;
  WriteHeaderLines();
  // The caller's font is restored after the headers have selected their own.
  if (remembered >= 0) SelectFont(remembered);
  return 1;
}

// Serves the text kind only; a pending cancel turns Ok off here, so writing stops at the next
// call.
bool CReportOutput::Writable() {
  if (!Ok || stopped_) return false;
  if (g_bCancelReport) {
    Ok = 0;
    return false;
  }
  return Kind == REPORT_OUTPUT_TEXT && TextFile;
}

// Kind 0: a full page breaks first; true when the page can take text.
bool CReportOutput::PageWritable() {
  if (!Ok || stopped_ || Kind != REPORT_OUTPUT_PAGES || !Page) return false;
  if (g_bCancelReport) {
    Ok = 0;
    return false;
  }
  if (Line > LastLine) NewPage();
  return Ok && !stopped_ && Page->m_pMetaDC;
}

void CReportOutput::DrawAt(int16_t column, const char* text) {
  // Keeps LineBuffer terminated whichever text is drawn.
  LineBuffer[sizeof LineBuffer - 1] = 0;
  Page->CLTextOut(column, Line, text);
}

void CReportOutput::EndTextLine() {
  FlushRawText(false);
  // Any pending raw row is flushed before the line ends; a failed line end fails the report.
  if (!TextFile->GoToNextLine()) Ok = 0;
}

// A blank separator means columns are laid out by position, not as separated fields.
bool CReportOutput::SeparatedRows() const { return std::strcmp(Separator, " ") != 0; }

void CReportOutput::PutText(int16_t column, const char* text) {
  if (!SeparatedRows()) {
    TextFile->AddToLine(column, text);
    return;
  }
  // Laid out as in a plain row, blanks before a later column included, and
  // handed on as one field when a field follows or the row ends: a text
  // holding the separator is never read as several fields.
  if (!text || column < 0) return;
  const size_t n = std::strlen(text);
  // The row is padded with blanks up to the column, and later text overwrites overlapping
  // characters. For example, "ab" at column 4 of an empty row gives "    ab".
  if (rawRow_.size() < size_t(column) + n) rawRow_.resize(size_t(column) + n, ' ');
  rawRow_.replace(size_t(column), n, text, n);
}

void CReportOutput::FlushRawText(bool fieldFollows) {
  if (rawRow_.empty()) return;
  // The whole raw row becomes one field; the separator is added only when another field follows on
  // the same line.
  std::string field = CAFile::SeparatedLine(rawRow_.c_str(), Separator);
  rawRow_.clear();
  if (field.empty()) return;
  if (fieldFollows) field += Separator;
  TextFile->AddToLine(TextFile->AdjustColumnNoBlanks(0), field.c_str());
}

void CReportOutput::WriteLine() {
  if (Kind == REPORT_OUTPUT_PAGES) {
    LineBuffer[sizeof LineBuffer - 1] = 0;
    // A blank line falling past the last line is dropped, so trailing blank lines never start a
    // new page.
    if (Ok && !stopped_ && Line > LastLine && Blank(LineBuffer)) return;
    if (!PageWritable()) return;
    DrawAt(int16_t(LabelColumn), LineBuffer);
    ++Line;
    return;
  }
  if (!Writable()) return;
  LineBuffer[sizeof LineBuffer - 1] = 0;
  PutText(int16_t(LabelColumn), LineBuffer);
  EndTextLine();
}

void CReportOutput::WriteValueLine() {
  if (Kind == REPORT_OUTPUT_PAGES) {
    if (!PageWritable()) return;
    // On pages the value line advances Line; in a text file the row stays open for further
    // columns.
    DrawAt(int16_t(ValueColumn), LineBuffer);
    ++Line;
    return;
  }
  if (!Writable()) return;
  LineBuffer[sizeof LineBuffer - 1] = 0;
  PutText(int16_t(ValueColumn), LineBuffer);
}

void CReportOutput::TextAtColumn(int16_t column, const char* text) {
  if (Kind == REPORT_OUTPUT_PAGES) {
    if (PageWritable()) DrawAt(column, text);
    return;
  }
  if (!Writable()) return;
  PutText(column, text);
}

void CReportOutput::TextAtLabelColumn(const char* text) { TextAtColumn(int16_t(LabelColumn), text); }

std::string CReportOutput::SeparatedField(const char* text, bool quoted) const {
  return CAFile::SeparatedField(text, Separator, quoted);
}

void CReportOutput::SeparatedColumn(int16_t column, const char* text, bool quoted) {
  // Text pending from plain writes becomes a field of its own before this one.
  FlushRawText(true);
  if (std::strcmp(Separator, " ") == 0) {
    const std::string t = SeparatedField(text, false);
    const int16_t at = TextFile->AdjustColumn(column);
    // With a blank separator, a quote is written at the column itself and the quoted text, less
    // its first character, follows at the next column.
    if (quoted) {
      const std::string q = CAFile::QuoteText(t);
      TextFile->AddToLine(at, "\"");
      TextFile->AddToLine(int16_t(at + 1), (q.substr(1) + Separator).c_str());
    } else {
      TextFile->AddToLine(at, (t + Separator).c_str());
    }
    return;
  }
  const int16_t at = TextFile->AdjustColumnNoBlanks(column);
  TextFile->AddToLine(at, (SeparatedField(text, quoted) + Separator).c_str());
}

void CReportOutput::SeparatedTextLine(const char* text) {
  if (Kind == REPORT_OUTPUT_PAGES) {
    // On pages the line advances even when nothing could be drawn, as long as the report is still
    // running.
    if (PageWritable()) DrawAt(int16_t(LabelColumn), text ? text : "");
    NextLine();
    return;
  }
  if (!Writable()) return;
  FlushRawText(true);
  const std::string field = SeparatedField(text, false);
  TextFile->AddToLine(int16_t(LabelColumn), field.c_str());
  EndTextLine();
}

void CReportOutput::SepNumberAtColumn(int16_t column, const char* number) {
  if (Kind == REPORT_OUTPUT_PAGES) {
    TextAtColumn(column, number);
    return;
  }
  if (!Writable()) return;
  // A number is read by the rules of the locale the file is opened in (the
  // list separator is its own, a tab or blank any spreadsheet's): it takes
  // the locale's decimal sign, ungrouped, as a grouping mark could be taken
  // for a separator; the field rule quotes it should the sign be one.
  SeparatedColumn(column, kelt::numbers::LocalUngroupedNumberText(number ? number : "").c_str(), false);
}

void CReportOutput::QuotedTextAtColumn(int16_t column, const char* text) {
  if (Kind == REPORT_OUTPUT_PAGES) {
    TextAtColumn(column, text);
    return;
  }
  if (!Writable()) return;
  SeparatedColumn(column, text, true);
}

void CReportOutput::SepTextAtColumn(int16_t column, const char* text) {
  if (Kind == REPORT_OUTPUT_PAGES) {
    TextAtColumn(column, text);
    return;
  }
  if (!Writable()) return;
  SeparatedColumn(column, text, false);
}

int16_t CReportOutput::EndTextFile() {
  if (!TextFile) return 0;
  // EndAFile is told whether the report succeeded.
  return TextFile->EndAFile(Ok != 0);
}

void CReportOutput::NextLine() {
  if (!Ok || stopped_) return;
  if (Kind == REPORT_OUTPUT_PAGES) {
    // Only the counter moves; any page break waits for the next write.
    ++Line;
    return;
  }
  if (Kind != REPORT_OUTPUT_TEXT || !TextFile) return;
  EndTextLine();
}
