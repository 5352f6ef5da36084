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

// One holder per stored record (file and section), whoever reads or writes
// it: it knows how the reads went, and for each copy in memory that read or
// wrote it what that copy held then, so that a write puts onto the file only
// what that copy changed since. A copy the holder has not seen (one taken
// from the library's default copy) was read as the default copy was; so a
// sheet reading the section later changes nothing that the default copy, or
// a copy of it, counts as changed.
struct SectionHolder {
  kelt::settings::StoredRecord store;
  std::map<const void*, std::vector<uint8_t>> held;
};
std::recursive_mutex g_holdersLock;
std::map<std::pair<std::string, std::string>, SectionHolder> g_sectionHolders;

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

// Called with g_holdersLock held.
SectionHolder& HolderFor(const RecordKind& kind, const char* name) {
  const std::string path = PreferencesIniPath();
  SectionHolder& holder = g_sectionHolders[{Folded(path), Folded(name)}];
  kelt::settings::StoredRecord& store = holder.store;
  if (!store.Named() || !SameText(store.Section(), name) || store.File() != path || store.Size() != kind.size) {
    auto sound = [kind](const void* stored) {
      std::vector<uint8_t> copy(static_cast<const uint8_t*>(stored), static_cast<const uint8_t*>(stored) + kind.size);
      if (kind.beforeValidate) kind.beforeValidate(copy.data());
      return !kind.validate(copy.data());
    };
    store.Name(path, name, kParamsKey, kind.size, sound);
    store.SetFields(FieldsOf(kind.size));
    holder.held.clear();
  }
  return holder;
}

void Holds(SectionHolder& holder, const void* record, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  holder.held[record].assign(bytes, bytes + size);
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
    std::lock_guard<std::recursive_mutex> lock(g_holdersLock);
    SectionHolder& holder = HolderFor(kind, name);
    kelt::settings::StoredRecord& stored = holder.store;
    switch (stored.Read(record)) {
      case kelt::settings::ReadOutcome::Read:
        Holds(holder, record, kind.size);
        if (kind.beforeValidate) kind.beforeValidate(record);
        // A valid record is taken as it is: nothing written, result 0.
        if (!kind.validate(record)) return FALSE;
        // Damaged: reset whole, and written whole over the damaged one.
        return WriteRecord(kind, record, name);
      case kelt::settings::ReadOutcome::NoRecord:
        // A value of another length or with a bad checksum counts as none.
        kind.reset(record);
        Holds(holder, record, kind.size);
        return WriteRecord(kind, record, name);
      case kelt::settings::ReadOutcome::Unreadable:
        break;
    }
    // The stored record is not known: the caller works on the defaults,
    // but neither the file nor the library's default copy takes them.
    kind.reset(record);
    Holds(holder, record, kind.size);
    return FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL WriteRecord(const RecordKind& kind, const void* record, const char* section) {
  if (!record) return FALSE;
  try {
    const char* name = SectionOf(kind, section);
    std::lock_guard<std::recursive_mutex> lock(g_holdersLock);
    SectionHolder& holder = HolderFor(kind, name);
    // What this copy was read as: its own read or write of the section, else
    // (a copy of the default copy) what the default copy was read as.
    auto base = holder.held.find(record);
    if (base == holder.held.end() && SameText(name, kind.defaultSection)) base = holder.held.find(kind.defaultCopy);
    if (base != holder.held.end() && base->second.size() == kind.size) holder.store.Hold(base->second.data());
    else holder.store.Forget();
    // Every write, whatever the section, also becomes the library's default
    // copy: a caller's missing or damaged section thus resets the defaults.
    if (record != kind.defaultCopy)
      std::memmove(kind.defaultCopy, record, kind.size);
    std::vector<uint8_t> written(kind.size);
    if (!holder.store.Write(record, written.data())) return FALSE;
    Holds(holder, record, kind.size);
    // Only this program's changes went onto the file's record: the default
    // copy takes the record as it now stands.
    std::memcpy(kind.defaultCopy, written.data(), kind.size);
    if (SameText(name, kind.defaultSection)) Holds(holder, kind.defaultCopy, kind.size);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

}  // namespace kelt::prefs
