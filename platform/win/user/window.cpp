// Windows: creation and destruction, the handle table, hierarchy, window
// data, text, visibility, enabling, placement and coordinates.
#include <algorithm>
#include <cstring>

#include "user_internal.h"
#include "win_kernel.h"

namespace win::user {

// Returns a shared_ptr, so the Window a caller holds stays alive even if another call erases it
// from the table meanwhile. A null handle returns at once without taking the lock. Any handle not
// in the table also yields null, which is how every caller here tells a dead window from a live
// one.
std::shared_ptr<Window> Get(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second;
}

// Handles stay below 2^31, so that code keeping them in 32-bit fields
// works, and are never reused, so that a stale handle stays invalid.
HWND NewHandle() {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  // Each call advances the counter by 4. The lock makes concurrent calls get distinct values.
  HWND h = reinterpret_cast<HWND>(s.nextHandle);
  s.nextHandle += 4;
  return h;
}

// An unknown handle reads as style 0, so IsIconic and IsZoomed report FALSE for a dead window
// instead of failing.
DWORD StyleOf(HWND hwnd) {
  auto w = Get(hwnd);
  return w ? w->style : 0;
}

bool IsClass(HWND hwnd, const char* name) {
  auto w = Get(hwnd);
  // The class name is compared without regard to case. A dead handle gives false.
  return w && EqualNoCase(w->cls->name, name);
}

// Climbs parent links only while the current window has WS_CHILD, and stops early if a parent is
// gone. A child inside a child panel of a dialog resolves to the dialog, a top-level window
// resolves to itself, and a dead handle resolves to null. Owner links are not followed.
HWND RootOf(HWND hwnd) {
  auto w = Get(hwnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    auto p = Get(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

// Picks one frame width by precedence (thick frame, then dialog frame, then thin border), adds the
// client and static edges, and uses that width for all four sides. For
// WS_THICKFRAME|WS_CAPTION|WS_VSCROLL the result is left = bottom = frame, top = frame + caption
// height, and right = frame + scroll bar width.
RECT NonClientInsets(DWORD style, DWORD exStyle) {
  RECT r{0, 0, 0, 0};
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    frame = GetSystemMetrics(SM_CXBORDER);
  if (exStyle & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) frame += GetSystemMetrics(SM_CXBORDER);
  r.left = r.top = r.right = r.bottom = frame;
  // WS_CAPTION spans two style bits. The equality test adds a caption only when both are set, so
  // WS_BORDER alone adds no caption.
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

RECT WindowInsets(const Window& w) {
  RECT r = NonClientInsets(w.style, w.exStyle);
  // The menu bar counts only for non-child windows. For children the menu argument is stored as
  // the control id instead.
  if (w.menu && !(w.style & WS_CHILD)) r.top += GetSystemMetrics(SM_CYMENU);
  return r;
}

// The client area is the window size minus the insets, clamped at zero, and always starts at 0,0.
// A 200x100 window with insets left 3, right 3, top 25, bottom 3 gives (0,0,194,72). A window
// smaller than its frame gives an empty rect, not a negative one.
RECT ClientRectOf(const Window& w) {
  RECT in = WindowInsets(w);
  LONG cw = (w.rect.right - w.rect.left) - in.left - in.right;
  LONG ch = (w.rect.bottom - w.rect.top) - in.top - in.bottom;
  return RECT{0, 0, std::max<LONG>(cw, 0), std::max<LONG>(ch, 0)};
}

// A child's rect is stored relative to its parent's client area, so the recursion adds each
// ancestor's client origin until it reaches a non-child. For example, a child at left 10 with a
// left inset of 2, inside a parent whose client origin is (100,50), has client origin x = 112.
POINT ClientOrigin(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) return POINT{0, 0};
  RECT in = WindowInsets(*w);
  POINT p{w->rect.left + in.left, w->rect.top + in.top};
  if ((w->style & WS_CHILD) && w->parent) {
    POINT o = ClientOrigin(w->parent);
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

void SendSizeAndMove(HWND hwnd, bool moved, bool sized) {
  auto w = Get(hwnd);
  if (!w) return;
  if (sized) {
    RECT c = ClientRectOf(*w);
    // The kind comes from the style bits alone. Minimized takes precedence if both WS_MINIMIZE and
    // WS_MAXIMIZE are somehow set.
    WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    Send(hwnd, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
  }
  // Looked up again because the WM_SIZE handler may have destroyed the window. In that case no
  // WM_MOVE is sent.
  w = Get(hwnd);
  if (moved && w) {
    RECT in = WindowInsets(*w);
    // The client origin is cut to 16 bits per coordinate to fit MAKELPARAM, so a position of -5
    // arrives as 0xFFFB. For a child the values are in parent client coordinates.
    Send(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->rect.left + in.left), static_cast<WORD>(w->rect.top + in.top)));
  }
}

namespace {

// Returns the z-order list that holds w: the parent's children for a child with a live parent, and
// the global top-level list otherwise. The front of the list is the top of the z-order. The
// returned reference is into shared state, and callers mutate it.
std::vector<HWND>& SiblingList(Window& w) {
  auto& s = S();
  if ((w.style & WS_CHILD) && w.parent) {
    auto p = Get(w.parent);
    if (p) return p->children;
  }
  return s.topLevel;
}

void Unlink(Window& w) {
  auto& list = SiblingList(w);
  // Removes every occurrence of the handle, so a duplicate entry cannot survive.
  list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

// Walks from hwnd upward through WS_CHILD parent links. It is true when root is hwnd itself or one
// of those ancestors. Owned popups are not in their owner's subtree.
bool InSubtree(HWND root, HWND hwnd) {
  for (auto w = Get(hwnd); w; w = (w->style & WS_CHILD) ? Get(w->parent) : nullptr)
    if (w->handle == root) return true;
  return false;
}

// The flag is set on the whole subtree before any message goes out. A handler that calls
// DestroyWindow on any window in the tree then returns early instead of starting a second
// teardown.
void MarkDestroying(Window& w) {
  w.destroying = true;
  for (HWND c : w.children)
    if (auto cw = Get(c)) MarkDestroying(*cw);
}

// WM_DESTROY reaches the parent before its children. The child list is copied after the parent's
// handler runs, because that handler may create or destroy children. Children already gone are
// skipped.
void SendDestroyMessages(HWND hwnd) {
  Send(hwnd, WM_DESTROY, 0, 0);
  auto w = Get(hwnd);
  if (!w) return;
  auto children = w->children;
  for (HWND c : children)
    if (Get(c)) SendDestroyMessages(c);
}

// Frees bottom-up: children first, then WM_NCDESTROY, then menus, DCs, timers, queued messages,
// and finally the table entry. The loop always takes the front child. A freed child unlinks itself
// from this list. If it stays listed (for example after losing WS_CHILD), Get returns null on the
// next pass and the stale entry is erased, so the loop always shrinks.
void FreeWindow(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) return;
  w->destroying = true;
  while (!w->children.empty()) {
    HWND c = w->children.front();
    if (Get(c))
      FreeWindow(c);
    else
      w->children.erase(w->children.begin());
  }
  // Sent while the handle is still in the table, so the handler can still query the window.
  Send(hwnd, WM_NCDESTROY, 0, 0);
  DestroyWindowMenus(*w);
  ReleaseWindowDCs(hwnd);
  DropTimersFor(hwnd);
  DropMessagesFor(hwnd);
  ForgetWindow(hwnd);
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Unlink(*w);
  w->cls->windowCount--;
  w->props.clear();
  // Erasing drops the table's reference. The local shared_ptr keeps the Window alive until this
  // function returns.
  s.windows.erase(hwnd);
}

}  // namespace

// The rect is in this window's client coordinates. It is clipped to the client area and merged
// into the pending update rect, with ncDirty and, optionally, erase set. The same area is then
// pushed into every visible child, translated into that child's client coordinates, and marked to
// erase there whatever erase says here.
void InvalidateTree(HWND hwnd, const RECT* rect, bool erase) {
  auto w = Get(hwnd);
  if (!w) return;
  // Fields of the packed RECT are copied out before std::min/max take references.
  RECT c = ClientRectOf(*w);
  LONG l = c.left, t = c.top, r_ = c.right, b = c.bottom;
  if (rect) {
    RECT in = *rect;
    l = std::max<LONG>(LONG{in.left}, l);
    t = std::max<LONG>(LONG{in.top}, t);
    r_ = std::min<LONG>(LONG{in.right}, r_);
    b = std::min<LONG>(LONG{in.bottom}, b);
  }
  // An area that clips to nothing records no update and reaches no child.
  if (r_ <= l || b <= t) return;
  RECT r{l, t, r_, b};
  RECT u = w->update;
  // An empty update rect means nothing is pending. Otherwise the new area is merged as a bounding
  // box, so (0,0,10,10) plus (50,50,60,60) gives (0,0,60,60).
  if (u.right <= u.left || u.bottom <= u.top) {
    u = r;
  } else {
    u = RECT{std::min<LONG>(LONG{u.left}, l), std::min<LONG>(LONG{u.top}, t), std::max<LONG>(LONG{u.right}, r_),
             std::max<LONG>(LONG{u.bottom}, b)};
  }
  w->update = u;
  w->ncDirty = true;
  if (erase) w->erase = true;
  // Children share their parent's surface: what the parent repaints under
  // them has to be painted again.
  for (HWND ch : w->children) {
    auto cw = Get(ch);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT in = WindowInsets(*cw);
    // Child rects share the parent's client coordinates, so subtracting the child's position and
    // insets maps the area into the child's client space. The parent area (0,0,100,100) and a
    // child at (20,30) with 2-pixel insets give (-22,-32,78,68).
    RECT cr{r.left - cw->rect.left - in.left, r.top - cw->rect.top - in.top,
            r.right - cw->rect.left - in.left, r.bottom - cw->rect.top - in.top};
    InvalidateTree(ch, &cr, true);
  }
}

}  // namespace win::user

using namespace win::user;

// Validates the class and parent, fills in defaults, and registers a hidden Window in the table
// and z-order before any message, so handlers can already use the handle. It then runs the CBT
// hook, WM_NCCREATE, WM_CREATE, size/move, parent notification and optional showing. After each
// message it checks Get, because any handler may destroy the window.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto cls = FindClass(className, instance);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  HWND owner = nullptr;
  // A message-only parent is treated as no parent, so the window becomes top-level.
  if (parent == HWND_MESSAGE) parent = nullptr;
  if (style & WS_CHILD) {
    if (!Get(parent)) {
      // A child needs a live parent. A null parent and a dead one report different errors.
      SetLastError(parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
  } else {
    if (parent && !Get(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // For a top-level window the parent argument becomes the owner, resolved to its root, so an
    // owner stored here is never a child window.
    owner = parent ? RootOf(parent) : nullptr;
    // Overlapped windows (neither child nor popup) always get a caption and WS_CLIPSIBLINGS.
    if (!(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  }
  // CW_USEDEFAULT in x also replaces y, and in width also replaces height, whatever was passed for
  // them. Children default to 0.
  if (x == CW_USEDEFAULT) {
    x = (style & WS_CHILD) ? 0 : 32;
    y = (style & WS_CHILD) ? 0 : 32;
  }
  if (width == CW_USEDEFAULT) {
    width = (style & WS_CHILD) ? 0 : 640;
    height = (style & WS_CHILD) ? 0 : 480;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);

  auto w = std::make_shared<Window>();
  w->handle = NewHandle();
  w->cls = cls;
  w->proc = cls->proc;
  // The window is created hidden. WS_VISIBLE is applied at the end through ShowWindow, so
  // WM_SHOWWINDOW and the repaint happen only after WM_CREATE.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = (style & WS_CHILD) ? parent : nullptr;
  w->owner = owner;
  // For children the menu argument is the control id. Top-level windows get id 0.
  w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  // A top-level window keeps the menu only if IsMenu accepts it. Otherwise no menu bar is counted
  // in its insets.
  if (!(style & WS_CHILD) && IsMenu(menu)) w->menu = menu;
  w->instance = instance;
  w->rect = RECT{x, y, x + width, y + height};
  // The class's extra bytes are allocated zeroed. Their size bounds every indexed read and write
  // below.
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  HWND hwnd = w->handle;
  {
    auto& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // A new top-level window goes to the front of the z-order, while a child is appended behind
    // its existing siblings.
    s.windows[hwnd] = w;
    cls->windowCount++;
    if (w->parent)
      Get(w->parent)->children.push_back(hwnd);
    else
      s.topLevel.insert(s.topLevel.begin(), hwnd);
  }

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  CBT_CREATEWNDA cbt{&cs, HWND_TOP};
  // A nonzero hook result vetoes creation. The window is freed directly, so it gets WM_NCDESTROY
  // but no WM_DESTROY.
  if (CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt))) {
    FreeWindow(hwnd);
    return nullptr;
  }
  // A zero reply to WM_NCCREATE frees the window the same way. A -1 reply to WM_CREATE goes
  // through DestroyWindow instead, so WM_DESTROY is sent.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (Get(hwnd)) FreeWindow(hwnd);
    return nullptr;
  }
  if (!Get(hwnd)) return nullptr;
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (Get(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  if (!Get(hwnd)) return nullptr;
  // Marked created only after WM_CREATE succeeded and the window survived it.
  w->created = true;
  SendSizeAndMove(hwnd, true, true);
  if (w->parent && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
    // Each ancestor is notified in turn, starting with the parent. The walk stops after the first
    // ancestor that is top-level or has WS_EX_NOPARENTNOTIFY; that ancestor still receives the
    // message. The id is cut to 16 bits to fit the WPARAM.
    for (HWND p = w->parent; p;) {
      auto pw = Get(p);
      if (!pw) break;
      Send(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(hwnd));
      if (!(pw->style & WS_CHILD) || (pw->exStyle & WS_EX_NOPARENTNOTIFY)) break;
      p = pw->parent;
    }
  }
  if (!Get(hwnd)) return nullptr;
  // Children are shown without activation, and top-level windows are shown and activated.
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  return Get(hwnd) ? hwnd : nullptr;
}

// Runs in this order: hook veto, parent notification, marking the tree, hiding, destroying owned
// windows, moving capture, focus and activation away, WM_DESTROY top-down, then freeing bottom-up.
BOOL DestroyWindow(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->destroying) return TRUE;  // already on its way
  // A nonzero CBT hook result cancels destruction and returns FALSE.
  if (CallHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0)) return FALSE;
  if ((w->style & WS_CHILD) && w->parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
    Send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(hwnd));
  // The parent's WM_PARENTNOTIFY handler may already have destroyed the window or started
  // destroying it.
  if (!Get(hwnd) || w->destroying) return TRUE;
  MarkDestroying(*w);
  // Hide first: the parent repaints what the window covered.
  if (w->style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    if ((w->style & WS_CHILD) && w->parent) {
      RECT area = w->rect;
      InvalidateTree(w->parent, &area, true);
    }
  }
  // Owned windows go before their owner.
  std::vector<HWND> owned;
  {
    auto& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // Every window in the table is scanned for ones owned by hwnd. They are collected under the
    // lock and destroyed afterwards, because DestroyWindow erases table entries and would
    // invalidate this iteration.
    for (auto& [h, o] : s.windows)
      if (o->owner == hwnd && !o->destroying) owned.push_back(h);
  }
  for (HWND o : owned) DestroyWindow(o);
  // Move focus and activation away from the dying tree.
  auto& s = S();
  // Capture is cleared before WM_CAPTURECHANGED is sent, so the handler sees no capture owner.
  if (s.capture && InSubtree(hwnd, s.capture)) {
    HWND old = s.capture;
    s.capture = nullptr;
    Send(old, WM_CAPTURECHANGED, 0, 0);
  }
  if (s.focus && InSubtree(hwnd, s.focus)) {
    // Focus moves to the parent only when the parent is not itself being torn down. Otherwise
    // focus is dropped.
    if ((w->style & WS_CHILD) && w->parent && !Get(w->parent)->destroying)
      SetFocus(w->parent);
    else
      SetFocus(nullptr);
  }
  if (s.active == hwnd) {
    HWND next = (w->owner && Get(w->owner) && !Get(w->owner)->destroying) ? w->owner : nullptr;
    SetActiveWindow(next);
    // If SetActiveWindow left the dying window active, the state is cleared directly so it never
    // names a freed handle.
    if (s.active == hwnd) s.active = nullptr;
  }
  SendDestroyMessages(hwnd);
  FreeWindow(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Get(hwnd) != nullptr; }

// Follows only WS_CHILD parent links, so an owned popup is not a child of its owner. A null parent
// or the window itself gives FALSE.
BOOL IsChild(HWND parent, HWND hwnd) {
  if (!parent || parent == hwnd) return FALSE;
  auto w = Get(hwnd);
  while (w && (w->style & WS_CHILD) && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Get(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A child reports its parent, a popup its owner, and an overlapped window null even when it is
  // owned.
  if (w->style & WS_CHILD) return w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  auto w = Get(hwnd);
  // Rejects a dead window, a dead new parent, and any move that would make the window its own
  // ancestor, that is a new parent equal to hwnd or lying inside hwnd's subtree.
  if (!w || (newParent && !Get(newParent)) || hwnd == newParent || (newParent && IsChild(hwnd, newParent))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Read before unlinking. A top-level window reports the desktop handle as its old parent, which
  // may create the desktop on first use.
  HWND old = (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Unlink(*w);
  if (newParent && newParent != GetDesktopWindow()) {
    w->parent = newParent;
    w->style |= WS_CHILD;
    w->style &= ~WS_POPUP;
    // The window becomes a child: WS_POPUP is cleared, and it goes to the front of the new
    // parent's children. A null or desktop parent instead makes it top-level and clears WS_CHILD,
    // without setting WS_POPUP.
    Get(newParent)->children.insert(Get(newParent)->children.begin(), hwnd);
  } else {
    w->parent = nullptr;
    w->style &= ~WS_CHILD;
    s.topLevel.insert(s.topLevel.begin(), hwnd);
  }
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  auto w = Get(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    // Top-level windows report the desktop as their parent.
    case GA_PARENT: return (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
    case GA_ROOT: return RootOf(hwnd);
    case GA_ROOTOWNER: {
      HWND r = RootOf(hwnd);
      // Repeatedly replaces the root with the root of its owner, stopping when a root has no live
      // owner. A popup owned by a dialog that a main window owns yields the main window.
      for (auto rw = Get(r); rw && rw->owner && Get(rw->owner); rw = Get(r)) r = RootOf(rw->owner);
      return r;
    }
    default: return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The front child is the top of the z-order.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
  auto& list = SiblingList(*w);
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    // NEXT moves toward the bottom of the z-order. If hwnd is not in its own list, as with the
    // unlinked desktop, NEXT and PREV give null while FIRST and LAST still answer.
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == list.end() || it == list.begin()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    auto& s = S();
    // A null handle reads the top-level list, whose front is the topmost window.
    return s.topLevel.empty() ? nullptr : s.topLevel.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

// Creates the desktop on first use and again whenever the cached handle has died. A reentrant call
// made during that creation gets null instead of starting a second creation.
HWND GetDesktopWindow() {
  static HWND desktop = nullptr;
  if (desktop && Get(desktop)) return desktop;
  static bool creating = false;
  if (creating) return nullptr;
  creating = true;
  desktop = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                            GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
  creating = false;
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (auto w = Get(desktop)) {
    // It is also cleared as active or focused window, so the desktop is never enumerated,
    // hit-tested, or handed activation through these paths.
    Unlink(*w);  // not among the top-level windows it holds
    if (s.active == desktop) s.active = nullptr;
    if (s.focus == desktop) s.focus = nullptr;
  }
  return desktop;
}

namespace {
// Iterates a copy, so the callback may create or destroy windows. Windows that died meanwhile are
// skipped. The order is depth-first with each window before its children. A false return from the
// callback stops the whole walk, at every depth.
bool EnumTree(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam, bool deep) {
  auto copy = list;
  for (HWND h : copy) {
    auto w = Get(h);
    if (!w) continue;
    if (!proc(h, lParam)) return false;
    if (deep && (w = Get(h)) && !EnumTree(w->children, proc, lParam, true)) return false;
  }
  return true;
}

// A class given as an integer resource is matched by atom, and a string by case-insensitive name.
// The window name must match exactly, including case. Either argument null matches anything.
bool TextMatches(HWND h, LPCSTR className, LPCSTR windowName) {
  auto w = Get(h);
  if (!w) return false;
  if (className) {
    if (IS_INTRESOURCE(className)) {
      if (w->cls->atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))) return false;
    } else if (!EqualNoCase(w->cls->name, className)) {
      return false;
    }
  }
  return !windowName || w->text == windowName;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  auto w = Get(parent);
  if (!w || !proc) return FALSE;
  // The result only reports that the parent and callback were valid; it does not say whether the
  // callback stopped the walk early.
  EnumTree(w->children, proc, lParam, true);
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // Only top-level windows are visited, not their children.
  EnumTree(S().topLevel, proc, lParam, false);
  return TRUE;
}

// Searches one level only: the direct children of parent, or the top-level windows when parent is
// null or the desktop. The search runs in z-order from the front. childAfter must be in that list,
// or nothing is found, and the search resumes just after it.
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  std::vector<HWND> list;
  if (parent && parent != GetDesktopWindow()) {
    auto w = Get(parent);
    if (!w) return nullptr;
    list = w->children;
  } else {
    list = S().topLevel;
  }
  auto it = list.begin();
  if (childAfter) {
    it = std::find(list.begin(), list.end(), childAfter);
    if (it == list.end()) return nullptr;
    ++it;
  }
  for (; it != list.end(); ++it)
    if (TextMatches(*it, className, windowName)) return *it;
  return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  return FindWindowExA(nullptr, nullptr, className, windowName);
}

// Window data ---------------------------------------------------------------

namespace {

// A value of the window's extra bytes at index; false, with the last error
// set, when the window is gone or the bytes lie outside the extra bytes.
template <class T>
bool ReadExtra(const std::shared_ptr<Window>& w, int index, T* out) {
  // The bound is checked in size_t, so index + size cannot wrap negative. With 8 extra bytes, an
  // 8-byte read at index 0 succeeds and one at index 4 fails.
  if (!w || index < 0 || static_cast<size_t>(index) + sizeof(T) > w->extra.size()) {
    SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // memcpy lets values sit at any byte offset, aligned or not.
  std::memcpy(out, w->extra.data() + index, sizeof(T));
  return true;
}

// Stores value there, giving the one it replaces.
template <class T>
bool SwapExtra(const std::shared_ptr<Window>& w, int index, T value, T* old) {
  // The read both checks bounds and captures the old value, so nothing is written when the index
  // is out of range.
  if (!ReadExtra(w, index, old)) return false;
  std::memcpy(w->extra.data() + index, &value, sizeof(T));
  return true;
}

}  // namespace

// Negative indexes select built-in fields, and any other index is a byte offset into the extra
// bytes. Styles pass through LONG, so a style with its top bit set, such as WS_POPUP, comes back
// as a negative LONG_PTR.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: {
      LONG_PTR v = 0;
      return ReadExtra(w, index, &v) ? v : 0;
    }
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // A null procedure is refused, leaving the current one in place, and 0 is returned.
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // A child is re-parented through SetParent, which returns the old parent. For a top-level
      // window only the owner field changes; the new owner is neither validated nor resolved to
      // its root.
      if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(SetParent(hwnd, reinterpret_cast<HWND>(value)));
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE: {
      old = static_cast<LONG>(w->style);
      DWORD keep = w->style & WS_VISIBLE;  // visibility changes through ShowWindow only
      w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | keep;
      return old;
    }
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      return SwapExtra(w, index, value, &old) ? old : 0;
  }
}

LONG GetWindowLongA(HWND hwnd, int index) {
  // Built-in fields go through the pointer-sized getter and are truncated to LONG. The three
  // pointer fields are refused outright. A non-negative index reads 4 extra bytes.
  if (index < 0) {
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
      SetLastError(ERROR_INVALID_INDEX);  // pointers do not fit
      return 0;
    }
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
  }
  LONG v = 0;
  return ReadExtra(Get(hwnd), index, &v) ? v : 0;
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (index < 0) {
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    // Style values are passed zero-extended, while the id and user data are sign-extended, so a
    // negative id stays negative.
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, index == GWL_STYLE || index == GWL_EXSTYLE
                                                                ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                                : value));
  }
  LONG old = 0;
  return SwapExtra(Get(hwnd), index, value, &old) ? old : 0;
}

// Reads only extra bytes. Negative indexes fail in ReadExtra with ERROR_INVALID_INDEX.
WORD GetWindowWord(HWND hwnd, int index) {
  WORD v = 0;
  return ReadExtra(Get(hwnd), index, &v) ? v : 0;
}

namespace {
// An atom becomes "#" followed by its decimal value, so atom 49152 keys as "#49152". Any other
// name is passed through Upper before comparison.
std::string PropKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  return Upper(name);
}
}  // namespace

// Properties are kept in a list searched linearly. An existing key has its value replaced in
// place, and a new key is appended. A null data value is stored, but GetPropA cannot tell it from
// a missing property.
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  auto w = Get(hwnd);
  if (!w || !name) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto key = PropKey(name);
  for (auto& p : w->props)
    if (p.first == key) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(key, data);
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  auto w = Get(hwnd);
  if (!w || !name) return nullptr;
  auto key = PropKey(name);
  for (auto& p : w->props)
    if (p.first == key) return p.second;
  return nullptr;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  auto w = Get(hwnd);
  if (!w || !name) return nullptr;
  auto key = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == key) {
      HANDLE h = it->second;
      // Removing returns the stored value. A missing property gives null.
      w->props.erase(it);
      return h;
    }
  return nullptr;
}

// Text -----------------------------------------------------------------------

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  // The text comes from the window procedure through WM_GETTEXT, not from the stored text field.
  // The buffer is cleared first, so a handler that writes nothing leaves an empty string. A dead
  // handle also clears the buffer.
  if (!Get(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  // No message is sent without a usable buffer.
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!Get(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The length is also whatever the window procedure replies to WM_GETTEXTLENGTH.
  return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!Get(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A null text is sent as an empty string. The result is the handler's reply turned into TRUE or
  // FALSE.
  return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

// Visibility and enabling ------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
  // Updates the minimize/maximize bits, then changes visibility with WM_SHOWWINDOW sent before the
  // style flips. It repaints, hands focus and activation on when hiding, sends WM_SIZE if the
  // min/max state changed, and activates top-level windows for some commands. It returns the
  // previous visibility.
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool was = (w->style & WS_VISIBLE) != 0;
  // Every command except SW_HIDE shows the window, the minimize commands included.
  bool show = cmd != SW_HIDE;
  bool sizeChanged = false;
  if (cmd == SW_MAXIMIZE || cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE ||
      cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) {
    // The listed commands clear both bits and set at most one. Maximizing a normal window sets
    // WS_MAXIMIZE and later sends WM_SIZE with SIZE_MAXIMIZED. Repeating it changes nothing, so no
    // WM_SIZE is sent. The rect itself is not changed here.
    DWORD before = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    if (cmd == SW_MAXIMIZE) w->style |= WS_MAXIMIZE;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) w->style |= WS_MINIMIZE;
    sizeChanged = before != (w->style & (WS_MINIMIZE | WS_MAXIMIZE));
  }
  if (show != was) {
    Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // If the WM_SHOWWINDOW handler destroyed the window, the old visibility is returned without
    // touching the style.
    if (!Get(hwnd)) return was;
    if (show) {
      w->style |= WS_VISIBLE;
      InvalidateTree(hwnd, nullptr, true);
    } else {
      w->style &= ~WS_VISIBLE;
      // The rect is in the parent's client coordinates, so it names exactly the parent area the
      // hidden child uncovered.
      if ((w->style & WS_CHILD) && w->parent) {
      RECT area = w->rect;
      InvalidateTree(w->parent, &area, true);
    }
      auto& s = S();
      // Focus inside the hidden subtree goes to the parent for a child and nowhere for a top-level
      // window. Activation passes to the owner only if the owner is visible.
      if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus)))
        SetFocus((w->style & WS_CHILD) ? w->parent : nullptr);
      if (s.active == hwnd) SetActiveWindow(w->owner && IsWindowVisible(w->owner) ? w->owner : nullptr);
    }
  }
  if (sizeChanged) SendSizeAndMove(hwnd, false, true);
  bool activate = cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE ||
                  cmd == SW_SHOWDEFAULT;
  // Only top-level windows are activated, and only for these commands. SW_SHOWNA, SW_HIDE and the
  // minimize commands never activate.
  if (activate && Get(hwnd) && !(w->style & WS_CHILD)) SetActiveWindow(hwnd);
  return was;
}

// The window and every ancestor reached through WS_CHILD links must carry WS_VISIBLE. The walk
// ends with TRUE at the first non-child, and also if a parent has disappeared.
BOOL IsWindowVisible(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) return FALSE;
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
    w = Get(w->parent);
  }
  return TRUE;
}

BOOL IsIconic(HWND hwnd) { return (StyleOf(hwnd) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (StyleOf(hwnd) & WS_MAXIMIZE) ? TRUE : FALSE; }

// Returns the previous disabled state, so TRUE means the window was disabled before. Disabling
// drops focus entirely rather than moving it to the parent, and releases capture held by this
// window, before WM_ENABLE is sent.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    Send(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    auto& s = S();
    if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) SetFocus(nullptr);
    if (s.capture == hwnd) ReleaseCapture();
    Send(hwnd, WM_ENABLE, FALSE, 0);
  }
  // With enable of TRUE or FALSE this comparison is true exactly when the enabled state changed,
  // and then the window and its visible children are repainted.
  if (Get(hwnd) && enable != !wasDisabled) InvalidateTree(hwnd, nullptr, true);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = Get(hwnd);
  return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

// Placement ---------------------------------------------------------------------

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // Builds a WINDOWPOS with fields copied from the current rect for SWP_NOMOVE and SWP_NOSIZE, and
  // lets WM_WINDOWPOSCHANGING edit it. It then applies z-order and rect, repaints, applies
  // show/hide, sends WM_WINDOWPOSCHANGED, and activates.
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS pos{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
  if (flags & SWP_NOMOVE) {
    pos.x = w->rect.left;
    pos.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = w->rect.right - w->rect.left;
    pos.cy = w->rect.bottom - w->rect.top;
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!Get(hwnd)) return FALSE;
  }
  // The new rect is read from pos after WM_WINDOWPOSCHANGING, so the handler's edits take effect.
  // Sizes are clamped again because the handler may write negatives.
  RECT old = w->rect;
  RECT now{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
  bool moved = now.left != old.left || now.top != old.top;
  // Old (10,10,110,60) with x=20, y=10, cx=100, cy=50 gives moved = true and sized = false.
  bool sized = (now.right - now.left) != (old.right - old.left) || (now.bottom - now.top) != (old.bottom - old.top);
  if (!(flags & SWP_NOZORDER)) {
    auto& list = SiblingList(*w);
    HWND after = pos.hwndInsertAfter;
    if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    if (after != HWND_NOTOPMOST || true) {
      list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
      // HWND_TOPMOST and HWND_NOTOPMOST only toggle WS_EX_TOPMOST and otherwise act like HWND_TOP,
      // placing the window at the front. HWND_BOTTOM appends it. A named sibling puts the window
      // just behind that sibling, or at the front if the sibling is not in the list.
      if (after == HWND_BOTTOM) {
        list.push_back(hwnd);
      } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        list.insert(list.begin(), hwnd);
      } else {
        auto it = std::find(list.begin(), list.end(), after);
        list.insert(it == list.end() ? list.begin() : it + 1, hwnd);
      }
    }
  }
  w->rect = now;
  if ((moved || sized) && !(flags & SWP_NOREDRAW) && (w->style & WS_VISIBLE)) {
    // The old rect is in the parent's client coordinates, so it is invalidated there before the
    // window's whole new client area is.
    if ((w->style & WS_CHILD) && w->parent) InvalidateTree(w->parent, &old, true);
    InvalidateTree(hwnd, nullptr, true);
  }
  // With both flags given, the window is shown and then hidden again.
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (!Get(hwnd)) return TRUE;
  // NOMOVE and NOSIZE are added when nothing actually changed, even if the caller did not ask for
  // them. A MoveWindow to the current place therefore reports both.
  pos.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // A visible top-level window is activated unless SWP_NOACTIVATE was given. Children never are.
  if (!(flags & SWP_NOACTIVATE) && Get(hwnd) && !(w->style & WS_CHILD) && (w->style & WS_VISIBLE))
    SetActiveWindow(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // Keeps the z-order and never activates. A FALSE repaint suppresses the invalidation.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Moves the window to the front of its sibling list. Because SWP_NOACTIVATE is absent, a visible
// top-level window is also activated.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  auto w = Get(hwnd);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = w->rect;
  // Top-level rects are stored in screen coordinates already. A child rect is offset by its
  // parent's client origin, so a child at (10,10) in a parent whose client starts at (100,50)
  // reports (110,60,...).
  if ((w->style & WS_CHILD) && w->parent) {
    POINT o = ClientOrigin(w->parent);
    rect->left += o.x;
    rect->right += o.x;
    rect->top += o.y;
    rect->bottom += o.y;
  }
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  auto w = Get(hwnd);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(*w);
  return TRUE;
}

// Grows a client rect into the window rect that would hold it. Scroll bar bits are masked out, and
// the menu height is added above when menu is TRUE. A client rect (0,0,100,50) with 4-pixel frames
// and a 20-pixel caption gives (-4,-24,104,54).
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  RECT in = NonClientInsets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle);
  rect->left -= in.left;
  rect->top -= in.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!Get(hwnd) || !point) return FALSE;
  // Adds the client origin, and ScreenToClient below subtracts it, so the two undo each other
  // exactly.
  POINT o = ClientOrigin(hwnd);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!Get(hwnd) || !point) return FALSE;
  POINT o = ClientOrigin(hwnd);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// A null handle stands for screen coordinates, with origin 0,0. From a client at (100,50) to one
// at (30,20), dx = 70 and dy = 30, so point (5,5) becomes (75,35). The last error is reset to 0 so
// that a zero result from a zero delta can be told apart from a failure.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  if ((from && !Get(from)) || (to && !Get(to))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  POINT a = from ? ClientOrigin(from) : POINT{0, 0};
  POINT b = to ? ClientOrigin(to) : POINT{0, 0};
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  // Both deltas are cut to 16 bits, dx in the low word and dy in the high word.
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// The point is in the parent's client coordinates, and one outside the client area gives null.
// Direct children are tested front to back with right and bottom edges excluded, and the first hit
// wins. A point inside the client area but on no child returns the parent itself. Grandchildren
// are never returned.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  auto w = Get(parent);
  if (!w) return nullptr;
  RECT c = ClientRectOf(*w);
  if (point.x < c.left || point.y < c.top || point.x >= c.right || point.y >= c.bottom) return nullptr;
  for (HWND ch : w->children) {
    auto cw = Get(ch);
    if (!cw) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (cw->exStyle & WS_EX_TRANSPARENT)) continue;
    const RECT& r = cw->rect;
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return ch;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

// Takes the first visible top-level window, in z-order, whose window rect holds the point. It then
// descends, converting the point into each window's client coordinates and picking a visible,
// enabled child. It stops when no child is hit or the point falls outside the client area, for
// example on a frame, and returns the current window.
HWND WindowFromPoint(POINT point) {
  for (HWND top : S().topLevel) {
    auto w = Get(top);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    if (point.x < w->rect.left || point.x >= w->rect.right || point.y < w->rect.top || point.y >= w->rect.bottom)
      continue;
    HWND cur = top;
    for (;;) {
      POINT p = point;
      ScreenToClient(cur, &p);
      HWND next = ChildWindowFromPointEx(cur, p, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
      if (!next || next == cur) break;
      cur = next;
    }
    return cur;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Top-level windows report 0 even if an id was stored through SetWindowLongPtrA.
  return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  // The children are looked at under one hold of the table's lock: a
  // layout asks for a dozen items of a window with dozens of children.
  auto& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  auto it = s.windows.find(dialog);
  if (!dialog || it == s.windows.end() || !it->second) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Only direct children are searched, and the first in z-order wins when two share an id. The
  // stored id is compared after truncation to int.
  for (HWND ch : it->second->children) {
    auto c = s.windows.find(ch);
    if (c != s.windows.end() && c->second && static_cast<int>(c->second->id) == id) return ch;
  }
  SetLastError(1421);  // control id not found
  return nullptr;
}
