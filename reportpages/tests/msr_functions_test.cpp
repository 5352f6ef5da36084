// The reports-file exports.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/tests/kelt_test_root.h"
#include "win/win_paths.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "reportpages/msr_functions.h"
#include "ulbrec32/page_buffer.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"

namespace {

// Fills a page buffer with five pages whose fields differ by index. Page 3 has kind 2 and the
// others kind 1; columns run 80 + i and orientation is i % 2. Each page's bytes are "buffered page
// i". The buffer test checks these values after the pages are copied into a reports file.
class MsrFunctions : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\TEMP", nullptr);
    CreateDirectoryA("C:\\Reports", nullptr);
    buffer_ = CreatePageBuffer();
    for (int i = 0; i < 5; ++i) {
      PAGE_BUFFER_PAGE_INFO info{};
      info.kind = int16_t(i == 3 ? 2 : 1);
      info.columns = int16_t(80 + i);
      info.lines = 60;
      info.orientation = int16_t(i % 2);
      info.fontFlag = 1;
      info.logicalWidth = 32767;
      info.logicalHeight = 20000;
      const std::string bytes = "buffered page " + std::to_string(i);
      ASSERT_TRUE(AddPageToBuffer(buffer_, &info, bytes.data(), uint32_t(bytes.size())));
    }
  }
  void TearDown() override {
    FreePageBuffer(buffer_);
    KeltRootTest::TearDown();
  }
  HPAGEBUFFER buffer_ = nullptr;
};

}  // namespace

TEST_F(MsrFunctions, HandlesAndPaths) {
  // A missing file gives -1. A sectioned file of type 23 is no reports file and also gives -1,
  // with MSR_IsValidFile 0.
  EXPECT_EQ(MSR_GetPageCount("C:\\Reports\\missing.msr"), -1);
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Reports\\data.kms", 23, 0, 1));
  EXPECT_EQ(MSR_GetPageCount("C:\\Reports\\data.kms"), -1);
  EXPECT_EQ(MSR_IsValidFile("C:\\Reports\\data.kms"), 0);

  // A handler made on a missing path still exists, but it reports -1 counts and no current file
  // until a file is made.
  CRptsFileHandler* h = MSR_InitRptsFileHandler("C:\\Reports\\missing.msr", "Second");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MSR_GetFreeSlotCount(h), -1);
  EXPECT_EQ(MSR_GetCountOfPages(h), -1);
  char path[MAX_PATH] = {};
  EXPECT_EQ(MSR_GetCurrentFile(h, path), 0);
  ASSERT_EQ(MSR_MakeThisNewFile(h, "C:\\Reports\\new.msr"), 1);
  EXPECT_EQ(MSR_IsValidFile("C:\\Reports\\new.msr"), 1);
  // A new reports file starts with 15900 free slots, and one added page makes the page count 1.
  EXPECT_EQ(MSR_GetFreeSlotCount(h), 15900);
  ASSERT_EQ(MSR_AddPageToFile(h, "abc", 3, 0, 80, 66, 0, 0, 0, 0, 0, 1, 7, "Text page"), 1);
  EXPECT_EQ(MSR_GetPageCount("C:\\Reports\\new.msr"), 1);
  // The same sections in a sectioned file of another type make no reports file.
  {
    // The claim holds data.kms while the three sections of new.msr are copied into it. The copy
    // still counts as no reports file, so the sections alone do not make one.
    const orvik::FileClaim claim("C:\\Reports\\data.kms");
    ASSERT_TRUE(claim.held());
    for (const char* name : {"MSRHeader", "MSRSlotInfo", "MSRPage0000001"})
      ASSERT_TRUE(CopySection("C:\\Reports\\new.msr", name, "C:\\Reports\\data.kms", name));
  }
  EXPECT_EQ(MSR_GetPageCount("C:\\Reports\\data.kms"), -1);
  ASSERT_EQ(MSR_GetCurrentFile(h, path), 1);
  EXPECT_STREQ(path, "C:\\Reports\\new.msr");
  RptsPageRecord r{};
  uint32_t size = 0;
  void* page = MSR_GetPage(h, 0, &r, &size);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(page), size), "abc");
  MSR_FreePage(page);
  // Replacing the page's bytes leaves its slot record, so the title read back is still "Text
  // page".
  EXPECT_EQ(MSR_ReplacePage(h, 0, "xyz!", 4), 1);
  RptsPageRecord* range = MSR_GetSlotRange(h, 0, 0);
  ASSERT_NE(range, nullptr);
  EXPECT_STREQ(range[0].title, "Text page");
  MSR_FreeSlotRange(range);
  EXPECT_EQ(MSR_DeletePage(h, 0), 1);
  EXPECT_EQ(MSR_GetCountOfPages(h), 0);
  MSR_FreeRptsFileHandler(h);

  // A null handler gives -1 counts and 0 from add, and freeing it is accepted.
  EXPECT_EQ(MSR_GetCountOfPages(nullptr), -1);
  EXPECT_EQ(MSR_GetFreeSlotCount(nullptr), -1);
  EXPECT_EQ(MSR_AddPageToFile(nullptr, "a", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, ""), 0);
  MSR_FreeRptsFileHandler(nullptr);
}

TEST_F(MsrFunctions, BufferPagesKeepTheirNumbersAndLayout) {
  char path[MAX_PATH] = "C:\\Reports\\buffer.msr";
  // Pages 2 to 99 are clipped to the buffer's last page, 4, so three pages are stored. pageNumber
  // is the buffer index plus one: 3, 4, 5. The columns are 82, 83, 84 and dateTime is 777.
  ASSERT_EQ(MSR_AddBufferToFile(buffer_, path, 777, "Buffered", 2, 99), 1);
  CRptsFileHandler h(path, nullptr);
  ASSERT_EQ(h.GetCountOfPages(), 3);
  RptsPageRecord* r = h.GetSlotRange(0, 2);
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(int(r[i].pageNumber), i + 3);
    EXPECT_EQ(int(r[i].columns), 82 + i);
    EXPECT_EQ(int(r[i].orientation), (i + 2) % 2);
    EXPECT_EQ(int(r[i].colorMode), i == 1 ? 0 : 1);  // text pages 0, metafile pages 1
    EXPECT_EQ(int(r[i].logicalHeight), 20000);
    EXPECT_EQ(uint32_t(r[i].dateTime), 777u);
  }
  FreeBlock(r);
  RptsPageRecord rec{};
  uint32_t size = 0;
  void* p = h.GetPage(1, &rec, &size);
  ASSERT_NE(p, nullptr);
  // File page 1 is buffer page 3, so its bytes read "buffered page 3".
  EXPECT_EQ(std::string(static_cast<char*>(p), size), "buffered page 3");
  FreeBlock(p);

  // Appending to the same file, then into a new temporary one.
  ASSERT_EQ(MSR_AddBufferToFile(buffer_, path, 0, "Again", 0, 0), 1);
  EXPECT_EQ(MSR_GetPageCount(path), 4);
  char temp[MAX_PATH] = "";
  // An empty path makes a new temporary file under C:\TEMP whose name starts with ZZZ. The name is
  // written back into temp. Pages 0 to 4 give it five pages.
  ASSERT_EQ(MSR_AddBufferToFile(buffer_, temp, 0, "Temporary", 0, 4), 1);
  EXPECT_EQ(std::strncmp(temp, "C:\\TEMP\\ZZZ", 11), 0) << temp;
  EXPECT_EQ(MSR_GetPageCount(temp), 5);
  char none[MAX_PATH] = "";
  EXPECT_EQ(MSR_AddBufferToFile(buffer_, none, 0, "", 5, 9), 0);  // first page beyond the buffer
  // A page put into the buffer as an allocator block is stored whole.
  void* bits = AllocBlock(6);
  std::memcpy(bits, "block!", 6);
  // Buffer index 5 now exists, so the range 5..5 appends one page. It is the fifth of the file,
  // read back as the six bytes.
  ASSERT_TRUE(SetBufferPage(buffer_, 5, bits, 0, 2, 0, 80, 60, 0, 1, 0, 0, 0));
  ASSERT_EQ(MSR_AddBufferToFile(buffer_, path, 0, "Block", 5, 5), 1);
  CRptsFileHandler again(path, nullptr);
  ASSERT_EQ(again.GetCountOfPages(), 5);
  void* back = again.GetPage(4, &rec, &size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(back), size), "block!");
  FreeBlock(back);
  EXPECT_EQ(MSR_AddBufferToFile(nullptr, none, 0, "", 0, 9), 0);
}

// Whether a file is a reports file, told apart from a file whose head could
// not be read: never "no reports file" for one that may be.
TEST_F(MsrFunctions, AReportsFileWhoseHeadCannotBeReadIsNoOtherFile) {
  CRptsFileHandler* h = MSR_InitRptsFileHandler(nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(MSR_MakeThisNewFile(h, "C:\\Reports\\kept.msr"), 1);
  MSR_FreeRptsFileHandler(h);
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Reports\\data.kms", 23, 0, 1));
  // The .msr name with text content, long enough to be read, shows that the name alone does not
  // make a reports file.
  std::ofstream(win::paths::ToHost("C:\\Reports\\notes.msr")) << "not a reports file, and long enough to be read";
  const struct Case {
    const char* path;
    int64_t failedRead;  // 0: none
    int32_t told;
  } cases[] = {
      {"C:\\Reports\\kept.msr", 0, 1},     {"C:\\Reports\\kept.msr", 1, -1},
      {"C:\\Reports\\data.kms", 0, 0},     {"C:\\Reports\\data.kms", 1, -1},
      {"C:\\Reports\\notes.msr", 0, 0},    {"C:\\Reports\\notes.msr", 1, -1},
      {"C:\\Reports\\missing.msr", 0, 0},  {"C:\\Reports\\missing.msr", 1, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " read " + std::to_string(c.failedRead));
    win::faults::PlanReadFailureOnce(c.failedRead);
    const int32_t told = MSR_IsValidFileEx(c.path);
    // The plan is reset after each call so the next check arms its own single failure.
    win::faults::PlanReadFailureOnce(0);
    EXPECT_EQ(told, c.told);
    win::faults::PlanReadFailureOnce(c.failedRead);
    const int valid = MSR_IsValidFile(c.path);
    win::faults::PlanReadFailureOnce(0);
    EXPECT_EQ(valid, c.told > 0 ? 1 : 0);
  }
}
