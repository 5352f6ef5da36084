// libFuzzer target over the readers behind the event editing control: the
// input becomes a processed run's peak events, peak table and time events
// (as event_editing_fuzz takes them, seeds alike), and the run is read as
// the control reads it when it loads them. No read faults; every peak
// table entry and valley read names events and entries that were read.
// The whole control, with its edits and saves, is driven by
// event_editing_fuzz; this one runs the readers thousands of times as often.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "plotengine/peak_events.h"
#include "specialctl/fuzz/event_input.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"

namespace {

const char kPath[] = "C:\\FUZZ\\EVENTS.KMS";

msfix::DHTruth& Truth() {
  static msfix::DHTruth truth;
  return truth;
}

// The run is made once; each input replaces its three sections (the others
// stay as made), so one pooled store connection serves every input.
fuzz::KeptFile& Run() {
  static fuzz::KeptFile run(kPath, [](const char* path) {
    CreateDirectoryA("C:\\FUZZ", nullptr);
    return msfix::WriteProcessedDataFile(path, "C:\\FUZZ\\EVENTS.MTH", fuzz::SmallEventsPlan(), &Truth());
  });
  return run;
}

void CheckDrawEvents(const STRUCT_OPLOT_DRAW_EVENTS& r) {
  const int16_t events = r.eventCount, baselines = r.baselineCount, valleys = r.valleyCount, peaks = r.peakCount;
  fuzz::Check(events >= 0 && (events == 0 || r.events), "the events read are there");
  fuzz::Check(baselines >= 0 && (baselines == 0 || r.baselines), "the peak table read is there");
  fuzz::Check(peaks >= 0 && (peaks == 0 || r.peaks), "the peaks read are there");
  fuzz::Check(valleys >= 0 && (valleys == 0 || r.valleys), "the valleys derived are there");
  auto event = [&](int16_t i) { return i >= 0 && i < events; };
  for (int16_t b = 0; b < baselines; ++b) {
    const STRUCT_OPLOT_BASELINE& l = r.baselines[b];
    fuzz::Check(event(l.startEvent) && event(l.endEvent), "a peak table entry names events read");
    fuzz::Check((l.altStartEvent == -1 || event(l.altStartEvent)) && (l.altEndEvent == -1 || event(l.altEndEvent)),
                "a re-pointed entry names events read");
  }
  for (int16_t v = 0; v < valleys; ++v) {
    const STRUCT_OPLOT_VALLEY& y = r.valleys[v];
    fuzz::Check(event(y.event) && y.baseline >= 0 && y.baseline < baselines, "a valley names what was read");
    fuzz::Check(event(y.spanStartEvent) && event(y.spanEndEvent), "a valley's span names events read");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EventInput in;
  if (!fuzz::ReadEventInput(data, size, &in)) return 0;
  fuzz::KeptFile& run = Run();
  if (!run.Ready()) return 0;
  const uint16_t id = Truth().moduleId, address = Truth().moduleAddress;
  static const std::vector<std::string> names = fuzz::EventSectionNames(id, address);
  static const std::set<std::string> replaced(names.begin(), names.end());
  run.Begin(replaced);
  for (const std::string& name : names) run.Touched(name);
  {
    // The run is a shared file: its sections change under its claim.
    orvik::FileChange change(kPath);
    fuzz::Check(change.held(), "the run cannot be claimed");
    fuzz::WriteEventInput(kPath, id, address, in);
    (void)change.Commit();  // a failed commit only leaves the last input's sections
  }
  run.Settled();

  // The run's data never change, so its work file is made once: making one
  // reads the run's data again (the store's file changed), which took most
  // of an input's time. The readers take its path, kind, module and scale
  // only, which its head holds; event_editing_fuzz makes it as the control
  // does. Freed as the process ends, for the leak check.
  static STRUCT_WORK_FILE* const wf = [] {
    STRUCT_WORK_FILE* made = MakeWorkFileStruct(kPath, 1);
    std::atexit([] { FreeWorkFileStruct(wf); });
    return made;
  }();
  STRUCT_OPLOT_DRAW_EVENTS r{};
  if (OPLOT_ReadDrawEventsOf(wf, 0, &r)) CheckDrawEvents(r);
  OPLOT_FreeDrawEvents(&r);
  if (names.size() == 3) {
    STRUCT_OPLOT_TIME_EVENT* times = nullptr;
    const int16_t n = OPLOT_ReadTimeEvents(kPath, names[2].c_str(), &times);
    fuzz::Check(n >= 0 && (n == 0 || times), "the time events read are there");
    fuzz::Check(n <= static_cast<int16_t>(in.times.size()), "no more time events read than stored");
    if (times) FreeBlock(times);
  }
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) { return fuzz::WriteEventSeeds(folder); }
