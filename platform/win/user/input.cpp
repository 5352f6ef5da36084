// Focus, activation, mouse capture, key state, the cursor and its position.
#include <algorithm>
#include <map>

#include "user_internal.h"
#include "win_kernel.h"
#include "win_script.h"

namespace win::user {

// Clears each of the three shared window slots (focus, active, capture) that still names hwnd. No
// messages are sent, so a destroyed handle is never handed out or messaged later.
void ForgetWindow(HWND hwnd) {
  auto& s = S();
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
}

// Sets the focus slot directly, without WM_KILLFOCUS or WM_SETFOCUS and without activating the
// window's root.
void SetFocusQuiet(HWND hwnd) { S().focus = hwnd; }

}  // namespace win::user

using namespace win::user;

// Returns the previous focus, and a null hwnd clears focus. Activating the root can itself move
// focus, because SetActiveWindow focuses the root. So after it the code checks again that hwnd
// still exists and whether focus already landed there, which keeps the focus pair from being sent
// twice.
HWND SetFocus(HWND hwnd) {
  auto& s = S();
  if (hwnd && !Get(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = s.focus;
  if (hwnd == old) return old;
  if (hwnd) {
    HWND root = RootOf(hwnd);
    if (root != s.active) SetActiveWindow(root);
    if (!Get(hwnd)) return nullptr;
    if (s.focus == hwnd) return old;
  }
  // Read again rather than reusing old, because activation may have moved focus in between; the
  // kill message goes to whoever holds focus now.
  HWND prev = s.focus;
  s.focus = hwnd;
  if (prev && Get(prev)) Send(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // A WM_KILLFOCUS handler may have moved focus or destroyed hwnd, so WM_SETFOCUS goes out only if
  // hwnd still holds focus and exists.
  if (hwnd && s.focus == hwnd && Get(hwnd)) Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
  return old;
}

HWND GetFocus() { return S().focus; }

HWND SetActiveWindow(HWND hwnd) {
  auto& s = S();
  if (hwnd) {
    if (!Get(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Activation always names a top-level window: a child passed in is replaced by its root.
    hwnd = RootOf(hwnd);
  }
  HWND old = s.active;
  if (old == hwnd) return old;
  s.active = hwnd;
  if (old && Get(old)) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
  }
  // A deactivation handler activated some other window, and that nested call already did the rest,
  // so it is skipped here.
  if (s.active != hwnd) return old;
  if (hwnd) {
    {
      // Moves the window to the front of the top-level list under the shared mutex; a window
      // missing from the list is not added.
      std::lock_guard<std::recursive_mutex> lock(s.mutex);
      auto& list = s.topLevel;
      auto it = std::find(list.begin(), list.end(), hwnd);
      if (it != list.end()) {
        list.erase(it);
        list.insert(list.begin(), hwnd);
      }
    }
    Send(hwnd, WM_NCACTIVATE, TRUE, 0);
    Send(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    // Focus moves to the root only when nothing has focus or focus lies in another tree. For
    // example, activating A while its child B is focused leaves B focused.
    if (s.active == hwnd && Get(hwnd) && (!s.focus || RootOf(s.focus) != hwnd)) SetFocus(hwnd);
  } else if (s.focus) {
    SetFocus(nullptr);
  }
  return old;
}

HWND GetActiveWindow() { return S().active; }
// Foreground and active share one slot.
HWND GetForegroundWindow() { return S().active; }
BOOL SetForegroundWindow(HWND hwnd) {
  if (!Get(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  auto& s = S();
  // Unlike SetFocus, an invalid window sets no last error.
  if (hwnd && !Get(hwnd)) return nullptr;
  HWND old = s.capture;
  if (old == hwnd) return old;
  s.capture = hwnd;
  if (old && Get(old)) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  auto& s = S();
  HWND old = s.capture;
  // Always succeeds, even with no holder; the loser's message carries a null new holder.
  s.capture = nullptr;
  if (old && Get(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture; }

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE k = S().keys[vk];
  // The 0x80 down bit becomes the sign bit 0x8000 and the 0x01 bit passes through, so a stored
  // 0x81 yields 0x8001.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // Reads a table separate from GetKeyState's and reports only the down bit.
  return static_cast<SHORT>((S().asyncKeys[vk] & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = S().cursorPos;
  return TRUE;
}

// Only moves the position; no mouse message follows.
BOOL SetCursorPos(int x, int y) {
  auto& s = S();
  // Clamps to the screen: (-5, 99999) on a 1024 by 768 screen stores (0, 767).
  s.cursorPos.x = std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
  s.cursorPos.y = std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

BOOL MessageBeep(UINT type) {
  LogBeep(type);
  return TRUE;
}

// Cursors and icons ---------------------------------------------------------------

namespace {

struct CursorObject {
  // module is null for system cursors and icons. Numbered resources are named "#" plus their
  // number.
  std::string name;  // "IDC_WAIT", or the resource name
  HMODULE module = nullptr;
  bool icon = false;
};

struct CursorTable {
  std::map<uintptr_t, CursorObject> objects;
  // Names carry an "i:" or "c:" prefix in the key, so a cursor and an icon with the same name get
  // distinct handles.
  std::map<std::pair<HMODULE, std::string>, uintptr_t> shared;  // LoadCursor/LoadIcon give shared handles
  // Handles go up in steps of 4 and are never reused.
  uintptr_t next = 0x40010000;
};

CursorTable& Cursors() {
  // Allocated once and never freed, so it outlives static destruction.
  static CursorTable* t = new CursorTable();
  return *t;
}

const char* SystemCursorName(WORD id) {
  switch (id) {
    case 32512: return "IDC_ARROW";
    case 32513: return "IDC_IBEAM";
    case 32514: return "IDC_WAIT";
    case 32515: return "IDC_CROSS";
    case 32516: return "IDC_UPARROW";
    case 32640: return "IDC_SIZE";
    case 32641: return "IDC_ICON";
    case 32642: return "IDC_SIZENWSE";
    case 32643: return "IDC_SIZENESW";
    case 32644: return "IDC_SIZEWE";
    case 32645: return "IDC_SIZENS";
    case 32646: return "IDC_SIZEALL";
    case 32648: return "IDC_NO";
    case 32649: return "IDC_HAND";
    case 32650: return "IDC_APPSTARTING";
    case 32651: return "IDC_HELP";
    default: return nullptr;
  }
}

const char* SystemIconName(WORD id) {
  switch (id) {
    case 32512: return "IDI_APPLICATION";
    case 32513: return "IDI_HAND";
    case 32514: return "IDI_QUESTION";
    case 32515: return "IDI_EXCLAMATION";
    case 32516: return "IDI_ASTERISK";
    case 32517: return "IDI_WINLOGO";
    default: return nullptr;
  }
}

// Returns the existing handle for the same module, kind and name, so two LoadCursorA(nullptr,
// IDC_ARROW) calls give the same value. Otherwise it registers a new object.
uintptr_t SharedHandle(HMODULE module, const std::string& name, bool icon) {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  auto& t = Cursors();
  auto key = std::make_pair(module, (icon ? "i:" : "c:") + name);
  auto it = t.shared.find(key);
  if (it != t.shared.end()) return it->second;
  uintptr_t h = t.next;
  t.next += 4;
  t.objects[h] = CursorObject{name, module, icon};
  t.shared[key] = h;
  return h;
}

}  // namespace

namespace win::user {
bool HasCursorResource(HMODULE module, const win::resources::ResourceName& name);
bool HasIconResource(HMODULE module, const win::resources::ResourceName& name);
bool CopyIconResource(HMODULE module, const win::resources::ResourceName& name, win::resources::IconResource* out);
}  // namespace win::user

// Copies the entry under the lock and works unlocked afterwards. Unknown handles and cursors fail.
// A system icon gets only the system icon size. A module icon also gets its resource image and
// fails if that resource is missing. out may be null, which just tests the handle.
bool win::resources::IconImage(HICON icon, IconResource* out) {
  CursorObject object;
  {
    std::lock_guard<std::recursive_mutex> lock(win::user::S().mutex);
    auto& t = Cursors();
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(icon));
    if (it == t.objects.end() || !it->second.icon) return false;
    object = it->second;
  }
  IconResource image;
  image.width = GetSystemMetrics(SM_CXICON);
  image.height = GetSystemMetrics(SM_CYICON);
  if (object.module) {
    // Shared handles keep "#id" for numbered resources, which the name parses back.
    if (!win::user::CopyIconResource(object.module, ResourceName(object.name), &image)) return false;
  }
  if (out) *out = std::move(image);
  return true;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  win::resources::ResourceName rn(name);
  if (!instance) {
    // With no instance, only numbered ids known as system cursors are accepted; string names fail.
    const char* sys = rn.name.empty() ? SystemCursorName(rn.id) : nullptr;
    if (!sys) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<HCURSOR>(SharedHandle(nullptr, sys, false));
  }
  if (!HasCursorResource(instance, rn)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Numbered resources are keyed as "#" plus the id, so id 101 becomes "#101".
  return reinterpret_cast<HCURSOR>(SharedHandle(instance, rn.name.empty() ? "#" + std::to_string(rn.id) : rn.name, false));
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  win::resources::ResourceName rn(name);
  if (!instance) {
    const char* sys = rn.name.empty() ? SystemIconName(rn.id) : nullptr;
    if (!sys) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<HICON>(SharedHandle(nullptr, sys, true));
  }
  if (!HasIconResource(instance, rn)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HICON>(SharedHandle(instance, rn.name.empty() ? "#" + std::to_string(rn.id) : rn.name, true));
}

// Loaded cursors and icons are shared: destroying one is a no-op.
BOOL DestroyCursor(HCURSOR cursor) {
  // Only reports whether the handle is known; nothing is removed.
  return Cursors().objects.count(reinterpret_cast<uintptr_t>(cursor)) ? TRUE : FALSE;
}
BOOL DestroyIcon(HICON icon) { return Cursors().objects.count(reinterpret_cast<uintptr_t>(icon)) ? TRUE : FALSE; }

HCURSOR SetCursor(HCURSOR cursor) {
  auto& s = S();
  HCURSOR old = s.cursor;
  // Stores the handle unchecked; nothing is drawn.
  s.cursor = cursor;
  return old;
}

HCURSOR GetCursor() { return S().cursor; }

int ShowCursor(BOOL show) {
  auto& s = S();
  // Unbounded in both directions; each call moves the count by one and returns the new value.
  s.cursorShowCount += show ? 1 : -1;
  return s.cursorShowCount;
}

namespace win::script {
std::string CursorName(HCURSOR cursor) {
  auto& t = Cursors();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(cursor));
  // Unknown or null handles give an empty string.
  return it == t.objects.end() ? std::string() : it->second.name;
}
std::string CurrentCursorName() { return CursorName(S().cursor); }
}  // namespace win::script
