// The workstation's version, service-pack and hot-fix records, and text
// appended to configuration sections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvik32.h"
#include "testing/started_together.h"
#include "testing/workstation_root.h"
#include "win/win_registry.h"

namespace {

using WorkstationRecordsTest = WorkstationRootTest;

// Before workstation.ini exists the version lookup fails and leaves an empty string; once the file
// is written the reply is "Version " followed by the Version key, and system strings are fetched
// by their number from [System Strings].
TEST_F(WorkstationRecordsTest, VersionLevelAndRegistryBase) {
  char buf[256];
  EXPECT_FALSE(GetWorkStationVersion(buf));
  EXPECT_STREQ(buf, "");
  WriteHostFile("c/Workstation/workstation.ini",
                "[Corvane Zeph Workstation]\nVersion=6.20\nServicePackLevel=2\n[System Strings]\nString10=ZEPH-6\n");
  ASSERT_TRUE(GetWorkStationVersion(buf));
  EXPECT_STREQ(buf, "Version 6.20");
  GetWSSysString(10, buf);
  EXPECT_STREQ(buf, "ZEPH-6");
  int32_t level = -1;
  // The level is both returned and stored through the pointer, and a null pointer is accepted, as
  // the check after SetWSServicePackLevel shows.
  EXPECT_EQ(GetWSServicePackLevel(&level), 2);
  EXPECT_EQ(level, 2);
  ASSERT_TRUE(SetWSServicePackLevel(3));
  EXPECT_EQ(GetWSServicePackLevel(nullptr), 3);
  // The registry base is found only once its key exists under HKEY_LOCAL_MACHINE, so it fails here
  // and succeeds after the key is created.
  EXPECT_FALSE(GetWSSoftwareRegKey(buf, sizeof buf));
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane, Inc.\\Zeph Workstation", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  ASSERT_TRUE(GetWSSoftwareRegKey(buf, sizeof buf));
  EXPECT_STREQ(buf, "Software\\Corvane, Inc.\\Zeph Workstation");
  EXPECT_STREQ(GetZephIni(), "C:\\Workstation\\workstation.ini");
}

// Adding a number twice keeps one entry with the later text, and number 0 is refused.
TEST_F(WorkstationRecordsTest, HotFixesAreListedInRisingNumbersAndRemoved) {
  ASSERT_TRUE(AddHotFix(12, "Report footer"));
  ASSERT_TRUE(AddHotFix(3, "Library search"));
  ASSERT_TRUE(AddHotFix(12, "Report footer, again"));
  EXPECT_FALSE(AddHotFix(0, "none"));
  int32_t t = 0;
  char text[256];
  // Enumeration takes the last number seen (0 to start) and gives the next higher one, with its
  // text and time, or 0 when none is left; here 0 gives 3, 3 gives 12 and 12 gives 0.
  EXPECT_EQ(EnumWSHotFixes(0, &t, text, sizeof text), 3);
  EXPECT_STREQ(text, "Library search");
  EXPECT_GT(t, 1600000000);
  EXPECT_EQ(EnumWSHotFixes(3, &t, text, sizeof text), 12);
  EXPECT_STREQ(text, "Report footer, again");
  EXPECT_EQ(EnumWSHotFixes(12, &t, text, sizeof text), 0);
  EXPECT_TRUE(DeleteHotFix(3));
  // A second delete of the same number fails because the entry is already gone.
  EXPECT_FALSE(DeleteHotFix(3));
  EXPECT_FALSE(IsHotFixInstalled(3));
  EXPECT_EQ(EnumWSHotFixes(0, &t, text, sizeof text), 12);
}

TEST_F(WorkstationRecordsTest, TextFilesAppendToAConfigurationSection) {
  WriteHostFile("c/TEMP/h1.txt", "first\n");
  WriteHostFile("c/TEMP/h2.txt", "second\n");
  const char* cfg = "C:\\Workstation\\config.cfg";
  EXPECT_FALSE(IsAppSection(cfg, "History-ZEPH"));
  ASSERT_TRUE(AppendFileToSection(cfg, "C:\\TEMP\\h1.txt", "History-ZEPH"));
  // The section name is matched without regard to case.
  EXPECT_TRUE(IsAppSection(cfg, "history-zeph"));
  ASSERT_TRUE(AppendFileToSection(cfg, "C:\\TEMP\\h2.txt", "History-ZEPH"));
  // Appending a file that does not exist fails and adds nothing, as the final read of both texts
  // alone shows.
  EXPECT_FALSE(AppendFileToSection(cfg, "C:\\TEMP\\none.txt", "History-ZEPH"));
  HSECTION s = OpenSectionReadOnly(cfg, "History-ZEPH", nullptr);
  ASSERT_NE(s, nullptr);
  char buf[64] = {};
  const uint32_t n = ReadSection(s, buf, sizeof buf - 1);
  CloseReadSection(s);
  EXPECT_EQ(std::string(buf, n), "first\nsecond\n");
}

// Two programs appending to one section at once: both texts land.
TEST_F(WorkstationRecordsTest, AppendsByTwoProgramsAtOnceBothLand) {
  WriteHostFile("c/TEMP/a.txt", "from A\n");
  WriteHostFile("c/TEMP/b.txt", "from B\n");
  const char* cfg = "C:\\Workstation\\zeph.cfg";
  ASSERT_TRUE(AppendFileToSection(cfg, "C:\\TEMP\\a.txt", "History-ZEPH"));
  std::string want = "from A\n";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int> codes = RunStartedTogether(2, [&](int p) {
      return AppendFileToSection(cfg, p == 0 ? "C:\\TEMP\\a.txt" : "C:\\TEMP\\b.txt", "History-ZEPH") ? 0 : 1;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    HSECTION s = OpenSectionReadOnly(cfg, "History-ZEPH", nullptr);
    ASSERT_NE(s, nullptr);
    std::string text(GetSectionSize(s), '\0');
    EXPECT_EQ(ReadSection(s, text.data(), uint32_t(text.size())), text.size());
    CloseReadSection(s);
    // Each round both programs append once, "from A\n" and "from B\n" at 7 bytes each, so the
    // section grows by 14 bytes; round 0 starts at 7 bytes and must reach 21.
    EXPECT_EQ(text.size(), want.size() + 14) << "a text was lost";
    want = text;
  }
}

}  // namespace
