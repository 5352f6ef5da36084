// Library-search, log, target-list and index reports: the blocks of a
// search (header, constraints, peaks, mode, hits with structures), the hit
// list and its companions read back from the stored pages, the ion table's
// normalisation, the log reports of a run, the short target-list table and
// index printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/mass_lists.h"
#include "common/preference_records.h"
#include "common/work_file.h"
#include "fandor/msp_library_files.h"
#include "fixtures/identification_fixture.h"
#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_printing.h"
#include "reportpages/report_status_dialog.h"
#include "reportmakers/library_index_printing.h"
#include "reportmakers/library_search_blocks.h"
#include "reportmakers/library_search_reports.h"
#include "reportmakers/log_reports.h"
#include "reportmakers/spectrum_report_blocks.h"
#include "reportmakers/spectrum_reports.h"
#include "reportmakers/target_list_reports.h"
#include "reportpages/metafile_page.h"
#include "reportpages/page_maker.h"
#include "reportpages/reports_file.h"
#include "reportpages/tests/page_records.h"
#include "reportpages/view_page_control.h"
#include "reportmakers/tests/report_text.h"
#include "spectra/spectrum_record.h"
#include "spectra/tol_spectra.h"
#include "spectra/other_spectra.h"
#include "spectra/spectrum_pairs.h"
#include "testing/golden_png.h"
#include "testing/workstation_root.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_commctrl.h"
#include "win/win_faults.h"
#include "win/win_profile.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

namespace r = kelt::reports;

// The reports file every maker writes into. SetUp makes it new, and each test that runs a maker
// more than once deletes and remakes it first, so that Pages and AllTexts see only the latest
// report.
constexpr char kReports[] = "C:\\Data\\search.msr";
// Folder for both the reports file and the library. It is also given as defs_.libraryPath, so the
// bare name in the library list is found here.
constexpr char kFolder[] = "C:\\Data";
// The three-entry library that SetUp writes. ListSearch also uses it as the spectrum list file
// unless given another path.
constexpr char kLibrary[] = "C:\\Data\\MAINLIB.MSP";

// Pens and text colours of a page besides its texts.
struct Colours {
  // Colours in the order their records occur, duplicates kept. Callers only look values up with
  // std::find, so order and repeats don't matter.
  std::vector<COLORREF> pens, texts;
};

// EnumEnhMetaFile callback that receives the Colours as its LPARAM. It records the colour of each
// pen creation and each text-colour change and ignores every other record. Returning 1 keeps the
// enumeration going to the last record.
int CALLBACK CollectColours(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM data) {
  auto* c = reinterpret_cast<Colours*>(data);
  if (rec->iType == EMR_CREATEPEN) c->pens.push_back(reinterpret_cast<const EMRCREATEPEN*>(rec)->lopn.lopnColor);
  if (rec->iType == EMR_SETTEXTCOLOR) c->texts.push_back(reinterpret_cast<const EMRSETCOLOR*>(rec)->crColor);
  return 1;
}

// The structure lines carried by the first library entry: seven bond lines and one atom line. The
// structure tests rely on hit 1 having these, so that it draws bonds and labels and takes an extra
// line.
std::vector<std::string> Bonds() {
  return {"Bond: 100 70 126 85 0", "Bond: 126 85 126 115 1", "Bond: 126 115 100 130 0", "Bond: 100 130 74 115 1",
          "Bond: 74 115 74 85 0",  "Bond: 74 85 100 70 1",   "Bond: 100 70 100 40 0",   "Atom: 100 40 Cl"};
}

// Fixture that gives every test an empty reports file, a three-entry library, and a four-hit
// search of it (hit 2 empty). The static helpers reopen the reports file by name on each call, so
// they always read what the last maker stored.
class SearchReportsTest : public WorkstationRootTest {
 protected:
  // The base setup runs first because it provides the workstation profile path used next. The
  // output device is named before any maker builds a page. TearDown deletes the printer DCs cached
  // from it.
  void SetUp() override {
    WorkstationRootTest::SetUp();
    WritePrivateProfileStringA("Corvane Zeph Workstation", "device", "Kelt PDF,WINSPOOL,FILE:",
                               GetWorkstationIniPath());
    // The folder must exist before the reports file and library are created in it. The result is
    // ignored, so a folder that already exists is fine.
    CreateDirectoryA(kFolder, nullptr);
    {
      // The handler lives only inside this block, so it is gone before the makers open the same
      // file by name.
      CRptsFileHandler file(nullptr);
      ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
    }
    // Three entries; the first carries a structure.
    std::vector<msfix::LibrarySpectrum> lib(3);
    // Chlorobenzene gets peaks, a structure and two detail lines. The hit list prints these detail
    // lines as "NIST No: 11234  Other Databases:".
    lib[0] = {"Chlorobenzene", "C6H5Cl", "108-90-7", 112, {{51, 120}, {77, 480}, {112, 999}, {114, 330}}, Bonds()};
    lib[0].details.push_back("NIST#: 11234");
    lib[0].details.push_back("Other DBs: TSCA EPA");
    lib[1] = {"Toluene", "C7H8", "108-88-3", 92, {{65, 80}, {91, 999}, {92, 610}}};
    // An 85-character name with no CAS number. NamePieces splits it into 70 plus 15 characters,
    // which the hit-list and name-wrapping checks rely on.
    lib[2] = {std::string(85, 'x'), "C8H10", "", 106, {{77, 90}, {91, 999}, {106, 400}}};
    ASSERT_TRUE(msfix::WriteMspLibrary(kLibrary, lib));
    // Prefs start from the current defaults. Preview is then turned off, so a maker stores its
    // pages without showing them.
    KELT_GetCurrDefReportPrefs(&prefs_);
    prefs_.spooler.previewReports = 0;
    prefs_.spooler.orientation = 0;
    // The makers take the reports path as a writable char array, so it is copied here rather than
    // passed as the constant.
    std::strcpy(name_, kReports);
    // The library list buffer has the size FANDOR_LIBRARY_LIST_SIZE, and snprintf keeps the name
    // inside it. One library counted and active is what makes the hit list print "Search One
    // Library:".
    std::snprintf(list_.data(), list_.size(), "%s", "MAINLIB.MSP");
    std::strcpy(defs_.libraryPath, kFolder);
    defs_.libraryList = list_.data();
    defs_.libraryCount = defs_.activeLibraryCount = 1;
    defs_.libraryOptions[0] = 1;
    // The hit table points at the fixture's four-element arrays, and count matches their length.
    // Tests that lower count stay within them, and tests that need more hits repoint the table at
    // their own arrays.
    table_.hits = hits_;
    table_.count = 4;
    table_.forward = forward_;
    table_.reverse = reverse_;
    table_.probability = probability_;
    // The target name reappears in report titles, e.g. "Peak at 5.210 min Hit List". finalSearch
    // equals the table's four hits.
    search_.kind = SEARCH_KIND_SPECTRUM;
    std::strcpy(search_.targetName, "Peak at 5.210 min");
    std::strcpy(search_.name, "Identity Search");
    search_.hitTable = &table_;
    search_.entries = entries_;
    search_.finalSearch = 4;
    // The fourth and fifth values are the range the mode block prints as "from - to". The mode
    // test shows this with 40 and 300, which print as "40 - 300".
    search_.mode = SEARCH_MODE{'I', 0, 0, 35, 450, 1};
    // The makers find the library folder and list through defs_, so defs_ must stay alive for as
    // long as search_ is used.
    search_.defs = &defs_;
  }
  void TearDown() override {
    // The cached printer DCs are released before the base teardown removes the workstation they
    // were made for.
    kelt::pages::DeleteCachedPrinterDCs();
    WorkstationRootTest::TearDown();
  }
  // A search of a spectrum list (the library by default), its entries
  // matched as given.
  STRUCT_MSP_SEARCH ListSearch(int32_t count, int32_t* matched, int16_t* libraries, int32_t* forward, int32_t* reverse,
                               int32_t* probability, const char* listPath = kLibrary) {
    // Builds a search of a spectrum list. Every array pointer is kept as given, so the caller's
    // arrays must outlive each maker call that uses the result. The same mode as search_ and the
    // shared defs_ keep list reports consistent with the library ones.
    STRUCT_MSP_SEARCH m{};
    std::strcpy(m.name, "List Search");
    m.preSearch = 20;
    m.finalSearch = 1;
    // Bounded by the field's size, so an over-long path is cut rather than overrunning the struct.
    std::snprintf(m.listPath, sizeof m.listPath, "%s", listPath);
    m.count = count;
    m.matched = matched;
    m.libraries = libraries;
    m.forward = forward;
    m.reverse = reverse;
    m.probability = probability;
    m.mode = SEARCH_MODE{'I', 0, 0, 35, 450, 1};
    m.defs = &defs_;
    return m;
  }
  // Returns -1 when the file cannot be opened. Callers loop while the index is below this count,
  // so a missing file yields no pages rather than an error.
  static int Pages() {
    CRptsFileHandler file(nullptr);
    if (file.UseThisExistingFile(kReports) != 1) return -1;
    return file.GetCountOfPages();
  }
  // Reads one stored page and plays it into its texts. A page that cannot be read gives an empty
  // Played. When colours are wanted, the same bits are also turned into an enhanced metafile and
  // enumerated with CollectColours. That metafile is deleted before the page block is freed with
  // FreeBlock.
  static Played Page(int index, Colours* colours = nullptr) {
    CRptsFileHandler file(nullptr);
    EXPECT_EQ(file.UseThisExistingFile(kReports), 1);
    RptsPageRecord record{};
    uint32_t size = 0;
    void* bits = file.GetPage(index, &record, &size);
    if (!bits) return {};
    Played p = Play(bits, size);
    if (colours) {
      HENHMETAFILE emf = SetEnhMetaFileBits(size, static_cast<const BYTE*>(bits));
      EnumEnhMetaFile(nullptr, emf, CollectColours, colours, nullptr);
      DeleteEnhMetaFile(emf);
    }
    FreeBlock(bits);
    return p;
  }
  // Collects the texts of all pages in page order. Pages() is called again on every loop, so the
  // file is reopened for each count and each page.
  static std::vector<Text> AllTexts() {
    std::vector<Text> all;
    for (int i = 0; i < Pages(); ++i) {
      const Played p = Page(i);
      all.insert(all.end(), p.texts.begin(), p.texts.end());
    }
    return all;
  }
  // A substring match, so a part of a padded or longer line is enough.
  static bool Has(const std::vector<Text>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const Text& t) { return t.text.find(part) != std::string::npos; });
  }
  // The hit numbers: all-digit texts at the column of the results heading.
  static std::vector<Text> HitNumbers(const std::vector<Text>& texts) {
    // If the heading occurs more than once, the last one is kept, because the loop overwrites the
    // pointer.
    const Text* heading = nullptr;
    for (const Text& t : texts)
      if (t.text == "Identity Search Results") heading = &t;
    std::vector<Text> out;
    if (!heading) return out;
    // An empty text is excluded explicitly, because find_first_not_of on an empty string also
    // returns npos and would count as all digits. For the fixture's hits this gives "1", "3" and
    // "4".
    for (const Text& t : texts)
      if (t.x == heading->x && !t.text.empty() && t.text.find_first_not_of("0123456789") == std::string::npos)
        out.push_back(t);
    return out;
  }
  // Exact match only; returns the first such text, or null.
  static const Text* Find(const std::vector<Text>& texts, const std::string& whole) {
    for (const Text& t : texts)
      if (t.text == whole) return &t;
    return nullptr;
  }

  STRUCT_REPORT_PREFS prefs_{};
  char name_[MAX_PATH] = {};
  std::vector<char> list_ = std::vector<char>(FANDOR_LIBRARY_LIST_SIZE, 0);
  STRUCT_NIST_DEFS defs_{};
  // -1 marks an empty hit; here the second hit is empty, so the hit list numbers 1, 3 and 4.
  int32_t hits_[4] = {1, -1, 1, 1};
  // One-based entry numbers into the library, matching the "Entry #: 1" and "Entry #: 2" lines.
  // Hit 3 and hit 4 both point at the long-named third entry.
  int32_t entries_[4] = {1, 3, 2, 3};
  int32_t forward_[4] = {912, 0, 655, 402};
  int32_t reverse_[4] = {948, 0, 731, 588};
  // Hundredths of a percent: 8123 prints as "Probability: 81.23".
  int32_t probability_[4] = {8123, 0, 1204, 305};
  STRUCT_NIST_HIT_TABLE table_{};
  STRUCT_NIST_SEARCH search_{};
};

TEST_F(SearchReportsTest, HitListShowsEachHitWithItsDetailsAndSkipsEmptyOnes) {
  // The second argument 0 makes the report without the status window (the cancel test passes 1 to
  // show it).
  ASSERT_EQ(RPTS_MakeHitListReport(name_, 0, &prefs_, &search_), 1);
  const std::vector<Text> texts = AllTexts();
  EXPECT_TRUE(Has(texts, "Peak at 5.210 min Hit List"));
  EXPECT_TRUE(Has(texts, "Identity Search Results"));
  EXPECT_TRUE(Has(texts, "Hits Found:"));
  EXPECT_TRUE(Has(texts, "Search One Library:"));
  EXPECT_TRUE(Has(texts, "mainlib.msp"));
  EXPECT_TRUE(Has(texts, "R.Match:  948,  F.Match:  912,  Probability: 81.23"));
  EXPECT_TRUE(Has(texts, "Entry #: 1 of MAINLIB"));
  EXPECT_TRUE(Has(texts, "MW: 112  CAS No: 108-90-7"));
  EXPECT_TRUE(Has(texts, "NIST No: 11234  Other Databases:"));
  EXPECT_TRUE(Has(texts, "Entry #: 2 of MAINLIB"));
  // The empty second hit prints nothing: hit numbers 1, 3 and 4 only.
  std::vector<std::string> numbers;
  for (const Text& t : HitNumbers(texts)) numbers.push_back(t.text);
  // The empty second hit leaves a gap in the numbering rather than renumbering the hits after it.
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "3", "4"}));
  // An 85-character name takes two lines of 70 and 15.
  EXPECT_TRUE(Has(texts, std::string(70, 'x')));
  // The second name piece holds the remaining 15 characters: the text starts with 15 'x' and has
  // only blanks after index 14.
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const Text& t) {
    return t.text.find_last_not_of(' ') == 14 && t.text.rfind(std::string(15, 'x'), 0) == 0;
  }));
}

// The hit list as a user sees it: the search blocks, then each hit with the
// structure of the first beside its text.
TEST_F(SearchReportsTest, HitListPagePicture) {
  // Hits 3 and 4 are pointed at Toluene, so the long name does not wrap and the picture holds the
  // structure hit and two short ones.
  entries_[2] = entries_[3] = 2;
  ASSERT_EQ(RPTS_MakeHitListReport(name_, 0, &prefs_, &search_), 1);
  HENHMETAFILE emf = report_text::StoredPage(kReports, 0);
  ASSERT_NE(emf, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // A fixed 850 by 1100 canvas. PlayEnhMetaFile below stretches the page to fill it, so the golden
  // image does not depend on the page's own frame.
  HBITMAP bmp = CreateCompatibleBitmap(dc, 850, 1100);
  HGDIOBJ old = SelectObject(dc, bmp);
  const RECT all{0, 0, 850, 1100};
  // The canvas is filled white first, because the metafile paints only its texts and lines.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  PlayEnhMetaFile(dc, emf, &all);
  win::gdi::SaveBitmapPng(dc, "C:\\Data\\hit-list.png");
  // The old bitmap is put back before the new one is deleted, since a bitmap still selected into a
  // DC cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
  // The PNG is read back through its host path and compared with the stored golden image named
  // "hit-list-page".
  std::ifstream in(win::paths::ToHost("C:\\Data\\hit-list.png"), std::ios::binary);
  testing_support::ExpectPngAsStored(std::string(std::istreambuf_iterator<char>(in), {}), LIBRARY_SEARCH_GOLDEN_DIR,
                                     "hit-list-page");
}

TEST_F(SearchReportsTest, AHitWithAStructurePushesTheNextHitOneLineLower) {
  // Hit 1 has a structure; hits 3 and 4 (the same short entry) have none.
  entries_[2] = entries_[3] = 2;
  ASSERT_EQ(RPTS_MakeHitListReport(name_, 0, &prefs_, &search_), 1);
  ASSERT_EQ(Pages(), 1);
  const std::vector<Text> numbers = HitNumbers(AllTexts());
  ASSERT_EQ(numbers.size(), 3u);
  // Six lines a hit, seven beside a structure.
  const int plain = numbers[2].y - numbers[1].y;
  ASSERT_GT(plain, 0);
  EXPECT_NEAR(double(numbers[1].y - numbers[0].y) / plain, 7.0 / 6.0, 0.02);
}

TEST_F(SearchReportsTest, StructureLabelsAndBondsTakeTheirOwnColours) {
  // Colour slot 8 serves structure labels and slot 9 serves bonds. The two are given distinct
  // colours so each can be found alone.
  prefs_.sptsColors.colors[8] = RGB(0, 128, 0);   // labels
  prefs_.sptsColors.colors[9] = RGB(128, 0, 128);  // bonds
  // Only hit 1, the one with a structure, is printed.
  table_.count = 1;
  ASSERT_EQ(RPTS_MakeHitListReport(name_, 0, &prefs_, &search_), 1);
  Colours c;
  Page(0, &c);
  EXPECT_NE(std::find(c.pens.begin(), c.pens.end(), RGB(128, 0, 128)), c.pens.end());
  EXPECT_NE(std::find(c.texts.begin(), c.texts.end(), RGB(0, 128, 0)), c.texts.end());
  // The label colour is used only for text, never for a pen, so it cannot leak into the bonds.
  EXPECT_EQ(std::find(c.pens.begin(), c.pens.end(), RGB(0, 128, 0)), c.pens.end());
}

TEST_F(SearchReportsTest, AHitThatCannotBeReadEndsTheReportWithTheErrorText) {
  // Entry 99 lies past the three-entry library. The maker still returns 1, and the stored report
  // ends with the error text.
  entries_[0] = 99;  // beyond the library
  ASSERT_EQ(RPTS_MakeHitListReport(name_, 0, &prefs_, &search_), 1);
  EXPECT_TRUE(Has(AllTexts(), "REPORT TERMINATED - ERROR OCCURRED"));
}

TEST_F(SearchReportsTest, APercentInTheTargetNameIsPrintedAsText) {
  // The name is full of format sequences. It must appear verbatim in the page-2 title, not be used
  // as a format.
  std::strcpy(search_.targetName, "100%s %d %n%%");
  // Asks for the best 3 hits; the assertion then needs a second page whose title repeats the
  // target name and page number.
  ASSERT_EQ(RPTS_MakeBestHitListReport(name_, 0, 0, &prefs_, &search_, 3, 0), 1);
  ASSERT_GE(Pages(), 2);
  EXPECT_TRUE(Has(Page(1).texts, "Best 3 Hits of 100%s %d %n%% - Page 2"));
}

TEST_F(SearchReportsTest, BestHitsListAllNonEmptyHitsWhenNIsLarger) {
  ASSERT_EQ(RPTS_MakeBestHitListReport(name_, 0, 1, &prefs_, &search_, 10, 0), 1);
  const std::vector<Text> texts = AllTexts();
  int shown = 0;
  for (const Text& t : texts)
    if (t.text.rfind("Hit ", 0) == 0) ++shown;
  EXPECT_EQ(shown, 3);
  // All hits empty: only the page frame (no target with this search).
  for (int32_t& h : hits_) h = -1;
  DeleteFileA(kReports);
  {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
  }
  ASSERT_EQ(RPTS_MakeBestHitListReport(name_, 0, 1, &prefs_, &search_, 10, 0), 1);
  for (const Text& t : AllTexts()) EXPECT_NE(t.text.rfind("Hit ", 0), 0u) << t.text;
}

// Where the user clicks once the Report Status window's progress bar has
// taken `step` steps: on Cancel or on the close box. The click is only
// posted, as input is, and waits for the window to take it.
struct PlannedClick {
  // The progress step at which to click. Zero never clicks, because the count is raised before it
  // is compared and so starts at 1.
  int step = 0;
  bool closeBox = false;
  int steps = 0;
  // The progress bar's own window procedure, kept so CountingBarProc can pass every message on to
  // it.
  WNDPROC barProc = nullptr;
  HHOOK hook = nullptr;
};
// A global, because neither the hook procedure nor the window procedure gets a context pointer of
// its own.
PlannedClick g_planned;

LRESULT CALLBACK CountingBarProc(HWND bar, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The original procedure runs first, so the bar has already stepped when the click is planned.
  // Only PBM_STEPIT messages are counted.
  const LRESULT r = CallWindowProcA(g_planned.barProc, bar, msg, wParam, lParam);
  if (msg == PBM_STEPIT && ++g_planned.steps == g_planned.step) {
    HWND dlg = GetParent(bar);
    if (g_planned.closeBox) {
      // The close-box path sends the dialog the same system command its close box would.
      PostMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      RECT rc{};
      GetClientRect(cancel, &rc);
      // A button press and release at the centre of Cancel's client area. They are posted, so the
      // dialog handles them only when its messages are next pumped, as with real input.
      const LPARAM at = MAKELPARAM(rc.right / 2, rc.bottom / 2);
      PostMessageA(cancel, WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageA(cancel, WM_LBUTTONUP, 0, at);
    }
  }
  return r;
}

LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
  // The CBT hook sees each window as it is created. Any progress-bar class is subclassed there,
  // before it draws or steps, and its old procedure is saved.
  if (code == HCBT_CREATEWND) {
    HWND created = reinterpret_cast<HWND>(wParam);
    if (win::script::ClassName(created) == "msctls_progress32")
      g_planned.barProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(created, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingBarProc)));
  }
  // The hook always passes the call on, so other hooks and the creation itself go ahead unchanged.
  return CallNextHookEx(g_planned.hook, code, wParam, lParam);
}

// Fourteen hits of a fourteen-entry library, each report made with its
// status window shown, never clicked and then clicked at the middle step:
// the page in progress is stored with "REPORT CANCELLED" and nothing after
// it, and the cancel stays known after the maker returns.
TEST_F(SearchReportsTest, ACancelClickInTheStatusWindowStopsTheReportAtTheNextWrite) {
  // Fourteen entries with distinct names and shifted peaks, so every hit prints its own last-item
  // text.
  constexpr int kEntries = 14;
  std::vector<msfix::LibrarySpectrum> lib;
  for (int i = 0; i < kEntries; ++i)
    lib.push_back({"Compound " + std::to_string(i + 1), "C7H8", "", 92 + i,
                   {{51 + i, 120}, {65 + i, 480}, {91 + i, 999}, {92 + i, 610}}});
  ASSERT_TRUE(msfix::WriteMspLibrary(kLibrary, lib));
  // Scores fall with the index, e.g. the last hit has forward 887, reverse 937 and probability
  // 3700.
  int32_t hits[kEntries], entries[kEntries], forward[kEntries], reverse[kEntries], probability[kEntries];
  int16_t libraries[kEntries];
  for (int i = 0; i < kEntries; ++i) {
    hits[i] = 1;
    entries[i] = i + 1;
    forward[i] = 900 - i;
    reverse[i] = 950 - i;
    probability[i] = 5000 - 100 * i;
    libraries[i] = 1;
  }
  // The table is reset and pointed at these local arrays. They live until the end of the test
  // body, as long as search_ and list use them.
  table_ = STRUCT_NIST_HIT_TABLE{};
  table_.hits = hits;
  table_.count = kEntries;
  table_.forward = forward;
  table_.reverse = reverse;
  table_.probability = probability;
  search_.entries = entries;
  search_.finalSearch = kEntries;
  STRUCT_MSP_SEARCH list = ListSearch(kEntries, entries, libraries, forward, reverse, probability);

  // Each run starts with a new reports file and a clean plan. The hook is installed before the
  // maker, so the status window's bar is caught as it is made. Passing 1 as the second argument
  // shows the status window.
  auto make = [&](int maker, int step, bool closeBox) {
    DeleteFileA(kReports);
    {
      CRptsFileHandler file(nullptr);
      EXPECT_EQ(file.MakeThisNewFile(kReports), 1);
    }
    g_planned = PlannedClick{};
    g_planned.step = step;
    g_planned.closeBox = closeBox;
    g_planned.hook = SetWindowsHookExA(WH_CBT, WatchCreation, nullptr, 0);
    int32_t made = 0;
    if (maker == 0) made = RPTS_MakeHitListReport(name_, 1, &prefs_, &search_);
    if (maker == 1) made = RPTS_MakeBestHitListReport(name_, 1, 0, &prefs_, &search_, kEntries, 0);
    if (maker == 2) made = RPTS_MakeMSPHitListReport(name_, 1, &prefs_, &list, 0);
    // After the maker returns, the plan is reset so that any late step message compares against
    // step 0 and never clicks. The pump then handles any click still queued.
    UnhookWindowsHookEx(g_planned.hook);
    g_planned = PlannedClick{};
    win::script::PumpUntilIdle();  // whatever the report left waiting
    return made;
  };
  // Each page's texts.
  auto pages = [] {
    std::vector<std::vector<Text>> all;
    for (int i = 0; i < Pages(); ++i) all.push_back(Page(i).texts);
    return all;
  };
  auto anywhere = [](const std::vector<std::vector<Text>>& all, const std::string& part) {
    return std::any_of(all.begin(), all.end(), [&](const std::vector<Text>& p) { return Has(p, part); });
  };
  struct Maker {
    int id;
    const char* name;
    // The check needs a text that only the last item prints: its absence shows the report stopped
    // early.
    const char* lastItem;  // a text only the last hit or list spectrum prints
  };
  const Maker kMakers[] = {{0, "hit list", "Entry #: 14 of MAINLIB"},
                           {1, "best hits", "Hit 14  "},
                           {2, "list search", "14.  "}};
  for (const Maker& m : kMakers) {
    SCOPED_TRACE(m.name);
    // An unclicked run gives the full report, which the cut runs are compared against.
    ASSERT_EQ(make(m.id, 0, false), 1);
    const auto whole = pages();
    ASSERT_GE(whole.size(), 2u);
    EXPECT_TRUE(anywhere(whole, m.lastItem));
    EXPECT_FALSE(anywhere(whole, "REPORT CANCELLED"));
    // An earlier maker's cancel left the flag at 1. Expecting 0 here also shows that a new report
    // begins with it cleared.
    EXPECT_EQ(g_bCancelReport, 0);
    for (bool closeBox : {false, true}) {
      SCOPED_TRACE(closeBox ? "close box" : "Cancel button");
      // At step 7 of 14 the click lands mid-report. The maker still returns 1 and keeps the pages
      // up to that point, the last one marked "REPORT CANCELLED".
      EXPECT_EQ(make(m.id, kEntries / 2, closeBox), 1) << "the pages up to the click are stored";
      EXPECT_EQ(g_bCancelReport, 1) << "the cancel is known after the report";
      const auto cut = pages();
      ASSERT_FALSE(cut.empty());
      EXPECT_LT(cut.size(), whole.size());
      EXPECT_TRUE(Has(cut.back(), "REPORT CANCELLED"));
      EXPECT_FALSE(anywhere(cut, m.lastItem));
      // Either way of cancelling leaves no status window open.
      EXPECT_EQ(win::script::FindTopLevel("Report Status"), nullptr);
    }
  }
}

TEST_F(SearchReportsTest, TopTenTableListsMatchesOrFormulasByKind) {
  ASSERT_EQ(RPTS_MakeNISTSearchTopTenReport(name_, &prefs_, &search_), 1);
  std::vector<Text> texts = AllTexts();
  EXPECT_TRUE(Has(texts, "Rank    Entry  Library  R.Match F.Match  Mol.Wt.   Name"));
  EXPECT_TRUE(Has(texts, "  1         1  MAINLIB    948     912      112     Chlorobenzene"));
  // A peak search prints CAS numbers instead of probabilities. The file is remade so only this
  // table is read.
  search_.kind = SEARCH_KIND_PEAKS;
  DeleteFileA(kReports);
  {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
  }
  ASSERT_EQ(RPTS_MakeNISTSearchTopTenReport(name_, &prefs_, &search_), 1);
  texts = AllTexts();
  EXPECT_TRUE(Has(texts, "CAS Number"));
  EXPECT_TRUE(Has(texts, "108-90-7"));
  EXPECT_FALSE(Has(texts, "Probability"));
}

TEST(SimilarityTexts, ByKindModeAndProbability) {
  int32_t hits[1] = {1}, forward[1] = {812}, reverse[1] = {870}, probability[1] = {4512};
  // One hit with scores 812 and 870, and probability 4512, which prints as 45.12.
  STRUCT_NIST_HIT_TABLE t{hits, 1, forward, reverse, probability};
  STRUCT_NIST_SEARCH s{};
  s.hitTable = &t;
  struct Case {
    int16_t kind;
    int32_t mode, reverseFlag;
    const char* text;
  } cases[] = {
      {19, 'I', 0, "R.Match:  870,  F.Match:  812,  Probability: 45.12"},
      {19, 'I', 1, "R.Match:  870,  F.Match:  812"},
      {19, 'Q', 0, "R.Match:  870,  F.Match:  812"},
      {10, 'I', 0, ""},
  };
  for (const Case& c : cases) {
    s.kind = c.kind;
    s.mode.mode = c.mode;
    s.mode.reverse = c.reverseFlag;
    char text[96] = "junk";
    FormatNistHitSimilarity(&s, 0, text);
    EXPECT_STREQ(text, c.text);
  }
  STRUCT_MSP_SEARCH m{};
  int32_t matched[2] = {4, 7};
  int32_t f2[2] = {700, 650}, r2[2] = {720, 690}, p2[2] = {0, 3300};
  m.count = 2;
  m.matched = matched;
  m.forward = f2;
  m.reverse = r2;
  m.probability = p2;
  m.mode.mode = 'I';
  char text[96] = {};
  FormatNistMSPHitSimilarity(&m, 0, text);
  // The list form prints its probability only when it is non-zero. Its spacing differs between the
  // short and long forms, as the two expected strings show.
  EXPECT_STREQ(text, "R.Match:  720,  F.Match:  700");  // probability 0: the short form
  FormatNistMSPHitSimilarity(&m, 1, text);
  EXPECT_STREQ(text, "R.Match: 690,  F.Match: 650,  Probability: 33.00");
  // Index 2 is past the count of 2, so it returns 0.
  EXPECT_EQ(FormatNistMSPHitSimilarity(&m, 2, text), 0);
}

TEST(NamePieces, ShortTailsJoinAndBreaksFollowMarks) {
  // A 5-character tail after 70 joins the first piece, giving one piece of 75. A 15-character tail
  // becomes a second piece.
  EXPECT_EQ(r::NamePieces(std::string(75, 'a'), 70).size(), 1u);
  const auto two = r::NamePieces(std::string(85, 'a'), 70);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].size(), 15u);
  // A break falls after the '-' mark: the first piece ends with it and the second holds the 20 'b'
  // characters alone. An empty name gives no pieces.
  const auto marked = r::NamePieces(std::string(70, 'a') + "-" + std::string(20, 'b'), 70);
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0].back(), '-');
  EXPECT_EQ(marked[1], std::string(20, 'b'));
  EXPECT_TRUE(r::NamePieces("", 70).empty());
}

TEST(Constraints, UnterminatedSymbolsAndOversizedCountsAreHeld) {
  STRUCT_NIST_DEFS defs{};
  SEARCH_CONSTRAINTS c{};
  c.elementCount = 1000;
  c.ruleCount = -5;
  c.peakCount = 11;
  // Twenty symbol bytes with no terminator. The raw struct is then copied into searchParameters as
  // bytes, which is the form ReadConstraints reads.
  std::memcpy(c.elementSymbols, "ClBrC N O S P F I Si", 20);  // no terminators anywhere
  std::memcpy(defs.searchParameters, &c, sizeof c);
  const SEARCH_CONSTRAINTS read = r::ReadConstraints(&defs);
  // Counts are held to their range: 1000 and 11 become SEARCH_MOST_ITEMS and -5 becomes 0. A null
  // defs pointer reads as no constraint at all.
  EXPECT_EQ(+read.elementCount, SEARCH_MOST_ITEMS);
  EXPECT_EQ(+read.ruleCount, 0);
  EXPECT_EQ(+read.peakCount, SEARCH_MOST_ITEMS);
  EXPECT_TRUE(r::AnyConstraint(read));
  EXPECT_FALSE(r::AnyConstraint(r::ReadConstraints(nullptr)));
}

TEST_F(SearchReportsTest, ConstraintsBlockPrintsTwoLetterSymbolsAndBoundedRows) {
  SEARCH_CONSTRAINTS c{};
  c.mwMinimum = 100;
  c.mwMaximum = 180;
  c.someElements = 1;
  c.elementCount = 3;
  // Symbols sit in two-character slots, so "ClBrC " prints as "Cl Br C".
  std::memcpy(c.elementSymbols, "ClBrC ", 6);
  // Forty rules are claimed but only SEARCH_MOST_ITEMS exist, so exactly that many "Cl <" rows may
  // print.
  c.ruleCount = 40;  // more rules than there is room for
  for (int i = 0; i < SEARCH_MOST_ITEMS; ++i) {
    std::memcpy(c.ruleSymbols[i], "Cl", 2);
    c.ruleRelations[i] = '<';
    c.ruleValues[i] = i;
  }
  c.peakCount = 1;
  c.peakTypes[0] = 'M';
  c.peakMass[0] = 112;
  c.peakFrom[0] = 50;
  c.peakTo[0] = 100;
  std::memcpy(defs_.searchParameters, &c, sizeof c);
  search_.constraintsOn = 1;
  search_.kind = SEARCH_KIND_PEAKS;
  search_.peaks.count = 2;
  search_.peaks.types[0] = 2;
  search_.peaks.ions[0] = 91;
  search_.peaks.from[0] = 40;
  search_.peaks.to[0] = 100;
  search_.peaks.types[1] = 4;
  search_.peaks.ions[1] = 65;
  search_.peaks.from[1] = 1;
  search_.peaks.to[1] = 3;
  // No hits, so the page holds only the constraint, peak and mode blocks.
  table_.count = 0;
  ASSERT_EQ(RPTS_MakeHitListReport(name_, 0, &prefs_, &search_), 1);
  const std::vector<Text> texts = AllTexts();
  EXPECT_TRUE(Has(texts, "100 - 180"));
  EXPECT_TRUE(Has(texts, "   Some of these and no others."));
  EXPECT_NE(Find(texts, "   Cl Br C  "), nullptr);
  int rules = 0;
  for (const Text& t : texts)
    if (t.text.rfind("   Cl < ", 0) == 0) ++rules;
  EXPECT_EQ(rules, SEARCH_MOST_ITEMS);
  EXPECT_TRUE(Has(texts, "   MaxIon    112    50   100"));
  // The two peaks print as "MaxIon" with percentages from 40% to 100% and as "Rank" with plain
  // numbers from 1 to 3. Their type values choose these labels.
  EXPECT_TRUE(Has(texts, "MaxIon   91     40%     100%"));
  EXPECT_TRUE(Has(texts, "Rank      65      1        3"));
  EXPECT_TRUE(Has(texts, "Relative"));
}

TEST_F(SearchReportsTest, SearchModeShowsMolecularWeightForHybridOnly) {
  for (int32_t mode : {'H', 'Q'}) {
    DeleteFileA(kReports);
    {
      CRptsFileHandler file(nullptr);
      ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
    }
    search_.mode = SEARCH_MODE{mode, 156, 1, 40, 300, 5};
    // With no hits, any "MW:" text can come only from the mode block, never from a hit's "MW: 112"
    // line.
    table_.count = 0;
    ASSERT_EQ(RPTS_MakeHitListReport(name_, 0, &prefs_, &search_), 1);
    const std::vector<Text> texts = AllTexts();
    EXPECT_EQ(Has(texts, "MW:"), mode == 'H');
    EXPECT_TRUE(Has(texts, mode == 'H' ? "Hybrid (Reverse)" : "Quick (Reverse)"));
    EXPECT_TRUE(Has(texts, "40 - 300"));
  }
}

TEST_F(SearchReportsTest, IonTableOfAZeroBasePeakKeepsIntensitiesUnscaled) {
  // Double pairs count whatever their intensity: the base peak's is 0.
  auto* diff = static_cast<STRUCT_DIFF_SPT*>(AllocBlock(sizeof(STRUCT_DIFF_SPT) + 3 * sizeof(DIFF_PAIR)));
  ASSERT_NE(diff, nullptr);
  diff->pairCount = 4;
  diff->pairs[0] = {50, 40};
  diff->pairs[1] = {51, 0};
  diff->pairs[2] = {52, 75};
  // Every pair is counted whatever its intensity, including 0 and -12. The base peak at 51 has
  // intensity 0.
  diff->pairs[3] = {53, -12};
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  ASSERT_NE(spt, nullptr);
  PlusSpt_InitDiffSpt(spt, diff, nullptr, nullptr);
  spt->basePeakMass = 51;
  {
    // The output object lives in a block, so it is gone before the pages are read. The page is
    // ended explicitly first.
    CReportOutput out(name_, &prefs_, 80, 70, 2, REPORT_OUTPUT_PAGES);
    ASSERT_TRUE(out.Ok);
    r::WriteIonTable(out, spt, 1, 4, 0, 0);
    out.EndPage();
  }
  PlusSpt_Free(spt);
  const std::vector<Text> texts = AllTexts();
  // The row of m/z 52 ends with its intensity unscaled (75), not a quotient by 0.
  bool seen = false;
  for (const Text& t : texts)
    if (t.text.find(" 52") != std::string::npos && t.text.find('|') != std::string::npos) {
      seen = true;
      // The row for m/z 52 ends in " 75 |": with a base intensity of 0 the value is printed as
      // stored rather than divided by zero.
      EXPECT_EQ(t.text.substr(t.text.size() - 5), " 75 |") << t.text;
    }
  EXPECT_TRUE(seen);
}

TEST(TargetListCells, CutToTheirWidths) {
  EXPECT_EQ(r::FitCell("abc", 5), "abc");
  // With false, the cell is cut to its width without dots. Otherwise the last three places become
  // "...", e.g. 7 letters plus the dots for width 10.
  EXPECT_EQ(r::FitCell(std::string(40, 'n'), 34, false), std::string(34, 'n'));
  EXPECT_EQ(r::FitCell("Hexachlorocyclopentadiene", 10), "Hexachl...");
  // FileCell keeps only the file name. Past 21 characters it keeps 18 and adds the dots; a name
  // with no folder or extension stays as it is.
  EXPECT_EQ(r::FileCell("C:\\Lists\\TARGETS.MSP", 21), "TARGETS.MSP");
  EXPECT_EQ(r::FileCell("C:\\Lists\\AVERYLONGLISTFILENAME.MSP", 21), "AVERYLONGLISTFILEN...");
  EXPECT_EQ(r::FileCell("NOEXT", 21), "NOEXT");
}

TEST_F(SearchReportsTest, ShortTargetListTableRowsAndSkippedMatches) {
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  STRUCT_LIST_SPT* entry = nullptr;
  {
    // The list is closed at the end of the block. The entry it read is then given to spt.
    CAccessMSPFile list(0);
    ASSERT_TRUE(list.Open(kLibrary));
    entry = list.ReadSpectrum(1);
  }
  ASSERT_TRUE(spt && entry);
  PlusSpt_InitListSpt(spt, entry);
  char paths[1][260] = {};
  std::strcpy(paths[0], kLibrary);
  LIST_FILE_TABLE files{1, paths};
  // The first match is entry index 2, which prints as 3 and holds the long name. The second is
  // index 0, Chlorobenzene. The last match is the one the skip check below expects to miss, since
  // its file index lies beyond the one-file table.
  STRUCT_TLS_MATCH matches[3] = {{0, 0, 2, 640, 702}, {1, 0, 0, 900, 911}, {2, 4, 0, 1, 1}};
  STRUCT_TLS_SEARCH s{};
  s.spectrum = spt;
  s.files = &files;
  s.mode.mode = 'I';
  s.threshold = 500;
  s.maxMatches = 3;
  s.matchCount = 3;
  s.matches = matches;
  ASSERT_EQ(RPTS_MakeShortTargetListSearchASpectrum(name_, &prefs_, &s, 1, 3), 1);
  PlusSpt_Free(spt);
  const std::vector<Text> texts = AllTexts();
  EXPECT_TRUE(Has(texts, "Target List Search a Spectrum"));
  EXPECT_NE(Find(texts, "Chlorobenzene"), nullptr);
  // A 34-character name cell cut without dots, as in FitCell with false.
  EXPECT_NE(Find(texts, std::string(34, 'x')), nullptr);  // a long name without dots
  EXPECT_NE(Find(texts, "MAINLIB.MSP"), nullptr);
  EXPECT_NE(Find(texts, "     3"), nullptr);  // entry index 2 printed from 1
  // The match whose file lies beyond the table is skipped.
  int rows = 0;
  for (const Text& t : texts)
    if (t.text == "   3") ++rows;
  // No row numbered 3, so the third match left no row behind.
  EXPECT_EQ(rows, 0);
}

TEST(IndexPrinting, AbortCodes) {
  // Codes -1 to -5 return 0. Zero, positive codes and -6 return 1.
  for (int code : {-1, -2, -3, -4, -5}) EXPECT_EQ(AbortPrintingReports6(nullptr, code), 0) << code;
  for (int code : {0, 1, -6, 100}) EXPECT_EQ(AbortPrintingReports6(nullptr, code), 1) << code;
}

TEST_F(SearchReportsTest, IndexesPrintOneDocumentEach) {
  SetPrintJobOutput("C:\\Data\\index.pdf");
  // Four print calls and four jobs. A range past the end gives "(deleted)" rows, a start after its
  // end gives an empty document, and a missing file still counts as a job.
  PrintListFileIndex(kLibrary, 1, 3, &prefs_);
  PrintNistLibraryIndex(&defs_, 1, 2, 6, &prefs_);  // beyond the end: "(deleted)" rows
  PrintListFileIndex(kLibrary, 3, 1, &prefs_);      // nothing to print: an empty document
  PrintListFileIndex("C:\\Data\\NONE.MSP", 1, 3, &prefs_);
  EXPECT_EQ(GetPrintJobCount(), 4);
  SetPrintJobOutput(nullptr);
  EXPECT_TRUE(std::filesystem::exists(win::paths::ToHost("C:\\Data\\index.pdf")));
}

TEST_F(SearchReportsTest, LogReportsOfARun) {
  const std::string run = "C:\\Data\\RUN1.KMS";
  msfix::RunPlan plan;
  plan.scans = 200;
  // A 200-scan run file. The three log makers append to the one reports file, and the work file is
  // freed before the pages are read.
  ASSERT_TRUE(msfix::WriteMsDataFile(run, plan, nullptr));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(run.c_str(), 0);
  ASSERT_NE(wf, nullptr);
  EXPECT_EQ(RPTS_MakeLogReport(name_, &prefs_, wf), 1);
  EXPECT_EQ(RPTS_MakeMSLogReport(name_, &prefs_, wf, nullptr, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1), 1);
  EXPECT_EQ(RPTS_MakeDorlLogReport(name_, &prefs_, wf), 1);
  FreeWorkFileStruct(wf);
  const std::vector<Text> texts = AllTexts();
  // The file path is printed in upper case.
  EXPECT_TRUE(Has(texts, "Log of File:  C:\\DATA\\RUN1.KMS"));
  EXPECT_TRUE(Has(texts, "Acquisition Segment Information"));
  // A null work file makes nothing and returns 0.
  EXPECT_EQ(RPTS_MakeLogReport(name_, &prefs_, nullptr), 0);
}

TEST_F(SearchReportsTest, ListSearchReportsEachListSpectrumWithItsMatch) {
  // The library doubles as the list file: spectrum 1 matched entry 1,
  // spectrum 2 nothing, spectrum 3 a deleted entry.
  int32_t matched[3] = {1, 0, -4};
  int16_t libraries[3] = {1, 1, 1};
  int32_t forward[3] = {955, 0, 0}, reverse[3] = {961, 0, 0}, probability[3] = {9000, 0, 0};
  STRUCT_MSP_SEARCH m = ListSearch(3, matched, libraries, forward, reverse, probability);
  ASSERT_EQ(RPTS_MakeMSPHitListReport(name_, 0, &prefs_, &m, 0), 1);
  const std::vector<Text> texts = AllTexts();
  EXPECT_TRUE(Has(texts, "Search NIST Libraries for spectra in Spectrum List File"));
  EXPECT_TRUE(Has(texts, "File: c:\\data\\mainlib.msp"));
  EXPECT_TRUE(Has(texts, "List Search Parameters"));
  EXPECT_TRUE(Has(texts, "1.  R.Match: 961,  F.Match: 955,  Probability: 90.00"));
  EXPECT_TRUE(Has(texts, "2.  No Match"));
  EXPECT_TRUE(Has(texts, "3.  Deleted Match"));
  EXPECT_TRUE(Has(texts, "Match Spectrum 1 from "));
  EXPECT_TRUE(Has(texts, "Target Spectrum 1 from mainlib.msp"));
  // No list spectra: the header page alone.
  m.count = 0;
  DeleteFileA(kReports);
  {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
  }
  ASSERT_EQ(RPTS_MakeMSPHitListReport(name_, 0, &prefs_, &m, 0), 1);
  EXPECT_EQ(Pages(), 1);
  EXPECT_FALSE(Has(AllTexts(), "1.  "));
}

TEST_F(SearchReportsTest, ListSpectraCarryTheSynonymsOfTheirReplicateFile) {
  constexpr char kList[] = "C:\\Data\\WATER.MSP";
  std::vector<std::pair<uint32_t, uint32_t>> refs;
  // Two replicate records. refs receives each record's pair of numbers, which the entries' "CID:"
  // detail lines then refer to.
  ASSERT_TRUE(msfix::WriteCidFile("C:\\Data\\WATER.CID",
                                  {{"1,2,4-Trichlorobenzene", "Benzene, 1,2,4-trichloro-", "unsym-Trichlorobenzene"},
                                   {"Toluene"}},
                                  &refs));
  msfix::LibrarySpectrum saved{"1,2,4-Trichlorobenzene", "C6H3Cl3", "120-82-1", 180,
                               {{180, 999}, {182, 971}, {145, 381}}, {}, {}};
  // The first record lists the entry's own name and two others, so the list entry prints
  // "Synonyms:  2" and both other names.
  saved.details = {"CID: " + std::to_string(refs[0].first) + " " + std::to_string(refs[0].second)};
  // The second entry's replicate entry names it alone: no synonyms.
  msfix::LibrarySpectrum plain{"Toluene", "C7H8", "108-88-3", 92, {{91, 999}, {92, 610}}, {}, {}};
  plain.details = {"CID: " + std::to_string(refs[1].first) + " " + std::to_string(refs[1].second)};
  ASSERT_TRUE(msfix::WriteMspLibrary(kList, {saved, plain}));
  int32_t matched[2] = {1, 2};
  int16_t libraries[2] = {1, 1};
  int32_t forward[2] = {955, 900}, reverse[2] = {961, 910}, probability[2] = {9000, 8000};
  STRUCT_MSP_SEARCH m = ListSearch(2, matched, libraries, forward, reverse, probability, kList);
  ASSERT_EQ(RPTS_MakeMSPHitListReport(name_, 0, &prefs_, &m, 0), 1);
  const std::vector<Text> texts = AllTexts();
  // The library hits say "Synonyms:  None" of their own; the list entries
  // count theirs, and the entry whose replicate entry names it alone has none.
  std::vector<std::string> synonymLines;
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i].text.rfind("Synonyms:  ", 0) == 0 && texts[i].text != "Synonyms:  None")
      synonymLines.push_back(texts[i].text);
  ASSERT_EQ(synonymLines.size(), 1u);
  EXPECT_EQ(synonymLines[0], "Synonyms:  2");
  EXPECT_TRUE(Has(texts, "Benzene, 1,2,4-trichloro-"));
  EXPECT_TRUE(Has(texts, "unsym-Trichlorobenzene"));
}

TEST_F(SearchReportsTest, AQuantitationSpectrumIsTitledWithItsEntryAndLibrary) {
  // One pair is held in the struct and one is added, for pairCount 2.
  auto* tic = static_cast<STRUCT_TIC_SPT*>(AllocBlock(sizeof(STRUCT_TIC_SPT) + sizeof(TOL_PAIR)));
  ASSERT_NE(tic, nullptr);
  std::strcpy(tic->name, "Naphthalene");
  std::strcpy(tic->dataFile, "QUANREF");
  tic->entryNumber = 42;
  tic->pairCount = 2;
  tic->pairs[0] = TOL_PAIR{128, 999};
  tic->pairs[1] = TOL_PAIR{102, 70};
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  PlusSpt_InitTicSpt(spt, tic);
  const std::vector<std::string> lines = report_text::Render(
      [&](CReportOutput* out) { r::WriteSpectrumHeader(*out, spt, "Target", 0); }, "C:\\Data\\tic.txt");
  PlusSpt_Free(spt);
  ASSERT_FALSE(lines.empty());
  // The name is shortened as the other sources are, in lower case.
  EXPECT_EQ(report_text::Trim(lines[0]), "Target Spectrum 42 from quanref Library");
  bool named = false;
  for (const std::string& l : lines) named = named || l.find("Name:") != std::string::npos;
  EXPECT_TRUE(named);  // the details block follows
}

TEST_F(SearchReportsTest, ChromatogramSearchMarksFoundPeaksOrSaysNoMatches) {
  const std::string run = "C:\\Data\\RUN2.KMS";
  msfix::RunPlan plan;
  plan.scans = 300;
  msfix::RunTruth truth;
  ASSERT_TRUE(msfix::WriteMsDataFile(run, plan, &truth));
  ASSERT_FALSE(truth.compounds.empty());
  char paths[1][260] = {};
  std::strcpy(paths[0], kLibrary);
  LIST_FILE_TABLE files{1, paths};
  // Peak 0 is never found. Peak 1 copies it and adds the first compound's time, scan 57 and the
  // two scores.
  STRUCT_TLS_PEAK_MATCH peaks[2] = {};
  peaks[0].file = 0;
  peaks[0].entry = 1;
  peaks[0].found = 0;
  peaks[1] = peaks[0];
  peaks[1].time = truth.compounds[0].retentionTime;
  peaks[1].scan = 57;
  peaks[1].reverse = 810;
  peaks[1].forward = 790;
  STRUCT_PS plot{};
  KELT_InitMergedChanList(&plot.chanList);
  STRUCT_TLS_CHRO_SEARCH s{};
  std::strcpy(s.dataFile, run.c_str());
  s.files = &files;
  s.mode.mode = 'I';
  s.threshold = 600;
  s.timeFrom = 2;
  s.timeTo = 12;
  s.plot = &plot;
  s.peakCount = 2;
  s.peaks = peaks;
  ASSERT_EQ(RPTS_MakeTargetListSearchChromatogram(name_, &prefs_, &s), 1);
  std::vector<Text> texts = AllTexts();
  EXPECT_TRUE(Has(texts, "No Matches"));
  // With nothing found the report still prints the run's blocks, here the scan functions and the
  // threshold, with "No Matches".
  EXPECT_TRUE(Has(texts, "Scan Functions:"));
  EXPECT_TRUE(Has(texts, "Match Threshold:"));
  peaks[1].found = 1;
  DeleteFileA(kReports);
  {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
  }
  ASSERT_EQ(RPTS_MakeTargetListSearchChromatogram(name_, &prefs_, &s), 1);
  texts = AllTexts();
  EXPECT_FALSE(Has(texts, "No Matches"));
  // Entry 1 prints as "# 2", i.e. counted from 1, with the scores and scan of peak 1.
  EXPECT_TRUE(Has(texts, "Search Spectrum: # 2 from MAINLIB.MSP (R.Match: 810, F.Match: 790, Scan: 57"));
  // A data file that is not there: the title and "No Matches" only when nothing was found.
  std::strcpy(s.dataFile, "C:\\Data\\NONE.KMS");
  peaks[1].found = 0;
  DeleteFileA(kReports);
  {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
  }
  ASSERT_EQ(RPTS_MakeTargetListSearchChromatogram(name_, &prefs_, &s), 1);
  texts = AllTexts();
  EXPECT_TRUE(Has(texts, "No Matches"));
  EXPECT_FALSE(Has(texts, "Match Threshold:"));
}

TEST_F(SearchReportsTest, SpectraReportOfTwoEntriesWithMatchValuesAndDifference) {
  // Two entries that share their base peak, so that they match in part.
  STRUCT_SPT_PLUS* a = r::LibraryEntrySpectrum(&defs_, 1, 2);
  STRUCT_SPT_PLUS* b = r::LibraryEntrySpectrum(&defs_, 1, 3);
  ASSERT_TRUE(a && b);
  prefs_.sptsReport.flags[0] = 1;
  prefs_.sptsReport.flags[2] = prefs_.sptsReport.flags[3] = 1;
  prefs_.sptsPlots.showStructures = 1;
  // All-zero plot ranges.
  const double ranges[8] = {};
  // The plot tells its match values too; the header adds a line of its own
  // only when the preferences ask for them.
  int matchLines[2] = {};
  for (int16_t flag : {0, 1}) {
    DeleteFileA(kReports);
    {
      CRptsFileHandler file(nullptr);
      ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
    }
    prefs_.sptsReport.flags[1] = flag;
    EXPECT_EQ(RPTS_MakeSpectraReport(name_, &prefs_, a, b, ranges, 1), 1);
    const std::vector<Text> texts = AllTexts();
    for (const Text& t : texts)
      if (t.text.rfind("R.Match: ", 0) == 0) ++matchLines[flag];
    EXPECT_TRUE(Has(texts, "Entry 2 from "));
    EXPECT_TRUE(Has(texts, "Target Spectrum 2 from "));
    EXPECT_TRUE(Has(texts, "Match Spectrum 3 from "));
    EXPECT_TRUE(Has(texts, "Synonyms:  None"));
    EXPECT_TRUE(Has(texts, "Difference Spectrum (Straight Subtraction)"));
  }
  // Setting flags[1] adds exactly one "R.Match:" line to the header. The plot prints its own match
  // line either way.
  EXPECT_EQ(matchLines[1], matchLines[0] + 1);
  PlusSpt_Free(a);
  PlusSpt_Free(b);
}

TEST_F(SearchReportsTest, TextListReportNumbersEveryListSpectrum) {
  prefs_.sptsReport.flags[0] = 1;
  EXPECT_EQ(RPTS_MakeTextListReport(name_, &prefs_, kLibrary), 1);
  const std::vector<Text> texts = AllTexts();
  EXPECT_TRUE(Has(texts, "List File:  mainlib.msp"));
  // The third name is the 85-character one, so only the start of its label is checked.
  for (const char* label : {"1. Spectrum 1 from mainlib.msp", "2. Spectrum 2 from mainlib.msp", "3. Spectrum 3 from"})
    EXPECT_TRUE(Has(texts, label)) << label;
  // A list that cannot be opened: the report ends with the error text.
  DeleteFileA(kReports);
  {
    CRptsFileHandler file(nullptr);
    ASSERT_EQ(file.MakeThisNewFile(kReports), 1);
  }
  // A list that will not open still returns 1. The stored report ends with the error text.
  EXPECT_EQ(RPTS_MakeTextListReport(name_, &prefs_, "C:\\Data\\NONE.MSP"), 1);
  EXPECT_TRUE(Has(AllTexts(), "REPORT TERMINATED - ERROR OCCURRED"));
}

// A list entry reads as the list writer wrote it, whatever its base peak:
// the ion table prints the counts, and 999 only in its normalised column.
TEST_F(SearchReportsTest, TextListReportPrintsListIntensitiesAsWritten) {
  constexpr char kList[] = "C:\\Data\\PHENYL.MSP";
  std::vector<msfix::LibrarySpectrum> list(1);
  list[0] = {"Phenyl", "", "", 0, {{50, 300}, {51, 650}, {77, 120}}};
  ASSERT_TRUE(msfix::WriteMspLibrary(kList, list));
  prefs_.sptsReport.flags[0] = 1;
  ASSERT_EQ(RPTS_MakeTextListReport(name_, &prefs_, kList), 1);
  const std::vector<Text> texts = AllTexts();
  std::string rows;
  for (const Text& t : texts)
    if (t.text.find('|') != std::string::npos) rows += "[" + t.text + "]\n";
  // Normalised to the base peak 650: 300 × 999 / 650 = 461.08, shown as 461, and 120 × 999 / 650 =
  // 184.43, shown as 184. The counts column keeps 650, so no row reads "999 999".
  EXPECT_TRUE(Has(texts, "|   51.0        650 999 ")) << "the base peak as acquired\n" << rows;
  EXPECT_TRUE(Has(texts, "|   50.0        300 461 "));
  EXPECT_TRUE(Has(texts, "|   77.0        120 184 "));
  EXPECT_FALSE(Has(texts, "999 999"));
}

// A spectrum's header line: the prefix, two blanks and the title (a TIC
// spectrum without one is "TIC"), at the column and line given; the next
// line back.
TEST_F(SearchReportsTest, ASpectrumHeaderLineFollowsItsPrefix) {
  // A TIC spectrum with no title.
  STRUCT_SPT_PLUS tic{};
  tic.kind = SPT_KIND_TIC;
  struct Case {
    const char* prefix;
    const char* text;
  } cases[] = {{"Background", "Background  TIC"}, {"", "TIC"}, {nullptr, "TIC"}};
  CMPage* page = MPM_InitMetaPageMaker(&prefs_, 80, 60, 0);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(MPM_StartNewPage(page, 0));
  int16_t line = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each call writes one line and returns the next line number. A null spectrum writes nothing
    // and returns the line it was given.
    const int16_t next = MPM_AddSpectrumHeaderLine(page, line, 4, &tic, c.prefix);
    EXPECT_EQ(next, line + 1);
    line = next;
  }
  EXPECT_EQ(MPM_AddSpectrumHeaderLine(page, line, 4, nullptr, "x"), line);  // no spectrum: no line
  ASSERT_TRUE(MPM_SavePageInMSRFile(page, kReports, 1, 0, "Header"));
  MPM_FreeMetaPageMaker(page);
  const Played p = Page(0);
  std::vector<std::string> texts;
  for (const Text& t : p.texts) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Background  TIC", "TIC", "TIC"}));
  // One line apart, at one column.
  ASSERT_EQ(p.texts.size(), 3u);
  // Same column, with equal steps down the page.
  EXPECT_EQ(p.texts[0].x, p.texts[1].x);
  EXPECT_LT(p.texts[0].y, p.texts[1].y);
  EXPECT_EQ(p.texts[1].y - p.texts[0].y, p.texts[2].y - p.texts[1].y);
}

}  // namespace

TEST_F(SearchReportsTest, AScanOfARunWithAMethodPrintsItsDescriptions) {
  struct Case {
    const char* method;
    // The method, segment and channel texts that a described run prints.
    bool described;  // method, segment and channel texts: three or more
  };
  for (const Case& c : {Case{"Semivolatiles, full scan", true}, Case{"", false}}) {
    const std::string run = "C:\\Data\\METHOD.KMS";
    msfix::RunPlan plan;
    plan.scans = 120;
    // One segment with its own description. Only the method text differs between the two cases.
    plan.segments = {{1.0, 1, ""}};
    plan.segmentDescriptions = {"EI scan of the analytes"};
    plan.method = c.method;
    ASSERT_TRUE(msfix::WriteMsDataFile(run, plan, nullptr));
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(run.c_str(), 0);
    ASSERT_NE(wf, nullptr);
    // Scan 10's spectrum is made before the work file is freed. The spectrum then gets the run
    // path, from which it reads the descriptions.
    STRUCT_TOL_SPT* tol = TOL_MakeSpectrumFromScan(wf, 10);
    FreeWorkFileStruct(wf);
    ASSERT_NE(tol, nullptr);
    auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
    PlusSpt_InitTolSpt(spt, tol, run.c_str());
    int written = 0;
    const std::vector<std::string> lines = report_text::Render(
        [&](CReportOutput* out) {
          // A single blank separator makes the text report come out in plain columns.
          std::snprintf(out->Separator, sizeof out->Separator, " ");  // a text report of columns
          written = r::WriteMethodDescription(*out, spt, 0);
        },
        "C:\\Data\\method.txt");
    PlusSpt_Free(spt);
    EXPECT_EQ(written, 1);
    std::vector<std::string> trimmed;
    for (const std::string& l : lines) trimmed.push_back(report_text::Trim(l));
    auto has = [&](const std::string& t) { return std::find(trimmed.begin(), trimmed.end(), t) != trimmed.end(); };
    if (c.described) {
      EXPECT_TRUE(has("Method Description:  Semivolatiles, full scan"));
      EXPECT_TRUE(has("Segment Description:  EI scan of the analytes"));
      EXPECT_TRUE(has("Scan 1 Channel Description:  40.0-400.0"));
    } else {
      // Too little to describe: the data file's own description lines.
      EXPECT_FALSE(has("Method Description:  "));
      EXPECT_FALSE(trimmed.empty());
    }
    // Every line fits within 75 characters once trimmed.
    for (const std::string& l : lines) EXPECT_LE(report_text::Trim(l).size(), 75u) << l;
  }
}

namespace {

// The texts of every page, in order, as one string to compare.
std::string HitReportPageTexts(const std::vector<Text>& texts) {
  // Each text goes with its position, so a moved text shows up as a difference just as a missing
  // one does.
  std::string out;
  for (const Text& t : texts) out += std::to_string(t.x) + "," + std::to_string(t.y) + " " + t.text + "\n";
  return out;
}

}  // namespace

// The hit, list and target-list reports at every read of the library, the
// list and the reports file they read, and past chosen bytes: each makes
// the pages it makes without the failure, or fails (0, or its last page
// ends with the stop text), never a table without the hits it could not
// read.
TEST_F(SearchReportsTest, ReportsOfHitsAreWholeOrEndWithTheStopText) {
  char paths[1][260] = {};
  std::strcpy(paths[0], kLibrary);
  LIST_FILE_TABLE files{1, paths};
  // All three matches fall within the one-file table, so a whole run prints three rows.
  STRUCT_TLS_MATCH matches[3] = {{0, 0, 2, 640, 702}, {1, 0, 0, 900, 911}, {2, 0, 1, 500, 520}};
  auto* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  STRUCT_LIST_SPT* entry = nullptr;
  {
    CAccessMSPFile list(0);
    ASSERT_TRUE(list.Open(kLibrary));
    entry = list.ReadSpectrum(1);
  }
  ASSERT_TRUE(spt && entry);
  PlusSpt_InitListSpt(spt, entry);
  STRUCT_TLS_SEARCH tls{};
  tls.spectrum = spt;
  tls.files = &files;
  tls.mode.mode = 'I';
  tls.threshold = 500;
  tls.maxMatches = 3;
  tls.matchCount = 3;
  tls.matches = matches;
  int32_t matched[3] = {1, 3, 2};
  int16_t libraries[3] = {1, 1, 1};
  int32_t forward[3] = {955, 700, 650}, reverse[3] = {961, 720, 660}, probability[3] = {9000, 500, 400};
  STRUCT_MSP_SEARCH list = ListSearch(3, matched, libraries, forward, reverse, probability);
  prefs_.sptsReport.flags[0] = 1;
  const struct {
    const char* name;
    std::function<int32_t()> make;
  } makers[] = {
      {"top ten", [&] { return RPTS_MakeNISTSearchTopTenReport(name_, &prefs_, &search_); }},
      {"list hits", [&] { return RPTS_MakeMSPHitListReport(name_, 0, &prefs_, &list, 0); }},
      {"short target list", [&] { return RPTS_MakeShortTargetListSearchASpectrum(name_, &prefs_, &tls, 1, 3); }},
      {"long target list", [&] { return RPTS_MakeLongTargetListSearchASpectrum(name_, &prefs_, &tls, 1, 3); }},
      {"text list", [&] { return RPTS_MakeTextListReport(name_, &prefs_, kLibrary); }},
  };
  struct Lift {
    // Clears any planned failure even when an assertion leaves the test early, so later tests read
    // normally.
    ~Lift() { win::faults::PlanReadFailure(0); }
  } lift;
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.name);
    // One run of the maker into a new reports file: its pages' texts, or
    // empty when it failed.
    int64_t lastReads = 0;
    // The failure is planned only around the maker. It is cleared before the pages are read back,
    // so that reading them is not cut short. A result of 0 or the stop text counts as a failure,
    // and a failed run returns an empty string.
    const auto run = [&](uint64_t past, int64_t at, bool* failed) {
      DeleteFileA(kReports);
      {
        CRptsFileHandler file(nullptr);
        EXPECT_EQ(file.MakeThisNewFile(kReports), 1);
      }
      win::faults::PlanReadFailure(past, at);
      const int32_t made = maker.make();
      lastReads = win::faults::CountsSoFar().reads;
      win::faults::PlanReadFailure(0);
      const std::vector<Text> texts = AllTexts();
      *failed = made == 0 || Has(texts, "REPORT TERMINATED - ERROR OCCURRED");
      return *failed ? std::string() : HitReportPageTexts(texts);
    };
    bool failed = false;
    // INT64_MAX plans no failure. This run gives the full report and the total number of reads it
    // makes.
    const std::string whole = run(0, INT64_MAX, &failed);
    // The count is copied, because every later run overwrites lastReads.
    const int64_t reads = lastReads;
    ASSERT_FALSE(failed);
    ASSERT_GT(reads, 0);
    int failures = 0;
    // The failure is placed at each read in turn and once past the last. Every run must either
    // fail outright or match the full report.
    for (int64_t n = 1; n <= reads + 1; ++n) {
      SCOPED_TRACE(n);
      const std::string pages = run(0, n, &failed);
      if (failed) {
        ++failures;
      } else {
        EXPECT_EQ(pages, whole) << "a report with less, given as done";
      }
    }
    // At least one placement must fail, or the read failures never reached these makers.
    EXPECT_GT(failures, 0);
    // Failing past chosen byte offsets instead of a read count. A run that does not fail must
    // still match the full report.
    for (uint64_t past : {uint64_t{1}, uint64_t{64}, uint64_t{300}}) {
      SCOPED_TRACE("past byte " + std::to_string(past));
      const std::string pages = run(past, 0, &failed);
      if (!failed) {
        EXPECT_EQ(pages, whole);
      }
    }
  }
  PlusSpt_Free(spt);
}
