// libFuzzer target over the spectrum control's preference records as a
// control takes them, without a control: the record a named control reads
// from "tolview3.ini" and the exchange record a host hands in (the input of
// spectrum_preferences_fuzz, which hands them to a control holding two
// spectra and paints it, two hundred or so inputs a second). A record
// marked stored is taken, and only such a one; whatever the records held,
// what is taken is a set of preferences a control works with, as stored or
// handed in unless it had to be put right, and a record put right and
// written back is taken again as written.
#include <cstdint>
#include <cstring>

#include "common/preference_records.h"
#include "spectrumctl/fuzz/spectrum_preference_input.h"
#include "spectrumctl/spectrum_control.h"
#include "spectrumctl/spectrum_preferences.h"
#include "testing/fuzz_support.h"
#include "uikit/spectrum_messages.h"

namespace {

void CheckUsable(const STRUCT_SPTS_PREFS& prefs) {
  STRUCT_SPTS_PREFS copy = prefs;
  fuzz::Check(!KELT_ValidateSptsPrefs(&copy), "the preferences are in range");
  const int16_t page = prefs.features.pageMode;
  fuzz::Check(page >= SPT_PAGE_PLOT && page <= SPT_PAGE_PICTURE_B, "page mode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  const spt_preference_input::Records in = spt_preference_input::Read(data, size);
  spt_preference_input::StoreKept("Fuzzed", in.kept);
  STRUCT_CCSPT_KEPT_PREFS taken{};
  bool rewrite = false;
  const bool took = CCtlSpt::TakeKeptPreferences("Fuzzed", &taken, &rewrite);
  fuzz::Check(took == (in.kept.stored != 0), "a record is taken when it is marked stored");
  if (took) {
    CheckUsable(taken.prefs);
    if (!rewrite)
      fuzz::Check(std::memcmp(&taken.prefs, &in.kept.prefs, sizeof taken.prefs) == 0, "taken as stored");
    else {
      // As the control writes back what it took, with its flags set.
      STRUCT_CCSPT_KEPT_PREFS back{};
      back.keep = back.stored = 1;
      back.prefs = taken.prefs;
      spt_preference_input::StoreKept("Fuzzed", back);
      STRUCT_CCSPT_KEPT_PREFS again{};
      bool again_rewrite = true;
      fuzz::Check(CCtlSpt::TakeKeptPreferences("Fuzzed", &again, &again_rewrite) && !again_rewrite &&
                      std::memcmp(&again.prefs, &taken.prefs, sizeof again.prefs) == 0,
                  "a record written back is taken again as written");
    }
  }
  STRUCT_CCSPT_LOCAL_PREFS local{};
  if (CCtlSpt::TakeLocalPreferences(&in.local, &local)) {
    CheckUsable(local.prefs);
    fuzz::Check(std::memcmp(&local, &in.local, sizeof local) == 0, "taken as handed in");
  } else {
    STRUCT_SPTS_PREFS copy = in.local.prefs;
    fuzz::Check(KELT_ValidateSptsPrefs(&copy), "a record in range is taken");
  }
  fuzz::Check(!CCtlSpt::TakeKeptPreferences("", &taken, &rewrite), "no record under no name");
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return spt_preference_input::WriteSeeds(folder); }
