// The multiple-files dialog driven as a user would: files previewed by
// name and put into rows, plot types chosen from the grid's lists, rows
// moved and cleared, what Enter, "&Open File(s)" and Cancel return, and the
// settings kept for the next time.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/data_points.h"
#include "common/library_state.h"
#include "common/tests/kelt_test_root.h"
#include "dialogs/multiple_files_dialog.h"
#include "dialogs/scan_function_dialogs.h"
#include "msfixtures.h"
#include "orvik32/orvik32.h"
#include "plotengine/overlay.h"
#include "specialctl/ref_spectra_messages.h"
#include "ss32d25/ss32d25.h"
#include "testing/read_failure_sweep.h"
#include "win/win_commctrl.h"
#include "win/win_crt.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "testing/long_paths.h"

namespace {

namespace ws = win::script;

class MultipleFilesTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Runs"));
    for (int n = 1; n <= 3; ++n) {
      msfix::RunPlan plan;
      plan.seed = uint32_t(10 + n);
      plan.scans = 120;
      plan.sampleName = "Std " + std::to_string(n);
      ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost(Run(n)), plan, nullptr));
    }
    msfix::DetectorPlan detector;
    ASSERT_TRUE(msfix::WriteDetectorFile(win::paths::ToHost("C:\\Runs\\fid.run"), detector, nullptr));
    rows_.assign(MULT_FILES_MOST_ROWS, STRUCT_MULT_FILES_ROW{});
    for (int i = 0; i < MULT_FILES_MOST_ROWS; ++i) {
      rows_[size_t(i)].slot = int16_t(i);
      rows_[size_t(i)].colour = uint32_t(0x000080FF + i * 0x102030);
    }
  }
  void TearDown() override {
    for (auto& r : rows_)
      if (r.scanFuns) FreeBlock(r.scanFuns);
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  static std::string Run(int n) { return "C:\\Runs\\std" + std::to_string(n) + ".xms"; }
  static HWND Child(HWND common) {
    HWND grid = ws::FindById(common, IDC_MF_GRID);
    return grid ? GetParent(grid) : nullptr;
  }
  static void TypeName(HWND common, const char* name) {
    SetDlgItemTextA(common, edt1, name);
    ws::PumpUntilIdle();
  }
  static std::string Cell(HWND grid, int col, int row) {
    char text[SS_MAX_TEXT] = {};
    GetGridCellText(grid, col, row, text);
    return text;
  }
  int16_t Open(int16_t count, char* last = nullptr, int16_t fixed = 0) {
    return KELT_New_SelectMultipleFiles(nullptr, rows_.data(), count, "Select Plot(s)", last, "C:\\Runs", fixed);
  }
  std::vector<STRUCT_MULT_FILES_ROW> rows_;
};

TEST_F(MultipleFilesTest, PreviewedFilesGoIntoRowsAndEnterKeepsThem) {
  std::string title, sample, addBefore, file1, type1, plotClass;
  bool addEnabledBefore = true, addEnabledAfter = false, previewed = false;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    title = ws::Text(d);
    HWND child = Child(d);
    ASSERT_NE(child, nullptr);
    addEnabledBefore = IsWindowEnabled(GetDlgItem(child, IDC_MF_ADD));
    TypeName(d, "std1");  // completed to ".xms"
    // The preview is the reference-spectra plot control, showing the file.
    HWND plot = GetDlgItem(child, IDC_MF_PLOT);
    char cls[64] = {};
    GetClassNameA(plot, cls, sizeof cls);
    plotClass = cls;
    const auto* shown = reinterpret_cast<const SVW_OVERLAY*>(SendMessageA(plot, OP1M_GETOVERLAYPOINTER, 0, 0));
    previewed = shown && shown->tail.attachedCount == 1 && shown->slots[0].workFile &&
                _stricmp(shown->slots[0].workFile->filePath, Run(1).c_str()) == 0;
    sample = ws::GetField(child, IDC_MF_SAMPLE);
    addEnabledAfter = IsWindowEnabled(GetDlgItem(child, IDC_MF_ADD));
    ws::PressButton(child, IDC_MF_ADD);
    TypeName(d, "std2.xms");
    ws::PressButton(child, IDC_MF_ADD);
    HWND grid = GetDlgItem(child, IDC_MF_GRID);
    file1 = Cell(grid, 1, 1);
    type1 = Cell(grid, 2, 1);
    TypeName(d, "std3.xms");
    // Enter with a previewed file and a free row: the file is added and the
    // dialog closes (its own OK button is hidden; Enter still sends IDOK).
    PostMessageA(d, WM_COMMAND, IDOK, 0);
    ws::PumpUntilIdle();
  });
  char last[260] = "";
  EXPECT_EQ(Open(4, last), 1);
  EXPECT_EQ(title, "Select Plot(s)");
  EXPECT_FALSE(addEnabledBefore);
  EXPECT_TRUE(addEnabledAfter);
  EXPECT_EQ(sample, "Std 1");
  EXPECT_EQ(plotClass, "KELT_OP1");
  EXPECT_TRUE(previewed);
  EXPECT_EQ(file1, "c:\\runs\\std1.xms");
  EXPECT_EQ(type1.rfind("RIC (", 0), 0u) << type1;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const STRUCT_MULT_FILES_ROW& r = rows_[size_t(n - 1)];
    EXPECT_EQ(int(r.inUse), 1);
    EXPECT_EQ(_stricmp(r.path, Run(n).c_str()), 0) << r.path;
    EXPECT_EQ(int(r.dataType), 0);
    EXPECT_EQ(int(r.slot), n - 1);
  }
  EXPECT_EQ(int(rows_[3].inUse), 0);
  EXPECT_EQ(_stricmp(last, Run(3).c_str()), 0) << last;
  EXPECT_EQ(_stricmp(kelt::dlg::ReadMultFilesParams().lastDataFile, Run(3).c_str()), 0);
}

TEST_F(MultipleFilesTest, GridListsSetPlotTypeAndScansAndRowsMove) {
  for (int n = 1; n <= 3; ++n) {
    rows_[size_t(n - 1)].inUse = 1;
    std::snprintf(rows_[size_t(n - 1)].path, 260, "%s", Run(n).c_str());
    KELT_InitRICMassList(&rows_[size_t(n - 1)].massList);
    KELT_InitMergedChanList(&rows_[size_t(n - 1)].chanList);
  }
  std::vector<std::string> scansItems;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND child = Child(d);
    HWND grid = GetDlgItem(child, IDC_MF_GRID);
    // Row 2: "Base Peak Ion", then "all" scans.
    ASSERT_TRUE(ChooseGridListItem(grid, 2, 2, 3));
    ASSERT_TRUE(ChooseGridListItem(grid, 3, 2, 0));
    // Row 3: its first scan function alone.
    ASSERT_TRUE(ChooseGridListItem(grid, 3, 3, rows_[2].listIndexes[MF_SCANS_FIRST_FUN]));
    scansItems.push_back(Cell(grid, 3, 3));
    // Row 1 moved up wraps to the last row.
    SS_CELLCOORD a{-1, 1}, z{-1, 1};
    SetGridSelectedBlock(grid, &a, &z);
    ws::PressButton(child, IDC_MF_MOVE_UP);
    // Row 3 cleared.
    SS_CELLCOORD b{-1, 3}, y{-1, 3};
    SetGridSelectedBlock(grid, &b, &y);
    SendMessageA(child, SSN_SELCHANGE, 0, 0);
    ws::PressButton(child, IDC_MF_CLEAR);
    ws::PressButton(child, IDC_MF_OPEN);
    ws::PumpUntilIdle();
  });
  EXPECT_EQ(Open(4), 1);
  // Row 1 and the free row 4 changed places, slots and colours with them.
  EXPECT_EQ(_stricmp(rows_[3].path, Run(1).c_str()), 0);
  EXPECT_EQ(int(rows_[3].slot), 0);
  EXPECT_EQ(int(rows_[0].inUse), 0);
  EXPECT_EQ(int(rows_[0].slot), 3);
  EXPECT_EQ(int(rows_[1].slot), 1);
  EXPECT_EQ(int(rows_[1].dataType), 3);
  EXPECT_EQ(uint32_t(rows_[1].massList.kind), 2u);
  EXPECT_EQ(uint32_t(rows_[1].chanList.kind), 2u);
  EXPECT_EQ(int(rows_[2].inUse), 0);
  EXPECT_TRUE(rows_[2].scanFuns == nullptr);
  ASSERT_EQ(scansItems.size(), 1u);
  EXPECT_FALSE(scansItems[0].empty());
}

TEST_F(MultipleFilesTest, FillDownCopiesTheColumnsTheSelectionCovers) {
  // Row 1: std1 as "Base Peak Ion"; row 2 std2 (or the detector run) as RIC;
  // row 3 std3 as RIC or free. The selection runs from row 1 to row 3.
  struct Case {
    int col1, col2;
    const char* row2File;
    bool row3InUse;
    const char* want2;  // path of row 2 afterwards
    int type2;
    const char* want3;  // "" for a free row
    int type3;
  } cases[] = {
      {1, 1, "C:\\Runs\\std2.xms", true, "std1", 0, "std1", 0},        // the file only: RIC still suits it
      {2, 2, "C:\\Runs\\std2.xms", true, "std2", 3, "std3", 3},        // the plot type, and its scans with it
      {3, 3, "C:\\Runs\\std2.xms", true, "std2", 3, "std3", 3},        // the scans: an ignored list and its ions
      {1, 3, "C:\\Runs\\std2.xms", true, "std1", 3, "std1", 3},        // whole rows: copies
      {1, 1, "C:\\Runs\\fid.run", false, "std1", 3, "std1", 3},        // a detector row takes all settings; a free row a copy
      {2, 3, "C:\\Runs\\std2.xms", false, "std2", 3, "", 0},           // from column 2 it stops at a free row
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.col1) + "-" + std::to_string(k.col2) + " " + k.row2File);
    for (auto& r : rows_) {
      if (r.scanFuns) FreeBlock(r.scanFuns);
      const int16_t slot = r.slot;
      const uint32_t colour = r.colour;
      r = STRUCT_MULT_FILES_ROW{};
      r.slot = slot;
      r.colour = colour;
    }
    const std::string files[3] = {Run(1), k.row2File, Run(3)};
    for (int n = 0; n < (k.row3InUse ? 3 : 2); ++n) {
      STRUCT_MULT_FILES_ROW& r = rows_[size_t(n)];
      r.inUse = 1;
      std::snprintf(r.path, 260, "%s", files[n].c_str());
      KELT_InitRICMassList(&r.massList);
      KELT_InitMergedChanList(&r.chanList);
      r.dataType = n == 1 && std::strstr(k.row2File, "fid") ? MULT_FILES_DATA_TYPE_CHANNEL : 0;
    }
    rows_[0].massList.kind = 2;  // base peak ion
    rows_[0].dataType = 3;
    KELT_InitIgnoredChanList(&rows_[0].chanList);
    bool enabled = false;
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND child = Child(d);
      HWND grid = GetDlgItem(child, IDC_MF_GRID);
      SS_CELLCOORD a{k.col1, 1}, z{k.col2, 3};
      SetGridSelectedBlock(grid, &a, &z);
      SendMessageA(child, SSN_SELCHANGE, 0, 0);
      enabled = IsWindowEnabled(GetDlgItem(child, IDC_MF_FILL_DOWN));
      ws::PressButton(child, IDC_MF_FILL_DOWN);
      ws::PressButton(child, IDC_MF_OPEN);
      ws::PumpUntilIdle();
    });
    ASSERT_EQ(Open(4), 1);
    EXPECT_TRUE(enabled);
    const auto named = [](const STRUCT_MULT_FILES_ROW& r, const char* stem) {
      if (!*stem) return r.inUse == 0;
      return r.inUse == 1 && std::string(r.path).find(stem) != std::string::npos;
    };
    EXPECT_TRUE(named(rows_[1], k.want2)) << rows_[1].path;
    EXPECT_EQ(int(rows_[1].dataType), k.type2);
    EXPECT_TRUE(named(rows_[2], k.want3)) << rows_[2].path;
    if (*k.want3) {
      EXPECT_EQ(int(rows_[2].dataType), k.type3);
    }
    if (k.type2 == 3) {
      EXPECT_EQ(uint32_t(rows_[1].massList.kind), 2u);
      EXPECT_EQ(uint32_t(rows_[1].chanList.kind), uint32_t(rows_[0].chanList.kind));
    }
    // Slots and colours stay with their rows.
    EXPECT_EQ(int(rows_[1].slot), 1);
    EXPECT_EQ(int(rows_[2].slot), 2);
  }
}

// Fill Down at every read of a fresh copy in the top row: the rows below
// take its file, or the dialog says the file could not be read; never rows
// left as they were while the fill is given as done.
TEST_F(MultipleFilesTest, FillDownSaysWhenTheTopFileCannotBeRead) {
  testing_support::FreshCopies copies(Run(1), "C:\\Runs\\top", ".xms");
  const auto fresh = [&] {
    copies.Next();
    for (auto& r : rows_) {
      if (r.scanFuns) FreeBlock(r.scanFuns);
      const int16_t slot = r.slot;
      const uint32_t colour = r.colour;
      r = STRUCT_MULT_FILES_ROW{};
      r.slot = slot;
      r.colour = colour;
    }
    STRUCT_MULT_FILES_ROW& top = rows_[0];
    top.inUse = 1;
    std::snprintf(top.path, sizeof top.path, "%s", copies.c_str());
    KELT_InitRICMassList(&top.massList);
    KELT_InitMergedChanList(&top.chanList);
  };
  const auto fill = [&] {
    testing_support::ReadTry t;
    ws::ResetLogs();
    bool scansUnread = false;
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND child = Child(d);
      HWND grid = GetDlgItem(child, IDC_MF_GRID);
      SS_CELLCOORD a{1, 1}, z{3, 3};
      SetGridSelectedBlock(grid, &a, &z);
      SendMessageA(child, SSN_SELCHANGE, 0, 0);
      ws::PressButton(child, IDC_MF_FILL_DOWN);
      ws::PumpUntilIdle();
      // A row in use whose scans list says its scan functions could not be read.
      for (int i = 0; i < 3; ++i) {
        int16_t unreadable = -1;
        std::memcpy(&unreadable, reinterpret_cast<const char*>(&rows_[size_t(i)].listIndexes) + MF_SCANS_UNREADABLE * 2, 2);
        scansUnread = scansUnread || (rows_[size_t(i)].inUse && unreadable >= 0);
      }
      ws::PressButton(child, IDC_MF_OPEN);
      ws::PumpUntilIdle();
    });
    t.output = "returned " + std::to_string(Open(3));
    for (int i = 0; i < 3; ++i)
      t.output += rows_[size_t(i)].inUse && _stricmp(rows_[size_t(i)].path, copies.c_str()) == 0 ? ", copy" : ", other";
    t.failed = scansUnread;
    for (const ws::MessageBoxRecord& box : ws::MessageBoxLog()) {
      if (box.text == "The file could not be read.") t.failed = true;
      else t.output += "; " + box.text;
    }
    ws::ResetLogs();
    return t;
  };
  EXPECT_EQ(testing_support::EveryReadFails(fill, {1, 4096}, fresh), "returned 1, copy, copy, copy");
}

TEST_F(MultipleFilesTest, CancelReturnsZeroAndAFixedFirstRowStays) {
  rows_[0].inUse = 1;
  std::snprintf(rows_[0].path, 260, "%s", Run(2).c_str());
  // A row that names a missing file is cleared with a message.
  rows_[1].inUse = 1;
  std::snprintf(rows_[1].path, 260, "C:\\Runs\\gone.xms");
  std::string locked, locked2;
  bool clearEnabled = true;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND child = Child(d);
    HWND grid = GetDlgItem(child, IDC_MF_GRID);
    locked = Cell(grid, 1, 1);
    SS_CELLCOORD a{-1, 1}, z{-1, 1};
    SetGridSelectedBlock(grid, &a, &z);
    SendMessageA(child, SSN_SELCHANGE, 0, 0);
    clearEnabled = IsWindowEnabled(GetDlgItem(child, IDC_MF_CLEAR));
    ws::PressButton(child, IDC_MF_CLEAR);  // refused: the first row is fixed
    TypeName(d, "std3.xms");
    ws::PressButton(child, IDC_MF_ADD);  // refused too: row 1 is the insertion row
    locked2 = Cell(grid, 1, 1);
    SS_CELLCOORD b{-1, 2}, y{-1, 2};
    SetGridSelectedBlock(grid, &b, &y);
    SendMessageA(child, SSN_SELCHANGE, 0, 0);
    ws::PressButton(child, IDC_MF_ADD);
    ws::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(Open(3, nullptr, 1), 0);
  EXPECT_EQ(locked, "LOCKED c:\\runs\\std2.xms");
  EXPECT_EQ(locked2, locked);
  EXPECT_TRUE(clearEnabled);
  EXPECT_EQ(_stricmp(rows_[0].path, Run(2).c_str()), 0);
  EXPECT_EQ(int(rows_[1].inUse), 1);  // std3 went into the free row 2 (the insertion row)
  EXPECT_EQ(_stricmp(rows_[1].path, Run(3).c_str()), 0);
  bool missingTold = false;
  for (const auto& box : ws::MessageBoxLog()) missingTold = missingTold || (box.text == "File may be missing." && box.caption == "gone.xms");
  EXPECT_TRUE(missingTold);
}

TEST_F(MultipleFilesTest, SettingsAreKeptForTheNextTime) {
  // No stored record: the preview is shown, nothing kept.
  STRUCT_MULT_FILES_PARAMS first = kelt::dlg::ReadMultFilesParams();
  EXPECT_EQ(first.showPreview, 1);
  EXPECT_EQ(first.keepTimeRange, 0);
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND child = Child(d);
    TypeName(d, "std1.xms");
    ws::SetCheck(child, IDC_MF_KEEP_RANGE, true);
    ws::SetCheck(child, IDC_MF_SHOW_PREVIEW, false);
    ws::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(Open(1), 0);
  const STRUCT_MULT_FILES_PARAMS p = kelt::dlg::ReadMultFilesParams();
  EXPECT_EQ(p.showPreview, 0);
  EXPECT_EQ(p.keepTimeRange, 1);
  // The stored record is the 288-byte memory image, padding zero.
  STRUCT_MULT_FILES_PARAMS raw{};
  std::memset(&raw, 0xCD, sizeof raw);
  ASSERT_TRUE(GetPrivateProfileStructA("ZO_OpenFiles", "Params", &raw, sizeof raw, kelt::lib::PreferencesIniPath()));
  uint8_t bytes[288];
  std::memcpy(bytes, &raw, sizeof bytes);
  EXPECT_EQ(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0);
  EXPECT_EQ(bytes[284] | bytes[285] | bytes[286] | bytes[287], 0);

  // A remembered file that has gone is forgotten.
  KELT_New_LastDataFileForSelMultFiles("C:\\Runs\\std2.xms");
  EXPECT_STREQ(kelt::dlg::ReadMultFilesParams().lastDataFile, "C:\\Runs\\std2.xms");
  std::filesystem::remove(win::paths::ToHost("C:\\Runs\\std2.xms"));
  EXPECT_STREQ(kelt::dlg::ReadMultFilesParams().lastDataFile, "");
}

// The remembered file is taken whole or not at all: one that fills its
// field with no end is not the run its first 259 characters name.
TEST_F(MultipleFilesTest, ARememberedFileFillingItsFieldIsNoFile) {
  const std::string run = long_paths::Read(Run(2));
  for (size_t n : {258u, 259u, 260u}) {
    SCOPED_TRACE(n);
    const std::string path = long_paths::Exact("C:\\Runs\\", n, ".xms");
    long_paths::Write(path.substr(0, 259), run);
    long_paths::Write(path, run);
    STRUCT_MULT_FILES_PARAMS p = kelt::dlg::ReadMultFilesParams();
    std::memset(p.lastDataFile, 0, sizeof p.lastDataFile);
    std::memcpy(p.lastDataFile, path.data(), std::min(path.size(), sizeof p.lastDataFile));
    ASSERT_TRUE(WritePrivateProfileStructA("ZO_OpenFiles", "Params", &p, sizeof p, kelt::lib::PreferencesIniPath()));
    const STRUCT_MULT_FILES_PARAMS read = kelt::dlg::ReadMultFilesParams();
    EXPECT_EQ(std::string(read.lastDataFile, strnlen(read.lastDataFile, sizeof read.lastDataFile)),
              n <= 259 ? path : "");
  }
}

TEST_F(MultipleFilesTest, CountsAndTitles) {
  std::string one, many;
  ws::OnNextDialog([&](HWND d) {
    one = ws::Text(d);
    ws::PressButton(d, IDCANCEL);
  });
  KELT_New_SelectMultipleFiles(nullptr, rows_.data(), 1, nullptr, nullptr, "C:\\Runs", 0);
  int rowsShown = 0;
  std::string nameBox;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    many = ws::Text(d);
    nameBox = ws::GetField(d, edt1);
    rowsShown = GetGridRowCount(GetDlgItem(Child(d), IDC_MF_GRID));
    ws::PressButton(d, IDCANCEL);
  });
  std::vector<STRUCT_MULT_FILES_ROW> more(25);
  KELT_New_SelectMultipleFiles(nullptr, more.data(), 25, "", nullptr, "C:\\Runs", 0);
  EXPECT_EQ(one, "Select File");
  EXPECT_EQ(many, "Select Overlay Plots");
  EXPECT_EQ(rowsShown, 20);
  EXPECT_EQ(nameBox, "*.KMS, *.XMS, *.RUN, *.MS");
}

// The standard Open and Cancel buttons move out of the file part: the name
// and file-type boxes take their room, and the type filter reads whole.
TEST_F(MultipleFilesTest, TheFileTypeBoxShowsItsFilterWhole) {
  int boxWidth = 0, textWidth = 0, nameRight = 0, typeRight = 0;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND types = GetDlgItem(d, cmb1);
    RECT box{}, name{};
    GetWindowRect(types, &box);
    GetWindowRect(GetDlgItem(d, edt1), &name);
    boxWidth = box.right - box.left;
    nameRight = name.right;
    typeRight = box.right;
    char text[128] = {};
    SendMessageA(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    HDC dc = GetDC(types);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(types, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(types, dc);
    textWidth = size.cx;
    ws::PressButton(d, IDCANCEL);
  });
  Open(2);
  // The text, the box's edges and its drop-down button fit.
  EXPECT_GT(boxWidth, textWidth + GetSystemMetrics(SM_CXVSCROLL) + 6);
  EXPECT_EQ(nameRight, typeRight);
}

TEST_F(MultipleFilesTest, LongPathsShortenToTheColumn) {
  // Ten pixels a character.
  auto measure = [](const std::string& t) { return int(t.size()) * 10; };
  struct Case {
    const char* path;
    int width;
    const char* shown;
  } cases[] = {
      {"c:\\runs\\std1.xms", 200, "c:\\runs\\std1.xms"},
      {"c:\\runs\\std1.xms", 120, "c:\\runs\\std1"},
      {"c:\\data\\2026\\december\\std1.xms", 200, "c:\\...\\december\\std1"},
      {"c:\\std1.xms", 50, "std1"},
      // Folders give way whole, never cut into a name that reads as another.
      {"c:\\workstation\\integration\\water.kms", 250, "c:\\...\\integration\\water"},
      {"c:\\workstation\\integration\\water.kms", 150, "c:\\...\\water"},
      {"c:\\workstation\\integration\\water.kms", 95, "...\\water"},
      {"c:\\workstation\\integration\\water.kms", 60, "water"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kelt::dlg::ShortenPathToWidth(c.path, c.width, measure), c.shown) << c.path << " " << c.width;
}

}  // namespace

namespace {

// The settings written as the dialog closes, whatever the button: closed
// untouched, they are written back byte for byte.
TEST_F(MultipleFilesTest, SettingsLeftAloneAreWrittenBackAsTheyWere) {
  STRUCT_MULT_FILES_PARAMS p{};
  p.showPreview = 0;
  p.keepTimeRange = 1;
  p.keptStart = 3.25;
  p.keptEnd = 7.125;
  std::strcpy(p.lastDataFile, Run(2).c_str());
  ASSERT_TRUE(WritePrivateProfileStructA("ZO_OpenFiles", "Params", &p, sizeof p, kelt::lib::PreferencesIniPath()));
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    ws::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(Open(1), 0);
  STRUCT_MULT_FILES_PARAMS after{};
  ASSERT_TRUE(
      GetPrivateProfileStructA("ZO_OpenFiles", "Params", &after, sizeof after, kelt::lib::PreferencesIniPath()));
  EXPECT_EQ(std::memcmp(&after, &p, sizeof p), 0);
}

// A row's scans list at every read of its file: the file's scan functions
// all offered, or a line (or box) saying what could not be read; never a
// list without them as if the file had none.
TEST_F(MultipleFilesTest, ARowsScanFunctionsAreWholeOrSaidUnreadable) {
  // A processed run keeps its scan functions in a table of their own.
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile(win::paths::ToHost("C:\\Runs\\processed.kms"),
                                            win::paths::ToHost("C:\\Runs\\quant.mth"), msfix::DHPlan{}, &truth));
  testing_support::FreshCopies copies("C:\\Runs\\processed.kms", "C:\\Runs\\try");
  const auto fresh = [&] {
    copies.Next();
    STRUCT_MULT_FILES_ROW& r = rows_[0];
    if (r.scanFuns) FreeBlock(r.scanFuns);
    r = STRUCT_MULT_FILES_ROW{};
    r.colour = 0x000080FF;
    r.inUse = 1;
    std::snprintf(r.path, sizeof r.path, "%s", copies.c_str());
    KELT_InitRICMassList(&r.massList);
    KELT_InitMergedChanList(&r.chanList);
  };
  const auto scans = [&] {
    testing_support::ReadTry t;
    ws::ResetLogs();
    // The row record is packed: its indexes are read by value.
    const auto at = [&](int k) {
      int16_t v;
      std::memcpy(&v, reinterpret_cast<const char*>(&rows_[0].listIndexes) + k * sizeof v, sizeof v);
      return v;
    };
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND child = Child(d);
      ASSERT_NE(child, nullptr);
      // Where the row's scans list put its scan functions, and how long it is.
      t.output = std::to_string(at(MF_SCANS_FIRST_FUN)) + ".." + std::to_string(at(MF_SCANS_LAST_FUN)) + " of " +
                 std::to_string(at(MF_SCANS_COUNT));
      t.failed = at(MF_SCANS_UNREADABLE) >= 0;
      ws::PressButton(d, IDCANCEL);
    });
    Open(1);
    // A row whose file could not be opened is said to be missing and left empty.
    t.failed = t.failed || !ws::MessageBoxLog().empty();
    ws::ResetLogs();
    return t;
  };
  const std::string whole = testing_support::EveryReadFails(scans, {1, 4096}, fresh);
  int functions = 0;
  for (const msfix::SegmentTruth& segment : truth.run.segments) functions += segment.functions;
  EXPECT_EQ(whole, "3.." + std::to_string(2 + functions) + " of " + std::to_string(3 + functions));
}

// Rows whose files do not open, at every read of a fresh copy: a file
// that is not there "may be missing"; one that is there and could not be
// read says so, never that it may be missing.
TEST_F(MultipleFilesTest, ARowsFileThatCannotBeReadIsNotSaidMissing) {
  testing_support::FreshCopies copies(Run(1), "C:\\Runs\\row", ".xms");
  const auto fresh = [&] {
    copies.Next();
    for (int i = 0; i < 2; ++i) {
      STRUCT_MULT_FILES_ROW& r = rows_[size_t(i)];
      if (r.scanFuns) FreeBlock(r.scanFuns);
      r = STRUCT_MULT_FILES_ROW{};
      r.slot = int16_t(i);
      r.colour = uint32_t(0x000080FF + i * 0x102030);
      r.inUse = 1;
      std::snprintf(r.path, sizeof r.path, "%s", i == 0 ? copies.c_str() : "C:\\Runs\\gone.xms");
      KELT_InitRICMassList(&r.massList);
      KELT_InitMergedChanList(&r.chanList);
    }
  };
  const auto open = [&] {
    testing_support::ReadTry t;
    ws::ResetLogs();
    int16_t unreadable = -1;
    std::string file;
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND child = Child(d);
      ASSERT_NE(child, nullptr);
      file = Cell(GetDlgItem(child, IDC_MF_GRID), 1, 1);
      // A row in use whose scans list says its scan functions could not be read.
      if (rows_[0].inUse)
        std::memcpy(&unreadable, reinterpret_cast<const char*>(&rows_[0].listIndexes) + MF_SCANS_UNREADABLE * 2, 2);
      ws::PressButton(d, IDCANCEL);
    });
    Open(2);
    std::string copy = copies.path();
    for (char& c : copy) c = char(std::tolower(static_cast<unsigned char>(c)));
    t.output = file == copy ? "row 1 shown\n" : "row 1: " + file + "\n";
    t.failed = unreadable >= 0;
    const std::string copyName = copies.path().substr(copies.path().rfind('\\') + 1);
    for (const ws::MessageBoxRecord& box : ws::MessageBoxLog()) {
      if (box.caption == copyName && box.text == "The file could not be read.")
        t.failed = true;  // said of the file that is there
      else
        t.output += box.caption + ": " + box.text + "\n";
    }
    ws::ResetLogs();
    return t;
  };
  const std::string whole = testing_support::EveryReadFails(open, {1, 4096}, fresh);
  EXPECT_EQ(whole, "row 1 shown\ngone.xms: File may be missing.\n");
}

// The preview at every read of a fresh copy: the file's facts, result
// counts and plot whole, or what could not be read said; never a preview
// whose plot is empty or whose counts are none as if the file had nothing.
TEST_F(MultipleFilesTest, APreviewThatCannotBeReadSaysSo) {
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile(win::paths::ToHost("C:\\Runs\\processed.kms"),
                                            win::paths::ToHost("C:\\Runs\\quant.mth"), msfix::DHPlan{}, &truth));
  testing_support::FreshCopies copies("C:\\Runs\\processed.kms", "C:\\Runs\\look");
  std::string whole;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND child = Child(d);
    ASSERT_NE(child, nullptr);
    HWND plot = GetDlgItem(child, IDC_MF_PLOT);
    const auto fresh = [&] {
      // The preview and its plot let the last copy go; its messages time out.
      TypeName(d, "std2.xms");
      ws::AdvanceClock(2000);
      ws::PumpUntilIdle();
      copies.Next();
      ws::ResetLogs();
    };
    const auto look = [&] {
      testing_support::ReadTry t;
      TypeName(d, copies.path().substr(copies.path().rfind('\\') + 1).c_str());
      ws::PumpUntilIdle();
      const bool previewed = IsWindowEnabled(GetDlgItem(child, IDC_MF_ADD));
      const std::string results = ws::GetField(child, IDC_MF_RESULTS1) + " / " + ws::GetField(child, IDC_MF_RESULTS2);
      t.output = std::string(previewed ? "" : "not previewed, ") + "sample " + ws::GetField(child, IDC_MF_SAMPLE) +
                 ", results " + results;
      const auto* shown = reinterpret_cast<const SVW_OVERLAY*>(SendMessageA(plot, OP1M_GETOVERLAYPOINTER, 0, 0));
      if (shown && shown->tail.attachedCount > 0 && shown->slots[0].trace) {
        const STRUCT_NE_DATA_POINTS* trace = shown->slots[0].trace;
        double sum = 0;
        for (uint32_t k = 0; k < trace->pointCount; ++k) sum += NePointValue(trace->points, k);
        char text[80];
        std::snprintf(text, sizeof text, ", plot of %u points summing to %.9g", unsigned(trace->pointCount), sum);
        t.output += text;
      }
      // A file that could not be read says so where its name would stand.
      t.failed = ws::GetField(child, IDC_MF_FILE) == "The file could not be read." ||
                 results.find("UNREADABLE") != std::string::npos ||
                 ws::FindByText(nullptr, "The plot could not be read.") != nullptr;
      return t;
    };
    whole = testing_support::EveryReadFails(look, {1, 4096}, fresh);
    ws::PressButton(d, IDCANCEL);
  });
  Open(1);
  EXPECT_NE(whole.find(", plot of "), std::string::npos) << whole;
  EXPECT_EQ(whole.find("NO RESULTS"), std::string::npos) << whole;
}

// A preview of chosen scan functions, at reads of a fresh copy that fail:
// scan functions that could not be read leave the plot empty and say why,
// never an empty plot as if the file had nothing to show.
TEST_F(MultipleFilesTest, APreviewOfUnreadScanFunctionsSaysWhyItIsEmpty) {
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile(win::paths::ToHost("C:\\Runs\\processed.kms"),
                                            win::paths::ToHost("C:\\Runs\\quant.mth"), msfix::DHPlan{}, &truth));
  const char* unread = "The file's scan functions could not be read: nothing is plotted.";
  bool chosen = false;
  int said = 0;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND child = Child(d);
    ASSERT_NE(child, nullptr);
    HWND plot = GetDlgItem(child, IDC_MF_PLOT);
    TypeName(d, "processed.kms");
    // The first segment's first channel, chosen for the preview.
    ws::OnNextDialog([&](HWND f) {
      ws::PressButton(f, IDC_SSF_SELECTED);
      LVITEMA item{};
      item.stateMask = LVIS_SELECTED;
      item.state = LVIS_SELECTED;
      SendMessageA(GetDlgItem(f, IDC_SSF_LIST), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
      ws::PumpUntilIdle();
      chosen = IsWindowEnabled(GetDlgItem(f, IDOK));
      ws::PressButton(f, IDOK);
    });
    ws::PressButton(child, IDC_MF_PLOT_SCANS);
    ws::PumpUntilIdle();
    const auto attached = [&] {
      const auto* shown = reinterpret_cast<const SVW_OVERLAY*>(SendMessageA(plot, OP1M_GETOVERLAYPOINTER, 0, 0));
      return shown && shown->tail.attachedCount > 0;
    };
    for (int n = 1; n <= 80; ++n) {
      SCOPED_TRACE("read " + std::to_string(n));
      const std::string name = "try" + std::to_string(n) + ".kms";
      ASSERT_TRUE(CopyFileA("C:\\Runs\\processed.kms", ("C:\\Runs\\" + name).c_str(), FALSE));
      ws::ResetLogs();
      win::faults::PlanReadFailure(0, n);
      TypeName(d, name.c_str());
      ws::PumpUntilIdle();
      win::faults::PlanReadFailure(0);
      const bool previewed = IsWindowEnabled(GetDlgItem(child, IDC_MF_ADD));
      const bool told = ws::FindByText(nullptr, unread) != nullptr;
      if (told) {
        // Said only of a preview that is there and shows nothing.
        ++said;
        EXPECT_TRUE(previewed);
        EXPECT_FALSE(attached());
      }
      ws::AdvanceClock(2000);
      ws::PumpUntilIdle();
    }
    ws::PressButton(d, IDCANCEL);
  });
  Open(1);
  EXPECT_TRUE(chosen);
  EXPECT_GT(said, 0);
}

// Rows naming what holds no data, and one whose file could not be read
// (every look from the first fails): each is said in its own words, and
// nothing that is there is said unread unless it is a data file that
// could not be read.
TEST_F(MultipleFilesTest, ARowsFileIsSaidUnreadOnlyWhenItIsADataFileThatCouldNotBeRead) {
  std::ofstream(win::paths::ToHost("C:\\Runs\\notes.xms")) << "not a data file";
  std::filesystem::create_directories(win::paths::ToHost("C:\\Runs\\folder.xms"));
  const struct Case {
    const char* path;
    bool looksFail;
    const char* said;
  } cases[] = {
      {"C:\\Runs\\notes.xms", false, "notes.xms: File may be missing."},
      {"C:\\Runs\\folder.xms", false, "folder.xms: File may be missing."},
      {"C:\\Runs\\gone.xms", false, "gone.xms: File may be missing."},
      {"C:\\Runs\\std1.xms", true, "std1.xms: The file could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    rows_[0].inUse = 1;
    std::snprintf(rows_[0].path, sizeof rows_[0].path, "%s", c.path);
    KELT_InitRICMassList(&rows_[0].massList);
    KELT_InitMergedChanList(&rows_[0].chanList);
    ws::ResetLogs();
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      ws::PressButton(d, IDCANCEL);
    });
    if (c.looksFail) win::faults::PlanLookupFailure(1);
    Open(1);
    win::faults::PlanLookupFailure(0);
    std::string said;
    for (const ws::MessageBoxRecord& box : ws::MessageBoxLog()) said += (said.empty() ? "" : "\n") + box.caption + ": " + box.text;
    EXPECT_EQ(said, c.said);
    ws::ResetLogs();
  }
}

}  // namespace

