// Integration results of a processed file: peak events, baselines, peaks.
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "dh_store.h"
#include "holbrin.h"

namespace {

// Builds the table name from base, id, address and tag; an empty name returns a null handle
// without calling the store, otherwise the table at path is opened with the given record size,
// writable only when forUpdate is set.
HDHTABLE Open(const char* base, const char* path, uint16_t id, uint16_t address, const char* tag,
              uint32_t size, bool forUpdate) {
  std::string name = holbrin::BuiltName(base, id, address, tag);
  return name.empty() ? nullptr : holbrin::OpenTable(path, name, size, forUpdate);
}

// Uses the same name building as Open, so a list created here is found again by the matching open
// call; an empty name gives a null handle.
HDHTABLE Create(const char* base, const char* path, uint16_t id, uint16_t address, const char* tag,
                uint32_t size) {
  std::string name = holbrin::BuiltName(base, id, address, tag);
  return name.empty() ? nullptr : holbrin::CreateTable(path, name, size);
}

// Returns -1 for an unknown handle, a raw table or a record size other than the caller's type.
// Larger counts are clamped to fit int16_t, so 40000 records report 32767.
int16_t Count(HDHTABLE table, uint32_t size) {
  holbrin::Table* t = holbrin::Lookup(table);
  if (!t || t->raw || t->recordSize != size) return -1;
  return t->Count() > 32767 ? int16_t(32767) : int16_t(t->Count());
}

// Shared guard for every read and write, so a handle opened for one record type is never used with
// another type's buffer.
bool OfSize(HDHTABLE table, uint32_t size) {
  holbrin::Table* t = holbrin::Lookup(table);
  return t && !t->raw && t->recordSize == size;
}

// Rejects zero, negative, infinite and NaN scales; zero would make the division in WriteDHEvent
// produce infinities.
bool UsableScale(float scale) { return std::isfinite(scale) && scale > 0.0f; }

}  // namespace

HOLBRIN_API HDHTABLE OpenDHEventList(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return Open("PeakEvents", path, id, address, tag, sizeof(DH_PEAK_EVENT), true);
}
HOLBRIN_API HDHTABLE OpenDHEventListReadOnly(const char* path, uint16_t id, uint16_t address,
                                             const char* tag) {
  return Open("PeakEvents", path, id, address, tag, sizeof(DH_PEAK_EVENT), false);
}
HOLBRIN_API HDHTABLE CreateDHEventList(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return Create("PeakEvents", path, id, address, tag, sizeof(DH_PEAK_EVENT));
}
HOLBRIN_API int16_t CountDHEvents(HDHTABLE events) { return Count(events, sizeof(DH_PEAK_EVENT)); }

// Reads count records starting at index into item, then multiplies value and originalValue by
// scale in the caller's buffer. A stored 2.0 read with scale 0.5 gives 1.0. If the read fails,
// nothing is scaled.
HOLBRIN_API BOOL ReadDHEvent(HDHTABLE events, int16_t index, DH_PEAK_EVENT* item, int16_t count,
                             float scale) {
  if (!OfSize(events, sizeof(DH_PEAK_EVENT)) || !UsableScale(scale)) return FALSE;
  if (!holbrin::ReadRecords(events, index, count, item)) return FALSE;
  for (int16_t i = 0; i < count; ++i) {
    item[i].value *= scale;
    item[i].originalValue *= scale;
  }
  return TRUE;
}

// Inverse of ReadDHEvent: it divides a copy by scale, so the caller's array stays untouched and
// reading back with the same scale returns the written values. A value of 1.0 with scale 0.5 is
// stored as 2.0. A null item or a count below 1 fails before anything is written.
HOLBRIN_API BOOL WriteDHEvent(HDHTABLE events, int16_t index, const DH_PEAK_EVENT* item,
                              int16_t count, float scale) {
  if (!OfSize(events, sizeof(DH_PEAK_EVENT)) || !UsableScale(scale) || !item || count < 1)
    return FALSE;
  std::vector<DH_PEAK_EVENT> stored(item, item + count);
  for (DH_PEAK_EVENT& e : stored) {
    e.value /= scale;
    e.originalValue /= scale;
  }
  return holbrin::WriteRecords(events, index, count, stored.data());
}

// Baseline lists open read-only here and need OpenDHBaselineListForUpdate to be written, while
// peak event lists open writable by default.
HOLBRIN_API HDHTABLE OpenDHBaselineList(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return Open("Baselines", path, id, address, tag, sizeof(DH_BASELINE), false);
}
HOLBRIN_API HDHTABLE OpenDHBaselineListForUpdate(const char* path, uint16_t id, uint16_t address,
                                                 const char* tag) {
  return Open("Baselines", path, id, address, tag, sizeof(DH_BASELINE), true);
}
HOLBRIN_API HDHTABLE CreateDHBaselineList(const char* path, uint16_t id, uint16_t address,
                                          const char* tag) {
  return Create("Baselines", path, id, address, tag, sizeof(DH_BASELINE));
}
HOLBRIN_API int16_t CountDHBaselines(HDHTABLE baselines) { return Count(baselines, sizeof(DH_BASELINE)); }
// Baselines and peaks are copied as stored, with no scaling.
HOLBRIN_API BOOL ReadDHBaseline(HDHTABLE baselines, int16_t index, DH_BASELINE* item, int16_t count) {
  return OfSize(baselines, sizeof(DH_BASELINE)) && holbrin::ReadRecords(baselines, index, count, item);
}
HOLBRIN_API BOOL WriteDHBaseline(HDHTABLE baselines, int16_t index, const DH_BASELINE* item,
                                 int16_t count) {
  return OfSize(baselines, sizeof(DH_BASELINE)) && holbrin::WriteRecords(baselines, index, count, item);
}

HOLBRIN_API HDHTABLE OpenDHPeakList(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return Open("Peaks", path, id, address, tag, sizeof(DH_PEAK), false);
}
HOLBRIN_API HDHTABLE CreateDHPeakList(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return Create("Peaks", path, id, address, tag, sizeof(DH_PEAK));
}
HOLBRIN_API int16_t CountDHPeaks(HDHTABLE peaks) { return Count(peaks, sizeof(DH_PEAK)); }
HOLBRIN_API BOOL ReadDHPeak(HDHTABLE peaks, int16_t index, DH_PEAK* item, int16_t count) {
  return OfSize(peaks, sizeof(DH_PEAK)) && holbrin::ReadRecords(peaks, index, count, item);
}
HOLBRIN_API BOOL WriteDHPeak(HDHTABLE peaks, int16_t index, const DH_PEAK* item, int16_t count) {
  return OfSize(peaks, sizeof(DH_PEAK)) && holbrin::WriteRecords(peaks, index, count, item);
}

// Integrated peaks use a separate table name but the same DH_PEAK record size. OfSize checks only
// the size, so CountDHPeaks, ReadDHPeak and WriteDHPeak accept these handles too.
HOLBRIN_API HDHTABLE OpenDHIntegratedPeakList(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return Open("IntegratedPeaks", path, id, address, tag, sizeof(DH_PEAK), false);
}
HOLBRIN_API HDHTABLE CreateDHIntegratedPeakList(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return Create("IntegratedPeaks", path, id, address, tag, sizeof(DH_PEAK));
}

// startEvent and endEvent are 1-based and may come in either order. For example, 5 and 3 with
// count 10 scan events[2] to events[4]. An end outside 1..count, null pointers or a count of 0 or
// less give FALSE.
HOLBRIN_API BOOL DHSegmentIsUsers(const DH_PEAK_EVENT* events, int32_t count, const DH_BASELINE* segment) {
  if (!events || !segment || count <= 0) return FALSE;
  int32_t first = segment->startEvent - 1, last = segment->endEvent - 1;
  if (first < 0 || last < 0 || first >= count || last >= count) return FALSE;
  if (first > last) std::swap(first, last);
  for (int32_t k = first; k <= last; ++k)
    if (events[k].edited != 0) return TRUE;
  return FALSE;
}

// DHMinutesToRaw is the rounding inverse of this conversion.
HOLBRIN_API double DHRawToMinutes(uint32_t raw) { return double(raw) / DH_RAW_PER_MINUTE; }

// Rounds half up to the nearest raw unit. Results at or above 4294967295 saturate to 0xFFFFFFFF,
// so the conversion to uint32_t cannot overflow, and zero gives 0.
HOLBRIN_API uint32_t DHMinutesToRaw(double minutes) {
  if (!(minutes > 0.0)) return 0;  // negative and NaN
  double raw = minutes * DH_RAW_PER_MINUTE + 0.5;
  if (raw >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(raw);
}
