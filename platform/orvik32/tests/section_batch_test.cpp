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

namespace {

std::string Read(const char* file, const char* name) {
  HSECTION s = OpenSectionReadOnly(file, name, nullptr);
  if (!s) return "<missing>";
  std::string out(GetSectionSize(s), '\0');
  if (!out.empty() && ReadSection(s, out.data(), uint32_t(out.size())) != out.size()) out = "<unreadable>";
  EXPECT_TRUE(CloseSection(s));
  return out;
}

bool Write(const char* file, const char* name, const std::string& bytes) {
  HSECTION s = CreateSection(file, name, nullptr);
  if (!s) return false;
  const bool wrote = WriteSection(s, bytes.data(), uint32_t(bytes.size())) == bytes.size();
  return CloseSection(s) != FALSE && wrote;
}

int32_t PointCount(const char* file) {
  HSECTION info = OpenFileInfo(file, 1);
  if (!info) return -1;
  const int32_t n = GetFileInfoLong(info, 0, FILE_INFO_POINT_COUNT);
  CloseFileInfo(info);
  return n;
}

// Every way a file's sections or facts change.
struct DoorCase {
  const char* what;
  bool (*change)(const char* file);
  const char* a;  // what A holds once the change landed
  const char* c;  // what C holds then
  int32_t points;  // the file's point count then
};
const DoorCase kDoorCases[] = {
    {"section written",
     [](const char* f) {
       HSECTION s = CreateSection(f, "A", nullptr);
       const bool wrote = s && WriteSection(s, "new a", 5) == 5;
       return s && CloseSection(s) != FALSE && wrote;
     },
     "new a", "<missing>", 11},
    {"section opened and written",
     [](const char* f) {
       HSECTION s = OpenSection(f, "A", nullptr);
       const bool wrote = s && SeekSection(s, 0, 2) == 5 && WriteSection(s, "+", 1) == 1;
       return s && CloseSection(s) != FALSE && wrote;
     },
     "old a+", "<missing>", 11},
    {"section deleted", [](const char* f) { return DeleteSection(f, "A") != FALSE; }, "<missing>", "<missing>", 11},
    {"section renamed", [](const char* f) { return RenameSection(f, "A", "C") != FALSE; }, "<missing>", "old a", 11},
    {"section copied", [](const char* f) { return CopySection(f, "B", f, "C") != FALSE; }, "old a", "old b", 11},
    {"batch committed",
     [](const char* f) {
       if (!BeginSectionBatch(f)) return false;
       HSECTION s = CreateSection(f, "C", nullptr);
       const bool staged = s && WriteSection(s, "new c", 5) == 5 && CloseSection(s) && DeleteSection(f, "A");
       if (!staged) AbortSectionBatch(f);
       return staged && CommitSectionBatch(f) != FALSE;
     },
     "<missing>", "new c", 11},
    {"file fact set long", [](const char* f) { return SetFileInfoLong(f, FILE_INFO_POINT_COUNT, 7) != FALSE; },
     "old a", "<missing>", 7},
    {"file fact set short", [](const char* f) { return SetFileInfoShort(f, FILE_INFO_POINT_COUNT, 9) != FALSE; },
     "old a", "<missing>", 9},
};

}  // namespace

// Every change of a shared file's sections, whatever the file's kind, is
// made under the file's claim (by any spelling of its name): outside it the
// change is refused and the file keeps every byte. A program's private
// files (scratch files, the temporary folder) pass.
TEST_F(SectionDoor, EveryChangeOfASharedFileOutsideItsClaimIsRefused) {
  struct Kind {
    const char* what;
    const char* path;
    const char* linuxTail;  // the same file by its Linux path under the root
    int32_t type;
  };
  static const Kind kKinds[] = {
      {"method", "C:\\Data\\quant.mth", "/c/Data/quant.mth", SECTION_FILE_TYPE_METHOD},
      {"data file", "C:\\Data\\run.kms", "/c/Data/run.kms", 1},
      {"reports file", "C:\\Data\\pages.msr", "/c/Data/pages.msr", SECTION_FILE_TYPE_REPORTS},
      {"another kind", "C:\\Data\\other.dat", "/c/Data/other.dat", 23},
  };
  CreateDirectoryA("C:\\Data", nullptr);
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.what);
    const char* f = k.path;
    ASSERT_TRUE(CreateSectionFileAtPath(f, k.type, 0, 0));
    const std::string host = win::paths::ToHost(f);
    const std::string linuxPath = win::paths::Root() + k.linuxTail;
    auto reset = [&] {
      orvik::FileChange change(f);
      ASSERT_TRUE(change.held());
      ASSERT_TRUE(Write(f, "A", "old a"));
      ASSERT_TRUE(Write(f, "B", "old b"));
      if (SectionExists(f, "C")) {
        ASSERT_TRUE(DeleteSection(f, "C"));
      }
      ASSERT_TRUE(SetFileInfoLong(f, FILE_INFO_POINT_COUNT, 11));
      ASSERT_TRUE(change.Commit());
    };
    auto landed = [&](const DoorCase& c) {
      EXPECT_EQ(Read(f, "A"), c.a);
      EXPECT_EQ(Read(f, "B"), "old b");
      EXPECT_EQ(Read(f, "C"), c.c);
      EXPECT_EQ(PointCount(f), c.points);
    };
    for (const DoorCase& c : kDoorCases) {
      SCOPED_TRACE(c.what);
      ASSERT_NO_FATAL_FAILURE(reset());
      const std::string before = WorkstationRootTest::ReadHostPath(host);
      ASSERT_FALSE(before.empty());
      SetLastError(0);
      EXPECT_FALSE(c.change(f));
      EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_LOCKED});
      EXPECT_EQ(WorkstationRootTest::ReadHostPath(host), before);
      // Claimed by the file's Linux path: it lands.
      ASSERT_TRUE(ClaimFileChange(linuxPath.c_str()));
      EXPECT_TRUE(c.change(f));
      ReleaseFileChange(linuxPath.c_str());
      landed(c);
      // In a claimed change, committed with it.
      ASSERT_NO_FATAL_FAILURE(reset());
      {
        orvik::FileChange change(f);
        ASSERT_TRUE(change.held());
        if (std::string(c.what) != "batch committed") {
          EXPECT_TRUE(c.change(f));
        }
        EXPECT_TRUE(change.Commit());
      }
      if (std::string(c.what) != "batch committed") landed(c);
    }
  }

  // A file whose head cannot be read is changed by no one: refused outside
  // the claim as under it, every byte kept.
  const char kTorn[] = "C:\\Data\\torn.mth";
  ASSERT_TRUE(CreateSectionFileAtPath(kTorn, SECTION_FILE_TYPE_METHOD, 0, 0));
  ASSERT_TRUE(ClaimFileChange(kTorn));
  ASSERT_TRUE(Write(kTorn, "A", "old a"));
  ASSERT_TRUE(Write(kTorn, "B", "old b"));
  ReleaseFileChange(kTorn);
  const std::string tornHost = win::paths::ToHost(kTorn);
  std::string torn = WorkstationRootTest::ReadHostPath(tornHost);
  ASSERT_GT(torn.size(), 16u);
  for (size_t i = 0; i < 16; ++i) torn[i] = char(~torn[i]);
  WorkstationRootTest::WriteHostPath(tornHost, torn);
  ASSERT_EQ(GetSectionFileType(kTorn, nullptr), -1);
  for (const DoorCase& c : kDoorCases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.change(kTorn));
    ASSERT_TRUE(ClaimFileChange(kTorn));
    EXPECT_FALSE(c.change(kTorn));
    ReleaseFileChange(kTorn);
    EXPECT_EQ(WorkstationRootTest::ReadHostPath(tornHost), torn);
  }

  // A file in the temporary folder is its maker's private work.
  const char kPrivate[] = "C:\\TEMP\\private.msr";
  ASSERT_TRUE(CreateSectionFileAtPath(kPrivate, SECTION_FILE_TYPE_REPORTS, 0, 0));
  EXPECT_TRUE(Write(kPrivate, "A", "private"));
  EXPECT_TRUE(SetFileInfoLong(kPrivate, FILE_INFO_POINT_COUNT, 3));
  // A scratch file of this process is its own to change.
  const char kScratch[] = "C:\\Data\\scratch.mth";
  HANDLE h = CreateFileA(kScratch, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  ASSERT_TRUE(MarkScratchSectionFile(kScratch));
  ASSERT_TRUE(CreateSectionFileAtPath(kScratch, SECTION_FILE_TYPE_METHOD, 0, 0));
  EXPECT_TRUE(Write(kScratch, "A", "scratch"));
  EXPECT_TRUE(RenameSection(kScratch, "A", "B"));
}
