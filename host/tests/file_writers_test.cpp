// Every writer of a file a user keeps replaces it by one rule: a read-only
// target is refused with access denied and left as it was; the new content
// goes to a temporary of its own beside the target (never a name a user or
// another writer holds, never through a link) and replaces the target,
// never what a link in its place points to; nothing is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "reportmakers/summary_report.h"
#include "reportpages/text_report_file.h"
#include "testing/workstation_root.h"
#include "win/win_faults.h"
#include "win/win_file_replace.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_metafile.h"
#include "win/win_profile.h"
#include "win/win_registry.h"
#include "win/win_version.h"

namespace {

namespace fs = std::filesystem;

struct Writer {
  const char* name;
  // The target, under the root's drive C.
  const char* target;
  // Writes the target; true when the writer says it was written.
  std::function<bool(const char* winPath)> write;
};

bool Png(const char* path) {
  HBITMAP bmp = CreateBitmap(6, 4, 1, 32, nullptr);
  const bool ok = win::gdi::SaveBitmapPng(bmp, path);
  DeleteObject(bmp);
  return ok;
}

bool Pdf(const char* path) {
  HDC dc = CreateDCA("WINSPOOL", "Kelt PDF", nullptr, nullptr);
  DOCINFOA doc{int(sizeof(DOCINFOA)), "page", path, nullptr, 0};
  bool ok = StartDocA(dc, &doc) > 0;
  if (ok) {
    ok = StartPage(dc) > 0;
    Rectangle(dc, 10, 10, 200, 100);
    ok = EndPage(dc) > 0 && ok;
    ok = EndDoc(dc) > 0 && ok;
  }
  DeleteDC(dc);
  return ok;
}

bool Metafile(const char* path) {
  HDC dc = CreateEnhMetaFileA(nullptr, path, nullptr, nullptr);
  if (!dc) return false;
  Rectangle(dc, 1, 1, 20, 20);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  if (emf) DeleteEnhMetaFile(emf);
  return emf != nullptr;
}

bool Settings(const char* path) { return WritePrivateProfileStringA("Plots", "Colour", "255", path) != FALSE; }

bool Hive(const char*) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kelt", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const char value[] = "1";
  const bool ok = RegSetValueExA(key, "Runs", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value) ==
                  ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool TextReport(const char* path) {
  CAFile f;
  if (!f.OpenAFile(path, "\r\n", 1)) return false;
  f.InitLine();
  f.AddToLine(0, "Compound");
  f.GoToNextLine();
  return f.CloseAFile() == 1;
}

bool SeparatedRows(const char* path) { return kelt::reports::EvenOutSeparatedRows(path, ','); }

bool VersionStamp(const char* path) { return win::version::StampFileVersion(path, 0x60002, 0x10000); }

bool WholeContent(const char* path) {
  const std::string text = "Compound\tTime\r\n";
  return win::files::ReplaceFileContents(path, text.data(), text.size()) == ERROR_SUCCESS;
}

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"picture", "C:\\Work\\plot.png", Png},
      {"printed page", "C:\\Work\\page.pdf", Pdf},
      {"metafile", "C:\\Work\\page.emf", Metafile},
      {"settings file", "C:\\Work\\plots.ini", Settings},
      {"registry hive", "C:\\WINDOWS\\REGISTRY\\LOCAL_MACHINE.HIV", Hive},
      {"text report", "C:\\Work\\report.txt", TextReport},
      {"separated rows", "C:\\Work\\summary.csv", SeparatedRows},
      {"version stamp", "C:\\Work\\tool.dll", VersionStamp},
      {"whole content", "C:\\Work\\summary.txt", WholeContent},
  };
  return writers;
}

class FileWritersTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    fs::create_directories(Host("c/Work"));
    fs::create_directories(Host("c/WINDOWS/REGISTRY"));
    fs::create_directories(Host("outside"));
  }
  // The Linux path of a target "C:\..."; the names are given in their case.
  std::string HostOf(const char* winPath) const {
    std::string rel = std::string("c/") + (winPath + 3);
    for (char& c : rel)
      if (c == '\\') c = '/';
    return Host(rel);
  }
  static bool ReadOnly(const std::string& hostPath) {
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
  }
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
};

// Content a writer that reads its target first (settings, rows, version
// stamps) can take.
constexpr char kOld[] = "Old,Row\r\n";

TEST_F(FileWritersTest, AReadOnlyTargetIsRefusedWithAccessDeniedAndKept) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string host = HostOf(w.target);
    WriteHostPath(host, kOld);
    ASSERT_EQ(chmod(host.c_str(), 0444), 0);
    const auto before = Names(fs::path(host).parent_path());
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(w.write(w.target));
    // The registry reports its own code; the platform's calls leave the reason.
    if (std::string(w.name) != "registry hive") {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(ReadHostPath(host), kOld);
    EXPECT_TRUE(ReadOnly(host));
    EXPECT_EQ(Names(fs::path(host).parent_path()), before);
    chmod(host.c_str(), 0644);
    fs::remove(host);
  }
}

TEST_F(FileWritersTest, ALinkInTheTargetsPlaceIsReplacedNotFollowed) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string host = HostOf(w.target), outside = Host("outside/victim");
    WriteHostPath(outside, kOld);
    fs::create_symlink(outside, host);
    // A writer that edits the file it finds finds none there: a link out of
    // the root is no file, and its text is never read into the workstation.
    const bool edits = std::string(w.name) == "separated rows" || std::string(w.name) == "version stamp";
    EXPECT_EQ(w.write(w.target), !edits);
    EXPECT_EQ(ReadHostPath(outside), kOld);
    EXPECT_EQ(fs::is_symlink(host), edits);
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(host)), !edits);
    fs::remove(host);
    fs::remove(outside);
  }
}

TEST_F(FileWritersTest, NamesBesideTheTargetAreNeverTakenForTheTemporary) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string host = HostOf(w.target), outside = Host("outside/victim");
    const std::string folder = fs::path(host).parent_path();
    WriteHostPath(host, kOld);
    // A user's file under the old fixed name, and links under names a
    // writer might pick, each pointing out of the root.
    WriteHostPath(host + ".tmp~", "mine");
    WriteHostPath(outside, "outside");
    fs::create_symlink(outside, host + ".new");
    fs::create_symlink(outside, host + ".~" + std::to_string(getpid()) + "-0");
    const auto before = Names(folder);
    EXPECT_TRUE(w.write(w.target));
    EXPECT_NE(ReadHostPath(host), kOld);
    EXPECT_EQ(ReadHostPath(host + ".tmp~"), "mine");
    EXPECT_EQ(ReadHostPath(outside), "outside");
    // Nothing added beside the target, nothing taken away.
    EXPECT_EQ(Names(folder), before);
    for (const std::string& n : before)
      if (n != fs::path(host).filename().string()) fs::remove(folder + "/" + n);
    fs::remove(host);
    fs::remove(outside);
  }
}

TEST_F(FileWritersTest, AFailedWriteLeavesTheOldContentAndNoTemporary) {
  // A disk that fills before the content is complete.
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const std::string host = HostOf(w.target);
    WriteHostPath(host, kOld);
    const auto before = Names(fs::path(host).parent_path());
    win::faults::Plan(0, 1);
    const bool written = w.write(w.target);
    win::faults::Plan(0, 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadHostPath(host), kOld);
    EXPECT_EQ(Names(fs::path(host).parent_path()), before);
    fs::remove(host);
  }
}

}  // namespace
