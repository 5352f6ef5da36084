#pragma once
// The uninstallable updates on this workstation in the order they were
// applied, oldest first. An update applied again over a later one is in
// the list twice: each application keeps its own way back (its backup
// folder and records) under a key of its own, so that undoing the latest
// leaves the earlier one as it was.
#include <memory>
#include <string>
#include <vector>

#include "setting_way_back.h"
#include "win/win_locks.h"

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

// The values an application keeps under its key. A way back is kept when
// the backup folder is recorded; "WayBack" says how the records are to be
// read: kKeptWayBack (each item says what was taken), kNoWayBack (the run
// only recorded what it changed) or, absent, an earlier release's records,
// where what was taken is told by the backup folder's contents.
inline constexpr char kBackupFolderValue[] = "PatchDir";
inline constexpr char kWayBackValue[] = "WayBack";
inline constexpr char kKeptWayBack[] = "kept";
inline constexpr char kNoWayBack[] = "none";
// The workstation's validation file whose copy the backup folder keeps.
inline constexpr char kSavedValidationValue[] = "SavedValidation";
// Set once an undo has put every item back: what is left is its clean-up.
inline constexpr char kUndoneValue[] = "Undone";
// The copy of the validation file as it was before the update.
std::string SavedValidationPath(const std::string& backupFolder);

// What was taken for item n before it was changed (the value "Taken<n>"
// beside the item's record "<n>").
enum class Taken { kUnknown, kBackup, kAdded, kNothing };
std::string TakenValueName(int n);
const char* TakenWord(Taken taken);
// kUnknown for a text that is no such word.
Taken TakenFromWord(const std::string& word);

enum class RecordForm { kEarlierRelease, kKeptWayBack, kNoWayBack };

// What one application recorded: its backup folder, the files it
// installed, replaced or removed (with the validation file when it saved
// the one from before), and the settings it changed.
struct ApplicationRecords {
  std::string backupFolder;
  RecordForm form = RecordForm::kEarlierRelease;
  std::vector<std::string> files;
  std::vector<Setting> settings;
  // The application is installed: it recorded its way back, or that it
  // keeps none. Anything else is what a stopped run left.
  bool Installed() const { return !backupFolder.empty() || form == RecordForm::kNoWayBack; }
};
ApplicationRecords ReadApplicationRecords(const std::string& key);
// How an application's records are to be read.
RecordForm ReadRecordForm(const std::string& key);

// Backup folders recorded by the listed applications.
std::vector<std::string> RecordedBackupFolders(const std::vector<std::string>& order);

// The end of an application's way back once everything of it is undone:
// its backup folder (only one of the installer's own naming that none of
// the applications listed in `others` records), then its key with every
// record in it, in one step. False, with what was left in *why, when one
// could not be removed.
bool RemoveApplicationRecords(const std::vector<std::string>& others, const std::string& key,
                              const std::string& backupFolder, std::string* why);

// The workstation's update claim: one run of the installer or the
// uninstaller at a time reads and changes the update records (the list,
// the applications' keys and backup folders). Taken at once or not at all:
// nobody waits on another run, which may be waiting for its user. Released
// at the end of the object, or when its process ends however it ends. The
// run asks its user while it holds it, by design: no other run waits on it.
class UpdateClaim {
 public:
  UpdateClaim();
  ~UpdateClaim();
  UpdateClaim(const UpdateClaim&) = delete;
  UpdateClaim& operator=(const UpdateClaim&) = delete;
  bool held() const { return held_; }
  // What the refused run says.
  static const char* RefusedText();

 private:
  std::string name_;
  bool held_ = false;
  std::unique_ptr<win::locks::ClaimsHeldThroughout> throughout_;
};

}  // namespace setup
