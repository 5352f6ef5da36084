// libFuzzer target over the data-handling results of a processed run as
// stored: the first input byte picks one of the sections its data handling
// stored for the run's module (in name order), the rest replaces that
// section's bytes, and the results are read back as the
// report and the chromatogram read them. No read faults; a counted result
// reads, none past the count, and its points lie inside the point table.
// The engine itself runs in dh_engine_fuzz, a few dozen inputs a second.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dh_fuzz_runs.h"
#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"

namespace {

const char kData[] = "C:\\FUZZ\\RESULTS.KMS";

bool MakeRun(const char* path) {
  msfix::DHTruth truth;
  return msfix::WriteProcessedDataFile(path, "C:\\FUZZ\\RESULTS.KMT", fuzz::SmallDHPlan(), &truth);
}

// The sections of the plan's module ("<base>.<id>.<address>.<tag>"), in name order.
std::vector<std::string> ResultSections(const char* path) {
  const msfix::DHPlan plan = fuzz::SmallDHPlan();
  char module[16];
  std::snprintf(module, sizeof module, ".%04X.%04X.", unsigned(plan.moduleId), unsigned(plan.moduleAddress));
  std::vector<std::string> names;
  if (HSECTION listing = FindSectionsByStem(path, "")) {
    for (int32_t i = 0, n = CountSectionMatches(listing); i < n; ++i) {
      char name[300] = {};
      if (GetSectionMatchName(listing, i, name, sizeof name) && std::string(name).find(module) != std::string::npos)
        names.push_back(name);
    }
    CloseReadSection(listing);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The run is made once; only the readers run on it, so the section an
  // input replaces is the one put back before the next input.
  static fuzz::KeptFile file = [] {
    fuzz::KeptFile kept(kData, MakeRun);
    kept.OnlyRead();
    return kept;
  }();
  if (size < 1 || !file.Ready()) return 0;
  static const std::vector<std::string> names = ResultSections(kData);
  if (names.empty()) return 0;
  if (!file.Put(names[data[0] % names.size()], data + 1, size - 1)) return 0;
  const msfix::DHPlan plan = fuzz::SmallDHPlan();
  fuzz::ReadBackDHResults(kData, plan.moduleId, plan.moduleAddress);
  return 0;
}

// Seeds: each result section as the engine stored it.
extern "C" int KeltFuzzSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  const char path[] = "C:\\FUZZ\\SEED.KMS";
  if (!MakeRun(path)) return 1;
  const std::vector<std::string> names = ResultSections(path);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string bytes(1, char(i));
    bytes += fuzz::SectionBytes(path, names[i].c_str()).value_or(std::string());
    fuzz::WriteBytes(std::string(folder) + "/section-" + std::to_string(i),
                     reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  return names.empty() ? 1 : 0;
}
