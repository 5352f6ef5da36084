// The host's demos on an unusable folder and a disk that fills while they
// write: each failure names its file and the reason and ends with a
// non-zero exit; temporary files are gone afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "holbrin/holbrin.h"
#include "host/tests/method_module.h"
#include "orvik32/orvik32.h"
#include "host/tests/host_runs.h"
#include "testing/workstation_root.h"
#include "win/win_paths.h"

namespace {

namespace fs = std::filesystem;

using DemoOutcome = HostOutcome;

// A file's bytes; empty when there is none.
std::string FileBytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of a sectioned file's sections (none for a file with none, or
// no sectioned file).
std::set<std::string> SectionNames(const std::string& hostPath) {
  std::set<std::string> names;
  HSECTION listing = FindSectionsByStem(hostPath.c_str(), "");
  if (!listing) return names;
  for (int32_t i = 0; i < CountSectionMatches(listing); ++i) {
    char name[300] = {};
    if (GetSectionMatchName(listing, i, name, sizeof name)) names.insert(name);
  }
  CloseReadSection(listing);
  return names;
}

class HostDemoFaultsTest : public HostRunTest {
 protected:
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
  // How many of a method's compounds hold a calibration point at the first
  // level, read from its compound table; -1 when it cannot be read.
  static int CompoundsWithAFirstLevelPoint(const std::string& hostPath) {
    uint16_t id = 0, address = 0;
    HDHTABLE t = MethodModule(hostPath, &id, &address) ? OpenDHRecordSet(hostPath.c_str(), id, address, "1") : nullptr;
    if (!t) return -1;
    int points = 0;
    for (int32_t i = 0; i < CountDHRecords(t); ++i) {
      STRUCT_DH_COMPOUND c;
      if (GetDHRecord(t, i, &c) && c.levels[0].count > 0) ++points;
    }
    FreeDHRecordSet(t);
    return points;
  }
  // The first write from which a full disk lets a run's outcome pass, above
  // a write known to fail it (0: none); -1 when none does. The outcomes
  // follow the writes in order. Doubled, then halved: a run stops at the
  // write the disk fills, so the runs past the outcome stay short.
  template <class Run, class Passed>
  static int64_t FirstWrite(Run run, int64_t failing, Passed passed) {
    int64_t passing = failing + 64;
    while (!passed(run(passing))) {
      failing = passing;
      passing *= 2;
      if (passing > (int64_t(1) << 20)) return -1;
    }
    while (passing - failing > 1) {
      const int64_t mid = failing + (passing - failing) / 2;
      (passed(run(mid)) ? passing : failing) = mid;
    }
    return passing;
  }
  // A root of its own beside the test's (with the workstation's folder) and
  // a folder for its run's output.
  std::string SideRoot(const std::string& name) {
    const std::string root = root_ + "/" + name;
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root + "/c/Workstation");
    fs::create_directories(root_ + "/out-" + name);
    return root;
  }
  // The file calls a whole run of the command makes in a side root (0 when
  // it fails, which the test is told).
  long long FileCalls(const std::string& name, const std::string& command) {
    const HostOutcome r =
        RunHost(root_ + "/" + name, root_ + "/out-" + name, command, "KELT_FILE_CALL_COUNTS='" + root_ + "/.counts'");
    EXPECT_EQ(r.code, 0) << r.err;
    long long calls = 0;
    if (FILE* f = std::fopen((root_ + "/.counts").c_str(), "r")) {
      if (std::fscanf(f, "%lld", &calls) != 1) calls = 0;
      std::fclose(f);
    }
    return r.code == 0 ? calls : 0;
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
      EXPECT_NE(r.err.find(": the disk is full"), std::string::npos) << r.err;
    }
  }
}

// The disk fills during the main job's first calibration run. The engine
// stores the run's results and then its calibration in the method, at the
// end: a run that fails leaves the method as it was, and the host says what
// was stored, from the files.
TEST_F(HostDemoFaultsTest, AFailedCalibrationRunSaysWhatItStored) {
  auto run = [&](int64_t at) {
    FreshRoot();
    return Host("sample-report", "KELT_DISK_FULL_AT_WRITE=" + std::to_string(at));
  };
  const std::string cal1 = "C:\\Workstation\\Quant\\cal1.kms", method = "C:\\Workstation\\Quant\\calibrated.mth";
  // From this write on the run's files are written and the engine runs
  // the first calibration; from the next, the run completes.
  const int64_t started = FirstWrite(run, 0, [](const DemoOutcome& r) {
    return r.err.find("the calibration run ") != std::string::npos || r.out.find("  level 1: ") != std::string::npos;
  });
  const int64_t completed =
      FirstWrite(run, started, [](const DemoOutcome& r) { return r.out.find("  level 1: ") != std::string::npos; });
  ASSERT_GT(started, 0);
  ASSERT_LT(started, completed);
  const struct {
    int64_t at;
    std::string said;
    bool resultsStored;
  } cases[] = {
      // The engine's first write fails: nothing of the run is stored.
      {started, "the method " + method + " keeps its earlier calibration, and the data file's results were not written",
       false},
      // Only the last write fails, in the results' commit after the
      // method's: the method is put back, the two stay as they were.
      {completed - 1, "the method " + method + " keeps its earlier calibration, and the data file's results were not written",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    const DemoOutcome r = run(c.at);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("kelt_host: the calibration run " + cal1 + " failed (the engine's messages say why): " +
                         c.said + "\n"),
              std::string::npos)
        << r.err;
    // The files say the same, and the method never holds a point of a run
    // that failed.
    const std::string results = Host("results '" + cal1 + "'").out;
    if (c.resultsStored)
      EXPECT_NE(results.find("5 compounds found"), std::string::npos) << results;
    else
      EXPECT_EQ(results, "no results\n");
    EXPECT_EQ(CompoundsWithAFirstLevelPoint(Root() + "/c/Workstation/Quant/calibrated.mth"), 0);
  }
}

// The same of a sample run: the times its reference compound corrected go
// into the method with the results.
TEST_F(HostDemoFaultsTest, AFailedQuantitationSaysWhatItStored) {
  const std::string files = "'C:\\Data\\run.kms' 'C:\\Data\\run.mth'";
  auto run = [&](int64_t at) {
    FreshRoot();
    EXPECT_EQ(Host("make-sample 'C:\\Data\\run.kms'").code, 0);
    EXPECT_EQ(Host("make-sample 'C:\\Data\\run.mth' method").code, 0);
    return Host("quantitate " + files, "KELT_DISK_FULL_AT_WRITE=" + std::to_string(at));
  };
  const int64_t completed =
      FirstWrite(run, 0, [](const DemoOutcome& r) { return r.out.find("  method updated: ") != std::string::npos; });
  ASSERT_GT(completed, 1);
  const DemoOutcome r = run(completed - 1);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("kelt_host: C:\\Data\\run.kms could not be quantitated (the engine's messages say why): "
                       "the method C:\\Data\\run.mth keeps its compounds' times, and the data file's results were "
                       "not written\n"),
            std::string::npos)
      << r.err;
  // So the files are: both as they were (the method's commit, which
  // landed first, put back), so that a whole run works.
  EXPECT_EQ(Host("results 'C:\\Data\\run.kms'").out, "no results\n");
  const DemoOutcome again = Host("quantitate " + files);
  EXPECT_EQ(again.code, 0) << again.err;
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

// The main job killed part way (as a stop from outside leaves it) and run
// again leaves the files two whole runs leave: no claim's lock file, no
// scratch file, journal or pair record of the killed run anywhere under the
// root. The killed runs and the second whole run go side by side.
TEST_F(HostDemoFaultsTest, TheMainJobKilledAndRunAgainLeavesTheFilesOfTwoWholeRuns) {
  auto fresh = [&](const std::string& name) { return SideRoot(name); };
  // Every file's path under a root.
  auto files = [](const std::string& root) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (!e.is_directory()) names.insert(fs::relative(e.path(), root).string());
    return names;
  };
  const std::string whole = fresh("whole");
  const long long calls = FileCalls("whole", "demo");
  ASSERT_GT(calls, 1000);
  const std::vector<long long> points = {calls / 3, calls * 2 / 3, calls * 7 / 8};
  std::vector<HostOutcome> killed(points.size()), again(points.size());
  std::vector<std::string> roots;
  for (size_t i = 0; i < points.size(); ++i) roots.push_back(fresh("killed" + std::to_string(i)));
  HostOutcome second;
  std::vector<std::thread> runs;
  runs.emplace_back([&] { second = RunHost(whole, root_ + "/out-whole", "demo"); });
  for (size_t i = 0; i < points.size(); ++i)
    runs.emplace_back([&, i] {
      const std::string out = root_ + "/out-killed" + std::to_string(i);
      killed[i] = RunHost(roots[i], out, "demo", "KELT_KILL_AT_FILE_CALL=" + std::to_string(points[i]));
      again[i] = RunHost(roots[i], out, "demo");
    });
  for (std::thread& t : runs) t.join();
  ASSERT_EQ(second.code, 0) << second.err;
  const std::set<std::string> want = files(whole);
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(points[i]);
    EXPECT_EQ(killed[i].code, 128 + 9) << killed[i].err;
    ASSERT_EQ(again[i].code, 0) << again[i].err;
    const std::set<std::string> got = files(roots[i]);
    std::string left, missing;
    for (const std::string& n : got)
      if (!want.count(n)) left += n + " ";
    for (const std::string& n : want)
      if (!got.count(n)) missing += n + " ";
    EXPECT_EQ(left, "");
    EXPECT_EQ(missing, "");
  }
}

// make-sample killed at its file calls (as a Ctrl-C leaves it), then the same
// command again: the path holds no file or the one there before (never a
// run or method without its data, nor an earlier run lost to a new one not
// yet whole), the rerun makes the file, and nothing of the killed run stays
// beside it. An --overwrite killed keeps the quantitated run it was to
// replace, results and all. The loop takes a spread of the calls;
// KELT_MAKE_SAMPLE_KILL_POINTS sets how many ("all": every call).
TEST_F(HostDemoFaultsTest, MakeSampleKilledAtItsFileCallsLeavesNoFileOrTheEarlierOne) {
  auto fresh = [&](const std::string& name) {
    const std::string root = SideRoot(name);
    fs::create_directories(root + "/c/D");
    return root;
  };
  auto names = [](const std::string& folder) {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
    return found;
  };
  // The quantitated run an --overwrite is to replace, made once.
  const std::string quantitated = fresh("quantitated");
  ASSERT_EQ(RunHost(quantitated, root_ + "/out-quantitated", "make-sample 'C:\\D\\run.kms' 7").code, 0);
  ASSERT_EQ(RunHost(quantitated, root_ + "/out-quantitated", "make-sample 'C:\\D\\run.mth' method 7").code, 0);
  const HostOutcome q = RunHost(quantitated, root_ + "/out-quantitated", "quantitate 'C:\\D\\run.kms' 'C:\\D\\run.mth'");
  ASSERT_EQ(q.code, 0) << q.err;
  const std::string results = FileBytesOf(quantitated + "/c/D/run.kms");
  const struct {
    const char* command;
    const char* file;
    bool overQuantitated;
  } cases[] = {
      {"make-sample 'C:\\D\\run.kms'", "run.kms", false},
      {"make-sample 'C:\\D\\run.kms' profile", "run.kms", false},
      {"make-sample 'C:\\D\\run.mth' method", "run.mth", false},
      {"make-sample 'C:\\D\\run.kms' 7 --overwrite", "run.kms", true},
  };
  const char* wanted = std::getenv("KELT_MAKE_SAMPLE_KILL_POINTS");
  const bool all = wanted && std::string(wanted) == "all";
  const long long spread = wanted && !all ? std::max(1LL, std::atoll(wanted)) : 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string counted = fresh("counted");
    if (c.overQuantitated) fs::copy(quantitated + "/c/D", counted + "/c/D", fs::copy_options::recursive);
    const long long calls = FileCalls("counted", c.command);
    ASSERT_GT(calls, 3);
    const std::set<std::string> made = names(counted + "/c/D");
    const std::set<std::string> wholeSections = SectionNames(counted + "/c/D/" + c.file);
    ASSERT_FALSE(wholeSections.empty());
    std::vector<long long> points;
    for (long long k = 1; k <= calls; ++k)
      if (all || spread >= calls || (k - 1) % ((calls + spread - 1) / spread) == 0 || k == calls) points.push_back(k);
    // Each point in a root of its own, a few at a time.
    std::vector<HostOutcome> killed(points.size()), again(points.size());
    std::vector<std::string> roots;
    for (size_t i = 0; i < points.size(); ++i) {
      roots.push_back(fresh("killed" + std::to_string(i)));
      if (c.overQuantitated) fs::copy(quantitated + "/c/D", roots[i] + "/c/D", fs::copy_options::recursive);
    }
    std::vector<std::string> before(points.size());
    std::vector<std::set<std::string>> beforeSections(points.size());
    for (size_t from = 0; from < points.size(); from += 4) {
      std::vector<std::thread> runs;
      for (size_t i = from; i < std::min(points.size(), from + 4); ++i)
        runs.emplace_back([&, i] {
          const std::string out = root_ + "/out-killed" + std::to_string(i);
          killed[i] = RunHost(roots[i], out, c.command, "KELT_KILL_AT_FILE_CALL=" + std::to_string(points[i]));
          before[i] = FileBytesOf(roots[i] + "/c/D/" + c.file);
          if (!before[i].empty()) beforeSections[i] = SectionNames(roots[i] + "/c/D/" + c.file);
          again[i] = RunHost(roots[i], out, c.command);
        });
      for (std::thread& t : runs) t.join();
    }
    for (size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE("killed at file call " + std::to_string(points[i]) + " of " + std::to_string(calls));
      EXPECT_EQ(killed[i].code, 128 + 9) << killed[i].err;
      // What was there, or the new file, whole, once it was put in place.
      const std::string kept = c.overQuantitated ? results : std::string();
      const bool placed = before[i] != kept;
      EXPECT_TRUE(!placed || beforeSections[i] == wholeSections) << before[i].size() << " bytes at the name";
      // The same command then works; a method the killed run had put in
      // place is a method, kept as any other.
      const bool keptAsMethod = placed && again[i].code == 1 && again[i].err.find(" is kept: it is a method;") != std::string::npos;
      EXPECT_TRUE(again[i].code == 0 || keptAsMethod) << again[i].err;
      EXPECT_EQ(names(roots[i] + "/c/D"), made);
    }
  }
}

}  // namespace

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A write refused once while the sample report's chromatogram strips have
// their peak events made (the engine's scratch chromatogram, for each
// report's compound and unidentified-peak strips): the job says the report
// stopped on an error, or draws the clean report's pages, event marks and
// all.
TEST_F(HostDemoFaultsTest, ASampleReportWhosePeakEventsCouldNotBeMadeSaysSo) {
  const std::string clock = "KELT_CLOCK_AT=1700000000 ";
  const std::string reports = Root() + "/c/Workstation/Reports/";
  FreshRoot();
  const DemoOutcome clean = Host("sample-report", clock);
  ASSERT_EQ(clean.code, 0) << clean.err;
  std::vector<std::string> pages;
  for (int i = 1; i <= 4; ++i) pages.push_back(FileBytes(reports + "sample-report-page" + std::to_string(i) + ".png"));
  ASSERT_FALSE(pages.back().empty());
  int stopped = 0;
  for (int64_t at : {1260, 2400, 3600, 5000}) {
    SCOPED_TRACE(at);
    FreshRoot();
    const DemoOutcome r = Host("sample-report", clock + "KELT_DISK_FULL_ONCE_AT_WRITE=" + std::to_string(at));
    if (r.code == 0) {
      for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(FileBytes(reports + "sample-report-page" + std::to_string(i) + ".png") == pages[size_t(i - 1)])
            << "page " << i << " is not the clean report's";
      continue;
    }
    ++stopped;
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("kelt_host: the sample report in C:\\Workstation\\Reports\\sample-report.msr stopped on an "
                         "error (REPORT TERMINATED): a write in the temporary folder was refused: the disk is full"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(reports + "sample-report-page1.png"));
  }
  EXPECT_GT(stopped, 0);
}

}  // namespace
