// Reference-peak correction of expected times, and processed compound and
// chromatogram files.
#include "quant/processed_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "common/data_file_utils.h"
#include "holbrin/dh_engine.h"
#include "holbrin/holbrin.h"
#include "nabrit/nabrit.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/whole_sections.h"
#include "quant/compound_fields.h"
#include "quant/compound_integration.h"
#include "quant/compound_method.h"
#include "quant/peak_flags.h"
#include "quant/peak_measurement.h"
#include "quant/results_sections.h"
#include "quorna/ms_keep.h"
#include "quorna/quorna.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_user.h"

namespace {

// A copy of a file other programs change, under its claim: the file as it
// stood at one moment, never half of another program's commit.
bool CopyUnderClaim(const char* from, const char* to) {
  orvik::FileClaim claim(from);
  return claim.held() && CopyFileA(from, to, FALSE) != FALSE;
}

constexpr char kEngineName[] = "MORVEX";

// The floating-point control word is put back when a caller changed it;
// the warning is shown when "ReportFPCWError" asks for it.
void CheckControlWord(HWND owner) {
  const unsigned int now = _control87(0, 0), kept = MorvexControlWord();
  if (now == kept) return;
  _control87(kept, 0xFFFFFFFFu);
  if (GetPrivateProfileIntA("MORVEX", "ReportFPCWError", 0, "MORVEX.INI") != 0) {
    char text[120];
    std::snprintf(text, sizeof text, "Floating Point Control Word was restored to 0x%x from 0x%x", kept, now);
    MessageBoxA(owner, text, "Warning!", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  }
}

bool ModuleOf(const char* dataFile, uint16_t* id, uint16_t* address) {
  std::vector<uint8_t> info(MS_INFO_BLOCK_SIZE + 2 * sizeof(double));
  if (!dataFile || !ReadMSFileInfo(dataFile, nullptr, info.data())) return false;
  MS_INFO_BLOCK block;
  std::memcpy(&block, info.data(), sizeof block);
  *id = block.fileType, *address = block.module;
  return true;
}

bool ReadGlobal(const char* file, uint16_t id, uint16_t address, STRUCT_DH_GLOBAL_PARAMS* g) {
  if (!file || !*file) return false;
  HDHTABLE t = OpenGlobalTable(file, id, address, "1");
  if (!t) return false;
  const bool ok = ReadGlobalTable(t, g) != 0;
  FreeDHRecordSet(t);
  return ok;
}

std::string NameOf(const STRUCT_DH_COMPOUND& c) { return std::string(c.name, strnlen(c.name, sizeof c.name)); }

// The compound's peak in a processed compound file: its found time. 1
// found, 0 not, -1 when the engine's results could not be read.
int FoundTime(const char* file, uint16_t id, uint16_t address, const char* tag, const STRUCT_DH_COMPOUND& c,
              const STRUCT_DH_GLOBAL_PARAMS* global, float* found) {
  HDHTABLE t = nullptr;
  if (OpenDHResultTableEx(file, id, address, tag, &t) <= 0) return -1;  // the engine wrote them
  STRUCT_RESULT_STEP step;
  std::memset(&step, 0, sizeof step);
  STRUCT_DH_RESULT peak;
  const int32_t measured =
      MORVEX_GetCmpdIntegrationResultsEx(t, file, &peak, &step, id, address, tag, &c, global, nullptr, 0);
  FreeDHRecordSet(t);
  if (measured > 0) *found = step.retentionTime;
  return measured > 0 ? 1 : measured < 0 ? -1 : 0;
}

bool IsReference(const STRUCT_DH_COMPOUND& c) { return (c.flags & quant::kFlagReference) && c.retentionTime != 0; }

// Set while this thread makes processed compound files only to read the
// engine's peak from them and delete them: such a file is scratch and
// holds no copy of the extracted data (the engine reads it from memory).
thread_local bool t_peakOnly = false;

struct PeakOnlyFiles {
  bool previous = t_peakOnly;
  PeakOnlyFiles() { t_peakOnly = true; }
  ~PeakOnlyFiles() { t_peakOnly = previous; }
  PeakOnlyFiles(const PeakOnlyFiles&) = delete;
  PeakOnlyFiles& operator=(const PeakOnlyFiles&) = delete;
};

// 1 found, 0 not found, -1 when the compound could not be integrated for
// data or results not read, or scratch files not written.
int FoundTimeAlone(const char* dataFile, const char* sourceFile, const STRUCT_DH_GLOBAL_PARAMS* global,
                   STRUCT_DH_COMPOUND c, uint16_t id, uint16_t address, const char* tag, float* time);

}  // namespace

void InitDefaultRunRecord(uint8_t* record, size_t size) {
  if (!record || size < QUANT_OPTIONS_SIZE) return;
  InitQuantOptions(record);  // its factor block included
}

BOOL MORVEX_CheckForRefPks(HDHTABLE compounds, int32_t count, REF_TIME_ENTRY** times, uint16_t** refs,
                           int16_t* refCount, const char* dataFile, const char* sourceFile, int32_t,
                           int16_t, const STRUCT_DH_GLOBAL_PARAMS* global, uint16_t id, uint16_t address,
                           const char* tag, int16_t* failed) {
  if (times) *times = nullptr;
  if (refs) *refs = nullptr;
  if (refCount) *refCount = 0;
  if (!compounds || count <= 0 || !dataFile || !tag) return FALSE;
  count = std::min<int32_t>(count, CountDHRecords(compounds));
  if (count <= 0) return FALSE;
  std::vector<STRUCT_DH_COMPOUND> records(static_cast<size_t>(count));
  std::vector<REF_TIME_ENTRY> table(size_t(count) + 1, REF_TIME_ENTRY{0, 0});
  std::vector<uint16_t> list;
  for (int32_t i = 0; i < count; ++i) {
    if (!GetDHRecord(compounds, i, &records[size_t(i)])) {
      // A record not read may be a reference: nothing is corrected.
      if (failed) *failed = 3;
      return FALSE;
    }
    if (IsReference(records[size_t(i)])) {
      table[size_t(i) + 1].expected = float(records[size_t(i)].retentionTime / 1000.0);
      list.push_back(uint16_t(i + 1));
    }
  }
  if (list.empty()) return FALSE;

  // Integrate each reference; one not found drops out of the list.
  std::vector<uint16_t> found;
  for (uint16_t n : list) {
    float time = 0;
    const int ok = FoundTimeAlone(dataFile, sourceFile ? sourceFile : dataFile, global, records[n - 1u], id, address,
                                  tag, &time);
    if (ok < 0) {
      // A reference that could not be integrated is no reference not
      // found: nothing is corrected.
      if (failed) *failed = 3;
      return FALSE;
    }
    if (ok > 0) {
      table[n].found = time;
      found.push_back(n);
    } else {
      table[n].expected = 0;
    }
  }

  // Correct every compound along the lines through the found references.
  bool writeFailed = false;
  double slope = 1.0, offset = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    STRUCT_DH_COMPOUND& c = records[size_t(i)];
    REF_TIME_ENTRY& e = table[size_t(i) + 1];
    const double expected = c.retentionTime / 1000.0;
    const bool foundReference =
        std::find(found.begin(), found.end(), uint16_t(i + 1)) != found.end() && e.expected != 0;
    if (!foundReference) {
      // A reference that was not found keeps 0 as its expected time.
      if (std::find(list.begin(), list.end(), uint16_t(i + 1)) == list.end()) e.expected = float(expected);
      // The nearest found references below and above.
      int low = -1, high = -1;
      for (size_t k = 0; k < found.size(); ++k) {
        const double t = table[found[k]].expected;
        if (t <= expected && (low < 0 || t >= table[found[size_t(low)]].expected)) low = int(k);
        if (t > expected && (high < 0 || t < table[found[size_t(high)]].expected)) high = int(k);
      }
      if (low >= 0 && high >= 0) {
        const REF_TIME_ENTRY& a = table[found[size_t(low)]];
        const REF_TIME_ENTRY& b = table[found[size_t(high)]];
        // Two references of one expected time give no line.
        if (b.expected != a.expected) {
          slope = (double(b.found) - a.found) / (double(b.expected) - a.expected);
          offset = a.found - slope * a.expected;
        }
      }
      e.found = float(slope * expected + offset);
    }
    c.retentionTime = CorrectedThousandths(e.found);
  }
  // All records in one write: every write saves the whole table again.
  if (!PutDHRecords(compounds, 0, count, records.data())) writeFailed = true;
  const bool ok = !found.empty() && !writeFailed;
  if (failed) *failed = ok ? 0 : !found.empty() && writeFailed ? 2 : 1;
  if (times) {
    auto* block = static_cast<REF_TIME_ENTRY*>(AllocBlock(uint32_t(table.size() * sizeof(REF_TIME_ENTRY))));
    if (block) std::memcpy(block, table.data(), table.size() * sizeof(REF_TIME_ENTRY));
    *times = block;
  }
  if (refs) {
    auto* block = static_cast<uint16_t*>(AllocBlock(uint32_t((found.size() + 1) * sizeof(uint16_t))));
    if (block && !found.empty()) std::memcpy(block + 1, found.data(), found.size() * sizeof(uint16_t));
    *refs = block;
  }
  if (refCount) *refCount = int16_t(found.size());
  return ok ? TRUE : FALSE;
}

BOOL MORVEX_GetIntegratedCmpdFile(const char* dataFile, const char* second, int32_t third, int16_t value,
                                  const STRUCT_DH_GLOBAL_PARAMS* global, STRUCT_DH_COMPOUND* compound,
                                  const CMPD_WINDOW_LIMITS* limits, char* outPath, int16_t flag) {
  return MORVEX_GetIntegratedCmpdFileEx(dataFile, dataFile, second, third, value, global, compound, limits, outPath,
                                        flag);
}

namespace {

// The compound integrated alone, as MORVEX_GetIntegratedCmpdFileEx tells.
// With memory given, where the compound's range of the source reads in
// place as its extract would, nothing is extracted or written: the engine's
// working file stays in memory under outPath (an empty file of that name)
// for the result readers, and *memory holds its scope, which the caller
// ends (EndDHWorkingInMemory) once it has read the results. failed (may
// be 0) tells a compound that could not be integrated because its data
// could not be read or a scratch file not written from one that was not.
BOOL IntegrateCompoundAlone(const char* dataFile, const char* sourceFile, const STRUCT_DH_GLOBAL_PARAMS* global,
                            STRUCT_DH_COMPOUND* compound, const CMPD_WINDOW_LIMITS* limits, char* outPath,
                            int16_t flag, void** memory, bool* failed) {
  if (outPath) outPath[0] = 0;
  if (memory) *memory = nullptr;
  bool scratch = false;
  if (!failed) failed = &scratch;
  *failed = false;
  if (!dataFile || !compound || !limits || !outPath) return FALSE;
  const char* tag = "1";
  CheckControlWord(GetActiveWindow());
  uint16_t id = 0, address = 0;
  if (!ModuleOf(dataFile, &id, &address)) {
    *failed = true;
    return FALSE;
  }
  const std::string name = NameOf(*compound);
  char text[400];
  STRUCT_CHAN_LIST channels;
  std::memcpy(&channels, &compound->chanList, sizeof channels);
  const int16_t valid = MORVEX_IsValidChannelsEx(&channels, dataFile, limits->centre);
  if (valid == CHANNELS_FAILED) {
    // Data that cannot be read is no data without the channels.
    *failed = true;
    return FALSE;
  }
  if (valid == CHANNELS_NONE) {
    std::snprintf(text, sizeof text, "%s : None of the specified Scan Function Channels exist - Cannot quantitate.",
                  name.c_str());
    MessageBoxA(GetActiveWindow(), text, "Error!", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return FALSE;
  }
  if (valid == CHANNELS_SOME) {
    std::snprintf(text, sizeof text,
                  "%s : One or more specified Scan Function Channels don't exist - Quantitating available channels.",
                  name.c_str());
    MessageBoxA(GetActiveWindow(), text, "Warning!", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  }
  STRUCT_DH_GLOBAL_PARAMS g;
  if (global) g = *global;
  else if (!ReadGlobal(dataFile, id, address, &g)) InitGlobalParams(&g);
  g.quant.calculationType = 1;
  compound->retentionTime = uint32_t(std::max(0.0, limits->centre * 1000.0));
  // The one-compound method is handed to the engine from memory; the
  // temporary name (an empty file) only stands for it.
  char method[MAX_PATH] = {};
  if (!MakeTempFileName("MTH", method)) {
    *failed = true;
    return FALSE;
  }
  struct MethodInMemory {
    void* held;
    ~MethodInMemory() { EndDHMethodInMemory(held); }
  } inMemory{BeginCompoundMethodInMemory(method, &g, compound, id, address, tag, nullptr)};
  if (!inMemory.held || !MakeTempFileName("RUN", outPath)) {
    DeleteFileA(method);
    *failed = true;
    return FALSE;
  }
  const char* source = sourceFile ? sourceFile : dataFile;
  const double noise[2] = {compound->noiseWindowStart / 1000.0,
                           compound->noiseWindowEnd / 1000.0};
  const double* noiseWindow = noise[0] != 0 || noise[1] != 0 ? noise : nullptr;
  const double low = std::min(+limits->low, +limits->secondLow), high = std::max(+limits->high, +limits->secondHigh);
  STRUCT_RESULT_STEP empty;
  std::memset(&empty, 0, sizeof empty);
  uint8_t run[QUANT_OPTIONS_SIZE];
  InitDefaultRunRecord(run, sizeof run);
  double from = 0, to = 0;
  if (memory &&
      CompoundDataReadsInPlace(dataFile, source, low, high, &compound->chanList, noiseWindow, &from, &to) &&
      (*memory = BeginDHWorkingInMemory(outPath, source, from, to))) {
    // The engine's inputs as the extract would hold them beside its data.
    PutDHWorkingSection(outPath, "MSFileSpec", dataFile, uint32_t(std::strlen(dataFile) + 1));
    std::vector<uint8_t> info(sizeof empty + sizeof *compound);
    std::memcpy(info.data(), &empty, sizeof empty);
    std::memcpy(info.data() + sizeof empty, compound, sizeof *compound);
    PutDHWorkingSection(outPath, "MSPeakInfo", info.data(), uint32_t(info.size()));
    const int32_t result = RunDataHandling(nullptr, MorvexInstance(), method, outPath, run, tag, 0, 0, 0, flag,
                                           kEngineName, kEngineName, kEngineName, kEngineName);
    *failed = !result && DHLastRunFailed();
    DeleteFileA(method);
    return result ? TRUE : FALSE;
  }
  const bool peakOnly = t_peakOnly && MarkScratchSectionFile(outPath);
  // The extract stays open from its writing through the engine's run, so
  // that the engine reads what was written without reading it back.
  std::optional<quorna::KeptMSData> kept(std::in_place, outPath, peakOnly);
  char error[NABRIT_TEXT_SIZE] = {};
  const int32_t code = ExtractCompoundData(dataFile, source, outPath, low, high, &compound->massList,
                                           &compound->chanList, noiseWindow,
                                           compound->standardIndicator, id,
                                           address, tag, error);
  if (code != NABRIT_OK) {
    kept.reset();
    *failed = code == NABRIT_ERROR_READ || code == NABRIT_ERROR_SOURCE || code == NABRIT_ERROR_TARGET;
    if (!error[0]) GetExtractionErrorText(code, error);
    MessageBoxA(GetActiveWindow(), error, "Error!", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    DeleteFileA(method);
    DeleteFileA(outPath);
    outPath[0] = 0;
    return FALSE;
  }
  // The engine's hints: a file without them is integrated as another.
  std::vector<uint8_t> peakInfo(sizeof empty + sizeof *compound);
  std::memcpy(peakInfo.data(), &empty, sizeof empty);
  std::memcpy(peakInfo.data() + sizeof empty, compound, sizeof *compound);
  const bool hinted =
      orvik::WriteWholeSection(outPath, "MSFileSpec", std::string_view(dataFile, std::strlen(dataFile) + 1)) &&
      orvik::WriteWholeSection(outPath, "MSPeakInfo", peakInfo);
  if (!hinted) {
    *failed = true;
    kept.reset();
    DeleteFileA(method);
    DeleteFileA(outPath);
    outPath[0] = 0;
    return FALSE;
  }
  const int32_t result = RunDataHandling(nullptr, MorvexInstance(), method, outPath, run, tag, 0, 0, 0, flag,
                                         kEngineName, kEngineName, kEngineName, kEngineName);
  *failed = !result && DHLastRunFailed();
  kept.reset();
  DeleteFileA(method);
  // The hints mean nothing to a reader of the processed file: one left
  // there only takes room.
  (void)DeleteSection(outPath, "MSFileSpec");
  (void)DeleteSection(outPath, "MSPeakInfo");
  return result ? TRUE : FALSE;
}

// A reference or marker compound integrated alone only for its found time:
// from memory where its range reads in place, else through a scratch
// processed compound file, deleted after.
int FoundTimeAlone(const char* dataFile, const char* sourceFile, const STRUCT_DH_GLOBAL_PARAMS* global,
                   STRUCT_DH_COMPOUND c, uint16_t id, uint16_t address, const char* tag, float* time) {
  CMPD_WINDOW_LIMITS limits;
  MORVEX_GetCmpdWindowLimits(&c, &limits);
  char path[MAX_PATH] = {};
  void* memory = nullptr;
  int found = 0;
  {
    PeakOnlyFiles peakOnly;
    bool failed = false;
    if (IntegrateCompoundAlone(dataFile, sourceFile, global, &c, &limits, path, 1, &memory, &failed))
      found = FoundTime(path, id, address, tag, c, global, time);
    else if (failed)
      found = -1;
  }
  if (memory) EndDHWorkingInMemory(memory);
  if (path[0]) DeleteFileA(path);
  return found;
}

}  // namespace

BOOL MORVEX_GetIntegratedCmpdFileEx(const char* dataFile, const char* sourceFile, const char*, int32_t, int16_t,
                                    const STRUCT_DH_GLOBAL_PARAMS* global, STRUCT_DH_COMPOUND* compound,
                                    const CMPD_WINDOW_LIMITS* limits, char* outPath, int16_t flag) {
  return IntegrateCompoundAlone(dataFile, sourceFile, global, compound, limits, outPath, flag, nullptr, nullptr);
}

BOOL GetProcessedCompoundFile(const char* dataFile, const char* second, int32_t third, int16_t value,
                              const STRUCT_DH_GLOBAL_PARAMS* global, STRUCT_DH_COMPOUND* compound, char* outPath,
                              int16_t flag) {
  return GetProcessedCompoundFileEx(dataFile, dataFile, second, third, value, global, compound, outPath, flag);
}

BOOL GetProcessedCompoundFileEx(const char* dataFile, const char* sourceFile, const char* second, int32_t third,
                                int16_t value, const STRUCT_DH_GLOBAL_PARAMS* global, STRUCT_DH_COMPOUND* compound,
                                char* outPath, int16_t flag) {
  if (outPath) outPath[0] = 0;
  if (!dataFile || !compound || !outPath) return FALSE;
  uint16_t id = 0, address = 0;
  if (!ModuleOf(dataFile, &id, &address)) return FALSE;
  // The reference correction works on a copy of the data file's method.
  char copy[MAX_PATH] = {};
  char table[64];
  bool unread = !BuildDHSectionName(table, "PeakTable", id, address, "1");
  if (unread || !MakeTempFileName("ref", copy) || !CopyUnderClaim(dataFile, copy)) {
    unread = true;  // no copy, no correction: never uncorrected times for corrected ones
  } else if (const int32_t there = SectionThere(copy, table); there != 0) {
    // Without a compound table there is nothing to correct; one that will
    // not be listed or opened is no table missing.
    HDHTABLE t = there > 0 ? OpenDHRecordSetForUpdate(copy, id, address, "1") : nullptr;
    unread = t == nullptr;
    if (t) {
      const int32_t n = CountDHRecords(t);
      int16_t failed = 0, refCount = 0;
      REF_TIME_ENTRY* times = nullptr;
      uint16_t* refs = nullptr;
      const BOOL corrected = MORVEX_CheckForRefPks(t, n, &times, &refs, &refCount, copy, sourceFile, third, value,
                                                   global, id, address, "1", &failed);
      unread = failed == 3 || failed == 2;
      for (int32_t i = 0; corrected && i < n; ++i) {
        STRUCT_DH_COMPOUND r;
        if (!GetDHRecord(t, i, &r)) {
          unread = true;  // a record not read may be the compound's corrected one
          break;
        }
        if (r.compoundNumber == compound->compoundNumber) {
          *compound = r;
          break;
        }
      }
      if (times) FreeBlock(times);
      if (refs) FreeBlock(refs);
      FreeDHRecordSet(t);
    }
  }
  if (copy[0]) DeleteFileA(copy);
  if (unread) return FALSE;  // uncorrected times are no times without references
  CMPD_WINDOW_LIMITS limits;
  MORVEX_GetCmpdWindowLimits(compound, &limits);
  MORVEX_GetIntegratedCmpdFileEx(dataFile, sourceFile, second, third, value, global, compound, &limits, outPath, flag);
  return outPath[0] ? TRUE : FALSE;
}

namespace {

// The whole chromatogram integrated with nothing written, where the whole
// extract would be an unchanged copy of the run: the engine's working file
// kept in memory under outPath, reading the run in place, and its method
// (the global record g, no compounds, the time events of eventSource) in
// memory beside it.
// Returns the working file's scope, which the caller ends once it has read
// the results, with *ran the engine's answer; 0 when only files will do.
void* IntegrateWholeRunInMemory(HWND window, const char* source, const char* eventSource,
                                const STRUCT_DH_GLOBAL_PARAMS& g, uint16_t id, uint16_t address,
                                const void* runRecord, const char* outPath, int32_t* ran) {
  // Every scan of a whole copy lies in the range, so the range read in
  // place shows the engine all of them.
  constexpr double from = 0, to = 1440;
  if (!ExtractIsWholeCopy(source, source, from, to)) return nullptr;
  // The time events as a copy of the method's table would give them to the
  // engine; a table that will not open goes the file's way, where the
  // engine reports it.
  std::vector<DH_TIME_EVENT> events;
  char name[64];
  if (!BuildDHSectionName(name, "TimeEvents", id, address, "1")) return nullptr;
  // An event not read (or a table not told there) goes the file's way too,
  // never a method with fewer events.
  const int32_t there = SectionThere(eventSource, name);
  if (there < 0) return nullptr;
  if (there > 0) {
    HSECTION e = OpenDHSection(eventSource, id, address, "1");
    if (!e) return nullptr;
    const int16_t n = CountDHItems(e);
    bool read = n >= 0;
    for (int16_t i = 0; read && i < n; ++i) {
      DH_TIME_EVENT item;
      read = ReadDHItem(e, i, &item, 1) != FALSE;
      if (read) events.push_back(item);
    }
    CloseReadSection(e);
    if (!read) return nullptr;
  }
  void* working = BeginDHWorkingInMemory(outPath, source, from, to);
  if (!working) return nullptr;
  // Named after the working file, which is this run's own: no file is made.
  const std::string method = std::string(outPath) + ".method";
  void* inMemory = BeginDHMethodInMemory(method.c_str(), nullptr, id, address, "1", &g, nullptr, events.data(),
                                         int32_t(events.size()));
  if (!inMemory) {
    EndDHWorkingInMemory(working);
    return nullptr;
  }
  uint8_t run[QUANT_OPTIONS_SIZE];
  if (!runRecord) {
    InitDefaultRunRecord(run, sizeof run);
    runRecord = run;
  }
  // Peaks the user edited in the run's own integration stay as edited;
  // one not read goes the file's way, which fails on it.
  if (PutDHUserIntegrationEx(outPath, source, id, address, "1", FALSE) < 0) {
    EndDHMethodInMemory(inMemory);
    EndDHWorkingInMemory(working);
    return nullptr;
  }
  *ran = RunDataHandling(window, GetModuleHandleA("TESTDH.EXE"), method.c_str(), outPath, runRecord, "1", 0, 0, 0,
                         1, "TestDH", "TestDH", "TestDH", "TestDH");
  EndDHMethodInMemory(inMemory);
  return working;
}

// Whether the caller's file is a method-type sectioned file to take the
// results: 1 it is, 0 it is not (not there, another type, no sectioned
// file), -1 when its head could not be read: a file that may be one is
// never passed over for a temporary one.
int32_t ResultsFileOfTheCaller(const char* path) {
  return KELT_SectionFileOfTypeThere(path, SECTION_FILE_TYPE_METHOD);
}

BOOL ProcessedChromatogram(HWND window, const char* workingFile, const char* dataFile, const char* methodFile,
                           const void* runRecord, char* outPath, STRUCT_RESULT_STEP* step, int16_t extract,
                           int16_t segment, bool mergedChannels, bool resultsOnly = false,
                           void** memoryOut = nullptr) {
  if (!outPath || !dataFile) return FALSE;
  CheckControlWord(window);
  uint16_t id = 0, address = 0;
  if (!ModuleOf(dataFile, &id, &address)) return FALSE;
  STRUCT_DH_GLOBAL_PARAMS g;
  if (!ReadGlobal(methodFile && *methodFile ? methodFile : dataFile, id, address, &g) &&
      !ReadGlobal(dataFile, id, address, &g)) {
    InitGlobalParams(&g);
    std::memset(&g.massList, 0, sizeof g.massList);  // "RIC"
    std::memset(&g.chanList, 0, sizeof g.chanList);  // merged
  }
  if (mergedChannels) std::memset(&g.chanList, 0, sizeof g.chanList);
  g.quant.peakWidthFifths = int16_t(std::max(1, g.quant.peakWidthFifths / 5));

  STRUCT_CHAN_LIST channels;
  std::memcpy(&channels, &g.chanList, sizeof channels);
  const int16_t valid = MORVEX_IsValidChannelsEx(&channels, dataFile, -1.0);
  if (valid == CHANNELS_FAILED) {
    PostStatusText(window, 1, "Chromatogram Integration : The data file's MS data could not be read.");
    return FALSE;
  }
  if (valid == CHANNELS_NONE) {
    PostStatusText(window, 1,
                   "Chromatogram Integration : None of the specified Scan Function Channels exist - Cannot quantitate.");
    if (step) step->resultFlags |= PF_NO_CHANNELS;
  } else if (valid == CHANNELS_SOME) {
    PostStatusText(window, 0,
                   "Chromatogram Integration : One or more specified Scan Function Channels don't exist in one or "
                   "more data file segments - Quantitating available channels.");
    if (step) step->resultFlags |= PF_SOME_CHANNELS;
  }
  if (valid == CHANNELS_NONE) {
    if (step) MakeStepLetters(step, 0, g.quant.calculationType);
    return FALSE;
  }

  const char* working = workingFile && *workingFile ? workingFile : dataFile;
  bool madeOut = false;
  // The engine reads the run where it lies instead of from a copy of it.
  struct InPlace {
    void* held = nullptr;
    ~InPlace() {
      if (held) EndDHDataInPlace(held);
    }
  } inPlace;
  const int32_t given = extract ? ResultsFileOfTheCaller(outPath) : 0;
  if (given < 0) {
    char text[MAX_PATH + 64];
    std::snprintf(text, sizeof text, "Chromatogram Integration : %s could not be read.", outPath);
    PostStatusText(window, 1, text);
    return FALSE;
  }
  // A caller that takes the results from memory gets no file at all.
  if (extract && resultsOnly && segment < 0 && memoryOut && !step && given == 0) {
    if (!MakeTempFileName("FUL", outPath)) return FALSE;
    int32_t ran = 0;
    const char* eventSource = methodFile && *methodFile ? methodFile : dataFile;
    if ((*memoryOut = IntegrateWholeRunInMemory(window, working, eventSource, g, id, address, runRecord, outPath,
                                                &ran)))
      return ran ? TRUE : FALSE;
    DeleteFileA(outPath);
    outPath[0] = 0;
  }
  if (extract) {
    if (given == 0) {
      if (!MakeTempFileName("FUL", outPath)) return FALSE;
      // Made under a name of this process's own: no one else opens it
      // while it is written.
      MarkScratchSectionFile(outPath);
      madeOut = true;
    }
    // A caller that reads back only the engine's results and deletes the
    // file gets no copy of a whole run: the engine reads the same stored
    // data from the run itself.
    if (resultsOnly && segment < 0 && ExtractIsWholeCopy(dataFile, working, 0, 1440)) {
      if (!PrepareDHFile(outPath) || !(inPlace.held = BeginDHDataInPlace(outPath, working))) {
        if (madeOut) DeleteFileA(outPath), outPath[0] = 0;
        return FALSE;
      }
      extract = 0;
    }
  }
  if (extract) {
    double from = 0, to = 1440;
    if (segment >= 0) {
      from = to = -1;
      if (HMSDATA ms = OpenMSData(dataFile, "MSData", 0)) {
        auto block = std::make_unique<MS_SEGMENT_BLOCK>();
        if (ReadMSSegmentBlock(ms, segment + 1, block.get(), 0) == 0) from = block->startTime, to = block->endTime;
        CloseMSData(ms);
      }
    }
    char error[NABRIT_TEXT_SIZE] = {};
    const int32_t code =
        from < 0 ? NABRIT_ERROR_NO_SCANS
                 : ExtractDataRange(dataFile, working, outPath, from, to, segment >= 0 ? segment : int16_t(-1), error);
    if (code != NABRIT_OK) {
      if (!error[0]) GetExtractionErrorText(code, error);
      char text[200];
      std::snprintf(text, sizeof text, "Chromatogram Integration : %s", error);
      PostStatusText(window, 1, text);
      if (madeOut) DeleteFileA(outPath), outPath[0] = 0;
      return FALSE;
    }
  } else if (!inPlace.held) {
    std::snprintf(outPath, MAX_PATH, "%s", working);
  }

  // A method of the global parameters and the data file's time events alone.
  char method[MAX_PATH] = {};
  if (!MakeTempFileName("MTH", method) || !CreateSectionFileAtPath(method, SECTION_FILE_TYPE_METHOD, 0, 1)) {
    if (method[0]) DeleteFileA(method);
    if (madeOut) DeleteFileA(outPath), outPath[0] = 0;
    return FALSE;
  }
  if (HDHTABLE t = CreateCompoundTable(method, id, address, "1")) FreeDHRecordSet(t);
  HDHTABLE global = CreateGlobalTable(method, id, address, "1");
  const bool globalWritten = global && WriteGlobalTable(global, &g);
  if (global) FreeDHRecordSet(global);
  if (!globalWritten) {
    // A method without its parameters would integrate by defaults.
    DeleteFileA(method);
    if (madeOut) DeleteFileA(outPath), outPath[0] = 0;
    return FALSE;
  }
  char events[64];
  BuildDHSectionName(events, "TimeEvents", id, address, "1");
  const char* eventSource = methodFile && *methodFile ? methodFile : dataFile;
  // A table that cannot be told there, or not copied, is no table missing.
  const int32_t eventsThere = SectionThere(eventSource, events);
  if (eventsThere < 0 || (eventsThere > 0 && !CopySection(eventSource, events, method, events))) {
    DeleteFileA(method);
    if (madeOut) DeleteFileA(outPath), outPath[0] = 0;
    return FALSE;
  }
  if (eventsThere == 0) {
    HSECTION s = CreateDHSection(method, id, address, "1");
    if (!s || !CloseSection(s)) {
      DeleteFileA(method);
      if (madeOut) DeleteFileA(outPath), outPath[0] = 0;
      return FALSE;
    }
  }
  if (HDHTABLE t = CreateCalibrationLog(method, id, address, "1")) FreeDHRecordSet(t);
  if (step) {
    std::memcpy(&step->massList, &g.massList, sizeof step->massList);
    std::memcpy(&step->chanList, &g.chanList, sizeof step->chanList);
    MakeStepLetters(step, 0, g.quant.calculationType);
  }
  uint8_t run[QUANT_OPTIONS_SIZE];
  if (!runRecord) {
    InitDefaultRunRecord(run, sizeof run);
    runRecord = run;
  }
  // Peaks the user edited in the data file's own integration stay as
  // edited in an extract of it (the data file itself holds them already).
  if (!win::paths::SameFile(outPath, dataFile) &&
      PutDHUserIntegrationEx(outPath, dataFile, id, address, "1", FALSE) < 0) {
    DeleteFileA(method);
    if (madeOut) DeleteFileA(outPath), outPath[0] = 0;
    return FALSE;
  }
  const int32_t result = RunDataHandling(window, GetModuleHandleA("TESTDH.EXE"), method, outPath, runRecord, "1", 0,
                                         0, 0, inPlace.held ? 1 : extract, "TestDH", "TestDH", "TestDH", "TestDH");
  DeleteFileA(method);
  return result ? TRUE : FALSE;
}

}  // namespace

BOOL GetProcessedChromatogramFile(HWND window, const char* workingFile, const char* dataFile, int32_t a, int32_t b,
                                  int16_t c, const char* methodFile, const void* runRecord, char* outPath,
                                  STRUCT_RESULT_STEP* step, int16_t extract) {
  return GetProcessedChromatogramFileEx(window, workingFile, dataFile, 0, a, b, c, methodFile, runRecord, outPath,
                                        step, extract);
}

BOOL GetProcessedChromatogramFileEx(HWND window, const char* workingFile, const char* dataFile, int32_t, int32_t,
                                    int32_t, int16_t, const char* methodFile, const void* runRecord, char* outPath,
                                    STRUCT_RESULT_STEP* step, int16_t extract) {
  return ProcessedChromatogram(window, workingFile, dataFile, methodFile, runRecord, outPath, step, extract, -1, true);
}

BOOL GetFullChromatogramResultsFile(HWND window, const char* dataFile, const char* methodFile, char* outPath,
                                    void** memory) {
  if (memory) *memory = nullptr;
  return ProcessedChromatogram(window, nullptr, dataFile, methodFile, nullptr, outPath, nullptr, 1, -1, true, true,
                               memory);
}

BOOL GetProcessedChromatogramFileInteractiveEx(HWND window, const char* workingFile, const char* dataFile, int32_t,
                                               int32_t, int32_t, int16_t, const char* methodFile,
                                               const void* runRecord, char* outPath, STRUCT_RESULT_STEP* step,
                                               int16_t extract, int16_t segment) {
  return ProcessedChromatogram(window, workingFile, dataFile, methodFile, runRecord, outPath, step, extract, segment,
                               false);
}

BOOL FindMarkerCompound(HDHTABLE compounds, int32_t count, float* expected, float* found, const char* dataFile,
                        const char*, int32_t, int16_t, const STRUCT_DH_GLOBAL_PARAMS* global,
                        uint16_t id, uint16_t address, const char* tag) {
  if (!compounds || !dataFile || !tag) return FALSE;
  count = std::min<int32_t>(count, CountDHRecords(compounds));
  for (int32_t i = 0; i < count; ++i) {
    STRUCT_DH_COMPOUND c;
    if (!GetDHRecord(compounds, i, &c)) return -1;  // a record not read may be the marker
    if (!(c.flags & quant::kFlagMarker)) continue;
    if (expected) *expected = float(c.retentionTime / 1000.0);
    float time = 0;
    const int marker = FoundTimeAlone(dataFile, dataFile, global, c, id, address, tag, &time);
    if (marker < 0) return -1;  // a marker not integrated is no marker not found
    if (marker > 0) {
      if (found) *found = time;
      return TRUE;
    }
  }
  return FALSE;
}
