// The data file's header on a page-maker page: its lines, where they go,
// and the next free line it answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "common/tests/kelt_test_root.h"
#include "common/work_file.h"
#include "page_records.h"
#include "reportpages/page_maker.h"
#include "reportpages/single_file_header.h"
#include "win/win_kernel.h"

namespace {

using SingleFileHeader = KeltRootTest;

// WorkFile zeroes a whole work file record and fills it with one fixed run: the path, sample,
// operator, scans 1 to 1800, times 2.0 to 31.996 and the given notes as its description. The
// expected header texts in these tests are built from exactly these values.
std::unique_ptr<STRUCT_WORK_FILE> WorkFile(const char* notes) {
  auto wf = std::make_unique<STRUCT_WORK_FILE>();
  std::memset(wf.get(), 0, sizeof *wf);
  std::strcpy(wf->filePath, "C:\\Data\\Runs\\Water North.KMS");
  std::strcpy(wf->sampleName, "Water north");
  std::strcpy(wf->operatorName, "analyst");
  std::strcpy(wf->description, notes);
  wf->msInfo.firstScan = 1;
  wf->msInfo.lastScan = 1800;
  wf->startTime = 2.0;
  // Two decimals round 31.996 up, so the expected Time Range reads "2.00 - 32.00 min."
  wf->endTime = 31.996;
  wf->month = 3;
  wf->day = 14;
  wf->year = 124;
  wf->hour = 9;
  wf->minute = 5;
  return wf;
}

// The page ended and played back; the maker is freed.
Played Ended(CMPage* page) {
  // The page is ended, its handle is expected to be non-null and is played only when it is. The
  // handle and the maker are then freed, so the caller must not touch the page afterwards.
  HGLOBAL bits = MPM_EndPage(page);
  EXPECT_NE(bits, nullptr);
  Played played;
  if (bits) played = Play(bits);
  GlobalFree(bits);
  MPM_FreeMetaPageMaker(page);
  return played;
}

// Its texts but the date, which is the clock's.
std::vector<std::string> UndatedTexts(const Played& played) {
  std::vector<std::string> texts;
  // rfind at position 0 only tests the prefix, so each text starting "Date: " is dropped, since
  // the clock sets it.
  for (const Text& t : played.texts)
    if (t.text.rfind("Date: ", 0) != 0) texts.push_back(t.text);
  return texts;
}

TEST_F(SingleFileHeader, LinesAndTheNextFreeLine) {
  // noFile passes a null work file, emptyPath clears the path's first byte, shortForm asks for the
  // File line alone, and next is the line number the call must return.
  struct Case {
    const char* name;
    int16_t columns;
    const char* notes;
    bool noFile, emptyPath;
    int16_t shortForm;
    int16_t next;
    std::vector<std::string> texts;
  } cases[] = {
      {"no work file", 80, "", true, false, 0, 7, {}},
      {"empty path", 80, "", false, true, 0, 7, {}},
      {"short", 80, "", false, false, 1, 8, {"File: c:\\data\\runs\\water north.kms"}},
      {"no notes", 80, "", false, false, 0, 10,
       {"File: c:\\data\\runs\\water north.kms", "Sample: Water north                       ", "Operator: analyst",
        "Scan Range: 1 - 1800 Time Range: 2.00 - 32.00 min."}},
      {"notes", 80, "Spiked at 5 ppb", false, false, 0, 11,
       {"File: c:\\data\\runs\\water north.kms", "Sample: Water north                       ", "Operator: analyst",
        "Scan Range: 1 - 1800 Time Range: 2.00 - 32.00 min.",
        "Sample Notes: " + std::string("Spiked at 5 ppb") + std::string(64 - 15, ' ')}},
      {"wide page", 140, "Spiked at 5 ppb", false, false, 0, 11,
       {"File: c:\\data\\runs\\water north.kms", "Sample: Water north                       ", "Operator: analyst",
        "Scan Range: 1 - 1800 Time Range: 2.00 - 32.00 min.",
        "Sample Notes: " + std::string("Spiked at 5 ppb") + std::string(124 - 15, ' ')}},
  };
  // The defaults are reset once and shared by every page the loop makes.
  STRUCT_REPORT_PREFS prefs{};
  KELT_ResetDefReportPrefs(&prefs);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CMPage* page = MPM_InitMetaPageMaker(&prefs, k.columns, 60, 0);
    ASSERT_NE(page, nullptr);
    // A page must be started before a header goes on it; the call answers 1.
    ASSERT_EQ(MPM_StartNewPage(page, 0), 1);
    auto wf = WorkFile(k.notes);
    if (k.emptyPath) wf->filePath[0] = 0;
    EXPECT_EQ(MPM_AddSingleFileHeader(page, 7, 4, k.noFile ? nullptr : wf.get(), "", k.shortForm), k.next);
    const Played played = Ended(page);
    const std::vector<std::string> texts = UndatedTexts(played);
    EXPECT_EQ(texts, k.texts);
  }
}

// A sample name longer than its column goes on under its first line, the
// rest of the header after it: never cut into a shorter name, which may be
// another sample of the series ("... no.1" for "... no.12").
TEST_F(SingleFileHeader, ALongSampleNameIsWrappedNeverCut) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // the first one after "Sample: ", padded to 34
  } cases[] = {
      {"Calibration standard 10 ug/mL no.1", {"Calibration standard 10 ug/mL no.1"}},
      {"Calibration standard 10 ug/mL no.12", {"Calibration standard 10 ug/mL", "no.12"}},
      {"QC check sample batch 2024-11 vial 17 r2", {"QC check sample batch 2024-11 vial", "17 r2"}},
      {"QC check sample batch 2024-11 vial 17, rerun3", {"QC check sample batch 2024-11 vial", "17, rerun3"}},
  };
  STRUCT_REPORT_PREFS prefs{};
  KELT_ResetDefReportPrefs(&prefs);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CMPage* page = MPM_InitMetaPageMaker(&prefs, 80, 60, 0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(MPM_StartNewPage(page, 0), 1);
    auto wf = WorkFile("");
    std::memset(wf->sampleName, 0, sizeof wf->sampleName);
    std::strcpy(wf->sampleName, k.name);
    // Each wrapped line past the first moves the returned line one further; "no.12" wraps once, so
    // 11 is expected.
    const int16_t more = int16_t(k.lines.size() - 1);
    EXPECT_EQ(MPM_AddSingleFileHeader(page, 7, 4, wf.get(), "", 0), 10 + more);
    const Played played = Ended(page);
    const std::vector<std::string> texts = UndatedTexts(played);
    std::string first = "Sample: " + k.lines[0];
    // The first line is padded to 8 for "Sample: " plus 34. "Calibration standard 10 ug/mL no.1"
    // is exactly 34 characters and stays whole, while the 35-character "no.12" name breaks at its
    // last blank.
    first.resize(8 + 34, ' ');
    std::vector<std::string> want = {"File: c:\\data\\runs\\water north.kms", first, "Operator: analyst"};
    // In played order the wrapped lines come after the Operator text and before the scan range.
    want.insert(want.end(), k.lines.begin() + 1, k.lines.end());
    want.push_back("Scan Range: 1 - 1800 Time Range: 2.00 - 32.00 min.");
    EXPECT_EQ(texts, want);
    // The further lines stand under the name's first, the scan range under them.
    auto at = [&](const std::string& text) {
      for (const Text& t : played.texts)
        if (t.text == text) return t;
      return Text{-1, -1, ""};
    };
    const Text sample = at(first), scans = at(want.back());
    // Positions are compared only when the name wrapped.
    if (more > 0) {
      const Text next = at(k.lines[1]);
      EXPECT_GT(next.x, sample.x);
      EXPECT_GT(next.y, sample.y);
      EXPECT_GT(scans.y, next.y);
    }
  }
}

// A display name given by the control stands for the path.
TEST_F(SingleFileHeader, TheDisplayNameReplacesThePath) {
  STRUCT_REPORT_PREFS prefs{};
  KELT_ResetDefReportPrefs(&prefs);
  CMPage* page = MPM_InitMetaPageMaker(&prefs, 80, 60, 0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(MPM_StartNewPage(page, 0), 1);
  auto wf = WorkFile("");
  EXPECT_EQ(MPM_AddSingleFileHeader(page, 3, 4, wf.get(), "Version 2 of North.KMS", 1), 4);
  const Played played = Ended(page);
  ASSERT_EQ(played.texts.size(), 1u);
  EXPECT_EQ(played.texts[0].text, "File: version 2 of north.kms");
}

}  // namespace
