// Dialogs: creation from templates, the modal loop, the default dialog
// procedure and the dialog manager's keyboard handling (tab order, groups,
// default button, Enter and Escape).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "user_internal.h"
#include "win_kernel.h"

namespace win::user {

// Rounds to the nearest integer instead of truncating when p and c share a sign: half of |c| is
// added to p before dividing, so 3 * 6 / 4 = 4.5 becomes (18 + 2) / 4 = 5.
int MulDivRound(int a, int b, int c) {
  // A zero divisor yields -1 rather than faulting.
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long half = (c > 0 ? c : -c) / 2;
  long long q = (p >= 0) == (c > 0) ? (p + (p >= 0 ? half : -half)) / c : (p - (p >= 0 ? half : -half)) / c;
  return static_cast<int>(q);
}

// Null both for a handle that names no live window and for a window that has not yet been given
// dialog state.
DialogState* DialogOf(HWND hwnd) {
  auto w = Get(hwnd);
  return w ? w->dialog.get() : nullptr;
}

void DialogSetFocus(HWND control) {
  if (!control || !Get(control)) return;
  // Controls that report DLGC_HASSETSEL, such as edit fields, get all their text selected before
  // they take focus, so typing replaces the old contents.
  if (Send(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) Send(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

namespace {

// The procedure stored in the window's extra bytes at DWLP_DLGPROC wins whenever the window has
// the full dialog extra area; the copy kept in DialogState is used only for windows created with
// less.
DLGPROC DialogProcOf(Window& w) {
  if (w.extra.size() >= static_cast<size_t>(DLGWINDOWEXTRA)) {
    DLGPROC p;
    std::memcpy(&p, w.extra.data() + DWLP_DLGPROC, sizeof p);
    return p;
  }
  return w.dialog ? w.dialog->proc : nullptr;
}

// Focus that lies outside the dialog counts as none, so callers never save or move a foreign
// window's focus.
HWND FocusedChild(HWND dlg) {
  HWND f = GetFocus();
  return (f && IsChild(dlg, f)) ? f : nullptr;
}

void RestoreFocus(HWND dlg, DialogState& st) {
  HWND f = st.savedFocus;
  // The saved control is replaced by the first tab stop once it has been destroyed, moved out of
  // the dialog, disabled or hidden.
  if (!f || !IsChild(dlg, f) || !IsWindowEnabled(f) || !IsWindowVisible(f)) f = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // With no usable tab stop at all, focus goes to the dialog window itself, unless it already
  // holds focus, which would only re-send focus messages.
  if (f)
    DialogSetFocus(f);
  else if (GetFocus() != dlg)
    SetFocus(dlg);
}

// Owner-drawn and user buttons count as push buttons, so Enter presses them and DM_SETDEFID
// restyles them.
bool IsPushButton(HWND hwnd) {
  if (!IsClass(hwnd, "Button")) return false;
  DWORD t = StyleOf(hwnd) & BS_TYPEMASK;
  return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW || t == BS_USERBUTTON;
}

// A disabled control beeps and sends nothing. A missing control still sends WM_COMMAND with a null
// lParam, so IDCANCEL works in a dialog that has no Cancel button.
void PressCommand(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  if (ctl && !IsWindowEnabled(ctl)) {
    MessageBeep(0);
    return;
  }
  Send(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

// Returned by value, so callers may walk the list while controls are created or destroyed.
std::vector<HWND> Controls(HWND dlg) {
  auto w = Get(dlg);
  return w ? w->children : std::vector<HWND>{};
}

bool Usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

HWND CreateFromTemplate(HINSTANCE instance, const DLGTEMPLATE& t, HWND owner, DLGPROC proc, LPARAM param,
                        bool modal) {
  using namespace win::resources;
  DWORD style = t.style;
  DWORD exStyle = t.exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) exStyle |= WS_EX_CONTROLPARENT;
  // Template sizes are dialog units: x scales by kBaseUnitX / 4 and y by kBaseUnitY / 8. If
  // kBaseUnitX were 8, a cx of 100 would give 200 pixels. This rectangle is the client area; the
  // next call grows it to the full window size for the frame and caption.
  RECT r{0, 0, MulDivRound(t.cx, kBaseUnitX, 4), MulDivRound(t.cy, kBaseUnitY, 8)};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = MulDivRound(t.x, kBaseUnitX, 4), y = MulDivRound(t.y, kBaseUnitY, 8);
  // A centred popup is centred on its owner's window rectangle; with no owner it is centred on the
  // screen less 30 pixels at the bottom. On a 1024 x 768 screen a 300 x 200 dialog lands at ((1024
  // - 300) / 2, (738 - 200) / 2) = (362, 269). A centred child is put at 0, 0 instead.
  if (style & DS_CENTER) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 30};
    if (owner && !(style & WS_CHILD)) GetWindowRect(owner, &area);
    x = area.left + ((area.right - area.left) - width) / 2;
    y = area.top + ((area.bottom - area.top) - height) / 2;
    if (style & WS_CHILD) x = y = 0;
  } else if (!(style & WS_CHILD) && !(style & DS_ABSALIGN) && owner) {
    POINT o{0, 0};
    ClientToScreen(owner, &o);
    x += o.x;
    y += o.y;
  }
  // An empty class name falls back to the standard dialog class "#32770".
  const char* cls = t.className.empty() ? "#32770" : t.className.c_str();
  // Created hidden, so no control or unfinished state is seen before WM_INITDIALOG has run.
  HWND dlg = CreateWindowExA(exStyle, cls, t.caption.c_str(), style & ~WS_VISIBLE, x, y, width, height, owner,
                             nullptr, instance, nullptr);
  if (!dlg) return nullptr;
  auto w = Get(dlg);
  // DefDlgProcA may already have created the state for messages sent during window creation; it is
  // kept and filled in.
  if (!w->dialog) w->dialog = std::make_unique<DialogState>();
  DialogState& st = *w->dialog;
  st.proc = proc;
  st.modal = modal;
  st.caption = t.caption;
  st.defId = 0;
  // The procedure is mirrored into the extra bytes, where DialogProcOf looks first.
  if (w->extra.size() >= static_cast<size_t>(DLGWINDOWEXTRA))
    std::memcpy(w->extra.data() + DWLP_DLGPROC, &proc, sizeof proc);
  if ((style & DS_SETFONT) && !t.fontName.empty()) {
    LOGFONTA lf{};
    // Points become a negative pixel height (character height, not cell height) at 96 pixels per
    // inch; a missing size counts as 8 points, giving -MulDivRound(8, 96, 72) = -11.
    lf.lfHeight = -MulDivRound(t.pointSize > 0 ? t.pointSize : 8, 96, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // At most LF_FACESIZE - 1 bytes are copied into the zero-filled structure, so the face name
    // always keeps its terminator.
    std::strncpy(lf.lfFaceName, t.fontName.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&lf);
    st.ownedFont = st.font = font;
    Send(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Any sent message may run the dialog procedure, which can destroy the dialog; the window is
    // looked up again after each send so a destroyed dialog is abandoned and null is returned.
    if (!Get(dlg)) return nullptr;
  }
  for (const auto& item : t.items) {
    if (!Get(dlg)) return nullptr;
    HWND c = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), item.text.c_str(),
                             item.style | WS_CHILD, MulDivRound(item.x, kBaseUnitX, 4),
                             MulDivRound(item.y, kBaseUnitY, 8), MulDivRound(item.cx, kBaseUnitX, 4),
                             MulDivRound(item.cy, kBaseUnitY, 8), dlg,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
    if (!c) {
      // With DS_NOFAILCREATE a control that fails to create is skipped; otherwise the whole dialog
      // is destroyed and creation fails.
      if (style & DS_NOFAILCREATE) continue;
      if (Get(dlg)) DestroyWindow(dlg);
      return nullptr;
    }
    Send(c, WM_SETFONT, reinterpret_cast<WPARAM>(st.font), FALSE);
    // Only the first BS_DEFPUSHBUTTON becomes the default ID; later ones keep their style but are
    // not reported by DM_GETDEFID.
    if (IsClass(c, "Button") && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && !st.defId) st.defId = item.id;
  }
  if (!Get(dlg)) return nullptr;
  // The first tab stop is both the initial saved focus and the wParam of WM_INITDIALOG; a nonzero
  // return means the dialog manager should focus it.
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  st.savedFocus = first;
  LRESULT setFocus = Send(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!Get(dlg)) return nullptr;
  if (setFocus && first && IsChild(dlg, first)) {
    w->dialog->savedFocus = first;
    // Focus is moved now only if the dialog is already active; otherwise the saved control is
    // focused when WM_ACTIVATE or WM_SETFOCUS arrives.
    if (GetActiveWindow() == dlg) DialogSetFocus(first);
  } else if (FocusedChild(dlg)) {
    w->dialog->savedFocus = FocusedChild(dlg);
  }
  // Modal dialogs are shown by RunModal once this returns, never here.
  if ((t.style & WS_VISIBLE) && !modal) ShowWindow(dlg, SW_SHOWNORMAL);
  return Get(dlg) ? dlg : nullptr;
}

// The owner is replaced by its top-level window, disabled while the dialog runs, and re-enabled
// afterwards only if it was enabled before, so an owner that was already disabled stays so.
INT_PTR RunModal(HINSTANCE instance, const DLGTEMPLATE* t, HWND owner, DLGPROC proc, LPARAM param) {
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  if (owner) {
    if (!Get(owner)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    owner = RootOf(owner);
  }
  std::string caption = t->caption;
  BoxOpening("dialog", caption, "");
  HWND dlg = CreateFromTemplate(instance, *t, owner, proc, param, true);
  auto keep = Get(dlg);  // the record outlives the window: its result is read at the end
  if (!keep) {
    LogDialog(caption, -1, false, false);
    return -1;
  }
  bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (ownerEnabled) EnableWindow(owner, FALSE);
  DialogState& st = *keep->dialog;
  auto open = [&] { return Get(dlg) && !st.ended; };
  if (open()) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
  }
  // Idle means nothing queued and no worker thread left to post or send.
  auto pump = [&] {
    for (;;) {
      while (open() && PumpOne(MSGF_DIALOGBOX)) {}
      if (!open() || !WaitForWorkers()) return;
    }
  };
  pump();
  bool scripted = false, cancelled = false;
  if (open()) {
    // A queued script, if any, drives the dialog first, then the queue is drained again for what
    // the script caused.
    if (auto script = TakeDialogScript()) {
      scripted = true;
      script(dlg);
      pump();
    }
  }
  if (open()) {
    // Nobody answers a headless dialog: it is cancelled as Escape would.
    cancelled = true;
    PressCommand(dlg, IDCANCEL);
    while (open() && PumpOne(MSGF_DIALOGBOX)) {}
    // Forced end for a procedure that ignores IDCANCEL, so the modal call always returns.
    if (open()) EndDialog(dlg, IDCANCEL);
  }
  // A dialog destroyed without EndDialog yields -1.
  INT_PTR result = st.ended ? st.result : -1;
  if (ownerEnabled && Get(owner)) EnableWindow(owner, TRUE);
  if (Get(dlg)) DestroyWindow(dlg);
  // Activation goes back to the owner only when the dialog's destruction left no active window.
  if (owner && Get(owner) && !GetActiveWindow()) SetActiveWindow(owner);
  LogDialog(caption, result, scripted, cancelled);
  return result;
}

const DLGTEMPLATE* FindTemplate(HINSTANCE instance, LPCSTR name) {
  // A null name finds nothing; the callers report it as a missing resource.
  if (!name) return nullptr;
  return win::resources::FindDialog(instance, win::resources::ResourceName(name));
}

}  // namespace

LRESULT CALLBACK DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcA(hwnd, msg, wParam, lParam);
}

}  // namespace win::user

using namespace win::user;

// The dialog procedure sees each message first; the default handling below runs only when it
// returns zero.
LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = Get(hwnd);
  if (!w) return 0;
  if (!w->dialog) w->dialog = std::make_unique<DialogState>();
  if (DLGPROC proc = DialogProcOf(*w)) {
    bool hasResult = w->extra.size() >= static_cast<size_t>(DLGWINDOWEXTRA);
    // The message result is cleared before each call, so a procedure that returns TRUE without
    // storing a result answers 0.
    if (hasResult) std::memset(w->extra.data() + DWLP_MSGRESULT, 0, sizeof(LRESULT));
    INT_PTR r = proc(hwnd, msg, wParam, lParam);
    if (r) {
      switch (msg) {
        // For these messages the procedure's return value is itself the answer (a focus flag, a
        // brush, a comparison or an item index); for any other the answer is the value stored at
        // DWLP_MSGRESULT.
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
          return r;
        default: {
          LRESULT res = 0;
          if (hasResult && Get(hwnd)) std::memcpy(&res, w->extra.data() + DWLP_MSGRESULT, sizeof res);
          return res;
        }
      }
    }
    // If the procedure destroyed the dialog, default handling is skipped except for WM_NCDESTROY.
    if (!Get(hwnd) && msg != WM_NCDESTROY) return 0;
  }
  DialogState& st = *w->dialog;
  switch (msg) {
    case WM_INITDIALOG: return 0;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      // Posted rather than sent, so the Cancel command runs after the close message has finished;
      // a disabled Cancel button refuses with a beep.
      PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero low word of lParam means wParam is the control itself; otherwise wParam nonzero
      // means the previous tab stop rather than the next.
      HWND next = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                 : GetNextDlgTabItem(hwnd, FocusedChild(hwnd), wParam != 0);
      DialogSetFocus(next);
      return 0;
    }
    // Zero means no default; otherwise the ID is in the low word and DC_HASDEFID in the high word.
    case DM_GETDEFID: return st.defId ? MAKELRESULT(static_cast<WORD>(st.defId), DC_HASDEFID) : 0;
    case DM_SETDEFID: {
      // The old default loses its default border before the new one gains it; the ID is stored
      // even when no control has it.
      HWND old = st.defId ? GetDlgItem(hwnd, st.defId) : nullptr;
      if (old && IsPushButton(old)) Send(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      st.defId = static_cast<int>(wParam);
      HWND now = GetDlgItem(hwnd, st.defId);
      if (now && IsPushButton(now)) Send(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_SETFOCUS: RestoreFocus(hwnd, st); return 0;
    case WM_ACTIVATE:
      // Deactivation remembers the focused control, and reactivation returns focus to it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND f = FocusedChild(hwnd)) st.savedFocus = f;
      } else {
        RestoreFocus(hwnd, st);
      }
      return 0;
    case WM_SHOWWINDOW:
      // Focus is also remembered when the dialog is hidden, so it can be restored when shown
      // again.
      if (!wParam)
        if (HWND f = FocusedChild(hwnd)) st.savedFocus = f;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND: {
      // The dialog's own procedure may choose the brush.
      auto brush = reinterpret_cast<HBRUSH>(Send(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
      // With no brush, or a procedure that destroyed the dialog, the background is left unpainted
      // and 0 reports it as not erased.
      if (!brush || !Get(hwnd)) return 0;
      RECT c = ClientRectOf(*w);
      FillRect(reinterpret_cast<HDC>(wParam), &c, brush);
      return 1;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st.font);
    // The font is only recorded, never freed here; WM_GETFONT hands back the same handle.
    case WM_SETFONT: st.font = reinterpret_cast<HFONT>(wParam); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA t, HWND owner, DLGPROC proc, LPARAM param) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (owner && !Get(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return CreateFromTemplate(instance, *t, owner, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const DLGTEMPLATE* t = FindTemplate(instance, name);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The copy is made before creation, and all creation reads the copy.
  DLGTEMPLATE copy = *t;  // the module may drop its resources while the dialog runs
  return CreateDialogIndirectParamA(instance, &copy, owner, proc, param);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA t, HWND owner, DLGPROC proc, LPARAM param) {
  return RunModal(instance, t, owner, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  const DLGTEMPLATE* t = FindTemplate(instance, name);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  DLGTEMPLATE copy = *t;
  return RunModal(instance, &copy, owner, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto w = Get(dialog);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A window without dialog state gets one, so any window can be ended.
  if (!w->dialog) w->dialog = std::make_unique<DialogState>();
  DialogState& st = *w->dialog;
  // Later calls are accepted but change neither the result nor the visibility.
  if (st.ended) return TRUE;  // the first end decides the result
  st.ended = true;
  st.result = result;
  // A modeless dialog is only hidden; a modal one is left for RunModal to destroy.
  if (!st.modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  auto list = Controls(dialog);
  std::vector<HWND> stops;
  for (HWND h : list)
    if ((StyleOf(h) & WS_TABSTOP) && Usable(h)) stops.push_back(h);
  // With no tab stops the given control is returned unchanged, possibly null.
  if (stops.empty()) return control;
  if (!control || !IsChild(dialog, control)) return previous ? stops.back() : stops.front();
  // Walk from the control's place in the child list (it may not be a stop itself).
  auto it = std::find(list.begin(), list.end(), control);
  size_t n = list.size(), i = static_cast<size_t>(it - list.begin());
  for (size_t step = 1; step <= n; ++step) {
    // The walk wraps around: with children A, B, C and B given, the previous stop is checked at (1
    // + 3 - 1) % 3 = 0, so A is returned.
    size_t j = previous ? (i + n - step) % n : (i + step) % n;
    HWND h = list[j];
    if ((StyleOf(h) & WS_TABSTOP) && Usable(h)) return h;
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  auto list = Controls(dialog);
  auto it = std::find(list.begin(), list.end(), control);
  if (it == list.end()) return control;
  size_t i = static_cast<size_t>(it - list.begin());
  // The group runs from the nearest WS_GROUP at or before the control (or the first child) up to,
  // but not including, the next WS_GROUP after it.
  size_t start = i;
  while (start > 0 && !(StyleOf(list[start]) & WS_GROUP)) --start;
  size_t end = i + 1;
  while (end < list.size() && !(StyleOf(list[end]) & WS_GROUP)) ++end;
  size_t n = end - start;
  for (size_t step = 1; step <= n; ++step) {
    // The search cycles inside the group only and ignores WS_TABSTOP. With styles G, -, -, G and
    // the control at index 2, the group is 0..2 and the next item wraps to index 0.
    size_t j = start + (previous ? (i - start + n - step) % n : (i - start + step) % n);
    if (Usable(list[j])) return list[j];
  }
  return control;
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !Get(dialog)) return FALSE;
  // Messages for windows outside the dialog are left for the caller to dispatch.
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  HWND target = msg->hwnd;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
    LRESULT code = Get(target) ? Send(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
    // A control that wants all keys, or this very message, gets it dispatched unchanged.
    bool wantsAll = (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
    if (msg->message == WM_KEYDOWN && !wantsAll) {
      HWND focus = FocusedChild(dialog);
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          // Shift held down (high bit of the key state) tabs backwards.
          Send(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          // Without a focused control in the dialog an arrow key is swallowed.
          if (!focus) return TRUE;
          HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
          if (next && next != focus) {
            DialogSetFocus(next);
            // Auto radio buttons are clicked when reached, so arrows move the selection and not
            // just focus.
            if (IsClass(next, "Button") && (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              Send(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id;
          // A focused push button presses itself; otherwise Enter presses the default button, or
          // IDOK when the dialog has none.
          if (focus && IsPushButton(focus)) {
            id = GetDlgCtrlID(focus);
          } else {
            LRESULT def = Send(dialog, DM_GETDEFID, 0, 0);
            id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
          }
          PressCommand(dialog, id);
          return TRUE;
        }
        case VK_ESCAPE: PressCommand(dialog, IDCANCEL); return TRUE;
        default: break;
      }
    }
    if (msg->message == WM_CHAR && !wantsAll && !(code & DLGC_WANTCHARS)) {
      // The character that follows a handled Tab, Enter or Escape key is swallowed so the control
      // neither inserts nor beeps for it.
      if (msg->wParam == '\t' && !(code & DLGC_WANTTAB)) return TRUE;
      if (msg->wParam == '\r' || msg->wParam == 27) return TRUE;
    }
  }
  // Every other message is translated and dispatched here, so a TRUE return means the caller must
  // not dispatch it again.
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!Get(dialog) || !rect) return FALSE;
  using namespace win::resources;
  // Same dialog-unit conversion as template coordinates.
  rect->left = MulDivRound(rect->left, kBaseUnitX, 4);
  rect->right = MulDivRound(rect->right, kBaseUnitX, 4);
  rect->top = MulDivRound(rect->top, kBaseUnitY, 8);
  rect->bottom = MulDivRound(rect->bottom, kBaseUnitY, 8);
  return TRUE;
}

// Horizontal base unit in the low word, vertical in the high word.
LONG GetDialogBaseUnits() { return MAKELONG(win::resources::kBaseUnitX, win::resources::kBaseUnitY); }

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? Send(c, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  // The buffer is emptied first, so a missing control still leaves a valid empty string.
  if (buffer && size > 0) buffer[0] = 0;
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(GetWindowTextA(c, buffer, size)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char buf[16];
  // A signed value reinterprets the bits, so 0xFFFFFFFF is written as -1; 16 bytes hold the
  // longest form, "-2147483648" plus its terminator.
  if (isSigned)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  else
    std::snprintf(buf, sizeof buf, "%u", value);
  return SetDlgItemTextA(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char buf[64];
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  // Only spaces may surround the number: " 42 " gives 42, while "42x", an empty field or a value
  // out of range gives 0 with translated FALSE.
  char* p = buf;
  while (*p == ' ') ++p;
  char* end = nullptr;
  if (isSigned) {
    long long v = std::strtoll(p, &end, 10);
    while (end && *end == ' ') ++end;
    if (end == p || (end && *end) || v < INT32_MIN || v > INT32_MAX) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(static_cast<int>(v));
  }
  // A minus sign is rejected outright, since strtoull would accept "-5" and return it wrapped
  // around.
  if (*p == '-') return 0;
  unsigned long long v = std::strtoull(p, &end, 10);
  while (end && *end == ' ') ++end;
  if (end == p || (end && *end) || v > UINT32_MAX) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  Send(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(Send(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  if (!Get(dialog)) return FALSE;
  // Every ID in the range is set, checked only for checkId; IDs with no control are skipped, and
  // firstId greater than lastId changes nothing yet still returns TRUE.
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(dialog, id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}
