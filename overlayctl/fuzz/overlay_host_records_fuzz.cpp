// libFuzzer target over what a host hands the overlay control for its
// host features: the transient filter record (six 16-bit values) and the
// text typed into the ions box (the rest of the input, Enter pressed), then
// the hand-over of the descriptor the ions made and a paint. Nothing
// faults; the control's filter stays one the filtering can work with; a
// descriptor handed over is a whole block with a terminated title. One
// control serves every input (see ControlAsMade).
// Whole path: readers alone in overlay_typed_ions_fuzz.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/plot_descriptors.h"
#include "orvik32/orvik32.h"
#include "overlayctl/fuzz/fuzzed_control.h"
#include "overlayctl/fuzz/host_input.h"
#include "overlayctl/integration_dialogs.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/tests/synthetic_overlay.h"
#include "testing/fuzz_support.h"
#include "win/win_script.h"

namespace {

// One control serves every input (fuzzed_control::Kept). Its ions boxes are
// switched on as it is made (switching on again keeps the one pair, as the
// input does); before each input they must hold nothing, and the filter an
// input set goes back with the preferences.
CCtlOPlot* ControlAsMade() {
  static auto* kept = new fuzzed_control::Kept("OPlotHostRecordsFuzzHost", [](CCtlOPlot* c) {
    SendMessageA(c->m_hWnd, OPM_TURNONEDITIONSFEATURE, 1, 0);
  });
  CCtlOPlot* c = kept->Reset();
  fuzz::Check(c->m_editIonsOn == 1 && c->m_editIonsPending == 0 && c->m_pEditIonsBlock == nullptr &&
                  GetDlgItem(c->m_hWnd, OPLOT_ID_EDIT_IONS) != nullptr,
              "the kept control's ions boxes are on and hold nothing");
  fuzz::Check(c->m_newPD == nullptr, "the kept control holds no descriptor");
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCtlOPlot* c = ControlAsMade();
  const HWND w = c->m_hWnd;
  const host_input::Records in = host_input::Read(data, size);
  const int16_t(&filter)[6] = in.filter;
  const std::string& ions = in.ions;

  int16_t before[6];
  std::memcpy(before, c->m_filtering, sizeof before);
  SendMessageA(w, OPM_UPDATETRANSIENTFILTERING, 0, reinterpret_cast<LPARAM>(filter));
  const bool taken = std::memcmp(c->m_filtering, filter, sizeof filter) == 0;
  const bool kept = std::memcmp(c->m_filtering, before, sizeof before) == 0;
  fuzz::Check(taken || kept, "the filter is the host's or the earlier one");
  if (taken && !kept) fuzz::Check(KELT_CheckTransientFilter(c->m_filtering) == nullptr, "a taken filter holds");

  SendMessageA(w, OPM_TURNONEDITIONSFEATURE, 1, 0);
  HWND box = GetDlgItem(w, OPLOT_ID_EDIT_IONS);
  fuzz::Check(box != nullptr, "the ions box exists");
  SetWindowTextA(box, ions.c_str());
  SetFocus(box);
  win::script::PressKey(VK_RETURN);
  win::script::PumpUntilIdle();
  STRUCT_OPLOT_NEW_PD got{};
  if (SendMessageA(w, OPM_GETNEWPD, 0, reinterpret_cast<LPARAM>(&got))) {
    fuzz::Check(got.pd != nullptr, "a descriptor comes with the answer");
    fuzz::Check(GetBlockSize(got.pd) >= sizeof(STRUCT_PLOT_DESCRIPTOR), "the descriptor block is whole");
    fuzz::Check(strnlen(got.pd->name, sizeof got.pd->name) < sizeof got.pd->name, "the title is terminated");
    fuzz::Check(strnlen(got.dataFile, sizeof got.dataFile) < sizeof got.dataFile, "the data file is terminated");
    FreeBlock(got.pd);
  }
  // The whole control was painted with the input's filter as the key was
  // pumped; what the ions changed since is painted here.
  win::script::PumpUntilIdle();
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return host_input::WriteSeeds(folder); }
