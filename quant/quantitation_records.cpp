// Small operations on a compound's record and the data file's logs that
// hosts call beside the quantitation run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quant/quantitation_run.h"
#include "quant/quantitation_run_steps.h"

namespace {

constexpr char kEngineDescription[] = "MS Data Handling Quantitation Engine";
constexpr char kEngineVersion[] = "4.0";

}  // namespace

using morvex_run::PutText;

void MORVEX_MaskRefPkFlag(STRUCT_DH_COMPOUND* compound, int16_t* wasSet) {
  if (!compound) return;
  const bool set = compound->flags & 0x1;
  compound->flags = uint16_t(compound->flags & ~0x1u);
  if (wasSet) *wasSet = set ? 1 : 0;
}

void MORVEX_RestoreRefPkFlag(STRUCT_DH_COMPOUND* compound) {
  if (compound) compound->flags = uint16_t(compound->flags | 0x1u);
}

void SaveCompoundCalFields(const STRUCT_DH_COMPOUND* compound, double correctedTime, COMPOUND_CAL_SAVE* save) {
  if (!compound || !save) return;
  const auto* c = reinterpret_cast<const uint8_t*>(compound);
  save->retentionTime = correctedTime >= 0 ? CorrectedThousandths(correctedTime) : compound->retentionTime;
  std::memcpy(save->timeEvents, c + 1759, sizeof save->timeEvents);
  std::memcpy(save->qualifiers, c + 2191, sizeof save->qualifiers);
  std::memcpy(save->referenceSpectrum, c + 3365, sizeof save->referenceSpectrum);
  std::memcpy(&save->referenceCount, c + 3365 + 1368, 2);
}

void RestoreCompoundCalFields(STRUCT_DH_COMPOUND* compound, const COMPOUND_CAL_SAVE* save) {
  if (!compound || !save) return;
  auto* c = reinterpret_cast<uint8_t*>(compound);
  compound->retentionTime = save->retentionTime;
  std::memcpy(c + 1759, save->timeEvents, sizeof save->timeEvents);
  std::memcpy(c + 2191, save->qualifiers, sizeof save->qualifiers);
  std::memcpy(c + 3365, save->referenceSpectrum, sizeof save->referenceSpectrum);
  std::memcpy(c + 3365 + 1368, &save->referenceCount, 2);
}

void ClearCompoundCalibration(STRUCT_DH_COMPOUND* compound) {
  if (!compound) return;
  compound->flags = uint16_t(compound->flags & ~((1u << 1) | (1u << 2) | (1u << 3) | (1u << 11)));
  auto* c = reinterpret_cast<uint8_t*>(compound);
  std::memset(c + 52, 0, 52);
  std::memset(c + 108, 0, 4);
  std::memset(c + 112, 0, 4);
}

BOOL CalibratedAmount(const STRUCT_DH_COMPOUND* compound, double response, double* amount) {
  if (!compound || !amount || !std::isfinite(response)) return FALSE;
  const double c0 = compound->coefficients[0], c1 = compound->coefficients[1], c2 = compound->coefficients[2],
               c3 = compound->coefficients[3];
  if (c1 == 0 && c2 == 0 && c3 == 0) return FALSE;
  auto f = [&](double x) { return c0 + x * (c1 + x * (c2 + x * c3)); };
  if (c2 == 0 && c3 == 0) {
    const double x = (response - c0) / c1;
    if (!std::isfinite(x)) return FALSE;
    *amount = x;
    return TRUE;
  }
  // A higher curve: the root on the rising part that starts at zero amount,
  // searched up to well past the calibrated range.
  double high = std::max<double>(compound->calibrationValues[1], 1.0) * 10.0;
  double lo = 0, hi = high;
  const double flo = f(lo) - response, fhi = f(hi) - response;
  if (!std::isfinite(flo) || !std::isfinite(fhi) || flo * fhi > 0) return FALSE;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if ((f(mid) - response) * flo > 0) lo = mid;
    else hi = mid;
  }
  *amount = 0.5 * (lo + hi);
  return TRUE;
}

BOOL AddCalibrationPoint(STRUCT_DH_COMPOUND* compound, int16_t level, double response, BOOL replace, BOOL average,
                         const DH_QUANT_BLOCK* block) {
  if (!compound || !block || level < 0 || level >= 10 || !(response > 0) || !std::isfinite(response)) return FALSE;
  if (quant::AppendCalPoint(compound, level, response, replace != FALSE, average != FALSE) < 0) return FALSE;
  if (FitCompoundCalibration(compound, nullptr, block)) return TRUE;
  // A curve that no point supports any more is no curve.
  bool points = false;
  for (const DH_CALIBRATION_LEVEL& v : compound->levels)
    for (int i = 0; i < std::clamp<int>(v.count, 0, 10); ++i) points = points || v.responses[i] > 0;
  if (!points) ClearCompoundCalibration(compound);
  return FALSE;
}

BOOL WriteRecalcLog(const char* dataFile, const char* methodFile, const void* options,
                    const STRUCT_QUANT_CALLER* caller, const void* header, uint16_t id, uint16_t address,
                    const char* tag) {
  if (!dataFile || !tag) return FALSE;
  HDHTABLE log = OpenRecalcLog(dataFile, id, address, tag);
  int16_t sequence = 0;
  if (log) {
    const int32_t n = CountDHRecords(log);
    STRUCT_RECALC_ENTRY last;
    if (n > 0 && GetDHRecord(log, n - 1, &last)) sequence = int16_t(last.sequence + 1);
  } else {
    log = CreateRecalcLog(dataFile, id, address, tag);
  }
  if (!log) return FALSE;
  STRUCT_RECALC_ENTRY e;
  std::memset(&e, 0, sizeof e);
  e.sequence = sequence;
  if (header) std::memcpy(&e.processedTime, static_cast<const uint8_t*>(header) + 2263, 4);
  e.one = 1;
  PutText(e.engineDescription, kEngineDescription);
  PutText(e.engineVersion, kEngineVersion);
  GetDHLibraryTexts(e.libraryDescription, e.libraryVersion);
  e.libraryDescription[41] = e.libraryVersion[41] = 0;
  if (caller) {
    std::snprintf(e.callerText4, sizeof e.callerText4, "%.*s", int(sizeof caller->text4), caller->text4);
    std::snprintf(e.callerText23, sizeof e.callerText23, "%.*s", int(sizeof caller->text23), caller->text23);
    std::snprintf(e.callerText562, sizeof e.callerText562, "%.*s", int(sizeof caller->text562), caller->text562);
    std::snprintf(e.notes, sizeof e.notes, "%.*s", int(sizeof caller->text42), caller->text42);
  }
  if (options) std::snprintf(e.optionsText, sizeof e.optionsText, "%.180s", static_cast<const char*>(options) + 2058);
  PutText(e.methodPath, methodFile);
  const BOOL ok = AppendDHRecord(log, &e);
  FreeDHRecordSet(log);
  return ok;
}
