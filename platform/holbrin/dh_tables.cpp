// The named tables of a method or data file.
#include <algorithm>
#include <cstring>
#include <string>

#include "dh_store.h"
#include "dh_recalc_log.h"
#include "holbrin.h"

using holbrin::BuiltName;
using holbrin::CreateTable;
using holbrin::OpenTable;

namespace {

// These tables have fixed section names. Tables named from a base, module id, address and tag are
// built instead.
constexpr char kInjectionRecord[] = "DHInjectionRecord";
constexpr char kRevisionLog[] = "RevisionLog";
constexpr char kRecalcList[] = "RecalcList";

// The name has the form base.IIII.AAAA.tag from BuildDHSectionName. A base or tag that breaks the
// name rules, or a name over 63 characters, gives an empty name and a null handle, and the file is
// not touched.
HDHTABLE OpenBuilt(const char* base, const char* path, uint16_t id, uint16_t address,
                   const char* tag, uint32_t size, bool forUpdate) {
  std::string name = BuiltName(base, id, address, tag);
  return name.empty() ? nullptr : OpenTable(path, name, size, forUpdate);
}

// Creates the built section as an empty table, which CreateTable saves to the file at once.
HDHTABLE CreateBuilt(const char* base, const char* path, uint16_t id, uint16_t address,
                     const char* tag, uint32_t size) {
  std::string name = BuiltName(base, id, address, tag);
  return name.empty() ? nullptr : CreateTable(path, name, size);
}

// Writes a one-record table in place of whatever was there, in one commit.
BOOL WriteSingle(const char* path, const std::string& name, const void* record, uint32_t size) {
  // An empty name comes from BuiltName refusing the parts. The count of 1 means any earlier table
  // under that name, whatever its size, is replaced by this one record.
  if (name.empty() || !record) return FALSE;
  return holbrin::ReplaceTable(path, name, size, record, 1) ? TRUE : FALSE;
}

// Returns FALSE alike for a missing section, a damaged one, one of another record size or one with
// no record; ReadSingleEx tells a missing section apart.
BOOL ReadSingle(const char* path, const std::string& name, void* record, uint32_t size) {
  if (name.empty() || !record) return FALSE;
  HDHTABLE t = OpenTable(path, name, size, false);
  if (!t) return FALSE;
  BOOL ok = holbrin::ReadRecords(t, 0, 1, record);
  holbrin::Release(t);
  return ok;
}

// A table that would not open is missing only when the file surely does
// not hold it: 0 then, -1 when it is there (or may be) and was not read.
int32_t NotOpened(const char* path, const std::string& name) {
  // Only a firm 0 from SectionThere gives 0. A section that is there but failed to decode (bad
  // head, checksum or record size) gives -1, and so does one whose presence cannot be told.
  return holbrin::SectionThere(path, name) == 0 ? 0 : -1;
}

// A one-record table read: 1 read, 0 not there, -1 not read or damaged.
int32_t ReadSingleEx(const char* path, const std::string& name, void* record, uint32_t size) {
  // A null record is the caller's error (-1); a missing path or name counts as nothing there (0).
  if (!record) return -1;
  if (!path || !*path || name.empty()) return 0;
  HDHTABLE t = OpenTable(path, name, size, false);
  if (!t) return NotOpened(path, name);
  const bool ok = holbrin::ReadRecords(t, 0, 1, record);
  holbrin::Release(t);
  // A table that opens but holds no record 0, such as an empty one, gives -1.
  return ok ? 1 : -1;
}

}  // namespace

// ---- Generic tables ----------------------------------------------------------------

HOLBRIN_API HDHTABLE CreateDHTable(const char* path, const char* sectionName, uint32_t recordSize) {
  // A null section name gives null here; CreateTable checks the path and the record size.
  return sectionName ? CreateTable(path, sectionName, recordSize) : nullptr;
}

HOLBRIN_API BOOL ReplaceDHTable(const char* path, const char* sectionName, uint32_t recordSize,
                                const void* records, int32_t count) {
  // A negative count is refused before the unsigned cast, which would turn -1 into 4294967295. A
  // count of 0 writes an empty table.
  if (!sectionName || count < 0) return FALSE;
  return holbrin::ReplaceTable(path, sectionName, recordSize, records, uint32_t(count)) ? TRUE : FALSE;
}

HOLBRIN_API HDHTABLE OpenDHTableSection(const char* path, const char* sectionName,
                                        uint32_t recordSize, BOOL forUpdate) {
  return sectionName ? OpenTable(path, sectionName, recordSize, forUpdate != 0) : nullptr;
}

// Gives -1 for an unknown or released handle and for raw tables such as the revision log. Count is
// bytes divided by record size: 300 bytes of 100-byte records give 3.
HOLBRIN_API int32_t CountDHRecords(HDHTABLE table) {
  holbrin::Table* t = holbrin::Lookup(table);
  return t && !t->raw ? int32_t(t->Count()) : -1;
}

// The index must be in 0..Count()-1; a negative or larger index fails without writing to record.
HOLBRIN_API BOOL GetDHRecord(HDHTABLE table, int32_t index, void* record) {
  return holbrin::ReadRecords(table, index, 1, record);
}

// The index may equal Count(), which appends, but no gap is allowed. The whole table is saved at
// once, and a failed save puts back the records held in memory. Only handles opened for update or
// created can write.
HOLBRIN_API BOOL PutDHRecord(HDHTABLE table, int32_t index, const void* record) {
  return holbrin::WriteRecords(table, index, 1, record);
}

// index + count may run past the last record, which grows the table by the excess.
HOLBRIN_API BOOL PutDHRecords(HDHTABLE table, int32_t index, int32_t count, const void* records) {
  return holbrin::WriteRecords(table, index, count, records);
}

HOLBRIN_API BOOL AppendDHRecord(HDHTABLE table, const void* record) {
  holbrin::Table* t = holbrin::Lookup(table);
  // Writes at index Count(): a table of 3 records gets the new one at index 3.
  return t && holbrin::WriteRecords(table, int32_t(t->Count()), 1, record);
}

HOLBRIN_API uint32_t GetDHRecordSize(HDHTABLE table) {
  holbrin::Table* t = holbrin::Lookup(table);
  // Raw tables report 1 here, since their records are bytes.
  return t ? t->recordSize : 0;
}

// A handle not in the registry, such as null or one already released, is ignored.
HOLBRIN_API void FreeDHRecordSet(HDHTABLE table) { holbrin::Release(table); }

// ---- Global parameters -----------------------------------------------------------

HOLBRIN_API HDHTABLE OpenGlobalTable(const char* path, uint16_t id, uint16_t address, const char* tag) {
  // The head's record size must equal sizeof(STRUCT_DH_GLOBAL_PARAMS), so a table stored with
  // another record size does not open.
  return OpenBuilt("GlobalParams", path, id, address, tag, sizeof(STRUCT_DH_GLOBAL_PARAMS), false);
}

HOLBRIN_API HDHTABLE OpenGlobalTableForUpdate(const char* path, uint16_t id, uint16_t address,
                                              const char* tag) {
  // Fails on a file with the read-only attribute. Unless the file is held in memory or is private,
  // it takes the file's claim and keeps it until the handle is released.
  return OpenBuilt("GlobalParams", path, id, address, tag, sizeof(STRUCT_DH_GLOBAL_PARAMS), true);
}

HOLBRIN_API HDHTABLE CreateGlobalTable(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return CreateBuilt("GlobalParams", path, id, address, tag, sizeof(STRUCT_DH_GLOBAL_PARAMS));
}

HOLBRIN_API BOOL ReadGlobalTable(HDHTABLE table, STRUCT_DH_GLOBAL_PARAMS* record) {
  holbrin::Table* t = holbrin::Lookup(table);
  // The size check keeps a handle to another kind of table, such as a compound table, from being
  // read as global parameters.
  if (!t || t->recordSize != sizeof(STRUCT_DH_GLOBAL_PARAMS)) return FALSE;
  return holbrin::ReadRecords(table, 0, 1, record);
}

HOLBRIN_API BOOL WriteGlobalTable(HDHTABLE table, const STRUCT_DH_GLOBAL_PARAMS* record) {
  holbrin::Table* t = holbrin::Lookup(table);
  if (!t || t->recordSize != sizeof(STRUCT_DH_GLOBAL_PARAMS)) return FALSE;
  // Record 0 on an empty table is an append of the first record; a handle not opened for update
  // fails in WriteRecords.
  return holbrin::WriteRecords(table, 0, 1, record);
}

// ---- Compounds -----------------------------------------------------------------------

HOLBRIN_API HDHTABLE OpenCompoundTable(const char* path, uint16_t id, uint16_t address, const char* tag) {
  // Compound tables are stored under the base "PeakTable".
  return OpenBuilt("PeakTable", path, id, address, tag, sizeof(STRUCT_DH_COMPOUND), false);
}

// The same read-only open as OpenCompoundTable.
HOLBRIN_API HDHTABLE OpenDHRecordSet(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return OpenCompoundTable(path, id, address, tag);
}

HOLBRIN_API HDHTABLE OpenDHRecordSetForUpdate(const char* path, uint16_t id, uint16_t address,
                                              const char* tag) {
  return OpenBuilt("PeakTable", path, id, address, tag, sizeof(STRUCT_DH_COMPOUND), true);
}

HOLBRIN_API HDHTABLE CreateCompoundTable(const char* path, uint16_t id, uint16_t address,
                                         const char* tag) {
  return CreateBuilt("PeakTable", path, id, address, tag, sizeof(STRUCT_DH_COMPOUND));
}

// ---- Quantitation block ---------------------------------------------------------------

HOLBRIN_API BOOL ReadDataMethod(const char* path, uint16_t id, uint16_t address, const char* tag,
                                DH_QUANT_BLOCK* block) {
  // The quantitation block is a one-record table, so a block of another size fails to open.
  return ReadSingle(path, BuiltName("DataMethod", id, address, tag), block, sizeof *block);
}

HOLBRIN_API BOOL WriteDataMethod(const char* path, uint16_t id, uint16_t address, const char* tag,
                                 const DH_QUANT_BLOCK* block) {
  return WriteSingle(path, BuiltName("DataMethod", id, address, tag), block, sizeof *block);
}

// ---- Calibration log -----------------------------------------------------------------

HOLBRIN_API HDHTABLE OpenDHTable(const char* path, uint16_t id, uint16_t address, const char* tag) {
  // Always opens for update, so it fails on a read-only file and may hold the file's claim until
  // the handle is released.
  return OpenBuilt("CalibrationLog", path, id, address, tag, sizeof(DH_CALIBRATION_LOG_ROW), true);
}

HOLBRIN_API HDHTABLE CreateCalibrationLog(const char* path, uint16_t id, uint16_t address,
                                          const char* tag) {
  return CreateBuilt("CalibrationLog", path, id, address, tag, sizeof(DH_CALIBRATION_LOG_ROW));
}

HOLBRIN_API int16_t CountDHTableRows(HDHTABLE table) {
  int32_t n = CountDHRecords(table);
  // The count is clamped to fit int16: 40000 rows report 32767. A -1 from CountDHRecords passes
  // through as -1.
  return n > 32767 ? int16_t(32767) : int16_t(n);
}

HOLBRIN_API BOOL GetDHTableRow(HDHTABLE table, int16_t index, void* row, int16_t count) {
  // The int16 index and count widen to int32. ReadRecords refuses a negative index or a count
  // below 1, and row must hold count records.
  return holbrin::ReadRecords(table, index, count, row);
}

// ---- Injection record --------------------------------------------------------------

HOLBRIN_API HDHTABLE OpenDHRecord(const char* path) {
  // The injection record has one fixed section name with no module parts, and it is opened
  // read-only.
  return OpenTable(path, kInjectionRecord, sizeof(STRUCT_DH_INJECTION_RECORD), false);
}
HOLBRIN_API HDHTABLE OpenDataFileDHRecord(const char* path) { return OpenDHRecord(path); }
HOLBRIN_API HDHTABLE OpenDHDescriptionRecord(const char* path) { return OpenDHRecord(path); }

HOLBRIN_API BOOL ReadDHRecord(HDHTABLE record, void* buffer) {
  // Reads record 0 at the handle's own record size, so buffer must hold that many bytes.
  return holbrin::ReadRecords(record, 0, 1, buffer);
}

HOLBRIN_API BOOL WriteDHInjectionRecord(const char* path, const STRUCT_DH_INJECTION_RECORD* record) {
  // Replaces the whole injection record table with this one record in one commit.
  return WriteSingle(path, kInjectionRecord, record, sizeof *record);
}

// ---- Error record ----------------------------------------------------------------------

HOLBRIN_API HDHTABLE OpenDHErrorRecord(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return OpenBuilt("ErrorLog", path, id, address, tag, sizeof(STRUCT_DH_ERROR_LOG), false);
}
HOLBRIN_API HDHTABLE OpenDHErrorLog(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return OpenDHErrorRecord(path, id, address, tag);
}

HOLBRIN_API BOOL GetDHLogEntry(HDHTABLE errorRecord, STRUCT_DH_ERROR_LOG* record) {
  holbrin::Table* t = holbrin::Lookup(errorRecord);
  if (!t || t->recordSize != sizeof(STRUCT_DH_ERROR_LOG) || !record) return FALSE;
  // The record is read into a local copy, so *record changes only when every list count is within
  // 0..50; a count of 51 leaves it untouched and gives FALSE.
  STRUCT_DH_ERROR_LOG read;
  if (!holbrin::ReadRecords(errorRecord, 0, 1, &read)) return FALSE;
  for (const DH_ERROR_LIST& list : read.lists)
    if (list.count < 0 || list.count > 50) return FALSE;  // damaged
  *record = read;
  return TRUE;
}

HOLBRIN_API int32_t ReadDHErrorLogEx(const char* path, uint16_t id, uint16_t address, const char* tag,
                                     STRUCT_DH_ERROR_LOG* record) {
  // A null record is -1. A missing path or tag is 0, so that the tag is not passed on.
  if (!record) return -1;
  if (!path || !*path || !tag) return 0;
  HDHTABLE t = OpenDHErrorRecord(path, id, address, tag);
  if (!t) {
    // The name is rebuilt to tell a missing log (0) from one that is there but unreadable (-1). An
    // empty name, from parts that form no name, counts as missing.
    const std::string name = BuiltName("ErrorLog", id, address, tag);
    return name.empty() || holbrin::SectionThere(path, name) == 0 ? 0 : -1;
  }
  // A record whose counts are out of range gives -1, as a damaged one does.
  const BOOL read = GetDHLogEntry(t, record);
  holbrin::Release(t);
  return read ? 1 : -1;
}

HOLBRIN_API BOOL WriteDHErrorRecord(const char* path, uint16_t id, uint16_t address, const char* tag,
                                    const STRUCT_DH_ERROR_LOG* record) {
  if (!record) return FALSE;
  // The same 0..50 range that GetDHLogEntry demands is checked before writing, so a record written
  // here reads back.
  for (const DH_ERROR_LIST& list : record->lists)
    if (list.count < 0 || list.count > 50) return FALSE;
  return WriteSingle(path, BuiltName("ErrorLog", id, address, tag), record, sizeof *record);
}

// ---- Revision log -----------------------------------------------------------------------

HOLBRIN_API int32_t OpenDHLogEx(const char* path, uint16_t, uint16_t, const char*, HDHTABLE* log) {
  // id, address and tag are unused: each file has one revision log under a fixed name. *log is
  // cleared first, so every failure leaves it null.
  if (!log) return -1;
  *log = nullptr;
  if (!path || !*path) return 0;
  auto* t = new holbrin::Table;
  // The log is read as bare bytes with no table head; with recordSize 1 and raw set, Count()
  // equals the byte length.
  if (!holbrin::ReadWholeSection(path, kRevisionLog, t->records)) {
    delete t;
    // The table is deleted before the 0-or-(-1) answer is chosen.
    return NotOpened(path, kRevisionLog);
  }
  t->path = path;
  t->section = kRevisionLog;
  t->recordSize = 1;
  t->raw = true;
  *log = holbrin::Register(t);
  // Register returns the pointer it was given, so this gives 1.
  return *log ? 1 : -1;
}

HOLBRIN_API HDHTABLE OpenDHLog(const char* path, uint16_t id, uint16_t address, const char* tag) {
  HDHTABLE log = nullptr;
  // Both not there (0) and not read (-1) come out as null.
  return OpenDHLogEx(path, id, address, tag, &log) > 0 ? log : nullptr;
}

HOLBRIN_API int32_t CountDHLogEntries(HDHTABLE log) {
  holbrin::Table* t = holbrin::Lookup(log);
  // Gives the byte length of the log text for raw tables only, and -1 for record tables.
  return t && t->raw ? int32_t(t->records.size()) : -1;
}

HOLBRIN_API BOOL ReadDHLogText(HDHTABLE log, char* buffer, int32_t count) {
  holbrin::Table* t = holbrin::Lookup(log);
  if (!t || !t->raw || !buffer || count < 0) return FALSE;
  // Copies min(count, length) bytes and adds no terminator. With a 10-byte log and count 16, all
  // 10 bytes are copied and the result is FALSE.
  size_t n = std::min(size_t(count), t->records.size());
  if (n) std::memcpy(buffer, t->records.data(), n);
  return size_t(count) <= t->records.size();
}

HOLBRIN_API BOOL AppendDHLogText(const char* path, const char* line) {
  if (!line) return FALSE;
  // Read and rewritten under the claim, so that no other program's line is lost.
  const orvik::FileClaim claim(path);
  // Without the claim nothing is read or written.
  if (!claim.held()) return FALSE;
  std::vector<uint8_t> text;
  // Absent: a new log; there (or maybe there) and unreadable: nothing is
  // written over it.
  if (!holbrin::ReadWholeSection(path, kRevisionLog, text) && holbrin::SectionThere(path, kRevisionLog) != 0)
    return FALSE;
  // A line is stored without its terminator and followed by '\n': "a\n" plus "b" becomes "a\nb\n".
  text.insert(text.end(), line, line + std::strlen(line));
  text.push_back('\n');
  // ReplaceSection also drops any copy of the log kept for method reads.
  return holbrin::ReplaceSection(path, kRevisionLog, text.data(), text.size());
}

// ---- Recalculation list and processing log ------------------------------------------

HOLBRIN_API HDHTABLE OpenRecalcList(const char* path) {
  // The recalculation list is opened for update under its fixed name.
  return OpenTable(path, kRecalcList, sizeof(DH_RECALC_LIST_ENTRY), true);
}
HOLBRIN_API HDHTABLE CreateRecalcList(const char* path) {
  return CreateTable(path, kRecalcList, sizeof(DH_RECALC_LIST_ENTRY));
}
HOLBRIN_API int32_t CountRecalcEntries(HDHTABLE list) { return CountDHRecords(list); }
HOLBRIN_API BOOL GetRecalcEntry(HDHTABLE list, int32_t index, DH_RECALC_LIST_ENTRY* entry) {
  holbrin::Table* t = holbrin::Lookup(list);
  // The size check keeps another table's handle from being read as list entries.
  if (!t || t->recordSize != sizeof(DH_RECALC_LIST_ENTRY)) return FALSE;
  return holbrin::ReadRecords(list, index, 1, entry);
}
HOLBRIN_API void CloseRecalcList(HDHTABLE list) { holbrin::Release(list); }

HOLBRIN_API HDHTABLE OpenRecalcLog(const char* path, uint16_t id, uint16_t address, const char* tag) {
  // Opens for update, as OpenDHTable does, under the built "RecalcLog" name.
  return OpenBuilt("RecalcLog", path, id, address, tag, sizeof(STRUCT_RECALC_ENTRY), true);
}
HOLBRIN_API HDHTABLE CreateRecalcLog(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return CreateBuilt("RecalcLog", path, id, address, tag, sizeof(STRUCT_RECALC_ENTRY));
}
HOLBRIN_API int32_t OpenRecalcLogEx(const char* path, uint16_t id, uint16_t address, const char* tag, HDHTABLE* log) {
  if (!log) return -1;
  *log = nullptr;
  if (!path || !*path) return 0;
  const std::string name = BuiltName("RecalcLog", id, address, tag);
  // Unlike ReadDHErrorLogEx, parts that form no name give -1 here.
  if (name.empty()) return -1;
  *log = OpenTable(path, name, sizeof(STRUCT_RECALC_ENTRY), true);
  // When the log does not open, NotOpened tells missing (0) from there but unread (-1).
  return *log ? 1 : NotOpened(path, name);
}

// ---- Report format -------------------------------------------------------------------------

HOLBRIN_API BOOL ReadReportFormat(const char* path, const char* sectionName, void* record) {
  if (!sectionName) return FALSE;
  // The record size is fixed at sizeof(STRUCT_REPORT_FORMAT); ReadSingle rejects a null record.
  return ReadSingle(path, sectionName, record, sizeof(STRUCT_REPORT_FORMAT));
}

HOLBRIN_API int32_t ReadReportFormatEx(const char* path, const char* sectionName, void* record) {
  if (!record) return -1;
  // A null record is checked before the name, so it is -1 even when the name is also null.
  if (!sectionName) return 0;
  return ReadSingleEx(path, sectionName, record, sizeof(STRUCT_REPORT_FORMAT));
}

HOLBRIN_API BOOL WriteReportFormat(const char* path, const char* sectionName, const void* record) {
  if (!sectionName) return FALSE;
  // Writes the format as a one-record table, replacing whatever the section held.
  return WriteSingle(path, sectionName, record, sizeof(STRUCT_REPORT_FORMAT));
}

// ---- Scale factors ---------------------------------------------------------------------------

namespace {
constexpr char kScaleFactors[] = "DataScaleFactors";
}

HOLBRIN_API int32_t GetDataScaleFactorEx(const char* path, uint16_t module, float* factor) {
  if (!factor) return -1;
  if (!path || !*path) return 0;
  // When the table does not open, NotOpened tells missing (0) from there but unreadable (-1).
  HDHTABLE t = OpenTable(path, kScaleFactors, sizeof(DH_SCALE_FACTOR), false);
  if (!t) return NotOpened(path, kScaleFactors);
  int32_t found = 0;
  DH_SCALE_FACTOR row;
  // The loop ends at the first usable row or when ReadRecords fails past the last row. *factor is
  // set only when a row is found.
  for (int32_t i = 0; !found && holbrin::ReadRecords(t, i, 1, &row); ++i) {
    // row.factor == row.factor is false only for NaN, so NaN and zero factors are passed over and
    // later rows for the module are tried.
    if (row.module == module && row.factor == row.factor && row.factor != 0.0f) {
      *factor = row.factor;
      found = 1;
    }
  }
  holbrin::Release(t);
  return found;
}

HOLBRIN_API BOOL GetDataScaleFactor(const char* path, uint16_t module, float* factor) {
  // Both 0 (none found) and -1 (not read) give FALSE.
  return factor && GetDataScaleFactorEx(path, module, factor) > 0 ? TRUE : FALSE;
}

HOLBRIN_API BOOL SetDataScaleFactor(const char* path, uint16_t module, float factor) {
  // !(factor > 0) refuses zero, negatives and NaN; factors above 1e30 are refused too.
  if (!(factor > 0.0f) || factor > 1e30f) return FALSE;
  HDHTABLE t = OpenTable(path, kScaleFactors, sizeof(DH_SCALE_FACTOR), true);
  // Any failure to open for update leads here: a missing table, a damaged one, one of another
  // record size, or a claim not taken. The table is then written as this one row.
  if (!t) {
    // The first factor makes the table, in one commit.
    DH_SCALE_FACTOR row{};
    row.module = module;
    row.factor = factor;
    return holbrin::ReplaceTable(path, kScaleFactors, sizeof row, &row, 1) ? TRUE : FALSE;
  }
  DH_SCALE_FACTOR row;
  int32_t i = 0;
  while (holbrin::ReadRecords(t, i, 1, &row) && row.module != module) ++i;
  row.module = module;
  row.factor = factor;
  // WriteRecords does not save when the row's bytes are unchanged.
  BOOL ok = holbrin::WriteRecords(t, i, 1, &row);
  holbrin::Release(t);
  return ok;
}
