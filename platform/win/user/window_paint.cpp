// Window painting: the raster surface of each top-level window, window and
// client device contexts on it, BeginPaint/EndPaint, update regions, the
// default erase, control colours and non-client frames, system colours and
// bitmaps from the resource registry.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "control_drawing.h"
#include "gdi_objects.h"
#include "user_internal.h"
#include "win_gdi.h"
#include "win_kernel.h"
#include "win_script.h"

namespace win::user {

namespace {

using win::gdi::IntRect;
using win::gdi::Region;
using win::gdi::RegionOp;

// The bitmap a top-level window and its children paint into.
struct WindowSurface {
  // Owned by this object: the destructor deletes it, so copying is deleted to keep two objects
  // from deleting the same bitmap. Width and height are in pixels, and EnsureSurface makes each at
  // least 1.
  HBITMAP bitmap = nullptr;
  int width = 0, height = 0;
  WindowSurface() = default;
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;
  ~WindowSurface() {
    if (bitmap) DeleteObject(bitmap);
  }
};

// Device contexts handed out for windows (GetDC, BeginPaint ...), by handle.
std::mutex g_dcMutex;
// Allocated once and never freed, so the map stays usable even during static destruction. Every
// use must hold g_dcMutex.
std::unordered_map<HDC, HWND>& WindowDCs() {
  static auto* m = new std::unordered_map<HDC, HWND>();
  return *m;
}

// Records dc as belonging to hwnd; a null hwnd marks a screen DC from GetDC(nullptr). Tracking the
// same handle again overwrites its owner.
void Track(HDC dc, HWND hwnd) {
  std::lock_guard lock(g_dcMutex);
  WindowDCs()[dc] = hwnd;
}

// Removes the record of dc; false when it was not a window DC.
bool Forget(HDC dc, HWND* owner = nullptr) {
  std::lock_guard lock(g_dcMutex);
  auto it = WindowDCs().find(dc);
  if (it == WindowDCs().end()) return false;
  // owner is optional and is written only when the DC was found.
  if (owner) *owner = it->second;
  WindowDCs().erase(it);
  return true;
}

// Negative for an inverted rectangle; callers clamp the result or test for it.
LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// The cast assumes root->surface holds a WindowSurface, as EnsureSurface stores it; the type is
// not checked.
std::shared_ptr<WindowSurface> SurfaceOf(const std::shared_ptr<Window>& root) {
  return std::static_pointer_cast<WindowSurface>(root->surface);
}

// The root's surface, made or resized to the window's size (content kept
// where old and new overlap). Null when the size is beyond a bitmap's.
std::shared_ptr<WindowSurface> EnsureSurface(HWND root) {
  auto w = Get(root);
  if (!w) return nullptr;
  // Clamped to 1, so a window of zero or inverted size still gets a bitmap: a rect of width 0
  // gives cw = 1.
  int cw = std::max<int>(1, Width(w->rect)), ch = std::max<int>(1, Height(w->rect));
  auto s = SurfaceOf(w);
  // Same size: the existing surface is reused with all of its painted content.
  if (s && s->width == cw && s->height == ch) return s;
  // The product is taken in 64 bits so that, for example, 70000 x 70000 cannot overflow int before
  // the comparison.
  if (int64_t(cw) * ch > win::gdi::kMaxBitmapPixels) return nullptr;
  auto fresh = std::make_shared<WindowSurface>();
  // New areas start in the window colour rather than black.
  fresh->bitmap = win::gdi::CreateFilledBitmap(cw, ch, GetSysColor(COLOR_WINDOW));
  if (!fresh->bitmap) return nullptr;
  fresh->width = cw;
  fresh->height = ch;
  // Copies the overlap row by row: growing from 100x50 to 120x40 copies 100 columns of the first
  // 40 rows, and the rest keeps the window colour.
  if (s) {
    auto dst = win::gdi::Lookup<win::gdi::BitmapObject>(fresh->bitmap, OBJ_BITMAP);
    auto src = win::gdi::Lookup<win::gdi::BitmapObject>(s->bitmap, OBJ_BITMAP);
    if (src) {
      int cols = std::min(cw, src->width), rows = std::min(ch, src->height);
      for (int y = 0; y < rows; ++y) std::copy(src->Row(y), src->Row(y) + cols, dst->Row(y));
    }
  }
  // Replacing the pointer drops this window's hold on the old surface; that bitmap is deleted when
  // its last shared owner goes.
  w->surface = fresh;
  return fresh;
}

// Where the window's rectangle and client area lie on the root's surface.
struct Placement {
  HWND root = nullptr;
  IntRect window, client;
};

// Fills p with the root and with the window and client rectangles moved into the root's surface
// coordinates. Returns false when either the window or its root is unknown.
bool Place(HWND hwnd, Placement& p) {
  auto w = Get(hwnd);
  if (!w) return false;
  p.root = RootOf(hwnd);
  auto rw = Get(p.root);
  if (!rw) return false;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  // The surface origin is the root's top-left in screen coordinates. A root at (100,50) and a
  // child at screen (130,80) put the child at (30,30) on the surface.
  LONG ox = rw->rect.left, oy = rw->rect.top;
  p.window = IntRect::FromRECT(RECT{wr.left - ox, wr.top - oy, wr.right - ox, wr.bottom - oy});
  POINT co = ClientOrigin(hwnd);
  RECT c = ClientRectOf(*w);
  // The client rect starts at 0,0, so its right and bottom are its width and height, added to the
  // client origin.
  p.client = IntRect::FromRECT(RECT{co.x - ox, co.y - oy, co.x - ox + c.right, co.y - oy + c.bottom});
  return true;
}

// Returns an empty IntRect when the window cannot be placed.
IntRect ClientOnSurface(HWND hwnd) {
  Placement p;
  return Place(hwnd, p) ? p.client : IntRect{};
}

// What of the window (its client area or all of it) can be seen on the
// surface: inside every ancestor's client area, less visible children
// (WS_CLIPCHILDREN) and siblings above it (WS_CLIPSIBLINGS). Empty when the
// window or an ancestor is hidden.
Region VisibleArea(HWND hwnd, bool client) {
  Placement p;
  if (!Place(hwnd, p) || !IsWindowVisible(hwnd)) return Region();
  auto w = Get(hwnd);
  auto rw = Get(p.root);
  // First clips to the surface itself, whose extent is the root's size.
  IntRect area = (client ? p.client : p.window).Intersected(IntRect{0, 0, Width(rw->rect), Height(rw->rect)});
  // Walks up while the current window is a child, narrowing by each parent's client area. It stops
  // at a top-level window or at an unknown parent.
  for (auto c = w; c && (c->style & WS_CHILD) && c->parent;) {
    auto parent = Get(c->parent);
    if (!parent) break;
    area = area.Intersected(ClientOnSurface(parent->handle));
    c = parent;
  }
  Region r(area);
  // Nothing is visible, so there is no need to subtract children or siblings.
  if (r.Empty()) return r;
  if (w->style & WS_CLIPCHILDREN) {
    // Whole child rectangles are cut out, non-client parts included. Hidden children leave their
    // area paintable.
    for (HWND ch : w->children) {
      auto cw = Get(ch);
      Placement cp;
      if (cw && (cw->style & WS_VISIBLE) && Place(ch, cp)) r = r.Combined(Region(cp.window), RegionOp::Diff);
    }
  }
  if ((w->style & WS_CLIPSIBLINGS) && (w->style & WS_CHILD)) {
    if (auto parent = Get(w->parent)) {
      // If hwnd is missing from its parent's list, every visible sibling is subtracted.
      for (HWND sib : parent->children) {
        if (sib == hwnd) break;  // the ones before it lie above it
        auto sw = Get(sib);
        Placement sp;
        if (sw && (sw->style & WS_VISIBLE) && Place(sib, sp)) r = r.Combined(Region(sp.window), RegionOp::Diff);
      }
    }
  }
  return r;
}

// Wraps a Region in a registered region object so it can pass through handle-based calls. The
// caller deletes the handle.
HRGN MakeRgn(const Region& r) {
  auto obj = std::make_shared<win::gdi::RegionObject>();
  obj->region = r;
  return reinterpret_cast<HRGN>(win::gdi::Register(obj));
}

// A DC on the window's surface; limit (surface coordinates) narrows what it
// may touch further.
HDC MakeWindowDC(HWND hwnd, bool client, const Region* limit) {
  // Places the window, then ensures the surface (which may resize it), then computes visibility.
  // This order keeps the clip in step with the current surface size.
  Placement p;
  if (!Place(hwnd, p)) return nullptr;
  auto surface = EnsureSurface(p.root);
  if (!surface) return nullptr;
  Region vis = VisibleArea(hwnd, client);
  if (limit) vis = vis.Combined(*limit, RegionOp::And);
  // The handle lives only across the CreateSurfaceDC call and is deleted right after it.
  HRGN rgn = MakeRgn(vis);
  // The DC's origin is the client or window top-left on the surface, so drawing at (0,0) lands
  // there.
  IntRect at = client ? p.client : p.window;
  HDC dc = win::gdi::CreateSurfaceDC(surface->bitmap, POINT{at.left, at.top}, rgn);
  DeleteObject(rgn);
  // Tracked so that ReleaseDC or EndPaint can free it and WindowFromDC can map it back to the
  // window.
  if (dc) Track(dc, hwnd);
  return dc;
}

// Zero-size and inverted rectangles both count as empty.
bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// True when any side has an inset between the window and client rectangles.
bool HasNonClient(const Window& w) {
  RECT in = WindowInsets(w);
  return in.left || in.top || in.right || in.bottom;
}

// The position of each entry is its COLOR_* index, as used by GetSysColor, GetSysColorBrush and
// ClassBrush, so the order must not change.
const COLORREF kSysColors[] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(223, 223, 223),  // 3-D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
    RGB(192, 192, 192),  // (unused)
    RGB(0, 0, 255),      // hot-tracked item
    RGB(16, 132, 208),   // active caption gradient
    RGB(181, 181, 181),  // inactive caption gradient
};
// Valid indexes run from 0 to kSysColorCount - 1.
constexpr int kSysColorCount = static_cast<int>(sizeof kSysColors / sizeof kSysColors[0]);

}  // namespace

// Collects the window's DCs under the lock and deletes them after releasing it, so DeleteDC never
// runs while g_dcMutex is held.
void ReleaseWindowDCs(HWND hwnd) {
  std::vector<HDC> gone;
  {
    std::lock_guard lock(g_dcMutex);
    for (auto it = WindowDCs().begin(); it != WindowDCs().end();) {
      if (it->second == hwnd) {
        gone.push_back(it->first);
        it = WindowDCs().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HDC dc : gone) DeleteDC(dc);
}

// The next BeginPaint sees the flag, clears it and sends WM_NCPAINT if the window has a non-client
// area.
void SetNonClientDirty(HWND hwnd) {
  if (auto w = Get(hwnd)) w->ncDirty = true;
}

// Fills the whole client rectangle with the class brush and returns 1. It returns 0 when there is
// no window, no DC or no brush, and BeginPaint turns that into fErase = TRUE.
LRESULT DefaultEraseBackground(HWND hwnd, HDC dc) {
  auto w = Get(hwnd);
  if (!w || !dc) return 0;
  HBRUSH b = ClassBrush(w->cls->background);
  if (!b) return 0;
  RECT c = ClientRectOf(*w);
  FillRect(dc, &c, b);
  return 1;
}

// A class brush may be a colour index plus one rather than a handle. A value v from 1 to
// kSysColorCount maps to system colour v - 1, so 6 gives the brush of colour 5. Other values, null
// included, pass through unchanged.
HBRUSH ClassBrush(HBRUSH brush) {
  auto v = reinterpret_cast<ULONG_PTR>(brush);
  if (v > 0 && v <= static_cast<ULONG_PTR>(kSysColorCount)) return GetSysColorBrush(static_cast<int>(v) - 1);
  return brush;
}

// Edit and list box messages get window colours. Scroll bars get the scroll-bar brush with the
// window colour as background. Every other message gets button colours.
LRESULT DefaultCtlColor(UINT msg, HDC dc) {
  bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  if (msg == WM_CTLCOLORSCROLLBAR) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
  }
  SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
}

void PaintNonClient(HWND hwnd) {
  auto w = Get(hwnd);
  if (!w || !HasNonClient(*w)) return;
  // The window DC's origin is the window's top-left, so r below covers the whole window.
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  DWORD style = w->style, ex = w->exStyle;
  RECT r{0, 0, Width(w->rect), Height(w->rect)};
  RECT in = WindowInsets(*w);
  // client is in window coordinates, bounded by the insets on each side.
  RECT client{in.left, in.top, r.right - in.right, r.bottom - in.bottom};
  // Excluding the client rectangle keeps every fill below off the client area.
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  // Thick, dialog and modal frames share one raised edge, then move in by the frame metric. A
  // plain border is one pixel wide.
  if ((style & WS_THICKFRAME) || (style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    int f = GetSystemMetrics((style & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
    r = RECT{r.left + f, r.top + f, r.right - f, r.bottom - f};
  } else if (style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  // WS_CAPTION is two bits (border and dialog frame), and both must be set.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    int cap = GetSystemMetrics((ex & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    bool active = GetActiveWindow() == hwnd;
    // The bar is cap - 1 tall, leaving one line of button face under it while r.top still moves
    // down by cap.
    RECT bar{r.left, r.top, r.right, r.top + cap - 1};
    FillRect(dc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    // A font is made and deleted on every frame paint. The old font is selected back before the
    // delete, so the DC never holds a deleted font.
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT text{bar.left + 4, bar.top, bar.right - 2, bar.bottom};
    DrawTextA(dc, w->text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    r.top += cap;
  }
  // Menu bars are drawn only for windows that are not children.
  if (w->menu && !(style & WS_CHILD)) {
    int height = GetSystemMetrics(SM_CYMENU);
    PaintMenuBar(w->menu, dc, RECT{r.left, r.top, r.right, r.top + height});
    r.top += height;
  }
  // BF_ADJUST shrinks r by the edge, so a following static edge draws inside it.
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (ex & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // Scroll bars sit just outside the client rectangle, to its right and below it, within the
  // insets.
  int sx = GetSystemMetrics(SM_CXVSCROLL), sy = GetSystemMetrics(SM_CYHSCROLL);
  if (style & WS_VSCROLL) {
    RECT bar{client.right, client.top, client.right + sx, client.bottom};
    DrawScrollBar(dc, bar, w->vscroll, true);
  }
  if (style & WS_HSCROLL) {
    RECT bar{client.left, client.bottom, client.right, client.bottom + sy};
    DrawScrollBar(dc, bar, w->hscroll, false);
  }
  ReleaseDC(hwnd, dc);
}

// Returns the root only when it already has a surface. Unlike the DC functions, it never creates
// one.
HWND SurfaceRoot(HWND hwnd, HBITMAP* bitmap) {
  HWND root = RootOf(hwnd);
  auto rw = Get(root);
  auto s = rw ? SurfaceOf(rw) : nullptr;
  if (!s) return nullptr;
  if (bitmap) *bitmap = s->bitmap;
  return root;
}

// Gives an unclipped DC over the whole root surface, with the screen area it covers written to
// *surface. The DC is not tracked, so ReleaseDC returns 0 for it and the caller deletes it with
// DeleteDC.
HDC PopupSurfaceDC(HWND hwnd, RECT* surface) {
  HWND root = RootOf(hwnd);
  auto rw = Get(root);
  auto s = rw ? SurfaceOf(rw) : nullptr;
  if (!s) return nullptr;
  HDC dc = win::gdi::CreateSurfaceDC(s->bitmap, POINT{0, 0}, nullptr);
  if (dc && surface)
    *surface = RECT{rw->rect.left, rw->rect.top, rw->rect.left + s->width, rw->rect.top + s->height};
  return dc;
}

}  // namespace win::user

using namespace win::user;

// On bad input ps is zeroed when given, so passing it to EndPaint does nothing.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  auto w = Get(hwnd);
  if (!w || !ps) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    if (ps) *ps = PAINTSTRUCT{};
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  // The update state is read and cleared before any message is sent. Anything invalidated by the
  // WM_NCPAINT or WM_ERASEBKGND handlers is then kept for the next paint rather than lost.
  RECT update = w->update;
  bool erase = w->erase;
  bool frame = w->ncDirty;
  w->update = RECT{};
  w->erase = false;
  w->ncDirty = false;
  w->paintSerial++;
  if (frame && HasNonClient(*w)) {
    Send(hwnd, WM_NCPAINT, 1, 0);
    // The WM_NCPAINT handler may destroy the window; painting stops then, leaving ps zeroed.
    if (!Get(hwnd)) return nullptr;
  }
  IntRect at = ClientOnSurface(hwnd);
  // An empty update rectangle gives an empty limit, so a BeginPaint with nothing invalid gets a DC
  // that draws nowhere.
  IntRect area = EmptyRect(update) ? IntRect{} : IntRect::FromRECT(update);
  // The update rectangle is in client coordinates and is moved by the client's place on the
  // surface. For example, update (0,0,10,10) with the client at (4,23) limits drawing to
  // (4,23,14,33).
  Region limit(IntRect{area.left + at.left, area.top + at.top, area.right + at.left, area.bottom + at.top});
  HDC dc = MakeWindowDC(hwnd, true, &limit);
  if (!dc) return nullptr;
  ps->hdc = dc;
  ps->rcPaint = EmptyRect(update) ? RECT{} : update;
  if (erase) {
    // fErase is TRUE when the erase handler returned 0, telling the painter that the background
    // still needs erasing.
    ps->fErase = Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    if (!Get(hwnd)) {  // its DCs went with it
      ps->hdc = nullptr;
      return nullptr;
    }
  }
  return dc;
}

// Deletes only DCs it still tracks, so a second EndPaint, or one after the window's DCs were
// released, does nothing. It always returns TRUE.
BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return TRUE;
  if (Forget(ps->hdc)) DeleteDC(ps->hdc);
  return TRUE;
}

// With a null hwnd the result is a memory DC tracked with a null owner, so ReleaseDC frees it and
// WindowFromDC returns null for it.
HDC GetDC(HWND hwnd) {
  if (!hwnd) {
    // The screen: measuring and drawing that goes nowhere.
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) Track(dc, nullptr);
    return dc;
  }
  if (!Get(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Covers the client area, clipped only by visibility.
  return MakeWindowDC(hwnd, true, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return GetDC(nullptr);
  if (!Get(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return MakeWindowDC(hwnd, false, nullptr);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  if (!hwnd) return GetDC(nullptr);
  if (!Get(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Without DCX_WINDOW the DC covers the client area.
  bool client = !(flags & DCX_WINDOW);
  std::optional<Region> limit;
  if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    auto r = win::gdi::Lookup<win::gdi::RegionObject>(clip, OBJ_REGION);
    if (r) {
      Placement p;
      Place(hwnd, p);
      IntRect at = client ? p.client : p.window;
      Region rg = r->region;
      // clip is given in the DC's own coordinates and is moved onto the surface before it limits
      // anything.
      rg.Offset(at.left, at.top);
      if (flags & DCX_INTERSECTRGN) {
        limit = rg;
      } else {
        // Exclusion is built as a rectangle spanning the whole coordinate range less the region;
        // MakeWindowDC then ANDs it with visibility.
        limit = Region(IntRect{-win::gdi::kCoordLimit, -win::gdi::kCoordLimit, win::gdi::kCoordLimit,
                               win::gdi::kCoordLimit})
                    .Combined(rg, RegionOp::Diff);
      }
    }
  }
  // With no clip, an unknown region or neither flag set, only visibility clips the DC.
  return MakeWindowDC(hwnd, client, limit ? &*limit : nullptr);
}

// Returns 0 for untracked DCs, such as those from PopupSurfaceDC, and leaves them alone.
int ReleaseDC(HWND, HDC hdc) {
  if (!hdc || !Forget(hdc)) return 0;
  DeleteDC(hdc);
  return 1;
}

// Returns null for unknown DCs and for screen DCs from GetDC(nullptr).
HWND WindowFromDC(HDC hdc) {
  std::lock_guard lock(g_dcMutex);
  auto it = WindowDCs().find(hdc);
  return it == WindowDCs().end() ? nullptr : it->second;
}

// The update area is a single rectangle, so a region is reduced to its bounding box: two small
// opposite corners invalidate everything between them.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(hwnd, nullptr, erase);
  RECT box;
  if (GetRgnBox(region, &box) == ERROR) return FALSE;
  // An empty region changes nothing; it succeeds for a live window.
  if (EmptyRect(box)) return Get(hwnd) ? TRUE : FALSE;
  return InvalidateRect(hwnd, &box, erase);
}

// Validating the bounding box may clear more than the region itself.
BOOL ValidateRgn(HWND hwnd, HRGN region) {
  if (!region) return ValidateRect(hwnd, nullptr);
  RECT box;
  if (GetRgnBox(region, &box) == ERROR) return FALSE;
  return ValidateRect(hwnd, &box);
}

// The region becomes the single update rectangle. The result is SIMPLEREGION when an update is
// pending and NULLREGION otherwise.
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
  RECT r;
  if (!Get(hwnd) || !region) return ERROR;
  BOOL any = GetUpdateRect(hwnd, &r, erase);
  if (!SetRectRgn(region, r.left, r.top, r.right, r.bottom)) return ERROR;
  return any ? SIMPLEREGION : NULLREGION;
}

// An out-of-range index gives 0 (black) rather than an error.
DWORD GetSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  return kSysColors[index];
}

// The brushes are made once under call_once and registered as permanent, so every caller shares
// the same handles. An out-of-range index gives null.
HBRUSH GetSysColorBrush(int index) {
  static std::once_flag once;
  static HBRUSH brushes[kSysColorCount];
  std::call_once(once, [] {
    for (int i = 0; i < kSysColorCount; ++i) {
      auto b = std::make_shared<win::gdi::BrushObject>();
      b->style = BS_SOLID;
      b->color = kSysColors[i];
      brushes[i] = reinterpret_cast<HBRUSH>(win::gdi::RegisterPermanent(b));
    }
  });
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return brushes[index];
}

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  if (!hdc || !rect) return FALSE;
  RECT r = *rect;
  // Draws a one-pixel ring on the sides named in flags, then shrinks r by those sides so the next
  // call draws just inside it.
  auto line = [&](int topLeft, int bottomRight) {
    HBRUSH tl = GetSysColorBrush(topLeft), br = GetSysColorBrush(bottomRight);
    // BF_FLAT is tested after BF_MONO, so it wins when both are set.
    if (flags & BF_MONO) tl = br = GetSysColorBrush(COLOR_WINDOWFRAME);
    if (flags & BF_FLAT) tl = br = GetSysColorBrush(COLOR_BTNSHADOW);
    RECT s;
    if (flags & BF_TOP) { s = {r.left, r.top, r.right, r.top + 1}; FillRect(hdc, &s, tl); }
    if (flags & BF_LEFT) { s = {r.left, r.top, r.left + 1, r.bottom}; FillRect(hdc, &s, tl); }
    if (flags & BF_BOTTOM) { s = {r.left, r.bottom - 1, r.right, r.bottom}; FillRect(hdc, &s, br); }
    if (flags & BF_RIGHT) { s = {r.right - 1, r.top, r.right, r.bottom}; FillRect(hdc, &s, br); }
    if (flags & BF_LEFT) r.left++;
    if (flags & BF_TOP) r.top++;
    if (flags & BF_RIGHT) r.right--;
    if (flags & BF_BOTTOM) r.bottom--;
  };
  // Outer comes before inner. EDGE_RAISED (raised outer plus raised inner) draws the light and
  // dark-shadow ring first, then the highlight and shadow ring one pixel in.
  if (edge & BDR_RAISEDOUTER) line(COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  else if (edge & BDR_SUNKENOUTER) line(COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  if (edge & BDR_RAISEDINNER) line(COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  else if (edge & BDR_SUNKENINNER) line(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  // The middle is filled only when something is left inside the borders.
  if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top)
    FillRect(hdc, &r, GetSysColorBrush((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  // With BF_ADJUST the caller's rect ends up inside the drawn borders; EDGE_SUNKEN on all four
  // sides shrinks it by 2 on each side.
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (!hdc || !rect) return FALSE;
  const RECT r = *rect;
  // An empty rectangle draws nothing but still succeeds.
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  // Dotted and inverting, so that drawing it twice takes it away.
  auto dot = [&](int x, int y) { PatBlt(hdc, x, y, 1, 1, DSTINVERT); };
  // Marks every other pixel on the top and bottom rows. The bottom row is skipped for a rect one
  // pixel high, so no pixel is inverted twice.
  for (LONG x = r.left; x < r.right; x += 2) {
    dot(x, r.top);
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  // The side dots start at top + 2 and stop before bottom - 1, so the corners drawn by the rows
  // are not inverted again. A 5x5 rect at 0,0 gets side dots at y = 2 only.
  for (LONG y = r.top + 2; y < r.bottom - 1; y += 2) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  return TRUE;
}

// Registry bitmaps hold one COLORREF per pixel, exactly width*height of them. Any other shape is
// reported as a missing resource.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  if (!name) return nullptr;
  const auto* res = win::resources::FindBitmap(instance, win::resources::ResourceName(name));
  if (!res || res->width <= 0 || res->height <= 0 ||
      res->pixels.size() != static_cast<size_t>(res->width) * static_cast<size_t>(res->height)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Repacks each pixel as 32 bits of blue, green, red and zero, keeping the stored row order.
  std::vector<BYTE> bits(res->pixels.size() * 4);
  for (size_t i = 0; i < res->pixels.size(); ++i) {
    COLORREF c = res->pixels[i];
    bits[4 * i] = GetBValue(c);
    bits[4 * i + 1] = GetGValue(c);
    bits[4 * i + 2] = GetRValue(c);
    bits[4 * i + 3] = 0;
  }
  return CreateBitmap(res->width, res->height, 1, 32, bits.data());
}

// The size arguments are ignored, and unknown types return null.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT flags) {
  if (flags & LR_LOADFROMFILE) return nullptr;  // images come from the registry only
  switch (type) {
    case IMAGE_BITMAP: return LoadBitmapA(instance, name);
    case IMAGE_ICON: return LoadIconA(instance, name);
    case IMAGE_CURSOR: return LoadCursorA(instance, name);
    default: return nullptr;
  }
}

// Script helpers ----------------------------------------------------------------

namespace win::script {

// For a top-level window the whole surface is saved; for a child, only its window rectangle cut
// from the root's surface.
bool SaveWindowPng(HWND hwnd, const char* winPath) {
  HBITMAP surface = nullptr;
  // Fails when the root has no surface yet, since nothing has been painted.
  if (!winPath || !Get(hwnd) || !SurfaceRoot(hwnd, &surface)) return false;
  if (RootOf(hwnd) == hwnd) return win::gdi::SaveBitmapPng(surface, winPath);
  Placement p;
  if (!Place(hwnd, p) || p.window.Empty()) return false;
  // A child: its rectangle cut out of the top-level window's picture.
  HDC src = CreateCompatibleDC(nullptr);
  HDC dst = CreateCompatibleDC(nullptr);
  HBITMAP part = CreateBitmap(p.window.Width(), p.window.Height(), 1, 32, nullptr);
  HGDIOBJ oldSrc = SelectObject(src, surface);
  HGDIOBJ oldDst = SelectObject(dst, part);
  // Both selections must succeed before the copy. The old objects are selected back before the DCs
  // are deleted.
  bool ok = oldSrc && oldDst &&
            BitBlt(dst, 0, 0, p.window.Width(), p.window.Height(), src, p.window.left, p.window.top, SRCCOPY);
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  ok = ok && win::gdi::SaveBitmapPng(part, winPath);
  DeleteObject(part);
  return ok;
}

bool SaveScreenPng(HWND hwnd, const char* winPath) {
  HBITMAP surface = nullptr;
  const HWND root = winPath && Get(hwnd) ? SurfaceRoot(hwnd, &surface) : nullptr;
  auto rw = root ? Get(root) : nullptr;
  if (!rw) return false;
  // The visible pop-ups it owns, directly or through other pop-ups, in the
  // order made (handles grow), the topmost ones last.
  std::vector<std::pair<HWND, std::shared_ptr<Window>>> above;
  {
    // The window list is scanned under the shared lock. The copied shared_ptrs keep the windows
    // alive after the lock is released.
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    for (const auto& [h, w] : S().windows) {
      if (h == root || (w->style & WS_CHILD) || !(w->style & WS_VISIBLE) || !w->surface) continue;
      bool owned = false;
      int steps = 0;  // an owner chain is short; a loop in it ends here
      // Follows owners for up to 32 steps, so a pop-up owned by another pop-up of the root counts
      // too.
      for (auto o = w; o && o->owner && !owned && steps < 32; o = Get(o->owner), ++steps) owned = o->owner == root;
      if (owned) above.emplace_back(h, w);
    }
  }
  // Non-topmost pop-ups come before topmost ones, then lower handles first, so pop-ups drawn later
  // cover earlier ones.
  std::sort(above.begin(), above.end(), [](const auto& a, const auto& b) {
    const bool ta = (a.second->exStyle & WS_EX_TOPMOST) != 0, tb = (b.second->exStyle & WS_EX_TOPMOST) != 0;
    return ta != tb ? tb : reinterpret_cast<uintptr_t>(a.first) < reinterpret_cast<uintptr_t>(b.first);
  });
  auto base = win::gdi::Lookup<win::gdi::BitmapObject>(surface, OBJ_BITMAP);
  if (!base) return false;
  // The picture has the root surface's size. Each pop-up is placed at its screen offset from the
  // root.
  HBITMAP picture = CreateBitmap(base->width, base->height, 1, 32, nullptr);
  HDC dst = CreateCompatibleDC(nullptr);
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ oldDst = SelectObject(dst, picture);
  HGDIOBJ oldSrc = SelectObject(src, surface);
  bool ok = picture && oldDst && oldSrc && BitBlt(dst, 0, 0, base->width, base->height, src, 0, 0, SRCCOPY);
  for (const auto& [h, w] : above) {
    auto s = SurfaceOf(w);
    // Skips pop-ups hidden since the scan or without a surface. After a failed copy, all remaining
    // pop-ups are skipped.
    if (!ok || !s || !IsWindowVisible(h)) continue;
    // Each pop-up's bitmap replaces the previous one in src, and oldSrc is selected back at the
    // end.
    SelectObject(src, s->bitmap);
    ok = BitBlt(dst, w->rect.left - rw->rect.left, w->rect.top - rw->rect.top, s->width, s->height, src, 0, 0,
                SRCCOPY) != FALSE;
  }
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  ok = ok && win::gdi::SaveBitmapPng(picture, winPath);
  if (picture) DeleteObject(picture);
  return ok;
}

COLORREF WindowPixel(HWND hwnd, int x, int y) {
  HBITMAP surface = nullptr;
  auto w = Get(hwnd);
  if (!w || !SurfaceRoot(hwnd, &surface)) return CLR_INVALID;
  RECT c = ClientRectOf(*w);
  // x and y are client coordinates, bounded by the client size.
  if (x < 0 || y < 0 || x >= c.right || y >= c.bottom) return CLR_INVALID;
  IntRect at = ClientOnSurface(hwnd);
  auto bmp = win::gdi::Lookup<win::gdi::BitmapObject>(surface, OBJ_BITMAP);
  int sx = at.left + x, sy = at.top + y;
  // Also checked against the bitmap, because a client lying partly outside the surface gives
  // out-of-range surface coordinates.
  if (!bmp || sx < 0 || sy < 0 || sx >= bmp->width || sy >= bmp->height) return CLR_INVALID;
  return win::gdi::ColorRefFromPixel(bmp->Row(sy)[sx]);
}

}  // namespace win::script
