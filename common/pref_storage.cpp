// The library's default preference records and their storage in the
// preference file: one whole-record value per section, key "Params".
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win/win_crt.h"
#include "common/pref_parts.h"
#include "orvik32/orvik32.h"
#include "common/preference_fields.h"
#include "common/settings_records.h"
#include "win/win_profile.h"

namespace kelt::prefs {
namespace {

// Filled by library start-up, read afterwards without locks.
PrefEnvironment g_environment;
std::string g_iniPath;

STRUCT_CHRO_PREFS g_chro;
STRUCT_SPTS_PREFS g_spts;
STRUCT_REPORT_PREFS g_report;
STRUCT_GLOBAL_PREFS g_global;

const char* SectionOf(const RecordKind& kind, const char* section) {
  return section && *section ? section : kind.defaultSection;
}

bool SameText(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// How the reads of each record went. The library's default copy has a
// holder of its own for its default section, so that a caller reading the
// same section later (a preference sheet) does not change what the default
// copy counts as changed; every other record is held by file and section.
std::mutex g_holdersLock;
std::map<const void*, kelt::settings::StoredRecord> g_defaultCopyHolders;
std::map<std::pair<std::string, std::string>, kelt::settings::StoredRecord> g_sectionHolders;

std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The four records differ in size.
kelt::settings::Fields FieldsOf(size_t size) {
  kelt::settings::Fields fields;
  if (size == sizeof(STRUCT_CHRO_PREFS)) AddChroPrefsFields(fields, 0);
  else if (size == sizeof(STRUCT_SPTS_PREFS)) AddSptsPrefsFields(fields, 0);
  else if (size == sizeof(STRUCT_REPORT_PREFS)) AddReportPrefsFields(fields, 0);
  else if (size == sizeof(STRUCT_GLOBAL_PREFS)) AddGlobalPrefsFields(fields, 0);
  return fields;
}

kelt::settings::StoredRecord& HolderFor(const RecordKind& kind, const void* record, const char* name) {
  const std::string path = PreferencesIniPath();
  std::lock_guard<std::mutex> lock(g_holdersLock);
  kelt::settings::StoredRecord* holder = nullptr;
  if (record == kind.defaultCopy && SameText(name, kind.defaultSection))
    holder = &g_defaultCopyHolders[kind.defaultCopy];
  else
    holder = &g_sectionHolders[{Folded(path), Folded(name)}];
  if (!holder->Named() || !SameText(holder->Section(), name) || holder->File() != path ||
      holder->Size() != kind.size) {
    auto sound = [kind](const void* stored) {
      std::vector<uint8_t> copy(static_cast<const uint8_t*>(stored), static_cast<const uint8_t*>(stored) + kind.size);
      if (kind.beforeValidate) kind.beforeValidate(copy.data());
      return !kind.validate(copy.data());
    };
    holder->Name(path, name, kParamsKey, kind.size, sound);
    holder->SetFields(FieldsOf(kind.size));
  }
  return *holder;
}

}  // namespace

void SetPrefEnvironment(const PrefEnvironment& env) { g_environment = env; }
PrefEnvironment GetPrefEnvironment() { return g_environment; }

void SetPreferencesIniPath(std::string_view path) { g_iniPath.assign(path); }

std::string PreferencesIniPath() {
  if (!g_iniPath.empty()) return g_iniPath;
  char folder[MAX_PATH + 1] = {};
  std::string path;
  if (GetProgramDirectory(folder) && folder[0]) {
    path = folder;
    if (path.back() != '\\') path += '\\';
  }
  return path + "tolview3.ini";
}

STRUCT_CHRO_PREFS& DefaultChroPrefs() { return g_chro; }
STRUCT_SPTS_PREFS& DefaultSptsPrefs() { return g_spts; }
STRUCT_REPORT_PREFS& DefaultReportPrefs() { return g_report; }
STRUCT_GLOBAL_PREFS& DefaultGlobalPrefs() { return g_global; }

void ReadAllDefaultPrefs() {
  KELT_ReadDefChroPrefs(&g_chro, nullptr);
  KELT_ReadDefSptsPrefs(&g_spts, nullptr);
  KELT_ReadDefReportPrefs(&g_report, nullptr);
  KELT_ReadDefGlobalPrefs(&g_global, nullptr);
}

BOOL ReadRecord(const RecordKind& kind, void* record, const char* section) {
  if (!record) return FALSE;
  try {
    const char* name = SectionOf(kind, section);
    kelt::settings::StoredRecord& stored = HolderFor(kind, record, name);
    switch (stored.Read(record)) {
      case kelt::settings::ReadOutcome::Read:
        if (kind.beforeValidate) kind.beforeValidate(record);
        // A valid record is taken as it is: nothing written, result 0.
        if (!kind.validate(record)) return FALSE;
        // Damaged: reset whole, and written whole over the damaged one.
        stored.Hold(record);
        return WriteRecord(kind, record, name);
      case kelt::settings::ReadOutcome::NoRecord:
        // A value of another length or with a bad checksum counts as none.
        kind.reset(record);
        stored.Hold(record);
        return WriteRecord(kind, record, name);
      case kelt::settings::ReadOutcome::Unreadable:
        break;
    }
    // The stored record is not known: the caller works on the defaults,
    // but neither the file nor the library's default copy takes them.
    kind.reset(record);
    stored.Hold(record);
    return FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL WriteRecord(const RecordKind& kind, const void* record, const char* section) {
  if (!record) return FALSE;
  try {
    const char* name = SectionOf(kind, section);
    // Every write, whatever the section, also becomes the library's default
    // copy: a caller's missing or damaged section thus resets the defaults.
    if (record != kind.defaultCopy)
      std::memmove(kind.defaultCopy, record, kind.size);
    std::vector<uint8_t> written(kind.size);
    if (!HolderFor(kind, record, name).Write(record, written.data())) return FALSE;
    // Only this program's changes went onto the file's record: the default
    // copy takes the record as it now stands.
    std::memcpy(kind.defaultCopy, written.data(), kind.size);
    if (SameText(name, kind.defaultSection))
      HolderFor(kind, kind.defaultCopy, name).Hold(kind.defaultCopy);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

}  // namespace kelt::prefs
