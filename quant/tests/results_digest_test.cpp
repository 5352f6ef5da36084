// A run's three result sections, byte for byte, against digests taken when
// they were known good: work on the run's speed must not move one byte.
// The processing time in the results header and the steps' time stamps are
// the only fields that differ from run to run; they are zeroed first.
// (Taken again when corrected times stopped losing a millisecond to a
// float's last bit: the compounds are integrated at their methods' times;
// and when every compound step came to carry its compound's flags and each
// peak its separation code, and the method records their fit settings,
// and again when an amount past the calibrated range came to carry "C",
// and when the header came to mark the steps' separation codes: with the
// mark zeroed the digests were those before; and when the qualifier
// traces came to be read over the steps' limits where these reach past
// the compounds' windows; and when a small peak on a tail came to be
// skimmed under the tangent that touches the signal; and when the header
// came to keep a trace label's 14th character, which the runs'
// "Ion Time(uSec)" fills: with 13 characters kept the digests were those
// before. The header's mark that library entries count from 1 is zeroed
// here, as it was for the separation codes before the digests were taken
// again: the rest keeps its bytes. The unknowns' digests were taken again
// when the fixture's method came to store its response factor for unknown
// peaks per count-second, the unit of the areas the engine stores: their
// estimated amounts had come out sixty times too large.)
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "quant/internal_standards.h"
#include "quant/quantitation_run.h"
#include "holbrin/dh_results_records.h"
#include "quant/results_sections.h"
#include "quant_test_support.h"
#include "testing/section_bytes.h"
#include "win/win_profile.h"

namespace {

using namespace quant_test;

uint64_t Digest(const std::vector<uint8_t>& bytes, uint64_t h = 1469598103934665603ull) {
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  // The length too, so that an empty section differs from a missing one.
  for (int i = 0; i < 8; ++i) {
    h ^= uint8_t(bytes.size() >> (8 * i));
    h *= 1099511628211ull;
  }
  return h;
}

struct DigestCase {
  const char* what;
  int16_t sampleType;
  int compounds;
  int unknowns;
  uint64_t results, qualifiers, tics;
  // Mini runs and the full chromatogram written as files and kept, where
  // otherwise the engine reads the run in place and keeps its tables in
  // memory: the same bytes either way.
  bool runFilesKept = false;
};

class ResultsDigestTest : public EngineTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(ResultsDigestTest, TheResultSectionsKeepTheirBytes) {
  const DigestCase& c = GetParam();
  std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
  const char* data = "C:\\Data\\DIGEST.KMS";
  const char* method = "C:\\Data\\DIGEST.MTH";
  msfix::DHPlan plan;
  plan.run.scans = 900;
  plan.run.compounds = c.compounds;
  plan.run.endTime = 14.0;
  plan.unknowns = c.unknowns;
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile(data, method, plan, &truth));
  ASSERT_TRUE(WritePrivateProfileStringA("MORVEX", "SaveMiniRunFiles", c.runFilesKept ? "1" : "0", "MORVEX.INI"));

  uint8_t options[QUANT_OPTIONS_SIZE];
  InitQuantOptions(options);
  const float one = 1.0f;
  std::memcpy(options + OPTIONS_SCALE_NUMERATOR, &one, 4);
  std::memcpy(options + OPTIONS_SCALE_DENOMINATOR, &one, 4);
  std::memcpy(options + OPTIONS_SAMPLE_AMOUNT, &one, 4);
  std::memcpy(options + OPTIONS_SAMPLE_TYPE, &c.sampleType, 2);
  ASSERT_TRUE(DoTolmarQuantitation(nullptr, data, method, options));

  std::vector<uint8_t> results = SectionBytes(data, RESULTS_SECTION);
  ASSERT_GE(results.size(), sizeof(STRUCT_RESULTS_HEADER));
  std::memset(results.data() + offsetof(STRUCT_RESULTS_HEADER, processedTime), 0, 4);
  // The mark that library entries count from 1, the header's alone.
  EXPECT_EQ(results[offsetof(STRUCT_RESULTS_HEADER, entryNumbering)], 0x45);
  std::memset(results.data() + offsetof(STRUCT_RESULTS_HEADER, entryNumbering), 0, 4);
  // Each step's time stamps are the clock's when the data file has none.
  for (size_t at = RESULTS_HEADER_SIZE; at + RESULT_STEP_SIZE <= results.size(); at += RESULT_STEP_SIZE) {
    std::memset(results.data() + at + offsetof(STRUCT_RESULT_STEP, timeStamp), 0, 4);
    std::memset(results.data() + at + offsetof(STRUCT_RESULT_STEP, calibrationTimeStamp), 0, 4);
  }
  const uint64_t r = Digest(results), q = Digest(SectionBytes(data, QUALIFIERS_SECTION)),
                 t = Digest(SectionBytes(data, TICS_SECTION));
  std::printf("%s: results 0x%016" PRIx64 " qualifiers 0x%016" PRIx64 " tics 0x%016" PRIx64 "\n", c.what, r, q, t);
  EXPECT_EQ(r, c.results);
  EXPECT_EQ(q, c.qualifiers);
  EXPECT_EQ(t, c.tics);
}

// (Taken again when a peak cut at a valley came to carry its segment's
// baseline, over which its qualifier ions are measured, and a baseline
// fitted on one side only came to follow the drift there.)
INSTANTIATE_TEST_SUITE_P(Runs, ResultsDigestTest,
                         ::testing::Values(DigestCase{"analysis", SAMPLE_ANALYSIS, 10, 0, 0x905360739cd4da9dull, 0x49e3099ceeaf6864ull, 0x47fe0d7eaf8e51e3ull},
                                           DigestCase{"calibration", SAMPLE_CALIBRATION, 10, 0, 0x1c948b14e6e10bbcull, 0x49e3099ceeaf6864ull, 0x47fe0d7eaf8e51e3ull},
                                           DigestCase{"unknowns", SAMPLE_ANALYSIS, 12, 3, 0x4d48fb637f7b8e2cull, 0xbd4ce1aaee5d0b55ull, 0x47fe0d7eaf8e51e3ull},
                                           DigestCase{"unknowns_files_kept", SAMPLE_ANALYSIS, 12, 3, 0x4d48fb637f7b8e2cull, 0xbd4ce1aaee5d0b55ull, 0x47fe0d7eaf8e51e3ull, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A calibration stores each compound's new point in the method and, with
// the run's own fields put back, in the data file's copy of the method:
// the copy's records keep their bytes however they are written.
TEST_F(EngineTest, ACalibrationLeavesTheDataFilesCompoundRecordsAsTheyWere) {
  std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
  const char* data = "C:\\Data\\DIGEST.KMS";
  const char* method = "C:\\Data\\DIGEST.MTH";
  msfix::DHPlan plan;
  plan.run.scans = 900;
  plan.run.compounds = 10;
  plan.run.endTime = 14.0;
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile(data, method, plan, &truth));
  uint8_t options[QUANT_OPTIONS_SIZE];
  InitQuantOptions(options);
  const float one = 1.0f;
  const int16_t type = SAMPLE_CALIBRATION;
  std::memcpy(options + OPTIONS_SCALE_NUMERATOR, &one, 4);
  std::memcpy(options + OPTIONS_SCALE_DENOMINATOR, &one, 4);
  std::memcpy(options + OPTIONS_SAMPLE_AMOUNT, &one, 4);
  std::memcpy(options + OPTIONS_SAMPLE_TYPE, &type, 2);
  ASSERT_TRUE(DoTolmarQuantitation(nullptr, data, method, options));
  HDHTABLE t = OpenCompoundTable(data, truth.moduleId, truth.moduleAddress, "1");
  ASSERT_NE(t, nullptr);
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < CountDHRecords(t); ++i) {
    STRUCT_DH_COMPOUND c;
    ASSERT_TRUE(GetDHRecord(t, i, &c));
    const auto* b = reinterpret_cast<const uint8_t*>(&c);
    bytes.insert(bytes.end(), b, b + sizeof c);
  }
  FreeDHRecordSet(t);
  EXPECT_EQ(bytes.size(), 10 * sizeof(STRUCT_DH_COMPOUND));
  const uint64_t d = Digest(bytes);
  std::printf("compound records 0x%016" PRIx64 "\n", d);
  EXPECT_EQ(d, 0xc842fec408c15859ull);
}

}  // namespace
