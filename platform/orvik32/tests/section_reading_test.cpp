// Read-only handles read in place: they keep the section as it was when
// they opened, and writers of this process or another are not held off.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "orvik32/orvik32_batches.h"
#include "store_fixture.h"
#include "two_writers.h"
#include "win/win_child.h"
#include "win/win_kernel.h"

namespace {

using two_writers::SizeOf;
using two_writers::Version;

class SectionReadingTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    file_ = Path("run.kms");
    ASSERT_TRUE(CreateSectionFileAtPath(file_.data(), 790, 0, 0));
    ASSERT_TRUE(PutSection(file_, "Big", Version(1, SizeOf(1))));
    ASSERT_TRUE(PutSection(file_, "Other", "other"));
  }
  // Reads the rest of an open handle from its position.
  static std::string Rest(HSECTION s, size_t from, size_t size) {
    std::string out(size - from, '\0');
    size_t done = 0;
    while (done < out.size()) {
      uint32_t n = ReadSection(s, out.data() + done, static_cast<uint32_t>(std::min<size_t>(7000, out.size() - done)));
      if (n == 0) break;
      done += n;
    }
    out.resize(done);
    return out;
  }
  std::string file_;
};

TEST_F(SectionReadingTest, HandleKeepsItsVersionWhileThisProcessWrites) {
  const std::string v1 = Version(1, SizeOf(1));
  struct Change {
    const char* what;
    bool (*act)(const std::string& file);
  };
  const Change kChanges[] = {
      {"replaced", [](const std::string& f) { return PutSection(f, "Big", Version(2, SizeOf(2))); }},
      {"deleted", [](const std::string& f) { return DeleteSection(f.c_str(), "Big") != 0; }},
      {"renamed", [](const std::string& f) { return RenameSection(f.c_str(), "Big", "Moved") != 0; }},
      {"other section written", [](const std::string& f) { return PutSection(f, "Other", "changed"); }},
  };
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PutSection(file_, "Big", v1));
    HSECTION s = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(GetSectionSize(s), v1.size());
    std::string head(1000, '\0');
    ASSERT_EQ(ReadSection(s, head.data(), 1000), 1000u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.act(file_));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(head + Rest(s, 1000, v1.size()) == v1) << "the handle saw another version";
    EXPECT_EQ(SeekSection(s, 5, 0), 5u);
    EXPECT_TRUE(Rest(s, 5, v1.size()) == v1.substr(5));
    EXPECT_TRUE(CloseSection(s));
    // Only the rename leaves "Moved" to be put back.
    if (std::string(c.what) == "renamed") {
      EXPECT_TRUE(RenameSection(file_.c_str(), "Moved", "Big"));
    }
  }
}

TEST_F(SectionReadingTest, HandleKeepsItsVersionWhileAnotherProcessWrites) {
  const std::string v1 = Version(1, SizeOf(1));
  HSECTION s = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
  ASSERT_NE(s, nullptr);
  std::string head(1000, '\0');
  ASSERT_EQ(ReadSection(s, head.data(), 1000), 1000u);
  auto child = win::child::Start([&](const std::function<void()>& ready) {
    ready();
    return PutSection(file_, "Big", Version(2, SizeOf(2))) ? 0 : 3;
  });
  ASSERT_TRUE(win::child::WaitReady(child, 60000));
  // The writer finishes while the handle stays open.
  EXPECT_EQ(win::child::Wait(child), 0);
  EXPECT_TRUE(head + Rest(s, 1000, v1.size()) == v1) << "the handle saw another version";
  EXPECT_TRUE(CloseSection(s));
  EXPECT_TRUE(GetSection(file_, "Big") == Version(2, SizeOf(2)));
}

// The process's resident memory now and at its peak (kilobytes), as the
// kernel counts them; -1 when it does not tell.
long ResidentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}
// Starts the peak again from what the process holds now.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

// A handle on a large section that a writer makes let go (this process's,
// then another's) keeps its view without coming to hold the section: the
// memory the process holds, and its peak, grow by a small part of it.
TEST_F(SectionReadingTest, AHandleOnALargeSectionNeverHoldsItWhenWritersCome) {
  constexpr uint32_t kSize = 160u << 20;
  constexpr uint32_t kPiece = 1u << 20;
  auto byteAt = [](uint32_t at) { return static_cast<char>((at / 4093u) * 31u + at % 251u); };
  {
    HSECTION w = CreateSection(file_.c_str(), "Run", nullptr);
    ASSERT_NE(w, nullptr);
    std::string piece(kPiece, '\0');
    for (uint32_t at = 0; at < kSize; at += kPiece) {
      for (uint32_t k = 0; k < kPiece; ++k) piece[k] = byteAt(at + k);
      ASSERT_EQ(WriteSection(w, piece.data(), kPiece), kPiece);
    }
    ASSERT_TRUE(CloseSection(w));
  }
  for (const bool otherProcess : {false, true}) {
    SCOPED_TRACE(otherProcess ? "another process writes" : "this process writes");
    const bool peakKnown = ResetPeak();
    const long before = ResidentKb("VmRSS:"), peakBefore = ResidentKb("VmHWM:");
    ASSERT_GT(before, 0);
    HSECTION s = OpenSectionReadOnly(file_.c_str(), "Run", nullptr);
    ASSERT_NE(s, nullptr);
    std::string piece(kPiece, '\0');
    ASSERT_EQ(ReadSection(s, piece.data(), kPiece), kPiece);
    if (otherProcess) {
      auto child = win::child::Start([&](const std::function<void()>& ready) {
        ready();
        return PutSection(file_, "Other", "changed by another") ? 0 : 3;
      });
      ASSERT_TRUE(win::child::WaitReady(child, 60000));
      EXPECT_EQ(win::child::Wait(child), 0);
    } else {
      ASSERT_TRUE(PutSection(file_, "Other", "changed"));
    }
    const long held = ResidentKb("VmRSS:");
    // The rest of the section, as it was: every piece checked at a few places.
    bool same = true;
    for (uint32_t at = kPiece; at < kSize; at += kPiece) {
      ASSERT_EQ(ReadSection(s, piece.data(), kPiece), kPiece) << at;
      for (uint32_t k : {0u, 4093u, kPiece - 1}) same = same && piece[k] == byteAt(at + k);
    }
    EXPECT_TRUE(same);
    const long peak = ResidentKb("VmHWM:");
    EXPECT_TRUE(CloseSection(s));
    constexpr long kBoundKb = 48 * 1024;  // well under the section's 160 MB
    EXPECT_LT(held - before, kBoundKb) << "resident after the writer: " << held << " KB, before " << before;
    if (peakKnown) {
      EXPECT_LT(peak - peakBefore, kBoundKb) << "peak " << peak << " KB, before " << peakBefore;
    }
  }
}

// Writes version v of "Big" through a writing handle, adds "Odd" or "Even"
// after v and removes the other.
bool WriteVersionThroughHandles(const std::string& f, int v) {
  HSECTION w = CreateSection(f.c_str(), "Big", nullptr);
  const std::string bytes = Version(v, SizeOf(v));
  const bool wrote = w && WriteSection(w, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
  const char* gone = v % 2 ? "Even" : "Odd";
  return CloseSection(w) && wrote && PutSection(f, v % 2 ? "Odd" : "Even", "x") &&
         (!SectionExists(f.c_str(), gone) || DeleteSection(f.c_str(), gone));
}

// Each open reads the file as it is then: what another handle of this
// process or another process committed since the last open (a grown
// section, a new one, one removed) is seen by the next, through the handle
// and through the checks answered beside it.
TEST_F(SectionReadingTest, EachOpenSeesWhatWasCommittedSinceTheLastOne) {
  struct Writer {
    const char* where;
    bool (*write)(const std::string& file, int version);
  };
  const Writer kWriters[] = {
      {"this process", &WriteVersionThroughHandles},
      {"another process",
       [](const std::string& f, int v) {
         auto child = win::child::Start([&](const std::function<void()>& ready) {
           ready();
           return WriteVersionThroughHandles(f, v) ? 0 : 3;
         });
         return win::child::WaitReady(child, 60000) && win::child::Wait(child) == 0;
       }},
  };
  int version = 1;
  for (const Writer& w : kWriters) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(w.where) + ", round " + std::to_string(round));
      HSECTION before = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
      ASSERT_NE(before, nullptr);
      EXPECT_TRUE(Rest(before, 0, GetSectionSize(before)) == Version(version, SizeOf(version)));
      CloseReadSection(before);
      ++version;
      ASSERT_TRUE(w.write(file_, version));
      HSECTION s = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(GetSectionSize(s), SizeOf(version));
      EXPECT_TRUE(Rest(s, 0, GetSectionSize(s)) == Version(version, SizeOf(version))) << "an older version was read";
      EXPECT_EQ(SectionExistsBeside(s, file_.c_str(), version % 2 ? "Odd" : "Even"), TRUE);
      EXPECT_EQ(SectionExistsBeside(s, file_.c_str(), version % 2 ? "Even" : "Odd"), FALSE);
      CloseReadSection(s);
      EXPECT_EQ(two_writers::ImageCheck(file_), "ok");
    }
  }
}

// A handle's read state is the same only while the file is the same and
// nothing was committed to it: after a write here or in another process,
// or with another file put in its place, it differs.
TEST_F(SectionReadingTest, ReadStateChangesWithEveryCommitAndWithTheFile) {
  struct State {
    uint64_t reader = 0;
    uint32_t version = 0;
    bool operator==(const State& o) const { return reader == o.reader && version == o.version; }
  };
  auto stateNow = [&](State* out) {
    HSECTION s = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
    if (!s) return false;
    const bool told = GetSectionReadState(s, &out->reader, &out->version) != FALSE;
    CloseReadSection(s);
    return told;
  };
  State first, again;
  ASSERT_TRUE(stateNow(&first));
  ASSERT_TRUE(stateNow(&again));
  EXPECT_TRUE(first == again) << "nothing changed, yet the state did";
  std::vector<State> seen{first};
  const std::string other = Path("other.kms");
  const std::function<bool()> changes[] = {
      [&] { return PutSection(file_, "Other", "written here"); },
      [&] {
        auto child = win::child::Start([&](const std::function<void()>& ready) {
          ready();
          return PutSection(file_, "Other", "written elsewhere") ? 0 : 3;
        });
        return win::child::WaitReady(child, 60000) && win::child::Wait(child) == 0;
      },
      [&] {
        return CreateSectionFileAtPath(const_cast<char*>(other.c_str()), 790, 0, 0) &&
               PutSection(other, "Big", Version(1, SizeOf(1))) &&
               MoveFileExA(other.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING);
      },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    ASSERT_TRUE(changes[i]()) << "change " << i;
    State now;
    ASSERT_TRUE(stateNow(&now)) << "change " << i;
    for (const State& before : seen) EXPECT_FALSE(now == before) << "change " << i;
    seen.push_back(now);
  }
  // A handle of a section read from memory (a batch's) cannot tell.
  ASSERT_TRUE(BeginSectionBatch(file_.c_str()));
  ASSERT_TRUE(PutSection(file_, "Staged", "bytes"));
  HSECTION staged = OpenSectionReadOnly(file_.c_str(), "Staged", nullptr);
  ASSERT_NE(staged, nullptr);
  uint64_t reader = 0;
  uint32_t version = 0;
  EXPECT_FALSE(GetSectionReadState(staged, &reader, &version));
  CloseReadSection(staged);
  AbortSectionBatch(file_.c_str());
}

// The reader a handle's read state names: the pooled connection it read on.
uint64_t ReaderOf(const std::string& path, const char* name) {
  HSECTION s = OpenSectionReadOnly(path.c_str(), name, nullptr);
  uint64_t reader = 0;
  uint32_t version = 0;
  if (s && !GetSectionReadState(s, &reader, &version)) reader = 0;
  if (s) CloseReadSection(s);
  return reader;
}

// A closed file rewritten in place by another program, keeping its size and
// SQLite's change counter, is read anew in this process: the pooled
// connection's cached pages are not the file's any more, nor is a run kept
// from the last open (its read state names another reader now).
TEST_F(SectionReadingTest, AFileRewrittenInPlaceByAnotherProgramIsReadAnew) {
  const std::string kOld(300, 'o'), kNew = std::string(150, 'N') + std::string(150, 'n');
  // Within one tick of the clock after this process's own commit a rewrite
  // keeps the file's times; the acquisition software rewrites a closed run.
  auto settle = [] { Sleep(60); };
  struct Rewrite {
    const char* what;
    std::function<void(const std::string& file)> act;
  };
  const Rewrite kRewrites[] = {
      {"a section's bytes patched where they lie",
       [&](const std::string& file) {
         RawFile raw(file);
         ASSERT_TRUE(raw.ok());
         const std::vector<unsigned char> all = raw.Read(0, static_cast<int>(raw.Size()));
         const std::string bytes(all.begin(), all.end());
         const size_t at = bytes.find(kOld);
         ASSERT_NE(at, std::string::npos);
         ASSERT_EQ(bytes.find(kOld, at + 1), std::string::npos);
         ASSERT_TRUE(raw.Write(static_cast<int64_t>(at), std::vector<unsigned char>(kNew.begin(), kNew.end())));
       }},
      {"another store file of its size copied over it, the change counter kept",
       [&](const std::string& file) {
         const std::string other = Path("other-run.kms");
         ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(other.c_str()), 790, 0, 0));
         ASSERT_TRUE(PutSection(other, "Big", Version(1, SizeOf(1))));
         ASSERT_TRUE(PutSection(other, "Other", "other"));
         ASSERT_TRUE(PutSection(other, "Marker", kNew));
         RawFile from(other), to(file);
         ASSERT_EQ(from.Size(), to.Size());
         std::vector<unsigned char> image = from.Read(4096, static_cast<int>(from.Size() - 4096));
         ASSERT_EQ(image.size(), size_t(from.Size() - 4096));
         // The counter at 24 and its copy at 92, as the file had them.
         const std::vector<unsigned char> counter = to.Read(4096 + 24, 4), copy = to.Read(4096 + 92, 4);
         std::copy(counter.begin(), counter.end(), image.begin() + 24);
         std::copy(copy.begin(), copy.end(), image.begin() + 92);
         ASSERT_TRUE(to.Write(4096, image));
       }},
  };
  for (const Rewrite& r : kRewrites) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(CreateSectionFileAtPath(file_.data(), 790, 0, 0));
    ASSERT_TRUE(PutSection(file_, "Big", Version(1, SizeOf(1))));
    ASSERT_TRUE(PutSection(file_, "Other", "other"));
    ASSERT_TRUE(PutSection(file_, "Marker", kOld));
    settle();
    ASSERT_EQ(GetSection(file_, "Marker"), kOld);
    const uint64_t before = ReaderOf(file_, "Marker");
    ASSERT_NE(before, 0u);
    int64_t size = 0;
    std::vector<unsigned char> counter;
    {
      RawFile raw(file_);
      size = raw.Size();
      counter = raw.Read(4096 + 24, 4);
    }
    r.act(file_);
    {
      RawFile raw(file_);
      ASSERT_EQ(raw.Size(), size);
      ASSERT_EQ(raw.Read(4096 + 24, 4), counter);
    }
    EXPECT_EQ(GetSection(file_, "Marker"), kNew);
    EXPECT_NE(ReaderOf(file_, "Marker"), before);
    EXPECT_EQ(GetSection(file_, "Other"), "other");
  }
}

// The pooled connection still serves while the file is as it knew it, and
// after this process's own commits through another connection (SQLite
// tells those by the change counter): no file is opened anew for them.
TEST_F(SectionReadingTest, APooledConnectionServesOnAfterThisProcessCommits) {
  Sleep(60);
  const uint64_t first = ReaderOf(file_, "Other");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(ReaderOf(file_, "Other"), first);
  // A handle holds the pooled connection while another one commits.
  HSECTION held = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(PutSection(file_, "Other", "changed here"));
  ASSERT_TRUE(PutSection(file_, "Other", "changed again"));
  EXPECT_TRUE(CloseSection(held));
  EXPECT_EQ(ReaderOf(file_, "Other"), first);
  EXPECT_EQ(GetSection(file_, "Other"), "changed again");
}

// A child process forked while this process reads in place (its watch
// thread waiting) opens sections in place too: it once hung there for
// ever on the watch's inherited condition variable.
TEST_F(SectionReadingTest, ChildForkedBesideAReaderReadsInPlace) {
  HSECTION s = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
  ASSERT_NE(s, nullptr);
  std::string head(1000, '\0');
  ASSERT_EQ(ReadSection(s, head.data(), 1000), 1000u);
  for (int trial = 0; trial < 8; ++trial) {
    SCOPED_TRACE(trial);
    auto child = win::child::Start([&](const std::function<void()>& ready) {
      for (const char* name : {"Other", "Big"}) {
        HSECTION c = OpenSectionReadOnly(file_.c_str(), name, nullptr);
        if (!c) return 3;
        char b[5];
        if (ReadSection(c, b, 5) != 5 || !CloseSection(c)) return 4;
      }
      ready();
      return 0;
    });
    const bool ready = win::child::WaitReady(child, 30000);
    if (!ready) win::child::KillHard(child);
    EXPECT_TRUE(ready) << "the child hung opening a section";
    EXPECT_EQ(win::child::Wait(child), ready ? 0 : 128 + 9);
  }
  EXPECT_TRUE(CloseSection(s));
}

// Forks beside a thread that opens and closes in-place sections while
// other handles keep the watch thread watching: an open while the fork
// joins the watch thread once started a second one and the join never
// returned.
TEST_F(SectionReadingTest, ForksBesideAnOpeningThreadNeverHang) {
  std::vector<HSECTION> kept;
  for (int i = 0; i < 3; ++i) {
    kept.push_back(OpenSectionReadOnly(file_.c_str(), i % 2 ? "Other" : "Big", nullptr));
    ASSERT_NE(kept.back(), nullptr);
  }
  std::atomic<bool> done{false};
  std::atomic<int> opened{0}, failed{0};
  std::thread opener([&] {
    while (!done) {
      HSECTION h = OpenSectionReadOnly(file_.c_str(), "Other", nullptr);
      char b[5];
      if (!h || ReadSection(h, b, 5) != 5 || !CloseSection(h)) ++failed;
      ++opened;
    }
  });
  int forks = 0, bad = 0;
  for (; forks < 1000; ++forks) {
    auto child = win::child::Start([](const std::function<void()>&) { return 0; });
    if (child.pid < 0 || win::child::Wait(child) != 0) ++bad;
  }
  done = true;
  opener.join();
  EXPECT_EQ(bad, 0);
  EXPECT_GT(opened.load(), 0);
  EXPECT_EQ(failed.load(), 0);
  for (HSECTION h : kept) EXPECT_TRUE(CloseSection(h));
}

TEST_F(SectionReadingTest, WholeReadsRepeatedAndAcrossAWriterAgree) {
  const std::string v = Version(5, 900000);
  ASSERT_TRUE(PutSection(file_, "Big", v));
  HSECTION s = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
  ASSERT_NE(s, nullptr);
  std::string all(v.size(), '\0');
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(SeekSection(s, 0, 0), 0u);
    ASSERT_EQ(ReadSection(s, all.data(), static_cast<uint32_t>(all.size())), all.size());
    EXPECT_TRUE(all == v);
    // A writer between passes: the handle keeps what it had.
    if (pass == 1) {
      ASSERT_TRUE(PutSection(file_, "Big", Version(6, 1000)));
    }
  }
  // Reads that start inside a chunk and cross into the next.
  std::string part(300000, '\0');
  ASSERT_EQ(SeekSection(s, 200000, 0), 200000u);
  ASSERT_EQ(ReadSection(s, part.data(), 300000), 300000u);
  EXPECT_TRUE(part == v.substr(200000, 300000));
  EXPECT_TRUE(CloseSection(s));
}

TEST_F(SectionReadingTest, SmallReadsAcrossChunksBackAndForthThroughAWriter) {
  const std::string v = Version(7, 1100000);
  ASSERT_TRUE(PutSection(file_, "Big", v));
  HSECTION s = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
  ASSERT_NE(s, nullptr);
  // Positions in the first chunk, the next, back to the first, across a
  // chunk edge, near the end; the writer comes halfway through.
  const uint32_t kAt[] = {0, 4000, 300000, 10, 262100, 524200, 1099990, 700000, 5, 262144};
  int n = 0;
  for (uint32_t at : kAt) {
    SCOPED_TRACE(at);
    if (++n == 5) {
      ASSERT_TRUE(PutSection(file_, "Big", Version(8, 1100000)));
    }
    ASSERT_EQ(SeekSection(s, static_cast<int32_t>(at), 0), at);
    for (int k = 0; k < 3; ++k) {  // sequential small reads from there
      std::string got(4000, '\0');
      const uint32_t from = at + 4000 * k;
      const uint32_t want = from >= v.size() ? 0 : static_cast<uint32_t>(std::min<size_t>(4000, v.size() - from));
      ASSERT_EQ(ReadSection(s, got.data(), 4000), want);
      got.resize(want);
      EXPECT_TRUE(got == v.substr(std::min<size_t>(from, v.size()), want)) << "read " << k;
    }
  }
  EXPECT_TRUE(CloseSection(s));
}

TEST_F(SectionReadingTest, SmallReadsWalkingOnThroughWindowsAndChunkEdgesReadTheSection) {
  const std::string v = Version(9, 700000);
  ASSERT_TRUE(PutSection(file_, "Big", v));
  // Walks of small reads of one size each, on from a start, far past the
  // read-ahead and over a chunk edge (262144); a writer comes during the
  // third walk, and the last walks go back over bytes read before.
  struct Walk {
    uint32_t start, size, reads;
  };
  const Walk kWalks[] = {{0, 1, 20000},      {250000, 37, 800}, {16380, 700, 100}, {262100, 4095, 10},
                         {100, 3000, 30},    {262143, 2, 9000}, {699990, 64, 2}};
  HSECTION s = OpenSectionReadOnly(file_.c_str(), "Big", nullptr);
  ASSERT_NE(s, nullptr);
  int n = 0;
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.start);
    if (++n == 3) {
      ASSERT_TRUE(PutSection(file_, "Big", Version(10, 700000)));
    }
    ASSERT_EQ(SeekSection(s, static_cast<int32_t>(w.start), 0), w.start);
    std::string got;
    std::string piece(w.size, '\0');
    for (uint32_t k = 0; k < w.reads; ++k) {
      const uint32_t r = ReadSection(s, piece.data(), w.size);
      got.append(piece, 0, r);
      if (r < w.size) break;
    }
    const std::string want = v.substr(w.start, size_t{w.size} * w.reads);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
  EXPECT_TRUE(CloseSection(s));
}

TEST_F(SectionReadingTest, EmptySectionsAndReadsPastTheEnd) {
  ASSERT_TRUE(PutSection(file_, "Empty", ""));
  HSECTION s = OpenSectionReadOnly(file_.c_str(), "Empty", nullptr);
  ASSERT_NE(s, nullptr);
  char b[4];
  EXPECT_EQ(GetSectionSize(s), 0u);
  EXPECT_EQ(ReadSection(s, b, 4), 0u);
  EXPECT_TRUE(CloseSection(s));
  s = OpenSectionReadOnly(file_.c_str(), "Other", nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SeekSection(s, 100, 0), 100u);
  EXPECT_EQ(ReadSection(s, b, 4), 0u);
  EXPECT_EQ(SeekSection(s, -2, 2), 3u);
  EXPECT_EQ(ReadSection(s, b, 4), 2u);
  EXPECT_EQ(std::string(b, 2), "er");
  EXPECT_EQ(WriteSection(s, "x", 1), 0u);  // read-only
  EXPECT_TRUE(CloseSection(s));
}

}  // namespace
