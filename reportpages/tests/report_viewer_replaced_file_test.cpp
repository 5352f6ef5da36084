// The report viewer held open on a reports file while another program
// replaces it or takes it away: the file now at the path is read as
// itself, the page shown is refused once its file is gone, nothing of the
// old file is written into the new one, and an export that could read no
// page leaves its target as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "framework/framework_wnd.h"
#include "reportpages/report_viewer.h"
#include "reportpages/reports_file.h"
#include "viewer_fixture.h"
#include "win/win_child.h"
#include "win/win_commdlg.h"
#include "win/win_paths.h"

namespace replaced_file {

CViewReportsDlg* ViewerOf(HWND dlg) { return dynamic_cast<CViewReportsDlg*>(CWnd::FromHandlePermanent(dlg)); }

std::string HostText(const std::string& winPath) {
  std::ifstream in(win::paths::ToHost(winPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReplacedReportsFile : public ViewerRootTest {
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
  // Three pages titled `title`, page p saying "<title> #p"; the same time
  // stamps in every file, so that only the file tells them apart.
  void ThreePages(const char* path, const char* title) {
    for (int p = 1; p <= 3; ++p)
      AddPage(path, uint16_t(p), 1700000000, title, {{2, 1, std::string(title) + " #" + std::to_string(p)}});
  }
  static std::string Titles(const char* path) {
    CRptsFileHandler file(path, nullptr);
    std::string titles;
    for (int i = 0; i < file.GetCountOfPages(); ++i) {
      RptsPageRecord r{};
      uint32_t size = 0;
      void* bits = file.GetPage(i, &r, &size);
      if (!bits) return titles + "<unread>";
      FreeBlock(bits);
      titles += std::string(r.title) + " " + std::to_string(r.pageNumber) + ";";
    }
    return titles;
  }
};

// Another program renames its reports file onto the one shown (as the
// platform's rename does it, outside this process).
TEST_F(ReplacedReportsFile, AFileRenamedOntoTheShownOneIsReadAsItselfAndKeepsItsPages) {
  const char* mine = "C:\\Reports\\mine.msr";
  const char* other = "C:\\Reports\\other.msr";
  const char* foreign = "C:\\Reports\\foreign.msr";
  ThreePages(other, "Foreign");
  // As the other program left it when it ended: the file alone.
  ASSERT_TRUE(CopyFileA(other, foreign, FALSE));
  ASSERT_FALSE(FileExists((std::string(foreign) + "-wal").c_str()));
  ThreePages(mine, "Mine");
  // Each call leaves its pages in the file itself.
  EXPECT_FALSE(std::filesystem::exists(win::paths::ToHost(mine) + "-wal"));
  const std::string foreignTitles = "Foreign 1;Foreign 2;Foreign 3;";
  ASSERT_EQ(Titles(foreign), foreignTitles);
  View(mine, [&](HWND dlg, CViewReportsDlg* v) {
    v->m_CurrentPage = 0;
    v->ShowCurrentPage();
    ASSERT_STREQ(v->m_PageRecord.title, "Mine");
    ASSERT_EQ(std::rename(win::paths::ToHost(foreign).c_str(), win::paths::ToHost(mine).c_str()), 0);
    // The page shown was in the file that is gone: Delete Page refuses it.
    win::script::AnswerNextMessageBox(IDYES);
    win::script::AnswerNextMessageBox(IDOK);
    EXPECT_TRUE(win::script::PickMenuCommand(dlg, ID_VR_DELETE_PAGE));
    EXPECT_EQ(win::script::MessageBoxLog().back().text, "The page shown is no longer in the file.");
    EXPECT_STREQ(v->m_PageRecord.title, "Foreign");
    EXPECT_EQ(Titles(mine), foreignTitles);
    v->m_CurrentPage = 0;
    v->ShowCurrentPage();
    EXPECT_TRUE(win::script::PickMenuCommand(dlg, ID_VR_NEXT));
    EXPECT_STREQ(v->m_PageRecord.title, "Foreign");
    EXPECT_EQ(v->m_PageRecord.pageNumber, 2);
  });
  EXPECT_EQ(Titles(mine), foreignTitles);
  // Another program opening the file now finds the replacing file's pages.
  auto reader = win::child::Start([&](const std::function<void()>&) { return Titles(mine) == foreignTitles ? 0 : 1; });
  EXPECT_EQ(win::child::Wait(reader), 0);
}

// The export of a text report whose file has gone, whichever way it went,
// writes nothing over the user's file and says "Not Done".
TEST_F(ReplacedReportsFile, TheTextExportOfAGoneFileLeavesTheTargetAndSaysNotDone) {
  const char* path = "C:\\Reports\\text.msr";
  const char* out = "C:\\Reports\\kept.txt";
  struct Gone {
    const char* how;
    std::function<void()> make;
  };
  const std::string host = win::paths::ToHost(path);
  const Gone kWays[] = {
      {"deleted", [&] { ASSERT_TRUE(DeleteFileA(path)); }},
      {"a folder in its place",
       [&] {
         ASSERT_TRUE(DeleteFileA(path));
         ASSERT_TRUE(CreateDirectoryA(path, nullptr));
       }},
      {"cut short", [&] { std::filesystem::resize_file(host, 5000); }},
      {"renamed away", [&] { ASSERT_TRUE(MoveFileA(path, "C:\\Reports\\away.msr")); }},
  };
  for (const Gone& g : kWays) {
    SCOPED_TRACE(g.how);
    RemoveDirectoryA(path);
    DeleteFileA(path);
    {
      CRptsFileHandler file(nullptr);
      ASSERT_EQ(file.MakeThisNewFile(path), 1);
      for (int p = 1; p <= 2; ++p) {
        const std::string e = std::string{2, 0, 0} + "Text page " + std::to_string(p) + std::string(1, '\0');
        ASSERT_EQ(file.AddPageToFile(e.data(), uint32_t(e.size()), 2, 40, 5, 0, 0, 2, 0, 0, uint16_t(p), 77, "Text"),
                  1);
      }
    }
    {
      std::ofstream keep(win::paths::ToHost(out), std::ios::binary | std::ios::trunc);
      keep << "the user's own lines\r\n";
    }
    View(path, [&](HWND dlg, CViewReportsDlg*) {
      g.make();
      win::script::AdvanceClock(3000);  // earlier status windows have gone
      win::script::OnNextDialog([&](HWND save) {
        win::script::SetField(save, edt1, out);
        win::script::PressButton(save, IDOK);
      });
      EXPECT_TRUE(win::script::PickMenuCommand(dlg, ID_VR_EXPORT_FILE));
      EXPECT_NE(win::script::FindTopLevel("Not Done"), nullptr);
      EXPECT_EQ(win::script::FindTopLevel("Done"), nullptr);
    });
    EXPECT_EQ(HostText(out), "the user's own lines\r\n");
  }
}

}  // namespace replaced_file
