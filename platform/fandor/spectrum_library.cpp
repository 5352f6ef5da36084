// MSP libraries: reading, indexing and searching.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "fandor/entry_text.h"
#include "fandor/library_search.h"
#include "fandor/msp_records.h"
#include "fandor/spectrum_match.h"
#include "orvik32/orvik32.h"
#include "win/win_kernel.h"

namespace fandor {

namespace {

// Thread-local, so each thread's FandorLastError reports that thread's last call only.
thread_local int32_t g_error = 0;
thread_local std::string g_errorText;

constexpr int kMaxMass = 65535;

// False when the file could not be read whole; *missing then says whether
// it is not there at all.
bool ReadWholeFile(const std::string& path, std::string* out, bool* missing) {
  *missing = false;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    *missing = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
    return false;
  }
  LARGE_INTEGER size{};
  // Files of 2 GiB or more are refused, so the whole size fits the single DWORD read below.
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && size.QuadPart < (1LL << 31);
  if (ok) {
    out->resize(size_t(size.QuadPart));
    DWORD got = 0;
    // One ReadFile must deliver every byte; a short read fails the load.
    ok = out->empty() || (ReadFile(h, out->data(), DWORD(out->size()), &got, nullptr) && got == out->size());
  }
  CloseReadHandle(h);
  return ok;
}

void Skip(const msp::Record& r, const std::string& why, Library* lib) {
  ++lib->skipped;
  std::string which = "line " + std::to_string(r.line);
  if (!r.name.empty()) which += " \"" + r.name.substr(0, 60) + "\"";
  lib->skippedRecords.push_back(which + " (" + why + ")");
}

void Finish(Entry& e, const msp::Record& r, Library* lib) {
  e.spectrum = Reduce(r.peaks);
  // A sound record can still reduce to nothing, when all intensities are 0 or all masses round
  // outside 1..65535; it is skipped then.
  if (e.spectrum.Empty()) {
    Skip(r, "no peaks", lib);
    return;
  }
  std::vector<size_t> order(e.spectrum.masses.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Reduce gives masses in ascending order, and a stable sort keeps that among equal abundances.
  // Ties thus rank the lower mass first, the rule AmongLargest also uses.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return e.spectrum.abundances[a] > e.spectrum.abundances[b]; });
  // At most 8 peaks are kept; largest[0] is the base peak, which byBase files the entry under.
  e.largestCount = int(std::min<size_t>(8, order.size()));
  for (int k = 0; k < e.largestCount; ++k) e.largest[k] = e.spectrum.masses[order[size_t(k)]];
  lib->entries.push_back(std::move(e));
}

}  // namespace

void SetError(int32_t number, const std::string& text) {
  g_error = number;
  g_errorText = text;
}

Weighted Reduce(const std::vector<std::pair<double, double>>& peaks) {
  std::map<int, double> nominal;
  for (auto& [m, v] : peaks) {
    // The negated test also drops NaN intensities.
    if (!(v > 0) || !std::isfinite(m) || !std::isfinite(v)) continue;
    // lround sends 43.5 to 44.
    const long mass = std::lround(m);
    if (mass < 1 || mass > kMaxMass) continue;
    nominal[int(mass)] += v;
  }
  double top = 0;
  for (auto& [m, v] : nominal) top = std::max(top, v);
  Weighted w;
  if (!(top > 0)) return w;
  double sum = 0;
  for (auto& [m, v] : nominal) {
    const double a = 999.0 * v / top;
    // Anything below 0.5 would round to an abundance of 0.
    if (a < 0.5) continue;  // below what a library keeps
    w.masses.push_back(uint16_t(m));
    w.abundances.push_back(float(a));
    const double weight = m * std::sqrt(a);
    w.weights.push_back(float(weight));
    sum += weight * weight;
  }
  // sum is positive here, since the top mass always keeps an abundance of 999.
  const double norm = std::sqrt(sum);
  for (float& x : w.weights) x = float(x / norm);
  return w;
}

bool ReadExchange(const void* buffer, std::vector<std::pair<double, double>>* peaks) {
  if (!buffer) return false;
  const auto* b = static_cast<const uint8_t*>(buffer);
  uint32_t count;
  // The block starts with a 4-byte count. Each peak then takes 13 bytes: a double mass at byte 1
  // and a 32-bit intensity at byte 9, with byte 0 not read.
  std::memcpy(&count, b, 4);
  if (count > 1000000) return false;
  // *peaks is cleared only after the count is accepted, so a refused block leaves it as it was.
  peaks->clear();
  for (uint32_t i = 0; i < count; ++i) {
    double m;
    uint32_t v;
    std::memcpy(&m, b + 4 + 13 * size_t(i) + 1, 8);
    std::memcpy(&v, b + 4 + 13 * size_t(i) + 9, 4);
    peaks->emplace_back(m, double(v));
  }
  return true;
}

// A merge over both ascending mass lists. Since both weight vectors have unit length, dot is their
// cosine, and forward is 999 times its square. Reverse divides by the unknown's squared weight on
// the shared masses only, so unknown peaks the reference lacks do not lower it. Example: with dot
// 0.9 and shared share 0.81, forward is 809.19 and reverse is 999.
void Match(const Weighted& u, const Weighted& r, double* forward, double* reverse) {
  double dot = 0, inReference = 0;
  size_t i = 0, j = 0;
  while (i < u.masses.size() && j < r.masses.size()) {
    if (u.masses[i] < r.masses[j]) {
      ++i;
    } else if (u.masses[i] > r.masses[j]) {
      ++j;
    } else {
      dot += double(u.weights[i]) * r.weights[j];
      inReference += double(u.weights[i]) * u.weights[i];
      ++i, ++j;
    }
  }
  *forward = u.Empty() || r.Empty() ? 0 : 999.0 * dot * dot;
  *reverse = inReference > 0 ? 999.0 * dot * dot / inReference : 0;
}

// Any failure has already been reported through SetError by the step that failed.
bool LoadLibrary(const std::string& path, Library* lib) {
  std::string text;
  return ReadLibraryFile(path, &text) && ParseLibrary(path, text, lib);
}

bool ReadLibraryFile(const std::string& path, std::string* text) {
  bool missing = false;
  if (ReadWholeFile(path, text, &missing)) return true;
  // A library there that could not be read is no missing library.
  if (missing) SetError(FANDOR_ERROR_OPEN, "Cannot open the library " + path + ".");
  else SetError(FANDOR_ERROR_READ, "The library " + path + " could not be read.");
  return false;
}

bool ParseLibrary(const std::string& path, const std::string& text, Library* lib) {
  lib->path = path;
  for (const msp::Record& r : msp::ReadRecords(text)) {
    if (!r.Sound()) {
      // Refused records are counted and described, not loaded.
      Skip(r, r.fault.empty() ? "no name" : r.fault, lib);
      continue;
    }
    Entry e;
    e.name = r.name;
    // Offsets past 32 bits are clamped rather than wrapped.
    e.offset = uint32_t(std::min<size_t>(r.offset, UINT32_MAX));
    for (const auto& [key, value] : r.items) {
      if (key == "formula") e.formula = value;
      else if (key == "mw") e.molecularWeight = std::atoi(value.c_str());
      else if (key == "cas#" || key == "casno" || key == "cas") e.cas = value.substr(0, value.find(';'));
      else if (key == "nist#" || key == "db#") e.nistNumber = std::atoi(value.c_str());
    }
    Finish(e, r, lib);
  }
  // A library with no usable entry fails, though path and skipped counts are already filled in.
  if (lib->entries.empty()) {
    SetError(FANDOR_ERROR_EMPTY_LIBRARY, "The library " + path + " holds no spectra.");
    return false;
  }
  // Indexed up to the greatest mass among the largest peaks: a library
  // of small masses costs no room for masses none of its peaks reach.
  size_t slots = 1;
  for (const Entry& x : lib->entries)
    for (int k = 0; k < x.largestCount; ++k) slots = std::max<size_t>(slots, size_t(x.largest[k]) + 1);
  // Both tables are indexed by mass. byLargest[m] lists (entry, rank) for each entry with m among
  // its largest peaks; byBase[m] lists entries whose base peak is m.
  lib->byLargest.assign(slots, {});
  lib->byBase.assign(slots, {});
  for (size_t i = 0; i < lib->entries.size(); ++i) {
    const Entry& x = lib->entries[i];
    // Entries are pushed in ascending order, so every list ascends and Score meets candidates in
    // entry order.
    for (int k = 0; k < x.largestCount; ++k) lib->byLargest[x.largest[k]].push_back({int32_t(i), uint8_t(k)});
    lib->byBase[x.largest[0]].push_back(int32_t(i));
  }
  size_t packed = 0;
  for (const Entry& x : lib->entries) packed += x.spectrum.masses.size();
  lib->peakSpans.assign(lib->entries.size(), {});
  lib->peaks.reserve(packed);
  // Peaks are packed in byBase order, so entries sharing a base peak lie side by side. peakSpans
  // maps each entry index to its start and count.
  for (const std::vector<int32_t>& group : lib->byBase)
    for (int32_t i : group) {
      const Weighted& w = lib->entries[size_t(i)].spectrum;
      lib->peakSpans[size_t(i)] = {uint32_t(lib->peaks.size()), uint32_t(w.masses.size())};
      for (size_t k = 0; k < w.masses.size(); ++k) lib->peaks.push_back({w.masses[k], w.weights[k]});
    }
  return true;
}

std::string SkippedText(const Library& lib) {
  if (lib.skipped <= 0) return "";
  std::string text = std::to_string(lib.skipped) + (lib.skipped == 1 ? " record" : " records") + " of " + lib.path +
                     " left out: ";
  constexpr size_t kNamed = 5;
  for (size_t i = 0; i < lib.skippedRecords.size() && i < kNamed; ++i) text += (i ? "; " : "") + lib.skippedRecords[i];
  if (lib.skippedRecords.size() > kNamed) text += "; and " + std::to_string(lib.skippedRecords.size() - kNamed) + " more";
  return text + ".";
}

}  // namespace fandor

using fandor::Library;

namespace {

struct Candidate {
  int16_t library;
  int32_t entry;
  uint32_t order;  // place among the candidates; ranks equal matches
  double forward, reverse;
};

// Best first: by forward match, then reverse match, then the order the
// candidates were met in (no two share it, so the order is total).
bool Better(const Candidate& a, const Candidate& b) {
  // Exact comparisons: scores equal to the bit fall through to the next key.
  if (a.forward != b.forward) return a.forward > b.forward;
  if (a.reverse != b.reverse) return a.reverse > b.reverse;
  return a.order < b.order;
}

// The best maxHits candidates of those that reach the minimum match, kept
// as they are scored: a search in a large library meets thousands of
// candidates and keeps ten.
class TopHits {
 public:
  TopHits(int32_t maxHits, int32_t minimumMatch) : cap_(size_t(maxHits)), minimum_(minimumMatch) {}
  void Offer(int16_t library, int32_t entry, double forward, double reverse) {
    // Every offer takes an order, even one under the minimum, so ties rank by when each was met.
    const uint32_t order = met_++;
    // Compares the score as it will be rounded: 69.5 passes a minimum of 70.
    if (forward + 0.5 < minimum_) return;
    const Candidate c{library, entry, order, forward, reverse};
    if (kept_.size() < cap_) {
      kept_.push_back(c);
      std::push_heap(kept_.begin(), kept_.end(), Better);  // the worst kept on top
    } else if (Better(c, kept_.front())) {
      std::pop_heap(kept_.begin(), kept_.end(), Better);
      kept_.back() = c;
      std::push_heap(kept_.begin(), kept_.end(), Better);
    }
  }
  // Best first.
  std::vector<Candidate>& Ordered() {
    // sort_heap orders best first and undoes the heap, so call Ordered once, after every offer.
    std::sort_heap(kept_.begin(), kept_.end(), Better);
    return kept_;
  }

 private:
  size_t cap_;
  int32_t minimum_;
  uint32_t met_ = 0;
  std::vector<Candidate> kept_;
};

// The unknown's weights by mass over the span of its masses, 0 where it
// has no peak and one 0 past the end for every mass outside the span, so
// that a library spectrum is matched in one pass over its own peaks.
struct Unknown {
  // Points into the caller's spectrum, which must outlive this value.
  const fandor::Weighted* spectrum;
  uint16_t low = 0;
  uint32_t span = 0;
  std::vector<float> weights;
};

Unknown Spread(const fandor::Weighted& u) {
  Unknown x;
  x.spectrum = &u;
  // Needs a non-empty spectrum; SearchLoaded refuses empty ones first.
  x.low = u.masses.front();
  x.span = uint32_t(u.masses.back() - x.low) + 1;
  // Example: masses 41 to 58 give low 41, span 18 and 19 slots. Mass 60 lands in slot 18, which
  // stays 0.
  x.weights.assign(size_t(x.span) + 1, 0.0f);
  for (size_t i = 0; i < u.masses.size(); ++i) x.weights[u.masses[i] - x.low] = u.weights[i];
  return x;
}

// fandor::Match over the library's packed peaks of a few entries at once,
// to the bit: each entry's shared masses are met in the same ascending
// order, and a mass the unknown lacks adds exact zeros. Each entry's sums
// are a chain of additions that waits on itself; the entries side by side
// keep the processor busy while it waits.
template <int kLanes>
void MatchPacked(const Unknown& u, const Library& lib, const Library::PeakSpan* spans, double* forward,
                 double* reverse) {
  const Library::PackedPeak* peaks = lib.peaks.data();
  const float* spread = u.weights.data();
  uint32_t from[kLanes], count[kLanes];
  double dot[kLanes], inReference[kLanes];
  uint32_t common = UINT32_MAX;
  for (int l = 0; l < kLanes; ++l) {
    from[l] = spans[l].start;
    count[l] = spans[l].count;
    // All lanes run in step up to the shortest count, then each finishes its own remainder.
    common = std::min(common, count[l]);
    dot[l] = inReference[l] = 0;
  }
  auto add = [&](int l, uint32_t k) {
    const uint32_t at = std::min(uint32_t(peaks[k].mass) - u.low, u.span);  // below the span wraps high
    const double w = spread[at];
    dot[l] += w * peaks[k].weight;
    // Zero weights at unshared masses make this the same sum Match keeps for the reverse score.
    inReference[l] += w * w;
  };
  for (uint32_t k = 0; k < common; ++k)
    for (int l = 0; l < kLanes; ++l) add(l, from[l] + k);
  for (int l = 0; l < kLanes; ++l) {
    for (uint32_t k = common; k < count[l]; ++k) add(l, from[l] + k);
    // An entry with no peaks scores 0, as in Match.
    forward[l] = count[l] == 0 ? 0 : 999.0 * dot[l] * dot[l];
    reverse[l] = inReference[l] > 0 ? 999.0 * dot[l] * dot[l] / inReference[l] : 0;
  }
}

// Whether mass is among the n largest peaks of a spectrum, equal peaks
// taken by ascending mass (the order the index gives them).
bool AmongLargest(const fandor::Weighted& w, uint16_t mass, size_t n) {
  const auto at = std::lower_bound(w.masses.begin(), w.masses.end(), mass);
  if (at == w.masses.end() || *at != mass) return false;
  const size_t j = size_t(at - w.masses.begin());
  const float a = w.abundances[j];
  size_t rank = 0;
  // The scan stops once the rank reaches n.
  for (size_t i = 0; i < w.masses.size() && rank < n; ++i)
    if (w.abundances[i] > a || (i < j && w.abundances[i] == a)) ++rank;
  return rank < n;
}

// Scores the entries the prefilter of the given size lets through: lists
// them, then matches them four at a time.
void Score(const Library& lib, int16_t index, const Unknown& unknown, size_t prefilter, TopHits* out) {
  const fandor::Weighted& u = *unknown.spectrum;
  std::vector<size_t> order(u.masses.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Equal abundances keep ascending mass, the same tie rule as each entry's largest peaks.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return u.abundances[a] > u.abundances[b]; });
  const size_t top = std::min<size_t>(prefilter, order.size());
  if (top == 0) return;
  // One bit per entry, so an entry reached through several lists is scored once.
  std::vector<uint64_t> seen((lib.entries.size() + 63) / 64, 0);
  // The candidates and where their peaks lie, looked up while listing
  // (independent loads the processor overlaps) rather than while matching.
  std::vector<int32_t> listed;
  std::vector<Library::PeakSpan> spans;
  auto consider = [&](int32_t e) {
    uint64_t& word = seen[size_t(e) >> 6];
    const uint64_t bit = uint64_t(1) << (e & 63);
    if (word & bit) return;
    word |= bit;
    listed.push_back(e);
    spans.push_back(lib.peakSpans[size_t(e)]);
  };
  auto filed = [](const std::vector<std::vector<int32_t>>& index, size_t mass) -> const std::vector<int32_t>& {
    static const std::vector<int32_t> none;
    return mass < index.size() ? index[mass] : none;
  };
  const uint16_t base = u.masses[order[0]];
  // Up to 8 peaks the stored table answers directly: entries whose first prefilter largest peaks
  // include the unknown's base peak.
  if (prefilter <= sizeof(fandor::Entry::largest) / sizeof(fandor::Entry::largest[0])) {
    static const std::vector<Library::Ranked> none;
    for (const Library::Ranked& x : base < lib.byLargest.size() ? lib.byLargest[base] : none)
      if (x.rank < prefilter) consider(x.entry);
  } else {
    // Beyond the indexed peaks: every entry asked, in entry order as above.
    for (size_t e = 0; e < lib.entries.size(); ++e)
      if (AmongLargest(lib.entries[e].spectrum, base, prefilter)) consider(int32_t(e));
  }
  // The unknown's top peaks also pull in every entry whose base peak is one of them.
  for (size_t k = 0; k < top; ++k)
    for (int32_t e : filed(lib.byBase, u.masses[order[k]])) consider(e);

  constexpr size_t kLanes = 4;
  double f[kLanes], r[kLanes];
  size_t i = 0;
  // Groups of four go through the four-lane match; leftovers are matched one at a time, in listing
  // order.
  for (; i + kLanes <= listed.size(); i += kLanes) {
    MatchPacked<kLanes>(unknown, lib, &spans[i], f, r);
    for (size_t l = 0; l < kLanes; ++l) out->Offer(index, listed[i + l], f[l], r[l]);
  }
  for (; i < listed.size(); ++i) {
    MatchPacked<1>(unknown, lib, &spans[i], f, r);
    out->Offer(index, listed[i], f[0], r[0]);
  }
}

// The kept candidates, best first, as a hit list block.
void* MakeHitList(const std::vector<Candidate>& c, const std::vector<const Library*>& libs) {
  const size_t kept = c.size();
  std::vector<FANDOR_HIT> hits;
  for (size_t i = 0; i < kept; ++i) {
    const Candidate& x = c[i];
    const fandor::Entry& e = libs[size_t(x.library)]->entries[size_t(x.entry)];
    FANDOR_HIT h;
    std::memset(&h, 0, sizeof h);
    h.library = x.library;
    h.entry = x.entry;
    // Scores lie in 0..999, so rounding fits int16.
    h.forward = int16_t(std::lround(x.forward));
    h.reverse = int16_t(std::lround(x.reverse));
    // Ranks count from 1 in best-first order.
    h.rank = int16_t(hits.size() + 1);
    h.molecularWeight = e.molecularWeight;
    h.nistNumber = e.nistNumber;
    // snprintf cuts each text to its field and always terminates it.
    std::snprintf(h.name, sizeof h.name, "%s", e.name.c_str());
    std::snprintf(h.formula, sizeof h.formula, "%s", e.formula.c_str());
    std::snprintf(h.cas, sizeof h.cas, "%s", e.cas.c_str());
    hits.push_back(h);
  }
  // The block is a 4-byte hit count followed by the hits back to back, the layout CountHits and
  // GetHitEntry read.
  auto* block = static_cast<uint8_t*>(AllocBlock(uint32_t(4 + hits.size() * sizeof(FANDOR_HIT))));
  if (!block) return nullptr;
  const int32_t n = int32_t(hits.size());
  std::memcpy(block, &n, 4);
  if (n) std::memcpy(block + 4, hits.data(), hits.size() * sizeof(FANDOR_HIT));
  return block;
}

struct Handle {
  Library lib;
};

}  // namespace

namespace fandor {
// Used by the definitions' search: searches several loaded libraries.
int32_t SearchLoaded(const std::vector<const Library*>& libs, const void* spectrum, int32_t maxHits,
                     int32_t minimumMatch, int32_t prefilterPeaks, void** hitList) {
  // Cleared first, so every failure leaves *hitList null.
  if (hitList) *hitList = nullptr;
  std::vector<std::pair<double, double>> peaks;
  if (!hitList || !ReadExchange(spectrum, &peaks)) {
    SetError(FANDOR_ERROR_ARGUMENT, "No spectrum to search.");
    return -1;
  }
  const Weighted u = Reduce(peaks);
  if (u.Empty()) {
    SetError(FANDOR_ERROR_EMPTY_SPECTRUM, "The spectrum holds no peaks.");
    return -1;
  }
  // Absent or negative maxHits mean 10.
  if (maxHits <= 0) maxHits = 10;
  const Unknown unknown = Spread(u);
  TopHits top(maxHits, minimumMatch);
  // The default of 8 keeps the prefilter on the stored byLargest table.
  const size_t prefilter = prefilterPeaks > 0 ? size_t(prefilterPeaks) : 8;
  // The position of each library in libs is the library number each hit carries.
  for (size_t k = 0; k < libs.size(); ++k) Score(*libs[k], int16_t(k), unknown, prefilter, &top);
  *hitList = MakeHitList(top.Ordered(), libs);
  if (!*hitList) {
    SetError(FANDOR_ERROR_ARGUMENT, "Out of memory.");
    return -1;
  }
  // A successful search clears the error text.
  SetError(FANDOR_OK, "");
  return CountHits(*hitList);
}
}  // namespace fandor

FANDOR_API HSPECLIB OpenSpectrumLibrary(const char* path) {
  if (!path || !*path) {
    fandor::SetError(FANDOR_ERROR_ARGUMENT, "No library named.");
    return nullptr;
  }
  auto h = std::make_unique<Handle>();
  if (!fandor::LoadLibrary(path, &h->lib)) return nullptr;
  // On success the error text carries the summary of left-out records, so FandorLastError can
  // report them after an open.
  fandor::SetError(FANDOR_OK, fandor::SkippedText(h->lib));
  return h.release();
}

FANDOR_API void CloseSpectrumLibrary(HSPECLIB library) { delete static_cast<Handle*>(library); }

FANDOR_API int32_t CountLibrarySpectra(HSPECLIB library) {
  return library ? int32_t(static_cast<Handle*>(library)->lib.entries.size()) : -1;
}

FANDOR_API int32_t CountSkippedLibraryEntries(HSPECLIB library) {
  return library ? static_cast<Handle*>(library)->lib.skipped : -1;
}

FANDOR_API BOOL GetLibrarySpectrumName(HSPECLIB library, int32_t entry, char* buffer, int32_t size) {
  if (!library || !buffer || size <= 0) return FALSE;
  const Library& lib = static_cast<Handle*>(library)->lib;
  if (entry < 0 || size_t(entry) >= lib.entries.size()) return FALSE;
  std::snprintf(buffer, size_t(size), "%s", lib.entries[size_t(entry)].name.c_str());
  return TRUE;
}

FANDOR_API int32_t GetLibrarySpectrumPeaks(HSPECLIB library, int32_t entry, uint16_t* masses,
                                          uint16_t* abundances, int32_t max) {
  // max 0 is allowed with null arrays and returns 0.
  if (!library || max < 0 || (max > 0 && (!masses || !abundances))) return -1;
  const Library& lib = static_cast<Handle*>(library)->lib;
  if (entry < 0 || size_t(entry) >= lib.entries.size()) return -1;
  const fandor::Weighted& w = lib.entries[size_t(entry)].spectrum;
  const int32_t n = int32_t(std::min<size_t>(w.masses.size(), size_t(max)));
  for (int32_t i = 0; i < n; ++i) {
    masses[i] = w.masses[size_t(i)];
    abundances[i] = uint16_t(std::lround(w.abundances[size_t(i)]));
  }
  return n;
}

FANDOR_API uint32_t HitCasNumber(const FANDOR_HIT* hit) {
  // strnlen keeps the read inside the field even when it is not terminated.
  return hit ? fandor::CasNumber(std::string(hit->cas, strnlen(hit->cas, sizeof hit->cas))) : 0;
}

FANDOR_API STRUCT_NIST_SPT* GetLibraryEntrySpectrum(void* library, int32_t entry) {
  if (!library) return nullptr;
  const Library& lib = static_cast<Handle*>(library)->lib;
  if (entry < 0 || size_t(entry) >= lib.entries.size()) return nullptr;
  const fandor::Entry& e = lib.entries[size_t(entry)];
  // The entry's bytes: up to the next entry, at most what one entry may hold.
  constexpr uint32_t kMostEntryBytes = 1u << 20;
  const uint32_t from = e.offset;
  // Without a later entry at a greater offset, the read is bounded at 1 MiB.
  uint32_t length = kMostEntryBytes;
  if (size_t(entry) + 1 < lib.entries.size() && lib.entries[size_t(entry) + 1].offset > from)
    length = std::min(length, lib.entries[size_t(entry) + 1].offset - from);
  HANDLE h = CreateFileA(lib.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return nullptr;
  // The last entry runs to the end of the file: no room is made past it.
  LARGE_INTEGER fileSize{};
  if (GetFileSizeEx(h, &fileSize) && fileSize.QuadPart >= 0)
    length = uint64_t(fileSize.QuadPart) > from ? uint32_t(std::min<uint64_t>(length, uint64_t(fileSize.QuadPart) - from)) : 0;
  std::string text(length, '\0');
  OVERLAPPED at{};
  at.Offset = from;
  DWORD got = 0;
  const bool ok = ReadFile(h, text.data(), length, &got, &at);
  CloseReadHandle(h);
  if (!ok) return nullptr;
  text.resize(got);
  fandor::EntryText parsed;
  // The file changed since it was loaded: that entry is not there any more.
  if (!fandor::ParseEntryText(text, 0, &parsed) || parsed.name != e.name) return nullptr;
  return fandor::MakeNistEntry(parsed, fandor::LibraryNameOf(lib.path), uint32_t(entry) + 1);
}

FANDOR_API int32_t SearchSpectrumLibrary(HSPECLIB library, const void* spectrum, int32_t maxHits,
                                         int32_t minimumMatch, void** hitList) {
  if (!library) {
    if (hitList) *hitList = nullptr;
    fandor::SetError(FANDOR_ERROR_ARGUMENT, "No library to search.");
    return -1;
  }
  // Prefilter 0 selects the default of 8.
  return fandor::SearchLoaded({&static_cast<Handle*>(library)->lib}, spectrum, maxHits, minimumMatch, 0, hitList);
}

FANDOR_API int32_t CountHits(const void* hitList) {
  if (!hitList) return -1;
  int32_t n;
  std::memcpy(&n, hitList, 4);
  return n;
}

FANDOR_API BOOL GetHitEntry(const void* hitList, int32_t index, FANDOR_HIT* hit) {
  if (!hitList || !hit || index < 0 || index >= CountHits(hitList)) return FALSE;
  // Hits lie at a fixed stride after the 4-byte count.
  std::memcpy(hit, static_cast<const uint8_t*>(hitList) + 4 + size_t(index) * sizeof(FANDOR_HIT), sizeof *hit);
  return TRUE;
}

FANDOR_API BOOL GetHitName(const void* hitList, int32_t index, char* buffer, int32_t size) {
  FANDOR_HIT h;
  if (!buffer || size <= 0 || !GetHitEntry(hitList, index, &h)) return FALSE;
  // Forces termination before copying out.
  h.name[sizeof h.name - 1] = 0;
  std::snprintf(buffer, size_t(size), "%s", h.name);
  return TRUE;
}

FANDOR_API BOOL CompareSpectra(const void* unknown, const void* reference, int16_t* forward, int16_t* reverse) {
  std::vector<std::pair<double, double>> a, b;
  if (!fandor::ReadExchange(unknown, &a) || !fandor::ReadExchange(reference, &b)) return FALSE;
  double f, r;
  // Both sides go through Reduce, so raw exchange spectra are compared as a search would.
  fandor::Match(fandor::Reduce(a), fandor::Reduce(b), &f, &r);
  if (forward) *forward = int16_t(std::lround(f));
  if (reverse) *reverse = int16_t(std::lround(r));
  return TRUE;
}

FANDOR_API int32_t FandorLastError(char* buffer, int32_t size) {
  if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", fandor::g_errorText.c_str());
  // Returns the number from this thread's last call that set one.
  return fandor::g_error;
}
