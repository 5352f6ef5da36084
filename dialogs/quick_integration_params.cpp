// The quick integration parameters, their defaults and their ini record.
#include "dialogs/quick_integration_params.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/library_state.h"
#include "common/number_format.h"
#include "common/usable_numbers.h"
#include "win/win_numbers.h"
#include "win/win_profile.h"

namespace kelt::quickint {

namespace {
// Appends the module id in decimal, e.g. stem "QuickIntParamsHeader" with module 61 gives
// "QuickIntParamsHeader61". snprintf cuts the result to fit the buffer.
void SectionName(const char* stem, uint16_t moduleId, char* out, size_t size) {
  std::snprintf(out, size, "%s%d", stem, static_cast<int>(moduleId));
}
}  // namespace

// Each null pointer is skipped. Module 61 gets 80 tenths (8 s) and a reject of 2,000,000; any
// other module gets 40 tenths and 2000.
void SetDefaultParams(uint16_t moduleId, uint16_t* widthTenths, uint16_t* slope, uint16_t* tangent, double* reject,
                      int16_t* lock) {
  const bool wide = moduleId == 61;
  if (widthTenths) *widthTenths = wide ? 80 : 40;
  if (slope) *slope = 20;
  if (tangent) *tangent = 10;
  if (reject) *reject = wide ? 2000000.0 : 2000.0;
  if (lock) *lock = 0;
}

// tangentPercent is unsigned, so it needs no lower bound. isfinite refuses NaN and infinities,
// which would otherwise pass none of the comparisons. The three flags must be exactly 0 or 1, and
// the padding bytes are not checked.
bool ParamsInRange(const STRUCT_QUICK_INT_PARAMS& r) {
  return r.peakWidthTenths >= 5 && r.peakWidthTenths <= 2560 && r.slopeSensitivity >= 1 &&
         r.slopeSensitivity <= 256 && r.tangentPercent <= 100 && std::isfinite(r.peakSizeReject) &&
         r.peakSizeReject >= 0 && r.peakSizeReject <= 2e9 && (r.lockPeakWidth == 0 || r.lockPeakWidth == 1) &&
         (r.showAreaLabels == 0 || r.showAreaLabels == 1) && (r.useLocal == 0 || r.useLocal == 1);
}

namespace {

void NameHolder(kelt::settings::StoredRecord& holder, const char* section) {
  using R = STRUCT_QUICK_INT_PARAMS;
  // The stored bytes are copied into an aligned local before they are checked.
  holder.Name(kelt::lib::PreferencesIniPath(), section, INT_PARAMS_KEY, sizeof(R), [](const void* stored) {
    R r;
    std::memcpy(&r, stored, sizeof r);
    return ParamsInRange(r);
  });
  // Names the seven value fields by offset and size; the two padding spans are left out.
  holder.SetFields({{offsetof(R, peakWidthTenths), sizeof(R::peakWidthTenths)},
                    {offsetof(R, slopeSensitivity), sizeof(R::slopeSensitivity)},
                    {offsetof(R, tangentPercent), sizeof(R::tangentPercent)},
                    {offsetof(R, peakSizeReject), sizeof(R::peakSizeReject)},
                    {offsetof(R, lockPeakWidth), sizeof(R::lockPeakWidth)},
                    {offsetof(R, showAreaLabels), sizeof(R::showAreaLabels)},
                    {offsetof(R, useLocal), sizeof(R::useLocal)}});
}

}  // namespace

bool ReadParams(const char* stem, uint16_t moduleId, STRUCT_QUICK_INT_PARAMS* record,
                kelt::settings::StoredRecord* holder) {
  if (!stem || !record) return false;
  char section[64];
  SectionName(stem, moduleId, section, sizeof section);
  kelt::settings::StoredRecord local;
  kelt::settings::StoredRecord& stored = holder ? *holder : local;
  NameHolder(stored, section);
  STRUCT_QUICK_INT_PARAMS read{};
  // A stored record is taken only when it is read and passes the range check; otherwise *record is
  // left as the caller gave it.
  const bool taken = stored.Read(&read) == kelt::settings::ReadOutcome::Read && ParamsInRange(read);
  if (taken) *record = read;
  else stored.Hold(record);
  return taken;
}

bool WriteParams(const char* stem, uint16_t moduleId, const STRUCT_QUICK_INT_PARAMS& record,
                 kelt::settings::StoredRecord* holder) {
  if (!stem) return false;
  char section[64];
  SectionName(stem, moduleId, section, sizeof section);
  STRUCT_QUICK_INT_PARAMS out = record;
  // The padding bytes are zeroed so the written record never carries the caller's leftover bytes.
  std::memset(out.pad6, 0, sizeof out.pad6);
  std::memset(out.pad22, 0, sizeof out.pad22);
  // Without a holder the record was never read here: it is written whole
  // (still never over a file that cannot be read).
  kelt::settings::StoredRecord local;
  // The caller's holder is used only when it is already named for this same section; any other
  // holder is replaced by a fresh local one.
  kelt::settings::StoredRecord& stored = holder && holder->Named() && holder->Section() == section ? *holder : local;
  if (&stored == &local) NameHolder(local, section);
  return stored.Write(&out) != FALSE;
}

uint16_t TenthsFromSeconds(double seconds) {
  // The 0.05 absorbs binary error: 4.04 gives 40.4 plus 0.05, which truncates to 40. Non-positive
  // input and NaN give 0, and values above 65535 are clamped.
  const double t = std::trunc(seconds * 10.0 + 0.05);
  if (!(t > 0)) return 0;
  return t > 65535 ? 65535 : static_cast<uint16_t>(t);
}

// Example: 60 tenths is 12 half-seconds. The loop stops at lower 8, so upper is 16, and 12 reaches
// the midpoint 12, giving 16. 55 tenths is 11, which gives 8.
int32_t LockEventValue(uint16_t widthTenths) {
  const double halves = widthTenths / 5.0;
  if (halves <= 1) return 1;
  if (halves >= 512) return 512;
  int32_t lower = 1;
  while (lower * 2 <= halves) lower *= 2;
  const int32_t upper = lower * 2;
  if (halves == lower) return lower;
  return halves >= (lower + upper) / 2.0 ? upper : lower;
}

double SignalToNoise(double height, double noise) {
  // Noise below 1, zero included, counts as 1, so there is no division by zero. Both values are
  // rounded half up: height 150.6 over noise 2.4 gives 151/2 = 75.5.
  if (noise < 1.0) noise = 1.0;
  return std::trunc(height + 0.5) / std::trunc(noise + 0.5);
}

void SignalToNoiseText(double sn, char* text, size_t size) {
  // A null buffer or a zero size writes nothing.
  if (!text || !size) return;
  // In the user's number format, as the areas beside it; whole below a million.
  const std::string local = win::numbers::Usable(sn) && std::fabs(sn) < 1000000.0
                                ? kelt::numbers::FormatNumber("%.0f", std::trunc(sn + 0.5) + 0.0)  // no "-0"
                                : kelt::numbers::FormatNumber("%.3g", sn);
  // The formatted text is cut to fit size and is always NUL-terminated.
  std::snprintf(text, size, "%s", local.c_str());
}

}  // namespace kelt::quickint
