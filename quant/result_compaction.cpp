// Unknown-peak filters and the compaction of the result sections.
#include "quant/result_compaction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "orvik32/orvik32_batches.h"
#include "orvik32/whole_sections.h"
#include "quant/compound_fields.h"
#include "quant/compound_method.h"
#include "quant/results_sections.h"
#include "win/win_kernel.h"

namespace {

// Summed in 32 bits. Steps below this index form the first group (identified, missing and failed
// compounds). The filters work on the steps from this index on, and the table rebuild looks for a
// standard's compound only below it.
int32_t FirstGroupSize(const STRUCT_RESULTS_HEADER& h) {
  return int32_t(h.countIdentified) + h.countMissing + h.countFailed;
}

// Temporary file deleted when it goes out of scope.
struct TempSectionFile {
  // Stays empty when MakeTempSectionFile fails after naming a file, because that call clears it.
  // The destructor then deletes nothing, and ok() reports the failure.
  char path[MAX_PATH] = {};
  explicit TempSectionFile(const char* prefix) { MakeTempSectionFile(prefix, path); }
  ~TempSectionFile() {
    if (path[0]) DeleteFileA(path);
  }
  bool ok() const { return path[0] != 0; }
};

// Owns one handle and cannot be copied, so no handle is closed twice. Close clears h, so a later
// Close or the destructor does nothing more.
struct Section {
  HSECTION h = nullptr;
  explicit Section(HSECTION s) : h(s) {}
  ~Section() { Close(); }
  // False when a writing handle's section could not be stored.
  bool Close() {
    const bool closed = !h || CloseSection(h) != FALSE;
    h = nullptr;
    return closed;
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
};

// The whole of a section (empty when absent or unreadable).
std::vector<uint8_t> ReadWhole(const char* file, const char* name, bool* present) {
  // *present turns true as soon as the open succeeds, even if the read then fails and the bytes
  // are cleared. Callers can therefore tell an absent section, which they create, from an
  // unreadable one, which simply yields no records.
  std::vector<uint8_t> bytes;
  *present = false;
  HSECTION s = OpenSectionReadOnly(file, name, nullptr);
  if (!s) return bytes;
  *present = true;
  bytes.resize(GetSectionSize(s));
  if (!bytes.empty() && ReadSectionBytes(s, bytes.data(), uint32_t(bytes.size())) != bytes.size()) bytes.clear();
  CloseReadSection(s);
  return bytes;
}

// Start and length of every record of a TIC chain; a damaged record ends it.
std::vector<std::pair<uint32_t, uint32_t>> TICRecords(const std::vector<uint8_t>& bytes) {
  // Each record begins with a 4-byte length that covers the whole record, head included. For 100
  // bytes holding lengths 40 and 60, the result is (0,40),(40,60). A length below the head size
  // would never advance, and one past the end would overrun, so either stops the walk.
  std::vector<std::pair<uint32_t, uint32_t>> out;
  uint64_t at = 0;
  while (at + TIC_PEAK_HEAD_SIZE <= bytes.size()) {
    uint32_t length = 0;
    std::memcpy(&length, &bytes[at], 4);
    if (length < TIC_PEAK_HEAD_SIZE || at + length > bytes.size()) break;
    out.emplace_back(uint32_t(at), length);
    at += length;
  }
  return out;
}

// Marks a selected step for removal, keeping a standard's peak while unknown
// peaks remain that it quantitates. True when marked and written; a write
// that fails sets *failed.
bool Remove(HSECTION results, const STRUCT_RESULTS_HEADER& h, int32_t index, STRUCT_RESULT_STEP* step, bool k5,
            bool byStandards, bool* failed) {
  // A flagged step (0x100) is kept under byStandards. The exception is a duplicate being dropped
  // (k5) while the header counts no TIC or unknown steps, which lets it go. Without byStandards
  // the flag is ignored.
  if ((step->flags & 0x100) && byStandards && !(k5 && h.countTIC + h.countUnknown == 0)) return false;
  // Marked steps are those with kind at or above RESULT_KIND_REMOVED, so the original kind is kind
  // minus that value. Every reader skips these steps and compaction drops them.
  step->kind += RESULT_KIND_REMOVED;
  if (WriteTolResultStep(results, uint16_t(index), step)) return true;
  *failed = true;
  return false;
}

template <class Select>
int32_t Filter(HSECTION results, STRUCT_RESULTS_HEADER* header, bool x, bool byStandards, Select select) {
  if (!results || !header) return 0;
  const int32_t total = CountTolResultSteps(results);
  int32_t marked = 0;
  for (int32_t i = FirstGroupSize(*header); i < total && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP s;
    if (!ReadTolResultStep(results, uint16_t(i), &s)) return -1;  // a peak not read is none kept
    if (s.kind >= RESULT_KIND_REMOVED) continue;
    // Duplicates count as selected only when removeIdentified was asked for; otherwise they face
    // the same test as other unknown peaks.
    const bool k5 = x && s.kind == RESULT_KIND_DUPLICATE;
    if (!select(s, k5)) continue;
    bool failed = false;
    if (Remove(results, *header, i, &s, k5, byStandards, &failed)) ++marked;
    if (failed) return -1;
  }
  return marked;
}

// Values (166) of the second group's unmarked steps, without duplicates when
// x; false when a step cannot be read (no threshold from the others).
bool Values(HSECTION results, const STRUCT_RESULTS_HEADER& h, bool x, std::vector<float>* values) {
  // Duplicates are left out when x is set, because those go anyway and must not set the maximum or
  // the ranking. Reading one step fewer would skew the threshold, so any read failure returns
  // false.
  std::vector<float>& v = *values;
  v.clear();
  const int32_t total = CountTolResultSteps(results);
  for (int32_t i = FirstGroupSize(h); i < total && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP s;
    if (!ReadTolResultStep(results, uint16_t(i), &s)) return false;
    if (s.kind >= RESULT_KIND_REMOVED) continue;
    if (x && s.kind == RESULT_KIND_DUPLICATE) continue;
    v.push_back(+s.amount);
  }
  return true;
}

}  // namespace

// When the section file cannot be created at the new name, the file is deleted and the path
// cleared, so a failure leaves neither a file nor a name to delete.
BOOL MakeTempSectionFile(const char* prefix, char* path260) {
  if (!MakeTempFileName(prefix, path260)) return FALSE;
  MarkScratchSectionFile(path260);  // made, read and deleted by this process alone
  if (CreateSectionFileAtPath(path260, 0, 0, 1)) return TRUE;
  DeleteFileA(path260);
  path260[0] = 0;
  return FALSE;
}

// The threshold is tenths of a percent of the largest amount. Example: tenthsPercent 25 with a
// largest amount of 400 gives 25·400/1000 = 10, so steps of amount 10 or less are marked. With no
// values the maximum stays 0.
int32_t FilterUnknownsByPercent(HSECTION results, STRUCT_RESULTS_HEADER* header, int16_t tenthsPercent,
                                BOOL removeIdentified, BOOL byStandards) {
  if (!results || !header) return 0;
  const bool x = removeIdentified != 0;
  float max = 0;
  std::vector<float> values;
  // A failed read returns -1 before anything is marked.
  if (!Values(results, *header, x, &values)) return -1;
  for (float v : values) max = std::max(max, v);
  const double threshold = double(tenthsPercent) * max / 1000.0;
  return Filter(results, header, x, byStandards != 0,
                [&](const STRUCT_RESULT_STEP& s, bool k5) { return k5 || s.amount <= threshold; });
}

// A peak is marked when its response is below f times the response of its nearest active standard.
// Example: thousandths 50 and a standard area of 2000 give 100; a peak area of 80 is marked, while
// exactly 100 is not, since the test is strict.
int32_t FilterUnknownsByNearestIS(HSECTION results, STRUCT_RESULTS_HEADER* header, int16_t thousandths,
                                  const STRUCT_ACTIVE_IS_TABLE* table, BOOL removeIdentified, BOOL byStandards) {
  if (!results || !header || !table) return 0;
  const double f = thousandths * 0.001;
  const int16_t basis = header->responseBasis;
  int32_t marked = 0;
  const bool x = removeIdentified != 0;
  const int32_t total = CountTolResultSteps(results);
  for (int32_t i = FirstGroupSize(*header); i < total && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP s;
    if (!ReadTolResultStep(results, uint16_t(i), &s)) return -1;
    if (s.kind >= RESULT_KIND_REMOVED) continue;
    const int32_t n = FindNearestIS(s.retentionTime, table);
    // A negative index, or one past the entries in use, means no usable standard; the step is then
    // left unmarked.
    if (n < 0 || n >= std::min<int32_t>(table->count, ACTIVE_IS_MAX)) continue;
    const ACTIVE_IS_ENTRY& e = table->entries[n];
    const bool k5 = x && s.kind == RESULT_KIND_DUPLICATE;
    // Area against area, or height against height: basis 1 is the area,
    // any other value the height.
    const bool selected =
        f * quant::ResponseOf(basis, e.area, e.height) > quant::ResponseOf(basis, s.area, s.height) || k5;
    if (!selected) continue;
    const int16_t keptStandard = s.standardNumber;
    // The written mark carries the nearest standard's compound number in standardNumber.
    s.standardNumber = int16_t(e.compoundNumber);
    bool failed = false;
    if (Remove(results, *header, i, &s, k5, byStandards != 0, &failed)) ++marked;
    else s.standardNumber = keptStandard;
    if (failed) return -1;
  }
  return marked;
}

// The amounts are insertion-sorted, largest first, into up to count slots. The threshold is the
// count-th largest value, and only amounts strictly below it are marked, so ties with it all stay.
// Example: n 2 and amounts 5, 9, 7 give the list [9,7] and threshold 7, so only 5 is marked.
int32_t FilterUnknownsByLargestN(HSECTION results, STRUCT_RESULTS_HEADER* header, int16_t n, BOOL removeIdentified,
                                 BOOL byStandards) {
  if (!results || !header) return 0;
  const int32_t count = std::max<int32_t>(n, 0);
  // The extra 4 bytes keep the block non-empty when n is 0 or negative. A failed allocation
  // returns 0, as if nothing was marked.
  auto* list = static_cast<float*>(AllocBlock(uint32_t(4 * count + 4)));
  if (!list) return 0;
  const bool x = removeIdentified != 0;
  int32_t held = 0;
  std::vector<float> values;
  if (!Values(results, *header, x, &values)) {
    FreeBlock(list);
    return -1;
  }
  for (float v : values) {
    int32_t at = 0;
    while (at < held && !(list[at] < v)) ++at;
    if (at >= count) continue;
    // When the list is full, shifting stops at the last slot, so the smallest value falls off.
    const int32_t last = std::min(held, count - 1);
    for (int32_t k = last; k > at; --k) list[k] = list[k - 1];
    list[at] = v;
    held = std::min(held + 1, count);
  }
  // With fewer values than n, or n at most 0, the threshold is 0, and only amounts below 0 and
  // dropped duplicates are marked.
  const double threshold = count > 0 && held == count ? double(list[count - 1]) : 0.0;
  FreeBlock(list);
  return Filter(results, header, x, byStandards != 0,
                [&](const STRUCT_RESULT_STEP& s, bool k5) { return k5 || s.amount < threshold; });
}

// Without removeIdentified, returns 0 without reading the section.
int32_t FilterIdentifiedUnknowns(HSECTION results, STRUCT_RESULTS_HEADER* header, BOOL removeIdentified,
                                 BOOL byStandards) {
  if (!removeIdentified) return 0;
  return Filter(results, header, true, byStandards != 0, [](const STRUCT_RESULT_STEP&, bool k5) { return k5; });
}

// byStandards is passed as true when unknownQuantKind is 0 or 1. Any filter kind other than the
// three named still drops duplicates when asked.
int32_t ApplyUnknownPeakFilter(HSECTION results, STRUCT_RESULTS_HEADER* header, const STRUCT_DH_GLOBAL_PARAMS* global,
                               const STRUCT_ACTIVE_IS_TABLE* table) {
  if (!results || !header || !global) return 0;
  const BOOL x = global->removeIdentifiedUnknowns != 0;
  const BOOL g = global->unknownQuantKind == 0 || global->unknownQuantKind == 1;
  switch (global->unknownFilterKind) {
    case UNKNOWN_FILTER_PERCENT:
      return FilterUnknownsByPercent(results, header, global->filterPercentTenths, x, g);
    case UNKNOWN_FILTER_NEAREST_IS:
      return FilterUnknownsByNearestIS(results, header, global->filterIsThousandths, table, x, g);
    case UNKNOWN_FILTER_LARGEST_N:
      return FilterUnknownsByLargestN(results, header, global->filterLargestCount, x, g);
    default:
      return FilterIdentifiedUnknowns(results, header, x, g);
  }
}

// For each entry, the first first-group step with its compound number is located. FindPeakInWindow
// then searches the second group (g1 to total) for the peak's new index. -2 fails the whole
// rebuild; any other negative result, or a compound with no first-group step, drops the entry.
// Kept entries move to the front in their old order.
BOOL RebuildActiveISTable(HSECTION results, const STRUCT_RESULTS_HEADER* header, STRUCT_ACTIVE_IS_TABLE* table) {
  if (!results || !header || !table) return FALSE;
  const int32_t g1 = FirstGroupSize(*header);
  const int32_t total = CountTolResultSteps(results);
  if (total < 0) return FALSE;
  // Clamped so that a damaged count cannot index past the entries.
  const int32_t count = std::clamp<int32_t>(table->count, 0, ACTIVE_IS_MAX);
  // Built aside: a step that cannot be read leaves the caller's table as it
  // was, and is no standard whose peak went.
  STRUCT_ACTIVE_IS_TABLE rebuilt = *table;
  int32_t kept = 0;
  for (int32_t e = 0; e < count; ++e) {
    ACTIVE_IS_ENTRY entry = table->entries[e];
    int32_t peak = -1;
    for (int32_t i = 0; i < g1 && i < total && i <= 0xFFFF; ++i) {
      STRUCT_RESULT_STEP s;
      if (!ReadTolResultStep(results, uint16_t(i), &s)) return FALSE;
      if (s.compoundNumber != entry.compoundNumber) continue;
      STRUCT_RESULT_STEP found;
      peak = FindPeakInWindow(results, g1, total, &s, &found);
      if (peak == -2) return FALSE;
      break;
    }
    if (peak < 0) continue;
    entry.stepIndex = peak;
    rebuilt.entries[kept++] = entry;
  }
  // The slots left over are zeroed, so no stale entry remains beyond the new count.
  for (int32_t e = kept; e < count; ++e) std::memset(&rebuilt.entries[e], 0, sizeof rebuilt.entries[e]);
  rebuilt.count = kept;
  *table = rebuilt;
  return TRUE;
}

// Steps with a negative kind are dropped along with marked ones. The kind counts are rebuilt from
// the steps that stay. A compound step gets its new position as stepIndex; any other step gets -1
// and a link to a TIC record.
BOOL CompactResults(const char* dataFile, const char* resultsFile, int32_t compoundSteps,
                    STRUCT_ACTIVE_IS_TABLE* table) {
  if (!dataFile || !resultsFile) return FALSE;
  // What the data file holds is read and replaced under its claim.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  // The results are read whole and compacted in memory, then replace the
  // target's section in one write: the source may be the target itself.
  std::vector<uint8_t> in;
  {
    Section s(OpenTolResultsReadOnly(resultsFile));
    if (!s.h) return FALSE;
    in.resize(GetSectionSize(s.h));
    if (ReadSectionBytes(s.h, in.data(), uint32_t(in.size())) != in.size()) return FALSE;
  }
  bool ticPresent = false;
  const std::vector<uint8_t> tics = ReadWhole(dataFile, TICS_SECTION, &ticPresent);
  if (!ticPresent) {
    HSECTION s = CreateTICData(dataFile);
    if (!s || !CloseSection(s)) return FALSE;
  }
  const auto records = TICRecords(tics);

  STRUCT_RESULTS_HEADER header;
  // OpenTolResultsReadOnly only hands out a section with a whole header and whole steps of the
  // current version, so the header copy and step count stay inside in.
  std::memcpy(&header, in.data(), RESULTS_HEADER_SIZE);
  header.countIdentified = header.countMissing = header.countFailed = 0;
  header.countTIC = header.countDuplicate = header.countUnknown = 0;
  std::vector<uint8_t> out(RESULTS_HEADER_SIZE);
  out.reserve(in.size());

  const int32_t total = int32_t((in.size() - RESULTS_HEADER_SIZE) / RESULT_STEP_SIZE);
  size_t nextTic = 0;
  uint32_t written = 0;
  // Stops once 0x10000 steps are written, since stepIndex and the step addresses are 16-bit.
  for (int32_t i = 0; i < total && i <= 0xFFFF && written <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP s;
    std::memcpy(&s, &in[RESULTS_HEADER_SIZE + size_t(i) * RESULT_STEP_SIZE], RESULT_STEP_SIZE);
    if (s.kind >= RESULT_KIND_REMOVED || s.kind < 0) continue;
    if (i < compoundSteps) {
      s.stepIndex = int16_t(written);
      s.ticPeakOffset = s.ticHitOffset = 0;
    } else {
      s.stepIndex = -1;
      s.ticPeakOffset = s.ticHitOffset = 0;
      // Kept steps that have a TIC take the records in order. CompactAllSections runs
      // CompactTICPeaks first, which leaves one record per kept step, so the n-th such step gets
      // record n.
      if (!records.empty() && s.ticIndex != -1 && nextTic < records.size()) {
        const auto [at, length] = records[nextTic];
        uint32_t firstHit = 0;
        // The 4 bytes at offset 10 of the record are read as the first hit's offset within the
        // record, which makes ticHitOffset an offset into the whole section.
        std::memcpy(&firstHit, &tics[at + 10], 4);
        s.ticPeakOffset = at;
        s.ticHitOffset = at + firstHit;
        s.ticNumber = int16_t(nextTic);
        ++nextTic;
      }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
    out.insert(out.end(), bytes, bytes + RESULT_STEP_SIZE);
    ++written;
    AddResultKindCount(&header, s.kind, 1);
  }
  std::memcpy(out.data(), &header, RESULTS_HEADER_SIZE);
  if (!orvik::WriteWholeSection(dataFile, RESULTS_SECTION, out)) return FALSE;
  // The table is rebuilt from the results just written and the new header, so the standards point
  // at the compacted indexes.
  if (table && table->count > 0) {
    // The results just written that cannot be read back give no table.
    Section compacted(OpenTolResultsReadOnly(dataFile));
    if (!compacted.h || !RebuildActiveISTable(compacted.h, &header, table)) return FALSE;
  }
  return TRUE;
}

// The results are copied in first. Qualifier record i pairs with compound step i, and the records
// of kept steps are appended in order to a temporary section. The data file's section is replaced
// only when every read, write and close succeeded. The temporary file is deleted on return.
BOOL CompactQualifiers(const char* dataFile, const char* resultsFile, int32_t n) {
  if (!dataFile || !resultsFile) return FALSE;
  // What the data file holds is read and replaced under its claim.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  if (!CopySection(resultsFile, RESULTS_SECTION, dataFile, RESULTS_SECTION)) return FALSE;
  Section qualifiers(OpenQualifierDataReadOnly(dataFile));
  Section results(OpenTolResultsReadOnly(resultsFile));
  if (!qualifiers.h || !results.h) return FALSE;
  // Records that do not pair with the compound steps cannot be compacted;
  // the data file keeps its own.
  if (CountQualifierCompounds(qualifiers.h) != n) return FALSE;
  TempSectionFile temp("Qual");
  if (!temp.ok()) return FALSE;
  Section out(CreateQualifierData(temp.path, 0));
  if (!out.h) return FALSE;
  bool ok = true;
  // Capped at 0x7FFF because GetQualifierRecord takes a 16-bit index.
  for (int32_t i = 0; i < n && i <= 0x7FFF && ok; ++i) {
    STRUCT_RESULT_STEP s;
    if (!ReadTolResultStep(results.h, uint16_t(i), &s)) {
      ok = false;
      break;
    }
    if (s.kind >= RESULT_KIND_REMOVED) continue;
    STRUCT_QUALIFIER_RECORD q;
    ok = GetQualifierRecord(qualifiers.h, int16_t(i), &q) &&
         WriteSectionBytes(out.h, &q, sizeof q) == sizeof q;
  }
  // The new section is closed before the copy, because only a successful close stores it.
  ok = out.Close() && ok;
  qualifiers.Close();
  results.Close();
  if (ok) ok = CopySection(temp.path, QUALIFIERS_SECTION, dataFile, QUALIFIERS_SECTION) != FALSE;
  return ok ? TRUE : FALSE;
}

// Every second-group step with a TIC consumes the next record, marked or not, so records stay
// paired with their steps. Only kept steps' records are written, with the 2-byte number at offset
// 6 set to their new step index. Example: with compoundSteps 10, TIC steps 10 kept, 11 marked and
// 12 kept write records 0 and 2, numbered 10 and 11.
BOOL CompactTICPeaks(const char* dataFile, const char* resultsFile, int32_t compoundSteps) {
  if (!dataFile || !resultsFile) return FALSE;
  // What the data file holds is read and replaced under its claim.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  if (!CopySection(resultsFile, RESULTS_SECTION, dataFile, RESULTS_SECTION)) return FALSE;
  bool present = false;
  const std::vector<uint8_t> tics = ReadWhole(dataFile, TICS_SECTION, &present);
  if (!present) {
    HSECTION s = CreateTICData(dataFile);
    if (!s || !CloseSection(s)) return FALSE;
  }
  const auto records = TICRecords(tics);
  Section results(OpenTolResultsReadOnly(resultsFile));
  if (!results.h) return FALSE;
  TempSectionFile temp("TIC");
  if (!temp.ok()) return FALSE;
  Section out(CreateSection(temp.path, TICS_SECTION, nullptr));
  if (!out.h) return FALSE;
  const int32_t total = CountTolResultSteps(results.h);
  bool ok = true;
  size_t next = 0;
  int32_t passed = 0;
  // The walk ends when the records run out; later steps have none to consume.
  for (int32_t i = std::max(compoundSteps, 0); i < total && i <= 0xFFFF && next < records.size() && ok; ++i) {
    STRUCT_RESULT_STEP s;
    if (!ReadTolResultStep(results.h, uint16_t(i), &s)) {
      ok = false;
      break;
    }
    const bool kept = s.kind < RESULT_KIND_REMOVED;
    if (s.ticIndex != -1) {
      const auto [at, length] = records[next++];
      if (kept) {
        // TICRecords guarantees that at plus length lies within tics.
        std::vector<uint8_t> record(tics.begin() + at, tics.begin() + at + length);
        const int16_t number = int16_t(compoundSteps + passed);
        std::memcpy(&record[6], &number, 2);
        ok = WriteSectionBytes(out.h, record.data(), length) == length;
      }
    }
    if (kept) ++passed;
  }
  ok = out.Close() && ok;
  results.Close();
  if (ok) ok = CopySection(temp.path, TICS_SECTION, dataFile, TICS_SECTION) != FALSE;
  return ok ? TRUE : FALSE;
}

// The claim is held across all three calls, and each call takes it again. TIC records are
// compacted before the results, which pair with them by order. n serves both as the qualifier
// count and as the number of compound steps.
BOOL CompactAllSections(const char* dataFile, const char* resultsFile, int32_t n) {
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  return CompactQualifiers(dataFile, resultsFile, n) && CompactTICPeaks(dataFile, resultsFile, n) &&
                 CompactResults(dataFile, resultsFile, n, nullptr)
             ? TRUE
             : FALSE;
}
