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
  const LSTATUS s = lines.empty() ? RegDeleteValueA(key, value)
                                  : RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                                   static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  if (s == ERROR_SUCCESS || (lines.empty() && s == ERROR_FILE_NOT_FOUND)) return true;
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
  return nth <= 1 ? key : key + "\\Applied again " + std::to_string(nth);
}

int ApplicationNumber(const std::vector<std::string>& order, size_t index) {
  int nth = 0;
  for (size_t i = 0; i <= index && i < order.size(); ++i)
    if (EqualsNoCase(order[i], order[index])) ++nth;
  return nth;
}

ApplicationRecords ReadApplicationRecords(const std::string& key) {
  ApplicationRecords a;
  DWORD type = 0;
  std::string value;
  if (ReadRegistryText(key, "PatchDir", &value, &type) && type == REG_SZ) a.backupFolder = value;
  for (int n = 1; ReadRegistryText(key, std::to_string(n).c_str(), &value, &type); ++n)
    if (type == REG_SZ || type == REG_EXPAND_SZ) a.files.push_back(value);
  for (const SettingRecord& r : ReadSettingRecords(key, nullptr)) a.settings.push_back(r.setting);
  if (!a.backupFolder.empty() && FileExistsPlain(JoinPath(a.backupFolder, "zeph.val")))
    a.files.push_back(JoinPath(FolderOf(a.backupFolder), "zeph.val"));
  return a;
}

std::vector<std::string> RecordedBackupFolders(const std::vector<std::string>& order) {
  std::vector<std::string> folders;
  for (size_t i = 0; i < order.size(); ++i) {
    std::string folder;
    DWORD type = 0;
    if (ReadRegistryText(ApplicationKey(order[i], ApplicationNumber(order, i)), "PatchDir", &folder, &type) &&
        !folder.empty())
      folders.push_back(folder);
  }
  return folders;
}

// A name in the settings folder that no file takes: the claim is on the
// workstation's updates, not on any one file of them.
UpdateClaim::UpdateClaim() : name_(win::paths::SettingsFolder() + "\\Corvane Workstation Updates") {
  held_ = win::locks::Claim(name_, "Setup", 0, win::locks::ClaimKind::Change);
  if (held_) throughout_ = std::make_unique<win::locks::ClaimsHeldThroughout>();
}

UpdateClaim::~UpdateClaim() {
  throughout_.reset();
  if (held_) win::locks::Release(name_, win::locks::ClaimKind::Change);
}

const char* UpdateClaim::RefusedText() {
  return "Another update or uninstall of this workstation is running. This one is refused and nothing was changed; "
         "run it again when the other has ended.";
}

}  // namespace setup
