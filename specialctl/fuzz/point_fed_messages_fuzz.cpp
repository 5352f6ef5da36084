// libFuzzer target over the messages a host hands the point-fed control,
// read as point_fed_records_fuzz reads them (the same input layout, so that
// its kept inputs serve here too) and handed to one kept control that is
// hidden, so that nothing is painted: that target paints the control after
// every input. Nothing faults; after every message each slot's points fit
// its blocks, raw points stay in time order without repeated times, and
// every label of the filtered maximum has a finite place.
#include <cstdint>

#include "specialctl/fuzz/point_fed_input.h"
#include "win/win_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* kept = new point_fed_input::Kept("PointFedMessagesFuzzHost", 300, 200, "KELT_OP4", 280, 180, false);
  CCtlOPlot4* c = point_fed_input::ControlAsMade(kept);
  point_fed_input::HandMessages(c, data, size);
  // The notices the control posted to its host.
  win::script::PumpUntilIdle();
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return point_fed_input::WriteSeeds(folder); }
