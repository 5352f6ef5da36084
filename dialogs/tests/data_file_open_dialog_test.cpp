// The data-file open dialog driven as a user would: moving through a
// folder of runs (the summary follows), files of the wrong kind refused,
// typed names completed, the recent-files menu, what is returned.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/last_files.h"
#include "common/library_state.h"
#include "common/tests/kelt_test_root.h"
#include "dialogs/data_file_open_dialog.h"
#include "msfixtures.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "testing/read_failure_sweep.h"
#include "testing/settings_record_table.h"
#include "uikit/overlay_messages.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "testing/long_paths.h"

namespace {

namespace ws = win::script;

class DataFileOpenTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Runs"));
    msfix::RunPlan a;
    a.seed = 3;
    a.scans = 200;
    a.sampleName = "Mix A";
    ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost(kCentroid), a, nullptr));
    msfix::RunPlan b = a;
    b.seed = 4;
    b.profile = true;
    b.scans = 60;
    b.sampleName = "Mix B";
    ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost(kProfile), b, nullptr));
    std::FILE* f = std::fopen(win::paths::ToHost(kNotData).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a data file", f);
    std::fclose(f);
    std::memset(KELT_GetKeltLastFiles(), 0, sizeof(STRUCT_LAST_FILES));
  }
  void TearDown() override {
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  static HWND Hook(HWND common) { return ws::FindById(common, IDC_SDF_INFO_GROUP) ? GetParent(ws::FindById(common, IDC_SDF_INFO_GROUP)) : nullptr; }
  // A name pasted into the name box (typing it key by key previews each
  // name on the way).
  static void TypeName(HWND common, const char* name) {
    SetDlgItemTextA(common, edt1, name);
    ws::PumpUntilIdle();
  }
  static constexpr const char* kCentroid = "C:\\Runs\\mixa.xms";
  static constexpr const char* kProfile = "C:\\Runs\\mixb.kms";
  static constexpr const char* kNotData = "C:\\Runs\\notes.kms";
};

TEST_F(DataFileOpenTest, MovingThroughFilesChangesTheSummaryAndOpenTakesThePreviewed) {
  char path[260] = "";
  std::string title, firstSample, secondSample, runTime, dataType, counts, nameBox, plotClass;
  bool openBefore = true, openAfter = false, plotted = false;
  double plotStart = 0, plotEnd = 0;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    title = ws::Text(d);
    HWND hook = Hook(d);
    ASSERT_NE(hook, nullptr);
    nameBox = ws::GetField(d, edt1);
    openBefore = IsWindowEnabled(GetDlgItem(hook, IDC_SDF_OPEN));
    TypeName(d, "mixb");  // no extension: ".kms" found for the "?MS" filter
    secondSample = ws::GetField(hook, IDC_SDF_SAMPLE);
    TypeName(d, "mixa.xms");
    firstSample = ws::GetField(hook, IDC_SDF_SAMPLE);
    runTime = ws::GetField(hook, IDC_SDF_RUN_TIME);
    dataType = ws::GetField(hook, IDC_SDF_DATA_TYPE);
    counts = ws::GetField(hook, IDC_SDF_ID_MISS_FAIL);
    // The preview plot shows the run's whole time range.
    double range[3] = {};
    char cls[64] = "";
    GetClassNameA(GetDlgItem(hook, IDC_SDF_PLOT), cls, sizeof cls);
    plotClass = cls;
    plotted = SendMessageA(GetDlgItem(hook, IDC_SDF_PLOT), OPM_GETTIMERANGE, 1, reinterpret_cast<LPARAM>(range)) != 0;
    plotStart = range[0];
    plotEnd = range[1];
    openAfter = IsWindowEnabled(GetDlgItem(hook, IDC_SDF_OPEN));
    EXPECT_TRUE(ws::PressButton(hook, IDC_SDF_OPEN));
    ws::PumpUntilIdle();
  });
  EXPECT_EQ(Dlg_SelectDataFile(nullptr, path, "C:\\Runs", 0, 0, 0, 0), 1);
  EXPECT_EQ(title, "Select MS Data File");
  EXPECT_EQ(nameBox, "*.?MS ");
  EXPECT_FALSE(openBefore);
  EXPECT_EQ(secondSample, "Mix B");
  EXPECT_EQ(firstSample, "Mix A");
  EXPECT_EQ(runTime, "2.000 - 12.000 min");
  EXPECT_NE(dataType.find("CENTROID"), std::string::npos) << dataType;
  EXPECT_EQ(counts, "NO RESULTS");
  EXPECT_EQ(plotClass, "KELT_OP1");
  EXPECT_TRUE(plotted);
  EXPECT_NEAR(plotStart, 2.0, 0.05);
  EXPECT_NEAR(plotEnd, 12.0, 0.05);
  EXPECT_TRUE(openAfter);
  EXPECT_STREQ(path, "C:\\Runs\\mixa.xms");
  EXPECT_STREQ(KELT_GetKeltLastFiles()->dataFile, "C:\\Runs\\mixa.xms");
  char folder[260];
  ASSERT_TRUE(GetDefaultFolderForType("run", folder));
  EXPECT_STREQ(folder, "C:\\Runs\\");
}

// Names typed key by key into the name box: the preview that completes a
// name on the way leaves the box as typed, and Enter opens the file named.
TEST_F(DataFileOpenTest, NamesTypedKeyByKeyAreKeptAndEnterOpensThem) {
  msfix::RunPlan plan;
  plan.seed = 5;
  plan.scans = 40;
  for (const char* name : {"water.kms", "run1.kms", "run10.kms"})
    ASSERT_TRUE(msfix::WriteMsDataFile(win::paths::ToHost(std::string("C:\\Runs\\") + name), plan, nullptr));
  for (const std::string name : {"water.kms", "run10.kms"}) {
    SCOPED_TRACE(name);
    char path[260] = "";
    std::string boxAfterTyping;
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      SetFocus(GetDlgItem(d, edt1));
      SetDlgItemTextA(d, edt1, "");
      ws::PumpUntilIdle();
      ws::Type(name);
      ws::PumpUntilIdle();
      boxAfterTyping = ws::GetField(d, edt1);
      ws::PressKey(VK_RETURN);
      ws::PumpUntilIdle();
      if (IsWindow(d)) ws::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(Dlg_SelectDataFile(nullptr, path, "C:\\Runs", 0, 0, 0, 0), 1);
    EXPECT_EQ(boxAfterTyping, name);
    EXPECT_STREQ(path, ("C:\\Runs\\" + name).c_str());
  }
}

TEST_F(DataFileOpenTest, WrongKindsAreRefusedAndNeverReturned) {
  struct Case {
    const char* file;
    int16_t centroid, profile, results;
    const char* message;  // empty: accepted
  } cases[] = {{kProfile, 1, 0, 0, "This is not a centroid file."},
               {kCentroid, 0, 1, 0, "This is not a profile file."},
               {kCentroid, 0, 0, 1, "This file does not contain current results."},
               {kCentroid, 1, 1, 0, ""},  // both asked: neither check applies
               {kNotData, 0, 0, 0, "-"}};  // cannot be opened: no message, no preview
  for (const Case& c : cases) {
    ws::ResetLogs();
    char path[260] = "C:\\Runs\\keep.me";
    bool open = false;
    std::string bottom;
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND hook = Hook(d);
      const std::string file = c.file;
      TypeName(d, file.substr(file.find_last_of('\\') + 1).c_str());
      open = IsWindowEnabled(GetDlgItem(hook, IDC_SDF_OPEN));
      bottom = ws::GetField(hook, IDC_SDF_BOTTOM_LINE);
      // Enter in the name box: only a previewed file is taken.
      ws::PressButton(d, IDCANCEL);
    });
    Dlg_SelectDataFile(nullptr, path, "C:\\Runs", c.centroid, c.profile, c.results, 0);
    const auto boxes = ws::MessageBoxLog();
    const std::string msg = c.message;
    if (msg.empty() || msg == "-") {
      EXPECT_TRUE(boxes.empty()) << c.file;
      EXPECT_EQ(open, msg.empty()) << c.file;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.file;
      EXPECT_EQ(boxes[0].text, msg);
      EXPECT_EQ(boxes[0].caption, c.file);
      EXPECT_FALSE(open) << c.file;
    }
    if (c.centroid && !c.profile) {
      EXPECT_EQ(bottom, "SELECT CENTROID FILE ONLY");
    }
    EXPECT_STREQ(path, "C:\\Runs\\keep.me");
  }
}

// A run whose current results are asked for, at every read of a fresh
// copy: taken, or refused saying its results could not be read; never
// refused as a run without results.
TEST_F(DataFileOpenTest, ResultsThatCannotBeReadAreNotSaidMissing) {
  msfix::DHTruth truth;
  ASSERT_TRUE(msfix::WriteProcessedDataFile(win::paths::ToHost("C:\\Runs\\processed.kms"),
                                            win::paths::ToHost("C:\\Runs\\quant.mth"), msfix::DHPlan{}, &truth));
  testing_support::FreshCopies copies("C:\\Runs\\processed.kms", "C:\\Runs\\try");
  const auto pick = [&] {
    testing_support::ReadTry t;
    ws::ResetLogs();
    bool open = false;
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      TypeName(d, copies.path().substr(copies.path().rfind('\\') + 1).c_str());
      open = IsWindowEnabled(GetDlgItem(Hook(d), IDC_SDF_OPEN));
      ws::PressButton(d, IDCANCEL);
    });
    char path[260] = "";
    Dlg_SelectDataFile(nullptr, path, "C:\\Runs", 0, 0, 1, 0);
    t.output = open ? "taken" : "not taken";
    // A file that could not be read says so: never passed over unsaid.
    for (const ws::MessageBoxRecord& box : ws::MessageBoxLog()) {
      if (box.text == "The file's results could not be read." || box.text == "The file could not be read.")
        t.failed = true;
      else
        t.output += "; " + box.text;
    }
    ws::ResetLogs();
    return t;
  };
  EXPECT_EQ(testing_support::EveryReadFails(pick, {1, 4096}, [&] { copies.Next(); }), "taken");
}

TEST_F(DataFileOpenTest, OkWithNothingPreviewedReturnsNothing) {
  // Focus away from the name box and OK: no file was previewed, so nothing
  // may be reported as chosen.
  char path[260] = "";
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    SetFocus(GetDlgItem(d, lst2));
    SendMessageA(d, WM_COMMAND, IDOK, 0);
    ws::PumpUntilIdle();
    if (IsWindow(d)) ws::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(Dlg_SelectDataFile(nullptr, path, "C:\\Runs", 0, 0, 0, 0), 0);
  EXPECT_STREQ(path, "");
}

TEST_F(DataFileOpenTest, RecentFilesMenuOffersExistingEntriesWithTheirIds) {
  const char* ini = GetWorkstationIniPath();
  WritePrivateProfileStringA("File History", "run-Count", "30", ini);
  WritePrivateProfileStringA("File History", "run-1", kCentroid, ini);
  WritePrivateProfileStringA("File History", "run-2", "C:\\Runs\\gone.xms", ini);
  WritePrivateProfileStringA("File History", "run-3", kProfile, ini);
  WritePrivateProfileStringA("File History", "run-30", kCentroid, ini);  // beyond the ids: not offered
  std::vector<UINT> ids;
  std::string sample;
  char path[260] = "";
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND hook = Hook(d);
    ws::ChooseNextMenuItem(IDC_SDF_RECENT_FIRST + 3);
    ws::PressButton(hook, IDC_SDF_RECENT);
    ws::PumpUntilIdle();
    const auto menus = ws::MenuLog();
    if (!menus.empty())
      for (const auto& item : menus.back().items) ids.push_back(item.id);
    sample = ws::GetField(hook, IDC_SDF_SAMPLE);
    ws::PressButton(hook, IDC_SDF_OPEN);
    ws::PumpUntilIdle();
  });
  EXPECT_EQ(Dlg_SelectDataFile(nullptr, path, nullptr, 0, 0, 0, 0), 1);
  EXPECT_EQ(ids, (std::vector<UINT>{201, 203}));
  EXPECT_EQ(sample, "Mix B");
  EXPECT_STREQ(path, kProfile);
}

// A recent entry is offered whole or not at all: one longer than a path may
// be is no recent file, even where a run lies under its first 259 characters.
TEST_F(DataFileOpenTest, ARecentEntryLongerThanAPathIsNotOffered) {
  const char* ini = GetWorkstationIniPath();
  const std::string run = long_paths::Read(kProfile);
  for (size_t n : {258u, 259u, 260u, 261u, 300u}) {
    SCOPED_TRACE(n);
    const std::string entry = long_paths::Exact("C:\\Runs\\", n, ".kms");
    long_paths::Write(entry.substr(0, 259), run);
    if (n <= 259) long_paths::Write(entry, run);
    WritePrivateProfileStringA("File History", "run-Count", "1", ini);
    WritePrivateProfileStringA("File History", "run-1", entry.c_str(), ini);
    ws::ResetLogs();
    std::vector<UINT> ids;
    char path[260] = "";
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND hook = Hook(d);
      if (n <= 259) ws::ChooseNextMenuItem(IDC_SDF_RECENT_FIRST + 1);
      ws::PressButton(hook, IDC_SDF_RECENT);
      ws::PumpUntilIdle();
      for (const auto& menu : ws::MenuLog())
        for (const auto& item : menu.items) ids.push_back(item.id);
      if (n <= 259) ws::PressButton(hook, IDC_SDF_OPEN);
      ws::PumpUntilIdle();
      if (IsWindow(d)) ws::PressButton(d, IDCANCEL);
    });
    const int chosen = Dlg_SelectDataFile(nullptr, path, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(ids, n <= 259 ? std::vector<UINT>{201} : std::vector<UINT>{});
    EXPECT_EQ(chosen, n <= 259 ? 1 : 0);
    EXPECT_EQ(std::string(path), n <= 259 ? entry : "");
  }
}

TEST_F(DataFileOpenTest, ShowPlotSettingSurvivesAndTheLastFileStartsTheNextCall) {
  std::strcpy(KELT_GetKeltLastFiles()->dataFile, kProfile);
  char path[260] = "";
  std::string name, sample;
  bool keepEnabled = true;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND hook = Hook(d);
    name = ws::GetField(d, edt1);
    sample = ws::GetField(hook, IDC_SDF_SAMPLE);
    ws::SetCheck(hook, IDC_SDF_SHOW_PLOT, false);
    keepEnabled = IsWindowEnabled(GetDlgItem(hook, IDC_SDF_KEEP_RANGE));
    ws::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(Dlg_SelectDataFile(nullptr, path, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(sample, "Mix B");
  EXPECT_FALSE(keepEnabled);
  bool shown = true;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    shown = ws::IsChecked(Hook(d), IDC_SDF_SHOW_PLOT);
    ws::PressButton(d, IDCANCEL);
  });
  Dlg_SelectDataFile(nullptr, path, nullptr, 0, 0, 0, 0);
  EXPECT_FALSE(shown);
  (void)name;
}

TEST_F(DataFileOpenTest, TitlesAndBottomLinesFollowTheKindAsked) {
  struct Case {
    int16_t centroid, profile, sds;
    const char* title;
    const char* bottom;  // null: the line is hidden
  } cases[] = {{0, 0, 0, "Select MS Data File", nullptr},
               {1, 0, 0, "Select Centroid MS Data File", "SELECT CENTROID FILE ONLY"},
               {0, 1, 0, "Select Profile MS Data File", "SELECT PROFILE FILE ONLY"},
               {1, 1, 0, "Select MS Data File", nullptr},
               {0, 0, 1, "Select SDS MS Data File", "SELECT SDS FILE ONLY"}};
  for (const Case& c : cases) {
    char path[260] = "";
    std::string title, bottom;
    int width = -1;
    bool plotType = true;
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      title = ws::Text(d);
      HWND line = GetDlgItem(Hook(d), IDC_SDF_BOTTOM_LINE);
      bottom = ws::Text(line);
      RECT r{};
      GetWindowRect(line, &r);
      width = r.right - r.left;
      TypeName(d, "mixa.xms");
      plotType = IsWindowEnabled(GetDlgItem(Hook(d), IDC_SDF_PLOT_TYPE));
      ws::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(Dlg_SelectDataFile(nullptr, path, "C:\\Runs", c.centroid, c.profile, 0, c.sds), 0);
    EXPECT_EQ(title, c.title);
    if (c.bottom) {
      EXPECT_EQ(bottom, c.bottom);
      EXPECT_GT(width, 0);
    } else {
      EXPECT_EQ(width, 0) << c.title;
    }
    // The SDS dialog never offers the plot type.
    if (c.sds) {
      EXPECT_FALSE(plotType);
    }
  }
}

}  // namespace

namespace {

// The settings written as the dialog closes, whatever the button: closed
// untouched, they are written back byte for byte.
TEST_F(DataFileOpenTest, SettingsLeftAloneAreWrittenBackAsTheyWere) {
  const uint16_t stored[2] = {0, 1};  // no preview plot, time range kept
  ASSERT_TRUE(WritePrivateProfileStructA("KMSOpen", "Params", stored, sizeof stored, kelt::lib::PreferencesIniPath()));
  char path[260] = "";
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    ws::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(Dlg_SelectDataFile(nullptr, path, "C:\\Runs", 0, 0, 0, 0), 0);
  uint16_t after[2] = {7, 7};
  ASSERT_TRUE(GetPrivateProfileStructA("KMSOpen", "Params", after, sizeof after, kelt::lib::PreferencesIniPath()));
  EXPECT_EQ(after[0], stored[0]);
  EXPECT_EQ(after[1], stored[1]);
}

}  // namespace

namespace {

// The dialog's two stored settings, read as it starts and written as it
// closes: only what the user changed goes onto the stored settings.
TEST_F(DataFileOpenTest, StoredSettingsKeepWhatTheUserDidNotChange) {
  using settings_table::Bytes;
  uint16_t shown = 0;
  settings_table::Record r;
  r.name = "KMSOpen";
  r.section = "KMSOpen";
  const uint16_t stored[2] = {0, 1};  // no preview plot, time range kept
  const uint16_t defaults[2] = {1, 0};
  r.stored = settings_table::BytesOf(stored);
  r.defaults = settings_table::BytesOf(defaults);
  r.life = [&](const std::function<void()>& afterRead, bool change) {
    char path[260] = "";
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      afterRead();
      HWND hook = Hook(d);
      ASSERT_NE(hook, nullptr);
      if (change) {
        ws::PressButton(hook, IDC_SDF_SHOW_PLOT);
        shown = IsDlgButtonChecked(hook, IDC_SDF_SHOW_PLOT) == BST_CHECKED ? 1 : 0;
      }
      ws::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(Dlg_SelectDataFile(nullptr, path, "C:\\Runs", 0, 0, 0, 0), 0);
  };
  r.changed = [&](Bytes& b) { reinterpret_cast<uint16_t*>(b.data())[0] = shown; };
  settings_table::Run(r, kelt::lib::PreferencesIniPath());
}

}  // namespace
