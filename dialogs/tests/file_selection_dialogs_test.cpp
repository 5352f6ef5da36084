// The general open and save-as dialogs and the report entry points:
// names offered and returned, refused files, printing a reports file at
// once under its status dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/last_files.h"
#include "common/preference_records.h"
#include "common/tests/kelt_test_root.h"
#include "dialogs/print_reports_now.h"
#include "dialogs/report_entry_points.h"
#include "dialogs/reports_file_choice.h"
#include "msfixtures.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_printing.h"
#include "reportpages/file_selection_dialogs.h"
#include "reportpages/msr_functions.h"
#include "reportpages/page_maker.h"
#include "reportpages/reports_file_open_dialog.h"
#include "reportpages/reports_file.h"
#include "testing/read_failure_sweep.h"
#include "testing/section_bytes.h"
#include "win/win_commdlg.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_script.h"
#include "win/win_threads.h"

namespace {

namespace ws = win::script;

class FileSelectionTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Data"));
    std::memset(KELT_GetKeltLastFiles(), 0, sizeof(STRUCT_LAST_FILES));
  }
  void TearDown() override {
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  static bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
};

TEST_F(FileSelectionTest, SaveAsOffersTheSuggestedNameWithSuffixAndExtension) {
  struct Case {
    int16_t kind;
    const char* given;
    const char* suffix;
    const char* typed;  // null: OK on the offered name
    const char* offered;
    const char* returned;
  } cases[] = {
      {SELFILE_REPORTS, "C:\\Data\\run1.kms", "-SUM", nullptr, "run1-SUM.MSR", "c:\\data\\run1-sum.msr"},
      {SELFILE_TEXT, "C:\\Data\\we\"ird?name*.kms", "-LOG", nullptr, "we ird name -LOG.TXT",
       "c:\\data\\we ird name -log.txt"},
      // A reports file typed with another extension keeps it, ".msr" after it.
      {SELFILE_REPORTS, "C:\\Data\\run1.kms", nullptr, "notes.txt", "run1.MSR", "c:\\data\\notes.txt.msr"},
      {SELFILE_REPORTS, "", nullptr, nullptr, "xxxxx.MSR", nullptr},
  };
  for (const Case& c : cases) {
    ws::ResetLogs();
    std::memset(KELT_GetKeltLastFiles(), 0, sizeof(STRUCT_LAST_FILES));
    char path[260] = {};
    std::strcpy(path, c.given);
    std::string offered, title;
    ws::OnNextDialog([&](HWND d) {
      title = ws::Text(d);
      offered = ws::GetField(d, edt1);
      if (c.typed) SetDlgItemTextA(d, edt1, c.typed);
      ws::PressButton(d, IDOK);
    });
    const int16_t r = Dlg_SelectSaveAsFileEx(nullptr, c.kind, path, 1, "C:\\Data", c.suffix);
    EXPECT_EQ(offered, c.offered) << c.given;
    if (c.returned) {
      EXPECT_EQ(r, 1) << c.given;
      EXPECT_STREQ(path, c.returned);
      // The name is kept as the last one of its kind.
      EXPECT_STREQ(c.kind == SELFILE_TEXT ? KELT_GetKeltLastFiles()->textFile : KELT_GetKeltLastFiles()->reportsFiles[0],
                   c.returned);
    }
    EXPECT_EQ(title, c.kind == SELFILE_REPORTS ? "Create Reports File" : "Create Text File");
  }
}

TEST_F(FileSelectionTest, KindsWithoutSaveAsReturnAtOnce) {
  char path[260] = "C:\\Data\\lib.db1";
  EXPECT_EQ(Dlg_SelectSaveAsFile(nullptr, SELFILE_NIST_LIBRARY, path, 0, nullptr), 0);
  EXPECT_EQ(Dlg_SelectSaveAsFile(nullptr, 99, path, 0, nullptr), 0);
  EXPECT_TRUE(ws::DialogLog().empty());
  EXPECT_STREQ(path, "C:\\Data\\lib.db1");
}

TEST_F(FileSelectionTest, AnotherTypeBecomesTheExtensionAndPicksTheSlot) {
  char path[260] = "C:\\Data\\run1.kms";
  char extension[4] = {};
  std::string renamed;
  ws::OnNextDialog([&](HWND d) {
    SetDlgItemTextA(d, edt1, "results");
    ws::PickItem(d, cmb1, 1);  // "TXT Files (*.TXT)  (Tab delimited)"
    renamed = ws::GetField(d, edt1);
    ws::PressButton(d, IDOK);
  });
  EXPECT_EQ(Dlg_SelectSaveAsFileExEx(nullptr, SELFILE_CSV, path, 1, nullptr, nullptr, extension), 1);
  EXPECT_EQ(renamed, "results.TXT");
  EXPECT_STREQ(path, "c:\\data\\results.txt");
  EXPECT_STREQ(extension, "TXT");
  EXPECT_STREQ(KELT_GetKeltLastFiles()->csvFile, "");
}

TEST_F(FileSelectionTest, ANameThatNoLongerFitsIsRefusedWhole) {
  // 250 characters of folder and name; the ".msr" added after ".txt" would
  // run past the caller's 260 bytes.
  std::string folder = "C:\\Data\\" + std::string(120, 'f');
  std::filesystem::create_directories(win::paths::ToHost(folder.c_str()));
  const std::string name = std::string(259 - folder.size() - 1 - 4, 'n') + ".txt";
  char path[260] = "C:\\Data\\keep.msr";
  ws::OnNextDialog([&](HWND d) {
    SetDlgItemTextA(d, edt1, (folder + "\\" + name).c_str());
    ws::PressButton(d, IDOK);
  });
  EXPECT_EQ(Dlg_SelectSaveAsFile(nullptr, SELFILE_REPORTS, path, 0, nullptr), 0);
  EXPECT_STREQ(path, "C:\\Data\\keep.msr");
  const auto boxes = ws::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "The file name is too long.");
}

TEST_F(FileSelectionTest, OpenRefusesAFileOfTheWrongKindAndMayAskAgain) {
  std::ofstream(win::paths::ToHost("C:\\Data\\plain.mth")) << "not a method";
  char path[260] = "";
  int shown = 0;
  for (int i = 0; i < 2; ++i)
    ws::OnNextDialog([&](HWND d) {
      ++shown;
      EXPECT_EQ(ws::Text(d), "Select Methods File");
      SetDlgItemTextA(d, edt1, "plain.mth");
      ws::PressButton(d, IDOK);
    });
  ws::AnswerNextMessageBox(IDYES);
  ws::AnswerNextMessageBox(IDNO);
  EXPECT_EQ(Dlg_SelectFile(nullptr, SELFILE_METHOD, path, "C:\\Data"), 0);
  EXPECT_EQ(shown, 2);
  const auto boxes = ws::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "This is not a Methods File.\n\rDo you want to select another file?");
  EXPECT_EQ(boxes[0].caption, "Wrong File");
  EXPECT_STREQ(path, "");
  // A file of no checked kind is taken in lower case and kept as the last one.
  std::ofstream(win::paths::ToHost("C:\\Data\\Notes.TXT")) << "x";
  ws::OnNextDialog([&](HWND d) {
    SetDlgItemTextA(d, edt1, "Notes.TXT");
    ws::PressButton(d, IDOK);
  });
  EXPECT_EQ(Dlg_SelectFile(nullptr, SELFILE_TEXT, path, "C:\\Data"), 1);
  EXPECT_STREQ(path, "c:\\data\\notes.txt");
  EXPECT_STREQ(KELT_GetKeltLastFiles()->textFile, "c:\\data\\notes.txt");
}

class ReportEntryTest : public FileSelectionTest {
 protected:
  void SetUp() override {
    FileSelectionTest::SetUp();
    KELT_GetCurrDefReportPrefs(&saved_);
  }
  void TearDown() override {
    kelt::prefs::DefaultReportPrefs() = saved_;
    SetPrintJobOutput(nullptr);
    FileSelectionTest::TearDown();
  }
  // A temporary reports file of n text pages; its path.
  static std::string MakeReports(int n) {
    STRUCT_REPORT_PREFS prefs{};
    KELT_GetCurrDefReportPrefs(&prefs);
    char path[260] = {};
    CMPage* maker = MPM_InitMetaPageMaker(&prefs, 80, 60, 0);
    for (int i = 1; i <= n; ++i) {
      EXPECT_TRUE(MPM_StartNewPage(maker, 0));
      MPM_CLTextOut(maker, 4, 4, ("Page " + std::to_string(i)).c_str());
      if (i == 1) EXPECT_TRUE(MPM_SavePageInNewMSRTempFile(maker, 1, 1700000000u, "Test", path));
      else EXPECT_TRUE(MPM_SavePageInMSRFile(maker, path, static_cast<int16_t>(i), 1700000000u, "Test"));
    }
    MPM_FreeMetaPageMaker(maker);
    return path;
  }
  STRUCT_REPORT_PREFS saved_{};
};

TEST_F(ReportEntryTest, WithoutPreviewOrSpoolerTheFileIsPrintedAndATemporaryOneGoes) {
  STRUCT_REPORT_PREFS& d = kelt::prefs::DefaultReportPrefs();
  d.spooler.previewReports = 0;
  d.spooler.value0 = 0;
  d.spooler.spoolFile[0] = 0;
  const std::string reports = MakeReports(3);
  ASSERT_EQ(MSR_GetPageCount(reports.c_str()), 3);
  SetPrintJobOutput("C:\\Data\\printed.pdf");
  EXPECT_EQ(Dlg_ViewReports(reports.c_str(), 1, nullptr, 0), 1);
  EXPECT_TRUE(Exists("C:\\Data\\printed.pdf"));
  EXPECT_FALSE(Exists(reports.c_str()));
  EXPECT_EQ(std::string(kelt::dlg::LastReportAnnouncement()).rfind("Report sent to ", 0), 0u);
  // Spooler in use: nothing is printed, the spooler is named.
  const std::string kept = MakeReports(1);
  std::strcpy(d.spooler.spoolFile, kept.c_str());
  const int jobs = GetPrintJobCount();
  EXPECT_EQ(Dlg_ViewReports(kept.c_str(), 0, nullptr, 0), 1);
  EXPECT_EQ(GetPrintJobCount(), jobs);
  EXPECT_EQ(std::string(kelt::dlg::LastReportAnnouncement()), "Report sent to " + kept);
}

TEST_F(ReportEntryTest, AFailedPrintIsNotAnnouncedAsSentAndKeepsItsTemporaryFile) {
  STRUCT_REPORT_PREFS& d = kelt::prefs::DefaultReportPrefs();
  d.spooler.previewReports = 0;
  d.spooler.value0 = 0;
  d.spooler.spoolFile[0] = 0;
  const std::string reports = MakeReports(2);
  // The second page's content is gone: the print cannot finish.
  ASSERT_TRUE(ClaimFileChange(reports.c_str()));
  const bool deleted = DeleteSection(reports.c_str(), "MSRPage0000002");
  ReleaseFileChange(reports.c_str());
  ASSERT_TRUE(deleted);
  SetPrintJobOutput("C:\\Data\\failed.pdf");
  EXPECT_EQ(Dlg_ViewReports(reports.c_str(), 1, nullptr, 0), 1);
  EXPECT_EQ(std::string(kelt::dlg::LastReportAnnouncement()).rfind("Report not printed", 0), 0u)
      << kelt::dlg::LastReportAnnouncement();
  EXPECT_TRUE(Exists(reports.c_str()));
}

TEST_F(ReportEntryTest, AFailedPrintKeepsItsTemporaryFile) {
  std::ofstream(win::paths::ToHost("C:\\Data\\broken.msr")) << "not a reports file";
  STRUCT_PRINT_REPORTS_JOB job{};
  std::strcpy(job.path, "C:\\Data\\broken.msr");
  job.firstPage = 0;
  job.lastPage = 2;
  job.deleteAfter = 1;
  job.doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(job.doneEvent, nullptr);
  PrintReportsThreadProc(&job);
  EXPECT_EQ(job.result, 0);
  EXPECT_EQ(WaitForSingleObject(job.doneEvent, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(Exists("C:\\Data\\broken.msr"));
  CloseReadHandle(job.doneEvent);
}

TEST_F(ReportEntryTest, ThePrintingDialogCannotBeClosedWhileItsWorkerRuns) {
  const std::string reports = MakeReports(2);
  SetPrintJobOutput("C:\\Data\\two.pdf");
  kelt::dlg::CPrintReportsStatusDlg dlg(nullptr);
  ASSERT_TRUE(dlg.Prepare());
  std::snprintf(dlg.m_FilePath, sizeof dlg.m_FilePath, "%s", reports.c_str());
  dlg.m_PageCount = 2;
  dlg.m_LastPage = 1;
  bool stayed = false;
  ws::OnNextDialog([&](HWND d) {
    // Escape while the worker may still print is refused; the end comes
    // with the done event on the timer.
    if (dlg.Printing()) {
      SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
      stayed = IsWindow(d) != 0;
    } else {
      stayed = true;
    }
    for (int i = 0; i < 500 && IsWindow(d); ++i) {
      ws::PumpUntilWorkersDone();
      ws::AdvanceClock(4);
    }
  });
  EXPECT_EQ(dlg.DoModal(), 1);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(dlg.m_PrintResult, 1);
  EXPECT_TRUE(Exists("C:\\Data\\two.pdf"));
  EXPECT_TRUE(Exists(reports.c_str()));  // not marked for deletion
}

TEST_F(ReportEntryTest, PlotRangesCancelledWriteNothing) {
  SVW_OVERLAY overlay{};
  double values[6] = {1, 2, 3, 4, 5, 6};
  ws::OnNextDialog([](HWND d) { ws::PressButton(d, IDCANCEL); });
  EXPECT_FALSE(Dlg_EditOPlotsParams(1, &overlay, 0, &values[0], &values[1], &values[2], &values[3], &values[4],
                                    &values[5]));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], i + 1);
}

}  // namespace

// A reports file of one page in its last used slot, every slot before it
// used by pages deleted since: another program filled and emptied it.
static void MakeWornReportsFile(const char* path, int32_t used) {
  DeleteFileA(path);
  CRptsFileHandler file(nullptr);
  ASSERT_EQ(file.MakeThisNewFile(path), 1);
  ASSERT_EQ(file.AddPageToFile("page", 4, 0, 10, 1, 0, 0, 0, 0, 0, 1, 1700000000u, "Worn"), 1);
  char last[32];
  CRptsFileHandler::PageSectionName(used, last, sizeof last);
  ASSERT_TRUE(ClaimFileChange(path));
  const bool renamed = RenameSection(path, "MSRPage0000001", last);
  ReleaseFileChange(path);
  ASSERT_TRUE(renamed);
  std::vector<uint8_t> head(34 + 16000, MSR_SLOT_DELETED);
  RptsFileHeader h{};
  h.version = 2;
  h.pageCount = 1;
  h.usedSlots = used;
  h.capacity = 16000;
  std::memcpy(head.data(), &h, sizeof h);
  head[34 + size_t(used) - 1] = MSR_SLOT_PAGE;
  PutSection(path, "MSRHeader", head);
}

// The spooler file is full when it has no free slot, however few pages it
// holds: the user is asked for a new file, and a full file the user picks
// instead is asked about in its turn. A slot left is room.
TEST_F(ReportEntryTest, ASpoolerFileWithoutAFreeSlotIsFull) {
  STRUCT_REPORT_PREFS& d = kelt::prefs::DefaultReportPrefs();
  d.spooler.value0 = 1;
  const char* spool = "C:\\Data\\spool.msr";
  const char* other = "C:\\Data\\other.msr";
  MakeWornReportsFile(spool, MSR_MAX_SLOTS - 1);
  std::strcpy(d.spooler.spoolFile, spool);
  char path[260] = "x";
  int16_t temporary = 5;
  ASSERT_TRUE(RPTS_GetReportsFile(path, &temporary));
  EXPECT_STREQ(path, spool);
  EXPECT_EQ(temporary, 0);
  EXPECT_TRUE(ws::MessageBoxLog().empty());

  MakeWornReportsFile(spool, MSR_MAX_SLOTS);
  MakeWornReportsFile(other, MSR_MAX_SLOTS);
  ws::AnswerNextMessageBox(IDNO);  // pick another file: a full one
  ws::OnNextDialog([&](HWND dlg) {
    ws::SetField(dlg, edt1, other);
    if (HWND select = ws::FindById(dlg, IDC_SRF_SELECT)) ws::PressButton(GetParent(select), IDC_SRF_SELECT);
  });
  ws::AnswerNextMessageBox(IDYES);  // then make a new one
  ws::OnNextDialog([](HWND dlg) {
    ws::SetField(dlg, edt1, "C:\\Data\\fresh.msr");
    ws::PressButton(dlg, IDOK);
  });
  ASSERT_TRUE(RPTS_GetReportsFile(path, &temporary));
  EXPECT_EQ(temporary, 0);
  EXPECT_EQ(MSR_GetPageCount(path), 0) << path;
  EXPECT_STREQ(d.spooler.spoolFile, path);
  const auto boxes = ws::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "The spooler file is full.\nDo you want to create a new reports file?");
  EXPECT_EQ(boxes[0].caption, "spool.msr");
  EXPECT_EQ(boxes[1].caption, "other.msr");

  // Cancel stops the report.
  std::strcpy(d.spooler.spoolFile, spool);
  ws::AnswerNextMessageBox(IDCANCEL);
  EXPECT_FALSE(RPTS_GetReportsFile(path, &temporary));
}

namespace {

// A data file chosen in the open dialog of each data kind, at every read
// and every look of a fresh copy: accepted, or said that it (or its
// results) could not be read; never "not a Data File" nor "No current
// results." for a file that is one and holds them.
TEST_F(FileSelectionTest, ADataFileThatCannotBeReadIsSaidSoNeverTheWrongKind) {
  ASSERT_TRUE(msfix::WriteProcessedDataFile(win::paths::ToHost("C:\\Data\\processed.kms"),
                                            win::paths::ToHost("C:\\Data\\quant.mth"), msfix::DHPlan{}, nullptr));
  const int16_t kinds[] = {SELFILE_WORKSTATION, SELFILE_DATA, SELFILE_KMS, SELFILE_CENTROID};
  for (const int16_t kind : kinds) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    testing_support::FreshCopies copies("C:\\Data\\processed.kms", "C:\\Data\\chosen");
    const auto choose = [&] {
      testing_support::ReadTry t;
      ws::ResetLogs();
      std::memset(KELT_GetKeltLastFiles(), 0, sizeof(STRUCT_LAST_FILES));
      const std::string name = copies.path().substr(copies.path().rfind('\\') + 1);
      ws::OnNextDialog([&](HWND d) {
        SetDlgItemTextA(d, edt1, name.c_str());
        ws::PressButton(d, IDOK);
      });
      ws::AnswerNextMessageBox(IDNO);
      char path[260] = {};
      const int16_t r = Dlg_SelectFile(nullptr, kind, path, "C:\\Data");
      t.output = "returned " + std::to_string(r) + (_stricmp(path, copies.c_str()) == 0 ? ", the copy" : ", other");
      for (const ws::MessageBoxRecord& box : ws::MessageBoxLog()) {
        if (box.text == "The file could not be read.\n\rDo you want to select another file?" ||
            box.caption == "The file's results could not be read.")
          t.failed = true;
        else
          t.output += "; " + box.caption + ": " + box.text;
      }
      ws::ResetLogs();
      return t;
    };
    const auto fresh = [&] { copies.Next(); };
    EXPECT_EQ(testing_support::EveryReadFails(choose, {1, 4096}, fresh), "returned 1, the copy");
    EXPECT_EQ(testing_support::EveryLookupFails(choose, fresh), "returned 1, the copy");
  }
}

// A file of each case chosen by name in its open dialog, at every read of a
// fresh copy: accepted, refused as the case says, or said that it could not
// be read (counted as a failure). everyCaseFails: a try of a refused file
// must also reach a read that fails.
struct ChoiceCase {
  int16_t kind;
  const char* file;
  const char* extension;
  const char* refused;  // null: the file is of the kind
};
void ChooseAtEveryRead(std::initializer_list<ChoiceCase> cases, std::initializer_list<uint64_t> pastBytes,
                       bool everyCaseFails) {
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as kind " + std::to_string(c.kind));
    testing_support::FreshCopies copies(c.file, "C:\\Data\\chosen", c.extension);
    const auto choose = [&] {
      testing_support::ReadTry t;
      ws::ResetLogs();
      std::memset(KELT_GetKeltLastFiles(), 0, sizeof(STRUCT_LAST_FILES));
      const std::string name = copies.path().substr(copies.path().rfind('\\') + 1);
      ws::OnNextDialog([&](HWND d) {
        SetDlgItemTextA(d, edt1, name.c_str());
        ws::PressButton(d, IDOK);
      });
      ws::AnswerNextMessageBox(IDNO);
      char path[260] = {};
      const int16_t r = Dlg_SelectFile(nullptr, c.kind, path, "C:\\Data");
      t.output = "returned " + std::to_string(r) + (_stricmp(path, copies.c_str()) == 0 ? ", the copy" : ", other");
      for (const ws::MessageBoxRecord& box : ws::MessageBoxLog()) {
        if (box.text == "The file could not be read.\n\rDo you want to select another file?" &&
            _stricmp(box.caption.c_str(), copies.c_str()) == 0)
          t.failed = true;
        else
          t.output += "; " + box.caption + ": " + box.text.substr(0, box.text.find('\n'));
      }
      ws::ResetLogs();
      return t;
    };
    const std::string whole = testing_support::EveryReadFails(choose, pastBytes, [&] { copies.Next(); },
                                                              everyCaseFails || c.refused == nullptr);
    EXPECT_EQ(whole, c.refused ? "returned 0, other; " + std::string(c.refused) : "returned 1, the copy");
  }
}

// A method or reports file chosen in its open dialog, at every read of a
// fresh copy: accepted, or said that it could not be read; never "not a
// Methods File" nor "not a Reports File" for a file that is one. What is
// none is still refused as none.
TEST_F(FileSelectionTest, AMethodOrReportsFileThatCannotBeReadIsSaidSoNeverTheWrongKind) {
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Data\\quant.mth", SECTION_FILE_TYPE_METHOD, 0, 1));
  {
    CRptsFileHandler reports(nullptr);
    ASSERT_EQ(reports.MakeThisNewFile("C:\\Data\\kept.msr"), 1);
  }
  std::ofstream(win::paths::ToHost("C:\\Data\\notes.msr")) << "not a reports file";
  ChooseAtEveryRead(
      {
          {SELFILE_METHOD, "C:\\Data\\quant.mth", ".mth", nullptr},
          {SELFILE_REPORTS, "C:\\Data\\kept.msr", ".msr", nullptr},
          {SELFILE_METHOD, "C:\\Data\\kept.msr", ".mth", "Wrong File: This is not a Methods File."},
          {SELFILE_REPORTS, "C:\\Data\\quant.mth", ".msr", "Wrong File: This is not a Reports File."},
          {SELFILE_REPORTS, "C:\\Data\\notes.msr", ".msr", "Wrong File: This is not a Reports File."},
      },
      {1, 4096}, false);
}

// A spectrum list chosen in the MSP or MSL open dialog, at every read of a
// fresh copy: accepted, or said that it could not be read; never "not a
// Spectrum List" for a list of the kind. What is not of the kind is still
// refused as such.
TEST_F(FileSelectionTest, AListThatCannotBeReadIsSaidSoNeverTheWrongKind) {
  std::ofstream(win::paths::ToHost("C:\\Data\\plain.msp"), std::ios::binary)
      << "Name: Hexane\r\nNum Peaks: 2\r\n57 999; 86 150;\r\n";
  std::ofstream(win::paths::ToHost("C:\\Data\\grouped.msl"), std::ios::binary)
      << "Name: Hexane\r\nNum Peaks: 2\r\n(57 999) (86 150)\r\n";
  std::ofstream(win::paths::ToHost("C:\\Data\\notes.msp"), std::ios::binary) << "Peaks of the morning run\r\n";
  ChooseAtEveryRead(
      {
          {SELFILE_MSP, "C:\\Data\\plain.msp", ".msp", nullptr},
          {SELFILE_MSL, "C:\\Data\\grouped.msl", ".msl", nullptr},
          {SELFILE_MSP, "C:\\Data\\grouped.msl", ".msp", "Wrong File: This is not a Spectrum List (MSP) File."},
          {SELFILE_MSL, "C:\\Data\\plain.msp", ".msl", "Wrong File: This is not a Spectrum List (MSL) Library."},
          {SELFILE_MSP, "C:\\Data\\notes.msp", ".msp", "Wrong File: This is not a Spectrum List (MSP) File."},
      },
      {1, 16}, true);
}

// What is no data file is still refused as one, and a data file without
// current results as such: the told-apart reading keeps those answers.
TEST_F(FileSelectionTest, WhatIsNoDataFileIsStillRefusedAsOne) {
  std::ofstream(win::paths::ToHost("C:\\Data\\notes.kms")) << "not a data file";
  msfix::RunPlan plan;
  plan.scans = 60;
  ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost("C:\\Data\\plain.kms"), plan, nullptr));
  const struct Case {
    int16_t kind;
    const char* name;
    const char* caption;
    const char* text;
  } cases[] = {
      {SELFILE_WORKSTATION, "notes.kms", "Wrong File", "This is not a Data File.\n\rDo you want to select another file?"},
      {SELFILE_KMS, "notes.kms", "Wrong File", "This is not a KMS Centroid Data File.\n\rDo you want to select another file?"},
      {SELFILE_KMS, "plain.kms", "No current results.", "Do you want to select another file?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws::ResetLogs();
    ws::OnNextDialog([&](HWND d) {
      SetDlgItemTextA(d, edt1, c.name);
      ws::PressButton(d, IDOK);
    });
    ws::AnswerNextMessageBox(IDNO);
    char path[260] = {};
    EXPECT_EQ(Dlg_SelectFile(nullptr, c.kind, path, "C:\\Data"), 0);
    const auto boxes = ws::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].text, c.text);
  }
}

}  // namespace
