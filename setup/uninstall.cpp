#include "uninstall.h"

#include <strings.h>

#include <cstring>

#include "components.h"
#include "file_install.h"
#include "installer_run.h"
#include "run_state.h"
#include "setting_way_back.h"
#include "system_routines.h"
#include "update_order.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_registry.h"

namespace setup {

namespace {

enum class Read { kValue, kAbsent, kDamaged };

// A record, whatever its length; kDamaged for a value that is there but is
// no text. A path's room is asked first: a longer record is read again
// into the room it needs, so that a record is one reading of the
// registry, not two.
Read ReadRecord(HKEY key, const std::string& name, std::string* value) {
  std::string buf(MAX_PATH + 1, '\0');
  for (int tries = 0; tries < 2; ++tries) {
    DWORD type = 0, size = static_cast<DWORD>(buf.size());
    const LSTATUS s = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    if (s == ERROR_FILE_NOT_FOUND) return Read::kAbsent;
    if (s == ERROR_MORE_DATA && tries == 0) {
      buf.assign(size, '\0');
      continue;
    }
    if (s != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return Read::kDamaged;
    buf.resize(strnlen(buf.data(), size));
    *value = buf;
    return Read::kValue;
  }
  return Read::kDamaged;
}

// "X:\..." with a name after the drive.
bool FullWindowsPath(const std::string& path) {
  return path.size() > 3 && path[1] == ':' && path[2] == '\\' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string ErrorText() { return SystemErrorText(GetLastError()); }

// A removal that left nothing behind (also of something already gone); the
// error kept for ErrorText otherwise.
bool Removed(LSTATUS status) {
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return true;
  SetLastError(DWORD(status));
  return false;
}

std::string RecordKeyText(const std::string& key) { return "HKEY_LOCAL_MACHINE\\" + key; }


// The applications from order[from] on that recorded a file or a setting
// this one recorded too: undoing this one first would put its backups over
// their files, its values over theirs. Latest first.
std::vector<std::string> LaterOnTheSameItems(const std::vector<std::string>& order, size_t from,
                                             const ApplicationRecords& mine) {
  std::vector<std::string> later;
  for (size_t j = order.size(); j-- > from;) {
    const ApplicationRecords theirs = ReadApplicationRecords(ApplicationKey(order[j], ApplicationNumber(order, j)));
    bool shared = false;
    for (const std::string& f : theirs.files)
      for (const std::string& g : mine.files) shared = shared || win::paths::SameFile(f, g);
    for (const Setting& s : theirs.settings)
      for (const Setting& t : mine.settings) shared = shared || SameSetting(s, t);
    bool named = false;
    for (const std::string& t : later) named = named || strcasecmp(t.c_str(), order[j].c_str()) == 0;
    if (shared && !named) later.push_back(order[j]);
  }
  return later;
}

// A setting as a reader names it.
std::string SettingText(const Setting& s) {
  if (s.kind == Setting::kRegistryValue)
    return "the registry value " + (s.name.empty() ? std::string("(default)") : s.name) + " of " + s.place + "\\" +
           s.section;
  if (s.kind == Setting::kIniSection) return "the section [" + s.section + "] of " + s.place;
  return "the entry " + s.name + " of [" + s.section + "] in " + s.place;
}

// One item of the way back as its records say it is given back.
struct Item {
  // kLeave: changed by a line that keeps no backup; the undo leaves it.
  enum Act { kPutBack, kRemove, kLeave } act = kPutBack;
  std::string path;
  std::string from;  // the copy it is put back from
};

// What an application's undo is to do, every record read and judged before
// anything is changed.
struct Plan {
  std::vector<Item> items;  // last first, each file once
  std::vector<SettingRecord> settings;
};

// An item of a record: what its record says was taken, or (a record of an
// earlier release, which says nothing of it) what the backup folder holds.
// False, with the reason, when it cannot be given back.
bool ItemOf(HKEY key, int n, const std::string& path, const std::string& folder, RecordForm form, Item* item,
            std::string* why) {
  item->path = path;
  item->from = BackupPathFor(folder, path);
  std::string word;
  const Read got = ReadRecord(key, TakenValueName(n), &word);
  Taken taken = got == Read::kValue ? TakenFromWord(word) : Taken::kUnknown;
  if (got != Read::kAbsent && taken == Taken::kUnknown) {
    *why = "the record of what was taken for " + path + " is damaged: it cannot be undone";
    return false;
  }
  if (taken == Taken::kUnknown) {
    if (form != RecordForm::kEarlierRelease) {
      *why = "record " + std::to_string(n) + " does not say what was taken for " + path + ": it cannot be undone";
      return false;
    }
    taken = FileExistsPlain(item->from)                       ? Taken::kBackup
            : FileExistsPlain(AddedMarkPathFor(folder, path)) ? Taken::kAdded
                                                              : Taken::kUnknown;
  }
  if (taken == Taken::kBackup && !FileExistsPlain(item->from)) taken = Taken::kUnknown;
  if (taken == Taken::kUnknown) {
    *why = path + " has no backup in " + folder + ": it is left as it is";
    return false;
  }
  item->act = taken == Taken::kNothing ? Item::kLeave : taken == Taken::kAdded ? Item::kRemove : Item::kPutBack;
  return true;
}

// The checks before any change: no application after this one recorded an
// item of it, every record names its item, and every item's way back is
// there. False, with the reasons in the report, when the undo is refused.
bool PlanUndo(const std::string& title, const std::vector<std::string>& order, size_t index,
              const std::string& patchKey, HKEY key, const std::string& folder, Plan* plan, UninstallReport* out) {
  UninstallReport& report = *out;
  // An update missing from the order was installed before it was
  // recorded: every update in it came later.
  const size_t from = index < order.size() ? index + 1 : 0;
  report.refusedBy = LaterOnTheSameItems(order, from, ReadApplicationRecords(patchKey));
  if (!report.refusedBy.empty()) {
    std::string names;
    for (const std::string& t : report.refusedBy) names += (names.empty() ? "\"" : ", \"") + t + "\"";
    const bool one = report.refusedBy.size() == 1;
    report.problems.push_back("\"" + title + "\" cannot be uninstalled now: " + names + (one ? " was" : " were") +
                              " installed after it and changed the same files or settings; uninstall " +
                              (one ? "it" : "them") + " first");
    return false;
  }
  const RecordForm form = ReadRecordForm(patchKey);
  std::vector<std::pair<int, std::string>> records;
  for (int n = 1;; ++n) {
    std::string path;
    const Read got = ReadRecord(key, std::to_string(n), &path);
    if (got == Read::kAbsent) break;
    if (got == Read::kDamaged || !FullWindowsPath(path))
      report.problems.push_back("record " + std::to_string(n) + " names no file: it cannot be undone");
    else
      records.emplace_back(n, path);
  }
  // Last first, each file once: a run records a file once, and its backup
  // is the one from before the update (an earlier release recorded a file
  // again when a rerun touched it).
  std::vector<std::string> seen;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    bool done = false;
    for (const std::string& d : seen) done = done || win::paths::SameFile(d, it->second);
    if (done) continue;
    seen.push_back(it->second);
    Item item;
    std::string why;
    if (!ItemOf(key, it->first, it->second, folder, form, &item, &why)) report.problems.push_back(why);
    else if (item.act != Item::kLeave) plan->items.push_back(item);
  }
  // The validation file as it was, as its save was recorded (an earlier
  // release's folder holds it without a record).
  const std::string val = JoinPath(FolderOf(folder), "zeph.val");
  Item saved{Item::kPutBack, val, SavedValidationPath(folder)};
  std::string named;
  if (ReadRecord(key, kSavedValidationValue, &named) == Read::kValue && !named.empty()) {
    saved.path = named;
    if (FileExistsPlain(saved.from))
      plan->items.push_back(saved);
    else
      report.problems.push_back("the validation file " + named + " was saved as " + saved.from +
                                ", which is missing: it cannot be put back");
  } else if (form == RecordForm::kEarlierRelease && FileExistsPlain(saved.from)) {
    plan->items.push_back(saved);
  }
  int damaged = 0;
  plan->settings = ReadSettingRecords(patchKey, &damaged);
  if (damaged) report.problems.push_back(std::to_string(damaged) + " setting record(s) name no setting: they cannot be undone");
  return report.problems.empty();
}

// The plan played back: every item put back from its copy (or removed,
// when the update added it), every setting put back, last first. False,
// with the reasons in the report, when anything is not back.
bool PlayBack(const Plan& plan, const std::string& folder, UninstallReport* out) {
  UninstallReport& report = *out;
  for (const Item& item : plan.items) {
    const std::string& path = item.path;
    // A run stopped while writing the file (or the shortcut) left its
    // temporary beside it.
    RemoveLeftoverTemporariesIn(FolderOf(path));
    if (item.act == Item::kPutBack) {
      CreateDirectoryTree(path);
      if (FileExistsPlain(path)) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (CopyFileA(item.from.c_str(), path.c_str(), FALSE))
        report.restored.push_back(path);
      else
        report.problems.push_back(path + " could not be put back from " + item.from + ": " + ErrorText());
    } else if (FileExistsPlain(path)) {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (DeleteFileA(path.c_str()))
        report.removed.push_back(path);
      else
        report.problems.push_back(path + " was added by the update and could not be removed: " + ErrorText());
    }
  }
  for (auto it = plan.settings.rbegin(); it != plan.settings.rend(); ++it) {
    std::string why;
    if (PutSettingBack(*it, &why))
      report.settings.push_back(SettingText(it->setting));
    else
      report.problems.push_back(SettingText(it->setting) + " could not be put back: " + why);
  }
  // A run killed before the uninstaller may have left its temporaries.
  for (const std::string& unlisted : RemoveLeftoverTemporaries(FolderOf(folder)))
    report.notes.push_back("leftover temporary files in " + unlisted +
                           " could not be removed: the folder could not be listed or cleared");
  return report.problems.empty();
}

}  // namespace

UninstallReport UndoUpdate(const std::string& title) {
  UninstallReport report;
  // The update records read and changed by this undo alone.
  const UpdateClaim claim;
  if (!claim.held()) {
    report.found = true;
    report.refused = true;
    report.problems.push_back(UpdateClaim::RefusedText());
    return report;
  }
  TheRun().clearedFolders.clear();
  // The latest application of the update is the one undone. A listing
  // that recorded nothing (a run stopped before it did, or an undo stopped
  // before its last step) is dropped first, and the undo goes on with the
  // application before it.
  std::vector<std::string> order = InstalledUpdates();
  size_t index = order.size();
  std::string patchKey = PatchRegistryKey(title);
  HKEY key;
  std::string folder;
  for (;;) {
    index = order.size();
    for (size_t i = 0; i < order.size(); ++i)
      if (strcasecmp(order[i].c_str(), title.c_str()) == 0) index = i;
    patchKey = ApplicationKey(title, index == order.size() ? 1 : ApplicationNumber(order, index));
    const bool keyThere = RegOpenKeyExA(HKEY_LOCAL_MACHINE, patchKey.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
    if (keyThere) {
      if (ReadRecord(key, kBackupFolderValue, &folder) == Read::kValue && !folder.empty()) break;
      RegCloseKey(key);
      if (ReadRecordForm(patchKey) == RecordForm::kNoWayBack) {
        report.found = true;
        report.refused = true;
        report.problems.push_back("\"" + title + "\" was installed without a way back: it cannot be uninstalled");
        return report;
      }
      if (index < order.size() && !Removed(RegDeleteKeyA(HKEY_LOCAL_MACHINE, patchKey.c_str()))) {
        report.found = true;
        report.problems.push_back("the key " + RecordKeyText(patchKey) + " a stopped run left could not be removed: " +
                                  ErrorText());
        return report;
      }
    }
    if (index == order.size()) return report;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(index));
    // Dropped, whatever comes next: the undo has acted.
    report.found = true;
    if (!WriteInstalledUpdates(order)) {
      report.problems.push_back("the list of installed updates (" + RecordKeyText(InstalledUpdatesKey()) +
                                ") could not be written without an application a stopped run left: " + ErrorText());
      return report;
    }
  }
  report.found = true;
  report.backupFolder = folder;
  // An undo whose items are all back marks it before its records go: a
  // rerun after it stopped only ends what it began.
  std::string mark;
  const bool itemsBack = ReadRecord(key, kUndoneValue, &mark) == Read::kValue;
  if (!itemsBack) {
    Plan plan;
    if (!PlanUndo(title, order, index, patchKey, key, folder, &plan, &report)) {
      report.refused = true;
      RegCloseKey(key);
      return report;
    }
    if (!PlayBack(plan, folder, &report)) {
      RegCloseKey(key);
      return report;
    }
    const LSTATUS s = RegSetValueExA(key, kUndoneValue, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    if (s != ERROR_SUCCESS) {
      report.problems.push_back("the end of the undo could not be recorded: " + SystemErrorText(DWORD(s)));
      RegCloseKey(key);
      return report;
    }
  }
  // Undone: what points at the update goes first (its uninstall entry,
  // unless an earlier application of it with a way back is left), then the
  // backups, then the records, the listing last. A listing a stopped run
  // left without records is no install. Each removal is checked: the first
  // that fails stops the undo with the rest kept, and the next undo goes
  // on from the mark.
  std::vector<std::string> others = order;
  if (index < others.size()) others.erase(others.begin() + static_cast<std::ptrdiff_t>(index));
  bool earlierWayBack = false;
  for (size_t i = 0; i < index && i < order.size(); ++i)
    if (strcasecmp(order[i].c_str(), title.c_str()) == 0) {
      const ApplicationRecords a = ReadApplicationRecords(ApplicationKey(title, ApplicationNumber(order, i)));
      earlierWayBack = earlierWayBack || !a.backupFolder.empty();
      report.earlierStays = report.earlierStays || a.Installed();
    }
  const std::string entry = UninstallRegistryKey(title);
  if (!earlierWayBack && !Removed(RegDeleteKeyA(HKEY_LOCAL_MACHINE, entry.c_str()))) {
    report.problems.push_back("the uninstall entry " + RecordKeyText(entry) + " could not be removed: " + ErrorText() +
                              "; the undo can be run again");
    RegCloseKey(key);
    return report;
  }
  // Only a folder this update made: one another update records is theirs.
  // The key goes with every record in it, in one step: a key left without
  // its backup folder's record would be taken for one a stopped run left.
  RegCloseKey(key);
  std::string why;
  if (!RemoveApplicationRecords(others, patchKey, folder, &why)) {
    report.problems.push_back(why + "; the undo can be run again");
    return report;
  }
  if (index < order.size() && !WriteInstalledUpdates(others)) {
    report.problems.push_back("\"" + title + "\" could not be taken off the list of installed updates (" +
                              RecordKeyText(InstalledUpdatesKey()) + "): " + ErrorText());
    return report;
  }
  // Services a run stopped and never started again (it was killed) run
  // again, now that their files are back.
  StartRecordedServices();
  return report;
}

int UninstallUpdate(const std::string& title) {
  const UninstallReport r = UndoUpdate(title);
  return r.found ? static_cast<int>(r.problems.size()) : -1;
}

}  // namespace setup
