// libFuzzer target over what a host hands the point-fed control: the input
// is a sequence of messages (see point_fed_input.h), ending with a paint.
// Nothing faults; after every message each slot's points fit its blocks,
// raw points stay in time order without repeated times, and every label of
// the filtered maximum has a finite place. One control serves every input
// (see ControlAsMade).
// Whole path: readers alone in point_fed_messages_fuzz.
#include <cstdint>

#include "specialctl/fuzz/point_fed_input.h"
#include "win/win_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* kept = new point_fed_input::Kept("PointFedFuzzHost", 300, 200, "KELT_OP4", 280, 180);
  CCtlOPlot4* c = point_fed_input::ControlAsMade(kept);
  point_fed_input::HandMessages(c, data, size);
  InvalidateRect(c->m_hWnd, nullptr, FALSE);
  win::script::PumpUntilIdle();
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return point_fed_input::WriteSeeds(folder); }
