#pragma once
// The settings an update changes, each an item of its way back like a
// file: an ini key (the service-pack level, a hot fix, an ini line of the
// script), a whole ini section (the post-run list) or a registry value. Its
// value, or its absence, is recorded under the application's key before it
// is changed; the undo puts it back.
#include <string>
#include <vector>

#include "win/win_types.h"

namespace setup {

struct Setting {
  enum Kind { kIniKey, kIniSection, kRegistryValue };
  Kind kind = kIniKey;
  std::string place;    // the ini file; for a registry value its hive ("hklm")
  std::string section;  // the ini section; for a registry value its key
  std::string name;     // the ini key; for a registry value its name (empty: the default)
};

// The workstation's records of its service-pack level and of a hot fix, in
// its ini file.
Setting ServicePackLevelSetting();
Setting HotFixSetting(int number);

// A setting as it stood: absent, or its value (a section's lines, joined
// by line breaks).
struct SettingRecord {
  Setting setting;
  bool present = false;
  std::string value;
  // For an ini key that was not there: whether its section was.
  bool sectionPresent = true;
};

// The hive a script's word names ("hklm", "hkcu" ...); null for none.
HKEY HiveNamed(const std::string& word);

// Whether two settings are one (the ini file resolved, names in any case).
bool SameSetting(const Setting& a, const Setting& b);

// The record's text, and the record read back from it (false for a text
// that is no record).
std::string SettingRecordText(const SettingRecord& record);
bool ParseSettingRecord(const std::string& text, SettingRecord* record);

// Before the run changes a setting: its state now recorded as the next
// "Setting<n>" value of the run's application, unless the application has
// it already (the first state kept is the one before the update). A run
// without a way back records the setting alone when its value cannot be
// told. True without a record when the run records nothing. False when it
// could not be recorded: the setting must then not be changed.
[[nodiscard]] bool KeepSettingWayBack(const Setting& setting);

// The setting records of an application's key, in the order written;
// *damaged counts values that are there but no record.
std::vector<SettingRecord> ReadSettingRecords(const std::string& key, int* damaged);
// The name of the nth record value (1 = first).
std::string SettingValueName(int n);

// Puts a setting back as the record has it; false with the reason when it
// could not be written.
bool PutSettingBack(const SettingRecord& record, std::string* why);

}  // namespace setup
