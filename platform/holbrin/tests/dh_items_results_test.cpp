// Time-event item sections and the integration results of a processed file.
#include <cstring>
#include <vector>

#include "dh_test_root.h"
#include "holbrin/holbrin.h"
#include "holbrin/time_event_review.h"
#include "win/win_faults.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {
// Every section in these tests is named from this id and address plus a short suffix.
constexpr uint16_t kId = 0x14, kAddress = 1;
}

using DhItems = DhRootTest;

TEST_F(DhItems, TimeEventsWriteCountReadAndSort) {
  HSECTION s = CreateDHSection(file_, kId, kAddress, "1");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CountDHItems(s), 0);
  // The events are given out of time order. They read back sorted by time (10, 30000, 50000), so
  // the section is ordered by FinishDHSection.
  const DH_TIME_EVENT events[] = {{50000, 1, 60000}, {10, 0, 6}, {30000, 5, 32000}};
  for (int16_t i = 0; i < 3; ++i) ASSERT_TRUE(WriteDHItem(s, i, &events[i], 1));
  // Index 3 would append; index 5 would leave a gap and is refused.
  EXPECT_FALSE(WriteDHItem(s, 5, &events[0], 1));  // past the end
  ASSERT_TRUE(FinishDHSection(s, 0));
  ASSERT_TRUE(CloseSection(s));

  s = OpenDHSection(file_, kId, kAddress, "1");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(CountDHItems(s), 3);
  DH_TIME_EVENT back[3];
  ASSERT_TRUE(ReadDHItem(s, 0, back, 3));
  EXPECT_EQ(+back[0].time, 10);
  EXPECT_EQ(+back[1].type, 5);
  EXPECT_EQ(+back[2].endTime, 60000);
  // An index at the count, or a negative index, is refused.
  EXPECT_FALSE(ReadDHItem(s, 3, back, 1));
  EXPECT_FALSE(ReadDHItem(s, -1, back, 1));
  EXPECT_TRUE(CloseSection(s));

  s = OpenDHSectionForUpdate(file_, kId, kAddress, "1");
  // Appending at index 3, which equals the count, is allowed. The appended event is earlier than
  // the last one, so the first sort reports a change and the second, on sorted items, reports
  // none.
  ASSERT_TRUE(WriteDHItem(s, 3, &events[1], 1));  // appends an earlier time
  int32_t changed = -1;
  ASSERT_TRUE(SortDHItems(s, &changed));
  EXPECT_EQ(changed, 1);
  ASSERT_TRUE(SortDHItems(s, &changed));
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(CloseSection(s));
}

// A file is made ready only when it is one, or none: a sectioned file
// whose head could not be read is never made anew over what it holds.
TEST_F(DhItems, AFileWhoseHeadCannotBeReadIsNotMadeAnew) {
  PutRaw("Kept", "abc", 3);
  const struct {
    const char* what;
    int64_t failOnce;
    BOOL ready;
  } cases[] = {{"the head's read fails", 1, FALSE}, {"read", 0, TRUE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A plan of 1 fails the next read, here the read of the head. The plan is reset to 0
    // afterwards so that later reads in the test are unaffected. In both cases the raw section
    // "Kept" must survive.
    win::faults::PlanReadFailureOnce(c.failOnce);
    const BOOL ready = PrepareDHFile(file_);
    win::faults::PlanReadFailureOnce(0);
    EXPECT_EQ(ready, c.ready);
    EXPECT_EQ(SectionThere(file_, "Kept"), 1);
  }
}

TEST_F(DhItems, SectionStoreHandlesServeAndDamageIsRefused) {
  char name[64];
  ASSERT_TRUE(BuildDHSectionName(name, "TimeEvents", kId, kAddress, "~1"));
  // Made through the plain section store, not CreateDHSection; the item functions still treat it
  // as an empty item section.
  HSECTION s = CreateSection(file_, name, nullptr);  // made empty by the section store
  EXPECT_EQ(CountDHItems(s), 0);
  DH_TIME_EVENT e{1000, 3, 2000};
  ASSERT_TRUE(WriteDHItem(s, 0, &e, 1));
  EXPECT_TRUE(CloseSection(s));
  s = OpenSectionReadOnlyShared(file_, name, nullptr);
  ASSERT_EQ(CountDHItems(s), 1);
  DH_TIME_EVENT back;
  ASSERT_TRUE(ReadDHItem(s, 0, &back, 1));
  EXPECT_EQ(+back.endTime, 2000);
  CloseReadSection(s);

  // Seven bytes are not a whole number of items. Such a section is refused when opened as an item
  // section, and through a plain handle it gives a negative count and no reads.
  PutRaw(name, "1234567", 7);  // not a whole number of items
  EXPECT_EQ(OpenDHSection(file_, kId, kAddress, "~1"), nullptr);
  s = OpenSectionReadOnly(file_, name, nullptr);
  EXPECT_LT(CountDHItems(s), 0);
  EXPECT_FALSE(ReadDHItem(s, 0, &back, 1));
  CloseReadSection(s);
  EXPECT_EQ(OpenDHSection(file_, kId, kAddress, "2"), nullptr);
  EXPECT_LT(CountDHItems(nullptr), 0);
}

TEST_F(DhItems, PeakEventsCarryTheScaleFactor) {
  HDHTABLE events = CreateDHEventList(file_, kId, kAddress, "1");
  ASSERT_NE(events, nullptr);
  DH_PEAK_EVENT e{};
  e.rawTime = DHMinutesToRaw(5.0);
  e.value = 800.0f;
  e.code = 0x00008002;
  // A write divides by the scale factor (800 / 2 = 400), and a read multiplies by its own factor
  // (400 x 3 = 1200). The original value is scaled the same way, giving 100 / 2 = 50, while the
  // times are stored unscaled.
  ASSERT_TRUE(WriteDHEvent(events, 0, &e, 1, 2.0f));  // stored as 400
  e.rawTime = DHMinutesToRaw(5.1);
  e.code = 0x00000004;
  e.originalRawTime = DHMinutesToRaw(5.05);
  e.originalValue = 100.0f;
  ASSERT_TRUE(WriteDHEvent(events, 1, &e, 1, 2.0f));
  // A scale factor of zero is refused.
  EXPECT_FALSE(WriteDHEvent(events, 2, &e, 1, 0.0f));
  EXPECT_TRUE(CloseSection(events));

  events = OpenDHEventListReadOnly(file_, kId, kAddress, "1");
  ASSERT_EQ(CountDHEvents(events), 2);
  DH_PEAK_EVENT back[2];
  ASSERT_TRUE(ReadDHEvent(events, 0, back, 2, 1.0f));
  EXPECT_EQ(+back[0].value, 400.0f);
  EXPECT_EQ(+back[1].originalValue, 50.0f);
  EXPECT_EQ(+back[1].originalRawTime, DHMinutesToRaw(5.05));
  ASSERT_TRUE(ReadDHEvent(events, 1, back, 1, 3.0f));
  EXPECT_EQ(+back[0].value, 1200.0f);
  EXPECT_FALSE(ReadDHEvent(events, 2, back, 1, 1.0f));
  EXPECT_FALSE(WriteDHEvent(events, 0, back, 1, 1.0f));  // read-only
  CloseReadSection(events);
}

TEST_F(DhItems, BaselinesAndPeaks) {
  HDHTABLE b = CreateDHBaselineList(file_, kId, kAddress, "1");
  const DH_BASELINE lines[] = {{1, 3, 0}, {3, 5, 13}};
  ASSERT_TRUE(WriteDHBaseline(b, 0, lines, 2));
  EXPECT_TRUE(CloseSection(b));
  b = OpenDHBaselineListForUpdate(file_, kId, kAddress, "1");
  ASSERT_EQ(CountDHBaselines(b), 2);
  DH_BASELINE back;
  ASSERT_TRUE(ReadDHBaseline(b, 1, &back, 1));
  EXPECT_EQ(+back.code, 13);
  back.endEvent = 6;
  ASSERT_TRUE(WriteDHBaseline(b, 1, &back, 1));
  EXPECT_TRUE(CloseSection(b));
  b = OpenDHBaselineList(file_, kId, kAddress, "1");
  ASSERT_TRUE(ReadDHBaseline(b, 1, &back, 1));
  EXPECT_EQ(+back.endEvent, 6);
  // The kind of list is checked, so counting peaks on a baseline list gives -1 rather than a
  // count.
  EXPECT_EQ(CountDHPeaks(b), -1);  // a baseline list is no peak list
  EXPECT_TRUE(CloseSection(b));

  HDHTABLE p = CreateDHPeakList(file_, kId, kAddress, "1");
  DH_PEAK peak{};
  peak.number = 1;
  peak.retentionTime = 5.1f;
  peak.area = 12345.0f;
  peak.height = 900.0f;
  ASSERT_TRUE(WriteDHPeak(p, 0, &peak, 1));
  EXPECT_TRUE(CloseSection(p));
  p = OpenDHPeakList(file_, kId, kAddress, "1");
  ASSERT_EQ(CountDHPeaks(p), 1);
  DH_PEAK pb;
  ASSERT_TRUE(ReadDHPeak(p, 0, &pb, 1));
  EXPECT_EQ(+pb.area, 12345.0f);
  EXPECT_EQ(+pb.retentionTime, 5.1f);
  EXPECT_FALSE(ReadDHPeak(p, 1, &pb, 1));
  EXPECT_TRUE(CloseSection(p));
  EXPECT_EQ(OpenDHPeakList(file_, kId, kAddress, "~1"), nullptr);
}

TEST_F(DhItems, ASectionWithErrorsIsKeptOnlyWhenTheUserSaysSo) {
  HSECTION s = CreateDHSection(file_, kId, kAddress, "1");
  ASSERT_NE(s, nullptr);
  // Two identical events at the same time make the errors that the review reports.
  const DH_TIME_EVENT twice[] = {{10000, 10, 5}, {10000, 10, 5}};
  ASSERT_TRUE(WriteDHItem(s, 0, twice, 2));
  ASSERT_TRUE(CloseSection(s));
  struct Case {
    int answer;
    BOOL kept;
  } cases[] = {{IDYES, TRUE}, {IDNO, FALSE}};
  for (const Case& k : cases) {
    const size_t boxes = win::script::MessageBoxLog().size();
    win::script::AnswerNextMessageBox(k.answer);
    // Each review asks exactly one question, under the caption "Time Events". The section is kept
    // only when the answer is yes.
    EXPECT_EQ(ReviewTimeEventErrors(nullptr, file_, file_, kId, kAddress, "1", 1), k.kept);
    ASSERT_EQ(win::script::MessageBoxLog().size(), boxes + 1);
    EXPECT_EQ(win::script::MessageBoxLog().back().caption, "Time Events");
  }
  // Not asked, or nothing to ask about: nothing kept and no question.
  const size_t boxes = win::script::MessageBoxLog().size();
  // No question is asked when asking is turned off, when the named section does not exist, or when
  // no files are given; in each case the result is FALSE.
  EXPECT_FALSE(ReviewTimeEventErrors(nullptr, file_, file_, kId, kAddress, "1", 0));
  EXPECT_FALSE(ReviewTimeEventErrors(nullptr, file_, file_, kId, kAddress, "other", 1));
  EXPECT_FALSE(ReviewTimeEventErrors(nullptr, nullptr, nullptr, kId, kAddress, "1", 1));
  EXPECT_EQ(win::script::MessageBoxLog().size(), boxes);
}
