#pragma once
// For the fuzz targets over a data file's stored background correction
// ("BackgroundCorr"): the small two-segment run the input's correction is
// put into, and the seeds, corrections stored as a user makes them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "jessul32/background_subtraction.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"
#include "win/win_kernel.h"

namespace fuzz {

inline msfix::RunPlan CorrectionRun() {
  msfix::RunPlan plan;
  plan.scans = 120;
  plan.compounds = 4;
  plan.startTime = 1.0;
  plan.endTime = 5.0;
  return plan;
}

// Writes the run to path (its folder made first); false when it cannot.
inline bool WriteCorrectionRun(const char* path) {
  CreateDirectoryA("C:\\FUZZ", nullptr);
  msfix::RunTruth truth;
  return msfix::WriteMsDataFile(path, CorrectionRun(), &truth);
}

// One seed per plan of first scans: one range, a range in each segment,
// several ranges of a few scans each. make(path, scans, k) gives the
// correction of plan k; its stored bytes become folder/<prefix>k.
template <class Make>
int WriteCorrectionSeeds(const char* folder, const char* prefix, Make make) {
  UseOwnRoot();
  const char path[] = "C:\\FUZZ\\SEED.KMS";
  if (!WriteCorrectionRun(path)) return 1;
  const std::vector<std::vector<uint32_t>> plans = {{10}, {10, 70}, {5, 20, 35, 80, 100}};
  for (size_t k = 0; k < plans.size(); ++k) {
    STRUCT_FILE_BC* bc = make(path, plans[k], k);
    if (!bc || !SaveBackCorr(path, bc)) return 1;
    FreeBackCorr(bc);
    const std::optional<std::string> bytes = SectionBytes(path, BACKCORR_SECTION);
    if (!bytes) return 1;
    WriteBytes(std::string(folder) + "/" + prefix + std::to_string(k), reinterpret_cast<const uint8_t*>(bytes->data()),
               bytes->size());
  }
  return 0;
}

}  // namespace fuzz
