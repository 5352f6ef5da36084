/*
 * Keeps the ordered list of installed update applications, and the list of stopped services, as
 * newline-separated text in single registry values under the installer's key. It maps each list
 * entry to its application key by counting the earlier entries of the same title.
 * ReadApplicationRecords gathers an application's backup folder, record form, recorded files and
 * settings, which the uninstaller compares across applications. RemoveApplicationRecords deletes
 * an application's backup folder before its key. UpdateClaim lets one run at a time read and
 * change these records, and callers take it before touching the list or the keys.
 */
#include "update_order.h"

#include "file_install.h"
#include "installer_run.h"
#include "run_state.h"
#include "script_format.h"
#include "system_routines.h"
#include "win/win_locks.h"
#include "win/win_paths.h"
#include "win/win_registry.h"

namespace setup {

namespace {

const char kInstallerKey[] = "Software\\Corvane, Inc.\\PatchInstaller";
const char kOrderValue[] = "Installed";
const char kStoppedServicesValue[] = "StoppedServices";
// A list longer than this is damaged: no workstation gets that many.
constexpr size_t kMostApplications = 4096;

}  // namespace

// Splits on '\n', drops '\r' and NUL characters, skips empty lines and stops at kMostApplications
// titles; running i up to text.size() keeps a last line with no newline, so "a\r\n\nb" gives {"a",
// "b"}.
std::vector<std::string> ParseInstalledUpdates(const std::string& text) {
  std::vector<std::string> titles;
  std::string line;
  for (size_t i = 0; i <= text.size() && titles.size() < kMostApplications; ++i) {
    if (i == text.size() || text[i] == '\n') {
      if (!line.empty()) titles.push_back(line);
      line.clear();
    } else if (text[i] != '\r' && text[i] != '\0') {
      line += text[i];
    }
  }
  return titles;
}

namespace {

// A list of lines kept in one value of the installer's key (written in one
// step; no value when empty).
std::vector<std::string> ReadInstallerList(const char* value) {
  std::string text;
  DWORD type = 0;
  // A failed read or a non-text value gives an empty list, the same as a list with no updates.
  if (!ReadRegistryText(kInstallerKey, value, &text, &type) || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  return ParseInstalledUpdates(text);
}

bool WriteInstallerList(const char* value, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& t : lines) text += t + "\n";
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kInstallerKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  // An empty list deletes the value instead of writing empty text, and a value already absent
  // counts as written; the written size includes the terminating NUL.
  const LSTATUS s = lines.empty() ? RegDeleteValueA(key, value)
                                  : RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                                   static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  if (s == ERROR_SUCCESS || (lines.empty() && s == ERROR_FILE_NOT_FOUND)) return true;
  // The registry status is left for the caller's GetLastError, which is how the uninstaller's
  // messages report it.
  SetLastError(DWORD(s));
  return false;
}

}  // namespace

std::string InstalledUpdatesKey() { return std::string(kInstallerKey) + ", value " + kOrderValue; }

std::vector<std::string> InstalledUpdates() { return ReadInstallerList(kOrderValue); }

bool WriteInstalledUpdates(const std::vector<std::string>& titles) { return WriteInstallerList(kOrderValue, titles); }

std::vector<std::string> StoppedServicesRecord() { return ReadInstallerList(kStoppedServicesValue); }

bool WriteStoppedServicesRecord(const std::vector<std::string>& names) {
  return WriteInstallerList(kStoppedServicesValue, names);
}

std::string ApplicationKey(const std::string& title, int nth) {
  const std::string key = PatchRegistryKey(title);
  // Any nth of 1 or less, including 0 for a title not in the list, gives the patch key itself; nth
  // 3 gives the patch key followed by "\Applied again 3".
  return nth <= 1 ? key : key + "\\Applied again " + std::to_string(nth);
}

int ApplicationNumber(const std::vector<std::string>& order, size_t index) {
  int nth = 0;
  // Counts the entries up to and including index that match its title without regard to case: for
  // {A, B, a}, index 2 gives 2.
  for (size_t i = 0; i <= index && i < order.size(); ++i)
    if (EqualsNoCase(order[i], order[index])) ++nth;
  return nth;
}

std::string SavedValidationPath(const std::string& backupFolder) { return JoinPath(backupFolder, "zeph.val"); }

namespace {

// Indexed by Taken's value; TakenFromWord searches only from index 1, so kUnknown has no word that
// maps back to it.
const char* const kTakenWords[] = {"", "backup", "added", "nothing"};

}  // namespace

std::string TakenValueName(int n) { return "Taken" + std::to_string(n); }

const char* TakenWord(Taken taken) { return kTakenWords[static_cast<int>(taken)]; }

Taken TakenFromWord(const std::string& word) {
  for (int k = 1; k < 4; ++k)
    if (word == kTakenWords[k]) return static_cast<Taken>(k);
  return Taken::kUnknown;
}

RecordForm ReadRecordForm(const std::string& key) {
  std::string value;
  DWORD type = 0;
  // A missing value, a type other than REG_SZ or unrecognized text are all read as an earlier
  // release's records.
  if (!ReadRegistryText(key, kWayBackValue, &value, &type) || type != REG_SZ) return RecordForm::kEarlierRelease;
  if (value == kKeptWayBack) return RecordForm::kKeptWayBack;
  if (value == kNoWayBack) return RecordForm::kNoWayBack;
  return RecordForm::kEarlierRelease;
}

ApplicationRecords ReadApplicationRecords(const std::string& key) {
  ApplicationRecords a;
  DWORD type = 0;
  std::string value;
  a.form = ReadRecordForm(key);
  if (ReadRegistryText(key, kBackupFolderValue, &value, &type) && type == REG_SZ) a.backupFolder = value;
  // Item records are read from "1" upward until the first one that cannot be read; values that are
  // not text are skipped without ending the scan.
  for (int n = 1; ReadRegistryText(key, std::to_string(n).c_str(), &value, &type); ++n)
    if (type == REG_SZ || type == REG_EXPAND_SZ) a.files.push_back(value);
  for (const SettingRecord& r : ReadSettingRecords(key, nullptr)) a.settings.push_back(r.setting);
  // The validation file, as its save was recorded; an earlier release
  // recorded none, and its copy in the folder is all there is to go by.
  if (ReadRegistryText(key, kSavedValidationValue, &value, &type) && type == REG_SZ && !value.empty())
    a.files.push_back(value);
  else if (a.form == RecordForm::kEarlierRelease && !a.backupFolder.empty() &&
           FileExistsPlain(SavedValidationPath(a.backupFolder)))
    a.files.push_back(JoinPath(FolderOf(a.backupFolder), "zeph.val"));
  return a;
}

std::vector<std::string> RecordedBackupFolders(const std::vector<std::string>& order) {
  std::vector<std::string> folders;
  for (size_t i = 0; i < order.size(); ++i) {
    std::string folder;
    DWORD type = 0;
    // Each entry's own application number picks its key, so two applications of one title give
    // separate folders; entries with no folder add nothing.
    if (ReadRegistryText(ApplicationKey(order[i], ApplicationNumber(order, i)), kBackupFolderValue, &folder, &type) &&
        !folder.empty())
      folders.push_back(folder);
  }
  return folders;
}

namespace {

// Only a folder of the installer's own naming is removed: a damaged record
// must not take a workstation folder with it.
bool BackupFolderName(const std::string& folder) {
  const std::string name = FileNameOf(folder);
  // Accepts "Patch" in any case followed by exactly three digits: "Patch012" passes, while
  // "Patch12" and "Patch01a" fail.
  return name.size() == 8 && EqualsNoCase(name.substr(0, 5), "Patch") &&
         name.find_first_not_of("0123456789", 5) == std::string::npos;
}

}  // namespace

bool RemoveApplicationRecords(const std::vector<std::string>& others, const std::string& key,
                              const std::string& backupFolder, std::string* why) {
  bool theirs = false;
  // A folder that another listed application records is shared, so it is kept and only this key is
  // removed.
  for (const std::string& f : RecordedBackupFolders(others)) theirs = theirs || win::paths::SameFile(f, backupFolder);
  // The folder goes first: if it cannot be removed, the key stays with its folder record, so the
  // next undo finds it again.
  if (!backupFolder.empty() && BackupFolderName(backupFolder) && !theirs && !DeleteFolderTree(backupFolder)) {
    *why = "the backup folder " + backupFolder + " could not be removed: " + SystemErrorText(GetLastError());
    return false;
  }
  const LSTATUS s = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
  if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND) {
    *why = "the key HKEY_LOCAL_MACHINE\\" + key + " could not be removed: " + SystemErrorText(DWORD(s));
    return false;
  }
  return true;
}

// A name in the settings folder that no file takes: the claim is on the
// workstation's updates, not on any one file of them.
UpdateClaim::UpdateClaim() : name_(win::paths::SettingsFolder() + "\\Corvane Workstation Updates") {
  // The claim is asked for once; only a granted claim gets a ClaimsHeldThroughout object.
  held_ = win::locks::Claim(name_, "Setup", 0, win::locks::ClaimKind::Change);
  if (held_) throughout_ = std::make_unique<win::locks::ClaimsHeldThroughout>();
}

UpdateClaim::~UpdateClaim() {
  // The ClaimsHeldThroughout object is dropped before the claim itself is released.
  throughout_.reset();
  if (held_) win::locks::Release(name_, win::locks::ClaimKind::Change);
}

const char* UpdateClaim::RefusedText() {
  return "Another update or uninstall of this workstation is running. This one is refused and nothing was changed; "
         "run it again when the other has ended.";
}

}  // namespace setup
