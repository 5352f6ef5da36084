// Small operations on a compound's record and the data file's logs that
// hosts call beside the quantitation run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "holbrin/dh_recalc_log.h"
#include "quant/quantitation_run.h"
#include "quant/calibration_curves.h"
#include "quant/calibration_points.h"
#include "quant/peak_flags.h"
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

static_assert(sizeof(COMPOUND_CAL_SAVE::timeEvents) == sizeof(STRUCT_DH_COMPOUND::timeEvents));
static_assert(sizeof(COMPOUND_CAL_SAVE::qualifiers) == sizeof(STRUCT_DH_COMPOUND::qualifiers));
static_assert(sizeof(COMPOUND_CAL_SAVE::referenceSpectrum) == sizeof(STRUCT_DH_COMPOUND::referenceSpectrum));

void SaveCompoundCalFields(const STRUCT_DH_COMPOUND* compound, double correctedTime, COMPOUND_CAL_SAVE* save) {
  if (!compound || !save) return;
  save->retentionTime = correctedTime >= 0 ? CorrectedThousandths(correctedTime) : compound->retentionTime;
  std::memcpy(save->timeEvents, compound->timeEvents, sizeof save->timeEvents);
  std::memcpy(save->qualifiers, compound->qualifiers, sizeof save->qualifiers);
  std::memcpy(save->referenceSpectrum, compound->referenceSpectrum, sizeof save->referenceSpectrum);
  save->referenceCount = compound->referenceSpectrumCount;
}

void RestoreCompoundCalFields(STRUCT_DH_COMPOUND* compound, const COMPOUND_CAL_SAVE* save) {
  if (!compound || !save) return;
  compound->retentionTime = save->retentionTime;
  std::memcpy(compound->timeEvents, save->timeEvents, sizeof save->timeEvents);
  std::memcpy(compound->qualifiers, save->qualifiers, sizeof save->qualifiers);
  std::memcpy(compound->referenceSpectrum, save->referenceSpectrum, sizeof save->referenceSpectrum);
  compound->referenceSpectrumCount = save->referenceCount;
}

void ClearCompoundCalibration(STRUCT_DH_COMPOUND* compound) {
  if (!compound) return;
  compound->flags = uint16_t(compound->flags & ~((1u << 1) | (1u << 2) | (1u << 3) | (1u << 11)));
  // The fit's settings, coefficients and range, and the fit recorded; bytes
  // 104-107 of the fit block stay.
  compound->calibrationByte52 = compound->calibrationFitType = 0;
  compound->calibrationWord54 = 0;
  std::memset(compound->coefficients, 0, sizeof compound->coefficients);
  std::memset(compound->calibrationValues, 0, sizeof compound->calibrationValues);
  std::memset(compound->calibrationBlock80, 0, 24);
  std::memset(compound->calibrationBlock80 + 28, 0, 4);
  compound->fittedCurve = 0;
  compound->fittedOrigin = 0;
}

namespace {

// A root of g between a and b, where g(a) and g(b) differ in sign (or one
// is 0): bisection to the last bit.
template <class G>
double RootBetween(G g, double a, double b) {
  double ga = g(a);
  if (ga == 0) return a;
  if (g(b) == 0) return b;
  for (int i = 0; i < 300; ++i) {
    const double mid = 0.5 * (a + b);
    if (mid == a || mid == b) break;
    const double gm = g(mid);
    if (gm == 0) return mid;
    if ((gm < 0) == (ga < 0)) a = mid, ga = gm;
    else b = mid;
  }
  return 0.5 * (a + b);
}

bool Straddles(double ga, double gb) { return ga == 0 || gb == 0 || (ga < 0) != (gb < 0); }

}  // namespace

namespace quant {

AmountAnswer AmountOnCurve(const STRUCT_DH_COMPOUND& compound, double response) {
  if (!std::isfinite(response)) return AmountAnswer::None({});
  const double c0 = compound.coefficients[0], c1 = compound.coefficients[1], c2 = compound.coefficients[2],
               c3 = compound.coefficients[3];
  if (!std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(c2) || !std::isfinite(c3))
    return AmountAnswer::None({});
  if (c1 == 0 && c2 == 0 && c3 == 0) return AmountAnswer::None({});
  const double low = compound.calibrationValues[0], high = compound.calibrationValues[1];
  const bool ranged = std::isfinite(low) && std::isfinite(high) && high > 0 && low <= high;
  uint32_t found = 0;
  auto g = [&](double x) { return c0 + x * (c1 + x * (c2 + x * c3)) - response; };
  double x = 0;
  bool solved = false;
  if (c2 == 0 && c3 == 0) {
    x = (response - c0) / c1;
    solved = std::isfinite(x);
    if (solved && x < 0) found |= PF_NO_CANDIDATE;
  } else {
    // The curve's turning points, where its slope c1 + 2 c2 x + 3 c3 x^2
    // is 0, in rising order.
    std::vector<double> turns;
    const double a = 3 * c3, b = 2 * c2;
    if (a == 0) {
      turns.push_back(-c1 / b);
    } else {
      const double d = b * b - 4 * a * c1;
      if (d >= 0) {
        const double q = -0.5 * (b + std::copysign(std::sqrt(d), b));
        if (q != 0) turns.push_back(q / a), turns.push_back(c1 / q);
        else turns.push_back(0.0);
      }
    }
    std::sort(turns.begin(), turns.end());
    // The branch the calibration lies on runs from 0 to the first turning
    // point above it: a curve that bends over (a detector saturating) is
    // read only on its rising part, where it is one to one.
    const double scale = std::max({ranged ? high : 0.0, 1.0});
    double end = std::numeric_limits<double>::infinity(), start = -end;
    for (double t : turns) {
      if (t > 0 && t < end) end = t;
      if (t < 0 && t > start) start = t;
    }
    // An open end: far enough out that the leading term decides the sign.
    auto reach = [&](double from, double dir) {
      double to = dir * scale;
      for (int i = 0; i < 80 && !Straddles(g(from), g(to)); ++i) to *= 2;
      return to;
    };
    const double top = std::isfinite(end) ? end : reach(0, 1);
    if (Straddles(g(0), g(top))) {
      x = RootBetween(g, 0.0, top);
      solved = true;
      // The same response again past the turn, inside the calibrated
      // range: the curve gives more than one amount.
      double from = top;
      for (double t : turns) {
        if (!ranged || t <= from || from >= high) continue;
        const double to = std::min(t, high);
        if (g(from) != 0 && Straddles(g(from), g(to))) found |= PF_MANY_CANDIDATES;
        from = to;
      }
      if (ranged && from < high && g(from) != 0 && Straddles(g(from), g(high))) found |= PF_MANY_CANDIDATES;
    } else {
      // Below the curve's start: a negative amount, on the branch below 0.
      const double bottom = std::isfinite(start) ? start : reach(0, -1);
      if (Straddles(g(bottom), g(0))) {
        x = RootBetween(g, bottom, 0.0);
        solved = true;
      }
      // Otherwise the response lies beyond the turn: no amount gives it.
      found |= PF_NO_CANDIDATE;
    }
  }
  if (solved && ranged) {
    const double slack = 1e-6 * high;
    if (x < low - slack || x > high + slack) found |= PF_COELUTING;
  }
  if (!solved) return AmountAnswer::None({found});
  return AmountAnswer::Of({x, found});
}

}  // namespace quant

BOOL CalibratedAmount(const STRUCT_DH_COMPOUND* compound, double response, double* amount, uint32_t* flags) {
  if (flags) *flags = 0;
  if (!compound || !amount) return FALSE;
  const quant::AmountAnswer a = quant::AmountOnCurve(*compound, response);
  if (flags) *flags = a.known() == quant::Known::kValue ? a.value().flags : a.why().flags;
  if (a.known() != quant::Known::kValue) return FALSE;
  *amount = a.value().amount;
  return TRUE;
}

BOOL AddCalibrationPoint(STRUCT_DH_COMPOUND* compound, int16_t level, double response, BOOL replace, BOOL average,
                         const DH_QUANT_BLOCK* block) {
  if (!compound || !block || level < 0 || level >= 10 || !(response > 0) || !std::isfinite(response)) return FALSE;
  if (quant::AppendCalPoint(compound, level, response, replace != FALSE, average != FALSE) < 0) return FALSE;
  // A curve the points no longer make is no curve.
  return quant::FitCurve(compound, nullptr, block).known() == quant::Known::kValue ? TRUE : FALSE;
}

BOOL WriteRecalcLog(const char* dataFile, const char* methodFile, const void* options,
                    const STRUCT_QUANT_CALLER* caller, const void* header, uint16_t id, uint16_t address,
                    const char* tag) {
  if (!dataFile || !tag) return FALSE;
  // Made anew only when the file surely holds none: a log, count or last
  // entry that could not be read fails the run, never restarts the log.
  HDHTABLE log = nullptr;
  const int32_t opened = OpenRecalcLogEx(dataFile, id, address, tag, &log);
  if (opened < 0) return FALSE;
  int16_t sequence = 0;
  if (opened > 0) {
    const int32_t n = CountDHRecords(log);
    STRUCT_RECALC_ENTRY last{};
    if (n < 0 || (n > 0 && !GetDHRecord(log, n - 1, &last))) {
      FreeDHRecordSet(log);
      return FALSE;
    }
    if (n > 0) sequence = int16_t(last.sequence + 1);
  } else {
    log = CreateRecalcLog(dataFile, id, address, tag);
  }
  if (!log) return FALSE;
  STRUCT_RECALC_ENTRY e;
  std::memset(&e, 0, sizeof e);
  e.sequence = sequence;
  if (header) std::memcpy(&e.processedTime, static_cast<const uint8_t*>(header) + offsetof(STRUCT_RESULTS_HEADER, processedTime), 4);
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
  if (options) std::snprintf(e.optionsText, sizeof e.optionsText, "%.180s", static_cast<const char*>(options) + OPTIONS_LOG_TEXT);
  PutText(e.methodPath, methodFile);
  const BOOL ok = AppendDHRecord(log, &e);
  FreeDHRecordSet(log);
  return ok;
}
