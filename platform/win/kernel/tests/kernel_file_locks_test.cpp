// Byte-range locks between handles and between processes.
#include <sys/wait.h>
#include <unistd.h>

#include "kernel_test_root.h"

namespace {

// Both calls of OpenShared open the same path with read and write shared, so two handles always
// coexist and only byte-range locks can keep them apart; OPEN_ALWAYS lets whichever call runs
// first create the file.
class KernelFileLocksTest : public KernelRootTest {
 protected:
  HANDLE OpenShared() {
    return CreateFileA("C:\\TEMP\\lock.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, 0, nullptr);
  }
};

TEST_F(KernelFileLocksTest, HandlesExcludeEachOther) {
  HANDLE a = OpenShared(), b = OpenShared();
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(LockFile(a, 0, 0, 10, 0));
  // a holds bytes 0 to 9, so b's bytes 5 to 14 overlap at 5 to 9 and are refused.
  EXPECT_FALSE(LockFile(b, 5, 0, 10, 0));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  // Bytes 10 to 19 only touch a's range at its edge, so they do not overlap it.
  EXPECT_TRUE(LockFile(b, 10, 0, 10, 0));  // the next range is free

  OVERLAPPED at{};
  // With no exclusive flag this is a shared lock; the zeroed OVERLAPPED puts its offset at 0,
  // inside a's exclusive bytes 0 to 9.
  EXPECT_FALSE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));  // shared over exclusive
  ASSERT_TRUE(UnlockFile(a, 0, 0, 10, 0));
  EXPECT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  EXPECT_TRUE(LockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));  // shared beside shared
  // b's shared lock on byte 0 refuses any exclusive lock on it, even from a, which itself holds a
  // shared lock there.
  EXPECT_FALSE(LockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
  // A zero-length range is refused as a bad parameter, not as a conflict.
  EXPECT_FALSE(LockFile(a, 0, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  // a was closed just above, so the handle value is stale.
  EXPECT_FALSE(LockFile(a, 0, 0, 1, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(KernelFileLocksTest, LockHoldsAgainstAnotherProcessUntilClosed) {
  HANDLE a = OpenShared();
  ASSERT_TRUE(LockFile(a, 0, 0, 1, 0));
  // The child opens its own handle to the file and exits with 0 only if it also locks byte 0;
  // _exit ends it without running the parent's exit handlers.
  auto childTries = [&]() {
    pid_t pid = fork();
    if (pid == 0) {
      HANDLE c = OpenShared();
      _exit(c != INVALID_HANDLE_VALUE && LockFile(c, 0, 0, 1, 0) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that crashes or is killed counts as not having taken the lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(childTries());
  EXPECT_TRUE(CloseHandle(a));  // closing releases the lock
  EXPECT_TRUE(childTries());
}

}  // namespace
