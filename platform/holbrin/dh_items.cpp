// Item sections: the time events of a module, 10-byte items back to back
// in a plain section, so that the section store's own handles serve too.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dh_store.h"
#include "holbrin.h"
#include "win/win_kernel.h"

namespace {

// Reads, writes and sorts a module's time events, which are stored as 10-byte DH_TIME_EVENT
// records laid end to end in one section named from "TimeEvents", the module id, the address and
// the tag. ItemCount guards every accessor. It refuses table handles, an unreadable size, a size
// that is not a multiple of 10, and more than 32767 items. The openers close and refuse any
// section that fails that check. SortDHItems rewrites the whole section, but only when the items
// are out of time order.
constexpr uint32_t kItem = sizeof(DH_TIME_EVENT);
constexpr char kTimeEvents[] = "TimeEvents";

// Item count of a section, -1 when it cannot be one of ours.
int32_t ItemCount(HSECTION section) {
  if (!section || holbrin::Lookup(section)) return -1;  // a table handle is no item section
  uint32_t size = GetSectionSize(section);
  // 32767 keeps the count within the int16_t that CountDHItems returns. Example: a size of 50
  // bytes gives 5 items, while 55 bytes gives -1.
  if (size == 0xFFFFFFFFu || size % kItem != 0 || size / kItem > 32767) return -1;
  return int32_t(size / kItem);
}

bool ReadAll(HSECTION section, std::vector<DH_TIME_EVENT>& items) {
  int32_t n = ItemCount(section);
  if (n < 0) return false;
  items.resize(size_t(n));
  // An empty section succeeds with an empty vector and no seek or read.
  if (n == 0) return true;
  return SeekSection(section, 0, 0) == 0 &&
         ReadSection(section, items.data(), uint32_t(n) * kItem) == uint32_t(n) * kItem;
}

}  // namespace

HOLBRIN_API HSECTION OpenDHSection(const char* path, uint16_t id, uint16_t address, const char* tag) {
  std::string name = holbrin::BuiltName(kTimeEvents, id, address, tag);
  if (name.empty() || !path) return nullptr;
  HSECTION s = OpenSectionReadOnly(path, name.c_str(), nullptr);
  if (s && ItemCount(s) < 0) {  // damaged
    CloseReadSection(s);
    return nullptr;
  }
  return s;
}

HOLBRIN_API HSECTION OpenDHSectionForUpdate(const char* path, uint16_t id, uint16_t address,
                                            const char* tag) {
  std::string name = holbrin::BuiltName(kTimeEvents, id, address, tag);
  if (name.empty() || !path) return nullptr;
  HSECTION s = OpenSection(path, name.c_str(), nullptr);
  if (s && ItemCount(s) < 0) {
    CloseReadSection(s);
    return nullptr;
  }
  return s;
}

HOLBRIN_API HSECTION CreateDHSection(const char* path, uint16_t id, uint16_t address, const char* tag) {
  std::string name = holbrin::BuiltName(kTimeEvents, id, address, tag);
  if (name.empty() || !path) return nullptr;
  return CreateSection(path, name.c_str(), nullptr);
}

// The -1 of a refused section passes through the cast unchanged.
HOLBRIN_API int16_t CountDHItems(HSECTION section) { return int16_t(ItemCount(section)); }

HOLBRIN_API BOOL ReadDHItem(HSECTION section, int16_t index, void* items, int16_t count) {
  int32_t n = ItemCount(section);
  // A read must lie wholly inside the items. Example: index 3 with count 2 needs at least 5 items.
  if (n < 0 || !items || index < 0 || count < 1 || int32_t(index) + count > n) return FALSE;
  uint32_t at = uint32_t(index) * kItem, bytes = uint32_t(count) * kItem;
  return SeekSectionTo(section, at) && ReadSection(section, items, bytes) == bytes;
}

HOLBRIN_API BOOL WriteDHItem(HSECTION section, int16_t index, const void* items, int16_t count) {
  int32_t n = ItemCount(section);
  // Index may equal the count, so writing there appends. The far end is checked only against
  // 32767, so a write may run past the current items.
  if (n < 0 || !items || index < 0 || count < 1 || index > n || int32_t(index) + count > 32767)
    return FALSE;
  uint32_t at = uint32_t(index) * kItem, bytes = uint32_t(count) * kItem;
  return SeekSectionTo(section, at) && WriteSection(section, items, bytes) == bytes;
}

HOLBRIN_API BOOL SortDHItems(HSECTION section, int32_t* changed) {
  std::vector<DH_TIME_EVENT> items;
  if (!ReadAll(section, items)) return FALSE;
  auto before = [](const DH_TIME_EVENT& a, const DH_TIME_EVENT& b) { return a.time < b.time; };
  bool sorted = std::is_sorted(items.begin(), items.end(), before);
  if (!sorted) {
    // The stable sort keeps events with equal times in their stored order.
    std::stable_sort(items.begin(), items.end(), before);
    uint32_t bytes = uint32_t(items.size()) * kItem;
    if (SeekSection(section, 0, 0) != 0 || WriteSection(section, items.data(), bytes) != bytes)
      return FALSE;
  }
  // A value of 1 means the section was rewritten.
  if (changed) *changed = sorted ? 0 : 1;
  return TRUE;
}

HOLBRIN_API BOOL FinishDHSection(HSECTION section, int32_t) {
  int32_t changed = 0;
  // Finishing sorts the items and discards whether anything moved.
  return SortDHItems(section, &changed);
}

HOLBRIN_API BOOL PrepareDHFile(const char* path) {
  if (!path || !*path) return FALSE;
  uint16_t format = 0;
  // A path already readable as a sectioned file is accepted as it is.
  if (GetSectionFileType(path, &format) >= 0) return TRUE;
  // A sectioned file whose head could not be read is never made anew.
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && SectionedFileStart(path) != 0) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  // Any other path, missing or not sectioned, gets a new section file.
  return CreateSectionFileAtPath(path, 777, 0, 0);
}
