// Internal standards, duplicates and the amounts of unknown peaks.
#include "quant/internal_standards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fandor/library_search.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "quant/amount_factors.h"
#include "quant/compound_fields.h"
#include "quant/compound_integration.h"
#include "quant/peak_flags.h"
#include "quant/quantitation_run.h"
#include "quant/results_sections.h"
#include "quorna/quorna.h"
#include "reportmakers/spectra_of_compounds.h"
#include "spectra/spectrum_kinds.h"
#include "win/win_kernel.h"
#include "win/win_numbers.h"

namespace {

// Set in the result flags of every unknown peak when BuildActiveISTable confirms no standard at
// all.
constexpr uint32_t kNoStandardFound = 0x4000;
// Added to a duplicate peak's result flags, with kStepStandardFlag in its step flags, when the
// compound it duplicates carries the letter 'S' and the calculation type is 3.
constexpr uint32_t kDuplicateOfStandard = 0x80;
constexpr uint16_t kStepStandardFlag = 0x100;
// Starting distance for the nearest-time searches: a candidate is taken only when strictly closer,
// so one 10000 or more away is never chosen and an empty search answers -1.
constexpr double kFarAway = 10000.0;

// Reads a T at a byte offset of the options block through memcpy, so the offset need not be
// aligned; null options read as a zero T (sample type 0, level 0, amount 0).
template <class T>
T OptionField(const void* options, size_t offset) {
  T v{};
  if (options) std::memcpy(&v, static_cast<const uint8_t*>(options) + offset, sizeof v);
  return v;
}

// Steps below this index are the compounds (identified, missing, failed); steps from it up to the
// step count are the unknown peaks, and every routine below splits the results this way.
int32_t FirstGroupSize(const STRUCT_RESULTS_HEADER& h) {
  return int32_t(h.countIdentified) + h.countMissing + h.countFailed;
}

// Searches only the filled part of the letters, bounded by the field size, so letters without a
// terminator are not read past.
bool HasLetter(const STRUCT_RESULT_STEP& s, char letter) {
  return std::memchr(s.flagText, letter, strnlen(s.flagText, sizeof s.flagText)) != nullptr;
}

// Letters of a step again, after its flag word changed.
void RebuildLetters(STRUCT_RESULT_STEP* s) { PeakFlagsToText(s->resultFlags, s->flagText, int32_t(sizeof s->flagText)); }

// Clears the whole field, then writes at most N-1 characters; snprintf always terminates, so
// longer text is cut, never overrun.
template <size_t N>
void PutText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::snprintf(field, N, "%s", text);
}

// The stored reference spectrum of a compound as an exchange buffer. Two
// forms are stored: the spectrum record a calibration run writes (its 16
// precise ions), and nominal (u16 mass, u32 abundance) pairs counted in the
// word after the block.
std::vector<uint8_t> ReferenceExchange(const STRUCT_DH_COMPOUND& c) {
  // The precise form is taken only when its pair count is 1 to SPT_REF_MAX_PAIRS and every mass is
  // finite and between 0 and 1e5; anything else is read as nominal pairs, and pairs of zero
  // intensity or mass are dropped either way.
  std::vector<std::pair<double, uint32_t>> pairs;
  STRUCT_REF_EX_SPT ref;
  std::memcpy(&ref, reinterpret_cast<const uint8_t*>(&c) + offsetof(STRUCT_DH_COMPOUND, referenceSpectrum), sizeof ref);
  bool precise = ref.pairCount > 0 && ref.pairCount <= SPT_REF_MAX_PAIRS;
  for (int i = 0; precise && i < ref.pairCount; ++i)
    precise = std::isfinite(ref.pairs[i].mass) && ref.pairs[i].mass > 0 && ref.pairs[i].mass < 1e5;
  if (precise) {
    for (int i = 0; i < ref.pairCount; ++i)
      if (ref.pairs[i].intensity > 0) pairs.emplace_back(double(ref.pairs[i].mass), double(ref.pairs[i].intensity));
  } else {
    // The nominal count is clamped to the 6-byte pairs the field can hold, so a damaged count
    // cannot read past the spectrum.
    const int n = std::clamp<int>(c.referenceSpectrumCount, 0, int(sizeof c.referenceSpectrum / 6));
    for (int i = 0; i < n; ++i) {
      uint16_t mass;
      uint32_t abundance;
      std::memcpy(&mass, c.referenceSpectrum + 6 * i, 2);
      std::memcpy(&abundance, c.referenceSpectrum + 6 * i + 2, 4);
      if (mass > 0 && abundance > 0) pairs.emplace_back(double(mass), abundance);
    }
  }
  // Pairs are sorted by mass, then by abundance, before they are packed.
  std::sort(pairs.begin(), pairs.end());
  // Exchange layout: a 4-byte count, then 13 bytes per pair (a zero byte, the mass as a double,
  // the abundance as 4 bytes); three pairs make 4 + 39 = 43 bytes.
  std::vector<uint8_t> out(4 + 13 * pairs.size());
  const uint32_t count = uint32_t(pairs.size());
  std::memcpy(out.data(), &count, 4);
  for (size_t i = 0; i < pairs.size(); ++i) {
    out[4 + 13 * i] = 0;
    std::memcpy(&out[4 + 13 * i + 1], &pairs[i].first, 8);
    std::memcpy(&out[4 + 13 * i + 9], &pairs[i].second, 4);
  }
  return out;
}

// Indices are clamped to the table; a record GetDHRecord does not return is skipped, so the list
// can be shorter than the range, and callers compare its size to the count to detect that.
std::vector<STRUCT_DH_COMPOUND> ReadRange(HDHTABLE t, int32_t first, int32_t last) {
  std::vector<STRUCT_DH_COMPOUND> out;
  const int32_t n = CountDHRecords(t);
  // Records are large: the list grows once, not through copies of itself.
  if (n > 0 && last >= std::max(first, 0)) out.reserve(size_t(std::min(last, n - 1) - std::max(first, 0) + 1));
  for (int32_t i = std::max(first, 0); i <= last && i < n; ++i) {
    STRUCT_DH_COMPOUND c;
    if (GetDHRecord(t, i, &c)) out.push_back(c);
  }
  return out;
}

// A range test, with a standard counting when any analyte of its group
// (anywhere in the table) meets it.
BOOL RangeTest(HDHTABLE t, int32_t first, int32_t last, bool (*meets)(const STRUCT_DH_COMPOUND&)) {
  // A missing table or a range ending below 0 meets nothing; otherwise the whole table is read
  // once so each standard's group can be searched beyond the range.
  if (!t || last < 0) return FALSE;
  const std::vector<STRUCT_DH_COMPOUND> all = ReadRange(t, 0, CountDHRecords(t) - 1);
  for (int32_t i = std::max(first, 0); i <= last && i < int32_t(all.size()); ++i) {
    const STRUCT_DH_COMPOUND& c = all[size_t(i)];
    if (meets(c)) return TRUE;
    // A non-standard that fails the test ends its turn here; only a standard goes on to look for
    // analytes with the same internalStandard value.
    if (!(c.flags & quant::kFlagStandard)) continue;
    for (const STRUCT_DH_COMPOUND& o : all)
      if (!(o.flags & quant::kFlagStandard) && o.internalStandard == c.internalStandard && meets(o)) return TRUE;
  }
  return FALSE;
}

// The format receives the name, then the number; callers pass level + 1, and the line is cut to
// 299 characters before it is posted at level 0.
void Note(HWND window, const char* fmt, const char* name, int level) {
  char line[300];
  std::snprintf(line, sizeof line, fmt, name ? name : "", level);
  PostStatusText(window, 0, line);
}

}  // namespace

int32_t CompoundLevelCount(const STRUCT_DH_COMPOUND* c) {
  return c ? c->calibrationLevelCount : 0;
}

// The count is clamped to 0..ACTIVE_IS_MAX so a damaged count cannot index past the entries; on
// equal distances the earlier entry is kept.
int32_t FindNearestIS(float time, const STRUCT_ACTIVE_IS_TABLE* table) {
  if (!table) return -1;
  const int32_t n = std::clamp<int32_t>(table->count, 0, ACTIVE_IS_MAX);
  double best = kFarAway;
  int32_t index = -1;
  for (int32_t i = 0; i < n; ++i) {
    const double d = std::fabs(double(time) - table->entries[i].retentionTime);
    if (d < best) best = d, index = i;
  }
  return index;
}

// Looks at steps from..to-1 whose retention time lies strictly inside the compound's start and
// end, and keeps the one nearest its retention time; peak is overwritten with each closer step, so
// it ends as the best. The answer is its index, -1 when none, -2 when a step cannot be read.
int32_t FindPeakInWindow(HSECTION results, int32_t from, int32_t to, const STRUCT_RESULT_STEP* compound,
                         STRUCT_RESULT_STEP* peak) {
  if (!results || !compound) return -1;
  double best = kFarAway;
  int32_t index = -1;
  // Step indices are passed as 16 bits, so the scan stops at 0xFFFF.
  for (int32_t i = std::max(from, 0); i < to && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP s;
    if (!ReadTolResultStep(results, uint16_t(i), &s)) return -2;  // a step not read is no step outside
    if (!(s.retentionTime > compound->startTime && s.retentionTime < compound->endTime)) continue;
    const double d = std::fabs(double(s.retentionTime) - compound->retentionTime);
    if (d < best) {
      best = d, index = i;
      if (peak) *peak = s;
    }
  }
  return index;
}

int32_t BuildActiveISTable(HSECTION results, const STRUCT_RESULTS_HEADER* header, const char* dataFile,
                           STRUCT_WORK_FILE* workFile, const char* methodFile, const void* options,
                           STRUCT_ACTIVE_IS_TABLE* table) {
  if (!table) return 0;
  // The count is cleared first and set only at the end, so every early return, -1 included, leaves
  // a table of no standards even where entries were already written.
  table->count = 0;
  if (!results || !header || !dataFile || !methodFile) return 0;
  std::vector<uint8_t> info(MS_INFO_BLOCK_SIZE + 2 * sizeof(double));
  // What cannot be read fails the table: it is no run without standards.
  if (!ReadMSFileInfo(dataFile, nullptr, info.data())) return -1;
  MS_INFO_BLOCK block;
  std::memcpy(&block, info.data(), sizeof block);
  // The file type and module from the data file's information choose which of the method's tables
  // are opened.
  const uint16_t id = block.fileType, address = block.module;
  STRUCT_DH_GLOBAL_PARAMS global;
  HDHTABLE g = OpenGlobalTable(methodFile, id, address, "1");
  const bool haveGlobal = g && ReadGlobalTable(g, &global);
  if (g) FreeDHRecordSet(g);
  // A method that is not there has no standards; one that is and cannot be
  // read fails the table.
  if (!haveGlobal) return GetFileAttributesA(methodFile) == INVALID_FILE_ATTRIBUTES ? 0 : -1;
  HDHTABLE t = OpenCompoundTable(methodFile, id, address, "1");
  const int32_t records = t ? CountDHRecords(t) : 0;
  const std::vector<STRUCT_DH_COMPOUND> compounds = t ? ReadRange(t, 0, records - 1)
                                                      : std::vector<STRUCT_DH_COMPOUND>{};
  if (t) FreeDHRecordSet(t);
  // A record not read may be a standard: the table is not known.
  if (records < 0 || compounds.size() != size_t(records)) return -1;
  const int32_t g1 = FirstGroupSize(*header), total = CountTolResultSteps(results);
  const int16_t sampleType = OptionField<int16_t>(options, OPTIONS_SAMPLE_TYPE);
  // Clamped to 0..9 because it indexes the ten calibration levels.
  const int16_t level = std::clamp<int16_t>(OptionField<int16_t>(options, OPTIONS_LEVEL), 0, 9);
  const float sampleAmount = OptionField<float>(options, OPTIONS_SAMPLE_AMOUNT);
  int32_t count = 0;
  for (STRUCT_DH_COMPOUND c : compounds) {
    // Only records that are standards and whose usesInternalStandard is nonzero can enter the
    // table.
    if (c.usesInternalStandard == 0 || !(c.flags & quant::kFlagStandard)) continue;
    if (count >= ACTIVE_IS_MAX) break;  // the table holds 50 standards
    STRUCT_RESULT_STEP step;
    int32_t at = -1;
    // When the loop ends with at >= 0, step still holds the matching compound step, since the loop
    // stops as soon as it is found.
    for (int32_t i = 0; i < g1 && at < 0; ++i) {
      if (!ReadTolResultStep(results, uint16_t(i), &step)) return -1;
      if (step.compoundNumber == int32_t(c.compoundNumber)) at = i;
    }
    if (at < 0 || (step.kind != 0 && step.kind != 2)) continue;
    STRUCT_RESULT_STEP peak;
    // The standard is looked for among the unknown peaks, inside the window of its compound step.
    const int32_t p = FindPeakInWindow(results, g1, total, &step, &peak);
    if (p == -2) return -1;
    if (p < 0) continue;
    double t1 = 0, t2 = 0;
    const int32_t bc = TOL_GetTargetBCSptTimesEx(dataFile, workFile, nullptr, 0, &c, &t1, &t2);
    if (bc == BC_TIMES_FAILED) return -1;  // a standard whose data could not be read is none confirmed
    if (bc != BC_TIMES_FOUND) continue;
    const std::vector<uint8_t> reference = ReferenceExchange(c);
    // unknownQuantKind 0 confirms the standard by a target search around the peak's time; any
    // other kind uses a purity search over the step's window.
    const int32_t hits = global.unknownQuantKind == 0
                             ? TargetSearch(dataFile, step.startTime, step.endTime, peak.retentionTime,
                                            reference.data(), 0, 1)
                             : PuritySearch(dataFile, step.startTime, step.endTime, reference.data(), 0, 0);
    if (hits < 0) return -1;  // a search that failed confirms no standard missing
    if (hits == 0) continue;
    ACTIVE_IS_ENTRY& e = table->entries[count++];
    std::memset(&e, 0, sizeof e);
    e.retentionTime = peak.retentionTime;
    // Sample types 1 and 3 take the amount of the run's level; others scale level 0's amount by
    // the sample amount, e.g. 2.0 at level 0 and a sample amount of 0.5 give 1.0.
    e.amount = sampleType == 1 || sampleType == 3 ? c.levels[level].amount : c.levels[0].amount * sampleAmount;
    e.height = peak.height;
    e.area = peak.area;
    std::memcpy(e.units, c.units, sizeof e.units);
    e.units[sizeof e.units - 1] = 0;
    e.compoundNumber = int32_t(c.compoundNumber);
    // The index of the unknown peak that confirmed the standard, not of the compound step.
    e.stepIndex = p;
    e.peakFlag = peak.peakFlag;
  }
  table->count = count;
  // With no standard confirmed, every unknown peak is marked raw, flagged kNoStandardFound and
  // given new letters.
  if (count == 0) {
    for (int32_t i = g1; i < total && i <= 0xFFFF; ++i) {
      STRUCT_RESULT_STEP s;
      if (!ReadTolResultStep(results, uint16_t(i), &s)) return -1;
      s.rawResults = 1;
      s.resultFlags |= kNoStandardFound;
      MakeStepLetters(&s, 0, global.quant.calculationType);
      if (!WriteTolResultStep(results, uint16_t(i), &s)) return -1;
    }
  }
  return count;
}

// Each compound step of kind 0 or 2 claims the nearest unknown peak inside its retention time plus
// or minus width/120, clipped to its start and end; a width of 60 gives plus or minus 0.5.
int32_t MarkIdentifiedPeaks(HSECTION results, STRUCT_RESULTS_HEADER* header) {
  if (!results || !header) return 0;
  const int32_t g1 = FirstGroupSize(*header), total = CountTolResultSteps(results);
  for (int32_t i = 0; i < g1 && i < total; ++i) {
    STRUCT_RESULT_STEP c;
    // A step that cannot be read is no step without a duplicate.
    if (!ReadTolResultStep(results, uint16_t(i), &c)) return -1;
    if (c.kind != 0 && c.kind != 2) continue;
    const bool standard = HasLetter(c, 'S');
    const double w = c.width / 120.0;
    const double lower = std::max(double(c.retentionTime) - w, double(c.startTime));
    const double upper = std::min(double(c.retentionTime) + w, double(c.endTime));
    double best = kFarAway;
    int32_t candidate = -1;
    for (int32_t k = g1; k < total && k <= 0xFFFF; ++k) {
      STRUCT_RESULT_STEP p;
      if (!ReadTolResultStep(results, uint16_t(k), &p)) return -1;
      if (lower < p.retentionTime && p.retentionTime < upper) {
        const double d = std::fabs(double(p.retentionTime) - c.retentionTime);
        if (d < best) best = d, candidate = k;
      } else if (candidate >= 0 || p.retentionTime >= upper) {
        break;
      }
    }
    if (candidate < 0) continue;
    STRUCT_RESULT_STEP p;
    if (!ReadTolResultStep(results, uint16_t(candidate), &p)) return -1;
    // A peak already marked duplicate is not counted again.
    if (p.kind == RESULT_KIND_DUPLICATE) continue;
    // The count moves from the peak's old kind to the duplicates, so the header's counts still add
    // up to the steps.
    AddResultKindCount(header, p.kind, -1);
    p.kind = RESULT_KIND_DUPLICATE;
    if (standard && header->calculationType == 3) {
      p.resultFlags |= kDuplicateOfStandard;
      p.flags |= kStepStandardFlag;
    }
    RebuildLetters(&p);
    if (!WriteTolResultStep(results, uint16_t(candidate), &p)) return -1;
    AddResultKindCount(header, RESULT_KIND_DUPLICATE, 1);
  }
  // The header is written once after all steps; the answer is its duplicate count, or -1 when any
  // read or write failed.
  if (!WriteTolResults(results, header)) return -1;
  return header->countDuplicate;
}

BOOL QuantitateUnknownPeaks(const char* dataFile, const STRUCT_DH_GLOBAL_PARAMS* global,
                            const STRUCT_ACTIVE_IS_TABLE* table, const void* options) {
  if (!dataFile || !global) return FALSE;
  // The steps are read and written back under the file's claim.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  HSECTION s = OpenTolResults(dataFile);
  if (!s) return FALSE;
  STRUCT_RESULTS_HEADER h;
  if (!ReadTolResults(s, &h)) {
    AbandonSection(s);
    return FALSE;
  }
  const int32_t g1 = FirstGroupSize(h), total = CountTolResultSteps(s);
  // Every factor an amount takes must apply (quant/amount_factors.h);
  // a peak whose amount cannot be computed is marked so, never left with
  // its raw size as its amount.
  double numerator = 0, denominator = 0;
  // The scale is used only where the options' scale applies; a standard's own peak is never
  // scaled.
  const bool scaleApplies = quant::OptionsScaleApplies(options, &numerator, &denominator);
  const double scale = numerator / denominator;
  // Kinds 0 and 1 take the nearest confirmed standard's response per amount; other kinds divide by
  // the method's fixed response factor.
  const bool byStandard = global->unknownQuantKind == 0 || global->unknownQuantKind == 1;
  const float factor = float(global->unknownResponseFactor);
  bool wrote = true;
  for (int32_t i = g1; i < total && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP p;
    if (!ReadTolResultStep(s, uint16_t(i), &p)) {
      AbandonSection(s);  // a peak not read is no peak without an amount
      return FALSE;
    }
    // Response basis 1 uses areas; any other value uses heights, for the peak and for the standard
    // alike.
    const double response = h.responseBasis == 1 ? p.area : p.height;
    if (!byStandard) {
      if (!scaleApplies || !quant::FactorApplies(factor)) {
        quant::MarkAmountNotComputed(&p);
      } else if (quant::PutAmount(&p, scale * (response / factor))) {
        // Units become "Counts" only for a factor of exactly 1; otherwise they stay as stored.
        if (factor == 1.0f) PutText(p.units, "Counts");
      }
    } else {
      const int32_t k = FindNearestIS(p.retentionTime, table);
      // A peak with no standard in the table is left unwritten, as it was.
      if (k < 0) continue;
      const ACTIVE_IS_ENTRY& e = table->entries[k];
      const double standardResponse = h.responseBasis == 1 ? e.area : e.height;
      const bool standard = HasLetter(p, 'S');
      if (!quant::FactorApplies(e.amount) || !quant::FactorApplies(standardResponse) || (!standard && !scaleApplies)) {
        quant::MarkAmountNotComputed(&p);
        RebuildLetters(&p);
        wrote = WriteTolResultStep(s, uint16_t(i), &p) && wrote;
        continue;
      }
      const double r = standardResponse / e.amount;
      // For example a standard area of 1000 for an amount of 2 gives 500 per unit, so a peak area
      // of 1500 gives 3 before scaling.
      double amount = response / r;
      if (!standard) amount *= scale;
      // When PutAmount does not take the amount, the step is written with new letters and without
      // the standard's fields.
      if (!quant::PutAmount(&p, amount)) {
        RebuildLetters(&p);
        wrote = WriteTolResultStep(s, uint16_t(i), &p) && wrote;
        continue;
      }
      p.standardNumber = int16_t(e.compoundNumber);
      p.standardAmount = e.amount;
      p.standardArea = e.area;
      p.standardHeight = e.height;
      p.standardRetentionTime = e.retentionTime;
      PutText(p.units, std::string(e.units, strnlen(e.units, sizeof e.units)).c_str());
      // A standard whose peak was set by hand ('U') passes that mark to every peak quantitated
      // against it.
      if (e.peakFlag == 'U') {
        p.resultFlags |= PF_USER;
        p.peakFlag = 'U';
      }
    }
    RebuildLetters(&p);
    wrote = WriteTolResultStep(s, uint16_t(i), &p) && wrote;
  }
  // The amounts are stored only when the handle closes whole.
  if (!wrote) {
    AbandonSection(s);  // none of a partial change is stored
    return FALSE;
  }
  return CloseSection(s) != FALSE ? TRUE : FALSE;
}

BOOL PercentOfTotalUnknowns(const char* dataFile) {
  if (!dataFile) return FALSE;
  // The steps are read and written back under the file's claim.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  HSECTION s = dataFile ? OpenTolResults(dataFile) : nullptr;
  if (!s) return FALSE;
  STRUCT_RESULTS_HEADER h;
  if (!ReadTolResults(s, &h)) {
    CloseReadSection(s);
    return FALSE;
  }
  const int32_t g1 = FirstGroupSize(h), total = CountTolResultSteps(s);
  double sum = 0;
  for (int32_t i = g1; i < total && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP p;
    // A peak not read is no peak left out of the total.
    if (!ReadTolResultStep(s, uint16_t(i), &p)) {
      AbandonSection(s);
      return FALSE;
    }
    // Only positive amounts make up the total.
    if (p.amount > 0) sum += p.amount;
  }
  // When no amount is positive, the divisor 1 keeps the division defined and the amounts are
  // multiplied by 100; amounts of 2, 3 and 5 otherwise become 20, 30 and 50 percent.
  if (sum == 0) sum = 1;
  bool wrote = true;
  for (int32_t i = g1; i < total && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP p;
    if (!ReadTolResultStep(s, uint16_t(i), &p)) {
      AbandonSection(s);
      return FALSE;
    }
    p.amount = float(p.amount * 100.0 / sum);
    PutText(p.units, "%");
    wrote = WriteTolResultStep(s, uint16_t(i), &p) && wrote;
  }
  if (!wrote) {
    AbandonSection(s);  // none of a partial change is stored
    return FALSE;
  }
  return CloseSection(s) != FALSE ? TRUE : FALSE;
}

BOOL CompoundRRTAndPercent(const char* dataFile, const DH_QUANT_BLOCK* block, float referenceTime) {
  if (!dataFile) return FALSE;
  // The steps are read and written back under the file's claim.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  HSECTION s = dataFile && block ? OpenTolResults(dataFile) : nullptr;
  if (!s) return FALSE;
  STRUCT_RESULTS_HEADER h;
  if (!ReadTolResults(s, &h)) {
    CloseReadSection(s);
    return FALSE;
  }
  const int32_t g1 = FirstGroupSize(h), total = CountTolResultSteps(s);
  // The dead time of the method's quantitation block.
  const double t0 = block->rrtReferenceTime;
  const bool percent = block->integration356 != 0;
  double factor = 1;
  if (percent) {
    double sum = 0;
    for (int32_t i = 0; i < g1 && i < total; ++i) {
      STRUCT_RESULT_STEP p;
      if (!ReadTolResultStep(s, uint16_t(i), &p)) {
        AbandonSection(s);  // a compound not read is none left out of the total
        return FALSE;
      }
      // The total takes compound steps of any kind but 1, not raw, with a positive amount; a total
      // of 4 gives a factor of 25.
      if (p.kind != 1 && p.rawResults == 0 && p.amount > 0) sum += p.amount;
    }
    factor = 100.0 / (sum == 0 ? 1 : sum);
  }
  bool wrote = true;
  for (int32_t i = 0; i < total && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP p;
    if (!ReadTolResultStep(s, uint16_t(i), &p)) {
      AbandonSection(s);
      return FALSE;
    }
    bool changed = false;
    // A reference at the dead time gives no relative time.
    const double rrt = (p.retentionTime - t0) / (referenceTime - t0);
    // The time is set only for a reference at or above 0, differing from the dead time, a step not
    // of kind 1, and a quotient a float can hold; otherwise a negative stored value is reset to 0
    // and others are left.
    if (referenceTime >= 0 && p.kind != 1 && referenceTime != t0 && win::numbers::UsableAs<float>(rrt)) {
      p.relativeRetentionTime = float(rrt);
      changed = true;
    } else if (p.relativeRetentionTime < 0) {
      p.relativeRetentionTime = 0;
      changed = true;
    }
    // Only compound steps of kind 0 or 2 that are not raw become percents.
    if (percent && i < g1 && (p.kind == 0 || p.kind == 2) && p.rawResults == 0) {
      p.amount = float(p.amount * factor);
      PutText(p.units, "%");
      changed = true;
    }
    // Only steps that changed are written back.
    if (changed) wrote = WriteTolResultStep(s, uint16_t(i), &p) && wrote;
  }
  if (!wrote) {
    AbandonSection(s);  // none of a partial change is stored
    return FALSE;
  }
  return CloseSection(s) != FALSE ? TRUE : FALSE;
}

BOOL MORVEX_IsCalibrated(HDHTABLE compounds, int32_t first, int32_t last) {
  // An empty range counts as calibrated.
  if (last < 0) return TRUE;
  if (!compounds) return FALSE;
  // Record by record: the first calibrated compound answers.
  const int32_t n = CountDHRecords(compounds);
  for (int32_t i = std::max(first, 0); i <= last && i < n; ++i) {
    STRUCT_DH_COMPOUND c;
    if (!GetDHRecord(compounds, i, &c)) continue;
    // A compound counts as calibrated when any of its four curve coefficients is nonzero; records
    // that cannot be read are skipped.
    for (int k = 0; k < 4; ++k)
      if (c.coefficients[k] != 0) return TRUE;
  }
  return FALSE;
}

// A standard in the range counts as locked when any analyte of its group is.
BOOL MORVEX_IsLockedCaliData(HDHTABLE compounds, int32_t first, int32_t last) {
  return RangeTest(compounds, first, last,
                   [](const STRUCT_DH_COMPOUND& c) { return (c.flags & DH_COMPOUND_CALIBRATION_LOCKED) != 0; });
}

// The test is usesInternalStandard being 0, for the record or, for a standard, any analyte of its
// group.
BOOL MORVEX_IsInactive(HDHTABLE compounds, int32_t first, int32_t last) {
  return RangeTest(compounds, first, last, [](const STRUCT_DH_COMPOUND& c) { return c.usesInternalStandard == 0; });
}

// TRUE only when the table opens, holds records, and none with a nonzero usesInternalStandard has
// more levels than level; at level 2, one compound with three levels answers FALSE.
BOOL MethodHasTooFewLevels(int16_t level, const char* methodFile, uint16_t id, uint16_t address, const char* tag) {
  HDHTABLE t = methodFile && tag ? OpenCompoundTable(methodFile, id, address, tag) : nullptr;
  if (!t) return FALSE;
  const std::vector<STRUCT_DH_COMPOUND> all = ReadRange(t, 0, CountDHRecords(t) - 1);
  FreeDHRecordSet(t);
  if (all.empty()) return FALSE;
  for (const STRUCT_DH_COMPOUND& c : all)
    if (c.usesInternalStandard != 0 && CompoundLevelCount(&c) > level) return FALSE;
  return TRUE;
}

void CheckCompoundLevels(HWND window, const char* name, int32_t levels, int16_t level, int16_t* effectiveType,
                         int16_t* rawFlag, uint32_t* flagWord) {
  // Nothing happens when the type is already 1 or the compound has more levels than level; at
  // level 2 a compound with two levels is turned raw and the note says "fewer than 3 levels".
  if (!effectiveType || *effectiveType == 1 || levels > level) return;
  *effectiveType = 1;
  if (rawFlag) *rawFlag = 1;
  if (flagWord) *flagWord |= 0x10000;
  Note(window, "%s specifies fewer than %d levels. Reporting raw results.", name, level + 1);
}

void CheckAnalyteLevels(HWND window, const char* name, uint16_t compoundFlags, int32_t levels, int16_t level,
                        BOOL standardFound, int32_t standardLevels, int16_t* effectiveType, int16_t* rawFlag,
                        uint32_t* flagWord) {
  CheckCompoundLevels(window, name, levels, level, effectiveType, rawFlag, flagWord);
  // The standard's own check applies only to analytes under type 3; standards stop here.
  if (!effectiveType || *effectiveType != 3 || (compoundFlags & quant::kFlagStandard)) return;
  if (standardFound) {
    if (standardLevels > level) return;
    *effectiveType = 1;
    if (rawFlag) *rawFlag = 1;
    if (flagWord) *flagWord |= 0x10000;
    Note(window, "Istd for %s specifies fewer than %d levels. Reporting raw results.", name, level + 1);
  } else {
    *effectiveType = 1;
    if (rawFlag) *rawFlag = 1;
    Note(window, "Istd for %s not Active or no Istd. Reporting raw results.", name, level + 1);
  }
}

BOOL FitCompoundCalibration(STRUCT_DH_COMPOUND* compound, const STRUCT_DH_COMPOUND* standard,
                            const DH_QUANT_BLOCK* block) {
  if (!compound || !block) return FALSE;
  // A work buffer of 100 doubles, all -1, handed to the fit.
  std::vector<double> work(100, -1.0);
  const bool internal = block->calculationType == 3;
  // Under calculation type 3 a standard is fitted against itself; other calculation types fit with
  // no standard.
  if (internal && (compound->flags & quant::kFlagStandard)) standard = compound;
  const DHFitSettings asked = DHFitSettingsOf(*compound);
  return FitCalibration(compound, internal ? standard : nullptr, asked.curve, asked.origin, asked.weighting,
                        work.data());
}

namespace quant {

CurveAnswer FitCurve(STRUCT_DH_COMPOUND* compound, const STRUCT_DH_COMPOUND* standard, const DH_QUANT_BLOCK* block) {
  if (!compound || !block) return CurveAnswer::NotKnown();
  if (FitCompoundCalibration(compound, standard, block)) return CurveAnswer::Of({});
  // A record without a curve has nothing to clear.
  const bool had = DHHasFittedCurve(*compound) &&
                   !(block->calculationType == 3 && (compound->flags & quant::kFlagStandard));
  if (had) ClearCompoundCalibration(compound);
  return CurveAnswer::None({NoCurve::kUnfittable, had});
}

std::string CurveGoneNote(const char* name, const CurveAnswer& answer) {
  // Text appears only for an answer of none whose curve was cleared; every other answer gives an
  // empty string.
  if (answer.known() != Known::kNone || !answer.why().cleared) return "";
  char text[300];
  std::snprintf(text, sizeof text,
                answer.why().reason == NoCurve::kNoPoints
                    ? "%s : No calibration point is left. Its calibration curve is cleared."
                    : "%s : Its calibration points do not make the method's curve. Its calibration curve is cleared.",
                name ? name : "");
  return text;
}

MethodUpdate RefitInactiveAnalyte(const char* methodFile, uint16_t id, uint16_t address, const char* tag,
                                  int32_t index, STRUCT_DH_COMPOUND* compound, const STRUCT_DH_COMPOUND* standard,
                                  const DH_QUANT_BLOCK* block, const void* options, int16_t rawFlag,
                                  int16_t standardRawFlag, CurveAnswer* curve) {
  // Every early return leaves the curve answer a fit, not a failure.
  if (curve) *curve = CurveAnswer::Of({});
  if (!compound || !standard || !block || !methodFile || !tag) return MethodUpdate::NothingToStore;
  // Clamped to 0..9 because the compound must hold more levels than this.
  const int16_t level = std::clamp<int16_t>(OptionField<int16_t>(options, OPTIONS_LEVEL), 0, 9);
  // Only calculation type 3 with sample type 1 refits, and only for an analyte that is not locked,
  // has more levels than the run's level, is not raw with its standard, and has points at some
  // level.
  if (block->calculationType != 3 || OptionField<int16_t>(options, OPTIONS_SAMPLE_TYPE) != 1)
    return MethodUpdate::NothingToStore;
  if ((compound->flags & quant::kFlagStandard) || (compound->flags & DH_COMPOUND_CALIBRATION_LOCKED))
    return MethodUpdate::NothingToStore;
  if (standard->usesInternalStandard == 0 || CompoundLevelCount(compound) <= level) return MethodUpdate::NothingToStore;
  if (rawFlag || standardRawFlag) return MethodUpdate::NothingToStore;
  bool anyPoints = false;
  for (int l = 0; l < 10; ++l) anyPoints = anyPoints || compound->levels[l].count > 0;
  if (!anyPoints) return MethodUpdate::NothingToStore;
  const CurveAnswer fit = FitCurve(compound, standard, block);
  if (curve) *curve = fit;
  // A curve there was and its points no longer make is stored cleared; a
  // compound that had none has nothing new.
  if (fit.known() == Known::kNone && !fit.why().cleared) return MethodUpdate::NothingToStore;
  if (fit.known() == Known::kNotKnown) return MethodUpdate::Failed;
  // From here the fit is there to store: a table not opened or a record
  // not written is a failure, never "nothing to do".
  HDHTABLE t = OpenDHRecordSetForUpdate(methodFile, id, address, tag);
  if (!t) return MethodUpdate::Failed;
  const BOOL ok = PutDHRecord(t, index, compound);
  FreeDHRecordSet(t);
  return ok ? MethodUpdate::Stored : MethodUpdate::Failed;
}

}  // namespace quant

BOOL RecalibrateInactiveAnalyte(const char* methodFile, uint16_t id, uint16_t address, const char* tag, int32_t index,
                                STRUCT_DH_COMPOUND* compound, const STRUCT_DH_COMPOUND* standard,
                                const DH_QUANT_BLOCK* block, const void* options, int16_t rawFlag,
                                int16_t standardRawFlag) {
  // TRUE only for a stored record; nothing to store and a failure both answer FALSE.
  return quant::RefitInactiveAnalyte(methodFile, id, address, tag, index, compound, standard, block, options, rawFlag,
                                     standardRawFlag) == quant::MethodUpdate::Stored
             ? TRUE
             : FALSE;
}
