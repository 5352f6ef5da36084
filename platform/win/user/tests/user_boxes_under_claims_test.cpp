// No box, dialog, property sheet or pop-up menu waits for the user while
// this process holds a file claim: each that opens under one fails the
// running test (the test programs' support hooks the check), except in a
// stretch whose claims are held throughout by design.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/workstation_root.h"
#include "win/win_kernel.h"
#include "win/win_locks.h"
#include "win/win_prsht.h"
#include "win/win_resources.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

// Checks that each of four ways to ask the user, a message box, a dialog, a property sheet and a
// pop-up menu, fails the running test and is logged once with the held claim when opened under a
// file claim. OpenUnderClaim runs the opening picked by g_which, so EXPECT_NONFATAL_FAILURE can
// run it without capturing locals. With no claim, or inside a ClaimsHeldThroughout scope, nothing
// is logged, and a WhileEachBoxShown callback sees each caption as the box opens.
constexpr char kFile[] = "C:\\Data\\shared.mth";

// Ends the dialog while it initializes, so the opening returns at once.
INT_PTR CALLBACK EndsAtOnce(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(dlg, IDOK);
  return FALSE;
}

// Owner of the pop-up menu; its caption is what the shown-box callback reports for the menu.
HWND g_owner = nullptr;

// Each way the user is asked, opened once.
const std::vector<std::pair<std::string, std::function<void()>>>& Openings() {
  static const std::vector<std::pair<std::string, std::function<void()>>> openings = {
      {"message box", [] { MessageBoxA(nullptr, "Proceed?", "Question", MB_OKCANCEL); }},
      {"dialog",
       [] {
         win::resources::DialogTemplate t;
         t.caption = "Asked";
         t.cx = 80;
         t.cy = 30;
         DialogBoxIndirectParamA(nullptr, &t, nullptr, EndsAtOnce, 0);
       }},
      {"property sheet",
       [] {
         win::resources::DialogTemplate page;
         page.caption = "Page";
         page.cx = 80;
         page.cy = 30;
         PROPSHEETPAGEA psp{};
         psp.dwSize = sizeof psp;
         psp.dwFlags = PSP_DLGINDIRECT;
         psp.pResource = &page;
         psp.pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
         PROPSHEETHEADERA h{};
         h.dwSize = sizeof h;
         h.dwFlags = PSH_PROPSHEETPAGE;
         h.pszCaption = "Sheet";
         h.nPages = 1;
         h.ppsp = &psp;
         PropertySheetA(&h);
       }},
      {"pop-up menu",
       [] {
         HMENU menu = CreatePopupMenu();
         AppendMenuA(menu, MF_STRING, 10, "Item");
         win::script::DismissNextMenu();
         TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, g_owner, nullptr);
         DestroyMenu(menu);
       }},
  };
  return openings;
}

// A global because a statement inside EXPECT_NONFATAL_FAILURE cannot refer to local variables.
size_t g_which = 0;
void OpenUnderClaim() { Openings()[g_which].second(); }

class BoxesUnderClaimsTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    win::script::ResetLogs();
    CreateDirectoryA("C:\\Data", nullptr);
    g_owner = CreateWindowExA(0, "STATIC", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(g_owner, nullptr);
  }
  void TearDown() override {
    DestroyWindow(g_owner);
    g_owner = nullptr;
    win::script::ResetLogs();
    WorkstationRootTest::TearDown();
  }
};

TEST_F(BoxesUnderClaimsTest, EachWayOfAskingUnderAClaimFailsTheTestAndIsLogged) {
  for (g_which = 0; g_which < Openings().size(); ++g_which) {
    SCOPED_TRACE(Openings()[g_which].first);
    // Cleared each round so the log holds only this opening's entry.
    win::script::ResetLogs();
    ASSERT_TRUE(win::locks::Claim(kFile, "Test", 0));
    EXPECT_NONFATAL_FAILURE(OpenUnderClaim(), "waits for the user under a file claim");
    ASSERT_TRUE(win::locks::Release(kFile));
    const auto log = win::script::BoxesUnderClaims();
    ASSERT_EQ(log.size(), 1u);
    // A property sheet is logged with the dialog kind.
    EXPECT_EQ(log[0].kind, Openings()[g_which].first == "property sheet" ? "dialog" : Openings()[g_which].first);
    ASSERT_EQ(log[0].claims.size(), 1u);
    EXPECT_EQ(log[0].claims[0], win::locks::ClaimName(kFile));
  }
}

TEST_F(BoxesUnderClaimsTest, NoClaimOrAStretchHeldThroughoutOpensFreely) {
  for (g_which = 0; g_which < Openings().size(); ++g_which) {
    SCOPED_TRACE(Openings()[g_which].first);
    OpenUnderClaim();
    ASSERT_TRUE(win::locks::Claim(kFile, "Test", 0));
    {
      // The claim is taken before this scope and released after it, so it is held throughout the
      // stretch.
      const win::locks::ClaimsHeldThroughout run;
      OpenUnderClaim();
    }
    ASSERT_TRUE(win::locks::Release(kFile));
  }
  EXPECT_TRUE(win::script::BoxesUnderClaims().empty());
}

TEST_F(BoxesUnderClaimsTest, WhatTestsRunWhileEachBoxIsUpRunsAsItOpens) {
  std::vector<std::string> seen;
  win::script::WhileEachBoxShown([&](const std::string& caption) { seen.push_back(caption); });
  for (g_which = 0; g_which < Openings().size(); ++g_which) OpenUnderClaim();
  EXPECT_EQ(seen, (std::vector<std::string>{"Question", "Asked", "Sheet", "Owner"}));
  // After ResetLogs the callback is no longer called, so one more opening leaves the count at
  // four.
  win::script::ResetLogs();
  g_which = 0;
  OpenUnderClaim();
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
