/*
 * Drives FilterMSTrace through hand-built point blocks. Block writes the value count at head byte
 * 4 and the double flag at byte 8, then for each 20-byte point a time of 0.01·i at offset 0 and a
 * 64-bit value at offset 12. Filter sends one request, checks that the first 24 output bytes (the
 * head and first time) match the input, reads the values back and frees the block with FreeBlock.
 * An empty vector back means no block was made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "holbrin/holbrin.h"

namespace {

std::vector<uint8_t> Block(const std::vector<uint64_t>& values, uint32_t isDouble = 0) {
  std::vector<uint8_t> b(12 + 20 * values.size(), 0);
  uint32_t last = uint32_t(values.size());
  std::memcpy(&b[4], &last, 4);
  std::memcpy(&b[8], &isDouble, 4);
  for (size_t i = 0; i < values.size(); ++i) {
    double t = 0.01 * double(i);
    std::memcpy(&b[12 + 20 * i], &t, 8);
    std::memcpy(&b[24 + 20 * i], &values[i], 8);
  }
  return b;
}

std::vector<uint64_t> Values(const void* block, size_t n) {
  std::vector<uint64_t> v(n);
  for (size_t i = 0; i < n; ++i) std::memcpy(&v[i], static_cast<const uint8_t*>(block) + 24 + 20 * i, 8);
  return v;
}

std::vector<uint64_t> Filter(const std::vector<uint64_t>& in, DH_FILTER_REQUEST r) {
  std::vector<uint8_t> b = Block(in);
  void* out = nullptr;
  EXPECT_TRUE(FilterMSTrace(&out, b.data(), &r, uint32_t(in.size())));
  if (!out) return {};
  EXPECT_EQ(std::memcmp(out, b.data(), 24), 0);  // head and first time kept
  std::vector<uint64_t> v = Values(out, in.size());
  FreeBlock(out);
  return v;
}

}  // namespace

TEST(TraceFilter, MeanSavitzkyGolayAndSpikes) {
  // Moving mean over three points, shrinking at the ends.
  EXPECT_EQ(Filter({0, 0, 3, 0, 0}, {0, 0, 1, 1, 0}), (std::vector<uint64_t>{0, 1, 1, 1, 0}));
  // Quadratic Savitzky-Golay keeps a parabola inside the window.
  std::vector<uint64_t> parabola;
  // Values are 1000 + 10(i−4)² for i 0..8; with a half width of 2, windows are whole only at
  // points 2..6, so only those are checked, since the ends fall back to the moving mean.
  for (int i = 0; i < 9; ++i) parabola.push_back(uint64_t(1000 + 10 * (i - 4) * (i - 4)));
  std::vector<uint64_t> sg = Filter(parabola, {0, 0, 1, 2, 1});
  for (size_t i = 2; i < 7; ++i) EXPECT_EQ(sg[i], parabola[i]) << i;
  // A point over twice its neighbours' mean is a spike.
  EXPECT_EQ(Filter({100, 100, 900, 100, 150}, {1, 2, 0, 0, 0}),
            (std::vector<uint64_t>{100, 100, 100, 100, 150}));
  // The middle 150 is below 2 × 100, so all three points pass unchanged; a spike must lie strictly
  // above the factor times its neighbours' mean.
  EXPECT_EQ(Filter({100, 150, 100}, {1, 2, 0, 0, 0}), (std::vector<uint64_t>{100, 150, 100}));
}

TEST(TraceFilter, RefusesWhatItCannotFilter) {
  std::vector<uint8_t> ints = Block({1, 2, 3}), doubles = Block({1, 2, 3}, 1);
  DH_FILTER_REQUEST r{0, 0, 1, 1, 0};
  // Seeded non-null so the first refusal shows that even a failing call clears the output pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_FALSE(FilterMSTrace(&out, doubles.data(), &r, 3));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(FilterMSTrace(&out, ints.data(), &r, 0));
  EXPECT_FALSE(FilterMSTrace(&out, nullptr, &r, 3));
  EXPECT_FALSE(FilterMSTrace(nullptr, ints.data(), &r, 3));
  // No points code, one past 11 points, a third method, spikes without a threshold.
  DH_FILTER_REQUEST bad[] = {{0, 0, 1, 0, 0}, {0, 0, 1, 6, 0}, {0, 0, 1, 1, 2}, {1, 0, 0, 0, 0}};
  for (const DH_FILTER_REQUEST& b : bad) EXPECT_FALSE(FilterMSTrace(&out, ints.data(), &b, 3));
}
