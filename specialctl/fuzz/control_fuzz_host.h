#pragma once
// Shared by the fuzz targets that drive a plot control through its host
// messages: reading records off the input, the host window the control
// lives in, and the end of one input (a paint, then the control destroyed).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "overlayctl/overlay_plot_control.h"
#include "testing/fuzz_support.h"
#include "win/win_user.h"
#include "win/win_script.h"

namespace fuzz {

// Reads up to n bytes of the input into out (zero-filled); advances.
inline void Take(const uint8_t*& data, size_t& size, void* out, size_t n) {
  std::memset(out, 0, n);
  const size_t k = std::min(n, size);
  std::memcpy(out, data, k);
  data += k;
  size -= k;
}

// A child control of the window class under host, and the control object
// behind it (null when none was made). A hidden one is never painted.
template <class Control>
Control* MakeChildControl(HWND host, const char* windowClass, int width, int height, HWND* window,
                          bool visible = true) {
  *window = CreateWindowExA(0, windowClass, "", WS_CHILD | (visible ? WS_VISIBLE : 0), 0, 0, width, height, host,
                            nullptr, nullptr, nullptr);
  return *window ? static_cast<Control*>(static_cast<CCtlOPlot*>(GetPropA(*window, CCtlOPlot::kPropertyName))) : nullptr;
}

// A control kept for every input of a target: making one (its toolbar,
// sliders and scroll bars, then their first paints) and destroying it cost
// several times what the messages of an input do. Before each input the
// target puts back what its messages change; Settle then lays the control
// out, empties the queue and checks that the overlay is as made and no
// label is left, so that an input leaving more behind breaks at once
// instead of making the inputs after it depend on it.
template <class Control>
class KeptControl {
 public:
  KeptControl(const char* hostClass, int hostWidth, int hostHeight, const char* windowClass, int width, int height,
              bool visible = true) {
    UseOwnRoot();
    HWND host = MakeHostWindow(hostClass, hostWidth, hostHeight);
    c_ = MakeChildControl<Control>(host, windowClass, width, height, &w_, visible);
    Check(c_ != nullptr && c_->m_pOverlay != nullptr, "the control is made");
    std::memcpy(&overlay_, c_->m_pOverlay, sizeof overlay_);
    // Destroyed as the process ends, with the last input's blocks, so that
    // the leak check at exit finds nothing the control still held.
    Instance() = this;
    std::atexit([] {
      if (KeptControl* k = Instance()) {
        DestroyWindow(k->w_);
        win::script::PumpUntilIdle();
      }
    });
  }

  Control* control() const { return c_; }
  HWND window() const { return w_; }
  const SVW_OVERLAY& OverlayAsMade() const { return overlay_; }

  static KeptControl*& Instance() {
    static KeptControl* kept = nullptr;
    return kept;
  }

  void Settle() {
    c_->UpdateToolBar();
    c_->SizeControls();
    win::script::PumpUntilIdle();
    Check(std::memcmp(c_->m_pOverlay, &overlay_, sizeof overlay_) == 0, "the kept control's overlay is as made");
    for (short i = 0; i < c_->m_pLabels->Capacity(); ++i)
      Check(c_->m_pLabels->Label(i) == nullptr, "the kept control has no labels left");
  }

 private:
  HWND w_ = nullptr;
  Control* c_ = nullptr;
  SVW_OVERLAY overlay_;
};

// The control painted once more, then destroyed, with the queue emptied.
inline void PaintAndDestroy(HWND window) {
  InvalidateRect(window, nullptr, FALSE);
  win::script::PumpUntilIdle();
  DestroyWindow(window);
  win::script::PumpUntilIdle();
}

}  // namespace fuzz
