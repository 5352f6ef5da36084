// No file keeps committed pages in a write-ahead log beside it: every call
// leaves its commits in the file itself, so copies and moves carry them and
// a file put at the path by another program is read as itself. A log found
// beside a file is played into it only when the file's own header names
// one (a file an earlier release left in that mode, which leaves it then);
// another file's log is never applied. Files keep their journal, emptied,
// only while a connection is open.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "store_fixture.h"
#include "two_writers.h"
#include "win/win_child.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"

namespace {

class WriteAheadLogTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    ASSERT_TRUE(CreateSectionFileAtPath(file_.data(), 790, 0, 0));
  }
  static bool There(const std::string& winPath) { return win::facts::IsRegularFile(winPath); }
  // The read and write versions of a file's database header: 2 when it
  // commits through a log, 1 when through a journal.
  static int HeaderVersion(const std::string& winPath) {
    const std::string bytes = ReadHostPath(win::paths::ToHost(winPath));
    if (bytes.size() < 4096 + 20) return -1;
    return bytes[4096 + 18] == bytes[4096 + 19] ? bytes[4096 + 18] : -1;
  }
  std::string file_ = "C:\\Data\\pages.msr";
};

TEST_F(WriteAheadLogTest, CommitsAreInTheFileAndCopiesAndMovesCarryThem) {
  struct Act {
    const char* what;
    bool (*act)(const char* from, const char* to);
    bool sourceStays;
  };
  const Act kActs[] = {
      {"copy", [](const char* f, const char* t) { return CopyFileA(f, t, FALSE) != 0; }, true},
      {"copy over a file", [](const char* f, const char* t) { return CopyFileA(f, t, FALSE) != 0; }, true},
      {"move", [](const char* f, const char* t) { return MoveFileA(f, t) != 0; }, false},
      {"move over a file",
       [](const char* f, const char* t) { return MoveFileExA(f, t, MOVEFILE_REPLACE_EXISTING) != 0; }, false},
  };
  int round = 0;
  for (const Act& a : kActs) {
    SCOPED_TRACE(a.what);
    const std::string target = "C:\\Data\\target" + std::to_string(round) + ".msr";
    if (std::string(a.what).find("over") != std::string::npos) {
      ASSERT_TRUE(CreateSectionFileAtPath(target.c_str(), 790, 0, 0));
      ASSERT_TRUE(PutSection(target, "Old", "target's own"));
      EXPECT_FALSE(There(target + "-wal"));
    }
    const std::string big = two_writers::Version(round, 150000);
    ASSERT_TRUE(PutSection(file_, "Big", big));
    ASSERT_TRUE(PutSection(file_, "Small", "s" + std::to_string(round)));
    // The commits lie in the file, none in a log beside it.
    EXPECT_FALSE(There(file_ + "-wal"));
    EXPECT_GT(ReadHostPath(win::paths::ToHost(file_)).size(), big.size());
    ASSERT_TRUE(a.act(file_.c_str(), target.c_str()));
    EXPECT_EQ(two_writers::ImageCheck(target), "ok");
    EXPECT_TRUE(GetSection(target, "Big") == big);
    EXPECT_EQ(GetSection(target, "Small"), "s" + std::to_string(round));
    EXPECT_EQ(GetSection(target, "Old"), "<missing>");
    if (a.sourceStays) {
      EXPECT_TRUE(GetSection(file_, "Big") == big);
    } else {
      EXPECT_FALSE(There(file_));
      EXPECT_FALSE(There(file_ + "-wal"));
      EXPECT_FALSE(There(file_ + "-shm"));
      ASSERT_TRUE(CreateSectionFileAtPath(file_.data(), 790, 0, 0));
    }
    ++round;
  }
}

// Another program renames its reports file onto one this process has
// written and still holds connections to: the file now at the path is
// read as itself, here and in a process started afterwards, and nothing of
// the old file is written into it.
TEST_F(WriteAheadLogTest, AFileRenamedOntoAWrittenOneIsReadAsItself) {
  const std::string other = "C:\\Data\\other.msr", foreign = "C:\\Data\\foreign.msr";
  ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(other.c_str()), 790, 0, 0));
  ASSERT_TRUE(PutSection(other, "S", "foreign's own"));
  // As the other program left it when it ended: the file alone.
  ASSERT_TRUE(CopyFileA(other.c_str(), foreign.c_str(), FALSE));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PutSection(file_, "S", "mine " + std::to_string(i)));
  EXPECT_FALSE(There(file_ + "-wal"));
  EXPECT_EQ(HeaderVersion(file_), 1);
  ASSERT_EQ(std::rename(win::paths::ToHost(foreign).c_str(), win::paths::ToHost(file_).c_str()), 0);
  EXPECT_EQ(GetSection(file_, "S"), "foreign's own");
  ASSERT_TRUE(PutSection(file_, "T", "written after"));
  EXPECT_EQ(GetSection(file_, "S"), "foreign's own");
  auto reader = win::child::Start([&](const std::function<void()>&) {
    return GetSection(file_, "S") == "foreign's own" && GetSection(file_, "T") == "written after" ? 0 : 1;
  });
  EXPECT_EQ(win::child::Wait(reader), 0);
  EXPECT_EQ(two_writers::ImageCheck(file_), "ok");
}

// A log left at a file's path by the writer of another file that stood
// there (killed before it folded its log in) is not the file's: it is not
// played into it, whatever kind of file it is.
TEST_F(WriteAheadLogTest, ALogLeftByAnotherFileIsNeverPlayedIntoTheFileAtThePath) {
  struct Kind {
    const char* name;
    int32_t type;
  };
  for (const Kind& k : {Kind{"C:\\Data\\kept.msr", 790}, Kind{"C:\\Data\\kept.mth", SECTION_FILE_TYPE_METHOD}}) {
    SCOPED_TRACE(k.name);
    const std::string old = std::string(k.name) + ".old", file = k.name;
    ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(old.c_str()), k.type, 0, 0));
    const std::string log = LogOfAKilledWriter(old, "S", "the old file's");
    ASSERT_GT(log.size(), 32u);
    ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(file.c_str()), k.type, 0, 0));
    ASSERT_TRUE(PutSection(file, "S", "the file's own"));
    WriteHostPath(win::paths::ToHost(file) + "-wal", log);
    EXPECT_EQ(GetSection(file, "S"), "the file's own");
    ASSERT_TRUE(PutSection(file, "T", "t"));
    EXPECT_EQ(GetSection(file, "S"), "the file's own");
    auto reader = win::child::Start(
        [&](const std::function<void()>&) { return GetSection(file, "S") == "the file's own" ? 0 : 1; });
    EXPECT_EQ(win::child::Wait(reader), 0);
    EXPECT_EQ(HeaderVersion(file), 1);
    EXPECT_EQ(two_writers::ImageCheck(file), "ok");
  }
}

// A file an earlier release left in log mode, its writer killed with a
// commit only in the log: its own log is folded in when it is next opened,
// and it leaves that mode for good.
TEST_F(WriteAheadLogTest, AFileLeftInLogModeTakesItsOwnLogInAndLeavesThatMode) {
  ASSERT_TRUE(PutSection(file_, "A", "before"));
  ASSERT_TRUE(CopyFileA(file_.c_str(), "C:\\Data\\legacy.msr", FALSE));
  const std::string legacy = "C:\\Data\\legacy.msr";
  ASSERT_GT(LogOfAKilledWriter(legacy, "B", "only in the log").size(), 32u);
  ASSERT_EQ(HeaderVersion(legacy), 2);
  EXPECT_EQ(GetSection(legacy, "B"), "only in the log");
  EXPECT_EQ(GetSection(legacy, "A"), "before");
  EXPECT_FALSE(There(legacy + "-wal"));
  EXPECT_EQ(HeaderVersion(legacy), 1);
  ASSERT_TRUE(PutSection(legacy, "C", "after"));
  EXPECT_FALSE(There(legacy + "-wal"));
  EXPECT_EQ(two_writers::ImageCheck(legacy), "ok");
}

TEST_F(WriteAheadLogTest, DeletingTheFileLeavesNothingBesideIt) {
  ASSERT_TRUE(PutSection(file_, "A", "alpha"));
  ASSERT_TRUE(DeleteFileA(file_.c_str()));
  for (const char* tail : {"", "-wal", "-shm", "-journal"}) EXPECT_FALSE(There(file_ + tail)) << tail;
}

// The file is cut: a page short, inside its last page, or down to its
// prefix.
TEST_F(WriteAheadLogTest, AFileCutShortIsRefused) {
  ASSERT_TRUE(PutSection(file_, "A", std::string(100000, 'a')));
  ASSERT_TRUE(PutSection(file_, "B", std::string(50000, 'b')));
  const std::string whole = "C:\\Data\\whole.msr";
  ASSERT_TRUE(CopyFileA(file_.c_str(), whole.c_str(), FALSE));
  ASSERT_FALSE(There(whole + "-wal"));
  const int64_t size = RawFile(whole).Size();
  for (int64_t cut : {int64_t{1}, int64_t{4096}, int64_t{8192}, size - 4096}) {
    SCOPED_TRACE(cut);
    const std::string p = "C:\\Data\\cut" + std::to_string(cut) + ".msr";
    WriteHostPath(win::paths::ToHost(p), ReadHostPath(win::paths::ToHost(whole)));
    ASSERT_TRUE(RawFile(p).Truncate(size - cut));
    EXPECT_EQ(OpenSectionFile(p.c_str(), nullptr, SECTION_FILE_READ, 3), -1);
    EXPECT_FALSE(SectionExists(p.c_str(), "A"));
    EXPECT_FALSE(PutSection(p, "C", "c"));
  }
  EXPECT_EQ(GetSection(whole, "A"), std::string(100000, 'a'));
}

// A reader of the old file stays open while the file is deleted and made
// anew; its connection closes later, among others pushed out of the pool.
// The new file keeps its commits.
TEST_F(WriteAheadLogTest, AFileMadeAnewBesideAnOldReaderKeepsItsCommits) {
  ASSERT_TRUE(PutSection(file_, "S", std::string(50000, 's')));
  HSECTION reader = OpenSectionReadOnly(file_.c_str(), "S", nullptr);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(DeleteFileA(file_.c_str()));
  ASSERT_TRUE(CreateSectionFileAtPath(file_.data(), 790, 0, 0));
  ASSERT_TRUE(PutSection(file_, "T", "new"));
  char first = 0;
  EXPECT_EQ(ReadSection(reader, &first, 1), 1u);
  EXPECT_EQ(first, 's');
  EXPECT_TRUE(CloseSection(reader));
  ASSERT_TRUE(PutSection(file_, "U", "newer"));
  EXPECT_EQ(GetSection(file_, "T"), "new");
  // Other files' connections push the old one out of the pool: it closes.
  for (int i = 0; i < 7; ++i) {
    const std::string other = Path("other" + std::to_string(i) + ".kms");
    ASSERT_TRUE(CreateSectionFileAtPath(other.c_str(), 61, 0, 0));
    ASSERT_TRUE(PutSection(other, "O", "o"));
  }
  EXPECT_FALSE(There(file_ + "-wal"));
  // What the disk holds: the file as a copy takes it.
  const std::string copy = "C:\\Data\\copy.msr";
  ASSERT_TRUE(CopyFileA(file_.c_str(), copy.c_str(), FALSE));
  EXPECT_EQ(GetSection(copy, "T"), "new");
  EXPECT_EQ(GetSection(copy, "U"), "newer");
  EXPECT_EQ(GetSection(copy, "S"), "<missing>");
}

// Files outside the temporary folder keep their journal beside them
// between commits, its header zeroed, only while a connection is open:
// once the process lets go of the file the folder is as the user left it.
TEST_F(WriteAheadLogTest, FilesKeepTheirJournalOnlyWhileOpen) {
  for (const char* name : {"C:\\Data\\method.mth", "C:\\Data\\journal.msr"}) {
    SCOPED_TRACE(name);
    const std::string file = name;
    ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(name),
                                        file.back() == 'h' ? SECTION_FILE_TYPE_METHOD : 790, 0, 0));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PutSection(file, "M" + std::to_string(i), std::string(9000, 'm')));
    const std::string journal = ReadHostPath(win::paths::ToHost(file) + "-journal");
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal[0], 0) << "a hot journal between commits";
    EXPECT_FALSE(There(file + "-wal"));
    const std::string copy = file + ".copy";
    ASSERT_TRUE(CopyFileA(file.c_str(), copy.c_str(), FALSE));
    for (const char* tail : {"-journal", "-wal", "-shm"}) {
      EXPECT_FALSE(There(file + tail)) << tail;
      EXPECT_FALSE(There(copy + tail)) << tail;
    }
    EXPECT_EQ(GetSection(copy, "M2"), std::string(9000, 'm'));
  }
}

// A commit that cannot all reach the disk fails and leaves the last commit
// readable; so does the file once the disk takes writes again.
TEST_F(WriteAheadLogTest, ACommitTheDiskCannotTakeFailsAndKeepsTheLastOne) {
  const std::string first = two_writers::Version(1, 20000);
  ASSERT_TRUE(PutSection(file_, "First", first));
  const size_t fileSize = ReadHostPath(win::paths::ToHost(file_)).size();
  ASSERT_GT(fileSize, first.size());
  struct sigaction ignore {}, was {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &was), 0);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct Cap {
    size_t bytes;
    const char* what;
  };
  for (const Cap& cap : {Cap{fileSize, "no page more"}, Cap{fileSize + 20000, "some pages more"}}) {
    SCOPED_TRACE(cap.what);
    rlimit capped = old;
    capped.rlim_cur = rlim_t(cap.bytes);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    const bool put = PutSection(file_, "Big", two_writers::Version(2, 300000));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_FALSE(put);
    EXPECT_EQ(GetSection(file_, "Big"), "<missing>");
    EXPECT_TRUE(GetSection(file_, "First") == first);
  }
  sigaction(SIGXFSZ, &was, nullptr);
  const std::string later = two_writers::Version(3, 300000);
  ASSERT_TRUE(PutSection(file_, "Big", later));
  EXPECT_TRUE(GetSection(file_, "Big") == later);
  EXPECT_EQ(two_writers::ImageCheck(file_), "ok");
}

}  // namespace
