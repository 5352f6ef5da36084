#pragma once
// Whole quantitation runs over generated samples: an uncalibrated method of
// the accuracy design, calibrated at three levels by calibration runs, then
// samples at known amounts. Shared by the tests and the benchmarks.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "quant/compound_fields.h"
#include "quant/internal_standards.h"
#include "quant/quantitation_run.h"
#include "quant/results_sections.h"
#include "quant/unknown_peaks.h"
#include "quant_accuracy.h"
#include "win/win_paths.h"

namespace quant_run {

using quant_accuracy::Design;
using quant_accuracy::SampleSpec;

constexpr double kStandardAmount = 20.0;

struct MethodPlan {
  std::vector<double> levels = {2.0, 10.0, 40.0};  // calibration amounts of the analytes
  bool qualifiers = true;  // false: no qualifier ions (weak peaks give no usable ratios)
  int16_t calculationType = 3;
  int16_t reportNotFound = 1;
  int16_t reportUnknowns = 0;
  int32_t filterKind = 1;
  int16_t filterTenths = 10;
  int32_t librarySearch = 0;
  bool removeIdentified = true;  // peaks that are the method's compounds leave the unknowns
  int32_t unknownQuantKind = 2;  // 0: unknowns against the nearest internal standard; 2: by the fixed factor
  bool targetSpectrumMatch = true;  // false: the compounds carry no match threshold (no match criterion)
  uint16_t rtUpdateFlags = 0;  // 0x2: calibration runs renew the compounds' reference spectra
  std::string libraryFolder, libraryName;  // the method's one library
  int16_t searchKind = 0;  // the library search's kind letter ('I' identity), 0 none chosen
  int16_t noiseKind = 0;   // the signal-to-noise ratio's noise: 0 RMS, 1 peak to peak
};

// The method without calibration data: every compound active, linear
// curves with an intercept, three levels (the standard at one amount).
inline bool WriteUncalibratedMethod(const char* path, const Design& d, const MethodPlan& p, msfix::DHTruth* truth) {
  const std::vector<double> levels = p.levels;
  const bool qualifiers = p.qualifiers, match = p.targetSpectrumMatch;
  if (!quant_accuracy::WriteMethod(path, d, truth, [&levels, qualifiers, match](int, STRUCT_DH_COMPOUND& c) {
        if (!qualifiers) std::memset(c.qualifiers, 0, sizeof c.qualifiers);
        if (!match) c.matchThreshold = -1;
        c.usesInternalStandard = 1;
        SetDHFitSettings(&c, DHFitSettings{DH_CURVE_LINEAR, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE});
        std::memset(c.coefficients, 0, sizeof c.coefficients);
        std::memset(c.levels, 0, sizeof c.levels);
        const bool standard = c.flags & quant::kFlagStandard;
        for (size_t l = 0; l < levels.size() && l < 10; ++l)
          c.levels[l].amount = float(standard ? kStandardAmount : levels[l]);
        c.calibrationLevelCount = int16_t(levels.size());
        c.responseMultiplier = 1.0f;
        std::memcpy(c.units, "ng", 3);
      }))
    return false;
  HDHTABLE g = OpenGlobalTableForUpdate(path, truth->moduleId, truth->moduleAddress, "1");
  if (!g) return false;
  STRUCT_DH_GLOBAL_PARAMS global;
  bool ok = ReadGlobalTable(g, &global) != FALSE;
  global.quant.calculationType = p.calculationType;
  global.quant.responseBasis = 1;
  global.quant.reportNotFound = p.reportNotFound;
  global.reportUnknowns = p.reportUnknowns;
  global.unknownFilterKind = p.filterKind;
  global.filterPercentTenths = p.filterTenths;
  global.unknownQuantKind = p.unknownQuantKind;
  global.unknownResponseFactor = 1.0;
  global.removeIdentifiedUnknowns = p.removeIdentified ? 1 : 0;
  global.librarySearchUnknowns = p.librarySearch;
  global.locateRrtReferenceFirst = 0;
  global.rtUpdateFlags = p.rtUpdateFlags;
  global.ignoreCalibration = 0;
  global.noiseKind = p.noiseKind;
  std::memset(global.libraryPath, 0, sizeof global.libraryPath);
  std::memset(global.libraryList, 0, sizeof global.libraryList);
  if (!p.libraryName.empty()) {
    std::snprintf(global.libraryPath, sizeof global.libraryPath, "%s", p.libraryFolder.c_str());
    std::snprintf(global.libraryList, 260, "%s", p.libraryName.c_str());
    global.libraryCount = global.activeLibraryCount = 1;
    global.searchMaxHits = 5;
    global.searchMinimumMatch = 0;
    global.searchPrefilterPeaks = 0;
    if (p.searchKind) global.searchType = p.searchKind;
  }
  ok = ok && WriteGlobalTable(g, &global);
  FreeDHRecordSet(g);
  return ok;
}

inline void Options(uint8_t* options, int16_t sampleType, int16_t level) {
  InitQuantOptions(options);
  std::memcpy(options + OPTIONS_SAMPLE_TYPE, &sampleType, 2);
  std::memcpy(options + OPTIONS_LEVEL, &level, 2);
  const float one = 1.0f;
  std::memcpy(options + OPTIONS_SCALE_NUMERATOR, &one, 4);
  std::memcpy(options + OPTIONS_SCALE_DENOMINATOR, &one, 4);
  std::memcpy(options + OPTIONS_SAMPLE_AMOUNT, &one, 4);
}

inline BOOL Quantitate(HWND window, const char* dataFile, const char* methodFile, int16_t sampleType,
                       int16_t level = 0) {
  uint8_t options[QUANT_OPTIONS_SIZE];
  Options(options, sampleType, level);
  return DoTolmarQuantitation(window, dataFile, methodFile, options);
}

// An analysis sample of the given amounts, its noise from seed and its
// times drifting with it, written at path and quantitated against methodFile.
inline bool QuantitatedSample(const std::string& path, const Design& d, const msfix::DHTruth& method,
                              const char* methodFile, std::vector<double> amounts, uint32_t seed) {
  SampleSpec s;
  s.amounts = std::move(amounts);
  s.noiseSeed = seed;
  s.drift = 0.002 * seed;
  msfix::RunTruth truth;
  return quant_accuracy::WriteSample(path.c_str(), d, s, method, &truth) &&
         Quantitate(nullptr, path.c_str(), methodFile, SAMPLE_ANALYSIS);
}

// Calibration runs at the three levels, each a sample whose analytes are
// all at that level's amount. The calibration files are left at path + level.
inline bool Calibrate(HWND window, const char* methodFile, const Design& d, const msfix::DHTruth& method,
                      const std::string& folder, const std::vector<double>& levels, uint32_t noiseSeed = 100) {
  for (size_t l = 0; l < levels.size(); ++l) {
    SampleSpec s;
    s.amounts.assign(size_t(d.analytes), levels[l]);
    s.noiseSeed = noiseSeed + uint32_t(l);
    const std::string path = folder + "\\CAL" + std::to_string(l + 1) + ".KMS";
    msfix::RunTruth truth;
    if (!quant_accuracy::WriteSample(path.c_str(), d, s, method, &truth)) return false;
    if (!Quantitate(window, path.c_str(), methodFile, SAMPLE_CALIBRATION, int16_t(l))) return false;
  }
  return true;
}

// The method's compound records in table order (those that read).
inline std::vector<STRUCT_DH_COMPOUND> MethodCompounds(const char* methodFile, const msfix::DHTruth& method) {
  std::vector<STRUCT_DH_COMPOUND> out;
  HDHTABLE t = OpenCompoundTable(methodFile, method.moduleId, method.moduleAddress, "1");
  if (!t) return out;
  for (int32_t i = 0; i < CountDHRecords(t); ++i) {
    STRUCT_DH_COMPOUND c;
    if (GetDHRecord(t, i, &c)) out.push_back(c);
  }
  FreeDHRecordSet(t);
  return out;
}

// The method's compound table replaced by these records, as a method
// editor saves it.
inline bool PutMethodCompounds(const char* methodFile, const msfix::DHTruth& method,
                               const std::vector<STRUCT_DH_COMPOUND>& cs) {
  char name[128] = {};
  return BuildDHSectionName(name, "PeakTable", method.moduleId, method.moduleAddress, "1") &&
         ReplaceDHTable(methodFile, name, sizeof(STRUCT_DH_COMPOUND), cs.data(), int32_t(cs.size()));
}

inline std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(win::paths::ToHost(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A file put back from a copy (a host path): a new file in its place,
// nothing of a failed run's journals beside it.
inline void RestoreFile(const char* path, const std::string& copy) {
  const std::string host = win::paths::ToHost(path);
  for (const char* tail : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(host + tail);
  std::filesystem::copy_file(copy, host);
}

inline std::vector<STRUCT_RESULT_STEP> ReadSteps(const char* dataFile, STRUCT_RESULTS_HEADER* header = nullptr) {
  std::vector<STRUCT_RESULT_STEP> out;
  HSECTION s = OpenTolResultsReadOnly(dataFile);
  if (!s) return out;
  STRUCT_RESULTS_HEADER h;
  ReadTolResults(s, &h);
  if (header) *header = h;
  for (int32_t i = 0; i < CountTolResultSteps(s); ++i) {
    STRUCT_RESULT_STEP st;
    if (ReadTolResultStep(s, uint16_t(i), &st)) out.push_back(st);
  }
  CloseReadSection(s);
  return out;
}

// Every step of the results, false (none given) when they are there and
// cannot all be read: a read that fails is no end of the steps.
inline bool ReadAllSteps(const char* dataFile, STRUCT_RESULTS_HEADER* header, std::vector<STRUCT_RESULT_STEP>* out) {
  out->clear();
  HSECTION s = OpenTolResultsReadOnly(dataFile);
  if (!s) return !SectionExists(dataFile, RESULTS_SECTION);
  STRUCT_RESULTS_HEADER h;
  std::memset(&h, 0, sizeof h);
  bool ok = ReadTolResults(s, &h) != FALSE;
  const int32_t n = ok ? CountTolResultSteps(s) : -1;
  ok = ok && n >= 0;
  for (int32_t i = 0; ok && i < n; ++i) {
    STRUCT_RESULT_STEP st;
    ok = ReadTolResultStep(s, uint16_t(i), &st) != FALSE;
    if (ok) out->push_back(st);
  }
  (void)CloseSection(s);
  if (header) *header = h;
  if (!ok) out->clear();
  return ok;
}

inline std::string StepName(const STRUCT_RESULT_STEP& s) { return std::string(s.name, strnlen(s.name, sizeof s.name)); }

// Relative errors (percent) of the analytes' amounts against the truth;
// a missing analyte counts as 100 %.
inline std::vector<double> AmountErrors(const std::vector<STRUCT_RESULT_STEP>& steps, const msfix::DHTruth& method,
                                        const SampleSpec& s) {
  std::vector<double> errors;
  for (size_t a = 0; a < s.amounts.size(); ++a) {
    const std::string name = method.compounds[a + 1].name;
    double e = 100.0;
    for (const STRUCT_RESULT_STEP& st : steps)
      if (StepName(st) == name && st.kind == RESULT_KIND_IDENTIFIED && st.amount > 0)
        e = std::fabs(st.amount / s.amounts[a] - 1.0) * 100.0;
    errors.push_back(e);
  }
  return errors;
}

}  // namespace quant_run
