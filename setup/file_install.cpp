/*
 * Installs, updates or removes one file named by a script line and keeps the records an uninstall
 * needs. InstallFile resolves the destination folder from the line's keyword, refuses paths
 * outside it and checks that the destination can be written. It then either removes the file or
 * expands the source through the LZ routines into a temporary file and copies that over the
 * destination. Before a destination is touched in an uninstallable or record-only run, KeepWayBack
 * copies the current file into the backup folder and writes numbered values under the run's patch
 * registry key; the counter in RunState advances with each record. Version numbers from the files'
 * version resources decide whether an update may replace an installed file.
 */
#include "file_install.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "run_state.h"
#include "script_format.h"
#include "setup_dialogs.h"
#include "setup_log.h"
#include "system_routines.h"
#include "update_order.h"
#include "workstation_services.h"
#include "win/win_kernel.h"
#include "win/win_lz.h"
#include "win/win_paths.h"
#include "win/win_registry.h"
#include "win/win_user.h"

namespace setup {

// The key is created when absent, and the stored size counts the terminating NUL.
bool WriteSetupRegValue(const std::string& name, const std::string& value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, TheRun().patchKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS s = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return s == ERROR_SUCCESS;
}

// False also when the key cannot be opened.
bool DeleteSetupRegValue(const std::string& name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, TheRun().patchKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  const LSTATUS s = RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
  return s == ERROR_SUCCESS;
}

bool ReadRegistryText(const std::string& key, const char* name, std::string* value, DWORD* type) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // A first query with no buffer only gets the size.
  LSTATUS s = RegQueryValueExA(k, name, nullptr, type, nullptr, &size);
  // One extra zero byte, so a value stored without its NUL still ends in one.
  std::vector<char> buf(size + 1, '\0');
  // An empty value skips the second read and yields an empty string.
  if (s == ERROR_SUCCESS && size) s = RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<BYTE*>(buf.data()), &size);
  RegCloseKey(k);
  if (s != ERROR_SUCCESS) return false;
  *value = std::string(buf.data(), strnlen(buf.data(), size));
  return true;
}

bool RecordBackup(const std::string& installedPath) {
  RunState& r = TheRun();
  // The value's name is the counter in decimal, such as "3". The counter moves on only after the
  // write succeeds, so the numbers have no gaps.
  if (!WriteSetupRegValue(std::to_string(r.backupCounter), installedPath)) return false;
  ++r.backupCounter;
  return true;
}

std::string BackupPathFor(const std::string& backupFolder, const std::string& installedPath) {
  std::string rel;
  for (char c : win::paths::FullPath(installedPath))
    if (c != ':') rel += c;
  while (!rel.empty() && rel[0] == '\\') rel.erase(0, 1);
  // Example: backup folder B and C:\Zeph\a.dll give B\C\Zeph\a.dll. The colon is dropped, and so
  // are leading backslashes, as in a network path.
  return JoinPath(backupFolder, rel);
}

std::string AddedMarkPathFor(const std::string& backupFolder, const std::string& installedPath) {
  // Drive letters are one character, so "added" meets no backup's folder.
  return BackupPathFor(JoinPath(backupFolder, "added"), installedPath);
}

namespace {

// Whether the run's application has a record of the item: its first record
// holds, whatever the backup folder holds now.
bool Recorded(const std::string& path) {
  std::string value;
  DWORD type = 0;
  // Reads values 1, 2, 3 and on, up to the first number that cannot be read. Only text values are
  // compared, and SameFile decides whether two spellings name one file.
  for (int n = 1; ReadRegistryText(TheRun().patchKey, std::to_string(n).c_str(), &value, &type); ++n)
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && win::paths::SameFile(value, path)) return true;
  return false;
}

}  // namespace

bool KeepWayBack(const std::string& destPath, bool keepCopy) {
  const RunState& r = TheRun();
  // A run that neither keeps a way back nor records leaves no trace and succeeds.
  if (!r.uninstallable && !r.recordOnly) return true;
  // An item already recorded keeps that record and its backup, which hold the state before the
  // update; a second change adds nothing.
  if (Recorded(destPath)) return true;
  if (r.uninstallable) {
    Taken taken = Taken::kNothing;
    if (keepCopy && FileExistsPlain(destPath)) {
      // A copy, not a move: until the record is written the file stays
      // where it is. The copy lands whole or not at all; one an unrecorded
      // try left is replaced, since the file was not touched after it.
      const std::string backup = BackupPathFor(r.backupFolder, destPath);
      CreateDirectoryTree(backup);
      // A read-only leftover backup is made writable so that the overwrite below can succeed.
      if (FileExistsPlain(backup)) SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!CopyFileA(destPath.c_str(), backup.c_str(), FALSE)) return false;
      taken = Taken::kBackup;
    } else if (keepCopy) {
      taken = Taken::kAdded;
    }
    // The taken marker goes under the number the record is about to take, so the two stay paired.
    // It is written first, and if it fails no record is written.
    if (!WriteSetupRegValue(TakenValueName(r.backupCounter), TakenWord(taken))) return false;
  }
  // Record-only runs reach here directly and keep no copy.
  return RecordBackup(destPath);
}

int GetFileVersionNumbers(const std::string& path, VS_FIXEDFILEINFO* fixed) {
  *fixed = VS_FIXEDFILEINFO{};
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  // Zero means no version resource; sizes from 32767 up are refused too.
  if (size == 0 || size >= 32767) return 0;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data())) return 0;
  void* value = nullptr;
  UINT length = 0;
  // The root query "\" returns the fixed file information; any other length is treated as no
  // version.
  if (!VerQueryValueA(block.data(), "\\", &value, &length) || length != sizeof(VS_FIXEDFILEINFO)) return 0;
  std::memcpy(fixed, value, sizeof *fixed);
  return 1;
}

void SelfRegisterFile(const std::string& path) {
  // Quoted, so that a path with blanks stays one argument.
  const int ok = LaunchAndWait("regsvr32.exe", "/s \"" + path + "\"", TheRun().systemFolder, true, false);
  LogLine("Self Registered " + path + " result:" + (ok ? "OK" : "Failed"));
}

int RemoveFromValidationData(const std::string& name) {
  return KeldorRemoveFromValidationData(JoinPath(TheRun().destFolder, "zeph.val"), name);
}

int DeleteMatchingFiles(const std::string& pattern, int* count) {
  if (count) *count = 0;
  // Matches come back as bare names, so each is joined to the pattern's folder.
  const std::string folder = FolderOf(pattern);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  // None there, or no folder, is nothing to delete; a folder that cannot be
  // listed is no empty one.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
  std::vector<std::string> names;
  // Names are gathered first and deleted only after the listing ends, so deleting does not disturb
  // the search; sub-folders are skipped.
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  // A listing that stops on any error other than its end deletes nothing and returns 0.
  const bool listed = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(h);
  if (!listed) return 0;
  for (const std::string& n : names) {
    const std::string path = JoinPath(folder, n);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Stops at the first file that cannot be deleted; count then tells how many went before it.
    if (!DeleteFileA(path.c_str())) return 0;
    if (count) ++*count;
  }
  return 1;
}

namespace {

std::string VersionText(const VS_FIXEDFILEINFO& f) {
  char buf[64];
  // Four 16-bit parts, high word first: MS 0x00050001 and LS 0x00020003 print as 5.1.2.3.
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", HIWORD(f.dwFileVersionMS), LOWORD(f.dwFileVersionMS),
                HIWORD(f.dwFileVersionLS), LOWORD(f.dwFileVersionLS));
  return buf;
}

}  // namespace

std::string KeywordFolder(int keyword) {
  const RunState& r = TheRun();
  switch (keyword) {
    case kDest: return r.destFolder;
    case kWindows: return r.windowsFolder;
    case kSystem: return r.systemFolder;
    case kAlternate1: return r.alternate1;
    case kAlternate2: return r.alternate2;
    case kAsIs: return r.sourceFolder;
    // BROWSE and any unknown keyword have no fixed folder.
    default: return "";
  }
}

bool NamesAPlaceInside(const std::string& folder, const std::string& subFolder, const std::string& name) {
  if (folder.empty()) return false;
  std::string path = subFolder.empty() ? folder : JoinPath(folder, subFolder);
  if (!name.empty()) path = JoinPath(path, name);
  // The test runs on the joined path, so a name such as ..\x is caught before anything is created.
  return win::paths::LiesInside(path, folder);
}

int InstallFile(HWND dlg, const std::string& sourcePath, const std::string& destName, int keyword,
                const std::string& subFolder, int mode, int keep, int selfRegister) {
  RunState& r = TheRun();
  std::string folder;
  switch (keyword) {
    case kDest:
    case kWindows:
    case kSystem:
    case kAlternate1:
    case kAlternate2:
    case kAsIs: folder = KeywordFolder(keyword); break;
    case kBrowse: {
      std::string path = destName;
      // Cancelling the browse ends the whole run with code 1, not just this line.
      if (!BrowseForFile(r.destFolder, &path)) {
        const std::string text = "Exited from browse looking for: " + destName;
        Message(text, "Browse Error", MB_OK);
        LogLine(text);
        throw ExitRequest{1};
      }
      folder = path;
      break;
    }
    // An unknown keyword means the line cannot start.
    default: return 0;
  }
  if (!NamesAPlaceInside(folder, subFolder, destName)) {
    const std::string text = "Refused: " + JoinPath(JoinPath(folder, subFolder), destName) + " lies outside " + folder;
    Message(text, "Setup", MB_OK | MB_ICONERROR);
    LogLine(text);
    r.failed = 1;
    // Returned as handled, so the run goes on, but failed marks it.
    return 1;
  }
  if (!subFolder.empty()) {
    folder = JoinPath(folder, subFolder);
    // Only the last level is created, so a sub-folder whose parent is missing fails here.
    if (!FolderExists(folder) && !CreateDirectoryA(folder.c_str(), nullptr)) {
      const std::string text = "Error Creating Folder: " + folder;
      Message(text, "Error in CreateFile...", MB_OK);
      LogLine(text);
      return 0;
    }
  }
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  // Resolved: its records and backup name the file itself.
  const std::string destPath = win::paths::FullPath(Upper(folder) + destName);
  RemoveLeftoverTemporariesIn(FolderOf(destPath));
  if (dlg) {
    SetDlgItemTextA(dlg, kSourceText, sourcePath.c_str());
    SetDlgItemTextA(dlg, kDestText, destPath.c_str());
  }
  // A test that the workstation folder can be written.
  char temp[MAX_PATH] = {};
  // With 0 as its number, GetTempFileNameA creates the file, which proves the folder writable;
  // temp keeps the name for the expansion below.
  if (!GetTempFileNameA(r.destFolder.c_str(), "STP", 0, temp)) {
    const std::string text = "Error Creating tempfile: " + r.destFolder;
    Message(text, "Error in CreateFile...", MB_OK);
    LogLine(text);
    return 0;
  }
  // Deleted at once, since the name is reused as the expansion target. A folder that lets files be
  // created but not removed stops the line.
  if (!DeleteFileA(temp)) {
    char text[400];
    std::snprintf(text, sizeof text, "Failed to delete %s (error %u)", temp, GetLastError());
    Message(text, "Setup", MB_OK | MB_ICONERROR);
    LogLine(text);
    return 0;
  }

  if (mode == kRemove) {
    if (FileExistsPlain(destPath)) {
      // In a record-only run the file is recorded first. Unless the run is also uninstallable, it
      // is then removed through DeleteMatchingFiles, which takes the name as a pattern.
      if (r.recordOnly && !KeepWayBack(destPath)) {
        Message("Unable to record patch file " + sourcePath, "PatchFile Save ERROR", MB_OK);
        r.failed = 1;
      } else if (r.uninstallable) {
        // With a way back, the file is copied and recorded first, and deleted only once that
        // succeeded.
        if (!KeepWayBack(destPath)) {
          Message("Unable to save patch file " + sourcePath, "PatchFile Save ERROR", MB_OK);
          r.failed = 1;
        } else {
          SetFileAttributesA(destPath.c_str(), FILE_ATTRIBUTE_NORMAL);
          if (!DeleteFileA(destPath.c_str())) r.failed = 1;
        }
      } else if (!DeleteMatchingFiles(destPath, nullptr)) {
        r.failed = 1;
      }
      LogLine("Removing file: " + destPath);
      // The validation file changes with it: a run without a way back
      // records that too.
      if (r.recordOnly && !KeepWayBack(JoinPath(r.destFolder, "zeph.val"))) r.failed = 1;
      // The name is dropped from the validation data whatever the delete's outcome.
      RemoveFromValidationData(destName);
    } else {
      LogLine("Remove file: " + destPath + " does not exist. Not Removed");
    }
    // Removal returns 1 even when a step failed; failed carries the outcome.
    return 1;
  }
  if (mode == kNever && FileExistsPlain(destPath)) {
    LogLine("Skipping " + destPath + " (no overwrite)");
    return 1;
  }

  OFSTRUCT of{};
  // LZOpenFileA takes a writable name, hence the NUL-terminated copy.
  std::vector<char> src(sourcePath.begin(), sourcePath.end());
  src.push_back(0);
  const INT in = LZOpenFileA(src.data(), &of, OF_READ);
  if (in < 0) {
    LogLine("Can't read source file " + sourcePath);
    Message(sourcePath, "Can't read source file", MB_OK | MB_ICONERROR);
    return 0;
  }
  const INT out = LZOpenFileA(temp, &of, OF_CREATE | OF_WRITE);
  if (out < 0) {
    char text[400];
    std::snprintf(text, sizeof text, "Error %u creating %s...", static_cast<unsigned>(of.nErrCode), temp);
    Message(text, "Setup", MB_OK | MB_ICONERROR);
    r.failed = 1;
    LZClose(in);
    LogLine(text);
    return 0;
  }
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // LZCopy expands a compressed source and copies a plain one unchanged; a negative result is an
  // LZ error code.
  const LONG bytes = LZCopy(in, out);
  SetCursor(old);
  LZClose(in);
  LZClose(out);
  char head[600];
  std::snprintf(head, sizeof head, "Installing %s (%d bytes)", destPath.c_str(), static_cast<int>(bytes));
  std::string line = head;
  bool copy = true;
  if (bytes < 0) {
    // A damaged compressed source: nothing is installed from it.
    line += " - SOURCE DAMAGED, NOT INSTALLED";
    r.failed = 1;
    copy = false;
  }
  VS_FIXEDFILEINFO installed{}, fresh{};
  // Only update mode compares versions, and only when both files carry one; otherwise the copy
  // goes ahead.
  if (copy && mode == kUpdate && GetFileVersionNumbers(destPath, &installed) && GetFileVersionNumbers(temp, &fresh)) {
    line += " " + VersionText(installed) + " " + VersionText(fresh) + " ";
    const bool higher = installed.dwFileVersionMS > fresh.dwFileVersionMS ||
                        (installed.dwFileVersionMS == fresh.dwFileVersionMS &&
                         installed.dwFileVersionLS > fresh.dwFileVersionLS);
    if (higher) {
      line += " - Not Updated";
      copy = false;
    }
  }
  if (copy) {
    bool backedUp = true;
    if (r.uninstallable || r.recordOnly) {
      // Recorded also for a new file, so the uninstaller removes it, and
      // for one kept without a backup, so an earlier update's undo waits.
      backedUp = KeepWayBack(destPath, !keep);
      if (!backedUp) {
        Message("Unable to save patch file " + sourcePath, "PatchFile Save ERROR", MB_OK);
        r.failed = 1;
      }
    }
    if (!backedUp) {
      // Never replaced without a way back.
      line += " - NOT UPDATED, NO BACKUP";
    } else if (CopyFileA(temp, destPath.c_str(), FALSE)) {
      line += " - Updated";
      // Registration runs only after a successful copy.
      if (selfRegister) SelfRegisterFile(destPath);
    } else {
      const DWORD err = GetLastError();
      MessageBoxA(GetActiveWindow(), SystemErrorText(err).c_str(), "Error Copying File!", MB_OK | MB_ICONERROR);
      line += " - COPY FAILED!";
      r.failed = 1;
    }
  }
  // The expanded temporary file is removed whether it was installed or not.
  DeleteFileA(temp);
  LogLine(line);
  // Reached for skipped, refused and failed copies alike; failed records what went wrong.
  return 1;
}

}  // namespace setup
