// libFuzzer target over the records a summary report reads: the input's
// first 2,871 bytes are the report-format record (keys, group depth, title,
// statistics switches, text-file format), the rest whole 396-byte summary
// rows as the engine hands them over (texts without their ends, any run
// type, level and float). The report is written as pages and as a text
// file; nothing faults, a report with rows stores a page, and a separated
// text file comes back with the same fields on every row. The control
// charts of the same rows are drawn and written too. The whole path, a few
// dozen inputs a second: summary_text_fuzz reads the records alone, fast.
// Whole path: readers alone in summary_text_fuzz.
#include <cstdint>

#include "reportmakers/fuzz/fresh_reports_file.h"
#include "reportmakers/fuzz/summary_input.h"
#include "reportpages/msr_functions.h"

extern "C" int KeltFuzzSeeds(const char* folder) { return fuzz::WriteSummarySeeds(folder); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  fuzz::PinNamedLibraries();
  const fuzz::SummaryInput in(data, size);

  // The reports file is there already (the makers make one when it is
  // missing): emptying it costs less than a new store.
  char pages[MAX_PATH] = "C:\\FUZZ\\summary.msr";
  fuzz::Check(fuzz::FreshReportsFile(pages), "the reports file is made");
  const int32_t made = RPTS_MakeSummaryReport(SUMMARY_REPORT_PAGES, pages, nullptr, "C:\\FUZZ\\batch.seq", &in.list,
                                              in.format.data());
  fuzz::Check(made == (MSR_GetPageCount(pages) > 0 ? 1 : 0), "a summary is made exactly when a page is stored");

  // The control charts of the same rows: charts per page, value and limit
  // kinds from the input.
  char charts[MAX_PATH] = "C:\\FUZZ\\charts.msr";
  fuzz::Check(fuzz::FreshReportsFile(charts), "the reports file is made");
  const int32_t chartPages = RPTS_MakeChartsReport(SUMMARY_REPORT_PAGES, charts, nullptr, "C:\\FUZZ\\batch.seq",
                                                   &in.list, in.format.data());
  fuzz::Check(chartPages == (MSR_GetPageCount(charts) > 0 ? 1 : 0), "charts are made exactly when a page is stored");
  fuzz::WriteSummaryTexts(in);
  return 0;
}
