// Background-correction times of a target compound and the spectra of a
// compound report.
#include "reportmakers/spectra_of_compounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/data_file_utils.h"
#include "common/report_records.h"
#include "common/usable_numbers.h"
#include "holbrin/holbrin.h"
#include "jessul32/background_subtraction.h"
#include "jessul32/jessul32.h"
#include "orvik32/orvik32.h"
#include "plotengine/overlay.h"
#include "quorna/quorna.h"
#include "spectra/other_spectra.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/tol_spectra.h"
#include "win/win_crt.h"
#include "win/win_host_text.h"
#include "win/win_paths.h"

namespace {

namespace step = kelt::reports::step;
using kelt::reports::FieldAt;

// Byte offsets of the result-step fields used here, taken from the shared step layout.
constexpr uint32_t kPeakScan = kelt::reports::step::kPeakScan, kMatchScan = kelt::reports::step::kMatchScan,
                   kChanList = kelt::reports::step::kChanList, kBackgroundStart = kelt::reports::step::kBackgroundStart,
                   kBackgroundEnd = kelt::reports::step::kBackgroundEnd;
// Compound record: the reference-spectrum threshold, percent of the base peak.
constexpr uint32_t kRefThreshold = offsetof(STRUCT_DH_COMPOUND, referenceThreshold);
// An ion trace with fewer points than this is reported as BC_TIMES_NO_DATA, without any search.
constexpr size_t kMinTracePoints = 10;

// Parallel arrays: times[i] and values[i] are one point, and ReadTrace sizes both to the same
// count.
struct TracePoints {
  std::vector<double> times, values;
};

// One trace between two times; the points as the MS data gives them.
enum class TraceRead { Read, Nothing, Failed };
// Requests the points between from and to for the given channels and masses. A failed read frees
// any block it got and gives Failed. A null block without failure gives Nothing and leaves out
// untouched. Otherwise each point is copied out and the block is freed.
TraceRead ReadTrace(HMSDATA ms, double from, double to, const STRUCT_CHAN_LIST& channels,
                    const STRUCT_MASS_LIST& masses, TracePoints* out) {
  MS_TRACE_REQUEST request{};
  request.kind = MS_TRACE_BY_TIMES;
  request.times.from = from;
  request.times.to = to;
  void* block = nullptr;
  const uint32_t count = ReadMSTrace(ms, &request, &channels, &masses, &block);
  if (count == MS_TRACE_FAILED) {
    if (block) FreeMSTrace(block);
    return TraceRead::Failed;
  }
  if (!block) return TraceRead::Nothing;
  out->times.resize(count);
  out->values.resize(count);
  for (uint32_t i = 0; i < count; ++i) MSTracePointAt(block, i, &out->times[i], &out->values[i]);
  FreeMSTrace(block);
  return TraceRead::Read;
}

// The static_assert stops the build if the two layouts differ in size, so the memcpy copies
// exactly the compound's list; MassListOf below works the same way.
STRUCT_CHAN_LIST ChanListOf(const STRUCT_DH_COMPOUND& c) {
  STRUCT_CHAN_LIST l;
  static_assert(sizeof l == sizeof c.chanList);
  std::memcpy(&l, &c.chanList, sizeof l);
  return l;
}
STRUCT_MASS_LIST MassListOf(const STRUCT_DH_COMPOUND& c) {
  STRUCT_MASS_LIST l;
  static_assert(sizeof l == sizeof c.massList);
  std::memcpy(&l, &c.massList, sizeof l);
  return l;
}

// The search once the traces are read; the two times or false.
bool FindTimes(const TracePoints& ion, const TracePoints* total, double start, double end, double c, double tol,
               double* outStart, double* outEnd) {
  // Indexes are kept as int so the downward scan and the empty case (last = -1) stay signed.
  const size_t n = ion.times.size();
  const int first = 0, last = int(n) - 1;
  // The apex near the expected time.
  const double lo = std::max({start, c - tol, c - 0.1}), hi = std::min({end, c + tol, c + 0.1});
  double best = 0;
  for (int i = first; i <= last; ++i)
    if (ion.times[size_t(i)] >= lo && ion.times[size_t(i)] <= hi && ion.values[size_t(i)] > best)
      best = ion.values[size_t(i)], c = ion.times[size_t(i)];
  const double apex = c;
  // The ion weighs five times the rest of the total.
  std::vector<double> v = ion.values;
  // The total is used only when it has exactly one point per ion point; otherwise the weights are
  // the ion values alone.
  if (total && total->values.size() == n) {
    double d = 0;
    for (int i = first; i <= last; ++i) {
      const double diff = total->values[size_t(i)] - ion.values[size_t(i)];
      // d is the smallest total − ion over all points, so total − d bottoms out at 0. For example,
      // differences 3, 1 and 4 give d = 1, and v = 5·ion + total − 1.
      if (i == first || diff < d) d = diff;
    }
    for (int i = first; i <= last; ++i)
      v[size_t(i)] = 5 * ion.values[size_t(i)] + (total->values[size_t(i)] - d);
  }
  // A point qualifies if the point three later is still before the apex. With the apex at index 10
  // of rising times, the candidates are indexes 0 to 6. The <= keeps the latest of equal lows.
  int lowBefore = -1;
  for (int i = first; i + 3 <= last && ion.times[size_t(i + 3)] < apex; ++i)
    if (lowBefore < 0 || v[size_t(i)] <= v[size_t(lowBefore)]) lowBefore = i;
  // The scan after the apex starts at the last point, stepping back once if it lies past end.
  int from = last;
  if (from >= 0 && ion.times[size_t(from)] > end) --from;
  int lowAfter = -1;
  // Mirror of the search before the apex. With the apex at index 10, a point qualifies from index
  // 14 up. Because the scan runs downward, the <= keeps the earliest of equal lows.
  for (int i = from; i >= first && i - 3 >= 0 && ion.times[size_t(i - 3)] > apex; --i)
    if (lowAfter < 0 || v[size_t(i)] <= v[size_t(lowAfter)]) lowAfter = i;
  // No candidate on either side, for example an apex within three points of an end of the trace,
  // means no times.
  if (lowBefore < 0 || lowAfter < 0) return false;
  *outStart = ion.times[size_t(lowBefore)];
  *outEnd = ion.times[size_t(lowAfter)];
  return true;
}

// Status 0 to 2 counts as a method compound; any other status takes the non-method paths in
// MakeSpectrum.
bool IsMethodCompound(const void* s) {
  const int32_t status = FieldAt<int32_t>(s, step::kStatus);
  return status >= 0 && status <= 2;
}

STRUCT_CHAN_LIST StepChanList(const void* s) { return FieldAt<STRUCT_CHAN_LIST>(s, kChanList); }

// The background times: the step's own when both are set, else searched.
// A search whose data could not be read sets *failed.
bool BackgroundTimes(STRUCT_WORK_FILE* wf, const void* s, STRUCT_DH_COMPOUND* compound, double* t1, double* t2,
                     bool* failed) {
  // Both stored times must be non-zero to be used as they are; if either is 0, a search is made,
  // which needs the compound record.
  const float a = FieldAt<float>(s, kBackgroundStart), b = FieldAt<float>(s, kBackgroundEnd);
  if (a != 0.0f && b != 0.0f) {
    *t1 = a, *t2 = b;
    return true;
  }
  if (!compound) return false;
  // BC_TIMES_NO_DATA and BC_TIMES_NOT_FOUND give false without setting *failed; only
  // BC_TIMES_FAILED marks a failed read.
  const int32_t found = TOL_GetTargetBCSptTimes(reinterpret_cast<const char*>(wf), compound, t1, t2);
  if (found == BC_TIMES_FAILED) *failed = true;
  return found == BC_TIMES_FOUND;
}

// Scan or time form of the makers.
struct Where {
  // Chooses between the time maker and the scan maker; when it is false, MakeSpectrum fills scan
  // from the step and time is ignored.
  bool byTime;
  uint32_t scan;
  double time;
};

// A maker's spectrum; a read it lost sets *failed (its 0 is then no
// "no spectrum there").
STRUCT_TOL_SPT* Made(STRUCT_TOL_SPT* tol, bool* failed) {
  // The read flag belongs to the most recent maker call, so this must wrap that call directly. It
  // only ever sets *failed and never clears it, so one failure stays for the rest of MakeSpectrum.
  if (TOL_LastMakeReadFailed()) *failed = true;
  return tol;
}

// Uncorrected average spectrum over the single scan range scan..scan, or at the given time.
STRUCT_TOL_SPT* Plain(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan, const Where& w, bool* failed) {
  return Made(w.byTime ? TOL_MakeAvgSptFromTime(wf, chan, w.time, 1)
                       : TOL_MakeAvgSptFromScanRange(wf, chan, w.scan, w.scan),
              failed);
}

// With failed null, a local flag stands in, so *failed can be written throughout. Mode
// CMPD_SPT_CORRECTED makes a corrected spectrum, CMPD_SPT_WITH_BACKGROUND makes a plain one plus a
// separate background spectrum, and any other mode makes a plain one.
STRUCT_SPT_PLUS* MakeSpectrum(STRUCT_WORK_FILE* wf, const void* s, STRUCT_DH_COMPOUND* compound, int16_t mode,
                              Where w, bool* failed) {
  bool unused = false;
  if (!failed) failed = &unused;
  *failed = false;
  if (!wf || !s) return nullptr;
  const bool method = IsMethodCompound(s);
  // A method compound whose id search type is 0 uses the match scan; every other step uses the
  // peak scan.
  if (!w.byTime)
    w.scan = uint32_t(method && FieldAt<uint16_t>(s, step::kIdSearchType) == 0 ? FieldAt<int32_t>(s, kMatchScan)
                                                                                : FieldAt<int32_t>(s, kPeakScan));
  const STRUCT_CHAN_LIST chan = StepChanList(s);
  STRUCT_TOL_SPT* tol = nullptr;
  STRUCT_TOL_SPT* background = nullptr;
  double t1 = 0, t2 = 0;
  if (mode == CMPD_SPT_CORRECTED) {
    // A method compound corrects between its two background times; when none can be found, tol
    // stays null and no spectrum is made.
    if (method) {
      if (BackgroundTimes(wf, s, compound, &t1, &t2, failed))
        tol = Made(w.byTime ? TOL_TRBC_MakeAvgSptFromTime(wf, &chan, w.time, 1, t1, t2)
                            : TOL_TRBC_MakeAvgSptFromScanRange(wf, &chan, w.scan, w.scan, t1, t2),
                   failed);
    } else {
      tol = Made(w.byTime ? TOL_MakeBCAvgSptFromTime(wf, &chan, nullptr, w.time, 1)
                          : TOL_MakeBCAvgSptFromScanRange(wf, &chan, w.scan, w.scan),
                 failed);
    }
  } else if (mode == CMPD_SPT_WITH_BACKGROUND) {
    tol = Plain(wf, &chan, w, failed);
    if (tol) {
      STRUCT_FILE_BC* bc = nullptr;
      if (method) {
        int32_t unread = 0;
        // A method compound builds its correction from its two background times; other steps build
        // it from the reference spectra.
        if (BackgroundTimes(wf, s, compound, &t1, &t2, failed)) bc = KELT_MakeFileBCFromTwoTimesEx(wf, t1, t2, &unread);
        if (unread) *failed = true;
      } else {
        int32_t unread = 0;
        bc = BuildBackCorrFromRefSptsEx(wf, &unread);
        if (unread) *failed = true;  // a stored correction not read is none given as absent
      }
      if (bc) {
        // The background spectrum is taken at tol's own scan number, so in the time form it
        // follows the scan that the time resolved to.
        background = Made(TOL_MakeBCSptForScanFromFileBC(wf, tol->header.scanNumber, &chan, bc), failed);
        FreeBackCorr(bc);
      }
    }
  } else {
    tol = Plain(wf, &chan, w, failed);
  }
  // Checked after both spectra are made, so a failure in either one discards both.
  if (*failed) {
    // A spectrum without the correction its times could not be read for
    // is none made, never the uncorrected one given as it.
    if (tol) TOL_Free(tol);
    if (background) TOL_Free(background);
    return nullptr;
  }
  // No spectrum and no failure, for example corrected mode with no background times, means there
  // is truly nothing at that point.
  if (!tol) return nullptr;
  // If the allocation fails, both made spectra are freed here so nothing is left behind.
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  if (!spt) {
    TOL_Free(tol);
    if (background) TOL_Free(background);
    return nullptr;
  }
  RPTS_TitleSampleSpectrum(wf, spt, tol, int16_t(tol->bgCorrected));
  spt->background = background;
  return spt;
}

// Copies at most N − 1 characters and always writes a terminator. For example, a 200-character
// title into an 80-byte field keeps 79 characters.
template <size_t N>
void PutTitle(char (&field)[N], const char* text) {
  // The title field holds at most N - 1 characters and its terminator.
  const size_t n = std::min(std::strlen(text), N - 1);
  std::memcpy(field, text, n);
  field[n] = 0;
}

}  // namespace

// Both outputs are zeroed before any check. The data file and the work file's path may both be
// given only if they name the same file; the data file is then used.
int32_t TOL_GetTargetBCSptTimesEx(const char* dataFile, STRUCT_WORK_FILE* workFile, const STRUCT_SCAN_FUN_INFO*,
                                  uint16_t, STRUCT_DH_COMPOUND* compound, double* start, double* end) {
  if (start) *start = 0.0;
  if (end) *end = 0.0;
  const char* wfPath = workFile ? reinterpret_cast<const char*>(workFile) : nullptr;
  const bool havePath = dataFile && *dataFile;
  if (!compound || !start || !end || (!wfPath && !havePath)) return BC_TIMES_NO_DATA;
  if (wfPath && havePath && !win::paths::SameFile(wfPath, dataFile)) return BC_TIMES_NO_DATA;
  const char* path = havePath ? dataFile : wfPath;

  // Compound times are scaled by 0.001. A retention time of 5230 and a half-width of 200 give c =
  // 5.23 and a window from 5.03 to 5.43.
  double c = compound->retentionTime * 0.001;
  double from = c - compound->windowHalfWidth * 0.001, to = c + compound->windowHalfWidth * 0.001;
  HMSDATA ms = OpenMSData(path, "MSData", 0);
  // MS data that is there, or may be, and cannot be opened is a failed
  // read, not a run without data.
  if (!ms) return SectionThere(path, "MSData") != 0 ? BC_TIMES_FAILED : BC_TIMES_NOT_FOUND;
  // Past the info block lie two doubles, read as the run's time range, and the window is clipped
  // to them. For example, a window ending at 5.43 in a run ending at 5.40 ends at 5.40.
  std::vector<uint8_t> info(MS_INFO_BLOCK_SIZE + 2 * sizeof(double));
  if (!ReadMSFileInfo(path, nullptr, info.data())) {
    CloseMSData(ms);
    return BC_TIMES_FAILED;
  }
  double range[2];
  std::memcpy(range, info.data() + MS_INFO_BLOCK_SIZE, sizeof range);
  from = std::max(from, range[0]);
  to = std::min(to, range[1]);
  int32_t status = BC_TIMES_NOT_FOUND;
  bool found = false;
  double t1 = 0, t2 = 0;
  // This writes into the caller's compound record, so the 0.5 default persists after the call.
  if (!(compound->massList.massWindow > 0)) compound->massList.massWindow = 0.5;
  const STRUCT_CHAN_LIST chan = ChanListOf(*compound);
  const STRUCT_MASS_LIST masses = MassListOf(*compound);
  MS_SCAN_REQUEST request{};
  request.kind = MS_SCAN_BY_TIME;
  request.mode = MS_PICK_NEAREST;
  request.time = c;
  // The time alone, from the scan index: no scan read that could fail is
  // taken as no scan.
  const double scanTime = FindMSScan(ms, &request, &chan, nullptr);
  // The apex search centres on the nearest scan's time when one is found; otherwise it centres on
  // the expected time.
  if (scanTime > 0) c = scanTime;
  // Listed channels over a window crossing segments are read scan
  // function by scan function by the trace reader itself.
  TracePoints ion, total;
  // A zeroed mass list of kind 0 is used for the second trace, which FindTimes weighs as the
  // total.
  STRUCT_MASS_LIST all;
  std::memset(&all, 0, sizeof all);
  all.kind = 0;
  const TraceRead ionRead = ReadTrace(ms, from, to, chan, masses, &ion);
  if (ionRead == TraceRead::Failed) {
    status = BC_TIMES_FAILED;
  } else if (ionRead == TraceRead::Nothing || ion.times.size() < kMinTracePoints) {
    status = BC_TIMES_NO_DATA;
  } else {
    // The second trace is read only after the ion trace passes the point count. If it yields
    // nothing, the search runs on the ion trace alone; if it fails, the result is a failed read.
    const TraceRead totalRead = ReadTrace(ms, from, to, chan, all, &total);
    if (totalRead == TraceRead::Failed)
      status = BC_TIMES_FAILED;
    else
      found = FindTimes(ion, totalRead == TraceRead::Read ? &total : nullptr, from, to, c,
                        compound->secondWindowHalfWidth * 0.001, &t1, &t2);
  }
  // Closed on every path once opened; found is set only by a successful FindTimes.
  CloseMSData(ms);
  if (found) {
    *start = t1;
    *end = t2;
    return BC_TIMES_FOUND;
  }
  return status;
}

// Path-only form with no work file; the outputs are zeroed here and again inside the Ex form.
int32_t TOL_GetTargetBCSptTimes(const char* dataFile, STRUCT_DH_COMPOUND* compound, double* start, double* end) {
  if (start) *start = 0.0;
  if (end) *end = 0.0;
  return TOL_GetTargetBCSptTimesEx(dataFile, nullptr, nullptr, 0, compound, start, end);
}

// Scan form: the scan comes from the step, and read failures are not reported to the caller.
STRUCT_SPT_PLUS* TOL_MakeSptFromTolQuanRecord(STRUCT_WORK_FILE* workFile, const void* step,
                                              STRUCT_DH_COMPOUND* compound, int16_t mode) {
  return MakeSpectrum(workFile, step, compound, mode, Where{false, 0, 0.0}, nullptr);
}

// Scan form that also reports, through failed, whether a null result came from a read failure.
STRUCT_SPT_PLUS* TOL_MakeSptFromTolQuanRecordEx(STRUCT_WORK_FILE* workFile, const void* step,
                                                STRUCT_DH_COMPOUND* compound, int16_t mode, bool* failed) {
  return MakeSpectrum(workFile, step, compound, mode, Where{false, 0, 0.0}, failed);
}

// Time form: the spectrum is averaged at time instead of at the step's scan.
STRUCT_SPT_PLUS* TOL_MakeSptFromTimeAndTolQuanRecord(STRUCT_WORK_FILE* workFile, double time, const void* step,
                                                     STRUCT_DH_COMPOUND* compound, int16_t mode) {
  return MakeSpectrum(workFile, step, compound, mode, Where{true, 0, time}, nullptr);
}

STRUCT_SPT_PLUS* KELT_MakeSptFromPeakMatrixRecord(const STRUCT_DH_COMPOUND* compound) {
  if (!compound) return nullptr;
  STRUCT_REF_EX_SPT stored;
  static_assert(sizeof stored == 1370);
  // The stored spectrum runs on into the 16-bit word after the 1,368 bytes.
  std::memcpy(&stored, reinterpret_cast<const uint8_t*>(compound) + offsetof(STRUCT_DH_COMPOUND, referenceSpectrum),
              sizeof stored);
  // A pair count outside 1..SPT_REF_MAX_PAIRS is taken as no stored spectrum.
  if (stored.pairCount <= 0 || stored.pairCount > SPT_REF_MAX_PAIRS) return nullptr;
  STRUCT_REF_EX_SPT* copy = REF_EX_CopySpectrum(&stored);
  // The copy is freed again if the wrapper cannot be allocated.
  if (!copy) return nullptr;
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  if (!spt) {
    REF_EX_Free(copy);
    return nullptr;
  }
  PlusSpt_InitRefExSpt(spt, copy, nullptr);
  char chan[160] = {};
  const STRUCT_CHAN_LIST list = ChanListOf(*compound);
  FormatChanList(chan, &list);
  char title[200];
  std::snprintf(title, sizeof title, "Chan: %s", chan);
  PutTitle(spt->mainTitle, title);
  // Scaling comes before the threshold cut, so the cut works on the scaled intensities.
  PlusSpt_ScaleMassInt(spt, 999);
  // The record keeps whole percents; the pair call takes tenths.
  const int16_t percent = FieldAt<int16_t>(compound, kRefThreshold);
  // For example, 15 percent is passed as 150 and 120 percent is capped at 999; 0 or a negative
  // value keeps all pairs.
  if (percent > 0) PlusSpt_RemovePairsBelowPercentBP(spt, int16_t(std::min(percent * 10, 999)));
  double intensity = 0;
  // The base peak is taken after the cut, from the pairs that remain.
  spt->basePeakMass = PlusSpt_GetBasePeak(spt, &intensity);
  spt->basePeakIntensity = intensity;
  return spt;
}

void RPTS_TitleSampleSpectrum(STRUCT_WORK_FILE* workFile, STRUCT_SPT_PLUS* spt, STRUCT_TOL_SPT* tol,
                              int16_t corrected) {
  if (!spt || !tol) return;
  PlusSpt_InitTolSpt(spt, tol, reinterpret_cast<const char*>(workFile));
  char title[200];
  // An uncorrected spectrum gets a "Raw " prefix and no suffix; a corrected one gets " EBC" or "
  // BC". For example, a BC spectrum at scan 812, 5.2314 min gives "Sample Spectrum for Scan: 812
  // RT: 5.231 min. BC".
  std::snprintf(title, sizeof title, "%sSample Spectrum for Scan: %d RT: %s min.%s", corrected ? "" : "Raw ",
                int(tol->header.scanNumber), kelt::numbers::FormatNumber("%.3f", tol->header.time).c_str(),
                corrected ? (tol->extendedBg ? " EBC" : " BC") : "");
  PutTitle(spt->mainTitle, title);
}

void RPTS_TitleRefSpectrum(STRUCT_SPT_PLUS* spt, const void* step) {
  if (!spt || !step || !spt->refExSpt) return;
  // One byte longer than the name field and zero-filled, so a name that fills the field is still
  // terminated.
  char name[step::kNameSize + 1] = {};
  std::memcpy(name, kelt::reports::TextAt(step, step::kName), step::kNameSize);
  char title[200];
  std::snprintf(title, sizeof title, "Reference Spectrum for %s", name);
  PutTitle(spt->mainTitle, title);
  char file[64] = {};
  const std::string run = win::paths::StoredPathText(
      std::string_view(spt->refExSpt->dataFilePath, strnlen(spt->refExSpt->dataFilePath, sizeof spt->refExSpt->dataFilePath)));
  KELT_TruncateFilenameString(run.c_str(), 30, file);
  std::snprintf(title, sizeof title, "Scan: %ld RT: %s min. %s", long(spt->refExSpt->header.scanNumber),
                kelt::numbers::FormatNumber("%.3f", spt->refExSpt->header.time).c_str(), file);
  PutTitle(spt->fileTitle, title);
}

int32_t RPTS_ReprocessPlotTrace(SVW_OVERLAY* overlay, int16_t slot, const void* processing) {
  if (!processing) return 0;
  uint32_t setting1, setting2;
  std::memcpy(&setting1, static_cast<const uint8_t*>(processing) + PLOT_PROCESSING_SETTING1, 4);
  std::memcpy(&setting2, static_cast<const uint8_t*>(processing) + PLOT_PROCESSING_SETTING2, 4);
  // Both settings 0 means no processing; the slot's current processed points are then left as they
  // are.
  if (setting1 == 0 && setting2 == 0) return 0;
  if (!overlay || !OverlaySlotIndex(slot)) return 0;
  STRUCT_NE_DATA_POINTS* trace = overlay->slots[slot].trace;
  if (!trace || !trace->points || trace->pointCount == 0) return 0;
  // The old processed points are dropped before processing, so a processing failure leaves the
  // slot with none rather than stale ones.
  if (trace->filtered) FreeMSTrace(trace->filtered);
  trace->filtered = nullptr;
  trace->filteredCount = 0;
  void* processed = nullptr;
  if (!ProcessMSTrace(&processed, trace->points, trace->pointCount, setting1, setting2) || !processed) return 0;
  trace->filtered = static_cast<STRUCT_NE_POINT_BLOCK*>(processed);
  trace->filteredCount = trace->pointCount;
  // The shown range as the overlay keeps it, within the points there are.
  const int64_t first = std::max<int64_t>(0, overlay->tail.firstShownIndex[slot]);
  const int64_t last = std::min<int64_t>(int64_t(trace->filteredCount) - 1, overlay->tail.lastShownIndex[slot]);
  double low = 0.0, high = 0.0;
  for (int64_t i = first; i <= last; ++i) {
    const double v = NePointValue(trace->filtered, uint32_t(i));
    if (i == first || v < low) low = v;
    if (i == first || v > high) high = v;
  }
  overlay->tail.minInView[slot] = low;
  overlay->tail.maxInView[slot] = high;
  return 1;
}
