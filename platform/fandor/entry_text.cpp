// Entries of spectrum list and library files in MSP text, with their details.
#include "fandor/entry_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "fandor/msp_records.h"
#include "orvik32/orvik32.h"
#include "win/win_host_text.h"

namespace fandor {

namespace {

// The upper bound for a "Mass Range" end, matching the 16-bit mass limit used elsewhere.
constexpr double kMostMass = 65535;

using msp::Lower;
using msp::Trim;

// Bounded copy into a fixed field, always ended.
void Put(char* field, size_t size, const std::string& text) {
  // The size must be at least 1. Text longer than size - 1 is cut: "Benzene" in a 4-byte field
  // becomes "Ben".
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

// Whole numbers and decimals of a value; false when there is none or it is
// out of range.
bool Int(const char*& p, int32_t* out) {
  // strtoll skips leading blanks, so repeated calls walk a line such as "180 71.2". The pointer
  // moves only on success, so a failed parse leaves it in place.
  char* end = nullptr;
  const long long v = std::strtoll(p, &end, 10);
  if (end == p || v < INT32_MIN || v > INT32_MAX) return false;
  p = end;
  *out = int32_t(v);
  return true;
}

// Infinities and NaN are refused along with text that holds no number.
bool Real(const char*& p, double* out) {
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  if (end == p || !std::isfinite(v)) return false;
  p = end;
  *out = v;
  return true;
}

// A range "a - b" or a single value "a" (then both ends are a).
template <typename T, typename F>
bool Range(const std::string& value, F number, T* low, T* high) {
  // For "40 - 400", low reads 40, the blanks are skipped, the '-' is passed, and the second parse
  // skips its own leading blank to read 400. For "40" both ends are 40. Text after the first
  // number that is not a '-' is ignored.
  const char* p = value.c_str();
  if (!number(p, low)) return false;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '-') {
    *high = *low;
    return true;
  }
  ++p;
  return number(p, high);
}

// Percent with decimals to tenths of a percent, within 0..1000.
int16_t Tenths(double percent) { return int16_t(std::lround(std::clamp(percent, 0.0, 100.0) * 10)); }

// The word at index k sets bit k. Words are compared in lower case.
const char* const kDatabases[ENTRY_DATABASE_FLAGS] = {"fine", "tsca", "rtecs", "epa", "usp",
                                                      "hodoc", "nih", "einecs", "ir"};

// Letters form words, and any other character ends one. "Fine TSCA EINECS" sets bits 0, 1 and 7,
// giving 0x83. Unknown words add nothing, and repeated words set the same bit again.
uint32_t DatabaseFlags(const std::string& value) {
  uint32_t flags = 0;
  std::string word;
  auto take = [&] {
    for (int k = 0; k < ENTRY_DATABASE_FLAGS; ++k)
      if (Lower(word) == kDatabases[k]) flags |= 1u << k;
    word.clear();
  };
  for (char c : value) {
    if (std::isalpha(static_cast<unsigned char>(c))) word += c;
    else take();
  }
  // This flushes a word still pending at the end of the value.
  take();
  return flags;
}

// Keys are matched exactly against lower-case text, so they must arrive lower-cased. A value that
// fails its checks is dropped, and any earlier value for the same key stays.
void Item(const std::string& key, const std::string& value, EntryText* e) {
  LIST_ENTRY_DETAILS& l = e->list;
  NIST_ENTRY_DETAILS& n = e->library;
  ENTRY_ESTIMATES& est = n.estimates;
  const char* p = value.c_str();
  // This stores the value as written and marks it in importItems.
  auto importText = [&](uint16_t bit, char* field, size_t size) {
    Put(field, size, value);
    l.importItems |= bit;
  };
  if (key == "name") e->name = value;
  else if (key == "formula") e->formula = value;
  else if (key == "mw") {
    int32_t v = 0;
    // A weight outside 0..65535 is ignored, not clamped.
    if (Int(p, &v) && v >= 0 && v <= 65535) e->molecularWeight = v;
  } else if (key == "cas#" || key == "casno" || key == "cas") e->casNumber = CasNumber(value);
  else if (key == "comment" || key == "comments") e->comment = value;
  else if (key == "mass range") {
    double low = 0, high = 0;
    // The range is kept only when 0 < low <= high <= 65535.
    if (Range(value, Real, &low, &high) && low > 0 && low <= high && high <= kMostMass)
      e->lowMass = low, e->highMass = high;
  } else if (key == "nist#") {
    int32_t v = 0;
    // The one number fills both the list details and the library details.
    if (Int(p, &v)) l.nistNumber = n.nistNumber = v;
  } else if (key == "db#") {
    int32_t v = 0;
    if (Int(p, &v)) l.dbidNumber = v;
  } else if (key == "contributor") {
    Put(l.contributor, sizeof l.contributor, value);
    Put(n.contributor, sizeof n.contributor, value);
  } else if (key == "other dbs") {
    l.databases = n.databases = DatabaseFlags(value);
  } else if (key == "synon") {
    // Synonyms past ENTRY_MAX_SYNONYMS, and empty ones, are dropped.
    if (n.synonymCount < ENTRY_MAX_SYNONYMS && !value.empty()) Put(n.synonyms[n.synonymCount++], ENTRY_SYNONYM_SIZE, value);
  } else if (key == "replicate") {
    int32_t entry = 0;
    // For "5013 in replib", entry is 5013, the optional "in " is passed in any case, and the
    // library is "replib". Nothing is counted when the library name is empty.
    if (n.replicateCount >= ENTRY_MAX_REPLICATES || !Int(p, &entry)) return;
    while (*p == ' ' || *p == '\t') ++p;
    if (Lower(std::string(p).substr(0, 3)) == "in ") p += 3;
    const std::string library = Trim(p);
    if (library.empty()) return;
    ENTRY_REPLICATE& r = n.replicates[n.replicateCount++];
    r.entry = entry;
    Put(r.library, sizeof r.library, library);
  } else if (key == "mw estimate") {
    int32_t weight = 0;
    double percent = 0;
    if (!Int(p, &weight) || !Real(p, &percent)) return;
    // A slot whose weight and probability are both zero counts as free, and at most 5 are kept.
    // For "180 71.2", weight 180 is stored with probability 712 tenths.
    int filled = 0;
    while (filled < 5 && (est.weights[filled] != 0 || est.weightProbabilities[filled] != 0)) ++filled;
    if (filled == 5) return;
    est.weights[filled] = weight;
    est.weightProbabilities[filled] = Tenths(percent);
    est.weightsPresent = 1;
    e->hasEstimates = true;
  } else if (key == "cl br estimate") {
    int32_t cl = 0, br = 0;
    double pr[4] = {};
    // Every field is parsed before any is stored, so a bad line leaves the estimates untouched.
    // For "3 0 83.6 99.1 97.5 3.8": Cl 3, Br 0, probabilities 836, 991, 975, 38.
    if (!Int(p, &cl) || !Int(p, &br) || cl < 0 || br < 0 || cl > 99 || br > 99) return;
    for (double& x : pr)
      if (!Real(p, &x)) return;
    est.chlorine = int16_t(cl);
    est.bromine = int16_t(br);
    for (int k = 0; k < 4; ++k) est.halogenProbabilities[k] = Tenths(pr[k]);
    est.halogensPresent = 1;
    e->hasEstimates = true;
  } else if (key == "warning") {
    if (est.warningCount >= ENTRY_MAX_WARNINGS || value.empty()) return;
    Put(est.warnings[est.warningCount++], ENTRY_WARNING_SIZE, value);
    e->hasEstimates = true;
  } else if (key == "error") {
    if (value.empty()) return;
    // A later "Error" line replaces an earlier one.
    Put(est.error, ENTRY_WARNING_SIZE, value);
    e->hasEstimates = true;
  } else if (key == "scan function") Put(l.scanFunctionText, sizeof l.scanFunctionText, value);
  else if (key == "import date") importText(LIST_IMPORT_DATE, l.importDate, sizeof l.importDate);
  else if (key == "data file") {
    // An older build wrote the run's path in UTF-8.
    Put(l.dataFile, sizeof l.dataFile, win::paths::StoredPathText(value));
    l.importItems |= LIST_IMPORT_DATA_FILE;
  }
  else if (key == "scan functions") importText(LIST_IMPORT_SCAN_FUNCTIONS, l.scanFunctions, sizeof l.scanFunctions);
  else if (key == "ion time") importText(LIST_IMPORT_ION_TIME, l.ionTime, sizeof l.ionTime);
  else if (key == "max ric") importText(LIST_IMPORT_MAX_RIC, l.maxRic, sizeof l.maxRic);
  else if (key == "retention time") {
    double t = 0;
    // A negative time is ignored.
    if (Real(p, &t) && t >= 0) l.retentionTime = t, l.importItems |= LIST_IMPORT_RETENTION_TIME;
  } else if (key == "scan range") {
    int32_t first = 0, last = 0;
    // For "612 - 618", the first scan is 612 and the last is 618. A backwards range is dropped, so
    // firstScan <= lastScan holds whenever the bit is set.
    if (Range(value, Int, &first, &last) && first >= 0 && last >= first)
      l.firstScan = first, l.lastScan = last, l.importItems |= LIST_IMPORT_SCAN_RANGE;
  } else if (key == "time range") {
    double first = 0, last = 0;
    if (Range(value, Real, &first, &last) && first >= 0 && last >= first)
      l.firstTime = first, l.lastTime = last, l.importItems |= LIST_IMPORT_TIME_RANGE;
  } else if (key == "baseline correction") {
    const std::string v = Lower(value);
    // Only "yes" or "no", in any case, set the item; other text leaves it unset.
    if (v == "yes" || v == "no") l.baselineCorrected = v == "yes", l.importItems |= LIST_IMPORT_BASELINE;
  } else if (key == "bond") {
    int32_t v[5] = {};
    bool ok = true;
    // The four coordinates must fit int16, and the fifth field (kind) is optional and defaults to
    // 0. "1 2 3" fails at the fourth number, and "99999 0 0 0 7" fails the range.
    for (int i = 0; i < 4 && ok; ++i) ok = Int(p, &v[i]) && v[i] >= INT16_MIN && v[i] <= INT16_MAX;
    if (ok && !Int(p, &v[4])) v[4] = 0;
    // A table holds 127 bonds (254 ends).
    if (ok && v[4] >= 0 && v[4] <= 2 && e->bonds.size() < CHEM_BLOCK_MOST_ITEMS / 2)
      e->bonds.push_back({int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), uint8_t(v[4])});
  } else if (key == "ring" || key == "atom") {
    int32_t x = 0, y = 0;
    // Each coordinate must fit int16. An atom needs a label, so "Atom: 5 5" is dropped, and a
    // label is cut to 6 characters.
    if (!Int(p, &x) || !Int(p, &y) || x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) return;
    auto& list = key == "ring" ? e->rings : e->atoms;
    if (list.size() >= CHEM_BLOCK_MOST_ITEMS) return;
    std::string label = key == "atom" ? Trim(p) : std::string();
    if (key == "atom" && label.empty()) return;
    list.push_back({int16_t(x), int16_t(y), label.substr(0, 6)});
  } else if (key == "cid") {
    int32_t offset = 0, length = 0;
    // A reference is kept only with offset >= 0 and length > 0.
    if (Int(p, &offset) && Int(p, &length) && offset >= 0 && length > 0)
      l.cidReference[0] = uint32_t(offset), l.cidReference[1] = uint32_t(length);
  }
}

}  // namespace

// The entry is reset first, so a failed read leaves the defaults in place. Items run in record
// order, so a later duplicate key overrides an earlier one.
bool ParseEntryText(const std::string& text, size_t at, EntryText* e) {
  *e = EntryText{};
  msp::Record r = msp::ReadRecord(text, at);
  if (!r.Sound()) return false;
  e->name = std::move(r.name);
  for (const auto& [key, value] : r.items) Item(key, value, e);
  e->peaks = std::move(r.peaks);
  return true;
}

// "120-82-1" gives 120821. Digits after the ninth are skipped, so the value stays at most
// 999999999 and fits 32 bits.
uint32_t CasNumber(const std::string& text) {
  uint64_t v = 0;
  int digits = 0;
  for (char c : text) {
    if (c == ';') break;
    if (std::isdigit(static_cast<unsigned char>(c)) && digits < 9) v = v * 10 + uint64_t(c - '0'), ++digits;
  }
  return uint32_t(v);
}

// A base of 99812 gives 1. A base of 1.0 gives 999. A base of 9.99E+09 gives 999 / 9.99E+09,
// bringing that peak to 999. An empty list or one with no positive value gives 1.
double IntensityScale(const std::vector<double>& intensities) {
  double base = 0;
  for (double v : intensities) base = std::max(base, v);
  return base > 0 && (base < 999 || base > 4294967295.0) ? 999 / base : 1;
}

double ListIntensityScale(const std::vector<double>& intensities) {
  // One fractional or over-large value sends the whole list to IntensityScale: with 1.0, 0.61 and
  // 0.11 the scale is 999.
  for (double v : intensities)
    if (v != std::floor(v) || v > 4294967295.0) return IntensityScale(intensities);
  return 1;
}

std::string LibraryNameOf(const std::string& path) {
  // "C:\FUZZ\LIB0.MSP" gives "LIB0". A name that begins with its only dot, such as ".msp", keeps
  // it.
  size_t start = path.find_last_of("\\/");
  start = start == std::string::npos ? 0 : start + 1;
  std::string name = path.substr(start);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

STRUCT_LIST_SPT* MakeListEntry(const EntryText& e, const std::string& listPath, uint32_t entryNumber) {
  std::vector<std::pair<double, double>> peaks = e.peaks;
  // The stable sort keeps peaks of equal mass in their written order.
  std::stable_sort(peaks.begin(), peaks.end(), [](auto& a, auto& b) { return a.first < b.first; });
  STRUCT_LIST_SPT* list = NewListEntry(uint32_t(peaks.size()));
  if (!list) return nullptr;
  Put(list->name, sizeof list->name, e.name);
  Put(list->comment, sizeof list->comment, e.comment);
  Put(list->formula, sizeof list->formula, e.formula);
  list->molecularWeight = uint16_t(e.molecularWeight);
  list->casNumber = e.casNumber;
  list->entryNumber = entryNumber;
  Put(list->listPath, sizeof list->listPath, listPath);
  list->details = e.list;
  std::vector<double> values;
  for (const auto& p : peaks) values.push_back(p.second);
  const double scale = ListIntensityScale(values);
  for (size_t i = 0; i < peaks.size(); ++i) {
    // A scaled value is clamped to the 32-bit limit before the cast.
    const long long v = std::min(std::llround(peaks[i].second * scale), 4294967295LL);
    list->pairs[i] = XTOL_PAIR{peaks[i].first, uint32_t(v), 0};
  }
  list->pairCount = uint32_t(peaks.size());
  // Without a "Mass Range" item, the range is taken from the first and last peaks after sorting.
  if (e.lowMass > 0) {
    list->lowMass = e.lowMass;
    list->highMass = e.highMass;
  } else if (!peaks.empty()) {
    list->lowMass = peaks.front().first;
    list->highMass = peaks.back().first;
  }
  if (e.hasEstimates) {
    // The estimates go into their own block. If it cannot be allocated, the record is freed too.
    list->attached = static_cast<uint8_t*>(AllocBlock(sizeof(ENTRY_ESTIMATES)));
    if (!list->attached) {
      FreeBlock(list);
      return nullptr;
    }
    std::memcpy(list->attached, &e.library.estimates, sizeof(ENTRY_ESTIMATES));
    list->attachedSize = sizeof(ENTRY_ESTIMATES);
  }
  return list;
}

bool HasStructure(const EntryText& e) { return !e.bonds.empty() || !e.rings.empty() || !e.atoms.empty(); }

void WriteStructure(const EntryText& e, uint8_t* b) {
  // Offsets of the table's arrays and counts.
  constexpr size_t kBondX = 0, kBondY = 1016, kBondEnds = 2036, kBondKind = 2040, kRingX = 2294, kRingY = 3310,
                   kRings = 4326, kAtomX = 4330, kAtomY = 5346, kAtoms = 6362, kAtomText = 6624;
  // The whole block is zeroed, so unused slots are 0. A 6-character label fills its slot with no
  // terminator.
  std::memset(b, 0, NIST_CHEM_STRUCT_SIZE);
  auto put = [b](size_t at, int32_t v) { std::memcpy(b + at, &v, 4); };
  const size_t bonds = std::min<size_t>(e.bonds.size(), CHEM_BLOCK_MOST_ITEMS / 2);
  for (size_t i = 0; i < bonds; ++i) {
    const EntryText::Bond& d = e.bonds[i];
    // Bond i uses end slots 2i and 2i+1 in both the X and Y arrays: bond 0 puts x1 at 0, x2 at 4,
    // y1 at 1016 and y2 at 1020.
    put(kBondX + 8 * i, d.x1);
    put(kBondY + 8 * i, d.y1);
    put(kBondX + 8 * i + 4, d.x2);
    put(kBondY + 8 * i + 4, d.y2);
    b[kBondKind + i] = d.kind;
  }
  // The count is stored as ends, two per bond.
  put(kBondEnds, int32_t(2 * bonds));
  const size_t rings = std::min<size_t>(e.rings.size(), CHEM_BLOCK_MOST_ITEMS);
  for (size_t i = 0; i < rings; ++i) {
    put(kRingX + 4 * i, e.rings[i].x);
    put(kRingY + 4 * i, e.rings[i].y);
  }
  put(kRings, int32_t(rings));
  const size_t atoms = std::min<size_t>(e.atoms.size(), CHEM_BLOCK_MOST_ITEMS);
  for (size_t i = 0; i < atoms; ++i) {
    put(kAtomX + 4 * i, e.atoms[i].x);
    put(kAtomY + 4 * i, e.atoms[i].y);
    std::memcpy(b + kAtomText + 6 * i, e.atoms[i].label.data(), std::min<size_t>(e.atoms[i].label.size(), 6));
  }
  put(kAtoms, int32_t(atoms));
}

STRUCT_NIST_SPT* MakeNistEntry(const EntryText& e, const std::string& libraryName, uint32_t entryNumber) {
  // Nominal masses, the shares of one mass summed.
  std::map<uint16_t, double> nominal;
  // Masses are rounded to nominal, so 179.9144 goes to 180, and intensities landing on the same
  // nominal mass are added. Masses outside 1..65535 are dropped, and the map keeps them ascending.
  for (auto& [m, v] : e.peaks) {
    const long mass = std::lround(m);
    if (mass >= 1 && mass <= 65535) nominal[uint16_t(mass)] += v;
  }
  // pairCount is int16, so at most INT16_MAX pairs are kept. At least one pair of room is
  // allocated, even for an entry with no peaks.
  const size_t n = std::min<size_t>(nominal.size(), INT16_MAX);
  auto* nist = static_cast<STRUCT_NIST_SPT*>(
      AllocBlock(uint32_t(offsetof(STRUCT_NIST_SPT, pairs) + std::max<size_t>(n, 1) * sizeof(NIST_PAIR))));
  auto* aux = static_cast<NIST_AUX_DATA*>(AllocBlock(sizeof(NIST_AUX_DATA)));
  auto* details = static_cast<NIST_ENTRY_DETAILS*>(AllocBlock(sizeof(NIST_ENTRY_DETAILS)));
  if (!nist || !aux || !details) {
    FreeBlock(nist);
    FreeBlock(aux);
    FreeBlock(details);
    return nullptr;
  }
  Put(nist->libraryName, sizeof nist->libraryName, libraryName);
  std::vector<double> values;
  for (const auto& p : nominal) values.push_back(p.second);
  const double scale = IntensityScale(values);
  size_t k = 0;
  for (auto& [m, v] : nominal) {
    if (k == n) break;
    nist->pairs[k++] = NIST_PAIR{m, uint32_t(std::min(std::llround(v * scale), 4294967295LL))};
  }
  nist->pairCount = int16_t(n);
  Put(aux->name, sizeof aux->name, e.name);
  Put(aux->formula, sizeof aux->formula, e.formula);
  aux->ids[3] = e.casNumber;
  aux->ids[5] = uint32_t(e.molecularWeight) & 0xFFFF;
  aux->entryWord = entryNumber;
  *details = e.library;
  details->estimatesPresent = e.hasEstimates ? 1 : 0;
  // The details block hangs from aux and is released with it, as in the structure failure below.
  aux->block = reinterpret_cast<uint8_t*>(details);
  aux->blockSize = sizeof *details;
  nist->aux = aux;
  if (HasStructure(e)) {
    nist->chemStruct = static_cast<uint8_t*>(AllocBlock(NIST_CHEM_STRUCT_SIZE));
    if (!nist->chemStruct) {
      // If the table cannot be allocated, no part of the entry is returned.
      ReleaseNistAuxData(aux);
      FreeBlock(nist);
      return nullptr;
    }
    WriteStructure(e, nist->chemStruct);
  }
  return nist;
}

}  // namespace fandor
