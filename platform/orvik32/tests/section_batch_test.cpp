// Section batches: staged writes seen inside, committed all at once.
#include <gtest/gtest.h>

#include <string>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_faults.h"
#include "testing/workstation_root.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace {

const char kFile[] = "C:\\batch.kms";

std::string Read(const char* name) {
  HSECTION s = OpenSectionReadOnly(kFile, name, nullptr);
  if (!s) return "<missing>";
  std::string out(GetSectionSize(s), '\0');
  if (!out.empty() && ReadSection(s, out.data(), uint32_t(out.size())) != out.size()) out = "<unreadable>";
  CloseReadSection(s);
  return out;
}

bool Write(const char* name, const std::string& bytes) {
  HSECTION s = CreateSection(kFile, name, nullptr);
  if (!s) return false;
  EXPECT_TRUE(WriteSection(s, bytes.data(), uint32_t(bytes.size())));
  return CloseSection(s) != 0;
}

class SectionBatch : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    ASSERT_TRUE(CreateSectionFileAtPath(kFile, 790, 0, 0));
    // A reports file is changed only under its claim, held for the test.
    ASSERT_TRUE(ClaimFileChange(kFile));
    ASSERT_TRUE(Write("A", "old a"));
    ASSERT_TRUE(Write("B", "old b"));
  }
  void TearDown() override {
    FailSectionWrites(-1, 0);
    AbortSectionBatch(kFile);
    ReleaseFileChange(kFile);
    WorkstationRootTest::TearDown();
  }
};

}  // namespace

TEST_F(SectionBatch, StagedChangesAreSeenInsideAndCommittedTogether) {
  ASSERT_TRUE(BeginSectionBatch(kFile));
  EXPECT_FALSE(BeginSectionBatch("C:\\other.kms"));  // one batch a thread
  ASSERT_TRUE(Write("A", "new a"));
  ASSERT_TRUE(Write("C", "new c"));
  ASSERT_TRUE(DeleteSection(kFile, "b"));
  EXPECT_FALSE(DeleteSection(kFile, "B"));  // gone already
  EXPECT_EQ(Read("A"), "new a");
  EXPECT_EQ(Read("B"), "<missing>");
  EXPECT_FALSE(SectionExists(kFile, "B"));
  HSECTION s = OpenSection(kFile, "C", nullptr);  // a staged section is written on
  ASSERT_NE(s, nullptr);
  SeekSection(s, 0, 2);
  EXPECT_TRUE(WriteSection(s, "!", 1));
  ASSERT_TRUE(CloseSection(s));
  ASSERT_TRUE(CommitSectionBatch(kFile));
  EXPECT_EQ(Read("A"), "new a");
  EXPECT_EQ(Read("B"), "<missing>");
  EXPECT_EQ(Read("C"), "new c!");
}

TEST_F(SectionBatch, AFailedOrAbortedBatchWritesNothing) {
  ASSERT_TRUE(BeginSectionBatch(kFile));
  ASSERT_TRUE(Write("A", "new a"));
  ASSERT_TRUE(DeleteSection(kFile, "B"));
  AbortSectionBatch(kFile);
  EXPECT_EQ(Read("A"), "old a");
  ASSERT_TRUE(BeginSectionBatch(kFile));
  ASSERT_TRUE(Write("A", "new a"));
  ASSERT_TRUE(Write("C", "new c"));
  FailSectionWrites(0, 1);
  EXPECT_FALSE(CommitSectionBatch(kFile));
  EXPECT_EQ(Read("A"), "old a");
  EXPECT_EQ(Read("B"), "old b");
  EXPECT_EQ(Read("C"), "<missing>");
  EXPECT_FALSE(CommitSectionBatch(kFile));  // the batch is over
}

TEST_F(SectionBatch, CopiesSeeStagedSectionsAndAreStagedThemselves) {
  ASSERT_TRUE(BeginSectionBatch(kFile));
  ASSERT_TRUE(Write("S", "staged s"));
  ASSERT_TRUE(CopySection(kFile, "S", kFile, "A"));  // source only staged
  ASSERT_TRUE(CopySection(kFile, "B", kFile, "D"));  // source committed
  ASSERT_TRUE(DeleteSection(kFile, "S"));
  EXPECT_FALSE(CopySection(kFile, "S", kFile, "E"));  // deleted in the batch
  EXPECT_EQ(Read("A"), "staged s");
  AbortSectionBatch(kFile);
  EXPECT_EQ(Read("A"), "old a");  // the copies were only staged
  EXPECT_EQ(Read("D"), "<missing>");

  ASSERT_TRUE(BeginSectionBatch(kFile));
  ASSERT_TRUE(Write("S", "staged s"));
  ASSERT_TRUE(CopySection(kFile, "S", kFile, "A"));
  ASSERT_TRUE(DeleteSection(kFile, "S"));
  ASSERT_TRUE(CommitSectionBatch(kFile));
  EXPECT_EQ(Read("A"), "staged s");
  EXPECT_EQ(Read("S"), "<missing>");
}

// Every change of a reports file's sections made outside a claim of the
// file is refused with ERROR_NOT_LOCKED and leaves the file as it was;
// under the claim (by any spelling, or in a claimed change) it lands. A
// scratch file of the same kind is this process's own and passes.
class SectionDoor : public WorkstationRootTest {};

TEST_F(SectionDoor, ChangesOfAClaimedKindOutsideTheClaimAreRefused) {
  const char kShared[] = "C:\\Data\\pages.msr";
  CreateDirectoryA("C:\\Data", nullptr);
  ASSERT_TRUE(CreateSectionFileAtPath(kShared, SECTION_FILE_TYPE_REPORTS, 0, 0));
  auto read = [&](const char* name) {
    HSECTION s = OpenSectionReadOnly(kShared, name, nullptr);
    if (!s) return std::string("<missing>");
    std::string out(GetSectionSize(s), '\0');
    if (!out.empty() && ReadSection(s, out.data(), uint32_t(out.size())) != out.size()) out = "<unreadable>";
    EXPECT_TRUE(CloseSection(s));
    return out;
  };
  auto write = [&](const char* file, const char* name, const std::string& bytes) {
    HSECTION s = CreateSection(file, name, nullptr);
    if (!s) return false;
    const bool wrote = WriteSection(s, bytes.data(), uint32_t(bytes.size())) == bytes.size();
    return CloseSection(s) != FALSE && wrote;
  };
  ASSERT_TRUE(ClaimFileChange(kShared));
  ASSERT_TRUE(write(kShared, "A", "old a"));
  ASSERT_TRUE(write(kShared, "B", "old b"));
  ReleaseFileChange(kShared);

  struct Case {
    const char* what;
    bool (*change)(const char* file);
    const char* a;  // what A holds once the change landed
    const char* c;  // what C holds then
  };
  static const Case kCases[] = {
      {"section written",
       [](const char* f) {
         HSECTION s = CreateSection(f, "A", nullptr);
         const bool wrote = s && WriteSection(s, "new a", 5) == 5;
         return s && CloseSection(s) != FALSE && wrote;
       },
       "new a", "<missing>"},
      {"section opened and written",
       [](const char* f) {
         HSECTION s = OpenSection(f, "A", nullptr);
         const bool wrote = s && SeekSection(s, 0, 2) == 5 && WriteSection(s, "+", 1) == 1;
         return s && CloseSection(s) != FALSE && wrote;
       },
       "old a+", "<missing>"},
      {"section deleted", [](const char* f) { return DeleteSection(f, "A") != FALSE; }, "<missing>", "<missing>"},
      {"section renamed", [](const char* f) { return RenameSection(f, "A", "C") != FALSE; }, "<missing>", "old a"},
      {"section copied", [](const char* f) { return CopySection(f, "B", f, "C") != FALSE; }, "old a", "old b"},
      {"batch committed",
       [](const char* f) {
         if (!BeginSectionBatch(f)) return false;
         HSECTION s = CreateSection(f, "C", nullptr);
         const bool staged = s && WriteSection(s, "new c", 5) == 5 && CloseSection(s) && DeleteSection(f, "A");
         if (!staged) AbortSectionBatch(f);
         return staged && CommitSectionBatch(f) != FALSE;
       },
       "<missing>", "new c"},
  };
  const std::string linuxPath = win::paths::Root() + "/c/Data/pages.msr";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto reset = [&] {
      ASSERT_TRUE(ClaimFileChange(kShared));
      ASSERT_TRUE(write(kShared, "A", "old a"));
      if (SectionExists(kShared, "C")) {
        EXPECT_TRUE(DeleteSection(kShared, "C"));
      }
      ReleaseFileChange(kShared);
    };
    reset();
    SetLastError(0);
    EXPECT_FALSE(c.change(kShared));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_LOCKED});
    EXPECT_EQ(read("A"), "old a");
    EXPECT_EQ(read("B"), "old b");
    EXPECT_EQ(read("C"), "<missing>");
    // Claimed by another spelling of the file: it lands.
    ASSERT_TRUE(ClaimFileChange(linuxPath.c_str()));
    EXPECT_TRUE(c.change(kShared));
    ReleaseFileChange(linuxPath.c_str());
    EXPECT_EQ(read("A"), c.a);
    EXPECT_EQ(read("C"), c.c);
    // In a claimed change, committed with it.
    reset();
    {
      orvik::FileChange change(kShared);
      ASSERT_TRUE(change.held());
      if (std::string(c.what) != "batch committed") {
        EXPECT_TRUE(c.change(kShared));
      }
      EXPECT_TRUE(change.Commit());
    }
    if (std::string(c.what) != "batch committed") {
      EXPECT_EQ(read("A"), c.a);
      EXPECT_EQ(read("C"), c.c);
    }
  }
  EXPECT_FALSE(SetFileInfoLong(kShared, 0x5A, 7));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_LOCKED});

  // A file in the temporary folder is its maker's private work.
  const char kPrivate[] = "C:\\TEMP\\private.msr";
  ASSERT_TRUE(CreateSectionFileAtPath(kPrivate, SECTION_FILE_TYPE_REPORTS, 0, 0));
  EXPECT_TRUE(write(kPrivate, "A", "private"));
  // A scratch file of this process is its own to change.
  const char kScratch[] = "C:\\Data\\scratch.msr";
  HANDLE h = CreateFileA(kScratch, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  ASSERT_TRUE(MarkScratchSectionFile(kScratch));
  ASSERT_TRUE(CreateSectionFileAtPath(kScratch, SECTION_FILE_TYPE_REPORTS, 0, 0));
  EXPECT_TRUE(write(kScratch, "A", "scratch"));
}
