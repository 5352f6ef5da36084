// Library-search hits that the quantitation engine keeps for TIC peaks.
#include <cstddef>
#include <cstring>
#include <vector>

#include "holbrin/dh_results_records.h"
#include "pomsel.h"

namespace {

// Little-endian read, byte by byte, so the result does not depend on host order or alignment.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The bytes are joined unsigned, then read as signed.
int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

POMSEL_API HSECTION OpenTicSection(const char* path) {
  return path ? OpenSectionReadOnly(path, "MSTICs:h4", nullptr) : nullptr;
}

POMSEL_API void* ReadTicRecord(HSECTION section, int16_t ticNumber, int16_t hitIndex) {
  return ReadTicRecordEx(section, ticNumber, hitIndex, nullptr);
}

POMSEL_API void* ReadTicRecordEx(HSECTION section, int16_t ticNumber, int16_t hitIndex, int32_t* unread) {
  if (unread) *unread = 0;
  // Hit indexes of 12 or more are refused before anything is read.
  if (!section || ticNumber < 0 || hitIndex < 0 || hitIndex >= 12) return nullptr;
  uint32_t size = GetSectionSize(section);
  // A size of 0xFFFFFFFF is refused, and so is any size above 64 MiB, which bounds the buffer.
  if (size == 0xFFFFFFFFu || size > 64u * 1024u * 1024u) return nullptr;
  std::vector<uint8_t> bytes(size);
  if (SeekSection(section, 0, 0) != 0 || ReadSection(section, bytes.data(), size) != size) {
    if (unread) *unread = 1;  // the hits are there and could not be read
    return nullptr;
  }
  // Walk the chain of peak records to the wanted one.
  uint64_t at = 0;
  // Peaks count from 0. Each record begins with its own length, so adding lengths reaches the next
  // record.
  for (int16_t i = 0;; ++i) {
    if (at + DF_TIC_PEAK_HEAD > size) return nullptr;
    uint32_t length = U32(&bytes[at]);
    // A chain cut short loses only the peak that no longer fits. Earlier peaks still read.
    if (length < DF_TIC_PEAK_HEAD || at + length > size) return nullptr;  // end or damage
    if (i == ticNumber) break;
    at += length;
  }
  const uint8_t* peak = &bytes[at];
  uint32_t peakLength = U32(peak);
  // The hit count is at byte 8 of the peak. The offsets start at 10, 4 bytes each.
  if (hitIndex >= I16(peak + 8)) return nullptr;
  uint32_t offset = U32(peak + 10 + 4 * hitIndex);
  if (offset < DF_TIC_PEAK_HEAD || uint64_t(offset) + DF_TIC_HIT_HEAD > peakLength) return nullptr;
  const uint8_t* hit = peak + offset;
  int16_t ions = I16(hit + 717);
  uint32_t hitLength = U32(hit);
  // For example, 4 ions need a length of exactly DF_TIC_HIT_HEAD + 24.
  if (ions < 0 || hitLength != DF_TIC_HIT_HEAD + 6u * uint32_t(ions) ||
      uint64_t(offset) + hitLength > peakLength)
    return nullptr;
  // The caller frees the copy with FreeBlock.
  auto* block = static_cast<uint8_t*>(AllocBlock(hitLength));
  if (!block) return nullptr;
  std::memcpy(block, hit, hitLength);
  // Entry numbers as this build counts them, from 1, in a record of either counting.
  uint16_t mark = 0;
  std::memcpy(&mark, peak + offsetof(STRUCT_TIC_PEAK, entryNumbering), 2);
  // Only the copy's entry number is rewritten, and the stored record is left as it was.
  if (mark != TIC_ENTRY_NUMBERING) {
    uint8_t* entry = block + offsetof(STRUCT_TIC_HIT, entryNumber);
    const uint32_t number = uint32_t(EntryNumberAsRead(false, int32_t(U32(entry))));
    std::memcpy(entry, &number, 4);
  }
  return block;
}
