// Names of data-handling sections and listings of a file's sections.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dh_store.h"
#include "holbrin.h"

namespace {

// Names are at most 63 characters, so a name and its terminator fit a 64-byte buffer.
// BuildDHSectionName refuses longer results and ParseDHSectionName refuses longer input.
constexpr size_t kMaxName = 63;  // callers keep names in 64-byte buffers

// Returns false for a null or empty string, for any white-space or control byte, and for '.'
// unless allowDot is set; bytes from 0x80 up pass. The cast to unsigned char keeps isspace defined
// for such bytes.
bool PlainText(const char* s, bool allowDot) {
  if (!s || !*s) return false;
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (std::isspace(c) || c < 0x20 || (!allowDot && c == '.')) return false;
  }
  return true;
}

}  // namespace

HOLBRIN_API BOOL BuildDHSectionName(char* buffer, const char* baseName, uint16_t moduleId,
                                    uint16_t moduleAddress, const char* tag) {
  if (!buffer) return FALSE;
  buffer[0] = '\0';
  // The base ends at the first '.', and the tag is read up to white space.
  if (!PlainText(baseName, false) || !PlainText(tag, true)) return FALSE;
  // Example: base "Peak", id 1, address 0x2A and tag "A" give "Peak.0001.002A.A", 16 characters.
  char name[kMaxName + 2];
  int n = std::snprintf(name, sizeof name, "%s.%04X.%04X.%s", baseName, unsigned(moduleId),
                        unsigned(moduleAddress), tag);
  // snprintf returns the length the whole name would need even when it truncates, so a name over
  // 63 characters is caught here and the caller's buffer keeps the empty string.
  if (n < 0 || size_t(n) > kMaxName) return FALSE;
  // The copy is n + 1 bytes so that it includes the terminator.
  std::memcpy(buffer, name, size_t(n) + 1);
  return TRUE;
}

HOLBRIN_API BOOL ParseDHSectionName(const char* name, char* baseOut, int32_t baseSize,
                                    uint16_t* moduleId, uint16_t* moduleAddress, char* tagOut,
                                    int32_t tagSize) {
  if (!name || std::strlen(name) > kMaxName) return FALSE;
  char base[kMaxName + 1] = {}, tag[kMaxName + 1] = {};
  unsigned short id = 0, address = 0;
  // Base runs up to the first '.', then two hex fields of at most four digits each, then the tag
  // up to white space. All four fields must convert. "Peak.0001.002A.A" gives "Peak", 1, 42, "A";
  // "Peak.12345.0.A" fails because the fifth digit is not '.'.
  if (std::sscanf(name, " %63[^.].%4hx.%4hx.%63s", base, &id, &address, tag) != 4) return FALSE;
  if (baseOut) {
    // The size must exceed the length to leave room for the terminator: base "Peak" needs baseSize
    // 5 or more. When the tag check below fails, baseOut has already been written.
    if (baseSize <= int32_t(std::strlen(base))) return FALSE;
    std::strcpy(baseOut, base);
  }
  if (tagOut) {
    if (tagSize <= int32_t(std::strlen(tag))) return FALSE;
    std::strcpy(tagOut, tag);
  }
  // The ids are stored only after both strings have fitted.
  if (moduleId) *moduleId = id;
  if (moduleAddress) *moduleAddress = address;
  return TRUE;
}

HOLBRIN_API char* ListSectionNames(const char* path, const char* stem) {
  if (!path || !*path) return nullptr;
  uint16_t format = 0;
  if (GetSectionFileType(path, &format) < 0) return nullptr;
  std::vector<std::string> names;
  // A listing that fails is no file without sections.
  HSECTION listing = FindSectionsByStem(path, stem ? stem : "");
  if (!listing) return nullptr;
  // A negative count clears listed, so the loop does not run and the function returns null.
  const int32_t count = CountSectionMatches(listing);
  bool listed = count >= 0;
  for (int32_t i = 0; listed && i < count; ++i) {
    char name[512] = {};
    // A failed name read clears listed; the continue then ends the loop through its condition.
    listed = GetSectionMatchName(listing, i, name, sizeof name) != FALSE;
    size_t len = std::strlen(name);
    if (!listed || len == 0 || len >= 32) continue;  // does not fit a 32-byte slot
    if (len > 2 && std::strcmp(name + len - 2, "~w") == 0) continue;  // unfinished write
    names.emplace_back(name);
  }
  // The listing is closed whether the loop finished or failed.
  CloseReadSection(listing);
  if (!listed) return nullptr;
  // One 32-byte slot for each name plus one extra: three names take 128 bytes, and name i starts
  // at byte i*32.
  auto* block = static_cast<char*>(AllocBlock(uint32_t((names.size() + 1) * 32)));
  if (!block) return nullptr;
  // Only each name's characters are copied, at most 31 of them. The rest of each slot stays as
  // AllocBlock returned it.
  for (size_t i = 0; i < names.size(); ++i) std::memcpy(block + i * 32, names[i].c_str(), names[i].size());
  return block;
}
