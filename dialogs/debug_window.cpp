// The debug window and the debug text file.
#include "dialogs/debug_window.h"

#include <cstring>
#include <string>

#include "common/library_state.h"
#include "dialogs/dialog_layout.h"
#include "orvik32/orvik32.h"
#include "win/win_kernel.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// The one live debug window. Window() sets it only after Create succeeds, and PostNcDestroy clears
// it only when that same window is destroyed. Current() reads it without creating anything.
CDebugWindowDlg* g_window = nullptr;

// One rule per control in the template. OnSized copies this table into a block and passes the
// numbers through to KELT_SizeDialog. The three buttons share the same rule values, and the list
// box has its own.
const KELT_LAYOUT_RULE kLayout[4] = {
    {IDC_DBG_LIST, 0, 0, 1, 8},
    {IDC_DBG_CLEAR, 1, 8, 1, 0},
    {IDC_DBG_STARS, 1, 8, 1, 0},
    {IDC_DBG_PAUSE, 1, 8, 1, 0},
};

// Registers the template in the library module only once. Later calls find it with FindDialog and
// return, so Window() can call this every time it must make a window.
void AddTemplate() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (FindDialog(module, DEBUG_WINDOW_DIALOG_ID)) return;
  DialogTemplate t;
  t.caption = "KELT Debug Window";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE | DS_SETFONT;
  t.cx = 260;
  t.cy = 160;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  t.items = {
      {IDC_DBG_LIST, "ListBox", "", WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 0, 4, 4, 252, 130},
      {IDC_DBG_STARS, "Button", "*****", push, 0, 4, 140, 60, 14},
      {IDC_DBG_CLEAR, "Button", "Clear", push, 0, 70, 140, 60, 14},
      {IDC_DBG_PAUSE, "Button", "&Pause", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 140, 142, 60, 10},
  };
  AddDialog(module, DEBUG_WINDOW_DIALOG_ID, t);
}

// The window, made when there is none; null when it cannot be made.
CDebugWindowDlg* Window() {
  // Each exported function below reaches the window through here, so the window is made on first
  // use and made again after every close.
  if (g_window) return g_window;
  AddTemplate();
  auto* w = new CDebugWindowDlg;
  // The window is modeless and has no parent. On failure the object is deleted and g_window stays
  // null, so the caller skips its message and the next call tries again.
  if (!w->Create(DEBUG_WINDOW_DIALOG_ID, nullptr)) {
    delete w;
    return nullptr;
  }
  g_window = w;
  return g_window;
}

// The separator that both the Stars button and DBGWM_ADDASTERISKLINE add: 62 asterisks.
const std::string kStars(62, '*');

}  // namespace

CDebugWindowDlg::CDebugWindowDlg() = default;

// Returns null when no window exists, and never makes one, unlike Window().
CDebugWindowDlg* CDebugWindowDlg::Current() { return g_window; }

BOOL CDebugWindowDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  RECT w{};
  ::GetWindowRect(m_hWnd, &w);
  // The size at creation is the floor that OnSized enforces while the frame is resized.
  m_initialWidth = int16_t(w.right - w.left);
  m_initialHeight = int16_t(w.bottom - w.top);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
  ::GetClientRect(m_hWnd, &m_previousClient);
  // Set only at the end of setup, so any WM_SIZE sent during creation does not run OnSized before
  // the minimum size and the previous client rect are known.
  m_layoutReady = 1;
  return TRUE;
}

// Escape destroys the modeless window instead of ending a modal loop. PostNcDestroy then frees the
// object.
void CDebugWindowDlg::OnCancel() { DestroyWindow(); }

// Frees the object that Window() allocated with new. Clearing g_window first makes the next call
// build a fresh window.
void CDebugWindowDlg::PostNcDestroy() {
  if (g_window == this) g_window = nullptr;
  delete this;
}

void CDebugWindowDlg::AddLine(const char* text) {
  // LB_ADDSTRING returns the new index, or a negative error code. Selecting the new line scrolls
  // the list so that it is in view.
  const LRESULT i = SendDlgItemMessage(IDC_DBG_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (i >= 0) SendDlgItemMessage(IDC_DBG_LIST, LB_SETCURSEL, WPARAM(i), 0);
}

BOOL CDebugWindowDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_DBG_CLEAR:
      SendDlgItemMessage(IDC_DBG_LIST, LB_RESETCONTENT, 0, 0);
      return TRUE;
    case IDC_DBG_STARS:
      AddLine(kStars.c_str());
      return TRUE;
    case IDC_DBG_PAUSE:
      // Read after the auto checkbox has toggled itself, so m_paused mirrors the box. It blocks
      // only the DBGWM_ messages, not the window's own buttons.
      m_paused = ::IsDlgButtonChecked(m_hWnd, IDC_DBG_PAUSE) == BST_CHECKED ? 1 : 0;
      return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CDebugWindowDlg::OnSized() {
  RECT w{}, c{};
  ::GetWindowRect(m_hWnd, &w);
  ::GetClientRect(m_hWnd, &c);
  // Width and height must each reach the initial size. For example, with an initial size of
  // 400x300, dragging to 380x320 takes the else branch, which puts the window back to 400x300.
  if (w.right - w.left >= m_initialWidth && w.bottom - w.top >= m_initialHeight) {
    // The constant rules are copied into a writable block for KELT_SizeDialog. If allocation
    // fails, the controls stay where they are.
    auto* rules = static_cast<KELT_LAYOUT_RULE*>(AllocBlock(sizeof kLayout));
    if (rules) {
      std::memcpy(rules, kLayout, sizeof kLayout);
      KELT_SizeDialog(this, rules, 4, m_previousClient, w, c);
      FreeBlock(rules);
    }
    // Advanced even when no block could be had, so the next resize is measured from the current
    // client area.
    m_previousClient = c;
  } else {
    // Never smaller than the template.
    m_layoutReady = 0;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_initialWidth, m_initialHeight, SWP_NOMOVE | SWP_NOZORDER);
    m_layoutReady = 1;
    ::GetClientRect(m_hWnd, &m_previousClient);
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CDebugWindowDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case DBGWM_ADDSTRING:
      // A null text is ignored. The string is used only while the sent message is handled.
      if (!m_paused && lParam) AddLine(reinterpret_cast<const char*>(lParam));
      return 0;
    case DBGWM_CLEARSTRINGS:
      if (!m_paused) SendDlgItemMessage(IDC_DBG_LIST, LB_RESETCONTENT, 0, 0);
      return 0;
    case DBGWM_ADDASTERISKLINE:
      if (!m_paused) AddLine(kStars.c_str());
      return 0;
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SIZE: {
      // The dialog's own size handling runs first, then the controls are laid out.
      const LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
      if (m_layoutReady) OnSized();
      return r;
    }
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

void KELT_DebugWindow_AddString(const char* text) {
  // SendMessage returns only after the line is added, so the caller may reuse its text once this
  // returns.
  if (CDebugWindowDlg* w = Window()) w->SendMessage(DBGWM_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void KELT_DebugWindow_ClearStrings() {
  if (CDebugWindowDlg* w = Window()) w->SendMessage(DBGWM_CLEARSTRINGS, 0, 0);
}

void KELT_DebugWindow_AddStarLine() {
  if (CDebugWindowDlg* w = Window()) w->SendMessage(DBGWM_ADDASTERISKLINE, 0, 0);
}

void KELT_AAA_AddString(const char* text) {
  // The user's own temporary folder, not the root of a shared drive.
  char folder[MAX_PATH] = "";
  // A zero return means failure. The empty check covers an empty folder name.
  if (!GetTempPathA(sizeof folder, folder) || !folder[0]) return;
  std::string path = folder;
  if (path.back() != '\\') path += '\\';
  path += DEBUG_TEXT_FILE_NAME;
  // A null text writes an empty line. Longer text is cut at DEBUG_TEXT_MOST characters, and
  // strnlen also stops at the first NUL.
  std::string line(text ? text : "", text ? strnlen(text, DEBUG_TEXT_MOST) : 0);
  line += '\n';
  // Opened for appending and shared with other programs' writers: each
  // line lands whole at the end, wherever theirs went. Two programs
  // creating the file at once: the one that lost opens what the other made.
  HANDLE f = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 2 && f == INVALID_HANDLE_VALUE; ++attempt)
    f = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  // A trace line that cannot be written is lost: the trace is a help for
  // the developer, and nothing waits on it.
  (void)WriteFile(f, line.data(), DWORD(line.size()), &written, nullptr);
  (void)CloseHandle(f);
}
