// Profile-to-centroid conversion of an MS data file: every scan streamed
// through the centroid engine into a new file, every other section copied.
#include "spectra/profile_to_centroid.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "pomsel/pomsel.h"
#include "quorna/peaks.h"
#include "quorna/quorna.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace kelt::spectra {

namespace {

constexpr size_t kSmoothIn = 50, kSmoothOut = 54, kSearchIn = 58, kCentroidIn = 60, kSearchOut = 62,
                 kCentroidOut = 64, kScanKind = 66;

uint16_t Field(const uint8_t* p, size_t at) {
  uint16_t v;
  std::memcpy(&v, p + at, 2);
  return v;
}
void SetField(uint8_t* p, size_t at, uint16_t v) { std::memcpy(p + at, &v, 2); }

// A width in points, rounded and bounded before it becomes an integer: a
// ratio from damaged masses is no width past the bounds.
long Points(double v, long highest) { return static_cast<long>(std::clamp(v, 0.0, double(highest))); }

uint16_t Scaled(uint16_t field, double ratio, long lowest, long highest) {
  // The upper bound first: a channel narrower than one point still keeps 1.
  long v = Points(field * ratio + 0.5, highest);
  v = std::max(v, lowest);
  return static_cast<uint16_t>(std::clamp<long>(v, 0, 0xFFFF));
}

long MakeOdd(long v) { return v % 2 == 0 ? v + 1 : v; }

bool Above(uint64_t value, uint64_t max) { return int64_t(value) > int64_t(max); }

// The median spacing (m/z) of the points of a scan read into an exchange
// buffer of `bytes`; 0 without two points a positive spacing apart.
double MedianSpacing(const uint8_t* buffer, uint32_t bytes) {
  if (bytes < 4) return 0;
  const uint32_t n = std::min<uint32_t>(quorna::ExchangeCount(buffer), (bytes - 4) / MS_EXCHANGE_ENTRY_SIZE);
  std::vector<double> steps;
  steps.reserve(n);
  double before = 0;
  for (uint32_t i = 0; i < n; ++i) {
    double mass;
    std::memcpy(&mass, buffer + 4 + size_t(i) * MS_EXCHANGE_ENTRY_SIZE + 1, sizeof mass);
    const double step = mass - before;
    if (i > 0 && step > 0 && std::isfinite(step)) steps.push_back(step);
    before = mass;
  }
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return steps[steps.size() / 2];
}

}  // namespace

void AdaptCentroidWidths(uint8_t* params, double w, double resolution) {
  // Widths that are no numbers (a damaged channel width or point spacing)
  // adapt nothing: an infinite width would never halve.
  if (!std::isfinite(w) || !std::isfinite(resolution)) return;
  while (w > 50) w /= 2;
  if (resolution == 0) return;
  const double ratio = w / resolution;
  if (ratio == 1 || ratio == 0 || !std::isfinite(ratio)) return;
  const long top = Points(w, 0xFFFF);
  SetField(params, kSearchOut, Scaled(Field(params, kSearchIn), ratio, 1, top));
  SetField(params, kCentroidOut, Scaled(Field(params, kCentroidIn), ratio, 1, top));
  long smooth = MakeOdd(Points(Field(params, kSmoothIn) * ratio + 0.5, 0xFFFF));
  smooth = std::min(smooth, MakeOdd(Points(w + 1.0, 0xFFFF)));
  smooth = std::max(smooth, 1L);
  SetField(params, kSmoothOut, static_cast<uint16_t>(std::clamp<long>(smooth, 0, 0xFFFF)));
}

CProfileToCentroid::CProfileToCentroid(const char* source, const char* target, const void* params, uint16_t mode,
                                       double resolution, uint16_t optionWord, uint32_t optionValue)
    : mode_(mode), resolution_(resolution), optionWord_(optionWord), optionValue_(optionValue) {
  if (source) std::snprintf(source_, sizeof source_, "%s", source);
  if (target) std::snprintf(target_, sizeof target_, "%s", target);
  if (params) std::memcpy(params_, params, sizeof params_);
}

CProfileToCentroid::~CProfileToCentroid() { FreeWorkFileStruct(workFile_); }

int32_t CProfileToCentroid::Convert() {
  if (!source_[0] || !target_[0]) return 0;
  if (win::paths::SameFile(source_, target_)) return 0;  // deleting the target would destroy the source
  workFile_ = MakeWorkFileStruct(source_, 0);
  if (!workFile_ || !workFile_->profile || !workFile_->segmentBlocks) return 0;
  uint16_t format = 0;
  const int32_t type = GetSectionFileType(source_, &format);
  if (type < 0) return 0;

  // The target is made anew under its claim, so no other program writes
  // it between the old file's removal and the new one's commit.
  orvik::FileClaim claim(target_);
  if (!claim.held()) return 0;
  if (FileExists(target_)) DeleteFileA(target_);
  bool ok = CreateSectionFileAtPath(target_, type, 0, format) != 0;
  if (ok) {
    const HSECTFILE h = OpenSectionFile(target_, nullptr, SECTION_FILE_READ_WRITE, 2);
    ok = h != -1;
    if (ok) CloseSectionFile(h);
  }
  // Every section of the new file in one commit: one durable write, and
  // a file that holds all of them or none.
  const bool batched = ok && BeginSectionBatch(target_) != 0;
  ok = ok && ConvertScans() && CopyOtherSections() && SetSegmentKinds();
  if (batched) {
    if (ok) {
      ok = CommitSectionBatch(target_) != 0;
    } else {
      AbortSectionBatch(target_);
    }
  }
  if (!ok) {
    if (FileExists(target_)) DeleteFileA(target_);
    return 0;
  }
  return 1;
}

namespace {

// Workers take the scans in order, each reading the next one into its slot
// of a ring and centroiding it there; the calling thread writes the slots
// out in order and hands them back. The calling thread does little, so that
// the run keeps going when it gets little of a processor (a machine others
// share). A scan is centroided by the same code whatever thread runs it, so
// the file written is the same whatever the number of workers.
struct ScanSlot {
  MS_SCAN_RECORD record{};
  // Left uncleared: a slot's memory is taken up only as far as its scans
  // reach, not to the size of the largest scan any file may hold.
  std::unique_ptr<uint8_t[]> buffer;
  void* peaks = nullptr;
  uint16_t segment = 0;
  uint16_t kind = 0;  // the centroided scan's kind
  bool ok = false;
  // Under the ring's lock: the item the slot holds, and whether it is done.
  size_t item = SIZE_MAX;
  bool done = false;
};

class CentroidRing {
 public:
  // work(i, slot) reads item i into the slot and centroids it.
  using Work = std::function<void(size_t, ScanSlot&)>;

  CentroidRing(std::vector<ScanSlot>& slots, size_t items, unsigned workers, Work work)
      : slots_(slots), items_(items), work_(std::move(work)) {
    try {
      for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { Loop(); });
    } catch (...) {
      Stop();
    }
  }
  ~CentroidRing() { Stop(); }
  bool ok() const { return !threads_.empty(); }
  size_t size() const { return slots_.size(); }

  ScanSlot& Slot(size_t i) { return slots_[i % slots_.size()]; }
  bool Done(size_t i) {
    std::lock_guard<std::mutex> lock(m_);
    return DoneLocked(i);
  }
  // Waits until items first and last are both done; done items between
  // them are written in one go after.
  void WaitDone(size_t first, size_t last) {
    std::unique_lock<std::mutex> lock(m_);
    waitFirst_ = first, waitLast_ = last;
    waiting_ = true;
    done_.wait(lock, [&] { return DoneLocked(first) && DoneLocked(last); });
    waiting_ = false;
  }
  // The items before `written` are written out: their slots take the next
  // ones. Wakes are system calls: only workers that wait are woken.
  void Release(size_t written) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(m_);
      released_ = written;
      wake = idle_ > 0;
    }
    if (wake) ready_.notify_all();
  }
  // The workers let go of the slots before they are freed.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  bool DoneLocked(size_t i) { return Slot(i).item == i && Slot(i).done; }
  void Loop() {
    for (;;) {
      size_t i;
      {
        std::unique_lock<std::mutex> lock(m_);
        ++idle_;
        ready_.wait(lock, [&] { return quit_ || (next_ < items_ && next_ < released_ + slots_.size()); });
        --idle_;
        if (quit_) return;
        i = next_++;
        Slot(i).item = i;
        Slot(i).done = false;
      }
      work_(i, Slot(i));
      bool wake;
      {
        std::lock_guard<std::mutex> lock(m_);
        Slot(i).done = true;
        wake = waiting_ && DoneLocked(waitFirst_) && DoneLocked(waitLast_);
      }
      if (wake) done_.notify_one();
    }
  }

  std::vector<ScanSlot>& slots_;
  const size_t items_;
  Work work_;
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable ready_, done_;
  size_t next_ = 0, released_ = 0;
  unsigned idle_ = 0;     // workers waiting for a slot
  bool waiting_ = false;  // the calling thread waits for scans done
  size_t waitFirst_ = 0, waitLast_ = 0;
  bool quit_ = false;
};

// The slots' buffers of the last conversion, for the next: fresh ones would
// fault in every page the scans reach again (some machines charge tens of
// microseconds a page). They hold what the scans reached, some KB a slot.
class SlotBuffers {
 public:
  static std::unique_ptr<uint8_t[]> Take(uint32_t bytes) {
    {
      std::lock_guard<std::mutex> lock(Lock());
      auto& kept = Kept();
      for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->second != bytes) continue;
        std::unique_ptr<uint8_t[]> b = std::move(it->first);
        kept.erase(it);
        return b;
      }
    }
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
  }
  static void Give(std::unique_ptr<uint8_t[]> buffer, uint32_t bytes) {
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(Lock());
    auto& kept = Kept();
    // Buffers of another size belong to a file of another kind: they go.
    if (!kept.empty() && kept.front().second != bytes) kept.clear();
    if (kept.size() < kKept) kept.emplace_back(std::move(buffer), bytes);
  }

 private:
  static constexpr size_t kKept = 64;
  static std::mutex& Lock() {
    static auto* m = new std::mutex();  // outlives every conversion
    return *m;
  }
  static std::vector<std::pair<std::unique_ptr<uint8_t[]>, uint32_t>>& Kept() {
    static auto* kept = new std::vector<std::pair<std::unique_ptr<uint8_t[]>, uint32_t>>();
    return *kept;
  }
};

// One worker per processor the process may run on: the calling thread
// mostly waits.
unsigned WorkerCount() {
  DWORD_PTR mine = 0, system = 0;
  unsigned n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system))
    for (; mine; mine &= mine - 1) ++n;
  if (n == 0) n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 16u);
}

}  // namespace

bool CProfileToCentroid::ConvertScans() {
  const STRUCT_WORK_FILE& wf = *workFile_;
  MS_INFO_BLOCK header = wf.msInfo;
  header.maxTicScan = 0;
  header.maxTic = 0;

  uint16_t scratch = 0;
  HMSDATA in = OpenMSDataSection(source_, "MSData", 0, wf.scanCount, header.formatWord, &scratch);
  if (!in) return false;
  HMSDATA out = OpenMSDataSection(target_, "MSData", 1, wf.scanCount, header.formatWord, &scratch);
  if (!out) {
    CloseMSData(in);
    return false;
  }
  // The engine may hand back more peaks than came in only for a profile it
  // cannot hold; a buffer for any scan of any file covers both.
  const uint32_t bufferBytes = std::max({GetMSScanBufferSize(in), GetMSScanBufferSize(nullptr), wf.scanBufferSize});
  const unsigned workers = WorkerCount();
  // A few scans ahead per worker, so that none waits for the reading.
  std::vector<ScanSlot> slots(4 * workers);
  bool ok = true;
  for (ScanSlot& slot : slots) {
    slot.buffer = SlotBuffers::Take(bufferBytes);
    slot.peaks = slot.buffer.get();
    ok = ok && slot.peaks;
  }
  // Back for the next conversion, whatever way this one ends.
  struct GiveBack {
    std::vector<ScanSlot>& slots;
    uint32_t bytes;
    ~GiveBack() {
      for (ScanSlot& slot : slots) SlotBuffers::Give(std::move(slot.buffer), bytes);
    }
  } giveBack{slots, bufferBytes};

  // The segments' scans in order; segments of a sound file claim no more
  // scans than it holds.
  struct ScanItem {
    uint32_t scan;
    uint16_t segment;
  };
  std::vector<ScanItem> items;
  items.reserve(wf.scanCount);
  for (uint16_t s = 0; ok && s < header.segmentCount; ++s) {
    const MS_SEGMENT_BLOCK& segment = wf.segmentBlocks[s];
    for (uint64_t scan = segment.firstScan; ok && scan <= segment.lastScan; ++scan) {
      ok = items.size() < wf.scanCount;
      if (ok) items.push_back({static_cast<uint32_t>(scan), s});
    }
  }

  // Reads item i into a slot and centroids it with the parameters for it.
  auto work = [&](size_t i, ScanSlot& slot) {
    slot.record = MS_SCAN_RECORD{};
    slot.record.recordSize = sizeof slot.record;
    slot.segment = items[i].segment;
    slot.ok = ReadMSScan(in, items[i].scan, &slot.record, slot.peaks) == 0;
    if (!slot.ok) return;
    thread_local CMS_CentroidEngine engine;
    engine.Init();
    const MS_SEGMENT_BLOCK& segment = wf.segmentBlocks[slot.segment];
    uint8_t params[CENTROID_PARAMS_SIZE];
    std::memcpy(params, params_, sizeof params);
    const unsigned channel = slot.record.header.function == 255 ? 0 : slot.record.header.function;
    // The widths the adaptation takes are in points: the channel's peak
    // width and the resolution (both m/z) over the scan's point spacing.
    if (wf.type61 && channel < segment.functionCount) {
      const double step = MedianSpacing(static_cast<const uint8_t*>(slot.peaks), bufferBytes);
      if (step > 0) AdaptCentroidWidths(params, segment.functions[channel].massWidth / step, resolution_ / step);
    }
    SetField(params, kScanKind, uint16_t(slot.record.header.scanKind));
    const uint16_t kind = MakeCentroidScanKind(wf.fileType, uint16_t(slot.record.header.scanKind), optionWord_,
                                               optionValue_, static_cast<int32_t>(slot.record.header.ionMass));
    SetField(params, kScanKind, kind);
    MS_CENTROID_ENGINE_PARAMS engineParams;
    std::memcpy(&engineParams, params + 4, sizeof engineParams);
    slot.kind = kind;
    slot.ok = engine.CentroidSpec(&header, wf.segmentBlocks, &slot.record, slot.peaks, &engineParams) == MS_OK;
  };
  // What the engine is shown stays fixed for the run; the maxima gathered
  // below go into a copy.
  MS_INFO_BLOCK written = header;
  {
    CentroidRing ring(slots, items.size(), ok ? workers : 0, work);
    ok = ok && ring.ok();
    MS_SEGMENT_BLOCK segment{};
    // The calling thread sleeps until a quarter of the ring is done and
    // then writes what is done, so that it wakes once for several scans
    // while the workers go on with the rest of the ring.
    for (size_t w = 0; ok && w < items.size();) {
      const size_t last = std::min(items.size() - 1, w + ring.size() / 4);
      if (!ring.Done(w) || !ring.Done(last)) ring.WaitDone(w, last);
      for (; ok && w < items.size() && ring.Done(w); ++w) {
        const ScanItem& item = items[w];
        if (w == 0 || items[w - 1].segment != item.segment) {
          segment = wf.segmentBlocks[item.segment];
          segment.maxTicScan = 0;
          segment.maxTic = 0;
        }
        ScanSlot& slot = ring.Slot(w);
        slot.record.header.scanKind = int16_t(slot.kind);
        ok = slot.ok && WriteMSScan(out, &slot.record, slot.peaks) == 0;
        if (!ok) break;
        if (Above(slot.record.header.totalIon, segment.maxTic)) {
          segment.maxTic = slot.record.header.totalIon;
          segment.maxTicScan = item.scan;
        }
        if (Above(slot.record.header.totalIon, written.maxTic)) {
          written.maxTic = slot.record.header.totalIon;
          written.maxTicScan = item.scan;
        }
        const bool segmentEnds = w + 1 == items.size() || items[w + 1].segment != item.segment;
        if (segmentEnds && WriteMSSegment(out, &segment) != 0) ok = false;
      }
      ring.Release(w);
    }
  }
  // Segments without scans still get their block.
  for (uint16_t s = 0; ok && s < header.segmentCount; ++s) {
    const MS_SEGMENT_BLOCK& seg = wf.segmentBlocks[s];
    if (seg.firstScan <= seg.lastScan) continue;
    MS_SEGMENT_BLOCK empty = seg;
    empty.maxTicScan = 0;
    empty.maxTic = 0;
    if (WriteMSSegment(out, &empty) != 0) ok = false;
  }
  if (ok) {
    written.centroid = 1;
    ok = WriteMSHeader(out, &written) == 0;
  }
  CloseMSData(in);
  // A writing handle stores its data set when closed.
  if (CloseMSData(out) != 0) ok = false;
  return ok;
}

bool CProfileToCentroid::CopyOtherSections() {
  HSECTION listing = FindSectionsByStem(source_, "");
  if (!listing) return false;
  bool ok = true;
  const int32_t n = CountSectionMatches(listing);
  for (int32_t i = 0; ok && i < n; ++i) {
    char name[260] = {};
    if (!GetSectionMatchName(listing, i, name, sizeof name)) {
      ok = false;
      break;
    }
    if (_stricmp(name, "MSData") == 0) continue;
    ok = CopySection(source_, name, target_, name) != 0;
  }
  CloseReadSection(listing);
  return ok;
}

bool CProfileToCentroid::SetSegmentKinds() {
  for (uint16_t s = 1; s <= workFile_->msInfo.segmentCount; ++s)
    if (!SetSegmentDataKind(target_, workFile_->fileType, workFile_->fileFormatWord, s, mode_)) return false;
  return true;
}

}  // namespace kelt::spectra

KELT_API int32_t KELT_ConvertProfileToCentroidDataFile(const char* source, const char* target, const void* params,
                                                       uint16_t mode, double resolution, uint16_t optionWord,
                                                       uint32_t optionValue) {
  try {
    kelt::spectra::CProfileToCentroid converter(source, target, params, mode, resolution, optionWord, optionValue);
    return converter.Convert();
  } catch (...) {
    return 0;
  }
}
