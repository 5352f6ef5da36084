#pragma once
// The input of the spectrum control's preference fuzz targets: the record a
// named control reads from "tolview3.ini" (stored with a sound checksum, so
// that its contents are what is tested), then the exchange record a host
// hands in; what a short input leaves out is zero. Both targets start from
// the same seeds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/preference_records.h"
#include "spectrumctl/spectrum_preferences.h"
#include "testing/fuzz_support.h"
#include "uikit/spectrum_messages.h"
#include "win/win_profile.h"

namespace spt_preference_input {

struct Records {
  STRUCT_CCSPT_KEPT_PREFS kept{};
  STRUCT_CCSPT_LOCAL_PREFS local{};
};

inline Records Read(const uint8_t* data, size_t size) {
  Records r;
  std::memcpy(&r.kept, data, std::min(size, sizeof r.kept));
  if (size > sizeof r.kept) std::memcpy(&r.local, data + sizeof r.kept, std::min(size - sizeof r.kept, sizeof r.local));
  return r;
}

// Stores the kept record under the name, as a control keeps it.
inline void StoreKept(const char* name, const STRUCT_CCSPT_KEPT_PREFS& kept) {
  const std::string ini = kelt::prefs::PreferencesIniPath();
  WritePrivateProfileStructA(name, "Params", &kept, sizeof kept, ini.c_str());
}

// The defaults kept and handed in, kept but not marked stored, and out of range.
inline int WriteSeeds(const char* folder) {
  Records seed;
  seed.kept.keep = seed.kept.stored = 1;
  KELT_ResetDefSptsPrefs(&seed.kept.prefs);
  seed.local.keep = 1;
  seed.local.prefs = seed.kept.prefs;
  seed.local.prefs.drawing.showDifference = 1;
  seed.local.prefs.features.showToolbar = 0;
  const auto write = [&](const char* name) {
    fuzz::WriteBytes(std::string(folder) + "/" + name, reinterpret_cast<const uint8_t*>(&seed), sizeof seed);
  };
  write("sound.bin");
  seed.kept.stored = 0;
  write("not-local.bin");
  seed.kept.stored = 1;
  seed.kept.prefs.features.pageMode = 77;
  seed.local.prefs.profile.searchPoints = 4;
  write("out-of-range.bin");
  return 0;
}

}  // namespace spt_preference_input
