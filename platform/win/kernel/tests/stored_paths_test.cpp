// Stored paths are read whole or refused, and nothing outside the reader
// cuts a path to fit its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/workstation_root.h"
#include "win_profile.h"
#include "win_stored_paths.h"

namespace {

namespace fs = std::filesystem;
using win::paths::StoredPath;

std::string PathOfLength(size_t n) {
  std::string p = "C:\\Workstation\\Quant\\";
  p.resize(n, 'L');
  return p;
}

// A field of `room` bytes holding a path of `length` characters, ended or
// not (filled to its end with the path's characters when not).
std::vector<char> Field(size_t length, size_t room, bool ended) {
  std::vector<char> f(room, 0);
  const std::string p = PathOfLength(ended ? length : room);
  std::memcpy(f.data(), p.data(), std::min(p.size(), room));
  return f;
}

TEST(StoredPaths, AFieldIsReadWholeOrRefusedNeverCut) {
  struct Case {
    size_t length, room;
    bool ended;
    StoredPath outcome;
  };
  const Case cases[] = {
      {258, 260, true, StoredPath::Whole},         {259, 260, true, StoredPath::Whole},
      {260, 260, false, StoredPath::Unterminated}, {260, 261, true, StoredPath::TooLong},
      {261, 262, true, StoredPath::TooLong},       {300, 301, true, StoredPath::TooLong},
      {300, 300, false, StoredPath::Unterminated}, {0, 260, true, StoredPath::Empty},
      {259, 400, true, StoredPath::Whole},         {1, 1, false, StoredPath::Unterminated},
  };
  for (const Case& c : cases) {
    const std::vector<char> field = Field(c.length, c.room, c.ended);
    const win::paths::StoredPathRead r = win::paths::ReadStoredPath(field.data(), field.size());
    SCOPED_TRACE(std::to_string(c.length) + " in " + std::to_string(c.room));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.path, c.outcome == StoredPath::Whole ? PathOfLength(c.length) : "");
    EXPECT_EQ(r.refused(), !win::paths::StoredPathRefusal(r, "entry 4").empty());
    // Copied into a field of its own size: whole, or nothing.
    std::vector<char> to(260, 'x');
    EXPECT_EQ(win::paths::CopyStoredPath(to.data(), to.size(), field.data(), field.size()), !r.refused());
    EXPECT_EQ(std::string(to.data()), r.path);
  }
  EXPECT_EQ(win::paths::StoredPathRefusal(win::paths::CheckStoredPath(PathOfLength(260)), "entry 4"),
            "The path stored in entry 4 is longer than 259 characters.");
  EXPECT_EQ(win::paths::StoredPathRefusal(win::paths::ReadStoredPath(Field(260, 260, false).data(), 260), "entry 4"),
            "The path stored in entry 4 has no end within its field.");
}

class StoredPathSettings : public WorkstationRootTest {};

TEST_F(StoredPathSettings, ASettingLongerThanAPathIsNoPath) {
  const std::string ini = "C:\\TEMP\\stored_paths.ini";
  for (size_t n : {258u, 259u, 260u, 261u, 300u}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(WritePrivateProfileStringA("File History", "run-1", PathOfLength(n).c_str(), ini.c_str()));
    const win::paths::StoredPathRead r = win::paths::ReadProfilePath("File History", "run-1", ini.c_str());
    EXPECT_EQ(r.whole(), n <= 259);
    EXPECT_EQ(r.path, n <= 259 ? PathOfLength(n) : "");
  }
  EXPECT_EQ(win::paths::ReadProfilePath("File History", "run-2", ini.c_str()).outcome, StoredPath::Empty);
}

// ---- The scan: no path is cut to fit its field outside the reader ----------------------------

// A name that holds a path: "path", "folder", "directory", a trailing "File"
// or "FileName".
const std::regex kPathName(R"((?:[Pp]ath|[Ff]older|[Dd]irectory|[Dd]ir$|(?:File|file)(?:Name|name)?$))");
// "x[sizeof x - 1] = 0", "x[259] = 0", "x[MAX_PATH - 1] = 0", "x[i][X_SIZE - 1]
// = 0": the end put on a field whatever it held.
const std::regex kCutEnd(
    R"(([A-Za-z_][\w.>\-]*)(?:\[\w+\])?\s*\[\s*(?:sizeof\s*\(?\s*[\w.>\-]+\s*\)?\s*-\s*1|259|_?MAX_PATH\s*-\s*1|[A-Z_]*SIZE\s*-\s*1)\s*\]\s*=\s*0\b)");
// Copies that stop at the room's end.
const std::regex kCutCopy(R"(\b(?:strncpy|lstrcpynA?|lstrcpyn)\s*\(\s*([A-Za-z_][\w.>\-]*))");

bool IsPathName(const std::string& expression) {
  std::string last = expression;
  for (const char* sep : {".", "->"}) {
    const size_t at = last.rfind(sep);
    if (at != std::string::npos) last = last.substr(at + std::strlen(sep));
  }
  return std::regex_search(last, kPathName);
}

// Cuts of a path in one source file (comments skipped).
int PathCuts(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  int count = 0;
  bool block = false;
  while (std::getline(in, line)) {
    if (block) {
      const size_t end = line.find("*/");
      if (end == std::string::npos) continue;
      line = line.substr(end + 2);
      block = false;
    }
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    const size_t open = line.find("/*");
    if (open != std::string::npos) {
      block = line.find("*/", open) == std::string::npos;
      line.resize(open);
    }
    for (const std::regex* r : {&kCutEnd, &kCutCopy})
      for (auto it = std::sregex_iterator(line.begin(), line.end(), *r); it != std::sregex_iterator(); ++it)
        if (IsPathName((*it)[1].str())) ++count;
  }
  return count;
}

// Places looked at and left, with how many cuts each holds and why they
// cut no stored path.
const std::map<std::string, std::pair<int, const char*>> kLeft = {
    {"dialogs/multiple_files_dialog.cpp", {1, "the common dialog's own reply, ended within the buffer it was given"}},
    {"prefsheets/plot_pages.cpp", {1, "the file dialog's reply, which holds at most 259 characters"}},
    {"platform/win/shell/shell_folders.cpp", {2, "the stand-in's own short folder names"}},
    {"platform/framework/common_dialogs.cpp", {1, "the caller's suggested name in the file dialog"}},
    {"platform/orvik32/section_files.cpp", {1, "the name the store was opened by, not read from a record"}},
    {"setup/setup_dialogs.cpp", {1, "the suggested name of the installer's browse dialog"}},
    {"host/overlay_control_demo.cpp", {1, "the demo's own fixture path"}},
    // Left for the owners of these files' work in progress:
    {"common/log_text_files.cpp", {1, "the recalculation log's rows, mended with that log's work"}},
    {"quant/calibration_points.cpp", {1, "the calibration log's rows, mended with the calibration work"}},
    {"quant/quantitation_run.cpp", {1, "a run's rows, mended with the run's commit work"}},
};

TEST(StoredPaths, NoPathIsCutOutsideTheReader) {
  const fs::path root = KELT_SOURCE_ROOT;
  std::map<std::string, int> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name == "tests" || name == "fuzz" || name[0] == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const int n = PathCuts(it->path());
    if (n) found[fs::relative(it->path(), root).generic_string()] = n;
  }
  for (const auto& [file, n] : found) {
    const auto left = kLeft.find(file);
    EXPECT_TRUE(left != kLeft.end() && left->second.first == n)
        << file << " cuts a path " << n << " time(s) to fit its field: read it with "
        << "win::paths::ReadStoredPath or CopyStoredPath (win_stored_paths.h), whole or refused";
  }
}

TEST(StoredPaths, TheScanTellsACutFromAWholeCopy) {
  const fs::path file = fs::temp_directory_path() / "kelt_stored_paths_scan.cpp";
  {
    std::ofstream out(file);
    out << "e.path[sizeof e.path - 1] = 0;\n"                                       // counted
        << "defs->libraryPath[sizeof defs->libraryPath - 1] = 0;\n"                // counted
        << "typed[259] = folder[259] = 0;\n"                                       // counted once: folder
        << "std::strncpy(wf->filePath, q.path, sizeof wf->filePath - 1);\n"       // counted
        << "lstrcpynA(dataFile, from, MAX_PATH);\n"                                // counted
        << "out->libraryPaths[k][ANNOTATION_DATA_FILE_SIZE - 1] = 0;\n"           // counted
        << "name[sizeof name - 1] = 0;\n"                                          // no path
        << "// p.lastDataFile[259] = 0;\n"                                         // a comment
        << "/* r.path[259] = 0; */ x = 1;\n"                                       // a block comment
        << "win::paths::CopyStoredPath(f.altPath, sizeof f.altPath, r, n);\n";     // the reader
  }
  EXPECT_EQ(PathCuts(file), 6);
  fs::remove(file);
}

}  // namespace
