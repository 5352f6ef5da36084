// libFuzzer target over the records a summary report reads, as
// summary_records_fuzz takes them (a 2,871-byte report-format record, then
// whole 396-byte summary rows), written as the summary's and the control
// charts' text files only: the rows grouped, counted and put in their
// statistics without a fault, and a separated file with the same fields on
// every row. No pages, so that the fuzzer runs hundreds of inputs a second.
#include <cstdint>

#include "reportmakers/fuzz/summary_input.h"

extern "C" int KeltFuzzSeeds(const char* folder) { return fuzz::WriteSummarySeeds(folder); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  fuzz::PinNamedLibraries();
  const fuzz::SummaryInput in(data, size);
  fuzz::WriteSummaryTexts(in);
  return 0;
}
