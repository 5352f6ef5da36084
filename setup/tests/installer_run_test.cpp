// The installer end to end: a workstation at 6.2 SP1, a service-pack
// update built from its script, the run, what it changed, and the
// uninstall back to the workstation as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "further_updates.h"
#include "installer_run.h"
#include "orvik32.h"
#include "orvik32_batches.h"
#include "run_state.h"
#include "sample_patch.h"
#include "setup_test_root.h"
#include "testing/answer_in_time.h"
#include "testing/hand_edit_forms.h"
#include "testing/set_clock.h"
#include "testing/started_together.h"
#include "uninstall.h"
#include "update_order.h"
#include "win/win_child.h"
#include "win/win_hand_edited.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_registry.h"
#include "win/win_security.h"
#include "win/win_services.h"
#include "win/win_shell.h"
#include "win/win_version.h"

namespace setup {
namespace {

class InstallerRunTest : public SetupRootTest {
 protected:
  void SetUp() override {
    SetupRootTest::SetUp();
    setenv("TEMP", "C:\\TEMP", 1);
    ASSERT_TRUE(MakeSampleWorkstation());
    before_ = Snapshot();
  }
  void TearDown() override {
    // The monitor service holds its program while it runs.
    StopMonitor();
    SetupRootTest::TearDown();
  }
  int RunPatch(const std::string& args = "/a") {
    return RunSetup(GetModuleHandleA(nullptr), "D:\\PATCH\\setup.exe", args);
  }
  // The workstation's program files, by relative path; what the update's
  // own records and bookkeeping add is left out.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    const std::filesystem::path base = Host("c/Workstation");
    for (const auto& e : std::filesystem::recursive_directory_iterator(base)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = std::filesystem::relative(e.path(), base).string();
      if (rel.rfind("Patch", 0) == 0 || rel == "workstation.ini" || rel == "zeph.cfg" || rel == "uninstal.exe") continue;
      files[rel] = ReadHostPath(e.path().string());
    }
    return files;
  }
  std::string Log() const { return ReadHostFile("c/TEMP/setup.txt"); }
  // The files that differ from the workstation before the update.
  std::string ChangedSinceBefore() const {
    const auto now = Snapshot();
    std::string changed;
    for (const auto& [name, bytes] : now)
      if (!before_.count(name) || before_.at(name) != bytes) changed += name + " ";
    for (const auto& [name, bytes] : before_)
      if (!now.count(name)) changed += name + "(gone) ";
    return changed;
  }
  static void StopMonitor() {
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (SC_HANDLE svc = OpenServiceA(scm, "ZephMonitor", SERVICE_ALL_ACCESS)) {
      win::services::SetStopDelay("ZephMonitor", 0);
      SERVICE_STATUS st{};
      ::ControlService(svc, SERVICE_CONTROL_STOP, &st);
      QueryServiceStatus(svc, &st);
      CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
  }
  static std::string Hklm(const std::string& key, const char* name) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char buf[400] = {};
    DWORD size = sizeof buf - 1, type = 0;
    const LSTATUS s = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return s == ERROR_SUCCESS ? std::string(buf) : "<no value>";
  }
  static std::string Version(const char* path) {
    DWORD h = 0;
    const DWORD n = GetFileVersionInfoSizeA(path, &h);
    std::string block(n, '\0');
    void* fixed = nullptr;
    UINT len = 0;
    if (!n || !GetFileVersionInfoA(path, h, n, block.data()) || !VerQueryValueA(block.data(), "\\", &fixed, &len))
      return "";
    const auto* f = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    return std::to_string(HIWORD(f->dwFileVersionMS)) + "." + std::to_string(LOWORD(f->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(f->dwFileVersionLS));
  }
  int RunUpdate(const char* folder) {
    return RunSetup(GetModuleHandleA(nullptr), std::string(folder) + "\\setup.exe", "/a");
  }
  // Every file of drive C:, the registry's hives and the backup folders
  // among them.
  std::map<std::string, std::string> Everything() const {
    std::map<std::string, std::string> files;
    const std::filesystem::path base = Host("c");
    for (const auto& e : std::filesystem::recursive_directory_iterator(base))
      if (e.is_regular_file())
        files[std::filesystem::relative(e.path(), base).string()] = ReadHostPath(e.path().string());
    return files;
  }
  std::string Uninstaller() const { return ReadHostFile("c/Workstation/uninstal.exe"); }
  static std::string UninstallEntry(const char* title) {
    return Hklm(std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + title, "DisplayName");
  }
  std::map<std::string, std::string> before_;
};

TEST_F(InstallerRunTest, AServicePackInstallsRecordsItselfAndUninstallsToTheWorkstationAsItWas) {
  ASSERT_TRUE(MakeSamplePatch());
  win::script::ResetLogs();  // the packages' build said what it made
  ASSERT_EQ(RunPatch(), 0) << Log();
  // Files and versions.
  EXPECT_EQ(Version("C:\\Workstation\\bin\\zeph.exe"), "6.2.20");
  EXPECT_EQ(Version("C:\\Workstation\\bin\\quant.dll"), "6.2.20") << "installed expanded";
  EXPECT_EQ(Version("C:\\Workstation\\bin\\report.dll"), "6.3.1") << "a higher version is kept";
  EXPECT_EQ(Version("C:\\Workstation\\monitor.exe"), "6.2.20");
  EXPECT_EQ(ReadHostFile("c/Workstation/reports/weekly.rpt"), "[Report]\r\nTitle=Weekly summary\r\n");
  EXPECT_FALSE(HostExists("c/Workstation/help/old.hlp"));
  // Backups and their records.
  EXPECT_EQ(Hklm(std::string("Software\\Corvane, Inc.\\PatchInstaller\\") + kSampleTitle, "PatchDir"),
            "C:\\Workstation\\Patch000");
  EXPECT_EQ(ReadHostFile("c/Workstation/Patch000/C/WORKSTATION/BIN/zeph.exe"), before_["bin/zeph.exe"]);
  EXPECT_EQ(ReadHostFile("c/Workstation/Patch000/C/WORKSTATION/HELP/old.hlp"), before_["help/old.hlp"]);
  EXPECT_EQ(ReadHostFile("c/Workstation/Patch000/zeph.val"), before_["ZEPH.VAL"]);
  // Registry, ini, shortcut, post-run list, service.
  EXPECT_EQ(Hklm("Software\\Corvane\\Zeph Workstation\\6.00\\Paths", ""), "C:\\Workstation\\bin");
  EXPECT_EQ(Hklm("Software\\Corvane\\Zeph Workstation\\6.00", "ProgramFolder"), "Corvane Zeph Workstation");
  const std::string uninstallKey = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kSampleTitle;
  EXPECT_EQ(Hklm(uninstallKey, "UninstallString"),
            std::string("\"C:\\Workstation\\Uninstal.exe\" \"") + kSampleTitle + "\"");
  EXPECT_NE(ReadHostFile("c/WINDOWS/corvane.ini").find("SP2=installed"), std::string::npos);
  win::shell::LinkFacts link;
  EXPECT_TRUE(win::shell::ReadLink(
      "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Corvane\\Zeph\\Zeph Workstation.lnk", &link));
  const std::string ini = ReadHostFile("c/Workstation/workstation.ini");
  EXPECT_NE(ini.find("CommandCount=2"), std::string::npos) << ini;
  EXPECT_NE(ini.find("CommandLine2=C:\\Workstation\\bin\\zephexport.exe -auto"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ServicePackLevel=2"), std::string::npos) << ini;
  EXPECT_TRUE(IsHotFixInstalled(21));
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = OpenServiceA(scm, "ZephMonitor", SERVICE_QUERY_STATUS);
  SERVICE_STATUS st{};
  ASSERT_TRUE(QueryServiceStatus(svc, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  // Validation data and history.
  HSECTION s = OpenSectionReadOnly("C:\\Workstation\\zeph.cfg", "History-ZEPH", nullptr);
  ASSERT_NE(s, nullptr);
  std::string history(GetSectionSize(s), '\0');
  ASSERT_EQ(ReadSection(s, history.data(), static_cast<uint32_t>(history.size())), history.size());
  CloseReadSection(s);
  EXPECT_NE(history.find("Installed: Zeph 6.2 Service Pack 2\n"), std::string::npos) << history;
  EXPECT_NE(history.find("Updated bin\\zeph.exe"), std::string::npos) << history;
  EXPECT_NE(history.find("   Kept bin\\report.dll"), std::string::npos) << history;
  EXPECT_NE(history.find("  Added bin\\zephexport.exe"), std::string::npos) << history;
  EXPECT_NE(history.find("6.2.20.0 PATCHED"), std::string::npos) << history;
  // The log.
  const std::string log = Log();
  for (const char* line : {"===Zeph 6.2 Service Pack 2===\r\n", "=== Programs\r\n", "=== Monitor\r\n", "=== Reports\r\n",
                           "=== Cleanup\r\n", " 6.3.1.0 6.2.20.0  - Not Updated\r\n",
                           "=== Merged Zeph6 Validation Data and History\r\n", "===ServicePack update 2 Succeeded\r\n",
                           "===HotFix update 21 Succeeded\r\n", "Removing file: C:\\WORKSTATION\\HELP\\old.hlp\r\n",
                           ";;; Logging ended "})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("Skipped"), std::string::npos);
  // Automatic and no restart: no message at all.
  for (const auto& box : win::script::MessageBoxLog()) ADD_FAILURE() << box.caption << ": " << box.text;

  StopMonitor();  // its program is put back too
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
}

// What the update records about the workstation goes back with its undo:
// the level, the hot fix, the post-run list, the ini and registry entries.
// The update then applies again.
TEST_F(InstallerRunTest, AnUndoneUpdateLeavesTheRecordsAsTheyWereAndAppliesAgain) {
  ASSERT_TRUE(MakeSamplePatch());
  // The text without blank lines: a section the update added leaves the
  // one before it when it goes.
  const auto ini = [this] {
    std::string text = ReadHostFile("c/Workstation/workstation.ini");
    for (size_t at; (at = text.find("\r\n\r\n")) != std::string::npos;) text.erase(at, 2);
    return text;
  };
  const std::string iniBefore = ini(), corvaneBefore = ReadHostFile("c/WINDOWS/corvane.ini");
  ASSERT_EQ(RunPatch(), 0) << Log();
  StopMonitor();
  ASSERT_NE(ini(), iniBefore);
  const UninstallReport undone = UndoUpdate(kSampleTitle);
  EXPECT_TRUE(undone.problems.empty()) << undone.problems.front();
  EXPECT_EQ(undone.settings.size(), 7u);
  EXPECT_EQ(ini(), iniBefore);
  EXPECT_NE(ini().find("ServicePackLevel=1"), std::string::npos);
  EXPECT_FALSE(IsHotFixInstalled(21));
  EXPECT_EQ(ReadHostFile("c/WINDOWS/corvane.ini").find("SP2="), std::string::npos) << corvaneBefore;
  EXPECT_EQ(Hklm("Software\\Corvane\\Zeph Workstation\\6.00\\Paths", ""), "<no value>");
  EXPECT_EQ(Hklm("Software\\Corvane\\Zeph Workstation\\6.00", "ProgramFolder"), "<no value>");
  EXPECT_EQ(ChangedSinceBefore(), "");

  win::script::ResetLogs();
  ASSERT_EQ(RunPatch(), 0) << Log();
  EXPECT_NE(Log().find("===ServicePack update 2 Succeeded"), std::string::npos) << Log();
  EXPECT_NE(ini().find("ServicePackLevel=2"), std::string::npos);
  EXPECT_NE(ini().find("CommandLine2=C:\\Workstation\\bin\\zephexport.exe -auto"), std::string::npos) << ini();
  StopMonitor();
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(ini(), iniBefore);
}

// A hot fix a component removes is a setting of the way back too: its
// record comes back with the undo.
TEST_F(InstallerRunTest, AHotFixAComponentRemovesComesBackWithTheUndo) {
  ASSERT_TRUE(MakeHotFix());
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  const std::string withFix = ReadHostFile("c/Workstation/workstation.ini");
  ASSERT_TRUE(IsHotFixInstalled(24));
  WriteHostFile("d/PATCH/setup.ini",
                "[General]\r\nWSTitle=Fix 7\r\nSetupIniVersion=10\r\nWSType=zeph\r\nUninstallable=1\r\n"
                "[Components]\r\n1=Drop\r\n[Drop]\r\nHotFixes=24\r\n1=notes.txt,,DEST,,ALWAYS\r\n");
  WriteHostFile("d/PATCH/notes.txt", "notes");
  ASSERT_EQ(RunPatch(), 0) << Log();
  EXPECT_FALSE(IsHotFixInstalled(24)) << Log();
  EXPECT_EQ(UninstallUpdate("Fix 7"), 0);
  EXPECT_TRUE(IsHotFixInstalled(24));
  EXPECT_EQ(ReadHostFile("c/Workstation/workstation.ini"), withFix);
}

// The walk-through: a second run stops (the workstation is at the new
// level) and changes nothing, the way back included; the uninstaller then
// brings back the workstation as it was before the first.
TEST_F(InstallerRunTest, ASecondRunChangesNothingAndTheUninstallerStillRestoresEverything) {
  ASSERT_TRUE(MakeSamplePatch());
  ASSERT_EQ(RunPatch(), 0) << Log();
  const std::string patchKey = std::string("Software\\Corvane, Inc.\\PatchInstaller\\") + kSampleTitle;
  win::script::ResetLogs();
  EXPECT_EQ(RunPatch(), 0);
  ASSERT_FALSE(win::script::MessageBoxLog().empty());
  EXPECT_EQ(win::script::MessageBoxLog().back().text,
            "This update does not apply to Workstation Serve Pack 2. Setup is exiting");
  EXPECT_EQ(Hklm(patchKey, "PatchDir"), "C:\\Workstation\\Patch000");
  EXPECT_FALSE(HostExists("c/Workstation/Patch001"));
  EXPECT_TRUE(HostExists("c/Workstation/uninstal.exe"));
  StopMonitor();  // its program is put back too
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
  EXPECT_FALSE(HostExists("c/Workstation/uninstal.exe")) << "the update's uninstaller goes with it";
  EXPECT_EQ(Hklm(patchKey, "PatchDir"), "<no key>") << "undone updates leave no records";
}

// What a killed run left in the workstation and the temporary folder is
// cleared by the next run.
// Stored installation times are unsigned seconds: a hot fix installed past
// 2038-01-19 03:14:07 UTC is logged with its own date, as the log's start
// is, and so is one an earlier build recorded in the signed form.
TEST_F(InstallerRunTest, AHotFixInstalledPast2038IsLoggedWithItsDate) {
  ASSERT_TRUE(MakeSamplePatch());
  ASSERT_TRUE(WritePrivateProfileStringA("HotFixes", "HotFix5", "-2147483648,Library search",
                                         "C:\\Workstation\\workstation.ini"));
  SetClock clock(SetClock::kPast2038, "America/New_York");
  ASSERT_EQ(RunPatch(), 0) << Log();
  const std::string log = Log();
  for (const char* line : {";;; Logging started Mon Jan 18 22:14:08 2038",
                           "   HotFix:5 Library search Installed: Mon Jan 18 22:14:08 2038\r\n",
                           "   HotFix:21 Report footer shows the method name Installed: Mon Jan 18 22:14:08 2038\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("1901"), std::string::npos) << log;
}

// What an update clears or reads at names a killed run or another user
// left is judged first: a link out of the root is removed, never made
// writable or emptied; a FIFO is no file, never waited on.
TEST_F(InstallerRunTest, ARunChangesNothingOutsideThroughNamesLeftInTheWorkstation) {
  ASSERT_TRUE(MakeSamplePatch());
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  const char* const linked[] = {"c/Workstation/STP1234.TMP", "c/Workstation/OLD.GID"};
  for (const char* name : linked) {
    const std::string target = outside + "/" + std::filesystem::path(name).filename().string();
    WriteHostPath(target, "outside, read-only");
    chmod(target.c_str(), 0444);
    std::filesystem::create_directories(std::filesystem::path(Host(name)).parent_path());
    std::filesystem::create_symlink(target, Host(name));
  }
  ASSERT_EQ(mkfifo(Host("c/WINDOWS/corvane.ini").c_str(), 0666), 0);
  // In a child: a run that waits on the FIFO fails here instead of hanging.
  const int answer = AnswerInTime([&] { return RunPatch(); }, 30);
  ASSERT_NE(answer, -1) << "the run did not answer";
  EXPECT_EQ(answer, 0) << Log();
  for (const char* name : linked) {
    const std::string target = outside + "/" + std::filesystem::path(name).filename().string();
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, 0444u) << name;
    EXPECT_EQ(ReadHostPath(target), "outside, read-only") << name;
  }
  std::filesystem::remove_all(outside);
}

// The temporary folder a link out of the root: the run's log and its
// extraction never reach the folder it leads to.
TEST_F(InstallerRunTest, ARunWritesNothingThroughATemporaryFolderThatLeadsOut) {
  ASSERT_TRUE(MakeSamplePatch());
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  WriteHostPath(outside + "/setup.txt", "outside log");
  std::filesystem::remove_all(Host("c/TEMP"));
  std::filesystem::create_directory_symlink(outside, Host("c/TEMP"));
  EXPECT_NE(AnswerInTime([&] { return RunPatch() == 0 ? 0 : 1; }, 60), -1) << "the run did not answer";
  EXPECT_EQ(ReadHostPath(outside + "/setup.txt"), "outside log");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(outside)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"setup.txt"});
  std::filesystem::remove_all(outside);
}

// The sample update's maker puts the built programs at the update's names
// through the workstation's own copy: a link out of the root there is
// replaced, and the file it leads to stays as it was.
// In a fresh root of its own: no workstation made by this process holds its files.
using SampleMakerTest = WorkstationRootTest;

TEST_F(SampleMakerTest, TheSampleMakerWritesNothingThroughALinkAtTheProgramsNames) {
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  for (const char* name : {"setup", "uninstal.exe"}) {
    WriteHostPath(outside + "/" + name, "outside, not a program");
    chmod((outside + "/" + name).c_str(), 0644);
    std::filesystem::create_directories(Host("d/PATCH"));
    std::filesystem::create_symlink(outside + "/" + name, Host(std::string("d/PATCH/") + name));
  }
  const char* bin = std::getenv("KELT_BIN_DIR");
  const std::string cmd = "KELT_ROOT=" + root_ + " timeout 120 " + std::string(bin ? bin : ".") +
                          "/setup_sample_patch >/dev/null 2>" + root_ + "/.stderr";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadHostPath(root_ + "/.stderr");
  for (const char* name : {"setup", "uninstal.exe"}) {
    struct stat st {};
    ASSERT_EQ(stat((outside + "/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
    EXPECT_EQ(ReadHostPath(outside + "/" + name), "outside, not a program") << name;
    const std::string placed = Host(std::string("d/PATCH/") + name);
    ASSERT_EQ(lstat(placed.c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_NE(st.st_mode & 0100, 0u) << name << " can be run";
  }
  std::filesystem::remove_all(outside);
}

TEST_F(InstallerRunTest, TheNextRunRemovesTheTemporaryFilesOfAKilledOne) {
  ASSERT_TRUE(MakeSamplePatch());
  WriteHostFile("c/Workstation/STP1A2B.TMP", "half a copy");
  WriteHostFile("c/Workstation/stp77.tmp", "");
  WriteHostFile("c/Workstation/ZEPH.VAL.~99999999-4", "a validation file being written");
  WriteHostFile("c/Workstation/zeph.cfg.~99999999-5", "a store being made");
  WriteHostFile("c/TEMP/stp3C4D/bin/zeph.exe", "extracted");
  WriteHostFile("c/TEMP/stp5E6F.TMP", "");
  WriteHostFile("c/TEMP/stpnotes/keep.txt", "not a package folder");
  ASSERT_EQ(RunPatch(), 0) << Log();
  EXPECT_FALSE(HostExists("c/Workstation/STP1A2B.TMP"));
  EXPECT_FALSE(HostExists("c/Workstation/stp77.tmp"));
  EXPECT_FALSE(HostExists("c/Workstation/ZEPH.VAL.~99999999-4"));
  EXPECT_FALSE(HostExists("c/Workstation/zeph.cfg.~99999999-5"));
  EXPECT_FALSE(HostExists("c/TEMP/stp3C4D"));
  EXPECT_FALSE(HostExists("c/TEMP/stp5E6F.TMP"));
  EXPECT_TRUE(HostExists("c/TEMP/stpnotes/keep.txt"));
}

TEST_F(InstallerRunTest, ADamagedThirdPackageFailsTheRunAndLeavesTheWorkstationWhole) {
  ASSERT_TRUE(MakeSamplePatch(SampleFault::kDamagedThirdPackage));
  EXPECT_EQ(RunPatch(), kFailedExitCode);
  const std::string log = Log();
  EXPECT_NE(log.find("Package Extraction ERROR: File is not a PKG File or is corrupt."), std::string::npos) << log;
  EXPECT_NE(log.find("=== Update failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("=== Cleanup"), std::string::npos) << "no component after the failed one";
  EXPECT_EQ(log.find("===ServicePack update"), std::string::npos);
  EXPECT_TRUE(HostExists("c/Workstation/help/old.hlp"));
  EXPECT_EQ(Version("C:\\Workstation\\bin\\zeph.exe"), "6.2.20") << "the first components stay installed";
  EXPECT_FALSE(IsHotFixInstalled(21));
  EXPECT_NE(ReadHostFile("c/Workstation/workstation.ini").find("ServicePackLevel=1"), std::string::npos);
  EXPECT_EQ(Hklm(std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kSampleTitle, "DisplayName"),
            "<no key>");
  const auto boxes = win::script::MessageBoxLog();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes.back().text, "Failed! Please report observed errors to Corvane Technical Support.");
  // The log is opened for the user.
  ASSERT_FALSE(win::shell::OpenedDocuments().empty());
  EXPECT_EQ(win::shell::OpenedDocuments().back(), "C:\\TEMP\\setup.txt");
  // What was done can be undone.
  StopMonitor();  // its program is put back too
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
}

TEST_F(InstallerRunTest, ALockedFileInTheThirdComponentIsLeftAsItWasAndFailsTheRun) {
  ASSERT_TRUE(MakeSamplePatch());
  HANDLE held = CreateFileA("C:\\Workstation\\reports\\daily.rpt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const int code = RunPatch();
  CloseReadHandle(held);
  EXPECT_EQ(code, kFailedExitCode);
  EXPECT_EQ(ReadHostFile("c/Workstation/reports/daily.rpt"), before_["reports/daily.rpt"]);
  EXPECT_NE(Log().find("Installing C:\\WORKSTATION\\REPORTS\\daily.rpt"), std::string::npos);
  EXPECT_NE(Log().find(" - COPY FAILED!"), std::string::npos) << Log();
  StopMonitor();  // its program is put back too
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
}

TEST_F(InstallerRunTest, AComponentAskingForARestartGetsItAfterTheCompletedMessage) {
  ASSERT_TRUE(MakeSamplePatch());
  std::string script = ReadHostFile("d/PATCH/setup.ini");
  script.replace(script.find("[Monitor]\r\n"), 11, "[Monitor]\r\nActions=Restart\r\n");
  WriteHostFile("d/PATCH/setup.ini", script);
  win::script::ResetLogs();
  const size_t before = win::security::RestartRequests().size();
  ASSERT_EQ(RunPatch(), 0) << Log();
  const auto boxes = win::script::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, std::string("Installation for ") + kSampleTitle + " was successfully completed.");
  EXPECT_EQ(boxes[1].text, "The Workstation must restart now. Please close all applications, then press OK");
  const auto restarts = win::security::RestartRequests();
  ASSERT_EQ(restarts.size(), before + 1);
  EXPECT_EQ(restarts.back(), static_cast<UINT>(EWX_REBOOT));
}

TEST_F(InstallerRunTest, TheRunStopsEarlyWithTheExitCodesItStates) {
  ASSERT_TRUE(MakeSamplePatch());
  const std::string script = ReadHostFile("d/PATCH/setup.ini");
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = script;
    s.replace(s.find(from), from.size(), to);
    WriteHostFile("d/PATCH/setup.ini", s);
  };
  struct Case {
    const char* from;
    const char* to;
    int code;
    const char* message;
  } cases[] = {
      {"SetupIniVersion=10", "SetupIniVersion=11", 1,
       "Setup.ini is version: 11 This setup program support versions 10-10. Please update this program. Exiting"},
      {"SetupIniVersion=10", "x=1", 1,
       "Setup.ini is missing version information. This setup program reads versions up to 10. Exiting"},
      {"WSType=zeph", "WSType=lab", 1, "Internal Authoring ERROR: WSType is not specified."},
      {"SPLevelLT 2", "SPLevelGT 2", 0, "This update does not apply to Workstation Serve Pack 2. Setup is exiting"},
      {"VersionGE 6.2", "Win7", 1, "Unknown condition \"Win7\" in line \"Winnt & Win7, SPLevelLT 2\" in section \"General\", exiting."},
      {"[Components]", "[NoComponents]", 1, "No Components Section in D:\\PATCH\\setup.ini. Exiting."},
  };
  for (const Case& c : cases) {
    with(c.from, c.to);
    win::script::ResetLogs();
    EXPECT_EQ(RunPatch(), c.code) << c.to;
    const auto boxes = win::script::MessageBoxLog();
    ASSERT_FALSE(boxes.empty()) << c.to;
    EXPECT_EQ(boxes.back().text, c.message) << c.to;
  }
  EXPECT_EQ(ChangedSinceBefore(), "") << "nothing was installed";
  win::script::ResetLogs();
  EXPECT_EQ(RunSetup(GetModuleHandleA(nullptr), "D:\\PATCH\\setup.exe", "-f other.ini"), kNotRunExitCode);
  EXPECT_EQ(win::script::MessageBoxLog().back().text, "Can't find setup file D:\\PATCH\\other.ini");
  // The script's name forgotten after the token: said, and nothing installed.
  win::script::ResetLogs();
  EXPECT_EQ(RunSetup(GetModuleHandleA(nullptr), "D:\\PATCH\\setup.exe", "/a /f"), 1);
  EXPECT_EQ(win::script::MessageBoxLog().back().text, "No setup file named after /f");
  EXPECT_EQ(ChangedSinceBefore(), "");
}

// Two service packs: the earlier one is not undone under the later one
// (nothing changes and the later one is named); undone in order, each
// brings back the workstation as the other left it.
TEST_F(InstallerRunTest, AnEarlierUpdateWaitsForTheLaterOneAndInOrderEachComesOff) {
  ASSERT_TRUE(MakeSamplePatch());
  ASSERT_TRUE(MakeLaterServicePack());
  ASSERT_EQ(RunPatch(), 0) << Log();
  StopMonitor();
  const auto withA = Snapshot();
  const std::string uninstallerA = Uninstaller();
  ASSERT_EQ(RunUpdate("D:\\PATCH3"), 0) << Log();
  StopMonitor();
  EXPECT_EQ(Version("C:\\Workstation\\bin\\zeph.exe"), "6.2.30");
  EXPECT_EQ(ReadHostFile("c/Workstation/help/old.hlp"), "help of service pack 3\r\n");
  EXPECT_EQ(InstalledUpdates(), (std::vector<std::string>{kSampleTitle, kLaterTitle}));

  const auto withB = Everything();
  const UninstallReport refused = UndoUpdate(kSampleTitle);
  EXPECT_EQ(refused.refusedBy, std::vector<std::string>{kLaterTitle});
  ASSERT_EQ(refused.problems.size(), 1u);
  EXPECT_EQ(refused.problems[0], std::string("\"") + kSampleTitle + "\" cannot be uninstalled now: \"" + kLaterTitle +
                                     "\" was installed after it and changed the same files or settings; uninstall it first");
  EXPECT_TRUE(refused.restored.empty() && refused.removed.empty());
  EXPECT_TRUE(Everything() == withB) << "a refused uninstall changes nothing";

  EXPECT_EQ(UninstallUpdate(kLaterTitle), 0);
  EXPECT_TRUE(Snapshot() == withA);
  EXPECT_EQ(Version("C:\\Workstation\\bin\\zeph.exe"), "6.2.20");
  EXPECT_FALSE(HostExists("c/Workstation/help/old.hlp")) << "as the earlier update left it";
  EXPECT_EQ(Uninstaller(), uninstallerA);
  EXPECT_EQ(UninstallEntry(kLaterTitle), "<no key>");
  EXPECT_EQ(UninstallEntry(kSampleTitle), kSampleTitle);
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
  EXPECT_EQ(ReadHostFile("c/Workstation/help/old.hlp"), before_["help/old.hlp"]);
  EXPECT_FALSE(HostExists("c/Workstation/uninstal.exe"));
  EXPECT_TRUE(InstalledUpdates().empty());
}

// A hot fix applied again after a later service pack takes its way back
// from the files as they are then: undoing it brings back the service
// pack's files, and its first application stays, under the service pack.
TEST_F(InstallerRunTest, AHotFixAppliedAgainAfterALaterUpdateComesOffToThatUpdate) {
  ASSERT_TRUE(MakeHotFix());
  ASSERT_TRUE(MakeLaterServicePack());
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  const auto withHotFix = Snapshot();
  ASSERT_EQ(RunUpdate("D:\\PATCH3"), 0) << Log();
  StopMonitor();
  const auto withB = Snapshot();
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  EXPECT_EQ(Version("C:\\Workstation\\bin\\quant.dll"), "6.2.24");
  const std::string again = Hklm(ApplicationKey(kHotFixTitle, 2), "PatchDir");
  EXPECT_EQ(again, "C:\\Workstation\\Patch002");
  EXPECT_TRUE(ReadHostFile("c/Workstation/Patch002/C/WORKSTATION/BIN/quant.dll") == withB.at("bin/quant.dll"))
      << "the second application keeps the service pack's file";

  EXPECT_EQ(UninstallUpdate(kHotFixTitle), 0);
  EXPECT_TRUE(Snapshot() == withB) << "quant.dll " << Version("C:\\Workstation\\bin\\quant.dll");
  EXPECT_EQ(UninstallEntry(kHotFixTitle), kHotFixTitle) << "its first application is still installed";
  EXPECT_EQ(UndoUpdate(kHotFixTitle).refusedBy, std::vector<std::string>{kLaterTitle});
  EXPECT_EQ(UninstallUpdate(kLaterTitle), 0);
  EXPECT_TRUE(Snapshot() == withHotFix);
  EXPECT_EQ(UninstallUpdate(kHotFixTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
  EXPECT_EQ(UninstallEntry(kHotFixTitle), "<no key>");
  EXPECT_TRUE(InstalledUpdates().empty());
}

// Twice in a row, nothing between: the second run goes on with the first
// one's way back, and one uninstall brings back the workstation.
TEST_F(InstallerRunTest, AHotFixTwiceInARowComesOffInOne) {
  ASSERT_TRUE(MakeHotFix());
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  EXPECT_EQ(InstalledUpdates(), std::vector<std::string>{kHotFixTitle});
  EXPECT_FALSE(HostExists("c/Workstation/Patch001"));
  EXPECT_EQ(UninstallUpdate(kHotFixTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
  EXPECT_EQ(UninstallEntry(kHotFixTitle), "<no key>");
  EXPECT_EQ(UninstallUpdate(kHotFixTitle), -1);
}

TEST_F(InstallerRunTest, ItsLogKeepsTheRuleForEveryFileReplaced) {
  ASSERT_TRUE(MakeSamplePatch());
  // A read-only log stops the run before anything changes, as every other
  // read-only target does, and is left as it was.
  WriteHostFile("c/TEMP/setup.txt", "kept");
  ASSERT_TRUE(SetFileAttributesA("C:\\TEMP\\setup.txt", FILE_ATTRIBUTE_READONLY));
  win::script::ResetLogs();
  EXPECT_EQ(RunPatch(), kFailedExitCode);
  EXPECT_EQ(Log(), "kept");
  ASSERT_FALSE(win::script::MessageBoxLog().empty());
  EXPECT_NE(win::script::MessageBoxLog().back().text.find("C:\\TEMP\\setup.txt"), std::string::npos)
      << win::script::MessageBoxLog().back().text;
  EXPECT_EQ(ChangedSinceBefore(), "") << "nothing was installed";
  SetFileAttributesA("C:\\TEMP\\setup.txt", FILE_ATTRIBUTE_NORMAL);
  // A link in the log's place is replaced by the log, never written through.
  std::filesystem::remove(Host("c/TEMP/setup.txt"));
  WriteHostPath(root_ + "/outside.txt", "outside");
  std::filesystem::create_symlink(root_ + "/outside.txt", Host("c/TEMP/setup.txt"));
  EXPECT_EQ(RunPatch(), 0);
  EXPECT_EQ(ReadHostPath(root_ + "/outside.txt"), "outside");
  EXPECT_FALSE(std::filesystem::is_symlink(Host("c/TEMP/setup.txt")));
  EXPECT_NE(Log().find(";;; Logging started"), std::string::npos);
}

// The script's ini entry goes to a read-only settings file: the file is
// left alone and the run fails, as it does for a registry line it cannot set.
TEST_F(InstallerRunTest, AReadOnlySettingsFileIsLeftAloneAndFailsTheRun) {
  ASSERT_TRUE(MakeSamplePatch());
  WriteHostFile("c/WINDOWS/corvane.ini", "[Service Packs]\r\nSP1=installed\r\n");
  ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\corvane.ini", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RunPatch(), kFailedExitCode);
  EXPECT_EQ(ReadHostFile("c/WINDOWS/corvane.ini"), "[Service Packs]\r\nSP1=installed\r\n");
  EXPECT_NE(Log().find("Failed to add Ini entry Section:Service Packs Key:SP2"), std::string::npos) << Log();
}

// A settings file's lines as read, without the blank ones at its end.
std::string Lines(const std::string& bytes) {
  win::edited::Text read;
  std::string why;
  if (!win::edited::Decode(bytes, &read, &why)) return "<" + why + ">";
  while (!read.lines.empty() && read.lines.back().text.empty()) read.lines.pop_back();
  std::string out;
  for (const auto& l : read.lines) out += l.text + "\n";
  return out;
}

// The workstation's settings as its user saved them from an editor, a note
// of theirs in the post-run list: the update installs over every form, the
// file keeps its form and the note, and the undo puts the list back with
// the note.
TEST_F(InstallerRunTest, AHandEditedWorkstationIniInstallsAndComesBackWithTheUsersLines) {
  ASSERT_TRUE(MakeSamplePatch());
  std::string text = ReadHostFile("c/Workstation/workstation.ini");
  const std::string note = "; lab note: keep report.exe first\r\n";
  text.insert(text.find("[PostRunApplications]\r\n") + 23, note);
  for (const HandEditForm& form : HandEditForms()) {
    SCOPED_TRACE(form.name);
    const std::string bytes = form.Bytes(text);
    WriteHostFile("c/Workstation/workstation.ini", bytes);
    ASSERT_EQ(RunPatch(), 0) << Log();
    const std::string after = ReadHostFile("c/Workstation/workstation.ini");
    EXPECT_EQ(after.substr(0, 2), bytes.substr(0, 2)) << "the file keeps its form";
    win::edited::Text read;
    std::string why;
    ASSERT_TRUE(win::edited::Decode(after, &read, &why)) << why;
    std::string lines;
    for (const auto& l : read.lines) lines += l.text + "\n";
    for (const char* line : {"; lab note: keep report.exe first\n", "ServicePackLevel=2\n", "CommandCount=2\n",
                             "CommandLine2=C:\\Workstation\\bin\\zephexport.exe -auto\n"})
      EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
    EXPECT_NE(lines.find("[PostRunApplications]\n; lab note"), std::string::npos) << lines;
    StopMonitor();
    ASSERT_EQ(UninstallUpdate(kSampleTitle), 0);
    // The undo gives the file back as the user left it, in its form (the
    // blank line before the hot-fix section that came and went stays).
    const std::string undone = ReadHostFile("c/Workstation/workstation.ini");
    EXPECT_EQ(undone.substr(0, 2), bytes.substr(0, 2));
    EXPECT_EQ(Lines(undone), Lines(bytes));
    EXPECT_EQ(ChangedSinceBefore(), "");
  }
}

// Settings in no form an editor writes (UTF-16 saved without its mark):
// refused in words that name the file, exit 1, nothing changed.
TEST_F(InstallerRunTest, AWorkstationIniThatIsNoTextStopsTheUpdateInWords) {
  ASSERT_TRUE(MakeSamplePatch());
  const std::string bytes = HandEditForm{"", HandEditForm::kUtf16Le}.Piece(ReadHostFile("c/Workstation/workstation.ini"));
  WriteHostFile("c/Workstation/workstation.ini", bytes);
  win::script::ResetLogs();
  EXPECT_EQ(RunPatch(), 1);
  EXPECT_EQ(ReadHostFile("c/Workstation/workstation.ini"), bytes);
  EXPECT_EQ(ChangedSinceBefore(), "");
  bool named = false;
  for (const auto& box : win::script::MessageBoxLog())
    named = named || box.text.find("workstation.ini cannot be read") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_EQ(Hklm(std::string("Software\\Corvane, Inc.\\PatchInstaller\\") + kSampleTitle, "PatchDir"), "<no key>");
}

TEST_F(InstallerRunTest, TheProceedDialogCanDeclineAndTheTokenCBuildsPackages) {
  ASSERT_TRUE(MakeSamplePatch());
  win::script::ResetLogs();
  win::script::OnNextDialog([](HWND dlg) { win::script::PressButton(dlg, IDNO); });
  // A declined run says so and is no success; an unknown token is named.
  EXPECT_EQ(RunPatch("/A"), kNotRunExitCode) << "/A is no token: the dialog is shown";
  EXPECT_EQ(ChangedSinceBefore(), "");
  EXPECT_FALSE(HostExists("c/TEMP/setup.txt"));
  const auto boxes = win::script::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "Unknown token /A ignored. The tokens are /a (no questions), /c (build the packages) and /f <script>.");
  EXPECT_EQ(boxes[1].text,
            "The installation was not confirmed; nothing was changed. Exiting (/a installs without questions)");
  std::filesystem::remove(Host("d/PATCH/programs.pkg"));
  win::script::ResetLogs();
  EXPECT_EQ(RunPatch("xc"), 0);
  EXPECT_TRUE(HostExists("d/PATCH/programs.pkg"));
  EXPECT_EQ(win::script::MessageBoxLog().back().text, "Created 2 Packages and added 6 total files\n");
}

// An update of one component with the given line in D:\CLIMB, with the
// sources its lines name.
bool MakeOneLineUpdate(const std::string& line) {
  const std::string p = "D:\\CLIMB\\";
  return WriteSampleFile(p + "setup.ini",
                         "[General]\r\nWSTitle=Climb\r\nSetupIniVersion=10\r\nWSType=zeph\r\nUninstallable=1\r\n"
                         "[Components]\r\n1=Fix\r\n[Fix]\r\n" +
                             line + "\r\n") &&
         WriteSampleFile(p + "monitor.exe", "not the monitor\r\n") && WriteSampleFile(p + "help\\old.hlp", "") &&
         WriteSampleFile(p + "uninstal.exe", "uninstaller of Climb");
}

// A line whose destination, sub-folder, ini file or shortcut folder leads
// out of the folder its keyword names stops the update before anything is
// written or removed, anywhere on the drive.
TEST_F(InstallerRunTest, ScriptLinesThatLeaveTheirFoldersAreRefusedBeforeAnythingChanges) {
  ASSERT_TRUE(WriteSampleFile("C:\\data\\victim.txt", "the lab's own file\r\n"));
  StopMonitor();
  const char* const lines[] = {
      "1=monitor.exe,..\\..\\escape1.txt,DEST,,ALWAYS",
      "1=monitor.exe,escape2.txt,DEST,..\\..,ALWAYS",
      "1=monitor.exe,escape3.txt,WINDOWS,sub\\..\\..\\TEMP,ALWAYS",
      "1=monitor.exe,/../escape4.txt,DEST,,ALWAYS",
      "1=help\\old.hlp,..\\..\\data\\victim.txt,DEST,,REMOVE",
      "1=help\\old.hlp,victim.txt,DEST,..\\data,REMOVE",
      "1=help\\*.hlp,,DEST,..\\data,REMOVE",
      "I1=..\\..\\escape.ini,DEST,,Section,Key,Value",
      "I1=escape.ini,WINDOWS,..\\..,Section,Key,Value",
      "M1=bin\\zeph.exe,,..\\..\\..\\..\\..,,Escape",
      "M1=bin\\zeph.exe,,Corvane,..\\..\\..\\..\\..\\..,Escape",
      "M1=bin\\zeph.exe,,Corvane,,..\\..\\..\\..\\..\\Escape",
      "1=..\\..\\Workstation\\workstation.ini,copied.ini,DEST,,ALWAYS",  // a source from outside the update
  };
  const auto everything = Everything();
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(MakeOneLineUpdate(line));
    win::script::ResetLogs();
    EXPECT_EQ(RunUpdate("D:\\CLIMB"), kNotRunExitCode);
    const auto boxes = win::script::MessageBoxLog();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().text.find("The update is refused and nothing was changed: the line \""),
              std::string::npos)
        << boxes.back().text;
    const auto now = Everything();
    std::string changed;
    for (const auto& [name, bytes] : now)
      if (!everything.count(name) || everything.at(name) != bytes) changed += name + " ";
    for (const auto& [name, bytes] : everything)
      if (!now.count(name)) changed += name + "(gone) ";
    EXPECT_EQ(changed, "");
  }
}

// A destination that climbs past the drive's top and back names a file
// inside the folder: it is removed with its backup, which lies in the
// backup folder, and the uninstaller brings it back.
TEST_F(InstallerRunTest, ADestinationPastTheDriveTopAndBackKeepsItsBackup) {
  ASSERT_TRUE(MakeOneLineUpdate("1=help\\old.hlp,..\\..\\..\\..\\..\\Workstation\\bin\\quant.dll,DEST,,REMOVE"));
  ASSERT_EQ(RunUpdate("D:\\CLIMB"), 0) << Log();
  EXPECT_FALSE(HostExists("c/Workstation/bin/quant.dll"));
  EXPECT_TRUE(ReadHostFile("c/Workstation/Patch000/C/Workstation/bin/quant.dll") == before_.at("bin/quant.dll"));
  EXPECT_EQ(UninstallUpdate("Climb"), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
}

// Service pack 2 installed by the previous release (which kept no order of
// updates), hot fix 24 after the upgrade over the same files: the service
// pack waits for the hot fix, and in order both come off.
TEST_F(InstallerRunTest, AnUpdateFromBeforeTheOrderWaitsForALaterOneOnItsFiles) {
  ASSERT_TRUE(MakeSamplePatch());
  ASSERT_TRUE(MakeHotFix());
  ASSERT_EQ(RunPatch(), 0) << Log();
  StopMonitor();
  ASSERT_TRUE(WriteInstalledUpdates({}));  // as the previous release left it
  const auto withServicePack = Snapshot();
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  const auto withHotFix = Everything();
  const UninstallReport refused = UndoUpdate(kSampleTitle);
  EXPECT_EQ(refused.refusedBy, std::vector<std::string>{kHotFixTitle});
  EXPECT_TRUE(Everything() == withHotFix) << "a refused uninstall changes nothing";
  EXPECT_EQ(UninstallUpdate(kHotFixTitle), 0);
  EXPECT_TRUE(Snapshot() == withServicePack);
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
  EXPECT_EQ(Version("C:\\Workstation\\bin\\quant.dll"), "6.2.10");
}

// A hot fix installed by the previous release, a service pack after the
// upgrade, the hot fix again: its second application has a way back of its
// own, and undone in order every update comes off to the files it found.
TEST_F(InstallerRunTest, AHotFixFromBeforeTheOrderAppliedAgainGetsAWayBackOfItsOwn) {
  ASSERT_TRUE(MakeHotFix());
  ASSERT_TRUE(MakeLaterServicePack());
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  ASSERT_TRUE(WriteInstalledUpdates({}));
  const auto withHotFix = Snapshot();
  ASSERT_EQ(RunUpdate("D:\\PATCH3"), 0) << Log();
  StopMonitor();
  const auto withB = Snapshot();
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  EXPECT_EQ(InstalledUpdates(), (std::vector<std::string>{kHotFixTitle, kLaterTitle, kHotFixTitle}));
  EXPECT_NE(Hklm(ApplicationKey(kHotFixTitle, 2), "PatchDir"), Hklm(ApplicationKey(kHotFixTitle, 1), "PatchDir"));
  EXPECT_EQ(UninstallUpdate(kHotFixTitle), 0);
  EXPECT_TRUE(Snapshot() == withB) << "quant.dll " << Version("C:\\Workstation\\bin\\quant.dll");
  EXPECT_EQ(UndoUpdate(kHotFixTitle).refusedBy, std::vector<std::string>{kLaterTitle});
  EXPECT_EQ(UninstallUpdate(kLaterTitle), 0);
  EXPECT_TRUE(Snapshot() == withHotFix);
  EXPECT_EQ(UninstallUpdate(kHotFixTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
  EXPECT_EQ(Version("C:\\Workstation\\bin\\quant.dll"), "6.2.10");
}

// A title with brackets, which no hive key holds as it is, still gets its
// patch key and backup folder: installed with its way back, undone whole.
TEST_F(InstallerRunTest, ATitleWithBracketsInstallsWithItsWayBack) {
  ASSERT_TRUE(MakeHotFix());
  const std::string title = std::string(kHotFixTitle) + " [build 7]";
  std::string script = ReadHostFile("d/HOTFIX/setup.ini");
  script.replace(script.find(kHotFixTitle), std::string(kHotFixTitle).size(), title);
  WriteHostFile("d/HOTFIX/setup.ini", script);
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  EXPECT_EQ(Log().find("No backup folder could be made"), std::string::npos) << Log();
  EXPECT_EQ(Hklm(PatchRegistryKey(title), "PatchDir"), "C:\\Workstation\\Patch000");
  EXPECT_EQ(Hklm(UninstallRegistryKey(title), "DisplayName"), title);
  EXPECT_EQ(InstalledUpdates(), std::vector<std::string>{title});
  EXPECT_EQ(UninstallUpdate(title), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
  EXPECT_EQ(Hklm(UninstallRegistryKey(title), "DisplayName"), "<no key>");
}

// With every backup folder name taken the run asks whether to go on
// without a way back. Declined, it changes nothing and lists nothing: a
// later install of the update after a hot fix comes off in one undo, its
// uninstall entry with it.
TEST_F(InstallerRunTest, AnUpdateWithoutABackupFolderLeavesNoRecordOfAWayBack) {
  ASSERT_TRUE(MakeSamplePatch());
  ASSERT_TRUE(MakeHotFix());
  for (int n = 0; n <= 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "c/Workstation/Patch%03d", n);
    std::filesystem::create_directories(Host(name));
  }
  win::script::AnswerNextMessageBox(IDNO);
  EXPECT_EQ(RunPatch(), kNotRunExitCode) << Log();
  EXPECT_NE(Log().find("No backup folder could be made"), std::string::npos) << Log();
  EXPECT_TRUE(InstalledUpdates().empty());
  EXPECT_EQ(Hklm(PatchRegistryKey(kSampleTitle), "PatchDir"), "<no key>");
  EXPECT_EQ(ChangedSinceBefore(), "");
  for (int n = 0; n <= 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "c/Workstation/Patch%03d", n);
    std::filesystem::remove(Host(name));
  }
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  ASSERT_EQ(RunPatch(), 0) << Log();
  StopMonitor();
  EXPECT_EQ(InstalledUpdates(), (std::vector<std::string>{kHotFixTitle, kSampleTitle}));
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(UninstallEntry(kSampleTitle), "<no key>");
  EXPECT_EQ(UninstallUpdate(kSampleTitle), -1);
  EXPECT_EQ(InstalledUpdates(), std::vector<std::string>{kHotFixTitle});
}

// A listing a stopped run left without any record is no earlier install:
// undoing the update's real application takes its uninstall entry away.
TEST_F(InstallerRunTest, AListingWithoutRecordsKeepsNoUninstallEntry) {
  ASSERT_TRUE(MakeSamplePatch());
  ASSERT_TRUE(MakeHotFix());
  ASSERT_TRUE(WriteInstalledUpdates({kSampleTitle}));
  ASSERT_EQ(RunUpdate("D:\\HOTFIX"), 0) << Log();
  ASSERT_EQ(RunPatch(), 0) << Log();
  StopMonitor();
  EXPECT_EQ(InstalledUpdates(), (std::vector<std::string>{kSampleTitle, kHotFixTitle, kSampleTitle}));
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(UninstallEntry(kSampleTitle), "<no key>");
}

// Two runs of the update started at one moment, each its own process: one
// installs with its way back and the other is refused in words having
// changed nothing (or, started after the first ended, finds nothing to
// do). Every run that ends 0 can be undone, back to the workstation as it
// was.
TEST_F(InstallerRunTest, TwoRunsAtOnceLeaveOneWayBackAndARefusalThatChangedNothing) {
  ASSERT_TRUE(MakeSamplePatch());
  constexpr int kRefused = 100;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int> codes = RunStartedTogether(2, [this](int) {
      win::script::ResetLogs();
      const int code = RunPatch();
      for (const auto& box : win::script::MessageBoxLog())
        if (box.text == UpdateClaim::RefusedText()) return code == kNotRunExitCode ? kRefused : 99;
      return code;
    });
    StopMonitor();
    int installed = 0, refused = 0;
    for (const int code : codes) {
      EXPECT_TRUE(code == 0 || code == kRefused) << code << "\n" << Log();
      installed += code == 0;
      refused += code == kRefused;
    }
    EXPECT_EQ(installed + refused, 2);
    EXPECT_GE(installed, 1);
    EXPECT_EQ(InstalledUpdates(), std::vector<std::string>{kSampleTitle});
    EXPECT_EQ(Hklm(PatchRegistryKey(kSampleTitle), "PatchDir"), "C:\\Workstation\\Patch000");
    EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
    EXPECT_EQ(ChangedSinceBefore(), "");
    EXPECT_TRUE(InstalledUpdates().empty());
    EXPECT_EQ(UninstallUpdate(kSampleTitle), -1);
  }
}

// While one run holds the update records, an undo is refused in words and
// changes nothing.
TEST_F(InstallerRunTest, AnUndoWhileARunHoldsTheRecordsIsRefused) {
  ASSERT_TRUE(MakeSamplePatch());
  ASSERT_EQ(RunPatch(), 0) << Log();
  StopMonitor();
  const auto everything = Everything();
  {
    HeldInChild other([] {
      static UpdateClaim* claim = new UpdateClaim;
      return claim->held();
    });
    ASSERT_TRUE(other.held());
    const UninstallReport report = UndoUpdate(kSampleTitle);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0], UpdateClaim::RefusedText());
    EXPECT_EQ(Everything(), everything);
  }
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(ChangedSinceBefore(), "");
}

// An undo refused before any change names why, and leaves every file of
// drive C: and the registry as they were.
class RefusedUndoTest : public InstallerRunTest {
 protected:
  void ExpectRefused(const char* title, const std::string& why) {
    const auto everything = Everything();
    const UninstallReport r = UndoUpdate(title);
    EXPECT_TRUE(r.refused);
    std::string problems;
    for (const std::string& p : r.problems) problems += p + "\n";
    EXPECT_NE(problems.find(why), std::string::npos) << problems;
    EXPECT_TRUE(r.restored.empty() && r.removed.empty() && r.settings.empty());
    EXPECT_TRUE(Everything() == everything) << "a refused undo changes nothing";
  }
};

// A later update that keeps no way back still changed quant.dll: undoing
// the earlier one would put its backup over the later one's file.
TEST_F(RefusedUndoTest, UnderALaterRunWithoutAWayBack) {
  ASSERT_TRUE(MakeLabFixes());
  ASSERT_EQ(RunUpdate("D:\\FIX_M"), 0) << Log();
  ASSERT_EQ(RunUpdate("D:\\FIX_V"), 0) << Log();
  EXPECT_EQ(InstalledUpdates(), (std::vector<std::string>{kLabFixTitle, kUnkeptFixTitle}));
  ExpectRefused(kLabFixTitle, std::string("\"") + kUnkeptFixTitle + "\" was installed after it");
  ExpectRefused(kUnkeptFixTitle, "installed without a way back");
  EXPECT_EQ(Version("C:\\Workstation\\bin\\quant.dll"), "6.2.42");
}

TEST_F(RefusedUndoTest, MissingItsSavedValidationFile) {
  ASSERT_TRUE(MakeSamplePatch());
  ASSERT_EQ(RunPatch(), 0) << Log();
  StopMonitor();
  ASSERT_TRUE(std::filesystem::remove(Host("c/Workstation/Patch000/zeph.val")));
  ExpectRefused(kSampleTitle, "C:\\Workstation\\Patch000\\zeph.val, which is missing");
}

// The backups deleted, a rerun takes none of the update's own files for
// the way back: the undo still finds quant.dll without its backup.
TEST_F(RefusedUndoTest, AfterARerunOverDeletedBackups) {
  ASSERT_TRUE(MakeLabFixes());
  ASSERT_EQ(RunUpdate("D:\\FIX_M"), 0) << Log();
  std::filesystem::remove_all(Host("c/Workstation/Patch000"));
  ASSERT_EQ(RunUpdate("D:\\FIX_M"), 0) << Log();
  ExpectRefused(kLabFixTitle, "C:\\WORKSTATION\\BIN\\quant.dll has no backup in C:\\Workstation\\Patch000");
  EXPECT_EQ(Version("C:\\Workstation\\bin\\quant.dll"), "6.2.41");
}

// A rerun stopped after it listed the update, before it recorded anything:
// its listing is dropped, then the first application waits for the note,
// which installed the uninstaller after it.
TEST_F(RefusedUndoTest, UnderAStoppedRerunsListing) {
  ASSERT_TRUE(MakeLabFixes());
  ASSERT_EQ(RunUpdate("D:\\FIX_M"), 0) << Log();
  ASSERT_EQ(RunUpdate("D:\\FIX_M2"), 0) << Log();
  ASSERT_TRUE(WriteInstalledUpdates({kLabFixTitle, kLabNoteTitle, kLabFixTitle}));
  const auto files = Snapshot();
  const UninstallReport r = UndoUpdate(kLabFixTitle);
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.refusedBy, std::vector<std::string>{kLabNoteTitle});
  EXPECT_TRUE(Snapshot() == files);
  EXPECT_EQ(InstalledUpdates(), (std::vector<std::string>{kLabFixTitle, kLabNoteTitle}));
  ExpectRefused(kLabFixTitle, std::string("\"") + kLabNoteTitle + "\" was installed after it");
}

// Applied again after another update: its undo takes off the second
// application only and says that the first stays.
TEST_F(InstallerRunTest, AnUndoOfAnUpdateAppliedAgainSaysItsFirstApplicationStays) {
  ASSERT_TRUE(MakeLabFixes());
  ASSERT_EQ(RunUpdate("D:\\FIX_M"), 0) << Log();
  ASSERT_EQ(RunUpdate("D:\\FIX_M2"), 0) << Log();
  const auto withNote = Snapshot();
  ASSERT_EQ(RunUpdate("D:\\FIX_M"), 0) << Log();
  const UninstallReport r = UndoUpdate(kLabFixTitle);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_TRUE(r.earlierStays);
  EXPECT_TRUE(Snapshot() == withNote);
  EXPECT_EQ(InstalledUpdates(), (std::vector<std::string>{kLabFixTitle, kLabNoteTitle}));
  EXPECT_EQ(UninstallEntry(kLabFixTitle), kLabFixTitle);
  EXPECT_EQ(UndoUpdate(kLabFixTitle).refusedBy, std::vector<std::string>{kLabNoteTitle});
  EXPECT_EQ(UninstallUpdate(kLabNoteTitle), 0);
  const UninstallReport last = UndoUpdate(kLabFixTitle);
  EXPECT_TRUE(last.problems.empty() && !last.earlierStays);
  EXPECT_EQ(ChangedSinceBefore(), "");
}

// A quantitation killed between its two commits keeps a copy of its method
// beside it: the update and its undo leave it, and the next open of the
// method puts it back.
TEST_F(InstallerRunTest, AKilledQuantitationsMethodOutlivesTheUpdateAndItsUndo) {
  ASSERT_TRUE(MakeSamplePatch());
  const char* method = "C:\\Workstation\\run.mth";
  const char* data = "C:\\Workstation\\run.kms";
  ASSERT_TRUE(CreateSectionFileAtPath(method, 1, 0, 0));
  ASSERT_TRUE(CreateSectionFileAtPath(data, 790, 0, 0));
  const auto put = [](const char* file, const char* section, const std::string& bytes) {
    HSECTION s = CreateSection(file, section, nullptr);
    const bool wrote = s && WriteSection(s, bytes.data(), uint32_t(bytes.size())) == bytes.size();
    return s && CloseSection(s) && wrote;
  };
  const auto get = [](const char* file, const char* section) {
    HSECTION s = OpenSectionReadOnly(file, section, nullptr);
    if (!s) return std::string("<none>");
    std::string bytes(GetSectionSize(s), '\0');
    const bool read = ReadSection(s, bytes.data(), uint32_t(bytes.size())) == bytes.size();
    CloseReadSection(s);
    return read ? bytes : std::string("<unread>");
  };
  ASSERT_TRUE(ClaimFileChange(method) && ClaimFileChange(data));
  ASSERT_TRUE(put(method, "Times", "before the run") && put(data, "Results", "none"));
  ReleaseFileChange(method);
  ReleaseFileChange(data);
  auto child = win::child::Start([&](const std::function<void()>&) {
    char kept[512] = {};
    const bool begun = ClaimFileChange(method) && ClaimFileChange(data) &&
                       BeginPairedChange(method, data, "Results", kept, sizeof kept);
    // Killed after the method's commit, before the results'.
    return begun && put(method, "Times", "moved by the run") ? 0 : 1;
  });
  ASSERT_EQ(win::child::Wait(child), 0);
  ASSERT_EQ(RunPatch(), 0) << Log();
  StopMonitor();
  EXPECT_EQ(UninstallUpdate(kSampleTitle), 0);
  EXPECT_EQ(get(method, "Times"), "before the run");
  EXPECT_EQ(get(data, "Results"), "none");
}

}  // namespace
}  // namespace setup
