// libFuzzer target over the result sections as the report code reads them
// through the quantitation engine: the input is split into the results,
// qualifier and TIC sections of a processed data file (two u32 lengths
// first), which are then read as the reports read them: the header, every
// step, each step's internal-standard step, its qualifier record and its
// library hits. Nothing faults; returned hit records are whole blocks.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/engine_entries.h"
#include "common/results_access.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace {

const char kData[] = "C:\\FUZZ\\results.kms";
const char kMethod[] = "C:\\FUZZ\\results.mth";
constexpr size_t kHeader = 2635, kStep = 1375;

std::string Section(const char* path, const char* name) {
  return fuzz::SectionBytes(path, name).value_or(std::string());
}

const std::string& Pristine() {
  static const std::string bytes = [] {
    msfix::DHPlan plan;
    plan.unknowns = 2;
    plan.run.scans = 300;
    msfix::DHTruth truth;
    msfix::WriteProcessedDataFile("C:\\FUZZ\\pristine.kms", kMethod, plan, &truth);
    return fuzz::ReadBytes(win::paths::ToHost("C:\\FUZZ\\pristine.kms"));
  }();
  return bytes;
}

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  // The readers load and free the engine on every call; one load held for
  // the whole run keeps its code mapped, so that the fuzzer's coverage
  // counters of it stay valid.
  static HMODULE pinned = [] {
    char folder[MAX_PATH + 1] = {};
    if (!GetProgramDirectory(folder)) folder[0] = 0;
    std::string path = folder;
    if (!path.empty()) path += '\\';
    return LoadLibraryA((path + "morvex.dll").c_str());
  }();
  (void)pinned;
  static fuzz::KeptFile file(kData, [](const char* path) {
    const std::string& pristine = Pristine();
    fuzz::WriteBytes(win::paths::ToHost(path), reinterpret_cast<const uint8_t*>(pristine.data()), pristine.size());
    return true;
  });
  if (size < 8) return 0;
  const size_t results = std::min<size_t>(Word(data), size - 8);
  const size_t qualifiers = std::min<size_t>(Word(data + 4), size - 8 - results);
  const uint8_t* p = data + 8;
  if (!file.Begin({"MSResults:h4", "MSQualifiers:h4", "MSTICs:h4"})) return 0;
  // One commit for the three (an empty section is left out).
  file.SetAll({{"MSResults:h4", p, results},
               {"MSQualifiers:h4", p + results, qualifiers},
               {"MSTICs:h4", p + results + qualifiers, size - 8 - results - qualifiers}});

  // The work-file record of the file is made once: it is made from the
  // MS data and the file's head, which no input changes, and the readers
  // take from it only the path and the data-handling module. A copy holds
  // no MS data open (a held handle would copy the data at every commit).
  struct Free {
    void operator()(STRUCT_WORK_FILE* w) const { FreeWorkFileStruct(w); }
  };
  static const std::unique_ptr<STRUCT_WORK_FILE, Free> kept = [] {
    STRUCT_WORK_FILE* made = MakeWorkFileStruct(kData, 0);
    STRUCT_WORK_FILE* copy = CopyWorkFileStruct(made);
    FreeWorkFileStruct(made);
    return std::unique_ptr<STRUCT_WORK_FILE, Free>(copy);
  }();
  STRUCT_WORK_FILE* const wf = kept.get();
  static const std::vector<uint8_t> record = [wf] {
    const auto* b = reinterpret_cast<const uint8_t*>(wf);
    return wf ? std::vector<uint8_t>(b, b + sizeof *wf) : std::vector<uint8_t>();
  }();

  // The reports' calls open the section they read for every record, a read
  // transaction of the file each (system calls that took most of an
  // input's time). Each is made for the first step; the records of the
  // others are read through one open of each section by the engine's
  // readers those calls wrap.
  struct Readers {
    kelt::engine::OpenTolResultsReadOnlyFn openResults;
    kelt::engine::ReadTolResultStepFn readStep;
    kelt::engine::OpenQualifierDataReadOnlyFn openQualifiers;
    kelt::engine::GetMatchingQualifierRecordFn matchQualifier;
    kelt::engine::OpenTICDataReadOnlyFn openTics;
    kelt::engine::GetTICHitRecordFn getHit;
  };
  static const kelt::EngineBinding engine;
  static const Readers readers{
      engine.Find<kelt::engine::OpenTolResultsReadOnlyFn>("OpenTolResultsReadOnly"),
      engine.Find<kelt::engine::ReadTolResultStepFn>("ReadTolResultStep"),
      engine.Find<kelt::engine::OpenQualifierDataReadOnlyFn>("OpenQualifierDataReadOnly"),
      engine.Find<kelt::engine::GetMatchingQualifierRecordFn>("GetMatchingQualifierRecord"),
      engine.Find<kelt::engine::OpenTICDataReadOnlyFn>("OpenTICDataReadOnly"),
      engine.Find<kelt::engine::GetTICHitRecordFn>("GetTICHitRecord")};
  fuzz::Check(readers.openResults && readers.readStep && readers.openQualifiers && readers.matchQualifier &&
                  readers.openTics && readers.getHit,
              "the engine lacks a reader the reports use");
  struct Section {
    HSECTION h = nullptr;
    ~Section() {
      if (h) CloseReadSection(h);
    }
  };

  std::vector<uint8_t> header(kHeader);
  RPTS_ReadResultsFromFile(kData, header.data(), 1);
  const Section resultsSection{readers.openResults(kData, nullptr)};
  const Section qualifierSection{wf ? readers.openQualifiers(wf->filePath) : nullptr};
  const Section ticSection{readers.openTics(kData)};
  auto check = [](void* record) {
    if (!record) return;
    // The fields the reports read lie inside the block.
    fuzz::Check(GetBlockSize(record) >= 441, "a hit record shorter than its fields");
    RPTS_FreeTICHitRecord(record);
  };
  std::vector<uint8_t> step(kStep), standard(kStep), qualifier(1302), compound(4793);
  for (uint16_t i = 0; i < 12; ++i) {
    auto* stepRecord = reinterpret_cast<STRUCT_RESULT_STEP*>(step.data());
    if (!(i == 0 ? RPTS_ReadResultStep(kData, i, step.data()) : resultsSection.h && readers.readStep(resultsSection.h, i, stepRecord, 1)))
      break;
    RPTS_ReadISResultStep(kData, step.data(), standard.data());
    int32_t number;
    std::memcpy(&number, &step[110], 4);
    int16_t peak;
    std::memcpy(&peak, &step[330], 2);
    if (wf) {
      if (i == 0)
        KELT_ReadMatchingQualifier(wf, number, qualifier.data());
      else if (qualifierSection.h)
        readers.matchQualifier(qualifierSection.h, number, reinterpret_cast<STRUCT_QUALIFIER_RECORD*>(qualifier.data()));
      RPTS_ReadCompoundRecord(wf, step.data(), compound.data());
    }
    if (i == 0) check(RPTS_ReadTICHitRecord(kData, peak, 0));
    if (i == 1) {
      void* hit = nullptr;
      const int32_t read = RPTS_ReadTICHitRecordEx(kData, peak, 1, &hit);
      fuzz::Check(read >= -1 && read <= 1, "a hit neither read, nor none, nor unread");
      fuzz::Check((read > 0) == (hit != nullptr), "a hit given with an answer other than read");
      if (hit) check(hit);
    }
    // The reports skip a step without a peak.
    if (peak == -1 || !ticSection.h) continue;
    for (int16_t hit : {int16_t(0), int16_t(1), int16_t(2), int16_t(11), int16_t(12), int16_t(-1), int16_t(32767)})
      if (i > 0 || hit != 0) check(readers.getHit(ticSection.h, peak, hit));
  }
  // The readers left the record as made, so the next input starts as a
  // fresh one would.
  fuzz::Check(!wf || std::memcmp(wf, record.data(), record.size()) == 0, "a reader changed the work-file record");
  return 0;
}

// Seeds: the three sections of a processed run, whole and cut short.
extern "C" int KeltFuzzSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  const std::string& pristine = Pristine();
  fuzz::WriteBytes(win::paths::ToHost(kData), reinterpret_cast<const uint8_t*>(pristine.data()), pristine.size());
  const std::string r = Section(kData, "MSResults:h4"), q = Section(kData, "MSQualifiers:h4"),
                    t = Section(kData, "MSTICs:h4");
  auto seed = [&](const std::string& name, const std::string& a, const std::string& b, const std::string& c) {
    std::string bytes(8, '\0');
    const uint32_t la = uint32_t(a.size()), lb = uint32_t(b.size());
    std::memcpy(&bytes[0], &la, 4);
    std::memcpy(&bytes[4], &lb, 4);
    bytes += a + b + c;
    fuzz::WriteBytes(std::string(folder) + "/" + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  seed("processed", r, q, t);
  seed("cut-steps", r.substr(0, kHeader + kStep + 100), q.substr(0, 1302 + 7), t.substr(0, t.size() / 2));
  // A TIC chain whose first hit offset points past its peak.
  std::string bad = t;
  if (bad.size() >= 14) {
    const uint32_t far = 0x7FFFFFF0u;
    std::memcpy(&bad[10], &far, 4);
  }
  seed("far-hit-offset", r, q, bad);
  return 0;
}
