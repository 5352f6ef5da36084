// The data-file information dialog, its log browser and the short summary
// dialog, driven as a user would on generated runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/tests/kelt_test_root.h"
#include "common/work_file.h"
#include "dialogs/data_file_info_dialog.h"
#include "dialogs/data_file_summary_dialog.h"
#include "dialogs/log_section_browser.h"
#include "dialogs/text_lines.h"
#include "msfixtures.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "win/win_commctrl.h"
#include "win/win_paths.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "testing/read_failure_sweep.h"
#include "testing/section_bytes.h"

namespace {

namespace ws = win::script;

struct WorkFileDeleter {
  void operator()(STRUCT_WORK_FILE* wf) const { FreeWorkFileStruct(wf); }
};
using WorkFilePtr = std::unique_ptr<STRUCT_WORK_FILE, WorkFileDeleter>;

// Labels of the tree, depth-first, indented by two blanks a level.
std::vector<std::string> TreeLabels(HWND tree) {
  std::vector<std::string> out;
  struct Walk {
    HWND tree;
    std::vector<std::string>* out;
    void Run(HTREEITEM item, int depth) {
      for (; item; item = reinterpret_cast<HTREEITEM>(
                       SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        char text[128] = {};
        TVITEMA data{};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
        out->push_back(std::string(static_cast<size_t>(2 * depth), ' ') + text);
        Run(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
            depth + 1);
      }
    }
  } walk{tree, &out};
  walk.Run(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
  return out;
}

// Selects the top-level item with this label as a click would.
bool SelectTreeItem(HWND tree, const std::string& label) {
  for (auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
       item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char text[128] = {};
    TVITEMA data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    if (label == text) {
      SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
      ws::PumpUntilIdle();
      return true;
    }
  }
  return false;
}

class DataFileInfoTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Runs"));
  }
  void TearDown() override {
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  static void WriteRun(const char* path, uint32_t seed, bool profile = false) {
    msfix::RunPlan plan;
    plan.seed = seed;
    plan.scans = 120;
    plan.profile = profile;
    plan.sampleName = "Run " + std::to_string(seed);
    ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost(path), plan, nullptr));
  }
  static void WriteProcessed(const char* path) {
    msfix::DHPlan plan;
    msfix::DHTruth truth;
    ASSERT_TRUE(msfix::WriteProcessedDataFile(win::paths::ToHost(path), win::paths::ToHost("C:\\Runs\\quant.mth"),
                                              plan, &truth));
  }
};

TEST_F(DataFileInfoTest, LogCountsHeadingAndBodyLines) {
  const std::string banner(20, '*');
  const std::string text = banner + "\r\nHeading\r\n" + banner + "\r\nbody 1\r\nbody 2\n\rlast";
  uint16_t heading = 0, body = 0;
  uint32_t offset = 0;
  kelt::dlg::CountLogLines(text.data(), static_cast<uint32_t>(text.size()), true, &heading, &body, &offset);
  EXPECT_EQ(heading, 3);
  EXPECT_EQ(body, 3);  // a last line without line end counts
  EXPECT_EQ(text.substr(offset, 6), "body 1");
  kelt::dlg::CountLogLines(text.data(), static_cast<uint32_t>(text.size()), false, &heading, &body, &offset);
  EXPECT_EQ(heading, 0);
  EXPECT_EQ(body, 6);
  EXPECT_EQ(offset, 0u);
  // A lone CR or LF does not end a line.
  kelt::dlg::CountLogLines("a\nb\rc", 5, false, &heading, &body, &offset);
  EXPECT_EQ(body, 1);
}

TEST_F(DataFileInfoTest, ErrorLogGroupsNeverReadPastTheirRoom) {
  STRUCT_DH_ERROR_LOG record{};
  record.lists[0].count = 2;
  record.lists[0].ids[0] = 101;
  record.lists[0].ids[1] = 102;
  record.lists[1].count = 900;  // damaged: more than a group holds
  for (int i = 0; i < 50; ++i) record.lists[1].ids[i] = static_cast<uint16_t>(200 + i);
  record.lists[2].count = -4;
  const auto ids = kelt::dlg::ErrorLogIds(record);
  ASSERT_EQ(ids.size(), 52u);
  EXPECT_EQ(ids[0], 101);
  EXPECT_EQ(ids[2], 200);
  EXPECT_EQ(ids.back(), 249);
}

TEST_F(DataFileInfoTest, LogInMemoryGivesTheTextAndItsCounts) {
  WriteProcessed("C:\\Runs\\processed.kms");
  WorkFilePtr wf(MakeWorkFileStruct("C:\\Runs\\processed.kms", 0));
  ASSERT_TRUE(wf);
  KELT_DataFileLogOptions options{};
  options.headings = 1;
  options.revisionLog = 1;
  options.segments = 1;
  uint16_t heading = 9, body = 9;
  uint32_t offset = 9, size = 9;
  char* block = KELT_GetDataFileLogInMemory(wf.get(), &options, &heading, &body, &offset, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_GT(size, 0u);
  EXPECT_GT(body, 0);
  EXPECT_GT(heading, 0);
  EXPECT_LE(offset, size);
  FreeBlock(block);
  // Without a file there is nothing, and the outputs say so.
  EXPECT_EQ(KELT_GetDataFileLogInMemory(nullptr, &options, &heading, &body, &offset, &size), nullptr);
  EXPECT_EQ(heading, 0);
  EXPECT_EQ(size, 0u);
}

TEST_F(DataFileInfoTest, ProcessedRunShowsItsSummaryLogsAndExportsTheShownSection) {
  WriteProcessed("C:\\Runs\\processed.kms");
  WorkFilePtr wf(MakeWorkFileStruct("C:\\Runs\\processed.kms", 0));
  ASSERT_TRUE(wf);
  CDataFileInfoDlg dlg;
  ASSERT_TRUE(dlg.Prepare(nullptr));
  dlg.m_pGivenWorkFile = wf.get();
  std::string title, file, identified, massType;
  std::vector<std::string> tree, notes, segmentPrompt;
  bool printEnabled = false, printOnPrompt = true;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    title = ws::Text(d);
    file = ws::GetField(d, IDC_DFI_FILE);
    identified = ws::GetField(d, IDC_DFI_IDENTIFIED);
    massType = ws::GetField(d, IDC_DFI_MASS_TYPE);
    tree = TreeLabels(GetDlgItem(d, IDC_DFI_TREE));
    EXPECT_TRUE(SelectTreeItem(GetDlgItem(d, IDC_DFI_TREE), "Notes"));
    notes = dlg.TextLines();
    printEnabled = IsWindowEnabled(GetDlgItem(d, IDC_DFI_PRINT));
    EXPECT_TRUE(dlg.ExportTo("C:\\Runs\\processed-LOG.txt"));
    EXPECT_TRUE(SelectTreeItem(GetDlgItem(d, IDC_DFI_TREE), "Segments"));
    segmentPrompt = dlg.TextLines();
    printOnPrompt = IsWindowEnabled(GetDlgItem(d, IDC_DFI_PRINT)) != 0;
    ws::PressButton(d, IDOK);
  });
  dlg.DoModal();
  EXPECT_EQ(title, std::string("Data File Information - ") + wf->displayName);
  EXPECT_EQ(file, "c:\\runs\\processed.kms");
  EXPECT_EQ(massType, "CENTROID");
  EXPECT_FALSE(identified.empty());  // the counts, or "N/A" where the engine cannot read them
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree[0], "Notes");
  bool hasRevision = false;
  for (const auto& t : tree) hasRevision = hasRevision || t == "Revision Log";
  EXPECT_TRUE(hasRevision);
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes[0], "No Log");
  EXPECT_TRUE(printEnabled);
  EXPECT_EQ(segmentPrompt, std::vector<std::string>{"Select Segment"});
  EXPECT_FALSE(printOnPrompt);
  // The export: the lines as shown, CR LF after each and a last empty line.
  std::ifstream in(win::paths::ToHost("C:\\Runs\\processed-LOG.txt"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string expected;
  for (const auto& l : notes) expected += l + "\r\n";
  expected += "\r\n";
  EXPECT_EQ(bytes.str(), expected);
}

TEST_F(DataFileInfoTest, RunLogSectionsShowTheirLinesForAnyModuleType) {
  WriteProcessed("C:\\Runs\\processed.kms");
  WorkFilePtr wf(MakeWorkFileStruct("C:\\Runs\\processed.kms", 0));
  ASSERT_TRUE(wf);
  // A mass spectrometer whose log is the sectioned run log (not the
  // acquisition log of type 23), and not of type 61.
  wf->fileType = 20;
  wf->type61 = 0;
  CDataFileInfoDlg dlg;
  ASSERT_TRUE(dlg.Prepare(nullptr));
  dlg.m_pGivenWorkFile = wf.get();
  std::vector<std::string> tree, general;
  bool real = false;
  ws::OnNextDialog([&](HWND d) {
    tree = TreeLabels(GetDlgItem(d, IDC_DFI_TREE));
    dlg.Browser().ShowSection(LOGCODE_RUN_LOG_SECTION(0));
    general = dlg.TextLines();
    real = dlg.Browser().TextIsReal();
    ws::PressButton(d, IDOK);
  });
  dlg.DoModal();
  bool runLog = false;
  for (const auto& t : tree) runLog = runLog || t.find("Run Log") != std::string::npos;
  EXPECT_TRUE(runLog);
  ASSERT_GT(general.size(), 1u);
  EXPECT_EQ(general[0], "************ General Information ************");
  EXPECT_TRUE(real);
}

TEST_F(DataFileInfoTest, FilesOfTheFolderAreSteppedInNameOrderSkippingOnesThatDoNotOpen) {
  WriteRun("C:\\Runs\\b.KMS", 3);
  WriteRun("C:\\Runs\\a.XMS", 4);
  std::ofstream(win::paths::ToHost("C:\\Runs\\c.kms")) << "not a data file";
  WorkFilePtr wf(MakeWorkFileStruct("C:\\Runs\\b.KMS", 0));
  ASSERT_TRUE(wf);
  CDataFileInfoDlg dlg;
  ASSERT_TRUE(dlg.Prepare(nullptr));
  dlg.m_pGivenWorkFile = wf.get();
  struct Seen {
    int index;
    bool previous, next;
    std::string file;
  };
  std::vector<Seen> seen;
  ws::OnNextDialog([&](HWND d) {
    auto look = [&] {
      seen.push_back({dlg.CurrentIndex(), IsWindowEnabled(GetDlgItem(d, IDC_DFI_PREVIOUS)) != 0,
                      IsWindowEnabled(GetDlgItem(d, IDC_DFI_NEXT)) != 0, ws::GetField(d, IDC_DFI_FILE)});
    };
    look();
    ws::PressButton(d, IDC_DFI_NEXT);  // c.kms cannot be opened: stepped over, nothing beyond
    look();
    ws::PressButton(d, IDC_DFI_PREVIOUS);
    look();
    ws::PressButton(d, IDC_DFI_NEXT);  // back to the caller's own record
    look();
    ws::PressButton(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.FileCount(), 3);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].index, 1);
  EXPECT_TRUE(seen[0].previous);
  EXPECT_TRUE(seen[0].next);
  EXPECT_EQ(seen[1].index, 1);  // still open, still on b
  EXPECT_EQ(seen[1].file, "c:\\runs\\b.kms");
  EXPECT_EQ(seen[2].index, 0);
  EXPECT_FALSE(seen[2].previous);
  EXPECT_EQ(seen[2].file, "c:\\runs\\a.xms");
  EXPECT_EQ(seen[3].index, 1);
  EXPECT_EQ(seen[3].file, "c:\\runs\\b.kms");
}

std::string StatusText(HWND dialog) {
  char text[300] = {};
  SendMessageA(GetDlgItem(dialog, IDC_DFI_STATUS), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  return text;
}

// A folder that cannot be listed (at its first pattern or a later one) is
// said so and offers no other files: never an empty folder, nor the part
// listed before the failure.
TEST_F(DataFileInfoTest, AFolderThatCannotBeListedIsSaidSo) {
  WriteRun("C:\\Runs\\b.KMS", 3);
  WriteRun("C:\\Runs\\a.XMS", 4);
  WorkFilePtr wf(MakeWorkFileStruct("C:\\Runs\\b.KMS", 0));
  ASSERT_TRUE(wf);
  for (int64_t listing : {0, 1, 2, 3}) {
    SCOPED_TRACE(listing);
    CDataFileInfoDlg dlg;
    ASSERT_TRUE(dlg.Prepare(nullptr));
    dlg.m_pGivenWorkFile = wf.get();
    std::string status, file;
    bool next = true, previous = true;
    ws::OnNextDialog([&](HWND d) {
      status = StatusText(d);
      file = ws::GetField(d, IDC_DFI_FILE);
      next = IsWindowEnabled(GetDlgItem(d, IDC_DFI_NEXT)) != 0;
      previous = IsWindowEnabled(GetDlgItem(d, IDC_DFI_PREVIOUS)) != 0;
      ws::PressButton(d, IDOK);
    });
    win::faults::PlanListingFailure(listing);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    win::faults::PlanListingFailure(0);
    EXPECT_EQ(file, "c:\\runs\\b.kms");  // the caller's own record is shown all the same
    if (listing == 0) {
      EXPECT_EQ(status, "");
      EXPECT_EQ(dlg.FileCount(), 2);
      EXPECT_TRUE(previous);
    } else {
      EXPECT_EQ(status, "The folder could not be listed: no other files are offered.");
      EXPECT_EQ(dlg.FileCount(), 0);
      EXPECT_FALSE(next);
      EXPECT_FALSE(previous);
    }
  }
}

// A run of the folder that cannot be read is passed over saying so; one
// that is no data file is passed over unsaid.
TEST_F(DataFileInfoTest, ARunThatCannotBeReadIsPassedOverSayingSo) {
  WriteRun("C:\\Runs\\a.XMS", 4);
  WriteRun("C:\\Runs\\b.KMS", 3);
  WriteRun("C:\\Runs\\c.kms", 5);
  std::ofstream(win::paths::ToHost("C:\\Runs\\d.kms")) << "not a data file";
  WorkFilePtr wf(MakeWorkFileStruct("C:\\Runs\\b.KMS", 0));
  ASSERT_TRUE(wf);
  CDataFileInfoDlg dlg;
  ASSERT_TRUE(dlg.Prepare(nullptr));
  dlg.m_pGivenWorkFile = wf.get();
  std::vector<std::string> statuses, files;
  ws::OnNextDialog([&](HWND d) {
    const auto look = [&] {
      statuses.push_back(StatusText(d));
      files.push_back(ws::GetField(d, IDC_DFI_FILE));
    };
    win::faults::PlanReadFailureOnce(1);  // c.kms's first read
    ws::PressButton(d, IDC_DFI_NEXT);
    win::faults::PlanReadFailureOnce(0);
    look();
    ws::PressButton(d, IDC_DFI_PREVIOUS);  // to a.XMS: nothing passed over
    look();
    ws::PressButton(d, IDC_DFI_NEXT);
    ws::PressButton(d, IDC_DFI_NEXT);  // c.kms reads now; d.kms is no data file
    look();
    ws::PressButton(d, IDC_DFI_NEXT);
    look();
    ws::PressButton(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(statuses, (std::vector<std::string>{"c.kms could not be read: it was passed over.", "", "", ""}));
  EXPECT_EQ(files, (std::vector<std::string>{"c:\\runs\\b.kms", "c:\\runs\\a.xms", "c:\\runs\\c.kms",
                                             "c:\\runs\\c.kms"}));
}

TEST_F(DataFileInfoTest, SummaryDialogNamesTheDataKindAndCountsResults) {
  WriteRun("C:\\Runs\\profile.kms", 5, true);
  WriteProcessed("C:\\Runs\\processed.kms");
  struct Case {
    const char* path;
    const char* typeTail;
    const char* identified;
  } cases[] = {{"C:\\Runs\\profile.kms", " PROFILE", ""}, {"C:\\Runs\\processed.kms", " CENTROID", nullptr}};
  for (const Case& c : cases) {
    WorkFilePtr wf(MakeWorkFileStruct(c.path, 0));
    ASSERT_TRUE(wf);
    std::string type, identified, sampleLabel;
    ws::OnNextDialog([&](HWND d) {
      EXPECT_EQ(ws::Text(d), "Data File Information");
      type = ws::GetField(d, 3521);
      identified = ws::GetField(d, 6134);
      sampleLabel = ws::GetField(d, 3504);
      ws::PressKey(VK_ESCAPE);
    });
    Dlg_ShowDataFileInfo(wf.get());
    EXPECT_GE(type.size(), std::strlen(c.typeTail));
    EXPECT_EQ(type.substr(type.size() - std::strlen(c.typeTail)), c.typeTail) << c.path;
    EXPECT_EQ(sampleLabel, "Sample:");
    if (c.identified) EXPECT_EQ(identified, c.identified);
    else EXPECT_FALSE(identified.empty());
  }
}

}  // namespace

namespace {

// A raw MS run shows when it was acquired, from its start to its end, like
// a sectioned run: the acquisition time stored in the run's information.
TEST_F(DataFileInfoTest, RawRunShowsItsAcquisitionTime) {
  const char* path = "C:\\Runs\\raw.ms";
  msfix::RunPlan plan;
  plan.scans = 150;
  plan.seed = 3;
  msfix::RunTruth truth;
  ASSERT_TRUE(msfix::WriteRawMsFile(win::paths::ToHost(path), plan, &truth));
  uint32_t acquired = 0;
  {
    HMSDATA h = OpenMSData(path, nullptr, 0);
    ASSERT_NE(h, nullptr);
    MS_INFO_BLOCK info{};
    ASSERT_EQ(ReadMSInfoFromHandle(h, &info), 0);
    acquired = info.acquisitionTime;
    CloseMSData(h);
  }
  ASSERT_GT(acquired, 0u);
  auto shown = [](uint32_t seconds) {
    char date[40] = {}, time[40] = {};
    time32_t t = static_cast<time32_t>(seconds);
    EXPECT_TRUE(KELT_FormatDateTimeFromLong(&t, date, time));
    return std::string(date) + " " + time;
  };
  const uint32_t ended = acquired + static_cast<uint32_t>(std::lround(truth.segments.back().endTime * 60.0));
  for (int16_t headerOnly : {0, 1}) {
    WorkFilePtr wf(MakeWorkFileStruct(path, headerOnly));
    ASSERT_TRUE(wf);
    ASSERT_EQ(+wf->directHeader, 1);
    EXPECT_EQ(+wf->acquisitionTime, acquired);
    if (headerOnly) continue;
    CDataFileInfoDlg dlg;
    ASSERT_TRUE(dlg.Prepare(nullptr));
    dlg.m_pGivenWorkFile = wf.get();
    std::string date, acquisition;
    ws::OnNextDialog([&](HWND d) {
      date = ws::GetField(d, IDC_DFI_DATE);
      acquisition = ws::GetField(d, IDC_DFI_ACQ_TIME);
      ws::PressButton(d, IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(date, shown(acquired));
    EXPECT_EQ(acquisition, shown(acquired) + " - " + shown(ended));
  }
}

// The acquisition time in stored unsigned seconds: a run that starts in the
// last minutes before 2^31 s (January 2038) shows its start and its end past
// it; an end that no stored time holds (past 2106, or a damaged last scan
// time) is "N/A", never a date the arithmetic made up.
TEST_F(DataFileInfoTest, AcquisitionTimeRunsPast2038AndAnEndNoTimeHoldsIsNoDate) {
  constexpr uint32_t kFixtureEpoch = 1700000000u;  // the fixture's acquisition time of seed 0
  const struct Case {
    const char* what;
    uint32_t acquired;
    double lastScanTime;  // minutes; 0: as the run was made
    bool endShown;
  } cases[] = {
      {"a start just before 2^31 s", 2147483547u, 0, true},
      {"an end past 2106", 4294967295u - 60, 0, false},
      {"a last scan time of 1e12 minutes", kFixtureEpoch + 5, 1e12, false},
  };
  auto shown = [](uint32_t seconds) {
    char date[40] = {}, time[40] = {};
    time32_t t = static_cast<time32_t>(seconds);
    EXPECT_TRUE(KELT_FormatDateTimeFromLong(&t, date, time));
    return std::string(date) + " " + time;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* path = "C:\\Runs\\late.kms";
    msfix::RunPlan plan;
    plan.scans = 120;
    plan.seed = c.acquired - kFixtureEpoch;  // wraps as the fixture's sum does
    if (c.lastScanTime != 0) {
      const uint32_t last = plan.firstScan + plan.scans - 1;
      plan.adjustScan = [last, time = c.lastScanTime](MS_SCAN_HEADER& h) {
        if (h.scanNumber == last) h.time = time;
      };
    }
    ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost(path), plan, nullptr));
    WorkFilePtr wf(MakeWorkFileStruct(path, 0));
    ASSERT_TRUE(wf);
    ASSERT_EQ(wf->acquisitionTime, c.acquired);
    const int64_t end = int64_t(c.acquired) + std::llround(wf->endTime * 60.0);
    ASSERT_EQ(end <= int64_t(UINT32_MAX), c.endShown) << end;
    CDataFileInfoDlg dlg;
    ASSERT_TRUE(dlg.Prepare(nullptr));
    dlg.m_pGivenWorkFile = wf.get();
    std::string acquisition;
    ws::OnNextDialog([&](HWND d) {
      acquisition = ws::GetField(d, IDC_DFI_ACQ_TIME);
      ws::PressButton(d, IDOK);
    });
    dlg.DoModal();
    EXPECT_EQ(acquisition, shown(c.acquired) + " - " + (c.endShown ? shown(uint32_t(end)) : "N/A"));
  }
}

}  // namespace

namespace {

// The browser's sections of a processed run at every read: each shows its
// whole text or says it could not be read, never an empty or shorter one;
// and a section the run has keeps its item in the tree.
TEST_F(DataFileInfoTest, LogSectionsAreWholeOrSayTheyCouldNotBeRead) {
  WriteProcessed("C:\\Runs\\processed.kms");
  const char* copy = "C:\\Runs\\copy.kms";
  HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_OVERLAPPED, 0, 0, 200, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  const std::vector<std::pair<const char*, int16_t>> sections = {
      {"Module Attributes", LOGCODE_MODULE_ATTRIBUTES},
      {"Event Log", LOGCODE_EVENT_LOG},
      {"Segment 1", LOGCODE_METHOD_SEGMENT(0)},
      {"Segment 2", LOGCODE_METHOD_SEGMENT(1)},
      {"Injection Sample Notes", LOGCODE_INJECTION_NOTES},
      {"Recalc Sample Notes", LOGCODE_RECALC_NOTES},
      {"Revision Log", LOGCODE_REVISION_LOG},
      {"Error Log", LOGCODE_ERROR_LOG},
  };
  struct Seen {
    bool opened = false;
    std::vector<std::string> labels;                  // the tree's items, without indent
    std::vector<std::vector<std::string>> lines;      // each section's lines
    int64_t reads = 0;
  };
  const auto look = [&](int64_t failAt) {
    Seen seen;
    DeleteFileA(copy);
    EXPECT_TRUE(CopyFileA("C:\\Runs\\processed.kms", copy, FALSE));
    WorkFilePtr wf(MakeWorkFileStruct(copy, 0));  // opened before the failure is planned
    if (!wf) return seen;
    seen.opened = true;
    win::faults::PlanReadFailure(0, failAt);
    kelt::dlg::CLogSectionBrowser browser;
    browser.Build(wf.get(), 0, tree, nullptr);
    for (const auto& section : sections) {
      browser.ShowSection(section.second);
      seen.lines.push_back(browser.Lines());
    }
    seen.reads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0);
    for (std::string label : TreeLabels(tree)) seen.labels.push_back(label.erase(0, label.find_first_not_of(' ')));
    browser.Release();
    return seen;
  };
  const Seen whole = look(INT64_MAX);
  const int64_t reads = whole.reads;
  ASSERT_TRUE(whole.opened);
  ASSERT_GT(reads, 0);
  const std::vector<std::string> unreadable = {kelt::dlg::kSectionUnreadable};
  for (size_t i = 0; i < sections.size(); ++i) {
    SCOPED_TRACE(sections[i].first);
    EXPECT_NE(std::find(whole.labels.begin(), whole.labels.end(), sections[i].first), whole.labels.end());
    ASSERT_FALSE(whole.lines[i].empty());
    EXPECT_NE(whole.lines[i], std::vector<std::string>{"No Log"});
    EXPECT_NE(whole.lines[i], unreadable);
  }
  int failures = 0;
  for (int64_t n = 1; n <= reads + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
    const Seen seen = look(n);
    ASSERT_TRUE(seen.opened);
    for (size_t i = 0; i < sections.size(); ++i) {
      SCOPED_TRACE(sections[i].first);
      EXPECT_NE(std::find(seen.labels.begin(), seen.labels.end(), sections[i].first), seen.labels.end())
          << "a section that could not be read was left out of the tree";
      if (seen.lines[i] == unreadable) ++failures;
      else EXPECT_EQ(seen.lines[i], whole.lines[i]);
    }
  }
  EXPECT_GT(failures, 0);
  DestroyWindow(tree);
}

// Logs whose sections can neither be read nor looked up keep their items,
// each saying it could not be read: a look that cannot tell is no log
// missing.
TEST_F(DataFileInfoTest, LogsThatCannotBeLookedUpKeepTheirItems) {
  WriteProcessed("C:\\Runs\\processed.kms");
  HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_OVERLAPPED, 0, 0, 200, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  WorkFilePtr wf(MakeWorkFileStruct("C:\\Runs\\processed.kms", 0));
  ASSERT_TRUE(wf);
  win::faults::PlanReadFailure(0, 1);
  win::faults::PlanLookupFailure(1);
  kelt::dlg::CLogSectionBrowser browser;
  browser.Build(wf.get(), 0, tree, nullptr);
  std::vector<std::vector<std::string>> shown;
  for (int16_t code : {LOGCODE_REVISION_LOG, LOGCODE_ERROR_LOG}) {
    browser.ShowSection(code);
    shown.push_back(browser.Lines());
  }
  win::faults::PlanLookupFailure(0);
  win::faults::PlanReadFailure(0);
  std::vector<std::string> labels;
  for (std::string label : TreeLabels(tree)) labels.push_back(label.erase(0, label.find_first_not_of(' ')));
  browser.Release();
  DestroyWindow(tree);
  const std::vector<std::string> unreadable = {kelt::dlg::kSectionUnreadable};
  for (const char* label : {"Revision Log", "Error Log"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label << " left out of the tree";
  EXPECT_EQ(shown[0], unreadable);
  EXPECT_EQ(shown[1], unreadable);
}

// A run whose logs or module list cannot be read at all (its file gone
// after it was opened) keeps the items its record promises, each saying it
// could not be read; never a tree without them as if the run had none.
TEST_F(DataFileInfoTest, LogsThatCannotBeOpenedKeepTheirItems) {
  WriteProcessed("C:\\Runs\\processed.kms");
  HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_OVERLAPPED, 0, 0, 200, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  struct Case {
    uint16_t fileType;
    const char* label;  // an item the tree keeps
    int16_t code;       // what it shows
  } cases[] = {{20, "Run Log", LOGCODE_RUN_LOG},
               {20, "Mass Spectrometer", LOGCODE_MASS_SPEC},
               {23, "Notes", LOGCODE_NOTES},
               {23, "Set Points", LOGCODE_SET_POINTS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " of type " + std::to_string(c.fileType));
    WorkFilePtr wf(MakeWorkFileStruct("C:\\Runs\\processed.kms", 0));
    ASSERT_TRUE(wf);
    ASSERT_TRUE(wf->hasLog);
    wf->fileType = c.fileType;
    wf->type61 = 0;
    wf->directHeader = 0;
    std::strcpy(wf->filePath, "C:\\Runs\\gone.kms");
    kelt::dlg::CLogSectionBrowser browser;
    browser.Build(wf.get(), 0, tree, nullptr);
    std::vector<std::string> labels;
    for (std::string label : TreeLabels(tree)) labels.push_back(label.erase(0, label.find_first_not_of(' ')));
    EXPECT_NE(std::find(labels.begin(), labels.end(), c.label), labels.end());
    browser.ShowSection(c.code);
    EXPECT_EQ(browser.Lines(), std::vector<std::string>{kelt::dlg::kSectionUnreadable});
    browser.Release();
  }
  DestroyWindow(tree);
}

// The sample notes a summary shows: the text, or that it could not be
// read; never the run's description in their place, nor an empty field.
TEST_F(DataFileInfoTest, SampleNotesAreShownOrSayTheyCouldNotBeRead) {
  WriteProcessed("C:\\Runs\\processed.kms");
  testing_support::FreshCopies copies("C:\\Runs\\processed.kms", "C:\\Runs\\copy");
  const auto fresh = [&] { copies.Next(); };
  const auto notes = [&](bool dialog) {
    testing_support::ReadTry t;
    WorkFilePtr wf(MakeWorkFileStruct(copies.c_str(), 0));
    if (!wf) return testing_support::ReadTry{true, ""};
    if (dialog) {
      ws::OnNextDialog([&](HWND d) {
        t.output = ws::GetField(d, 3513);
        ws::PressKey(VK_ESCAPE);
      });
      Dlg_ShowDataFileInfo(wf.get());
    } else {
      t.output = kelt::dlg::SampleNotesShown(wf.get());
    }
    t.failed = t.output == kelt::dlg::kNotesUnreadable;
    return t;
  };
  for (bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "summary dialog" : "preview field");
    const std::string whole = testing_support::EveryReadFails([&] { return notes(dialog); }, {1, 4096}, fresh);
    EXPECT_EQ(whole, "Collected at the north well; kept at 4 C until extraction.");
  }
}

// The result counts a summary shows, at every read of a fresh copy: all
// six, or that they could not be read; never zeros as if the run had none.
TEST_F(DataFileInfoTest, ResultCountsAreShownOrSayTheyCouldNotBeRead) {
  WriteProcessed("C:\\Runs\\processed.kms");
  testing_support::FreshCopies copies("C:\\Runs\\processed.kms", "C:\\Runs\\copy");
  const auto fresh = [&] { copies.Next(); };
  const auto counts = [&] {
    testing_support::ReadTry t;
    WorkFilePtr wf(MakeWorkFileStruct(copies.c_str(), 0));
    if (!wf) return testing_support::ReadTry{true, ""};
    ws::OnNextDialog([&](HWND d) {
      for (int id : {6134, 6138, 6142, 6136, 6140, 6144}) {
        const std::string shown = ws::GetField(d, id);
        t.failed = t.failed || shown == "UNREADABLE";
        t.output += shown + " ";
      }
      ws::PressKey(VK_ESCAPE);
    });
    Dlg_ShowDataFileInfo(wf.get());
    return t;
  };
  const std::string whole = testing_support::EveryReadFails(counts, {1, 4096}, fresh);
  EXPECT_EQ(whole, "8 0 0 0 0 0 ");
}

// The fields the information dialog shows for a run, each followed by
// `after`; failed when the run could not be opened or a field says it could
// not be read.
testing_support::ReadTry InformationFields(const char* path, std::initializer_list<int> ids, const char* after) {
  testing_support::ReadTry t;
  WorkFilePtr wf(MakeWorkFileStruct(path, 0));
  if (!wf) return testing_support::ReadTry{true, ""};
  CDataFileInfoDlg dlg;
  if (!dlg.Prepare(nullptr)) return testing_support::ReadTry{true, ""};
  dlg.m_pGivenWorkFile = wf.get();
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    for (int id : ids) {
      const std::string shown = ws::GetField(d, id);
      t.failed = t.failed || shown == "UNREADABLE";
      t.output += shown + after;
    }
    ws::PressButton(d, IDOK);
  });
  dlg.DoModal();
  return t;
}

// The result counts of the information dialog, at every read of a fresh
// copy: all six, or that they could not be read; never "N/A" as if the run
// had none.
TEST_F(DataFileInfoTest, InformationResultCountsAreShownOrSayTheyCouldNotBeRead) {
  WriteProcessed("C:\\Runs\\processed.kms");
  testing_support::FreshCopies copies("C:\\Runs\\processed.kms", "C:\\Runs\\copy");
  const auto fresh = [&] { copies.Next(); };
  const auto counts = [&] {
    return InformationFields(copies.c_str(), {IDC_DFI_IDENTIFIED, IDC_DFI_TENTATIVE, IDC_DFI_MISSING, IDC_DFI_UNKNOWN,
                                              IDC_DFI_FAILED, IDC_DFI_DUPLICATE},
                             " ");
  };
  const std::string whole = testing_support::EveryReadFails(counts, {1, 4096}, fresh);
  EXPECT_EQ(whole.find("N/A"), std::string::npos) << whole;
}

// The injection and calculation methods of the information dialog, at
// every read and look of a fresh copy: their names and dates, or that they
// could not be read; "N/A" only for a run that holds no such records.
TEST_F(DataFileInfoTest, MethodsAreShownOrSayTheyCouldNotBeRead) {
  WriteProcessed("C:\\Runs\\processed.kms");
  WriteRun("C:\\Runs\\plain.kms", 7);
  testing_support::FreshCopies copies("C:\\Runs\\processed.kms", "C:\\Runs\\copy");
  const auto fresh = [&] { copies.Next(); };
  const auto methods = [&](const char* path) {
    return InformationFields(path, {IDC_DFI_INJ_METHOD, IDC_DFI_INJ_DATE, IDC_DFI_CALC_METHOD, IDC_DFI_CALC_DATE}, "|");
  };
  const auto copy = [&] { return methods(copies.c_str()); };
  const std::string whole = testing_support::EveryReadFails(copy, {1, 4096}, fresh);
  EXPECT_EQ(whole.find("N/A"), std::string::npos) << whole;
  EXPECT_NE(whole.find("quant.mth|"), std::string::npos) << whole;
  EXPECT_EQ(testing_support::EveryLookupFails(copy, fresh), whole);
  // A run without the records: nothing to read, and "N/A" says so.
  EXPECT_EQ(methods("C:\\Runs\\plain.kms").output, "N/A|N/A|N/A|N/A|");
}

}  // namespace

namespace {

// A damaged results section (cut to 17 bytes, or its format word zeroed
// with the block around it) is no results of an older format: the counts
// say they could not be read, nothing is asked, with AutoUpgrade set or
// not, and the file stays byte for byte.
TEST_F(DataFileInfoTest, DamagedResultsAreUnreadableAndTheFileIsKept) {
  const char* path = "C:\\Runs\\processed.kms";
  WriteProcessed(path);
  const std::vector<uint8_t> whole = SectionBytes(path, "MSResults:h4");
  ASSERT_GT(whole.size(), 2300u);
  for (const DamagedSection& c : CutAndZeroed(whole)) {
    for (const char* upgrade : {"0", "1"}) {
      SCOPED_TRACE(std::string(c.what) + ", AutoUpgrade " + upgrade);
      ASSERT_TRUE(WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", upgrade,
                                             GetWorkstationIniPath()));
      PutSection(path, "MSResults:h4", c.bytes);
      const std::string before = ReadHostPath(win::paths::ToHost(path));
      ws::ResetLogs();
      const testing_support::ReadTry shown =
          InformationFields(path, {IDC_DFI_IDENTIFIED, IDC_DFI_TENTATIVE, IDC_DFI_MISSING, IDC_DFI_UNKNOWN,
                                   IDC_DFI_FAILED, IDC_DFI_DUPLICATE},
                            " ");
      EXPECT_EQ(shown.output, "UNREADABLE UNREADABLE UNREADABLE UNREADABLE UNREADABLE UNREADABLE ");
      EXPECT_TRUE(ws::MessageBoxLog().empty());
      EXPECT_TRUE(ReadHostPath(win::paths::ToHost(path)) == before) << "the file changed";
    }
  }
}

}  // namespace
