// Property sheets driven page by page: Apply, Cancel, OK, a page that
// refuses to be left, and sheets that cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win/win_kernel.h"
#include "win/win_prsht.h"
#include "win/win_resources.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

// Control IDs of the template items registered in SetUp; the pages and the scripts find the mass
// edit and the colour check box by these IDs.
constexpr int kMassEdit = 101, kColourCheck = 201;
// A fixed module handle that serves as the key for the templates SetUp adds and TearDown removes,
// and as each page's hInstance.
HMODULE Module() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7E000000)); }

// The values the pages show at WM_INITDIALOG. The pages read them through each page's lParam but
// never write them back.
struct Prefs {
  int mass = 50;
  bool colour = false;
};

// Records what the pages did. It is reset in SetUp and again partway through a test so a later
// sheet starts with an empty record.
struct Log {
  std::vector<std::string> events;
  // Only the PSN_APPLY handlers write this, so after a cancel it still holds the values from the
  // last Apply.
  Prefs committed;  // what Apply and OK wrote back
};
Log g_log;

// Turns a notification code into the short name used in event strings, such as "mass killactive".
// Codes not listed here become "other".
std::string Code(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_HELP: return "help";
    case PSN_QUERYCANCEL: return "querycancel";
    default: return "other";
  }
}

// Dialog procedure of the mass page. WM_INITDIALOG carries the PROPSHEETPAGEA, and its lParam is
// the Prefs pointer that Run stored there.
INT_PTR CALLBACK MassPage(HWND page, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(l);
      auto* prefs = reinterpret_cast<Prefs*>(psp->lParam);
      SetWindowLongPtrA(page, DWLP_USER, psp->lParam);
      SetDlgItemInt(page, kMassEdit, static_cast<UINT>(prefs->mass), FALSE);
      g_log.events.push_back("mass init");
      return TRUE;
    }
    // Any change to the edit sends PSM_CHANGED to the sheet, which turns Apply on. The first test
    // checks this right after SetField.
    case WM_COMMAND:
      if (LOWORD(w) == kMassEdit && HIWORD(w) == EN_CHANGE)
        SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      return TRUE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<PSHNOTIFY*>(l);
      // PSN_APPLY with a nonzero lParam adds " ok". Pressing Enter for OK logs "mass apply ok",
      // while the Apply button logs plain "mass apply".
      g_log.events.push_back("mass " + Code(nm->hdr.code) + (nm->hdr.code == PSN_APPLY && nm->lParam ? " ok" : ""));
      BOOL valid = FALSE;
      UINT mass = GetDlgItemInt(page, kMassEdit, &valid, FALSE);
      // A TRUE result here keeps the page in front. With "0" the mass is below 1, so the result is
      // TRUE and PickSheetPage fails. With "1999" the check passes. Text that is not a number
      // leaves valid FALSE and is refused too.
      if (nm->hdr.code == PSN_KILLACTIVE)  // masses run 1 to 2000
        SetWindowLongPtrA(page, DWLP_MSGRESULT, (!valid || mass < 1 || mass > 2000) ? TRUE : FALSE);
      if (nm->hdr.code == PSN_APPLY) {
        g_log.committed.mass = static_cast<int>(mass);
        SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
      }
      // Every notification returns TRUE, so the sheet takes the answer from DWLP_MSGRESULT; where
      // nothing was set, that is whatever the slot already holds.
      return TRUE;
    }
    default: return FALSE;
  }
}

// Dialog procedure of the colour page. It has no leave check, so it can always be left. It commits
// the check box state on PSN_APPLY and also serves every page of the wrapping-tabs test.
INT_PTR CALLBACK ColourPage(HWND page, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* prefs = reinterpret_cast<Prefs*>(reinterpret_cast<PROPSHEETPAGEA*>(l)->lParam);
      CheckDlgButton(page, kColourCheck, prefs->colour ? BST_CHECKED : BST_UNCHECKED);
      g_log.events.push_back("colour init");
      return TRUE;
    }
    case WM_COMMAND:
      // Any WM_COMMAND from the check box marks the page changed; the notification code is not
      // checked.
      if (LOWORD(w) == kColourCheck) SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      return TRUE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<PSHNOTIFY*>(l);
      g_log.events.push_back("colour " + Code(nm->hdr.code));
      if (nm->hdr.code == PSN_APPLY) g_log.committed.colour = IsDlgButtonChecked(page, kColourCheck) == BST_CHECKED;
      return TRUE;
    }
    default: return FALSE;
  }
}

// Each test gets fresh logs and two dialog templates under Module(): 304 is the mass page and 305
// the colour page. TearDown removes them again.
class UserPropertySheet : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = Log{};
    win::script::ResetLogs();
    win::resources::DialogTemplate mass;
    mass.caption = "Mass";
    mass.cx = 180;
    mass.cy = 90;
    // The label has ID -1 because nothing looks it up.
    mass.items = {{-1, "Static", "&Mass:", SS_LEFT | WS_VISIBLE, 0, 10, 10, 40, 10},
                  {kMassEdit, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 55, 8, 60, 12}};
    win::resources::AddDialog(Module(), 304, mass);
    win::resources::DialogTemplate colour;
    colour.caption = "Colours";
    colour.cx = 150;
    colour.cy = 110;
    colour.items = {{kColourCheck, "Button", "Use &colour", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 10, 10, 80, 10}};
    win::resources::AddDialog(Module(), 305, colour);
  }
  void TearDown() override { win::resources::RemoveModule(Module()); }

  // Builds a two-page sheet whose pages share prefs through lParam and returns PropertySheetA's
  // result. The tests expect 0 for a cancel, 1 for OK and -1 when no sheet is made. secondTemplate
  // lets a test name a template that was never registered.
  INT_PTR Run(Prefs* prefs, UINT start = 0, LPCSTR secondTemplate = MAKEINTRESOURCEA(305)) {
    PROPSHEETPAGEA pages[2]{};
    for (auto& p : pages) {
      p.dwSize = sizeof p;
      p.hInstance = reinterpret_cast<HINSTANCE>(Module());
      p.lParam = reinterpret_cast<LPARAM>(prefs);
    }
    pages[0].pszTemplate = MAKEINTRESOURCEA(304);
    pages[0].pfnDlgProc = MassPage;
    // PSP_USETITLE gives the first tab the title "Spectra". The second tab takes its template
    // caption, "Colours". PSP_HASHELP turns Help on for the first page only.
    pages[0].dwFlags = PSP_USETITLE | PSP_HASHELP;
    pages[0].pszTitle = "Spectra";
    pages[1].pszTemplate = secondTemplate;
    pages[1].pfnDlgProc = ColourPage;
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.pszCaption = "Spectra Preferences";
    h.nPages = 2;
    // Chooses the page made and shown first; the other page is made only when its tab is picked.
    h.nStartPage = start;
    h.ppsp = pages;
    return PropertySheetA(&h);
  }
};

}  // namespace

// Apply first validates the mass page (killactive) and then applies it. Leaving the page validates
// it again. Cancel asks only the active page (querycancel) and then resets every page that was
// made.
TEST_F(UserPropertySheet, ApplyThenCancelKeepsWhatWasApplied) {
  Prefs prefs;
  std::vector<std::string> tabs;
  bool applyEnabledAfterEdit = false, applyEnabledAfterApply = true;
  win::script::OnNextDialog([&](HWND sheet) {
    tabs = win::script::SheetTabs(sheet);
    HWND page = win::script::SheetPage(sheet);
    EXPECT_TRUE(win::script::SetField(page, kMassEdit, "73"));
    // Apply must be on after the edit, and off again once Apply has run.
    applyEnabledAfterEdit = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
    EXPECT_TRUE(win::script::PressButton(sheet, ID_APPLY_NOW));
    applyEnabledAfterApply = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
    EXPECT_TRUE(win::script::PickSheetPageText(sheet, "Colours"));
    EXPECT_TRUE(win::script::SetCheck(win::script::SheetPage(sheet), kColourCheck, true));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDHELP)));  // only the first page has help
    EXPECT_TRUE(win::script::PressButton(sheet, IDCANCEL));
  });
  EXPECT_EQ(Run(&prefs), 0);
  std::vector<std::string> wantTabs{"Spectra", "Colours"};
  EXPECT_EQ(tabs, wantTabs);
  EXPECT_TRUE(applyEnabledAfterEdit);
  EXPECT_FALSE(applyEnabledAfterApply);
  EXPECT_EQ(g_log.committed.mass, 73);   // applied before the cancel
  EXPECT_FALSE(g_log.committed.colour);  // the cancel dropped the colour change
  // "colour init" comes only when its tab is first picked. Both made pages get "reset", with no
  // apply, so the colour change never reaches committed.
  std::vector<std::string> want{"mass init",         "mass setactive",  "mass killactive", "mass apply",
                                "mass killactive",   "colour init",     "colour setactive", "colour querycancel",
                                "mass reset",        "colour reset"};
  EXPECT_EQ(g_log.events, want);
  // The whole sheet is logged as one dialog, under the header caption.
  ASSERT_EQ(win::script::DialogLog().size(), 1u);
  EXPECT_EQ(win::script::DialogLog()[0].caption, "Spectra Preferences");
}

// A mass of 0 keeps the page in front. Help goes to the current page. After 1999 the page can be
// left, and Enter means OK, which applies both made pages and returns 1.
TEST_F(UserPropertySheet, InvalidFieldKeepsThePageAndOkAppliesEveryMadePage) {
  Prefs prefs;
  bool moved = true;
  win::script::OnNextDialog([&](HWND sheet) {
    HWND page = win::script::SheetPage(sheet);
    win::script::SetField(page, kMassEdit, "0");
    // moved stays false because the mass page's killactive answer was TRUE.
    moved = win::script::PickSheetPage(sheet, 1);
    EXPECT_EQ(win::script::SheetPage(sheet), page);
    win::script::PressButton(sheet, IDHELP);
    win::script::SetField(page, kMassEdit, "1999");
    EXPECT_TRUE(win::script::PickSheetPage(sheet, 1));
    win::script::PressKey(VK_RETURN);  // Enter presses OK
  });
  // Both made pages get PSN_APPLY on OK: "mass apply ok" and "colour apply" are checked below.
  EXPECT_EQ(Run(&prefs), 1);
  EXPECT_FALSE(moved);
  EXPECT_EQ(g_log.committed.mass, 1999);
  EXPECT_NE(std::find(g_log.events.begin(), g_log.events.end(), "mass help"), g_log.events.end());
  EXPECT_NE(std::find(g_log.events.begin(), g_log.events.end(), "mass apply ok"), g_log.events.end());
  EXPECT_NE(std::find(g_log.events.begin(), g_log.events.end(), "colour apply"), g_log.events.end());
}

TEST_F(UserPropertySheet, StartPageAndSheetsThatCannotBeMade) {
  Prefs prefs;
  HWND first = nullptr;
  win::script::OnNextDialog([&](HWND sheet) { first = win::script::SheetPage(sheet); });
  // The script never presses a button, so the sheet counts as cancelled and returns 0.
  EXPECT_EQ(Run(&prefs, 1), 0);  // unanswered: cancelled
  ASSERT_FALSE(g_log.events.empty());
  // Started on page 1, only the colour page runs. The mass page is never made, so it logs nothing.
  EXPECT_EQ(g_log.events[0], "colour init");  // only the shown page was made
  EXPECT_EQ(std::count(g_log.events.begin(), g_log.events.end(), "mass init"), 0);
  // A page without a template: the sheet is not made.
  g_log = Log{};
  // Template 999 is not registered, so the sheet is refused before any page procedure runs, even
  // though the bad page is not the start page.
  EXPECT_EQ(Run(&prefs, 0, MAKEINTRESOURCEA(999)), -1);
  EXPECT_TRUE(g_log.events.empty());
  // A header with no pages and a null header are both refused.
  PROPSHEETHEADERA empty{};
  empty.dwSize = sizeof empty;
  EXPECT_EQ(PropertySheetA(&empty), -1);
  EXPECT_EQ(PropertySheetA(nullptr), -1);
}

// Tabs that wrap: the row of the selected tab stands next to the page, as
// the tab is picked from any row, so the page's tab is never cut off from it.
TEST_F(UserPropertySheet, TheSelectedTabsRowStandsNextToThePage) {
  // Twelve pages with long titles force the tabs to wrap onto several rows. All of them share
  // template 305 and ColourPage.
  Prefs prefs;
  std::vector<PROPSHEETPAGEA> pages(12);
  std::vector<std::string> titles;
  // All titles are pushed before any c_str() is taken, so no reallocation can move a string a page
  // already points to.
  for (size_t i = 0; i < pages.size(); ++i) titles.push_back("Settings Page " + std::to_string(i + 1));
  for (size_t i = 0; i < pages.size(); ++i) {
    PROPSHEETPAGEA& p = pages[i];
    p.dwSize = sizeof p;
    p.hInstance = reinterpret_cast<HINSTANCE>(Module());
    p.lParam = reinterpret_cast<LPARAM>(&prefs);
    p.pszTemplate = MAKEINTRESOURCEA(305);
    p.pfnDlgProc = ColourPage;
    p.dwFlags = PSP_USETITLE;
    p.pszTitle = titles[i].c_str();
  }
  int rows = 0;
  std::vector<std::pair<int, int>> fronts;  // (tab bottom, lowest tab bottom) after each pick
  win::script::OnNextDialog([&](HWND sheet) {
    // The largest tab bottom marks the row that stands next to the page.
    auto lowest = [&] {
      int bottom = 0;
      for (int i = 0; i < 12; ++i) bottom = std::max<int>(bottom, win::script::SheetTabRect(sheet, i).bottom);
      return bottom;
    };
    int top = lowest();
    for (int i = 0; i < 12; ++i) top = std::min<int>(top, win::script::SheetTabRect(sheet, i).top);
    const RECT first = win::script::SheetTabRect(sheet, 0);
    // The row count is the height of the tab area over the height of one tab. For example, tabs
    // spanning 2 to 42 with 20-pixel tabs give 2.
    rows = (lowest() - top) / (first.bottom - first.top);
    // The picks go from the first page to the last, the middle and back to the first, so tabs are
    // picked from different rows. After each pick, the picked tab's bottom must equal the lowest
    // bottom.
    for (int pick : {0, 11, 5, 0}) {
      EXPECT_TRUE(win::script::PickSheetPage(sheet, pick));
      fronts.push_back({win::script::SheetTabRect(sheet, pick).bottom, lowest()});
    }
    win::script::PressButton(sheet, IDCANCEL);
  });
  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.pszCaption = "Many Pages";
  h.nPages = 12;
  h.ppsp = pages.data();
  EXPECT_EQ(PropertySheetA(&h), 0);
  // At least two rows are needed, or the row check proves nothing.
  EXPECT_GE(rows, 2);
  ASSERT_EQ(fronts.size(), 4u);
  for (const auto& [tab, front] : fronts) EXPECT_EQ(tab, front);
}
