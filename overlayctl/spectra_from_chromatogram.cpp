// Spectra from the chromatogram: the averaged, background-corrected
// spectrum at a clicked time, over a dragged range or one step on from the
// active spectrum, handed to the data review manager with its marker.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/data_points.h"
#include "common/scan_fun_info.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "overlayctl/overlay_plot_control.h"
#include "spectra/segment_checks.h"
#include "spectra/spectrum_managers.h"
#include "spectra/tol_spectra.h"
#include "ulbrec32/ulbrec32_messages.h"
#include "win/win_kernel.h"

namespace {

// A work file counts as holding scans when it has direct-header, centroid or profile data; a null
// file holds none, so callers take their scans from the alternate MS file instead.
bool HoldsScans(const STRUCT_WORK_FILE* wf) { return wf && (wf->directHeader || wf->centroid || wf->profile); }

// The 4 bytes after the averaged marker hold the spectrum's centre scan (-1: none).
void SetCentreScan(STRUCT_TOL_SPT* tol, int32_t centre) {
  // The marker bytes must be exactly the size of an int32_t, so the copy fills them completely and
  // writes nothing past them.
  static_assert(sizeof tol->overlayBytes == sizeof centre);
  std::memcpy(tol->overlayBytes, &centre, sizeof centre);
}

// Each of these is shown through ShowTimedMessage for 2000 ms.
constexpr char kFunctionsUnread[] = "The plot's scan functions could not be read.";
constexpr char kAlternateUnread[] = "The alternate MS file could not be read.";
constexpr char kScansUnread[] = "The spectrum's scans could not be read.";

// Scan-function information of a scan-function plot, fetched once and kept
// in the slot (*info 0 for other plots and files without any); false when
// it could not be read: a spectrum made without it would pass for the
// plot's functions.
bool SlotScanFunInfo(OVERLAY_SLOT& slot, const STRUCT_SCAN_FUN_INFO** info) {
  *info = nullptr;
  // A slot without a scan-function array is not a scan-function plot: it succeeds with *info left
  // null.
  if (!slot.scanFunArray) return true;
  // The fetch fails only on SCAN_FUN_INFO_FAILED; any other result leaves slot.scanFunInfo to hand
  // back, which may itself be null.
  if (FillSlotScanFunInfo(slot) == SCAN_FUN_INFO_FAILED) return false;
  *info = slot.scanFunInfo;
  return true;
}

// A zero or negative setting still averages one point: 0 and -3 give 1, and 5 gives 5.
uint16_t PointsToAverage(int16_t points) { return points >= 1 ? static_cast<uint16_t>(points) : 1; }

// Bounds-checked block access: the result is null for a null file, a file without segment blocks,
// or an index outside [0, segmentCount).
const MS_SEGMENT_BLOCK* Segment(const STRUCT_WORK_FILE* wf, int i) {
  return wf && wf->segmentBlocks && i >= 0 && i < wf->msInfo.segmentCount ? &wf->segmentBlocks[i] : nullptr;
}

// GetNextSpectrumScanRange counts two segments as the same kind when these values differ by less
// than 1e-8.
double ContinuityValue(const MS_SEGMENT_BLOCK& b) { return b.functions[0].massWidth; }

// A work file made for one operation, freed when it ends.
struct ScopedWorkFile {
  // Owned pointer. Copying is deleted, so FreeWorkFileStruct runs once per made file; a
  // default-constructed holder frees nothing.
  STRUCT_WORK_FILE* wf = nullptr;
  ScopedWorkFile() = default;
  explicit ScopedWorkFile(STRUCT_WORK_FILE* made) : wf(made) {}
  ScopedWorkFile(const ScopedWorkFile&) = delete;
  ScopedWorkFile& operator=(const ScopedWorkFile&) = delete;
  ~ScopedWorkFile() {
    if (wf) FreeWorkFileStruct(wf);
  }
};

}  // namespace

// Only profile files are checked. Every function's massWidth in the touched segments is compared
// exactly with the first one seen, and the first mismatch shows the message and ends the check.
// With start == end a segment is touched when start falls in [startTime, endTime); otherwise when
// the segment overlaps [start, end], ends included.
void CCtlOPlot::CheckProfileDensities(const STRUCT_WORK_FILE* wf, double start, double end) {
  if (!wf || !wf->profile) return;
  const bool atTime = start == end;
  bool haveReference = false;
  double reference = 0;
  for (int i = 0; i < wf->msInfo.segmentCount; ++i) {
    const MS_SEGMENT_BLOCK* b = Segment(wf, i);
    // Inside the loop the index is always in range, so a null block here means the file has no
    // segment blocks.
    if (!b) break;
    const bool touched = atTime ? (b->startTime <= start && start < b->endTime)
                                : (b->endTime >= start && b->startTime <= end);
    if (!touched) continue;
    // functionCount is capped at MS_MAX_FUNCTIONS so the functions array is never read past its
    // end.
    const int functions = std::min<int>(b->functionCount, MS_MAX_FUNCTIONS);
    for (int f = 0; f < functions; ++f) {
      const double density = b->functions[f].massWidth;
      if (!haveReference) {
        reference = density;
        haveReference = true;
        continue;
      }
      if (density != reference) {
        ::MessageBoxA(m_hWnd,
                      "Quibell cannot display combined Profile scans when\nthe individual scans have different data "
                      "point densities.\n\nSelect spectra from single channel chromatograms.",
                      wf->displayName, MB_OK);
        return;
      }
    }
    // At a time only the one segment counts.
    if (atTime) return;
  }
}

// Stamps the record with the slot's file path and centre scan, updates the current and
// last-spectrum state, and gives the record with its marker to the manager at (control, spectrum).
// Returns false only when the manager holds nothing at that place afterwards; the record is then
// freed and the new-spectrum fields stay unchanged.
bool CCtlOPlot::HandOverSpectrum(STRUCT_SPT_PLUS* spt, short slot, short control, short spectrum, uint32_t first,
                                 uint32_t last, int32_t recordCentre, int32_t markerCentre, short rangeFlag,
                                 bool secondName) {
  auto* drm = static_cast<CDataReviewManager*>(m_pDataReview);
  OVERLAY_SLOT& s = m_pOverlay->slots[slot];
  STRUCT_TOL_SPT* tol = spt->tolSpt;
  if (tol) {
    // snprintf with "%s" truncates to the field and always writes a terminating zero.
    std::snprintf(tol->dataFilePath, sizeof tol->dataFilePath, "%s", s.workFile->filePath);
    // The display name is replaced only when the caller asks for it and the slot has a non-empty
    // display name.
    if (secondName && s.displayFileName[0])
      std::snprintf(tol->displayName, sizeof tol->displayName, "%s", s.displayFileName);
    SetCentreScan(tol, recordCentre);
    // Without a record, m_currentTime keeps its previous value, and m_lastSptTime below copies
    // that value.
    m_currentTime = tol->header.time;
  }
  m_currentSlot = slot;
  m_currentSerial = s.workFile->serialNumber;
  // Where segment mode starts when it is switched on next.
  m_lastSptTime = m_currentTime;
  m_lastSptPlot = slot;
  m_lastSptSerial = m_currentSerial;
  STRUCT_SPT_MARKER marker{};
  marker.present = 1;
  marker.centreScan = markerCentre;
  marker.chroPlotIndex = slot;
  marker.firstScan = first;
  marker.lastScan = last;
  marker.plotFlag = static_cast<uint16_t>(rangeFlag);
  // The manager takes the record; the marker keeps a copy of its own.
  STRUCT_TOL_SPT* copy = tol ? TOL_CopySpectrum(tol) : nullptr;
  drm->NewSpectrum(spt, control, spectrum, &marker);
  // A manager without that place leaves the record with us; one holding it
  // elsewhere keeps a copy.
  const STRUCT_SPT_PLUS* held = drm->GetSpectrum(control, spectrum);
  if (held != spt) PlusSpt_Free(spt);
  // Nothing is held at that place, so the copy is freed as well. The current and last-spectrum
  // fields set above stay set.
  if (!held) {
    if (copy) TOL_Free(copy);
    return false;
  }
  STRUCT_SPT_MARKER_INFO info{control, spectrum, slot, copy};
  if (copy) {
    // SendMessage returns only after the handler has run, so the stack-held info and the copy are
    // still valid during the call; the copy is freed afterwards.
    SendMessage(OPM_SETMARKERINFO, 0, reinterpret_cast<LPARAM>(&info));
    TOL_Free(copy);
  }
  // OnGetNewSpectrumInformation reports these fields.
  m_newSptSet = 1;
  m_newSptSlot = slot;
  m_newSptControl = control;
  m_newSptSpectrum = spectrum;
  PostNotification(8, OPLOT_ROUTE_PARENT);
  return true;
}

// Returns null without reading when no alternate path is recorded or when it was recorded for
// another slot. The caller owns any returned file. *unread is set only when MakeWorkFileStructRead
// returns a negative value.
STRUCT_WORK_FILE* CCtlOPlot::MakeSpecialSNWorkFile(short slot, bool* unread) const {
  if (unread) *unread = false;
  if (!m_SpecialSNFile.path[0] || m_SpecialSNFile.slot != slot) return nullptr;
  // The host's record may come without a terminating zero.
  char path[sizeof m_SpecialSNFile.path + 1] = {};
  std::memcpy(path, m_SpecialSNFile.path, sizeof m_SpecialSNFile.path);
  STRUCT_WORK_FILE* wf = nullptr;
  // A file that could not be read is said so; one not there, or holding no
  // data, is missing.
  const int32_t made = MakeWorkFileStructRead(path, 0, &wf);
  if (unread) *unread = made < 0;
  return wf;
}

// Returns true only when the last spectrum maker failed on a read and the message was shown.
// Callers then skip CheckProfileDensities, so the user sees only the one message.
bool CCtlOPlot::TellUnreadScans() const {
  // The maker's 0 is an error when a read failed, never "no spectrum there".
  if (!TOL_LastMakeReadFailed()) return false;
  ShowTimedMessage(m_hWnd, kScansUnread, 2000);
  return true;
}

// The returned file belongs to the caller; each caller here puts it in a ScopedWorkFile.
STRUCT_WORK_FILE* CCtlOPlot::MakeSpecialSNWorkFileOrTell(short slot) const {
  bool unread = false;
  STRUCT_WORK_FILE* wf = MakeSpecialSNWorkFile(slot, &unread);
  if (unread) ShowTimedMessage(m_hWnd, kAlternateUnread, 2000);
  return wf;
}

// A null lParam clears the record; MakeSpecialSNWorkFile then finds an empty path and returns null
// for every slot.
LRESULT CCtlOPlot::OnSpecialSignalToNoiseFile(WPARAM, LPARAM lParam) {
  if (const auto* record = reinterpret_cast<const STRUCT_SPECIAL_SN_FILE*>(lParam))
    std::memcpy(&m_SpecialSNFile, record, sizeof m_SpecialSNFile);
  else
    m_SpecialSNFile = STRUCT_SPECIAL_SN_FILE{};
  return 0;
}

// Outside stacked mode the slot argument is ignored and the active plot is used. Returns 1 when
// HandOverSpectrum succeeds and 0 in every other case. A plot without scans goes through the
// alternate MS file; any other plot uses its own file, with its scan-function information when
// there is some.
int CCtlOPlot::GetSpectrumFromTime(double time, short slot, short control, short spectrum) {
  SVW_OVERLAY* o = m_pOverlay;
  if (!m_pDataReview || !o) return 0;
  if (o->head.displayMode != OVERLAY_MODE_STACKED) slot = GetActivePlotIndex();
  if (!OverlaySlotIndex(slot) || !o->slots[slot].workFile) return 0;
  OVERLAY_SLOT& s = o->slots[slot];
  STRUCT_WORK_FILE* wf = s.workFile;
  const uint16_t count = PointsToAverage(m_pointsToAverage);
  STRUCT_SPT_PLUS* spt = nullptr;
  if (!HoldsScans(wf)) {
    // A plot without scans (a detector's) takes its spectra from the
    // alternate MS file, with the record's channels and no scan functions.
    ScopedWorkFile alternate{MakeSpecialSNWorkFileOrTell(slot)};
    if (!alternate.wf) return 0;
    // The clicked time is mapped by TOL_GetSegmentTime of the file the spectrum comes from.
    const double at = TOL_GetSegmentTime(alternate.wf, time);
    const STRUCT_CHAN_LIST* channels = &m_SpecialSNFile.chanList;
    // With m_twoTimeBC set, the background is corrected from the two times m_bcTime1 and
    // m_bcTime2.
    spt = m_twoTimeBC
              ? TOL_MakeBCAndAvgPlusSptFromTimeAndTwoBCs(alternate.wf, channels, at, count, m_bcTime1, m_bcTime2)
              : TOL_MakeBCAndAvgPlusSptFromTimeEx(alternate.wf, channels, nullptr, at, count, nullptr, 0);
    if (!spt || !spt->tolSpt) {
      if (spt) PlusSpt_Free(spt);
      if (TellUnreadScans()) return 0;
      CheckProfileDensities(alternate.wf, at, at);
      return 0;
    }
  }
  // Only the alternate-file path can arrive here with a spectrum; for the plot's own file spt is
  // still null.
  if (spt) {
    const uint32_t first = spt->tolSpt->firstScan, last = spt->tolSpt->lastScan;
    // Halfway scan, rounded down: first 100, last 110 gives 105; first 100, last 111 also gives
    // 105.
    const int32_t centre = static_cast<int32_t>(first + (last - first) / 2);
    return HandOverSpectrum(spt, slot, control, spectrum, first, last, centre, centre, 0, true) ? 1 : 0;
  }
  const STRUCT_SCAN_FUN_INFO* info = nullptr;
  if (!SlotScanFunInfo(s, &info)) {
    ShowTimedMessage(m_hWnd, kFunctionsUnread, 2000);
    return 0;
  }
  const double at = TOL_GetSegmentTime(wf, time);
  // With scan-function information the Ex makers take the function array. Without it, the
  // single-time maker still gets scanFunArray, but with null information and a count of 0.
  if (info)
    spt = m_twoTimeBC ? TOL_MakeBCAndAvgPlusSptFromTimeAndTwoBCsEx(wf, &s.chanList, s.scanFunArray, at, count,
                                                                    m_bcTime1, m_bcTime2)
                      : TOL_MakeBCAndAvgPlusSptFromTimeExEx(wf, &s.chanList, s.scanFunArray, at, count, info,
                                                            s.scanFunInfoCount);
  else
    spt = m_twoTimeBC ? TOL_MakeBCAndAvgPlusSptFromTimeAndTwoBCs(wf, &s.chanList, at, count, m_bcTime1, m_bcTime2)
                      : TOL_MakeBCAndAvgPlusSptFromTimeEx(wf, &s.chanList, s.scanFunArray, at, count, nullptr, 0);
  if (!spt || !spt->tolSpt) {
    if (spt) PlusSpt_Free(spt);
    if (TellUnreadScans()) return 0;
    CheckProfileDensities(wf, at, at);
    return 0;
  }
  const uint32_t first = spt->tolSpt->firstScan, last = spt->tolSpt->lastScan;
  const int32_t centre = static_cast<int32_t>(first + (last - first) / 2);
  return HandOverSpectrum(spt, slot, control, spectrum, first, last, centre, centre, 0, true) ? 1 : 0;
}

// Takes the dragged range m_lineStart..m_lineEnd on m_lineSlot, turns both ends into scans and
// averages over them. The result goes to the manager's active control and place with range flag 1.
int CCtlOPlot::GetSpectrumFromZoom() {
  SVW_OVERLAY* o = m_pOverlay;
  auto* drm = static_cast<CDataReviewManager*>(m_pDataReview);
  const short slot = m_lineSlot;
  if (!o || !drm || !OverlaySlotIndex(slot) || !o->slots[slot].workFile) return 0;
  OVERLAY_SLOT& s = o->slots[slot];
  // A plot without scans takes them from the alternate MS file, with its
  // own channels and scan functions.
  ScopedWorkFile alternate;
  STRUCT_WORK_FILE* wf = s.workFile;
  if (!HoldsScans(wf)) {
    alternate.wf = MakeSpecialSNWorkFileOrTell(slot);
    wf = alternate.wf;
    if (!wf) return 0;
  }
  double start = m_lineStart, end = m_lineEnd;
  // Plot times carry the slot's offset: a line at 5.0 with an offset of 0.5 looks up 4.5 in the
  // file.
  if (o->tail.timeOffsetsOn) {
    start -= o->tail.timeOffsets[slot];
    end -= o->tail.timeOffsets[slot];
  }
  // Both ends must become scans: a range with one end unknown has no
  // spectrum, and one whose scans could not be read says so.
  uint32_t p1 = 0, p2 = 0;
  double t = 0;
  int32_t found = KELT_FindPointAtTime(wf, start, &p1, &t, 0);
  // The end is looked up only after the start was found.
  if (found == POINT_AT_TIME_FOUND) found = KELT_FindPointAtTime(wf, end, &p2, &t, 0);
  if (found != POINT_AT_TIME_FOUND) {
    // A read failure is reported only when both times are finite; a time that is simply not there
    // is dropped without a message.
    if (found == POINT_AT_TIME_FAILED && std::isfinite(start) && std::isfinite(end))
      ShowTimedMessage(m_hWnd, "The range's scans could not be read.", 2000);
    return 0;
  }
  // Points count from the file's first scan: point 3 with firstScan 1 is scan 4.
  uint32_t first = p1 + wf->msInfo.firstScan, last = p2 + wf->msInfo.firstScan;
  // A drag from right to left gives reversed ends, so they are swapped.
  if (first > last) std::swap(first, last);
  const STRUCT_SCAN_FUN_INFO* info = nullptr;
  // The alternate file never fetches scan-function information, so info stays null and the plain
  // makers are used.
  if (!alternate.wf && !SlotScanFunInfo(s, &info)) {
    ShowTimedMessage(m_hWnd, kFunctionsUnread, 2000);
    return 0;
  }
  // The wait cursor is shown only while the spectrum is built and is restored before the result is
  // checked.
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  STRUCT_SPT_PLUS* spt = nullptr;
  if (info)
    spt = m_twoTimeBC ? TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCsEx(wf, &s.chanList, s.scanFunArray, first, last,
                                                                         m_bcTime1, m_bcTime2)
                      : TOL_MakeBCAndAvgPlusSptFromScanRangeEx(wf, &s.chanList, s.scanFunArray, first, last);
  else
    spt = m_twoTimeBC
              ? TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCs(wf, &s.chanList, first, last, m_bcTime1, m_bcTime2)
              : TOL_MakeBCAndAvgPlusSptFromScanRange(wf, &s.chanList, first, last);
  SetCursor(old);
  if (!spt || !spt->tolSpt) {
    if (spt) PlusSpt_Free(spt);
    if (TellUnreadScans()) return 0;
    CheckProfileDensities(wf, start, end);
    return 0;
  }
  // The record has no single centre; its marker has the halfway scan.
  return HandOverSpectrum(spt, slot, drm->GetActiveSptControlIndex(), drm->GetActiveSptPlotIndex(), first, last,
                          -1, static_cast<int32_t>(first + (last - first) / 2), 1, true)
             ? 1
             : 0;
}

// Finds the segment holding centre and moves centre one step in the given direction. The window is
// centre ± h steps. Where the window leaves the segment, it is moved into the nearest earlier or
// later segment of the same kind. Returns 1 and writes all three outputs on success; returns 0 and
// writes nothing on failure. The unnamed count is not used.
int CCtlOPlot::GetNextSpectrumScanRange(const STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chanList,
                                        const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_SCAN_FUN_INFO* info,
                                        uint16_t, uint32_t first, uint32_t last, uint32_t centre, short direction,
                                        short pointsToAverage, short rangeFlag, uint32_t* newFirst,
                                        uint32_t* newLast, uint32_t* newCentre) const {
  // A function array without its information gives no range.
  if (funs && !info) return 0;
  if (!wf || !newFirst || !newLast || !newCentre) return 0;
  // A file without segment blocks has no segments, so no segment can be found and the result is 0.
  const int segments = wf->segmentBlocks ? wf->msInfo.segmentCount : 0;
  int i = -1;
  for (int k = 0; k < segments && i < 0; ++k)
    if (wf->segmentBlocks[k].firstScan <= centre && centre <= wf->segmentBlocks[k].lastScan) i = k;
  if (i < 0) return 0;
  auto stepOf = [&](const MS_SEGMENT_BLOCK& b) -> int64_t {
    // Scans of interleaved functions are a block's functionCount apart; channel lists of kind 2
    // without functions step one scan at a time.
    if (!funs && chanList && chanList->kind == 2) return 1;
    return b.functionCount > 0 ? b.functionCount : 1;
  };
  const MS_SEGMENT_BLOCK& seg = wf->segmentBlocks[i];
  const int64_t step = stepOf(seg);
  const int64_t segFirst = seg.firstScan, segLast = seg.lastScan;
  // Example: pointsToAverage 5 gives h 2; with step 3, centre 30 and a forward direction, c is 33,
  // f is 27 and l is 39.
  int64_t h = pointsToAverage >> 1;
  if (rangeFlag) {
    // Range spectra keep their width: first 20, last 44, centre 32 and step 3 give max(12, 10) =
    // 12, so h is 4.
    const int64_t wide = std::max<int64_t>(int64_t{centre} - first, int64_t{last} + 1 - step - centre);
    h = static_cast<int16_t>(wide) / step;
  }
  int64_t c = direction ? int64_t{centre} + step : int64_t{centre} - step;
  int64_t f = c - h * step, l = c + h * step;
  auto sameKind = [&](int k) {
    const MS_SEGMENT_BLOCK& b = wf->segmentBlocks[k];
    // Same kind means equal continuity values within 1e-8 and more than one scan in the block.
    return std::fabs(ContinuityValue(b) - ContinuityValue(seg)) < 1e-8 && b.lastScan > b.firstScan;
  };
  if (f < segFirst) {
    int j = i - 1;
    while (j >= 0 && !sameKind(j)) --j;
    if (j < 0) return 0;
    const MS_SEGMENT_BLOCK& p = wf->segmentBlocks[j];
    const int64_t s2 = stepOf(p), first2 = p.firstScan, last2 = p.lastScan;
    // The last scan in p that is a whole number of steps from its first: first2 10, last2 25 and
    // s2 4 give 22.
    const int64_t a = first2 + s2 * ((last2 - first2) / s2);
    // For the adjacent segment, a centre still past p's end only stretches f into p by the steps h
    // has left. Otherwise the centre moves to a. f is then clipped to p's first scan.
    if (j == i - 1) {
      if (c > last2) {
        f = segFirst - s2 * std::max<int64_t>(0, h - (c - segFirst) / step);
      } else {
        c = a;
        f = c - h * s2;
      }
      f = std::max(f, first2);
    } else {
      l = a;
      c = a - h * s2;
      f = a - 2 * h * s2;
      if (f < first2) {
        f = first2;
        c = f + s2 * (((l - f) / s2) >> 1);
      }
    }
  }
  if (l > segLast) {
    int k = i + 1;
    while (k < segments && !sameKind(k)) ++k;
    if (k >= segments) return 0;
    const MS_SEGMENT_BLOCK& n = wf->segmentBlocks[k];
    const int64_t s3 = stepOf(n), b = n.firstScan, last3 = n.lastScan;
    // The last scan in n that is a whole number of steps from n's first.
    const int64_t lastOfFunction = b + s3 * ((last3 - b) / s3);
    // The segments in between are skipped, so the window starts at n's first scan. If it would end
    // past n, it is cut to lastOfFunction and re-centred halfway.
    if (k > i + 1) {
      f = b;
      c = b + h * s3;
      l = b + 2 * h * s3;
      if (l > last3) {
        l = lastOfFunction;
        c = f + s3 * (((l - f) / s3) >> 1);
      }
    } else if (c < b) {
      l = std::min(b + s3 * std::max<int64_t>(0, h - ((segLast - c) / step + 1)), lastOfFunction);
    } else {
      c = b;
      l = std::min(b + h * s3, lastOfFunction);
    }
  }
  // A negative or disordered window yields 0 and leaves the outputs untouched.
  if (f < 0 || l < f || c < f || c > l) return 0;
  *newFirst = static_cast<uint32_t>(f);
  *newLast = static_cast<uint32_t>(l);
  *newCentre = static_cast<uint32_t>(c);
  return 1;
}

// Steps the active spectrum one centre step forward (direction nonzero) or back, using its
// marker's slot, scans and range flag. Nothing happens without a present marker or with a marker
// that has no centre scan.
void CCtlOPlot::IncrementDecrementActiveSpectrum(short direction) {
  SVW_OVERLAY* o = m_pOverlay;
  auto* drm = static_cast<CDataReviewManager*>(m_pDataReview);
  if (!o || !drm) return;
  const short control = drm->GetActiveSptControlIndex(), spectrum = drm->GetActiveSptPlotIndex();
  STRUCT_SPT_MARKER marker{};
  if (!drm->GetMarker(control, spectrum, &marker) || !marker.present) return;
  const short slot = marker.chroPlotIndex;
  if (!OverlaySlotIndex(slot) || !o->slots[slot].workFile) return;
  OVERLAY_SLOT& s = o->slots[slot];
  if (marker.centreScan < 0) return;
  ScopedWorkFile alternate;
  STRUCT_WORK_FILE* wf = s.workFile;
  if (!HoldsScans(wf)) {
    alternate.wf = MakeSpecialSNWorkFileOrTell(slot);
    wf = alternate.wf;
    if (!wf) return;
  }
  const STRUCT_SCAN_FUN_INFO* info = nullptr;
  if (!alternate.wf && !SlotScanFunInfo(s, &info)) {
    ShowTimedMessage(m_hWnd, kFunctionsUnread, 2000);
    return;
  }
  uint32_t first = 0, last = 0, centre = 0;
  // The marker's plotFlag goes in as rangeFlag, so a range spectrum keeps its width while it
  // moves.
  if (!GetNextSpectrumScanRange(wf, &s.chanList, s.scanFunArray, info, s.scanFunInfoCount, marker.firstScan,
                                marker.lastScan, static_cast<uint32_t>(marker.centreScan), direction ? 1 : 0,
                                m_pointsToAverage, static_cast<short>(marker.plotFlag), &first, &last,
                                &centre))
    return;
  STRUCT_SPT_PLUS* spt =
      info ? (m_twoTimeBC ? TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCsEx(wf, &s.chanList, s.scanFunArray, first,
                                                                          last, m_bcTime1, m_bcTime2)
                          : TOL_MakeBCAndAvgPlusSptFromScanRangeEx(wf, &s.chanList, s.scanFunArray, first, last))
           : (m_twoTimeBC
                  ? TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCs(wf, &s.chanList, first, last, m_bcTime1, m_bcTime2)
                  : TOL_MakeBCAndAvgPlusSptFromScanRange(wf, &s.chanList, first, last));
  if (!spt || !spt->tolSpt) {
    if (spt) PlusSpt_Free(spt);
    // Only a read failure gets a message here; any other failure is silent and no density check is
    // made.
    TellUnreadScans();
    return;
  }
  // The display name is not replaced when stepping. Focus returns to the plot only after a
  // successful handover.
  if (HandOverSpectrum(spt, slot, control, spectrum, first, last, static_cast<int32_t>(centre),
                       static_cast<int32_t>(centre), static_cast<short>(marker.plotFlag), false))
    SetFocus();
}

// Reports the place last filled by HandOverSpectrum, and only while the manager still holds a
// spectrum there. The pointer handed out is the manager's own.
LRESULT CCtlOPlot::OnGetNewSpectrumInformation(WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<STRUCT_NEW_SPT_INFO*>(lParam);
  const auto* drm = static_cast<const CDataReviewManager*>(m_pDataReview);
  if (!info || !m_newSptSet || !drm) return 0;
  STRUCT_SPT_PLUS* spt = drm->GetSpectrum(m_newSptControl, m_newSptSpectrum);
  if (!spt) return 0;
  info->slot = m_newSptSlot;
  info->control = m_newSptControl;
  info->spectrum = m_newSptSpectrum;
  info->spt = spt;
  return 1;
}

// Copies the state recorded at the last right-click; returns 0 only for a null record.
LRESULT CCtlOPlot::OnGetRightClickSpectrumInfo(WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<STRUCT_RIGHT_CLICK_SPT_INFO*>(lParam);
  if (!info) return 0;
  info->time = m_rightClickTime;
  info->slot = m_rightClickSlot;
  info->control = m_menuSptControl;
  info->spectrum = m_menuSptSpectrum;
  return 1;
}

// Eight commands: the first four choose place 0 and the next four place 1, each with controls 0 to
// 3. For example, A0 + 5 gives place 1 and control 1. The right-click time and slot become the
// pending double-click spectrum.
void CCtlOPlot::OnSelectSpectrum(UINT id) {
  if (id < OPLOT_CMD_SPECTRUM_A0 || id > OPLOT_CMD_SPECTRUM_A0 + 7) return;
  const bool a = id < OPLOT_CMD_SPECTRUM_A0 + 4;
  m_menuSptSpectrum = a ? 0 : 1;
  m_menuSptControl = static_cast<int16_t>(id - (a ? OPLOT_CMD_SPECTRUM_A0 : OPLOT_CMD_SPECTRUM_A0 + 4));
  m_dblClickSpectrumPending = 1;
  m_dblClickTime = m_rightClickTime;
  m_dblClickSlot = m_rightClickSlot;
  m_dblClickControl = m_menuSptControl;
  m_dblClickPlot = m_menuSptSpectrum;
  short selection = 0;
  GetSingleClickStatus(nullptr, &selection, nullptr, nullptr, nullptr);
  PostNotification(selection ? 28 : 7, OPLOT_ROUTE_DEFAULT);
}

LRESULT CCtlOPlot::OnMultipleSpectraControls(WPARAM wParam, LPARAM) {
  // wParam is stored as is.
  m_multipleSptControls = static_cast<int16_t>(wParam);
  return 0;
}

// Acts only when m_toolbarLayout is 4, and checks every place of every spectrum window.
LRESULT CCtlOPlot::OnDeleteOrphanSpectra(WPARAM, LPARAM) {
  auto* drm = static_cast<CDataReviewManager*>(m_pDataReview);
  if (!drm || m_toolbarLayout != 4) return 0;
  // A spectrum whose marker is gone no longer belongs to any plot.
  for (short c = 0; c < OPLOT_SPT_WINDOWS; ++c)
    for (short s = 0; s < OPLOT_SPT_PLACES; ++s) {
      STRUCT_SPT_MARKER marker{};
      // GetMarker returning false means the spectrum has no marker, so it is deleted.
      if (drm->HaveSpectrum(c, s) && !drm->GetMarker(c, s, &marker)) drm->DeleteSpectrum(c, s);
    }
  return 0;
}
