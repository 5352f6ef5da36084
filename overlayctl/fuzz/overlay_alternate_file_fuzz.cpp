// libFuzzer target over the alternate MS data file record a host hands the
// overlay control (WM_USER+57): any slot, data type, lists and path bytes
// (terminated or not), then a spectrum at a time, over a range and one step
// on, a noise label and a paint on a detector plot whose alternate file is
// either a generated run or whatever the path names. Nothing faults; the
// control keeps the record as handed over.
// Whole path: readers alone in overlay_alternate_records_fuzz.
#include <cstddef>
#include <cstdint>

#include "overlayctl/fuzz/alternate_file_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return alternate_file_run::Run(data, size, true);
}

extern "C" int KeltFuzzSeeds(const char* folder) { return alternate_file_run::WriteSeeds(folder); }
