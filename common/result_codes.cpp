// Result codes and their legend texts.
#include "common/result_codes.h"

#include "holbrin/dh_records.h"

namespace {
// Indexed by DHSeparationCode.
constexpr const char* kSeparations[kDHSeparationCodeCount] = {" ",  "BV", "BB", "MB", "VB", "VV", "MM", "MV",
                                                              "TS", "TF", "GR", "BM", "VM", "HF", "HB", "HM"};
// Pins the table to DHSeparationCode: entries 2, 8 and 15 must be "BB", "TS" and "HM", so a
// reordered enum stops the build instead of mislabelling baselines.
static_assert(DH_SEPARATION_BB == 2 && DH_SEPARATION_TS == 8 && DH_SEPARATION_HM == 15);

// Legend lines by bit: bit i of a result code selects kTexts[i], whose first character is the
// letter ResultCode_FlagFromChar maps back to that bit.
constexpr const char* kTexts[23] = {
    "R : Reference Peak.",
    "# : Factors not updated.",
    "* : Negative or imaginary result. Check calibration curve.",
    "+ : More than one result. Check calibration curve.",
    "V : Peak fails Verification.",
    "M : Missing Peak.",
    "C : Result out of Tolerance or Calibration Range.",
    "S : Internal Standard Peak.",
    "U : User-defined EndPoints.",
    "O : Saturated Peak Amplitude.",
    "T : Relative Retention Time Peak.",
    "D : Can't quantitate. Reporting Raw Peak Size.",
    "I : Can't create chromatogram. Check Channels, time range.",
    "L : Missing Library or Search failed.",
    "N : No internal stds found to quantitate Unknowns.",
    "Q : Result < Compound Report Threshold.",
    "H : Cali levels too low. Reporting Raw Peak Size.",
    "W : Match < Threshold or not in Peak, or Peak not in Search Window.",
    "Y : Peak not detected, < Size Threshold, or not in Search Window.",
    "Z : Ion Ratio failed. Check Qualifier parameters.",
    "F : Missing 1 or more sf channels. Quantitating available channels.",
    "a : S/N less than threshold.",
    "b : RRT out of tolerance.",
};
}  // namespace

// Only a single-bit flag has a legend: 0x20 (bit 5) gives the Missing Peak line, while a combined
// value such as 0x21 matches no bit and yields a blank.
const char* ResultCode_StringFromFlag(uint32_t flag) {
  for (int i = 0; i < 23; ++i)
    if (flag == (1u << i)) return kTexts[i];
  return " ";
}

uint32_t ResultCode_FlagFromChar(const char* text) {
  if (!text) return RESULT_CODE_NONE;
  // Only the first character counts and the match is case-sensitive: "a" gives bit 21, while "A",
  // an empty string or an unlisted letter gives RESULT_CODE_NONE.
  const signed char letter = static_cast<signed char>(*text);
  for (int i = 0; i < 23; ++i)
    if (static_cast<signed char>(kTexts[i][0]) == letter) return 1u << i;
  return RESULT_CODE_NONE;
}

// Code 0 and anything outside 1..15 print as a blank, so an out-of-range code never indexes the
// table.
const char* SeparationCode_GetString(int16_t code) { return code >= 1 && code <= 15 ? kSeparations[code] : " "; }
