/*
 * Provides the installer's Win32 helpers: message and error boxes, file and folder checks,
 * creating and deleting folders, launching programs, restarting the machine, closing resident
 * monitor windows, granting access to the install folder, and clearing temporaries left by stopped
 * runs. State shared between calls lives in TheRun(): the module instance, title, workstation ini
 * path, and the folders already cleared this run, which makes RemoveLeftoverTemporariesIn act once
 * per folder. ListMatchingNames separates a folder that has no matches from one that cannot be
 * listed; RemoveLeftoverTemporaries uses that to report unlisted folders instead of treating them
 * as empty.
 */
#include "system_routines.h"

#include <cstdio>
#include <string>
#include <vector>

#include "run_state.h"
#include "script_format.h"
#include "setup_log.h"
#include "workstation_services.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"
#include "win/win_security.h"
#include "win/win_shell.h"
#include "win/win_threads.h"
#include "win/win_user.h"

namespace setup {

int Message(const std::string& text, const std::string& caption, UINT flags) {
  // The return value is the id of the button that closed the box.
  return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
}

std::string SystemErrorText(DWORD code) {
  char buf[512] = {};
  // If the system has no text for the code, the result is "Error " followed by the decimal code.
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf, nullptr))
    return "Error " + std::to_string(code);
  std::string s = buf;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void ShowErrorBox(HWND owner, const std::string& text) {
  // The error code is read first, before the calls below can change it.
  const DWORD code = GetLastError();
  char line[1024];
  // The code is printed in hexadecimal, so code 87 appears as "Error: 57".
  std::snprintf(line, sizeof line, "%s \r\nError: %x", SystemErrorText(code).c_str(), code);
  MessageBoxA(owner, line, ("Launch Error: " + text).c_str(), MB_ICONINFORMATION | MB_TOPMOST | MB_TASKMODAL);
}

bool FileExistsPlain(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  // False for a missing path as well as for a folder.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateDirectoryTree(const std::string& path) {
  // Only the levels before each backslash are created, never the part after the last one. Example:
  // "C:\A\B\f.txt" creates C:\A and C:\A\B. The empty level of a leading backslash and a bare
  // drive "C:" are skipped. Creation failures are ignored.
  for (size_t pos = path.find('\\'); pos != std::string::npos; pos = path.find('\\', pos + 1)) {
    const std::string level = path.substr(0, pos);
    if (level.empty() || (level.size() == 2 && level[1] == ':')) continue;
    if (!FolderExists(level)) CreateDirectoryA(level.c_str(), nullptr);
  }
}

bool MakeFolderPath(const std::string& path) {
  for (size_t pos = 0;; ++pos) {
    pos = path.find('\\', pos);
    // When no backslash remains, pos is npos and the level is the whole path, so the last folder
    // is created too. Example: "C:\A\B" tries "C:" (skipped), then C:\A, then C:\A\B.
    const std::string level = path.substr(0, pos);
    const bool drive = level.size() == 2 && level[1] == ':';
    if (!level.empty() && !drive && !CreateDirectoryA(level.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
    if (pos == std::string::npos) return true;
  }
}

bool DeleteFolderTree(const std::string& folder) {
  std::string from = folder;
  // The shell's source list is ended by an extra NUL.
  from.push_back('\0');
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationA(&op);
  // Success is judged by whether the folder is gone, not by the shell call's result.
  return !FolderExists(folder);
}

int LaunchAndWait(const std::string& program, const std::string& arguments, const std::string& folder, bool wait,
                  bool log) {
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // SEE_MASK_DOENVSUBST expands %VAR% in the program and folder; SEE_MASK_NOCLOSEPROCESS makes the
  // process handle available for the wait below.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_DOENVSUBST;
  info.lpFile = program.c_str();
  info.lpParameters = arguments.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL ok = ShellExecuteExA(&info);
  if (!ok) {
    ShowErrorBox(nullptr, program);
    LogLine("Error Launching " + program + " args= " + arguments + " from " + folder);
  }
  // hInstApp of 32 or less means the launch failed; this also covers the !ok case above, which
  // leaves it 0.
  if (reinterpret_cast<uintptr_t>(info.hInstApp) <= 32) return 0;
  if (log) LogLine("Launched " + program + " args= " + arguments + " from " + folder);
  int result = 1;
  // Only whether the wait succeeded is checked; the program's exit code is not read.
  if (wait && info.hProcess) result = WaitForSingleObject(info.hProcess, INFINITE) != WAIT_FAILED ? 1 : 0;
  if (info.hProcess) CloseReadHandle(info.hProcess);
  return result;
}

void RestartWindows(HWND owner) {
  MessageBoxA(owner, "The Workstation must restart now. Please close all applications, then press OK",
              TheRun().title.c_str(), MB_OK);
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  // On NT-family systems, the shutdown privilege must be enabled in the process token first; if it
  // cannot be, the function returns without a restart.
  if (GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool found = LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid);
    // AdjustTokenPrivileges can succeed without granting the privilege and report that only
    // through the last error, so the error is cleared first and checked afterwards.
    SetLastError(ERROR_SUCCESS);
    if (found) AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    const DWORD err = found ? GetLastError() : ERROR_NO_SUCH_PRIVILEGE;
    CloseReadHandle(token);
    if (err != ERROR_SUCCESS) return;
  }
  // Applications get the chance to save their work: no forced close.
  ExitWindowsEx(EWX_REBOOT, 0);
}

void CloseMonitorWindows() {
  // Each window found gets a close message. SendMessage returns only after the window has handled
  // it, then a 500 ms pause follows.
  if (HWND w = FindWindowA(nullptr, "Zeph Acquisition Monitor")) {
    SendMessageA(w, WM_COMMAND, 105, 0);
    Sleep(500);
  }
  if (HWND w = FindWindowA(nullptr, "Zeph Instrument Status")) {
    SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    Sleep(500);
  }
  if (HWND w = FindWindowA("ZephTrayMonitor", nullptr)) {
    SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    Sleep(500);
  }
}

int SetDirAccessForEveryone(const std::string& path, const std::string& trustee, bool grant) {
  // Merges one explicit entry for the trustee into the path's existing DACL and writes the result
  // back; returns 1 on success, 0 otherwise.
  PACL old = nullptr, fresh = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old, nullptr,
                            &sd) != ERROR_SUCCESS)
    return 0;
  // The trustee name is copied into a writable buffer because ptstrName takes a non-const pointer.
  std::vector<char> name(trustee.begin(), trustee.end());
  name.push_back(0);
  EXPLICIT_ACCESS_A ea{};
  // What the workstation's users need to run and update it; not the right
  // to change permissions or take ownership.
  ea.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
  ea.grfAccessMode = grant ? GRANT_ACCESS : DENY_ACCESS;
  // The entry is inherited by subfolders and files created below the path.
  ea.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  ea.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  ea.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  ea.Trustee.ptstrName = name.data();
  int ok = 0;
  if (SetEntriesInAclA(1, &ea, old, &fresh) == ERROR_SUCCESS) {
    std::vector<char> p(path.begin(), path.end());
    p.push_back(0);
    ok = SetNamedSecurityInfoA(p.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, fresh,
                               nullptr) == ERROR_SUCCESS;
  }
  // Both the merged ACL and the security descriptor returned by the lookup are freed with
  // LocalFree.
  if (fresh) LocalFree(fresh);
  LocalFree(sd);
  return ok;
}

void FixInstallDirPermissions(const std::string& folder) {
  LogLine("=== FixInstallDirPermissions called for " + folder);
  // The workstation's signed-in users, not every account there is.
  const std::string trustee = "Authenticated Users";
  // A hidden listbox is used only for its LB_DIR listing, which shows folders as "[name]".
  HWND list = CreateWindowExA(0, "listbox", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, TheRun().instance, nullptr);
  if (!list) return;
  if (FolderExists(folder)) {
    const std::string pattern = folder + "\\*.*";
    SendMessageA(list, LB_DIR, DDL_READWRITE | DDL_READONLY | DDL_DIRECTORY, reinterpret_cast<LPARAM>(pattern.c_str()));
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char item[MAX_PATH + 4] = {};
      // An entry whose text would not fit the buffer is skipped rather than cut short.
      if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof item)) continue;
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      std::string name = item;
      if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        // The "[Security]" folder and the "." and ".." entries are left unchanged.
        if (name == "[Security]" || name == "[..]" || name == "[.]") continue;
        SetDirAccessForEveryone(folder + "\\" + name.substr(1, name.size() - 2), trustee, true);
      } else {
        SetDirAccessForEveryone(folder + "\\" + name, trustee, true);
      }
    }
  }
  DestroyWindow(list);
  // The folder itself is not passed in here, only its entries and the workstation ini.
  if (!TheRun().workstationIni.empty()) SetDirAccessForEveryone(TheRun().workstationIni, trustee, true);
}

// False when the folder could not be listed: what it holds stays, never
// taken as none, and a later call tries it again. Stale temporaries are
// copies that were never put in place, so leaving them loses nothing.
static bool ClearStaleTemporaries(const std::string& folder) {
  // Folders already cleared this run, compared without case. A folder is added only after a
  // successful pass, so one that failed is tried again by a later call.
  std::vector<std::string>& cleared = TheRun().clearedFolders;
  for (const std::string& f : cleared)
    if (EqualsNoCase(f, folder)) return true;
  // Without the owner of the paired changes' records, a kept copy could
  // not be told from a leftover: none is removed.
  if (!KeepPairRecordsOwnerLoaded()) return false;
  // A negative count means the folder could not be listed.
  if (win::facts::RemoveStaleSiblingTemps(folder) < 0) return false;
  cleared.push_back(folder);
  return true;
}

void RemoveLeftoverTemporariesIn(const std::string& folder) {
  if (!ClearStaleTemporaries(folder))
    LogLine("Leftover temporary files in " + folder + " could not be removed: the folder could not be listed");
}

bool ListMatchingNames(const std::string& pattern, bool folders, std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // No match, no folder, or an empty listing gives true with an empty list; any other error
    // gives false.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_NO_MORE_FILES;
  }
  do {
    // Keeps folders when folders is true and files otherwise, matched on the directory attribute.
    if (((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folders) names->push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return true;
}

std::vector<std::string> RemoveLeftoverTemporaries(const std::string& workstationFolder) {
  std::vector<std::string> unlisted;
  // Adds a folder that cannot be listed to unlisted once, compared without case, and returns
  // whatever was found, which is then empty.
  auto names = [&](const std::string& folder, const char* pattern, bool folders) {
    std::vector<std::string> found;
    if (!ListMatchingNames(JoinPath(folder, pattern), folders, &found)) {
      bool noted = false;
      for (const std::string& f : unlisted) noted = noted || EqualsNoCase(f, folder);
      if (!noted) unlisted.push_back(folder);
    }
    return found;
  };
  // Files the workstation's libraries were writing beside their places.
  if (!ClearStaleTemporaries(workstationFolder)) unlisted.push_back(workstationFolder);
  for (const std::string& n : names(workstationFolder, "STP*.TMP", false)) {
    const std::string path = JoinPath(workstationFolder, n);
    // Read-only is cleared first so that the delete is not refused.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
  char tempPath[MAX_PATH] = {};
  // Without the temporary path, only what was gathered so far is returned.
  if (!GetTempPathA(sizeof tempPath, tempPath)) return unlisted;
  // Only the names package folders get: "stp" and a hexadecimal number;
  // the name's file itself when the run was stopped before it was gone.
  auto hex = [](const std::string& n, size_t end) {
    // True when every character from index 3 up to end is a hex digit and there is at least one.
    // Examples: "stp1A2F" with end 7 gives true, "stp" gives false, "stpX1" gives false. For
    // "stp1A.TMP", end excludes the 4-character suffix.
    return end > 3 && n.find_first_not_of("0123456789ABCDEFabcdef", 3) >= end;
  };
  for (const std::string& n : names(tempPath, "stp*", true))
    if (hex(n, n.size()) && !DeleteFolderTree(JoinPath(tempPath, n))) unlisted.push_back(JoinPath(tempPath, n));
  for (const std::string& n : names(tempPath, "stp*.TMP", false))
    if (hex(n, n.size() - 4)) DeleteFileA(JoinPath(tempPath, n).c_str());
  return unlisted;
}

}  // namespace setup
