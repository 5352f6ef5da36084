// Kill and full-disk loops over whole runs of the sample update: the
// programs "setup" and "uninstal" as built, each run in a workstation of
// its own, killed at its Nth file call, meeting a full disk from its Nth
// write, or with its Nth write alone cut short. A run that exits 0 leaves
// the workstation of a whole run. After every fault the uninstaller brings
// back the workstation byte for byte, with what the update recorded about
// it, and so does a rerun followed by the uninstaller.
//
// The tests take a short spread of points; KELT_SETUP_FAULT_POINTS sets
// how many ("all": every file call and every write), which is how
// scripts/setup_fault_loops.sh runs them in full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "further_updates.h"
#include "sample_patch.h"
#include "testing/workstation_root.h"
#include "win/win_paths.h"
#include "win/win_services.h"

extern char** environ;

namespace setup {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies of the programs and the starts of programs are never at the same
// time: a start would hand the child a copy still open for writing, and
// starting that copy would fail as busy.
std::mutex& CopyOrStart() {
  static std::mutex m;
  return m;
}

void CopyTree(const fs::path& from, const fs::path& to) {
  std::lock_guard<std::mutex> lock(CopyOrStart());
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

struct Outcome {
  bool killed = false;  // by the planned SIGKILL
  int signal = 0;       // any other signal (an error of the program)
  int code = -1;
  std::string output;
};

// Runs a program of the build with the workstation root and extra
// environment, its output kept.
Outcome RunProgram(const fs::path& root, const fs::path& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("KELT_ROOT=", 0) == 0 || v.rfind("TEMP=", 0) == 0 || v.rfind("ASAN_OPTIONS=", 0) == 0 ||
        v.rfind("KELT_KILL_AT_FILE_CALL=", 0) == 0 || v.rfind("KELT_DISK_FULL_AT_WRITE=", 0) == 0 ||
        v.rfind("KELT_FILE_CALL_COUNTS=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("KELT_ROOT=" + root.string());
  env.push_back("TEMP=C:\\TEMP");
  // The programs unload the workstation's libraries, which the leak check
  // cannot follow; every other sanitizer finding still ends the run.
  env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = program.string();
  std::vector<std::string> a = args;
  argv.push_back(prog.data());
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string out = (root / ".output").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  Outcome o;
  pid_t pid = 0;
  int rc = 0;
  {
    std::lock_guard<std::mutex> lock(CopyOrStart());
    rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    o.output = "could not start " + prog + ": " + std::strerror(rc);
    return o;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    o.killed = WTERMSIG(status) == SIGKILL;
    if (!o.killed) o.signal = WTERMSIG(status);
  } else {
    o.code = WEXITSTATUS(status);
  }
  o.output = ReadText(out);
  fs::remove(out);
  return o;
}

// The workstation's files by relative path, less what the update keeps
// about itself: its backups, the settings and history it records (with the
// history store's journal, which its next opening plays back), the
// uninstaller. Temporary files of a run count: none may be left.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  const fs::path base = root / "c" / "Workstation";
  for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), base).string();
    if (it->is_directory() && rel.rfind("Patch", 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    // A killed holder of a claim leaves nothing here: claims are kept in the
    // platform's own folder.
    if (!it->is_regular_file() || rel == "workstation.ini" || rel == "zeph.cfg" || rel == "zeph.cfg-journal" ||
        rel == "uninstal.exe")
      continue;
    files[rel] = ReadText(it->path());
  }
  return files;
}

std::string Differences(const std::map<std::string, std::string>& want, const std::map<std::string, std::string>& got) {
  std::string d;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) d += name + " is missing; ";
    else if (it->second != bytes) d += name + " differs; ";
  }
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) d += name + " is left over; ";
  return d;
}

// Package folders of a run (and the names they were made from) in the
// temporary folder.
std::string LeftInTemp(const fs::path& root) {
  std::string left;
  for (const auto& e : fs::directory_iterator(root / "c" / "TEMP")) {
    const std::string name = e.path().filename().string();
    if (name.size() > 3 && (name.rfind("stp", 0) == 0 || name.rfind("STP", 0) == 0)) left += name + " ";
  }
  return left;
}

bool ServiceRunning(const fs::path& root) {
  const std::string hive = ReadText(root / "c" / "WINDOWS" / "REGISTRY" / "LOCAL_MACHINE.HIV");
  const size_t at = hive.find("[SYSTEM\\CurrentControlSet\\Services\\ZephMonitor]");
  if (at == std::string::npos) return false;
  const size_t end = hive.find("\n[", at + 1);
  const std::string section = hive.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return section.find("State=4:04000000") != std::string::npos;
}

// Temporaries of shortcuts ("<name>.lnk.~<process>-<n>") anywhere on drive C:.
std::string ShortcutTemporaries(const fs::path& root) {
  std::string left;
  for (const auto& e : fs::recursive_directory_iterator(root / "c"))
    if (e.path().filename().string().find(".lnk.~") != std::string::npos) left += e.path().filename().string() + " ";
  return left;
}

// Claims' lock files ("*.lck") anywhere under the root, the platform's own
// folder included.
std::string LockFilesLeft(const fs::path& root) {
  std::string left;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().extension() == ".lck") left += fs::relative(e.path(), root).string() + " ";
  return left;
}

// The section of the workstation ini that lists the post-run applications.
std::string PostRunList(const fs::path& root) {
  const std::string ini = ReadText(root / "c" / "Workstation" / "workstation.ini");
  const size_t at = ini.find("[PostRunApplications]");
  if (at == std::string::npos) return "";
  const size_t end = ini.find("\n[", at);
  return ini.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// The text of a section of an ini text ("" when it is not there), the
// header with it, without blank lines (a section added and taken away
// again leaves the blank line before it).
std::string IniSectionText(const std::string& text, const std::string& name) {
  std::string lower = text, head = "[" + name + "]";
  for (std::string* t : {&lower, &head})
    for (char& c : *t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find(head);
  if (at == std::string::npos) return "";
  const size_t end = lower.find("\n[", at);
  std::string section = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  for (size_t blank; (blank = section.find("\r\n\r\n")) != std::string::npos;) section.erase(blank, 2);
  return section;
}

// What a run records about the workstation beside its files: the
// service-pack level, the hot fixes (their times left out: two runs differ
// in them), the post-run list, the ini line and the registry values the
// update writes.
std::string Records(const fs::path& root) {
  const std::string ini = ReadText(root / "c" / "Workstation" / "workstation.ini");
  // "HotFix21=<time>,<text>" as "HotFix21=,<text>".
  std::string fixes = IniSectionText(ini, "HotFixes");
  for (size_t eq = fixes.find('='); eq != std::string::npos; eq = fixes.find('=', eq + 1)) {
    const size_t comma = fixes.find_first_of(",\n", eq);
    if (comma != std::string::npos && fixes[comma] == ',') fixes.erase(eq + 1, comma - eq - 1);
  }
  const std::string hive = ReadText(root / "c" / "WINDOWS" / "REGISTRY" / "LOCAL_MACHINE.HIV");
  std::string values;
  for (const char* key : {"Software\\Corvane\\Zeph Workstation\\6.00", "Software\\Corvane\\Zeph Workstation\\6.00\\Paths"}) {
    // The values, not whether the key is there: a key the update made stays.
    const std::string section = IniSectionText(hive, key);
    for (size_t at = section.find('\n'); at != std::string::npos && at + 1 < section.size();) {
      const size_t end = section.find('\n', at + 1);
      std::string line = section.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.rfind("<key>", 0) != 0) values += std::string(key) + ": " + line + "\n";
      at = end;
    }
  }
  return IniSectionText(ini, "Corvane Zeph Workstation") + fixes + IniSectionText(ini, "PostRunApplications") +
         "corvane.ini: " + IniSectionText(ReadText(root / "c" / "WINDOWS" / "corvane.ini"), "Service Packs") + "\n" +
         values;
}

// Whether the registry records a backup folder for the update.
bool BackupFolderRecorded(const fs::path& root, const std::string& title) {
  const std::string hive = ReadText(root / "c" / "WINDOWS" / "REGISTRY" / "LOCAL_MACHINE.HIV");
  std::string lower = hive;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string head = "[software\\corvane, inc.\\patchinstaller\\" + title + "]";
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find(head);
  if (at == std::string::npos) return false;
  const size_t end = lower.find("\n[", at + 1);
  return lower.substr(at, end == std::string::npos ? std::string::npos : end - at).find("\npatchdir=") !=
         std::string::npos;
}

// Whether the registry holds the system's uninstall entry of the update.
bool UninstallEntryThere(const fs::path& root, const std::string& title) {
  std::string hive = ReadText(root / "c" / "WINDOWS" / "REGISTRY" / "LOCAL_MACHINE.HIV");
  std::string head = "[software\\microsoft\\windows\\currentversion\\uninstall\\" + title + "]";
  for (std::string* t : {&hive, &head})
    for (char& c : *t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hive.find(head) != std::string::npos;
}

class SetupFaultLoops : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    setup_ = bin / "setup";
    uninstal_ = bin / "uninstal";
    if (!fs::exists(setup_) || !fs::exists(uninstal_)) return;
    char tmpl[] = "/tmp/kelt-faults-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    const fs::path made = base_ / "made";
    fs::create_directories(made);
    setenv("KELT_ROOT", made.c_str(), 1);
    win::paths::ResetRoot();
    ASSERT_TRUE(MakeSampleWorkstation());
    ASSERT_TRUE(MakeSamplePatch());
    fs::copy_file(setup_, made / "d" / "PATCH" / "setup", fs::copy_options::overwrite_existing);
    fs::copy_file(uninstal_, made / "d" / "PATCH" / "uninstal.exe", fs::copy_options::overwrite_existing);
    // A later update beside it, for the sequences of two.
    ASSERT_TRUE(MakeLaterServicePack());
    fs::copy_file(setup_, made / "d" / "PATCH3" / "setup", fs::copy_options::overwrite_existing);
    fs::copy_file(uninstal_, made / "d" / "PATCH3" / "uninstal.exe", fs::copy_options::overwrite_existing);
    // The workstation as its user has it: the service running, nothing of
    // this process holding its files.
    pristine_ = base_ / "pristine";
    CopyTree(made, pristine_);
    win::services::SetStopDelay("ZephMonitor", 0);
    original_ = Files(pristine_);
    originalRecords_ = Records(pristine_);
    const fs::path counts = base_ / "counts";
    const fs::path probe = Fresh("probe");
    const Outcome o = RunProgram(probe, probe / "d" / "PATCH" / "setup", {"/a"},
                                 {"KELT_FILE_CALL_COUNTS=" + counts.string()});
    ASSERT_EQ(o.code, 0) << o.output;
    whole_ = Files(probe);
    wholeRecords_ = Records(probe);
    std::ifstream(counts) >> calls_ >> writes_;
    ASSERT_GT(calls_, 20);
    ASSERT_GT(writes_, 20);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }
  void SetUp() override {
    if (base_.empty()) GTEST_SKIP() << "the setup and uninstal programs are not built";
  }

  static fs::path Fresh(const std::string& name) {
    const fs::path dir = base_ / name;
    CopyTree(pristine_, dir);
    return dir;
  }

  // The points of a loop over 1..total: KELT_SETUP_FAULT_POINTS of them
  // spread evenly ("all": every one), else `spread`; the last few always,
  // where the run registers itself.
  static std::vector<long> Points(long total, long spread) {
    long n = spread;
    if (const char* v = std::getenv("KELT_SETUP_FAULT_POINTS"); v && *v)
      n = std::string(v) == "all" ? total : std::max(1L, std::atol(v));
    std::set<long> points;
    for (long i = 0; i < n; ++i) points.insert(1 + i * total / n);
    for (long last = std::max(1L, total - 2); last <= total; ++last) points.insert(last);
    return {points.begin(), points.end()};
  }

  // Runs a program with a power cut after its `sync`-th sync (0: once it
  // has ended), then puts the workstation as the disk kept it in place of
  // `dir`: each file as at its last sync, each folder's names as at the
  // folder's last sync.
  static Outcome RunCut(const fs::path& dir, const fs::path& program, const std::vector<std::string>& args,
                        long sync) {
    const fs::path kept = dir.string() + ".kept";
    std::vector<std::string> env = {"KELT_POWER_CUT_IMAGE=" + kept.string()};
    if (sync > 0) env.push_back("KELT_POWER_CUT_AT_SYNC=" + std::to_string(sync));
    const Outcome o = RunProgram(dir, program, args, env);
    std::error_code ec;
    if (fs::is_directory(kept)) {
      fs::remove_all(dir);
      fs::rename(kept, dir);
    } else {
      ADD_FAILURE() << "no workstation kept by the cut at " << sync;
    }
    fs::remove(kept.string() + ".syncs", ec);
    return o;
  }
  // How many syncs a whole run of a program makes in a fresh copy of
  // `from` (the pristine workstation when empty).
  static long SyncsOfRun(const std::string& name, const std::function<fs::path(const fs::path&)>& program,
                         const std::vector<std::string>& args, const fs::path& from = {}) {
    const fs::path dir = from.empty() ? Fresh(name) : base_ / name;
    if (!from.empty()) CopyTree(from, dir);
    const fs::path kept = dir.string() + ".kept";
    const Outcome o = RunProgram(dir, program(dir), args, {"KELT_POWER_CUT_IMAGE=" + kept.string()});
    EXPECT_EQ(o.code, 0) << o.output;
    long syncs = 0;
    std::ifstream(kept.string() + ".syncs") >> syncs;
    fs::remove_all(dir);
    fs::remove_all(kept);
    fs::remove(kept.string() + ".syncs");
    return syncs;
  }

  // One fault, then both ways back on copies of what it left.
  void CheckFault(const std::string& what, long point, const std::string& plan) {
    const std::string name = what + "-" + std::to_string(point);
    SCOPED_TRACE(name);
    const fs::path once = Fresh(name);
    const fs::path setup = once / "d" / "PATCH" / "setup";
    static const std::string cut = "KELT_POWER_CUT_AT_SYNC=";
    const Outcome faulted = plan.rfind(cut, 0) == 0 ? RunCut(once, setup, {"/a"}, std::atol(plan.c_str() + cut.size()))
                                                    : RunProgram(once, setup, {"/a"}, {plan});
    ASSERT_EQ(faulted.signal, 0) << faulted.output;
    const std::string ini = ReadText(once / "c" / "Workstation" / "workstation.ini");
    const bool registered = ini.find("ServicePackLevel=2") != std::string::npos;
    if (!faulted.killed) {
      // A run that meets a full disk says so: a failure, or everything done.
      if (faulted.code == 0) {
        EXPECT_TRUE(registered) << "exit code 0, yet the level was not recorded\n" << faulted.output;
        EXPECT_EQ(Differences(whole_, Files(once)), "") << "exit code 0, yet not a whole run\n" << faulted.output;
        EXPECT_EQ(Records(once), wholeRecords_) << faulted.output;
      } else {
        EXPECT_NE(faulted.output.find("Failed! Please report observed errors"), std::string::npos)
            << faulted.code << "\n" << faulted.output;
      }
    }
    const fs::path rerun = base_ / (name + "-rerun");
    CopyTree(once, rerun);

    // The uninstaller at once.
    const Outcome undo = RunProgram(once, once / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
    ASSERT_EQ(undo.signal, 0) << undo.output;
    EXPECT_TRUE(undo.code == 0 || (undo.code == 1 && undo.output.find("no uninstall information") != std::string::npos))
        << undo.code << "\n" << undo.output;
    EXPECT_EQ(Differences(original_, Files(once)), "") << undo.output;
    EXPECT_EQ(Records(once), originalRecords_) << undo.output;
    EXPECT_EQ(ShortcutTemporaries(once), "");
    EXPECT_EQ(LockFilesLeft(once), "");

    // A rerun completes (or finds the update complete), then the uninstaller.
    const Outcome again = RunProgram(rerun, rerun / "d" / "PATCH" / "setup", {"/a"}, {});
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_NE(ReadText(rerun / "c" / "Workstation" / "workstation.ini").find("ServicePackLevel=2"), std::string::npos)
        << again.output;
    EXPECT_TRUE(ServiceRunning(rerun));
    EXPECT_EQ(LeftInTemp(rerun), "");
    const Outcome undoAgain = RunProgram(rerun, rerun / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
    EXPECT_EQ(undoAgain.code, 0) << undoAgain.output;
    EXPECT_EQ(Differences(original_, Files(rerun)), "") << again.output << undoAgain.output;
    EXPECT_EQ(Records(rerun), originalRecords_) << undoAgain.output;
    EXPECT_EQ(ShortcutTemporaries(rerun), "");
    EXPECT_EQ(LockFilesLeft(rerun), "");
    if (!HasFailure()) {
      fs::remove_all(once);
      fs::remove_all(rerun);
    }
  }

  // The points on a few threads: each has workstations of its own.
  void Loop(const std::string& what, const std::vector<long>& points, const std::string& variable) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
      workers.emplace_back([&] {
        for (size_t i = next++; i < points.size(); i = next++)
          CheckFault(what, points[i], variable + "=" + std::to_string(points[i]));
      });
    for (std::thread& t : workers) t.join();
  }

  // The first point (of `limit`) at which the sample update's run, faulted
  // there through `variable`, leaves what holds `reached` (which, once it
  // holds, holds for every later point).
  static long FirstPoint(const std::string& what, const char* variable, long limit,
                         const std::function<bool(const fs::path&)>& reached) {
    long lo = 1, hi = limit + 1;
    while (lo < hi) {
      const long mid = lo + (hi - lo) / 2;
      const fs::path dir = Fresh(what + "-probe-" + std::to_string(mid));
      const Outcome o = RunProgram(dir, dir / "d" / "PATCH" / "setup", {"/a"},
                                   {std::string(variable) + "=" + std::to_string(mid)});
      const bool holds = reached(dir);
      fs::remove_all(dir);
      if (holds) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  }
  // The kill point just after the step `reached` looks for.
  static long FirstKillPoint(const std::string& what, const std::function<bool(const fs::path&)>& reached) {
    return FirstPoint(what, "KELT_KILL_AT_FILE_CALL", calls_, reached);
  }
  // The first write from which a full disk leaves what the run did holding `reached`.
  static long FirstFullPoint(const std::string& what, const std::function<bool(const fs::path&)>& reached) {
    return FirstPoint(what + "-full", "KELT_DISK_FULL_AT_WRITE", writes_, reached);
  }
  // The file calls and writes of a whole undo of the installed sample.
  static void CountUndo(const std::string& name, long* calls, long* writes) {
    const fs::path counted = base_ / (name + "-counted");
    CopyTree(base_ / "probe", counted);
    const fs::path counts = base_ / (name + "-counts");
    const Outcome whole = RunProgram(counted, counted / "d" / "PATCH" / "uninstal.exe", {kSampleTitle},
                                     {"KELT_FILE_CALL_COUNTS=" + counts.string()});
    EXPECT_EQ(whole.code, 0) << whole.output;
    std::ifstream(counts) >> *calls >> *writes;
  }
  // A workstation with the sample update killed at a point.
  static fs::path Killed(const std::string& what, long point) {
    const fs::path dir = Fresh(what + "-" + std::to_string(point));
    const Outcome o = RunProgram(dir, dir / "d" / "PATCH" / "setup", {"/a"},
                                 {"KELT_KILL_AT_FILE_CALL=" + std::to_string(point)});
    EXPECT_TRUE(o.killed) << o.output;
    return dir;
  }

  static fs::path setup_, uninstal_, base_, pristine_;
  // The workstation before the update and after a whole run of it.
  static std::map<std::string, std::string> original_, whole_;
  static std::string originalRecords_, wholeRecords_;
  static long calls_, writes_;
};

fs::path SetupFaultLoops::setup_, SetupFaultLoops::uninstal_, SetupFaultLoops::base_, SetupFaultLoops::pristine_;
std::map<std::string, std::string> SetupFaultLoops::original_, SetupFaultLoops::whole_;
std::string SetupFaultLoops::originalRecords_, SetupFaultLoops::wholeRecords_;
long SetupFaultLoops::calls_ = 0, SetupFaultLoops::writes_ = 0;

TEST_F(SetupFaultLoops, KilledAtTheNthFileCall) {
  Loop("kill", Points(calls_ + 1, 9), "KELT_KILL_AT_FILE_CALL");
}

// Every file call the update makes while it holds a claim (a kill there
// leaves the claim's lock file behind): killed there, the undo and a rerun
// with its undo give back the workstation byte for byte, no lock file
// anywhere.
TEST_F(SetupFaultLoops, KilledWhileHoldingAClaim) {
  std::vector<long> all;
  for (long n = 1; n <= calls_; ++n) all.push_back(n);
  std::vector<char> holding(all.size() + 1, 0);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      for (size_t i = next++; i < all.size(); i = next++) {
        const fs::path dir = Fresh("claim-probe-" + std::to_string(all[i]));
        const Outcome o = RunProgram(dir, dir / "d" / "PATCH" / "setup", {"/a"},
                                     {"KELT_KILL_AT_FILE_CALL=" + std::to_string(all[i])});
        holding[i] = o.killed && !LockFilesLeft(dir).empty();
        fs::remove_all(dir);
      }
    });
  for (std::thread& t : workers) t.join();
  std::vector<long> points;
  for (size_t i = 0; i < all.size(); ++i)
    if (holding[i]) points.push_back(all[i]);
  ASSERT_FALSE(points.empty()) << "no file call under a claim";
  // The run holds its update claim from its first read on, so nearly every
  // call is under one: an even spread of them, the first and last among
  // them, stands for all (KELT_SETUP_FAULT_POINTS=all: every one).
  const char* every = std::getenv("KELT_SETUP_FAULT_POINTS");
  constexpr size_t kSpread = 24;
  if (!(every && std::string(every) == "all") && points.size() > kSpread) {
    std::vector<long> spread;
    for (size_t k = 0; k < kSpread; ++k) spread.push_back(points[k * (points.size() - 1) / (kSpread - 1)]);
    points = spread;
  }
  Loop("claim", points, "KELT_KILL_AT_FILE_CALL");
}

// A power cut after any sync of the update: the undo, and a rerun followed
// by the undo, give back the workstation byte for byte (a backup folder or
// its "added" marks made and never synced would be lost to the cut, and
// the undo would leave patched files behind).
TEST_F(SetupFaultLoops, PowerCutAfterTheNthSync) {
  const long syncs = SyncsOfRun("sync-probe", [](const fs::path& d) { return d / "d" / "PATCH" / "setup"; }, {"/a"});
  ASSERT_GT(syncs, 20);
  Loop("cut", Points(syncs, 6), "KELT_POWER_CUT_AT_SYNC");
}

// A run said done is kept by a cut right after it (its folders, shortcut
// and removals included); an undo said done is kept too.
TEST_F(SetupFaultLoops, APowerCutAfterAWholeRunOrAWholeUndoKeepsIt) {
  const fs::path ws = Fresh("cut-after-run");
  const Outcome run = RunCut(ws, ws / "d" / "PATCH" / "setup", {"/a"}, 0);
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(Differences(whole_, Files(ws)), "") << run.output;
  EXPECT_EQ(Records(ws), wholeRecords_) << run.output;
  const Outcome undo = RunCut(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, 0);
  ASSERT_EQ(undo.code, 0) << undo.output;
  EXPECT_EQ(Differences(original_, Files(ws)), "") << undo.output;
  EXPECT_EQ(Records(ws), originalRecords_) << undo.output;
  if (!HasFailure()) fs::remove_all(ws);
}

// A cut during the undo: a second undo finishes the job, byte for byte.
TEST_F(SetupFaultLoops, PowerCutDuringTheUndo) {
  const fs::path updated = base_ / "cut-undo-updated";
  CopyTree(pristine_, updated);
  const Outcome run = RunProgram(updated, updated / "d" / "PATCH" / "setup", {"/a"}, {});
  ASSERT_EQ(run.code, 0) << run.output;
  const long syncs =
      SyncsOfRun("cut-undo-probe", [](const fs::path& d) { return d / "d" / "PATCH" / "uninstal.exe"; },
                 {kSampleTitle}, updated);
  ASSERT_GT(syncs, 5);
  for (long point : Points(syncs, 6)) {
    const std::string name = "cut-undo-" + std::to_string(point);
    SCOPED_TRACE(name);
    const fs::path ws = base_ / name;
    CopyTree(updated, ws);
    const Outcome cut = RunCut(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, point);
    EXPECT_EQ(cut.signal, 0) << cut.output;
    // Done already (its records gone with everything else), or finished now.
    const Outcome again = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
    EXPECT_TRUE(again.code == 0 ||
                (again.code == 1 && again.output.find("no uninstall information") != std::string::npos))
        << again.code << "\n" << cut.output << again.output;
    EXPECT_EQ(Differences(original_, Files(ws)), "") << cut.output << again.output;
    EXPECT_EQ(Records(ws), originalRecords_) << again.output;
    if (!HasFailure()) fs::remove_all(ws);
  }
  fs::remove_all(updated);
}

TEST_F(SetupFaultLoops, DiskFullFromTheNthWrite) {
  Loop("full", Points(writes_, 7), "KELT_DISK_FULL_AT_WRITE");
}

TEST_F(SetupFaultLoops, OneWriteCutShort) {
  Loop("once", Points(writes_, 7), "KELT_DISK_FULL_ONCE_AT_WRITE");
}

// A member of a package cut short by the disk fails its component as a
// missing package does, with nothing of the update recorded, and the undo
// brings back the workstation. The packages are extracted just after their
// components are logged; every write from there on to the next few is cut
// short in turn ("all" points: every write of the run).
TEST_F(SetupFaultLoops, APackageMemberCutShortFailsItsComponent) {
  std::vector<long> points;
  const char* all = std::getenv("KELT_SETUP_FAULT_POINTS");
  if (all && std::string(all) == "all") {
    for (long p = 1; p <= writes_; ++p) points.push_back(p);
  } else {
    for (const char* component : {"=== Programs\r\n", "=== Reports\r\n"}) {
      const long first = FirstFullPoint(component, [&](const fs::path& root) {
        return ReadText(root / "c" / "TEMP" / "setup.txt").find(component) != std::string::npos;
      });
      for (long p = first; p < first + 8 && p <= writes_; ++p) points.push_back(p);
    }
  }
  std::mutex found;
  std::vector<long> members;
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      for (size_t i = next++; i < points.size(); i = next++) {
        const std::string name = "member-" + std::to_string(points[i]);
        SCOPED_TRACE(name);
        const fs::path ws = Fresh(name);
        const Outcome o = RunProgram(ws, ws / "d" / "PATCH" / "setup", {"/a"},
                                     {"KELT_DISK_FULL_ONCE_AT_WRITE=" + std::to_string(points[i])});
        EXPECT_EQ(o.signal, 0) << o.output;
        if (o.code == 0) {
          EXPECT_EQ(Differences(whole_, Files(ws)), "") << o.output;
          EXPECT_EQ(Records(ws), wholeRecords_) << o.output;
        } else {
          EXPECT_NE(o.output.find("Failed! Please report observed errors"), std::string::npos) << o.output;
        }
        if (o.output.find("Package Extraction ERROR") != std::string::npos) {
          {
            std::lock_guard<std::mutex> lock(found);
            members.push_back(points[i]);
          }
          EXPECT_EQ(o.code, 2) << o.output;
          EXPECT_NE(o.output.find("Can't write to C:\\TEMP\\"), std::string::npos) << o.output;
          EXPECT_EQ(ReadText(ws / "c" / "Workstation" / "workstation.ini").find("ServicePackLevel=2"), std::string::npos);
          const Outcome undo = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
          EXPECT_EQ(undo.code, 0) << undo.output;
          EXPECT_EQ(Differences(original_, Files(ws)), "") << undo.output;
          EXPECT_EQ(Records(ws), originalRecords_) << undo.output;
        }
        if (!HasFailure()) fs::remove_all(ws);
      }
    });
  for (std::thread& t : workers) t.join();
  // Three members in each of the first two packages.
  EXPECT_GE(members.size(), 6u);
}

// The undo meeting a full disk from any of its writes names what it could
// not undo or remove and exits 2, keeping the rest: the next undo finishes
// the job, and the one after finds nothing.
TEST_F(SetupFaultLoops, AnUndoOnAFullDiskKeepsWhatItCouldNotRemoveForTheNext) {
  const fs::path installed = base_ / "probe";
  long calls = 0, writes = 0;
  CountUndo("undo-writes", &calls, &writes);
  ASSERT_GT(writes, 10);
  std::atomic<long> next{1};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      for (long point = next++; point <= writes; point = next++) {
        const std::string name = "undo-full-" + std::to_string(point);
        SCOPED_TRACE(name);
        const fs::path ws = base_ / name;
        CopyTree(installed, ws);
        const fs::path undo = ws / "d" / "PATCH" / "uninstal.exe";
        const Outcome full = RunProgram(ws, undo, {kSampleTitle}, {"KELT_DISK_FULL_AT_WRITE=" + std::to_string(point)});
        EXPECT_EQ(full.code, 2) << full.output;
        EXPECT_NE(full.output.find("Not undone: "), std::string::npos) << full.output;
        EXPECT_EQ(full.output.find("is uninstalled"), std::string::npos) << full.output;
        const Outcome again = RunProgram(ws, undo, {kSampleTitle}, {});
        EXPECT_EQ(again.code, 0) << full.output << again.output;
        const Outcome third = RunProgram(ws, undo, {kSampleTitle}, {});
        EXPECT_EQ(third.code, 1) << third.output;
        EXPECT_FALSE(UninstallEntryThere(ws, kSampleTitle));
        EXPECT_FALSE(BackupFolderRecorded(ws, kSampleTitle));
        EXPECT_EQ(Differences(original_, Files(ws)), "") << again.output;
        EXPECT_EQ(Records(ws), originalRecords_) << again.output;
        if (!HasFailure()) fs::remove_all(ws);
      }
    });
  for (std::thread& t : workers) t.join();
}

// An undo stopped by a full disk after it put everything back (it asks to
// be run again), then the update applied again and undone: the
// workstation before the update, byte for byte, with its records.
TEST_F(SetupFaultLoops, AStoppedUndoThenTheUpdateAgainIsUndoneToTheOriginal) {
  const fs::path installed = base_ / "probe";
  long calls = 0, writes = 0;
  CountUndo("stopped-undo", &calls, &writes);
  ASSERT_GT(writes, 10);
  int stoppedAfterItAll = 0;
  for (long point : Points(writes, 4)) {
    const std::string name = "stopped-undo-" + std::to_string(point);
    SCOPED_TRACE(name);
    const fs::path ws = base_ / name;
    CopyTree(installed, ws);
    const Outcome full = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle},
                                    {"KELT_DISK_FULL_AT_WRITE=" + std::to_string(point)});
    if (full.output.find("the undo can be run again") == std::string::npos) {
      fs::remove_all(ws);
      continue;
    }
    ++stoppedAfterItAll;
    EXPECT_EQ(full.code, 2) << full.output;
    const Outcome again = RunProgram(ws, ws / "d" / "PATCH" / "setup", {"/a"}, {});
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(Differences(whole_, Files(ws)), "") << again.output;
    const Outcome undo = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
    EXPECT_EQ(undo.code, 0) << undo.output;
    EXPECT_NE(undo.output.find("is uninstalled"), std::string::npos) << undo.output;
    EXPECT_EQ(Differences(original_, Files(ws)), "") << undo.output;
    EXPECT_EQ(Records(ws), originalRecords_) << undo.output;
    EXPECT_FALSE(fs::exists(ws / "c" / "Workstation" / "uninstal.exe")) << undo.output;
    if (!HasFailure()) fs::remove_all(ws);
  }
  EXPECT_GT(stoppedAfterItAll, 0) << "no point stopped the undo after it put everything back";
}

// A run killed after recording its backup folder, before making it, still
// owns it: the next update takes another, and undoing the killed run
// leaves that update's backups, so it comes off whole.
TEST_F(SetupFaultLoops, AFolderRecordedByAKilledRunIsNotGivenToTheNextUpdate) {
  const long point =
      FirstKillPoint("recorded", [](const fs::path& root) { return BackupFolderRecorded(root, kSampleTitle); });
  const fs::path ws = Killed("recorded", point);
  ASSERT_FALSE(fs::exists(ws / "c" / "Workstation" / "Patch000")) << "killed at " << point;
  const Outcome later = RunProgram(ws, ws / "d" / "PATCH3" / "setup", {"/a"}, {});
  ASSERT_EQ(+later.code, 0) << later.output;
  EXPECT_TRUE(fs::exists(ws / "c" / "Workstation" / "Patch001"));
  const auto withLater = Files(ws);
  const Outcome undoKilled = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
  EXPECT_TRUE(undoKilled.code == 0 || undoKilled.code == 1) << undoKilled.output;
  EXPECT_EQ(Differences(withLater, Files(ws)), "") << undoKilled.output;
  const Outcome undoLater = RunProgram(ws, ws / "d" / "PATCH3" / "uninstal.exe", {kLaterTitle}, {});
  EXPECT_EQ(+undoLater.code, 0) << undoLater.output;
  EXPECT_EQ(Differences(original_, Files(ws)), "") << undoLater.output;
}

// The uninstaller killed at any of its file calls, then run again: the
// update comes off whole, and its backup folder and its uninstall entry go
// with it.
TEST_F(SetupFaultLoops, AnUninstallerKilledAtAnyFileCallIsFinishedByTheNextOne) {
  const fs::path installed = base_ / "probe";
  ASSERT_TRUE(UninstallEntryThere(installed, kSampleTitle));
  long calls = 0, writes = 0;
  CountUndo("undo", &calls, &writes);
  ASSERT_GT(calls, 5);
  std::atomic<long> next{1};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      for (long point = next++; point <= calls; point = next++) {
        const std::string name = "undo-killed-" + std::to_string(point);
        SCOPED_TRACE(name);
        const fs::path ws = base_ / name;
        CopyTree(installed, ws);
        const Outcome killed = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle},
                                          {"KELT_KILL_AT_FILE_CALL=" + std::to_string(point)});
        EXPECT_TRUE(killed.killed) << killed.output;
        const Outcome again = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
        EXPECT_TRUE(again.code == 0 ||
                    (again.code == 1 && again.output.find("no uninstall information") != std::string::npos))
            << again.code << "\n" << again.output;
        EXPECT_FALSE(fs::exists(ws / "c" / "Workstation" / "Patch000")) << again.output;
        EXPECT_FALSE(UninstallEntryThere(ws, kSampleTitle)) << again.output;
        EXPECT_FALSE(BackupFolderRecorded(ws, kSampleTitle));
        EXPECT_EQ(Differences(original_, Files(ws)), "") << again.output;
        EXPECT_TRUE(ServiceRunning(ws));
        if (!HasFailure()) fs::remove_all(ws);
      }
    });
  for (std::thread& t : workers) t.join();
}

// An update killed while the service it stopped is down (its program
// replaced, not yet started again), then undone: the service runs again.
TEST_F(SetupFaultLoops, AnUpdateKilledWhileItsServiceIsStoppedIsUndoneWithTheServiceRunning) {
  const std::string monitorBefore = original_.at("monitor.exe");
  const long replaced = FirstKillPoint("monitor", [&](const fs::path& root) {
    return ReadText(root / "c" / "Workstation" / "monitor.exe") != monitorBefore;
  });
  int stopped = 0;
  for (long point = std::max(1L, replaced - 4); point <= replaced + 2; ++point) {
    const fs::path ws = Killed("service", point);
    if (ServiceRunning(ws)) continue;
    ++stopped;
    SCOPED_TRACE("killed at " + std::to_string(point));
    const Outcome undo = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
    EXPECT_EQ(undo.code, 0) << undo.output;
    EXPECT_EQ(Differences(original_, Files(ws)), "") << undo.output;
    EXPECT_TRUE(ServiceRunning(ws)) << undo.output;
  }
  EXPECT_GT(stopped, 0) << "no point found with the service stopped around " << replaced;
}

// Killed anywhere in the edit of the post-run list, a rerun leaves the
// list a whole run makes: each entry once, the count right.
TEST_F(SetupFaultLoops, AKillInThePostRunListEditLeavesTheRerunAWholeList) {
  const std::string before = PostRunList(pristine_), whole = PostRunList(base_ / "probe");
  ASSERT_NE(whole.find("CommandCount=2"), std::string::npos) << whole;
  const long first = FirstKillPoint("list", [&](const fs::path& root) { return PostRunList(root) != before; });
  for (long point = first; point < first + 4; ++point) {
    const fs::path ws = Killed("list", point);
    const Outcome again = RunProgram(ws, ws / "d" / "PATCH" / "setup", {"/a"}, {});
    EXPECT_EQ(+again.code, 0) << again.output;
    EXPECT_EQ(PostRunList(ws), whole) << "killed at " << point;
  }
}

// Killed while saving the Start Menu shortcut: its temporary goes with the
// uninstaller, or with a rerun.
TEST_F(SetupFaultLoops, AKillWhileSavingTheShortcutLeavesNoTemporary) {
  const long point = FirstKillPoint("link", [](const fs::path& root) {
    // In the Start Menu, not the marks of the backup folder.
    for (const auto& e : fs::recursive_directory_iterator(root / "c"))
      if (e.path().filename().string().rfind("Zeph Workstation.lnk", 0) == 0 &&
          e.path().string().find("/Workstation/Patch") == std::string::npos)
        return true;
    return false;
  });
  const fs::path ws = Killed("link", point);
  ASSERT_NE(ShortcutTemporaries(ws), "") << "killed at " << point;
  const fs::path rerun = base_ / ("link-rerun-" + std::to_string(point));
  CopyTree(ws, rerun);
  const Outcome undo = RunProgram(ws, ws / "d" / "PATCH" / "uninstal.exe", {kSampleTitle}, {});
  EXPECT_EQ(+undo.code, 0) << undo.output;
  EXPECT_EQ(ShortcutTemporaries(ws), "");
  const Outcome again = RunProgram(rerun, rerun / "d" / "PATCH" / "setup", {"/a"}, {});
  EXPECT_EQ(+again.code, 0) << again.output;
  EXPECT_EQ(ShortcutTemporaries(rerun), "");
}

}  // namespace
}  // namespace setup
