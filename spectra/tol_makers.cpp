// Spectra from the MS data of a work file: averages of scan ranges and
// around times, single scans, background spectra, corrected averages and
// the spectrum records that wrap them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "common/data_points.h"
#include "common/library_state.h"
#include "common/mass_lists.h"
#include "common/work_file.h"
#include "common/ms_data_handles.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "spectra/exchange_pairs.h"
#include "spectra/msbc_lists.h"
#include "spectra/segment_checks.h"
#include "spectra/spectrum_mass_ends.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/tol_spectra.h"

namespace {

// Scan counts are checked against this bound before they are narrowed into Parts::scansAveraged,
// so a range of 40000 scans gives no spectrum rather than a wrapped, negative count.
constexpr uint32_t kMostAveraged = 32767;  // scans averaged is 16-bit

// This deleter lets a unique_ptr give an AllocBlock buffer back through FreeBlock on every early
// return of a maker.
struct BlockDeleter {
  void operator()(void* p) const { FreeBlock(p); }
};
using Block = std::unique_ptr<void, BlockDeleter>;

// Whether the outermost maker running on this thread lost a read: a maker
// called by another keeps the mark, so the caller's query sees the whole.
thread_local int t_depth = 0;
thread_local bool t_readFailed = false;

// Each public maker opens one of these on entry. Only the outermost clears the flag, so a failure
// in a nested maker stays set for the caller. The flag is not cleared on exit, so
// TOL_LastMakeReadFailed reports on the last outermost call.
struct MakerScope {
  MakerScope() {
    if (t_depth++ == 0) t_readFailed = false;
  }
  ~MakerScope() { --t_depth; }
  // A copy would run the destructor without having counted up, which would leave the depth
  // unbalanced and stop the next outermost maker from clearing the flag.
  MakerScope(const MakerScope&) = delete;
  MakerScope& operator=(const MakerScope&) = delete;
};

// Marks the read as failed; gives nothing, as the maker does.
std::nullptr_t Unread() {
  t_readFailed = true;
  return nullptr;
}

// A null work file counts as having no MS data.
bool HasMSData(const STRUCT_WORK_FILE* wf) { return wf && (wf->centroid || wf->profile); }

// The MS data of a work file that holds it: not opened is a failed read.
bool Opened(const kelt::msdata::Access& access, const STRUCT_WORK_FILE* wf) {
  // A file with neither centroid nor profile data that cannot be opened gives nothing without
  // being marked as a failed read.
  if (!access && HasMSData(wf)) t_readFailed = true;
  return static_cast<bool>(access);
}

// This is a linear search that returns the first segment whose inclusive scan range holds the
// scan, or -1 when none does. Missing segment blocks are skipped.
int SegmentOfScan(const STRUCT_WORK_FILE* wf, uint32_t scan) {
  for (int s = 0; s < WorkFileSegmentCount(wf); ++s) {
    const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
    if (seg && scan >= seg->firstScan && scan <= seg->lastScan) return s;
  }
  return -1;
}

// Both ends are inclusive, so a time on a boundary shared by two segments goes to the one with the
// lower index.
int SegmentOfTime(const STRUCT_WORK_FILE* wf, double time) {
  for (int s = 0; s < WorkFileSegmentCount(wf); ++s) {
    const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
    if (seg && seg->startTime <= time && time <= seg->endTime) return s;
  }
  return -1;
}

// The value is copied out byte by byte from a fixed offset in the segment block, so it does not
// depend on how that spot is aligned.
double Continuity(const MS_SEGMENT_BLOCK* seg) {
  double v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(seg) + MSBC_CONTINUITY_OFFSET, 8);
  return v;
}

// A segment that reports no functions is given a cycle of 1, which keeps every division and step
// by the cycle defined. For example, a count of 0 gives 1 and a count of 3 gives 3.
uint32_t CycleOf(const MS_SEGMENT_BLOCK* seg) { return std::max<uint32_t>(seg->functionCount, 1); }

// Without scan functions, no channel list reads every scan as an
// ignored-channel list does.
bool Ignores(const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_CHAN_LIST* chan) {
  // When scan functions are given this is false, whatever the channel list says.
  return !funs && (!chan || chan->kind == CHAN_LIST_IGNORED);
}

// The channels an average or background reads with: from the scan
// functions (merged when they give none), or the caller's list; false
// (the read marked failed) when the scan functions could not be read.
bool ChooseChannels(const STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan, const STRUCT_SCAN_FUN_ARRAY* funs,
                    uint32_t first, uint32_t last, STRUCT_CHAN_LIST* out) {
  // Scan functions take precedence over the caller's list. The caller's list is used only when no
  // functions are given.
  if (funs) {
    const int32_t found = TOL_GetChanListForScanFunEx(wf, first, last, funs, out);
    // A negative count means the functions could not be read. A count of zero means they matched
    // nothing in the range, and the merged list is used instead.
    if (found < 0) {
      t_readFailed = true;
      return false;
    }
    if (found == 0) KELT_InitMergedChanList(out);
  } else if (chan) {
    *out = *chan;
  } else {
    // With neither functions nor a list, every scan is read.
    KELT_InitIgnoredChanList(out);
  }
  return true;
}

// Room for the average of a number of scans: the work file's largest
// spectrum, never less than the MS data library writes into a scan buffer,
// and for an average the peaks of every scan (their masses need not meet),
// up to the most any spectrum may hold.
uint32_t BufferSize(const STRUCT_WORK_FILE* wf, HMSDATA h, uint64_t scans = 1) {
  // For example, a work-file size of 4000 and a library size of 6000 give 6000 for one scan, and
  // 60000 for ten scans unless the cap is lower. A scan count of 0 is treated as 1. The cap counts
  // the same 4-byte lead and entry size that Build checks a buffer against.
  const uint64_t one = std::max(uint32_t{wf->scanBufferSize}, GetMSScanBufferSize(h));
  const uint64_t most = 4 + uint64_t{16} * MS_MAX_SCAN_POINTS * MS_EXCHANGE_ENTRY_SIZE;
  return static_cast<uint32_t>(std::max(one, std::min(one * std::max<uint64_t>(scans, 1), most)));
}


// What a new kind-0 record is made of.
struct Parts {
  // The whole header is copied into the record, so its totals are whatever the reader or averager
  // wrote.
  MS_SCAN_HEADER header{};
  // This holds exchange-format entries. Parts does not own it: the maker that filled it frees it
  // after Build has copied the pairs.
  const void* buffer = nullptr;
  // -1 when the scan lies in no segment. Build then copies no segment block into the record.
  int segment = -1;
  int16_t scansAveraged = 1;
  double firstTime = 0, lastTime = 0;
  uint32_t firstScan = 0, lastScan = 0;
  STRUCT_CHAN_LIST chanList{};
  // Build gives the record its own copy of these functions.
  const STRUCT_SCAN_FUN_ARRAY* funs = nullptr;
  // The scan-function cycle the average stepped by, 1 when there is no segment.
  uint16_t step = 1;
};

// Build bounds-checks the entry count against the buffer, allocates the record, copies the parts
// and converts the entries into mass/intensity pairs. It returns null on a bad count or a failed
// allocation without marking a failed read. It marks a failed read only when stored half heights
// cannot be read.
STRUCT_TOL_SPT* Build(const STRUCT_WORK_FILE* wf, const Parts& p) {
  const uint32_t n = kelt::exchange::Count(p.buffer);
  const uint32_t have = GetBlockSize(p.buffer);
  // Counts above 2^24 are rejected, as are counts whose 4-byte lead plus entries would run past
  // the block. A block size of 0 skips the size test.
  if (n > (1u << 24) || (have && 4 + uint64_t{n} * MS_EXCHANGE_ENTRY_SIZE > have)) return nullptr;
  // The record is allocated with room for one pair more than the count.
  auto* tol = static_cast<STRUCT_TOL_SPT*>(AllocBlock(static_cast<uint32_t>(TolSptBytes(size_t(n) + 1))));
  if (!tol) return nullptr;
  tol->header = p.header;
  if (const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, p.segment)) tol->segment = *seg;
  // Function 255 marks a header not tied to one scan function, as BackgroundRecord sets it; such a
  // record stores index 0.
  tol->scanFunIndex = p.header.function == 255 ? 0 : p.header.function;
  tol->scansAveraged = p.scansAveraged;
  tol->firstTime = p.firstTime;
  tol->lastTime = p.lastTime;
  tol->firstScan = p.firstScan;
  tol->lastScan = p.lastScan;
  tol->chanList = p.chanList;
  if (p.funs) {
    tol->scanFuns = SCAN_FUN_Copy(p.funs);
    // At this point nothing owned has been attached to the record, so it goes back as a plain
    // block.
    if (!tol->scanFuns) {
      FreeBlock(tol);
      return nullptr;
    }
  }
  tol->scanFunStep = p.step;
  tol->segmentIndex = static_cast<int16_t>(p.segment);
  std::memcpy(tol->dataFilePath, wf->filePath, SPT_PATH_SIZE - 1);
  tol->profile = wf->profile ? 1 : 0;
  tol->fileBlock = wf->msInfo;
  // The pair count is set only after the pairs are written.
  kelt::exchange::ToPairs(p.buffer, n, tol->pairs);
  tol->pairCount = n;
  // Half heights in research mode, for profile data.
  if (kelt::lib::Settings().canShowHalfHeights && wf->profile) {
    uint16_t kind = 0, reference = 0;
    uint32_t width = 0, resolution = 0;
    // A negative result is a failed read and a positive one means half heights are stored. With
    // zero, the half-height fields are left as allocated.
    const int32_t found = GetHalfHeightInfoEx(wf->filePath, wf->module, wf->fileType, p.header.segment,
                                              tol->scanFunIndex, &kind, &width, &reference, &resolution);
    // Stored and not read: no spectrum rather than one that says it has none.
    if (found < 0) {
      // TOL_Free is used here because the record may already own its copy of the scan functions.
      TOL_Free(tol);
      return Unread();
    }
    if (found > 0) {
      tol->halfHeightsPresent = 1;
      tol->halfHeightKind = kind;
      tol->halfHeightWidth = width;
    }
  }
  return tol;
}

// Totals of a background record from its pairs: total ion, highest and
// lowest mass, base peak (the first of the strictly greatest).
void Summarise(STRUCT_TOL_SPT* tol) {
  // The sum is kept in 64 bits so that many 32-bit intensities cannot overflow it. An empty record
  // gets a total, base peak mass and intensity of 0.
  uint64_t total = 0;
  uint32_t best = 0;
  double bestMass = 0;
  for (uint32_t i = 0; i < tol->pairCount; ++i) {
    const uint32_t v = tol->pairs[i].intensity;
    total += v;
    // The first pair is taken even when its intensity is 0, and later pairs replace it only when
    // strictly greater. With intensities 5, 9, 9 the base peak is the second pair.
    if (i == 0 || v > best) best = v, bestMass = tol->pairs[i].mass;
  }
  tol->header.totalIon = total;
  // A pair whose mass is not finite sets no end of the range.
  STRUCT_SPT_PLUS view{};
  view.kind = SPT_KIND_TOL;
  view.tolSpt = tol;
  double low = 0.0, high = 0.0;
  // When the helper finds no finite mass, both ends are set to 0.
  if (!PlusSpt_GetFiniteMassEnds(&view, &low, &high)) low = high = 0.0;
  tol->header.lowestMass = low;
  tol->header.highestMass = high;
  tol->header.basePeakMass = bestMass;
  tol->header.basePeakIntensity = best;
}

// This takes ownership of the buffer and frees it on every path past the null check. A null buffer
// gives nothing without marking a failed read.
STRUCT_TOL_SPT* BackgroundRecord(STRUCT_WORK_FILE* wf, uint32_t scan, const STRUCT_CHAN_LIST& channels,
                                 const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_FILE_BC* bc, void* buffer) {
  if (!buffer) return nullptr;
  Parts p;
  p.buffer = buffer;
  p.segment = SegmentOfScan(wf, scan);
  p.header.scanNumber = scan;
  // The background belongs to no single scan function, so Build records function index 0.
  p.header.function = 255;
  double t = 0;
  // A scan outside every segment that has no time is still made, with time 0.
  if (KELT_GetTimeOfScan(wf, scan, &t)) {
    p.header.time = t;
  } else if (p.segment >= 0) {
    // A scan of a segment has a time: a background without it is not made.
    FreeSpectrumBuffer(buffer);
    return Unread();
  }
  if (const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, p.segment)) {
    p.header.segment = seg->number;
    p.step = static_cast<uint16_t>(CycleOf(seg));
  }
  p.firstScan = p.lastScan = scan;
  p.firstTime = p.lastTime = t;
  p.chanList = channels;
  p.funs = funs;
  STRUCT_TOL_SPT* tol = Build(wf, p);
  // The buffer is freed only after Build, because Build copies the pairs out of it.
  FreeSpectrumBuffer(buffer);
  if (!tol) return nullptr;
  tol->bgCorrected = 0;
  tol->bgMade = 1;
  // The record stays marked as a background and keeps the correction's extended flag.
  tol->extendedBg = static_cast<uint16_t>(bc->extendedBackground);
  // Totals are filled in here because the header came from a zeroed Parts and not from a reader.
  Summarise(tol);
  return tol;
}

// This takes ownership of both spectra. On a null average, a marked read or a failed allocation,
// it frees both and gives nothing. The background may be null, and the record then holds only the
// average.
STRUCT_SPT_PLUS* Wrap(STRUCT_WORK_FILE* wf, STRUCT_TOL_SPT* tol, STRUCT_TOL_SPT* background) {
  // A background that could not be read is none given with the spectrum.
  if (!tol || t_readFailed) {
    TOL_Free(tol);
    TOL_Free(background);
    return nullptr;
  }
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  if (!spt) {
    TOL_Free(tol);
    TOL_Free(background);
    return nullptr;
  }
  // The wrapped record owns the average and the background from here on.
  PlusSpt_InitTolSpt(spt, tol, wf->filePath);
  spt->background = background;
  return spt;
}

// Average, then the file's own background for the scan its header names,
// subtracted.
STRUCT_TOL_SPT* CorrectWithOwnBackground(STRUCT_TOL_SPT* avg, STRUCT_TOL_SPT* background) {
  // An average whose background could not be read is none made, never
  // the uncorrected one.
  if (t_readFailed) {
    TOL_Free(avg);
    TOL_Free(background);
    return nullptr;
  }
  // The background is subtracted in place. With no background and no failed read, the average is
  // returned uncorrected. The background is freed in every case.
  if (avg && background) TOL_BaselineCorrectSpectrumEx(avg, background);
  TOL_Free(background);
  return avg;
}

}  // namespace

// ---- Averages ------------------------------------------------------------------------

KELT_API int32_t TOL_LastMakeReadFailed() { return t_readFailed ? 1 : 0; }

// Opening a scope here makes this call the outermost, so the nested scope in the extended maker
// does not clear the flag a second time.
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                     uint32_t first, uint32_t last) {
  MakerScope scope;
  return TOL_MakeAvgSptFromScanRangeEx(wf, chan, nullptr, first, last);
}

KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromScanRangeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                       const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                       uint32_t last) {
  MakerScope scope;
  if (!IsMSKind(wf)) return nullptr;
  // The first scan alone picks the segment, and the last scan is clipped to that segment's end, so
  // this average never spans segments.
  const int s = SegmentOfScan(wf, first);
  if (s < 0) return nullptr;
  const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
  last = std::min(last, uint32_t{seg->lastScan});
  const uint32_t step = CycleOf(seg);
  Parts p;
  if (!ChooseChannels(wf, chan, funs, first, last, &p.chanList)) return nullptr;
  p.funs = funs;
  // An ignored-channel list averages every scan. Any other kind averages one scan per cycle,
  // starting on cycle boundaries.
  const bool ignored = p.chanList.kind == CHAN_LIST_IGNORED;
  if (!ignored) {
    // A segment with fewer than step+1 scans has no whole cycle to average.
    if (seg->lastScan - seg->firstScan < step) return nullptr;
    // Both ends are snapped down to a cycle start. With a segment starting at 100, a step of 3 and
    // first = 107, this gives 100 + 7/3*3 = 106.
    first = seg->firstScan + (first - seg->firstScan) / step * step;
    last = seg->firstScan + (last - seg->firstScan) / step * step;
    // The last cycle is dropped when it would run past the segment. For a segment 100..110 with
    // step 3 and last = 109, 112 > 111, so last becomes 106. The guard keeps the subtraction from
    // wrapping.
    if (uint64_t{last} + step > uint64_t{seg->lastScan} + 1) {
      if (last < step) return nullptr;
      last -= step;
    }
    if (last < first) return nullptr;
  }
  // For example, ignored scans 107..109 give 3. A cycled range 100..106 with step 3 gives
  // (106+3-100)/3 = 3, namely scans 100, 103 and 106.
  const uint32_t scans = ignored ? last + 1 - first : (last + step - first) / step;
  if (last < first || scans > kMostAveraged) return nullptr;
  kelt::msdata::Access access(wf);
  if (!Opened(access, wf)) return nullptr;
  // The buffer is sized for the peaks of every scan averaged.
  Block buffer(AllocBlock(BufferSize(wf, access.get(), scans)));
  if (!buffer) return nullptr;
  // The range lies inside a segment: no average of it is a failed read.
  if (!AverageScans(access.get(), &p.chanList, &p.header, buffer.get(), first, last,
                    static_cast<uint16_t>(ignored ? 1 : step), &p.firstTime, &p.lastTime, wf))
    return Unread();
  // The exchange buffer is released by the Block when this returns, after Build has copied it.
  p.buffer = buffer.get();
  p.segment = s;
  p.scansAveraged = static_cast<int16_t>(scans);
  p.firstScan = first;
  p.lastScan = last;
  p.step = static_cast<uint16_t>(step);
  return Build(wf, p);
}

// The library call does the averaging and reports the segment, the scan count and the scan range
// it used. Unlike the plain extended maker, this one does not clip the range to one segment.
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromScanRangeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                         const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                         uint32_t last, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                         uint16_t segmentChanWord) {
  MakerScope scope;
  if (!IsMSKind(wf)) return nullptr;
  kelt::msdata::Access access(wf);
  if (!Opened(access, wf) || last < first) return nullptr;
  // The inclusive range length is computed in 64 bits, so 0..UINT32_MAX does not wrap to 0.
  Block buffer(AllocBlock(BufferSize(wf, access.get(), uint64_t{last} - first + 1)));
  if (!buffer) return nullptr;
  Parts p;
  int16_t count = 0, segment = -1;
  // A range that starts inside a segment but cannot be averaged is a failed read. A range that
  // starts outside the run gives nothing without marking a failed read.
  if (!NEW_MSBC_GetAveragedSpectrum(access.get(), wf, funs, chan, segmentChan, segmentChanWord, first, last, &p.header,
                                    buffer.get(), &p.firstTime, &p.lastTime, &p.firstScan, &p.lastScan, &count,
                                    &segment))
    return SegmentOfScan(wf, first) >= 0 ? Unread() : nullptr;  // a range of the run not read
  p.buffer = buffer.get();
  p.segment = segment;
  p.scansAveraged = count;
  p.funs = funs;
  p.step = static_cast<uint16_t>(CycleOf(WorkFileSegment(wf, segment)));
  // The list comes from the functions for the reported segment when functions and segment channels
  // are given and the lookup succeeds. Otherwise the caller's list is used, and with no caller's
  // list it stays zeroed. The channel word is clamped to INT16_MAX, so 40000 becomes 32767.
  if (!(funs && segmentChan &&
        SCAN_FUN_GetChanListForSegment(funs, segment, segmentChan,
                                       static_cast<int16_t>(std::min<uint16_t>(segmentChanWord, INT16_MAX)),
                                       &p.chanList)) &&
      chan)
    p.chanList = *chan;
  return Build(wf, p);
}

KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan, double time,
                                                uint16_t count) {
  MakerScope scope;
  return TOL_MakeAvgSptFromTimeEx(wf, chan, nullptr, time, count);
}

// The time is turned into a scan, widened by half the count on each side, clipped to the segment
// that holds the time, and handed to the scan-range maker, which snaps the ends to cycles.
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                  const STRUCT_SCAN_FUN_ARRAY* funs, double time, uint16_t count) {
  MakerScope scope;
  if (!IsMSKind(wf)) return nullptr;
  const int s = SegmentOfTime(wf, time);
  if (s < 0) return nullptr;
  const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
  uint32_t point = 0;
  double pointTime = 0;
  // Only a failed lookup is a failed read. Any other outcome besides found gives nothing without
  // marking one.
  const int32_t at = KELT_FindPointAtTime(wf, time, &point, &pointTime, 0);
  if (at == POINT_AT_TIME_FAILED) return Unread();
  if (at != POINT_AT_TIME_FOUND) return nullptr;
  // Signed 64-bit arithmetic lets the widened ends go below zero before they are clipped.
  const int64_t scan = int64_t{wf->msInfo.firstScan} + point;
  // A listed channel list used without scan functions must fit the segment.
  if (chan && chan->kind == CHAN_LIST_LISTED && !funs && !KELT_CheckChanListInSegment(chan, seg)) return nullptr;
  // Count 5 gives 2 on each side. Count 4 also gives 2, so an even count covers count+1 scans
  // before clipping.
  const int64_t half = count / 2;
  int64_t first = scan, last = scan;
  // For scan 200 with a cycle of 3 and count 5, this gives 194..206. Ignoring channels with count
  // 5 gives 198..202. A count of 0 or 1 keeps the single scan.
  if (count != 1 && !Ignores(funs, chan)) {
    first = scan - int64_t{CycleOf(seg)} * half;
    last = scan + int64_t{CycleOf(seg)} * half;
  } else if (count > 1) {
    first = scan - half;
    last = scan + half;
  }
  first = std::max<int64_t>(first, seg->firstScan);
  last = std::min<int64_t>(last, seg->lastScan);
  if (last < first) return nullptr;
  return TOL_MakeAvgSptFromScanRangeEx(wf, chan, funs, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
}

// Unlike the extended maker, this widening may cross into neighbouring segments whose continuity
// value matches within tolerance. The range found is passed to the averager that is allowed to
// span segments.
KELT_API STRUCT_TOL_SPT* TOL_MakeAvgSptFromTimeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                    const STRUCT_SCAN_FUN_ARRAY* funs, double time, uint16_t count,
                                                    const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                    uint16_t segmentChanWord) {
  MakerScope scope;
  if (!IsMSKind(wf)) return nullptr;
  const int s = SegmentOfTime(wf, time);
  if (s < 0) return nullptr;
  uint32_t point = 0;
  double pointTime = 0;
  const int32_t at = KELT_FindPointAtTime(wf, time, &point, &pointTime, 0);
  if (at == POINT_AT_TIME_FAILED) return Unread();
  if (at != POINT_AT_TIME_FOUND) return nullptr;
  // A scan number that cannot fit in 32 bits gives nothing.
  const uint64_t found = uint64_t{wf->msInfo.firstScan} + point;
  if (found > UINT32_MAX) return nullptr;
  uint32_t scan = static_cast<uint32_t>(found);
  const bool ignored = Ignores(funs, chan);
  // The step is 1 when channels are ignored and otherwise the cycle of segment k, so it can change
  // as the range moves across segments.
  auto step = [&](int k) { return ignored ? 1u : CycleOf(WorkFileSegment(wf, k)); };
  const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
  if (scan < seg->firstScan || scan > seg->lastScan) return nullptr;
  // The centre scan is snapped down to a cycle start in its own segment.
  scan = seg->firstScan + (scan - seg->firstScan) / step(s) * step(s);
  const double continuity = Continuity(seg);
  // A neighbour joins only if its index exists and its continuity is within tolerance of the
  // centre segment's value.
  auto joins = [&](int k) {
    return k >= 0 && k < WorkFileSegmentCount(wf) &&
           std::fabs(Continuity(WorkFileSegment(wf, k)) - continuity) <= MSBC_CONTINUITY_TOLERANCE;
  };
  uint32_t first = scan, last = scan;
  int segFirst = s, segLast = s;
  bool down = true, up = true;
  // Each side moves up to count/2 steps and stops for good at the first edge with no joining
  // neighbour, so the range can end up lopsided.
  for (int k = 0; k < count / 2; ++k) {
    if (down) {
      const MS_SEGMENT_BLOCK* sf = WorkFileSegment(wf, segFirst);
      if (first >= sf->firstScan + step(segFirst)) {
        first -= step(segFirst);
      } else if (joins(segFirst - 1)) {
        --segFirst;
        const MS_SEGMENT_BLOCK* prev = WorkFileSegment(wf, segFirst);
        // The range moves to the last cycle start of the previous segment. For a segment 50..60
        // with step 3, this is 50 + 10/3*3 = 59.
        first = prev->firstScan + (prev->lastScan - prev->firstScan) / step(segFirst) * step(segFirst);
      } else {
        down = false;
      }
    }
    if (up) {
      const MS_SEGMENT_BLOCK* sl = WorkFileSegment(wf, segLast);
      // The sum is taken in 64 bits so a last scan near UINT32_MAX cannot wrap past the segment
      // end.
      if (uint64_t{last} + step(segLast) <= sl->lastScan) {
        last += step(segLast);
      } else if (joins(segLast + 1)) {
        ++segLast;
        last = WorkFileSegment(wf, segLast)->firstScan;
      } else {
        up = false;
      }
    }
  }
  return TOL_MakeAvgSptFromScanRangeExEx(wf, chan, funs, first, last, segmentChan, segmentChanWord);
}

// A single scan is read with an ignored-channel list in nearest mode. The segment, scan range and
// step come from the requested scan number, while the header and peaks come from whatever the
// reader returned.
KELT_API STRUCT_TOL_SPT* TOL_MakeSpectrumFromScan(STRUCT_WORK_FILE* wf, uint32_t scan) {
  MakerScope scope;
  if (!IsMSKind(wf)) return nullptr;
  kelt::msdata::Access access(wf);
  if (!Opened(access, wf)) return nullptr;
  Block buffer(AllocBlock(BufferSize(wf, access.get())));
  if (!buffer) return nullptr;
  Parts p;
  KELT_InitIgnoredChanList(&p.chanList);
  MS_SCAN_REQUEST r{};
  r.kind = MS_SCAN_BY_NUMBER;
  r.mode = MS_PICK_NEAREST;
  r.scan = scan;
  // The nearest scan is always there: not finding it is a failed read.
  const double t = ReadMSScanHeader(access.get(), &r, &p.chanList, &p.header, buffer.get());
  // The reader reports failure through the time it returns.
  if (t == MS_SCAN_TIME_FAILED) return Unread();
  p.buffer = buffer.get();
  p.segment = SegmentOfScan(wf, scan);
  p.firstScan = p.lastScan = scan;
  p.firstTime = p.lastTime = t;
  if (const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, p.segment)) p.step = static_cast<uint16_t>(CycleOf(seg));
  return Build(wf, p);
}

// ---- Background spectra ----------------------------------------------------------------

KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanFromFileBC(STRUCT_WORK_FILE* wf, uint32_t scan,
                                                        const STRUCT_CHAN_LIST* chan, const STRUCT_FILE_BC* bc) {
  MakerScope scope;
  return TOL_MakeBCSptForScanFromFileBCEx(wf, scan, chan, nullptr, bc);
}

// The channels are chosen for the single scan, the library builds the background from the
// correction, and BackgroundRecord makes it into a summarised record.
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanFromFileBCEx(STRUCT_WORK_FILE* wf, uint32_t scan,
                                                          const STRUCT_CHAN_LIST* chan,
                                                          const STRUCT_SCAN_FUN_ARRAY* funs,
                                                          const STRUCT_FILE_BC* bc) {
  MakerScope scope;
  if (!IsMSKind(wf) || !bc) return nullptr;
  STRUCT_CHAN_LIST channels;
  if (!ChooseChannels(wf, chan, funs, scan, scan, &channels)) return nullptr;
  kelt::msdata::Access access(wf);
  if (!Opened(access, wf)) return nullptr;
  int32_t unread = 0;
  // A null buffer with no failed read goes through BackgroundRecord, which gives nothing for it.
  void* buffer = MakeBackgroundSpectrumEx(access.get(), &channels, scan, bc, wf, &unread);
  if (unread) return Unread();
  return BackgroundRecord(wf, scan, channels, funs, bc, buffer);
}

// Here the channels are not chosen from the scan functions: the record keeps the caller's list, or
// a zeroed one.
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanFromFileBCExEx(STRUCT_WORK_FILE* wf, uint32_t scan,
                                                            const STRUCT_CHAN_LIST* chan,
                                                            const STRUCT_SCAN_FUN_ARRAY* funs,
                                                            const STRUCT_FILE_BC* bc,
                                                            const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                            uint16_t segmentChanWord) {
  MakerScope scope;
  if (!IsMSKind(wf) || !bc) return nullptr;
  kelt::msdata::Access access(wf);
  if (!Opened(access, wf)) return nullptr;
  int32_t unread = 0;
  void* buffer = NEW_MSBC_GetBaseCorrSpectrumForScanEx(access.get(), wf, funs, chan, segmentChan, segmentChanWord,
                                                       scan, bc, &unread);
  if (unread) return Unread();
  STRUCT_CHAN_LIST channels{};
  if (chan) channels = *chan;
  return BackgroundRecord(wf, scan, channels, funs, bc, buffer);
}

KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScan(STRUCT_WORK_FILE* wf, uint32_t scan, const STRUCT_CHAN_LIST* chan) {
  MakerScope scope;
  return TOL_MakeBCSptForScanEx(wf, scan, chan, nullptr);
}

// The correction is built from the file's reference spectra and freed as soon as the background
// has been made. A file with none gives nothing without marking a failed read.
KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanEx(STRUCT_WORK_FILE* wf, uint32_t scan, const STRUCT_CHAN_LIST* chan,
                                                const STRUCT_SCAN_FUN_ARRAY* funs) {
  MakerScope scope;
  if (!IsMSKind(wf)) return nullptr;
  int32_t unread = 0;
  STRUCT_FILE_BC* bc = BuildBackCorrFromRefSptsEx(wf, &unread);
  if (unread) return Unread();  // a stored correction not read is none stored
  if (!bc) return nullptr;
  STRUCT_TOL_SPT* tol = TOL_MakeBCSptForScanFromFileBCEx(wf, scan, chan, funs, bc);
  FreeBackCorr(bc);
  return tol;
}

KELT_API STRUCT_TOL_SPT* TOL_MakeBCSptForScanExEx(STRUCT_WORK_FILE* wf, uint32_t scan, const STRUCT_CHAN_LIST* chan,
                                                  const STRUCT_SCAN_FUN_ARRAY* funs,
                                                  const STRUCT_SCAN_FUN_INFO* segmentChan, uint16_t segmentChanWord) {
  MakerScope scope;
  if (!IsMSKind(wf)) return nullptr;
  int32_t unread = 0;
  STRUCT_FILE_BC* bc = BuildBackCorrFromRefSptsEx(wf, &unread);
  if (unread) return Unread();  // a stored correction not read is none stored
  if (!bc) return nullptr;
  STRUCT_TOL_SPT* tol = TOL_MakeBCSptForScanFromFileBCExEx(wf, scan, chan, funs, bc, segmentChan, segmentChanWord);
  FreeBackCorr(bc);
  return tol;
}

// ---- Background-corrected averages -----------------------------------------------------

KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                  const STRUCT_SCAN_FUN_ARRAY* funs, double time, uint16_t count) {
  // The background is made after the average, for the scan its header names. Its nested scope
  // keeps any failure marked, so CorrectWithOwnBackground sees it.
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromTimeEx(wf, chan, funs, time, count);
  if (!avg) return nullptr;
  return CorrectWithOwnBackground(avg, TOL_MakeBCSptForScanEx(wf, avg->header.scanNumber, chan, funs));
}

KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                    const STRUCT_SCAN_FUN_ARRAY* funs, double time, uint16_t count,
                                                    const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                    uint16_t segmentChanWord) {
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromTimeExEx(wf, chan, funs, time, count, segmentChan, segmentChanWord);
  if (!avg) return nullptr;
  return CorrectWithOwnBackground(
      avg, TOL_MakeBCSptForScanExEx(wf, avg->header.scanNumber, chan, funs, segmentChan, segmentChanWord));
}

KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                       uint32_t first, uint32_t last) {
  MakerScope scope;
  return TOL_MakeBCAvgSptFromScanRangeEx(wf, chan, nullptr, first, last);
}

KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromScanRangeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                         const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                         uint32_t last) {
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromScanRangeEx(wf, chan, funs, first, last);
  if (!avg) return nullptr;
  return CorrectWithOwnBackground(avg, TOL_MakeBCSptForScanEx(wf, avg->header.scanNumber, chan, funs));
}

KELT_API STRUCT_TOL_SPT* TOL_MakeBCAvgSptFromScanRangeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                           const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                           uint32_t last, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                           uint16_t segmentChanWord) {
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromScanRangeExEx(wf, chan, funs, first, last, segmentChan, segmentChanWord);
  if (!avg) return nullptr;
  return CorrectWithOwnBackground(
      avg, TOL_MakeBCSptForScanExEx(wf, avg->header.scanNumber, chan, funs, segmentChan, segmentChanWord));
}

namespace {

// The average corrected with the background between two times.
STRUCT_TOL_SPT* CorrectBetweenTimes(STRUCT_WORK_FILE* wf, STRUCT_TOL_SPT* avg, const STRUCT_CHAN_LIST* chan,
                                    const STRUCT_SCAN_FUN_ARRAY* funs, double t1, double t2) {
  // This consumes the average. Without a correction between the two times, the average comes back
  // uncorrected. A correction that could not be read gives nothing.
  if (!avg) return nullptr;
  int32_t unread = 0;
  STRUCT_FILE_BC* bc = KELT_MakeFileBCFromTwoTimesEx(wf, t1, t2, &unread);
  if (unread) {
    TOL_Free(avg);
    return Unread();
  }
  if (!bc) return avg;
  // The extended flag is cleared on the correction, so the background record made from it carries
  // extendedBg = 0.
  bc->extendedBackground = 0;
  STRUCT_TOL_SPT* bg = TOL_MakeBCSptForScanFromFileBCEx(wf, avg->header.scanNumber, chan, funs, bc);
  FreeBackCorr(bc);
  // An average whose background could not be read is none made.
  if (t_readFailed) {
    TOL_Free(bg);
    TOL_Free(avg);
    return nullptr;
  }
  // Unlike CorrectWithOwnBackground, this uses the non-extended correction call with no third
  // argument.
  if (bg) TOL_BaselineCorrectSpectrum(avg, bg, nullptr);
  TOL_Free(bg);
  return avg;
}

// The background between two times, or the file's own when that gives none.
STRUCT_TOL_SPT* TwoTimesBackground(STRUCT_WORK_FILE* wf, uint32_t scan, const STRUCT_CHAN_LIST* chan,
                                   const STRUCT_SCAN_FUN_ARRAY* funs, double t1, double t2) {
  // When the time correction cannot be read, the function gives nothing rather than falling back.
  // It falls back to the file's own background only when the times give no background and nothing
  // is marked failed.
  STRUCT_TOL_SPT* bg = nullptr;
  int32_t unread = 0;
  if (STRUCT_FILE_BC* bc = KELT_MakeFileBCFromTwoTimesEx(wf, t1, t2, &unread)) {
    bg = TOL_MakeBCSptForScanFromFileBCEx(wf, scan, chan, funs, bc);
    FreeBackCorr(bc);
  }
  if (unread) return Unread();
  // A background that could not be read is not stood in for by the file's own.
  if (bg || t_readFailed) return bg;
  return TOL_MakeBCSptForScanEx(wf, scan, chan, funs);
}

}  // namespace

KELT_API STRUCT_TOL_SPT* TOL_TRBC_MakeAvgSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                          uint32_t first, uint32_t last, double bgTime1,
                                                          double bgTime2) {
  MakerScope scope;
  // A null average from the maker is passed straight through, because CorrectBetweenTimes gives
  // nothing for it.
  return CorrectBetweenTimes(wf, TOL_MakeAvgSptFromScanRange(wf, chan, first, last), chan, nullptr, bgTime1, bgTime2);
}

KELT_API STRUCT_TOL_SPT* TOL_TRBC_MakeAvgSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan, double time,
                                                     uint16_t count, double bgTime1, double bgTime2) {
  MakerScope scope;
  return TOL_TRBC_MakeAvgSptFromTimeEx(wf, chan, nullptr, time, count, bgTime1, bgTime2);
}

KELT_API STRUCT_TOL_SPT* TOL_TRBC_MakeAvgSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                       const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                       uint16_t count, double bgTime1, double bgTime2) {
  MakerScope scope;
  return CorrectBetweenTimes(wf, TOL_MakeAvgSptFromTimeEx(wf, chan, funs, time, count), chan, funs, bgTime1,
                             bgTime2);
}

// ---- Spectrum records ----------------------------------------------------------------------

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                       const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                       uint16_t count) {
  // The record holds an already corrected average with no separate background.
  MakerScope scope;
  return Wrap(wf, TOL_MakeBCAvgSptFromTime(wf, chan, funs, time, count), nullptr);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                         const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                         uint16_t count, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                         uint16_t segmentChanWord) {
  MakerScope scope;
  return Wrap(wf, TOL_MakeBCAvgSptFromTimeEx(wf, chan, funs, time, count, segmentChan, segmentChanWord), nullptr);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromTimeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                           const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                           uint16_t count, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                           uint16_t segmentChanWord) {
  MakerScope scope;
  // This is the same as the extended maker; its scope only makes it the outermost call.
  return TOL_MakeBCAvgPlusSptFromTimeEx(wf, chan, funs, time, count, segmentChan, segmentChanWord);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                            uint32_t first, uint32_t last) {
  MakerScope scope;
  return Wrap(wf, TOL_MakeBCAvgSptFromScanRange(wf, chan, first, last), nullptr);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAvgPlusSptFromScanRangeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                              const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                              uint32_t last) {
  MakerScope scope;
  return Wrap(wf, TOL_MakeBCAvgSptFromScanRangeEx(wf, chan, funs, first, last), nullptr);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTime(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                          const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                          uint16_t count) {
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromTimeEx(wf, chan, funs, time, count);
  if (!avg) return nullptr;
  // The background is kept beside an uncorrected average instead of being subtracted. If it could
  // not be read, Wrap frees both.
  return Wrap(wf, avg, TOL_MakeBCSptForScanEx(wf, avg->header.scanNumber, chan, funs));
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTimeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                            const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                            uint16_t count, const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                            uint16_t segmentChanWord) {
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromTimeExEx(wf, chan, funs, time, count, segmentChan, segmentChanWord);
  if (!avg) return nullptr;
  return Wrap(wf, avg,
              TOL_MakeBCSptForScanExEx(wf, avg->header.scanNumber, chan, funs, segmentChan, segmentChanWord));
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTimeExEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                              const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                              uint16_t count,
                                                              const STRUCT_SCAN_FUN_INFO* segmentChan,
                                                              uint16_t segmentChanWord) {
  MakerScope scope;
  return TOL_MakeBCAndAvgPlusSptFromTimeEx(wf, chan, funs, time, count, segmentChan, segmentChanWord);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromScanRange(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                               uint32_t first, uint32_t last) {
  MakerScope scope;
  return TOL_MakeBCAndAvgPlusSptFromScanRangeEx(wf, chan, nullptr, first, last);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromScanRangeEx(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan,
                                                                 const STRUCT_SCAN_FUN_ARRAY* funs, uint32_t first,
                                                                 uint32_t last) {
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromScanRangeEx(wf, chan, funs, first, last);
  if (!avg) return nullptr;
  return Wrap(wf, avg, TOL_MakeBCSptForScanEx(wf, avg->header.scanNumber, chan, funs));
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTimeAndTwoBCs(STRUCT_WORK_FILE* wf,
                                                                   const STRUCT_CHAN_LIST* chan, double time,
                                                                   uint16_t count, double bgTime1, double bgTime2) {
  MakerScope scope;
  return TOL_MakeBCAndAvgPlusSptFromTimeAndTwoBCsEx(wf, chan, nullptr, time, count, bgTime1, bgTime2);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromTimeAndTwoBCsEx(STRUCT_WORK_FILE* wf,
                                                                     const STRUCT_CHAN_LIST* chan,
                                                                     const STRUCT_SCAN_FUN_ARRAY* funs, double time,
                                                                     uint16_t count, double bgTime1,
                                                                     double bgTime2) {
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromTimeEx(wf, chan, funs, time, count);
  if (!avg) return nullptr;
  // Backgrounds from the two times take precedence over the file's own reference background.
  return Wrap(wf, avg, TwoTimesBackground(wf, avg->header.scanNumber, chan, funs, bgTime1, bgTime2));
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCs(STRUCT_WORK_FILE* wf,
                                                                        const STRUCT_CHAN_LIST* chan, uint32_t first,
                                                                        uint32_t last, double bgTime1,
                                                                        double bgTime2) {
  MakerScope scope;
  return TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCsEx(wf, chan, nullptr, first, last, bgTime1, bgTime2);
}

KELT_API STRUCT_SPT_PLUS* TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCsEx(STRUCT_WORK_FILE* wf,
                                                                          const STRUCT_CHAN_LIST* chan,
                                                                          const STRUCT_SCAN_FUN_ARRAY* funs,
                                                                          uint32_t first, uint32_t last,
                                                                          double bgTime1, double bgTime2) {
  MakerScope scope;
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromScanRangeEx(wf, chan, funs, first, last);
  if (!avg) return nullptr;
  return Wrap(wf, avg, TwoTimesBackground(wf, avg->header.scanNumber, chan, funs, bgTime1, bgTime2));
}

// This makes a list-kind record straight from an exchange buffer, with no work file, header or
// read-failure mark. The caller keeps and frees the buffer.
KELT_API STRUCT_SPT_PLUS* PlusSpt_MakeFromMSSpectrumEx(const void* buffer) {
  if (!buffer) return nullptr;
  const uint32_t n = kelt::exchange::Count(buffer);
  const uint32_t have = GetBlockSize(buffer);
  // The same bounds as in Build apply, but here the list gets exactly n pairs.
  if (n > (1u << 24) || (have && 4 + uint64_t{n} * MS_EXCHANGE_ENTRY_SIZE > have)) return nullptr;
  auto* list = static_cast<STRUCT_LIST_SPT*>(
      AllocBlock(static_cast<uint32_t>(sizeof(STRUCT_LIST_SPT) + size_t(n) * sizeof(XTOL_PAIR))));
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  if (!list || !spt) {
    FreeBlock(list);
    FreeBlock(spt);
    return nullptr;
  }
  kelt::exchange::ToPairs(buffer, n, list->pairs);
  list->pairCount = n;
  spt->kind = SPT_KIND_LIST;
  spt->listSpt = list;
  double intensity = 0;
  // The base peak and weighted masses are computed only after the kind and pairs are set, because
  // both read the record through the list kind.
  spt->basePeakMass = PlusSpt_GetBasePeak(spt, &intensity);
  spt->basePeakIntensity = intensity;
  PlusSpt_SetTopWeightedMasses(spt);
  return spt;
}
