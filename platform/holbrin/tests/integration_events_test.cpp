// The engine on hand-made one-ion traces: time events, baselines, tables and
// bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "fixtures/random.h"
#include "holbrin/dh_engine.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "testing/read_failure_sweep.h"
#include "testing/trace_area.h"
#include "testing/workstation_root.h"

namespace {

constexpr uint16_t kEventsId = 20, kEventsAddress = 3;
constexpr double kDt = 1.0 / 60;  // one scan a second

struct Gauss {
  double rt, height, sigma;
  double At(double t) const { return height * std::exp(-0.5 * (t - rt) * (t - rt) / (sigma * sigma)); }
  double Area() const { return height * sigma * 2.5066282746310002 * 60.0; }  // counts x seconds
};

class EngineEventsTest : public WorkstationRootTest {
 protected:
  // A run of one ion (mass 100) with the signal given, Gaussian noise of
  // sigma noise and a baseline of 1000 counts; clipped at top.
  void WriteRun(int scans, const std::function<double(double)>& signal, double noise = 20, double top = 1e12,
                uint32_t seed = 7, double dt = kDt) {
    ASSERT_TRUE(CreateSectionFileAtPath(path_, 1, 0, 3));
    times_.clear();
    values_.clear();
    HMSDATA h = OpenMSDataSection(path_, "MSData", 1, uint32_t(scans), 3, nullptr);
    ASSERT_NE(h, nullptr);
    msfix::Random rng(seed);
    for (int i = 0; i < scans; ++i) {
      MS_SCAN_RECORD rec{};
      rec.recordSize = sizeof rec;
      rec.header.scanNumber = uint32_t(i + 1);
      rec.header.time = 1.0 + i * dt;
      const double v = std::min(top, 1000 + signal(rec.header.time) + noise * rng.Normal());
      const uint32_t count = 1, value = uint32_t(std::max(0.0, std::round(v)));
      times_.push_back(rec.header.time);
      values_.push_back(value);
      const double mass = 100.0;
      uint8_t buffer[4 + 13] = {};
      std::memcpy(buffer, &count, 4);
      std::memcpy(buffer + 5, &mass, 8);
      std::memcpy(buffer + 13, &value, 4);
      ASSERT_EQ(WriteMSScan(h, &rec, buffer), 0);
    }
    auto seg = std::make_unique<MS_SEGMENT_BLOCK>();
    std::memset(seg.get(), 0, sizeof *seg);
    seg->number = 1;
    seg->startTime = 1.0;
    seg->endTime = 1.0 + (scans - 1) * dt;
    seg->functionCount = 1;
    seg->firstScan = 1;
    seg->lastScan = uint32_t(scans);
    seg->functions[0].massWidth = 1.0;
    seg->functions[0].lowMass = 50;
    seg->functions[0].highMass = 150;
    ASSERT_EQ(WriteMSSegment(h, seg.get()), 0);
    MS_INFO_BLOCK info{};
    info.fileKind = MS_FILE_KIND_QUADRUPOLE;
    info.fileType = kEventsId;
    info.module = kEventsAddress;
    info.centroid = 1;
    ASSERT_EQ(WriteMSHeader(h, &info), 0);
    ASSERT_EQ(CloseMSData(h), 0);
    STRUCT_DH_GLOBAL_PARAMS g;
    InitGlobalParams(&g);
    g.peakWidthTenths = 50;  // 5 s
    g.peakSizeReject = 0;
    SetGlobal(g);
  }
  void SetGlobal(const STRUCT_DH_GLOBAL_PARAMS& g) {
    HDHTABLE t = CreateGlobalTable(path_, kEventsId, kEventsAddress, "1");
    ASSERT_TRUE(t && WriteGlobalTable(t, &g));
    EXPECT_TRUE(CloseSection(t));
  }
  void SetEvents(const std::vector<DH_TIME_EVENT>& events) {
    HSECTION s = CreateDHSection(path_, kEventsId, kEventsAddress, "1");
    ASSERT_NE(s, nullptr);
    for (size_t i = 0; i < events.size(); ++i) ASSERT_TRUE(WriteDHItem(s, int16_t(i), &events[i], 1));
    EXPECT_TRUE(CloseSection(s));
  }
  int32_t Run() {
    return RunDataHandling(nullptr, nullptr, nullptr, path_, nullptr, "1", 0, 0, 0, 0, "TestDH", "TestDH",
                           "TestDH", "TestDH");
  }
  std::vector<STRUCT_DH_RESULT> Results() {
    std::vector<STRUCT_DH_RESULT> out;
    HDHTABLE h = OpenDHResultTable(path_, kEventsId, kEventsAddress, "1");
    EXPECT_NE(h, nullptr);
    for (int16_t i = 0; h && i < CountDHResults(h); ++i) {
      STRUCT_DH_RESULT r;
      EXPECT_TRUE(GetDHResult(h, i, &r));
      out.push_back(r);
    }
    if (h) FreeDHRecordSet(h);
    return out;
  }
  std::vector<uint16_t> PeakSearchErrors() {
    std::vector<uint16_t> out;
    HDHTABLE h = OpenDHErrorRecord(path_, kEventsId, kEventsAddress, "1");
    STRUCT_DH_ERROR_LOG log;
    if (h && GetDHLogEntry(h, &log))
      for (int i = 0; i < log.lists[0].count; ++i) out.push_back(log.lists[0].ids[i]);
    if (h) CloseReadSection(h);
    return out;
  }
  template <class T>
  std::vector<T> Table(HDHTABLE h) {
    std::vector<T> out;
    for (int32_t i = 0; h && i < CountDHRecords(h); ++i) {
      T r;
      EXPECT_TRUE(GetDHRecord(h, i, &r));
      out.push_back(r);
    }
    if (h) FreeDHRecordSet(h);
    return out;
  }
  static DH_TIME_EVENT Range(int16_t type, double from, double to) {
    return {int32_t(std::lround(from * 10000)), type, int32_t(std::lround(to * 10000))};
  }
  static DH_TIME_EVENT Point(int16_t type, double at, int32_t value) {
    return {int32_t(std::lround(at * 10000)), type, value};
  }

  const char* path_ = "C:\\TEMP\\trace.kms";
  // What WriteRun wrote: the scan times and the one ion's counts.
  std::vector<double> times_, values_;
};

const Gauss kA{2.0, 20000, 0.04}, kB{3.0, 15000, 0.04}, kC{4.0, 30000, 0.05};
double ThreePeaks(double t) { return kA.At(t) + kB.At(t) + kC.At(t); }

TEST_F(EngineEventsTest, SeparatePeaksAndTheTablesThatDescribeThem) {
  WriteRun(300, ThreePeaks);
  ASSERT_EQ(Run(), 1);
  const auto results = Results();
  ASSERT_EQ(results.size(), 3u);
  const Gauss* truth[] = {&kA, &kB, &kC};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(results[size_t(i)].retentionTime, truth[i]->rt, kDt);
    EXPECT_NEAR(results[size_t(i)].area / truth[i]->Area(), 1.0, 0.02);
    EXPECT_NEAR(results[size_t(i)].height / truth[i]->height, 1.0, 0.02);
    EXPECT_NEAR(results[size_t(i)].halfWidth, 2.3548 * truth[i]->sigma, 2 * kDt);
    EXPECT_NEAR(results[size_t(i)].baselineAtApex, 1000, 15);
    EXPECT_GT(+results[size_t(i)].signalToNoise, 500);
    EXPECT_EQ(+results[size_t(i)].status, 0);
    EXPECT_EQ(+results[size_t(i)].compound, -1);
    EXPECT_EQ(+results[size_t(i)].response, +results[size_t(i)].area);  // the default basis is area
  }
  // Points: start, apex, end per peak, ascending; the boundaries name them.
  const auto points = Table<DH_POINT>(OpenDHPointTable(path_, kEventsId, kEventsAddress, "1"));
  const auto bounds = Table<DH_BOUNDARY>(OpenDHBoundaryTable(path_, kEventsId, kEventsAddress, "1"));
  ASSERT_EQ(points.size(), 9u);
  ASSERT_EQ(bounds.size(), 3u);
  for (size_t i = 1; i < points.size(); ++i) EXPECT_LT(+points[i - 1].rawTime, +points[i].rawTime);
  for (size_t p = 0; p < 3; ++p) {
    EXPECT_EQ(+points[bounds[p].startPoint].flags, DH_POINT_START);
    EXPECT_EQ(+points[bounds[p].endPoint].flags, DH_POINT_END);
    EXPECT_EQ(+points[results[p].apexPoint].flags, DH_POINT_APEX);
    EXPECT_EQ(+points[bounds[p].startPoint].flags2, DH_POINT2_BASELINE);
    EXPECT_EQ(+bounds[p].startPoint + 2, +bounds[p].endPoint);
  }
  // The drawing engine's lists: events with baselines from start to end.
  HDHTABLE ev = OpenDHEventListReadOnly(path_, kEventsId, kEventsAddress, "1");
  ASSERT_EQ(CountDHEvents(ev), 9);
  DH_PEAK_EVENT apex;
  ASSERT_TRUE(ReadDHEvent(ev, 1, &apex, 1, 1.0f));
  EXPECT_EQ(+apex.code, DH_POINT_APEX);
  EXPECT_NEAR(DHRawToMinutes(apex.rawTime), kA.rt, kDt);
  FreeDHRecordSet(ev);
  HDHTABLE bl = OpenDHBaselineList(path_, kEventsId, kEventsAddress, "1");
  ASSERT_EQ(CountDHBaselines(bl), 3);
  DH_BASELINE b;
  ASSERT_TRUE(ReadDHBaseline(bl, 2, &b, 1));
  EXPECT_EQ(+b.startEvent, 7);
  EXPECT_EQ(+b.endEvent, 9);
  FreeDHRecordSet(bl);
  HDHTABLE pk = OpenDHPeakList(path_, kEventsId, kEventsAddress, "1");
  ASSERT_EQ(CountDHPeaks(pk), 3);
  FreeDHRecordSet(pk);
  float scale = 0;
  EXPECT_TRUE(GetDHIntensityScale(path_, kEventsId, kEventsAddress, "1", &scale));
  EXPECT_EQ(scale, 1.0f);
  DH_RESULT_HEADER head;
  ASSERT_TRUE(ReadDHResultHeader(path_, kEventsId, kEventsAddress, "1", &head));
  EXPECT_EQ(+head.peakCount, 3);
  EXPECT_NEAR(head.noise, 20, 5);
  int32_t stamp = 0;
  EXPECT_TRUE(GetDHRunTimeStamp(path_, kEventsId, kEventsAddress, "1", "TRACE.KMS", 0, &stamp));
  EXPECT_EQ(stamp, +head.timeStamp);
  EXPECT_FALSE(GetDHRunTimeStamp(path_, kEventsId, kEventsAddress, "1", "other.kms", 0, &stamp));
  // A second run replaces its row of the run table.
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(Table<DH_RUN_ROW>(OpenDHRunTable(path_, kEventsId, kEventsAddress, "1")).size(), 1u);
  EXPECT_TRUE(PeakSearchErrors().empty());
}

// A compound is integrated with its own tangent percent, slope sensitivity
// and peak-size reject (1749, 1745, 1753), the settings its pages print;
// its calibration settings (curve, origin, level count) play no part.
TEST_F(EngineEventsTest, ACompoundIsIntegratedWithTheSettingsItsPagesPrint) {
  const Gauss parent{3.5, 50000, 0.1}, rider{3.85, 4500, 0.04};  // the rider is 9 % of its parent
  WriteRun(240, [&](double t) { return parent.At(t) + rider.At(t); });
  auto run = [&](auto edit) {
    STRUCT_DH_COMPOUND c;
    std::memset(&c, 0, sizeof c);
    c.retentionTime = 3500;
    std::strcpy(c.name, "Parent");
    c.windowHalfWidth = 700;
    c.massList.kind = 4;
    c.massList.count = 1;
    c.massList.ranges[0].lowMass = 99.5;
    c.massList.ranges[0].highMass = 100.5;
    c.slopeSensitivity = 5;
    c.tangentPercent = 10;
    edit(c);
    void* m = BeginDHMethodInMemory("C:\\TEMP\\one.mth", path_, kEventsId, kEventsAddress, "1", nullptr, &c,
                                    nullptr, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(RunDataHandling(nullptr, nullptr, "C:\\TEMP\\one.mth", path_, nullptr, "1", 0, 0, 0, 1, "TestDH",
                              "TestDH", "TestDH", "TestDH"),
              1);
    EndDHMethodInMemory(m);
    return Results();
  };
  auto codes = [](const std::vector<STRUCT_DH_RESULT>& r) {
    std::vector<int16_t> out;
    for (const STRUCT_DH_RESULT& x : r) out.push_back(x.baselineCode);
    return out;
  };
  // Under 10 %: skimmed by a tangent.
  const auto skimmed = run([](STRUCT_DH_COMPOUND&) {});
  ASSERT_EQ(skimmed.size(), 2u);
  EXPECT_EQ(+skimmed[1].baselineCode, DH_SEPARATION_TS);
  // Over 5 %: a drop line.
  const auto dropped = run([](STRUCT_DH_COMPOUND& c) { c.tangentPercent = 5; });
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(+dropped[1].baselineCode, DH_SEPARATION_VB);
  // The calibration settings beside them change nothing.
  const auto calibration = run([](STRUCT_DH_COMPOUND& c) {
    c.calibrationCurve = 1, c.calibrationOrigin = 2, c.calibrationLevelCount = 5, c.calibrationWeighting = 3;
  });
  EXPECT_EQ(codes(calibration), codes(skimmed));
  ASSERT_EQ(calibration.size(), skimmed.size());
  for (size_t i = 0; i < skimmed.size(); ++i) EXPECT_EQ(+calibration[i].area, +skimmed[i].area);
  // A reject above the rider's area leaves the parent alone.
  const auto rejected = run([&](STRUCT_DH_COMPOUND& c) { c.peakSizeReject = int32_t(skimmed[1].area * 2); });
  EXPECT_EQ(rejected.size(), 1u);
}

TEST_F(EngineEventsTest, ValleyPairDropsToTheValleyAndARiderIsSkimmed) {
  const Gauss a{2.0, 20000, 0.04}, b{2.2, 15000, 0.04};     // resolution 1.25
  const Gauss parent{3.5, 50000, 0.1}, rider{3.85, 4500, 0.04};  // 9 % of its parent
  WriteRun(240, [&](double t) { return a.At(t) + b.At(t) + parent.At(t) + rider.At(t); });
  ASSERT_EQ(Run(), 1);
  const auto r = Results();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NEAR(r[0].area / a.Area(), 1.0, 0.05);
  EXPECT_NEAR(r[1].area / b.Area(), 1.0, 0.05);
  EXPECT_EQ(+r[0].baselineCode, DH_SEPARATION_BV);  // from the baseline down to the valley
  EXPECT_EQ(+r[1].baselineCode, DH_SEPARATION_VB);
  EXPECT_EQ(+r[0].coelutingAfter, 1);
  EXPECT_EQ(+r[1].coelutingBefore, 1);
  // The rider is under 10 % of its parent: skimmed by a tangent, which
  // leaves the tail under it to the parent; nothing is lost or counted twice.
  EXPECT_EQ(+r[3].baselineCode, DH_SEPARATION_TS);
  EXPECT_NEAR((r[2].area + r[3].area) / (parent.Area() + rider.Area()), 1.0, 0.02);
  SetEvents({Point(11, 3.0, 5)});  // tangent percentage 5 from 3 minutes: a drop line instead
  ASSERT_EQ(Run(), 1);
  const auto dropped = Results();
  ASSERT_EQ(dropped.size(), 4u);
  EXPECT_EQ(+dropped[3].baselineCode, DH_SEPARATION_VB);
  EXPECT_NEAR(dropped[3].area / rider.Area(), 1.0, 0.1);
  EXPECT_LT(+r[3].area, 0.8 * dropped[3].area);
  EXPECT_NEAR(r[2].area + r[3].area, dropped[2].area + dropped[3].area, 1e-3 * dropped[2].area);
  // The pair shares one valley point.
  auto points = Table<DH_POINT>(OpenDHPointTable(path_, kEventsId, kEventsAddress, "1"));
  EXPECT_EQ(+r[0].endPoint, +r[1].startPoint);
  EXPECT_EQ(+points[r[0].endPoint].flags, DH_POINT_VALLEY);
  // A valley-baseline event: each peak gets its own baseline, up to the valley.
  SetEvents({Range(4, 1.8, 2.4)});
  ASSERT_EQ(Run(), 1);
  const auto v = Results();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(+v[0].baselineCode, DH_SEPARATION_BB);
  EXPECT_EQ(+v[1].baselineCode, DH_SEPARATION_BB);
  EXPECT_LT(+v[0].area, +r[0].area);
  EXPECT_LT(+v[1].area, +r[1].area);
  EXPECT_GT(+v[1].baselineAtApex, r[1].baselineAtApex + 100);
  points = Table<DH_POINT>(OpenDHPointTable(path_, kEventsId, kEventsAddress, "1"));
  EXPECT_EQ(+points[v[0].endPoint].flags, DH_POINT_END);
  EXPECT_EQ(+points[v[1].startPoint].flags, DH_POINT_START);
  EXPECT_EQ(+points[v[0].endPoint].rawTime, +points[v[1].startPoint].rawTime);
}

struct EventCase {
  const char* name;
  std::vector<DH_TIME_EVENT> events;
  std::function<void(const std::vector<STRUCT_DH_RESULT>&)> check;
};

TEST_F(EngineEventsTest, TimeEventsShapeTheResults) {
  const double total = kA.Area() + kB.Area();
  const EventCase cases[] = {
      {"inhibit integration", {Range(1, 2.8, 3.2)},
       [](auto& r) {
         ASSERT_EQ(r.size(), 2u);
         EXPECT_NEAR(r[1].retentionTime, 4.0, kDt);
       }},
      {"solvent reject", {Range(2, 1.5, 2.5)},
       [](auto& r) {
         ASSERT_EQ(r.size(), 2u);
         EXPECT_NEAR(r[0].retentionTime, 3.0, kDt);
       }},
      {"group peaks", {Range(3, 1.5, 3.5)},
       [&](auto& r) {
         ASSERT_EQ(r.size(), 2u);
         EXPECT_NEAR(r[0].area / total, 1.0, 0.02);
         EXPECT_NEAR(r[0].retentionTime, 2.0, kDt);  // the larger peak's apex
       }},
      {"forced peak", {Range(5, 3.5, 3.7)},
       [](auto& r) {
         ASSERT_EQ(r.size(), 4u);
         EXPECT_EQ(+r[2].baselineCode, DH_SEPARATION_MM);
         EXPECT_NEAR(r[2].area, 0.0, 200.0);  // only noise there
       }},
      {"split peak", {Point(6, 3.02, 0)},
       [](auto& r) {
         ASSERT_EQ(r.size(), 4u);
         EXPECT_NEAR(r[1].area + r[2].area, kB.Area(), 0.02 * kB.Area());
         EXPECT_GT(+r[1].area, +r[2].area);  // split after the apex
       }},
      {"peak reject", {Point(12, 2.5, int32_t(kB.Area() * 1.01))},
       [](auto& r) {
         ASSERT_EQ(r.size(), 2u);  // B is below the reject, C above
         EXPECT_NEAR(r[1].retentionTime, 4.0, kDt);
       }},
      {"signal to noise", {Point(10, 3.5, 5000)},
       [](auto& r) { ASSERT_EQ(r.size(), 2u); }},
      {"width", {Point(0, 0.001, 20)},  // 10 s: still three peaks
       [](auto& r) { ASSERT_EQ(r.size(), 3u); }},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRun(300, ThreePeaks);
    SetEvents(c.events);
    ASSERT_EQ(Run(), 1);
    c.check(Results());
  }
}

TEST_F(EngineEventsTest, HorizontalBaselinesFollowTheirEnd) {
  // A rising baseline under one peak. Horizontal forward keeps the start's
  // level (a lower baseline, a larger area), backward the end's, minimum the
  // lower of the two.
  auto drift = [](double t) { return kB.At(t) + 2000 * (t - 1.0); };
  WriteRun(300, drift);
  ASSERT_EQ(Run(), 1);
  const STRUCT_DH_RESULT sloped = Results().at(0);
  EXPECT_NEAR(sloped.area / kB.Area(), 1.0, 0.02);
  double forwardBase = 0;
  for (int16_t type : {7, 8, 9}) {
    SCOPED_TRACE(type);
    WriteRun(300, drift);
    SetEvents({Range(type, 2.5, 3.5)});
    ASSERT_EQ(Run(), 1);
    const auto r = Results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(+r[0].baselineCode, type == 7 ? DH_SEPARATION_HF : type == 8 ? DH_SEPARATION_HB : DH_SEPARATION_HM);
    if (type == 7) {
      forwardBase = r[0].baselineAtApex;
      EXPECT_LT(forwardBase, sloped.baselineAtApex - 100);
      EXPECT_GT(+r[0].area, sloped.area * 1.02);
    } else if (type == 8) {
      EXPECT_GT(+r[0].baselineAtApex, sloped.baselineAtApex + 100);
      EXPECT_LT(+r[0].area, sloped.area * 0.98);
    } else {
      EXPECT_EQ(+r[0].baselineAtApex, forwardBase);
    }
  }
}

// Scans so close that the expected peak width spans more points than the
// trace holds, up to widths beyond any point index: the peak is found where
// it is, in points, whatever the spacing.
TEST_F(EngineEventsTest, ScansVeryCloseTogether) {
  const struct {
    double dt;                // minutes between scans
    uint16_t widthTenths;     // expected peak width, tenths of a second
  } cases[] = {{1e-4, 50}, {1e-7, 50}, {1e-5, 65535}, {1e-8, 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dt << " min, width " << c.widthTenths);
    // A peak of ten points' sigma at point 150 of 300.
    const Gauss peak{1.0 + 150 * c.dt, 20000, 10 * c.dt};
    WriteRun(300, [&](double t) { return peak.At(t); }, 20, 1e12, 7, c.dt);
    STRUCT_DH_GLOBAL_PARAMS g;
    InitGlobalParams(&g);
    g.peakWidthTenths = c.widthTenths;
    g.peakSizeReject = 0;
    SetGlobal(g);
    ASSERT_EQ(Run(), 1);
    const auto r = Results();
    ASSERT_EQ(r.size(), 1u);
    // Within three scans, or what a stored (single-precision) time tells.
    EXPECT_NEAR(r[0].retentionTime, 1.0 + 150 * c.dt, std::max(3 * c.dt, 2.5e-7));
  }
}

TEST_F(EngineEventsTest, SaturatedAndBadTraces) {
  // A clipped peak still comes out with its apex on the plateau.
  WriteRun(300, ThreePeaks, 20, 15000);
  ASSERT_EQ(Run(), 1);
  auto r = Results();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NEAR(r[0].retentionTime, 2.0, 0.03);
  EXPECT_LT(+r[0].area, kA.Area());

  // A flat trace: no peaks, the error log says so, the run still counts.
  WriteRun(300, [](double) { return 0.0; }, 0);
  ASSERT_EQ(Run(), 1);
  EXPECT_TRUE(Results().empty());
  auto errors = PeakSearchErrors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), 2), errors.end());

  // Four points cannot be integrated.
  WriteRun(4, ThreePeaks);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Results().empty());
  errors = PeakSearchErrors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), 1), errors.end());

  // Events out of order, overlapping, reversed or outside the run.
  WriteRun(300, ThreePeaks);
  SetEvents({Range(1, 3.9, 4.2), Range(1, 3.8, 4.0), Range(2, 2.5, 2.4), Point(11, 99.0, 5), Point(0, 1.2, 0)});
  ASSERT_EQ(Run(), 1);
  r = Results();
  ASSERT_EQ(r.size(), 2u);  // C inhibited
  errors = PeakSearchErrors();
  for (uint16_t code : {4, 5, 6}) EXPECT_NE(std::find(errors.begin(), errors.end(), code), errors.end()) << code;

  // No data at all, and bad arguments.
  EXPECT_EQ(RunDataHandling(nullptr, nullptr, nullptr, "C:\\TEMP\\none.kms", nullptr, "1", 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(RunDataHandling(nullptr, nullptr, nullptr, nullptr, nullptr, "1", 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(RunDataHandling(nullptr, nullptr, nullptr, path_, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), 0);
}

}  // namespace

namespace {

TEST_F(EngineEventsTest, TheMethodsFilterIsApplied) {
  // A one-scan spike at 2.5 minutes.
  auto spiked = [](double t) { return ThreePeaks(t) + (std::fabs(t - 2.5) < 0.5 * kDt ? 30000.0 : 0.0); };
  auto nearSpike = [](const std::vector<STRUCT_DH_RESULT>& r) {
    for (const auto& x : r)
      if (std::fabs(x.retentionTime - 2.5) < 0.05) return true;
    return false;
  };
  WriteRun(300, spiked);
  ASSERT_EQ(Run(), 1);
  EXPECT_TRUE(nearSpike(Results()));
  STRUCT_DH_GLOBAL_PARAMS g;
  InitGlobalParams(&g);
  g.peakWidthTenths = 50;
  g.peakSizeReject = 0;
  g.spikeFactor = 3.0f;
  g.smoothingKind = 2;
  g.smoothingHalfWidth = 2;
  SetGlobal(g);
  ASSERT_EQ(Run(), 1);
  const auto r = Results();
  EXPECT_FALSE(nearSpike(r));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NEAR(r[2].area / kC.Area(), 1.0, 0.02);
}

TEST_F(EngineEventsTest, DamagedMethodTablesStopTheRun) {
  WriteRun(300, ThreePeaks);
  const std::string name = "PeakTable.0014.0003.1";
  HSECTION s = CreateSection(path_, name.c_str(), nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(WriteSection(s, "damaged", 7), 7u);
  ASSERT_TRUE(CloseSection(s));
  EXPECT_EQ(Run(), 0);
  const auto errors = PeakSearchErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], 9);
  char text[81];
  EXPECT_TRUE(GetDHErrorText(9, text, sizeof text));
}

}  // namespace

namespace {

// More peaks than the 16-bit lists can count: the lists fill up, the error
// log says so, what was written stays consistent.
TEST_F(EngineEventsTest, FullListsAreReportedNotOverrun) {
  const double spacing = 10 * kDt, sigma = 1.2 * kDt;  // peaks cover half the points
  WriteRun(3000, [&](double t) {
    const double k = std::round((t - 1.0) / spacing);
    const double d = t - (1.0 + k * spacing);
    return k > 0 ? 5000 * std::exp(-0.5 * d * d / (sigma * sigma)) : 0.0;
  });
  STRUCT_DH_GLOBAL_PARAMS g;
  InitGlobalParams(&g);
  g.peakWidthTenths = 30;
  g.peakSizeReject = 0;
  SetGlobal(g);
  std::vector<STRUCT_DH_COMPOUND> compounds(40);
  HDHTABLE table = CreateCompoundTable(path_, kEventsId, kEventsAddress, "1");
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < compounds.size(); ++i) {
    STRUCT_DH_COMPOUND& c = compounds[i];
    std::memset(&c, 0, sizeof c);
    std::snprintf(c.name, sizeof c.name, "C%zu", i + 1);
    c.retentionTime = 20000;
    c.massList.kind = 4;
    c.massList.count = 1;
    c.massList.ranges[0] = {0, 100.0, 100.0};
    c.massList.massWindow = 0.5;
    ASSERT_TRUE(AppendDHRecord(table, &c));
  }
  FreeDHRecordSet(table);
  ASSERT_EQ(Run(), 1);
  const auto errors = PeakSearchErrors();
  EXPECT_NE(std::find(errors.begin(), errors.end(), 3), errors.end());
  const auto results = Results();
  EXPECT_GT(results.size(), 10000u);
  const auto points = Table<DH_POINT>(OpenDHPointTable(path_, kEventsId, kEventsAddress, "1"));
  EXPECT_LE(points.size(), 32767u);
  HDHTABLE bl = OpenDHBaselineList(path_, kEventsId, kEventsAddress, "1");
  ASSERT_NE(bl, nullptr);
  for (int16_t i = 0; i < CountDHBaselines(bl); ++i) {
    DH_BASELINE b;
    ASSERT_TRUE(ReadDHBaseline(bl, i, &b, 1));
    ASSERT_GE(b.startEvent, 1);
    ASSERT_LE(size_t(b.endEvent), points.size());
  }
  FreeDHRecordSet(bl);
}

// Exponentially modified Gaussian, tau 0 a Gaussian; not normalised.
double Emg(double x, double sigma, double tau) {
  if (tau <= 0) return std::exp(-0.5 * x * x / (sigma * sigma));
  const double z = (sigma / tau - x / sigma) / std::sqrt(2.0);
  return 0.5 / tau * std::exp(0.5 * sigma * sigma / (tau * tau) - x / tau) * std::erfc(z);
}

struct ShapeCase {
  const char* name;
  double sigma, tau;   // minutes
  double slope;        // baseline counts per minute
  double level;        // baseline counts; 0: the noise is clipped at zero
};

// Eight peaks of one shape a run, at S/N 10 and 100 (height over the noise
// of 20 counts): found where they are, their areas unbiased and within what
// the noise allows, their ends where the signal is back at the baseline.
TEST_F(EngineEventsTest, PeakShapesAtLowAndHighSignalToNoise) {
  const ShapeCase cases[] = {
      {"narrow", 0.025, 0, 0, 1000},
      {"broad", 0.1, 0, 0, 1000},
      {"sloping baseline", 0.05, 0, 600, 1000},
      {"tailing", 0.04, 0.06, 0, 1000},
      {"noise clipped at zero", 0.05, 0, 0, 0},
  };
  for (const ShapeCase& c : cases) {
    // The shape's top, area and width at half height, on a fine grid.
    double top = 0, area = 0, left = 1e9, right = -1e9;
    const double step = c.sigma / 200;
    for (double x = -8 * c.sigma; x < 8 * c.sigma + 30 * c.tau; x += step) top = std::max(top, Emg(x, c.sigma, c.tau));
    for (double x = -8 * c.sigma; x < 8 * c.sigma + 30 * c.tau; x += step) {
      const double v = Emg(x, c.sigma, c.tau) / top;
      area += v * step * 60.0;
      if (v >= 0.5) left = std::min(left, x), right = std::max(right, x);
    }
    for (double sn : {10.0, 100.0}) {
      SCOPED_TRACE(testing::Message() << c.name << ", S/N " << sn);
      const double height = 20 * sn;
      std::vector<double> apexes;
      for (int k = 0; k < 8; ++k) {
        // The apex of the shape lies after its centre when it tails.
        double best = 0, at = 0;
        for (double x = -c.sigma; x < c.sigma + 3 * c.tau; x += step)
          if (Emg(x, c.sigma, c.tau) > best) best = Emg(x, c.sigma, c.tau), at = x;
        apexes.push_back(1.6 + 1.2 * k + at + 0.37 * kDt * k);  // off the scan grid
      }
      double sumError = 0, sumAbsError = 0, worst = 0, reach = 0;
      int found = 0, measured = 0;
      for (uint32_t seed : {7u, 8u}) {
        WriteRun(
            660,
            [&](double t) {
              double v = c.level - 1000 + c.slope * (t - 1.0);
              for (int k = 0; k < 8; ++k) v += height * Emg(t - (1.6 + 1.2 * k + 0.37 * kDt * k), c.sigma, c.tau) / top;
              return v;
            },
            20, 1e12, seed);
        STRUCT_DH_GLOBAL_PARAMS g;
        InitGlobalParams(&g);
        g.peakWidthTenths = uint16_t(std::lround((right - left) * 600.0));
        g.peakSizeReject = 0;
        SetGlobal(g);
        ASSERT_EQ(Run(), 1);
        const auto r = Results();
        for (double a : apexes) {
          const STRUCT_DH_RESULT* p = nullptr;
          for (const auto& x : r)
            if (std::fabs(x.retentionTime - a) < c.sigma + 2 * kDt) p = &x;
          if (!p) continue;
          ++found;
          const double e = p->area / (height * area) - 1;
          sumError += e, sumAbsError += std::fabs(e), worst = std::max(worst, std::fabs(e)), ++measured;
          // How far the ends lie from the apex, in widths at half height.
          reach = std::max(reach, (DHRawToMinutes(p->endRawTime) - a) / (right - left));
          reach = std::max(reach, (a - DHRawToMinutes(p->startRawTime)) / (right - left));
        }
      }
      const double bias = sumError / std::max(1, measured), mean = sumAbsError / std::max(1, measured);
      std::printf("%s S/N %.0f: found %d/16, bias %.2f %%, mean error %.2f %%, worst %.2f %%, ends within %.2f widths\n",
                  c.name, sn, found, 100 * bias, 100 * mean, 100 * worst, reach);
      EXPECT_EQ(found, 16);
      if (sn < 50) {
        EXPECT_LT(mean, 0.09);
        // Noise clipped at zero lifts the level beside the peak above the
        // one under it (where nothing is clipped): a few percent low.
        EXPECT_LT(std::fabs(bias), c.level > 0 ? 0.03 : 0.07);
      } else {
        EXPECT_LT(worst, 0.025);
        EXPECT_LT(std::fabs(bias), 0.01);
      }
      // The ends lie where the signal is back at its baseline, not at the
      // lowest point two widths away: within two and a half widths of the
      // apex (a tail reaches further).
      EXPECT_LT(reach, c.tau > 0 ? 4.0 : 2.5);
    }
  }
}

}  // namespace

namespace {

using testing_support::AreaAboveLine;
using testing_support::TraceAt;

// Where the user moved a peak's start and a valley in the stored events,
// the engine integrates from there: each peak of an edited segment above
// the line through the trace at the segment's ends, marked as placed by
// the user, its events keeping the user's marks; an untouched peak and an
// integration without edits come out as the engine finds them.
TEST_F(EngineEventsTest, EditedBoundariesAreKeptWhereTheUserPutThem) {
  const Gauss a{2.0, 20000, 0.04}, b{2.2, 15000, 0.04}, c{3.5, 30000, 0.05}, d{4.5, 25000, 0.05};
  WriteRun(300, [&](double t) { return a.At(t) + b.At(t) + c.At(t) + d.At(t); });
  ASSERT_EQ(Run(), 1);
  const auto before = Results();
  ASSERT_EQ(before.size(), 4u);
  std::vector<DH_PEAK_EVENT> events;
  HDHTABLE h = OpenDHEventListReadOnly(path_, kEventsId, kEventsAddress, "1");
  ASSERT_NE(h, nullptr);
  events.resize(size_t(CountDHEvents(h)));
  for (size_t i = 0; i < events.size(); ++i) ASSERT_TRUE(ReadDHEvent(h, int16_t(i), &events[i], 1, 1.0f));
  FreeDHRecordSet(h);
  auto eventAt = [&](uint32_t code, double near) {
    int best = -1;
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].code == code &&
          (best < 0 || std::fabs(DHRawToMinutes(events[i].rawTime) - near) <
                           std::fabs(DHRawToMinutes(events[size_t(best)].rawTime) - near)))
        best = int(i);
    return best;
  };
  const int pairStart = eventAt(DH_POINT_START, 1.9), valley = eventAt(DH_POINT_VALLEY, 2.1),
            pairEnd = eventAt(DH_POINT_END, 2.3), cStart = eventAt(DH_POINT_START, 3.4), cEnd = eventAt(DH_POINT_END, 3.6);
  ASSERT_TRUE(pairStart >= 0 && valley >= 0 && pairEnd >= 0 && cStart >= 0 && cEnd >= 0);
  // Off the scans: the boundaries lie between points.
  auto move = [&](int i, double to) {
    DH_PEAK_EVENT& e = events[size_t(i)];
    e.edited = 1;
    e.originalRawTime = e.rawTime;
    e.originalValue = e.value;
    e.rawTime = DHMinutesToRaw(to);
    e.value = float(TraceAt(times_, values_, to));
    return DHRawToMinutes(e.rawTime);
  };
  const double v = move(valley, DHRawToMinutes(events[size_t(valley)].rawTime) - 0.0213);
  const double cs = move(cStart, (DHRawToMinutes(events[size_t(cStart)].rawTime) + c.rt) / 2 + 0.0041);
  const uint32_t cOriginal = events[size_t(cStart)].originalRawTime;
  auto store = [&] {
    HDHTABLE w = CreateDHEventList(path_, kEventsId, kEventsAddress, "1");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WriteDHEvent(w, 0, events.data(), int16_t(events.size()), 1.0f));
    FreeDHRecordSet(w);
  };
  store();
  ASSERT_EQ(Run(), 1);
  const auto after = Results();
  ASSERT_EQ(after.size(), 4u);
  const double s1 = DHRawToMinutes(events[size_t(pairStart)].rawTime), e1 = DHRawToMinutes(events[size_t(pairEnd)].rawTime);
  const double e2 = DHRawToMinutes(events[size_t(cEnd)].rawTime);
  const double y = TraceAt(times_, values_, s1), z = TraceAt(times_, values_, e1);
  const double yc = TraceAt(times_, values_, cs), zc = TraceAt(times_, values_, e2);
  const struct {
    const char* name;
    const STRUCT_DH_RESULT& r;
    double expected;
  } cases[] = {
      {"first of the pair", after[0], AreaAboveLine(times_, values_, s1, v, s1, y, e1, z)},
      {"second of the pair", after[1], AreaAboveLine(times_, values_, v, e1, s1, y, e1, z)},
      {"start moved", after[2], AreaAboveLine(times_, values_, cs, e2, cs, yc, e2, zc)},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(+k.r.user, 1) << k.name;
    EXPECT_NEAR(k.r.area, k.expected, 2e-6 * k.expected) << k.name;
  }
  // The valley moved earlier: the first peak lost what the second gained.
  EXPECT_LT(+after[0].area, +before[0].area);
  EXPECT_GT(+after[1].area, +before[1].area);
  EXPECT_LT(+after[2].area, +before[2].area);
  EXPECT_EQ(+after[3].user, 0);
  EXPECT_EQ(+after[3].area, +before[3].area);
  // The new events keep the user's start with where integration had put it.
  h = OpenDHEventListReadOnly(path_, kEventsId, kEventsAddress, "1");
  ASSERT_NE(h, nullptr);
  bool kept = false;
  for (int16_t i = 0; i < CountDHEvents(h); ++i) {
    DH_PEAK_EVENT e;
    ASSERT_TRUE(ReadDHEvent(h, i, &e, 1, 1.0f));
    if (e.rawTime == DHMinutesToRaw(cs)) kept = e.edited == 1 && e.originalRawTime == cOriginal;
  }
  FreeDHRecordSet(h);
  EXPECT_TRUE(kept);
  // Run again over its own results: the same user's peaks.
  ASSERT_EQ(Run(), 1);
  const auto again = Results();
  ASSERT_EQ(again.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(+again[i].area, +after[i].area) << i;
  // Without edits the stored integration is not kept.
  for (DH_PEAK_EVENT& e : events) e.edited = 0;
  store();
  ASSERT_EQ(Run(), 1);
  const auto plain = Results();
  ASSERT_EQ(plain.size(), 4u);
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(+plain[i].user, 0) << i;
    EXPECT_EQ(+plain[i].area, +before[i].area) << i;
  }
}

// The run table keeps the rows of other runs. A run whose reads fail (its
// data, its method, its data file's name or the run table itself) fails as
// a read and leaves the file as it was; never a run table without the
// other run's row. Each try runs on a copy the readers have not seen.
TEST_F(EngineEventsTest, ARunWhoseReadFailsKeepsTheOtherRunsOrStoresNothing) {
  const Gauss a{3.0, 20000, 0.05};
  WriteRun(240, [&](double t) { return a.At(t); });
  // The data file's name as the run records it.
  const auto putRunFileName = [&](const char* name) {
    HSECTION s = CreateSection(path_, "MSFileSpec", nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(WriteSection(s, name, uint32_t(std::strlen(name) + 1)), std::strlen(name) + 1);
    ASSERT_TRUE(CloseSection(s));
  };
  putRunFileName("C:\\Data\\OTHER.KMS");
  ASSERT_EQ(Run(), 1);
  putRunFileName("C:\\Data\\TRACE.KMS");
  const char* const source = path_;
  const auto rows = [&](const char* file) {
    std::string out;
    for (const DH_RUN_ROW& r : Table<DH_RUN_ROW>(OpenDHRunTable(file, kEventsId, kEventsAddress, "1")))
      out += std::string(r.name, strnlen(r.name, sizeof r.name)) + " " + std::to_string(+r.peakCount) + ";";
    return out;
  };
  testing_support::FreshCopies copy(source, "C:\\TEMP\\try");
  // What the last try left, checked with no failure planned.
  int last = -1;
  const auto check = [&] {
    if (last < 0) return;
    EXPECT_EQ(rows(copy.c_str()), last ? "OTHER.KMS 1;TRACE.KMS 1;" : "OTHER.KMS 1;") << "try run " << last;
    last = -1;
  };
  testing_support::EveryReadFails(
      [&] {
        path_ = copy.c_str();
        const int32_t ran = Run();
        path_ = source;
        last = ran;
        if (ran == 0) {
          EXPECT_TRUE(DHLastRunFailed());
          EXPECT_TRUE(DHLastRunReadFailed());
          return testing_support::ReadTry{true, ""};
        }
        return testing_support::ReadTry{false, std::to_string(ran)};
      },
      {1, 4096, 65536},
      [&] {
        check();
        copy.Next();
      });
  check();
}

// A run's time stamp read from its row: found, no such row, or results
// that could not be read; never "no such row" for a row not read.
TEST_F(EngineEventsTest, ARunTimeStampNotReadIsNoRowMissing) {
  const Gauss a{3.0, 20000, 0.05};
  WriteRun(240, [&](double t) { return a.At(t); });
  ASSERT_EQ(Run(), 1);
  int32_t stamp = 0;
  EXPECT_EQ(GetDHRunTimeStampEx("C:\\TEMP\\none.kms", kEventsId, kEventsAddress, "1", nullptr, 0, &stamp), 0);
  EXPECT_EQ(GetDHRunTimeStampEx(path_, kEventsId, kEventsAddress, "2", nullptr, 0, &stamp), 0);
  testing_support::FreshCopies copy(path_, "C:\\TEMP\\stamp");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        testing_support::ReadTry t;
        for (const char* name : {"TRACE.KMS", "OTHER.KMS", static_cast<const char*>(nullptr)}) {
          int32_t at = -7;
          const int32_t found = GetDHRunTimeStampEx(copy.c_str(), kEventsId, kEventsAddress, "1", name, 0, &at);
          if (found < 0) {
            EXPECT_EQ(at, -7);  // nothing given for a row not read
            t.failed = true;
            return t;
          }
          t.output += std::to_string(found) + " " + (found > 0 ? std::to_string(at != 0) : "-") + ";";
        }
        return t;
      },
      {1, 4096, 65536}, [&] { copy.Next(); });
  EXPECT_EQ(whole, "1 1;0 -;1 1;");
}

// The user's integration put into a working file for the engine to keep:
// put whole, or a failure; never "nothing to keep" for an integration that
// could not be read (integrated afresh, the user's edits would be lost).
TEST_F(EngineEventsTest, AUserIntegrationNotReadIsNoneToKeepOnlyInName) {
  const Gauss a{3.0, 20000, 0.05};
  WriteRun(240, [&](double t) { return a.At(t); });
  ASSERT_EQ(Run(), 1);
  const char* target = "C:\\TEMP\\keep.kms";
  ASSERT_TRUE(CreateSectionFileAtPath(target, 1, 0, 3));
  testing_support::FreshCopies copy(path_, "C:\\TEMP\\keepfrom");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        const int32_t put = PutDHUserIntegrationEx(target, copy.c_str(), kEventsId, kEventsAddress, "1", TRUE);
        if (put < 0) return testing_support::ReadTry{true, ""};
        return testing_support::ReadTry{false, std::to_string(put)};
      },
      {1, 4096, 65536}, [&] { copy.Next(); });
  EXPECT_EQ(whole, "1");
  HDHTABLE ev = OpenDHEventListReadOnly(target, kEventsId, kEventsAddress, "1");
  EXPECT_EQ(CountDHEvents(ev), 3);  // one peak's start, apex and end
  if (ev) FreeDHRecordSet(ev);
}

}  // namespace

namespace {

// The result header and the intensity scale read back: read, no results,
// or results that could not be read; never "none" for results not read.
TEST_F(EngineEventsTest, AResultHeaderOrScaleNotReadIsNoResultsOnlyInName) {
  const Gauss a{3.0, 20000, 0.05};
  WriteRun(240, [&](double t) { return a.At(t); });
  ASSERT_EQ(Run(), 1);
  DH_RESULT_HEADER header{};
  float scale = -1;
  EXPECT_EQ(ReadDHResultHeaderEx("C:\\TEMP\\none.kms", kEventsId, kEventsAddress, "1", &header), 0);
  EXPECT_EQ(GetDHIntensityScaleEx("C:\\TEMP\\none.kms", kEventsId, kEventsAddress, "1", &scale), 0);
  EXPECT_EQ(ReadDHResultHeaderEx(path_, kEventsId, kEventsAddress, "2", &header), 0);
  EXPECT_EQ(GetDHIntensityScaleEx(path_, kEventsId, kEventsAddress, "2", &scale), 0);
  EXPECT_EQ(scale, -1.0f);
  DH_RESULT_HEADER expected{};
  ASSERT_TRUE(ReadDHResultHeader(path_, kEventsId, kEventsAddress, "1", &expected));
  float expectedScale = 0;
  ASSERT_TRUE(GetDHIntensityScale(path_, kEventsId, kEventsAddress, "1", &expectedScale));
  testing_support::FreshCopies copy(path_, "C:\\TEMP\\header");
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        DH_RESULT_HEADER h{};
        float s = -1;
        const int32_t headerRead = ReadDHResultHeaderEx(copy.c_str(), kEventsId, kEventsAddress, "1", &h);
        const int32_t scaleRead = headerRead < 0 ? -1 : GetDHIntensityScaleEx(copy.c_str(), kEventsId, kEventsAddress, "1", &s);
        if (headerRead < 0 || scaleRead < 0) return testing_support::ReadTry{true, ""};
        return testing_support::ReadTry{
            false, std::to_string(headerRead) + " " + std::to_string(std::memcmp(&h, &expected, sizeof h) == 0) + " " +
                       std::to_string(scaleRead) + " " + std::to_string(s == expectedScale)};
      },
      {1, 4096, 65536}, [&] { copy.Next(); });
  EXPECT_EQ(whole, "1 1 1 1");
}

// The working file's own integration removed so that the engine integrates
// afresh: removed, or a failure; never "removed" while it may be left.
TEST_F(EngineEventsTest, AnIntegrationThatMayBeLeftBehindIsNoneRemovedOnlyInName) {
  const Gauss a{3.0, 20000, 0.05};
  WriteRun(240, [&](double t) { return a.At(t); });
  ASSERT_EQ(Run(), 1);
  const char* target = "C:\\TEMP\\own.kms";
  char events[80] = {};
  ASSERT_TRUE(BuildDHSectionName(events, "PeakEvents", kEventsId, kEventsAddress, "1"));
  for (int at = 1; at <= 2; ++at) {
    SCOPED_TRACE("look " + std::to_string(at));
    ASSERT_TRUE(CreateSectionFileAtPath(target, 1, 0, 3));
    ASSERT_EQ(PutDHUserIntegrationEx(target, path_, kEventsId, kEventsAddress, "1", TRUE), 1);
    ASSERT_EQ(SectionThere(target, events), 1);
    win::faults::PlanLookupFailure(at, true);
    const int32_t removed = PutDHUserIntegrationEx(target, nullptr, kEventsId, kEventsAddress, "1", FALSE);
    win::faults::PlanLookupFailure(0);
    EXPECT_EQ(removed, -2);
    EXPECT_EQ(PutDHUserIntegrationEx(target, nullptr, kEventsId, kEventsAddress, "1", FALSE), 0);
    EXPECT_EQ(SectionThere(target, events), 0);
    DeleteFileA(target);
  }
}

}  // namespace
