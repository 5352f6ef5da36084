// The modal integration-parameters dialog.
#include "dialogs/integration_params_dialog.h"

#include <cstdio>

#include "common/library_state.h"
#include "dialogs/quick_integration_params.h"
#include "orvik32/orvik32_dialogs.h"
#include "uikit/edit_field_checks.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// Adds the dialog template to the library module only once; later calls find it there and return,
// so Prepare can run before every DoModal.
void AddTemplate() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (FindDialog(module, INTEGRATION_PARAMS_DIALOG_ID)) return;
  DialogTemplate t;
  t.caption = "Edit Integration Parameters";
  t.cx = 262;
  t.cy = 120;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD label = WS_VISIBLE | SS_LEFT;
  t.items = {
      {-1, "Button", "Integration Method", WS_VISIBLE | BS_GROUPBOX, 0, 6, 4, 250, 70},
      {-1, "Static", "Peak Width (sec):", label, 0, 12, 18, 86, 9},
      {IP_WIDTH, "Edit", "", edit, 0, 100, 16, 44, 12},
      {-1, "Static", "0.5 to 256.0 seconds; default 4.0", label, 0, 150, 18, 100, 9},
      {-1, "Static", "Slope Sensitivity (SN):", label, 0, 12, 32, 86, 9},
      {IP_SLOPE, "Edit", "", edit, 0, 100, 30, 44, 12},
      {-1, "Static", "1 to 256; default 20", label, 0, 150, 32, 100, 9},
      {-1, "Static", "Tangent %:", label, 0, 12, 46, 86, 9},
      {IP_TANGENT, "Edit", "", edit, 0, 100, 44, 44, 12},
      {-1, "Static", "0 to 100; default 10", label, 0, 150, 46, 100, 9},
      {-1, "Static", "Peak Size Reject (counts):", label, 0, 12, 60, 86, 9},
      {IP_REJECT, "Edit", "", edit, 0, 100, 58, 44, 12},
      {-1, "Static", "0 to 2,000,000,000; default 2,000", label, 0, 150, 60, 100, 9},
      {IP_LOCK, "Button", "&Lock Peak Width", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 12, 80, 90, 10},
      {IP_UNREAD, "Static", "", label, 0, 106, 78, 150, 18},
      {IP_SAVE, "Button", "&Save Method", push, 0, 6, 98, 46, 14},
      {IP_LOAD, "Button", "&Load Method", push, 0, 56, 98, 46, 14},
      {KELT_HELP_BUTTON_ID, "Button", "&Help", push, 0, 106, 98, 46, 14},
      {IDOK, "Button", "OK", push | BS_DEFPUSHBUTTON, 0, 156, 98, 46, 14},
      {IDCANCEL, "Button", "Cancel", push, 0, 206, 98, 46, 14},
  };
  AddDialog(module, INTEGRATION_PARAMS_DIALOG_ID, t);
}

// The four edit fields. OnCommand checks these when they lose focus, and OnOK selects their text
// when Enter steps into one.
bool IsField(int id) { return id == IP_WIDTH || id == IP_SLOPE || id == IP_TANGENT || id == IP_REJECT; }

}  // namespace

// The parent is not used here; it is given to Prepare instead, which must run before DoModal so
// the dialog is built from the library's template.
CIntegrationParamsDlg::CIntegrationParamsDlg(const STRUCT_WORK_FILE* workFile, CWnd* parent)
    : m_pWorkFile(workFile) {
  (void)parent;
}

bool CIntegrationParamsDlg::Prepare(CWnd* parent) {
  AddTemplate();
  return kelt::dlg::InitModalFromLibrary(this, INTEGRATION_PARAMS_DIALOG_ID, parent);
}

void CIntegrationParamsDlg::LoadStored() {
  // Without a work file the detector id is 0, and the defaults are those of id 0.
  const uint16_t id = m_pWorkFile ? m_pWorkFile->fileType : 0;
  kelt::quickint::SetDefaultParams(id, &m_widthTenths, &m_slope, &m_tangent, &m_reject, &m_lock);
  // r starts from the defaults just set. When ReadParams returns false, the members keep those
  // defaults and nothing from the record is copied.
  STRUCT_QUICK_INT_PARAMS r = Shown();
  if (kelt::quickint::ReadParams(EDIT_INT_PARAMS_SECTION, id, &r, &m_stored)) {
    m_widthTenths = r.peakWidthTenths;
    m_slope = r.slopeSensitivity;
    m_tangent = r.tangentPercent;
    m_reject = r.peakSizeReject;
    m_lock = r.lockPeakWidth;
  }
  // What the dialog shows first: OK stores what differs from it.
  const STRUCT_QUICK_INT_PARAMS shown = Shown();
  // This snapshot is the baseline SaveStored compares against. It is taken again on each Load, so
  // a reload resets what counts as changed.
  m_stored.Hold(&shown);
  // Defaults shown over a record that could not be read say so; they are
  // never saved over it (the holder writes only what the user changes).
  if (m_hWnd)
    SetDlgItemText(IP_UNREAD,
                   m_stored.Outcome() == kelt::settings::ReadOutcome::Unreadable ? IP_UNREAD_TEXT : "");
}

STRUCT_QUICK_INT_PARAMS CIntegrationParamsDlg::Shown() const {
  STRUCT_QUICK_INT_PARAMS r{};
  r.peakWidthTenths = m_widthTenths;
  r.slopeSensitivity = m_slope;
  r.tangentPercent = m_tangent;
  r.peakSizeReject = m_reject;
  r.lockPeakWidth = m_lock;
  return r;
}

// With no work file nothing is written and false is returned, which makes the Save button show its
// message.
bool CIntegrationParamsDlg::SaveStored() const {
  if (!m_pWorkFile) return false;
  return kelt::quickint::WriteParams(EDIT_INT_PARAMS_SECTION, m_pWorkFile->fileType, Shown(), &m_stored);
}

// The width is kept in tenths and shown as seconds with one decimal. For example, 40 tenths shows
// as "4.0". The reject count is shown as a whole number: 2000.0 shows as "2000".
void CIntegrationParamsDlg::Fill() {
  char text[40];
  SetDlgItemText(IP_WIDTH, FormatFieldDouble(FieldFormat(1), m_widthTenths / 10.0).c_str());
  std::snprintf(text, sizeof text, "%d", m_slope);
  SetDlgItemText(IP_SLOPE, text);
  std::snprintf(text, sizeof text, "%d", m_tangent);
  SetDlgItemText(IP_TANGENT, text);
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(m_reject));
  SetDlgItemText(IP_REJECT, text);
  CheckDlgButton(IP_LOCK, m_lock ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CIntegrationParamsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Ending with 0 instead of IDOK makes Dlg_EditIntegrationParams return 0 without writing any
  // outputs.
  if (!m_pWorkFile) {
    EndDialog(0);
    return TRUE;
  }
  LoadStored();
  // These limits cap how much can be typed; the range checks happen in KillField when a field
  // loses focus.
  SendDlgItemMessage(IP_WIDTH, EM_LIMITTEXT, 6, 0);
  SendDlgItemMessage(IP_SLOPE, EM_LIMITTEXT, 3, 0);
  SendDlgItemMessage(IP_TANGENT, EM_LIMITTEXT, 3, 0);
  SendDlgItemMessage(IP_REJECT, EM_LIMITTEXT, 11, 0);
  Fill();
  PositionDialog(m_hWnd, m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr);
  return TRUE;
}

void CIntegrationParamsDlg::KillField(int id) {
  if (id == IP_WIDTH) {
    // The helper is given the current width in seconds. It replaces that value only when the text
    // reads as a number from 0.5 to 256.0; otherwise the tenths stay as they were.
    double seconds = m_widthTenths / 10.0;
    if (HandleKillEditDouble(this, IP_WIDTH, "Peak Width (seconds)", FieldFormat(1), 0.5, 256.0, &seconds))
      m_widthTenths = kelt::quickint::TenthsFromSeconds(seconds);
    // The field shows the tenths kept, not the finer number typed.
    SetDlgItemText(IP_WIDTH, FormatFieldDouble(FieldFormat(1), m_widthTenths / 10.0).c_str());
  } else if (id == IP_SLOPE || id == IP_TANGENT) {
    // Slope and tangent share one path. The reference picks which member a successful check writes
    // back to.
    uint16_t& field = id == IP_SLOPE ? m_slope : m_tangent;
    // The helper works on a short, so the value goes through int16_t. Both ranges (1 to 256 and 0
    // to 100) fit, so the cast back loses nothing.
    int16_t v = static_cast<int16_t>(field);
    if (HandleKillEditShort(this, static_cast<uint16_t>(id), id == IP_SLOPE ? "Slope Sensitivity (SN)" : "Tangent %",
                            id == IP_SLOPE ? 1 : 0, id == IP_SLOPE ? 256 : 100, &v))
      field = static_cast<uint16_t>(v);
  } else if (id == IP_REJECT) {
    // The double reject count is checked as a DWORD in the range 0 to 2,000,000,000. A refused
    // entry leaves m_reject unchanged.
    uint32_t v = static_cast<uint32_t>(m_reject);
    if (HandleKillEditDWORD(this, IP_REJECT, "Peak Size Reject (counts)", 0, 2000000000u, &v)) m_reject = v;
  }
}

void CIntegrationParamsDlg::OnOK() {
  // Enter ends the dialog only from OK; elsewhere it moves on.
  CWnd* focus = CWnd::GetFocus();
  HWND f = focus ? focus->GetSafeHwnd() : nullptr;
  // With no focused control, or with the focus on OK, the dialog goes on to check its fields and
  // close.
  if (f && ::GetDlgCtrlID(f) != IDOK) {
    HWND next = ::GetNextDlgTabItem(m_hWnd, f, FALSE);
    if (next) {
      ::SetFocus(next);
      // Selecting all the text lets the user type straight over the value in the next field.
      if (IsField(::GetDlgCtrlID(next))) ::SendMessageA(next, EM_SETSEL, 0, -1);
    }
    return;
  }
  // Text put into a field without its focus leaving is checked here before the dialog closes.
  for (int id : {IP_WIDTH, IP_SLOPE, IP_TANGENT, IP_REJECT}) KillField(id);
  CDialog::OnOK();
}

BOOL CIntegrationParamsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // Every field is checked as its focus leaves, so the members always hold the last value that
  // passed a check.
  if (HIWORD(wParam) == EN_KILLFOCUS && IsField(id)) {
    KillField(id);
    return TRUE;
  }
  if (HIWORD(wParam) == BN_CLICKED) {
    if (id == IP_LOCK) {
      m_lock = IsDlgButtonChecked(IP_LOCK) == BST_CHECKED ? 1 : 0;
      return TRUE;
    }
    if (id == IP_SAVE) {
      // A save that did not land (a record that still cannot be read is
      // never written over) is not passed over in silence.
      if (!SaveStored())
        ::MessageBoxA(m_hWnd, "The integration parameters could not be saved.", nullptr, MB_OK | MB_ICONEXCLAMATION);
      return TRUE;
    }
    // Loading re-reads the stored record and resets the baseline. Fill then shows it, discarding
    // any edits not yet saved.
    if (id == IP_LOAD) {
      LoadStored();
      Fill();
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

LRESULT CIntegrationParamsDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The help helper sees each message first. Messages it takes get 0 and never reach CDialog.
  if (m_help.Handle(this, msg, wParam, lParam)) return 0;
  return CDialog::WindowProc(msg, wParam, lParam);
}

// Any null output pointer is skipped. The reject count is returned as a double, just as the dialog
// keeps it.
int32_t Dlg_EditIntegrationParams(const STRUCT_WORK_FILE* workFile, uint16_t* widthTenths, uint16_t* slope,
                                  uint16_t* tangent, double* reject, int16_t* lock) {
  if (!workFile) return 0;
  CIntegrationParamsDlg dlg(workFile);
  // If the template cannot be prepared, the result is the same as Cancel: 0, with no outputs
  // written.
  if (!dlg.Prepare(nullptr) || dlg.DoModal() != IDOK) return 0;
  if (widthTenths) *widthTenths = dlg.m_widthTenths;
  if (slope) *slope = dlg.m_slope;
  if (tangent) *tangent = dlg.m_tangent;
  if (reject) *reject = dlg.m_reject;
  if (lock) *lock = dlg.m_lock;
  return 1;
}
