// The main job's quantitation with one write failing, at every write in
// turn: the run stores exactly what a run without the failure stores, or
// fails with the data file and the method as they were. A temporary folder
// too full for the run fails it the same way, and the message says it was
// the temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "orvik32/whole_sections.h"
#include "holbrin/dh_results_records.h"
#include "testing/small_volume.h"
#include "host/tests/host_runs.h"
#include "testing/workstation_root.h"
#include "win/win_paths.h"

namespace quantitation_writes {

namespace fs = std::filesystem;

using Sections = std::map<std::string, std::vector<uint8_t>>;

using Outcome = HostOutcome;

class HostQuantitationWritesTest : public HostRunTest {
 protected:
  // Every section of a sectioned file, by name.
  static Sections Snapshot(const std::string& hostPath) {
    Sections out;
    std::vector<std::string> names;
    EXPECT_TRUE(orvik::SectionNames(hostPath.c_str(), &names)) << hostPath;
    for (const std::string& name : names) {
      std::vector<uint8_t> bytes;
      EXPECT_TRUE(orvik::ReadWholeSection(hostPath.c_str(), name.c_str(), &bytes)) << hostPath << " " << name;
      out[name] = bytes;
    }
    return out;
  }
  // A new file in the place of the old, as a restore from a backup makes
  // it: what this process read of the old one is not taken for it.
  // The names of the sections that differ between two snapshots.
  static std::string Differing(const Sections& a, const Sections& b) {
    std::string names;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || b.at(name) != bytes) names += name + " ";
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) names += name + "(new) ";
    return names;
  }
  static void Copy(const std::string& from, const std::string& to) {
    fs::copy_file(from, to + ".new", fs::copy_options::overwrite_existing);
    fs::rename(to + ".new", to);
  }
  // Fills the volume at folder with a file of zeros up to room bytes free.
  static void FillTo(const std::string& folder, uint64_t room) {
    const fs::space_info space = fs::space(folder);
    if (space.available <= room) return;
    std::ofstream out(folder + "/filler", std::ios::binary);
    out << std::string(size_t(space.available - room), '\0');
  }
};

// Every write of the main job's quantitation of its sample fails in turn,
// the writes after it succeeding (a volume another program fills and frees).
TEST_F(HostQuantitationWritesTest, EveryFailedWriteOfTheMainJobsQuantitationFailsItWithNothingChanged) {
  FreshRoot();
  const Outcome job = Host("sample-report");
  ASSERT_EQ(job.code, 0) << job.err;
  const std::string quant = Root() + "/c/Workstation/Quant/";
  const std::string data = quant + "sample.kms", method = quant + "calibrated.mth";
  const std::string keptData = root_ + "/kept.kms", keptMethod = root_ + "/kept.mth";
  Copy(data, keptData);
  Copy(method, keptMethod);
  const std::string run = "quantitate 'C:\\Workstation\\Quant\\sample.kms' 'C:\\Workstation\\Quant\\calibrated.mth'";
  const std::string results = "results 'C:\\Workstation\\Quant\\sample.kms'";
  const Sections dataBefore = Snapshot(data), methodBefore = Snapshot(method);

  // The run without a failure, and how many writes it makes.
  const std::string counts = root_ + "/.counts";
  const Outcome sound = Host(run, "KELT_FILE_CALL_COUNTS='" + counts + "'");
  ASSERT_EQ(sound.code, 0) << sound.err;
  long long calls = 0, writes = 0;
  if (FILE* f = std::fopen(counts.c_str(), "r")) {
    if (std::fscanf(f, "%lld %lld", &calls, &writes) != 2) writes = 0;
    std::fclose(f);
  }
  ASSERT_GT(writes, 20);
  const std::string soundResults = Host(results).out;
  ASSERT_NE(soundResults.find("5 compounds found"), std::string::npos) << soundResults;
  ASSERT_NE(soundResults.find("consistent"), std::string::npos) << soundResults;
  const Sections soundData = Snapshot(data), soundMethod = Snapshot(method);
  ASSERT_TRUE(soundData.count(QUALIFIERS_SECTION) && soundData.count(TICS_SECTION));

  int failed = 0, stored = 0;
  for (long long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
    Copy(keptData, data);
    Copy(keptMethod, method);
    const Outcome r = Host(run, "KELT_DISK_FULL_ONCE_AT_WRITE=" + std::to_string(n));
    const Sections dataAfter = Snapshot(data), methodAfter = Snapshot(method);
    if (dataAfter == dataBefore && methodAfter == methodBefore) {
      // Nothing stored: the run said it failed.
      ++failed;
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_NE(r.err.find("could not be quantitated"), std::string::npos) << r.err;
      continue;
    }
    // Stored: all of what the run without the failure stores.
    ++stored;
    EXPECT_EQ(Host(results).out, soundResults);
    EXPECT_TRUE(dataAfter.at(QUALIFIERS_SECTION) == soundData.at(QUALIFIERS_SECTION)) << "qualifier records differ";
    EXPECT_TRUE(dataAfter.at(TICS_SECTION) == soundData.at(TICS_SECTION)) << "TIC records differ";
    EXPECT_TRUE(methodAfter == soundMethod) << "the method is not as the run without the failure leaves it";
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(stored, 0);
}

// A temporary folder on a small volume of its own, filled by another
// program to a little room: the run cannot make its results there, and says
// so; the data file keeps its results and the method stays as it was.
TEST_F(HostQuantitationWritesTest, ATemporaryFolderWithoutRoomFailsTheRunAndIsNamed) {
  for (const uint64_t kib : {64u, 80u, 100u, 150u}) {
    SCOPED_TRACE(std::to_string(kib) + " KiB free");
    FreshRoot();
    const Outcome made = Host("make-sample 'C:\\Data\\run.kms' processed 7");
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string data = Root() + "/c/Data/run.kms", method = Root() + "/c/Data/run.mth";
    const Sections dataBefore = Snapshot(data), methodBefore = Snapshot(method);
    ASSERT_NE(Host("results 'C:\\Data\\run.kms'").out.find("8 compounds found"), std::string::npos);
    const std::string temp = Root() + "/c/TEMP";
    std::error_code ec;
    fs::remove_all(temp, ec);
    SmallVolume volume(temp, 8 << 20);
    if (!volume.mounted()) GTEST_SKIP() << volume.why();
    FillTo(temp, kib * 1024);
    const Outcome r = Host("quantitate 'C:\\Data\\run.kms' 'C:\\Data\\run.mth'");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE((r.out + r.err).find("The temporary folder C:\\TEMP\\ could not be written"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("The data file C:\\Data\\run.kms cannot be read"), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("The method C:\\Data\\run.mth cannot be written"), std::string::npos) << r.err;
    EXPECT_EQ(Differing(dataBefore, Snapshot(data)), "") << "the data file changed";
    EXPECT_EQ(Differing(methodBefore, Snapshot(method)), "") << "the method changed";
    fs::remove(temp + "/filler", ec);
  }
}

}  // namespace quantitation_writes
