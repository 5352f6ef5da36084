/*
 * Records the state of ini keys, whole ini sections and registry string values before an update
 * changes them, and writes them back from those records on undo. KeepSettingWayBack reads the
 * current state through CurrentState, turns it into text with SettingRecordText and stores it as
 * the next free "Setting<n>" value under the run's patch key, unless a record for the same setting
 * is already there. ReadSettingRecords and ParseSettingRecord read those values back in order.
 * PutSettingBack compares a record with the setting as it is now and writes only when they differ,
 * clearing stale temporaries beside an ini file first.
 */
#include "setting_way_back.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "file_install.h"
#include "run_state.h"
#include "script_format.h"
#include "system_routines.h"
#include "win/win_hand_edited.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_registry.h"

namespace setup {

namespace {

// Indexed by Setting::Kind, so the order must stay kIniKey, kIniSection, kRegistryValue:
// SettingRecordText indexes it by kind and ParseSettingRecord casts the matching index back to the
// enum.
const char* const kKindWords[] = {"key", "section", "registry"};
// Cap on ProfileList's buffer: doubling from 4096 stops once the buffer reaches this size (1 MiB).
constexpr size_t kLongestRecord = 1u << 20;

// A list of NUL-ended strings as the profile calls give it, read whole.
std::vector<std::string> ProfileList(const std::function<DWORD(char*, DWORD)>& read) {
  // Zero-filled from the start and after each doubling, so a list the call leaves short still ends
  // in NULs.
  std::vector<char> buf(4096);
  for (;;) {
    const DWORD n = read(buf.data(), static_cast<DWORD>(buf.size()));
    // The profile list calls return size minus 2 when the list did not fit, so n + 2 < size means
    // it was read whole. Example: with 4096 bytes, n = 4094 means truncated and the buffer doubles
    // to 8192; n = 4093 stops the loop. At the cap the loop stops and keeps whatever was read.
    if (n + 2 < buf.size() || buf.size() >= kLongestRecord) break;
    buf.assign(buf.size() * 2, '\0');
  }
  std::vector<std::string> out;
  // Each entry ends with a NUL and the list ends with an empty one, so the walk stops at the first
  // empty string.
  for (const char* p = buf.data(); *p; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

// Strips only blanks and tabs at both ends; a string of nothing but those gives "".
std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The section's lines as the profile call returns them, typically "name=value".
std::vector<std::string> SectionEntries(const Setting& s) {
  return ProfileList([&](char* buf, DWORD size) {
    return GetPrivateProfileSectionA(s.section.c_str(), buf, size, s.place.c_str());
  });
}

// True when any section name, trimmed and compared without case, equals the setting's section.
bool SectionThere(const Setting& s) {
  for (const std::string& name : ProfileList([&](char* buf, DWORD size) {
         return GetPrivateProfileSectionNamesA(buf, size, s.place.c_str());
       }))
    if (EqualsNoCase(Trimmed(name), s.section)) return true;
  return false;
}

// The key's value as the file holds it; false when it is not there.
bool IniKeyValue(const Setting& s, std::string* value) {
  // The first line whose trimmed name matches without case wins; lines with no '=' are skipped.
  // Example: " Home = C:\W " gives name "Home" and value "C:\W".
  for (const std::string& entry : SectionEntries(s)) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos && EqualsNoCase(Trimmed(entry.substr(0, eq)), s.name)) {
      *value = Trimmed(entry.substr(eq + 1));
      return true;
    }
  }
  return false;
}

// An empty name becomes null, which the registry calls take as the key's default value.
const char* ValueName(const Setting& s) { return s.name.empty() ? nullptr : s.name.c_str(); }

// The setting as it stands now; false when it cannot be told (a registry
// value that is no text: it could not be put back as it was).
bool CurrentState(const Setting& s, SettingRecord* out) {
  // Defaults to absent with the section present; only the ini-key case below can clear
  // sectionPresent.
  out->setting = s;
  out->present = false;
  out->sectionPresent = true;
  out->value.clear();
  switch (s.kind) {
    case Setting::kIniKey:
      out->present = IniKeyValue(s, &out->value);
      // The section list is read only when the key is absent, since a key that was found implies
      // its section.
      out->sectionPresent = out->present || SectionThere(s);
      return true;
    case Setting::kIniSection: {
      // Its lines as they stand, comments included: put back, the section
      // reads as the user left it.
      std::vector<std::string> lines;
      // ProfileSectionLines also sets out->present; if it fails, nothing is recorded for the
      // section.
      if (!win::edited::ProfileSectionLines(s.place.c_str(), s.section, &lines, &out->present, nullptr)) return false;
      // Lines are joined by "\n" with none after the last: {"a", "b"} becomes "a\nb".
      for (size_t i = 0; i < lines.size(); ++i) out->value += (i ? "\n" : "") + lines[i];
      return true;
    }
    case Setting::kRegistryValue: {
      const HKEY hive = HiveNamed(s.place);
      HKEY key;
      if (!hive) return false;
      // A key that cannot be opened, for any reason, counts as an absent value, not as a failure.
      if (RegOpenKeyExA(hive, s.section.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
      DWORD type = 0, size = 0;
      // The first query only learns the size and type. The buffer is one byte larger and zeroed,
      // so the text is always NUL-ended. A zero size skips the second read and leaves the value
      // empty.
      LSTATUS st = RegQueryValueExA(key, ValueName(s), nullptr, &type, nullptr, &size);
      std::vector<char> buf(size + 1, '\0');
      if (st == ERROR_SUCCESS && size)
        st = RegQueryValueExA(key, ValueName(s), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
      RegCloseKey(key);
      // A missing value is recorded as absent.
      if (st == ERROR_FILE_NOT_FOUND) return true;
      // Only REG_SZ and REG_EXPAND_SZ are accepted, because PutSettingBack rewrites values as
      // REG_SZ text.
      if (st != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
      out->present = true;
      // strnlen stops at the stored terminator, so the NUL that the registry keeps is not part of
      // the value.
      out->value.assign(buf.data(), strnlen(buf.data(), size));
      return true;
    }
  }
  return false;
}

}  // namespace

// Five short hive names, compared without case; any other word gives null.
HKEY HiveNamed(const std::string& word) {
  if (EqualsNoCase(word, "hkcr")) return HKEY_CLASSES_ROOT;
  if (EqualsNoCase(word, "hkcu")) return HKEY_CURRENT_USER;
  if (EqualsNoCase(word, "hklm")) return HKEY_LOCAL_MACHINE;
  if (EqualsNoCase(word, "hkcc")) return HKEY_CURRENT_CONFIG;
  if (EqualsNoCase(word, "hku")) return HKEY_USERS;
  return nullptr;
}

// Kind, section and name are compared without case. Registry places are compared by the hive
// handle they name, so "HKLM" equals "hklm"; ini places are compared as files through
// win::paths::SameFile.
bool SameSetting(const Setting& a, const Setting& b) {
  if (a.kind != b.kind || !EqualsNoCase(a.section, b.section) || !EqualsNoCase(a.name, b.name)) return false;
  return a.kind == Setting::kRegistryValue ? HiveNamed(a.place) == HiveNamed(b.place)
                                           : win::paths::SameFile(a.place, b.place);
}

Setting ServicePackLevelSetting() {
  return {Setting::kIniKey, TheRun().workstationIni, "Corvane Zeph Workstation", "ServicePackLevel"};
}

Setting HotFixSetting(int number) {
  // HotFixSetting(3) names key "HotFix3" in section "HotFixes" of the workstation ini.
  return {Setting::kIniKey, TheRun().workstationIni, "HotFixes", "HotFix" + std::to_string(number)};
}

std::string SettingValueName(int n) { return "Setting" + std::to_string(n); }

// Five fields: kind word, place, section and name, each followed by "\n", then "=value", "-"
// (absent, section there) or "!" (absent, section absent too). Example: an absent key whose
// section exists gives "key\n<ini>\nMain\nPatched\n-".
std::string SettingRecordText(const SettingRecord& r) {
  return std::string(kKindWords[r.setting.kind]) + "\n" + r.setting.place + "\n" + r.setting.section + "\n" +
         r.setting.name + "\n" + (r.present ? "=" + r.value : std::string(r.sectionPresent ? "-" : "!"));
}

bool ParseSettingRecord(const std::string& text, SettingRecord* record) {
  std::string parts[4];
  size_t at = 0;
  // Each of the first four fields must end with "\n"; text with fewer line breaks is no record.
  for (std::string& part : parts) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    part = text.substr(at, end - at);
    at = end + 1;
  }
  SettingRecord r;
  bool known = false;
  // Kind words are matched exactly, case included.
  for (int k = 0; k < 3; ++k)
    if (parts[0] == kKindWords[k]) {
      r.setting.kind = static_cast<Setting::Kind>(k);
      known = true;
    }
  // at >= size means nothing follows the fourth line break, so the state is empty; this check also
  // keeps state[0] below in range.
  if (!known || parts[1].empty() || parts[2].empty() || at >= text.size()) return false;
  // An ini key needs a name. A registry value may have an empty name (its default value), and a
  // section record may too.
  if (r.setting.kind == Setting::kIniKey && parts[3].empty()) return false;
  if (r.setting.kind == Setting::kRegistryValue && !HiveNamed(parts[1])) return false;
  r.setting.place = parts[1];
  r.setting.section = parts[2];
  r.setting.name = parts[3];
  const std::string state = text.substr(at);
  // "!" is accepted only for an ini key. For other kinds it falls to the last branch, because it
  // does not start with '='.
  if (state == "-" || (state == "!" && r.setting.kind == Setting::kIniKey)) {
    r.present = false;
    r.sectionPresent = state == "-";
  } else if (state[0] == '=') {
    r.present = true;
    r.value = state.substr(1);
    // A key's value is one line; only a section's lines are several.
    if (r.setting.kind != Setting::kIniSection && r.value.find_first_of("\r\n") != std::string::npos) return false;
  } else {
    return false;
  }
  *record = r;
  return true;
}

// Reads Setting1, Setting2, … and stops at the first number ReadRegistryText cannot read, so a
// missing number ends the list. Values of another type, or text that does not parse, are skipped
// and counted in *damaged.
std::vector<SettingRecord> ReadSettingRecords(const std::string& key, int* damaged) {
  std::vector<SettingRecord> records;
  if (damaged) *damaged = 0;
  std::string text;
  DWORD type = 0;
  for (int n = 1; ReadRegistryText(key, SettingValueName(n).c_str(), &text, &type); ++n) {
    SettingRecord r;
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && ParseSettingRecord(text, &r)) records.push_back(r);
    else if (damaged) ++*damaged;
  }
  return records;
}

bool KeepSettingWayBack(const Setting& setting) {
  const RunState& run = TheRun();
  // A run that is neither uninstallable nor record-only keeps no records and reports success.
  if (!run.uninstallable && !run.recordOnly) return true;
  int n = 1;
  std::string text;
  DWORD type = 0;
  // The scan finds any record for the same setting and also leaves n at the first free number,
  // which is where a new record goes. A match returns without writing, so the state from before
  // the update is kept.
  for (; ReadRegistryText(run.patchKey, SettingValueName(n).c_str(), &text, &type); ++n) {
    SettingRecord r;
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && ParseSettingRecord(text, &r) && SameSetting(r.setting, setting))
      return true;
  }
  SettingRecord now;
  if (!CurrentState(setting, &now)) {
    // Without a way back only the setting is recorded, not its value.
    if (run.uninstallable) return false;
    // Recorded as absent with its section present, which is the text "-".
    now = SettingRecord{setting, false, "", true};
  }
  return WriteSetupRegValue(SettingValueName(n), SettingRecordText(now));
}

bool PutSettingBack(const SettingRecord& record, std::string* why) {
  const Setting& s = record.setting;
  SettingRecord now;
  // If the current state cannot be read, the setting is not written at all.
  if (!CurrentState(s, &now)) {
    *why = "its value now cannot be read";
    return false;
  }
  // A section the update made goes with its last key.
  const bool sectionGoes = s.kind == Setting::kIniKey && !record.sectionPresent && now.sectionPresent &&
                           SectionEntries(s).size() <= (now.present ? 1u : 0u);
  // Already as recorded: nothing is written, and the result is true.
  if (now.present == record.present && now.value == record.value && !sectionGoes) return true;
  bool ok = false;
  switch (s.kind) {
    case Setting::kIniKey:
      // Stale temporaries beside the ini file are cleared before the profile write.
      RemoveLeftoverTemporariesIn(FolderOf(s.place));
      if (sectionGoes)
        ok = WritePrivateProfileStringA(s.section.c_str(), nullptr, nullptr, s.place.c_str()) != FALSE;
      else
        ok = WritePrivateProfileStringA(s.section.c_str(), s.name.c_str(),
                                        record.present ? record.value.c_str() : nullptr, s.place.c_str()) != FALSE;
      break;
    case Setting::kIniSection: {
      RemoveLeftoverTemporariesIn(FolderOf(s.place));
      if (!record.present) {
        ok = WritePrivateProfileStringA(s.section.c_str(), nullptr, nullptr, s.place.c_str()) != FALSE;
        break;
      }
      std::vector<std::string> lines;
      // Split on "\n": "a\nb" gives {"a", "b"}, and "a\n" gives {"a", ""}.
      for (size_t at = 0; at <= record.value.size();) {
        const size_t end = std::min(record.value.find('\n', at), record.value.size());
        lines.push_back(record.value.substr(at, end - at));
        at = end + 1;
      }
      // An empty value yields {""} from the loop; it is cleared so the section is written back
      // empty.
      if (record.value.empty()) lines.clear();
      ok = win::edited::ReplaceProfileSection(s.place.c_str(), s.section, lines);
      break;
    }
    case Setting::kRegistryValue: {
      // Non-null here: CurrentState above returned false for an unknown hive.
      const HKEY hive = HiveNamed(s.place);
      HKEY key;
      if (!record.present) {
        // A key that cannot be opened has no value left to delete, so this counts as done.
        if (RegOpenKeyExA(hive, s.section.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return true;
        const LSTATUS st = RegDeleteValueA(key, ValueName(s));
        RegCloseKey(key);
        // A value that is already gone counts as success.
        ok = st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND;
        // The status is stored as the last error so that SystemErrorText below reports the
        // registry's own code.
        SetLastError(DWORD(st));
        break;
      }
      // Creates every missing level of the key path before the value is set.
      LSTATUS st = RegCreateKeyExA(hive, s.section.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr);
      if (st == ERROR_SUCCESS) {
        st = RegSetValueExA(key, ValueName(s), 0, REG_SZ, reinterpret_cast<const BYTE*>(record.value.c_str()),
                            static_cast<DWORD>(record.value.size() + 1));
        RegCloseKey(key);
      }
      ok = st == ERROR_SUCCESS;
      SetLastError(DWORD(st));
      break;
    }
  }
  if (!ok) *why = SystemErrorText(GetLastError());
  return ok;
}

}  // namespace setup
