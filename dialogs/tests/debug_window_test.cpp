// The debug window and the debug text file: lines added, paused, cleared,
// the window kept at least as large as its template, a closed window made
// anew; the file gets whole lines of at most 190 characters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/tests/kelt_test_root.h"
#include "dialogs/debug_window.h"
#include "testing/started_together.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_script.h"

namespace {

namespace ws = win::script;

// TearDown destroys any debug window still open, so each test starts with none, as the first check
// of the next test expects.
class DebugWindowTest : public KeltRootTest {
 protected:
  void TearDown() override {
    if (CDebugWindowDlg* w = CDebugWindowDlg::Current()) w->DestroyWindow();
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  // Returns the debug window's handle, or null when no window exists.
  static HWND Window() {
    CDebugWindowDlg* w = CDebugWindowDlg::Current();
    return w ? w->GetSafeHwnd() : nullptr;
  }
};

TEST_F(DebugWindowTest, LinesArePausedClearedAndTheWindowComesBack) {
  EXPECT_EQ(Window(), nullptr);
  // Adding the first line creates the window.
  KELT_DebugWindow_AddString("Scan 212 read");
  HWND w = Window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ws::Text(w), "KELT Debug Window");
  EXPECT_NE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  KELT_DebugWindow_AddStarLine();
  // A null string adds nothing; the list still holds two items after it.
  KELT_DebugWindow_AddString(nullptr);
  EXPECT_EQ(ws::ListItems(w, IDC_DBG_LIST), (std::vector<std::string>{"Scan 212 read", std::string(62, '*')}));
  // The selection follows the last added line, which is index 1 here.
  EXPECT_EQ(SendDlgItemMessageA(w, IDC_DBG_LIST, LB_GETCURSEL, 0, 0), 1);

  // Paused: the calls are ignored, the window's own buttons still act.
  ASSERT_TRUE(ws::SetCheck(w, IDC_DBG_PAUSE, true));
  KELT_DebugWindow_AddString("ignored");
  KELT_DebugWindow_AddStarLine();
  KELT_DebugWindow_ClearStrings();
  EXPECT_EQ(ws::ListItems(w, IDC_DBG_LIST).size(), 2u);
  ws::PressButton(w, IDC_DBG_STARS);
  EXPECT_EQ(ws::ListItems(w, IDC_DBG_LIST).size(), 3u);
  ws::PressButton(w, IDC_DBG_CLEAR);
  EXPECT_TRUE(ws::ListItems(w, IDC_DBG_LIST).empty());
  ASSERT_TRUE(ws::SetCheck(w, IDC_DBG_PAUSE, false));
  KELT_DebugWindow_AddString("again");
  EXPECT_EQ(ws::ListItems(w, IDC_DBG_LIST), (std::vector<std::string>{"again"}));

  // Never smaller than the template; larger stretches the list.
  RECT before{};
  GetWindowRect(w, &before);
  const int width = before.right - before.left, height = before.bottom - before.top;
  // Shrinking by 40 by 30 is refused, and the window keeps its template size.
  SetWindowPos(w, nullptr, 0, 0, width - 40, height - 30, SWP_NOMOVE | SWP_NOZORDER);
  RECT shrunk{};
  GetWindowRect(w, &shrunk);
  EXPECT_EQ(shrunk.right - shrunk.left, width);
  EXPECT_EQ(shrunk.bottom - shrunk.top, height);
  RECT listBefore{};
  GetWindowRect(GetDlgItem(w, IDC_DBG_LIST), &listBefore);
  // Growing the window stretches the list vertically.
  SetWindowPos(w, nullptr, 0, 0, width + 100, height + 80, SWP_NOMOVE | SWP_NOZORDER);
  RECT listAfter{};
  GetWindowRect(GetDlgItem(w, IDC_DBG_LIST), &listAfter);
  EXPECT_GT(listAfter.bottom - listAfter.top, listBefore.bottom - listBefore.top);

  // Closed by the user: the next line opens a new, empty window.
  SendMessageA(w, WM_CLOSE, 0, 0);
  // Pumping lets the close complete, so Current() reports no window before the next line is added.
  ws::PumpUntilIdle();
  EXPECT_EQ(Window(), nullptr);
  KELT_DebugWindow_AddString("fresh");
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(ws::ListItems(Window(), IDC_DBG_LIST), (std::vector<std::string>{"fresh"}));
  // The new window starts unpaused.
  EXPECT_FALSE(ws::IsChecked(Window(), IDC_DBG_PAUSE));
}

TEST_F(DebugWindowTest, TheTextFileGetsWholeShortLinesInTheTemporaryFolder) {
  KELT_AAA_AddString("first");
  // A 300-character line is cut to its first 190 characters.
  KELT_AAA_AddString(std::string(300, 'x').c_str());
  // Unlike the debug window, the text file records a null string as an empty line: the expected
  // text ends "\n\n".
  KELT_AAA_AddString(nullptr);
  char folder[MAX_PATH] = "";
  GetTempPathA(sizeof folder, folder);
  std::string path = folder;
  // Adds the separator when GetTempPathA returns a folder without a trailing backslash.
  if (path.back() != '\\') path += '\\';
  path += DEBUG_TEXT_FILE_NAME;
  EXPECT_EQ(ReadHostPath(win::paths::ToHost(path)), "first\n" + std::string(190, 'x') + "\n\n");
  // Nothing at the root of drive C.
  EXPECT_FALSE(HostExists("c/aaa.aaa"));
}

TEST_F(DebugWindowTest, TwoProgramsAddingToTheTextFileKeepEveryLineWhole) {
  constexpr int kPrograms = 2, kLines = 300;
  // Each of the two programs writes 300 lines of about 66 characters, well under the 190 limit, so
  // no line is cut. Each program returns 0 on finishing.
  const std::vector<int> codes = RunStartedTogether(kPrograms, [](int p) {
    for (int i = 0; i < kLines; ++i)
      KELT_AAA_AddString((std::string(1, char('A' + p)) + " " + std::to_string(i) + " " + std::string(60, char('a' + p))).c_str());
    return 0;
  });
  for (int c : codes) EXPECT_EQ(c, 0);
  char folder[MAX_PATH] = "";
  GetTempPathA(sizeof folder, folder);
  std::string path = folder;
  if (path.back() != '\\') path += '\\';
  const std::string text = ReadHostPath(win::paths::ToHost(path + DEBUG_TEXT_FILE_NAME));
  std::multiset<std::string> lines;
  size_t at = 0;
  // Splits the text at newlines. If a line were lost, split or merged, some expected line would
  // not appear exactly once.
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.insert(text.substr(at, nl - at));
  // Stopping exactly at the end means the file ends with a newline and has no partial last line.
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(lines.size(), size_t(kPrograms * kLines));
  for (int p = 0; p < kPrograms; ++p)
    for (int i = 0; i < kLines; ++i)
      EXPECT_EQ(lines.count(std::string(1, char('A' + p)) + " " + std::to_string(i) + " " + std::string(60, char('a' + p))), 1u)
          << p << " " << i;
}

}  // namespace
