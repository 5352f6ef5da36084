// The host run as a program with bad input: a clear message on stderr and
// a non-zero exit, nothing written where it should not be.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "host/picture_checks.h"
#include "win/win_gdi.h"
#include "quorna/quorna.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "host/tests/method_module.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "testing/file_spellings.h"
#include "testing/section_bytes.h"
#include "testing/small_volume.h"
#include "testing/workstation_root.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Outcome {
  int code;
  std::string out, err;
};

class HostCommandLineTest : public WorkstationRootTest {
 protected:
  // Runs kelt_host with the arguments in a root (this test's by default).
  Outcome RunHost(const std::vector<std::string>& args, const std::string& root = "", const std::string& env = "") {
    const char* bin = std::getenv("KELT_BIN_DIR");
    std::string cmd = "KELT_ROOT=" + Quote(root.empty() ? root_ : root) + " " + env + " " +
                      Quote(std::string(bin ? bin : ".") + "/kelt_host");
    for (const std::string& a : args) cmd += " " + Quote(a);
    const std::string out = root_ + "/.stdout", err = root_ + "/.stderr";
    cmd += " >" + Quote(out) + " 2>" + Quote(err);
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadHostPath(out), ReadHostPath(err)};
  }
  std::string Made(const char* name) {
    const Outcome r = RunHost({"make-sample", name});
    EXPECT_EQ(r.code, 0) << r.err;
    return Host(std::string("c/Workstation/") + name);
  }
};

struct BadCase {
  std::vector<std::string> args;
  int code;
  std::string message;  // empty: the usage text
};

TEST_F(HostCommandLineTest, BadInputIsRefusedWithItsReason) {
  std::vector<std::string> many = {"overlay-control"};
  for (int i = 0; i < 21; ++i) many.push_back("C:\\Data\\run" + std::to_string(i) + ".kms");
  const std::string longName = "C:\\Data\\" + std::string(300, 'r') + ".kms";
  const BadCase cases[] = {
      {{"make-sample", "run.kms", "centroidal"}, 2,
       "kelt_host: unknown sample kind \"centroidal\"; the kinds are centroid (the default), profile, live, raw, "
       "detector, tagged, processed and method\n"},
      {{"make-sample", "run.kms", "centroid", "7x"}, 2,
       "kelt_host: the seed \"7x\" is not a whole number from 0 to 4294967295\n"},
      {{"make-sample", "run.kms", "profile", "abc"}, 2,
       "kelt_host: the seed \"abc\" is not a whole number from 0 to 4294967295\n"},
      {{"make-sample", "run.kms", "raw", "-1"}, 2,
       "kelt_host: the seed \"-1\" is not a whole number from 0 to 4294967295\n"},
      {{"make-sample", "run.kms", "raw", "4294967296"}, 2,
       "kelt_host: the seed \"4294967296\" is not a whole number from 0 to 4294967295\n"},
      {{"make-sample", "run.kms", "raw", "12x"}, 2,
       "kelt_host: the seed \"12x\" is not a whole number from 0 to 4294967295\n"},
      {{"make-sample", ""}, 2, "kelt_host: cannot write \"\": no path given\n"},
      {{"make-sample", "run\x01.kms"}, 2, "kelt_host: cannot write \"run\x01.kms\": the path holds a control character\n"},
      {{"make-sample", longName}, 2,
       ("kelt_host: cannot write \"" + longName + "\": the path is too long (312 characters in full, at most 259)\n")
},
      {{"make-sample", "C:\\Data\\"}, 2, "kelt_host: cannot write \"C:\\Data\\\": the path names a folder, not a file\n"},
      {{"make-sample", "C:\\No\\Such\\run.kms"}, 1,
       "kelt_host: could not write C:\\No\\Such\\run.kms: the folder C:\\No\\Such does not exist\n"},
      {many, 2, "kelt_host: the overlay holds at most 20 files; 21 were given\n"},
      {{"overlay-control", longName}, 2,
       ("kelt_host: cannot show \"" + longName + "\": the path is too long (312 characters in full, at most 259)\n")
},
      {{"make-sample", "run.kms", "raw", "1", "2"}, 2, ""},
      {{"unknown-command"}, 2, ""},
      {{"make-sample", "run.kms", "--overwrite", "raw", "1", "2"}, 2, ""},
  };
  for (const BadCase& c : cases) {
    const Outcome r = RunHost(c.args);
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    EXPECT_EQ(r.code, c.code);
    // An unknown command names itself before the usage.
    const std::string lead = c.args[0] == "unknown-command" ? "kelt_host: unknown command \"unknown-command\"\n" : "";
    if (!c.message.empty())
      EXPECT_EQ(r.err, c.message);
    else
      EXPECT_EQ(r.err.rfind(lead + "usage: kelt_host", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // None of them left a file behind.
  EXPECT_FALSE(fs::exists(Host("c/Workstation/run.kms")));
  EXPECT_FALSE(fs::exists(Host("c/No")));
}

TEST_F(HostCommandLineTest, AGoodSeedAndKindStillMakeTheSample) {
  const Outcome r = RunHost({"make-sample", "C:\\Data\\run.kms", "raw", "4294967295"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("kelt_host: MS data C:\\Data\\run.kms, 600 scans, 3 segments"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(Host("c/Data/run.kms")));
}

// make-sample replaces only what it would write itself; anything else that
// is there stays unless the user asks for --overwrite.
TEST_F(HostCommandLineTest, MakeSampleKeepsAFileItWouldNotWrite) {
  const std::string notes = "Sample notes\r\nnot a run\r\n";
  WriteHostPath(Host("c/Data/notes.txt"), notes);
  WriteHostPath(Host("c/Data/batch.mth"), notes);
  WriteHostPath(Host("c/Data/empty.kms"), "");
  struct {
    std::vector<std::string> args;
    std::string kept;  // the file named as kept; empty: the sample is written
  } cases[] = {
      {{"make-sample", "C:\\Data\\notes.txt"}, "C:\\Data\\notes.txt"},
      {{"make-sample", "C:\\Data\\notes.txt", "detector", "3"}, "C:\\Data\\notes.txt"},
      {{"make-sample", "C:\\Data\\notes.txt", "method"}, "C:\\Data\\notes.txt"},
      // A processed run's method beside it is guarded too.
      {{"make-sample", "C:\\Data\\batch.kms", "processed"}, "C:\\Data\\batch.mth"},
      {{"make-sample", "C:\\Data\\empty.kms"}, ""},
  };
  for (const auto& c : cases) {
    const Outcome r = RunHost(c.args);
    SCOPED_TRACE(c.args[1]);
    if (c.kept.empty()) {
      EXPECT_EQ(r.code, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "kelt_host: " + c.kept +
                         " is kept: it exists and is no data file or method (not a data file); give --overwrite "
                         "to replace it\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadHostPath(Host("c/Data/notes.txt")), notes);
  EXPECT_EQ(ReadHostPath(Host("c/Data/batch.mth")), notes);
  EXPECT_FALSE(fs::exists(Host("c/Data/batch.kms")));
  // A run it wrote, without results, is replaced, as is the text when the
  // user asks; each says what it replaced.
  const Outcome again = RunHost({"make-sample", "C:\\Data\\empty.kms", "7"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("kelt_host: replaced C:\\Data\\empty.kms, which was a data file without results\n"),
            std::string::npos)
      << again.out;
  const Outcome forced = RunHost({"make-sample", "--overwrite", "C:\\Data\\notes.txt"});
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_NE(forced.out.find("kelt_host: replaced C:\\Data\\notes.txt, which was no data file or method (not a data "
                            "file)\n"),
            std::string::npos)
      << forced.out;
  EXPECT_EQ(RunHost({"results", "C:\\Data\\notes.txt"}).code, 0) << "now a data file";
}

// A file written onto a real volume too small for it is named as written
// onto a full disk, whatever the calls that clean up after the write set.
TEST_F(HostCommandLineTest, ARunTooLargeForItsVolumeIsNamedAFullDisk) {
  SmallVolume volume(Host("c/Small"), 256 * 1024);
  if (!volume.mounted()) GTEST_SKIP() << volume.why();
  for (const char* kind : {"centroid", "processed", "raw", "profile"}) {
    SCOPED_TRACE(kind);
    const Outcome r = RunHost({"make-sample", "C:\\Small\\water.kms", kind});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.err.find("kelt_host: could not write C:\\Small\\water.kms: the disk is full\n"), std::string::npos)
        << r.err;
  }
}

// A quantitated run and a method are a lab's work: make-sample keeps them
// and says how to replace them; with --overwrite it says what it replaced.
TEST_F(HostCommandLineTest, MakeSampleKeepsResultsAndMethodsUnlessAsked) {
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\run.kms", "7"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\run.mth", "method", "7"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\other.mth", "method"}).code, 0);
  const Outcome q = RunHost({"quantitate", "C:\\Data\\run.kms", "C:\\Data\\run.mth"});
  ASSERT_EQ(q.code, 0) << q.err;
  const std::string run = ReadHostPath(Host("c/Data/run.kms")), method = ReadHostPath(Host("c/Data/run.mth")),
                    other = ReadHostPath(Host("c/Data/other.mth"));
  const std::string results = "it is a data file holding quantitation results";
  const struct {
    std::vector<std::string> args;
    std::string kept, why;
  } cases[] = {
      {{"make-sample", "C:\\Data\\run.kms"}, "C:\\Data\\run.kms", results},
      {{"make-sample", "C:\\Data\\run.kms", "7"}, "C:\\Data\\run.kms", results},
      {{"make-sample", "C:\\Data\\run.kms", "raw"}, "C:\\Data\\run.kms", results},
      {{"make-sample", "C:\\Data\\run.kms", "method"}, "C:\\Data\\run.kms", results},
      {{"make-sample", "C:\\Data\\run.mth", "method", "7"}, "C:\\Data\\run.mth", "it is a method"},
      {{"make-sample", "C:\\Data\\run.mth", "detector"}, "C:\\Data\\run.mth", "it is a method"},
      // A processed run's method beside it is a method as well.
      {{"make-sample", "C:\\Data\\other.kms", "processed"}, "C:\\Data\\other.mth", "it is a method"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    const Outcome r = RunHost(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "kelt_host: " + c.kept + " is kept: " + c.why + "; give --overwrite to replace it\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadHostPath(Host("c/Data/run.kms")), run);
  EXPECT_EQ(ReadHostPath(Host("c/Data/run.mth")), method);
  EXPECT_EQ(ReadHostPath(Host("c/Data/other.mth")), other);
  EXPECT_FALSE(fs::exists(Host("c/Data/other.kms")));
  const Outcome kept = RunHost({"results", "C:\\Data\\run.kms"});
  EXPECT_NE(kept.out.find("consistent"), std::string::npos) << kept.out;

  // Asked, it replaces them and says what they were.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> said;
  } forced[] = {
      {{"make-sample", "C:\\Data\\run.kms", "--overwrite"},
       {"kelt_host: replaced C:\\Data\\run.kms, which was a data file holding quantitation results\n"}},
      {{"make-sample", "--overwrite", "C:\\Data\\run.mth", "method", "7"},
       {"kelt_host: replaced C:\\Data\\run.mth, which was a method\n"}},
      {{"make-sample", "C:\\Data\\other.kms", "processed", "--overwrite"},
       {"kelt_host: replaced C:\\Data\\other.mth, which was a method\n"}},
  };
  for (const auto& c : forced) {
    SCOPED_TRACE(c.args[1]);
    const Outcome r = RunHost(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    for (const std::string& line : c.said) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
  EXPECT_NE(RunHost({"results", "C:\\Data\\run.kms"}).out.find("no results"), std::string::npos);
}

// Whether a file holds results, or data at all, asked at every look that
// can fail: a look that cannot tell keeps the file (make-sample) or refuses
// it saying it cannot be read (quantitate); never a file taken as one
// without results and replaced, nor named no data file.
TEST_F(HostCommandLineTest, ALookThatCannotTellKeepsTheFileAndSaysSo) {
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\run.kms", "7"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\run.mth", "method", "7"}).code, 0);
  ASSERT_EQ(RunHost({"quantitate", "C:\\Data\\run.kms", "C:\\Data\\run.mth"}).code, 0);
  const std::string run = ReadHostPath(Host("c/Data/run.kms"));
  const std::string kept = "kelt_host: C:\\Data\\run.kms is kept: ";
  int unsure = 0;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const std::string env = "KELT_LOOKUP_FAIL_AT=" + std::to_string(n);
    const Outcome r = RunHost({"make-sample", "C:\\Data\\run.kms", "7"}, "", env);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    const bool results = r.err == kept + "it is a data file holding quantitation results; give --overwrite to replace it\n";
    const bool cannotTell = r.err == kept + "its results cannot be looked for; give --overwrite to replace it\n" ||
                            r.err == kept + "it cannot be read; give --overwrite to replace it\n";
    EXPECT_TRUE(results || cannotTell) << r.err;
    unsure += cannotTell ? 1 : 0;
    EXPECT_EQ(ReadHostPath(Host("c/Data/run.kms")), run);
    const Outcome q = RunHost({"results", "C:\\Data\\run.kms"}, "", env);
    EXPECT_EQ(q.err.find("not a data file"), std::string::npos) << q.err;
  }
  EXPECT_GT(unsure, 0);
}

// A processed run whose results section is damaged (cut to 17 bytes, or
// its format word zeroed with the block around it) is no run with results
// of an older format: `results` says they could not be read, asks nothing
// and deletes nothing, with AutoUpgrade set or not; the file stays byte for
// byte.
TEST_F(HostCommandLineTest, DamagedResultsAreSaidUnreadableAndTheFileIsKept) {
  const char* path = "C:\\Data\\sample.kms";
  ASSERT_EQ(RunHost({"make-sample", path, "processed"}).code, 0);
  const std::vector<uint8_t> whole = SectionBytes(path, "MSResults:h4");
  ASSERT_GT(whole.size(), 2300u);
  for (const DamagedSection& c : CutAndZeroed(whole)) {
    for (const char* upgrade : {"0", "1"}) {
      SCOPED_TRACE(std::string(c.what) + ", AutoUpgrade " + upgrade);
      ASSERT_TRUE(WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", upgrade,
                                             GetWorkstationIniPath()));
      PutSection(path, "MSResults:h4", c.bytes);
      const std::string before = ReadHostPath(Host("c/Data/sample.kms"));
      const Outcome r = RunHost({"results", path});
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_EQ(r.err, "kelt_host: the results of C:\\Data\\sample.kms could not be read\n");
      EXPECT_TRUE(ReadHostPath(Host("c/Data/sample.kms")) == before) << "the file changed";
    }
  }
}

// What make-sample says of a method: its path and compounds; the
// instrument module its records belong to only when asked for.
TEST_F(HostCommandLineTest, MakeSampleShowsTheMethodsModuleOnlyWhenVerbose) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"make-sample", "C:\\Data\\run.mth", "method"}, "kelt_host: method C:\\Data\\run.mth, 10 compounds\n"},
      {{"make-sample", "C:\\Data\\batch.kms", "processed"}, "kelt_host: method C:\\Data\\batch.mth, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const Outcome r = RunHost(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    for (const char* internal : {"detector type", "module", "address"})
      EXPECT_EQ(r.out.find(internal), std::string::npos) << internal << "\n" << r.out;
    std::vector<std::string> verbose = c.args;
    verbose.push_back("--overwrite");
    verbose.push_back("--verbose");
    const Outcome v = RunHost(verbose);
    ASSERT_EQ(v.code, 0) << v.err;
    EXPECT_NE(v.out.find("  for MS data of detector type ms"), std::string::npos) << v.out;
  }
}

// A seed alone, or with the kind word "centroid", seeds the centroid run,
// which the method of the same seed quantitates.
TEST_F(HostCommandLineTest, ASeedAloneSeedsTheCentroidRun) {
  const Outcome seeded = RunHost({"make-sample", "C:\\Data\\run7.kms", "7"});
  ASSERT_EQ(seeded.code, 0) << seeded.err;
  const Outcome named = RunHost({"make-sample", "C:\\Data\\named7.kms", "centroid", "7"});
  ASSERT_EQ(named.code, 0) << named.err;
  const Outcome plain = RunHost({"make-sample", "C:\\Data\\run1.kms"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  // The same run for the same seed; another for another.
  auto compounds = [](const std::string& out) { return out.substr(out.find('\n') + 1); };
  EXPECT_EQ(compounds(seeded.out), compounds(named.out));
  EXPECT_NE(compounds(seeded.out), compounds(plain.out));
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\run7.mth", "method", "7"}).code, 0);
  const Outcome q = RunHost({"quantitate", "C:\\Data\\run7.kms", "C:\\Data\\run7.mth"});
  ASSERT_EQ(q.code, 0) << q.out << q.err;
  int found = 0;
  for (size_t at = q.out.find(" found "); at != std::string::npos; at = q.out.find(" found ", at + 1)) ++found;
  EXPECT_GE(found, 9) << q.out;
}

TEST_F(HostCommandLineTest, AnUnusableRootIsNamed) {
  const std::string file = root_ + "/plain-file";
  WriteHostPath(file, "not a folder");
  struct {
    std::string root;
    std::string message;
  } cases[] = {
      {file, "kelt_host: the workstation root " + file +
                 " (KELT_ROOT) cannot be used: its folder C:\\Workstation cannot be made there\n"},
      {file + "/below", "kelt_host: the workstation root " + file +
                            "/below (KELT_ROOT) cannot be used: its folder C:\\Workstation cannot be made there\n"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"demo"}, {"make-sample", "run.kms"}, {"overlay-control", "run.kms"}}) {
      const Outcome r = RunHost(args, c.root);
      EXPECT_EQ(r.code, 1) << c.root << " " << args[0];
      EXPECT_EQ(r.err, c.message);
    }
  }
}

TEST_F(HostCommandLineTest, RefusedAndUnwrittenFilesSayWhy) {
  const std::string run = Made("run.kms");
  ASSERT_EQ(RunHost({"make-sample", "C:\\Workstation\\method.mth", "method"}).code, 0);
  // A damaged copy: the sectioned file cut short.
  const std::string bytes = ReadHostPath(run);
  WriteHostPath(Host("c/Workstation/cut.kms"), bytes.substr(0, bytes.size() / 3));
  WriteHostPath(Host("c/Workstation/notes.txt"), "Sample notes\r\nnot a run\r\n");
  // A sectioned file without data, and one whose MS data is garbage.
  WriteHostPath(Host("c/Workstation/nodata.kms"), bytes);
  {
    const orvik::FileClaim writing("C:\\Workstation\\nodata.kms");  // as another program writes
    ASSERT_TRUE(DeleteSection("C:\\Workstation\\nodata.kms", "MSData"));
  }
  WriteHostPath(Host("c/Workstation/garbage.kms"), bytes);
  {
    const orvik::FileClaim writing("C:\\Workstation\\garbage.kms");
    HSECTION s = CreateSection("C:\\Workstation\\garbage.kms", "MSData", nullptr);
    ASSERT_NE(s, nullptr);
    const std::string junk(5000, '\x5A');
    EXPECT_TRUE(WriteSection(s, junk.data(), uint32_t(junk.size())));
    EXPECT_TRUE(CloseSection(s));
  }
  WriteHostPath(Host("c/Workstation/empty.kms"), "");
  fs::create_directories(Host("c/Workstation/Folder.kms"));
  struct {
    const char* path;
    const char* why;
  } refused[] = {
      {"C:\\Workstation\\missing.kms", "no such file"},
      {"C:\\Nowhere\\run.kms", "the folder C:\\Nowhere does not exist"},
      {"C:\\Workstation\\Folder.kms", "it is a folder"},
      {"C:\\Workstation\\notes.txt", "not a data file"},
      {"C:\\Workstation\\empty.kms", "not a data file (it is empty)"},
      {"C:\\Workstation\\method.mth", "not a data file (a method)"},
      {"C:\\Workstation\\cut.kms", "damaged: a sectioned file whose sections cannot be read"},
      {"C:\\Workstation\\nodata.kms", "not a data file (a sectioned file of type 1)"},
      {"C:\\Workstation\\garbage.kms", "damaged: its data cannot be read"},
  };
  for (const auto& c : refused) {
    const Outcome r = RunHost({"overlay-control", c.path});
    EXPECT_EQ(r.code, 1) << c.path;
    EXPECT_EQ(r.err, std::string("kelt_host: ") + c.path + " refused: " + c.why + "\n");
    // A file whose data reads as data goes to the engine, which says why.
    if (std::string(c.path).find("garbage") != std::string::npos) continue;
    // Results and quantitation say the same of a file that is no data file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"results", c.path}, {"quantitate", c.path, "C:\\Workstation\\method.mth"}}) {
      const Outcome q = RunHost(args);
      EXPECT_EQ(q.code, 1) << args[0] << " " << c.path;
      EXPECT_EQ(q.err, std::string("kelt_host: ") + c.path + " refused: " + c.why + "\n") << args[0];
    }
  }
  // Quantitation names a method that is missing or no method.
  struct {
    const char* method;
    const char* why;
  } methods[] = {
      {"C:\\Workstation\\missing.mth", "no such file"},
      {"C:\\Workstation\\Folder.kms", "it is a folder"},
      {"C:\\Workstation\\notes.txt", "not a method"},
      {"C:\\Workstation\\run.kms", "not a method (a data file)"},
  };
  for (const auto& m : methods) {
    const Outcome q = RunHost({"quantitate", "C:\\Workstation\\run.kms", m.method});
    EXPECT_EQ(q.code, 1) << m.method;
    EXPECT_EQ(q.err, std::string("kelt_host: ") + m.method + " refused: " + m.why + "\n");
  }
  // A data file without results is no error.
  const Outcome none = RunHost({"results", "C:\\Workstation\\run.kms"});
  EXPECT_EQ(none.code, 0) << none.err;
  EXPECT_NE(none.out.find("no results"), std::string::npos) << none.out;
  // The good file beside them is shown.
  const Outcome good = RunHost({"overlay-control", "C:\\Workstation\\run.kms"});
  EXPECT_EQ(good.code, 0) << good.err;
  EXPECT_NE(good.out.find("C:\\Workstation\\run.kms -> slot 0"), std::string::npos) << good.out;

  fs::permissions(run, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  struct {
    const char* path;
    const char* why;
  } unwritten[] = {
      {"C:\\Workstation\\run.kms", "the file is read-only"},
      {"C:\\Workstation\\Folder.kms", "it is a folder"},
  };
  for (const auto& c : unwritten) {
    const Outcome r = RunHost({"make-sample", c.path});
    EXPECT_EQ(r.code, 1) << c.path;
    EXPECT_EQ(r.err, std::string("kelt_host: could not write ") + c.path + ": " + c.why + "\n");
  }
  EXPECT_EQ(ReadHostPath(run), bytes);  // the read-only run is as it was
}

// A command never writes over one of its own inputs, and a read-only
// output stops it with the file named: each case leaves every file as it
// was (names match without their case).
TEST_F(HostCommandLineTest, NoOutputReplacesAnInputOrAReadOnlyFile) {
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\water.kms"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\x.overlay.png"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\x.mth", "method"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\kept.kms"}).code, 0);
  WriteHostPath(Host("c/Data/kept.overlay.png"), "a picture the user keeps");
  fs::permissions(Host("c/Data/kept.overlay.png"), fs::perms::owner_write | fs::perms::group_write |
                                                       fs::perms::others_write,
                  fs::perm_options::remove);
  const std::string longName(250, 'n');
  struct {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"overlay-control", "C:\\Data\\x.overlay.png"}, 2,
       "kelt_host: the picture C:\\Data\\x.overlay.png would replace the input C:\\Data\\x.overlay.png; rename the "
       "data file\n"},
      {{"overlay-control", "C:\\Data\\water.kms", "C:\\DATA\\WATER.OVERLAY.PNG"}, 2,
       "kelt_host: the picture C:\\Data\\water.overlay.png would replace the input C:\\DATA\\WATER.OVERLAY.PNG; "
       "rename the data file\n"},
      {{"make-sample", "C:\\Data\\X.MTH", "processed", "--overwrite"}, 2,
       "kelt_host: cannot write \"C:\\Data\\X.MTH\" as a processed run: its method beside it, \"C:\\Data\\X.mth\", "
       "would be the same file\n"},
      {{"overlay-control", "C:\\Data\\water.kms", "C:\\Data\\.\\x\\..\\water.overlay.png. "}, 2,
       "kelt_host: the picture C:\\Data\\water.overlay.png would replace the input "
       "C:\\Data\\.\\x\\..\\water.overlay.png. ; rename the data file\n"},
      {{"overlay-control", "C:\\Data\\water.kms", root_ + "/c/data/Water.Overlay.png"}, 2,
       "kelt_host: the picture C:\\Data\\water.overlay.png would replace the input " + root_ +
           "/c/data/Water.Overlay.png; rename the data file\n"},
      {{"make-sample", "C:/Data/x.MTH ", "processed", "--overwrite"}, 2,
       "kelt_host: cannot write \"C:/Data/x.MTH \" as a processed run: its method beside it, \"C:/Data/x.mth\", "
       "would be the same file\n"},
      {{"overlay-control", "C:\\Data\\kept.kms"}, 1,
       "kelt_host: cannot write the picture C:\\Data\\kept.overlay.png: the file is read-only\n"},
      // 254 characters: a path short enough, a name too long for the folder.
      {{"make-sample", "C:\\" + longName + ".kms"}, 1,
       "kelt_host: could not write C:\\" + longName + ".kms: the name is too long\n"},
  };
  const std::vector<std::string> files = {"water.kms", "x.overlay.png", "x.mth", "kept.kms", "kept.overlay.png"};
  std::vector<std::string> before;
  for (const std::string& f : files) before.push_back(ReadHostPath(Host("c/Data/" + f)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Outcome r = RunHost(c.args);
    EXPECT_EQ(+r.code, +c.code) << r.err;
    EXPECT_EQ(r.err, c.message);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadHostPath(Host("c/Data/" + files[i])), before[i]) << files[i];
  }
  EXPECT_FALSE(fs::exists(Host("c/" + longName + ".kms")));
}

// The overlay control on the user's files: each plot labelled with its
// file, a detector trace in its unit, all of every file on view, the
// picture whole, and no window internals unless asked for.
TEST_F(HostCommandLineTest, TheOverlayControlShowsTheUsersFilesApartAndWhole) {
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\water.kms"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\det.run", "detector"}).code, 0);
  auto range = [](const std::string& out) {
    double from = -1, to = -1;
    const size_t at = out.find("shown ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "shown %lf to %lf", &from, &to);
    return std::make_pair(from, to);
  };
  const auto run = range(RunHost({"overlay-control", "C:\\Data\\water.kms"}).out);
  const auto det = range(RunHost({"overlay-control", "C:\\Data\\det.run"}).out);
  ASSERT_NE(run, det);
  const Outcome both = RunHost({"overlay-control", "C:\\Data\\water.kms", "C:\\Data\\det.run"});
  ASSERT_EQ(both.code, 0) << both.err;
  EXPECT_NE(both.out.find("C:\\Data\\water.kms -> slot 0, labelled \"water.kms\"\n"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find("C:\\Data\\det.run -> slot 1, labelled \"det.run\", in mV\n"), std::string::npos) << both.out;
  const auto shown = range(both.out);
  EXPECT_DOUBLE_EQ(shown.first, std::min(run.first, det.first)) << both.out;
  EXPECT_DOUBLE_EQ(shown.second, std::max(run.second, det.second)) << both.out;
  for (const char* internal : {"0x", "slider", "scroll bar", "in host", "(control "})
    EXPECT_EQ(both.out.find(internal), std::string::npos) << internal << "\n" << both.out;
  // The picture's last rows are the control's own, not a black band.
  const int black = picture_checks::Count("C:\\Data\\water.overlay.png", 0, 580, 800, 600,
                                          [](COLORREF c) { return c == RGB(0, 0, 0); });
  EXPECT_GE(black, 0);
  EXPECT_LT(black, 800) << "a black band at the bottom of the picture";
  const Outcome verbose = RunHost({"overlay-control", "--verbose", "C:\\Data\\water.kms"});
  EXPECT_NE(verbose.out.find("scroll bar"), std::string::npos) << verbose.out;
}

// The main job's terminal output is what a user acts on: no start-up
// steps, command ids or module addresses, nothing said twice, and each
// report's pages named after their report.
TEST_F(HostCommandLineTest, TheMainJobPrintsWhatAUserActsOn) {
  const Outcome r = RunHost({"demo"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* internal : {"attach:", "(command ", "(code ", "at address", "type   0", "apex:  "})
    EXPECT_EQ(r.out.find(internal), std::string::npos) << internal;
  auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("  S/N (RMS): "), 1);
  EXPECT_EQ(count("  page 1: \"Sample Report for sample.kms\""), 0) << "pages without their report";
  EXPECT_EQ(count("  fixed-table report page 1: \"Sample Report for sample.kms\""), 1) << r.out;
  EXPECT_EQ(count("  column-table report page 2: \"Sample Report for sample.kms - Page 2\""), 1) << r.out;
  EXPECT_EQ(count("    Hide Toolbar\n"), 1) << "a tooltip without its command id";
  // The quantitated sample's other peaks, counted by what the engine made
  // of them: the two the library search names, and the internal standard's
  // own peak, which lies in its window and is kept as its duplicate.
  EXPECT_EQ(count("  5 compounds found, 0 missing, 0 failed; 3 other peaks: 2 named by library search, 1 duplicate "
                  "of the internal standard Compound 1 (the peak in its window at 4.020 min)\n"),
            1)
      << r.out;
  EXPECT_EQ(count("3 named by library search"), 0);
}

// Names the main job writes, reads or claims may hold what another user
// or a killed run left: a link out of the root, a second name of an
// outside file, a FIFO. The job answers, and nothing outside changes.
TEST_F(HostCommandLineTest, TheMainJobChangesNothingOutsideThroughNamesLeftInTheWorkstation) {
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  struct Plant {
    const char* name;
    char kind;  // 'l' link, 'h' hard link, 'f' FIFO
  };
  const Plant plants[] = {{"c/Workstation/Quant/compounds.msp", 'l'}, {"c/Workstation/Plots/sample.msp", 'h'},
                          {"c/Workstation/workstation.ini", 'l'},     {"c/WINDOWS/fandor.ini", 'l'},
                          {"c/Workstation/tolview4.ini", 'f'}};
  for (const Plant& p : plants) {
    const std::string host = Host(p.name);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    const std::string target = outside + "/" + std::filesystem::path(host).filename().string();
    WriteHostPath(target, "OUTSIDE TEXT\n");
    if (p.kind == 'l') std::filesystem::create_symlink(target, host);
    if (p.kind == 'h') std::filesystem::create_hard_link(target, host);
    if (p.kind == 'f') {
      ASSERT_EQ(mkfifo(host.c_str(), 0666), 0);
    }
  }
  const char* bin = std::getenv("KELT_BIN_DIR");
  const std::string cmd = "KELT_ROOT=" + root_ + " timeout 300 " + std::string(bin ? bin : ".") + "/kelt_host demo >" +
                          root_ + "/.stdout 2>" + root_ + "/.stderr";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadHostPath(root_ + "/.stderr");
  for (const Plant& p : plants) {
    const std::string target = outside + "/" + std::filesystem::path(p.name).filename().string();
    EXPECT_EQ(ReadHostPath(target), "OUTSIDE TEXT\n") << p.name;
  }
  for (auto it = std::filesystem::recursive_directory_iterator(root_); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    if (!it->is_regular_file() || it->path().filename().string()[0] == '.') continue;
    if (std::filesystem::hard_link_count(it->path()) > 1) continue;
    EXPECT_EQ(ReadHostPath(it->path().string()).find("OUTSIDE TEXT"), std::string::npos) << it->path();
  }
  std::filesystem::remove_all(outside);
}

// A run reached through a folder that leads out of the root, or a run
// that is a link out of it, is no run of the workstation's: it is neither
// made, read nor changed there.
TEST_F(HostCommandLineTest, NoRunIsMadeOrReadThroughANameThatLeadsOut) {
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  // A run made outside, in a root of its own.
  const std::string other = root_ + "-other";
  ASSERT_EQ(RunHost({"make-sample", "run.ms"}, other).code, 0);
  std::filesystem::copy_file(other + "/c/Workstation/run.ms", outside + "/run.ms");
  std::filesystem::remove_all(other);
  const std::string bytes = ReadHostPath(outside + "/run.ms");
  std::filesystem::create_directories(Host("c/Data"));
  std::filesystem::create_directory_symlink(outside, Host("c/Out"));
  std::filesystem::create_symlink(outside + "/run.ms", Host("c/Data/run.ms"));
  const std::vector<std::vector<std::string>> calls = {{"make-sample", "C:\\Out\\new.ms"},
                                                       {"overlay-control", "C:\\Data\\run.ms"},
                                                       {"overlay-control", "C:\\Out\\run.ms"}};
  for (const auto& call : calls) {
    const Outcome r = RunHost(call);
    EXPECT_NE(r.code, 0) << call[0] << " " << call[1] << ": " << r.out;
    EXPECT_EQ(ReadHostPath(outside + "/run.ms"), bytes) << call[1];
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.ms")) << call[1];
  }
  std::filesystem::remove_all(outside);
}

// Plain file-system paths are for the command line: the host writes there,
// and the processed run's method beside it.
TEST_F(HostCommandLineTest, CommandLinePathsMayLieOutsideTheRoot) {
  char tmpl[] = "/tmp/kelt-host-out-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  const Outcome r = RunHost({"make-sample", outside + "/batch.kms", "processed", "3"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(outside + "/batch.kms"));
  EXPECT_TRUE(fs::exists(outside + "/batch.mth"));
  const Outcome shown = RunHost({"overlay-control", outside + "/batch.kms"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  // The control's picture beside the run, named where it went; nothing else
  // was written outside.
  EXPECT_TRUE(fs::exists(outside + "/batch.overlay.png"));
  EXPECT_NE(shown.out.find("picture of the control: " + outside + "/batch.overlay.png"), std::string::npos)
      << shown.out;
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(outside)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);
  std::error_code ec;
  fs::remove_all(outside, ec);
}

// A method reached by any name of it quantitates as by the disk's name:
// in another case, through a symbolic or a hard link (which stay links).
TEST_F(HostCommandLineTest, AMethodQuantitatesThroughAnyNameOfIt) {
  ASSERT_EQ(RunHost({"make-sample", "C:\\Data\\run.kms", "processed", "7"}).code, 0);
  const Outcome byName = RunHost({"quantitate", "C:\\Data\\run.kms", "C:\\Data\\run.mth"});
  ASSERT_EQ(byName.code, 0) << byName.err;
  for (const testing_support::Spelling spelling : testing_support::kSpellings) {
    SCOPED_TRACE(testing_support::SpellingName(spelling));
    testing_support::MakeSpelling("C:\\Data\\run.mth", spelling);
    const std::string name = testing_support::SpelledName("C:\\Data\\run.mth", spelling);
    const Outcome r = RunHost({"quantitate", "C:\\Data\\run.kms", name});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(testing_support::SpellingIntact("C:\\Data\\run.mth", spelling));
  }
}

// A run and a method made by the host quantitate together, as any data
// file and its method do: the method's compounds are found in the run.
TEST_F(HostCommandLineTest, AMadeRunAndAMadeMethodQuantitateTogether) {
  ASSERT_EQ(RunHost({"make-sample", "C:\\Workstation\\run.kms"}).code, 0);
  const Outcome method = RunHost({"make-sample", "C:\\Workstation\\run.mth", "method"});
  ASSERT_EQ(method.code, 0) << method.err;
  EXPECT_NE(method.out.find("kelt_host: method C:\\Workstation\\run.mth, 10 compounds\n"), std::string::npos)
      << method.out;
  const Outcome r = RunHost({"quantitate", "C:\\Workstation\\run.kms", "C:\\Workstation\\run.mth"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Cannot quantitate"), std::string::npos) << r.out;
  // The internal standard and the other compounds at their times.
  int found = 0;
  for (size_t at = r.out.find(" found "); at != std::string::npos; at = r.out.find(" found ", at + 1)) ++found;
  EXPECT_GE(found, 9) << r.out;
  EXPECT_NE(r.out.find("Compound 1               found        2.904"), std::string::npos) << r.out;
  // The results are stored in the run and read back whole.
  const Outcome stored = RunHost({"results", "C:\\Workstation\\run.kms"});
  EXPECT_EQ(stored.code, 0) << stored.out;
  EXPECT_NE(stored.out.find("consistent"), std::string::npos) << stored.out;
  // Internals only when asked for.
  EXPECT_EQ(stored.out.find("sections "), std::string::npos) << stored.out;
  EXPECT_EQ(RunHost({"results", "--verbose", "C:\\Workstation\\run.kms"}).out.rfind("sections ", 0), 0u);

  // The run wrote the times its reference compound corrected into the
  // method, and says so; the same run again finds the same times, leaves
  // the method as it is and gives the same results.
  EXPECT_NE(r.out.find("method updated: corrected retention times written to C:\\Workstation\\run.mth"),
            std::string::npos) << r.out;
  const std::string methodBytes = ReadHostPath(Host("c/Workstation/run.mth"));
  const Outcome again = RunHost({"quantitate", "C:\\Workstation\\run.kms", "C:\\Workstation\\run.mth"});
  ASSERT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_EQ(again.out.find("method updated"), std::string::npos) << again.out;
  EXPECT_EQ(ReadHostPath(Host("c/Workstation/run.mth")), methodBytes);
  auto rows = [](const std::string& out) { return out.substr(0, out.find(" compounds found")); };
  EXPECT_EQ(rows(again.out), rows(r.out));
}

// A file named on the command line in UTF-8 ("Probe ä 1.kms") is made under
// that name and drawn with it: its label on the overlay picture differs from
// that of "Probe a 1.kms" only where the one letter stands.
TEST_F(HostCommandLineTest, AFileNameGivenInUtf8IsStoredAndDrawnAsTyped) {
  fs::create_directories(Host("c/Data"));
  const std::string accented = Host("c/Data/Probe \xC3\xA4 1.kms"), plain = Host("c/Data/Probe a 1.kms");
  for (const std::string& path : {accented, plain}) {
    const Outcome made = RunHost({"make-sample", path, "7"});
    ASSERT_EQ(+made.code, 0) << made.err;
    EXPECT_NE(made.out.find(path), std::string::npos) << made.out;  // named as typed
    EXPECT_TRUE(fs::exists(path));
    const Outcome shown = RunHost({"overlay-control", path});
    ASSERT_EQ(+shown.code, 0) << shown.err;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    EXPECT_NE(shown.out.find("labelled \"" + name), std::string::npos) << shown.out;
  }
  const std::string pictures[] = {win::paths::FromHost(Host("c/Data/Probe \xC3\xA4 1.overlay.png")),
                                  win::paths::FromHost(Host("c/Data/Probe a 1.overlay.png"))};
  HBITMAP a = win::gdi::LoadBitmapPng(pictures[0].c_str()), b = win::gdi::LoadBitmapPng(pictures[1].c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  BITMAP ia{}, ib{};
  GetObjectA(a, sizeof ia, &ia);
  GetObjectA(b, sizeof ib, &ib);
  ASSERT_EQ(+ia.bmWidth, +ib.bmWidth);
  ASSERT_EQ(+ia.bmHeight, +ib.bmHeight);
  HDC da = CreateCompatibleDC(nullptr), db = CreateCompatibleDC(nullptr);
  HGDIOBJ oa = SelectObject(da, a), ob = SelectObject(db, b);
  int left = ia.bmWidth, right = -1;
  for (int y = 0; y < ia.bmHeight; ++y)
    for (int x = 0; x < ia.bmWidth; ++x)
      if (GetPixel(da, x, y) != GetPixel(db, x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  SelectObject(da, oa);
  SelectObject(db, ob);
  DeleteDC(da);
  DeleteDC(db);
  DeleteObject(a);
  DeleteObject(b);
  ASSERT_GE(right, left) << "the labels do not differ at all";
  // One letter of the label font, not a label whose tail moved along.
  EXPECT_LE(right - left, 12) << "pixels differ from x " << left << " to " << right;
}

// The results sections of a data file under the root, as bytes.
std::vector<std::vector<uint8_t>> ResultSections(const char* file) {
  std::vector<std::vector<uint8_t>> out;
  for (const char* name : {"MSResults:h4", "MSQualifiers:h4", "MSTICs:h4"}) out.push_back(SectionBytes(file, name));
  return out;
}

// A method the run cannot write to: the run stops before it quantitates,
// says so and names the method, exits 1, and the data file's results stay
// byte for byte; the method writable again, the same run goes through.
TEST_F(HostCommandLineTest, AMethodThatCannotBeWrittenStopsTheRunAndKeepsTheResults) {
  ASSERT_EQ(RunHost({"make-sample", "C:\\Workstation\\run.kms"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Workstation\\run.mth", "method"}).code, 0);
  const std::vector<std::string> quantitate = {"quantitate", "C:\\Workstation\\run.kms", "C:\\Workstation\\run.mth"};
  const Outcome first = RunHost(quantitate);
  ASSERT_EQ(+first.code, 0) << first.out << first.err;
  const std::vector<std::vector<uint8_t>> results = ResultSections("C:\\Workstation\\run.kms");
  ASSERT_FALSE(results[0].empty());
  const std::string method = Host("c/Workstation/run.mth");
  const std::string methodBytes = ReadHostPath(method);
  fs::permissions(method, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Outcome refused = RunHost(quantitate);
  EXPECT_EQ(+refused.code, 1);
  EXPECT_NE(refused.out.find("  error:   Failed to open Compound Table.\n"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("  error:   The method C:\\Workstation\\run.mth cannot be written - Processing "
                             "aborted.\n"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("No Reference Compounds found"), std::string::npos) << refused.out;
  EXPECT_NE(refused.err.find("kelt_host: C:\\Workstation\\run.kms could not be quantitated"), std::string::npos)
      << refused.err;
  EXPECT_TRUE(ResultSections("C:\\Workstation\\run.kms") == results);
  EXPECT_EQ(ReadHostPath(method), methodBytes);
  fs::permissions(method, fs::perms::owner_write, fs::perm_options::add);
  const Outcome again = RunHost(quantitate);
  EXPECT_EQ(+again.code, 0) << again.out << again.err;
  auto rows = [](const std::string& out) { return out.substr(0, out.find(" compounds found")); };
  EXPECT_EQ(rows(again.out), rows(first.out));
}

// An analysis sample whose internal standard is not found: its analytes
// report their raw responses in counts, marked D, each with the note that
// says why; the standard is reported missing.
TEST_F(HostCommandLineTest, AMissingInternalStandardReportsItsAnalytesRaw) {
  ASSERT_EQ(RunHost({"make-sample", "C:\\Workstation\\run.kms"}).code, 0);
  ASSERT_EQ(RunHost({"make-sample", "C:\\Workstation\\run.mth", "method"}).code, 0);
  // The standard looked for where the run has nothing.
  const std::string method = Host("c/Workstation/run.mth");
  uint16_t id = 0, address = 0;
  ASSERT_TRUE(MethodModule(method, &id, &address));
  HDHTABLE t = OpenDHRecordSetForUpdate(method.c_str(), id, address, "1");
  ASSERT_NE(t, nullptr);
  std::vector<std::string> standards;
  for (int32_t i = 0; i < CountDHRecords(t); ++i) {
    STRUCT_DH_COMPOUND c;
    ASSERT_TRUE(GetDHRecord(t, i, &c));
    if (!(c.flags & DH_COMPOUND_INTERNAL_STANDARD)) continue;
    standards.emplace_back(c.name, strnlen(c.name, sizeof c.name));
    c.retentionTime = 59000;
    ASSERT_TRUE(PutDHRecord(t, i, &c));
  }
  FreeDHRecordSet(t);
  ASSERT_FALSE(standards.empty());
  // Without the relative-time test, which would reject the analytes for
  // want of the standard's time, as a method without it does.
  HDHTABLE g = OpenGlobalTableForUpdate(method.c_str(), id, address, "1");
  ASSERT_NE(g, nullptr);
  STRUCT_DH_GLOBAL_PARAMS global;
  ASSERT_TRUE(ReadGlobalTable(g, &global));
  global.rrtTolerance = 0;
  ASSERT_TRUE(WriteGlobalTable(g, &global));
  FreeDHRecordSet(g);
  const Outcome r = RunHost({"quantitate", "C:\\Workstation\\run.kms", "C:\\Workstation\\run.mth"});
  ASSERT_EQ(+r.code, 0) << r.out << r.err;
  // Every analyte line: counts, D, and no -1.
  size_t analytes = 0;
  for (size_t at = r.out.find("\n  Compound "); at != std::string::npos; at = r.out.find("\n  Compound ", at + 1)) {
    const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    const std::string name = line.substr(2, line.find("  ", 2) - 2);
    if (std::find(standards.begin(), standards.end(), name) != standards.end() ||
        line.find(" found ") == std::string::npos)
      continue;
    ++analytes;
    EXPECT_NE(line.find(" Counts "), std::string::npos) << line;
    EXPECT_NE(line.find('D', line.find(" Counts ")), std::string::npos) << line;
    EXPECT_EQ(line.find("-1.000"), std::string::npos) << line;
    EXPECT_NE(r.out.find("  note:   Istd for " + name + " not Active or no Istd. Reporting raw results.\n"),
              std::string::npos)
        << name;
  }
  EXPECT_GE(analytes, 5u) << r.out;
}

// A run whose every scan time drifted by +0.05 min, quantitated by Linux
// paths under the root: the run claims the method by the same name as a
// Windows path would, moves the compounds' times and writes them into the
// method, as it does by Windows paths.
TEST_F(HostCommandLineTest, ADriftedRunNamedByLinuxPathsUpdatesItsMethod) {
  fs::create_directories(root_ + "/lin");
  const std::string data = root_ + "/lin/shift.kms", method = root_ + "/lin/run.mth";
  const Outcome made = RunHost({"make-sample", method, "method", "7"});
  ASSERT_EQ(made.code, 0) << made.err;
  // The run make-sample writes for seed 7, every scan 0.05 min later.
  msfix::RunPlan plan;
  plan.seed = 7;
  plan.segments = {{1.0, 1, "Solvent delay"}, {2.0, 2, "Main"}, {1.0, 1, "Bake out"}};
  plan.adjustScan = [](MS_SCAN_HEADER& h) { h.time += 0.05; };
  ASSERT_TRUE(msfix::WriteMsDataFile(data, plan, nullptr));
  const std::string before = ReadHostPath(method);
  const Outcome q = RunHost({"quantitate", data, method});
  EXPECT_EQ(q.code, 0) << q.out << q.err;
  EXPECT_EQ((q.out + q.err).find("cannot be written"), std::string::npos) << q.out << q.err;
  EXPECT_NE(q.out.find("method updated: corrected retention times written to "), std::string::npos) << q.out;
  EXPECT_NE(ReadHostPath(method), before) << "the method was not updated";
  // The next run starts from the corrected times and leaves the method be.
  const std::string after = ReadHostPath(method);
  const Outcome again = RunHost({"quantitate", data, method});
  ASSERT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_EQ(again.out.find("method updated"), std::string::npos) << again.out;
  EXPECT_EQ(ReadHostPath(method), after);
}

// The host's sample run with every ion clipped at 10,000 counts: a clipped
// peak without noise on a zero baseline is one peak, its response the area
// of its quantitation ion's trace (counts x seconds).
TEST_F(HostCommandLineTest, AClippedSamplePeakIsMeasuredWhole) {
  const Outcome method = RunHost({"make-sample", "C:\\Workstation\\clipped.mth", "method", "1"});
  ASSERT_EQ(method.code, 0) << method.err;
  // The run make-sample writes for seed 1, clipped.
  msfix::RunPlan plan;
  plan.seed = 1;
  plan.segments = {{1.0, 1, "Solvent delay"}, {2.0, 2, "Main"}, {1.0, 1, "Bake out"}};
  plan.saturation = 10000;
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\Workstation\\clipped.kms", plan, nullptr));
  msfix::RunTruth truth;
  std::vector<msfix::ScanData> scans;
  ASSERT_TRUE(msfix::MakeRun(plan, &truth, &scans));
  const Outcome q = RunHost({"quantitate", "C:\\Workstation\\clipped.kms", "C:\\Workstation\\clipped.mth"});
  ASSERT_EQ(q.code, 0) << q.out << q.err;
  for (const char* name : {"Compound 1", "Compound 8"}) {
    SCOPED_TRACE(name);
    // The quantitation ion as the method states it.
    const size_t said = method.out.find("  " + std::string(name) + "   rt ");
    ASSERT_NE(said, std::string::npos) << method.out;
    const double ion = std::stod(method.out.substr(method.out.find("quant", said) + 5));
    const msfix::CompoundTruth* c = nullptr;
    for (const msfix::CompoundTruth& t : truth.compounds)
      if (t.name == name) c = &t;
    ASSERT_NE(c, nullptr);
    auto countsAt = [&](const msfix::ScanData& sc) {
      double counts = 0;
      for (auto& [m, v] : sc.peaks)
        if (std::fabs(m - ion) <= 0.5) counts += v;
      return counts;
    };
    auto across = [&](const msfix::ScanData& sc) {
      return sc.time >= c->retentionTime - 5 * c->sigma && sc.time <= c->retentionTime + 5 * c->sigma + 8 * c->tau;
    };
    // The trace is the scan function's that holds the ion at the apex.
    int function = -1;
    double top = -1;
    for (const msfix::ScanData& sc : scans)
      if (across(sc) && countsAt(sc) > top) top = countsAt(sc), function = sc.function;
    // Trapezoids over the ion's trace across the peak.
    double area = 0, lastTime = 0, lastCounts = 0;
    bool first = true;
    int clipped = 0;
    for (const msfix::ScanData& sc : scans) {
      if (!across(sc) || sc.function != function) continue;
      const double counts = countsAt(sc);
      clipped += counts >= plan.saturation;
      if (!first) area += 0.5 * (counts + lastCounts) * (sc.time - lastTime) * 60.0;
      first = false;
      lastTime = sc.time, lastCounts = counts;
    }
    ASSERT_GE(clipped, 3) << "the peak is not clipped";
    // Its row: name, result, time, response, amount, units, flags.
    const size_t row = q.out.find("\n  " + std::string(name) + "  ");
    ASSERT_NE(row, std::string::npos) << q.out;
    const std::string line = q.out.substr(row + 1, q.out.find('\n', row + 1) - row - 1);
    ASSERT_GT(line.size(), 58u) << line;
    const double response = std::stod(line.substr(46, 12));
    const std::string flags = line.size() > 77 ? line.substr(77) : "";
    EXPECT_NEAR(response, area, 0.02 * area) << line << "\n" << clipped << " clipped scans";
    EXPECT_EQ(flags.find('C'), std::string::npos) << line;
  }
}

}  // namespace

// The seed-7 run with one scan's time damaged (0, or far before or after
// the run), quantitated with its method: the scan is left out of every
// compound's extract and nothing else changes. Every compound is found
// with the untouched run's time, response and amount, and nothing blames a
// temporary file.
TEST_F(HostCommandLineTest, OneScanTimeOutOfOrderLeavesTheRunsResultsAsTheyAre) {
  auto quantitate = [&](double scanTime, bool damaged) {
    const std::string data = "C:\\Workstation\\d.kms", method = "C:\\Workstation\\d.mth";
    // A fresh method each time: a run may move its compounds' times.
    EXPECT_EQ(RunHost({"make-sample", "--overwrite", method, "method", "7"}).code, 0);
    msfix::RunPlan plan;
    plan.seed = 7;
    plan.segments = {{1.0, 1, "Solvent delay"}, {2.0, 2, "Main"}, {1.0, 1, "Bake out"}};
    plan.adjustScan = [&](MS_SCAN_HEADER& h) {
      if (damaged && h.scanNumber == 300) h.time = scanTime;
    };
    DeleteFileA(data.c_str());
    EXPECT_TRUE(msfix::WriteMsDataFile(data, plan, nullptr));
    return RunHost({"quantitate", data, method});
  };
  const Outcome untouched = quantitate(0, false);
  ASSERT_EQ(untouched.code, 0) << untouched.out << untouched.err;
  auto rows = [](const std::string& out) {
    const size_t from = out.find("  compound "), to = out.find(" compounds found");
    return from == std::string::npos || to == std::string::npos ? std::string() : out.substr(from, to - from);
  };
  ASSERT_NE(rows(untouched.out).find("Compound 9               found        7.701"), std::string::npos)
      << untouched.out;
  for (double bad : {0.0, -1e300, 1e300}) {
    SCOPED_TRACE(bad);
    const Outcome q = quantitate(bad, true);
    EXPECT_EQ(q.code, 0) << q.out << q.err;
    EXPECT_EQ(rows(q.out), rows(untouched.out));
    EXPECT_EQ((q.out + q.err).find("cannot be written"), std::string::npos) << q.out << q.err;
    EXPECT_EQ((q.out + q.err).find("Extraction"), std::string::npos) << q.out << q.err;
  }
}
