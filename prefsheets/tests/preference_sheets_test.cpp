// The preference sheets driven as a user would: pages, their rules, the
// extra buttons, live preview, remembered pages, and stored defaults that
// only change when they were written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/library_state.h"
#include "common/preference_records.h"
#include "common/tests/kelt_test_root.h"
#include "prefsheets/preference_pages.h"
#include "prefsheets/preference_sheet.h"
#include "prefsheets/preference_sheets.h"
#include "testing/golden_png.h"
#include "testing/locale_numbers.h"
#include "win/win_commdlg.h"
#include "win/win_faults.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_prsht.h"
#include "win/win_script.h"

namespace ws = win::script;

namespace {

// A stand-in for a plot control: answers the get message with its record
// and keeps what the set message brings.
struct FakeControl {
  bool spectra = false;
  std::vector<uint8_t> record;
  int sets = 0;
};
FakeControl* g_fake = nullptr;

LRESULT CALLBACK FakeProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  const UINT get = g_fake && g_fake->spectra ? WM_USER + 58 : WM_USER + 60;
  if (g_fake && l && msg == get) {
    std::memcpy(reinterpret_cast<uint8_t*>(l) + 4, g_fake->record.data(), g_fake->record.size());
    return 1;
  }
  if (g_fake && l && msg == get + 1) {
    std::memcpy(g_fake->record.data(), reinterpret_cast<uint8_t*>(l) + 4, g_fake->record.size());
    ++g_fake->sets;
    return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

HWND MakeFakeWindow() {
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FakeProc;
    wc.lpszClassName = "PrefsFakeControl";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExA(0, "PrefsFakeControl", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                         nullptr, nullptr, nullptr);
}

class PrefSheetsTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    ws::ResetLogs();
    prefsheets::ResetRememberedPages();
    kelt::prefs::SetPreferencesIniPath("");
  }
  void TearDown() override {
    g_fake = nullptr;
    kelt::prefs::SetPreferencesIniPath("");
    KeltRootTest::TearDown();
  }
  static HWND Page(HWND sheet, const char* title) {
    EXPECT_TRUE(ws::PickSheetPageText(sheet, title)) << title;
    return ws::SheetPage(sheet);
  }
  static RECT ChildRect(HWND sheet, int id) {
    RECT r{};
    HWND c = GetDlgItem(sheet, id);
    GetWindowRect(c, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(sheet, &a);
    ScreenToClient(sheet, &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
};

STRUCT_CHRO_PREFS FactoryChro() {
  STRUCT_CHRO_PREFS p{};
  KELT_ResetDefChroPrefs(&p);
  return p;
}

STRUCT_SPTS_PREFS FactorySpts() {
  STRUCT_SPTS_PREFS p{};
  KELT_ResetDefSptsPrefs(&p);
  return p;
}

bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

}  // namespace

// ---- The frame ---------------------------------------------------------------

TEST_F(PrefSheetsTest, ExtraButtonsAreLaidOutInOneOrTwoRows) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  RECT reset{}, ok{}, cancel{}, apply{}, save{};
  bool hasSave = true;
  ws::OnNextDialog([&](HWND sheet) {
    reset = ChildRect(sheet, PREFS_ID_RESET_ALL);
    ok = ChildRect(sheet, IDOK);
    cancel = ChildRect(sheet, IDCANCEL);
    apply = ChildRect(sheet, ID_APPLY_NOW);
    hasSave = GetDlgItem(sheet, PREFS_ID_SAVE_ALL) != nullptr;
    ws::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0), 0);
  EXPECT_FALSE(hasSave);
  EXPECT_EQ(reset.top, ok.top);  // one row: Reset All, OK, Cancel
  EXPECT_LT(reset.right, ok.left);
  EXPECT_LT(ok.right, cancel.left);
  EXPECT_EQ(apply.right - apply.left, 0);

  FakeControl fake{false, std::vector<uint8_t>(sizeof p)};
  g_fake = &fake;
  HWND w = MakeFakeWindow();
  ws::OnNextDialog([&](HWND sheet) {
    reset = ChildRect(sheet, PREFS_ID_RESET_ALL);
    save = ChildRect(sheet, PREFS_ID_SAVE_ALL);
    ok = ChildRect(sheet, IDOK);
    cancel = ChildRect(sheet, IDCANCEL);
    ws::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Dlg_EditChroPlotPreferences(CWnd::FromHandle(w), &p, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(save.top, reset.top);  // Save All and Reset All side by side ...
  EXPECT_LT(save.right, reset.left);
  EXPECT_GT(ok.top, reset.bottom);  // ... OK and Cancel under Reset All
  EXPECT_GE(ok.left, reset.left);
  EXPECT_LE(cancel.right, reset.right + 1);
  DestroyWindow(w);
}

// Every byte of the record comes back through the pages; only the time
// stamp is new, and in mode 5 the noise colour follows the text colour.
TEST_F(PrefSheetsTest, OkGivesBackEveryPageSlice) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  p.colors.colors[1] = RGB(10, 20, 30);
  p.axis1.minorDivision = 1;
  p.features.pointsToAverage = 5;
  p.titles.items[0] = 3;
  p.noise.signalNoiseMarker.angle = 900;
  for (short mode : {0, 5}) {
    STRUCT_CHRO_PREFS edit = p;
    uint16_t out = 0;
    ws::OnNextDialog([](HWND sheet) { ws::PressButton(sheet, IDOK); });
    ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &edit, 1, 1, &out, mode), 1);
    EXPECT_EQ(out, 1);
    EXPECT_NE(+edit.timeStamp, 0);
    STRUCT_CHRO_PREFS want = p;
    want.timeStamp = edit.timeStamp;
    if (mode == 5) std::memcpy(reinterpret_cast<uint8_t*>(&want) + 874, reinterpret_cast<uint8_t*>(&want) + 8, 4);
    EXPECT_EQ(std::memcmp(&want, &edit, sizeof want), 0) << mode;
  }
}

TEST_F(PrefSheetsTest, ChromatogramPageSetsTitlesAndRememberedPagesByMode) {
  struct Case {
    short mode;
    const char* title;
    std::vector<std::string> tabs;
  } cases[] = {
      {0, "Chromatogram Plot Preferences",
       {"Features", "Chromatogram Plot", "Plot Titles", "DH Annotations", "Markers", "TL Annotations",
        "AMDIS Annotations", "Noise", "Colors", "Labels", "Axes", "Font"}},
      {4, "Chromatogram Plot Preferences", {"Colors", "Labels", "Axes", "Font"}},
      {2, "Original Plot Preferences", {"Colors", "Axes", "Features"}},
      {3, "Deconvoluted Plot Preferences", {"Colors", "Axes", "Features"}},
      {5, "Optimization Plot Preferences", {"Optimization Data", "Markers", "Colors", "Axes"}},
      {6, "Chromatogram Plot Preferences", {}},
  };
  for (const Case& c : cases) {
    STRUCT_CHRO_PREFS p = FactoryChro();
    std::vector<std::string> tabs;
    std::string caption;
    ws::OnNextDialog([&](HWND sheet) {
      tabs = ws::SheetTabs(sheet);
      char text[128] = {};
      GetWindowTextA(sheet, text, sizeof text);
      caption = text;
      ws::PressButton(sheet, IDCANCEL);
    });
    Dlg_EditChroPlotPreferences(nullptr, &p, 0, 0, nullptr, c.mode);
    EXPECT_EQ(caption, c.title) << c.mode;
    EXPECT_EQ(tabs, c.tabs.empty() ? cases[0].tabs : c.tabs) << c.mode;
  }
  // Modes 2 and 3 remember their pages apart, and only at OK.
  auto open = [](short mode, const char* pick, bool ok) {
    STRUCT_CHRO_PREFS p = FactoryChro();
    ws::OnNextDialog([&](HWND sheet) {
      Page(sheet, pick);
      ws::PressButton(sheet, ok ? IDOK : IDCANCEL);
    });
    Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, mode);
  };
  auto opening = [](short mode) {
    STRUCT_CHRO_PREFS p = FactoryChro();
    std::string title;
    ws::OnNextDialog([&](HWND sheet) {
      const auto tabs = ws::SheetTabs(sheet);
      HWND page = ws::SheetPage(sheet);
      for (size_t i = 0; i < tabs.size(); ++i) {
        ws::PickSheetPage(sheet, static_cast<int>(i));
        if (ws::SheetPage(sheet) == page) title = tabs[i];
      }
      ws::PressButton(sheet, IDCANCEL);
    });
    Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, mode);
    return title;
  };
  open(2, "Features", true);
  open(3, "Axes", false);
  EXPECT_EQ(opening(2), "Features");
  EXPECT_EQ(opening(3), "Colors");  // cancelled: not remembered
  EXPECT_EQ(prefsheets::Remembered().chroMode3, 0);
}

// The live control sees every change at once; Cancel leaves the caller's record.
TEST_F(PrefSheetsTest, LivePreviewResetAllAndCancel) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  p.axis1.shown = 1;
  FakeControl fake{false, std::vector<uint8_t>(sizeof p)};
  std::memcpy(fake.record.data(), &p, sizeof p);
  g_fake = &fake;
  HWND w = MakeFakeWindow();
  STRUCT_CHRO_PREFS seen{};
  int setsAfterCheck = 0;
  ws::OnNextDialog([&](HWND sheet) {
    HWND axes = Page(sheet, "Axes");
    ws::SetCheck(axes, PREFS_CHECK + 0, false);  // horizontal axis off
    setsAfterCheck = fake.sets;
    std::memcpy(&seen, fake.record.data(), sizeof seen);
    ws::PressButton(sheet, PREFS_ID_RESET_ALL);
    ws::PressButton(sheet, IDCANCEL);
  });
  const STRUCT_CHRO_PREFS before = p;
  EXPECT_EQ(Dlg_EditChroPlotPreferences(CWnd::FromHandle(w), &p, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(setsAfterCheck, 1);
  EXPECT_EQ(+seen.axis1.shown, 0);
  EXPECT_EQ(fake.sets, 2);  // Reset All pushed the defaults
  STRUCT_CHRO_PREFS stored{};
  KELT_ReadDefChroPrefs(&stored, "KELTDefChroPrefs");
  EXPECT_EQ(std::memcmp(fake.record.data() + 4, reinterpret_cast<uint8_t*>(&stored) + 4, sizeof p - 4), 0);
  EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
  DestroyWindow(w);
}

// Save All makes what Reset All restores; a page's own reset keeps the
// values the sheet opened with. A failed write changes nothing and says so.
TEST_F(PrefSheetsTest, SaveAllAsDefaultsAndItsFailedWrite) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  FakeControl fake{false, std::vector<uint8_t>(sizeof p)};
  g_fake = &fake;
  HWND w = MakeFakeWindow();
  ws::OnNextDialog([&](HWND sheet) {
    HWND axes = Page(sheet, "Axes");
    ws::PressButton(axes, PREFS_RADIO + 20 + 3);  // vertical major ticks: cross
    ws::PressButton(sheet, PREFS_ID_SAVE_ALL);
    ws::PressButton(axes, PREFS_RADIO + 20 + 2);  // inside
    ws::PressButton(sheet, PREFS_ID_RESET_ALL);
    EXPECT_TRUE(ws::IsChecked(axes, PREFS_RADIO + 20 + 3));
    ws::PressButton(axes, PREFS_ID_PAGE_RESET);
    EXPECT_TRUE(ws::IsChecked(axes, PREFS_RADIO + 20 + 1));  // outside, as opened
    ws::PressButton(sheet, IDCANCEL);
  });
  Dlg_EditChroPlotPreferences(CWnd::FromHandle(w), &p, 0, 0, nullptr, 0);
  STRUCT_CHRO_PREFS stored{};
  KELT_ReadDefChroPrefs(&stored, "KELTDefChroPrefs");
  EXPECT_EQ(+stored.axis0.majorTickStyle, 3);
  EXPECT_EQ(+kelt::prefs::DefaultChroPrefs().axis0.majorTickStyle, 3);

  // The ini cannot be written: a folder stands where the file should be.
  WriteHostFile("c/BLOCKED/tolview3.ini/x", "");
  kelt::prefs::SetPreferencesIniPath("C:\\BLOCKED\\tolview3.ini");
  STRUCT_CHRO_PREFS current{};
  ws::AnswerNextMessageBox(IDOK);
  ws::OnNextDialog([&](HWND sheet) {
    current = kelt::prefs::DefaultChroPrefs();
    HWND axes = Page(sheet, "Axes");
    ws::PressButton(axes, PREFS_RADIO + 20 + 2);
    ws::PressButton(sheet, PREFS_ID_SAVE_ALL);
    ws::PressButton(axes, PREFS_RADIO + 20 + 0);
    ws::PressButton(sheet, PREFS_ID_RESET_ALL);  // back to the opened defaults, not the unsaved ones
    EXPECT_TRUE(ws::IsChecked(axes, PREFS_RADIO + 20 + 1));
    ws::PressButton(sheet, IDCANCEL);
  });
  Dlg_EditChroPlotPreferences(CWnd::FromHandle(w), &p, 0, 0, nullptr, 0);
  EXPECT_EQ(std::memcmp(&current, &kelt::prefs::DefaultChroPrefs(), sizeof current), 0);
  ASSERT_EQ(ws::MessageBoxLog().size(), 1u);
  EXPECT_NE(ws::MessageBoxLog()[0].text.find("could not be saved"), std::string::npos);
  DestroyWindow(w);
}

// The four preference records are values of their own in the preferences
// file, each rewritten whole. Save All stores the sheet's one record: on a
// full disk every stored record stays as it was, and once stored, only that
// record is new.
TEST_F(PrefSheetsTest, SaveAllOnAFullDiskLeavesEveryRecordWhole) {
  STRUCT_SPTS_PREFS spts{};
  STRUCT_CHRO_PREFS chro = FactoryChro();
  STRUCT_REPORT_PREFS report{};
  STRUCT_GLOBAL_PREFS global{};
  KELT_ResetDefSptsPrefs(&spts);
  KELT_ResetDefReportPrefs(&report);
  KELT_ResetDefGlobalPrefs(&global);
  ASSERT_TRUE(KELT_WriteDefSptsPrefs(&spts, "KELTDefSptsPrefs"));
  ASSERT_TRUE(KELT_WriteDefChroPrefs(&chro, "KELTDefChroPrefs"));
  ASSERT_TRUE(KELT_WriteDefReportPrefs(&report, "KELTDefReportPrefs"));
  ASSERT_TRUE(KELT_WriteDefGlobalPrefs(&global, "KELTDefGlobalPrefs"));
  const std::string ini = win::paths::ToHost(kelt::prefs::PreferencesIniPath());
  const std::string before = ReadHostPath(ini);
  ASSERT_FALSE(before.empty());
  auto saveAll = [&](int64_t fullAt) {
    STRUCT_CHRO_PREFS p = FactoryChro();
    FakeControl fake{false, std::vector<uint8_t>(sizeof p)};
    g_fake = &fake;
    HWND w = MakeFakeWindow();
    ws::AnswerNextMessageBox(IDOK);
    ws::OnNextDialog([&](HWND sheet) {
      ws::PressButton(Page(sheet, "Axes"), PREFS_RADIO + 20 + 3);
      win::faults::Plan(0, fullAt);
      ws::PressButton(sheet, PREFS_ID_SAVE_ALL);
      win::faults::Plan(0, 0);
      ws::PressButton(sheet, IDCANCEL);
    });
    Dlg_EditChroPlotPreferences(CWnd::FromHandle(w), &p, 0, 0, nullptr, 0);
    DestroyWindow(w);
    g_fake = nullptr;
  };
  saveAll(1);
  EXPECT_EQ(ReadHostPath(ini), before);
  saveAll(0);
  const std::string after = ReadHostPath(ini);
  EXPECT_NE(after, before);
  // The file without the chromatogram record's section: as it was.
  auto others = [](const std::string& text) {
    std::string out;
    bool chroSection = false;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      if (!line.empty() && line[0] == '[') chroSection = line.find("KELTDefChroPrefs") != std::string::npos;
      if (!chroSection) out += line;
      at = end;
    }
    return out;
  };
  EXPECT_EQ(others(after), others(before));
  EXPECT_NE(others(before).find("KELTDefSptsPrefs"), std::string::npos);
  STRUCT_CHRO_PREFS chro2{};
  KELT_ReadDefChroPrefs(&chro2, "KELTDefChroPrefs");
  EXPECT_EQ(+chro2.axis0.majorTickStyle, 3);
}

// ---- Spectra sheet -------------------------------------------------------------

TEST_F(PrefSheetsTest, SpectraSheetMergesTheDrawingBlockAndHidesOldTitles) {
  STRUCT_SPTS_PREFS p = FactorySpts();
  std::vector<std::string> tabs;
  ws::OnNextDialog([&](HWND sheet) {
    tabs = ws::SheetTabs(sheet);
    ws::PressButton(Page(sheet, "Scales"), PREFS_RADIO + 4);  // absolute values
    HWND labeling = Page(sheet, "Labeling and Comparisons");
    ws::SetCheck(labeling, PREFS_CHECK + 3, !p.drawing.showDifference);
    ws::SetField(labeling, PREFS_NUMBER, "33");
    ws::PressButton(Page(sheet, "Features"), PREFS_CHECK);
    ws::PressButton(sheet, IDOK);
  });
  const int16_t difference = p.drawing.showDifference;
  ASSERT_EQ(Dlg_EditSpectraPreferences(nullptr, &p, 1, 0, nullptr, 2), 1);
  EXPECT_EQ(tabs.size(), 9u);
  EXPECT_EQ(+p.drawing.keepAbsolute, 1);  // from the Scales page
  EXPECT_EQ(+p.drawing.showDifference, difference ? 0 : 1);  // from the Labeling page
  EXPECT_EQ(+p.drawing.labelThreshold, 33);
  // Mode 3 with the old titles: eight pages, and a remembered Plot Titles opens Features.
  ASSERT_EQ(kelt::lib::Settings().oldSptTitles, 1);
  prefsheets::Remembered().spectra = 8;
  std::string opened;
  ws::OnNextDialog([&](HWND sheet) {
    tabs = ws::SheetTabs(sheet);
    opened = ws::SheetPage(sheet) == Page(sheet, "Features") ? "Features" : "other";
    ws::PressButton(sheet, IDCANCEL);
  });
  Dlg_EditSpectraPreferences(nullptr, &p, 1, 0, nullptr, 3);
  EXPECT_EQ(tabs.size(), 8u);
  EXPECT_EQ(opened, "Features");
}

// ---- Colour and label pages ------------------------------------------------------------

TEST_F(PrefSheetsTest, SwatchesTakeTheChosenColourAndKeepItOnCancel) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  const COLORREF plot3 = p.colors.colors[4];
  ws::OnNextDialog([&](HWND sheet) {
    HWND colours = Page(sheet, "Colors");
    ws::OnNextDialog([](HWND chooser) {
      ws::PressButton(chooser, COLOR_BOX1 + 8);  // pure red
      ws::PressButton(chooser, IDOK);
    });
    ws::PressButton(colours, PREFS_SWATCH + 2);  // plot 1
    ws::OnNextDialog([](HWND chooser) {
      ws::PressButton(chooser, COLOR_BOX1 + 8);
      ws::PressButton(chooser, IDCANCEL);
    });
    ws::PressButton(colours, PREFS_SWATCH + 4);  // plot 3: cancelled
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(+p.colors.colors[2], RGB(255, 0, 0));
  EXPECT_EQ(+p.colors.colors[4], plot3);
  // The report blocks keep their unshown background through an edit.
  STRUCT_REPORT_PREFS r{};
  KELT_ReadDefReportPrefs(&r, "KELTDefRptPrefs");
  const COLORREF background = r.chroColors.colors[0];
  ws::OnNextDialog([&](HWND sheet) {
    HWND colours = Page(sheet, "Chro. Colors");
    EXPECT_EQ(GetDlgItem(colours, PREFS_SWATCH + 0), nullptr);
    ws::OnNextDialog([](HWND chooser) {
      ws::PressButton(chooser, COLOR_BOX1 + 28);
      ws::PressButton(chooser, IDOK);
    });
    ws::PressButton(colours, PREFS_SWATCH + 1);
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditReportPreferences(nullptr, 0, 0), 1);
  KELT_ReadDefReportPrefs(&r, "KELTDefRptPrefs");
  EXPECT_EQ(+r.chroColors.colors[1], RGB(0, 0, 255));
  EXPECT_EQ(+r.chroColors.colors[0], background);
}

TEST_F(PrefSheetsTest, LabelsPageAngleAnchorAndFont) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  p.label.positionMode = 1;
  p.label.pointerMode = 1;
  p.label.fontSource = 0;
  std::string afterBadAngle;
  ws::AnswerNextMessageBox(IDNO);
  ws::OnNextDialog([&](HWND sheet) {
    HWND labels = Page(sheet, "Labels");
    ws::SetField(labels, PREFS_NUMBER, "45");
    ws::PressButton(labels, PREFS_RADIO + 3);  // anchor to the frame
    EXPECT_FALSE(Enabled(labels, PREFS_CHECK + 1));
    ws::SetField(labels, PREFS_NUMBER, "400");
    ws::PressButton(labels, PREFS_CHECK);  // the focus leaves: refused, and not replaced
    ws::PressButton(labels, PREFS_CHECK);
    afterBadAngle = ws::GetField(labels, PREFS_NUMBER);
    ws::OnNextDialog([](HWND chooser) {
      ws::SetField(chooser, cmb1, "Courier New");
      ws::SetField(chooser, cmb3, "14");
      ws::PressButton(chooser, IDOK);
    });
    ws::PressButton(labels, PREFS_FONT);
    Page(sheet, "Axes");  // leaving the page drops the pointer
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(+p.label.angle, 450);
  EXPECT_EQ(afterBadAngle, "45");
  EXPECT_EQ(+p.label.positionMode, 2);
  EXPECT_EQ(+p.label.pointerMode, 0);
  EXPECT_STREQ(p.label.font.lfFaceName, "Courier New");
  EXPECT_EQ(+p.label.font.lfHeight, -19);  // the chooser's height, kept as it was given
  ASSERT_FALSE(ws::MessageBoxLog().empty());
  EXPECT_NE(ws::MessageBoxLog()[0].text.find("Font Angle"), std::string::npos);
}

// ---- Field lists -------------------------------------------------------------------

TEST_F(PrefSheetsTest, AnnotationListOperationsAndValidity) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  p.resultAnnotations.show = 1;
  p.resultAnnotations.itemCount = 4;
  const int16_t items[4] = {0, 1, 5, 42};  // 42 names no field
  std::memcpy(p.resultAnnotations.items, items, sizeof items);
  std::vector<std::string> selected, choose, afterRemove;
  bool addAll = true, insertAll = true;
  ws::OnNextDialog([&](HWND sheet) {
    HWND dh = Page(sheet, "DH Annotations");
    selected = ws::ListItems(dh, PREFS_SELECTED_LIST);
    // Remove "Name" and "Area" (positions 0 and 2): they go to the end, last first.
    ws::PickItem(dh, PREFS_SELECTED_LIST, 0);
    ws::PickItem(dh, PREFS_SELECTED_LIST, 2, true);
    ws::PressButton(dh, PREFS_REMOVE);
    afterRemove = ws::ListItems(dh, PREFS_CHOOSE_LIST);
    for (int k = 0; k < 20 && !ws::ListItems(dh, PREFS_CHOOSE_LIST).empty(); ++k) ws::PressButton(dh, PREFS_ADD);
    addAll = Enabled(dh, PREFS_ADD);
    insertAll = Enabled(dh, PREFS_INSERT);
    choose = ws::ListItems(dh, PREFS_CHOOSE_LIST);
    // Moving the last field up one place.
    ws::PickItem(dh, PREFS_SELECTED_LIST, 9);
    ws::PressButton(dh, PREFS_MOVE_UP);
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(selected, (std::vector<std::string>{"Name", "Ret. Time", "Area"}));
  ASSERT_GE(afterRemove.size(), 2u);
  EXPECT_EQ(afterRemove[afterRemove.size() - 2], "Area");
  EXPECT_EQ(afterRemove.back(), "Name");
  EXPECT_FALSE(addAll);
  EXPECT_FALSE(insertAll);
  EXPECT_TRUE(choose.empty());
  EXPECT_EQ(+p.resultAnnotations.itemCount, 10);
  EXPECT_EQ(+p.resultAnnotations.items[8], 0);  // "Name" moved up before "Area"
  EXPECT_EQ(+p.resultAnnotations.items[9], 5);

  // No peak kind left: leaving the page switches the annotations off.
  ws::OnNextDialog([&](HWND sheet) {
    HWND dh = Page(sheet, "DH Annotations");
    for (int k = 1; k <= 6; ++k) ws::SetCheck(dh, PREFS_CHECK + k, false);
    Page(sheet, "Markers");
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(+p.resultAnnotations.show, 0);

  // Each AMDIS kind keeps its own fields.
  p.amdisAnnotations.show = 1;
  p.amdisAnnotations.useELU = 0;
  std::vector<std::string> identified, component;
  ws::OnNextDialog([&](HWND sheet) {
    HWND amdis = Page(sheet, "AMDIS Annotations");
    identified = ws::ListItems(amdis, PREFS_SELECTED_LIST);
    ws::PressButton(amdis, PREFS_RADIO + 1);
    component = ws::ListItems(amdis, PREFS_SELECTED_LIST);
    ws::PressButton(sheet, IDCANCEL);
  });
  Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0);
  EXPECT_EQ(identified.size(), static_cast<size_t>(p.amdisAnnotations.itemCount2));
  EXPECT_EQ(component.size(), static_cast<size_t>(p.amdisAnnotations.itemCount1));
  EXPECT_NE(identified, component);
}

TEST_F(PrefSheetsTest, TitlePagesSortChoicesAndPurgeStoredIndexes) {
  STRUCT_CHRO_PREFS c = FactoryChro();
  c.titles.flags[0] = 1;
  c.titles.itemCount = 2;
  c.titles.items[0] = 0;  // Ions
  c.titles.items[1] = 2;  // File
  std::vector<std::string> choose;
  ws::OnNextDialog([&](HWND sheet) {
    HWND titles = Page(sheet, "Plot Titles");
    ws::PickItem(titles, PREFS_SELECTED_LIST, 0);
    ws::PressButton(titles, PREFS_REMOVE);
    choose = ws::ListItems(titles, PREFS_CHOOSE_LIST);
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &c, 1, 0, nullptr, 0), 1);
  EXPECT_TRUE(std::is_sorted(choose.begin(), choose.end()));
  EXPECT_NE(std::find(choose.begin(), choose.end(), "Ions"), choose.end());
  EXPECT_EQ(+c.titles.itemCount, 1);
  EXPECT_EQ(+c.titles.items[0], 2);

  STRUCT_SPTS_PREFS s = FactorySpts();
  s.titles.flags[0] = 1;
  s.titles.lists[0].count = 10;
  for (int i = 0; i < 10; ++i) s.titles.lists[0].items[i] = static_cast<int16_t>(i);
  s.titles.flags[1] = 1;
  s.titles.lists[1].count = 2;
  s.titles.lists[1].items[0] = 19;  // out of range
  s.titles.lists[1].items[1] = 25;
  bool add0 = true, add2 = false;
  ws::OnNextDialog([&](HWND sheet) {
    HWND titles = Page(sheet, "Plot Titles");
    add0 = Enabled(titles, PREFS_ADD);
    ws::PressButton(titles, PREFS_RADIO + 2);
    ws::SetCheck(titles, PREFS_CHECK + 2, true);
    add2 = Enabled(titles, PREFS_ADD);
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditSpectraPreferences(nullptr, &s, 1, 0, nullptr, 2), 1);
  EXPECT_FALSE(add0);
  EXPECT_TRUE(add2);
  EXPECT_EQ(+s.titles.lists[1].count, 0);
  EXPECT_EQ(+s.titles.flags[1], 0);
}

// ---- Feature and plot pages -----------------------------------------------------------

TEST_F(PrefSheetsTest, ChromatogramPlotRulesAndFeatureLists) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  p.plotData = {1, 1, 1, 0, 0, 5};
  p.features.clickDragMode = 7;  // a research mode, not offered here
  bool filteredOn = true, overlayOn = true, rawAfter = false;
  std::string drag;
  ws::OnNextDialog([&](HWND sheet) {
    drag = ws::GetField(Page(sheet, "Features"), PREFS_COMBO + 1);
    HWND plot = Page(sheet, "Chromatogram Plot");
    ws::SetCheck(plot, PREFS_CHECK + 0, false);  // smoothing off, no spikes: raw only
    filteredOn = Enabled(plot, PREFS_RADIO + 1);
    overlayOn = Enabled(plot, PREFS_RADIO + 2);
    rawAfter = ws::IsChecked(plot, PREFS_RADIO + 0);
    ws::SetCheck(plot, PREFS_CHECK + 1, true);  // spikes: filtered again
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(drag, "Zoom Chromatogram");
  EXPECT_FALSE(filteredOn);
  EXPECT_FALSE(overlayOn);
  EXPECT_TRUE(rawAfter);
  EXPECT_EQ(+p.plotData.filterKind, 1);
  EXPECT_EQ(+p.plotData.removeSpikes, 1);
  // Savitzky-Golay over a 3-point code takes 5 points.
  p.plotData = {1, 1, 1, 0, 0, 5};
  ws::OnNextDialog([&](HWND sheet) {
    HWND plot = Page(sheet, "Chromatogram Plot");
    ws::PressButton(plot, PREFS_RADIO + 4);
    EXPECT_EQ(ws::ListItems(plot, PREFS_COMBO).front(), "5");
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(+p.plotData.savitzkyGolay, 1);
  EXPECT_EQ(+p.plotData.smoothingPoints, 2);
}

TEST_F(PrefSheetsTest, SpectraFeaturesStoreTheCutOffInTenths) {
  STRUCT_SPTS_PREFS p = FactorySpts();
  ws::OnNextDialog([&](HWND sheet) {
    HWND f = Page(sheet, "Features");
    ws::SetField(f, PREFS_NUMBER, "12.34");
    ws::PressKey(VK_RETURN);  // swallowed: the sheet stays open
    EXPECT_TRUE(IsWindow(sheet));
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditSpectraPreferences(nullptr, &p, 1, 0, nullptr, 2), 1);
  EXPECT_EQ(+p.features.transform, 123);
  // Mode 3: no background correction, no action lists.
  p.features.backgroundCorrect = 1;
  bool lists = true, bc = true;
  ws::OnNextDialog([&](HWND sheet) {
    HWND f = Page(sheet, "Features");
    lists = Enabled(f, PREFS_COMBO + 0);
    bc = Enabled(f, PREFS_CHECK + 2);
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditSpectraPreferences(nullptr, &p, 1, 0, nullptr, 3), 1);
  EXPECT_FALSE(lists);
  EXPECT_FALSE(bc);
  EXPECT_EQ(+p.features.backgroundCorrect, 0);
}

// The default spectra preferences edited in their own sheet: OK stores the
// sheet's record as the defaults, Cancel leaves them as they were.
TEST_F(PrefSheetsTest, GlobalSpectraSheetStoresTheDefaultsOnlyOnOk) {
  struct Case {
    const char* name;
    int button;
    int32_t result;
  } cases[] = {{"cancel", IDCANCEL, 0}, {"ok", IDOK, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STRUCT_SPTS_PREFS before{};
    KELT_ReadDefSptsPrefs(&before, kelt::prefs::kSptsSection);
    ASSERT_NE(+before.features.transform, 123);
    ws::OnNextDialog([&](HWND sheet) {
      ws::SetField(Page(sheet, "Features"), PREFS_NUMBER, "12.34");
      ws::PressButton(sheet, c.button);
    });
    EXPECT_EQ(Dlg_EditGlobalSpectraPreferences(nullptr), c.result);
    STRUCT_SPTS_PREFS after{};
    KELT_ReadDefSptsPrefs(&after, kelt::prefs::kSptsSection);
    const int expected = c.button == IDOK ? 123 : before.features.transform;
    EXPECT_EQ(+after.features.transform, expected);
    EXPECT_EQ(+kelt::prefs::DefaultSptsPrefs().features.transform, expected);
  }
}

// ---- Marker appearance -----------------------------------------------------------------

TEST_F(PrefSheetsTest, MarkerAppearanceByKind) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  p.noise.signalNoiseMarker.angle = 450;
  std::string caption, detail;
  bool angleOn = true;
  ws::OnNextDialog([&](HWND sheet) {
    HWND noise = Page(sheet, "Noise");
    ws::OnNextDialog([&](HWND dlg) {
      char text[128] = {};
      GetWindowTextA(dlg, text, sizeof text);
      caption = text;
      detail = ws::Text(GetDlgItem(dlg, PREFS_CHECK + 1));
      angleOn = Enabled(dlg, PREFS_NUMBER);
      ws::PressButton(dlg, PREFS_CHECK + 1);
      ws::PressButton(dlg, IDOK);
    });
    ws::PressButton(noise, PREFS_APPEARANCE);
    // Cancelled after a colour change: nothing taken.
    ws::OnNextDialog([&](HWND dlg) {
      ws::OnNextDialog([](HWND chooser) {
        ws::PressButton(chooser, COLOR_BOX1 + 8);
        ws::PressButton(chooser, IDOK);
      });
      ws::PressButton(dlg, PREFS_SWATCH + 1);
      ws::PressButton(dlg, IDCANCEL);
    });
    ws::PressButton(noise, PREFS_APPEARANCE);
    ws::PressButton(sheet, IDOK);
  });
  const COLORREF colour = p.noise.signalNoiseMarker.screenColor;
  const int16_t box = p.noise.signalNoiseMarker.peakBoxStyle;
  ASSERT_EQ(Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0), 1);
  EXPECT_EQ(caption, "Select Signal/Noise Marker Features");
  EXPECT_EQ(detail, "Draw Noise Boxes");
  EXPECT_FALSE(angleOn);
  EXPECT_EQ(+p.noise.signalNoiseMarker.angle, 450);
  EXPECT_EQ(+p.noise.signalNoiseMarker.peakBoxStyle, box ? 0 : 1);
  EXPECT_EQ(+p.noise.signalNoiseMarker.screenColor, colour);
}

// ---- Report and general sheets -------------------------------------------------------

TEST_F(PrefSheetsTest, ReportSheetOrdersAndAFailedWrite) {
  std::vector<std::string> spectraFirst, chroFirst;
  bool appearance = true;
  ws::OnNextDialog([&](HWND sheet) {
    spectraFirst = ws::SheetTabs(sheet);
    appearance = Enabled(Page(sheet, "Chro. Markers"), PREFS_APPEARANCE);
    ws::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Dlg_EditReportPreferences(nullptr, 0, 1), 0);
  ws::OnNextDialog([&](HWND sheet) {
    chroFirst = ws::SheetTabs(sheet);
    ws::PressButton(sheet, IDCANCEL);
  });
  Dlg_EditReportPreferences(nullptr, 0, 0);
  ASSERT_EQ(spectraFirst.size(), 12u);
  EXPECT_EQ(spectraFirst[0], "Spectra Reports");
  EXPECT_EQ(chroFirst[0], "Chro. Reports");
  EXPECT_EQ(spectraFirst.back(), "Misc.");
  EXPECT_FALSE(appearance);

  // A write that fails after OK: 0, a message, and the library's copy as it was.
  WriteHostFile("c/BLOCKED/tolview3.ini/x", "");
  kelt::prefs::SetPreferencesIniPath("C:\\BLOCKED\\tolview3.ini");
  STRUCT_REPORT_PREFS current{};
  ws::AnswerNextMessageBox(IDOK);
  ws::OnNextDialog([&](HWND sheet) {
    current = kelt::prefs::DefaultReportPrefs();
    ws::SetCheck(Page(sheet, "Misc."), PREFS_CHECK, current.misc.flag == 0);
    ws::PressButton(sheet, IDOK);
  });
  EXPECT_EQ(Dlg_EditReportPreferences(nullptr, 0, 1), 0);
  EXPECT_EQ(std::memcmp(&current, &kelt::prefs::DefaultReportPrefs(), sizeof current), 0);
  EXPECT_EQ(ws::MessageBoxLog().size(), 1u);
}

TEST_F(PrefSheetsTest, ReportFontsAndSpoolerPages) {
  STRUCT_REPORT_PREFS before{};
  KELT_ReadDefReportPrefs(&before, "KELTDefRptPrefs");
  ws::OnNextDialog([&](HWND sheet) {
    EXPECT_EQ(ws::SheetTabs(sheet), std::vector<std::string>{"Fonts"});
    HWND fonts = ws::SheetPage(sheet);
    SendDlgItemMessageA(fonts, PREFS_TRACK + 1, TBM_SETPOS, TRUE, 400);
    ws::PressButton(sheet, IDOK);  // the page is left: the bar is read
  });
  ASSERT_EQ(Dlg_EditReportFontPreferences(nullptr), 1);
  STRUCT_REPORT_PREFS after{};
  KELT_ReadDefReportPrefs(&after, "KELTDefRptPrefs");
  EXPECT_EQ(+after.fonts.bodySize, 400);
  EXPECT_EQ(std::memcmp(&before.spooler, &after.spooler, sizeof before.spooler), 0);

  // Spooler: a cancelled file chooser keeps the path; margins come from the spin buttons.
  std::string shown;
  ws::OnNextDialog([&](HWND sheet) {
    HWND spooler = Page(sheet, "Spooler");
    shown = ws::Text(GetDlgItem(spooler, PREFS_CAPTION));
    ws::OnNextDialog([](HWND chooser) { ws::PressButton(chooser, IDCANCEL); });
    ws::PressButton(spooler, PREFS_SELECT_FILE);
    SendDlgItemMessageA(spooler, PREFS_SPIN + 0, UDM_SETPOS, 0, MAKELONG(12, 0));
    ws::PressButton(spooler, PREFS_RADIO + 4);  // landscape
    Page(sheet, "Misc.");
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditReportPreferences(nullptr, 0, 1), 1);
  KELT_ReadDefReportPrefs(&after, "KELTDefRptPrefs");
  EXPECT_EQ(shown, after.spooler.spoolFile[0] ? shown : "None Selected");
  EXPECT_STREQ(after.spooler.spoolFile, before.spooler.spoolFile);
  EXPECT_EQ(+after.spooler.marginLeft, 12);
  EXPECT_EQ(+after.spooler.orientation, 2);
}

TEST_F(PrefSheetsTest, GeneralSheetRemembersItsPageAndTheFontsOnlyForm) {
  ws::OnNextDialog([&](HWND sheet) {
    HWND notation = Page(sheet, "Scientific Notation");
    ws::SetCheck(notation, PREFS_CHECK, false);
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(Enabled(notation, PREFS_RADIO + k));
    ws::PressButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Dlg_EditGlobalPreferences(nullptr), 0);
  HWND opened = nullptr, notation = nullptr;
  ws::OnNextDialog([&](HWND sheet) {
    opened = ws::SheetPage(sheet);
    notation = Page(sheet, "Scientific Notation");
    ws::PressButton(sheet, IDCANCEL);
  });
  Dlg_EditGlobalPreferences(nullptr);
  EXPECT_EQ(opened, notation);

  STRUCT_GLOBAL_PREFS before{};
  KELT_ReadDefGlobalPrefs(&before, "KELTDefGlobalPrefs");
  ws::OnNextDialog([&](HWND sheet) {
    EXPECT_EQ(ws::SheetTabs(sheet), std::vector<std::string>{"Information List Fonts"});
    ws::OnNextDialog([](HWND chooser) {
      ws::SetField(chooser, cmb1, "Times New Roman");
      ws::PressButton(chooser, IDOK);
    });
    ws::PressButton(ws::SheetPage(sheet), PREFS_FONT + 1);
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditGlobalFontPreferences(nullptr), 1);
  STRUCT_GLOBAL_PREFS after{};
  KELT_ReadDefGlobalPrefs(&after, "KELTDefGlobalPrefs");
  EXPECT_STREQ(after.fonts.proportionalFont.lfFaceName, "Times New Roman");
  EXPECT_EQ(std::memcmp(&before.features, &after.features, 20), 0);  // bytes 184-203 as stored

  // Miscellaneous: decimals and the mass offset, each validated.
  ws::AnswerNextMessageBox(IDYES);
  ws::OnNextDialog([&](HWND sheet) {
    HWND misc = Page(sheet, "Miscellaneous");
    ws::SetField(misc, PREFS_NUMBER + 0, "2");
    ws::SetField(misc, PREFS_NUMBER + 1, "0.7");  // beyond 0.4: the bound is offered and taken
    ws::PressButton(misc, PREFS_CHECK);
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditGlobalPreferences(nullptr), 1);
  KELT_ReadDefGlobalPrefs(&after, "KELTDefGlobalPrefs");
  EXPECT_EQ(+after.features.value2, 2);
  EXPECT_DOUBLE_EQ(+after.features.massOffset, 0.4);
}

// The chromatogram colour page of the default record, as drawn.
TEST_F(PrefSheetsTest, ChromatogramColourPagePicture) {
  STRUCT_CHRO_PREFS p = FactoryChro();
  WriteHostFile("c/TEMP/keep", "");
  std::string png;
  ws::OnNextDialog([&](HWND sheet) {
    Page(sheet, "Colors");
    ws::PumpUntilIdle();
    ASSERT_TRUE(ws::SaveWindowPng(sheet, "C:\\TEMP\\colours.png"));
    png = ReadHostFile("c/TEMP/colours.png");
    ws::PressButton(sheet, IDCANCEL);
  });
  Dlg_EditChroPlotPreferences(nullptr, &p, 1, 0, nullptr, 0);
  ASSERT_FALSE(png.empty());
  testing_support::ExpectPngAsStored(png, PREFSHEETS_GOLDEN_DIR, "chromatogram-colours-page");
}

// ---- Round trips through the sheets that store their record -------------------------

namespace {

using Bytes = std::vector<uint8_t>;

// A sheet that edits a stored record and writes it on OK.
struct StoringSheet {
  const char* name;
  const char* section;
  size_t size;
  int32_t (*open)();
  BOOL (*read)(void*, const char*);
  BOOL (*write)(const void*, const char*);
  void (*reset)(void*);
  // Settings a user may have made, inside what the pages accept; among them
  // values a page shows rounded or holds in a narrower range than the record.
  void (*vary)(void*);
};

template <class R>
R& As(void* p) {
  return *static_cast<R*>(p);
}

const StoringSheet kStoringSheets[] = {
    {"chromatogram", kelt::prefs::kChroSection, sizeof(STRUCT_CHRO_PREFS),
     [] { return Dlg_EditGlobalChroPlotPreferences(nullptr); },
     [](void* p, const char* s) { return KELT_ReadDefChroPrefs(static_cast<STRUCT_CHRO_PREFS*>(p), s); },
     [](const void* p, const char* s) { return KELT_WriteDefChroPrefs(static_cast<const STRUCT_CHRO_PREFS*>(p), s); },
     [](void* p) { KELT_ResetDefChroPrefs(static_cast<STRUCT_CHRO_PREFS*>(p)); },
     [](void* p) {
       auto& c = As<STRUCT_CHRO_PREFS>(p);
       c.drawing.charactersPerLine = 57;
       c.drawing.markersPerCentimetre = 7;
       c.plotData.smooth = 1;
       c.plotData.filterKind = 2;
       c.plotData.removeSpikes = 1;
       c.plotData.spikeThreshold = 13;
       c.label.angle = 455;  // 45.5 degrees, shown as whole degrees
       c.colors.colors[5] = RGB(1, 2, 3);
     }},
    {"spectra", kelt::prefs::kSptsSection, sizeof(STRUCT_SPTS_PREFS),
     [] { return Dlg_EditGlobalSpectraPreferences(nullptr); },
     [](void* p, const char* s) { return KELT_ReadDefSptsPrefs(static_cast<STRUCT_SPTS_PREFS*>(p), s); },
     [](const void* p, const char* s) { return KELT_WriteDefSptsPrefs(static_cast<const STRUCT_SPTS_PREFS*>(p), s); },
     [](void* p) { KELT_ResetDefSptsPrefs(static_cast<STRUCT_SPTS_PREFS*>(p)); },
     [](void* p) {
       auto& c = As<STRUCT_SPTS_PREFS>(p);
       c.features.transform = 123;
       c.drawing.labelThreshold = 33;
       c.label.angle = 1805;
       c.profile.searchPoints = 9;
     }},
    {"report", kelt::prefs::kReportSection, sizeof(STRUCT_REPORT_PREFS),
     [] { return Dlg_EditReportPreferences(nullptr, 0, 1); },
     [](void* p, const char* s) { return KELT_ReadDefReportPrefs(static_cast<STRUCT_REPORT_PREFS*>(p), s); },
     [](const void* p, const char* s) {
       return KELT_WriteDefReportPrefs(static_cast<const STRUCT_REPORT_PREFS*>(p), s);
     },
     [](void* p) { KELT_ResetDefReportPrefs(static_cast<STRUCT_REPORT_PREFS*>(p)); },
     [](void* p) {
       auto& c = As<STRUCT_REPORT_PREFS>(p);
       c.spooler.marginLeft = 7;
       c.spooler.marginBottom = 50;  // beyond the spin button's 45
       c.fonts.smallSize = 100;       // below the size bar's 164
       c.sptsPlots.labelThreshold = 44;
       c.chroReport.penWidth = 77;
       c.chroDrawing.charactersPerLine = 119;
     }},
    {"general", kelt::prefs::kGlobalSection, sizeof(STRUCT_GLOBAL_PREFS),
     [] { return Dlg_EditGlobalPreferences(nullptr); },
     [](void* p, const char* s) { return KELT_ReadDefGlobalPrefs(static_cast<STRUCT_GLOBAL_PREFS*>(p), s); },
     [](const void* p, const char* s) {
       return KELT_WriteDefGlobalPrefs(static_cast<const STRUCT_GLOBAL_PREFS*>(p), s);
     },
     [](void* p) { KELT_ResetDefGlobalPrefs(static_cast<STRUCT_GLOBAL_PREFS*>(p)); },
     [](void* p) {
       auto& c = As<STRUCT_GLOBAL_PREFS>(p);
       c.features.massOffset = 0.25;  // typed finer than the field's "%.1f"
       c.features.value2 = 3;
     }},
};

// The stored value as it lies in the preference file.
Bytes StoredBytes(const StoringSheet& s) {
  Bytes b(s.size, 0);
  EXPECT_TRUE(GetPrivateProfileStructA(s.section, kelt::prefs::kParamsKey, b.data(), static_cast<UINT>(s.size),
                                       kelt::prefs::PreferencesIniPath().c_str()));
  return b;
}

void Store(const StoringSheet& s, bool varied) {
  Bytes b(s.size, 0);
  s.reset(b.data());
  if (varied) s.vary(b.data());
  ASSERT_TRUE(s.write(b.data(), nullptr));
}

// The number fields of a page (spin buttons' fields aside), its track bars
// and spin buttons.
const int kNumberIds[] = {PREFS_NUMBER + 0, PREFS_NUMBER + 1, PREFS_NUMBER + 2, PREFS_NUMBER + 3};
bool IsNumberField(HWND page, int id) {
  HWND c = GetDlgItem(page, id);
  const int k = id - PREFS_NUMBER;
  return c && IsWindowEnabled(c) && IsWindowVisible(c) && !GetDlgItem(page, PREFS_SPIN + k);
}

// Focus in and out of every number field of every page, then OK, as a user
// looking through the sheet would.
void VisitEverything(HWND sheet) {
  for (const std::string& tab : ws::SheetTabs(sheet)) {
    EXPECT_TRUE(ws::PickSheetPageText(sheet, tab)) << tab;
    HWND page = ws::SheetPage(sheet);
    for (int id : kNumberIds) {
      if (!IsNumberField(page, id)) continue;
      SetFocus(GetDlgItem(page, id));
      ws::PumpUntilIdle();
      SetFocus(page);
      ws::PumpUntilIdle();
    }
  }
}

// The range a number field offers when given too much ("... must be
// between L and H."), answered No.
std::pair<std::string, std::string> OfferedRange(HWND page, int id) {
  const size_t before = ws::MessageBoxLog().size();
  ws::AnswerNextMessageBox(IDNO);
  ws::SetField(page, id, "99999999");
  SetFocus(page);
  ws::PumpUntilIdle();
  const auto log = ws::MessageBoxLog();
  if (log.size() != before + 1) return {};
  const std::string& text = log.back().text;
  const size_t between = text.find(" must be between "), andAt = text.find(" and ", between);
  const size_t end = text.find(".\n", andAt);
  if (between == std::string::npos || andAt == std::string::npos || end == std::string::npos) return {};
  return {text.substr(between + 17, andAt - between - 17), text.substr(andAt + 5, end - andAt - 5)};
}

// Every number field, track bar and spin button of every page at its own
// lowest or highest value.
int SetEveryFieldToItsEdge(HWND sheet, bool highest) {
  int fields = 0;
  for (const std::string& tab : ws::SheetTabs(sheet)) {
    EXPECT_TRUE(ws::PickSheetPageText(sheet, tab)) << tab;
    HWND page = ws::SheetPage(sheet);
    for (int id : kNumberIds) {
      if (!IsNumberField(page, id)) continue;
      const auto [low, high] = OfferedRange(page, id);
      EXPECT_FALSE(low.empty()) << tab << " field " << id;
      if (low.empty()) continue;
      EXPECT_TRUE(ws::SetField(page, id, highest ? high : low)) << tab;
      SetFocus(page);
      ws::PumpUntilIdle();
      EXPECT_EQ(ws::GetField(page, id), highest ? high : low) << tab << " field " << id;
      ++fields;
    }
    for (int k = 0; k < 4; ++k) {
      if (HWND bar = GetDlgItem(page, PREFS_TRACK + k); bar && IsWindowEnabled(bar)) {
        const LRESULT edge = SendMessageA(bar, highest ? TBM_GETRANGEMAX : TBM_GETRANGEMIN, 0, 0);
        SendMessageA(bar, TBM_SETPOS, TRUE, edge);
        ++fields;
      }
      if (HWND spin = GetDlgItem(page, PREFS_SPIN + k); spin && IsWindowEnabled(spin)) {
        const LRESULT range = SendMessageA(spin, UDM_GETRANGE, 0, 0);
        SendMessageA(spin, UDM_SETPOS, 0, MAKELONG(highest ? LOWORD(range) : HIWORD(range), 0));
        ++fields;
      }
    }
  }
  return fields;
}

}  // namespace

// OK on an untouched sheet stores the record as it was (only its time
// stamp is new), with every page visited and every number field tabbed
// through; Cancel stores nothing at all.
TEST_F(PrefSheetsTest, StoringSheetsKeepEveryByteUnlessTheUserChangesIt) {
  for (const StoringSheet& s : kStoringSheets) {
    for (bool varied : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (varied ? ", varied record" : ", factory record"));
      Store(s, varied);
      const Bytes before = StoredBytes(s);
      ws::OnNextDialog([&](HWND sheet) {
        VisitEverything(sheet);
        ws::PressButton(sheet, IDOK);
      });
      EXPECT_EQ(s.open(), 1);
      const Bytes after = StoredBytes(s);
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 4; i < before.size(); ++i) ASSERT_EQ(after[i], before[i]) << "byte " << i;

      ws::OnNextDialog([&](HWND sheet) {
        SetEveryFieldToItsEdge(sheet, true);
        ws::PressButton(sheet, IDCANCEL);
      });
      EXPECT_EQ(s.open(), 0);
      EXPECT_EQ(StoredBytes(s), after);
    }
  }
}

// Whatever a page accepts, the record keeps: every field at its lowest and
// at its highest value is stored and read back as it was stored.
TEST_F(PrefSheetsTest, StoringSheetsFieldsAtTheirEdgesSurviveTheNextRead) {
  for (const StoringSheet& s : kStoringSheets) {
    for (bool highest : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (highest ? ", highest" : ", lowest"));
      Store(s, true);
      int fields = 0;
      ws::OnNextDialog([&](HWND sheet) {
        fields = SetEveryFieldToItsEdge(sheet, highest);
        ws::PressButton(sheet, IDOK);
      });
      EXPECT_EQ(s.open(), 1);
      EXPECT_GT(fields, 0);
      const Bytes stored = StoredBytes(s);
      Bytes read(s.size, 0xEE);
      EXPECT_FALSE(s.read(read.data(), nullptr)) << "the reader repaired the stored record";
      EXPECT_EQ(read, stored);
      EXPECT_EQ(StoredBytes(s), stored);
    }
  }
}

namespace {

// The lists a sheet offers: its drop-down lists and its groups of radio
// buttons that store a field, each with its entries.
struct OfferedList {
  std::string tab;
  int combo = 0;            // the list's id, or 0 for a radio group
  std::vector<int> radios;  // the group's buttons
};

bool Usable(HWND page, int id) {
  HWND c = GetDlgItem(page, id);
  return c && IsWindowEnabled(c) && IsWindowVisible(c);
}

std::vector<OfferedList> OfferedLists(HWND sheet) {
  std::vector<OfferedList> out;
  for (const std::string& tab : ws::SheetTabs(sheet)) {
    EXPECT_TRUE(ws::PickSheetPageText(sheet, tab)) << tab;
    HWND page = ws::SheetPage(sheet);
    const auto* pref = dynamic_cast<const CPrefPage*>(CWnd::FromHandlePermanent(page));
    if (!pref) continue;
    for (int k = 0; k < 4; ++k)
      if (Usable(page, PREFS_COMBO + k) && pref->Binds(PREFS_COMBO + k)) out.push_back({tab, PREFS_COMBO + k, {}});
    OfferedList group{tab, 0, {}};
    for (int id = PREFS_RADIO; id < PREFS_RADIO + 64; ++id) {
      HWND r = GetDlgItem(page, id);
      if (!r) continue;
      if ((GetWindowLongA(r, GWL_STYLE) & WS_GROUP) && !group.radios.empty()) {
        out.push_back(group);
        group.radios.clear();
      }
      if (Usable(page, id) && pref->Binds(id)) group.radios.push_back(id);
    }
    if (!group.radios.empty()) out.push_back(group);
  }
  return out;
}

// What a round of choices left each list showing: the entry's text, or the
// radio button pressed.
struct Chosen {
  const OfferedList* list;
  std::string text;
  int radio;
};

// Entry `round` of every list (counted round the list), each page's radio
// groups first, as their choice may change which entries a list offers.
std::vector<Chosen> ChooseRound(HWND sheet, const std::vector<OfferedList>& lists, size_t round) {
  std::vector<Chosen> chosen;
  for (const OfferedList& l : lists) {
    if (l.combo) continue;
    EXPECT_TRUE(ws::PickSheetPageText(sheet, l.tab));
    const int id = l.radios[round % l.radios.size()];
    EXPECT_TRUE(ws::PressButton(ws::SheetPage(sheet), id)) << l.tab << " " << id;
    chosen.push_back({&l, "", id});
  }
  for (const OfferedList& l : lists) {
    if (!l.combo) continue;
    EXPECT_TRUE(ws::PickSheetPageText(sheet, l.tab));
    HWND page = ws::SheetPage(sheet);
    const std::vector<std::string> items = ws::ListItems(page, l.combo);
    if (items.empty()) continue;
    const size_t at = round % items.size();
    EXPECT_TRUE(ws::PickItem(page, l.combo, static_cast<int>(at))) << l.tab;
    chosen.push_back({&l, items[at], 0});
  }
  return chosen;
}

void ExpectShown(HWND sheet, const std::vector<Chosen>& chosen) {
  for (const Chosen& c : chosen) {
    EXPECT_TRUE(ws::PickSheetPageText(sheet, c.list->tab));
    HWND page = ws::SheetPage(sheet);
    if (c.list->combo)
      EXPECT_EQ(ws::GetField(page, c.list->combo), c.text) << c.list->tab << " list " << c.list->combo;
    else
      EXPECT_TRUE(ws::IsChecked(page, c.radio)) << c.list->tab << " button " << c.radio;
  }
}

}  // namespace

// Every entry of every list and radio group a storing sheet offers, chosen
// and OK'd, is stored as a value its record's reader keeps (the next start
// reads it without repair) and shown chosen when the sheet opens again.
TEST_F(PrefSheetsTest, EveryChoiceOfEverySheetIsKeptAndShownAgain) {
  for (const StoringSheet& s : kStoringSheets) {
    SCOPED_TRACE(s.name);
    // Smoothing and spike removal on, so that their lists are offered.
    Store(s, true);
    std::vector<OfferedList> lists;
    std::vector<Chosen> chosen;
    size_t rounds = 1;
    for (size_t round = 0; round <= rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ws::OnNextDialog([&](HWND sheet) {
        if (round == 0) {
          lists = OfferedLists(sheet);
          for (const OfferedList& l : lists) {
            if (l.combo) {
              EXPECT_TRUE(ws::PickSheetPageText(sheet, l.tab));
              rounds = std::max(rounds, ws::ListItems(ws::SheetPage(sheet), l.combo).size());
            } else {
              rounds = std::max(rounds, l.radios.size());
            }
          }
        } else {
          ExpectShown(sheet, chosen);
        }
        if (round == rounds) {
          ws::PressButton(sheet, IDCANCEL);
          return;
        }
        chosen = ChooseRound(sheet, lists, round);
        ws::PressButton(sheet, IDOK);
      });
      EXPECT_EQ(s.open(), round == rounds ? 0 : 1);
      if (round == rounds) break;
      const Bytes stored = StoredBytes(s);
      Bytes read(s.size, 0xEE);
      EXPECT_FALSE(s.read(read.data(), nullptr)) << "the reader repaired the stored record";
      EXPECT_EQ(read, stored);
    }
    EXPECT_FALSE(lists.empty());
  }
}

// The general sheet's mass offset typed finer than its "%.1f": shown as
// stored, and tabbing through the field keeps it.
TEST_F(PrefSheetsTest, MassOffsetTypedFinerThanItsFormatIsShownAndKeptAsTyped) {
  std::string shown, again;
  ws::OnNextDialog([&](HWND sheet) {
    HWND misc = Page(sheet, "Miscellaneous");
    ws::SetField(misc, PREFS_NUMBER + 1, "0.25");
    SetFocus(misc);
    ws::PumpUntilIdle();
    shown = ws::GetField(misc, PREFS_NUMBER + 1);
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditGlobalPreferences(nullptr), 1);
  ws::OnNextDialog([&](HWND sheet) {
    HWND misc = Page(sheet, "Miscellaneous");
    again = ws::GetField(misc, PREFS_NUMBER + 1);
    SetFocus(GetDlgItem(misc, PREFS_NUMBER + 1));
    ws::PumpUntilIdle();
    SetFocus(misc);
    ws::PumpUntilIdle();
    ws::PressButton(sheet, IDOK);
  });
  ASSERT_EQ(Dlg_EditGlobalPreferences(nullptr), 1);
  STRUCT_GLOBAL_PREFS g{};
  KELT_ReadDefGlobalPrefs(&g, nullptr);
  EXPECT_EQ(shown, "0.25");
  EXPECT_EQ(again, "0.25");
  EXPECT_EQ(+g.features.massOffset, 0.25);
  // A peak at m/z 57.72 with the offset taken off rounds to 57, as with the
  // typed value; with the rounded 0.2 it would be 58.
  EXPECT_EQ(std::lround(57.72 - g.features.massOffset), 57);
}

namespace {

// The mass cut-off is kept in tenths of a percent: its field shows the
// tenths kept once it is left, in every locale, and a number with a decimal
// comma is refused with the field's range, the cut-off kept.
using SpectraFeaturesLocale = locale_numbers::InLocale<PrefSheetsTest>;

TEST_P(SpectraFeaturesLocale, TheCutOffShowsTheTenthsItKeeps) {
  struct Case {
    const char* typed;
    const char* shown;
    int16_t kept;
    bool refused;
  } cases[] = {
      {"12.34", "12.3", 123, false}, {"0.25", "0.3", 3, false},  {"12.3", "12.3", 123, false},
      {"1.234,5", "0.5", 5, true},   {"0,25", "0.5", 5, true},   {"2,5", "0.5", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    STRUCT_SPTS_PREFS p = FactorySpts();
    p.features.transform = 5;
    std::string shown;
    const size_t boxes = ws::MessageBoxLog().size();
    ws::OnNextDialog([&](HWND sheet) {
      HWND f = Page(sheet, "Features");
      ws::SetField(f, PREFS_NUMBER, c.typed);
      SetFocus(GetDlgItem(f, PREFS_NUMBER));
      SetFocus(f);
      ws::PumpUntilIdle();
      shown = ws::GetField(f, PREFS_NUMBER);
      ws::PressButton(sheet, IDOK);
    });
    ASSERT_EQ(Dlg_EditSpectraPreferences(nullptr, &p, 1, 0, nullptr, 2), 1);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(+p.features.transform, c.kept);
    const auto log = ws::MessageBoxLog();
    ASSERT_EQ(log.size(), boxes + (c.refused ? 1 : 0));
    if (c.refused) {
      // The field takes at most six characters.
      EXPECT_EQ(log.back().caption, "Invalid Value: " + std::string(c.typed).substr(0, 6));
      EXPECT_EQ(log.back().text, "Percent of Base Line below which Masses are NOT Shown must be between 0.0 and 99.0.");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, SpectraFeaturesLocale, ::testing::Values("en-US", "de-DE"));

}  // namespace
