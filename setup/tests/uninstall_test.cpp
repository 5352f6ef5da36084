// The uninstaller: records of any length, records it cannot act on, what
// it says it did, and what it leaves once everything is undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_install.h"
#include "installer_run.h"
#include "setup_run_fixture.h"
#include "uninstall.h"
#include "update_order.h"
#include "win/win_kernel.h"
#include "win/win_registry.h"

namespace setup {
namespace {

class UninstallTest : public InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    ASSERT_TRUE(WriteSetupRegValue("PatchDir", "C:\\Workstation\\Patch000"));
  }
  // What the installer does to a file: its way back, then the new bytes.
  void Replace(const std::string& winPath, const std::string& hostRel, const std::string& bytes) {
    ASSERT_TRUE(KeepWayBack(winPath));
    WriteHostFile(hostRel, bytes);
  }
};

TEST_F(UninstallTest, RecordsOfAnyLengthAreUndoneAndSaidSo) {
  // An install folder deep enough that the record is 325 characters long.
  std::string deep = "C:\\Workstation";
  std::string deepHost = "c/Workstation";
  while (deep.size() < 310) {
    deep += "\\Instrument Methods Folder";
    deepHost += "/Instrument Methods Folder";
  }
  const std::string file = deep + "\\method_defaults.ini";
  std::filesystem::create_directories(Host(deepHost));
  WriteHostFile(deepHost + "/method_defaults.ini", "as shipped");
  Replace(file, deepHost + "/method_defaults.ini", "updated");
  ASSERT_GT(file.size(), 320u);
  Replace("C:\\Workstation\\added.dll", "c/Workstation/added.dll", "new file");
  WriteHostFile("c/Workstation/zeph.val", "validation before");
  ASSERT_TRUE(CopyFileA("C:\\Workstation\\zeph.val", "C:\\Workstation\\Patch000\\zeph.val", FALSE));
  WriteHostFile("c/Workstation/zeph.val", "validation after");

  const UninstallReport r = UndoUpdate("Fix 7");
  ASSERT_TRUE(r.found);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(ReadHostFile(deepHost + "/method_defaults.ini"), "as shipped");
  EXPECT_FALSE(HostExists("c/Workstation/added.dll"));
  EXPECT_EQ(ReadHostFile("c/Workstation/zeph.val"), "validation before");
  ASSERT_EQ(r.restored.size(), 2u);
  EXPECT_EQ(r.restored[0], file);
  EXPECT_EQ(r.restored[1], "C:\\Workstation\\zeph.val");
  ASSERT_EQ(r.removed.size(), 1u);
  EXPECT_EQ(r.removed[0], "C:\\Workstation\\added.dll");
  // Undone: its records and backups are gone, a second undo finds nothing.
  EXPECT_FALSE(HostExists("c/Workstation/Patch000"));
  EXPECT_EQ(Record(1), "");
  EXPECT_EQ(UninstallUpdate("Fix 7"), -1);
}

TEST_F(UninstallTest, ARecordThatCannotBeActedOnIsNamedAndCounted) {
  WriteHostFile("c/Workstation/a.dll", "a old");
  Replace("C:\\Workstation\\a.dll", "c/Workstation/a.dll", "a new");
  // A file recorded with neither a backup nor the mark of an added file:
  // removing it could lose the workstation's own file, so it stays.
  WriteHostFile("c/Workstation/ghost.dll", "the workstation's");
  ASSERT_TRUE(RecordBackup("C:\\Workstation\\ghost.dll"));
  // A record that is no path at all.
  ASSERT_TRUE(RecordBackup("ghost"));
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, TheRun().patchKey.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  const DWORD number = 7;
  ASSERT_EQ(RegSetValueExA(k, "4", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number), ERROR_SUCCESS);
  RegCloseKey(k);

  const UninstallReport r = UndoUpdate("Fix 7");
  EXPECT_EQ(ReadHostFile("c/Workstation/ghost.dll"), "the workstation's");
  // Checked whole before any change: refused, nothing undone.
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(ReadHostFile("c/Workstation/a.dll"), "a new");
  EXPECT_TRUE(r.restored.empty() && r.removed.empty() && r.settings.empty());
  ASSERT_EQ(r.problems.size(), 3u);
  EXPECT_EQ(r.problems[0], "record 3 names no file: it cannot be undone");
  EXPECT_EQ(r.problems[1], "record 4 names no file: it cannot be undone");
  EXPECT_EQ(r.problems[2], "C:\\Workstation\\ghost.dll has no backup in C:\\Workstation\\Patch000: it is left as it is");
  // Nothing is forgotten while something is left to undo.
  EXPECT_TRUE(HostExists("c/Workstation/Patch000"));
  EXPECT_EQ(Record(1), "C:\\Workstation\\a.dll");
  EXPECT_EQ(UninstallUpdate("Fix 7"), 3);
}

// Two updates that both record one backup folder (a damaged record, or
// records of a version that gave a killed run's folder away): undoing one
// leaves the folder to the other, whose backups are in it.
TEST_F(UninstallTest, ABackupFolderAnotherUpdateRecordsIsLeftToIt) {
  WriteHostFile("c/Workstation/a.dll", "a old");
  Replace("C:\\Workstation\\a.dll", "c/Workstation/a.dll", "a new");
  TheRun().patchKey = PatchRegistryKey("Fix 8");
  ASSERT_TRUE(WriteSetupRegValue("PatchDir", "C:\\Workstation\\Patch000"));
  ASSERT_TRUE(WriteInstalledUpdates({"Fix 8", "Fix 7"}));

  const UninstallReport r = UndoUpdate("Fix 7");
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(ReadHostFile("c/Workstation/a.dll"), "a old");
  EXPECT_TRUE(HostExists("c/Workstation/Patch000")) << "it is the other update's too";
  EXPECT_EQ(InstalledUpdates(), std::vector<std::string>{"Fix 8"});
  EXPECT_EQ(UndoUpdate("Fix 8").problems.size(), 0u);
  EXPECT_FALSE(HostExists("c/Workstation/Patch000"));
  EXPECT_TRUE(InstalledUpdates().empty());
}

// A later update that recorded the same file under another spelling (as an
// earlier release wrote its records) still holds the earlier one back.
TEST_F(UninstallTest, ALaterUpdateOnTheSameFileUnderAnotherNameHoldsItBack) {
  WriteHostFile("c/Workstation/bin/a.dll", "a old");
  Replace("C:\\Workstation\\bin\\a.dll", "c/Workstation/bin/a.dll", "a of fix 7");
  TheRun().patchKey = PatchRegistryKey("Fix 8");
  TheRun().backupFolder = "C:\\Workstation\\Patch001";
  TheRun().backupCounter = 1;
  ASSERT_TRUE(WriteSetupRegValue("PatchDir", TheRun().backupFolder));
  Replace("C:\\WORKSTATION\\BIN\\X\\..\\A.DLL ", "c/Workstation/bin/a.dll", "a of fix 8");
  ASSERT_TRUE(WriteInstalledUpdates({"Fix 7", "Fix 8"}));
  const UninstallReport r = UndoUpdate("Fix 7");
  EXPECT_EQ(r.refusedBy, std::vector<std::string>{"Fix 8"});
  EXPECT_EQ(ReadHostFile("c/Workstation/bin/a.dll"), "a of fix 8");
  EXPECT_EQ(UninstallUpdate("Fix 8"), 0);
  EXPECT_EQ(UninstallUpdate("Fix 7"), 0);
  EXPECT_EQ(ReadHostFile("c/Workstation/bin/a.dll"), "a old");
}

// The stored list of installed updates, one title a line, whatever else the
// value holds.
TEST(InstalledUpdatesText, OneTitleALineBlankLinesAndLineEndsLeftOut) {
  EXPECT_EQ(ParseInstalledUpdates("Fix 7\r\nSP 3\n\nFix 7\n"), (std::vector<std::string>{"Fix 7", "SP 3", "Fix 7"}));
  EXPECT_EQ(ParseInstalledUpdates(std::string("A\0B\nC", 5)), (std::vector<std::string>{"AB", "C"}));
  EXPECT_TRUE(ParseInstalledUpdates("").empty());
  EXPECT_EQ(ParseInstalledUpdates(std::string(10000, '\n') + "X"), std::vector<std::string>{"X"});
}

}  // namespace
}  // namespace setup
