// The one-compound method and the compound's time events: clipping into the
// retention window, the temporary table, and the tables of the method file.
#include <cstring>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "quant/compound_method.h"
#include "win/win_kernel.h"
#include "win/win_script.h"
#include "quant_test_support.h"
#include "testing/read_failure_sweep.h"

namespace {

using namespace quant_test;

// A compound at 5.000 min with a window of +-0.200 min.
STRUCT_DH_COMPOUND Compound(const std::vector<DH_TIME_EVENT>& events) {
  // Zeroing the whole record first makes padding and unused event slots zero, so the byte-for-byte
  // memcmp checks later in the file compare only values set here. Times are in thousandths of a
  // minute, so 5000 is 5.000 min and 200 is 0.200 min; event times are ten times finer, which puts
  // the window at 48,000..52,000.
  STRUCT_DH_COMPOUND c;
  std::memset(&c, 0, sizeof c);
  c.retentionTime = 5000;
  c.windowHalfWidth = 200;
  // 456 is the source of the 0.456 min second window checked in WindowLimits and of secondWindowA
  // = 46 in the one-compound method.
  c.secondWindowHalfWidth = 456;
  // 23 becomes peakWidthFifths 4 (23 / 5) in the method's global table.
  c.peakWidth = 23;
  std::snprintf(c.name, sizeof c.name, "%s", "Toluene");
  c.timeEventCount = int16_t(events.size());
  // At most ten events are copied into the record; every caller in this file passes ten or fewer.
  for (size_t i = 0; i < events.size() && i < 10; ++i) std::memcpy(&c.timeEvents[i], &events[i], sizeof events[i]);
  return c;
}

// An absent section and an empty one both give an empty vector, and items whose read fails are
// skipped. Callers can therefore count kept events, but cannot use the count to tell missing from
// empty.
std::vector<DH_TIME_EVENT> ReadItems(const char* file, uint16_t id, uint16_t address, const char* tag) {
  std::vector<DH_TIME_EVENT> out;
  HSECTION s = OpenDHSection(file, id, address, tag);
  if (!s) return out;
  for (int16_t i = 0; i < CountDHItems(s); ++i) {
    DH_TIME_EVENT e;
    if (ReadDHItem(s, i, &e, 1)) out.push_back(e);
  }
  EXPECT_TRUE(CloseSection(s));
  return out;
}

// C:\TEMP must exist on the host because the one-compound method file and events.mth are written
// there. NewDataFile gives each test a fresh kData.
class CompoundMethodTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    NewDataFile();
  }
};

TEST_F(CompoundMethodTest, EventsAreClippedIntoTheWindowOrDropped) {
  // Window in ten-thousandths: 48,000 .. 52,000.
  struct Case {
    // The label is passed to SCOPED_TRACE, so a failing case names itself.
    const char* what;
    DH_TIME_EVENT in;
    bool kept;
    DH_TIME_EVENT out;
  } cases[] = {
      {"range wholly before", {40000, 1, 47000}, false, {}},
      {"range wholly after", {52000, 2, 56000}, false, {}},
      {"range overlapping the start", {46000, 1, 49000}, true, {48010, 1, 49000}},
      {"range overlapping the end", {51000, 9, 60000}, true, {51000, 9, 51990}},
      {"range covering the window", {10000, 4, 90000}, true, {48010, 4, 51990}},
      {"clipped to 0.01 min is dropped", {47000, 7, 48110}, false, {}},
      {"clipped to just over 0.01 min is kept", {47000, 7, 48111}, true, {48010, 7, 48111}},
      {"point inside", {50000, 6, 123}, true, {50000, 6, 123}},
      {"point on the window start", {48000, 6, 1}, false, {}},
      {"point on the window end", {52000, 11, 1}, false, {}},
      {"width value divided by five", {49000, 0, 50}, true, {49000, 0, 10}},
      {"small width value becomes one", {49000, 0, 4}, true, {49000, 0, 1}},
  };
  // Clipping moves a range's ends 10 inside the window (48010, 51990). A clipped range of 100 or
  // less (0.01 min) is dropped: 48110 - 48010 = 100 is dropped, 101 is kept. Point kinds must lie
  // strictly inside. Kind 0 widths are divided by five with a floor of one: 50 gives 10 and 4
  // gives 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const STRUCT_DH_COMPOUND compound = Compound({c.in});
    // Every case writes to the same section 0x17/1. The count of exactly one or zero shows that
    // each write replaces the earlier compound's events instead of adding to them.
    ASSERT_TRUE(MORVEX_AddTempTESection(kData, 0x17, 1, &compound));
    const std::vector<DH_TIME_EVENT> items = ReadItems(kData, 0x17, 1, TEMP_TIME_EVENT_TAG);
    ASSERT_EQ(items.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      // The unary plus hands EXPECT_EQ a value rather than a reference to the record's field.
      EXPECT_EQ(+items[0].time, int32_t(c.out.time));
      EXPECT_EQ(+items[0].type, int16_t(c.out.type));
      EXPECT_EQ(+items[0].endTime, int32_t(c.out.endTime));
    }
  }
}

// Twelve events are written into the temporary table, but the compound record holds ten. Kinds
// alternate 0 and 6, widths run 7 + i, and times run 49000 + 100i, so the last two are at 50000
// and 50100.
TEST_F(CompoundMethodTest, ReadingBackKeepsTenEventsAndScalesWidths) {
  char name[64];
  ASSERT_TRUE(BuildDHSectionName(name, "TimeEvents", 0x17, 1, TEMP_TIME_EVENT_TAG));
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = CreateSection(kData, name, nullptr);
  ASSERT_NE(s, nullptr);
  for (int16_t i = 0; i < 12; ++i) {
    DH_TIME_EVENT e{49000 + i * 100, int16_t(i % 2 == 0 ? 0 : 6), 7 + i};
    ASSERT_TRUE(WriteDHItem(s, i, &e, 1));
  }
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);

  STRUCT_DH_COMPOUND c = Compound({});
  ASSERT_TRUE(MORVEX_WrapCopyTESectionToCmpdTE(kData, name, &c));
  // The message numbers events from one: events 11 and 12 are i = 10 and 11, at 5.0000 and 5.0100
  // min.
  ASSERT_EQ(+c.timeEventCount, 10);
  // The two the record cannot hold are named.
  const auto boxes = win::script::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Toluene keeps at most 10 time events: 2 of the 12 in the table were left out: "
            "event 11 (kind 0 at 5.0000 min), event 12 (kind 6 at 5.0100 min).");
  DH_TIME_EVENT first, second;
  std::memcpy(&first, &c.timeEvents[0], sizeof first);
  std::memcpy(&second, &c.timeEvents[1], sizeof second);
  // Reading in multiplies kind 0 widths by five, 7 × 5 = 35; kind 6 keeps 8.
  EXPECT_EQ(+first.endTime, 35);   // width 7 kept five times larger
  EXPECT_EQ(+second.endTime, 8);   // other kinds as they are

  // And out again: the widths come back to table values.
  ASSERT_TRUE(MORVEX_WrapCopyCmpdTEToTESection(kData, name, &c));
  const std::vector<DH_TIME_EVENT> items = ReadItems(kData, 0x17, 1, TEMP_TIME_EVENT_TAG);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(+items[0].endTime, 7);

  // A section name that does not exist makes the copy fail instead of leaving an empty record.
  EXPECT_FALSE(MORVEX_WrapCopyTESectionToCmpdTE(kData, "TimeEvents.0017.0001.none", &c));
}

TEST_F(CompoundMethodTest, ReadingBackKeepsWidthsTooLargeToScaleAtTheLargest) {
  char name[64];
  ASSERT_TRUE(BuildDHSectionName(name, "TimeEvents", 0x17, 1, TEMP_TIME_EVENT_TAG));
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = CreateSection(kData, name, nullptr);
  ASSERT_NE(s, nullptr);
  // Multiplying by five saturates instead of overflowing. INT32_MAX / 5 × 5 = 2147483645 still
  // fits. One more overflows and becomes INT32_MAX. -828112889 × 5 is about -4.14e9, which, like
  // INT32_MIN × 5, becomes INT32_MIN.
  const int32_t widths[] = {INT32_MAX / 5, INT32_MAX / 5 + 1, -828112889, INT32_MIN};
  for (int16_t i = 0; i < 4; ++i) {
    DH_TIME_EVENT e{49000 + i * 100, 0, widths[i]};
    ASSERT_TRUE(WriteDHItem(s, i, &e, 1));
  }
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  STRUCT_DH_COMPOUND c = Compound({});
  ASSERT_TRUE(MORVEX_WrapCopyTESectionToCmpdTE(kData, name, &c));
  ASSERT_EQ(+c.timeEventCount, 4);
  EXPECT_TRUE(win::script::MessageBoxLog().empty());  // all four fit
  const int32_t expected[] = {INT32_MAX / 5 * 5, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = 0; i < 4; ++i) {
    DH_TIME_EVENT e;
    std::memcpy(&e, &c.timeEvents[i], sizeof e);
    EXPECT_EQ(+e.endTime, expected[i]) << i;
  }
}

TEST_F(CompoundMethodTest, ForceAndGroupWindowsIncludeTheirEnds) {
  // The kind 1 range covers every query time, yet it is never the answer. Only the kind 3 and kind
  // 5 windows are reported, and both their ends count: 4.9 and 5.1 are in, 4.8999 is out. 5.15
  // falls in the gap between the two windows and is not found.
  const STRUCT_DH_COMPOUND c = Compound({{40000, 1, 60000}, {49000, 3, 51000}, {52000, 5, 53000}});
  struct Case {
    double time;
    BOOL found;
    int16_t kind;
  } cases[] = {{4.9, TRUE, 3}, {5.1, TRUE, 3}, {5.0, TRUE, 3}, {4.8999, FALSE, 0},
               {5.2, TRUE, 5}, {5.3, TRUE, 5}, {5.15, FALSE, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.time);
    DH_TIME_EVENT item{1, 1, 1};
    EXPECT_EQ(MORVEX_IsForceOrGroupCmpd(&c, k.time, &item), k.found);
    // The item starts as {1,1,1}, so a type of 0 shows the function cleared it on a miss.
    EXPECT_EQ(+item.type, k.kind);  // cleared when none
  }
  // The same over a method's table.
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  // Table "1" holds the kind 5 window 52000..53000, so 5.3 min is its inclusive end and 5.31 is
  // past it.
  HSECTION s = CreateDHSection(kData, 0x17, 1, "1");
  ASSERT_NE(s, nullptr);
  DH_TIME_EVENT e{52000, 5, 53000};
  ASSERT_TRUE(WriteDHItem(s, 0, &e, 1));
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  DH_TIME_EVENT item;
  EXPECT_TRUE(IsForceOrGroupInTable(kData, 0x17, 1, "1", 5.3, &item));
  EXPECT_EQ(+item.time, 52000);
  EXPECT_FALSE(IsForceOrGroupInTable(kData, 0x17, 1, "1", 5.31, &item));
  EXPECT_FALSE(IsForceOrGroupInTable(kData, 0x17, 1, "2", 5.3, &item));
  // The Ex form separates a missing table (0) from a hit (1) and from a failed read (negative,
  // used below).
  EXPECT_EQ(IsForceOrGroupInTableEx(kData, 0x17, 1, "2", 5.3, &item), 0);  // no table
}

// A method's window table whose reads fail from some read on: each answer
// is the failure-free one or a failure, never "not in a window" for a
// table not read. Each try reads a copy the readers have not seen.
TEST_F(CompoundMethodTest, AWindowTableNotReadIsNoWindowMissing) {
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = CreateDHSection(kData, 0x17, 1, "1");
  ASSERT_NE(s, nullptr);
  // Expected answers: 4.2 min falls in the kind 3 range 40000..45000, 5.25 in the kind 5 range,
  // and 6.0 in neither, giving "1 3;1 5;0 0;". The kind 2 entry at 10000 is never reported.
  const DH_TIME_EVENT events[] = {{10000, 2, 0}, {40000, 3, 45000}, {52000, 5, 53000}};
  for (int16_t i = 0; i < 3; ++i) ASSERT_TRUE(WriteDHItem(s, i, &events[i], 1));
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  testing_support::FreshCopies copy(kData, "C:\\Data\\win");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        testing_support::ReadTry t;
        for (double time : {4.2, 5.25, 6.0}) {
          DH_TIME_EVENT item{1, 1, 1};
          const int32_t in = IsForceOrGroupInTableEx(copy.c_str(), 0x17, 1, "1", time, &item);
          // On a failed read the item must also be cleared, and the try stops there, so a partial
          // output never passes as a full answer.
          if (in < 0) {
            EXPECT_EQ(+item.type, 0);
            t.failed = true;
            return t;
          }
          t.output += std::to_string(in) + " " + std::to_string(+item.type) + ";";
        }
        return t;
      },
      {1, 4096, 65536}, [&] { copy.Next(); });
  // The returned string is the failure-free run's output; each failing try had to either match it
  // or report failure.
  EXPECT_EQ(whole, "1 3;1 5;0 0;");
}

TEST_F(CompoundMethodTest, TemporaryTableIsCreatedAndDeletedEvenWhenAbsent) {
  char name[64];
  ASSERT_TRUE(BuildDHSectionName(name, "TimeEvents", 0x17, 1, "~1"));
  // Deleting a temporary table that does not exist still reports success.
  EXPECT_TRUE(MORVEX_DeleteTempTESection(kData, 0x17, 1));
  // The creating call makes the "~1" section that the name built above refers to.
  ASSERT_TRUE(MORVEX_CreateTempTESection(kData, 0x17, 1));
  EXPECT_TRUE(SectionExists(kData, name));
  const STRUCT_DH_COMPOUND c = Compound({{50000, 6, 1}});
  ASSERT_TRUE(MORVEX_WrapCopyCmpdTEToTESection(kData, name, &c));
  EXPECT_EQ(ReadItems(kData, 0x17, 1, "~1").size(), 1u);
  // Clearing removes the rows; the table itself is then removed by the delete that follows.
  ASSERT_TRUE(MORVEX_ClearTempTESection(kData, name));
  EXPECT_EQ(ReadItems(kData, 0x17, 1, "~1").size(), 0u);
  EXPECT_TRUE(MORVEX_DeleteTempTESection(kData, 0x17, 1));
  EXPECT_FALSE(SectionExists(kData, name));
}

TEST_F(CompoundMethodTest, OneCompoundMethodHoldsTheCompoundItsSettingsAndAWidthEvent) {
  // These are a range to clip, a point outside the window to drop, and a kind 0 width, 40, that is
  // stored as 40 / 5 = 8.
  STRUCT_DH_COMPOUND c = Compound({{40000, 1, 60000}, {10000, 6, 5}, {50000, 0, 40}});
  c.calibrationCurve = 11, c.calibrationLevelCount = 12, c.calibrationOrigin = 13, c.calibrationWeighting = 14;
  c.slopeSensitivity = 15, c.tangentPercent = 16, c.peakSizeReject = 17000;
  c.flags = 0x0001;
  STRUCT_DH_GLOBAL_PARAMS g;
  ASSERT_TRUE(InitGlobalParams(&g));
  g.quant.integration78 = 9, g.quant.integration356 = 9, g.quant.windowSpareA = 9, g.quant.windowSpareB = 9;
  g.quant.secondWindowB = 77;
  char path[MAX_PATH];
  // The call fills g in place from the compound. The stored table equals g byte for byte, yet it
  // carries values set only on c, and the four fields set to 9 come back as zero.
  ASSERT_TRUE(CreateCompoundMethod(&g, &c, path, 0x17, 1, "1"));
  // The method file is made under C:\TEMP with an MTH prefix and is removed at the end of the
  // test.
  ASSERT_EQ(std::string(path).rfind("C:\\TEMP\\MTH", 0), 0u) << path;
  EXPECT_TRUE(IsSectionFileOfType(path, 666));

  STRUCT_DH_GLOBAL_PARAMS stored;
  HDHTABLE t = OpenGlobalTable(path, 0x17, 1, "1");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(ReadGlobalTable(t, &stored));
  FreeDHRecordSet(t);
  EXPECT_EQ(std::memcmp(&stored, &g, sizeof g), 0);
  const DH_QUANT_BLOCK& q = stored.quant;
  EXPECT_EQ(+q.calibrationCurve, 11);
  EXPECT_EQ(+q.calibrationLevelCount, 12);
  EXPECT_EQ(+q.calibrationOrigin, 13);
  EXPECT_EQ(+q.calibrationWeighting, 14);
  EXPECT_EQ(+q.slopeSensitivity, 15);
  EXPECT_EQ(+q.tangentPercent, 16);
  EXPECT_EQ(+q.peakSizeReject, 17000);
  EXPECT_EQ(+q.peakWidthFifths, 4);  // 23 / 5
  EXPECT_EQ(+(q.integration78 + q.integration356 + q.windowSpareA + q.windowSpareB), 0);
  EXPECT_EQ(+q.secondWindowA, 46);   // (456 + 5) / 10, flag bit 0 set
  EXPECT_EQ(+q.secondWindowB, 77);   // left as the caller had it

  t = OpenCompoundTable(path, 0x17, 1, "1");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(CountDHRecords(t), 1);
  STRUCT_DH_COMPOUND back;
  ASSERT_TRUE(GetDHRecord(t, 0, &back));
  FreeDHRecordSet(t);
  // The compound table stores the record unchanged, unclipped events included; only the time-event
  // table is clipped.
  EXPECT_EQ(std::memcmp(&back, &c, sizeof c), 0);

  // The range event clipped, the point event outside dropped, the width
  // event scaled, then the method's own width event.
  const std::vector<DH_TIME_EVENT> items = ReadItems(path, 0x17, 1, "1");
  ASSERT_EQ(items.size(), 3u);
  std::vector<std::vector<int32_t>> got;
  for (const DH_TIME_EVENT& e : items) got.push_back({e.time, e.type, e.endTime});
  // Rows are sorted by time, so the method's width event at 10 comes before the compound's events.
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{10, 0, 4}, {48010, 1, 51990}, {50000, 0, 8}}));
  EXPECT_NE(OpenDHTable(path, 0x17, 1, "1"), nullptr);
  EXPECT_TRUE(DeleteFileA(path));
}

// The table the engine is handed from memory is the one a time-event
// section gets: the events copied into it, the width event after them,
// then sorted in place (equal times keep their order).
TEST_F(CompoundMethodTest, MethodEventsInMemoryAreThoseOfTheFinishedSection) {
  // The cases cover no events, unsorted events, equal times whose order must stay, and the
  // ten-event maximum with points and widths outside and inside the window.
  const std::vector<std::vector<DH_TIME_EVENT>> cases = {
      {},
      {{52000, 12, 30}, {47000, 2, 51000}, {49000, 6, 1}},
      {{50000, 1, 51000}, {50000, 0, 40}, {10, 6, 2}, {50000, 12, 9}},
      {{49000, 1, 49050}, {60000, 6, 1}, {48500, 3, 51500}, {48500, 5, 49500}, {51000, 0, 3}, {49999, 8, 50500},
       {50001, 9, 50600}, {48600, 7, 48900}, {51500, 4, 51900}, {49500, 11, 2}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const STRUCT_DH_COMPOUND c = Compound(cases[k]);
    const char* file = "C:\\TEMP\\events.mth";
    // Each case starts from a new file; the delete's result is ignored because the file may not
    // yet exist.
    DeleteFileA(file);
    ASSERT_TRUE(PrepareDHFile(file));
    HSECTION s = CreateDHSection(file, 0x17, 1, "1");
    ASSERT_NE(s, nullptr);
    // The copy returns how many rows it wrote, so the width event goes at the next free index.
    // Dropped events leave no gap.
    const int32_t copied = MORVEX_CopyCmpdTEToTESection(s, &c);
    const DH_TIME_EVENT width{10, 0, 4};
    ASSERT_TRUE(WriteDHItem(s, int16_t(copied), &width, 1));
    FinishDHSection(s, 0);
    ASSERT_TRUE(CloseSection(s));
    const std::vector<DH_TIME_EVENT> section = ReadItems(file, 0x17, 1, "1");
    DH_TIME_EVENT events[COMPOUND_METHOD_EVENTS];
    const int32_t n = CompoundMethodEvents(&c, events);
    ASSERT_EQ(size_t(n), section.size());
    // Comparing raw bytes checks time, kind and end of every row, and their order after the
    // finishing sort.
    EXPECT_EQ(std::memcmp(events, section.data(), section.size() * sizeof events[0]), 0);
  }
}

TEST_F(CompoundMethodTest, WindowLimitsAndTheInternalStandardSection) {
  const STRUCT_DH_COMPOUND c = Compound({});
  CMPD_WINDOW_LIMITS w;
  ASSERT_TRUE(MORVEX_GetCmpdWindowLimits(&c, &w));
  // Limits are in minutes: 5000 / 1000 = 5.0, with 0.2 either side for the window and 0.456 for
  // the second window.
  EXPECT_DOUBLE_EQ(+w.centre, 5.0);
  EXPECT_DOUBLE_EQ(+w.low, 4.8);
  EXPECT_DOUBLE_EQ(+w.high, 5.2);
  EXPECT_DOUBLE_EQ(+w.secondLow, 5.0 - 0.456);
  EXPECT_DOUBLE_EQ(+w.secondHigh, 5.0 + 0.456);

  uint8_t record[INTERNAL_STANDARD_RECORD_SIZE];
  // Filling the record with 1, 2, 3 and so on makes any shift in the copied bytes show in the
  // memcmp.
  for (int i = 0; i < INTERNAL_STANDARD_RECORD_SIZE; ++i) record[i] = uint8_t(i + 1);
  ASSERT_TRUE(WriteInternalStandardSection(kData, record, &c));
  const std::vector<uint8_t> bytes = Bytes(INTERNAL_STANDARD_SECTION);
  // Sixty bytes of the record are written, followed by the whole compound record.
  ASSERT_EQ(bytes.size(), 60u + sizeof c);
  EXPECT_EQ(std::memcmp(bytes.data(), record, 60), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 60, &c, sizeof c), 0);
  // A missing record makes the write fail.
  EXPECT_FALSE(WriteInternalStandardSection(kData, nullptr, &c));
}

}  // namespace
