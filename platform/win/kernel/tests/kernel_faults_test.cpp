// Injected faults: a full disk from the Nth write fails every write path
// (files, copies, settings) as the real one would, leaving what was there;
// a kill at the Nth file call ends the process before that call does
// anything; temporaries of ended processes are found and removed.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "kernel_test_root.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_durable.h"
#include "win/win_file_facts.h"
#include "win/win_file_replace.h"
#include "win/win_profile.h"

namespace {

using KernelFaultsTest = KernelRootTest;

TEST_F(KernelFaultsTest, AFullDiskFailsEveryWriteFromTheNthOnAndKeepsWhatWasThere) {
  WriteHostFile("c/TEMP/a.txt", "old a");
  WriteHostFile("c/TEMP/b.txt", "old b");
  win::faults::Plan(0, 2);
  HANDLE h = CreateFileA("C:\\TEMP\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  EXPECT_TRUE(WriteFile(h, "first", 5, &put, nullptr)) << "the first write has room";
  EXPECT_FALSE(WriteFile(h, "second", 6, &put, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(put, 0u);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(ReadHostFile("c/TEMP/new.txt"), "first");
  EXPECT_FALSE(CopyFileA("C:\\TEMP\\a.txt", "C:\\TEMP\\b.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(ReadHostFile("c/TEMP/b.txt"), "old b");
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "C:\\TEMP\\x.ini"));
  EXPECT_FALSE(HostExists("c/TEMP/x.ini"));
  EXPECT_EQ(win::faults::CountsSoFar().writes, 4);
  win::faults::Plan(0, 0);
  EXPECT_TRUE(CopyFileA("C:\\TEMP\\a.txt", "C:\\TEMP\\b.txt", FALSE));
  EXPECT_EQ(ReadHostFile("c/TEMP/b.txt"), "old a");
}

TEST_F(KernelFaultsTest, AKillAtTheNthFileCallEndsTheProcessBeforeIt) {
  WriteHostFile("c/TEMP/one.txt", "1");
  WriteHostFile("c/TEMP/two.txt", "2");
  win::child::Child c = win::child::Start([](const std::function<void()>&) {
    win::faults::Plan(2, 0);
    DeleteFileA("C:\\TEMP\\one.txt");
    DeleteFileA("C:\\TEMP\\two.txt");  // the second file call: never made
    return 0;
  });
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(win::child::Wait(c), 128 + SIGKILL);
  EXPECT_FALSE(HostExists("c/TEMP/one.txt"));
  EXPECT_TRUE(HostExists("c/TEMP/two.txt"));
}

TEST_F(KernelFaultsTest, TemporariesOfEndedProcessesAreRemoved) {
  const std::string mine = win::facts::SiblingTempName("C:\\TEMP\\data.cfg");
  WriteHostFile("c/TEMP/" + mine.substr(8), "this process is writing it");
  WriteHostFile("c/TEMP/data.cfg.~99999999-3", "left by a process long gone");
  WriteHostFile("c/TEMP/notes.~99999999", "not such a name");
  WriteHostFile("c/TEMP/data.cfg", "kept");
  EXPECT_EQ(win::facts::RemoveStaleSiblingTemps("C:\\TEMP"), 1);
  EXPECT_FALSE(HostExists("c/TEMP/data.cfg.~99999999-3"));
  EXPECT_TRUE(HostExists("c/TEMP/" + mine.substr(8)));
  EXPECT_TRUE(HostExists("c/TEMP/notes.~99999999"));
  EXPECT_EQ(ReadHostFile("c/TEMP/data.cfg"), "kept");
}

// A copy whose source cannot be read fails and leaves the target as it was
// (absent, or its old bytes and journal), never a copy cut short: at each
// read of the source and of its journal, that read alone or every one from
// it on, and past a byte.
TEST_F(KernelFaultsTest, ACopyWhoseSourceCannotBeReadFailsAndLeavesTheTarget) {
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 23);
  WriteHostFile("c/TEMP/src.kms", bytes);
  WriteHostFile("c/TEMP/src.kms-journal", "pages that undo a half-done commit");
  const auto temps = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(Host("c/TEMP")))
      n += e.path().filename().string().find(".~") != std::string::npos;
    return n;
  };
  const struct {
    const char* what;
    const char* old;  // the target's bytes before (null: none)
    BOOL failIfExists;
  } cases[] = {{"to a new file", nullptr, TRUE}, {"over a file", "old bytes", FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reset = [&] {
      std::filesystem::remove(Host("c/TEMP/dst.kms"));
      std::filesystem::remove(Host("c/TEMP/dst.kms-journal"));
      if (c.old) {
        WriteHostFile("c/TEMP/dst.kms", c.old);
        WriteHostFile("c/TEMP/dst.kms-journal", "the old file's journal");
      }
    };
    const auto copy = [&] { return CopyFileA("C:\\TEMP\\src.kms", "C:\\TEMP\\dst.kms", c.failIfExists); };
    const auto judge = [&](BOOL copied) {
      if (copied) {
        EXPECT_EQ(ReadHostFile("c/TEMP/dst.kms"), bytes);
        EXPECT_EQ(ReadHostFile("c/TEMP/dst.kms-journal"), "pages that undo a half-done commit");
      } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
        EXPECT_EQ(HostExists("c/TEMP/dst.kms"), c.old != nullptr);
        if (c.old) {
          EXPECT_EQ(ReadHostFile("c/TEMP/dst.kms"), c.old);
          EXPECT_EQ(ReadHostFile("c/TEMP/dst.kms-journal"), "the old file's journal");
        }
      }
      EXPECT_EQ(temps(), 0);
      EXPECT_EQ(ReadHostFile("c/TEMP/src.kms"), bytes);
    };
    reset();
    win::faults::PlanReadFailure(0, INT64_MAX);
    ASSERT_TRUE(copy());
    const int64_t reads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0, 0);
    judge(TRUE);
    EXPECT_GE(reads, 5);  // the journal's, and the source's in 64 KiB reads
    int failed = 0;
    for (const bool once : {true, false}) {
      for (int64_t n = 1; n <= reads + 1; ++n) {
        SCOPED_TRACE((once ? "only read " : "from read ") + std::to_string(n));
        reset();
        if (once) win::faults::PlanReadFailureOnce(n);
        else win::faults::PlanReadFailure(0, n);
        const BOOL copied = copy();
        win::faults::PlanReadFailure(0, 0);
        win::faults::PlanReadFailureOnce(0);
        failed += !copied;
        EXPECT_EQ(copied, n > reads);
        judge(copied);
      }
    }
    EXPECT_EQ(failed, 2 * reads);
    for (const uint64_t past : {uint64_t(1), uint64_t(65536), uint64_t(199999)}) {
      SCOPED_TRACE("past byte " + std::to_string(past));
      reset();
      win::faults::PlanReadFailure(past);
      const BOOL copied = copy();
      win::faults::PlanReadFailure(0, 0);
      EXPECT_FALSE(copied);
      judge(copied);
    }
  }
}

// A folder whose listing fails is no folder without stale temporaries: the
// call says so (-1) and removes nothing; one not there holds none.
TEST_F(KernelFaultsTest, StaleTemporariesOfAFolderThatCannotBeListedAreNotTakenAsNone) {
  WriteHostFile("c/TEMP/data.cfg.~99999999-3", "left by a process long gone");
  const struct {
    const char* what;
    const char* folder;
    int64_t listingFails;
    int removed;
  } cases[] = {
      {"cannot be listed", "C:\\TEMP", 1, -1},
      {"not there", "C:\\NOWHERE", 0, 0},
      {"listed", "C:\\TEMP", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    win::faults::PlanListingFailure(c.listingFails);
    const int removed = win::facts::RemoveStaleSiblingTemps(c.folder);
    win::faults::PlanListingFailure(0);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(HostExists("c/TEMP/data.cfg.~99999999-3"), c.removed != 1);
  }
}

// A temporary killed half written (a replacement's, a copy's, a scratch
// file's): the next process that writes the file whole leaves the file
// alone in its folder; the listed names of the killed process go.
TEST_F(KernelFaultsTest, ATemporaryKilledHalfWrittenIsGoneOnceTheNextProcessWritesTheFile) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Plots", nullptr));
  WriteHostFile("c/Plots/source.png", std::string(40000, 's'));
  const std::string half(32768, 'h');
  const std::string cutImage = root_ + ".cut";
  const struct {
    const char* what;
    int steps;
    std::function<void(int)> killedHalfway;
  } cases[] = {
      {"a replacement", 1,
       [&](int) {
         win::files::Replacement r;
         if (r.Begin("C:\\Plots\\picture.png") && r.Write(half.data(), half.size())) std::fflush(r.Stream());
       }},
      // Killed at each of its syncs: the copy written whole, not yet renamed.
      {"a copy", 6,
       [&](int step) {
         win::durable::ArmPowerCut(step, cutImage);
         (void)!CopyFileA("C:\\Plots\\source.png", "C:\\Plots\\picture.png", FALSE);
       }},
      {"a scratch file", 1,
       [&](int) {
         char name[MAX_PATH];
         GetTempFileNameA("C:\\Plots", "pic", 0, name);
       }},
  };
  for (const auto& c : cases) {
    for (int step = 1; step <= c.steps; ++step) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(step));
      win::child::Child killed = win::child::Start([&](const std::function<void()>&) {
        c.killedHalfway(step);
        kill(getpid(), SIGKILL);
        return 0;
      });
      EXPECT_EQ(win::child::Wait(killed), 128 + SIGKILL);
      win::child::Child next = win::child::Start([&](const std::function<void()>&) {
        return win::files::ReplaceFileContents("C:\\Plots\\picture.png", "whole", 5) == ERROR_SUCCESS ? 0 : 1;
      });
      EXPECT_EQ(win::child::Wait(next), 0);
      std::string names;
      for (const auto& e : std::filesystem::directory_iterator(Host("c/Plots")))
        names += e.path().filename().string() + " ";
      EXPECT_EQ(names.size(), std::string("picture.png source.png ").size()) << names;
      EXPECT_EQ(ReadHostFile("c/Plots/picture.png"), "whole");
      std::filesystem::remove(Host("c/Plots/picture.png"));
      std::error_code ec;
      std::filesystem::remove_all(cutImage, ec);
    }
  }
}

// Every name change of the file layer answers once its folder is synced:
// a power cut right after the call keeps what it did (a folder tree made,
// a file deleted, moved or copied, a folder removed).
TEST_F(KernelFaultsTest, ANameChangeSaidDoneOutlivesAPowerCut) {
  WriteHostFile("c/Keep/gone.txt", "to delete");
  WriteHostFile("c/Keep/moved.txt", "to move");
  WriteHostFile("c/Keep/copied.txt", "to copy");
  std::filesystem::create_directories(Host("c/Keep/Empty"));
  const std::string kept = root_ + ".kept";
  win::child::Child c = win::child::Start([&](const std::function<void()>&) {
    win::durable::ArmPowerCut(0, kept);
    const bool ok = CreateDirectoryA("C:\\Made", nullptr) && CreateDirectoryA("C:\\Made\\Inner", nullptr) &&
                    DeleteFileA("C:\\Keep\\gone.txt") &&
                    MoveFileExA("C:\\Keep\\moved.txt", "C:\\Made\\Inner\\moved.txt", 0) &&
                    CopyFileA("C:\\Keep\\copied.txt", "C:\\Made\\copy.txt", TRUE) &&
                    RemoveDirectoryA("C:\\Keep\\Empty");
    return ok && win::durable::WriteKeptImage(kept) ? 0 : 1;
  });
  ASSERT_EQ(win::child::Wait(c), 0);
  const auto there = [&](const std::string& rel) { return std::filesystem::exists(kept + "/" + rel); };
  EXPECT_TRUE(there("c/Made/Inner"));
  EXPECT_FALSE(there("c/Keep/gone.txt"));
  EXPECT_FALSE(there("c/Keep/moved.txt"));
  EXPECT_EQ(ReadHostPath(kept + "/c/Made/Inner/moved.txt"), "to move");
  EXPECT_EQ(ReadHostPath(kept + "/c/Made/copy.txt"), "to copy");
  EXPECT_FALSE(there("c/Keep/Empty"));
  std::error_code ec;
  std::filesystem::remove_all(kept, ec);
}

}  // namespace
