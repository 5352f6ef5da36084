// Background spectra: averages of scan ranges, the background assigned to a
// scan, subtraction and interpolation, and the stored correction.
#include "jessul32/background_subtraction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "jessul32/running_average.h"
#include "quorna/mass_closeness.h"
#include "quorna/ms_keep.h"
#include "quorna/peaks.h"

namespace jessul {
bool IsWellFormed(const STRUCT_FILE_BC* bc);
}

using quorna::Peak;

namespace {

struct BlockDeleter {
  void operator()(void* p) const { FreeBlock(p); }
};
using Block = std::unique_ptr<void, BlockDeleter>;

constexpr uint32_t kMaxPeaks = 4 * MS_MAX_SCAN_POINTS;

bool IsProfile(const void* infoBlock) { return quorna::IsProfileInfo(infoBlock); }

// The function a spectrum record's header names (the record begins with
// the spectrum's scan header), or the segment's first without one.
int FunctionOfRecord(const void* record) {
  if (!record) return 0;
  uint8_t function;
  std::memcpy(&function, static_cast<const uint8_t*>(record) + offsetof(MS_SCAN_HEADER, function), 1);
  return function;
}

bool Read(const void* buffer, std::vector<Peak>& out) {
  return buffer && quorna::ReadExchange(buffer, kMaxPeaks, out);
}

void* NewBuffer(const std::vector<Peak>& peaks) {
  void* out = AllocBlock(static_cast<uint32_t>(quorna::ExchangeBytes(std::max<size_t>(peaks.size(), 1))));
  if (out) quorna::WriteExchange(out, peaks);
  return out;
}

// Walks two ascending peak lists, pairing each peak with its nearest
// counterpart within the tolerance (the nearest pairs first; a peak pairs
// once); visit(a or null, b or null) for each mass. Taking the first peak in
// reach would pair a background ion with the sample's neighbour below it and
// leave the sample's own ion at that mass untouched.
template <typename Visit>
void Merge(const std::vector<Peak>& a, const std::vector<Peak>& b, double tol, Visit visit) {
  struct Near {
    double distance;
    size_t i, j;
  };
  std::vector<Near> near;
  for (size_t i = 0, from = 0; i < a.size(); ++i) {
    while (from < b.size() && b[from].mass < a[i].mass - tol) ++from;
    for (size_t j = from; j < b.size() && b[j].mass <= a[i].mass + tol; ++j)
      near.push_back({std::fabs(a[i].mass - b[j].mass), i, j});
  }
  std::stable_sort(near.begin(), near.end(), [](const Near& x, const Near& y) { return x.distance < y.distance; });
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> partnerOfA(a.size(), kNone), partnerOfB(b.size(), kNone);
  for (const Near& n : near)
    if (partnerOfA[n.i] == kNone && partnerOfB[n.j] == kNone) partnerOfA[n.i] = n.j, partnerOfB[n.j] = n.i;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j < b.size() && partnerOfB[j] != kNone) {
      ++j;  // met with its partner
    } else if (i < a.size() && (j >= b.size() || a[i].mass <= b[j].mass)) {
      visit(&a[i], partnerOfA[i] != kNone ? &b[partnerOfA[i]] : nullptr);
      ++i;
    } else {
      visit(nullptr, &b[j++]);
    }
  }
}

// The headers of a range that its average takes its facts from: the first
// and last scan's, and the one or two in the middle.
struct RangeHeaders {
  MS_SCAN_HEADER first{}, last{}, middle[2]{};
  uint32_t count = 0;
  void Take(uint32_t k, uint32_t n, const MS_SCAN_HEADER& h) {
    if (k == 0) first = h;
    last = h;
    if (n % 2 == 1 && k == n / 2) middle[0] = h;
    if (n % 2 == 0 && k + 1 == n / 2) middle[0] = h;
    if (n % 2 == 0 && k == n / 2) middle[1] = h;
    count = n;
  }
  // The average's time: the middle scan's, or the mean of the two middle
  // ones; the representative header is the middle one, or the earlier of
  // the two when strictly nearer to the mean.
  MS_SCAN_HEADER Middle(double* time) const {
    if (count % 2 == 1) {
      *time = middle[0].time;
      return middle[0];
    }
    const double a = middle[0].time, b = middle[1].time;
    *time = (a + b) / 2;
    return std::fabs(a - *time) < std::fabs(b - *time) ? middle[0] : middle[1];
  }
};

// The segment block holding a scan, where the open data set holds it (a
// copy of each block looked at cost more than an average of a few scans).
const MS_SEGMENT_BLOCK* SegmentOf(HMSDATA h, const MS_INFO_BLOCK& info, uint32_t scan) {
  for (int s = 1; s <= info.segmentCount; ++s) {
    const MS_SEGMENT_BLOCK* block = MSSegmentBlockInPlace(h, s);
    if (!block) return nullptr;
    if (scan >= block->firstScan && scan <= block->lastScan) return block;
  }
  return nullptr;
}

// Average of count scans from first, step apart, as a new buffer (with its
// time: the scan's, or the mean of the first and last scan times). The
// scans are read one at a time into one buffer and added to a running
// average, so a long range costs no more than its average spectrum.
void* AverageRange(HMSDATA h, const STRUCT_CHAN_LIST* channels, const MS_INFO_BLOCK& info,
                   const MS_SEGMENT_BLOCK& segment, uint32_t first, uint32_t count, uint32_t step,
                   RangeHeaders* headersOut, double* time) {
  if (count == 0) return nullptr;
  Block b(AllocBlock(GetMSScanBufferSize(h)));
  if (!b) return nullptr;
  // Each scan's peaks are judged by the decimals of the function it was
  // read as.
  jessul::RunningAverage average(quorna::ScanCloseness(&info, &segment, 0), IsProfile(&info), kMaxPeaks);
  RangeHeaders headers;
  std::vector<Peak> peaks;
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t scan = uint64_t{first} + uint64_t{k} * step;
    if (scan > UINT32_MAX) return nullptr;
    MS_SCAN_REQUEST r{};
    r.kind = MS_SCAN_BY_NUMBER;
    r.mode = MS_PICK_NEAREST;
    r.scan = static_cast<uint32_t>(scan);
    MS_SCAN_HEADER header;
    if (ReadMSScanHeader(h, &r, channels, &header, b.get()) == MS_SCAN_TIME_FAILED) return nullptr;
    headers.Take(k, count, header);
    if (count == 1) break;
    const double closeness =
        quorna::ScanCloseness(&info, &segment, quorna::ReadFunction(channels, header.function));
    if (!Read(b.get(), peaks) || !average.Add(peaks, closeness)) return nullptr;
  }
  if (headersOut) *headersOut = headers;
  if (count == 1) {
    *time = headers.first.time;
    return b.release();
  }
  *time = (headers.first.time + headers.last.time) / 2;
  const std::vector<Peak> mean = average.Mean();
  if (mean.size() > kMaxPeaks) return nullptr;
  return NewBuffer(mean);
}

// The path a workFile argument names (its first field), at most 259 characters.
void PathOf(const void* workFile, char (&path)[260]) {
  const char* p = static_cast<const char*>(workFile);
  size_t n = 0;
  while (n < sizeof path - 1 && p[n]) ++n;
  std::memcpy(path, p, n);
  path[n] = 0;
}

const STRUCT_FILE_BC_GROUP* GroupAt(const uint8_t* bytes, size_t at) {
  return reinterpret_cast<const STRUCT_FILE_BC_GROUP*>(bytes + at);
}

}  // namespace

JESSUL_API void FreeSpectrumBuffer(void* buffer) { FreeBlock(buffer); }

JESSUL_API int32_t AverageScans(HMSDATA h, const STRUCT_CHAN_LIST* channels, MS_SCAN_HEADER* header, void* buffer,
                                uint32_t first, uint32_t last, uint16_t step, double* firstTime, double* lastTime,
                                const void*) {
  if (!h || !header || !buffer || last < first) return 0;
  try {
    const uint32_t s = step ? step : 1;
    const uint32_t count = (last - first) / s + 1;
    if (count > 100000) return 0;
    MS_INFO_BLOCK info;
    if (ReadMSInfoFromHandle(h, &info) != 0) return 0;
    const MS_SEGMENT_BLOCK* found = SegmentOf(h, info, first);
    if (!found) return 0;
    const MS_SEGMENT_BLOCK& segment = *found;
    RangeHeaders headers;
    double ignored;
    Block avg(AverageRange(h, channels, info, segment, first, count, s, &headers, &ignored));
    if (!avg) return 0;
    std::vector<Peak> peaks;
    if (!Read(avg.get(), peaks)) return 0;
    if (quorna::ExchangeBytes(peaks.size()) > GetBlockSize(buffer)) return 0;
    double time;
    MS_SCAN_HEADER out = headers.Middle(&time);
    out.time = time;
    if (count > 1) quorna::SummariseInto(peaks, out);
    std::memcpy(buffer, avg.get(), quorna::ExchangeBytes(peaks.size()));
    *header = out;
    if (firstTime) *firstTime = headers.first.time;
    if (lastTime) *lastTime = headers.last.time;
    return 1;
  } catch (...) {
    return 0;
  }
}

JESSUL_API void* MakeBackgroundSpectrum(HMSDATA h, const STRUCT_CHAN_LIST* channels, uint32_t scan,
                                        const STRUCT_FILE_BC* correction, const void* workFile) {
  return MakeBackgroundSpectrumEx(h, channels, scan, correction, workFile, nullptr);
}

JESSUL_API void* MakeBackgroundSpectrumEx(HMSDATA h, const STRUCT_CHAN_LIST* channels, uint32_t scan,
                                          const STRUCT_FILE_BC* correction, const void*, int32_t* unread) {
  if (unread) *unread = 0;
  if (!h || !jessul::IsWellFormed(correction)) return nullptr;
  // Past the scan's segment and its ranges, no spectrum is one not read.
  bool asked = false;
  void* made = nullptr;
  try {
    made = [&]() -> void* {
    MS_INFO_BLOCK info;
    asked = true;
    if (ReadMSInfoFromHandle(h, &info) != 0) return nullptr;
    asked = false;
    const MS_SEGMENT_BLOCK* found = SegmentOf(h, info, scan);
    if (!found) return nullptr;
    const MS_SEGMENT_BLOCK& segment = *found;
    const bool everyScan = !channels || channels->kind == CHAN_LIST_IGNORED;
    const uint32_t step = everyScan ? 1 : std::max<uint32_t>(segment.functionCount, 1);
    scan = segment.firstScan + (scan - segment.firstScan) / step * step;
    // The group whose scans hold the scan, and its ranges.
    const auto* bytes = reinterpret_cast<const uint8_t*>(correction);
    size_t at = sizeof(STRUCT_FILE_BC);
    std::vector<STRUCT_FILE_BC_ENTRY> windows;
    for (uint16_t g = 0; g < correction->groupCount; ++g) {
      STRUCT_FILE_BC_GROUP head;
      std::memcpy(&head, GroupAt(bytes, at), sizeof head);
      at += sizeof head;
      if (scan >= head.firstScan && scan < head.endScan) {
        windows.resize(head.entryCount);
        if (!windows.empty()) std::memcpy(windows.data(), bytes + at, windows.size() * sizeof(STRUCT_FILE_BC_ENTRY));
        break;
      }
      at += size_t{head.entryCount} * sizeof(STRUCT_FILE_BC_ENTRY);
    }
    if (windows.empty()) return nullptr;
    asked = true;
    size_t k = 0;
    if (windows.size() >= 2) {
      while (k + 2 < windows.size() && windows[k + 1].firstScan <= scan) ++k;
    }
    const size_t used = windows.size() >= 2 ? 2 : 1;
    Block spectra[2];
    double times[2] = {0, 0};
    for (size_t w = 0; w < used; ++w) {
      const STRUCT_FILE_BC_ENTRY& e = windows[k + w];
      const uint32_t m = std::max<uint32_t>(everyScan ? e.scanCountIgnored : e.scanCountListed, 1);
      spectra[w].reset(AverageRange(h, channels, info, segment, e.firstScan, m, step, nullptr, &times[w]));
      if (!spectra[w]) return nullptr;
    }
    if (used == 1) return spectra[0].release();
    MS_SCAN_HEADER header;
    MS_SCAN_REQUEST r{};
    r.kind = MS_SCAN_BY_NUMBER;
    r.mode = MS_PICK_NEAREST;
    r.scan = scan;
    // A first scan may lie at 0.0 min: the look-up's failure is a value no time takes.
    const double t = ReadMSScanHeader(h, &r, channels, &header, nullptr);
    if (t == MS_SCAN_TIME_FAILED) return nullptr;
    // The windows were read as the scan is: judged by the same function.
    header.function = static_cast<uint8_t>(quorna::ReadFunction(channels, header.function));
    return InterpolateBackgroundSpectrum(spectra[0].get(), spectra[1].get(), times[0], t, times[1], &info, &segment,
                                         &header);
    }();
  } catch (...) {
    made = nullptr;
  }
  if (!made && asked && unread) *unread = 1;
  return made;
}

JESSUL_API STRUCT_FILE_BC* BuildBackCorrFromRefSpts(const void* workFile) {
  return BuildBackCorrFromRefSptsEx(workFile, nullptr);
}

JESSUL_API STRUCT_FILE_BC* BuildBackCorrFromRefSptsEx(const void* workFile, int32_t* unread) {
  if (unread) *unread = 0;
  if (!workFile) return nullptr;
  char path[260];
  PathOf(workFile, path);
  const int32_t there = SectionThere(path, BACKCORR_SECTION);
  if (there <= 0) {
    if (there < 0 && unread) *unread = 1;
    return nullptr;
  }
  // From here the file holds a correction: no record is one not read.
  HSECTION s = OpenSectionReadOnly(path, BACKCORR_SECTION, nullptr);
  STRUCT_FILE_BC* bc = nullptr;
  if (s) {
    const uint32_t size = GetSectionSize(s);
    if (size >= sizeof(STRUCT_FILE_BC) && size < (1u << 24)) {
      bc = static_cast<STRUCT_FILE_BC*>(AllocBlock(size));
      if (bc && (ReadSection(s, bc, size) != size || !jessul::IsWellFormed(bc))) {
        FreeBlock(bc);
        bc = nullptr;
      }
    }
    CloseReadSection(s);
  }
  if (!bc && unread) *unread = 1;
  return bc;
}

JESSUL_API int32_t SaveBackCorr(const void* workFile, const STRUCT_FILE_BC* correction) {
  if (!workFile || !jessul::IsWellFormed(correction)) return 0;
  char path[260];
  PathOf(workFile, path);
  // A writing section is committed when it closes, even after a short
  // write; within a batch of its own a failed write is thrown away and the
  // stored correction stays. Inside a caller's batch the caller decides.
  // A shared file is changed under its claim.
  const bool shared = !IsPrivateSectionFile(path);
  const orvik::FileClaim claim(shared ? path : nullptr);
  if (shared && !claim.held()) return 0;
  const bool own = BeginSectionBatch(path) != FALSE;
  HSECTION s = CreateSection(path, BACKCORR_SECTION, nullptr);
  bool ok = s != nullptr;
  if (s) {
    const uint32_t size = GetBlockSize(correction);
    ok = WriteSection(s, correction, size) == size;
    ok = CloseSection(s) && ok;
  }
  if (own) {
    if (ok) ok = CommitSectionBatch(path) != FALSE;
    else AbortSectionBatch(path);
  }
  return ok ? 1 : 0;
}

JESSUL_API void* SubtractBackground(const void* spectrum, const void* background, const void* infoBlock,
                                    const void* segmentBlock, const void* record) {
  try {
    std::vector<Peak> s, b, out;
    if (!Read(spectrum, s) || !Read(background, b)) return nullptr;
    const bool profile = IsProfile(infoBlock);
    // The background is of the spectrum's own function: its decimals judge.
    const double tol = quorna::ScanCloseness(infoBlock, segmentBlock, FunctionOfRecord(record));
    Merge(s, b, tol, [&](const Peak* x, const Peak* y) {
      if (!x) return;
      Peak p = *x;
      if (y) p.intensity = p.intensity > y->intensity ? p.intensity - y->intensity : 0;
      if (p.intensity > 0 || profile) out.push_back(p);
    });
    return NewBuffer(out);
  } catch (...) {
    return nullptr;
  }
}

JESSUL_API void* InterpolateBackgroundSpectrum(const void* first, const void* second, double t1, double t, double t2,
                                               const void* infoBlock, const void* segmentBlock,
                                               const MS_SCAN_HEADER* header) {
  try {
    std::vector<Peak> a, b, out;
    if (!Read(first, a) || !Read(second, b)) return nullptr;
    const double tol = quorna::ScanCloseness(infoBlock, segmentBlock, header ? int(header->function) : 0);
    const double span = t2 - t1;
    Merge(a, b, tol, [&](const Peak* x, const Peak* y) {
      const double ia = x ? x->intensity : 0.0, ib = y ? y->intensity : 0.0;
      const double v = span != 0 ? ia + (t - t1) * (ib - ia) / span : (ia + ib) / 2;
      const double r = std::floor(v + 0.5);
      if (!(r >= 1)) return;
      Peak p;
      p.mass = x && y ? (x->mass + y->mass) / 2 : (x ? x->mass : y->mass);
      p.intensity = r >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(r);
      p.flag = static_cast<uint8_t>((x ? x->flag : 0) | (y ? y->flag : 0));
      out.push_back(p);
    });
    return NewBuffer(out);
  } catch (...) {
    return nullptr;
  }
}
