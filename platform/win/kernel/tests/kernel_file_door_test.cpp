// What a name reaches is judged before anything goes through it: a link out
// of the root, a FIFO or a device is no file, a second name of an outside
// file is replaced, never written through, and a stale name is no one's.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kernel_test_root.h"
#include "testing/answer_in_time.h"
#include "win/win_file_door.h"
#include "win/win_file_replace.h"
#include "win/win_gdi.h"
#include "win/win_locks.h"
#include "win/win_metafile.h"
#include "win/win_profile.h"
#include "win/win_shell.h"
#include "win/win_stdio.h"

namespace {

namespace fs = std::filesystem;

constexpr char kOutsideText[] = "OUTSIDE-ONLY TEXT 5f2e\n";

enum class Plant { LinkOut, HardLink, Fifo, DevNull, Stale };
const char* PlantName(Plant p) {
  switch (p) {
    case Plant::LinkOut: return "link out of the root";
    case Plant::HardLink: return "hard link to an outside file";
    case Plant::Fifo: return "FIFO";
    case Plant::DevNull: return "link to /dev/null";
    case Plant::Stale: return "stale text";
  }
  return "?";
}
constexpr Plant kPlants[] = {Plant::LinkOut, Plant::HardLink, Plant::Fifo, Plant::DevNull, Plant::Stale};

// A call in a child process: a call that waits on a FIFO fails the test
// instead of hanging the suite.
int Guarded(const std::function<int()>& call) { return AnswerInTime(call); }

class FileDoorTest : public KernelRootTest {
 protected:
  void SetUp() override {
    KernelRootTest::SetUp();
    char tmpl[] = "/tmp/kelt-outside-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    outside_ = tmpl;
    outsideFile_ = outside_ + "/victim.txt";
    WriteHostPath(outsideFile_, kOutsideText);
    chmod(outsideFile_.c_str(), 0444);
    struct stat st;
    ASSERT_EQ(stat(outsideFile_.c_str(), &st), 0);
    outsideIno_ = st.st_ino;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(outside_, ec);
    KernelRootTest::TearDown();
  }

  // Puts the plant at a Linux path under the root.
  void PlantAt(const std::string& host, Plant p) const {
    fs::create_directories(fs::path(host).parent_path());
    std::error_code ec;
    fs::remove(host, ec);
    switch (p) {
      case Plant::LinkOut: fs::create_symlink(outsideFile_, host); break;
      case Plant::HardLink: fs::create_hard_link(outsideFile_, host); break;
      case Plant::Fifo: ASSERT_EQ(mkfifo(host.c_str(), 0666), 0); break;
      case Plant::DevNull: fs::create_symlink("/dev/null", host); break;
      case Plant::Stale: WriteHostPath(host, "stale text a killed run left\n"); break;
    }
  }

  // The outside file keeps its content, mode and inode.
  void ExpectOutsideWhole(const std::string& what) const {
    struct stat st;
    ASSERT_EQ(stat(outsideFile_.c_str(), &st), 0) << what;
    EXPECT_EQ(ReadHostPath(outsideFile_), kOutsideText) << what;
    EXPECT_EQ(st.st_mode & 07777, 0444u) << what;
    EXPECT_EQ(st.st_ino, outsideIno_) << what;
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode)) << what;
  }

  // No file of the workstation holds the outside text, but the outside
  // file's own second name where one was planted.
  void ExpectNoOutsideTextInside(const std::string& what) const {
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
      struct stat st;
      if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino == outsideIno_) continue;
      EXPECT_EQ(ReadHostPath(it->path()).find(kOutsideText), std::string::npos) << what << ": " << it->path();
    }
  }

  bool IsRegularOneLink(const std::string& host) const {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  }

  std::string outside_, outsideFile_;
  ino_t outsideIno_ = 0;
};

// The lock files of a claim are the platform's own: whatever lies at their
// names is removed and the lock file made anew.
TEST_F(FileDoorTest, AClaimsLockFilesAreMadeAnewWhateverLiesThere) {
  WriteHostFile("c/Work/data.txt", "the data");
  for (Plant p : kPlants) {
    const std::string what = PlantName(p);
    const std::string byPath = win::locks::LockFile("C:\\Work\\data.txt", win::locks::ClaimKind::Change);
    struct stat data;
    ASSERT_EQ(stat(Host("c/Work/data.txt").c_str(), &data), 0);
    char id[64];
    std::snprintf(id, sizeof id, "/i%016llx-%016llx-change.lck", static_cast<unsigned long long>(data.st_dev),
                  static_cast<unsigned long long>(data.st_ino));
    const std::string byId = root_ + "/.claims" + id;
    PlantAt(byPath, p);
    PlantAt(byId, p);
    const int answer = Guarded([&] {
      if (!win::locks::Claim("C:\\Work\\data.txt", "tester", 0, win::locks::ClaimKind::Change)) return 1;
      if (!IsRegularOneLink(byPath) || !IsRegularOneLink(byId)) return 2;
      return win::locks::Release("C:\\Work\\data.txt", win::locks::ClaimKind::Change) ? 0 : 3;
    });
    EXPECT_EQ(answer, 0) << what;
    ExpectOutsideWhole(what);
    EXPECT_EQ(ReadHostFile("c/Work/data.txt"), "the data") << what;
    // Asking who holds the file reads none of it either.
    PlantAt(byPath, p);
    EXPECT_EQ(Guarded([] { return win::locks::CurrentOwner("C:\\Work\\data.txt", nullptr, win::locks::ClaimKind::Change) ? 1 : 0; }), 0)
        << what;
    ExpectOutsideWhole(what);
  }
}

// The claims' own folder is never a link out of the root.
TEST_F(FileDoorTest, AClaimsFolderThatLeadsOutIsMadeAnew) {
  WriteHostFile("c/Work/data.txt", "the data");
  fs::remove_all(root_ + "/.claims");
  fs::create_directory_symlink(outside_, root_ + "/.claims");
  ASSERT_TRUE(win::locks::Claim("C:\\Work\\data.txt", "tester", 0));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ + "/.claims")));
  EXPECT_TRUE(win::locks::Release("C:\\Work\\data.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);
  ExpectOutsideWhole("claims folder");
}

// A stale scratch list names only the workstation's temporaries: a name
// outside the root, one that climbs out of it or one through a folder that
// leads out is never removed.
TEST_F(FileDoorTest, AStaleScratchListRemovesOnlyTheRootsOwnTemporaries) {
  chmod(outsideFile_.c_str(), 0644);
  WriteHostPath(outsideFile_ + "-journal", "outside journal");
  WriteHostPath(outside_ + "/other.txt", "outside");
  fs::create_directories(Host("c/TEMP"));
  fs::create_directory_symlink(outside_, Host("c/TEMP/out"));
  WriteHostFile("c/TEMP/LEFT1.TMP", "left by a killed run");
  const std::string list = root_ + "/.scratch/4194000-0.lst";
  WriteHostPath(list, outsideFile_ + "\n" + Host("c/TEMP/../../../") + fs::path(outside_).filename().string() +
                          "/other.txt\n" + Host("c/TEMP/out/other.txt") + "\n" + Host("c/TEMP//LEFT1.TMP") + "\n" +
                          Host("c/TEMP/LEFT1.TMP") + "\n");
  const auto makeOne = [] {
    char name[MAX_PATH];
    return GetTempFileNameA("C:\\TEMP", "tst", 0, name) != 0 ? 0 : 1;
  };
  EXPECT_EQ(Guarded(makeOne), 0);
  EXPECT_EQ(ReadHostPath(outsideFile_), kOutsideText);
  EXPECT_EQ(ReadHostPath(outsideFile_ + "-journal"), "outside journal");
  EXPECT_EQ(ReadHostPath(outside_ + "/other.txt"), "outside");
  EXPECT_FALSE(HostExists("c/TEMP/LEFT1.TMP"));  // the root's own, as the list wrote it
  // A list that is a FIFO, or a link to an outside list, is no list: never
  // waited on, never read.
  WriteHostPath(outside_ + "/named.lst", outsideFile_ + "\n");
  fs::create_symlink(outside_ + "/named.lst", root_ + "/.scratch/4194002-0.lst");
  ASSERT_EQ(mkfifo((root_ + "/.scratch/4194001-0.lst").c_str(), 0666), 0);
  EXPECT_EQ(Guarded(makeOne), 0);
  EXPECT_EQ(ReadHostPath(outsideFile_), kOutsideText);
}

// Every call that opens, creates, copies, replaces or changes a name
// answers at once, finds no file where the door finds none, replaces the
// name where it writes, and changes nothing outside.
TEST_F(FileDoorTest, EveryCallAnswersAtOnceAndNothingOutsideChanges) {
  struct Case {
    const char* name;  // where the plant goes, under the root
    const char* call;
    // The call in the child: 0 when it answered as the door says for the plant.
    std::function<int(Plant)> run;
    // Also checked afterwards: the name holds this file's own text (empty: not checked).
    const char* after;
  };
  const auto noFile = [](Plant p) { return p == Plant::LinkOut || p == Plant::Fifo || p == Plant::DevNull; };
  const std::vector<Case> cases = {
      {"c/Work/read.dat", "CreateFileA OPEN_EXISTING read",
       [&](Plant p) {
         HANDLE h = CreateFileA("C:\\Work\\read.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         if (noFile(p)) return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 1;
         return h != INVALID_HANDLE_VALUE && CloseHandle(h) ? 0 : 2;
       },
       nullptr},
      {"c/Work/made.dat", "CreateFileA CREATE_ALWAYS write",
       [](Plant) {
         HANDLE h = CreateFileA("C:\\Work\\made.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         if (h == INVALID_HANDLE_VALUE) return 1;
         DWORD put = 0;
         const bool ok = WriteFile(h, "new", 3, &put, nullptr) && put == 3;
         return CloseHandle(h) && ok ? 0 : 2;
       },
       "new"},
      {"c/Work/zeph.val-journal", "CopyFileA of a file with a journal",
       [&](Plant p) {
         if (!CopyFileA("C:\\Work\\zeph.val", "C:\\Work\\copy.val", FALSE)) return 1;
         struct stat st;
         const bool journalCame = lstat((root_ + "/c/Work/copy.val-journal").c_str(), &st) == 0;
         return journalCame == !noFile(p) ? 0 : 2;
       },
       nullptr},
      {"c/Work/copy.val", "CopyFileA onto the name",
       [](Plant) { return CopyFileA("C:\\Work\\zeph.val", "C:\\Work\\copy.val", FALSE) ? 0 : 1; }, "validation"},
      {"c/WINDOWS/corvane.ini", "WritePrivateProfileStringA",
       [](Plant) { return WritePrivateProfileStringA("Setup", "Level", "4", "corvane.ini") ? 0 : 1; },
       nullptr},
      {"c/WINDOWS/reader.ini", "GetPrivateProfileStringA",
       [&](Plant p) {
         char value[64] = {};
         GetPrivateProfileStringA("Setup", "Level", "none", value, sizeof value, "reader.ini");
         return !noFile(p) || std::string(value) == "none" ? 0 : 1;
       },
       nullptr},
      {"c/Workstation/STP1234.TMP", "SetFileAttributesA then DeleteFileA",
       [&](Plant p) {
         const BOOL set = SetFileAttributesA("C:\\Workstation\\STP1234.TMP", FILE_ATTRIBUTE_NORMAL);
         if (noFile(p) && (set || GetLastError() != ERROR_FILE_NOT_FOUND)) return 1;
         return DeleteFileA("C:\\Workstation\\STP1234.TMP") ? 0 : 2;
       },
       nullptr},
      {"c/Workstation/OLD.GID", "GetFileAttributesA",
       [&](Plant p) {
         const DWORD a = GetFileAttributesA("C:\\Workstation\\OLD.GID");
         return (a == INVALID_FILE_ATTRIBUTES) == noFile(p) ? 0 : 1;
       },
       nullptr},
      {"c/Workstation/Quant/compounds.msp", "ReplaceFileContents",
       [](Plant) { return win::files::ReplaceFileContents("C:\\Workstation\\Quant\\compounds.msp", "lib", 3) ? 1 : 0; },
       "lib"},
  };
  for (const Case& c : cases) {
    for (Plant p : kPlants) {
      // A read-only outside file cannot change through a hard link either:
      // the cases that write a second name need the link's file writable.
      const std::string what = std::string(c.call) + " at " + c.name + " with a " + PlantName(p);
      WriteHostFile("c/Work/zeph.val", "validation");
      std::error_code ec;
      fs::remove(Host("c/Work/copy.val"), ec);
      fs::remove(Host("c/Work/copy.val-journal"), ec);
      PlantAt(Host(c.name), p);
      if (p == Plant::HardLink) chmod(outsideFile_.c_str(), 0644);
      EXPECT_EQ(Guarded([&] { return c.run(p); }), 0) << what;
      struct stat st;
      if (p == Plant::HardLink) {
        ASSERT_EQ(stat(outsideFile_.c_str(), &st), 0);
        EXPECT_EQ(ReadHostPath(outsideFile_), kOutsideText) << what;
        EXPECT_EQ(st.st_ino, outsideIno_) << what;
        chmod(outsideFile_.c_str(), 0444);
      }
      ExpectOutsideWhole(what);
      if (p != Plant::HardLink) ExpectNoOutsideTextInside(what);
      if (c.after) {
        // Read only when it is a file: a FIFO left there would hang the test.
        EXPECT_TRUE(IsRegularOneLink(Host(c.name))) << what;
        if (IsRegularOneLink(Host(c.name))) {
          EXPECT_EQ(ReadHostFile(c.name), c.after) << what;
        }
      }
      fs::remove(Host(c.name), ec);
    }
  }
}

// An ini that is no file is replaced by the write, its outside text never
// read into the settings.
TEST_F(FileDoorTest, AnIniThatIsNoFileIsReplacedUnread) {
  for (Plant p : {Plant::LinkOut, Plant::Fifo, Plant::DevNull}) {
    PlantAt(Settings("corvane.ini"), p);
    EXPECT_EQ(Guarded([] { return WritePrivateProfileStringA("Setup", "Level", "4", "corvane.ini") ? 0 : 1; }), 0)
        << PlantName(p);
    ASSERT_TRUE(IsRegularOneLink(Settings("corvane.ini"))) << PlantName(p);
    EXPECT_EQ(ReadHostPath(Settings("corvane.ini")).find("OUTSIDE"), std::string::npos) << PlantName(p);
    char value[8] = {};
    GetPrivateProfileStringA("Setup", "Level", "", value, sizeof value, "corvane.ini");
    EXPECT_STREQ(value, "4") << PlantName(p);
    ExpectOutsideWhole(PlantName(p));
  }
}

// A user's link inside the root still reaches its file: read, written and
// its attributes changed there.
TEST_F(FileDoorTest, ALinkInsideTheRootReachesItsFile) {
  WriteHostFile("c/Data/own.ini", "[Setup]\r\nLevel=1\r\n");
  fs::create_symlink(Host("c/Data/own.ini"), Settings("own.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("Setup", "Level", "2", "own.ini"));
  EXPECT_TRUE(fs::is_symlink(Settings("own.ini")));
  EXPECT_EQ(ReadHostFile("c/Data/own.ini"), "[Setup]\r\nLevel=2\r\n");
  EXPECT_TRUE(SetFileAttributesA("C:\\WINDOWS\\own.ini", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\own.ini") & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
  struct stat st;
  ASSERT_EQ(stat(Host("c/Data/own.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  HANDLE h = CreateFileA("C:\\WINDOWS\\own.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[8] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, 8, &got, nullptr));
  EXPECT_EQ(std::string(buf, got), "[Setup]\r");
  EXPECT_TRUE(CloseHandle(h));
}

// The door's own answers for what a name reaches.
TEST_F(FileDoorTest, TheDoorJudgesWhatANameReaches) {
  WriteHostFile("c/Data/file.txt", "x");
  fs::create_symlink(Host("c/Data/file.txt"), Host("c/Data/inside"));
  fs::create_symlink(outsideFile_, Host("c/Data/out"));
  fs::create_symlink(Host("c/Data/gone"), Host("c/Data/dangling"));
  fs::create_symlink(root_ + "/.claims", Host("c/Data/claims"));
  ASSERT_EQ(mkfifo(Host("c/Data/fifo").c_str(), 0666), 0);
  using win::door::Kind;
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {{"file.txt", Kind::File}, {"inside", Kind::File},  {"out", Kind::NoFile},   {"dangling", Kind::NoFile},
               {"claims", Kind::NoFile}, {"fifo", Kind::NoFile},  {"missing", Kind::Missing}, {"", Kind::Folder}};
  for (const auto& c : cases) {
    const std::string host = Host(std::string("c/Data/") + c.name);
    EXPECT_EQ(win::door::Reach(host).kind, c.kind) << c.name;
    const int fd = win::door::OpenFile(host, O_RDONLY);
    EXPECT_EQ(fd >= 0, c.kind == Kind::File) << c.name;
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(win::door::Reach(Host("c/Data/inside")).path, fs::canonical(Host("c/Data/file.txt")).string());
  EXPECT_TRUE(win::door::InRootName(Host("c/TEMP/A1.TMP")));
  EXPECT_FALSE(win::door::InRootName(Host("c/TEMP/../../x")));
  EXPECT_FALSE(win::door::InRootName(root_ + "/.claims/x"));
  EXPECT_FALSE(win::door::InRootName(outsideFile_));
  EXPECT_FALSE(win::door::InRootName("c/TEMP/A1.TMP"));
}

// Everything a folder holds, each entry's bytes (or link target), mode and
// inode: what "nothing outside changed" compares.
using Snapshot = std::map<std::string, std::tuple<std::string, unsigned, ino_t>>;
Snapshot SnapshotOf(const std::string& folder) {
  Snapshot snap;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::string bytes;
    if (S_ISREG(st.st_mode)) {
      std::FILE* f = std::fopen(it->path().c_str(), "rb");
      for (int c; f && (c = std::fgetc(f)) != EOF;) bytes += char(c);
      if (f) std::fclose(f);
    } else if (S_ISLNK(st.st_mode)) {
      bytes = fs::read_symlink(it->path()).string();
    }
    snap[fs::relative(it->path(), folder).string()] = {bytes, unsigned(st.st_mode), st.st_ino};
  }
  return snap;
}

// The bytes of a small picture and a metafile, made through the platform.
std::string PictureBytes(const char* name, bool metafile, const std::string& host) {
  if (metafile) {
    HDC dc = CreateEnhMetaFileA(nullptr, name, nullptr, nullptr);
    if (!dc) return {};
    RECT r{1, 1, 20, 20};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  } else {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 8, 6);
    const bool saved = win::gdi::SaveBitmapPng(bmp, name);
    DeleteObject(bmp);
    DeleteDC(dc);
    if (!saved) return {};
  }
  std::FILE* f = std::fopen(host.c_str(), "rb");
  std::string bytes;
  for (int c; f && (c = std::fgetc(f)) != EOF;) bytes += char(c);
  if (f) std::fclose(f);
  return bytes;
}

// A folder on the way that leads out of the root is no folder: nothing
// below it is read, written, removed, listed or changed, whichever call
// names it and however the way out is laid (a link out, a link to a link
// out, a relative link climbing out).
TEST_F(FileDoorTest, NothingBelowAFolderThatLeadsOutIsReached) {
  WriteHostFile("c/Work/zeph.val", "validation");
  const std::string png = PictureBytes("C:\\Work\\pic.png", false, Host("c/Work/pic.png"));
  const std::string emf = PictureBytes("C:\\Work\\pic.emf", true, Host("c/Work/pic.emf"));
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(emf.empty());
  ASSERT_NE(win::gdi::LoadBitmapPng("C:\\Work\\pic.png"), nullptr);
  WriteHostPath(outside_ + "/pic.png", png);
  WriteHostPath(outside_ + "/pic.emf", emf);
  WriteHostPath(outside_ + "/victim.ini", "[Setup]\nLevel=OUTSIDE\n");
  WriteHostPath(outside_ + "/tree/a.txt", kOutsideText);
  WriteHostPath(outside_ + "/tree/deeper/b.txt", kOutsideText);
  Snapshot before = SnapshotOf(outside_);
  // Puts the outside folder back as it was after a call that changed it,
  // so that each call is judged on its own.
  const auto putBack = [&] {
    std::error_code ec;
    fs::remove_all(outside_, ec);
    fs::create_directories(outside_);
    for (const auto& [rel, entry] : before) {
      const std::string path = outside_ + "/" + rel;
      if (S_ISDIR(std::get<1>(entry))) {
        fs::create_directories(path);
      } else {
        WriteHostPath(path, std::get<0>(entry));
        chmod(path.c_str(), std::get<1>(entry) & 07777);
      }
    }
    before = SnapshotOf(outside_);
    struct stat st;
    stat(outsideFile_.c_str(), &st);
    outsideIno_ = st.st_ino;
  };
  struct Case {
    const char* call;
    std::function<bool()> refused;  // true when the call answered as no folder there
  };
  const std::vector<Case> cases = {
      {"CreateFileA CREATE_ALWAYS",
       [] {
         HANDLE h = CreateFileA("C:\\Out\\victim.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND;
       }},
      {"CreateFileA OPEN_EXISTING",
       [] {
         HANDLE h = CreateFileA("C:\\Out\\victim.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         return h == INVALID_HANDLE_VALUE;
       }},
      {"CreateFileA OPEN_ALWAYS of a new name",
       [] {
         HANDLE h = CreateFileA("C:\\Out\\new.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
         return h == INVALID_HANDLE_VALUE;
       }},
      {"DeleteFileA", [] { return !DeleteFileA("C:\\Out\\victim.txt"); }},
      {"SetFileAttributesA", [] { return !SetFileAttributesA("C:\\Out\\victim.txt", FILE_ATTRIBUTE_NORMAL); }},
      {"CopyFileA from it", [] { return !CopyFileA("C:\\Out\\victim.txt", "C:\\Work\\copy.txt", FALSE); }},
      {"CopyFileA into it", [] { return !CopyFileA("C:\\Work\\zeph.val", "C:\\Out\\new.txt", FALSE); }},
      {"MoveFileA from it", [] { return !MoveFileA("C:\\Out\\victim.txt", "C:\\Work\\moved.txt"); }},
      {"MoveFileA into it", [] { return !MoveFileA("C:\\Work\\zeph.val", "C:\\Out\\new.txt"); }},
      {"SHFileOperationA of a tree",
       [] {
         SHFILEOPSTRUCTA op{};
         op.wFunc = FO_DELETE;
         op.pFrom = "C:\\Out\\tree\0";
         return SHFileOperationA(&op) != 0;
       }},
      {"FindFirstFileA", [] {
         WIN32_FIND_DATAA d;
         return FindFirstFileA("C:\\Out\\*", &d) == INVALID_HANDLE_VALUE;
       }},
      {"GetFileAttributesA of the folder",
       [] { return GetFileAttributesA("C:\\Out") == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND; }},
      {"GetFileAttributesA below it",
       [] {
         return GetFileAttributesA("C:\\Out\\victim.txt") == INVALID_FILE_ATTRIBUTES &&
                GetLastError() == ERROR_PATH_NOT_FOUND;
       }},
      {"CreateDirectoryA", [] { return !CreateDirectoryA("C:\\Out\\made", nullptr); }},
      {"SetCurrentDirectoryA", [] { return !SetCurrentDirectoryA("C:\\Out"); }},
      {"GetTempFileNameA",
       [] {
         char name[MAX_PATH];
         return GetTempFileNameA("C:\\Out", "tst", 0, name) == 0;
       }},
      {"OpenStream to read", [] { return win::crt::OpenStream("C:\\Out\\victim.txt", "rb") == nullptr; }},
      {"OpenStream to write", [] { return win::crt::OpenStream("C:\\Out\\victim.txt", "w") == nullptr; }},
      {"OpenStream to append", [] { return win::crt::OpenStream("C:\\Out\\victim.txt", "a") == nullptr; }},
      {"LoadBitmapPng", [] { return win::gdi::LoadBitmapPng("C:\\Out\\pic.png") == nullptr; }},
      {"GetEnhMetaFileA", [] { return GetEnhMetaFileA("C:\\Out\\pic.emf") == nullptr; }},
      {"WritePrivateProfileStringA", [] { return !WritePrivateProfileStringA("Setup", "Level", "4", "C:\\Out\\victim.ini"); }},
      {"GetPrivateProfileStringA",
       [] {
         char value[64] = {};
         GetPrivateProfileStringA("Setup", "Level", "none", value, sizeof value, "C:\\Out\\victim.ini");
         return std::string(value) == "none";
       }},
  };
  struct Way {
    const char* what;
    std::function<void()> lay;
  };
  const std::vector<Way> ways = {
      {"a link out", [&] { fs::create_directory_symlink(outside_, Host("c/Out")); }},
      {"a link to a link out",
       [&] {
         fs::create_directory_symlink(outside_, Host("c/Hop"));
         fs::create_directory_symlink(Host("c/Hop"), Host("c/Out"));
       }},
      {"a relative link climbing out",
       [&] {
         std::string up;
         const std::string drive = Host("c");
         for (auto n = std::count(drive.begin(), drive.end(), '/'); n > 0; --n) up += "../";
         fs::create_directory_symlink(up + outside_.substr(1), Host("c/Out"));
       }},
  };
  for (const Way& way : ways) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.call) + " through " + way.what;
      std::error_code ec;
      fs::remove(Host("c/Out"), ec);
      fs::remove(Host("c/Hop"), ec);
      way.lay();
      ASSERT_TRUE(fs::exists(Host("c/Out/victim.txt"))) << what;
      WriteHostFile("c/Work/zeph.val", "validation");
      // A delete would be refused for the read-only mark alone.
      const bool deletes = std::string(c.call).rfind("DeleteFileA", 0) == 0;
      if (deletes) chmod(outsideFile_.c_str(), 0644);
      EXPECT_EQ(Guarded([&] { return c.refused() ? 0 : 1; }), 0) << what;
      if (deletes) chmod(outsideFile_.c_str(), 0444);
      const bool same = SnapshotOf(outside_) == before;
      EXPECT_TRUE(same) << what;
      ExpectNoOutsideTextInside(what);
      if (!same) putBack();
      for (const char* left : {"c/Work/copy.txt", "c/Work/moved.txt"}) fs::remove(Host(left), ec);
    }
  }
  // A folder inside the root reached through a link still holds its files.
  fs::remove(Host("c/Out"));
  WriteHostFile("c/Data/own.txt", "own");
  fs::create_directory_symlink(Host("c/Data"), Host("c/In"));
  EXPECT_NE(GetFileAttributesA("C:\\In\\own.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(CopyFileA("C:\\In\\own.txt", "C:\\In\\copy.txt", FALSE));
  EXPECT_EQ(ReadHostFile("c/Data/copy.txt"), "own");
  EXPECT_TRUE(DeleteFileA("C:\\In\\copy.txt"));
  EXPECT_FALSE(HostExists("c/Data/copy.txt"));
  WIN32_FIND_DATAA d;
  HANDLE find = FindFirstFileA("C:\\In\\own.*", &d);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(d.cFileName, "own.txt");
  FindClose(find);
}

// A tree delete empties each folder through a descriptor of its own: a
// folder another process swaps for a link out once the first file went
// leads nowhere, and nothing outside is removed.
TEST_F(FileDoorTest, ATreeDeleteNeverFollowsAFolderSwappedForALink) {
  constexpr int kFiles = 20;
  for (int n = 0; n < kFiles; ++n) WriteHostPath(outside_ + "/f" + std::to_string(n) + ".txt", kOutsideText);
  const Snapshot before = SnapshotOf(outside_);
  int swaps = 0;
  for (int round = 0; round < 30; ++round) {
    const std::string folder = Host("c/TEMP/stp" + std::to_string(round));
    for (int n = 0; n < kFiles; ++n) WriteHostPath(folder + "/f" + std::to_string(n) + ".txt", "extracted");
    std::atomic<bool> swapped{false};
    std::thread swapper([&] {
      for (int spins = 0; spins < 2000000 && !swapped; ++spins) {
        for (int n = 0; n < kFiles; ++n) {
          struct stat st;
          if (lstat((folder + "/f" + std::to_string(n) + ".txt").c_str(), &st) == 0) continue;
          // The first file went: the folder is moved aside and a link out put in its place.
          if (rename(folder.c_str(), (folder + "-aside").c_str()) == 0 && symlink(outside_.c_str(), folder.c_str()) == 0)
            swapped = true;
          return;
        }
      }
    });
    const std::string from = "C:\\TEMP\\stp" + std::to_string(round) + std::string(1, '\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    SHFileOperationA(&op);
    swapper.join();
    EXPECT_EQ(SnapshotOf(outside_), before) << "round " << round << (swapped ? ", swapped" : "");
    swaps += swapped ? 1 : 0;
    std::error_code ec;
    fs::remove(folder, ec);
    fs::remove_all(folder + "-aside", ec);
  }
  EXPECT_GT(swaps, 0) << "the folder was never swapped while it was deleted";
}

// Opens that once went around the door: a C stream, a picture, a
// metafile. A link out, a FIFO or a link to a device is no file, found at
// once and never read; a stream opened to write replaces the name.
TEST_F(FileDoorTest, StreamsAndPicturesOpenOnlyWhatTheDoorReaches) {
  fs::create_directories(Host("c/Work"));
  const std::string png = PictureBytes("C:\\Work\\pic.png", false, Host("c/Work/pic.png"));
  const std::string emf = PictureBytes("C:\\Work\\pic.emf", true, Host("c/Work/pic.emf"));
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(emf.empty());
  WriteHostPath(outsideFile_, png);
  chmod(outsideFile_.c_str(), 0444);
  struct Case {
    const char* call;
    const char* name;  // under c/Work
    std::function<bool(Plant)> run;  // answered as the door says
  };
  const auto noFile = [](Plant p) { return p == Plant::LinkOut || p == Plant::Fifo || p == Plant::DevNull; };
  const std::vector<Case> cases = {
      {"OpenStream rb", "read.txt",
       [&](Plant p) {
         std::FILE* f = win::crt::OpenStream("C:\\Work\\read.txt", "rb");
         const bool ok = noFile(p) ? f == nullptr : f != nullptr;
         if (f) std::fclose(f);
         return ok;
       }},
      {"OpenStream w", "made.txt",
       [](Plant) {
         std::FILE* f = win::crt::OpenStream("C:\\Work\\made.txt", "w");
         if (!f) return false;
         const bool put = std::fputs("new", f) >= 0;
         return std::fclose(f) == 0 && put;
       }},
      {"OpenStream w+t", "both.txt",
       [](Plant) {
         std::FILE* f = win::crt::OpenStream("C:\\Work\\both.txt", "w+t");
         if (!f) return false;
         std::fputs("new", f);
         std::rewind(f);
         char got[8] = {};
         const bool back = std::fread(got, 1, sizeof got, f) == 3;
         return std::fclose(f) == 0 && back && std::string(got) == "new";
       }},
      {"LoadBitmapPng", "pic2.png",
       [&](Plant p) {
         HBITMAP b = win::gdi::LoadBitmapPng("C:\\Work\\pic2.png");
         if (b) DeleteObject(b);
         return noFile(p) ? b == nullptr : true;
       }},
      {"GetEnhMetaFileA", "pic2.emf",
       [&](Plant p) {
         HENHMETAFILE m = GetEnhMetaFileA("C:\\Work\\pic2.emf");
         if (m) DeleteEnhMetaFile(m);
         return noFile(p) ? m == nullptr : true;
       }},
  };
  for (const Case& c : cases) {
    for (Plant p : {Plant::LinkOut, Plant::Fifo, Plant::DevNull}) {
      const std::string what = std::string(c.call) + " with a " + PlantName(p);
      PlantAt(Host(std::string("c/Work/") + c.name), p);
      EXPECT_EQ(Guarded([&] { return c.run(p) ? 0 : 1; }), 0) << what;
      struct stat st;
      ASSERT_EQ(stat(outsideFile_.c_str(), &st), 0) << what;
      EXPECT_EQ(ReadHostPath(outsideFile_), png) << what;
      EXPECT_EQ(st.st_mode & 07777, 0444u) << what;
      EXPECT_EQ(st.st_ino, outsideIno_) << what;
      std::error_code ec;
      fs::remove(Host(std::string("c/Work/") + c.name), ec);
    }
  }
  // A link to /dev/zero is no metafile: read for ever before.
  fs::create_symlink("/dev/zero", Host("c/Work/zero.emf"));
  EXPECT_EQ(Guarded([] { return GetEnhMetaFileA("C:\\Work\\zero.emf") == nullptr ? 0 : 1; }), 0);
  // The pictures themselves still load.
  WriteHostFile("c/Work/own.emf", emf);
  HENHMETAFILE own = GetEnhMetaFileA("C:\\Work\\own.emf");
  EXPECT_NE(own, nullptr);
  DeleteEnhMetaFile(own);
}

// A listing shows what the door reaches: a link inside the root as its
// target, a link out of it or a FIFO not at all.
TEST_F(FileDoorTest, AListingShowsOnlyWhatTheDoorReaches) {
  WriteHostFile("c/Data/file.txt", "12345");
  WriteHostFile("c/Other/target.txt", "1234567");
  fs::create_symlink(Host("c/Other/target.txt"), Host("c/Data/inside.txt"));
  fs::create_symlink(outsideFile_, Host("c/Data/out.txt"));
  ASSERT_EQ(mkfifo(Host("c/Data/fifo.txt").c_str(), 0666), 0);
  std::map<std::string, WIN32_FIND_DATAA> seen;
  WIN32_FIND_DATAA d;
  HANDLE find = FindFirstFileA("C:\\Data\\*.txt", &d);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    seen[d.cFileName] = d;
  } while (FindNextFileA(find, &d));
  FindClose(find);
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(seen.count("file.txt"), 1u);
  ASSERT_EQ(seen.count("inside.txt"), 1u);
  EXPECT_EQ(seen["file.txt"].nFileSizeLow, 5u);
  EXPECT_EQ(seen["inside.txt"].nFileSizeLow, 7u);
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\out.txt"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
