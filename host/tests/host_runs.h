#pragma once
// kelt_host run as a separate program on a root of the test's own: its exit
// code and what it printed.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/workstation_root.h"

struct HostOutcome {
  int code;
  std::string out, err;
};

// kelt_host <command> with KELT_ROOT=root and the environment settings
// given ("KELT_DISK_FULL_AT_WRITE=7"); its output passes through files in
// scratch, a folder outside the root.
inline HostOutcome RunHost(const std::string& root, const std::string& scratch, const std::string& command,
                           const std::string& env = "") {
  const char* bin = std::getenv("KELT_BIN_DIR");
  const std::string cmd = "KELT_ROOT='" + root + "' " + env + " '" + std::string(bin ? bin : ".") + "/kelt_host' " +
                          command + " >'" + scratch + "/.out' 2>'" + scratch + "/.err'";
  const int status = std::system(cmd.c_str());
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read(scratch + "/.out"),
          read(scratch + "/.err")};
}

// A test that runs kelt_host on a root of its own below the test's folder.
class HostRunTest : public WorkstationRootTest {
 protected:
  // kelt_host <command> with the environment settings given.
  HostOutcome Host(const std::string& command, const std::string& env = "") {
    return RunHost(Root(), root_, command, env);
  }
  std::string Root() const { return root_ + "/run"; }
  // The root made anew, with the workstation's folder only.
  void FreshRoot() {
    std::error_code ec;
    std::filesystem::remove_all(Root(), ec);
    std::filesystem::create_directories(Root() + "/c/Workstation");
  }
};
