// Two programs on one workstation, each its own process, sharing the
// settings files: the recent-files list and the default report record
// change only as each program changed them, stepped in turn or saved at one
// moment; and copies of the record in one program never take another
// copy's starting point, whatever address they land at.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "common/last_files.h"
#include "common/preference_records.h"
#include "common/tests/startup_root_fixture.h"
#include "win/win_profile.h"

namespace {

constexpr const char* kLastFilesIni = "C:\\Workstation\\tolview4.ini";

// A program of its own (a child process) that takes its next step when
// told and says whether it went well: for steps of two programs taken in
// an order a test sets.
class SteppedProgram {
 public:
  explicit SteppedProgram(std::vector<std::function<bool()>> steps) {
    int command[2], answer[2];
    if (pipe(command) != 0) return;
    if (pipe(answer) != 0) {
      close(command[0]);
      close(command[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(command[1]);
      close(answer[0]);
      for (auto& step : steps) {
        char c = 0;
        ssize_t n;
        while ((n = read(command[0], &c, 1)) < 0 && errno == EINTR) {
        }
        if (n != 1) _exit(1);
        c = step() ? 1 : 0;
        while (write(answer[1], &c, 1) < 0 && errno == EINTR) {
        }
      }
      _exit(0);
    }
    close(command[0]);
    close(answer[1]);
    command_ = command[1];
    answer_ = answer[0];
  }
  ~SteppedProgram() {
    if (command_ >= 0) close(command_);
    if (answer_ >= 0) close(answer_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  SteppedProgram(const SteppedProgram&) = delete;
  SteppedProgram& operator=(const SteppedProgram&) = delete;

  bool Step() {
    char c = 's';
    while (write(command_, &c, 1) < 0 && errno == EINTR) {
    }
    ssize_t n;
    while ((n = read(answer_, &c, 1)) < 0 && errno == EINTR) {
    }
    return n == 1 && c == 1;
  }

 private:
  pid_t pid_ = -1;
  int command_ = -1, answer_ = -1;
};

// Programs that each prepare (start the library) and then, released at one
// moment, do their work; each one's exit code.
std::vector<int> SavedTogether(int n, const std::function<bool(int)>& prepare, const std::function<bool(int)>& work) {
  int ready[2], gate[2];
  if (pipe(ready) != 0 || pipe(gate) != 0) return std::vector<int>(size_t(n), -1);
  std::vector<pid_t> kids;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(gate[1]);
      const bool prepared = prepare(i);
      char c = 1;
      while (write(ready[1], &c, 1) < 0 && errno == EINTR) {
      }
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(prepared && work(i) ? 0 : 1);
    }
    kids.push_back(pid);
  }
  close(ready[1]);
  close(gate[0]);
  for (int i = 0; i < n; ++i) {
    char c;
    while (read(ready[0], &c, 1) < 0 && errno == EINTR) {
    }
  }
  close(gate[1]);
  close(ready[0]);
  std::vector<int> codes;
  for (const pid_t pid : kids) {
    int status = 0;
    codes.push_back(pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

class ProgramsSharingSettingsTest : public StartupRootTest {
 protected:
  std::string File(const std::string& name) {
    const std::string path = "C:\\Reports\\" + name;
    WriteText(path, "x");
    return path;
  }
  std::string Bytes(const std::string& winPath) const {
    std::ifstream in(Host(winPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> StoredReportsList() const {
    auto stored = std::make_unique<STRUCT_LAST_FILES>();
    std::vector<std::string> list;
    if (!GetPrivateProfileStructA("TolLastFiles", "Params", stored.get(), sizeof *stored, kLastFilesIni)) return {"?"};
    for (const auto& entry : stored->reportsFiles)
      if (entry[0]) list.emplace_back(entry);
    return list;
  }
  // The default report record stored with both page margins at 1.
  void StoreMargins(int16_t left, int16_t right) {
    STRUCT_REPORT_PREFS p{};
    KELT_ResetDefReportPrefs(&p);
    p.spooler.marginLeft = left;
    p.spooler.marginRight = right;
    WriteText(IniPath(), "");
    ASSERT_TRUE(WritePrivateProfileStructA(kelt::prefs::kReportSection, "Params", &p, sizeof p, IniPath().c_str()));
  }
  static std::string IniPath() { return kelt::prefs::PreferencesIniPath(); }
  STRUCT_REPORT_PREFS StoredReport() const {
    STRUCT_REPORT_PREFS p{};
    EXPECT_TRUE(GetPrivateProfileStructA(kelt::prefs::kReportSection, "Params", &p, sizeof p, IniPath().c_str()));
    return p;
  }
  std::function<bool()> Load() {
    return [this] {
      Attach();
      return true;
    };
  }
  static std::function<bool()> End() {
    return [] {
      kelt::lib::ProcessDetach();
      return true;
    };
  }
};

// A program that ends writes back only the entries it added: another's,
// added while it ran, stay.
TEST_F(ProgramsSharingSettingsTest, BothProgramsRecentFilesAreKept) {
  const std::string a = File("a.msr"), b = File("b.msr"), c = File("c.msr");
  struct Case {
    const char* what;
    bool together;     // B loads before A and ends after it; else one after the other
    const char* bAdds;  // null: nothing
    std::vector<std::string> expected;
  } cases[] = {
      {"B adds nothing while A adds", true, nullptr, {a, c}},
      {"B adds its own while A adds", true, "b.msr", {b, a, c}},
      {"one after the other", false, "b.msr", {b, a, c}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    STRUCT_LAST_FILES stored{};
    std::strcpy(stored.reportsFiles[0], c.c_str());
    WriteText(kLastFilesIni, "");
    ASSERT_TRUE(WritePrivateProfileStructA("TolLastFiles", "Params", &stored, sizeof stored, kLastFilesIni));
    const std::string bPath = k.bAdds ? "C:\\Reports\\" + std::string(k.bAdds) : std::string();
    auto add = [](std::string path) {
      return [path] {
        if (!path.empty()) KELT_AddLastFile(path.c_str());
        return true;
      };
    };
    SteppedProgram programA({Load(), add(a), End()});
    SteppedProgram programB({Load(), add(bPath), End()});
    if (k.together) {
      ASSERT_TRUE(programB.Step());
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(programA.Step());
      for (int i = 0; i < 2; ++i) ASSERT_TRUE(programB.Step());
    } else {
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(programA.Step());
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(programB.Step());
    }
    EXPECT_EQ(StoredReportsList(), k.expected);
  }

  // Programs that add nothing leave the stored record as it was, byte for
  // byte, however they overlap.
  const std::string before = Bytes(kLastFilesIni);
  {
    SteppedProgram programA({Load(), End()});
    SteppedProgram programB({Load(), End()});
    ASSERT_TRUE(programB.Step());
    ASSERT_TRUE(programA.Step());
    ASSERT_TRUE(programA.Step());
    ASSERT_TRUE(programB.Step());
  }
  EXPECT_EQ(Bytes(kLastFilesIni), before);
}

// Each program sets its own margin of the default report record from its
// current copy, round after round: each save puts on only its own change.
TEST_F(ProgramsSharingSettingsTest, EachProgramsMarginSurvivesTheOthersSaves) {
  StoreMargins(1, 1);
  auto round = [](bool left, int n) -> std::function<bool()> {
    return [left, n] {
      STRUCT_REPORT_PREFS p{};
      KELT_GetCurrDefReportPrefs(&p);
      (left ? p.spooler.marginLeft : p.spooler.marginRight) = int16_t(n + 1);
      return KELT_WriteDefReportPrefs(&p, nullptr) != 0;
    };
  };
  {
    SteppedProgram programA({Load(), round(true, 1), round(true, 2), End()});
    SteppedProgram programB({Load(), round(false, 1), round(false, 2), End()});
    ASSERT_TRUE(programA.Step());
    ASSERT_TRUE(programB.Step());
    for (int n = 0; n < 2; ++n) {
      ASSERT_TRUE(programA.Step());
      ASSERT_TRUE(programB.Step());
    }
    ASSERT_TRUE(programA.Step());
    ASSERT_TRUE(programB.Step());
  }
  EXPECT_EQ(StoredReport().spooler.marginLeft, 3);
  EXPECT_EQ(StoredReport().spooler.marginRight, 3);

  // Saved at one moment: both margins land, round after round.
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    StoreMargins(1, 1);
    const std::vector<int> codes = SavedTogether(
        2,
        [this](int) {
          Attach();
          return true;
        },
        [](int i) {
          STRUCT_REPORT_PREFS p{};
          KELT_GetCurrDefReportPrefs(&p);
          (i == 0 ? p.spooler.marginLeft : p.spooler.marginRight) = 5;
          return KELT_WriteDefReportPrefs(&p, nullptr) != 0;
        });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    EXPECT_EQ(StoredReport().spooler.marginLeft, 5);
    EXPECT_EQ(StoredReport().spooler.marginRight, 5);
  }
}

// Copies that land where an earlier copy lay: a margin set back is saved,
// and the usual "change, write, put back" of a caller's copy works every
// time it runs, not only the first.
TEST_F(ProgramsSharingSettingsTest, ACopyAtAnEarlierCopysAddressCountsFromItsOwnStart) {
  StoreMargins(7, 1);
  Attach();
  alignas(STRUCT_REPORT_PREFS) unsigned char slot[sizeof(STRUCT_REPORT_PREFS)];
  auto* first = new (slot) STRUCT_REPORT_PREFS{};
  // A sheet reads the record and is cancelled.
  KELT_ReadDefReportPrefs(first, kelt::prefs::kReportSection);
  ASSERT_EQ(first->spooler.marginLeft, 7);
  auto heap = std::make_unique<STRUCT_REPORT_PREFS>();
  KELT_ReadDefReportPrefs(heap.get(), kelt::prefs::kReportSection);
  heap->spooler.marginLeft = 3;
  ASSERT_NE(KELT_WriteDefReportPrefs(heap.get(), kelt::prefs::kReportSection), 0);
  ASSERT_EQ(StoredReport().spooler.marginLeft, 3);
  // A later copy at the first one's address.
  auto* later = new (slot) STRUCT_REPORT_PREFS{};
  KELT_GetCurrDefReportPrefs(later);
  ASSERT_EQ(later->spooler.marginLeft, 3);
  later->spooler.marginLeft = 7;
  EXPECT_EQ(KELT_WriteDefReportPrefs(later, nullptr), 1);
  EXPECT_EQ(StoredReport().spooler.marginLeft, 7);
  EXPECT_EQ(kelt::prefs::DefaultReportPrefs().spooler.marginLeft, 7);

  // A part that points the printing at its own reports file and puts the
  // settings back, as the main job's parts do, run three times in one
  // program: its copies lie at the same addresses each time.
  struct Idiom {
    const char* what;
    void (*part)(const char* spool, char* seen);
  } idioms[] = {
      {"a copy of the current copy changed and written, then the current put back",
       [](const char* spool, char* seen) {
         STRUCT_REPORT_PREFS saved{};
         KELT_GetCurrDefReportPrefs(&saved);
         STRUCT_REPORT_PREFS prefs = saved;
         std::snprintf(prefs.spooler.spoolFile, sizeof prefs.spooler.spoolFile, "%s", spool);
         prefs.spooler.previewReports = 0;
         KELT_WriteDefReportPrefs(&prefs, nullptr);
         std::strcpy(seen, kelt::prefs::DefaultReportPrefs().spooler.spoolFile);
         KELT_WriteDefReportPrefs(&saved, nullptr);
       }},
      {"the current copy changed and written, then a copy of it put back",
       [](const char* spool, char* seen) {
         STRUCT_REPORT_PREFS prefs{};
         KELT_GetCurrDefReportPrefs(&prefs);
         const STRUCT_REPORT_PREFS kept = prefs;
         std::snprintf(prefs.spooler.spoolFile, sizeof prefs.spooler.spoolFile, "%s", spool);
         prefs.spooler.previewReports = 0;
         KELT_WriteDefReportPrefs(&prefs, nullptr);
         std::strcpy(seen, kelt::prefs::DefaultReportPrefs().spooler.spoolFile);
         KELT_WriteDefReportPrefs(&kept, nullptr);
       }},
  };
  const std::string spool = File("part.msr");
  for (const Idiom& idiom : idioms) {
    const STRUCT_REPORT_PREFS before = StoredReport();
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(std::string(idiom.what) + ", run " + std::to_string(run));
      char seen[260] = {};
      idiom.part(spool.c_str(), seen);
      EXPECT_EQ(std::string(seen), spool);
      const STRUCT_REPORT_PREFS after = StoredReport();
      EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
      EXPECT_EQ(std::memcmp(&kelt::prefs::DefaultReportPrefs(), &before, sizeof before), 0);
    }
  }
}

// Every whole-record settings value is written through the one store edit:
// no other source writes one.
TEST_F(ProgramsSharingSettingsTest, NoSettingsRecordIsWrittenOutsideTheStoreEdit) {
  namespace fs = std::filesystem;
  const std::regex write("WritePrivateProfileStruct(A)?\\s*\\(");
  std::vector<std::string> writers;
  for (const char* folder : {"common", "spectra", "plotengine", "overlayctl", "spectrumctl", "reportpages",
                             "reportmakers", "specialctl", "dialogs", "prefsheets", "quant", "setup", "host"}) {
    const fs::path base = fs::path(KELT_SOURCE_ROOT) / folder;
    ASSERT_TRUE(fs::is_directory(base)) << base;
    for (const auto& e : fs::recursive_directory_iterator(base)) {
      const std::string rel = fs::relative(e.path(), KELT_SOURCE_ROOT).generic_string();
      if (!e.is_regular_file() || rel.find("/tests/") != std::string::npos ||
          rel.find("/fuzz/") != std::string::npos)
        continue;
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string text(std::istreambuf_iterator<char>(in), {});
      if (std::regex_search(text, write)) writers.push_back(rel);
    }
  }
  EXPECT_EQ(writers, std::vector<std::string>{"common/settings_records.cpp"});
}

}  // namespace
