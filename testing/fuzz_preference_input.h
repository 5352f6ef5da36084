#pragma once
// The input of a control's preference fuzz targets: the record a named
// control reads from "tolview3.ini" (stored with a sound checksum, so that
// its contents are what is tested), then the record a host hands in; what a
// short input leaves out is zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/preference_records.h"
#include "win/win_profile.h"

namespace fuzz {

template <typename Kept, typename Local>
struct PreferenceRecords {
  Kept kept{};
  Local local{};

  static PreferenceRecords Read(const uint8_t* data, size_t size) {
    PreferenceRecords r;
    std::memcpy(&r.kept, data, std::min(size, sizeof r.kept));
    if (size > sizeof r.kept)
      std::memcpy(&r.local, data + sizeof r.kept, std::min(size - sizeof r.kept, sizeof r.local));
    return r;
  }
};

// Stores the kept record under the name, as a control keeps it.
template <typename Kept>
void StoreKeptPreferences(const char* name, const Kept& kept) {
  const std::string ini = kelt::prefs::PreferencesIniPath();
  WritePrivateProfileStructA(name, "Params", &kept, sizeof kept, ini.c_str());
}

}  // namespace fuzz
