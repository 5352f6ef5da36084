// The dialog frame shared by the library's dialogs.
#include "uikit/dialog_frame.h"

#include "common/data_file_utils.h"
#include "common/library_state.h"
#include "win/win_menus.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace kelt::dlg {

// Looks the template up in the library's own module rather than the process's, so a host
// registering the same id is not picked. False on a null dialog, a missing template, or a failed
// lock or init.
bool InitModalFromLibrary(CDialog* dialog, int templateId, CWnd* parent) {
  if (!dialog) return false;
  const HMODULE module = kelt::lib::ModuleHandle();
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(templateId), RT_DIALOG);
  if (!found) return false;
  HGLOBAL loaded = ::LoadResource(module, found);
  const auto* t = static_cast<const DLGTEMPLATE*>(::LockResource(loaded));
  const bool ok = t && dialog->InitModalIndirect(t, parent);
  if (loaded) ::FreeResource(loaded);
  return ok;
}

// Adds the one-item Help popup only when the module has no menu of that id yet, so the repeated
// calls from ContextMenu register it once.
void EnsureWhatsThisMenu() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (FindMenu(module, KELT_WHATS_THIS_MENU)) return;
  MenuTemplate m;
  m.items = {{0, "Help", 0, {{KELT_WHATS_THIS_COMMAND, "&What's This?", 0, {}}}}};
  AddMenu(module, KELT_WHATS_THIS_MENU, m);
}

void DialogHelp::ShowTopic() const { KELT_ShowHelpTopic(m_context, 1); }

void DialogHelp::ContextMenu(CWnd* dialog, LPARAM lParam) {
  if (!dialog || !dialog->m_hWnd) return;
  // Casting each word to short keeps the negative coordinates of monitors left of or above the
  // primary: a LOWORD of 0xFFF6 gives x = -10, not 65526.
  const POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  // Kept before any check can return, so WhatsThis later uses the point of the last right click
  // even when no menu was shown.
  m_kept = screen;
  POINT client = screen;
  ::ScreenToClient(dialog->m_hWnd, &client);
  // Disabled controls answer too: only hidden ones are skipped.
  HWND child = ::ChildWindowFromPointEx(dialog->m_hWnd, client, CWP_ALL);
  if (child && child != dialog->m_hWnd && !::IsWindowVisible(child)) return;
  RECT rc{};
  ::GetClientRect(dialog->m_hWnd, &rc);
  // Clicks on the title bar or border fall outside the client rectangle and get no menu.
  if (client.x < rc.left || client.y < rc.top || client.x >= rc.right || client.y >= rc.bottom) return;
  EnsureWhatsThisMenu();
  // From the library's own module: a host's menu of the same id is not ours.
  HMENU menu = ::LoadMenuA(kelt::lib::ModuleHandle(), MAKEINTRESOURCEA(KELT_WHATS_THIS_MENU));
  if (!menu) return;
  // With the dialog as owner, choosing the item comes back to it as WM_COMMAND 609, which Handle
  // routes to WhatsThis.
  if (HMENU popup = ::GetSubMenu(menu, 0)) ::TrackPopupMenu(popup, 0, screen.x, screen.y, 0, dialog->m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void DialogHelp::WhatsThis(CWnd* dialog) const {
  if (!dialog || !dialog->m_hWnd) return;
  POINT client = m_kept;
  ::ScreenToClient(dialog->m_hWnd, &client);
  // The dialog may have moved since the click, so the kept screen point is converted again here.
  HWND child = ::ChildWindowFromPointEx(dialog->m_hWnd, client, CWP_ALL);
  if (child && child != dialog->m_hWnd)
    KELT_ShowHelpTopic(static_cast<uint32_t>(::GetDlgCtrlID(child)), 8);
  else
    KELT_ShowHelpTopic(m_context, 1);
}

bool DialogHelp::Handle(CWnd* dialog, UINT msg, WPARAM wParam, LPARAM lParam, bool withButton) {
  // Taken even when ContextMenu shows nothing, so the message goes no further.
  if (msg == WM_CONTEXTMENU) {
    ContextMenu(dialog, lParam);
    return true;
  }
  if (msg != WM_COMMAND) return false;
  if (LOWORD(wParam) == KELT_WHATS_THIS_COMMAND) {
    WhatsThis(dialog);
    return true;
  }
  if (withButton && LOWORD(wParam) == KELT_HELP_BUTTON_ID) {
    ShowTopic();
    return true;
  }
  return false;
}

void EnterStepsThroughFields(HWND dialog, int okButton) {
  ::SendMessageA(dialog, DM_SETDEFID, IDOK, 0);
  if (HWND cancel = ::GetDlgItem(dialog, IDOK)) ::SendMessageA(cancel, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (HWND ok = ::GetDlgItem(dialog, okButton)) ::SendMessageA(ok, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

bool OkIdCancels(HWND dialog, const int* fields, int count) {
  const HWND cancel = ::GetDlgItem(dialog, IDOK);
  // Enter while the "Cancel" button has the focus ends the dialog as a cancel.
  if (cancel && ::GetFocus() == cancel) return true;
  ::SendMessageA(dialog, WM_NEXTDLGCTL, 0, 0);
  const HWND now = ::GetFocus();
  const int id = now ? ::GetDlgCtrlID(now) : 0;
  // Selecting the whole text lets the user type over the number rather than append to it.
  for (int i = 0; i < count; ++i)
    if (fields[i] == id) ::SendMessageA(now, EM_SETSEL, 0, -1);
  return false;
}

}  // namespace kelt::dlg
