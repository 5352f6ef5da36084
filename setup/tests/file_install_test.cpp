// Installing single files: the four modes, versions, backups and their
// records, compressed sources, self-registration and locked files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "file_install.h"
#include "uninstall.h"
#include "script_format.h"
#include "setup_run_fixture.h"
#include "win/win_kernel.h"
#include "win/win_faults.h"
#include "win/win_lz.h"

namespace setup {
namespace {

using FileInstallTest = InstallRunTest;

// Deleting what a pattern matches: a folder without matches (or no folder)
// is nothing to delete; one that cannot be listed is no empty one.
TEST_F(FileInstallTest, DeletingMatchesOfAFolderThatCannotBeListedFails) {
  CreateDirectoryA("C:\\Old", nullptr);
  WriteHostFile("c/Old/a.tmp", "a");
  int count = -1;
  // A pattern that matches nothing in an existing folder, or one whose folder is missing, still
  // returns 1 and leaves count at 0.
  EXPECT_EQ(DeleteMatchingFiles("C:\\Old\\*.none", &count), 1);
  EXPECT_EQ(DeleteMatchingFiles("C:\\Missing\\*.tmp", &count), 1);
  EXPECT_EQ(count, 0);
  // A listing failure is armed for the next call and cleared right after it, so the later calls
  // list normally. A folder that cannot be listed returns 0 and deletes nothing.
  win::faults::PlanListingFailure(1);
  const int unlisted = DeleteMatchingFiles("C:\\Old\\*.tmp", &count);
  win::faults::PlanListingFailure(0);
  EXPECT_EQ(unlisted, 0);
  EXPECT_TRUE(HostExists("c/Old/a.tmp"));
  // With listing working again, the same pattern finds the one match: count becomes 1 and the file
  // is gone.
  EXPECT_EQ(DeleteMatchingFiles("C:\\Old\\*.tmp", &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(HostExists("c/Old/a.tmp"));
}

// Each case sets up an installed file and a fresh one, installs with a mode, and then checks which
// text remains and how the last log line ends.
TEST_F(FileInstallTest, ModesAndVersionsDecideWhatIsCopied) {
  struct Case {
    const char* what;
    int mode;
    uint16_t installed[3];  // 0: no installed file; {1,0,0} with text but no version: see hasVersion
    bool installedVersion;
    uint16_t fresh[3];
    const char* result;  // file text afterwards
    // The expected end of the last log line. When both files carry versions, it shows the
    // installed version and then the fresh one, each with four parts.
    const char* logTail;
  } cases[] = {
      {"update, same version", kUpdate, {6, 2, 5}, true, {6, 2, 5}, "new", " 6.2.5.0 6.2.5.0  - Updated"},
      {"update, newer", kUpdate, {6, 2, 5}, true, {6, 2, 9}, "new", " 6.2.5.0 6.2.9.0  - Updated"},
      {"update over a higher version", kUpdate, {6, 3, 0}, true, {6, 2, 9}, "old", " 6.3.0.0 6.2.9.0  - Not Updated"},
      {"update, build higher only", kUpdate, {6, 2, 10}, true, {6, 2, 9}, "old", " - Not Updated"},
      {"update without versions", kUpdate, {1, 0, 0}, false, {0, 0, 0}, "new", " bytes) - Updated"},
      {"always over a higher version", kAlways, {7, 0, 0}, true, {6, 0, 0}, "new", " bytes) - Updated"},
      {"never with the file there", kNever, {6, 0, 0}, true, {6, 1, 0}, "old", " (no overwrite)"},
      {"never, new file", kNever, {0, 0, 0}, false, {6, 1, 0}, "new", " - Updated"},
  };
  for (const Case& c : cases) {
    // The bin folder is cleared so that a file left by one case cannot become the installed file
    // of the next.
    std::filesystem::remove_all(Host("c/Workstation/bin"));
    if (c.installed[0]) {
      // installed[0] only tells whether a file is there. When installedVersion is false, a major
      // of 0 is passed instead, so the file has text but no version, as in the "update without
      // versions" case.
      VersionedFile("c/Workstation/bin/a.dll", "old", c.installedVersion ? c.installed[0] : 0, c.installed[1],
                    c.installed[2]);
    }
    VersionedFile("d/PATCH/bin/a.dll", "new", c.fresh[0], c.fresh[1], c.fresh[2]);
    // Every mode returns 1, including the cases that keep the old file.
    ASSERT_EQ(InstallFile(nullptr, "D:\\PATCH\\bin\\a.dll", "a.dll", kDest, "bin", c.mode, 0, 0), 1) << c.what;
    // Only the leading three characters are compared, since they hold the case's text, "old" or
    // "new".
    const std::string text = ReadHostFile("c/Workstation/bin/a.dll").substr(0, 3);
    EXPECT_EQ(text, c.result) << c.what;
    const std::string log = Log();
    // The search for the line break starts three characters from the end, which skips the log's
    // trailing CRLF. For "A\r\nB\r\n" (size 6), rfind from 3 finds 1, and +2 gives "B\r\n".
    const std::string last = log.substr(log.rfind("\r\n", log.size() - 3) + 2);
    EXPECT_NE(last.find(c.logTail), std::string::npos) << c.what << ": " << last;
    // The logged destination has its folder upper-cased but keeps the file name as given.
    EXPECT_NE(last.find("C:\\WORKSTATION\\BIN\\a.dll"), std::string::npos) << c.what << ": " << last;
  }
  // Keeping the old file counts as a decision, not a failure, in every case.
  EXPECT_EQ(TheRun().failed, 0);
}

TEST_F(FileInstallTest, BackupsOfSameNamedFilesKeepTheirFoldersAndAreRecorded) {
  // With PatchDir naming the backup folder, backups go below it as the drive letter plus the
  // upper-cased folders. That way the two a.dll files cannot overwrite each other's backup.
  ASSERT_TRUE(WriteSetupRegValue("PatchDir", TheRun().backupFolder));
  WriteHostFile("c/Workstation/a.dll", "top old");
  WriteHostFile("c/Workstation/bin/a.dll", "bin old");
  WriteHostFile("d/PATCH/a.dll", "top new");
  WriteHostFile("d/PATCH/bin/a.dll", "bin new");
  WriteHostFile("d/PATCH/new.dll", "brand new");
  InstallFile(nullptr, "D:\\PATCH\\a.dll", "a.dll", kDest, "", kAlways, 0, 0);
  InstallFile(nullptr, "D:\\PATCH\\bin\\a.dll", "a.dll", kDest, "bin", kAlways, 0, 0);
  InstallFile(nullptr, "D:\\PATCH\\new.dll", "new.dll", kDest, "", kAlways, 0, 0);
  InstallFile(nullptr, "D:\\PATCH\\new.dll", "kept.dll", kDest, "", kAlways, 1, 0);  // KEEP: no backup
  EXPECT_EQ(ReadHostFile("c/Workstation/Patch000/C/WORKSTATION/a.dll"), "top old");
  EXPECT_EQ(ReadHostFile("c/Workstation/Patch000/C/WORKSTATION/BIN/a.dll"), "bin old");
  // Records are numbered in install order. new.dll is recorded even though it had no earlier file
  // to back up.
  EXPECT_EQ(Record(1), "C:\\WORKSTATION\\a.dll");
  EXPECT_EQ(Record(2), "C:\\WORKSTATION\\BIN\\a.dll");
  EXPECT_EQ(Record(3), "C:\\WORKSTATION\\new.dll");
  // Recorded as changed, so that an earlier update's undo waits for it,
  // with nothing taken: its undo leaves it.
  EXPECT_EQ(Record(4), "C:\\WORKSTATION\\kept.dll");
  EXPECT_FALSE(HostExists("c/Workstation/Patch000/C/WORKSTATION/kept.dll"));
  EXPECT_EQ(ReadHostFile("c/Workstation/kept.dll"), "brand new");
  // A return of 0 means every record was undone: a.dll comes back, new.dll is deleted, and
  // kept.dll stays.
  EXPECT_EQ(UninstallUpdate(TheRun().title), 0);
  EXPECT_EQ(ReadHostFile("c/Workstation/a.dll"), "top old");
  EXPECT_FALSE(HostExists("c/Workstation/new.dll"));
  EXPECT_EQ(ReadHostFile("c/Workstation/kept.dll"), "brand new");
}

TEST_F(FileInstallTest, RemoveKeepsABackupAndItsRecord) {
  WriteHostFile("c/Workstation/old.dll", "retired");
  // For a removal the source only has to exist; its empty content plays no part here.
  WriteHostFile("d/PATCH/old.dll", "");
  ASSERT_EQ(InstallFile(nullptr, "D:\\PATCH\\old.dll", "old.dll", kDest, "", kRemove, 0, 0), 1);
  EXPECT_FALSE(HostExists("c/Workstation/old.dll"));
  EXPECT_EQ(ReadHostFile("c/Workstation/Patch000/C/WORKSTATION/old.dll"), "retired");
  EXPECT_EQ(Record(1), "C:\\WORKSTATION\\old.dll");
  // Removing a file that is already gone still returns 1 and does not fail the run; it only logs
  // "Not Removed".
  ASSERT_EQ(InstallFile(nullptr, "D:\\PATCH\\old.dll", "old.dll", kDest, "", kRemove, 0, 0), 1);
  EXPECT_NE(Log().find("Remove file: C:\\WORKSTATION\\old.dll does not exist. Not Removed\r\n"), std::string::npos);
  EXPECT_NE(Log().find("Removing file: C:\\WORKSTATION\\old.dll\r\n"), std::string::npos);
  EXPECT_EQ(TheRun().failed, 0);
}

// A file line whose name or sub-folder leads out of its keyword's folder
// writes and removes nothing and fails the run; one that climbs past the
// drive's top and back into it names the file inside, whose backup lies in
// the backup folder, and comes back from there.
TEST_F(FileInstallTest, ADestinationOutsideItsFolderIsRefusedAndOneInsideKeepsItsBackup) {
  WriteHostFile("c/data/victim.txt", "the lab's own file");
  WriteHostFile("d/PATCH/f.dll", "patched");
  const struct {
    const char* name;
    const char* sub;
    int keyword;
    int mode;
  } outside[] = {
      {"..\\..\\escape1.txt", "", kDest, kAlways},
      {"escape2.txt", "..\\..", kDest, kAlways},
      {"x.txt", "bin\\..\\..\\TEMP", kWindows, kAlways},
      {"..\\..\\data\\victim.txt", "", kDest, kRemove},
      {"victim.txt", "..\\data", kDest, kRemove},
      {"/../data/victim.txt", "", kDest, kRemove},
  };
  for (const auto& c : outside) {
    SCOPED_TRACE(std::string(c.sub) + " / " + c.name);
    // failed is reset for each case, so each refusal must count exactly once.
    TheRun().failed = 0;
    EXPECT_EQ(InstallFile(nullptr, "D:\\PATCH\\f.dll", c.name, c.keyword, c.sub, c.mode, 0, 0), 1);
    EXPECT_EQ(TheRun().failed, 1);
    EXPECT_EQ(ReadHostFile("c/data/victim.txt"), "the lab's own file");
    EXPECT_FALSE(HostExists("c/escape1.txt") || HostExists("c/escape2.txt") || HostExists("c/TEMP/x.txt"));
    // A refused line leaves no record, so nothing is left for the uninstaller to undo.
    EXPECT_EQ(Record(1), "");
  }
  TheRun().failed = 0;
  ASSERT_TRUE(WriteSetupRegValue("PatchDir", TheRun().backupFolder));
  WriteHostFile("c/Workstation/bin/quant.dll", "quantitation");
  ASSERT_EQ(InstallFile(nullptr, "D:\\PATCH\\f.dll", "..\\..\\..\\..\\..\\Workstation\\bin\\quant.dll", kDest, "",
                        kRemove, 0, 0),
            1);
  EXPECT_EQ(TheRun().failed, 0);
  EXPECT_FALSE(HostExists("c/Workstation/bin/quant.dll"));
  // The record keeps the case of the resolved name, "Workstation", rather than the upper-cased
  // keyword folder.
  EXPECT_EQ(Record(1), "C:\\Workstation\\bin\\quant.dll");
  // The backup path is the backup folder, then the drive letter, then the resolved path with its
  // ".." steps removed.
  EXPECT_EQ(BackupPathFor("C:\\Workstation\\Patch000", "C:\\WORKSTATION\\..\\..\\..\\Workstation\\bin\\quant.dll"),
            "C:\\Workstation\\Patch000\\C\\Workstation\\bin\\quant.dll");
  EXPECT_EQ(UninstallUpdate(TheRun().title), 0);
  EXPECT_EQ(ReadHostFile("c/Workstation/bin/quant.dll"), "quantitation");
}

// Whichever write the disk fills at (the backup's copy, its record, the
// temporary copy, the file itself), a file that was changed has its record
// and its way back, and the uninstaller brings back the workstation.
TEST_F(FileInstallTest, AFullDiskAtAnyWriteLeavesEveryChangedFileWithItsWayBack) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file there
    int mode;
  } cases[] = {
      {"replace", "old bytes", kAlways},
      {"add", nullptr, kAlways},
      {"remove", "retired bytes", kRemove},
  };
  WriteHostFile("d/PATCH/f.dll", "new bytes");
  for (const Case& c : cases) {
    // The disk is made full from write 1 through write 8, so each step of the install meets the
    // failure in one pass or another.
    for (int full = 1; full <= 8; ++full) {
      SCOPED_TRACE(std::string(c.what) + ", disk full from write " + std::to_string(full));
      // Each pass recreates the backup folder and resets PatchDir, so every attempt starts with
      // the same backup place.
      std::filesystem::create_directories(Host("c/Workstation/Patch000"));
      ASSERT_TRUE(WriteSetupRegValue("PatchDir", "C:\\Workstation\\Patch000"));
      std::filesystem::remove(Host("c/Workstation/f.dll"));
      if (c.before) WriteHostFile("c/Workstation/f.dll", c.before);
      TheRun().failed = 0;
      // The counter is reset so that each pass numbers its record from 1, which is the record
      // checked below.
      TheRun().backupCounter = 1;
      win::faults::Plan(0, full);
      InstallFile(nullptr, "D:\\PATCH\\f.dll", "f.dll", kDest, "", c.mode, 0, 0);
      // The fault is cleared before the checks and the uninstall, so that restoring can write.
      win::faults::Plan(0, 0);
      // An existing file counts as changed when it is gone or its text differs; an added one
      // counts as changed when it exists.
      const bool changed = c.before ? !HostExists("c/Workstation/f.dll") ||
                                          ReadHostFile("c/Workstation/f.dll") != c.before
                                    : HostExists("c/Workstation/f.dll");
      if (changed) {
        EXPECT_EQ(Record(1), "C:\\WORKSTATION\\f.dll");
      } else if (TheRun().failed == 0) {
        // If nothing changed, the run must have failed; a silent success is reported here.
        ADD_FAILURE() << "nothing changed, yet the run did not fail";
      }
      const int left = UninstallUpdate("Fix 7");
      // -1 is accepted only when nothing changed and so nothing was left to undo.
      EXPECT_TRUE(left == 0 || (left == -1 && !changed)) << left;
      // Whatever write failed, the workstation ends as it began.
      if (c.before)
        EXPECT_EQ(ReadHostFile("c/Workstation/f.dll"), c.before);
      else
        EXPECT_FALSE(HostExists("c/Workstation/f.dll"));
    }
  }
}

TEST_F(FileInstallTest, CompressedSourcesAreInstalledExpanded) {
  // "library " plus 5000 letters gives 5008 bytes, the size the log must report for the expanded
  // file.
  const std::string body = "library " + std::string(5000, 'L');
  const auto packed = win::lz::Compress(std::vector<uint8_t>(body.begin(), body.end()), 'l');
  WriteHostFile("d/PATCH/lib.dl_", std::string(packed.begin(), packed.end()));
  ASSERT_EQ(InstallFile(nullptr, "D:\\PATCH\\lib.dl_", "lib.dll", kDest, "", kAlways, 0, 0), 1);
  EXPECT_EQ(ReadHostFile("c/Workstation/lib.dll"), body);
  EXPECT_NE(Log().find("Installing C:\\WORKSTATION\\lib.dll (5008 bytes) - Updated"), std::string::npos) << Log();
  // A damaged compressed source installs nothing.
  std::string damaged(packed.begin(), packed.end());
  // Cutting the packed data in half damages it. The earlier lib.dll must then survive, and the run
  // must count one failure.
  damaged.resize(damaged.size() / 2);
  WriteHostFile("d/PATCH/bad.dl_", damaged);
  InstallFile(nullptr, "D:\\PATCH\\bad.dl_", "lib.dll", kDest, "", kAlways, 0, 0);
  EXPECT_EQ(ReadHostFile("c/Workstation/lib.dll"), body);
  EXPECT_EQ(TheRun().failed, 1);
}

// The backup is a copy taken (and recorded) before the file is touched, so
// a file in use keeps its way back although it cannot be replaced.
TEST_F(FileInstallTest, ALockedFileIsNotReplacedAndKeepsItsWayBack) {
  WriteHostFile("c/Workstation/busy.dll", "in use");
  WriteHostFile("d/PATCH/busy.dll", "new");
  // The handle shares only reading, so writing or replacing the file is refused while it stays
  // open.
  HANDLE held = CreateFileA("C:\\Workstation\\busy.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // A failed copy still returns 1; the failure shows in the run's failed count, the log and the
  // message box.
  ASSERT_EQ(InstallFile(nullptr, "D:\\PATCH\\busy.dll", "busy.dll", kDest, "", kAlways, 0, 0), 1);
  CloseReadHandle(held);
  EXPECT_EQ(ReadHostFile("c/Workstation/busy.dll"), "in use");
  EXPECT_EQ(TheRun().failed, 1);
  // The record and the backup exist even though the copy failed, because both come before the file
  // is touched.
  EXPECT_EQ(Record(1), "C:\\WORKSTATION\\busy.dll");
  EXPECT_EQ(ReadHostFile("c/Workstation/Patch000/C/WORKSTATION/busy.dll"), "in use");
  EXPECT_NE(Log().find(" - COPY FAILED!"), std::string::npos) << Log();
  EXPECT_EQ(win::script::MessageBoxLog().back().caption, "Error Copying File!");
  // Not uninstallable: the copy itself fails.
  TheRun().uninstallable = 0;
  TheRun().failed = 0;
  held = CreateFileA("C:\\Workstation\\busy.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  InstallFile(nullptr, "D:\\PATCH\\busy.dll", "busy.dll", kDest, "", kAlways, 0, 0);
  CloseReadHandle(held);
  EXPECT_EQ(ReadHostFile("c/Workstation/busy.dll"), "in use");
  EXPECT_EQ(TheRun().failed, 1);
  EXPECT_NE(Log().find(" - COPY FAILED!"), std::string::npos);
  EXPECT_EQ(win::script::MessageBoxLog().back().caption, "Error Copying File!");
}

TEST_F(FileInstallTest, SelfRegistrationPassesTheQuotedPath) {
  WriteHostFile("c/WINDOWS/SYSTEM32/regsvr32.exe", "#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$2\" >> regsvr.txt\n");
  chmod(Host("c/WINDOWS/SYSTEM32/regsvr32.exe").c_str(), 0755);
  WriteHostFile("d/PATCH/ctl.ocx", "control");
  // The last argument asks for self-registration once the file is copied.
  ASSERT_EQ(InstallFile(nullptr, "D:\\PATCH\\ctl.ocx", "ctl.ocx", kDest, "Shared Controls", kAlways, 0, 1), 1);
  // The whole path, including its space, arrives as one second argument after /s, which shows that
  // it was passed quoted.
  EXPECT_EQ(ReadHostFile("c/WINDOWS/SYSTEM32/regsvr.txt"), "/s|" + Host("c/Workstation/Shared Controls/ctl.ocx") + "\n");
  EXPECT_NE(Log().find("Self Registered C:\\WORKSTATION\\SHARED CONTROLS\\ctl.ocx result:OK"), std::string::npos)
      << Log();
}

TEST_F(FileInstallTest, AMissingSourceOrFolderStopsBeforeAnythingChanges) {
  // A missing source returns 0, logs the message, and shows a message box, before any destination
  // folder or file is touched.
  EXPECT_EQ(InstallFile(nullptr, "D:\\PATCH\\none.dll", "none.dll", kDest, "", kAlways, 0, 0), 0);
  EXPECT_EQ(win::script::MessageBoxLog().back().caption, "Can't read source file");
  EXPECT_NE(Log().find("Can't read source file D:\\PATCH\\none.dll"), std::string::npos);
  WriteHostFile("d/PATCH/a.dll", "a");
  // A sub-folder that cannot be created also returns 0 before anything is copied.
  EXPECT_EQ(InstallFile(nullptr, "D:\\PATCH\\a.dll", "a.dll", kDest, "x\\y", kAlways, 0, 0), 0);
  EXPECT_NE(Log().find("Error Creating Folder: C:\\Workstation\\x\\y"), std::string::npos);
  // Neither stop counts in failed; each one reports only through its return value.
  EXPECT_EQ(TheRun().failed, 0);
}

}  // namespace
}  // namespace setup
