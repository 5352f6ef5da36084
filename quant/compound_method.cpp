// A compound's own integration settings: its time events in and out of
// time-event tables, and the one-compound method the engine integrates.
#include "quant/compound_method.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "holbrin/dh_engine.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "win/win_kernel.h"
#include "win/win_user.h"

namespace {

// The ten time-event slots of a compound record. Both the count read from a record and the items
// read back from a table are bounded by it.
constexpr int kMaxCompoundEvents = 10;

// Kind-0 values are kept five times larger in compound records.
int32_t TableWidthValue(int32_t value) { return std::max<int32_t>(1, value / 5); }

// One event of the compound as it goes into a table, or false when it
// falls outside the window [low, high] (ten-thousandths of a minute).
bool ClipIntoWindow(DH_TIME_EVENT* e, int64_t low, int64_t high) {
  // The kind-0 value is scaled down before the kind test. Since IsRangeTimeEvent(0) is false, only
  // its time is then checked against the window. For example, a stored 12 becomes 2, and a stored
  // 3 becomes 1, not 0.
  if (e->type == 0) e->endTime = TableWidthValue(e->endTime);
  if (IsRangeTimeEvent(e->type)) {
    // A range event is dropped unless it overlaps the open window. One that ends exactly at low,
    // or starts exactly at high, is left out.
    if (!(e->time < high && low < e->endTime)) return false;
    // The start is pulled to 10 ten-thousandths (0.001 minute) inside the window. For example,
    // with low 48000, a start of 47000 becomes 48010.
    if (e->time < low) e->time = int32_t(low + 10);
    // Likewise, the end is pulled to 0.001 minute inside high.
    if (e->endTime > high) e->endTime = int32_t(high - 10);
    // A clipped event must still span more than 0.01 minute.
    return int64_t(e->time) + 100 < int64_t(e->endTime);
  }
  // A point event must lie strictly inside the window, so one exactly on either edge is left out.
  return low < e->time && e->time < high;
}

// Each of the compound's time events clipped into its window (events
// wholly outside it left out), in order.
template <class Use>
void ForEachEventInWindow(const STRUCT_DH_COMPOUND& compound, Use use) {
  // The retention time and half-width are in thousandths of a minute. Multiplying by ten gives
  // ten-thousandths. For example, rt 5000 and window 200 give low 48000 and high 52000.
  const int64_t rt = compound.retentionTime, window = compound.windowHalfWidth;
  const int64_t low = (rt - window) * 10, high = (rt + window) * 10;
  for (int i = 0; i < CompoundTimeEventCount(compound); ++i) {
    DH_TIME_EVENT e;
    // Clipping works on a copy, so the compound record is never changed.
    std::memcpy(&e, &compound.timeEvents[i], sizeof e);
    if (ClipIntoWindow(&e, low, high)) use(e);
  }
}

// Only force (3) and group (5) events count. Both ends are included, and the comparison is made in
// minutes as float. For example, a time of 1.5 falls in an event running 15000 to 20000.
bool InForceOrGroupWindow(const DH_TIME_EVENT& e, double time) {
  if (e.type != 3 && e.type != 5) return false;
  const float t = float(time);
  return float(e.time / 10000.0) <= t && float(e.endTime / 10000.0) >= t;
}

// An empty name stands for failure, and callers test for it.
std::string TempTableName(uint16_t moduleId, uint16_t moduleAddress) {
  char name[64];
  if (!BuildDHSectionName(name, "TimeEvents", moduleId, moduleAddress, TEMP_TIME_EVENT_TAG)) return {};
  return name;
}

}  // namespace

// Kinds 0, 6, 10 and above, and negative kinds are point events.
bool IsRangeTimeEvent(int16_t kind) { return (kind >= 1 && kind <= 5) || (kind >= 7 && kind <= 9); }

int CompoundTimeEventCount(const STRUCT_DH_COMPOUND& compound) {
  // A negative count reads as 0, and one above ten reads as ten, so no slot past the record is
  // read.
  return std::clamp<int>(compound.timeEventCount, 0, kMaxCompoundEvents);
}

BOOL MORVEX_IsForceOrGroupCmpd(const STRUCT_DH_COMPOUND* compound, double time, DH_TIME_EVENT* item) {
  // item is cleared before the null test, so the caller gets a zeroed item even when compound is
  // null.
  if (item) std::memset(item, 0, sizeof *item);
  if (!compound) return FALSE;
  // The first matching event in record order wins.
  for (int i = 0; i < CompoundTimeEventCount(*compound); ++i) {
    DH_TIME_EVENT e;
    std::memcpy(&e, &compound->timeEvents[i], sizeof e);
    if (InForceOrGroupWindow(e, time)) {
      if (item) *item = e;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL IsForceOrGroupInTable(const char* file, uint16_t moduleId, uint16_t moduleAddress, const char* tag,
                           double time, DH_TIME_EVENT* item) {
  // An unreadable table (-1) maps to FALSE just like no window. Only the Ex form tells the two
  // apart.
  return IsForceOrGroupInTableEx(file, moduleId, moduleAddress, tag, time, item) > 0 ? TRUE : FALSE;
}

int32_t IsForceOrGroupInTableEx(const char* file, uint16_t moduleId, uint16_t moduleAddress, const char* tag,
                                double time, DH_TIME_EVENT* item) {
  if (item) std::memset(item, 0, sizeof *item);
  if (!file || !tag) return 0;
  HSECTION s = OpenDHSection(file, moduleId, moduleAddress, tag);
  if (!s) {
    // No table is no window; one there that does not open may hold one.
    char name[64] = {};
    if (!BuildDHSectionName(name, "TimeEvents", moduleId, moduleAddress, tag)) return 0;
    // SectionThere gives 0 only when the table is surely absent. Any other answer means a table
    // may be there but could not be opened, so the result is -1.
    return SectionThere(file, name) == 0 ? 0 : -1;
  }
  // An event that cannot be read may be the window.
  const int16_t n = CountDHItems(s);
  // A negative item count means the table is unreadable, and the loop does not run.
  int32_t found = n < 0 ? -1 : 0;
  // The loop stops at the first match or the first unreadable item.
  for (int16_t i = 0; i < n && found == 0; ++i) {
    DH_TIME_EVENT e;
    if (!ReadDHItem(s, i, &e, 1)) {
      found = -1;
    } else if (InForceOrGroupWindow(e, time)) {
      if (item) *item = e;
      found = 1;
    }
  }
  CloseReadSection(s);
  if (found < 0 && item) std::memset(item, 0, sizeof *item);
  return found;
}

BOOL MORVEX_CreateTempTESection(const char* file, uint16_t moduleId, uint16_t moduleAddress) {
  if (!file) return FALSE;
  // The claim lasts to the end of the function. When it is not held, nothing is created.
  const orvik::FileClaim claim(file);
  if (!claim.held()) return FALSE;
  HSECTION s = CreateDHSection(file, moduleId, moduleAddress, TEMP_TIME_EVENT_TAG);
  if (!s) return FALSE;
  // The result is the close's result, so a failed close reports failure.
  return CloseSection(s);
}

BOOL MORVEX_AddTempTESection(const char* file, uint16_t moduleId, uint16_t moduleAddress,
                             const STRUCT_DH_COMPOUND* compound) {
  if (!file || !compound) return FALSE;
  const orvik::FileClaim claim(file);
  if (!claim.held()) return FALSE;
  HSECTION s = CreateDHSection(file, moduleId, moduleAddress, TEMP_TIME_EVENT_TAG);
  if (!s) return FALSE;
  // The number of events written is not checked. Success rests only on the close.
  MORVEX_CopyCmpdTEToTESection(s, compound);
  return CloseSection(s);
}

BOOL MORVEX_ClearTempTESection(const char* file, const char* sectionName) {
  if (!file || !sectionName) return FALSE;
  const orvik::FileClaim claim(file);
  if (!claim.held()) return FALSE;
  // The named section is created and closed with nothing written to it.
  HSECTION s = CreateSection(file, sectionName, nullptr);
  if (!s) return FALSE;
  return CloseSection(s);
}

BOOL MORVEX_DeleteTempTESection(const char* file, uint16_t moduleId, uint16_t moduleAddress) {
  if (!file) return FALSE;
  // The name is built before the file is claimed, so a name that cannot be built fails without a
  // claim.
  const std::string name = TempTableName(moduleId, moduleAddress);
  if (name.empty()) return FALSE;
  const orvik::FileClaim claim(file);
  if (!claim.held()) return FALSE;
  return DeleteSectionIfThere(file, name.c_str());
}

int32_t MORVEX_CopyCmpdTEToTESection(HSECTION section, const STRUCT_DH_COMPOUND* compound) {
  if (!section || !compound) return 0;
  int32_t written = 0;
  // A failed write does not advance the index, so the next event takes its place. The table stays
  // gapless and the return counts only the writes that succeeded.
  ForEachEventInWindow(*compound, [&](DH_TIME_EVENT& e) {
    if (WriteDHItem(section, int16_t(written), &e, 1)) ++written;
  });
  return written;
}

BOOL MORVEX_CopyTESectionToCmpdTE(HSECTION section, STRUCT_DH_COMPOUND* compound) {
  if (!section || !compound) return FALSE;
  const int16_t n = CountDHItems(section);
  // An uncountable table returns FALSE with the compound untouched.
  if (n < 0) return FALSE;
  int16_t read = 0;
  std::string leftOut;
  int16_t dropped = 0;
  for (int16_t i = 0; i < n; ++i) {
    DH_TIME_EVENT e;
    // An unreadable item ends the reading. The items read so far are kept and the result is still
    // TRUE.
    if (!ReadDHItem(section, i, &e, 1)) break;
    if (read >= kMaxCompoundEvents) {
      // The record holds ten: the rest are named, never dropped unsaid.
      if (++dropped <= 5) {
        char one[80];
        // Event numbers are 1-based table positions.
        std::snprintf(one, sizeof one, "%sevent %d (kind %d at %.4f min)", leftOut.empty() ? "" : ", ", i + 1,
                      int(e.type), e.time / 10000.0);
        leftOut += one;
      }
      continue;
    }
    // A stored width too large to scale is kept at the largest rather than
    // wrapped to a value of the other sign.
    if (e.type == 0) e.endTime = int32_t(std::clamp<int64_t>(int64_t{e.endTime} * 5, INT32_MIN, INT32_MAX));
    std::memcpy(&compound->timeEvents[read++], &e, sizeof e);
  }
  // The count is replaced by the number read. Slots beyond it keep whatever they held.
  compound->timeEventCount = read;
  if (dropped) {
    char text[700];
    // The name field may lack a terminator, so its length is bounded by the field size.
    const std::string name(compound->name, strnlen(compound->name, sizeof compound->name));
    std::snprintf(text, sizeof text,
                  "%s keeps at most %d time events: %d of the %d in the table were left out: %s%s.",
                  name.empty() ? "A compound" : name.c_str(), kMaxCompoundEvents, int(dropped), int(n),
                  leftOut.c_str(), dropped > 5 ? " and more" : "");
    // The warning is modal, so this call returns only after the user dismisses it.
    MessageBoxA(GetActiveWindow(), text, "Warning!", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  }
  return TRUE;
}

BOOL MORVEX_WrapCopyCmpdTEToTESection(const char* file, const char* sectionName, const STRUCT_DH_COMPOUND* compound) {
  if (!file || !sectionName || !compound) return FALSE;
  const orvik::FileClaim claim(file);
  if (!claim.held()) return FALSE;
  HSECTION s = CreateSection(file, sectionName, nullptr);
  if (!s) return FALSE;
  MORVEX_CopyCmpdTEToTESection(s, compound);
  return CloseSection(s);
}

BOOL MORVEX_WrapCopyTESectionToCmpdTE(const char* file, const char* sectionName, STRUCT_DH_COMPOUND* compound) {
  if (!file || !sectionName || !compound) return FALSE;
  // The section is opened read-only and shared, so no file claim is taken.
  HSECTION s = OpenSectionReadOnlyShared(file, sectionName, nullptr);
  if (!s) return FALSE;
  const BOOL ok = MORVEX_CopyTESectionToCmpdTE(s, compound);
  CloseReadSection(s);
  return ok;
}

BOOL MakeTempFileName(const char* prefix, char* path260) {
  if (!prefix || !path260) return FALSE;
  // The path is cleared first, so every failure leaves it empty.
  path260[0] = 0;
  char folder[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, folder);
  // A result of MAX_PATH or more is the size the folder needs, so the folder did not fit.
  if (n == 0 || n >= MAX_PATH) return FALSE;
  // With unique number 0, the system picks an unused name and creates the empty file.
  return GetTempFileNameA(folder, prefix, 0, path260) != 0 ? TRUE : FALSE;
}

BOOL CreateCompoundMethod(STRUCT_DH_GLOBAL_PARAMS* global, const STRUCT_DH_COMPOUND* compound, char* tempPath,
                          uint16_t moduleId, uint16_t moduleAddress, const char* tag) {
  // The result is always TRUE. A failure shows only as an empty tempPath.
  if (!tempPath) return TRUE;
  tempPath[0] = 0;
  if (!compound || !tag || !MakeTempFileName("MTH", tempPath)) return TRUE;
  // A file that could not be made is left for the caller to find wanting.
  if (MakeCompoundMethodFile(tempPath) &&
      !FillCompoundMethod(tempPath, global, compound, moduleId, moduleAddress, tag, nullptr)) {
    // A file that was made but could not be filled is removed, and its path is emptied.
    DeleteFileA(tempPath);
    tempPath[0] = 0;
  }
  return TRUE;
}

BOOL MakeCompoundMethodFile(const char* path) {
  // Only this run opens the method, and it deletes it when done.
  MarkScratchSectionFile(path);
  if (!CreateSectionFileAtPath(path, ONE_COMPOUND_METHOD_TYPE, 0, 1)) return FALSE;
  // The access mask is GENERIC_READ | GENERIC_WRITE. The new file is opened once to prove it opens
  // for both, then closed.
  const HSECTFILE f = OpenSectionFile(path, nullptr, 0xC0000000u, 0);
  if (f == -1) return FALSE;
  CloseSectionFile(f);
  return TRUE;
}

BOOL ClearSections(const char* path) {
  // An empty stem lists every section of the file.
  HSECTION list = FindSectionsByStem(path, "");
  if (!list) return FALSE;
  // Names are gathered and the list is closed before any deletion, so nothing is deleted while the
  // list is still open.
  std::vector<std::string> names;
  const int32_t n = CountSectionMatches(list);
  for (int32_t i = 0; i < n; ++i) {
    char name[MAX_PATH] = {};
    if (GetSectionMatchName(list, i, name, int32_t(sizeof name))) names.emplace_back(name);
  }
  CloseReadSection(list);
  bool ok = n >= 0;
  // The deletion is called before ok is tested, so every section is tried even after one fails.
  for (const std::string& name : names) ok = DeleteSection(path, name.c_str()) && ok;
  return ok ? TRUE : FALSE;
}

void SetCompoundQuantBlock(STRUCT_DH_GLOBAL_PARAMS* global, const STRUCT_DH_COMPOUND* compound) {
  DH_QUANT_BLOCK& q = global->quant;
  q.integration78 = 0;
  q.integration356 = 0;
  q.tangentPercent = compound->tangentPercent;
  q.slopeSensitivity = compound->slopeSensitivity;
  // The compound keeps its width five times larger. For example, 25 gives 5 and 3 gives 1.
  q.peakWidthFifths = int16_t(TableWidthValue(compound->peakWidth));
  q.calibrationCurve = compound->calibrationCurve;
  q.calibrationOrigin = compound->calibrationOrigin;
  q.calibrationLevelCount = compound->calibrationLevelCount;
  q.calibrationWeighting = compound->calibrationWeighting;
  q.peakSizeReject = compound->peakSizeReject;
  q.windowSpareA = q.windowSpareB = 0;
  // Tenths are rounded half up. For example, 1234 gives 123 and 1235 gives 124.
  const int16_t second = int16_t((compound->secondWindowHalfWidth + 5) / 10);
  // Flag bit 0 picks which slot gets the second window. The other slot keeps its earlier value.
  if (compound->flags & 0x0001) q.secondWindowA = second;
  else q.secondWindowB = second;
}

int32_t CompoundMethodEvents(const STRUCT_DH_COMPOUND* compound, DH_TIME_EVENT* events) {
  int32_t n = 0;
  // Up to ten clipped events plus the width event need COMPOUND_METHOD_EVENTS (11) slots.
  ForEachEventInWindow(*compound, [&](DH_TIME_EVENT& e) { events[n++] = e; });
  // The width event goes after the events kept, so that the table never
  // has a gap when some fell outside the window.
  events[n++] = DH_TIME_EVENT{10, 0, TableWidthValue(compound->peakWidth)};
  // In time order, as a finished time-event table keeps them.
  std::stable_sort(events, events + n, [](const DH_TIME_EVENT& a, const DH_TIME_EVENT& b) { return a.time < b.time; });
  return n;
}

void* BeginCompoundMethodInMemory(const char* path, STRUCT_DH_GLOBAL_PARAMS* global, const STRUCT_DH_COMPOUND* compound,
                                  uint16_t moduleId, uint16_t moduleAddress, const char* tag, const char* tablesFrom) {
  if (!path || !*path || !compound || !tag) return nullptr;
  // The caller's global record is changed before the engine gets it, as FillCompoundMethod does.
  if (global) SetCompoundQuantBlock(global, compound);
  DH_TIME_EVENT events[COMPOUND_METHOD_EVENTS];
  const int32_t n = CompoundMethodEvents(compound, events);
  return BeginDHMethodInMemory(path, tablesFrom, moduleId, moduleAddress, tag, global, compound, events, n);
}

BOOL FillCompoundMethod(const char* tempPath, STRUCT_DH_GLOBAL_PARAMS* global, const STRUCT_DH_COMPOUND* compound,
                        uint16_t moduleId, uint16_t moduleAddress, const char* tag, const char* tablesFrom) {
  if (!tempPath || !*tempPath || !compound || !tag) return FALSE;
  // The method's sections go into the file in one commit, in place of
  // whatever an earlier compound left there.
  const bool batch = BeginSectionBatch(tempPath) != FALSE;
  // A file whose old sections cannot all be removed is rolled back and not filled.
  if (!ClearSections(tempPath)) {
    if (batch) AbortSectionBatch(tempPath);
    return FALSE;
  }
  // Every table written whole, or the method is not made.
  bool ok = true;
  // A table that cannot be created is skipped. That alone does not fail the fill.
  if (HDHTABLE t = CreateCompoundTable(tempPath, moduleId, moduleAddress, tag)) {
    ok = PutDHRecord(t, 0, compound) && ok;
    FreeDHRecordSet(t);
  }
  if (HDHTABLE t = CreateGlobalTable(tempPath, moduleId, moduleAddress, tag)) {
    // With no global record, the global table is created but left unwritten.
    if (global) {
      SetCompoundQuantBlock(global, compound);
      ok = WriteGlobalTable(t, global) && ok;
    }
    FreeDHRecordSet(t);
  }
  if (HSECTION s = CreateDHSection(tempPath, moduleId, moduleAddress, tag)) {
    DH_TIME_EVENT events[COMPOUND_METHOD_EVENTS];
    const int32_t n = CompoundMethodEvents(compound, events);
    // All events, the width event included, go in one write starting at item 0.
    ok = WriteDHItem(s, 0, events, int16_t(n)) && ok;
    ok = CloseSection(s) && ok;
  }
  // The calibration log is created empty and released.
  if (HDHTABLE t = CreateCalibrationLog(tempPath, moduleId, moduleAddress, tag)) FreeDHRecordSet(t);
  if (tablesFrom && *tablesFrom)
    for (const char* base : {"CalibrationLog", "GlobalParams"}) {
      char name[64];
      if (!BuildDHSectionName(name, base, moduleId, moduleAddress, tag)) continue;
      // A table that cannot be told there is no table missing.
      const int32_t there = SectionThere(tablesFrom, name);
      // A table present in tablesFrom is copied. An absent one is skipped. One whose presence is
      // unknown (negative) fails the fill.
      if (there != 0) ok = there > 0 && CopySection(tablesFrom, name, tempPath, name) && ok;
    }
  if (!ok) {
    if (batch) AbortSectionBatch(tempPath);
    return FALSE;
  }
  // With a batch, success depends on the commit. Without one, success is TRUE once every write
  // succeeded.
  return !batch || CommitSectionBatch(tempPath) ? TRUE : FALSE;
}

BOOL MORVEX_GetCmpdWindowLimits(const STRUCT_DH_COMPOUND* compound, CMPD_WINDOW_LIMITS* limits) {
  if (!compound || !limits) return FALSE;
  // Thousandths of a minute become minutes. For example, 5000 gives 5.0.
  const double centre = compound->retentionTime * 0.001;
  const double window = compound->windowHalfWidth * 0.001;
  const double second = compound->secondWindowHalfWidth * 0.001;
  limits->centre = centre;
  limits->low = centre - window;
  limits->high = centre + window;
  limits->secondLow = centre - second;
  limits->secondHigh = centre + second;
  return TRUE;
}

BOOL WriteInternalStandardSection(const char* file, const void* record60, const STRUCT_DH_COMPOUND* compound) {
  if (!file || !record60 || !compound) return FALSE;
  const orvik::FileClaim claim(file);
  if (!claim.held()) return FALSE;
  HSECTION s = CreateSection(file, INTERNAL_STANDARD_SECTION, nullptr);
  if (!s) return FALSE;
  // Each write must return exactly the bytes asked for. The compound is written only after the
  // 60-byte record succeeds.
  bool ok = WriteSection(s, record60, INTERNAL_STANDARD_RECORD_SIZE) == INTERNAL_STANDARD_RECORD_SIZE;
  ok = ok && WriteSection(s, compound, sizeof *compound) == sizeof *compound;
  // The section is always closed, even after a failed write.
  const bool closed = CloseSection(s);
  return ok && closed ? TRUE : FALSE;
}
