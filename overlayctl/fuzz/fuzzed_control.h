#pragma once
// The overlay control the fuzz targets drive: one trace with a single peak,
// shown in a control made on the host window.
#include <cstdlib>
#include <cstring>

#include "orvik32/orvik32.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/tests/synthetic_overlay.h"
#include "testing/fuzz_support.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace fuzzed_control {

// The overlay with its one trace (the caller frees it).
inline SVW_OVERLAY* MakeOverlay() {
  SVW_OVERLAY* o = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
  SyntheticTrace tr;
  for (int i = 0; i < 200; ++i) {
    tr.times.push_back(1.0 + i * 0.0213);
    tr.values.push_back(1500 + 40000 * (i == 90) + (i * 37 % 11));
  }
  FillSyntheticSlot(o, 0, tr, 0, 45000);
  return o;
}

inline void FreeOverlay(SVW_OVERLAY* o) {
  OPLOT_ClearOverlayStructure(o);
  FreeBlock(o);
}

// What makes the overlay a control is handed (the caller frees it).
using OverlayMaker = SVW_OVERLAY* (*)();

// The overlay (the caller frees it) and the control window; *control is checked to exist.
// A control made hidden is never painted.
inline HWND Make(HWND host, SVW_OVERLAY** overlay, CCtlOPlot** control, OverlayMaker makeOverlay = MakeOverlay,
                 bool shown = true) {
  SVW_OVERLAY* o = makeOverlay();
  HWND w = CreateWindowExA(0, "KELT_OP", "", WS_CHILD | (shown ? WS_VISIBLE : 0), 0, 0, 640, 420, host, nullptr,
                           nullptr, nullptr);
  auto* c = static_cast<CCtlOPlot*>(GetPropA(w, CCtlOPlot::kPropertyName));
  fuzz::Check(c != nullptr, "the control exists");
  *overlay = o;
  *control = c;
  return w;
}

// What the preference and filter messages set, and the layout they lead
// to, compared whole (padding too).
struct Settings {
  STRUCT_CHRO_PREFS prefs;
  int16_t filtering[6];
  int16_t keep, loaded, pointsToAverage, showBCMarkers, movingLineRop, realTimeUpdateOff, clickDragMode,
      singleClickMode, showToolbar, ownColors, ownPrintScale, lineResultSet, offsetPending, activePlot;
  char iniSection[64];
  COLORREF printColors[OPLOT_PRINT_COLORS];
  STRUCT_AXIS_PARAMS printAxes[2];
  int16_t charWidth, charHeight, plotLeft, plotTop, plotWidth, plotHeight, toolbarHeight, toolbarShown,
      segmentsShown, slidersShown, scrollShown;
  bool toolbar, segments;
};

inline Settings SettingsOf(const CCtlOPlot* c) {
  Settings s;
  std::memset(&s, 0, sizeof s);
  s.prefs = c->m_prefs;
  std::memcpy(s.filtering, c->m_filtering, sizeof s.filtering);
  s.keep = c->m_keepFlag;
  s.loaded = c->m_loadedFlag;
  s.pointsToAverage = c->m_pointsToAverage;
  s.showBCMarkers = c->m_showBCMarkers;
  s.movingLineRop = c->m_movingLineRop;
  s.realTimeUpdateOff = c->m_realTimeUpdateOff;
  s.clickDragMode = c->m_clickDragMode;
  s.singleClickMode = c->m_singleClickMode;
  s.showToolbar = c->m_showToolbar;
  s.ownColors = c->m_ownColors;
  s.ownPrintScale = c->m_ownPrintScaleParams;
  s.lineResultSet = c->m_lineResultSet;
  s.offsetPending = c->m_offsetPending;
  s.activePlot = c->m_activePlot;
  // The kept name as a text: switching keeping off ends it at its first byte.
  std::memcpy(s.iniSection, c->m_iniSection, strnlen(c->m_iniSection, sizeof s.iniSection));
  std::memcpy(s.printColors, c->m_printColors, sizeof s.printColors);
  std::memcpy(s.printAxes, c->m_printAxes, sizeof s.printAxes);
  s.charWidth = c->m_charWidth;
  s.charHeight = c->m_charHeight;
  s.plotLeft = c->m_plotLeft;
  s.plotTop = c->m_plotTop;
  s.plotWidth = c->m_plotWidth;
  s.plotHeight = c->m_plotHeight;
  s.toolbarHeight = c->m_toolbarHeight;
  s.toolbarShown = c->m_toolbarShown;
  s.segmentsShown = c->m_segmentsShown;
  s.slidersShown = c->m_slidersShown;
  s.scrollShown = c->m_scrollShown;
  s.toolbar = c->m_pToolBar != nullptr;
  s.segments = c->m_pSegments != nullptr;
  return s;
}

// One control kept for every input of a target: making and destroying it
// (toolbar, sliders, scroll bars and their first paints) cost most of an
// input's time. Before each input, Reset gives the control its preferences
// as made (the local record read back then, with no kept name), puts the
// focus back and hands it a new overlay, so that it reads and scales its
// trace as a new control does (a filter an input set refiltered the overlay
// it was given, which is then freed); then it checks that the settings and
// layout are those of the control as made, so that an input leaving more
// behind breaks at once instead of making the inputs after it depend on it.
class Kept {
 public:
  // prepare runs once on the made control, before its settings are taken;
  // makeOverlay makes its overlay then and a new one before each input.
  template <class Prepare>
  Kept(const char* hostClass, Prepare prepare, OverlayMaker makeOverlay = MakeOverlay, bool shown = true)
      : makeOverlay_(makeOverlay) {
    fuzz::UseOwnRoot();
    host_ = fuzz::MakeHostWindow(hostClass, 700, 500);
    window_ = Make(host_, &overlay_, &control_, makeOverlay_, shown);
    SendMessageA(window_, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(overlay_));
    prepare(control_);
    win::script::PumpUntilIdle();
    fuzz::Check(SendMessageA(window_, OPM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&local_)) == 1,
                "the made control's preferences");
    focus_ = GetFocus();
    made_ = SettingsOf(control_);
    Instance() = this;
    // Destroyed as the process ends, so that the leak check at exit finds nothing held.
    std::atexit([] {
      Kept* k = Instance();
      DestroyWindow(k->window_);
      win::script::PumpUntilIdle();
      FreeOverlay(k->overlay_);
    });
  }

  CCtlOPlot* Reset() {
    SendMessageA(window_, OPM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&local_));
    SendMessageA(window_, OPM_KEEPPREFERENCES, 0, 0);
    control_->m_realTimeUpdateOff = made_.realTimeUpdateOff;
    SetFocus(focus_);
    SVW_OVERLAY* fresh = makeOverlay_();
    SendMessageA(window_, OPM_NEWPLOTDATA, 0, reinterpret_cast<LPARAM>(fresh));
    FreeOverlay(overlay_);
    overlay_ = fresh;
    // The new overlay lays the control out again; the paint it asks for
    // waits for the input's own first pump.
    const Settings now = SettingsOf(control_);
    fuzz::Check(std::memcmp(&now, &made_, sizeof now) == 0, "the kept control's settings are as made");
    fuzz::Check(GetFocus() == focus_, "the focus is as made");
    for (short i = 0; i < control_->m_pLabels->Capacity(); ++i)
      fuzz::Check(control_->m_pLabels->Label(i) == nullptr, "the kept control has no labels left");
    return control_;
  }

  HWND window() const { return window_; }
  HWND host() const { return host_; }

 private:
  static Kept*& Instance() {
    static Kept* kept = nullptr;
    return kept;
  }

  OverlayMaker makeOverlay_;
  HWND host_ = nullptr;
  HWND window_ = nullptr;
  CCtlOPlot* control_ = nullptr;
  SVW_OVERLAY* overlay_ = nullptr;
  STRUCT_OPLOT_LOCAL_PREFS local_{};
  HWND focus_ = nullptr;
  Settings made_;
};

}  // namespace fuzzed_control
