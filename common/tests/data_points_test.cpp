// Traces and time/scan lookups of every file kind, checked against the
// generator's own scans and points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/data_points.h"
#include "common/preference_records.h"
#include "fixtures/msfixtures.h"
#include "orvik32/orvik32.h"
#include "testing/reference_smoothing.h"
#include "testing/section_bytes.h"
#include "testing/workstation_root.h"

namespace {

struct WorkFileDeleter {
  void operator()(STRUCT_WORK_FILE* wf) const { FreeWorkFileStruct(wf); }
};
struct PointsDeleter {
  void operator()(STRUCT_NE_DATA_POINTS* dp) const { FreeDataPointsStruct(dp); }
};
using WorkFilePtr = std::unique_ptr<STRUCT_WORK_FILE, WorkFileDeleter>;
using PointsPtr = std::unique_ptr<STRUCT_NE_DATA_POINTS, PointsDeleter>;

// Every test writes to these two paths, so each writer call replaces the file an earlier call left
// there.
const char kMsPath[] = "C:\\Data\\run.kms";
const char kDetPath[] = "C:\\Data\\det.dat";

// A channel list of kind CHAN_LIST_IGNORED with every other field zeroed, passed wherever a trace
// call takes a channel list.
STRUCT_CHAN_LIST Ignored() {
  STRUCT_CHAN_LIST c{};
  c.kind = CHAN_LIST_IGNORED;
  return c;
}

// MS tests compare the reader against what the generator wrote. plan_, truth_ and scans_ hold the
// generator's side, and wf_ is the record opened on the written file.
class DataPointsTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    // Runs after the base SetUp. Host("c/Data") exists before any test writes under C:\Data.
    std::filesystem::create_directories(Host("c/Data"));
  }
  // A one-function run and its scans as generated.
  void MakeMsRun(uint32_t scans) {
    plan_.scans = scans;
    plan_.segments = {{1.0, 1, ""}};
    std::vector<msfix::ScanData> data;
    // WriteMsDataFile writes kMsPath and fills truth_ with scan times, compounds and the first
    // scan number. MakeRun then fills scans_ with each scan's peaks from the same plan and truth,
    // which is what SumOfScan and the total-ion test read.
    ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan_, &truth_));
    msfix::MakeRun(plan_, &truth_, &scans_);
    // Opens the record with 0 as second argument; NarrowRangesWidenAndBadArgumentsFail shows that
    // 1 makes a record from the header only.
    wf_.reset(MakeWorkFileStruct(kMsPath, 0));
    ASSERT_TRUE(wf_);
  }
  // Gives the mass-list value expected for scan position i: the intensities of peaks lying within
  // window of any ion, both ends included. The break counts a peak once even where windows
  // overlap. With ions 100.0 and 100.6 and window 0.5, a peak at 100.3 adds its intensity once,
  // not twice.
  double SumOfScan(size_t i, const std::vector<double>& ions, double window) const {
    double sum = 0;
    for (auto& [m, v] : scans_[i].peaks) {
      for (double ion : ions) {
        if (m >= ion - window && m <= ion + window) {
          sum += v;
          break;
        }
      }
    }
    return sum;
  }

  msfix::RunPlan plan_;
  msfix::RunTruth truth_;
  std::vector<msfix::ScanData> scans_;
  WorkFilePtr wf_;
};

// Builds a two-point block by hand with the layout the test assumes: a 12-byte head, then 20-byte
// points with time at +0, flags at +8 and the value at +12. Point 1 therefore starts at byte 32.
// The third head word and all of point 0 stay zero.
TEST(DataPointsLayout, PointBlockBytes) {
  std::vector<uint8_t> bytes(NE_POINT_BLOCK_HEAD + 2 * NE_POINT_SIZE, 0);
  const uint32_t head[3] = {7, 8, 0};
  std::memcpy(bytes.data(), head, 12);
  const double t1 = 1.25;
  const uint32_t flag = 0x10;
  const int64_t v1 = -123456789012LL;
  std::memcpy(&bytes[12 + 20], &t1, 8);
  std::memcpy(&bytes[20 + 20], &flag, 4);
  std::memcpy(&bytes[24 + 20], &v1, 8);
  // Casts the raw bytes to a block, so the accessors must read exactly those offsets. The int64
  // written at byte 44 must come back exactly as the double -123456789012.0.
  const auto* block = reinterpret_cast<const STRUCT_NE_POINT_BLOCK*>(bytes.data());
  EXPECT_EQ(+block->firstScan, 7u);
  EXPECT_EQ(+block->lastScan, 8u);
  EXPECT_EQ(+NePointAt(block, 1)->time, 1.25);
  EXPECT_EQ(+NePointAt(block, 1)->flags, 0x10u);
  EXPECT_EQ(NePointValue(block, 1), -123456789012.0);
}

TEST_F(DataPointsTest, TotalIonTraceOfTheWholeRun) {
  MakeMsRun(400);
  const STRUCT_CHAN_LIST ignored = Ignored();
  // maxPoints of 2000 is above the 400 scans, so nothing is thinned: one point per scan, step 1.0,
  // and the whole run sets wholeFile.
  PointsPtr dp(MakeDataPointsStruct(wf_.get(), wf_->startTime, wf_->endTime, 2000, DATA_TYPE_TIC, 0, &ignored,
                                    nullptr));
  ASSERT_TRUE(dp);
  ASSERT_EQ(+dp->pointCount, 400u);
  EXPECT_EQ(+dp->firstPoint, 0u);
  EXPECT_EQ(+dp->lastPoint, 399u);
  EXPECT_EQ(+dp->pointsInRange, 400u);
  EXPECT_EQ(+dp->wholeFile, 1);
  EXPECT_EQ(+dp->step, 1.0);
  EXPECT_EQ(+dp->timeReversals, 0u);
  EXPECT_EQ(+dp->startTime, truth_.scanTimes.front());
  EXPECT_EQ(+dp->endTime, truth_.scanTimes.back());
  // Total-ion values are integer sums, so the block is not marked double.
  EXPECT_EQ(+dp->points->isDouble, 0u);
  // Samples positions 0, 37, …, 370. Values use EXPECT_EQ, not DOUBLE_EQ, so each must equal the
  // summed peak intensities exactly.
  for (uint32_t i = 0; i < 400; i += 37) {
    EXPECT_DOUBLE_EQ(+NePointAt(dp->points, i)->time, truth_.scanTimes[i]);
    double sum = 0;
    for (auto& pk : scans_[i].peaks) sum += pk.second;
    EXPECT_EQ(NePointValue(dp->points, i), sum) << i;
  }
}

TEST_F(DataPointsTest, ThreeIonTraceOfPartOfTheRun) {
  MakeMsRun(300);
  STRUCT_MASS_LIST masses{};
  masses.kind = MASS_LIST_RANGES;
  masses.count = 3;
  const std::vector<double> ions = {truth_.compounds[0].baseMass, truth_.compounds[1].baseMass,
                                    truth_.compounds[2].baseMass};
  // Each range is a single mass (low equals high). The window of 0.5 widens it to ±0.5, the same
  // window SumOfScan is given below.
  for (int k = 0; k < 3; ++k) masses.ranges[k].low = masses.ranges[k].high = ions[static_cast<size_t>(k)];
  masses.window = 0.5;
  const STRUCT_CHAN_LIST ignored = Ignored();
  // Both ends are exact scan times and both are kept: positions 100 through 199, so 100 points
  // with firstPoint 100 and wholeFile 0.
  const double from = truth_.scanTimes[100], to = truth_.scanTimes[199];
  PointsPtr dp(MakeDataPointsStruct(wf_.get(), from, to, 2000, DATA_TYPE_MASS_LIST, 0, &ignored, &masses));
  ASSERT_TRUE(dp);
  ASSERT_EQ(+dp->pointCount, 100u);
  EXPECT_EQ(+dp->firstPoint, 100u);
  EXPECT_EQ(+dp->lastPoint, 199u);
  EXPECT_EQ(+dp->wholeFile, 0);
  EXPECT_EQ(+dp->massList.count, 3);
  for (uint32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(NePointValue(dp->points, i), SumOfScan(100 + i, ions, 0.5)) << i;
  }

  // The same scans by scan number.
  PointsPtr byScan(KELT_ReadTraceFromMSData(wf_.get(), truth_.firstScan + 100, truth_.firstScan + 199,
                                            DATA_TYPE_MASS_LIST, &ignored, &masses));
  ASSERT_TRUE(byScan);
  ASSERT_EQ(+byScan->pointCount, 100u);
  // Compares the head too, so scan bounds, flags and every point must match what the time-range
  // call produced.
  EXPECT_EQ(std::memcmp(byScan->points, dp->points, NE_POINT_BLOCK_HEAD + 100 * NE_POINT_SIZE), 0);
  // Scan numbers firstScan to firstScan+299 span all 300 scans, so a by-scan request also sets
  // wholeFile.
  PointsPtr all(KELT_ReadTraceFromMSData(wf_.get(), truth_.firstScan, truth_.firstScan + 299, DATA_TYPE_TIC,
                                         &ignored, nullptr));
  ASSERT_TRUE(all);
  EXPECT_EQ(+all->wholeFile, 1);
}

// A run whose clock jitters keeps every scan whose time lies in the range
// its segment's header gives, wherever the time stands, and counts each
// time below the one before it (the count starts from -1.0); only a time
// that cannot belong to the run is left out. One function, segment from
// -2.0 to 1.3 minutes.
TEST_F(DataPointsTest, TracesKeepEveryScanWhoseTimeLiesInItsRun) {
  // Indexed by scan position. With nothing replaced all 8 times lie in [-2.0, 1.3]. -2.0 is below
  // the starting -1.0, and 1.05 and 1.15 each follow a larger time, giving 3 reversals.
  const std::vector<double> jitter = {-2.0, -1.5, 1.0, 1.1, 1.05, 1.2, 1.15, 1.3};
  struct Case {
    const char* name;
    // An index of 99 is past the 8 scans, so that case keeps the jitter unchanged.
    size_t at;    // the scan (by position) given `time`; past the end: none
    double time;
    uint32_t points, reversals;
  } cases[] = {
      {"a clock that jitters", 99, 0, 8, 3},
      {"0, inside the run's range", 4, 0.0, 8, 3},
      {"far after the run", 4, 1e300, 7, 2},
      {"far before the run", 4, -1e300, 7, 2},
      {"before the segment starts", 0, -2.5, 7, 3},
  };
  const STRUCT_CHAN_LIST ignored = Ignored();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> times = jitter;
    // Replacing time 4 with 1e300 or -1e300 drops that scan and with it the reversal 1.05 caused,
    // giving 7 points and 2 reversals. Setting time 0 to -2.5 drops -2.0, but -1.5 is still below
    // -1.0, so 3 reversals remain.
    if (c.at < times.size()) times[c.at] = c.time;
    // The plan is rebuilt each case so nothing from an earlier case carries over. startTime and
    // endTime give the segment range the header holds.
    plan_ = msfix::RunPlan{};
    plan_.scans = 8;
    plan_.startTime = -2.0;
    plan_.endTime = 1.3;
    plan_.segments = {{1.0, 1, ""}};
    // Runs while WriteMsDataFile writes each header and captures times by reference, so it must
    // see the current case's times. scanNumber minus firstScan gives positions 0 to 7.
    plan_.adjustScan = [&](MS_SCAN_HEADER& h) { h.time = times[h.scanNumber - plan_.firstScan]; };
    // Drops the previous case's record before its file is written again.
    wf_.reset();
    ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, plan_, &truth_));
    wf_.reset(MakeWorkFileStruct(kMsPath, 0));
    ASSERT_TRUE(wf_);
    // want keeps file order, not time order: 1.1 stays ahead of 1.05, as the trace itself must
    // keep it.
    std::vector<double> want;
    for (size_t i = 0; i < times.size(); ++i)
      if (times[i] >= -2.0 && times[i] <= 1.3) want.push_back(times[i]);
    ASSERT_EQ(want.size(), c.points);
    // firstScan through firstScan+7 names all 8 scans; the time call below asks for the segment's
    // full range. Both must give the same points.
    PointsPtr byScans(KELT_ReadTraceFromMSData(wf_.get(), truth_.firstScan, truth_.firstScan + 7, DATA_TYPE_TIC,
                                               &ignored, nullptr));
    PointsPtr byTimes(
        MakeDataPointsStruct(wf_.get(), -2.0, 1.3, 2000, DATA_TYPE_TIC, 0, &ignored, nullptr));
    for (const STRUCT_NE_DATA_POINTS* dp : {byScans.get(), byTimes.get()}) {
      ASSERT_TRUE(dp);
      ASSERT_EQ(+dp->pointCount, c.points);
      // The reversal count is checked on both traces, from scan numbers and from times alike.
      EXPECT_EQ(+dp->timeReversals, c.reversals);
      std::vector<double> got;
      for (uint32_t i = 0; i < dp->pointCount; ++i) got.push_back(+NePointAt(dp->points, i)->time);
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(DataPointsTest, TracesThatAreEmptyOrRefused) {
  MakeMsRun(100);
  // Joined plots are not read from MS data.
  for (int16_t type : {DATA_TYPE_SEGMENT_PLOT, DATA_TYPE_SCAN_FUN_PLOT}) {
    // Both joined-plot types give nullptr here, before any channel or mass list is looked at,
    // since both are null.
    EXPECT_EQ(MakeDataPointsStruct(wf_.get(), 0, 100, 100, type, 0, nullptr, nullptr), nullptr);
  }
  // A range after the run: an empty trace with the asked times.
  PointsPtr empty(MakeDataPointsStruct(wf_.get(), 500.0, 600.0, 100, DATA_TYPE_TIC, 0, nullptr, nullptr));
  // A range past the run still yields a struct, not nullptr, with no points and with start and end
  // taken from the request rather than from the run.
  ASSERT_TRUE(empty);
  EXPECT_EQ(+empty->pointCount, 0u);
  EXPECT_EQ(+empty->points, nullptr);
  EXPECT_EQ(+empty->startTime, 500.0);
  EXPECT_EQ(+empty->endTime, 600.0);
  // A null work record gives nullptr.
  EXPECT_EQ(MakeDataPointsStruct(nullptr, 0, 1, 10, 0, 0, nullptr, nullptr), nullptr);
  // Freeing nullptr must simply return; the test would crash otherwise.
  FreeDataPointsStruct(nullptr);
}

// The plot's filter settings as a user sets them: each smoothing choice,
// spikes removed, both; the filtered copy is the raw trace filtered so.
TEST_F(DataPointsTest, FilteredCopyOfIntegerTraces) {
  MakeMsRun(200);
  PointsPtr dp(MakeDataPointsStruct(wf_.get(), wf_->startTime, wf_->endTime, 2000, DATA_TYPE_TIC, 0, nullptr,
                                    nullptr));
  ASSERT_TRUE(dp);
  std::vector<double> raw;
  for (uint32_t i = 0; i < dp->pointCount; ++i) raw.push_back(NePointValue(dp->points, i));
  // A spike two and a half times its neighbours' mean, in the baseline.
  std::vector<double> spiked = raw;
  // The spike value is truncated to int64. For example, raw[4] = 1000 and raw[6] = 1200 give 2.5 ×
  // 2200 / 2 = 2750.
  const int64_t spike = int64_t(2.5 * (raw[4] + raw[6]) / 2);
  // Writes straight into the trace's own point 5 at the value offset as an int64, matching the
  // integer total-ion layout. Every case below therefore filters the spiked trace, and spiked
  // mirrors it for the reference.
  std::memcpy(reinterpret_cast<char*>(NePointAt(dp->points, 5)) + offsetof(STRUCT_NE_POINT, value), &spike, 8);
  spiked[5] = double(spike);
  struct Case {
    int16_t smooth, points, savitzkyGolay, spikes, threshold;
  } cases[] = {{1, 1, 0, 0, 4}, {1, 2, 0, 0, 4}, {1, 3, 0, 0, 4}, {1, 4, 0, 0, 4}, {1, 5, 0, 0, 4},
               {1, 2, 1, 0, 4}, {1, 3, 1, 0, 4}, {1, 4, 1, 0, 4}, {1, 5, 1, 0, 4}, {0, 1, 0, 1, 2},
               {1, 2, 1, 1, 2}, {0, 1, 0, 1, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "smooth " << k.smooth << " code " << k.points << " SG " << k.savitzkyGolay
                                    << " spikes " << k.spikes << " threshold " << k.threshold);
    STRUCT_CHRO_PLOT_DATA params{1, k.smooth, k.points, k.savitzkyGolay, k.spikes, k.threshold};
    // Each call filters dp->points again. The expected values always come from spiked, so one
    // case's filtered copy must not feed the next.
    ASSERT_EQ(FilterDataPointsStruct(dp.get(), &params), 1);
    ASSERT_NE(+dp->filtered, nullptr);
    ASSERT_EQ(+dp->filteredCount, +dp->pointCount);
    std::vector<double> filtered;
    for (uint32_t i = 0; i < dp->filteredCount; ++i) filtered.push_back(NePointValue(dp->filtered, i));
    // Exact equality with the reference: the points code counts only when smoothing is on, and the
    // threshold only when spike removal is on. So {0, 1, 0, 1, 2} is spike removal alone at
    // threshold 2, and {1, 3, 1, 0, 4} is Savitzky–Golay with code 3 and no spike pass.
    EXPECT_EQ(filtered, ReferenceSmoothing(spiked, k.smooth ? k.points : 0, k.savitzkyGolay == 1,
                                           k.spikes ? k.threshold : 0));
  }
  // Base-peak-ion traces hold doubles: no filtered copy.
  STRUCT_CHRO_PLOT_DATA params{1, 1, 1, 0, 0, 4};
  PointsPtr ions(MakeDataPointsStruct(wf_.get(), wf_->startTime, wf_->endTime, 2000, DATA_TYPE_BASE_PEAK_ION, 0,
                                      nullptr, nullptr));
  ASSERT_TRUE(ions);
  // The call returns 0 for a double-valued trace and leaves filtered null.
  EXPECT_EQ(FilterDataPointsStruct(ions.get(), &params), 0);
  EXPECT_EQ(+ions->filtered, nullptr);
}

// MS lookups in the three modes at and between scans and at the edges.
TEST_F(DataPointsTest, ScanLookupsInThreeModes) {
  MakeMsRun(120);
  const auto& t = truth_.scanTimes;
  // Halfway between scans 10 and 11, so at-or-before and at-or-after must split there.
  const double mid = (t[10] + t[11]) / 2;
  int tie = -1;
  double tieTime = 0;
  // (a + b) / 2 can round so one side is farther than the other. The loop therefore finds the
  // first position from 5 whose midpoint is exactly equidistant in floating point, rather than
  // assuming one.
  for (int i = 5; i < 100 && tie < 0; ++i) {
    const double m = (t[static_cast<size_t>(i)] + t[static_cast<size_t>(i) + 1]) / 2;
    if (m - t[static_cast<size_t>(i)] == t[static_cast<size_t>(i) + 1] - m) tie = i, tieTime = m;
  }
  // Without an exact tie in 5..99 the nearest-tie case cannot be built.
  ASSERT_GE(tie, 0);
  struct Case {
    double time;
    int16_t mode;
    int scan;  // position, -1: failure
  } cases[] = {
      {t[10], LOOKUP_AT_OR_BEFORE, 10}, {t[10], LOOKUP_NEAREST, 10},  {t[10], LOOKUP_AT_OR_AFTER, 10},
      {mid, LOOKUP_AT_OR_BEFORE, 10},   {mid, LOOKUP_AT_OR_AFTER, 11},
      // Two scans equally far: the earlier.
      {tieTime, LOOKUP_NEAREST, tie},
      {t[10] + 0.9 * (t[11] - t[10]), LOOKUP_NEAREST, 11},
      {t[0] - 1.0, LOOKUP_AT_OR_BEFORE, -1}, {t[0] - 1.0, LOOKUP_NEAREST, 0},   {t[0] - 1.0, 7, 0},
      {t[119] + 1.0, LOOKUP_AT_OR_AFTER, -1}, {t[119] + 1.0, LOOKUP_NEAREST, 119},
      {t[119] + 1.0, LOOKUP_AT_OR_BEFORE, 119},
  };
  for (const Case& c : cases) {
    uint32_t point = 0, scan = 0;
    double at = 0;
    // Mode 7, not a named mode, is expected to succeed with position 0 for a time before the run.
    // Times before the run fail only at-or-before, and times after it fail only at-or-after.
    const int32_t ok = GetPointFromATime(wf_.get(), c.time, &point, &at, c.mode);
    ASSERT_EQ(ok, c.scan >= 0 ? 1 : 0) << c.time << " mode " << c.mode;
    if (c.scan < 0) continue;
    EXPECT_EQ(point, static_cast<uint32_t>(c.scan)) << c.time << " mode " << c.mode;
    // The time returned is the chosen scan's own time, exactly.
    EXPECT_EQ(at, t[static_cast<size_t>(c.scan)]);
    // The scan-number lookup must pick the same scan, returned as firstScan plus the position.
    ASSERT_EQ(KELT_GetScanFromATime(wf_.get(), c.time, &scan, &at, c.mode), 1);
    EXPECT_EQ(scan, truth_.firstScan + static_cast<uint32_t>(c.scan));
  }
  double time = 0;
  // Times are read by position, and by scan number one scan later. A position or scan number past
  // the 120 scans returns 0.
  ASSERT_EQ(GetTimeOfPoint(wf_.get(), 55, &time), 1);
  EXPECT_EQ(time, t[55]);
  ASSERT_EQ(KELT_GetTimeOfScan(wf_.get(), truth_.firstScan + 56, &time), 1);
  EXPECT_EQ(time, t[56]);
  EXPECT_EQ(KELT_GetTimeOfScan(wf_.get(), truth_.firstScan + 5000, &time), 0);
  EXPECT_EQ(GetTimeOfPoint(wf_.get(), 5000, &time), 0);
}

// plan_ and truth_ here hide the base class's MS members of the same names. Inside this fixture
// they are the detector plan and truth, and the base's stay unused.
class DetectorTraceTest : public DataPointsTest {
 protected:
  void MakeDetector(const msfix::DetectorPlan& plan) {
    plan_ = plan;
    ASSERT_TRUE(msfix::WriteDetectorFile(kDetPath, plan_, &truth_));
    wf_.reset(MakeWorkFileStruct(kDetPath, 0));
    ASSERT_TRUE(wf_);
  }
  msfix::DetectorPlan plan_;
  msfix::DetectorTruth truth_;
};

// Untagged data: arithmetic on the sampling interval.
TEST_F(DetectorTraceTest, UntaggedLookups) {
  // An interval of 1/256 minute, so that midpoints are exact.
  msfix::DetectorPlan plan;
  // The interval is (4.5 − 0.5) / 1024 = 4/1024 = 1/256. That is a binary fraction, so start +
  // 10.5 × iv is an exact midpoint and the tie cases are real ties.
  plan.points = 1025;
  plan.startTime = 0.5;
  plan.endTime = 4.5;
  MakeDetector(plan);
  ASSERT_EQ(+wf_->samplingInterval, 1.0 / 256);
  const double start = wf_->startTime, iv = wf_->samplingInterval;
  struct Case {
    double time;
    int16_t mode;
    uint32_t point;
  } cases[] = {
      {start + 10.5 * iv, LOOKUP_NEAREST, 11},  // exactly between: the later point
      {start + 10.4 * iv, LOOKUP_NEAREST, 10},    {start + 10.5 * iv, LOOKUP_AT_OR_BEFORE, 10},
      {start + 10.5 * iv, LOOKUP_AT_OR_AFTER, 11}, {start - 1, LOOKUP_AT_OR_AFTER, 0},
      {wf_->endTime + 1, LOOKUP_AT_OR_BEFORE, 1024},
  };
  for (const Case& c : cases) {
    uint32_t point;
    double at;
    ASSERT_EQ(GetPointFromATime(wf_.get(), c.time, &point, &at, c.mode), 1);
    EXPECT_EQ(point, c.point) << c.time << " mode " << c.mode;
    // Untagged times are start plus position times interval, checked to 1e-9.
    EXPECT_NEAR(at, start + c.point * iv, 1e-9);
  }
  uint32_t scan;
  double at;
  // A detector file has no scans, so the scan lookup fails even at its start.
  EXPECT_EQ(KELT_GetScanFromATime(wf_.get(), start, &scan, &at, 0), 0);
  double time;
  ASSERT_EQ(GetTimeOfPoint(wf_.get(), 3, &time), 1);
  EXPECT_DOUBLE_EQ(time, start + 3 * iv);

  // Every midpoint of an interval of 0.005 gives the later point, and every
  // point's own time gives that point in all three modes.
  plan.points = 633;
  // startTime stays 0.5 from the first plan, so endTime = 0.5 + 632 × 0.005 = 3.66. 0.005 is not a
  // binary fraction, yet every one of the 632 midpoints must still round to the later point.
  plan.endTime = plan.startTime + 632 * 0.005;
  MakeDetector(plan);
  for (uint32_t k = 0; k + 1 < 633; ++k) {
    double t0, t1;
    ASSERT_EQ(GetTimeOfPoint(wf_.get(), k, &t0), 1);
    ASSERT_EQ(GetTimeOfPoint(wf_.get(), k + 1, &t1), 1);
    uint32_t point;
    double pointTime;
    ASSERT_EQ(GetPointFromATime(wf_.get(), (t0 + t1) / 2, &point, &pointTime, LOOKUP_NEAREST), 1);
    EXPECT_EQ(point, k + 1) << "midpoint after " << k;
    for (int16_t mode : {LOOKUP_NEAREST, LOOKUP_AT_OR_BEFORE, LOOKUP_AT_OR_AFTER}) {
      ASSERT_EQ(GetPointFromATime(wf_.get(), t1, &point, &pointTime, mode), 1);
      EXPECT_EQ(point, k + 1) << "point " << k + 1 << " mode " << mode;
    }
  }
}

// The records point i of a trace of count points over n records stands
// for: the n records split into count runs as even as they go, in order.
std::pair<uint32_t, uint32_t> GroupOf(uint32_t i, uint32_t n, uint32_t count) {
  // Computed in 64 bits so i × n cannot overflow. With n = 30 and count = 10, point 1 covers
  // records [3, 6). With n = 1201 and count = 400, point 399 covers [1197, 1201), four records,
  // while point 0 covers [0, 3).
  return {static_cast<uint32_t>(uint64_t{i} * n / count), static_cast<uint32_t>(uint64_t{i + 1} * n / count)};
}

// Thinning keeps the largest |value| of each group, shown at the time its
// record was taken, and the groups cover every record of the range.
TEST_F(DetectorTraceTest, ThinnedTracesKeepTheTimeOfTheKeptRecordAndEveryRecord) {
  struct Case {
    bool scaled, tagged;
    uint32_t points, maxPoints;
  } cases[] = {{true, false, 2000, 500}, {false, false, 1000, 300}, {true, true, 2000, 500}, {true, false, 1201, 400}};
  for (const Case& c : cases) {
    msfix::DetectorPlan plan;
    plan.points = c.points;
    plan.scaledFloats = c.scaled;
    plan.timeTagged = c.tagged;
    MakeDetector(plan);
    // Tagged files are read on channel 0 and untagged ones on channel 1.
    const int channel = c.tagged ? 0 : 1;
    const std::vector<double>& values = truth_.values[channel];
    // The largest value of the run sits in its last record.
    {
      // Reads the whole RawData section (recordSize × points bytes) so the last record's value can
      // be overwritten in place.
      std::vector<uint8_t> raw(size_t{wf_->recordSize} * c.points);
      HSECTION in = OpenSectionReadOnly(kDetPath, "RawData", nullptr);
      ASSERT_NE(in, nullptr);
      ASSERT_EQ(ReadSection(in, raw.data(), static_cast<uint32_t>(raw.size())), raw.size());
      CloseReadSection(in);
      // Within each record the channel's 4-byte value sits at 4 + 4 × channel.
      uint8_t* last = &raw[size_t{wf_->recordSize} * (c.points - 1) + 4 + 4 * channel];
      if (c.tagged) {
        const int32_t big = 9000000;
        std::memcpy(last, &big, 4);
      } else if (c.scaled) {
        const float big = 9000.0f;
        std::memcpy(last, &big, 4);
      } else {
        const int32_t big = 90000;  // 9000 with the divisor of 10
        std::memcpy(last, &big, 4);
      }
      // Stores the patched bytes back, then opens a new record so the trace reads them.
      ASSERT_TRUE(StoreSectionClaimed(kDetPath, "RawData", raw));
      wf_.reset(MakeWorkFileStruct(kDetPath, 0));
      ASSERT_TRUE(wf_);
    }
    std::vector<double> v = values;
    // Whatever the encoding, the expected value is 9000, or 9000000 raw for tagged data.
    v.back() = c.tagged ? 9000000.0 : 9000.0;
    const std::vector<double>& t = truth_.times;  // when each record was taken

    PointsPtr thin(MakeDataPointsStruct(wf_.get(), wf_->startTime, wf_->endTime, static_cast<int32_t>(c.maxPoints),
                                        DATA_TYPE_DETECTOR, static_cast<int16_t>(channel), nullptr, nullptr));
    ASSERT_TRUE(thin);
    ASSERT_EQ(+thin->pointCount, +c.maxPoints);
    EXPECT_EQ(+thin->dataType, DATA_TYPE_DETECTOR);
    EXPECT_EQ(+thin->detectorChannel, channel);
    int early = 0;
    for (uint32_t i = 0; i < c.maxPoints; ++i) {
      const auto [begin, end] = GroupOf(i, c.points, c.maxPoints);
      uint32_t best = begin;
      for (uint32_t k = begin; k < end; ++k)
        if (std::fabs(static_cast<float>(v[k])) > std::fabs(static_cast<float>(v[best]))) best = k;
      const STRUCT_NE_POINT* p = NePointAt(thin->points, i);
      // Tagged points hold int64 values; the others hold doubles.
      const double value = c.tagged ? static_cast<double>(p->value.i) : p->value.d;
      ASSERT_FLOAT_EQ(static_cast<float>(value), static_cast<float>(v[best])) << i;
      EXPECT_NEAR(p->time, t[best], 1e-9) << "point " << i << " of " << c.points;
      // Counts points shown before their kept record was taken, separately from the closeness
      // check above.
      if (p->time < t[best] - 1e-9) ++early;
    }
    EXPECT_EQ(early, 0);
    // The last point holds the last record, at the run's end.
    const STRUCT_NE_POINT* last = NePointAt(thin->points, c.maxPoints - 1);
    // The last group ends at the last record, which holds the largest value, so the last point
    // must carry both its time and value.
    EXPECT_NEAR(last->time, t.back(), 1e-9) << c.points;
    EXPECT_FLOAT_EQ(static_cast<float>(c.tagged ? static_cast<double>(last->value.i) : last->value.d),
                    static_cast<float>(v.back()));
  }
}

// Untouched by thinning: every record, at its own time.
TEST_F(DetectorTraceTest, WholeTracesOfScaledAndIntegerData) {
  for (bool scaled : {true, false}) {
    msfix::DetectorPlan plan;
    plan.points = 1000;
    plan.scaledFloats = scaled;
    MakeDetector(plan);
    PointsPtr whole(MakeDataPointsStruct(wf_.get(), wf_->startTime, wf_->endTime, 5000, DATA_TYPE_DETECTOR, 1,
                                         nullptr, nullptr));
    ASSERT_TRUE(whole);
    ASSERT_EQ(+whole->pointCount, 1000u);
    EXPECT_EQ(+whole->wholeFile, 1);
    // Both scaled-float and integer input give double values.
    EXPECT_EQ(+whole->points->isDouble, 1u);
    EXPECT_DOUBLE_EQ(+whole->step, 1.0);
    for (uint32_t i = 0; i < 1000; i += 99) {
      EXPECT_FLOAT_EQ(static_cast<float>(NePointValue(whole->points, i)), static_cast<float>(truth_.values[1][i]));
    }
  }
}

TEST_F(DetectorTraceTest, NarrowRangesWidenAndBadArgumentsFail) {
  msfix::DetectorPlan plan;
  plan.points = 400;
  MakeDetector(plan);
  // t is point 100's time, and the requested range is one interval wide.
  const double t = wf_->startTime + 100 * wf_->samplingInterval;
  PointsPtr dp(MakeDataPointsStruct(wf_.get(), t, t + wf_->samplingInterval, 1000, DATA_TYPE_DETECTOR, 0, nullptr,
                                    nullptr));
  ASSERT_TRUE(dp);
  // With maxPoints of 1000, that narrow range widens to the whole 400-point run, starting at point
  // 0 and the file's start time.
  EXPECT_EQ(+dp->pointCount, 400u);
  EXPECT_EQ(+dp->firstPoint, 0u);
  EXPECT_EQ(+dp->startTime, +wf_->startTime);
  // maxPoints of 0 fails, and so do channels 2 and -1.
  EXPECT_EQ(MakeDataPointsStruct(wf_.get(), 0, 100, 0, DATA_TYPE_DETECTOR, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(MakeDataPointsStruct(wf_.get(), 0, 100, 100, DATA_TYPE_DETECTOR, 2, nullptr, nullptr), nullptr);
  EXPECT_EQ(MakeDataPointsStruct(wf_.get(), 0, 100, 100, DATA_TYPE_DETECTOR, -1, nullptr, nullptr), nullptr);
  // A record made from the header only still reads traces.
  WorkFilePtr head(MakeWorkFileStruct(kDetPath, 1));
  ASSERT_TRUE(head);
  // The header-only record must fill a trace byte for byte equal to the full record's.
  PointsPtr fromHead(MakeDataPointsStruct(head.get(), 0, 100, 1000, DATA_TYPE_DETECTOR, 0, nullptr, nullptr));
  ASSERT_TRUE(fromHead);
  EXPECT_EQ(std::memcmp(fromHead->points, dp->points, NE_POINT_BLOCK_HEAD + 400 * NE_POINT_SIZE), 0);
  // "RawData" cut short: the fill fails.
  ASSERT_TRUE(StoreSectionClaimed(kDetPath, "RawData", std::vector<uint8_t>(12 * 50, 0)));
  // RawData is now 600 zero bytes. wf_ was opened before the cut, and its fill now fails with
  // nullptr.
  EXPECT_EQ(MakeDataPointsStruct(wf_.get(), 0, 100, 1000, DATA_TYPE_DETECTOR, 0, nullptr, nullptr), nullptr);
}

TEST_F(DetectorTraceTest, TimeTaggedTracesAndLookups) {
  msfix::DetectorPlan plan;
  plan.points = 800;
  plan.timeTagged = true;
  MakeDetector(plan);
  // The range 0 to 100 takes in all 800 tagged records; each point's time comes from its tag, not
  // from an interval.
  PointsPtr dp(MakeDataPointsStruct(wf_.get(), 0, 100, 5000, DATA_TYPE_DETECTOR, 0, nullptr, nullptr));
  ASSERT_TRUE(dp);
  ASSERT_EQ(+dp->pointCount, 800u);
  EXPECT_EQ(+dp->points->isDouble, 0u);
  for (uint32_t i = 0; i < 800; i += 71) {
    EXPECT_DOUBLE_EQ(+NePointAt(dp->points, i)->time, truth_.times[i]);
    EXPECT_EQ(+NePointAt(dp->points, i)->value.i, static_cast<int64_t>(truth_.values[0][i]));
  }
  const auto& t = truth_.times;
  // Tagged ties also resolve to the later point: mid gives 401, and 1e-9 earlier gives 400.
  const double mid = (t[400] + t[401]) / 2;
  struct Case {
    double time;
    int16_t mode;
    uint32_t point;
  } cases[] = {
      {t[400], LOOKUP_NEAREST, 400},          {mid, LOOKUP_NEAREST, 401},
      {mid - 1e-9, LOOKUP_NEAREST, 400},      {mid, LOOKUP_AT_OR_BEFORE, 400},
      {mid, LOOKUP_AT_OR_AFTER, 401},         {t[3] + 1e-9, LOOKUP_AT_OR_AFTER, 4},
      {t[798] + 1e-9, LOOKUP_AT_OR_BEFORE, 798}, {t[0] - 1, LOOKUP_NEAREST, 0},
  };
  for (const Case& c : cases) {
    uint32_t point;
    double at;
    ASSERT_EQ(GetPointFromATime(wf_.get(), c.time, &point, &at, c.mode), 1);
    EXPECT_EQ(point, c.point) << c.time << " mode " << c.mode;
    EXPECT_DOUBLE_EQ(at, t[c.point]);
  }
}

// A one-channel time-tagged file written by hand.
void WriteTaggedFile(const char* path, const std::vector<uint32_t>& tags, const std::vector<int32_t>& values) {
  // Writes a one-channel tagged file: a header with one channel record, then 8-byte raw records
  // holding a uint32 tag and an int32 value.
  ASSERT_TRUE(CreateSectionFileAtPath(path, 12, 0, 1));
  std::vector<uint8_t> head(DETECTOR_SECTION_HEAD_SIZE + DETECTOR_CHANNEL_RECORD_SIZE, 0);
  const uint16_t one = 1;
  // Only bytes 6, 38 and 42 of the header are set. The start and end floats are the first and last
  // tags divided by 600000, the same divisor the tests use for expected times.
  std::memcpy(&head[6], &one, 2);
  const float start = static_cast<float>(tags.front() / 600000.0), end = static_cast<float>(tags.back() / 600000.0);
  std::memcpy(&head[38], &start, 4);
  std::memcpy(&head[42], &end, 4);
  std::vector<uint8_t> raw(8 * tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    std::memcpy(&raw[8 * i], &tags[i], 4);
    std::memcpy(&raw[8 * i + 4], &values[i], 4);
  }
  // The same header bytes are stored as both "Detector" and "TimeTagged".
  for (auto [name, bytes] : {std::pair{"Detector", &head}, std::pair{"RawData", &raw}, std::pair{"TimeTagged", &head}}) {
    ASSERT_TRUE(StoreSectionClaimed(path, name, *bytes));
  }
  // The claim is held while the point count is written into the file's info.
  const orvik::FileClaim claim(path);
  ASSERT_TRUE(claim.held());
  ASSERT_TRUE(SetFileInfoLong(path, FILE_INFO_POINT_COUNT, static_cast<int32_t>(tags.size())));
}

// Tags crowded at the start put the first estimate hundreds of points off.
TEST_F(DetectorTraceTest, TimeTaggedLookupFarFromItsEstimate) {
  const uint32_t n = 1000;
  std::vector<uint32_t> tags(n);
  std::vector<int32_t> values(n);
  std::vector<double> times(n);
  for (uint32_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / (n - 1);
    // Times run from 1.0 to 10.0 on a cubic, so early tags crowd together. Point 500 has x ≈
    // 0.5005 and time ≈ 2.128, yet positions proportional to time would put 2.128 near point 125.
    tags[i] = static_cast<uint32_t>(std::lround((1.0 + 9.0 * x * x * x) * 600000.0));
    times[i] = tags[i] / 600000.0;
    values[i] = static_cast<int32_t>(i);
  }
  WriteTaggedFile(kDetPath, tags, values);
  wf_.reset(MakeWorkFileStruct(kDetPath, 0));
  ASSERT_TRUE(wf_);
  // The hand-written file must open as time-tagged.
  ASSERT_EQ(+wf_->timeTagged, 1);
  for (uint32_t want : {100u, 450u, 500u, 700u, 990u}) {
    uint32_t point;
    double at;
    ASSERT_EQ(GetPointFromATime(wf_.get(), times[want], &point, &at, LOOKUP_NEAREST), 1);
    EXPECT_EQ(point, want);
    EXPECT_EQ(at, times[want]);
  }
}

// Thinned groups of zeros keep their first record (its time tag shows it);
// otherwise the largest |value| wins, the first of equals.
TEST_F(DetectorTraceTest, ThinnedGroupsKeepTheirFirstRecordOfZerosOrTheLargest) {
  const uint32_t n = 30;
  std::vector<uint32_t> tags(n);
  std::vector<int32_t> values(n, 0);
  // Tags 600000 + 6000 i give times 1.0 + 0.01 i, so each kept time identifies its record.
  for (uint32_t i = 0; i < n; ++i) tags[i] = 600000 + 6000 * i;
  values[4] = -9;  // group 2 (records 3..5): the negative value is the largest
  values[6] = 5;   // group 3 (records 6..8): 5 twice, the first wins
  values[7] = 5;
  WriteTaggedFile(kDetPath, tags, values);
  wf_.reset(MakeWorkFileStruct(kDetPath, 0));
  ASSERT_TRUE(wf_);
  PointsPtr dp(MakeDataPointsStruct(wf_.get(), 0, 100, 10, DATA_TYPE_DETECTOR, 0, nullptr, nullptr));
  ASSERT_TRUE(dp);
  ASSERT_EQ(+dp->pointCount, 10u);
  std::vector<uint32_t> kept;
  // Every group of all zeros keeps its first record: 0, 3, 6, …, 27.
  for (uint32_t i = 0; i < 10; ++i) kept.push_back(GroupOf(i, n, 10).first);
  ASSERT_EQ(kept[1], 3u);
  ASSERT_EQ(kept[2], 6u);
  // Group 1 (records 3 to 5) keeps record 4 for its -9. Group 2 (records 6 to 8) keeps record 6,
  // the first of its two 5s.
  kept[1] = 4;
  kept[2] = 6;
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(+NePointAt(dp->points, i)->time, tags[kept[i]] / 600000.0) << i;
    EXPECT_EQ(+NePointAt(dp->points, i)->value.i, values[kept[i]]) << i;
  }
}

}  // namespace

namespace {

// More records open than MS data handles are kept: each still reads its
// traces, and records freed in any order release theirs.
TEST_F(DataPointsTest, TracesOfManyOpenRecords) {
  MakeMsRun(80);
  std::vector<WorkFilePtr> records;
  for (int i = 0; i < 7; ++i) {
    // Seven records on one file, each read twice.
    records.emplace_back(MakeWorkFileStruct(kMsPath, 0));
    ASSERT_TRUE(records.back());
  }
  for (int round = 0; round < 2; ++round) {
    for (auto& wf : records) {
      // Times 0 to 100 take in all 80 scans, within maxPoints 100.
      PointsPtr dp(MakeDataPointsStruct(wf.get(), 0, 100, 100, DATA_TYPE_TIC, 0, nullptr, nullptr));
      ASSERT_TRUE(dp);
      EXPECT_EQ(+dp->pointCount, 80u);
    }
    // Freeing the third record mid-vector releases records out of the order they were made; the
    // rest are freed when the vector goes.
    records.erase(records.begin() + 2);
  }
}

}  // namespace

namespace {

// A file written again while a record of its earlier run is open: a record
// made now reads the new run; the open record reads its own run whole or
// fails, never a mixture of the two.
TEST_F(DataPointsTest, FileWrittenAgainUnderAnOpenRecord) {
  MakeMsRun(80);
  // Before is the old record's trace of the 80-scan run, taken before the rewrite.
  PointsPtr before(MakeDataPointsStruct(wf_.get(), 0, 100, 100, DATA_TYPE_TIC, 0, nullptr, nullptr));
  ASSERT_TRUE(before);
  msfix::RunPlan again = plan_;
  again.scans = 200;
  again.seed = 7;
  msfix::RunTruth newTruth;
  // Rewrites kMsPath with 200 scans from seed 7 while wf_ is still open on the 80-scan run.
  ASSERT_TRUE(msfix::WriteMsDataFile(kMsPath, again, &newTruth));

  WorkFilePtr fresh(MakeWorkFileStruct(kMsPath, 0));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(+fresh->scanCount, 200u);
  // A record made after the rewrite sees all 200 scans.
  PointsPtr now(MakeDataPointsStruct(fresh.get(), 0, 100, 1000, DATA_TYPE_TIC, 0, nullptr, nullptr));
  ASSERT_TRUE(now);
  EXPECT_EQ(+now->pointCount, 200u);

  PointsPtr old(MakeDataPointsStruct(wf_.get(), 0, 100, 100, DATA_TYPE_TIC, 0, nullptr, nullptr));
  // The old record may fail. If it succeeds it must give exactly the earlier bytes (a 12-byte head
  // plus 20 bytes per point), not any of the new run.
  if (old) {
    ASSERT_EQ(+old->pointCount, +before->pointCount);
    EXPECT_EQ(std::memcmp(old->points, before->points, old->pointCount * 20u + 12u), 0);
  }
}

}  // namespace

namespace {

// Time-tagged records cut short: lookups inside the run read a window of
// records and fail; lookups at the run's ends need no record and succeed.
TEST_F(DetectorTraceTest, TimeTaggedRecordsCutShort) {
  msfix::DetectorPlan plan;
  plan.points = 600;
  plan.timeTagged = true;
  MakeDetector(plan);
  const uint32_t recordSize = wf_->recordSize;
  // RawData is cut to 40 records' worth of zeros out of 600.
  ASSERT_TRUE(StoreSectionClaimed(kDetPath, "RawData", std::vector<uint8_t>(recordSize * 40u, 0)));
  uint32_t point = 0;
  double at = 0;
  const double mid = (wf_->startTime + wf_->endTime) / 2;
  for (int16_t mode : {LOOKUP_AT_OR_BEFORE, LOOKUP_NEAREST, LOOKUP_AT_OR_AFTER}) {
    EXPECT_EQ(GetPointFromATime(wf_.get(), mid, &point, &at, mode), 0) << mode;
    // Past the end every mode gives position 599, the last of the 600 points, even though the
    // records are cut.
    ASSERT_EQ(GetPointFromATime(wf_.get(), wf_->endTime + 1, &point, &at, mode), 1) << mode;
    EXPECT_EQ(point, 599u);
  }
  // Filling the whole trace needs every record, so it fails.
  EXPECT_EQ(MakeDataPointsStruct(wf_.get(), wf_->startTime, wf_->endTime, 1000, DATA_TYPE_DETECTOR, 0, nullptr,
                                 nullptr),
            nullptr);
}

}  // namespace
