#pragma once
// Test support: child processes that start their work at one moment, for
// races between processes.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

// Runs work(i) for i in [0, n) in n child processes, released together
// once all are forked (they wait for a pipe to close). Gives each child's
// exit code (what work returned, 0..255), -1 for one that did not exit.
inline std::vector<int> RunStartedTogether(int n, const std::function<int(int)>& work) {
  int gate[2];
  if (pipe(gate) != 0) return std::vector<int>(static_cast<size_t>(n), -1);
  std::vector<pid_t> kids;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(work(i));
    }
    kids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  std::vector<int> codes;
  for (const pid_t pid : kids) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      codes.push_back(-1);
    } else {
      codes.push_back(WEXITSTATUS(status));
    }
  }
  return codes;
}

// Runs hold() in a child process, which then keeps what it holds (an open
// file, a claim) until Release or the end of this object: for checks of
// what another process sees meanwhile. The child is forked before the
// check's own process state can leak into it.
class HeldInChild {
 public:
  explicit HeldInChild(const std::function<bool()>& hold) {
    int ready[2], go[2];
    if (pipe(ready) != 0) return;
    if (pipe(go) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      char c = hold() ? 1 : 0;
      while (write(ready[1], &c, 1) < 0 && errno == EINTR) {
      }
      while (read(go[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    release_ = go[1];
    char c = 0;
    while (read(ready[0], &c, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    held_ = c == 1;
  }
  ~HeldInChild() { Release(); }
  HeldInChild(const HeldInChild&) = delete;
  HeldInChild& operator=(const HeldInChild&) = delete;
  // Whether hold() succeeded in the child.
  bool held() const { return held_; }
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};
