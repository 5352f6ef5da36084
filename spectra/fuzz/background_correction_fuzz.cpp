// libFuzzer target over the background correction stored in a data file
// ("BackgroundCorr"): the input replaces it in a small two-segment run. The
// correction is then read as the spectrum makers and the chromatogram read
// it: its ranges listed, its marks made, the background spectrum of scans
// at the start, middle and end made, and a corrected average taken. No
// read faults; the ranges a correction lists are the ranges it counts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "jessul32/background_marks.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "spectra/fuzz/correction_inputs.h"
#include "spectra/tol_spectra.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"
#include "win/win_file_facts.h"

namespace {

const char kPath[] = "C:\\FUZZ\\RUN1.KMS";

void ReadCorrection() {
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kPath, 0);
  if (!wf) return;
  if (STRUCT_FILE_BC* bc = BuildBackCorrFromRefSpts(wf)) {
    const int32_t ranges = CountBackCorrRanges(bc);
    fuzz::Check(ranges >= 0, "a negative range count");
    STRUCT_FILE_BC_ENTRY e;
    for (int32_t i = 0; i < ranges && i < 4096; ++i)
      fuzz::Check(GetBackCorrRange(bc, i, &e) != 0, "a counted range cannot be read");
    fuzz::Check(GetBackCorrRange(bc, ranges, &e) == 0, "a range past the count");
    if (STRUCT_BC_MARKS* marks = GetBackCorrMarks(bc, wf)) {
      const uint64_t need = sizeof *marks + uint64_t(marks->rangeCount) * sizeof(STRUCT_BC_MARK_RANGE) +
                            uint64_t(marks->pointCount) * sizeof(STRUCT_BC_MARK_POINT) +
                            uint64_t(marks->sampleCount) * sizeof(STRUCT_BC_MARK_SAMPLE);
      fuzz::Check(need <= GetBlockSize(marks), "marks longer than their block");
      FreeBackCorrMarks(marks);
    }
    FreeBackCorr(bc);
  }
  STRUCT_CHAN_LIST merged;
  ParseChanList("Merged", &merged);
  for (uint32_t scan : {1u, 2u, 60u, 119u, 120u, 121u}) TOL_Free(TOL_MakeBCSptForScan(wf, scan, &merged));
  TOL_Free(TOL_MakeBCAvgSptFromScanRange(wf, &merged, 40, 52));
  FreeWorkFileStruct(wf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::KeptFile file(kPath, fuzz::WriteCorrectionRun);
  file.Put(BACKCORR_SECTION, data, size);
  ReadCorrection();
  return 0;
}

// Seeds: corrections as the user stores them.
extern "C" int KeltFuzzSeeds(const char* folder) {
  return fuzz::WriteCorrectionSeeds(folder, "correction-", [](const char* path, const std::vector<uint32_t>& scans,
                                                              size_t k) {
    STRUCT_FILE_BC* bc = NewBackCorr(path);
    for (uint32_t s : scans)
      if (bc) bc = AddBackCorrRange(bc, s, 1.0 + s / 30.0, s + 1 + uint32_t(k), 1.0 + (s + 2) / 30.0);
    return bc;
  });
}
