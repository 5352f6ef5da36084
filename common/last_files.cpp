// The last-used-files record and its storage in "tolview4.ini".
#include "common/last_files.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
// The record as this program read it (or last wrote it): what it changed
// since is what goes onto the file at the next write, never the rest.
STRUCT_LAST_FILES g_asRead;
using PathList = char[kListLength][kPathSize];
// The paths this program put at the top of each list since, oldest first.
std::vector<std::string> g_added[4];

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

std::array<PathList*, 4> Lists(STRUCT_LAST_FILES& f) {
  return {&f.reportsFiles, &f.mspFiles, &f.mslFiles, &f.libraryFiles};
}

// path on top; a duplicate (ignoring case) and vanished files drop out.
void PutOnTop(PathList& list, const char* path) {
  char fresh[kListLength][kPathSize] = {};
  int count = 0;
  CopyField(fresh[count++], path);
  for (int i = 0; i < kListLength && count < kListLength; ++i) {
    if (Usable(list[i]) && lstrcmpiA(list[i], path) != 0) CopyField(fresh[count++], list[i]);
  }
  // Whole fields: a shorter path leaves none of a longer one's tail
  // behind its end, to be stored with the record.
  std::memcpy(list, fresh, sizeof fresh);
}

bool Listed(const PathList& list, const char* path) {
  for (int i = 0; i < kListLength; ++i)
    if (list[i][0] && std::memchr(list[i], 0, kPathSize) && lstrcmpiA(list[i], path) == 0) return true;
  return false;
}

// Onto the stored record, what this program changed since it read it: the
// paths it put at the top of a list (in the order it did), a path it wrote
// into a list itself (a save-as names a file that need not exist yet), and
// each single path it set. Nothing else of the stored record changes.
void PutOwnChanges(STRUCT_LAST_FILES& stored) {
  const auto mine = Lists(g_lastFiles), read = Lists(g_asRead), onto = Lists(stored);
  for (int l = 0; l < 4; ++l) {
    if (std::memcmp(*mine[l], *read[l], sizeof(PathList)) == 0) continue;
    std::vector<std::string> tops = g_added[l];
    for (int i = kListLength - 1; i >= 0; --i) {
      const char* entry = (*mine[l])[i];
      if (!entry[0] || !std::memchr(entry, 0, kPathSize) || Listed(*read[l], entry)) continue;
      bool added = false;
      for (const std::string& a : g_added[l]) added = added || lstrcmpiA(a.c_str(), entry) == 0;
      if (!added) tops.emplace_back(entry);
    }
    for (const std::string& path : tops)
      if (Listed(*mine[l], path.c_str())) PutOnTop(*onto[l], path.c_str());
  }
  const auto singleMine = SinglePaths(g_lastFiles), singleRead = SinglePaths(g_asRead),
             singleOnto = SinglePaths(stored);
  for (size_t i = 0; i < singleMine.size(); ++i)
    if (std::memcmp(singleMine[i], singleRead[i], kPathSize) != 0) std::memcpy(singleOnto[i], singleMine[i], kPathSize);
}

void AddToList(int l, const char* path) {
  try {
    if (!path || !*path || std::strlen(path) >= kPathSize || !FileExists(path)) return;
    PutOnTop(*Lists(g_lastFiles)[l], path);
    g_added[l].emplace_back(path);
  } catch (...) {
  }
}

}  // namespace

STRUCT_LAST_FILES* KELT_GetKeltLastFiles() { return &g_lastFiles; }

void KELT_ReadLastFiles() {
  try {
    std::memset(&g_lastFiles, 0, sizeof g_lastFiles);
    for (auto& added : g_added) added.clear();
    auto stored = std::make_unique<STRUCT_LAST_FILES>();
    if (kelt::settings::ReadStoredRecord(kelt::lib::LastFilesIniPath(), kSection, kKey, stored.get(),
                                         sizeof *stored) != kelt::settings::ReadOutcome::Read)
      std::memset(stored.get(), 0, sizeof *stored);
    const auto from = Lists(*stored), to = Lists(g_lastFiles);
    for (int l = 0; l < 4; ++l) {
      int next = 0;
      for (int i = 0; i < kListLength; ++i)
        if (Usable((*from[l])[i])) CopyField((*to[l])[next++], (*from[l])[i]);
    }
    const auto singleFrom = SinglePaths(*stored);
    const auto singleTo = SinglePaths(g_lastFiles);
    for (size_t i = 0; i < singleFrom.size(); ++i)
      if (Usable(singleFrom[i])) CopyField(singleTo[i], singleFrom[i]);
    g_asRead = g_lastFiles;
  } catch (...) {
  }
}

// One store edit: under the file's claim, this program's changes go onto
// the record as it stands then (another program's additions stay), or make
// the record when there is none (none sound). Nothing is written while it
// cannot be read.
void KELT_WriteLastFiles() {
  try {
    auto mine = std::make_unique<STRUCT_LAST_FILES>(g_lastFiles);
    const BOOL wrote = kelt::settings::EditStoredRecord(
        kelt::lib::LastFilesIniPath(), kSection, kKey, sizeof(STRUCT_LAST_FILES),
        [&](void* record, kelt::settings::ReadOutcome now) {
          if (now == kelt::settings::ReadOutcome::Unreadable) return false;
          auto* stored = static_cast<STRUCT_LAST_FILES*>(record);
          if (now != kelt::settings::ReadOutcome::Read) {
            std::memset(stored, 0, sizeof *stored);
            PutOwnChanges(*stored);
            return true;
          }
          // Nothing of ours to put on: the stored record stays as it is.
          auto before = std::make_unique<STRUCT_LAST_FILES>(*stored);
          PutOwnChanges(*stored);
          return std::memcmp(before.get(), stored, sizeof *stored) != 0;
        });
    if (!wrote) return;
    // Written: the next write puts on only what changes after this one.
    g_asRead = *mine;
    for (auto& added : g_added) added.clear();
  } catch (...) {
  }
}

void KELT_AddLastFile(const char* path) { AddToList(0, path); }
void KELT_AddLastMSPFile(const char* path) { AddToList(1, path); }
void KELT_AddLastMSLFile(const char* path) { AddToList(2, path); }
void KELT_AddLastLibraryFile(const char* path) { AddToList(3, path); }
