// The "Edit Spectrum" dialog: a private copy of a spectrum edited pair by
// pair, shown live in a spectrum control of the dialog.
#include "spectrumctl/edit_spectrum_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "common/data_file_utils.h"
#include "common/display_helpers.h"
#include "common/library_state.h"
#include "common/preference_records.h"
#include "common/usable_numbers.h"
#include "fandor/empty_list_entries.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "spectra/library_entry_texts.h"
#include "spectra/spectrum_managers.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/spectrum_titles.h"
#include "spectrumctl/spectrum_control.h"
#include "uikit/edit_field_checks.h"
#include "win/win_crt.h"
#include "win/win_profile.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// Section and key of the stored dialog settings in the preferences ini. ReadEditSpectrumSettings
// and the dialog's settings record both use them.
constexpr const char* kSection = "EditSptHeader";
constexpr const char* kKey = "Params";
// Marks m_intensity as holding no value. The non-integer intensity check stops at 0xFFFFFFFE, so
// this value can never be typed in.
constexpr uint32_t kNoIntensity = 0xFFFFFFFFu;
// Bounds for every mass the dialog accepts: the ion, the base peak and both ends of the acquired
// range.
constexpr double kLowestMass = 10.0, kHighestMass = 8000.0;

// Builds the dialog template in memory and registers it on the library module only once; later
// calls find it and return at once.
void EnsureTemplate() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (FindDialog(module, EDIT_SPECTRUM_DIALOG)) return;
  DialogTemplate t;
  t.caption = "Edit Spectrum";
  t.cx = 360;
  t.cy = 296;
  const DWORD label = WS_VISIBLE | SS_LEFT;
  const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD list = WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
  // The control with id IDOK is labeled Cancel. A click on it, like Enter, reaches OnOK, which
  // turns the click into a cancel, so saving goes only through ESD_SAVE.
  t.items = {
      {ESD_NAME_LABEL, "Static", "&Name:", label, 0, 6, 8, 42, 8},
      {ESD_NAME, "Edit", "", edit, 0, 50, 6, 304, 12},
      {ESD_COMMENT_LABEL, "Static", "&Comment:", label, 0, 6, 24, 42, 8},
      {ESD_COMMENT, "Edit", "", edit, 0, 50, 22, 304, 12},
      {ESD_FORMULA_LABEL, "Static", "&Formula:", label, 0, 6, 40, 42, 8},
      {ESD_FORMULA, "Edit", "", edit, 0, 50, 38, 74, 12},
      {ESD_WEIGHT_LABEL, "Static", "Molecular &Weight:", label, 0, 130, 40, 74, 8},
      {ESD_WEIGHT, "Edit", "", edit, 0, 206, 38, 28, 12},
      {ESD_CAS_LABEL, "Static", "CAS N&o.:", label, 0, 242, 40, 36, 8},
      {ESD_CAS, "Edit", "", edit, 0, 280, 38, 74, 12},
      {ESD_BASE_PEAK_LABEL, "Static", "&Base Peak:", label, 0, 6, 56, 42, 8},
      {ESD_BASE_PEAK, "Edit", "", edit, 0, 50, 54, 52, 12},
      {ESD_RANGE_LABEL, "Static", "Acq &Range:", label, 0, 110, 56, 42, 8},
      {ESD_RANGE_LOW, "Edit", "", edit, 0, 154, 54, 52, 12},
      {ESD_RANGE_HIGH, "Edit", "", edit, 0, 210, 54, 52, 12},
      {ESD_SPECTRUM, "KELT_Spt", "", WS_VISIBLE | WS_BORDER, 0, 6, 72, 200, 196},
      {ESD_ORDER_ION, "Button", "&Ion", push, 0, 212, 72, 68, 12},
      {ESD_ORDER_INTENSITY, "Button", "Intensit&y", push, 0, 286, 72, 68, 12},
      {ESD_ION, "Edit", "", edit, 0, 212, 86, 68, 12},
      {ESD_INTENSITY, "Edit", "", edit, 0, 286, 86, 68, 12},
      {ESD_LIST, "ListBox", "", list, 0, 212, 100, 142, 96},
      {ESD_PEAK_COUNT, "Static", "", label, 0, 212, 198, 142, 8},
      {ESD_ADD, "Button", "&Add/Replace", push, 0, 212, 208, 68, 14},
      {ESD_DELETE, "Button", "&Delete", push, 0, 286, 208, 68, 14},
      {ESD_KEEP_TOP, "Button", "Keep To&p:", push, 0, 6, 275, 44, 14},
      {ESD_KEEP_TOP_COUNT, "Edit", "", edit, 0, 52, 276, 26, 12},
      {ESD_KEEP_ABOVE, "Button", "&Keep Above:", push, 0, 84, 275, 48, 14},
      {ESD_KEEP_ABOVE_INTENSITY, "Edit", "", edit, 0, 134, 276, 44, 12},
      {ESD_SCALE, "Button", "&Scale to:", push, 0, 184, 275, 40, 14},
      {ESD_SCALE_TO, "Edit", "", edit, 0, 226, 276, 44, 12},
      {ESD_RESET, "Button", "Rese&t", push, 0, 212, 230, 68, 14},
      {ESD_HELP, "Button", "&Help", push, 0, 286, 230, 68, 14},
      {ESD_SAVE, "Button", "Save", push, 0, 212, 254, 68, 14},
      {IDOK, "Button", "Cancel", push, 0, 286, 254, 68, 14},
  };
  AddDialog(module, EDIT_SPECTRUM_DIALOG, t);
}

// Reads at most 199 characters. It is used only on the numeric fields, whose text limits are far
// shorter.
std::string FieldText(HWND dialog, int id) {
  char text[200] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// Tells edit controls apart by class name, compared without case. OnOK selects an edit's whole
// text when Enter moves focus onto it.
bool IsEdit(HWND w) {
  char name[16] = {};
  ::GetClassNameA(w, name, sizeof name);
  return _stricmp(name, "Edit") == 0;
}

// The intensity a list line shows: truncated, kept within 32 bits.
long long ShownIntensity(double v) {
  if (!(v > -2147483648.0)) return 0;
  if (v > 4294967295.0) return 4294967295LL;
  return static_cast<long long>(std::trunc(v));
}

// Whether the text begins with a decimal number, as the field checks read it.
bool BeginsWithNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

}  // namespace

// The base constructor only names the template, which must exist in the module before DoModal
// runs; EnsureTemplate makes sure of that here.
CEditSpectrumDlg::CEditSpectrumDlg(CWnd* parent) : CDialog(EDIT_SPECTRUM_DIALOG, parent) { EnsureTemplate(); }

// TakeResult nulls m_work, so a record handed to the caller is not freed here; anything left
// unsaved is freed.
CEditSpectrumDlg::~CEditSpectrumDlg() {
  PlusSpt_Free(m_work);
  if (m_listFont) DeleteObject(m_listFont);
}

// Gives the edited record to the caller only after Save has set m_saved. The caller then owns it,
// and a second call returns null because m_work and m_saved are both cleared.
STRUCT_SPT_PLUS* CEditSpectrumDlg::TakeResult() {
  if (!m_saved) return nullptr;
  STRUCT_SPT_PLUS* out = m_work;
  m_work = nullptr;
  m_saved = false;
  return out;
}

namespace {

// Stored settings every value of which is in range.
bool SoundEditSettings(const void* stored) {
  STRUCT_EDITSPT_SETTINGS s;
  std::memcpy(&s, stored, sizeof s);
  return s.keepTop >= 1 && s.keepAbove >= 1 && s.scaleTo >= 100 && s.orderByIon <= 1;
}

void TakeEditSpectrumSettings(const STRUCT_EDITSPT_SETTINGS& s, STRUCT_EDITSPT_SETTINGS* values) {
  // A damaged record keeps the starting values of what it got wrong.
  if (s.keepTop >= 1) values->keepTop = s.keepTop;
  if (s.keepAbove >= 1) values->keepAbove = s.keepAbove;
  if (s.scaleTo >= 100) values->scaleTo = s.scaleTo;
  if (s.orderByIon <= 1) values->orderByIon = s.orderByIon;
}

}  // namespace

// Reads the stored settings without a dialog. It returns false, leaving values untouched, unless
// the record was read; after a read, only fields that pass the same bounds overwrite values.
bool ReadEditSpectrumSettings(STRUCT_EDITSPT_SETTINGS* values) {
  STRUCT_EDITSPT_SETTINGS s{};
  const std::string ini = kelt::prefs::PreferencesIniPath();
  if (kelt::settings::ReadStoredRecord(ini.c_str(), kSection, kKey, &s, sizeof s) != kelt::settings::ReadOutcome::Read)
    return false;
  TakeEditSpectrumSettings(s, values);
  return true;
}

STRUCT_EDITSPT_SETTINGS CEditSpectrumDlg::Settings() const {
  STRUCT_EDITSPT_SETTINGS s{};
  s.scaleTo = m_scaleTo;
  s.keepAbove = m_keepAbove;
  s.keepTop = m_keepTop;
  s.orderByIon = m_orderByIon;
  return s;
}

// Registers where the settings live and which four fields they hold, then loads them over the
// member defaults.
void CEditSpectrumDlg::ReadSettings() {
  using R = STRUCT_EDITSPT_SETTINGS;
  m_settingsRecord.Name(kelt::prefs::PreferencesIniPath(), kSection, kKey, sizeof(R), SoundEditSettings);
  m_settingsRecord.SetFields({{offsetof(R, scaleTo), sizeof(R::scaleTo)},
                              {offsetof(R, keepAbove), sizeof(R::keepAbove)},
                              {offsetof(R, keepTop), sizeof(R::keepTop)},
                              {offsetof(R, orderByIon), sizeof(R::orderByIon)}});
  STRUCT_EDITSPT_SETTINGS stored = Settings();
  // The read overwrites stored, while s keeps the current members, so a field that fails its bound
  // stays at its current value.
  STRUCT_EDITSPT_SETTINGS s = Settings();
  if (m_settingsRecord.Read(&stored) == kelt::settings::ReadOutcome::Read) {
    TakeEditSpectrumSettings(stored, &s);
    m_keepTop = s.keepTop;
    m_keepAbove = s.keepAbove;
    m_scaleTo = s.scaleTo;
    m_orderByIon = s.orderByIon;
  }
  // What the dialog starts from: what differs from it at the close is the
  // user's, and only that goes onto the stored settings.
  const STRUCT_EDITSPT_SETTINGS start = Settings();
  m_settingsRecord.Hold(&start);
}

// Called once, from WindowProc on WM_DESTROY, with the values the dialog ends with.
void CEditSpectrumDlg::WriteSettings() {
  const STRUCT_EDITSPT_SETTINGS s = Settings();
  m_settingsRecord.Write(&s);
}

BOOL CEditSpectrumDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Settings must load before the keep and scale fields below are filled, since those fields show
  // the loaded members.
  ReadSettings();
  m_spectrumWnd = ::GetDlgItem(m_hWnd, ESD_SPECTRUM);
  // With an override from Dlg_EditSpectrumEx, its ESD_OVERRIDE_SIZE bytes replace the titles part
  // of the control's local preferences, but only when the control hands those preferences over.
  if (m_overrideFlag && m_spectrumWnd) {
    STRUCT_CCSPT_LOCAL_PREFS prefs{};
    if (::SendMessageA(m_spectrumWnd, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&prefs))) {
      std::memcpy(&prefs.prefs.titles, m_override, ESD_OVERRIDE_SIZE);
      ::SendMessageA(m_spectrumWnd, SPTM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&prefs));
    }
  }
  m_listFont = KELT_CreateGlobalFont();
  if (m_listFont) SendDlgItemMessage(ESD_LIST, WM_SETFONT, reinterpret_cast<WPARAM>(m_listFont), 0);
  // Name 299, comment 149 and formula 40 match the lengths OnKillField passes to TakeEditText for
  // those fields.
  const struct {
    int id, limit;
  } limits[] = {{ESD_NAME, 299},      {ESD_COMMENT, 149},    {ESD_FORMULA, 40},
                {ESD_WEIGHT, 4},      {ESD_CAS, 12},         {ESD_BASE_PEAK, 10},
                {ESD_RANGE_LOW, 10},  {ESD_RANGE_HIGH, 10},  {ESD_KEEP_TOP_COUNT, 4},
                {ESD_KEEP_ABOVE_INTENSITY, 9}, {ESD_SCALE_TO, 9}};
  for (const auto& l : limits) SendDlgItemMessage(l.id, EM_LIMITTEXT, l.limit, 0);
  char text[32];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(m_keepTop));
  SetDlgItemText(ESD_KEEP_TOP_COUNT, text);
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(m_keepAbove));
  SetDlgItemText(ESD_KEEP_ABOVE_INTENSITY, text);
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(m_scaleTo));
  SetDlgItemText(ESD_SCALE_TO, text);
  // Without a record to edit, the dialog ends with 0, which RunEditSpectrum turns into a null
  // result.
  if (!StartFromSource()) {
    EndDialog(0);
    return TRUE;
  }
  PositionDialog(m_hWnd, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
  return TRUE;
}

// Also serves as the Reset handler. It drops any edits by freeing m_work and copying m_source
// again or, with no source, by making an empty list record.
bool CEditSpectrumDlg::StartFromSource() {
  if (m_spectrumWnd) ::SendMessageA(m_spectrumWnd, SPTM_NODATA, 0, 0);
  PlusSpt_Free(m_work);
  m_work = nullptr;
  if (m_source) {
    m_work = PlusSpt_Copy(m_source);
  } else {
    auto* record = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
    STRUCT_LIST_SPT* list = NewListSpectrum(2);
    if (record && list) {
      PlusSpt_InitListSpt(record, list);
      m_work = record;
    } else {
      // On a partial failure both blocks are released and m_work stays null, so the function
      // returns false.
      FreeBlock(record);
      FreeBlock(list);
    }
  }
  if (!m_work) return false;
  const int decimals = KELT_GetMassDecimalsAndFormat(m_work, m_massFormat);
  // The list's mass format is five characters wider than the decimals: 2 decimals give "%7.2f".
  std::snprintf(m_listMassFormat, sizeof m_listMassFormat, "%%%d.%df", decimals + 5, decimals);
  FillList(0);
  ShowSpectrum(true);
  FillFields();
  return true;
}

bool CEditSpectrumDlg::IntegerPairs() const { return kelt::spectra::LayoutOf(m_work) == kelt::spectra::PairLayout::Integer; }

void CEditSpectrumDlg::SetPeakCount() {
  char text[40];
  std::snprintf(text, sizeof text, "Peak Count:  %d", m_work ? PlusSpt_GetPairCount(m_work) : 0);
  SetDlgItemText(ESD_PEAK_COUNT, text);
}

// clearFirst sends NODATA before the new data. Callers pass true when the record is new or the
// mass span may have grown.
void CEditSpectrumDlg::ShowSpectrum(bool clearFirst) {
  if (!m_work) return;
  if (m_spectrumWnd && clearFirst) ::SendMessageA(m_spectrumWnd, SPTM_NODATA, 0, 0);
  // A new serial number: the control takes the record as a new spectrum.
  m_work->serialNumber = PlusSpt_GetNextSerialId();
  if (m_spectrumWnd) {
    // Only slot A of the message is filled, and a record without pairs goes as NODATA, never as
    // data.
    if (PlusSpt_GetPairCount(m_work) > 0) {
      STRUCT_CCSPT_SPT_PLUS_DATA data{};
      data.presentA = 1;
      data.sptA = m_work;
      ::SendMessageA(m_spectrumWnd, SPTM_SPTPLUSDATA, 0, reinterpret_cast<LPARAM>(&data));
    } else {
      ::SendMessageA(m_spectrumWnd, SPTM_NODATA, 0, 0);
    }
  }
  SetPeakCount();
}

// m_lineToPair maps each list line to a pair index: the identity in ion order, and in intensity
// order a stable sort by falling intensity, so intensities 5, 9, 5 give lines for pairs 1, 0, 2.
void CEditSpectrumDlg::FillList(int selection) {
  SetPeakCount();
  SendDlgItemMessage(ESD_LIST, LB_RESETCONTENT, 0, 0);
  const int n = m_work ? PlusSpt_GetPairCount(m_work) : 0;
  std::vector<double> masses(static_cast<size_t>(n)), intensities(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) PlusSpt_GetPairValues(m_work, uint32_t(i), &masses[i], nullptr, &intensities[i]);
  m_lineToPair.resize(static_cast<size_t>(n));
  std::iota(m_lineToPair.begin(), m_lineToPair.end(), 0);
  // Intensity order: tallest first, equal intensities in mass order.
  if (!m_orderByIon)
    std::stable_sort(m_lineToPair.begin(), m_lineToPair.end(),
                     [&](int a, int b) { return intensities[a] > intensities[b]; });
  const kelt::spectra::PairLayout layout = kelt::spectra::LayoutOf(m_work);
  for (int line = 0; line < n; ++line) {
    const int i = m_lineToPair[line];
    char mass[48], text[128];
    std::snprintf(mass, sizeof mass, m_listMassFormat, masses[i]);
    // Integer-layout masses show as whole numbers cast to long; other layouts use the list mass
    // format built in StartFromSource.
    if (layout == kelt::spectra::PairLayout::Integer)
      std::snprintf(text, sizeof text, "%3d. %5ld  %9lld", line + 1, static_cast<long>(masses[i]),
                    ShownIntensity(intensities[i]));
    else
      std::snprintf(text, sizeof text, "%3d. %s  %9lld", line + 1, mass, ShownIntensity(intensities[i]));
    SendDlgItemMessage(ESD_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  if (n == 0) selection = -1;
  else if (selection >= n) selection = n - 1;
  else if (selection < 0) selection = 0;
  if (CWnd* del = GetDlgItem(ESD_DELETE)) del->EnableWindow(n > 0 ? TRUE : FALSE);
  SendDlgItemMessage(ESD_LIST, LB_SETCURSEL, selection, 0);
  // Two asterisks mark the active order on its button.
  SetDlgItemText(ESD_ORDER_ION, m_orderByIon ? "** &Ion" : "&Ion");
  SetDlgItemText(ESD_ORDER_INTENSITY, m_orderByIon ? "Intensit&y" : "** Intensit&y");
  // The ion and intensity fields then follow the selected line.
  ShowSelectedPair();
}

// Reads the pair behind the selected line through m_lineToPair. With no selection or a failed
// read, it clears both fields and sets the sentinels, which disables Add.
void CEditSpectrumDlg::ShowSelectedPair() {
  const LRESULT line = SendDlgItemMessage(ESD_LIST, LB_GETCURSEL, 0, 0);
  double mass = 0, intensity = 0;
  if (m_work && line >= 0 && line < static_cast<LRESULT>(m_lineToPair.size()) &&
      PlusSpt_GetPairValues(m_work, uint32_t(m_lineToPair[size_t(line)]), &mass, nullptr, &intensity)) {
    char text[64];
    std::snprintf(text, sizeof text, m_massFormat, mass);
    SetDlgItemText(ESD_ION, text);
    const long long shown = ShownIntensity(intensity);
    std::snprintf(text, sizeof text, "%lld", shown);
    SetDlgItemText(ESD_INTENSITY, text);
    m_ion = mass;
    // A negative shown intensity is stored as 0, which keeps m_intensity off the sentinel.
    m_intensity = shown < 0 ? 0 : static_cast<uint32_t>(shown);
  } else {
    SetDlgItemText(ESD_ION, "");
    SetDlgItemText(ESD_INTENSITY, "");
    m_ion = -1.0;
    m_intensity = kNoIntensity;
  }
  UpdateAddButton(m_ion != -1.0, m_intensity != kNoIntensity);
}

// Puts back the last accepted ion and intensity after text with no number in it was refused.
void CEditSpectrumDlg::ShowPairFields() {
  char text[64] = {};
  if (m_ion != -1.0) std::snprintf(text, sizeof text, m_massFormat, m_ion);
  SetDlgItemText(ESD_ION, text);
  text[0] = 0;
  if (m_intensity != kNoIntensity) std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(m_intensity));
  SetDlgItemText(ESD_INTENSITY, text);
}

void CEditSpectrumDlg::UpdateAddButton(bool ionKnown, bool intensityKnown) {
  if (CWnd* add = GetDlgItem(ESD_ADD)) add->EnableWindow(ionKnown && intensityKnown ? TRUE : FALSE);
}

// Requires a non-null m_work. The range counts as known only when both ends are nonzero and
// finite.
bool CEditSpectrumDlg::KnownRange() const {
  const double lo = m_work->lowMass, hi = m_work->highMass;
  return lo != 0 && hi != 0 && std::isfinite(lo) && std::isfinite(hi);
}

// A zero CAS number, weight or base peak shows an empty field, not 0.
void CEditSpectrumDlg::FillFields() {
  if (!m_work) return;
  SetDlgItemText(ESD_NAME, m_work->name);
  SetDlgItemText(ESD_COMMENT, m_work->comment);
  SetDlgItemText(ESD_FORMULA, m_work->formula);
  char text[64] = {};
  if (m_work->casNumber) FormatCASNumber(m_work->casNumber, text);
  SetDlgItemText(ESD_CAS, text);
  text[0] = 0;
  if (m_work->molecularWeight) std::snprintf(text, sizeof text, "%d", static_cast<int>(m_work->molecularWeight));
  SetDlgItemText(ESD_WEIGHT, text);
  auto mass = [&](int id, double v, bool set) {
    char t[64] = {};
    if (set && std::isfinite(v)) std::snprintf(t, sizeof t, m_massFormat, v);
    SetDlgItemText(id, t);
  };
  mass(ESD_BASE_PEAK, m_work->basePeakMass, m_work->basePeakMass != 0);
  // The acquired range as the information list shows it: both ends known.
  const bool range = m_work->useMassRange != 0 || KnownRange();
  mass(ESD_RANGE_LOW, m_work->lowMass, range);
  mass(ESD_RANGE_HIGH, m_work->highMass, range);
}

// Records without fixed titles are left alone and count as success. During editing, titles are
// only updated; on save they are rebuilt, and a false return stops Save from closing.
bool CEditSpectrumDlg::RebuildTitles(bool onSave) {
  if (!m_work || !kelt::spectra::FixedTitles(m_work)) return true;
  if (!onSave) {
    PlusSpt_UpdateRightTitles(m_work);
    return true;
  }
  // Titles whose scan function could not be read are not saved with the
  // spectrum: what it held stays, and the save fails.
  struct Texts {
    char main[SPT_TITLE_SIZE], name[SPT_TITLE_SIZE], file[SPT_TITLE_SIZE], info[SPT_TITLE_SIZE];
    char comment[SPT_TEXT_COMMENT_SIZE];
  } kept;
  // With back false this copies the record's texts into kept, and with back true it copies them
  // back, so a failed rebuild leaves the texts as they were before it.
  const auto swapTexts = [&](bool back) {
    const auto move = [back](char* stored, char* copy, size_t size) {
      std::memcpy(back ? stored : copy, back ? copy : stored, size);
    };
    move(m_work->mainTitle, kept.main, sizeof kept.main);
    move(m_work->nameTitle, kept.name, sizeof kept.name);
    move(m_work->fileTitle, kept.file, sizeof kept.file);
    move(m_work->infoTitle, kept.info, sizeof kept.info);
    move(m_work->comment, kept.comment, sizeof kept.comment);
  };
  swapTexts(false);
  if (PlusSpt_InitRightTitlesEx(m_work) >= 0) return true;
  swapTexts(true);
  return false;
}

// Checks the stored base peak against the pairs, keeping only those within the acquired range when
// one is in use. A base peak that matches no pair is replaced by the tallest pair, with a notice.
// A matching one takes that pair's intensity, and when asking is set the tallest pair is offered
// if its mass differs.
void CEditSpectrumDlg::CheckBasePeak(bool asking) {
  if (!m_work) return;
  const int n = PlusSpt_GetPairCount(m_work);
  const bool integer = IntegerPairs();
  // Without an acquired range every pair counts.
  const bool ranged = m_work->useMassRange != 0;
  const double lo = m_work->lowMass, hi = m_work->highMass;
  const int decimals = KELT_GetMassDecimalsAndFormat(m_work, nullptr);
  // The base peak is typed in the mass format: a pair shown with the same
  // text is the pair meant.
  const double tolerance = 0.5 * std::pow(10.0, -decimals);
  // Integer layout compares whole masses, so a stored 57.8 looks for the pair at 57.
  const double wanted = integer ? std::trunc(m_work->basePeakMass) : m_work->basePeakMass;
  int atBase = -1, tallest = -1;
  double tallestIntensity = 0;
  for (int i = 0; i < n; ++i) {
    double m = 0, v = 0;
    PlusSpt_GetPairValues(m_work, uint32_t(i), &m, nullptr, &v);
    if (ranged && !kelt::numbers::WithinLimits(m, lo, hi)) continue;
    if (atBase < 0 && (integer ? m == wanted : std::fabs(m - wanted) < tolerance)) atBase = i;
    // The first pair with the highest intensity wins; later pairs of equal intensity do not
    // replace it.
    if (tallest < 0 || v > tallestIntensity) {
      tallest = i;
      tallestIntensity = v;
    }
  }
  // Taking a pair fixes the base peak on it and, when the titles are fixed, rebuilds the file
  // title.
  auto take = [&](int i) {
    double m = 0, v = 0;
    PlusSpt_GetPairValues(m_work, uint32_t(i), &m, nullptr, &v);
    m_work->basePeakMass = m;
    m_work->basePeakIntensity = v;
    m_work->basePeakFixed = 1;
    if (kelt::spectra::FixedTitles(m_work)) PlusSpt_InitFileTitle(m_work);
  };
  // When no pair counts, nothing changes and only the field below is refreshed.
  if (tallest >= 0) {
    char caption[80] = {};
    GetWindowText(caption, sizeof caption);
    double tallestMass = 0;
    PlusSpt_GetPairValues(m_work, uint32_t(tallest), &tallestMass, nullptr, nullptr);
    char stored[48], best[48], message[160];
    std::snprintf(stored, sizeof stored, m_massFormat, m_work->basePeakMass);
    std::snprintf(best, sizeof best, m_massFormat, tallestMass);
    if (atBase < 0) {
      std::snprintf(message, sizeof message, "The base peak %s is invalid.  Using %s.", stored, best);
      ::MessageBoxA(m_hWnd, message, caption, MB_OK | MB_ICONINFORMATION);
      take(tallest);
    } else {
      double baseMass = 0, baseIntensity = 0;
      PlusSpt_GetPairValues(m_work, uint32_t(atBase), &baseMass, nullptr, &baseIntensity);
      m_work->basePeakIntensity = baseIntensity;
      if (asking && tallest != atBase && tallestMass != baseMass) {
        std::snprintf(message, sizeof message, "Use %s as base peak?", best);
        if (::MessageBoxA(m_hWnd, message, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) take(tallest);
      }
    }
  }
  char text[64] = {};
  if (m_work->basePeakMass != 0 && std::isfinite(m_work->basePeakMass))
    std::snprintf(text, sizeof text, m_massFormat, m_work->basePeakMass);
  SetDlgItemText(ESD_BASE_PEAK, text);
}

// Shared tail of the pair edits: it settles the base peak first, then the titles and the top
// weighted masses, and redraws without clearing.
void CEditSpectrumDlg::AfterPairEdit(bool askBasePeak) {
  CheckBasePeak(askBasePeak);
  RebuildTitles(false);
  PlusSpt_SetTopWeightedMasses(m_work);
  ShowSpectrum(false);
}

// Does nothing unless both an ion and an intensity are held. The first and last masses are read
// before the add, so the display is cleared only when the new ion lies outside the old span or the
// spectrum was empty.
void CEditSpectrumDlg::AddOrReplace() {
  if (!m_work || m_ion == -1.0 || m_intensity == kNoIntensity) return;
  const int n = PlusSpt_GetPairCount(m_work);
  double first = 0, last = 0;
  if (n > 0) {
    PlusSpt_GetPairValues(m_work, 0, &first, nullptr, nullptr);
    PlusSpt_GetPairValues(m_work, uint32_t(n - 1), &last, nullptr, nullptr);
  }
  // Integer layout stores whole ions, so 57.8 becomes 57.
  const double ion = IntegerPairs() ? std::trunc(m_ion) : m_ion;
  if (!PlusSpt_AddMassInt(m_work, ion, m_intensity)) {
    char caption[80] = {};
    GetWindowText(caption, sizeof caption);
    ::MessageBoxA(m_hWnd, "The pair could not be added: the spectrum has no room for more pairs.", caption,
                  MB_OK | MB_ICONINFORMATION);
    return;
  }
  CheckBasePeak(true);
  PlusSpt_SetTopWeightedMasses(m_work);
  ShowSpectrum(n == 0 || ion < first || ion > last);
  // The list shows the pair just added or replaced.
  int line = 0;
  const int count = PlusSpt_GetPairCount(m_work);
  FillList(0);
  for (int l = 0; l < count && l < static_cast<int>(m_lineToPair.size()); ++l) {
    double m = 0;
    PlusSpt_GetPairValues(m_work, uint32_t(m_lineToPair[size_t(l)]), &m, nullptr, nullptr);
    if (m == ion) {
      line = l;
      break;
    }
  }
  if (line) {
    SendDlgItemMessage(ESD_LIST, LB_SETCURSEL, line, 0);
    ShowSelectedPair();
  }
}

void CEditSpectrumDlg::DeleteSelected() {
  const LRESULT line = SendDlgItemMessage(ESD_LIST, LB_GETCURSEL, 0, 0);
  if (!m_work || line < 0 || line >= static_cast<LRESULT>(m_lineToPair.size())) return;
  if (!PlusSpt_DeleteMassInt(m_work, uint32_t(m_lineToPair[size_t(line)]))) return;
  AfterPairEdit(false);
  FillList(static_cast<int>(line));
}

// Does nothing unless there are more pairs than m_keepTop. The second sort runs before anything
// reads the pairs again, and AfterPairEdit(true) lets CheckBasePeak offer a new base peak.
void CEditSpectrumDlg::KeepTop() {
  if (!m_work || PlusSpt_GetPairCount(m_work) <= static_cast<int64_t>(m_keepTop)) return;
  PlusSpt_SortPairs(m_work, 1);
  PlusSpt_SetPairCount(m_work, static_cast<int32_t>(m_keepTop));
  PlusSpt_SortPairs(m_work, 2);
  m_work->pairsEdited = 1;
  AfterPairEdit(true);
  FillList(0);
}

// Intensities are compared with the fraction dropped, so with a bound of 100 a pair at 99.9 goes.
// Deleting from the last index down keeps the indices of the pairs still to be checked valid.
void CEditSpectrumDlg::KeepAbove() {
  if (!m_work) return;
  const int n = PlusSpt_GetPairCount(m_work);
  auto kept = [&](int i) {
    double v = 0;
    PlusSpt_GetPairValues(m_work, uint32_t(i), nullptr, nullptr, &v);
    return std::trunc(v) >= static_cast<double>(m_keepAbove);
  };
  int keep = 0;
  for (int i = 0; i < n; ++i) keep += kept(i) ? 1 : 0;
  // When every pair stays, nothing is marked or redrawn and no base-peak question is asked.
  if (keep == n) return;
  for (int i = n - 1; i >= 0; --i)
    if (!kept(i)) PlusSpt_DeleteMassInt(m_work, uint32_t(i));
  AfterPairEdit(true);
  FillList(0);
}

// Scales by m_scaleTo, then refreshes the titles, the weighted masses, the display, the list and
// the header fields.
void CEditSpectrumDlg::Scale() {
  if (!m_work) return;
  PlusSpt_ScaleMassInt(m_work, m_scaleTo);
  RebuildTitles(false);
  PlusSpt_SetTopWeightedMasses(m_work);
  ShowSpectrum(false);
  FillList(0);
  FillFields();
}

// Commits one field when it loses focus, checking its text against that field's bounds. Each
// branch returns before touching the record when its check fails.
void CEditSpectrumDlg::OnKillField(int id) {
  if (!m_work) return;
  // A mass field left empty keeps what is stored without a question.
  auto emptyField = [&](int field) { return FieldText(m_hWnd, field).find_first_not_of(" \t") == std::string::npos; };
  // A mass field still showing the stored mass, as the mass format rounds
  // it, keeps that mass: passing through must not round what is stored.
  auto showsStored = [&](int field, double stored) {
    char shown[64] = {};
    std::snprintf(shown, sizeof shown, m_massFormat, stored);
    return std::isfinite(stored) && FieldText(m_hWnd, field) == shown;
  };
  switch (id) {
    case ESD_NAME:
    case ESD_COMMENT:
    case ESD_FORMULA: {
      // Name, comment and formula share one path, with the buffer, the length and the buffer size
      // picked by id.
      char* buffer = id == ESD_NAME ? m_work->name : id == ESD_COMMENT ? m_work->comment : m_work->formula;
      const uint16_t length = id == ESD_NAME ? 299 : id == ESD_COMMENT ? 149 : 40;
      const size_t room = id == ESD_NAME      ? sizeof m_work->name
                          : id == ESD_COMMENT ? sizeof m_work->comment
                                              : sizeof m_work->formula;
      if (!kelt::ui::TakeEditText(this, static_cast<uint16_t>(id), length, buffer, room)) return;
      m_work->editFieldsEdited = 1;
      // Titles are rebuilt after name and formula edits, but not after a comment edit.
      if (id != ESD_COMMENT) RebuildTitles(false);
      ShowSpectrum(false);
      return;
    }
    case ESD_CAS: {
      const uint32_t stored = m_work->casNumber;
      // The stored CAS number is capped to the field's range before the check. A zero left as zero
      // is no edit and marks nothing.
      int32_t cas = static_cast<int32_t>(std::min<uint32_t>(stored, 999999999u));
      const int32_t before = cas;
      if (!HandleKillEditCASNo(this, ESD_CAS, "CAS Number", 0, 999999999, &cas) || (before == 0 && cas == 0))
        return;
      m_work->casNumber = static_cast<uint32_t>(cas);
      m_work->editFieldsEdited = 1;
      RebuildTitles(false);
      ShowSpectrum(false);
      return;
    }
    case ESD_WEIGHT: {
      if (emptyField(id)) return;
      const uint16_t stored = m_work->molecularWeight;
      // A weight of 0 passes the check but is then dropped, so the stored weight stays; an empty
      // field was already skipped above.
      int16_t weight = static_cast<int16_t>(std::min<uint16_t>(stored, 8000));
      if (!HandleKillEditShort(this, ESD_WEIGHT, "Molecular Weight", 0, 8000, &weight)) return;
      if (weight < 1) return;
      m_work->molecularWeight = static_cast<uint16_t>(weight);
      m_work->editFieldsEdited = 1;
      RebuildTitles(false);
      ShowSpectrum(false);
      return;
    }
    case ESD_BASE_PEAK: {
      // Leaving the field as shown keeps a stored 57.004 that the format displays as 57.00.
      if (emptyField(id) || (m_work->basePeakMass != 0 && showsStored(id, m_work->basePeakMass))) return;
      double mass = m_work->basePeakMass;
      if (!HandleKillEditDouble(this, ESD_BASE_PEAK, "Base Peak", m_massFormat, kLowestMass, kHighestMass, &mass))
        return;
      m_work->basePeakMass = mass;
      m_work->basePeakFixed = 1;
      // CheckBasePeak without asking still replaces a typed mass that matches no pair with the
      // tallest pair.
      CheckBasePeak(false);
      RebuildTitles(false);
      ShowSpectrum(false);
      return;
    }
    case ESD_RANGE_LOW:
    case ESD_RANGE_HIGH: {
      if (emptyField(id)) return;
      const bool low = id == ESD_RANGE_LOW;
      // An unchanged field keeps the stored end, but only when a range is in use or known.
      if ((m_work->useMassRange || KnownRange()) && showsStored(id, low ? m_work->lowMass : m_work->highMass)) return;
      // An unset range starts from the one acquired, else from the masses
      // the spectrum holds.
      if (!m_work->useMassRange && !KnownRange()) {
        const int n = PlusSpt_GetPairCount(m_work);
        double first = kLowestMass, last = kHighestMass;
        if (n > 0) {
          PlusSpt_GetPairValues(m_work, 0, &first, nullptr, nullptr);
          PlusSpt_GetPairValues(m_work, uint32_t(n - 1), &last, nullptr, nullptr);
        }
        m_work->lowMass = first;
        m_work->highMass = last;
      }
      double value = low ? m_work->lowMass : m_work->highMass;
      if (!HandleKillEditDouble(this, static_cast<uint16_t>(id), low ? "Acquired Low Ion" : "Acquired High Ion",
                                m_massFormat, kLowestMass, kHighestMass, &value))
        return;
      (low ? m_work->lowMass : m_work->highMass) = value;
      m_work->useMassRange = 1;
      m_work->editFieldsEdited = 1;
      // A low end typed above the high end makes them swap: low 500 against high 300 stores 300 to
      // 500.
      if (m_work->lowMass > m_work->highMass) {
        const double high = m_work->lowMass;
        m_work->lowMass = m_work->highMass;
        m_work->highMass = high;
      }
      FillFields();
      // The new range may leave the base peak outside it, so the base peak is checked again, this
      // time with the question.
      CheckBasePeak(true);
      RebuildTitles(false);
      ShowSpectrum(false);
      return;
    }
    case ESD_ION:
    case ESD_INTENSITY: {
      const bool ion = id == ESD_ION;
      // An emptied field clears the held value. Text with no leading number is refused with a
      // message, and both fields are restored.
      if (emptyField(id)) {
        if (ion) m_ion = -1.0;
        else m_intensity = kNoIntensity;
      } else if (!BeginsWithNumber(FieldText(m_hWnd, id))) {
        // Nothing to keep in its place: say why the text goes.
        char caption[80] = {};
        GetWindowText(caption, sizeof caption);
        const bool integer = IntegerPairs();
        char message[160];
        if (ion)
          std::snprintf(message, sizeof message, "Ion must be a number from 10 to 8000.");
        else
          std::snprintf(message, sizeof message, "Intensity must be a whole number from %s.",
                        integer ? "1 to 999999999" : "0 to 4294967294");
        ::MessageBoxA(m_hWnd, message, caption, MB_OK | MB_ICONINFORMATION);
        ShowPairFields();
      } else if (ion) {
        HandleKillEditDouble(this, ESD_ION, "Ion", m_massFormat, kLowestMass, kHighestMass, &m_ion);
      } else if (IntegerPairs()) {
        int32_t v = m_intensity == kNoIntensity ? -1 : static_cast<int32_t>(std::min<uint32_t>(m_intensity, 999999999u));
        HandleKillEditLong(this, ESD_INTENSITY, "Intensity", 1, 999999999, &v);
        m_intensity = v < 1 ? kNoIntensity : static_cast<uint32_t>(v);
      } else {
        HandleKillEditDWORD(this, ESD_INTENSITY, "Intensity", 0, 0xFFFFFFFEu, &m_intensity);
      }
      // A value refused with nothing stored leaves the field empty.
      if (ion && m_ion == -1.0) SetDlgItemText(ESD_ION, "");
      if (!ion && m_intensity == kNoIntensity) SetDlgItemText(ESD_INTENSITY, "");
      UpdateAddButton(m_ion != -1.0, m_intensity != kNoIntensity);
      // Deselects the list, since the fields no longer show a listed pair.
      SendDlgItemMessage(ESD_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      return;
    }
    case ESD_KEEP_TOP_COUNT: {
      // The count check allows 1 up to the pair count, or just 1 on an empty spectrum, and the
      // stored value never drops below 1.
      const int n = std::max(1, PlusSpt_GetPairCount(m_work));
      int32_t v = static_cast<int32_t>(std::min<uint32_t>(m_keepTop, 0x7FFFFFFFu));
      HandleKillEditLong(this, ESD_KEEP_TOP_COUNT, "Number of Ions", 1, n, &v);
      m_keepTop = static_cast<uint32_t>(std::max(v, 1));
      return;
    }
    case ESD_KEEP_ABOVE_INTENSITY:
      // These bounds match SoundEditSettings, so the settings written at the close read back as
      // sound.
      HandleKillEditDWORD(this, ESD_KEEP_ABOVE_INTENSITY, "Lowest Intensity", 1, 0xFFFFFFFFu, &m_keepAbove);
      return;
    case ESD_SCALE_TO:
      HandleKillEditDWORD(this, ESD_SCALE_TO, "Scale Factor", 100, 0xFFFFFFFFu, &m_scaleTo);
      return;
    default: return;
  }
}

// Routes notices by control id: edits commit on EN_KILLFOCUS, buttons act on BN_CLICKED, and ids
// not listed go to the base handler.
BOOL CEditSpectrumDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case ESD_SPECTRUM: return TRUE;  // the control's own notices
    case ESD_ION:
      // Add follows the ion text as it is typed, together with the held intensity; the intensity
      // case below checks its own text the same way.
      if (code == EN_CHANGE)
        UpdateAddButton(HandleChangeEditDouble(this, ESD_ION, kLowestMass, kHighestMass) != 0,
                        m_intensity != kNoIntensity);
      else if (code == EN_KILLFOCUS)
        OnKillField(id);
      return TRUE;
    case ESD_INTENSITY:
      if (code == EN_CHANGE) {
        const bool ok = IntegerPairs() ? HandleChangeEditLong(this, ESD_INTENSITY, 1, 999999999) != 0
                                       : HandleChangeEditDWORD(this, ESD_INTENSITY, 0, 0xFFFFFFFEu) != 0;
        UpdateAddButton(m_ion != -1.0, ok);
      } else if (code == EN_KILLFOCUS) {
        OnKillField(id);
      }
      return TRUE;
    case ESD_NAME: case ESD_COMMENT: case ESD_FORMULA: case ESD_CAS: case ESD_WEIGHT: case ESD_BASE_PEAK:
    case ESD_RANGE_LOW: case ESD_RANGE_HIGH: case ESD_KEEP_TOP_COUNT: case ESD_KEEP_ABOVE_INTENSITY:
    case ESD_SCALE_TO:
      if (code == EN_KILLFOCUS) OnKillField(id);
      return TRUE;
    case ESD_LIST:
      if (code == LBN_SELCHANGE) ShowSelectedPair();
      return TRUE;
    case ESD_ORDER_ION:
    case ESD_ORDER_INTENSITY:
      if (code != BN_CLICKED) return TRUE;
      m_orderByIon = id == ESD_ORDER_ION ? 1 : 0;
      FillList(0);
      return TRUE;
    case ESD_ADD: if (code == BN_CLICKED) AddOrReplace(); return TRUE;
    case ESD_DELETE: if (code == BN_CLICKED) DeleteSelected(); return TRUE;
    case ESD_KEEP_TOP: if (code == BN_CLICKED) KeepTop(); return TRUE;
    case ESD_KEEP_ABOVE: if (code == BN_CLICKED) KeepAbove(); return TRUE;
    case ESD_SCALE: if (code == BN_CLICKED) Scale(); return TRUE;
    case ESD_RESET:
      // Reset starts again from the source, and failing to make a record ends the dialog with 0.
      if (code == BN_CLICKED && !StartFromSource()) EndDialog(0);
      return TRUE;
    case ESD_SAVE:
      if (code != BN_CLICKED || !m_work) return TRUE;
      // Save closes only when the titles rebuild; m_saved then lets TakeResult hand over the
      // record.
      if (!RebuildTitles(true)) {
        char caption[80] = {};
        GetWindowText(caption, sizeof caption);
        ::MessageBoxA(m_hWnd, "The spectrum's scan function could not be read.", caption, MB_OK | MB_ICONINFORMATION);
        return TRUE;
      }
      m_saved = true;
      EndDialog(IDOK);
      return TRUE;
    case ESD_HELP:
      KELT_ShowHelpTopic(114, 1);
      return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
  }
}

// Enter arrives here. When focus is on the IDOK button, labeled Cancel, it cancels; otherwise
// focus moves to the next tab item, and an edit there gets its text selected.
void CEditSpectrumDlg::OnOK() {
  HWND focus = ::GetFocus();
  HWND button = ::GetDlgItem(m_hWnd, IDOK);
  if (focus && focus == button) {
    OnCancel();
    return;
  }
  HWND next = ::GetNextDlgTabItem(m_hWnd, focus, FALSE);
  if (!next) return;
  ::SetFocus(next);
  if (IsEdit(next)) ::SendMessageA(next, EM_SETSEL, 0, -1);
}

void CEditSpectrumDlg::OnCancel() {
  // Escape during a drag in the spectrum only ends the drag.
  if (m_spectrumWnd && ::IsWindow(m_spectrumWnd) && ::SendMessageA(m_spectrumWnd, SPTM_ESCAPETRACKING, 0, 0) == 1)
    return;
  // m_saved is cleared so that TakeResult returns null after a cancel.
  m_saved = false;
  EndDialog(IDCANCEL);
}

// m_closed makes the write happen only once. Running on WM_DESTROY covers every way the dialog
// closes, including a failed start, which comes after ReadSettings.
LRESULT CEditSpectrumDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY && !m_closed) {
    m_closed = true;
    WriteSettings();
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

namespace {

// m_source and the override are set before DoModal because OnInitDialog reads them. Deleting the
// dialog frees the record unless TakeResult took it.
STRUCT_SPT_PLUS* RunEditSpectrum(const STRUCT_SPT_PLUS* spectrum, const void* prefsBlock) {
  auto* dlg = new (std::nothrow) CEditSpectrumDlg(nullptr);
  if (!dlg) return nullptr;
  dlg->m_source = spectrum;
  if (prefsBlock) {
    dlg->m_overrideFlag = 1;
    std::memcpy(dlg->m_override, prefsBlock, ESD_OVERRIDE_SIZE);
  }
  STRUCT_SPT_PLUS* result = dlg->DoModal() == IDOK ? dlg->TakeResult() : nullptr;
  delete dlg;
  return result;
}

}  // namespace

// Any exception from the dialog becomes a null return here instead of leaving the exported
// function.
KELT_API STRUCT_SPT_PLUS* Dlg_EditSpectrum(const STRUCT_SPT_PLUS* spectrum) try {
  return RunEditSpectrum(spectrum, nullptr);
} catch (...) {
  return nullptr;
}

KELT_API STRUCT_SPT_PLUS* Dlg_EditSpectrumEx(const STRUCT_SPT_PLUS* spectrum, const void* prefsBlock) try {
  return RunEditSpectrum(spectrum, prefsBlock);
} catch (...) {
  return nullptr;
}
