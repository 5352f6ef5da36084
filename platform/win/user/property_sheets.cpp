// Property sheets: a modal dialog with a strip of tabs, pages made as child
// dialogs when first shown, and the OK, Cancel, Apply and Help buttons
// driving the pages' PSN_* notifications.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "user_internal.h"
#include "win_kernel.h"
#include "win_prsht.h"
#include "win_resources.h"
#include "win_script.h"

namespace win::user {
namespace {

// Runs a property sheet as a modal dialog with a row of tabs above one page and a row of buttons
// below it. PropertySheetA builds a SheetState from the header and hands it to SheetProc through
// WM_INITDIALOG. SheetProc then stores it as a window property, so every later message, and the
// script helpers at the end, reach it through StateOf. Pages come from PageRecords, made either
// from the header's own array or from handles that CreatePropertySheetPageA registered in
// PageHandles. Select, ApplyAll and Cancel turn tab clicks and button presses into PSN_*
// notifications, and a page's answer can stop a switch, an apply or a cancel.
constexpr const char* kSheetProp = "PropertySheetState";
constexpr int kMargin = 7, kTabHeight = 22, kButtonW = 75, kButtonH = 23, kButtonGap = 6;

// One page of a sheet: a normalised copy of its description, its own copy of the template, its tab
// title, and its child window once Select has first shown it.
struct PageRecord {
  PROPSHEETPAGEA psp{};
  win::resources::DialogTemplate tmpl;
  std::string title;
  HWND hwnd = nullptr;
  // Set once the page window exists; ApplyAll and Cancel notify only pages with this set, so pages
  // never shown get no PSN_APPLY or PSN_RESET.
  bool created = false;
};

struct SheetState {
  DWORD flags = 0;
  PFNPROPSHEETCALLBACK callback = nullptr;
  HINSTANCE instance = nullptr;
  // Records are shared so a handle page stays alive while a sheet runs, even if
  // DestroyPropertySheetPage drops it from PageHandles.
  std::vector<std::shared_ptr<PageRecord>> pages;
  int start = 0;
  // Index of the shown page, or -1 before the first Select succeeds.
  int current = -1;
  // Page windows that sent PSM_CHANGED and not yet PSM_UNCHANGED; Apply is enabled while the set
  // is non-empty.
  std::set<HWND> changed;
  bool restart = false;
  HWND sheet = nullptr;
  // Client area the pages fill, inset 2 pixels inside the margins so the raised frame PaintTabs
  // draws around it fits.
  RECT pageRect{};
  // Tab hit and paint rectangles in sheet client coordinates, one per page in page order.
  std::vector<RECT> tabs;
  std::vector<int> tabRows;  // the row each tab was laid out in, 0 first
  int rowCount = 1;
  bool failed = false;
};

std::map<uintptr_t, std::shared_ptr<PageRecord>>& PageHandles() {
  // Allocated once and never freed. The key is the record's address, which is also the
  // HPROPSHEETPAGE handed out.
  static auto* pages = new std::map<uintptr_t, std::shared_ptr<PageRecord>>();
  return *pages;
}

SheetState* StateOf(HWND sheet) { return static_cast<SheetState*>(GetPropA(sheet, kSheetProp)); }

std::string LoadText(HINSTANCE instance, LPCSTR text) {
  if (!text) return {};
  // An integer resource id is loaded from the string table, and a real pointer is taken as the
  // text itself.
  if (!IS_INTRESOURCE(text)) return text;
  char buf[256];
  // Text longer than the 255 characters the buffer holds is cut. A missing or empty string gives
  // an empty result.
  return LoadStringA(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buf, sizeof buf) ? buf : "";
}

// A page description made usable: its template found and its title chosen.
std::shared_ptr<PageRecord> MakeRecord(const PROPSHEETPAGEA* psp) {
  // Descriptions shorter than the fixed part up to pfnCallback are refused. Longer ones are copied
  // only up to the size of PROPSHEETPAGEA, and the zeroed tail stands in for fields an older,
  // shorter layout lacks.
  if (!psp || psp->dwSize < offsetof(PROPSHEETPAGEA, pfnCallback)) return nullptr;
  auto rec = std::make_shared<PageRecord>();
  std::memcpy(&rec->psp, psp, std::min<size_t>(psp->dwSize, sizeof(PROPSHEETPAGEA)));
  // dwSize is normalised so later code can read every field of the copy.
  rec->psp.dwSize = sizeof(PROPSHEETPAGEA);
  const win::resources::DialogTemplate* t =
      (psp->dwFlags & PSP_DLGINDIRECT)
          ? psp->pResource
          : win::resources::FindDialog(psp->hInstance, win::resources::ResourceName(psp->pszTemplate));
  // A page whose template cannot be found gets no record, and both callers treat that as an error.
  if (!t) return nullptr;
  // The template is copied, so later registry changes do not alter a page already made.
  rec->tmpl = *t;
  rec->title = (psp->dwFlags & PSP_USETITLE) ? LoadText(psp->hInstance, psp->pszTitle) : t->caption;
  return rec;
}

LRESULT Notify(SheetState& s, int index, UINT code, LPARAM lParam) {
  HWND page = s.pages[static_cast<size_t>(index)]->hwnd;
  // A page not yet created, or already destroyed, answers 0, which every caller takes as consent.
  if (!page || !IsWindow(page)) return 0;
  PSHNOTIFY nm{};
  nm.hdr.hwndFrom = s.sheet;
  nm.hdr.code = code;
  nm.lParam = lParam;
  // Dialog procedures answer through DWLP_MSGRESULT. It is zeroed first so a page that ignores the
  // notification reads as 0 rather than a stale earlier value.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
  LRESULT r = Send(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  // If the page destroyed itself while handling the notification, the raw send result is used
  // instead.
  return IsWindow(page) ? GetWindowLongPtrA(page, DWLP_MSGRESULT) : r;
}

bool CreatePage(SheetState& s, int index) {
  auto& rec = *s.pages[static_cast<size_t>(index)];
  // Pages are created once and reused; switching tabs only hides and shows them.
  if (rec.hwnd && IsWindow(rec.hwnd)) return true;
  win::resources::DialogTemplate t = rec.tmpl;
  // The popup template becomes a borderless child control. WS_VISIBLE is dropped so the page stays
  // hidden until Select shows it after PSN_SETACTIVE.
  t.style = (t.style & ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                                          WS_VISIBLE | DS_CENTER)) |
            WS_CHILD | DS_CONTROL;
  t.caption.clear();
  t.x = t.y = 0;
  // Pages from another module use their own instance, else the sheet's.
  HINSTANCE inst = rec.psp.hInstance ? rec.psp.hInstance : s.instance;
  // The page's dialog procedure receives a pointer to the record's own PROPSHEETPAGEA copy, which
  // stays at a fixed address because the record is heap-owned.
  rec.hwnd = CreateDialogIndirectParamA(inst, &t, s.sheet, rec.psp.pfnDlgProc, reinterpret_cast<LPARAM>(&rec.psp));
  if (!rec.hwnd) return false;
  rec.created = true;
  // Only moved and sized here; showing is left to Select.
  SetWindowPos(rec.hwnd, HWND_TOP, s.pageRect.left, s.pageRect.top, s.pageRect.right - s.pageRect.left,
               s.pageRect.bottom - s.pageRect.top, SWP_NOACTIVATE);
  return true;
}

void UpdateHelp(SheetState& s) {
  HWND help = GetDlgItem(s.sheet, IDHELP);
  if (!help || s.current < 0) return;
  // Help follows the current page's PSP_HASHELP flag.
  EnableWindow(help, (s.pages[static_cast<size_t>(s.current)]->psp.dwFlags & PSP_HASHELP) ? TRUE : FALSE);
}

// Rows of tabs turn so the row of the selected tab stands next to the page.
void PlaceRows(SheetState& s) {
  // Layout must have filled tabRows first; otherwise the tabs are left where they are.
  if (s.tabRows.size() != s.tabs.size()) return;
  const int n = s.rowCount;
  const int front = s.current >= 0 && s.current < static_cast<int>(s.tabRows.size())
                        ? s.tabRows[static_cast<size_t>(s.current)]
                        : n - 1;
  // Example with 3 rows and the selected tab in row 1: row 1 gets place 2 at the bottom, row 2
  // gets place 0 and row 0 gets place 1. The rows after front come first and wrap around, and
  // adding n keeps the C++ remainder of a negative number in range.
  for (size_t i = 0; i < s.tabs.size(); ++i) {
    // front goes to the bottom place n - 1; the others keep their turn.
    const int place = ((s.tabRows[i] - front - 1) % n + n) % n;
    const int top = kMargin + place * kTabHeight;
    s.tabs[i].top = top;
    s.tabs[i].bottom = top + kTabHeight;
  }
}

bool Select(SheetState& s, int index) {
  // Returns false when the index is out of range, the old page refuses to lose focus, the new page
  // cannot be created, or it refuses activation. In each case current is unchanged.
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
  if (index == s.current) return true;
  int old = s.current;
  if (old >= 0 && Notify(s, old, PSN_KILLACTIVE, 0)) return false;  // the page keeps the focus
  if (!CreatePage(s, index)) return false;
  // At this point the old page has already had PSN_KILLACTIVE, yet it stays current and visible.
  if (Notify(s, index, PSN_SETACTIVE, 0) == -1) return false;  // the page does not want to be shown
  // The old page is hidden only after the new one accepts, so a refusal leaves the sheet unchanged
  // on screen.
  if (old >= 0 && IsWindow(s.pages[static_cast<size_t>(old)]->hwnd))
    ShowWindow(s.pages[static_cast<size_t>(old)]->hwnd, SW_HIDE);
  s.current = index;
  // The selected tab's row moves next to the page, so the whole tab strip is repainted below.
  PlaceRows(s);
  HWND page = s.pages[static_cast<size_t>(index)]->hwnd;
  ShowWindow(page, SW_SHOWNA);
  if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE)) SetFocus(first);
  UpdateHelp(s);
  // Only the band above the page needs repainting; 4000 is simply wider than any sheet.
  RECT strip{0, 0, 4000, s.pageRect.top};
  InvalidateRect(s.sheet, &strip, TRUE);
  return true;
}

// `ok` is passed to pages as the PSN_APPLY lParam: TRUE when the sheet closes with OK, FALSE for
// Apply.
bool ApplyAll(SheetState& s, bool ok) {
  // A current page that rejects its own data blocks the apply before any page is told.
  if (s.current >= 0 && Notify(s, s.current, PSN_KILLACTIVE, 0)) return false;
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) {
    // The loop runs in page order, and pages that were never shown are skipped.
    if (!s.pages[static_cast<size_t>(i)]->created) continue;
    LRESULT r = Notify(s, i, PSN_APPLY, ok ? TRUE : FALSE);
    if (r == PSNRET_INVALID) {
      // PSNRET_INVALID brings the failing page to the front; PSNRET_INVALID_NOCHANGEPAGE stops the
      // loop but leaves the shown page as it is. Either way, pages after the failing one are not
      // told.
      Select(s, i);
      return false;
    }
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  // Only a full pass clears the changed set and disables Apply again.
  s.changed.clear();
  if (HWND apply = GetDlgItem(s.sheet, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
  return true;
}

void Cancel(SheetState& s) {
  // A nonzero answer to PSN_QUERYCANCEL keeps the sheet open and sends no resets.
  if (s.current >= 0 && Notify(s, s.current, PSN_QUERYCANCEL, 0)) return;
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i)
    if (s.pages[static_cast<size_t>(i)]->created) Notify(s, i, PSN_RESET, FALSE);
  EndDialog(s.sheet, IDCANCEL);
}

// Tabs left to right, in as many rows as the width needs; the number of rows.
int Layout(HWND sheet, SheetState& s, int width) {
  // Tabs are measured in the same font that PaintTabs draws with, so the hit rectangles match the
  // drawn text.
  HDC dc = GetDC(sheet);
  HFONT font = reinterpret_cast<HFONT>(Send(sheet, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  int x = kMargin, row = 0;
  s.tabs.clear();
  s.tabRows.clear();
  for (auto& p : s.pages) {
    SIZE size{};
    GetTextExtentPoint32A(dc, p->title.c_str(), static_cast<int>(p->title.size()), &size);
    // Each tab is 14 pixels wider than its title, leaving 7 on each side.
    const int w = size.cx + 14;
    // A tab wraps only when it is not first in its row, so a title wider than the sheet still gets
    // a row to itself. Example: width 300 with three 120-pixel tabs puts the third at x 247; 247 +
    // 120 passes 307, so it starts row 1.
    if (x > kMargin && x + w > kMargin + width) {
      x = kMargin;
      ++row;
    }
    const int top = kMargin + row * kTabHeight;
    RECT r{x, top, x + w, top + kTabHeight};
    s.tabs.push_back(r);
    s.tabRows.push_back(row);
    x = r.right;
  }
  SelectObject(dc, old);
  ReleaseDC(sheet, dc);
  // rowCount must be set before PlaceRows, which takes its modulus.
  s.rowCount = row + 1;
  PlaceRows(s);
  return row + 1;
}

void PaintTabs(HWND sheet, SheetState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(sheet, &ps);
  if (!dc) return;
  HFONT font = reinterpret_cast<HFONT>(Send(sheet, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  // The frame lies 2 pixels outside pageRect, in the gap CreatePage leaves around each page.
  RECT frame{s.pageRect.left - 2, s.pageRect.top - 2, s.pageRect.right + 2, s.pageRect.bottom + 2};
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  // The selected tab last: larger than the others and open to the page
  // below it, so it reads as the page's own.
  std::vector<size_t> order;
  for (size_t i = 0; i < s.tabs.size(); ++i)
    if (static_cast<int>(i) != s.current) order.push_back(i);
  if (s.current >= 0 && s.current < static_cast<int>(s.tabs.size())) order.push_back(static_cast<size_t>(s.current));
  for (size_t i : order) {
    RECT r = s.tabs[i];
    const bool on = static_cast<int>(i) == s.current;
    if (on) {
      // The selected tab grows by 2 pixels on three sides and reaches down to pageRect.top,
      // covering the frame's top edge under it.
      r.left -= 2;
      r.right += 2;
      r.top -= 2;
      r.bottom = s.pageRect.top;
    } else {
      // Unselected tabs sit 2 pixels lower, so the selected one stands above them.
      r.top += 2;
    }
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT e = r;
    DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // The selected tab's text is centred within the tab's own height, not the taller painted area
    // that reaches down to the page.
    RECT t = on ? RECT{r.left, r.top, r.right, r.top + kTabHeight + 2} : r;
    DrawTextA(dc, s.pages[i]->title.c_str(), -1, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  SelectObject(dc, old);
  EndPaint(sheet, &ps);
}

HWND AddButton(HWND sheet, int id, const char* text, int x, int y, bool isDefault) {
  // The control id is passed through the HMENU argument, as Windows expects for child windows.
  HWND b = CreateWindowExA(0, "Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : 0),
                           x, y, kButtonW, kButtonH, sheet, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           nullptr, nullptr);
  // Buttons take the sheet's dialog font.
  if (b) Send(b, WM_SETFONT, Send(sheet, WM_GETFONT, 0, 0), FALSE);
  return b;
}

INT_PTR CALLBACK SheetProc(HWND sheet, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Before WM_INITDIALOG the property does not exist yet, so the state comes from the
  // DialogBoxIndirectParamA argument. Messages arriving before that are left to default handling.
  SheetState* s = msg == WM_INITDIALOG ? reinterpret_cast<SheetState*>(lParam) : StateOf(sheet);
  if (!s) return FALSE;
  // Dialog procedures return message results through DWLP_MSGRESULT, and returning TRUE marks the
  // message handled.
  auto result = [&](LRESULT r) {
    SetWindowLongPtrA(sheet, DWLP_MSGRESULT, r);
    return TRUE;
  };
  switch (msg) {
    case WM_INITDIALOG: {
      SetPropA(sheet, kSheetProp, s);
      s->sheet = sheet;
      RECT c;
      GetClientRect(sheet, &c);
      // Tabs that do not fit in one row wrap; the sheet grows by the extra rows.
      const int rows = Layout(sheet, *s, c.right - 2 * kMargin);
      if (rows > 1) {
        RECT w;
        GetWindowRect(sheet, &w);
        // PropertySheetA sized the template for one tab row, so each extra row adds kTabHeight to
        // the window.
        SetWindowPos(sheet, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + (rows - 1) * kTabHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(sheet, &c);
      }
      int buttonsTop = c.bottom - kMargin - kButtonH;
      s->pageRect =
          RECT{kMargin + 2, kMargin + rows * kTabHeight + 2, c.right - kMargin - 2, buttonsTop - kMargin};
      bool help = (s->flags & PSH_HASHELP) != 0;
      // A Help button is added if the header or any page asks for one; UpdateHelp then enables it
      // per page.
      for (auto& p : s->pages) help = help || (p->psp.dwFlags & PSP_HASHELP);
      std::vector<std::pair<int, const char*>> buttons{{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
      if (!(s->flags & PSH_NOAPPLYNOW)) buttons.push_back({ID_APPLY_NOW, "&Apply"});
      if (help) buttons.push_back({IDHELP, "Help"});
      // Buttons are right-aligned. With 4 buttons and c.right 400, x starts at 400 - 7 - 324 + 6 =
      // 75, so the last ends at 393, one margin from the edge.
      int x = c.right - kMargin - static_cast<int>(buttons.size()) * (kButtonW + kButtonGap) + kButtonGap;
      for (auto& [id, text] : buttons) {
        AddButton(sheet, id, text, x, buttonsTop, id == IDOK);
        x += kButtonW + kButtonGap;
      }
      // Apply starts disabled until some page sends PSM_CHANGED.
      if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
      Send(sheet, DM_SETDEFID, IDOK, 0);
      // The start index is clamped into range. If that page will not show, the first page is
      // tried, and if neither will, the sheet closes with -1.
      if (!Select(*s, std::clamp(s->start, 0, static_cast<int>(s->pages.size()) - 1)) &&
          !Select(*s, 0)) {  // a start page that will not show gives way to the first
        // failed lets PropertySheetA report -1 whatever EndDialog's code becomes.
        s->failed = true;
        EndDialog(sheet, -1);
        return FALSE;
      }
      if (s->callback) s->callback(sheet, PSCB_INITIALIZED, 0);
      // Returning FALSE keeps the dialog manager from moving the focus Select already gave the
      // page's first tab stop.
      return FALSE;  // the page took the focus
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (ApplyAll(*s, true)) EndDialog(sheet, IDOK);
          return TRUE;
        case IDCANCEL: Cancel(*s); return TRUE;
        case ID_APPLY_NOW: ApplyAll(*s, false); return TRUE;
        case IDHELP:
          if (s->current >= 0) Notify(*s, s->current, PSN_HELP, 0);
          return TRUE;
        default: return FALSE;
      }
    case WM_PAINT: PaintTabs(sheet, *s); return TRUE;
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (size_t i = 0; i < s->tabs.size(); ++i) {
        const RECT& r = s->tabs[i];
        // Hit testing uses half-open rectangles; the first matching tab wins, and clicks outside
        // every tab do nothing.
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
          Select(*s, static_cast<int>(i));
          break;
        }
      }
      return TRUE;
    }
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wParam);
      // A nonzero lParam is a page handle, which is the record's address, and it overrides the
      // index. A handle not in this sheet gives -1, which Select rejects.
      if (lParam) {
        index = -1;
        for (size_t i = 0; i < s->pages.size(); ++i)
          if (reinterpret_cast<LPARAM>(s->pages[i].get()) == lParam) index = static_cast<int>(i);
      }
      return result(Select(*s, index) ? TRUE : FALSE);
    }
    case PSM_CHANGED:
      // Keyed by page window, so repeated PSM_CHANGED from one page counts once.
      s->changed.insert(reinterpret_cast<HWND>(wParam));
      if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, TRUE);
      return result(0);
    case PSM_UNCHANGED:
      s->changed.erase(reinterpret_cast<HWND>(wParam));
      if (s->changed.empty())
        if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
      return result(0);
    case PSM_APPLY: return result(ApplyAll(*s, false) ? TRUE : FALSE);
    case PSM_PRESSBUTTON: {
      int id = wParam == PSBTN_OK ? IDOK
               : wParam == PSBTN_CANCEL ? IDCANCEL
               : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW
               : wParam == PSBTN_HELP ? IDHELP
                                      : 0;
      // Posted rather than acted on, so the button's work runs after the caller's message returns.
      // Unknown button codes do nothing.
      if (id) PostMessageA(sheet, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return result(0);
    }
    case PSM_GETCURRENTPAGEHWND:
      return result(s->current >= 0 ? reinterpret_cast<LRESULT>(s->pages[static_cast<size_t>(s->current)]->hwnd) : 0);
    case PSM_CANCELTOCLOSE:
      SetDlgItemTextA(sheet, IDOK, "Close");
      if (HWND cancel = GetDlgItem(sheet, IDCANCEL)) EnableWindow(cancel, FALSE);
      return result(0);
    case PSM_QUERYSIBLINGS:
      // Every live page is asked in order, and the first nonzero answer ends the query and is
      // returned.
      for (auto& p : s->pages)
        if (p->hwnd && IsWindow(p->hwnd))
          if (LRESULT r = Send(p->hwnd, PSM_QUERYSIBLINGS, wParam, lParam)) return result(r);
      return result(0);
    case PSM_SETTITLEA: {
      // lParam may be a string resource id or a pointer, as in LoadText.
      std::string title = LoadText(s->instance, reinterpret_cast<LPCSTR>(lParam));
      if (wParam & PSH_PROPTITLE) title = "Properties for " + title;
      SetWindowTextA(sheet, title.c_str());
      return result(0);
    }
    // The state itself lives on PropertySheetA's stack; only the property pointing to it is
    // removed here.
    case WM_DESTROY: RemovePropA(sheet, kSheetProp); return FALSE;
    default: return FALSE;
  }
}

}  // namespace
}  // namespace win::user

using namespace win::user;

HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
  auto rec = MakeRecord(page);
  if (!rec) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // PSPCB_CREATE is called with no window. A zero answer declines the page and no handle is made.
  if ((rec->psp.dwFlags & PSP_USECALLBACK) && rec->psp.pfnCallback &&
      !rec->psp.pfnCallback(nullptr, PSPCB_CREATE, &rec->psp))
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(S().mutex);
  // The map entry keeps the record alive until DestroyPropertySheetPage, and the handle is simply
  // the record's address.
  PageHandles()[reinterpret_cast<uintptr_t>(rec.get())] = rec;
  return reinterpret_cast<HPROPSHEETPAGE>(rec.get());
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  std::shared_ptr<PageRecord> rec;
  {
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    auto it = PageHandles().find(reinterpret_cast<uintptr_t>(page));
    if (it == PageHandles().end()) return FALSE;
    // Holding a copy keeps the record alive for the release callback after the map entry is gone,
    // and the callback runs outside the lock.
    rec = it->second;
    PageHandles().erase(it);
  }
  if ((rec->psp.dwFlags & PSP_USECALLBACK) && rec->psp.pfnCallback) rec->psp.pfnCallback(nullptr, PSPCB_RELEASE, &rec->psp);
  return TRUE;
}

INT_PTR PropertySheetA(LPCPROPSHEETHEADERA h) {
  // Headers without at least the fields up to pfnCallback are refused, as are empty or
  // over-100-page sheets and a missing page array.
  if (!h || h->dwSize < offsetof(PROPSHEETHEADERA, pfnCallback) || h->nPages == 0 || h->nPages > 100 ||
      !h->ppsp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  SheetState s;
  s.flags = h->dwFlags;
  s.instance = h->hInstance;
  // The callback field is read only when the header is full size, since shorter headers end before
  // it.
  s.callback = (h->dwFlags & PSH_USECALLBACK) && h->dwSize >= sizeof(PROPSHEETHEADERA) ? h->pfnCallback : nullptr;
  std::vector<std::shared_ptr<PageRecord>> owned;  // pages made from the header's array
  for (UINT i = 0; i < h->nPages; ++i) {
    std::shared_ptr<PageRecord> rec;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
      // Each description is as long as its dwSize says (callers append data).
      auto* bytes = reinterpret_cast<const BYTE*>(h->ppsp);
      // Every entry is taken as long as the first entry's dwSize, at least the minimum. Example: a
      // dwSize of 60 puts entry i at byte 60 * i.
      size_t stride = std::max<size_t>(h->ppsp->dwSize, offsetof(PROPSHEETPAGEA, pfnCallback));
      auto* psp = reinterpret_cast<const PROPSHEETPAGEA*>(bytes + stride * i);
      rec = MakeRecord(psp);
      // A page whose PSPCB_CREATE answer is zero is left out, and the sheet goes on with the rest.
      if (rec && (rec->psp.dwFlags & PSP_USECALLBACK) && rec->psp.pfnCallback &&
          !rec->psp.pfnCallback(nullptr, PSPCB_CREATE, &rec->psp))
        continue;  // the page declined to be made
    } else {
      std::lock_guard<std::recursive_mutex> lock(S().mutex);
      // Handles are looked up in the registry, so an unknown or destroyed handle fails the whole
      // call.
      auto it = PageHandles().find(reinterpret_cast<uintptr_t>(h->phpage[i]));
      if (it != PageHandles().end()) rec = it->second;
    }
    if (!rec) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return -1;
    }
    s.pages.push_back(rec);
  }
  if (s.pages.empty()) return -1;
  s.start = (h->dwFlags & PSH_USEPSTARTPAGE) ? 0 : static_cast<int>(h->nStartPage);
  // With PSH_USEPSTARTPAGE the start page is chosen by title, case-insensitively; the last match
  // wins and no match leaves page 0.
  if (h->dwFlags & PSH_USEPSTARTPAGE)
    for (size_t i = 0; i < s.pages.size(); ++i)
      if (h->pStartPage && EqualNoCase(s.pages[i]->title, LoadText(h->hInstance, h->pStartPage)))
        s.start = static_cast<int>(i);
  // The sheet is as large as its largest page, with the tabs above and the buttons below.
  int cx = 0, cy = 0;
  for (auto& p : s.pages) {
    cx = std::max<int>(cx, p->tmpl.cx);
    cy = std::max<int>(cy, p->tmpl.cy);
  }
  using win::resources::kBaseUnitX;
  using win::resources::kBaseUnitY;
  // Template sizes are dialog units, and base units per 4 horizontal or 8 vertical dialog units
  // give pixels.
  int pageW = MulDivRound(cx, kBaseUnitX, 4), pageH = MulDivRound(cy, kBaseUnitY, 8);
  // The sheet is at least wide enough for all four buttons, whatever the pages need.
  int clientW = std::max(pageW + 2 * kMargin + 4, 4 * (kButtonW + kButtonGap) + 2 * kMargin);
  // The height allows for a single tab row; WM_INITDIALOG adds any further rows.
  int clientH = kMargin + kTabHeight + 2 + pageH + 2 + kMargin + kButtonH + kMargin;
  win::resources::DialogTemplate sheet;
  std::string caption = LoadText(h->hInstance, h->pszCaption);
  sheet.caption = (h->dwFlags & PSH_PROPTITLE) ? "Properties for " + caption : caption;
  sheet.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER;
  // Pixels are converted back to dialog units, rounding up so the client area is never smaller
  // than computed.
  sheet.cx = static_cast<short>((clientW * 4 + kBaseUnitX - 1) / kBaseUnitX);
  sheet.cy = static_cast<short>((clientH * 8 + kBaseUnitY - 1) / kBaseUnitY);
  // PSCB_PRECREATE receives the sheet template and can change it before the dialog is made.
  if (s.callback) s.callback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(&sheet));
  INT_PTR r = DialogBoxIndirectParamA(h->hInstance, &sheet, h->hwndParent, SheetProc, reinterpret_cast<LPARAM>(&s));
  // Only pages made from the header's array are released here; handle pages are released by
  // DestroyPropertySheetPage.
  if (h->dwFlags & PSH_PROPSHEETPAGE)
    for (auto& p : s.pages)
      if ((p->psp.dwFlags & PSP_USECALLBACK) && p->psp.pfnCallback) p->psp.pfnCallback(nullptr, PSPCB_RELEASE, &p->psp);
  if (r == -1 || s.failed) return -1;
  // OK gives 1, or ID_PSRESTARTWINDOWS when restart is set; Cancel and any other end give 0.
  if (r == IDOK) return s.restart ? ID_PSRESTARTWINDOWS : 1;
  return 0;
}

namespace win::script {

HWND SheetPage(HWND sheet) {
  // These script helpers read the state of a live sheet through its window property, so a closed
  // or foreign window yields nothing.
  SheetState* s = IsWindow(sheet) ? StateOf(sheet) : nullptr;
  if (!s || s->current < 0) return nullptr;
  return s->pages[static_cast<size_t>(s->current)]->hwnd;
}

std::vector<std::string> SheetTabs(HWND sheet) {
  std::vector<std::string> out;
  // Titles are returned in page order, with any '&' kept.
  if (SheetState* s = IsWindow(sheet) ? StateOf(sheet) : nullptr)
    for (auto& p : s->pages) out.push_back(p->title);
  return out;
}

RECT SheetTabRect(HWND sheet, int index) {
  SheetState* s = IsWindow(sheet) ? StateOf(sheet) : nullptr;
  if (!s || index < 0 || index >= static_cast<int>(s->tabs.size())) return RECT{};
  // The rectangle is in sheet client coordinates, with rows already turned around the selection.
  return s->tabs[static_cast<size_t>(index)];
}

bool PickSheetPage(HWND sheet, int index) {
  SheetState* s = IsWindow(sheet) ? StateOf(sheet) : nullptr;
  if (!s || index < 0 || index >= static_cast<int>(s->tabs.size())) return false;
  RECT r = s->tabs[static_cast<size_t>(index)];
  // The tab is clicked at its centre, so the page goes through the same notifications as a real
  // click.
  Click(sheet, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The state is looked up again because the click may have closed the sheet; success means the
  // page really became current.
  s = IsWindow(sheet) ? StateOf(sheet) : nullptr;
  return s && s->current == index;
}

bool PickSheetPageText(HWND sheet, const std::string& title) {
  auto tabs = SheetTabs(sheet);
  auto strip = [](std::string t) {
    // '&' marks are removed from both sides before the case-insensitive compare, and the first
    // matching tab is picked.
    t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
    return t;
  };
  for (size_t i = 0; i < tabs.size(); ++i)
    if (EqualNoCase(strip(tabs[i]), strip(title))) return PickSheetPage(sheet, static_cast<int>(i));
  return false;
}

}  // namespace win::script
