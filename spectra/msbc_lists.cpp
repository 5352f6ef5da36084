// Spectrum lists of scan ranges across segments, their averaged scan
// header, and the background spectrum of a scan from one or two windows.
#include "spectra/msbc_lists.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "spectra/exchange_pairs.h"

namespace {

// Upper bound on scans in one list; GetAveragedSpectrum hands the list's count back as an int16_t,
// so 32767 keeps that cast in range.
constexpr uint32_t kMostScans = 32767;  // the averaged count is 16-bit

// Index of the first segment whose inclusive scan range holds scan, skipping null segments; -1
// when none holds it.
int SegmentOf(const STRUCT_WORK_FILE* wf, uint32_t scan) {
  for (int s = 0; s < WorkFileSegmentCount(wf); ++s) {
    const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
    if (seg && scan >= seg->firstScan && scan <= seg->lastScan) return s;
  }
  return -1;
}

// Distance between scans read in a segment: 1 in every-scan mode, else the segment's function
// count. A count of 0 is raised to 1 so OnGrid never divides by zero and the walks always advance.
uint32_t StepOf(const MS_SEGMENT_BLOCK* seg, bool everyScan) {
  return everyScan ? 1u : std::max<uint32_t>(seg->functionCount, 1);
}

// Rounds scan down onto the segment's grid, which starts at firstScan. Expects scan >= firstScan,
// or the unsigned difference wraps. Example: firstScan 100, step 3, scan 107 gives 100 + 7/3*3 =
// 106.
uint32_t OnGrid(const MS_SEGMENT_BLOCK* seg, uint32_t scan, uint32_t step) {
  return seg->firstScan + (scan - seg->firstScan) / step * step;
}

// Reads the 8-byte value at the fixed offset with memcpy, so the packed block's alignment does not
// matter.
double Continuity(const MS_SEGMENT_BLOCK* seg) {
  double v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(seg) + MSBC_CONTINUITY_OFFSET, 8);
  return v;
}

// A scan-function array or channel list must be given; "every scan" is an
// ignored-channel list without an array.
bool EveryScan(const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_CHAN_LIST* chan) {
  // Any array takes precedence: with funs given the walk steps by function count even if chan is
  // an ignored list.
  return !funs && chan && chan->kind == CHAN_LIST_IGNORED;
}

// The channel list to read a segment with: from the array, or the caller's.
bool ChannelsFor(const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_CHAN_LIST* chan, int segment,
                 const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount, STRUCT_CHAN_LIST& out,
                 const STRUCT_CHAN_LIST*& use) {
  // With an array, the segment's list is built into out and use points at it, so the caller's out
  // must outlive every read through use. The info count is clamped because the call takes an
  // int16_t. False when the array yields no list for the segment.
  if (funs) {
    std::memset(&out, 0, sizeof out);
    if (!SCAN_FUN_GetChanListForSegment(funs, static_cast<int16_t>(segment), info,
                                        static_cast<int16_t>(std::min<uint16_t>(infoCount, INT16_MAX)), &out))
      return false;
    use = &out;
    return true;
  }
  use = chan;
  return true;
}

// Asks for the scan by number, taking the nearest scan; the read counts as failed only when it
// returns MS_SCAN_TIME_FAILED.
bool ReadScan(HMSDATA h, uint32_t scan, const STRUCT_CHAN_LIST* channels, MS_SCAN_HEADER* header, void* buffer) {
  MS_SCAN_REQUEST r{};
  r.kind = MS_SCAN_BY_NUMBER;
  r.mode = MS_PICK_NEAREST;
  r.scan = scan;
  return ReadMSScanHeader(h, &r, channels, header, buffer) != MS_SCAN_TIME_FAILED;
}

// Whether a read through the channel list adds the cycle's scans (merged,
// or more than one function listed) rather than reading one scan.
bool AddsCycle(const STRUCT_CHAN_LIST* channels) {
  // A null or ignored list reads one scan. A listed list reads one scan only when it has a single
  // entry with low == high; two entries, or one spanning 2..4, add the cycle.
  if (!channels || channels->kind == CHAN_LIST_IGNORED) return false;
  const uint16_t count = channels->count;
  return !(channels->kind == CHAN_LIST_LISTED && count == 1 && channels->entries[0].low == channels->entries[0].high);
}

// The header of a read as an average judges its peaks: an added cycle
// carries its first scan's header, but its peaks are any of the segment's
// functions' (function word 255, none).
MS_SCAN_HEADER Judged(const MS_SCAN_HEADER& header, const STRUCT_CHAN_LIST* channels) {
  // Works on a copy, so the header stored in a list or buffer keeps its own function.
  MS_SCAN_HEADER h = header;
  if (AddsCycle(channels)) h.function = 255;
  return h;
}

// AverageSpectra over reads, each judged as read with the channel list
// its segment (1-based number) gives.
template <class ChannelsOf>
void* AverageReads(void* const* buffers, MS_SCAN_HEADER* const* headers, uint32_t n, const STRUCT_WORK_FILE* wf,
                   const MS_SEGMENT_BLOCK* seg, ChannelsOf channelsOf) {
  // Judged copies live in their own vector, which is not resized after the loop, so the pointers
  // into it stay valid for AverageSpectra and the callers' headers stay untouched.
  std::vector<MS_SCAN_HEADER> judged(n);
  std::vector<const MS_SCAN_HEADER*> pointers(n);
  for (uint32_t k = 0; k < n; ++k) {
    judged[k] = Judged(*headers[k], channelsOf(headers[k]->segment));
    pointers[k] = &judged[k];
  }
  // The averaged block is the caller's to free; GetAveragedSpectrum releases it with FreeBlock.
  return AverageSpectra(buffers, n, &wf->msInfo, seg, pointers.data(), wf);
}

// A 4-byte entry count followed by fixed-size entries; for n = 10 that is 4 + 10 *
// MS_EXCHANGE_ENTRY_SIZE bytes.
size_t ExchangeBytes(uint32_t n) { return 4 + size_t(n) * MS_EXCHANGE_ENTRY_SIZE; }

// The background windows of the region that holds a scan; false for a
// damaged definition.
bool RegionWindows(const STRUCT_FILE_BC* bc, uint32_t scan, std::vector<STRUCT_FILE_BC_ENTRY>& windows) {
  windows.clear();
  // The definition is walked as raw bytes within its block size: header, then per group a group
  // head followed by entryCount entries.
  const uint32_t size = GetBlockSize(bc);
  if (size < sizeof(STRUCT_FILE_BC)) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(bc);
  uint16_t groups;
  std::memcpy(&groups, bytes + offsetof(STRUCT_FILE_BC, groupCount), 2);
  size_t at = sizeof(STRUCT_FILE_BC);
  for (uint16_t g = 0; g < groups; ++g) {
    // Every group head and entry run is checked against the block size before it is copied, so a
    // count that runs past the block reports damage instead of reading beyond it.
    if (at + sizeof(STRUCT_FILE_BC_GROUP) > size) return false;
    STRUCT_FILE_BC_GROUP head;
    std::memcpy(&head, bytes + at, sizeof head);
    at += sizeof head;
    const size_t entries = size_t{head.entryCount} * sizeof(STRUCT_FILE_BC_ENTRY);
    if (at + entries > size) return false;
    // A group covers the half-open range firstScan..endScan-1.
    if (scan >= head.firstScan && scan < head.endScan) {
      // resize may throw on a huge count; the caller catches that and gives no spectrum.
      windows.resize(head.entryCount);
      if (entries) std::memcpy(windows.data(), bytes + at, entries);
      return true;
    }
    at += entries;
  }
  // No group holds the scan: not damage, but windows stays empty, which the caller reads as no
  // background.
  return true;
}

// m scans of a window from its first scan, step apart, as one spectrum:
// the scan itself, or their average. time: the scan's, or the mean of the
// first and last. A new exchange buffer, or 0.
void* WindowSpectrum(HMSDATA h, const STRUCT_WORK_FILE* wf, const MS_SEGMENT_BLOCK* seg,
                     const STRUCT_CHAN_LIST* channels, uint32_t first, uint32_t m, uint32_t step, double* time) {
  const uint32_t size = GetMSScanBufferSize(h);
  auto** buffers = static_cast<void**>(AllocBlock(m * sizeof(void*)));
  auto** headers = static_cast<MS_SCAN_HEADER**>(AllocBlock(m * sizeof(MS_SCAN_HEADER*)));
  void* result = nullptr;
  bool ok = buffers && headers;
  for (uint32_t k = 0; ok && k < m; ++k) {
    // The scan number is formed in 64 bits so a window reaching past UINT32_MAX fails the read
    // instead of wrapping to a low scan.
    const uint64_t scan = uint64_t{first} + uint64_t{k} * step;
    buffers[k] = AllocBlock(size);
    headers[k] = static_cast<MS_SCAN_HEADER*>(AllocBlock(sizeof(MS_SCAN_HEADER)));
    ok = buffers[k] && headers[k] && scan <= UINT32_MAX &&
         ReadScan(h, static_cast<uint32_t>(scan), channels, headers[k], buffers[k]);
  }
  if (ok && m == 1) {
    *time = headers[0]->time;
    result = buffers[0];
    buffers[0] = nullptr;
  } else if (ok) {
    *time = (headers[0]->time + headers[m - 1]->time) / 2;
    // Every read of a window uses the same channel list, so the segment number is ignored.
    result = AverageReads(buffers, headers, m, wf, seg, [&](uint16_t) { return channels; });
  }
  // When an array could not be allocated, a count of 0 is passed for it.
  FreeSpectrumBufferArray(buffers, buffers ? m : 0);
  FreeScanHeaderArray(headers, headers ? m : 0);
  return result;
}

}  // namespace

KELT_API STRUCT_MSBC_SPT_LIST* NEW_MSBC_MakeListOfSpectra(HMSDATA h, const STRUCT_WORK_FILE* wf,
                                                          const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount,
                                                          const STRUCT_SCAN_FUN_ARRAY* funs,
                                                          const STRUCT_CHAN_LIST* chan, uint32_t first,
                                                          uint32_t last) {
  // Three passes: count the scans the walk will visit, allocate every buffer and header up front,
  // then read. The count fixes the list's size, and the read walk stops after exactly that many
  // scans.
  if (!h || !wf || last < first) return nullptr;
  const bool every = EveryScan(funs, chan);
  int s0 = SegmentOf(wf, first);
  if (s0 < 0) return nullptr;
  // How many scans the walk reads.
  uint64_t n = 0;
  {
    const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s0);
    const uint32_t step = StepOf(seg, every);
    const uint32_t b = std::min(uint32_t{seg->lastScan}, last);
    // Scans first, first+step, … up to b. Example: first 10, b 20, step 4 gives (20+4-10)/4 = 3,
    // namely 10, 14, 18.
    n += (uint64_t{b} + step - first) / step;
    for (int s = s0 + 1; s < WorkFileSegmentCount(wf); ++s) {
      seg = WorkFileSegment(wf, s);
      // Segments are taken in their stored order; the first one starting after last ends the
      // count.
      if (seg->firstScan > last) break;
      const uint32_t st = StepOf(seg, every);
      const uint32_t e = std::min(uint32_t{seg->lastScan}, last);
      // Each later segment is counted from its own firstScan with its own step; the e >= firstScan
      // test keeps the unsigned arithmetic from counting a segment that lies wholly after last.
      if (e >= seg->firstScan) n += (uint64_t{e} + st - seg->firstScan) / st;
    }
  }
  // An empty range, or one larger than the 16-bit count allows, gives no list.
  if (n == 0 || n > kMostScans) return nullptr;
  auto* list = static_cast<STRUCT_MSBC_SPT_LIST*>(AllocBlock(sizeof(STRUCT_MSBC_SPT_LIST)));
  if (!list) return nullptr;
  list->buffers = static_cast<void**>(AllocBlock(static_cast<uint32_t>(n * sizeof(void*))));
  list->headers = static_cast<MS_SCAN_HEADER**>(AllocBlock(static_cast<uint32_t>(n * sizeof(MS_SCAN_HEADER*))));
  list->count = static_cast<uint32_t>(n);
  bool ok = list->buffers && list->headers;
  const uint32_t size = GetMSScanBufferSize(h);
  for (uint32_t k = 0; ok && k < n; ++k) {
    list->buffers[k] = AllocBlock(size);
    list->headers[k] = static_cast<MS_SCAN_HEADER*>(AllocBlock(sizeof(MS_SCAN_HEADER)));
    ok = list->buffers[k] && list->headers[k];
  }
  STRUCT_CHAN_LIST own;
  const STRUCT_CHAN_LIST* channels = nullptr;
  int s = s0;
  // The channel list follows the segment being read and is fetched again each time the walk enters
  // a new segment.
  ok = ok && ChannelsFor(funs, chan, s, info, infoCount, own, channels);
  uint32_t scan = first;
  for (uint32_t k = 0; ok && k < n; ++k) {
    if (!ReadScan(h, scan, channels, list->headers[k], list->buffers[k])) {
      ok = false;
      break;
    }
    if (k == 0) {
      // The recorded scan numbers are the requested ones; the times come from the headers the
      // reads returned.
      list->firstScan = scan;
      list->firstTime = list->headers[k]->time;
    }
    list->lastScan = scan;
    list->lastTime = list->headers[k]->time;
    const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
    const uint64_t next = uint64_t{scan} + StepOf(seg, every);
    // Past the segment's last scan the walk jumps to the next segment's firstScan rather than
    // continuing on the old grid. It jumps only while reads remain, so the final read never needs
    // a further segment.
    if (next <= seg->lastScan) {
      scan = static_cast<uint32_t>(next);
    } else if (k + 1 < n) {
      if (++s >= WorkFileSegmentCount(wf)) ok = false;  // ran out of segments
      else {
        scan = WorkFileSegment(wf, s)->firstScan;
        ok = ChannelsFor(funs, chan, s, info, infoCount, own, channels);
      }
    }
  }
  if (!ok) {
    // A partly built list is released through the same routine, which frees by count.
    NEW_MSBC_FreeListOfSpectra(list);
    return nullptr;
  }
  return list;
}

KELT_API void NEW_MSBC_FreeListOfSpectra(STRUCT_MSBC_SPT_LIST* list) {
  if (!list) return;
  FreeSpectrumBufferArray(list->buffers, list->count);
  FreeScanHeaderArray(list->headers, list->count);
  FreeBlock(list);
}

KELT_API void NEW_MSBC_MakeAveragedMSScan(const MS_INFO_BLOCK* msHeader, const STRUCT_MSBC_SPT_LIST* list,
                                          const void* averaged, MS_SCAN_HEADER* out) {
  // out starts as a copy of the first header; a list of one scan keeps it whole.
  if (!list || !out || list->count == 0 || !list->headers) return;
  const uint32_t n = list->count;
  std::memcpy(out, list->headers[0], sizeof *out);
  if (n == 1) return;
  const MS_SCAN_HEADER* const* h = list->headers;
  size_t rep = n / 2;
  double time;
  // Odd counts take the middle scan's time. Even counts take the mean of the two middle times, and
  // the lower middle scan supplies the scan number and text only when its time is strictly closer
  // to that mean.
  if (n % 2 == 1) {
    time = h[n / 2]->time;
  } else {
    const double a = h[n / 2 - 1]->time, b = h[n / 2]->time;
    time = (a + b) / 2;
    if (std::fabs(a - time) < std::fabs(b - time)) rep = n / 2 - 1;
  }
  out->time = time;
  out->scanNumber = h[rep]->scanNumber;
  std::memcpy(out->text, h[rep]->text, sizeof out->text);
  out->reserved28 = 0;
  out->ionMass = 0;  // an average has no one selected ion
  // Each extra column becomes the plain mean over all n headers; there are no columns without an
  // information block.
  const int channels = msHeader ? std::min<int>(msHeader->extraColumnCount, MS_MAX_EXTRA_COLUMNS) : 0;
  for (int c = 0; c < channels; ++c) {
    double sum = 0;
    for (uint32_t k = 0; k < n; ++k) sum += h[k]->extra[c];
    out->extra[c] = sum / n;
  }
  if (!averaged) return;
  // The peak fields are taken from the averaged exchange entries: mass at byte 1, intensity at
  // byte 9 of each entry.
  const uint32_t m = kelt::exchange::Count(averaged);
  const auto* e = static_cast<const uint8_t*>(averaged) + 4;
  uint64_t total = 0;
  uint32_t best = 0;
  double bestMass = 0, low = 0, high = 0;
  for (uint32_t i = 0; i < m; ++i, e += MS_EXCHANGE_ENTRY_SIZE) {
    double mass;
    uint32_t v;
    std::memcpy(&mass, e + 1, 8);
    std::memcpy(&v, e + 9, 4);
    total += v;
    // The first entry of the largest intensity is the base peak, since ties do not replace it. The
    // lowest and highest masses are the first and last entries' masses as they lie in the buffer.
    if (i == 0 || v > best) best = v, bestMass = mass;
    if (i == 0) low = mass;
    high = mass;
  }
  out->totalIon = total;
  out->basePeakMass = bestMass;
  out->basePeakIntensity = best;
  out->lowestMass = low;
  out->highestMass = high;
  out->pointCount = m;
}

KELT_API int32_t NEW_MSBC_GetAveragedSpectrum(HMSDATA h, const STRUCT_WORK_FILE* wf,
                                              const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_CHAN_LIST* chan,
                                              const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount, uint32_t first,
                                              uint32_t last, MS_SCAN_HEADER* header, void* buffer,
                                              double* firstTime, double* lastTime, uint32_t* firstScan,
                                              uint32_t* lastScan, int16_t* count, int16_t* segment) {
  // Both ends are snapped onto their segment's grid before the list is made, and the snapped
  // values are what firstScan and lastScan report.
  if (!h || !wf || !header || !buffer || (!funs && !chan) || last < first) return 0;
  const bool every = EveryScan(funs, chan);
  const int s0 = SegmentOf(wf, first);
  if (s0 < 0) return 0;
  const MS_SEGMENT_BLOCK* seg0 = WorkFileSegment(wf, s0);
  const uint32_t step0 = StepOf(seg0, every);
  first = OnGrid(seg0, first, step0);
  const int segCount = WorkFileSegmentCount(wf);
  // A range running past its first segment is cut. If that is the file's last segment, last
  // becomes its last grid scan. Otherwise the range extends only through following segments that
  // start by last and whose continuity value matches the first segment's within tolerance.
  if (last > seg0->lastScan) {
    if (s0 == segCount - 1) {
      last = OnGrid(seg0, seg0->lastScan, step0);
    } else {
      int s = s0;
      while (s + 1 < segCount && WorkFileSegment(wf, s + 1)->firstScan <= last &&
             std::fabs(Continuity(WorkFileSegment(wf, s + 1)) - Continuity(seg0)) <= MSBC_CONTINUITY_TOLERANCE)
        ++s;
      const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
      const uint32_t step = StepOf(seg, every);
      // Within the segment reached, last is snapped there, or clamped to that segment's last grid
      // scan when it lies beyond it.
      last = last <= seg->lastScan ? OnGrid(seg, last, step) : OnGrid(seg, seg->lastScan, step);
    }
  } else {
    last = OnGrid(seg0, last, step0);
  }
  STRUCT_MSBC_SPT_LIST* list = NEW_MSBC_MakeListOfSpectra(h, wf, info, infoCount, funs, chan, first, last);
  if (!list) return 0;
  if (firstTime) *firstTime = list->firstTime;
  if (lastTime) *lastTime = list->lastTime;
  if (firstScan) *firstScan = first;
  if (lastScan) *lastScan = last;
  if (count) *count = static_cast<int16_t>(list->count);
  // segment reports the 0-based index of the first scan's segment.
  if (segment) *segment = static_cast<int16_t>(s0);
  void* averaged = nullptr;
  const void* result;
  // One scan needs no averaging: its own header and buffer are passed on.
  if (list->count == 1) {
    std::memcpy(header, list->headers[0], sizeof *header);
    result = list->buffers[0];
  } else {
    // The channel list of each scan's segment, as the list was read.
    STRUCT_CHAN_LIST own;
    const STRUCT_CHAN_LIST* channels = nullptr;
    // Caches the segment whose list is held in own, so a list is fetched again only when the
    // segment number changes. Number 0, or a segment the array gives no list for, falls back to
    // the caller's chan.
    int channelsOf = -1;
    averaged = AverageReads(list->buffers, list->headers, list->count, wf, seg0, [&](uint16_t number) {
      const int s = int(number) - 1;
      if (s != channelsOf && (s < 0 || !ChannelsFor(funs, chan, s, info, infoCount, own, channels))) channels = chan;
      channelsOf = s;
      return channels;
    });
    if (!averaged) {
      NEW_MSBC_FreeListOfSpectra(list);
      return 0;
    }
    NEW_MSBC_MakeAveragedMSScan(&wf->msInfo, list, averaged, header);
    result = averaged;
  }
  // The caller's buffer takes the spectrum only when its block size holds the 4-byte count plus
  // every entry; otherwise nothing is copied and 0 comes back.
  const uint32_t room = GetBlockSize(buffer);
  const size_t bytes = ExchangeBytes(kelt::exchange::Count(result));
  const bool fits = bytes <= room;
  if (fits) std::memcpy(buffer, result, bytes);
  FreeBlock(averaged);
  NEW_MSBC_FreeListOfSpectra(list);
  return fits ? 1 : 0;
}

KELT_API void* NEW_MSBC_GetBaseCorrSpectrumForScan(HMSDATA h, const STRUCT_WORK_FILE* wf,
                                                   const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_CHAN_LIST* chan,
                                                   const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount,
                                                   uint32_t scan, const STRUCT_FILE_BC* bc) {
  // Same as the Ex form without reporting unread windows.
  return NEW_MSBC_GetBaseCorrSpectrumForScanEx(h, wf, funs, chan, info, infoCount, scan, bc, nullptr);
}

KELT_API void* NEW_MSBC_GetBaseCorrSpectrumForScanEx(HMSDATA h, const STRUCT_WORK_FILE* wf,
                                                     const STRUCT_SCAN_FUN_ARRAY* funs, const STRUCT_CHAN_LIST* chan,
                                                     const STRUCT_SCAN_FUN_INFO* info, uint16_t infoCount,
                                                     uint32_t scan, const STRUCT_FILE_BC* bc, int32_t* unread) {
  // Set before any early return, so every return before the windows are read leaves 0.
  if (unread) *unread = 0;
  if (!h || !wf || !bc || (!funs && !chan)) return nullptr;
  const bool every = EveryScan(funs, chan);
  const int s = SegmentOf(wf, scan);
  if (s < 0) return nullptr;
  const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, s);
  const uint32_t step = StepOf(seg, every);
  // The scan is snapped onto its segment's grid, and the region is looked up by that snapped scan.
  scan = OnGrid(seg, scan, step);
  std::vector<STRUCT_FILE_BC_ENTRY> windows;
  try {
    if (!RegionWindows(bc, scan, windows) || windows.empty()) return nullptr;
  } catch (...) {
    return nullptr;
  }
  size_t k = 0;
  // Picks the pair of neighbouring windows around the scan, or the last two. Example with windows
  // starting at 100, 200, 300: scan 250 gives k = 1 (200 and 300), scan 150 gives k = 0, and scan
  // 350 stops at k = 1.
  if (windows.size() >= 2) {
    while (k + 2 < windows.size() && windows[k + 1].firstScan <= scan) ++k;
  }
  const size_t used = windows.size() >= 2 ? 2 : 1;
  STRUCT_CHAN_LIST own;
  const STRUCT_CHAN_LIST* channels = nullptr;
  if (!ChannelsFor(funs, chan, s, info, infoCount, own, channels)) return nullptr;
  void* spectra[2] = {nullptr, nullptr};
  double times[2] = {0, 0};
  // From here the scan has a background: one not made lost its reads.
  const auto unmade = [&]() -> void* {
    if (unread) *unread = 1;
    return nullptr;
  };
  for (size_t w = 0; w < used; ++w) {
    const STRUCT_FILE_BC_ENTRY& e = windows[k + w];
    // The scan count of a window depends on the mode, with at least one scan read.
    const uint32_t m = std::max<uint32_t>(every ? e.scanCountIgnored : e.scanCountListed, 1);
    spectra[w] = WindowSpectrum(h, wf, seg, channels, e.firstScan, m, step, &times[w]);
    if (!spectra[w]) {
      FreeSpectrumBuffer(spectra[0]);
      return unmade();
    }
  }
  // A single window is used as the background directly, with no interpolation.
  if (used == 1) return spectra[0];
  void* result = nullptr;
  MS_SCAN_HEADER header;
  void* own_buffer = AllocBlock(GetMSScanBufferSize(h));
  // The scan is read only for its time and its judged header; interpolation runs between the two
  // window times at that time.
  if (own_buffer && ReadScan(h, scan, channels, &header, own_buffer)) {
    const MS_SCAN_HEADER judged = Judged(header, channels);
    result = InterpolateBackgroundSpectrum(spectra[0], spectra[1], times[0], header.time, times[1], &wf->msInfo, seg,
                                           &judged);
  }
  FreeBlock(own_buffer);
  FreeSpectrumBuffer(spectra[0]);
  FreeSpectrumBuffer(spectra[1]);
  // A failed read or interpolation still counts as a background that could not be made, so unread
  // becomes 1.
  return result ? result : unmade();
}
