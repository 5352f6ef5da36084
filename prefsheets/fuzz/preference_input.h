#pragma once
// The input of the targets over the preference records: a chromatogram
// record, then a spectra record, each over its defaults (what the input
// leaves out stays default), and the check of a field list given back.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/preference_records.h"
#include "testing/fuzz_support.h"

namespace fuzz {

inline void ReadPreferenceInput(const uint8_t* data, size_t size, STRUCT_CHRO_PREFS* chro, STRUCT_SPTS_PREFS* spts) {
  *chro = STRUCT_CHRO_PREFS{};
  *spts = STRUCT_SPTS_PREFS{};
  KELT_ResetDefChroPrefs(chro);
  KELT_ResetDefSptsPrefs(spts);
  std::memcpy(chro, data, std::min(size, sizeof *chro));
  if (size > sizeof *chro) std::memcpy(spts, data + sizeof *chro, std::min(size - sizeof *chro, sizeof *spts));
}

// A count within the list's room and indexes its vocabulary has; with
// once, none listed twice.
inline void CheckFieldList(int16_t count, const int16_t* items, int capacity, size_t vocabulary, const char* what,
                           bool once = false) {
  Check(count >= 0 && count <= capacity, what);
  for (int i = 0; i < count; ++i) {
    Check(items[i] >= 0 && static_cast<size_t>(items[i]) < vocabulary, what);
    if (once) Check(std::find(items, items + i, items[i]) == items + i, what);
  }
}

}  // namespace fuzz
