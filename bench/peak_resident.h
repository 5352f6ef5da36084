#pragma once
// Peak resident memory of a piece of work, measured in a child process of
// its own: a child begins its own peak, so the parent's fixtures do not
// count. The figures are kept by name with their goals for the summary.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "win/win_child.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

// Peak resident memory (MB) of a child process that runs fn; -1 when fn or
// the child failed.
inline double PeakResidentMB(const std::function<bool()>& fn) {
  const std::string out = win::paths::ToHost("C:\\Bench\\peak.txt");
  std::remove(out.c_str());
  win::child::Child c = win::child::Start([&](const std::function<void()>&) {
    if (!fn()) return 1;
    PROCESS_MEMORY_COUNTERS m{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m)) return 2;
    std::FILE* f = std::fopen(out.c_str(), "w");
    if (!f) return 3;
    std::fprintf(f, "%.3f\n", static_cast<double>(m.PeakWorkingSetSize) / (1 << 20));
    return std::fclose(f) == 0 ? 0 : 3;
  });
  if (c.pid < 0 || win::child::Wait(c) != 0) return -1;
  double mb = -1;
  if (std::FILE* f = std::fopen(out.c_str(), "r")) {
    if (std::fscanf(f, "%lf", &mb) != 1) mb = -1;
    std::fclose(f);
  }
  return mb;
}

inline std::map<std::string, std::pair<double, double>>& MemoryFigures() {  // name: (MB, goal)
  static std::map<std::string, std::pair<double, double>> figures;
  return figures;
}

// The figure of a benchmark, or its error when the child failed.
inline bool RecordPeak(benchmark::State& st, const std::string& name, double mb, double goal) {
  if (mb < 0) {
    st.SkipWithError("the measured child failed");
    return false;
  }
  st.counters["peak resident MB"] = mb;
  MemoryFigures()[name] = {mb, goal};
  return true;
}

inline void PrintMemoryFigures() {
  for (const auto& [name, figure] : MemoryFigures())
    std::printf("memory %-36s = %8.1f MB (goal <= %.2f)\n", name.c_str(), figure.first, figure.second);
}
