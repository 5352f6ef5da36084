// The overlay control's filtering of its sample runs as a user sets it in
// the local preference sheet: every smoothing choice gives the smoothing
// worked out here from the raw points, the value ranges are those of the
// points drawn, and a preview cancelled gives back ranges and sliders.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/data_points.h"
#include "control_fixture.h"
#include "overlayctl/gain_slider.h"
#include "prefsheets/preference_pages.h"
#include "testing/reference_smoothing.h"

namespace {

class FilteringTest : public OPlotTest {
 protected:
  FilteringTest() { withToolbar = true; }

  struct Made {
    HWND w = nullptr;
    CCtlOPlot* c = nullptr;
    SVW_OVERLAY* o = nullptr;
  };
  Made SampleControl() {
    Made m;
    m.o = SampleOverlay();
    if (!m.o) return m;
    m.w = MakeControl(7, 900, 600);
    m.c = Control(m.w);
    SendMessageA(m.w, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(m.o));
    win::script::PumpUntilIdle();
    return m;
  }

  // A block's values (packed record: its pointers copied out).
  static std::vector<double> Values(const STRUCT_NE_DATA_POINTS* dp, bool filtered) {
    STRUCT_NE_POINT_BLOCK* b = nullptr;
    uint32_t n = 0;
    std::memcpy(&b, reinterpret_cast<const char*>(dp) + (filtered ? offsetof(STRUCT_NE_DATA_POINTS, filtered)
                                                                    : offsetof(STRUCT_NE_DATA_POINTS, points)),
                sizeof b);
    std::memcpy(&n, reinterpret_cast<const char*>(dp) + (filtered ? offsetof(STRUCT_NE_DATA_POINTS, filteredCount)
                                                                    : offsetof(STRUCT_NE_DATA_POINTS, pointCount)),
                sizeof n);
    std::vector<double> v;
    for (uint32_t i = 0; b && i < n; ++i) v.push_back(NePointValue(b, i));
    return v;
  }

  // The slot's least and greatest raw value over its shown points.
  static std::pair<double, double> RawRange(const SVW_OVERLAY* o, int slot) {
    const std::vector<double> v = Values(o->slots[slot].trace, false);
    const int first = std::max<int>(+o->tail.firstShownIndex[slot], 0);
    const int last = std::min<int>(+o->tail.lastShownIndex[slot], static_cast<int>(v.size()) - 1);
    double lo = v[size_t(first)], hi = lo;
    for (int k = first; k <= last; ++k) lo = std::min(lo, v[size_t(k)]), hi = std::max(hi, v[size_t(k)]);
    return {lo, hi};
  }

  static int Peak(const std::vector<double>& v) {
    return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
  }

  // What a slot's gain slider shows: its track bar's range and position.
  static std::vector<LRESULT> Slider(HWND w, int slot) {
    HWND bar = GetDlgItem(GetDlgItem(w, OPLOT_ID_SLIDER0 + slot), VSCROLL_TRACKBAR_ID);
    return {SendMessageA(bar, TBM_GETRANGEMIN, 0, 0), SendMessageA(bar, TBM_GETRANGEMAX, 0, 0),
            SendMessageA(bar, TBM_GETPOS, 0, 0)};
  }

  // The sheet's "Chromatogram Plot" page set as a user sets it; the sheet
  // ends with button.
  static void SetFilter(HWND w, bool smooth, bool savitzkyGolay, const char* points, bool spikes, int button,
                        const std::function<void()>& whileOpen = nullptr) {
    win::script::OnNextDialog([&](HWND sheet) {
      EXPECT_TRUE(win::script::PickSheetPageText(sheet, "Chromatogram Plot"));
      HWND page = win::script::SheetPage(sheet);
      win::script::SetCheck(page, PREFS_CHECK + 0, smooth);
      if (smooth) {
        win::script::PressButton(page, savitzkyGolay ? PREFS_RADIO + 4 : PREFS_RADIO + 3);
        EXPECT_TRUE(win::script::PickItemText(page, PREFS_COMBO, points)) << points;
      }
      win::script::SetCheck(page, PREFS_CHECK + 1, spikes);
      if (spikes) win::script::SetField(page, PREFS_NUMBER, "2");
      EXPECT_TRUE(win::script::PickSheetPageText(sheet, "Features"));
      if (whileOpen) whileOpen();
      win::script::PressButton(sheet, button);
    });
    SendMessageA(w, WM_COMMAND, 2707, 0);
  }
};

// The sample runs' MS traces: the processed run's TIC and ions and the blank's TIC.
const int kMsSlots[] = {0, 1, 3};

// Each of the nine smoothing choices, OK'd: every MS trace's filtered points
// are its raw points smoothed so; the control draws the raw points, and its
// ranges and its scales, overlaid and stacked again, hold their peaks.
TEST_F(FilteringTest, EverySmoothingChoiceSmoothsAndTheScalesKeepTheDrawnPeaks) {
  Made m = SampleControl();
  ASSERT_NE(m.o, nullptr);
  const struct {
    bool savitzkyGolay;
    const char* points;
    int halfWidth;
  } choices[] = {{false, "3", 1}, {false, "5", 2}, {false, "7", 3}, {false, "9", 4}, {false, "11", 5},
                 {true, "5", 2},  {true, "7", 3},  {true, "9", 4},  {true, "11", 5}};
  for (const auto& k : choices) {
    SCOPED_TRACE(std::string(k.savitzkyGolay ? "Savitzky-Golay, " : "mean, ") + k.points + " points");
    SendMessageA(m.w, WM_COMMAND, 2719, 0);
    SetFilter(m.w, true, k.savitzkyGolay, k.points, false, IDOK);
    EXPECT_EQ(m.c->m_filtering[0], 1);
    EXPECT_EQ(m.c->m_filtering[2], k.halfWidth);
    EXPECT_EQ(m.c->m_filtering[3], k.savitzkyGolay ? 1 : 0);
    for (int slot : kMsSlots) {
      const std::vector<double> raw = Values(m.o->slots[slot].trace, false);
      const std::vector<double> filtered = Values(m.o->slots[slot].trace, true);
      ASSERT_EQ(filtered.size(), raw.size()) << slot;
      EXPECT_EQ(filtered, ReferenceSmoothing(raw, k.halfWidth, k.savitzkyGolay)) << slot;
    }
    if (!k.savitzkyGolay && k.halfWidth == 1) {
      const std::vector<double> tic = Values(m.o->slots[0].trace, false);
      EXPECT_EQ(tic[size_t(Peak(tic))], 816744);
      const std::vector<double> smoothed = Values(m.o->slots[0].trace, true);
      EXPECT_EQ(smoothed[size_t(Peak(smoothed))], 772409);
    }
    for (int mode : {2720, 2719}) {
      SendMessageA(m.w, WM_COMMAND, static_cast<WPARAM>(mode), 0);
      win::script::PumpUntilIdle();
      const OVERLAY_SCALE_BLOCK& s = m.o->tail.scales;
      for (int slot = 0; slot < 4; ++slot) {
        const auto [lo, hi] = RawRange(m.o, slot);
        EXPECT_EQ(+m.o->tail.minInView[slot], lo) << slot;
        EXPECT_EQ(+m.o->tail.maxInView[slot], hi) << slot;
        const double top = mode == 2720 ? +s.commonHigh : +s.plotHigh[slot];
        EXPECT_GE(top, hi) << "mode " << mode << " slot " << slot;
      }
    }
  }
  DestroyWindow(m.w);
}

// A filter previewed from the sheet and cancelled leaves the picture's
// traces, the value ranges and the gain sliders as they were; OK keeps the
// filter, the ranges still those of the raw points drawn.
TEST_F(FilteringTest, ACancelledPreviewGivesBackRangesAndSliders) {
  const struct {
    const char* name;
    bool smooth, savitzkyGolay, spikes;
    const char* points;
  } filters[] = {{"3-point mean", true, false, false, "3"},
                 {"Savitzky-Golay, spikes removed", true, true, true, "5"},
                 {"spikes removed", false, false, true, ""}};
  for (const auto& f : filters) {
    for (int button : {IDCANCEL, IDOK}) {
      SCOPED_TRACE(std::string(f.name) + (button == IDOK ? ", OK" : ", Cancel"));
      Made m = SampleControl();
      ASSERT_NE(m.o, nullptr);
      Repaint(m.w);
      std::vector<std::pair<double, double>> ranges;
      std::vector<std::vector<LRESULT>> sliders;
      for (int slot = 0; slot < 4; ++slot) {
        ranges.emplace_back(+m.o->tail.minInView[slot], +m.o->tail.maxInView[slot]);
        sliders.push_back(Slider(m.w, slot));
        EXPECT_TRUE(Values(m.o->slots[slot].trace, true).empty());
      }
      EXPECT_EQ(ranges[0].second, 816744);
      EXPECT_EQ(sliders[0][1], VSCROLL_MAX_POSITION);
      bool previewed = false;
      SetFilter(m.w, f.smooth, f.savitzkyGolay, f.points, f.spikes, button, [&] {
        previewed = m.c->m_filtering[0] == 1 && !Values(m.o->slots[0].trace, true).empty();
      });
      EXPECT_TRUE(previewed);
      Repaint(m.w);
      for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(+m.o->tail.minInView[slot], ranges[size_t(slot)].first) << slot;
        EXPECT_EQ(+m.o->tail.maxInView[slot], ranges[size_t(slot)].second) << slot;
        EXPECT_EQ(Slider(m.w, slot), sliders[size_t(slot)]) << slot;
      }
      for (int slot : kMsSlots)
        EXPECT_EQ(Values(m.o->slots[slot].trace, true).empty(), button == IDCANCEL) << slot;
      EXPECT_EQ(m.c->m_filtering[0], button == IDOK ? 1 : 0);
      // Rescaled, each strip holds its raw peak.
      SendMessageA(m.w, WM_COMMAND, 2720, 0);
      SendMessageA(m.w, WM_COMMAND, 2719, 0);
      for (int slot = 0; slot < 4; ++slot) EXPECT_GE(+m.o->tail.scales.plotHigh[slot], ranges[size_t(slot)].second);
      DestroyWindow(m.w);
    }
  }
}

}  // namespace
