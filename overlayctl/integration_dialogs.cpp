// The integration window of the plot controls.
#include "overlayctl/integration_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/library_state.h"
#include "common/number_format.h"
#include "common/preference_records.h"
#include "common/scan_fun_info.h"
#include "common/usable_numbers.h"
#include "common/work_file.h"
#include "dialogs/dialog_layout.h"
#include "dialogs/multiple_files_dialog.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/label_manager.h"
#include "plotengine/plot_labels.h"
#include "pomsel/pomsel.h"
#include "uikit/edit_field_checks.h"
#include "ulbrec32/ulbrec32_messages.h"
#include "win/win_commctrl.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

using win::resources::DialogItem;
using win::resources::DialogTemplate;

// Appends one control to the template being built. WS_VISIBLE is added to every style, so each
// control the template makes starts shown, and TogglePanel has to hide the panel's controls itself
// by moving them to zero size. Items are appended in call order, and that order is also the
// dialog's tab order, which OnOK walks.
void Item(DialogTemplate& dlg, int id, const char* cls, const char* text, DWORD style, short x, short y, short cx,
          short cy) {
  DialogItem it;
  it.id = id;
  it.className = cls;
  it.text = text;
  it.style = WS_VISIBLE | style;
  it.x = x;
  it.y = y;
  it.cx = cx;
  it.cy = cy;
  dlg.items.push_back(it);
}

// The layout table: the eight controls of the upper part, then the panel.
const int16_t kLayoutIds[30] = {QI_LIST,        QI_PRINT,        QI_EXPORT,       QI_APPEND,       QI_DELETE,
                                QI_EDIT_PARAMS, QI_EXIT,         QI_GRIP,         QI_WIDTH_LABEL,  QI_WIDTH,
                                QI_SLOPE_LABEL, QI_SLOPE,        QI_TANGENT_LABEL, QI_TANGENT,     QI_REJECT_LABEL,
                                QI_REJECT,      QI_LOCK_WIDTH,   QI_USE_RMS,      QI_SHOW_LABELS,  QI_LOCAL,
                                QI_DATA_FILE,   QI_FILE_PARAMS,  QI_FILE_GROUP,   QI_LOCAL_GROUP,  3000,
                                QI_SAVE_PARAMS, QI_LOAD_PARAMS,  QI_CLEAR,        QI_INTEGRATE,    QI_PARAMS_GROUP};
// With the panel hidden, only the first eight layout entries (the list, the six buttons and the
// grip) are handed to KELT_SizeDialog. The panel's controls are left at zero size.
constexpr int kHiddenRules = 8;
// Entries from this index on belong to the parameters panel. TogglePanel moves them to zero size
// when the panel is hidden and places them from their recorded rectangles when it is shown.
constexpr int kFirstPanelControl = 8;

// Builds the sizing rule for layout entry i. Entry 0 (the list), entry 7 (the grip) and entry 29
// (the parameters group) get rules of their own. Every other entry gets {1, 8, 1, 0}.
KELT_LAYOUT_RULE LayoutRule(int i) {
  KELT_LAYOUT_RULE r{kLayoutIds[i], 1, 8, 1, 0};
  if (i == 0) r = {kLayoutIds[i], 0, 0, 1, 8};
  else if (i == 7) r = {kLayoutIds[i], 8, 8, 0, 0};
  else if (i >= kFirstPanelControl && i < 29) r = {kLayoutIds[i], 1, 8, 1, 0};
  else if (i == 29) r = {kLayoutIds[i], 0, 8, 1, 0};
  return r;
}

// The template is built and registered only when the module holds no dialog with this id, so every
// later open reuses the first registration. Nothing here rebuilds it.
void EnsureTemplates() {
  const HMODULE module = kelt::lib::ModuleHandle();
  if (!win::resources::FindDialog(module, QUICK_INTEGRATION_DIALOG_ID)) {
    DialogTemplate t;
    t.caption = "Edit Integration Parameters";
    t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT;
    t.cx = 328;
    t.cy = 298;
    const DWORD push = BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    Item(t, QI_LIST, WC_LISTVIEWA, "",
         LVS_REPORT | LVS_OWNERDATA | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 4, 4, 320, 130);
    Item(t, QI_PRINT, "Button", "&Print", push, 4, 138, 104, 14);
    Item(t, QI_EXPORT, "Button", "&Export Results", push, 112, 138, 104, 14);
    Item(t, QI_APPEND, "Button", "&Append Results", push, 220, 138, 104, 14);
    Item(t, QI_DELETE, "Button", "&Delete Results", push, 4, 155, 104, 14);
    Item(t, QI_EDIT_PARAMS, "Button", "Hide &Parameters <<", push, 112, 155, 104, 14);
    Item(t, QI_EXIT, "Button", "E&xit", push, 220, 155, 104, 14);
    // WS_GROUP starts the radio group. The Local button, which has no WS_GROUP, joins it, so the
    // two auto radio buttons exclude each other.
    Item(t, QI_DATA_FILE, "Button", "Data File", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 12, 184, 60, 10);
    Item(t, QI_LOCAL, "Button", "Local", BS_AUTORADIOBUTTON, 172, 184, 60, 10);
    Item(t, QI_FILE_PARAMS, "ListBox", "", WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 12, 208, 146,
         46);
    Item(t, QI_FILE_GROUP, "Button", "Data File Parameters", BS_GROUPBOX, 8, 197, 154, 62);
    Item(t, QI_WIDTH_LABEL, "Static", "Peak Width (sec):", 0, 170, 209, 84, 8);
    Item(t, QI_WIDTH, "Edit", "", edit, 258, 207, 58, 11);
    Item(t, QI_SLOPE_LABEL, "Static", "Slope Sensitivity (SN):", 0, 170, 221, 84, 8);
    Item(t, QI_SLOPE, "Edit", "", edit, 258, 219, 58, 11);
    Item(t, QI_TANGENT_LABEL, "Static", "Tangent %:", 0, 170, 233, 84, 8);
    Item(t, QI_TANGENT, "Edit", "", edit, 258, 231, 58, 11);
    Item(t, QI_REJECT_LABEL, "Static", "Peak Size Reject:", 0, 170, 245, 84, 8);
    Item(t, QI_REJECT, "Edit", "", edit, 258, 243, 58, 11);
    Item(t, QI_USE_RMS, "Button", "Use RMS Noise Calculation", BS_AUTOCHECKBOX | WS_TABSTOP, 12, 263, 110, 10);
    Item(t, QI_LOCK_WIDTH, "Button", "Lock Peak &Width", BS_AUTOCHECKBOX | WS_TABSTOP, 170, 263, 80, 10);
    Item(t, QI_LOCAL_GROUP, "Button", "Local Parameters", BS_GROUPBOX, 166, 197, 154, 62);
    // Id 3000 is the help button. The message map routes it to OnHelpButton, and kLayoutIds lists
    // it at entry 24.
    Item(t, 3000, "Button", "&Help", push, 8, 276, 40, 14);
    Item(t, QI_SHOW_LABELS, "Button", "Show Area Labels", BS_AUTOCHECKBOX | WS_TABSTOP, 52, 278, 72, 10);
    Item(t, QI_SAVE_PARAMS, "Button", "&Save Parameters", push, 126, 276, 48, 14);
    Item(t, QI_LOAD_PARAMS, "Button", "&Load Parameters", push, 176, 276, 48, 14);
    Item(t, QI_CLEAR, "Button", "&Clear Results", push, 226, 276, 46, 14);
    Item(t, QI_INTEGRATE, "Button", "&Integrate", push, 274, 276, 46, 14);
    // This group box encloses the whole lower panel. OnInitDialog takes its top edge as the line
    // where the panel begins and measures m_groupTop and m_panelHeight from it.
    Item(t, QI_PARAMS_GROUP, "Button", "Integration Parameters", BS_GROUPBOX, 2, 173, 324, 121);
    Item(t, QI_GRIP, STATUSCLASSNAMEA, "", SBARS_SIZEGRIP, 0, 288, 328, 10);
    win::resources::AddDialog(module, QUICK_INTEGRATION_DIALOG_ID, t);
  }
}

// A finished MS run: a current-format file of centroid data, or a raw run
// (the plot control opens the window for those too).
bool PresentMsFile(const STRUCT_WORK_FILE* wf) {
  // A null work file gives false. A live file gives false even when it has a direct header or
  // centroid sections.
  return wf && (wf->directHeader || (wf->sectioned && wf->centroid)) && !wf->live;
}

}  // namespace

// ---- The integration window -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQuickIntegrationDlg, CDialog)
ON_COMMAND(QI_INTEGRATE, OnIntegrate)
ON_COMMAND(QI_CLEAR, OnClear)
ON_COMMAND(QI_DELETE, OnDelete)
ON_COMMAND(QI_EDIT_PARAMS, OnEditParams)
ON_COMMAND(QI_EXIT, OnExit)
ON_COMMAND(QI_SAVE_PARAMS, OnSaveParams)
ON_COMMAND(QI_LOAD_PARAMS, OnLoadParams)
ON_COMMAND(QI_PRINT, OnPrint)
ON_COMMAND(QI_EXPORT, OnExportButton)
ON_COMMAND(QI_APPEND, OnAppendButton)
ON_COMMAND(QI_EXPORT_TEXT, OnExportText)
ON_COMMAND(QI_APPEND_TEXT, OnAppendText)
ON_COMMAND(QI_EXPORT_SPECTRA, OnExportSpectra)
ON_COMMAND(QI_APPEND_SPECTRA, OnAppendSpectra)
ON_COMMAND(3000, OnHelpButton)
ON_MESSAGE(QIM_REMAPPLOTS, OnRemapPlots)
ON_MESSAGE(QIM_EXCHANGEPLOTS, OnExchangePlots)
ON_MESSAGE(QIM_REFRESH, OnRefresh)
ON_MESSAGE(QIM_SETPARAMS, OnSetParams)
END_MESSAGE_MAP()

CQuickIntegrationDlg::CQuickIntegrationDlg(CWnd* parent, short plotIndex, CCtlOPlot* control, uint16_t moduleId,
                                           SVW_OVERLAY* overlay, int16_t filterFlag, const int16_t* filtering,
                                           const void* noise, UINT closeMessage, int16_t timeRange)
    : CDialog(QUICK_INTEGRATION_DIALOG_ID, parent),
      m_plotIndex(plotIndex),
      m_moduleId(moduleId),
      m_filterFlag(filterFlag),
      m_timeRange(timeRange),
      m_control(control),
      m_overlay(overlay),
      m_opener(parent ? parent->GetSafeHwnd() : nullptr),
      m_closeMessage(closeMessage) {
  // A null filtering or noise pointer leaves those arrays as the class initialises them.
  if (filtering) std::memcpy(m_filtering, filtering, sizeof m_filtering);
  if (noise) std::memcpy(m_noise, noise, sizeof m_noise);
  // These settings are 4.0 s width (in tenths), slope 20, tangent 10 % and reject 2000. They stand
  // only until OnInitDialog calls ReadLocalParams, which replaces the whole record.
  m_params.peakWidthTenths = 40;
  m_params.slopeSensitivity = 20;
  m_params.tangentPercent = 10;
  m_params.peakSizeReject = 2000.0;
}

// The template has to be registered before Create looks up its id. The window is modeless, and
// PostNcDestroy deletes this object once the window is gone.
BOOL CQuickIntegrationDlg::CreateWindowed() {
  EnsureTemplates();
  return Create(QUICK_INTEGRATION_DIALOG_ID, m_pParentWnd);
}

// Returns null when there is no overlay or the index is outside 0..OVERLAY_SLOTS-1. Callers can
// therefore pass m_plotIndex even when it is negative or the all-plots value.
const OVERLAY_SLOT* CQuickIntegrationDlg::Slot(int plot) const {
  return m_overlay && plot >= 0 && plot < OVERLAY_SLOTS ? &m_overlay->slots[plot] : nullptr;
}

// Applies the same test that Integrate's loops use: the slot is chosen and has both a work file
// and a trace.
bool CQuickIntegrationDlg::Usable(int plot) const {
  const OVERLAY_SLOT* s = Slot(plot);
  return s && m_chosen[plot] && s->workFile && s->trace;
}

void CQuickIntegrationDlg::ReadLocalParams() {
  // A stored record stands only when it can be used; else the defaults.
  STRUCT_QUICK_INT_PARAMS r{};
  // Defaults are filled first so that ReadParams has values to fall back on. Fields that
  // SetDefaultParams does not fill start at zero from r{}.
  kelt::quickint::SetDefaultParams(m_moduleId, &r.peakWidthTenths, &r.slopeSensitivity, &r.tangentPercent,
                                   &r.peakSizeReject, &r.lockPeakWidth);
  kelt::quickint::ReadParams(QUICK_INT_PARAMS_SECTION, m_moduleId, &r, &m_storedParams);
  m_params = r;
}

BOOL CQuickIntegrationDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The 500-byte text block is allocated only when there is an overlay. Without an overlay, or
  // when the allocation fails, the window is closed.
  m_text = m_overlay ? static_cast<char*>(AllocBlock(500)) : nullptr;
  if (!m_overlay || !m_text) {
    // Closed from the message loop so that the creator still holds a live object.
    ::PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    return FALSE;
  }
  ReadLocalParams();
  int16_t rms = 0;
  // Only the noise record's first two bytes, read as a 16-bit value, decide whether the RMS box
  // starts checked.
  std::memcpy(&rms, m_noise, sizeof rms);
  m_useRms = rms ? 1 : 0;
  ::SendDlgItemMessageA(m_hWnd, QI_LIST, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  // The plots are chosen before MakeColumns and FillFileParamsList run, because RowAt and the
  // parameters list both walk m_chosen.
  ChoosePlots();
  SetTitle();
  STRUCT_GLOBAL_PREFS g{};
  KELT_GetCurrDefGlobalPrefs(&g);
  // The fixed font comes from the global preferences. It is set on the list before MakeColumns,
  // because column widths are measured with ListTextWidth in the list's own font.
  m_listFont = CreateFontIndirectA(&g.fonts.fixedFont);
  if (m_listFont) {
    ::SendDlgItemMessageA(m_hWnd, QI_LIST, WM_SETFONT, reinterpret_cast<WPARAM>(m_listFont), 0);
    ::SendDlgItemMessageA(m_hWnd, QI_FILE_PARAMS, WM_SETFONT, reinterpret_cast<WPARAM>(m_listFont), 0);
  }
  MakeColumns();
  FillFileParamsList();
  FillParamControls();

  RECT w{}, c{}, g2{};
  ::GetWindowRect(m_hWnd, &w);
  ::GetClientRect(m_hWnd, &c);
  ::GetWindowRect(::GetDlgItem(m_hWnd, QI_PARAMS_GROUP), &g2);
  POINT top{g2.left, g2.top};
  ::ScreenToClient(m_hWnd, &top);
  // These are client y values at the opening size. m_groupTop is where the panel starts, and
  // m_panelHeight is how far the client area reaches below it.
  m_groupTop = top.y;
  // Minimum sizes follow from the opening size. An 800-pixel-wide window cannot be narrowed below
  // 600. A window 600 high with a 200-pixel panel cannot go below 300 while the panel is hidden,
  // and not below 590 while it is shown.
  m_minWidth = 3 * ((w.right - w.left) / 4);
  m_panelHeight = c.bottom - top.y;
  m_minHeightHidden = 3 * (((w.bottom - w.top) - m_panelHeight) / 4);
  m_minHeightShown = (w.bottom - w.top) - 10;
  m_openWidth = w.right - w.left;
  m_openClientWidth = c.right;
  // Records each layout control's rectangle in client coordinates, mapping the two corner points
  // from the screen. A control that does not exist records an empty rectangle. These rectangles
  // are the templates TogglePanel places controls from and UpdateButtons measures caption room
  // against.
  for (int i = 0; i < 30; ++i) {
    HWND item = ::GetDlgItem(m_hWnd, kLayoutIds[i]);
    RECT r{};
    if (item) {
      ::GetWindowRect(item, &r);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    }
    m_templateRects[i] = r;
  }
  m_lastClient = c;
  m_initialised = true;
  PositionDialog(m_hWnd, m_opener);
  // TogglePanel flips m_panelHidden, so each branch presets the opposite value. When opened to
  // integrate at once, the panel ends hidden and the integration is posted, so it runs after
  // initialisation returns. Otherwise the panel ends shown, matching the template's "Hide
  // Parameters" caption.
  if (m_openAndIntegrate) {
    m_panelHidden = 0;
    TogglePanel();
    ::PostMessageA(m_hWnd, WM_COMMAND, QI_INTEGRATE, 0);
  } else {
    m_panelHidden = 1;
    TogglePanel();
  }
  return TRUE;
}

// With a single plot index, only that slot is chosen, and a negative index chooses none. In
// all-plots mode, a slot is chosen when it is shown, has a work file, is not of plot kind 300, and
// holds a present MS file whose file type equals the module id.
void CQuickIntegrationDlg::ChoosePlots() {
  std::fill(m_chosen, m_chosen + OVERLAY_SLOTS, int16_t{0});
  m_chosenCount = 0;
  if (m_plotIndex < QUICK_INTEGRATION_ALL_PLOTS) {
    if (m_plotIndex >= 0) {
      m_chosen[m_plotIndex] = 1;
      m_chosenCount = 1;
    }
    return;
  }
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    const OVERLAY_SLOT& s = m_overlay->slots[i];
    if (!m_overlay->head.shown[i] || !s.workFile || s.plotKind == 300) continue;
    if (!PresentMsFile(s.workFile) || s.workFile->fileType != m_moduleId) continue;
    m_chosen[i] = 1;
    ++m_chosenCount;
  }
}

// For a single plot the title is, for example, "Plot 3, <path>" for index 2. It uses the display
// name when there is one, otherwise the file path, truncated to 150. Without a control, the title
// is the path alone.
void CQuickIntegrationDlg::SetTitle() {
  char title[400];
  if (m_plotIndex < QUICK_INTEGRATION_ALL_PLOTS) {
    const OVERLAY_SLOT* s = Slot(m_plotIndex);
    const char* name = s && s->displayFileName[0] ? s->displayFileName : s && s->workFile ? s->workFile->filePath : "";
    char shortened[400] = {};
    KELT_TruncateFileString(name, 150, shortened);
    if (m_control)
      std::snprintf(title, sizeof title, "Plot %d, %s", m_plotIndex + 1, shortened);
    else
      std::snprintf(title, sizeof title, "%s", shortened);
  } else {
    // The detector name from module config string 174 is added only when some slot holds a present
    // MS file of another file type, that is, only when the name tells the plots apart.
    char detector[200] = {};
    if (HMODULECONFIG config = GetModuleConfig(4, m_moduleId)) GetModuleConfigString(config, 174, detector);
    bool other = false;
    for (int i = 0; i < OVERLAY_SLOTS && !other; ++i) {
      const STRUCT_WORK_FILE* wf = m_overlay->slots[i].workFile;
      other = PresentMsFile(wf) && wf->fileType != m_moduleId;
    }
    if (detector[0] && other)
      std::snprintf(title, sizeof title, "Integrate all Plots for Detector %s", detector);
    else
      std::snprintf(title, sizeof title, "Integrate all Plots");
  }
  ::SetWindowTextA(m_hWnd, title);
}

namespace {

// Width of text in the list's own font.
int ListTextWidth(HWND list, const char* text) {
  // The list's font is selected into the DC for the measurement and put back afterwards. A failed
  // GetDC gives width 0.
  HDC dc = ::GetDC(list);
  if (!dc) return 0;
  HGDIOBJ old = nullptr;
  if (HFONT font = reinterpret_cast<HFONT>(::SendMessageA(list, WM_GETFONT, 0, 0))) old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(list, dc);
  return size.cx;
}

std::string ShortenListText(HWND list, const std::string& path, int width) {
  return kelt::dlg::ShortenPathToWidth(path, width, [list](const std::string& t) { return ListTextWidth(list, t.c_str()); });
}

}  // namespace

namespace {

// Room a cell takes beside its text: the list insets it 6 pixels a side and
// draws a grid line at its right edge.
constexpr int kCellPadding = 13;

// The shortest form the plot row's path takes in its column (as the path
// shortener leaves it): the drive, "...\" and the file's name.
std::string ShortestPathForm(std::string path) {
  // Worked example: "C:\data\runs\a.raw" loses its extension, then keeps the part up to the first
  // backslash, "...", and the part from the last backslash, giving "C:\...\a". A path with no
  // backslash, or only one, comes back with just the extension removed. A dot inside a folder name
  // is kept.
  const size_t name = path.rfind('\\');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (name == std::string::npos || dot > name)) path.erase(dot);
  const size_t first = path.find('\\');
  if (first == std::string::npos || first == name) return path;
  return path.substr(0, first + 1) + "..." + path.substr(name);
}

}  // namespace

// Returns false, with widths untouched, when the needs alone exceed total. Because the summed
// widths equal the needs plus the slack, the overflow can never exceed the slack, so a true return
// always leaves the widths summing to exactly total, or to less when the shares already fit.
bool kelt::quickint::FitColumns(const int* shares, const int* needs, int count, int total, int* widths) {
  long long needed = 0;
  for (int i = 0; i < count; ++i) needed += std::max(0, needs[i]);
  if (needed > total) return false;
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    widths[i] = std::max(shares[i], needs[i]);
    sum += widths[i];
  }
  // What the grown columns took comes from the room the others have beyond
  // their texts, in proportion to it; spare room stays where the shares put it.
  int over = sum - total;
  int slack = 0;
  for (int i = 0; i < count; ++i) slack += std::max(0, widths[i] - needs[i]);
  if (over <= 0 || slack <= 0) return true;
  const int taken = std::min(over, slack);
  int given = 0;
  for (int i = 0; i < count; ++i) {
    const int room = std::max(0, widths[i] - needs[i]);
    // Worked example: shares {50,50,100}, needs {80,20,30}, total 200. This gives widths
    // {80,50,100}, over 30, slack 0+30+70 = 100. The cuts are 0, 9 and 21, giving {80,41,79}.
    // Rounding leftovers come off the rightmost columns that still have room.
    const int cut = static_cast<int>(static_cast<long long>(taken) * room / slack);
    widths[i] -= cut;
    given += cut;
  }
  for (int i = count - 1; i >= 0 && given < taken; --i) {
    const int more = std::min(taken - given, std::max(0, widths[i] - needs[i]));
    widths[i] -= more;
    given += more;
  }
  return true;
}

void CQuickIntegrationDlg::MakeColumns() {
  HWND list = ::GetDlgItem(m_hWnd, QI_LIST);
  if (!list) return;
  // Deletes column 0 until the list reports no more columns, so the columns are rebuilt from
  // scratch each time.
  while (::SendMessageA(list, LVM_DELETECOLUMN, 0, 0)) {
  }
  RECT r{};
  ::GetClientRect(list, &r);
  // The unit is an eleventh of the width less a scroll bar. For example, width 651 with scroll bar
  // 17 gives u = 57, shares 57, 114, 114, 114, 114, and 138 for the last column. The six shares
  // sum to the width whenever the last column gets more than u.
  const int u = std::max(1, static_cast<int>((r.right - GetSystemMetrics(SM_CXVSCROLL)) / 11));
  static const char* const kHeads[6] = {"#", "Retention Time", "Area", "% of Total", "Signal/Noise",
                                        "Scan Description"};
  const int shares[6] = {u, 2 * u, 2 * u, 2 * u, 2 * u, std::max(u, static_cast<int>(r.right) - 9 * u)};
  // The shares are the window's own; a column whose head or texts would be
  // cut at its share takes the room they need from the columns that have
  // more than theirs. The plot row's path gives way down to its shortest form.
  // Where the list is too narrow for all of that, the plot rows' texts are
  // left to be cut first, then the peaks' and the scan descriptions: the
  // heads of the first five columns stay whole, the last column has the rest.
  int needs[6], peakNeeds[6];
  for (int i = 0; i < 6; ++i) needs[i] = peakNeeds[i] = ListTextWidth(list, kHeads[i]) + kCellPadding;
  const int rows = m_resultsPresent ? RowCount() : 0;
  for (int row = 0; row < rows; ++row) {
    int plot = 0, peak = 0;
    if (!RowAt(row, &plot, &peak)) continue;
    for (int i = 0; i < 6; ++i) {
      std::string text;
      // A plot row's path is measured in its shortest form, because CellText can shorten it that
      // far. Its other cells are measured as CellText gives them.
      if (peak < 0 && i == 1) {
        const OVERLAY_SLOT* slot = Slot(plot);
        if (slot && slot->workFile && m_results[plot] && m_peakCount[plot] > 0)
          text = ShortestPathForm(slot->workFile->displayName);
      } else {
        text = CellText(row, i);
      }
      if (text.empty()) continue;
      const int need = ListTextWidth(list, text.c_str()) + kCellPadding;
      needs[i] = std::max(needs[i], need);
      // The second set of needs leaves out the plot rows' own texts, except column 0's "Plot n".
      // When the first set does not fit, only the plot rows' texts are cut.
      if (peak >= 0 || i == 0) peakNeeds[i] = std::max(peakNeeds[i], need);
    }
  }
  int widths[6];
  const int total = static_cast<int>(r.right);
  // When even the peak rows' texts cannot fit, the first five columns keep at least their heads.
  // The last column takes what remains, but never less than u.
  if (!kelt::quickint::FitColumns(shares, needs, 6, total, widths) &&
      !kelt::quickint::FitColumns(shares, peakNeeds, 6, total, widths)) {
    int used = 0;
    for (int i = 0; i < 5; ++i) {
      widths[i] = std::max(shares[i], ListTextWidth(list, kHeads[i]) + kCellPadding);
      used += widths[i];
    }
    widths[5] = std::max(u, total - used);
  }
  for (int i = 0; i < 6; ++i) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = LVCFMT_LEFT;
    col.cx = widths[i];
    col.pszText = const_cast<char*>(kHeads[i]);
    col.iSubItem = i;
    ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&col));
  }
}

void CQuickIntegrationDlg::FillFileParamsList() {
  HWND box = ::GetDlgItem(m_hWnd, QI_FILE_PARAMS);
  if (!box) return;
  ::SendMessageA(box, LB_RESETCONTENT, 0, 0);
  auto add = [&](const std::string& line) { ::SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())); };
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    const OVERLAY_SLOT* s = Slot(i);
    if (!m_chosen[i] || !s || !s->workFile) continue;
    const STRUCT_WORK_FILE* wf = s->workFile;
    // A slot whose global parameters cannot be opened or read adds no lines. The table is freed
    // before the read result is checked, so it is released on both paths.
    HDHTABLE t = DF_MSOpenGlobalParams(wf->filePath, wf->fileType, wf->module, "1");
    if (!t) continue;
    STRUCT_DH_GLOBAL_PARAMS g{};
    const bool ok = DF_MSReadGlobalParams(t, &g) != 0;
    FreeDHRecordSet(t);
    if (!ok) continue;
    char line[400];
    std::snprintf(line, sizeof line, "**** Plot %d,  %s", i + 1, wf->filePath);
    add(line);
    add("Peak Width:  " + kelt::numbers::FormatPlainNumber("%.1f", g.peakWidthTenths / 10.0) + " second");
    std::snprintf(line, sizeof line, "Slope Sensitivity:  %d (SN)", g.slopeSensitivity);
    add(line);
    std::snprintf(line, sizeof line, "Tangent:  %d%%", g.tangentPercent);
    add(line);
    std::snprintf(line, sizeof line, "Peak Size Reject:  %lu counts",
                  static_cast<unsigned long>(std::max(0.0f, g.peakSizeReject)));
    add(line);
    // The smoothing width is a half-width. For example, half-width 3 is reported as a 7-point
    // smooth.
    const int points = 2 * g.smoothingHalfWidth + 1;
    if (g.smoothingKind == 1)
      std::snprintf(line, sizeof line, "Smoothing:  Mean %d Point Smooth", points);
    else if (g.smoothingKind == 2)
      std::snprintf(line, sizeof line, "Smoothing:  Savitsky Golay %d Point Smooth", points);
    else
      std::snprintf(line, sizeof line, "Smoothing:  None");
    add(line);
    if (g.spikeFactor > 0)
      std::snprintf(line, sizeof line, "Spike Threshold Factor:  %d", static_cast<int>(g.spikeFactor));
    else
      std::snprintf(line, sizeof line, "Spike Threshold Factor:  None");
    add(line);
    add(g.noiseKind == 0 ? "Noise:  RMS" : "Noise:  Peak to Peak");
    // A blank line separates one plot's block from the next.
    add("   ");
  }
  // A horizontal extent of twice the client width lets long paths be scrolled into view.
  RECT r{};
  ::GetClientRect(box, &r);
  ::SendMessageA(box, LB_SETHORIZONTALEXTENT, 2 * r.right, 0);
}

void CQuickIntegrationDlg::FillParamControls() {
  char text[40];
  ::SetDlgItemTextA(m_hWnd, QI_WIDTH, FormatFieldDouble(FieldFormat(1), m_params.peakWidthTenths / 10.0).c_str());
  ::SetDlgItemInt(m_hWnd, QI_SLOPE, m_params.slopeSensitivity, FALSE);
  ::SetDlgItemInt(m_hWnd, QI_TANGENT, m_params.tangentPercent, FALSE);
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(m_params.peakSizeReject));
  ::SetDlgItemTextA(m_hWnd, QI_REJECT, text);
  ::SendDlgItemMessageA(m_hWnd, QI_WIDTH, EM_LIMITTEXT, 6, 0);
  ::SendDlgItemMessageA(m_hWnd, QI_SLOPE, EM_LIMITTEXT, 3, 0);
  ::SendDlgItemMessageA(m_hWnd, QI_TANGENT, EM_LIMITTEXT, 3, 0);
  ::SendDlgItemMessageA(m_hWnd, QI_REJECT, EM_LIMITTEXT, 11, 0);
  ::CheckDlgButton(m_hWnd, QI_LOCK_WIDTH, m_params.lockPeakWidth ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, QI_USE_RMS, m_useRms ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, QI_SHOW_LABELS, m_params.showAreaLabels ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, QI_LOCAL, m_params.useLocal ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, QI_DATA_FILE, m_params.useLocal ? BST_UNCHECKED : BST_CHECKED);
  // The four fields and two checkboxes are enabled only when Local parameters are chosen.
  const BOOL local = m_params.useLocal ? TRUE : FALSE;
  for (int id : {QI_WIDTH, QI_SLOPE, QI_TANGENT, QI_REJECT, QI_USE_RMS, QI_LOCK_WIDTH})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), local);
}

// Rows list each chosen plot's own row, then that plot's peaks. For example, plot 0 with two peaks
// and chosen plot 2 with no results gives row 0 = plot 0, rows 1–2 = peaks 0–1 of plot 0, row 3 =
// plot 2. A row past the end gives false.
bool CQuickIntegrationDlg::RowAt(int row, int* plot, int* peak) const {
  if (row < 0) return false;
  int at = 0;
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    if (!m_chosen[i]) continue;
    if (row == at) {
      *plot = i;
      *peak = -1;
      return true;
    }
    ++at;
    const int n = m_results[i] ? m_peakCount[i] : 0;
    if (row < at + n) {
      *plot = i;
      *peak = row - at;
      return true;
    }
    at += n;
  }
  return false;
}

std::string CQuickIntegrationDlg::CellText(int row, int column) const {
  if (!m_resultsPresent) return {};
  int plot = 0, peak = 0;
  if (!RowAt(row, &plot, &peak)) return {};
  char text[260] = {};
  const STRUCT_QUICK_INT_PEAK* block = m_results[plot];
  // A plot row fills columns 1 to 5 only when its plot has peaks. Otherwise only "Plot n" shows.
  const bool hasPeaks = block && m_peakCount[plot] > 0;
  if (peak < 0) {
    if (column == 0) {
      std::snprintf(text, sizeof text, "Plot %d", plot + 1);
      return text;
    }
    if (!hasPeaks) return {};
    const OVERLAY_SLOT* s = Slot(plot);
    switch (column) {
      case 1: {
        // The path is cut to its column from the middle, so the file's name stays readable.
        if (!s || !s->workFile) return "";
        HWND list = ::GetDlgItem(m_hWnd, QI_LIST);
        // The room is the column width less 12, so the path is shortened to what fits now rather
        // than to what MakeColumns measured.
        const int room = list ? static_cast<int>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0)) - 12 : 0;
        return room > 0 ? ShortenListText(list, s->workFile->displayName, room) : std::string(s->workFile->displayName);
      }
      case 2:
        // A block integrated with local parameters is marked "None on Data File" when the dialog
        // is now set to data-file parameters.
        if (block[0].localParams && !m_params.useLocal) return " Local (None on Data File) Parameters";
        return block[0].localParams ? " Local Parameters" : " Data File Parameters";
      case 4:
        return block[0].rmsNoise ? "RMS Noise" : "Peak-to-Peak Noise";
      default:
        return {};
    }
  }
  const STRUCT_QUICK_INT_PEAK& p = block[peak];
  switch (column) {
    case 0: std::snprintf(text, sizeof text, "%d.", p.peakNumber); break;
    // Times and percentages in the user's number format, as the areas are.
    case 1:
      std::snprintf(text, sizeof text, "%s", kelt::numbers::FormatNumber("%.3f", p.apexTime).c_str());
      break;
    case 2: KELT_FormatAreaOrHeight(0, p.area, text); break;
    case 3:
      // The percentage is the peak's share of its plot's summed area. For example, 250 of 1000
      // shows 25.000. When the total is zero the cell is left empty.
      if (m_totalArea[plot] != 0) {
        std::snprintf(text, sizeof text, "%s", kelt::numbers::FormatNumber("%.3f", p.area / m_totalArea[plot] * 100.0).c_str());
      }
      break;
    case 4: std::snprintf(text, sizeof text, "%s", p.snText); break;
    case 5: std::snprintf(text, sizeof text, "%s", p.scanDescription); break;
    default: break;
  }
  return text;
}

// The list is an owner-data list: LVM_SETITEMCOUNT sets its row count, and every cell's text is
// asked for through LVN_GETDISPINFO, which WindowProc answers from CellText.
void CQuickIntegrationDlg::SetListCount() {
  // The columns follow what the list now holds.
  MakeColumns();
  ::SendDlgItemMessageA(m_hWnd, QI_LIST, LVM_SETITEMCOUNT, m_resultsPresent ? RowCount() : 0, 0);
  ::InvalidateRect(::GetDlgItem(m_hWnd, QI_LIST), nullptr, TRUE);
}

void CQuickIntegrationDlg::FreeResults() {
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    if (m_results[i]) FreeBlock(m_results[i]);
    m_results[i] = nullptr;
    m_peakCount[i] = 0;
    m_totalArea[i] = 0;
  }
  m_totalPeaks = 0;
}

void CQuickIntegrationDlg::Integrate() {
  if (!m_hWnd || !m_overlay) return;
  ::SendDlgItemMessageA(m_hWnd, QI_LIST, LVM_SETITEMCOUNT, 0, 0);
  FreeResults();
  int withoutPeaks = 0;
  QUICK_INT_RUN_PARAMS run;
  run.widthTenths = m_params.peakWidthTenths;
  run.slope = m_params.slopeSensitivity;
  run.tangent = m_params.tangentPercent;
  run.reject = m_params.peakSizeReject;
  run.lock = m_params.lockPeakWidth;
  run.useRms = m_useRms;
  run.showLabels = m_params.showAreaLabels;
  run.useLocal = m_params.useLocal;
  m_lastHadRange = 0;
  // Every plot's scan functions before any is integrated: a plot measured
  // without the functions it has would pass for a file without any.
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    OVERLAY_SLOT& s = m_overlay->slots[i];
    if (!m_chosen[i] || !s.workFile || !s.trace) continue;
    // If any plot's scan functions fail to read, the run stops before any plot is integrated.
    // Results are marked absent and the list is emptied.
    if (FillSlotScanFunInfo(s) == SCAN_FUN_INFO_FAILED) {
      m_resultsPresent = 0;
      SetListCount();
      UpdateButtons();
      ShowTimedMessage(m_hWnd, "The plot's scan functions could not be read: nothing was integrated.", 2000);
      return;
    }
  }
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    OVERLAY_SLOT& s = m_overlay->slots[i];
    if (!m_chosen[i] || !s.workFile || !s.trace) continue;
    // The first argument is true only when the dialog serves a single plot.
    CQuickIntegrator q(m_plotIndex < QUICK_INTEGRATION_ALL_PLOTS, m_control, static_cast<short>(i), m_timeRange);
    q.SetUp(m_overlay, s.trace, s.displayFileName[0] ? s.displayFileName : nullptr, m_filterFlag, m_filtering,
            s.scanFunInfo, s.scanFunInfoCount, s.scanFunArray);
    int16_t count = 0, none = 0;
    STRUCT_QUICK_INT_PEAK* block = q.Run(run, &count, &none);
    // Null without "none" is a run that failed (a read, the engine): the
    // plot's peaks are not known, never "no peaks".
    if (!block && !none) {
      ClearResults();
      SetListCount();
      ShowTimedMessage(m_hWnd, "A plot could not be integrated: no results were kept.", 2000);
      return;
    }
    // A plot counts as without peaks when the run flags none, or returns no block.
    if (none || !block) ++withoutPeaks;
    if (block) {
      m_results[i] = block;
      m_peakCount[i] = count;
      for (int k = 0; k < count; ++k) {
        // Peaks are numbered from 1 within each plot and stamped with their slot. Their areas are
        // summed into the plot's total, which column 3's percentages divide by.
        block[k].peakNumber = static_cast<int16_t>(k + 1);
        block[k].plotIndex = static_cast<int16_t>(i);
        m_totalArea[i] += block[k].area;
      }
      m_totalPeaks = static_cast<int16_t>(m_totalPeaks + count);
    }
    // Only the last plot that reports a range leaves its start and end here.
    if (q.HasRange()) {
      m_lastHadRange = 1;
      m_lastStart = q.RangeStart();
      m_lastEnd = q.RangeEnd();
    }
  }
  // The parameters of this run are recorded, and the changed flag is cleared, so UpdateButtons
  // moves to state 2 and enables output by peak count.
  m_last = m_params;
  m_resultsPresent = 1;
  m_paramsChanged = 0;
  SetListCount();
  UpdateButtons();
  // The "no peaks" message appears only in all-plots mode. In single-plot mode, an empty result
  // shows just the plot row.
  if (m_plotIndex >= QUICK_INTEGRATION_ALL_PLOTS && withoutPeaks > 0) {
    char text[80];
    if (withoutPeaks == 1)
      std::snprintf(text, sizeof text, "No peaks found for one plot.");
    else
      std::snprintf(text, sizeof text, "No peaks found for %d plots.", withoutPeaks);
    ShowTimedMessage(m_hWnd, text, 2000);
  }
}

void CQuickIntegrationDlg::ClearResults() {
  // Area labels are removed for the one plot, or for every slot in all-plots mode. The control is
  // repainted unless a print job is open.
  CLabelManager* labels = m_control ? m_control->m_pLabels : nullptr;
  if (labels) {
    if (m_plotIndex < QUICK_INTEGRATION_ALL_PLOTS)
      labels->DeleteSomeLabelsForPlot(m_plotIndex, LABEL_TYPE_AREA);
    else
      for (short i = 0; i < OVERLAY_SLOTS; ++i) labels->DeleteSomeLabelsForPlot(i, LABEL_TYPE_AREA);
  }
  if (m_control && m_control->GetSafeHwnd() && !m_control->m_printJobOpen) m_control->Invalidate(FALSE);
  ::SendDlgItemMessageA(m_hWnd, QI_LIST, LVM_SETITEMCOUNT, 0, 0);
  FreeResults();
  m_resultsPresent = 0;
  m_paramsChanged = 0;
  UpdateButtons();
}

void CQuickIntegrationDlg::DeleteResults() {
  HWND list = ::GetDlgItem(m_hWnd, QI_LIST);
  const int rows = RowCount();
  // The method does nothing unless the list's row count equals RowCount, that is, unless the list
  // still shows the current results.
  if (!list || ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != rows) return;
  // Holds two bytes per row plus spare room: one selection flag per row, copied before the list is
  // emptied.
  auto* marks = static_cast<int16_t*>(AllocBlock(static_cast<uint32_t>(2 * rows + 10)));
  if (!marks) return;
  for (int r = 0; r < rows; ++r)
    marks[r] = (::SendMessageA(list, LVM_GETITEMSTATE, r, LVIS_SELECTED) & LVIS_SELECTED) ? 1 : 0;
  ::SendMessageA(list, LVM_SETITEMCOUNT, 0, 0);
  bool removed = false, labelGone = false;
  CLabelManager* labels = m_control ? m_control->m_pLabels : nullptr;
  // Rows are walked from the bottom. Removing a peak shifts only the rows below it, so the rows
  // still to visit keep the row numbers RowAt gives them. Plot rows are skipped.
  for (int r = rows - 1; r >= 0; --r) {
    int plot = 0, peak = 0;
    if (!marks[r] || !RowAt(r, &plot, &peak) || peak < 0) continue;
    STRUCT_QUICK_INT_PEAK* block = m_results[plot];
    if (labels && labels->DeleteLabelForPlotAtTime(static_cast<short>(plot), LABEL_TYPE_AREA, block[peak].apexTime))
      labelGone = true;
    // The block is not shrunk. The later peaks move down one place: deleting peak 1 of five moves
    // three entries.
    std::memmove(&block[peak], &block[peak + 1], sizeof(STRUCT_QUICK_INT_PEAK) * (m_peakCount[plot] - peak - 1));
    --m_peakCount[plot];
    --m_totalPeaks;
    removed = true;
  }
  FreeBlock(marks);
  if (removed) {
    // Results count as absent once no peak remains in any plot.
    if (m_totalPeaks == 0) m_resultsPresent = 0;
    UpdateButtons();
    if (labelGone && m_control && m_control->GetSafeHwnd() && !m_control->m_printJobOpen) m_control->Invalidate(FALSE);
  }
  ::SendMessageA(list, LVM_SETITEMCOUNT, m_resultsPresent ? RowCount() : 0, 0);
}

// State 1 means no results, 2 means results match the parameters, and 3 means the parameters
// changed since the run. In state 3 the output buttons keep whatever enables they had.
void CQuickIntegrationDlg::UpdateButtons() {
  auto enable = [&](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on ? TRUE : FALSE); };
  enable(QI_CLEAR, m_resultsPresent != 0);
  if (!m_resultsPresent) {
    m_buttonState = 1;
    for (int id : {QI_PRINT, QI_EXPORT, QI_APPEND, QI_DELETE}) enable(id, false);
  } else if (!m_paramsChanged) {
    m_buttonState = 2;
    for (int id : {QI_PRINT, QI_EXPORT, QI_APPEND}) enable(id, m_totalPeaks > 0);
    HWND list = ::GetDlgItem(m_hWnd, QI_LIST);
    bool del = false;
    // In all-plots mode, Delete needs at least one selected peak row. In single-plot mode, any
    // selected row enables it while peaks remain.
    if (m_plotIndex >= QUICK_INTEGRATION_ALL_PLOTS) {
      for (int r = 0; r < RowCount() && !del; ++r) {
        int plot = 0, peak = 0;
        del = (::SendMessageA(list, LVM_GETITEMSTATE, r, LVIS_SELECTED) & LVIS_SELECTED) && RowAt(r, &plot, &peak) &&
              peak >= 0;
      }
    } else {
      del = m_totalPeaks > 0 && ::SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
    }
    enable(QI_DELETE, del);
  } else {
    m_buttonState = 3;
  }
  // Short captions when the buttons have become narrower than drawn.
  const int probe = m_panelHidden ? 2 : 25;  // Export, else Save Parameters
  RECT now{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, kLayoutIds[probe]), &now);
  const bool narrow = now.right - now.left < m_templateRects[probe].right - m_templateRects[probe].left;
  ::SetDlgItemTextA(m_hWnd, QI_EXPORT, narrow ? "&Export" : "&Export Results");
  ::SetDlgItemTextA(m_hWnd, QI_APPEND, narrow ? "&Append" : "&Append Results");
  ::SetDlgItemTextA(m_hWnd, QI_PRINT, narrow ? "P&rint" : "P&rint Results");
  ::SetDlgItemTextA(m_hWnd, QI_SAVE_PARAMS, narrow ? "&Save" : "&Save Parameters");
  ::SetDlgItemTextA(m_hWnd, QI_LOAD_PARAMS, narrow ? "&Load" : "&Load Parameters");
  ::SetDlgItemTextA(m_hWnd, QI_CLEAR, narrow ? "&Clear" : "&Clear Results");
  ::SetDlgItemTextA(m_hWnd, QI_DELETE, narrow ? "&Delete" : "&Delete Results");
  if (narrow)
    ::SetDlgItemTextA(m_hWnd, QI_EDIT_PARAMS, m_panelHidden ? ">>" : "<<");
  else
    ::SetDlgItemTextA(m_hWnd, QI_EDIT_PARAMS, m_panelHidden ? "Edit &Parameters >>" : "Hide &Parameters <<");
}

void CQuickIntegrationDlg::LayOutHidden() {
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  RECT b{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, QI_PRINT), &b);
  // Example: a 500×300 client with 23-pixel buttons and a 20-pixel grip. The list gets 492×218,
  // and the buttons (492−16−20)/3 = 152 wide, at x 4, 160 and 316. Nothing is repainted here;
  // TogglePanel invalidates the window afterwards.
  const int bh = b.bottom - b.top;
  RECT g{};
  ::GetWindowRect(::GetDlgItem(m_hWnd, QI_GRIP), &g);
  const int grip = g.bottom - g.top;
  const int listW = c.right - 8, listH = std::max(10, static_cast<int>(c.bottom) - 2 * bh - 16 - grip);
  ::MoveWindow(::GetDlgItem(m_hWnd, QI_LIST), 4, 4, listW, listH, FALSE);
  const int w = (listW - 16 - grip) / 3;
  const int rows[2][3] = {{QI_PRINT, QI_EXPORT, QI_APPEND}, {QI_DELETE, QI_EDIT_PARAMS, QI_EXIT}};
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 3; ++k)
      ::MoveWindow(::GetDlgItem(m_hWnd, rows[r][k]), 4 + k * (w + 4), 4 + listH + 4 + r * (bh + 4), w, bh, FALSE);
  ::MoveWindow(::GetDlgItem(m_hWnd, QI_GRIP), 0, c.bottom - grip, c.right, grip, FALSE);
}

void CQuickIntegrationDlg::TogglePanel() {
  m_panelHidden = m_panelHidden ? 0 : 1;
  // m_sizing makes OnSized ignore the WM_SIZE that SetWindowPos sends, because this method lays
  // the controls out itself.
  m_sizing = true;
  RECT w{};
  ::GetWindowRect(m_hWnd, &w);
  const int caption = GetSystemMetrics(SM_CYCAPTION), frame = GetSystemMetrics(SM_CYDLGFRAME);
  if (m_panelHidden) {
    // The panel's controls are shrunk to nothing and the group captions are emptied. The window's
    // height becomes the group's top plus the frame, so the client ends where the panel began.
    for (int i = kFirstPanelControl; i < 30; ++i) ::MoveWindow(::GetDlgItem(m_hWnd, kLayoutIds[i]), 0, 0, 0, 0, FALSE);
    ::SetDlgItemTextA(m_hWnd, QI_FILE_GROUP, "");
    ::SetDlgItemTextA(m_hWnd, QI_LOCAL_GROUP, "");
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    const int border = (w.bottom - w.top) - c.bottom;
    const int height = m_groupTop + border;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, w.right - w.left, height, SWP_NOMOVE | SWP_NOZORDER);
    (void)caption;
    (void)frame;
    LayOutHidden();
  } else {
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    const int border = (w.bottom - w.top) - c.bottom;
    // The window grows by the panel's height and is kept on screen. For example, with 1000 pixels
    // of room, top 700 and height 500, the window moves up to top 500, but never above one caption
    // height. The height is cut when even that is too tall.
    int height = c.bottom + m_panelHeight + border;
    const int screen = GetSystemMetrics(SM_CYMAXIMIZED) - 2 * caption;
    int top = w.top;
    if (top + height > screen) {
      top = std::max(caption, screen - height);
      if (top + height > screen) height = screen - top;
    }
    ::SetWindowPos(m_hWnd, nullptr, w.left, top, w.right - w.left, height, SWP_NOZORDER);
    ::GetClientRect(m_hWnd, &c);
    // Controls keep their opening x positions and widths, scaled by how much the client has
    // widened since opening. Each control's top sits as far above the new client bottom as its
    // recorded top sat above the bottom before this toggle.
    const double scale = m_openClientWidth ? static_cast<double>(c.right) / m_openClientWidth : 1.0;
    const int bottomBefore = m_templateRects[29].bottom + (m_lastClient.bottom - m_templateRects[29].bottom);
    RECT printRect{};
    for (int i = 1; i < 30; ++i) {
      const RECT& t = m_templateRects[i];
      const int x = static_cast<int>(t.left * scale), cx = static_cast<int>((t.right - t.left) * scale);
      const int y = c.bottom - (bottomBefore - t.top);
      ::MoveWindow(::GetDlgItem(m_hWnd, kLayoutIds[i]), x, y, cx, t.bottom - t.top, FALSE);
      if (i == 1) printRect = {x, y, x + cx, y + (t.bottom - t.top)};
    }
    // The list keeps its recorded top and stretches down to 4 pixels above the Print button, but
    // is never less than 10 high.
    const RECT& l = m_templateRects[0];
    ::MoveWindow(::GetDlgItem(m_hWnd, QI_LIST), static_cast<int>(l.left * scale), l.top,
                 static_cast<int>((l.right - l.left) * scale), std::max(10, static_cast<int>(printRect.top - 4 - l.top)),
                 FALSE);
    ::SetDlgItemTextA(m_hWnd, QI_FILE_GROUP, "Data File Parameters");
    ::SetDlgItemTextA(m_hWnd, QI_LOCAL_GROUP, "Local Parameters");
  }
  ::GetClientRect(m_hWnd, &m_lastClient);
  m_sizing = false;
  MakeColumns();
  UpdateButtons();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CQuickIntegrationDlg::OnSized() {
  // Resizes are ignored before OnInitDialog finishes and during this dialog's own sizing, which
  // also keeps the minimum-size SetWindowPos below from re-entering.
  if (!m_initialised || m_sizing) return;
  RECT w{}, c{};
  ::GetWindowRect(m_hWnd, &w);
  ::GetClientRect(m_hWnd, &c);
  const int minHeight = m_panelHidden ? m_minHeightHidden : m_minHeightShown;
  if (w.right - w.left < m_minWidth || w.bottom - w.top < minHeight) {
    m_sizing = true;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, std::max(static_cast<int>(w.right - w.left), m_minWidth),
                   std::max(static_cast<int>(w.bottom - w.top), minHeight), SWP_NOMOVE | SWP_NOZORDER);
    m_sizing = false;
    ::GetWindowRect(m_hWnd, &w);
    ::GetClientRect(m_hWnd, &c);
  }
  KELT_LAYOUT_RULE rules[30];
  for (int i = 0; i < 30; ++i) rules[i] = LayoutRule(i);
  KELT_SizeDialog(this, rules, m_panelHidden ? kHiddenRules : 30, m_lastClient, w, c);
  // The client rectangle is kept, so the next resize is computed from this one.
  m_lastClient = c;
  MakeColumns();
  UpdateButtons();
}

void CQuickIntegrationDlg::OnSaveParams() {
  kelt::quickint::WriteParams(QUICK_INT_PARAMS_SECTION, m_moduleId, m_params, &m_storedParams);
}

void CQuickIntegrationDlg::OnLoadParams() {
  // Area labels, local parameters and open-and-integrate are cleared before the read, so they stay
  // cleared unless the stored record sets them. The results are then marked stale.
  m_params.showAreaLabels = 0;
  m_openAndIntegrate = 0;
  m_params.useLocal = 0;
  STRUCT_QUICK_INT_PARAMS r = m_params;
  kelt::quickint::SetDefaultParams(m_moduleId, &r.peakWidthTenths, &r.slopeSensitivity, &r.tangentPercent,
                                   &r.peakSizeReject, &r.lockPeakWidth);
  kelt::quickint::ReadParams(QUICK_INT_PARAMS_SECTION, m_moduleId, &r, &m_storedParams);
  m_params = r;
  m_paramsChanged = 1;
  FillParamControls();
  UpdateButtons();
}

void CQuickIntegrationDlg::OnCheckBox(int id) {
  const int16_t on = ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED ? 1 : 0;
  if (id == QI_LOCK_WIDTH) m_params.lockPeakWidth = on;
  else if (id == QI_USE_RMS) m_useRms = on;
  else m_params.showAreaLabels = on;
  m_paramsChanged = 1;
  UpdateButtons();
}

void CQuickIntegrationDlg::OnDataFileOrLocal(int id) {
  m_params.useLocal = id == QI_LOCAL ? 1 : 0;
  FillParamControls();
}

void CQuickIntegrationDlg::OnKillField(int id) {
  bool changed = false;
  if (id == QI_WIDTH) {
    double seconds = m_params.peakWidthTenths / 10.0;
    // The width is accepted in the range 0.5 to 256 seconds and kept as tenths. The field is
    // rewritten even when input is rejected, so it always shows the kept value.
    if (HandleKillEditDouble(this, QI_WIDTH, "Peak Width (seconds)", FieldFormat(1), 0.5, 256.0, &seconds)) {
      const uint16_t tenths = kelt::quickint::TenthsFromSeconds(seconds);
      changed = tenths != m_params.peakWidthTenths;
      m_params.peakWidthTenths = tenths;
    }
    // The field shows the tenths kept, not the finer number typed.
    ::SetDlgItemTextA(m_hWnd, QI_WIDTH, FormatFieldDouble(FieldFormat(1), m_params.peakWidthTenths / 10.0).c_str());
  } else if (id == QI_SLOPE || id == QI_TANGENT) {
    uint16_t& field = id == QI_SLOPE ? m_params.slopeSensitivity : m_params.tangentPercent;
    int16_t v = static_cast<int16_t>(field);
    // Slope is accepted from 1 to 256 and tangent from 0 to 100. A value equal to the current one
    // does not mark the results stale, so tabbing through the fields changes nothing.
    if (HandleKillEditShort(this, static_cast<uint16_t>(id), id == QI_SLOPE ? "Slope Sensitivity (SN)" : "Tangent %",
                            id == QI_SLOPE ? 1 : 0, id == QI_SLOPE ? 256 : 100, &v)) {
      changed = static_cast<uint16_t>(v) != field;
      field = static_cast<uint16_t>(v);
    }
  } else if (id == QI_REJECT) {
    uint32_t v = static_cast<uint32_t>(m_params.peakSizeReject);
    if (HandleKillEditDWORD(this, QI_REJECT, "Peak Size Reject (counts)", 0, 2000000000u, &v)) {
      changed = static_cast<double>(v) != m_params.peakSizeReject;
      m_params.peakSizeReject = v;
    }
  }
  if (changed) {
    m_paramsChanged = 1;
    UpdateButtons();
  }
}

void CQuickIntegrationDlg::OnHelpButton() { m_help.ShowTopic(); }

void CQuickIntegrationDlg::OnOK() {
  CWnd* focus = CWnd::GetFocus();
  HWND f = focus ? focus->GetSafeHwnd() : nullptr;
  // Enter on the Exit button closes the dialog. Any other Enter moves to the next tab stop and
  // selects the contents of a parameter field, so Enter never closes the dialog from a field.
  if (f && ::GetDlgCtrlID(f) == QI_EXIT) {
    OnCancel();
    return;
  }
  HWND next = ::GetNextDlgTabItem(m_hWnd, f, FALSE);
  if (!next) return;
  ::SetFocus(next);
  const int id = ::GetDlgCtrlID(next);
  if (id == QI_WIDTH || id == QI_SLOPE || id == QI_TANGENT || id == QI_REJECT)
    ::SendMessageA(next, EM_SETSEL, 0, -1);
}

// The dialog is modeless, so it is destroyed rather than ended. WM_DESTROY frees its blocks, and
// PostNcDestroy deletes the object.
void CQuickIntegrationDlg::OnCancel() { DestroyWindow(); }

LRESULT CQuickIntegrationDlg::OnRemapPlots(WPARAM, LPARAM lParam) {
  // Only a single-plot dialog follows a remap. Entry i of the array is the earlier index of the
  // plot now in slot i. For example, with before[5] == 2, the dialog moves from slot 2 to slot 5
  // and takes its results, chosen flag and total along.
  if (!lParam || m_plotIndex >= QUICK_INTEGRATION_ALL_PLOTS) return 0;
  const auto* before = reinterpret_cast<const int16_t*>(lParam);
  for (int i = 0; i < OVERLAY_SLOTS; ++i)
    if (before[i] == m_plotIndex) {
      const short old = m_plotIndex;
      m_plotIndex = static_cast<short>(i);
      if (old != i) {
        std::swap(m_results[old], m_results[i]);
        std::swap(m_peakCount[old], m_peakCount[i]);
        std::swap(m_chosen[old], m_chosen[i]);
        std::swap(m_totalArea[old], m_totalArea[i]);
        for (int k = 0; m_results[i] && k < m_peakCount[i]; ++k) m_results[i][k].plotIndex = static_cast<int16_t>(i);
      }
      break;
    }
  return 0;
}

LRESULT CQuickIntegrationDlg::OnExchangePlots(WPARAM wParam, LPARAM lParam) {
  // Both plot numbers come from the low 16 bits, read as signed, so a negative value is rejected
  // by the range test.
  const auto a = static_cast<int>(static_cast<int16_t>(wParam)), b = static_cast<int>(static_cast<int16_t>(lParam));
  if (a < 0 || b < 0 || a >= OVERLAY_SLOTS || b >= OVERLAY_SLOTS) return 0;  // no such plots
  std::swap(m_results[a], m_results[b]);
  std::swap(m_peakCount[a], m_peakCount[b]);
  std::swap(m_chosen[a], m_chosen[b]);
  std::swap(m_totalArea[a], m_totalArea[b]);
  if (m_results[a] && m_peakCount[a] > 0) m_results[a][0].plotIndex = static_cast<int16_t>(a);
  if (m_results[b] && m_peakCount[b] > 0) m_results[b][0].plotIndex = static_cast<int16_t>(b);
  SetListCount();
  return 0;
}

LRESULT CQuickIntegrationDlg::OnRefresh(WPARAM, LPARAM) {
  // In all-plots mode a refresh integrates again, because the set of plots may have changed. A
  // single plot only refreshes its title.
  if (m_plotIndex >= QUICK_INTEGRATION_ALL_PLOTS)
    Integrate();
  else
    SetTitle();
  return 0;
}

LRESULT CQuickIntegrationDlg::OnSetParams(WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  // The record is laid out as a 2-byte filter flag, then the filtering array, then the noise
  // array, with nothing between them. The new values are integrated at once.
  const auto* bytes = reinterpret_cast<const uint8_t*>(lParam);
  std::memcpy(&m_filterFlag, bytes, 2);
  std::memcpy(m_filtering, bytes + 2, sizeof m_filtering);
  std::memcpy(m_noise, bytes + 2 + sizeof m_filtering, sizeof m_noise);
  Integrate();
  return 0;
}

LRESULT CQuickIntegrationDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr && hdr->idFrom == QI_LIST) {
        if (hdr->code == LVN_GETDISPINFOA) {
          auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
          // The text is written only when the list asks for text and gives a buffer. snprintf
          // truncates it to the buffer's size.
          if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
            const std::string text = CellText(info->item.iItem, info->item.iSubItem);
            std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%s", text.c_str());
          }
          return 0;
        }
        // A selection change can enable or disable Delete.
        if (hdr->code == LVN_ITEMCHANGED) UpdateButtons();
      }
      break;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == KELT_WHATS_THIS_COMMAND && m_help.Handle(this, msg, wParam, lParam, false)) return 0;
      if (code == EN_KILLFOCUS && (id == QI_WIDTH || id == QI_SLOPE || id == QI_TANGENT || id == QI_REJECT)) {
        OnKillField(id);
        return 0;
      }
      if (code == BN_CLICKED && (id == QI_LOCK_WIDTH || id == QI_USE_RMS || id == QI_SHOW_LABELS)) {
        OnCheckBox(id);
        return 0;
      }
      if (code == BN_CLICKED && (id == QI_DATA_FILE || id == QI_LOCAL)) {
        OnDataFileOrLocal(id);
        return 0;
      }
      break;
    }
    case WM_SIZE: {
      // The default handler runs first, so OnSized reads the new window and client sizes.
      const LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
      OnSized();
      return r;
    }
    case WM_CONTEXTMENU:
      if (m_help.Handle(this, msg, wParam, lParam, false)) return 0;
      break;
    case WM_DESTROY: {
      FreeResults();
      if (m_text) FreeBlock(m_text);
      m_text = nullptr;
      if (m_listFont) DeleteObject(m_listFont);
      m_listFont = nullptr;
      // The opener is told the plot index, through the message it named, only while it is still a
      // window.
      if (m_closeMessage && m_opener && ::IsWindow(m_opener))
        ::SendMessageA(m_opener, m_closeMessage, static_cast<WPARAM>(m_plotIndex), 0);
      break;
    }
    default:
      break;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

// The object lives exactly as long as its window. After DestroyWindow, a pointer to it no longer
// refers to a live object.
void CQuickIntegrationDlg::PostNcDestroy() { delete this; }
