// libFuzzer target over the records a host hands the reference-spectra
// control, read as ref_spectra_host_records_fuzz reads them (the same input
// layout, so that its kept inputs serve here too) and handed to the same
// messages, without the paints and the one-plot print: that target makes,
// paints, prints and destroys a control for every input, a few dozen a
// second. Here one hidden control serves every input. Nothing faults;
// every slot's set follows its plot's file; the counts of the overlay
// match its flags; markers stay in the table.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "specialctl/fuzz/control_fuzz_host.h"
#include "specialctl/fuzz/ref_spectra_host_input.h"
#include "specialctl/ref_spectra_control.h"
#include "testing/fuzz_support.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

// What the records change beside the overlay, as the control was made.
struct Fields {
  double bcTime1, bcTime2;
  int16_t twoTimeBC, activePlot, markerState, bcPlot, pendingActive, specialRefIndex, clickMarkerOn, baselineCount;
  int16_t markersSet[OPLOT_SPT_WINDOWS][OPLOT_SPT_PLACES];
  int16_t sets[OPLOT_SLOTS];  // -1 without a set, else its count
};

Fields FieldsOf(const CCtlOPlot1* c) {
  Fields f;
  std::memset(&f, 0, sizeof f);  // compared whole, padding too
  f.bcTime1 = c->m_bcTime1;
  f.bcTime2 = c->m_bcTime2;
  f.twoTimeBC = c->m_twoTimeBC;
  f.activePlot = c->m_activePlot;
  f.markerState = c->m_markerState;
  f.bcPlot = c->m_bcPlot;
  f.pendingActive = c->m_pendingActive;
  f.specialRefIndex = c->m_specialRefIndex;
  f.clickMarkerOn = c->m_clickMarkerOn;
  f.baselineCount = c->m_baselineCount;
  for (int w = 0; w < OPLOT_SPT_WINDOWS; ++w)
    for (int p = 0; p < OPLOT_SPT_PLACES; ++p) f.markersSet[w][p] = c->m_SptMarkers[w][p].set;
  for (int s = 0; s < OPLOT_SLOTS; ++s) f.sets[s] = c->m_pRefSpts[s] ? c->m_pRefSpts[s]->Count() : -1;
  return f;
}

// One control serves every input, hidden so that it never paints: making
// one and opening its runs cost most of an input's time. It is made
// showing the two runs, which are then cleared: that is the state every
// input starts from. Before each input every slot is cleared and the
// background times and spectrum markers are dropped; no slot may keep a
// block and no label may be left, the overlay's head and tail (view range,
// scales) and the slot numbers that follow plots get their values as
// cleared, and the fields the records change are checked against the
// cleared control's; then the two runs are shown again. The runs go and
// come with repainting suspended, as a host changing several files at once
// does: the control is laid out once as they stand, not after each file
// (the same every input), and the records find it laid out as before.
class KeptControl {
 public:
  KeptControl() {
    fuzz::UseOwnRoot();
    HWND host = fuzz::MakeHostWindow("RefSptsRecordsFuzzHost", 700, 500);
    c_ = fuzz::MakeChildControl<CCtlOPlot1>(host, "KELT_OP1", 600, 400, &w_);
    fuzz::Check(c_ != nullptr, "the control is made");
    ShowWindow(w_, SW_HIDE);
    refsptfuzz::WriteRuns();
    Suspend(true);
    refsptfuzz::ShowRuns(w_, c_, [] {});
    Clear();
    Suspend(false);
    fuzz::Check(c_->m_pOverlay != nullptr, "the control keeps its overlay");
    std::memcpy(&overlay_, c_->m_pOverlay, sizeof overlay_);
    made_ = FieldsOf(c_);
    Instance() = this;
    // Destroyed as the process ends, so that the leak check at exit finds nothing held.
    std::atexit([] {
      DestroyWindow(Instance()->w_);
      win::script::PumpUntilIdle();
    });
  }

  CCtlOPlot1* Reset() {
    Suspend(true);
    Clear();
    fuzz::Check(c_->m_pOverlay != nullptr, "the control keeps its overlay");
    for (const OVERLAY_SLOT& s : c_->m_pOverlay->slots)
      fuzz::Check(!s.workFile && !s.trace && !s.scanFunInfo && !s.eventMarks && !s.scanFunArray && !s.segPlots,
                  "a cleared slot keeps a block");
    std::memcpy(c_->m_pOverlay, &overlay_, sizeof overlay_);
    // The slot numbers that follow their plot through a new order, which
    // clearing the plots leaves where the last order put them.
    c_->m_activePlot = made_.activePlot;
    c_->m_markerState = made_.markerState;
    c_->m_bcPlot = made_.bcPlot;
    c_->m_pendingActive = made_.pendingActive;
    c_->m_specialRefIndex = made_.specialRefIndex;
    for (short i = 0; i < c_->m_pLabels->Capacity(); ++i)
      fuzz::Check(c_->m_pLabels->Label(i) == nullptr, "the kept control has no labels left");
    const Fields now = FieldsOf(c_);
    fuzz::Check(std::memcmp(&now, &made_, sizeof now) == 0, "the kept control's fields are as made");
    refsptfuzz::ShowRuns(w_, c_, [] {});
    Suspend(false);
    return c_;
  }

 private:
  // Repainting suspended while the runs go and come; resumed, the control
  // lays itself out as they stand.
  void Suspend(bool on) {
    SendMessageA(w_, OPM_DISPLAYNOREPAINT, on ? 1 : 0, 0);
    fuzz::Check((c_->m_noRepaint != 0) == on, "repainting is suspended and resumed");
  }

  void Clear() {
    // The slots an order moved the runs to, each laid out again when cleared.
    for (WPARAM slot = 0; slot < OPLOT_SLOTS; ++slot)
      if (const SVW_OVERLAY* o = c_->m_pOverlay; !o || o->slots[slot].workFile || o->tail.attached[slot] || o->head.shown[slot])
        SendMessageA(w_, OP1M_DISPLAYCLEARFILE, slot, 0);
    SendMessageA(w_, OP1M_TWOBCTIMES, 0, 0);
    // A spectrum marker outlives the plots; a host drops one by handing no spectrum.
    for (int16_t window = 0; window < OPLOT_SPT_WINDOWS; ++window)
      for (int16_t place = 0; place < OPLOT_SPT_PLACES; ++place) {
        if (!c_->m_SptMarkers[window][place].set) continue;
        STRUCT_SPT_MARKER_INFO none{window, place, 0, nullptr};
        SendMessageA(w_, OP1M_SETMARKERINFO, 0, reinterpret_cast<LPARAM>(&none));
      }
    win::script::PumpUntilIdle();
  }

  static KeptControl*& Instance() {
    static KeptControl* kept = nullptr;
    return kept;
  }

  HWND w_ = nullptr;
  CCtlOPlot1* c_ = nullptr;
  SVW_OVERLAY overlay_;
  Fields made_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* kept = new KeptControl;
  CCtlOPlot1* c = kept->Reset();
  refsptfuzz::HandRecords(c->m_hWnd, c, refsptfuzz::Read(data, size), [] {});
  // The notices the control posted to its host.
  win::script::PumpUntilIdle();
  refsptfuzz::CheckConsistent(c);
  return 0;
}

extern "C" int KeltFuzzSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  return refsptfuzz::WriteSeeds(folder);
}
