// The report viewer on a reports file that other programs change while it
// is shown: a report copied or exported is the report of the page shown,
// as the file stands once the user has answered, and a copy of the file
// said done is the file as it stood at one moment.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/framework_wnd.h"
#include "orvik32/orvik32_faults.h"
#include "orvik32/orvik32_printing.h"
#include "reportpages/report_viewer.h"
#include "reportpages/reports_file.h"
#include "reportpages/reports_file_open_dialog.h"
#include "testing/started_together.h"
#include "viewer_fixture.h"
#include "win/win_commdlg.h"
#include "win/win_paths.h"

namespace shared_file {

CViewReportsDlg* ViewerOf(HWND dlg) { return dynamic_cast<CViewReportsDlg*>(CWnd::FromHandlePermanent(dlg)); }

std::string HostText(const std::string& winPath) {
  std::ifstream in(win::paths::ToHost(winPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The store's own check of a sectioned file's database (after its header).
std::string IntegrityOf(const std::string& winPath) {
  const std::string bytes = HostText(winPath);
  if (bytes.size() < 4096) return "no image";
  const std::string bare = win::paths::ToHost(winPath) + ".check.db";
  std::ofstream(bare, std::ios::binary) << bytes.substr(4096);
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(bare.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  std::remove(bare.c_str());
  return result;
}

// Another program deletes the file's first page, at once: 0 when it did.
int DeletePageOneElsewhere(const char* path) {
  return RunStartedTogether(1, [path](int) {
    CRptsFileHandler other(path, nullptr);
    return other.DeletePage(0) == 1 ? 0 : 1;
  })[0];
}

// A deletion that lands as a print's worker starts: at the worker's first
// read of the file, before it has read anything of it.
std::thread::id g_viewerThread;
std::atomic<const char*> g_deleteAtWorkersRead{nullptr};
std::atomic<int> g_deletedAtWorkersRead{-1};
void DeleteAtWorkersRead(const char* path, const char*) {
  const char* file = g_deleteAtWorkersRead.load();
  if (!file || std::this_thread::get_id() == g_viewerThread || !win::paths::SameFile(path, file)) return;
  if (g_deleteAtWorkersRead.exchange(nullptr)) g_deletedAtWorkersRead = DeletePageOneElsewhere(file);
}

// The text of a printed PDF, page by page, as pdftotext gives it.
std::string PrintedText(const char* pdf) {
  const std::string out = win::paths::ToHost(pdf) + ".txt";
  const std::string cmd = "pdftotext -layout '" + win::paths::ToHost(pdf) + "' '" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "<none>";
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SharedReportsFile : public ViewerRootTest {
 protected:
  void View(const char* path, const std::function<void(HWND, CViewReportsDlg*)>& script) {
    win::script::OnNextDialog([&](HWND dlg) {
      CViewReportsDlg* v = ViewerOf(dlg);
      ASSERT_NE(v, nullptr);
      script(dlg, v);
      if (IsWindow(dlg)) win::script::PickMenuCommand(dlg, ID_VR_EXIT);
    });
    EXPECT_EQ(Dlg_ViewReportsAlways(path, 0, &prefs_, 0), 1);
  }
  // Reports of the given sizes, each page titled "Report r" and numbered
  // within its report; page text "Report r page p".
  void TextReports(const char* path, const std::vector<int>& sizes) {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(path), 1);
    for (size_t r = 0; r < sizes.size(); ++r)
      for (int p = 1; p <= sizes[r]; ++p) {
        const std::string title = "Report " + std::to_string(r + 1);
        const std::string e = std::string{2, 0, 0} + title + " page " + std::to_string(p) + std::string(1, '\0');
        ASSERT_EQ(file.AddPageToFile(e.data(), uint32_t(e.size()), 2, 40, 5, 0, 0, 2, 0, 0, uint16_t(p),
                                     uint32_t(1700000000 + 3600 * r), title.c_str()),
                  1);
      }
  }
  static std::string Titles(const char* path, int from = 0) {
    CRptsFileHandler file(path, nullptr);
    std::string titles;
    for (int i = from; i < file.GetCountOfPages(); ++i) {
      RptsPageRecord r{};
      uint32_t size = 0;
      void* bits = file.GetPage(i, &r, &size);
      if (!bits) return titles + "<unread>";
      FreeBlock(bits);
      titles += std::string(r.title) + " page " + std::to_string(r.pageNumber) + ";";
    }
    return titles;
  }
  // Another program deletes the file's first page, at once.
  static void AnotherProgramDeletesPageOne(const char* path) {
    const std::vector<int> codes = RunStartedTogether(1, [path](int) {
      CRptsFileHandler other(path, nullptr);
      return other.DeletePage(0) == 1 ? 0 : 1;
    });
    ASSERT_EQ(codes[0], 0);
  }
};

// The page shown is Report 2's first; while the user picks where to put the
// report, another program deletes the file's first page. What is copied or
// exported is still Report 2, pages 1 and 2.
TEST_F(SharedReportsFile, CopyReportAndExportTakeTheShownReportAfterTheDialog) {
  const char* three = "C:\\Reports\\three.msr";
  const char* target = "C:\\Reports\\target.msr";
  const char* text = "C:\\Reports\\report.txt";
  struct Case {
    std::vector<int> sizes;
    int shown;  // index of Report 2's first page
  } cases[] = {{{2, 2, 2}, 2}, {{1, 2, 1}, 1}};
  for (const Case& c : cases) {
    for (const bool copy : {true, false}) {
      SCOPED_TRACE(std::to_string(c.shown) + (copy ? " Copy Report" : " Export to File"));
      DeleteFileA(three);
      DeleteFileA(target);
      DeleteFileA(text);
      TextReports(three, c.sizes);
      TextReports(target, {1});
      View(three, [&](HWND dlg, CViewReportsDlg* v) {
        v->m_CurrentPage = c.shown;
        v->ShowCurrentPage();
        ASSERT_EQ(std::string(v->m_PageRecord.title), "Report 2");
        win::script::AdvanceClock(3000);
        win::script::OnNextDialog([&](HWND box) {
          AnotherProgramDeletesPageOne(three);
          win::script::SetField(box, edt1, copy ? target : text);
          if (!copy) win::script::PressButton(box, IDOK);
          else if (HWND select = win::script::FindById(box, IDC_SRF_SELECT))
            win::script::PressButton(GetParent(select), IDC_SRF_SELECT);
        });
        EXPECT_TRUE(win::script::PickMenuCommand(dlg, copy ? ID_VR_COPY_REPORT : ID_VR_EXPORT_FILE));
        EXPECT_NE(win::script::FindTopLevel("Done"), nullptr);
      });
      if (copy) EXPECT_EQ(Titles(target, 1), "Report 2 page 1;Report 2 page 2;");
      else EXPECT_EQ(HostText(text), "  Report 2 page 1\r\n  Report 2 page 2\r\n");
    }
  }
}

// Print Report hands its worker the pages of the report shown: another
// program that deletes the file's first page as the worker starts moves
// them, and the worker still prints Report 2's three pages, never Report
// 2's last two and Report 3's first.
TEST_F(SharedReportsFile, PrintReportPrintsTheShownReportWhenPagesMoveBeforeItsWorker) {
  const char* three = "C:\\Reports\\three.msr";
  const char* pdf = "C:\\Reports\\printed.pdf";
  TextReports(three, {3, 3, 2});
  SetPrintJobOutput(pdf);
  g_viewerThread = std::this_thread::get_id();
  g_deletedAtWorkersRead = -1;
  View(three, [&](HWND dlg, CViewReportsDlg* v) {
    v->m_CurrentPage = 4;
    v->ShowCurrentPage();
    ASSERT_EQ(std::string(v->m_PageRecord.title), "Report 2");
    ASSERT_EQ(+v->m_PageRecord.pageNumber, 2);
    g_deleteAtWorkersRead = three;
    PauseBeforeSectionReads(DeleteAtWorkersRead);
    EXPECT_TRUE(win::script::PickMenuCommand(dlg, ID_VR_PRINT_REPORT));
    for (int i = 0; i < 2000 && v->Printing(); ++i) {
      win::script::PumpUntilWorkersDone();
      win::script::AdvanceClock(4);
    }
    PauseBeforeSectionReads(nullptr);
    g_deleteAtWorkersRead = nullptr;
    EXPECT_EQ(g_deletedAtWorkersRead.load(), 0);
    EXPECT_EQ(v->m_LastPrintResult, 1);
  });
  SetPrintJobOutput(nullptr);
  const std::string text = PrintedText(pdf);
  const size_t p1 = text.find("Report 2 page 1"), p2 = text.find("Report 2 page 2"), p3 = text.find("Report 2 page 3");
  EXPECT_TRUE(p1 != std::string::npos && p2 != std::string::npos && p3 != std::string::npos && p1 < p2 && p2 < p3)
      << text;
  EXPECT_EQ(text.find("Report 3"), std::string::npos) << text;
  EXPECT_EQ(text.find("Report 1"), std::string::npos) << text;
}

// While other programs append reports and replace pages, every copy of the
// file said done is whole: the store's check passes and it takes pages.
TEST_F(SharedReportsFile, EveryCopyFileSaidDoneIsTheFileAtOneMoment) {
  const char* shared = "C:\\Reports\\shared.msr";
  TextReports(shared, {5});
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(stop[1]);
      fcntl(stop[0], F_SETFL, O_NONBLOCK);
      const std::string e = std::string{2, 0, 0} + std::string(300, 'w') + std::string(1, '\0');
      for (int n = 0; n < 400; ++n) {
        char c;
        if (read(stop[0], &c, 1) == 0) break;
        CRptsFileHandler file(shared, nullptr);
        if (w == 0) {
          for (int p = 1; p <= 5; ++p)
            file.AddPageToFile(e.data(), uint32_t(e.size()), 2, 40, 5, 0, 0, 2, 0, 0, uint16_t(p),
                               uint32_t(1800000000 + n), "Appended");
        } else if (file.GetCountOfPages() > 2) {
          file.DeletePage(1);
          file.AddPageToFile(e.data(), uint32_t(e.size()), 2, 40, 5, 0, 0, 2, 0, 0, 1, uint32_t(1900000000 + n),
                             "Replaced");
        }
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  close(stop[0]);
  int done = 0;
  std::vector<std::string> copies;
  View(shared, [&](HWND dlg, CViewReportsDlg*) {
    for (int i = 0; i < 12; ++i) {
      const std::string copy = "C:\\Reports\\copy" + std::to_string(i) + ".msr";
      win::script::AdvanceClock(3000);
      win::script::OnNextDialog([&](HWND save) {
        win::script::SetField(save, edt1, copy);
        win::script::PressButton(save, IDOK);
      });
      EXPECT_TRUE(win::script::PickMenuCommand(dlg, ID_VR_COPY_FILE));
      if (win::script::FindTopLevel("Done")) copies.push_back(copy);
    }
  });
  close(stop[1]);
  for (const pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  EXPECT_FALSE(copies.empty());
  const std::string e = std::string{2, 0, 0} + "taken" + std::string(1, '\0');
  for (const std::string& copy : copies) {
    SCOPED_TRACE(copy);
    ++done;
    EXPECT_EQ(IntegrityOf(copy), "ok");
    CRptsFileHandler file(copy.c_str(), nullptr);
    const int32_t before = file.GetCountOfPages();
    for (int p = 1; p <= 3; ++p)
      EXPECT_EQ(file.AddPageToFile(e.data(), uint32_t(e.size()), 2, 40, 5, 0, 0, 2, 0, 0, uint16_t(p), 5, "Taken"), 1);
    EXPECT_EQ(file.GetCountOfPages(), before + 3);
  }
  EXPECT_GT(done, 0);
}

}  // namespace shared_file
