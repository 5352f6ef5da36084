// The host's demos on an unusable folder and a disk that fills while they
// write: each failure names its file and the reason and ends with a
// non-zero exit; temporary files are gone afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/workstation_root.h"

namespace {

namespace fs = std::filesystem;

struct DemoOutcome {
  int code;
  std::string out, err;
};

class HostDemoFaultsTest : public WorkstationRootTest {
 protected:
  // kelt_host <command> in a fresh root below this test's, with the
  // environment settings given ("KELT_DISK_FULL_AT_WRITE=7").
  DemoOutcome Host(const std::string& command, const std::string& env = "") {
    const char* bin = std::getenv("KELT_BIN_DIR");
    const std::string root = Root();
    const std::string cmd = "KELT_ROOT='" + root + "' " + env + " '" + std::string(bin ? bin : ".") + "/kelt_host' " +
                            command + " >'" + root_ + "/.out' 2>'" + root_ + "/.err'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadHostPath(root_ + "/.out"),
            ReadHostPath(root_ + "/.err")};
  }
  std::string Root() const { return root_ + "/run"; }
  void FreshRoot() {
    std::error_code ec;
    fs::remove_all(Root(), ec);
    fs::create_directories(Root() + "/c/Workstation");
  }
  // The writes a whole run of the command makes.
  int64_t Writes(const std::string& command) {
    FreshRoot();
    const DemoOutcome r = Host(command, "KELT_FILE_CALL_COUNTS='" + root_ + "/.counts'");
    EXPECT_EQ(r.code, 0) << r.err;
    long long calls = 0, writes = 0;
    if (FILE* f = std::fopen((root_ + "/.counts").c_str(), "r")) {
      if (std::fscanf(f, "%lld %lld", &calls, &writes) != 2) writes = 0;
      std::fclose(f);
    }
    return writes;
  }
  std::vector<std::string> Temp() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Root() + "/c/TEMP", ec)) names.push_back(e.path().filename());
    return names;
  }
};

// A file standing where a demo's folder should be.
TEST_F(HostDemoFaultsTest, AFileInTheDemosFolderIsNamed) {
  const struct {
    const char* command;
    const char* folder;
  } cases[] = {{"event-editing", "EventEditing"}, {"refspectra", "RefSpectra"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    FreshRoot();
    WriteHostPath(Root() + "/c/Workstation/" + c.folder, "occupied");
    const DemoOutcome r = Host(c.command);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(std::string("kelt_host: could not write C:\\Workstation\\") + c.folder + "\\"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::string("C:\\Workstation\\") + c.folder + " is a file, not a folder"), std::string::npos)
        << r.err;
  }
}

// The disk fills at a spread of the writes of each demo: every run that
// fails says which file and why, and exits non-zero.
TEST_F(HostDemoFaultsTest, AFullDiskIsNamedWithItsFileAndFailsTheRun) {
  for (const char* command : {"event-editing", "refspectra", "point-fed"}) {
    SCOPED_TRACE(command);
    const int64_t writes = Writes(command);
    ASSERT_GT(writes, 20);
    for (int64_t at : {int64_t(1), writes / 5, writes / 2, writes * 4 / 5}) {
      SCOPED_TRACE(at);
      FreshRoot();
      const DemoOutcome r = Host(command, "KELT_DISK_FULL_AT_WRITE=" + std::to_string(at));
      EXPECT_NE(r.code, 0) << r.out;
      EXPECT_NE(r.err.find("kelt_host: could not "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("C:\\"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("(the disk may be full)"), std::string::npos) << r.err;
    }
  }
}

// The one-plot report of the background-spectrum demo goes through a
// temporary reports file, which is gone once printed.
TEST_F(HostDemoFaultsTest, TheBackgroundSpectrumDemoLeavesNoTemporaryFile) {
  FreshRoot();
  const DemoOutcome r = Host("refspectra");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("one-plot report"), std::string::npos);
  EXPECT_EQ(Temp(), std::vector<std::string>{});
}

}  // namespace
