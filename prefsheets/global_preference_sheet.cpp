// The general preference sheet over the stored general record.
#include "prefsheets/global_preference_sheet.h"

#include "common/preference_records.h"
#include "common/window_watch.h"
#include "orvik32/orvik32.h"
#include "prefsheets/preference_pages.h"
#include "prefsheets/preference_sheet.h"

namespace {

// Adapter that WriteDefaultsOrSay calls with the record: it writes the record to the global
// section and reports success when KELT_WriteDefGlobalPrefs returns nonzero.
bool WriteGlobal(const void* r) {
  return KELT_WriteDefGlobalPrefs(static_cast<const STRUCT_GLOBAL_PREFS*>(r), kelt::prefs::kGlobalSection) != 0;
}

// Holds the misc, notation and fonts pages, each over its own slice of STRUCT_GLOBAL_PREFS at
// offsets 184, 200 and 4; ResetAll and Run must use the same offsets.
class CGlobalPrefsSheet : public CPrefSheet {
 public:
  CGlobalPrefsSheet(CWnd* parent, UINT start) : CPrefSheet(kGeneral, "General Preferences", parent, start, 165) {}
  CMiscellaneousPage misc;
  CSciNotationPage notation;
  CListFontsPage fonts;

  // Loads the factory values into every page's slice, including pages not shown, then refreshes
  // the active page so its controls show them.
  void ResetAll() override {
    STRUCT_GLOBAL_PREFS factory{};
    KELT_ResetDefGlobalPrefs(&factory);
    misc.TakeSlice(&factory, 184);
    notation.TakeSlice(&factory, 200);
    fonts.TakeSlice(&factory, 4);
    RefreshActivePage(false);
  }
};

int32_t Run(CWnd* parent, bool fontsOnly) {
  STRUCT_GLOBAL_PREFS record{}, factory{};
  KELT_ReadDefGlobalPrefs(&record, kelt::prefs::kGlobalSection);
  KELT_ResetDefGlobalPrefs(&factory);
  const int16_t remembered = prefsheets::Remembered().general;
  // With fontsOnly the sheet holds only the fonts page, so it opens at 0. Otherwise the remembered
  // value picks the tab: 2 opens notation (1), 0 opens fonts (2), and any other value opens misc
  // (0).
  const UINT start = fontsOnly ? 0 : remembered == 2 ? 1 : remembered == 0 ? 2 : 0;
  kelt::dlg::EnsureWhatsThisMenu();
  CGlobalPrefsSheet sheet(parent, start);
  sheet.m_defaultsFlag = 1;
  sheet.misc.TakeSlice(&record, 184);
  sheet.notation.TakeSlice(&record, 200);
  sheet.fonts.TakeSlice(&record, 4);
  // Each page also gets the factory values next to the stored ones it edits.
  sheet.misc.TakeDefault(&factory, 184);
  sheet.notation.TakeDefault(&factory, 200);
  sheet.fonts.TakeDefault(&factory, 4);
  if (!fontsOnly) {
    sheet.AddPage(&sheet.misc);
    sheet.AddPage(&sheet.notation);
  }
  sheet.AddPage(&sheet.fonts);
  // The write step below gets this watch's LiveHandle as its owner, not parent itself.
  const kelt::ui::WindowWatch owner(parent);
  // Any result other than OK returns 0, and nothing is written.
  if (sheet.DoModal() != IDOK) return 0;
  record.timeStamp = GetCurrentDateTime();
  // In fonts-only mode only the fonts slice is given back, so the misc and notation bytes stay as
  // they were read.
  sheet.fonts.GiveSlice(&record, 4);
  if (!fontsOnly) {
    sheet.misc.GiveSlice(&record, 184);
    sheet.notation.GiveSlice(&record, 200);
  }
  // Returns 1 only when WriteDefaultsOrSay reports that the record was written.
  return prefsheets::WriteDefaultsOrSay(owner.LiveHandle(), "General Preferences",
                                        &kelt::prefs::DefaultGlobalPrefs(), sizeof record, WriteGlobal, &record)
             ? 1
             : 0;
}

}  // namespace

int32_t Dlg_EditGlobalPreferences(CWnd* parent) { return Run(parent, false); }
int32_t Dlg_EditGlobalFontPreferences(CWnd* parent) { return Run(parent, true); }
