// The last-used-files record and its storage in "tolview4.ini".
#include "common/last_files.h"

#include <array>
#include <cstring>
#include <memory>

#include "common/library_state.h"
#include "common/settings_records.h"
#include "orvik32/orvik32.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

constexpr const char* kSection = "TolLastFiles";
constexpr const char* kKey = "Params";
constexpr int kListLength = 8;
constexpr size_t kPathSize = 260;

STRUCT_LAST_FILES g_lastFiles;
// The stored record could not be read at load (the file was there but
// could not be opened): what it holds is not this program's to overwrite.
bool g_readFailed = false;

using PathList = char[kListLength][kPathSize];

// A stored field need not hold its terminator; never read past it.
bool Usable(const char* field) {
  return field[0] && std::memchr(field, 0, kPathSize) && FileExists(field);
}

void CopyField(char* to, const char* from) {
  const size_t n = strnlen(from, kPathSize - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}

std::array<char*, 9> SinglePaths(STRUCT_LAST_FILES& f) {
  return {f.textFile, f.methodFile, f.dataFile, f.dataFile2, f.csvFile,
          f.prnFile,  f.txtFile,    f.bmpFile,  f.wmfFile};
}

void AddToList(PathList& list, const char* path) {
  try {
    if (!path || !*path || std::strlen(path) >= kPathSize || !FileExists(path)) return;
    char fresh[kListLength][kPathSize] = {};
    int count = 0;
    CopyField(fresh[count++], path);
    for (int i = 0; i < kListLength && count < kListLength; ++i) {
      if (list[i][0] && lstrcmpiA(list[i], path) != 0 && FileExists(list[i])) CopyField(fresh[count++], list[i]);
    }
    // Whole fields: a shorter path leaves none of a longer one's tail
    // behind its end, to be stored with the record.
    std::memcpy(list, fresh, sizeof fresh);
  } catch (...) {
  }
}

// The stored record; false when there is none to take. unreadable: the
// file is there but could not be read (a folder at its path, no right to
// read it), as against no file, no value or a value of another size.
bool ReadStored(STRUCT_LAST_FILES* out, bool* unreadable) {
  const kelt::settings::ReadOutcome outcome =
      kelt::settings::ReadStoredRecord(kelt::lib::LastFilesIniPath(), kSection, kKey, out, sizeof *out);
  *unreadable = outcome == kelt::settings::ReadOutcome::Unreadable;
  return outcome == kelt::settings::ReadOutcome::Read;
}

}  // namespace

STRUCT_LAST_FILES* KELT_GetKeltLastFiles() { return &g_lastFiles; }

void KELT_ReadLastFiles() {
  try {
    std::memset(&g_lastFiles, 0, sizeof g_lastFiles);
    g_readFailed = false;
    auto* stored = new STRUCT_LAST_FILES{};
    if (!ReadStored(stored, &g_readFailed)) std::memset(stored, 0, sizeof *stored);
    PathList* from[] = {&stored->reportsFiles, &stored->mspFiles, &stored->mslFiles, &stored->libraryFiles};
    PathList* to[] = {&g_lastFiles.reportsFiles, &g_lastFiles.mspFiles, &g_lastFiles.mslFiles,
                      &g_lastFiles.libraryFiles};
    for (int l = 0; l < 4; ++l) {
      int next = 0;
      for (int i = 0; i < kListLength; ++i)
        if (Usable((*from[l])[i])) CopyField((*to[l])[next++], (*from[l])[i]);
    }
    const auto singleFrom = SinglePaths(*stored);
    const auto singleTo = SinglePaths(g_lastFiles);
    for (size_t i = 0; i < singleFrom.size(); ++i)
      if (Usable(singleFrom[i])) CopyField(singleTo[i], singleFrom[i]);
    delete stored;
  } catch (...) {
  }
}

void KELT_WriteLastFiles() {
  try {
    if (!g_readFailed) {
      WritePrivateProfileStructA(kSection, kKey, &g_lastFiles, sizeof g_lastFiles, kelt::lib::LastFilesIniPath());
      return;
    }
    // Read at load it could not be: only the entries this program added
    // go onto what is stored now, and nothing is written while it still
    // cannot be read or when nothing was added.
    static const STRUCT_LAST_FILES kNone{};
    if (std::memcmp(&g_lastFiles, &kNone, sizeof kNone) == 0) return;
    auto merged = std::make_unique<STRUCT_LAST_FILES>();
    bool unreadable = false;
    if (!ReadStored(merged.get(), &unreadable)) {
      if (unreadable) return;
      std::memset(merged.get(), 0, sizeof *merged);
    }
    PathList* added[] = {&g_lastFiles.reportsFiles, &g_lastFiles.mspFiles, &g_lastFiles.mslFiles,
                         &g_lastFiles.libraryFiles};
    PathList* into[] = {&merged->reportsFiles, &merged->mspFiles, &merged->mslFiles, &merged->libraryFiles};
    for (int l = 0; l < 4; ++l)
      for (int i = kListLength - 1; i >= 0; --i)
        if ((*added[l])[i][0] && std::memchr((*added[l])[i], 0, kPathSize)) AddToList(*into[l], (*added[l])[i]);
    const auto singleAdded = SinglePaths(g_lastFiles);
    const auto singleInto = SinglePaths(*merged);
    for (size_t i = 0; i < singleAdded.size(); ++i)
      if (singleAdded[i][0]) CopyField(singleInto[i], singleAdded[i]);
    WritePrivateProfileStructA(kSection, kKey, merged.get(), sizeof *merged, kelt::lib::LastFilesIniPath());
  } catch (...) {
  }
}

void KELT_AddLastFile(const char* path) { AddToList(g_lastFiles.reportsFiles, path); }
void KELT_AddLastMSPFile(const char* path) { AddToList(g_lastFiles.mspFiles, path); }
void KELT_AddLastMSLFile(const char* path) { AddToList(g_lastFiles.mslFiles, path); }
void KELT_AddLastLibraryFile(const char* path) { AddToList(g_lastFiles.libraryFiles, path); }
