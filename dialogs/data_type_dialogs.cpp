// The data-type and channel-formula dialogs.
#include "dialogs/data_type_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/ion_formula_status.h"
#include "common/library_state.h"
#include "common/mass_lists.h"
#include "common/usable_numbers.h"
#include "common/work_file_facts.h"
#include "dialogs/ion_formula_dialog.h"
#include "dialogs/ion_ranges.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

using win::resources::DialogItem;
using win::resources::DialogTemplate;

constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON;

const char* const kBasicLabels[4] = {"RIC", "Ion Formula", "Intensity of Base Peak", "Base Peak Ion"};

// Builds the "Select Data Type" template once per module: when FindDialog already finds it,
// nothing is rebuilt. The four fixed types are stacked at y = 6, 17, 28 and 39. The twenty
// extra-type radios sit in four columns of five, so k = 7 lands at x = 12 + 55 = 67, y = 61 + 22 =
// 83.
void AddDataTypeTemplate() {
  const HMODULE module = kelt::lib::ModuleHandle();
  if (win::resources::FindDialog(module, DATA_TYPE_DIALOG_ID)) return;
  DialogTemplate t;
  t.caption = "Select Data Type";
  t.cx = 300;
  t.cy = 346;
  // The radio IDs run IDC_DT_FIRST_TYPE + 0 to + 23, so the offset from IDC_DT_FIRST_TYPE is the
  // data type code that OnCommand reads back from a click.
  for (int i = 0; i < 4; ++i)
    t.items.push_back({IDC_DT_FIRST_TYPE + i, "Button", kBasicLabels[i], kRadio, 0, 8, static_cast<short>(6 + 11 * i),
                       140, 10});
  t.items.push_back({-1, "Button", "Data File Types", WS_VISIBLE | BS_GROUPBOX, 0, 6, 50, 226, 68});
  for (int k = 0; k < 20; ++k)
    t.items.push_back({IDC_DT_FIRST_TYPE + 4 + k, "Button", "", kRadio, 0, static_cast<short>(12 + 55 * (k / 5)),
                       static_cast<short>(61 + 11 * (k % 5)), 53, 10});
  t.items.push_back({IDC_DT_RANGE_LINE, "Static", "", kText, 0, 8, 124, 220, 10});
  t.items.push_back({IDC_DT_FORMULA, "Edit", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 8, 136, 220,
                     13});
  t.items.push_back({IDC_DT_CANONICAL, "Static", "", kText, 0, 8, 153, 220, 10});
  t.items.push_back({IDC_DT_STATUS, "Static", "", kText, 0, 8, 164, 220, 10});
  t.items.push_back({IDC_DT_SHOW_FORMAT, "Button", "&Show Format and Examples",
                     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 178, 140, 12});
  t.items.push_back({IDC_SHOW_FORMAT_UNREAD, "Static", "", kText, 0, 152, 179, 140, 10});
  t.items.push_back({IDOK, "Button", "OK", kPush | BS_DEFPUSHBUTTON, 0, 238, 6, 54, 14});
  t.items.push_back({IDCANCEL, "Button", "Cancel", kPush, 0, 238, 24, 54, 14});
  t.items.push_back({KELT_HELP_BUTTON_ID, "Button", "&Help", kPush, 0, 238, 42, 54, 14});
  t.items.push_back({IDC_DT_FORMAT_GROUP, "Button", "Format and Examples", WS_VISIBLE | BS_GROUPBOX, 0, 6, 194, 288,
                     148});
  t.items.push_back({-1, "Static", "Specify an ion selection by combining one or more", kText, 0, 12, 206, 276, 10});
  t.items.push_back(
      {-1, "Static", "of the following items, with the '+' and '-' operators.", kText, 0, 12, 216, 276, 10});
  // The three tables hold one entry per example line. The first three lines span the full width;
  // after that, lines pair up on one row, a narrow left cell at x 12 and a wide right cell at x
  // 96.
  const short ys[ION_FORMULA_EXAMPLES] = {226, 236, 246, 260, 260, 270, 270, 280, 280, 290, 290, 300, 300};
  const short xs[ION_FORMULA_EXAMPLES] = {12, 12, 12, 12, 96, 12, 96, 12, 96, 12, 96, 12, 96};
  const short ws[ION_FORMULA_EXAMPLES] = {276, 276, 276, 82, 194, 82, 194, 82, 194, 82, 194, 82, 194};
  for (int i = 0; i < ION_FORMULA_EXAMPLES; ++i)
    t.items.push_back({IDC_DT_EXAMPLE_FIRST + i, "Static", "", kText, 0, xs[i], ys[i], ws[i], 10});
  win::resources::AddDialog(module, DATA_TYPE_DIALOG_ID, t);
}

// Builds the "Select Scan Channels" template once per module, in the same way as
// AddDataTypeTemplate.
void AddChanFormulaTemplate() {
  const HMODULE module = kelt::lib::ModuleHandle();
  if (win::resources::FindDialog(module, CHAN_FORMULA_DIALOG_ID)) return;
  DialogTemplate t;
  t.caption = "Select Scan Channels";
  t.cx = 300;
  t.cy = 262;
  t.items = {
      {IDC_CF_TITLE, "Static", "", kText, 0, 8, 6, 224, 10},
      {IDC_CF_COUNT, "Static", "", kText, 0, 8, 18, 224, 10},
      {IDC_CF_MERGED, "Button", "&Merged Scan Channels", kRadio, 0, 8, 34, 140, 10},
      {IDC_CF_SELECTED, "Button", "&Selected Scan Channels", kRadio, 0, 8, 46, 140, 10},
      {IDC_CF_FORMULA, "Edit", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 20, 60, 208, 13},
      {IDC_CF_CHANNELS, "Static", "", kText, 0, 20, 77, 208, 10},
      {IDC_CF_STATUS, "Static", "", kText, 0, 20, 88, 208, 10},
      {IDC_CF_SHOW_FORMAT, "Button", "&Show Format and Examples", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 102,
       140, 12},
      {IDC_SHOW_FORMAT_UNREAD, "Static", "", kText, 0, 152, 103, 140, 10},
      {IDOK, "Button", "OK", kPush | BS_DEFPUSHBUTTON, 0, 238, 6, 54, 14},
      {IDCANCEL, "Button", "Cancel", kPush, 0, 238, 24, 54, 14},
      {KELT_HELP_BUTTON_ID, "Button", "&Help", kPush, 0, 238, 42, 54, 14},
      {IDC_CF_FORMAT_GROUP, "Button", "Format and Examples", WS_VISIBLE | BS_GROUPBOX, 0, 6, 118, 288, 140},
  };
  const char* const lines[] = {
      "Type a channel formula of individual channels and groups of consecutive channels.",
      "A group of consecutive channels is specified by the first channel, a colon, and the last channel.",
      "Separate each channel or group of consecutive channels with a plus sign.",
      "You can enter a maximum of 10 individual channels or groups of consecutive channels."};
  // All four help lines are longer than 60 characters, so each takes two rows. y therefore runs
  // from 130 to 210, the examples start at 214, and the last example ends at 254, inside the group
  // box that ends at 258.
  short y = 130;
  for (const char* line : lines) {
    // The longer lines take two rows.
    const short rows = std::strlen(line) > 60 ? 2 : 1;
    t.items.push_back({-1, "Static", line, kText, 0, 12, y, 276, static_cast<short>(10 * rows)});
    y = static_cast<short>(y + 10 * rows);
  }
  y = static_cast<short>(y + 4);
  // The "Examples:" label shares its row with the first example, which has its formula at x 72 and
  // its explanation at x 116.
  t.items.push_back({-1, "Static", "Examples:", kText, 0, 12, y, 60, 10});
  const char* const examples[][2] = {{"4", "(Plot channel 4 only.)"},
                                     {"4+8", "(Plot channels 4 and 8.)"},
                                     {"2:6", "(Plot channels 2 through 6.)"},
                                     {"4+8:11", "(Plot channel 4 and channels 8 through 11.)"}};
  for (const auto& e : examples) {
    t.items.push_back({-1, "Static", e[0], kText, 0, 72, y, 40, 10});
    t.items.push_back({-1, "Static", e[1], kText, 0, 116, y, 172, 10});
    y = static_cast<short>(y + 10);
  }
  win::resources::AddDialog(module, CHAN_FORMULA_DIALOG_ID, t);
}

// Keeps the decimal count in 0..6, so -1 becomes 0 and 9 becomes 6.
int ClampDecimals(int d) { return d < 0 ? 0 : d > 6 ? 6 : d; }

// Full and collapsed heights: the collapsed one ends above the group.
void MeasureHeights(HWND dialog, int group, int* full, int* shortHeight) {
  // Must run while the dialog still has its template height; measuring after a collapse would
  // record the short height as the full one.
  RECT w{}, g{};
  GetWindowRect(dialog, &w);
  GetWindowRect(GetDlgItem(dialog, group), &g);
  *full = w.bottom - w.top;
  *shortHeight = g.top - w.top;
}

void Resize(HWND dialog, int height) {
  RECT r{};
  GetWindowRect(dialog, &r);
  MoveWindow(dialog, r.left, r.top, r.right - r.left, height, TRUE);
}

// Copies at most room UTF-16 units and stops early at a terminating zero. Units of 0x100 and above
// become '?', so a column name is shown with at most 14 single-byte characters.
std::string Narrow(const char16_t* text, size_t room) {
  std::string out;
  for (size_t i = 0; i < room && text[i]; ++i) out += text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  return out;
}

// Indexed by the value ChannelFormulaStatus returns, from 0 through 5.
const char* const kChanStatus[] = {"Invalid Channel Formula", "No Characters",        "Invalid Character(s)",
                                   "Invalid Channel(s)",      "Duplicate Channel(s)", "Valid Channel Formula"};

}  // namespace

namespace kelt::dlg {

// Rejects an empty formula (1) or one with characters other than spaces, '+', ':' and digits (2)
// before parsing. A parse failure, a non-listed kind, or an entry count outside
// 1..CHAN_LIST_MAX_ENTRIES leaves 0. Otherwise each range is checked against the channel count (3)
// and against overlaps (4); a clean pass yields 5.
int ChannelFormulaStatus(const char* text, int channelCount, char* status) {
  int index = 0;
  // A null pointer counts as empty text, and strnlen stops the scan at 4096 bytes.
  const std::string t = text ? std::string(text, strnlen(text, 4096)) : std::string();
  if (t.empty()) index = 1;
  else if (t.find_first_not_of(" +:0123456789") != std::string::npos) index = 2;
  STRUCT_CHAN_LIST list{};
  if (index == 0 && ParseChanList(t.c_str(), &list) && list.kind == CHAN_LIST_LISTED && list.count >= 1 &&
      list.count <= CHAN_LIST_MAX_ENTRIES) {
    // One counter per stored channel value from 0 to 255; a second hit on any value marks a
    // duplicate.
    std::vector<int> covered(256, 0);
    for (int i = 0; i < list.count && index == 0; ++i) {
      const CHAN_RANGE& r = list.entries[i];
      const int low = r.low, high = r.high;
      // With channelCount 8, any stored bound of 8 or more gives index 3.
      if (low >= channelCount || high >= channelCount) {
        index = 3;
        break;
      }
      if (low == 254 || high == 254) {
        // A typed 255 must be there as a number of its own.
        bool found = false;
        // Scans every occurrence of "255" and accepts it only when the character after it is not a
        // digit, so "2550" alone does not count.
        for (size_t at = t.find("255"); at != std::string::npos; at = t.find("255", at + 1))
          if (at + 3 >= t.size() || t[at + 3] < '0' || t[at + 3] > '9') found = true;
        if (!found) index = 3;
      }
      // A range such as "2:6+5" hits channel 5 twice, so the counter goes past 1 and index becomes
      // 4.
      for (int c = low; c <= high && c < 256 && index == 0; ++c)
        if (++covered[static_cast<size_t>(c)] > 1) index = 4;
    }
    if (index == 0) index = 5;
  }
  // The longest text, "Invalid Channel Formula", needs 24 bytes, which is within the 32 bytes the
  // header asks of the caller.
  if (status) std::strcpy(status, kChanStatus[index]);
  return index;
}

}  // namespace kelt::dlg

// ---- Data-type dialog --------------------------------------------------------

BOOL CDataTypeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without a work file there is no ion range or column list to show, so the dialog closes as if
  // cancelled.
  if (!m_workFile) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_decimals = ClampDecimals(kelt::wff::MassDecimals(m_workFile));
  kelt::dlg::ValidIons(m_workFile, &m_lowest, &m_highest);
  // A list without a positive window falls back to 0.5; UpdateStatus copies this value into each
  // newly parsed list.
  m_window = m_list.window > 0 ? m_list.window : 0.5;
  bool unread = false;
  m_showFormat = kelt::dlg::ReadShowFormat(&unread);
  SetDlgItemText(IDC_SHOW_FORMAT_UNREAD, unread ? SHOW_FORMAT_UNREAD_TEXT : "");
  // Heights are taken before ShowFormat at the end collapses the dialog.
  MeasureHeights(m_hWnd, IDC_DT_FORMAT_GROUP, &m_fullHeight, &m_shortHeight);
  CheckDlgButton(IDC_DT_SHOW_FORMAT, m_showFormat ? BST_CHECKED : BST_UNCHECKED);
  // A code outside 0..23 leaves every radio unchecked.
  if (m_code >= 0 && m_code < DATA_TYPE_CODES) CheckDlgButton(IDC_DT_FIRST_TYPE + m_code, BST_CHECKED);
  const int names = m_workFile->msInfo.extraColumnCount;
  for (int k = 0; k < 20; ++k) {
    HWND radio = ::GetDlgItem(m_hWnd, IDC_DT_FIRST_TYPE + 4 + k);
    // Radios beyond both the file's extra-column count and MS_MAX_EXTRA_COLUMNS stay disabled and
    // keep an empty label.
    if (k < names && k < MS_MAX_EXTRA_COLUMNS) {
      ::SetWindowTextA(radio, Narrow(m_workFile->msInfo.extraColumnNames[k], 14).c_str());
    } else {
      ::EnableWindow(radio, FALSE);
    }
  }
  char line[160];
  // Builds a printf format such as "%.2f" when m_decimals is 2.
  const std::string ions = "%." + std::to_string(std::clamp(m_decimals, 0, 10)) + "f";
  std::snprintf(line, sizeof line, "The valid ion range is from %s to %s.",
                kelt::numbers::FormatPlainNumber(ions.c_str(), m_lowest).c_str(),
                kelt::numbers::FormatPlainNumber(ions.c_str(), m_highest).c_str());
  SetDlgItemText(IDC_DT_RANGE_LINE, line);
  for (int i = 0; i < ION_FORMULA_EXAMPLES; ++i) {
    kelt::dlg::IonFormulaExampleLine(i, m_decimals, line, sizeof line);
    SetDlgItemText(IDC_DT_EXAMPLE_FIRST + i, line);
  }
  SendDlgItemMessage(IDC_DT_FORMULA, EM_LIMITTEXT, 300, 0);
  // Code 1 is the ion formula. Its current ranges are written into the edit box.
  if (m_code == 1) {
    char text[420] = {};
    if (m_list.kind == MASS_LIST_RANGES) FormatMassListText(text, &m_list, m_decimals);
    // m_filling makes OnCommand ignore the EN_CHANGE raised by the programmatic fill, so
    // UpdateStatus runs exactly once, explicitly, afterwards.
    m_filling = true;
    SetDlgItemText(IDC_DT_FORMULA, text);
    m_filling = false;
    SendDlgItemMessage(IDC_DT_FORMULA, EM_SETSEL, 0, -1);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_DT_FORMULA));
    UpdateStatus();
  } else {
    ApplyCode(m_code);
  }
  ShowFormat(m_showFormat != 0);
  // FALSE tells the framework that focus has already been placed in the formula field.
  return m_code == 1 ? FALSE : TRUE;
}

void CDataTypeDlg::ShowFormat(bool show) { Resize(m_hWnd, show ? m_fullHeight : m_shortHeight); }

// m_list is passed as both the input and the output list for the chosen code. The formula field is
// disabled and the status lines cleared, because a fixed type needs no typed formula, and so OK is
// enabled.
void CDataTypeDlg::ApplyCode(int16_t code) {
  m_code = code;
  KELT_ParseDataTypeIntoMassList(code, &m_list, &m_list);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DT_FORMULA), FALSE);
  SetDlgItemText(IDC_DT_STATUS, "");
  SetDlgItemText(IDC_DT_CANONICAL, "");
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
}

// Reads up to 599 characters, more than the 300 the edit box allows.
void CDataTypeDlg::UpdateStatus() {
  char text[600] = {};
  ::GetDlgItemTextA(m_hWnd, IDC_DT_FORMULA, text, sizeof text);
  char status[KELT_ION_FORMULA_STATUS_SIZE] = {};
  const BOOL usable = KELT_GetStatusStringForIonFormula(text, m_lowest, m_highest, status);
  // m_list is replaced only by a usable formula; otherwise it keeps the last usable parse, and OK
  // is disabled, so an unusable formula cannot be returned.
  if (usable) {
    STRUCT_MASS_LIST parsed{};
    // The window is set before parsing so the parsed list keeps the dialog's window.
    parsed.window = m_window;
    ParseMassList(text, &parsed);
    m_list = parsed;
    char canonical[420] = {};
    FormatMassListText(canonical, &m_list, m_decimals);
    SetDlgItemText(IDC_DT_CANONICAL, (std::string("IONS:  ") + canonical).c_str());
  } else {
    SetDlgItemText(IDC_DT_CANONICAL, "");
  }
  SetDlgItemText(IDC_DT_STATUS, (std::string("STATUS:  ") + status).c_str());
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), usable ? TRUE : FALSE);
}

BOOL CDataTypeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // Every notification from the formula field is consumed, but only a user edit while code 1 is
  // selected re-checks the formula.
  if (id == IDC_DT_FORMULA) {
    if (HIWORD(wParam) == EN_CHANGE && !m_filling && m_code == 1) UpdateStatus();
    return TRUE;
  }
  // The radios are plain BS_RADIOBUTTON, not automatic, so a click checks its own button and
  // unchecks the other 23 by hand.
  if (id >= IDC_DT_FIRST_TYPE && id < IDC_DT_FIRST_TYPE + DATA_TYPE_CODES && HIWORD(wParam) == BN_CLICKED) {
    const int16_t code = static_cast<int16_t>(id - IDC_DT_FIRST_TYPE);
    for (int i = 0; i < DATA_TYPE_CODES; ++i)
      CheckDlgButton(IDC_DT_FIRST_TYPE + i, i == code ? BST_CHECKED : BST_UNCHECKED);
    if (code == 1) {
      m_code = 1;
      HWND field = ::GetDlgItem(m_hWnd, IDC_DT_FORMULA);
      ::EnableWindow(field, TRUE);
      ::SetFocus(field);
      UpdateStatus();
    } else {
      ApplyCode(code);
    }
    return TRUE;
  }
  // The checkbox state is saved through WriteShowFormat, so both dialogs open with the same choice
  // next time.
  if (id == IDC_DT_SHOW_FORMAT && HIWORD(wParam) == BN_CLICKED) {
    m_showFormat = IsDlgButtonChecked(IDC_DT_SHOW_FORMAT) == BST_CHECKED ? 1 : 0;
    ShowFormat(m_showFormat != 0);
    kelt::dlg::WriteShowFormat(m_showFormat);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

LRESULT CDataTypeDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The help handler sees each message first; a message it handles ends with 0 and never reaches
  // the dialog.
  if (m_help.Handle(this, msg, wParam, lParam)) return 0;
  return CDialog::WindowProc(msg, wParam, lParam);
}

// Returns 0 and leaves both outputs untouched on a null argument, a failed library init, or
// Cancel.
int32_t Dlg_EditDataType(STRUCT_MASS_LIST* list, int16_t* dataType, const STRUCT_WORK_FILE* workFile) {
  if (!list || !dataType || !workFile) return 0;
  AddDataTypeTemplate();
  CDataTypeDlg dlg;
  if (!kelt::dlg::InitModalFromLibrary(&dlg, DATA_TYPE_DIALOG_ID, nullptr)) return 0;
  // The inputs are set after library init and before DoModal, because OnInitDialog reads them.
  dlg.m_list = *list;
  dlg.m_code = *dataType;
  dlg.m_workFile = workFile;
  if (dlg.DoModal() != IDOK) return 0;
  *list = dlg.m_list;
  *dataType = dlg.m_code;
  // The test !(window > 0) also catches a NaN window, so the returned list always has a positive
  // window.
  if (!(list->window > 0)) list->window = 0.5;
  return 1;
}

// ---- Channel-formula dialog -----------------------------------------------------

BOOL CChanFormulaDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  char line[400];
  int segment = 0;
  const STRUCT_WORK_FILE* wf = m_workFile;
  if (wf) {
    // Mode 1 uses the first segment whose start..end time contains m_value. When none does,
    // segment 0 is shown with 1 channel. In mode 3 an index with no segment keeps the previous
    // channel count.
    if (m_mode == 0 || m_mode == 2) {
      m_channels = kelt::wff::MostScanFunctions(wf);
    } else if (m_mode == 1) {
      m_channels = 1;
      for (int i = 0; i < kelt::wff::SegmentCount(wf); ++i) {
        const MS_SEGMENT_BLOCK* b = kelt::wff::Segment(wf, i);
        if (b && b->startTime <= m_value && m_value <= b->endTime) {
          segment = i;
          m_channels = b->functionCount;
          break;
        }
      }
    } else if (m_mode == 3) {
      segment = static_cast<int>(m_value);
      if (const MS_SEGMENT_BLOCK* b = kelt::wff::Segment(wf, segment)) m_channels = b->functionCount;
    }
    char path[120] = {};
    KELT_TruncateFileString(kelt::wff::Path(wf), 90, path);
    // Segments are shown counting from 1, so index 0 reads "segment 1".
    if (m_mode == 1 || m_mode == 3) std::snprintf(line, sizeof line, "for segment %d of %s", segment + 1, path);
    else std::snprintf(line, sizeof line, "for %s", path);
    SetDlgItemText(IDC_CF_TITLE, line);
  } else {
    SetDlgItemText(IDC_CF_TITLE, "No data file.");
  }
  // In modes 1 and 2 an ignored list is shown as merged, so one of the two radios is always
  // checked.
  if ((m_mode == 1 || m_mode == 2) && m_list.kind == CHAN_LIST_IGNORED) m_list.kind = CHAN_LIST_MERGED;
  // Without a work file m_channels keeps its default of 255.
  if (!wf) std::snprintf(line, sizeof line, "You can select scan channel numbers from 1 to %d.", m_channels);
  else if (m_mode == 1 && m_channels == 1)
    std::snprintf(line, sizeof line, "This file contains 1 scan channel at %s minutes.",
                  kelt::numbers::FormatPlainNumber("%.3f", m_value).c_str());
  else if (m_mode == 1)
    std::snprintf(line, sizeof line, "This file contains %d scan channels at %s minutes.", m_channels,
                  kelt::numbers::FormatPlainNumber("%.3f", m_value).c_str());
  else if (m_mode == 3 && m_channels == 1)
    std::snprintf(line, sizeof line, "Segment %d has 1 scan channel.", segment + 1);
  else if (m_mode == 3)
    std::snprintf(line, sizeof line, "Segment %d has %d scan channels.", segment + 1, m_channels);
  else
    std::snprintf(line, sizeof line, "This file has a maximum of %d scan channels.", m_channels);
  SetDlgItemText(IDC_CF_COUNT, line);
  // The 200-character limit stays well inside the 300-byte buffer Check reads into.
  SendDlgItemMessage(IDC_CF_FORMULA, EM_LIMITTEXT, 200, 0);
  bool unread = false;
  m_showFormat = kelt::dlg::ReadShowFormat(&unread);
  SetDlgItemText(IDC_SHOW_FORMAT_UNREAD, unread ? SHOW_FORMAT_UNREAD_TEXT : "");
  MeasureHeights(m_hWnd, IDC_CF_FORMAT_GROUP, &m_fullHeight, &m_shortHeight);
  CheckDlgButton(IDC_CF_SHOW_FORMAT, m_showFormat ? BST_CHECKED : BST_UNCHECKED);
  ShowFormat(m_showFormat != 0);
  // Any kind other than merged, ignored included, checks the Selected radio.
  CheckDlgButton(m_list.kind == CHAN_LIST_MERGED ? IDC_CF_MERGED : IDC_CF_SELECTED, BST_CHECKED);
  // A listed formula is shown, selected and focused, and validated at once; FALSE tells the
  // framework focus is already placed.
  if (m_list.kind == CHAN_LIST_LISTED) {
    char text[400] = {};
    FormatChanList(text, &m_list);
    SetDlgItemText(IDC_CF_FORMULA, text);
    SendDlgItemMessage(IDC_CF_FORMULA, EM_SETSEL, 0, -1);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_CF_FORMULA));
    Check();
    return FALSE;
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CF_FORMULA), FALSE);
  RecheckOk();
  return TRUE;
}

void CChanFormulaDlg::ShowFormat(bool show) { Resize(m_hWnd, show ? m_fullHeight : m_shortHeight); }

// Updates m_valid from the formula status and replaces m_list only with a valid parse. Clearing
// the text resets m_list to an empty listed list, which RecheckOk rejects because it has zero
// entries.
void CChanFormulaDlg::Check() {
  char text[300] = {};
  ::GetDlgItemTextA(m_hWnd, IDC_CF_FORMULA, text, sizeof text);
  char status[32] = {};
  // status has the 32 bytes that ChannelFormulaStatus asks for.
  const int index = kelt::dlg::ChannelFormulaStatus(text, m_channels, status);
  m_valid = index == 5;
  if (m_valid) {
    STRUCT_CHAN_LIST parsed{};
    ParseChanList(text, &parsed);
    m_list = parsed;
    char canonical[400] = {};
    FormatChanList(canonical, &m_list);
    SetDlgItemText(IDC_CF_CHANNELS, (std::string("CHANNELS:") + canonical).c_str());
  } else {
    SetDlgItemText(IDC_CF_CHANNELS, "CHANNELS:  ");
    if (!text[0]) {
      m_list = STRUCT_CHAN_LIST{};
      m_list.kind = CHAN_LIST_LISTED;
    }
  }
  SetDlgItemText(IDC_CF_STATUS, (std::string("STATUS:  ") + status).c_str());
  RecheckOk();
}

// Merged and ignored lists always allow OK. A listed one must be valid and hold
// 1..CHAN_LIST_MAX_ENTRIES entries, each with reserved 0, low <= high and high below m_channels,
// and no two entries may share a channel; entries 2:6 and 5:8 overlap at 5 and disable OK.
void CChanFormulaDlg::RecheckOk() {
  bool ok = true;
  if (m_list.kind == CHAN_LIST_LISTED) {
    ok = m_valid && m_list.count > 0 && m_list.count <= CHAN_LIST_MAX_ENTRIES;
    std::vector<int> covered(256, 0);
    for (int i = 0; ok && i < m_list.count; ++i) {
      const CHAN_RANGE& r = m_list.entries[i];
      const int low = r.low, high = r.high;
      if (r.reserved != 0 || low > high || high >= m_channels) ok = false;
      for (int c = low; ok && c <= high && c < 256; ++c)
        if (++covered[static_cast<size_t>(c)] > 1) ok = false;
    }
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), ok ? TRUE : FALSE);
}

void CChanFormulaDlg::OnOK() {
  HWND ok = ::GetDlgItem(m_hWnd, IDOK);
  // Enter with focus elsewhere does not close the dialog. The whole formula is selected when focus
  // lands on it.
  if (::GetFocus() != ok) {
    // Enter elsewhere moves on, as Tab would.
    HWND next = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE);
    if (next) ::SetFocus(next);
    if (next == ::GetDlgItem(m_hWnd, IDC_CF_FORMULA)) SendDlgItemMessage(IDC_CF_FORMULA, EM_SETSEL, 0, -1);
    return;
  }
  // Merged and ignored lists are returned with no entries. A listed one has every slot past count
  // zeroed, so stale entries from earlier parses do not leak out.
  if (m_list.kind == CHAN_LIST_MERGED || m_list.kind == CHAN_LIST_IGNORED) {
    std::memset(m_list.entries, 0, sizeof m_list.entries);
    m_list.count = 0;
  } else {
    for (int i = m_list.count; i < CHAN_LIST_MAX_ENTRIES; ++i) m_list.entries[i] = CHAN_RANGE{};
  }
  CDialog::OnOK();
}

BOOL CChanFormulaDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDC_CF_FORMULA:
      // Losing focus also re-checks the formula, so the status stays current when the user tabs
      // away.
      if (code == EN_CHANGE || code == EN_KILLFOCUS) Check();
      return TRUE;
    case IDC_CF_MERGED:
      if (code != BN_CLICKED) return TRUE;
      CheckDlgButton(IDC_CF_MERGED, BST_CHECKED);
      CheckDlgButton(IDC_CF_SELECTED, BST_UNCHECKED);
      m_list.kind = CHAN_LIST_MERGED;
      ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CF_FORMULA), FALSE);
      // Merged channels need no formula, so both status lines are cleared and OK is re-judged for
      // the merged kind.
      SetDlgItemText(IDC_CF_STATUS, "");
      SetDlgItemText(IDC_CF_CHANNELS, "");
      RecheckOk();
      return TRUE;
    case IDC_CF_SELECTED: {
      if (code != BN_CLICKED) return TRUE;
      CheckDlgButton(IDC_CF_SELECTED, BST_CHECKED);
      CheckDlgButton(IDC_CF_MERGED, BST_UNCHECKED);
      m_list.kind = CHAN_LIST_LISTED;
      HWND field = ::GetDlgItem(m_hWnd, IDC_CF_FORMULA);
      ::EnableWindow(field, TRUE);
      // Check runs before focus moves so the status and OK button reflect any text left in the
      // field.
      Check();
      ::SetFocus(field);
      return TRUE;
    }
    case IDC_CF_SHOW_FORMAT:
      if (code != BN_CLICKED) return TRUE;
      m_showFormat = IsDlgButtonChecked(IDC_CF_SHOW_FORMAT) == BST_CHECKED ? 1 : 0;
      ShowFormat(m_showFormat != 0);
      kelt::dlg::WriteShowFormat(m_showFormat);
      return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
  }
}

LRESULT CChanFormulaDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_help.Handle(this, msg, wParam, lParam)) return 0;
  return CDialog::WindowProc(msg, wParam, lParam);
}

// Unlike Dlg_EditDataType, a null work file is allowed; the dialog then shows "No data file." and
// a 255-channel limit. On any path other than OK the list is left unchanged.
int32_t Dlg_EditChanFormulaEx(const STRUCT_WORK_FILE* workFile, STRUCT_CHAN_LIST* list, int16_t mode, double value) {
  if (!list) return 0;
  AddChanFormulaTemplate();
  CChanFormulaDlg dlg;
  if (!kelt::dlg::InitModalFromLibrary(&dlg, CHAN_FORMULA_DIALOG_ID, nullptr)) return 0;
  dlg.m_list = *list;
  dlg.m_workFile = workFile;
  dlg.m_mode = mode;
  dlg.m_value = value;
  if (dlg.DoModal() != IDOK) return 0;
  *list = dlg.m_list;
  return 1;
}

int32_t Dlg_EditChanFormula(const STRUCT_WORK_FILE* workFile, STRUCT_CHAN_LIST* list) {
  // Mode 0 with value 0.0 counts channels over the whole file.
  return Dlg_EditChanFormulaEx(workFile, list, 0, 0.0);
}
