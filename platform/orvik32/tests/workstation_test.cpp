// Workstation folders, ini path, clock and whole-file facts.
#include <chrono>
#include <cstring>
#include <string>

#include "orvik32/orvik32_dialogs.h"
#include "store_fixture.h"
#include "win/win_profile.h"

namespace {

class WorkstationTest : public StoreFixture {};

// The program directory is the workstation root, and the ini path is a pointer that stays the same
// from call to call.
TEST_F(WorkstationTest, FoldersIniPathAndClock) {
  char dir[MAX_PATH];
  ASSERT_TRUE(GetProgramDirectory(dir));
  EXPECT_STREQ(dir, "C:\\Workstation");
  const char* ini = GetWorkstationIniPath();
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini, GetWorkstationIniPath());  // stable, never freed
  EXPECT_EQ(std::strncmp(ini, "C:\\Workstation\\", 15), 0);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // GetCurrentDateTime is compared in whole seconds since the epoch and may differ from the system
  // clock by at most 5.
  EXPECT_NEAR(static_cast<double>(GetCurrentDateTime()), static_cast<double>(now), 5.0);
}

// FileExists is true only for a regular file and false for a folder; IsFileReadOnly is false for a
// file that is missing.
TEST_F(WorkstationTest, FileExistsOnlyForFiles) {
  const std::string f = Path("x.kms");
  EXPECT_FALSE(FileExists(f.c_str()));
  ASSERT_TRUE(CreateSectionFileAtPath(f.c_str(), 666, 0, 0));
  EXPECT_TRUE(FileExists(f.c_str()));
  EXPECT_TRUE(FileExists("c:\\temp\\X.KMS"));  // names found without regard to case
  EXPECT_FALSE(FileExists("C:\\TEMP"));
  EXPECT_FALSE(IsFileReadOnly(f.c_str()));
  EXPECT_FALSE(IsFileReadOnly(Path("missing").c_str()));
}

}  // namespace

namespace {
TEST_F(WorkstationTest, DefaultFoldersPerKindLeaveThePathAlone) {
  char path[] = "C:\\Data\\Runs\\a.xms";
  // The folder part, kept with its trailing backslash, is recorded under the type, and the
  // caller's buffer is left unchanged.
  SetDefaultFolderForType(path, "run");
  EXPECT_STREQ(path, "C:\\Data\\Runs\\a.xms");
  char folder[260];
  ASSERT_TRUE(GetDefaultFolderForType("run", folder));
  EXPECT_STREQ(folder, "C:\\Data\\Runs\\");
  // A type with no stored folder fails and empties the buffer.
  EXPECT_FALSE(GetDefaultFolderForType("mth", folder));
  EXPECT_STREQ(folder, "");
  // A stored folder is whole or none: never the folder its first 259
  // characters name.
  for (size_t n : {258u, 259u, 260u, 261u, 300u}) {
    SCOPED_TRACE(n);
    // "C:\Data\" is 8 characters, and padding with F brings the stored value to n characters, so
    // n=259 comes back whole while n=260 fails with an empty buffer.
    std::string stored = "C:\\Data\\";
    stored.resize(n, 'F');
    ASSERT_TRUE(WritePrivateProfileStringA("Default Folders", "run", stored.c_str(), GetWorkstationIniPath()));
    EXPECT_EQ(GetDefaultFolderForType("run", folder) != 0, n <= 259);
    EXPECT_EQ(std::string(folder), n <= 259 ? stored : "");
  }
}
}  // namespace
