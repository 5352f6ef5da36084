// The background spectra picked on one plot: the data file's background correction and
// a drawing record per range, kept in ascending order of centre scan.
#include "plotengine/ref_spts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/mass_lists.h"
#include "common/ms_data_handles.h"
#include "jessul32/automatic_background.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "ulbrec32/ulbrec32_messages.h"
#include "win/win_user.h"

namespace {

constexpr uint32_t kMessageMs = 2000;

// Shows the text over the active window for kMessageMs; when a window comes back it is painted at
// once through UpdateWindow, so the message appears before the caller carries on.
void TimedMessage(const char* text) {
  HWND shown = ShowTimedMessage(GetActiveWindow(), text, kMessageMs);
  if (shown) UpdateWindow(shown);
}

// A work file has MS data when it carries centroid or profile data; a null file has none. This
// tells a failed open apart from a file with nothing to open.
bool HasMSData(const STRUCT_WORK_FILE* wf) { return wf && (wf->centroid || wf->profile); }

// A segment whose function count is zero counts as one scan per cycle, so steps and range widths
// built from it never become zero.
int ScansPerCycle(const MS_SEGMENT_BLOCK& seg) { return seg.functionCount ? seg.functionCount : 1; }

// The first segment whose scans enclose scan, or -1.
int SegmentOfScan(const STRUCT_WORK_FILE* wf, uint32_t scan) {
  // Segments are tried in index order, so where two overlap the lower index wins; a null segment
  // is skipped.
  for (int i = 0; i < WorkFileSegmentCount(wf); ++i) {
    const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, i);
    if (seg && scan >= seg->firstScan && scan <= seg->lastScan) return i;
  }
  return -1;
}

// What reading one scan's plot value came to.
enum class PointRead { Read, None, Failed };

// The plot value of one scan read with the plot's lists: none when the
// lists match nothing in it, failed when it could not be read.
PointRead ReadPoint(HMSDATA h, uint32_t scan, const STRUCT_CHAN_LIST* chans, const STRUCT_MASS_LIST* masses,
                    double* time, double* value) {
  // A trace of exactly one scan (first equals last), read with the plot's own channel and mass
  // lists.
  MS_TRACE_REQUEST request{};
  request.kind = MS_TRACE_BY_SCANS;
  request.scans.first = scan;
  request.scans.last = scan;
  void* block = nullptr;
  const uint32_t n = ReadMSTrace(h, &request, chans, masses, &block);
  // MS_TRACE_FAILED marks a read error; any other result with no point or no block means the lists
  // matched nothing in the scan.
  PointRead got = n == MS_TRACE_FAILED ? PointRead::Failed : PointRead::None;
  if (n != MS_TRACE_FAILED && n >= 1 && block) {
    const auto* b = static_cast<const STRUCT_NE_POINT_BLOCK*>(block);
    *time = NePointAt(b, 0)->time;
    *value = NePointValue(b, 0);
    got = PointRead::Read;
  }
  // The block is freed on every path, including the ones where nothing was read.
  FreeMSTrace(block);
  return got;
}

// A drawing record sized for n pairs, or null when the allocator fails; the caller fills it and
// frees it with FreeBlock.
STRUCT_BC_DRAW_INFO* NewRecord(int n) {
  return static_cast<STRUCT_BC_DRAW_INFO*>(AllocBlock(static_cast<uint32_t>(BCDrawInfoBytes(n))));
}

}  // namespace

// Every pointer starts null and every count zero, so the destructor's ClearFile has nothing to
// free on a set that never saw a file.
CRefSpts::CRefSpts()
    : m_nCount(0),
      m_nCapacity(0),
      m_ppDraw(nullptr),
      m_pFileBC(nullptr),
      m_pWorkFile(nullptr),
      m_nPlotType(0),
      m_MassList{},
      m_ChanList{},
      m_pScanFuns(nullptr),
      m_pSegPlots(nullptr),
      m_bTwoTimes(0),
      m_dTime1(0),
      m_dTime2(0),
      m_bReadFailed(0) {}

// Frees the drawing records and the correction; the work file is borrowed and is only detached.
CRefSpts::~CRefSpts() { ClearFile(); }

void CRefSpts::NewFile(STRUCT_WORK_FILE* workFile, int16_t type, const STRUCT_MASS_LIST* massList,
                       const STRUCT_CHAN_LIST* chanList, STRUCT_SCAN_FUN_ARRAY* scanFuns, STRUCT_SEG_PLOTS* segPlots,
                       SVW_OVERLAY* overlay, int16_t slot, const STRUCT_CHRO_PLOT_DATA* plotData, int16_t twoTimes,
                       double time1, double time2) {
  // Clearing first drops the previous file's spectra and correction and resets the read-failure
  // mark.
  ClearFile();
  m_pWorkFile = workFile;
  m_nPlotType = type;
  if (chanList) m_ChanList = *chanList;
  else KELT_InitMergedChanList(&m_ChanList);
  m_pScanFuns = scanFuns;
  m_pSegPlots = segPlots;
  STRUCT_MASS_LIST given{};
  if (massList) given = *massList;
  // The plot type is merged into the given mass list to make m_MassList; a null list starts from
  // an empty one.
  KELT_ParseDataTypeIntoMassList(type, &given, &m_MassList);
  m_bTwoTimes = twoTimes;
  m_dTime1 = time1;
  m_dTime2 = time2;
  LoadSpts(overlay, slot, plotData);
}

void CRefSpts::SetPlotType(int16_t type, const STRUCT_MASS_LIST* massList, const STRUCT_CHAN_LIST* chanList,
                           STRUCT_SCAN_FUN_ARRAY* scanFuns, STRUCT_SEG_PLOTS* segPlots, SVW_OVERLAY* overlay,
                           int16_t slot, const STRUCT_CHRO_PLOT_DATA* plotData, int16_t twoTimes, double time1,
                           double time2) {
  // Without an attached file there is nothing to reload.
  if (!m_pWorkFile) return;
  STRUCT_MASS_LIST masses{};
  if (massList) masses = *massList;
  STRUCT_CHAN_LIST chans;
  if (chanList) chans = *chanList;
  else KELT_InitMergedChanList(&chans);
  bool same = type == m_nPlotType;
  // The scan-function and segment-plot arrays are compared only when both sides exist; a nonzero
  // compare result counts as equal here.
  if (same && scanFuns && m_pScanFuns) same = SCAN_FUN_Compare(scanFuns, m_pScanFuns) != 0;
  if (same && segPlots && m_pSegPlots) same = PLOT_SEG_Compare(segPlots, m_pSegPlots) != 0;
  same = same && KELT_IsSameChanList(&chans, &m_ChanList) && KELT_IsSameMassList(&masses, &m_MassList);
  same = same && twoTimes == m_bTwoTimes && time1 == m_dTime1 && time2 == m_dTime2;
  // An unchanged definition keeps the current spectra without rereading any data.
  if (same) return;
  m_nPlotType = type;
  m_MassList = masses;
  m_ChanList = chans;
  m_pScanFuns = scanFuns;
  m_pSegPlots = segPlots;
  m_bTwoTimes = twoTimes;
  m_dTime1 = time1;
  m_dTime2 = time2;
  // Any change rebuilds through LoadSpts, which leaves the set as it was when the file has no MS
  // data or the slot has no trace.
  LoadSpts(overlay, slot, plotData);
}

// Frees each record, then the pointer array, then the correction. The failure mark is reset only
// here, so once set it makes every AddSpt fail until the next clear.
void CRefSpts::ClearRefSpts() {
  if (m_ppDraw) {
    for (int i = 0; i < m_nCount; ++i) {
      if (m_ppDraw[i]) FreeBlock(m_ppDraw[i]);
    }
    FreeBlock(m_ppDraw);
  }
  m_ppDraw = nullptr;
  m_nCount = 0;
  m_nCapacity = 0;
  FreeBackCorr(m_pFileBC);
  m_pFileBC = nullptr;
  m_bReadFailed = 0;
}

void CRefSpts::ClearFile() {
  ClearRefSpts();
  m_pWorkFile = nullptr;
}

int16_t CRefSpts::AddSpt(double time, int16_t scanCount, SVW_OVERLAY* overlay, int16_t slot,
                         const STRUCT_CHRO_PLOT_DATA* plotData) {
  if (!m_pWorkFile || scanCount < 1) return -1;
  // A set with no correction yet gets a new one on its first pick.
  if (!m_pFileBC) {
    m_pFileBC = NewFileBC(m_pWorkFile);
    if (!m_pFileBC) return -1;
  }
  const int n = scanCount;
  uint32_t s = 0, end = 0;
  double centre = 0;
  int segment = -1;
  int perCycle = 1;
  bool found = false;
  {
    // The MS data stay open only within this block, before the record's plot values are read.
    kelt::msdata::Access ms(m_pWorkFile);
    // MS data that could not be opened is a failed read, not a time without a scan.
    if (!ms) {
      if (HasMSData(m_pWorkFile)) m_bReadFailed = 1;
      return -1;
    }
    // A nearest scan over merged channels is there in any MS data: a look-up
    // that gives none could not be read (a scan may lie at 0.0 min, so the
    // header read's own failure value tells).
    const auto look = [&](const MS_SCAN_REQUEST& request, uint32_t* scan, double* at) {
      STRUCT_CHAN_LIST merged{};
      merged.kind = CHAN_LIST_MERGED;
      MS_SCAN_HEADER header{};
      const double t = ReadMSScanHeader(ms.get(), &request, &merged, &header, nullptr);
      if (t == MS_SCAN_TIME_FAILED) {
        m_bReadFailed = 1;
        return false;
      }
      *scan = header.scanNumber;
      *at = t;
      return true;
    };
    double t0 = 0;
    // The nearest scan to the clicked time is looked up first; for more than one scan the start is
    // moved back by half the range so the range is centred on it.
    if (look(kelt::msdata::ScanAtTime(time), &s, &t0)) {
      if (n != 1) {
        const int k = SegmentOfScan(m_pWorkFile, s);
        if (k >= 0) {
          const MS_SEGMENT_BLOCK& seg = *WorkFileSegment(m_pWorkFile, k);
          // Worked example: n = 5 and 3 scans per cycle give back = 15 >> 1 = 7, so a nearest scan
          // of 100 starts the range at 93, unless the segment's first scan is higher.
          const int64_t back = (int64_t{n} * ScansPerCycle(seg)) >> 1;
          const uint32_t b =
              static_cast<uint32_t>(std::max<int64_t>(int64_t{s} - back, int64_t{seg.firstScan}));
          uint32_t bs;
          double bt;
          // The moved start is looked up again by number, so s and t0 are a real scan and its own
          // time.
          if (!look(kelt::msdata::ScanNumbered(b), &bs, &bt)) return -1;
          s = bs;
          t0 = bt;
        }
      }
      segment = SegmentOfScan(m_pWorkFile, s);
      if (segment >= 0) {
        const MS_SEGMENT_BLOCK& seg = *WorkFileSegment(m_pWorkFile, segment);
        perCycle = ScansPerCycle(seg);
        // end is one past the range's last scan, capped at one past the segment's last scan: s =
        // 93, n = 5 and 3 per cycle give 108.
        end = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{s} + uint64_t(n) * uint64_t(perCycle), uint64_t{seg.lastScan} + 1));
        // A single scan of a one-function segment is centred on its own time.
        if (perCycle == 1 && n == 1) {
          centre = t0;
          found = true;
        } else if (end < seg.lastScan) {
          uint32_t es;
          double t1;
          if (look(kelt::msdata::ScanNumbered(end - 1), &es, &t1)) {
            centre = t0 + (t1 - t0) / 2;
            found = true;
          }
        } else {
          centre = t0 + (seg.endTime - t0) / 2;
          found = true;
        }
      }
    }
  }
  // The earlier failure mark counts too, so a set with a failed read takes no new spectrum.
  if (!found || end <= s || m_bReadFailed) return -1;
  STRUCT_BC_DRAW_INFO* r = NewRecord(n);
  if (!r) return -1;
  r->segment = static_cast<int16_t>(segment);
  r->scansPerCycle = static_cast<uint16_t>(perCycle);
  r->scanCount = static_cast<uint16_t>(n);
  r->firstScan = s;
  r->time = centre;
  // Midway scan of the range: s = 93 and end = 108 give 93 + 15 / 2 = 100.
  r->centreScan = s + (end - s) / 2;
  r->meanValue = 0;
  // Its plot values first: a spectrum whose scans could not be read is
  // not added, and the correction stays as it was.
  if (!PlotValuesOf(r, overlay, slot, plotData)) {
    FreeBlock(r);
    return -1;
  }
  // Whether the range replaces a range the correction holds already.
  bool hadRange = false;
  // Whether a record already starts at s decides below whether a failed add may delete the range
  // again.
  for (int i = 0; i < m_nCount; ++i) hadRange = hadRange || m_ppDraw[i]->firstScan == s;
  // AddBCRange may return a moved block; m_pFileBC is replaced only when it succeeds, so on
  // failure the old block stays valid.
  STRUCT_FILE_BC* grown = AddBCRange(m_pFileBC, s, centre, end, centre + 0.2);
  if (!grown) {
    FreeBlock(r);
    return -1;
  }
  m_pFileBC = grown;
  const uint32_t scans = end - s;
  // Both counts are 16-bit in the correction: the spectrum's n and the range width, capped at
  // 0xFFFF.
  SetBackCorrRangeCounts(m_pFileBC, s, static_cast<uint16_t>(n),
                         static_cast<uint16_t>(std::min<uint32_t>(scans, 0xFFFF)));
  // A spectrum of the same centre but another first scan gives way to the
  // new one, in the correction as on the plot.
  uint32_t replacedFirst = s;
  // A record with the same centre scan will be replaced by AddToDrawBCArray; its first scan is
  // kept to delete that range afterwards.
  for (int i = 0; i < m_nCount; ++i) {
    if (m_ppDraw[i]->centreScan == r->centreScan) replacedFirst = m_ppDraw[i]->firstScan;
  }
  // The record is handed over here and is freed by AddToDrawBCArray when it cannot be kept, so r
  // is not touched after this call.
  const int16_t index = AddToDrawBCArray(r, overlay, slot);
  if (index == -1) {
    // The drawing array could not take it: the correction stays as it was.
    if (!hadRange) DeleteBCRange(m_pFileBC, s);
    return -1;
  }
  if (replacedFirst != s) DeleteBCRange(m_pFileBC, replacedFirst);
  return index;
}

// The overlay and slot are not used; only the record's centre scan places it.
int16_t CRefSpts::AddToDrawBCArray(STRUCT_BC_DRAW_INFO* record, SVW_OVERLAY*, int16_t) {
  if (!record) return -1;
  // The pointer array is allocated on first use with REF_SPTS_GROW slots.
  if (!m_ppDraw) {
    m_ppDraw = static_cast<STRUCT_BC_DRAW_INFO**>(AllocBlock(REF_SPTS_GROW * sizeof(void*)));
    if (!m_ppDraw) {
      FreeBlock(record);
      return -1;
    }
    m_nCapacity = REF_SPTS_GROW;
  }
  // Index of the first record whose centre scan is not below the new one's.
  int at = 0;
  while (at < m_nCount && m_ppDraw[at]->centreScan < record->centreScan) ++at;
  // An equal centre scan replaces the old record in place; the count does not change.
  if (at < m_nCount && m_ppDraw[at]->centreScan == record->centreScan) {
    FreeBlock(m_ppDraw[at]);
    m_ppDraw[at] = record;
    return static_cast<int16_t>(at);
  }
  if (m_nCount >= m_nCapacity) {
    // Capacity grows in steps of 200 and stops at REF_SPTS_MAX, so it reaches 32000 at most and
    // still fits the 16-bit count.
    if (m_nCapacity + REF_SPTS_GROW > REF_SPTS_MAX) {
      FreeBlock(record);
      return -1;
    }
    auto* grown = static_cast<STRUCT_BC_DRAW_INFO**>(
        ReallocBlock(m_ppDraw, static_cast<uint32_t>((m_nCapacity + REF_SPTS_GROW) * sizeof(void*))));
    if (!grown) {
      FreeBlock(record);
      return -1;
    }
    m_ppDraw = grown;
    m_nCapacity = static_cast<int16_t>(m_nCapacity + REF_SPTS_GROW);
  }
  // Moves the tail up one slot to open index at; with at equal to the count, nothing moves.
  std::memmove(m_ppDraw + at + 1, m_ppDraw + at, static_cast<size_t>(m_nCount - at) * sizeof(void*));
  m_ppDraw[at] = record;
  ++m_nCount;
  return static_cast<int16_t>(at);
}

bool CRefSpts::FromTrace(STRUCT_BC_DRAW_INFO* r, const SVW_OVERLAY* overlay, int16_t slot,
                         const STRUCT_CHRO_PLOT_DATA* plotData) const {
  // The values come from the trace already drawn in the slot, when it holds the record's scans.
  if (!overlay || !OverlaySlotIndex(slot)) return false;
  const STRUCT_NE_DATA_POINTS* dp = overlay->slots[slot].trace;
  if (!dp) return false;
  const STRUCT_NE_POINT_BLOCK* block = dp->points;
  uint32_t count = dp->pointCount;
  // The filtered points are used when filterKind is 1 or 2 and they exist.
  if (plotData && (plotData->filterKind == 1 || plotData->filterKind == 2) && dp->filtered) {
    block = dp->filtered;
    count = dp->filteredCount;
  }
  if (!block || count == 0) return false;
  const int segments = WorkFileSegmentCount(m_pWorkFile);
  int k = 0;
  const double firstTime = NePointAt(block, 0)->time;
  // Finds the first segment that does not end before the trace's first point.
  while (k < segments && WorkFileSegment(m_pWorkFile, k) &&
         WorkFileSegment(m_pWorkFile, k)->endTime < firstTime)
    ++k;
  if (k >= segments || !WorkFileSegment(m_pWorkFile, k)) return false;
  // With the channel list ignored, each trace point is one scan; otherwise each point is one cycle
  // of its segment.
  const bool everyScan = m_ChanList.kind == CHAN_LIST_IGNORED;
  const int n = r->scanCount;
  // running is the scan number of point i: it starts at the block's first scan and restarts at
  // each new segment's first scan.
  uint64_t running = block->firstScan;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = NePointAt(block, i)->time;
    // A point past the segment's end moves on one segment; running the segments out means the
    // trace cannot give the values.
    if (WorkFileSegment(m_pWorkFile, k)->endTime < t) {
      if (++k >= segments || !WorkFileSegment(m_pWorkFile, k)) return false;
      running = WorkFileSegment(m_pWorkFile, k)->firstScan;
    }
    // The first point at or past the record's first scan starts its n points.
    if (running >= r->firstScan) {
      // The trace must hold all n scans; else the MS data give them.
      if (uint64_t{i} + uint64_t(n) > count) return false;
      double sumT = 0, sumV = 0;
      for (int j = 0; j < n; ++j) {
        const double pt = NePointAt(block, i + uint32_t(j))->time;
        const double pv = NePointValue(block, i + uint32_t(j));
        SetBCDrawInfoPair(r, j, pt, pv);
        sumT += pt;
        sumV += pv;
      }
      // The record's time and value become the means of its pairs; for one scan they are the pair
      // itself.
      if (n > 1) {
        sumT /= n;
        sumV /= n;
      }
      r->meanValue = sumV;
      r->time = sumT;
      return true;
    }
    running += everyScan ? 1u : uint64_t(ScansPerCycle(*WorkFileSegment(m_pWorkFile, k)));
  }
  return false;
}

bool CRefSpts::FromMSData(STRUCT_BC_DRAW_INFO* r, int step) {
  const int n = r->scanCount;
  // A mass window that is not positive (or is NaN) is set to 0.5, and the change stays in
  // m_MassList for later reads.
  if (!(m_MassList.window > 0)) m_MassList.window = 0.5;
  PointRead got = PointRead::Failed;
  double sumT = 0, sumV = 0;
  {
    kelt::msdata::Access ms(m_pWorkFile);
    if (ms) got = PointRead::Read;
    for (int j = 0; got == PointRead::Read && j < n; ++j) {
      // Scan j lies j steps past the first: first scan 93 with step 3 gives 93, 96, 99.
      const uint64_t scan = uint64_t{r->firstScan} + uint64_t(j) * uint64_t(step);
      double t = 0, v = 0;
      // A scan number beyond 32 bits counts as matching nothing, not as a failed read.
      got = scan <= 0xFFFFFFFFu ? ReadPoint(ms.get(), static_cast<uint32_t>(scan), &m_ChanList, &m_MassList, &t, &v)
                                : PointRead::None;
      if (got != PointRead::Read) break;
      SetBCDrawInfoPair(r, j, t, v);
      sumT += t;
      sumV += v;
    }
  }
  if (got == PointRead::Read) {
    if (n > 1) {
      sumT /= n;
      sumV /= n;
    }
    r->meanValue = sumV;
    r->time = sumT;
    return true;
  }
  // A scan the lists match nothing in: the spectrum keeps its own time (a
  // mean over the scans read so far would put it anywhere) and draws flat.
  for (int j = 0; j < n; ++j) {
    SetBCDrawInfoPair(r, j, r->time, 0.0);
  }
  r->meanValue = 0;
  // A scan that could not be read is no flat spectrum: the set says so.
  return got != PointRead::Failed;
}

bool CRefSpts::PlotValuesOf(STRUCT_BC_DRAW_INFO* r, SVW_OVERLAY* overlay, int16_t slot,
                            const STRUCT_CHRO_PLOT_DATA* plotData) {
  // A null record or one of no scans needs no values and counts as done.
  if (!r || r->scanCount < 1) return true;
  // Scans are read one apart when the channel list is ignored, else one cycle apart.
  const int step = m_ChanList.kind == CHAN_LIST_IGNORED ? 1 : std::max<int>(r->scansPerCycle, 1);
  // The drawn trace is tried first; the MS data are read only when it cannot give the scans.
  if (FromTrace(r, overlay, slot, plotData) || FromMSData(r, step)) return true;
  m_bReadFailed = 1;
  return false;
}

void CRefSpts::CalculatePlotValues(int16_t index, SVW_OVERLAY* overlay, int16_t slot,
                                   const STRUCT_CHRO_PLOT_DATA* plotData) {
  // Needs a file, a correction and an index inside the count; a failed read only marks the set.
  if (!m_pWorkFile || !m_pFileBC || index < 0 || index >= m_nCount || !m_ppDraw) return;
  PlotValuesOf(m_ppDraw[index], overlay, slot, plotData);
}

void CRefSpts::DeleteSpt(int16_t index) {
  if (!m_pWorkFile || !m_pFileBC || !m_ppDraw || index < 0 || index >= m_nCount) return;
  // The range is found in the correction by its first scan, then the record is freed and the gap
  // closed.
  DeleteBCRange(m_pFileBC, m_ppDraw[index]->firstScan);
  FreeBlock(m_ppDraw[index]);
  std::memmove(m_ppDraw + index, m_ppDraw + index + 1, static_cast<size_t>(m_nCount - index - 1) * sizeof(void*));
  m_ppDraw[m_nCount - 1] = nullptr;
  --m_nCount;
}

int32_t CRefSpts::LoadSpts(SVW_OVERLAY* overlay, int16_t slot, const STRUCT_CHRO_PLOT_DATA* plotData) {
  return DoNewBackCorr(0, overlay, slot, plotData);
}

int32_t CRefSpts::DoAutoBackCorr(SVW_OVERLAY* overlay, int16_t slot, const STRUCT_CHRO_PLOT_DATA* plotData) {
  return DoNewBackCorr(1, overlay, slot, plotData);
}

int32_t CRefSpts::DoNewBackCorr(int16_t automatic, SVW_OVERLAY* overlay, int16_t slot,
                                const STRUCT_CHRO_PLOT_DATA* plotData) {
  // Returns 0 and changes nothing when there are no MS data or the slot holds no trace.
  if (!HasMSData(m_pWorkFile) || !overlay || !OverlaySlotIndex(slot) || !overlay->slots[slot].trace) return 0;
  ClearRefSpts();
  // Two times, when set, take precedence over an automatic correction.
  if (m_bTwoTimes || automatic) {
    int32_t unread = 0;
    m_pFileBC = m_bTwoTimes ? KELT_MakeFileBCFromTwoTimesEx(m_pWorkFile, m_dTime1, m_dTime2, &unread)
                            : CreateBackCorrEx(m_pWorkFile, nullptr, &unread);
    // A correction whose data could not be read is none made.
    if (unread) {
      m_bReadFailed = 1;
      return 0;
    }
  } else {
    int32_t unread = 0;
    m_pFileBC = BuildBackCorrFromRefSptsEx(m_pWorkFile, &unread);
    // A stored correction that could not be read is no correction.
    if (unread) {
      m_bReadFailed = 1;
      return 0;
    }
  }

  // The record is read against its block's size: a stored correction may
  // be damaged, and each group must belong to a segment of the file.
  struct Range {
    int segment;
    STRUCT_FILE_BC_ENTRY entry;
  };
  std::vector<Range> ranges;
  if (m_pFileBC) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_pFileBC);
    const size_t size = GetBlockSize(m_pFileBC);
    uint16_t groups = 0;
    // groupCount is read only when the block holds the whole head; otherwise no group is parsed.
    if (size >= sizeof(STRUCT_FILE_BC)) std::memcpy(&groups, bytes + offsetof(STRUCT_FILE_BC, groupCount), 2);
    size_t at = sizeof(STRUCT_FILE_BC);
    const int segments = WorkFileSegmentCount(m_pWorkFile);
    // Groups beyond the file's segment count are ignored, and no more than REF_SPTS_MAX ranges are
    // taken in all.
    for (int g = 0; g < groups && g < segments && ranges.size() < REF_SPTS_MAX; ++g) {
      STRUCT_FILE_BC_GROUP head;
      if (at + sizeof head > size) break;
      std::memcpy(&head, bytes + at, sizeof head);
      at += sizeof head;
      for (int e = 0; e < head.entryCount && ranges.size() < REF_SPTS_MAX; ++e, at += sizeof(STRUCT_FILE_BC_ENTRY)) {
        if (at + sizeof(STRUCT_FILE_BC_ENTRY) > size) break;
        Range r;
        r.segment = g;
        std::memcpy(&r.entry, bytes + at, sizeof r.entry);
        ranges.push_back(r);
      }
    }
  }
  // With no ranges only the automatic run says so; the correction block, if any, stays in place.
  if (ranges.empty()) {
    if (automatic) TimedMessage("No background correction spectra calculated.");
    return 0;
  }
  const bool everyScan = m_ChanList.kind == CHAN_LIST_IGNORED;
  for (const Range& range : ranges) {
    const MS_SEGMENT_BLOCK* seg = WorkFileSegment(m_pWorkFile, range.segment);
    const STRUCT_FILE_BC_ENTRY& e = range.entry;
    // A range outside its segment's scans is not drawn.
    if (!seg || e.firstScan < seg->firstScan || e.firstScan > seg->lastScan) continue;
    // end is at least one past the first scan and at most one past the segment's last: first scan
    // 200 with a stored end of 150 gives 201.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(
        std::max<uint64_t>(e.endScan, uint64_t{e.firstScan} + 1), std::min<uint64_t>(seg->lastScan, 0xFFFFFFFEu) + 1));
    int n = everyScan ? e.scanCountIgnored : e.scanCountListed;
    // No more scans than the range holds.
    n = std::clamp<int>(n, 1, static_cast<int>(std::min<uint32_t>(end - e.firstScan, INT16_MAX)));
    STRUCT_BC_DRAW_INFO* r = NewRecord(n);
    if (!r) continue;
    r->segment = static_cast<int16_t>(range.segment);
    r->scansPerCycle = static_cast<uint16_t>(ScansPerCycle(*seg));
    r->scanCount = static_cast<uint16_t>(n);
    r->firstScan = e.firstScan;
    r->time = e.time;
    // Midway scan of the range: first 93 and end 108 give 93 + (14 >> 1) = 100.
    r->centreScan = e.firstScan + ((end - 1 - e.firstScan) >> 1);
    r->meanValue = 0;
    // Two stored ranges with the same centre scan keep only the later one on the plot.
    AddToDrawBCArray(r, overlay, slot);
  }
  // Values are read only after every record is in place, since adding reorders the indices.
  for (int16_t i = 0; i < m_nCount; ++i) CalculatePlotValues(i, overlay, slot, plotData);
  return 1;
}

void CRefSpts::SaveSpts() {
  if (!m_pWorkFile || !m_pFileBC) return;
  // A failed write is only shown as a message; the set keeps its correction.
  if (!SaveBackCorr(m_pWorkFile, m_pFileBC)) TimedMessage("Failed to write background spectra to file. ");
}

STRUCT_FILE_BC* CRefSpts::CopyBaseCorr() const {
  if (!m_pFileBC) return nullptr;
  const uint32_t size = GetBlockSize(m_pFileBC);
  // A byte copy of the whole block, as large as the allocator reports it.
  auto* copy = static_cast<STRUCT_FILE_BC*>(AllocBlock(size));
  if (copy) std::memcpy(copy, m_pFileBC, size);
  return copy;
}
