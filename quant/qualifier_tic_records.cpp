// "MSQualifiers:h4" (one fixed record per compound step) and "MSTICs:h4"
// (a chain of peak records, each a head and its library hits).
//
// Every length, count and offset in a TIC section comes from the file, so
// each is checked against the record and the section before it is used.
#include <cstddef>
#include <cstring>
#include <vector>

#include "orvik32/orvik32_batches.h"
#include "quant/results_sections.h"
#include "win/win_kernel.h"

namespace {

bool Seek(HSECTION s, uint32_t at) { return SeekSectionTo(s, at) != FALSE; }

bool ReadU32At(HSECTION s, uint32_t at, uint32_t* value) {
  return Seek(s, at) && ReadSectionBytes(s, value, 4) == 4;
}

// A section of whole qualifier records.
bool IsSoundQualifiers(HSECTION s) { return GetSectionSize(s) % QUALIFIER_RECORD_SIZE == 0 && Seek(s, 0); }

// A chain whose every record has at least a head and lies inside the section.
bool IsSoundTICs(HSECTION s) {
  const uint32_t size = GetSectionSize(s);
  uint64_t at = 0;
  while (at + 4 <= size) {
    uint32_t length = 0;
    if (!ReadU32At(s, uint32_t(at), &length)) return false;
    if (length == 0) break;
    if (length < TIC_PEAK_HEAD_SIZE || at + length > size) return false;
    at += length;
  }
  return Seek(s, 0);
}

HSECTION Checked(HSECTION s, bool (*sound)(HSECTION)) {
  if (s && !sound(s)) {
    CloseReadSection(s);
    return nullptr;
  }
  return s;
}

// Start of peak i of the chain and its length: 1, 0 past the end, -1 when
// a head could not be read (that is no end of the chain).
int FindPeak(HSECTION s, int16_t index, uint32_t* start, uint32_t* length) {
  if (index < 0) return 0;
  const uint32_t size = GetSectionSize(s);
  uint64_t at = 0;
  for (int16_t i = 0;; ++i) {
    uint32_t n = 0;
    if (at + 4 > size) return 0;
    if (!ReadU32At(s, uint32_t(at), &n)) return -1;
    if (n == 0 || n < TIC_PEAK_HEAD_SIZE || at + n > size) return 0;
    if (i == index) {
      *start = uint32_t(at);
      *length = n;
      return 1;
    }
    at += n;
  }
}

// A block of length bytes read from at; null on any failure.
void* ReadBlock(HSECTION s, uint32_t at, uint32_t length) {
  void* block = AllocBlock(length);
  if (!block) return nullptr;
  if (!Seek(s, at) || ReadSectionBytes(s, block, length) != length) {
    FreeBlock(block);
    return nullptr;
  }
  return block;
}

// A hit whose length is its head and its ions, no more and no less: what
// the display library's reader of the same record accepts.
bool IonsFit(const STRUCT_TIC_HIT* hit) {
  return hit->ionCount >= 0 &&
         TIC_HIT_HEAD_SIZE + uint64_t(TIC_HIT_ION_SIZE) * uint64_t(hit->ionCount) == hit->length;
}

// Hit j of a peak block, checked against the peak; null when absent or damaged.
const STRUCT_TIC_HIT* HitOf(const STRUCT_TIC_PEAK* peak, int16_t j) {
  const int16_t slots = peak->hitCount < TIC_PEAK_MAX_HITS ? peak->hitCount : int16_t(TIC_PEAK_MAX_HITS);
  if (j < 0 || j >= slots) return nullptr;
  const uint32_t offset = peak->hitOffsets[j];
  if (offset < TIC_PEAK_HEAD_SIZE || uint64_t(offset) + TIC_HIT_HEAD_SIZE > peak->length) return nullptr;
  const auto* hit = reinterpret_cast<const STRUCT_TIC_HIT*>(reinterpret_cast<const uint8_t*>(peak) + offset);
  if (hit->length < TIC_HIT_HEAD_SIZE || uint64_t(offset) + hit->length > peak->length || !IonsFit(hit))
    return nullptr;
  return hit;
}

// A peak block as handed out: its hits' entry numbers counted from 1, as
// this build stores them, whatever the counting of the record it was read
// from; so marked, it is stored back as it reads.
STRUCT_TIC_PEAK* AsCurrentCounting(STRUCT_TIC_PEAK* peak) {
  if (!peak || peak->entryNumbering == TIC_ENTRY_NUMBERING) return peak;
  std::vector<uint32_t> done;  // two slots may name one hit
  for (int16_t j = 0; j < TIC_PEAK_MAX_HITS; ++j) {
    if (!HitOf(peak, j)) continue;
    const uint32_t offset = peak->hitOffsets[j];
    bool seen = false;
    for (uint32_t d : done) seen = seen || d == offset;
    if (seen) continue;
    done.push_back(offset);
    uint8_t* at = reinterpret_cast<uint8_t*>(peak) + offset + offsetof(STRUCT_TIC_HIT, entryNumber);
    uint32_t entry;
    std::memcpy(&entry, at, 4);
    entry = uint32_t(EntryNumberAsRead(false, int32_t(entry)));
    std::memcpy(at, &entry, 4);
  }
  peak->entryNumbering = TIC_ENTRY_NUMBERING;
  return peak;
}

// Whether the peak record holding section offset counts its hits' entries
// from 1 (1, or 0); a hit that lies in no record is taken as written. -1
// when the chain could not be read: no answer rather than a guess.
int PeakHoldingCountsFromOne(HSECTION s, uint32_t offset) {
  const uint32_t size = GetSectionSize(s);
  uint64_t at = 0;
  for (;;) {
    uint32_t n = 0;
    if (at + TIC_PEAK_HEAD_SIZE > size) return 1;
    if (!ReadU32At(s, uint32_t(at), &n)) return -1;
    if (n < TIC_PEAK_HEAD_SIZE || at + n > size) return 1;
    if (offset >= at && offset < at + n) {
      uint16_t mark = 0;
      if (!Seek(s, uint32_t(at) + offsetof(STRUCT_TIC_PEAK, entryNumbering)) || ReadSectionBytes(s, &mark, 2) != 2)
        return -1;
      return mark == TIC_ENTRY_NUMBERING ? 1 : 0;
    }
    at += n;
  }
}

}  // namespace

// ---- Qualifiers ---------------------------------------------------------------------

HSECTION CreateQualifierData(const char* dataFile, int16_t n) {
  if (!dataFile || n < 0) return nullptr;
  HSECTION s = CreateSection(dataFile, QUALIFIERS_SECTION, nullptr);
  if (!s) return nullptr;
  const std::vector<uint8_t> zeros(QUALIFIER_RECORD_SIZE, 0);
  for (int i = 0; i < n; ++i) {
    if (WriteSectionBytes(s, zeros.data(), QUALIFIER_RECORD_SIZE) != QUALIFIER_RECORD_SIZE) {
      AbandonSection(s);
      return nullptr;
    }
  }
  return s;
}

HSECTION OpenQualifierData(const char* dataFile) {
  if (!dataFile || !OpenResultsSection(dataFile)) return nullptr;
  return Checked(OpenSection(dataFile, QUALIFIERS_SECTION, nullptr), IsSoundQualifiers);
}

HSECTION OpenQualifierDataReadOnly(const char* dataFile) {
  return Checked(OpenBesideCurrentResults(dataFile, QUALIFIERS_SECTION, OpenSectionReadOnly), IsSoundQualifiers);
}

int32_t CountQualifierCompounds(HSECTION section) {
  return section ? int32_t(GetSectionSize(section) / QUALIFIER_RECORD_SIZE) : 0;
}

BOOL GetQualifierRecord(HSECTION section, int16_t index, STRUCT_QUALIFIER_RECORD* record) {
  if (!section || !record || index < 0 || !Seek(section, uint32_t(index) * QUALIFIER_RECORD_SIZE)) return FALSE;
  return ReadSectionBytes(section, record, QUALIFIER_RECORD_SIZE) == QUALIFIER_RECORD_SIZE;
}

BOOL WriteQualifierRecord(HSECTION section, int16_t index, const STRUCT_QUALIFIER_RECORD* record) {
  if (!section || !record || index < 0 || !Seek(section, uint32_t(index) * QUALIFIER_RECORD_SIZE)) return FALSE;
  return WriteSectionBytes(section, record, QUALIFIER_RECORD_SIZE) == QUALIFIER_RECORD_SIZE;
}

BOOL GetMatchingQualifierRecord(HSECTION section, int32_t compoundNumber, STRUCT_QUALIFIER_RECORD* record) {
  if (!section || !record || !Seek(section, 0)) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  // Only the section's end is "none there": a record that cannot be read
  // whole before it is a failed read.
  const uint32_t size = GetSectionSize(section);
  for (uint64_t at = 0; at + QUALIFIER_RECORD_SIZE <= size; at += QUALIFIER_RECORD_SIZE) {
    if (ReadSectionBytes(section, record, QUALIFIER_RECORD_SIZE) != QUALIFIER_RECORD_SIZE) {
      SetLastError(ERROR_READ_FAULT);
      return FALSE;
    }
    if (record->compoundNumber == compoundNumber) return TRUE;
  }
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

BOOL CopyQualifierData(const char* destination, const char* source) {
  if (!destination || !source) return FALSE;
  const orvik::FileClaim claim(destination);
  return claim.held() && CopySection(source, QUALIFIERS_SECTION, destination, QUALIFIERS_SECTION) ? TRUE : FALSE;
}

// ---- TIC peaks and hits -------------------------------------------------------------

BOOL CopyTICData(const char* destination, const char* source) {
  if (!destination || !source) return FALSE;
  const orvik::FileClaim claim(destination);
  return claim.held() && CopySection(source, TICS_SECTION, destination, TICS_SECTION) ? TRUE : FALSE;
}

HSECTION CreateTICData(const char* dataFile) {
  return dataFile ? CreateSection(dataFile, TICS_SECTION, nullptr) : nullptr;
}

HSECTION OpenTICData(const char* dataFile) {
  if (!dataFile || !OpenResultsSection(dataFile)) return nullptr;
  return Checked(OpenSection(dataFile, TICS_SECTION, nullptr), IsSoundTICs);
}

HSECTION OpenTICDataReadOnly(const char* dataFile) {
  return Checked(OpenBesideCurrentResults(dataFile, TICS_SECTION, OpenSectionReadOnly), IsSoundTICs);
}

HSECTION OpenTICDataReadOnlyShared(const char* dataFile) {
  return Checked(OpenBesideCurrentResults(dataFile, TICS_SECTION, OpenSectionReadOnlyShared), IsSoundTICs);
}

int32_t CountTICUnknowns(HSECTION section) {
  if (!section) return 0;
  const uint32_t size = GetSectionSize(section);
  int32_t count = 0;
  uint64_t at = 0;
  for (;;) {
    uint32_t length = 0;
    if (at + 4 > size) break;
    // A length that cannot be read is no end of the chain.
    if (!ReadU32At(section, uint32_t(at), &length)) return -1;
    if (length == 0) break;
    // A record that cannot hold its head, or runs past the end, ends the chain.
    if (length < TIC_PEAK_HEAD_SIZE || at + length > size) break;
    ++count;
    at += length;
  }
  return count;
}

STRUCT_TIC_PEAK* GetTICPeak(HSECTION section, int16_t index) {
  uint32_t start = 0, length = 0;
  const int found = section ? FindPeak(section, index, &start, &length) : -1;
  if (found <= 0) {
    SetLastError(found < 0 ? ERROR_READ_FAULT : ERROR_SUCCESS);
    return nullptr;
  }
  auto* peak = static_cast<STRUCT_TIC_PEAK*>(ReadBlock(section, start, length));
  if (!peak) {
    SetLastError(ERROR_READ_FAULT);  // a peak that is there and not read is no peak missing
    return nullptr;
  }
  return AsCurrentCounting(peak);
}

STRUCT_TIC_HIT* GetTICHitRecord(HSECTION section, int16_t peak, int16_t hit) {
  STRUCT_TIC_PEAK* p = GetTICPeak(section, peak);
  if (!p) return nullptr;
  STRUCT_TIC_HIT* out = nullptr;
  DWORD why = ERROR_SUCCESS;  // no such hit, or a damaged one
  if (const STRUCT_TIC_HIT* h = HitOf(p, hit)) {
    out = static_cast<STRUCT_TIC_HIT*>(AllocBlock(h->length));
    if (out) std::memcpy(out, h, h->length);
    else why = ERROR_NOT_ENOUGH_MEMORY;
  }
  FreeTICPeak(p);
  if (!out) SetLastError(why);
  return out;
}

STRUCT_TIC_PEAK* GetMatchingTICPeak(HSECTION section, uint32_t offset) {
  uint32_t length = 0;
  if (!section || offset == 0 || !ReadU32At(section, offset, &length)) return nullptr;
  if (length < TIC_PEAK_HEAD_SIZE || uint64_t(offset) + length > GetSectionSize(section)) return nullptr;
  return AsCurrentCounting(static_cast<STRUCT_TIC_PEAK*>(ReadBlock(section, offset, length)));
}

STRUCT_TIC_HIT* GetMatchingTICHitRecord(HSECTION section, uint32_t offset) {
  uint32_t length = 0;
  if (!section || offset == 0 || !ReadU32At(section, offset, &length)) return nullptr;
  if (length < TIC_HIT_HEAD_SIZE || uint64_t(offset) + length > GetSectionSize(section)) return nullptr;
  auto* hit = static_cast<STRUCT_TIC_HIT*>(ReadBlock(section, offset, length));
  if (hit && !IonsFit(hit)) {
    FreeTICHitRecord(hit);
    return nullptr;
  }
  const int countsFromOne = hit ? PeakHoldingCountsFromOne(section, offset) : 1;
  if (countsFromOne < 0) {
    FreeTICHitRecord(hit);
    return nullptr;
  }
  if (countsFromOne == 0) hit->entryNumber = uint32_t(EntryNumberAsRead(false, int32_t(hit->entryNumber)));
  return hit;
}

BOOL WriteTICPeak(HSECTION section, int16_t, const STRUCT_TIC_PEAK* record) {
  if (!section || !record || record->length < TIC_PEAK_HEAD_SIZE) return FALSE;
  const uint32_t end = GetSectionSize(section);
  if (!Seek(section, end)) return FALSE;
  return WriteSectionBytes(section, record, record->length) == record->length;
}

void FreeTICPeak(STRUCT_TIC_PEAK* block) { FreeBlock(block); }

void FreeTICHitRecord(STRUCT_TIC_HIT* block) { FreeBlock(block); }
