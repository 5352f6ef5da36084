// The Report Status window of the hit-list reports stops its report when
// the user clicks Cancel or the close box while it runs: the click waits in
// the queue as real input does, and the page in progress is stored with
// "REPORT CANCELLED" and nothing after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/preference_records.h"
#include "fandor/msp_library_files.h"
#include "fixtures/identification_fixture.h"
#include "orvik32/orvik32.h"
#include "reportmakers/library_search_reports.h"
#include "reportpages/report_status_dialog.h"
#include "reportpages/reports_file.h"
#include "reportpages/tests/page_records.h"
#include "testing/workstation_root.h"
#include "win/win_commctrl.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

constexpr char kCancelReports[] = "C:\\Data\\cancel.msr";
constexpr char kCancelLibrary[] = "C:\\Data\\CANCEL.MSP";
constexpr int kEntries = 14;

// Where the user clicks once the progress bar has taken `step` steps: on
// Cancel or on the close box. The click is only posted, as input is.
struct PlannedClick {
  int step = 0;
  bool closeBox = false;
  int steps = 0;
  WNDPROC barProc = nullptr;
  HHOOK hook = nullptr;
};
PlannedClick g_planned;

LRESULT CALLBACK CountingBarProc(HWND bar, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT r = CallWindowProcA(g_planned.barProc, bar, msg, wParam, lParam);
  if (msg == PBM_STEPIT && ++g_planned.steps == g_planned.step) {
    HWND dlg = GetParent(bar);
    if (g_planned.closeBox) {
      PostMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      RECT rc{};
      GetClientRect(cancel, &rc);
      const LPARAM at = MAKELPARAM(rc.right / 2, rc.bottom / 2);
      PostMessageA(cancel, WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageA(cancel, WM_LBUTTONUP, 0, at);
    }
  }
  return r;
}

LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    HWND created = reinterpret_cast<HWND>(wParam);
    if (win::script::ClassName(created) == "msctls_progress32") {
      g_planned.barProc =
          reinterpret_cast<WNDPROC>(SetWindowLongPtrA(created, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingBarProc)));
    }
  }
  return CallNextHookEx(g_planned.hook, code, wParam, lParam);
}

class ReportStatusCancelTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                               GetWorkstationIniPath());
    CreateDirectoryA("C:\\Data", nullptr);
    std::vector<msfix::LibrarySpectrum> lib;
    for (int i = 0; i < kEntries; ++i)
      lib.push_back({"Compound " + std::to_string(i + 1), "C7H8", "", 92 + i,
                     {{51 + i, 120}, {65 + i, 480}, {91 + i, 999}, {92 + i, 610}}});
    ASSERT_TRUE(msfix::WriteMspLibrary(kCancelLibrary, lib));
    KELT_GetCurrDefReportPrefs(&prefs_);
    prefs_.spooler.previewReports = 0;
    std::strcpy(name_, kCancelReports);
    std::snprintf(list_.data(), list_.size(), "%s", "CANCEL.MSP");
    std::strcpy(defs_.libraryPath, "C:\\Data");
    defs_.libraryList = list_.data();
    defs_.libraryCount = defs_.activeLibraryCount = 1;
    defs_.libraryOptions[0] = 1;
    for (int i = 0; i < kEntries; ++i) {
      hits_[i] = 1;
      entries_[i] = i + 1;
      forward_[i] = 900 - i;
      reverse_[i] = 950 - i;
      probability_[i] = 5000 - 100 * i;
      libraries_[i] = 1;
    }
    table_.hits = hits_;
    table_.count = kEntries;
    table_.forward = forward_;
    table_.reverse = reverse_;
    table_.probability = probability_;
    search_.kind = SEARCH_KIND_SPECTRUM;
    std::strcpy(search_.targetName, "Peak at 5.210 min");
    std::strcpy(search_.name, "Identity Search");
    search_.hitTable = &table_;
    search_.entries = entries_;
    search_.finalSearch = kEntries;
    search_.mode = SEARCH_MODE{'I', 0, 0, 35, 450, 1};
    search_.defs = &defs_;
    list_search_.preSearch = 20;
    list_search_.finalSearch = 1;
    std::strcpy(list_search_.name, "List Search");
    std::strcpy(list_search_.listPath, kCancelLibrary);
    list_search_.count = kEntries;
    list_search_.matched = entries_;
    list_search_.libraries = libraries_;
    list_search_.forward = forward_;
    list_search_.reverse = reverse_;
    list_search_.probability = probability_;
    list_search_.mode = SEARCH_MODE{'I', 0, 0, 35, 450, 1};
    list_search_.defs = &defs_;
  }
  void TearDown() override {
    if (g_planned.hook) UnhookWindowsHookEx(g_planned.hook);
    g_planned = PlannedClick{};
    WorkstationRootTest::TearDown();
  }

  static void NewReportsFile() {
    DeleteFileA(kCancelReports);
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(kCancelReports), 1);
  }
  // Each page's texts, in page order.
  static std::vector<std::vector<std::string>> StoredPages() {
    std::vector<std::vector<std::string>> pages;
    CRptsFileHandler file(nullptr);
    if (file.UseThisExistingFile(kCancelReports) != 1) return pages;
    for (int i = 0; i < file.GetCountOfPages(); ++i) {
      RptsPageRecord record{};
      uint32_t size = 0;
      void* bits = file.GetPage(i, &record, &size);
      std::vector<std::string> texts;
      if (bits) {
        for (const Text& t : Play(bits, size).texts) texts.push_back(t.text);
        FreeBlock(bits);
      }
      pages.push_back(texts);
    }
    return pages;
  }
  // The report of a maker, with the status window shown and the planned
  // click (step 0: none).
  int32_t Make(int maker, int step, bool closeBox) {
    NewReportsFile();
    g_planned = PlannedClick{};
    g_planned.step = step;
    g_planned.closeBox = closeBox;
    g_planned.hook = SetWindowsHookExA(WH_CBT, WatchCreation, nullptr, 0);
    int32_t made = 0;
    if (maker == 0) made = RPTS_MakeHitListReport(name_, 1, &prefs_, &search_);
    if (maker == 1) made = RPTS_MakeBestHitListReport(name_, 1, 0, &prefs_, &search_, kEntries, 0);
    if (maker == 2) made = RPTS_MakeMSPHitListReport(name_, 1, &prefs_, &list_search_, 0);
    UnhookWindowsHookEx(g_planned.hook);
    g_planned.hook = nullptr;
    win::script::PumpUntilIdle();  // whatever the report left waiting
    return made;
  }

  STRUCT_REPORT_PREFS prefs_{};
  char name_[MAX_PATH] = {};
  std::vector<char> list_ = std::vector<char>(FANDOR_LIBRARY_LIST_SIZE, 0);
  STRUCT_NIST_DEFS defs_{};
  int32_t hits_[kEntries] = {}, entries_[kEntries] = {}, forward_[kEntries] = {}, reverse_[kEntries] = {},
          probability_[kEntries] = {};
  int16_t libraries_[kEntries] = {};
  STRUCT_NIST_HIT_TABLE table_{};
  STRUCT_NIST_SEARCH search_{};
  STRUCT_MSP_SEARCH list_search_{};
};

bool PageHas(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST_F(ReportStatusCancelTest, ACancelClickDuringTheReportStopsItAtTheNextWrite) {
  struct Maker {
    int id;
    const char* name;
    const char* lastItem;  // a text only the last hit or list spectrum prints
  };
  const Maker kMakers[] = {{0, "hit list", "Entry #: 14 of CANCEL"},
                           {1, "best hits", "Hit 14  "},
                           {2, "list search", "14.  "}};
  for (const Maker& m : kMakers) {
    SCOPED_TRACE(m.name);
    // Never clicked: every item, on several pages.
    ASSERT_EQ(Make(m.id, 0, false), 1);
    const auto whole = StoredPages();
    ASSERT_GE(whole.size(), 2u);
    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [&](const auto& page) { return PageHas(page, m.lastItem); }));
    for (const auto& page : whole) EXPECT_FALSE(PageHas(page, "REPORT CANCELLED"));
    EXPECT_EQ(g_bCancelReport, 0);
    for (bool closeBox : {false, true}) {
      SCOPED_TRACE(closeBox ? "close box" : "Cancel button");
      EXPECT_EQ(Make(m.id, kEntries / 2, closeBox), 1) << "the pages up to the click are stored";
      EXPECT_EQ(g_bCancelReport, 1) << "the report knows it was cancelled";
      const auto cut = StoredPages();
      ASSERT_FALSE(cut.empty());
      EXPECT_LT(cut.size(), whole.size());
      EXPECT_TRUE(PageHas(cut.back(), "REPORT CANCELLED"));
      for (const auto& page : cut) EXPECT_FALSE(PageHas(page, m.lastItem));
      EXPECT_EQ(win::script::FindTopLevel("Report Status"), nullptr);
    }
  }
}

}  // namespace
