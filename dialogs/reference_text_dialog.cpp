// The reference-text dialog and list printing.
#include "dialogs/reference_text_dialog.h"

#include <cstdio>
#include <cstring>

#include "common/library_state.h"
#include "common/number_format.h"
#include "common/preference_records.h"
#include "common/result_codes.h"
#include "dialogs/report_entry_points.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "reportpages/page_maker.h"
#include "reportpages/report_viewer.h"
#include "reportpages/single_file_header.h"
#include "uikit/dialog_frame.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

const std::string kRule(71, '-');

// Builds the status/error reference text. It is a fixed block about the Results View study pane,
// then a "Result Codes" block with one row per result flag, a one-space spacer row, and a
// "Separation Codes" block. Each string becomes one list-box row and one printed line.
std::vector<std::string> StatusErrors() {
  std::vector<std::string> l = {kRule,
                                "Results View Study Pane",
                                "    Compounds",
                                "        S - Internal Standard Peak",
                                "        R - Reference Peak",
                                "        T - Relative Retention Peak",
                                "        NA - Not Active",
                                "",
                                "    Data Files",
                                "        IMF - Number of Identified, Missing, and Failed compounds",
                                "        TUD - Number of Tentatively Identified, Unknown, and Duplicate",
                                "              unknown peaks",
                                "",
                                kRule,
                                "Result Codes"};
  // One row for each flag bit from 0 through 22, holding the text ResultCode_StringFromFlag gives
  // for that single bit. For example, bit 3 asks for flag 0x8. Each row is indented five spaces so
  // it sits under its heading.
  for (int bit = 0; bit < 23; ++bit) l.push_back(std::string("     ") + ResultCode_StringFromFlag(1u << bit));
  // This is a single space rather than an empty string, and PrintLinesAsReportPages prints it like
  // any other line.
  l.push_back(" ");
  l.push_back(kRule);
  l.push_back("Separation Codes");
  // Code and meaning pairs, written out in this order.
  const char* const separations[][2] = {{"BV", "Baseline to Valley"},
                                        {"BB", "Baseline to baseline"},
                                        {"MB", "Mended end to baseline"},
                                        {"VB", "Valley to baseline"},
                                        {"VV", "Valley to valley"},
                                        {"MM", "Mended end to mended end"},
                                        {"MV", "Mended end to valley"},
                                        {"TS", "Separated tangent peaks"},
                                        {"TF", "Fused tangent peaks"},
                                        {"GR", "Group peak, post run calculation function"},
                                        {"BM", "Baseline to mended end"},
                                        {"VM", "Valley to mended end"},
                                        {"HF", "Horizontal forward"},
                                        {"HB", "Horizontal backward"},
                                        {"HM", "Horizontal minimum"}};
  // Each pair becomes one row such as "     BV : Baseline to Valley": five spaces, the code, " :
  // ", then the meaning.
  for (const auto& s : separations) l.push_back(std::string("     ") + s[0] + " : " + s[1]);
  return l;
}

// Returns the hot-key reference as literal rows, grouped by pane, with kRule between groups.
// Indents of four or eight spaces mark sub-headings and entries. They line up because the dialog
// shows the rows in a fixed-pitch font.
std::vector<std::string> HotKeys() {
  return {kRule,
          "Data Files Pane",
          "        Mouse Click - Select a Data File",
          "        Ctrl + Click - Add a Data File to the Selection",
          "        F5 - Refresh the Data Files",
          kRule,
          "Plot Descriptors Pane",
          "        Mouse Click - Plot the Descriptor",
          "        Ctrl + Click - Add the Descriptor to the Plots",
          "        Shift + Click - Add a Range of Descriptors",
          "        Alt + Click - Replace the Active Plot",
          kRule,
          "Chromatogram Plot Control",
          "    Single-Click Actions",
          "        s - Display Spectrum",
          "        Ctrl + s - Display Background-Subtracted Spectrum",
          "        l - Library Search",
          "        j - List Search",
          "        e - Export Spectrum",
          "    Left-Click/Right-Click Point/Spectrum Selection Override",
          "        a - Apex Spectrum of the Peak",
          "        t - Spectrum at the Time Clicked",
          "    Click-And-Drag Actions",
          "        z - Zoom Chromatogram",
          "        w - Average Spectra in the Range",
          "        n - Noise in the Range",
          "        r - Range for Background Subtraction",
          "        m - Move a Label",
          "        i - Integrate the Range",
          "        b - Copy the Area as a Bitmap",
          "    Double-Click Override",
          "        u - Undo the Last Zoom",
          "    Keyboard Actions",
          "        Left Arrow - Previous Scan",
          "        Down Arrow - Next Plot",
          "        Right Arrow - Next Scan",
          "        Up Arrow - Previous Plot",
          kRule,
          "Spectra Plot Control",
          "    Single-Click-Actions",
          "        l - Library Search",
          "        j - List Search",
          "        e - Export Spectrum",
          "        p - Create New Chromatogram using Mass",
          "    Click-And-Drag Actions",
          "        z - Zoom Spectrum",
          "        p - Create New Chromatogram using Mass Range",
          "        b - Copy the Area as a Bitmap",
          kRule,
          "Window Arrangement",
          "        c - Cascade Windows",
          "        h - Tile Windows Horizontally",
          "        v - Tile Windows Vertically",
          kRule,
          "Miscellaneous",
          "    F1 - Help"};
}

// Column name and description pairs for the results list.
std::vector<std::string> ResultColumns() {
  const char* const columns[][2] = {
      {"Acquisition Date", "The date and time the data file was acquired."},
      {"Amount", "The calculated amount of the compound."},
      {"Amount Reject", "Whether the amount lies outside the compound's reject limits."},
      {"Amount Units", "The units of the amount."},
      {"Amount/RF", "The amount divided by the response factor."},
      {"Area", "The area of the peak."},
      {"Baseline Code (Separation Code)", "How the peak's baseline was drawn (see Separation Codes)."},
      {"Calculation Date", "The date and time the results were calculated."},
      {"Cali. Curve Calculations", "The calculations used for the calibration curve."},
      {"Calibration Amount", "The amount of the compound in the calibration standard."},
      {"Calibration Date", "The date and time of the last calibration."},
      {"Calibration Equation", "The equation of the calibration curve."},
      {"CAS Number", "The compound's Chemical Abstracts Service registry number."},
      {"Channels", "The scan channels the compound is quantitated on."},
      {"Corr. Coef. (Coefficient of Determination)", "How well the calibration curve fits its points."},
      {"Data File", "The name of the data file."},
      {"Delta RT (min)", "The difference between the found and the expected retention time."},
      {"Divisor", "The sample divisor applied to the amount."},
      {"Error", "The error of the result, when it could not be calculated."},
      {"Expected RT (min)", "The retention time the method expects."},
      {"F. Match", "The forward match of the library search."},
      {"Group Name", "The group the compound belongs to."},
      {"Height", "The height of the peak."},
      {"In Lib Prob.", "The probability that the compound is in the library."},
      {"Ion Ratios", "The ratios of the qualifier ions to the quantitation ion."},
      {"Ion Time (usec)", "The dwell time of the ion."},
      {"IS Amount", "The amount of the internal standard."},
      {"IS Area", "The area of the internal standard's peak."},
      {"IS Deviation", "The deviation of the internal standard's response."},
      {"IS Factor", "The response factor of the internal standard."},
      {"IS Height", "The height of the internal standard's peak."},
      {"IS Peak Name", "The name of the internal standard."},
      {"IS RT (min)", "The retention time of the internal standard."},
      {"Lbr. #", "The entry number in the library."},
      {"Library", "The library the match was found in."},
      {"Match Prob", "The probability of the library match."},
      {"Match Result", "The result of the library match."},
      {"Match Type (Search Type)", "The kind of library search."},
      {"Multiplier", "The sample multiplier applied to the amount."},
      {"Peak Name", "The name of the compound."},
      {"Peak Reject", "Whether the peak failed the compound's reject criteria."},
      {"Peak Type", "The kind of peak: target, internal standard, reference."},
      {"Peak Width", "The width of the peak."},
      {"Peak Width (Method)", "The peak width given in the method."},
      {"Quan Ions", "The ions used to quantitate the compound."},
      {"R. Match", "The reverse match of the library search."},
      {"Result #", "The number of the result."},
      {"Result Type", "The kind of result."},
      {"RF Used", "The response factor used for the amount."},
      {"RF/RRF", "The response factor or relative response factor."},
      {"RRT", "The relative retention time."},
      {"RRT % Deviation", "The deviation of the relative retention time, in percent."},
      {"RSD", "The relative standard deviation of the response factors."},
      {"RSD", "The relative standard deviation of the calibration levels."},
      {"RT (min)", "The retention time of the peak."},
      {"RT. Window", "The retention time window searched for the peak."},
      {"S/N Ratio", "The signal-to-noise ratio of the peak."},
      {"S/N Reject", "Whether the signal-to-noise ratio is below the threshold."},
      {"Sample Name", "The name of the sample."},
      {"Sample Notes", "The notes of the sample."},
      {"Sample Type", "The kind of sample."},
      {"Scan Descriptor", "The scan function of the spectrum."},
      {"Scan Number", "The scan number of the peak's apex."},
      {"Search Type", "The kind of library search."},
      {"Slope Sensitivity (S/N)", "The slope sensitivity of the peak detection."},
      {"Status", "The status codes of the result (see Result Codes)."},
      {"Tangent %", "The tangent skim percentage."},
      {"Threshold", "The threshold of the peak detection."},
      {"Top Match", "The best library match."},
      {"Top 2 Matches", "The two best library matches."},
      {"Top 3 Matches", "The three best library matches."}};
  std::vector<std::string> l;
  // Each entry gives two rows: an empty separator, then "name - description". So the output has
  // twice as many rows as the table and starts with a blank row.
  for (const auto& c : columns) {
    l.push_back("");
    l.push_back(std::string(c[0]) + " - " + c[1]);
  }
  return l;
}

// Builds the in-memory template for INFO_TEXT_DIALOG_ID, in dialog units. A scrolling list box
// fills most of the client area, with OK, Print and Help buttons along the bottom.
void AddTemplate() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  // The template is added once per module. Any later call finds it and returns, so Show can call
  // this every time.
  if (FindDialog(module, INFO_TEXT_DIALOG_ID)) return;
  DialogTemplate t;
  t.caption = "Information";
  t.cx = 340;
  t.cy = 220;
  // Style shared by the three push buttons. OK also gets BS_DEFPUSHBUTTON, so Enter ends the
  // dialog.
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  t.items = {
      {IDC_INFO_LIST, "ListBox", "", WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 0, 6, 6, 328, 186},
      {IDOK, "Button", "OK", push | BS_DEFPUSHBUTTON, 0, 150, 200, 56, 14},
      {IDC_INFO_PRINT, "Button", "Print", push, 0, 214, 200, 56, 14},
      {KELT_HELP_BUTTON_ID, "Button", "&Help", push, 0, 278, 200, 56, 14},
  };
  AddDialog(module, INFO_TEXT_DIALOG_ID, t);
}

// Modal dialog that shows m_lines in a list box, captioned m_title, with help context m_context.
// The three public fields must be set after InitModalFromLibrary and before DoModal, because
// OnInitDialog reads them.
class CInfoTextDlg : public CDialog {
 public:
  std::vector<std::string> m_lines;
  std::string m_title;
  // Help context handed to m_help in OnInitDialog; it stays zero unless Show sets it.
  uint32_t m_context = 0;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The context is only known once the public fields are filled, so it is applied here and not
    // at construction.
    m_help.SetContext(m_context);
    RECT r{};
    ::GetClientRect(::GetDlgItem(m_hWnd, IDC_INFO_LIST), &r);
    // The scroll extent is set to twice the list's client width, so rows wider than the box can be
    // reached with the horizontal scroll bar.
    SendDlgItemMessage(IDC_INFO_LIST, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(2 * (r.right - r.left)), 0);
    // The texts line up in columns: a fixed font.
    m_font = ::CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH, "Courier New");
    // If CreateFontA fails, the list keeps the dialog font and the rows lose their column
    // alignment. m_font then stays null, so WindowProc has nothing to delete.
    if (m_font) SendDlgItemMessage(IDC_INFO_LIST, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    SetWindowText(m_title.c_str());
    // Rows are added in vector order, one per string, with empty strings included as blank rows.
    for (const std::string& line : m_lines)
      SendDlgItemMessage(IDC_INFO_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    PositionDialog(m_hWnd, nullptr);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Print lays out the same lines the list shows. The report viewer is opened only when at least
    // one page was saved. The file is passed with the temporary flag set to 1.
    if (LOWORD(wParam) == IDC_INFO_PRINT) {
      std::string path;
      if (kelt::dlg::PrintLinesAsReportPages(m_lines, m_title, &path) > 0) {
        STRUCT_REPORT_PREFS prefs{};
        // Fresh copy of the default report preferences for the viewer; PrintLinesAsReportPages
        // reads its own copy.
        KELT_ReadDefReportPrefs(&prefs, nullptr);
        Dlg_ViewReports(path.c_str(), 1, &prefs, 0);
      }
      // Returning TRUE whether or not pages were made keeps the Print command away from
      // CDialog::OnCommand.
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The dialog owns the font and frees it on WM_DESTROY. Clearing m_font keeps a later
    // WM_DESTROY from deleting it a second time.
    if (msg == WM_DESTROY && m_font) {
      ::DeleteObject(m_font);
      m_font = nullptr;
    }
    // A message taken by the help handler returns 0 and never reaches CDialog::WindowProc.
    if (m_help.Handle(this, msg, wParam, lParam)) return 0;
    return CDialog::WindowProc(msg, wParam, lParam);
  }

 private:
  HFONT m_font = nullptr;
  kelt::dlg::DialogHelp m_help;
};

// Registers the template, builds the dialog from the module's templates, fills it with the chosen
// text and runs it modally. When InitModalFromLibrary fails, nothing is shown.
void Show(kelt::dlg::ReferenceText which, const char* title, uint32_t context) {
  AddTemplate();
  CInfoTextDlg dlg;
  if (!kelt::dlg::InitModalFromLibrary(&dlg, INFO_TEXT_DIALOG_ID, nullptr)) return;
  dlg.m_lines = kelt::dlg::ReferenceTextLines(which);
  dlg.m_title = title;
  dlg.m_context = context;
  dlg.DoModal();
}

}  // namespace

namespace kelt::dlg {

// Maps each ReferenceText value to its builder; the lines are rebuilt on every call.
std::vector<std::string> ReferenceTextLines(ReferenceText which) {
  switch (which) {
    case ReferenceText::StatusErrors: return StatusErrors();
    case ReferenceText::HotKeys: return HotKeys();
    case ReferenceText::ResultColumns: return ResultColumns();
  }
  // Reached only by a value outside the three enumerators. It yields no lines, which
  // PrintLinesAsReportPages treats as nothing to print.
  return {};
}

// Lays the lines out on report pages and saves them to a new temporary MSR file. It returns the
// count of pages saved and, through reportsPath, that file's path. Each page has a
// date/time/page-number row, the title in the large font, an optional single-file header, and then
// the lines in the fixed font.
int PrintLinesAsReportPages(const std::vector<std::string>& lines, const std::string& title, std::string* reportsPath,
                            const STRUCT_WORK_FILE* headerFile) {
  // Empty input returns 0 before the cursor or the preferences are touched.
  if (lines.empty()) return 0;
  // Wait cursor for the layout; the old cursor is put back on both return paths below.
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  STRUCT_REPORT_PREFS prefs{};
  KELT_ReadDefReportPrefs(&prefs, nullptr);
  // The page maker follows the orientation in the default report preferences. Without one nothing
  // can be laid out, so 0 is returned.
  CMPage* page = MakeOrientedPageMaker(&prefs);
  if (!page) {
    ::SetCursor(old);
    return 0;
  }
  // One timestamp serves the whole run: it is the date and time printed on every page and the time
  // stored with every saved page.
  const uint32_t now = static_cast<uint32_t>(GetCurrentDateTime());
  const time32_t stamp = static_cast<time32_t>(now);
  char date[40] = {}, time[40] = {};
  KELT_FormatDateTimeFromLong(&stamp, date, time);
  char path[260] = {};
  // line is the next row to write on the open page, first is the row where text begins below the
  // header, and pages counts the pages saved so far.
  int pages = 0, line = 0, first = 4;
  bool open = false;
  // Saves the open page. The first save creates the temporary MSR file and fills path; later saves
  // append to that path. pages grows only when a save succeeds, so after a failed save the next
  // page reuses the same page number.
  auto store = [&] {
    const bool ok = pages == 0 ? MPM_SavePageInNewMSRTempFile(page, static_cast<int16_t>(pages + 1), now, title.c_str(), path)
                               : MPM_SavePageInMSRFile(page, path, static_cast<int16_t>(pages + 1), now, title.c_str());
    if (ok) ++pages;
    open = false;
  };
  for (const std::string& text : lines) {
    // Lines of 280 characters or more are dropped without a trace.
    if (text.size() >= 280) continue;  // too long for any page
    // A page is started only when a line must be written, so no page is opened without text on it.
    if (!open) {
      MPM_StartNewPage(page, 0);
      open = true;
      int16_t w = 0, h = 0;
      MPM_SelectNormalFont(page, &w, &h);
      char head[120];
      // For example, the second page's header row ends in ", Page - 2" and is written at column 40
      // of row 1.
      std::snprintf(head, sizeof head, "%s - %s, Page - %d", date, time, pages + 1);
      MPM_CLTextOut(page, 40, 1, head);
      MPM_SelectLargeFont(page, &w, &h);
      MPM_CLTextOut(page, 4, 2, title.c_str());
      line = 4;
      if (headerFile) {
        MPM_SelectNormalFont(page, &w, &h);
        // With a header file, text starts one row below where the header ends. The last argument
        // is 1 on every page after the first saved one.
        line = MPM_AddSingleFileHeader(page, 4, 4, headerFile, nullptr, pages > 0 ? 1 : 0) + 1;
      }
      MPM_SelectFixedFont(page, &w, &h);
      first = line;
    }
    MPM_CLTextOut(page, 4, static_cast<int16_t>(line), text.c_str());
    // Row 59 is never written, because the page is saved right after row 58. Without a header file
    // text starts at row 4, so a full page holds 55 lines. For example, 120 lines give pages of
    // 55, 55 and 10.
    if (++line >= 59) store();
  }
  // The last, partly filled page is saved only when it holds text below its header.
  if (open && line > first) store();
  else if (open) MPM_CancelPage(page);
  MPM_FreeMetaPageMaker(page);
  ::SetCursor(old);
  // path stays empty when the first save failed.
  if (reportsPath) *reportsPath = path;
  return pages;
}

}  // namespace kelt::dlg

// Each entry point opens the same dialog with its own text, caption and help context.
void Dlg_ViewStatusErrorInfo() { Show(kelt::dlg::ReferenceText::StatusErrors, "Status/Error Codes", 206); }
void Dlg_ViewHotKeysInfo() { Show(kelt::dlg::ReferenceText::HotKeys, "Hot Keys", 202); }
void Dlg_ViewResultsColInfo() { Show(kelt::dlg::ReferenceText::ResultColumns, "Results List Columns", 214); }
