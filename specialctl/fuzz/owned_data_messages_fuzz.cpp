// libFuzzer target over the messages a host hands the owned-data control,
// read as owned_data_records_fuzz reads them (the same input layout, so that
// its kept inputs serve here too) and handed to one kept control that is
// hidden, so that nothing is painted: that target paints the control after
// every input, two hundred or so a second. Nothing faults; after every
// message each slot's points fit its block and the marker, when set, has a
// finite time.
#include <cstdint>

#include "specialctl/fuzz/owned_data_input.h"
#include "win/win_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* kept =
      new owned_data_input::Kept("OwnedDataMessagesFuzzHost", 600, 400, "KELT_OP3", 560, 360, false);
  CCtlOPlot3* c = owned_data_input::ControlAsMade(kept);
  owned_data_input::HandMessages(c, data, size);
  // The notices the control posted to its host.
  win::script::PumpUntilIdle();
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return owned_data_input::WriteSeeds(folder); }
