/*
 * Runs each component section of an update script from the progress dialog. The start command in
 * ProgressDlgProc walks the Components section and calls ProcessComponent for each entry.
 * ProcessComponent evaluates the conditions, stops the named service and calls
 * ProcessComponentLines, which extracts an optional package into a fresh temp folder and then
 * handles the file, shortcut (M), registry (R) and ini (I) lines. File lines reach the dialog as
 * FileJob records sent through WM_COMMAND, so InstallFile runs inside the dialog procedure;
 * without a dialog they are installed directly. All shared state (failed, cancelled, pendingExit,
 * folders, stopped services) lives in TheRun(). ScriptStaysInsideItsFolders checks the same lines'
 * places before anything changes.
 */
#include "components.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conditions.h"
#include "file_install.h"
#include "packages.h"
#include "post_run_apps.h"
#include "run_state.h"
#include "script_format.h"
#include "setup_dialogs.h"
#include "setting_way_back.h"
#include "setup_log.h"
#include "system_routines.h"
#include "update_order.h"
#include "validation.h"
#include "workstation_services.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_registry.h"
#include "win/win_services.h"
#include "win/win_shell.h"
#include "win/win_user.h"

namespace setup {

namespace {

// The big icon's slot for WM_SETICON.
constexpr WPARAM kIconBig = 1;

// snprintf cuts a longer text and always ends the field with a null: a 300-char path keeps its
// first 259 chars.
void Copy(char (&field)[260], const std::string& text) {
  std::snprintf(field, sizeof field, "%s", text.c_str());
}

// A new, empty folder for a package's files: never one left behind.
std::string FreshExtractionFolder() {
  char tempPath[MAX_PATH] = {};
  // The temp path ends with a backslash, as GetTempFileNameA expects.
  GetTempPathA(sizeof tempPath, tempPath);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[MAX_PATH] = {};
    // With 0 as the unique number, GetTempFileNameA creates an empty file with a new name. The
    // file is deleted at once, so only its name is used; "" means no folder could be made.
    if (!GetTempFileNameA(tempPath, "stp", 0, name)) return "";
    DeleteFileA(name);
    std::string folder = name;
    // The dot is looked for only in the last name, so a dot in a parent folder is kept:
    // C:\Users\a.b\Temp\stp1A2.tmp becomes C:\Users\a.b\Temp\stp1A2.
    const size_t dot = folder.find('.', folder.find_last_of('\\') + 1);
    if (dot != std::string::npos) folder.resize(dot);
    // A folder of that name that already exists is passed over, as is a failed CreateDirectoryA;
    // after 100 tries the result is "".
    if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
  }
  return "";
}

// One that stays is cleared by the next run; the log says so.
void RemoveExtractionFolder(const std::string& folder) {
  // An empty folder means nothing was extracted, so there is nothing to remove.
  if (!folder.empty() && !DeleteFolderTree(folder))
    LogLine("The package folder " + folder + " could not be removed: the next run removes it");
}

// Asked between script lines, so a cancel stops the lines still to come.
bool Polled(HWND dlg) { return CancelPressed(dlg, TheRun().cancelButton); }

// The folder an ini line's destination word names; false for an unknown
// word (the source folder is none of an ini file's).
bool IniFolder(const std::string& word, std::string* folder) {
  return !EqualsNoCase(word, "SOURCE") && PlaceholderFolder(word, folder);
}

// A shortcut's levels below the Programs folder as one sub-folder.
std::string ShortcutLevels(const std::string& level1, const std::string& level2) {
  // "Tools","Admin" gives Tools\Admin; "","Admin" gives Admin; "Tools","" gives Tools.
  if (level2.empty()) return level1;
  return level1.empty() ? level2 : level1 + "\\" + level2;
}

// The file lines; false when the list ended with a failure.
bool FileLines(HWND dlg, const std::string& section, const std::string& script, const std::string& base) {
  RunState& r = TheRun();
  // Fields: 1 source, 2 destination name, 3 destination keyword, 4 sub-folder, 5 mode, 6 optional
  // flags.
  for (const std::string& line : ReadNumberedValues(script, section, "")) {
    std::string source;
    // A line without a source ends the list; the caller sets the failure.
    if (!GetField(line, 1, &source)) return false;
    const std::string sub = FolderOf(source);
    // The source's sub-folder and name must stay inside base, which is the source folder or the
    // package's extraction folder.
    if (!NamesAPlaceInside(base, sub, FileNameOf(source))) {
      LogLine("Refused source outside " + base + ": " + line);
      r.failed = 1;
      return false;
    }
    const std::string lineFolder = sub.empty() ? base : base + "\\" + sub;
    const std::string pattern = lineFolder + "\\" + FileNameOf(source);
    const bool wildcard = source.find_first_of("*?") != std::string::npos;
    std::vector<std::string> matches;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    bool listed = true;
    if (h != INVALID_HANDLE_VALUE) {
      do {
        // Folders that match the pattern are left out: only files are installed.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) matches.push_back(fd.cFileName);
      } while (FindNextFileA(h, &fd));
      // Read before FindClose, so this is the error that ended FindNextFileA.
      listed = GetLastError() == ERROR_NO_MORE_FILES;
      FindClose(h);
    }
    // A listing cut short is not the files the line names: none of them is
    // installed from it.
    if (!listed) {
      const std::string text = "Can't list source files " + pattern + " Line=" + line;
      LogLine(text);
      Message(text, "Source File error", MB_OK);
      r.failed = 1;
      return false;
    }
    // Nothing matched: the line is reported, the failure recorded, and the loop moves on to the
    // next line.
    if (matches.empty()) {
      const std::string text = "Can't read source file " + pattern + " Line=" + line;
      LogLine(text);
      Message(text, "Source File error", MB_OK);
      r.failed = 1;
      continue;
    }
    for (const std::string& found : matches) {
      std::string destName, keyword, subFolder, mode, flags;
      // The fields are the same for every match; a short line ends the list without installing its
      // files.
      if (!GetField(line, 2, &destName) || !GetField(line, 3, &keyword) || !GetField(line, 4, &subFolder) ||
          !GetField(line, 5, &mode))
        return false;
      GetField(line, 6, &flags);
      const int kw = ParseDestKeyword(keyword);
      const int md = ParseFileMode(mode);
      if (kw < 0) {
        LogLine("Bad Destination: " + keyword);
        return false;
      }
      if (md < 0) {
        LogLine("Bad mode: " + mode);
        return false;
      }
      auto* job = new FileJob();
      job->dialog = dlg;
      // With a wildcard, each match keeps its own path and name and the destination field is
      // ignored: *.dll matching a.dll and b.dll makes two jobs named a.dll and b.dll. Without one,
      // the pattern is the single file, and its destination name is used unless that is empty.
      Copy(job->sourcePath, wildcard ? lineFolder + "\\" + found : pattern);
      Copy(job->destName, destName.empty() || wildcard ? found : destName);
      job->keyword = kw;
      Copy(job->subFolder, subFolder);
      job->mode = md;
      // Flags are found as case-insensitive substrings, so "keep,selfreg" sets both.
      job->keep = ContainsNoCase(flags, "KEEP");
      job->selfRegister = ContainsNoCase(flags, "SELFREG");
      // SendMessageA returns only after the dialog procedure has installed and deleted the job.
      // The dialog owns it from here, and job must not be used after the call.
      if (dlg) {
        SendMessageA(dlg, WM_COMMAND, kInstallFileCommand, reinterpret_cast<LPARAM>(job));
        // The program was stopped inside the file's installation.
        if (r.pendingExit >= 0) throw ExitRequest{r.pendingExit};
      } else {
        InstallFile(nullptr, job->sourcePath, job->destName, job->keyword, job->subFolder, job->mode, job->keep,
                    job->selfRegister);
        delete job;
      }
    }
    // A failure inside InstallFile shows in r.failed and ends the list once this line's matches
    // are done.
    if (r.failed) return false;
  }
  return true;
}

}  // namespace

// A nonzero GetOSVersionKind picks the all-users Programs folder, otherwise the user's own. TRUE
// creates the folder when it is missing. A failed call returns "" because the buffer starts
// zeroed.
std::string GetProgramsFolder() {
  char path[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, path, GetOSVersionKind() ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS, TRUE);
  return path;
}

// Each call initializes COM and uninitializes it at the end, so it can be called on its own. The
// link starts in the target's folder, and its description is the link name. The result is the last
// HRESULT.
long CreateShortcutLink(HWND, const std::string& target, const std::string& folder, const std::string& name,
                        const std::string& arguments) {
  RunState& r = TheRun();
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr)) return hr;
  IShellLinkA* link = nullptr;
  hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, reinterpret_cast<void**>(&link));
  if (SUCCEEDED(hr)) {
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(FolderOf(target).c_str());
    link->SetDescription(name.c_str());
    link->SetArguments(arguments.c_str());
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
      bool noWayBack = false;
      // Clears leftover temporaries in the link's folder and keeps the way back, then saves the
      // link.
      auto save = [&](const std::string& path) {
        RemoveLeftoverTemporariesIn(FolderOf(path));
        // The link's record (and the one it replaces) before the link.
        if (!KeepWayBack(path)) {
          // Marks that the failure came from the record, so the retry in the Programs folder is
          // not made: that link would have no record either.
          noWayBack = true;
          return static_cast<HRESULT>(E_FAIL);
        }
        // Each char becomes one char16_t, and the length is capped at 260.
        std::u16string wide(path.begin(), path.end());
        if (wide.size() > 260) wide.resize(260);
        return file->Save(wide.c_str(), TRUE);
      };
      std::string path = folder + "\\" + name + ".lnk";
      hr = save(path);
      // A link that cannot be saved in its sub-folder is tried once more in the Programs folder
      // itself.
      if (FAILED(hr) && !noWayBack) {
        // Once more, straight in the Programs folder.
        path = r.programsFolder + "\\" + name + ".lnk";
        hr = save(path);
      }
      // A failure shows a message, marks the run failed, and names the last path tried.
      if (FAILED(hr)) {
        Message("Unable to create shortcut: " + path, r.title, MB_OK);
        r.failed = 1;
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return hr;
}

namespace {

// Puts a service in the record of stopped ones, or takes it out; true when
// the record says so afterwards.
bool RecordStopped(const std::string& name, bool stopped) {
  // The whole record is read, changed in memory and written back.
  std::vector<std::string> names = StoppedServicesRecord();
  auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return EqualsNoCase(n, name); });
  // Nothing is written when the record already says so, for example stopping a service it already
  // lists. Names compare case-insensitively.
  if ((it != names.end()) == stopped) return true;
  if (stopped) names.push_back(name);
  else names.erase(it);
  return WriteStoppedServicesRecord(names);
}

}  // namespace

// Returns 0 when the service manager or the service cannot be opened.
int ControlService(const std::string& name, int stop) {
  RunState& r = TheRun();
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return 0;
  SC_HANDLE svc = OpenServiceA(scm, name.c_str(), SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
  int ok = 0;
  if (svc) {
    SERVICE_STATUS st{};
    // Waits until the service has stopped; false when it did not in time.
    auto waitStopped = [&] {
      // Polls every 20 ms until r.serviceStopWaitMs has passed. A failing QueryServiceStatus ends
      // the wait with true.
      const ULONGLONG deadline = GetTickCount64() + r.serviceStopWaitMs;
      while (QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_STOPPED) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(20);
      }
      return true;
    };
    auto& stopped = r.stoppedServices;
    // The run's list is searched case-sensitively, unlike the persistent record.
    auto known = std::find(stopped.begin(), stopped.end(), name);
    if (stop) {
      // Any state but stopped counts as running, pending states included.
      const bool wasRunning = QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_STOPPED;
      // Recorded before it is asked to stop: a run killed while it is
      // stopped leaves it to the undo or the next run to start.
      const bool recorded = !wasRunning || RecordStopped(name, true);
      if (!recorded) LogLine("Service " + name + " was not stopped: its stop could not be recorded");
      // A service that was not active when the stop arrived counts as stopped.
      ok = recorded &&
           (::ControlService(svc, SERVICE_CONTROL_STOP, &st) || GetLastError() == ERROR_SERVICE_NOT_ACTIVE);
      // From the stop request on, the run owes the service its start.
      if (ok && wasRunning && known == stopped.end()) stopped.push_back(name);
      // Its files are replaced next: wait until it has let go of them.
      if (ok && !waitStopped()) {
        LogLine("Service " + name + " did not stop");
        ok = 0;
      }
    } else {
      // A stop still under way is waited for, or the start would fail.
      if (QueryServiceStatus(svc, &st) && st.dwCurrentState == SERVICE_STOP_PENDING) waitStopped();
      // One whose stop could not be made at all is running still.
      ok = (QueryServiceStatus(svc, &st) && st.dwCurrentState == SERVICE_RUNNING) || StartServiceA(svc, 0, nullptr);
      // A started service leaves both the run's list and the persistent record; the record's
      // result is not checked.
      if (ok && known != stopped.end()) stopped.erase(known);
      if (ok) RecordStopped(name, false);
    }
    CloseServiceHandle(svc);
  }
  CloseServiceHandle(scm);
  return ok;
}

bool RestartStoppedServices() {
  RunState& r = TheRun();
  bool ok = true;
  // A copy, because ControlService erases names from r.stoppedServices while this loop runs. The
  // list is cleared afterwards even when a start failed.
  const std::vector<std::string> names = r.stoppedServices;
  for (const std::string& name : names) {
    if (ControlService(name, 0)) {
      LogLine("Service " + name + " started again");
    } else {
      LogLine("Service " + name + " could not be started again");
      ok = false;
    }
  }
  r.stoppedServices.clear();
  return ok;
}

bool StartRecordedServices() {
  bool ok = true;
  // Each service started is taken out of the record by ControlService, so one that fails stays
  // recorded for the next run.
  for (const std::string& name : StoppedServicesRecord()) {
    if (ControlService(name, 0)) {
      LogLine("Service " + name + ", stopped by an earlier run, started again");
    } else {
      LogLine("Service " + name + ", stopped by an earlier run, could not be started again");
      ok = false;
    }
  }
  return ok;
}

// Fields: 1 program, 2 arguments, 3 folder word, 4 optional WAIT. The first bad or failing line
// ends the loop, and the lines after it are not launched. On failure the run is marked failed and
// 0 is returned.
int LaunchApps(const std::string& script, const std::string& section, const std::string& prefix) {
  RunState& r = TheRun();
  bool ok = true;
  for (const std::string& line : ReadNumberedValues(script, section, prefix)) {
    std::string program, args, where, wait;
    if (!GetField(line, 1, &program) || !GetField(line, 2, &args) || !GetField(line, 3, &where)) {
      ok = false;
      break;
    }
    std::string folder;
    // Folder words compare case-sensitively; any other word ends the loop as a failure.
    if (where == "DEST") folder = r.destFolder;
    else if (where == "WINDOWS") folder = r.windowsFolder;
    else if (where == "SYSTEM") folder = r.systemFolder;
    else if (where == "SOURCE") folder = r.sourceFolder;
    else {
      ok = false;
      break;
    }
    auto expand = [](const std::string& s) {
      char buf[1024] = {};
      ExpandEnvironmentStringsA(s.c_str(), buf, sizeof buf);
      return std::string(buf);
    };
    program = expand(program);
    args = expand(args);
    // A second expansion resolves a variable whose value names another: if A is %TEMP%\x, %A%
    // first becomes %TEMP%\x, then the full temp path.
    if (args.find('%') != std::string::npos) args = expand(args);
    const bool doWait = GetField(line, 4, &wait) && EqualsNoCase(wait, "WAIT");
    if (!LaunchAndWait(program, args, folder, doWait, true)) {
      ok = false;
      break;
    }
  }
  if (!ok) {
    r.failed = 1;
    return 0;
  }
  return 1;
}

// Each field is one hot fix number; atoi gives 0 for a field that is not a number. A delete that
// fails is only logged and does not fail the run.
void RemoveHotFix(const std::string& list) {
  std::string field;
  for (int k = 1; GetField(list, k, &field); ++k) {
    const int number = std::atoi(field.c_str());
    // Its record goes back with the undo: kept before it is deleted.
    if (number > 0 && !KeepSettingWayBack(HotFixSetting(number))) {
      LogLine("    Remove HotFix " + field + " Failed: its record could not be kept for the undo");
      TheRun().failed = 1;
      continue;
    }
    const bool ok = WsDeleteHotFix(number) != 0;
    LogLine("    Remove HotFix " + field + " " + (ok ? "Succeeded" : "Failed or is not installed"));
  }
}

// The optional UsePKG package is extracted into a fresh folder, which becomes the base for the
// file lines. The folder is removed straight after those lines. Returns 0 on cancel or on any
// failure so far.
int ProcessComponentLines(HWND dlg, const std::string& section, const std::string& script) {
  RunState& r = TheRun();
  LogLine("=== " + section);
  std::string base = r.sourceFolder, extracted;
  const std::string usePkg = ReadScriptValue(script, section, "UsePKG");
  if (!IsNone(usePkg)) {
    const std::string pkg = JoinPath(r.sourceFolder, usePkg);
    char caption[300] = {};
    if (dlg) {
      // The caption is kept so it can be put back once the extraction ends, whether it worked or
      // not.
      GetWindowTextA(dlg, caption, sizeof caption);
      SetWindowTextA(dlg, ("Extracting " + pkg).c_str());
    }
    extracted = FreshExtractionFolder();
    // The error text is preset for the case of no folder. Otherwise ExtractPackageToDir fills it,
    // and a result of 0 is a failure.
    std::string error = extracted.empty() ? "No folder could be made to extract " + pkg : std::string();
    const int n = extracted.empty() ? 0 : ExtractPackageToDir(pkg, extracted, &error);
    if (dlg) SetWindowTextA(dlg, caption);
    if (n == 0) {
      Message(error, "Package Extraction ERROR", MB_OK);
      LogLine("Package Extraction ERROR: " + error);
      RemoveExtractionFolder(extracted);
      r.failed = 1;
      return 0;
    }
    base = extracted;
  }
  const bool filesOk = FileLines(dlg, section, script, base);
  RemoveExtractionFolder(extracted);
  // A cancel ends the component without marking the run failed.
  if (r.cancelled) return 0;
  if (!filesOk) r.failed = 1;
  if (r.failed) return 0;

  // M lines: 1 target relative to the destination folder, 2 arguments, 3 and 4 the levels below
  // Programs, 5 link name. A line short of its target or name ends the M lines.
  for (const std::string& line : ReadNumberedValues(script, section, "M")) {
    if (Polled(dlg)) return 0;
    std::string target, args, level1, level2, name;
    if (!GetField(line, 1, &target) || !GetField(line, 5, &name)) break;
    GetField(line, 2, &args);
    GetField(line, 3, &level1);
    GetField(line, 4, &level2);
    const std::string levels = ShortcutLevels(level1, level2);
    if (!NamesAPlaceInside(r.programsFolder, levels, name + ".lnk")) {
      r.failed = 1;
      LogLine("Refused shortcut line outside " + r.programsFolder + ": " + line);
      continue;
    }
    const std::string folder = levels.empty() ? r.programsFolder : JoinPath(r.programsFolder, levels);
    // Each level of the sub-folder is made before the link is saved into it.
    MakeFolderPath(folder);
    const std::string targetPath = JoinPath(r.destFolder, target);
    // The arguments are always quoted, so empty ones give "". CreateShortcutLink marks its own
    // failure, and the line is logged either way.
    CreateShortcutLink(dlg, targetPath, folder, name, "\"" + args + "\"");
    LogLine("Added Shortcut Dest:" + targetPath + " Link:" + name + ".lnk Args:" + args);
  }
  // R lines: hive, key and value. The value is written as the key's default REG_SZ value. A line
  // without a hive ends the R lines, and an unknown hive is skipped without a failure.
  for (const std::string& line : ReadNumberedValues(script, section, "R")) {
    if (Polled(dlg)) return 0;
    std::string hive, key, value;
    if (!GetField(line, 1, &hive)) break;
    HKEY root = HiveNamed(hive);
    if (!root) continue;
    GetField(line, 2, &key);
    GetField(line, 3, &value);
    key = WithoutQuotes(key);
    // Replaces setup value names such as ^DEST^ in value; false when one cannot be expanded.
    if (!ExpandSetupValue(value)) {
      r.failed = 1;
      LogLine("Failed to expand value in registry line: " + line + ". Check setup value name such as ^DEST^");
      continue;
    }
    // The value as it was goes into the way back first.
    HKEY k;
    // The record names the default value (empty name) and is kept before the key is created, so a
    // key made here is recorded too.
    bool ok = KeepSettingWayBack({Setting::kRegistryValue, hive, key, ""}) &&
              RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr) == ERROR_SUCCESS;
    if (ok) {
      // The size includes the terminating null.
      ok = RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
      RegCloseKey(k);
    }
    if (ok) {
      LogLine("Added registry entry: " + line);
    } else {
      r.failed = 1;
      LogLine("Failed to set registry line: " + line);
    }
  }
  for (const std::string& line : ReadNumberedValues(script, section, "I")) {
    if (Polled(dlg)) return 0;
    std::string f[6];
    bool complete = true;
    for (int i = 0; i < 6; ++i) complete = complete && GetField(line, i + 1, &f[i]);
    if (!complete) break;
    std::string path;
    if (!IniFolder(f[1], &path)) {
      LogLine("Ini File Bad Destination: " + f[1]);
      break;
    }
    if (!NamesAPlaceInside(path, f[2], f[0])) {
      r.failed = 1;
      LogLine("Refused ini line outside " + path + ": " + line);
      continue;
    }
    // A bare name goes to the Windows folder as it is.
    if (EqualsNoCase(f[1], "WINDOWS") && f[2].empty()) path.clear();
    if (!f[2].empty()) path += "\\" + f[2];
    // WINDOWS with no sub-folder and win.ini gives the bare win.ini. DEST, conf and app.ini give
    // D:\App\conf\app.ini when DEST is D:\App.
    if (!path.empty() && path.back() != '\\') path += "\\";
    path += f[0];
    // A bare name lies in the Windows folder, so that folder is cleared and named in the record.
    RemoveLeftoverTemporariesIn(path.find('\\') == std::string::npos ? r.windowsFolder : FolderOf(path));
    // An entry that could not be written (a read-only file), or whose value
    // before could not be kept, fails the run as a registry line does.
    const std::string iniFile = path.find('\\') == std::string::npos ? JoinPath(r.windowsFolder, path) : path;
    if (!KeepSettingWayBack({Setting::kIniKey, iniFile, f[3], f[4]}) ||
        !WritePrivateProfileStringA(f[3].c_str(), f[4].c_str(), f[5].c_str(), path.c_str())) {
      r.failed = 1;
      LogLine("Failed to add Ini entry Section:" + f[3] + " Key:" + f[4] + " Value:" + f[5] + " Dst:" + path);
      continue;
    }
    LogLine("Added Ini entry Section:" + f[3] + " Key:" + f[4] + " Value:" + f[5] + " Dst:" + path);
  }
  return r.failed ? 0 : 1;
}

// Only reads the script; why is set only when false is returned.
bool ScriptStaysInsideItsFolders(const std::string& script, std::string* why) {
  const RunState& r = TheRun();
  auto refuse = [&](const std::string& section, const std::string& line, const std::string& folder) {
    *why = "the line \"" + line + "\" of [" + section + "] names a place outside " + folder;
    return false;
  };
  for (const std::string& entry : ReadScriptSection(script, "Components")) {
    std::string section;
    // Section names that are empty or start with ';' are skipped, as the run skips them.
    if (!ComponentSectionName(entry, &section) || section.empty() || section[0] == ';') continue;
    for (const std::string& line : ReadNumberedValues(script, section, "")) {
      std::string source, destName, keyword, subFolder;
      if (!GetField(line, 1, &source) || !GetField(line, 2, &destName) || !GetField(line, 3, &keyword) ||
          !GetField(line, 4, &subFolder))
        continue;  // the run reports a short line
      const int kw = ParseDestKeyword(keyword);
      if (kw < 0 || kw == kBrowse) continue;  // an unknown keyword stops the run; a browsed folder is the user's
      // The source too lies in the update's own folder (or its package's).
      if (!NamesAPlaceInside(r.sourceFolder, "", source)) return refuse(section, line, r.sourceFolder);
      const bool wildcard = source.find_first_of("*?") != std::string::npos;
      // The destination name is chosen as FileLines chooses it, so the checked place is the one
      // written.
      const std::string name = destName.empty() || wildcard ? FileNameOf(source) : destName;
      const std::string folder = KeywordFolder(kw);
      if (!NamesAPlaceInside(folder, subFolder, name)) return refuse(section, line, folder);
    }
    for (const std::string& line : ReadNumberedValues(script, section, "M")) {
      std::string level1, level2, name;
      if (!GetField(line, 5, &name)) continue;
      GetField(line, 3, &level1);
      GetField(line, 4, &level2);
      // The same check ProcessComponentLines makes before each link.
      if (!NamesAPlaceInside(r.programsFolder, ShortcutLevels(level1, level2), name + ".lnk"))
        return refuse(section, line, r.programsFolder);
    }
    for (const std::string& line : ReadNumberedValues(script, section, "I")) {
      std::string name, word, subFolder, folder;
      if (!GetField(line, 1, &name) || !GetField(line, 2, &word) || !GetField(line, 3, &subFolder) ||
          !IniFolder(word, &folder))
        continue;
      if (!NamesAPlaceInside(folder, subFolder, name)) return refuse(section, line, folder);
    }
  }
  return true;
}

// Returns 1 when the conditions skip the component. Returns 0 only when its lines fail, which
// stops the components after it. Later failures only mark r.failed. The named service is stopped
// before the lines and started again after the post-run applications.
int ProcessComponent(HWND dlg, const std::string& section, const std::string& script) {
  RunState& r = TheRun();
  if (!EvaluateConditions(section)) return 1;
  const std::string valfile = ReadScriptValue(script, section, "Valfile");
  const std::string valDescription = ReadScriptText(script, section, "ValfileDescription", "");
  const std::string services = ReadScriptValue(script, section, "ControlServices");
  const std::string actions = ReadScriptValue(script, section, "Actions");
  const std::string append = ReadScriptValue(script, section, "AppendPostRunApp", kPostRunLength);
  const std::string insert = ReadScriptValue(script, section, "InsertPostRunApp", kPostRunLength);
  const std::string hotFixes = ReadScriptValue(script, section, "HotFixes", kHotFixLength);
  if (!IsNone(services)) ControlService(services, 1);
  // The restart is asked for before the lines run, so it stands even when they fail.
  if (EqualsNoCase(actions, "Restart")) r.restart = 1;
  if (!ProcessComponentLines(dlg, section, script)) {
    // A component that stops still gives back the service it stopped.
    if (!IsNone(services)) ControlService(services, 0);
    return 0;
  }
  if (!IsNone(valfile)) {
    const std::string w = JoinPath(r.destFolder, "ZEPH.VAL");
    const std::string u = JoinPath(r.sourceFolder, valfile);
    // A run with a way back saved the file at its start; one without
    // records that it changes it.
    if (r.recordOnly && !KeepWayBack(w)) {
      r.failed = 1;
      LogLine("=== Validation Data not merged: its change could not be recorded");
    } else if (r.workstationVersion < 6.0f) {
      // A validation file that cannot be replaced (read-only) fails the run
      // as every other target does.
      if (MergeValidationStreams(w, u, valDescription) < 0) {
        r.failed = 1;
        LogLine("=== Failed to merge Zeph5 Validation Data and History");
      } else {
        LogLine("=== Merged Zeph5 Validation Data and History");
      }
    } else if (MergeValidationHistory(w, u, valDescription) < 0) {
      r.failed = 1;
      LogLine("=== Failed to merge Zeph6 Validation Data and History");
    } else {
      LogLine("=== Merged Zeph6 Validation Data and History");
    }
  }
  // The result is not used here; LaunchApps marks r.failed itself.
  LaunchApps(script, section, "L");
  ApplyPostRunApps(append, insert);
  if (!IsNone(services)) ControlService(services, 0);
  // Hot fixes are removed only from a run with no failure so far.
  if (!r.failed && !IsNone(hotFixes)) RemoveHotFix(hotFixes);
  return 1;
}

// Any ExitRequest thrown by a handler is caught below: its code goes to r.pendingExit and the
// dialog ends with 3. Within a file job sent by FileLines, this ends the nested call, and
// FileLines throws again from pendingExit in the outer one.
INT_PTR ProgressDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  RunState& r = TheRun();
  try {
    switch (msg) {
      case WM_INITDIALOG: {
        SetWindowTextA(dlg, r.title.c_str());
        SetDlgItemTextA(dlg, kSourceText, r.sourceFolder.c_str());
        SetDlgItemTextA(dlg, kDestText, r.destFolder.c_str());
        if (!r.iconName.empty()) {
          r.icon = LoadImageA(nullptr, JoinPath(r.sourceFolder, r.iconName).c_str(), IMAGE_ICON, 0, 0,
                              LR_LOADFROMFILE | LR_DEFAULTSIZE);
          if (r.icon) SendMessageA(dlg, WM_SETICON, kIconBig, reinterpret_cast<LPARAM>(r.icon));
        }
        // Posted rather than sent, so the components start only after the dialog has finished
        // initializing.
        PostMessageA(dlg, WM_COMMAND, kStartCommand, 0);
        CenterDialog(nullptr, dlg);
        r.progressDialog = dlg;
        r.cancelButton = FindCancelButton(dlg);
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case kStartCommand: {
            for (const std::string& line : ReadScriptSection(r.scriptPath, "Components")) {
              std::string name;
              // A line whose section name cannot be read ends the program with code 1.
              if (!ComponentSectionName(line, &name)) {
                Message("Error reading section name in line \"" + line + "\" in section \"Components\"", r.title,
                        MB_OK);
                throw ExitRequest{1};
              }
              if (line.empty() || line[0] == ';') continue;
              SetWindowTextA(dlg, name.c_str());
              if (name.empty() || name[0] == ';') continue;
              SetWindowTextA(dlg, ("Processing component: " + name).c_str());
              // The first component that fails stops the rest. The end command is still posted
              // unless the run was cancelled.
              if (!ProcessComponent(dlg, name, r.scriptPath)) break;
            }
            if (!r.cancelled) PostMessageA(dlg, WM_COMMAND, kEndCommand, 0);
            return TRUE;
          }
          case kInstallFileCommand: {
            auto* job = reinterpret_cast<FileJob*>(lParam);
            // The job is deleted on every path that reaches InstallFile, including an exception.
            if (!job) return TRUE;
            try {
              InstallFile(dlg, job->sourcePath, job->destName, job->keyword, job->subFolder, job->mode, job->keep,
                          job->selfRegister);
            } catch (...) {
              delete job;
              // Rethrown after the job is freed, so the outer catch can still end the dialog.
              throw;
            }
            delete job;
            // Repaints at once, since the dialog's message loop does not run again until the file
            // lines end.
            InvalidateRect(dlg, nullptr, TRUE);
            UpdateWindow(dlg);
            return TRUE;
          }
          case kEndCommand:
            EndDialog(dlg, 1);
            return TRUE;
          case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        }
        break;
      case WM_SYSCOMMAND:
        // The low four bits of a WM_SYSCOMMAND wParam are used by the system, so they are masked
        // off before the comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
          EndDialog(dlg, 0);
          return TRUE;
        }
        break;
    }
  } catch (const ExitRequest& e) {
    // The program stops: the dialog ends, and the run unwinds after it.
    r.pendingExit = e.code;
    EndDialog(dlg, 3);
    return TRUE;
  }
  return FALSE;
}

}  // namespace setup
