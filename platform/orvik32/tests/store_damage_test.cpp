// Files the store must refuse: cut short, foreign schemas, type -1; and
// the inputs that once broke it.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>

#include "store_fixture.h"
#include "two_writers.h"
#include "orvik32/orvik32_reads.h"
#include "orvik32/whole_sections.h"
#include "win/win_faults.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

class StoreDamageTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    file_ = Path("run1.kms");
    ASSERT_TRUE(CreateSectionFileAtPath(file_.data(), 790, 0, 0x0102));
  }
  // A copy of a stored regression input, writable, under the root.
  std::string Regression(const std::string& name) {
    const std::string p = Path(name);
    WriteHostPath(win::paths::ToHost(p), ReadHostPath(std::string(ORVIK_REGRESSION_DIR) + "/" + name));
    chmod(win::paths::ToHost(p).c_str(), 0644);
    return p;
  }
  std::string file_;
};

// Every call answers within a few seconds, whatever the file holds.
template <class F>
void WithinSeconds(F f) {
  auto done = std::async(std::launch::async, f);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "hung";
  done.get();
}

void ExpectRefused(const std::string& p) {
  EXPECT_EQ(OpenSectionFile(p.c_str(), nullptr, SECTION_FILE_READ, 3), -1);
  EXPECT_FALSE(SectionExists(p.c_str(), "A"));
  EXPECT_EQ(SectionThere(p.c_str(), "A"), -1);  // there, and cannot tell
  EXPECT_EQ(OpenSectionReadOnly(p.c_str(), "A", nullptr), nullptr);
  EXPECT_EQ(FindSectionsByStem(p.c_str(), ""), nullptr);
  EXPECT_EQ(OpenSectionList(p.c_str(), nullptr), nullptr);
  HSECTION s = CreateSection(p.c_str(), "Written", nullptr);
  if (s) {
    (void)WriteSection(s, "abc", 3);  // the close must tell
    EXPECT_FALSE(CloseSection(s)) << "a write reported as done";
  }
  EXPECT_FALSE(DeleteSection(p.c_str(), "A"));
  EXPECT_FALSE(SetFileInfoLong(p.c_str(), 0x5A, 7));
}

// Whether a section is there, told apart from a file that cannot tell:
// a missing file holds none, nor does one that is no sectioned file; one
// that says it is and does not open cannot tell, nor one that cannot be read.
TEST_F(StoreDamageTest, ASectionIsThereNotThereOrCannotBeTold) {
  HSECTION s = CreateSection(file_.c_str(), "Kept", nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(CloseSection(s));
  const std::string text = Path("notes.txt");
  WriteHostPath(win::paths::ToHost(text), "not a sectioned file, long enough to be looked at as one");
  const struct {
    std::string path;
    const char* name;
    int32_t there;
  } cases[] = {
      {file_, "Kept", 1},           {file_, "kept", 1},       {file_, "Other", 0},
      {Path("none.kms"), "Kept", 0}, {text, "Kept", 0},        {file_, "", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(SectionThere(c.path.c_str(), c.name), c.there) << c.path << " " << c.name;
  // A file whose first bytes cannot be read may be a sectioned one.
  win::faults::PlanReadFailure(0, 1);
  const int32_t unread = SectionThere(text.c_str(), "Kept");
  win::faults::PlanReadFailure(0, 0);
  EXPECT_EQ(unread, -1);
}

// A file's head that cannot be read (the read fails, or only that one) is
// an error, told apart from a file that is no sectioned file or not there:
// every call that reads the head fails with ERROR_READ_FAULT, never as
// "no sectioned file", and answers again once the reads do.
TEST_F(StoreDamageTest, AHeadThatCannotBeReadIsAnErrorNotAnotherFile) {
  const std::string text = Path("notes.txt");
  WriteHostPath(win::paths::ToHost(text), std::string(5000, 'x'));
  const std::string none = Path("none.kms");
  struct Answer {
    HSECTFILE opened;
    int32_t type;
    BOOL ofType;
    DWORD errors[3];
  };
  const auto ask = [](const std::string& p) {
    Answer a{};
    SECTION_FILE_RECORD record{};
    SetLastError(0);
    a.opened = OpenSectionFile(p.c_str(), &record, SECTION_FILE_READ, 3);
    a.errors[0] = GetLastError();
    if (a.opened != -1) CloseSectionFile(a.opened);
    SetLastError(0);
    uint16_t format = 0;
    a.type = GetSectionFileType(p.c_str(), &format);
    a.errors[1] = GetLastError();
    SetLastError(0);
    a.ofType = IsSectionFileOfType(p.c_str(), 790);
    a.errors[2] = GetLastError();
    return a;
  };
  const struct {
    const char* what;
    std::string path;
    int plan;  // 0 none, 1 every read fails, 2 only the first, 3 past byte 1
    bool opens;
    DWORD error;
  } cases[] = {
      {"sectioned", file_, 0, true, 0},
      {"sectioned, every read fails", file_, 1, false, ERROR_READ_FAULT},
      {"sectioned, the head's read fails", file_, 2, false, ERROR_READ_FAULT},
      {"sectioned, past byte 1", file_, 3, false, ERROR_READ_FAULT},
      {"a text", text, 0, false, ERROR_INVALID_DATA},
      {"not there", none, 0, false, ERROR_FILE_NOT_FOUND},
      {"not there, every read fails", none, 1, false, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a{};
    if (c.plan == 2) {
      // Each call alone, its first read failing.
      win::faults::PlanReadFailureOnce(1);
      a.opened = OpenSectionFile(c.path.c_str(), nullptr, SECTION_FILE_READ, 3);
      a.errors[0] = GetLastError();
      if (a.opened != -1) CloseSectionFile(a.opened);
      win::faults::PlanReadFailureOnce(1);
      a.type = GetSectionFileType(c.path.c_str(), nullptr);
      a.errors[1] = GetLastError();
      win::faults::PlanReadFailureOnce(1);
      a.ofType = IsSectionFileOfType(c.path.c_str(), 790);
      a.errors[2] = GetLastError();
      win::faults::PlanReadFailureOnce(0);
    } else {
      if (c.plan == 1) win::faults::PlanReadFailure(0, 1);
      if (c.plan == 3) win::faults::PlanReadFailure(1);
      a = ask(c.path);
      win::faults::PlanReadFailure(0, 0);
    }
    EXPECT_EQ(a.opened != -1, c.opens);
    EXPECT_EQ(a.type, c.opens ? 790 : -1);
    EXPECT_EQ(a.ofType, c.opens ? TRUE : FALSE);
    if (!c.opens) {
      for (DWORD e : a.errors) EXPECT_EQ(e, c.error);
    }
  }
  // Nothing was changed on the way.
  EXPECT_EQ(ask(file_).type, 790);
}

// A look the store cannot make (its index unread) cannot tell, whichever
// call asks; the looks before and after a passing fault answer.
TEST_F(StoreDamageTest, ALookThatFailsCannotTell) {
  HSECTION s = CreateSection(file_.c_str(), "Kept", nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(CloseSection(s));
  win::faults::PlanLookupFailure(2);
  const int32_t first = SectionThere(file_.c_str(), "Kept");
  const int32_t second = SectionThere(file_.c_str(), "Kept");
  const BOOL exists = SectionExists(file_.c_str(), "Kept");
  HSECTION open = OpenSectionReadOnly(file_.c_str(), "Kept", nullptr);
  const int32_t beside = SectionThereBeside(open, file_.c_str(), "Kept");
  win::faults::PlanLookupFailure(2, true);
  const int32_t beforeOnce = SectionThereBeside(open, file_.c_str(), "Other");
  const int32_t once = SectionThere(file_.c_str(), "Kept");
  const int32_t afterOnce = SectionThere(file_.c_str(), "Kept");
  win::faults::PlanLookupFailure(0);
  if (open) CloseReadSection(open);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, -1);
  EXPECT_FALSE(exists);
  EXPECT_EQ(beside, -1);
  EXPECT_EQ(beforeOnce, 0);
  EXPECT_EQ(once, -1);
  EXPECT_EQ(afterOnce, 1);
  EXPECT_EQ(SectionThere(file_.c_str(), "Kept"), 1);
}

// A listing is a look at which sections are there: each listing, with
// sections to give, with none, and when its look fails (null, the last
// error a failed read sets), never an empty listing.
TEST_F(StoreDamageTest, AListingThatFailsIsNoListingOfNone) {
  for (const char* n : {"PeakTable.1", "Kept", "peaktable.2"}) ASSERT_TRUE(PutSection(file_, n, n));
  const std::string empty = Path("empty.kms");
  ASSERT_TRUE(CreateSectionFileAtPath(empty.data(), 790, 0, 0x0102));
  // The names a listing gives, joined; "null" when it gave no listing.
  struct Listing {
    const char* what;
    std::function<std::string(const std::string&)> list;
  };
  const auto joined = [](HSECTION l, bool byPosition) {
    if (!l) return std::string("null");
    std::string out;
    char name[80];
    if (byPosition) {
      for (int32_t at = NextSectionListEntry(l, 0); at; at = NextSectionListEntry(l, at))
        out += GetSectionMatchName(l, at, name, sizeof name) ? std::string(name) + ";" : "?;";
    } else {
      for (int32_t i = 0, n = CountSectionMatches(l); i < n; ++i)
        out += GetSectionMatchName(l, i, name, sizeof name) ? std::string(name) + ";" : "?;";
    }
    CloseReadSection(l);
    return out;
  };
  const Listing listings[] = {
      {"by stem", [&](const std::string& p) { return joined(FindSectionsByStem(p.c_str(), "PEAKTABLE"), false); }},
      {"every name", [&](const std::string& p) { return joined(FindSectionsByStem(p.c_str(), ""), false); }},
      {"by position", [&](const std::string& p) { return joined(OpenSectionList(p.c_str(), nullptr), true); }},
      {"whole names", [&](const std::string& p) {
         std::vector<std::string> names;
         if (!orvik::SectionNames(p.c_str(), &names)) return std::string("null");
         std::string out;
         for (const std::string& n : names) out += n + ";";
         return out;
       }},
  };
  const struct {
    const char* what;
    bool sections;
    bool fails;
    const char* byStem;
    const char* all;
  } states[] = {
      {"sections there", true, false, "PeakTable.1;peaktable.2;", "Kept;PeakTable.1;peaktable.2;"},
      {"none there", false, false, "", ""},
      {"listing fails", true, true, "null", "null"},
      {"listing of none fails", false, true, "null", "null"},
  };
  for (const Listing& l : listings) {
    for (const auto& st : states) {
      SCOPED_TRACE(std::string(l.what) + ", " + st.what);
      const std::string& path = st.sections ? file_ : empty;
      SetLastError(ERROR_FILE_NOT_FOUND);  // a stale error from before
      if (st.fails) win::faults::PlanLookupFailure(1);
      const std::string got = l.list(path);
      const DWORD error = GetLastError();
      const int64_t looks = win::faults::CountsSoFar().lookups;
      win::faults::PlanLookupFailure(0);
      EXPECT_EQ(got, std::string(l.what) == std::string("by stem") ? st.byStem : st.all);
      if (st.fails) {
        EXPECT_EQ(error, DWORD{ERROR_READ_FAULT});
        EXPECT_EQ(looks, 1);  // one listing, one look
      }
    }
  }
  // A passing fault: the listing it meets fails, the next one lists.
  win::faults::PlanLookupFailure(2, true);
  const std::string first = joined(FindSectionsByStem(file_.c_str(), "Kept"), false);
  const std::string second = joined(FindSectionsByStem(file_.c_str(), "Kept"), false);
  const std::string third = joined(FindSectionsByStem(file_.c_str(), "Kept"), false);
  win::faults::PlanLookupFailure(0);
  EXPECT_EQ(first + "|" + second + "|" + third, "Kept;|null|Kept;");
}

// A planned look or read failure is reported as the store reports a failed
// read: the last error ERROR_READ_FAULT, never one left from before.
TEST_F(StoreDamageTest, AFailedLookOrReadSetsItsError) {
  ASSERT_TRUE(PutSection(file_, "Kept", "kept bytes"));
  HSECTION held = OpenSectionReadOnly(file_.c_str(), "Kept", nullptr);
  ASSERT_NE(held, nullptr);
  const struct {
    const char* what;
    bool read;  // a read failure planned, else a look failure
    std::function<bool()> failed;
  } cases[] = {
      {"SectionThere", false, [&] { return SectionThere(file_.c_str(), "Kept") < 0; }},
      {"SectionExists", false, [&] { return !SectionExists(file_.c_str(), "Kept"); }},
      {"SectionThereBeside", false, [&] { return SectionThereBeside(held, file_.c_str(), "Kept") < 0; }},
      {"SectionThereInRead", false, [&] { return SectionThereInRead(held, "Kept") < 0; }},
      {"OpenSection", true,
       [&] {
         HSECTION s = OpenSection(file_.c_str(), "Kept", nullptr);
         if (s) CloseReadSection(s);
         return s == nullptr;
       }},
      {"ReadSection", true,
       [&] {
         char buf[16] = {};
         EXPECT_TRUE(SeekSectionTo(held, 0));
         return ReadSection(held, buf, sizeof buf) == 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(ERROR_FILE_NOT_FOUND);
    if (c.read) win::faults::PlanReadFailure(0, 1);
    else win::faults::PlanLookupFailure(1);
    const bool failed = c.failed();
    const DWORD error = GetLastError();
    win::faults::PlanReadFailure(0, 0);
    win::faults::PlanLookupFailure(0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(error, DWORD{ERROR_READ_FAULT});
    EXPECT_FALSE(c.failed()) << "the fault outlived its plan";
  }
  CloseReadSection(held);
}

TEST_F(StoreDamageTest, ForeignSchemasFromRegressionInputsAreRefusedPromptly) {
  for (const char* name : {"sectioned-endless-view.kms", "sectioned-triggers.kms"}) {
    SCOPED_TRACE(name);
    const std::string p = Regression(name);
    WithinSeconds([&] { ExpectRefused(p); });
  }
}

TEST_F(StoreDamageTest, ExtraSchemaObjectsAreRefused) {
  ASSERT_TRUE(PutSection(file_, "A", "alpha"));
  const char* extras[] = {
      "CREATE VIEW v AS SELECT 1",
      "CREATE TRIGGER t AFTER INSERT ON sections BEGIN DELETE FROM sections; END",
      "CREATE INDEX i ON sections(data)",
      "CREATE TABLE more(x)",
  };
  int n = 0;
  for (const char* extra : extras) {
    SCOPED_TRACE(extra);
    const std::string p = Path("foreign" + std::to_string(n++) + ".kms");
    WriteHostPath(win::paths::ToHost(p), ReadHostPath(win::paths::ToHost(file_)));
    // Change the image with plain SQLite, through a copy without the prefix.
    const std::string bare = win::paths::ToHost(p) + ".db";
    std::string bytes = ReadHostPath(win::paths::ToHost(p));
    WriteHostPath(bare, bytes.substr(4096));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(bare.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, extra, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    WriteHostPath(win::paths::ToHost(p), bytes.substr(0, 4096) + ReadHostPath(bare));
    ExpectRefused(p);
  }
  EXPECT_EQ(GetSection(file_, "A"), "alpha");
}

TEST_F(StoreDamageTest, FileCutInsideItsLastPageIsRefused) {
  ASSERT_TRUE(PutSection(file_, "A", std::string(100000, 'a')));
  ASSERT_TRUE(PutSection(file_, "B", std::string(50000, 'b')));
  const int64_t size = RawFile(file_).Size();
  for (int64_t cut : {int64_t{1}, int64_t{100}, int64_t{65535}, int64_t{65536}}) {
    SCOPED_TRACE(cut);
    const std::string p = Path("cut" + std::to_string(cut) + ".kms");
    WriteHostPath(win::paths::ToHost(p), ReadHostPath(win::paths::ToHost(file_)));
    ASSERT_TRUE(RawFile(p).Truncate(size - cut));
    ExpectRefused(p);
  }
}

TEST_F(StoreDamageTest, WritesFailOnceTheFileIsCutBehindAnOpenConnection) {
  ASSERT_TRUE(PutSection(file_, "A", std::string(100000, 'a')));
  ASSERT_EQ(GetSection(file_, "A"), std::string(100000, 'a'));  // pools a connection
  ASSERT_TRUE(RawFile(file_).Truncate(RawFile(file_).Size() - 10));
  HSECTION s = CreateSection(file_.c_str(), "B", nullptr);
  if (s) {
    (void)WriteSection(s, "bbb", 3);  // the close must tell
    EXPECT_FALSE(CloseSection(s));
  }
  EXPECT_EQ(GetSection(file_, "B"), "<missing>");
}

TEST_F(StoreDamageTest, TypeCodeMinusOneIsRefused) {
  const std::string p = Path("minus.kms");
  EXPECT_FALSE(CreateSectionFileAtPath(p.c_str(), -1, 0, 0));
  EXPECT_FALSE(FileExists(p.c_str()));
  SECTION_FILE_RECORD record{};
  EXPECT_FALSE(CreateSectionFile(&record, -1, 0, 0));
  ASSERT_TRUE(CreateSectionFile(&record, 5, 0, 0));
  EXPECT_EQ(OpenSectionFile(p.c_str(), &record, SECTION_FILE_READ_WRITE, 2) != -1, true);
  EXPECT_EQ(GetSectionFileType(p.c_str(), nullptr), 5);
}

// A hot journal of the file's present image, as a writer killed inside
// its commit leaves one; made with plain SQLite on a bare copy of the image.
std::string HotJournalOf(const std::string& winPath) {
  const std::string bare = win::paths::ToHost(winPath) + ".bare";
  std::string bytes;
  {
    std::ifstream in(win::paths::ToHost(winPath), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(bare, std::ios::binary) << bytes.substr(4096);
  sqlite3* db = nullptr;
  std::string journal;
  if (sqlite3_open(bare.c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE sections SET data = zeroblob(length(data));",
                   nullptr, nullptr, nullptr) == SQLITE_OK) {
    std::ifstream in(bare + "-journal", std::ios::binary);
    journal.assign(std::istreambuf_iterator<char>(in), {});
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  std::remove(bare.c_str());
  return journal;
}

// Outside the temporary folder files keep their journal, emptied, while
// they are open; none keeps a log beside it.
// A file made anew over a journal or log of the old file, emptied, hot or
// holding commits, never has the old file's pages played into it.
TEST_F(StoreDamageTest, AFileMadeAnewOverAJournalStartsClean) {
  CreateDirectoryA("C:\\Data", nullptr);
  struct Kind {
    const char* name;
    int32_t type;
  };
  for (const Kind& k : {Kind{"C:\\Data\\kept.kms", 61}, Kind{"C:\\Data\\kept.msr", 790}}) {
    SCOPED_TRACE(k.name);
    const std::string file = k.name;
    const std::string journal = win::paths::ToHost(file) + "-journal";
    const std::string log = win::paths::ToHost(file) + "-wal";
    auto journalState = [&] {
      const std::string bytes = ReadHostPath(journal);
      if (!win::facts::IsRegularFile(file + "-journal")) return "none";
      return bytes.empty() ? "empty" : bytes[0] == 0 ? "zeroed" : "hot";
    };
    ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(file.c_str()), k.type, 0, 0));
    ASSERT_TRUE(PutSection(file, "S", std::string(300000, 'o')));
    EXPECT_STREQ(journalState(), "zeroed");
    EXPECT_FALSE(win::facts::IsRegularFile(file + "-wal"));
    for (const char* left : {"emptied journal", "hot journal", "log with commits"}) {
      SCOPED_TRACE(left);
      ASSERT_TRUE(PutSection(file, "S", std::string(300000, 'o')));
      if (std::string(left) == "hot journal") WriteHostPath(journal, HotJournalOf(file));
      if (std::string(left) == "emptied journal") WriteHostPath(journal, "");
      if (std::string(left) == "log with commits") {
        // As a writer of the file, in the mode an earlier release left it
        // in, leaves its log when killed.
        const std::string legacy = file + ".legacy";
        ASSERT_TRUE(CopyFileA(file.c_str(), legacy.c_str(), FALSE));
        const std::string logged = LogOfAKilledWriter(legacy, "S", std::string(300000, 'l'));
        ASSERT_GT(logged.size(), 300000u);
        WriteHostPath(log, logged);
      }
      ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(file.c_str()), k.type, 0, 0));
      EXPECT_STREQ(journalState(), "none");
      EXPECT_FALSE(win::facts::IsRegularFile(file + "-wal"));
      EXPECT_FALSE(SectionExists(file.c_str(), "S"));
      ASSERT_TRUE(PutSection(file, "T", "new"));
      EXPECT_EQ(GetSection(file, "T"), "new");
      EXPECT_EQ(two_writers::ImageCheck(file), "ok");
    }
  }
}

TEST_F(StoreDamageTest, FileRestoredOverAHotJournalKeepsTheRestoredContent) {
  struct Restore {
    const char* what;
    bool (*act)(const char* from, const char* to);
  };
  const Restore kRestores[] = {
      {"copy", [](const char* f, const char* t) { return CopyFileA(f, t, FALSE) != 0; }},
      {"move", [](const char* f, const char* t) { return MoveFileExA(f, t, MOVEFILE_REPLACE_EXISTING) != 0; }},
  };
  for (const Restore& r : kRestores) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(PutSection(file_, "S", std::string(300000, 'o')));
    const std::string backup = Path("backup.kms");
    ASSERT_TRUE(CopyFileA(file_.c_str(), backup.c_str(), FALSE));
    ASSERT_TRUE(PutSection(backup, "S", std::string(300000, 'n')));
    const std::string journal = HotJournalOf(file_);
    ASSERT_GT(journal.size(), 300000u);
    WriteHostPath(win::paths::ToHost(file_) + "-journal", journal);
    ASSERT_TRUE(r.act(backup.c_str(), file_.c_str()));
    EXPECT_TRUE(GetSection(file_, "S") == std::string(300000, 'n')) << "the old journal was played in";
    EXPECT_EQ(two_writers::ImageCheck(file_), "ok");
  }
}

// A writer killed in another process leaves a hot journal and pages of its
// commit in the file, beside a file this process keeps open (its emptied
// journal there too). The next read here, by either route, plays the
// journal back first: the file holds the old section again. So too when
// the hot journal was put in place of the emptied one under its name (a
// new file there), after this process had looked at the old one.
TEST_F(StoreDamageTest, AHotJournalBesideAFileKeptOpenIsPlayedBackBeforeTheNextRead) {
  CreateDirectoryA("C:\\Data", nullptr);
  const std::string file = "C:\\Data\\kept.kms";
  const std::string host = win::paths::ToHost(file);
  const std::string old(300000, 'o');
  ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(file.c_str()), 61, 0, 0));
  for (const char* route : {"whole", "in place", "whole again", "in place, journal renamed in"}) {
    SCOPED_TRACE(route);
    ASSERT_TRUE(PutSection(file, "S", old));
    ASSERT_EQ(GetSection(file, "S"), old);  // pooled, its pages cached
    const std::string journal = HotJournalOf(file);
    ASSERT_GT(journal.size(), 300000u);
    ASSERT_EQ(ReadHostPath(host + "-journal")[0], 0) << "no emptied journal kept";
    std::string bytes = ReadHostPath(host);
    const size_t at = bytes.find(std::string(5000, 'o'));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 5000, std::string(5000, 'x'));  // the killed commit's pages
    const bool renamed = std::string(route) == "in place, journal renamed in";
    if (renamed) {
      WriteHostPath(host + "-journal.new", journal);
      ASSERT_EQ(std::rename((host + "-journal.new").c_str(), (host + "-journal").c_str()), 0);
    } else {
      WriteHostPath(host + "-journal", journal);
    }
    WriteHostPath(host, bytes);
    std::string got;
    if (std::string(route) == "in place" || renamed) {
      HSECTION s = OpenSectionReadOnly(file.c_str(), "S", nullptr);
      ASSERT_NE(s, nullptr);
      got.assign(GetSectionSize(s), '\0');
      got.resize(ReadSection(s, got.data(), static_cast<uint32_t>(got.size())));
      CloseReadSection(s);
    } else {
      got = GetSection(file, "S");
    }
    EXPECT_TRUE(got == old) << "the killed commit's pages were read";
    EXPECT_EQ(ReadHostPath(host).find(std::string(5000, 'x')), std::string::npos) << "the journal was not played back";
    EXPECT_EQ(two_writers::ImageCheck(file), "ok");
  }
}

// A section whose chain of overflow pages is broken past its first 16 KB,
// as the fuzz input kept as "broken-overflow-chain.kms" has one. Read
// whole at once or in steps, the handle hands out the bytes before the
// damage as stored and then stops for good: neither a smaller read at the
// same place nor one from the start gets anything more.
TEST_F(StoreDamageTest, ReadingStopsForGoodAtABrokenOverflowChain) {
  std::string data(40000, '\0');
  uint32_t x = 12345;
  for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  ASSERT_TRUE(PutSection(file_, "Long", data));
  std::string bytes = ReadHostPath(win::paths::ToHost(file_));
  // The overflow page holding the section from about byte 20000 on: its
  // first four bytes number the next page, here one far past the end.
  size_t page = 0;
  for (size_t at = 4096; page == 0 && at + 4096 <= bytes.size(); at += 4096) {
    const size_t from = data.find(bytes.substr(at + 4, 32));
    if (from != std::string::npos && from >= 20000 && from + 8000 < data.size()) page = at;
  }
  ASSERT_NE(page, 0u) << "no overflow page found";
  bytes.replace(page, 4, std::string("\x00\x37\x00\x00", 4));
  const std::string p = Path("broken-chain.kms");
  WriteHostPath(win::paths::ToHost(p), bytes);

  for (const uint32_t step : {40000u, 1000u}) {
    SCOPED_TRACE(step);
    HSECTION s = OpenSectionReadOnly(p.c_str(), "Long", nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(GetSectionSize(s), data.size());
    std::string got;
    std::string buf(step, '\0');
    for (uint32_t n; (n = ReadSection(s, buf.data(), step)) > 0;) got.append(buf, 0, n);
    EXPECT_LT(got.size(), data.size());
    EXPECT_TRUE(got == data.substr(0, got.size())) << "bytes made up";
    EXPECT_EQ(ReadSection(s, buf.data(), 1), 0u);
    EXPECT_EQ(ReadSection(s, buf.data(), 100), 0u);
    EXPECT_EQ(SeekSection(s, 0, 0), 0u);
    EXPECT_EQ(ReadSection(s, buf.data(), 1), 0u);
    CloseReadSection(s);
  }
}

}  // namespace
