#pragma once
// The input of the overlay control's preference fuzz targets: the record a
// named control reads from "tolview3.ini" (stored with a sound checksum, so
// that its contents are what is tested), then a host's local-preference
// record; what a short input leaves out is zero.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/preference_records.h"
#include "overlayctl/overlay_plot_control.h"
#include "testing/fuzz_support.h"
#include "win/win_profile.h"

namespace preference_input {

struct Records {
  STRUCT_OPLOT_KEPT_PREFS kept{};
  STRUCT_OPLOT_LOCAL_PREFS local{};
};

inline Records Read(const uint8_t* data, size_t size) {
  Records r;
  std::memcpy(&r.kept, data, std::min(size, sizeof r.kept));
  if (size > sizeof r.kept) std::memcpy(&r.local, data + sizeof r.kept, std::min(size - sizeof r.kept, sizeof r.local));
  return r;
}

// Stores the kept record under the name, as a control keeps it.
inline void StoreKept(const char* name, const STRUCT_OPLOT_KEPT_PREFS& kept) {
  const std::string ini = kelt::prefs::PreferencesIniPath();
  WritePrivateProfileStructA(name, "Params", &kept, sizeof kept, ini.c_str());
}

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
