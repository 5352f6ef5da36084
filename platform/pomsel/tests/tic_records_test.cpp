/*
 * Builds hit records and peak records as raw bytes, chains two peaks into the "MSTICs:h4" section
 * of a new section file under a temporary root, and reads hits back through OpenTicSection and
 * ReadTicRecord. Hits are addressed by peak number and hit index. Requests past either count give
 * null. The same chain is then stored again with its tail cut off, and only the earlier, whole
 * peak can still be read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pomsel/pomsel.h"
#include "win/win_paths.h"

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(&b[at], &v, 2); }

std::vector<uint8_t> Hit(const char* name, int16_t ions) {
  // The length is the hit head plus 6 bytes per ion. For example, Xylene with 4 ions is
  // DF_TIC_HIT_HEAD + 24, which the test checks later.
  std::vector<uint8_t> h(DF_TIC_HIT_HEAD + 6u * uint32_t(ions), 0);
  Put32(h, 0, uint32_t(h.size()));
  // The name sits at byte 40 and ends at the first zero that follows it.
  std::memcpy(&h[40], name, std::strlen(name));
  // The ion count is at 717, followed by one 2-byte mass and one 4-byte abundance per ion.
  Put16(h, 717, ions);
  for (int16_t i = 0; i < ions; ++i) {
    uint16_t mass = uint16_t(50 + i);
    uint32_t abundance = 1000u * uint32_t(i + 1);
    std::memcpy(&h[719 + 6 * i], &mass, 2);
    std::memcpy(&h[721 + 6 * i], &abundance, 4);
  }
  return h;
}

std::vector<uint8_t> Peak(int16_t step, const std::vector<std::vector<uint8_t>>& hits) {
  std::vector<uint8_t> p(DF_TIC_PEAK_HEAD, 0);
  Put16(p, 6, step);
  Put16(p, 8, int16_t(hits.size()));
  for (size_t j = 0; j < hits.size(); ++j) {
    // Each hit's offset counts from the start of the peak record, taken before that hit is
    // appended.
    Put32(p, 10 + 4 * j, uint32_t(p.size()));
    p.insert(p.end(), hits[j].begin(), hits[j].end());
  }
  // The peak's length is written last, once every hit has been appended.
  Put32(p, 0, uint32_t(p.size()));
  return p;
}

}  // namespace

TEST(TicRecords, HitsOfTheChainAreFoundAndDamageRefused) {
  char pattern[] = "/tmp/pomsel-tic-XXXXXX";
  // mkdtemp fills in the Xs in place, so pattern names the created directory, which is removed at
  // the end.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  setenv("KELT_ROOT", pattern, 1);
  win::paths::ResetRoot();
  const char* file = "C:\\TEMP\\run.kms";
  ASSERT_TRUE(CreateSectionFileAtPath(file, 0, 0, 1));
  // The new file has no TIC section yet.
  EXPECT_EQ(OpenTicSection(file), nullptr);

  std::vector<uint8_t> chain = Peak(4, {Hit("Benzene", 3)});
  std::vector<uint8_t> second = Peak(5, {Hit("Toluene", 2), Hit("Xylene", 4)});
  chain.insert(chain.end(), second.begin(), second.end());
  auto store = [&](const std::vector<uint8_t>& bytes) {
    HSECTION s = CreateSection(file, "MSTICs:h4", nullptr);
    EXPECT_TRUE(WriteSection(s, bytes.data(), uint32_t(bytes.size())));
    EXPECT_TRUE(CloseSection(s));
  };
  store(chain);

  HSECTION s = OpenTicSection(file);
  ASSERT_NE(s, nullptr);
  auto* hit = static_cast<char*>(ReadTicRecord(s, 1, 1));
  ASSERT_NE(hit, nullptr);
  EXPECT_STREQ(hit + 40, "Xylene");
  EXPECT_EQ(GetBlockSize(hit), DF_TIC_HIT_HEAD + 24u);
  FreeBlock(hit);
  EXPECT_EQ(ReadTicRecord(s, 1, 2), nullptr);  // only two hits
  EXPECT_EQ(ReadTicRecord(s, 2, 0), nullptr);  // past the chain
  EXPECT_EQ(ReadTicRecord(s, -1, 0), nullptr);
  EXPECT_TRUE(CloseSection(s));

  // Dropping 5 bytes makes the second peak's length run past the section's end.
  std::vector<uint8_t> cut(chain.begin(), chain.end() - 5);  // last hit cut short
  store(cut);
  s = OpenTicSection(file);
  EXPECT_EQ(ReadTicRecord(s, 1, 0), nullptr);
  hit = static_cast<char*>(ReadTicRecord(s, 0, 0));
  ASSERT_NE(hit, nullptr);
  EXPECT_STREQ(hit + 40, "Benzene");
  FreeBlock(hit);
  EXPECT_TRUE(CloseSection(s));
  std::filesystem::remove_all(pattern);
}
