// Whole records stored as hexadecimal text with a checksum byte.
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "profile_test_root.h"
#include "testing/started_together.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

using ProfileStructTest = ProfileRootTest;

TEST_F(ProfileStructTest, StoresUpperCaseHexAndTheByteSum) {
  const unsigned char rec[] = {0x01, 0xAB, 0xFF, 0x00, 0x7e};
  ASSERT_TRUE(WritePrivateProfileStructA("GroupActiveMSP", "Params", rec, sizeof rec, "tolview3.ini"));
  // 0x01 + 0xAB + 0xFF + 0x7E = 0x229 -> checksum 0x29.
  EXPECT_EQ(ReadHostPath(Settings("tolview3.ini")), "[GroupActiveMSP]\r\nParams=01ABFF007E29\r\n");
  unsigned char back[sizeof rec] = {};
  ASSERT_TRUE(GetPrivateProfileStructA("groupactivemsp", "params", back, sizeof back, "tolview3.ini"));
  EXPECT_EQ(std::memcmp(back, rec, sizeof rec), 0);
}

TEST_F(ProfileStructTest, LargeRecordRoundTrips) {
  std::vector<unsigned char> rec(960);
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<unsigned char>(i * 37 + 11);
  ASSERT_TRUE(WritePrivateProfileStruct("KELTDefChroPrefs", "Params", rec.data(), 960, "tolview3.ini"));
  std::vector<unsigned char> back(960);
  ASSERT_TRUE(GetPrivateProfileStruct("KELTDefChroPrefs", "Params", back.data(), 960, "tolview3.ini"));
  EXPECT_EQ(back, rec);
  // The same record read with another size is refused.
  EXPECT_FALSE(GetPrivateProfileStructA("KELTDefChroPrefs", "Params", back.data(), 959, "tolview3.ini"));
  EXPECT_FALSE(GetPrivateProfileStructA("KELTDefChroPrefs", "Params", back.data(), 478, "tolview3.ini"));
}

TEST_F(ProfileStructTest, RefusesDamagedValuesAndLeavesTheRecordAlone) {
  // A 3-byte record {0x10, 0x20, 0x30}: checksum 0x60.
  struct Case {
    const char* stored;
    bool accepted;
  } cases[] = {
      {"10203060", true},
      {"10203061", false},    // wrong checksum
      {"102030", false},      // checksum missing
      {"1020306000", false},  // one byte too many
      {"102030600", false},   // odd length
      {"10G03060", false},    // not hexadecimal
      {"10 203060", false},
      {"10203060 ", true},    // trailing blanks are not part of the value
      {"10203060", true},
      {"", false},
  };
  for (const auto& c : cases) {
    WriteHostPath(Settings("s.ini"), std::string("[S]\r\nParams=") + c.stored + "\r\n");
    std::array<unsigned char, 3> rec = {0xEE, 0xEE, 0xEE};
    EXPECT_EQ(GetPrivateProfileStructA("S", "Params", rec.data(), 3, "s.ini"), c.accepted ? TRUE : FALSE)
        << '"' << c.stored << '"';
    if (c.accepted) {
      EXPECT_EQ(rec, (std::array<unsigned char, 3>{0x10, 0x20, 0x30}));
    } else {
      EXPECT_EQ(rec, (std::array<unsigned char, 3>{0xEE, 0xEE, 0xEE})) << c.stored;
    }
  }
  // Lower-case digits written by hand still read.
  WriteHostPath(Settings("s.ini"), "[S]\r\nParams=0aff09\r\n");
  unsigned char two[2];
  EXPECT_TRUE(GetPrivateProfileStructA("S", "Params", two, 2, "s.ini"));
  EXPECT_EQ(two[0], 0x0A);
  EXPECT_EQ(two[1], 0xFF);
}

TEST_F(ProfileStructTest, MissingKeysAndNullRecords) {
  unsigned char rec[4] = {};
  EXPECT_FALSE(GetPrivateProfileStructA("S", "Params", rec, 4, "none.ini"));
  EXPECT_FALSE(GetPrivateProfileStructA("S", "Params", nullptr, 4, "none.ini"));
  const unsigned char data[4] = {1, 2, 3, 4};
  ASSERT_TRUE(WritePrivateProfileStructA("S", "Params", data, 4, "p.ini"));
  ASSERT_TRUE(WritePrivateProfileStructA("S", "Other", data, 4, "p.ini"));
  // A null record deletes the key.
  ASSERT_TRUE(WritePrivateProfileStructA("S", "Params", nullptr, 4, "p.ini"));
  EXPECT_FALSE(GetPrivateProfileStructA("S", "Params", rec, 4, "p.ini"));
  EXPECT_TRUE(GetPrivateProfileStructA("S", "Other", rec, 4, "p.ini"));
}

// A reader tells a file it could not read from one that holds no record:
// only for the second may it write defaults.
TEST_F(ProfileStructTest, TheLastErrorSaysWhyNoRecordWasRead) {
  const unsigned char data[2] = {7, 9};
  ASSERT_TRUE(WritePrivateProfileStructA("S", "Params", data, 2, "p.ini"));
  struct Case {
    const char* what;
    const char* section;
    UINT size;
    const char* file;
    DWORD error;
  } cases[] = {
      {"no file", "S", 2, "none.ini", ERROR_FILE_NOT_FOUND},
      {"no section", "T", 2, "p.ini", ERROR_FILE_NOT_FOUND},
      {"another size", "S", 3, "p.ini", ERROR_INVALID_DATA},
      {"a folder in its place", "S", 2, "dir.ini", ERROR_ACCESS_DENIED},
  };
  std::filesystem::create_directories(Settings("dir.ini"));
  for (const auto& c : cases) {
    unsigned char rec[3] = {};
    SetLastError(0);
    EXPECT_FALSE(GetPrivateProfileStructA(c.section, "Params", rec, c.size, c.file)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  WriteHostPath(Settings("bad.ini"), "[S]\r\nParams=070911\r\n");  // checksum 0x10 due
  unsigned char rec[2] = {};
  EXPECT_FALSE(GetPrivateProfileStructA("S", "Params", rec, 2, "bad.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
}

// A file the reader has no right to read (mode 000, read by a user other
// than root in a child) is unreadable, not missing; a write to it is
// refused and leaves it as it was.
TEST_F(ProfileStructTest, AFileWithoutTheRightToReadItIsUnreadable) {
  const unsigned char data[2] = {7, 9};
  ASSERT_TRUE(WritePrivateProfileStructA("S", "Params", data, 2, "p.ini"));
  const std::string before = ReadHostPath(Settings("p.ini"));
  for (auto p = std::filesystem::path(Settings("p.ini")).parent_path(); p.string().size() >= root_.size();
       p = p.parent_path())
    chmod(p.c_str(), 0777);
  chmod(Settings("p.ini").c_str(), 0);
  const std::vector<int> codes = RunStartedTogether(1, [](int) {
    if (geteuid() == 0 && setuid(65534) != 0) return 99;
    unsigned char rec[2] = {};
    if (GetPrivateProfileStructA("S", "Params", rec, 2, "p.ini")) return 1;
    if (GetLastError() != ERROR_ACCESS_DENIED) return 2;
    const unsigned char other[2] = {1, 1};
    if (WritePrivateProfileStructA("S", "Params", other, 2, "p.ini")) return 3;
    return 0;
  });
  chmod(Settings("p.ini").c_str(), 0644);
  EXPECT_EQ(codes, std::vector<int>{0});
  EXPECT_EQ(ReadHostPath(Settings("p.ini")), before);
}

}  // namespace
