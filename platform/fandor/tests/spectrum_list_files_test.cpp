// Spectrum lists written entry by entry and read back by the list reader:
// a new list, entries added in the list's own form, and the files that
// must be left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fandor/list_entries.h"
#include "fandor/list_file_checks.h"
#include "fandor/msp_library_files.h"
#include "fandor/spectrum_list_files.h"
#include "orvik32/orvik32.h"
#include "testing/read_failure_sweep.h"
#include "testing/started_together.h"
#include "testing/workstation_root.h"
#include "win/win_commdlg.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_script.h"

namespace {

std::string ReadHost(const char* path) {
  std::ifstream in(win::paths::ToHost(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHost(const char* path, const std::string& text) {
  std::ofstream out(win::paths::ToHost(path), std::ios::binary);
  out << text;
}

void FreeSpectrumList(STRUCT_LIST_SPT* l) {
  if (!l) return;
  FreeBlock(l->attached);
  FreeBlock(l);
}

// A peak's averaged spectrum as the integration window hands it over:
// precise masses, a saturated base peak, a zero-mass pair that no reader
// would take.
STRUCT_LIST_SPT* PeakEntry(const char* name, double apex) {
  const XTOL_PAIR pairs[] = {{0.0, 12, 0}, {57.0704, 48211, 0}, {71.0861, 30117, 0}, {85.1012, 16604, 0},
                             {99.1168, 4021, 0}, {113.1325, 1187, 0}, {142.1716, 4294967295u, 0}};
  STRUCT_LIST_SPT* e = NewListEntry(7);
  if (!e) return nullptr;
  std::memcpy(e->pairs, pairs, sizeof pairs);
  e->pairCount = 7;
  std::snprintf(e->name, sizeof e->name, "%s", name);
  std::snprintf(e->comment, sizeof e->comment, "ApexTime = %.3f min., Signal/Noise = 1.2e+003, Area = 4.81e+06", apex);
  LIST_ENTRY_DETAILS& d = e->details;
  std::snprintf(d.dataFile, sizeof d.dataFile, "C:\\Runs\\alkanes.kms");
  d.retentionTime = apex;
  d.firstScan = 612;
  d.lastScan = 618;
  d.firstTime = apex - 0.017;
  d.lastTime = apex + 0.017;
  d.baselineCorrected = 1;
  d.importItems = LIST_IMPORT_DATA_FILE | LIST_IMPORT_RETENTION_TIME | LIST_IMPORT_SCAN_RANGE |
                  LIST_IMPORT_TIME_RANGE | LIST_IMPORT_BASELINE;
  return e;
}

class SpectrumListFiles : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\Lists"));
  }
};

TEST_F(SpectrumListFiles, ANewListAndAddedEntriesReadBack) {
  struct Case {
    const char* path;
    int16_t msp;
  } cases[] = {{"C:\\Lists\\peaks.msp", 1}, {"C:\\Lists\\peaks.msl", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    STRUCT_LIST_SPT* first = PeakEntry("alkanes.kms  ApexTime = 7.419 min.", 7.4192);
    STRUCT_LIST_SPT* second = PeakEntry("alkanes.kms; C12 \"dodecane\"\r\nsecond line", 9.031);
    ASSERT_TRUE(CreateSpectrumListFile(k.path, k.msp, first));
    ASSERT_TRUE(AppendSpectrumToListFile(k.path, second));
    FreeSpectrumList(first);
    FreeSpectrumList(second);
    EXPECT_TRUE(CheckSpectrumListFile(k.path));
    EXPECT_EQ(CheckMSPFormat(k.path), k.msp ? TRUE : FALSE);
    CAccessMSPFile list(0);
    ASSERT_TRUE(list.Open(k.path));
    ASSERT_EQ(+list.CountSpectra(), 2);
    STRUCT_LIST_SPT* a = list.ReadSpectrum(0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "alkanes.kms  ApexTime = 7.419 min.");
    EXPECT_STREQ(a->comment, "ApexTime = 7.419 min., Signal/Noise = 1.2e+003, Area = 4.81e+06");
    // The zero mass is left out; masses keep four decimals.
    ASSERT_EQ(+a->pairCount, 6u);
    EXPECT_DOUBLE_EQ(+a->pairs[0].mass, 57.0704);
    EXPECT_EQ(+a->pairs[0].intensity, 48211u);
    EXPECT_DOUBLE_EQ(+a->pairs[5].mass, 142.1716);
    EXPECT_EQ(+a->pairs[5].intensity, 4294967295u);
    EXPECT_STREQ(a->details.dataFile, "C:\\Runs\\alkanes.kms");
    EXPECT_NEAR(a->details.retentionTime, 7.4192, 5e-4);
    EXPECT_EQ(+a->details.firstScan, 612);
    EXPECT_EQ(+a->details.lastScan, 618);
    EXPECT_NEAR(a->details.lastTime, 7.4362, 1e-3);
    EXPECT_EQ(+a->details.baselineCorrected, 1);
    FreeSpectrumList(a);
    // Line breaks in a name stay inside its one line.
    STRUCT_LIST_SPT* b = list.ReadSpectrum(1);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "alkanes.kms; C12 \"dodecane\"  second line");
    EXPECT_NEAR(b->details.retentionTime, 9.031, 5e-4);
    EXPECT_EQ(+b->pairCount, 6u);
    FreeSpectrumList(b);
  }
}

// The second program appends through a symbolic link to the list: its
// entries land in the list, and the link stays a link.
TEST_F(SpectrumListFiles, TwoProgramsAppendingToOneListKeepEveryEntry) {
  const char* path = "C:\\Data\\USER.MSP";
  const char* alias = "C:\\Data\\alias.msp";
  std::filesystem::create_directories(win::paths::ToHost("C:\\Data"));
  STRUCT_LIST_SPT* first = PeakEntry("first", 1.0);
  ASSERT_TRUE(CreateSpectrumListFile(path, 1, first));
  FreeSpectrumList(first);
  std::filesystem::create_symlink("USER.MSP", win::paths::ToHost("C:\\Data") + "/alias.msp");
  constexpr int kPrograms = 2, kAppends = 20;
  const std::vector<int> codes = RunStartedTogether(kPrograms, [&](int p) {
    int failed = 0;
    for (int i = 0; i < kAppends; ++i) {
      const std::string name = std::string(1, char('A' + p)) + std::to_string(i);
      STRUCT_LIST_SPT* e = PeakEntry(name.c_str(), 2.0 + i);
      if (!AppendSpectrumToListFile(p == 0 ? path : alias, e)) ++failed;
      FreeSpectrumList(e);
    }
    return failed;
  });
  for (int c : codes) EXPECT_EQ(c, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(win::paths::ToHost("C:\\Data") + "/alias.msp"));
  CAccessMSPFile list(0);
  ASSERT_TRUE(list.Open(path));
  std::multiset<std::string> names;
  for (int i = 0; i < list.CountSpectra(); ++i) {
    STRUCT_LIST_SPT* e = list.ReadSpectrum(i);
    ASSERT_NE(e, nullptr);
    names.insert(e->name);
    FreeSpectrumList(e);
  }
  EXPECT_EQ(names.size(), size_t(1 + kPrograms * kAppends));
  for (int p = 0; p < kPrograms; ++p)
    for (int i = 0; i < kAppends; ++i) EXPECT_EQ(names.count(std::string(1, char('A' + p)) + std::to_string(i)), 1u);
}

TEST_F(SpectrumListFiles, FilesThatAreNoListOrEntriesWithoutANameAreLeftAlone) {
  STRUCT_LIST_SPT* entry = PeakEntry("peak 1", 5.0);
  STRUCT_LIST_SPT* unnamed = PeakEntry("", 5.0);
  // A text that is no spectrum list.
  const std::string notes = "Plot 1\r\n\"Retention Time (min.)\",\"Area\"\r\n";
  WriteHost("C:\\Lists\\notes.csv", notes);
  EXPECT_FALSE(AppendSpectrumToListFile("C:\\Lists\\notes.csv", entry));
  EXPECT_EQ(ReadHost("C:\\Lists\\notes.csv"), notes);
  // A missing file is not made by adding to it.
  EXPECT_FALSE(AppendSpectrumToListFile("C:\\Lists\\missing.msp", entry));
  EXPECT_FALSE(std::filesystem::exists(win::paths::ToHost("C:\\Lists\\missing.msp")));
  // An entry without a name neither makes nor changes a list.
  ASSERT_TRUE(CreateSpectrumListFile("C:\\Lists\\one.msp", 1, entry));
  const std::string one = ReadHost("C:\\Lists\\one.msp");
  EXPECT_FALSE(CreateSpectrumListFile("C:\\Lists\\one.msp", 1, unnamed));
  EXPECT_FALSE(AppendSpectrumToListFile("C:\\Lists\\one.msp", unnamed));
  EXPECT_EQ(ReadHost("C:\\Lists\\one.msp"), one);
  // An empty file takes the entry as the first of a list.
  WriteHost("C:\\Lists\\empty.msp", "\r\n");
  ASSERT_TRUE(AppendSpectrumToListFile("C:\\Lists\\empty.msp", entry));
  EXPECT_EQ(ReadHost("C:\\Lists\\empty.msp"), one);
  FreeSpectrumList(entry);
  FreeSpectrumList(unnamed);
}

TEST_F(SpectrumListFiles, TheChooserTellsTheListsForm) {
  STRUCT_LIST_SPT* entry = PeakEntry("peak 1", 5.0);
  ASSERT_TRUE(CreateSpectrumListFile("C:\\Lists\\library.msl", 0, entry));
  FreeSpectrumList(entry);
  char path[MAX_PATH] = "C:\\Lists\\";
  int16_t form = 7;
  win::script::OnNextDialog([&](HWND d) {
    win::script::SetField(d, edt1, "library.msl");
    win::script::PressButton(d, IDOK);
  });
  ASSERT_TRUE(SelectSpectrumListFile(nullptr, path, 0, 0, 1, 1, &form));
  EXPECT_EQ(form, 0);
  EXPECT_NE(std::string(path).find("library.msl"), std::string::npos) << path;
  win::script::OnNextDialog([&](HWND d) { win::script::PressButton(d, IDCANCEL); });
  EXPECT_FALSE(SelectSpectrumListFile(nullptr, path, 0, 0, 1, 1, &form));
}

// The chooser hands back a list with its form, or fails: a list whose head
// could not be read is said so and given no form, never taken as MSL.
TEST_F(SpectrumListFiles, TheChooserFailsOnAListWhoseFormCouldNotBeRead) {
  WriteHost("C:\\Lists\\plain.msp", "Name: Hexane\r\nNum Peaks: 2\r\n57 999; 86 150;\r\n");
  WriteHost("C:\\Lists\\grouped.msl", "Name: Hexane\r\nNum Peaks: 2\r\n(57 999) (86 150)\r\n");
  const struct Case {
    const char* name;
    bool fail;      // the list's first read fails
    BOOL chosen;    // what the chooser returns
    int16_t form;   // *mspForm when chosen (7: left alone)
    bool unread;    // "could not be read" said
  } cases[] = {
      {"plain.msp", false, TRUE, 1, false},  {"grouped.msl", false, TRUE, 0, false},
      {"new.msp", false, FALSE, 7, false},   {"plain.msp", true, FALSE, 7, true},
      {"grouped.msl", true, FALSE, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fail ? " (read fails)" : ""));
    const std::string before = ReadHost((std::string("C:\\Lists\\") + c.name).c_str());
    const size_t boxes = win::script::MessageBoxLog().size();
    char path[MAX_PATH] = "C:\\Lists\\";
    int16_t form = 7;
    win::script::OnNextDialog([&](HWND d) {
      win::script::SetField(d, edt1, c.name);
      win::script::PressButton(d, IDOK);
      // A name that is not there keeps the chooser open.
      if (win::script::MessageBoxLog().size() > boxes) win::script::PressButton(d, IDCANCEL);
    });
    if (c.fail) win::faults::PlanReadFailureOnce(1);
    const BOOL chosen = SelectSpectrumListFile(nullptr, path, 0, 0, 1, 1, &form);
    win::faults::PlanReadFailureOnce(0);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(form, c.form);
    bool unread = false;
    const auto log = win::script::MessageBoxLog();
    for (size_t i = boxes; i < log.size(); ++i)
      unread = unread || log[i].text.find("The file could not be read.") != std::string::npos;
    EXPECT_EQ(unread, c.unread);
    EXPECT_EQ(ReadHost((std::string("C:\\Lists\\") + c.name).c_str()), before);
  }
}

// A comment holding "; <key>:" or quotes comes back as it was written, in
// either form, and adds no item of its own; a list an earlier build wrote
// reads as it did, its run's path in UTF-8 read in the code page.
TEST_F(SpectrumListFiles, CommentsReadBackAsWrittenAndAddNothing) {
  const char* const comments[] = {"spiked; mw: 300", "QC sample; retention time: 5.2 min", "see; CAS#: 50-00-0",
                                  "\"quoted\" at the start", "say \"hi\"; comment: again", "plain; no key here"};
  for (const int16_t msp : {int16_t(1), int16_t(0)})
    for (const char* comment : comments) {
      SCOPED_TRACE(std::string(comment) + (msp ? " msp" : " msl"));
      const char* path = msp ? "C:\\Lists\\comments.msp" : "C:\\Lists\\comments.msl";
      STRUCT_LIST_SPT* e = PeakEntry("peak 1", 7.4192);
      std::snprintf(e->comment, sizeof e->comment, "%s", comment);
      ASSERT_TRUE(CreateSpectrumListFile(path, msp, e));
      FreeSpectrumList(e);
      CAccessMSPFile list(0);
      ASSERT_TRUE(list.Open(path));
      STRUCT_LIST_SPT* a = list.ReadSpectrum(0);
      ASSERT_NE(a, nullptr);
      EXPECT_STREQ(a->comment, comment);
      EXPECT_EQ(+a->molecularWeight, 0);
      EXPECT_EQ(+a->casNumber, 0u);
      EXPECT_NEAR(a->details.retentionTime, 7.4192, 5e-4);
      FreeSpectrumList(a);
    }

  WriteHost("C:\\Lists\\old.msp",
            "Name: old one\r\nComment: \"a=b\" \"c=d\"\r\nData File: C:\\Runs\\M\xC3\xA9thode.kms\r\n"
            "Num Peaks: 1\r\n57 100;\r\n\r\n"
            "Name: old two\r\nComment: spiked; mw: 300\r\nNum Peaks: 1\r\n57 100;\r\n\r\n");
  CAccessMSPFile old(0);
  ASSERT_TRUE(old.Open("C:\\Lists\\old.msp"));
  STRUCT_LIST_SPT* one = old.ReadSpectrum(0);
  ASSERT_NE(one, nullptr);
  EXPECT_STREQ(one->comment, "\"a=b\" \"c=d\"");
  EXPECT_STREQ(one->details.dataFile, "C:\\Runs\\M\xE9thode.kms");
  FreeSpectrumList(one);
  STRUCT_LIST_SPT* two = old.ReadSpectrum(1);
  ASSERT_NE(two, nullptr);
  EXPECT_STREQ(two->comment, "spiked");
  EXPECT_EQ(+two->molecularWeight, 300);
  FreeSpectrumList(two);
}

// A list's kind told three ways: a list whose head could not be read is
// said so (-1), never "no list" or the other form; what is none is none,
// and a missing file is no list.
TEST_F(SpectrumListFiles, AListThatCannotBeReadIsSaidSoNeverNoList) {
  WriteHost("C:\\Lists\\plain.msp", "Name: Hexane\r\nNum Peaks: 2\r\n57 999; 86 150;\r\n");
  WriteHost("C:\\Lists\\grouped.msl", "Name: Hexane\r\nNum Peaks: 2\r\n(57 999) (86 150)\r\n");
  WriteHost("C:\\Lists\\notes.msp", "Peaks of the morning run\r\n57 999\r\n");
  const struct Case {
    const char* path;
    int32_t list, msp;  // failure-free answers
  } cases[] = {
      {"C:\\Lists\\plain.msp", 1, 1},
      {"C:\\Lists\\grouped.msl", 1, 0},
      {"C:\\Lists\\notes.msp", 0, 0},
      {"C:\\Lists\\missing.msp", 0, 0},
  };
  const bool there[] = {true, true, true, false};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CheckSpectrumListFileEx(c.path), c.list);
    EXPECT_EQ(CheckMSPFormatEx(c.path), c.msp);
    EXPECT_EQ(CheckSpectrumListFile(c.path), c.list > 0 ? TRUE : FALSE);
    EXPECT_EQ(CheckMSPFormat(c.path), c.msp > 0 ? TRUE : FALSE);
    // The first read fails: a file that is there could not be read.
    for (int form = 0; form < 2; ++form) {
      win::faults::PlanReadFailureOnce(1);
      const int32_t r = form ? CheckMSPFormatEx(c.path) : CheckSpectrumListFileEx(c.path);
      win::faults::PlanReadFailureOnce(0);
      EXPECT_EQ(r, there[i] ? -1 : 0) << (form ? "form" : "list");
    }
    const auto check = [&](bool form) {
      testing_support::ReadTry t;
      const int32_t r = form ? CheckMSPFormatEx(c.path) : CheckSpectrumListFileEx(c.path);
      t.failed = r < 0;
      t.output = std::to_string(r);
      return t;
    };
    EXPECT_EQ(testing_support::EveryReadFails([&] { return check(false); }, {1, 16}, {}, there[i]),
              std::to_string(c.list));
    EXPECT_EQ(testing_support::EveryReadFails([&] { return check(true); }, {1, 16}, {}, there[i]),
              std::to_string(c.msp));
  }
}

// An entry added to a list whose form could not be read is refused with
// the list as it was, never added in the other form.
TEST_F(SpectrumListFiles, AnEntryIsNeverAddedInAFormGuessedFromAFailedRead) {
  const char* list = "C:\\Lists\\kept.msp";
  STRUCT_LIST_SPT* first = PeakEntry("first", 7.4192);
  STRUCT_LIST_SPT* second = PeakEntry("second", 9.031);
  ASSERT_TRUE(CreateSpectrumListFile(list, 1, first));
  const std::string before = ReadHost(list);
  const auto add = [&] {
    testing_support::ReadTry t;
    t.failed = !AppendSpectrumToListFile(list, second);
    t.output = ReadHost(list);
    if (t.failed) {
      EXPECT_EQ(t.output, before);
    }
    return t;
  };
  const std::string whole =
      testing_support::EveryReadFails(add, {1, 16}, [&] { WriteHost(list, before); }, true, true);
  EXPECT_NE(whole.find("Name: second"), std::string::npos);
  EXPECT_EQ(whole.find('('), std::string::npos) << whole;  // MSP pairs only
  FreeSpectrumList(first);
  FreeSpectrumList(second);
}

}  // namespace
