// Opening, reading, writing, seeking, sharing, copying, moving, attributes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel_test_root.h"
#include "win/win_file_replace.h"
#include "testing/small_volume.h"
#include "testing/started_together.h"
#include "win/win_child.h"

namespace {

// A first handle held open, then a second open with its own access and
// sharing: whether the second opens, in one process or another.
struct SharingCase {
  // The first open's access and sharing, the second open's access and sharing, and whether the
  // second open is expected to succeed; both sharing tests run every row, so in-process and
  // cross-process behaviour must agree.
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool secondOpens;
};
// Short names that keep the table rows readable.
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
// In the last row the first handle asks for no access at all, so it conflicts with nothing, even
// when neither open shares.
const SharingCase kSharingCases[] = {
    {R, SR, R, SR, true},                      // two readers sharing reading
    {R, 0, R, SR, false},                      // the first shares nothing
    {R, SR, R, 0, false},                      // the second will not share with a reader
    {R, SR, W, SR | SW, false},                // writing needs the first to share writing
    {R, SR | SW, W, SR | SW, true},
    {W, SR, R, SR | SW, true},                 // reader beside a writer that shares reading
    {W, SR, R, SR, false},                     // ...but the reader must share writing
    {W, 0, W, 0, false},                       // "for writing, not shared"
    {FILE_APPEND_DATA, SR | SW, FILE_APPEND_DATA, SR | SW, true},
    {0, 0, R | W, 0, true},                    // attribute-only opens never collide
};

class KernelFilesTest : public KernelRootTest {
 protected:
  // Passes no security attributes and no template; flags default to the normal attribute.
  HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
  }
  // Sizes the buffer from only the low 32 bits of the size, rewinds to the start, then shrinks the
  // string to the bytes actually read; the file pointer is left at the end of what was read.
  static std::string ReadAll(HANDLE h) {
    std::string out(GetFileSize(h, nullptr), '\0');
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr));
    out.resize(got);
    return out;
  }
  // The second open of a case, with the first handle held.
  void SecondOpen(const char* name, const SharingCase& c) {
    HANDLE b = Open(name, c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.secondOpens)
        << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      EXPECT_TRUE(CloseHandle(b));
    }
  }
  // Its ASSERTs end only this helper on failure, and the calling test carries on.
  static void Write(HANDLE h, const std::string& text) {
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr));
    ASSERT_EQ(put, text.size());
  }
};

TEST_F(KernelFilesTest, CreationModes) {
  const char* name = "C:\\TEMP\\modes.bin";
  // The disposition to try, whether it should open, and the last error expected afterwards, which
  // is checked even on success.
  struct Step {
    DWORD disposition;
    bool succeeds;
    DWORD error;
  };
  // Run in order against one file: missing first, then present.
  const Step steps[] = {
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {CREATE_NEW, true, ERROR_SUCCESS},
      {CREATE_NEW, false, ERROR_FILE_EXISTS},
      {OPEN_EXISTING, true, ERROR_SUCCESS},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS},
      {7, false, ERROR_INVALID_PARAMETER},
  };
  // State carries from step to step: each open that succeeds writes "abc" and closes, so the later
  // steps find the file present and not held.
  for (const auto& s : steps) {
    HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, 0, s.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, s.succeeds) << s.disposition;
    // Checked after successful opens too: OPEN_ALWAYS and CREATE_ALWAYS on an existing file
    // succeed yet report ERROR_ALREADY_EXISTS, while CREATE_NEW and OPEN_EXISTING must leave
    // ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), s.error) << s.disposition;
    if (h != INVALID_HANDLE_VALUE) {
      Write(h, "abc");
      EXPECT_TRUE(CloseHandle(h));
    }
  }
  // The parent folder is missing, which is reported as path not found rather than file not found.
  EXPECT_EQ(Open("C:\\nowhere\\x.bin", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A folder opened with plain file flags is refused.
  EXPECT_EQ(Open("C:\\TEMP", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(KernelFilesTest, CreateAlwaysTruncatesAndOpenAlwaysKeeps) {
  HANDLE h = Open("C:\\TEMP\\t.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
  Write(h, "hello world");
  EXPECT_TRUE(CloseHandle(h));
  // The same file reached through a different letter case; OPEN_ALWAYS keeps its contents.
  h = Open("c:\\temp\\T.TXT", GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
  EXPECT_EQ(ReadAll(h), "hello world");
  EXPECT_TRUE(CloseHandle(h));
  h = Open("C:\\TEMP\\t.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  EXPECT_TRUE(CloseHandle(h));
  // The host-side copy is empty too, so the truncation reached the backing file.
  EXPECT_EQ(ReadHostFile("c/TEMP/t.txt"), "");
}

TEST_F(KernelFilesTest, ReadWriteSeekAndSize) {
  HANDLE h = Open("C:\\TEMP\\rw.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Write(h, "0123456789");
  // After ten bytes are written the pointer stands at 10, and 4 back from the end is 10 - 4 = 6.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[16] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 4u);  // a short read at the end is a success
  EXPECT_STREQ(buf, "6789");
  // A read that starts at the end succeeds and returns 0 bytes.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 0u);

  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  // The write overwrites bytes 2 and 3 in place: "23" becomes "xy" and the size stays 10.
  Write(h, "xy");
  EXPECT_EQ(ReadAll(h), "01xy456789");

  // Before the start: refused, position kept.
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  // From 5, a move of -6 would reach -1, so it is refused.
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);
  // 9 is not one of the three move methods.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 9), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // 64-bit move through the high part.
  LONG high = 1;
  // High part 1 and low part 0 ask for position 0x100000000. The return value is only the low
  // part, 0, and the high part comes back in high. Because a low part can look like an error
  // value, success is confirmed through GetLastError.
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_BEGIN), 0u);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  LARGE_INTEGER far{}, at{};
  // 0x100000010 is 16 bytes past 4 GiB; moving back 0x100000000 lands on 0x10 = 16, and a further
  // -0x11 = -17 would reach -1.
  far.QuadPart = 0x100000010LL;
  ASSERT_TRUE(SetFilePointerEx(h, far, &at, FILE_BEGIN));
  EXPECT_EQ(at.QuadPart, 0x100000010LL);
  far.QuadPart = -0x100000000LL;
  ASSERT_TRUE(SetFilePointerEx(h, far, &at, FILE_CURRENT));
  EXPECT_EQ(at.QuadPart, 0x10);
  far.QuadPart = -0x11;
  EXPECT_FALSE(SetFilePointerEx(h, far, &at, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  // Seeks past the end, even far past it, did not grow the file.
  EXPECT_EQ(size.QuadPart, 10);

  // Cut at the position, then grow with zeros.
  SetFilePointer(h, 3, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(h));
  // sizeHigh starts at 7 so the check proves the call overwrites it with 0.
  DWORD sizeHigh = 7;
  // With the pointer at 3, SetEndOfFile cuts "01xy456789" down to "01x".
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 3u);
  EXPECT_EQ(sizeHigh, 0u);
  SetFilePointer(h, 6, nullptr, FILE_BEGIN);
  // Moving the end to 6 grows the file, and the three new bytes read back as zeros.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(ReadAll(h), std::string("01x\0\0\0", 6));
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));

  // A closed or made-up handle is refused, not followed.
  EXPECT_FALSE(ReadFile(h, buf, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A handle value that was never issued.
  EXPECT_EQ(GetFileSize(reinterpret_cast<HANDLE>(0x12345), nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Writing to INVALID_HANDLE_VALUE must fail; no error code is checked for it.
  EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, "x", 1, &got, nullptr));
}

TEST_F(KernelFilesTest, AccessIsEnforcedPerHandle) {
  WriteHostFile("c/TEMP/a.txt", "data");
  HANDLE r = Open("C:\\TEMP\\a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Setting the end needs write access too.
  EXPECT_FALSE(SetEndOfFile(r));
  EXPECT_TRUE(CloseHandle(r));
  // The reader is closed, so an unshared writer can open.
  HANDLE w = Open("C:\\TEMP\\a.txt", GENERIC_WRITE, 0, OPEN_EXISTING);
  char c;
  EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(w));
}

TEST_F(KernelFilesTest, SharingModesAmongOpenHandles) {
  WriteHostFile("c/TEMP/s.txt", "data");
  // The host file is "s.txt", so each open also depends on case-insensitive lookup.
  const char* name = "C:\\TEMP\\S.TXT";
  for (const auto& c : kSharingCases) {
    // Every row closes its first handle before the next row, so rows do not affect each other.
    HANDLE a = Open(name, c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    SecondOpen(name, c);
    EXPECT_TRUE(CloseHandle(a));
  }
  // Deleting, replacing and renaming need the holder to share deletion.
  HANDLE held = Open(name, R, SR, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFileA(name));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileA(name, "C:\\TEMP\\moved.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  WriteHostFile("c/TEMP/other.txt", "other");
  // Copying onto a held file is refused as well, not only deleting and moving it.
  EXPECT_FALSE(CopyFileA("C:\\TEMP\\other.txt", name, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(CloseHandle(held));
  // Once the holder shares deletion, the delete succeeds while the handle is still open, and
  // closing it afterwards still succeeds.
  held = Open(name, R, SR | FILE_SHARE_DELETE, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileA(name));
  EXPECT_TRUE(CloseHandle(held));
}

TEST_F(KernelFilesTest, SharingModesHoldForAnotherProcess) {
  WriteHostFile("c/TEMP/s.txt", "data");
  const char* name = "C:\\TEMP\\S.TXT";
  // The first handle lives in another process; this one opens the second.
  for (const auto& c : kSharingCases) {
    // The lambda makes the first open and returns whether it succeeded; the row is only tried
    // after held() reports true.
    HeldInChild first([&] { return Open(name, c.firstAccess, c.firstShare, OPEN_EXISTING) != INVALID_HANDLE_VALUE; });
    ASSERT_TRUE(first.held());
    SecondOpen(name, c);
  }
  // A truncating open that is refused leaves the holder's content alone;
  // once the holder is gone the file opens.
  {
    HeldInChild holder([&] { return Open(name, W, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE; });
    ASSERT_TRUE(holder.held());
    // CREATE_ALWAYS would truncate the file, and the holder opened it for writing without sharing,
    // so the open is refused; the host content is checked to show nothing was cut first.
    EXPECT_EQ(Open(name, W, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadHostFile("c/TEMP/s.txt"), "data");
  }
  HANDLE h = Open(name, W, 0, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
}

// A file held open unshared by another process (H): this process's delete,
// rename or replace of it is refused with a sharing violation, and H's
// write lands at the path.
TEST_F(KernelFilesTest, AFileHeldUnsharedByAnotherProcessIsNotRemoved) {
  // A label for the trace and an action that returns whether it succeeded, leaving its error in
  // the last error for the common check.
  struct Case {
    const char* what;
    bool (*act)();
  };
  const Case kCases[] = {
      {"delete", [] { return DeleteFileA("C:\\TEMP\\held.dat") != FALSE; }},
      {"move away", [] { return MoveFileExA("C:\\TEMP\\held.dat", "C:\\TEMP\\away.dat", 0) != FALSE; }},
      {"move onto",
       [] { return MoveFileExA("C:\\TEMP\\onto.dat", "C:\\TEMP\\held.dat", MOVEFILE_REPLACE_EXISTING) != FALSE; }},
      {"replace",
       [] {
         // This call returns its error code instead of leaving it behind, so the code is put into
         // the last error for the check that follows.
         const DWORD error = win::files::ReplaceFileContents("C:\\TEMP\\held.dat", "NEW", 3);
         SetLastError(error);
         return error == ERROR_SUCCESS;
       }},
      {"copy onto", [] { return CopyFileA("C:\\TEMP\\onto.dat", "C:\\TEMP\\held.dat", FALSE) != FALSE; }},
      // The copy reads its source sharing reading only: a writer's unshared
      // hold refuses it, as an open would be refused.
      {"copy from", [] { return CopyFileA("C:\\TEMP\\held.dat", "C:\\TEMP\\copy.dat", FALSE) != FALSE; }},
  };
  // Each case rewrites both files and removes "go", because the previous case's second action
  // deleted, moved, replaced or copied files and left "go" in place.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteHostFile("c/TEMP/held.dat", "old");
    WriteHostFile("c/TEMP/onto.dat", "onto");
    DeleteFileA("C:\\TEMP\\go");
    // H holds the file until told to write, by a file "go".
    auto h = win::child::Start([&](const std::function<void()>& ready) {
      HANDLE f = Open("C:\\TEMP\\held.dat", R | W, 0, OPEN_EXISTING);
      // Exit codes 3 (the open failed) and 4 (the write or close failed) tell the two faults
      // apart; only 0 passes.
      if (f == INVALID_HANDLE_VALUE) return 3;
      // Signals only once the unshared handle is open, so the action is always tried against a
      // held file.
      ready();
      while (GetFileAttributesA("C:\\TEMP\\go") == INVALID_FILE_ATTRIBUTES) Sleep(2);
      DWORD wrote = 0;
      const bool saved = WriteFile(f, "SAVED", 5, &wrote, nullptr) && wrote == 5;
      return CloseHandle(f) && saved ? 0 : 4;
    });
    // Waits up to 60000 ms for the child to report its handle open.
    ASSERT_TRUE(win::child::WaitReady(h, 60000));
    EXPECT_FALSE(c.act());
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    WriteHostFile("c/TEMP/go", "");
    EXPECT_EQ(win::child::Wait(h), 0);
    // The child's five bytes are written at offset 0 over the three-byte "old", so the whole file
    // reads "SAVED".
    EXPECT_EQ(ReadHostFile("c/TEMP/held.dat"), "SAVED");
    // Let go, the file is this process's to remove.
    EXPECT_TRUE(c.act());
  }
}

TEST_F(KernelFilesTest, AppendsFromProcessesLandWholeAtTheEnd) {
  const char* name = "C:\\TEMP\\append.txt";
  WriteHostFile("c/TEMP/append.txt", "");
  // Three writers of 300 lines each: 900 lines in all.
  constexpr int kProcesses = 3, kLines = 300;
  const std::vector<int> codes = RunStartedTogether(kProcesses, [&](int p) {
    for (int i = 0; i < kLines; ++i) {
      // Each line gets its own open, write and close, so the writers interleave line by line.
      HANDLE h = Open(name, FILE_APPEND_DATA, SR | SW, OPEN_EXISTING);
      if (h == INVALID_HANDLE_VALUE) return 1;
      // A seek does not move where an append lands.
      SetFilePointer(h, 0, nullptr, FILE_BEGIN);
      // Each line is unique to its writer and index, e.g. "B 7 " followed by 40 'b's and a
      // newline.
      const std::string line = std::string(1, char('A' + p)) + " " + std::to_string(i) + " " + std::string(40, char('a' + p)) + "\n";
      DWORD put = 0;
      const bool ok = WriteFile(h, line.data(), DWORD(line.size()), &put, nullptr) && put == line.size();
      EXPECT_TRUE(CloseHandle(h));
      // 1 means the open failed and 2 means a failed or short write.
      if (!ok) return 2;
    }
    return 0;
  });
  for (int c : codes) EXPECT_EQ(c, 0);
  const std::string text = ReadHostFile("c/TEMP/append.txt");
  std::set<std::string> lines;
  size_t at = 0, count = 0;
  // Splits on newlines, counting the lines and collecting them in a set; at ends just past the
  // last newline.
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1, ++count) lines.insert(text.substr(at, nl - at));
  // The file ends with a newline, so no partial line is left at the end.
  EXPECT_EQ(at, text.size());
  // With exactly 900 lines and all 900 distinct expected lines in the set, each line appears
  // exactly once, whole and untorn.
  EXPECT_EQ(count, size_t(kProcesses * kLines));
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kLines; ++i)
      EXPECT_TRUE(lines.count(std::string(1, char('A' + p)) + " " + std::to_string(i) + " " + std::string(40, char('a' + p))))
          << p << " " << i;
}

TEST_F(KernelFilesTest, DeleteOnCloseRemovesTheFile) {
  HANDLE h = Open("C:\\TEMP\\scratch.tmp", GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The file exists while its delete-on-close handle is open.
  EXPECT_TRUE(HostExists("c/TEMP/scratch.tmp"));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(HostExists("c/TEMP/scratch.tmp"));
}

TEST_F(KernelFilesTest, CopyWithAndWithoutOverwrite) {
  WriteHostFile("c/TEMP/src.txt", "new contents");
  WriteHostFile("c/TEMP/dst.txt", "old");
  // The target exists under a different letter case, and fail-if-exists refuses to replace it.
  EXPECT_FALSE(CopyFileA("C:\\TEMP\\src.txt", "C:\\TEMP\\DST.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadHostFile("c/TEMP/dst.txt"), "old");
  EXPECT_TRUE(CopyFileA("C:\\TEMP\\src.txt", "C:\\TEMP\\DST.txt", FALSE));
  EXPECT_EQ(ReadHostFile("c/TEMP/dst.txt"), "new contents");
  EXPECT_TRUE(CopyFileA("C:\\TEMP\\src.txt", "C:\\TEMP\\fresh.txt", TRUE));
  EXPECT_EQ(ReadHostFile("c/TEMP/fresh.txt"), "new contents");

  // The copy keeps the write time.
  FILETIME a{}, b{};
  // Both files are reopened to compare their last-write times.
  HANDLE hs = Open("C:\\TEMP\\src.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  HANDLE hd = Open("C:\\TEMP\\fresh.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  GetFileTime(hs, nullptr, nullptr, &a);
  GetFileTime(hd, nullptr, nullptr, &b);
  EXPECT_EQ(CompareFileTime(&a, &b), 0);
  EXPECT_TRUE(CloseHandle(hs));
  EXPECT_TRUE(CloseHandle(hd));

  struct Failure {
    const char* from;
    const char* to;
    DWORD error;
  } failures[] = {
      {"C:\\TEMP\\missing.txt", "C:\\TEMP\\x.txt", ERROR_FILE_NOT_FOUND},
      {"C:\\nowhere\\missing.txt", "C:\\TEMP\\x.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\TEMP\\src.txt", "C:\\nowhere\\x.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\TEMP\\src.txt", "C:\\TEMP", ERROR_FILE_EXISTS},  // with fail-if-exists
  };
  for (const auto& f : failures) {
    // Every failing copy runs with fail-if-exists set.
    EXPECT_FALSE(CopyFileA(f.from, f.to, TRUE)) << f.from << " -> " << f.to;
    EXPECT_EQ(GetLastError(), f.error) << f.from << " -> " << f.to;
  }
  // A read-only target is not overwritten.
  ASSERT_TRUE(SetFileAttributesA("C:\\TEMP\\dst.txt", FILE_ATTRIBUTE_READONLY));
  // Overwriting is allowed here, but the read-only target still refuses it.
  EXPECT_FALSE(CopyFileA("C:\\TEMP\\fresh.txt", "C:\\TEMP\\dst.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // No scratch copies are left behind.
  int entries = 0;
  // Only src, dst and fresh should remain in the host folder; a leftover temporary file from any
  // of the copies would raise the count above 3.
  for (auto& e : std::filesystem::directory_iterator(Host("c/TEMP"))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3);
}

TEST_F(KernelFilesTest, MoveAndReplace) {
  WriteHostFile("c/TEMP/one.txt", "one");
  WriteHostFile("c/TEMP/two.txt", "two");
  // Unlike a copy, a move onto an existing file reports ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(MoveFileA("C:\\TEMP\\one.txt", "C:\\TEMP\\two.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFileExA("C:\\TEMP\\one.txt", "C:\\TEMP\\two.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // "TWO.txt" matches the existing two.txt; the replaced file keeps its host name "two.txt", as
  // the read below shows.
  EXPECT_TRUE(MoveFileExA("C:\\TEMP\\one.txt", "C:\\TEMP\\TWO.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(HostExists("c/TEMP/one.txt"));
  EXPECT_EQ(ReadHostFile("c/TEMP/two.txt"), "one");

  // Into another folder, and a change of case only.
  ASSERT_TRUE(CreateDirectoryA("C:\\TEMP\\sub", nullptr));
  // The folder is named "SUB" here but was created as "sub"; the file lands in the host folder
  // sub.
  EXPECT_TRUE(MoveFileA("C:\\TEMP\\two.txt", "C:\\TEMP\\SUB\\three.txt"));
  EXPECT_EQ(ReadHostFile("c/TEMP/sub/three.txt"), "one");
  // A rename that only changes letter case does change the name on the host.
  EXPECT_TRUE(MoveFileA("C:\\TEMP\\sub\\three.txt", "C:\\TEMP\\sub\\Three.TXT"));
  EXPECT_TRUE(HostExists("c/TEMP/sub/Three.TXT"));
  EXPECT_FALSE(HostExists("c/TEMP/sub/three.txt"));

  EXPECT_FALSE(MoveFileA("C:\\TEMP\\gone.txt", "C:\\TEMP\\x.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A folder moves as a whole.
  EXPECT_TRUE(MoveFileA("C:\\TEMP\\sub", "C:\\TEMP\\renamed"));
  EXPECT_TRUE(HostExists("c/TEMP/renamed/Three.TXT"));
}

// A move onto another volume copies the file, then removes the original.
// Where the original cannot be removed (its volume mounted read-only, or
// the file itself immutable, which only the removal finds) the move is
// refused and every name is as it was: the original whole, no file at a
// target where none was, a target that was there with its own bytes, and
// no copy or second name left beside it.
TEST_F(KernelFilesTest, AMoveAcrossVolumesThatCannotRemoveTheOriginalLeavesTheTargetAsItWas) {
  // A 1 MiB volume mounted at the host's c/RO; without it the test is skipped.
  SmallVolume volume(Host("c/RO"), 1 << 20);
  if (!volume.mounted()) GTEST_SKIP() << volume.why();
  const std::string folder = Host("c/RO");
  WriteHostFile("c/RO/ro.bin", "the original");
  ASSERT_TRUE(CreateDirectoryA("C:\\A", nullptr));
  // Remounts the tmpfs volume read-only or read-write, keeping nosuid and nodev.
  auto remount = [&](bool readOnly) {
    return mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0),
                 nullptr) == 0;
  };
  // Sets or clears the immutable flag on the original through a read-only descriptor; it returns
  // false if the open or either ioctl fails.
  auto immutable = [&](bool on) {
    const int fd = open(Host("c/RO/ro.bin").c_str(), O_RDONLY);
    int attributes = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0;
    attributes = on ? attributes | FS_IMMUTABLE_FL : attributes & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &attributes) == 0;
    if (fd >= 0) close(fd);
    return done;
  };
  // Lists the entry names in a host folder.
  auto names = [&](const std::string& rel) {
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(Host(rel))) found.insert(e.path().filename().string());
    return found;
  };
  // Two ways to make the original unremovable, each switched on with set(true) and off with
  // set(false).
  const struct {
    const char* hold;
    std::function<bool(bool)> set;
  } holds[] = {{"a read-only volume", remount}, {"an immutable original", immutable}};
  // Three ways to move, each tried with and without an existing target.
  const struct {
    const char* how;
    DWORD flags;
    bool targetThere;
  } moves[] = {
      {"MoveFileA", MOVEFILE_COPY_ALLOWED, false},
      {"replacing, no target", MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING, false},
      {"replacing a target", MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING, true},
  };
  for (const auto& h : holds) {
    SCOPED_TRACE(h.hold);
    // If a hold cannot be set, a failure is recorded and that hold's moves are skipped.
    if (!h.set(true)) {
      ADD_FAILURE() << "could not set " << h.hold;
      continue;
    }
    for (const auto& m : moves) {
      SCOPED_TRACE(m.how);
      // Each move starts with no target; one is written only when the row asks for it.
      std::filesystem::remove(Host("c/A/ro.bin"));
      if (m.targetThere) WriteHostFile("c/A/ro.bin", "the target's own");
      EXPECT_FALSE(MoveFileExA("C:\\RO\\ro.bin", "C:\\A\\ro.bin", m.flags));
      // Both holds must surface as access denied.
      EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
      EXPECT_EQ(ReadHostFile("c/RO/ro.bin"), "the original");
      if (m.targetThere) {
        EXPECT_EQ(ReadHostFile("c/A/ro.bin"), "the target's own");
        EXPECT_EQ(names("c/A"), std::set<std::string>{"ro.bin"});
      } else {
        // The streamed message is evaluated only on failure, so begin() is read only when the set
        // is not empty.
        EXPECT_TRUE(names("c/A").empty()) << *names("c/A").begin();
      }
    }
    // Clearing the hold leaves the original writable for the next hold and for the final move.
    EXPECT_TRUE(h.set(false));
  }
  // With nothing holding the original, the move is made.
  EXPECT_TRUE(MoveFileExA("C:\\RO\\ro.bin", "C:\\A\\ro.bin", MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadHostFile("c/A/ro.bin"), "the original");
  EXPECT_FALSE(HostExists("c/RO/ro.bin"));
  EXPECT_EQ(names("c/A"), std::set<std::string>{"ro.bin"});
}

TEST_F(KernelFilesTest, AttributesAndReadOnly) {
  WriteHostFile("c/TEMP/plain.txt", "x");
  WriteHostFile("c/TEMP/.hidden", "x");
  // A plain file reports exactly NORMAL, and a host name starting with a dot reports HIDDEN.
  EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\PLAIN.TXT"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\.hidden"), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA("C:\\TEMP"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA("C:\\none\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  ASSERT_TRUE(SetFileAttributesA("C:\\TEMP\\plain.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\plain.txt"), FILE_ATTRIBUTE_READONLY);
  struct stat st;
  ASSERT_EQ(stat(Host("c/TEMP/plain.txt").c_str(), &st), 0);
  // Setting read-only clears every write permission bit (mask 0222) on the host file.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Read-only holds for writing, truncating and deleting, even for root.
  EXPECT_EQ(CreateFileA("C:\\TEMP\\plain.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // CREATE_ALWAYS would truncate, so it is refused even with read access only.
  EXPECT_EQ(CreateFileA("C:\\TEMP\\plain.txt", GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileA("C:\\TEMP\\plain.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE r = CreateFileA("C:\\TEMP\\plain.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  CloseReadHandle(r);

  ASSERT_TRUE(SetFileAttributesA("C:\\TEMP\\plain.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\plain.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileA("C:\\TEMP\\plain.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\TEMP\\plain.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // DeleteFileA refuses a folder with access denied.
  EXPECT_FALSE(DeleteFileA("C:\\TEMP"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetFileAttributesA("C:\\TEMP\\none", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Created read-only: the creating handle still writes.
  HANDLE h = CreateFileA("C:\\TEMP\\ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "ok", 2, &n, nullptr));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(GetFileAttributesA("C:\\TEMP\\ro.txt"), FILE_ATTRIBUTE_READONLY);
}

TEST_F(KernelFilesTest, FoldersCreateAndRemove) {
  EXPECT_TRUE(CreateDirectoryA("C:\\TEMP\\New", nullptr));
  // A name differing only in case counts as the same folder.
  EXPECT_FALSE(CreateDirectoryA("c:\\temp\\NEW", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only one level is created; the missing parent "a" gives path not found.
  EXPECT_FALSE(CreateDirectoryA("C:\\TEMP\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  WriteHostFile("c/TEMP/New/f.txt", "x");
  EXPECT_FALSE(RemoveDirectoryA("C:\\TEMP\\New"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryA("C:\\TEMP\\New\\f.txt"));
  // A file given to RemoveDirectoryA is reported as not a folder.
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  ASSERT_TRUE(DeleteFileA("C:\\TEMP\\New\\f.txt"));
  // While New is the current directory it cannot be removed; ".." moves back up to TEMP.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\TEMP\\New"));
  EXPECT_FALSE(RemoveDirectoryA("C:\\TEMP\\New"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  ASSERT_TRUE(SetCurrentDirectoryA(".."));
  EXPECT_TRUE(RemoveDirectoryA("C:\\TEMP\\New"));
  EXPECT_FALSE(RemoveDirectoryA("C:\\TEMP\\New"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(KernelFilesTest, DiskSpaceOfAFolder) {
  ULARGE_INTEGER free{}, total{}, totalFree{};
  // A folder path with a trailing backslash; per-user free space never exceeds total free space,
  // which never exceeds the size.
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\TEMP\\", &free, &total, &totalFree));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(free.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);
  // A null path asks about the current directory's volume, and unwanted outputs may be null.
  EXPECT_TRUE(GetDiskFreeSpaceExA(nullptr, &free, nullptr, nullptr));
  EXPECT_FALSE(GetDiskFreeSpaceExA("C:\\Nowhere", &free, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(KernelFilesTest, FileTimesSetAndRead) {
  HANDLE h = CreateFileA("C:\\TEMP\\t.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 700};
  FILETIME set{}, got{}, access{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &set));
  // Last access and last write are both set to the same value; creation time is left unchanged.
  ASSERT_TRUE(SetFileTime(h, nullptr, &set, &set));
  ASSERT_TRUE(GetFileTime(h, nullptr, &access, &got));
  EXPECT_EQ(CompareFileTime(&set, &got), 0);
  // The access time reads back exactly as set, so these calls do not move it.
  EXPECT_EQ(CompareFileTime(&set, &access), 0);
  EXPECT_TRUE(CloseHandle(h));
  // A read-only handle may not change them.
  h = CreateFileA("C:\\TEMP\\t.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Changing times needs a handle with write access.
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &set));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseReadHandle(h);
  // A time with its top bit set (from a damaged record) is refused and
  // leaves the file's times as they were.
  h = CreateFileA("C:\\TEMP\\t.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME bad{0x12345678u, 0x80F1F6E1u};
  EXPECT_FALSE(SetFileTime(h, nullptr, &bad, &bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
  // The refused call left the earlier write time in place.
  EXPECT_EQ(CompareFileTime(&set, &got), 0);
  EXPECT_TRUE(CloseHandle(h));
}

}  // namespace
