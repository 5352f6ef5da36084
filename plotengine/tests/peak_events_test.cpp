// Peak and time event records read from processed files and from lists
// written for the case.
#include <gtest/gtest.h>
#include <strings.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_faults.h"
#include "plot_fixture.h"
#include "plotengine/peak_events.h"
#include "testing/dh_records.h"
#include "testing/read_failure_sweep.h"
#include "testing/section_bytes.h"
#include "testing/started_together.h"
#include "win/win_kernel.h"

namespace {

constexpr char kProcessed[] = "C:\\Data\\processed.kms";
constexpr char kMethod[] = "C:\\Data\\method.mth";

// Fixture over PlotRootTest whose helpers write runs, either a processed file with a known truth
// or a plain MS run whose integration lists each case builds from events, baselines and peaks of
// its own.
class PeakEventsTest : public PlotRootTest {
 protected:
  // Writes the processed file together with its method file, and fills truth_ with every event,
  // baseline, peak and compound written, so the cases can compare what the reader returns against
  // what was stored.
  void WriteProcessed() { ASSERT_TRUE(msfix::WriteProcessedDataFile(kProcessed, kMethod, msfix::DHPlan{}, &truth_)); }
  // A plain run with integration lists of the case's own.
  void WriteLists(const std::vector<DH_PEAK_EVENT>& events, const std::vector<DH_BASELINE>& baselines,
                  const std::vector<DH_PEAK>& peaks) {
    WriteMsRun();
    // The work file structure is built only to learn the file type and module that name the list
    // sections, and it is freed before any list is created.
    STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kMsPath, 0);
    ASSERT_TRUE(wf);
    const uint16_t id = wf->fileType, address = wf->module;
    FreeWorkFileStruct(wf);
    HDHTABLE h = CreateDHEventList(kMsPath, id, address, "1");
    // An empty vector still creates its list but writes no records; the count is narrowed to
    // int16_t, so a case must keep each list under 32768 items.
    ASSERT_TRUE(h && (events.empty() || WriteDHEvent(h, 0, events.data(), int16_t(events.size()), 1.0f)));
    FreeDHRecordSet(h);
    h = CreateDHBaselineList(kMsPath, id, address, "1");
    ASSERT_TRUE(h && (baselines.empty() || WriteDHBaseline(h, 0, baselines.data(), int16_t(baselines.size()))));
    FreeDHRecordSet(h);
    h = CreateDHPeakList(kMsPath, id, address, "1");
    ASSERT_TRUE(h && (peaks.empty() || WriteDHPeak(h, 0, peaks.data(), int16_t(peaks.size()))));
    FreeDHRecordSet(h);
  }
  // Builds an event from minutes, converting them with DHMinutesToRaw. The value defaults to 100,
  // which is why a re-pointed start whose events carry no value reads a startValue of 100.0.
  static DH_PEAK_EVENT Event(double minutes, uint32_t code, float value = 100.0f) {
    DH_PEAK_EVENT e{};
    e.rawTime = DHMinutesToRaw(minutes);
    e.value = value;
    e.code = code;
    return e;
  }
  // Only the retention time and area are set; every other peak field stays zero.
  static DH_PEAK Peak(double minutes, float area) {
    DH_PEAK p{};
    p.retentionTime = static_cast<float>(minutes);
    p.area = area;
    return p;
  }
  // Holds what WriteProcessed stored, so it is valid only after that call.
  msfix::DHTruth truth_;
};

TEST_F(PeakEventsTest, ProcessedFileGivesItsEventsBaselinesAndPeaks) {
  WriteProcessed();
  STRUCT_OPLOT_DRAW_EVENTS r;
  // A return of 1 means read, and the plot number is echoed back into the record unchanged.
  ASSERT_EQ(OPLOT_ReadDrawEvents(kProcessed, 3, &r), 1);
  EXPECT_EQ(r.plot, 3);
  EXPECT_STREQ(r.path, kProcessed);
  EXPECT_EQ(r.hasEvents, 1);
  ASSERT_EQ(r.eventCount, static_cast<int16_t>(truth_.events.size()));
  for (int i = 0; i < r.eventCount; ++i) {
    const auto& e = r.events[i];
    EXPECT_EQ(+e.rawTime, truth_.events[i].rawTime);
    EXPECT_EQ(+e.readRawTime, truth_.events[i].rawTime);
    EXPECT_EQ(+e.code, truth_.events[i].code);
    EXPECT_FLOAT_EQ(+e.value, static_cast<float>(truth_.events[i].value));
    EXPECT_DOUBLE_EQ(+e.time, DHRawToMinutes(truth_.events[i].rawTime));
  }
  ASSERT_EQ(r.baselineCount, static_cast<int16_t>(truth_.baselines.size()));
  for (int b = 0; b < r.baselineCount; ++b) {
    // Stored baseline event numbers are 1-based and read ones are 0-based indexes into r.events,
    // so each read number is one less than the stored one.
    EXPECT_EQ(+r.baselines[b].startEvent, truth_.baselines[b].startEvent - 1);
    EXPECT_EQ(+r.baselines[b].endEvent, truth_.baselines[b].endEvent - 1);
    // Baselines of the processed file have no re-pointed start, and -1 marks that.
    EXPECT_EQ(+r.baselines[b].altStartEvent, -1);
    // The start time is taken from the event the baseline starts on, so the two must match
    // exactly.
    EXPECT_DOUBLE_EQ(+r.baselines[b].startTime, +r.events[r.baselines[b].startEvent].time);
  }
  // Every integrated peak is tied to the apex of its compound.
  ASSERT_EQ(r.peakCount, static_cast<int16_t>(truth_.peakCompounds.size()));
  for (int k = 0; k < r.peakCount; ++k) {
    // peakCompounds maps each integrated peak to an index into compounds, and that compound's
    // retention time gives the expected apex.
    const auto& c = truth_.compounds[size_t(truth_.peakCompounds[size_t(k)])];
    EXPECT_EQ(+r.peaks[k].apexRawTime, DHMinutesToRaw(c.retentionTime));
    EXPECT_FLOAT_EQ(+r.peaks[k].area, static_cast<float>(msfix::StoredArea(c.area)));
  }
  // Valleys: the split points inside a baseline.
  int valleys = 0;
  // Counts only events whose code equals the valley code exactly, not events that merely have the
  // valley bit among others.
  for (const auto& e : truth_.events) valleys += e.code == msfix::kEventValley;
  EXPECT_EQ(r.valleyCount, valleys);
  // Freeing zeroes the whole record, pointers and counts alike, so a stale record reads as empty
  // rather than pointing at freed memory.
  OPLOT_FreeDrawEvents(&r);
  STRUCT_OPLOT_DRAW_EVENTS zero{};
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
}

TEST_F(PeakEventsTest, MissingFileKeepsOnlyPlotAndPath) {
  STRUCT_OPLOT_DRAW_EVENTS r;
  // A missing file returns 0 but still fills plot and path, and it leaves the arrays null, so
  // freeing the record afterwards is harmless.
  EXPECT_EQ(OPLOT_ReadDrawEvents("C:\\Data\\none.kms", 2, &r), 0);
  EXPECT_EQ(r.plot, 2);
  EXPECT_STREQ(r.path, "C:\\Data\\none.kms");
  EXPECT_EQ(+r.events, nullptr);
  // A run without integration results reads, with nothing in it.
  WriteMsRun();
  // A run with no integration lists still reads with a return of 1, but hasEvents is 0 and every
  // count is zero.
  ASSERT_EQ(OPLOT_ReadDrawEvents(kMsPath, 0, &r), 1);
  EXPECT_EQ(r.hasEvents, 0);
  EXPECT_EQ(r.eventCount, 0);
  EXPECT_EQ(+r.baselines, nullptr);
  OPLOT_FreeDrawEvents(&r);
}

TEST_F(PeakEventsTest, BaselinesSwapRepointAndStayInsideTheEvents) {
  // Stored baseline numbers are 1-based. {3,1} is swapped to indexes 0..2; {4,6} starts on index
  // 3, which is re-pointed to index 2, the first event at 3.2, and ends on index 5. {1,9} names a
  // ninth event of six and is dropped.
  WriteLists(
      {
          Event(3.0, 0x2),                 // 0 start
          Event(3.1, 0x4, 900),            // 1 apex
          Event(3.2, 0x20),                // 2 end
          Event(3.2, 0x08000000),          // 3 re-pointed start at the time of 2
          Event(3.3, 0x4, 500),            // 4 apex
          Event(3.4, 0x20),                // 5 end
      },
      {
          {3, 1, 0},    // stored end before start: swapped
          {4, 6, 14},   // start re-pointed to event 2 (index), the first at its time
          {1, 9, 0},    // names an event that does not exist: left out
      },
      {Peak(3.1, 10.0f), Peak(3.32, 20.0f), Peak(5.0, 30.0f)});
  STRUCT_OPLOT_DRAW_EVENTS r;
  ASSERT_EQ(OPLOT_ReadDrawEvents(kMsPath, 0, &r), 1);
  ASSERT_EQ(r.eventCount, 6);
  ASSERT_EQ(r.baselineCount, 2);
  EXPECT_EQ(+r.baselines[0].startEvent, 0);
  EXPECT_EQ(+r.baselines[0].endEvent, 2);
  EXPECT_EQ(+r.baselines[1].startEvent, 2);
  // The stored start index 3 is kept as the alternate start beside the re-pointed one.
  EXPECT_EQ(+r.baselines[1].altStartEvent, 3);
  EXPECT_EQ(+r.baselines[1].endEvent, 5);
  EXPECT_EQ(+r.baselines[1].altEndEvent, -1);
  // Events 2 and 3 both carry the default value of 100, so the start value is 100 either way.
  EXPECT_DOUBLE_EQ(+r.baselines[1].startValue, 100.0);
  // The peak at 5.0 lies in no peak: skipped, the others kept.
  ASSERT_EQ(r.peakCount, 2);
  // The peak at 3.32 is tied to the apex event at 3.3, whose value of 500 becomes the apex value.
  EXPECT_EQ(+r.peaks[1].apexRawTime, DHMinutesToRaw(3.3));
  EXPECT_FLOAT_EQ(+r.peaks[1].apexValue, 500.0f);
  // Every nonzero event at the time of one from the re-pointed start on is a
  // candidate: 2 (found first as baseline 0's end), 3, 4 and 5. Baseline 1
  // holds 2, 3 and 4 (5 is its own end), its span running from the stored
  // start; 3 also lies on baseline 0's end, and of the two equal widths the
  // first baseline wins.
  ASSERT_EQ(r.valleyCount, 3);
  // Expected values per valley, in event order (events 2, 3 and 4): the owning baseline and its
  // span's first and last event indexes.
  const int16_t baseline[] = {1, 0, 1}, spanStart[] = {3, 0, 3}, spanEnd[] = {5, 2, 5};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(+r.valleys[k].event, 2 + k);
    EXPECT_EQ(+r.valleys[k].baseline, baseline[k]);
    EXPECT_EQ(+r.valleys[k].spanStartEvent, spanStart[k]);
    EXPECT_EQ(+r.valleys[k].spanEndEvent, spanEnd[k]);
  }
  OPLOT_FreeDrawEvents(&r);
}

TEST_F(PeakEventsTest, ValleysTakeTheNarrowestBaselineFirstOfEqualWidths) {
  // Both baselines are stored as 1..5, which is indexes 0..4. The valley at 4.2 lies in both of
  // them, while the valley at 6.0 lies past index 4 and is not counted.
  WriteLists(
      {
          Event(4.0, 0x2),         // 0
          Event(4.1, 0x4),         // 1
          Event(4.2, 0x10, 40),    // 2 valley in both baselines
          Event(4.3, 0x4),         // 3
          Event(4.4, 0x20),        // 4
          Event(6.0, 0x10),        // 5 inside no baseline
          Event(6.1, 0x4),         // 6
      },
      {{1, 5, 0}, {1, 5, 0}}, {});
  STRUCT_OPLOT_DRAW_EVENTS r;
  ASSERT_EQ(OPLOT_ReadDrawEvents(kMsPath, 0, &r), 1);
  ASSERT_EQ(r.valleyCount, 1);
  EXPECT_EQ(+r.valleys[0].event, 2);
  // Both baselines have the same width, so the first of them, index 0, takes the valley.
  EXPECT_EQ(+r.valleys[0].baseline, 0);
  EXPECT_DOUBLE_EQ(+r.valleys[0].value, 40.0);
  EXPECT_EQ(+r.peaks, nullptr);  // no peak list items
  // Drag limits: the neighbouring events, 0.002 minutes inside.
  STRUCT_NE_DATA_POINTS dp{};
  // A point block with room for two points; only their times are set, 2.0 and 12.0, and they bound
  // the handles where no event does.
  std::vector<uint8_t> block(NE_POINT_BLOCK_HEAD + 2 * NE_POINT_SIZE);
  dp.points = reinterpret_cast<STRUCT_NE_POINT_BLOCK*>(block.data());
  dp.pointCount = 2;
  NePointAt(dp.points, 0)->time = 2.0;
  NePointAt(dp.points, 1)->time = 12.0;
  OPLOT_SetTimeRangeForPoints(r.events, r.eventCount, r.baselines, r.baselineCount, r.valleys, r.valleyCount, &dp);
  // The valley's handle runs between its neighbour events at 4.1 and 4.3, each pulled 0.002
  // minutes inward.
  EXPECT_NEAR(+r.valleys[0].handle.minTime, 4.1 + 0.002, 1e-9);
  EXPECT_NEAR(+r.valleys[0].handle.maxTime, 4.3 - 0.002, 1e-9);
  EXPECT_NEAR(+r.baselines[0].startHandle.minTime, 2.0 + 0.002, 1e-9);  // nothing before: the first point
  // The end handle stops short of the next event, the stray valley at 6.0, even though that event
  // lies outside every baseline.
  EXPECT_NEAR(+r.baselines[0].endHandle.maxTime, 6.0 - 0.002, 1e-9);
  OPLOT_FreeDrawEvents(&r);
}

TEST_F(PeakEventsTest, BaselinesWithoutEventsAreNotRead) {
  // With no events, baselines 1..2 name nothing, and the peak has no apex to tie to, so neither
  // list is read.
  WriteLists({}, {{1, 2, 0}}, {Peak(3.0, 1.0f)});
  STRUCT_OPLOT_DRAW_EVENTS r;
  ASSERT_EQ(OPLOT_ReadDrawEvents(kMsPath, 0, &r), 1);
  EXPECT_EQ(r.hasEvents, 0);
  EXPECT_EQ(+r.baselines, nullptr);
  EXPECT_EQ(+r.peaks, nullptr);  // no apex to tie the peak to
  EXPECT_EQ(+r.valleys, nullptr);
  OPLOT_FreeDrawEvents(&r);
}

TEST_F(PeakEventsTest, TimeTaggedEventValuesCarryTheScaleFactor) {
  msfix::DetectorPlan plan;
  plan.timeTagged = true;
  ASSERT_TRUE(msfix::WriteDetectorFile(kDetPath, plan, nullptr));
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kDetPath, 0);
  ASSERT_TRUE(wf);
  const uint16_t id = wf->fileType, address = wf->module;
  FreeWorkFileStruct(wf);
  const DH_PEAK_EVENT events[] = {Event(2.0, 0x2, 10.0f), Event(2.2, 0x4, 40.0f), Event(2.4, 0x20, 12.0f)};
  HDHTABLE h = CreateDHEventList(kDetPath, id, address, "1");
  ASSERT_TRUE(h && WriteDHEvent(h, 0, events, 3, 1.0f));
  FreeDHRecordSet(h);
  // With a factor of 4 the apex value read is 40 × 4 = 160, and the value as read is scaled in the
  // same way.
  ASSERT_TRUE(SetDataScaleFactor(kDetPath, id, 4.0f));
  STRUCT_OPLOT_DRAW_EVENTS r;
  ASSERT_EQ(OPLOT_ReadDrawEvents(kDetPath, 1, &r), 1);
  ASSERT_EQ(r.eventCount, 3);
  EXPECT_FLOAT_EQ(+r.events[1].value, 160.0f);
  EXPECT_FLOAT_EQ(+r.events[1].readValue, 160.0f);
  double value = 0;
  // At 2.1 the enclosing peak runs from the start at 2.0 to the end at 2.4, so its apex at 2.2 is
  // found. The raw time and apex time outputs may be passed as null.
  ASSERT_EQ(OPLOT_FindNearestApex(r.events, r.eventCount, 2.1, &value, nullptr, nullptr), 1);
  EXPECT_DOUBLE_EQ(value, 160.0);
  OPLOT_FreeDrawEvents(&r);
  // A factor stored that cannot be read gives no events at another scale.
  {
    // The claim is held for the whole block while the scale factor section is overwritten.
    const orvik::FileClaim claim(kDetPath);
    HSECTION s = CreateSection(kDetPath, "DataScaleFactors", nullptr);
    ASSERT_NE(s, nullptr);
    // Writes the twelve characters of the literal without its terminator, replacing the stored
    // factor with bytes that are not one.
    ASSERT_EQ(WriteSection(s, "DHT1 damaged", 12), 12u);
    ASSERT_TRUE(CloseSection(s));
  }
  STRUCT_OPLOT_DRAW_EVENTS unread{};
  // The read now fails outright, with a return of 0 and no events, instead of giving values at a
  // scale of 1.
  EXPECT_EQ(OPLOT_ReadDrawEvents(kDetPath, 1, &unread), 0);
  EXPECT_EQ(unread.eventCount, 0);
  OPLOT_FreeDrawEvents(&unread);
}

// One query time for the apex search, with its expected return and, when found, the expected apex
// time; the name labels failures.
struct ApexCase {
  const char* name;
  double t;
  int32_t found;
  double apex;
};

TEST(NearestApex, EnclosingPeakOnly) {
  // Event 5 carries both the start bit and the apex bit. Events 7 and 8 form a peak with no apex
  // between them.
  const uint32_t codes[] = {0x2, 0x4, 0x10, 0x4, 0x20, 0x10002 | 0x4, 0x20, 0x2, 0x20};
  const double times[] = {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 7.0};
  STRUCT_OPLOT_PEAK_EVENT events[9] = {};
  for (int i = 0; i < 9; ++i) {
    events[i].code = codes[i];
    events[i].rawTime = DHMinutesToRaw(times[i]);
    // The time is taken back from the raw value, so that times and raw values agree exactly after
    // rounding.
    events[i].time = DHRawToMinutes(events[i].rawTime);
    // Values are 10 times the index, which makes each event's value distinct.
    events[i].value = static_cast<float>(10 * i);
  }
  const ApexCase cases[] = {
      {"before the apex", 1.2, 1, 1.5},
      {"after the apex, before the valley", 1.7, 1, 1.5},
      {"between valley and end", 2.7, 1, 2.5},
      {"exactly on an event goes on to the next", 2.0, 1, 2.5},
      {"before a start", 0.5, 0, 0},
      {"start and apex bits: start wins", 3.5, 0, 0},
      {"peak without apex", 6.5, 0, 0},
      {"after everything", 8.0, 0, 0},
  };
  for (const auto& c : cases) {
    // Outputs start at -1 so that a found case must overwrite them.
    double v = -1, apex = -1;
    uint32_t raw = 0;
    // A valley divides a peak, so a time between the valley at 2.0 and the end at 3.0 finds the
    // apex at 2.5 and not the one at 1.5.
    EXPECT_EQ(OPLOT_FindNearestApex(events, 9, c.t, &v, &raw, &apex), c.found) << c.name;
    if (c.found) {
      EXPECT_NEAR(apex, c.apex, 1e-6) << c.name;
      EXPECT_EQ(raw, DHMinutesToRaw(c.apex)) << c.name;
    }
  }
  // With no events the search returns 0, and all three outputs may be null.
  EXPECT_EQ(OPLOT_FindNearestApex(events, 0, 1.2, nullptr, nullptr, nullptr), 0);
}

TEST_F(PeakEventsTest, PeakInfoGivesTheApexPointAndScan) {
  WriteProcessed();
  auto o = NewOverlay();
  ASSERT_EQ(AddTic(o.get(), 0, kProcessed), 1);
  STRUCT_OPLOT_DRAW_EVENTS r;
  ASSERT_EQ(OPLOT_ReadDrawEvents(kProcessed, 0, &r), 1);
  const auto& c = truth_.compounds[2];
  double t = 0;
  uint32_t raw = 0, scan = 0;
  // Asking 0.01 minutes before the compound still lands inside its peak and returns that peak's
  // apex raw time.
  ASSERT_EQ(OPLOT_GetPeakInfo(c.retentionTime - 0.01, o.get(), &r, &t, &raw, &scan), 1);
  EXPECT_EQ(raw, DHMinutesToRaw(c.retentionTime));
  uint32_t point = 0;
  double pointTime = 0;
  // The time returned is that of the data point nearest the apex, and the scan is the file's first
  // scan plus that point's index.
  ASSERT_EQ(GetPointFromATime(o->slots[0].workFile, c.retentionTime, &point, &pointTime, LOOKUP_NEAREST), 1);
  EXPECT_DOUBLE_EQ(t, pointTime);
  EXPECT_EQ(scan, o->slots[0].workFile->msInfo.firstScan + point);
  // The slot must be present in the overlay.
  o->head.shown[0] = 0;
  EXPECT_EQ(OPLOT_GetPeakInfo(c.retentionTime, o.get(), &r, &t, &raw, &scan), 0);
  OPLOT_FreeDrawEvents(&r);
}

// A peak's information is its apex time and scan, or none: a scan that
// could not be read is never a peak at scan 0.
TEST_F(PeakEventsTest, PeakInfoIsWholeOrNoneUnderFailedReads) {
  WriteProcessed();
  constexpr char kCopy[] = "C:\\Data\\processed-copy.kms";
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        // Collects one "time raw scan|" entry per compound; a read failure marks the try as failed
        // instead of writing a partial entry.
        testing_support::ReadTry t;
        auto o = NewOverlay();
        STRUCT_OPLOT_DRAW_EVENTS r;
        if (AddTic(o.get(), 0, kCopy) != 1 || OPLOT_ReadDrawEvents(kCopy, 0, &r) != 1)
          return testing_support::ReadTry{true, ""};
        for (const auto& c : truth_.compounds) {
          double at = 0;
          uint32_t raw = 0, scan = 0;
          if (!OPLOT_GetPeakInfo(c.retentionTime, o.get(), &r, &at, &raw, &scan)) {
            // The first compound without information ends the try, so the output never mixes whole
            // entries with missing ones.
            t.failed = true;
            break;
          }
          t.output += std::to_string(at) + " " + std::to_string(raw) + " " + std::to_string(scan) + "|";
        }
        OPLOT_FreeDrawEvents(&r);
        return t;
      },
      {1, 4096, 65536},
      [&] {
        // A copy the readers have not seen, so each try reads it afresh.
        DeleteFileA(kCopy);
        ASSERT_TRUE(CopyFileA(kProcessed, kCopy, FALSE));
      });
  // An entry ending in " 0|" would be one with scan 0, which is exactly what a failed scan read
  // must never produce.
  EXPECT_EQ(whole.find(" 0|"), std::string::npos) << whole;
}

// A run's integration lists are read whole or not at all: a list whose
// section could not be read is never a run without events, baselines or
// peaks.
TEST_F(PeakEventsTest, DrawEventsAreWholeOrNoneUnderFailedReads) {
  WriteProcessed();
  constexpr char kCopy[] = "C:\\Data\\processed-copy.kms";
  // Runs the sweep twice, failing only the chosen read or that read and every later one, as the
  // trace text says.
  for (const bool onlyThatRead : {false, true}) {
    SCOPED_TRACE(onlyThatRead ? "only that read fails" : "that read and every later one fails");
    const std::string whole = testing_support::EveryReadFails(
        [&] {
          STRUCT_OPLOT_DRAW_EVENTS r;
          // A failed load counts as a failed try, which is the accepted result; only successful
          // loads are described.
          if (OPLOT_ReadDrawEvents(kCopy, 0, &r) != 1) return testing_support::ReadTry{true, ""};
          testing_support::ReadTry t;
          t.output = std::to_string(r.eventCount) + " events " + std::to_string(r.baselineCount) + " baselines " +
                     std::to_string(r.peakCount) + " peaks " + std::to_string(r.valleyCount) + " valleys";
          for (int16_t i = 0; i < r.eventCount; ++i) t.output += " " + std::to_string(r.events[i].rawTime);
          OPLOT_FreeDrawEvents(&r);
          return t;
        },
        {1, 4096, 65536},
        [&] {
          DeleteFileA(kCopy);
          ASSERT_TRUE(CopyFileA(kProcessed, kCopy, FALSE));
        },
        true, onlyThatRead);
    // rfind at position 0 tests for a prefix, so "10 events" passes and only a text starting "0
    // events" fails.
    EXPECT_NE(whole.rfind("0 events", 0), 0u) << whole;
  }
}

// Another program's hand edit of a run's lists (its sections' bytes),
// stored in one commit; it lands at the first read-only open of the
// section named `before` by this process.
struct HandEdit {
  // path is the run to change, before names the section whose read triggers the edit, and sections
  // pairs each section name with its new bytes.
  std::string path, before;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sections;
};
// A global, because the pause hook is a plain function pointer and has no other way to reach the
// edit.
HandEdit* g_handEdit = nullptr;
// -1 until the edit is stored; then 0 for committed, 1 when the file could not be claimed and 2
// when a write or the commit failed.
std::atomic<int> g_handEditLanded{-1};

int StoreHandEditElsewhere(const HandEdit& e) {
  // Runs the store through RunStartedTogether with a count of one and returns that single result.
  return RunStartedTogether(1, [&e](int) {
    const char* path = e.path.c_str();
    if (!ClaimFileChange(path)) return 1;
    bool ok = BeginSectionBatch(path) != FALSE;
    for (const auto& [name, bytes] : e.sections) {
      // Once a step fails, later sections are skipped, but each section that was opened is still
      // closed.
      HSECTION s = ok ? CreateSection(path, name.c_str(), nullptr) : nullptr;
      ok = s && WriteSection(s, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
      if (s) ok = CloseSection(s) && ok;
    }
    // The batch commits only when every section was written, so the edit lands all at once or not
    // at all; otherwise it is aborted.
    ok = ok && CommitSectionBatch(path);
    if (!ok) AbortSectionBatch(path);
    // The file change claim is released on every path, whether or not the commit went through.
    ReleaseFileChange(path);
    return ok ? 0 : 2;
  })[0];
}

void LandHandEditBeforeItsRead(const char*, const char* name) {
  HandEdit* e = g_handEdit;
  // Section names are compared without regard to case, and a hook call for any other section does
  // nothing.
  if (!e || strcasecmp(name, e->before.c_str()) != 0) return;
  // Cleared before storing, so the edit is stored once even if the hook runs again.
  g_handEdit = nullptr;
  g_handEditLanded = StoreHandEditElsewhere(*e);
}

// A read record as text: every event, baseline and peak.
std::string Described(const STRUCT_OPLOT_DRAW_EVENTS& r) {
  std::string d = std::to_string(r.eventCount) + " events:";
  for (int16_t i = 0; i < r.eventCount; ++i) d += " " + std::to_string(r.events[i].rawTime);
  d += "; " + std::to_string(r.baselineCount) + " baselines:";
  for (int16_t b = 0; b < r.baselineCount; ++b)
    d += " " + std::to_string(r.baselines[b].startEvent) + "-" + std::to_string(r.baselines[b].endEvent);
  d += "; " + std::to_string(r.peakCount) + " peaks:";
  for (int16_t k = 0; k < r.peakCount; ++k) d += " " + std::to_string(r.peaks[k].apexRawTime);
  return d + "; " + std::to_string(r.valleyCount) + " valleys";
}

std::string ReadDescribed(const char* path) {
  STRUCT_OPLOT_DRAW_EVENTS r;
  // A failed load is described as "unread", so it compares unequal to any state that was read.
  if (OPLOT_ReadDrawEvents(path, 0, &r) != 1) return "unread";
  const std::string d = Described(r);
  OPLOT_FreeDrawEvents(&r);
  return d;
}

// A hand edit saved by another program while a load reads the lists (after
// the events, before the baselines or the peaks) gives the load one stored
// state: the edited lists whole, never the old events with new baselines.
TEST_F(PeakEventsTest, AHandEditBetweenTwoReadsOfALoadGivesOneStoredState) {
  WriteProcessed();
  // The edit: the first valley deleted, its two peaks made one.
  constexpr char kEdited[] = "C:\\Data\\edited.kms";
  ASSERT_TRUE(CopyFileA(kProcessed, kEdited, FALSE));
  const uint16_t id = truth_.moduleId, address = truth_.moduleAddress;
  // The original lists are read as records, so the edit can be made on them and written to the
  // copy.
  auto events = DHRecordsOf<DH_PEAK_EVENT>(OpenDHEventListReadOnly(kProcessed, id, address, "1"));
  auto baselines = DHRecordsOf<DH_BASELINE>(OpenDHBaselineList(kProcessed, id, address, "1"));
  auto peaks = DHRecordsOf<DH_PEAK>(OpenDHPeakList(kProcessed, id, address, "1"));
  size_t valley = 0;
  while (valley < events.size() && !(events[valley].code & msfix::kEventValley)) ++valley;
  ASSERT_LT(valley, events.size());
  const double valleyTime = DHRawToMinutes(events[valley].rawTime);
  events.erase(events.begin() + static_cast<long>(valley));
  for (DH_BASELINE& b : baselines) {
    // Stored numbers are 1-based, so the removed event is number valley+1. For example, with the
    // valley at index 4, an end of 7 becomes 6.
    if (b.startEvent > static_cast<int16_t>(valley + 1)) --b.startEvent;
    if (b.endEvent > static_cast<int16_t>(valley + 1)) --b.endEvent;
  }
  // Drops the first peak after the valley, leaving one peak where there were two.
  for (size_t k = 0; k < peaks.size(); ++k)
    if (peaks[k].retentionTime > valleyTime) {
      peaks.erase(peaks.begin() + static_cast<long>(k));
      break;
    }
  HDHTABLE h = CreateDHEventList(kEdited, id, address, "1");
  ASSERT_TRUE(h && WriteDHEvent(h, 0, events.data(), int16_t(events.size()), 1.0f));
  FreeDHRecordSet(h);
  h = CreateDHBaselineList(kEdited, id, address, "1");
  ASSERT_TRUE(h && WriteDHBaseline(h, 0, baselines.data(), int16_t(baselines.size())));
  FreeDHRecordSet(h);
  h = CreateDHPeakList(kEdited, id, address, "1");
  ASSERT_TRUE(h && WriteDHPeak(h, 0, peaks.data(), int16_t(peaks.size())));
  FreeDHRecordSet(h);
  const std::string before = ReadDescribed(kProcessed), after = ReadDescribed(kEdited);
  // Makes sure the edit changes what a load reports, so that the later comparison means something.
  ASSERT_NE(before, after);

  char names[3][160] = {};
  const char* bases[3] = {"PeakEvents", "Baselines", "Peaks"};
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(BuildDHSectionName(names[k], bases[k], id, address, "1"));
  HandEdit edit;
  edit.path = kProcessed;
  // The edit's bytes come from the edited copy, under the section names the original file uses.
  for (const char* name : names) edit.sections.emplace_back(name, SectionBytes(kEdited, name));
  const std::vector<uint8_t> oldBytes[3] = {SectionBytes(kProcessed, names[0]), SectionBytes(kProcessed, names[1]),
                                            SectionBytes(kProcessed, names[2])};
  // The edit lands after the events are read, first before the baselines and then before the
  // peaks.
  for (const char* landsBefore : {names[1], names[2]}) {
    SCOPED_TRACE(std::string("the edit lands before ") + landsBefore);
    // Each pass restores the original bytes and checks them, so that it starts from the unedited
    // state.
    for (int k = 0; k < 3; ++k) PutSection(kProcessed, names[k], oldBytes[k]);
    ASSERT_EQ(ReadDescribed(kProcessed), before);
    edit.before = landsBefore;
    g_handEditLanded = -1;
    g_handEdit = &edit;
    PauseBeforeSectionReads(LandHandEditBeforeItsRead);
    const std::string seen = ReadDescribed(kProcessed);
    // The hook is removed before the checks, so that no later read can set off an edit.
    PauseBeforeSectionReads(nullptr);
    g_handEdit = nullptr;
    EXPECT_EQ(g_handEditLanded.load(), 0);
    // The load must report the edited lists whole, which also shows that the edit really landed
    // during this load.
    EXPECT_EQ(seen, after);
  }
}

// A read-only (archived) run shows its events: the load reads, it never
// opens the lists for update.
TEST_F(PeakEventsTest, AReadOnlyRunGivesItsEventsBaselinesAndPeaks) {
  WriteProcessed();
  const std::string writable = ReadDescribed(kProcessed);
  // Makes sure the run has events, so that an empty read of the read-only file could not pass by
  // matching.
  ASSERT_NE(writable.rfind("0 events", 0), 0u) << writable;
  ASSERT_TRUE(SetFileAttributesA(kProcessed, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ReadDescribed(kProcessed), writable);
  // Normal attributes are put back so the file can be changed again.
  ASSERT_TRUE(SetFileAttributesA(kProcessed, FILE_ATTRIBUTE_NORMAL));
}

TEST_F(PeakEventsTest, TimeEventsOfAMethodSection) {
  WriteProcessed();
  char name[64];
  // The section name is built from the run's module id and address.
  ASSERT_TRUE(BuildDHSectionName(name, "TimeEvents", truth_.moduleId, truth_.moduleAddress, "1"));
  STRUCT_OPLOT_TIME_EVENT* events = nullptr;
  const int16_t n = OPLOT_ReadTimeEvents(kMethod, name, &events);
  ASSERT_EQ(n, static_cast<int16_t>(truth_.timeEvents.size()));
  ASSERT_TRUE(events);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(+events[i].time, truth_.timeEvents[i].time);
    EXPECT_EQ(+events[i].type, truth_.timeEvents[i].type);
    EXPECT_EQ(+events[i].endTime, truth_.timeEvents[i].end);
    // Every time event read comes back not hidden.
    EXPECT_EQ(+events[i].hidden, 0);
  }
  FreeBlock(events);
  // A type outside the table stays in the array.
  {
    const orvik::FileClaim claim(kMethod);
    ASSERT_TRUE(claim.held());
    HSECTION s = CreateDHSection(kMethod, 0x30, 2, "1");
    ASSERT_TRUE(s);
    // The middle field is the type, and 20 is the value the read is expected to keep.
    const DH_TIME_EVENT odd[] = {{100, 20, 200}};
    ASSERT_TRUE(WriteDHItem(s, 0, odd, 1));
    ASSERT_TRUE(CloseSection(s));
  }
  ASSERT_TRUE(BuildDHSectionName(name, "TimeEvents", 0x30, 2, "1"));
  events = nullptr;
  ASSERT_EQ(OPLOT_ReadTimeEvents(kMethod, name, &events), 1);
  EXPECT_EQ(+events[0].type, 20);
  FreeBlock(events);
  events = nullptr;
  // An unknown section returns 0 and leaves the output pointer null, so there is nothing to free.
  EXPECT_EQ(OPLOT_ReadTimeEvents(kMethod, "no section name", &events), 0);
  EXPECT_EQ(events, nullptr);
  // Checks two entries of the shared table of type abbreviations and colours.
  EXPECT_STREQ(OPLOT_TIME_EVENT_TYPES[4].abbreviation, "VB");
  EXPECT_EQ(OPLOT_TIME_EVENT_TYPES[8].colour, RGB(128, 48, 48));
}

}  // namespace
