// The version archive: versions stored and extracted byte for byte, steps
// that fail or are abandoned leave nothing behind, a killed writer never
// leaves half a tip, damaged records are refused, reasons are listed.
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_faults.h"
#include "orvik32/version_records.h"
#include "testing/read_failure_sweep.h"
#include "testing/file_spellings.h"
#include "testing/section_bytes.h"
#include "testing/set_clock.h"
#include "testing/started_together.h"
#include "testing/workstation_root.h"
#include "vennick/vennick.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"
#include "win/win_user.h"

namespace {

using Sections = std::map<std::string, std::string>;

class VersionArchiveTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    CreateDirectoryA("C:\\Methods", nullptr);
  }
  static constexpr const char* kFile = "C:\\Methods\\quant.mth";

  static bool Put(const std::string& path, const std::string& name, const std::string& bytes) {
    return StoreSectionClaimed(path.c_str(), name.c_str(), bytes);
  }
  static std::string Get(const std::string& path, const std::string& name) {
    HSECTION s = OpenSectionReadOnly(path.c_str(), name.c_str(), nullptr);
    if (!s) return "<missing>";
    std::string out(GetSectionSize(s), '\0');
    if (!out.empty() && ReadSection(s, out.data(), uint32_t(out.size())) != out.size()) out = "<unreadable>";
    CloseReadSection(s);
    return out;
  }
  // The versioned sections of a file.
  static Sections Content(const std::string& path) {
    Sections out;
    HSECTION listing = FindSectionsByStem(path.c_str(), "");
    if (!listing) return out;
    for (int32_t i = 0; i < CountSectionMatches(listing); ++i) {
      char name[300] = {};
      GetSectionMatchName(listing, i, name, sizeof name);
      if (IsVersionedSection(name)) out[name] = Get(path, name);
    }
    CloseReadSection(listing);
    return out;
  }
  // Method content that differs per version, with binary bytes and a big section.
  static Sections Version(int n) {
    std::string peaks(70000 + n * 13, '\0');
    for (size_t i = 0; i < peaks.size(); ++i) peaks[i] = char((i * 7 + n * 31) % 256);
    Sections s{{"Method.Quant", "calibration " + std::to_string(n)}, {"Peaks", peaks}};
    if (n % 2 == 0) s["Report.Format"] = std::string("layout\0with nul", 15) + std::to_string(n);
    return s;
  }
  // One archiving the way the display library does it: reason, copies, commit.
  static int32_t Store(const std::string& path, const Sections& content, const std::string& reason) {
    ArchiveOrCreate(path, reason);
    for (const auto& [name, bytes] : content)
      if (!Put(path, name, bytes)) {
        AbortVersionTip(path.c_str());
        return -1;
      }
    return CommitVersionTip(path.c_str());
  }
  static void ArchiveOrCreate(const std::string& path, const std::string& reason) {
    VERSION_ARCHIVE_INFO info;
    if (GetVersionArchiveInfo(path.c_str(), &info) == VNK_ERR_NO_ARCHIVE) {
      ASSERT_EQ(CreateVersionArchive(path.c_str(), path.c_str(), "Created Audit Trail."), VNK_OK);
    }
    ASSERT_EQ(WriteVersionReason(path.c_str(), reason.c_str()), VNK_OK);
  }
  static Sections Plain(int n) {
    Sections s = Version(n);
    s.erase("Report.Format");
    return s;
  }
  static std::vector<std::string> TextOf(const char* file, int32_t version) {
    std::vector<std::string> lines;
    HVERSIONTEXT t = OpenVersionText(file, version);
    if (!t) return {"<none>"};
    char line[256];
    while (ReadVersionTextLine(t, line, sizeof line) == 1) lines.push_back(line);
    CloseVersionText(t);
    return lines;
  }
};

TEST_F(VersionArchiveTest, EveryVersionExtractsAsItWasStored) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 3));
  ASSERT_EQ(CreateVersionArchive(kFile, kFile, "First method."), VNK_OK);
  for (const auto& [name, bytes] : Version(1)) ASSERT_TRUE(Put(kFile, name, bytes));
  ASSERT_EQ(CommitVersionTip(kFile), VNK_OK);
  EXPECT_TRUE(AuditTrailExists(kFile));
  for (int n = 2; n <= 4; ++n) ASSERT_EQ(Store(kFile, Version(n), "Change " + std::to_string(n) + "\r\nMore"), 0);

  VERSION_ARCHIVE_INFO info;
  ASSERT_EQ(GetVersionArchiveInfo(kFile, &info), VNK_OK);
  EXPECT_STREQ(info.archiveName, kFile);
  EXPECT_EQ(info.firstVersion, 1);
  EXPECT_EQ(info.lastVersion, 3);
  EXPECT_EQ(info.tipVersion, 4);
  EXPECT_EQ(Content(kFile), Version(4));

  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string target = "C:\\Methods\\v" + std::to_string(n) + ".mth";
    ASSERT_EQ(ExtractArchivedVersion(kFile, n, target.c_str()), VNK_OK);
    EXPECT_TRUE(IsSectionFileOfType(target.c_str(), SECTION_FILE_TYPE_METHOD));
    uint16_t format = 0;
    GetSectionFileType(target.c_str(), &format);
    EXPECT_EQ(format, 3);
    // Version 2 held "Report.Format"; the later, odd version 3 still holds
    // it, as the file keeps a section that a new content leaves out.
    Sections expected = Version(n);
    if (n == 3) expected["Report.Format"] = Version(2)["Report.Format"];
    EXPECT_EQ(Content(target), expected);
    EXPECT_FALSE(SectionExists(target.c_str(), VNK_ARCHIVE_SECTION));
  }
  EXPECT_EQ(ExtractArchivedVersion(kFile, 4, "C:\\Methods\\tip.mth"), VNK_ERR_NO_VERSION);
  EXPECT_EQ(ExtractArchivedVersion(kFile, 0, "C:\\Methods\\none.mth"), VNK_ERR_NO_VERSION);
  EXPECT_EQ(ExtractArchivedVersion(kFile, 1, kFile), VNK_ERR_ARGUMENT);

  // Facts and texts.
  std::vector<int32_t> listed;
  VERSION_INFO_RECORD rec;
  for (int32_t v = GetNextArchivedVersion(kFile, 0, &rec, sizeof rec); v > 0; v = GetNextArchivedVersion(kFile, v, &rec, sizeof rec)) {
    listed.push_back(v);
    EXPECT_EQ(rec.version, v);
    // The user's style, as the workstation's other times: "m/d/yyyy h:mm:ss AM".
    const std::string date = rec.date;
    EXPECT_TRUE(date.size() > 4 && (date.substr(date.size() - 3) == " AM" || date.substr(date.size() - 3) == " PM"))
        << date;
    EXPECT_EQ(std::count(date.begin(), date.end(), ':'), 2) << date;
  }
  EXPECT_EQ(listed, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(TextOf(kFile, 1), (std::vector<std::string>{"First method."}));
  EXPECT_EQ(TextOf(kFile, 4), (std::vector<std::string>{"Change 4", "More"}));
  EXPECT_EQ(TextOf(kFile, 5), (std::vector<std::string>{"<none>"}));
  uint8_t small[2] = {};
  ASSERT_EQ(ReadTipVersionInfo(kFile, small, 2), VNK_ERR_BUFFER);
  uint16_t needed = 0;
  std::memcpy(&needed, small, 2);
  ASSERT_EQ(needed, sizeof(VERSION_INFO_RECORD));
  ASSERT_EQ(ReadTipVersionInfo(kFile, &rec, needed), VNK_OK);
  EXPECT_EQ(rec.version, 4);
}

// The file holds its archive: no spelling of it is a target a version is
// extracted onto, and the file keeps its tip and every version.
TEST_F(VersionArchiveTest, NoVersionIsExtractedOverItsOwnFileHoweverSpelt) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(Store(kFile, Plain(n), "v" + std::to_string(n)), VNK_OK);
  const std::string archive = Get(kFile, VNK_ARCHIVE_SECTION);
  const std::string spellings[] = {
      "C:/Methods/quant.mth",           "C:\\Methods\\quant.mth.",        "C:\\Methods\\quant.mth ",
      "C:\\Methods\\..\\Methods\\quant.mth", "C:\\Methods\\.\\quant.mth", "C:\\METHODS\\QUANT.MTH",
      win::paths::ToHost(kFile),
  };
  for (const std::string& target : spellings) {
    SCOPED_TRACE(target);
    EXPECT_EQ(ExtractArchivedVersion(kFile, 1, target.c_str()), VNK_ERR_ARGUMENT);
    VERSION_ARCHIVE_INFO info;
    ASSERT_EQ(GetVersionArchiveInfo(kFile, &info), VNK_OK);
    EXPECT_EQ(info.lastVersion, 2);
    EXPECT_EQ(info.tipVersion, 3);
    EXPECT_EQ(Content(kFile), Plain(3));
    EXPECT_EQ(Get(kFile, VNK_ARCHIVE_SECTION), archive);
  }
  // Another file still gets the version.
  ASSERT_EQ(ExtractArchivedVersion(kFile, 1, "C:/Methods/first.mth"), VNK_OK);
  EXPECT_EQ(Content("C:\\Methods\\first.mth"), Plain(1));

  // Nor is the file the name a version is built under beside its target.
  const char* beside = "C:\\Methods\\keep.mth.vnk~";
  ASSERT_TRUE(CreateSectionFileAtPath(beside, SECTION_FILE_TYPE_METHOD, 0, 1));
  for (int n = 1; n <= 2; ++n) ASSERT_EQ(Store(beside, Plain(n), "v"), VNK_OK);
  EXPECT_EQ(ExtractArchivedVersion(beside, 1, "C:\\METHODS\\keep.mth"), VNK_ERR_ARGUMENT);
  EXPECT_EQ(Content(beside), Plain(2));
}

// A version is stored through any name of its file, as by the name the
// disk has: in another case, through a symbolic or a hard link.
TEST_F(VersionArchiveTest, AVersionIsStoredThroughAnyNameOfItsFile) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  ASSERT_EQ(Store(kFile, Plain(1), "v1"), VNK_OK);
  int n = 1;
  for (const testing_support::Spelling spelling : testing_support::kSpellings) {
    SCOPED_TRACE(testing_support::SpellingName(spelling));
    testing_support::MakeSpelling(kFile, spelling);
    const std::string name = testing_support::SpelledName(kFile, spelling);
    ++n;
    ASSERT_EQ(WriteVersionReason(name.c_str(), ("v" + std::to_string(n)).c_str()), VNK_OK);
    for (const auto& [section, bytes] : Plain(n)) ASSERT_TRUE(Put(name, section, bytes));
    ASSERT_EQ(CommitVersionTip(name.c_str()), VNK_OK);
    VERSION_ARCHIVE_INFO info;
    ASSERT_EQ(GetVersionArchiveInfo(kFile, &info), VNK_OK);
    EXPECT_EQ(info.tipVersion, n);
    EXPECT_EQ(Content(kFile), Plain(n));
    EXPECT_TRUE(testing_support::SpellingIntact(kFile, spelling));
  }
}

// A moved file is its own archive where it is now: the archive's name is
// the path it is asked by, while the record keeps the name it was made
// with, byte for byte.
TEST_F(VersionArchiveTest, AMovedFileNamesItsArchiveWhereItIsNow) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  for (int n = 1; n <= 2; ++n) ASSERT_EQ(Store(kFile, Plain(n), "at first"), VNK_OK);
  const std::string made = vennick::ArchiveNameField(kFile);
  CreateDirectoryA("C:\\Archive", nullptr);
  const char* moved = "C:\\Archive\\routine-2025.mth";
  ASSERT_TRUE(MoveFileExA(kFile, moved, 0));
  for (int n = 3; n <= 4; ++n) ASSERT_EQ(Store(moved, Plain(n), "moved"), VNK_OK);

  VERSION_ARCHIVE_INFO info;
  ASSERT_EQ(GetVersionArchiveInfo(moved, &info), VNK_OK);
  EXPECT_STREQ(info.archiveName, moved);
  EXPECT_EQ(info.lastVersion, 3);
  ASSERT_EQ(GetVersionArchiveInfo("c:/archive/ROUTINE-2025.MTH", &info), VNK_OK);
  EXPECT_STREQ(info.archiveName, "c:/archive/ROUTINE-2025.MTH");
  vennick::ArchiveState state;
  ASSERT_EQ(vennick::LoadArchiveState(moved, &state), vennick::RecordRead::kOk);
  EXPECT_EQ(state.archiveName, made);
  ASSERT_EQ(ExtractArchivedVersion(moved, 2, "C:\\Archive\\two.mth"), VNK_OK);
  EXPECT_EQ(Content("C:\\Archive\\two.mth"), Plain(2));
}

// Stored times are unsigned: a version saved past 2038-01-19 03:14:07 UTC
// lists with its date in the user's style and in the version log, as one
// saved before it does.
TEST_F(VersionArchiveTest, VersionsSavedPast2038KeepTheirDates) {
  const struct {
    int64_t at;
    const char* date;
    const char* logged;
  } cases[] = {
      {SetClock::kPast2038 - 648, "1/18/2038 10:03:20 PM", "01/18/2038 22:03:20"},
      {SetClock::kPast2038, "1/18/2038 10:14:08 PM", "01/18/2038 22:14:08"},
      {4102444800, "12/31/2099 7:00:00 PM", "12/31/2099 19:00:00"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const std::string file = "C:\\Methods\\dated" + std::to_string(++k) + ".mth";
    ASSERT_TRUE(CreateSectionFileAtPath(file.c_str(), SECTION_FILE_TYPE_METHOD, 0, 1));
    {
      SetClock clock(c.at, "America/New_York");
      ASSERT_EQ(Store(file, Plain(1), "first"), VNK_OK);
    }
    ASSERT_EQ(Store(file, Plain(2), "second"), VNK_OK);
    SetClock zone(c.at + 60, "America/New_York");
    VERSION_INFO_RECORD rec;
    ASSERT_EQ(GetNextArchivedVersion(file.c_str(), 0, &rec, sizeof rec), 1);
    EXPECT_EQ(rec.savedTime.Seconds(), c.at);
    EXPECT_STREQ(rec.date, c.date);
    char log[4096] = {};
    FILE* f = fmemopen(log, sizeof log - 1, "w");
    ASSERT_TRUE(f);
    EXPECT_EQ(WriteVersionLogText(f, file.c_str(), file.c_str()), TRUE);
    std::fclose(f);
    EXPECT_NE(std::string(log).find(std::string("Version 1 of 2    ") + c.logged), std::string::npos) << log;
  }
}

TEST_F(VersionArchiveTest, AnArchiveMadeOverContentKeepsItAsTheFirstVersion) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  for (const auto& [name, bytes] : Version(7)) ASSERT_TRUE(Put(kFile, name, bytes));
  ASSERT_EQ(Store(kFile, Version(8), "Edited"), VNK_OK);
  VERSION_ARCHIVE_INFO info;
  ASSERT_EQ(GetVersionArchiveInfo(kFile, &info), VNK_OK);
  EXPECT_EQ(info.lastVersion, 1);
  EXPECT_EQ(info.tipVersion, 2);
  ASSERT_EQ(ExtractArchivedVersion(kFile, 1, "C:\\Methods\\old.mth"), VNK_OK);
  EXPECT_EQ(Content("C:\\Methods\\old.mth"), Version(7));
  EXPECT_EQ(TextOf(kFile, 1), (std::vector<std::string>{"Created Audit Trail."}));
}

TEST_F(VersionArchiveTest, AFailedOrAbandonedStepChangesNothing) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  ASSERT_EQ(Store(kFile, Version(1), "one"), VNK_OK);
  ASSERT_EQ(Store(kFile, Version(2), "two"), VNK_OK);
  const std::string archiveBefore = Get(kFile, VNK_ARCHIVE_SECTION);

  // Abandoned after some copies.
  ASSERT_EQ(WriteVersionReason(kFile, "three"), VNK_OK);
  ASSERT_TRUE(Put(kFile, "Peaks", "half"));
  ASSERT_EQ(AbortVersionTip(kFile), VNK_OK);
  EXPECT_EQ(Content(kFile), Version(2));
  EXPECT_EQ(Get(kFile, VNK_ARCHIVE_SECTION), archiveBefore);
  EXPECT_FALSE(SectionExists(kFile, "VnkVersion.2"));

  // The commit itself fails.
  ASSERT_EQ(WriteVersionReason(kFile, "three"), VNK_OK);
  for (const auto& [name, bytes] : Version(3)) ASSERT_TRUE(Put(kFile, name, bytes));
  FailSectionWrites(0, -1);
  EXPECT_EQ(CommitVersionTip(kFile), VNK_ERR_WRITE);
  FailSectionWrites(-1, 0);
  EXPECT_EQ(Content(kFile), Version(2));
  EXPECT_EQ(Get(kFile, VNK_ARCHIVE_SECTION), archiveBefore);

  // No step open, or one for another file.
  EXPECT_EQ(CommitVersionTip(kFile), VNK_ERR_STEP);
  ASSERT_EQ(WriteVersionReason(kFile, "x"), VNK_OK);
  EXPECT_EQ(WriteVersionReason("C:\\Methods\\other.mth", "y"), VNK_ERR_FILE);
  EXPECT_EQ(AbortVersionTip(kFile), VNK_OK);
  // A file without archive, and one that is missing.
  ASSERT_TRUE(CreateSectionFileAtPath("C:\\Methods\\plain.mth", SECTION_FILE_TYPE_METHOD, 0, 1));
  EXPECT_EQ(WriteVersionReason("C:\\Methods\\plain.mth", "y"), VNK_ERR_NO_ARCHIVE);
  VERSION_ARCHIVE_INFO info;
  EXPECT_EQ(GetVersionArchiveInfo("C:\\Methods\\plain.mth", &info), VNK_ERR_NO_ARCHIVE);
  EXPECT_EQ(GetVersionArchiveInfo("C:\\Methods\\gone.mth", &info), VNK_ERR_FILE);
}

// A file whose head could not be read is no file missing, and a trail
// that could not be told there is no trail to start again: the calls say
// the file could not be read.
TEST_F(VersionArchiveTest, AFileThatCannotBeReadIsNoFileMissing) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  ASSERT_EQ(Store(kFile, Version(1), "one"), VNK_OK);
  testing_support::FreshCopies fresh(kFile, "C:\\Methods\\head", ".mth");
  const struct {
    const char* name;
    std::function<int32_t(const char*)> call;
  } calls[] = {{"CreateVersionArchive", [](const char* f) { return CreateVersionArchive(f, f, "again"); }},
               {"WriteVersionReason", [](const char* f) { return WriteVersionReason(f, "x"); }}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    fresh.Next();
    // The head's check word spoilt: a sectioned file by its start, whose
    // head does not read back.
    {
      std::fstream f(win::paths::ToHost(fresh.path()), std::ios::in | std::ios::out | std::ios::binary);
      ASSERT_TRUE(f.good());
      f.seekg(24);
      const char was = char(f.get());
      f.seekp(24);
      f.put(char(was ^ 0x5A));
    }
    EXPECT_EQ(c.call(fresh.c_str()), VNK_ERR_READ);
  }

  // A file with a trail and no archive yet, its looks failing one at a time.
  const char* plain = "C:\\Methods\\trail.mth";
  ASSERT_TRUE(CreateSectionFileAtPath(plain, SECTION_FILE_TYPE_METHOD, 0, 1));
  ASSERT_TRUE(Put(plain, "Quant.Compounds", "Toluene"));
  ASSERT_EQ(CreateAuditTrail(plain, "analyst", "Created", ""), AUDIT_OK);
  const std::string trail = Get(plain, AUDIT_TRAIL_SECTION);
  testing_support::FreshCopies copies(plain, "C:\\Methods\\look", ".mth");
  int made = 0, unread = 0;
  for (int64_t n = 1; n <= 12; ++n) {
    SCOPED_TRACE("look " + std::to_string(n));
    copies.Next();
    win::faults::PlanLookupFailure(n, true);
    const int32_t r = CreateVersionArchive(copies.c_str(), copies.c_str(), "archived");
    win::faults::PlanLookupFailure(0);
    if (r == VNK_OK) {
      ++made;
      EXPECT_EQ(CommitVersionTip(copies.c_str()), VNK_OK);
    } else {
      ++unread;
      EXPECT_EQ(r, VNK_ERR_READ);
      EXPECT_EQ(Get(copies.path(), VNK_ARCHIVE_SECTION), "<missing>");
      EXPECT_EQ(Get(copies.path(), AUDIT_TRAIL_SECTION), trail);
    }
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(unread, 0);
}

TEST_F(VersionArchiveTest, DamagedRecordsAreRefusedAndNeverWrittenOver) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  ASSERT_EQ(Store(kFile, Version(1), "one"), VNK_OK);
  ASSERT_EQ(Store(kFile, Version(2), "two"), VNK_OK);
  ASSERT_EQ(Store(kFile, Version(3), "three"), VNK_OK);
  // Version 2's record loses a byte: it is listed, not extracted.
  std::string v2 = Get(kFile, "VnkVersion.2");
  v2[v2.size() / 2] ^= 0x40;
  ASSERT_TRUE(Put(kFile, "VnkVersion.2", v2));
  EXPECT_EQ(ExtractArchivedVersion(kFile, 2, "C:\\Methods\\v2.mth"), VNK_ERR_DAMAGED);
  EXPECT_FALSE(FileExists("C:\\Methods\\v2.mth"));
  EXPECT_EQ(ExtractArchivedVersion(kFile, 1, "C:\\Methods\\v1.mth"), VNK_OK);
  VERSION_INFO_RECORD rec;
  EXPECT_EQ(GetNextArchivedVersion(kFile, 1, &rec, sizeof rec), 2);
  EXPECT_EQ(GetNextArchivedVersion(kFile, 2, &rec, sizeof rec), 0);

  // The archive record damaged: nothing reads it, nothing replaces it.
  std::string state = Get(kFile, VNK_ARCHIVE_SECTION);
  ASSERT_TRUE(Put(kFile, VNK_ARCHIVE_SECTION, state.substr(0, state.size() - 1)));
  VERSION_ARCHIVE_INFO info;
  EXPECT_EQ(GetVersionArchiveInfo(kFile, &info), VNK_ERR_DAMAGED);
  EXPECT_EQ(CreateVersionArchive(kFile, kFile, "again"), VNK_ERR_DAMAGED);
  EXPECT_EQ(WriteVersionReason(kFile, "again"), VNK_ERR_DAMAGED);
  EXPECT_EQ(Get(kFile, VNK_ARCHIVE_SECTION), state.substr(0, state.size() - 1));
}

// A writer killed at any moment leaves every earlier version intact and a
// tip that is one whole version.
TEST_F(VersionArchiveTest, KilledArchivingLeavesWholeVersions) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  ASSERT_EQ(Store(kFile, Plain(1), "one"), VNK_OK);
  // The last trial is killed only once a new tip shows, however slow the machine.
  const int kAfterCommit = -1;
  const int delaysMs[] = {0, 2, 5, 13, 34, 89, 150, 300, 600, 1000, kAfterCommit};
  int tip = 1;
  for (int trial = 0; trial < int(std::size(delaysMs)); ++trial) {
    SCOPED_TRACE(trial);
    auto child = win::child::Start([&](const std::function<void()>& ready) {
      ready();
      for (int n = tip + 1;; ++n)
        if (Store(kFile, Plain(n), "v" + std::to_string(n)) != VNK_OK) return 3;
    });
    ASSERT_TRUE(win::child::WaitReady(child, 60000));
    if (delaysMs[trial] == kAfterCommit) {
      for (int waited = 0; waited < 120000; waited += 10) {
        VERSION_ARCHIVE_INFO now;
        if (GetVersionArchiveInfo(kFile, &now) == VNK_OK && now.tipVersion > tip) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(delaysMs[trial]));
    }
    win::child::KillHard(child);
    EXPECT_EQ(win::child::Wait(child), 128 + 9);

    VERSION_ARCHIVE_INFO info;
    ASSERT_EQ(GetVersionArchiveInfo(kFile, &info), VNK_OK);
    ASSERT_GE(info.tipVersion, tip);
    tip = info.tipVersion;
    ASSERT_EQ(info.lastVersion, tip - 1);
    EXPECT_EQ(Content(kFile), Plain(tip));
    EXPECT_EQ(TextOf(kFile, tip), (std::vector<std::string>{tip == 1 ? "one" : "v" + std::to_string(tip)}));
    // The first version and the last few: the ones a torn step could reach.
    for (int n = 1; n < tip; n = n < tip - 3 ? tip - 3 : n + 1) {
      const std::string target = "C:\\Methods\\check.mth";
      ASSERT_EQ(ExtractArchivedVersion(kFile, n, target.c_str()), VNK_OK) << n;
      ASSERT_EQ(Content(target), Plain(n)) << n;
    }
  }
  EXPECT_GT(tip, 1);
}

// Two programs store versions of one method at once: every version that
// answered VNK_OK is kept, under a number of its own, with its content.
TEST_F(VersionArchiveTest, TwoProgramsStoringVersionsLoseNone) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  ASSERT_EQ(Store(kFile, {{"Method.Quant", "start"}}, "start"), VNK_OK);
  constexpr int kEach = 12;
  auto content = [](const std::string& tag) { return Sections{{"Method.Quant", "calibration " + tag}}; };
  const std::vector<int> codes = RunStartedTogether(2, [&](int who) {
    int failed = 0;
    for (int k = 0; k < kEach; ++k) {
      const std::string tag = "p" + std::to_string(who) + "-" + std::to_string(k);
      if (WriteVersionReason(kFile, tag.c_str()) != VNK_OK) {
        ++failed;
        continue;
      }
      const bool put = Put(kFile, "Method.Quant", content(tag).begin()->second);
      if (!put) AbortVersionTip(kFile);
      failed += !put || CommitVersionTip(kFile) != VNK_OK;
    }
    return failed;
  });
  ASSERT_EQ(codes, (std::vector<int>{0, 0}));
  VERSION_ARCHIVE_INFO info;
  ASSERT_EQ(GetVersionArchiveInfo(kFile, &info), VNK_OK);
  ASSERT_EQ(info.tipVersion, 1 + 2 * kEach);
  std::map<std::string, int> seen;
  for (int v = 2; v <= info.tipVersion; ++v) {
    const std::vector<std::string> text = TextOf(kFile, v);
    ASSERT_EQ(text.size(), 1u) << v;
    ++seen[text[0]];
    if (v < info.tipVersion) {
      ASSERT_EQ(ExtractArchivedVersion(kFile, v, "C:\\Methods\\check.mth"), VNK_OK) << v;
      EXPECT_EQ(Content("C:\\Methods\\check.mth"), content(text[0])) << v;
    } else {
      EXPECT_EQ(Content(kFile), content(text[0]));
    }
  }
  EXPECT_EQ(seen.size(), size_t(2 * kEach));
  for (const auto& [tag, n] : seen) EXPECT_EQ(n, 1) << tag;
}

// The archive's writer and its readers share one size limit: a record up
// to it is stored and reads back whole, stored in parts as large ones are;
// a version whose record would pass it is refused, the file keeping its tip.
TEST_F(VersionArchiveTest, EveryRecordTheArchiveStoresReadsBack) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  SetVersionRecordLimit(300000);
  SetSectionPartSize(65536);
  auto sized = [](size_t n, int seed) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 31 + size_t(seed)) % 253);
    return Sections{{"MSData", bytes}};
  };
  EXPECT_EQ(Store(kFile, sized(280000, 1), "near the limit"), VNK_OK);
  EXPECT_EQ(Store(kFile, sized(310000, 2), "past the limit"), VNK_OK);  // the first is archived
  ASSERT_EQ(ExtractArchivedVersion(kFile, 1, "C:\\Methods\\v1.mth"), VNK_OK);
  EXPECT_EQ(Content("C:\\Methods\\v1.mth"), sized(280000, 1));
  // Archiving the second would write a record its readers could not take.
  EXPECT_EQ(WriteVersionReason(kFile, "refused"), VNK_ERR_WRITE);
  VERSION_ARCHIVE_INFO info;
  ASSERT_EQ(GetVersionArchiveInfo(kFile, &info), VNK_OK);
  EXPECT_EQ(info.tipVersion, 2);
  EXPECT_EQ(info.lastVersion, 1);
  EXPECT_EQ(Content(kFile), sized(310000, 2));
  EXPECT_FALSE(SectionExists(kFile, VNK_VERSION_STEM "2"));
  SetVersionRecordLimit(0);
  SetSectionPartSize(0);
}

TEST_F(VersionArchiveTest, ReasonsComeFromTheSecurityDatabase) {
  const char* ini = GetWorkstationIniPath();
  struct Case {
    std::vector<std::pair<std::string, std::string>> keys;
    BOOL result;
    std::vector<std::pair<std::string, LRESULT>> items;
  };
  const Case cases[] = {
      {{}, TRUE, {}},
      {{{"Count", "2"}, {"Reason1", "1,Calibration updated"}, {"Reason2", "0,Other (describe)"}},
       TRUE,
       {{"Calibration updated", 1}, {"Other (describe)", 0}}},
      {{{"Count", "two"}}, FALSE, {}},
      {{{"Count", "2"}, {"Reason1", "1,Fine"}, {"Reason2", "x,Bad kind"}}, FALSE, {}},
  };
  for (const Case& c : cases) {
    WritePrivateProfileStringA("VersionReasons", nullptr, nullptr, ini);
    for (const auto& [k, v] : c.keys) WritePrivateProfileStringA("VersionReasons", k.c_str(), v.c_str(), ini);
    HWND combo = CreateWindowExA(0, "ComboBox", "", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(WSecFillReasonCB(nullptr, combo), c.result);
    std::vector<std::pair<std::string, LRESULT>> items;
    const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
      items.push_back({text, SendMessageA(combo, CB_GETITEMDATA, WPARAM(i), 0)});
    }
    EXPECT_EQ(items, c.items);
    DestroyWindow(combo);
  }
}

// A security database that is there and cannot be read lists no reasons
// as if it kept none: the list fails.
TEST_F(VersionArchiveTest, AnUnreadableSecurityDatabaseIsNoEmptyList) {
  WritePrivateProfileStringA("VersionReasons", "Count", "1", GetWorkstationIniPath());
  WritePrivateProfileStringA("VersionReasons", "Reason1", "1,Calibration updated", GetWorkstationIniPath());
  const std::string host = win::paths::ToHost(GetWorkstationIniPath());
  std::filesystem::rename(host, host + ".kept");
  std::filesystem::create_directory(host);  // there, and no file that reads
  HWND combo = CreateWindowExA(0, "ComboBox", "", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(WSecFillReasonCB(nullptr, combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
  std::filesystem::remove(host);
  std::filesystem::rename(host + ".kept", host);
  EXPECT_TRUE(WSecFillReasonCB(nullptr, combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 1);
  DestroyWindow(combo);
}

// The archived versions listed at every read: all of them, or a failure
// (-1), never a list that ends early as if the later ones were not there.
// A record that could not be read is listed as such, which says so; one
// that was read and is no record the archive wrote stays damaged.
TEST_F(VersionArchiveTest, TheVersionListIsWholeOrAFailure) {
  ASSERT_TRUE(CreateSectionFileAtPath(kFile, SECTION_FILE_TYPE_METHOD, 0, 1));
  for (int n = 1; n <= 5; ++n) ASSERT_EQ(Store(kFile, Plain(n), "change " + std::to_string(n)), VNK_OK);
  ASSERT_TRUE(Put(kFile, VNK_VERSION_STEM "2", "VNKV damaged"));
  testing_support::FreshCopies copies(kFile, "C:\\Methods\\try", ".mth");
  const auto list = [&] {
    testing_support::ReadTry t;
    VERSION_INFO_RECORD rec;
    int32_t v = 0;
    while ((v = GetNextArchivedVersion(copies.c_str(), v, &rec, sizeof rec)) > 0)
      t.output += std::to_string(v) + " " + rec.user + "\n";
    t.failed = v < 0 || t.output.find(VNK_UNREAD_VERSION_USER) != std::string::npos;
    return t;
  };
  const std::string whole = testing_support::EveryReadFails(list, {1, 4096}, [&] { copies.Next(); });
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 4) << whole;
  EXPECT_NE(whole.find("2 " VNK_DAMAGED_VERSION_USER "\n"), std::string::npos) << whole;
}

}  // namespace
