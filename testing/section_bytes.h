#pragma once
// Test support: whole sections of a sectioned file as bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"

// The section's bytes; empty when it cannot be opened or read whole.
inline std::vector<uint8_t> SectionBytes(const char* path, const char* name) {
  std::vector<uint8_t> bytes;
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  if (!s) return bytes;
  bytes.resize(GetSectionSize(s));
  if (!bytes.empty() && ReadSection(s, bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
    bytes.clear();
  CloseReadSection(s);
  return bytes;
}

// Replaces the section with the given bytes, as a change under the file's
// claim (as another program changes a shared file).
inline void PutSection(const char* path, const char* name, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(ClaimFileChange(path));
  HSECTION s = CreateSection(path, name, nullptr);
  const bool wrote = s && (bytes.empty() || WriteSection(s, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
                                                bytes.size());
  const bool closed = s && CloseSection(s);
  ReleaseFileChange(path);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(wrote);
  ASSERT_TRUE(closed);
}

// Stores the section whole as another program changes a shared file: under
// the file's claim. False when the file cannot be claimed or written.
inline bool StoreSectionClaimed(const char* path, const char* name, const void* bytes, size_t size) {
  orvik::FileClaim claim(path);
  if (!claim.held()) return false;
  HSECTION s = CreateSection(path, name, nullptr);
  if (!s) return false;
  const bool wrote = size == 0 || WriteSection(s, bytes, static_cast<uint32_t>(size)) == size;
  return CloseSection(s) != FALSE && wrote;
}
inline bool StoreSectionClaimed(const char* path, const char* name, const std::string& bytes) {
  return StoreSectionClaimed(path, name, bytes.data(), bytes.size());
}
inline bool StoreSectionClaimed(const char* path, const char* name, const std::vector<uint8_t>& bytes) {
  return StoreSectionClaimed(path, name, bytes.data(), bytes.size());
}

// A results section as a damaged disk or a cut copy leaves it: cut short,
// and with a block inside it zeroed. `whole` holds more than 2,300 bytes.
struct DamagedSection {
  const char* what;
  std::vector<uint8_t> bytes;
};
inline std::vector<DamagedSection> CutAndZeroed(const std::vector<uint8_t>& whole) {
  std::vector<uint8_t> zeroed = whole;
  std::fill(zeroed.begin() + 2200, zeroed.begin() + 2300, 0);
  return {{"cut to 17 bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 17)},
          {"bytes 2,200 to 2,300 zeroed", zeroed}};
}
