// Method sections copied into data files, calibration comparisons and the
// saving of calibration data into a method.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/whole_sections.h"
#include "quant/method_copy.h"
#include "quant_run_support.h"
#include "quant_test_support.h"
#include "testing/read_failure_sweep.h"
#include "testing/started_together.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"

namespace {

using namespace quant_test;

constexpr char kCopyMethod[] = "C:\\Data\\A.MTH";
constexpr char kOther[] = "C:\\Data\\B.MTH";
constexpr char kTarget[] = "C:\\Data\\TARGET.KMS";

class MethodCopyTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    msfix::DHPlan plan;
    plan.run.scans = 200;
    ASSERT_TRUE(msfix::WriteMethodFile(kCopyMethod, plan, &truth_));
    ASSERT_TRUE(msfix::WriteMethodFile(kOther, plan, &truth_));
    id_ = truth_.moduleId;
    address_ = truth_.moduleAddress;
  }
  std::string Name(const char* base) {
    char name[128];
    BuildDHSectionName(name, base, id_, address_, "1");
    return name;
  }
  STRUCT_DH_COMPOUND Get(const char* file, int i) {
    STRUCT_DH_COMPOUND c;
    std::memset(&c, 0, sizeof c);
    HDHTABLE t = OpenCompoundTable(file, id_, address_, "1");
    EXPECT_TRUE(t && GetDHRecord(t, i, &c));
    if (t) FreeDHRecordSet(t);
    return c;
  }
  void Set(const char* file, int i, const STRUCT_DH_COMPOUND& c) {
    HDHTABLE t = OpenDHRecordSetForUpdate(file, id_, address_, "1");
    ASSERT_TRUE(t && PutDHRecord(t, i, &c));
    FreeDHRecordSet(t);
  }
  static DH_CALIBRATION_LOG_ROW Row(int32_t key, const char* path) {
    DH_CALIBRATION_LOG_ROW r;
    std::memset(&r, 0, sizeof r);
    r.sampleKey = key;
    r.recalcTime = key + 1000;
    std::strncpy(r.path, path, sizeof r.path - 1);
    return r;
  }
  std::vector<DH_CALIBRATION_LOG_ROW> Rows(const char* file) {
    std::vector<DH_CALIBRATION_LOG_ROW> out;
    HDHTABLE t = OpenDHTableSection(file, Name("CalibrationLog").c_str(), sizeof(DH_CALIBRATION_LOG_ROW), FALSE);
    if (!t) return out;
    for (int32_t i = 0; i < CountDHRecords(t); ++i) {
      out.push_back(Row(0, ""));
      if (!GetDHRecord(t, i, &out.back())) out.pop_back();
    }
    FreeDHRecordSet(t);
    return out;
  }
  void SetRows(const char* file, const std::vector<DH_CALIBRATION_LOG_ROW>& rows) {
    ASSERT_TRUE(ReplaceDHTable(file, Name("CalibrationLog").c_str(), sizeof(DH_CALIBRATION_LOG_ROW), rows.data(),
                               int32_t(rows.size())));
  }
  static bool SameRows(const std::vector<DH_CALIBRATION_LOG_ROW>& a, const std::vector<DH_CALIBRATION_LOG_ROW>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
  }
  msfix::DHTruth truth_;
  uint16_t id_ = 0, address_ = 0;
};

TEST_F(MethodCopyTest, OptionalSectionsMayBeMissingRequiredOnesMayNot) {
  struct Case {
    const char* base;
    bool built, required;
  };
  const Case cases[] = {{"DataMethod", true, false},     {"RevisionLog", false, false}, {"CalibrationLog", true, false},
                        {"MSReportFormat2", true, false}, {"TimeEvents", true, true},   {"PeakTable", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    ASSERT_TRUE(msfix::WriteMethodFile(kOther, msfix::DHPlan{}, &truth_));
    const std::string name = c.built ? Name(c.base) : std::string(c.base);
    ASSERT_TRUE(ClaimFileChange(kOther));  // as another program writes
    EXPECT_TRUE(!SectionExists(kOther, name.c_str()) || DeleteSection(kOther, name.c_str()));
    ReleaseFileChange(kOther);
    ASSERT_TRUE(CreateSectionFileAtPath(kTarget, 777, 0, 1));
    EXPECT_EQ(MORVEX_CopyDHMethod(kTarget, kOther, id_, address_), c.required ? FALSE : TRUE);
    if (!c.required) {
      EXPECT_TRUE(SectionExists(kTarget, Name("PeakTable").c_str()));
    }
  }
  // Without a global table nothing is copied.
  ASSERT_TRUE(ClaimFileChange(kOther));  // as another program writes
  EXPECT_TRUE(DeleteSection(kOther, Name("GlobalParams").c_str()));
  ReleaseFileChange(kOther);
  ASSERT_TRUE(CreateSectionFileAtPath(kTarget, 777, 0, 1));
  EXPECT_FALSE(MORVEX_CopyDHMethod(kTarget, kOther, id_, address_));
  EXPECT_FALSE(SectionExists(kTarget, Name("PeakTable").c_str()));
}

// A method copied from a source whose reads fail from some read on: the
// copy holds every section the source holds, or the copy fails; never a
// copy without an optional section that could not be read. Each try reads
// a source copy the readers have not seen into a new target.
TEST_F(MethodCopyTest, ASectionNotReadIsNoOptionalSectionMissing) {
  const std::vector<std::string> names = {Name("GlobalParams"), Name("DataMethod"),   Name("TimeEvents"),
                                          "RevisionLog",        Name("PeakTable"),    Name("CalibrationLog"),
                                          Name("MSReportFormat2")};
  testing_support::FreshCopies copy(kCopyMethod, "C:\\Data\\from", ".mth");
  int last = -1;  // what the last try gave, checked with no failure planned
  const auto check = [&] {
    if (last > 0)
      for (const std::string& n : names) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SectionExists(kTarget, n.c_str()), SectionExists(copy.c_str(), n.c_str()));
      }
    last = -1;
  };
  testing_support::EveryReadFails(
      [&] {
        const BOOL copied = MORVEX_CopyDHMethod(kTarget, copy.c_str(), id_, address_);
        last = copied ? 1 : 0;
        return testing_support::ReadTry{copied == FALSE, ""};
      },
      {1, 4096, 65536},
      [&] {
        check();
        copy.Next();
        ASSERT_TRUE(CreateSectionFileAtPath(kTarget, 777, 0, 1));
      });
  check();
}

TEST_F(MethodCopyTest, CalibrationChangesAreToldFromOtherChanges) {
  EXPECT_FALSE(MORVEX_HasCaliDataChanged(kCopyMethod, kOther, -1, id_, address_, "1"));
  EXPECT_TRUE(MORVEX_AreCmpdParamsSame(kCopyMethod, kOther, -1, id_, address_, "1", 1));
  STRUCT_DH_COMPOUND c = Get(kOther, 1);
  c.levels[2].amount += 1000;  // a level's amount is the receiver's own
  Set(kOther, 1, c);
  EXPECT_FALSE(MORVEX_HasCaliDataChanged(kCopyMethod, kOther, -1, id_, address_, "1"));
  c.levels[2].responses[0] *= 1.5f;
  Set(kOther, 1, c);
  EXPECT_TRUE(MORVEX_HasCaliDataChanged(kCopyMethod, kOther, -1, id_, address_, "1"));
  EXPECT_TRUE(MORVEX_HasCaliDataChanged(kCopyMethod, kOther, 1, id_, address_, "1"));
  // Settings other than calibration: the parameters differ, calibration may still be saved.
  c.windowHalfWidth += 10;
  Set(kOther, 1, c);
  EXPECT_FALSE(MORVEX_AreCmpdParamsSame(kCopyMethod, kOther, -1, id_, address_, "1", 1));
  EXPECT_TRUE(MORVEX_OKToSaveCaliDataOnly(kCopyMethod, kOther, -1, id_, address_, "1"));
  c.compoundNumber += 50;
  Set(kOther, 1, c);
  EXPECT_FALSE(MORVEX_OKToSaveCaliDataOnly(kCopyMethod, kOther, -1, id_, address_, "1"));
}

// Tables that cannot be compared are not reported as unchanged.
TEST_F(MethodCopyTest, TablesOfDifferentSizesAreNotCompared) {
  HDHTABLE t = OpenDHRecordSetForUpdate(kOther, id_, address_, "1");
  STRUCT_DH_COMPOUND extra = Get(kOther, 0);
  ASSERT_TRUE(AppendDHRecord(t, &extra));
  FreeDHRecordSet(t);
  EXPECT_EQ(MORVEX_HasCaliDataChanged(kCopyMethod, kOther, -1, id_, address_, "1"), CALI_DATA_NOT_COMPARED);
  const std::vector<uint8_t> before = Bytes(Name("PeakTable").c_str(), kCopyMethod);
  EXPECT_FALSE(MORVEX_SaveCaliDataToMethod(kCopyMethod, kOther, -1, id_, address_, "1"));
  EXPECT_EQ(Bytes(Name("PeakTable").c_str(), kCopyMethod), before);
  EXPECT_TRUE(std::filesystem::is_empty(win::paths::ToHost("C:\\TEMP")));
}

TEST_F(MethodCopyTest, SavedCalibrationDataKeepsTheMethodsOwnSettings) {
  STRUCT_DH_COMPOUND m = Get(kCopyMethod, 1);
  m.flags |= 0x4;  // bit 2 set in the method
  Set(kCopyMethod, 1, m);
  STRUCT_DH_COMPOUND d = Get(kOther, 1);
  d.flags &= uint16_t(~0x4);
  d.flags |= 0x8;
  d.coefficients[1] = 123.0f;
  d.levels[0].responses[0] = 7.0f;
  d.levels[0].amount = 999;
  d.windowHalfWidth = m.windowHalfWidth + 77;  // not a calibration field
  Set(kOther, 1, d);
  ASSERT_TRUE(MORVEX_SaveCaliDataToMethod(kCopyMethod, kOther, 1, id_, address_, "1"));
  const STRUCT_DH_COMPOUND r = Get(kCopyMethod, 1);
  EXPECT_EQ(+r.coefficients[1], 123.0f);
  EXPECT_EQ(+r.levels[0].responses[0], 7.0f);
  EXPECT_EQ(+r.levels[0].amount, +m.levels[0].amount);
  EXPECT_EQ(+r.windowHalfWidth, +m.windowHalfWidth);
  EXPECT_TRUE(r.flags & 0x4);  // never cleared
  EXPECT_TRUE(r.flags & 0x8);  // set from the giver
  // Whole records replace the method's.
  ASSERT_TRUE(MORVEX_SaveCmpdRecordsToMethod(kCopyMethod, kOther, 1, 0, id_, address_, "1"));
  EXPECT_EQ(+Get(kCopyMethod, 1).windowHalfWidth, +d.windowHalfWidth);
  EXPECT_TRUE(std::filesystem::is_empty(win::paths::ToHost("C:\\TEMP")));
}

// Two programs save one compound's calibration each into one method while
// a third reads it: every save lands over the method as it stands, so no
// saved value ever goes back and both programs' last values stay.
TEST_F(MethodCopyTest, TwoProgramsSavingCalibrationsKeepBoth) {
  const char* givers[] = {"C:\\Data\\GA.KMS", "C:\\Data\\GB.KMS"};
  for (const char* g : givers) ASSERT_TRUE(CopyFileA(kOther, g, FALSE));
  // Two compounds that are no internal standard: a save covers each alone.
  std::vector<int> picked;
  for (int i = 0; i < int(truth_.compounds.size()) && picked.size() < 2; ++i)
    if (!(Get(kCopyMethod, i).flags & 0x100)) picked.push_back(i);
  ASSERT_EQ(picked.size(), 2u);
  constexpr int kSaves = 20;
  const std::vector<int> codes = RunStartedTogether(3, [&](int p) {
    if (p < 2) {
      const int compound = picked[size_t(p)];
      for (int i = 1; i <= kSaves; ++i) {
        STRUCT_DH_COMPOUND d = Get(givers[p], compound);
        d.coefficients[1] = float(1000 * p + i);
        Set(givers[p], compound, d);
        if (!MORVEX_SaveCaliDataToMethod(kCopyMethod, givers[p], compound, id_, address_, "1")) return 1;
        // What this program saved is there until it saves again.
        if (Get(kCopyMethod, compound).coefficients[1] != float(1000 * p + i)) return 2;
      }
      return 0;
    }
    // The watcher: neither compound's value ever goes back.
    float last[2] = {0, 0};
    for (int round = 0; round < 5000; ++round) {
      bool done = true;
      for (int k = 0; k < 2; ++k) {
        const float v = Get(kCopyMethod, picked[size_t(k)]).coefficients[1];
        const bool saved = v >= float(1000 * k + 1) && v <= float(1000 * k + kSaves);
        if (saved && v < last[k]) return 3;
        if (saved) last[k] = v;
        done = done && v == float(1000 * k + kSaves);
      }
      if (done) break;
    }
    return 0;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(+Get(kCopyMethod, picked[0]).coefficients[1], float(kSaves));
  EXPECT_EQ(+Get(kCopyMethod, picked[1]).coefficients[1], float(1000 + kSaves));
}

// A running quantitation holds the method: a save waits for it to end and
// only then lands.
TEST_F(MethodCopyTest, ACalibrationSaveWaitsForTheRunHoldingTheMethod) {
  STRUCT_DH_COMPOUND d = Get(kOther, 1);
  d.coefficients[1] = 4321.0f;
  Set(kOther, 1, d);
  const std::vector<uint8_t> before = Bytes(Name("PeakTable").c_str(), kCopyMethod);
  HeldInChild run([] { return LockFileAccess(kCopyMethod, "MS Data Handling", nullptr, 0) != FALSE; });
  ASSERT_TRUE(run.held());
  std::atomic<bool> released{false};
  std::thread ends([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Bytes(Name("PeakTable").c_str(), kCopyMethod), before);
    released = true;
    run.Release();
  });
  EXPECT_TRUE(MORVEX_SaveCaliDataToMethod(kCopyMethod, kOther, 1, id_, address_, "1"));
  EXPECT_TRUE(released);
  ends.join();
  EXPECT_EQ(+Get(kCopyMethod, 1).coefficients[1], 4321.0f);
}

// The saved records replace the method's, and the giver's calibration and
// revision logs are merged into the method's, in either form.
TEST_F(MethodCopyTest, SavedRecordsBringTheGiversLogsInEitherForm) {
  const std::string calibration = Name("CalibrationLog");
  const std::vector<DH_CALIBRATION_LOG_ROW> giverRows = {Row(11, "C:\\Data\\G1.KMS"), Row(12, "C:\\Data\\G2.KMS")};
  SetRows(kOther, giverRows);
  ASSERT_TRUE(ClaimFileChange(kOther));  // as another program writes
  ASSERT_TRUE(orvik::WriteWholeSection(kOther, "RevisionLog", std::string("rev2\r\n")));
  ReleaseFileChange(kOther);
  STRUCT_DH_COMPOUND d = Get(kOther, 1);
  d.windowHalfWidth = d.windowHalfWidth + 77;
  Set(kOther, 1, d);
  struct Case {
    const char* form;
    bool withLogs;
  } cases[] = {{"MORVEX_SaveCmpdRecordsToMethod", false}, {"MORVEX_SaveCmpdRecordsWithLogs", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    msfix::DHPlan plan;
    plan.run.scans = 200;
    msfix::DHTruth truth;
    ASSERT_TRUE(msfix::WriteMethodFile(kCopyMethod, plan, &truth));
    std::vector<DH_CALIBRATION_LOG_ROW> want = Rows(kCopyMethod);
    want.insert(want.end(), giverRows.begin(), giverRows.end());
    std::string revision;
    orvik::ReadWholeSection(kCopyMethod, "RevisionLog", &revision);
    const BOOL saved = c.withLogs ? MORVEX_SaveCmpdRecordsWithLogs(kCopyMethod, kOther, id_, address_, 1)
                                  : MORVEX_SaveCmpdRecordsToMethod(kCopyMethod, kOther, 1, 0, id_, address_, "1");
    EXPECT_TRUE(saved);
    EXPECT_EQ(+Get(kCopyMethod, 1).windowHalfWidth, +d.windowHalfWidth);
    EXPECT_TRUE(SameRows(Rows(kCopyMethod), want));
    std::string rev;
    ASSERT_TRUE(orvik::ReadWholeSection(kCopyMethod, "RevisionLog", &rev));
    EXPECT_EQ(rev, revision + (revision.empty() || revision.back() == '\n' ? "" : "\r\n") + "rev2\r\n");
  }
}

// A calibration saved from a data file whose logs were copied from the
// method before another program calibrated it: the other program's log
// row and revision line stay, the saved sample's row is added, and the
// saved points name that row in the method's log. Raced by two programs
// saving at once, every program's row lands.
TEST_F(MethodCopyTest, ACalibrationSaveMergesTheLogsIntoTheMethods) {
  const DH_CALIBRATION_LOG_ROW base = Row(1, "C:\\Data\\CAL0.KMS"), cal1 = Row(2, "C:\\Data\\CAL1.KMS"),
                               cal2 = Row(3, "C:\\Data\\CAL2.KMS");
  int compound = -1;
  for (int i = 0; i < int(truth_.compounds.size()) && compound < 0; ++i)
    if (!(Get(kCopyMethod, i).flags & 0x100)) compound = i;
  ASSERT_GE(compound, 0);
  // The method: CAL2 calibrated into it, a revision line another added.
  SetRows(kCopyMethod, {base, cal2});
  ASSERT_TRUE(ClaimFileChange(kCopyMethod));  // as another program writes
  ASSERT_TRUE(orvik::WriteWholeSection(kCopyMethod, "RevisionLog", std::string("made\r\nCAL2 calibrated\r\nother\r\n")));
  ReleaseFileChange(kCopyMethod);
  // CAL1's copy: the method's logs before CAL2, and its own row (1) tied
  // to its point.
  SetRows(kOther, {base, cal1});
  ASSERT_TRUE(ClaimFileChange(kOther));  // as another program writes
  ASSERT_TRUE(orvik::WriteWholeSection(kOther, "RevisionLog", std::string("made\r\nCAL1 calibrated\r\n")));
  ReleaseFileChange(kOther);
  STRUCT_DH_COMPOUND d = Get(kOther, compound);
  d.levels[0].count = 1;
  d.levels[0].pointsInUse = 1;
  d.levels[0].responses[0] = 55.0f;
  d.levels[0].rows[0] = 1;
  Set(kOther, compound, d);
  ASSERT_TRUE(MORVEX_SaveCaliDataToMethod(kCopyMethod, kOther, compound, id_, address_, "1"));
  EXPECT_TRUE(SameRows(Rows(kCopyMethod), {base, cal2, cal1}));
  EXPECT_EQ(+Get(kCopyMethod, compound).levels[0].rows[0], 2);
  std::string rev;
  ASSERT_TRUE(orvik::ReadWholeSection(kCopyMethod, "RevisionLog", &rev));
  EXPECT_EQ(rev, "made\r\nCAL2 calibrated\r\nother\r\nCAL1 calibrated\r\n");
  // Saved again: nothing new to add.
  ASSERT_TRUE(MORVEX_SaveCaliDataToMethod(kCopyMethod, kOther, compound, id_, address_, "1"));
  EXPECT_TRUE(SameRows(Rows(kCopyMethod), {base, cal2, cal1}));

  // Both programs calibrate the same level: each one's point lands beside
  // the other's, tied to its own log row.
  const char* givers[] = {"C:\\Data\\GA.KMS", "C:\\Data\\GB.KMS"};
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    SetRows(kCopyMethod, {base});
    STRUCT_DH_COMPOUND empty = Get(kCopyMethod, compound);
    empty.levels[0].count = 0;
    empty.levels[0].pointsInUse = 0;
    Set(kCopyMethod, compound, empty);
    for (int p = 0; p < 2; ++p) {
      ASSERT_TRUE(CopyFileA(kOther, givers[p], FALSE));
      SetRows(givers[p], {base, Row(100 + p, givers[p])});
      STRUCT_DH_COMPOUND own = Get(givers[p], compound);
      own.levels[0].responses[0] = 60.0f + float(p);
      Set(givers[p], compound, own);
    }
    const std::vector<int> codes = RunStartedTogether(2, [&](int p) {
      return MORVEX_SaveCaliDataToMethod(kCopyMethod, givers[p], compound, id_, address_, "1") ? 0 : 1;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    const std::vector<DH_CALIBRATION_LOG_ROW> rows = Rows(kCopyMethod);
    EXPECT_EQ(rows.size(), 3u) << "a program's log row was lost";
    const STRUCT_DH_COMPOUND saved = Get(kCopyMethod, compound);
    ASSERT_EQ(+saved.levels[0].count, 2) << "a program's calibration point was lost";
    for (int p = 0; p < 2; ++p) {
      const int16_t row = saved.levels[0].rows[p];
      ASSERT_TRUE(row >= 1 && size_t(row) < rows.size());
      const int giver = rows[size_t(row)].sampleKey - 100;
      EXPECT_EQ(+saved.levels[0].responses[p], 60.0f + float(giver)) << "point " << p << " is not its row's";
      EXPECT_NE(saved.levels[0].pointsInUse & (1u << p), 0u);
    }
  }
}

// A method calibrated as the main job calibrates it: three runs in turn,
// the internal standard at one amount at every level, so that no curve can
// be fitted to its points alone.
class CalibratedMethodSaveTest : public EngineTest {
 protected:
  static constexpr char kMethod[] = "C:\\Data\\QUANT.MTH";
  static constexpr char kSaved[] = "C:\\Data\\SAVED.MTH";
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    ASSERT_TRUE(quant_run::WriteUncalibratedMethod(kMethod, design_, plan_, &method_));
    ASSERT_TRUE(quant_run::Calibrate(nullptr, kMethod, design_, method_, "C:\\Data", plan_.levels));
    for (int i = 0; i < int(method_.compounds.size()); ++i)
      if (Record(kMethod, i).flags & quant::kFlagStandard) standard_ = i;
    ASSERT_GE(standard_, 0);
  }
  STRUCT_DH_COMPOUND Record(const char* file, int i) {
    STRUCT_DH_COMPOUND c{};
    HDHTABLE t = OpenCompoundTable(file, method_.moduleId, method_.moduleAddress, "1");
    EXPECT_TRUE(t && GetDHRecord(t, i, &c));
    if (t) FreeDHRecordSet(t);
    return c;
  }
  std::vector<uint8_t> Table(const char* file) {
    char name[128] = {};
    EXPECT_TRUE(BuildDHSectionName(name, "PeakTable", method_.moduleId, method_.moduleAddress, "1"));
    return Bytes(name, file);
  }
  quant_accuracy::Design design_;
  quant_run::MethodPlan plan_;
  msfix::DHTruth method_;
  int standard_ = -1;
};

// The first and second runs' calibrations saved back into the method the
// third run calibrated last: every save lands, in either form, and the
// calibration form leaves the method as it was (the later run's points
// stay beside the saved ones; the standard keeps its curve).
TEST_F(CalibratedMethodSaveTest, ASaveCoveringTheStandardLandsAfterALaterRun) {
  const std::vector<uint8_t> before = Table(kMethod);
  for (const char* giver : {"C:\\Data\\CAL1.KMS", "C:\\Data\\CAL2.KMS"})
    for (const int32_t index : {-1, standard_, standard_ + 1})
      for (const bool whole : {false, true}) {
        SCOPED_TRACE(std::string(giver) + " index " + std::to_string(index) + (whole ? " records" : " calibration"));
        ASSERT_TRUE(CopyFileA(kMethod, kSaved, FALSE));
        const BOOL saved =
            whole ? MORVEX_SaveCmpdRecordsToMethod(kSaved, giver, index, 0, method_.moduleId, method_.moduleAddress, "1")
                  : MORVEX_SaveCaliDataToMethod(kSaved, giver, index, method_.moduleId, method_.moduleAddress, "1");
        EXPECT_TRUE(saved);
        if (!whole) {
          EXPECT_TRUE(Table(kSaved) == before);
        }
        // Every run's points stay at their levels, the standard's too.
        for (int i = 0; i < int(method_.compounds.size()); ++i)
          for (int l = 0; l < 3; ++l) EXPECT_EQ(+Record(kSaved, i).levels[l].count, +Record(kMethod, i).levels[l].count);
      }
}

// The first run integrated again (an analyte's response changed) and saved
// for every compound: its response lands and the analyte's curve follows;
// the standard keeps its curve with every run's points.
TEST_F(CalibratedMethodSaveTest, AReintegratedRunLandsItsResponse) {
  constexpr char kGiver[] = "C:\\Data\\CAL1.KMS";
  const int analyte = standard_ == 1 ? 2 : 1;
  STRUCT_DH_COMPOUND c = Record(kGiver, analyte);
  ASSERT_EQ(+c.levels[0].count, 1);
  const float response = c.levels[0].responses[0] * 1.1f;
  c.levels[0].responses[0] = response;
  HDHTABLE t = OpenDHRecordSetForUpdate(kGiver, method_.moduleId, method_.moduleAddress, "1");
  ASSERT_TRUE(t && PutDHRecord(t, analyte, &c));
  FreeDHRecordSet(t);
  const STRUCT_DH_COMPOUND earlier = Record(kMethod, analyte), standard = Record(kMethod, standard_);
  ASSERT_TRUE(MORVEX_SaveCaliDataToMethod(kMethod, kGiver, -1, method_.moduleId, method_.moduleAddress, "1"));
  const STRUCT_DH_COMPOUND now = Record(kMethod, analyte);
  EXPECT_EQ(+now.levels[0].responses[0], response);
  EXPECT_EQ(+now.levels[2].count, 1);  // the third run's point stays
  EXPECT_NE(+now.coefficients[1], +earlier.coefficients[1]);
  const STRUCT_DH_COMPOUND s = Record(kMethod, standard_);
  EXPECT_EQ(std::memcmp(s.coefficients, standard.coefficients, sizeof s.coefficients), 0);
  EXPECT_EQ(std::memcmp(s.levels, standard.levels, sizeof s.levels), 0);
}

// A save of a reintegrated run, one write of it failing once or from there
// on, in a process of its own: its answer is what the next process finds in
// the method (the saved response, or the table byte for byte as it was).
TEST_F(CalibratedMethodSaveTest, ASaveUnderAFailedWriteSaysWhatTheMethodHolds) {
  constexpr char kGiver[] = "C:\\Data\\CAL1.KMS";
  constexpr char kKept[] = "C:\\Data\\KEPT.MTH";
  const int analyte = standard_ == 1 ? 2 : 1;
  STRUCT_DH_COMPOUND c = Record(kGiver, analyte);
  c.levels[0].responses[0] *= 1.1f;
  HDHTABLE t = OpenDHRecordSetForUpdate(kGiver, method_.moduleId, method_.moduleAddress, "1");
  ASSERT_TRUE(t && PutDHRecord(t, analyte, &c));
  FreeDHRecordSet(t);
  ASSERT_TRUE(CopyFileA(kMethod, kKept, FALSE));
  const std::vector<uint8_t> before = Table(kMethod);
  const auto save = [&] {
    return MORVEX_SaveCaliDataToMethod(kMethod, kGiver, -1, method_.moduleId, method_.moduleAddress, "1");
  };
  win::faults::PlanFullOnce(0);
  ASSERT_TRUE(save());
  const int64_t writes = win::faults::CountsSoFar().writes;
  ASSERT_GT(writes, 2);
  const std::vector<uint8_t> saved = Table(kMethod);
  ASSERT_FALSE(saved == before);
  for (const bool once : {true, false}) {
    int said = 0, notSaid = 0;
    for (int64_t n = 1; n <= writes + 1; ++n) {
      SCOPED_TRACE(std::string(once ? "write " : "writes from ") + std::to_string(n) + " of " +
                   std::to_string(writes) + " failing");
      ASSERT_TRUE(CopyFileA(kKept, kMethod, FALSE));
      auto child = win::child::Start([&](const std::function<void()>&) {
        once ? win::faults::PlanFullOnce(n) : win::faults::Plan(0, n);
        return save() ? 1 : 0;
      });
      const int answer = win::child::Wait(child);
      ASSERT_TRUE(answer == 0 || answer == 1) << answer;
      EXPECT_TRUE(Table(kMethod) == (answer ? saved : before)) << "the save said " << answer;
      (answer ? said : notSaid)++;
    }
    EXPECT_GT(said, 0);
    EXPECT_GT(notSaid, 0);
  }
}

}  // namespace
