#pragma once
// The uninstallable updates on this workstation in the order they were
// applied, oldest first. An update applied again over a later one is in
// the list twice: each application keeps its own way back (its backup
// folder and records) under a key of its own, so that undoing the latest
// leaves the earlier one as it was.
#include <string>
#include <vector>

#include "setting_way_back.h"

namespace setup {

// The list, as stored (one value, written in one step); empty when none.
std::vector<std::string> InstalledUpdates();
// Where the list is kept, as a message names it.
std::string InstalledUpdatesKey();
[[nodiscard]] bool WriteInstalledUpdates(const std::vector<std::string>& titles);
// The services runs stopped and have not started again, as stored beside
// the list (a run killed while one was stopped leaves it named here).
std::vector<std::string> StoppedServicesRecord();
[[nodiscard]] bool WriteStoppedServicesRecord(const std::vector<std::string>& names);
// The list as read from the stored value's text; titles are one line each.
std::vector<std::string> ParseInstalledUpdates(const std::string& text);

// The registry key of the nth application (1 = first) of an update: the
// update's own patch key for the first, a key below it for later ones.
std::string ApplicationKey(const std::string& title, int nth);
// Which application of its title the list's entry at index is (1 = first).
int ApplicationNumber(const std::vector<std::string>& order, size_t index);

// What one application recorded: its backup folder, the files it
// installed, replaced or removed (with the validation file when its
// folder keeps the one from before), and the settings it changed.
struct ApplicationRecords {
  std::string backupFolder;
  std::vector<std::string> files;
  std::vector<Setting> settings;
};
ApplicationRecords ReadApplicationRecords(const std::string& key);

// Backup folders recorded by the listed applications.
std::vector<std::string> RecordedBackupFolders(const std::vector<std::string>& order);

}  // namespace setup
