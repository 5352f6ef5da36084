// Measurements on a detector plot drawn with its file's data scale factor
// and moved by a time offset: the zoom-box area, the S/N label, the noise
// dialog and the host overlay's full scale all speak the plot's units.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dialogs/noise_calc_dialog.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "plotengine/overlay.h"
#include "overlayctl/overlay_noise_labels.h"
#include "overlayctl/tests/control_fixture.h"
#include "plotengine/zoom_area.h"
#include "spectra/rms_noise.h"
#include "win/win_paths.h"
#include "win/win_script.h"

namespace {

// Detector file path shared by both tests; SetUp writes it through its host path, and every
// overlay and scale-factor call names it in this form.
constexpr char kScaledDetector[] = "C:\\Data\\fid.dat";
// File type and module given both to the fixture writer and to SetDataScaleFactor, so the factor
// is stored against the file that was written.
constexpr uint16_t kScaledType = 12, kScaledModule = 3;

// Writes a fresh time-tagged detector file before each test and keeps its truth for peak times. It
// owns the overlay o_, which TearDown clears and frees if a test got as far as allocating one.
class DetectorUnitsTest : public OPlotTest {
 protected:
  void SetUp() override {
    OPlotTest::SetUp();
    msfix::DetectorPlan plan;
    plan.timeTagged = true;
    plan.fileType = kScaledType;
    plan.module = kScaledModule;
    plan.points = 1500;
    plan.noise = 6;  // stored whole: a few counts of noise survive
    const std::string host = win::paths::ToHost(kScaledDetector);
    // The parent folder of the host path is created first, so the write does not depend on an
    // earlier run having left it in place.
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    // truth_ receives the generated peaks; both tests take peak [0][2] from it for retention time
    // and sigma.
    ASSERT_TRUE(msfix::WriteDetectorFile(host, plan, &truth_));
  }
  void TearDown() override {
    // o_ stays null when a test fails before allocating, so there is nothing to release.
    if (o_) {
      OPLOT_ClearOverlayStructure(o_);
      FreeBlock(o_);
    }
    OPlotTest::TearDown();
  }
  msfix::DetectorTruth truth_;
  SVW_OVERLAY* o_ = nullptr;
};

// The stored points of slot 0.
const STRUCT_NE_POINT_BLOCK* SlotPoints(const SVW_OVERLAY* o, uint32_t* n) {
  *n = o->slots[0].trace->pointCount;
  // Only slot 0 is read, and n is set to its stored point count; both tests add a single plot at
  // slot 0.
  return o->slots[0].trace->points;
}

// Trapezoids of (value x factor - line) over [from, to] in file times,
// the trace taken as straight between its points.
double ScaledAreaAbove(const SVW_OVERLAY* o, double factor, double line, double from, double to) {
  uint32_t n = 0;
  const STRUCT_NE_POINT_BLOCK* b = SlotPoints(o, &n);
  double area = 0;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const double t0 = NePointAt(b, i)->time, t1 = NePointAt(b, i + 1)->time;
    // Each segment is clipped to [from, to], so a segment that straddles a box edge adds only its
    // inner part, with values interpolated at the cut.
    const double a = std::max(t0, from), z = std::min(t1, to);
    // Segments wholly outside the window are skipped, and so are zero-width ones, which would
    // divide by zero in the interpolation below.
    if (z <= a || t1 == t0) continue;
    auto at = [&](double t) {
      const double v0 = NePointValue(b, i), v1 = NePointValue(b, i + 1);
      return (v0 + (v1 - v0) * (t - t0) / (t1 - t0)) * factor - line;
    };
    area += (at(a) + at(z)) * 0.5 * (z - a);
  }
  return area * 60.0;
}

// Returns the text after the first ": ", so each dialog field is expected to hold that separator.
std::string AfterColon(const std::string& line) { return line.substr(line.find(": ") + 2); }

// The four cases cover neither change, factor alone, offset alone and both together.
TEST_F(DetectorUnitsTest, EveryMeasurementUsesTheScaleFactorAndTheOffset) {
  struct Case {
    float factor;
    double offset;
  } cases[] = {{1.0f, 0.0}, {0.25f, 0.0}, {1.0f, 0.5}, {0.25f, 0.5}};
  const msfix::DetectorPeakTruth peak = truth_.peaks[0][2];
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "factor " << k.factor << ", offset " << k.offset);
    // The factor is written to the file before each add, so every case builds a new overlay that
    // reads the current factor; the previous overlay is freed first.
    ASSERT_TRUE(SetDataScaleFactor(kScaledDetector, kScaledType, k.factor));
    if (o_) {
      OPLOT_ClearOverlayStructure(o_);
      FreeBlock(o_);
    }
    o_ = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
    ASSERT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(o_, 0, kScaledDetector, DATA_TYPE_DETECTOR, 0, nullptr, nullptr,
                                                   nullptr, nullptr, "mV", "FID", 0, 0));
    // The offset is set after the add. From here on the control takes plot times (file time +
    // offset), while the reference sums use file times.
    o_->tail.timeOffsetsOn = 1;
    o_->tail.timeOffsets[0] = k.offset;

    // The host's overlay: full scale from the points as drawn.
    auto expectExtremes = [&](const char* when) {
      SCOPED_TRACE(when);
      uint32_t n = 0;
      const STRUCT_NE_POINT_BLOCK* b = SlotPoints(o_, &n);
      // Starts from point 0, so the trace is assumed to hold at least one point.
      double lo = NePointValue(b, 0), hi = lo;
      for (uint32_t i = 0; i < n; ++i) lo = std::min(lo, NePointValue(b, i)), hi = std::max(hi, NePointValue(b, i));
      EXPECT_DOUBLE_EQ(o_->tail.minInView[0], lo * k.factor);
      EXPECT_DOUBLE_EQ(o_->tail.maxInView[0], hi * k.factor);
    };
    expectExtremes("added");
    OPLOT_UpdateOverlayPlots(o_, 0, 0);
    ASSERT_NE(o_->slots[0].trace, nullptr);
    expectExtremes("updated");

    HWND w = MakeControl(7, 800, 500);
    CCtlOPlot* c = Control(w);
    SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o_));
    // Pumping lets the control process the new data before its sizes are checked.
    win::script::PumpUntilIdle();
    ASSERT_TRUE(c->m_bSizesValid);
    // Removes labels made when the plot was loaded, so the searches below only find labels from
    // these measurements.
    c->m_pLabels->DeleteLabelsForPlot(0);

    // Zoom-box area around the peak, the box's line under the whole trace.
    uint32_t n = 0;
    const STRUCT_NE_POINT_BLOCK* b = SlotPoints(o_, &n);
    const double from = peak.retentionTime - 5 * peak.sigma, to = peak.retentionTime + 5 * peak.sigma;
    double low = 1e300, high = -1e300;
    for (uint32_t i = 0; i < n; ++i) {
      const double t = NePointAt(b, i)->time;
      // Points up to 0.05 outside the box still count toward low and high.
      if (t < from - 0.05 || t > to + 0.05) continue;
      low = std::min(low, NePointValue(b, i) * k.factor);
      high = std::max(high, NePointValue(b, i) * k.factor);
    }
    // The line sits 10% of the range below the lowest value, e.g. low 2 and high 12 give 1, so the
    // whole trace in the box lies above it.
    const double line = low - 0.1 * (high - low);
    c->m_lineSlot = 0;
    c->m_lineStart = from + k.offset;
    c->m_lineEnd = to + k.offset;
    c->m_lineStartValue = c->m_lineEndValue = line;
    c->m_pressAtLeft = c->m_pressAtBottom = 0;
    c->GetAreaCountFromZoom();
    const CLabelInfo* area = nullptr;
    // Keeps the last area label found in the label table.
    for (short i = 0; i < c->m_pLabels->Capacity(); ++i)
      if (const CLabelInfo* l = c->m_pLabels->Label(i); l && l->m_type == LABEL_TYPE_AREA) area = l;
    ASSERT_NE(area, nullptr);
    const auto* record = static_cast<const STRUCT_ZOOM_AREA*>(area->m_mark);
    const double expected = ScaledAreaAbove(o_, k.factor, line, from, to);
    EXPECT_NEAR(record->area, expected, std::fabs(expected) * 1e-6);
    EXPECT_NEAR(record->apexValue, high, std::fabs(high) * 1e-9);
    EXPECT_NEAR(area->m_labelY, high, std::fabs(high) * 1e-9);
    // The filled outline lies within what the plot shows.
    for (uint32_t i = 0; i < record->pointCount; ++i) {
      // The outline stores double or integer values according to valuesAreDouble.
      const double v = record->valuesAreDouble == 1 ? record->points[i].value.d
                                                    : static_cast<double>(record->points[i].value.i);
      EXPECT_LE(v, high * (1 + 1e-9)) << i;
    }

    // The S/N label at the apex: S and N in the plot's units.
    c->m_pLabels->DeleteLabelsForPlot(0);
    c->m_rightClickTime = peak.retentionTime + k.offset;
    c->CalRMSNoise(0, 3);
    // The reference call gets the control's prefs with its current filter settings, so it filters
    // the trace the same way the label's measurement does.
    STRUCT_CHRO_PREFS prefs = c->m_prefs;
    prefs.plotData.filterKind = c->m_filtering[0];
    prefs.plotData.smooth = c->m_filtering[1];
    prefs.plotData.smoothingPoints = c->m_filtering[2];
    OVERLAY_SLOT& s = o_->slots[0];
    // Picks the point nearest the retention time; on a tie the strict < keeps the earlier index.
    uint32_t apex = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (std::fabs(NePointAt(b, i)->time - peak.retentionTime) <
          std::fabs(NePointAt(b, apex)->time - peak.retentionTime))
        apex = i;
    STRUCT_RMS_NOISE rms{};
    ASSERT_TRUE(KELT_NewCalRMSNoiseForDisplay(s.workFile, s.trace, NePointAt(b, apex)->time, s.plotKind, &s.massList,
                                              &s.chanList, s.trace->detectorChannel, s.scanFunArray,
                                              c->m_bRMSFitToLine, 0, 0, &prefs, s.scanFunInfo, s.scanFunInfoCount,
                                              &rms));
    const double baseline = rms.baselineFound ? rms.baseline : 0.0;
    // S and N are stored-unit results scaled by the factor, e.g. apex 400, baseline 20 and factor
    // 0.25 give S = 95.
    const double S = (NePointValue(b, apex) - baseline) * k.factor, N = rms.noise * k.factor;
    const CLabelInfo* noise = nullptr;
    for (short i = 0; i < c->m_pLabels->Capacity(); ++i)
      if (const CLabelInfo* l = c->m_pLabels->Label(i); l && l->m_areaGroup == OPLOT_LABEL_KIND_NOISE) noise = l;
    ASSERT_NE(noise, nullptr);
    ASSERT_NE(noise->m_text, nullptr);
    char sn[200];
    // Both values are formatted with %.3g, and this text must appear somewhere in the label.
    std::snprintf(sn, sizeof sn, "S: %.3g mV\r\nN: %.3g mV", S, N);
    EXPECT_NE(std::string(noise->m_text->text).find(sn), std::string::npos) << noise->m_text->text << " / " << sn;
    EXPECT_NEAR(noise->m_labelY, NePointValue(b, apex) * k.factor, 1e-9 * std::fabs(S));

    // The noise dialog over a quiet stretch before the peak, zoomed in plot times.
    const double quietFrom = peak.retentionTime - 1.2, quietTo = peak.retentionTime - 0.6;
    // Runs once with flag0 = 1 and once with 0, matched against KELT_CalRMSNoise and
    // KELT_CalPPNoise respectively.
    for (int16_t rmsKind : {1, 0}) {
      c->m_prefs.noise.flag0 = rmsKind;
      std::vector<std::string> lines;
      // The handler is queued before the dialog opens; it copies six fields and cancels.
      win::script::OnNextDialog([&](HWND d) {
        for (int j = 0; j < 6; ++j) lines.push_back(win::script::GetField(d, NOISE_CALC_LINE1_ID + j));
        win::script::PressButton(d, IDCANCEL);
      });
      c->m_lineStart = quietFrom + k.offset;
      c->m_lineEnd = quietTo + k.offset;
      c->GetSignalToNoiseFromZoom();
      ASSERT_EQ(lines.size(), 6u);
      double simple = 0, drift = 0, first = 0, last = 0;
      uint32_t points = 0;
      // The reference is taken in file times with the sixth argument 0, then 1 on the next call,
      // compared with fields 3 and 4.
      const BOOL ok = rmsKind ? KELT_CalRMSNoise(0, quietFrom, quietTo, s.trace, 0, 0, &simple, &points, &first, &last)
                              : KELT_CalPPNoise(0, quietFrom, quietTo, s.trace, 0, 0, &simple, &points, &first, &last);
      ASSERT_TRUE(ok);
      ASSERT_TRUE(rmsKind ? KELT_CalRMSNoise(0, quietFrom, quietTo, s.trace, 0, 1, &drift, &points, &first, &last)
                          : KELT_CalPPNoise(0, quietFrom, quietTo, s.trace, 0, 1, &drift, &points, &first, &last));
      char text[64];
      // Rounded to a whole number, e.g. 14.6 × 0.25 = 3.65 gives "4".
      std::snprintf(text, sizeof text, "%.0f", simple * k.factor);
      EXPECT_EQ(AfterColon(lines[3]), text) << lines[3];
      std::snprintf(text, sizeof text, "%.0f", drift * k.factor);
      EXPECT_EQ(AfterColon(lines[4]), text) << lines[4];
    }
    // Each case destroys its own control, so the next case starts from a new window.
    DestroyWindow(w);
    win::script::PumpUntilIdle();
  }
}

// A data scale factor stored that cannot be read: no measurement, readout
// or export of the plot gives its values at scale 1; each fails or says so.
TEST_F(DetectorUnitsTest, AScaleFactorThatCannotBeReadGivesNoValuesAtScaleOne) {
  ASSERT_TRUE(SetDataScaleFactor(kScaledDetector, kScaledType, 0.25f));
  o_ = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
  ASSERT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(o_, 0, kScaledDetector, DATA_TYPE_DETECTOR, 0, nullptr, nullptr,
                                                 nullptr, nullptr, "mV", "FID", 0, 0));
  HWND w = MakeControl(7, 800, 500);
  CCtlOPlot* c = Control(w);
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o_));
  win::script::PumpUntilIdle();
  ASSERT_TRUE(c->m_bSizesValid);
  c->m_pLabels->DeleteLabelsForPlot(0);
  const msfix::DetectorPeakTruth peak = truth_.peaks[0][2];
  const double from = peak.retentionTime - 5 * peak.sigma, to = peak.retentionTime + 5 * peak.sigma;
  const char* const exported = "C:\\Data\\fid.txt";
  // Each measurement with the factor read, then with it unreadable.
  const auto labelsOfKind = [&](auto is) {
    int n = 0;
    for (short i = 0; i < c->m_pLabels->Capacity(); ++i)
      if (const CLabelInfo* l = c->m_pLabels->Label(i); l && is(*l)) ++n;
    return n;
  };
  // One pass over every readout: with the factor readable each succeeds, otherwise each must
  // return 0, write no file, add no label or open no dialog.
  const auto measure = [&](bool readable) {
    SCOPED_TRACE(readable ? "factor read" : "factor unreadable");
    c->m_pLabels->DeleteLabelsForPlot(0);
    // Only message boxes shown after this point are counted.
    const size_t boxes = win::script::MessageBoxLog().size();
    double t = 0, v = 0;
    EXPECT_EQ(OPLOT_GetInterpolatedValueFromTime(o_, 0, peak.retentionTime, &t, &v), readable ? 1 : 0);
    EXPECT_EQ(c->GetTimeAndValue(0, peak.retentionTime, 1, &t, &v), readable ? 1 : 0);
    // The old export is removed so the attribute check reflects this call alone.
    DeleteFileA(exported);
    EXPECT_EQ(c->WritePlotDataToTextFile(0, exported, "txt") == 1, readable);
    EXPECT_EQ(GetFileAttributesA(exported) != INVALID_FILE_ATTRIBUTES, readable);
    c->m_lineSlot = 0;
    c->m_lineStart = from;
    c->m_lineEnd = to;
    c->m_lineStartValue = c->m_lineEndValue = 0;
    c->m_pressAtLeft = c->m_pressAtBottom = 0;
    c->GetAreaCountFromZoom();
    EXPECT_EQ(labelsOfKind([](const CLabelInfo& l) { return l.m_type == LABEL_TYPE_AREA; }) > 0, readable);
    c->m_rightClickTime = peak.retentionTime;
    c->CalRMSNoise(0, 3);
    EXPECT_EQ(labelsOfKind([](const CLabelInfo& l) { return l.m_areaGroup == OPLOT_LABEL_KIND_NOISE; }) > 0, readable);
    const size_t dialogs = win::script::DialogLog().size();  // an unscripted dialog is cancelled
    c->m_lineStart = peak.retentionTime - 1.2;
    c->m_lineEnd = peak.retentionTime - 0.6;
    c->GetSignalToNoiseFromZoom();
    EXPECT_EQ(win::script::DialogLog().size() - dialogs, readable ? 1u : 0u);
    // What was refused was said: the S/N label and the noise dialog.
    const auto log = win::script::MessageBoxLog();
    size_t said = 0;
    for (size_t i = boxes; i < log.size(); ++i) said += log[i].text.find("scale factor could not be read") != std::string::npos;
    EXPECT_EQ(said, readable ? 0u : 2u);
  };
  // This pass shows every readout works on this plot, so failures in the second pass come from the
  // damaged section.
  measure(true);
  {
    // The claim is scoped so it is released before measure(false) reads the file again.
    const orvik::FileClaim claim(kScaledDetector);
    HSECTION s = CreateSection(kScaledDetector, "DataScaleFactors", nullptr);
    ASSERT_NE(s, nullptr);
    // The DataScaleFactors section is replaced with these 12 bytes, after which the factor counts
    // as unreadable.
    ASSERT_EQ(WriteSection(s, "DHT1 damaged", 12), 12u);
    ASSERT_TRUE(CloseSection(s));
  }
  measure(false);
  DestroyWindow(w);
  win::script::PumpUntilIdle();
}

}  // namespace
