// The spectra preference sheet.
#include "prefsheets/spectra_preference_sheet.h"

#include <cstring>

#include "common/library_state.h"
#include "common/window_watch.h"
#include "orvik32/orvik32.h"
#include "prefsheets/preference_pages.h"
#include "prefsheets/preference_sheet.h"

namespace {

// The Labeling and Scales pages both take the same drawing block at this offset.
constexpr size_t kDrawing = 210;
// This is the page number at each position of Pages(). When the titles page is left out, only 8
// entries are searched, so a remembered 8 opens position 0.
const int16_t kNumbers[9] = {6, 4, 3, 0, 1, 2, 5, 7, 8};

bool WriteSpts(const void* r) {
  return KELT_WriteDefSptsPrefs(static_cast<const STRUCT_SPTS_PREFS*>(r), kelt::prefs::kSptsSection) != 0;
}

class CSptsPrefsSheet : public CPrefSheet {
 public:
  CSptsPrefsSheet(const char* title, CWnd* parent, UINT start, int16_t mode)
      : CPrefSheet(kSpectra, title, parent, start, 162),
        features(mode),
        labeling(mode),
        labels(0, 1),
        axes(0, 1, 0),
        font(0, 0) {}

  CSptsFeaturesPage features;
  CLabelingPage labeling;
  CScalesPage scales;
  CColorsPage colors;
  CLabelsPage labels;
  CAxesPage axes;
  CFontPage font;
  CProfilePlotsPage profile;
  CSptsTitlesPage titles;
  STRUCT_SPTS_PREFS m_defaults{};

  // i must be 0 to 8, in the same order as kNumbers.
  CPrefPage* Pages(int i) {
    CPrefPage* all[9] = {&features, &labeling, &scales, &colors, &labels, &axes, &font, &profile, &titles};
    return all[i];
  }

  // Record bytes to and from the pages.
  void Take(const STRUCT_SPTS_PREFS& r, bool defaults) {
    const void* p = &r;
    auto take = [&](CPrefPage& page, size_t offset) {
      if (defaults) page.TakeDefault(p, offset);
      else page.TakeSlice(p, offset);
    };
    take(features, 312);
    take(labeling, kDrawing);
    take(scales, kDrawing);
    take(colors, 4);
    take(labels, 50);
    axes.TakePart(p, 176, 0, 34, defaults);
    axes.TakePart(p, 142, 34, 34, defaults);
    take(font, 252);
    take(profile, 430);
    take(titles, 326);
  }

  void Give(STRUCT_SPTS_PREFS* r) const {
    void* p = r;
    features.GiveSlice(p, 312);
    // The drawing block: the Scales page's copy, then the Labeling page's fields over it.
    scales.GiveSlice(p, kDrawing);
    // The Scales page supplies the whole drawing block. Only the Labeling page's bytes 0-15 and
    // 22-23 then overwrite it, so its other bytes never reach the record.
    labeling.GivePart(p, kDrawing, 0, 16);
    labeling.GivePart(p, kDrawing + 22, 22, 2);
    colors.GiveSlice(p, 4);
    labels.GiveSlice(p, 50);
    axes.GivePart(p, 176, 0, 34);
    axes.GivePart(p, 142, 34, 34);
    font.GiveSlice(p, 252);
    profile.GiveSlice(p, 430);
    titles.GiveSlice(p, 326);
  }

  // Starting from m_defaults fills any bytes the pages do not cover; the result is always true.
  bool BuildRecord(std::vector<uint8_t>* out) override {
    STRUCT_SPTS_PREFS r = m_defaults;
    Give(&r);
    out->assign(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
    return true;
  }

  // A live sheet resets to the stored defaults read at opening, or the last saved ones; a defaults
  // sheet resets to factory values. Only a live sheet pushes the result to its control.
  void ResetAll() override {
    STRUCT_SPTS_PREFS source = m_defaults;
    if (m_defaultsFlag) KELT_ResetDefSptsPrefs(&source);
    Take(source, false);
    auto* active = GetActivePage();
    RefreshActivePage(active == &colors || active == &labels);
    if (!m_defaultsFlag) LivePreview();
  }

  void SaveAll() override {
    STRUCT_SPTS_PREFS r = m_defaults;
    Give(&r);
    r.timeStamp = GetCurrentDateTime();
    // Only a record that was stored becomes what "Reset All" restores.
    if (prefsheets::WriteDefaultsOrSay(m_hWnd, "Spectra Plot Preferences", &kelt::prefs::DefaultSptsPrefs(),
                                       sizeof r, WriteSpts, &r))
      m_defaults = r;
  }
};

}  // namespace

// A null record returns 0. The page defaults are factory values for a defaults sheet and the
// stored record otherwise. Preview is live only when not editing defaults and the parent has a
// window.
int32_t Dlg_EditSpectraPreferences(CWnd* parent, STRUCT_SPTS_PREFS* prefs, uint16_t defaultsFlag, uint16_t outFlag,
                                   uint16_t* outWord, uint16_t mode) {
  if (!prefs) return 0;
  STRUCT_SPTS_PREFS defaults{};
  if (defaultsFlag) KELT_ResetDefSptsPrefs(&defaults);
  else KELT_ReadDefSptsPrefs(&defaults, kelt::prefs::kSptsSection);
  const bool titles = !(mode == 3 && kelt::lib::Settings().oldSptTitles == 1);
  auto& remembered = prefsheets::Remembered();
  const int start = prefsheets::OpeningPage(kNumbers, titles ? 9 : 8, remembered.spectra);
  kelt::dlg::EnsureWhatsThisMenu();
  CSptsPrefsSheet sheet(defaultsFlag ? "Default Spectra Plot Preferences" : "Spectra Plot Preferences", parent,
                        static_cast<UINT>(start), static_cast<int16_t>(mode));
  const bool live = !defaultsFlag && parent && parent->m_hWnd;
  sheet.Take(*prefs, false);
  sheet.Take(defaults, true);
  for (int i = 0; i < 9; ++i) {
    sheet.Pages(i)->m_defaultsFlag = static_cast<int16_t>(defaultsFlag);
    if (live) sheet.Pages(i)->m_sheet = &sheet;
  }
  sheet.m_defaultsFlag = static_cast<int16_t>(defaultsFlag);
  sheet.m_mode = static_cast<int16_t>(mode);
  sheet.m_defaults = defaults;
  sheet.m_live = live ? parent->m_hWnd : nullptr;
  // Eight pages leave out the last, the titles page.
  for (int i = 0; i < (titles ? 9 : 8); ++i) sheet.AddPage(sheet.Pages(i));
  // On Cancel, prefs is untouched, because the pages edited their own copies.
  if (sheet.DoModal() != IDOK) return 0;
  prefs->timeStamp = GetCurrentDateTime();
  sheet.Give(prefs);
  // The flag word is set only when the caller asked for it and gave a place.
  if (outFlag && outWord) *outWord = 1;
  return 1;
}

// The stored record is edited as a defaults sheet (factory page defaults, no preview) and written
// only after OK.
int32_t Dlg_EditGlobalSpectraPreferences(CWnd* parent) {
  STRUCT_SPTS_PREFS record{};
  KELT_ReadDefSptsPrefs(&record, kelt::prefs::kSptsSection);
  const kelt::ui::WindowWatch owner(parent);
  if (!Dlg_EditSpectraPreferences(parent, &record, 1, 0, nullptr, 0)) return 0;
  return prefsheets::WriteDefaultsOrSay(owner.LiveHandle(), "Default Spectra Plot Preferences",
                                       &kelt::prefs::DefaultSptsPrefs(), sizeof record, WriteSpts, &record)
             ? 1
             : 0;
}
