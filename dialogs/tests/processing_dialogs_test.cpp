// The background-correction tool beside a small stand-in owner window, and
// the modal integration-parameters dialog, driven as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/library_state.h"
#include "common/tests/kelt_test_root.h"
#include "common/work_file.h"
#include "dialogs/background_correction_dialog.h"
#include "dialogs/integration_params_dialog.h"
#include "dialogs/quick_integration_params.h"
#include "framework/framework_wnd.h"
#include "testing/locale_numbers.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

namespace ws = win::script;

// What the owner was told, and the count it reports while an automatic
// correction runs.
std::vector<std::pair<UINT, WPARAM>> g_told;
HWND g_dialog = nullptr;
int g_autoCount = 0;

// Messages in this range are recorded with their wParam, and any other message goes to the default
// procedure. When BCM_OWNER_AUTO arrives, the owner answers during the same send by giving the
// dialog g_autoCount as its new spectra count, as an owner that made spectra would.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_USER + 130 && msg <= WM_USER + 144) {
    g_told.emplace_back(msg, wParam);
    if (msg == BCM_OWNER_AUTO && g_dialog) SendMessageA(g_dialog, BCM_SETSPECTRACOUNT, g_autoCount, 0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class BackgroundCorrectionTest : public KeltRootTest {
 protected:
  // A real owner window is created for each test and attached to ownerWnd_, so the dialog can take
  // it as its parent. The recorded messages, the dialog handle and the auto count are reset so
  // that no test sees another test's messages.
  void SetUp() override {
    KeltRootTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "BackgroundCorrectionOwner";
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, wc.lpszClassName, "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                             nullptr, nullptr);
    ownerWnd_.Attach(owner_);
    g_told.clear();
    g_dialog = nullptr;
    g_autoCount = 0;
  }
  // The handle is detached before the window is destroyed. Pumping afterwards lets queued
  // messages, such as the dialog's closing notices, be handled before the root is torn down.
  void TearDown() override {
    ownerWnd_.Detach();
    DestroyWindow(owner_);
    ws::PumpUntilIdle();
    KeltRootTest::TearDown();
  }
  // g_dialog is set only after the constructor returns. While the dialog is being built, OwnerProc
  // has no dialog to answer, so a BCM_OWNER_AUTO sent during construction is recorded but not
  // answered.
  CBackgroundCorrectionDlg* Open(int16_t plot, int16_t averaging, int16_t count) {
    auto* d = new CBackgroundCorrectionDlg(&ownerWnd_, plot, averaging, count);
    g_dialog = d->m_hWnd;
    return d;
  }
  HWND owner_ = nullptr;
  CWnd ownerWnd_;
};

TEST_F(BackgroundCorrectionTest, OpensWithTheOwnersValuesAndTellsItTheMode) {
  struct Case {
    int16_t averaging;
    // In the case table, an averaging of 2 is not one of 1, 3, 5 or 7, and it is expected to check
    // the fourth button.
    int checked;  // 0..3 for 1, 3, 5, 7
  } cases[] = {{1, 0}, {3, 1}, {5, 2}, {7, 3}, {2, 3}};
  for (const Case& k : cases) {
    g_told.clear();
    CBackgroundCorrectionDlg* d = Open(2, k.averaging, 0);
    ASSERT_TRUE(IsWindow(d->m_hWnd));
    HWND w = d->m_hWnd;
    // The loop checks every button, so exactly one of the four may be checked.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ws::IsChecked(w, BC_AVERAGE_1 + i), i == k.checked) << k.averaging;
    // The plot index is zero-based and the title is one-based, so index 2 is shown as "Plot 3".
    EXPECT_EQ(ws::Text(w), "Background Correction for Plot 3");
    EXPECT_EQ(ws::GetField(w, BC_COUNT), "Background Correction Spectra Count = 0");
    ASSERT_FALSE(g_told.empty());
    // Opening alone tells the owner the add mode, and it does so before anything else.
    EXPECT_EQ(g_told[0].first, static_cast<UINT>(BCM_OWNER_ADDMODE));
    // Without spectra nothing can be deleted.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, BC_DELETE)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, BC_DELETE_ALL)));
    ws::PressButton(w, IDCANCEL);
    ws::PumpUntilIdle();
    EXPECT_FALSE(IsWindow(w));
    // Cancel destroys the window, and the last thing the owner hears is the close.
    EXPECT_EQ(g_told.back().first, static_cast<UINT>(BCM_OWNER_CLOSED));
  }
}

TEST_F(BackgroundCorrectionTest, EveryActionIsAMessageToTheOwner) {
  CBackgroundCorrectionDlg* d = Open(0, 1, 0);
  HWND w = d->m_hWnd;
  // The owner reports 4 spectra, which enables Delete.
  SendMessageA(w, BCM_SETSPECTRACOUNT, 4, 0);
  EXPECT_EQ(ws::GetField(w, BC_COUNT), "Background Correction Spectra Count = 4");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, BC_DELETE)));
  SendMessageA(w, BCM_SETPLOTINDEX, 6, 0);
  EXPECT_EQ(ws::Text(w), "Background Correction for Plot 7");
  g_told.clear();
  ws::PressButton(w, BC_AVERAGE_1 + 2);
  ws::PressButton(w, BC_DELETE);
  ws::PressButton(w, BC_ADD);
  ws::PressButton(w, BC_DELETE_ALL);
  // Averaging button 2 reports 5, as in the table of the previous test. The delete and add modes
  // carry 0, and delete-all carries 1, in the order the buttons were pressed.
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {BCM_OWNER_AVERAGING, 5}, {BCM_OWNER_DELETEMODE, 0}, {BCM_OWNER_ADDMODE, 0}, {BCM_OWNER_DELETEALL, 1}};
  EXPECT_EQ(g_told, expected);
  // Deleting all leaves the add mode, with Delete off.
  EXPECT_EQ(d->m_spectraCount, 0);
  EXPECT_TRUE(ws::IsChecked(w, BC_ADD));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, BC_DELETE)));
  // Automatic correction: the owner makes spectra while asked, so the dialog turns to deleting.
  g_autoCount = 3;
  g_told.clear();
  ws::PressButton(w, BC_AUTO);
  ASSERT_GE(g_told.size(), 2u);
  EXPECT_EQ(g_told[0].first, static_cast<UINT>(BCM_OWNER_AUTO));
  EXPECT_EQ(g_told.back().first, static_cast<UINT>(BCM_OWNER_DELETEMODE));
  EXPECT_EQ(d->m_selectionMode, 0);
  EXPECT_TRUE(ws::IsChecked(w, BC_DELETE));
  // Closed by the system menu: told once.
  g_told.clear();
  // Closing through WM_CLOSE must send BCM_OWNER_CLOSED once and not twice.
  SendMessageA(w, WM_CLOSE, 0, 0);
  ws::PumpUntilIdle();
  ASSERT_EQ(g_told.size(), 1u);
  EXPECT_EQ(g_told[0].first, static_cast<UINT>(BCM_OWNER_CLOSED));
}

TEST_F(BackgroundCorrectionTest, ALaterDialogStartsInTheModeLastChosen) {
  CBackgroundCorrectionDlg* d = Open(0, 1, 2);
  ws::PressButton(d->m_hWnd, BC_DELETE);
  // The selection mode outlives the dialog, so the next dialog starts in it.
  EXPECT_EQ(CBackgroundCorrectionDlg::LastSelectionMode(), 0);
  d->DestroyWindow();
  g_told.clear();
  CBackgroundCorrectionDlg* e = Open(1, 1, 2);
  EXPECT_EQ(e->m_selectionMode, 0);
  ASSERT_FALSE(g_told.empty());
  EXPECT_EQ(g_told[0].first, static_cast<UINT>(BCM_OWNER_DELETEMODE));
  EXPECT_TRUE(ws::IsChecked(e->m_hWnd, BC_DELETE));
  // Add is pressed again so that the shared mode is add for the tests that follow, which expect a
  // new dialog to start in add mode.
  ws::PressButton(e->m_hWnd, BC_ADD);
  e->DestroyWindow();
}

// ---- Integration parameters -------------------------------------------------------------------

using IntegrationParamsTest = KeltRootTest;

// With no work file, the dialog returns 0 without showing and leaves the outputs unchanged.
TEST_F(IntegrationParamsTest, WithoutAWorkFileNothingIsShown) {
  uint16_t w = 1;
  EXPECT_EQ(Dlg_EditIntegrationParams(nullptr, &w, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(w, 1);
}

// Type 61 starts from its defaults: 8.0 s (80 tenths), slope 20, tangent 10 and reject 2000000. A
// typed "4.04" is kept as 40 tenths. Fields left alone come back unchanged, and Save stores the
// record under type 61.
TEST_F(IntegrationParamsTest, StartsFromTheDetectorsRecordAndSavesItsOwn) {
  STRUCT_WORK_FILE wf{};
  wf.fileType = 61;
  std::vector<std::string> shown;
  ws::OnNextDialog([&](HWND d) {
    for (int id : {IP_WIDTH, IP_SLOPE, IP_TANGENT, IP_REJECT}) shown.push_back(ws::GetField(d, id));
    ws::SetField(d, IP_WIDTH, "4.04");
    ws::SetField(d, IP_SLOPE, "33");
    ws::SetCheck(d, IP_LOCK, true);
    ws::PressButton(d, IP_SAVE);
    ws::PressButton(d, IDOK);
  });
  uint16_t width = 0, slope = 0, tangent = 0;
  double reject = 0;
  int16_t lock = 0;
  ASSERT_EQ(Dlg_EditIntegrationParams(&wf, &width, &slope, &tangent, &reject, &lock), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"8.0", "20", "10", "2000000"}));
  EXPECT_EQ(width, 40);
  EXPECT_EQ(slope, 33);
  EXPECT_EQ(tangent, 10);
  EXPECT_DOUBLE_EQ(reject, 2000000.0);
  EXPECT_EQ(lock, 1);
  STRUCT_QUICK_INT_PARAMS stored{};
  ASSERT_TRUE(kelt::quickint::ReadParams(EDIT_INT_PARAMS_SECTION, 61, &stored));
  EXPECT_EQ(stored.peakWidthTenths, 40);
  EXPECT_EQ(stored.slopeSensitivity, 33);
  EXPECT_EQ(stored.lockPeakWidth, 1);
  EXPECT_EQ(stored.showAreaLabels, 0);
  EXPECT_EQ(stored.useLocal, 0);
  // Cancel gives 0 and leaves the outputs.
  ws::OnNextDialog([](HWND d) { ws::PressButton(d, IDCANCEL); });
  // Width is set to 7 before the dialog opens, which shows that Cancel writes no output.
  width = 7;
  EXPECT_EQ(Dlg_EditIntegrationParams(&wf, &width, &slope, &tangent, &reject, &lock), 0);
  EXPECT_EQ(width, 7);
}

// A folder in the settings file's place: the file is there and cannot be read.
void SetReadable(bool readable) {
  // A directory is put in place of the settings file. The file itself is renamed to ".aside". The
  // calls must alternate, starting with false, because true removes the directory and renames the
  // file back.
  const std::string host = win::paths::ToHost(kelt::lib::PreferencesIniPath());
  if (readable) {
    std::filesystem::remove(host);
    std::filesystem::rename(host + ".aside", host);
  } else {
    std::filesystem::rename(host, host + ".aside");
    std::filesystem::create_directory(host);
  }
}

// A record there that cannot be read: the dialog says so over the defaults
// it shows, a save writes nothing while it cannot be read (and says so),
// and once it can, only the field the user changed lands on the record.
TEST_F(IntegrationParamsTest, ARecordThatCannotBeReadIsSaidAndNeverWrittenOver) {
  // The stored record for type 23 holds values that differ from its defaults. This lets the test
  // tell the shown defaults apart from the record, and tell a whole-record write apart from a
  // write of one field.
  STRUCT_WORK_FILE wf{};
  wf.fileType = 23;
  STRUCT_QUICK_INT_PARAMS stored{};
  stored.peakWidthTenths = 60;
  stored.slopeSensitivity = 33;
  stored.tangentPercent = 12;
  stored.peakSizeReject = 5000;
  stored.lockPeakWidth = 1;
  ASSERT_TRUE(kelt::quickint::WriteParams(EDIT_INT_PARAMS_SECTION, 23, stored));
  // The logs are reset so that the count of message boxes below includes only this dialog.
  ws::ResetLogs();
  SetReadable(false);
  std::string note;
  std::vector<std::string> shown;
  ws::OnNextDialog([&](HWND d) {
    note = ws::GetField(d, IP_UNREAD);
    for (int id : {IP_WIDTH, IP_SLOPE, IP_TANGENT, IP_REJECT}) shown.push_back(ws::GetField(d, id));
    ws::SetField(d, IP_TANGENT, "15");
    // The first Save fails while the file cannot be read, and its message box is answered. After
    // SetReadable(true), the second Save writes only the tangent that was changed.
    ws::AnswerNextMessageBox(IDOK);
    ws::PressButton(d, IP_SAVE);
    SetReadable(true);
    ws::PressButton(d, IP_SAVE);
    ws::PressButton(d, IDOK);
  });
  uint16_t width = 0;
  // Outputs the test does not need may be null.
  ASSERT_EQ(Dlg_EditIntegrationParams(&wf, &width, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(note, IP_UNREAD_TEXT);
  EXPECT_EQ(shown, (std::vector<std::string>{"4.0", "20", "10", "2000"}));
  const auto boxes = ws::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The integration parameters could not be saved.");
  STRUCT_QUICK_INT_PARAMS now{};
  ASSERT_TRUE(kelt::quickint::ReadParams(EDIT_INT_PARAMS_SECTION, 23, &now));
  // Width 60, slope 33, reject 5000 and lock 1 survive, even though the dialog showed 4.0, 20 and
  // 2000. Only the tangent became 15.
  EXPECT_EQ(now.peakWidthTenths, 60);
  EXPECT_EQ(now.slopeSensitivity, 33);
  EXPECT_EQ(now.tangentPercent, 15);
  EXPECT_EQ(now.peakSizeReject, 5000);
  EXPECT_EQ(now.lockPeakWidth, 1);

  // A record read whole says nothing.
  ws::OnNextDialog([&](HWND d) {
    note = ws::GetField(d, IP_UNREAD);
    ws::PressButton(d, IDCANCEL);
  });
  Dlg_EditIntegrationParams(&wf, &width, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(note, "");
}

// Enter in the slope field moves the focus to tangent and selects all of its text. For "10", that
// is the selection 0 to 2.
TEST_F(IntegrationParamsTest, EnterMovesToTheNextFieldAndSelectsIt) {
  STRUCT_WORK_FILE wf{};
  wf.fileType = 23;
  int focused = 0;
  DWORD selection = 0;
  ws::OnNextDialog([&](HWND d) {
    SetFocus(GetDlgItem(d, IP_SLOPE));
    ws::PressKey(VK_RETURN);
    focused = GetDlgCtrlID(GetFocus());
    selection = static_cast<DWORD>(SendDlgItemMessageA(d, IP_TANGENT, EM_GETSEL, 0, 0));
    // A slope out of range offers the nearer bound.
    ws::AnswerNextMessageBox(IDYES);
    ws::SetField(d, IP_SLOPE, "300");
    // Focusing the slope field and then leaving it runs the range check. The prompt, answered Yes,
    // puts the nearer bound of 256 in place of 300.
    SetFocus(GetDlgItem(d, IP_SLOPE));
    SetFocus(GetDlgItem(d, IP_TANGENT));
    ws::PressButton(d, IDOK);
  });
  uint16_t width = 0, slope = 0, tangent = 0;
  double reject = 0;
  int16_t lock = 0;
  ASSERT_EQ(Dlg_EditIntegrationParams(&wf, &width, &slope, &tangent, &reject, &lock), 1);
  EXPECT_EQ(focused, IP_TANGENT);
  EXPECT_EQ(LOWORD(selection), 0);
  EXPECT_EQ(HIWORD(selection), 2);  // "10"
  EXPECT_EQ(slope, 256);
  // Type 23's default width of 40 tenths comes back unchanged.
  EXPECT_EQ(width, 40);
}

// The peak width is kept in tenths of a second: the field shows the tenths
// kept once it is left, whatever was typed, in every locale; a number typed
// with a decimal comma is refused, the width kept.
using IntegrationParamsLocale = locale_numbers::InLocale<KeltRootTest>;

TEST_P(IntegrationParamsLocale, ThePeakWidthShowsTheTenthsItKeeps) {
  struct Case {
    const char* typed;
    const char* shown;
    uint16_t kept;
    bool refused;
  } cases[] = {
      {"12.34", "12.3", 123, false}, {"4.06", "4.0", 40, false}, {"12.3", "12.3", 123, false},
      {"1.234,5", "8.0", 80, true},  {"0,25", "8.0", 80, true},   {"12,5e3", "8.0", 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    STRUCT_WORK_FILE wf{};
    wf.fileType = 61;
    std::string shown;
    // The message-box log builds up across cases, so each case compares against the count it had
    // before the dialog opened.
    const size_t boxes = ws::MessageBoxLog().size();
    ws::OnNextDialog([&](HWND d) {
      ws::SetField(d, IP_WIDTH, c.typed);
      // Focusing the width field and then leaving it triggers validation. The shown text is read
      // only after the pump has run.
      SetFocus(GetDlgItem(d, IP_WIDTH));
      SetFocus(GetDlgItem(d, IP_SLOPE));
      ws::PumpUntilIdle();
      shown = ws::GetField(d, IP_WIDTH);
      ws::PressButton(d, IDOK);
    });
    uint16_t width = 0;
    ASSERT_EQ(Dlg_EditIntegrationParams(&wf, &width, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(width, c.kept);
    const auto log = ws::MessageBoxLog();
    ASSERT_EQ(log.size(), boxes + (c.refused ? 1 : 0));
    // The field takes at most six characters.
    if (c.refused) {
      // For example, "1.234,5" appears in the caption as "1.234,".
      EXPECT_EQ(log.back().caption, "Invalid Value: " + std::string(c.typed).substr(0, 6));
    }
  }
}

// Each case runs once under en-US and once under de-DE, so a decimal comma is refused even where
// it is the locale's own.
INSTANTIATE_TEST_SUITE_P(Locales, IntegrationParamsLocale, ::testing::Values("en-US", "de-DE"));

}  // namespace
