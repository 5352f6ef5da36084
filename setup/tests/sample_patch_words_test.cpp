// The sample-update maker's command line: it knows one word, and answers
// any other in words with a non-zero exit before it writes anything.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/workstation_root.h"

namespace {

namespace fs = std::filesystem;

// Runs the setup_sample_patch binary from KELT_BIN_DIR (or the current folder) with its own
// workstation root, and captures its exit code, stdout and stderr through files under the test's
// root.
class SamplePatchWords : public WorkstationRootTest {
 protected:
  struct Said {
    int code;
    std::string out, err;
  };
  // setup_sample_patch with its words, on a root of its own below the test's.
  Said Make(const std::vector<std::string>& words) {
    const char* bin = std::getenv("KELT_BIN_DIR");
    std::string cmd = "KELT_ROOT='" + Workstation() + "' '" + std::string(bin ? bin : ".") + "/setup_sample_patch'";
    // Each word is wrapped in single quotes, so an empty word still reaches the program as one
    // argument.
    for (const std::string& w : words) cmd += " '" + w + "'";
    cmd += " >'" + root_ + "/.out' 2>'" + root_ + "/.err'";
    const int status = std::system(cmd.c_str());
    // A process killed by a signal reports 128 plus the signal number, as a shell does.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadHostPath(root_ + "/.out"),
            ReadHostPath(root_ + "/.err")};
  }
  std::string Workstation() const { return root_ + "/ws"; }
  // Every name under the workstation's root.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form stops without throwing when the root is missing or cannot be read, and
    // gives an empty list.
    for (auto it = fs::recursive_directory_iterator(Workstation(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      names.push_back(it->path().string());
    return names;
  }
};

TEST_F(SamplePatchWords, AWordItDoesNotKnowIsAnsweredAndNothingIsWritten) {
  const struct {
    std::vector<std::string> words;
    std::string named;
  } cases[] = {
      {{"damagd"}, "damagd"},
      {{"--help"}, "--help"},
      {{"Damaged"}, "Damaged"},
      {{""}, ""},
      {{"damaged", "twice"}, "twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front());
    fs::remove_all(Workstation());
    // The root is made again empty before each run, so any file the program writes shows up in
    // Names().
    fs::create_directories(Workstation());
    const Said s = Make(c.words);
    // An unknown word exits with 2. With "damaged twice" the first word is known, and the error
    // names the second.
    EXPECT_EQ(s.code, 2);
    EXPECT_EQ(s.out, "");
    EXPECT_NE(s.err.find("setup_sample_patch: unknown word \"" + c.named + "\"\n"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("usage: setup_sample_patch [damaged]"), std::string::npos) << s.err;
    // gtest builds the failure message only when the expectation fails, so front() is called only
    // on a list that is not empty.
    EXPECT_TRUE(Names().empty()) << Names().front();
  }
}

// The words it knows still make the sample.
TEST_F(SamplePatchWords, NoWordOrDamagedMakesTheSample) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, std::vector<std::string>{"damaged"}}) {
    SCOPED_TRACE(words.empty() ? "no word" : words.front());
    // The root is removed and not made again, so the program has to create it.
    fs::remove_all(Workstation());
    const Said s = Make(words);
    EXPECT_EQ(s.code, 0) << s.err;
    EXPECT_NE(s.out.find("update:"), std::string::npos) << s.out;
    EXPECT_TRUE(fs::exists(Workstation() + "/d/PATCH/setup"));
  }
}

}  // namespace
