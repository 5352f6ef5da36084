// The calibration block as a separated text file: what a spreadsheet reads
// of it (one header row, the same fields on every row, quotes doubled),
// the separator from the format or the chosen extension, the save-as
// dialog's proposal, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "reportmakers/cal_block_report_files.h"
#include "reportmakers/summary_report.h"
#include "reportpages/tests/page_records.h"
#include "testing/locale_numbers.h"
#include "testing/read_failure_sweep.h"
#include "testing/section_bytes.h"
#include "ulbrec32/page_buffer.h"
#include "testing/workstation_root.h"
#include "win/win_commdlg.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_script.h"

namespace {

namespace r = kelt::reports;

constexpr char kMethod[] = "C:\\Data\\Pesticides.mth";
constexpr uint16_t kModule = 5, kAddress = 1;

std::string ReadHost(const char* path) {
  std::ifstream in(win::paths::ToHost(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      rows.push_back(text.substr(at));
      break;
    }
    rows.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return rows;
}

// A method of three compounds: one with two levels (a short one and a full
// one), one whose name holds quotes and the separator, one never calibrated.
class CalBlockFiles : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Data"));
    ASSERT_TRUE(CreateSectionFileAtPath(kMethod, SECTION_FILE_TYPE_METHOD, 0, 1));
    HDHTABLE t = CreateCompoundTable(kMethod, kModule, kAddress, "1");
    ASSERT_NE(t, nullptr);
    STRUCT_DH_COMPOUND a{}, b{}, c{};
    std::strcpy(a.name, "Atrazine");
    a.coefficients[0] = -12.5f;
    a.coefficients[1] = 4187.25f;
    a.levels[0] = {2.0f, 0x3, 2, {8361.0f, 8402.5f}, {}};
    a.levels[2] = {40.0f, 0x3FF, 10, {167001, 167220, 166980, 167310, 166870, 167150, 167090, 166940, 167205, 167020},
                   {}};
    std::strcpy(b.name, "2,4-D \"acid\"");
    b.coefficients[1] = 1.5e-3f;
    b.coefficients[2] = 2.0e-7f;
    b.levels[0] = {10.0f, 0x1, 1, {15.25f}, {}};
    std::strcpy(c.name, "Simazine");
    for (const STRUCT_DH_COMPOUND* x : {&a, &b, &c}) ASSERT_TRUE(AppendDHRecord(t, x));
    EXPECT_TRUE(CloseSection(static_cast<HSECTION>(t)));
    ASSERT_TRUE(BuildDHSectionName(section_, "MSReportFormat2", kModule, kAddress, "1"));
  }
  void SetOutputFormat(int16_t kind) {
    std::vector<uint8_t> f(sizeof(STRUCT_REPORT_FORMAT), 0);
    ASSERT_TRUE(ResetReportFormat(f.data()));
    std::memcpy(f.data() + 24, &kind, 2);
    ASSERT_TRUE(WriteReportFormat(kMethod, section_, f.data()));
  }
  char section_[64] = {};
};

TEST_F(CalBlockFiles, OneHeaderRowAndTheSameFieldsOnEveryRow) {
  SetOutputFormat(0);
  char out[MAX_PATH] = "C:\\Data\\block.csv";
  ASSERT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out), 1);
  const std::vector<std::string> rows = Rows(ReadHost(out));
  // Header, two levels of the first compound, one of the second, the third alone.
  ASSERT_EQ(rows.size(), 5u) << ReadHost(out);
  EXPECT_EQ(rows[0].rfind("\"Method\",\"No.\",\"Compound\",\"Fit\",\"Equation\",\"Coefficient 0\"", 0), 0u) << rows[0];
  const int fields = r::CountSeparatedFields(rows[0].data(), rows[0].size(), ',');
  EXPECT_EQ(fields, 22);
  for (const std::string& row : rows) EXPECT_EQ(r::CountSeparatedFields(row.data(), row.size(), ','), fields) << row;
  EXPECT_NE(rows[1].find(",1,\"Atrazine\",\"Linear\","), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find(",-12.5,4187.25,0,0,1,2,2,8361,8402.5,\"\","), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find(",3,40,10,167001,167220,"), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find(",167020"), std::string::npos) << rows[2];
  // The name's quotes are doubled; its comma stays inside the field.
  EXPECT_NE(rows[3].find(",2,\"2,4-D \"\"acid\"\"\","), std::string::npos) << rows[3];
  // Never calibrated: the level fields are empty.
  EXPECT_NE(rows[4].find(",3,\"Simazine\","), std::string::npos) << rows[4];
  EXPECT_EQ(rows[4].substr(rows[4].size() - 5), "\"\",\"\"") << rows[4];
}

TEST_F(CalBlockFiles, TheSeparatorFollowsTheFormatOrTheChosenExtension) {
  struct Case {
    int16_t format;
    const char* typed;  // chosen in the save-as dialog, or given when it has no folder
    const char* proposed;
    char separator;
  } cases[] = {
      {1, "C:\\Data\\tabbed.out", "", '\t'},
      {2, "C:\\Data\\blank.out", "", ' '},
      // Asked: the kind follows the format, the typed extension wins.
      {2, "C:\\Data\\chosen.TXT", "Pesticides-MS-CBK.prn", '\t'},
      {1, "C:\\Data\\chosen.csv", "Pesticides-MS-CBK.txt", ','},
      {0, "C:\\Data\\chosen.PRN", "Pesticides-MS-CBK.csv", ' '},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    SetOutputFormat(k.format);
    char out[MAX_PATH] = {};
    std::string shown;
    if (k.proposed[0]) {
      win::script::OnNextDialog([&](HWND d) {
        shown = win::script::GetField(d, edt1);
        win::script::SetField(d, edt1, k.typed);
        win::script::PressButton(d, IDOK);
      });
    } else {
      std::snprintf(out, sizeof out, "%s", k.typed);
    }
    ASSERT_EQ(RPTS_Ex_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out, nullptr), 1);
    EXPECT_EQ(_stricmp(out, k.typed), 0) << out;
    EXPECT_EQ(shown, k.proposed);
    const std::vector<std::string> rows = Rows(ReadHost(out));
    ASSERT_EQ(rows.size(), 5u);
    const int fields = r::CountSeparatedFields(rows[0].data(), rows[0].size(), k.separator);
    EXPECT_EQ(fields, 22);
    for (const std::string& row : rows) EXPECT_EQ(r::CountSeparatedFields(row.data(), row.size(), k.separator), fields);
  }
}

TEST_F(CalBlockFiles, CancelAndBadInputWriteNothing) {
  SetOutputFormat(0);
  // A display name proposes its own name.
  char out[MAX_PATH] = {};
  std::string shown;
  win::script::OnNextDialog([&](HWND d) {
    shown = win::script::GetField(d, edt1);
    win::script::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(RPTS_Ex_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out, "C:\\Data\\Batch 7.mth"), 0);
  EXPECT_EQ(shown, "Batch 7-MS-CBK.csv");
  EXPECT_EQ(out[0], 0);
  // No module in the section name, or no method in the file: nothing.
  std::snprintf(out, sizeof out, "C:\\Data\\none.csv");
  EXPECT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, "MSReportFormat2", kMethod, out), 0);
  EXPECT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, section_, "C:\\Data\\missing.mth", out), 0);
  EXPECT_FALSE(std::filesystem::exists(win::paths::ToHost(out)));
  // A file that cannot be replaced keeps what it held.
  std::snprintf(out, sizeof out, "C:\\Data\\kept.csv");
  ASSERT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out), 1);
  const std::string before = ReadHost(out);
  ASSERT_TRUE(SetFileAttributesA(out, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out), 0);
  EXPECT_EQ(ReadHost(out), before);
  ASSERT_TRUE(SetFileAttributesA(out, FILE_ATTRIBUTE_NORMAL));
  // A name beside it is never taken for the new text: a folder of the old
  // fixed temporary name stops nothing and stays.
  std::filesystem::create_directories(win::paths::ToHost("C:\\Data\\kept.csv.new\\x"));
  EXPECT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out), 1);
  EXPECT_TRUE(std::filesystem::exists(win::paths::ToHost("C:\\Data\\kept.csv.new\\x")));
}

}  // namespace

namespace {

// In an internal-standard method the standard is the reference of the
// others' response ratios: its row names it so, with no fit or equation.
TEST_F(CalBlockFiles, TheInternalStandardHasNoCurveOfItsOwn) {
  {
    HDHTABLE t = OpenDHRecordSetForUpdate(kMethod, kModule, kAddress, "1");
    ASSERT_NE(t, nullptr);
    STRUCT_DH_COMPOUND c;
    ASSERT_TRUE(GetDHRecord(t, 2, &c));
    c.flags |= DH_COMPOUND_INTERNAL_STANDARD;
    c.levels[0] = {20.0f, 0x1, 1, {303313.0f}, {}};
    ASSERT_TRUE(PutDHRecord(t, 2, &c));
    FreeDHRecordSet(t);
  }
  auto block = [&] {
    SetOutputFormat(0);
    char out[MAX_PATH] = "C:\\Data\\standard.csv";
    EXPECT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out), 1);
    return Rows(ReadHost(out));
  };
  // Without an internal-standard calculation the flag alone changes nothing:
  // a compound with no curve fitted says so, with no equation.
  EXPECT_NE(block()[4].find(",3,\"Simazine\",\"Not fitted\",\"\","), std::string::npos) << block()[4];
  HDHTABLE g = CreateGlobalTable(kMethod, kModule, kAddress, "1");
  ASSERT_NE(g, nullptr);
  STRUCT_DH_GLOBAL_PARAMS global;
  ASSERT_TRUE(InitGlobalParams(&global));
  global.quant.calculationType = 3;
  global.quant.responseBasis = 1;
  ASSERT_TRUE(WriteGlobalTable(g, &global));
  FreeDHRecordSet(g);
  const std::vector<std::string> rows = block();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_NE(rows[4].find(",3,\"Simazine\",\"Internal standard\",\"\","), std::string::npos) << rows[4];
  EXPECT_NE(rows[1].find(",1,\"Atrazine\",\"Linear\",\"y = -12.5 + 4187 x\","), std::string::npos) << rows[1];
}

}  // namespace

namespace {

// The calibration block under each locale: a compound calibrated with eight
// runs at each of three levels, on the block and curve pages and in the
// text file.
class CalBlockReplicates : public locale_numbers::InLocale<CalBlockFiles> {
 protected:
  void SetUp() override {
    InLocale::SetUp();
    HDHTABLE t = OpenDHRecordSetForUpdate(kMethod, kModule, kAddress, "1");
    ASSERT_NE(t, nullptr);
    STRUCT_DH_COMPOUND c{};
    std::strcpy(c.name, "Compound 3");
    c.coefficients[0] = 0.0007525f;
    c.coefficients[1] = 0.07604f;
    for (int l = 0; l < 3; ++l) {
      c.levels[l].amount = float(l + 1) * 2.5f;
      c.levels[l].count = 8;
      c.levels[l].pointsInUse = 0xFF;
      for (int k = 0; k < 8; ++k) {
        c.levels[l].responses[k] = float(112900.0 * (l + 1) + 1000.0 * k);
        responses_.push_back(c.levels[l].responses[k]);
      }
    }
    ASSERT_TRUE(AppendDHRecord(t, &c));
    FreeDHRecordSet(t);
  }
  // The texts of every page of a calibration page kind.
  static std::vector<std::string> PageTexts(int16_t kind) {
    std::vector<std::string> texts;
    void* buffer = MakeCalibrationReportPages(kMethod, "1", kModule, kAddress, nullptr, kind, 0, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_NE(buffer, nullptr);
    if (!buffer) return texts;
    for (int32_t p = 0; p < CountBufferPages(buffer, 2); ++p) {
      const void* bytes = nullptr;
      uint32_t size = 0;
      PAGE_BUFFER_PAGE_INFO info{};
      int16_t colour = 0;
      if (!ReadBufferPage(buffer, p, &bytes, &size, &info, &colour)) continue;
      for (const ::Text& t : Play(bytes, size).texts) texts.push_back(t.text);
    }
    for (int32_t i = 0; i < CountBufferPages(buffer, 2); ++i) ReleaseBufferPage(buffer, i, 1);
    FreePageBuffer(buffer);
    return texts;
  }
  // A number as "%.4g" writes it, in the locale's form.
  std::string Local(double v, const char* format = "%.4g") const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    std::string text = buffer;
    for (char& c : text)
      if (c == '.') c = form_.decimal;
    return text;
  }
  std::vector<float> responses_;
};

std::vector<std::string> Words(const std::vector<std::string>& texts) {
  std::vector<std::string> words;
  for (const std::string& t : texts) {
    std::istringstream in(t);
    for (std::string w; in >> w;) words.push_back(w);
  }
  return words;
}

TEST_P(CalBlockReplicates, EveryResponseIsPrintedWholeInTheLocalesForm) {
  const std::vector<std::string> texts = PageTexts(0);
  const std::vector<std::string> words = Words(texts);
  for (const std::string& t : texts) EXPECT_LE(t.size(), 78u) << t;
  for (float response : responses_) {
    const std::string whole = Local(response);
    EXPECT_EQ(std::count(words.begin(), words.end(), whole), 1) << whole;
  }
  // The responses of a level line, and of the lines it goes on to, are
  // every one a whole response: none cut short.
  std::vector<std::string> wholes;
  for (float response : responses_) wholes.push_back(Local(response));
  int responseLines = 0;
  const auto own = std::find_if(texts.begin(), texts.end(),
                                [](const std::string& t) { return t.find("Compound 3") != std::string::npos; });
  ASSERT_NE(own, texts.end());
  for (auto it = own + 1; it != texts.end(); ++it) {
    const std::string& t = *it;
    const size_t at = t.find("responses");
    const bool more = t.rfind("          ", 0) == 0;
    if (at == std::string::npos && !more) continue;
    ++responseLines;
    for (const std::string& w : Words({at == std::string::npos ? t : t.substr(at + 9)}))
      EXPECT_NE(std::find(wholes.begin(), wholes.end(), w), wholes.end()) << w << " in " << t;
  }
  EXPECT_GE(responseLines, 6);
  const std::string equation = "y = " + Local(0.0007525f) + " + " + Local(0.07604f) + " x";
  auto holds = [&](const std::vector<std::string>& all) {
    for (const std::string& t : all)
      if (t.find(equation) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(holds(texts)) << equation;
  EXPECT_TRUE(holds(PageTexts(1))) << equation;

  SetOutputFormat(0);
  char out[MAX_PATH] = "C:\\Data\\block.csv";
  ASSERT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out), 1);
  const std::vector<std::string> rows = Rows(ReadHost(out));
  ASSERT_EQ(rows.size(), 8u) << ReadHost(out);
  size_t next = 0;
  for (size_t i = 5; i < 8; ++i) {
    const std::vector<std::string> f = locale_numbers::SplitFields(rows[i], form_.list);
    ASSERT_EQ(f.size(), 22u) << rows[i];
    EXPECT_TRUE(locale_numbers::EveryNumberReads(f, form_)) << rows[i];
    EXPECT_TRUE(locale_numbers::Shows(f[5], 0.0007525f, form_)) << rows[i];
    EXPECT_TRUE(locale_numbers::Shows(f[6], 0.07604f, form_)) << rows[i];
    EXPECT_EQ(f[4], equation);
    EXPECT_TRUE(locale_numbers::Shows(f[10], 2.5 * double(i - 4), form_)) << rows[i];
    for (size_t k = 0; k < 8; ++k) EXPECT_TRUE(locale_numbers::Shows(f[12 + k], responses_[next++], form_)) << rows[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CalBlockReplicates, ::testing::Values("en-US", "de-DE"));

}  // namespace

namespace {

// The texts of every page of a calibration page kind of a method; failed
// when no pages were made.
testing_support::ReadTry CalibrationPageTexts(const char* method, int16_t kind) {
  testing_support::ReadTry t;
  void* buffer = MakeCalibrationReportPages(method, "1", kModule, kAddress, nullptr, kind, 0, 1, 0, 0, 0, 0, 0, 0);
  t.failed = buffer == nullptr;
  if (!buffer) return t;
  for (int32_t p = 0; p < CountBufferPages(buffer, 2); ++p) {
    const void* bytes = nullptr;
    uint32_t size = 0;
    PAGE_BUFFER_PAGE_INFO info{};
    int16_t colour = 0;
    if (!ReadBufferPage(buffer, p, &bytes, &size, &info, &colour)) {
      t.output += "(page not read)\n";
      continue;
    }
    for (const ::Text& text : Play(bytes, size).texts) t.output += text.text + "\n";
  }
  for (int32_t i = 0; i < CountBufferPages(buffer, 2); ++i) ReleaseBufferPage(buffer, i, 1);
  FreePageBuffer(buffer);
  return t;
}

// The method's global table says how the curves are read (an internal
// standard, areas): one that is there and cannot be read makes no pages
// and no block file, never pages on the default basis. A method without
// one is read on the defaults.
TEST_F(CalBlockFiles, AGlobalTableNotReadIsNoDefaultBasis) {
  {
    HDHTABLE t = OpenDHRecordSetForUpdate(kMethod, kModule, kAddress, "1");
    ASSERT_NE(t, nullptr);
    STRUCT_DH_COMPOUND c;
    ASSERT_TRUE(GetDHRecord(t, 2, &c));
    c.flags |= DH_COMPOUND_INTERNAL_STANDARD;
    c.levels[0] = {20.0f, 0x1, 1, {303313.0f}, {}};
    ASSERT_TRUE(PutDHRecord(t, 2, &c));
    FreeDHRecordSet(t);
  }
  const testing_support::ReadTry defaults = CalibrationPageTexts(kMethod, 0);
  ASSERT_FALSE(defaults.failed);
  HDHTABLE g = CreateGlobalTable(kMethod, kModule, kAddress, "1");
  ASSERT_NE(g, nullptr);
  STRUCT_DH_GLOBAL_PARAMS global;
  ASSERT_TRUE(InitGlobalParams(&global));
  global.quant.calculationType = 3;
  global.quant.responseBasis = 1;
  ASSERT_TRUE(WriteGlobalTable(g, &global));
  FreeDHRecordSet(g);
  // Each try on a copy the readers have not seen.
  testing_support::FreshCopies copy(kMethod, "C:\\Data\\basis", ".mth");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        testing_support::ReadTry t = CalibrationPageTexts(copy.c_str(), 0);
        // The pages name the copy they were made of.
        for (size_t at; (at = t.output.find(copy.path())) != std::string::npos;)
          t.output.replace(at, copy.path().size(), "<method>");
        return t;
      },
      {1, 4096, 65536}, [&] { copy.Next(); });
  EXPECT_NE(whole.find("Int. std."), std::string::npos) << whole;
  EXPECT_EQ(defaults.output.find("Int. std."), std::string::npos) << defaults.output;

  // A damaged table: there, and not read.
  char name[64] = {};
  ASSERT_TRUE(BuildDHSectionName(name, "GlobalParams", kModule, kAddress, "1"));
  ASSERT_NO_FATAL_FAILURE(PutSection(kMethod, name, std::vector<uint8_t>(40, 0x5A)));
  EXPECT_TRUE(CalibrationPageTexts(kMethod, 0).failed);
  SetOutputFormat(0);
  char out[MAX_PATH] = "C:\\Data\\damaged.csv";
  EXPECT_EQ(RPTS_MakeCalBlockReportsASCIIFile(kMethod, section_, kMethod, out), 0);
  EXPECT_EQ(GetFileAttributesA(out), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
