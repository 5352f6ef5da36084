// The host's runs under a planned read failure, at every read of the run
// and past chosen bytes: each gives exactly the output of the run without
// the failure, or fails (a non-zero exit) with its input files unchanged.
// A read that fails is never taken for the end of the data.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/tests/host_runs.h"
#include "testing/workstation_root.h"

namespace {

namespace fs = std::filesystem;

using ReadRunOutcome = HostOutcome;

// A file refused after a read or a look of it failed is said to be unread:
// never damaged, nor no data file, for a good file whose read failed.
void RefusedAsUnread(const ReadRunOutcome& r) {
  const size_t at = r.err.find(" refused: ");
  if (at == std::string::npos) return;
  const std::string why = r.err.substr(at + 10, r.err.find('\n', at) - at - 10);
  EXPECT_TRUE(why == "it cannot be read" || why == "it could not be read") << r.err;
}

class HostReadFailuresTest : public HostRunTest {
 protected:
  int parts_ = 1, part_ = 0;  // a sweep split over tests: which share this one takes
  std::string Kept() const { return root_ + "/kept"; }
  // The root as the command found it, kept once and put back before each run.
  void Keep() {
    std::error_code ec;
    fs::remove_all(Kept(), ec);
    fs::copy(Root(), Kept(), fs::copy_options::recursive);
  }
  void PutBack() {
    std::error_code ec;
    fs::remove_all(Root(), ec);
    fs::copy(Kept(), Root(), fs::copy_options::recursive);
  }
  // What is made to fail: every read from the Nth on, or only the Nth look
  // whether a section is there (the store's index unread once).
  struct Plan {
    const char* counting;  // planned past any the run makes, so that they are counted
    const char* failing;   // the variable that fails the Nth
    int field;             // the count's place in the counts file
  };
  static constexpr Plan kReads{"KELT_READ_FAIL_AT_READ=1000000000000", "KELT_READ_FAIL_AT_READ=", 3};
  static constexpr Plan kOneLook{"KELT_LOOKUP_FAIL_AT=1000000000000", "KELT_LOOKUP_FAIL_ONCE_AT=", 4};

  // Reads (or looks) a whole run of the command makes.
  int64_t Reads(const std::string& command, const Plan& plan, ReadRunOutcome* whole) {
    PutBack();
    *whole = Host(command, std::string(plan.counting) + " KELT_FILE_CALL_COUNTS='" + root_ + "/.counts'");
    long long counts[4] = {};
    if (FILE* f = std::fopen((root_ + "/.counts").c_str(), "r")) {
      if (std::fscanf(f, "%lld %lld %lld %lld", &counts[0], &counts[1], &counts[2], &counts[3]) != 4) counts[3] = 0;
      std::fclose(f);
    }
    return counts[plan.field - 1];
  }

  // The command at every read up to the run's reads + 1 and past the given
  // bytes: the whole run's output (stdout, and what `checkCommand` prints of the
  // files after it), or a failure with the files as they were (what `checkCommand`
  // prints of them, and the inputs given byte for byte). An empty check
  // command checks no files. The outputs given (pictures) are the whole
  // run's byte for byte when the command says it is done. `failed` (when
  // given) judges what a failing run said.
  void EveryRead(const std::string& command, const std::vector<std::string>& inputs, const std::string& checkCommand,
                 const std::vector<uint64_t>& pastBytes, const Plan& plan = kReads,
                 const std::vector<std::string>& outputs = {},
                 const std::function<void(const ReadRunOutcome&)>& failed = {}) {
    const auto Check = [&] { return checkCommand.empty() ? std::string() : Host(checkCommand).out; };
    ReadRunOutcome whole;
    const int64_t reads = Reads(command, plan, &whole);
    ASSERT_EQ(whole.code, 0) << whole.err;
    ASSERT_GT(reads, 0);
    const std::string wholeCheck = Check();
    std::vector<std::string> made;
    for (const std::string& out : outputs) made.push_back(ReadHostPath(Root() + "/" + out));
    PutBack();
    const std::string beforeCheck = Check();
    std::vector<std::string> before;
    for (const std::string& in : inputs) before.push_back(ReadHostPath(Kept() + "/" + in));
    int failures = 0;
    const auto one = [&](const std::string& env) {
      SCOPED_TRACE(env);
      PutBack();
      const ReadRunOutcome r = Host(command, env);
      if (r.code == 0) {
        EXPECT_EQ(r.out, whole.out) << "given as done with less than the whole run:\n" << r.err;
        EXPECT_EQ(Check(), wholeCheck);
        for (size_t i = 0; i < outputs.size(); ++i)
          EXPECT_TRUE(ReadHostPath(Root() + "/" + outputs[i]) == made[i]) << outputs[i] << " is not the whole run's";
      } else if (r.err.find(" was quantitated and its results stored") != std::string::npos) {
        // Done and stored, then not shown: the files hold the whole run.
        ++failures;
        EXPECT_EQ(Check(), wholeCheck);
      } else {
        ++failures;
        EXPECT_NE(r.err, "") << "a failure that says nothing";
        if (failed) failed(r);
        EXPECT_EQ(Check(), beforeCheck) << "a failed run changed what the files hold";
        for (size_t i = 0; i < inputs.size(); ++i)
          EXPECT_TRUE(ReadHostPath(Root() + "/" + inputs[i]) == before[i]) << inputs[i] << " changed by a failed run";
      }
    };
    // Every read while the run makes few; of a run of many, every read of
    // its start (where it opens its files) and then reads spread evenly
    // over the rest, the last and the one past it always among them, so
    // that one test stays within its time.
    constexpr int64_t kMostRuns = 400, kStart = 100;
    const int64_t step = reads + 1 <= kMostRuns ? 1 : (reads + 1 - kStart) / (kMostRuns - kStart) + 1;
    // A test split in parts takes every parts_-th of those, from part_ on.
    int64_t tries = 0;
    const auto ours = [&] { return tries++ % parts_ == part_; };
    for (int64_t n = 1; n <= reads + 1; n += n < kStart ? 1 : step)
      if (ours()) one(plan.failing + std::to_string(n));
    if (step > 1) {
      if (ours()) one(plan.failing + std::to_string(reads));
      if (ours()) one(plan.failing + std::to_string(reads + 1));
    }
    for (uint64_t past : pastBytes)
      if (ours()) one("KELT_READ_FAIL_PAST_BYTE=" + std::to_string(past));
    EXPECT_GT(failures, 0);
  }

  // A run quantitated again over the sample report's root: 5 compounds and 3
  // other peaks, two named by library search. Its scans, its library and its
  // results are read; a failed read of any fails the run and stores nothing.
  // The data file's results are compared as the host reads them; on a
  // failure the data file and the method byte for byte.
  void QuantitateAgain(const std::vector<uint64_t>& pastBytes, const Plan& plan) {
    fs::create_directories(Root() + "/c/Workstation");
    const ReadRunOutcome made = Host("sample-report");
    ASSERT_EQ(made.code, 0) << made.err;
    Keep();
    const std::string sample = "C:\\Workstation\\Quant\\sample.kms", method = "C:\\Workstation\\Quant\\calibrated.mth";
    EveryRead("quantitate '" + sample + "' '" + method + "'",
              {"c/Workstation/Quant/sample.kms", "c/Workstation/Quant/calibrated.mth"}, "results '" + sample + "'",
              pastBytes, plan, {}, RefusedAsUnread);
  }
};

// In two parts, every other read each, so that neither takes long.
TEST_F(HostReadFailuresTest, AQuantitationIsWholeOrFailsAndStoresNothing) {
  parts_ = 2, part_ = 0;
  QuantitateAgain({1, 4096, 1000000, 4000000}, kReads);
}

TEST_F(HostReadFailuresTest, AQuantitationIsWholeOrFailsAndStoresNothingAtTheOtherReads) {
  parts_ = 2, part_ = 1;
  QuantitateAgain({1, 4096, 1000000, 4000000}, kReads);
}

// The same run where one look whether a section is there cannot tell: an
// unknown peak whose spectrum's background could not be looked for is no
// peak without a spectrum.
TEST_F(HostReadFailuresTest, AQuantitationIsWholeOrFailsWhenALookCannotTell) { QuantitateAgain({}, kOneLook); }

// An acquisition followed as its file grows: the points the control was fed
// are all of the file's, or the run fails; a file just written that could
// not be read is no file without new points.
TEST_F(HostReadFailuresTest, AFollowedAcquisitionIsWholeOrFails) {
  fs::create_directories(Root() + "/c/Workstation");
  Keep();
  EveryRead("point-fed", {}, "", {1, 4096, 65536});
}

// A run shown in the overlay control, where one look whether a section is
// there cannot tell, and where its reads fail: the control's picture is the
// whole one, or the host fails saying what could not be read; never a
// picture whose plot is not annotated or whose segment bar lacks its texts
// or scan numbers, given as done.
TEST_F(HostReadFailuresTest, AnOverlayControlsPictureIsWholeOrNone) {
  fs::create_directories(Root() + "/c/Data");
  const ReadRunOutcome made = Host("make-sample 'C:\\Data\\run.kms' 7");
  ASSERT_EQ(made.code, 0) << made.err;
  Keep();
  for (const Plan& plan : {kOneLook, kReads}) {
    SCOPED_TRACE(plan.failing);
    EveryRead("overlay-control 'C:\\Data\\run.kms'", {"c/Data/run.kms"}, "", {1, 4096}, plan,
              {"c/Data/run.overlay.png"}, RefusedAsUnread);
  }
}

// The same where one look whether a section is there cannot tell, in turn
// at each of the run's looks.
TEST_F(HostReadFailuresTest, AFollowedAcquisitionIsWholeOrFailsWhenALookCannotTell) {
  fs::create_directories(Root() + "/c/Workstation");
  Keep();
  EveryRead("point-fed", {}, "", {}, kOneLook);
}

// Events edited on the processed run and read back: the run's files are
// made anew by each run, so its stdout and its pictures are what is
// compared. A plot whose results could not be read is no picture of the
// run with its results.
class EventEditingReadFailuresTest : public HostReadFailuresTest,
                                     public ::testing::WithParamInterface<const char*> {};

TEST_P(EventEditingReadFailuresTest, IsWholeOrFails) {
  fs::create_directories(Root() + "/c/Workstation");
  Keep();
  const bool looks = std::string(GetParam()) == "looks";
  // Only reads and looks fail: a failure names what could not be read,
  // never a write (a file made or a save reads before it writes).
  EveryRead("event-editing", {}, "", looks ? std::vector<uint64_t>{} : std::vector<uint64_t>{1, 4096, 65536},
            looks ? kOneLook : kReads,
            {"c/Workstation/Plots/event-editing.png", "c/Workstation/Plots/event-editing-menu.png"},
            [](const ReadRunOutcome& r) {
              EXPECT_EQ(r.err.find("could not write"), std::string::npos) << r.err;
              EXPECT_EQ(r.err.find("refused it"), std::string::npos) << r.err;
            });
}

INSTANTIATE_TEST_SUITE_P(ReadsAndLooks, EventEditingReadFailuresTest, ::testing::Values("reads", "looks"));

// The library-search, log and target-list reports of a sample run where
// one look whether a section is there cannot tell: all of them as without
// it, or a failure that names what could not be read; never a hit list, a
// log or a peak of the target list left out, nor a report that stopped on
// an error given as made. In two parts, every other look each.
TEST_F(HostReadFailuresTest, LibrarySearchReportsAreWholeOrFailWhenALookCannotTell) {
  parts_ = 2, part_ = 0;
  fs::create_directories(Root() + "/c/Workstation");
  Keep();
  EveryRead("library-search", {}, "", {}, kOneLook);
}

TEST_F(HostReadFailuresTest, LibrarySearchReportsAreWholeOrFailWhenALookCannotTellAtTheOtherLooks) {
  parts_ = 2, part_ = 1;
  fs::create_directories(Root() + "/c/Workstation");
  Keep();
  EveryRead("library-search", {}, "", {}, kOneLook);
}

}  // namespace

