#pragma once
// A section read or replaced whole, for the small texts and records callers
// keep in sections (audit trails, version archives).
#include <cstdint>
#include <string>
#include <vector>

#include "orvik32.h"

namespace orvik {

// A section that cannot be measured, or is larger than the limit, fails
// rather than asking for memory its damaged size claims.
constexpr uint32_t kWholeSectionLimit = 256u * 1024u * 1024u;
// The largest section the store keeps: GetSectionSize answers 0xFFFFFFFF
// for one it cannot measure.
constexpr uint32_t kLargestSection = 0xFFFFFFFEu;

// The whole of a section open from its start; the handle stays open.
template <class Bytes>
bool ReadWholeOpenSection(HSECTION s, Bytes* out, uint32_t limit = kWholeSectionLimit) {
  out->clear();
  bool ok = false;
  const uint32_t size = GetSectionSize(s);
  if (size != 0xFFFFFFFFu && size <= limit) {
    out->resize(size);
    ok = size == 0 || ReadSection(s, out->data(), size) == size;
  }
  if (!ok) out->clear();
  return ok;
}

template <class Bytes>
bool ReadWholeSection(const char* path, const char* name, Bytes* out, uint32_t limit = kWholeSectionLimit) {
  out->clear();
  if (!path || !*path || !name) return false;
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  if (!s) return false;
  const bool ok = ReadWholeOpenSection(s, out, limit);
  CloseReadSection(s);
  return ok;
}

// Replaces the section in one commit: made anew, written, closed.
template <class Bytes>
[[nodiscard]] bool WriteWholeSection(const char* path, const char* name, const Bytes& bytes) {
  HSECTION s = CreateSection(path, name, nullptr);
  if (!s) return false;
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  const bool wrote = n == 0 || WriteSection(s, bytes.data(), n) == n;
  const bool closed = CloseSection(s) != FALSE;
  return wrote && closed;
}

// The names of every section of a file, in the store's listing order;
// false when the file cannot be listed or a name cannot be had.
inline bool SectionNames(const char* path, std::vector<std::string>* out) {
  out->clear();
  HSECTION listing = FindSectionsByStem(path, "");
  if (!listing) return false;
  bool ok = true;
  for (int32_t i = 0, n = CountSectionMatches(listing); ok && i < n; ++i) {
    char name[300] = {};
    ok = GetSectionMatchName(listing, i, name, sizeof name) != 0;
    if (ok) out->emplace_back(name);
  }
  CloseReadSection(listing);
  if (!ok) out->clear();
  return ok;
}

}  // namespace orvik
