// A compound's range read in place, where the extraction says it may be,
// gives the engine the results of the range's extract: also where the
// window starts within a cycle of a segment of several scan functions, whose
// extract counts its cycles from its first scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "holbrin/dh_engine.h"
#include "holbrin/holbrin.h"
#include "nabrit/nabrit.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "testing/dh_records.h"
#include "testing/workstation_root.h"
#include "win/win_kernel.h"

namespace {

// The engine's results, points and boundaries as bytes, and its header
// without the clock's stamp.
std::vector<uint8_t> EngineBytes(const char* path, uint16_t id, uint16_t address) {
  std::vector<uint8_t> out;
  auto add = [&out](const auto& records) {
    const auto* p = reinterpret_cast<const uint8_t*>(records.data());
    out.insert(out.end(), p, p + records.size() * sizeof(records[0]));
  };
  add(DHRecordsOf<STRUCT_DH_RESULT>(OpenDHResultTable(path, id, address, "1")));
  add(DHRecordsOf<DH_POINT>(OpenDHPointTable(path, id, address, "1")));
  add(DHRecordsOf<DH_BOUNDARY>(OpenDHBoundaryTable(path, id, address, "1")));
  DH_RESULT_HEADER header{};
  if (ReadDHResultHeader(path, id, address, "1", &header)) {
    header.timeStamp = 0;
    add(std::vector<DH_RESULT_HEADER>{header});
  }
  return out;
}

class InPlaceRangeTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    CreateDirectoryA("C:\\TEMP", nullptr);
    CreateDirectoryA("C:\\Data", nullptr);
    msfix::DHPlan plan;
    plan.run.seed = 11;
    plan.run.compounds = 6;
    // The run's second half scans two functions a cycle.
    plan.run.segments = {{1.0, 1, "One"}, {1.0, 2, "Two"}};
    ASSERT_TRUE(msfix::WriteProcessedDataFile(data_, method_, plan, &truth_));
    id_ = truth_.moduleId, address_ = truth_.moduleAddress;
    compounds_ = DHRecordsOf<STRUCT_DH_COMPOUND>(OpenCompoundTable(method_, id_, address_, "1"));
    ASSERT_EQ(compounds_.size(), 6u);
    scan_ = (plan.run.endTime - plan.run.startTime) / double(plan.run.scans - 1);
  }
  const char* data_ = "C:\\Data\\run.kms";
  const char* method_ = "C:\\Data\\run.mth";
  msfix::DHTruth truth_;
  uint16_t id_ = 0, address_ = 0;
  std::vector<STRUCT_DH_COMPOUND> compounds_;
  double scan_ = 0;
};

TEST_F(InPlaceRangeTest, ARangeReadInPlaceGivesTheResultsOfItsExtract) {
  const char* one = "C:\\TEMP\\one.mth";
  const char* mini = "C:\\TEMP\\mini.kms";
  const char* working = "C:\\TEMP\\working.kms";
  struct Channels {
    const char* what;
    uint16_t kind, function;
  } const lists[] = {{"first function", 1, 0}, {"second function", 1, 1}, {"merged", 0, 0}, {"ignored", 2, 0}};
  int extracts = 0, readInPlace = 0;
  for (const STRUCT_DH_COMPOUND& stored : compounds_) {
    for (const Channels& list : lists) {
      // Windows moved a scan at a time start in every place of a cycle.
      for (int shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(std::string(stored.name, strnlen(stored.name, sizeof stored.name)) + ", " + list.what +
                     ", shift " + std::to_string(shift));
        STRUCT_DH_COMPOUND c = stored;
        c.retentionTime = uint32_t(c.retentionTime + shift * scan_ * 1000.0 * 0.999);
        std::memset(&c.chanList, 0, sizeof c.chanList);
        c.chanList.kind = list.kind;
        if (list.kind == 1) {
          c.chanList.count = 1;
          c.chanList.entries[0].lowChannel = c.chanList.entries[0].highChannel = list.function;
        }
        const uint32_t halfWidth = c.windowHalfWidth, secondHalfWidth = c.secondWindowHalfWidth;
        const double rt = c.retentionTime / 1000.0, reach = std::max(halfWidth, secondHalfWidth) / 1000.0;
        void* method = BeginDHMethodInMemory(one, method_, id_, address_, "1", nullptr, &c, nullptr, 0);
        ASSERT_NE(method, nullptr);
        DeleteFileA(mini);
        char text[NABRIT_TEXT_SIZE] = {};
        double from = 0, to = 0;
        const int32_t code = ExtractCompoundData(data_, nullptr, mini, rt - reach, rt + reach, &c.massList,
                                                 &c.chanList, nullptr, 0, id_, address_, "1", text);
        if (code != NABRIT_OK) {
          // The second function exists only in the second half.
          EXPECT_EQ(code, NABRIT_ERROR_CHANNELS) << text;
          EXPECT_FALSE(
              CompoundDataReadsInPlace(data_, nullptr, rt - reach, rt + reach, &c.chanList, nullptr, &from, &to));
          EndDHMethodInMemory(method);
          continue;
        }
        ++extracts;
        ASSERT_EQ(RunDataHandling(nullptr, nullptr, one, mini, nullptr, "1", 0, 0, 0, 1, "TestDH", "TestDH",
                                  "TestDH", "TestDH"),
                  1);
        const std::vector<uint8_t> extracted = EngineBytes(mini, id_, address_);
        EXPECT_FALSE(extracted.empty());
        if (CompoundDataReadsInPlace(data_, nullptr, rt - reach, rt + reach, &c.chanList, nullptr, &from, &to)) {
          ++readInPlace;
          void* memory = BeginDHWorkingInMemory(working, data_, from, to);
          ASSERT_NE(memory, nullptr);
          EXPECT_EQ(RunDataHandling(nullptr, nullptr, one, working, nullptr, "1", 0, 0, 0, 1, "TestDH", "TestDH",
                                    "TestDH", "TestDH"),
                    1);
          EXPECT_TRUE(EngineBytes(working, id_, address_) == extracted);
          EndDHWorkingInMemory(memory);
        }
        EndDHMethodInMemory(method);
      }
    }
  }
  // Sound data reads in place wherever it lies.
  EXPECT_GT(extracts, 60);
  EXPECT_EQ(readInPlace, extracts);
}

}  // namespace
