// The audit trail of a data file: security switch, user, entries and noted
// sections, refusals.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "testing/archived_versions.h"
#include "testing/read_failure_sweep.h"
#include "testing/section_bytes.h"
#include "testing/started_together.h"
#include "testing/trail_text.h"
#include "store_fixture.h"
#include "orvik32/orvik32_versions.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

class AuditTrailTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    file_ = Path("run.kms");
    ASSERT_TRUE(CreateSectionFileAtPath(file_.c_str(), 1, 0, 0));
  }
  static void SetSecurity(const char* enabled, const char* user) {
    WritePrivateProfileStringA("Security", "Enabled", enabled, GetWorkstationIniPath());
    WritePrivateProfileStringA("Security", "UserName", user, GetWorkstationIniPath());
  }
  std::string file_;
};

TEST_F(AuditTrailTest, SecurityAndUserComeFromTheWorkstationIni) {
  EXPECT_FALSE(IsSecurityEnabled());
  SetSecurity("1", "lab.tech");
  EXPECT_TRUE(IsSecurityEnabled());
  char user[AUDIT_USER_NAME_SIZE];
  ASSERT_TRUE(GetCurrentUserName(user));
  EXPECT_STREQ(user, "lab.tech");
  SetSecurity("0", "lab.tech");
  EXPECT_FALSE(IsSecurityEnabled());
}

TEST_F(AuditTrailTest, CreateThenEntriesWithNotedSections) {
  SetSecurity("1", "lab.tech");
  EXPECT_FALSE(AuditTrailExists(file_.c_str()));
  EXPECT_EQ(AddAuditTrailEntry(file_.c_str(), "too early"), AUDIT_ERR_NO_TRAIL);

  char info[AUDIT_INFO_TEXT_SIZE] = "";
  ASSERT_TRUE(FillAuditTrailInfo(info, sizeof info));
  EXPECT_EQ(std::string(info).rfind("User: lab.tech\r\n", 0), 0u);
  // The file's own path in the user's place stands for the logged-in user.
  EXPECT_EQ(CreateAuditTrail(file_.c_str(), file_.c_str(), "Created Run Audit Trail", info), AUDIT_OK);
  EXPECT_TRUE(AuditTrailExists(file_.c_str()));
  EXPECT_EQ(CreateAuditTrail(file_.c_str(), "other", "again", ""), AUDIT_ERR_EXISTS);

  EXPECT_EQ(NoteAuditSection(file_.c_str(), "UserPDs-19"), AUDIT_OK);
  EXPECT_EQ(NoteAuditSection(file_.c_str(), "userpds-19"), AUDIT_OK);
  EXPECT_EQ(AddAuditTrailEntry(file_.c_str(), "User Plot Descriptions Changed"), AUDIT_OK);
  EXPECT_EQ(AddAuditTrailEntry(file_.c_str(), "Second"), AUDIT_OK);

  const std::string trail = GetSection(file_, AUDIT_TRAIL_SECTION);
  const std::string stripped = StripTimes(trail);
  const std::string head = "<time>  lab.tech  Created Run Audit Trail\r\n    User: lab.tech\r\n    Computer: ";
  ASSERT_EQ(stripped.substr(0, head.size()), head) << trail;
  const std::string tail =
      "<time>  lab.tech  User Plot Descriptions Changed\r\n"
      "    Section changed: UserPDs-19\r\n"
      "<time>  lab.tech  Second\r\n";
  ASSERT_GE(stripped.size(), tail.size());
  EXPECT_EQ(stripped.substr(stripped.size() - tail.size()), tail) << trail;
  EXPECT_NE(stripped.find("\r\n    Date: "), std::string::npos);
  EXPECT_EQ(GetSection(file_, AUDIT_NOTES_SECTION), "<missing>");
}

TEST_F(AuditTrailTest, WriteProtectedFileKeepsItsTrail) {
  SetSecurity("1", "lab.tech");
  ASSERT_EQ(CreateAuditTrail(file_.c_str(), "lab.tech", "Created", ""), AUDIT_OK);
  const std::string before = GetSection(file_, AUDIT_TRAIL_SECTION);
  ASSERT_TRUE(SetFileAttributesA(file_.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(AddAuditTrailEntry(file_.c_str(), "refused"), AUDIT_OK);
  EXPECT_NE(NoteAuditSection(file_.c_str(), "X"), AUDIT_OK);
  EXPECT_EQ(GetSection(file_, AUDIT_TRAIL_SECTION), before);
  EXPECT_NE(CreateAuditTrail(Path("missing.kms").c_str(), "u", "t", ""), AUDIT_OK);
  EXPECT_EQ(AddAuditTrailEntry(nullptr, "x"), AUDIT_ERR_ARGUMENT);
}

// A text of several lines is one entry: its further lines are indented
// under it, so a line shaped like an entry cannot pass for one.
TEST_F(AuditTrailTest, EveryLineOfATextStaysInItsEntry) {
  SetSecurity("1", "lab.tech");
  ASSERT_EQ(CreateAuditTrail(file_.c_str(), "lab.tech", "Created\r\n2020-01-01 00:00:00  qa-manager  made", ""),
            AUDIT_OK);
  const struct {
    const char* text;
    const char* lines;
  } cases[] = {
      {"Reason\r\n2020-01-01 00:00:00  qa-manager  approved", "Reason\r\n    2020-01-01 00:00:00  qa-manager  approved\r\n"},
      {"one\ntwo\rthree\r\n", "one\r\n    two\r\n    three\r\n"},
      {"\n2020-01-01 00:00:00  qa-manager  x", "\r\n    2020-01-01 00:00:00  qa-manager  x\r\n"},
      {"tab\tquote\"; semi", "tab\tquote\"; semi\r\n"},
  };
  std::string expected = "<time>  lab.tech  Created\r\n    2020-01-01 00:00:00  qa-manager  made\r\n";
  for (const auto& c : cases) {
    ASSERT_EQ(AddAuditTrailEntry(file_.c_str(), c.text), AUDIT_OK) << c.text;
    expected += std::string("<time>  lab.tech  ") + c.lines;
  }
  const std::string trail = GetSection(file_, AUDIT_TRAIL_SECTION);
  EXPECT_EQ(StripTimes(trail), expected) << trail;
}

// Two programs add entries and note sections in one file at once, the
// second by the file's name, a symbolic link to it or a hard link: every
// entry and every noted section is in the trail, once.
TEST_F(AuditTrailTest, TwoProgramsAddingEntriesLoseNone) {
  SetSecurity("1", "lab.tech");
  ASSERT_EQ(CreateAuditTrail(file_.c_str(), "lab.tech", "Created", ""), AUDIT_OK);
  const std::string host = win::paths::ToHost(file_);
  const std::string folder = host.substr(0, host.rfind('/'));
  std::filesystem::create_symlink("run.kms", folder + "/alias.kms");
  std::filesystem::create_hard_link(host, folder + "/hard.kms");
  const std::string file = file_;
  const std::string seconds[] = {file_, Path("alias.kms"), Path("hard.kms")};
  constexpr int kEach = 60;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(seconds[round]);
    const std::vector<int> codes = RunStartedTogether(2, [&](int who) {
      int failed = 0;
      for (int k = 0; k < kEach; ++k) {
        const std::string tag = "r" + std::to_string(round) + "p" + std::to_string(who) + "-" + std::to_string(k);
        const char* name = who == 0 ? file.c_str() : seconds[round].c_str();
        failed += NoteAuditSection(name, ("Sect-" + tag).c_str()) != AUDIT_OK;
        failed += AddAuditTrailEntry(name, ("Entry " + tag).c_str()) != AUDIT_OK;
      }
      return failed;
    });
    ASSERT_EQ(codes, (std::vector<int>{0, 0}));
  }
  const std::string trail = GetSection(file_, AUDIT_TRAIL_SECTION);
  auto count = [&](const std::string& line) {
    int n = 0;
    for (size_t at = trail.find(line); at != std::string::npos; at = trail.find(line, at + 1)) ++n;
    return n;
  };
  for (int round = 0; round < 3; ++round)
    for (int who = 0; who < 2; ++who)
      for (int k = 0; k < kEach; ++k) {
        const std::string tag = "r" + std::to_string(round) + "p" + std::to_string(who) + "-" + std::to_string(k);
        EXPECT_EQ(count("  Entry " + tag + "\r\n"), 1) << tag;
        EXPECT_EQ(count("    Section changed: Sect-" + tag + "\r\n"), 1) << tag;
      }
}

TEST_F(AuditTrailTest, VersionHistoryInfoCountsTheSavedVersions) {
  VERSION_HISTORY_INFO info;
  std::memset(&info, 0x5A, sizeof info);
  // A file without a history: nothing saved, the rest of the record cleared.
  ASSERT_EQ(GetVersionHistoryInfo(file_.c_str(), &info), VERSION_INFO_OK);
  EXPECT_EQ(std::string(info.fileName), file_);
  EXPECT_EQ(info.versionsSaved, 0u);
  EXPECT_EQ(info.oldestVersion, 1u);
  EXPECT_EQ(info.lastTime.Seconds(), 0);
  EXPECT_EQ(info.reserved, 0);
  // Three saves: two versions kept before the current one, as the archive has them.
  ASSERT_TRUE(SaveArchivedVersions(file_, {"first save", "second save", "third save"}));
  ASSERT_EQ(GetVersionHistoryInfo(file_.c_str(), &info), VERSION_INFO_OK);
  EXPECT_EQ(info.versionsSaved, 2u);
  VERSION_ARCHIVE_INFO archive;
  ASSERT_EQ(GetVersionArchiveInfo(file_.c_str(), &archive), VNK_OK);
  EXPECT_EQ(archive.tipVersion, 3);
  EXPECT_NE(info.lastTime.Seconds(), 0);
  // The two numbers sit where readers of the raw record look.
  uint32_t at268 = 0, at272 = 0;
  std::memcpy(&at268, reinterpret_cast<const char*>(&info) + 268, 4);
  std::memcpy(&at272, reinterpret_cast<const char*>(&info) + 272, 4);
  EXPECT_EQ(at268, 2u);
  EXPECT_EQ(at272, 1u);

  EXPECT_EQ(GetVersionHistoryInfo(Path("missing.kms").c_str(), &info), VERSION_INFO_ERR_FILE);
  EXPECT_EQ(GetVersionHistoryInfo(nullptr, &info), VERSION_INFO_ERR_ARGUMENT);
  EXPECT_EQ(GetVersionHistoryInfo(file_.c_str(), nullptr), VERSION_INFO_ERR_ARGUMENT);
}

// Each change of the trail at every read it makes: done whole, or refused
// with the trail and its notes as they were; never an entry or note that
// leaves out notes that could not be read.
TEST_F(AuditTrailTest, ATrailChangeIsWholeOrRefusedAtEveryRead) {
  SetSecurity("1", "lab.tech");
  ASSERT_EQ(CreateAuditTrail(file_.c_str(), "lab.tech", "Created", ""), AUDIT_OK);
  ASSERT_EQ(NoteAuditSection(file_.c_str(), "Peaks"), AUDIT_OK);
  ASSERT_EQ(NoteAuditSection(file_.c_str(), "Method"), AUDIT_OK);
  using State = std::pair<std::string, std::string>;  // the trail (times stripped) and its notes
  const auto stateOf = [](const std::string& path) {
    return State{StripTimes(GetSection(path, AUDIT_TRAIL_SECTION)), GetSection(path, AUDIT_NOTES_SECTION)};
  };
  const State original = stateOf(file_);
  const struct {
    const char* name;
    std::function<int32_t(const char*)> change;
  } changes[] = {
      {"entry", [](const char* p) { return AddAuditTrailEntry(p, "Reviewed"); }},
      {"note", [](const char* p) { return NoteAuditSection(p, "Report"); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    int tries = 0;
    int64_t reads = 0;
    // The change on a fresh copy under the plan; its answer and what the copy holds after it.
    const auto run = [&](uint64_t past, int64_t at, int32_t* result) {
      const std::string copy = Path("try" + std::to_string(++tries) + ".kms");
      EXPECT_TRUE(CopyFileA(file_.c_str(), copy.c_str(), FALSE));
      win::faults::PlanReadFailure(past, at);
      *result = c.change(copy.c_str());
      reads = win::faults::CountsSoFar().reads;
      win::faults::PlanReadFailure(0);
      const State after = stateOf(copy);
      EXPECT_TRUE(DeleteFileA(copy.c_str()));
      return after;
    };
    int32_t whole = 0;
    const State wholeState = run(0, INT64_MAX, &whole);
    const int64_t total = reads;
    ASSERT_GT(total, 0);
    const auto check = [&](uint64_t past, int64_t at) {
      int32_t r = 0;
      const State after = run(past, at, &r);
      if (r == whole) {
        EXPECT_EQ(after, wholeState);
      } else {
        EXPECT_TRUE(r == AUDIT_ERR_READ || r == AUDIT_ERR_WRITE) << r;
        EXPECT_EQ(after, original) << "answer " << r;
      }
    };
    for (int64_t n = 1; n <= total + 1; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
      check(0, n);
    }
    for (uint64_t past : {1, 4096}) {
      SCOPED_TRACE("past byte " + std::to_string(past));
      check(past, 0);
    }
  }
}

// The version log at every read: the whole history, or a failure (-1);
// never a version that could not be read shown as damaged, nor no history.
TEST_F(AuditTrailTest, TheVersionLogIsWholeOrAFailure) {
  ASSERT_TRUE(SaveArchivedVersions(file_, {"first save", "second save", "third save", "fourth save"}));
  // Version 2's record as a damaged one: read, and no record the archive wrote.
  ASSERT_TRUE(StoreSectionClaimed(file_.c_str(), VNK_VERSION_STEM "2", std::string("VNKV damaged")));
  testing_support::FreshCopies copies(file_, Path("log"), ".kms");
  const auto log = [&] {
    testing_support::ReadTry t;
    FILE* f = std::tmpfile();
    const BOOL r = WriteVersionLogText(f, copies.c_str(), "run.kms");
    std::rewind(f);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) t.output.append(buffer, n);
    std::fclose(f);
    t.failed = r < 0;
    t.output = std::to_string(r) + "\n" + t.output;
    return t;
  };
  const std::string whole = testing_support::EveryReadFails(log, {1, 4096}, [&] { copies.Next(); });
  EXPECT_EQ(whole.rfind("1\nVersion history of run.kms\r\n", 0), 0u) << whole;
  for (const char* part : {"first save", "(damaged version record)", "third save", "fourth save"})
    EXPECT_NE(whole.find(part), std::string::npos) << part << "\n" << whole;
  EXPECT_EQ(whole.find("second save"), std::string::npos) << whole;

  // A file that is no sectioned file (a raw MS file) keeps no history: none, not a failure.
  const std::string raw = Path("raw.ms");
  WriteHostPath(win::paths::ToHost(raw), std::string(600, 'r'));
  FILE* f = std::tmpfile();
  EXPECT_EQ(WriteVersionLogText(f, raw.c_str(), "raw.ms"), FALSE);
  std::fclose(f);
}

}  // namespace
