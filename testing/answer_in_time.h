#pragma once
// Test support: a call run in a forked child, and its exit code, or -1 when
// it has not answered within the time (the child is then killed): a call
// that waits on a FIFO fails its test instead of hanging the suite.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

inline int AnswerInTime(const std::function<int()>& call, int seconds = 10) {
  const pid_t pid = fork();
  if (pid == 0) _exit(call());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}
