// The event-mark log: names, reading back what was written, damaged logs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "pelmar32/pelmar32.h"
#include "testing/section_bytes.h"
#include "testing/workstation_root.h"

namespace {

// Each test starts with a fresh data file at kPath; its folder is made first under the test root
// through Host.
class EventMarkLogTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    std::filesystem::create_directories(Host("c/Data"));
    ASSERT_TRUE(CreateSectionFileAtPath(kPath, 1, 0, 1));
  }
  static constexpr const char* kPath = "C:\\Data\\run.kms";
};

// Step i has time 1.25 + 0.1 * i and text "Mark <i+1>": step 4's time is 1.65, and the last of
// seven is "Mark 7".
std::vector<EVENT_MARK_LOG_STEP> Steps(int n) {
  std::vector<EVENT_MARK_LOG_STEP> s(n);
  for (int i = 0; i < n; ++i) {
    s[i].time = 1.25f + 0.1f * i;
    std::snprintf(s[i].text, sizeof s[i].text, "Mark %d", i + 1);
  }
  return s;
}

// Tag 10 becomes 000A. A non-digit, a value past 0xFFFF and an empty tag are all refused.
TEST_F(EventMarkLogTest, NamesCarryHexadecimalNumbers) {
  char name[64];
  ASSERT_TRUE(BuildEventMarkLogName(name, 23, 1, "10"));
  EXPECT_STREQ(name, "EventMarkLog.0017.0001.000A");
  EXPECT_FALSE(BuildEventMarkLogName(name, 23, 1, "x1"));
  EXPECT_FALSE(BuildEventMarkLogName(name, 23, 1, "65536"));
  EXPECT_FALSE(BuildEventMarkLogName(name, 23, 1, ""));
}

TEST_F(EventMarkLogTest, WrittenStepsReadBack) {
  const auto steps = Steps(7);
  ASSERT_TRUE(WriteEventMarkLog(kPath, 23, 1, "3", steps.data(), 7));
  HSECTION h = OpenEventMarkLogReadOnly(kPath, 23, 1, "3");
  ASSERT_TRUE(h);
  EXPECT_EQ(CountEventMarkLogSteps(h), 7);
  std::vector<EVENT_MARK_LOG_STEP> out(3);
  // Steps 4 to 6 are the last three of seven, so a read of three from 5 runs past the end.
  ASSERT_TRUE(ReadEventMarkLogStep(h, 4, out.data(), 3));
  EXPECT_FLOAT_EQ(out[0].time, steps[4].time);
  EXPECT_STREQ(out[2].text, "Mark 7");
  EXPECT_FALSE(ReadEventMarkLogStep(h, 5, out.data(), 3));  // past the end
  EXPECT_FALSE(ReadEventMarkLogStep(h, -1, out.data(), 1));
  EXPECT_TRUE(CloseSection(h));
  // A tag with no log and a file that is not there both give null.
  EXPECT_EQ(OpenEventMarkLogReadOnly(kPath, 23, 1, "4"), nullptr);
  EXPECT_EQ(OpenEventMarkLogReadOnly("C:\\Data\\none.kms", 23, 1, "3"), nullptr);
}

// One byte cut breaks the rule that the size is the head plus count steps, so the count is -1 and
// no step is read. A null handle counts -1 too.
TEST_F(EventMarkLogTest, DamagedLogsCountAsNone) {
  const auto steps = Steps(2);
  ASSERT_TRUE(WriteEventMarkLog(kPath, 1, 2, "1", steps.data(), 2));
  // Cut the section short by one byte.
  std::vector<uint8_t> bytes = SectionBytes(kPath, "EventMarkLog.0001.0002.0001");
  ASSERT_FALSE(bytes.empty());
  bytes.pop_back();
  ASSERT_TRUE(StoreSectionClaimed(kPath, "EventMarkLog.0001.0002.0001", bytes));
  HSECTION h = OpenEventMarkLogReadOnly(kPath, 1, 2, "1");
  ASSERT_TRUE(h);
  EXPECT_EQ(CountEventMarkLogSteps(h), -1);
  EVENT_MARK_LOG_STEP one;
  EXPECT_FALSE(ReadEventMarkLogStep(h, 0, &one, 1));
  CloseReadSection(h);
  EXPECT_EQ(CountEventMarkLogSteps(nullptr), -1);
}

}  // namespace
