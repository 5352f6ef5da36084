// A fork beside threads that claim, open, resolve and take handles: the
// fork rule takes the platform's mutexes in the order every other path
// takes them, so each fork and each of the threads' calls ends.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel_test_root.h"
#include "win/win_locks.h"
#include "win/win_resolved_file.h"

namespace {

class KernelForkTest : public KernelRootTest {};

// Ends the program, failing, when `Done` is not called within the limit: a
// deadlock would otherwise hang the suite.
class Watchdog {
 public:
  Watchdog(std::chrono::seconds limit, const char* what, const std::atomic<int>& done)
      : thread_([this, limit, what, &done] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "%s: not ended within %lld s (after %d), taken to hang\n", what,
                         static_cast<long long>(limit.count()), done.load());
            std::fflush(stderr);
            _exit(3);
          }
        }) {}
  ~Watchdog() { Done(); }
  void Done() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

TEST_F(KernelForkTest, ForksBesideClaimsOpensPathsAndHandlesAllEnd) {
  for (int i = 0; i < 4; ++i) WriteHostFile("c/Data/f" + std::to_string(i) + ".dat", "data");
  constexpr int kForks = 100;
  std::atomic<int> forked{0};
  Watchdog watchdog(std::chrono::seconds(400), "forks beside claims", forked);
  std::atomic<bool> stop{false};
  std::atomic<long> claims{0}, opens{0}, resolves{0}, unclosed{0};
  std::vector<std::thread> threads;
  // Claims and releases: the claims table, then the path mapping.
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      const std::string name = "C:\\Data\\f" + std::to_string(i % 4) + ".dat";
      if (win::locks::Claim(name, "fork test", 0)) win::locks::Release(name);
      ++claims;
    }
  });
  // Opens and closes: the open mutex, the registry, the parked descriptors,
  // the handle table and the path mapping.
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      const std::string name = "C:\\Data\\f" + std::to_string(i % 4) + ".dat";
      HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE && !CloseHandle(h)) ++unclosed;
      ++opens;
    }
  });
  // Resolves names: the path mapping and its listings.
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      win::paths::Resolve("C:\\Data\\F" + std::to_string(i % 4) + ".DAT");
      ++resolves;
    }
  });
  int failed = 0;
  for (int f = 0; f < kForks; ++f) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child got each table whole and unlocked: it claims and opens.
      const bool claimed = win::locks::Claim("C:\\Data\\child.dat", "child", 0) &&
                           win::locks::Release("C:\\Data\\child.dat");
      HANDLE h = CreateFileA("C:\\Data\\f0.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      const bool opened = h != INVALID_HANDLE_VALUE && CloseHandle(h);
      _exit(claimed && opened ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    ++forked;
  }
  stop = true;
  for (std::thread& t : threads) t.join();
  watchdog.Done();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(unclosed.load(), 0);
  EXPECT_GT(claims.load(), 0);
  EXPECT_GT(opens.load(), 0);
  EXPECT_GT(resolves.load(), 0);
}

}  // namespace
