// Windows-style names mapped onto the workstation root; the current folder.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "kernel_test_root.h"
#include "testing/whole_second_volume.h"
#include "win/win_host_text.h"

namespace {

class KernelPathsTest : public KernelRootTest {};

struct FullCase {
  const char* in;
  const char* full;
};

TEST_F(KernelPathsTest, FullPathFromCurrentFolder) {
  const FullCase cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\b.txt"},
      {"c:/a/b.txt", "C:\\a\\b.txt"},
      {"x.ini", "C:\\Workstation\\x.ini"},
      {"..\\x.ini", "C:\\x.ini"},
      {"C:\\..\\..\\x", "C:\\x"},
      {"C:name", "C:\\Workstation\\name"},  // relative to C's current folder
      {"D:name", "D:\\name"},                // D has no current folder but its top
      {"\\TEMP\\f", "C:\\TEMP\\f"},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"C:\\dir\\", "C:\\dir\\"},
      {"name. ", "C:\\Workstation\\name"},
      {"D:", "D:\\"},
      {"C:", "C:\\Workstation"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::paths::FullPath(c.in), c.full) << c.in;
    char buf[MAX_PATH];
    EXPECT_EQ(GetFullPathNameA(c.in, sizeof buf, buf, nullptr), std::strlen(c.full)) << c.in;
    EXPECT_STREQ(buf, c.full);
  }
}

TEST_F(KernelPathsTest, ExistingComponentsMatchWithoutCase) {
  WriteHostFile("c/Workstation/Data/Run1.D", "x");
  struct {
    const char* in;
    std::string host;
  } cases[] = {
      {"C:\\WORKSTATION\\data\\run1.d", Host("c/Workstation/Data/Run1.D")},
      {"c:\\workstation\\DATA\\New.txt", Host("c/Workstation/Data/New.txt")},
      {"data\\RUN1.D", Host("c/Workstation/Data/Run1.D")},
      {"C:DATA\\run1.D", Host("c/Workstation/Data/Run1.D")},
      {"C:\\Workstation\\Data\\..\\Data\\Run1.D", Host("c/Workstation/Data/Run1.D")},
      {"d:\\Some\\File", Host("d/Some/File")},
      // Below a folder that is not there, or a file, names stay as given.
      {"c:\\workstation\\DATA\\Missing\\data\\f.txt", Host("c/Workstation/Data/Missing/data/f.txt")},
      {"C:\\WORKSTATION\\data\\RUN1.D\\x", Host("c/Workstation/Data/Run1.D/x")},
      {"C:\\Workstation\\Data\\run1.d", Host("c/Workstation/Data/Run1.D")},
      {"settings.ini", Host("c/Workstation/settings.ini")},
  };
  for (const auto& c : cases) EXPECT_EQ(win::paths::ToHost(c.in), c.host) << c.in;
  // A Linux path outside the root is a path on the current drive.
  EXPECT_EQ(win::paths::ToHost("/usr/include"), Host("c/usr/include"));
  EXPECT_EQ(win::paths::FromHost(Host("c/Workstation/Data/Run1.D")), "C:\\Workstation\\Data\\Run1.D");
  EXPECT_EQ(win::paths::FromHost("/usr/include"), "/usr/include");
}

// A folder that has not changed for a while is listed once for the names
// looked up in it; a file put there or taken away afterwards is seen at the
// next look all the same, whatever its case.
TEST_F(KernelPathsTest, NamesPutInOrTakenFromAListedFolderAreSeenAtOnce) {
  WriteHostFile("c/Settled/Alpha.ini", "x");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the folder settles
  EXPECT_EQ(win::paths::ToHost("C:\\SETTLED\\alpha.INI"), Host("c/Settled/Alpha.ini"));
  EXPECT_EQ(win::paths::ToHost("C:\\Settled\\beta.ini"), Host("c/Settled/beta.ini"));
  WriteHostFile("c/Settled/BETA.ini", "y");
  EXPECT_EQ(win::paths::ToHost("C:\\Settled\\beta.ini"), Host("c/Settled/BETA.ini"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(win::paths::ToHost("C:\\Settled\\Beta.Ini"), Host("c/Settled/BETA.ini"));
  ASSERT_EQ(std::remove(Host("c/Settled/BETA.ini").c_str()), 0);
  EXPECT_EQ(win::paths::ToHost("C:\\Settled\\Beta.Ini"), Host("c/Settled/Beta.Ini"));
  ASSERT_EQ(std::rename(Host("c/Settled/Alpha.ini").c_str(), Host("c/Settled/ALPHA.ini").c_str()), 0);
  EXPECT_EQ(win::paths::ToHost("C:\\Settled\\alpha.ini"), Host("c/Settled/ALPHA.ini"));
}

// On a volume that keeps whole seconds, a name another process puts in a
// listed folder within the second of the listing leaves the folder's times
// as they were: it is seen at the next look all the same, and an open by
// another case finds the file instead of making a second one.
TEST_F(KernelPathsTest, NamesPutInWithinTheSecondOfAListingAreSeenOnAWholeSecondVolume) {
  WholeSecondVolume volume(Host("c/Coarse"));
  if (!volume.mounted()) GTEST_SKIP() << volume.why();
  // A second crossed before the name is put in shows nothing: tried again.
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 5) << "no listing and name put in within one second";
    const std::string folder = "c/Coarse/Run" + std::to_string(attempt);
    const std::string upper = "C:\\Coarse\\Run" + std::to_string(attempt) + "\\F000003.DAT";
    WholeSecondVolume::WaitForNextSecond();
    WriteHostFile(folder + "/f000001.dat", "1");
    struct stat listed {};
    ASSERT_EQ(stat(Host(folder).c_str(), &listed), 0);
    ASSERT_EQ(listed.st_ctim.tv_nsec, 0);
    // Past the settling time of a volume that keeps fine times.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(win::paths::ToHost(upper), Host(folder + "/F000003.DAT"));
    WriteHostFile(folder + "/f000003.dat", "3");
    struct stat put {};
    ASSERT_EQ(stat(Host(folder).c_str(), &put), 0);
    if (put.st_ctim.tv_sec != listed.st_ctim.tv_sec) continue;
    EXPECT_EQ(win::paths::ToHost(upper), Host(folder + "/f000003.dat"));
    HANDLE h =
        CreateFileA(upper.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(HostExists(folder + "/F000003.DAT"));
    EXPECT_EQ(ReadHostFile(folder + "/f000003.dat"), "3");
    break;
  }
}

// No path a library builds or reads reaches outside the root: Linux paths
// are taken as such only under the root or when the host allowed them (a
// file and the companions that share its name up to the first dot).
TEST_F(KernelPathsTest, OnlyRootAndAllowedLinuxPathsLeaveTheDrives) {
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  WriteHostPath(outside + "/Run7.kms", "run");
  WriteHostPath(outside + "/secret.txt", "secret");
  WriteHostFile("c/Workstation/Data/Run1.D", "x");
  const std::string rootTail = root_.substr(1);
  struct {
    std::string in;
    std::string host;
  } before[] = {
      {"/etc/passwd", Host("c/etc/passwd")},
      {"//etc/passwd", Host("c/etc/passwd")},
      {"/" + rootTail + "/../../etc/passwd", Host("c/etc/passwd")},
      {"C:\\..\\..\\..\\etc\\passwd", Host("c/etc/passwd")},
      {"C:/../../etc/passwd", Host("c/etc/passwd")},
      {"\\\\server\\share\\x", Host("c/server/share/x")},
      {"..\\..\\..\\..\\etc", Host("c/etc")},
      {outside + "/Run7.kms", Host("c" + outside + "/Run7.kms")},
      // Under the root a Linux path stays one (what ToHost hands out).
      {Host("c/Workstation/Data/run1.d"), Host("c/Workstation/Data/Run1.D")},
      {root_ + "/c/Workstation/../Workstation/Data/Run1.D", Host("c/Workstation/Data/Run1.D")},
  };
  for (const auto& c : before) EXPECT_EQ(win::paths::ToHost(c.in), c.host) << c.in;
  EXPECT_EQ(win::paths::FullPath("/etc/passwd"), "C:\\etc\\passwd");
  EXPECT_EQ(GetFileAttributesA("/etc/passwd"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CreateFileA((outside + "/secret.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);

  EXPECT_FALSE(win::paths::AllowHostPath("relative/x.kms"));
  EXPECT_FALSE(win::paths::AllowHostPath("/"));
  ASSERT_TRUE(win::paths::AllowHostPath(outside + "/run7.KMS"));
  struct {
    std::string in;
    bool usable;
  } after[] = {
      {outside + "/run7.kms", true},
      {outside + "/RUN7.mth", true},          // its method beside it
      {outside + "/Run7.kms.~12-3", true},    // a temporary copy of it
      {outside + "/x/../Run7.FIN", true},
      {outside + "/secret.txt", false},
      {outside + "/Run77.kms", false},
      {outside + "/Run7", false},
      {outside + "/sub/Run7.kms", false},
      {outside, false},
      {"/etc/passwd", false},
  };
  for (const auto& c : after) {
    EXPECT_EQ(win::paths::IsUsableHostPath(c.in), c.usable) << c.in;
    EXPECT_EQ(win::paths::ToHost(c.in).compare(0, root_.size(), root_) != 0, c.usable) << c.in;
  }
  EXPECT_EQ(win::paths::ToHost(outside + "/RUN7.KMS"), outside + "/Run7.kms");
  EXPECT_NE(GetFileAttributesA((outside + "/Run7.kms").c_str()), INVALID_FILE_ATTRIBUTES);
  std::error_code ec;
  std::filesystem::remove_all(outside, ec);
}

// The workstation names its files in its code page (Windows-1252), the file
// system in UTF-8: a name crosses converted both ways, so that a file made
// under a name with accents is found under it, lists under it, and a Linux
// path the host was given in UTF-8 comes back in the code page.
TEST_F(KernelPathsTest, NamesCrossBetweenTheCodePageAndUtf8BothWays) {
  struct Case {
    const char* workstation;  // Windows-1252
    const char* host;         // UTF-8
  } cases[] = {
      {"Probe \xE4 1.kms", "Probe \xC3\xA4 1.kms"},                 // ä
      {"Stra\xDF" "e \xB5g.txt", "Stra\xC3\x9F" "e \xC2\xB5g.txt"},  // ß, µ
      {"\x80 \xE9t\xE9 \xB0" "C.csv", "\xE2\x82\xAC \xC3\xA9t\xC3\xA9 \xC2\xB0" "C.csv"},  // €, é, °
      {"plain.kms", "plain.kms"},
  };
  ASSERT_TRUE(CreateDirectoryA("C:\\M\xFC" "ller", nullptr));  // Müller
  EXPECT_TRUE(std::filesystem::is_directory(Host("c/M\xC3\xBCller")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(win::paths::HostText(c.workstation), +c.host);
    EXPECT_EQ(win::paths::WorkstationText(c.host), +c.workstation);
    const std::string path = std::string("C:\\M\xFC" "ller\\") + c.workstation;
    EXPECT_EQ(win::paths::ToHost(path), Host("c/M\xC3\xBCller/") + c.host);
    // What ToHost hands out is a path as it stands (a temporary beside it too).
    EXPECT_EQ(win::paths::ToHost(win::paths::ToHost(path)), Host("c/M\xC3\xBCller/") + c.host);
    EXPECT_EQ(win::paths::ToHost(win::paths::ToHost(path) + ".~1-2"), Host("c/M\xC3\xBCller/") + c.host + ".~1-2");
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(std::filesystem::exists(Host("c/M\xC3\xBCller/") + c.host));
    EXPECT_EQ(win::paths::FromHost(Host("c/M\xC3\xBCller/") + c.host), path);
    // The folder's listing names it as the workstation does.
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((std::string("C:\\M\xFC" "ller\\") + c.workstation).c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, c.workstation);
    FindClose(find);
  }
  // A Linux path outside the root, allowed in the host's UTF-8, is used in
  // the code page.
  char tmpl[] = "/tmp/kelt-outside-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string outside = tmpl;
  WriteHostPath(outside + "/Probe \xC3\xA4 1.kms", "run");
  ASSERT_TRUE(win::paths::AllowHostPath(outside + "/Probe \xC3\xA4 1.kms"));
  const std::string given = win::paths::FromHost(outside + "/Probe \xC3\xA4 1.kms");
  EXPECT_EQ(given, outside + "/Probe \xE4 1.kms");
  EXPECT_EQ(win::paths::ToHost(given), outside + "/Probe \xC3\xA4 1.kms");
  EXPECT_NE(GetFileAttributesA(given.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(win::paths::FullPath(given), given);
  // Characters the code page lacks become "?"; bytes that are no UTF-8 keep.
  EXPECT_EQ(win::paths::WorkstationText("\xE2\x86\x92 \xE4"), "? \xE4");
  std::error_code ec;
  std::filesystem::remove_all(outside, ec);
}

TEST_F(KernelPathsTest, CurrentFolderMovesRelativeNames) {
  WriteHostFile("c/Workstation/Data/Run1.D", "x");
  char buf[MAX_PATH];
  ASSERT_EQ(GetCurrentDirectoryA(sizeof buf, buf), std::strlen("C:\\Workstation"));
  EXPECT_STREQ(buf, "C:\\Workstation");
  // A name converted before the move is converted anew after it.
  EXPECT_EQ(win::paths::ToHost("run1.d"), Host("c/Workstation/run1.d"));

  ASSERT_TRUE(SetCurrentDirectoryA("data"));
  GetCurrentDirectoryA(sizeof buf, buf);
  EXPECT_STREQ(buf, "C:\\Workstation\\data");
  EXPECT_EQ(win::paths::ToHost("run1.d"), Host("c/Workstation/Data/Run1.D"));
  EXPECT_EQ(win::paths::ToHost("C:RUN1.D"), Host("c/Workstation/Data/Run1.D"));
  EXPECT_NE(GetFileAttributesA("Run1.D"), INVALID_FILE_ATTRIBUTES);

  // Too small a buffer: the size needed, terminator counted.
  EXPECT_EQ(GetCurrentDirectoryA(4, buf), std::strlen("C:\\Workstation\\data") + 1);

  EXPECT_FALSE(SetCurrentDirectoryA("C:\\nowhere"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(SetCurrentDirectoryA("Run1.D"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  // A new root starts again in the program folder.
  win::paths::ResetRoot();
  GetCurrentDirectoryA(sizeof buf, buf);
  EXPECT_STREQ(buf, "C:\\Workstation");
  EXPECT_EQ(win::paths::ToHost("run1.d"), Host("c/Workstation/run1.d"));
}

TEST_F(KernelPathsTest, FullPathNameGivesFilePartAndNeededSize) {
  char buf[MAX_PATH];
  char* part = nullptr;
  ASSERT_EQ(GetFullPathNameA("sub\\file.txt", sizeof buf, buf, &part), std::strlen("C:\\Workstation\\sub\\file.txt"));
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "file.txt");
  EXPECT_EQ(GetFullPathNameA("C:\\dir\\", sizeof buf, buf, &part), 7u);
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(GetFullPathNameA("file.txt", 5, buf, nullptr), std::strlen("C:\\Workstation\\file.txt") + 1);
  EXPECT_EQ(GetFullPathNameA(nullptr, sizeof buf, buf, nullptr), 0u);
}

}  // namespace

namespace {

// Spellings of C:\Workstation\Data\water.kms the file system accepts.
std::vector<std::string> SpellingsOfWater(const std::string& root) {
  return {"C:\\Workstation\\Data\\water.kms",
          "C:\\Workstation\\Data\\water.kms ",
          "C:\\Workstation\\Data\\water.kms.",
          "C:\\Workstation\\Data\\.\\water.kms",
          "C:\\Workstation\\Data\\x\\..\\water.kms",
          "C:/Workstation/Data/water.kms",
          "c:\\WORKSTATION\\data\\WATER.KMS",
          "Data\\water.kms",
          "..\\Workstation\\Data\\water.kms",
          root + "/c/workstation/DATA/Water.kms",
          root + "/c/Workstation/Data/../Data/water.kms"};
}

}  // namespace

TEST_F(KernelPathsTest, EverySpellingOfAFileIsThatFile) {
  WriteHostFile("c/Workstation/Data/water.kms", "run");
  WriteHostFile("c/Workstation/Data/other.kms", "run");
  std::filesystem::create_symlink(Host("c/Workstation/Data/water.kms"), Host("c/Workstation/linked.kms"));
  for (const std::string& a : SpellingsOfWater(root_)) {
    EXPECT_TRUE(win::paths::SameFile(a, "C:\\Workstation\\Data\\water.kms")) << a;
    EXPECT_TRUE(win::paths::SameFile("C:\\Workstation\\linked.kms", a)) << a;
    EXPECT_FALSE(win::paths::SameFile(a, "C:\\Workstation\\Data\\other.kms")) << a;
    EXPECT_FALSE(win::paths::SameFile(a, "C:\\Workstation\\Data\\water.kms.bak")) << a;
    EXPECT_TRUE(win::paths::LiesInside(a, "C:\\Workstation\\Data")) << a;
    EXPECT_TRUE(win::paths::LiesInside(a, root_ + "/c/WORKSTATION/")) << a;
    EXPECT_FALSE(win::paths::LiesInside(a, "C:\\Workstation\\Data\\water.kms")) << a;
    EXPECT_FALSE(win::paths::LiesInside(a, "C:\\Workstation\\Dat")) << a;
  }
  // Names not there yet are one file when a creation would make one.
  EXPECT_TRUE(win::paths::SameFile("C:\\Out\\new.csv ", "c:/out/x/../NEW.csv"));
  EXPECT_FALSE(win::paths::SameFile("C:\\Out\\new.csv", "C:\\Out\\new.txt"));
  EXPECT_FALSE(win::paths::SameFile("", ""));
}

TEST_F(KernelPathsTest, APathClimbingOutOfAFolderDoesNotLieInsideIt) {
  WriteHostFile("c/Workstation/bin/quant.dll", "dll");
  WriteHostFile("c/data/victim.txt", "victim");
  std::filesystem::create_symlink(Host("c/data"), Host("c/Workstation/bin/out"));
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"C:\\Workstation\\bin\\quant.dll", true},
      {"C:\\Workstation\\bin\\new\\deeper.txt", true},
      {"C:\\Workstation\\bin\\..\\..\\escape1.txt", false},
      {"C:\\Workstation\\bin\\..\\bin2\\x.txt", false},
      {"C:\\Workstation\\bin\\..\\..\\..\\..\\..\\Workstation\\bin\\quant.dll", true},
      {"C:\\Workstation\\bin\\out\\victim.txt", false},  // a link that leads out
      {"C:\\Workstation\\bin", false},
      {"C:\\Workstation\\bin\\.", false},
      {"D:\\Workstation\\bin\\quant.dll", false},
  };
  for (const auto& c : cases) EXPECT_EQ(win::paths::LiesInside(c.path, "C:\\Workstation\\bin"), c.inside) << c.path;
}
