// Archiving under version control as a user meets it: the reason dialog
// (predefined and free-text reasons), the rights that guard each step, the
// versions stored and the history shown, extraction, and the saves.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/tests/kelt_test_root.h"
#include "dialogs/audit_trail_writer.h"
#include "dialogs/version_info_dialog.h"
#include "dialogs/version_reason_dialog.h"
#include "orvik32/orvik32.h"
#include "testing/section_bytes.h"
#include "orvik32/orvik32_faults.h"
#include "orvik32/version_records.h"
#include "testing/read_failure_sweep.h"
#include "testing/set_clock.h"
#include "vennick/vennick.h"
#include "win/win_commdlg.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_script.h"

namespace {

namespace ws = win::script;
using Sections = std::map<std::string, std::string>;

class FileArchiveTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\Methods", nullptr);
    CreateDirectoryA("C:\\Data", nullptr);
    Security(true, "0xFFFFFFFFFFFFFFFF");
  }
  void TearDown() override {
    ws::ResetLogs();
    KeltRootTest::TearDown();
  }
  static void Security(bool on, const char* rights) {
    const char* ini = GetWorkstationIniPath();
    WritePrivateProfileStringA("Security", "Enabled", on ? "1" : "0", ini);
    WritePrivateProfileStringA("Security", "UserName", "analyst", ini);
    WritePrivateProfileStringA("UserRights", "analyst", rights, ini);
  }
  static void Reasons(const std::vector<std::string>& entries) {
    const char* ini = GetWorkstationIniPath();
    WritePrivateProfileStringA("VersionReasons", nullptr, nullptr, ini);
    WritePrivateProfileStringA("VersionReasons", "Count", std::to_string(entries.size()).c_str(), ini);
    for (size_t i = 0; i < entries.size(); ++i)
      WritePrivateProfileStringA("VersionReasons", ("Reason" + std::to_string(i + 1)).c_str(), entries[i].c_str(), ini);
  }
  static bool Put(const std::string& path, const std::string& name, const std::string& bytes) {
    return StoreSectionClaimed(path.c_str(), name.c_str(), bytes);
  }
  static Sections Content(const std::string& path) {
    Sections out;
    HSECTION listing = FindSectionsByStem(path.c_str(), "");
    if (!listing) return out;
    for (int32_t i = 0; i < CountSectionMatches(listing); ++i) {
      char name[300] = {};
      GetSectionMatchName(listing, i, name, sizeof name);
      if (!IsVersionedSection(name)) continue;
      HSECTION s = OpenSectionReadOnly(path.c_str(), name, nullptr);
      std::string bytes(GetSectionSize(s), '\0');
      if (!bytes.empty() && ReadSection(s, bytes.data(), uint32_t(bytes.size())) != bytes.size()) bytes = "<unreadable>";
      CloseReadSection(s);
      out[name] = bytes;
    }
    CloseReadSection(listing);
    return out;
  }
  // A method edited in a working copy: compounds and a calibration that
  // differ per edit, one section with a name longer than 32 characters.
  static Sections Method(int n) {
    std::string cal(3000 + 7 * n, '\0');
    for (size_t i = 0; i < cal.size(); ++i) cal[i] = char((i * 13 + size_t(n) * 5) % 251);
    return {{"Quant.Compounds", "Toluene;Ethylbenzene;o-Xylene rev " + std::to_string(n)},
            {"Quant.Calibration.Curves.ResponseFactors", cal}};
  }
  static std::string Source(int n) {
    const std::string path = "C:\\Methods\\work" + std::to_string(n) + ".mth";
    EXPECT_TRUE(CreateSectionFileAtPath(path.c_str(), KELT_METHOD_FILE_TYPE, 0, 2));
    for (const auto& [name, bytes] : Method(n)) EXPECT_TRUE(Put(path, name, bytes));
    return path;
  }
  // Answers the next reason dialog with description text (empty: untouched)
  // after picking reason item (-1: keep the selection).
  static void AnswerReason(const std::string& description, int item = -1, std::string* caption = nullptr) {
    ws::OnNextDialog([=](HWND d) {
      if (caption) *caption = ws::Text(d);
      if (item >= 0) ws::PickItem(d, IDC_VR_REASONS, item);
      if (!description.empty()) ws::SetField(d, IDC_VR_DESCRIPTION, description);
      ws::PressButton(d, IDOK);
    });
  }
  static constexpr const char* kMethod = "C:\\Methods\\quant.mth";
  static std::string Trail(const std::string& path) {
    HSECTION trail = OpenSectionReadOnly(path.c_str(), AUDIT_TRAIL_SECTION, nullptr);
    if (!trail) return "<missing>";
    std::string text(GetSectionSize(trail), '\0');
    if (ReadSection(trail, text.data(), uint32_t(text.size())) != text.size()) text = "<unreadable>";
    CloseReadSection(trail);
    return text;
  }
  // A data file saved under version control, one save a reason.
  static void SaveData(const std::string& path, int n) {
    const std::string source = "C:\\Data\\work" + std::to_string(n) + ".kms";
    ASSERT_TRUE(CreateSectionFileAtPath(source.c_str(), 2, 0, 0));
    ASSERT_TRUE(Put(source, "MSData", "scans " + std::to_string(n)));
    AnswerReason("Save " + std::to_string(n));
    char saved[MAX_PATH] = "";
    ASSERT_EQ(WSA_SaveDataFile(path.c_str(), source.c_str(), saved, "", 0), 1);
  }
  // Extracts version of the data file through the Version Info dialog;
  // into target for a new file.
  static bool ExtractData(const std::string& path, int version, int choice, const std::string& target = "") {
    CVersionInfoDlg dlg;
    dlg.SetFileInfo(path.c_str(), path.c_str(), -1, 0);
    dlg.m_fileType = 2;
    dlg.BuildHistory();
    if (choice == EXTRACT_TO_NEW)
      ws::OnNextDialog([=](HWND d) {
        SetDlgItemTextA(d, edt1, target.c_str());
        ws::PressButton(d, IDOK);
      });
    AnswerReason("Extracted");
    return dlg.Extract(nullptr, version, choice);
  }
};

TEST_F(FileArchiveTest, MethodVersionsAreStoredWithReasonsAndListed) {
  std::string caption;
  for (int n = 1; n <= 3; ++n) {
    AnswerReason("Edit number " + std::to_string(n), -1, n == 1 ? &caption : nullptr);
    ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(n).c_str(), n == 3 ? "Released for routine use" : ""), 1) << n;
  }
  EXPECT_EQ(caption, "Archive Method File");
  EXPECT_EQ(Content(kMethod), Method(3));
  VERSION_ARCHIVE_INFO info;
  ASSERT_EQ(GetVersionArchiveInfo(kMethod, &info), VNK_OK);
  EXPECT_EQ(info.lastVersion, 2);
  EXPECT_EQ(info.tipVersion, 3);
  // The audit trail holds the comment.
  HSECTION trail = OpenSectionReadOnly(kMethod, AUDIT_TRAIL_SECTION, nullptr);
  ASSERT_NE(trail, nullptr);
  std::string text(GetSectionSize(trail), '\0');
  ASSERT_EQ(ReadSection(trail, text.data(), uint32_t(text.size())), text.size());
  CloseReadSection(trail);
  EXPECT_NE(text.find("Released for routine use"), std::string::npos) << text;

  CVersionInfoDlg dlg;
  dlg.SetFileInfo(kMethod, kMethod, -1, 0);
  dlg.m_fileType = KELT_METHOD_FILE_TYPE;
  std::vector<std::string> items;
  std::string history, archive;
  bool extract = false, print = false;
  ws::OnNextDialog([&](HWND d) {
    items = ws::ListItems(d, VER_VERSIONS_ID);
    history = ws::GetField(d, VER_HISTORY_ID);
    archive = ws::GetField(d, VER_ARCHIVE_FILE_ID);
    extract = IsWindowEnabled(GetDlgItem(d, VER_EXTRACT_ID));
    print = IsWindowEnabled(GetDlgItem(d, VER_PRINT_ID));
    ws::PressButton(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(items, (std::vector<std::string>{"Version 1 of 3", "Version 2 of 3", "Version 3 (Tip) of 3"}));
  EXPECT_EQ(archive, kMethod);
  EXPECT_TRUE(extract);
  EXPECT_TRUE(print);
  EXPECT_EQ(history.rfind(std::string(kMethod) + ", Versions 1 to 3\r\n\r\nVersion 1 saved on ", 0), 0u) << history;
  EXPECT_NE(history.find(" by analyst\r\n\r\nEdit number 1\r\n\r\nVersion 2 saved on "), std::string::npos) << history;
  EXPECT_NE(history.find("Version 3 (Tip) saved on "), std::string::npos);
  EXPECT_EQ(history.substr(history.size() - 15), "\r\nEdit number 3");
}

TEST_F(FileArchiveTest, ReasonDialogComposesTheReason) {
  struct Case {
    std::vector<std::string> reasons;  // the security database's list
    int item;                          // -1: the preselected entry
    std::string description;           // empty: untouched
    std::string stored;                // the reason stored, or "<refused>"
  };
  const Case cases[] = {
      {{"1,Calibration updated", "1,Compound added", "0,Other"}, 0, "", "Calibration updated"},
      {{"1,Calibration updated", "1,Compound added", "0,Other"}, 1, "Added m-xylene", "Compound added\r\nAdded m-xylene"},
      {{"1,Calibration updated", "0,Other"}, -1, "Column changed\r\n\r\n", "Column changed"},
      {{}, -1, "Typed reason", "Typed reason"},
      {{"1,Only one"}, -1, "Lone list ignored", "Lone list ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Reasons(c.reasons);
    CVersionReasonDlg dlg;
    dlg.m_sourceFile = kMethod;
    dlg.m_archiveFile = kMethod;
    dlg.m_label = "Method File:";
    std::string instruction;
    ws::OnNextDialog([&](HWND d) {
      if (c.item >= 0) ws::PickItem(d, IDC_VR_REASONS, c.item);
      instruction = ws::GetField(d, IDC_VR_INSTRUCTION);
      // Line ends are pasted; other text is typed.
      if (c.description.find('\r') != std::string::npos) SetDlgItemTextA(d, IDC_VR_DESCRIPTION, c.description.c_str());
      else if (!c.description.empty()) ws::SetField(d, IDC_VR_DESCRIPTION, c.description);
      ws::PressButton(d, IDOK);
    });
    ASSERT_EQ(dlg.Run(), IDOK);
    EXPECT_EQ(dlg.m_reason, c.stored);
    const bool predefined = c.reasons.size() >= 2 && c.stored.find("Column") == std::string::npos;
    EXPECT_EQ(instruction, predefined ? VR_TEXT_OPTIONAL : VR_TEXT_REQUIRED);
  }
}

TEST_F(FileArchiveTest, FreeTextIsRequiredWhereNoReasonIsPredefined) {
  Reasons({});
  CVersionReasonDlg dlg;
  dlg.m_label = "Data File:";
  std::string instruction, caption;
  bool comboEnabled = true;
  size_t boxesBefore = 0;
  ws::OnNextDialog([&](HWND d) {
    caption = ws::Text(d);
    instruction = ws::GetField(d, IDC_VR_INSTRUCTION);
    comboEnabled = IsWindowEnabled(GetDlgItem(d, IDC_VR_REASONS));
    boxesBefore = ws::MessageBoxLog().size();
    ws::PressButton(d, IDOK);  // the placeholder is no reason
    ws::SetField(d, IDC_VR_DESCRIPTION, "Baseline re-integrated");
    ws::PressButton(d, IDOK);
  });
  ASSERT_EQ(dlg.Run(), IDOK);
  EXPECT_EQ(caption, "Archive Data File");
  EXPECT_EQ(instruction, VR_TEXT_REQUIRED);
  EXPECT_FALSE(comboEnabled);
  const auto boxes = ws::MessageBoxLog();
  ASSERT_EQ(boxes.size(), boxesBefore + 1);
  EXPECT_EQ(boxes.back().text, "You must enter a reason for this version change in the edit box.");
  EXPECT_EQ(dlg.m_reason, "Baseline re-integrated");
}

TEST_F(FileArchiveTest, MissingRightsRefuseWithTheirMessage) {
  // Every right but saving methods (bit 12) and viewing data (bit 2).
  Security(true, "0xFFFFFFFFFFFFEFFB");
  AnswerReason("Edit");
  EXPECT_EQ(WSA_ArchiveMethodFile(kMethod, Source(1).c_str(), ""), 0);
  ASSERT_FALSE(ws::MessageBoxLog().empty());
  EXPECT_EQ(ws::MessageBoxLog().back().text, KELT_RIGHT_MSG_SAVE_METHOD);
  EXPECT_FALSE(FileExists(kMethod));

  Security(true, "0xFFFFFFFFFFFFFFEF");  // no bit 4
  EXPECT_EQ(WSA_SaveDataFile("C:\\Data\\run.kms", Source(2).c_str(), nullptr, "", 0), 0);
  EXPECT_EQ(ws::MessageBoxLog().back().text, KELT_RIGHT_MSG_SAVE_DATA);
  EXPECT_EQ(WSA_SaveDataFile("C:\\Data\\run.kms", Source(2).c_str(), nullptr, "", 1), 0);
  EXPECT_EQ(ws::MessageBoxLog().back().text, KELT_RIGHT_MSG_SAVE_NEW_DATA);
  EXPECT_NE(std::string(KELT_RIGHT_MSG_SAVE_NEW_DATA).find("you  have"), std::string::npos);
}

// A tip that cannot be written whole leaves the file and every version as
// they were; no partial version becomes the tip.
TEST_F(FileArchiveTest, AFailedTipCommitsNothing) {
  AnswerReason("First");
  ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(1).c_str(), ""), 1);
  const std::string source = Source(2);
  AnswerReason("Second");
  // The disk fills while the new tip is written.
  LimitSectionFileSpace(2000);
  const int32_t stored = WSA_ArchiveMethodFile(kMethod, source.c_str(), "");
  LimitSectionFileSpace(-1);
  EXPECT_EQ(stored, 0);
  ASSERT_FALSE(ws::MessageBoxLog().empty());
  EXPECT_EQ(ws::MessageBoxLog().back().text,
            std::string("There was an error writing the Audit Trail tip.\n") + kMethod + ".");
  EXPECT_EQ(Content(kMethod), Method(1));
  VERSION_ARCHIVE_INFO info;
  ASSERT_EQ(GetVersionArchiveInfo(kMethod, &info), VNK_OK);
  EXPECT_EQ(info.tipVersion, 1);
  EXPECT_EQ(info.lastVersion, 0);
  // And the next archiving works.
  AnswerReason("Second again");
  ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, source.c_str(), ""), 1);
  EXPECT_EQ(Content(kMethod), Method(2));
}

// A save and its comment are one change: wherever the store fails, the
// save either answers 1 with the new tip and its entry, or 0 with neither.
TEST_F(FileArchiveTest, ASaveAndItsAuditEntryLandTogether) {
  AnswerReason("First");
  ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(1).c_str(), "first comment"), 1);
  bool failedOnce = false;
  for (int commits = 0; commits < 4; ++commits) {
    SCOPED_TRACE(commits);
    const Sections before = Content(kMethod);
    const int next = before == Method(1) ? 2 : 1;
    const std::string source = Source(next);
    const std::string comment = "comment " + std::to_string(commits);
    AnswerReason("Change " + std::to_string(commits));
    FailSectionWrites(commits, -1);
    const int32_t saved = WSA_ArchiveMethodFile(kMethod, source.c_str(), comment.c_str());
    FailSectionWrites(-1, 0);
    HSECTION trail = OpenSectionReadOnly(kMethod, AUDIT_TRAIL_SECTION, nullptr);
    ASSERT_NE(trail, nullptr);
    std::string text(GetSectionSize(trail), '\0');
    ASSERT_EQ(ReadSection(trail, text.data(), uint32_t(text.size())), text.size());
    CloseReadSection(trail);
    const bool entered = text.find("  " + comment + "\r\n") != std::string::npos;
    if (saved == 1) {
      EXPECT_EQ(Content(kMethod), Method(next));
      EXPECT_TRUE(entered) << text;
    } else {
      failedOnce = true;
      EXPECT_EQ(Content(kMethod), before);
      EXPECT_FALSE(entered) << text;
    }
  }
  EXPECT_TRUE(failedOnce);
}

TEST_F(FileArchiveTest, SavingWithSecurityOffCopiesAndClearsReadOnly) {
  Security(false, "0");
  const std::string source = Source(1);
  const char* target = "C:\\Data\\kept.kms";
  ASSERT_TRUE(CopyFileA(Source(2).c_str(), target, FALSE));
  char saved[MAX_PATH] = "x";
  ASSERT_EQ(WSA_SaveDataFile(target, source.c_str(), saved, "", 0), 1);
  EXPECT_STREQ(saved, target);
  EXPECT_EQ(Content(target), Method(1));
  // A write-protected file goes through "Save Data File As".
  SetFileAttributesA(target, FILE_ATTRIBUTE_READONLY);
  std::string title;
  ws::OnNextDialog([&](HWND d) {
    title = ws::Text(d);
    SetDlgItemTextA(d, edt1, "C:\\Data\\copy.kms");
    ws::PressButton(d, IDOK);
  });
  ASSERT_EQ(WSA_SaveDataFile(target, Source(3).c_str(), saved, "", 0), 1);
  EXPECT_EQ(title, "Save Data File As");
  EXPECT_STREQ(saved, "C:\\Data\\copy.kms");
  EXPECT_EQ(Content("C:\\Data\\copy.kms"), Method(3));
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\copy.kms") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Content(target), Method(1));
}

TEST_F(FileArchiveTest, AVersionExtractsToANewFileAsItWasArchived) {
  for (int n = 1; n <= 3; ++n) {
    AnswerReason("Edit " + std::to_string(n));
    ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(n).c_str(), ""), 1);
  }
  CVersionInfoDlg dlg;
  dlg.SetFileInfo(kMethod, kMethod, -1, 0);
  dlg.m_fileType = KELT_METHOD_FILE_TYPE;
  std::string description, suggested;
  ws::OnNextDialog([&](HWND d) {
    ws::PickItem(d, VER_VERSIONS_ID, 1);
    ws::PressButton(d, VER_EXTRACT_ID);
  });
  ws::OnNextDialog([&](HWND d) {
    ws::PressButton(d, IDC_EXV_NEW);
    description = ws::GetField(d, IDC_EXV_DESCRIPTION);
    ws::PressButton(d, IDOK);
  });
  // The reason for the new file's first version, then where to save it.
  ws::OnNextDialog([&](HWND d) {
    suggested = ws::GetField(d, edt1);
    SetDlgItemTextA(d, edt1, "C:\\Methods\\quant v2.mth");
    ws::PressButton(d, IDOK);
  });
  AnswerReason("Taken from the archive");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(description, "Version 2 of quant.mth will be extracted to a new data file and saved.");
  EXPECT_NE(suggested.find("quant Version 2.mth"), std::string::npos) << suggested;
  EXPECT_EQ(Content("C:\\Methods\\quant v2.mth"), Method(2));
  EXPECT_EQ(Content(kMethod), Method(3));
}

// A file under version control is its own archive: moved, it shows its
// history, and its extraction entries name it, where it is now.
TEST_F(FileArchiveTest, AMovedFileIsNamedWhereItIsNow) {
  for (int n = 1; n <= 2; ++n) {
    AnswerReason("Edit " + std::to_string(n));
    ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(n).c_str(), ""), 1);
  }
  CreateDirectoryA("C:\\Archive", nullptr);
  const char* method = "C:\\Archive\\routine-2025.mth";
  ASSERT_TRUE(MoveFileExA(kMethod, method, 0));
  for (int n = 3; n <= 4; ++n) {
    AnswerReason("Edit " + std::to_string(n));
    ASSERT_EQ(WSA_ArchiveMethodFile(method, Source(n).c_str(), ""), 1);
  }
  CVersionInfoDlg dlg;
  dlg.SetFileInfo(method, method, -1, 0);
  dlg.m_fileType = KELT_METHOD_FILE_TYPE;
  dlg.BuildHistory();
  EXPECT_EQ(dlg.m_archiveText, method);
  EXPECT_EQ(dlg.m_historyText.rfind(std::string(method) + ", Versions 1 to 4\r\n", 0), 0u) << dlg.m_historyText;
  EXPECT_EQ(dlg.m_lastVersion, 4);

  const char* data = "C:\\Data\\run.kms";
  for (int n = 1; n <= 2; ++n) SaveData(data, n);
  const char* movedData = "C:\\Archive\\run-2025.kms";
  ASSERT_TRUE(MoveFileExA(data, movedData, 0));
  ASSERT_TRUE(ExtractData(movedData, 1, EXTRACT_TO_CURRENT));
  const std::string trail = Trail(movedData);
  EXPECT_NE(trail.find("Data file extracted from C:\\Archive\\run-2025.kms, Version 1,"), std::string::npos) << trail;
  EXPECT_EQ(trail.find("C:\\Data\\run.kms"), std::string::npos) << trail;
  EXPECT_EQ(Content(movedData).at("MSData"), "scans 1");
}

// Stored times are unsigned: a version saved past 2038-01-19 03:14:07 UTC
// shows its date in the history and its extraction entry is the whole
// sentence, as for one saved before.
TEST_F(FileArchiveTest, AVersionSavedPast2038IsExtractedWithItsDate) {
  const struct {
    int64_t at;
    const char* date;
  } cases[] = {{SetClock::kPast2038 - 648, "1/18/2038 10:03:20 PM"}, {SetClock::kPast2038, "1/18/2038 10:14:08 PM"}};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const std::string data = "C:\\Data\\run" + std::to_string(++k) + ".kms";
    const std::string out = "C:\\Data\\out" + std::to_string(k) + ".kms";
    SetClock clock(c.at, "America/New_York");
    SaveData(data, 1);
    SaveData(data, 2);
    CVersionInfoDlg dlg;
    dlg.SetFileInfo(data.c_str(), data.c_str(), -1, 0);
    dlg.BuildHistory();
    EXPECT_NE(dlg.m_historyText.find(std::string("Version 1 saved on ") + c.date + " by analyst"), std::string::npos)
        << dlg.m_historyText;
    ASSERT_TRUE(ExtractData(data, 1, EXTRACT_TO_NEW, out));
    const std::string trail = Trail(out);
    // The entry's second line as the trail indents it.
    const std::string entry = "Data file extracted from " + data + ", Version 1,\r\n        saved on " + c.date + " by analyst.";
    EXPECT_NE(trail.find(entry), std::string::npos) << trail;
  }
}

// Saves whose content differs in which sections it has, not only in what
// they hold: the tip and every archived version hold exactly what was saved,
// and a version restored into the file is that version, section by section.
TEST_F(FileArchiveTest, EveryVersionHoldsExactlyWhatWasSaved) {
  const char* data = "C:\\Data\\run.kms";
  const std::vector<Sections> saves = {
      {{"MSData", "scans"}, {"Quant.Compounds", "Toluene"}},
      {{"MSData", "scans"}, {"Quant.Compounds", "Toluene"}, {"MSResults:h4", "results"}, {"UserPDs-19", "plots"}},
      {{"MSData", "scans"}, {"MSResults:h4", "results 2"}},
  };
  std::vector<std::string> sources;
  for (size_t n = 0; n < saves.size(); ++n) {
    const std::string path = "C:\\Data\\work" + std::to_string(n) + ".kms";
    ASSERT_TRUE(CreateSectionFileAtPath(path.c_str(), 2, 0, 0));
    for (const auto& [name, bytes] : saves[n]) ASSERT_TRUE(Put(path, name, bytes));
    sources.push_back(path);
  }
  for (size_t n = 0; n < saves.size(); ++n) {
    AnswerReason("Save " + std::to_string(n + 1));
    char saved[MAX_PATH] = "";
    ASSERT_EQ(WSA_SaveDataFile(data, sources[n].c_str(), saved, "", 0), 1) << n;
    EXPECT_EQ(Content(data), saves[n]) << n;
  }
  CAuditTrailWriter writer(data, data, 2);
  for (int v = 1; v < int(saves.size()); ++v) {
    const std::string out = "C:\\Data\\v" + std::to_string(v) + ".kms";
    ASSERT_TRUE(writer.ExtractVersion(v, out.c_str())) << v;
    EXPECT_EQ(Content(out), saves[size_t(v - 1)]) << v;
  }
  // Version 1 restored as the new tip.
  ASSERT_TRUE(writer.ExtractVersion(1, "C:\\Data\\restore.kms"));
  AnswerReason("Restore version 1");
  char saved[MAX_PATH] = "";
  ASSERT_EQ(WSA_SaveDataFile(data, "C:\\Data\\restore.kms", saved, "", 0), 1);
  EXPECT_EQ(Content(data), saves[0]);
  VERSION_ARCHIVE_INFO info;
  ASSERT_EQ(GetVersionArchiveInfo(data, &info), VNK_OK);
  EXPECT_EQ(info.tipVersion, 4);
  ASSERT_TRUE(writer.ExtractVersion(3, "C:\\Data\\v3.kms"));
  EXPECT_EQ(Content("C:\\Data\\v3.kms"), saves[2]);
}

// A reason line of any length is shown whole, for the tip and for an
// archived version alike, as the archive keeps it.
TEST_F(FileArchiveTest, LongReasonLinesAreShownWhole) {
  std::string line;
  for (int i = 0; line.size() < 737; ++i) line += "step " + std::to_string(i) + "; ";
  line.resize(737);
  CAuditTrailWriter writer(kMethod, kMethod, KELT_METHOD_FILE_TYPE);
  ASSERT_TRUE(writer.ArchiveVersion(Source(1).c_str(), ("Revised\r\n" + line).c_str()));
  VERSION_INFO_RECORD info{};
  std::string text;
  ASSERT_EQ(writer.ReadTipInfo(&info, &text), 1);
  EXPECT_EQ(text, "\r\nRevised\r\n" + line);
  ASSERT_TRUE(writer.ArchiveVersion(Source(2).c_str(), "Next"));
  ASSERT_EQ(writer.NextVersion(0, &info, &text), 1);
  EXPECT_EQ(text, "\r\nRevised\r\n" + line);
  CVersionInfoDlg dlg;
  dlg.SetFileInfo(kMethod, kMethod, -1, 0);
  dlg.BuildHistory();
  EXPECT_NE(dlg.m_historyText.find(line), std::string::npos) << dlg.m_historyText;
}

TEST_F(FileArchiveTest, HistoryWithoutArchiveAndNamesOfExtractedVersions) {
  CVersionInfoDlg none;
  none.SetFileInfo("C:\\Data\\water.kms", "", -1, 0);
  none.BuildHistory();
  EXPECT_EQ(none.m_archiveText, VER_NO_ARCHIVE_TEXT);
  EXPECT_EQ(none.m_historyText, VER_NO_HISTORY_TEXT);
  EXPECT_EQ(none.m_firstVersion, -1);
  CVersionInfoDlg empty;
  EXPECT_EQ(empty.DoModal(), -1);

  // A project name that fills its sixteen bytes, without a terminator.
  AnswerReason("First");
  ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(1).c_str(), ""), 1);
  ASSERT_TRUE(Put(kMethod, "ProjectInfo", "GroundwaterVOC26"));
  ASSERT_TRUE(Put(kMethod, "ProjectInfoX", "should never show"));
  CVersionInfoDlg dlg;
  dlg.SetFileInfo(kMethod, kMethod, -1, 0);
  dlg.BuildHistory();
  EXPECT_EQ(dlg.m_historyText.rfind("Created in Project GroundwaterVOC26\r\n", 0), 0u) << dlg.m_historyText;
  EXPECT_EQ(dlg.m_firstVersion, 1);
  EXPECT_EQ(dlg.m_lastVersion, 1);
  EXPECT_EQ(dlg.SuggestedName(1), "C:\\Methods\\quant Version 1.mth");

  CExtractVersionDlg five("C:\\Data\\run.kms", 0, 5, 3);
  EXPECT_EQ(five.Description(EXTRACT_TO_CURRENT),
            "Version 3 of the data file will be extracted as Version 6 of run.kms and saved.");
  EXPECT_EQ(five.Description(EXTRACT_TO_TEMPORARY), "Version 3 of run.kms will be extracted to a temporary data file.");
  CExtractVersionDlg tip("C:\\Data\\run.kms", 1, 5, 5);
  EXPECT_EQ(tip.Description(EXTRACT_TO_CURRENT), "Extracting the tip (Version 5) will restore run.kms to its unedited state.");
  CExtractVersionDlg locked("C:\\Data\\run.kms", 1, 5, 2);
  EXPECT_EQ(locked.Description(EXTRACT_TO_CURRENT),
            "The data file is write protected. Version 2 of run.kms will be extracted to a new data file and saved.");
}

// The history at every read of the archive: the whole history, or a text
// saying what could not be read; never "no history" nor versions, their
// descriptions or the project left out as if the archive had fewer.
TEST_F(FileArchiveTest, HistoryIsWholeOrSaysWhatCouldNotBeRead) {
  for (int n = 1; n <= 3; ++n) {
    AnswerReason("Edit number " + std::to_string(n));
    ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(n).c_str(), ""), 1) << n;
  }
  ASSERT_TRUE(Put(kMethod, "ProjectInfo", "GroundwaterVOC26"));
  testing_support::FreshCopies copies(kMethod, "C:\\Methods\\try", ".mth");
  const auto history = [&] {
    testing_support::ReadTry t;
    CVersionInfoDlg dlg;
    dlg.SetFileInfo(copies.c_str(), copies.c_str(), -1, 0);
    dlg.BuildHistory();
    // Each try reads a copy of its own, named where it is.
    std::string text = dlg.m_historyText;
    for (size_t at = text.find(copies.path()); at != std::string::npos; at = text.find(copies.path(), at))
      text.replace(at, copies.path().size(), "<file>");
    t.failed = text.find("could not be read") != std::string::npos || text.rfind("(Cannot read", 0) == 0;
    t.output = text + "\n" + std::to_string(dlg.m_firstVersion) + ".." + std::to_string(dlg.m_lastVersion);
    return t;
  };
  const std::string whole = testing_support::EveryReadFails(history, {1, 4096}, [&] { copies.Next(); });
  EXPECT_EQ(whole.rfind("Created in Project GroundwaterVOC26\r\n", 0), 0u) << whole;
  for (const char* part : {"Version 1 saved on", "Version 2 saved on", "Version 3 (Tip) saved on", "Edit number 1",
                           "Edit number 2", "Edit number 3"})
    EXPECT_NE(whole.find(part), std::string::npos) << part << "\n" << whole;
}

// A version extracted at every read: the extracted copy whose head could
// not be read is said so, never "does not represent a valid data file".
TEST_F(FileArchiveTest, AnExtractedVersionThatCannotBeReadIsSaidSo) {
  for (int n = 1; n <= 3; ++n) {
    AnswerReason("Edit " + std::to_string(n));
    ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(n).c_str(), ""), 1) << n;
  }
  testing_support::FreshCopies copies(kMethod, "C:\\Methods\\try", ".mth");
  const auto extract = [&] {
    testing_support::ReadTry t;
    ws::ResetLogs();
    CVersionInfoDlg dlg;
    dlg.SetFileInfo(copies.c_str(), copies.c_str(), -1, 0);
    dlg.m_fileType = KELT_METHOD_FILE_TYPE;
    dlg.m_firstVersion = 1;
    dlg.m_lastVersion = 3;
    // No plot control: the copy is extracted and checked, then not shown.
    t.output = dlg.Extract(nullptr, 2, EXTRACT_TO_TEMPORARY) ? "shown" : "not shown";
    for (const ws::MessageBoxRecord& box : ws::MessageBoxLog()) {
      if (box.text.find("could not be") != std::string::npos) t.failed = true;
      t.output += "; " + box.text;
    }
    ws::ResetLogs();
    return t;
  };
  EXPECT_EQ(testing_support::EveryReadFails(extract, {1, 4096}, [&] { copies.Next(); }), "not shown");
}

// A section the new version drops is removed from the file, or the save
// fails with the file as it was: a removal whose look could not tell is no
// section gone, even where every later look fails.
TEST_F(FileArchiveTest, ASaveWhoseLooksFailNeverKeepsADroppedSection) {
  AnswerReason("Edit number 1");
  ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(1).c_str(), ""), 1);
  ASSERT_TRUE(Put(kMethod, "Quant.Dropped", "dropped by the next version"));
  const Sections before = Content(kMethod);
  const std::string source = Source(2);
  testing_support::FreshCopies copies(kMethod, "C:\\Methods\\drop", ".mth");
  int saved = 0, failed = 0;
  for (int64_t n = 1; n <= 40; ++n) {
    SCOPED_TRACE("look " + std::to_string(n));
    copies.Next();
    CAuditTrailWriter writer(copies.c_str(), copies.c_str(), KELT_METHOD_FILE_TYPE);
    win::faults::PlanLookupFailure(n);
    const bool ok = writer.ArchiveVersion(source.c_str(), "Edit number 2");
    win::faults::PlanLookupFailure(0);
    ws::ResetLogs();
    if (ok) {
      ++saved;
      EXPECT_EQ(Content(copies.path()), Method(2));
    } else {
      ++failed;
      EXPECT_EQ(Content(copies.path()), before);
    }
  }
  EXPECT_GT(saved, 0);
  EXPECT_GT(failed, 0);
}

// The tip's facts: read (1), none kept (0: no archive, or one made over an
// empty file before its first save) or not read (-1), at every read; a
// history without a tip is no history, never one that could not be read.
TEST_F(FileArchiveTest, TheTipIsReadNoneOrAFailure) {
  CAuditTrailWriter none(kMethod, kMethod, KELT_METHOD_FILE_TYPE);
  VERSION_INFO_RECORD info{};
  std::string text;
  ASSERT_TRUE(CreateSectionFileAtPath(kMethod, KELT_METHOD_FILE_TYPE, 0, 2));
  EXPECT_EQ(none.ReadTipInfo(&info, &text), 0);
  vennick::ArchiveState empty;
  empty.archiveName = kMethod;
  empty.createdTime = win::crt::StoredTime32(1700000000);
  ASSERT_TRUE(Put(kMethod, VNK_ARCHIVE_SECTION, vennick::FormatArchiveState(empty)));
  EXPECT_EQ(none.ReadTipInfo(&info, &text), 0);
  CVersionInfoDlg dlg;
  dlg.SetFileInfo(kMethod, kMethod, -1, 0);
  dlg.BuildHistory();
  EXPECT_EQ(dlg.m_historyText, VER_NO_HISTORY_TEXT);
  EXPECT_EQ(dlg.m_lastVersion, -1);
  ASSERT_TRUE(DeleteFileA(kMethod));

  for (int n = 1; n <= 2; ++n) {
    AnswerReason("Edit number " + std::to_string(n));
    ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(n).c_str(), ""), 1) << n;
  }
  testing_support::FreshCopies copies(kMethod, "C:\\Methods\\tip", ".mth");
  const auto tip = [&] {
    testing_support::ReadTry t;
    CAuditTrailWriter writer(copies.c_str(), copies.c_str(), KELT_METHOD_FILE_TYPE);
    VERSION_INFO_RECORD rec{};
    std::string lines;
    const int32_t r = writer.ReadTipInfo(&rec, &lines);
    t.failed = r < 0 || lines.find(KELT_VERSION_TEXT_UNREADABLE) != std::string::npos;
    t.output = std::to_string(r) + " " + std::to_string(rec.version) + " " + rec.user + " " + rec.date + lines;
    return t;
  };
  const std::string whole = testing_support::EveryReadFails(tip, {1, 4096}, [&] { copies.Next(); });
  EXPECT_EQ(whole.rfind("1 2 analyst ", 0), 0u) << whole;
  EXPECT_NE(whole.find("\r\nEdit number 2"), std::string::npos) << whole;
}

// A version saved at every read: the new tip and its archive whole, or a
// failure with the file as it was; never a file made anew over one whose
// head could not be read.
TEST_F(FileArchiveTest, AVersionIsSavedWholeOrNotAtAllAtEveryRead) {
  for (int n = 1; n <= 2; ++n) {
    AnswerReason("Edit number " + std::to_string(n));
    ASSERT_EQ(WSA_ArchiveMethodFile(kMethod, Source(n).c_str(), ""), 1) << n;
  }
  const std::string source = Source(3);
  const auto stateOf = [](const std::string& path) {
    VERSION_ARCHIVE_INFO info{};
    const int32_t r = GetVersionArchiveInfo(path.c_str(), &info);
    std::string out = std::to_string(r) + " " + std::to_string(info.lastVersion) + " " + std::to_string(info.tipVersion);
    for (const auto& [name, bytes] : Content(path)) out += "|" + name + "=" + bytes;
    return out;
  };
  const std::string original = stateOf(kMethod);
  int tries = 0;
  int64_t reads = 0;
  const auto run = [&](uint64_t past, int64_t at, bool* saved) {
    const std::string copy = "C:\\Methods\\save" + std::to_string(++tries) + ".mth";
    EXPECT_TRUE(CopyFileA(kMethod, copy.c_str(), FALSE));
    CAuditTrailWriter writer(copy.c_str(), copy.c_str(), KELT_METHOD_FILE_TYPE);
    win::faults::PlanReadFailure(past, at);
    *saved = writer.ArchiveVersion(source.c_str(), "Edit number 3");
    reads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailure(0);
    const std::string after = stateOf(copy);
    EXPECT_TRUE(DeleteFileA(copy.c_str()));
    return after;
  };
  bool saved = false;
  const std::string whole = run(0, INT64_MAX, &saved);
  ASSERT_TRUE(saved);
  const int64_t total = reads;
  ASSERT_GT(total, 0);
  EXPECT_EQ(whole.rfind("0 2 3|", 0), 0u) << whole;
  const auto check = [&](uint64_t past, int64_t at) {
    const std::string after = run(past, at, &saved);
    EXPECT_EQ(after, saved ? whole : original) << (saved ? "saved" : "refused");
  };
  for (int64_t n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
    check(0, n);
  }
  for (uint64_t past : {1, 4096}) {
    SCOPED_TRACE("past byte " + std::to_string(past));
    check(past, 0);
  }
}

}  // namespace
