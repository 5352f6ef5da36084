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
