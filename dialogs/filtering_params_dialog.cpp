// The filtering parameters dialog with its live preview.
#include "dialogs/filtering_params_dialog.h"

#include <cstring>
#include <string>

#include "common/library_state.h"
#include "common/preference_records.h"
#include "orvik32/orvik32_dialogs.h"
#include "uikit/edit_field_checks.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// Registers the template in the library module only once, before each modal run.
void AddTemplate() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (FindDialog(module, FILTERING_DIALOG_ID)) return;
  DialogTemplate t;
  t.caption = "Edit Filtering Parameters";
  t.cx = 230;
  t.cy = 150;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD radio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
  t.items = {
      {-1, "Button", "Plot", WS_VISIBLE | BS_GROUPBOX, 0, 6, 4, 160, 48},
      {FP_RAW_ONLY, "Button", "&Raw Data Only", radio | WS_GROUP, 0, 12, 15, 140, 10},
      {FP_FILTERED_ONLY, "Button", "&Filtered Data Only", radio, 0, 12, 27, 140, 10},
      {FP_OVERLAID, "Button", "Filtered &and Raw Data Overlaid", radio, 0, 12, 39, 140, 10},
      {-1, "Button", "Smoothing", WS_VISIBLE | BS_GROUPBOX, 0, 6, 56, 160, 44},
      {FP_SMOOTH, "Button", "&Smooth Data", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP, 0, 12, 67, 60, 10},
      {-1, "Static", "Points:", WS_VISIBLE | SS_LEFT, 0, 84, 68, 26, 9},
      {FP_POINTS, "ComboBox", "", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 112, 66, 44, 70},
      {FP_MEAN, "Button", "&Mean", radio | WS_GROUP, 0, 12, 83, 50, 10},
      {FP_SAVITSKY_GOLAY, "Button", "Savitsky &Golay", radio, 0, 70, 83, 80, 10},
      {-1, "Button", "Spikes", WS_VISIBLE | BS_GROUPBOX, 0, 6, 104, 160, 40},
      {FP_SPIKES, "Button", "Remove Spi&kes", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP, 0, 12, 115, 80,
       10},
      {-1, "Static", "Spike Threshold Factor:", WS_VISIBLE | SS_LEFT, 0, 12, 129, 84, 9},
      {FP_THRESHOLD, "Edit", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 100, 127, 40, 12},
      {IDOK, "Button", "OK", push | BS_DEFPUSHBUTTON | WS_GROUP, 0, 174, 8, 50, 14},
      {IDCANCEL, "Button", "Cancel", push, 0, 174, 26, 50, 14},
  };
  AddDialog(module, FILTERING_DIALOG_ID, t);
}

}  // namespace

// Returns the first problem found, or null when the record is usable. The method (f[3]) is checked
// before the points (f[2]) are tested, because which point counts are offered depends on it.
const char* KELT_CheckTransientFilter(const int16_t* f) {
  if (!f) return "No filter was given.";
  if (f[0] < 0 || f[0] > 2) return "The plot must be 0, 1 or 2.";
  if (f[1] < 0 || f[1] > 1) return "The smoothing switch must be 0 or 1.";
  if (f[3] < 0 || f[3] > 1) return "The smoothing method must be 0 or 1.";
  // Savitsky-Golay smooths over 5 points at least.
  if (!kelt::prefs::SmoothingPointsOffered(f[2], f[3] == 1))
    return f[3] == 1 ? "The smoothing points must lie from 2 to 5." : "The smoothing points must lie from 1 to 5.";
  if (f[4] < 0 || f[4] > 1) return "The spike switch must be 0 or 1.";
  // Bounds come from kelt::prefs::kSpikeThreshold, while the message names the range as text.
  if (f[5] < kelt::prefs::kSpikeThreshold.low || f[5] > kelt::prefs::kSpikeThreshold.high)
    return "The spike threshold must lie from 2 to 20.";
  return nullptr;
}

CFilteringParamsDlg::CFilteringParamsDlg(int16_t* filter, CWnd* control)
    : m_filter(filter), m_control(control), m_controlWnd(control ? control->GetSafeHwnd() : nullptr) {
  // The working copy is taken only when a record is given. OnInitDialog takes it again.
  if (filter) std::memcpy(m_working, filter, sizeof m_working);
}

INT_PTR CFilteringParamsDlg::DoModal() {
  // Without a record the dialog never opens.
  if (!m_filter) return IDCANCEL;
  AddTemplate();
  if (!kelt::dlg::InitModalFromLibrary(this, FILTERING_DIALOG_ID, m_control)) return IDCANCEL;
  return CDialog::DoModal() == IDOK ? IDOK : IDCANCEL;
}

BOOL CFilteringParamsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Reloaded at each opening, so any change to m_working before DoModal, or left from a cancelled
  // run, is replaced.
  std::memcpy(m_working, m_filter, sizeof m_working);
  SendDlgItemMessage(FP_THRESHOLD, EM_LIMITTEXT, 6, 0);
  Show();
  PositionDialog(m_hWnd, m_controlWnd);
  return TRUE;
}

// Sets every control from m_working, and also corrects it: with neither smoothing nor spike
// removal on, the plot is forced to raw only.
void CFilteringParamsDlg::Show() {
  int16_t* w = m_working;
  auto enable = [&](int id, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, id), on ? TRUE : FALSE); };
  const bool any = w[1] || w[4];
  if (!any) w[0] = 0;  // nothing filtered: only the raw data to plot
  enable(FP_FILTERED_ONLY, any);
  enable(FP_OVERLAID, any);
  CheckDlgButton(FP_SMOOTH, w[1] ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(FP_SPIKES, w[4] ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(FP_THRESHOLD, std::to_string(w[5]).c_str());
  enable(FP_THRESHOLD, w[4] != 0);
  HWND list = ::GetDlgItem(m_hWnd, FP_POINTS);
  ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
  // The list index is points - 1 - first. Mean with 3 points selects index 2. Savitsky-Golay with
  // 3 points selects index 1, because points 1 is not offered for that method.
  const int first = w[3] == 1 ? 1 : 0;  // Savitsky-Golay from 5 points
  for (const kelt::prefs::ListChoice& c : kelt::prefs::kSmoothingPoints)
    if (kelt::prefs::SmoothingPointsOffered(c.value, w[3] == 1))
      ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
  ::SendMessageA(list, CB_SETCURSEL, w[2] - 1 - first, 0);
  enable(FP_POINTS, w[1] != 0);
  enable(FP_MEAN, w[1] != 0);
  enable(FP_SAVITSKY_GOLAY, w[1] != 0);
  CheckDlgButton(FP_MEAN, w[3] == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(FP_SAVITSKY_GOLAY, w[3] == 1 ? BST_CHECKED : BST_UNCHECKED);
  // Relies on the three plot ids being consecutive, in the order the header gives.
  for (int i = 0; i < 3; ++i) CheckDlgButton(FP_RAW_ONLY + i, w[0] == i ? BST_CHECKED : BST_UNCHECKED);
}

void CFilteringParamsDlg::Changed() {
  Show();
  // The control may have been destroyed while the dialog was open. IsWindow checks the handle
  // taken at construction.
  if (m_controlWnd && ::IsWindow(m_controlWnd))
    ::SendMessageA(m_controlWnd, FP_PREVIEW_MESSAGE, 0, reinterpret_cast<LPARAM>(m_working));
}

BOOL CFilteringParamsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  int16_t* w = m_working;
  if (code == BN_CLICKED) {
    switch (id) {
      case FP_RAW_ONLY:
      case FP_FILTERED_ONLY:
      case FP_OVERLAID:
        // The ids are consecutive, so the offset gives plot 0, 1 or 2.
        w[0] = static_cast<int16_t>(id - FP_RAW_ONLY);
        Changed();
        return TRUE;
      case FP_SMOOTH:
      case FP_SPIKES: {
        const int16_t on = IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
        w[id == FP_SMOOTH ? 1 : 4] = on;
        // Turning a filter on while raw only is plotted switches to filtered only. Turning both
        // filters off returns to raw only through Show.
        if (on && w[0] == 0) w[0] = 1;  // something to see at once
        Changed();
        return TRUE;
      }
      case FP_MEAN:
        w[3] = 0;
        Changed();
        return TRUE;
      case FP_SAVITSKY_GOLAY:
        w[3] = 1;
        // Savitsky-Golay does not offer points 1, so it is raised to 2.
        if (w[2] == 1) w[2] = 2;
        Changed();
        return TRUE;
      default:
        break;
    }
  }
  if (id == FP_POINTS && code == CBN_SELCHANGE) {
    const int sel = static_cast<int>(SendDlgItemMessage(FP_POINTS, CB_GETCURSEL, 0, 0));
    if (sel >= 0) {
      // The inverse of Show's index: index 1 under Savitsky-Golay gives points 3.
      w[2] = static_cast<int16_t>(sel + 1 + (w[3] == 1 ? 1 : 0));
      Changed();
    }
    return TRUE;
  }
  if (id == FP_THRESHOLD && code == EN_KILLFOCUS) {
    // The preview is sent only when the check reports a value stored within 2..20.
    if (HandleKillEditShort(this, FP_THRESHOLD, "Spike Threshold", 2, 20, &w[5])) Changed();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CFilteringParamsDlg::OnOK() {
  // Enter closes only from OK; in the threshold field it does nothing.
  CWnd* focus = CWnd::GetFocus();
  HWND f = focus ? focus->GetSafeHwnd() : nullptr;
  // Enter with focus on any other control does nothing. Null focus still closes.
  if (f && ::GetDlgCtrlID(f) != IDOK) return;
  // The caller's record is written only here. Cancel leaves it untouched, though the control has
  // already been sent each change.
  std::memcpy(m_filter, m_working, sizeof m_working);
  CDialog::OnOK();
}
