// The acquisition records of a data file, kept as record tables.
#include <cstring>
#include <string>
#include <vector>

#include "pomsel.h"

namespace {

// Every table name made through Built carries this tag.
constexpr char kTag[] = "1";

// An empty name means the name could not be built. WriteAll and ReadAll refuse it, and ReadThere
// counts it as no table.
std::string Built(const char* base, uint16_t id, uint16_t address) {
  char name[80];
  return BuildDHSectionName(name, base, id, address, kTag) ? std::string(name) : std::string();
}

// size is one record's bytes, and a count of 0 writes an empty table. Items may be null only when
// count is 0.
BOOL WriteAll(const char* path, const std::string& name, const void* items, int32_t count,
              uint32_t size) {
  if (name.empty() || count < 0 || (count > 0 && !items)) return FALSE;
  // One commit: the old records or the new ones, never an empty table.
  return ReplaceDHTable(path, name.c_str(), size, items, count);
}

// T's size is passed as the record size, so out's element type must match the table's records.
template <class T>
bool ReadAll(const char* path, const std::string& name, std::vector<T>& out) {
  out.clear();
  if (name.empty()) return false;
  HDHTABLE t = OpenDHTableSection(path, name.c_str(), sizeof(T), FALSE);
  if (!t) return false;
  // A negative count is a failure. Records are read one by one, and any failed read empties out
  // and answers false, so a caller never gets part of a table.
  int32_t n = CountDHRecords(t);
  out.resize(n > 0 ? size_t(n) : 0);
  bool ok = n >= 0;
  for (int32_t i = 0; ok && i < n; ++i) ok = GetDHRecord(t, i, &out[size_t(i)]);
  // Once the table is open it is freed on every path.
  FreeDHRecordSet(t);
  if (!ok) out.clear();
  return ok;
}

// As ReadAll: 1 read, 0 when the file does not hold the table, -1 when it
// is there, or may be, and could not be read.
template <class T>
int ReadThere(const char* path, const std::string& name, std::vector<T>& out) {
  if (ReadAll(path, name, out)) return 1;
  // Gives 0 for an unbuilt name, a null path or a SectionThere answer of 0. Any other SectionThere
  // answer, present or unknown, gives -1.
  return name.empty() || !path || SectionThere(path, name.c_str()) == 0 ? 0 : -1;
}

}  // namespace

namespace pomsel {
// Here an absent table and an unreadable one both give false, unlike ReadScanFunctions.
bool ReadSegments(const char* path, uint16_t id, uint16_t address, std::vector<DF_METHOD_SEGMENT>& out) {
  return ReadAll(path, Built("MSMethodSegments", id, address), out);
}
bool ReadAttributes(const char* path, uint16_t id, uint16_t address,
                    std::vector<DF_MODULE_ATTRIBUTE>& out) {
  return ReadAll(path, Built("ModuleAttributes", id, address), out);
}
bool ReadEvents(const char* path, uint16_t id, uint16_t address, std::vector<DF_EVENT_LOG_ENTRY>& out) {
  return ReadAll(path, Built("EventLog", id, address), out);
}
// An absent table gives true with out empty. An unbuilt name, or a table that is there or may be
// and cannot be read, gives false.
bool ReadScanFunctions(const char* path, uint16_t id, uint16_t address, std::vector<DF_SCAN_FUNCTION>& out) {
  const std::string name = Built("ScanFunctions", id, address);
  // A table that is there, or may be, and cannot be read is no empty one.
  return ReadAll(path, name, out) || (!name.empty() && SectionThere(path, name.c_str()) == 0);
}
}  // namespace pomsel

POMSEL_API BOOL BuildDataSectionName(char* buffer, const char* baseName, uint16_t moduleId,
                                     uint16_t moduleAddress, const char* tag) {
  return BuildDHSectionName(buffer, baseName, moduleId, moduleAddress, tag);
}

// Each writer builds its name from id and address with the shared tag; a name that cannot be built
// refuses the write.
POMSEL_API BOOL WriteMethodSegments(const char* path, uint16_t id, uint16_t address,
                                    const DF_METHOD_SEGMENT* items, int32_t count) {
  return WriteAll(path, Built("MSMethodSegments", id, address), items, count, sizeof *items);
}
POMSEL_API BOOL WriteModuleAttributes(const char* path, uint16_t id, uint16_t address,
                                      const DF_MODULE_ATTRIBUTE* items, int32_t count) {
  return WriteAll(path, Built("ModuleAttributes", id, address), items, count, sizeof *items);
}
POMSEL_API BOOL WriteEventLog(const char* path, uint16_t id, uint16_t address,
                              const DF_EVENT_LOG_ENTRY* items, int32_t count) {
  return WriteAll(path, Built("EventLog", id, address), items, count, sizeof *items);
}
POMSEL_API BOOL WriteScanFunctions(const char* path, uint16_t id, uint16_t address,
                                   const DF_SCAN_FUNCTION* items, int32_t count) {
  return WriteAll(path, Built("ScanFunctions", id, address), items, count, sizeof *items);
}
POMSEL_API BOOL WriteHalfHeights(const char* path, uint16_t id, uint16_t address,
                                 const DF_HALF_HEIGHT* items, int32_t count) {
  return WriteAll(path, Built("HalfHeights", id, address), items, count, sizeof *items);
}
// Centroid parameters and injection info use fixed names with no module id or address.
POMSEL_API BOOL WriteCentroidParams(const char* path, const DF_CENTROID_PARAMS* items, int32_t count) {
  return WriteAll(path, "CentroidParams", items, count, sizeof *items);
}
POMSEL_API BOOL DF_WriteInjectionInfo(const char* path, const DF_INJECTION_INFO* info) {
  // A single record is stored, so a null info is refused before anything is written.
  return info && WriteAll(path, "InjectionInfo", info, 1, sizeof *info);
}
POMSEL_API BOOL WriteAirFlow(const char* path, uint16_t id, uint16_t address, const DF_AIR_FLOW* record) {
  return record && WriteAll(path, Built("AirFlow", id, address), record, 1, sizeof *record);
}

// On TRUE, *out is null when the table is absent or empty. Otherwise it is one AllocBlock block
// holding the count and then the items, freed with FreeScanFunctionList: three functions take
// sizeof(int32_t) + 3 * sizeof(DF_SCAN_FUNCTION) bytes.
POMSEL_API BOOL ReadScanFunctionList(const char* path, uint16_t id, uint16_t address, DF_SCAN_FUNCTION_LIST** out) {
  if (!out) return FALSE;
  *out = nullptr;
  std::vector<DF_SCAN_FUNCTION> items;
  if (!pomsel::ReadScanFunctions(path, id, address, items)) return FALSE;
  if (items.empty()) return TRUE;
  auto* list = static_cast<DF_SCAN_FUNCTION_LIST*>(
      AllocBlock(uint32_t(sizeof(int32_t) + items.size() * sizeof(DF_SCAN_FUNCTION))));
  if (!list) return FALSE;
  list->count = int32_t(items.size());
  std::memcpy(list->items, items.data(), items.size() * sizeof(DF_SCAN_FUNCTION));
  *out = list;
  return TRUE;
}

// Null stands both for no functions and for a failed read; ReadScanFunctionList tells the two
// apart.
POMSEL_API DF_SCAN_FUNCTION_LIST* GetScanFunctionList(const char* path, uint16_t id, uint16_t address) {
  DF_SCAN_FUNCTION_LIST* list = nullptr;
  return ReadScanFunctionList(path, id, address, &list) ? list : nullptr;
}

POMSEL_API void FreeScanFunctionList(DF_SCAN_FUNCTION_LIST* list) {
  if (list) FreeBlock(list);
}

// address comes before id here, and both go on to Built as id, address. Answers 1 for the first
// record matching segment and scan function, 0 for no table or no match, and -1 for an unreadable
// table. Outputs may be null and are set only on 1.
POMSEL_API int32_t GetHalfHeightInfoEx(const char* path, uint16_t address, uint16_t id, uint16_t segment,
                                       uint16_t scanFunction, uint16_t* kind, uint32_t* width,
                                       uint16_t* referenceMass, uint32_t* resolution) {
  std::vector<DF_HALF_HEIGHT> items;
  const int read = ReadThere(path, Built("HalfHeights", id, address), items);
  if (read <= 0) return read;
  for (const DF_HALF_HEIGHT& h : items) {
    if (h.segment != segment || h.scanFunction != scanFunction) continue;
    if (kind) *kind = h.kind;
    if (width) *width = h.width;
    if (referenceMass) *referenceMass = h.referenceMass;
    if (resolution) *resolution = h.resolution;
    return 1;
  }
  return 0;
}

POMSEL_API BOOL GetHalfHeightInfo(const char* path, uint16_t address, uint16_t id, uint16_t segment,
                                  uint16_t scanFunction, uint16_t* kind, uint32_t* width,
                                  uint16_t* referenceMass, uint32_t* resolution) {
  // Both 0 and -1 become FALSE.
  return GetHalfHeightInfoEx(path, address, id, segment, scanFunction, kind, width, referenceMass, resolution) > 0
             ? TRUE
             : FALSE;
}

POMSEL_API int32_t ReadCentroidParamsEx(const char* path, uint16_t segment, uint16_t channel,
                                        DF_CENTROID_PARAMS* params) {
  // A null params answers -1, the same as an unreadable table.
  if (!params) return -1;
  std::vector<DF_CENTROID_PARAMS> items;
  const int read = ReadThere(path, "CentroidParams", items);
  if (read <= 0) return read;
  for (const DF_CENTROID_PARAMS& p : items) {
    // A channel of 0 matches any channel, so the first record of the segment is taken.
    if (p.segment == segment && (channel == 0 || p.channel == channel)) {
      *params = p;
      return 1;
    }
  }
  return 0;
}

POMSEL_API BOOL ReadCentroidParams(const char* path, uint16_t segment, uint16_t channel,
                                   DF_CENTROID_PARAMS* params) {
  if (!params) return FALSE;
  return ReadCentroidParamsEx(path, segment, channel, params) > 0 ? TRUE : FALSE;
}

POMSEL_API BOOL SetSegmentDataKind(const char* path, uint16_t instrument, uint16_t format,
                                   uint16_t segment, uint16_t mode) {
  // Only segments above 0 and modes 0 or 1 are taken.
  if (segment == 0 || mode > 1) return FALSE;
  std::vector<DF_SEGMENT_KIND> items;
  // None yet: a new table. One that cannot be read is never rewritten
  // with this segment alone.
  if (!ReadAll(path, "SegmentDataKinds", items) && SectionThere(path, "SegmentDataKinds") != 0) return FALSE;
  DF_SEGMENT_KIND entry{instrument, format, segment, mode};
  bool replaced = false;
  for (DF_SEGMENT_KIND& k : items)
    if (k.segment == segment) k = entry, replaced = true;
  if (!replaced) items.push_back(entry);
  // The whole table, old entries and this one, is written back in one commit.
  return WriteAll(path, "SegmentDataKinds", items.data(), int32_t(items.size()), sizeof entry);
}

POMSEL_API int32_t GetSegmentDataKindEx(const char* path, uint16_t segment, int32_t* mode) {
  // A null mode gives -1. mode is set only when the answer is 1; 0 means no table or no entry for
  // the segment.
  if (!mode) return -1;
  std::vector<DF_SEGMENT_KIND> items;
  const int read = ReadThere(path, "SegmentDataKinds", items);
  if (read <= 0) return read;
  for (const DF_SEGMENT_KIND& k : items)
    if (k.segment == segment) {
      *mode = k.mode;
      return 1;
    }
  return 0;
}

POMSEL_API int32_t GetSegmentDataKind(const char* path, uint16_t segment) {
  int32_t mode = -1;
  // Answers the mode, or -1 when there is no entry or the table cannot be read.
  return GetSegmentDataKindEx(path, segment, &mode) > 0 ? mode : -1;
}

POMSEL_API int32_t DF_GetInjectionInfoEx(const char* path, DF_INJECTION_INFO* info) {
  // Null arguments or an empty path answer 0, not -1.
  if (!info || !path || !*path) return 0;
  std::vector<DF_INJECTION_INFO> items;
  // A table that is there, or may be, and cannot be read is no run without one.
  if (!ReadAll(path, "InjectionInfo", items)) return SectionThere(path, "InjectionInfo") == 0 ? 0 : -1;
  // An empty table counts as none; otherwise only the first record is handed out.
  if (items.empty()) return 0;
  *info = items[0];
  return 1;
}

POMSEL_API BOOL DF_GetInjectionInfo(const char* path, DF_INJECTION_INFO* info) {
  return DF_GetInjectionInfoEx(path, info) > 0 ? TRUE : FALSE;
}

POMSEL_API int32_t DF_GetAirFlowScaleFactorEx(const char* path, uint16_t id, uint16_t address, float* factor) {
  if (!factor) return 0;
  const std::string name = Built("AirFlow", id, address);
  std::vector<DF_AIR_FLOW> items;
  // A table that is there, or may be, and cannot be read is no run without one.
  if (!ReadAll(path, name, items)) return name.empty() || SectionThere(path, name.c_str()) == 0 ? 0 : -1;
  // The factor must be above 0, which the negated test also makes false for NaN, and at most 1e6.
  // Otherwise the answer is 0 and factor is left unchanged.
  if (items.empty() || !(items[0].factor > 0.0f) || items[0].factor > 1e6f) return 0;  // none usable
  *factor = items[0].factor;
  return 1;
}

POMSEL_API BOOL DF_GetAirFlowScaleFactor(const char* path, uint16_t id, uint16_t address, float* factor) {
  return DF_GetAirFlowScaleFactorEx(path, id, address, factor) > 0 ? TRUE : FALSE;
}

// The global-parameter calls pass their arguments straight to the table functions.
POMSEL_API HDHTABLE DF_MSOpenGlobalParams(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return OpenGlobalTableForUpdate(path, id, address, tag);
}
POMSEL_API BOOL DF_MSReadGlobalParams(HDHTABLE table, STRUCT_DH_GLOBAL_PARAMS* record) {
  return ReadGlobalTable(table, record);
}
POMSEL_API HDHTABLE DF_MSCreateGlobalParams(const char* path, uint16_t id, uint16_t address,
                                            const char* tag) {
  return CreateGlobalTable(path, id, address, tag);
}
POMSEL_API BOOL DF_MSWriteGlobalParams(HDHTABLE table, const STRUCT_DH_GLOBAL_PARAMS* record) {
  return WriteGlobalTable(table, record);
}

POMSEL_API HDHTABLE DF_OpenDataFileRecord(const char* path, uint16_t id, uint16_t address, const char* tag) {
  return OpenRecalcLog(path, id, address, tag);
}

// Answers the last record of the table. An empty or uncountable table, or records of a size other
// than STRUCT_RECALC_ENTRY, answer FALSE.
POMSEL_API BOOL DF_ReadDataFileRecord(HDHTABLE record, STRUCT_RECALC_ENTRY* entry) {
  int32_t n = CountDHRecords(record);
  if (n <= 0 || GetDHRecordSize(record) != sizeof(STRUCT_RECALC_ENTRY)) return FALSE;
  return GetDHRecord(record, n - 1, entry);
}
