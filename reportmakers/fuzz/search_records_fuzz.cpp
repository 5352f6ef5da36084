// libFuzzer target over the search records a host hands the library-search
// reports: search definitions (library list, library numbers and the
// constraints in their parameters), the search with its names, counts,
// mode, peaks and hit table, and a list search, all from the input, against
// a small library whose entries carry structures. Every maker runs on
// pages; nothing faults and every block allocated is freed.
// Whole path: readers alone in search_hits_fuzz.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "orvik32/orvik32.h"
#include "reportmakers/fuzz/fresh_reports_file.h"
#include "reportmakers/fuzz/search_input.h"
#include "reportmakers/library_search_blocks.h"
#include "reportmakers/library_search_reports.h"
#include "reportpages/reports_file.h"
#include "testing/fuzz_support.h"
#include "win/win_kernel.h"

namespace {

// An empty reports file: the last one emptied of its pages costs less than
// a new store.
void NewReports(const char* path) { fuzz::Check(fuzz::FreshReportsFile(path), "the reports file is made"); }

}  // namespace

extern "C" int KeltFuzzSeeds(const char* folder) { return search_input::WriteSeeds(folder); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  search_input::WriteLibrary();
  const uint32_t blocks = GetLiveBlockCount();
  search_input::Records records(data, size);
  search_input::Reader& in = records.in;
  STRUCT_NIST_SEARCH& search = records.search;
  STRUCT_MSP_SEARCH& msp = records.msp;
  const int n = records.n;

  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  prefs.spooler.orientation = int16_t(in.Get<uint8_t>() % 3);
  prefs.sptsReport.flags[0] = in.Get<uint8_t>() & 1;
  prefs.sptsPlots.showStructures = 1;
  const int16_t best = in.Get<int8_t>();
  const int32_t index = in.Get<int8_t>();
  constexpr char kReports[] = "C:\\FUZZ\\search.msr";
  NewReports(kReports);
  char name[MAX_PATH];
  std::strcpy(name, kReports);
  RPTS_MakeHitListReport(name, 0, &prefs, &search);
  RPTS_MakeBestHitListReport(name, 0, int16_t(index & 1), &prefs, &search, best, 0);
  RPTS_MakeMatchHitReport(name, &prefs, &search, index, 0);
  NewReports(kReports);
  RPTS_MakeNISTSearchTopTenReport(name, &prefs, &search);
  RPTS_MakeMSPHitListReport(name, 0, &prefs, &msp, 0);
  char text[96];
  for (int i = -1; i <= n; ++i) {
    FormatNistHitSimilarity(&search, i, text);
    fuzz::Check(std::strlen(text) < 80, "the similarity text fits");
  }
  fuzz::Check(GetLiveBlockCount() == blocks, "every block is freed");
  return 0;
}
