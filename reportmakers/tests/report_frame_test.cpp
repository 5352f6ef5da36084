// The report makers' frame: codes, kind masks, time strips and scales, the
// data-file information grid and the sample report of a quantitated run,
// of a run without results and of a damaged file.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "common/report_records.h"
#include "common/result_codes.h"
#include "common/work_file.h"
#include "holbrin/dh_results_records.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_faults.h"
#include "pomsel/pomsel.h"
#include "quant/tests/quant_run_support.h"
#include "reportmakers/compound_makers.h"
#include "reportmakers/compound_pages.h"
#include "reportmakers/data_file_info.h"
#include "reportmakers/report_chromatogram.h"
#include "reportmakers/report_format.h"
#include "reportmakers/report_makers.h"
#include "reportmakers/results_header.h"
#include "reportpages/msr_functions.h"
#include "reportpages/report_output.h"
#include "reportpages/tests/page_records.h"
#include "reportpages/view_page_control.h"
#include "testing/small_volume.h"
#include "testing/workstation_root.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "testing/not_a_number_text.h"

namespace {

namespace r = kelt::reports;

TEST(ResultCodes, Lookups) {
  const char* pairs[][2] = {{"1", "BV"}, {"5", "VV"}, {"10", "GR"}, {"15", "HM"}};
  for (auto& p : pairs) EXPECT_STREQ(SeparationCode_GetString(int16_t(std::stoi(p[0]))), p[1]);
  for (int16_t code : {0, 16, -1, -32768}) EXPECT_STREQ(SeparationCode_GetString(code), " ");
  EXPECT_EQ(ResultCode_FlagFromChar("a"), 0x200000u);
  EXPECT_EQ(ResultCode_FlagFromChar("A"), 0xFFFFu);
  EXPECT_EQ(ResultCode_FlagFromChar("R"), 0x1u);
  EXPECT_EQ(ResultCode_FlagFromChar("#"), 0x2u);
  EXPECT_EQ(ResultCode_FlagFromChar(nullptr), 0xFFFFu);
  EXPECT_STREQ(ResultCode_StringFromFlag(0x3), " ");
  EXPECT_STREQ(ResultCode_StringFromFlag(0x200000), "a : S/N less than threshold.");
}

std::vector<uint8_t> Header(std::vector<int16_t> countsByKind) {
  std::vector<uint8_t> h(r::kResultsHeaderSize, 0);
  for (size_t k = 0; k < countsByKind.size(); ++k)
    std::memcpy(h.data() + r::header::kCountOfKind[k], &countsByKind[k], 2);
  return h;
}

TEST(KindMasks, MaskBitsAndRequestedResults) {
  // Missing compounds are 4 and failed ones 2; unknown peaks 16, duplicates 32.
  const uint16_t masks[6] = {1, 4, 2, 8, 16, 32};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r::MaskOfKind(k), masks[k]) << k;
  EXPECT_EQ(r::MaskOfKind(6), 0);
  // Duplicates (kind 5) are stored before unknowns (kind 4).
  const std::vector<uint8_t> h = Header({0, 0, 0, 0, 3, 5});
  EXPECT_EQ(r::FieldAt<int16_t>(h.data(), 2259), 5);
  EXPECT_EQ(r::CountOfMask(h.data(), 16), 3);
  EXPECT_EQ(r::CountOfMask(h.data(), 32), 5);
  struct Case {
    std::vector<int16_t> counts;
    uint16_t mask;
    int16_t any, compounds, unidentified, want;
  } cases[] = {
      {{0, 0, 0, 2, 0, 0}, 0x3F, 0, 1, 0, 0},  // only peaks: no compound report
      {{0, 0, 0, 2, 0, 0}, 0x3F, 1, 0, 0, 1},
      {{0, 0, 0, 2, 0, 0}, 0x3F, 0, 0, 1, 1},
      {{3, 0, 0, 0, 0, 0}, 0, 1, 1, 1, 0},      // nothing asked for
      {{0, 2, 0, 0, 0, 0}, 2, 0, 1, 0, 0},      // missing ones are 4, not 2
      {{0, 2, 0, 0, 0, 0}, 4, 0, 1, 0, 1},
      {{0, 0, 0, 0, 0, 1}, 16, 1, 0, 0, 0},     // a duplicate is 32
      {{0, 0, 0, 0, 0, 1}, 32, 1, 0, 0, 1},
      {{-4, 0, 0, 0, 0, 0}, 1, 1, 0, 0, 0},     // a damaged count counts nothing
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> hc = Header(c.counts);
    EXPECT_EQ(RPTS_HasRequestedResults(hc.data(), c.mask, c.any, c.compounds, c.unidentified), c.want)
        << c.mask << " " << c.any << c.compounds << c.unidentified;
  }
  EXPECT_EQ(RPTS_HasRequestedResults(nullptr, 0x3F, 1, 1, 1), 0);
}

TEST(ChromatogramStrips, StripsOverlapAndFallbacks) {
  struct Case {
    double first, last;
    int strips, overlap;
    bool draw;
    int count;
    double span, overlapMinutes;
  } cases[] = {
      {0, 10, 60, 0, true, 40, 0.25, 0},       // strips of at least a quarter minute
      {0, 10, 4, 0, true, 4, 2.5, 0},
      {0, 10, 20, 30, true, 20, 0.5, 0},       // 30 s is no overlap
      {0, 10, 20, 12, true, 20, 0.5, 0.1},     // cut to a fifth of the strip
      {0, 10, 2, 12, true, 2, 5, 0.2},
      {0, 10, 1, 12, true, 1, 10, 0},          // one strip has no overlap
      {3, 3.1, 1, 0, true, 1, 10, 0},          // too short: the file's range
  };
  for (const Case& c : cases) {
    const r::StripPlan p = r::PlanStrips(c.first, c.last, 0, 10, c.strips, c.overlap);
    SCOPED_TRACE(c.strips);
    EXPECT_EQ(p.draw, c.draw);
    EXPECT_EQ(p.count, c.count);
    EXPECT_NEAR(p.span, c.span, 1e-12);
    EXPECT_NEAR(p.overlap, c.overlapMinutes, 1e-12);
  }
  EXPECT_FALSE(r::PlanStrips(1, 1.1, 1, 1.2, 3, 0).draw);  // a file shorter than a quarter minute
  double first, last;
  r::RequestTimes(true, 20, 30, 2, 12, &first, &last);  // a range outside the file keeps the file's
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 12);
  r::RequestTimes(true, 4, 8, 2, 12, &first, &last);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 8);
  r::RequestTimes(false, 4, 8, 2, 12, &first, &last);
  EXPECT_EQ(first, 2);
}

TEST(ChromatogramStrips, IntensityScale) {
  double bottom, top;
  r::IntensityScale(true, 0, 0, 0, 0, 0, &bottom, &top);  // all intensities equal (0)
  EXPECT_EQ(bottom, 0);
  EXPECT_EQ(top, 100);
  r::IntensityScale(true, 2, 0, 10, 8000, 100, &bottom, &top);
  EXPECT_EQ(top, 4000);
  EXPECT_EQ(bottom, 400);
  r::IntensityScale(true, 1, 0, 100, 8000, 100, &bottom, &top);  // bottom reaches the top
  EXPECT_EQ(bottom, 95);
  EXPECT_EQ(top, 8005);
  r::IntensityScale(false, 1, 5000, 0, 8000, 100, &bottom, &top);
  EXPECT_EQ(top, 5000);
  EXPECT_EQ(bottom, 0);
}

// A divisor that is 0 in all but its last bits, or not a number, is no
// divisor, as 0 is: the top stays the largest intensity.
TEST(ChromatogramStrips, AnUnusableDivisorIsNone) {
  for (double divisor : {0.0, 4.9e-324, 1e-300, 1e-40, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(divisor);
    double bottom = -1, top = -1;
    r::IntensityScale(true, divisor, 0, 10, 8000, 100, &bottom, &top);
    EXPECT_EQ(top, 8000);
    EXPECT_EQ(bottom, 800);
  }
}

constexpr char kFrameMethod[] = "C:\\Data\\method.mth";
constexpr char kFrameSample[] = "C:\\Data\\sample.kms";
constexpr char kFrameReports[] = "C:\\Reports\\frame.msr";

class ReportFrame : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Data"));
    std::filesystem::create_directories(win::paths::ToHost("C:\\Reports"));
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    KELT_ResetDefReportPrefs(&prefs_);
    WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                               GetWorkstationIniPath());
    std::strcpy(reports_, kFrameReports);
  }
  void TearDown() override {
    g_bCancelReport = 0;
    kelt::pages::DeleteCachedPrinterDCs();
    WorkstationRootTest::TearDown();
  }
  // A method and a sample quantitated against it.
  void Quantitated(int16_t reportNotFound = 1, int16_t calculationType = 3) {
    const quant_run::Design& d = design_;
    quant_run::MethodPlan plan;
    plan.calculationType = calculationType;
    plan.reportUnknowns = 1;
    plan.filterTenths = 5;
    plan.removeIdentified = false;  // the compounds' peaks stay among the peaks: duplicates
    plan.reportNotFound = reportNotFound;
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kFrameMethod, d, plan, &method_));
    quant_run::SampleSpec s;
    s.amounts = {4, 9, 16, 25};
    msfix::RunTruth truth;
    ASSERT_TRUE(quant_accuracy::WriteSample(kFrameSample, d, s, method_, &truth));
    ASSERT_TRUE(quant_run::Quantitate(nullptr, kFrameSample, kFrameMethod, SAMPLE_ANALYSIS));
    ASSERT_TRUE(BuildDHSectionName(section_, "MSReportFormat2", method_.moduleId, method_.moduleAddress, "1"));
  }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(win::paths::ToHost("C:\\TEMP")))
      names.push_back(e.path().filename().string());
    return names;
  }
  std::vector<Played> Pages(std::vector<RptsPageRecord>* records = nullptr) {
    std::vector<Played> pages;
    CRptsFileHandler file(reports_, nullptr);
    for (int i = 0; i < file.GetCountOfPages(); ++i) {
      RptsPageRecord rec{};
      pages.push_back(PlayStored(file, i, &rec));
      if (records) records->push_back(rec);
    }
    return pages;
  }
  static bool Any(const std::vector<Played>& pages, const std::string& text) {
    for (const Played& p : pages)
      if (HasText(p, text)) return true;
    return false;
  }
  STRUCT_REPORT_PREFS prefs_{};
  quant_run::Design design_;
  msfix::DHTruth method_;
  char section_[80] = {};
  char reports_[MAX_PATH] = {};
};

// The page names the calculation the engine made: external standards for a
// method of type 4, as for 0 and 2.
TEST_F(ReportFrame, ExternalStandardMethodsAreHeadedSo) {
  for (int16_t type : {4, 2}) {
    SCOPED_TRACE(type);
    Quantitated(1, type);
    DeleteFileA(reports_);
    ASSERT_EQ(RPTS_MakeSampleReport(kFrameMethod, section_, kFrameSample, reports_, &prefs_, 0, 0, nullptr, 0, 0), 1);
    const std::vector<Played> pages = Pages();
    ASSERT_GE(pages.size(), 1u);
    EXPECT_TRUE(HasText(pages[0], "External Standard"));
    EXPECT_FALSE(Any(pages, "Normalized Percent"));
  }
}

// The bytes of every page of the reports file, in order.
std::vector<std::string> PageBytes(const char* reports) {
  std::vector<std::string> pages;
  CRptsFileHandler file(reports, nullptr);
  for (int32_t i = 0; i < file.GetCountOfPages(); ++i) {
    RptsPageRecord r{};
    uint32_t size = 0;
    void* bits = file.GetPage(i, &r, &size);
    pages.emplace_back(bits ? std::string(static_cast<const char*>(bits), size) : std::string());
    if (bits) FreeBlock(bits);
  }
  return pages;
}

// Whether a report's last page ends it with the termination line: a
// report that says it failed.
bool Terminated(const std::vector<Played>& pages) {
  if (pages.empty()) return false;
  for (const Text& t : pages.back().texts)
    if (t.text.rfind("REPORT TERMINATED", 0) == 0) return true;
  return false;
}

std::vector<std::string> Texts(const Played& p) {
  std::vector<std::string> texts;
  for (const Text& t : p.texts) texts.push_back(t.text);
  return texts;
}

size_t Polylines(const Played& p) {
  return size_t(std::count_if(p.types.begin(), p.types.end(),
                              [](DWORD t) { return t == EMR_POLYLINE16 || t == EMR_POLYLINE; }));
}

// A sample report made under one refused write (of the reports file, the
// engine's scratch copy and chromatogram, or the pages) either says it
// failed (0, or its last page ends with the termination line) or is the
// clean report, byte for byte: never strips drawn without the peak events
// the engine could not make for them.
TEST_F(ReportFrame, ASampleReportUnderARefusedWriteFailsOrIsTheCleanOne) {
  design_.scans = 240;  // the run drawn coarser: fewer writes to refuse
  Quantitated();
  const auto make = [&] {
    DeleteFileA(reports_);
    return RPTS_MakeSampleReport(kFrameMethod, section_, kFrameSample, reports_, &prefs_, 0, 0, nullptr, 0, 0);
  };
  win::faults::Plan(0, 0);
  ASSERT_EQ(make(), 1);
  const int64_t writes = win::faults::CountsSoFar().writes;
  const std::vector<Played> clean = Pages();
  const std::vector<std::string> cleanBytes = PageBytes(reports_);
  ASSERT_GE(clean.size(), 1u);
  ASSERT_FALSE(Terminated(clean));
  ASSERT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
  int made = 0, stopped = 0, refused = 0;
  std::vector<int64_t> unlike;
  for (int64_t at = 1; at <= writes; ++at) {
    SCOPED_TRACE(at);
    win::faults::PlanFullOnce(at);
    const int32_t result = make();
    win::faults::PlanFullOnce(0);
    // Every try leaves what the clean one left: no scratch file behind.
    EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
    if (!result) {
      ++refused;
      continue;
    }
    const std::vector<Played> pages = Pages();
    if (Terminated(pages)) {
      ++stopped;
      continue;
    }
    ++made;
    if (PageBytes(reports_) == cleanBytes) continue;
    // Said made and not the clean report: the first such tells how.
    if (unlike.empty()) {
      EXPECT_EQ(pages.size(), clean.size());
      for (size_t i = 0; i < std::min(pages.size(), clean.size()); ++i) {
        EXPECT_EQ(Polylines(pages[i]), Polylines(clean[i])) << "page " << i + 1;
        EXPECT_EQ(pages[i].types, clean[i].types) << "page " << i + 1;
        EXPECT_EQ(Texts(pages[i]), Texts(clean[i])) << "page " << i + 1;
      }
    }
    unlike.push_back(at);
  }
  EXPECT_TRUE(unlike.empty()) << unlike.size() << " of " << writes
                              << " refused writes gave a report said made that is not the clean one, the first at "
                              << (unlike.empty() ? 0 : unlike.front());
  // The sweep reached both ends: reports made whole past the refused write,
  // and reports stopped by it on their page.
  EXPECT_GT(made, 0);
  EXPECT_GT(stopped, 0);
  EXPECT_GT(refused, 0);
  // Each try started where the clean one did: the same writes again.
  win::faults::Plan(0, 0);
  EXPECT_EQ(make(), 1);
  EXPECT_EQ(win::faults::CountsSoFar().writes, writes);
  EXPECT_TRUE(PageBytes(reports_) == cleanBytes);
}

TEST_F(ReportFrame, SampleReportOfAQuantitatedRun) {
  Quantitated();
  ASSERT_EQ(RPTS_MakeSampleReport(kFrameMethod, section_, kFrameSample, reports_, &prefs_, 0, 0, nullptr, 0, 0), 1);
  std::vector<RptsPageRecord> records;
  const std::vector<Played> pages = Pages(&records);
  ASSERT_GE(pages.size(), 1u);
  EXPECT_STREQ(records[0].title, "Sample Report for sample.kms");
  EXPECT_EQ(records[0].columns, 80);
  EXPECT_TRUE(HasText(pages[0], "Quantitation Report"));
  EXPECT_TRUE(HasText(pages[0], "Sample Report for sample.kms"));
  for (const char* label :
       {"Sample ID:", "Operator:", "Data File:", "Method:", "Identified Compounds:", "Calibration Type:"})
    EXPECT_TRUE(HasText(pages[0], label)) << label;
  // A portrait page: the grid's third column is not printed.
  EXPECT_FALSE(HasText(pages[0], "Unknown Peaks:"));
  EXPECT_TRUE(HasText(pages[0], "Internal Standard"));
  EXPECT_TRUE(HasText(pages[0], "c:\\data\\sample.kms"));
  EXPECT_TRUE(Any(pages, "Acquisition Segment Information"));
  EXPECT_FALSE(Any(pages, "REPORT TERMINATED - ERROR OCCURRED"));
  // The chromatogram strip is drawn on the page: lines and the scan axis of the segment bar.
  size_t polylines = 0;
  for (DWORD t : pages[0].types) polylines += t == EMR_POLYLINE16 || t == EMR_POLYLINE;
  EXPECT_GT(polylines, 0u);
  EXPECT_TRUE(HasText(pages[0], "Scans"));
  EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
}

TEST_F(ReportFrame, RunWithoutResultsOrFormatSaysNoDataHandling) {
  msfix::RunPlan plan;
  ASSERT_TRUE(msfix::WriteMsDataFile(kFrameSample, plan, nullptr));
  ASSERT_EQ(RPTS_MakeSampleReport("C:\\Data\\none.mth", "MSReportFormat2.0001.0001.1", kFrameSample, reports_, &prefs_,
                                  0, 0, nullptr, 0, 0),
            1);
  std::vector<RptsPageRecord> records;
  const std::vector<Played> pages = Pages(&records);
  ASSERT_GE(pages.size(), 1u);
  EXPECT_EQ(records[0].columns, 80);
  EXPECT_EQ(records[0].orientation, 2);
  EXPECT_TRUE(HasText(pages[0], "NO DATA HANDLING"));
  // The library's default format: its grid, without the results' values.
  for (const char* label : {"Sample ID:", "Operator:", "Acquisition Date:", "Data File:", "Method:",
                            "Inj. Sample Notes:", "Calibration Type:"})
    EXPECT_TRUE(HasText(pages[0], label)) << label;
  EXPECT_FALSE(HasText(pages[0], "External Standard"));
  EXPECT_TRUE(HasText(pages[0], "Acquisition Segment Information"));
  EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
}

TEST_F(ReportFrame, DamagedDataFileGivesNoReportAndACleanReportsFile) {
  WriteHostPath(win::paths::ToHost(kFrameSample), std::string(5000, '\x5a'));
  EXPECT_EQ(RPTS_MakeSampleReport(kFrameMethod, "MSReportFormat2.0001.0001.1", kFrameSample, reports_, &prefs_, 0, 0, nullptr,
                                  0, 0),
            0);
  EXPECT_TRUE(Pages().empty());
  // With an empty name no temporary reports file is left behind either.
  char temp[MAX_PATH] = {};
  EXPECT_EQ(RPTS_MakeSampleReport(kFrameMethod, "MSReportFormat2.0001.0001.1", kFrameSample, temp, &prefs_, 0, 0, nullptr, 0,
                                  0),
            0);
  EXPECT_TRUE(TempFiles().empty()) << ::testing::PrintToString(TempFiles());
}

TEST_F(ReportFrame, ChecksForRequestedResults) {
  Quantitated();
  EXPECT_EQ(RPTS_CheckForResultsForCompoundReports(kFrameMethod, kFrameSample, section_, 1, 0, 0, 0), 1);
  EXPECT_EQ(RPTS_CheckForResultsForCompoundReports(kFrameMethod, kFrameSample, section_, 0, 1, 0, 0), 1);
  EXPECT_EQ(RPTS_CheckForResultsForCompoundReports(kFrameMethod, "C:\\Data\\none.kms", section_, 1, 1, 1, 0), 0);
}

// A report reads its run's results header once; its parts take that copy,
// for that file only, while the report holds it.
TEST_F(ReportFrame, AHeldResultsHeaderServesItsFileUntilItsHolderEnds) {
  Quantitated();
  const char kOther[] = "C:\\Data\\none.kms";
  std::vector<uint8_t> direct(r::kResultsHeaderSize), got(r::kResultsHeaderSize, 0xEE);
  ASSERT_TRUE(RPTS_ReadResults(kFrameSample, direct.data()));
  {
    const r::HeldResultsHeader hold(kFrameSample);
    {
      const r::HeldResultsHeader inner(kOther);  // a report inside a report keeps the outer one's
    }
    ASSERT_TRUE(r::ReadResultsHeader(kFrameSample, got.data()));
    EXPECT_EQ(got, direct);
    EXPECT_FALSE(r::ReadResultsHeader(kOther, got.data()));
    ASSERT_TRUE(DeleteFileA(kFrameSample));
    EXPECT_TRUE(r::ReadResultsHeader(kFrameSample, got.data()));
  }
  EXPECT_FALSE(r::ReadResultsHeader(kFrameSample, got.data()));
}

// Information grids written on a portrait page of their own.
class InfoGrid : public ReportFrame {
 protected:
  std::vector<Played> Write(const std::vector<std::vector<uint16_t>>& lines, int16_t wide, BOOL* result) {
    r::RPT_SAMPLE_DEFINITION d{};
    std::strcpy(d.description, "Grid test");
    for (size_t l = 0; l < lines.size(); ++l)
      for (size_t c = 0; c < lines[l].size(); ++c) d.grid[c][l] = lines[l][c];
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kFrameSample, 0);
    EXPECT_NE(wf, nullptr);
    DeleteFileA(reports_);
    CRptsFileHandler made(nullptr);
    EXPECT_EQ(made.MakeThisNewFile(reports_), 1);
    {
      CReportOutput out(reports_, &prefs_, wide ? 140 : 80, wide ? 60 : 72, wide ? 1 : 2, REPORT_OUTPUT_PAGES);
      *result = RPTS_WriteDataFileInfo(&out, wf, &d, nullptr, 2, wide ? 138 : 78, wide);
      out.TextAtColumn(2, "end of page");
      out.EndPage();
    }
    FreeWorkFileStruct(wf);
    return Pages();
  }
};

// A block begun down the page starts right below what came before it, in
// its taller lines, and the report goes on below the block.
TEST_F(InfoGrid, BlockDownThePageFollowsTheTextAboveIt) {
  msfix::RunPlan plan;
  ASSERT_TRUE(msfix::WriteMsDataFile(kFrameSample, plan, nullptr));
  r::RPT_SAMPLE_DEFINITION d{};
  d.grid[0][0] = 1;
  d.grid[0][1] = 5;
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kFrameSample, 0);
  ASSERT_NE(wf, nullptr);
  CRptsFileHandler made(nullptr);
  ASSERT_EQ(made.MakeThisNewFile(reports_), 1);
  int16_t grid = 0;
  {
    CReportOutput out(reports_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
    out.Line = 40;
    out.TextAtColumn(2, "above");
    EXPECT_EQ(RPTS_WriteDataFileInfo(&out, wf, &d, nullptr, 2, 78, 0), 1);
    grid = out.Page->m_Lines;
    out.TextAtColumn(2, "below");
    out.EndPage();
  }
  FreeWorkFileStruct(wf);
  EXPECT_EQ(grid, 72);
  const std::vector<Played> pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  auto y = [&](const std::string& text) {
    for (const Text& t : pages[0].texts)
      if (t.text == text) return t.y;
    return -1;
  };
  const int line = 32000 / 72;
  EXPECT_GT(y("Sample ID:"), y("above"));
  EXPECT_LT(y("Sample ID:"), y("above") + 3 * line);
  EXPECT_GT(y("Acquisition Date:"), y("Sample ID:") + line);  // taller lines
  EXPECT_GT(y("below"), y("Acquisition Date:") + line);
  EXPECT_LT(y("below"), 32767);
}

TEST_F(InfoGrid, BlankCellsAloneWriteNothing) {
  msfix::RunPlan plan;
  ASSERT_TRUE(msfix::WriteMsDataFile(kFrameSample, plan, nullptr));
  BOOL result = 1;
  const std::vector<Played> pages = Write({{25, 26}, {26, 0, 25}}, 0, &result);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].texts.size(), 1u);
}

TEST_F(InfoGrid, NarrowPagesLeaveOutTheThirdColumnAndVialShowsTheVial) {
  Quantitated(0);
  DF_INJECTION_INFO inj{};
  std::strcpy(inj.rack, "R2");
  inj.vial = 17;
  inj.volume = 1.5f;
  ASSERT_TRUE(DF_WriteInjectionInfo(kFrameSample, &inj));
  for (int16_t wide : {0, 1}) {
    SCOPED_TRACE(wide);
    BOOL result = 0;
    const std::vector<Played> pages = Write({{32, 33, 34}, {19, 12}, {1, 0, 21}}, wide, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(HasText(pages[0], "Rack:"));
    EXPECT_TRUE(HasText(pages[0], "R2"));
    EXPECT_TRUE(HasText(pages[0], "Vial:"));
    EXPECT_TRUE(HasText(pages[0], "17"));
    EXPECT_EQ(HasText(pages[0], "Volume:"), wide == 1);
    EXPECT_EQ(HasText(pages[0], "TIC Peaks:"), wide == 1);
    // Missing compounds are not reported by this method: "N/A", whatever the count.
    EXPECT_TRUE(HasText(pages[0], "Missing Compounds:"));
    EXPECT_TRUE(HasText(pages[0], "N/A"));
    EXPECT_TRUE(HasText(pages[0], "Grid test"));
  }
}

// Header factors read back as NaN or infinite print N/A; one too wide for
// its cell prints in exponent form.
TEST_F(InfoGrid, FactorsThatAreNotNumbersPrintNA) {
  Quantitated(0);
  ASSERT_TRUE(ClaimFileChange(kFrameSample));  // as another program writes
  HSECTION s = OpenSection(kFrameSample, RESULTS_SECTION, nullptr);
  ASSERT_NE(s, nullptr);
  const std::pair<uint32_t, float> fields[] = {
      {r::header::kISFactor, std::nanf("")}, {r::header::kMultiplier, HUGE_VALF}, {r::header::kDivisor, 1e38f}};
  for (const auto& [offset, v] : fields) {
    ASSERT_TRUE(SeekSectionTo(s, offset));
    ASSERT_EQ(WriteSection(s, &v, sizeof v), sizeof v);
  }
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kFrameSample);
  BOOL result = 0;
  const std::vector<Played> pages = Write({{17, 30}, {31}}, 1, &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(HasText(pages[0], "IS Factor:"));
  int na = 0;
  for (const Text& t : pages[0].texts) {
    EXPECT_FALSE(testing_support::HoldsNotANumberWord(t.text)) << t.text;
    EXPECT_LT(t.text.size(), 30u) << t.text;
    na += t.text == "N/A";
  }
  EXPECT_EQ(na, 2);
  EXPECT_TRUE(HasText(pages[0], "1.000e+38"));
}

TEST_F(InfoGrid, WithoutResultsTheResultItemsPrintNothing) {
  msfix::RunPlan plan;
  ASSERT_TRUE(msfix::WriteMsDataFile(kFrameSample, plan, nullptr));
  BOOL result = 0;
  const std::vector<Played> pages = Write({{1, 10, 18}, {5, 6}, {12, 24}}, 1, &result);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(HasText(pages[0], "Sample ID:"));
  EXPECT_TRUE(HasText(pages[0], plan.sampleName));
  EXPECT_TRUE(HasText(pages[0], "Calibration Type:"));
  EXPECT_FALSE(HasText(pages[0], "External Standard"));
  EXPECT_FALSE(HasText(pages[0], "0"));
  EXPECT_TRUE(HasText(pages[0], "Grid test"));
  EXPECT_TRUE(HasText(pages[0], "c:\\data\\sample.kms"));
}

}  // namespace

namespace {

class CalibrationReports : public ReportFrame {
 protected:
  // The pages a reports file holds; 0 when there is none.
  static int32_t PagesOf(const char* path) {
    if (!FileExists(path)) return 0;
    CRptsFileHandler file(path, nullptr);
    return file.GetCountOfPages();
  }
  void Calibrated(int analytes = 4) {
    quant_run::Design d;
    d.analytes = analytes;
    quant_run::MethodPlan plan;
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kFrameMethod, d, plan, &method_));
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kFrameMethod, d, method_, "C:\\Data", plan.levels));
    ASSERT_TRUE(BuildDHSectionName(section_, "MSReportFormat2", method_.moduleId, method_.moduleAddress, "1"));
  }
  using Maker = int32_t (*)(const char*, const char*, const char*, char*, int32_t);
  // The report made with a write fault planned at each of its writes in
  // turn (plan(at), lifted by plan(0)), into a new reports file every other
  // time: 1 exactly when the whole report went in, else the pages of before
  // as they were (a second try would add the report twice).
  void AtEveryWrite(Maker make, const char* title, void (*plan)(int64_t)) {
    SCOPED_TRACE(title);
    DeleteFileA(reports_);
    ASSERT_EQ(make(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
    const int32_t pages = PagesOf(reports_);
    ASSERT_GE(pages, 1);
    win::faults::Plan(0, 0);
    ASSERT_EQ(make(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
    const int64_t writes = win::faults::CountsSoFar().writes;
    ASSERT_GT(writes, 0);
    int stored = 0, refused = 0;
    for (int64_t at = 1; at <= 2 * writes + 20; ++at) {
      SCOPED_TRACE(at);
      if (at % 2) DeleteFileA(reports_);
      const int32_t before = PagesOf(reports_);
      plan(at);
      const int32_t made = make(kFrameMethod, section_, kFrameMethod, reports_, 0);
      plan(0);
      ASSERT_EQ(PagesOf(reports_), before + (made ? pages : 0)) << "made " << made;
      std::vector<RptsPageRecord> records;
      Pages(&records);
      for (const RptsPageRecord& r : records) EXPECT_STREQ(r.title, title);
      (made ? stored : refused) += 1;
    }
    EXPECT_GT(stored, 0);
    EXPECT_GT(refused, 0);
  }
  // The reports file on the small volume at folder, and the temporary
  // folder there too, as on a workstation whose root lies on it.
  void OnVolume(const std::string& folder) {
    std::strcpy(reports_, "C:\\Small\\cal.msr");
    const std::string temp = win::paths::ToHost("C:\\TEMP");
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(folder + "/TEMP");
    std::filesystem::create_directory_symlink(folder + "/TEMP", temp);
  }
  // Fills the volume at folder with zeros up to room bytes free (no
  // filler for a negative room), as another program would.
  static void FillTo(const std::string& folder, int64_t room) {
    const std::string filler = folder + "/filler";
    std::filesystem::remove(filler);
    if (room < 0) return;
    struct statvfs v {};
    if (statvfs(folder.c_str(), &v) != 0) return;
    const int64_t free = int64_t(v.f_bavail) * int64_t(v.f_frsize);
    if (free <= room) return;
    std::ofstream out(filler, std::ios::binary);
    out << std::string(size_t(free - room), '\0');
  }
  // Changes every compound of the method but the internal standard.
  template <class Edit>
  void EditAnalytes(Edit edit) {
    HDHTABLE t = OpenDHRecordSetForUpdate(kFrameMethod, method_.moduleId, method_.moduleAddress, "1");
    ASSERT_NE(t, nullptr);
    for (int32_t i = 0; i < CountDHRecords(t); ++i) {
      STRUCT_DH_COMPOUND c;
      ASSERT_TRUE(GetDHRecord(t, i, &c));
      if (c.flags & DH_COMPOUND_INTERNAL_STANDARD) continue;
      edit(c);
      ASSERT_TRUE(PutDHRecord(t, i, &c));
    }
    FreeDHRecordSet(t);
  }
  // Every text of the pages in page order, and how many lines were drawn.
  static std::vector<std::string> Texts(const std::vector<Played>& pages, size_t* lines = nullptr) {
    std::vector<std::string> texts;
    for (const Played& p : pages) {
      for (const Text& t : p.texts) texts.push_back(t.text);
      if (lines) *lines += size_t(std::count(p.types.begin(), p.types.end(), DWORD(EMR_LINETO)));
    }
    return texts;
  }
};

// A compound whose calibration points fix no curve: no fit is named, no
// equation written and no curve drawn, only its points.
TEST_F(CalibrationReports, ACompoundNotCalibratedShowsNoCurve) {
  Calibrated();
  EditAnalytes([](STRUCT_DH_COMPOUND& c) { std::memset(c.coefficients, 0, sizeof c.coefficients); });
  ASSERT_EQ(RPTS_MakeCalCurveReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  size_t lines = 0;
  const std::vector<std::string> texts = Texts(Pages(), &lines);
  int titles = 0, notes = 0, points = 0;
  for (const std::string& t : texts) {
    titles += t.find("no curve fitted") != std::string::npos;
    notes += t.find("No curve was fitted") != std::string::npos;
    EXPECT_EQ(t.find("y = "), std::string::npos) << t;
    EXPECT_EQ(t.find(" fit"), t.find(" fitted")) << t;  // "Linear fit" and the like
  }
  for (const auto& c : method_.compounds) points += c.internalStandard ? 0 : int(3);  // one point a level
  EXPECT_EQ(titles, int(method_.compounds.size()) - 1);
  EXPECT_EQ(notes, titles);
  // Each point is a cross of two strokes; nothing else is drawn with lines.
  EXPECT_EQ(lines, size_t(2 * points));
  // The block names no fit either.
  DeleteFileA(reports_);
  ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  int unfitted = 0;
  for (const std::string& t : Texts(Pages())) unfitted += t.find("Not fitted") != std::string::npos;
  EXPECT_EQ(unfitted, titles);
}

// Names that fill their 41 characters, or pass the block page's 30, are
// written whole: the curve titles carry them, the block page wraps them
// between words under themselves.
TEST_F(CalibrationReports, LongCompoundNamesAreWrittenWhole) {
  for (const std::string name : {"Polychlorinated biphenyl congener PCB 153", "Polychlorinated biphenyl PCB 153"}) {
    SCOPED_TRACE(name);
    Calibrated();
    EditAnalytes([&](STRUCT_DH_COMPOUND& c) { std::snprintf(c.name, sizeof c.name, "%s", name.c_str()); });
    DeleteFileA(reports_);
    ASSERT_EQ(RPTS_MakeCalCurveReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
    int titled = 0;
    for (const std::string& t : Texts(Pages())) {
      titled += t.find(name + "   ") != std::string::npos;
      EXPECT_EQ(t.find(name.substr(0, name.size() - 1) + " "), std::string::npos) << t;
    }
    EXPECT_EQ(titled, int(method_.compounds.size()) - 1);
    DeleteFileA(reports_);
    ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
    std::vector<std::string> texts = Texts(Pages());
    int rows = 0, rests = 0;
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
      for (const char* cut : {"PCB 1 ", "PCB 15 "}) EXPECT_EQ(texts[i].find(cut), std::string::npos) << texts[i];
      if (texts[i].find("  Polychlorinated biphenyl ") == std::string::npos) continue;
      ++rows;
      // The rest of the name stands on the next line, under the name's column.
      const std::string rest = name.size() > 40 ? "congener PCB 153" : "153";
      const std::string& next = texts[i + 1];
      rests += next.rfind("     " + rest, 0) == 0 && next.size() >= 5 + rest.size() &&
               (next.size() == 5 + rest.size() || next[5 + rest.size()] == ' ');
    }
    EXPECT_EQ(rows, int(method_.compounds.size()) - 1);
    EXPECT_EQ(rests, rows);
  }
}

// A cubic equation is written whole on the block page: its terms broken
// over lines, every line inside the page.
TEST_F(CalibrationReports, ACubicEquationIsWrittenWholeOnTheBlockPage) {
  Calibrated();
  EditAnalytes([](STRUCT_DH_COMPOUND& c) {
    const float cubic[4] = {-0.0003438f, 0.03723f, -1.25e-05f, 6.789e-08f};
    std::memcpy(c.coefficients, cubic, sizeof cubic);
    SetDHFitSettings(&c, DHFitSettings{DH_CURVE_CUBIC, DH_ORIGIN_IGNORE, DH_WEIGHT_NONE});
    c.fittedCurve = DH_CURVE_CUBIC;
    c.fittedOrigin = DH_ORIGIN_IGNORE;
  });
  ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  const std::vector<Played> pages = Pages();
  std::string all;
  for (const Played& p : pages)
    for (const Text& t : p.texts) {
      all += t.text + "\n";
      // 80 columns across the page: a text from column c holds at most 80 - c.
      const int column = int(std::lround(double(t.x) * 80 / 32767));
      EXPECT_LE(int(t.text.size()) + column, 80) << t.text;
    }
  for (const char* term : {"y = -0.0003438", "+ 0.03723 x", "+ -1.25e-05 x^2", "+ 6.789e-08 x^3"}) {
    EXPECT_EQ(int(method_.compounds.size()) - 1, [&] {
      int n = 0;
      for (size_t at = all.find(term); at != std::string::npos; at = all.find(term, at + 1)) ++n;
      return n;
    }()) << term << "\n" << all;
  }
}

// Stored responses and coefficients that are not numbers print "N/A" on
// the block and curve pages, where the text export leaves them blank.
TEST_F(CalibrationReports, ValuesThatAreNotNumbersPrintNA) {
  Calibrated();
  EditAnalytes([](STRUCT_DH_COMPOUND& c) {
    c.levels[1].responses[0] = HUGE_VALF;
    c.coefficients[1] = std::nanf("");
    c.levels[2].responses[0] = -HUGE_VALF;
  });
  ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  ASSERT_EQ(RPTS_MakeCalCurveReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  int na = 0;
  const std::regex notANumber("(^|[^A-Za-z])-?(inf|nan|INF|NAN)([^A-Za-z]|$)");
  for (const std::string& t : Texts(Pages())) {
    EXPECT_FALSE(std::regex_search(t, notANumber)) << t;
    na += t.find("N/A") != std::string::npos;
  }
  EXPECT_GE(na, 3 * (int(method_.compounds.size()) - 1));
}

TEST_F(CalibrationReports, BlockAndCurvePagesGoIntoTheReportsFile) {
  Calibrated();
  ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  ASSERT_EQ(RPTS_MakeCalCurveReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  std::vector<RptsPageRecord> records;
  const std::vector<Played> pages = Pages(&records);
  ASSERT_GE(pages.size(), 2u);
  EXPECT_STREQ(records.front().title, "Cal. Block Report");
  EXPECT_STREQ(records.back().title, "Cal. Curves Report");
  EXPECT_TRUE(HasText(pages.front(), "Calibration Block Report"));
  EXPECT_TRUE(HasText(pages.back(), "Calibration Curves"));
  // Five compounds, two curves a page.
  size_t curves = 0;
  for (const RptsPageRecord& r : records) curves += std::strcmp(r.title, "Cal. Curves Report") == 0;
  EXPECT_EQ(curves, (method_.compounds.size() + 1) / 2);
}

// However little room the disk has left, the block report says it was
// stored exactly when every one of its pages was: 1 with the whole new
// report in the reports file, else 0 with the pages of before as they were
// (a second try would add the report twice).
TEST_F(CalibrationReports, ANearlyFullDiskFailsTheBlockReportExactlyWhenItIsNotStored) {
  Calibrated();
  ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  const int32_t pages = PagesOf(reports_);
  ASSERT_GE(pages, 1);
  int stored = 0, refused = 0;
  for (int64_t room = 0; room <= 192 * 1024; room += 4096) {
    SCOPED_TRACE(room);
    const int32_t before = PagesOf(reports_);
    LimitSectionFileSpace(room);
    const int32_t made = RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0);
    LimitSectionFileSpace(-1);
    std::vector<RptsPageRecord> records;
    const std::vector<Played> all = Pages(&records);
    ASSERT_EQ(int32_t(all.size()), before + (made ? pages : 0)) << "made " << made;
    for (const RptsPageRecord& r : records) EXPECT_STREQ(r.title, "Cal. Block Report");
    (made ? stored : refused) += 1;
  }
  EXPECT_GT(stored, 0);
  EXPECT_GT(refused, 0);
}

// The same with the disk full from any one of the report's writes on.
TEST_F(CalibrationReports, ADiskFullFromAnyWriteFailsTheBlockReportExactlyWhenItIsNotStored) {
  Calibrated();
  AtEveryWrite(RPTS_MakeCalBlockReports, "Cal. Block Report", [](int64_t at) { win::faults::Plan(0, at); });
}

// The same with the disk full for one write only, the writes after it
// succeeding, for the block report and the curves (several pages).
TEST_F(CalibrationReports, ADiskFullForOneWriteFailsACalibrationReportExactlyWhenItIsNotStored) {
  Calibrated(7);
  AtEveryWrite(RPTS_MakeCalBlockReports, "Cal. Block Report", win::faults::PlanFullOnce);
  AtEveryWrite(RPTS_MakeCalCurveReports, "Cal. Curves Report", win::faults::PlanFullOnce);
}

// The same on a real volume with little room left: the reports file lies on
// a small memory volume that a filler leaves from nothing to 192 KB free.
TEST_F(CalibrationReports, ARealNearlyFullVolumeFailsTheBlockReportExactlyWhenItIsNotStored) {
  Calibrated();
  const std::string folder = win::paths::ToHost("C:\\Small");
  SmallVolume volume(folder, 4 << 20);
  if (!volume.mounted()) GTEST_SKIP() << volume.why();
  OnVolume(folder);
  ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  const int32_t pages = PagesOf(reports_);
  ASSERT_GE(pages, 1);
  int stored = 0, refused = 0;
  for (int64_t room = 0; room <= 512 * 1024; room += 4096) {
    SCOPED_TRACE(room);
    FillTo(folder, room);
    // Into a new reports file every other time.
    if ((room / 4096) % 2) DeleteFileA(reports_);
    const int32_t before = PagesOf(reports_);
    const int32_t made = RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0);
    FillTo(folder, -1);
    ASSERT_EQ(PagesOf(reports_), before + (made ? pages : 0)) << "made " << made;
    (made ? stored : refused) += 1;
  }
  EXPECT_GT(stored, 0);
  EXPECT_GT(refused, 0);
}

// A workstation whose volume another program fills to 64 KB free: the
// block report of an eight-compound method into a reports file of three
// pages either goes in whole and says so, or leaves the three pages alone
// and says it failed.
TEST_F(CalibrationReports, AVolumeFilledToSixtyFourKilobytesFailsTheBlockReportExactlyWhenItIsNotStored) {
  Calibrated(7);
  const std::string folder = win::paths::ToHost("C:\\Small");
  SmallVolume volume(folder, 48 << 20);
  if (!volume.mounted()) GTEST_SKIP() << volume.why();
  OnVolume(folder);
  ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0), 1);
  const int32_t pages = PagesOf(reports_);
  ASSERT_GE(pages, 1);
  DeleteFileA(reports_);
  {
    CRptsFileHandler file(nullptr);
    ASSERT_TRUE(MSR_MakeThisNewFile(&file, reports_));
    for (uint32_t size : {2000u, 2100u, 2200u}) {
      const std::string page(size, 'p');
      ASSERT_TRUE(file.AddPageToFile(page.data(), size, 0, 80, 72, 0, 0, 0, 0, 0, 1, 0, "Old page"));
    }
  }
  ASSERT_EQ(PagesOf(reports_), 3);
  FillTo(folder, 65536);
  const int32_t made = RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, reports_, 0);
  FillTo(folder, -1);
  std::vector<RptsPageRecord> records;
  Pages(&records);
  ASSERT_EQ(int32_t(records.size()), 3 + (made ? pages : 0)) << "made " << made;
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_STREQ(records[i].title, i < 3 ? "Old page" : "Cal. Block Report") << i;
}

TEST_F(CalibrationReports, AnEmptyNameGetsATemporaryReportsFile) {
  Calibrated();
  char name[MAX_PATH] = {};
  ASSERT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, section_, kFrameMethod, name, 0), 1);
  EXPECT_NE(std::string(name).find("MMM"), std::string::npos) << name;
  CRptsFileHandler file(name, nullptr);
  EXPECT_GE(file.GetCountOfPages(), 1);
  // A file without a method gives nothing, and no file is left behind.
  char none[MAX_PATH] = {};
  EXPECT_EQ(RPTS_MakeCalCurveReports(kFrameMethod, section_, "C:\\Data\\missing.kms", none, 0), 0);
  EXPECT_EQ(none[0], 0);
  EXPECT_EQ(TempFiles().size(), 1u) << ::testing::PrintToString(TempFiles());
  // A section name without a module gives nothing either.
  EXPECT_EQ(RPTS_MakeCalBlockReports(kFrameMethod, "MSReportFormat2", kFrameMethod, none, 0), 0);
}

}  // namespace

namespace {

// Page makers that count their calls and store one page a step.
struct Calls {
  std::vector<std::pair<char, int>> steps;  // maker, step index
  std::vector<int> firstPages;
};
Calls* g_calls = nullptr;

int StorePage(const r::CompoundPageRequest& q, char which, uint16_t* pages) {
  g_calls->steps.emplace_back(which, q.stepIndex);
  g_calls->firstPages.push_back(q.firstPage);
  CRptsFileHandler file(q.reportsFile, nullptr);
  const int ok = file.AddPageToFile("page", 4, 0, 80, 72, 0, 0, 0, 0, 0, q.firstPage, q.dateTime, "Compound");
  *pages = 2;  // as if two pages were made
  return ok;
}

class CompoundMakers : public ReportFrame {
 protected:
  void SetUp() override {
    ReportFrame::SetUp();
    g_calls = &calls_;
    r::CompoundPageMakers m;
    m.target = [](const r::CompoundPageRequest& q, uint16_t* n) { return StorePage(q, 'T', n); };
    m.ionRatio = [](const r::CompoundPageRequest& q, uint16_t* n) { return StorePage(q, 'R', n); };
    m.unidentified = [](const r::CompoundPageRequest& q, uint16_t* n) { return StorePage(q, 'U', n); };
    r::SetCompoundPageMakers(m);
  }
  void TearDown() override {
    r::SetCompoundPageMakers(r::DefaultCompoundPageMakers());
    g_calls = nullptr;
    ReportFrame::TearDown();
  }
  // The method's compound definition asks for these kinds, with this page style.
  void Format(uint16_t mask, uint16_t pageStyle) {
    std::vector<uint8_t> f(r::kReportFormatSize);
    ASSERT_TRUE(ReadReportFormat(kFrameMethod, section_, f.data()));
    std::memcpy(f.data() + r::kCompoundOffset + 989, &mask, 2);
    std::memcpy(f.data() + r::kCompoundOffset + 173, &pageStyle, 2);
    ASSERT_TRUE(WriteReportFormat(kFrameMethod, section_, f.data()));
  }
  int32_t Make(int32_t (*maker)(const char*, const char*, const char*, char*, STRUCT_REPORT_PREFS*, int32_t, int32_t,
                                const char*, int16_t, int16_t)) {
    calls_ = Calls{};
    return maker(kFrameMethod, section_, kFrameSample, reports_, &prefs_, 0, 0, nullptr, 0, 0);
  }
  std::string Makers() const {
    std::string s;
    for (const auto& c : calls_.steps) s += c.first;
    return s;
  }
  Calls calls_;
};

TEST_F(CompoundMakers, EachMakerWalksTheKindsItsMaskSelects) {
  Quantitated();  // five identified compounds, five duplicate peaks
  Format(1 | 32, 0);
  EXPECT_EQ(Make(RPTS_MakeCompoundReports), 1);
  EXPECT_EQ(Makers(), "TTTTTUUUUU");
  // Page numbers run on by the pages each maker made.
  ASSERT_EQ(calls_.firstPages.size(), 10u);
  EXPECT_EQ(calls_.firstPages[1], 3);
  EXPECT_EQ(calls_.firstPages[9], 19);
  EXPECT_EQ(Make(RPTS_MakeTargetCompoundReports), 1);
  EXPECT_EQ(Makers(), "TTTTT");
  EXPECT_EQ(Make(RPTS_MakeUnknownCompoundReports), 1);
  EXPECT_EQ(Makers(), "UUUUU");
  // Unknown peaks are 16: duplicates are not among them.
  Format(1 | 16, 2);
  EXPECT_EQ(Make(RPTS_MakeUnknownCompoundReports), 0);
  EXPECT_EQ(Makers(), "");
  EXPECT_EQ(Make(RPTS_MakeTargetCompoundReports), 1);
  EXPECT_EQ(Makers(), "RRRRR");
  // A mask of 0 makes no report, but the internal standards are reported whatever it says.
  Format(0, 0);
  EXPECT_EQ(Make(RPTS_MakeCompoundReports), 0);
  EXPECT_EQ(Makers(), "");
  EXPECT_EQ(Make(RPTS_MakeISCompoundReports), 1);
  EXPECT_EQ(Makers(), "T");
}

TEST_F(CompoundMakers, NoResultsOrNoPageMakerStoresNothing) {
  Quantitated();
  r::SetCompoundPageMakers({});
  EXPECT_EQ(Make(RPTS_MakeCompoundReports), 0);
  msfix::RunPlan plan;
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\Data\\plain.kms", plan, nullptr));
  calls_ = Calls{};
  EXPECT_EQ(RPTS_MakeTargetCompoundReports(kFrameMethod, section_, "C:\\Data\\plain.kms", reports_, &prefs_, 0, 0, nullptr,
                                           0, 0),
            0);
  EXPECT_FALSE(std::filesystem::exists(win::paths::ToHost(kFrameReports)));
}

}  // namespace

namespace {

// A cancelled report stores its stop page and draws nothing after it.
TEST_F(ReportFrame, CancelledReportStopsForGood) {
  Quantitated();
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kFrameSample, 0);
  ASSERT_NE(wf, nullptr);
  CRptsFileHandler made(nullptr);
  ASSERT_EQ(made.MakeThisNewFile(reports_), 1);
  {
    CReportOutput out(reports_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
    std::vector<uint8_t> format(r::kReportFormatSize);
    ASSERT_TRUE(ResetReportFormat(format.data()));
    out.TextAtColumn(2, "before");
    g_bCancelReport = 1;
    EXPECT_EQ(RPTS_WriteDataFileInfo(&out, wf, format.data() + r::kSampleOffset, nullptr, 2, 78, 0), 0);
    STRUCT_RPT_CHROMATOGRAM request{};
    request.workFile = wf;
    request.strips = 3;
    request.plotHeight = 12;
    EXPECT_EQ(RPTS_DrawChromatogramStrips(&out, &request), 0);
    out.EndPage();
    EXPECT_EQ(out.NewPage(), 0);
    EXPECT_EQ(RPTS_DrawChromatogramStrips(&out, &request), 0);
    out.EndPage();
  }
  g_bCancelReport = 0;
  FreeWorkFileStruct(wf);
  const std::vector<Played> pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(HasText(pages[0], "before"));
  EXPECT_TRUE(HasText(pages[0], "REPORT CANCELLED", 1000, 31000));
  for (DWORD t : pages[0].types) EXPECT_NE(t, DWORD(EMR_POLYLINE16));
}

}  // namespace

namespace {

// A title holding "%" reaches the page header as text, on every page.
TEST_F(ReportFrame, TitleWithPercentNumbersItsPagesAsText) {
  CRptsFileHandler made(nullptr);
  ASSERT_EQ(made.MakeThisNewFile(reports_), 1);
  {
    CReportOutput out(reports_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
    RPTS_SetReportTitle(&out, "Sub %d", "Sample Report for 100%s%n.kms", 2);
    EXPECT_EQ(out.FirstBodyLine, 2);
    EXPECT_EQ(out.PageNumberHeader, 1);
    out.WriteHeaderLines();
    out.TextAtColumn(2, "first");
    ASSERT_EQ(out.NewPage(), 1);
    out.TextAtColumn(2, "second");
    out.EndPage();
  }
  std::vector<RptsPageRecord> records;
  const std::vector<Played> pages = Pages(&records);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(HasText(pages[0], "Sub %d"));
  EXPECT_TRUE(HasText(pages[1], "Sample Report for 100%s%n.kms - Page 2"));
  EXPECT_STREQ(records[1].title, "Sample Report for 100%s%n.kms - Page 2");
}

}  // namespace

namespace {

// A stored page's texts and lines with their device boxes, and the points
// of its lines.
struct StripBox {
  std::string text;  // empty for a line
  RECTL box;
  std::vector<POINT> points;
};

int CALLBACK CollectStripBoxes(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) {
  auto* boxes = reinterpret_cast<std::vector<StripBox>*>(data);
  if (r->iType == EMR_EXTTEXTOUTA) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(r);
    const char* chars = reinterpret_cast<const char*>(r) + t->emrtext.offString;
    boxes->push_back({std::string(chars, t->emrtext.nChars), t->rclBounds, {}});
  } else if (r->iType == EMR_EXTTEXTOUTW) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
    const auto* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(r) + t->emrtext.offString);
    std::string s;
    for (DWORD i = 0; i < t->emrtext.nChars; ++i) s += char(chars[i]);
    boxes->push_back({s, t->rclBounds, {}});
  } else if (r->iType == EMR_POLYLINE16) {
    const auto* p = reinterpret_cast<const EMRPOLYLINE16*>(r);
    StripBox b{"", p->rclBounds, {}};
    for (DWORD i = 0; i < p->cpts; ++i) b.points.push_back({p->apts[i].x, p->apts[i].y});
    boxes->push_back(b);
  } else if (r->iType == EMR_POLYLINE || r->iType == EMR_POLYGON) {
    const auto* p = reinterpret_cast<const EMRPOLYLINE*>(r);
    StripBox b{"", p->rclBounds, {}};
    for (DWORD i = 0; i < p->cptl; ++i) b.points.push_back({p->aptl[i].x, p->aptl[i].y});
    boxes->push_back(b);
  } else if (r->iType == EMR_POLYGON16) {
    const auto* p = reinterpret_cast<const EMRPOLYLINE16*>(r);
    StripBox b{"", p->rclBounds, {}};
    for (DWORD i = 0; i < p->cpts; ++i) b.points.push_back({p->apts[i].x, p->apts[i].y});
    boxes->push_back(b);
  }
  return 1;
}

bool BoxesMeet(const RECTL& a, const RECTL& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// An autoscaled strip with upright compound names and times over its
// peaks and their apex marks: the tallest peak stays under the strip's
// title line, and no label runs into the title, down through the trace or
// onto its peak's mark. The report page maps a unit of x to more of the
// page than a unit of y, so an upright label runs longer than its
// measured width.
TEST_F(ReportFrame, StripLabelsStandBetweenTheirPeaksAndTheTitle) {
  Quantitated();
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kFrameSample, 0);
  ASSERT_NE(wf, nullptr);
  CRptsFileHandler made(nullptr);
  ASSERT_EQ(made.MakeThisNewFile(reports_), 1);
  {
    // The wide tables' landscape page, as the sample report lays it out.
    CReportOutput out(reports_, &prefs_, 140, 60, 1, REPORT_OUTPUT_PAGES);
    auto request = std::make_unique<STRUCT_RPT_CHROMATOGRAM>();
    std::memset(request.get(), 0, sizeof *request);
    request->workFile = wf;
    request->firstTime = wf->startTime;
    request->lastTime = wf->endTime;
    request->strips = 1;
    std::strcpy(request->units, "Counts");
    request->autoscale = 1;
    request->nameLabels = request->timeLabels = 1;
    request->peakEvents = 1;
    for (uint16_t& a : request->annotate) a = 1;
    request->leftColumn = 2;
    request->rightColumn = 138;
    request->plotHeight = 12;
    out.SelectSmallFont();
    ASSERT_EQ(RPTS_DrawChromatogramStrips(&out, request.get()), 1);
    out.EndPage();
  }
  FreeWorkFileStruct(wf);
  CRptsFileHandler file(reports_, nullptr);
  RptsPageRecord record{};
  uint32_t size = 0;
  void* bits = file.GetPage(0, &record, &size);
  ASSERT_NE(bits, nullptr);
  std::vector<StripBox> boxes;
  HENHMETAFILE emf = SetEnhMetaFileBits(size, static_cast<const BYTE*>(bits));
  FreeBlock(bits);
  ASSERT_NE(emf, nullptr);
  EnumEnhMetaFile(nullptr, emf, CollectStripBoxes, &boxes, nullptr);
  DeleteEnhMetaFile(emf);

  const StripBox* title = nullptr;
  const StripBox* trace = nullptr;
  std::vector<const StripBox*> labels, marks;
  for (const StripBox& b : boxes) {
    if (b.text.rfind("TIC ", 0) == 0) title = &b;
    if (b.text.rfind("Compound", 0) == 0 || (b.text.size() > 4 && b.text.compare(b.text.size() - 4, 4, " min") == 0))
      labels.push_back(&b);
    if (b.text.empty() && (!trace || b.points.size() > trace->points.size())) trace = &b;
    // The apex marks: closed triangles.
    if (b.text.empty() && b.points.size() >= 3 && b.points.size() <= 4 && b.box.right > b.box.left) marks.push_back(&b);
  }
  ASSERT_NE(title, nullptr);
  ASSERT_NE(trace, nullptr);
  ASSERT_GT(trace->points.size(), 100u);
  ASSERT_GE(labels.size(), 4u);
  ASSERT_GE(marks.size(), 5u) << "the peaks' apex marks";
  // An upright label begins at its peak's x: the highest mark there is
  // its apex's, and the label's foot stays above it.
  int standing = 0;
  for (const StripBox* l : labels) {
    const StripBox* apex = nullptr;
    for (const StripBox* m : marks) {
      const LONG width = m->box.right - m->box.left, centre = (m->box.left + m->box.right) / 2;
      if (std::abs(centre - l->box.left) <= width && (!apex || m->box.top < apex->box.top)) apex = m;
    }
    if (!apex) continue;  // moved aside, on a leader line
    ++standing;
    EXPECT_LE(l->box.bottom, apex->box.top) << "\"" << l->text << "\" stands on its apex mark";
  }
  EXPECT_GE(standing, 4);
  EXPECT_GT(trace->box.top, title->box.bottom) << "the tallest peak reaches the title line";
  // The trace's points on the device, mapped as its box maps their range.
  int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
  for (const POINT& p : trace->points) {
    x0 = std::min<int64_t>(x0, p.x), x1 = std::max<int64_t>(x1, p.x);
    y0 = std::min<int64_t>(y0, p.y), y1 = std::max<int64_t>(y1, p.y);
  }
  ASSERT_TRUE(x1 > x0 && y1 > y0);
  auto device = [&](const POINT& p) {
    return POINT{LONG(trace->box.left + (p.x - x0) * (trace->box.right - trace->box.left) / (x1 - x0)),
                 LONG(trace->box.top + (p.y - y0) * (trace->box.bottom - trace->box.top) / (y1 - y0))};
  };
  for (const StripBox* l : labels) {
    EXPECT_FALSE(BoxesMeet(l->box, title->box)) << "\"" << l->text << "\" runs into the title";
    // One pixel of the box's edge may touch the trace it stands on.
    const RECTL inner{l->box.left + 1, l->box.top + 1, l->box.right - 1, l->box.bottom - 1};
    int crossed = 0;
    for (const POINT& p : trace->points) {
      const POINT d = device(p);
      crossed += d.x >= inner.left && d.x <= inner.right && d.y >= inner.top && d.y <= inner.bottom;
    }
    EXPECT_EQ(crossed, 0) << "\"" << l->text << "\" lies over " << crossed << " points of the trace";
  }
}

}  // namespace
