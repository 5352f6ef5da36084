// The target-compound pages of processed runs of 50, 100, 200 and 400
// compounds (a page a compound, its result rows, no graphics). Each page
// reads its compound's method record; the report must grow with the method,
// not with its square. Goals: four times the compounds take at most 4.5
// times the processor time (400 against 100, and 200 against 50).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "common/preference_records.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "reportmakers/compound_makers.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_makers.h"
#include "reportpages/reports_file.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

const int kSizes[] = {50, 100, 200, 400};
STRUCT_REPORT_PREFS g_prefs{};

struct Run {
  std::string data, method, section;
};
std::map<int, Run> g_runs;

std::string Name(const char* stem, int n, const char* ext) {
  char s[MAX_PATH];
  std::snprintf(s, sizeof s, "C:\\Bench\\%s%d.%s", stem, n, ext);
  return s;
}

// The method's compound pages: identified compounds, target pages with the
// method's result rows, no chromatogram or spectrum panes.
bool PlainCompoundPages(const Run& run) {
  STRUCT_REPORT_FORMAT f{};
  if (!ReadReportFormat(run.method.c_str(), run.section.c_str(), &f)) return false;
  f.compound.kindMask = 1;
  f.compound.pageStyle = 0;
  for (int i = 0; i < 6; ++i) f.compound.targetSpectra[i] = 0;  // the panes
  f.compound.targetSegmentLine = 0;
  return WriteReportFormat(run.method.c_str(), run.section.c_str(), &f) != 0;
}

bool MakeReport(int n) {
  const Run& run = g_runs[n];
  const std::string reports = Name("pages", n, "msr");
  DeleteFileA(reports.c_str());
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "%s", reports.c_str());
  return RPTS_MakeTargetCompoundReports(run.method.c_str(), run.section.c_str(), run.data.c_str(), name, &g_prefs, 0,
                                        0, nullptr, 0, 0) != 0;
}

bool Ready() {
  WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:", GetWorkstationIniPath());
  CreateDirectoryA("C:\\TEMP", nullptr);
  KELT_GetCurrDefReportPrefs(&g_prefs);
  for (int n : kSizes) {
    Run run{Name("RUN", n, "KMS"), Name("RUN", n, "MTH"), {}};
    msfix::DHPlan plan;
    plan.run.scans = uint32_t(n) * 12;
    plan.run.endTime = 2.0 + n * 0.1;
    plan.run.compounds = n;
    plan.run.segments = {{1.0, 1, ""}};
    msfix::DHTruth truth;
    if (!msfix::WriteProcessedDataFile(run.data.c_str(), run.method.c_str(), plan, &truth)) return false;
    char section[80] = {};
    if (!BuildDHSectionName(section, "MSReportFormat2", truth.moduleId, truth.moduleAddress, "1")) return false;
    run.section = section;
    if (!PlainCompoundPages(run)) return false;
    g_runs[n] = run;
    if (!MakeReport(n)) return false;
    CRptsFileHandler file(Name("pages", n, "msr").c_str(), nullptr);
    std::printf("%d compounds: %d pages\n", n, int(file.GetCountOfPages()));
    if (file.GetCountOfPages() < n) return false;
  }
  return true;
}

void BM_CompoundPages(benchmark::State& st) {
  for (auto _ : st)
    if (!MakeReport(int(st.range(0)))) {
      st.SkipWithError("the compound report stored no page");
      return;
    }
}
BENCHMARK(BM_CompoundPages)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!UseBenchRoot("compound-pages-bench")) return 1;
  if (!Ready()) {
    std::fprintf(stderr, "compound_pages_bench: a report was not made\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The growth is judged on processor time: every page's durable commit
  // waits on the disk alike, and that wait would hide a reading that grows
  // with the method.
  const std::pair<const char*, const char*> pairs[] = {{"BM_CompoundPages/400", "BM_CompoundPages/100"},
                                                       {"BM_CompoundPages/200", "BM_CompoundPages/50"}};
  for (const auto& [a, b] : pairs) {
    reporter.PrintRatio(a, b, 0);
    const RatioReporter::Figure cpu = reporter.RatioFigure(a, b, true);
    if (cpu.median < 0) continue;
    std::printf("ratio cpu %-24s / %-22s = %6.2f (range %.2f-%.2f; goal <= 4.50)%s\n", a, b, cpu.median, cpu.low,
                cpu.high, RatioReporter::MissMark(cpu.median, 4.5));
  }
  return 0;
}
