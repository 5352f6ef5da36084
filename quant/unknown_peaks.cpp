// The full chromatogram's peaks as unknown steps, and their library search.
#include "quant/unknown_peaks.h"

#include "quant/pending_sections.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "nabrit/nabrit.h"
#include "orvik32/orvik32_batches.h"
#include "quant/compound_integration.h"
#include "quant/compound_method.h"
#include "quant/peak_flags.h"
#include "quant/peak_measurement.h"
#include "quant/processed_files.h"
#include "quant/result_compaction.h"
#include "quant/results_sections.h"
#include "quorna/quorna.h"
#include "spectra/spectrum_kinds.h"
#include "spectra/tol_spectra.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"
#include "win/win_stored_paths.h"
#include "win/win_user.h"

namespace {

constexpr uint32_t kFlagLibrary = 1u << 13;  // L

template <class T>
T At(const void* base, size_t offset) {
  T v{};
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
  return v;
}

template <size_t N>
void PutText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::snprintf(field, N, "%s", text);
}

bool ModuleOf(const char* dataFile, uint16_t* id, uint16_t* address) {
  std::vector<uint8_t> info(MS_INFO_BLOCK_SIZE + 2 * sizeof(double));
  if (!ReadMSFileInfo(dataFile, nullptr, info.data())) return false;
  MS_INFO_BLOCK block;
  std::memcpy(&block, info.data(), sizeof block);
  *id = block.fileType;
  *address = block.module;
  return true;
}

void NoteAt(HWND window, float time, const char* text) {
  char line[400];
  std::snprintf(line, sizeof line, "Peak at RT %7.3f minutes - %s", double(time), text);
  PostStatusText(window, 0, line);
}

struct TempFile {
  char path[MAX_PATH] = {};
  ~TempFile() {
    if (path[0]) DeleteFileA(path);
  }
};

// The background-corrected spectrum at a time as an exchange buffer;
// empty when none can be made.
// The search spectrum at a time; empty for none, with unread set when the
// scans or their background could not be read.
std::vector<uint8_t> SpectrumAt(STRUCT_WORK_FILE* workFile, const STRUCT_CHAN_LIST* channels, float time,
                                bool* unread) {
  std::vector<uint8_t> out;
  STRUCT_TOL_SPT* tol = TOL_MakeBCAvgSptFromTime(workFile, channels, nullptr, time, 1);
  *unread = !tol && TOL_LastMakeReadFailed() != 0;
  if (!tol) return out;
  const uint32_t n = tol->pairCount;
  uint32_t kept = 0;
  out.resize(4 + 13 * size_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    const XTOL_PAIR& p = tol->pairs[i];
    if (p.intensity == 0) continue;
    uint8_t* e = &out[4 + 13 * size_t(kept++)];
    e[0] = 0;
    std::memcpy(e + 1, &p.mass, 8);
    std::memcpy(e + 9, &p.intensity, 4);
  }
  TOL_Free(tol);
  if (kept == 0) return {};
  out.resize(4 + 13 * size_t(kept));
  std::memcpy(out.data(), &kept, 4);
  return out;
}

// Libraries read for the names and ions of their hits, closed at the end.
// The search reads a library again when it was rewritten; so is it here,
// so that a hit's name and ions come from one reading of the file.
class OpenLibraries {
 public:
  // folder is the definitions' whole field: one with no end is no folder,
  // and its libraries were left out as missing before any hit was made.
  OpenLibraries(const char* list, const char* folder, size_t folderSize)
      : list_(list), folder_(win::paths::ReadStoredPath(folder, folderSize).path) {}
  ~OpenLibraries() {
    for (auto& [i, r] : open_)
      if (r.handle) CloseSpectrumLibrary(r.handle);
  }
  // The reading of the library that holds the hit's entry under the hit's
  // name, read again when the file changed since; the name it holds for the
  // entry goes into entryName (the hit's own when the file changed again).
  HSPECLIB Get(const FANDOR_HIT& hit, std::string* name, std::string* entryName) {
    const std::string hitName(hit.name, strnlen(hit.name, sizeof hit.name));
    *entryName = hitName;
    char path[MAX_PATH] = {};
    if (!GetLibraryName(hit.library, list_, path)) return nullptr;
    // A bare name lies in the definitions' library folder; the search named
    // no library whose whole path is longer than a stored path may be.
    const win::paths::StoredPathRead whole = win::paths::CheckStoredPath(
        std::strpbrk(path, "\\/:") || folder_.empty() ? std::string(path)
                                                      : folder_ + (folder_.back() == '\\' ? "" : "\\") + path);
    if (!whole.whole()) return nullptr;
    *name = whole.path;
    Reading& r = open_[hit.library];
    for (int attempt = 0; attempt < 2; ++attempt) {
      win::facts::FileStamp now;
      const bool stamped = win::facts::StampOf(*name, &now);
      if (r.handle && (attempt > 0 || stamped != r.stamped || (stamped && !r.stamp.Same(now)))) {
        CloseSpectrumLibrary(r.handle);
        r.handle = nullptr;
      }
      if (!r.handle) {
        r.handle = OpenSpectrumLibrary(name->c_str());
        r.stamp = now;
        r.stamped = stamped;
      }
      char held[sizeof hit.name + 1] = {};
      if (!r.handle || !GetLibrarySpectrumName(r.handle, hit.entry, held, sizeof held)) continue;
      *entryName = held;
      if (*entryName == hitName) break;
    }
    return r.handle;
  }

 private:
  struct Reading {
    HSPECLIB handle = nullptr;
    win::facts::FileStamp stamp;
    bool stamped = false;
  };
  const char* list_;
  std::string folder_;
  std::map<int16_t, Reading> open_;
};

// The place of a searched library in the method's own list. The search
// numbers the libraries it kept after the check, which drops missing ones;
// the reports name a first hit's library from the method's list.
int16_t MethodLibraryIndex(const STRUCT_DH_GLOBAL_PARAMS& global, const char* searched, int16_t index) {
  char name[MAX_PATH] = {};
  if (!GetLibraryName(index, searched, name)) return index;
  const char* list = global.libraryList;
  const char* end = list + sizeof global.libraryList;
  int16_t i = 0;
  for (const char* p = list; p < end && *p; ++i) {
    const char* q = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
    if (!q) break;
    if (std::string(p, q) == name) return i;
    p = q + 1;
  }
  return index;
}

// One hit record: head and ions.
std::vector<uint8_t> HitRecord(const FANDOR_HIT& hit, const STRUCT_NIST_DEFS& defs,
                               const STRUCT_DH_GLOBAL_PARAMS& global, OpenLibraries* libraries) {
  STRUCT_TIC_HIT h;
  std::memset(&h, 0, sizeof h);
  h.searchValue = float(defs.reportValue);
  h.match1 = hit.forward;
  h.match2 = hit.reverse;
  h.match3 = h.match4 = -1;
  h.global1064 = global.rrtTolerance;
  h.global1072 = uint32_t(global.searchMaxHits);
  h.global1080 = int16_t(global.searchPrefilterPeaks);
  h.matchValue = float(h.global1080 == 0 ? h.match1 : h.match2);
  h.entryValue1 = int16_t(std::clamp<int32_t>(hit.molecularWeight, -32768, 32767));
  h.entryValue2 = int16_t(std::clamp<int32_t>(hit.nistNumber, -32768, 32767));
  std::snprintf(h.text2, sizeof h.text2, "%.*s", int(sizeof hit.formula), hit.formula);
  std::snprintf(h.text3, sizeof h.text3, "%.*s", int(sizeof hit.cas), hit.cas);
  h.entryNumber = uint32_t(EntryNumberOf(hit.entry));
  h.entryWord = hit.rank;
  std::string libraryName, entryName;
  HSPECLIB lib = libraries->Get(hit, &libraryName, &entryName);
  std::snprintf(h.compoundName, sizeof h.compoundName, "%s", entryName.c_str());
  // Whole, as the search took it: a stored path fits the record's field.
  static_assert(sizeof h.libraryName > win::paths::kStoredPathMost);
  std::memcpy(h.libraryName, libraryName.data(), libraryName.size());
  std::vector<uint16_t> masses(800), abundances(800);
  int32_t ions = lib ? GetLibrarySpectrumPeaks(lib, hit.entry, masses.data(), abundances.data(), 800) : 0;
  if (ions < 0) ions = 0;
  h.ionCount = int16_t(ions);
  h.length = uint32_t(TIC_HIT_HEAD_SIZE + TIC_HIT_ION_SIZE * size_t(ions));
  std::vector<uint8_t> out(h.length);
  std::memcpy(out.data(), &h, sizeof h);
  for (int32_t i = 0; i < ions; ++i) {
    const uint32_t mass = masses[size_t(i)];
    const int16_t abundance = int16_t(abundances[size_t(i)]);
    std::memcpy(&out[TIC_HIT_HEAD_SIZE + 6 * size_t(i)], &mass, 4);
    std::memcpy(&out[TIC_HIT_HEAD_SIZE + 6 * size_t(i) + 4], &abundance, 2);
  }
  return out;
}

}  // namespace

void MORVEX_CopyMethSrchParamsToNISTDefs(STRUCT_NIST_DEFS* defs, const STRUCT_DH_GLOBAL_PARAMS* global) {
  if (!defs || !global) return;
  static_assert(sizeof defs->libraryPath == sizeof global->libraryPath);
  static_assert(FANDOR_LIBRARY_LIST_SIZE == sizeof global->libraryList);
  static_assert(NIST_DEFS_MAX_LIBRARIES == sizeof global->libraryFlags);
  // Whole: a folder that fills its field with no end is refused by the
  // library check, never cut to another folder's name.
  std::memcpy(defs->libraryPath, global->libraryPath, sizeof defs->libraryPath);
  defs->libraryCount = global->libraryCount;
  defs->activeLibraryCount = global->activeLibraryCount;
  if (defs->libraryList) std::memcpy(defs->libraryList, global->libraryList, FANDOR_LIBRARY_LIST_SIZE);
  // The per-library bytes hold 17 libraries, whatever the method's count.
  const int n = std::clamp<int>(defs->libraryCount, 0, NIST_DEFS_MAX_LIBRARIES);
  for (int i = 0; i < n; ++i) {
    defs->libraryFlags[i] = global->libraryFlags[i];
    defs->libraryOptions[i] = global->libraryOptions[i];
  }
  // The search parameters are the mass and channel lists from the mass
  // list's count on.
  constexpr size_t listsAt = offsetof(STRUCT_DH_GLOBAL_PARAMS, massList) + offsetof(DH_MASS_LIST, count);
  static_assert(offsetof(STRUCT_DH_GLOBAL_PARAMS, chanList) ==
                offsetof(STRUCT_DH_GLOBAL_PARAMS, massList) + sizeof(DH_MASS_LIST));
  const auto* lists = reinterpret_cast<const uint8_t*>(global) + listsAt;
  static_assert(sizeof(DH_MASS_LIST) + sizeof(DH_CHAN_LIST) - offsetof(DH_MASS_LIST, count) ==
                sizeof defs->searchParameters);
  std::memcpy(defs->searchParameters, lists, sizeof defs->searchParameters);
  defs->searchType = global->searchType;
  defs->maxHits = global->searchMaxHits;
  defs->minimumMatch = global->searchMinimumMatch;
  defs->prefilterPeaks = global->searchPrefilterPeaks;
  for (int i = 0; i < 3; ++i) defs->limits[i] = global->searchLimits[i];
  const int32_t search = global->librarySearchUnknowns;
  defs->values[0] = int16_t(uint32_t(search) & 0xFFFFu);
  defs->values[1] = int16_t(uint32_t(search) >> 16);
  defs->reportValue = global->searchReportValue;
}

namespace {
// The data file's chromatogram removed outside a run: deleted, or surely
// not there. False when that cannot be told or the delete failed, so that
// a stale chromatogram never stands beside the new peaks as theirs.
bool ChromatogramGone(const char* dataFile) {
  const orvik::FileClaim claim(dataFile);
  return claim.held() && DeleteSectionIfThere(dataFile, FULL_CHROMATOGRAM_SECTION) != FALSE;
}
}  // namespace

BOOL ProcessFullChromatogram(HWND window, const char* methodFile, const char* dataFile,
                             const STRUCT_DH_GLOBAL_PARAMS* global, STRUCT_RESULTS_HEADER* header, HSECTION results,
                             int16_t miniRun) {
  bool writeFailed = false;
  return quant::FullChromatogramSteps(window, methodFile, dataFile, global, header, results, miniRun, &writeFailed);
}

BOOL quant::FullChromatogramSteps(HWND window, const char* methodFile, const char* dataFile,
                                  const STRUCT_DH_GLOBAL_PARAMS* global, STRUCT_RESULTS_HEADER* header,
                                  HSECTION results, int16_t miniRun, bool* writeFailed,
                                  PendingSections* pending) {
  *writeFailed = false;
  if (!dataFile || !global || !header || !results) return FALSE;
  if (global->quant.calculationType == 0) {
    if (pending) pending->Delete(FULL_CHROMATOGRAM_SECTION);
    else if (!ChromatogramGone(dataFile)) *writeFailed = true;
    return FALSE;
  }
  const int32_t existing = CountTolResultSteps(results);
  uint16_t id = 0, address = 0;
  if (existing < 0 || !ModuleOf(dataFile, &id, &address)) return FALSE;
  TempFile chromatogram;
  // Results the engine kept in memory under the file's name, read below.
  struct KeptResults {
    void* memory = nullptr;
    ~KeptResults() {
      if (memory) EndDHWorkingInMemory(memory);
    }
  } kept;
  // Read once: the file is made for what happens to it at the end.
  const bool storeFile = StoreRunFiles() || !miniRun;
  if (storeFile)
    GetProcessedChromatogramFileEx(window, nullptr, dataFile, 0, 0, 0, 0, methodFile, nullptr, chromatogram.path,
                                   nullptr, 1);
  else
    GetFullChromatogramResultsFile(window, dataFile, methodFile, chromatogram.path, &kept.memory);
  // A chromatogram that could not be made or read fails: the data file
  // keeps what it holds.
  if (!chromatogram.path[0] || !FileExists(chromatogram.path)) return FALSE;
  HDHTABLE table = nullptr;
  if (OpenDHResultTableEx(chromatogram.path, id, address, "1", &table) <= 0) {
    PostStatusText(window, 1, "Chromatogram Integration : Data Handling failed - No results.");
    return FALSE;
  }
  const int16_t peaks = CountDHResults(table);
  // The peaks' noise is measured as the compounds' is, on the run itself.
  struct OwnWorkFile {
    STRUCT_WORK_FILE* file;
    ~OwnWorkFile() {
      if (file) FreeWorkFileStruct(file);
    }
  } run{peaks > 0 ? MakeWorkFileStruct(dataFile, 0) : nullptr};
  int32_t written = 0;
  // A peak that cannot be read fails the whole: the run is never given as
  // done without it.
  bool readAll = peaks >= 0 && (peaks == 0 || run.file);
  for (int16_t k = 0; readAll && k < peaks && existing + written <= 0xFFFF; ++k) {
    STRUCT_DH_RESULT peak;
    if (!GetDHResult(table, k, &peak)) {
      readAll = false;
      break;
    }
    STRUCT_RESULT_STEP step;
    std::memset(&step, 0, sizeof step);
    step.kind = RESULT_KIND_UNKNOWN;
    step.timeStamp = int32_t(header->processedTime);
    step.compoundNumber = -1;
    step.peakScan = step.matchScan = -1;
    step.standardNumber = -1;
    step.retentionTime = peak.retentionTime;
    step.standardRetentionTime = -1.0f;
    step.matchThreshold = -1.0f;
    step.backgroundStart = step.backgroundEnd = -1.0f;
    step.forwardSimilarity = step.reverseSimilarity = step.hitProbability = step.inLibraryProbability = -1;
    step.ticIndex = -1;
    step.firstHitEntry = -1;
    step.ticNumber = -1;
    step.calibrationTimeStamp = -1;
    std::memcpy(&step.massList, &global->massList, sizeof step.massList);
    std::memcpy(&step.chanList, &global->chanList, sizeof step.chanList);
    step.area = peak.area;
    step.height = peak.height;
    step.amount = global->quant.responseBasis == 1 ? peak.area : peak.height;
    step.width = float(peak.widthSeconds);
    step.engineBaselineCode = peak.baselineCode;
    step.startTime = float(DHRawToMinutes(peak.startRawTime));
    step.endTime = float(DHRawToMinutes(peak.endRawTime));
    step.peakStartTime = step.startTime;
    step.peakEndTime = step.endTime;
    step.baselineAtApex = peak.baselineAtApex;
    // Height over the noise of the peak's trace by the method's rule (a
    // noise below one count counts as one), as the compounds' is; the
    // engine's own estimate only where the trace gives none.
    const double noise = TraceNoise(run.file, step.massList, step.chanList, step.retentionTime, global->noiseKind != 0);
    if (noise > 0)
      step.signalToNoise = float(step.height / noise);
    else
      step.signalToNoise = peak.signalToNoise > 0 ? peak.signalToNoise : 0;
    if (peak.coelutingBefore || peak.coelutingAfter) step.resultFlags |= PF_COELUTING;
    if (peak.user) {
      step.resultFlags |= PF_USER;
      step.peakFlag = 'U';
    }
    PutText(step.name, "No Search");
    const int32_t apex = FillStepApexScanEx(dataFile, &step, (step.area > 0 || step.height > 0) ? TRUE : FALSE);
    if (apex < 0) {
      // Scans that could not be read are no peak without a spectrum.
      PostStatusText(window, 1, "Chromatogram Integration : the data file's scans could not be read.");
      FreeDHRecordSet(table);
      return FALSE;
    }
    if (apex == 0) {
      NoteAt(window, step.retentionTime, "Could not get RT spectrum.");
      PutText(step.name, "Invalid RT Spectrum");
    }
    MakeStepLetters(&step, 0, global->quant.calculationType);
    if (!WriteTolResultStep(results, uint16_t(existing + written), &step)) {
      // A peak that cannot be stored is no peak left out: the caller fails.
      *writeFailed = true;
      FreeDHRecordSet(table);
      return FALSE;
    }
    ++written;
    AddResultKindCount(header, step.kind, 1);
  }
  FreeDHRecordSet(table);
  if (!readAll) {
    PostStatusText(window, 1, "Chromatogram Integration : the integrated peaks could not be read.");
    return FALSE;
  }
  if (pending) {
    if (!storeFile) {
      pending->Delete(FULL_CHROMATOGRAM_SECTION);
    } else if (!pending->StoreFile(chromatogram.path, FULL_CHROMATOGRAM_SECTION)) {
      *writeFailed = true;
      return FALSE;
    }
  } else {
    // Outside a run as in it: the chromatogram stored (or the old one gone)
    // with the peaks, or the call fails.
    bool stored = false;
    if (!storeFile) {
      stored = ChromatogramGone(dataFile);
    } else {
      const orvik::FileClaim claim(dataFile);
      stored = claim.held() && StoreFileAsSection(chromatogram.path, dataFile, FULL_CHROMATOGRAM_SECTION);
    }
    if (!stored) {
      char text[400];
      std::snprintf(text, sizeof text, "Chromatogram Integration : the chromatogram could not be stored in %s.",
                    dataFile);
      PostStatusText(window, 1, text);
      *writeFailed = true;
      return FALSE;
    }
  }
  return TRUE;
}

namespace {

// The search of SearchUnknownPeaks. Its results and hits are made in a
// copy of the data file's results and reach the data file together; a
// scratch results file of this process alone (inPlace) is changed where it
// lies instead, in one batch that commits them together.
BOOL SearchUnknowns(HWND window, const char* dataFile, STRUCT_WORK_FILE* workFile,
                    const STRUCT_DH_GLOBAL_PARAMS* global, bool inPlace) {
  if (!dataFile || !workFile || !global) return FALSE;
  // The results are read and written back under the file's claim.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  std::unique_ptr<char[]> list(new char[FANDOR_LIBRARY_LIST_SIZE]());
  STRUCT_NIST_DEFS defs;
  std::memset(&defs, 0, sizeof defs);
  defs.libraryList = list.get();

  char working[MAX_PATH] = {};
  struct Cleanup {
    char* path;
    bool remove = true;
    bool batch = false;
    ~Cleanup() {
      if (batch) AbortSectionBatch(path);
      if (remove) DeleteFileA(path);
    }
  } cleanup{working};
  if (inPlace) {
    std::snprintf(working, sizeof working, "%s", dataFile);
    cleanup.remove = false;
    cleanup.batch = BeginSectionBatch(working) != FALSE;
    if (!cleanup.batch) return SearchUnknowns(window, dataFile, workFile, global, false);
  } else {
    if (!MakeTempSectionFile("tic", working)) return FALSE;
    MORVEX_CopyDHResults(working, dataFile);
  }
  HSECTION results = OpenTolResults(working);
  STRUCT_RESULTS_HEADER header;
  if (!results) return FALSE;
  if (!ReadTolResults(results, &header)) {
    AbandonSection(results);
    return FALSE;
  }
  const int32_t first = int32_t(header.countIdentified) + header.countMissing + header.countFailed;
  const int32_t last = std::min<int32_t>(first + header.countTIC + header.countDuplicate + header.countUnknown,
                                         CountTolResultSteps(results));
  header.countTIC = header.countDuplicate = header.countUnknown = 0;

  MORVEX_CopyMethSrchParamsToNISTDefs(&defs, global);
  const int16_t before = defs.activeLibraryCount;
  int32_t pathDiffers = 0;
  const int32_t usable = CheckSearchLibraries(&defs, &pathDiffers);
  if (usable < 0) {
    // A library there that cannot be read is no missing library: the
    // search stops, its error naming the library.
    char text[1024] = {};
    FandorLastError(text, sizeof text);
    PostStatusText(window, 1, text);
    AbandonSection(results);
    return FALSE;
  }
  if (usable > 0) {
    // Records a library had to leave out: how many, and which.
    char leftOut[1024];
    if (FandorLastError(leftOut, sizeof leftOut) == FANDOR_OK && leftOut[0]) PostStatusText(window, 0, leftOut);
  }
  if (pathDiffers) PostStatusText(window, 0, "Library path different from the method's search settings.");
  const bool missing = defs.activeLibraryCount != before;
  if (missing) PostStatusText(window, 0, "Library Missing. Check Search List.");

  const UINT progress = RegisterWindowMessageA("WM_MORVEX_PROGRESS");
  OpenLibraries libraries(list.get(), defs.libraryPath, sizeof defs.libraryPath);
  std::vector<uint8_t> hits;  // the new "MSTICs:h4"
  int16_t ticRecords = 0;
  bool wrote = true;
  for (int32_t i = first; i < last && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP step;
    if (!ReadTolResultStep(results, uint16_t(i), &step)) {
      AbandonSection(results);
      return FALSE;  // a step that cannot be read is not one to leave out
    }
    if (missing) step.resultFlags |= kFlagLibrary;
    step.ticIndex = -1;
    step.ticPeakOffset = step.ticHitOffset = 0;
    bool unread = false;
    const std::vector<uint8_t> spectrum = SpectrumAt(workFile, &step.chanList, step.retentionTime, &unread);
    if (unread) {
      // A spectrum not read is no peak without one: the search fails.
      PostStatusText(window, 1, "Library Search : the data file's scans could not be read.");
      AbandonSection(results);
      return FALSE;
    }
    if (spectrum.empty()) {
      NoteAt(window, step.retentionTime, "Could not get RT spectrum.");
      PutText(step.name, "Invalid RT Spectrum");
    } else {
      step.matchThreshold = float(defs.reportValue);
      void* list = nullptr;
      const int32_t n = SearchLibraries(&defs, spectrum.data(), &list);
      if (n < 0 && FandorLastError(nullptr, 0) == FANDOR_ERROR_READ) {
        // A library that could not be read fails the search, not the peak.
        char text[1024] = {};
        FandorLastError(text, sizeof text);
        PostStatusText(window, 1, text);
        AbandonSection(results);
        return FALSE;
      }
      if (n < 0) {
        char text[300] = {};
        const int32_t number = FandorLastError(text, sizeof text);
        if (text[0]) NoteAt(window, step.retentionTime, text);
        else {
          char line[64];
          std::snprintf(line, sizeof line, "NIST Library error: %d", int(number));
          NoteAt(window, step.retentionTime, line);
        }
        PutText(step.name, "Search Failed");
        step.resultFlags |= kFlagLibrary;
      } else if (n == 0) {
        PutText(step.name, "No Match");
      } else {
        const int32_t kept = std::min<int32_t>(n, UNKNOWN_PEAK_MAX_HITS);
        STRUCT_TIC_PEAK head;
        std::memset(&head, 0, sizeof head);
        head.stepIndex = int16_t(i);
        head.hitCount = int16_t(kept);
        head.entryNumbering = TIC_ENTRY_NUMBERING;  // its hits count entries from 1
        std::vector<uint8_t> record(TIC_PEAK_HEAD_SIZE);
        FANDOR_HIT best{};
        for (int32_t j = 0; j < kept; ++j) {
          FANDOR_HIT hit;
          if (!GetHitEntry(list, j, &hit)) continue;
          if (j == 0) best = hit;
          head.hitOffsets[j] = uint32_t(record.size());
          const std::vector<uint8_t> h = HitRecord(hit, defs, *global, &libraries);
          record.insert(record.end(), h.begin(), h.end());
        }
        head.length = uint32_t(record.size());
        std::memcpy(record.data(), &head, sizeof head);
        // The step finds its record and first hit by their offsets.
        step.ticPeakOffset = uint32_t(hits.size());
        step.ticHitOffset = uint32_t(hits.size()) + head.hitOffsets[0];
        step.ticNumber = ticRecords;
        hits.insert(hits.end(), record.begin(), record.end());
        if (step.kind != RESULT_KIND_DUPLICATE) step.kind = RESULT_KIND_TIC;
        char name[41];
        std::snprintf(name, sizeof name, "%.40s", best.name);
        PutText(step.name, name);
        step.casNumber = int32_t(HitCasNumber(&best));
        step.forwardSimilarity = best.forward;
        step.reverseSimilarity = best.reverse;
        step.matchValue = float(best.forward);
        step.firstHitEntry = EntryNumberOf(best.entry);
        step.searchKind = uint32_t(defs.searchType);
        // Never -1 here: the step has its TIC record.
        step.ticIndex = std::max<int16_t>(0, MethodLibraryIndex(*global, defs.libraryList, best.library));
        ++ticRecords;
      }
      if (list) FreeBlock(list);
    }
    AddResultKindCount(&header, step.kind, 1);
    PeakFlagsToText(step.resultFlags, step.flagText, int32_t(sizeof step.flagText));
    wrote = WriteTolResultStep(results, uint16_t(i), &step) && wrote;
    if (window) SendMessageA(window, progress, WPARAM(i - first + 1), LPARAM(last - first));
  }
  // The steps are stored only when the handle closes whole; a search whose
  // results or hits could not all be stored changed nothing and fails.
  const bool ok = wrote && WriteTolResults(results, &header) != FALSE;
  if (!(CloseSection(results) && ok)) return FALSE;

  // The hits are written whole as the working file's section.
  bool stored = false;
  if (HSECTION s = CreateSection(working, TICS_SECTION, nullptr)) {
    stored = hits.empty() || WriteSection(s, hits.data(), uint32_t(hits.size())) == hits.size();
    // The section is stored only when the handle closes whole.
    stored = CloseSection(s) && stored;
  }
  if (!stored) return FALSE;
  if (inPlace) {
    cleanup.batch = false;
    return CommitSectionBatch(working);
  }
  if (!BeginSectionBatch(dataFile)) return FALSE;
  // The search changes the results and the TIC records only.
  if (!CopyTolResults(dataFile, working) || !CopyTICData(dataFile, working)) {
    AbortSectionBatch(dataFile);
    return FALSE;
  }
  return CommitSectionBatch(dataFile);
}

}  // namespace

BOOL SearchUnknownPeaks(HWND window, const char* dataFile, STRUCT_WORK_FILE* workFile,
                        const STRUCT_DH_GLOBAL_PARAMS* global) {
  return SearchUnknowns(window, dataFile, workFile, global, false);
}

BOOL SearchUnknownPeaksOfScratch(HWND window, const char* resultsFile, STRUCT_WORK_FILE* workFile,
                                 const STRUCT_DH_GLOBAL_PARAMS* global) {
  return SearchUnknowns(window, resultsFile, workFile, global, true);
}
