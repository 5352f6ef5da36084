// Method sections copied between files; calibration comparisons and saves.
#include "quant/method_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/whole_sections.h"
#include "quant/compound_method.h"
#include "quant/internal_standards.h"
#include "quant/compound_fields.h"
#include "quant/results_sections.h"
#include "quant/section_names.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace {

constexpr char kRevisionLog[] = "RevisionLog";

// A section's bytes read into a buffer the thread keeps, grown as needed:
// the method's sections are compared at every run, and fresh memory for
// each would cost more than the comparison. False when it cannot be read.
bool ReadInto(const char* path, const char* name, std::vector<uint8_t>& buffer, uint32_t* size) {
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  if (!s) return false;
  *size = GetSectionSize(s);
  bool ok = *size != 0xFFFFFFFFu && *size <= orvik::kWholeSectionLimit;
  if (ok && buffer.size() < *size) buffer.resize(*size);
  ok = ok && (*size == 0 || ReadSection(s, buffer.data(), *size) == *size);
  CloseReadSection(s);
  return ok;
}

// Whether the destination holds the source's section byte for byte.
bool SameSection(const char* destination, const char* source, const char* name) {
  thread_local std::vector<uint8_t> a, b;
  uint32_t sizeA = 0, sizeB = 0;
  return ReadInto(source, name, a, &sizeA) && ReadInto(destination, name, b, &sizeB) && sizeA == sizeB &&
         (sizeA == 0 || std::memcmp(a.data(), b.data(), sizeA) == 0);
}

// skipSame: a section the destination already holds unchanged is not
// written again (a method copied into a data file at every run mostly is).
// sourceNames, when given, lists the source's sections.
bool CopyBuilt(const char* destination, const char* source, const char* base, uint16_t id, uint16_t address,
               const char* tag, bool required, bool skipSame = false, const quant::SectionNames* sourceNames = nullptr) {
  char name[128] = {};
  if (!BuildDHSectionName(name, base, id, address, tag)) return !required;
  // A table that cannot be told there is no table missing.
  const int32_t there = sourceNames ? sourceNames->There(name) : SectionThere(source, name);
  if (there < 0) return false;
  if (there == 0) return !required;
  if (skipSame && SameSection(destination, source, name)) return true;
  // Optional is what the source may lack: one it holds is copied or fails.
  return CopySection(source, name, destination, name) != FALSE;
}

bool CopyPlain(const char* destination, const char* source, const char* name, bool required,
               bool skipSame = false, const quant::SectionNames* sourceNames = nullptr) {
  const int32_t there = sourceNames ? sourceNames->There(name) : SectionThere(source, name);
  if (there < 0) return false;
  if (there == 0) return !required;
  if (skipSame && SameSection(destination, source, name)) return true;
  return CopySection(source, name, destination, name) != FALSE;
}

uint8_t* Bytes(STRUCT_DH_COMPOUND* c) { return reinterpret_cast<uint8_t*>(c); }
const uint8_t* Bytes(const STRUCT_DH_COMPOUND* c) { return reinterpret_cast<const uint8_t*>(c); }

constexpr uint16_t kCalFlagBits = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 10) | (1u << 11);

// Every record of a table; false when one could not be read (a record not
// read is no record of zeros).
bool ReadAll(HDHTABLE t, std::vector<STRUCT_DH_COMPOUND>* out) {
  out->clear();
  const int32_t n = CountDHRecords(t);
  for (int32_t i = 0; i < n; ++i) {
    STRUCT_DH_COMPOUND c;
    if (!GetDHRecord(t, i, &c)) return false;
    out->push_back(c);
  }
  return n >= 0;
}

// Both compound tables, read whole; false when either will not open or
// cannot be read.
bool ReadTables(const char* first, const char* second, uint16_t id, uint16_t address, const char* tag,
                std::vector<STRUCT_DH_COMPOUND>* a, std::vector<STRUCT_DH_COMPOUND>* b) {
  if (!first || !second || !tag) return false;
  HDHTABLE ta = OpenCompoundTable(first, id, address, tag);
  HDHTABLE tb = OpenCompoundTable(second, id, address, tag);
  const bool ok = ta && tb && ReadAll(ta, a) && ReadAll(tb, b);
  if (ta) FreeDHRecordSet(ta);
  if (tb) FreeDHRecordSet(tb);
  return ok;
}

// The compounds a comparison or save covers: all, or the one and, when it
// is an internal standard, the active analytes of its group.
std::vector<int32_t> Covered(const std::vector<STRUCT_DH_COMPOUND>& c, int32_t index) {
  std::vector<int32_t> out;
  if (index < 0) {
    for (int32_t i = 0; i < int32_t(c.size()); ++i) out.push_back(i);
    return out;
  }
  if (index >= int32_t(c.size())) return out;
  out.push_back(index);
  if (c[index].flags & 0x100)
    for (int32_t i = 0; i < int32_t(c.size()); ++i)
      if (i != index && !(c[i].flags & 0x100) && c[i].usesInternalStandard != 0 &&
          c[i].internalStandard == c[index].internalStandard)
        out.push_back(i);
  return out;
}

BOOL CompareAll(const std::vector<STRUCT_DH_COMPOUND>& a, const std::vector<STRUCT_DH_COMPOUND>& b, int32_t index,
                const std::function<bool(const STRUCT_DH_COMPOUND&, const STRUCT_DH_COMPOUND&)>& agree) {
  const std::vector<int32_t> which = Covered(a, index);
  if (index >= 0 && which.empty()) return FALSE;
  for (int32_t i : which)
    if (!agree(a[size_t(i)], b[size_t(i)])) return FALSE;
  return TRUE;
}

constexpr char kSaveOwner[] = "Calibration Save";
constexpr uint32_t kSaveWaitMs = 30000;

// The method's claim, the one a quantitation holds for its whole run: a
// save waits for a running quantitation to end, and is refused (saying by
// whom) when it does not end in time.
class MethodClaim {
 public:
  explicit MethodClaim(const char* method) : method_(method) {
    held_ = LockFileAccess(method, kSaveOwner, nullptr, kSaveWaitMs) != FALSE;
    if (held_) return;
    char owner[200] = {}, text[300 + MAX_PATH];
    GetFileLockOwner(method, owner, sizeof owner);
    std::snprintf(text, sizeof text, "Cannot save the calibration. '%s' is in use by '%s'", method, owner);
    PostStatusText(nullptr, 1, text);
  }
  ~MethodClaim() {
    if (held_) UnlockFileAccess(method_);
  }
  MethodClaim(const MethodClaim&) = delete;
  MethodClaim& operator=(const MethodClaim&) = delete;
  bool held() const { return held_; }

 private:
  const char* method_;
  bool held_ = false;
};

// The data file's calibration-log rows merged into the method's log as it
// stands now: a row the method holds already (the same bytes) is that row,
// any other is added at the end; (*rowOf)[j] is the method's row of the
// data file's row j. Rows other programs added stay where they are. False
// when a log cannot be read or written.
bool MergeCalibrationLog(const char* methodFile, const char* dataFile, uint16_t id, uint16_t address,
                         const char* tag, std::vector<int32_t>* rowOf) {
  rowOf->clear();
  char name[128] = {};
  // A data file without a log is no calibration to save.
  if (!BuildDHSectionName(name, "CalibrationLog", id, address, tag) || SectionThere(dataFile, name) <= 0) return false;
  auto readRows = [](HDHTABLE t, std::vector<DH_CALIBRATION_LOG_ROW>* rows) {
    const int32_t n = CountDHRecords(t);
    if (n < 0) return false;
    rows->resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
      if (!GetDHRecord(t, i, &(*rows)[size_t(i)])) return false;
    return true;
  };
  std::vector<DH_CALIBRATION_LOG_ROW> theirs, ours;
  HDHTABLE d = OpenDHTableSection(dataFile, name, sizeof(DH_CALIBRATION_LOG_ROW), FALSE);
  if (!d) return false;
  const bool read = readRows(d, &theirs);
  FreeDHRecordSet(d);
  if (!read) return false;
  // The method's log that cannot be told there is not made anew: its rows
  // would be lost.
  const int32_t methodHas = SectionThere(methodFile, name);
  if (methodHas < 0) return false;
  HDHTABLE m = methodHas > 0 ? OpenDHTableSection(methodFile, name, sizeof(DH_CALIBRATION_LOG_ROW), TRUE)
                             : CreateDHTable(methodFile, name, sizeof(DH_CALIBRATION_LOG_ROW));
  if (!m) return false;
  bool ok = readRows(m, &ours);
  std::vector<bool> taken(ours.size(), false);
  for (size_t j = 0; ok && j < theirs.size(); ++j) {
    int32_t at = -1;
    for (size_t k = 0; k < ours.size() && at < 0; ++k) {
      if (!taken[k] && std::memcmp(&ours[k], &theirs[j], sizeof ours[k]) == 0) at = int32_t(k);
    }
    if (at < 0) {
      ok = AppendDHRecord(m, &theirs[j]) != FALSE;
      at = int32_t(ours.size());
      ours.push_back(theirs[j]);
      taken.push_back(true);
    } else {
      taken[size_t(at)] = true;
    }
    rowOf->push_back(at);
  }
  FreeDHRecordSet(m);
  return ok;
}

// The rows of a record's points, numbered in the data file's log, as the
// method's log numbers them; false when one does not fit.
bool RenumberRows(STRUCT_DH_COMPOUND* record, const std::vector<int32_t>& rowOf) {
  for (DH_CALIBRATION_LEVEL& level : record->levels) {
    const int n = std::clamp<int>(level.count, 0, int(std::size(level.rows)));
    for (int p = 0; p < n; ++p) {
      const int16_t row = level.rows[p];
      if (row < 0 || size_t(row) >= rowOf.size()) continue;
      if (rowOf[size_t(row)] > INT16_MAX) return false;
      level.rows[p] = int16_t(rowOf[size_t(row)]);
    }
  }
  return true;
}

// The points another program saved into the method since the data file's
// copy was made (their log rows are none the data file knows), kept beside
// the saved ones: a level's points are never copied whole over another
// run's. A point whose row the data file knows is the data file's to keep
// or drop. An averaged level is one point and is taken as saved. *added:
// a point was kept, so the curve must be fitted again.
void KeepOthersPoints(STRUCT_DH_COMPOUND* record, const STRUCT_DH_COMPOUND& held, const std::vector<int32_t>& rowOf,
                      bool* added) {
  *added = false;
  auto known = [&](int16_t row) { return std::find(rowOf.begin(), rowOf.end(), int32_t{row}) != rowOf.end(); };
  for (size_t level = 0; level < std::size(record->levels); ++level) {
    const size_t marksAt = offsetof(STRUCT_DH_COMPOUND, levelMarks) + sizeof(DH_LEVEL_MARKS) * level;
    DH_LEVEL_MARKS mine, theirs;
    std::memcpy(&mine, Bytes(record) + marksAt, sizeof mine);
    std::memcpy(&theirs, Bytes(&held) + marksAt, sizeof theirs);
    if (mine.replicates != 0 || theirs.replicates != 0) continue;
    DH_CALIBRATION_LEVEL& l = record->levels[level];
    const DH_CALIBRATION_LEVEL& h = held.levels[level];
    int n = std::clamp<int>(l.count, 0, int(std::size(l.rows)));
    const int m = std::clamp<int>(h.count, 0, int(std::size(h.rows)));
    uint16_t inUse = l.pointsInUse;
    for (int p = 0; p < m && n < int(std::size(l.rows)); ++p) {
      const int16_t row = h.rows[p];
      bool there = known(row);
      for (int q = 0; q < n && !there; ++q) there = l.rows[q] == row;
      if (there) continue;
      l.rows[n] = row;
      l.responses[n] = h.responses[p];
      const uint16_t bit = uint16_t(1u << n), from = uint16_t(1u << p);
      inUse = uint16_t((inUse & ~bit) | ((h.pointsInUse & from) ? bit : 0));
      mine.flaggedU = uint16_t((mine.flaggedU & ~bit) | ((theirs.flaggedU & from) ? bit : 0));
      mine.secondMask = uint16_t((mine.secondMask & ~bit) | ((theirs.secondMask & from) ? bit : 0));
      ++n;
      *added = true;
    }
    l.count = int16_t(n);
    l.pointsInUse = inUse;
    std::memcpy(Bytes(record) + marksAt, &mine, sizeof mine);
  }
}

// The data file's revision-log lines the method does not hold, added to
// the method's log as it stands now.
bool MergeRevisionLog(const char* methodFile, const char* dataFile) {
  const int32_t theirsThere = SectionThere(dataFile, kRevisionLog);
  if (theirsThere <= 0) return theirsThere == 0;
  std::string theirs, ours;
  if (!orvik::ReadWholeSection(dataFile, kRevisionLog, &theirs)) return false;
  const int32_t oursThere = SectionThere(methodFile, kRevisionLog);
  if (oursThere < 0 || (oursThere > 0 && !orvik::ReadWholeSection(methodFile, kRevisionLog, &ours))) return false;
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      out.push_back(text.substr(at, end - at));
      at = end;
    }
    return out;
  };
  std::vector<std::string> held = lines(ours);
  std::string merged = ours;
  for (const std::string& line : lines(theirs)) {
    auto it = std::find(held.begin(), held.end(), line);
    if (it != held.end()) {
      held.erase(it);
      continue;
    }
    if (!merged.empty() && merged.back() != '\n') merged += "\r\n";
    merged += line;
  }
  return merged == ours || orvik::WriteWholeSection(methodFile, kRevisionLog, merged);
}

// The curve last fitted to a record (coefficients, range, fit and
// correlation) put back from another record.
void KeepFittedCurve(STRUCT_DH_COMPOUND* record, const STRUCT_DH_COMPOUND& from) {
  std::memcpy(record->coefficients, from.coefficients, sizeof record->coefficients);
  std::memcpy(record->calibrationValues, from.calibrationValues, sizeof record->calibrationValues);
  record->fittedCurve = from.fittedCurve;
  record->fittedOrigin = from.fittedOrigin;
  record->correlation = from.correlation;
}

// Saves into the method in one change under its claim: only the covered
// compounds are written, each over the method's record as it stands now,
// and nothing lands unless every step succeeded.
BOOL SaveToMethod(const char* methodFile, const char* dataFile, int32_t index, uint16_t id, uint16_t address,
                  const char* tag, bool wholeRecords) {
  if (!methodFile || !dataFile || !tag) return FALSE;
  MethodClaim claim(methodFile);
  if (!claim.held()) return FALSE;
  orvik::FileChange change(methodFile);
  if (!change.held()) return FALSE;
  // A method saved from itself has its logs already. Another's logs are
  // merged into the method's as they stand now, never copied over them.
  const bool same = win::paths::SameFile(methodFile, dataFile);
  std::vector<int32_t> rowOf;
  if (!same && !MergeCalibrationLog(methodFile, dataFile, id, address, tag, &rowOf)) return FALSE;
  // The method's quantitation settings, for fitting a curve again.
  STRUCT_DH_GLOBAL_PARAMS global{};
  if (!same) {
    HDHTABLE g = OpenGlobalTable(methodFile, id, address, tag);
    const bool read = g && ReadGlobalTable(g, &global);
    if (g) FreeDHRecordSet(g);
    if (!read) return FALSE;
  }
  HDHTABLE m = OpenDHRecordSetForUpdate(methodFile, id, address, tag);
  HDHTABLE d = OpenCompoundTable(dataFile, id, address, tag);
  bool ok = m && d && CountDHRecords(m) == CountDHRecords(d);
  if (ok) {
    std::vector<STRUCT_DH_COMPOUND> data;
    ok = ReadAll(d, &data);
    const std::vector<int32_t> which = Covered(data, index);
    ok = ok && (!which.empty() || index < 0);
    for (int32_t i : which) {
      STRUCT_DH_COMPOUND record;
      if (!GetDHRecord(m, i, &record)) {
        ok = false;
        break;
      }
      const STRUCT_DH_COMPOUND held = record;
      if (wholeRecords) record = data[size_t(i)];
      else MoveCompoundCalFields(&record, &data[size_t(i)]);
      if (!same && !RenumberRows(&record, rowOf)) {
        ok = false;
        break;
      }
      bool added = false;
      if (!same) KeepOthersPoints(&record, held, rowOf, &added);
      // Points no curve can be fitted to clear an analyte's curve, as a run
      // clears it; a standard's one amount keeps the method's curve beside
      // them, as a run keeps it. One compound never fails the others' save.
      if (added && quant::FitCurve(&record, nullptr, &global.quant).known() != quant::Known::kValue &&
          global.quant.calculationType == 3 && (record.flags & quant::kFlagStandard))
        KeepFittedCurve(&record, held);
      if (!PutDHRecord(m, i, &record)) {
        ok = false;
        break;
      }
    }
  }
  if (m) FreeDHRecordSet(m);
  if (d) FreeDHRecordSet(d);
  if (ok && !same) ok = MergeRevisionLog(methodFile, dataFile);
  return ok && change.Commit() ? TRUE : FALSE;
}

}  // namespace

void MoveCompoundCalFields(STRUCT_DH_COMPOUND* receiver, const STRUCT_DH_COMPOUND* giver) {
  if (!receiver || !giver) return;
  uint8_t* r = Bytes(receiver);
  const uint8_t* g = Bytes(giver);
  // Everything of the fit from byte 52 up to the levels; each level but its
  // amount, which the receiver keeps; the marks on the levels' points.
  constexpr size_t fitAt = offsetof(STRUCT_DH_COMPOUND, calibrationByte52);
  constexpr size_t levelsAt = offsetof(STRUCT_DH_COMPOUND, levels);
  std::memcpy(r + fitAt, g + fitAt, levelsAt - fitAt);
  constexpr size_t afterAmount = offsetof(DH_CALIBRATION_LEVEL, pointsInUse);
  for (size_t level = 0; level < std::size(receiver->levels); ++level) {
    const size_t at = levelsAt + sizeof(DH_CALIBRATION_LEVEL) * level + afterAmount;
    std::memcpy(r + at, g + at, sizeof(DH_CALIBRATION_LEVEL) - afterAmount);
  }
  constexpr size_t marksAt = offsetof(STRUCT_DH_COMPOUND, levelMarks);
  std::memcpy(r + marksAt, g + marksAt, sizeof receiver->levelMarks);
  receiver->flags = uint16_t(receiver->flags | (giver->flags & kCalFlagBits));
}

BOOL MORVEX_CopyDHGlobalMethod(const char* destination, const char* source, uint16_t id, uint16_t address) {
  if (!destination || !source) return FALSE;
  orvik::FileChange change(destination);
  return change.held() && CopyBuilt(destination, source, "GlobalParams", id, address, "1", true) &&
                 CopyBuilt(destination, source, "DataMethod", id, address, "1", false) &&
                 CopyBuilt(destination, source, "TimeEvents", id, address, "1", true) &&
                 CopyPlain(destination, source, kRevisionLog, false) && change.Commit()
             ? TRUE
             : FALSE;
}

BOOL MORVEX_CopyDHCmpdTableMethod(const char* destination, const char* source, uint16_t id, uint16_t address) {
  if (!destination || !source) return FALSE;
  orvik::FileChange change(destination);
  return change.held() && CopyBuilt(destination, source, "PeakTable", id, address, "1", true) &&
                 CopyBuilt(destination, source, "CalibrationLog", id, address, "1", false) &&
                 CopyPlain(destination, source, kRevisionLog, false) && change.Commit()
             ? TRUE
             : FALSE;
}

BOOL MORVEX_CopyDHMethod(const char* destination, const char* source, uint16_t id, uint16_t address) {
  if (!destination || !source) return FALSE;
  HDHTABLE g = OpenGlobalTable(source, id, address, "1");
  if (!g) return FALSE;
  FreeDHRecordSet(g);
  // The copy lands in one commit under the destination's claim: an
  // interrupted copy leaves the earlier method whole rather than its global
  // part new and its compounds old.
  const orvik::FileClaim claim(destination);
  if (!claim.held()) return FALSE;
  const bool batch = BeginSectionBatch(destination) != FALSE;
  // The same sections as the global and compound-table copies, in the same
  // order; what the destination holds already stays out of the commit.
  const quant::SectionNames names(source);
  bool ok = CopyBuilt(destination, source, "GlobalParams", id, address, "1", true, true, &names) &&
            CopyBuilt(destination, source, "DataMethod", id, address, "1", false, true, &names) &&
            CopyBuilt(destination, source, "TimeEvents", id, address, "1", true, true, &names) &&
            CopyPlain(destination, source, kRevisionLog, false, true, &names) &&
            CopyBuilt(destination, source, "PeakTable", id, address, "1", true, true, &names) &&
            CopyBuilt(destination, source, "CalibrationLog", id, address, "1", false, true, &names) &&
            CopyPlain(destination, source, kRevisionLog, false, true, &names);
  ok = ok && CopyBuilt(destination, source, "MSReportFormat2", id, address, "1", false, true, &names);
  if (batch) {
    if (ok) ok = CommitSectionBatch(destination) != FALSE;
    else AbortSectionBatch(destination);
  }
  return ok ? TRUE : FALSE;
}

BOOL MORVEX_HasCaliDataChanged(const char* first, const char* second, int32_t index, uint16_t id, uint16_t address,
                               const char* tag) {
  std::vector<STRUCT_DH_COMPOUND> a, b;
  if (!ReadTables(first, second, id, address, tag, &a, &b) || a.size() != b.size()) return CALI_DATA_NOT_COMPARED;
  bool changed = false;
  for (int32_t i : Covered(a, index)) {
    STRUCT_DH_COMPOUND copy = b[size_t(i)];
    MoveCompoundCalFields(&copy, &a[size_t(i)]);
    std::memcpy(copy.levelMarks, b[size_t(i)].levelMarks, sizeof copy.levelMarks);
    if (std::memcmp(&copy, &b[size_t(i)], sizeof copy) != 0) changed = true;
  }
  return changed ? TRUE : FALSE;
}

BOOL MORVEX_OKToSaveCaliDataOnly(const char* first, const char* second, int32_t index, uint16_t id, uint16_t address,
                                 const char* tag) {
  std::vector<STRUCT_DH_COMPOUND> a, b;
  if (!ReadTables(first, second, id, address, tag, &a, &b) || a.size() != b.size()) return FALSE;
  if (a.empty()) return TRUE;
  return CompareAll(a, b, index, [](const STRUCT_DH_COMPOUND& x, const STRUCT_DH_COMPOUND& y) {
    if ((x.flags & 0x100) != (y.flags & 0x100)) return false;
    if (x.calibrationFitType == 3 && x.internalStandard != y.internalStandard) return false;
    return x.calibrationWord54 == y.calibrationWord54 && x.compoundNumber == y.compoundNumber &&
           std::memcmp(&x.massList, &y.massList, sizeof x.massList) == 0 &&
           std::memcmp(&x.chanList, &y.chanList, sizeof x.chanList) == 0 && y.calibrationLevelCount >= x.calibrationLevelCount;
  });
}

BOOL MORVEX_AreCmpdParamsSame(const char* first, const char* second, int32_t index, uint16_t id, uint16_t address,
                              const char* tag, int16_t keepFlag) {
  std::vector<STRUCT_DH_COMPOUND> a, b;
  if (!ReadTables(first, second, id, address, tag, &a, &b) || a.size() != b.size()) return FALSE;
  if (a.empty()) return TRUE;
  return CompareAll(a, b, index, [keepFlag](const STRUCT_DH_COMPOUND& x, const STRUCT_DH_COMPOUND& y) {
    STRUCT_DH_COMPOUND copy = y;
    MoveCompoundCalFields(&copy, &x);
    if (keepFlag == 0) {
      copy.flags = uint16_t((copy.flags & ~kCalFlagBits) | (x.flags & kCalFlagBits));
      copy.retentionTime = x.retentionTime;
      std::memcpy(copy.qualifiers, x.qualifiers, sizeof copy.qualifiers);
      copy.timeEventCount = x.timeEventCount;
      std::memcpy(copy.timeEvents, x.timeEvents, sizeof copy.timeEvents);
      std::memcpy(copy.referenceSpectrum, x.referenceSpectrum, sizeof copy.referenceSpectrum);
      copy.referenceSpectrumCount = x.referenceSpectrumCount;
    }
    return std::memcmp(&copy, &x, sizeof copy) == 0;
  });
}

BOOL MORVEX_SaveCaliDataToMethod(const char* methodFile, const char* dataFile, int32_t index, uint16_t id,
                                 uint16_t address, const char* tag) {
  return SaveToMethod(methodFile, dataFile, index, id, address, tag, false);
}

BOOL MORVEX_SaveCmpdRecordsToMethod(const char* methodFile, const char* dataFile, int32_t index, int32_t, uint16_t id,
                                    uint16_t address, const char* tag) {
  return SaveToMethod(methodFile, dataFile, index, id, address, tag, true);
}

BOOL MORVEX_SaveCmpdRecordsWithLogs(const char* methodFile, const char* dataFile, uint16_t id, uint16_t address,
                                    int32_t index) {
  // The save merges the logs into the method's under its claim.
  return MORVEX_SaveCmpdRecordsToMethod(methodFile, dataFile, index, 0, id, address, "1");
}
