// MS data library speed: trace extraction against a plain loop over the same
// peaks in memory (goal: within 2x), a single-ion trace on a handle kept
// open against the same sum over scans already in memory (goal: within
// 1.5x) at 300, 3,000 and (KELT_BENCH_LARGE=1) 30,000 scans, the first open
// of a run against reading its file (goal: within 3x), averaging 50
// scans, centroiding (of the fixtures' realistic profile scans too: points
// per second and the share of the true ions of 1% of the base peak or more
// that come back).
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"
#include "standard_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "quorna/tests/ms_test_data.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace {

const char* const kPath = "C:\\Bench\\run3000.dat";

struct Data {
  std::vector<msfix::ScanData> scans;     // the same run in memory
  std::vector<msfix::ScanData> profile;   // profile scans for centroiding
  HMSDATA handle = nullptr;
};

Data& Run() {
  static Data d = [] {
    Data d;
    const msfix::RunPlan plan = StandardRunPlan(true);
    msfix::MakeRun(plan, nullptr, &d.scans);
    if (!msfix::WriteMsDataFile(kPath, plan, nullptr)) std::fprintf(stderr, "could not write the run\n");
    d.handle = OpenMSData(kPath, "MSData", 0);
    msfix::RunPlan prof;
    prof.scans = 50;
    prof.compounds = 20;
    prof.profile = true;
    prof.peaksPerScan = 200;
    prof.segments = {{1.0, 1, ""}};
    msfix::MakeRun(prof, nullptr, &d.profile);
    return d;
  }();
  return d;
}

uint32_t Trace(HMSDATA h, const STRUCT_CHAN_LIST& c, const STRUCT_MASS_LIST& m) {
  MS_TRACE_REQUEST r{};
  r.kind = MS_TRACE_BY_SCANS;
  r.scans.first = 0;
  r.scans.last = 0xFFFFFFFFu;
  void* block = nullptr;
  uint32_t n = ReadMSTrace(h, &r, &c, &m, &block);
  FreeMSTrace(block);
  return n == MS_TRACE_FAILED ? 0 : n;
}

uint32_t Trace(HMSDATA h, const char* massText) {
  STRUCT_CHAN_LIST c;
  STRUCT_MASS_LIST m;
  ParseChanList("All", &c);
  ParseMassList(massText, &m);
  return Trace(h, c, m);
}

struct PlainPoint {
  double time;
  uint32_t flag;
  int64_t value;
};

void BM_TotalIon_Quorna(benchmark::State& st) {
  Data& d = Run();
  if (Trace(d.handle, "RIC") != d.scans.size()) st.SkipWithError("wrong point count");
  for (auto _ : st) benchmark::DoNotOptimize(Trace(d.handle, "RIC"));
}
BENCHMARK(BM_TotalIon_Quorna)->Unit(benchmark::kMicrosecond);

void BM_TotalIon_PlainLoop(benchmark::State& st) {
  Data& d = Run();
  for (auto _ : st) {
    std::vector<PlainPoint> pts(d.scans.size());
    for (size_t i = 0; i < d.scans.size(); ++i) {
      int64_t sum = 0;
      for (auto& p : d.scans[i].peaks) sum += p.second;
      pts[i] = {d.scans[i].time, 0, sum};
    }
    benchmark::DoNotOptimize(pts.data());
  }
}
BENCHMARK(BM_TotalIon_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_SingleIon_Quorna(benchmark::State& st) {
  Data& d = Run();
  for (auto _ : st) benchmark::DoNotOptimize(Trace(d.handle, "207"));
}
BENCHMARK(BM_SingleIon_Quorna)->Unit(benchmark::kMicrosecond);

void BM_SingleIon_PlainLoop(benchmark::State& st) {
  Data& d = Run();
  for (auto _ : st) {
    std::vector<PlainPoint> pts(d.scans.size());
    for (size_t i = 0; i < d.scans.size(); ++i) {
      int64_t sum = 0;
      for (auto& p : d.scans[i].peaks)
        if (p.first >= 206.5 && p.first < 207.5) sum += p.second;
      pts[i] = {d.scans[i].time, 0, sum};
    }
    benchmark::DoNotOptimize(pts.data());
  }
}
BENCHMARK(BM_SingleIon_PlainLoop)->Unit(benchmark::kMicrosecond);

// What a caller that opens the data for every trace pays.
void BM_SingleIon_OpenAndRead(benchmark::State& st) {
  Run();
  for (auto _ : st) {
    HMSDATA h = OpenMSData(kPath, "MSData", 0);
    benchmark::DoNotOptimize(Trace(h, "207"));
    CloseMSData(h);
  }
}
BENCHMARK(BM_SingleIon_OpenAndRead)->Unit(benchmark::kMicrosecond);

// Opening the run on a fresh handle and reading one total-ion trace: the
// store reads only the byte ranges the trace needs (goal: within 1.5x of
// the plain loop).
void BM_TotalIon_OpenAndRead(benchmark::State& st) {
  Run();
  for (auto _ : st) {
    HMSDATA h = OpenMSData(kPath, "MSData", 0);
    benchmark::DoNotOptimize(Trace(h, "RIC"));
    CloseMSData(h);
  }
}
BENCHMARK(BM_TotalIon_OpenAndRead)->Unit(benchmark::kMicrosecond);

// The first open of a run in a process and one single-ion trace over it
// (every scan's points), against reading the file's bytes in 1 MiB calls
// (goal: within 3x). Each round opens one of six copies of the run in
// turn: the data library keeps fewer closed runs than that for the next
// open (four), so that every open reads its run anew. Page faults per open beside
// the time: fresh memory costs far more on some machines than here.
const char* const kFirstCopies[] = {"C:\\Bench\\first0.dat", "C:\\Bench\\first1.dat", "C:\\Bench\\first2.dat",
                                    "C:\\Bench\\first3.dat", "C:\\Bench\\first4.dat", "C:\\Bench\\first5.dat"};

bool FirstCopiesReady() {
  static const bool ready = [] {
    Run();
    for (const char* copy : kFirstCopies)
      if (!CopyFileA(kPath, copy, FALSE)) return false;
    return true;
  }();
  return ready;
}

DWORD PageFaults() {
  PROCESS_MEMORY_COUNTERS m{};
  return GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m) ? m.PageFaultCount : 0;
}

void BM_FirstOpen_Quorna(benchmark::State& st) {
  if (!FirstCopiesReady()) st.SkipWithError("no copies of the run");
  STRUCT_CHAN_LIST c;
  STRUCT_MASS_LIST m;
  ParseChanList("All", &c);
  ParseMassList("207", &m);
  size_t next = 0;
  double faults = 0;
  for (auto _ : st) {
    const DWORD before = PageFaults();
    HMSDATA h = OpenMSData(kFirstCopies[next++ % std::size(kFirstCopies)], "MSData", 0);
    benchmark::DoNotOptimize(Trace(h, c, m));
    CloseMSData(h);
    faults += double(PageFaults() - before);
  }
  st.counters["faults per open"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstOpen_Quorna)->Unit(benchmark::kMicrosecond);

// The same open and trace as the first thing a new process does: a child
// of this program opens one of the copies and tells the time that took (its
// own start and loading left out) and the page faults it cost.
const char kFirstOpenChild[] = "--first-open-child";
std::string g_self;

int FirstOpenChild(const char* path) {
  STRUCT_CHAN_LIST c;
  STRUCT_MASS_LIST m;
  ParseChanList("All", &c);
  ParseMassList("207", &m);
  const DWORD before = PageFaults();
  const auto start = std::chrono::steady_clock::now();
  HMSDATA h = OpenMSData(path, "MSData", 0);
  const uint32_t points = h ? Trace(h, c, m) : 0;
  if (h) CloseMSData(h);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.9f %lu\n", seconds, static_cast<unsigned long>(PageFaults() - before));
  return points ? 0 : 1;
}

void BM_FirstOpenInNewProcess_Quorna(benchmark::State& st) {
  if (!FirstCopiesReady() || g_self.empty()) st.SkipWithError("no copies of the run");
  const std::string command = "'" + g_self + "' " + kFirstOpenChild + " '" + kFirstCopies[0] + "'";
  double faults = 0;
  for (auto _ : st) {
    std::FILE* child = popen(command.c_str(), "r");
    double seconds = 0;
    unsigned long childFaults = 0;
    const bool read = child && std::fscanf(child, "%lf %lu", &seconds, &childFaults) == 2;
    if (!child || pclose(child) != 0 || !read) {
      st.SkipWithError("the child could not open the run");
      break;
    }
    st.SetIterationTime(seconds);
    faults += double(childFaults);
  }
  st.counters["faults per open"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstOpenInNewProcess_Quorna)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReadRunFile_Plain(benchmark::State& st) {
  if (!FirstCopiesReady() || !ReadFileRounds(st, kFirstCopies[0])) st.SkipWithError("cannot read the run");
}
BENCHMARK(BM_ReadRunFile_Plain)->Unit(benchmark::kMicrosecond);

// The runs are the same run at other lengths (same scan rate, 40 compounds):
// 300 scans hold 103,000 points (343 a scan, 1.7 in the window), 3,000 hold
// 1.12 million (372 a scan, 1.9 in the window), so 3,000 is 10.8x the work.
// A bisection touches some eight lines a scan, about 150 KB at 300 scans
// and 1.5 MB at 3,000, past the core's own 1 MB cache: the in-memory sum
// grows past 10x. A handle's traces after the first find where each whole
// mass starts in each scan from the earlier ones, and ask for those lines
// scans ahead: two lines a scan. A fresh handle reads the whole run.
// The same single-ion trace at several run lengths, on runs of one scan
// function: on a handle kept open, against the same sum over the scans
// already in memory as the image lays them out (masses, then counts; the
// window found by bisection), and opened for every trace against the plain
// loop over the fixture's scans.
struct SizedRun {
  std::string path;
  std::vector<msfix::ScanData> scans;
  size_t points = 0;
  std::vector<std::vector<double>> masses;
  std::vector<std::vector<uint32_t>> counts;
  HMSDATA handle = nullptr;
};

SizedRun& Sized(int64_t n) {
  static std::map<int64_t, SizedRun> runs;
  auto it = runs.find(n);
  if (it != runs.end()) return it->second;
  SizedRun& r = runs[n];
  r.path = "C:\\Bench\\ion" + std::to_string(n) + ".dat";
  const msfix::RunPlan plan = StandardRunPlan(true, static_cast<uint32_t>(n));
  msfix::MakeRun(plan, nullptr, &r.scans);
  for (auto& s : r.scans) {
    r.points += s.peaks.size();
    r.masses.emplace_back();
    r.counts.emplace_back();
    for (auto& p : s.peaks) r.masses.back().push_back(p.first), r.counts.back().push_back(p.second);
  }
  if (msfix::WriteMsDataFile(r.path, plan, nullptr)) r.handle = OpenMSData(r.path.c_str(), "MSData", 0);
  return r;
}

// Time per stored point beside each sized run's time: the longer runs hold
// more points a scan, which a read of the whole run pays for.
void PerPoint(benchmark::State& st, const SizedRun& r) {
  st.counters["per point"] = benchmark::Counter(double(r.points), benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}

// The caller of an open run holds its channel and mass lists.
void BM_Ion_OpenRun(benchmark::State& st) {
  SizedRun& r = Sized(st.range(0));
  STRUCT_CHAN_LIST c;
  STRUCT_MASS_LIST m;
  ParseChanList("All", &c);
  ParseMassList("207", &m);
  if (!r.handle || Trace(r.handle, c, m) != r.scans.size()) st.SkipWithError("no run");
  for (auto _ : st) benchmark::DoNotOptimize(Trace(r.handle, c, m));
  PerPoint(st, r);
}

void BM_Ion_InMemory(benchmark::State& st) {
  SizedRun& r = Sized(st.range(0));
  for (auto _ : st) {
    std::vector<PlainPoint> pts(r.scans.size());
    for (size_t i = 0; i < r.scans.size(); ++i) {
      const std::vector<double>& m = r.masses[i];
      const uint32_t* c = r.counts[i].data();
      size_t k = static_cast<size_t>(std::lower_bound(m.begin(), m.end(), 206.5) - m.begin());
      int64_t sum = 0;
      for (; k < m.size() && m[k] < 207.5; ++k) sum += c[k];
      pts[i] = {r.scans[i].time, 0, sum};
    }
    benchmark::DoNotOptimize(pts.data());
  }
  PerPoint(st, r);
}

void BM_Ion_PlainLoop(benchmark::State& st) {
  SizedRun& r = Sized(st.range(0));
  for (auto _ : st) {
    std::vector<PlainPoint> pts(r.scans.size());
    for (size_t i = 0; i < r.scans.size(); ++i) {
      int64_t sum = 0;
      for (auto& p : r.scans[i].peaks)
        if (p.first >= 206.5 && p.first < 207.5) sum += p.second;
      pts[i] = {r.scans[i].time, 0, sum};
    }
    benchmark::DoNotOptimize(pts.data());
  }
  PerPoint(st, r);
}

void BM_Ion_OpenAndRead(benchmark::State& st) {
  SizedRun& r = Sized(st.range(0));
  for (auto _ : st) {
    HMSDATA h = OpenMSData(r.path.c_str(), "MSData", 0);
    benchmark::DoNotOptimize(Trace(h, "207"));
    CloseMSData(h);
  }
  PerPoint(st, r);
}

using mstest::Exchange;

void BM_Average50Scans(benchmark::State& st) {
  Data& d = Run();
  std::vector<std::vector<uint8_t>> bufs;
  for (size_t i = 1000; i < 1050; ++i) bufs.push_back(Exchange(d.scans[i].peaks));
  std::vector<void*> ptrs;
  for (auto& b : bufs) ptrs.push_back(b.data());
  for (auto _ : st) {
    // Freeing the result keeps the call; DoNotOptimize on the pointer is
    // miscompiled by g++ 12 under AddressSanitizer.
    FreeBlock(AverageSpectra(ptrs.data(), 50, nullptr, nullptr, nullptr, nullptr));
  }
  st.counters["peaks/s"] = benchmark::Counter(50.0 * 400, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Average50Scans)->Unit(benchmark::kMicrosecond);

void BM_CentroidProfileScans(benchmark::State& st) {
  Data& d = Run();
  std::vector<std::vector<uint8_t>> bufs;
  size_t points = 0;
  for (auto& s : d.profile) bufs.push_back(Exchange(s.peaks)), points += s.peaks.size();
  CMS_CentroidEngine engine;
  engine.Init();
  MS_CENTROID_ENGINE_PARAMS p{};
  p.smoothPoints = 3;
  p.searchPoints = 3;
  for (auto _ : st) {
    st.PauseTiming();
    auto work = bufs;
    st.ResumeTiming();
    for (auto& b : work) benchmark::DoNotOptimize(engine.CentroidSpec(nullptr, nullptr, (const void*)nullptr, b.data(), &p));
  }
  st.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CentroidProfileScans)->Unit(benchmark::kMicrosecond);

// Realistic profile scans: every point of the range with its noise, ions
// at exact masses; 4, 10 and 30 points per peak (peaks 0.3 wide at half
// height). Spectra whose base peak holds 20,000 counts or more.
struct Realistic {
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<std::vector<std::pair<double, double>>> ions;
  size_t points = 0;
};

const Realistic& RealisticScans(int pointsPerPeak) {
  static std::map<int, Realistic> made;
  auto it = made.find(pointsPerPeak);
  if (it != made.end()) return it->second;
  Realistic& r = made[pointsPerPeak];
  msfix::RunPlan plan;
  plan.seed = 11;
  plan.scans = 400;
  plan.compounds = 40;
  plan.profile = true;
  plan.profileWidth = 0.3;
  plan.profileStep = 2.548 * 0.3 / pointsPerPeak;
  plan.peaksPerScan = 100;
  plan.segments = {{1.0, 1, ""}};
  std::vector<msfix::ScanData> scans;
  msfix::MakeRun(plan, nullptr, &scans);
  for (auto& s : scans) {
    double base = 0;
    for (auto& ion : s.ions) base = std::max(base, ion.second);
    if (base < 20000) continue;
    r.buffers.push_back(Exchange(s.peaks));
    r.ions.push_back(s.ions);
    r.points += s.peaks.size();
  }
  return r;
}

// Share of the ions of 1% of the base peak or more (ions within 0.3 of each
// other taken as one) with a centroid within 0.15 of them.
double ShareFound(const Realistic& r, const std::vector<std::vector<uint8_t>>& centroided) {
  size_t ions = 0, found = 0;
  for (size_t s = 0; s < r.ions.size(); ++s) {
    std::vector<std::pair<double, double>> groups;  // (low, high) of each group, then its counts
    std::vector<double> counts;
    for (auto& [m, v] : r.ions[s]) {
      if (!groups.empty() && m - groups.back().second < 0.3) {
        groups.back().second = m;
        counts.back() += v;
      } else {
        groups.push_back({m, m});
        counts.push_back(v);
      }
    }
    const double base = *std::max_element(counts.begin(), counts.end());
    uint32_t n;
    std::memcpy(&n, centroided[s].data(), 4);
    for (size_t g = 0; g < groups.size(); ++g) {
      if (counts[g] < 0.01 * base) continue;
      ++ions;
      for (uint32_t k = 0; k < n; ++k) {
        double m;
        std::memcpy(&m, centroided[s].data() + 5 + 13 * k, 8);
        if (m >= groups[g].first - 0.15 && m <= groups[g].second + 0.15) {
          ++found;
          break;
        }
      }
    }
  }
  return ions ? double(found) / double(ions) : 0.0;
}

void BM_CentroidRealisticScans(benchmark::State& st) {
  const Realistic& r = RealisticScans(static_cast<int>(st.range(0)));
  CMS_CentroidEngine engine;
  engine.Init();
  MS_CENTROID_ENGINE_PARAMS p{};
  p.smoothPoints = 3;
  p.searchPoints = 3;
  std::vector<std::vector<uint8_t>> work;
  for (auto _ : st) {
    st.PauseTiming();
    work = r.buffers;
    st.ResumeTiming();
    for (auto& b : work) benchmark::DoNotOptimize(engine.CentroidSpec(nullptr, nullptr, (const void*)nullptr, b.data(), &p));
  }
  st.counters["points/s"] = benchmark::Counter(double(r.points), benchmark::Counter::kIsIterationInvariantRate);
  st.counters["ions found"] = ShareFound(r, work);
  st.counters["spectra"] = double(r.buffers.size());
}
BENCHMARK(BM_CentroidRealisticScans)->Arg(4)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kFirstOpenChild) == 0) return FirstOpenChild(argv[2]);
  {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) g_self.assign(self, static_cast<size_t>(n));
  }
  const std::vector<int64_t> lengths = RunLengths();
  for (auto [name, fn] : {std::pair{"BM_Ion_OpenRun", &BM_Ion_OpenRun}, std::pair{"BM_Ion_InMemory", &BM_Ion_InMemory},
                          std::pair{"BM_Ion_PlainLoop", &BM_Ion_PlainLoop},
                          std::pair{"BM_Ion_OpenAndRead", &BM_Ion_OpenAndRead}}) {
    auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
    for (int64_t n : lengths) b->Arg(n);
  }
  if (!UseBenchRoot("quorna-bench")) return 1;
  if (!Run().handle) {
    std::fprintf(stderr, "quorna_bench: the 3,000-scan run could not be written or opened\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_TotalIon_Quorna", "BM_TotalIon_PlainLoop", 2.0);
  reporter.PrintRatio("BM_SingleIon_Quorna", "BM_SingleIon_PlainLoop", 2.0);
  reporter.PrintRatio("BM_SingleIon_OpenAndRead", "BM_SingleIon_PlainLoop", 2.0);
  reporter.PrintRatio("BM_TotalIon_OpenAndRead", "BM_TotalIon_PlainLoop", 1.5);
  reporter.PrintRatio("BM_FirstOpen_Quorna", "BM_ReadRunFile_Plain", 3.0);
  reporter.PrintRatio("BM_FirstOpenInNewProcess_Quorna/iterations:5/manual_time", "BM_ReadRunFile_Plain", 3.0);
  for (int64_t n : lengths) {
    const std::string s = "/" + std::to_string(n);
    reporter.PrintRatio("BM_Ion_OpenRun" + s, "BM_Ion_InMemory" + s, 1.5);
    reporter.PrintRatio("BM_Ion_OpenAndRead" + s, "BM_Ion_PlainLoop" + s, 2.0);
  }
  // Growth from each length to the next, against the growth in scans.
  for (size_t k = 1; k < lengths.size(); ++k)
    for (const char* name : {"BM_Ion_OpenRun", "BM_Ion_OpenAndRead"}) {
      const std::string a = std::string(name) + "/" + std::to_string(lengths[k]);
      const std::string b = std::string(name) + "/" + std::to_string(lengths[k - 1]);
      reporter.PrintRatio(a, b, double(lengths[k]) / double(lengths[k - 1]));
    }
  CloseMSData(Run().handle);
  for (const char* copy : kFirstCopies) DeleteFileA(copy);
  for (int64_t n : lengths)
    if (Sized(n).handle) CloseMSData(Sized(n).handle);
  return 0;
}
