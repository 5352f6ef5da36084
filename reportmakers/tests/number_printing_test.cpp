// Every number a page, export, annotation, title or readout prints goes
// through the one formatter of the usable-number rule. This reads the
// sources of the makers, painters and readouts for C formats that convert
// a floating-point value ("%f", "%e", "%g") anywhere but in a call of the
// formatter, so that a new "nan" or a 40-digit cell cannot come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folders whose code prints numbers for the user.
constexpr const char* kFolders[] = {"reportmakers", "reportpages", "plotengine", "spectrumctl",
                                    "overlayctl",   "specialctl",  "spectra"};

// Calls whose format goes to the formatter (common/number_format.cpp) or to
// a wrapper of it that adds nothing but a prefix, a suffix or a room.
const std::regex kFormatterCall(
    R"(\b(FormatNumber|FormatUngroupedNumber|Num|Number|NumberPiece|ResultNumberPiece|number|rsd|Localised)\s*\()");
const std::regex kLiteral(R"("(?:[^"\\]|\\.)*")");
const std::regex kFloatConversion(R"(%[-+ #0]*[0-9*]*(?:\.[0-9*]+)?l?[fFeEgG])");

// Files that still print floating-point values on their own, with how
// many such formats each holds. The counts only go down: a file whose
// count rises has a new print outside the formatter; one whose count
// falls must lower its entry here.
const std::map<std::string, int> kNotYetThroughTheFormatter = {
    {"overlayctl/integration_dialogs.cpp", 6},  {"overlayctl/overlay_exports.cpp", 1},
    {"overlayctl/overlay_linearity.cpp", 3},    {"overlayctl/overlay_mouse.cpp", 1},
    {"overlayctl/overlay_noise_labels.cpp", 5}, {"overlayctl/quick_integration_exports.cpp", 9},
    {"overlayctl/quick_integrator.cpp", 1},     {"plotengine/scales.cpp", 3},
    {"plotengine/titles_and_buttons.cpp", 1},   {"plotengine/zoom_area.cpp", 3},
    {"specialctl/event_popups.cpp", 10},
    {"specialctl/point_fed_control.cpp", 1},    {"spectra/spectrum_text_files.cpp", 3},
    {"spectrumctl/spectrum_column_files.cpp", 3}, {"spectrumctl/spectrum_info_list.cpp", 3},
    {"spectrumctl/spectrum_info_rows.cpp", 11}, {"spectrumctl/spectrum_info_window.cpp", 3},
    {"spectrumctl/spectrum_intake.cpp", 2},
};

int FloatFormatsOutsideTheFormatter(const fs::path& file) {
  std::ifstream in(file);
  int count = 0;
  std::string line;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 2, "//") == 0 || line[start] == '*') continue;
    if (std::regex_search(line, kFormatterCall)) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kLiteral); it != std::sregex_iterator(); ++it) {
      std::string literal = it->str();
      // "%%" is a percent sign, not a conversion.
      for (size_t at = literal.find("%%"); at != std::string::npos; at = literal.find("%%", at)) literal.erase(at, 2);
      if (std::regex_search(literal, kFloatConversion)) ++count;
    }
  }
  return count;
}

}  // namespace

TEST(NumberPrinting, FloatingPointFormatsGoThroughTheOneFormatter) {
  const fs::path root = KELT_SOURCE_ROOT;
  std::map<std::string, int> found;
  for (const char* folder : kFolders) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const int n = FloatFormatsOutsideTheFormatter(entry.path());
      if (n) found[std::string(folder) + "/" + entry.path().filename().string()] = n;
    }
  }
  for (const auto& [file, n] : found) {
    const auto known = kNotYetThroughTheFormatter.find(file);
    const int allowed = known == kNotYetThroughTheFormatter.end() ? 0 : known->second;
    EXPECT_LE(n, allowed) << file << " prints a floating-point value outside the formatter "
                          << "(common/usable_numbers.h: kelt::numbers::FormatNumber)";
  }
  for (const auto& [file, n] : kNotYetThroughTheFormatter) {
    const auto now = found.find(file);
    EXPECT_EQ(now == found.end() ? 0 : now->second, n) << file << ": lower its count in the list";
  }
}

// The scan itself: what it counts and what it lets pass.
TEST(NumberPrinting, TheScanTellsAFormatterCallFromAPlainPrint) {
  const fs::path file = fs::temp_directory_path() / "kelt_number_printing_scan.cpp";
  {
    std::ofstream out(file);
    out << "std::snprintf(t, sizeof t, \"%7.3f\", rt);\n"          // counted
        << "Put(out, Fmt(\"%s %.1f%%\", name, ratio));\n"          // counted
        << "x = kelt::numbers::FormatNumber(\"%.3f\", v);\n"       // the formatter
        << "y = Num(\"%6.3f\", v) + \" min\";\n"                    // a wrapper of it
        << "// std::snprintf(t, sizeof t, \"%f\", v);\n"            // a comment
        << "z = Fmt(\"%d%% of %s\", n, what);\n"                   // no floating point
        << "w = Fmt(\"%%.%df\", decimals);\n";                     // a format being built
  }
  EXPECT_EQ(FloatFormatsOutsideTheFormatter(file), 2);
  fs::remove(file);
}
