// The ion-formula dialog driven as a user would: typed formulas with
// mistakes, the status line, OK only for usable formulas, the format help.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/tests/kelt_test_root.h"
#include "common/library_state.h"
#include "dialogs/ion_formula_dialog.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_script.h"

namespace {

// Clears the scripted logs after each test so that dialog and message-box records from one test
// never reach the next.
class IonFormulaDialogTest : public KeltRootTest {
 protected:
  void TearDown() override {
    win::script::ResetLogs();
    KeltRootTest::TearDown();
  }
};

// One dialog is driven through every case in turn; each mismatch of status text or OK state is
// added to one string, so a single run reports all failing formulas rather than stopping at the
// first.
TEST_F(IonFormulaDialogTest, StatusLineSaysWhyAndOkFollowsIt) {
  STRUCT_MASS_LIST list{};
  list.kind = MASS_LIST_RANGES;
  list.count = 1;
  list.ranges[0].low = list.ranges[0].high = 91;
  list.window = 0;  // not positive: comes back as 0.5
  struct Case {
    const char* typed;
    const char* status;
    bool ok;
  } cases[] = {{"40:60+9l", "STATUS:  Invalid Character(s)", false},
               {"", "STATUS:  No Characters", false},
               {"5", "STATUS:  Invalid Ion(s)", false},
               {"40:60+2500", "STATUS:  Invalid Ion(s)", false},
               {"40:60", "STATUS:  Valid Ion Formula", true},
               {"40:60+91", "STATUS:  Valid Ion Formula", true}};
  std::string failures, first, range;
  // The handler runs when the dialog opens, inside the call to Dlg_EditIonFormula further down, so
  // everything it records is set before that call returns.
  win::script::OnNextDialog([&](HWND d) {
    first = win::script::GetField(d, IDC_ION_FORMULA);
    range = win::script::GetField(d, IDC_ION_RANGE_LINE);
    for (const Case& c : cases) {
      win::script::SetField(d, IDC_ION_FORMULA, c.typed);
      const std::string status = win::script::GetField(d, IDC_ION_STATUS);
      // OK is expected to be enabled only while the typed formula is valid, following the status
      // line.
      const bool ok = IsWindowEnabled(GetDlgItem(d, IDOK));
      if (status != c.status || ok != c.ok) failures += std::string(c.typed) + " -> " + status + ";";
    }
    win::script::PressButton(d, IDOK);
  });
  // OK takes the last formula typed, "40:60+91", so the list should come back with two entries:
  // the range 40 to 60, then the single ion 91.
  ASSERT_EQ(Dlg_EditIonFormula(&list, 1, 10.0, 2000.0), 1);
  EXPECT_EQ(failures, "");
  EXPECT_EQ(first, "91.0");
  EXPECT_EQ(range, "The valid ion range is from 10.0 to 2000.0.");
  ASSERT_EQ(list.count, 2);
  // EXPECT_EQ takes its arguments by reference, so the fields are copied into plain doubles first.
  const double low0 = list.ranges[0].low, high0 = list.ranges[0].high, low1 = list.ranges[1].low;
  const double window = list.window;  // the record is packed
  EXPECT_EQ(low0, 40);
  EXPECT_EQ(high0, 60);
  EXPECT_EQ(low1, 91);
  EXPECT_EQ(window, 0.5);
}

// Typing "300" and then cancelling must leave the list untouched, while checking the help box must
// still make the dialog taller and save the setting.
TEST_F(IonFormulaDialogTest, CancelKeepsTheListAndTheFormatHelpIsRemembered) {
  STRUCT_MASS_LIST list{};
  list.kind = MASS_LIST_RANGES;
  list.count = 1;
  list.ranges[0].low = list.ranges[0].high = 128;
  list.window = 0.7;
  int shortHeight = 0, fullHeight = 0;
  win::script::OnNextDialog([&](HWND d) {
    RECT r{};
    GetWindowRect(d, &r);
    shortHeight = r.bottom - r.top;
    win::script::SetCheck(d, IDC_ION_SHOW_FORMAT, true);
    GetWindowRect(d, &r);
    fullHeight = r.bottom - r.top;
    win::script::SetField(d, IDC_ION_FORMULA, "300");
    win::script::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(Dlg_EditIonFormula(&list, 0, 10.0, 2000.0), 0);
  const double kept = list.ranges[0].low;
  EXPECT_EQ(kept, 128);
  EXPECT_LT(shortHeight, fullHeight);
  EXPECT_EQ(kelt::dlg::ReadShowFormat(), 1);
  // The next dialog opens at full height with the help and its examples.
  bool checked = false;
  std::string example;
  win::script::OnNextDialog([&](HWND d) {
    checked = win::script::IsChecked(d, IDC_ION_SHOW_FORMAT);
    // Reads the thirteenth example line of the format help, which is filled in only while the help
    // is shown.
    example = win::script::GetField(d, IDC_ION_EXAMPLE_FIRST + 12);
    win::script::PressButton(d, IDCANCEL);
  });
  // The return value is not used here; the dialog is opened only to read its starting state.
  Dlg_EditIonFormula(&list, 2, 10.0, 2000.0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(example, "(Plot ions 60.00 through 450.00 except ion 128.00.)");
}

}  // namespace

namespace {

// Its setting is written only when the format help is turned on or off:
// a dialog cancelled or confirmed untouched writes nothing.
TEST_F(IonFormulaDialogTest, UntouchedDialogWritesNoSetting) {
  // The show-format flag is read from the SelectMasses section, key Params, of this preferences
  // file.
  const std::string ini = kelt::lib::PreferencesIniPath();
  // Both buttons are tried, since neither may write the flag when the help box was never touched.
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    STRUCT_MASS_LIST list{};
    list.kind = MASS_LIST_RANGES;
    list.count = 1;
    list.ranges[0].low = list.ranges[0].high = 128;
    list.window = 0.5;
    win::script::OnNextDialog([&](HWND d) { win::script::PressButton(d, button); });
    Dlg_EditIonFormula(&list, 1, 10.0, 2000.0);
    int16_t flag = 0;
    // GetPrivateProfileStructA returns false when the key is absent, which is the expected case
    // here.
    EXPECT_FALSE(GetPrivateProfileStructA("SelectMasses", "Params", &flag, sizeof flag, ini.c_str()));
  }
}

}  // namespace

namespace {

// A setting there that cannot be read: the dialog says so beside its box,
// and turning the help on or off writes nothing over it while it cannot be
// read.
TEST_F(IonFormulaDialogTest, AShowFormatSettingThatCannotBeReadIsSaidAndKept) {
  // The flag is first stored as 1, so that after the file comes back it can be checked as
  // unchanged.
  ASSERT_TRUE(kelt::dlg::WriteShowFormat(1));
  const std::string host = win::paths::ToHost(kelt::lib::PreferencesIniPath());
  std::filesystem::rename(host, host + ".aside");
  // A directory put at the file's path makes every read of the setting fail.
  std::filesystem::create_directory(host);
  bool unread = false;
  EXPECT_EQ(kelt::dlg::ReadShowFormat(&unread), 0);
  EXPECT_TRUE(unread);
  STRUCT_MASS_LIST list{};
  list.kind = MASS_LIST_RANGES;
  list.count = 1;
  list.ranges[0].low = list.ranges[0].high = 128;
  list.window = 0.5;
  std::string note;
  bool checked = true;
  win::script::OnNextDialog([&](HWND d) {
    note = win::script::GetField(d, IDC_SHOW_FORMAT_UNREAD);
    checked = win::script::IsChecked(d, IDC_ION_SHOW_FORMAT);
    // Turning the help on and then off would write the flag twice if writes were allowed while it
    // is unread.
    win::script::SetCheck(d, IDC_ION_SHOW_FORMAT, true);
    win::script::SetCheck(d, IDC_ION_SHOW_FORMAT, false);
    win::script::PressButton(d, IDCANCEL);
  });
  Dlg_EditIonFormula(&list, 1, 10.0, 2000.0);
  // Putting the original file back lets the next read show 1, which proves that neither toggle
  // overwrote it.
  std::filesystem::remove(host);
  std::filesystem::rename(host + ".aside", host);
  EXPECT_EQ(note, SHOW_FORMAT_UNREAD_TEXT);
  EXPECT_FALSE(checked);
  EXPECT_EQ(kelt::dlg::ReadShowFormat(&unread), 1);
  EXPECT_FALSE(unread);
}

}  // namespace
