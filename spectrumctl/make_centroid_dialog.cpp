// The "Make Centroid Spectrum" window of the spectrum control.
#include "spectrumctl/make_centroid_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "common/display_helpers.h"
#include "common/library_state.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "reportpages/file_selection_dialogs.h"
#include "spectra/profile_to_centroid.h"
#include "spectrumctl/spectrum_control.h"
#include "win/win_crt.h"
#include "win/win_resources.h"
#include "win/win_user.h"
#include "win/win_stored_paths.h"

namespace {

// Each smoothing list entry is 52 bytes: the uint16_t value in the first 2 bytes, then its decimal
// text. The combo box is given a pointer to the text at offset 2. When the selection changes, the
// value is read back from offset 0 of the entry with the same index.
constexpr int kEntrySize = 52;

// Builds the dialog template in memory and registers it with the module only if FindDialog does
// not already find it, so every later dialog reuses it. Each item gives its id, window class,
// text, style, extended style (0), then x, y, width and height in dialog units. Create calls this
// before CDialog::Create, which needs the template to exist.
void EnsureTemplate() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (FindDialog(module, MAKE_CENTROID_DIALOG)) return;
  DialogTemplate t;
  t.caption = "Make Centroid Spectrum";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
  t.cx = 188;
  t.cy = 190;
  const DWORD label = WS_VISIBLE | SS_LEFT, edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD list = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  t.items = {
      {MCD_GROUP, "Button", "", WS_VISIBLE | BS_GROUPBOX, 0, 6, 4, 176, 122},
      {MCD_CHARGE_LABEL, "Static", "Charge State:", label, 0, 12, 16, 90, 8},
      {MCD_CHARGE, "ComboBox", "", list, 0, 106, 14, 40, 80},
      {MCD_NORMALIZE, "Button", "Normalize", check, 0, 12, 30, 90, 10},
      {MCD_THRESHOLD_LABEL, "Static", "Count Threshold:", label, 0, 12, 46, 90, 8},
      {MCD_THRESHOLD, "Edit", "", edit, 0, 106, 44, 40, 12},
      {MCD_SMOOTH_LABEL, "Static", "Smoothing Points:", label, 0, 12, 62, 90, 8},
      {MCD_SMOOTH, "ComboBox", "", list, 0, 106, 60, 40, 80},
      {MCD_SEARCH_LABEL, "Static", "Search Points:", label, 0, 12, 78, 90, 8},
      {MCD_SEARCH, "Edit", "", edit, 0, 106, 76, 40, 12},
      {MCD_CENTROID_LABEL, "Static", "Centroid Points:", label, 0, 12, 94, 90, 8},
      {MCD_CENTROID, "Edit", "", edit, 0, 106, 92, 40, 12},
      {MCD_FORCED_APEX, "Button", "&Forced Apex", check, 0, 12, 110, 60, 10},
      {MCD_FORCED_PERCENT_LABEL, "Static", "Forced Apex Threshold %:", label, 0, 74, 111, 84, 8},
      {MCD_FORCED_PERCENT, "Edit", "", edit, 0, 158, 109, 20, 12},
      {MCD_MAKE_SPECTRUM, "Button", "Make Spectrum", push, 0, 6, 134, 176, 14},
      {MCD_MAKE_FILE, "Button", "Make Centroid Data File", push, 0, 6, 152, 176, 14},
      {MCD_RESET, "Button", "Reset", push, 0, 6, 172, 54, 14},
      {MCD_HELP, "Button", "Help", push, 0, 67, 172, 54, 14},
      {IDCANCEL, "Button", "Exit", push, 0, 128, 172, 54, 14},
  };
  AddDialog(module, MAKE_CENTROID_DIALOG, t);
}

// Writes a decimal int into a control; 16 characters hold any int with its sign and terminator.
void SetNumber(CWnd* dlg, int id, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  dlg->SetDlgItemText(id, text);
}

}  // namespace

// One flag shared by every instance of the dialog, starting at 1. The Normalize check box writes
// it and FillControls shows it, so a choice made for one pane also appears in the other.
uint16_t& CentroidNormalizeFlag() {
  static uint16_t flag = 1;
  return flag;
}

// Copies the caller's setup into a block the dialog owns, so the caller may free its own copy as
// soon as the dialog is open. If the allocation fails, m_setup stays null and Create returns
// FALSE. m_work holds the edited parameters; Reset restores them from m_setup->params.
CMakeCentroidDlg::CMakeCentroidDlg(CWnd* control, const STRUCT_CCSPT_CENTROID_SETUP* setup)
    : CDialog(MAKE_CENTROID_DIALOG, nullptr), m_control(control), m_controlWnd(control ? control->m_hWnd : nullptr) {
  m_setup = static_cast<STRUCT_CCSPT_CENTROID_SETUP*>(AllocBlock(sizeof(STRUCT_CCSPT_CENTROID_SETUP)));
  if (m_setup && setup) std::memcpy(m_setup, setup, sizeof *m_setup);
  if (m_setup) m_work = m_setup->params;
}

// Runs through PostNcDestroy's delete this once the window is gone, and releases both blocks this
// object allocated.
CMakeCentroidDlg::~CMakeCentroidDlg() {
  FreeBlock(m_smoothList);
  FreeBlock(m_setup);
}

// A failed setup allocation in the constructor stops creation here, so no window ever runs with a
// null m_setup.
BOOL CMakeCentroidDlg::Create() {
  if (!m_setup) return FALSE;
  EnsureTemplate();
  return CDialog::Create(MAKE_CENTROID_DIALOG, m_control);
}

const char* CMakeCentroidDlg::Caption() const { return m_caption; }

// Puts 3 first, then the odd values from 5 up to maximum, stopping at capacity. For example,
// maximum 9 gives 3, 5, 7, 9 and returns 4. A maximum below 5 still gives the single choice 3.
int CMakeCentroidDlg::SmoothingChoices(int maximum, uint16_t* values, int capacity) {
  int n = 0;
  if (capacity > 0) values[n++] = 3;
  for (int v = 5; v <= maximum && n < capacity; v += 2) values[n++] = static_cast<uint16_t>(v);
  return n;
}

// Asks for the limits that match the data kind, peak width, point spacing and current charge
// state, and uses a fixed fallback set if the call fails. It then lowers any parameter above its
// limit and never raises one. For example, a searchPoints of 12 with maxSearchPoints 7 becomes 7.
void CMakeCentroidDlg::ComputeLimits() {
  MS_CENTROID_ENGINE_PARAMS& e = m_work.engine;
  if (!GetCentroidParamLimits(m_setup->dataKind, m_setup->peakWidth, m_setup->pointSpacing, e.chargeState,
                              &m_limits))
    m_limits = MS_CENTROID_LIMITS{1, 3, 1, 1, 1};
  auto clampTo = [](uint16_t& v, uint16_t high) {
    if (v > high) v = high;
  };
  clampTo(e.searchPoints, m_limits.maxSearchPoints);
  clampTo(e.centroidPoints, m_limits.maxCentroidPoints);
  clampTo(e.smoothPoints, m_limits.maxSmoothPoints);
  clampTo(e.chargeState, m_limits.maxChargeState);
}

// Rewrites every control from m_work, so text typed but not yet committed is lost. The smoothing
// list is rebuilt each time because its maximum depends on the limits, and those change with the
// charge state.
void CMakeCentroidDlg::FillControls() {
  const MS_CENTROID_ENGINE_PARAMS& e = m_work.engine;
  const struct {
    int id, limit, value;
  } edits[] = {{MCD_THRESHOLD, 5, e.thresholdCount},
               {MCD_SEARCH, 3, e.searchPoints},
               {MCD_CENTROID, 2, e.centroidPoints},
               {MCD_FORCED_PERCENT, 2, e.forcedApexPercent}};
  // The EM_LIMITTEXT lengths match the ranges ReadShort enforces; for example, 5 characters hold
  // the threshold maximum of 32000.
  for (const auto& f : edits) {
    SendDlgItemMessage(f.id, EM_LIMITTEXT, f.limit, 0);
    SetNumber(this, f.id, f.value);
  }
  CheckDlgButton(MCD_FORCED_APEX, e.forcedApex ? BST_CHECKED : BST_UNCHECKED);
  if (CWnd* w = GetDlgItem(MCD_FORCED_PERCENT)) w->EnableWindow(e.forcedApex ? TRUE : FALSE);

  FreeBlock(m_smoothList);
  m_smoothList = nullptr;
  m_smoothCount = 0;
  // A capacity of 64 allows 3 plus up to 63 odd values, however large maxSmoothPoints is.
  uint16_t values[64];
  const int n = SmoothingChoices(m_limits.maxSmoothPoints, values, 64);
  m_smoothList = static_cast<uint8_t*>(AllocBlock(static_cast<uint32_t>(n * kEntrySize)));
  SendDlgItemMessage(MCD_SMOOTH, CB_RESETCONTENT, 0, 0);
  // If the current smoothPoints is not in the list, the first entry (3) is shown selected.
  int selected = 0;
  for (int i = 0; m_smoothList && i < n; ++i) {
    uint8_t* entry = m_smoothList + i * kEntrySize;
    std::memcpy(entry, &values[i], 2);
    std::snprintf(reinterpret_cast<char*>(entry + 2), kEntrySize - 2, "%d", values[i]);
    SendDlgItemMessage(MCD_SMOOTH, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry + 2));
    if (values[i] == e.smoothPoints) selected = i;
  }
  // If the allocation failed, the combo box stays empty and m_smoothCount stays 0, so OnCommand
  // ignores smoothing selections.
  if (m_smoothList) m_smoothCount = static_cast<uint16_t>(n);
  SendDlgItemMessage(MCD_SMOOTH, CB_SETCURSEL, selected, 0);

  SendDlgItemMessage(MCD_CHARGE, CB_RESETCONTENT, 0, 0);
  for (int z = 1; z <= m_limits.maxChargeState; ++z) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", z);
    SendDlgItemMessage(MCD_CHARGE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // List index i shows charge i + 1; a charge state of 0 selects the first entry.
  SendDlgItemMessage(MCD_CHARGE, CB_SETCURSEL, e.chargeState ? e.chargeState - 1 : 0, 0);

  if (CWnd* normalize = GetDlgItem(MCD_NORMALIZE)) {
    // When half heights cannot be shown, the check box is shrunk to zero size so it is no longer
    // visible, and the flag is left as it is.
    if (kelt::lib::Settings().canShowHalfHeights)
      CheckDlgButton(MCD_NORMALIZE, CentroidNormalizeFlag() ? BST_CHECKED : BST_UNCHECKED);
    else
      normalize->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Invalidate(TRUE);
}

// Places the dialog beside the control. If the control's left edge lies right of screenW/2 -
// controlW/2, the dialog goes to its left; otherwise it goes to its right. For example, on a
// 1920-wide screen with an 800-wide control the threshold is 560, so a control at x 600 gets the
// dialog at 600 - w. The result is then kept at least 2 pixels inside the screen.
void CMakeCentroidDlg::Place() {
  if (!m_controlWnd) return;
  RECT c{}, me{};
  ::GetWindowRect(m_controlWnd, &c);
  ::GetWindowRect(m_hWnd, &me);
  const int w = me.right - me.left, h = me.bottom - me.top;
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const int controlW = c.right - c.left;
  int x = c.left > screenW / 2 - controlW / 2 ? c.left - w : c.right;
  if (x + w > screenW - 2) x = screenW - 2 - w;
  if (x < 2) x = 2;
  // The vertical start is the control's top plus the pane's offset. The dialog is pushed up to
  // stay above a bottom margin; pane A's margin is two caption heights taller. The last check,
  // which keeps it no higher than c.top - 1, wins over the bottom margin.
  int y = c.top + m_setup->verticalOffset;
  int bottomLimit = screenH - 2 * caption - 2;
  if (m_setup->index == 0) bottomLimit -= 2 * caption;
  if (y + h > bottomLimit) y = bottomLimit - h;
  if (y < c.top - 1) y = c.top - 1;
  SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CMakeCentroidDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The limits must exist before FillControls, which builds the lists and ranges from them.
  ComputeLimits();
  FillControls();
  char label[13] = {};
  // Copies at most one byte less than the setup's label field, so label ends with one of its own
  // zero bytes.
  std::memcpy(label, m_setup->label, strnlen(m_setup->label, sizeof m_setup->label - 1));
  // The caption ends in " A" or " B" by pane index, and the Make Spectrum button shows the same
  // text.
  std::snprintf(m_caption, sizeof m_caption, "Make Centroid Spectrum %s%s", label, m_setup->index ? " B" : " A");
  SetWindowText(m_caption);
  SetDlgItemText(MCD_MAKE_SPECTRUM, m_caption);
  Place();
  ShowWindow(SW_SHOW);
  return TRUE;
}

// Enter changes nothing in this window.
void CMakeCentroidDlg::OnOK() {}

// The dialog is modeless, so it is closed by destroying its window rather than with EndDialog.
void CMakeCentroidDlg::OnCancel() { DestroyWindow(); }

// After Create the object owns itself: it is deleted when its window is destroyed, and no pointer
// to it may be used after that.
void CMakeCentroidDlg::PostNcDestroy() { delete this; }

// The whole text must be a base-10 number within [low, high]; trailing characters reject it. For
// example, with range 1 to 7: "9" shows the message and stores 7, "-2" stores 1, and "abc" or an
// empty field keeps the old value. In every rejected case, the field is rewritten with the value
// kept.
void CMakeCentroidDlg::ReadShort(int id, int low, int high, const char* name, uint16_t* value) {
  char text[32] = {};
  GetDlgItemText(id, text, sizeof text);
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  const bool number = end != text && *end == 0;
  if (number && v >= low && v <= high) {
    *value = static_cast<uint16_t>(v);
    return;
  }
  char message[160];
  std::snprintf(message, sizeof message, "%s must be a number from %d to %d.", name, low, high);
  ::MessageBoxA(m_hWnd, message, Caption(), MB_OK | MB_ICONINFORMATION);
  // The nearest allowed value replaces a wrong one; no number keeps the old.
  if (number) *value = static_cast<uint16_t>(v < low ? low : high);
  SetNumber(this, id, *value);
}

// Reads the four edit fields into m_work. The charge and smoothing values come from the combo
// boxes as they change, so they need no reading here. Each bad field shows its own message.
void CMakeCentroidDlg::CommitFields() {
  MS_CENTROID_ENGINE_PARAMS& e = m_work.engine;
  ReadShort(MCD_THRESHOLD, 0, 32000, "Threshold Count", &e.thresholdCount);
  ReadShort(MCD_SEARCH, 1, m_limits.maxSearchPoints, "Search Points", &e.searchPoints);
  ReadShort(MCD_CENTROID, 1, m_limits.maxCentroidPoints, "Centroid Points", &e.centroidPoints);
  ReadShort(MCD_FORCED_PERCENT, 0, 99, "Forced Apex Threshold Points", &e.forcedApexPercent);
}

// Requires centroidPoints <= searchPoints. For example, search 5 with centroid 7 shows the message
// and returns false.
bool CMakeCentroidDlg::Consistent() {
  if (m_work.engine.centroidPoints <= m_work.engine.searchPoints) return true;
  ::MessageBoxA(m_hWnd,
                "The number of search points must be greater\nor equal to the number of centroid points.",
                Caption(), MB_OK | MB_ICONINFORMATION);
  return false;
}

// Runs the conversion synchronously under a wait cursor, writing to the m_output path chosen under
// MCD_MAKE_FILE, then reports success as a nonzero result.
void CMakeCentroidDlg::Convert() {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  const int32_t done = KELT_ConvertProfileToCentroidDataFile(m_setup->dataFile, m_output, &m_work,
                                                            m_setup->conversionMode, m_setup->peakWidth,
                                                            m_setup->requestWord, m_setup->requestValue);
  SetCursor(old);
  KELT_ShowDoneStatus(done ? 1 : 0);
}

// Every id handled here returns TRUE so that CDialog does not act on it too. IDOK is swallowed, so
// Enter does not close the dialog.
BOOL CMakeCentroidDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  MS_CENTROID_ENGINE_PARAMS& e = m_work.engine;
  switch (id) {
    case MCD_CHARGE:
      if (code == CBN_SELCHANGE) {
        const LRESULT i = SendDlgItemMessage(MCD_CHARGE, CB_GETCURSEL, 0, 0);
        // A new charge changes the limits, so search points are reset to the suggested value and
        // every control is refilled.
        if (i >= 0 && i + 1 <= m_limits.maxChargeState) {
          e.chargeState = static_cast<uint16_t>(i + 1);
          ComputeLimits();
          e.searchPoints = m_limits.suggestedSearchPoints;
          FillControls();
        }
      }
      return TRUE;
    case MCD_SMOOTH:
      if (code == CBN_SELCHANGE) {
        const LRESULT i = SendDlgItemMessage(MCD_SMOOTH, CB_GETCURSEL, 0, 0);
        // The value comes from the list entry at the selected index, not from the text shown.
        if (i >= 0 && i < m_smoothCount) std::memcpy(&e.smoothPoints, m_smoothList + i * kEntrySize, 2);
      }
      return TRUE;
    case MCD_THRESHOLD:
      if (code == EN_KILLFOCUS) ReadShort(id, 0, 32000, "Threshold Count", &e.thresholdCount);
      return TRUE;
    case MCD_SEARCH:
      if (code == EN_KILLFOCUS) ReadShort(id, 1, m_limits.maxSearchPoints, "Search Points", &e.searchPoints);
      return TRUE;
    case MCD_CENTROID:
      if (code == EN_KILLFOCUS) ReadShort(id, 1, m_limits.maxCentroidPoints, "Centroid Points", &e.centroidPoints);
      return TRUE;
    case MCD_FORCED_PERCENT:
      if (code == EN_KILLFOCUS) ReadShort(id, 0, 99, "Forced Apex Threshold Points", &e.forcedApexPercent);
      return TRUE;
    case MCD_FORCED_APEX:
      e.forcedApex = IsDlgButtonChecked(MCD_FORCED_APEX) ? 1 : 0;
      if (CWnd* w = GetDlgItem(MCD_FORCED_PERCENT)) w->EnableWindow(e.forcedApex ? TRUE : FALSE);
      return TRUE;
    case MCD_NORMALIZE:
      CentroidNormalizeFlag() = IsDlgButtonChecked(MCD_NORMALIZE) ? 1 : 0;
      return TRUE;
    case MCD_MAKE_SPECTRUM: {
      // A value typed but not yet left counts.
      CommitFields();
      // SendMessageA is synchronous, so the request on the stack stays valid while the control
      // reads it. wParam tells the control which pane the request is for.
      if (!Consistent() || !m_controlWnd || !::IsWindow(m_controlWnd)) return TRUE;
      STRUCT_CCSPT_CENTROID_REQUEST request{};
      request.params = m_work;
      ::SendMessageA(m_controlWnd, SPTM_MAKECENTROIDSPECTRUM, m_setup->index ? 1 : 0, reinterpret_cast<LPARAM>(&request));
      return TRUE;
    }
    case MCD_MAKE_FILE:
      CommitFields();
      if (!Consistent()) return TRUE;
      // m_output starts as the data file's path, and the save-as dialog edits it in place with the
      // "-CENTROID" suffix. If the user confirms, a one-shot timer runs Convert after this handler
      // returns; if the user cancels, the path is cleared.
      std::memcpy(m_output, m_setup->dataFile, sizeof m_output);
      m_output[sizeof m_output - 1] = 0;
      if (Dlg_SelectSaveAsFileExEx(m_hWnd, 14, m_output, 1, 0, "-CENTROID", 0))
        ::SetTimer(m_hWnd, MCD_TIMER_CONVERT, 250, nullptr);
      else
        m_output[0] = 0;
      return TRUE;
    case MCD_RESET:
      // Returns to the parameters of the setup the dialog was opened with, or of the last one
      // received through MCD_NEWSETUP.
      m_work = m_setup->params;
      ComputeLimits();
      FillControls();
      return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    case IDOK: return TRUE;
    case MCD_HELP: return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
  }
}

LRESULT CMakeCentroidDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == MCD_NEWSETUP) {
    const auto* next = reinterpret_cast<const STRUCT_CCSPT_CENTROID_SETUP*>(lParam);
    // A new setup is taken only if it names a data file, has a data kind, and differs from the
    // current one by file name (ignoring case) or by identity. Anything else is ignored.
    if (next && next->dataFile[0] && next->dataKind && m_setup &&
        (_stricmp(next->dataFile, m_setup->dataFile) != 0 || next->identity != m_setup->identity)) {
      // The window stays the one of the pane that opened it: the control
      // forgets it by that pane when it closes, and a record naming the
      // other pane would leave the control holding a closed window.
      const uint16_t pane = m_setup->index;
      std::memcpy(m_setup, next, sizeof *m_setup);
      m_setup->index = pane;
      // dataFile is passed through CopyStoredPath in place, with the same buffer as both source
      // and destination.
      win::paths::CopyStoredPath(m_setup->dataFile, sizeof m_setup->dataFile, m_setup->dataFile,
                                 sizeof m_setup->dataFile);
      m_work = m_setup->params;
      m_limits = MS_CENTROID_LIMITS{};
      ComputeLimits();
      FillControls();
    }
    return 0;
  }
  if (msg == WM_TIMER) {
    ::KillTimer(m_hWnd, wParam);
    if (wParam == MCD_TIMER_CONVERT) Convert();
    return 0;
  }
  if (msg == WM_DESTROY) {
    // However the window goes (Exit, the close box, its owner going), the
    // control forgets it.
    if (m_controlWnd && ::IsWindow(m_controlWnd))
      ::SendMessageA(m_controlWnd, SPTM_CLOSEDCENTROIDDIALOG, m_setup && m_setup->index ? 1 : 0, 0);
    // Clearing the handle makes Make Spectrum and Place do nothing from here on. The message still
    // goes on to CDialog::WindowProc.
    m_controlWnd = nullptr;
  }
  // The close box takes the same path as Exit: OnCancel then DestroyWindow.
  if (msg == WM_CLOSE) {
    OnCancel();
    return 0;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

// On success the pointer stays valid only until the window is destroyed, because PostNcDestroy
// deletes the object then. If Create fails, the object is deleted here instead.
CMakeCentroidDlg* OpenMakeCentroidDialog(CWnd* control, const STRUCT_CCSPT_CENTROID_SETUP* setup) {
  if (!setup) return nullptr;
  auto* dlg = new (std::nothrow) CMakeCentroidDlg(control, setup);
  if (!dlg) return nullptr;
  if (!dlg->Create()) {
    delete dlg;
    return nullptr;
  }
  return dlg;
}

namespace {

// The median spacing of consecutive profile points, in m/z; 0 when unknown.
double MedianSpacing(const STRUCT_TOL_SPT* tol) {
  // The median is the upper one for an even count: steps 0.1, 0.2, 0.3, 0.4 give the element at
  // index 2, which is 0.3. Non-positive and non-finite steps are left out.
  if (!tol || tol->pairCount < 2) return 0;
  std::vector<double> steps;
  steps.reserve(tol->pairCount - 1);
  for (uint32_t i = 1; i < tol->pairCount; ++i) {
    const double d = tol->pairs[i].mass - tol->pairs[i - 1].mass;
    if (d > 0 && std::isfinite(d)) steps.push_back(d);
  }
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return steps[steps.size() / 2];
}

}  // namespace

bool OpenCentroidDialogOf(CCtlSpt* control, short slot) {
  // A pane holds at most one open dialog, and only a TOL record with profile data can be
  // centroided.
  if (!control || slot < 0 || slot > 1 || control->m_pCentroidDlg[slot]) return false;
  const STRUCT_SPT_PLUS* shown = control->m_display[slot];
  if (!shown || shown->kind != SPT_KIND_TOL || !shown->tolSpt || !shown->tolSpt->profile) return false;
  const STRUCT_TOL_SPT* tol = shown->tolSpt;
  // The setup is filled here, copied by the dialog, and freed below whether or not the dialog
  // opened.
  auto* setup = static_cast<STRUCT_CCSPT_CENTROID_SETUP*>(AllocBlock(sizeof(STRUCT_CCSPT_CENTROID_SETUP)));
  if (!setup) return false;
  std::memcpy(setup->dataFile, tol->dataFilePath, strnlen(tol->dataFilePath, sizeof setup->dataFile - 1));
  setup->dataKind = 1;
  setup->identity = static_cast<uint16_t>(tol->header.scanNumber);
  MS_CENTROID_ENGINE_PARAMS& e = setup->params.engine;
  const STRUCT_SPTS_PROFILE& p = control->m_prefs.profile;
  e.chargeState = static_cast<uint16_t>(p.chargeState > 0 ? p.chargeState : 1);
  e.smoothPoints = 3;
  e.searchPoints = static_cast<uint16_t>(p.searchPoints > 0 ? p.searchPoints : 3);
  // Centroid points start equal to search points, so the first Make request already passes
  // Consistent.
  e.centroidPoints = e.searchPoints;
  e.forcedApexPercent = 10;
  setup->pointSpacing = MedianSpacing(tol);
  // A peak of the fixture runs and of a typical quadrupole: 0.6 m/z at half height.
  setup->peakWidth = setup->pointSpacing > 0 ? 0.6 : 0;
  // The acquisition's own peak width and smoothing, when the data file keeps them.
  DF_CENTROID_PARAMS stored{};
  // A segment of 0 is read as segment 1.
  const uint16_t segment = tol->header.segment ? tol->header.segment : 1;
  // Without a data file path the read is skipped and treated as "nothing stored". Otherwise a
  // negative result is a read error and a positive one means values were found.
  const int32_t found = tol->dataFilePath[0] ? ReadCentroidParamsEx(tol->dataFilePath, segment, 0, &stored) : 0;
  if (found < 0) {
    // Values the file keeps and that could not be read are not replaced
    // by typical ones without a word.
    FreeBlock(setup);
    ::MessageBoxA(control->m_hWnd, "The data file's centroid parameters could not be read.", "Make Centroid Spectrum",
                  MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (found > 0) {
    // A stored value is used only when it is plausible: a finite peak width between 0 and 100, and
    // an odd smoothing count from 3 to 99.
    if (std::isfinite(stored.peakWidth) && stored.peakWidth > 0 && stored.peakWidth < 100 && setup->pointSpacing > 0)
      setup->peakWidth = stored.peakWidth;
    if (stored.smoothingPoints >= 3 && stored.smoothingPoints % 2 == 1 && stored.smoothingPoints < 100)
      e.smoothPoints = stored.smoothingPoints;
  }
  setup->index = static_cast<uint16_t>(slot);
  // Pane B's dialog sits lower than pane A's by the height of pane A.
  setup->verticalOffset = control->m_plotTop + 4 + (slot ? control->m_paneHeight[0] : 0);
  std::memcpy(setup->label, control->m_name, strnlen(control->m_name, sizeof control->m_name));
  CMakeCentroidDlg* dlg = OpenMakeCentroidDialog(control, setup);
  FreeBlock(setup);
  if (!dlg) return false;
  // The control keeps the pointer until the dialog's WM_DESTROY sends SPTM_CLOSEDCENTROIDDIALOG
  // for this slot.
  control->m_pCentroidDlg[slot] = dlg;
  return true;
}
