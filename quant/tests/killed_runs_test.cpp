// Runs killed at spread-out moments: every table of the method is left
// whole, the old one or the new one, never an empty or short one; the data
// file's results and its recalculation log are left from the same run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "holbrin/holbrin.h"
#include "quant/results_sections.h"
#include "quant_run_support.h"
#include "quant_test_support.h"
#include "testing/power_cuts.h"

namespace {

using namespace quant_test;
using namespace quant_run;

constexpr char kKilledMethod[] = "C:\\Data\\KILLED.MTH";
constexpr char kCalibration[] = "C:\\Data\\CAL1.KMS";

class KilledRunsTest : public EngineTest {
 protected:
  // What a reader finds of the method: its quantitation block, its global
  // record and its compounds, or a message of what is missing.
  std::string MethodState() const {
    const uint16_t id = method_.moduleId, address = method_.moduleAddress;
    DH_QUANT_BLOCK block;
    if (!ReadDataMethod(methodPath_, id, address, "1", &block)) return "no quantitation block";
    HDHTABLE g = OpenGlobalTable(methodPath_, id, address, "1");
    if (!g) return "no global record";
    STRUCT_DH_GLOBAL_PARAMS global;
    const bool read = ReadGlobalTable(g, &global) != FALSE;
    FreeDHRecordSet(g);
    if (!read) return "no global record";
    HDHTABLE c = OpenCompoundTable(methodPath_, id, address, "1");
    if (!c) return "no compound table";
    const int32_t n = CountDHRecords(c);
    FreeDHRecordSet(c);
    if (n != int32_t(method_.compounds.size())) return "compounds " + std::to_string(n);
    return "whole";
  }
  // The uncalibrated method and a sample at its first level.
  void WriteMethodAndSample(const char* sample) {
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    Design d;
    MethodPlan plan;
    ASSERT_TRUE(WriteUncalibratedMethod(kKilledMethod, d, plan, &method_));
    SampleSpec s;
    s.amounts.assign(size_t(d.analytes), plan.levels[0]);
    ASSERT_TRUE(quant_accuracy::WriteSample(sample, d, s, method_, nullptr));
  }
  msfix::DHTruth method_;
  const char* methodPath_ = kKilledMethod;
};

}  // namespace

// A run said done, its data file made anew, then a power cut: the next
// program finds the method as the run left it. The pair's records and kept
// copy went when the run ended; had their removal not reached the disk, the
// remade file (no log entry, as before the run) would have them put the
// method back as it was.
TEST_F(KilledRunsTest, ARunSaidDoneKeepsItsMethodThroughACutAfterItsDataFileIsRemade) {
  std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
  Design d;
  MethodPlan plan;
  ASSERT_TRUE(WriteUncalibratedMethod(kKilledMethod, d, plan, &method_));
  SampleSpec s;
  s.amounts.assign(size_t(d.analytes), plan.levels[0]);
  ASSERT_TRUE(quant_accuracy::WriteSample(kCalibration, d, s, method_, nullptr));
  // The method in a folder of its own: nothing the data file's writes sync
  // there makes the pair's removals durable in passing.
  constexpr char kMoved[] = "C:\\Quant\\KILLED.MTH";
  ASSERT_TRUE(CreateDirectoryA("C:\\Quant", nullptr));
  ASSERT_TRUE(MoveFileA(kKilledMethod, kMoved));
  methodPath_ = kMoved;
  const std::string kept = root_ + ".kept", updated = root_ + ".updated";
  const std::string uncalibrated = ReadHostPath(win::paths::ToHost(kMoved));
  const power_cuts::Ended e = power_cuts::CutAt(0, kept, [&] {
    if (!Quantitate(nullptr, kCalibration, kMoved, SAMPLE_CALIBRATION, 0)) return 2;
    std::error_code ec;
    std::filesystem::copy_file(win::paths::ToHost(kMoved), updated, ec);
    if (ec) return 3;
    return quant_accuracy::WriteSample(kCalibration, d, s, method_, nullptr) ? 0 : 4;
  });
  ASSERT_FALSE(e.cut);
  ASSERT_EQ(e.result, 0);
  power_cuts::UseRoot(kept);
  EXPECT_EQ(MethodState(), "whole");
  const std::string now = ReadHostPath(win::paths::ToHost(kMoved));
  EXPECT_FALSE(now == uncalibrated) << "the method was put back as it was before the run";
  EXPECT_TRUE(now == ReadHostPath(updated)) << "the method is not as the run left it";
  EXPECT_FALSE(std::filesystem::exists(win::paths::ToHost(kMoved) + ".~pair"));
  EXPECT_FALSE(std::filesystem::exists(win::paths::ToHost(kCalibration) + ".~pair"));
  power_cuts::UseRoot(root_);
  std::error_code ec;
  std::filesystem::remove_all(kept, ec);
  std::filesystem::remove(updated, ec);
}

TEST_F(KilledRunsTest, AKilledCalibrationLeavesTheMethodWhole) {
  ASSERT_NO_FATAL_FAILURE(WriteMethodAndSample(kCalibration));
  // How long one run takes here.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Quantitate(nullptr, kCalibration, kKilledMethod, SAMPLE_CALIBRATION, 0));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(MethodState(), "whole");
  constexpr int kKills = 24;
  for (int i = 0; i < kKills; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) Quantitate(nullptr, kCalibration, kKilledMethod, SAMPLE_CALIBRATION, 0);
    }
    // Over the first third of a run, where the method is read and its
    // quantitation block written, then a little into its integrations.
    usleep(useconds_t(span.count() * i / (3 * kKills)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(MethodState(), "whole") << "kill " << i;
  }
  // The files are free again: a last run completes.
  EXPECT_TRUE(Quantitate(nullptr, kCalibration, kKilledMethod, SAMPLE_CALIBRATION, 0));
}

namespace {

// The text at the end of a run's options, which the run leaves both in its
// recalculation-log entry and in its results header.
constexpr size_t kOptionsText = 2058;

BOOL QuantitateAs(const char* dataFile, const char* methodFile, const std::string& text) {
  uint8_t options[QUANT_OPTIONS_SIZE];
  quant_run::Options(options, SAMPLE_ANALYSIS, 0);
  std::snprintf(reinterpret_cast<char*>(options) + kOptionsText, QUANT_OPTIONS_SIZE - kOptionsText, "%s",
                text.c_str());
  return DoTolmarQuantitation(nullptr, dataFile, methodFile, options);
}

// The options text of the data file's last recalculation-log entry and of
// its results, or what is missing.
std::pair<std::string, std::string> LoggedAndResultTexts(const char* dataFile, uint16_t id, uint16_t address) {
  std::pair<std::string, std::string> texts{"no log", "no results"};
  if (HDHTABLE log = OpenRecalcLog(dataFile, id, address, "1")) {
    STRUCT_RECALC_ENTRY e;
    const int32_t n = CountDHRecords(log);
    if (n > 0 && GetDHRecord(log, n - 1, &e))
      texts.first = std::string(e.optionsText, strnlen(e.optionsText, sizeof e.optionsText));
    FreeDHRecordSet(log);
  }
  if (HSECTION s = OpenTolResultsReadOnly(dataFile)) {
    auto header = std::make_unique<STRUCT_RESULTS_HEADER>();
    if (ReadTolResults(s, header.get())) {
      const char* text = reinterpret_cast<const char*>(header->options) + kOptionsText;
      texts.second = std::string(text, strnlen(text, QUANT_OPTIONS_SIZE - kOptionsText));
    }
    CloseReadSection(s);
  }
  return texts;
}

}  // namespace

// Analysis runs killed anywhere in a run: the data file's last log entry is
// the run whose results it holds, never a run that left no results.
TEST_F(KilledRunsTest, AKilledRunLeavesItsLogEntryWithItsResults) {
  constexpr char kSample[] = "C:\\Data\\KILLED.KMS";
  ASSERT_NO_FATAL_FAILURE(WriteMethodAndSample(kSample));
  const uint16_t id = method_.moduleId, address = method_.moduleAddress;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(QuantitateAs(kSample, kKilledMethod, "run 0"));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(LoggedAndResultTexts(kSample, id, address), std::make_pair(std::string("run 0"), std::string("run 0")));
  constexpr int kKills = 16;
  for (int i = 0; i < kKills; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int k = 1;; ++k) QuantitateAs(kSample, kKilledMethod, "run " + std::to_string(i) + "." + std::to_string(k));
    }
    // Over the child's first runs, from a start to a commit and past it: a
    // forked child reads everything anew, so its first run takes a few
    // times as long as the one measured.
    usleep(useconds_t(6 * span.count() * (i + 1) / kKills));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto [logged, result] = LoggedAndResultTexts(kSample, id, address);
    EXPECT_EQ(logged, result) << "kill " << i;
  }
  EXPECT_TRUE(QuantitateAs(kSample, kKilledMethod, "last"));
  EXPECT_EQ(LoggedAndResultTexts(kSample, id, address), std::make_pair(std::string("last"), std::string("last")));
}
