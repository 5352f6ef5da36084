// Mini run files and whole files stored as sections.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "holbrin/holbrin.h"
#include "nabrit/nabrit.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "quorna/ms_keep.h"
#include "quorna/quorna.h"
#include "quorna/time_order.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"

namespace {

const char* const kTexts[] = {
    "",
    "Extraction: a file name or time range is missing or reversed.",
    "Extraction: the data file holds no readable MS data.",
    "Extraction: the extract file could not be written.",
    "Extraction: no scans lie in the time range.",
    "Extraction: none of the scan function channels exist in the time range.",
    "Extraction: the data file's scans could not be read.",
};

int32_t Fail(int32_t code, char* text) {
  if (text) GetExtractionErrorText(code, text);
  return code;
}

// Whether scan s's time t cannot belong to the run its segments describe.
bool TimeDamaged(const std::vector<const MS_SEGMENT_BLOCK*>& segments, uint32_t s, double t) {
  const auto at = [&segments](uint32_t k) -> const MS_SEGMENT_BLOCK& { return *segments[k]; };
  return quorna::TimeDamaged(t, quorna::ScanTimeRange(at, uint32_t(segments.size()), s));
}

struct Extract {
  double from, to;
  int16_t segment = -1;          // 0-based; -1 the range
  const DH_CHAN_LIST* channels = nullptr;
};

// True when an extract of x would hold every scan of the run, each segment
// unclipped and numbered as it is: all scans read whole, their times lie
// within the range, none damaged, and every segment lies within the
// earliest and latest scan's times and the first and last scan's numbers.
bool CoversWholeRun(HMSDATA in, const MS_INFO_BLOCK& info, const std::vector<const MS_SEGMENT_BLOCK*>& segments,
                    const Extract& x) {
  if (segments.empty() || segments.size() != size_t(info.segmentCount) || info.firstScan > info.lastScan ||
      GetMSScanBufferSize(in) < 4)
    return false;
  double firstTime = 0, lastTime = 0;
  for (uint32_t s = info.firstScan;; ++s) {
    // Each scan read as the copy would read it; its points need not be
    // copied out to tell.
    MS_SCAN_RECORD record{};
    if (ReadMSScanRecordOnly(in, s, &record) != 0 || record.header.scanNumber != s) return false;
    const double t = record.header.time;
    // A damaged time is left out of an extract: no copy as it is.
    if (!(t >= x.from && t <= x.to) || TimeDamaged(segments, s, t)) return false;
    firstTime = s == info.firstScan ? t : std::min(firstTime, t);
    lastTime = s == info.firstScan ? t : std::max(lastTime, t);
    if (s == info.lastScan) break;
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    const MS_SEGMENT_BLOCK& seg = *segments[i];
    if (seg.number != i + 1 || seg.firstScan < info.firstScan || seg.lastScan > info.lastScan ||
        seg.firstScan > seg.lastScan || !(seg.startTime >= firstTime) || !(seg.endTime <= lastTime))
      return false;
  }
  return true;
}

// The source's MS data opened for an extract: its information block, its
// segments and those the extract keeps. The segments are the open data
// set's own blocks, valid until it closes: every compound's check opens
// the run again, and a copy of each block (some 60 KB) cost more than
// the check.
struct Source {
  HMSDATA in = nullptr;
  std::unique_ptr<MS_INFO_BLOCK> info = std::make_unique<MS_INFO_BLOCK>();
  std::vector<const MS_SEGMENT_BLOCK*> segments;
  std::vector<const MS_SEGMENT_BLOCK*> kept;
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() { Close(); }
  void Close() {
    if (in) CloseMSData(in);
    in = nullptr;
  }
};

// Opens the source and settles the extract's range and segments; NABRIT_OK
// or the error code.
int32_t OpenSource(const char* source, Extract* x, Source* src) {
  src->in = OpenMSData(source, "MSData", 0);
  if (!src->in || ReadMSInfoFromHandle(src->in, src->info.get()) != 0) return NABRIT_ERROR_SOURCE;
  for (int s = 1; s <= src->info->segmentCount; ++s) {
    const MS_SEGMENT_BLOCK* seg = MSSegmentBlockInPlace(src->in, s);
    if (!seg) break;
    src->segments.push_back(seg);
  }
  if (x->segment >= 0) {
    if (size_t(x->segment) >= src->segments.size()) return NABRIT_ERROR_ARGUMENT;
    x->from = src->segments[size_t(x->segment)]->startTime;
    x->to = src->segments[size_t(x->segment)]->endTime;
  }
  if (!(x->to >= x->from)) return NABRIT_ERROR_ARGUMENT;
  // Segments in range, and whether a listed channel exists in one of them.
  bool channelFound = !x->channels || x->channels->kind != 1;
  for (const MS_SEGMENT_BLOCK* seg : src->segments) {
    if (seg->endTime < x->from || seg->startTime > x->to) continue;
    src->kept.push_back(seg);
    for (int e = 0; !channelFound && e < std::min<int>(x->channels->count, 10); ++e)
      if (x->channels->entries[e].lowChannel < seg->functionCount) channelFound = true;
  }
  return channelFound ? NABRIT_OK : NABRIT_ERROR_CHANNELS;
}

// True when the extract would be the source's stored MS data unchanged.
bool WholeCopy(Source& src, const Extract& x) {
  return x.segment < 0 && src.kept.size() == src.segments.size() && CoversWholeRun(src.in, *src.info, src.kept, x);
}

int32_t Copy(const char* source, const char* target, Extract x, char* text) {
  if (text) text[0] = 0;
  if (!source || !*source || !target || !*target) return Fail(NABRIT_ERROR_ARGUMENT, text);
  Source src;
  if (const int32_t code = OpenSource(source, &x, &src); code != NABRIT_OK) return Fail(code, text);
  HMSDATA in = src.in;
  const std::unique_ptr<MS_INFO_BLOCK>& info = src.info;
  if (WholeCopy(src, x)) {
    // Every scan, segment and the header would be copied unchanged: the
    // stored MS data goes across as it is, without being rebuilt.
    const bool copied = PrepareDHFile(target) && CopyMSDataSection(in, target, "MSData") == 0;
    src.Close();
    return copied ? NABRIT_OK : Fail(NABRIT_ERROR_TARGET, text);
  }
  // The scans of the range, whole.
  std::vector<uint8_t> buffer(GetMSScanBufferSize(in));
  struct Scan {
    MS_SCAN_RECORD record;
    std::vector<uint8_t> peaks;
  };
  std::vector<Scan> scans;
  // The scans ahead of the range are passed over by the times the scan
  // index holds, without reading them: a long run holds many.
  uint32_t start = info->firstScan;
  while (start <= info->lastScan && start >= info->firstScan && GetMSScanIndexTime(in, start) < x.from) ++start;
  // The extract runs from the first scan whose time lies in the range to
  // the last, each scan wherever its time stands among those beside it: a
  // clock that jitters or steps back leaves times out of order, which stay
  // (a trace of the range passes over those outside it), and the scans
  // keep the run's numbers. Where the times ascend the range ends at its
  // first scan past it; elsewhere a later time may come back into it. Only
  // a damaged time (one that cannot belong to the run) is left out; what
  // follows it is numbered on without a gap. The run's own numbers of the
  // scans taken are kept beside them to clip the segments.
  const bool ascend = MSScanTimesAscend(in) == 1;
  uint32_t firstIn = 0, lastIn = 0;
  bool any = false;
  for (uint32_t s = start; s <= info->lastScan && s >= info->firstScan; ++s) {
    const double t = GetMSScanIndexTime(in, s);
    if (TimeDamaged(src.segments, s, t)) continue;
    if (t >= x.from && t <= x.to) {
      if (!any) firstIn = s;
      any = true;
      lastIn = s;
    } else if (ascend && t > x.to) {
      break;
    }
  }
  std::vector<uint32_t> numbers;
  for (uint32_t s = firstIn; any && s <= lastIn && s >= firstIn; ++s) {
    Scan scan{};
    // The index holds the scan: failing to read it is no gap in the data.
    if (ReadMSScan(in, s, &scan.record, buffer.data()) != 0) return Fail(NABRIT_ERROR_READ, text);
    if (TimeDamaged(src.segments, s, scan.record.header.time)) continue;
    uint32_t count;
    std::memcpy(&count, buffer.data(), 4);
    scan.peaks.assign(buffer.begin(), buffer.begin() + 4 + 13 * long(count));
    numbers.push_back(s);
    if (!scans.empty()) scan.record.header.scanNumber = scans.front().record.header.scanNumber + uint32_t(scans.size());
    scans.push_back(std::move(scan));
  }
  // The segments outlive the source's handle: copied before it closes, to
  // be clipped to the extract's scans. Every segment that holds one of
  // them, not only those whose times meet the range: a clock set back may
  // leave a scan of another between the range's first and last.
  std::vector<std::unique_ptr<MS_SEGMENT_BLOCK>> clippedSegments;
  for (const MS_SEGMENT_BLOCK* seg : src.segments)
    clippedSegments.push_back(std::make_unique<MS_SEGMENT_BLOCK>(*seg));
  src.Close();
  if (scans.empty()) return Fail(NABRIT_ERROR_NO_SCANS, text);

  if (!PrepareDHFile(target)) return Fail(NABRIT_ERROR_TARGET, text);
  HMSDATA out = OpenMSDataSection(target, "MSData", 1, uint32_t(scans.size()), info->formatWord, nullptr);
  if (!out) return Fail(NABRIT_ERROR_TARGET, text);
  bool ok = true;
  // The writer keeps the scans in memory until its close: one it refuses
  // is refused for its data (the source's), not for the target.
  bool refused = false;
  for (const Scan& s : scans) refused = refused || WriteMSScan(out, &s.record, s.peaks.data()) != 0;
  ok = !refused;
  const uint32_t first = scans.front().record.header.scanNumber;
  // The times the extract spans: its earliest and latest, which need not
  // be its first and last scan's.
  double firstTime = scans.front().record.header.time, lastTime = firstTime;
  for (const Scan& s : scans) {
    firstTime = std::min(firstTime, s.record.header.time);
    lastTime = std::max(lastTime, s.record.header.time);
  }
  uint16_t number = 0;
  for (const std::unique_ptr<MS_SEGMENT_BLOCK>& clipped : clippedSegments) {
    const uint32_t segFirst = clipped->firstScan, segLast = clipped->lastScan;
    const double segStart = clipped->startTime, segEnd = clipped->endTime;
    // The segment's scans taken, in the extract's numbers.
    const size_t from = size_t(std::lower_bound(numbers.begin(), numbers.end(), segFirst) - numbers.begin());
    const size_t to = size_t(std::upper_bound(numbers.begin(), numbers.end(), segLast) - numbers.begin());
    if (from >= to) continue;
    clipped->firstScan = first + uint32_t(from);
    clipped->lastScan = first + uint32_t(to - 1);
    clipped->number = ++number;
    clipped->startTime = std::max(segStart, firstTime);
    clipped->endTime = std::min(segEnd, lastTime);
    ok = ok && WriteMSSegment(out, clipped.get()) == 0;
  }
  ok = ok && WriteMSHeader(out, info.get()) == 0;
  if (!ok) {
    // A refused scan makes the close store nothing.
    MS_SCAN_RECORD bad{};
    bad.header.time = NAN;
    uint32_t zero = 0;
    WriteMSScan(out, &bad, &zero);
  }
  ok = CloseMSData(out) == 0 && ok;
  return ok ? NABRIT_OK : Fail(refused ? NABRIT_ERROR_SOURCE : NABRIT_ERROR_TARGET, text);
}

}  // namespace

NABRIT_API int32_t ExtractCompoundData(const char* dataFile, const char* sourceFile, const char* targetFile,
                                       double windowStart, double windowEnd, const DH_MASS_LIST*,
                                       const DH_CHAN_LIST* channels, const double* noiseWindow, int32_t,
                                       uint16_t, uint16_t, const char*, char* errorText) {
  Extract x{windowStart, windowEnd};
  if (noiseWindow && noiseWindow[1] > noiseWindow[0]) {
    x.from = std::min(x.from, noiseWindow[0]);
    x.to = std::max(x.to, noiseWindow[1]);
  }
  x.channels = channels;
  return Copy(sourceFile && *sourceFile ? sourceFile : dataFile, targetFile, x, errorText);
}

NABRIT_API BOOL CompoundDataReadsInPlace(const char* dataFile, const char* sourceFile, double windowStart,
                                         double windowEnd, const DH_CHAN_LIST* channels, const double* noiseWindow,
                                         double* from, double* to) {
  const char* source = sourceFile && *sourceFile ? sourceFile : dataFile;
  if (!source || !*source || !from || !to) return FALSE;
  Extract x{windowStart, windowEnd};
  if (noiseWindow && noiseWindow[1] > noiseWindow[0]) {
    x.from = std::min(x.from, noiseWindow[0]);
    x.to = std::max(x.to, noiseWindow[1]);
  }
  x.channels = channels;
  Source src;
  if (OpenSource(source, &x, &src) != NABRIT_OK) return FALSE;
  // Merged and listed channels read by the segments' cycles, which the
  // engine counts from the range's first scan, as in the extract.
  const bool cycles = channels && channels->kind != 2;
  if (MSRangeReadsAsExtract(src.in, x.from, x.to, cycles ? 2 : 0) != 1) return FALSE;
  *from = x.from;
  *to = x.to;
  return TRUE;
}

NABRIT_API int32_t ExtractDataRange(const char* dataFile, const char* sourceFile, const char* targetFile,
                                    double from, double to, int16_t segment, char* errorText) {
  Extract x{from, to};
  x.segment = segment < 0 ? int16_t(-1) : segment;
  return Copy(sourceFile && *sourceFile ? sourceFile : dataFile, targetFile, x, errorText);
}

NABRIT_API BOOL ExtractIsWholeCopy(const char* dataFile, const char* sourceFile, double from, double to) {
  const char* source = sourceFile && *sourceFile ? sourceFile : dataFile;
  if (!source || !*source) return FALSE;
  Extract x{from, to};
  Source src;
  if (OpenSource(source, &x, &src) != NABRIT_OK) return FALSE;
  return WholeCopy(src, x) ? TRUE : FALSE;
}

NABRIT_API BOOL GetExtractionErrorText(int32_t code, char* text) {
  if (!text) return FALSE;
  text[0] = 0;
  if (code == NABRIT_OK) return FALSE;
  if (code > 0 && code < int32_t(sizeof kTexts / sizeof kTexts[0]))
    std::snprintf(text, NABRIT_TEXT_SIZE, "%s", kTexts[code]);
  else
    std::snprintf(text, NABRIT_TEXT_SIZE, "Extraction error %d.", code);
  return TRUE;
}

NABRIT_API BOOL StoreFileAsSection(const char* file, const char* targetFile, const char* sectionName) {
  if (!file || !targetFile || !sectionName || !*sectionName) return FALSE;
  if (GetSectionFileType(targetFile, nullptr) < 0) return FALSE;
  HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  LARGE_INTEGER size{};
  std::vector<uint8_t> bytes;
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart < (1LL << 31);
  if (ok) {
    bytes.resize(size_t(size.QuadPart));
    DWORD got = 0;
    ok = bytes.empty() || (ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
  }
  CloseReadHandle(h);
  if (!ok) return FALSE;
  // A change of a shared target file is made under its claim; a private
  // one (a mini run file) is this program's alone.
  std::optional<orvik::FileChange> change;
  if (!IsPrivateSectionFile(targetFile)) change.emplace(targetFile);
  HSECTION s = !change || change->held() ? CreateSection(targetFile, sectionName, nullptr) : nullptr;
  if (!s) return FALSE;
  ok = bytes.empty() || WriteSection(s, bytes.data(), uint32_t(bytes.size())) == bytes.size();
  // The section is committed only when the handle closes whole.
  return CloseSection(s) && ok && (!change || change->Commit());
}

NABRIT_API BOOL ExtractSectionAsFile(const char* sourceFile, const char* outFile, const char* sectionName) {
  if (!sourceFile || !outFile || !*outFile || !sectionName || !*sectionName) return FALSE;
  HSECTION s = OpenSectionReadOnly(sourceFile, sectionName, nullptr);
  if (!s) return FALSE;
  std::vector<uint8_t> bytes(GetSectionSize(s));
  const bool ok = bytes.empty() || ReadSection(s, bytes.data(), uint32_t(bytes.size())) == bytes.size();
  CloseReadSection(s);
  if (!ok) return FALSE;
  // Written beside the target first, then put in its place.
  return win::files::ReplaceFileContents(outFile, bytes.data(), bytes.size()) == ERROR_SUCCESS ? TRUE : FALSE;
}
