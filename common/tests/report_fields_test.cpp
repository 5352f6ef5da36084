// Report cells of a result step: search results, status names, library
// names of TIC hits and the sample-preparation text.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/code_names.h"
#include "common/report_fields.h"
#include "common/report_records.h"
#include "common/tests/startup_root_fixture.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace r = kelt::reports;

// Copies the raw bytes of value into b at offset, with no bounds check, so offset plus sizeof(T)
// must lie inside b; memcpy keeps unaligned offsets legal.
template <class T>
void Set(Bytes& b, uint32_t offset, T value) {
  std::memcpy(b.data() + offset, &value, sizeof value);
}

// Builds a zero-filled step of kResultStepSize bytes named "Toluene", with values chosen so each
// formatter meets a distinct case: -1 renders "----", 0 for the in-library probability renders
// "N/A", and 4567 prints as 45.67.
Bytes MatchedStep() {
  Bytes s(r::kResultStepSize, 0);
  std::strcpy(reinterpret_cast<char*>(&s[r::step::kName]), "Toluene");
  Set<float>(s, r::step::kMatchValue, 87.4f);
  Set<float>(s, r::step::kMatchThreshold, -1.0f);
  Set<int32_t>(s, r::step::kForwardSimilarity, 912);
  Set<int32_t>(s, r::step::kReverseSimilarity, -1);
  Set<int32_t>(s, r::step::kHitProbability, 4567);
  Set<int32_t>(s, r::step::kInLibraryProbability, 0);
  return s;
}

// Each formatter runs with its third argument 1 for the compact text and 0 for the aligned text;
// for example 87.4 prints "87" compact and "  87" padded to four characters.
TEST(ReportFieldsTest, SearchResultCells) {
  Bytes s = MatchedStep();
  char b[256];
  struct Case {
    char* (*format)(const void*, char*, int16_t);
    const char* compact;
    const char* aligned;
  };
  // For -1 values and "N/A" the compact and aligned texts match, so only the numeric cells differ
  // between the two styles.
  const Case cases[] = {
      {KELT_FormatMatchValue, "87", "  87"},
      {KELT_FormatFitThreshold, "----", "----"},
      {KELT_FormatSimilarity, "912", " 912"},
      {KELT_FormatReverseSimilarity, "----", "----"},
      {KELT_FormatHitProbability, "45.67", "45.67"},
      {KELT_FormatInLibraryProbability, "N/A", "N/A"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.format(s.data(), b, 1), c.compact);
    EXPECT_STREQ(c.format(s.data(), b, 0), c.aligned);
  }
  // Probabilities: 0 is no value for the hit, negatives are shown; the
  // in-library value shows only positives.
  Set<int32_t>(s, r::step::kHitProbability, 0);
  EXPECT_STREQ(KELT_FormatHitProbability(s.data(), b, 1), "N/A");
  Set<int32_t>(s, r::step::kHitProbability, -5);
  EXPECT_STREQ(KELT_FormatHitProbability(s.data(), b, 1), "-0.05");
  Set<int32_t>(s, r::step::kInLibraryProbability, -5);
  EXPECT_STREQ(KELT_FormatInLibraryProbability(s.data(), b, 1), "N/A");
  Set<int32_t>(s, r::step::kInLibraryProbability, -1);
  EXPECT_STREQ(KELT_FormatInLibraryProbability(s.data(), b, 1), "----");
  Set<int32_t>(s, r::step::kInLibraryProbability, 7);
  // 7 in hundredths is 0.07; the aligned style pads it to five characters, giving " 0.07".
  EXPECT_STREQ(KELT_FormatInLibraryProbability(s.data(), b, 0), " 0.07");

  // No spectrum match: every cell is N/A, whatever the case of the name.
  for (const char* name : {"No Search", "NO SEARCH", "no sEaRcH"}) {
    Bytes n = MatchedStep();
    std::strcpy(reinterpret_cast<char*>(&n[r::step::kName]), name);
    for (const Case& c : cases) EXPECT_STREQ(c.format(n.data(), b, 1), "N/A") << name;
  }
  // A search type of 2 turns every cell into "N/A" even though the name still reads "Toluene".
  Bytes t = MatchedStep();
  Set<uint16_t>(t, r::step::kIdSearchType, 2);
  for (const Case& c : cases) EXPECT_STREQ(c.format(t.data(), b, 0), "N/A");
}

// Codes 0 to 5 index both name tables in the same order.
TEST(ReportFieldsTest, StatusAndTypeNames) {
  char b[32];
  const char* names[] = {"Identified", "Missing", "Failed", "TIC", "Unknown", "Duplicate"};
  const char* shorts[] = {"Id.", "Miss.", "Fail", "TIC", "Unk.", "Dup."};
  for (int16_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(RPTS_FmtStatus(i, b), names[i]);
    EXPECT_STREQ(RPTS_FmtStatusShort(i, 0, b), shorts[i]);
  }
  // The buffer is preset so the check can show that code 6 leaves it untouched and returns it,
  // while code -1 for the long form yields an empty string instead.
  std::strcpy(b, "kept");
  EXPECT_STREQ(RPTS_FmtStatusShort(6, 0, b), "kept");
  EXPECT_STREQ(RPTS_FmtStatus(-1, b), "");
  // The calculation the engine applies to each stored type: percent for 1,
  // the internal standards for 3, external standards for 0, 2 and 4.
  const char* const calculations[] = {"External Standard", "Area Percent", "External Standard", "Internal Standard",
                                      "External Standard"};
  // Code 5 lies past the five known types and gives an empty string.
  for (int16_t i = 0; i < 5; ++i) EXPECT_STREQ(RPTS_FmtCalcType(i), calculations[i]) << i;
  EXPECT_STREQ(RPTS_FmtCalcType(5), "");
  EXPECT_STREQ(RPTS_FmtPeakMeasure(1), "Area");
  EXPECT_STREQ(RPTS_FmtPeakMeasure(0), "Height");
  EXPECT_STREQ(RPTS_FmtSampleType(0), "Baseline");
  EXPECT_STREQ(RPTS_FmtSampleType(3), "Verification");
  EXPECT_STREQ(RPTS_FmtSampleType(7), "Analysis");
}

// The same peak type gives two labels joined by ", " under style 4, and an empty string under
// style 9.
TEST(ReportFieldsTest, PeakTypeStyleFour) {
  char b[256];
  EXPECT_STREQ(KELT_GetPeakTypeString(0x201, 4, b), "RP:Reference Peak, RRT:Relative Retention Peak");
  EXPECT_STREQ(KELT_GetPeakTypeString(0x201, 9, b), "");
}

// The hit is 719 bytes with its library path at offset 437; the cell keeps only the lowercased
// file name, and a width of 8 keeps its last five characters after "...", making eight in all.
TEST(ReportFieldsTest, HitLibraryNameIsBoundedByItsField) {
  Bytes hit(719, 0);
  std::strcpy(reinterpret_cast<char*>(&hit[437]), "C:\\Libraries\\NIST_Main.MSP");
  char b[256];
  EXPECT_STREQ(RPTS_FmtHitLibraryName(hit.data(), b, 36), "nist_main.msp");
  EXPECT_STREQ(RPTS_FmtHitLibraryName(hit.data(), b, 8), "...n.msp");
  // A name that fills its field without an end.
  std::memset(&hit[437], 'A', 280);
  EXPECT_EQ(std::strlen(RPTS_FmtHitLibraryName(hit.data(), b, 300)), sizeof b - 1);  // bounded by the cell
}

class ReportFieldsRootTest : public StartupRootTest {
 protected:
  static constexpr char kData[] = "C:\\Data\\PREP.KMS";
  // A data file holding a sample preparation text.
  void MakePrepFile(const char* text) {
    Attach();
    std::filesystem::create_directories(Host("C:\\Data"));
    ASSERT_TRUE(CreateSectionFileAtPath(kData, 777, 0, 1));
    ASSERT_TRUE(WriteSamplePrep(kData, 23, 1, text));
  }
};

// The block is at least 20 bytes longer than the text, so a zero right after the text shows it was
// written there and is not the fill; afterwards the temp folder must hold no "vvv" file, and a
// null path gives null.
TEST_F(ReportFieldsRootTest, SamplePrepTextIsTerminatedAndLeavesNoFile) {
  ASSERT_NO_FATAL_FAILURE(MakePrepFile("Extracted with hexane.\r\nDried over sulfate."));
  char* text = RPTS_GetSamplePrepText(kData);
  ASSERT_NE(text, nullptr);
  const std::string s = text;
  EXPECT_NE(s.find("Extracted with hexane."), std::string::npos);
  EXPECT_NE(s.find("Dried over sulfate."), std::string::npos);
  // The block is terminated right after the text, not by its zero fill.
  EXPECT_EQ(text[s.size()], 0);
  EXPECT_LE(s.size() + 20, GetBlockSize(text));
  FreeBlock(text);
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  for (const auto& e : std::filesystem::directory_iterator(Host(folder)))
    EXPECT_NE(e.path().filename().string().substr(0, 3), "vvv") << e.path();
  EXPECT_EQ(RPTS_GetSamplePrepText(nullptr), nullptr);
}

// The preparation text goes through a temporary of the workstation's:
// another process that swaps each new one for a link out of the root gets
// nothing outside written or read in.
TEST_F(ReportFieldsRootTest, ThePreparationTextsTemporaryIsNeverFollowedOnceSwapped) {
  ASSERT_NO_FATAL_FAILURE(MakePrepFile("Extracted with hexane."));
  // mkdtemp makes a unique folder outside the root; the outside file is rewritten each round so
  // any write through the link shows in read().
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = std::string(tmpl) + "/victim.txt";
  const std::string outsideText = "OUTSIDE-ONLY TEXT\n";
  const auto write = [&] { std::ofstream(outside, std::ios::binary) << outsideText; };
  const auto read = [&] {
    std::ifstream in(outside, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  const std::string temp = win::paths::ToHost(folder);
  // Forty rounds give the swap many chances to land between the temporary's creation and its use.
  for (int round = 0; round < 40; ++round) {
    write();
    std::atomic<bool> done{false};
    // The link is made before polling so the swap is a single rename; the thread stops after the
    // first non-link "vvv" entry, or when done is set because the call ended first.
    std::thread swapper([&] {
      // Each new temporary is put aside for a link out, in one rename.
      const std::string link = temp + "/.swap-link";
      std::filesystem::remove(link);
      std::filesystem::create_symlink(outside, link);
      while (!done) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(temp, ec)) {
          const std::string name = e.path().filename().string();
          if (name.rfind("vvv", 0) == 0 && !std::filesystem::is_symlink(e.symlink_status())) {
            std::rename(link.c_str(), e.path().c_str());
            return;
          }
        }
      }
    });
    char* text = RPTS_GetSamplePrepText(kData);
    done = true;
    swapper.join();
    // A null text is allowed, since a swapped temporary may make the read fail; the outside text
    // must never show up and the outside file must stay unchanged.
    if (text) {
      EXPECT_EQ(std::string(text).find("OUTSIDE"), std::string::npos) << "round " << round;
      FreeBlock(text);
    }
    EXPECT_EQ(read(), outsideText) << "round " << round;
    // Leftover "vvv" entries are removed so the next round's swapper sees only the temporary that
    // round makes.
    for (const auto& e : std::filesystem::directory_iterator(temp))
      if (e.path().filename().string().rfind("vvv", 0) == 0) std::filesystem::remove(e.path());
  }
  std::filesystem::remove_all(tmpl);
}

}  // namespace
