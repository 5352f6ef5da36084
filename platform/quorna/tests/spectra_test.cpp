// Averaging and nominal-mass spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "orvik32/orvik32.h"
#include "ms_test_data.h"

namespace {

// One peak decoded from an exchange buffer.
struct Pk {
  double mass;
  uint32_t intensity;
};

// Reverses Exchange: reads the count, then each mass and intensity at the same 13-byte stride,
// trusting the count for the buffer's length.
std::vector<Pk> Entries(const void* b) {
  uint32_t n;
  std::memcpy(&n, b, 4);
  std::vector<Pk> out(n);
  const auto* p = static_cast<const uint8_t*>(b);
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(&out[i].mass, p + 5 + 13 * i, 8);
    std::memcpy(&out[i].intensity, p + 13 + 13 * i, 4);
  }
  return out;
}

TEST(AverageSpectra, MeansMatchingPeaksOverAllSpectra) {
  auto a = mstest::Exchange({{100.0, 10}, {101.0, 20}});
  auto b = mstest::Exchange({{100.0, 30}, {102.0, 41}});
  void* bufs[] = {a.data(), b.data()};
  // With no info, segment or headers, only exact mass matches join.
  void* avg = AverageSpectra(bufs, 2, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(avg, nullptr);
  auto e = Entries(avg);
  // The masses come back in ascending order: 100, 101, 102.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_DOUBLE_EQ(e[0].mass, 100.0);
  EXPECT_EQ(e[0].intensity, 20u);   // (10 + 30) / 2
  EXPECT_EQ(e[1].intensity, 10u);   // 20 / 2: absent counts as 0
  EXPECT_EQ(e[2].intensity, 21u);   // 41 / 2 = 20.5, rounded up
  FreeBlock(avg);
}

TEST(AverageSpectra, JoinsPeaksWithinTheMassDecimals) {
  // Two decimals: peaks within 0.005 join, their mass intensity-weighted.
  auto seg = std::make_unique<MS_SEGMENT_BLOCK>();
  std::memset(seg.get(), 0, sizeof *seg);
  // Two decimals give a 0.005 window: 91.052 and 91.054 are 0.002 apart and join, while 91.070
  // stays separate.
  seg->functions[0].massDecimals = 2;
  MS_INFO_BLOCK info{};
  info.centroid = 1;
  auto a = mstest::Exchange({{91.052, 100}, {91.070, 10}});
  auto b = mstest::Exchange({{91.054, 300}});
  void* bufs[] = {a.data(), b.data()};
  void* avg = AverageSpectra(bufs, 2, &info, seg.get(), nullptr, nullptr);
  ASSERT_NE(avg, nullptr);
  auto e = Entries(avg);
  ASSERT_EQ(e.size(), 2u);
  // (9105.2 + 27316.2) / 400 = 91.0535.
  EXPECT_NEAR(e[0].mass, (91.052 * 100 + 91.054 * 300) / 400, 1e-12);
  // (100 + 300) / 2 over the two spectra.
  EXPECT_EQ(e[0].intensity, 200u);
  // 10 / 2, since b has no peak near 91.070.
  EXPECT_EQ(e[1].intensity, 5u);
  FreeBlock(avg);
  // A zero count yields no buffer, and so does any null spectrum pointer in the list.
  EXPECT_EQ(AverageSpectra(bufs, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  void* none[] = {a.data(), nullptr};
  EXPECT_EQ(AverageSpectra(none, 2, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Each spectrum's peaks are judged by its own scan function's decimals, the
// finer of two functions' between spectra: a 0-decimal first function does
// not join the 2-decimal second function's ions 0.3 apart.
TEST(AverageSpectra, JudgesEachScanByItsOwnFunctionsDecimals) {
  auto seg = std::make_unique<MS_SEGMENT_BLOCK>();
  std::memset(seg.get(), 0, sizeof *seg);
  seg->number = 2;
  seg->functionCount = 2;
  seg->functions[0].massDecimals = 0;
  seg->functions[1].massDecimals = 2;
  MS_INFO_BLOCK info{};
  info.centroid = 1;
  auto coarse = mstest::Exchange({{100.0, 200}, {101.0, 40}});
  auto fine = mstest::Exchange({{100.0, 1000}, {100.3, 500}});
  MS_SCAN_HEADER h0{}, h1{}, added{};
  h0.segment = h1.segment = added.segment = 2;
  h0.function = 0;
  h1.function = 1;
  added.function = 255;  // a cycle's scans added: any of the segment's functions
  struct Case {
    const char* what;
    std::vector<uint8_t>* spectra[2];
    const MS_SCAN_HEADER* headers[2];
    std::vector<std::pair<double, uint32_t>> want;
  } cases[] = {
      {"second function", {&fine, &fine}, {&h1, &h1}, {{100.0, 1000}, {100.3, 500}}},
      {"both functions", {&coarse, &fine}, {&h0, &h1}, {{100.0, 600}, {100.3, 250}, {101.0, 20}}},
      {"added cycles", {&fine, &fine}, {&added, &added}, {{100.0, 1000}, {100.3, 500}}},
      // Without headers, the segment's first function judges.
      {"no headers", {&fine, &fine}, {nullptr, nullptr}, {{100.1, 1500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* bufs[] = {c.spectra[0]->data(), c.spectra[1]->data()};
    // The headers array is passed only when the case has headers; otherwise it is null.
    void* avg = AverageSpectra(bufs, 2, &info, seg.get(), c.headers[0] ? c.headers : nullptr, nullptr);
    ASSERT_NE(avg, nullptr);
    std::vector<std::pair<double, uint32_t>> got;
    // Masses are rounded to one decimal so that weighted masses such as 100.1 compare exactly.
    for (const Pk& p : Entries(avg)) got.push_back({std::round(p.mass * 10) / 10, p.intensity});
    FreeBlock(avg);
    EXPECT_EQ(got, c.want);
  }
}

TEST(NominalSpectrum, RoundsAndCombines) {
  auto in = mstest::Exchange({{90.9, 5}, {91.2, 10}, {91.6, 7}, {104.95, 3}});
  // The output is the input's size because combining never adds peaks.
  std::vector<uint8_t> out(in.size());
  // Rounding and summing: 90.9 and 91.2 both become 91 with 5 + 10 = 15, 91.6 becomes 92 and
  // 104.95 becomes 105.
  ASSERT_NE(MakeNominalSpectrum(in.data(), out.data(), 0, 1, 1), 0);
  auto e = Entries(out.data());
  ASSERT_EQ(e.size(), 3u);
  EXPECT_DOUBLE_EQ(e[0].mass, 91.0);
  EXPECT_EQ(e[0].intensity, 15u);
  EXPECT_DOUBLE_EQ(e[1].mass, 92.0);
  EXPECT_DOUBLE_EQ(e[2].mass, 105.0);
  ASSERT_NE(MakeNominalSpectrum(in.data(), out.data(), 0, 0, 0), 0);  // truncate, keep largest
  e = Entries(out.data());
  ASSERT_EQ(e.size(), 3u);
  // Truncated, 91.2 and 91.6 share 91, and the larger intensity, 10, is kept.
  EXPECT_DOUBLE_EQ(e[0].mass, 90.0);
  EXPECT_EQ(e[1].intensity, 10u);
  EXPECT_EQ(MakeNominalSpectrum(in.data(), out.data(), 10, 1, 1), 0);  // no room
  EXPECT_EQ(MakeNominalSpectrum(nullptr, out.data(), 0, 1, 1), 0);
}

TEST(SpectrumKinds, CentroidScanKindAndXmsKinds) {
  // With the third argument 0, the centroided flag is ORed into kind 13; with 1, kind 13 comes
  // back unchanged.
  EXPECT_EQ(MakeCentroidScanKind(61, 13, 0, 0, 0), 13 | MS_SCAN_KIND_CENTROIDED);
  EXPECT_EQ(MakeCentroidScanKind(61, 13, 1, 0, 0), 13);
  EXPECT_TRUE(IsXMSFileKind(MS_FILE_KIND_TANDEM));
  EXPECT_FALSE(IsXMSFileKind(MS_FILE_KIND_QUADRUPOLE));
}

}  // namespace
