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

// Set under an application's key once its undo has put every file back.
const char kUndoneMark[] = "Undone";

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

// Only a folder of the installer's own naming is removed: a damaged record
// must not take a workstation folder with it.
bool BackupFolderName(const std::string& folder) {
  const std::string name = FileNameOf(folder);
  return name.size() == 8 && strncasecmp(name.c_str(), "Patch", 5) == 0 &&
         name.find_first_not_of("0123456789", 5) == std::string::npos;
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

// Every setting the application changed put back as it was, last first.
void RestoreSettings(const std::string& patchKey, UninstallReport* report) {
  int damaged = 0;
  const std::vector<SettingRecord> records = ReadSettingRecords(patchKey, &damaged);
  if (damaged) report->problems.push_back(std::to_string(damaged) + " setting record(s) name no setting: they cannot be undone");
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    std::string why;
    if (PutSettingBack(*it, &why))
      report->settings.push_back(SettingText(it->setting));
    else
      report->problems.push_back(SettingText(it->setting) + " could not be put back: " + why);
  }
}

// The way back of one application played back: every recorded file put
// back from its backup (or removed, when the update added it), the
// validation file restored and every recorded setting put back. False,
// with the reasons in the report, when anything is not back.
bool RestoreFiles(const std::string& title, const std::vector<std::string>& order, size_t index,
                  const std::string& patchKey, HKEY key, const std::string& folder,
                  UninstallReport* out) {
  UninstallReport& report = *out;
  {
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
                                (one ? "it" : "them") +
                                " first");
      return false;
    }
  }
  std::vector<std::string> records;
  for (int n = 1;; ++n) {
    std::string path;
    const Read got = ReadRecord(key, std::to_string(n), &path);
    if (got == Read::kAbsent) break;
    if (got == Read::kDamaged || !FullWindowsPath(path))
      report.problems.push_back("record " + std::to_string(n) + " names no file: it cannot be undone");
    else
      records.push_back(path);
  }
  // Last first, each file once: its backup is the one from before the
  // update, however often the update (or a rerun of it) touched the file.
  std::vector<std::string> done;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const std::string& path = *it;
    bool seen = false;
    for (const std::string& d : done) seen = seen || win::paths::SameFile(d, path);
    if (seen) continue;
    done.push_back(path);
    // A run stopped while writing the file (or the shortcut) left its
    // temporary beside it.
    RemoveLeftoverTemporariesIn(FolderOf(path));
    const std::string backup = BackupPathFor(folder, path);
    if (FileExistsPlain(backup)) {
      CreateDirectoryTree(path);
      if (FileExistsPlain(path)) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (CopyFileA(backup.c_str(), path.c_str(), FALSE))
        report.restored.push_back(path);
      else
        report.problems.push_back(path + " could not be put back from " + backup + ": " + ErrorText());
    } else if (FileExistsPlain(AddedMarkPathFor(folder, path))) {
      if (!FileExistsPlain(path)) continue;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (DeleteFileA(path.c_str()))
        report.removed.push_back(path);
      else
        report.problems.push_back(path + " was added by the update and could not be removed: " + ErrorText());
    } else {
      report.problems.push_back(path + " has no backup in " + folder + ": it is left as it is");
    }
  }
  const std::string savedVal = JoinPath(folder, "zeph.val");
  const std::string val = JoinPath(FolderOf(folder), "zeph.val");
  if (FileExistsPlain(savedVal)) {
    if (FileExistsPlain(val)) SetFileAttributesA(val.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (CopyFileA(savedVal.c_str(), val.c_str(), FALSE))
      report.restored.push_back(val);
    else
      report.problems.push_back(val + " could not be put back from " + savedVal + ": " + ErrorText());
  }
  RestoreSettings(patchKey, &report);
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
    report.problems.push_back(UpdateClaim::RefusedText());
    return report;
  }
  TheRun().clearedFolders.clear();
  // The latest application of the update is the one undone; one that a
  // stopped run listed but never recorded its way back for is dropped
  // first.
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
      if (ReadRecord(key, "PatchDir", &folder) == Read::kValue && !folder.empty()) break;
      RegCloseKey(key);
      if (index < order.size() && !Removed(RegDeleteKeyA(HKEY_LOCAL_MACHINE, patchKey.c_str()))) {
        report.found = true;
        report.problems.push_back("the key " + RecordKeyText(patchKey) + " a stopped run left could not be removed: " +
                                  ErrorText());
        return report;
      }
    }
    if (index == order.size()) return report;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(index));
    if (!WriteInstalledUpdates(order)) {
      report.found = true;
      report.problems.push_back("the list of installed updates (" + RecordKeyText(InstalledUpdatesKey()) +
                                ") could not be written without an application a stopped run left: " + ErrorText());
      return report;
    }
    // A listing without its key at all is what an undo stopped before its
    // last step leaves (or a run stopped before it changed anything): with
    // it gone, the undo is done.
    if (!keyThere) {
      report.found = true;
      return report;
    }
  }
  report.found = true;
  report.backupFolder = folder;
  // An undo whose files are all back marks it before its records go: a
  // rerun after it stopped only ends what it began.
  std::string mark;
  const bool filesBack = ReadRecord(key, kUndoneMark, &mark) == Read::kValue;
  if (!filesBack && !RestoreFiles(title, order, index, patchKey, key, folder, &report)) {
    RegCloseKey(key);
    return report;
  }
  if (!filesBack) {
    const LSTATUS s = RegSetValueExA(key, kUndoneMark, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    if (s != ERROR_SUCCESS) {
      report.problems.push_back("the end of the undo could not be recorded: " + SystemErrorText(DWORD(s)));
      RegCloseKey(key);
      return report;
    }
  }
  // Undone: what points at the update goes first (its uninstall entry,
  // unless an earlier application of it is left), then the backups, then
  // the records, the listing last. Only an earlier application with a way
  // back of its own keeps the entry: a listing a stopped run left without
  // records is no install. Each removal is checked: the first that fails
  // stops the undo with the rest kept, and the next undo goes on from the
  // mark.
  std::vector<std::string> others = order;
  if (index < others.size()) others.erase(others.begin() + static_cast<std::ptrdiff_t>(index));
  bool earlierLeft = false;
  for (size_t i = 0; i < index && i < order.size(); ++i)
    if (strcasecmp(order[i].c_str(), title.c_str()) == 0)
      earlierLeft = earlierLeft ||
                    !ReadApplicationRecords(ApplicationKey(title, ApplicationNumber(order, i))).backupFolder.empty();
  auto notRemoved = [&](const std::string& what) {
    report.problems.push_back(what + " could not be removed: " + ErrorText() + "; the undo can be run again");
    RegCloseKey(key);
    return report;
  };
  const std::string entry = UninstallRegistryKey(title);
  if (!earlierLeft && !Removed(RegDeleteKeyA(HKEY_LOCAL_MACHINE, entry.c_str())))
    return notRemoved("the uninstall entry " + RecordKeyText(entry));
  // Only a folder this update made: one another update records is theirs.
  bool theirs = false;
  for (const std::string& f : RecordedBackupFolders(others)) theirs = theirs || win::paths::SameFile(f, folder);
  if (BackupFolderName(folder) && !theirs && !DeleteFolderTree(folder))
    return notRemoved("the backup folder " + folder);
  // The key with every record in it, in one step: a key left without its
  // backup folder's record would be taken for one a stopped run left.
  RegCloseKey(key);
  if (!Removed(RegDeleteKeyA(HKEY_LOCAL_MACHINE, patchKey.c_str()))) {
    report.problems.push_back("the key " + RecordKeyText(patchKey) + " could not be removed: " + ErrorText() +
                              "; the undo can be run again");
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
