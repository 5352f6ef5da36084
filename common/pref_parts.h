#pragma once
// Helpers shared by the preference records' files: the range tests, the
// checks of sub-records used by more than one record, and the storage of a
// whole record. Not exported.
#include <cstring>

#include "common/preference_records.h"

namespace kelt::prefs {

inline bool BadFlag(int v) { return v != 0 && v != 1; }
inline bool Outside(long v, long lo, long hi) { return v < lo || v > hi; }
inline bool AnyNonZero(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i]) return true;
  return false;
}
// Catches NaN as well.
inline bool NotZero(double v) { return !(v == 0.0); }
template <class T>
void Zero(T* t) {
  std::memset(t, 0, sizeof(T));
}

// Fonts.
enum class FontKind { Control, Fixed, Proportional };
void FillFont(LOGFONTA* font, FontKind kind, int32_t height);

// The owner's first two colours, read without assuming alignment (the
// table usually lies inside a packed record).
struct OwnerColors {
  bool given;
  COLORREF first;
  COLORREF second;
};
OwnerColors TakeOwnerColors(const COLORREF* colors);

// Puts each field that is out of its range back to its factory value,
// keeping every other field as it is, and remembers whether it did.
// Values go in and out by copy, so that fields of packed records can be
// handed over directly.
class FieldRepair {
 public:
  template <class T>
  T Flag(T value, T factory) {
    return Keep(!BadFlag(value), value, factory);
  }
  template <class T>
  T Range(T value, long low, long high, T factory) {
    return Keep(!Outside(value, low, high), value, factory);
  }
  // A field that is wrong for a reason of its own.
  template <class T>
  T Keep(bool good, T value, T factory) {
    if (good) return value;
    repaired_ = true;
    return factory;
  }
  // A whole block (a list with its count, a text) that is wrong.
  template <class T>
  void Block(bool good, T& block, const T& factory) {
    if (good) return;
    std::memcpy(static_cast<void*>(&block), &factory, sizeof(T));
    repaired_ = true;
  }
  // Bytes that must be zero.
  template <size_t N>
  void Zeros(uint8_t (&bytes)[N]) {
    for (size_t i = 0; i < N; ++i) bytes[i] = Keep(bytes[i] == 0, bytes[i], uint8_t{0});
  }
  bool Repaired() const { return repaired_; }

 private:
  bool repaired_ = false;
};

// A list of item codes in sub-record s: a 16-bit count at byte countAt,
// then room for capacity 16-bit items. The count must lie in 0..capacity
// and every counted item in 0..maxItem; else the list, count and items
// together, becomes the factory list.
template <class S>
void RepairList(S& s, const S& factory, size_t countAt, int16_t capacity, long maxItem, FieldRepair& r) {
  uint8_t* list = reinterpret_cast<uint8_t*>(&s) + countAt;
  auto word = [list](int k) {
    int16_t v;
    std::memcpy(&v, list + 2 * k, 2);
    return v;
  };
  const int16_t count = word(0);
  bool good = !Outside(count, 0, capacity);
  for (int i = 0; good && i < count; ++i) good = !Outside(word(1 + i), 0, maxItem);
  if (r.Keep(good, true, false)) return;
  std::memcpy(list, reinterpret_cast<const uint8_t*>(&factory) + countAt, 2 + 2 * size_t(capacity));
}

// Repairs of shared sub-records against their factory values.
void RepairAxis(STRUCT_AXIS_PARAMS& axis, const STRUCT_AXIS_PARAMS& factory, bool screen, FieldRepair& r);
void RepairLabel(STRUCT_MARKER_PARAMS& label, const STRUCT_MARKER_PARAMS& factory, FieldRepair& r);
void RepairMarker(STRUCT_MARKER_PARAMS& marker, const STRUCT_MARKER_PARAMS& factory, FieldRepair& r);
void RepairChroDrawing(STRUCT_CHRO_DRAWING& drawing, const STRUCT_CHRO_DRAWING& factory, FieldRepair& r);

// The storage of one kind of record.
struct RecordKind {
  UINT size;
  const char* defaultSection;
  void* defaultCopy;
  void (*reset)(void* record);
  BOOL (*validate)(void* record);
  void (*beforeValidate)(void* record);  // may be null
};
BOOL ReadRecord(const RecordKind& kind, void* record, const char* section);
BOOL WriteRecord(const RecordKind& kind, const void* record, const char* section);
// Get-current: the default copy copied out, the copy then counting from it.
void TakeCurrent(const RecordKind& kind, void* record);

}  // namespace kelt::prefs
