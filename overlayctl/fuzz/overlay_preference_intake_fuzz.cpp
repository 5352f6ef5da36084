// libFuzzer target over the overlay control's preference records as a
// control takes them, without a control: the record a named control reads
// from "tolview3.ini" and a host's local-preference record (the input of
// overlay_preferences_fuzz, which hands them to a control and paints it, a
// hundred or so inputs a second), each taken as the overlay control and as
// a point-fed control of a subkind take them. A sound record stored is
// taken when it was loaded, and only then; whatever the records held, what
// is taken is a set of preferences a control works with, as stored unless
// it had to be put right.
#include <cstdint>
#include <cstring>
#include <string>

#include "overlayctl/fuzz/preference_input.h"
#include "overlayctl/overlay_plot_control.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  const preference_input::Records in = preference_input::Read(data, size);
  preference_input::StoreKept("Fuzzed", in.kept);
  const int16_t loaded = in.kept.loaded;
  struct Kind {
    int16_t kind, subKind;
  };
  for (const Kind k : {Kind{0, 0}, Kind{4, 1}}) {
    STRUCT_OPLOT_KEPT_PREFS taken{};
    bool rewrite = false;
    const bool took = CCtlOPlot::TakeKeptPreferences("Fuzzed", k.kind, k.subKind, &taken, &rewrite);
    fuzz::Check(took == (loaded != 0), "a sound record is taken when it was loaded");
    if (!took) continue;
    preference_input::CheckUsable(taken.prefs);
    const int16_t realTime = taken.realTimeUpdateOff;
    fuzz::Check(realTime == 0 || realTime == 1, "real-time flag");
    if (k.kind == 4) {
      const int16_t filterKind = taken.prefs.plotData.filterKind, flag2 = taken.prefs.plotData.smooth;
      fuzz::Check(filterKind == 0 && flag2 == 0 && rewrite, "a point-fed subkind takes no filter");
    }
    if (!rewrite)
      fuzz::Check(std::memcmp(&taken.prefs, &in.kept.prefs, sizeof taken.prefs) == 0, "taken as stored");
  }
  for (const int16_t kind : {int16_t(0), int16_t(4)}) {
    STRUCT_OPLOT_LOCAL_PREFS taken{};
    CCtlOPlot::TakeLocalPreferences(&in.local, kind, &taken);
    preference_input::CheckUsable(taken.prefs);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&taken.prefs);
    if (kind == 4) fuzz::Check(std::memcmp(bytes + 874, bytes + 8, 4) == 0, "the point-fed control's value");
  }
  return 0;
}

// Seeds: the current defaults kept and loaded, kept but never loaded, and
// handed in by a host with the point-fed control's value set.
extern "C" int KeltFuzzSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  preference_input::Records r;
  KELT_GetCurrDefChroPrefs(&r.kept.prefs);
  r.kept.keep = r.kept.loaded = 1;
  r.local.prefs = r.kept.prefs;
  uint8_t value[4] = {1, 2, 3, 4};
  std::memcpy(reinterpret_cast<uint8_t*>(&r.local.prefs) + 8, value, sizeof value);
  auto write = [&](const char* name) {
    fuzz::WriteBytes(std::string(folder) + "/" + name, reinterpret_cast<const uint8_t*>(&r), sizeof r);
  };
  write("defaults-loaded");
  r.kept.loaded = 0;
  write("defaults-not-loaded");
  return 0;
}
