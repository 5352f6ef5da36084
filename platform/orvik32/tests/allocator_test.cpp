// The common allocator.
#include <gtest/gtest.h>

#include <cstring>

#include "orvik32/orvik32.h"

namespace {

// Sizes from zero up to one mebibyte: each block reports exactly the size asked for and reads all
// zero, and even a zero-size request must return a non-null pointer.
TEST(AllocatorTest, BlocksAreZeroFilledAndKnowTheirSize) {
  for (uint32_t n : {0u, 1u, 34u, 1054u, 1u << 20}) {
    SCOPED_TRACE(n);
    auto* b = static_cast<unsigned char*>(AllocBlock(n));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetBlockSize(b), n);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(b[i], 0);
    FreeBlock(b);
  }
}

// One byte past 2^30 and the largest 32-bit size are both refused with null.
TEST(AllocatorTest, HugeRequestsAreRefused) {
  EXPECT_EQ(AllocBlock((1u << 30) + 1), nullptr);
  EXPECT_EQ(AllocBlock(0xFFFFFFFFu), nullptr);
}

TEST(AllocatorTest, ReallocKeepsContentZeroFillsGrowthAndKeepsOldOnFailure) {
  auto* b = static_cast<char*>(AllocBlock(1020));
  ASSERT_NE(b, nullptr);
  std::memset(b, 1, 1020);
  auto* grown = static_cast<char*>(ReallocBlock(b, 2020));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GetBlockSize(grown), 2020u);
  EXPECT_EQ(grown[1019], 1);
  EXPECT_EQ(grown[1020], 0);
  EXPECT_EQ(grown[2019], 0);

  // A failed realloc returns null but leaves the old block, its size and its bytes intact, so
  // `grown` is still owned and used below.
  EXPECT_EQ(ReallocBlock(grown, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(GetBlockSize(grown), 2020u);  // the old block stays valid
  EXPECT_EQ(grown[0], 1);

  auto* shrunk = static_cast<char*>(ReallocBlock(grown, 10));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(GetBlockSize(shrunk), 10u);
  EXPECT_EQ(shrunk[9], 1);
  FreeBlock(shrunk);

  // A null block acts as a fresh allocation, and GetBlockSize of null reads 0.
  void* fresh = ReallocBlock(nullptr, 16);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetBlockSize(fresh), 16u);
  FreeBlock(fresh);
  EXPECT_EQ(GetBlockSize(nullptr), 0u);
}

// A record grown a pair at a time, with shrinks between: every size is the
// one asked for, what was written stays, and every byte a growth adds is zero.
TEST(AllocatorTest, StepwiseGrowthKeepsSizesContentAndZeroFill) {
  auto* b = static_cast<unsigned char*>(AllocBlock(100));
  ASSERT_NE(b, nullptr);
  uint32_t size = 100;
  // The pattern i % 251 + 1 runs 1..251 and is never zero, so kept bytes cannot be mistaken for
  // zero fill.
  for (uint32_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(i % 251 + 1);
  for (int step = 0; step < 400; ++step) {
    // Steps 49, 99, 149 and so on halve the size; every other step adds 260, e.g. 100, 360, 620.
    const uint32_t next = step % 50 == 49 ? size / 2 : size + 260;
    auto* grown = static_cast<unsigned char*>(ReallocBlock(b, next));
    ASSERT_NE(grown, nullptr);
    b = grown;
    ASSERT_EQ(GetBlockSize(b), next);
    for (uint32_t i = 0; i < next; ++i)
      ASSERT_EQ(b[i], i < size ? static_cast<unsigned char>(i % 251 + 1) : 0) << "step " << step << " byte " << i;
    // The new tail gets the same pattern, so the next step checks it as kept content.
    for (uint32_t i = size; i < next; ++i) b[i] = static_cast<unsigned char>(i % 251 + 1);
    size = next;
  }
  FreeBlock(b);
}

}  // namespace
