// Closing a kernel handle never drops record locks that another part of
// the process holds on the file; journals travel with their files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "kernel_test_root.h"
#include "win/win_child.h"
#include "win/win_lock_holds.h"

namespace {

class KernelLockHoldsTest : public KernelRootTest {
 protected:
  void SetUp() override {
    KernelRootTest::SetUp();
    WriteHostFile("c/TEMP/a.kms", "data");
  }
};

// True when another process can take a write lock on the first byte.
bool OtherProcessCanLock(const std::string& hostPath) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(hostPath.c_str(), O_RDWR);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_len = 1;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &l) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(KernelLockHoldsTest, HandleClosedWhileLocksAreHeldKeepsThemUntilTheHoldEnds) {
  const std::string host = Host("c/TEMP/a.kms");
  win::holds::FileKey key;
  ASSERT_TRUE(win::holds::KeyOf(host, &key));
  // A process-owned record lock, as SQLite's unix layer takes them.
  int own = open(host.c_str(), O_RDWR);
  ASSERT_GE(own, 0);
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_len = 1;
  win::holds::BeginLockHold(key);
  ASSERT_EQ(fcntl(own, F_SETLK, &l), 0);
  ASSERT_FALSE(OtherProcessCanLock(host));

  const size_t parkedBefore = win::holds::ParkedDescriptors();
  // Opened and closed over and over (as a plot's paint reads the file's
  // times): one parked descriptor serves every open, each from the start.
  for (int i = 0; i < 300; ++i) {
    HANDLE h = CreateFileA("C:\\TEMP\\A.KMS", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char b[4];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, b, 4, &got, nullptr));
    ASSERT_EQ(std::string(b, got), "data") << "open " << i;
    EXPECT_TRUE(CloseHandle(h));
    if (i % 100 == 0) {
      EXPECT_FALSE(OtherProcessCanLock(host)) << "closing the handle dropped the lock";
    }
  }
  EXPECT_TRUE(CopyFileA("C:\\TEMP\\a.kms", "C:\\TEMP\\b.kms", FALSE));
  EXPECT_FALSE(OtherProcessCanLock(host)) << "copying the file dropped the lock";
  EXPECT_EQ(win::holds::ParkedDescriptors(), parkedBefore + 1);

  // A write open reuses only a descriptor that writes, truncated when asked.
  for (const char* text : {"longer text", "xy"}) {
    HANDLE h = CreateFileA("C:\\TEMP\\a.kms", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(h, text, static_cast<DWORD>(strlen(text)), &put, nullptr));
    EXPECT_TRUE(CloseHandle(h));
  }
  EXPECT_FALSE(OtherProcessCanLock(host));
  EXPECT_EQ(win::holds::ParkedDescriptors(), parkedBefore + 2);

  l.l_type = F_UNLCK;
  ASSERT_EQ(fcntl(own, F_SETLK, &l), 0);
  win::holds::EndLockHold(key);
  EXPECT_EQ(win::holds::ParkedDescriptors(), parkedBefore);
  close(own);
  EXPECT_TRUE(OtherProcessCanLock(host));
  // Read only now: any descriptor this process closes drops its locks.
  EXPECT_EQ(ReadHostFile("c/TEMP/a.kms"), "xy");
}

TEST_F(KernelLockHoldsTest, UnheldFilesCloseAtOnce) {
  const size_t parkedBefore = win::holds::ParkedDescriptors();
  HANDLE h = CreateFileA("C:\\TEMP\\a.kms", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(win::holds::ParkedDescriptors(), parkedBefore);
}

// Forks beside a thread that opens and closes handles of a held file (so
// it parks and takes back descriptors and fills the open-file registry):
// a child forked while that thread held either table's mutex hung at its
// first open. The child starts with no parked descriptors of its own and
// none of its parent's handles, and its open of the file still sees the
// parent's unshared handle.
TEST_F(KernelLockHoldsTest, ForksBesideAnOpeningThreadNeverHangAndTheChildStartsClean) {
  const std::string host = Host("c/TEMP/a.kms");
  win::holds::FileKey key;
  ASSERT_TRUE(win::holds::KeyOf(host, &key));
  win::holds::BeginLockHold(key);
  WriteHostFile("c/TEMP/held.kms", "held");
  HANDLE held = CreateFileA("C:\\TEMP\\held.kms", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::atomic<bool> done{false};
  std::atomic<int> failed{0};
  std::thread opener([&] {
    while (!done) {
      HANDLE h = CreateFileA("C:\\TEMP\\a.kms", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE || !CloseHandle(h)) ++failed;
    }
  });
  int bad = 0, hung = 0;
  for (int i = 0; i < 300; ++i) {
    auto child = win::child::Start([](const std::function<void()>& ready) {
      if (win::holds::ParkedDescriptors() != 0) return 2;
      HANDLE h = CreateFileA("C:\\TEMP\\a.kms", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE || !CloseHandle(h)) return 3;
      // The parent's unshared handle is still told by its share locks.
      HANDLE other = CreateFileA("C:\\TEMP\\held.kms", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
      if (other != INVALID_HANDLE_VALUE) return 4;
      ready();
      return 0;
    });
    const bool ready = win::child::WaitReady(child, 30000);
    if (!ready) win::child::KillHard(child);
    if (!ready) ++hung;
    if (win::child::Wait(child) != 0) ++bad;
  }
  done = true;
  opener.join();
  EXPECT_EQ(hung, 0);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_TRUE(CloseHandle(held));
  win::holds::EndLockHold(key);
}

struct JournalCase {
  const char* what;
  bool (*act)();
  const char* goneJournal;   // must not exist afterwards
  const char* movedJournal;  // must exist afterwards with the source's journal, or null
};

const JournalCase kJournalCases[] = {
    {"delete", [] { return DeleteFileA("C:\\TEMP\\a.kms") != 0; }, "c/TEMP/a.kms-journal", nullptr},
    {"copy over", [] { return CopyFileA("C:\\TEMP\\a.kms", "C:\\TEMP\\old.kms", FALSE) != 0; }, nullptr,
     "c/TEMP/old.kms-journal"},
    {"copy to new", [] { return CopyFileA("C:\\TEMP\\a.kms", "C:\\TEMP\\new.kms", TRUE) != 0; }, nullptr,
     "c/TEMP/new.kms-journal"},
    {"move over",
     [] { return MoveFileExA("C:\\TEMP\\a.kms", "C:\\TEMP\\old.kms", MOVEFILE_REPLACE_EXISTING) != 0; },
     "c/TEMP/a.kms-journal", "c/TEMP/old.kms-journal"},
    {"move to new", [] { return MoveFileA("C:\\TEMP\\a.kms", "C:\\TEMP\\new.kms") != 0; }, "c/TEMP/a.kms-journal",
     "c/TEMP/new.kms-journal"},
};

TEST_F(KernelLockHoldsTest, JournalsFollowTheirFilesAndLeaveWithReplacedOnes) {
  for (const JournalCase& c : kJournalCases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"a.kms", "new.kms", "old.kms"}) std::filesystem::remove(Host(std::string("c/TEMP/") + f));
    WriteHostFile("c/TEMP/a.kms", "data");
    WriteHostFile("c/TEMP/a.kms-journal", "journal of a");
    WriteHostFile("c/TEMP/old.kms", "old");
    WriteHostFile("c/TEMP/old.kms-journal", "journal of old");
    WriteHostFile("c/TEMP/new.kms-journal", "stray journal");
    ASSERT_TRUE(c.act());
    if (c.goneJournal) {
      EXPECT_FALSE(HostExists(c.goneJournal));
    }
    if (c.movedJournal) {
      EXPECT_EQ(ReadHostFile(c.movedJournal), "journal of a");
    }
  }
}

TEST_F(KernelLockHoldsTest, FilesWithoutJournalsGetNone) {
  WriteHostFile("c/TEMP/old.kms-journal", "journal of old");
  ASSERT_TRUE(CopyFileA("C:\\TEMP\\a.kms", "C:\\TEMP\\old.kms", FALSE));
  EXPECT_FALSE(HostExists("c/TEMP/old.kms-journal"));
  EXPECT_EQ(ReadHostFile("c/TEMP/old.kms"), "data");
}

}  // namespace
