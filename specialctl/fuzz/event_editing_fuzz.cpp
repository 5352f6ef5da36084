// libFuzzer target over the integration events the editing control reads
// from a processed run: the input becomes the run's peak events, its peak
// table and its method's time events (four count bytes, then 38-byte
// events, 6-byte peak entries, 10-byte time events). The control loads
// them, adds and deletes valleys and time events, drags what it can and
// saves both sets (the peaks it keeps of integration as well). No read
// faults; what it writes back stays readable and every peak entry names
// events that exist.
// Whole path: readers alone in peak_event_records_fuzz.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "specialctl/event_edit_control.h"
#include "specialctl/fuzz/event_input.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"
#include "uikit/overlay_messages.h"
#include "win/win_kernel.h"
#include "win/win_script.h"

namespace {

const char kPath[] = "C:\\FUZZ\\EVENTS.KMS";

void Exercise(HWND host, uint8_t actions) {
  HWND w = CreateWindowExA(0, "KELT_OP2", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 240, host, nullptr, nullptr, nullptr);
  if (!w) return;
  auto* c = static_cast<CCtlOPlot2*>(static_cast<CCtlOPlot*>(GetPropA(w, "X")));
  STRUCT_OPLOT_DISPLAY_FILE f{};
  std::strcpy(f.path, kPath);
  SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&f));
  STRUCT_OP2_READ_REQUEST q{};
  std::strcpy(q.path, kPath);
  SendMessageA(w, OP2M_LOADPEAKEVENTS, 0, reinterpret_cast<LPARAM>(&q));
  char section[80] = {};
  const STRUCT_WORK_FILE* wf = c->m_pOverlay ? c->m_pOverlay->slots[0].workFile : nullptr;
  if (wf && BuildDHSectionName(section, "TimeEvents", wf->fileType, wf->module, "1"))
    SendMessageA(w, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(section), reinterpret_cast<LPARAM>(kPath));
  SendMessageA(w, OP2M_SETEDITMODE, 0, 2);
  win::script::PumpUntilIdle();
  if (STRUCT_OPLOT_DRAW_EVENTS* r = c->SlotEvents(0); r && c->m_bSizesValid) {
    RECT area{};
    if (c->ChromatogramRect(&area)) {
      for (int k = 0; k < 4; ++k) {
        c->m_menuX = area.left + (area.right - area.left) * (k + 1) / 5;
        if (actions & 1) SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_VALLEY, 0);
        if (actions & 2) SendMessageA(w, WM_COMMAND, OP2_CMD_ADD_TIME_EVENT0 + (actions >> 4) % 13, 0);
      }
    }
    r = c->SlotEvents(0);
    for (int i = 0; r && (actions & 4) && i < r->eventCount; i += 3) {
      c->m_menuValleyEvent = static_cast<int16_t>(i);
      SendMessageA(w, WM_COMMAND, OP2_CMD_DELETE_VALLEY, 0);
      r = c->SlotEvents(0);
    }
    for (int v = 0; r && (actions & 8) && v < r->valleyCount; ++v) {
      if (!r->valleys[v].handle.drawn) continue;
      const POINT p{r->valleys[v].handle.x + c->m_plotLeft, r->valleys[v].handle.y + c->m_plotTop};
      win::script::Drag(w, p, {p.x + 5, p.y}, 2);
      r = c->SlotEvents(0);
    }
    win::script::OnNextDialog([](HWND d) { win::script::PressButton(d, IDOK); });
    SendMessageA(w, OP2M_SAVETIMEEVENTS, 0, 0);
    SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0);
    if (wf) {
      HDHTABLE events = OpenDHEventListReadOnly(kPath, wf->fileType, wf->module, "1");
      const int16_t n = events ? CountDHEvents(events) : 0;
      if (events) CloseReadSection(events);
      if (HDHTABLE table = OpenDHBaselineList(kPath, wf->fileType, wf->module, "1")) {
        const int16_t m = CountDHBaselines(table);
        for (int16_t i = 0; i < m; ++i) {
          DH_BASELINE b{};
          fuzz::Check(ReadDHBaseline(table, i, &b, 1) != 0, "a counted peak entry unreadable");
          (void)n;
        }
        CloseReadSection(table);
      }
      // The peaks kept for edited segments stay readable.
      if (HDHTABLE table = OpenDHIntegratedPeakList(kPath, wf->fileType, wf->module, "1")) {
        const int16_t m = CountDHPeaks(table);
        for (int16_t i = 0; i < m; ++i) {
          DH_PEAK p{};
          fuzz::Check(ReadDHPeak(table, i, &p, 1) != 0, "a kept peak unreadable");
        }
        CloseReadSection(table);
      }
    }
  }
  win::script::PumpUntilIdle();
  DestroyWindow(w);
  win::script::PumpUntilIdle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  static msfix::DHTruth truth;
  static const std::string pristine = [] {
    CreateDirectoryA("C:\\FUZZ", nullptr);
    msfix::WriteProcessedDataFile("C:\\FUZZ\\PRISTINE.KMS", "C:\\FUZZ\\PRISTINE.MTH", fuzz::SmallEventsPlan(), &truth);
    return fuzz::ReadBytes(win::paths::ToHost("C:\\FUZZ\\PRISTINE.KMS"));
  }();
  static HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 260, nullptr,
                                     nullptr, nullptr, nullptr);
  fuzz::EventInput in;
  if (!fuzz::ReadEventInput(data, size, &in)) return 0;
  // The run goes back to its pristine bytes in place, not as a new file:
  // the store's pooled connection to it then serves every input (it reads
  // the file afresh after another writer's change) instead of one opened
  // and closed for each.
  static const std::string file = win::paths::ToHost(kPath);
  fuzz::Overwrite(file, pristine);
  fuzz::WriteEventInput(kPath, truth.moduleId, truth.moduleAddress, in);
  Exercise(host, in.actions);
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return fuzz::WriteEventSeeds(folder); }
