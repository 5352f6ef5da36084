// The data-type and channel-formula dialogs driven as a user would, with
// mistyped formulas: status lines, OK only for usable input, what returns.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/tests/kelt_test_root.h"
#include "common/library_state.h"
#include "common/mass_lists.h"
#include "dialogs/ion_formula_dialog.h"
#include "dialogs/data_type_dialogs.h"
#include "msfixtures.h"
#include "win/win_paths.h"
#include "win/win_script.h"

namespace {

namespace ws = win::script;

class DataTypeDialogsTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Runs"));
    msfix::RunPlan plan;
    plan.scans = 120;
    // The middle value of each segment matches the channel counts the channel dialog reports
    // later: 1 scan channel in the first segment and 3 in the second.
    plan.segments = {{1.0, 1, ""}, {1.0, 3, ""}};  // 2.0-7.0 and 7.0-12.0 minutes
    // The fixture file goes into C:\Runs, which is created just above; an ASSERT here stops the
    // test before any dialog runs against a missing file.
    ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost("C:\\Runs\\types.xms"), plan, nullptr));
    // The fixture owns wf and releases it with FreeWorkFileStruct in TearDown.
    wf = MakeWorkFileStruct("C:\\Runs\\types.xms", 0);
    ASSERT_NE(wf, nullptr);
  }
  void TearDown() override {
    FreeWorkFileStruct(wf);
    // Clears the script logs so recorded activity from one test does not carry into the next.
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  STRUCT_WORK_FILE* wf = nullptr;
};

// Walks the data-type dialog from its starting type (code 0, formula field disabled) to type 1,
// types a formula with a letter in it, then a valid one, and checks the status line and OK state
// after each.
TEST_F(DataTypeDialogsTest, DataTypeChoosesAFormulaOrATrace) {
  STRUCT_MASS_LIST list{};
  int16_t code = 0;
  std::string typo, good;
  bool okTypo = true, okGood = false, fieldOff = false;
  // The handler runs when the modal dialog opens, and results are captured by reference. The
  // EXPECTs below run only after Dlg_EditDataType returns, once the handler has pressed OK.
  ws::OnNextDialog([&](HWND d) {
    fieldOff = !IsWindowEnabled(GetDlgItem(d, IDC_DT_FORMULA));  // RIC: no formula
    // IDC_DT_FIRST_TYPE plus n selects type code n, so this button leads to code 1 below.
    ws::PressButton(d, IDC_DT_FIRST_TYPE + 1);
    // A lowercase o stands in for a zero. This gives "Invalid Character(s)" and keeps OK disabled.
    ws::SetField(d, IDC_DT_FORMULA, "91+1o5");
    typo = ws::GetField(d, IDC_DT_STATUS);
    okTypo = IsWindowEnabled(GetDlgItem(d, IDOK));
    ws::SetField(d, IDC_DT_FORMULA, "91+105");
    good = ws::GetField(d, IDC_DT_STATUS);
    okGood = IsWindowEnabled(GetDlgItem(d, IDOK));
    ws::PressButton(d, IDOK);
  });
  // A return of 1 means the dialog was closed with OK.
  ASSERT_EQ(Dlg_EditDataType(&list, &code, wf), 1);
  EXPECT_TRUE(fieldOff);
  EXPECT_EQ(typo, "STATUS:  Invalid Character(s)");
  EXPECT_FALSE(okTypo);
  EXPECT_EQ(good, "STATUS:  Valid Ion Formula");
  EXPECT_TRUE(okGood);
  EXPECT_EQ(code, 1);
  // "91+105" becomes two masses, 91 and 105.
  EXPECT_EQ(list.count, 2);
  // Base Peak Ion: the list follows the code; no file, no dialog.
  ws::OnNextDialog([&](HWND d) {
    ws::PressButton(d, IDC_DT_FIRST_TYPE + 3);
    ws::PressButton(d, IDOK);
  });
  ASSERT_EQ(Dlg_EditDataType(&list, &code, wf), 1);
  EXPECT_EQ(code, 3);
  // The list's kind maps back through KELT_GetDataTypeFromMassType to the same code, 3.
  EXPECT_EQ(KELT_GetDataTypeFromMassType(list.kind), 3);
  // With no work file the call returns 0. No handler is queued because no dialog opens.
  EXPECT_EQ(Dlg_EditDataType(&list, &code, nullptr), 0);
}

// Feeds ChannelFormulaStatus formula text and an available channel count. For example, "2:6+5"
// with 8 channels names 5 twice and is a duplicate, while "9" with 8 channels is out of range. The
// written status has no "STATUS:  " prefix; the dialogs add it.
TEST_F(DataTypeDialogsTest, ChannelFormulaStatusTable) {
  struct Case {
    const char* text;
    int channels;
    const char* status;
  } cases[] = {{"", 4, "No Characters"},
               {"2;3", 4, "Invalid Character(s)"},
               {"4+4", 8, "Duplicate Channel(s)"},
               {"2:6+5", 8, "Duplicate Channel(s)"},
               {"300", 255, "Invalid Channel(s)"},
               {"9", 8, "Invalid Channel(s)"},
               {"4+8:11", 12, "Valid Channel Formula"},
               {"255", 255, "Valid Channel Formula"},  // the highest channel, typed as such
               {"255", 200, "Invalid Channel(s)"},
               {"1", 1, "Valid Channel Formula"}};
  for (const Case& c : cases) {
    // The longest expected status, "Valid Channel Formula", is 21 characters, which leaves room
    // for the terminator in 32 bytes.
    char status[32] = {};
    kelt::dlg::ChannelFormulaStatus(c.text, c.channels, status);
    // Streaming c.text into the EXPECT names the failing formula in the test output.
    EXPECT_STREQ(status, c.status) << c.text;
  }
}

// Mode 3 at 1.0 minute reports segment 2 with its 3 channels. The test then types a duplicate and
// a valid range, and checks what the dialog stores.
TEST_F(DataTypeDialogsTest, ChannelDialogCountsLinesAndOk) {
  STRUCT_CHAN_LIST list{};  // merged
  std::string count, title, dup, good;
  bool okDup = true, okGood = false;
  ws::OnNextDialog([&](HWND d) {
    count = ws::GetField(d, IDC_CF_COUNT);
    title = ws::GetField(d, IDC_CF_TITLE);
    // Switching to the selected-channels choice is why the stored kind comes back as
    // CHAN_LIST_LISTED.
    ws::PressButton(d, IDC_CF_SELECTED);
    ws::SetField(d, IDC_CF_FORMULA, "2+2");
    dup = ws::GetField(d, IDC_CF_STATUS);
    okDup = IsWindowEnabled(GetDlgItem(d, IDOK));
    // Channels 1 to 2 typed here are stored below as one entry with low 0 and high 1, so the
    // stored range is zero-based.
    ws::SetField(d, IDC_CF_FORMULA, "1:2");
    good = ws::GetField(d, IDC_CF_CHANNELS);
    okGood = IsWindowEnabled(GetDlgItem(d, IDOK));
    ws::PressButton(d, IDOK);
  });
  ASSERT_EQ(Dlg_EditChanFormulaEx(wf, &list, 3, 1.0), 1);
  EXPECT_EQ(count, "Segment 2 has 3 scan channels.");
  // rfind with position 0 matches only at the start, which makes this a prefix check.
  EXPECT_EQ(title.rfind("for segment 2 of ", 0), 0u) << title;
  EXPECT_EQ(dup, "STATUS:  Duplicate Channel(s)");
  EXPECT_FALSE(okDup);
  EXPECT_NE(good.find("CHANNELS:"), std::string::npos);
  EXPECT_TRUE(okGood);
  EXPECT_EQ(list.kind, static_cast<uint32_t>(CHAN_LIST_LISTED));
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].low, 0);
  EXPECT_EQ(list.entries[0].high, 1);
  // Mode 1: the segment at the time; a single channel in the singular.
  std::string one;
  ws::OnNextDialog([&](HWND d) {
    one = ws::GetField(d, IDC_CF_COUNT);
    ws::PressButton(d, IDCANCEL);
  });
  // Cancel returns 0. Mode 1 counts the channels of the segment at 3.5 minutes, which holds one
  // channel, so the message uses the singular.
  EXPECT_EQ(Dlg_EditChanFormulaEx(wf, &list, 1, 3.5), 0);
  EXPECT_EQ(one, "This file contains 1 scan channel at 3.500 minutes.");
  // Without a file, the default count of 255.
  ws::OnNextDialog([&](HWND d) {
    one = ws::GetField(d, IDC_CF_COUNT);
    ws::PressButton(d, IDCANCEL);
  });
  // Dlg_EditChanFormula with no file falls back to 255 channels.
  Dlg_EditChanFormula(nullptr, &list);
  EXPECT_EQ(one, "You can select scan channel numbers from 1 to 255.");
}

// A show-format setting there that cannot be read is said beside its box
// in both dialogs: the help they start without is no setting read.
TEST_F(DataTypeDialogsTest, BothDialogsSayTheirSettingCouldNotBeRead) {
  // Puts a directory where the preferences file belongs, so reading the show-format setting fails
  // in both dialogs. Iteration 0 opens the data-type dialog and iteration 1 the channel dialog.
  const std::string host = win::paths::ToHost(kelt::lib::PreferencesIniPath());
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::create_directory(host);  // a folder in the file's place
  for (int dialog = 0; dialog < 2; ++dialog) {
    // SCOPED_TRACE labels any failure with the dialog index.
    SCOPED_TRACE(dialog);
    std::string note;
    ws::OnNextDialog([&](HWND d) {
      note = ws::GetField(d, IDC_SHOW_FORMAT_UNREAD);
      ws::PressButton(d, IDCANCEL);
    });
    STRUCT_MASS_LIST masses{};
    STRUCT_CHAN_LIST channels{};
    int16_t code = 0;
    if (dialog == 0) Dlg_EditDataType(&masses, &code, wf);
    else Dlg_EditChanFormulaEx(wf, &channels, 3, 1.0);
    EXPECT_EQ(note, SHOW_FORMAT_UNREAD_TEXT);
  }
  // Removes the empty directory so later tests do not see it in place of the preferences file.
  std::filesystem::remove(host);
}

}  // namespace
