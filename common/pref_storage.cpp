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
// it: it knows how the reads went, and for copies in memory what each was
// filled with, so that a write puts onto the file only what that copy
// changed since. A copy is known by its address only while that cannot be
// another copy's: a copy read from the section keeps its base until it is
// written or filled again (a sheet open meanwhile keeps what it read); a
// copy just written keeps its base only until another copy writes; a copy
// taken by get-current, or made by the caller, counts from what the
// library's default copy was last read or written as. So a later copy at a
// reused address never takes an earlier copy's base.
struct CopyBase {
  std::vector<uint8_t> bytes;
  bool read = false;  // filled by a read of the section
};
struct SectionHolder {
  kelt::settings::StoredRecord store;
  std::map<const void*, CopyBase> held;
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

void Holds(SectionHolder& holder, const void* record, size_t size, bool read) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  CopyBase& base = holder.held[record];
  base.bytes.assign(bytes, bytes + size);
  base.read = read;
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
  {
    // A new start: no copy of an earlier one is this one's.
    std::lock_guard<std::recursive_mutex> lock(g_holdersLock);
    for (auto& entry : g_sectionHolders) entry.second.held.clear();
  }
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
        Holds(holder, record, kind.size, true);
        if (kind.beforeValidate) kind.beforeValidate(record);
        // A valid record is taken as it is: nothing written, result 0.
        if (!kind.validate(record)) return FALSE;
        // Damaged: reset whole, and written whole over the damaged one.
        return WriteRecord(kind, record, name);
      case kelt::settings::ReadOutcome::NoRecord:
        // A value of another length or with a bad checksum counts as none.
        kind.reset(record);
        Holds(holder, record, kind.size, true);
        return WriteRecord(kind, record, name);
      case kelt::settings::ReadOutcome::Unreadable:
        break;
    }
    // The stored record is not known: the caller works on the defaults,
    // but neither the file nor the library's default copy takes them.
    kind.reset(record);
    Holds(holder, record, kind.size, true);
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
    // What this copy was filled with: its own read or write of the section,
    // else (a copy of the default copy) what the default copy was read or
    // written as.
    auto base = holder.held.find(record);
    if (base == holder.held.end() && SameText(name, kind.defaultSection)) base = holder.held.find(kind.defaultCopy);
    if (base != holder.held.end() && base->second.bytes.size() == kind.size) holder.store.Hold(base->second.bytes.data());
    else holder.store.Forget();
    // Every write, whatever the section, also becomes the library's default
    // copy: a caller's missing or damaged section thus resets the defaults.
    if (record != kind.defaultCopy)
      std::memmove(kind.defaultCopy, record, kind.size);
    std::vector<uint8_t> written(kind.size);
    if (!holder.store.Write(record, written.data())) return FALSE;
    // The other copies' bases of writes and get-currents are now older
    // than the default copy's: such a copy, or another made at its address,
    // counts from the default copy's. Copies read from the section keep
    // theirs.
    for (auto it = holder.held.begin(); it != holder.held.end();)
      it = it->first != kind.defaultCopy && it->first != record && !it->second.read ? holder.held.erase(it) : ++it;
    Holds(holder, record, kind.size, false);
    // Only this program's changes went onto the file's record: the default
    // copy takes the record as it now stands.
    std::memcpy(kind.defaultCopy, written.data(), kind.size);
    if (SameText(name, kind.defaultSection)) Holds(holder, kind.defaultCopy, kind.size, false);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

void TakeCurrent(const RecordKind& kind, void* record) {
  if (!record) return;
  try {
    std::lock_guard<std::recursive_mutex> lock(g_holdersLock);
    if (record != kind.defaultCopy) {
      // A copy of the default copy: whatever was known of this address
      // before was another copy's.
      for (auto& [key, holder] : g_sectionHolders)
        if (SameText(key.second, kind.defaultSection)) holder.held.erase(record);
      std::memmove(record, kind.defaultCopy, kind.size);
    }
  } catch (...) {
  }
}

}  // namespace kelt::prefs
