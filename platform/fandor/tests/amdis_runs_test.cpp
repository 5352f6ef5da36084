// Deconvolution and analysis of generated runs: the components found
// against the compounds planted in the run, the identifications against a
// library holding them, and the checks' refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "fandor/amdis_runs.h"
#include "fandor/component_files.h"
#include "fandor/identification_files.h"
#include "fixtures/msfixtures.h"
#include "fixtures/identification_fixture.h"
#include "fixtures/msp_library.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "testing/workstation_root.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

// Each test runs under the workstation root that the base fixture prepares. The three helpers read
// back the files a deconvolution or an analysis wrote beside a data path, and pick the planted
// compounds that a test may require to be found.
class AmdisRunsTest : public WorkstationRootTest {
 protected:
  // Returns an empty vector when Ordinal712 refuses the path, so a run without a component file
  // reads as having none. Otherwise Ordinal700 fills one component per call until it returns
  // false, and Ordinal701 is called only after a successful Ordinal712.
  static std::vector<ELU_COMPONENT> Components(const char* dataPath) {
    std::vector<ELU_COMPONENT> out;
    if (!Ordinal712(dataPath)) return out;
    ELU_COMPONENT c;
    while (Ordinal700(&c)) out.push_back(c);
    Ordinal701();
    return out;
  }
  // The result file's path is derived from the data path and then opened for reading in order. A
  // failure at either step gives an empty vector, and n is filled but not used here.
  static std::vector<FIN_IDENTIFIED> Identified(const char* dataPath) {
    std::vector<FIN_IDENTIFIED> out;
    CAccessFINFile fin;
    char path[MAX_PATH + 1] = {};
    int32_t n = 0;
    if (!fin.GetFINFileFromKMSFile(dataPath, path) || !fin.OpenReadInOrder(path, &n)) return out;
    FIN_IDENTIFIED e;
    while (fin.ReadNextIdentified(&e)) out.push_back(e);
    return out;
  }
  // Compounds whose strongest ion stands well out of the noise and no
  // neighbour sits on their apex: what any deconvolution must find.
  static std::vector<const msfix::CompoundTruth*> Clear(const msfix::RunTruth& truth, double noise) {
    std::vector<const msfix::CompoundTruth*> out;
    for (size_t i = 0; i < truth.compounds.size(); ++i) {
      const auto& c = truth.compounds[i];
      double base = 0;
      for (const auto& [m, share] : c.spectrum) base = std::max(base, share);
      // Height times the strongest ion's share, over the noise, must reach 40. For example, height
      // 1000 with share 0.5 on noise 10 gives 50 and is kept, while on noise 20 it gives 25 and is
      // dropped.
      if (c.height * base / noise < 40) continue;
      bool crowded = false;
      // Any other compound within 0.08 of this one's retention time makes it crowded; k != i keeps
      // a compound from crowding itself.
      for (size_t k = 0; k < truth.compounds.size(); ++k)
        crowded = crowded || (k != i && std::fabs(truth.compounds[k].retentionTime - c.retentionTime) < 0.08);
      // These are pointers into truth.compounds, valid only while truth lives unchanged.
      if (!crowded) out.push_back(&c);
    }
    return out;
  }
};

// Two seeds give two different runs, and every check below is repeated for each of them.
TEST_F(AmdisRunsTest, DeconvolutionFindsThePlantedCompounds) {
  for (uint32_t seed : {3u, 8u}) {
    msfix::RunPlan plan;
    plan.seed = seed;
    plan.compounds = 8;
    plan.saturation = 400000;  // the strongest ions clip
    const std::string run = "C:\\TEMP\\decon" + std::to_string(seed) + ".kms";
    msfix::RunTruth truth;
    ASSERT_TRUE(msfix::WriteMsDataFile(run, plan, &truth));
    // The reason starts non-empty, so a check that passes without clearing it fails the comparison
    // below.
    char reason[AMDIS_TEXT_SIZE] = "x";
    ASSERT_TRUE(CheckAMDISDeconvolution(run.c_str(), reason));
    EXPECT_STREQ(reason, "");
    const int32_t n = DoAMDISDeconvolutionForFile(run.c_str(), nullptr, nullptr, 0);
    const std::vector<ELU_COMPONENT> found = Components(run.c_str());
    // The deconvolution's return is the number of components written, so it must equal what reads
    // back.
    ASSERT_EQ(n, int32_t(found.size()));
    const auto clear = Clear(truth, plan.noise);
    // At least three clear compounds are required, so the matching loop cannot pass on an empty
    // list.
    ASSERT_GE(clear.size(), 3u) << seed;
    for (const msfix::CompoundTruth* c : clear) {
      const ELU_COMPONENT* hit = nullptr;
      // The strongest component there (a weak one may sit on its tail).
      for (const ELU_COMPONENT& e : found)
        if (std::fabs(e.time - c->retentionTime) < 0.03 && (!hit || e.signalToNoise > hit->signalToNoise)) hit = &e;
      ASSERT_NE(hit, nullptr) << c->name << " at " << c->retentionTime << " seed " << seed;
      const float sn = hit->signalToNoise;
      EXPECT_GT(sn, 10.0f);
      const int32_t purity = hit->purity;
      EXPECT_GT(purity, 0);
      EXPECT_LE(purity, 100);
      // The model is text; atoi of an empty or non-numeric model gives 0 and fails.
      EXPECT_GT(std::atoi(hit->model), 0);
    }
    // In time order, numbered from 1; noise does not make a component of
    // its own for every planted one.
    for (size_t i = 0; i < found.size(); ++i) {
      const int32_t index = found[i].index;
      EXPECT_EQ(index, int32_t(i + 1));
      if (i) {
        const double t = found[i].time, before = found[i - 1].time;
        EXPECT_GE(t, before);
      }
    }
    // With 8 compounds planted, more than 24 components fails.
    EXPECT_LE(found.size(), 3 * truth.compounds.size());
  }
}

TEST_F(AmdisRunsTest, AnalysisNamesTheCompoundsFromTheLibrary) {
  msfix::RunPlan plan;
  plan.seed = 5;
  plan.compounds = 8;
  plan.segments = {{1.0, 1, ""}};
  const std::string run = "C:\\Data\\mix.kms";
  CreateDirectoryA("C:\\Data", nullptr);
  msfix::RunTruth truth;
  ASSERT_TRUE(msfix::WriteMsDataFile(run, plan, &truth));
  char reason[AMDIS_TEXT_SIZE] = {}, library[AMDIS_TEXT_SIZE] = {}, result[AMDIS_TEXT_SIZE] = {};
  // Without a library the analysis is refused, saying why.
  EXPECT_FALSE(CheckAMDISAnalysis(run.c_str(), 0, 100, reason, library, result));
  EXPECT_NE(std::string(reason).find("library"), std::string::npos) << reason;

  msfix::MspLibraryPlan lp;
  lp.entries = 300;
  std::vector<msfix::MspEntryTruth> entries;
  CreateDirectoryA("C:\\Libs", nullptr);
  ASSERT_TRUE(msfix::WriteMspLibrary("C:\\Libs\\main.msp", lp, truth.compounds, &entries));
  // Registering the library in the profile is what lets the next check pass. The check then
  // reports that library and a result path beside the run with the FIN extension.
  ASSERT_TRUE(WritePrivateProfileStringA("Libraries", "Library1", "C:\\Libs\\main.msp", "fandor.ini"));
  ASSERT_TRUE(CheckAMDISAnalysis(run.c_str(), 0, 100, reason, library, result)) << reason;
  EXPECT_STREQ(library, "C:\\Libs\\main.msp");
  EXPECT_STREQ(result, "C:\\Data\\mix.FIN");

  const int32_t n = DoAMDISAnalysisForFile(run.c_str(), nullptr, nullptr, 0);
  const std::vector<FIN_IDENTIFIED> found = Identified(run.c_str());
  ASSERT_EQ(n, int32_t(found.size()));
  const auto clear = Clear(truth, plan.noise);
  ASSERT_GE(clear.size(), 3u);
  int named = 0;
  for (const msfix::CompoundTruth* c : clear)
    for (const FIN_IDENTIFIED& e : found)
      if (std::fabs(e.time - c->retentionTime) < 0.03 && c->name == e.name) ++named;
  // One clear compound may go unnamed.
  EXPECT_GE(named, int(clear.size()) - 1) << "of " << clear.size();
  for (const FIN_IDENTIFIED& e : found) EXPECT_GE(std::atoi(e.net), AMDIS_MIN_MATCH);
  // The components were written too.
  EXPECT_GE(Components(run.c_str()).size(), found.size());
}

TEST_F(AmdisRunsTest, UnfitFilesAreRefusedAndEarlierResultsKept) {
  msfix::RunPlan small;
  small.scans = 12;
  small.compounds = 1;
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\TEMP\\short.kms", small, nullptr));
  msfix::RunPlan live;
  live.live = true;
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\TEMP\\live.kms", live, nullptr));
  // This file holds two components for short.kms, which the refused run below must leave in place.
  ASSERT_TRUE(msfix::WriteComponentFile("C:\\TEMP\\short.ELU", msfix::MakeComponents(1, {3.0, 4.0}, {10, 20})));
  const struct {
    const char* path;
    const char* why;
  } cases[] = {
      {"C:\\TEMP\\missing.kms", "no MS scans"},
      {"C:\\TEMP\\short.kms", "too few scans"},
      {"C:\\TEMP\\live.kms", "still being acquired"},
      {"", "No data file"},
  };
  for (const auto& k : cases) {
    char reason[AMDIS_TEXT_SIZE] = {};
    EXPECT_FALSE(CheckAMDISDeconvolution(k.path, reason)) << k.path;
    EXPECT_NE(std::string(reason).find(k.why), std::string::npos) << reason;
    // Each refused file also makes the deconvolution itself return -1.
    EXPECT_EQ(DoAMDISDeconvolutionForFile(k.path, nullptr, nullptr, 0), -1) << k.path;
  }
  // A null path with a null reason is refused as well.
  EXPECT_FALSE(CheckAMDISDeconvolution(nullptr, nullptr));
  // The refused run left the earlier component file as it was.
  EXPECT_EQ(Components("C:\\TEMP\\short.kms").size(), 2u);
}

TEST_F(AmdisRunsTest, AChannelListDeconvolvesTheScansOfItsFunctionsOnly) {
  // Two segments: one function, then two (function 2 only in the second).
  msfix::RunPlan plan;
  plan.seed = 11;
  plan.compounds = 8;
  const char run[] = "C:\\TEMP\\channels.kms";
  ASSERT_TRUE(msfix::WriteMsDataFile(run, plan, nullptr));
  // The component file's host path, so its bytes can be compared between runs.
  const std::string elu = win::paths::ToHost("C:\\TEMP\\channels.ELU");
  auto bytes = [&] {
    std::ifstream in(elu, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const int32_t every = DoAMDISDeconvolutionForFile(run, nullptr, nullptr, 0);
  ASSERT_GT(every, 0);
  const std::string everyFile = bytes();
  const std::vector<ELU_COMPONENT> everyFound = Components(run);
  // Listing every function is no list at all.
  STRUCT_CHAN_LIST both{}, second{};
  ASSERT_TRUE(ParseChanList("1+2", &both));
  ASSERT_TRUE(ParseChanList("2", &second));
  // Listing both functions must give the same count and a byte-identical file as passing no list.
  EXPECT_EQ(DoAMDISDeconvolutionForFile(run, nullptr, &both, 0), every);
  EXPECT_EQ(bytes(), everyFile);
  // The second function's scans lie in the second segment: its components
  // are found there, from fewer scans than the whole run's.
  const int32_t n = DoAMDISDeconvolutionForFile(run, nullptr, &second, 0);
  ASSERT_GT(n, 0);
  const std::vector<ELU_COMPONENT> found = Components(run);
  ASSERT_EQ(int32_t(found.size()), n);
  // The run's midpoint less a 0.1 margin: a run from 0 to 20 gives 9.9. It falls to 0 if the
  // unrestricted run found nothing.
  const double secondStart = everyFound.empty() ? 0 : plan.startTime + (plan.endTime - plan.startTime) / 2 - 0.1;
  for (const ELU_COMPONENT& c : found) {
    const double t = c.time;
    EXPECT_GT(t, secondStart);
  }
  // Restricting to function 2 must change the written component file.
  EXPECT_NE(bytes(), everyFile);
}

}  // namespace
