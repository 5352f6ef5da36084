// The report code's readers of a processed run: results header, the step
// of a result's internal standard, library hits of a TIC peak, the method
// compound record of a result and the calibration-data check.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/results_access.h"
#include "common/tests/startup_root_fixture.h"
#include "common/work_file.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "testing/read_failure_sweep.h"
#include "testing/section_bytes.h"
#include "win/win_kernel.h"
#include "win/win_script.h"

namespace {

constexpr char kResultsData[] = "C:\\Data\\PROC02.KMS";
constexpr size_t kResultsHeader = 2635, kResultsStep = 1375, kCompound = 4793;

template <class T>
T At(const std::vector<uint8_t>& b, size_t offset) {
  T v{};
  std::memcpy(&v, &b[offset], sizeof v);
  return v;
}
template <class T>
void Put(std::vector<uint8_t>& b, size_t offset, T v) {
  std::memcpy(&b[offset], &v, sizeof v);
}

class ReportResults : public StartupRootTest {
 protected:
  // The work file reads path from now on (a copy of the run it was made on).
  void ReadFrom(const std::string& path) {
    ASSERT_LT(path.size(), sizeof wf_->filePath);
    std::memcpy(wf_->filePath, path.c_str(), path.size() + 1);
  }
  void SetUp() override {
    StartupRootTest::SetUp();
    Attach();
    std::filesystem::create_directories(Host("C:\\Data"));
    msfix::DHPlan plan;
    plan.unknowns = 1;
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kResultsData, "C:\\Data\\PROC02.MTH", plan, &truth_));
    wf_ = MakeWorkFileStruct(kResultsData, 0);
    ASSERT_NE(wf_, nullptr);
    section_ = SectionBytes(kResultsData, "MSResults:h4");
    ASSERT_GE(section_.size(), kResultsHeader);
  }
  void TearDown() override {
    FreeWorkFileStruct(wf_);
    StartupRootTest::TearDown();
  }
  std::vector<uint8_t> StoredStep(size_t i) const {
    return {section_.begin() + long(kResultsHeader + i * kResultsStep), section_.begin() + long(kResultsHeader + (i + 1) * kResultsStep)};
  }
  msfix::DHTruth truth_;
  STRUCT_WORK_FILE* wf_ = nullptr;
  std::vector<uint8_t> section_;
};

TEST_F(ReportResults, HeaderIsReadOnlyFromCurrentResultsUnlessForced) {
  std::vector<uint8_t> header(kResultsHeader, 0xEE);
  ASSERT_TRUE(RPTS_ReadResults(kResultsData, header.data()));
  EXPECT_EQ(std::memcmp(header.data(), section_.data(), kResultsHeader), 0);
  EXPECT_FALSE(RPTS_ReadResults("C:\\Data\\NONE.KMS", header.data()));
  EXPECT_FALSE(RPTS_ReadResultsFromFile("C:\\Data\\NONE.KMS", header.data(), 1));
}

TEST_F(ReportResults, StandardOfATargetIsTheStepWithItsCompoundNumber) {
  // The analyte's standard is the first compound of the method.
  const size_t analyte = 2;
  std::vector<uint8_t> step = StoredStep(analyte);
  const int16_t standard = At<int16_t>(step, 116);
  ASSERT_GE(standard, 1);
  std::vector<uint8_t> out(kResultsStep, 0xEE);
  ASSERT_TRUE(RPTS_ReadISResultStep(kResultsData, step.data(), out.data()));
  EXPECT_EQ(At<int32_t>(out, 110), standard);
  EXPECT_EQ(out, StoredStep(0));

  // A result without a standard, or naming one that no step has.
  for (int16_t none : {int16_t(0), int16_t(-1), int16_t(999)}) {
    Put<int16_t>(step, 116, none);
    std::vector<uint8_t> untouched(kResultsStep, 0xEE);
    EXPECT_FALSE(RPTS_ReadISResultStep(kResultsData, step.data(), untouched.data())) << none;
    if (none < 1) {
      EXPECT_EQ(untouched, std::vector<uint8_t>(kResultsStep, 0xEE)) << none;
    }
  }
}

TEST_F(ReportResults, TicHitsOfAPeakAndNoneForPeakMinusOne) {
  EXPECT_EQ(RPTS_ReadTICHitRecord(kResultsData, -1, 0), nullptr);
  const size_t last = truth_.compounds.size();
  const std::vector<uint8_t> step = StoredStep(last);
  const int16_t peak = At<int16_t>(step, 330);
  ASSERT_GE(peak, 0);
  void* hit = RPTS_ReadTICHitRecord(kResultsData, peak, 0);
  ASSERT_NE(hit, nullptr);
  EXPECT_STREQ(static_cast<const char*>(hit) + 40, truth_.unknowns[0].name.c_str());
  EXPECT_GT(GetBlockSize(hit), 437u);
  RPTS_FreeTICHitRecord(hit);
  EXPECT_EQ(RPTS_ReadTICHitRecord(kResultsData, peak, 30), nullptr);
  EXPECT_EQ(RPTS_ReadTICHitRecord(kResultsData, 500, 0), nullptr);
  RPTS_FreeTICHitRecord(nullptr);
}

TEST_F(ReportResults, CompoundRecordByIndexOrElseByNumber) {
  std::vector<uint8_t> step = StoredStep(1);
  std::vector<uint8_t> record(kCompound, 0);
  ASSERT_TRUE(RPTS_ReadCompoundRecord(wf_, step.data(), record.data()));
  EXPECT_EQ(At<uint32_t>(record, 796), truth_.compounds[1].number);
  // A stale index: the record is found by its number.
  Put<int16_t>(step, 114, 0);
  std::fill(record.begin(), record.end(), 0);
  ASSERT_TRUE(RPTS_ReadCompoundRecord(wf_, step.data(), record.data()));
  EXPECT_EQ(At<uint32_t>(record, 796), truth_.compounds[1].number);
  Put<int32_t>(step, 110, 999);
  EXPECT_FALSE(RPTS_ReadCompoundRecord(wf_, step.data(), record.data()));
}

TEST_F(ReportResults, CalibrationDataAndItsMessage) {
  EXPECT_TRUE(KELT_CheckForCalibrationData(kResultsData, wf_->fileType, wf_->module, 1));
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
  // Clear every compound's coefficients.
  HDHTABLE set = OpenDHRecordSetForUpdate(kResultsData, wf_->fileType, wf_->module, "1");
  ASSERT_NE(set, nullptr);
  std::vector<uint8_t> record(kCompound);
  for (int32_t i = 0; i < CountDHRecords(set); ++i) {
    ASSERT_TRUE(GetDHRecord(set, i, record.data()));
    std::memset(&record[56], 0, 16);
    ASSERT_TRUE(PutDHRecord(set, i, record.data()));
  }
  FreeDHRecordSet(set);
  EXPECT_FALSE(KELT_CheckForCalibrationData(kResultsData, wf_->fileType, wf_->module, 0));
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
  EXPECT_FALSE(KELT_CheckForCalibrationData(kResultsData, wf_->fileType, wf_->module, 1));
  const auto log = win::script::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "This file does not contain calibration data.");
  EXPECT_EQ(log[0].caption, "PROC02.KMS");
}

TEST_F(ReportResults, GlobalTableWrittenBack) {
  std::vector<uint8_t> table(5887);
  ASSERT_TRUE(KELT_ReadGlobalTable(wf_, table.data()));
  Put<int16_t>(table, 328, 123);
  ASSERT_TRUE(KELT_WriteGlobalTable(wf_, table.data()));
  std::vector<uint8_t> again(5887);
  ASSERT_TRUE(KELT_ReadGlobalTable(wf_, again.data()));
  EXPECT_EQ(again, table);
  EXPECT_FALSE(KELT_WriteGlobalTable(nullptr, table.data()));
}

// The method compound of a step (found at its index, by its number, or
// none) and the calibration check (coefficients on the last compound
// only, or on none) under a failed read of the compound table: the
// failure-free answer, or -1; never "not found" or "no calibration data"
// for a record not read. Each try reads a copy the readers have not seen.
TEST_F(ReportResults, CompoundRecordsAndCalibrationDataAreFoundNoneOrAFailureUnderAFailedRead) {
  {
    // Coefficients on the last compound alone: the check reads every record.
    const orvik::FileClaim writing(kResultsData);  // as another program writes
    ASSERT_TRUE(writing.held());
    HDHTABLE set = OpenDHRecordSetForUpdate(kResultsData, wf_->fileType, wf_->module, "1");
    ASSERT_NE(set, nullptr);
    std::vector<uint8_t> record(kCompound);
    for (int32_t i = 0; i + 1 < CountDHRecords(set); ++i) {
      ASSERT_TRUE(GetDHRecord(set, i, record.data()));
      std::memset(&record[56], 0, 16);
      ASSERT_TRUE(PutDHRecord(set, i, record.data()));
    }
    FreeDHRecordSet(set);
  }
  const std::string original = wf_->filePath;
  testing_support::FreshCopies copies(kResultsData, "C:\\Data\\TRY", ".KMS");
  const auto fresh = [&] { ReadFrom(copies.Next()); };
  std::vector<uint8_t> byIndex = StoredStep(1), byNumber = byIndex, none = byIndex;
  Put<int16_t>(byNumber, 114, 0);
  Put<int32_t>(none, 110, 999);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* step;  // none: the calibration check
    const char* whole;
  } cases[] = {{"at its index", &byIndex, "1"}, {"by its number", &byNumber, "1"}, {"none", &none, "0"},
               {"calibration data", nullptr, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = testing_support::EveryReadFails([&] {
      std::vector<uint8_t> record(kCompound, 0);
      const int32_t r = c.step ? RPTS_ReadCompoundRecordEx(wf_, c.step->data(), record.data())
                               : KELT_CheckForCalibrationDataEx(wf_->filePath, wf_->fileType, wf_->module, 0);
      if (r < 0) return testing_support::ReadTry{true, ""};
      std::string out = std::to_string(r);
      if (c.step && r > 0) out += " " + std::to_string(At<uint32_t>(record, 796));
      return testing_support::ReadTry{false, out};
    }, {1, 4096, 65536}, fresh);
    EXPECT_EQ(whole.substr(0, 1), c.whole);
  }
  ReadFrom(original);
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
}

// The qualifier record of a compound (found, or none for a compound the
// run holds no record of) under a failed read: the failure-free answer or
// -1; never "no qualifiers" for a record not read.
TEST_F(ReportResults, QualifiersAreFoundNoneOrAFailureUnderAFailedRead) {
  const std::string original = wf_->filePath;
  testing_support::FreshCopies copies(kResultsData, "C:\\Data\\QUAL", ".KMS");
  const auto fresh = [&] { ReadFrom(copies.Next()); };
  const int32_t number = At<int32_t>(StoredStep(1), 110);
  struct Case {
    const char* what;
    int32_t compound;
    const char* whole;
  } cases[] = {{"found", number, "1"}, {"none", 999, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = testing_support::EveryReadFails([&] {
      std::vector<uint8_t> record(1302, 0);
      const int32_t r = KELT_ReadMatchingQualifierEx(wf_, c.compound, record.data());
      if (r < 0) return testing_support::ReadTry{true, ""};
      std::string out = std::to_string(r);
      if (r > 0) out += " " + std::to_string(At<int32_t>(record, 0));
      return testing_support::ReadTry{false, out};
    }, {1, 4096, 65536}, fresh);
    EXPECT_EQ(whole.substr(0, 1), c.whole);
    if (c.compound == number) {
      EXPECT_EQ(whole, "1 " + std::to_string(number));
    }
  }
  ReadFrom(original);
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
}

// The readers of a run's records for the reports, each under a failed
// read (every read from the Nth, or the Nth alone): the failure-free
// answer and record, or -1; never "none" for a record not read.
TEST_F(ReportResults, RunRecordsAreReadNoneOrAFailureUnderAFailedRead) {
  const std::string original = wf_->filePath;
  testing_support::FreshCopies copies(kResultsData, "C:\\Data\\RECS", ".KMS");
  const auto fresh = [&] { ReadFrom(copies.Next()); };
  const int16_t peak = At<int16_t>(StoredStep(truth_.compounds.size()), 330);
  ASSERT_GE(peak, 0);
  // An answer and the record's bytes as text.
  const auto answer = [](int32_t r, const void* record, size_t size) {
    if (r < 0) return testing_support::ReadTry{true, ""};
    std::string out = std::to_string(r);
    if (r > 0) out.append(" ").append(static_cast<const char*>(record), size);
    return testing_support::ReadTry{false, out};
  };
  struct Case {
    const char* what;
    std::function<testing_support::ReadTry()> call;
    const char* whole;  // the failure-free answer
  } cases[] = {
      {"results header",
       [&] {
         std::vector<uint8_t> header(kResultsHeader, 0);
         return answer(RPTS_ReadResultsEx(wf_->filePath, header.data()), header.data(), header.size());
       },
       "1"},
      {"second hit",
       [&] {
         void* hit = nullptr;
         const int32_t r = RPTS_ReadTICHitRecordEx(wf_->filePath, peak, 1, &hit);
         const testing_support::ReadTry t = answer(r, hit, hit ? GetBlockSize(hit) : 0);
         RPTS_FreeTICHitRecord(hit);
         return t;
       },
       "1"},
      {"no such hit",
       [&] {
         void* hit = nullptr;
         const int32_t r = RPTS_ReadTICHitRecordEx(wf_->filePath, peak, 30, &hit);
         RPTS_FreeTICHitRecord(hit);
         return answer(r, nullptr, 0);
       },
       "0"},
  };
  for (const Case& c : cases) {
    for (const bool once : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (once ? ", one read failing" : ""));
      const std::string whole = testing_support::EveryReadFails(c.call, {1, 4096, 65536}, fresh, true, once);
      EXPECT_EQ(whole.substr(0, 1), c.whole);
    }
  }
  ReadFrom(original);
  // A file without results, and one that is not there, hold none.
  std::vector<uint8_t> header(kResultsHeader, 0);
  EXPECT_EQ(RPTS_ReadResultsEx("C:\\Data\\NONE.KMS", header.data()), 0);
  void* hit = nullptr;
  EXPECT_EQ(RPTS_ReadTICHitRecordEx("C:\\Data\\NONE.KMS", 0, 0, &hit), 0);
  EXPECT_EQ(hit, nullptr);
}

}  // namespace
