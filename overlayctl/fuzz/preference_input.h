#pragma once
// The input of the overlay control's preference fuzz targets: the record a
// named control reads from "tolview3.ini" (stored with a sound checksum, so
// that its contents are what is tested), then a host's local-preference
// record; what a short input leaves out is zero.
#include <cstdint>

#include "common/preference_records.h"
#include "overlayctl/overlay_plot_control.h"
#include "testing/fuzz_preference_input.h"
#include "testing/fuzz_support.h"

namespace preference_input {

using Records = fuzz::PreferenceRecords<STRUCT_OPLOT_KEPT_PREFS, STRUCT_OPLOT_LOCAL_PREFS>;

inline Records Read(const uint8_t* data, size_t size) { return Records::Read(data, size); }
inline void StoreKept(const char* name, const STRUCT_OPLOT_KEPT_PREFS& kept) { fuzz::StoreKeptPreferences(name, kept); }

// Preferences a control works with: in range, the modes among their own.
inline void CheckUsable(const STRUCT_CHRO_PREFS& prefs) {
  STRUCT_CHRO_PREFS copy = prefs;
  fuzz::Check(!KELT_ValidateChroPrefs(&copy), "the preferences are in range");
  const int16_t p = prefs.features.pointsToAverage, drag = prefs.features.clickDragMode,
                click = prefs.features.singleClickMode;
  fuzz::Check(p == 1 || p == 3 || p == 5 || p == 7, "points to average");
  fuzz::Check(drag >= 0 && drag <= 7, "click-and-drag mode");
  fuzz::Check(click >= 0 && click <= 4, "single-click mode");
}

}  // namespace preference_input
