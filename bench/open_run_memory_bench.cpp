// Memory of a run held open while it is written into: the peak resident
// memory of a process that quantitates a run for the first time (it writes
// the run's background, its copy of the method and its results while it
// reads the run), and of a viewer that holds the run open and reads a
// trace while another program writes into the file, each measured in a
// child process of its own. A run of about 500 MB against one of a tenth
// the size: the goal is the same bound for both (the first quantitation
// 128 MB, the viewer 64 MB), whatever the run's size.
// Writing the large run takes minutes, so it runs only when
// KELT_BENCH_CAPACITY is set; the folder goes at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "quant/quantitation_run.h"
#include "quant/results_sections.h"
#include "quorna/quorna.h"
#include "peak_resident.h"
#include "ratio_reporter.h"
#include "win/win_child.h"
#include "win/win_kernel.h"

namespace {

// Scans of the two runs; each scan is padded to the same number of peaks.
constexpr uint32_t kSmall = 2500, kLarge = 25000, kPeaksPerScan = 1600;

std::string DataOf(uint32_t scans) { return "C:\\Bench\\run" + std::to_string(scans) + ".kms"; }
std::string MethodOf(uint32_t scans) { return "C:\\Bench\\run" + std::to_string(scans) + ".mth"; }
std::string FreshOf(uint32_t scans) { return "C:\\Bench\\first" + std::to_string(scans) + ".kms"; }

bool WriteRun(uint32_t scans) {
  msfix::DHPlan plan;
  plan.run.scans = scans;
  plan.run.compounds = 6;
  plan.run.peaksPerScan = kPeaksPerScan;
  plan.run.endTime = plan.run.startTime + 20.0 * scans / kLarge;
  msfix::DHTruth truth;
  return msfix::WriteProcessedDataFile(DataOf(scans), MethodOf(scans), plan, &truth);
}

uint32_t SectionBytes(const std::string& path) {
  HSECTION s = OpenSectionReadOnly(path.c_str(), "MSData", nullptr);
  const uint32_t n = s ? GetSectionSize(s) : 0;
  if (s) CloseReadSection(s);
  return n;
}

void Record(benchmark::State& st, const std::string& name, double mb, double goal) {
  if (RecordPeak(st, name, mb, goal))
    st.counters["MS data MB"] = double(SectionBytes(DataOf(uint32_t(st.range(0))))) / (1 << 20);
}

bool TraceOf(const std::string& path) {
  HMSDATA h = OpenMSData(path.c_str(), "MSData", 0);
  if (!h) return false;
  STRUCT_CHAN_LIST c;
  STRUCT_MASS_LIST m;
  ParseChanList("All", &c);
  ParseMassList("91", &m);
  MS_TRACE_REQUEST r{};
  r.kind = MS_TRACE_BY_SCANS;
  r.scans.first = 0;
  r.scans.last = 0xFFFFFFFFu;
  void* block = nullptr;
  const uint32_t n = ReadMSTrace(h, &r, &c, &m, &block);
  FreeMSTrace(block);
  CloseMSData(h);
  return n > 0 && n != MS_TRACE_FAILED;
}

// The first quantitation of a copy of the run that holds no results yet.
void BM_FirstQuantitation_PeakResident(benchmark::State& st) {
  const uint32_t scans = uint32_t(st.range(0));
  double mb = -1;
  for (auto _ : st) {
    st.PauseTiming();
    const bool copied = CopyFileA(DataOf(scans).c_str(), FreshOf(scans).c_str(), FALSE) != FALSE;
    st.ResumeTiming();
    if (!copied) {
      st.SkipWithError("the run could not be copied");
      return;
    }
    mb = PeakResidentMB([&] {
      uint8_t options[QUANT_OPTIONS_SIZE];
      InitQuantOptions(options);
      const float one = 1.0f;
      std::memcpy(options + OPTIONS_SCALE_NUMERATOR, &one, 4);
      std::memcpy(options + OPTIONS_SCALE_DENOMINATOR, &one, 4);
      std::memcpy(options + OPTIONS_SAMPLE_AMOUNT, &one, 4);
      return DoTolmarQuantitation(nullptr, FreshOf(scans).c_str(), MethodOf(scans).c_str(), options) != FALSE;
    });
  }
  Record(st, "FirstQuantitation/" + std::to_string(scans), mb, 128);
}
BENCHMARK(BM_FirstQuantitation_PeakResident)->Arg(kSmall)->Arg(kLarge)->Iterations(1)->Unit(benchmark::kMillisecond);

// A viewer holds the run open and reads a trace; another program writes a
// section into the file meanwhile; the viewer reads the trace again.
void BM_ViewerWhileAnotherWrites_PeakResident(benchmark::State& st) {
  const uint32_t scans = uint32_t(st.range(0));
  const std::string path = DataOf(scans);
  double mb = -1;
  for (auto _ : st) {
    mb = PeakResidentMB([&] {
      HMSDATA held = OpenMSData(path.c_str(), "MSData", 0);
      if (!held || !TraceOf(path)) return false;
      win::child::Child writer = win::child::Start([&](const std::function<void()>&) {
        HSECTION s = CreateSection(path.c_str(), "ViewerBenchNote", nullptr);
        const char note[] = "written while a viewer holds the run";
        const bool ok = s && WriteSection(s, note, sizeof note) == sizeof note;
        return s && CloseSection(s) && ok ? 0 : 1;
      });
      const bool wrote = writer.pid >= 0 && win::child::Wait(writer) == 0;
      const bool again = TraceOf(path);
      CloseMSData(held);
      return wrote && again;
    });
  }
  Record(st, "ViewerWhileAnotherWrites/" + std::to_string(scans), mb, 64);
}
BENCHMARK(BM_ViewerWhileAnotherWrites_PeakResident)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* on = std::getenv("KELT_BENCH_CAPACITY");
  if (!on || !*on || *on == '0') {
    std::printf("open_run_memory_bench: set KELT_BENCH_CAPACITY=1 to write and read the 500 MB run\n");
    return 0;
  }
  if (!UseBenchRoot("open-run-memory-bench")) return 1;
  const std::string root = std::getenv("KELT_ROOT");
  // The runs are written by a child, so that what writing takes is no part
  // of the processes measured.
  win::child::Child writer = win::child::Start([](const std::function<void()>&) {
    for (uint32_t scans : {kSmall, kLarge})
      if (!WriteRun(scans)) {
        std::fprintf(stderr, "open_run_memory_bench: the %u-scan run could not be written\n", scans);
        return 1;
      }
    return 0;
  });
  int rc = writer.pid < 0 || win::child::Wait(writer) != 0 ? 1 : 0;
  if (rc == 0) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintMemoryFigures();
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
