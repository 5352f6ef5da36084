#pragma once
// A compound's calibration curve as the runs use it: fitted to the points,
// or none (cleared, never kept for points it was not fitted to); and an
// amount read off it, or none for a reason the step and the log are told.
#include <cstdint>
#include <string>

#include "holbrin/dh_records.h"
#include "quant/answers.h"

namespace quant {

// A compound's curve fitted to its points (its coefficients in the record).
struct CurveFitted {};
// Why a compound has no curve: its points do not make a curve of the kind
// it asks for, or no point with a response is left. cleared: it had a
// curve, which is gone now (the caller says so).
struct NoCurve {
  enum Reason { kUnfittable, kNoPoints } reason = kUnfittable;
  bool cleared = false;
};
using CurveAnswer = Answer<CurveFitted, NoCurve>;
// FitCompoundCalibration's fit. A curve the points cannot make is none: the
// record's curve is cleared (ClearCompoundCalibration), never kept for
// points it was not fitted to; a record without one stays as it is. An
// internal standard under the internal-standard calculation keeps its
// record whatever its fit: its amount is its level's, never its curve's.
// Not known only without a record or settings.
CurveAnswer FitCurve(STRUCT_DH_COMPOUND* compound, const STRUCT_DH_COMPOUND* standard, const DH_QUANT_BLOCK* block);
// The note a run sends for a compound whose curve is gone ("" when the
// answer says nothing is to be said).
std::string CurveGoneNote(const char* name, const CurveAnswer& answer);
// An amount read off a compound's curve, with the flags that go with it:
// PF_NO_CANDIDATE for a negative amount, PF_MANY_CANDIDATES when the curve
// gives the response again past its turn inside the calibrated range,
// PF_COELUTING for an amount outside that range.
struct CurveAmount {
  double amount = 0;
  uint32_t flags = 0;
};
// Why a curve gives no amount: flags PF_NO_CANDIDATE when the curve never
// reaches the response; 0 when there is no usable curve (or response).
struct NoAmount {
  uint32_t flags = 0;
};
using AmountAnswer = Answer<CurveAmount, NoAmount>;
// The amount whose calibrated response is response: the curve solved on
// the branch that rises from 0 amount to its first turning point.
AmountAnswer AmountOnCurve(const STRUCT_DH_COMPOUND& compound, double response);

}  // namespace quant
