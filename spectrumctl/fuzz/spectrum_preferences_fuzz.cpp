// libFuzzer target over the spectrum control's preference records: the
// record a named control reads from "tolview3.ini" (written with a sound
// checksum, so that its contents are what is tested) and the exchange
// record a host hands in, with two spectra held, then a paint. Nothing
// faults, and whatever the records held the control's preferences are ones
// it can work with.
// Whole path: readers alone in spectrum_preference_intake_fuzz.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/preference_records.h"
#include "orvik32/orvik32.h"
#include "spectra/tol_spectra.h"
#include "plotengine/label_manager.h"
#include "spectra/spectrum_managers.h"
#include "spectrumctl/fuzz/spectrum_fuzz_host.h"
#include "spectrumctl/fuzz/spectrum_preference_input.h"
#include "spectrumctl/spectrum_control.h"
#include "spectrumctl/spectrum_preferences.h"
#include "testing/fuzz_support.h"
#include "win/win_profile.h"
#include "win/win_script.h"

namespace {

void CheckSettings(CCtlSpt* c) {
  STRUCT_SPTS_PREFS copy = c->m_prefs;
  fuzz::Check(!KELT_ValidateSptsPrefs(&copy), "the control's preferences are in range");
  fuzz::Check(c->m_pageMode >= SPT_PAGE_PLOT && c->m_pageMode <= SPT_PAGE_PICTURE_B, "page mode");
  fuzz::Check(c->m_keep == 0 || c->m_keep == 1, "keep flag");
  fuzz::Check(c->m_stored == 0 || c->m_stored == 1, "local flag");
  fuzz::Check((c->m_pToolBar != nullptr) == (c->m_showToolbar != 0), "toolbar as the setting says");
}

STRUCT_SPT_PLUS* Spectrum(uint32_t seed) {
  STRUCT_TOL_SPT* tol = TOL_StartNewSpectrum();
  for (int i = 0; i < 40 && tol; ++i)
    tol = TOL_AddToSpectrum(tol, 41.03 + i * 6.71 + (seed % 7) * 0.013, 300 + (i * 7919 + seed) % 50000);
  auto* s = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  PlusSpt_InitTolSpt(s, tol, nullptr);
  PlusSpt_UpdateBasePeak(s);
  return s;
}

}  // namespace

extern "C" int KeltFuzzSeeds(const char* folder) { return spt_preference_input::WriteSeeds(folder); }

namespace {

// One control serves every input: making and destroying it (toolbar,
// sliders, scroll bar, information window and their first paints) cost
// most of an input's time. Before each input it lets go of its spectra,
// gets its local preferences as made (with no kept name) and is handed two
// new spectra, so that what it makes of them (transforms, smoothing, the
// difference) is made afresh under the preferences it was made with; its
// settings, layout and ranges are then checked against the made control's,
// so that an input leaving more behind breaks at once.
class Kept {
 public:
  Kept() {
    fuzz::UseOwnRoot();
    HWND host = fuzz::MakeHostWindow("SptPrefsFuzzHost", 700, 500);
    w_ = CreateWindowExA(0, "KELT_Spt", "", WS_CHILD | WS_VISIBLE, 0, 0, 640, 420, host, nullptr, nullptr, nullptr);
    c_ = static_cast<CCtlSpt*>(CWnd::FromHandlePermanent(w_));
    fuzz::Check(c_ != nullptr, "the control exists");
    HandOver();
    win::script::PumpUntilIdle();
    fuzz::Check(SendMessageA(w_, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&local_)) == 1,
                "the made control's preferences");
    made_ = sptfuzz::SettingsOf(c_);
    Instance() = this;
    // Destroyed as the process ends, so that the leak check at exit finds nothing held.
    std::atexit([] {
      Kept* k = Instance();
      DestroyWindow(k->w_);
      win::script::PumpUntilIdle();
      PlusSpt_Free(k->a_);
      PlusSpt_Free(k->b_);
    });
  }

  CCtlSpt* Reset() {
    SendMessageA(w_, SPTM_NODATA, 0, 0);
    SendMessageA(w_, SPTM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&local_));
    SendMessageA(w_, SPTM_KEEPPREFERENCES, 0, 0);
    HandOver();
    const sptfuzz::Settings now = sptfuzz::SettingsOf(c_);
    fuzz::Check(std::memcmp(&now, &made_, sizeof now) == 0, "the kept control's settings are as made");
    for (short i = 0; i < c_->m_pLabels->Capacity(); ++i)
      fuzz::Check(c_->m_pLabels->Label(i) == nullptr, "the kept control has no labels left");
    return c_;
  }

 private:
  static Kept*& Instance() {
    static Kept* kept = nullptr;
    return kept;
  }

  // Two new spectra handed over; the ones before them are freed after.
  void HandOver() {
    STRUCT_SPT_PLUS* oldA = a_;
    STRUCT_SPT_PLUS* oldB = b_;
    a_ = Spectrum(1);
    b_ = Spectrum(2);
    STRUCT_CCSPT_SPT_PLUS_DATA r{};
    r.presentA = r.presentB = 1;
    r.sptA = a_;
    r.sptB = b_;
    SendMessageA(w_, SPTM_SPTPLUSDATA, 0, reinterpret_cast<LPARAM>(&r));
    if (oldA) PlusSpt_Free(oldA);
    if (oldB) PlusSpt_Free(oldB);
  }

  HWND w_ = nullptr;
  CCtlSpt* c_ = nullptr;
  STRUCT_SPT_PLUS* a_ = nullptr;
  STRUCT_SPT_PLUS* b_ = nullptr;
  STRUCT_CCSPT_LOCAL_PREFS local_{};
  sptfuzz::Settings made_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* control = new Kept;
  CCtlSpt* c = control->Reset();
  const HWND w = c->m_hWnd;
  spt_preference_input::Records in = spt_preference_input::Read(data, size);
  const STRUCT_CCSPT_KEPT_PREFS& kept = in.kept;
  spt_preference_input::StoreKept("Fuzzed", kept);

  SendMessageA(w, SPTM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Fuzzed"));
  CheckSettings(c);
  win::script::PumpUntilIdle();
  SendMessageA(w, SPTM_SETLOCALPREFERENCES, size % 2, reinterpret_cast<LPARAM>(&in.local));
  CheckSettings(c);
  STRUCT_CCSPT_LOCAL_PREFS back{};
  fuzz::Check(SendMessageA(w, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&back)) == 1, "read back");
  fuzz::Check(std::memcmp(&back.prefs, &c->m_prefs, sizeof back.prefs) == 0, "the record read back");
  // What the control wrote back is a record it reads again as it is.
  STRUCT_CCSPT_KEPT_PREFS again{};
  const std::string ini = kelt::prefs::PreferencesIniPath();
  if (GetPrivateProfileStructA("Fuzzed", "Params", &again, sizeof again, ini.c_str()) && again.stored) {
    STRUCT_SPTS_PREFS copy = again.prefs;
    fuzz::Check(!KELT_ValidateSptsPrefs(&copy) || std::memcmp(&kept, &again, sizeof kept) == 0,
                "a record written back is sound");
  }
  // A local record that changed the preferences repaints the control; one
  // that did not leaves it as painted after the kept record.
  win::script::PumpUntilIdle();
  return 0;
}
