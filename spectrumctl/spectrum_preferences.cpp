// The spectrum control's own preferences: the record a named control keeps
// in "tolview3.ini", the messages that read and replace them, the settings
// taken from them, the local preference sheet and what the control redoes
// after a change.
#include "spectrumctl/spectrum_preferences.h"

#include <cstddef>
#include <cstring>

#include "common/library_state.h"
#include "common/preference_fields.h"
#include "common/settings_records.h"
#include "common/window_watch.h"
#include "prefsheets/preference_sheets.h"
#include "prefsheets/spectra_preference_sheet.h"
#include "spectra/spectrum_titles.h"
#include "spectrumctl/spectrum_control.h"
#include "overlayctl/wrapping_toolbar.h"
#include "win/win_profile.h"

namespace {

// The key under which a named control's record is stored within its section.
constexpr const char* kKey = "Params";

const uint8_t* Bytes(const STRUCT_SPTS_PREFS& p) { return reinterpret_cast<const uint8_t*>(&p); }

// Compares the same byte range of two preference records, given as an offset and a size.
bool Changed(const STRUCT_SPTS_PREFS& a, const STRUCT_SPTS_PREFS& b, size_t offset, size_t size) {
  return std::memcmp(Bytes(a) + offset, Bytes(b) + offset, size) != 0;
}

// True only for a non-null profile spectrum of the SPT_KIND_TOL kind.
bool IsProfile(const STRUCT_SPT_PLUS* s) { return s && s->kind == SPT_KIND_TOL && PlusSpt_IsProfileData(s); }

// A stored record to build on: one marked stored, and whole.
bool SoundKeptRecord(const void* stored) {
  STRUCT_CCSPT_KEPT_PREFS record;
  std::memcpy(&record, stored, sizeof record);
  return record.stored != 0 && !KELT_ValidateSptsPrefs(&record.prefs);
}

// Describes the kept record field by field, keep and stored first and then the preference fields
// at the prefs offset. The stored record can then be handled one field at a time.
kelt::settings::Fields KeptRecordFields() {
  using R = STRUCT_CCSPT_KEPT_PREFS;
  kelt::settings::Fields fields{{offsetof(R, keep), sizeof(R::keep)}, {offsetof(R, stored), sizeof(R::stored)}};
  kelt::prefs::AddSptsPrefsFields(fields, offsetof(R, prefs));
  return fields;
}

}  // namespace

namespace {

// The record KeepPreferences stores.
STRUCT_CCSPT_KEPT_PREFS KeptRecordOf(int keep, int stored, const STRUCT_SPTS_PREFS& prefs) {
  // Zero-initialising the record first leaves no unset bytes in what is written.
  STRUCT_CCSPT_KEPT_PREFS record{};
  record.keep = static_cast<uint16_t>(keep);
  record.stored = static_cast<uint16_t>(stored);
  record.prefs = prefs;
  return record;
}

}  // namespace

void CCtlSpt::KeepPreferences() {
  // Nothing is written unless keeping is on, a section name is set, and the record has been named.
  if (!m_keep || !m_iniSection[0] || !m_keptRecord.Named()) return;
  const STRUCT_CCSPT_KEPT_PREFS record = KeptRecordOf(m_keep, m_stored, m_prefs);
  // Only the settings changed here go onto the stored record; a failed
  // write leaves the earlier record, and the control works on.
  m_keptRecord.Write(&record);
}

// Copies the feature and drawing settings into the working state the toolbar and mouse use.
void CCtlSpt::SetToolbarTransientsFromPrefs() {
  m_showToolbar = m_prefs.features.showToolbar ? 1 : 0;
  m_clickDragMode = m_prefs.features.clickDragMode;
  m_singleClickMode = m_prefs.features.singleClickMode;
  m_pageMode = m_prefs.features.pageMode;
  m_backgroundCorrection = m_prefs.features.backgroundCorrect;
  m_horzMode = m_prefs.drawing.horizontalMode;
  m_vertMode = m_prefs.drawing.verticalMode;
  UpdateToolTips();
}

void CCtlSpt::UpdateToolTips() {
  if (m_pToolBar && m_pToolBar->m_hWnd) m_pToolBar->UpdateToolTips();
}

// Reads the named section's record from the preferences file. It fails for an empty name or an
// unsuccessful read, and otherwise leaves the decision to TakeKeptRecord.
bool CCtlSpt::TakeKeptPreferences(const char* name, STRUCT_CCSPT_KEPT_PREFS* record, bool* rewrite) {
  *rewrite = false;
  if (!name || !name[0]) return false;
  const std::string ini = kelt::prefs::PreferencesIniPath();
  if (kelt::settings::ReadStoredRecord(ini.c_str(), name, kKey, record, sizeof *record) !=
      kelt::settings::ReadOutcome::Read)
    return false;
  return TakeKeptRecord(record, rewrite);
}

bool CCtlSpt::TakeKeptRecord(STRUCT_CCSPT_KEPT_PREFS* record, bool* rewrite) {
  *rewrite = false;
  // A record not marked stored is refused. One that is marked is taken, with rewrite set when
  // validation had to correct it.
  if (record->stored == 0) return false;
  // A damaged record is reset to the defaults and written back corrected.
  *rewrite = KELT_ValidateSptsPrefs(&record->prefs) != 0;
  return true;
}

// Copies the host's record whole and accepts it only when validation finds nothing out of range.
bool CCtlSpt::TakeLocalPreferences(const void* hostRecord, STRUCT_CCSPT_LOCAL_PREFS* in) {
  std::memcpy(in, hostRecord, sizeof *in);
  return !KELT_ValidateSptsPrefs(&in->prefs);
}

LRESULT CCtlSpt::OnKeepPreferences(WPARAM wParam, LPARAM lParam) {
  // Any wParam other than 1 stops keeping and forgets the section, its name and the stored record.
  if (wParam != 1) {
    m_keep = 0;
    m_stored = 0;
    std::memset(m_iniSection, 0, sizeof m_iniSection);
    m_keptRecord = kelt::settings::StoredRecord();
    return 0;
  }
  std::memset(m_iniSection, 0, sizeof m_iniSection);
  // The host's text is read no further than the name can hold.
  if (const char* name = reinterpret_cast<const char*>(lParam))
    for (size_t i = 0; i + 1 < sizeof m_iniSection && name[i]; ++i) m_iniSection[i] = name[i];
  m_keep = 1;
  STRUCT_CCSPT_KEPT_PREFS record{};
  bool rewrite = false;
  m_keptRecord.Name(kelt::prefs::PreferencesIniPath(), m_iniSection, kKey, sizeof record, SoundKeptRecord);
  m_keptRecord.SetFields(KeptRecordFields());
  // As read, before it is put right: what is put right is to be stored.
  if (!m_iniSection[0] || m_keptRecord.Read(&record) != kelt::settings::ReadOutcome::Read ||
      !TakeKeptRecord(&record, &rewrite)) {
    m_stored = 0;
    // Nothing taken: a later keep stores only what changes from the
    // preferences the control goes on with.
    const STRUCT_CCSPT_KEPT_PREFS present = KeptRecordOf(m_keep, m_stored, m_prefs);
    // The current preferences are held as the baseline for later writes.
    m_keptRecord.Hold(&present);
    return 0;
  }
  m_stored = 1;
  STRUCT_SPTS_PREFS old = m_prefs;
  m_prefs = record.prefs;
  // A corrected record is written back at once, before the toolbar and layout take the new
  // settings.
  if (rewrite) KeepPreferences();
  SetToolbarTransientsFromPrefs();
  SyncToolBarToTransient();
  UpdateAfterPreferenceChange(&old);
  return 0;
}

LRESULT CCtlSpt::OnGetLocalPreferences(WPARAM, LPARAM lParam) {
  auto* out = reinterpret_cast<STRUCT_CCSPT_LOCAL_PREFS*>(lParam);
  // Returns 1 with every field filled whenever a buffer is given.
  if (!out) return 0;
  out->keep = static_cast<uint16_t>(m_keep);
  out->stored = static_cast<uint16_t>(m_stored);
  out->prefs = m_prefs;
  out->printVert = m_printScales[0];
  out->printHorz = m_printScales[1];
  out->printScalesSet = m_printScalesSet;
  out->printColors = m_printColors;
  out->printColorsSet = m_printColorsSet;
  return 1;
}

LRESULT CCtlSpt::OnSetLocalPreferences(WPARAM wParam, LPARAM lParam) {
  if (!lParam) return 0;
  STRUCT_CCSPT_LOCAL_PREFS in;
  // A record out of range is refused whole; the control keeps what it had.
  if (!TakeLocalPreferences(reinterpret_cast<const void*>(lParam), &in)) return 0;
  STRUCT_SPTS_PREFS old = m_prefs;
  m_keep = in.keep ? 1 : 0;
  // keep and stored are set before KeepPreferences runs, so a write already uses the new flags.
  m_stored = in.stored ? 1 : 0;
  m_prefs = in.prefs;
  // A nonzero wParam also writes the kept record. That write still needs keeping switched on and a
  // section name.
  if (wParam) KeepPreferences();
  m_printScales[0] = in.printVert;
  m_printScales[1] = in.printHorz;
  m_printScalesSet = in.printScalesSet ? 1 : 0;
  m_printColors = in.printColors;
  m_printColorsSet = in.printColorsSet ? 1 : 0;
  SetToolbarTransientsFromPrefs();
  SyncToolBarToTransient();
  UpdateAfterPreferenceChange(&old);
  return 0;
}

void CCtlSpt::SyncToolBarToTransient() {
  // Nothing is created before the control's window exists. Otherwise the toolbar is created or
  // destroyed only when its state differs from the setting.
  if (!m_hWnd) return;
  if (m_showToolbar && !m_pToolBar) CreateToolBar();
  else if (!m_showToolbar && m_pToolBar) DestroyToolBar();
}

void CCtlSpt::UpdateAfterPreferenceChange(STRUCT_SPTS_PREFS* old) {
  // Returns at once when the preferences are byte-for-byte unchanged.
  if (!old || std::memcmp(old, &m_prefs, sizeof m_prefs) == 0) return;
  const STRUCT_SPTS_FEATURES& f = m_prefs.features;
  // A change in transform, background correction or keepAbsolute reruns both slots' transforms and
  // forces the difference to be made again below.
  const bool transforms = f.transform != old->features.transform ||
                          f.backgroundCorrect != old->features.backgroundCorrect ||
                          m_prefs.drawing.keepAbsolute != old->drawing.keepAbsolute;
  if (transforms) {
    DoInternalTransforms(0);
    DoInternalTransforms(1);
  }
  // When any smoothing setting changes, each profile slot's smoothed copy is freed. It is made
  // again only while profile smoothing is switched on.
  if (Changed(m_prefs, *old, kSptSmoothingOffset, kSptSmoothingSize)) {
    for (short slot = 0; slot < 2; ++slot) {
      if (!IsProfile(m_display[slot])) continue;
      PlusSpt_Free(m_smoothed[slot]);
      m_smoothed[slot] = nullptr;
      if (m_prefs.profile.smoothProfile) MakeResearchSmoothSpectrum(slot);
    }
  }
  for (short slot = 0; slot < 2; ++slot)
    if (m_display[slot]) PlusSpt_InitTitlesFromPrefs(m_display[slot], &m_prefs.titles);
  if (m_prefs.drawing.showDifference != old->drawing.showDifference || transforms) {
    // A difference hidden before stays hidden when it is made again; when there was none, the new
    // one is shown.
    const int16_t wasShown = m_display[2] ? m_shown[2] : 1;
    FreeClearDifferenceSpectrum();
    if (m_display[0] && m_display[1] && m_showDifference && m_prefs.drawing.showDifference) {
      MakeDifferenceSpectrum();
      m_shown[2] = m_display[2] && wasShown ? 1 : 0;
    }
  }
  if (m_pManager && m_reviewIndex) m_pManager->SetSptsPrefs(&m_prefs, m_reviewIndex);
  UpdateFont();
  Notify(SPTN_PREFS_CHANGED);
  InitScaleRanges();
  InitSizes();
  Invalidate(FALSE);
}

void CCtlSpt::OnTTEditSpectraPrefs() {
  const int16_t savedShowToolbar = m_showToolbar, savedDrag = m_clickDragMode, savedClick = m_singleClickMode,
                savedPage = m_pageMode, savedBackground = m_backgroundCorrection, savedHorz = m_horzMode,
                savedVert = m_vertMode, savedStored = m_stored;
  STRUCT_SPTS_PREFS old = m_prefs;
  STRUCT_SPTS_PREFS edit = m_prefs;
  // The sheet is opened in mode 3 for a module window, 1 in data review, and 2 otherwise.
  const short mode = m_moduleWindow ? 3 : m_windowMode == SPT_WINDOW_DATA_REVIEW ? 1 : 2;
  unsigned short local = static_cast<unsigned short>(m_stored);
  const kelt::ui::WindowWatch alive(this);
  const int16_t accepted = Dlg_EditSpectraPreferences(this, &edit, 0, m_keep, &local, mode);
  if (!alive) return;
  if (!accepted) {
    // Cancel leaves everything as it was, the preferences too; what the
    // sheet's live preview changed is shown as it was again.
    STRUCT_SPTS_PREFS previewed = m_prefs;
    m_prefs = old;
    m_stored = savedStored;
    m_showToolbar = savedShowToolbar;
    m_clickDragMode = savedDrag;
    m_singleClickMode = savedClick;
    m_pageMode = savedPage;
    m_backgroundCorrection = savedBackground;
    m_horzMode = savedHorz;
    m_vertMode = savedVert;
    SyncToolBarToTransient();
    // The comparison is made against the previewed settings, so only what the preview changed is
    // redone.
    UpdateAfterPreferenceChange(&previewed);
    return;
  }
  m_prefs = edit;
  m_stored = local ? 1 : 0;
  KeepPreferences();
  SetToolbarTransientsFromPrefs();
  SyncToolBarToTransient();
  UpdateAfterPreferenceChange(&old);
  // A mode changed on the sheet clears the user-set flag and is applied again. Any horizontal
  // value other than autoscale or learn counts as fixed.
  if (m_horzMode != savedHorz) {
    m_horzSetByUser = 0;
    const int16_t h = m_horzMode;
    SetHorzMode(h == SPT_HORZ_AUTOSCALE ? SPT_HORZ_AUTOSCALE : h == SPT_HORZ_LEARN ? SPT_HORZ_LEARN : SPT_HORZ_FIXED);
  }
  if (m_vertMode != savedVert) {
    m_vertSetByUser = 0;
    SetVertMode(m_vertMode == SPT_VERT_AUTOSCALE ? SPT_VERT_AUTOSCALE : SPT_VERT_FIXED);
  }
  // A change in background correction resets the recorded correction state.
  if (m_backgroundCorrection != savedBackground) m_bgCorrectedState = 0;
  if (m_pManager && m_reviewIndex) m_pManager->UpdateOtherSptsPrefs(&m_prefs, m_reviewIndex);
}

LRESULT CCtlSpt::OnLetUserEditSpectraPreferences(WPARAM, LPARAM) {
  OnTTEditSpectraPrefs();
  return 0;
}

void CCtlSpt::OnTTEditReportPrefs() { Dlg_EditReportPreferences(this, 0, 1); }
