// Scripted input, the test pump, scripted dialogs and message boxes, and
// the logs tests read.
#include <algorithm>
#include <deque>

#include "user_internal.h"
#include "win_script.h"

namespace win::user {
namespace {

// Keeps the queues and logs that scripted tests share with the window code, drives that code
// through its message queue, and searches the window tree. Tests queue dialog scripts and
// message-box answers, the window code takes them front first, one per use, and appends what
// happened to logs that tests read back as copies. Mouse and keyboard input updates the async key
// state, posts to the window picked by a hit test or by focus, then pumps until idle, so each
// input call returns only after its effects have run. ResetLogs empties every queue and log
// between tests.
struct ScriptState {
  // TakeDialogScript hands out the front entry once and yields an empty function when none is
  // left.
  std::deque<win::script::DialogScript> dialogScripts;
  std::deque<int> answers;
  // Logs grow in event order; the readers return copies, so a vector a test already holds does not
  // change.
  std::vector<win::script::DialogRecord> dialogs;
  std::vector<win::script::MessageBoxRecord> boxes;
  std::vector<UINT> beeps;
};

// Created on first use and never deleted, so the state stays valid even for code that runs during
// static destruction.
ScriptState& SS() {
  static ScriptState* s = new ScriptState();
  return *s;
}

constexpr int kPumpLimit = 100000;  // a window that keeps posting to itself must not hang the pump

}  // namespace

void LogBeep(UINT type) { SS().beeps.push_back(type); }

std::function<void(HWND)> TakeDialogScript() {
  auto& q = SS().dialogScripts;
  if (q.empty()) return nullptr;
  auto f = std::move(q.front());
  q.pop_front();
  return f;
}

void LogDialog(const std::string& caption, INT_PTR result, bool scripted, bool cancelled) {
  SS().dialogs.push_back(win::script::DialogRecord{caption, result, scripted, cancelled});
}

// On an empty queue this returns false and leaves *answer as it was.
bool TakeMessageBoxAnswer(int* answer) {
  auto& q = SS().answers;
  if (q.empty()) return false;
  *answer = q.front();
  q.pop_front();
  return true;
}

void LogMessageBox(HWND owner, const std::string& caption, const std::string& text, UINT flags, int result,
                   bool answered) {
  SS().boxes.push_back(win::script::MessageBoxRecord{owner, caption, text, flags, result, answered});
}

// Handles at most one message and returns false when the queue is empty or holds WM_QUIT, which
// ends the caller's loop.
bool PumpOne(int filterCode) {
  MSG m;
  if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) return false;
  if (m.message == WM_QUIT) {
    // The peek removed WM_QUIT, so it is posted again to stay visible to an outer message loop.
    PostQuitMessage(static_cast<int>(m.wParam));
    return false;
  }
  // The serial is read before dispatch and handed to SettlePaint afterwards, even when a message
  // filter consumed the WM_PAINT.
  unsigned serial = m.message == WM_PAINT ? PaintSerial(m.hwnd) : 0;
  if (!CallMsgFilterA(&m, filterCode)) {
    HWND root = m.hwnd ? RootOf(m.hwnd) : nullptr;
    // Dialog navigation is tried only when the top window is a dialog; if IsDialogMessageA takes
    // the message, normal dispatch is skipped.
    if (!(root && DialogOf(root) && IsDialogMessageA(root, &m))) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  if (m.message == WM_PAINT) SettlePaint(m.hwnd, serial);
  return true;
}

}  // namespace win::user

using namespace win::user;

namespace win::script {

// Pumps until empty, runs idle hooks, and repeats only if they posted more, stopping at a WM_QUIT
// at the front. kPumpLimit caps the count for the whole call, not per round.
int PumpUntilIdle() {
  int count = 0;
  MSG m;
  do {
    while (count < kPumpLimit && PumpOne(MSGF_HOSTLOOP)) ++count;
    RunIdleHooks();
  } while (count < kPumpLimit && PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && m.message != WM_QUIT);
  return count;
}

// Each PumpUntilIdle has its own cap, so the total can exceed kPumpLimit; the last pump handles
// what the final workers posted.
int PumpUntilWorkersDone() {
  int count = 0;
  do count += PumpUntilIdle();
  while (WaitForWorkers());
  return count + PumpUntilIdle();
}

// Finding ------------------------------------------------------------------------

namespace {

// Drops mnemonic ampersands and turns a doubled one into one: "&Open" becomes "Open", "Save &&
// Exit" becomes "Save & Exit".
std::string StripAmp(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&') continue;
    if (s[i] == '&') ++i;
    r += s[i];
  }
  return r;
}

// Tests every window of a level before descending, so a direct child beats a deeper match and list
// order decides within a level. A null parent starts from the top-level windows; an unknown parent
// finds nothing. Each level's list is a local copy, so a callback that creates or destroys windows
// does not disturb the walk.
HWND Search(HWND parent, const std::function<bool(HWND)>& match) {
  std::vector<HWND> list;
  if (parent) {
    auto w = Get(parent);
    if (!w) return nullptr;
    list = w->children;
  } else {
    list = S().topLevel;
  }
  for (HWND h : list)
    if (match(h)) return h;
  for (HWND h : list)
    if (HWND r = Search(h, match)) return r;
  return nullptr;
}

}  // namespace

HWND FindById(HWND parent, int id) {
  // The WS_CHILD test keeps top-level windows from matching by ID.
  return Search(parent, [&](HWND h) { return (StyleOf(h) & WS_CHILD) && GetDlgCtrlID(h) == id; });
}

HWND FindByClass(HWND parent, const std::string& className) {
  return Search(parent, [&](HWND h) { return EqualNoCase(ClassName(h), className); });
}

HWND FindByText(HWND parent, const std::string& text) {
  // Both sides lose their ampersands and compare without case, so "open" finds a button labelled
  // "&Open".
  return Search(parent, [&](HWND h) { return EqualNoCase(StripAmp(Text(h)), StripAmp(text)); });
}

HWND FindTopLevel(const std::string& caption) {
  for (HWND h : S().topLevel)
    if (EqualNoCase(Text(h), caption)) return h;
  return nullptr;
}

// One extra byte holds the terminator; the string is then trimmed to the count actually copied,
// and a negative count gives empty text.
std::string Text(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowTextA(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(got, 0)));
  return s;
}

std::string ClassName(HWND hwnd) {
  auto w = Get(hwnd);
  return w ? w->cls->name : std::string();
}

// Mouse ------------------------------------------------------------------------

namespace {

bool Transparent(HWND h) { return Send(h, WM_NCHITTEST, 0, 0) == HTTRANSPARENT; }

// Descends to the deepest window under the point: at each level the first visible, non-transparent
// child containing it in the current window's client coordinates is taken, with right and bottom
// edges outside. Null only when hwnd itself is unknown.
HWND HitTest(HWND hwnd, POINT screen) {
  HWND cur = hwnd;
  for (;;) {
    auto w = Get(cur);
    if (!w) return nullptr;
    POINT p = screen;
    ScreenToClient(cur, &p);
    HWND next = nullptr;
    for (HWND c : w->children) {
      auto cw = Get(c);
      if (!cw || !(cw->style & WS_VISIBLE)) continue;
      const RECT& r = cw->rect;
      if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
      if (Transparent(c)) continue;
      next = c;
      break;
    }
    // A disabled child stops the descent, so its parent receives the input.
    if (!next || !IsWindowEnabled(next)) return cur;  // disabled windows take no clicks
    cur = next;
  }
}

// Follows parents only while WS_CHILD is set, so WS_DISABLED on the window or any ancestor up to
// its top-level window counts.
bool Enabled(HWND h) {
  for (auto w = Get(h); w; w = (w->style & WS_CHILD) ? Get(w->parent) : nullptr)
    if (w->style & WS_DISABLED) return false;
  return true;
}

WPARAM MouseKeys() {
  auto& k = S().asyncKeys;
  WPARAM f = 0;
  if (k[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

void SetAsync(int vk, bool down) {
  auto& k = S().asyncKeys;
  if (down)
    k[vk] |= 0x80;
  else
    k[vk] &= static_cast<BYTE>(~0x80);
}

// Key state and cursor change first, so the wParam built later shows the button down on a press
// and up on a release. With capture set, the captured window gets the message directly, with no
// hit test, enabled check or activation.
void Mouse(HWND hwnd, int x, int y, UINT msg, int vk, bool down) {
  auto& s = S();
  if (!Get(hwnd)) return;
  POINT screen{x, y};
  ClientToScreen(hwnd, &screen);
  s.cursorPos = screen;
  if (vk >= 0) SetAsync(vk, down);
  HWND target = s.capture ? s.capture : HitTest(hwnd, screen);
  if (!target) return;
  if (!s.capture && !Enabled(target)) {
    if (vk >= 0) Post(nullptr, WM_NULL, 0, 0, vk, down);  // the button state still changes
    PumpUntilIdle();
    return;
  }
  POINT cp = screen;
  ScreenToClient(target, &cp);
  if (!s.capture) {
    // WM_MOUSEACTIVATE is sent only on a press; its result decides whether the top window is
    // activated and whether the click is swallowed.
    Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg));
    if (down && Get(target)) {
      HWND root = RootOf(target);
      LRESULT r = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(HTCLIENT, msg));
      if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && root != GetActiveWindow() && Get(root))
        SetActiveWindow(root);
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) {
        Post(nullptr, WM_NULL, 0, 0, vk, down);
        PumpUntilIdle();
        return;
      }
    }
  }
  // The sent messages may have destroyed the target, so it is checked again.
  if (!Get(target)) return;
  // Coordinates are packed as 16-bit words: a client x of -5 becomes 0xFFFB, which GET_X_LPARAM
  // reads back as -5.
  Post(target, msg, MouseKeys(), MAKELPARAM(static_cast<WORD>(cp.x), static_cast<WORD>(cp.y)), vk, down);
  PumpUntilIdle();
}

UINT DownMsg(Button b) { return b == Button::Left ? WM_LBUTTONDOWN : b == Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN; }
UINT UpMsg(Button b) { return b == Button::Left ? WM_LBUTTONUP : b == Button::Right ? WM_RBUTTONUP : WM_MBUTTONUP; }
int Vk(Button b) { return b == Button::Left ? VK_LBUTTON : b == Button::Right ? VK_RBUTTON : VK_MBUTTON; }

}  // namespace

void MouseMove(HWND hwnd, int x, int y) { Mouse(hwnd, x, y, WM_MOUSEMOVE, -1, false); }
void MouseDown(HWND hwnd, int x, int y, Button b) { Mouse(hwnd, x, y, DownMsg(b), Vk(b), true); }
void MouseUp(HWND hwnd, int x, int y, Button b) { Mouse(hwnd, x, y, UpMsg(b), Vk(b), false); }

// The target for WM_CONTEXTMENU is hit-tested again because the button messages may have changed
// the windows; a disabled or vanished target gets no request.
void Click(HWND hwnd, int x, int y, Button b) {
  MouseDown(hwnd, x, y, b);
  MouseUp(hwnd, x, y, b);
  if (b == Button::Right && Get(hwnd)) {
    // The context-menu request follows the right button's release.
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    HWND target = S().capture ? S().capture : HitTest(hwnd, screen);
    if (target && Enabled(target)) {
      Post(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target),
           MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
      PumpUntilIdle();
    }
  }
}

// The second press is WM_LBUTTONDBLCLK only when the class under the point has CS_DBLCLKS,
// otherwise a plain WM_LBUTTONDOWN.
void DoubleClick(HWND hwnd, int x, int y) {
  MouseDown(hwnd, x, y);
  MouseUp(hwnd, x, y);
  POINT screen{x, y};
  ClientToScreen(hwnd, &screen);
  HWND target = S().capture ? S().capture : HitTest(hwnd, screen);
  auto w = Get(target);
  bool dbl = w && (w->cls->style & CS_DBLCLKS);
  Mouse(hwnd, x, y, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, VK_LBUTTON, true);
  MouseUp(hwnd, x, y);
}

// Integer steps end exactly on to: from (0,0) to (10,5) in 3 steps the moves reach (3,1), (6,3),
// (10,5). Steps below 1 count as one.
void Drag(HWND hwnd, POINT from, POINT to, int steps, Button b) {
  MouseDown(hwnd, from.x, from.y, b);
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    int x = from.x + (to.x - from.x) * i / steps;
    int y = from.y + (to.y - from.y) * i / steps;
    MouseMove(hwnd, x, y);
  }
  MouseUp(hwnd, to.x, to.y, b);
}

// Keyboard -----------------------------------------------------------------------

namespace {

HWND KeyTarget() {
  auto& s = S();
  return s.focus ? s.focus : s.active;
}

void Key(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  SetAsync(vk, down);
  UINT msg = down ? WM_KEYDOWN : WM_KEYUP;
  // The key-up lParam sets the previous-state and transition bits with a repeat count of 1, as
  // Win32 keystroke messages do on release.
  LPARAM lp = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  Post(KeyTarget(), msg, static_cast<WPARAM>(vk), lp, vk, down);
  PumpUntilIdle();
}

// The key and shift state that type c on a US layout; false if none does.
bool KeyFor(char c, int* vk, bool* shift) {
  *shift = false;
  // Letter virtual keys are the upper-case codes, so a lower-case letter needs no shift.
  if (c >= 'a' && c <= 'z') { *vk = c - 'a' + 'A'; return true; }
  if (c >= 'A' && c <= 'Z') { *vk = c; *shift = true; return true; }
  if (c >= '0' && c <= '9') { *vk = c; return true; }
  const std::string shifted = ")!@#$%^&*(";
  // The position in the shifted row is the digit: ')' at 0 is shift with '0', '!' at 1 is shift
  // with '1'.
  if (auto p = shifted.find(c); p != std::string::npos) { *vk = '0' + static_cast<int>(p); *shift = true; return true; }
  struct K { char plain, upper; int vk; };
  // Each entry pairs a character and its shifted partner with the one key that types both.
  static const K table[] = {{';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD},
                            {'.', '>', 0xBE}, {'/', '?', 0xBF}, {'`', '~', 0xC0}, {'[', '{', 0xDB},
                            {'\\', '|', 0xDC}, {']', '}', 0xDD}, {'\'', '"', 0xDE}};
  for (auto& k : table) {
    if (c == k.plain) { *vk = k.vk; return true; }
    if (c == k.upper) { *vk = k.vk; *shift = true; return true; }
  }
  if (c == ' ') { *vk = VK_SPACE; return true; }
  if (c == '\n' || c == '\r') { *vk = VK_RETURN; return true; }
  if (c == '\t') { *vk = VK_TAB; return true; }
  return false;
}

}  // namespace

void KeyDown(int vk) { Key(vk, true); }
void KeyUp(int vk) { Key(vk, false); }
void PressKey(int vk) {
  KeyDown(vk);
  KeyUp(vk);
}

// A character KeyFor cannot map is posted as a bare WM_CHAR, with no key-down or key-up around it.
void Type(const std::string& text) {
  for (char c : text) {
    int vk;
    bool shift;
    if (!KeyFor(c, &vk, &shift)) {
      Post(KeyTarget(), WM_CHAR, static_cast<unsigned char>(c), 1);
      PumpUntilIdle();
      continue;
    }
    // Shift is pressed around a character only when not already held, so a Shift held by KeyDown
    // stays down.
    bool held = (S().asyncKeys[VK_SHIFT] & 0x80) != 0;
    if (shift && !held) KeyDown(VK_SHIFT);
    PressKey(vk);
    if (shift && !held) KeyUp(VK_SHIFT);
  }
}

// Dialog fields ---------------------------------------------------------------------

namespace {
HWND Usable(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return (c && IsWindowVisible(c) && IsWindowEnabled(c)) ? c : nullptr;
}
}  // namespace

// Focus is set first and the control checked again, since a focus change can destroy it. A combo
// box is emptied, other controls have all text selected so typing overwrites it, and empty text in
// an Edit is removed with Delete.
bool SetField(HWND dialog, int id, const std::string& text) {
  HWND c = Usable(dialog, id);
  if (!c) return false;
  if (GetFocus() != c) SetFocus(c);
  if (!Get(c)) return false;
  if (IsClass(c, "ComboBox"))
    Send(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  else
    Send(c, EM_SETSEL, 0, -1);
  PumpUntilIdle();
  if (text.empty()) {
    if (IsClass(c, "Edit")) PressKey(VK_DELETE);
  } else {
    Type(text);
  }
  return true;
}

std::string GetField(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? Text(c) : std::string();
}

// Clicks the centre of the client area through the full mouse path, so capture, activation and
// hooks act as on a real click.
bool PressButton(HWND dialog, int id) {
  HWND c = Usable(dialog, id);
  if (!c) return false;
  RECT r;
  GetClientRect(c, &r);
  Click(c, r.right / 2, r.bottom / 2);
  return true;
}

// Three presses are enough to pass once through a button that cycles through three states.
bool SetCheck(HWND dialog, int id, bool checked) {
  for (int i = 0; i < 3; ++i) {
    if (IsChecked(dialog, id) == checked) return true;
    if (!PressButton(dialog, id)) return false;
  }
  return IsChecked(dialog, id) == checked;
}

// An indeterminate state counts as not checked.
bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// A list box item that is not fully visible is scrolled to the top and measured again, then
// clicked one pixel inside its top-left corner, with Control held around the click when ctrl is
// set. Classes other than combo and list box fail.
bool PickItem(HWND dialog, int id, int index, bool ctrl) {
  HWND c = Usable(dialog, id);
  if (!c) return false;
  if (IsClass(c, "ComboBox")) {
    if (index < 0 || index >= Send(c, CB_GETCOUNT, 0, 0)) return false;
    ComboUserPick(c, index);
    PumpUntilIdle();
    return true;
  }
  if (!IsClass(c, "ListBox") || index < 0 || index >= Send(c, LB_GETCOUNT, 0, 0)) return false;
  RECT item;
  Send(c, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  RECT client;
  GetClientRect(c, &client);
  if (item.top < 0 || item.bottom > client.bottom) {
    Send(c, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    Send(c, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  if (ctrl) KeyDown(VK_CONTROL);
  Click(c, 1, item.top + 1);
  if (ctrl) KeyUp(VK_CONTROL);
  return true;
}

bool PickItemText(HWND dialog, int id, const std::string& text) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return false;
  UINT find = IsClass(c, "ComboBox") ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT;
  // Start index -1 searches the whole list; a negative result means no exact match.
  LRESULT i = Send(c, find, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  return i >= 0 && PickItem(dialog, id, static_cast<int>(i));
}

std::vector<std::string> ListItems(HWND dialog, int id) {
  std::vector<std::string> out;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return out;
  bool combo = IsClass(c, "ComboBox");
  LRESULT n = Send(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    LRESULT len = Send(c, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::string s(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, '\0');
    Send(c, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
    out.push_back(s);
  }
  return out;
}

// Scripts and logs --------------------------------------------------------------

void OnNextDialog(DialogScript script) { SS().dialogScripts.push_back(std::move(script)); }
std::vector<DialogRecord> DialogLog() { return SS().dialogs; }
void AnswerNextMessageBox(int answer) { SS().answers.push_back(answer); }
std::vector<MessageBoxRecord> MessageBoxLog() { return SS().boxes; }
std::vector<UINT> BeepLog() { return SS().beeps; }

// The menu and box scripts are cleared too, so no leftover answer or script reaches the next test.
void ResetLogs() {
  auto& s = SS();
  s.dialogScripts.clear();
  s.answers.clear();
  s.dialogs.clear();
  s.boxes.clear();
  s.beeps.clear();
  ResetMenuScript();
  win::user::ResetBoxScript();
}

}  // namespace win::script
