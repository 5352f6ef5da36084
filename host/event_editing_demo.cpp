// The integration-event editing control on the processed sample run: a
// valley dragged along the plot and a time event added with scripted mouse
// input, both saved into the files, the files read again by a fresh load
// and the edits shown.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "host/demo_pictures.h"
#include "host/overlay_demo_window.h"
#include "host/sample_overlay.h"
#include "plotengine/plot_coordinates.h"
#include "specialctl/event_edit_control.h"
#include "uikit/overlay_messages.h"
#include "win/win_file_replace.h"
#include "win/win_paths.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

constexpr char kFolder[] = "C:\\Workstation\\EventEditing";
constexpr char kPicture[] = "C:\\Workstation\\Plots\\event-editing.png";
constexpr char kMenuPicture[] = "C:\\Workstation\\Plots\\event-editing-menu.png";

bool Load(HWND control, const sample_overlay::Files& f, const char* section) {
  STRUCT_OP2_READ_REQUEST q{};
  std::snprintf(q.path, sizeof q.path, "%s", f.water.c_str());
  const bool peaks = SendMessageA(control, OP2M_LOADPEAKEVENTS, 0, reinterpret_cast<LPARAM>(&q)) == 1;
  if (!peaks) std::fprintf(stderr, "kelt_host: could not read the peak events of %s\n", f.water.c_str());
  const bool times = SendMessageA(control, OP2M_LOADTIMEEVENTS, reinterpret_cast<WPARAM>(section),
                                  reinterpret_cast<LPARAM>(f.method.c_str())) >= 0;
  if (!times) std::fprintf(stderr, "kelt_host: could not read the time events of %s\n", f.method.c_str());
  SendMessageA(control, OP2M_SETEDITMODE, 0, 2);
  win::script::PumpUntilIdle();
  return peaks && times;
}

// A plot whose run's results could not be read says so on the plot: its
// picture is no picture of the run, and the demo fails naming the file.
bool Annotated(const CCtlOPlot* c, const std::string& run, const char* picture) {
  if (!c->m_dhAnnotationsFailed[0]) return true;
  std::fprintf(stderr, "kelt_host: could not read the results of %s: %s is not annotated\n", run.c_str(), picture);
  return false;
}

}  // namespace

int EventEditingDemo() {
  sample_overlay::Files f;
  CreateDirectoryA("C:\\Workstation\\Plots", nullptr);
  std::string failed, readFrom;
  if (!sample_overlay::MakeFiles(kFolder, &f, &failed, &readFrom)) {
    demo::NotMade(failed, readFrom, "a sample run of the event-editing demo");
    return 1;
  }
  HWND control = nullptr;
  HWND window = overlay_demo::MakeWindow("Integration events", 1000, 600, &control, "KELT_OP2", 8, "KeltHostEventEditingWindow");
  auto* c = control ? static_cast<CCtlOPlot2*>(static_cast<CCtlOPlot*>(GetPropA(control, "X"))) : nullptr;
  if (!c) {
    std::fprintf(stderr, "kelt_host: the integration-event editing control could not be made\n");
    DestroyWindow(window);
    return 1;
  }
  std::printf("\nIntegration events of the sample run:\n");
  char section[80] = {};
  BuildDHSectionName(section, "TimeEvents", f.truth.moduleId, f.truth.moduleAddress, "1");
  STRUCT_OPLOT_DISPLAY_FILE file{};
  std::snprintf(file.path, sizeof file.path, "%s", f.water.c_str());
  bool ok = SendMessageA(control, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&file)) == 1;
  if (!ok) std::fprintf(stderr, "kelt_host: could not read %s to show it\n", f.water.c_str());
  win::script::PumpUntilIdle();
  ok = ok && Load(control, f, section);
  if (ok && !c->m_bSizesValid) {
    std::fprintf(stderr, "kelt_host: the plot of %s could not be drawn\n", f.water.c_str());
    ok = false;
  }
  double valleyTime = 0, added = 0;
  int valleyEvent = -1;
  bool markClear = true, menuSaved = false;
  if (ok) {
    // The first valley drawn on the plot, dragged well clear of its old
    // place and of the next peak's marks: earlier, down the slope it ends.
    STRUCT_OPLOT_DRAW_EVENTS* r = c->SlotEvents(0);
    for (int v = 0; v < r->valleyCount && valleyEvent < 0; ++v) {
      const STRUCT_OPLOT_VALLEY& val = r->valleys[v];
      if (!val.handle.drawn) continue;
      valleyEvent = val.event;
      const double before = val.time;
      const POINT from{val.handle.x + c->m_plotLeft, val.handle.y + c->m_plotTop};
      win::script::Drag(control, from, {from.x - 14, from.y}, 3);
      win::script::PumpUntilIdle();
      valleyTime = c->SlotEvents(0)->events[valleyEvent].time;
      std::printf("  valley moved from %.3f to %.3f min\n", before, valleyTime);
      // Its mark must stand clear of every other mark on the plot.
      const STRUCT_OPLOT_DRAW_EVENTS* after = c->SlotEvents(0);
      POINT moved{INT32_MIN, 0};
      std::vector<POINT> others;
      for (int k = 0; k < after->valleyCount; ++k) {
        const STRUCT_OPLOT_VALLEY& o = after->valleys[k];
        if (!o.handle.drawn) continue;
        if (o.event == valleyEvent) moved = {o.handle.x, o.handle.y};
        else others.push_back({o.handle.x, o.handle.y});
      }
      for (int k = 0; k < after->baselineCount; ++k) {
        const STRUCT_OPLOT_BASELINE& b = after->baselines[k];
        if (b.startHandle.drawn && b.startEvent != valleyEvent) others.push_back({b.startHandle.x, b.startHandle.y});
        if (b.endHandle.drawn && b.endEvent != valleyEvent) others.push_back({b.endHandle.x, b.endHandle.y});
      }
      for (const POINT& o : others) {
        if (moved.x == INT32_MIN || std::abs(o.x - moved.x) > 10 || std::abs(o.y - moved.y) > 10) continue;
        std::fprintf(stderr, "kelt_host: the moved valley's mark at (%d, %d) meets another at (%d, %d)\n",
                     int(moved.x), int(moved.y), int(o.x), int(o.y));
        markClear = false;
      }
    }
    // A tangent-percent time event added from the time-events strip's menu,
    // whose add items show each event's icon beside its text.
    RECT strip{};
    const STRUCT_WORK_FILE* wf = c->m_pOverlay->slots[0].workFile;
    int32_t x = 0;
    added = wf->startTime + 0.35 * (wf->endTime - wf->startTime);
    if (c->TimeStripRect(&strip) && OPLOT_GetXPixelFromTime(added, c->m_pOverlay, &c->m_Sizes, 0, &x)) {
      win::script::ChooseNextMenuItem(OP2_CMD_ADD_TIME_EVENT0 + 11);
      win::script::WhileNextMenuShown([&] {
        menuSaved = demo::SavePicture(window, kMenuPicture, false) && Annotated(c, f.water, kMenuPicture);
      });
      win::script::Click(control, x + c->m_plotLeft, (strip.top + strip.bottom) / 2, win::script::Button::Right);
      win::script::PumpUntilIdle();
    }
    // Each save reads what its file holds now, then writes: a failure
    // with no write refused is a read that failed.
    win::files::NoteWriteError(ERROR_SUCCESS);
    const bool peaks = SendMessageA(control, OP2M_SAVEPEAKEVENTS, 0, 0) == 1;
    if (!peaks) demo::NotMade(f.water, f.water, "its edited peak events", "save");
    win::files::NoteWriteError(ERROR_SUCCESS);
    const bool times = SendMessageA(control, OP2M_SAVETIMEEVENTS, 0, 0) == 1;
    if (!times) demo::NotMade(f.method, f.method, "its edited time events", "save");
    std::printf("  peak events saved: %s, time events saved: %s\n", peaks ? "yes" : "no", times ? "yes" : "no");
    // Saved, then read again for the display: one that could not read them
    // shows no events, and is no picture of the saved run.
    const bool peaksShown = !peaks || c->SlotEvents(0) != nullptr;
    if (!peaksShown)
      std::fprintf(stderr, "kelt_host: the peak events saved into %s could not be read again\n", f.water.c_str());
    const bool timesShown = !times || !c->m_timeEventsUnread;
    if (!timesShown)
      std::fprintf(stderr, "kelt_host: the time events saved into %s could not be read again\n", f.method.c_str());
    ok = valleyEvent >= 0 && peaks && times && peaksShown && timesShown && markClear && menuSaved;
  }
  if (ok) {
    // Everything read again from the files.
    SendMessageA(control, OP2M_CLEAREVENTS, 0, 0);
    ok = Load(control, f, section);
    const STRUCT_OPLOT_DRAW_EVENTS* r = c->SlotEvents(0);
    ok = ok && r && valleyEvent < r->eventCount;
    if (ok) {
      const STRUCT_OPLOT_PEAK_EVENT& e = r->events[valleyEvent];
      std::printf("  read back: valley at %.3f min (integration put it at %.3f min)\n", e.time,
                  DHRawToMinutes(e.originalRawTime));
      ok = e.originalRawTime != 0 && e.rawTime != e.originalRawTime;
    }
    int tangent = 0;
    for (int i = 0; i < c->m_timeEventCount; ++i) tangent += c->m_timeEvents[i].type == 11 ? 1 : 0;
    std::printf("  read back: %d time events, %d of them tangent percentage\n", c->m_timeEventCount, tangent);
    ok = ok && tangent >= 1;
  }
  if (ok) ok = demo::SavePicture(window, kPicture, false) && Annotated(c, f.water, kPicture);
  DestroyWindow(window);
  win::script::PumpUntilIdle();
  if (!ok) std::fprintf(stderr, "kelt_host: the event-editing demo failed\n");
  return ok ? 0 : 1;
}
