// Results as builds before entry numbers counted from 1 wrote them: an
// unmarked header, unmarked TIC peak records, each library entry counted
// from 0. They read as the entries they name; results of this build read
// as before.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/results_access.h"
#include "fandor/library_search.h"
#include "fandor/nist_entries.h"
#include "fixtures/identification_fixture.h"
#include "pomsel/pomsel.h"
#include "quant_test_support.h"
#include "spectra/other_spectra.h"
#include "spectra/spectrum_kinds.h"
#include "spectra/spectrum_record.h"

namespace {

using namespace quant_test;

constexpr char kLibrary[] = "C:\\Data\\COMPOUNDS.MSP";

class OlderResultsTest : public EngineTest {
 protected:
  // Results of one searched peak whose hits name library entries 3, 1 and
  // 2 (counted from 1); written as a build of either counting writes them.
  static void WriteResults(bool older) {
    NewDataFile();
    STRUCT_RESULTS_HEADER h;
    std::memset(&h, 0, sizeof h);
    h.version = RESULTS_FORMAT_VERSION;
    h.countTIC = 1;
    if (!older) h.entryNumbering = RESULTS_ENTRY_NUMBERING;
    STRUCT_RESULT_STEP s;
    std::memset(&s, 0, sizeof s);
    s.kind = RESULT_KIND_TIC;
    std::snprintf(s.name, sizeof s.name, "%s", "1-Tricosene");
    s.ticIndex = 0;
    s.ticNumber = 0;
    s.firstHitEntry = older ? 2 : 3;
    std::vector<uint8_t> results(sizeof h + sizeof s);
    std::memcpy(results.data(), &h, sizeof h);
    std::memcpy(results.data() + sizeof h, &s, sizeof s);
    Put(RESULTS_SECTION, results);
    std::vector<uint8_t> peak = PeakBytes(0, {{"1-Tricosene", 3, {{57, 999}}}, {"Hexane", 1, {{57, 999}}},
                                               {"Toluene", 2, {{91, 999}}}});
    if (older) {
      const uint16_t unmarked = 0;
      std::memcpy(&peak[offsetof(STRUCT_TIC_PEAK, entryNumbering)], &unmarked, 2);
      for (int j = 0; j < 3; ++j) {
        uint32_t at = 0, entry = 0;
        std::memcpy(&at, &peak[offsetof(STRUCT_TIC_PEAK, hitOffsets) + 4 * size_t(j)], 4);
        std::memcpy(&entry, &peak[at + offsetof(STRUCT_TIC_HIT, entryNumber)], 4);
        --entry;
        std::memcpy(&peak[at + offsetof(STRUCT_TIC_HIT, entryNumber)], &entry, 4);
      }
    }
    Put(TICS_SECTION, peak);
  }
  static std::string EntryName(int32_t number) {
    HSPECLIB lib = OpenSpectrumLibrary(kLibrary);
    STRUCT_NIST_SPT* n = lib ? GetLibraryEntrySpectrum(lib, EntryOfNumber(number)) : nullptr;
    std::string name = n && n->aux ? n->aux->name : "";
    if (n) {
      ReleaseNistAuxData(n->aux);
      FreeBlock(n->chemStruct);
      FreeBlock(n);
    }
    if (lib) CloseSpectrumLibrary(lib);
    return name;
  }
  void SetUp() override {
    EngineTest::SetUp();
    std::vector<msfix::LibrarySpectrum> lib(3);
    lib[0] = {"Hexane", "C6H14", "110-54-3", 86, {{57, 999}, {86, 200}}};
    lib[1] = {"Toluene", "C7H8", "108-88-3", 92, {{91, 999}, {92, 610}}};
    lib[2] = {"1-Tricosene", "C23H46", "18835-32-9", 322, {{57, 999}, {83, 700}}};
    ASSERT_TRUE(msfix::WriteMspLibrary(kLibrary, lib));
  }
};

TEST_F(OlderResultsTest, EntryNumbersReadAsTheWorkstationCountsThem) {
  for (const bool older : {true, false}) {
    SCOPED_TRACE(older ? "written before the mark" : "written by this build");
    WriteResults(older);
    HSECTION results = OpenTolResultsReadOnly(kData);
    ASSERT_NE(results, nullptr);
    STRUCT_RESULT_STEP step;
    ASSERT_TRUE(ReadTolResultStep(results, 0, &step));
    CloseReadSection(results);
    EXPECT_EQ(+step.firstHitEntry, 3);
    EXPECT_EQ(EntryName(step.firstHitEntry), "1-Tricosene");

    HSECTION tics = OpenTICDataReadOnly(kData);
    ASSERT_NE(tics, nullptr);
    const int32_t expected[3] = {3, 1, 2};
    const char* names[3] = {"1-Tricosene", "Hexane", "Toluene"};
    STRUCT_TIC_PEAK* peak = GetTICPeak(tics, 0);
    ASSERT_NE(peak, nullptr);
    for (int16_t j = 0; j < 3; ++j) {
      STRUCT_TIC_HIT* hit = GetTICHitRecord(tics, 0, j);
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(int32_t(hit->entryNumber), expected[j]) << j;
      EXPECT_EQ(EntryName(int32_t(hit->entryNumber)), names[j]);
      FreeTICHitRecord(hit);
      // By its offset, as a step finds its first hit.
      hit = GetMatchingTICHitRecord(tics, peak->hitOffsets[j]);
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(int32_t(hit->entryNumber), expected[j]) << j;
      FreeTICHitRecord(hit);
      // In the peak record as handed out.
      uint32_t inPeak = 0;
      std::memcpy(&inPeak, reinterpret_cast<const uint8_t*>(peak) + peak->hitOffsets[j] +
                               offsetof(STRUCT_TIC_HIT, entryNumber), 4);
      EXPECT_EQ(int32_t(inPeak), expected[j]) << j;
    }
    FreeTICPeak(peak);
    CloseReadSection(tics);

    // Through the display library's readers: the hit's spectrum and the step.
    STRUCT_SPT_PLUS* spt = TIC_ReadSpectrum(kData, 0, 0);
    ASSERT_NE(spt, nullptr);
    const STRUCT_TIC_SPT* tic = spt->ticSpt;  // a copy: the record is packed
    ASSERT_NE(tic, nullptr);
    EXPECT_EQ(+tic->entryNumber, 3);
    PlusSpt_Free(spt);
    std::vector<uint8_t> record(RESULT_STEP_SIZE);
    ASSERT_TRUE(RPTS_ReadResultStep(kData, 0, record.data()));
    int32_t first = 0;
    std::memcpy(&first, &record[offsetof(STRUCT_RESULT_STEP, firstHitEntry)], 4);
    EXPECT_EQ(first, 3);
  }
}

// A step read from older results and written back is stored in their own
// counting: read again, it names the same entry; no step is moved twice.
TEST_F(OlderResultsTest, AStepWrittenBackKeepsItsEntry) {
  WriteResults(true);
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION results = OpenTolResults(kData);
  ASSERT_NE(results, nullptr);
  STRUCT_RESULT_STEP step;
  ASSERT_TRUE(ReadTolResultStep(results, 0, &step));
  step.area = 1234.0f;
  ASSERT_TRUE(WriteTolResultStep(results, 0, &step));
  ASSERT_TRUE(ReadTolResultStep(results, 0, &step));
  EXPECT_EQ(+step.firstHitEntry, 3);
  ASSERT_TRUE(CloseSection(results));
  ReleaseFileChange(kData);
  const std::vector<uint8_t> bytes = Bytes(RESULTS_SECTION);
  int32_t stored = 0;
  std::memcpy(&stored, &bytes[RESULTS_HEADER_SIZE + offsetof(STRUCT_RESULT_STEP, firstHitEntry)], 4);
  EXPECT_EQ(stored, 2);
  // A rewrite keeps the counting of the results it copies.
  ASSERT_TRUE(RewriteTolResults(kData, 1));
  results = OpenTolResultsReadOnly(kData);
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(ReadTolResultStep(results, 0, &step));
  CloseReadSection(results);
  EXPECT_EQ(+step.firstHitEntry, 3);
}

}  // namespace
