// The log, the proceed and search dialogs, folder routines, launching,
// restarting and folder permissions.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_state.h"
#include "setup_dialogs.h"
#include "setup_log.h"
#include "setup_test_root.h"
#include "system_routines.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_security.h"
#include "win/win_user.h"

namespace setup {
namespace {

using LogTest = SetupRootTest;

// A LogLine before LogStart drops the line and clears logPath, so logging stays off until a path
// is set and LogStart runs again.
TEST_F(LogTest, LinesEndInCrLfAndADeletedLogEndsLogging) {
  TheRun().logPath = "C:\\TEMP\\setup.txt";
  LogLine("before the start is lost");
  EXPECT_TRUE(TheRun().logPath.empty());
  TheRun().logPath = "C:\\TEMP\\setup.txt";
  LogStart();
  LogLine("=== Core");
  LogEnd();
  const std::string log = ReadHostFile("c/TEMP/setup.txt");
  // rfind from position 0 can only match at the start, so this is a prefix check: the log opens
  // with CR LF and then the start banner.
  EXPECT_EQ(log.rfind("\r\n;;; Logging started ", 0), 0u) << log;
  EXPECT_NE(log.find("\r\n=== Core\r\n;;; Logging ended "), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  // ctime's own line end became a blank.
  EXPECT_EQ(log.find("\n\r\n"), std::string::npos);
  // The log file is removed while logging is on. The next LogLine must end logging by clearing
  // logPath, and must not make the file again.
  std::filesystem::remove(Host("c/TEMP/setup.txt"));
  LogLine("lost");
  EXPECT_TRUE(TheRun().logPath.empty());
  EXPECT_FALSE(HostExists("c/TEMP/setup.txt"));
}

// f35 is "C:\" plus 32 letters, so 35 characters, and it is kept whole. At 36 characters the text
// becomes its first 34 characters followed by " ...".
TEST(SearchText, FoldersLongerThan35CharactersAreShortened) {
  const std::string f35 = "C:\\" + std::string(32, 'a');
  EXPECT_EQ(ShortFolderText(f35), f35);
  EXPECT_EQ(ShortFolderText(f35 + "b"), f35.substr(0, 34) + " ...");
}

using SearchTest = SetupRootTest;

TEST_F(SearchTest, TheSearchFindsTheFolderWithinTheLevelsAllowed) {
  WriteHostFile("c/Apps/Lab/Tools/ZLIB.DLL", "x");
  WriteHostFile("c/Apps/readme.txt", "x");
  struct Case {
    int levels;
    int result;
    const char* folder;
  } cases[] = {{0, 1, "C:\\Apps\\Lab\\Tools"}, {3, 1, "C:\\Apps\\Lab\\Tools"}, {2, 0, ""}, {1, 0, ""}};
  for (const Case& c : cases) {
    TheRun().searchLevels = c.levels;
    // The name is set again on each pass because a successful search replaces it with the folder
    // where the file was found.
    std::string name = "zlib.dll";
    EXPECT_EQ(SearchForFile(nullptr, "C:\\", &name), c.result) << c.levels;
    if (c.result == 1) {
      EXPECT_EQ(name, c.folder);
    }
  }
}

using LeftoverTest = SetupRootTest;

// A folder that cannot be listed is no folder without leftovers: the
// cleanup names it, and what it holds stays; a folder that is not there,
// or holds nothing matching, is an empty one.
TEST_F(LeftoverTest, FoldersThatCannotBeListedAreNamedNotTakenAsEmpty) {
  WriteHostFile("c/Workstation/STP1A2B.TMP", "half a copy");
  WriteHostFile("c/TEMP/stp3C4D/bin/zeph.exe", "extracted");
  char temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  // The planned listing failure stays set through both calls below and is cleared before any
  // check, so that the later calls in this test list normally.
  win::faults::PlanListingFailure(1);
  const std::vector<std::string> unlisted = RemoveLeftoverTemporaries("C:\\Workstation");
  std::vector<std::string> names;
  const bool listed = ListMatchingNames("C:\\Workstation\\*.GID", false, &names);
  win::faults::PlanListingFailure(0);
  // Both the given folder and the temporary folder are reported as not listed, in that order. The
  // temporary folder appears as GetTempPathA spelled it, and its leftovers stay.
  EXPECT_EQ(unlisted, (std::vector<std::string>{"C:\\Workstation", temp}));
  EXPECT_FALSE(listed);
  EXPECT_TRUE(HostExists("c/Workstation/STP1A2B.TMP"));
  EXPECT_TRUE(HostExists("c/TEMP/stp3C4D/bin/zeph.exe"));

  // A folder that lists but holds no match, and a folder that is not there, both count as listed
  // with no names.
  EXPECT_TRUE(ListMatchingNames("C:\\Workstation\\*.GID", false, &names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(ListMatchingNames("C:\\Nowhere\\*.GID", false, &names));
  EXPECT_TRUE(names.empty());
  // With listing back, the same cleanup removes the STP*.TMP file and the stp folder under TEMP,
  // and reports no folder.
  EXPECT_TRUE(RemoveLeftoverTemporaries("C:\\Workstation").empty());
  EXPECT_FALSE(HostExists("c/Workstation/STP1A2B.TMP"));
  EXPECT_FALSE(HostExists("c/TEMP/stp3C4D"));
}

// The temporaries a stopped run left beside a file it was replacing: a
// folder that cannot be listed is said in the log and tried again by the
// next call, never taken as cleared; the call itself goes on.
TEST_F(LeftoverTest, StaleTemporariesOfAFolderThatCannotBeListedAreTriedAgain) {
  WriteHostFile("c/Workstation/core.dll.~99999999-4", "a copy never put in place");
  TheRun().logPath = "C:\\TEMP\\setup.txt";
  // LogStart must succeed, otherwise the failure message would never reach the log checked below.
  ASSERT_TRUE(LogStart());
  win::faults::PlanListingFailure(1);
  // This call fails to list the folder and leaves the copy. The second call, made after listing is
  // restored, removes it. So a failed listing is not remembered as done.
  RemoveLeftoverTemporariesIn("C:\\Workstation");
  win::faults::PlanListingFailure(0);
  EXPECT_TRUE(HostExists("c/Workstation/core.dll.~99999999-4"));
  RemoveLeftoverTemporariesIn("C:\\Workstation");
  LogEnd();
  EXPECT_FALSE(HostExists("c/Workstation/core.dll.~99999999-4"));
  const std::string log = ReadHostFile("c/TEMP/setup.txt");
  EXPECT_NE(log.find("Leftover temporary files in C:\\Workstation could not be removed: the folder could not be "
                     "listed\r\n"),
            std::string::npos)
      << log;
}

using FolderTest = SetupRootTest;

// MakeFolderPath succeeds again on a path that already exists. It fails where a file stands in
// place of a folder. CreateDirectoryTree treats its last part as a file name and makes only the
// folders above it.
TEST_F(FolderTest, FolderPathsAndTreesAreMadeLevelByLevel) {
  EXPECT_TRUE(MakeFolderPath("D:\\Lab\\Zeph\\bin"));
  EXPECT_TRUE(FolderExists("D:\\Lab\\Zeph\\bin"));
  EXPECT_TRUE(MakeFolderPath("D:\\Lab\\Zeph\\bin"));
  WriteHostFile("d/file", "x");
  EXPECT_FALSE(MakeFolderPath("D:\\file\\sub"));
  CreateDirectoryTree("C:\\TEMP\\stp1\\bin\\a.dll");
  EXPECT_TRUE(FolderExists("C:\\TEMP\\stp1\\bin"));
  EXPECT_FALSE(FolderExists("C:\\TEMP\\stp1\\bin\\a.dll"));
  EXPECT_TRUE(FileExistsPlain("D:\\file"));
  EXPECT_FALSE(FileExistsPlain("D:\\Lab"));
}

using LaunchTest = SetupRootTest;

TEST_F(LaunchTest, AStartedProgramIsSuccessWhetherOrNotItIsWaitedFor) {
  // The program is a shell script marked executable so the launcher can start it on the host.
  // Because the launch waits for it, fixed.txt exists once the call returns.
  WriteHostFile("d/PATCH/fix.exe", "#!/bin/sh\necho done > fixed.txt\n");
  chmod(Host("d/PATCH/fix.exe").c_str(), 0755);
  TheRun().logPath = "C:\\TEMP\\setup.txt";
  LogStart();
  EXPECT_EQ(LaunchAndWait("D:\\PATCH\\fix.exe", "", "D:\\PATCH", true, true), 1);
  EXPECT_EQ(ReadHostFile("d/PATCH/fixed.txt"), "done\n");
  // With both flags false the start alone counts as success and the call returns 1.
  EXPECT_EQ(LaunchAndWait("D:\\PATCH\\fix.exe", "", "D:\\PATCH", false, false), 1);
  // A missing program returns 0. It shows a box captioned "Launch Error: <path>" and logs an
  // "Error Launching" line.
  EXPECT_EQ(LaunchAndWait("D:\\PATCH\\none.exe", "-x", "D:\\PATCH", true, true), 0);
  const auto boxes = win::script::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, "Launch Error: D:\\PATCH\\none.exe");
  EXPECT_NE(boxes.back().text.find("cannot find the file"), std::string::npos);
  const std::string log = ReadHostFile("c/TEMP/setup.txt");
  // Empty arguments leave two spaces between "args=" and "from".
  EXPECT_NE(log.find("Launched D:\\PATCH\\fix.exe args=  from D:\\PATCH\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Error Launching D:\\PATCH\\none.exe args= -x from D:\\PATCH\r\n"), std::string::npos) << log;
}

using RestartTest = SetupRootTest;

TEST_F(RestartTest, TheRestartAsksAndNeverForcesApplicationsClosed) {
  const size_t before = win::security::RestartRequests().size();
  // With KELT_SHUTDOWN_PRIVILEGE set to 0, the restart records no request. After the variable is
  // unset, the second call records exactly one.
  setenv("KELT_SHUTDOWN_PRIVILEGE", "0", 1);
  RestartWindows(nullptr);
  unsetenv("KELT_SHUTDOWN_PRIVILEGE");
  EXPECT_EQ(win::security::RestartRequests().size(), before);
  RestartWindows(nullptr);
  const auto after = win::security::RestartRequests();
  ASSERT_EQ(after.size(), before + 1);
  // The flags are EWX_REBOOT alone, so no force flag is added and applications are asked, not
  // forced, to close.
  EXPECT_EQ(after.back(), static_cast<UINT>(EWX_REBOOT));
  const auto boxes = win::script::MessageBoxLog();
  // The two calls produce two boxes, and the first asks the user to close applications before
  // pressing OK.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "The Workstation must restart now. Please close all applications, then press OK");
}

using ProceedTest = SetupRootTest;

TEST_F(ProceedTest, YesCarriesTheReadmeChoiceAndNoDeclines) {
  // The dialogs are registered first so that the kProceedDialog resource can be created below.
  RegisterSetupDialogs(GetModuleHandleA(nullptr));
  TheRun().title = "Fix 7";
  TheRun().welcome = "Welcome to fix 7";
  TheRun().readmePresent = 1;
  const char* q = "Proceed with the installation?";
  // The script runs once the dialog is up. The checked box reflects readmePresent being 1, and
  // pressing Yes then gives 1 and sets viewReadme.
  win::script::OnNextDialog([](HWND dlg) {
    EXPECT_EQ(win::script::Text(dlg), "Fix 7");
    EXPECT_EQ(win::script::GetField(dlg, kWelcomeText), "Welcome to fix 7");
    EXPECT_TRUE(win::script::IsChecked(dlg, kReadmeCheck));
    win::script::PressButton(dlg, IDYES);
  });
  // The question text reaches the dialog through the LPARAM.
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kProceedDialog), nullptr, ProceedDlgProc,
                            reinterpret_cast<LPARAM>(q)),
            1);
  EXPECT_EQ(TheRun().viewReadme, 1);
  // The box is unchecked and No is pressed, so the dialog declines with 0.
  win::script::OnNextDialog([](HWND dlg) {
    win::script::SetCheck(dlg, kReadmeCheck, false);
    win::script::PressButton(dlg, IDNO);
  });
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kProceedDialog), nullptr, ProceedDlgProc,
                            reinterpret_cast<LPARAM>(q)),
            0);
}

using PermissionTest = SetupRootTest;

TEST_F(PermissionTest, TheInstallFolderGoesToSignedInUsersWithoutControlOfPermissions) {
  WriteHostFile("c/Workstation/a.dll", "x");
  WriteHostFile("c/Workstation/bin/b.dll", "x");
  WriteHostFile("c/Workstation/Security/keys", "x");
  WriteHostFile("c/Workstation/workstation.ini", "[x]\n");
  TheRun().workstationIni = "C:\\Workstation\\workstation.ini";
  // Every path checked below gets exactly one allow entry for Authenticated Users, inherited by
  // subfolders and files. The entry holds neither GENERIC_ALL nor the two bits named in the
  // message.
  FixInstallDirPermissions("C:\\Workstation");
  for (const char* path : {"C:\\Workstation\\a.dll", "C:\\Workstation\\bin", "C:\\Workstation\\workstation.ini"}) {
    const auto acl = win::security::AccessList(path);
    ASSERT_EQ(acl.size(), 1u) << path;
    EXPECT_EQ(acl[0].trustee, "Authenticated Users");
    EXPECT_TRUE(acl[0].grant);
    EXPECT_EQ(acl[0].mask & GENERIC_ALL, 0u);
    EXPECT_EQ(acl[0].mask & 0x000C0000u, 0u) << "no WRITE_DAC or WRITE_OWNER";
    EXPECT_EQ(acl[0].inheritance, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  }
  // The Security folder gets no entry, and b.dll inside bin gets no entry of its own.
  EXPECT_TRUE(win::security::AccessList("C:\\Workstation\\Security").empty());
  EXPECT_TRUE(win::security::AccessList("C:\\Workstation\\bin\\b.dll").empty());
}

}  // namespace
}  // namespace setup
