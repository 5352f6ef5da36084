// Readers of a data file's data-handling tables.
#include "common/results_access.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "common/engine_entries.h"
#include "common/mass_lists.h"
#include "common/ms_data_handles.h"
#include "common/report_records.h"
#include "common/results_facts.h"
#include "common/section_stems.h"
#include "common/work_file.h"
#include "holbrin/dh_results_records.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "win/win_kernel.h"
#include "win/win_user.h"

namespace {

// The quantitation engine, bound for one call.
using Engine = kelt::EngineBinding;
namespace fn = kelt::engine;
namespace r = kelt::reports;

// Number of method-compound steps of a results header.
int32_t TargetSteps(const uint8_t* header) {
  int32_t n = 0;
  for (int i = 0; i < 3; ++i) n += r::FieldAt<int16_t>(header, kelt::results::kStepCountOffsets[i]);
  return n;
}

struct WorkFileFree {
  void operator()(STRUCT_WORK_FILE* wf) const { FreeWorkFileStruct(wf); }
};

}  // namespace

int32_t KELT_HaveDHTable(const char* path, const char* base, uint16_t moduleId, uint16_t moduleAddress) {
  return KELT_HaveDHTableOfTag(path, base, moduleId, moduleAddress, "1");
}

int32_t KELT_HaveDHTableOfTag(const char* path, const char* base, uint16_t moduleId, uint16_t moduleAddress,
                              const char* tag) {
  if (!path || !*path) return 0;
  char name[64] = {};
  if (!tag || !BuildDHSectionName(name, base, moduleId, moduleAddress, tag)) return -1;
  const int16_t found = KELT_GetSectionNameFromStem(path, name, nullptr);
  if (found >= 0) return found > 0 ? 1 : 0;
  // A file that is not there holds no table; one that is and cannot be
  // listed may.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = GetLastError();
    if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) return 0;
  }
  return -1;
}

int32_t KELT_ReadGlobalTableEx(const STRUCT_WORK_FILE* workFile, void* table) {
  if (!workFile || !table) return 0;
  HDHTABLE handle = OpenGlobalTable(workFile->filePath, workFile->fileType, workFile->module, "1");
  if (!handle)
    return KELT_HaveDHTable(workFile->filePath, "GlobalParams", workFile->fileType, workFile->module) != 0 ? -1 : 0;
  const BOOL ok = ReadGlobalTable(handle, static_cast<STRUCT_DH_GLOBAL_PARAMS*>(table));
  CloseReadSection(static_cast<HSECTION>(handle));
  return ok ? 1 : -1;
}

BOOL KELT_ReadGlobalTable(const STRUCT_WORK_FILE* workFile, void* table) {
  return KELT_ReadGlobalTableEx(workFile, table) > 0 ? TRUE : FALSE;
}

namespace {

// A one-record table read through its handle: 1 read, 0 none (no table,
// or an empty one), -1 there, or may be, and not read.
int32_t ReadOneRecord(HDHTABLE handle, const char* path, const char* section, void* record,
                      BOOL (*read)(HDHTABLE, void*)) {
  if (!handle) return section && *section && SectionThere(path, section) == 0 ? 0 : -1;
  int32_t got = 1;
  if (!read(handle, record)) got = CountDHRecords(handle) == 0 ? 0 : -1;
  CloseReadSection(static_cast<HSECTION>(handle));
  return got;
}

}  // namespace

int32_t RPTS_ReadDHRecordEx(const char* path, void* record) {
  if (!path || !*path || !record) return 0;
  return ReadOneRecord(OpenDHRecord(path), path, "DHInjectionRecord", record, ReadDHRecord);
}

BOOL RPTS_ReadDHRecord(const char* path, void* record) { return RPTS_ReadDHRecordEx(path, record) > 0 ? TRUE : FALSE; }

int32_t RPTS_ReadDataFileSectionEx(const STRUCT_WORK_FILE* workFile, void* record) {
  if (!workFile || !record) return 0;
  char name[128] = {};
  if (!BuildDHSectionName(name, "RecalcLog", workFile->fileType, workFile->module, "1")) return 0;
  return ReadOneRecord(DF_OpenDataFileRecord(workFile->filePath, workFile->fileType, workFile->module, "1"),
                       workFile->filePath, name, record, [](HDHTABLE h, void* e) {
                         return DF_ReadDataFileRecord(h, static_cast<STRUCT_RECALC_ENTRY*>(e));
                       });
}

BOOL RPTS_ReadDataFileSection(const STRUCT_WORK_FILE* workFile, void* record) {
  return RPTS_ReadDataFileSectionEx(workFile, record) > 0 ? TRUE : FALSE;
}

BOOL RPTS_ReadResultStep(const char* path, uint16_t step, void* out) {
  return RPTS_ReadResultStepEx(path, step, out) > 0 ? TRUE : FALSE;
}

int32_t RPTS_ReadResultStepEx(const char* path, uint16_t step, void* out) {
  if (!path || !out) return -1;
  try {
    Engine engine;
    auto open = engine.Find<kelt::engine::OpenTolResultsReadOnlyFn>("OpenTolResultsReadOnly");
    auto read = engine.Find<kelt::engine::ReadTolResultStepFn>("ReadTolResultStep");
    if (!open || !read) return -1;
    HSECTION results = open(path, nullptr);
    // Results that are there and do not open are no file without them.
    if (!results) return SectionThere(path, RESULTS_SECTION) == 0 ? 0 : -1;
    const uint32_t size = GetSectionSize(results);
    int32_t got = -1;
    if (size != 0xFFFFFFFFu) {
      const uint32_t steps = size >= RESULTS_HEADER_SIZE ? (size - RESULTS_HEADER_SIZE) / RESULT_STEP_SIZE : 0;
      got = step >= steps ? 0 : read(results, step, static_cast<STRUCT_RESULT_STEP*>(out), 1) ? 1 : -1;
    }
    CloseReadSection(results);
    return got;
  } catch (...) {
    return -1;
  }
}

int32_t KELT_ReadMatchingQualifierEx(const STRUCT_WORK_FILE* workFile, int32_t compound, void* out) {
  if (!workFile || !out) return 0;
  try {
    Engine engine;
    auto open = engine.Find<kelt::engine::OpenQualifierDataReadOnlyFn>("OpenQualifierDataReadOnly");
    auto match = engine.Find<kelt::engine::GetMatchingQualifierRecordFn>("GetMatchingQualifierRecord");
    if (!open || !match) return -1;
    HSECTION qualifiers = open(workFile->filePath);
    // A section that is there but does not open is no file without qualifiers.
    if (!qualifiers) return SectionThere(workFile->filePath, QUALIFIERS_SECTION) == 0 ? 0 : -1;
    SetLastError(ERROR_SUCCESS);
    const BOOL found = match(qualifiers, compound, static_cast<STRUCT_QUALIFIER_RECORD*>(out));
    // The match tells the section's end (none there) from a record it could not read.
    const DWORD error = GetLastError();
    CloseReadSection(qualifiers);
    return found ? 1 : error == ERROR_SUCCESS ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

BOOL KELT_ReadMatchingQualifier(const STRUCT_WORK_FILE* workFile, int32_t compound, void* out) {
  return KELT_ReadMatchingQualifierEx(workFile, compound, out) > 0 ? TRUE : FALSE;
}

namespace {

// The results header of a file whose results are there: 1 read, -1 not.
int32_t ReadThereHeader(const char* path, void* header) {
  try {
    Engine engine;
    auto open = engine.Find<fn::OpenTolResultsReadOnlyFn>("OpenTolResultsReadOnly");
    auto read = engine.Find<fn::ReadTolResultsFn>("ReadTolResults");
    if (!open || !read) return -1;
    HSECTION results = open(path, nullptr);
    if (!results) return -1;
    const BOOL ok = read(results, static_cast<STRUCT_RESULTS_HEADER*>(header));
    CloseReadSection(results);
    return ok ? 1 : -1;
  } catch (...) {
    return -1;
  }
}

}  // namespace

BOOL RPTS_ReadResultsFromFile(const char* path, void* header, int16_t force) {
  if (!path || !header) return FALSE;
  if (!force && !KELT_HaveCurrentResults(path)) return FALSE;
  return ReadThereHeader(path, header) > 0 ? TRUE : FALSE;
}

int32_t RPTS_ReadResultsEx(const char* path, void* header) {
  if (!path || !*path || !header) return 0;
  const int current = kelt::results::CurrentResultsState(path);
  if (current <= 0) return current;
  return ReadThereHeader(path, header);
}

BOOL RPTS_ReadResults(const char* path, void* header) { return RPTS_ReadResultsFromFile(path, header, 0); }

BOOL RPTS_ReadISResultStep(const char* path, const void* step, void* out) {
  return RPTS_ReadISResultStepEx(path, step, out) > 0 ? TRUE : FALSE;
}

int32_t RPTS_ReadISResultStepEx(const char* path, const void* step, void* out) {
  if (!path || !step || !out) return 0;
  const int16_t standard = r::FieldAt<int16_t>(step, r::step::kStandardNumber);
  if (standard < 1) return 0;
  try {
    Engine engine;
    auto open = engine.Find<fn::OpenTolResultsReadOnlyFn>("OpenTolResultsReadOnly");
    auto readStep = engine.Find<fn::ReadTolResultStepFn>("ReadTolResultStep");
    auto readHeader = engine.Find<fn::ReadTolResultsFn>("ReadTolResults");
    if (!open || !readStep || !readHeader) return -1;
    HSECTION results = open(path, nullptr);
    // Results that are there and do not open are no run without a standard.
    if (!results) return SectionThere(path, RESULTS_SECTION) == 0 ? 0 : -1;
    std::vector<uint8_t> header(kelt::results::kHeaderSize);
    int32_t found = 0;
    if (!readHeader(results, reinterpret_cast<STRUCT_RESULTS_HEADER*>(header.data()))) {
      found = -1;
    } else {
      const int32_t targets = TargetSteps(header.data());
      const int32_t status = r::FieldAt<int32_t>(step, r::step::kStatus);
      auto* outStep = static_cast<STRUCT_RESULT_STEP*>(out);
      if (status >= 3 && status <= 5) {
        auto build = engine.Find<fn::BuildActiveISTableFn>("BuildActiveISTable");
        auto nearest = engine.Find<fn::FindNearestISFn>("FindNearestIS");
        if (!build || !nearest) found = -1;
        if (found == 0) {
          // The builder reads a work-file record and the method's options;
          // the data file holds its copy of the method, the header the
          // run's options. The count starts at 0 so that a failed build
          // leaves an empty table.
          // The builder names the file by the record and reads its MS data
          // by path itself: the record's header serves (no copy of the
          // segment blocks), and its hold on the MS data is let go, so that
          // the builder's opens of the file, unchanged meanwhile, take the
          // data as the record read them instead of loading them anew.
          std::unique_ptr<STRUCT_WORK_FILE, WorkFileFree> wf(MakeWorkFileStruct(path, 1));
          if (wf) kelt::msdata::Forget(wf.get());
          auto table = std::make_unique<STRUCT_ACTIVE_IS_TABLE>();
          const int32_t built = build(results, reinterpret_cast<STRUCT_RESULTS_HEADER*>(header.data()), path,
                                      wf.get(), path, header.data(), table.get());
          const int32_t count = table->count;
          // A table that could not be built is no run without active standards.
          if (built < 0) found = -1;
          if (built > 0 && count > 0 && count <= ACTIVE_IS_MAX) {
            const int32_t entry = nearest(r::FieldAt<float>(step, r::step::kRetentionTime), table.get());
            if (entry >= 0 && entry < count) {
              const int32_t at = table->entries[entry].stepIndex;
              if (at >= 0 && at <= UINT16_MAX) found = readStep(results, uint16_t(at), outStep, 1) ? 1 : -1;
            }
          }
        }
      }
      // The standard by its number among the method's compounds; a step
      // that cannot be read is no end of them.
      for (int32_t i = 0; found == 0 && i < targets; ++i) {
        if (!readStep(results, uint16_t(i), outStep, 1)) {
          found = -1;
          break;
        }
        if (r::FieldAt<int32_t>(out, r::step::kCompoundNumber) == standard) found = 1;
      }
    }
    CloseReadSection(results);
    return found;
  } catch (...) {
    return -1;
  }
}

int32_t RPTS_ReadTICHitRecordEx(const char* path, int16_t peak, int16_t hit, void** record) {
  if (!record) return 0;
  *record = nullptr;
  if (!path || peak == -1) return 0;
  try {
    Engine engine;
    auto open = engine.Find<fn::OpenTICDataReadOnlyFn>("OpenTICDataReadOnly");
    auto get = engine.Find<fn::GetTICHitRecordFn>("GetTICHitRecord");
    if (!open || !get) return -1;
    HSECTION tics = open(path);
    // Hits that are there but do not open are no peak without any.
    if (!tics) return SectionThere(path, TICS_SECTION) == 0 ? 0 : -1;
    SetLastError(ERROR_SUCCESS);
    STRUCT_TIC_HIT* got = get(tics, peak, hit);
    // The reader tells a hit that is not there from one it could not read.
    const DWORD error = GetLastError();
    CloseReadSection(tics);
    *record = got;
    return got ? 1 : error == ERROR_SUCCESS ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

void* RPTS_ReadTICHitRecord(const char* path, int16_t peak, int16_t hit) {
  void* record = nullptr;
  return RPTS_ReadTICHitRecordEx(path, peak, hit, &record) > 0 ? record : nullptr;
}

void RPTS_FreeTICHitRecord(void* hit) {
  if (!hit) return;
  try {
    Engine engine;
    if (auto release = engine.Find<fn::FreeTICHitRecordFn>("FreeTICHitRecord"))
      release(static_cast<STRUCT_TIC_HIT*>(hit));
  } catch (...) {
  }
}

namespace kelt::reports {
namespace {
thread_local CompoundTableHold* t_hold = nullptr;
}

CompoundTableHold::CompoundTableHold(const STRUCT_WORK_FILE* workFile) : outer_(t_hold) {
  if (workFile) {
    path_ = workFile->filePath;
    type_ = workFile->fileType;
    module_ = workFile->module;
  }
  t_hold = this;
}

CompoundTableHold::~CompoundTableHold() {
  if (table_) FreeDHRecordSet(static_cast<HDHTABLE>(table_));
  t_hold = outer_;
}

void* CompoundTableHold::For(const STRUCT_WORK_FILE* workFile) {
  for (CompoundTableHold* h = t_hold; h; h = h->outer_) {
    if (h->path_.empty() || h->path_ != workFile->filePath || h->type_ != workFile->fileType ||
        h->module_ != workFile->module)
      continue;
    if (!h->opened_) {
      h->opened_ = true;
      h->table_ = OpenDHRecordSet(workFile->filePath, workFile->fileType, workFile->module, "1");
    }
    return h->table_;
  }
  return nullptr;
}
}  // namespace kelt::reports

int32_t RPTS_ReadCompoundRecordEx(const STRUCT_WORK_FILE* workFile, const void* step, void* out) {
  if (!workFile || !step || !out) return 0;
  HDHTABLE held = static_cast<HDHTABLE>(r::CompoundTableHold::For(workFile));
  HDHTABLE set = held ? held : OpenDHRecordSet(workFile->filePath, workFile->fileType, workFile->module, "1");
  if (!set)
    return KELT_HaveDHTable(workFile->filePath, "PeakTable", workFile->fileType, workFile->module) != 0 ? -1 : 0;
  const int32_t number = r::FieldAt<int32_t>(step, r::step::kCompoundNumber);
  auto matches = [&] { return r::FieldAt<uint32_t>(out, r::compound::kNumber) == uint32_t(number); };
  const int32_t count = CountDHRecords(set);
  const int32_t at = r::FieldAt<int16_t>(step, r::step::kCompoundIndex);
  // A record that cannot be read ends the search as a failure, never as a
  // compound not found.
  int32_t result = count < 0 ? -1 : 0;
  if (result == 0 && at >= 0 && at < count) result = !GetDHRecord(set, at, out) ? -1 : matches() ? 1 : 0;
  for (int32_t i = 0; result == 0 && i < count; ++i) result = !GetDHRecord(set, i, out) ? -1 : matches() ? 1 : 0;
  if (!held) FreeDHRecordSet(set);
  return result;
}

BOOL RPTS_ReadCompoundRecord(const STRUCT_WORK_FILE* workFile, const void* step, void* out) {
  return RPTS_ReadCompoundRecordEx(workFile, step, out) > 0 ? TRUE : FALSE;
}

int32_t KELT_CheckForCalibrationDataEx(const char* path, uint16_t moduleId, uint16_t moduleAddress, int16_t show) {
  if (!path) return 0;
  HCURSOR previous = show ? SetCursor(LoadCursorA(nullptr, IDC_WAIT)) : nullptr;
  int32_t result = 0;
  char name[64] = {};
  if (BuildDHSectionName(name, "GlobalParams", moduleId, moduleAddress, "1")) {
    std::vector<uint8_t> record(r::kCompoundRecordSize);
    if (HDHTABLE set = OpenDHRecordSet(path, moduleId, moduleAddress, "1")) {
      const int32_t count = CountDHRecords(set);
      if (count < 0) result = -1;
      for (int32_t i = 0; result == 0 && i < count; ++i) {
        // A compound that cannot be read is no compound without data.
        if (!GetDHRecord(set, i, record.data())) {
          result = -1;
          break;
        }
        for (int c = 0; c < 4 && result == 0; ++c)
          if (r::FieldAt<float>(record.data(), r::compound::kCoefficients + 4 * uint32_t(c)) != 0.0f) result = 1;
      }
      FreeDHRecordSet(set);
    } else if (KELT_HaveDHTable(path, "PeakTable", moduleId, moduleAddress) != 0) {
      result = -1;
    }
  }
  if (show) {
    SetCursor(previous);
    if (result <= 0) {
      const char* slash = std::strrchr(path, '\\');
      MessageBoxA(GetActiveWindow(),
                  result < 0 ? "The calibration data of this file cannot be read."
                             : "This file does not contain calibration data.",
                  slash ? slash + 1 : path, MB_OK);
    }
  }
  return result;
}

BOOL KELT_CheckForCalibrationData(const char* path, uint16_t moduleId, uint16_t moduleAddress, int16_t show) {
  return KELT_CheckForCalibrationDataEx(path, moduleId, moduleAddress, show) > 0 ? TRUE : FALSE;
}

BOOL KELT_WriteGlobalTable(const STRUCT_WORK_FILE* workFile, const void* table) {
  if (!workFile || !table) return FALSE;
  HDHTABLE handle = OpenGlobalTableForUpdate(workFile->filePath, workFile->fileType, workFile->module, "1");
  if (!handle) return FALSE;
  const BOOL ok = WriteGlobalTable(handle, static_cast<const STRUCT_DH_GLOBAL_PARAMS*>(table));
  // The table is stored only when the close commits it.
  const bool closed = CloseSection(static_cast<HSECTION>(handle)) != FALSE;
  return ok && closed ? TRUE : FALSE;
}
