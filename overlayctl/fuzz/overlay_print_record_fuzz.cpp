// libFuzzer target over the print record a host hands the overlay control
// (WM_USER+24): every field after the context pointer comes from the input
// (plot box, character size, markers and strip switches, the strip box and
// whatever the host left in the sizes and scales), drawn onto a report
// page of a control with plots and its segment bar. Nothing faults, the
// print is closed afterwards and the page can still be ended.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "orvik32/orvik32.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/tests/synthetic_overlay.h"
#include "reportpages/page_maker.h"
#include "testing/fuzz_support.h"
#include "win/win_script.h"
#include "win/win_stdio.h"

namespace {

constexpr size_t kAfterContext = sizeof(STRUCT_OPLOT_PRINT_PLOT) - sizeof(CDC*);

struct Fields {
  int16_t left, bottom, right, top, charWidth, charHeight, markers, strip, stripLeft, stripBottom, stripRight,
      stripTop;
};

std::string Seed(const Fields& f) {
  std::string bytes(kAfterContext, '\0');
  std::memcpy(bytes.data(), &f, sizeof f);
  return bytes;
}

}  // namespace

extern "C" int KeltFuzzSeeds(const char* folder) {
  const Fields cases[] = {
      {500, 32267, 32267, 500, 180, 360, 1, 1, 500, 32267, 32267, 30000},  // a page's box with its strip
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                                // an empty box
      {32267, 500, 500, 32267, -5, 32767, 1, 1, -32768, 32767, 32767, -32768},  // turned over, odd sizes
  };
  int n = 0;
  for (const Fields& f : cases) {
    const std::string path = std::string(folder) + "/seed-" + std::to_string(n++) + ".bin";
    std::ofstream(path, std::ios::binary) << Seed(f);
  }
  return 0;
}

namespace {

// The control with its plots and segment bar, made and painted once: what
// an input varies is the print record alone, and a print gives the control
// back as it found it (checked after each), so one control serves every
// input instead of one made, fed and painted for each.
struct Printed {
  SVW_OVERLAY* overlay = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
  HWND window = nullptr;
  CCtlOPlot* control = nullptr;
  std::string overlayBytes;  // the overlay as the paint left it

  Printed() {
    fuzz::UseOwnRoot();
    HWND host = fuzz::MakeHostWindow("OPlotPrintFuzzHost", 700, 500);
    for (int s = 0; s < 2; ++s) {
      SyntheticTrace tr;
      for (int i = 0; i < 150; ++i) {
        tr.times.push_back(1.0 + i * 0.0213);
        tr.values.push_back(1500 + 40000 * (i == 60 + s * 20) + (i * 37 % 11));
      }
      tr.segments = {{1.0, 2.2}, {2.2, 4.2}};
      FillSyntheticSlot(overlay, s, tr, 0, 45000);
    }
    window = CreateWindowExA(0, "KELT_OP", "", WS_CHILD | WS_VISIBLE, 0, 0, 640, 420, host, nullptr, nullptr, nullptr);
    control = static_cast<CCtlOPlot*>(GetPropA(window, CCtlOPlot::kPropertyName));
    fuzz::Check(control != nullptr, "the control exists");
    SendMessageA(window, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(overlay));
    SendMessageA(window, OPM_SHOWSEGMENTS, 1, 0);
    win::script::PumpUntilIdle();
    overlayBytes.assign(reinterpret_cast<const char*>(overlay), sizeof(SVW_OVERLAY));
  }
};

Printed* g_printed = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Printed* printed = [] {
    g_printed = new Printed;
    // Freed as the process ends, so that the leak check at exit finds nothing held.
    std::atexit([] {
      DestroyWindow(g_printed->window);
      win::script::PumpUntilIdle();
      OPLOT_ClearOverlayStructure(g_printed->overlay);
      FreeBlock(g_printed->overlay);
    });
    return g_printed;
  }();
  CCtlOPlot* c = printed->control;
  CMPage* page = MPM_InitMetaPageMaker(nullptr, 80, 60, 0);
  fuzz::Check(page && MPM_StartNewPage(page, 0), "a page to print on");
  STRUCT_OPLOT_PRINT_PLOT record{};
  record.dc = MPM_GetCMetaFileDC(page);
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + sizeof(CDC*), data, std::min(size, kAfterContext));
  SendMessageA(printed->window, OPM_PRINTPLOT, 0, reinterpret_cast<LPARAM>(&record));
  fuzz::Check(c->m_printJobOpen == 0, "the print is closed");
  for (void* tile : c->m_pTileTexts) fuzz::Check(tile == nullptr, "the tiled texts are freed");
  fuzz::Check(std::memcmp(printed->overlay, printed->overlayBytes.data(), sizeof(SVW_OVERLAY)) == 0,
              "the print gives the overlay back as it found it");
  HGLOBAL bits = MPM_EndPage(page);
  fuzz::Check(bits != nullptr, "the page ends");
  GlobalFree(bits);
  MPM_FreeMetaPageMaker(page);
  win::script::PumpUntilIdle();
  return 0;
}
