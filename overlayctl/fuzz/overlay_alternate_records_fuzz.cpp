// libFuzzer target over the alternate MS data file record a host hands the
// overlay control, as overlay_alternate_file_fuzz hands it, to a control
// made hidden: the same record, spectra and noise label taken from the file
// it names, with no paint of the control and its toolbar (most of the
// other's time). Nothing faults; the control keeps the record as handed
// over and lets go of it when handed none.
#include <cstddef>
#include <cstdint>

#include "overlayctl/fuzz/alternate_file_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return alternate_file_run::Run(data, size, false);
}

extern "C" int KeltFuzzSeeds(const char* folder) { return alternate_file_run::WriteSeeds(folder); }
