// The open dialogs that preview method and reports files, and the method
// sections they are built on, driven as a user would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/last_files.h"
#include "common/section_stems.h"
#include "common/tests/kelt_test_root.h"
#include "dialogs/method_file_open_dialog.h"
#include "dialogs/method_sections.h"
#include "dialogs/text_lines.h"
#include "msfixtures.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "reportpages/reports_file.h"
#include "reportpages/reports_file_open_dialog.h"
#include "testing/read_failure_sweep.h"
#include "win/win_commctrl.h"
#include "win/win_faults.h"
#include "win/win_paths.h"
#include "win/win_script.h"
#include "win/win_stdio.h"

namespace {

namespace ws = win::script;

// The first cells of a list view's rows, and a click on one row.
std::vector<std::string> ListViewRows(HWND dialog, int id) {
  // Each row's text is read with a zeroed LVITEMA, so iSubItem is 0 and only the first column
  // comes back; the 128-byte buffer caps each cell at 127 characters.
  std::vector<std::string> rows;
  HWND list = GetDlgItem(dialog, id);
  const LRESULT n = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[128] = {};
    LVITEMA item{};
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    rows.emplace_back(text);
  }
  return rows;
}
// Clicks a row at the spot where a user would, rather than setting the selection by message, so
// the hook's click handling runs.
void PickRow(HWND dialog, int id, int row) {
  HWND list = GetDlgItem(dialog, id);
  RECT r{};
  // LVM_GETITEMRECT reads which part of the row to measure from rect.left, so LVIR_BOUNDS must be
  // stored there before the message is sent.
  r.left = LVIR_BOUNDS;
  SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  // Four pixels in from the row's left edge, halfway down, lands in the first cell of the row.
  win::script::Click(list, r.left + 4, (r.top + r.bottom) / 2);
}

// Writes the text in binary mode so that CR, LF and other bytes reach the reader unchanged. The
// flag chooses the method reader or the log reader, and the log reader is called with its filter
// off. Every call rewrites the same path, so each call reads only its own text.
std::vector<std::string> LinesOf(const std::string& text, bool method) {
  const std::string path = "C:\\Text\\t.txt";
  std::filesystem::create_directories(win::paths::ToHost("C:\\Text"));
  std::FILE* f = win::crt::OpenStream(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::vector<std::string> lines;
  if (method) kelt::dlg::ReadMethodTextFile(path.c_str(), lines);
  else kelt::dlg::ReadLogTextFile(path.c_str(), false, lines);
  return lines;
}

using TextLinesTest = KeltRootTest;

// Worked case: the 150 x's come back as a 99-character line and a 51-character line. The tab
// becomes four spaces, and \x01 and \xe9 are dropped, giving "    AZ". The three empty lines after
// it fold into one line of two spaces, which makes five lines in all.
TEST_F(TextLinesTest, MethodTextsAreCutWidenedAndBlankRunsFolded) {
  const std::string long150(150, 'x');
  const auto lines = LinesOf(long150 + "\n\tA\x01\xe9Z\n\n\n\nend\n", true);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].size(), 99u);
  EXPECT_EQ(lines[1].size(), 51u);
  EXPECT_EQ(lines[2], "    AZ");
  EXPECT_EQ(lines[3], "  ");  // three blank lines show as one
  EXPECT_EQ(lines[4], "end");
}

TEST_F(TextLinesTest, LogTextsEndLinesAtAnyLineEnd) {
  // CRLF, a lone CR and a lone LF each end a line. The empty line between c and last shows as two
  // spaces, and the last line is kept although no line end follows it.
  const auto lines = LinesOf("a\r\nb\rc\n\nlast", false);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "  ", "last"}));
  std::vector<std::string> block;
  // The block "one\r\ntwo\n\rthree" is 15 characters long. "\n\r" counts as a single break, so no
  // empty line appears between two and three.
  kelt::dlg::SplitTextBlock("one\r\ntwo\n\rthree", 15, block);
  EXPECT_EQ(block, (std::vector<std::string>{"one", "two", "three"}));
}

// With the filter on, the "Run" line before the starred heading is dropped. Lines are kept only up
// to the "==========" heading, so "not shown" never appears.
TEST_F(TextLinesTest, AcquisitionFilterKeepsOnlyItsBlock) {
  const std::string path = "C:\\Text\\acq.txt";
  std::filesystem::create_directories(win::paths::ToHost("C:\\Text"));
  std::FILE* f = win::crt::OpenStream(path.c_str(), "wb");
  std::fputs("Run\n********** Acquisition Method **********\nscan 50-500\n========== Tune\nnot shown\n", f);
  std::fclose(f);
  std::vector<std::string> lines;
  ASSERT_TRUE(kelt::dlg::ReadLogTextFile(path.c_str(), true, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"********** Acquisition Method **********", "scan 50-500"}));
}

class MethodFileTest : public KeltRootTest {
 protected:
  // Each test starts from a freshly written method file, and the last-files record is cleared.
  // Checks on methodFile therefore see only what this test's dialog stored.
  void SetUp() override {
    KeltRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Methods"));
    msfix::DHPlan plan;
    msfix::DHTruth truth;
    ASSERT_TRUE(msfix::WriteMethodFile(win::paths::ToHost(kMethod), plan, &truth));
    std::memset(KELT_GetKeltLastFiles(), 0, sizeof(STRUCT_LAST_FILES));
  }
  void TearDown() override {
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  // A second module's peak table: a copy of the first one's.
  void AddSecondModule() {
    // The claim is held across both the read and the write of the sections. The module-1 peak
    // table's bytes are copied under the same stem, with the address field changed from 0001 to
    // 0002.
    const orvik::FileClaim claim(kMethod);
    ASSERT_TRUE(claim.held());
    HSECTION from = OpenSectionReadOnly(kMethod, "PeakTable.0017.0001.1", nullptr);
    ASSERT_NE(from, nullptr);
    std::vector<uint8_t> bytes(GetSectionSize(from));
    ASSERT_EQ(ReadSection(from, bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    CloseReadSection(from);
    HSECTION to = CreateSection(kMethod, "PeakTable.0017.0002.1", nullptr);
    ASSERT_NE(to, nullptr);
    EXPECT_TRUE(WriteSection(to, bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(CloseSection(to));
  }
  // The hook's own dialog is found as the parent of its group control inside the common dialog.
  // The result is nullptr if the common dialog has no hook group.
  static HWND Hook(HWND common) {
    HWND group = ws::FindById(common, IDC_SMF_GROUP);
    return group ? GetParent(group) : nullptr;
  }
  // edt1 is the common dialog's file-name field. Pumping until idle lets the hook react to the
  // typed name before the caller reads any fields.
  static void TypeName(HWND common, const char* name) {
    SetDlgItemTextA(common, edt1, name);
    ws::PumpUntilIdle();
  }
  static constexpr const char* kMethod = "C:\\Methods\\quant.mth";
};

TEST_F(MethodFileTest, SectionsByStemCarryTheirModules) {
  AddSecondModule();
  // After AddSecondModule the stem matches two sections. The 0017 and 0001/0002 parts of the
  // section names come back as moduleId 0x17 and moduleAddress 1 and 2.
  STRUCT_SECTION_ARRAY* a = KELT_GetSectionsFromStem(kMethod, "PeakTable");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 2);
  EXPECT_EQ(a->entries[0].moduleId, 0x17);
  EXPECT_EQ(a->entries[0].moduleAddress, 1);
  EXPECT_EQ(a->entries[1].moduleAddress, 2);
  // "Method." does not match "MethodPDs..." : the period is compared.
  EXPECT_EQ(KELT_GetSectionsFromStem(kMethod, "Method."), nullptr);
  char line[200];
  std::strcpy(a->title, "Peak Table");
  // Entry 1 is the address-2 copy, so its line names address 2, with the title set just above.
  FormatSectionLine(a, 1, line, sizeof line);
  EXPECT_STREQ(line, "Triple Quadrupole MS Peak Table at Address 2");

  // "Select" untouched gives the first; a picked line gives its index.
  int16_t chosen = -1;
  // The callback runs on the next dialog that is shown, which here is the one Dlg_SelectSection
  // opens. Pressing OK without picking anything returns the first entry.
  ws::OnNextDialog([](HWND d) {
    EXPECT_EQ(ws::Text(d), "Import Method Section");
    EXPECT_EQ(ws::ListItems(d, IDC_SS_LIST).size(), 2u);
    ws::PressButton(d, IDOK);
  });
  EXPECT_TRUE(Dlg_SelectSection(a, &chosen));
  EXPECT_EQ(chosen, 0);
  ws::OnNextDialog([](HWND d) {
    ws::PickItem(d, IDC_SS_LIST, 1);
    ws::PressButton(d, IDOK);
  });
  EXPECT_TRUE(Dlg_SelectSection(a, &chosen));
  EXPECT_EQ(chosen, 1);
  // Cancel returns false and still leaves chosen at 0, not at the 1 from the previous pick.
  ws::OnNextDialog([](HWND d) { ws::PressButton(d, IDCANCEL); });
  EXPECT_FALSE(Dlg_SelectSection(a, &chosen));
  EXPECT_EQ(chosen, 0);
  // An array with nothing in it offers nothing to choose.
  const int16_t count = a->count;
  // The count is zeroed only for this check and restored before the free, so the free sees the
  // real count. Even with count 0, chosen is reset from 5 to 0.
  a->count = 0;
  chosen = 5;
  EXPECT_FALSE(Dlg_SelectSection(a, &chosen));
  EXPECT_EQ(chosen, 0);
  a->count = count;
  KELT_FreeSectionArray(a);
  EXPECT_FALSE(Dlg_SelectSection(nullptr, &chosen));
}

TEST_F(MethodFileTest, PreviewShowsEachModulesPartAndSelectTakesTheFile) {
  AddSecondModule();
  char path[260] = "";
  std::string title, file;
  std::vector<std::string> handling, calibration;
  bool selectBefore = true;
  // The callback records the title, the Select state before any name is typed, the completed file
  // name and both lists, then presses Select.
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    title = ws::Text(d);
    HWND hook = Hook(d);
    ASSERT_NE(hook, nullptr);
    selectBefore = IsWindowEnabled(GetDlgItem(hook, IDC_SMF_SELECT));
    TypeName(d, "quant");  // ".mth" completes the name
    file = ws::GetField(hook, IDC_SMF_FILE);
    handling = ws::ListItems(hook, IDC_SMF_LIST);
    ws::PressButton(hook, IDC_SMF_CALIBRATION);
    ws::PumpUntilIdle();
    calibration = ws::ListItems(hook, IDC_SMF_LIST);
    ws::PressButton(hook, IDC_SMF_SELECT);
    ws::PumpUntilIdle();
  });
  // A title index of 5 is passed to exercise the fallback checked on the next line, and success
  // returns 1.
  EXPECT_EQ(Dlg_SelectMethodFile(nullptr, 0, 0, 5, path, "C:\\Methods"), 1);
  EXPECT_EQ(title, "Select MS Data Handling Method");  // an index outside 0..2 is 0
  EXPECT_FALSE(selectBefore);
  EXPECT_EQ(file, "quant.mth");
  // Two modules: two blocks, each opened by its heading.
  const std::string stars(85, '*');
  std::vector<size_t> headings;
  for (size_t i = 0; i + 2 < handling.size(); ++i)
    if (handling[i] == stars && handling[i + 2] == stars) headings.push_back(i);
  ASSERT_EQ(headings.size(), 2u);
  EXPECT_EQ(handling[headings[0] + 1], "Module Triple Quadrupole MS at address 1.");
  EXPECT_EQ(handling[headings[1] + 1], "Module Triple Quadrupole MS at address 2.");
  // More than four lines between the two headings means the first module's own text appears before
  // the second heading.
  EXPECT_GT(headings[1], headings[0] + 4);  // the first module's text lies between
  ASSERT_FALSE(calibration.empty());
  EXPECT_EQ(calibration[0], stars);
  EXPECT_STREQ(path, kMethod);
  // Taking the file also records it as the last method file.
  EXPECT_STREQ(KELT_GetKeltLastFiles()->methodFile, kMethod);
}

// The preview at every read: each module's part and calibration rows as
// the whole file gives them, or a line saying what could not be read;
// never a module, its text or a row left out as if the file had none.
TEST_F(MethodFileTest, PreviewIsWholeOrSaysWhatCouldNotBeRead) {
  // Each try needs an unread copy with both modules, and a cleared last-files record, so that the
  // failing reads land on this file's data.
  const auto fresh = [&] {
    DeleteFileA(kMethod);
    msfix::DHPlan plan;
    msfix::DHTruth truth;
    ASSERT_TRUE(msfix::WriteMethodFile(win::paths::ToHost(kMethod), plan, &truth));
    AddSecondModule();
    std::memset(KELT_GetKeltLastFiles(), 0, sizeof(STRUCT_LAST_FILES));
  };
  const auto preview = [&] {
    testing_support::ReadTry t;
    std::string file;
    std::vector<std::string> handling, calibration;
    // Cancel is pressed so that no try stores a file. Each try only previews the handling and
    // calibration lists.
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND hook = Hook(d);
      ASSERT_NE(hook, nullptr);
      TypeName(d, "quant.mth");
      file = ws::GetField(hook, IDC_SMF_FILE);
      handling = ws::ListItems(hook, IDC_SMF_LIST);
      ws::PressButton(hook, IDC_SMF_CALIBRATION);
      ws::PumpUntilIdle();
      calibration = ws::ListItems(hook, IDC_SMF_LIST);
      ws::PressButton(d, IDCANCEL);
    });
    char path[260] = "";
    Dlg_SelectMethodFile(nullptr, 0, 0, 0, path, "C:\\Methods");
    ws::ResetLogs();
    // A file the dialog did not take shows nothing of it: no preview given as whole.
    t.failed = file.empty();
    for (const auto* list : {&handling, &calibration}) {
      for (const std::string& line : *list) {
        if (line == kelt::dlg::kSectionUnreadable) t.failed = true;
        t.output += line + "\n";
      }
      // The "--" line separates the two lists, so a row that moved from one list to the other
      // changes the output.
      t.output += "--\n";
    }
    return t;
  };
  // The output from runs where every read succeeds must still hold the second module's heading and
  // an "Injection: " calibration row.
  const std::string whole = testing_support::EveryReadFails(preview, {1, 4096}, fresh);
  EXPECT_NE(whole.find("Module Triple Quadrupole MS at address 2."), std::string::npos);
  EXPECT_NE(whole.find("Injection: "), std::string::npos);
}

// Without a temporary file to make the method text in, the preview says
// the part could not be read rather than showing an empty list.
TEST_F(MethodFileTest, PreviewWithoutATemporaryFileSaysItCouldNotBeRead) {
  char folder[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  const std::filesystem::path temp = win::paths::ToHost(folder);
  // The temporary folder is moved aside and a plain file is put at its path, so nothing can be
  // created inside it while the dialog runs.
  const std::filesystem::path aside = temp.string() + ".aside";
  std::filesystem::remove_all(aside);
  std::filesystem::create_directories(temp);
  std::filesystem::rename(temp, aside);
  std::FILE* f = std::fopen(temp.c_str(), "w");  // a file where the folder was
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::vector<std::string> handling;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND hook = Hook(d);
    ASSERT_NE(hook, nullptr);
    TypeName(d, "quant.mth");
    handling = ws::ListItems(hook, IDC_SMF_LIST);
    ws::PressButton(d, IDCANCEL);
  });
  char path[260] = "";
  Dlg_SelectMethodFile(nullptr, 0, 0, 0, path, "C:\\Methods");
  ws::ResetLogs();
  // The folder is restored before the expectation, so a failed check does not leave the temporary
  // path replaced by a file.
  std::filesystem::remove(temp);
  std::filesystem::rename(aside, temp);
  EXPECT_EQ(handling, std::vector<std::string>{kelt::dlg::kSectionUnreadable});
}

// Only module address 1 exists here, so a request for module 23 at address 2 is refused.
TEST_F(MethodFileTest, AFileWithoutTheAskedModuleNamesTheOneItHas) {
  char path[260] = "C:\\keep";
  bool select = true;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND hook = Hook(d);
    EXPECT_EQ(ws::GetField(hook, IDC_SMF_MODULE_LINE), "Select method for Triple Quadrupole MS MS");
    EXPECT_EQ(ws::GetField(hook, IDC_SMF_ADDRESS_LINE), "at address 2.");
    TypeName(d, "quant.mth");
    select = IsWindowEnabled(GetDlgItem(hook, IDC_SMF_SELECT));
    ws::PressButton(d, IDCANCEL);
  });
  // A refusal returns 0 and leaves the caller's path buffer as it was.
  EXPECT_EQ(Dlg_SelectMethodFile(nullptr, 23, 2, 0, path, "C:\\Methods"), 0);
  EXPECT_FALSE(select);
  EXPECT_STREQ(path, "C:\\keep");
  const auto boxes = ws::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].caption, "quant.mth");
  // The message box compares what was asked (address 2) with what the file holds (address 1), and
  // its caption is the file's name.
  EXPECT_EQ(boxes[0].text,
            "Select method file for a\nTriple Quadrupole MS MS module at\naddress 2.\n\nquant.mth has\nmethod for "
            "Triple Quadrupole MS MS module at\naddress 1");
}

// A look at the file's peak tables that cannot tell never reads as a file
// without data handling: the refusal names the module the file has, or
// says the file could not be read.
TEST_F(MethodFileTest, ARefusalWhoseLookFailedSaysTheFileCouldNotBeRead) {
  const std::string head = "Select method file for a\nTriple Quadrupole MS MS module at\naddress 2.\n\nquant.mth";
  const std::string whole = head + " has\nmethod for Triple Quadrupole MS MS module at\naddress 1";
  const std::string unread = head + "\ncould not be read.";
  int unreadSeen = 0;
  // Lookups fail one by one, at the first up to the 30th. The failure plan is cleared right after
  // typing, so only the looks made for that name can fail.
  for (int64_t n = 0; n <= 30; ++n) {
    SCOPED_TRACE("look " + std::to_string(n));
    ws::ResetLogs();
    char path[260] = "C:\\keep";
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      win::faults::PlanLookupFailure(n, true);
      TypeName(d, "quant.mth");
      win::faults::PlanLookupFailure(0);
      ws::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(Dlg_SelectMethodFile(nullptr, 23, 2, 0, path, "C:\\Methods"), 0);
    const auto boxes = ws::MessageBoxLog();
    // A look that failed before the file was taken shows no box, so there is nothing to check in
    // that run.
    if (boxes.empty()) continue;  // the look that failed kept the file from being taken at all
    EXPECT_EQ(boxes[0].caption, "quant.mth");
    // Every box must be either the "could not be read" text or the exact whole refusal. At least
    // one run must produce the unread text.
    if (boxes[0].text == unread) ++unreadSeen;
    else EXPECT_EQ(boxes[0].text, whole);
  }
  EXPECT_GT(unreadSeen, 0);
}

// The dialog started on a method file of the asked module, at every look
// it makes: the file previewed and offered as when every look tells, or a
// refusal saying the file could not be read; never the dialog started
// elsewhere, nor "has no MS data handling", as if the file had none.
TEST_F(MethodFileTest, AGivenFileWhoseLookFailedIsPreviewedOrSaidUnread) {
  // The path starts out as the method file, and the request is for module 0x17 at address 1, which
  // the file has. The dialog therefore opens on that file with no name typed.
  const auto start = [&] {
    testing_support::ReadTry t;
    std::string file, lines;
    bool select = false;
    ws::ResetLogs();
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND hook = Hook(d);
      ASSERT_NE(hook, nullptr);
      file = ws::GetField(hook, IDC_SMF_FILE);
      select = IsWindowEnabled(GetDlgItem(hook, IDC_SMF_SELECT)) != 0;
      for (const std::string& line : ws::ListItems(hook, IDC_SMF_LIST)) {
        if (line == kelt::dlg::kSectionUnreadable) t.failed = true;
        lines += line + "\n";
      }
      ws::PressButton(d, IDCANCEL);
    });
    char path[260] = {};
    std::strcpy(path, kMethod);
    Dlg_SelectMethodFile(nullptr, 0x17, 1, 0, path, "C:\\Methods");
    // Output records the file shown, whether Select is enabled, every list line and any box text,
    // so different outcomes produce different strings.
    t.output = file + (select ? " offered\n" : " not offered\n") + lines;
    for (const auto& box : ws::MessageBoxLog()) {
      if (box.text.find("\ncould not be read.") != std::string::npos) t.failed = true;
      t.output += "box: " + box.text + "\n";
    }
    ws::ResetLogs();
    return t;
  };
  const std::string whole = testing_support::EveryLookupFails(start);
  // With every lookup working, the dialog opens on quant.mth with Select enabled.
  EXPECT_EQ(whole.rfind("quant.mth offered\n", 0), 0u) << whole;
  // A copy the readers have not seen before each try, so that its reads fail too.
  const auto fresh = [&] {
    DeleteFileA(kMethod);
    msfix::DHPlan plan;
    msfix::DHTruth truth;
    ASSERT_TRUE(msfix::WriteMethodFile(win::paths::ToHost(kMethod), plan, &truth));
  };
  // Read failures must give the same output, and the whole run shows no message box at all.
  EXPECT_EQ(testing_support::EveryReadFails(start, {1, 4096}, fresh), whole);
  EXPECT_EQ(whole.find("box: "), std::string::npos) << whole;
}

// A method file whose head cannot be read (its checksum broken) is said to
// be unreadable, in the preview of any module or in the refusal of an
// asked one; never passed over as no method file.
TEST_F(MethodFileTest, AFileWhoseHeadCannotBeReadIsSaidUnread) {
  const std::string host = win::paths::ToHost(kMethod);
  std::string bytes = ReadHostPath(host);
  ASSERT_GT(bytes.size(), 28u);
  // One byte of the file's head is inverted, which breaks the checksum the test's comment names,
  // so the head no longer reads.
  bytes[26] = static_cast<char>(~bytes[26]);
  WriteHostPath(host, bytes);
  struct Case {
    uint16_t id, address;
    std::vector<std::string> list;
    std::string box;
  } cases[] = {
      {0, 0, {kelt::dlg::kSectionUnreadable}, ""},
      {0x17, 1, {},
       "Select method file for a\nTriple Quadrupole MS MS module at\naddress 1.\n\nquant.mth\ncould not be read."},
  };
  // With no module asked (0, 0), the preview shows only the unreadable line and no box. With 0x17
  // at address 1 asked, the list stays empty and the refusal says the file could not be read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ws::ResetLogs();
    std::string file;
    std::vector<std::string> list;
    bool select = true;
    ws::OnNextDialog([&](HWND d) {
      ws::PumpUntilIdle();
      HWND hook = Hook(d);
      ASSERT_NE(hook, nullptr);
      TypeName(d, "quant.mth");
      file = ws::GetField(hook, IDC_SMF_FILE);
      list = ws::ListItems(hook, IDC_SMF_LIST);
      select = IsWindowEnabled(GetDlgItem(hook, IDC_SMF_SELECT)) != 0;
      ws::PressButton(d, IDCANCEL);
    });
    char path[260] = "C:\\keep";
    EXPECT_EQ(Dlg_SelectMethodFile(nullptr, c.id, c.address, 0, path, "C:\\Methods"), 0);
    EXPECT_STREQ(path, "C:\\keep");
    EXPECT_FALSE(select);
    EXPECT_EQ(list, c.list);
    // The file field is checked only when a preview was shown.
    if (!c.list.empty()) {
      EXPECT_EQ(file, "quant.mth");
    }
    const auto boxes = ws::MessageBoxLog();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes[0].text, c.box);
    }
  }
}

class ReportsFileTest : public KeltRootTest {
 protected:
  // Each reports test starts with the reports folder present and the last-files record cleared.
  void SetUp() override {
    KeltRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Reports"));
    std::memset(KELT_GetKeltLastFiles(), 0, sizeof(STRUCT_LAST_FILES));
  }
  void TearDown() override {
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  // Pages stamped with these times, titled by their report.
  static void MakeFile(const char* path, const std::vector<uint32_t>& times) {
    CRptsFileHandler file(nullptr);
    ASSERT_TRUE(file.MakeThisNewFile(path));
    for (size_t i = 0; i < times.size(); ++i) {
      const std::string title = "Report at " + std::to_string(times[i]);
      ASSERT_TRUE(file.AddPageToFile("page", 4, 0, 80, 60, 0, 0, 0, 0, 0, static_cast<uint16_t>(i + 1), times[i],
                                     title.c_str()));
    }
  }
  static HWND Hook(HWND common) {
    HWND group = ws::FindById(common, IDC_SRF_GROUP);
    return group ? GetParent(group) : nullptr;
  }
};

TEST_F(ReportsFileTest, ReportsAreTheRunsOfEqualTimesAndTheChosenOnesPageIsReturned) {
  const uint32_t t1 = 1700000000, t2 = 1700003600;
  // Times {t1,t1,t2,t2,t2} give 5 pages and 2 reports: one starting at page 1 and one at page 3.
  MakeFile("C:\\Reports\\two.msr", {t1, t1, t2, t2, t2});
  char path[260] = "";
  int32_t page = -1;
  std::string pages, reports, firstPage, chosenPage, chosenTitle;
  std::vector<std::string> rows;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND hook = Hook(d);
    ASSERT_NE(hook, nullptr);
    // "two" is typed with no extension and resolves to two.msr, as the returned path shows.
    SetDlgItemTextA(d, edt1, "two");
    ws::PumpUntilIdle();
    pages = ws::GetField(hook, IDC_SRF_PAGES);
    reports = ws::GetField(hook, IDC_SRF_REPORTS);
    firstPage = ws::GetField(hook, IDC_SRF_PAGE);
    rows = ListViewRows(hook, IDC_SRF_LIST);
    // Picking the second report moves the page field to 3 and the title to that report's first
    // page.
    PickRow(hook, IDC_SRF_LIST, 1);
    chosenPage = ws::GetField(hook, IDC_SRF_PAGE);
    chosenTitle = ws::GetField(hook, IDC_SRF_TITLE);
    ws::PressButton(hook, IDC_SRF_SELECT);
    ws::PumpUntilIdle();
  });
  EXPECT_EQ(Dlg_SelectReportsFile(nullptr, path, "C:\\Reports", &page), 1);
  EXPECT_EQ(pages, "5");
  EXPECT_EQ(reports, "2");
  EXPECT_EQ(firstPage, "1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 1), "1");
  EXPECT_EQ(rows[1].substr(0, 1), "3");
  EXPECT_EQ(chosenPage, "3");
  EXPECT_EQ(chosenTitle, "Report at " + std::to_string(t2));
  // The returned page is zero-based: page 3 comes back as 2.
  EXPECT_EQ(page, 2);
  EXPECT_STREQ(path, "C:\\Reports\\two.msr");
  EXPECT_STREQ(KELT_GetKeltLastFiles()->reportsFiles[0], "C:\\Reports\\two.msr");
}

TEST_F(ReportsFileTest, ReportStartsAreFoundAcrossReadChunks) {
  // 250 pages read 100 at a time; a first page of time 0 starts no report.
  std::vector<uint32_t> times(250, 0);
  for (size_t i = 0; i < times.size(); ++i) times[i] = i < 3 ? 0 : 1000 + static_cast<uint32_t>(i / 50);
  MakeFile("C:\\Reports\\many.msr", times);
  CRptsFileHandler file(nullptr);
  ASSERT_TRUE(file.UseThisExistingFile("C:\\Reports\\many.msr"));
  std::vector<int32_t> rows(260);
  int32_t count = 0;
  // Starts come back as zero-based page indices: 3, 50, 100, 150 and 200, five in all. The start
  // at 100 falls exactly on a 100-page chunk boundary.
  ASSERT_TRUE(kelt::dlg::FindReportStarts(&file, 250, rows.data(), &count));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(rows[0], 3);
  EXPECT_EQ(rows[1], 50);
  EXPECT_EQ(rows[4], 200);
}

TEST_F(ReportsFileTest, AFileWithoutPagesCanBeTakenAndOtherFilesAreNotPreviewed) {
  MakeFile("C:\\Reports\\empty.msr", {});
  std::FILE* f = win::crt::OpenStream("C:\\Reports\\text.msr", "wb");
  std::fputs("not a reports file", f);
  std::fclose(f);
  char path[260] = "";
  int32_t page = 7;
  ws::OnNextDialog([&](HWND d) {
    ws::PumpUntilIdle();
    HWND hook = Hook(d);
    // A file that is not a reports file leaves Select disabled.
    SetDlgItemTextA(d, edt1, "text.msr");
    ws::PumpUntilIdle();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hook, IDC_SRF_SELECT)));
    // A reports file with no pages shows 0 pages and no rows, yet Select stays enabled.
    SetDlgItemTextA(d, edt1, "empty.msr");
    ws::PumpUntilIdle();
    EXPECT_EQ(ws::GetField(hook, IDC_SRF_PAGES), "0");
    EXPECT_TRUE(ListViewRows(hook, IDC_SRF_LIST).empty());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hook, IDC_SRF_SELECT)));
    ws::PressButton(hook, IDC_SRF_SELECT);
    ws::PumpUntilIdle();
  });
  EXPECT_EQ(Dlg_SelectReportsFile(nullptr, path, "C:\\Reports", &page), 1);
  EXPECT_STREQ(path, "C:\\Reports\\empty.msr");
  // Taking a file with no pages sets page from 7 to 0.
  EXPECT_EQ(page, 0);
}

}  // namespace
