// The store of settings records: reads that tell an unreadable file from a
// missing record, writes that put only the program's changes onto the
// file's record, and the four default preference records through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/preference_fields.h"
#include "common/preference_records.h"
#include "common/settings_records.h"
#include "common/tests/kelt_test_root.h"
#include "testing/settings_record_table.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace {

namespace fs = std::filesystem;
using kelt::settings::ReadOutcome;

class SettingsRecordsTest : public KeltRootTest {
 protected:
  void SetUp() override {
    KeltRootTest::SetUp();
    ini_ = kelt::prefs::PreferencesIniPath();
    fs::create_directories(fs::path(win::paths::ToHost(ini_)).parent_path());
  }
  // A folder in the file's place: the file is there but cannot be read.
  void MakeUnreadable() {
    const std::string host = win::paths::ToHost(ini_);
    fs::rename(host, host + ".aside");
    fs::create_directory(host);
  }
  void MakeReadable() {
    const std::string host = win::paths::ToHost(ini_);
    fs::remove(host);
    fs::rename(host + ".aside", host);
  }
  std::string ini_;
};

TEST_F(SettingsRecordsTest, ReadsTellAnUnreadableFileFromAMissingRecord) {
  const uint8_t rec[3] = {1, 2, 3};
  uint8_t out[3] = {9, 9, 9};
  EXPECT_EQ(kelt::settings::ReadStoredRecord(ini_.c_str(), "S", "Params", out, 3), ReadOutcome::NoRecord);
  ASSERT_TRUE(WritePrivateProfileStructA("S", "Params", rec, 3, ini_.c_str()));
  EXPECT_EQ(kelt::settings::ReadStoredRecord(ini_.c_str(), "S", "Params", out, 3), ReadOutcome::Read);
  EXPECT_EQ(std::memcmp(out, rec, 3), 0);
  EXPECT_EQ(kelt::settings::ReadStoredRecord(ini_.c_str(), "T", "Params", out, 3), ReadOutcome::NoRecord);
  // Of another size: damaged, made anew.
  EXPECT_EQ(kelt::settings::ReadStoredRecord(ini_.c_str(), "S", "Params", out, 4), ReadOutcome::NoRecord);
  MakeUnreadable();
  EXPECT_EQ(kelt::settings::ReadStoredRecord(ini_.c_str(), "S", "Params", out, 3), ReadOutcome::Unreadable);
  EXPECT_EQ(kelt::settings::ReadStoredRecord(ini_.c_str(), "T", "Params", out, 3), ReadOutcome::Unreadable);
}

// A changed field goes whole onto the file's record: half of one text or
// number and half of another is neither.
TEST_F(SettingsRecordsTest, ChangesGoOntoTheStoredRecordFieldByField) {
  struct Case {
    const char* what;
    const char *held, *now, *file, *expected;  // six bytes each
  } cases[] = {
      {"nothing changed", "AAAAxy", "AAAAxy", "BBBBzz", "BBBBzz"},
      {"a text changed", "Ar\0\0xy", "Co\0\0xy", "DejVzz", "Co\0\0zz"},
      {"a number and a byte", "AAAAxy", "AAAbxq", "BBBBzz", "AAAbzq"},
  };
  const kelt::settings::Fields fields{{0, 4}};  // one text of four; the rest bytes of their own
  for (const auto& c : cases) {
    std::string onto(c.file, 6);
    kelt::settings::PutChanges(c.held, c.now, onto.data(), 6, fields);
    EXPECT_EQ(onto, std::string(c.expected, 6)) << c.what;
  }
}

// The fields of each record lie inside it and never overlap: a change
// taken whole takes nothing of another field.
TEST_F(SettingsRecordsTest, PreferenceRecordFieldsAreSeparate) {
  struct Case {
    const char* name;
    void (*add)(kelt::settings::Fields&, size_t);
    size_t size;
  } cases[] = {{"chro", kelt::prefs::AddChroPrefsFields, sizeof(STRUCT_CHRO_PREFS)},
               {"spts", kelt::prefs::AddSptsPrefsFields, sizeof(STRUCT_SPTS_PREFS)},
               {"report", kelt::prefs::AddReportPrefsFields, sizeof(STRUCT_REPORT_PREFS)},
               {"global", kelt::prefs::AddGlobalPrefsFields, sizeof(STRUCT_GLOBAL_PREFS)}};
  for (const auto& c : cases) {
    kelt::settings::Fields f;
    c.add(f, 10);
    std::vector<int> owner(c.size + 10, 0);
    for (const auto& field : f) {
      ASSERT_GE(field.offset, 10u) << c.name;
      ASSERT_LE(field.offset + field.size, c.size + 10) << c.name;
      for (size_t i = field.offset; i < field.offset + field.size; ++i) EXPECT_EQ(owner[i]++, 0) << c.name << " " << i;
    }
  }
  // A font, a colour and a margin of the report record, each its own field.
  kelt::settings::Fields f;
  kelt::prefs::AddReportPrefsFields(f, 0);
  auto has = [&](size_t offset, size_t size) {
    return std::any_of(f.begin(), f.end(), [&](const auto& x) { return x.offset == offset && x.size == size; });
  };
  EXPECT_TRUE(has(offsetof(STRUCT_REPORT_PREFS, fonts) + offsetof(STRUCT_REPORT_FONTS, fixedFont), 60));
  EXPECT_TRUE(has(offsetof(STRUCT_REPORT_PREFS, chroColors) + 4, 4));
  EXPECT_TRUE(has(offsetof(STRUCT_REPORT_PREFS, spooler) + offsetof(STRUCT_SPOOLER, marginLeft), 2));
  EXPECT_TRUE(has(offsetof(STRUCT_REPORT_PREFS, spooler) + offsetof(STRUCT_SPOOLER, spoolFile), 260));
}

// A holder that read nothing writes nothing while the file cannot be read,
// and only its change once it can.
TEST_F(SettingsRecordsTest, AWriteWhileTheFileCannotBeReadIsRefused) {
  const uint8_t stored[4] = {1, 2, 3, 4};
  ASSERT_TRUE(WritePrivateProfileStructA("S", "Params", stored, 4, ini_.c_str()));
  MakeUnreadable();
  kelt::settings::StoredRecord r(ini_, "S", "Params", 4);
  uint8_t rec[4] = {0, 0, 0, 0};
  EXPECT_EQ(r.Read(rec), ReadOutcome::Unreadable);
  rec[2] = 9;
  EXPECT_FALSE(r.Write(rec));
  EXPECT_TRUE(fs::is_empty(win::paths::ToHost(ini_)));
  MakeReadable();
  uint8_t written[4] = {};
  EXPECT_TRUE(r.Write(rec, written));
  const uint8_t expected[4] = {1, 2, 9, 4};
  EXPECT_EQ(std::memcmp(written, expected, 4), 0);
  uint8_t back[4] = {};
  ASSERT_TRUE(GetPrivateProfileStructA("S", "Params", back, 4, ini_.c_str()));
  EXPECT_EQ(std::memcmp(back, expected, 4), 0);
}

// The four default records as the library reads them at load and writes
// its default copy later (a report viewer's print settings, a sheet's OK).
template <class R>
settings_table::Record DefaultRecord(const char* name, const char* section, R& copy, void (*reset)(R*),
                                     BOOL (*read)(R*, const char*), BOOL (*write)(const R*, const char*),
                                     void (*unlike)(R&), void (*change)(R&)) {
  R defaults{};
  reset(&defaults);
  R stored = defaults;
  unlike(stored);
  settings_table::Record r;
  r.name = name;
  r.section = section;
  r.stored = settings_table::BytesOf(stored);
  r.defaults = settings_table::BytesOf(defaults);
  r.open = [&copy, read] { read(&copy, nullptr); };
  r.change = [&copy, change] { change(copy); };
  r.changed = [change](settings_table::Bytes& b) { change(settings_table::As<R>(b)); };
  r.close = [&copy, write, section] { write(&copy, section); };
  return r;
}

TEST_F(SettingsRecordsTest, DefaultRecordsKeepWhatTheUserDidNotChange) {
  namespace p = kelt::prefs;
  settings_table::Run(
      DefaultRecord<STRUCT_CHRO_PREFS>(
          "chromatogram", p::kChroSection, p::DefaultChroPrefs(), KELT_ResetDefChroPrefs, KELT_ReadDefChroPrefs,
          KELT_WriteDefChroPrefs, [](STRUCT_CHRO_PREFS& r) { r.colors.colors[0] = 0x112233; },
          [](STRUCT_CHRO_PREFS& r) { r.features.showExponentScales = r.features.showExponentScales ? 0 : 1; }),
      ini_);
  settings_table::Run(
      DefaultRecord<STRUCT_SPTS_PREFS>(
          "spectra", p::kSptsSection, p::DefaultSptsPrefs(), KELT_ResetDefSptsPrefs, KELT_ReadDefSptsPrefs,
          KELT_WriteDefSptsPrefs, [](STRUCT_SPTS_PREFS& r) { r.features.pageMode = 2; },
          [](STRUCT_SPTS_PREFS& r) { r.features.showToolbar = r.features.showToolbar ? 0 : 1; }),
      ini_);
  settings_table::Run(
      DefaultRecord<STRUCT_REPORT_PREFS>(
          "report", p::kReportSection, p::DefaultReportPrefs(), KELT_ResetDefReportPrefs, KELT_ReadDefReportPrefs,
          KELT_WriteDefReportPrefs, [](STRUCT_REPORT_PREFS& r) { r.spooler.marginLeft = 7; },
          [](STRUCT_REPORT_PREFS& r) { r.spooler.colorPrinting = r.spooler.colorPrinting ? 0 : 1; }),
      ini_);
  settings_table::Run(
      DefaultRecord<STRUCT_GLOBAL_PREFS>(
          "general", p::kGlobalSection, p::DefaultGlobalPrefs(), KELT_ResetDefGlobalPrefs, KELT_ReadDefGlobalPrefs,
          KELT_WriteDefGlobalPrefs, [](STRUCT_GLOBAL_PREFS& r) { r.misc.exponentThreshold = 4; },
          [](STRUCT_GLOBAL_PREFS& r) { r.misc.scientificNotation = r.misc.scientificNotation ? 0 : 1; }),
      ini_);
}

// The library's default copy takes the defaults only for a record found
// missing or damaged, never for one that could not be read; a write while
// the file cannot be read returns 0.
TEST_F(SettingsRecordsTest, TheDefaultCopyTakesNoResetForAnUnreadableRecord) {
  STRUCT_REPORT_PREFS stored{};
  KELT_ResetDefReportPrefs(&stored);
  stored.spooler.marginLeft = 7;
  ASSERT_TRUE(WritePrivateProfileStructA(kelt::prefs::kReportSection, "Params", &stored, sizeof stored, ini_.c_str()));
  EXPECT_EQ(KELT_ReadDefReportPrefs(&kelt::prefs::DefaultReportPrefs(), nullptr), 0);
  EXPECT_EQ(kelt::prefs::DefaultReportPrefs().spooler.marginLeft, 7);

  MakeUnreadable();
  STRUCT_REPORT_PREFS mine{};
  EXPECT_EQ(KELT_ReadDefReportPrefs(&mine, "MyReport"), 0);
  EXPECT_EQ(mine.spooler.marginLeft, 0);  // the caller works on the defaults
  EXPECT_EQ(kelt::prefs::DefaultReportPrefs().spooler.marginLeft, 7);
  EXPECT_EQ(KELT_WriteDefReportPrefs(&mine, "MyReport"), 0);
  MakeReadable();
  EXPECT_EQ(KELT_ReadDefReportPrefs(&kelt::prefs::DefaultReportPrefs(), nullptr), 0);
  EXPECT_EQ(kelt::prefs::DefaultReportPrefs().spooler.marginLeft, 7);

  // Missing: the defaults are written, and become the default copy too.
  EXPECT_NE(KELT_ReadDefReportPrefs(&mine, "MyReport"), 0);
  EXPECT_EQ(kelt::prefs::DefaultReportPrefs().spooler.marginLeft, 0);
  STRUCT_REPORT_PREFS back{};
  ASSERT_TRUE(GetPrivateProfileStructA("MyReport", "Params", &back, sizeof back, ini_.c_str()));
  EXPECT_EQ(back.spooler.marginLeft, 0);
}

// A caller's copy of the default record, taken after a start that could
// not read the file and written back once it can: only what the caller
// changed goes onto the stored record, never the factory values the copy
// started from.
TEST_F(SettingsRecordsTest, ACopyOfTheDefaultsWrittenAfterAnUnreadableStartKeepsTheStoredValues) {
  STRUCT_REPORT_PREFS stored{};
  KELT_ResetDefReportPrefs(&stored);
  stored.spooler.marginLeft = 7;
  ASSERT_TRUE(WritePrivateProfileStructA(kelt::prefs::kReportSection, "Params", &stored, sizeof stored, ini_.c_str()));
  MakeUnreadable();
  // The library's start.
  EXPECT_EQ(KELT_ReadDefReportPrefs(&kelt::prefs::DefaultReportPrefs(), nullptr), 0);
  MakeReadable();
  STRUCT_REPORT_PREFS p{};
  KELT_GetCurrDefReportPrefs(&p);
  EXPECT_EQ(p.spooler.marginLeft, 0);  // the copy holds the factory values
  p.spooler.colorPrinting = p.spooler.colorPrinting ? 0 : 1;
  ASSERT_NE(KELT_WriteDefReportPrefs(&p, kelt::prefs::kReportSection), 0);
  STRUCT_REPORT_PREFS back{};
  ASSERT_TRUE(GetPrivateProfileStructA(kelt::prefs::kReportSection, "Params", &back, sizeof back, ini_.c_str()));
  STRUCT_REPORT_PREFS want = stored;
  want.spooler.colorPrinting = p.spooler.colorPrinting;
  EXPECT_EQ(back.spooler.marginLeft, 7);
  EXPECT_EQ(std::memcmp(&back, &want, sizeof back), 0);
  // A second write of the same copy changes nothing more.
  ASSERT_NE(KELT_WriteDefReportPrefs(&p, kelt::prefs::kReportSection), 0);
  ASSERT_TRUE(GetPrivateProfileStructA(kelt::prefs::kReportSection, "Params", &back, sizeof back, ini_.c_str()));
  EXPECT_EQ(std::memcmp(&back, &want, sizeof back), 0);
}

}  // namespace
