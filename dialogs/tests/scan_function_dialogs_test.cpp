// The scan-function dialogs driven as a user would: choosing from the
// list, nothing chosen, a segment without scan functions, and merged,
// all or selected scan functions with the marks of the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/mass_lists.h"
#include "common/tests/kelt_test_root.h"
#include "dialogs/reference_text_dialog.h"
#include "dialogs/scan_function_dialogs.h"
#include "msfixtures.h"
#include "orvik32/orvik32.h"
#include "testing/read_failure_sweep.h"
#include "win/win_commctrl.h"
#include "win/win_paths.h"
#include "win/win_script.h"

namespace {

namespace ws = win::script;

class ScanFunctionDialogsTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Runs"));
    msfix::RunPlan plan;
    plan.scans = 120;
    // The view test counts three channels under these two segments, matching the second fields 1 +
    // 2.
    plan.segments = {{1.0, 1, "Early"}, {1.0, 2, "Late"}};
    ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost("C:\\Runs\\funs.xms"), plan, nullptr));
    // The work file is freed in TearDown before the base fixture is torn down.
    wf = MakeWorkFileStruct("C:\\Runs\\funs.xms", 0);
    ASSERT_NE(wf, nullptr);
  }
  void TearDown() override {
    FreeWorkFileStruct(wf);
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  STRUCT_WORK_FILE* wf = nullptr;
};

TEST_F(ScanFunctionDialogsTest, ThePlainListReturnsTheChosenFunctions) {
  STRUCT_SCAN_FUN_ARRAY* out = nullptr;
  size_t shown = 0;
  ws::OnNextDialog([&](HWND d) {
    shown = ws::ListItems(d, IDC_SFA_LIST).size();
    // The second pick passes true and adds to the selection, so the dialog returns an array of
    // two.
    ws::PickItem(d, IDC_SFA_LIST, 0);
    ws::PickItem(d, IDC_SFA_LIST, 1, true);
    ws::PressButton(d, IDOK);
  });
  ASSERT_EQ(Dlg_EditScanFunArray(wf, nullptr, 0, 0, &out), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_GE(shown, 2u);
  EXPECT_EQ(out->count, 2);
  // Opened again with that array: both shown chosen; Unselect All and OK
  // choose nothing, which returns no array.
  std::vector<std::string> items;
  STRUCT_SCAN_FUN_ARRAY* again = nullptr;
  int selected = -1;
  ws::OnNextDialog([&](HWND d) {
    // Read as the dialog opens, the selection count shows how many entries of the passed array are
    // marked.
    selected = static_cast<int>(SendDlgItemMessageA(d, IDC_SFA_LIST, LB_GETSELCOUNT, 0, 0));
    ws::PressButton(d, IDC_SFA_UNSELECT);
    ws::PressButton(d, IDOK);
  });
  // When nothing is chosen the call returns 0 and leaves the output pointer null.
  EXPECT_EQ(Dlg_EditScanFunArray(wf, out, 0, 0, &again), 0);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(again, nullptr);
  // The first array is freed only after it has served as input to the second call.
  FreeBlock(out);
  // A segment without scan functions ends at once.
  EXPECT_EQ(Dlg_EditScanFunArray(wf, nullptr, 1, 7, &again), 0);
  EXPECT_EQ(again, nullptr);
}

TEST_F(ScanFunctionDialogsTest, SelectedFunctionsNeedAMarkBeforeOk) {
  STRUCT_PS* out = nullptr;
  bool okWithout = true, okWith = false, okMerged = false;
  std::string choice, header;
  ws::OnNextDialog([&](HWND d) {
    HWND list = GetDlgItem(d, IDC_SSF_LIST);
    // With Selected and nothing marked, OK stays disabled. Choosing Merged enables it with no mark
    // at all.
    ws::PressButton(d, IDC_SSF_SELECTED);
    okWithout = IsWindowEnabled(GetDlgItem(d, IDOK));
    ws::PressButton(d, IDC_SSF_MERGED);
    okMerged = IsWindowEnabled(GetDlgItem(d, IDOK));
    // Row 0 is the file, row 1 the first segment, row 2 its channel.
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    // Row 0 is the file, not a channel, so the dialog clears this mark. The check further down
    // reads the row back as clear.
    SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));  // not a channel: undone
    SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
    // Pumping lets the dialog handle the state-change notifications before OK, the choice field
    // and the header are read.
    ws::PumpUntilIdle();
    okWith = IsWindowEnabled(GetDlgItem(d, IDOK));
    choice = ws::GetField(d, IDC_SSF_CHOICE);
    header = (SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED) & LVIS_SELECTED) ? "selected" : "clear";
    ws::PressButton(d, IDOK);
  });
  ASSERT_EQ(Dlg_SelectScanFuns(wf, nullptr, &out), 1);
  EXPECT_FALSE(okWithout);
  EXPECT_TRUE(okMerged);
  EXPECT_TRUE(okWith);
  EXPECT_FALSE(choice.empty());
  EXPECT_EQ(header, "clear");
  ASSERT_NE(out, nullptr);
  // Only the channel at row 2 was marked, so the result carries exactly one scan function.
  EXPECT_EQ(out->selection1, SCAN_FUN_DATA_TYPE);
  ASSERT_NE(out->scanFuns, nullptr);
  EXPECT_EQ(out->scanFuns->count, 1);
  KELT_PS_Free(out);
  // Cancel hands nothing back.
  ws::OnNextDialog([&](HWND d) { ws::PressButton(d, IDCANCEL); });
  // Cancel returns 0 and resets the output pointer, even though it was left pointing at freed
  // memory above.
  EXPECT_EQ(Dlg_SelectScanFuns(wf, nullptr, &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ScanFunctionDialogsTest, TheViewListsAndPrintsWithoutChoosing) {
  int rows = 0;
  bool selected = true;
  std::string caption;
  ws::OnNextDialog([&](HWND d) {
    caption = ws::Text(d);
    HWND list = GetDlgItem(d, IDC_SSF_LIST);
    rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    LVITEMA item{};
    item.stateMask = item.state = LVIS_SELECTED;
    // The view is read-only: it undoes the selection, so the row reads back unselected.
    SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));  // a click changes nothing
    ws::PumpUntilIdle();
    selected = (SendMessageA(list, LVM_GETITEMSTATE, 2, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    ws::PressButton(d, IDCANCEL);
  });
  Dlg_ViewScanFuns(wf);
  EXPECT_EQ(caption, " ");
  EXPECT_EQ(rows, 1 + 2 + 3);  // the file, two segments, three channels
  EXPECT_FALSE(selected);
  // Printed: each segment's line, then its channels from column 10.
  const auto lines = kelt::dlg::ScanFunctionPrintLines(wf);
  ASSERT_GE(lines.size(), 5u);
  // Each segment line starts with nine spaces and its number, here "1. ".
  EXPECT_EQ(lines[1].rfind("         1. ", 0), 0u) << lines[1];
  // No printed line is longer than 112 characters.
  for (const std::string& l : lines) EXPECT_LE(l.size(), 12u + 100u);
  std::string path;
  // With the work file passed, the lines still fit on one page.
  EXPECT_EQ(kelt::dlg::PrintLinesAsReportPages(lines, "Scan Function Information", &path, wf), 1);
}

// Each dialog and the printed lines at every read of the file's scan
// functions: the failure-free list, or a box or line saying they could not
// be read; never an empty or shorter list as if the file had fewer.
TEST_F(ScanFunctionDialogsTest, ScanFunctionsAreWholeOrSaidUnreadable) {
  // The unreadable case counts as reported when any logged message box mentions "could not be
  // read".
  const auto unreadSaid = [] {
    for (const auto& box : ws::MessageBoxLog())
      if (box.text.find("could not be read") != std::string::npos) return true;
    return false;
  };
  // Each row becomes "column0|column1\n", so the newline count equals the row count. Cells longer
  // than the 300-byte buffer are cut by the control.
  const auto viewRows = [](HWND d) {
    std::string out;
    HWND list = GetDlgItem(d, IDC_SSF_LIST);
    const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) {
      for (int column = 0; column < 2; ++column) {
        char text[300] = {};
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        out += std::string(text) + (column ? "\n" : "|");
      }
    }
    return out;
  };
  struct Case {
    const char* name;
    // Each case turns one work file into a ReadTry, which holds the text that was shown and
    // whether the failure was reported.
    std::function<testing_support::ReadTry(STRUCT_WORK_FILE*)> call;
  };
  const Case cases[] = {
      {"view",
       [&](STRUCT_WORK_FILE* w) {
         testing_support::ReadTry t;
         ws::OnNextDialog([&](HWND d) {
           t.output = viewRows(d);
           ws::PressButton(d, IDCANCEL);
         });
         Dlg_ViewScanFuns(w);
         t.failed = unreadSaid();
         return t;
       }},
      {"select",
       [&](STRUCT_WORK_FILE* w) {
         testing_support::ReadTry t;
         STRUCT_PS* out = nullptr;
         ws::OnNextDialog([&](HWND d) {
           t.output = viewRows(d);
           ws::PressButton(d, IDCANCEL);
         });
         Dlg_SelectScanFuns(w, nullptr, &out);
         // The selection dialog may hand back a set even after Cancel, so it is freed when
         // present.
         if (out) KELT_PS_Free(out);
         t.failed = unreadSaid();
         return t;
       }},
      {"plain list",
       [&](STRUCT_WORK_FILE* w) {
         testing_support::ReadTry t;
         STRUCT_SCAN_FUN_ARRAY* out = nullptr;
         ws::OnNextDialog([&](HWND d) {
           for (const std::string& line : ws::ListItems(d, IDC_SFA_LIST)) t.output += line + "\n";
           ws::PressButton(d, IDCANCEL);
         });
         Dlg_EditScanFunArray(w, nullptr, 0, 0, &out);
         if (out) FreeBlock(out);
         t.failed = unreadSaid();
         return t;
       }},
      {"printed",
       [&](STRUCT_WORK_FILE* w) {
         testing_support::ReadTry t;
         const auto lines = kelt::dlg::ScanFunctionPrintLines(w);
         // The printed path counts as failed only when its whole output is the single unreadable
         // line.
         t.failed = lines == std::vector<std::string>{kelt::dlg::kScanFunsUnreadable};
         for (const std::string& line : lines) t.output += line + "\n";
         return t;
       }},
  };
  // A processed run keeps its scan functions in a table of their own.
  msfix::DHTruth truth;
  // The truth receives the segments the processed file was written with, and these give the
  // expected function count.
  ASSERT_TRUE(msfix::WriteProcessedDataFile(win::paths::ToHost("C:\\Runs\\processed.kms"),
                                            win::paths::ToHost("C:\\Runs\\quant.mth"), msfix::DHPlan{}, &truth));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own run of fresh copies, so every try reads a file that has not been
    // touched before.
    testing_support::FreshCopies copies("C:\\Runs\\processed.kms", "C:\\Runs\\try");
    STRUCT_WORK_FILE* tried = nullptr;
    // This frees the previous try's work file and opens the next copy. A failed ASSERT returns
    // only from this lambda.
    const auto fresh = [&] {
      if (tried) FreeWorkFileStruct(tried);
      tried = MakeWorkFileStruct(copies.Next().c_str(), 0);
      ASSERT_NE(tried, nullptr);
    };
    // The logs are cleared before and after each try so that message boxes from one try are never
    // counted for another.
    const auto call = [&] {
      ws::ResetLogs();
      testing_support::ReadTry t = c.call(tried);
      // A line of the list may say so too (a segment's description).
      t.failed = t.failed || t.output.find("could not be read") != std::string::npos;
      ws::ResetLogs();
      return t;
    };
    // whole holds the output of the run that reads without failures. It must list every scan
    // function rather than a shortened list.
    const std::string whole = testing_support::EveryReadFails(call, {1, 4096}, fresh);
    int functions = 0;
    for (const msfix::SegmentTruth& segment : truth.run.segments) functions += segment.functions;
    // More than one function is needed so that a list short by one shows up in the newline count.
    EXPECT_GT(functions, 1);
    EXPECT_GE(std::count(whole.begin(), whole.end(), '\n'), functions) << whole;
    // The sweep leaves its last work file open, so it is freed here.
    if (tried) FreeWorkFileStruct(tried);
  }
}

}  // namespace
