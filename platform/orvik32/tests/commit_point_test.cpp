// A commit's answer is what the next process reads: each write and each
// sync of a commit failed in turn, and a power cut after it returned.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <filesystem>
#include <string>

#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_faults.h"
#include "store_fixture.h"
#include "testing/file_spellings.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"

namespace commit_point {

constexpr char kFile[] = "C:\\Data\\commit.kms";

class CommitPointTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    ASSERT_TRUE(CreateSectionFileAtPath(kFile, 790, 0, 0));
    ASSERT_TRUE(PutSection(kFile, "A", std::string(3000, 'o')));
  }
  // Section "A" rewritten in one change: the change's answer.
  static bool Rewrite() {
    orvik::FileChange change(kFile);
    HSECTION s = CreateSection(kFile, "A", nullptr);
    const std::string n(3000, 'n');
    const bool wrote = s && WriteSection(s, n.data(), uint32_t(n.size())) == n.size();
    return s && CloseSection(s) && wrote && change.Commit();
  }
};

enum class Fault { kWriteOnce, kWritesFromThereOn, kSync };

struct FaultCase {
  const char* name;
  Fault fault;
  int tries;  // past the commit's last write or sync
};

class CommitFaultTest : public CommitPointTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CommitFaultTest, TheAnswerIsWhatAFreshProcessReads) {
  int said = 0, notSaid = 0;
  for (int n = 1; n <= GetParam().tries; ++n) {
    SCOPED_TRACE(std::string(GetParam().name) + " " + std::to_string(n));
    auto child = win::child::Start([&](const std::function<void()>&) {
      switch (GetParam().fault) {
        case Fault::kWriteOnce: win::faults::PlanFullOnce(n); break;
        case Fault::kWritesFromThereOn: win::faults::Plan(0, n); break;
        case Fault::kSync: FailStoreSync(n); break;
      }
      return Rewrite() ? 1 : 0;
    });
    const int answer = win::child::Wait(child);
    ASSERT_TRUE(answer == 0 || answer == 1) << answer;
    const std::string now = GetSection(kFile, "A");
    EXPECT_EQ(now, std::string(3000, answer ? 'n' : 'o')) << "the commit said " << answer;
    (answer ? said : notSaid)++;
    ASSERT_TRUE(PutSection(kFile, "A", std::string(3000, 'o')));
  }
  EXPECT_GT(said, 0);
  EXPECT_GT(notSaid, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, CommitFaultTest,
                         testing::Values(FaultCase{"WriteOnce", Fault::kWriteOnce, 16},
                                         FaultCase{"WritesFromThereOn", Fault::kWritesFromThereOn, 16},
                                         FaultCase{"Sync", Fault::kSync, 6}),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The writes the disk never got are lost at a power cut: a commit that
// returned has none of them left.
TEST_F(CommitPointTest, ACommitThatReturnedOutlivesAPowerCut) {
  RecordUnsyncedStoreWrites(TRUE);
  ASSERT_TRUE(Rewrite());
  DropUnsyncedStoreWrites();
  RecordUnsyncedStoreWrites(FALSE);
  auto child = win::child::Start([&](const std::function<void()>&) {
    return GetSection(kFile, "A") == std::string(3000, 'n') ? 0 : 1;
  });
  EXPECT_EQ(win::child::Wait(child), 0) << "the commit was played back";
  EXPECT_EQ(GetSection(kFile, "A"), std::string(3000, 'n'));
}

// A change of two files (a method, then a data file whose "Mark" section
// the second commit changes) through any name of the first: a process
// killed between the commits leaves it to the next open of either file,
// by any name, which finds both as they were or both as the change left
// them, nothing of the pair behind, and every link as it was.
constexpr char kFirst[] = "C:\\Data\\PAIR.MTH";
constexpr char kSecond[] = "C:\\Data\\PAIR.KMS";

using testing_support::Spelling;

class PairedChangeTest : public CommitPointTest, public testing::WithParamInterface<Spelling> {
 protected:
  void SetUp() override {
    CommitPointTest::SetUp();
    ASSERT_TRUE(CreateSectionFileAtPath(kFirst, 1, 0, 0));
    ASSERT_TRUE(CreateSectionFileAtPath(kSecond, 790, 0, 0));
    Reset();
  }
  void Reset() {
    ASSERT_TRUE(PutSection(kFirst, "M", "old"));
    ASSERT_TRUE(PutSection(kSecond, "Mark", "m0"));
    testing_support::MakeSpelling(kFirst, GetParam());
  }
  // The pair begun through name, its first commit made; the second too
  // when landed. The claims go with the process, as a kill leaves them.
  static bool Change(const std::string& name, bool landed, bool end) {
    if (!ClaimFileChange(name.c_str()) || !ClaimFileChange(kSecond)) return false;
    char kept[512] = {};
    if (!BeginPairedChange(name.c_str(), kSecond, "Mark", kept, sizeof kept)) return false;
    HSECTION s = CreateSection(name.c_str(), "M", nullptr);
    if (!s || WriteSection(s, "new", 3) != 3 || !CloseSection(s)) return false;
    if (landed) {
      HSECTION m = CreateSection(kSecond, "Mark", nullptr);
      if (!m || WriteSection(m, "m1", 2) != 2 || !CloseSection(m)) return false;
    }
    return !end || EndPairedChange(name.c_str(), landed ? TRUE : FALSE);
  }
  // Nothing of the pair left: no record of either file, no copy beside the
  // first file.
  std::string Leftovers() const {
    std::string out;
    for (const char* file : {kFirst, kSecond}) {
      char record[1024] = {};
      const uint32_t n = PairedChangeRecordPath(file, record, sizeof record);
      if (n == 0 || n >= sizeof record) out += std::string("no record place for ") + file + " ";
      else if (std::filesystem::exists(std::filesystem::symlink_status(record))) out += record + std::string(" ");
    }
    for (const auto& e : std::filesystem::directory_iterator(win::paths::ToHost("C:\\Data"))) {
      const std::string name = e.path().filename().string();
      if (name.find(".~") != std::string::npos) out += name + " ";
    }
    return out;
  }
};

TEST_P(PairedChangeTest, AKilledPairIsEndedByTheNextOpenOfEitherFileByAnyName) {
  const Spelling by = GetParam();
  const std::string name = testing_support::SpelledName(kFirst, by);
  // The next open by another name of the first file than the change's.
  const Spelling next = testing_support::kSpellings[(int(by) + 1) % 4];
  for (const bool landed : {false, true}) {
    for (const bool openFirst : {true, false}) {
      SCOPED_TRACE(std::string(landed ? "landed" : "not landed") + (openFirst ? ", first opened" : ", second opened"));
      ASSERT_NO_FATAL_FAILURE(Reset());
      testing_support::MakeSpelling(kFirst, next);
      auto child = win::child::Start([&](const std::function<void()>&) { return Change(name, landed, false) ? 0 : 1; });
      ASSERT_EQ(win::child::Wait(child), 0);
      const std::string opened = openFirst ? testing_support::SpelledName(kFirst, next) : std::string(kSecond);
      const std::string first = GetSection(opened, openFirst ? "M" : "Mark");
      EXPECT_EQ(GetSection(kFirst, "M"), landed ? "new" : "old");
      EXPECT_EQ(GetSection(kSecond, "Mark"), landed ? "m1" : "m0");
      EXPECT_EQ(first, openFirst ? (landed ? "new" : "old") : (landed ? "m1" : "m0"));
      EXPECT_EQ(Leftovers(), "");
      EXPECT_TRUE(testing_support::SpellingIntact(kFirst, by)) << "the name the change was made through";
      EXPECT_TRUE(testing_support::SpellingIntact(kFirst, next)) << "the name the next open took";
      // A later change through the first name lands and stays.
      ASSERT_TRUE(Change(name, true, true));
      ReleaseFileChange(name.c_str());
      ReleaseFileChange(kSecond);
      EXPECT_EQ(GetSection(kSecond, "Mark"), "m1");
      EXPECT_EQ(GetSection(kFirst, "M"), "new");
      EXPECT_EQ(Leftovers(), "");
    }
  }
}

// Put back by the change itself (its second commit failed): over the file
// the name leads to, a link left a link.
TEST_P(PairedChangeTest, APairPutBackWritesTheFileItsNameLeadsTo) {
  const std::string name = testing_support::SpelledName(kFirst, GetParam());
  ASSERT_TRUE(Change(name, false, true));
  ReleaseFileChange(name.c_str());
  ReleaseFileChange(kSecond);
  EXPECT_EQ(GetSection(kFirst, "M"), "old");
  EXPECT_EQ(GetSection(name, "M"), "old");
  EXPECT_TRUE(testing_support::SpellingIntact(kFirst, GetParam()));
  EXPECT_EQ(Leftovers(), "");
}

// The file's head and start are read through any name of it.
TEST_P(PairedChangeTest, TheHeadIsReadThroughAnyName) {
  const std::string name = testing_support::SpelledName(kFirst, GetParam());
  EXPECT_EQ(GetSectionFileType(name.c_str(), nullptr), 1);
  char start[64] = {};
  uint64_t size = 0;
  EXPECT_EQ(ReadFileStart(name.c_str(), start, sizeof start, &size), int64_t(sizeof start));
  EXPECT_GT(size, sizeof start);
  EXPECT_EQ(SectionExists(name.c_str(), "M"), TRUE);
}

// A clean-up of what ended processes left (an installer's, before it
// touches a folder) leaves a killed pair's kept copy: it is what puts the
// first file back at its next open.
TEST_P(PairedChangeTest, AKilledPairsKeptCopyOutlivesACleanUpOfTemporaries) {
  const std::string name = testing_support::SpelledName(kFirst, GetParam());
  auto child = win::child::Start([&](const std::function<void()>&) { return Change(name, false, false) ? 0 : 1; });
  ASSERT_EQ(win::child::Wait(child), 0);
  EXPECT_GE(win::facts::RemoveStaleSiblingTemps("C:\\Data"), 0);
  EXPECT_NE(Leftovers().find(".~"), std::string::npos) << "the kept copy is gone";
  EXPECT_EQ(GetSection(kFirst, "M"), "old");
  EXPECT_EQ(GetSection(kSecond, "Mark"), "m0");
  EXPECT_EQ(Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(Spellings, PairedChangeTest, testing::ValuesIn(testing_support::kSpellings),
                         [](const testing::TestParamInfo<Spelling>& info) {
                           return std::string(testing_support::SpellingName(info.param));
                         });

// A record left beside the files that does not name the pair's own copy
// (as a killed run of an earlier build leaves one, the name of its copy
// taken by something else since): the records go, the first file stays as
// it is, nothing the name at the copy's place leads to is written or read
// into it. A record of an earlier build whose copy is a whole file of the
// first file's type is still ended by it.
TEST_F(CommitPointTest, AStaleRecordPutsBackOnlyThePairsOwnCopy) {
  const std::string outside = root_ + "/outside.mth";
  enum Plant { kText, kSymlinkOut, kHardLinkOut, kFifo, kWholeCopy };
  for (const Plant plant : {kText, kSymlinkOut, kHardLinkOut, kFifo, kWholeCopy}) {
    SCOPED_TRACE(int(plant));
    ASSERT_TRUE(CreateSectionFileAtPath(kFirst, 1, 0, 0));
    ASSERT_TRUE(CreateSectionFileAtPath(kSecond, 790, 0, 0));
    ASSERT_TRUE(PutSection(kFirst, "M", "mine"));
    // Another method (the outside file), and the kept copy's place.
    std::filesystem::remove(outside);
    ASSERT_TRUE(CreateSectionFileAtPath(outside.c_str(), 1, 0, 0));
    ASSERT_TRUE(PutSection(outside, "M", "planted"));
    const std::string outsideBytes = ReadHostPath(outside);
    const std::string kept = std::string(kFirst) + ".~999999-0";
    const std::string keptHost = win::paths::ToHost(kept);
    std::filesystem::remove(keptHost);
    switch (plant) {
      case kText: WriteHostPath(keptHost, "stale text, no method"); break;
      case kSymlinkOut: std::filesystem::create_symlink(outside, keptHost); break;
      case kHardLinkOut: std::filesystem::create_hard_link(outside, keptHost); break;
      case kFifo: ASSERT_EQ(mkfifo(keptHost.c_str(), 0644), 0); break;
      case kWholeCopy: std::filesystem::copy_file(outside, keptHost); break;
    }
    const std::string record = std::string("paired change 1\nfirst=") + kFirst + "\nsecond=" + kSecond +
                               "\nkept=" + kept + "\nmark=PlantedMark\nbefore=absent\nend\n";
    for (const char* file : {kFirst, kSecond}) WriteHostPath(win::paths::ToHost(file) + ".~pair", record);
    EXPECT_EQ(SectionExists(kSecond, "Mark"), FALSE);
    EXPECT_EQ(GetSection(kFirst, "M"), plant == kWholeCopy ? "planted" : "mine");
    EXPECT_EQ(ReadHostPath(outside), outsideBytes) << "the outside file changed";
    for (const char* file : {kFirst, kSecond})
      EXPECT_FALSE(std::filesystem::exists(win::paths::ToHost(file) + ".~pair")) << file;
    std::filesystem::remove(keptHost);
    DeleteFileA(kFirst);
    DeleteFileA(kSecond);
  }
}

// The record this build writes names its copy by size and hash: a copy not
// so (cut short, or another file put at its name since) is never put back.
TEST_F(CommitPointTest, ACopyUnlikeItsRecordIsNeverPutBack) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFirst, 1, 0, 0));
  ASSERT_TRUE(CreateSectionFileAtPath(kSecond, 790, 0, 0));
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut short" : "another method");
    ASSERT_TRUE(PutSection(kFirst, "M", "old"));
    ASSERT_TRUE(PutSection(kSecond, "Mark", "m0"));
    std::string keptName;
    auto child = win::child::Start([&](const std::function<void()>&) {
      if (!ClaimFileChange(kFirst) || !ClaimFileChange(kSecond)) return 1;
      char kept[512] = {};
      if (!BeginPairedChange(kFirst, kSecond, "Mark", kept, sizeof kept)) return 1;
      return PutSection(kFirst, "M", "new") ? 0 : 1;
    });
    ASSERT_EQ(win::child::Wait(child), 0);
    std::string keptHost;
    for (const auto& e : std::filesystem::directory_iterator(win::paths::ToHost("C:\\Data")))
      if (e.path().filename().string().find(".MTH.~") != std::string::npos) keptHost = e.path().string();
    ASSERT_FALSE(keptHost.empty());
    if (cut) {
      std::filesystem::resize_file(keptHost, std::filesystem::file_size(keptHost) - 1);
    } else {
      std::filesystem::remove(keptHost);
      std::filesystem::copy_file(win::paths::ToHost(kFirst), keptHost);
    }
    EXPECT_EQ(GetSection(kSecond, "Mark"), "m0");
    EXPECT_EQ(GetSection(kFirst, "M"), "new") << "a copy unlike the record's was put back";
    EXPECT_FALSE(std::filesystem::exists(keptHost));
    char record[1024] = {};
    ASSERT_GT(PairedChangeRecordPath(kFirst, record, sizeof record), 0u);
    EXPECT_FALSE(std::filesystem::exists(record));
  }
}

// A record an earlier build left beside the name its run was given (in
// another case than the disk's), its copy whole: the next open by that
// name ends the pair.
TEST_F(CommitPointTest, AnEarlierBuildsRecordBesideTheGivenNameIsEnded) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFirst, 1, 0, 0));
  ASSERT_TRUE(CreateSectionFileAtPath(kSecond, 790, 0, 0));
  ASSERT_TRUE(PutSection(kFirst, "M", "old"));
  const std::string given = testing_support::SpelledName(kFirst, Spelling::OtherCase);
  const std::string kept = given + ".~999999-1";
  ASSERT_TRUE(CopyFileA(kFirst, kept.c_str(), TRUE));
  ASSERT_TRUE(PutSection(kFirst, "M", "new"));
  const std::string record = "paired change 1\nfirst=" + given + "\nsecond=" + kSecond + "\nkept=" + kept +
                             "\nmark=Mark\nbefore=absent\nend\n";
  // Where that build wrote them: the given names' text, case and all.
  const std::string folder = win::paths::ToHost("C:\\Data");
  WriteHostPath(folder + "/" + given.substr(given.find_last_of('\\') + 1) + ".~pair", record);
  WriteHostPath(folder + "/PAIR.KMS.~pair", record);
  EXPECT_EQ(GetSection(given, "M"), "old");
  EXPECT_EQ(GetSection(kFirst, "M"), "old");
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".~"), std::string::npos) << name;
  }
}

// The pair records' folder is the platform's own and each record its own
// file: a folder at its name that leads out of the root is made anew
// (nothing outside is written or removed), a FIFO at a record's name is
// replaced, never waited on, and the change goes through.
TEST_F(CommitPointTest, ThePairRecordsAreMadeInTheirOwnFolderWhateverLiesThere) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFirst, 1, 0, 0));
  ASSERT_TRUE(CreateSectionFileAtPath(kSecond, 790, 0, 0));
  char one[1024] = {}, two[1024] = {};
  ASSERT_GT(PairedChangeRecordPath(kFirst, one, sizeof one), 0u);
  ASSERT_GT(PairedChangeRecordPath(kSecond, two, sizeof two), 0u);
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  const std::string folder = std::filesystem::path(one).parent_path().string();
  const auto change = [] {
    auto child = win::child::Start([](const std::function<void()>& ready) {
      if (!ClaimFileChange(kFirst) || !ClaimFileChange(kSecond)) return 1;
      char kept[512] = {};
      if (!BeginPairedChange(kFirst, kSecond, "Mark", kept, sizeof kept)) return 2;
      ready();
      if (!PutSection(kFirst, "M", "new") || !PutSection(kSecond, "Mark", "m1")) return 3;
      return EndPairedChange(kFirst, TRUE) ? 0 : 4;
    });
    if (!win::child::WaitReady(child, 20000)) {
      win::child::KillHard(child);
      win::child::Wait(child);
      return -1;
    }
    return win::child::Wait(child);
  };
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO at a record's name" : "the folder a link out");
    ASSERT_TRUE(PutSection(kFirst, "M", "old"));
    ASSERT_TRUE(PutSection(kSecond, "Mark", "m0"));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    for (const char* record : {one, two})
      WriteHostPath(outside + "/" + std::filesystem::path(record).filename().string(), "OUTSIDE RECORD");
    if (fifo) {
      std::filesystem::create_directories(folder);
      ASSERT_EQ(mkfifo(one, 0666), 0);
    } else {
      std::filesystem::create_directory_symlink(outside, folder);
    }
    EXPECT_EQ(change(), 0);
    EXPECT_EQ(GetSection(kFirst, "M"), "new");
    EXPECT_EQ(GetSection(kSecond, "Mark"), "m1");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
    for (const char* record : {one, two}) {
      EXPECT_EQ(ReadHostPath(outside + "/" + std::filesystem::path(record).filename().string()), "OUTSIDE RECORD");
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record))) << record;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(outside, ec);
}

}  // namespace commit_point
