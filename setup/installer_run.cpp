#include "installer_run.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "components.h"
#include "conditions.h"
#include "file_install.h"
#include "packages.h"
#include "run_state.h"
#include "script_format.h"
#include "setup_dialogs.h"
#include "setting_way_back.h"
#include "setup_log.h"
#include "system_routines.h"
#include "update_order.h"
#include "workstation_services.h"
#include "win/win_crt.h"
#include "win/win_hand_edited.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_registry.h"
#include "win/win_shell.h"
#include "win/win_user.h"

namespace setup {

namespace {

constexpr int kScriptVersion = 10;

std::string Env(const char* name) {
  char buf[1024] = {};
  const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf) : std::string();
}

std::string TrimSlash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

bool ReadHklm(const std::string& key, const char* name, std::string* value) {
  DWORD type = 0;
  return ReadRegistryText(key, name, value, &type) && (type == REG_SZ || type == REG_EXPAND_SZ);
}

bool WriteHklm(const std::string& key, const char* name, const std::string& value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS s = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
  return s == ERROR_SUCCESS;
}

bool FindWorkstationDir() {
  RunState& r = TheRun();
  std::string dir;
  if (ReadHklm("Software\\Corvane, Inc.", "WSSecsrvPath", &dir)) {
    r.destFolder = TrimSlash(dir);
    r.workstationIni = WsZephIni(r.destFolder);
    return !r.destFolder.empty();
  }
  char buf[MAX_PATH] = {};
  GetPrivateProfileStringA("Corvane Zeph Workstation", "Directory", "not", buf, sizeof buf, "ZEPH32.INI");
  if (std::string(buf) == "not") return false;
  r.destFolder = TrimSlash(buf);
  r.workstationIni = JoinPath(r.windowsFolder, "zeph32.ini");
  return true;
}

// Written where they differ, each with its way back; false when one could
// not be.
bool WriteProgramFolderKeys() {
  const std::string key = "Software\\Corvane\\Zeph Workstation\\6.00";
  const char* const values[][2] = {{"ProductSupportURL", "https://support.corvane.example"},
                                   {"ProgramFolder", "Corvane Zeph Workstation"}};
  for (const auto& [name, value] : values) {
    std::string now;
    if (ReadHklm(key, name, &now) && now == value) continue;
    if (!KeepSettingWayBack({Setting::kRegistryValue, "hklm", key, name}) || !WriteHklm(key, name, value)) return false;
  }
  return true;
}

// The application of this update the run belongs to, in the list of
// installed updates: its last one when nothing was applied after it and it
// is of this run's kind (a rerun of a stopped or finished run goes on with
// that way back, which is of the workstation before the update), else a
// new one at the end, whose way back is taken from the files as they are
// now. An application made before the list was kept (by an earlier
// release, under the update's own key) is earlier than every listed one,
// and is listed first.
bool TakeApplication(bool keepsWayBack) {
  RunState& r = TheRun();
  std::vector<std::string> order = InstalledUpdates();
  size_t last = order.size();
  for (size_t i = 0; i < order.size(); ++i)
    if (EqualsNoCase(order[i], r.title)) last = i;
  bool listed = false;
  std::string earlier;
  if (last == order.size() && ReadHklm(PatchRegistryKey(r.title), kBackupFolderValue, &earlier) && !earlier.empty()) {
    order.insert(order.begin(), r.title);
    last = 0;
    listed = true;
  }
  bool carryOn = last + 1 == order.size();
  if (carryOn) {
    // One way back is never carried on by a run that keeps none, nor the
    // other way round: each application's records are of one kind.
    const ApplicationRecords a = ReadApplicationRecords(ApplicationKey(r.title, ApplicationNumber(order, last)));
    carryOn = keepsWayBack ? a.form != RecordForm::kNoWayBack : a.backupFolder.empty();
  }
  if (!carryOn) {
    order.push_back(r.title);
    last = order.size() - 1;
    listed = true;
  }
  if (listed && !WriteInstalledUpdates(order)) return false;
  r.patchKey = ApplicationKey(r.title, ApplicationNumber(order, last));
  return true;
}

// The number the application's next item record takes.
int NextRecordNumber(const std::string& key) {
  int n = 1;
  std::string record;
  DWORD type = 0;
  while (ReadRegistryText(key, std::to_string(n).c_str(), &record, &type)) ++n;
  return n;
}

// What a start of the way back changed, so that a start that fails, or
// whose update is then declined or goes on without a way back, is taken
// out again: the folder first, its record next, the listing last (a run
// killed between them leaves a listing without records, which the next
// run or undo drops).
struct WayBackStart {
  std::vector<std::string> listBefore, listAfter;
  bool listed = false;
  bool keyMade = false;
  bool recorded = false;
  std::string madeFolder;

  // False, with what was left named in the log, when something of it
  // could not be taken out.
  bool TakeBack() {
    RunState& r = TheRun();
    r.backupFolder.clear();
    r.recordOnly = false;
    if (!madeFolder.empty() && !DeleteFolderTree(madeFolder)) return Left("the backup folder " + madeFolder);
    if (recorded && !DeleteSetupRegValue(kBackupFolderValue)) return Left("the record PatchDir of " + r.patchKey);
    if (keyMade) {
      const LSTATUS s = RegDeleteKeyA(HKEY_LOCAL_MACHINE, r.patchKey.c_str());
      if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND) return Left("the key " + r.patchKey);
    }
    // The listing as this run left it, or it is not this run's to put back.
    if (listed && (InstalledUpdates() != listAfter || !WriteInstalledUpdates(listBefore)))
      return Left("the listing of " + r.title + " as installed");
    return true;
  }
  static bool Left(const std::string& what) {
    LogLine("The way back begun could not be taken back: " + what + " is left");
    return false;
  }
  // The application taken for this run, and whether its key is new.
  bool Take(bool keepsWayBack) {
    listBefore = InstalledUpdates();
    if (!TakeApplication(keepsWayBack)) return false;
    listAfter = InstalledUpdates();
    listed = listAfter != listBefore;
    HKEY existing;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, TheRun().patchKey.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS)
      RegCloseKey(existing);
    else
      keyMade = true;
    return true;
  }
};

// An undo that put every item of the application back and was stopped
// before its clean-up, taken up by this run: the clean-up is ended first
// (the backup folder and the records go), so that the run keeps a way back
// of its own, from the workstation as the undo left it.
bool EndStoppedUndo(WayBackStart* start) {
  RunState& r = TheRun();
  std::string mark, folder;
  if (!ReadHklm(r.patchKey, kUndoneValue, &mark)) return true;
  ReadHklm(r.patchKey, kBackupFolderValue, &folder);
  std::vector<std::string> others = InstalledUpdates();
  for (size_t i = others.size(); i-- > 0;)
    if (EqualsNoCase(others[i], r.title) && ApplicationKey(r.title, ApplicationNumber(others, i)) == r.patchKey) {
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  std::string why;
  if (!RemoveApplicationRecords(others, r.patchKey, folder, &why)) {
    LogLine("The undo stopped earlier could not be ended: " + why);
    return false;
  }
  LogLine("The undo of " + r.title + " stopped earlier was ended");
  start->keyMade = true;
  return true;
}

// The backup folder: the one this application recorded (its records are
// numbered on), else the first "Patch%03d" that is neither on the disk nor
// recorded by another update (a run killed before making its folder still
// owns it), recorded before it is made. Then the validation file as it
// was, its save recorded. A start that fails takes back what it changed
// (see PrepareWorkstation for the rest).
bool CreatePatchDir(WayBackStart* start) {
  RunState& r = TheRun();
  if (!start->Take(true) || !EndStoppedUndo(start)) return false;
  std::string folder;
  if (ReadHklm(r.patchKey, kBackupFolderValue, &folder) && !folder.empty()) {
    // Remade when gone: the items it recorded keep their records (and an
    // undo refuses what lost its backup); only new items are kept in it.
    if (!FolderExists(folder) && !MakeFolderPath(folder)) return false;
    r.backupCounter = NextRecordNumber(r.patchKey);
  } else {
    folder.clear();
    const std::vector<std::string> taken = RecordedBackupFolders(InstalledUpdates());
    for (int n = 0; n <= 999 && folder.empty(); ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "Patch%03d", n);
      const std::string candidate = JoinPath(r.destFolder, name);
      bool recorded = false;
      for (const std::string& t : taken) recorded = recorded || win::paths::SameFile(t, candidate);
      if (!recorded && GetFileAttributesA(candidate.c_str()) == INVALID_FILE_ATTRIBUTES) folder = candidate;
    }
    if (folder.empty()) return false;
    if (!WriteSetupRegValue(kWayBackValue, kKeptWayBack)) return false;
    start->recorded = WriteSetupRegValue(kBackupFolderValue, folder);
    if (!start->recorded) return false;
    if (!CreateDirectoryA(folder.c_str(), nullptr)) return false;
    start->madeFolder = folder;
    r.backupCounter = NextRecordNumber(r.patchKey);
  }
  r.backupFolder = folder;
  const std::string saved = SavedValidationPath(folder);
  const std::string current = JoinPath(r.destFolder, "zeph.val");
  bool kept = true;
  std::string savedBefore;
  if (ReadRecordForm(r.patchKey) == RecordForm::kEarlierRelease) {
    if (!FileExistsPlain(saved) && FileExistsPlain(current)) kept = CopyFileA(current.c_str(), saved.c_str(), TRUE);
  } else if (!ReadHklm(r.patchKey, kSavedValidationValue, &savedBefore) && FileExistsPlain(current)) {
    // A copy no record names is an unrecorded try's: the file was not
    // touched after it.
    if (FileExistsPlain(saved)) SetFileAttributesA(saved.c_str(), FILE_ATTRIBUTE_NORMAL);
    kept = CopyFileA(current.c_str(), saved.c_str(), FALSE) && WriteSetupRegValue(kSavedValidationValue, current);
  }
  if (!kept) r.backupFolder.clear();
  return kept;
}

// A run without a way back is listed all the same, with a key that says so
// and records what it changes, so that an earlier update's undo knows it.
bool RecordWithoutWayBack(WayBackStart* start) {
  RunState& r = TheRun();
  if (!start->Take(false)) return false;
  if (ReadRecordForm(r.patchKey) != RecordForm::kNoWayBack && !WriteSetupRegValue(kWayBackValue, kNoWayBack))
    return false;
  r.backupCounter = NextRecordNumber(r.patchKey);
  r.recordOnly = true;
  return true;
}

// False when the folder could not be listed: its help indexes stay.
bool DeleteGidFiles() {
  const RunState& r = TheRun();
  std::vector<std::string> names;
  if (!ListMatchingNames(JoinPath(r.destFolder, "*.GID"), false, &names)) return false;
  for (const std::string& n : names) {
    const std::string path = JoinPath(r.destFolder, n);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
  return true;
}

void LogHotFixes() {
  int32_t when = 0;
  std::string text;
  for (int n = WsEnumHotFixes(0, &when, &text); n > 0; n = WsEnumHotFixes(n, &when, &text)) {
    // Stored as 32 bits of unsigned seconds, whatever sign the record shows.
    const win::crt::StoredTime32 installed(static_cast<uint32_t>(when));
    LogLine("   HotFix:" + std::to_string(n) + " " + text + " Installed: " + win::crt::CTimeText(installed));
  }
}

// False when the uninstaller or its entry could not be written (a missing
// uninstaller in the update is no failure).
bool RegisterUninstaller() {
  RunState& r = TheRun();
  const std::string source = JoinPath(r.sourceFolder, "uninstal.exe");
  if (!FileExistsPlain(source)) return true;
  const int failedBefore = r.failed;
  // With its way back like any file the update adds, so that undoing the
  // update takes the uninstaller away too (or puts back an earlier one).
  InstallFile(nullptr, source, "uninstal.exe", kDest, "", kAlways, 0, 0);
  const std::string installed = JoinPath(r.destFolder, "uninstal.exe");
  if (r.failed != failedBefore || !FileExistsPlain(installed)) return false;
  const std::string key = UninstallRegistryKey(r.title);
  // The program's path is quoted, so a folder with blanks cannot name
  // another program.
  return WriteHklm(key, "DisplayName", r.title) &&
         WriteHklm(key, "UninstallString",
                   "\"" + JoinPath(r.destFolder, "Uninstal.exe") + "\" \"" + r.title + "\"") &&
         WriteHklm(key, "DisplayIcon", installed) && WriteSetupRegValue("Path", r.destFolder);
}

// What a step of the run returns to let the run go on; any other value
// ends it with that exit code.
constexpr int kGoOn = -1;

const char kFailedText[] = "Failed! Please report observed errors to Corvane Technical Support.";

// The folders, the environment and the default script.
void StartRun(HINSTANCE instance, const std::string& programPath) {
  ResetRun();
  RunState& r = TheRun();
  r.instance = instance;
  RegisterSetupDialogs(instance);
  char buf[MAX_PATH] = {};
  GetWindowsDirectoryA(buf, sizeof buf);
  r.windowsFolder = buf;
  GetSystemDirectoryA(buf, sizeof buf);
  r.systemFolder = buf;
  SetEnvironmentVariableA("SYSTEM", r.systemFolder.c_str());
  r.tempFolder = Env("TEMP");
  r.sourceFolder = FolderOf(programPath);
  SetEnvironmentVariableA("SOURCE", r.sourceFolder.c_str());
  r.scriptPath = r.sourceFolder + "\\setup.ini";
}

int ReadCommandLine(const std::string& commandLine, bool* build) {
  RunState& r = TheRun();
  // Tokens at blanks and commas, known by their second character.
  std::vector<std::string> tokens;
  std::string token;
  for (char c : commandLine + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    const char c = tokens[i].size() < 2 ? 0 : tokens[i][1];
    if (c == 'a') r.automatic = 1;
    else if (c == 'c') *build = true;
    else if (c != 'f') {
      // Ignored, but said: a mistyped "/a" would otherwise leave the run
      // waiting for a question nobody answers.
      Message("Unknown token " + tokens[i] + " ignored. The tokens are /a (no questions), /c (build the packages) "
              "and /f <script>.", "Setup", MB_OK);
    } else {
      // The script's name forgotten: no silent run of the default script.
      if (i + 1 >= tokens.size()) {
        Message("No setup file named after " + tokens[i], "ERROR", MB_OK | MB_ICONERROR);
        return 1;
      }
      const std::string& name = tokens[++i];
      r.scriptPath = name.find(':') != std::string::npos ? name : r.sourceFolder + "\\" + name;
    }
  }
  return kGoOn;
}

// [General] of the script; its DestDir is returned.
std::string ReadGeneralSection() {
  RunState& r = TheRun();
  const std::string& s = r.scriptPath;
  r.title = ReadScriptText(s, "General", "WSTitle", "Corvane Workstation Update", 126);
  r.welcome = ReadScriptText(s, "General", "WelcomeMessage", "Workstation Update", 254);
  r.alternate1 = ReadScriptText(s, "General", "Alternate1", "");
  r.alternate2 = ReadScriptText(s, "General", "Alternate2", "");
  r.iconName = ReadScriptText(s, "General", "Icon", "");
  r.searchLevels = ReadScriptInt(s, "General", "SearchLevels", 0);
  r.servicePackLevel = ReadScriptInt(s, "General", "ServicePackLevel", 0);
  r.scriptVersion = ReadScriptInt(s, "General", "SetupIniVersion", 999);
  r.uninstallable = ReadScriptInt(s, "General", "Uninstallable", 0);
  r.automatic |= ReadScriptInt(s, "General", "AutoLaunch", 0);
  r.showLogAlways = ReadScriptInt(s, "General", "ShowLogAlways", 0);
  r.showLogOnError = ReadScriptInt(s, "General", "ShowLogOnError", 1);
  r.wsTypeText = ReadScriptText(s, "General", "WSType", "Corvane");
  std::string destDir = ReadScriptValue(s, "General", "DestDir");
  if (!IsNone(destDir)) destDir = TrimSlash(destDir);
  return destDir;
}

// The folder the update goes to, by the workstation type.
int FindDestination(const std::string& destDir) {
  RunState& r = TheRun();
  static const char* const kTypes[] = {"corvane", "halv", "zeph", "tamsel", "independent"};
  r.workstationType = -1;
  for (int i = 0; i < 5; ++i)
    if (EqualsNoCase(r.wsTypeText, kTypes[i])) r.workstationType = i;
  if (r.workstationType < 0) {
    Message("Internal Authoring ERROR: WSType is not specified.", "ERROR: No WSType", MB_OK);
    return kNotRunExitCode;
  }
  r.patchKey = PatchRegistryKey(r.title);

  if (r.workstationType <= 2) {
    if (!FindWorkstationDir()) {
      Message("Could not get Workstation Location", "ERROR: Workstation location not found", MB_OK);
      return kNotRunExitCode;
    }
    if (!WsSoftwareRegKey(&r.registryBase)) {
      Message("== Update Terminated. A Workstation registry base cannot be found. Please install a Workstation. ==",
              "ERROR: Workstation Registry not found", MB_OK | MB_ICONERROR);
      return kNotRunExitCode;
    }
    // Read as empty, its version would be 0.00 and every key written after
    // text in another form: a settings file in no form it can be read in
    // stops the update before anything is changed.
    std::string why;
    if (!r.workstationIni.empty() && !win::edited::ProfileReadable(r.workstationIni.c_str(), &why)) {
      Message("The Workstation settings file " + r.workstationIni + " cannot be read: " + why +
                  ". Nothing was changed. Setup is exiting.",
              "ERROR: Workstation settings", MB_OK | MB_ICONERROR);
      return kNotRunExitCode;
    }
    r.workstationKnown = 1;
  } else if (r.workstationType == 3) {
    r.destFolder = Env("TAMSELDIR");
    if (r.destFolder.empty()) {
      Message("The Tamsel install folder could not be found. Looking for environment variable TAMSELDIR",
              "ERROR: Cant find Tamsel", MB_OK);
      return kNotRunExitCode;
    }
  } else {
    if (IsNone(destDir)) {
      Message("Internal Authoring ERROR: Independent WSType must specify a DestDir.", "ERROR: No DestDir", MB_OK);
      return kNotRunExitCode;
    }
    if (!FolderExists(destDir) && !MakeFolderPath(destDir)) {
      Message("ERROR: Couldn't create DestDir " + destDir, "ERROR: Creating DestDir", MB_OK);
      return kNotRunExitCode;
    }
    r.destFolder = destDir;
  }
  return kGoOn;
}

// The hot fix, the readme, the script's version and the free space.
int CheckScript() {
  RunState& r = TheRun();
  const std::string& s = r.scriptPath;
  const std::string hotFix = ReadScriptText(s, "General", "HotFix", "", kHotFixLength);
  std::string field;
  if (GetField(hotFix, 1, &field) && !field.empty()) {
    r.hotFixNumber = std::atoi(hotFix.c_str());
    GetField(hotFix, 2, &r.hotFixText);
  }
  const std::string readme = ReadScriptText(s, "General", "Readme", "");
  if (!readme.empty() && FileExistsPlain(r.sourceFolder + "\\" + readme)) {
    r.readmePath = r.sourceFolder + "\\" + readme;
    r.readmePresent = 1;
  }
  std::string why;
  if (!win::edited::ProfileReadable(s.c_str(), &why)) {
    Message("The setup file " + s + " cannot be read: " + why + ". Exiting", "ERROR", MB_OK | MB_ICONERROR);
    return 1;
  }
  if (r.scriptVersion != kScriptVersion) {
    char text[300];
    if (r.scriptVersion == 999)
      std::snprintf(text, sizeof text,
                    "Setup.ini is missing version information. This setup program reads versions up to %d. Exiting",
                    kScriptVersion);
    else
      std::snprintf(text, sizeof text,
                    "Setup.ini is version: %d This setup program support versions %d-%d. Please update this program. "
                    "Exiting",
                    r.scriptVersion, kScriptVersion, kScriptVersion);
    Message(text, "ERROR", MB_OK | MB_ICONERROR);
    return 1;
  }
  SetEnvironmentVariableA("DEST", r.destFolder.c_str());
  const std::string freeSpace = ReadScriptText(s, "General", "FreeSpaceRequired", "");
  long long required = 0;
  ULARGE_INTEGER freeBytes{};
  if (!freeSpace.empty() && std::sscanf(freeSpace.c_str(), "%lld", &required) == 1 &&
      GetDiskFreeSpaceExA(r.destFolder.c_str(), &freeBytes, nullptr, nullptr) &&
      !(static_cast<long long>(freeBytes.QuadPart) > required)) {
    char text[400];
    std::snprintf(text, sizeof text, "This install requires %lld bytes free. There are only %lld available in %s. Exiting.",
                  required, static_cast<long long>(freeBytes.QuadPart), r.destFolder.c_str());
    Message(text, r.title, MB_OK | MB_ICONERROR);
    return 1;
  }
  return kGoOn;
}

// The proceed question, the alternate files and the components.
int AskAndSearch(HINSTANCE instance) {
  RunState& r = TheRun();
  const std::string& s = r.scriptPath;
  r.programsFolder = GetProgramsFolder();
  if (!r.automatic) {
    const char* question = "Proceed with the installation?";
    if (DialogBoxParamA(instance, MAKEINTRESOURCEA(kProceedDialog), nullptr, ProceedDlgProc,
                        reinterpret_cast<LPARAM>(question)) != 1) {
      Message("The installation was not confirmed; nothing was changed. Exiting (/a installs without questions)",
              "CANCEL", MB_OK);
      return kNotRunExitCode;
    }
  }
  r.windowsRoot = r.windowsFolder.substr(0, 2) + "\\";
  for (std::string* alternate : {&r.alternate1, &r.alternate2}) {
    if (alternate->empty()) continue;
    const std::string name = *alternate;
    const INT_PTR found = DialogBoxParamA(instance, MAKEINTRESOURCEA(kSearchDialog), nullptr, SearchDlgProc,
                                          reinterpret_cast<LPARAM>(alternate));
    if (found == 2) {
      Message("Setup cancelled during search for: " + name + ". Exiting", "CANCEL", MB_OK | MB_ICONERROR);
      return 1;
    }
    if (found != 1) {
      *alternate = name;
      if (!BrowseForFile(r.windowsRoot, alternate)) {
        Message("Failed to find file: " + name + ". Exiting", "ERROR", MB_OK | MB_ICONERROR);
        return 1;
      }
    }
  }
  if (ReadScriptSection(s, "Components").empty()) {
    Message("No Components Section in " + s + ". Exiting.", r.title, MB_OK);
    return 1;
  }
  return kGoOn;
}

// No line of the script leads out of its folders: refused before anything
// is changed.
int CheckScriptDestinations() {
  std::string why;
  if (ScriptStaysInsideItsFolders(TheRun().scriptPath, &why)) return kGoOn;
  Message("The update is refused and nothing was changed: " + why + ".", "ERROR", MB_OK | MB_ICONERROR);
  return kNotRunExitCode;
}

// The log, then whether the update applies to this workstation.
int StartLogAndCheckWorkstation() {
  RunState& r = TheRun();
  const std::string& s = r.scriptPath;
  r.logPath = (r.tempFolder.empty() ? std::string("C:\\TEMP") : TrimSlash(r.tempFolder)) + "\\setup.txt";
  // A read-only log stops the run like every other read-only target:
  // nothing is changed without its record. A log that cannot be made at
  // all (no temporary folder) only ends the logging.
  const std::string logPath = r.logPath;
  if (!LogStart()) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      Message("Can't write the setup log " + logPath + ": access is denied (it is read-only). Exiting.", "ERROR",
              MB_OK | MB_ICONERROR);
      return kFailedExitCode;
    }
  }
  LogLine(ReadScriptText(s, "History", "Title", "===Update==="));
  if (r.servicePackLevel > 0) {
    LogLine("===Updating to Service Pack Level " + std::to_string(r.servicePackLevel) + "===");
    LogLine("===Hot Fixes before Service Pack Applied (Current)===");
    LogHotFixes();
  }
  if (r.workstationKnown) {
    std::string version;
    if (!WsVersionAndSysString(&version, &r.workstationSysString)) {
      Message("Failed to load ORVIK32.DLL. The " + r.wsTypeText + " Workstation is improperly installed.", "Error!",
              MB_OK | MB_ICONERROR);
      LogLine("Failed to load ORVIK32.DLL. The " + r.wsTypeText + " Workstation is improperly installed.");
      LogEnd();
      return kNotRunExitCode;
    }
    float v = 0.0f;
    if (std::sscanf(version.c_str(), "Version %f", &v) == 1) r.workstationVersion = v;
  }
  DetectInstalledProducts();
  if (!EvaluateConditions("General")) {
    Message(r.conditionMessage + ". Setup is exiting", r.title, MB_OK | MB_ICONERROR);
    LogLine(r.conditionMessage + ". Setup is exiting");
    LogEnd();
    return 0;
  }
  return kGoOn;
}

// The leftovers of a stopped run, the workstation's monitor and keys, and
// the backup folder.
int PrepareWorkstation() {
  RunState& r = TheRun();
  // Nothing of the workstation changes before the update is known to
  // apply: a run that stops leaves it (and the way back of an earlier run)
  // as it was.
  // A folder that could not be listed is no folder without leftovers: the
  // log says what was not looked at.
  for (const std::string& folder : RemoveLeftoverTemporaries(r.destFolder))
    LogLine("Leftover temporary files in " + folder + " could not be removed: the folder could not be listed or cleared");
  StartRecordedServices();
  if (!DeleteGidFiles())
    LogLine("Help index files in " + r.destFolder + " could not be removed: the folder could not be listed");
  if (r.workstationKnown) CloseMonitorWindows();
  WayBackStart start;
  if (r.uninstallable && !CreatePatchDir(&start)) {
    // Whatever the answer, this run leaves no way back: nothing of one
    // stays recorded (an application listed without one would be taken
    // for an earlier one by later runs and undos); going on, it is listed
    // as a run without one. What could not be taken back stops the run,
    // as a change made without its record would.
    if (!start.TakeBack()) {
      Message("No backup folder could be made, and what was begun of one could not be taken back. Exiting.", "ERROR",
              MB_OK | MB_ICONERROR);
      LogEnd();
      return kFailedExitCode;
    }
    LogLine("No backup folder could be made");
    if (Message("This patch will not be uninstallable. Continue anyway?", "Cannot Uninstall",
                MB_YESNO | MB_TOPMOST) != IDYES) {
      LogEnd();
      return kNotRunExitCode;
    }
    r.uninstallable = 0;
    start = WayBackStart{};
  }
  if (!r.uninstallable && !RecordWithoutWayBack(&start)) {
    const bool takenBack = start.TakeBack();
    LogLine("The update's changes could not be recorded" +
            std::string(takenBack ? "" : ", and what was begun of the record could not be taken back"));
    Message("The changes of this update could not be recorded in " + InstalledUpdatesKey() +
                ", so that the undo of an earlier update would not know them. Nothing was installed. Exiting.",
            "ERROR", MB_OK | MB_ICONERROR);
    Message(kFailedText, "ERROR", MB_OK | MB_ICONERROR);
    LogEnd();
    return kFailedExitCode;
  }
  // After the way back is started, so that they have theirs.
  if (r.workstationKnown && !WriteProgramFolderKeys()) {
    LogLine("Failed to write the workstation's program folder keys");
    r.failed = 1;
  }
  return kGoOn;
}

// The launched programs around the processing of the components.
int ProcessComponents(HINSTANCE instance) {
  RunState& r = TheRun();
  const std::string& s = r.scriptPath;
  if (!ReadScriptText(s, "General", "FixInstallDirPermissions", "").empty() && GetOSVersionKind())
    FixInstallDirPermissions(r.destFolder);
  if (!r.failed) LaunchApps(s, "Pre Launch Apps", "");
  if (!r.failed) {
    const INT_PTR result =
        DialogBoxParamA(instance, MAKEINTRESOURCEA(kProgressDialog), nullptr, ProgressDlgProc, 0);
    if (r.icon) {
      DestroyIcon(static_cast<HICON>(r.icon));
      r.icon = nullptr;
    }
    if (r.pendingExit >= 0) throw ExitRequest{r.pendingExit};
    if (result == 2) {
      Message("Setup was cancelled. Exiting", "CANCEL", MB_OK | MB_ICONERROR);
      LogLine("Setup was cancelled. Exiting");
      LogEnd();
      return 1;
    }
  }
  if (!r.failed) LaunchApps(s, "Post Launch Apps", "");
  return kGoOn;
}

// The services again, the records of a successful update, the log.
int FinishRun() {
  RunState& r = TheRun();
  if (!RestartStoppedServices()) r.failed = 1;
  if (r.viewReadme && !r.automatic) ShellExecuteA(nullptr, "open", r.readmePath.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (r.failed) {
    Message(kFailedText, "ERROR", MB_OK | MB_ICONERROR);
    LogLine("=== Update failed: nothing further was registered");
  } else {
    // Each registration is checked: a full disk here must not look like
    // success. The service-pack level comes last, since a workstation at
    // the new level refuses the update again: until then a rerun can
    // finish what a stopped run began.
    std::string failedStep;
    if (r.uninstallable && !RegisterUninstaller()) failedStep = "the uninstaller could not be registered";
    // Each record's value before goes into the way back first.
    if (failedStep.empty() && r.hotFixNumber > 0) {
      const bool kept = KeepSettingWayBack(HotFixSetting(r.hotFixNumber));
      if (kept) WsDeleteHotFix(r.hotFixNumber);
      const bool ok = kept && WsAddHotFix(r.hotFixNumber, r.hotFixText);
      LogLine("===HotFix update " + std::to_string(r.hotFixNumber) + " " + (ok ? "Succeeded" : "Failed"));
      if (!ok) failedStep = "the hot fix could not be recorded";
    }
    if (failedStep.empty() && r.servicePackLevel > 0) {
      const bool ok = KeepSettingWayBack(ServicePackLevelSetting()) && WsSetServicePackLevel(r.servicePackLevel);
      LogLine("===ServicePack update " + std::to_string(r.servicePackLevel) + " " + (ok ? "Succeeded" : "Failed"));
      LogLine("  Hot Fixes after Service Pack Applied");
      LogHotFixes();
      if (!ok) failedStep = "the service pack level could not be recorded";
    }
    if (!failedStep.empty()) {
      r.failed = 1;
      Message(kFailedText, "ERROR", MB_OK | MB_ICONERROR);
      LogLine("=== Update failed: " + failedStep);
    } else {
      if (!r.automatic || r.restart)
        Message("Installation for " + r.title + " was successfully completed.", "Completed Successfully", MB_OK);
      if (r.restart) RestartWindows(nullptr);
    }
  }
  const std::string log = r.logPath;
  LogEnd();
  if (!log.empty() && (r.showLogAlways || (r.failed && r.showLogOnError)))
    ShellExecuteA(nullptr, "open", log.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // A failed update must not look like a successful one to its caller.
  return r.failed ? kFailedExitCode : 0;
}

int Run(HINSTANCE instance, const std::string& programPath, const std::string& commandLine,
        std::optional<UpdateClaim>* claim) {
  StartRun(instance, programPath);
  RunState& r = TheRun();
  bool build = false;
  if (const int code = ReadCommandLine(commandLine, &build); code != kGoOn) return code;
  if (!FileExistsPlain(r.scriptPath)) {
    Message("Can't find setup file " + r.scriptPath, "ERROR", MB_OK | MB_ICONERROR);
    return kNotRunExitCode;
  }
  if (build) {
    SetCurrentDirectoryA(FolderOf(r.scriptPath).c_str());
    BuildPackagesFromIni(r.scriptPath);
    return 0;
  }
  const std::string destDir = ReadGeneralSection();
  // From the first read of the workstation's records to the end of the run,
  // no other run reads or changes them: two runs would both take one free
  // backup folder, and the one that failed would take back the other's.
  claim->emplace();
  if (!(*claim)->held()) {
    Message(UpdateClaim::RefusedText(), "ERROR", MB_OK | MB_ICONERROR);
    return kNotRunExitCode;
  }
  int code = FindDestination(destDir);
  if (code == kGoOn) code = CheckScript();
  if (code == kGoOn) code = AskAndSearch(instance);
  if (code == kGoOn) code = CheckScriptDestinations();
  if (code == kGoOn) code = StartLogAndCheckWorkstation();
  if (code == kGoOn) code = PrepareWorkstation();
  if (code == kGoOn) code = ProcessComponents(instance);
  return code == kGoOn ? FinishRun() : code;
}

}  // namespace

std::string TitleKeyName(const std::string& title) {
  std::string name;
  for (char c : title) {
    if (c == '[' || c == ']' || c == '\r' || c == '\n') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      name += code;
    } else {
      name += c;
    }
  }
  return name;
}

std::string PatchRegistryKey(const std::string& title) {
  return "Software\\Corvane, Inc.\\PatchInstaller\\" + TitleKeyName(title);
}

std::string UninstallRegistryKey(const std::string& title) {
  return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + TitleKeyName(title);
}

int RunSetup(HINSTANCE instance, const std::string& programPath, const std::string& commandLine) {
  int code = 0;
  std::optional<UpdateClaim> claim;
  try {
    code = Run(instance, programPath, commandLine, &claim);
  } catch (const ExitRequest& e) {
    code = e.code;
  }
  // However the run ended, the services it stopped run again.
  if (!TheRun().stoppedServices.empty() && !RestartStoppedServices() && code == 0) code = kFailedExitCode;
  return code;
}

}  // namespace setup
