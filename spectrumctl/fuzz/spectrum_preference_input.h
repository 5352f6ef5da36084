#pragma once
// The input of the spectrum control's preference fuzz targets: the record a
// named control reads from "tolview3.ini" (stored with a sound checksum, so
// that its contents are what is tested), then the exchange record a host
// hands in; what a short input leaves out is zero. Both targets start from
// the same seeds.
#include <cstdint>
#include <string>

#include "common/preference_records.h"
#include "spectrumctl/spectrum_preferences.h"
#include "testing/fuzz_preference_input.h"
#include "testing/fuzz_support.h"
#include "uikit/spectrum_messages.h"

namespace spt_preference_input {

using Records = fuzz::PreferenceRecords<STRUCT_CCSPT_KEPT_PREFS, STRUCT_CCSPT_LOCAL_PREFS>;

inline Records Read(const uint8_t* data, size_t size) { return Records::Read(data, size); }
inline void StoreKept(const char* name, const STRUCT_CCSPT_KEPT_PREFS& kept) { fuzz::StoreKeptPreferences(name, kept); }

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
