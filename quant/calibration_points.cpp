// Calibration points of a compound record: the level's in-use mask, point
// count, responses and log rows, and the two masks kept per level in the
// block at 873.
#include "quant/calibration_points.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "common/results_access.h"
#include "holbrin/holbrin.h"
#include "quant/internal_standards.h"
#include "quant/quantitation_run.h"
#include "win/win_crt.h"
#include "win/win_host_text.h"
#include "win/win_numbers.h"

namespace {

constexpr size_t kMaskBlock = offsetof(STRUCT_DH_COMPOUND, levelMarks);
constexpr size_t kMaskStride = sizeof(DH_LEVEL_MARKS);
constexpr size_t kFlaggedU = offsetof(DH_LEVEL_MARKS, flaggedU);
constexpr size_t kSecond = offsetof(DH_LEVEL_MARKS, secondMask);
constexpr size_t kReplicates = offsetof(DH_LEVEL_MARKS, replicates);

bool Locked(const STRUCT_DH_COMPOUND& c) { return (c.flags & DH_COMPOUND_CALIBRATION_LOCKED) != 0; }

bool LevelInRange(int16_t level) { return level >= 0 && level < CAL_LEVELS; }

int16_t LiveCount(const DH_CALIBRATION_LEVEL& l) { return std::clamp<int16_t>(l.count, 0, CAL_POINTS); }

uint16_t Mask(const STRUCT_DH_COMPOUND& c, int16_t level, size_t which) {
  uint16_t m = 0;
  std::memcpy(&m, reinterpret_cast<const uint8_t*>(&c) + kMaskBlock + kMaskStride * size_t(level) + which, 2);
  return m;
}
void SetMask(STRUCT_DH_COMPOUND* c, int16_t level, size_t which, uint16_t m) {
  std::memcpy(reinterpret_cast<uint8_t*>(c) + kMaskBlock + kMaskStride * size_t(level) + which, &m, 2);
}

// The three masks of a level, in-use first.
struct Masks {
  uint16_t m[3];
};
Masks GetMasks(const STRUCT_DH_COMPOUND& c, int16_t level) {
  return {{c.levels[level].pointsInUse, Mask(c, level, kFlaggedU), Mask(c, level, kSecond)}};
}
void PutMasks(STRUCT_DH_COMPOUND* c, int16_t level, const Masks& k) {
  c->levels[level].pointsInUse = k.m[0];
  SetMask(c, level, kFlaggedU, k.m[1]);
  SetMask(c, level, kSecond, k.m[2]);
}

// Bit point taken out of m, the bits above it moved down one place.
uint16_t DropBit(uint16_t m, int16_t point) {
  const uint16_t below = uint16_t((1u << point) - 1u);
  return uint16_t(((m & below) | ((m >> 1) & ~below)) & ((1u << CAL_POINTS) - 1u));
}

void PutBit(uint16_t* m, int16_t point, bool on) {
  if (on) *m = uint16_t(*m | (1u << point));
  else *m = uint16_t(*m & ~(1u << point));
}

// Removal without the lock test, for the moves the run makes itself.
void Remove(STRUCT_DH_COMPOUND* c, int16_t level, int16_t point) {
  DH_CALIBRATION_LEVEL& l = c->levels[level];
  const int16_t n = LiveCount(l);
  for (int16_t i = point; i + 1 < n; ++i) {
    l.responses[i] = l.responses[i + 1];
    l.rows[i] = l.rows[i + 1];
  }
  l.responses[n - 1] = 0;
  l.rows[n - 1] = 0;
  Masks k = GetMasks(*c, level);
  for (uint16_t& m : k.m) m = DropBit(m, point);
  PutMasks(c, level, k);
  l.count = int16_t(n - 1);
  if (point == 0) SetMask(c, level, kReplicates, 0);
}

int16_t PointOfRow(const DH_CALIBRATION_LEVEL& l, int32_t row, int16_t skip) {
  for (int16_t i = 0; i < LiveCount(l); ++i)
    if (i != skip && l.rows[i] == row) return i;
  return -1;
}

}  // namespace

BOOL SetPointUFlag(STRUCT_DH_COMPOUND* record, int16_t level, int16_t point, char flag) {
  if (!record || !LevelInRange(level) || point < 0 || point >= CAL_POINTS || Locked(*record)) return FALSE;
  uint16_t m = Mask(*record, level, kFlaggedU);
  PutBit(&m, point, flag == 'U');
  SetMask(record, level, kFlaggedU, m);
  return TRUE;
}

BOOL RemoveCalPoint(STRUCT_DH_COMPOUND* record, int16_t level, int16_t point) {
  if (!record || !LevelInRange(level) || Locked(*record)) return FALSE;
  if (point < 0 || point >= LiveCount(record->levels[level])) return FALSE;
  Remove(record, level, point);
  return TRUE;
}

BOOL MoveCalPoint(STRUCT_DH_COMPOUND* record, int16_t level, int16_t to, int16_t from) {
  if (!record || !LevelInRange(level) || Locked(*record)) return FALSE;
  DH_CALIBRATION_LEVEL& l = record->levels[level];
  const int16_t n = LiveCount(l);
  if (to < 0 || to >= n || from < 0 || from >= n) return FALSE;
  if (to == from) return TRUE;
  l.responses[to] = l.responses[from];
  Masks k = GetMasks(*record, level);
  for (uint16_t& m : k.m) PutBit(&m, to, (m >> from) & 1u);
  PutMasks(record, level, k);
  Remove(record, level, from);
  return TRUE;
}

BOOL FindCalibrationPoint(const char* dataFile, const char* calibrationName, const DH_CALIBRATION_LEVEL* level,
                          uint16_t id, uint16_t address, const char* tag, int32_t sampleKey, int32_t* row,
                          int16_t* point) {
  if (row) *row = -1;
  if (!dataFile || !calibrationName || !tag || !row) return FALSE;
  const int32_t found = quant::CalibrationLogRow(dataFile, calibrationName, id, address, tag, sampleKey);
  if (found == -2) return -1;  // a log not read is no log without the sample
  if (found < 0) return FALSE;
  *row = found;
  if (level && point) {
    const int16_t p = PointOfRow(*level, *row, -1);
    if (p >= 0) *point = p;
  }
  return TRUE;
}

uint16_t GetPointUMask(const STRUCT_DH_COMPOUND* record, int16_t level) {
  return record && LevelInRange(level) ? Mask(*record, level, kFlaggedU) : 0;
}

uint16_t GetPointSecondMask(const STRUCT_DH_COMPOUND* record, int16_t level) {
  return record && LevelInRange(level) ? Mask(*record, level, kSecond) : 0;
}

namespace quant {

namespace {

// The file-name part of a path in the code page, either separator.
std::string RunFileName(const char* path) {
  std::string p = path ? path : "";
  const size_t at = p.find_last_of("\\/");
  if (at != std::string::npos) p.erase(0, at + 1);
  return win::paths::StoredNameText(p);
}

}  // namespace

bool NamesTheRun(const char* storedPath, const char* name) {
  const std::string stored = RunFileName(storedPath), wanted = RunFileName(name);
  return !wanted.empty() && _stricmp(stored.c_str(), wanted.c_str()) == 0;
}

int32_t CalibrationLogRow(const char* dataFile, const char* name, uint16_t id, uint16_t address, const char* tag,
                          int32_t key) {
  char section[128] = {};
  if (!dataFile || !name || !tag || !BuildDHSectionName(section, "CalibrationLog", id, address, tag)) return -1;
  HDHTABLE t = OpenDHTableSection(dataFile, section, sizeof(DH_CALIBRATION_LOG_ROW), TRUE);
  if (!t) return KELT_HaveDHTableOfTag(dataFile, "CalibrationLog", id, address, tag) == 0 ? -1 : -2;
  int32_t found = -1;
  const int32_t n = CountDHRecords(t);
  for (int32_t i = 0; i < n; ++i) {
    DH_CALIBRATION_LOG_ROW r;
    if (!GetDHRecord(t, i, &r)) {
      found = -2;  // a row not read may be the sample's
      break;
    }
    r.path[sizeof r.path - 1] = 0;
    if (r.sampleKey == key && NamesTheRun(r.path, name)) found = i;
  }
  if (n < 0) found = -2;  // rows that could not be counted
  FreeDHRecordSet(t);
  return found;
}

namespace {

// The level's live points made one, their mean, with response added as one
// more replicate when it is above 0: point 0 counts as the replicates it
// holds, the others as one each. False (nothing changed) when the mean
// does not fit the record.
bool Average(STRUCT_DH_COMPOUND* c, int16_t level, double response) {
  DH_CALIBRATION_LEVEL& l = c->levels[level];
  const int16_t n = LiveCount(l);
  double replicates = n > 0 ? std::max<uint16_t>(Mask(*c, level, kReplicates), 1) : 0;
  double sum = n > 0 ? double(l.responses[0]) * replicates : 0;
  for (int i = 1; i < n; ++i) sum += l.responses[i], replicates += 1;
  if (response > 0) sum += response, replicates += 1;
  if (replicates == 0) return false;
  const double mean = sum / replicates;
  if (!win::numbers::UsableAs<float>(mean)) return false;
  l.responses[0] = float(mean);
  SetMask(c, level, kReplicates, replicates > 1 ? uint16_t(std::min(replicates, 65535.0)) : 0);
  if (n > 1) {
    Masks k = GetMasks(*c, level);
    for (uint16_t& m : k.m) m &= 0x1u;
    PutMasks(c, level, k);
    for (int i = 1; i < n; ++i) l.responses[i] = 0, l.rows[i] = 0;
  }
  l.count = 1;
  l.pointsInUse = uint16_t(l.pointsInUse | 0x1u);
  return true;
}

// Two stored responses that are one: the float a point holds and the
// response it was made from.
bool SameResponse(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

int16_t AppendCalPoint(STRUCT_DH_COMPOUND* c, int16_t level, double response, bool replaceLast, bool average) {
  if (!c || !LevelInRange(level) || !win::numbers::UsableAs<float>(response)) return -1;
  DH_CALIBRATION_LEVEL& l = c->levels[level];
  int16_t n = LiveCount(l);
  if (average && n > 0) {
    // One point, the mean of every replicate so far.
    return Average(c, level, response) ? 0 : -1;
  }
  int16_t at;
  if (replaceLast && n > 0) {
    at = int16_t(n - 1);
    l.responses[at] = float(response);
    if (n == 1) SetMask(c, level, kReplicates, 0);
  } else {
    if (n == CAL_POINTS) {
      Remove(c, level, 0);  // the oldest point makes room
      n = int16_t(n - 1);
    }
    at = n++;
    l.responses[at] = float(response);
    l.rows[at] = 0;
    if (at == 0) SetMask(c, level, kReplicates, 0);  // a sample's own point
    Masks k = GetMasks(*c, level);
    PutBit(&k.m[1], at, false);
    PutBit(&k.m[2], at, false);
    PutMasks(c, level, k);
  }
  l.count = n;
  l.pointsInUse = uint16_t(l.pointsInUse | (1u << at));
  return at;
}

CurveAnswer UpdateSamplePoint(STRUCT_DH_COMPOUND* c, int16_t level, bool found, double response, char flag,
                              int32_t row, bool average, const DH_QUANT_BLOCK* block, double earlierShare) {
  if (!c || !block || !LevelInRange(level)) return CurveAnswer::NotKnown();
  if (Locked(*c)) return CurveAnswer::Of({});
  DH_CALIBRATION_LEVEL& l = c->levels[level];
  const int16_t n = LiveCount(l);
  const uint16_t replicates = Mask(*c, level, kReplicates);
  const bool usable = found && response > 0 && win::numbers::UsableAs<float>(response);
  // The sample's own point, by its row; averaged, a mean of several
  // samples is nobody's own point.
  const bool mean = average && n == 1 && replicates >= 2;
  const int16_t own = row >= 0 && !mean ? PointOfRow(l, row, -1) : int16_t(-1);
  // Averaged, its share of the level's one point: of a mean, what its
  // earlier results added; of one sample's point, only when it is that.
  const double share = average && earlierShare > 0 && std::isfinite(earlierShare) ? earlierShare : 0;
  const bool shared = own < 0 && share > 0 && n == 1 && (mean || SameResponse(l.responses[0], share));
  if (usable && average && own >= 0) {
    // Its own point among separate ones replaced, then the level averaged.
    l.responses[own] = float(response);
    l.pointsInUse = uint16_t(l.pointsInUse | (1u << own));
    SetPointUFlag(c, level, own, flag);
    if (n > 1 && Average(c, level, 0)) SetPointUFlag(c, level, 0, flag);
  } else if (usable && shared) {
    // Its earlier share of the mean gives way to its new one; the number
    // of replicates stays.
    const double weight = std::max<uint16_t>(replicates, 1);
    const double m = (double(l.responses[0]) * weight - share + response) / weight;
    l.responses[0] = float(m > 0 && win::numbers::UsableAs<float>(m) ? m : response);
    SetPointUFlag(c, level, 0, flag);
  } else if (usable) {
    const int16_t at = AppendCalPoint(c, level, response, false, average);
    if (at >= 0) {
      SetPointUFlag(c, level, at, flag);
      if (!average) {
        const int16_t mine = PointOfRow(l, row, at);
        if (mine < 0) l.rows[at] = int16_t(row);
        else MoveCalPoint(c, level, mine, at);
      }
    }
  } else if (own >= 0) {
    // No point any more for this sample.
    Remove(c, level, own);
  } else if (shared && replicates >= 2) {
    // Its share leaves the mean.
    const double m = (double(l.responses[0]) * replicates - share) / (replicates - 1);
    if (m > 0 && win::numbers::UsableAs<float>(m)) {
      l.responses[0] = float(m);
      SetMask(c, level, kReplicates, replicates - 1 >= 2 ? uint16_t(replicates - 1) : 0);
    }
  } else if (shared) {
    Remove(c, level, 0);
  }
  bool points = false;
  for (const DH_CALIBRATION_LEVEL& v : c->levels)
    for (int i = 0; i < LiveCount(v); ++i) points = points || v.responses[i] > 0;
  if (points) return FitCurve(c, nullptr, block);
  const bool had = DHHasFittedCurve(*c);
  ClearCompoundCalibration(c);
  return CurveAnswer::None({NoCurve::kNoPoints, had});
}

}  // namespace quant
