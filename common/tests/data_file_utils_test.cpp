// Data-file helpers, the time-information pop-up, help, the control-word
// check, the done status and text measurement.
#include <cstring>
#include <fstream>
#include <string>

#include "common/data_file_utils.h"
#include "win/win_faults.h"
#include "common/display_helpers.h"
#include "common/file_finder.h"
#include "common/library_char_size.h"
#include "common/preference_records.h"
#include "common/tests/startup_root_fixture.h"
#include "common/time_info_popup.h"
#include "framework/framework_gdi.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

using DataFileUtilsTest = StartupRootTest;

TEST(SectionNameTest, ModuleIdAddressAndChannel) {
  uint16_t id = 99, address = 99;
  char channel[64] = "x";
  // The two hex groups after the first dot become id and address, 0010 as 0x10 and 00A2 as 0xA2,
  // and the rest becomes the channel text.
  EXPECT_TRUE(KELT_FromSectionGetModuleIDAddressChannel("PeakTable.0010.00A2.1", &id, &address, channel));
  EXPECT_EQ(id, 0x10);
  EXPECT_EQ(address, 0xA2);
  EXPECT_STREQ(channel, "1");
  // A name without those parts fails, zeroes both numbers and empties the channel.
  EXPECT_FALSE(KELT_FromSectionGetModuleIDAddressChannel("PeakTable", &id, &address, channel));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(address, 0);
  EXPECT_STREQ(channel, "");
  EXPECT_TRUE(KELT_FromSectionGetModuleIDAndAddress("GlobalParams.0014.0001.1", &id, &address));
  EXPECT_EQ(id, 0x14);
  EXPECT_EQ(address, 1);
  // Long parts are cut, never written past the buffers.
  const std::string longName = std::string(600, 'n') + ".0001.0002." + std::string(300, 'c');
  EXPECT_TRUE(KELT_FromSectionGetModuleIDAddressChannel(longName.c_str(), &id, &address, channel));
  // The channel buffer holds 64 bytes, so a 300-character channel is cut to 63 characters and its
  // terminator.
  EXPECT_EQ(std::strlen(channel), 63u);
  EXPECT_FALSE(KELT_FromSectionGetModuleIDAddressChannel(nullptr, &id, &address, channel));
}

TEST(TruncateTest, KeepsTheEndAndLowersTheCase) {
  char b[300];
  // Both forms lower the case. The ABCD.MS path is too long for 10, so three dots go before its
  // last seven characters, abcd.ms, while a path that fits comes back whole.
  EXPECT_STREQ(KELT_TruncateFileString("C:\\DATA\\ABCD.MS", 10, b), "...abcd.ms");
  EXPECT_STREQ(KELT_TruncateFileString("C:\\A.MS", 10, b), "c:\\a.ms");
  // The filename form works on the name alone. LONGNAME.MS keeps its last five characters after
  // the dots to fit 8, and a width of 0 leaves only the dots.
  EXPECT_STREQ(KELT_TruncateFilenameString("C:\\DATA\\LONGNAME.MS", 8, b), "...me.ms");
  EXPECT_STREQ(KELT_TruncateFilenameString("C:\\DATA\\X.MS", 8, b), "x.ms");
  EXPECT_STREQ(KELT_TruncateFileString("C:\\DATA\\ABCD.MS", 0, b), "...");
  EXPECT_STREQ(KELT_TruncateFileString(nullptr, 10, b), "");
}

TEST_F(DataFileUtilsTest, FileExistsAndMethodFiles) {
  Attach();
  EXPECT_FALSE(KELT_DoesFileExist(nullptr));
  EXPECT_FALSE(KELT_DoesFileExist(""));
  EXPECT_FALSE(KELT_DoesFileExist("C:\\Data\\none.ms"));
  WriteText("C:\\Data\\plain.txt", "x");
  EXPECT_TRUE(KELT_DoesFileExist("C:\\Data\\plain.txt"));
  EXPECT_FALSE(KELT_IsMethodFile("C:\\Data\\plain.txt", 0x14, 1));

  char method[] = "C:\\Data\\m.mth";
  ASSERT_TRUE(CreateSectionFileAtPath(method, 666, 0, 1));
  // An empty sectioned file is no method, and a global table alone is not yet a data-handling
  // method; the compound table at the same module id and address is needed as well.
  EXPECT_FALSE(KELT_IsMethodFile(method, 0x14, 1));
  HDHTABLE g = CreateGlobalTable(method, 0x14, 1, "1");
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(CloseSection(static_cast<HSECTION>(g)));
  EXPECT_FALSE(KELT_IsDataHandlingMethodOnFile(method, 0x14, 1));
  HDHTABLE p = CreateCompoundTable(method, 0x14, 1, "1");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(CloseSection(static_cast<HSECTION>(p)));
  EXPECT_TRUE(KELT_IsDataHandlingMethodOnFile(method, 0x14, 1));
  EXPECT_TRUE(KELT_IsMethodFile(method, 0x14, 1));
  EXPECT_FALSE(KELT_IsMethodFile(method, 0x14, 2));
  // Told apart: a look that cannot tell leaves the answer open, never "no".
  EXPECT_EQ(KELT_IsDataHandlingMethodOnFileEx(method, 0x14, 1), 1);
  EXPECT_EQ(KELT_IsDataHandlingMethodOnFileEx(method, 0x14, 2), 0);
  for (int64_t look : {1, 2}) {
    for (bool onlyThatOne : {true, false}) {
      // Each planned lookup failure is cleared with a plan of 0 right after its call, so it cannot
      // reach the next case.
      win::faults::PlanLookupFailure(look, onlyThatOne);
      EXPECT_EQ(KELT_IsDataHandlingMethodOnFileEx(method, 0x14, 1), -1) << look << onlyThatOne;
      win::faults::PlanLookupFailure(0);
    }
  }
  char data[] = "C:\\Data\\d.ms";
  ASSERT_TRUE(CreateSectionFileAtPath(data, 777, 0, 1));
  EXPECT_FALSE(KELT_IsMethodFile(data, 0x14, 1));
}

// Whether a file is a method file, told apart: a file whose head or look
// cannot be read is never called no method file.
TEST_F(DataFileUtilsTest, MethodFilesThatCannotBeReadAreToldApart) {
  Attach();
  WriteText("C:\\Data\\plain.txt", "x");
  char method[] = "C:\\Data\\m.mth";
  ASSERT_TRUE(CreateSectionFileAtPath(method, 666, 0, 1));
  HDHTABLE g = CreateGlobalTable(method, 0x14, 1, "1");
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(CloseSection(static_cast<HSECTION>(g)));
  HDHTABLE p = CreateCompoundTable(method, 0x14, 1, "1");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(CloseSection(static_cast<HSECTION>(p)));
  char data[] = "C:\\Data\\d.ms";
  ASSERT_TRUE(CreateSectionFileAtPath(data, 777, 0, 1));
  // A copy whose head's checksum is broken: a sectioned file, its head unread.
  char torn[] = "C:\\Data\\torn.mth";
  // The copy keeps the method's tables, and only the flipped byte in its head differs.
  ASSERT_TRUE(CopyFileA(method, torn, TRUE));
  {
    std::fstream f(Host(torn), std::ios::binary | std::ios::in | std::ios::out);
    char byte = 0;
    ASSERT_TRUE(f.seekg(26) && f.get(byte));
    ASSERT_TRUE(f.seekp(26) && f.put(static_cast<char>(~byte)));
  }
  struct Case {
    const char* path;
    uint16_t address;
    int64_t failingLook;  // 0: none
    int32_t type, method;
  } cases[] = {
      {"C:\\Data\\none.mth", 1, 0, 0, 0}, {"C:\\Data\\plain.txt", 1, 0, 0, 0}, {data, 1, 0, 0, 0},
      {method, 1, 0, 1, 1},                 {method, 2, 0, 1, 0},                 {method, 1, 1, 1, -1},
      {method, 1, 2, 1, -1},                {torn, 1, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.address) + " look " + std::to_string(c.failingLook));
    // The file type is 0 for a missing, plain or data file, 1 for the method file and -1 for the
    // torn copy, at either address asked.
    EXPECT_EQ(KELT_MethodFileTypeThere(c.path), c.type);
    if (c.failingLook) win::faults::PlanLookupFailure(c.failingLook, true);
    EXPECT_EQ(KELT_IsMethodFileEx(c.path, 0x14, c.address), c.method);
    win::faults::PlanLookupFailure(0);
    // The old answer, under the same plan: yes only for a yes.
    if (c.failingLook) win::faults::PlanLookupFailure(c.failingLook, true);
    // The BOOL form folds -1 into FALSE, so it cannot tell an unreadable file from no method file.
    EXPECT_EQ(KELT_IsMethodFile(c.path, 0x14, c.address), c.method > 0 ? TRUE : FALSE);
    win::faults::PlanLookupFailure(0);
  }
}

TEST_F(DataFileUtilsTest, FileFinderWalksTheMatches) {
  WriteText("C:\\Data\\b.pd", "x");
  WriteText("C:\\Data\\a.pd", "x");
  WriteText("C:\\Data\\c.txt", "x");
  CFileFinder finder;
  EXPECT_EQ(finder.m_hFind, INVALID_HANDLE_VALUE);
  // FindNext before any FindFirst fails. The matches then come back a.pd before b.pd, though b.pd
  // was written first, and a pattern with no match leaves the handle invalid.
  EXPECT_FALSE(finder.FindNext());
  ASSERT_TRUE(finder.FindFirst("C:\\Data\\*.pd"));
  EXPECT_STREQ(finder.m_findData.cFileName, "a.pd");
  ASSERT_TRUE(finder.FindNext());
  EXPECT_STREQ(finder.m_findData.cFileName, "b.pd");
  EXPECT_FALSE(finder.FindNext());
  EXPECT_FALSE(finder.FindFirst("C:\\Data\\*.none"));
  EXPECT_EQ(finder.m_hFind, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(finder.FindFirst("C:\\Data\\*.txt"));
  finder.Close();
  // After Close, FindNext fails as it did before the first search.
  EXPECT_FALSE(finder.FindNext());
}

TEST_F(DataFileUtilsTest, HelpGoesToTheLibrarysHelpFile) {
  Attach();
  WriteText("C:\\Workstation\\kelt.hlp", "help");
  // The help file is kelt.hlp in the workstation folder, and both numbers are passed on unchanged
  // as context and command.
  EXPECT_TRUE(KELT_ShowHelpTopic(1, 4711));
  const auto request = orvik::LastHelpRequest();
  EXPECT_EQ(request.helpFile, "C:\\Workstation\\kelt.hlp");
  EXPECT_EQ(request.context, 1u);
  EXPECT_EQ(request.command, 4711u);
}

TEST_F(DataFileUtilsTest, AChangedControlWordIsReportedAndPutBack) {
  const unsigned int word = _control87(0, 0);
  // An unchanged word is returned as it is, with no message box.
  EXPECT_EQ(CheckFloatingPointControl(word, "Printer"), word);
  EXPECT_TRUE(win::script::MessageBoxLog().empty());

  _control87(_RC_CHOP, _MCW_RC);
  const unsigned int changed = _control87(0, 0);
  // A changed word gives the message box's answer.
  win::script::AnswerNextMessageBox(IDOK);
  EXPECT_EQ(CheckFloatingPointControl(word, "LaserJet 5"), static_cast<unsigned int>(IDOK));
  // The changed word must differ from IDOK, or the check above could not tell a returned word from
  // the box's answer.
  ASSERT_NE(changed, static_cast<unsigned int>(IDOK));
  EXPECT_EQ(_control87(0, 0), word);
  _control87(_RC_UP, _MCW_RC);
  // A null driver name still restores the word but shows the shorter text, as the second log entry
  // checks.
  EXPECT_EQ(CheckFloatingPointControl(word, nullptr), static_cast<unsigned int>(IDOK));
  EXPECT_EQ(_control87(0, 0), word);
  const auto log = win::script::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].caption, "Important Information");
  EXPECT_EQ(log[0].text, win::crt::FormatString(
                             "The printer driver\n\nLaserJet 5\n\nmodified the floating point control word\nfrom "
                             "0x%x to 0x%x and did not restore it.\n\nThis can lead to inaccurate results in "
                             "all\ncalculations.\n\nPlease contact your printer manufacturer\nto correct the problem.",
                             word, changed));
  EXPECT_EQ(log[1].text.rfind("A printer driver modified the\nfloating point control word from 0x", 0), 0u);
}

class TimeInfoPopupTest : public StartupRootTest {
 protected:
  void SetUp() override {
    StartupRootTest::SetUp();
    Attach();
    // This is a visible 400 by 300 parent at 100,100 for the pop-ups to sit over.
    parent_ = CreateWindowExA(0, "Static", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    StartupRootTest::TearDown();
  }
  HWND parent_ = nullptr;
};

TEST_F(TimeInfoPopupTest, SizedToItsTextAndClosedByItsTimer) {
  HWND popup = KELT_ModelessTimeInfoDialog(parent_, "12.345 min  Scan 678", 1500, 30, 40);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_EQ(win::script::Text(GetDlgItem(popup, kTimeInfoTextId)), "12.345 min  Scan 678");
  RECT r{}, t{};
  GetWindowRect(popup, &r);
  GetWindowRect(GetDlgItem(popup, kTimeInfoTextId), &t);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  const int textWidth = t.right - t.left, textHeight = t.bottom - t.top;
  EXPECT_GT(textWidth, 0);
  // The pop-up adds 10 pixels on each side of the text and doubles its height, with the text
  // starting half its height from the top, so the text sits centred in the box.
  EXPECT_EQ(r.right - r.left, textWidth + 20);
  EXPECT_EQ(r.bottom - r.top, 2 * textHeight);
  EXPECT_EQ(t.left - r.left, 10);
  EXPECT_EQ(t.top - r.top, textHeight / 2);

  // The 1500 ms lifetime closes the pop-up exactly at 1500; one millisecond short, it is still
  // there.
  win::script::AdvanceClock(1499);
  EXPECT_TRUE(IsWindow(popup));
  win::script::AdvanceClock(1);
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(TimeInfoPopupTest, WithoutALifetimeItStaysUntilClicked) {
  // A lifetime of 0 sets no timer, so ten minutes later the pop-up is still open, and a right
  // click closes it.
  HWND popup = KELT_ModelessTimeInfoDialog(parent_, "3.5 min", 0, 0, 0);
  ASSERT_NE(popup, nullptr);
  win::script::AdvanceClock(600000);
  ASSERT_TRUE(IsWindow(popup));
  // Placed over its parent.
  RECT r{}, p{};
  GetWindowRect(popup, &r);
  GetWindowRect(parent_, &p);
  EXPECT_GT(r.left, p.left);
  EXPECT_LT(r.right, p.right);
  win::script::Click(popup, 2, 2, win::script::Button::Right);
  EXPECT_FALSE(IsWindow(popup));
}

TEST_F(TimeInfoPopupTest, ACommandClosesItAndAnyNumberCanBeOpen) {
  HWND a = KELT_ModelessTimeInfoDialog(parent_, "a", 1000, 10, 10);
  // A null parent and text still give a window. Each pop-up keeps its own timer, so closing one
  // leaves the other open.
  HWND b = KELT_ModelessTimeInfoDialog(nullptr, nullptr, 2000, 10, 10);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  SendMessageA(a, WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(IsWindow(b));
  win::script::AdvanceClock(2000);
  EXPECT_FALSE(IsWindow(b));
}

TEST_F(DataFileUtilsTest, DoneStatusShowsATimedMessage) {
  Attach();
  KELT_ShowDoneStatus(1);
  HWND shown = win::script::FindByText(nullptr, "Done");
  ASSERT_NE(shown, nullptr);
  KELT_ShowDoneStatus(0);
  HWND notDone = win::script::FindByText(nullptr, "Not Done");
  ASSERT_NE(notDone, nullptr);
  // Both messages close on their own after 2000 ms.
  win::script::AdvanceClock(2000);
  EXPECT_FALSE(IsWindow(shown));
  EXPECT_FALSE(IsWindow(notDone));
}

TEST_F(DataFileUtilsTest, TextSizeOnOutputOrAttributeHandles) {
  Attach();
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  SIZE expected{};
  GetTextExtentPoint32A(ic, "Scan 12", 7, &expected);
  CDC both;
  both.m_hDC = ic;
  both.m_hAttribDC = ic;
  SIZE size{};
  // With an output handle, the size is the measured text extent.
  EXPECT_TRUE(KELT_GetTextSize(&both, "Scan 12", &size));
  EXPECT_EQ(size.cx, expected.cx);
  EXPECT_EQ(size.cy, expected.cy);

  CDC attributesOnly;
  attributesOnly.m_hAttribDC = ic;
  kelt::spectra::SetLibraryCharSize(7, 15);
  // With only an attribute handle, the plain form uses the library character size: seven
  // characters at 7 wide give 49, and the height is 15. The Ex form measures with the attribute
  // handle instead.
  EXPECT_TRUE(KELT_GetTextSize(&attributesOnly, "Scan 12", &size));
  EXPECT_EQ(size.cx, 49);
  EXPECT_EQ(size.cy, 15);
  EXPECT_TRUE(KELT_GetTextSizeEx(&attributesOnly, "Scan 12", &size));
  EXPECT_EQ(size.cx, expected.cx);

  CDC none;
  // With no handle both forms fail, and the plain form leaves a width of 0.
  EXPECT_FALSE(KELT_GetTextSize(&none, "x", &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_FALSE(KELT_GetTextSizeEx(&none, "x", &size));
  EXPECT_FALSE(KELT_GetTextSize(nullptr, "x", &size));
  // Both handles are cleared before DeleteDC, so the CDC object no longer holds the deleted
  // handle.
  both.m_hDC = nullptr;
  both.m_hAttribDC = nullptr;
  DeleteDC(ic);
}

TEST_F(DataFileUtilsTest, GlobalFontsFollowTheGeneralPreferences) {
  Attach();
  HFONT f1 = KELT_CreateGlobalFont();
  HFONT f2 = KELT_CreateGlobalFont2();
  ASSERT_NE(f1, nullptr);
  ASSERT_NE(f2, nullptr);
  LOGFONTA lf{};
  ASSERT_GT(GetObjectA(f1, sizeof lf, &lf), 0);
  // The first font takes its face from the factory fixed font of the general preferences, and the
  // test deletes both fonts afterwards.
  EXPECT_STREQ(lf.lfFaceName, kelt::prefs::DefaultGlobalPrefs().fonts.fixedFont.lfFaceName);
  DeleteObject(f1);
  DeleteObject(f2);
}

}  // namespace
