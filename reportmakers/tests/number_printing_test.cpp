// Every number a page, export, annotation, title or readout prints goes
// through the one formatter of the usable-number rule. This reads the
// sources of the makers, painters and readouts for C formats that convert
// a floating-point value ("%f", "%e", "%g") anywhere but in a call of the
// formatter, so that a new "nan" or a 40-digit cell cannot come back; and
// for a precision that cuts a text ("%-34.34s"), so that no name, path or
// identifier is cut into another again (a text goes in whole, wrapped or
// visibly shortened: platform/win/win_text_fit.h). "%.*s" stays allowed:
// it reads a fixed field to its own end. And for text put into a text
// file's row as it stands, past the one writer of separated rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders whose code prints numbers for the user.
constexpr const char* kFolders[] = {"reportmakers", "reportpages", "plotengine", "spectrumctl",
                                    "overlayctl",   "specialctl",  "spectra",    "dialogs"};

// Calls whose format goes to the formatter (common/usable_numbers.h) or to
// a wrapper of it that adds nothing but a prefix, a suffix or a room.
const std::regex kFormatterCall(
    R"(\b(FormatNumber|FormatUngroupedNumber|FormatPlainNumber|Num|Number|NumberPiece|ResultNumberPiece|number|rsd|Localised)\s*\()");
const std::regex kFloatConversion(R"(%[-+ #0]*[0-9*]*(?:\.[0-9*]+)?l?[fFeEgG])");
const std::regex kTextPrecision(R"(%[-+ #0]*[0-9*]*\.[0-9]+s)");
// A text put into a text file's row as it stands, past the one writer of
// separated rows (the text file and the report output over it), which
// makes each text one field of a separated row whatever call writes it.
const std::regex kRawRowText(R"(\bAddToLine\s*\()");
const char* const kSeparatedRowWriters[] = {"reportpages/text_report_file.h", "reportpages/text_report_file.cpp",
                                            "reportpages/report_output.cpp"};

struct Literal {
  size_t at;
  std::string text;
};

// The source with its comments blanked and the insides of its string and
// character literals blanked too (offsets kept), and the string literals.
std::string Code(const std::string& source, std::vector<Literal>* literals) {
  std::string code = source;
  for (size_t i = 0; i < code.size();) {
    if (code.compare(i, 2, "//") == 0) {
      while (i < code.size() && code[i] != '\n') code[i++] = ' ';
    } else if (code.compare(i, 2, "/*") == 0) {
      const size_t end = std::min(code.find("*/", i + 2), code.size() - 2) + 2;
      for (; i < end; ++i)
        if (code[i] != '\n') code[i] = ' ';
    } else if (code[i] == '"' || code[i] == '\'') {
      const char quote = code[i];
      size_t j = i + 1;
      while (j < code.size() && code[j] != quote && code[j] != '\n') j += code[j] == '\\' ? 2 : 1;
      j = std::min(j, code.size() - 1);
      if (quote == '"') literals->push_back({i, source.substr(i, j + 1 - i)});
      for (size_t k = i + 1; k < j; ++k) code[k] = ' ';
      i = j + 1;
    } else {
      ++i;
    }
  }
  return code;
}

std::string Source(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

std::string WithoutPercentSigns(std::string text) {
  for (size_t at = text.find("%%"); at != std::string::npos; at = text.find("%%", at)) text.erase(at, 2);
  return text;
}

int TextsCutByAPrecision(const fs::path& file) {
  std::vector<Literal> literals;
  Code(Source(file), &literals);
  return int(std::count_if(literals.begin(), literals.end(), [](const Literal& l) {
    return std::regex_search(WithoutPercentSigns(l.text), kTextPrecision);
  }));
}

int RowTextsOutsideTheWriter(const fs::path& file) {
  std::vector<Literal> literals;
  const std::string code = Code(Source(file), &literals);
  return int(std::distance(std::sregex_iterator(code.begin(), code.end(), kRawRowText), std::sregex_iterator()));
}

int FloatFormatsOutsideTheFormatter(const fs::path& file) {
  std::vector<Literal> literals;
  const std::string code = Code(Source(file), &literals);
  // The argument lists of the formatter's calls, however many lines they take.
  std::vector<std::pair<size_t, size_t>> calls;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), kFormatterCall); it != std::sregex_iterator(); ++it) {
    const size_t open = size_t(it->position() + it->length() - 1);
    size_t close = open, depth = 0;
    for (; close < code.size(); ++close) {
      if (code[close] == '(') ++depth;
      if (code[close] == ')' && --depth == 0) break;
    }
    calls.emplace_back(open, close);
  }
  int count = 0;
  for (const Literal& l : literals) {
    const bool inCall = std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return c.first < l.at && l.at < c.second; });
    if (inCall) continue;
    // "%%" is a percent sign, not a conversion.
    if (std::regex_search(WithoutPercentSigns(l.text), kFloatConversion)) ++count;
  }
  return count;
}

}  // namespace

TEST(NumberPrinting, FloatingPointFormatsGoThroughTheOneFormatter) {
  const fs::path root = KELT_SOURCE_ROOT;
  for (const char* folder : kFolders) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      EXPECT_EQ(FloatFormatsOutsideTheFormatter(entry.path()), 0)
          << folder << "/" << entry.path().filename().string() << " prints a floating-point value outside the formatter "
          << "(common/usable_numbers.h: kelt::numbers::FormatNumber)";
      EXPECT_EQ(TextsCutByAPrecision(entry.path()), 0)
          << folder << "/" << entry.path().filename().string() << " cuts a text with a precision; fit it "
          << "(platform/win/win_text_fit.h)";
      const std::string name = std::string(folder) + "/" + entry.path().filename().string();
      const bool writer = std::find(std::begin(kSeparatedRowWriters), std::end(kSeparatedRowWriters), name) !=
                          std::end(kSeparatedRowWriters);
      EXPECT_EQ(writer ? 0 : RowTextsOutsideTheWriter(entry.path()), 0)
          << name << " puts text into a text file's row as it stands; write it through the report output "
          << "or the text file's separated columns (reportpages/text_report_file.h)";
    }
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
        << "w = Fmt(\"%%.%df\", decimals);\n"                      // a format being built
        << "a = kelt::numbers::FormatPlainNumber(\n    big ? \"%.3e\" : \"%.0f\", v);\n"  // one call on two lines
        << "std::snprintf(t, sizeof t, \"%.1f\", v); s = Num(\"%.1f\", v);\n"  // counted beside a call
        << "/* std::snprintf(t, sizeof t, \"%g\", v); */ c = '\"';\n"    // a block comment, a quote character
        << "d = Fmt(\"%e\", v);\n";                                       // counted after that quote
  }
  EXPECT_EQ(FloatFormatsOutsideTheFormatter(file), 4);
  EXPECT_EQ(TextsCutByAPrecision(file), 0);
  {
    std::ofstream out(file);
    out << "std::snprintf(t, sizeof t, \"Sample: %-34.34s\", name);\n"  // counted
        << "Line(out, Printf(\"%.80s\", title));\n"                      // counted
        << "s = Fmt(\"%10.10s|%s\", a, b);\n"                            // counted
        << "s = Fmt(\"%.*s\", int(sizeof f), f);\n"                       // a field read to its end
        << "s = Fmt(\"%-20s%%.5s\", a);\n"                               // a width, and a percent sign
        << "// std::snprintf(t, sizeof t, \"%.20s\", a);\n";              // a comment
  }
  EXPECT_EQ(TextsCutByAPrecision(file), 3);
  {
    std::ofstream out(file);
    out << "f.AddToLine(0, text);\n"                     // counted
        << "out->TextFile->AddToLine (4, \"x\");\n"     // counted
        << "f.AddQuoteSepColumn(0, text);\n"            // a separated column
        << "// f.AddToLine(0, text);\n"                 // a comment
        << "Log(\"AddToLine(\");\n";                    // a text
  }
  EXPECT_EQ(RowTextsOutsideTheWriter(file), 2);
  fs::remove(file);
}
