// Spectrum arithmetic: averaging, nominal masses, centroided scan kinds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik32/orvik32.h"
#include "quorna/mass_closeness.h"
#include "quorna/ms_keep.h"
#include "quorna/peaks.h"
#include "quorna/quorna.h"

using quorna::Peak;

namespace {

constexpr uint32_t kMaxAveraged = 100000;

struct JudgedPeak {
  Peak peak;
  double closeness;  // of the scan it came from
};

// Peaks of all spectra within reach of a group's running mean mass form
// one averaged peak: intensity = sum / number of spectra (rounded), mass =
// intensity-weighted mean. The reach is the finest closeness among the
// group's peaks and the one that would join.
std::vector<Peak> AverageGroups(std::vector<JudgedPeak> all, uint32_t spectra, bool keepZeros) {
  std::stable_sort(all.begin(), all.end(),
                   [](const JudgedPeak& a, const JudgedPeak& b) { return a.peak.mass < b.peak.mass; });
  std::vector<Peak> out;
  size_t i = 0;
  while (i < all.size()) {
    double sumI = 0, sumMI = 0, sumM = 0;
    uint8_t flag = 0;
    size_t n = 0;
    double mean = all[i].peak.mass, reach = all[i].closeness;
    while (i < all.size() &&
           (n == 0 || all[i].peak.mass - mean <= quorna::PairCloseness(reach, all[i].closeness))) {
      const Peak& p = all[i].peak;
      sumI += p.intensity;
      sumMI += p.mass * p.intensity;
      sumM += p.mass;
      flag |= p.flag;
      reach = quorna::PairCloseness(reach, all[i].closeness);
      ++n;
      mean = sumM / static_cast<double>(n);
      ++i;
    }
    Peak p;
    p.mass = sumI > 0 ? sumMI / sumI : mean;
    p.intensity = static_cast<uint32_t>(std::min(std::llround(sumI / spectra), 4294967295LL));
    p.flag = flag;
    if (p.intensity > 0 || keepZeros) out.push_back(p);
  }
  return out;
}

// The segment blocks the averaged scans name: the one given, and any
// other read from the data of the work file (its first field is the path)
// once it is asked for.
class SegmentsOfScans {
 public:
  SegmentsOfScans(const void* given, const void* workFile) : given_(given), workFile_(workFile) {
    if (given) std::memcpy(&givenNumber_, static_cast<const uint8_t*>(given) + offsetof(MS_SEGMENT_BLOCK, number), 2);
  }
  ~SegmentsOfScans() {
    if (data_) CloseMSData(data_);
  }
  SegmentsOfScans(const SegmentsOfScans&) = delete;
  SegmentsOfScans& operator=(const SegmentsOfScans&) = delete;
  // Null when the segment is not known.
  const void* Of(uint16_t segment) {
    if (!given_ || segment == 0 || segment == givenNumber_) return given_;
    if (!workFile_) return nullptr;
    if (!opened_) {
      opened_ = true;
      data_ = OpenMSData(workFile_, "MSData", 0);
      if (!data_) data_ = OpenMSData(workFile_, nullptr, 0);
    }
    return data_ ? MSSegmentBlockInPlace(data_, segment) : nullptr;
  }

 private:
  const void* given_;
  const void* workFile_;
  uint16_t givenNumber_ = 0;
  bool opened_ = false;
  HMSDATA data_ = nullptr;
};

}  // namespace

QUORNA_API void* AverageSpectra(void* const* buffers, uint32_t count, const void* infoBlock,
                                const void* segmentBlock, const MS_SCAN_HEADER* const* headers,
                                const void* workFile) {
  if (!buffers || count == 0 || count > kMaxAveraged) return nullptr;
  try {
    const bool profile = quorna::IsProfileInfo(infoBlock);
    // Each scan's peaks are judged by its own function's decimals (of its
    // own segment); without headers, by the given segment's first function.
    SegmentsOfScans segments(segmentBlock, workFile);
    std::vector<JudgedPeak> all;
    std::vector<Peak> one;
    for (uint32_t k = 0; k < count; ++k) {
      if (!buffers[k] || !quorna::ReadExchange(buffers[k], 4 * MS_MAX_SCAN_POINTS, one)) return nullptr;
      double closeness = quorna::ScanCloseness(infoBlock, segmentBlock, 0);
      if (headers && headers[k] && !profile) {
        MS_SCAN_HEADER h;
        std::memcpy(&h, headers[k], sizeof h);
        const void* own = segments.Of(h.segment);
        // A segment that cannot be found: the finest of the one given.
        closeness = own ? quorna::FunctionCloseness(own, h.function)
                        : quorna::FunctionCloseness(segmentBlock, quorna::kAnyFunction);
      }
      for (const Peak& p : one) all.push_back({p, closeness});
    }
    std::vector<Peak> avg = AverageGroups(std::move(all), count, profile);
    if (avg.size() > 4 * MS_MAX_SCAN_POINTS) return nullptr;
    void* out = AllocBlock(static_cast<uint32_t>(quorna::ExchangeBytes(avg.size())));
    if (!out) return nullptr;
    quorna::WriteExchange(out, avg);
    return out;
  } catch (...) {
    return nullptr;
  }
}

QUORNA_API int32_t MakeNominalSpectrum(const void* precise, void* out, uint32_t outBytes, int16_t rounding,
                                       int16_t combine) {
  if (!precise || !out) return 0;
  try {
    std::vector<Peak> in;
    if (!quorna::ReadExchange(precise, 4 * MS_MAX_SCAN_POINTS, in)) return 0;
    for (Peak& p : in) {
      if (!std::isfinite(p.mass) || std::fabs(p.mass) > 1e9) return 0;
      p.mass = rounding ? std::floor(p.mass + 0.5) : std::trunc(p.mass);
    }
    std::stable_sort(in.begin(), in.end(), [](const Peak& a, const Peak& b) { return a.mass < b.mass; });
    std::vector<Peak> nominal;
    for (const Peak& p : in) {
      if (!nominal.empty() && nominal.back().mass == p.mass) {
        Peak& q = nominal.back();
        if (combine) q.intensity = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{q.intensity} + p.intensity, UINT32_MAX));
        else q.intensity = std::max(q.intensity, p.intensity);
        q.flag |= p.flag;
      } else {
        nominal.push_back(p);
      }
    }
    if (outBytes != 0 && quorna::ExchangeBytes(nominal.size()) > outBytes) return 0;
    quorna::WriteExchange(out, nominal);
    return 1;
  } catch (...) {
    return 0;
  }
}

QUORNA_API uint16_t MakeCentroidScanKind(uint16_t, uint16_t scanKind, uint16_t optionWord, uint32_t, int32_t) {
  if (optionWord & 1) return scanKind;
  return static_cast<uint16_t>(scanKind | MS_SCAN_KIND_CENTROIDED);
}
