// The control in a 1,000 x 600 window with the host's sample overlay,
// zoomed and scrolled through its messages, against the stored picture.
// With KELT_UPDATE_GOLDEN set the picture is stored anew after a deliberate change.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "host/sample_overlay.h"
#include "overlayctl/overlay_noise_labels.h"
#include "overlayctl/tests/control_fixture.h"
#include "plotengine/label_room.h"
#include "plotengine/titles_and_buttons.h"
#include "testing/golden_window.h"
#include "win/win_paths.h"

namespace {


class ControlPictureTest : public OPlotTest {
 protected:
  // A control filling a 1,000 x 600 host window, handed the overlay.
  HWND ShowInBigWindow(SVW_OVERLAY* o) {
    MoveWindow(host, 0, 0, 1000, 600, TRUE);
    RECT client{};
    GetClientRect(host, &client);
    HWND w = MakeControl(7, client.right, client.bottom);
    SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
    return w;
  }
};

TEST_F(ControlPictureTest, ZoomedSampleOverlayAsStored) {
  sample_overlay::Files files;
  SVW_OVERLAY* o = SampleOverlay(&files);
  ASSERT_NE(o, nullptr);
  HWND w = ShowInBigWindow(o);
  const double start = o->tail.homeStart, span = o->tail.homeEnd - o->tail.homeStart;
  OPLOT_UpdateOverlayPlots(o, start + 0.375 * span, start + 0.625 * span);
  SendMessageA(w, OPM_NEWTIMERANGE, 0, reinterpret_cast<LPARAM>(o));
  win::script::PumpUntilIdle();
  ASSERT_TRUE(Control(w)->m_bSizesValid);

  testing_support::ExpectWindowAsStored(w, OVERLAYCTL_GOLDEN_DIR, "control-zoomed.png");
}

}  // namespace

namespace {

// A peak of the field blank labelled with its signal-to-noise, its noise
// boxes pointed at, over the segment bar of the active run.
TEST_F(ControlPictureTest, SignalToNoiseLabelAsStored) {
  sample_overlay::Files files;
  SVW_OVERLAY* o = SampleOverlay(&files);
  ASSERT_NE(o, nullptr);
  HWND w = ShowInBigWindow(o);
  const double t = files.truth.run.compounds[2].retentionTime;
  OPLOT_UpdateOverlayPlots(o, t - 0.6, t + 0.6);
  // Every plot fits the new window: scales left unset are filled by the control.
  std::memset(&o->tail.scales, 0, sizeof o->tail.scales);
  SendMessageA(w, OPM_NEWTIMERANGE, 0, reinterpret_cast<LPARAM>(o));
  win::script::PumpUntilIdle();
  CCtlOPlot* c = Control(w);
  ASSERT_TRUE(c->m_bSizesValid);
  const int16_t slot = 3;
  const STRUCT_NE_DATA_POINTS* dp = o->slots[slot].trace;
  double apex = t, highest = -1;
  for (uint32_t k = 0; dp && k < dp->pointCount; ++k) {
    const double x = NePointAt(dp->points, k)->time, v = NePointValue(dp->points, k);
    if (x >= o->tail.viewStart && x <= o->tail.viewEnd && v > highest) highest = v, apex = x;
  }
  OVERLAY_SCALE_BLOCK& s = o->tail.scales;
  s.plotHigh[slot] = s.plotLow[slot] + 3.0 * (s.plotHigh[slot] - s.plotLow[slot]);
  c->m_rightClickTime = apex;
  c->m_prefs.noise.flag0 = 1;
  SendMessageA(w, WM_COMMAND, OPLOT_CMD_SIGNAL_TO_NOISE0 + slot, 0);
  win::script::PumpUntilIdle();
  testing_support::ExpectWindowAsStored(w, OVERLAYCTL_GOLDEN_DIR, "control-noise.png");
  DestroyWindow(w);
}

}  // namespace

namespace {

// The host's sample overlay handed in whole: its processed run's upright
// result annotations come with it, after the control has set full scale.
// Each plot that shows some keeps their room (up to the share a trace must
// keep) between its apex and its strip's top, so that they stand over the
// peaks instead of running down through the trace and the plot's title.
TEST_F(ControlPictureTest, NewPlotDataLeavesTheAnnotationsRoomOverThePeaks) {
  SVW_OVERLAY* o = SampleOverlay();
  ASSERT_NE(o, nullptr);
  HWND w = ShowInBigWindow(o);
  win::script::PumpUntilIdle();
  CCtlOPlot* c = Control(w);
  ASSERT_TRUE(c->m_bSizesValid);
  int annotated = 0;
  for (int i = 0; i < OVERLAY_SLOTS; ++i) {
    const int room = c->AnnotationRoom(i);
    if (room <= 0 || !c->m_Sizes.plotInView[i]) continue;
    ++annotated;
    const double low = o->tail.scales.plotLow[i], high = o->tail.scales.plotHigh[i];
    const double pixels = c->m_Sizes.plotHeights[i];
    ASSERT_GT(high, low);
    const double above = (high - o->tail.maxInView[i]) / (high - low) * pixels;
    EXPECT_GE(above + 1, std::min(double(room), 0.7 * pixels)) << "plot " << i << ": " << above << " pixels above its apex";
  }
  EXPECT_GE(annotated, 1);
  DestroyWindow(w);
}

}  // namespace

namespace {

// A plot's title lines stand in its strip's top right, where a tall peak
// of an automatic range would run up through them: the control raises the
// top of such a range once it knows where the titles stand, so that no
// point of a trace is drawn in the rows under the titles (the text itself
// never reaches them), and the apex under them stays below their boxes.
TEST_F(ControlPictureTest, AutoscaledPeaksStayOutOfTheTitles) {
  SVW_OVERLAY* o = SampleOverlay();
  ASSERT_NE(o, nullptr);
  // 800 pixels wide: the ion plot's title reaches over its tallest peak.
  HWND w = MakeControl(7, 800, 600);
  SendMessageA(w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(o));
  win::script::PumpUntilIdle();
  CCtlOPlot* c = Control(w);
  ASSERT_TRUE(c->m_bSizesValid);
  ASSERT_EQ(o->head.displayMode, OVERLAY_MODE_STACKED);
  STRUCT_OVER_SIZES sizes = c->m_Sizes;
  STRUCT_OPLOT_CALLER_TITLE callerTitle{};
  uint16_t optionA = 0, optionB = 0;
  c->TitleOptions(&callerTitle, &optionA, &optionB);
  HDC dc = GetDC(w);
  HFONT font = CreateFontIndirectA(&c->m_prefs.ctrlFont);
  HGDIOBJ old = SelectObject(dc, font);
  int underTitles = 0;
  for (int16_t slot = 0; slot < OVERLAY_SLOTS; ++slot) {
    if (!sizes.plotInView[slot] || !o->head.shown[slot]) continue;
    RECT boxes[8] = {};
    const int count = OPLOT_GetTitleBoxes(dc, o, &sizes, optionA, optionB, &callerTitle, slot, boxes, 8);
    int32_t lowest = 0;
    for (int b = 0; b < count; ++b) lowest = std::max<int32_t>(lowest, boxes[b].bottom);
    const COLORREF colour = c->m_prefs.colors.colors[CHRO_COLOR_PLOT0 + slot];
    for (int b = 0; b < count; ++b) {
      const RECT& r = boxes[b];
      if (r.right <= r.left) continue;
      int crossing = 0;
      for (int y = lowest; y < lowest + 3; ++y)
        for (int x = r.left; x < r.right; ++x)
          crossing += win::script::WindowPixel(w, c->m_plotLeft + x, c->m_plotTop + y) == colour ? 1 : 0;
      EXPECT_EQ(crossing, 0) << "plot " << slot << ", title box " << b;
      // The highest point under the box, as the scale puts it.
      const double perPixel = (o->tail.viewEnd - o->tail.viewStart) / sizes.plotWidth;
      const int32_t left = sizes.params.left + sizes.leftScaleWidth;
      double apex = 0;
      if (!kelt::plot::HighestBetween(o, slot, o->tail.viewStart + (r.left - left) * perPixel,
                                      o->tail.viewStart + (r.right - left) * perPixel, &apex))
        continue;
      ++underTitles;
      long y = 0;
      ASSERT_TRUE(c->GetYPixelFromValue(slot, apex, 0, 0, nullptr, &y, 1));
      EXPECT_GT(y, r.bottom) << "plot " << slot << ", title box " << b;
    }
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(w, dc);
  EXPECT_GE(underTitles, 3);
  DestroyWindow(w);
}

}  // namespace
