// Behaviour across processes: a writer killed at any moment leaves the old
// section or the new one, whole; readers beside a writer see whole
// sections; file claims hold against other processes and end with them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <unistd.h>

#include "orvik32/whole_sections.h"
#include "store_fixture.h"
#include "two_writers.h"
#include "testing/started_together.h"
#include "win/win_file_replace.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_locks.h"
#include "win/win_paths.h"

namespace {

using namespace std::chrono_literals;

class CrossProcessTest : public StoreFixture {};

// Content that tells every version and every offset apart.
std::string Pattern(int version, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + version * 97 + i / 4000) % 251);
  std::memcpy(s.data(), &version, sizeof version);
  return s;
}

size_t ChildSizeOf(int version) { return 6000000 + static_cast<size_t>(version) * 4000 + 123; }

[[noreturn]] void SleepForever() {
  for (;;) std::this_thread::sleep_for(1h);
}

// A journal with a header: a commit was under way. Outside the temporary
// folder the journal stays between commits, emptied or its header zeroed.
bool JournalHolds(const std::string& file) {
  char first = 0;
  std::FILE* f = std::fopen(win::paths::ToHost(file + "-journal").c_str(), "rb");
  if (!f) return false;
  const bool read = std::fread(&first, 1, 1, f) == 1;
  std::fclose(f);
  return read && first != 0;
}

// In the temporary folder (no syncs, journals made and removed) and in a
// data folder (synced commits, a journal kept between them).
class KilledWriterTest : public CrossProcessTest, public testing::WithParamInterface<const char*> {};

TEST_P(KilledWriterTest, LeavesOldOrNewSectionWhole) {
  CreateDirectoryA("C:\\Data", nullptr);
  const std::string file = std::string(GetParam()) + "data.kms";
  const std::string committed = std::string(GetParam()) + "committed.mark";
  ASSERT_TRUE(CreateSectionFileAtPath(file.c_str(), 790, 0, 0));
  ASSERT_TRUE(PutSection(file, "Big", Pattern(0, ChildSizeOf(0))));
  ASSERT_TRUE(PutSection(file, "Other", "untouched"));
  int current = 0;
  int sawNew = 0;
  int midCommit = 0;
  // Trial 0 dies in the middle of its writes; the others are killed at
  // growing delays after they start closing (committing); the last one is
  // killed only once its commit shows, however slow the machine is.
  const int kMidWrite = -1;
  const int kAfterCommit = -2;
  const int delaysMs[] = {kMidWrite, 0, 0, 1, 2, 3, 5, 8, 12, 20, 40, 200, kAfterCommit};
  for (int trial = 0; trial < static_cast<int>(std::size(delaysMs)); ++trial) {
    SCOPED_TRACE(trial);
    const int next = trial + 1;
    const int delay = delaysMs[trial];
    auto child = win::child::Start([&](const std::function<void()>& ready) {
      const std::string data = Pattern(next, ChildSizeOf(next));
      // A change of the shared file, under its claim (the kill ends it).
      if (!ClaimFileChange(file.c_str())) return 6;
      HSECTION s = CreateSection(file.c_str(), "Big", nullptr);
      if (!s) return 3;
      for (size_t done = 0; done < data.size(); done += 4000) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(4000, data.size() - done));
        if (WriteSection(s, data.data() + done, n) != n) return 4;
        if (delay == kMidWrite && done >= data.size() / 2) {
          ready();
          SleepForever();
        }
      }
      ready();
      if (!CloseSection(s)) return 5;
      // Tells the parent, without touching the store, that the commit is done.
      HANDLE mark = CreateFileA(committed.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (mark == INVALID_HANDLE_VALUE || !CloseHandle(mark)) return 6;
      SleepForever();
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(win::child::WaitReady(child, 60000));
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (delay == kAfterCommit) {
      for (int waited = 0; waited < 60000 && !FileExists(committed.c_str()); waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    win::child::KillHard(child);
    EXPECT_EQ(win::child::Wait(child), 128 + 9);
    // A journal left holding pages means the kill landed inside a commit.
    if (JournalHolds(file)) ++midCommit;

    HSECTFILE h = OpenSectionFile(file.c_str(), nullptr, SECTION_FILE_READ_WRITE, 3);
    EXPECT_NE(h, -1);
    CloseSectionFile(h);
    const std::string got = GetSection(file, "Big");
    if (got == Pattern(next, ChildSizeOf(next))) {
      current = next;
      ++sawNew;
    } else {
      ASSERT_EQ(got.size(), ChildSizeOf(current));
      ASSERT_TRUE(got == Pattern(current, ChildSizeOf(current))) << "torn section";
    }
    if (trial == 0) {
      EXPECT_EQ(current, 0);  // killed before closing: old content
    }
    EXPECT_EQ(GetSection(file, "Other"), "untouched");
  }
  // The long delays let at least one commit finish.
  EXPECT_GT(sawNew, 0);
  RecordProperty("killed_mid_commit", midCommit);
  std::printf("killed mid-commit in %d of %zu trials; %d commits finished\n", midCommit,
              std::size(delaysMs), sawNew);
}

INSTANTIATE_TEST_SUITE_P(Folders, KilledWriterTest, testing::Values("C:\\TEMP\\", "C:\\Data\\"));

class ReadersBesideAWriterTest : public CrossProcessTest, public testing::WithParamInterface<const char*> {};

TEST_P(ReadersBesideAWriterTest, SeeWholeSections) {
  CreateDirectoryA("C:\\Data", nullptr);
  const std::string file = std::string(GetParam()) + "shared.kms";
  ASSERT_TRUE(CreateSectionFileAtPath(file.c_str(), 790, 0, 0));
  ASSERT_TRUE(PutSection(file, "Mix", Pattern(0, 20000)));
  auto child = win::child::Start([&](const std::function<void()>& ready) {
    ready();
    for (int v = 1; v <= 60; ++v) {
      if (!PutSection(file, "Mix", Pattern(v, 20000 + static_cast<size_t>(v) * 1000))) return 3;
    }
    return 0;
  });
  ASSERT_TRUE(win::child::WaitReady(child, 60000));
  int reads = 0;
  for (int i = 0; i < 200; ++i) {
    const std::string got = GetSection(file, "Mix");
    ASSERT_GE(got.size(), sizeof(int));
    int v;
    std::memcpy(&v, got.data(), sizeof v);
    ASSERT_TRUE(got == Pattern(v, v == 0 ? 20000 : 20000 + static_cast<size_t>(v) * 1000));
    ++reads;
  }
  EXPECT_EQ(win::child::Wait(child), 0);
  EXPECT_EQ(GetSection(file, "Mix"), Pattern(60, 80000));
  EXPECT_EQ(reads, 200);
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadersBesideAWriterTest, testing::Values("C:\\TEMP\\", "C:\\Data\\"));

TEST_F(CrossProcessTest, ClaimHeldByAnotherProcessMakesUsWaitThenFailWithItsOwner) {
  const std::string file = Path("claimed.kms");
  auto child = win::child::Start([&](const std::function<void()>& ready) {
    if (!LockFileAccess(file.c_str(), "MS Data Handling", nullptr, 0)) return 3;
    ready();
    SleepForever();
  });
  ASSERT_TRUE(win::child::WaitReady(child, 60000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LockFileAccess(file.c_str(), "Report Viewer", nullptr, 300));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 280ms);
  char owner[64] = "?";
  EXPECT_TRUE(GetFileLockOwner(file.c_str(), owner, sizeof owner));
  EXPECT_STREQ(owner, "MS Data Handling");
  char small[5];
  EXPECT_TRUE(GetFileLockOwner(file.c_str(), small, sizeof small));
  EXPECT_STREQ(small, "MS D");

  // The claim dies with its holder.
  win::child::KillHard(child);
  win::child::Wait(child);
  EXPECT_TRUE(LockFileAccess(file.c_str(), "Report Viewer", nullptr, 2000));
  EXPECT_TRUE(GetFileLockOwner(file.c_str(), owner, sizeof owner));
  EXPECT_STREQ(owner, "Report Viewer");
  EXPECT_FALSE(LockFileAccess(file.c_str(), "Again", nullptr, 0));
  EXPECT_TRUE(UnlockFileAccess(file.c_str()));
  EXPECT_FALSE(UnlockFileAccess(file.c_str()));
  EXPECT_FALSE(GetFileLockOwner(file.c_str(), owner, sizeof owner));
}

// Where the file system keeps attributes, a claim's lock file holds no
// data (its owner's text is an attribute): removing it at the release
// frees no blocks, which some disks make the releasing process wait for.
TEST_F(CrossProcessTest, AClaimsLockFileHoldsNoData) {
  const std::string file = Path("owned.kms");
  ASSERT_TRUE(LockFileAccess(file.c_str(), "MS Data Handling", nullptr, 0));
  const std::string lock = win::locks::LockFile(file);
  char value[64];
  if (getxattr(lock.c_str(), "user.kelt.owner", value, sizeof value) < 0 && errno == ENOTSUP) {
    EXPECT_TRUE(UnlockFileAccess(file.c_str()));
    GTEST_SKIP() << "no attributes on this file system";
  }
  struct stat st {};
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  char owner[64] = "?";
  EXPECT_TRUE(GetFileLockOwner(file.c_str(), owner, sizeof owner));
  EXPECT_STREQ(owner, "MS Data Handling");
  EXPECT_TRUE(UnlockFileAccess(file.c_str()));
  EXPECT_NE(stat(lock.c_str(), &st), 0);
}

// A file another process holds open without sharing reading is not opened
// by the store, as CreateFileA would not open it; a holder that shares
// reading leaves the store its reads. Let go, the file reads as it was.
TEST_F(CrossProcessTest, AFileAnotherProcessHoldsWithoutSharingIsNotOpened) {
  const std::string file = Path("held.kms");
  const std::string go = Path("go");
  ASSERT_TRUE(CreateSectionFileAtPath(file.c_str(), 790, 0, 0));
  const std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(orvik::WriteWholeSection(file.c_str(), "A", bytes));
  struct Case {
    DWORD share;
    bool refused;
  };
  for (const Case c : {Case{0, true}, Case{FILE_SHARE_WRITE, true}, Case{FILE_SHARE_READ | FILE_SHARE_WRITE, false}}) {
    SCOPED_TRACE(c.share);
    DeleteFileA(go.c_str());
    auto child = win::child::Start([&](const std::function<void()>& ready) {
      HANDLE h = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) return 3;
      ready();
      while (GetFileAttributesA(go.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(2);
      return CloseHandle(h) ? 0 : 4;
    });
    ASSERT_TRUE(win::child::WaitReady(child, 60000));
    std::vector<uint8_t> got;
    EXPECT_EQ(orvik::ReadWholeSection(file.c_str(), "A", &got), !c.refused);
    HANDLE marker = CreateFileA(go.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(marker, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(marker));
    EXPECT_EQ(win::child::Wait(child), 0);
    EXPECT_TRUE(orvik::ReadWholeSection(file.c_str(), "A", &got));
    EXPECT_EQ(got, bytes);
  }
}

TEST_F(CrossProcessTest, WaitingClaimSucceedsWhenTheHolderLetsGo) {
  const std::string file = Path("handover.kms");
  auto child = win::child::Start([&](const std::function<void()>& ready) {
    if (!LockFileAccess(file.c_str(), "First", nullptr, 0)) return 3;
    ready();
    std::this_thread::sleep_for(200ms);
    return UnlockFileAccess(file.c_str()) ? 0 : 4;
  });
  ASSERT_TRUE(win::child::WaitReady(child, 60000));
  EXPECT_TRUE(LockFileAccess(file.c_str(), "Second", nullptr, 10000));
  EXPECT_EQ(win::child::Wait(child), 0);
  EXPECT_TRUE(UnlockFileAccess(file.c_str()));
}

// Every spelling of one file claims the one file: a Windows path in any
// case and form, and the Linux path under the root.
TEST_F(CrossProcessTest, EverySpellingOfAFileClaimsTheSame) {
  CreateDirectoryA("C:\\Data", nullptr);
  const std::string linuxPath = win::paths::Root() + "/c/Data/x.mth";
  const std::vector<std::string> spellings = {"C:\\Data\\x.mth", "c:\\DATA\\X.MTH", "C:/Data/./x.mth", linuxPath};
  for (const std::string& held : {spellings[0], linuxPath}) {
    for (const std::string& asked : spellings) {
      SCOPED_TRACE(held + " / " + asked);
      auto child = win::child::Start([&](const std::function<void()>& ready) {
        if (!ClaimFileChange(held.c_str())) return 3;
        ready();
        std::this_thread::sleep_for(400ms);
        ReleaseFileChange(held.c_str());
        return 0;
      });
      ASSERT_TRUE(win::child::WaitReady(child, 60000));
      const auto start = std::chrono::steady_clock::now();
      EXPECT_TRUE(ClaimFileChange(asked.c_str()));
      EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms) << "claimed beside the other process";
      ReleaseFileChange(asked.c_str());
      EXPECT_EQ(win::child::Wait(child), 0);
    }
  }
  // Within one process the spellings nest as one claim.
  ASSERT_TRUE(ClaimFileChange(linuxPath.c_str()));
  ASSERT_TRUE(ClaimFileChange("C:\\DATA\\X.MTH"));
  ReleaseFileChange(linuxPath.c_str());
  auto child = win::child::Start([&](const std::function<void()>& ready) {
    ready();
    const auto start = std::chrono::steady_clock::now();
    if (!ClaimFileChange("C:\\Data\\x.mth")) return 3;
    return std::chrono::steady_clock::now() - start >= 250ms ? 0 : 4;
  });
  ASSERT_TRUE(win::child::WaitReady(child, 60000));
  std::this_thread::sleep_for(400ms);
  ReleaseFileChange("C:\\DATA\\X.MTH");
  EXPECT_EQ(win::child::Wait(child), 0);
}

// Every spelling and every link of a file waits for a claim another
// process holds by any of them, also once the holder has replaced the file
// at its name; the holder's end frees the file, and no claim leaves a file
// anywhere in the workstation's folders.
TEST_F(CrossProcessTest, EverySpellingAndLinkWaitsForAnotherProcesssClaim) {
  const std::string root = win::paths::Root();
  const std::string dir = root + "/c/Quant";
  const std::vector<std::string> names = {
      "C:\\Quant\\routine.mth",  "c:\\QUANT\\ROUTINE.MTH",      "C:/Quant/./routine.mth",
      "C:\\Quant\\x\\..\\routine.mth", "C:\\Quant\\routine.mth.", dir + "/routine.mth",
      "C:\\Linked\\routine.mth", "C:\\Quant\\alias.mth",        dir + "/alias.mth",
      "C:\\Quant\\hard.mth"};
  struct Case {
    const char* held;
    bool replaced;
  };
  const Case cases[] = {{"C:\\Quant\\routine.mth", false}, {"C:\\Quant\\routine.mth", true},
                        {"C:\\Quant\\alias.mth", false},   {"C:\\Quant\\alias.mth", true},
                        {"C:\\Quant\\hard.mth", false},    {"C:\\Linked\\routine.mth", true}};
  // The file and its links made afresh: a replaced file has left its hard link.
  auto fresh = [&] {
    std::filesystem::remove_all(dir);
    std::filesystem::remove(root + "/c/Linked");
    ASSERT_TRUE(CreateDirectoryA("C:\\Quant", nullptr));
    ASSERT_TRUE(CreateSectionFileAtPath("C:\\Quant\\routine.mth", 790, 0, 0));
    ASSERT_EQ(symlink("routine.mth", (dir + "/alias.mth").c_str()), 0);
    ASSERT_EQ(link((dir + "/routine.mth").c_str(), (dir + "/hard.mth").c_str()), 0);
    ASSERT_EQ(symlink(dir.c_str(), (root + "/c/Linked").c_str()), 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + (c.replaced ? ", replaced" : ""));
    fresh();
    HeldInChild holder([&] {
      if (!ClaimFileChange(c.held) || !LockFileAccess(c.held, "Holder", nullptr, 0)) return false;
      return !c.replaced || win::files::ReplaceFileContents(c.held, "new", 3) == ERROR_SUCCESS;
    });
    ASSERT_TRUE(holder.held());
    for (const std::string& asked : names) {
      SCOPED_TRACE(asked);
      EXPECT_FALSE(win::locks::Claim(asked, "Asker", 0, win::locks::ClaimKind::Change));
      EXPECT_FALSE(LockFileAccess(asked.c_str(), "Asker", nullptr, 0));
      char owner[64] = "?";
      EXPECT_TRUE(GetFileLockOwner(asked.c_str(), owner, sizeof owner));
      EXPECT_STREQ(owner, "Holder");
    }
    holder.Release();  // its process ends holding both claims
    for (const std::string& asked : names) {
      SCOPED_TRACE(asked);
      EXPECT_TRUE(ClaimFileChange(asked.c_str()));
      ReleaseFileChange(asked.c_str());
      EXPECT_TRUE(LockFileAccess(asked.c_str(), "Asker", nullptr, 0));
      EXPECT_TRUE(UnlockFileAccess(asked.c_str()));
    }
  }
  // A change claimed through a link waits for the other process's.
  fresh();
  HeldInChild holder([&] { return ClaimFileChange("C:\\Quant\\routine.mth") != FALSE; });
  ASSERT_TRUE(holder.held());
  std::thread letGo([&] {
    std::this_thread::sleep_for(300ms);
    holder.Release();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ClaimFileChange("C:\\Quant\\alias.mth"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms) << "claimed beside the other process";
  letGo.join();
  ReleaseFileChange("C:\\Quant\\hard.mth");
  // Released by the hard link's name: another process gets it at once.
  HeldInChild next([] { return win::locks::Claim("C:\\Quant\\routine.mth", "Next", 0, win::locks::ClaimKind::Change); });
  EXPECT_TRUE(next.held());
  for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/c"))
    EXPECT_EQ(e.path().string().find(".lck"), std::string::npos) << e.path();
}

// A commit killed part-way leaves its journal beside the file; a rename
// that only changes the name's case takes it along, so the file opened
// under its new name is played back whole.
TEST_F(CrossProcessTest, ACaseOnlyRenameAfterAKilledCommitReadsWhole) {
  CreateDirectoryA("C:\\Data", nullptr);
  const std::string names[] = {"C:\\Data\\M.MTH", "C:\\Data\\m.mth"};
  const std::string a(512 * 1024, 'a'), b(512 * 1024, 'b');
  ASSERT_TRUE(CreateSectionFileAtPath(names[0].c_str(), 790, 0, 0));
  ASSERT_TRUE(PutSection(names[0], "Big", a));
  int withJournal = 0, at = 0;
  for (int64_t k = 1; k < 400; ++k) {
    SCOPED_TRACE(k);
    auto child = win::child::Start([&](const std::function<void()>&) {
      win::faults::Plan(k, 0);
      return PutSection(names[at], "Big", b) ? 0 : 3;
    });
    const int code = win::child::Wait(child);
    ASSERT_TRUE(code == 0 || code == 128 + 9) << code;
    if (JournalHolds(names[at])) ++withJournal;
    ASSERT_TRUE(MoveFileExA(names[at].c_str(), names[1 - at].c_str(), 0));
    at = 1 - at;
    const std::string got = GetSection(names[at], "Big");
    ASSERT_TRUE(got == a || got == b) << "torn section";
    if (code == 0) break;  // the commit got through
    if (got == b) {
      ASSERT_TRUE(PutSection(names[at], "Big", a));
    }
  }
  EXPECT_GT(withJournal, 0);
}

// One thread waiting for another process's claim keeps no other thread of
// its process from claiming or releasing: here the wait even needs the
// release. P2 holds A and asks for B, which thread 1 holds; thread 2 asks
// for A, then thread 1 lets B go.
TEST_F(CrossProcessTest, AWaitForAnotherProcessHoldsNoOtherClaim) {
  const std::string a = Path("a.mth"), b = Path("b.mth");
  ASSERT_TRUE(ClaimFileChange(b.c_str()));
  auto child = win::child::Start([&](const std::function<void()>& ready) {
    if (!ClaimFileChange(a.c_str())) return 3;
    ready();
    if (!ClaimFileChange(b.c_str())) return 4;
    ReleaseFileChange(a.c_str());
    ReleaseFileChange(b.c_str());
    return 0;
  });
  ASSERT_TRUE(win::child::WaitReady(child, 60000));
  std::atomic<bool> gotA{false};
  std::chrono::steady_clock::time_point gotAAt;
  std::thread second([&] {
    gotA = ClaimFileChange(a.c_str()) != FALSE;
    gotAAt = std::chrono::steady_clock::now();
  });
  std::this_thread::sleep_for(300ms);  // thread 2 is waiting for P2 now
  const auto start = std::chrono::steady_clock::now();
  ReleaseFileChange(b.c_str());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the release waited for another thread's wait";
  second.join();
  EXPECT_TRUE(gotA);
  EXPECT_LT(gotAAt - start, 1s);
  EXPECT_EQ(win::child::Wait(child), 0);
  if (gotA) ReleaseFileChange(a.c_str());
}

// A forked child holds none of its parent's claims: asking for one the
// parent holds, it waits until the parent lets go, then has it.
TEST_F(CrossProcessTest, AForkedChildWaitsForItsParentsClaim) {
  struct Case {
    const char* file;
    bool (*claim)(const std::string& file, uint32_t waitMs);
    void (*release)(const std::string& file);
  };
  const Case kCases[] = {
      {"change.mth", [](const std::string& f, uint32_t) { return ClaimFileChange(f.c_str()) != FALSE; },
       [](const std::string& f) { ReleaseFileChange(f.c_str()); }},
      {"access.mth",
       [](const std::string& f, uint32_t waitMs) { return LockFileAccess(f.c_str(), "Test", nullptr, waitMs) != FALSE; },
       [](const std::string& f) { UnlockFileAccess(f.c_str()); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string file = Path(c.file);
    ASSERT_TRUE(c.claim(file, 0));
    auto child = win::child::Start([&](const std::function<void()>& ready) {
      ready();
      const auto start = std::chrono::steady_clock::now();
      if (!c.claim(file, 10000)) return 3;
      // Had before the parent let go: two processes inside one claim.
      if (std::chrono::steady_clock::now() - start < 300ms) return 4;
      return 0;
    });
    ASSERT_TRUE(win::child::WaitReady(child, 60000));
    std::this_thread::sleep_for(600ms);
    c.release(file);
    EXPECT_EQ(win::child::Wait(child), 0);
    // The child's claim ended with it; the parent claims again.
    EXPECT_TRUE(c.claim(file, 2000));
    c.release(file);
  }
}

}  // namespace

namespace {

// A thread that opens and closes the file with kernel calls while this
// process writes must not take the writer's locks away from it.
TEST_F(CrossProcessTest, TwoWritersBesideKernelReadsOfTheSameFileKeepItSound) {
  const std::string file = Path("two.kms");
  two_writers::Run(
      file,
      [&] {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        char b[28];
        DWORD got = 0;
        // Only what the open and close do to the writers' locks counts here.
        static_cast<void>(ReadFile(h, b, sizeof b, &got, nullptr));
        CloseReadHandle(h);
      },
      40);
}

// The store's own prefix reader, too.
TEST_F(CrossProcessTest, TwoWritersBesidePrefixReadsOfTheSameFileKeepItSound) {
  const std::string file = Path("two.kms");
  two_writers::Run(
      file,
      [&] {
        char b[256];
        static_cast<void>(ReadFileStart(file.c_str(), b, sizeof b, nullptr));
      },
      40);
}

}  // namespace

namespace {

class PrefixReadsTest : public StoreFixture {};

// SQLite's file layer closes its descriptor of a file once no connection of
// the process holds a lock on it. A thread reading the start of a file
// through it must not take away the lock that a reader of another thread
// takes meanwhile: another process could then write beside that reader.
TEST_F(PrefixReadsTest, AReadersLockOutlivesPrefixReadsOfOtherThreads) {
  const std::string file = Path("held.kms");
  ASSERT_TRUE(CreateSectionFileAtPath(const_cast<char*>(file.c_str()), 790, 0, 0));
  ASSERT_TRUE(PutSection(file, "Big", std::string(100000, 'b')));
  // Open for the whole test: closing it would drop this process's locks.
  const int probe = open(win::paths::ToHost(file).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  // Whether some lock of the file's shared range (SQLite's, behind the
  // store's prefix) is held; this process's own count, as record locks and
  // open-file-description locks meet.
  auto sharedHeld = [&] {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0x40000002;
    fl.l_len = 510;
    return fcntl(probe, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  };
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char b[64];
    // Only what the reads do to the lock counts here.
    while (!stop) static_cast<void>(ReadFileStart(file.c_str(), b, sizeof b, nullptr));
  });
  int opened = 0, lost = 0;
  for (int i = 0; i < 4000 && lost == 0; ++i) {
    HSECTION s = OpenSectionReadOnly(file.c_str(), "Big", nullptr);
    if (!s) continue;
    ++opened;
    for (int look = 0; look < 4; ++look) lost += sharedHeld() ? 0 : 1;
    CloseReadSection(s);
  }
  stop = true;
  reader.join();
  close(probe);
  EXPECT_GT(opened, 0);
  EXPECT_EQ(lost, 0) << "a handle's read lock was dropped by another thread's close";
}

}  // namespace
