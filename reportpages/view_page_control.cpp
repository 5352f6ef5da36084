// The view page control "Ctl_Page" and the cached printer contexts.
#include "reportpages/view_page_control.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>

#include "common/library_state.h"
#include "common/settings_records.h"
#include "orvik32/orvik32_controls.h"
#include "ulbrec32/page_pictures.h"
#include "win/win_gdi.h"
#include "win/win_metafile.h"
#include "win/win_profile.h"
#include "win/win_resources.h"
#include "win/win_stdio.h"
#include "win/win_user.h"

namespace {

// The class name that KELTCreateViewPageCtrl creates windows under, and the one VPC_GetState
// checks before reading a window's state.
constexpr char kClass[] = "Ctl_Page";
// Drags smaller than this many pixels count as clicks: they return to the whole page, or beep when
// the whole page is already shown.
constexpr int kSmallestClickWidth = 17, kSmallestClickHeight = 22;

// Window extra bytes at offset 0 hold the state block's handle. It is set at WM_CREATE, cleared at
// WM_DESTROY, and null outside that span.
HGLOBAL StateHandle(HWND h) { return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(h, 0)); }

// Locks the state block while one message is handled.
class Locked {
 public:
  // A window with no state block leaves s_ null, so the object tests false and the message goes to
  // DefWindowProcA.
  explicit Locked(HWND h) : handle_(StateHandle(h)) {
    if (handle_) s_ = static_cast<VPC_STATE*>(GlobalLock(handle_));
  }
  ~Locked() {
    if (s_) GlobalUnlock(handle_);
  }
  VPC_STATE* operator->() { return s_; }
  VPC_STATE& operator*() { return *s_; }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  HGLOBAL handle_;
  VPC_STATE* s_ = nullptr;
};

// Narrows the 32-bit zoom fields to the 16-bit fields of the stored record.
VPC_PARAMS ParamsOf(const VPC_STATE& s) {
  return VPC_PARAMS{int16_t(s.zoomLeft), int16_t(s.zoomTop), int16_t(s.zoomWidth), int16_t(s.zoomHeight), s.wholePage};
}

// Each page view's stored zoom, from its making to its end.
std::mutex g_paramsLock;
// Guarded by g_paramsLock. An entry is made by ReadParams at WM_CREATE and erased by WriteParams
// at WM_DESTROY.
std::map<HWND, kelt::settings::StoredRecord> g_params;

// wholePage starts at 1, so a record that is missing or fails to read leaves the view showing the
// whole page, with its zoom fields still zero.
void ReadParams(HWND h, VPC_STATE& s) {
  VPC_PARAMS p{};
  s.wholePage = 1;
  std::lock_guard<std::mutex> lock(g_paramsLock);
  kelt::settings::StoredRecord& stored = g_params[h];
  stored.Name(kelt::lib::PreferencesIniPath(), "VPCParams", "Params", sizeof p);
  // The zoom rectangle is one setting, taken or left whole.
  stored.SetFields({{offsetof(VPC_PARAMS, zoomLeft), 4 * sizeof p.zoomLeft},
                    {offsetof(VPC_PARAMS, wholePage), sizeof p.wholePage}});
  if (stored.Read(&p) == kelt::settings::ReadOutcome::Read) {
    s.zoomLeft = p.zoomLeft;
    s.zoomTop = p.zoomTop;
    s.zoomWidth = p.zoomWidth;
    s.zoomHeight = p.zoomHeight;
    s.wholePage = p.wholePage ? 1 : 0;
  }
  // What the view starts from: only what differs from it at the end is the
  // user's, and goes onto the stored record.
  const VPC_PARAMS start = ParamsOf(s);
  stored.Hold(&start);
}

// Writes only for a window that ReadParams registered, then drops its entry so the map never keeps
// a destroyed window's handle.
void WriteParams(HWND h, const VPC_STATE& s) {
  const VPC_PARAMS p = ParamsOf(s);
  std::lock_guard<std::mutex> lock(g_paramsLock);
  auto it = g_params.find(h);
  if (it == g_params.end()) return;
  it->second.Write(&p);
  g_params.erase(it);
}

// A page can be laid out only with content and a grid and view of positive size. Paint, Scroll,
// Track and SetScrollBars all test this first.
bool HasPage(const VPC_STATE& s) { return s.content && s.columns > 0 && s.lines > 0 && s.viewWidth > 0 && s.viewHeight > 0; }

// A zoom rectangle that lies inside the page view, however the page or
// the settings left it.
void FitZoom(VPC_STATE& s) {
  // Example: a view 80 wide from 0, with zoom width 60 at 30, overruns to 90, so the start moves
  // to 20. A width of 0 becomes min(50, 80) = 50.
  auto fit = [](int32_t& size, int32_t& start, int32_t from, int32_t room, int32_t fallback) {
    if (size <= 0 || size > room) size = std::min(fallback, room);
    if (start < from || start >= from + room) start = from;
    if (start + size > from + room) start = from + room - size;
  };
  fit(s.zoomWidth, s.zoomLeft, s.viewLeft, s.viewWidth, 50);
  fit(s.zoomHeight, s.zoomTop, s.viewTop, s.viewHeight, 10);
}

// A client rectangle starts at 0,0, so its right and bottom are the width and height.
void ReadClient(HWND h, VPC_STATE& s) {
  RECT rc{};
  GetClientRect(h, &rc);
  s.clientWidth = rc.right;
  s.clientHeight = rc.bottom;
}

// A range is how many cells the zoom can move. Example: viewWidth 120 with zoomWidth 40 gives
// 0..80, at position zoomLeft minus viewLeft. Whole page or no page gives 0, and the bars are
// hidden.
void SetScrollBars(HWND h, VPC_STATE& s) {
  const bool zoomed = !s.wholePage && HasPage(s);
  const int hMax = zoomed ? s.viewWidth - s.zoomWidth : 0;
  const int vMax = zoomed ? s.viewHeight - s.zoomHeight : 0;
  SetScrollRange(h, SB_HORZ, 0, std::max(0, hMax), FALSE);
  SetScrollRange(h, SB_VERT, 0, std::max(0, vMax), FALSE);
  SetScrollPos(h, SB_HORZ, zoomed ? s.zoomLeft - s.viewLeft : 0, TRUE);
  SetScrollPos(h, SB_VERT, zoomed ? s.zoomTop - s.viewTop : 0, TRUE);
  s.scrollBarsSet = 1;
  // Showing or hiding a bar resizes the client; the size message is
  // handled with the block unlocked, so the size is read back here.
  ShowScrollBar(h, SB_HORZ, hMax > 0);
  ShowScrollBar(h, SB_VERT, vMax > 0);
  ReadClient(h, s);
}

// Draws a sunken two-pixel border inside the client. Each line takes its own pen and puts back the
// old one before deleting it.
void Frame(HDC dc, int w, int hgt) {
  auto line = [&](COLORREF c, int x0, int y0, int x1, int y1) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  // Outer: grey above and left, white below and right; inner: dark grey
  // and light grey.
  line(RGB(128, 128, 128), 0, hgt - 1, 0, 0);
  line(RGB(128, 128, 128), 0, 0, w, 0);
  line(RGB(255, 255, 255), w - 1, 0, w - 1, hgt);
  line(RGB(255, 255, 255), 0, hgt - 1, w, hgt - 1);
  line(RGB(64, 64, 64), 1, hgt - 2, 1, 1);
  line(RGB(64, 64, 64), 1, 1, w - 1, 1);
  line(RGB(192, 192, 192), w - 2, 1, w - 2, hgt - 1);
  line(RGB(192, 192, 192), 1, hgt - 2, w - 1, hgt - 2);
}

void Paint(HWND h, VPC_STATE& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  const int cw = s.clientWidth, ch = s.clientHeight;
  // When nothing is drawn, drawn is emptied, which makes Scroll, Track and the zoom cursor ignore
  // the view.
  if (!HasPage(s) || cw <= 3 || ch <= 3) {
    s.drawn = RECT{0, 0, 0, 0};
    EndPaint(h, &ps);
    return;
  }
  const bool zoomed = !s.wholePage;
  const int32_t left = zoomed ? s.zoomLeft : s.viewLeft, top = zoomed ? s.zoomTop : s.viewTop;
  const int32_t vw = zoomed ? s.zoomWidth : s.viewWidth, vh = zoomed ? s.zoomHeight : s.viewHeight;
  // Cells near 0.7 as wide as high: widen or heighten the view within the grid.
  int32_t extraColumns = 0, extraRows = 0;
  // Example: an inner area of 400 by 210 pixels showing 80 by 21 cells gives 5/10 = 0.5. Rows are
  // added until 21+9 = 30 give 5/7, about 0.714, provided the grid has 30 lines from top. Only one
  // of the two loops can add anything.
  auto ratio = [&] { return (double(cw - 3) / (vw + extraColumns)) / (double(ch - 3) / (vh + extraRows)); };
  while (ratio() > 0.7 && left + vw + extraColumns < s.columns) ++extraColumns;
  while (ratio() < 0.7 && top + vh + extraRows < s.lines) ++extraRows;
  // The anisotropic mapping of the view onto the client inside a 2-pixel
  // border, handed to the page drawing call as window and viewport.
  const POINT origin{int(int64_t(s.logicalWidth) * left / s.columns), int(int64_t(s.logicalHeight) * top / s.lines)};
  const SIZE extent{std::max(1, int(int64_t(vw + extraColumns) * s.logicalWidth / s.columns)),
                    std::max(1, int(int64_t(vh + extraRows) * s.logicalHeight / s.lines))};
  const RECT viewport{2, 2, 2 + (cw - 3), 2 + (ch - 3)};
  // The content block is locked only while the metafile is made from it. The metafile is deleted
  // after each paint.
  const void* bits = GlobalLock(s.content);
  HENHMETAFILE emf = bits ? SetEnhMetaFileBits(s.contentSize, static_cast<const BYTE*>(bits)) : nullptr;
  if (bits) GlobalUnlock(s.content);
  if (emf) {
    DrawPageMetafile(dc, emf, s.display, int16_t(s.columns), int16_t(s.lines), s.logicalWidth, s.logicalHeight, origin,
                     extent, &viewport);
    DeleteEnhMetaFile(emf);
  }
  Frame(dc, cw, ch);
  EndPaint(h, &ps);
  // The drawn rectangle lets ZoomTo map a drag back to cells, and lets WM_SETCURSOR tell whether
  // the pointer is over the page.
  s.drawn = RECT{2, 2, cw - 2, ch - 2};
  // The scroll bars are reset only when the layout changed, so repaints with the same layout leave
  // them as they are.
  const bool changed = s.lastLeft != left || s.lastWidth != vw || s.lastTop != top || s.lastHeight != vh ||
                       s.extraRows != extraRows || s.extraColumns != extraColumns;
  s.lastLeft = left;
  s.lastWidth = vw;
  s.lastTop = top;
  s.lastHeight = vh;
  s.extraRows = extraRows;
  s.extraColumns = extraColumns;
  if (changed) SetScrollBars(h, s);
}

bool TakePage(VPC_STATE& s, const VPC_SET_PAGE_RECORD* r) {
  // Content is cleared first, so a refused page leaves the control showing no page. Logical sizes
  // of 0 fall back to 32767.
  s.content = nullptr;
  s.contentSize = 0;
  if (!r || !r->content) return false;
  const size_t size = GlobalSize(r->content);
  // A grid or view without size cannot be laid out: the page is refused.
  if (!size || r->columns <= 0 || r->lines <= 0 || r->viewRight <= r->viewLeft || r->viewBottom <= r->viewTop ||
      r->viewLeft < 0 || r->viewTop < 0 || r->logicalWidth < 0 || r->logicalHeight < 0)
    return false;
  s.content = r->content;
  s.contentSize = uint32_t(size);
  s.logicalWidth = r->logicalWidth ? r->logicalWidth : 32767;
  s.logicalHeight = r->logicalHeight ? r->logicalHeight : 32767;
  s.columns = r->columns;
  s.lines = r->lines;
  s.viewLeft = r->viewLeft;
  s.viewTop = r->viewTop;
  s.viewWidth = r->viewRight - r->viewLeft;
  s.viewHeight = r->viewBottom - r->viewTop;
  return true;
}

void Repaint(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// The zoom rectangle is kept, so WriteParams still stores it alongside wholePage 1.
void BackToWholePage(HWND h, VPC_STATE& s) {
  s.wholePage = 1;
  SetScrollBars(h, s);
  Repaint(h);
}

// A finished drag rectangle in client pixels.
void ZoomTo(HWND h, VPC_STATE& s, RECT r) {
  const int w = r.right - r.left, ht = r.bottom - r.top;
  if (w < kSmallestClickWidth || ht < kSmallestClickHeight) {
    if (!s.wholePage) BackToWholePage(h, s);
    else MessageBeep(MB_OK);
    return;
  }
  const int dw = std::max<int>(1, s.drawn.right - s.drawn.left), dh = std::max<int>(1, s.drawn.bottom - s.drawn.top);
  const int32_t gridW = s.lastWidth + s.extraColumns, gridH = s.lastHeight + s.extraRows;
  // Pixels are turned into cells across the drawn grid and capped at the view. Example: a
  // 100-pixel drag over 400 drawn pixels of an 80-cell grid gives 20 columns. Fewer than 3 cells
  // either way beeps and changes nothing.
  const int32_t zw = std::min<int32_t>(int32_t(int64_t(w) * gridW / dw), s.viewWidth);
  const int32_t zh = std::min<int32_t>(int32_t(int64_t(ht) * gridH / dh), s.viewHeight);
  if (zw < 3 || zh < 3) {
    MessageBeep(MB_OK);
    return;
  }
  // A drag from at or before the near edge starts at cell 0, and one reaching the far edge ends at
  // the grid's end. Otherwise the start is proportional, for example (102-2)*80/400 = 20, plus the
  // first cell drawn.
  auto start = [](int from, int to, int areaFrom, int areaTo, int32_t grid, int32_t size, int32_t drawnStart) {
    int32_t v;
    if (from <= areaFrom) v = 0;
    else if (to >= areaTo) v = grid - size;
    else v = int32_t(int64_t(from - areaFrom) * grid / std::max(1, areaTo - areaFrom));
    return v + drawnStart;
  };
  const int32_t zl = start(r.left, r.right, s.drawn.left, s.drawn.right, gridW, zw, s.lastLeft);
  const int32_t zt = start(r.top, r.bottom, s.drawn.top, s.drawn.bottom, gridH, zh, s.lastTop);
  s.zoomWidth = zw;
  s.zoomHeight = zh;
  // Since zw is at most viewWidth, the clamp range is never empty and the zoom stays inside the
  // view.
  s.zoomLeft = std::clamp<int32_t>(zl, s.viewLeft, s.viewLeft + s.viewWidth - zw);
  s.zoomTop = std::clamp<int32_t>(zt, s.viewTop, s.viewTop + s.viewHeight - zh);
  s.wholePage = 0;
  SetScrollBars(h, s);
  Repaint(h);
}

// Positions are relative to the view's origin, matching the ranges SetScrollBars sets. A line
// moves 1 cell and a page moves 10, and any other code is ignored.
void Scroll(HWND h, VPC_STATE& s, bool horizontal, int code, int thumb) {
  if (s.wholePage || !HasPage(s) || (s.drawn.right <= s.drawn.left)) return;
  int32_t& start = horizontal ? s.zoomLeft : s.zoomTop;
  const int32_t origin = horizontal ? s.viewLeft : s.viewTop;
  const int32_t pos = start - origin;
  const int32_t max = horizontal ? s.viewWidth - s.zoomWidth : s.viewHeight - s.zoomHeight;
  int32_t next = pos;
  switch (code) {
    case SB_LINEUP: next = pos - 1; break;
    case SB_LINEDOWN: next = pos + 1; break;
    case SB_PAGEUP: next = pos - 10; break;
    case SB_PAGEDOWN: next = pos + 10; break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: next = thumb; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = max; break;
    default: return;
  }
  next = std::clamp<int32_t>(next, 0, std::max(0, max));
  if (next == pos) return;
  start = origin + next;
  SetScrollPos(h, horizontal ? SB_HORZ : SB_VERT, next, TRUE);
  Repaint(h);
}

void Track(HWND h, VPC_STATE& s, UINT msg, LPARAM l) {
  if (!HasPage(s) || s.drawn.right <= s.drawn.left) return;
  // The coordinates arrive as unsigned words. Values above 32767 are negative positions left of or
  // above the client, and are taken as 0.
  int32_t x = LOWORD(l), y = HIWORD(l);
  if (x > 32767) x = 0;
  if (y > 32767) y = 0;
  RECT r{};
  const int32_t result = TrackRubberRect(h, msg, x, y, &r);
  // While the rubber rectangle is tracked, the cursor is hidden. When tracking ends it is shown
  // again and the rectangle becomes the zoom.
  if (result == ORVIK_TRACK_BEGUN) {
    s.cursorShown = 0;
    ShowCursor(FALSE);
  } else if (result == ORVIK_TRACK_ENDED) {
    if (!s.cursorShown) ShowCursor(TRUE);
    s.cursorShown = 1;
    ZoomTo(h, s, r);
  }
}

LRESULT CALLBACK ViewPageProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CREATE) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(VPC_STATE));
    // Returning -1 fails the window's creation when the state block cannot be allocated.
    if (!block) return -1;
    auto* s = static_cast<VPC_STATE*>(GlobalLock(block));
    std::memset(s, 0, sizeof *s);
    s->display = 1;
    s->cursorShown = 1;
    ReadParams(h, *s);
    s->vScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    s->hScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    GlobalUnlock(block);
    // The handle is stored only once the block is filled in, so any message before this point
    // finds no state.
    SetWindowLongPtrA(h, 0, reinterpret_cast<LONG_PTR>(block));
    ShowScrollBar(h, SB_BOTH, FALSE);
    return 0;
  }
  if (msg == WM_DESTROY) {
    // The zoom is stored back and the slot cleared before the block is freed, so later messages
    // find no state.
    HGLOBAL block = StateHandle(h);
    if (block) {
      if (auto* s = static_cast<VPC_STATE*>(GlobalLock(block))) {
        WriteParams(h, *s);
        GlobalUnlock(block);
      }
      SetWindowLongPtrA(h, 0, 0);
      GlobalFree(block);
    }
    return 0;
  }
  // Every other message runs with the block locked, and the destructor unlocks it on return.
  Locked s(h);
  if (!s) return DefWindowProcA(h, msg, w, l);
  switch (msg) {
    case VPC_SET_MODE: s->mode = int16_t(w); return 0;
    // l points to the page record. The call returns 1 when the page is taken and 0 when it is
    // refused. lastWidth -1 makes the next paint count its layout as changed.
    case VPC_SET_PAGE: {
      const bool taken = TakePage(*s, reinterpret_cast<const VPC_SET_PAGE_RECORD*>(l));
      if (taken && !s->wholePage) FitZoom(*s);
      s->lastWidth = s->lastHeight = -1;
      SetScrollBars(h, *s);
      Repaint(h);
      return taken ? 1 : 0;
    }
    case VPC_SET_DISPLAY:
      if (s->display != int16_t(w)) {
        s->display = int16_t(w);
        Repaint(h);
      }
      return 0;
    // Only the handle is forgotten; it is not freed here.
    case VPC_DROP_PAGE: {
      const bool had = s->content != nullptr;
      s->content = nullptr;
      s->contentSize = 0;
      if (had) Repaint(h);
      return 0;
    }
    // Ends a drag that left the cursor hidden, as a button-up at the cursor's position clamped to
    // the client's top and left. The cursor is shown even if Track did not show it.
    case VPC_END_DRAG:
      if (!s->cursorShown) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(h, &p);
        Track(h, *s, WM_LBUTTONUP, MAKELPARAM(std::max<LONG>(0, p.x), std::max<LONG>(0, p.y)));
        if (!s->cursorShown) {
          ShowCursor(TRUE);
          s->cursorShown = 1;
        }
      }
      return 0;
    case WM_SIZE:
      if (s->clientWidth != LOWORD(l) || s->clientHeight != HIWORD(l)) {
        s->clientWidth = LOWORD(l);
        s->clientHeight = HIWORD(l);
        s->lastWidth = -1;  // lay the view out again at the next paint
      }
      return 0;
    case WM_PAINT: Paint(h, *s); return 0;
    case WM_HSCROLL: Scroll(h, *s, true, LOWORD(w), short(HIWORD(w))); return 0;
    case WM_VSCROLL: Scroll(h, *s, false, LOWORD(w), short(HIWORD(w))); return 0;
    case WM_LBUTTONDOWN: case WM_MOUSEMOVE: case WM_LBUTTONUP: Track(h, *s, msg, l); return 0;
    case WM_LBUTTONDBLCLK:
      if (!s->wholePage) BackToWholePage(h, *s);
      else MessageBeep(MB_OK);
      return 0;
    case WM_SETCURSOR: {
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(h, &p);
      const bool overPage = s->drawn.right > s->drawn.left &&
                            (s->wholePage || (p.x >= s->drawn.left && p.x < s->drawn.right && p.y >= s->drawn.top &&
                                              p.y < s->drawn.bottom));
      // The zoom cursor shows only while the cursor is visible and over the page (anywhere, when
      // the whole page is shown). Otherwise the arrow is used. Returning TRUE keeps DefWindowProcA
      // from setting its own cursor.
      HCURSOR c = s->cursorShown && overPage ? LoadCursorA(kelt::lib::ModuleHandle(), "ZOOM_CURSOR") : nullptr;
      SetCursor(c ? c : LoadCursorA(nullptr, IDC_ARROW));
      return TRUE;
    }
    default:
      // Unhandled private messages from WM_USER+1 to 0x7FFE answer 0 instead of going to
      // DefWindowProcA.
      if (msg >= WM_USER + 1 && msg <= 0x7FFE) return 0;
      return DefWindowProcA(h, msg, w, l);
  }
}

}  // namespace

ATOM RegisterViewPageCtrlClass() {
  HMODULE module = kelt::lib::ModuleHandle();
  win::resources::AddCursor(module, "ZOOM_CURSOR");
  WNDCLASSA wc{};
  // CS_DBLCLKS is what delivers the WM_LBUTTONDBLCLK that returns the view to the whole page.
  // CS_GLOBALCLASS lets other modules in the process create the class.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = ViewPageProc;
  // The state block's handle (a pointer in this build).
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = module;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClass;
  return RegisterClassA(&wc);
}

BOOL UnregisterViewPageCtrlClass() { return UnregisterClassA(kClass, kelt::lib::ModuleHandle()); }

HWND KELTCreateViewPageCtrl(HWND parent) {
  // The control is created with zero size, so its parent must size it.
  return CreateWindowExA(0, kClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL, 0, 0,
                         0, 0, parent, nullptr, kelt::lib::ModuleHandle(), nullptr);
}

// Copies the whole state only for a live window of this class that has a state block. It returns
// FALSE for a null destination, a dead window, another class or a missing block.
BOOL VPC_GetState(HWND control, VPC_STATE* state) {
  if (!state || !IsWindow(control)) return FALSE;
  char name[32] = {};
  GetClassNameA(control, name, sizeof name);
  if (std::strcmp(name, kClass) != 0) return FALSE;
  Locked s(control);
  if (!s) return FALSE;
  *state = *s;
  return TRUE;
}

namespace kelt::pages {
namespace {
HDC g_printerDCs[2] = {nullptr, nullptr};
}

// Only slots 0 and 1 exist; any other index gives null.
HDC CachedPrinterDC(int which) { return which == 0 || which == 1 ? g_printerDCs[which] : nullptr; }

// The cache owns what is stored. A different DC replaces and deletes the old one, and storing null
// deletes and clears it.
void SetCachedPrinterDC(int which, HDC dc) {
  if (which != 0 && which != 1) return;
  if (g_printerDCs[which] && g_printerDCs[which] != dc) DeleteDC(g_printerDCs[which]);
  g_printerDCs[which] = dc;
}

void DeleteCachedPrinterDCs() {
  // Every cached DC is deleted and its slot left null.
  for (HDC& dc : g_printerDCs) {
    if (dc) DeleteDC(dc);
    dc = nullptr;
  }
}
}  // namespace kelt::pages
