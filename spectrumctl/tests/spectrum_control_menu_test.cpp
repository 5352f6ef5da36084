// The spectrum control's context menu, cursors and toolbar corner, and the
// information rows and windows.
#include <algorithm>
#include <string>

#include "spectra/other_spectra.h"
#include "spectra/spectrum_titles.h"
#include "spectrumctl/tests/spt_control_fixture.h"

namespace {

// Flattens a logged menu into strings: each item gets one '>' per nesting depth, and a separator
// becomes "-", so an entry two levels down reads ">>Clipboard" and the tests can look items up by
// plain string equality.
std::vector<std::string> MenuTexts(const win::script::MenuRecord& m) {
  std::vector<std::string> out;
  for (const auto& i : m.items) out.push_back(std::string(i.depth, '>') + (i.separator ? "-" : i.text));
  return out;
}

// Exact, linear match, used both for menu texts and for info-row labels, so any trailing tab or
// punctuation must match as well.
bool MenuHas(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST_F(SptControlTest, TheContextMenuOffersTheItemsOfTheSlotUnderTheCursor) {
  HWND w = MakeControl();
  ShowDifferences(w);
  sptfix::Spt a = Messy(40), b = Messy(41);
  SendPair(w, a.get(), b.get(), 0, 0, 0);
  SendMessageA(w, SPTM_SHOWSPECTRUM, 1, 0);  // B hidden: "Show All" appears
  win::script::PumpUntilIdle();
  CCtlSpt* c = Control(w);
  ASSERT_EQ(c->m_scalesValid, 1);
  // Horizontal middle of the drawn plot: plot left, the same 4-pixel offset every hit point here
  // uses, the vertical scale's width, then half the drawn width.
  const int x = c->m_plotLeft + 4 + c->m_vertScaleWidth + c->m_drawnPlotWidth / 2;
  const int yA = c->m_plotTop + 4 + c->m_paneHeight[0] / 2;
  // Skips panes 0 and 1 and takes half of pane 2, so the click lands in the middle of the third,
  // difference, pane.
  const int yDiff = c->m_plotTop + 4 + c->m_paneHeight[0] + c->m_paneHeight[1] + c->m_paneHeight[2] / 2;
  // The next popup closes without a choice, so only the logged item list is inspected.
  win::script::DismissNextMenu();
  win::script::Click(w, x, yA, win::script::Button::Right);
  auto log = win::script::MenuLog();
  // Checked first because back() on an empty log would be undefined.
  ASSERT_FALSE(log.empty());
  auto items = MenuTexts(log.back());
  EXPECT_TRUE(MenuHas(items, "New Label for Spectrum A..."));
  EXPECT_TRUE(MenuHas(items, "Delete Labels"));
  EXPECT_TRUE(MenuHas(items, ">All Spectra"));
  EXPECT_TRUE(MenuHas(items, "Hide Spectrum A"));
  EXPECT_FALSE(MenuHas(items, "Hide Spectrum B"));
  EXPECT_TRUE(MenuHas(items, "Show All"));
  EXPECT_TRUE(MenuHas(items, ">Spectrum A..."));
  EXPECT_TRUE(MenuHas(items, ">>NIST Program..."));
  EXPECT_TRUE(MenuHas(items, ">>Clipboard"));
  EXPECT_TRUE(MenuHas(items, "Spectra Plot Preferences..."));
  // No manager: no library search, no new windows.
  EXPECT_FALSE(MenuHas(items, "Library Search Spectrum A"));
  EXPECT_FALSE(MenuHas(items, "New Spectrum Window (Spectrum A)"));
  // The click's x was the plot's midpoint, so the recorded mass is mid-range within 2% of the
  // span; for a 40 to 300 range that is 170 ± 5.2.
  EXPECT_NEAR(c->m_rightClickMass, (c->m_massLow + c->m_massHigh) / 2, (c->m_massHigh - c->m_massLow) / 50);

  // Choosing an item runs its command: hiding the difference from its pane.
  win::script::ChooseNextMenuItem(8109);
  win::script::Click(w, x, yDiff, win::script::Button::Right);
  win::script::PumpUntilIdle();
  // The log is read after pumping, so the chosen command has already run.
  items = MenuTexts(win::script::MenuLog().back());
  EXPECT_TRUE(MenuHas(items, "Hide Difference"));
  EXPECT_TRUE(MenuHas(items, "New Label for Difference Spectrum..."));
  EXPECT_EQ(c->m_shown[2], 0);
  EXPECT_EQ(CountNotices(SPTN_HIDDEN_DIFF), 1);
  // Show All brings both back.
  SendMessageA(w, WM_COMMAND, SPT_CMD_SHOW_ALL, 0);
  EXPECT_EQ(c->m_shown[1], 1);
  EXPECT_EQ(c->m_shown[2], 1);
}

TEST_F(SptControlTest, ARightClickOnTheOverlaidPlotOffersAAndB) {
  HWND w = MakeControl();
  // With the extra argument 1 the control reports m_overlaid, so pane 0 holds both spectra and its
  // menu offers hiding either one.
  ShowDifferences(w, 1);
  sptfix::Spt a = Messy(42), b = Messy(43);
  SendPair(w, a.get(), b.get());
  win::script::PumpUntilIdle();
  CCtlSpt* c = Control(w);
  ASSERT_EQ(c->m_overlaid, 1);
  win::script::DismissNextMenu();
  // 50 pixels right of the plot's left edge, halfway down pane 0.
  win::script::Click(w, c->m_plotLeft + 4 + c->m_vertScaleWidth + 50, c->m_plotTop + 4 + c->m_paneHeight[0] / 2,
                     win::script::Button::Right);
  const auto items = MenuTexts(win::script::MenuLog().back());
  EXPECT_TRUE(MenuHas(items, "Hide Spectrum A"));
  EXPECT_TRUE(MenuHas(items, "Hide Spectrum B"));
  EXPECT_TRUE(MenuHas(items, ">Spectrum B..."));
}

TEST_F(SptControlTest, TheCursorNamesTheAreaUnderIt) {
  HWND w = MakeControl();
  sptfix::Spt a = Messy(44);
  SendPair(w, a.get(), nullptr);
  win::script::PumpUntilIdle();
  CCtlSpt* c = Control(w);
  ASSERT_EQ(c->m_scalesValid, 1);
  const int left = c->m_plotLeft + 4, top = c->m_plotTop + 4;
  // Each case pairs a point with the cursor expected there: the vertical scale strip, the spot
  // below it at the mass scale's height, the mass scale strip below the plot, the centre of slot
  // 0's delete button, and the plot itself; totalPlotHeight + 2 falls just below the plot.
  const struct {
    int x, y;
    const char* cursor;
  } cases[] = {
      {left + c->m_vertScaleWidth / 2, top + c->m_totalPlotHeight / 2, "SIDE"},
      {left + c->m_vertScaleWidth / 2, top + c->m_totalPlotHeight + 2, "CORNER"},
      {left + c->m_vertScaleWidth + 40, top + c->m_totalPlotHeight + 2, "BOTTOM"},
      {(c->m_deleteRect[0].left + c->m_deleteRect[0].right) / 2, (c->m_deleteRect[0].top + c->m_deleteRect[0].bottom) / 2,
       "CROSS_CURSOR"},
      {left + c->m_vertScaleWidth + 40, top + c->m_paneHeight[0] / 2, "IDC_ARROW"},
  };
  for (const auto& t : cases) {
    win::script::MouseMove(w, t.x, t.y);
    // WM_SETCURSOR is sent by hand with HTCLIENT so the control picks a cursor from the last mouse
    // position; the streamed coordinates name a failing case.
    SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(win::script::CurrentCursorName(), t.cursor) << t.x << "," << t.y;
  }
  // A busy control shows the wait cursor wherever the mouse rests; here it is still over the plot
  // from the last case.
  c->m_busy = 1;
  SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(win::script::CurrentCursorName(), "IDC_WAIT");
}

TEST_F(SptControlTest, AClickInTheToolbarCornerShowsTheToolbar) {
  HWND w = MakeControl();
  // Argument 0 leaves the toolbar hidden, as the assertion below confirms before the click.
  SendMessageA(w, SPTM_SHOWTOOLBAR, 0, 0);
  sptfix::Spt a = Messy(45);
  SendPair(w, a.get(), nullptr);
  win::script::PumpUntilIdle();
  CCtlSpt* c = Control(w);
  ASSERT_EQ(c->m_toolbarShown, 0);
  // (3, 3) lies in the top-left corner, inside the offset that precedes the plot.
  win::script::Click(w, 3, 3);
  win::script::PumpUntilIdle();
  EXPECT_EQ(c->m_toolbarShown, 1);
  // Showing the toolbar pushes the plot down to make room for it.
  EXPECT_GT(c->m_plotTop, 0);
  EXPECT_FALSE(IsEmpty(ChildRect(w, SPT_ID_TOOLBAR)));
}

// ---- Information rows --------------------------------------------------------

std::vector<std::string> Labels(const std::vector<kelt::sptinfo::Row>& rows) {
  // Only labels are kept, so the whole row order can be compared in one vector equality.
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

TEST(SpectraInfoRows, RowsFollowTheKindsOfTheSpectra) {
  sptfix::Spt ms = sptfix::Precise(sptfix::MessyCentroid(3, 12, 50, 200), false);
  // Scan and time values whose formatting the "Points Averaged" and index rows are checked against
  // below.
  ms->tolSpt->header.scanNumber = 10;
  ms->tolSpt->header.time = 4.25;
  ms->tolSpt->firstScan = 10;
  ms->tolSpt->lastScan = 12;
  ms->tolSpt->scansAveraged = 3;
  ms->tolSpt->firstTime = 4.2;
  ms->tolSpt->lastTime = 4.3;
  sptfix::Spt lib = sptfix::Library("Toluene", {{91, 999}, {92, 620}});
  sptfix::Spt d1 = sptfix::Difference({{91, 12.5}, {92, -3}});
  sptfix::Spt d2 = sptfix::Difference({{50, 1}});
  sptfix::Titles(d1.get(), "A - B", "first", "second");

  // The module value chosen here is the one that gives the kind text expected in rows[0].a.
  ms->tolSpt->fileBlock.module = 2;
  auto rows = kelt::sptinfo::InfoRows(ms.get(), lib.get());
  auto labels = Labels(rows);
  EXPECT_EQ(labels.front(), "Spectrum");
  EXPECT_EQ(rows[0].a, "Quadrupole MS Data File");
  EXPECT_EQ(rows[0].b, "Library");
  EXPECT_TRUE(MenuHas(labels, "Time (min)"));
  // The two rows are checked wherever they fall, since their position depends on the kinds of both
  // spectra.
  for (const auto& r : rows) {
    if (r.label == "Points Averaged") {
      // Count, then the scan range and the time range with three decimals; the library column is
      // left empty.
      EXPECT_EQ(r.a, "3 (Scans: 10 - 12, Time: 4.200 - 4.300)");
      EXPECT_EQ(r.b, "");
    }
    if (r.label == "Index / Scan No") {
      EXPECT_EQ(r.a, "10");
      EXPECT_EQ(r.b, "1207");
    }
  }
  // A mass spectrum paired with a library entry gives no Differences row; that row appears only in
  // the difference pairing below.
  EXPECT_FALSE(MenuHas(labels, "Differences"));

  // One scan: "1".
  ms->tolSpt->scansAveraged = 1;
  ms->tolSpt->lastScan = 10;
  for (const auto& r : kelt::sptinfo::InfoRows(ms.get(), nullptr)) {
    if (r.label == "Points Averaged") {
      EXPECT_EQ(r.a, "1");
    }
  }

  // Two differences: no file rows, the three difference lines, then rows 9 to 14.
  rows = kelt::sptinfo::InfoRows(d1.get(), d2.get());
  labels = Labels(rows);
  // Eleven labels; the two blank ones continue the Differences row and carry the titles set on d1,
  // so rows[1].a is "A - B" and rows[2].a is "first".
  const std::vector<std::string> expected = {"Spectrum", "Differences", "", "", "Name", "Comment", "Formula",
                                             "Molecular Weight", "CAS No.", "Pair Count", "Acquired Range"};
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(rows[1].a, "A - B");
  EXPECT_EQ(rows[2].a, "first");

  // The count is the fill's, kind by kind.
  const STRUCT_SPT_PLUS* all[] = {ms.get(), lib.get(), d1.get(), nullptr};
  for (const STRUCT_SPT_PLUS* x : all)
    for (const STRUCT_SPT_PLUS* y : all) {
      if (!x) continue;
      // The counting function takes non-const pointers, hence the casts; its count must equal the
      // number of rows the fill produces for each pairing.
      EXPECT_EQ(KELT_CountSpectraInfoRows(const_cast<STRUCT_SPT_PLUS*>(x), const_cast<STRUCT_SPT_PLUS*>(y)),
                static_cast<int16_t>(kelt::sptinfo::InfoRows(x, y).size()));
    }
}

// Lists 50, 70 and 60, 80 merge into 50 (a1), 60 (b1), 70 (a2), 80 (b2); a and b are 1-based
// positions in each spectrum's list.
TEST(SpectraInfoRows, IonListsMergeInMassOrder) {
  sptfix::Spt a = sptfix::Integer({{50, 10}, {70, 30}});
  sptfix::Spt b = sptfix::Integer({{60, 5}, {80, 7}});
  const auto rows = kelt::sptinfo::MergeIons(a.get(), b.get());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].a, 1u);
  EXPECT_EQ(rows[1].b, 1u);
  EXPECT_EQ(rows[2].a, 2u);
  EXPECT_EQ(rows[3].b, 2u);
  // Mass 50 appears in both lists, so it becomes one row carrying a=1 and b=1, and 4 pairs give 3
  // rows.
  sptfix::Spt c = sptfix::Integer({{50, 1}, {80, 2}});
  const auto shared = kelt::sptinfo::MergeIons(a.get(), c.get());
  ASSERT_EQ(shared.size(), 3u);
  EXPECT_EQ(shared[0].a, 1u);
  EXPECT_EQ(shared[0].b, 1u);
}

// ---- Information windows ------------------------------------------------------

TEST_F(SptControlTest, TheSpectrumInformationWindowShowsOneSpectrumAndItsIons) {
  auto* wnd = new CWrapSpectrumInfo;
  // Created as a child of the fixture's host window with id 77.
  ASSERT_TRUE(wnd->CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 300), CWnd::FromHandle(host), 77));
  HWND w = wnd->m_hWnd;
  // Precise masses with five decimals: every row keeps its pair.
  sptfix::Spt a = sptfix::Precise({{91.05423, 400}, {65.03912, 90}, {92.05761, 250}}, false);
  // The base peak is computed so relative intensities exist: the 90 peak against the 400 base
  // gives 22.50.
  PlusSpt_UpdateBasePeak(a.get());
  // A null lParam leaves no spectrum attached.
  SendMessageA(w, WM_USER + 22, 0, 0);  // nothing to show
  EXPECT_EQ(wnd->m_spectrum, nullptr);
  SendMessageA(w, WM_USER + 22, 0, reinterpret_cast<LPARAM>(a.get()));  // B alone is shown
  EXPECT_EQ(wnd->m_spectrum, a.get());
  // One list row per ion pair: three.
  ASSERT_EQ(wnd->m_pRight->SendMessage(LVM_GETITEMCOUNT, 0, 0), 3);
  // After sorting, row 0 holds the 400 base peak and row 2 the 90 peak, whose relative column
  // reads 22.50.
  SendMessageA(w, WM_USER + 23, 1, 0);  // by intensity, descending
  char text[64] = {};
  wnd->m_pRight->GetItemText(0, 1, text, sizeof text);
  EXPECT_STREQ(text, "400");
  wnd->m_pRight->GetItemText(2, 2, text, sizeof text);
  EXPECT_STREQ(text, "22.50");
  // The left list holds the information rows, more than five for one spectrum.
  EXPECT_GT(wnd->m_pLeft->SendMessage(LVM_GETITEMCOUNT, 0, 0), 5);
  // The window is destroyed before its C++ object is deleted.
  DestroyWindow(w);
  delete wnd;
}

TEST_F(SptControlTest, TheControlWindowPassesDeleteAndHideNoticesToItsTarget) {
  auto* wrap = new CWrapCtlSpt;
  ASSERT_TRUE(wrap->CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), CWnd::FromHandle(host), 88));
  ASSERT_EQ(wrap->CreateControl(), 1);
  // Resized to 610 by 410; the client-rect check below shows the control follows the wrapper's
  // size.
  wrap->MoveWindow(0, 0, 610, 410, TRUE);
  HWND control = wrap->m_pControl->m_hWnd;
  sptfix::Spt a = Messy(46), b = Messy(47);
  SendPair(control, a.get(), b.get());
  // No target yet: nothing passes on.
  SendMessageA(control, WM_COMMAND, SPT_CMD_HIDE_A, 0);
  win::script::PumpUntilIdle();
  EXPECT_EQ(CountNotices(SPTN_HIDDEN_A), 0);
  // Sets the target: wParam 4321 becomes the notice id checked below and lParam the host window
  // that receives notices.
  SendMessageA(wrap->m_hWnd, WM_USER + 20, 4321, reinterpret_cast<LPARAM>(host));
  // The command after SPT_CMD_HIDE_A hides B, which yields SPTN_HIDDEN_B.
  SendMessageA(control, WM_COMMAND, SPT_CMD_HIDE_A + 1, 0);
  win::script::PumpUntilIdle();
  ASSERT_EQ(CountNotices(SPTN_HIDDEN_B), 1);
  EXPECT_EQ(Notices().back().id, 4321);
  // New spectra (17) are not passed on.
  SendPair(control, b.get(), a.get());
  win::script::PumpUntilIdle();
  EXPECT_EQ(CountNotices(SPTN_NEW_SPECTRA), 0);
  // The control fills the window.
  RECT r{};
  GetClientRect(control, &r);
  EXPECT_EQ(r.right, 610);
  EXPECT_EQ(r.bottom, 410);
  // Destroying the wrapper takes its child control with it; pumping lets destruction finish before
  // IsWindow is checked.
  DestroyWindow(wrap->m_hWnd);
  win::script::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(control));
  delete wrap;
}

}  // namespace

namespace {

TEST_F(SptControlTest, AHeaderClickSortsTheIonPage) {
  HWND w = MakeControl();
  // A has 50.1, 60.2, 70.3 and B has 55.1, 60.2; the shared 60.2 merges, giving 4 rows in mass
  // order starting at 50.1.
  sptfix::Spt a = sptfix::Precise({{50.1, 300}, {60.2, 9000}, {70.3, 1200}}, false);
  sptfix::Spt b = sptfix::Precise({{55.1, 50}, {60.2, 800}}, false);
  PlusSpt_UpdateBasePeak(a.get());
  PlusSpt_UpdateBasePeak(b.get());
  SendPair(w, a.get(), b.get());
  SendMessageA(w, SPTM_CHANGEPAGEMODE, 1, 0);
  win::script::PumpUntilIdle();
  CWrapCtlSptInfo* info = Control(w)->m_pInfo;
  ASSERT_EQ(info->RowCount(), 4);
  EXPECT_EQ(info->Cell(0, 0), "50.1");
  // Builds the LVN_COLUMNCLICK notification a list header would send, with iItem -1 because no row
  // is involved.
  auto click = [&](int column) {
    NMLISTVIEW n{};
    n.hdr.hwndFrom = info->m_pList->m_hWnd;
    n.hdr.idFrom = 1;
    n.hdr.code = LVN_COLUMNCLICK;
    n.iItem = -1;
    n.iSubItem = column;
    SendMessageA(info->m_hWnd, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&n));
    win::script::PumpUntilIdle();
  };
  // A's intensities order 60.2 (9000), 70.3 (1200), 50.1 (300); 55.1 has no A value and sorts to
  // row 3.
  click(1);  // A's intensity, largest first; rows without A last
  EXPECT_EQ(info->Cell(0, 0), "60.2");
  EXPECT_EQ(info->Cell(1, 0), "70.3");
  EXPECT_EQ(info->Cell(3, 0), "55.1");
  // 60.2 is the base peak of both spectra, so its column 4 reads 100.0.
  EXPECT_EQ(info->Cell(0, 4), "100.0");
  // Clicking the already-sorted column keeps the order rather than reversing it.
  click(1);  // the column already sorted: nothing changes
  EXPECT_EQ(info->Cell(0, 0), "60.2");
  // An out-of-range column is ignored and the sort column stays 1.
  click(9);  // no such column
  EXPECT_EQ(info->m_sortColumn, 1);
}

}  // namespace

namespace {

TEST_F(SptControlTest, ModeMenusCheckTheCurrentModeAndSetTheChosenOne) {
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  // Each case sends a menu command id, queues the item to pick from the popup it opens, and lists
  // the texts that popup must show.
  const struct {
    UINT menu;
    UINT choice;
    std::vector<std::string> texts;
  } cases[] = {
      {8012, 8014, {"Zoom Spectrum\t+Z", "Create New Chromatogram using Mass Range\t+P", "Export to Clipboard\t+B"}},
      {8016, 8017, {"Acquired", "Fixed", "Maximum (of current and previous)"}},
      {8020, 8022, {"Auto Scale", "Fixed"}},
      {8006, 8011,
       {"Library Search Spectrum\t+L", "Target List Search Spectrum\t+J",
        "Export Spectrum to Active Spectrum List (none active)\t+E", "Create New Chromatogram using Mass\t+P",
        "No Action"}},
  };
  for (const auto& t : cases) {
    win::script::ChooseNextMenuItem(t.choice);
    SendMessageA(w, WM_COMMAND, t.menu, 0);
    win::script::PumpUntilIdle();
    const auto log = win::script::MenuLog();
    ASSERT_FALSE(log.empty());
    const auto& m = log.back();
    std::vector<std::string> texts;
    int checked = 0;
    // Collects the texts and counts the checked items in one pass.
    for (const auto& i : m.items) texts.push_back(i.text), checked += i.checked;
    EXPECT_EQ(texts, t.texts) << t.menu;
    // Exactly one item is checked: the current mode.
    EXPECT_EQ(checked, 1) << t.menu;
  }
  // After all four cases, each mode holds the value its queued choice set.
  EXPECT_EQ(c->m_clickDragMode, SPT_DRAG_CHROMATOGRAM);
  EXPECT_EQ(c->m_horzMode, SPT_HORZ_AUTOSCALE);
  EXPECT_EQ(c->m_vertMode, SPT_VERT_FIXED);
  EXPECT_EQ(c->m_singleClickMode, SPT_CLICK_NO_ACTION);
}

}  // namespace
