// libFuzzer target over the preference records of the overlay plot
// control: the record a named control reads from "tolview3.ini" (written
// with a sound checksum, so that its contents are what is tested) and the
// local-preference record a host hands in, then a paint of the plots.
// Nothing faults, and whatever the records held the control's settings are
// ones it can work with.
// Whole path: readers alone in overlay_preference_intake_fuzz.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/preference_records.h"
#include "orvik32/orvik32.h"
#include "overlayctl/fuzz/fuzzed_control.h"
#include "overlayctl/fuzz/preference_input.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/tests/synthetic_overlay.h"
#include "testing/fuzz_support.h"
#include "win/win_profile.h"
#include "win/win_script.h"

namespace {

void CheckSettings(CCtlOPlot* c) {
  STRUCT_CHRO_PREFS copy = c->m_prefs;
  fuzz::Check(!KELT_ValidateChroPrefs(&copy), "the control's preferences are in range");
  const int16_t p = c->m_pointsToAverage;
  fuzz::Check(p == 1 || p == 3 || p == 5 || p == 7, "points to average");
  fuzz::Check(c->m_clickDragMode >= 0 && c->m_clickDragMode <= 7, "click-and-drag mode");
  fuzz::Check(c->m_singleClickMode >= 0 && c->m_singleClickMode <= 4, "single-click mode");
  fuzz::Check(c->m_realTimeUpdateOff == 0 || c->m_realTimeUpdateOff == 1, "real-time flag");
  fuzz::Check(std::memcmp(c->m_filtering, &c->m_prefs.plotData, sizeof c->m_filtering) == 0, "filter settings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One control serves every input (fuzzed_control::Kept): its preferences
  // are put back as made before each.
  static auto* control = new fuzzed_control::Kept("OPlotPrefsFuzzHost", [](CCtlOPlot*) {});
  CCtlOPlot* c = control->Reset();
  const HWND w = c->m_hWnd;
  preference_input::Records in = preference_input::Read(data, size);
  preference_input::StoreKept("Fuzzed", in.kept);

  SendMessageA(w, OPM_KEEPPREFERENCES, 1, reinterpret_cast<LPARAM>("Fuzzed"));
  CheckSettings(c);
  win::script::PumpUntilIdle();
  SendMessageA(w, OPM_SETLOCALPREFERENCES, size % 2, reinterpret_cast<LPARAM>(&in.local));
  CheckSettings(c);
  STRUCT_OPLOT_LOCAL_PREFS back{};
  fuzz::Check(SendMessageA(w, OPM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&back)) == 1, "read back");
  fuzz::Check(std::memcmp(&back.prefs, &c->m_prefs, sizeof back.prefs) == 0, "the record read back");
  // The local record repaints the whole control.
  win::script::PumpUntilIdle();
  return 0;
}
