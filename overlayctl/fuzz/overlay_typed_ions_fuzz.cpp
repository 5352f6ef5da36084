// libFuzzer target over what a host hands the overlay control for its host
// features, taken as the control takes them but without a control (the
// input of overlay_host_records_fuzz, which types into a control's ions box
// and paints it, a few hundred inputs a second at best): the transient
// filter record, checked and, when the filtering takes it, filtering the
// trace of a plot, and the text typed into the ions box (what the box holds
// of it: up to a zero, at most the 198 characters the control reads) read
// as a mass list against the plot's file and made the new trace's
// descriptor. Nothing faults, a descriptor made is a whole block with a
// terminated title, and every block is freed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/data_points.h"
#include "common/mass_lists.h"
#include "common/plot_descriptors.h"
#include "dialogs/filtering_params_dialog.h"
#include "orvik32/orvik32.h"
#include "overlayctl/fuzz/fuzzed_control.h"
#include "overlayctl/fuzz/host_input.h"
#include "overlayctl/overlay_plot_control.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  const host_input::Records in = host_input::Read(data, size);
  const uint32_t blocks = GetLiveBlockCount();
  SVW_OVERLAY* o = fuzzed_control::MakeOverlay();
  if (!KELT_CheckTransientFilter(in.filter)) FilterDataPointsStruct(o->slots[0].trace, in.filter);

  constexpr size_t kBoxText = 198;
  const std::string box = in.ions.substr(0, std::min(in.ions.find('\0'), kBoxText));
  STRUCT_MASS_LIST masses{};
  if (!box.empty() && KELT_ConvertStringToMassList(box.c_str(), o->slots[0].workFile, 1, &masses)) {
    if (STRUCT_PLOT_DESCRIPTOR* pd = CCtlOPlot::SlotDescriptor(o, 0, &masses, 10, true)) {
      fuzz::Check(GetBlockSize(pd) >= sizeof(STRUCT_PLOT_DESCRIPTOR), "the descriptor block is whole");
      fuzz::Check(strnlen(pd->name, sizeof pd->name) < sizeof pd->name, "the title is terminated");
      FreeBlock(pd);
    }
  }
  fuzzed_control::FreeOverlay(o);
  fuzz::Check(GetLiveBlockCount() == blocks, "every block is freed");
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return host_input::WriteSeeds(folder); }
