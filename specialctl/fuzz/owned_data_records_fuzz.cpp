// libFuzzer target over what a host hands the owned-data control: the input
// is a sequence of messages (see owned_data_input.h), ending with a paint.
// Nothing faults; after every message each slot's points fit its block and
// the marker, when set, has a finite time. One control serves every input
// (see ControlAsMade).
// Whole path: readers alone in owned_data_messages_fuzz.
#include <cstdint>

#include "specialctl/fuzz/owned_data_input.h"
#include "win/win_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* kept =
      new owned_data_input::Kept("OwnedDataFuzzHost", 600, 400, "KELT_OP3", 560, 360);
  CCtlOPlot3* c = owned_data_input::ControlAsMade(kept);
  owned_data_input::HandMessages(c, data, size);
  InvalidateRect(c->m_hWnd, nullptr, FALSE);
  win::script::PumpUntilIdle();
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return owned_data_input::WriteSeeds(folder); }
