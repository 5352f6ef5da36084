// Private-profile reads and writes on real ini files.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "profile_test_root.h"
#include "testing/started_together.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

// A literal holding NULs, without the compiler's own final NUL.
template <size_t N>
std::string Z(const char (&s)[N]) {
  // N counts the literal's closing NUL, so N - 1 keeps every embedded NUL but drops that last one.
  return std::string(s, N - 1);
}

// Gives each test a fresh tolview.ini in the settings folder, holding the cases the reader must
// handle.
class ProfileIniTest : public ProfileRootTest {
 protected:
  void SetUp() override {
    ProfileRootTest::SetUp();
    // Holds a comment line, blanks around '=' and the value, quoted values, a ';' inside a value,
    // a commented-out key, an empty value, a line with no '=', a blank line, and a second section
    // whose name differs from the first only in case.
    WriteHostPath(Settings("tolview.ini"),
              "; settings of the viewer\r\n"
              "[TOLVIEW]\r\n"
              "SearchWindowWidth=200\r\n"
              "  NoiseWindowWidth   =   12   \r\n"
              "Quoted=\"  padded  \"\r\n"
              "Single='x'\r\n"
              "Comment=abc ; not a comment\r\n"
              ";Hidden=1\r\n"
              "Empty=\r\n"
              "NoEquals\r\n"
              "\r\n"
              "[Other]\r\n"
              "Key=second\r\n"
              "[tolview]\r\n"
              "SearchWindowWidth=999\r\n");
  }
  // Fills one byte past size with 'X', so the check below proves the call put a NUL right after
  // the n characters it reports.
  std::string Read(const char* section, const char* key, const char* def, DWORD size = 256) {
    std::vector<char> buf(size + 1, 'X');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, "tolview.ini");
    EXPECT_EQ(buf[n], '\0');
    return std::string(buf.data(), n);
  }
};

TEST_F(ProfileIniTest, ReadsValuesAsTheOriginalDid) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* want;
  } cases[] = {
      {"TOLVIEW", "SearchWindowWidth", "x", "200"},
      {"tolview", "searchwindowwidth", "x", "200"},  // names ignore case; first section wins
      {"TOLVIEW", "NoiseWindowWidth", "x", "12"},    // blanks around '=' and the value dropped
      {"TOLVIEW", "Quoted", "x", "  padded  "},      // surrounding quotes removed
      {"TOLVIEW", "Single", "x", "x"},
      {"TOLVIEW", "Comment", "x", "abc ; not a comment"},
      {"TOLVIEW", "Hidden", "dflt", "dflt"},         // commented-out key
      {"TOLVIEW", "Empty", "dflt", ""},              // present but empty: not the default
      {"TOLVIEW", "NoEquals", "dflt", "dflt"},
      {"TOLVIEW", "Missing", "dflt  ", "dflt"},      // default loses trailing blanks
      {"TOLVIEW", "Missing", nullptr, ""},
      {"Nowhere", "Key", "d", "d"},
      {"Other", "KEY", "d", "second"},
  };
  // Either spelling of the name finds the first section, so the 999 under the later [tolview] is
  // never read.
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.section, c.key, c.def), c.want) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileIniTest, TruncatesToTheBufferAndCountsWithoutTheNul) {
  // Section T is not in tolview.ini, so this write appends it and the file then holds abcdef under
  // T.
  WritePrivateProfileStringA("T", "K", "abcdef", "tolview.ini");
  struct Case {
    DWORD size;
    DWORD result;
    const char* text;
  } cases[] = {{1, 0, ""}, {2, 1, "a"}, {6, 5, "abcde"}, {7, 6, "abcdef"}, {50, 6, "abcdef"}};
  // Each size leaves room for size - 1 characters and a NUL, and the result counts the characters
  // only: size 6 gives "abcde" and 5, size 7 the whole "abcdef" and 6.
  for (const auto& c : cases) {
    char buf[64];
    // Filling with 'X' first makes EXPECT_STREQ fail if the call wrote no NUL.
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(GetPrivateProfileStringA("T", "K", "", buf, c.size, "tolview.ini"), c.result) << c.size;
    EXPECT_STREQ(buf, c.text);
  }
  char untouched = 'X';
  // A size of 0 writes nothing at all, not even a NUL.
  EXPECT_EQ(GetPrivateProfileStringA("T", "K", "", &untouched, 0, "tolview.ini"), 0u);
  EXPECT_EQ(untouched, 'X');
}

TEST_F(ProfileIniTest, ListsSectionsAndKeysDoubleNulEnded) {
  char buf[256];
  // With no section, the default is ignored and each section name is listed with its NUL plus one
  // more NUL; n leaves out that last NUL, hence n + 1. [TOLVIEW] and [tolview] appear as two
  // names.
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "ignored", buf, sizeof buf, "tolview.ini");
  EXPECT_EQ(std::string(buf, n + 1), Z("TOLVIEW\0Other\0tolview\0\0"));

  // Keys come from the first section matching Tolview in any case; NoEquals is listed though it
  // reads as missing, while ;Hidden and the blank line are not.
  n = GetPrivateProfileStringA("Tolview", nullptr, "ignored", buf, sizeof buf, "tolview.ini");
  EXPECT_EQ(std::string(buf, n + 1),
            Z("SearchWindowWidth\0NoiseWindowWidth\0Quoted\0Single\0Comment\0Empty\0NoEquals\0\0"));

  // Too small: the last name is cut and two NULs end the buffer.
  std::memset(buf, 'X', sizeof buf);
  // In 12 bytes, "TOLVIEW\0" takes 8, "Ot\0" 3 and the closing NUL 1; the count is 10, the size
  // less two.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, 12, "tolview.ini");
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(std::string(buf, 12), Z("TOLVIEW\0Ot\0\0"));

  // A missing section lists nothing.
  std::memset(buf, 'X', sizeof buf);
  // The default d is not copied for a list; the result is 0 with two NULs.
  EXPECT_EQ(GetPrivateProfileStringA("Nowhere", nullptr, "d", buf, sizeof buf, "tolview.ini"), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '\0');
}

TEST_F(ProfileIniTest, MissingFileGivesTheDefault) {
  char buf[32];
  SetLastError(0);
  // The result 8 is the length of "fallback"; the error code tells a missing file apart from a
  // missing key.
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "fallback", buf, sizeof buf, "absent.ini"), 8u);
  EXPECT_STREQ(buf, "fallback");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileIntA("S", "K", 77, "absent.ini"), 77u);
}

TEST_F(ProfileIniTest, ReadsIntegers) {
  WriteHostPath(Settings("ints.ini"),
            "[N]\nplain=42\nneg= -7\nhex=0x1F\ntrailing=12abc\nword=abc\nempty=\nplus=+5\n");
  struct Case {
    const char* key;
    INT def;
    UINT want;
  } cases[] = {
      {"plain", 1, 42u},       {"neg", 1, static_cast<UINT>(-7)}, {"hex", 1, 31u},
      {"trailing", 1, 12u},    {"word", 1, 0u},                   {"empty", 9, 9u},
      {"missing", -3, static_cast<UINT>(-3)}, {"plus", 1, 5u},
  };
  // "0x1F" reads as hex 31, "12abc" stops at the letters giving 12, "abc" with no digits gives 0
  // rather than the default, an empty value or a missing key gives the default, and -7 comes back
  // as the UINT with the same bits.
  for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileIntA("N", c.key, c.def, "ints.ini"), c.want) << c.key;
}

TEST_F(ProfileIniTest, WritesKeepTheRestOfTheFile) {
  const std::string path = Settings("edit.ini");
  WriteHostPath(path,
            "; head comment\r\n"
            "[A]\r\n"
            "one = 1\r\n"
            "two=2\r\n"
            "\r\n"
            "[B]\r\n"
            "x=y\r\n");
  // The match ignores case in section and key; the line keeps its own spelling one but loses the
  // blanks around '='.
  ASSERT_TRUE(WritePrivateProfileStringA("a", "ONE", "uno", "edit.ini"));   // replaced in place
  // Added after two=2, before the blank line that closes section A.
  ASSERT_TRUE(WritePrivateProfileStringA("A", "three", "3", "edit.ini"));   // after the last key
  // The expected file below shows a blank line put in before the new [C] header.
  ASSERT_TRUE(WritePrivateProfileStringA("C", "new", "v", "edit.ini"));     // new section at the end
  // Only the x=y line goes; the [B] header stays, now followed by the blank line added with [C].
  ASSERT_TRUE(WritePrivateProfileStringA("B", "x", nullptr, "edit.ini"));   // null value deletes the key
  EXPECT_EQ(ReadHostPath(path),
            "; head comment\r\n"
            "[A]\r\n"
            "one=uno\r\n"
            "two=2\r\n"
            "three=3\r\n"
            "\r\n"
            "[B]\r\n"
            "\r\n"
            "[C]\r\n"
            "new=v\r\n");
  // Deleting section A also drops the blank line after its keys, so [B] comes straight after the
  // head comment.
  ASSERT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, "edit.ini"));  // null key deletes the section
  EXPECT_EQ(ReadHostPath(path), "; head comment\r\n[B]\r\n\r\n[C]\r\nnew=v\r\n");
  // Deleting what is not there changes nothing and succeeds.
  EXPECT_TRUE(WritePrivateProfileStringA("Q", nullptr, nullptr, "edit.ini"));
  // A delete on a file that does not exist succeeds without making the file.
  EXPECT_TRUE(WritePrivateProfileStringA("Q", "k", nullptr, "nofile.ini"));
  EXPECT_FALSE(std::filesystem::exists(Settings("nofile.ini")));
}

TEST_F(ProfileIniTest, NewFileUsesCrLfAndLfFilesStayLf) {
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "fresh.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k2", "v2", "fresh.ini"));
  // A file made by a write uses CRLF, and a second write keeps it.
  EXPECT_EQ(ReadHostPath(Settings("fresh.ini")), "[S]\r\nk=v\r\nk2=v2\r\n");

  WriteHostPath(Settings("unix.ini"), "[S]\nk=v");  // no final line end
  // The unended k=v line is ended with LF first, the file's own line end, before k2 is added.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k2", "v2", "unix.ini"));
  EXPECT_EQ(ReadHostPath(Settings("unix.ini")), "[S]\nk=v\nk2=v2\n");
}

TEST_F(ProfileIniTest, ByteOrderMarkIsSkippedAndKept) {
  WriteHostPath(Settings("bom.ini"), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
  char buf[8];
  // The UTF-8 mark is skipped on read, so [S] is found on the first line.
  GetPrivateProfileStringA("S", "k", "", buf, sizeof buf, "bom.ini");
  EXPECT_STREQ(buf, "v");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "w", "bom.ini"));
  // The rewrite keeps the mark in front.
  EXPECT_EQ(ReadHostPath(Settings("bom.ini")), "\xEF\xBB\xBF[S]\r\nk=w\r\n");
}

TEST_F(ProfileIniTest, NamesMapToTheirFolders) {
  // A bare file name lands in the settings folder.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "bare", "bare.ini"));
  EXPECT_TRUE(std::filesystem::exists(Settings("bare.ini")));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "prog", "C:\\Workstation\\tolview3.ini"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/c/Workstation/tolview3.ini"));
  // Existing files are found whatever the case of the name.
  char buf[16];
  // Drive, folder and file names all match whatever their case once the file exists, as do section
  // and key.
  GetPrivateProfileStringA("s", "K", "", buf, sizeof buf, "c:\\WORKSTATION\\TOLVIEW3.INI");
  EXPECT_STREQ(buf, "prog");
  // A folder that does not exist cannot take a file.
  SetLastError(0);
  // The folder is not created, and the write fails with ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "C:\\NoSuchFolder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(ProfileIniTest, ProfileCallsUseWinIni) {
  // The profile calls that take no file name read and write win.ini in the settings folder.
  WriteHostPath(Settings("win.ini"), "[windows]\r\ndevice=Printer,winspool,LPT1:\r\n");
  char buf[64];
  // 22 is the length of "Printer,winspool,LPT1:" without its NUL.
  EXPECT_EQ(GetProfileStringA("windows", "device", "", buf, sizeof buf), 22u);
  EXPECT_STREQ(buf, "Printer,winspool,LPT1:");
  ASSERT_TRUE(WriteProfileStringA("windows", "Beep", "yes"));
  // A missing section gives the default 2.
  EXPECT_EQ(GetProfileIntA("intl", "iDigits", 2), 2u);
  // The unsuffixed GetProfileString finds the key written as Beep under the name beep.
  GetProfileString("windows", "beep", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "yes");
}

TEST_F(ProfileIniTest, SectionsReadAndReplacedWhole) {
  char buf[256];
  // A section read trims blanks around '=' and the value but, unlike a key read, keeps the quotes,
  // and lists NoEquals while leaving out ;Hidden and blank lines.
  DWORD n = GetPrivateProfileSectionA("TOLVIEW", buf, sizeof buf, "tolview.ini");
  EXPECT_EQ(std::string(buf, n + 1),
            Z("SearchWindowWidth=200\0NoiseWindowWidth=12\0Quoted=\"  padded  \"\0Single='x'\0"
              "Comment=abc ; not a comment\0Empty=\0NoEquals\0\0"));
  // The first line, 21 characters, cannot fit in 10 bytes; the count is 8, the size less two.
  n = GetPrivateProfileSectionA("TOLVIEW", buf, 10, "tolview.ini");
  EXPECT_EQ(n, 8u);

  // The new lines come NUL-separated and end with an empty string; only Other changes, as the
  // later read of SearchWindowWidth shows.
  ASSERT_TRUE(WritePrivateProfileSectionA("Other", "a=1\0b=2\0", "tolview.ini"));
  n = GetPrivateProfileSectionA("other", buf, sizeof buf, "tolview.ini");
  EXPECT_EQ(std::string(buf, n + 1), Z("a=1\0b=2\0\0"));
  EXPECT_EQ(GetPrivateProfileIntA("TOLVIEW", "SearchWindowWidth", 0, "tolview.ini"), 200u);
  // A null string deletes the section, so the read after it finds nothing.
  ASSERT_TRUE(WritePrivateProfileSectionA("Other", nullptr, "tolview.ini"));
  EXPECT_EQ(GetPrivateProfileSectionA("Other", buf, sizeof buf, "tolview.ini"), 0u);
}

// Every write replaces the file whole: a reader holding the old file sees
// the old content complete, and no temporary is left behind.
TEST_F(ProfileIniTest, WritesReplaceTheFileWhole) {
  const std::string path = Settings("tolview.ini");
  const std::string before = ReadHostPath(path);
  // Opened before the write; had the write rewritten the file in place, this descriptor would show
  // the new text.
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WritePrivateProfileStringA("TOLVIEW", "SearchWindowWidth", "300", "tolview.ini"));
  // Sixteen spare bytes let the read show any bytes past the old length.
  std::string old(before.size() + 16, '\0');
  ssize_t got = pread(fd, old.data(), old.size(), 0);
  close(fd);
  ASSERT_GE(got, 0);
  old.resize(static_cast<size_t>(got));
  EXPECT_EQ(old, before);
  EXPECT_EQ(GetPrivateProfileIntA("TOLVIEW", "SearchWindowWidth", 0, "tolview.ini"), 300u);
  int files = 0;
  // SetUp put only tolview.ini in this folder, so a count of 1 means no temporary file remains.
  for (const auto& e : std::filesystem::directory_iterator(root_ + "/c/WINDOWS")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

// Writing what the file already says changes nothing on disk: the file
// keeps its inode, so a program that saves its settings at every exit
// costs no rewrite and no sync.
TEST_F(ProfileIniTest, UnchangedWriteLeavesTheFileAlone) {
  const std::string path = Settings("tolview.ini");
  struct stat st0;
  // The inode taken here shows later whether the file was replaced.
  ASSERT_EQ(stat(path.c_str(), &st0), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("TOLVIEW", "SearchWindowWidth", "200", "tolview.ini"));
  // Deleting an absent section must also leave the file on disk as it was.
  ASSERT_TRUE(WritePrivateProfileStringA("NoSuchSection", nullptr, nullptr, "tolview.ini"));
  struct stat st1;
  ASSERT_EQ(stat(path.c_str(), &st1), 0);
  EXPECT_EQ(st0.st_ino, st1.st_ino);
  ASSERT_TRUE(WritePrivateProfileStringA("TOLVIEW", "SearchWindowWidth", "201", "tolview.ini"));
  ASSERT_EQ(stat(path.c_str(), &st1), 0);
  // A real change replaces the file, giving it a new inode.
  EXPECT_NE(st0.st_ino, st1.st_ino);
  EXPECT_EQ(GetPrivateProfileIntA("TOLVIEW", "SearchWindowWidth", 0, "tolview.ini"), 201u);
}

// A writer killed at any moment leaves the old or the new file, whole.
TEST_F(ProfileIniTest, KilledWriterLeavesAWholeFile) {
  // Long values make each write large enough that a kill may land partway through it.
  const std::string a(4000, 'a'), b(4000, 'b');
  ASSERT_TRUE(WritePrivateProfileStringA("S", "v", a.c_str(), "crash.ini"));
  for (int round = 0; round < 3; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child never stops on its own; it flips between a and b until killed, and its first
      // write puts b over the a written before the loop.
      for (unsigned i = 0;; ++i) WritePrivateProfileStringA("S", "v", (i % 2 ? a : b).c_str(), "crash.ini");
    }
    // The wait grows each round, 30, 50 then 70 ms, so the kill lands at different points of a
    // write.
    usleep(30000 + 20000 * round);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string text = ReadHostPath(Settings("crash.ini"));
    // Only the two whole files pass; the size in the message shows how a torn file looks.
    EXPECT_TRUE(text == "[S]\r\nv=" + a + "\r\n" || text == "[S]\r\nv=" + b + "\r\n") << text.size();
  }
}

// Writers in separate processes never lose each other's keys.
TEST_F(ProfileIniTest, ConcurrentWritersKeepEveryKey) {
  // 4 processes each write 25 keys of their own, 100 keys in all, into one file.
  constexpr int kProcs = 4, kKeys = 25;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        // Names p0k0 to p3k24 never clash across processes, so a missing key can only mean one
        // write lost another's.
        std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        ok = WritePrivateProfileStringA("Shared", key.c_str(), "1", "shared.ini") && ok;
      }
      // _exit skips the exit handlers and stdio flushing inherited from the parent test process;
      // the status tells the parent whether every write succeeded.
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Each child must exit normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcs; ++p)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
      EXPECT_EQ(GetPrivateProfileIntA("Shared", key.c_str(), 0, "shared.ini"), 1u) << key;
    }
}

// Writers that make one new file at once, half by "roundN.ini" and half by
// "ROUNDN.INI", end with one file holding every edit.
TEST_F(ProfileIniTest, WritersMakingAFileUnderTwoSpellingsShareOneFile) {
  constexpr int kProcs = 6, kKeys = 5, kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    // Each round uses new names, so no round finds a file left by the one before.
    const std::string lower = "round" + std::to_string(round) + ".ini";
    const std::string upper = "ROUND" + std::to_string(round) + ".INI";
    // Odd-numbered writers use the upper-case name and even ones the lower-case; each returns 0
    // only when all five of its writes succeed.
    const auto codes = RunStartedTogether(kProcs, [&](int p) {
      const std::string& name = p % 2 ? upper : lower;
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        if (!WritePrivateProfileStringA("Shared", key.c_str(), "1", name.c_str())) return 1;
      }
      return 0;
    });
    for (int c : codes) EXPECT_EQ(c, 0);
    std::vector<std::string> files;
    // Collects every entry in the settings folder whose name matches lower in any case; exactly
    // one may exist.
    for (const auto& e : std::filesystem::directory_iterator(Settings(""))) {
      const std::string n = e.path().filename().string();
      if (strcasecmp(n.c_str(), lower.c_str()) == 0) files.push_back(n);
    }
    ASSERT_EQ(files.size(), 1u) << "round " << round;
    for (int p = 0; p < kProcs; ++p)
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        // All 30 keys, 6 writers times 5, must be in the one file found.
        EXPECT_EQ(GetPrivateProfileIntA("Shared", key.c_str(), 0, files[0].c_str()), 1u) << files[0] << " " << key;
      }
  }
}

// A write whose folder cannot be claimed fails and leaves nothing behind;
// only the registry's own folder is made when missing.
TEST_F(ProfileIniTest, AWriteWhoseFolderCannotBeClaimedFails) {
  // Puts a plain file where the second path needs a folder.
  WriteHostFile("c/AFile", "a file");
  // Both paths fail: Missing does not exist, and AFile is a file, not a folder.
  for (const char* file : {"C:\\Missing\\x.ini", "C:\\AFile\\x.ini"}) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", file)) << file;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << file;
    EXPECT_FALSE(WritePrivateProfileSectionA("S", "K=v\0", file)) << file;
  }
  // The failed writes made no folder and left the blocking file as it was.
  EXPECT_FALSE(HostExists("c/Missing"));
  EXPECT_EQ(ReadHostFile("c/AFile"), "a file");
  // A delete from a folder that is not there has nothing to change.
  EXPECT_TRUE(WritePrivateProfileStringA("S", nullptr, nullptr, "C:\\Missing\\x.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("S", "K", nullptr, "C:\\Missing\\x.ini"));
  // Even after these deletes no folder exists.
  EXPECT_FALSE(HostExists("c/Missing"));
}

TEST_F(ProfileIniTest, BadArgumentsFailQuietly) {
  char buf[8];
  // A null buffer gives 0 and nothing to copy into.
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "d", nullptr, 8, "x.ini"), 0u);
  // A null file name returns the default, 1 character.
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "d", buf, sizeof buf, nullptr), 1u);
  EXPECT_STREQ(buf, "d");
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "K", "v", "x.ini"));
  // The null section sets ERROR_INVALID_PARAMETER; the empty file name is checked for failure
  // alone.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", ""));
  // Line breaks would smuggle lines into the file.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v\r\n[Evil]", "x.ini"));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K\nJ", "v", "x.ini"));
  EXPECT_FALSE(WritePrivateProfileSectionA("S", "a=1\nb=2\0", "x.ini"));
  // None of the refused writes made x.ini.
  EXPECT_FALSE(std::filesystem::exists(Settings("x.ini")));
  // A folder where the file should be is not overwritten.
  std::filesystem::create_directory(Settings("dir.ini"));
  // The write fails and the folder stays a folder.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", "dir.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(Settings("dir.ini")));
}

// Every name the writer writes, the reader finds again: a section named
// with brackets reads back and later writes go into the one section.
TEST_F(ProfileIniTest, SectionNamesWithBracketsReadBack) {
  // Each name holds '[' or ']' where a header reader could take the name to start or end.
  for (const char* name : {"Overlay [1]", "[x]", "a]b", "[", "]", "x [y] z"}) {
    // Three writes per name must reuse one section rather than add one each time.
    for (int store = 0; store < 3; ++store) {
      const std::string value = "v" + std::to_string(store);
      ASSERT_TRUE(WritePrivateProfileStringA(name, "Key", value.c_str(), "b.ini")) << name;
      char back[16] = {};
      GetPrivateProfileStringA(name, "Key", "none", back, sizeof back, "b.ini");
      EXPECT_STREQ(back, value.c_str()) << name;
    }
    const unsigned char rec[3] = {1, 2, 3};
    // The struct is stored as hex bytes plus one more byte; the expected line below reads
    // Params=01020306, and 06 equals 1+2+3.
    ASSERT_TRUE(WritePrivateProfileStructA(name, "Params", rec, 3, "b.ini"));
    unsigned char got[3] = {};
    EXPECT_TRUE(GetPrivateProfileStructA(name, "Params", got, 3, "b.ini")) << name;
    EXPECT_EQ(std::memcmp(got, rec, 3), 0) << name;
  }
  const std::string text = ReadHostPath(Settings("b.ini"));
  size_t headers = 0;
  // Counts header lines as each CRLF followed by '[', plus one if the file itself begins with '['.
  for (size_t at = text.find("\r\n["); at != std::string::npos; at = text.find("\r\n[", at + 1)) ++headers;
  // Six names give six headers: the 18 string writes and 6 struct writes added no second header
  // for any name.
  EXPECT_EQ(headers + (text.rfind("[", 0) == 0 ? 1 : 0), 6u) << text;
  // The header wraps the name in one more pair of brackets, and the section holds the last value
  // v2.
  EXPECT_NE(text.find("[Overlay [1]]\r\nKey=v2\r\nParams=01020306\r\n"), std::string::npos) << text;
}

// A key the reader would split at an '=' or take for a comment or header
// is refused rather than written where no read finds it.
TEST_F(ProfileIniTest, KeysTheReaderWouldMisreadAreRefused) {
  // A key with '=' would be split there, one begun by ';' taken as a comment, and one begun by
  // '[', even after blanks, taken as a header.
  for (const char* key : {"a=b", ";c", "[d]", " [e"}) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("S", key, "1", "k.ini")) << key;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << key;
  }
  // No refused write made k.ini.
  EXPECT_FALSE(HostExists("c/WINDOWS/k.ini"));
  // A ']' inside a key is accepted and reads back.
  EXPECT_TRUE(WritePrivateProfileStringA("S", "a]b", "1", "k.ini"));
  EXPECT_EQ(GetPrivateProfileIntA("S", "a]b", 0, "k.ini"), 1u);
}

}  // namespace
