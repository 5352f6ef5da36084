// The reference texts: what the list shows, the help it answers with, and
// lists printed as report pages (55 lines a page, over-long lines left out).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "common/tests/kelt_test_root.h"
#include "dialogs/reference_text_dialog.h"
#include "orvik32/orvik32_dialogs.h"
#include "reportpages/reports_file.h"
#include "reportpages/tests/page_records.h"
#include "uikit/dialog_frame.h"
#include "win/win_script.h"

namespace {

namespace ws = win::script;

class ReferenceTextTest : public KeltRootTest {
 protected:
  // Clear the logs the scripted dialogs recorded before the base fixture tears down, so message
  // boxes and help requests from one test are not seen by the next.
  void TearDown() override {
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  // Returns -1 when the file cannot be opened (UseThisExistingFile returns anything but 1).
  // Otherwise it returns the page count stored in the file, so a test can compare it with the
  // count the printer reported.
  static int Pages(const std::string& path) {
    CRptsFileHandler file(nullptr);
    if (file.UseThisExistingFile(path.c_str()) != 1) return -1;
    return file.GetCountOfPages();
  }
};

TEST_F(ReferenceTextTest, StatusCodesAreListedWithTheirTitleAndHelp) {
  std::vector<std::string> items;
  std::string title;
  uint32_t context = 0;
  // The handler runs once the dialog is up. It takes the list and caption, presses Help, records
  // the context of that help request, and then closes the dialog with OK.
  ws::OnNextDialog([&](HWND d) {
    items = ws::ListItems(d, IDC_INFO_LIST);
    title = ws::Text(d);
    ws::PressButton(d, KELT_HELP_BUTTON_ID);
    context = orvik::LastHelpRequest().context;
    ws::PressButton(d, IDOK);
  });
  // The dialog runs modally, so everything captured above is ready to check once this call
  // returns.
  Dlg_ViewStatusErrorInfo();
  EXPECT_EQ(title, "Status/Error Codes");
  EXPECT_EQ(context, 206u);
  // Asserting the size first keeps the indexed checks below inside the list.
  ASSERT_EQ(items.size(), 56u);
  EXPECT_EQ(items[1], "Results View Study Pane");
  EXPECT_EQ(items[15], "     R : Reference Peak.");
  EXPECT_EQ(items[41], "     BV : Baseline to Valley");
  EXPECT_EQ(items.back(), "     HM : Horizontal minimum");
}

TEST_F(ReferenceTextTest, ListsPrintFiftyFiveLinesAPage) {
  struct Case {
    int lines, tooLong, pages;
  } cases[] = {{0, 0, 0}, {55, 0, 1}, {56, 0, 2}, {55, 3, 1}, {111, 0, 3}};
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (int i = 0; i < c.lines; ++i) lines.push_back("line " + std::to_string(i + 1));
    // Inserting at i * 7 spreads the 280-character lines to positions 0, 7 and 14 among the normal
    // ones.
    for (int i = 0; i < c.tooLong; ++i) lines.insert(lines.begin() + i * 7, std::string(280, 'x'));
    std::string path;
    EXPECT_EQ(kelt::dlg::PrintLinesAsReportPages(lines, "Information", &path), c.pages) << c.lines;
    // A stored file is opened only when pages were printed; with zero pages there is nothing to
    // open.
    if (c.pages) {
      EXPECT_EQ(Pages(path), c.pages) << c.lines;
    }
  }
}

// The pages are laid out on the grid of the report orientation and stored
// as pages of that orientation: a landscape grid is never squeezed onto a
// portrait page.
TEST_F(ReferenceTextTest, PrintedListsTakeThePageOfTheReportOrientation) {
  for (int16_t orientation : {1, 2}) {
    SCOPED_TRACE(orientation);
    STRUCT_REPORT_PREFS prefs{};
    KELT_ResetDefReportPrefs(&prefs);
    prefs.spooler.orientation = orientation;
    // The preferences are written as the defaults, which is where the printing call picks up the
    // orientation.
    ASSERT_TRUE(KELT_WriteDefReportPrefs(&prefs, nullptr));
    std::string path;
    ASSERT_EQ(kelt::dlg::PrintLinesAsReportPages({"line 1", "line 2"}, "Information", &path), 1);
    CRptsFileHandler file(path.c_str(), nullptr);
    RptsPageRecord record{};
    EXPECT_TRUE(HasText(PlayStored(file, 0, &record), "line 2"));
    // With orientation 2 the page holds 140 columns and its record stores orientation 1. With
    // orientation 1 it holds 80 columns and the record stores another value.
    EXPECT_EQ(record.columns, orientation == 2 ? 140 : 80);
    EXPECT_EQ(record.orientation == 1, orientation == 2);
  }
}

TEST_F(ReferenceTextTest, TheOtherTextsHaveTheirHeadings) {
  const auto keys = kelt::dlg::ReferenceTextLines(kelt::dlg::ReferenceText::HotKeys);
  const auto columns = kelt::dlg::ReferenceTextLines(kelt::dlg::ReferenceText::ResultColumns);
  for (const char* heading : {"Data Files Pane", "Plot Descriptors Pane", "Chromatogram Plot Control",
                              "Spectra Plot Control", "Window Arrangement", "Miscellaneous"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), heading), keys.end()) << heading;
  // Entries below a heading are matched exactly, including their eight leading spaces.
  EXPECT_NE(std::find(keys.begin(), keys.end(), "        s - Display Spectrum"), keys.end());
  ASSERT_FALSE(columns.empty());
  // rfind(prefix, 0) == 0 is a prefix test.
  EXPECT_EQ(columns[1].rfind("Acquisition Date - ", 0), 0u);
  EXPECT_EQ(columns.back().rfind("Top 3 Matches - ", 0), 0u);
}

}  // namespace
