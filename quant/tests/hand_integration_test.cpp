// Integration corrected by hand reaching the results: the peak the user
// drew in a compound's run file handed to the manual quantitation, edits
// saved into the data file's own integration kept when it is quantitated
// again, and "U" on every result the user placed. The edits are made as a
// user makes them, with the mouse in the integration-event editing control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "holbrin/holbrin.h"
#include "plotengine/peak_events.h"
#include "quant/compound_integration.h"
#include "quant/compound_method.h"
#include "quant/peak_flags.h"
#include "quant/processed_files.h"
#include "quant/quantitation_run.h"
#include "quant/results_sections.h"
#include "quant_run_support.h"
#include "quant_test_support.h"
#include "quorna/quorna.h"
#include "specialctl/event_edit_control.h"
#include "testing/trace_area.h"
#include "uikit/overlay_messages.h"
#include "win/win_paths.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

using namespace quant_test;
using namespace quant_run;

constexpr char kHandMethod[] = "C:\\Data\\HAND.MTH";
constexpr char kHandSample[] = "C:\\Data\\HAND.KMS";

std::vector<std::string>* g_said = nullptr;

LRESULT CALLBACK Collect(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  static UINT error = RegisterWindowMessageA("WM_MORVEX_ERROR");
  if (g_said && msg == error) {
    g_said->push_back(reinterpret_cast<const char*>(l));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, w, l);
}

// A trace as the engine reads it: the scans of one time summed.
struct Trace {
  std::vector<double> t, v;
};

// The trace from a to b above the line through the trace at s and e.
double AreaAboveBaseline(const Trace& tr, double a, double b, double s, double e) {
  return testing_support::AreaAboveLine(tr.t, tr.v, a, b, s, testing_support::TraceAt(tr.t, tr.v, s), e,
                                        testing_support::TraceAt(tr.t, tr.v, e));
}

// The compound's quantitation-ion trace over its window, as the method
// has the engine read it.
Trace IonTraceOf(const char* sample, const char* methodFile, uint16_t id, uint16_t address,
                 const STRUCT_DH_COMPOUND& c) {
  Trace tr;
  CMPD_WINDOW_LIMITS limits;
  MORVEX_GetCmpdWindowLimits(&c, &limits);
  HMSDATA ms = OpenMSData(sample, "MSData", 0);
  EXPECT_NE(ms, nullptr);
  if (!ms) return tr;
  MS_TRACE_REQUEST request{};
  request.kind = MS_TRACE_BY_TIMES;
  request.times.from = std::min(limits.low, limits.secondLow) - 0.5;
  request.times.to = std::max(limits.high, limits.secondHigh) + 0.5;
  STRUCT_MASS_LIST masses;
  STRUCT_CHAN_LIST channels;
  std::memcpy(&masses, &c.massList, sizeof masses);
  std::memcpy(&channels, &c.chanList, sizeof channels);
  void* block = nullptr;
  const uint32_t n = ReadMSTrace(ms, &request, &channels, &masses, &block);
  CloseMSData(ms);
  for (uint32_t i = 0; block && i < n; ++i) {
    double t, v;
    MSTracePointAt(block, i, &t, &v);
    if (!tr.t.empty() && t <= tr.t.back()) {
      if (t == tr.t.back()) tr.v.back() += v;
      continue;
    }
    tr.t.push_back(t);
    tr.v.push_back(v);
  }
  if (block) FreeMSTrace(block);
  // The method smooths what it integrates: quadratic Savitzky-Golay over
  // 2h + 1 points, weights (3(3h^2 + 3h - 1) - 15 j^2) / ((2h - 1)(2h + 1)(2h + 3)),
  // kept as whole counts, none below 0.
  STRUCT_DH_GLOBAL_PARAMS g{};
  HDHTABLE t = OpenGlobalTable(methodFile, id, address, "1");
  EXPECT_TRUE(t && ReadGlobalTable(t, &g));
  if (t) {
    EXPECT_TRUE(CloseSection(t));
  }
  EXPECT_TRUE(g.smoothingKind == 0 || g.smoothingKind == 2);
  const int h = g.smoothingKind == 2 ? g.smoothingHalfWidth : 0;
  if (h <= 0) return tr;
  Trace out = tr;
  for (size_t i = size_t(h); i + size_t(h) < tr.v.size(); ++i) {
    double sum = 0;
    for (int j = -h; j <= h; ++j)
      sum += (3.0 * (3 * h * h + 3 * h - 1) - 15.0 * j * j) / ((2 * h - 1) * (2 * h + 1) * (2 * h + 3)) *
             tr.v[size_t(int(i) + j)];
    out.v[i] = std::max(0.0, std::floor(sum + 0.5));
  }
  return out;
}

// A file's stored integration: its events, and its baseline segments
// (skims left out) as the indexes of their first and last events.
struct StoredIntegration {
  std::vector<DH_PEAK_EVENT> events;
  std::vector<std::pair<int, int>> segments;
};
StoredIntegration ReadIntegration(const char* file, uint16_t id, uint16_t address) {
  StoredIntegration out;
  if (HDHTABLE h = OpenDHEventListReadOnly(file, id, address, "1")) {
    out.events.resize(size_t(std::max<int16_t>(CountDHEvents(h), 0)));
    for (size_t i = 0; i < out.events.size(); ++i) ReadDHEvent(h, int16_t(i), &out.events[i], 1, 1.0f);
    FreeDHRecordSet(h);
  }
  HDHTABLE h = OpenDHBaselineList(file, id, address, "1");
  for (int16_t i = 0; h && i < CountDHBaselines(h); ++i) {
    DH_BASELINE b;
    if (!ReadDHBaseline(h, i, &b, 1) || b.code == 2) continue;
    const int s = b.startEvent - 1, e = b.endEvent - 1;
    if (s >= 0 && e >= s && e < int(out.events.size())) out.segments.push_back({s, e});
  }
  if (h) FreeDHRecordSet(h);
  return out;
}

// An edited integration as the control saved it: the segment around a
// time (its start and end) and the boundaries of the peak there.
struct Segment {
  bool found = false;
  double start = 0, end = 0, from = 0, to = 0;
};

class HandIntegrationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    g_said = &said_;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Collect;
    wc.lpszClassName = "HandIntegrationProbe";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "HandIntegrationProbe", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    Design d;
    MethodPlan plan;
    ASSERT_TRUE(WriteUncalibratedMethod(kHandMethod, d, plan, &method_));
    ASSERT_TRUE(Calibrate(window_, kHandMethod, d, method_, "C:\\Data", plan.levels));
    SampleSpec s;
    s.amounts = {4, 9, 16, 25};
    msfix::RunTruth truth;
    ASSERT_TRUE(quant_accuracy::WriteSample(kHandSample, d, s, method_, &truth));
    ASSERT_TRUE(Quantitate(window_, kHandSample, kHandMethod, SAMPLE_ANALYSIS));
    said_.clear();
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    win::script::PumpUntilIdle();
    g_said = nullptr;
    EngineTest::TearDown();
  }
  bool Said(const std::string& text) const {
    return std::find(said_.begin(), said_.end(), "   " + text) != said_.end();
  }
  size_t TempFiles() const {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(win::paths::ToHost("C:\\TEMP"))) n += e.is_regular_file();
    return n;
  }
  STRUCT_DH_COMPOUND Compound(int32_t i) const {
    STRUCT_DH_COMPOUND c{};
    HDHTABLE t = OpenDHRecordSet(kHandMethod, method_.moduleId, method_.moduleAddress, "1");
    EXPECT_NE(t, nullptr);
    if (t) {
      EXPECT_TRUE(GetDHRecord(t, i, &c));
      FreeDHRecordSet(t);
    }
    return c;
  }
  BOOL Manual(char* runFile, int16_t compound, int16_t mode) {
    uint8_t options[QUANT_OPTIONS_SIZE];
    Options(options, SAMPLE_ANALYSIS, 0);
    return DoTolmarManualQuantitationEx1(window_, runFile, kHandSample, kHandSample, kHandMethod, options, compound, compound,
                                         mode, 0.0, 0);
  }
  // The compound's quantitation-ion trace over its window.
  Trace IonTrace(const STRUCT_DH_COMPOUND& c) const {
    return IonTraceOf(kHandSample, kHandMethod, method_.moduleId, method_.moduleAddress, c);
  }
  // A user's edit in the editing control over file, shown between from
  // and to: the start mark of the integrated peak under time dragged dx
  // pixels along the plot, then saved. What the file holds afterwards.
  Segment MoveStart(const char* file, double time, double from, double to, int dx) {
    Segment out;
    HWND w = CreateWindowExA(0, "KELT_OP2", "", WS_CHILD | WS_VISIBLE, 0, 0, 900, 520, window_,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    if (!w) return out;
    auto* c = static_cast<CCtlOPlot2*>(static_cast<CCtlOPlot*>(GetPropA(w, "X")));
    STRUCT_OPLOT_DISPLAY_FILE display{};
    std::snprintf(display.path, sizeof display.path, "%s", file);
    EXPECT_EQ(SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&display)), 1);
    SVW_OVERLAY* o = c->m_pOverlay;
    OPLOT_UpdateOverlayPlots(o, from, to);
    OVERLAY_SCALE_BLOCK& s = o->tail.scales;
    s.commonLow = s.commonHigh = s.rightLow = s.rightHigh = 0;
    for (int i = 0; i < OVERLAY_SLOTS; ++i) s.plotLow[i] = s.plotHigh[i] = 0;
    SendMessageA(w, OPM_NEWTIMERANGE, 0, reinterpret_cast<LPARAM>(o));
    STRUCT_OP2_READ_REQUEST q{};
    std::snprintf(q.path, sizeof q.path, "%s", file);
    EXPECT_EQ(SendMessageA(w, OP2M_LOADPEAKEVENTS, 0, reinterpret_cast<LPARAM>(&q)), 1);
    SendMessageA(w, OP2M_SETEDITMODE, 0, 2);
    InvalidateRect(w, nullptr, FALSE);
    win::script::PumpUntilIdle();
    const STRUCT_OPLOT_DRAW_EVENTS* r = c->SlotEvents(0);
    int picked = -1;
    for (int b = 0; r && b < r->baselineCount; ++b)
      if (r->baselines[b].startTime <= time && time <= r->baselines[b].endTime && r->baselines[b].startHandle.drawn &&
          (picked < 0 || r->baselines[b].endTime - r->baselines[b].startTime <
                             r->baselines[picked].endTime - r->baselines[picked].startTime))
        picked = b;
    EXPECT_GE(picked, 0) << "no peak start drawn under " << time;
    if (picked >= 0) {
      const STRUCT_OPLOT_BASELINE& b = r->baselines[picked];
      const POINT at{b.startHandle.x + c->m_plotLeft, b.startHandle.y + c->m_plotTop};
      win::script::Drag(w, at, {at.x + dx, at.y}, 3);
      win::script::PumpUntilIdle();
      EXPECT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
      out = SavedSegment(file, time);
    }
    DestroyWindow(w);
    win::script::PumpUntilIdle();
    return out;
  }
  // The edited segment around time as the file holds it.
  Segment SavedSegment(const char* file, double time) const {
    Segment out;
    const StoredIntegration stored = ReadIntegration(file, method_.moduleId, method_.moduleAddress);
    const std::vector<DH_PEAK_EVENT>& events = stored.events;
    for (const auto& [s, e] : stored.segments) {
      const double ts = DHRawToMinutes(events[size_t(s)].rawTime), te = DHRawToMinutes(events[size_t(e)].rawTime);
      bool edited = false;
      for (int k = s; k <= e; ++k) edited = edited || events[size_t(k)].edited;
      if (!(ts <= time && time <= te) || !edited) continue;
      out = {true, ts, te, ts, te};
      for (int k = s + 1; k < e; ++k) {
        if (events[size_t(k)].code & 4) continue;  // an apex
        const double tv = DHRawToMinutes(events[size_t(k)].rawTime);
        if (tv <= time) out.from = std::max(out.from, tv);
        else out.to = std::min(out.to, tv);
      }
    }
    return out;
  }
  // The three result sections hold together (as the host's results check).
  static bool Consistent() {
    STRUCT_RESULTS_HEADER h{};
    const std::vector<STRUCT_RESULT_STEP> steps = ReadSteps(kHandSample, &h);
    const int total = h.countIdentified + h.countMissing + h.countFailed + h.countTIC + h.countDuplicate + h.countUnknown;
    bool ok = total == int(steps.size());
    if (HSECTION q = OpenQualifierDataReadOnly(kHandSample)) {
      ok = ok && CountQualifierCompounds(q) == h.countIdentified + h.countMissing + h.countFailed;
      CloseReadSection(q);
    }
    return ok;
  }

  HWND window_ = nullptr;
  msfix::DHTruth method_;
  std::vector<std::string> said_;
};

// Manual mode: the peak the user drew in the compound's run file becomes
// its result (area above the user's baseline, amount from the curve, "U");
// without such a peak the call fails and the results stay as they were.
TEST_F(HandIntegrationTest, ManualModeTakesThePeakTheUserDrewInTheRunFile) {
  const int16_t k = 3;
  const std::vector<STRUCT_RESULT_STEP> before = ReadSteps(kHandSample);
  ASSERT_GT(before.size(), size_t(k));
  ASSERT_EQ(+before[k].kind, RESULT_KIND_IDENTIFIED);
  const std::vector<uint8_t> results = Bytes(RESULTS_SECTION, kHandSample);
  // No run file, and a run file without an integration: nothing to take.
  EXPECT_FALSE(Manual(nullptr, k, INTEGRATE_MANUAL));
  EXPECT_EQ(Bytes(RESULTS_SECTION, kHandSample), results);
  char empty[MAX_PATH] = {};
  ASSERT_TRUE(MakeTempFileName("RUN", empty));
  EXPECT_FALSE(Manual(empty, k, INTEGRATE_MANUAL));
  EXPECT_EQ(Bytes(RESULTS_SECTION, kHandSample), results);
  EXPECT_TRUE(Consistent());
  DeleteFileA(empty);

  // The compound's processed file, its peak's start moved later by the user.
  STRUCT_DH_COMPOUND c = Compound(k);
  char run[MAX_PATH] = {};
  ASSERT_TRUE(GetProcessedCompoundFile(kHandSample, nullptr, 0, 0, nullptr, &c, run, 1));
  const double apex = before[k].retentionTime;
  const Segment edit = MoveStart(run, apex, apex - 0.3, apex + 0.3, 40);
  ASSERT_TRUE(edit.found);
  ASSERT_GT(+edit.from, before[k].peakStartTime + 0.005);
  ASSERT_TRUE(Manual(run, k, INTEGRATE_MANUAL));
  const std::vector<STRUCT_RESULT_STEP> after = ReadSteps(kHandSample);
  ASSERT_EQ(after.size(), before.size());
  const STRUCT_RESULT_STEP& st = after[k];
  const double expected = AreaAboveBaseline(IonTrace(Compound(k)), edit.from, edit.to, edit.start, edit.end);
  EXPECT_EQ(+st.kind, RESULT_KIND_IDENTIFIED);
  EXPECT_NEAR(+st.area, expected, 1e-5 * expected);
  EXPECT_LT(+st.area, +before[k].area);
  EXPECT_EQ(+st.peakFlag, 'U');
  EXPECT_NE(std::string(st.flagText).find('U'), std::string::npos) << st.flagText;
  // The amount follows the smaller area down the curve.
  EXPECT_GT(+st.amount, 0.0f);
  EXPECT_LT(+st.amount, +before[k].amount);
  for (size_t i = 0; i < after.size(); ++i) {
    if (i != size_t(k)) {
      EXPECT_EQ(+after[i].area, +before[i].area) << i;
    }
  }
  EXPECT_TRUE(Consistent());
  // The run file handed back holds the new integration with the user's mark.
  ASSERT_TRUE(run[0]);
  const Segment kept = SavedSegment(run, apex);
  EXPECT_TRUE(kept.found);
  EXPECT_NEAR(+kept.from, edit.from, 1e-6);
  DeleteFileA(run);
  EXPECT_EQ(TempFiles(), 0u);
}

// Edits saved into the data file's integration are kept when the file is
// quantitated again, and the result they give is flagged "U".
TEST_F(HandIntegrationTest, SavedEditsAreKeptWhenQuantitatingAgain) {
  const int16_t k = 2;
  // The run's own integration, as a processed run holds it.
  char out[MAX_PATH] = {};
  ASSERT_TRUE(GetProcessedChromatogramFile(window_, kHandSample, kHandSample, 0, 0, 0, kHandMethod, nullptr, out, nullptr, 0));
  // Quantitated again without edits: the same results.
  const std::vector<STRUCT_RESULT_STEP> before = ReadSteps(kHandSample);
  ASSERT_TRUE(Quantitate(window_, kHandSample, kHandMethod, SAMPLE_ANALYSIS));
  const std::vector<STRUCT_RESULT_STEP> again = ReadSteps(kHandSample);
  ASSERT_EQ(again.size(), before.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(+again[i].area, +before[i].area) << i;
    EXPECT_NE(+again[i].peakFlag, 'U') << i;
  }

  const double apex = before[k].retentionTime;
  const Segment edit = MoveStart(kHandSample, apex, apex - 0.3, apex + 0.3, 30);
  ASSERT_TRUE(edit.found);
  ASSERT_TRUE(Quantitate(window_, kHandSample, kHandMethod, SAMPLE_ANALYSIS));
  const std::vector<STRUCT_RESULT_STEP> after = ReadSteps(kHandSample);
  ASSERT_EQ(after.size(), before.size());
  const STRUCT_RESULT_STEP& st = after[k];
  const double expected = AreaAboveBaseline(IonTrace(Compound(k)), edit.from, edit.to, edit.start, edit.end);
  EXPECT_NEAR(+st.area, expected, 1e-5 * expected);
  EXPECT_LT(+st.area, +before[k].area);
  EXPECT_EQ(+st.peakFlag, 'U');
  EXPECT_NE(std::string(st.flagText).find('U'), std::string::npos) << st.flagText;
  EXPECT_LT(+st.amount, +before[k].amount);
  for (size_t i = 0; i < after.size(); ++i) {
    if (i != size_t(k)) {
      EXPECT_EQ(+after[i].area, +before[i].area) << i;
    }
  }
  EXPECT_TRUE(Consistent());
  // The edit stays in the data file for the next run.
  EXPECT_TRUE(SavedSegment(kHandSample, apex).found);
  EXPECT_EQ(TempFiles(), 0u);
}

// Results made before steps carried separation codes hold the engine's
// baseline kinds there (0 alone, 1 valley, 2 tangent, 3 horizontal, 4
// forced). A step redone by hand carries a separation code: the other steps
// are brought to that coding with it, so the file never mixes the two.
TEST_F(HandIntegrationTest, AStepRedoneInResultsOfTheOldCodingBringsEveryStepToTheNewOne) {
  const int16_t k = 3;
  auto oldKind = [](int16_t code) -> int16_t {
    switch (code) {
      case DH_SEPARATION_TS: return 2;
      case DH_SEPARATION_MM: return 4;
      case DH_SEPARATION_HF: case DH_SEPARATION_HB: case DH_SEPARATION_HM: return 3;
      case DH_SEPARATION_BV: case DH_SEPARATION_VB: case DH_SEPARATION_VV: return 1;
      default: return 0;
    }
  };
  STRUCT_RESULTS_HEADER h;
  std::vector<STRUCT_RESULT_STEP> before = ReadSteps(kHandSample, &h);
  ASSERT_GT(before.size(), size_t(k));
  EXPECT_EQ(+h.stepCoding, RESULTS_STEP_CODING);
  {
    ASSERT_TRUE(ClaimFileChange(kHandSample));  // as another program writes
    HSECTION s = OpenTolResults(kHandSample);
    ASSERT_NE(s, nullptr);
    h.stepCoding = 0;
    ASSERT_TRUE(WriteTolResults(s, &h));
    for (size_t i = 0; i < before.size(); ++i) {
      before[i].engineBaselineCode = oldKind(before[i].engineBaselineCode);
      // One step of each kind a translation can tell, whatever the run found.
      if (i == 0) before[i].engineBaselineCode = 2;
      if (i == 1) before[i].engineBaselineCode = 4;
      if (i == 2) before[i].engineBaselineCode = 1;
      ASSERT_TRUE(WriteTolResultStep(s, uint16_t(i), &before[i]));
    }
    EXPECT_TRUE(CloseSection(s));
    ReleaseFileChange(kHandSample);
  }
  STRUCT_DH_COMPOUND c = Compound(k);
  char run[MAX_PATH] = {};
  ASSERT_TRUE(GetProcessedCompoundFile(kHandSample, nullptr, 0, 0, nullptr, &c, run, 1));
  const double apex = before[k].retentionTime;
  ASSERT_TRUE(MoveStart(run, apex, apex - 0.3, apex + 0.3, 40).found);
  ASSERT_TRUE(Manual(run, k, INTEGRATE_MANUAL));
  DeleteFileA(run);

  const std::vector<STRUCT_RESULT_STEP> after = ReadSteps(kHandSample, &h);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(+h.stepCoding, RESULTS_STEP_CODING);
  EXPECT_EQ(+after[0].engineBaselineCode, DH_SEPARATION_TS);
  EXPECT_EQ(+after[1].engineBaselineCode, DH_SEPARATION_MM);
  EXPECT_EQ(+after[2].engineBaselineCode, DH_SEPARATION_NONE);  // a valley, ends unknown
  EXPECT_GE(+after[k].engineBaselineCode, DH_SEPARATION_BV);    // the redone peak's own code
  EXPECT_LT(+after[k].engineBaselineCode, kDHSeparationCodeCount);
  for (size_t i = 4; i < after.size(); ++i) {
    const int16_t old = before[i].engineBaselineCode;
    EXPECT_EQ(+after[i].engineBaselineCode, StepSeparationCode(0, old)) << i;
  }
  EXPECT_TRUE(Consistent());
}

}  // namespace

namespace {

using namespace quant_test;
using namespace quant_run;

constexpr char kWater[] = "C:\\Data\\WATER.KMS";
constexpr char kWaterMethod[] = "C:\\Data\\WATER.MTH";

// The processed water run, its integration edited where two compounds
// share a valley and quantitated again.
class SavedValleyEditsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "SavedValleyEditsProbe";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "SavedValleyEditsProbe", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kWater, kWaterMethod, msfix::DHPlan{}, &truth_));
    ASSERT_TRUE(Quantitate(window_, kWater, kWaterMethod, SAMPLE_ANALYSIS));
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    win::script::PumpUntilIdle();
    EngineTest::TearDown();
  }
  std::vector<DH_PEAK_EVENT> Events() const {
    return ReadIntegration(kWater, truth_.moduleId, truth_.moduleAddress).events;
  }
  // The stored valley event nearest a time.
  int ValleyNear(double time) const {
    const std::vector<DH_PEAK_EVENT> events = Events();
    int best = -1;
    for (size_t i = 0; i < events.size(); ++i) {
      if (!(events[i].code & DH_POINT_VALLEY)) continue;
      const double d = std::fabs(DHRawToMinutes(events[i].rawTime) - time);
      if (best < 0 || d < std::fabs(DHRawToMinutes(events[size_t(best)].rawTime) - time)) best = int(i);
    }
    return best;
  }
  // The stored baseline segment holding a time: its start and end.
  bool SegmentAt(double time, double* start, double* end) const {
    const StoredIntegration stored = ReadIntegration(kWater, truth_.moduleId, truth_.moduleAddress);
    bool found = false;
    for (const auto& [s, e] : stored.segments) {
      const double ts = DHRawToMinutes(stored.events[size_t(s)].rawTime);
      const double te = DHRawToMinutes(stored.events[size_t(e)].rawTime);
      if (ts <= time && time <= te) *start = ts, *end = te, found = true;
    }
    return found;
  }
  // The valley event deleted in the editing control, then saved.
  void DeleteValley(int event) {
    HWND w = CreateWindowExA(0, "KELT_OP2", "", WS_CHILD | WS_VISIBLE, 0, 0, 900, 520, window_,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(7)), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    auto* c = static_cast<CCtlOPlot2*>(static_cast<CCtlOPlot*>(GetPropA(w, "X")));
    STRUCT_OPLOT_DISPLAY_FILE display{};
    std::snprintf(display.path, sizeof display.path, "%s", kWater);
    EXPECT_EQ(SendMessageA(w, OP1M_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&display)), 1);
    STRUCT_OP2_READ_REQUEST q{};
    std::snprintf(q.path, sizeof q.path, "%s", kWater);
    EXPECT_EQ(SendMessageA(w, OP2M_LOADPEAKEVENTS, 0, reinterpret_cast<LPARAM>(&q)), 1);
    SendMessageA(w, OP2M_SETEDITMODE, 0, 2);
    c->m_menuValleyEvent = int16_t(event);
    SendMessageA(w, WM_COMMAND, OP2_CMD_DELETE_VALLEY, 0);
    EXPECT_TRUE(+c->SlotEvents(0)->events[event].hidden);
    EXPECT_EQ(SendMessageA(w, OP2M_SAVEPEAKEVENTS, 0, 0), 1);
    DestroyWindow(w);
    win::script::PumpUntilIdle();
  }
  STRUCT_DH_COMPOUND Compound(size_t i) const {
    STRUCT_DH_COMPOUND c{};
    HDHTABLE t = OpenDHRecordSet(kWaterMethod, truth_.moduleId, truth_.moduleAddress, "1");
    EXPECT_NE(t, nullptr);
    if (t) {
      EXPECT_TRUE(GetDHRecord(t, int32_t(i), &c));
      FreeDHRecordSet(t);
    }
    return c;
  }

  HWND window_ = nullptr;
  msfix::DHTruth truth_;
};

// A valley saved further from the later compound cuts the standard's peak
// short; its qualifier ions are measured above the same baseline as its
// quantitation ion, so their ratios stay those of the compound and the
// standard is found, flagged as the user's, with its own amount.
TEST_F(SavedValleyEditsTest, AMovedValleyLeavesTheQualifierRatiosOfThePeakItCuts) {
  ASSERT_EQ(truth_.compounds.size(), 8u);
  const msfix::DHCompoundTruth& standard = truth_.compounds[0];
  ASSERT_TRUE(standard.internalStandard);
  const int v = ValleyNear(standard.retentionTime + 0.2);
  ASSERT_GE(v, 0);
  std::vector<DH_PEAK_EVENT> events = Events();
  DH_PEAK_EVENT& e = events[size_t(v)];
  const double was = DHRawToMinutes(e.rawTime);
  ASSERT_GT(was, standard.retentionTime + 0.1);
  // Moved, as the control saves a dragged valley, to a third of the way
  // from the standard's apex.
  e.edited = 1;
  e.originalRawTime = e.rawTime;
  e.originalValue = e.value;
  e.rawTime = DHMinutesToRaw(standard.retentionTime + (was - standard.retentionTime) / 5);
  HDHTABLE list = CreateDHEventList(kWater, truth_.moduleId, truth_.moduleAddress, "1");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WriteDHEvent(list, 0, events.data(), int16_t(events.size()), 1.0f));
  EXPECT_TRUE(CloseSection(list));

  ASSERT_TRUE(Quantitate(window_, kWater, kWaterMethod, SAMPLE_ANALYSIS));
  const std::vector<STRUCT_RESULT_STEP> steps = ReadSteps(kWater);
  ASSERT_GE(steps.size(), truth_.compounds.size());
  const STRUCT_RESULT_STEP& st = steps[0];
  const STRUCT_DH_COMPOUND record = Compound(0);
  EXPECT_EQ(+st.kind, RESULT_KIND_IDENTIFIED);
  EXPECT_EQ(+st.peakFlag, 'U');
  EXPECT_EQ(st.resultFlags & PF_QUALIFIER_FAILED, 0u) << st.flagText;
  for (int q = 0; q < 2; ++q) {
    const double expected = record.qualifiers[q].expectedRatio / 1000.0;
    EXPECT_NEAR(+st.qualifierRatios[q] / expected, 1.0, 0.01) << q;
  }
  EXPECT_NEAR(+st.amount, standard.amount, 1e-3);
}

// A valley deleted in the editing control and saved makes one peak of the
// two: quantitated again, each compound's ion is measured over the merged
// peak above its segment's baseline, flagged as the user's.
TEST_F(SavedValleyEditsTest, ADeletedValleyMergesThePeaksWhenQuantitatedAgain) {
  ASSERT_EQ(truth_.compounds.size(), 8u);
  // The valley after the standard, and the one between the last two compounds.
  const size_t pairs[][2] = {{0, 1}, {6, 7}};
  for (const auto& pair : pairs) {
    const msfix::DHCompoundTruth& a = truth_.compounds[pair[0]];
    const msfix::DHCompoundTruth& b = truth_.compounds[pair[1]];
    SCOPED_TRACE(testing::Message() << a.name << " and " << b.name);
    const int v = ValleyNear((a.retentionTime + b.retentionTime) / 2);
    ASSERT_GE(v, 0);
    const double valley = DHRawToMinutes(Events()[size_t(v)].rawTime);
    ASSERT_TRUE(a.retentionTime < valley && valley < b.retentionTime);
    DeleteValley(v);
    double start = 0, end = 0;
    ASSERT_TRUE(SegmentAt(valley, &start, &end));
    ASSERT_TRUE(Quantitate(window_, kWater, kWaterMethod, SAMPLE_ANALYSIS));
    const std::vector<STRUCT_RESULT_STEP> steps = ReadSteps(kWater);
    for (size_t k : {pair[0], pair[1]}) {
      SCOPED_TRACE(k);
      ASSERT_LT(k, steps.size());
      const Trace tr = IonTraceOf(kWater, kWaterMethod, truth_.moduleId, truth_.moduleAddress, Compound(k));
      const double expected = AreaAboveBaseline(tr, start, end, start, end);
      EXPECT_NEAR(+steps[k].area / expected, 1.0, 0.005) << steps[k].area << " against " << expected;
      EXPECT_EQ(+steps[k].peakFlag, 'U');
    }
  }
}

}  // namespace
