// The data-file blocks of report pages: the text-file copy rule, the MS
// log's blank-line rule, the file header and the segment list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "common/tests/kelt_test_root.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "page_records.h"
#include "reportpages/data_file_blocks.h"
#include "reportpages/report_output.h"
#include "reportpages/view_page_control.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

using kelt::pages::LogLine;
using kelt::pages::LogRecordLines;
using kelt::pages::TextFileLines;

// Each case gives the raw bytes, the line-end flag and the lines expected back. A lone CRLF comes
// out as a line of two blanks. The tab in "a\tb" comes out as four blanks and the 0x01 byte is
// dropped. With the flag set, "\n\r" ends a line. A final line with no line end is still returned.
// A 150-byte run splits into 99 + 51, so nothing is lost at the split. Empty input gives no lines.
TEST(TextFileCopy, PiecesAndLineEnds) {
  struct Case {
    std::string bytes;
    bool lfcr;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc\r\ndef\r\n", false, {"abc", "def"}},
      {"\r\n", false, {"  "}},
      {"a\tb\x01" "c\r\n", false, {"a    bc"}},
      {"Head\n\rNext\r\n", true, {"Head", "Next"}},
      {"no end", false, {"no end"}},
      {std::string(150, 'x'), false, {std::string(99, 'x'), std::string(51, 'x')}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // Labels any failure with the input bytes, since the cases share one EXPECT.
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(TextFileLines(c.bytes.data(), c.bytes.size(), c.lfcr), c.lines);
  }
}

// Builds fixed 64-byte log records: two zero bytes, then up to 62 text bytes, with the rest left
// blank. A longer text is cut at 62, and an empty text gives a record that is blank after its two
// zeros.
std::vector<uint8_t> Records(const std::vector<std::string>& texts) {
  std::vector<uint8_t> r(texts.size() * 64, ' ');
  for (size_t i = 0; i < texts.size(); ++i) {
    r[i * 64] = r[i * 64 + 1] = 0;
    std::memcpy(r.data() + i * 64 + 2, texts[i].data(), std::min<size_t>(texts[i].size(), 62));
  }
  return r;
}

// The nine records are two blanks, "Tune", a line indented by two, two more blanks, "Inlet", "End"
// and "After end". Because lastBlank starts true, the two leading blanks write nothing. The later
// run of two blanks writes a single empty line. In the expected list "End" comes out as an empty
// line, and "After end" still follows it.
TEST(MSLogLines, BlankRunsCountOnceAndHeadingsFollowBlanks) {
  const std::vector<uint8_t> r = Records({"", "", "Tune", "  Lens 1  12.0", "", "", "Inlet", "End", "After end"});
  bool lastBlank = true;
  std::vector<LogLine> lines = LogRecordLines(r.data(), 9, false, &lastBlank);
  std::vector<std::pair<std::string, int>> got;
  for (const LogLine& l : lines) got.emplace_back(l.text, l.indent);
  const std::vector<std::pair<std::string, int>> want = {
      {"Tune", 0}, {"  Lens 1  12.0", 2}, {"", 0}, {"Inlet", 0}, {"", 0}, {"After end", 0}};
  EXPECT_EQ(got, want);
  // The last record has text, so the blank state left for the next call is false.
  EXPECT_FALSE(lastBlank);
  // In the user log only the first heading keeps the column.
  lastBlank = true;
  // The same nine records with the user-log flag set still give six lines.
  lines = LogRecordLines(r.data(), 9, true, &lastBlank);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].indent, 0);
  EXPECT_EQ(lines[3].indent, 2);
  // The blank state carries over: a block that begins blank after a blank writes nothing first.
  const std::vector<uint8_t> tail = Records({"", "Next block"});
  // Starting as if the previous block had ended on a blank, the tail's leading blank is skipped,
  // leaving one line.
  lastBlank = true;
  lines = LogRecordLines(tail.data(), 2, false, &lastBlank);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Next block");
}

// Gives each test default report preferences and a freshly made reports file at kFile. It also
// writes the workstation profile's device entry before any output is made.
class DataFileBlocks : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    KELT_ResetDefReportPrefs(&prefs_);
    WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                               GetWorkstationIniPath());
    CreateDirectoryA("C:\\Reports", nullptr);
    CreateDirectoryA("C:\\TEMP", nullptr);
    CRptsFileHandler made(nullptr);
    // MakeThisNewFile returns 1 on success. name_ keeps a writable copy of the path for each
    // CReportOutput.
    ASSERT_EQ(made.MakeThisNewFile(kFile), 1);
    std::strcpy(name_, kFile);
  }
  void TearDown() override {
    // Resets the cancel flag and the cached printer DCs so no test leaves them to the next.
    g_bCancelReport = 0;
    kelt::pages::DeleteCachedPrinterDCs();
    KeltRootTest::TearDown();
  }
  static constexpr char kFile[] = "C:\\Reports\\blocks.msr";
  STRUCT_REPORT_PREFS prefs_{};
  char name_[MAX_PATH] = {};
};

TEST_F(DataFileBlocks, HeaderWithoutNotesTakesFourLines) {
  msfix::RunPlan plan;
  plan.description = "";
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\TEMP\\Run One.kms", plan, nullptr));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct("C:\\TEMP\\Run One.kms", 0);
  ASSERT_NE(wf, nullptr);
  std::memset(wf->description, 0, sizeof wf->description);
  {
    CReportOutput out(name_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
    out.Line = 5;
    EXPECT_EQ(RPTS_WriteFileHeader(&out, wf, 2), 1);
    EXPECT_EQ(out.Line, 9);
    // EndPage stores the page while the output is still open. The reports file is opened again
    // only after the scope closes the output.
    out.EndPage();
  }
  FreeWorkFileStruct(wf);
  CRptsFileHandler file(kFile, nullptr);
  // Plays the first stored page back and collects its texts for HasText.
  const Played p = PlayStored(file, 0);
  EXPECT_TRUE(HasText(p, "File: c:\\temp\\run one.kms"));
  EXPECT_TRUE(HasText(p, "Operator: fixture"));
}

// The report header (the log report's among others) keeps a sample name
// whole: one longer than its column goes on under its first line.
TEST_F(DataFileBlocks, ALongSampleNameIsWrappedNeverCut) {
  // The 34-character name fits its column. Adding one more character ("no.12", 35 characters)
  // wraps it at the last blank into "Calibration standard 10 ug/mL" and "no.12". The longer names
  // likewise keep every character on a following line.
  msfix::RunPlan plan;
  plan.description = "";
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\TEMP\\Run One.kms", plan, nullptr));
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {"Calibration standard 10 ug/mL no.1", {"Calibration standard 10 ug/mL no.1"}},
      {"Calibration standard 10 ug/mL no.12", {"Calibration standard 10 ug/mL", "no.12"}},
      {"QC check sample batch 2024-11 vial 17 r2", {"QC check sample batch 2024-11 vial", "17 r2"}},
      {"QC check sample batch 2024-11 vial 17, rerun3", {"QC check sample batch 2024-11 vial", "17, rerun3"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CRptsFileHandler made(nullptr);
    ASSERT_EQ(made.MakeThisNewFile(kFile), 1);
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct("C:\\TEMP\\Run One.kms", 0);
    ASSERT_NE(wf, nullptr);
    std::memset(wf->description, 0, sizeof wf->description);
    // Clears the whole field so nothing from the fixture's name can remain after the shorter copy.
    std::memset(wf->sampleName, 0, sizeof wf->sampleName);
    std::strcpy(wf->sampleName, k.name);
    {
      CReportOutput out(name_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
      out.Line = 5;
      EXPECT_EQ(RPTS_WriteFileHeader(&out, wf, 2), 1);
      // Each wrapped line pushes the next free line one further, e.g. two sample lines leave Line
      // at 10 rather than 9.
      EXPECT_EQ(out.Line, 9 + int(k.lines.size()) - 1);
      out.EndPage();
    }
    FreeWorkFileStruct(wf);
    CRptsFileHandler file(kFile, nullptr);
    const Played p = PlayStored(file, 0);
    std::string first = "Sample: " + k.lines[0];
    // The first sample line is stored padded to 8 + 34 = 42 characters ("Sample: " plus the name
    // column). The wrapped lines are compared as written.
    first.resize(8 + 34, ' ');
    std::vector<std::string> samples;
    // Keeps the sample texts in page order, so a cut, lost or reordered piece changes the list.
    for (const Text& t : p.texts)
      if (t.text.rfind("Sample: ", 0) == 0 || std::find(k.lines.begin(), k.lines.end(), t.text) != k.lines.end())
        samples.push_back(t.text);
    std::vector<std::string> want = {first};
    want.insert(want.end(), k.lines.begin() + 1, k.lines.end());
    EXPECT_EQ(samples, want);
  }
}

// Nine segments, with 6 passed where the other tests pass 72, must run over at least two pages, as
// the assertion below requires.
TEST_F(DataFileBlocks, SegmentListRepeatsItsTitleOnEveryPage) {
  msfix::RunPlan plan;
  plan.segments.assign(9, msfix::SegmentPlan{});
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\TEMP\\nine.kms", plan, nullptr));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct("C:\\TEMP\\nine.kms", 0);
  ASSERT_NE(wf, nullptr);
  {
    CReportOutput out(name_, &prefs_, 80, 6, 2, REPORT_OUTPUT_PAGES);
    EXPECT_TRUE(RPTS_WriteAcqSegmentInfo(&out, wf, 2));
    out.EndPage();
  }
  FreeWorkFileStruct(wf);
  CRptsFileHandler file(kFile, nullptr);
  const int pages = file.GetCountOfPages();
  ASSERT_GE(pages, 2);
  int segmentLines = 0;
  for (int i = 0; i < pages; ++i) {
    const Played p = PlayStored(file, i);
    EXPECT_TRUE(HasText(p, "Acquisition Segment Information")) << "page " << i;
    // Counting lines that start with "Segment " over every page must give exactly 9, so no segment
    // is repeated or lost at a page break.
    for (const Text& t : p.texts) segmentLines += t.text.rfind("Segment ", 0) == 0;
  }
  EXPECT_EQ(segmentLines, 9);
}

// A log that cannot be opened stops the report with its error page.
TEST_F(DataFileBlocks, MissingLogEndsTheReportWithTheErrorText) {
  msfix::RunPlan plan;
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\TEMP\\nolog.kms", plan, nullptr));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct("C:\\TEMP\\nolog.kms", 0);
  ASSERT_NE(wf, nullptr);
  {
    CReportOutput out(name_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
    // With no log to open, the call returns false and leaves out.Ok at 0. The single stored page
    // then carries the termination text.
    EXPECT_FALSE(RPTS_WriteMSLog(&out, wf, 1, 1, 0, 0, 0, 0, 0, 0, 0, 2));
    EXPECT_EQ(out.Ok, 0);
    out.EndPage();
  }
  FreeWorkFileStruct(wf);
  CRptsFileHandler file(kFile, nullptr);
  ASSERT_EQ(file.GetCountOfPages(), 1);
  EXPECT_TRUE(HasText(PlayStored(file, 0), "REPORT TERMINATED - ERROR OCCURRED", 1000, 31000));
}

// The plot blocks take their rectangles from the grid and move the line
// below them; a failed output draws nothing.
TEST_F(DataFileBlocks, PlotBlocksMoveTheLineBelowTheirRectangles) {
  msfix::RunPlan plan;
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\TEMP\\bar.kms", plan, nullptr));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct("C:\\TEMP\\bar.kms", 0);
  ASSERT_NE(wf, nullptr);
  {
    CReportOutput out(name_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
    out.SelectSmallFont();
    EXPECT_EQ(RPTS_DrawSegmentInfoBlock(&out, wf, wf->startTime, wf->endTime, 2, 78, 10, 0, 3), 1);
    EXPECT_EQ(out.Line, 10 + 3 + 2);
    out.Ok = 0;
    EXPECT_EQ(RPTS_DrawSegmentInfoBlock(&out, wf, wf->startTime, wf->endTime, 2, 78, 30, 0, 3), 0);
    EXPECT_EQ(out.Line, 15);
    // Ok is set again so EndPage stores the page normally.
    out.Ok = 1;
    out.EndPage();
  }
  FreeWorkFileStruct(wf);
  CRptsFileHandler file(kFile, nullptr);
  const Played p = PlayStored(file, 0);
  EXPECT_TRUE(HasText(p, "Scans"));
}

// The segment list and the segment bar of a run whose segment lines come
// from its log, and its revision log, at every read of them: the failure-free page, or the block
// failed (the page ends with the termination line); never the block
// without the lines that could not be read.
TEST_F(DataFileBlocks, SegmentBlocksAreWholeOrFailedUnderAFailedRead) {
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile("C:\\TEMP\\seg.kms", "C:\\TEMP\\seg.mth", msfix::DHPlan{}, &truth));
  const std::function<BOOL(CReportOutput*, STRUCT_WORK_FILE*)> blocks[] = {
      [](CReportOutput* out, STRUCT_WORK_FILE* wf) { return RPTS_WriteAcqSegmentInfo(out, wf, 2); },
      [](CReportOutput* out, STRUCT_WORK_FILE* wf) {
        return RPTS_DrawSegmentInfoBlock(out, wf, wf->startTime, wf->endTime, 2, 78, 10, 0, 3);
      },
      // The revision log of the instrument log block.
      [](CReportOutput* out, STRUCT_WORK_FILE* wf) { return RPTS_WriteMSLog(out, wf, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2); },
  };
  // For each block, one clean run counts the reads it makes. The block is then run again once for
  // each read from 1 to total + 1, with that read failing. Read total + 1 lies past the last read,
  // so that run must match the clean page. failures > 0 shows that some planned failure did reach
  // the block.
  for (size_t b = 0; b < std::size(blocks); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    int64_t reads = 0;
    const auto page = [&](int64_t failAt, bool* failed) {
      // Deleting and remaking the file each time keeps pages from earlier runs out of the compared
      // text.
      DeleteFileA(kFile);
      CRptsFileHandler made(nullptr);
      if (made.MakeThisNewFile(kFile) != 1) return std::string("<no file>");
      STRUCT_WORK_FILE* wf = MakeWorkFileStruct("C:\\TEMP\\seg.kms", 0);
      if (!wf) return std::string("<no run>");
      {
        CReportOutput out(name_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
        out.SelectSmallFont();
        win::faults::PlanReadFailure(0, failAt);
        const BOOL done = blocks[b](&out, wf);
        // The read count is taken before the plan is reset, so it covers only the block's own
        // reads. The reset also lets EndPage and the replay run without a planned failure.
        reads = win::faults::CountsSoFar().reads;
        win::faults::PlanReadFailure(0);
        *failed = !done || !out.Ok;
        // Any failure, whether from the return value or from Ok, leaves Ok at 0. The loop then
        // expects the termination line in every failed run.
        if (*failed) out.Ok = 0;
        out.EndPage();
      }
      FreeWorkFileStruct(wf);
      CRptsFileHandler file(kFile, nullptr);
      std::string texts;
      for (int i = 0; i < file.GetCountOfPages(); ++i)
        for (const Text& t : PlayStored(file, i).texts) texts += t.text + "\n";
      return texts;
    };
    bool failed = false;
    const std::string whole = page(INT64_MAX, &failed);
    ASSERT_FALSE(failed);
    const int64_t total = reads;
    ASSERT_GT(total, 0);
    int failures = 0;
    for (int64_t n = 1; n <= total + 1; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
      const std::string got = page(n, &failed);
      if (failed) {
        ++failures;
        EXPECT_NE(got.find("REPORT TERMINATED - ERROR OCCURRED"), std::string::npos) << got;
      } else {
        EXPECT_EQ(got, whole);
      }
    }
    EXPECT_GT(failures, 0);
  }
}

// The text log goes through the copy rule in the fixed font, and its
// temporary file goes with it.
TEST_F(DataFileBlocks, TextLogIsCopiedAndItsFileRemoved) {
  msfix::DHPlan plan;
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile("C:\\TEMP\\proc.kms", "C:\\TEMP\\proc.mth", plan, &truth));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct("C:\\TEMP\\proc.kms", 0);
  ASSERT_NE(wf, nullptr);
  // Counts the entries of the host folder behind C:\TEMP. The same count after the report shows
  // that the text log's temporary file was removed.
  const auto before = std::distance(std::filesystem::directory_iterator(Host("c/TEMP")), {});
  int16_t lines = 0;
  {
    CReportOutput out(name_, &prefs_, 80, 72, 2, REPORT_OUTPUT_PAGES);
    const int16_t first = out.Line;
    EXPECT_EQ(RPTS_WriteTextLog(&out, wf, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1), 1);
    // The lines the log advanced must be more than zero, so some text was copied.
    lines = int16_t(out.Line - first);
    out.EndPage();
  }
  FreeWorkFileStruct(wf);
  EXPECT_GT(lines, 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("c/TEMP")), {}), before);
}

}  // namespace
