// The reports file: layout, slots, deletion, upgrade, write protection and
// what a failed or damaged write leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tests/kelt_test_root.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_faults.h"
#include "reportpages/reports_file.h"
#include "reportpages/msr_functions.h"
#include "testing/power_cuts.h"
#include "testing/section_bytes.h"
#include "testing/started_together.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_script.h"

namespace {

const char kFile[] = "C:\\Reports\\r.msr";

std::string Content(int i) { return "page " + std::to_string(i) + std::string(size_t(i) * 4001 % 9000, char('a' + i % 26)); }

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class ReportsFile : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    ASSERT_TRUE(CreateDirectoryA("C:\\Reports", nullptr));
  }
  void TearDown() override {
    FailSectionWrites(-1, 0);
    KeltRootTest::TearDown();
  }
  static int Add(CRptsFileHandler& h, int i, uint16_t colorMode = 2) {
    const std::string c = Content(i);
    const std::string title = "Title " + std::to_string(i);
    return h.AddPageToFile(c.data(), uint32_t(c.size()), 1, 80, 70, 2, 1, colorMode, 32767, 32767, uint16_t(i),
                           uint32_t(1000 + i), title.c_str());
  }
  // Page index's content and page number, read through a fresh handler.
  static std::string Read(const char* path, int32_t index, uint16_t* number = nullptr) {
    CRptsFileHandler h(path, nullptr);
    RptsPageRecord r{};
    uint32_t size = 0;
    void* p = h.GetPage(index, &r, &size);
    if (!p) return "<none>";
    std::string out(static_cast<char*>(p), size);
    FreeBlock(p);
    if (number) *number = r.pageNumber;
    return out;
  }
  static void WriteV1(const std::vector<int>& statuses) {
    SECTION_FILE_RECORD record{};
    ASSERT_TRUE(CreateSectionFile(&record, MSR_FILE_TYPE, 0, 0));
    HSECTFILE f = OpenSectionFile(kFile, &record, SECTION_FILE_READ_WRITE, 2);
    ASSERT_NE(f, -1);
    CloseSectionFile(f);
    std::vector<uint8_t> head(510, 0);
    head[0] = 1;
    int pages = 0;
    std::vector<uint8_t> dir;
    for (size_t i = 0; i < statuses.size(); ++i) {
      head[10 + i] = uint8_t(statuses[i]);
      if (statuses[i] != 1) continue;
      char name[16];
      std::snprintf(name, sizeof name, "MSRPage%03d", int(i + 1));
      const std::string c = Content(int(i + 1));
      PutSection(kFile, name, std::vector<uint8_t>(c.begin(), c.end()));
      RptsPageRecord r{};
      r.kind = 1;
      r.pageNumber = uint16_t(i + 1);
      const auto* p = reinterpret_cast<const uint8_t*>(&r);
      dir.insert(dir.end(), p, p + sizeof r);
      ++pages;
    }
    head[6] = uint8_t(pages);
    head[8] = uint8_t(statuses.size());
    PutSection(kFile, "MSRHeader", head);
    PutSection(kFile, "MSRSlotInfo", dir);
  }
};

}  // namespace

TEST_F(ReportsFile, NewFileLayout) {
  CRptsFileHandler h(nullptr);
  ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
  EXPECT_TRUE(IsSectionFileOfType(kFile, 790));
  EXPECT_EQ(h.GetCountOfPages(), 0);
  EXPECT_EQ(h.GetUsedSlotCount(), 0);
  EXPECT_EQ(h.GetFreeSlotCount(), 15900);
  const auto head = SectionBytes(kFile, "MSRHeader");
  ASSERT_EQ(head.size(), 1034u);
  EXPECT_EQ(head[0] | head[1] << 8, 2);
  EXPECT_EQ(Le32(head, 6), 0u);
  EXPECT_EQ(Le32(head, 10), 0u);
  EXPECT_EQ(Le32(head, 14), 1000u);
  EXPECT_TRUE(SectionExists(kFile, "MSRSlotInfo"));
  CRptsFileHandler none(nullptr);
  EXPECT_EQ(none.GetCountOfPages(), -1);
  EXPECT_EQ(none.GetFreeSlotCount(), 15900);
}

TEST_F(ReportsFile, PagesAndDirectoryRecordsAreStoredByteExact) {
  CRptsFileHandler h(nullptr);
  ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
  const std::string big(9500, 'x');  // written in pieces
  ASSERT_EQ(h.AddPageToFile(big.data(), uint32_t(big.size()), 1, 120, 60, 1, 1, 2, 0, 32767, 7, 0x01020304u,
                            "A title of more than seventy-nine characters is cut at seventy-nine, the rest zero!!"),
            1);
  ASSERT_EQ(Add(h, 2), 1);
  EXPECT_EQ(SectionBytes(kFile, "MSRPage0000001").size(), 9500u);
  const auto dir = SectionBytes(kFile, "MSRSlotInfo");
  ASSERT_EQ(dir.size(), 40u * 103);  // two records and the zeroed rest of a step
  const uint8_t words[] = {1, 0, 120, 0, 60, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0xFF, 0x7F, 7, 0, 4, 3, 2, 1};
  EXPECT_EQ(std::vector<uint8_t>(dir.begin(), dir.begin() + 22), std::vector<uint8_t>(words, words + 22));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dir[22])).size(), 79u);
  EXPECT_EQ(std::vector<uint8_t>(dir.begin() + 101, dir.begin() + 103), std::vector<uint8_t>(2, 0));
  EXPECT_EQ(Read(kFile, 1), Content(2));
  EXPECT_EQ(Read(kFile, 0), big);
  EXPECT_EQ(Read(kFile, 2), "<none>");
}

TEST_F(ReportsFile, DeletedSlotsAreNeverReused) {
  CRptsFileHandler h(nullptr);
  ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Add(h, i), 1);
  ASSERT_EQ(h.DeletePage(1), 1);
  EXPECT_FALSE(SectionExists(kFile, "MSRPage0000002"));
  auto head = SectionBytes(kFile, "MSRHeader");
  EXPECT_EQ(std::vector<uint8_t>(head.begin() + 34, head.begin() + 37), (std::vector<uint8_t>{1, 2, 1}));
  EXPECT_EQ(h.SlotOfPage(1), 3);
  uint16_t number = 0;
  EXPECT_EQ(Read(kFile, 1, &number), Content(3));
  EXPECT_EQ(number, 3);
  ASSERT_EQ(Add(h, 4), 1);
  EXPECT_TRUE(SectionExists(kFile, "MSRPage0000004"));
  EXPECT_EQ(h.GetCountOfPages(), 3);
  EXPECT_EQ(h.GetUsedSlotCount(), 4);
  // Deleting the last page moves nothing; the next add overwrites its record.
  const size_t dirLength = SectionBytes(kFile, "MSRSlotInfo").size();
  ASSERT_EQ(h.DeletePage(2), 1);
  EXPECT_EQ(SectionBytes(kFile, "MSRSlotInfo").size(), dirLength);
  ASSERT_EQ(Add(h, 5), 1);
  EXPECT_EQ(Read(kFile, 2, &number), Content(5));
  EXPECT_EQ(number, 5);
  EXPECT_EQ(h.DeletePage(3), 0);
  EXPECT_EQ(h.ReplacePage(0, "new", 3), 1);
  EXPECT_EQ(Read(kFile, 0), "new");
  EXPECT_EQ(h.ReplacePage(3, "new", 3), 0);
}

TEST_F(ReportsFile, CapacityGrowsAndTheSlotLimitHolds) {
  CRptsFileHandler h(nullptr);
  ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
  // A file whose 1000 slots were all used and deleted.
  std::vector<uint8_t> head = SectionBytes(kFile, "MSRHeader");
  head[10] = 1000 & 0xFF;
  head[11] = 1000 >> 8;
  std::fill(head.begin() + 34, head.end(), 2);
  PutSection(kFile, "MSRHeader", head);
  ASSERT_EQ(h.UseThisExistingFile(kFile), 1);
  ASSERT_EQ(Add(h, 1), 1);
  EXPECT_EQ(SectionBytes(kFile, "MSRHeader").size(), 2034u);
  EXPECT_TRUE(SectionExists(kFile, "MSRPage0001001"));
  EXPECT_EQ(Read(kFile, 0), Content(1));

  // 15900 used slots: nothing more goes in, whatever was deleted.
  head.assign(34 + 16000, 2);
  head[0] = 2;
  head[1] = 0;
  std::memset(&head[2], 0, 32);
  const int32_t used = 15900, cap = 16000, pages = 0;
  std::memcpy(&head[6], &pages, 4);
  std::memcpy(&head[10], &used, 4);
  std::memcpy(&head[14], &cap, 4);
  PutSection(kFile, "MSRHeader", head);
  ASSERT_EQ(h.UseThisExistingFile(kFile), 1);
  EXPECT_EQ(h.GetFreeSlotCount(), 0);
  EXPECT_EQ(Add(h, 2), 0);
}

TEST_F(ReportsFile, SlotRangeNormalisesColourModes) {
  CRptsFileHandler h(nullptr);
  ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
  ASSERT_EQ(Add(h, 1, 7), 1);
  ASSERT_EQ(Add(h, 2, 4), 1);
  ASSERT_EQ(Add(h, 3, 0), 1);
  RptsPageRecord* r = h.GetSlotRange(0, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(int(r[0].colorMode), 2);
  EXPECT_EQ(int(r[1].colorMode), 4);
  EXPECT_EQ(int(r[2].colorMode), 0);
  EXPECT_STREQ(r[2].title, "Title 3");
  FreeBlock(r);
  EXPECT_EQ(h.GetSlotRange(1, 3), nullptr);
  EXPECT_EQ(h.GetSlotRange(2, 1), nullptr);
}

TEST_F(ReportsFile, VersionOneFilesAreUpgradedInPlace) {
  WriteV1({1, 2, 1});
  WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", "1", GetWorkstationIniPath());
  CRptsFileHandler h(kFile, nullptr);
  ASSERT_EQ(h.GetCountOfPages(), 2);
  EXPECT_TRUE(SectionExists(kFile, "MSRPage0000001"));
  EXPECT_TRUE(SectionExists(kFile, "MSRPage0000003"));
  EXPECT_FALSE(SectionExists(kFile, "MSRPage001"));
  EXPECT_EQ(SectionBytes(kFile, "MSRHeader").size(), 1034u);
  EXPECT_EQ(Read(kFile, 0), Content(1));
  EXPECT_EQ(Read(kFile, 1), Content(3));
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
}

TEST_F(ReportsFile, UpgradeAsksFirstAndCancelKeepsTheOldFile) {
  WriteV1({1, 1});
  win::script::AnswerNextMessageBox(IDCANCEL);
  CRptsFileHandler h(kFile, nullptr);
  EXPECT_EQ(h.GetCountOfPages(), -1);
  auto log = win::script::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, "Report File Upgrade");
  EXPECT_NE(log[0].text.find("Ready to upgrade 'C:\\Reports\\r.msr'."), std::string::npos);
  EXPECT_EQ(SectionBytes(kFile, "MSRHeader").size(), 510u);
  win::script::AnswerNextMessageBox(IDOK);
  EXPECT_EQ(h.UseThisExistingFile(kFile), 1);
  EXPECT_EQ(h.GetCountOfPages(), 2);
}

TEST_F(ReportsFile, WriteProtectedFiles) {
  {
    CRptsFileHandler h(nullptr);
    ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
    ASSERT_EQ(Add(h, 1), 1);
  }
  ASSERT_TRUE(SetFileAttributesA(kFile, FILE_ATTRIBUTE_READONLY));
  CRptsFileHandler h(kFile, nullptr);
  ASSERT_EQ(h.GetCountOfPages(), 1);
  EXPECT_EQ(h.m_WriteProtected, 1);
  EXPECT_EQ(Read(kFile, 0), Content(1));
  EXPECT_EQ(Add(h, 2), 0);
  EXPECT_EQ(h.ReplacePage(0, "x", 1), 0);
  EXPECT_EQ(h.DeletePage(0), 0);
  EXPECT_EQ(Read(kFile, 0), Content(1));

  // An old file that is write-protected cannot be upgraded, so not opened.
  ASSERT_TRUE(SetFileAttributesA(kFile, FILE_ATTRIBUTE_NORMAL));
  WriteV1({1});
  ASSERT_TRUE(SetFileAttributesA(kFile, FILE_ATTRIBUTE_READONLY));
  win::script::AnswerNextMessageBox(IDOK);
  EXPECT_EQ(h.UseThisExistingFile(kFile), 0);
  auto log = win::script::MessageBoxLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "The file'C:\\Reports\\r.msr'\ncannot be upgraded because it is write protected");
  SetFileAttributesA(kFile, FILE_ATTRIBUTE_NORMAL);
}

// A write that fails at any point of adding a page leaves the earlier
// pages readable, the failed page absent, and the file still writable:
// the add's writes go in one commit, or, inside another batch of the
// thread, one by one in an order that keeps the file readable.
TEST_F(ReportsFile, FailedAddKeepsEarlierPages) {
  for (int failAt = -1; failAt < 3; ++failAt) {
    SCOPED_TRACE(failAt);
    const bool oneByOne = failAt >= 0;
    if (oneByOne) {
      ASSERT_TRUE(BeginSectionBatch("C:\\Reports\\elsewhere.msr"));
    }
    DeleteFileA(kFile);
    CRptsFileHandler h(nullptr);
    ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
    ASSERT_EQ(Add(h, 1), 1);
    ASSERT_EQ(Add(h, 2), 1);
    FailSectionWrites(oneByOne ? failAt : 0, -1);
    EXPECT_EQ(Add(h, 3), 0);
    FailSectionWrites(-1, 0);
    if (oneByOne) AbortSectionBatch("C:\\Reports\\elsewhere.msr");
    EXPECT_EQ(h.GetCountOfPages(), 2);
    CRptsFileHandler again(kFile, nullptr);
    ASSERT_EQ(again.GetCountOfPages(), 2);
    EXPECT_EQ(Read(kFile, 0), Content(1));
    EXPECT_EQ(Read(kFile, 1), Content(2));
    ASSERT_EQ(Add(h, 4), 1);
    EXPECT_EQ(Read(kFile, 2), Content(4));
  }
}

TEST_F(ReportsFile, FailedDeleteKeepsTheDirectoryInStep) {
  for (int failAt = -1; failAt < 2; ++failAt) {
    SCOPED_TRACE(failAt);
    const bool oneByOne = failAt >= 0;
    DeleteFileA(kFile);
    CRptsFileHandler h(nullptr);
    ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(Add(h, i), 1);
    if (oneByOne) {
      ASSERT_TRUE(BeginSectionBatch("C:\\Reports\\elsewhere.msr"));
    }
    FailSectionWrites(oneByOne ? failAt : 0, 1);  // one write fails, the undo goes through
    EXPECT_EQ(h.DeletePage(0), 0);
    FailSectionWrites(-1, 0);
    if (oneByOne) AbortSectionBatch("C:\\Reports\\elsewhere.msr");
    for (int i = 0; i < 3; ++i) {
      uint16_t number = 0;
      EXPECT_EQ(Read(kFile, i, &number), Content(i + 1));
      EXPECT_EQ(number, i + 1);
    }
  }
}

// An upgrade cut short by a failed rename leaves a file that the next
// open upgrades whole.
TEST_F(ReportsFile, UpgradeCutShortIsFinishedLater) {
  WriteV1({1, 2, 1, 1});
  WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", "1", GetWorkstationIniPath());
  FailSectionWrites(1, -1);
  CRptsFileHandler h(kFile, nullptr);
  EXPECT_EQ(h.GetCountOfPages(), -1);
  FailSectionWrites(-1, 0);
  ASSERT_EQ(h.UseThisExistingFile(kFile), 1);
  ASSERT_EQ(h.GetCountOfPages(), 3);
  EXPECT_EQ(Read(kFile, 0), Content(1));
  EXPECT_EQ(Read(kFile, 1), Content(3));
  EXPECT_EQ(Read(kFile, 2), Content(4));
}

// Each write of a page add failed once, or from there on: the add says 1
// and a fresh open counts the new page, or 0 and the file keeps its five
// pages; every page it counts reads.
TEST_F(ReportsFile, AnAddWhoseWriteFailsSaysWhatTheNextOpenFinds) {
  const std::string big(40000, 'p');
  const auto build = [] {
    DeleteFileA(kFile);
    CRptsFileHandler h(nullptr);
    ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(Add(h, i), 1);
  };
  const auto add = [&] {
    CRptsFileHandler h(kFile, nullptr);
    return h.AddPageToFile(big.data(), uint32_t(big.size()), 1, 80, 70, 2, 1, 2, 32767, 32767, 6, 1006, "Big");
  };
  ASSERT_NO_FATAL_FAILURE(build());
  win::faults::PlanFullOnce(0);
  ASSERT_EQ(add(), 1);
  const int64_t writes = win::faults::CountsSoFar().writes;
  for (const bool once : {true, false}) {
    int failed = 0;
    for (int64_t n = 1; n <= writes + 1; ++n) {
      SCOPED_TRACE((once ? "write " : "writes from ") + std::to_string(n) + " of " + std::to_string(writes));
      ASSERT_NO_FATAL_FAILURE(build());
      if (once) win::faults::PlanFullOnce(n);
      else win::faults::Plan(0, n);
      const int added = add();
      win::faults::PlanFullOnce(0);
      win::faults::Plan(0, 0);
      failed += added == 0;
      CRptsFileHandler again(kFile, nullptr);
      ASSERT_EQ(again.GetCountOfPages(), 5 + added);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(Read(kFile, i), Content(i + 1));
      if (added) {
        EXPECT_EQ(Read(kFile, 5), big);
      }
    }
    EXPECT_GT(failed, 0);
  }
}

// Each write of a first-format upgrade failed once, or every fourth from
// there on: the next open finds the file upgraded, or upgrades it then,
// with its pages.
TEST_F(ReportsFile, AnUpgradeWhoseWriteFailsIsWholeAtTheNextOpen) {
  WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", "1", GetWorkstationIniPath());
  const auto build = [] {
    DeleteFileA(kFile);
    WriteV1({1, 2, 1, 1, 1});
  };
  ASSERT_NO_FATAL_FAILURE(build());
  win::faults::PlanFullOnce(0);
  { ASSERT_EQ(CRptsFileHandler(kFile, nullptr).GetCountOfPages(), 4); }
  const int64_t writes = win::faults::CountsSoFar().writes;
  for (const bool once : {true, false}) {
    int failed = 0;
    for (int64_t n = 1; n <= writes + 1; n += once ? 1 : 4) {
      SCOPED_TRACE((once ? "write " : "writes from ") + std::to_string(n) + " of " + std::to_string(writes));
      ASSERT_NO_FATAL_FAILURE(build());
      if (once) win::faults::PlanFullOnce(n);
      else win::faults::Plan(0, n);
      int counted;
      { counted = CRptsFileHandler(kFile, nullptr).GetCountOfPages(); }
      win::faults::PlanFullOnce(0);
      win::faults::Plan(0, 0);
      failed += counted != 4;
      CRptsFileHandler again(kFile, nullptr);
      ASSERT_EQ(again.GetCountOfPages(), 4);
      const int slots[] = {1, 3, 4, 5};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Read(kFile, i), Content(slots[i]));
    }
    EXPECT_GT(failed, 0);
  }
}

// A replace whose write fails, alone or one by one inside another batch of
// the thread, keeps the old page and leaves no scratch section.
TEST_F(ReportsFile, FailedReplaceKeepsTheOldPage) {
  const std::string big(9000, 'n');
  for (bool oneByOne : {false, true}) {
    SCOPED_TRACE(oneByOne);
    DeleteFileA(kFile);
    CRptsFileHandler h(nullptr);
    ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
    ASSERT_EQ(Add(h, 1), 1);
    ASSERT_EQ(Add(h, 2), 1);
    if (oneByOne) {
      ASSERT_TRUE(BeginSectionBatch("C:\\Reports\\elsewhere.msr"));
    }
    FailSectionDataWrites(1);  // the first piece is not taken
    EXPECT_EQ(h.ReplacePage(0, big.data(), uint32_t(big.size())), 0);
    FailSectionDataWrites(0);
    FailSectionWrites(0, 1);  // the commit fails
    EXPECT_EQ(h.ReplacePage(1, big.data(), uint32_t(big.size())), 0);
    FailSectionWrites(-1, 0);
    if (oneByOne) AbortSectionBatch("C:\\Reports\\elsewhere.msr");
    EXPECT_EQ(Read(kFile, 0), Content(1));
    EXPECT_EQ(Read(kFile, 1), Content(2));
    EXPECT_FALSE(SectionExists(kFile, "MSRPage0000001~new"));
    EXPECT_EQ(h.ReplacePage(1, big.data(), uint32_t(big.size())), 1);
    EXPECT_EQ(Read(kFile, 1), big);
  }
}

// A header that counts fewer pages than its status bytes mark would hand
// out an older page's content for a page added later: it is refused.
TEST_F(ReportsFile, FewerPagesCountedThanMarkedAreRefused) {
  {
    CRptsFileHandler h(nullptr);
    ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
    ASSERT_EQ(Add(h, 1), 1);
    ASSERT_EQ(Add(h, 2), 1);
  }
  auto head = SectionBytes(kFile, "MSRHeader");
  const int32_t one = 1;
  std::memcpy(&head[6], &one, 4);
  PutSection(kFile, "MSRHeader", head);
  CRptsFileHandler h(kFile, nullptr);
  EXPECT_EQ(h.GetCountOfPages(), -1);
  EXPECT_EQ(Add(h, 3), 0);
  EXPECT_EQ(Read(kFile, 1), "<none>");
}

TEST_F(ReportsFile, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    int32_t pages, used, capacity;
    size_t statusBytes;
  } cases[] = {
      {"capacity beyond any file", 0, 0, 2000000000, 1000},
      {"negative capacity", 0, 0, -1000, 1000},
      {"more used than capacity", 0, 1001, 1000, 1000},
      {"more pages than used", 3, 2, 1000, 1000},
      {"negative pages", -1, 0, 1000, 1000},
      {"status table cut short", 0, 0, 1000, 10},
      {"pages without slots", 2, 2, 1000, 1000},  // both slots read deleted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRptsFileHandler h(nullptr);
    ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
    std::vector<uint8_t> head(34 + c.statusBytes, 2);
    std::memset(head.data(), 0, 34);
    head[0] = 2;
    std::memcpy(&head[6], &c.pages, 4);
    std::memcpy(&head[10], &c.used, 4);
    std::memcpy(&head[14], &c.capacity, 4);
    PutSection(kFile, "MSRHeader", head);
    EXPECT_EQ(h.UseThisExistingFile(kFile), 0);
    EXPECT_EQ(h.GetCountOfPages(), -1);
  }
  // An old header that claims more than its 500 slots.
  WriteV1({1});
  auto head = SectionBytes(kFile, "MSRHeader");
  head[8] = 0xF4;
  head[9] = 0x01 + 1;  // 756 used slots
  PutSection(kFile, "MSRHeader", head);
  WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", "1", GetWorkstationIniPath());
  CRptsFileHandler h(kFile, nullptr);
  EXPECT_EQ(h.GetCountOfPages(), -1);
}

// Two writers of one reports file, each with the header it read when it
// opened the file: each change takes the file as it is now, so neither
// overwrites the other's pages or records.
TEST_F(ReportsFile, TwoWritersOfOneFileKeepEachOthersPages) {
  CRptsFileHandler made(nullptr);
  ASSERT_EQ(made.MakeThisNewFile(kFile), 1);
  CRptsFileHandler a(kFile, nullptr), b(kFile, nullptr);
  ASSERT_EQ(Add(a, 1), 1);
  ASSERT_EQ(Add(a, 2), 1);
  ASSERT_EQ(Add(b, 3), 1);  // b opened the file when it held no page
  ASSERT_EQ(Add(a, 4), 1);
  ASSERT_EQ(b.DeletePage(0), 1);  // b's page 0 is a's first one now
  ASSERT_EQ(a.ReplacePage(2, Content(5).data(), uint32_t(Content(5).size())), 1);
  CRptsFileHandler check(kFile, nullptr);
  ASSERT_EQ(check.GetCountOfPages(), 3);
  uint16_t number = 0;
  EXPECT_EQ(Read(kFile, 0, &number), Content(2));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(Read(kFile, 1, &number), Content(3));
  EXPECT_EQ(number, 3);
  EXPECT_EQ(Read(kFile, 2), Content(5));
}

// Two processes write a report each into one new file at the same moment:
// each claims the file for its whole report, so both reports are there
// whole, one after the other.
TEST_F(ReportsFile, TwoReportsWrittenAtOnceFollowEachOtherWhole) {
  const std::vector<int> codes = RunStartedTogether(2, [](int who) {
    if (!CRptsFileHandler::ClaimFile(kFile)) return 10;
    CRptsFileHandler h(kFile, nullptr);
    if (!h.IsOpen() && !h.MakeThisNewFile(kFile)) return 11;
    int failed = 0;
    for (int k = 1; k <= 3; ++k) {
      failed += Add(h, who * 10 + k) != 1;
      usleep(20000);  // the other process has every chance to come between
    }
    CRptsFileHandler::ReleaseFile(kFile);
    return failed;
  });
  ASSERT_EQ(codes, (std::vector<int>{0, 0}));
  CRptsFileHandler check(kFile, nullptr);
  ASSERT_EQ(check.GetCountOfPages(), 6);
  uint16_t first = 0;
  Read(kFile, 0, &first);
  const int one = first / 10, other = 1 - one;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Read(kFile, k), Content(one * 10 + k + 1));
    EXPECT_EQ(Read(kFile, 3 + k), Content(other * 10 + k + 1));
  }
}

// A handle that opened the file before another one deleted a page reads
// every page with its own record: the slot and the record come from one
// reading of the file as it is now.
TEST_F(ReportsFile, APageIsReadWithItsOwnRecordAfterAnotherHandleDeletes) {
  CRptsFileHandler reader(nullptr);
  ASSERT_EQ(reader.MakeThisNewFile(kFile), 1);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(Add(reader, i), 1);
  {
    CRptsFileHandler other(kFile, nullptr);
    ASSERT_EQ(other.DeletePage(1), 1);  // page 2
  }
  for (int32_t index = 0; index < 4; ++index) {
    const int page = index == 0 ? 1 : index + 2;
    RptsPageRecord r{};
    uint32_t size = 0;
    void* p = reader.GetPage(index, &r, &size);
    ASSERT_NE(p, nullptr) << index;
    EXPECT_EQ(std::string(static_cast<char*>(p), size), Content(page)) << index;
    FreeBlock(p);
    EXPECT_EQ(+r.pageNumber, page) << index;
    EXPECT_EQ(+r.dateTime, uint32_t(1000 + page)) << index;
  }
  EXPECT_EQ(reader.GetPage(4, nullptr, nullptr), nullptr);  // the old last index
  EXPECT_EQ(reader.GetCountOfPages(), 4);
}

// A page named by its identity is found wherever it moved, and refused
// once it is gone or the file was made anew under its name.
TEST_F(ReportsFile, PagesNamedByIdentityFollowOtherHandlesChanges) {
  CRptsFileHandler viewer(nullptr);
  ASSERT_EQ(viewer.MakeThisNewFile(kFile), 1);
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(Add(viewer, i), 1);
  RptsPageId ids[4];
  RptsPageRecord* records = viewer.GetSlotRange(0, 3, ids);
  ASSERT_NE(records, nullptr);
  FreeBlock(records);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ids[i].slot, i + 1);
    EXPECT_EQ(ids[i].dateTime, uint32_t(1001 + i));
  }
  CRptsFileHandler other(kFile, nullptr);
  ASSERT_EQ(other.DeletePage(0), 1);
  ASSERT_EQ(Add(other, 9), 1);
  EXPECT_EQ(viewer.IndexOfPage(ids[0]), -1);
  EXPECT_EQ(viewer.IndexOfPage(ids[2]), 1);
  RptsPageRecord r{};
  uint32_t size = 0;
  int32_t index = -1;
  void* p = viewer.GetPageOf(ids[3], &r, &size, &index);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(p), size), Content(4));
  FreeBlock(p);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(r.pageNumber, 4);
  EXPECT_EQ(viewer.GetPageOf(ids[0], &r, &size, &index), nullptr);
  EXPECT_EQ(index, -1);
  // The ids of a range after a deleted slot skip it.
  RptsPageId now[2];
  records = viewer.GetSlotRange(1, 2, now);
  ASSERT_NE(records, nullptr);
  FreeBlock(records);
  EXPECT_EQ(now[0].slot, 3);
  EXPECT_EQ(now[1].slot, 4);
  // A file made anew gives slot 2 to another page.
  other.Close();
  ASSERT_TRUE(DeleteFileA(kFile));
  CRptsFileHandler remade(nullptr);
  ASSERT_EQ(remade.MakeThisNewFile(kFile), 1);
  ASSERT_EQ(Add(remade, 7), 1);
  ASSERT_EQ(Add(remade, 8), 1);
  EXPECT_EQ(viewer.IndexOfPage(ids[1]), -1);
  EXPECT_EQ(viewer.GetPageOf(ids[1], &r, &size), nullptr);
}

// A reports file made anew over one with five pages, killed at each file
// call or cut after each sync of the making: the next program opens the
// old file with its pages or the new empty one, never one that does not
// open; and after a kill, the next start leaves nothing beside the file.
TEST_F(ReportsFile, MadeAnewOverAnOldOneAKillOrACutAtAnyStepLeavesTheOldOrTheNew) {
  {
    CRptsFileHandler h(nullptr);
    ASSERT_EQ(h.MakeThisNewFile(kFile), 1);
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(Add(h, i), 1);
  }
  const std::string first = root_, pristine = root_ + ".pristine", kept = root_ + ".kept";
  power_cuts::CopyRoot(first, pristine);
  const auto make = [] {
    CRptsFileHandler h(nullptr);
    return MSR_MakeThisNewFile(&h, kFile);
  };
  // What the next program finds: 5 (the old file) or 0 (the new one).
  const auto pages = [] {
    if (MSR_IsValidFileEx(kFile) != 1) return -2;
    CRptsFileHandler h(nullptr);
    return MSR_UseThisExistingFile(&h, kFile) == 1 ? h.GetCountOfPages() : -3;
  };
  const auto besides = [] {
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(win::paths::ToHost("C:\\Reports")))
      if (e.path().filename() != "r.msr" && e.path().filename() != "r.msr-journal")
        names += e.path().filename().string() + " ";
    return names;
  };
  bool ended = false;
  for (int64_t step = 1; step < 200 && !ended; ++step) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE((cut ? "cut after sync " : "killed at file call ") + std::to_string(step));
      const std::string at = root_ + "." + std::to_string(step);
      power_cuts::CopyRoot(pristine, at);
      power_cuts::UseRoot(at);
      const power_cuts::Ended e = cut ? power_cuts::CutAt(step, kept, make) : power_cuts::KilledAt(step, make);
      if (cut) {
        std::filesystem::remove_all(at);
        std::filesystem::rename(kept, at);
        power_cuts::UseRoot(at);
      }
      if (!e.cut) {
        ended = true;
        EXPECT_EQ(e.result, 1);
      }
      const int found = pages();
      EXPECT_TRUE(found == 5 || found == 0) << found;
      if (e.cut) {
        // The next program's start sweeps what the killed one listed.
        win::durable::SweepDeadLists();
        EXPECT_EQ(besides(), "");
      }
      power_cuts::UseRoot(first);
      std::error_code ec;
      std::filesystem::remove_all(at, ec);
    }
  }
  EXPECT_TRUE(ended);
  std::error_code ec;
  std::filesystem::remove_all(pristine, ec);
}
