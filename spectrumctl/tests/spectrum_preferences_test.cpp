// The spectrum control's own preferences: the record a named control keeps
// in "tolview3.ini", the exchange record, the sheet, and what a change redoes.
#include <cstring>

#include "prefsheets/preference_pages.h"
#include "prefsheets/spectra_preference_sheet.h"
#include "spectra/spectrum_managers.h"
#include "spectrumctl/spectrum_preferences.h"
#include "spectrumctl/tests/spt_control_fixture.h"
#include "testing/settings_record_table.h"
#include "win/win_commdlg.h"
#include "win/win_profile.h"

namespace {

class SptPreferencesTest : public SptControlTest {
 protected:
  static std::string Ini() { return kelt::prefs::PreferencesIniPath(); }
  static bool ReadRecord(const char* name, STRUCT_CCSPT_KEPT_PREFS* r) {
    return GetPrivateProfileStructA(name, "Params", r, sizeof *r, Ini().c_str()) != 0;
  }
  static bool WriteRecord(const char* name, const STRUCT_CCSPT_KEPT_PREFS& r) {
    return WritePrivateProfileStructA(name, "Params", &r, sizeof r, Ini().c_str()) != 0;
  }
  static STRUCT_CCSPT_KEPT_PREFS Record(uint16_t stored) {
    STRUCT_CCSPT_KEPT_PREFS r{};
    r.keep = 1;
    r.stored = stored;
    KELT_ResetDefSptsPrefs(&r.prefs);
    r.prefs.features.showToolbar = 0;
    r.prefs.features.singleClickMode = SPT_CLICK_NO_ACTION;
    r.prefs.drawing.showDifference = 1;
    return r;
  }
};

// A named control takes a stored record whose local flag is set, with its
// settings, and makes the difference the record asks for.
TEST_F(SptPreferencesTest, NamedControlTakesItsStoredRecord) {
  ASSERT_TRUE(WriteRecord("Review 1", Record(1)));
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  sptfix::Spt a = Messy(11), b = Messy(12);
  SendPair(w, a.get(), b.get());
  ASSERT_EQ(c->m_display[2], nullptr);
  win::script::PumpUntilIdle();
  Notices().clear();
  SendMessageA(w, SPTM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Review 1"));
  EXPECT_EQ(c->m_keep, 1);
  EXPECT_EQ(c->m_stored, 1);
  EXPECT_EQ(c->m_singleClickMode, SPT_CLICK_NO_ACTION);
  EXPECT_EQ(c->m_showToolbar, 0);
  EXPECT_EQ(c->m_pToolBar, nullptr);
  EXPECT_NE(c->m_display[2], nullptr);
  win::script::PumpUntilIdle();
  EXPECT_EQ(CountNotices(SPTN_PREFS_CHANGED), 1);
  STRUCT_CCSPT_LOCAL_PREFS back{};
  ASSERT_EQ(SendMessageA(w, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&back)), 1);
  EXPECT_EQ(int(back.keep), 1);
  EXPECT_EQ(int(back.stored), 1);
  EXPECT_EQ(int(back.prefs.drawing.showDifference), 1);
  // Any other first argument forgets the name: later changes are not stored.
  SendMessageA(w, SPTM_KEEPPREFERENCES, 0, 0);
  EXPECT_EQ(c->m_keep, 0);
  EXPECT_EQ(c->m_stored, 0);
  EXPECT_EQ(c->m_iniSection[0], 0);
  DestroyWindow(w);
}

// A record whose local flag is 0 is not used; the next accepted sheet writes the section.
TEST_F(SptPreferencesTest, RecordNotLocalIsIgnoredThenOverwritten) {
  ASSERT_TRUE(WriteRecord("Review 2", Record(0)));
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  const STRUCT_SPTS_PREFS before = c->m_prefs;
  SendMessageA(w, SPTM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Review 2"));
  EXPECT_EQ(c->m_keep, 1);
  EXPECT_EQ(c->m_stored, 0);
  EXPECT_EQ(std::memcmp(&before, &c->m_prefs, sizeof before), 0);
  win::script::OnNextDialog([](HWND dlg) {
    EXPECT_TRUE(win::script::PickSheetPageText(dlg, "Labeling and Comparisons"));
    win::script::SetCheck(win::script::SheetPage(dlg), PREFS_CHECK + 3, true);
    win::script::PressButton(dlg, IDOK);
  });
  SendMessageA(w, WM_COMMAND, 8033, 0);
  EXPECT_EQ(c->m_stored, 1);
  STRUCT_CCSPT_KEPT_PREFS r{};
  ASSERT_TRUE(ReadRecord("Review 2", &r));
  // The stored bytes: the two flags, then the control's record whole.
  const uint8_t head[4] = {1, 0, 1, 0};
  EXPECT_EQ(std::memcmp(&r, head, sizeof head), 0);
  EXPECT_EQ(std::memcmp(&r.prefs, &c->m_prefs, sizeof r.prefs), 0);
  EXPECT_EQ(int(r.prefs.drawing.showDifference), 1);
  DestroyWindow(w);
}

// A stored record with fields out of range is repaired and written back.
TEST_F(SptPreferencesTest, DamagedRecordIsRepairedAndWrittenBack) {
  STRUCT_CCSPT_KEPT_PREFS bad = Record(1);
  bad.prefs.features.pageMode = 77;
  bad.prefs.profile.searchPoints = 4;  // must be odd
  ASSERT_TRUE(WriteRecord("Review 3", bad));
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  SendMessageA(w, SPTM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Review 3"));
  // The two fields out of range go back to their factory values; the
  // record's other settings stay.
  STRUCT_SPTS_PREFS defaults{};
  KELT_ResetDefSptsPrefs(&defaults);
  STRUCT_SPTS_PREFS repaired = bad.prefs;
  repaired.features.pageMode = defaults.features.pageMode;
  repaired.profile.searchPoints = defaults.profile.searchPoints;
  EXPECT_EQ(std::memcmp(&repaired, &c->m_prefs, sizeof repaired), 0);
  STRUCT_CCSPT_KEPT_PREFS r{};
  ASSERT_TRUE(ReadRecord("Review 3", &r));
  EXPECT_EQ(std::memcmp(&r.prefs, &repaired, sizeof repaired), 0);
  EXPECT_EQ(int(r.stored), 1);
  DestroyWindow(w);
}

// Cancel keeps the old preferences and every setting the toolbar had changed.
TEST_F(SptPreferencesTest, CancelKeepsTheOldPreferences) {
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  SendMessageA(w, SPTM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Review 4"));
  SendMessageA(w, WM_COMMAND, SPT_CMD_SET_DRAG_BITMAP, 0);  // a mode of the toolbar's own
  const STRUCT_SPTS_PREFS before = c->m_prefs;
  CWnd* toolbar = c->m_pToolBar;
  win::script::OnNextDialog([](HWND dlg) {
    EXPECT_TRUE(win::script::PickSheetPageText(dlg, "Features"));
    win::script::SetCheck(win::script::SheetPage(dlg), PREFS_CHECK + 1, false);
    EXPECT_TRUE(win::script::PickSheetPageText(dlg, "Labeling and Comparisons"));
    win::script::SetCheck(win::script::SheetPage(dlg), PREFS_CHECK + 3, true);
    win::script::PressButton(dlg, IDCANCEL);
  });
  SendMessageA(w, WM_COMMAND, 8113, 0);
  EXPECT_EQ(std::memcmp(&before, &c->m_prefs, sizeof before), 0);
  EXPECT_EQ(c->m_clickDragMode, SPT_DRAG_BITMAP);
  // The toolbar the sheet's preview took away is back.
  EXPECT_NE(c->m_pToolBar, nullptr);
  (void)toolbar;
  EXPECT_EQ(c->m_stored, 0);
  STRUCT_CCSPT_KEPT_PREFS r{};
  EXPECT_FALSE(ReadRecord("Review 4", &r));
  // Accepted: the settings go back to the preference defaults.
  win::script::OnNextDialog([](HWND dlg) {
    EXPECT_TRUE(win::script::PickSheetPageText(dlg, "Features"));
    win::script::SetCheck(win::script::SheetPage(dlg), PREFS_CHECK + 1, false);
    win::script::PressButton(dlg, IDOK);
  });
  SendMessageA(w, SPTM_LETUSEREDITSPECTRAPREFERENCES, 0, 0);
  EXPECT_EQ(int(c->m_prefs.features.showToolbar), 0);
  EXPECT_EQ(c->m_pToolBar, nullptr);
  EXPECT_EQ(c->m_clickDragMode, int(c->m_prefs.features.clickDragMode));
  EXPECT_TRUE(ReadRecord("Review 4", &r));
  DestroyWindow(w);
}

// Preferences equal to the current ones change nothing and tell no one;
// a record out of range is refused whole.
TEST_F(SptPreferencesTest, SamePreferencesPostNothing) {
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  win::script::PumpUntilIdle();
  Notices().clear();
  STRUCT_CCSPT_LOCAL_PREFS p{};
  EXPECT_EQ(SendMessageA(w, SPTM_GETLOCALPREFERENCES, 0, 0), 0);
  ASSERT_EQ(SendMessageA(w, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&p)), 1);
  SendMessageA(w, SPTM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&p));
  win::script::PumpUntilIdle();
  EXPECT_EQ(CountNotices(SPTN_PREFS_CHANGED), 0);
  STRUCT_CCSPT_LOCAL_PREFS bad = p;
  bad.prefs.features.singleClickMode = 9;
  bad.prefs.drawing.overlayAB = 1;
  SendMessageA(w, SPTM_SETLOCALPREFERENCES, 1, reinterpret_cast<LPARAM>(&bad));
  EXPECT_EQ(std::memcmp(&p.prefs, &c->m_prefs, sizeof p.prefs), 0);
  // A host's record with the store flag is written under the control's name.
  SendMessageA(w, SPTM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Review 5"));
  p.prefs.drawing.overlayAB = 1;
  p.keep = 1;  // the flags come with the record
  p.stored = 1;
  SendMessageA(w, SPTM_SETLOCALPREFERENCES, 1, reinterpret_cast<LPARAM>(&p));
  win::script::PumpUntilIdle();
  EXPECT_EQ(CountNotices(SPTN_PREFS_CHANGED), 1);
  STRUCT_CCSPT_KEPT_PREFS r{};
  ASSERT_TRUE(ReadRecord("Review 5", &r));
  const int16_t overlay = r.prefs.drawing.overlayAB;
  EXPECT_EQ(overlay, 1);
  DestroyWindow(w);
}

// In a data-review control's sheet each drag action is previewed at once,
// a colour changed after it too, and OK keeps it in the control, in its
// stored record (read back whole) and in the sheet opened again.
TEST_F(SptPreferencesTest, EveryDragActionIsPreviewedAndKept) {
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  auto* drm = new CDataReviewManager(nullptr, nullptr, 0);
  SendMessageA(w, SPTM_SETDATAREVIEWMANAGER, 1, reinterpret_cast<LPARAM>(drm));
  ASSERT_EQ(c->m_windowMode, SPT_WINDOW_DATA_REVIEW);
  SendMessageA(w, SPTM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Review 7"));
  for (const kelt::prefs::ListChoice& action : kelt::prefs::kSptsClickDragActions) {
    SCOPED_TRACE(action.text);
    int16_t previewed = -1;
    COLORREF colour = 0;
    win::script::OnNextDialog([&](HWND dlg) {
      EXPECT_TRUE(win::script::PickSheetPageText(dlg, "Features"));
      EXPECT_TRUE(win::script::PickItemText(win::script::SheetPage(dlg), PREFS_COMBO + 0, action.text));
      previewed = c->m_clickDragMode;
      EXPECT_TRUE(win::script::PickSheetPageText(dlg, "Colors"));
      win::script::OnNextDialog([&](HWND chooser) {
        win::script::PressButton(chooser, COLOR_BOX1 + (action.value % 2 ? 8 : 28));  // red, blue
        win::script::PressButton(chooser, IDOK);
      });
      win::script::PressButton(win::script::SheetPage(dlg), PREFS_SWATCH + 4);
      colour = c->m_prefs.colors.colors[4];
      win::script::PressButton(dlg, IDOK);
    });
    SendMessageA(w, SPTM_LETUSEREDITSPECTRAPREFERENCES, 0, 0);
    EXPECT_EQ(previewed, action.value);
    EXPECT_EQ(colour, action.value % 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    EXPECT_EQ(c->m_clickDragMode, action.value);
    EXPECT_EQ(int(c->m_prefs.features.clickDragMode), action.value);
    STRUCT_CCSPT_KEPT_PREFS r{};
    ASSERT_TRUE(ReadRecord("Review 7", &r));
    EXPECT_EQ(int(r.prefs.features.clickDragMode), action.value);
    EXPECT_EQ(KELT_ValidateSptsPrefs(&r.prefs), 0);
    std::string shown;
    win::script::OnNextDialog([&](HWND dlg) {
      EXPECT_TRUE(win::script::PickSheetPageText(dlg, "Features"));
      shown = win::script::GetField(win::script::SheetPage(dlg), PREFS_COMBO + 0);
      win::script::PressButton(dlg, IDCANCEL);
    });
    SendMessageA(w, SPTM_LETUSEREDITSPECTRAPREFERENCES, 0, 0);
    EXPECT_EQ(shown, action.text);
  }
  SendMessageA(w, SPTM_SETDATAREVIEWMANAGER, 0, 0);
  delete drm;
  DestroyWindow(w);
}

// A smoothing change re-makes the smoothed copy of a profile spectrum.
TEST_F(SptPreferencesTest, SmoothingChangeRemakesTheSmoothedSpectrum) {
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  sptfix::Spt profile = sptfix::Precise(sptfix::MessyProfile(31, 3000, 40, 0.1), true);
  SendPair(w, profile.get(), nullptr);
  STRUCT_CCSPT_LOCAL_PREFS p{};
  ASSERT_EQ(SendMessageA(w, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&p)), 1);
  p.prefs.profile.smoothProfile = 0;
  SendMessageA(w, SPTM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&p));
  EXPECT_EQ(c->m_smoothed[0], nullptr);
  p.prefs.profile.smoothProfile = 1;
  SendMessageA(w, SPTM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&p));
  EXPECT_NE(c->m_smoothed[0], nullptr);
  DestroyWindow(w);
}

// A short name of 10 or more characters is ignored; the index is taken.
TEST_F(SptPreferencesTest, LongShortNameIsIgnored) {
  HWND w = MakeControl();
  CCtlSpt* c = Control(w);
  SendMessageA(w, SPTM_SETNAMEOFCONTROL, 2, reinterpret_cast<LPARAM>("3"));
  EXPECT_STREQ(c->m_name, "3");
  SendMessageA(w, SPTM_SETNAMEOFCONTROL, 3, reinterpret_cast<LPARAM>("0123456789"));
  EXPECT_STREQ(c->m_name, "3");
  EXPECT_EQ(c->m_reviewIndex, 3);
  DestroyWindow(w);
}

}  // namespace

namespace {

// The record a named control keeps, read as it is named and written at a
// change: only the user's change goes onto it, never the preferences the
// control fell back on while the record could not be read.
TEST_F(SptPreferencesTest, KeptRecordKeepsWhatTheUserDidNotChange) {
  using settings_table::Bytes;
  HWND w = nullptr;
  int16_t threshold = 0;
  // A control without a record goes on with the preferences it was made with.
  STRUCT_CCSPT_KEPT_PREFS defaults{};
  defaults.keep = 1;
  defaults.stored = 0;
  {
    HWND plain = MakeControl();
    defaults.prefs = Control(plain)->m_prefs;
    DestroyWindow(plain);
  }
  settings_table::Record r;
  r.name = "spectrum control";
  r.section = "Review [2]";
  r.stored = settings_table::BytesOf(Record(1));
  r.defaults = settings_table::BytesOf(defaults);
  r.madeUnchanged = false;
  r.open = [&] {
    w = MakeControl();
    SendMessageA(w, SPTM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Review [2]"));
  };
  r.change = [&] {
    STRUCT_CCSPT_LOCAL_PREFS local{};
    ASSERT_EQ(SendMessageA(w, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&local)), 1);
    threshold = local.prefs.drawing.labelThreshold == 40 ? 41 : 40;
    local.prefs.drawing.labelThreshold = threshold;
    SendMessageA(w, SPTM_SETLOCALPREFERENCES, 1, reinterpret_cast<LPARAM>(&local));
  };
  r.changed = [&](Bytes& b) { settings_table::As<STRUCT_CCSPT_KEPT_PREFS>(b).prefs.drawing.labelThreshold = threshold; };
  r.close = [&] { DestroyWindow(w); };
  settings_table::Run(r, Ini());
}

}  // namespace
