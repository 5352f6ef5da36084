// Menus: items and states, menu bars from resources, tracked pop-ups
// answered by script.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_resources.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

// Command ids of the context menu built in MenuOwnerProc; kGreyed is the item the owner greys each
// time a menu is prepared, and kChecked is appended already checked.
constexpr UINT kExportText = 600, kExportPicture = 601, kAppend = 602, kGreyed = 603, kChecked = 604;
std::vector<UINT> g_commands;
std::vector<std::string> g_events;
// Starts at -1 so a test can tell that TrackPopupMenu was never reached from a FALSE result.
BOOL g_tracked = -1;
std::vector<MEASUREITEMSTRUCT> g_menuMeasured;
std::vector<DRAWITEMSTRUCT> g_drawn;

// Owner-drawn items carry their colour as their value; each is 120 wide and
// as high as its id's last digit times ten.
void MeasureOwnerDrawn(MEASUREITEMSTRUCT* m) {
  // The record is copied before the sizes are written, so it keeps what the menu passed in.
  g_menuMeasured.push_back(*m);
  m->itemWidth = 120;
  // For ids 703, 704 and 702 this gives rows 30, 40 and 20 pixels high, the heights the
  // owner-drawn test expects.
  m->itemHeight = (m->itemID % 10) * 10;
}
void DrawOwnerDrawn(const DRAWITEMSTRUCT* d) {
  g_drawn.push_back(*d);
  // itemData holds the COLORREF that was passed as the item's value to AppendMenuA; the brush is
  // deleted as soon as the swatch is filled.
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(d->itemData));
  // The swatch spans 2 to 12 pixels from the item's left edge, so a pixel 5 in from that edge
  // reads as the item's colour.
  RECT swatch{d->rcItem.left + 2, d->rcItem.top + 2, d->rcItem.left + 12, d->rcItem.bottom - 2};
  FillRect(d->hDC, &swatch, brush);
  DeleteObject(brush);
  // What the owner leaves in the DC goes with its item.
  SetTextColor(d->hDC, RGB(255, 0, 255));
  TextOutA(d->hDC, d->rcItem.left + 20, d->rcItem.top + 2, (d->itemState & ODS_SELECTED) ? "lit" : "item", -1);
}

LRESULT CALLBACK MenuOwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    // A new menu is built on each right click, with the Export pop-up first, so the top menu holds
    // five items and the pop-up two, the counts that WM_INITMENUPOPUP records.
    case WM_CONTEXTMENU: {
      HMENU menu = CreatePopupMenu();
      HMENU exportMenu = CreatePopupMenu();
      AppendMenuA(exportMenu, MF_STRING, kExportText, "As &Text");
      AppendMenuA(exportMenu, MF_STRING, kExportPicture, "As &Picture");
      AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(exportMenu), "&Export");
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuA(menu, MF_STRING, kAppend, "&Append");
      AppendMenuA(menu, MF_STRING, kGreyed, "Greyed later");
      AppendMenuA(menu, MF_STRING | MF_CHECKED, kChecked, "Checked");
      // The tracking call returns only once the script has answered, and its result is kept for
      // the tests to check.
      g_tracked = TrackPopupMenu(menu, TPM_RIGHTBUTTON, GET_X_LPARAM(l), GET_Y_LPARAM(l), 0, h, nullptr);
      // DestroyMenu is recursive, so the Export pop-up attached with MF_POPUP goes with the top
      // menu.
      DestroyMenu(menu);
      return 0;
    }
    case WM_INITMENUPOPUP:
      // wParam is the menu about to be shown; its item count tells the top menu (5) from the
      // Export pop-up (2).
      g_events.push_back("init " + std::to_string(GetMenuItemCount(reinterpret_cast<HMENU>(w))));
      // Greying happens before the menu is shown, so the script's log records item 5 as disabled.
      EnableMenuItem(reinterpret_cast<HMENU>(w), kGreyed, MF_BYCOMMAND | MF_GRAYED);
      return 0;
    case WM_INITMENU: g_events.push_back("initmenu"); return 0;
    case WM_MEASUREITEM: MeasureOwnerDrawn(reinterpret_cast<MEASUREITEMSTRUCT*>(l)); return TRUE;
    case WM_DRAWITEM: DrawOwnerDrawn(reinterpret_cast<const DRAWITEMSTRUCT*>(l)); return TRUE;
    // LOWORD(wParam) is the chosen command id.
    case WM_COMMAND: g_commands.push_back(LOWORD(w)); return 0;
    default: return DefWindowProcA(h, m, w, l);
  }
}

class UserMenus : public ::testing::Test {
 protected:
  // Clears every global record and the script logs, then creates a visible 300 by 200 owner window
  // of the registered class.
  void SetUp() override {
    g_commands.clear();
    g_events.clear();
    g_tracked = -1;
    g_menuMeasured.clear();
    g_drawn.clear();
    win::script::ResetLogs();
    WNDCLASSA wc{};
    wc.lpfnWndProc = MenuOwnerProc;
    wc.lpszClassName = "TestMenuOwner";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, "TestMenuOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The menu-bar test destroys the window itself, so it is only destroyed here if it still
    // exists.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    UnregisterClassA("TestMenuOwner", nullptr);
    win::resources::RemoveModule(Module());
  }
  // A fixed handle value that serves only as the key for AddMenu, LoadMenuA and RemoveModule.
  static HMODULE Module() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7A000000)); }
  HWND hwnd = nullptr;
};

}  // namespace

TEST_F(UserMenus, ContextMenuChosenByScriptPostsTheCommandAndLogsWhatWasOffered) {
  // The answer is queued before the click because the tracking call inside the window procedure
  // takes it. It matches "As &Picture" even though the case differs and the ampersand is missing.
  win::script::ChooseNextMenuText("as picture");
  win::script::Click(hwnd, 40, 30, win::script::Button::Right);
  EXPECT_EQ(g_tracked, TRUE);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], kExportPicture);
  // The menu and then the pop-up on the way to the item were prepared.
  std::vector<std::string> want{"init 5", "init 2"};
  EXPECT_EQ(g_events, want);
  auto log = win::script::MenuLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].owner, hwnd);
  EXPECT_EQ(log[0].chosen, kExportPicture);
  EXPECT_TRUE(log[0].flags & TPM_RIGHTBUTTON);
  // The log lists pop-up items right after their parent: Export 0, As Text 1 (depth 1), As Picture
  // 2, separator 3, Append 4, Greyed later 5, Checked 6.
  ASSERT_EQ(log[0].items.size(), 7u);
  EXPECT_EQ(log[0].items[0].text, "Export");
  EXPECT_TRUE(log[0].items[0].popup);
  EXPECT_EQ(log[0].items[1].text, "As Text");
  EXPECT_EQ(log[0].items[1].depth, 1);
  EXPECT_TRUE(log[0].items[3].separator);
  EXPECT_FALSE(log[0].items[5].enabled);  // greyed by the owner while preparing
  EXPECT_TRUE(log[0].items[6].checked);
}

TEST_F(UserMenus, DisabledMissingOrUnansweredChoicesChooseNothing) {
  struct Case {
    const char* name;
    std::function<void()> queue;
  };
  // Each case ends the menu without a command: a greyed item, an item that only opens a pop-up, an
  // unknown id, a dismissal, and no queued answer at all.
  std::vector<Case> cases = {
      {"greyed", [] { win::script::ChooseNextMenuItem(kGreyed); }},
      {"pop-up", [] { win::script::ChooseNextMenuText("Export"); }},
      {"missing", [] { win::script::ChooseNextMenuItem(999); }},
      {"dismissed", [] { win::script::DismissNextMenu(); }},
      {"no answer", [] {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs only once for all cases, so each case clears its own records.
    g_commands.clear();
    win::script::ResetLogs();
    c.queue();
    win::script::Click(hwnd, 10, 10, win::script::Button::Right);
    EXPECT_EQ(g_tracked, FALSE);
    EXPECT_TRUE(g_commands.empty());
    ASSERT_EQ(win::script::MenuLog().size(), 1u);
    EXPECT_EQ(win::script::MenuLog()[0].chosen, 0u);
  }
}

TEST_F(UserMenus, ATrackedMenuShowsOverItsOwnerWhileOpenAndLeavesNothingBehind) {
  win::script::PumpUntilIdle();
  const COLORREF white = RGB(255, 255, 255), face = GetSysColor(COLOR_MENU), lit = GetSysColor(COLOR_HIGHLIGHT);
  ASSERT_EQ(win::script::WindowPixel(hwnd, 60, 60), white);
  // What the window shows while the menu is open, found by scanning it.
  struct Seen {
    int menuRight = -1;  // right end of the highlighted first row (the Export item), above its text
    int rowHeight = 0;
    bool subItemLit = false, text = false, grey = false;
  } seen;
  win::script::WhileNextMenuShown([&] {
    // The menu's corner stands at the click (its frame 3 pixels wide); its
    // first item leads to the chosen command, so it is highlighted.
    for (int x = 45; x < 290 && win::script::WindowPixel(hwnd, x, 34) == lit; ++x) seen.menuRight = x;
    for (int y = 33; y < 100 && win::script::WindowPixel(hwnd, 50, y) == lit; ++y) ++seen.rowHeight;
    // The pop-up opens beside it with its second item, the choice, highlighted.
    const int secondRow = 33 + seen.rowHeight * 3 / 2;
    // Starts 8 columns past the menu's right end to get beyond both frames.
    for (int x = seen.menuRight + 8; x < seen.menuRight + 40; ++x)
      seen.subItemLit = seen.subItemLit || win::script::WindowPixel(hwnd, x, secondRow) == lit;
    // Item texts in black, the greyed item's in grey, on the menu's face.
    for (int y = 33 + seen.rowHeight; y < 33 + 6 * seen.rowHeight; ++y)
      for (int x = 45; x < seen.menuRight; ++x) {
        const COLORREF c = win::script::WindowPixel(hwnd, x, y);
        seen.text = seen.text || c == RGB(0, 0, 0);
        seen.grey = seen.grey || c == GetSysColor(COLOR_GRAYTEXT);
      }
    EXPECT_EQ(win::script::WindowPixel(hwnd, 50, 33 + 2 * seen.rowHeight), face);
  });
  // Both the shown-callback and this answer apply to the menu the next click opens.
  win::script::ChooseNextMenuText("as picture");
  win::script::Click(hwnd, 40, 30, win::script::Button::Right);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_GT(seen.menuRight, 100);
  EXPECT_GE(seen.rowHeight, 15);
  EXPECT_TRUE(seen.subItemLit);
  EXPECT_TRUE(seen.text);
  EXPECT_TRUE(seen.grey);
  // Closed: what lay beneath is back.
  for (int y = 30; y < 150; y += 7)
    for (int x = 40; x < 290; x += 11) ASSERT_EQ(win::script::WindowPixel(hwnd, x, y), white) << x << "," << y;
}

TEST_F(UserMenus, ReturnCommandGivesTheIdWithoutPosting) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 41, "One");
  AppendMenuA(menu, MF_STRING, 42, "Two");
  win::script::ChooseNextMenuItem(42);
  // With TPM_RETURNCMD the id comes back as the result instead of being sent as WM_COMMAND, and
  // TPM_NONOTIFY keeps WM_INITMENU and WM_INITMENUPOPUP from the owner.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, hwnd, nullptr), 42);
  // Pumped so that anything posted would arrive before the records are checked.
  win::script::PumpUntilIdle();
  EXPECT_TRUE(g_commands.empty());
  EXPECT_TRUE(g_events.empty());
  EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));  // no owner
  DestroyMenu(menu);
  // Tracking a destroyed menu fails as well.
  EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr));
}

TEST_F(UserMenus, ItemStatesAndPositions) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 10, "Ten");
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Sub");
  AppendMenuA(sub, MF_STRING, 20, "Twenty");
  // Inserting at position 0 gives the order Five, Ten, Sub.
  InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, 5, "Five");
  // The search by command finds 20 inside the pop-up, so the top menu keeps 3 items and the pop-up
  // grows to 2.
  InsertMenuA(menu, 20, MF_BYCOMMAND | MF_STRING, 15, "Fifteen");  // before 20, inside the pop-up
  EXPECT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(GetMenuItemCount(sub), 2);
  EXPECT_EQ(GetMenuItemID(menu, 0), 5u);
  EXPECT_EQ(GetMenuItemID(menu, 2), static_cast<UINT>(-1));  // a pop-up
  // Position 3 is past the end and also gives -1.
  EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(-1));
  EXPECT_EQ(GetSubMenu(menu, 2), sub);
  EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
  // CheckMenuItem returns the item's previous state, and -1 for an id found nowhere.
  EXPECT_EQ(CheckMenuItem(menu, 20, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(menu, 20, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(CheckMenuItem(menu, 77, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
  // Position 1 is Ten, which is why its state is then read by command 10.
  EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(menu, 10, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 9, MF_BYPOSITION), -1);
  char text[16];
  // The result is the length without the terminator, 7, which fits in the 16-byte buffer.
  EXPECT_EQ(GetMenuStringA(menu, 15, text, sizeof text, MF_BYCOMMAND), 7);
  EXPECT_STREQ(text, "Fifteen");
  EXPECT_TRUE(DeleteMenu(menu, 2, MF_BYPOSITION));  // destroys the pop-up too
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_TRUE(DestroyMenu(menu));
  // A second destroy fails, and so does appending to the destroyed handle.
  EXPECT_FALSE(DestroyMenu(menu));
  EXPECT_FALSE(AppendMenuA(menu, MF_STRING, 1, "x"));
}

TEST_F(UserMenus, MenuBarFromResourcePicksCommandsAndGoesWithItsWindow) {
  win::resources::MenuTemplate t;
  win::resources::MenuItemTemplate file{0, "&File", 0, {}};
  // Each item is given as id, text, flags and its own items, so File holds Open, a separator and a
  // greyed Exit.
  file.items = {{100, "&Open", 0, {}}, {0, "", MF_SEPARATOR, {}}, {101, "E&xit", MF_GRAYED, {}}};
  t.items = {file};
  win::resources::AddMenu(Module(), 600, t);
  HMENU bar = LoadMenuA(reinterpret_cast<HINSTANCE>(Module()), MAKEINTRESOURCEA(600));
  ASSERT_NE(bar, nullptr);
  // Only id 600 was registered, so 601 loads nothing.
  EXPECT_EQ(LoadMenuA(reinterpret_cast<HINSTANCE>(Module()), MAKEINTRESOURCEA(601)), nullptr);
  HMENU file0 = GetSubMenu(bar, 0);
  ASSERT_NE(file0, nullptr);
  EXPECT_EQ(GetMenuItemCount(file0), 3);
  RECT before{}, after{};
  GetClientRect(hwnd, &before);
  EXPECT_TRUE(SetMenu(hwnd, bar));
  EXPECT_EQ(GetMenu(hwnd), bar);
  EXPECT_TRUE(DrawMenuBar(hwnd));
  GetClientRect(hwnd, &after);
  EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));  // the bar takes its row
  win::script::PumpUntilIdle();
  // Only an existing, enabled command of the window's bar is picked, so g_commands ends up holding
  // 100 alone.
  EXPECT_TRUE(win::script::PickMenuCommand(hwnd, 100));
  EXPECT_FALSE(win::script::PickMenuCommand(hwnd, 101));  // greyed
  EXPECT_FALSE(win::script::PickMenuCommand(hwnd, 555));
  std::vector<UINT> want{100};
  EXPECT_EQ(g_commands, want);
  // The system menu's Minimize can be greyed as any item.
  HMENU sys = GetSystemMenu(hwnd, FALSE);
  EXPECT_EQ(EnableMenuItem(sys, SC_MINIMIZE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  // Destroying the window takes its bar, the bar's pop-ups and its system menu with it.
  DestroyWindow(hwnd);
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(file0));
  EXPECT_FALSE(IsMenu(sys));
}

// Owner-drawn items: the owner measures each when the menu is shown and
// draws it in a row of that height, as wide as the widest item, with the
// item's value in both records; the chosen one comes selected.
TEST_F(UserMenus, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  win::script::PumpUntilIdle();
  constexpr COLORREF kTeal = RGB(0, 128, 128), kOrange = RGB(255, 128, 0);
  HMENU menu = CreatePopupMenu();
  // With MF_OWNERDRAW the last argument is the item's value, here a colour cast through uintptr_t;
  // ids 703, 704 and 702 give rows 30, 40 and 20 high.
  AppendMenuA(menu, MF_OWNERDRAW, 703, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kTeal)));
  AppendMenuA(menu, MF_OWNERDRAW | MF_GRAYED, 704, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kOrange)));
  AppendMenuA(menu, MF_OWNERDRAW, 702, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kOrange)));
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, 710, "Plain");
  EXPECT_EQ(GetMenuState(menu, 703, MF_BYCOMMAND) & MF_OWNERDRAW, static_cast<UINT>(MF_OWNERDRAW));
  char text[8] = "x";
  EXPECT_EQ(GetMenuStringA(menu, 703, text, sizeof text, MF_BYCOMMAND), 0);  // no text of its own
  POINT at{40, 30};
  // TrackPopupMenu takes screen coordinates, so client point (40, 30) is converted to place the
  // menu's corner there.
  ClientToScreen(hwnd, &at);
  COLORREF firstSwatch = 0, lastSwatch = 0, plainRow = 0;
  win::script::WhileNextMenuShown([&] {
    // Frame 3, then rows of 30, 40 and 20 pixels.
    firstSwatch = win::script::WindowPixel(hwnd, 40 + 3 + 5, 30 + 3 + 15);
    // 70 pixels of the first two rows plus 10 lands in the middle of the 20-pixel third row.
    lastSwatch = win::script::WindowPixel(hwnd, 40 + 3 + 5, 30 + 3 + 70 + 10);
    // Skips the 90 pixels of owner-drawn rows and 9 more, taken as the separator, to land 5 into
    // the Plain row.
    plainRow = win::script::WindowPixel(hwnd, 40 + 3 + 5, 30 + 3 + 90 + 9 + 5);
  });
  win::script::ChooseNextMenuItem(702);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, hwnd, nullptr), 702);
  EXPECT_EQ(firstSwatch, kTeal);
  EXPECT_EQ(lastSwatch, kOrange);
  EXPECT_EQ(plainRow, GetSysColor(COLOR_MENU));  // the plain item is the menu's own, in its face

  // Only owner-drawn items are measured, in the order they were appended.
  ASSERT_EQ(g_menuMeasured.size(), 3u);
  const UINT ids[3] = {703, 704, 702};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_menuMeasured[i].CtlType, static_cast<UINT>(ODT_MENU));
    EXPECT_EQ(g_menuMeasured[i].itemID, ids[i]);
  }
  EXPECT_EQ(g_menuMeasured[0].itemData, static_cast<ULONG_PTR>(kTeal));
  ASSERT_EQ(g_drawn.size(), 3u);
  // Each row must start where the previous one ended, so top carries the last bottom forward.
  int top = -1;
  for (size_t i = 0; i < 3; ++i) {
    const DRAWITEMSTRUCT& d = g_drawn[i];
    SCOPED_TRACE(d.itemID);
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_MENU));
    EXPECT_EQ(d.itemID, ids[i]);
    EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(d.hwndItem, reinterpret_cast<HWND>(menu));
    EXPECT_NE(d.hDC, nullptr);
    EXPECT_EQ(d.rcItem.right - d.rcItem.left, 120);  // wider than the plain item needs
    EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, static_cast<int>(ids[i] % 10) * 10);
    if (top >= 0) {
      EXPECT_EQ(d.rcItem.top, top);
    }
    top = d.rcItem.bottom;
  }
  EXPECT_EQ(g_drawn[0].itemData, static_cast<ULONG_PTR>(kTeal));
  // 703 is plain, 704 greyed, and 702 selected because it is the chosen item.
  EXPECT_EQ(g_drawn[0].itemState, 0u);
  EXPECT_EQ(g_drawn[1].itemState, static_cast<UINT>(ODS_GRAYED));
  EXPECT_EQ(g_drawn[2].itemState, static_cast<UINT>(ODS_SELECTED));

  auto log = win::script::MenuLog();
  ASSERT_EQ(log.size(), 1u);
  // The log keeps all five items, including the separator and the plain item.
  ASSERT_EQ(log[0].items.size(), 5u);
  EXPECT_EQ(log[0].items[0].id, 703u);
  EXPECT_EQ(log[0].items[0].text, "");  // an owner-drawn item has no text of its own
  EXPECT_EQ(log[0].items[4].text, "Plain");
  DestroyMenu(menu);
}
