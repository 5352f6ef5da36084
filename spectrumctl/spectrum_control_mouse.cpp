// The spectrum control's mouse: drag zoom, clicks and double clicks, the
// plot buttons, the cursor and escape.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/display_helpers.h"
#include "common/library_state.h"
#include "common/mass_lists.h"
#include "common/plot_descriptors.h"
#include "common/segment_plots.h"
#include "common/window_watch.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_controls.h"
#include "overlayctl/gain_slider.h"
#include "plotengine/band_drawing.h"
#include "plotengine/chem_struct.h"
#include "plotengine/label_manager.h"
#include "plotengine/spectrum_stack.h"
#include "spectra/spectrum_managers.h"
#include "spectra/spectrum_pairs.h"
#include "spectrumctl/spectrum_control.h"
#include "spectrumctl/spectrum_info_windows.h"
#include "ulbrec32/clipboard_bitmap.h"
#include "win/win_resources.h"

namespace {
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

// ---- Mouse ------------------------------------------------------------------------

short CCtlSpt::PaneAt(int top, int y, bool inclusive) const {
  int s = top;
  short pane = 0;
  // Never past the last pane, even when the pane heights fall short of the plot.
  while (pane < SPT_SLOTS - 1 && (inclusive ? s + m_paneHeight[pane] - 1 < y : s + m_paneHeight[pane] < y)) {
    s += m_paneHeight[pane];
    ++pane;
  }
  return pane;
}

void CCtlSpt::GetClickDragStatus(short* zoom, short* chromatogram, short* bitmap) {
  short z = 1, c = 0, b = 0;
  if (m_windowMode == SPT_WINDOW_DATA_REVIEW && m_pManager) {
    z = m_clickDragMode == SPT_DRAG_ZOOM;
    c = m_clickDragMode == SPT_DRAG_CHROMATOGRAM;
    b = m_clickDragMode == SPT_DRAG_BITMAP;
    const bool kz = GetKeyState('Z') < 0, kp = GetKeyState('P') < 0, kb = GetKeyState('B') < 0;
    if (kz + kp + kb == 1) z = kz, c = kp, b = kb;
  }
  if (zoom) *zoom = z;
  if (chromatogram) *chromatogram = c;
  if (bitmap) *bitmap = b;
}

void CCtlSpt::GetSingleClickStatus(short* librarySearch, short* listSearch, short* exportSpectrum, short* selectMass) {
  short l = 0, j = 0, e = 1, p = 0;
  if (m_windowMode == SPT_WINDOW_DATA_REVIEW && m_pManager) {
    l = m_singleClickMode == SPT_CLICK_LIBRARY_SEARCH;
    j = m_singleClickMode == SPT_CLICK_LIST_SEARCH;
    e = m_singleClickMode == SPT_CLICK_EXPORT;
    p = m_singleClickMode == SPT_CLICK_SELECT_MASS;
    const bool kl = GetKeyState('L') < 0, kj = GetKeyState('J') < 0, ke = GetKeyState('E') < 0,
               kp = GetKeyState('P') < 0;
    if (kl + kj + ke + kp == 1) l = kl, j = kj, e = ke, p = kp;
  }
  if (librarySearch) *librarySearch = l;
  if (listSearch) *listSearch = j;
  if (exportSpectrum) *exportSpectrum = e;
  if (selectMass) *selectMass = p;
}

void CCtlSpt::HandleMouse(unsigned int message, short x, short y, short act) {
  // Clamps the point into the client area first. The max(0, …) keeps the range valid when the
  // control has zero width or height, so a press outside the window still maps to an edge pixel.
  x = static_cast<short>(std::clamp<int>(x, 0, std::max(0, m_cx - 1)));
  y = static_cast<short>(std::clamp<int>(y, 0, std::max(0, m_cy - 1)));
  short zoom = 0, chromatogram = 0, bitmap = 0;
  GetClickDragStatus(&zoom, &chromatogram, &bitmap);
  // The plot frame is inset by 4 pixels. Columns l0..x1 are the vertical scale and x1..x2 the
  // plotted spectra. Rows t0..y1 hold the stacked panes and y1..y2 the horizontal scale below
  // them.
  const int l0 = m_plotLeft + 4, x1 = l0 + m_vertScaleWidth, x2 = x1 + m_drawnPlotWidth;
  const int t0 = m_plotTop + 4, y1 = t0 + m_totalPlotHeight, y2 = y1 + m_horzScaleHeight;
  if (message == WM_LBUTTONDOWN) {
    if (l0 <= x && x < x1 && t0 <= y && y < y1) {
      m_trackArea = SPT_AREA_VERT;
      // The clamp rectangle keeps the rubber band one pixel inside the area where the press
      // landed. A drag that starts on the vertical scale cannot wander into the plot.
      m_clampLeft = static_cast<int16_t>(m_plotLeft + 5);
      m_clampRight = static_cast<int16_t>(x1 - 1);
    } else if (x1 <= x && x < x2 && t0 <= y && y < y1) {
      m_trackArea = SPT_AREA_PLOT;
      m_clampLeft = static_cast<int16_t>(x1 + 1);
      m_clampRight = static_cast<int16_t>(x2 - 1);
    } else if (x1 <= x && x < x2 && y1 <= y && y < y2) {
      m_trackArea = SPT_AREA_HORZ;
      m_clampLeft = static_cast<int16_t>(x1 + 1);
      m_clampRight = static_cast<int16_t>(x2 - 1);
      m_clampTop = static_cast<int16_t>(y1 + 1);
      m_clampBottom = static_cast<int16_t>(y2 - 1);
      // The horizontal scale belongs to no pane, so it counts as pane 0 and its clamp spans the
      // whole scale strip.
      m_trackPane = 0;
    } else {
      return;
    }
    if (m_trackArea != SPT_AREA_HORZ) {
      // The pane's top is the sum of the earlier pane heights. For example, with t0 = 10 and
      // heights 40, 30, a press at y = 55 gives pane 1, s = 50, and a clamp of rows 51..79.
      m_trackPane = PaneAt(t0, y, false);
      int s = t0;
      for (int p = 0; p < m_trackPane; ++p) s += m_paneHeight[p];
      m_clampTop = static_cast<int16_t>(s + 1);
      m_clampBottom = static_cast<int16_t>(s + m_paneHeight[m_trackPane] - 1);
    }
  }
  // Zoom and chromatogram drags stay inside the clamp rectangle. A bitmap drag may cover any part
  // of the client area.
  if (m_tracking && !bitmap) {
    x = static_cast<short>(std::clamp<int>(x, m_clampLeft, std::max<int>(m_clampLeft, m_clampRight)));
    y = static_cast<short>(std::clamp<int>(y, m_clampTop, std::max<int>(m_clampTop, m_clampBottom)));
  }
  RECT r{};
  // TrackRubberRect reports the start and end of a drag. Any other result is a move in the middle
  // of a drag, and nothing more happens for it here.
  const int result = TrackRubberRect(m_hWnd, message, x, y, &r);
  if (result == ORVIK_TRACK_BEGUN) {
    m_pressX = x;
    m_pressY = y;
    m_tracking = 1;
    // ShowCursor keeps a count, so this hide is balanced by the ShowCursor(TRUE) when the drag
    // ends.
    ShowCursor(FALSE);
    return;
  }
  if (result != ORVIK_TRACK_ENDED) return;
  m_tracking = 0;
  ShowCursor(TRUE);
  // act is 0 when the drag is cancelled by escape. Tracking ends and the cursor returns, but
  // nothing is acted on.
  if (act == 0) return;
  const short pane = m_trackPane;
  int height = 0, p = 0, bottomOff = 0, topOff = 0;
  // For a bitmap the height is the plain rectangle height. For a zoom it is measured upward from
  // the pane's bottom edge. With a clamp of 51..79 (p = 29) and a band from 60 to 70, bottomOff =
  // 10, topOff = 20 and height = 11. topOff is capped at p - 1 when the band reaches the pane's
  // top.
  if (bitmap) {
    height = r.bottom + 1 - r.top;
  } else if (m_trackArea == SPT_AREA_PLOT || (m_trackArea == SPT_AREA_VERT && m_vertScaleWidth)) {
    const int clampTop = m_clampTop;
    p = m_clampBottom + 1 - clampTop;
    bottomOff = std::max(0, m_clampBottom + 1 - static_cast<int>(r.bottom));
    topOff = m_clampBottom + 1 - r.top;
    if (topOff >= p + 1) topOff = p - 1;
    height = topOff + 1 - bottomOff;
  }
  // Only drags across masses get a width. A drag on the vertical scale leaves width 0, so it can
  // zoom intensity only.
  const int width = bitmap || m_trackArea == SPT_AREA_PLOT || m_trackArea == SPT_AREA_HORZ ? r.right + 1 - r.left : 0;
  short librarySearch = 0, listSearch = 0, exportSpectrum = 0, chromatogramOfMass = 0;
  GetSingleClickStatus(&librarySearch, &listSearch, &exportSpectrum, &chromatogramOfMass);
  // Mass-based chromatograms come only from the top two panes, and only when the drag was over the
  // plot or the horizontal scale.
  const bool massArea = (m_trackArea == SPT_AREA_PLOT || m_trackArea == SPT_AREA_HORZ) && pane <= 1;
  if (!massArea) chromatogram = chromatogramOfMass = 0;
  enum { kNone, kChromatogram, kZoom, kBitmap, kClick } action = kNone;
  // The first match wins: chromatogram, then zoom, then bitmap, then a plain click. The 6- and
  // 24-pixel minimums tell a real drag from a click. A vertical-only zoom also needs a pane taller
  // than two text lines.
  if (chromatogram && width >= 6) action = kChromatogram;
  else if (zoom && (width >= 6 || (height >= 6 && p > 2 * m_charHeight))) action = kZoom;
  else if (bitmap && width >= 24 && height >= 24) action = kBitmap;
  else if (m_trackArea == SPT_AREA_PLOT && m_windowMode == SPT_WINDOW_DATA_REVIEW && pane <= 1) action = kClick;
  if (action == kNone) return;
  // Pixels map linearly onto the shown mass range across the clamp width. For masses 100..300 and
  // a clamp of 101..300, span is 200 and perPixel is 1, so r.left = 150 gives mass 150.
  const double span = m_clampRight + 1 - m_clampLeft;
  if (span <= 0) return;
  const double perPixel = (m_massHigh - m_massLow) / span;
  const double lowMass = (r.left + 1 - m_clampLeft) * perPixel + m_massLow;
  const double highMass = (r.right + 1 - m_clampLeft) * perPixel + m_massLow;
  // While that popup is open it receives the pair of masses, and no chromatogram, zoom or click
  // runs.
  if (m_hIonListPopup && ::IsWindow(m_hIonListPopup)) {
    // The mass-selection window takes the masses instead of any action.
    double masses[2] = {lowMass, highMass};
    if (m_display[pane]) ::SendMessageA(m_hIonListPopup, WM_USER + 20, 0, reinterpret_cast<LPARAM>(masses));
    return;
  }
  if (action == kChromatogram) {
    RequestChromatogram(pane, lowMass, highMass, false);
    return;
  }
  if (action == kBitmap) {
    CopyAreaToClipboard(r.left, r.top, width, height);
    return;
  }
  if (action == kClick) {
    if (!m_display[pane]) return;
    // A click asks for a single mass, so low and high are the same value. Each click option
    // applies only when a spectrum is shown in the pane.
    if (chromatogramOfMass) RequestChromatogram(pane, lowMass, lowMass, true);
    else if (exportSpectrum) Notify(static_cast<unsigned short>(SPTN_EXPORT_A + pane));
    else if (librarySearch) PostMessage(WM_COMMAND, 8134 + pane, 0);
    else if (listSearch) PostMessage(WM_COMMAND, 8136 + pane, 0);
    return;
  }
  // Vertical and horizontal zooms are judged separately. Either one changing is enough to save and
  // repaint; if neither changes, the control beeps.
  bool changed = false;
  if (height != 0 && p > 0 && m_display[pane]) {
    // Pixel offsets from the pane bottom are scaled over the pane's current range. For a -5..105
    // range over p = 110 pixels, per is 1, and offsets 10 and 20 give 5..15.
    const double per = (m_vertMax[pane] - m_vertMin[pane]) / p;
    const double lo = bottomOff * per + m_vertMin[pane], hi = topOff * per + m_vertMin[pane];
    double base = 0;
    PlusSpt_GetBasePeak(m_display[pane], &base);
    if (m_moduleWindow) base = std::max(base, 100.0);
    // Accepts the new range only if it is worth at least 2 once scaled by base peak / 110. Module
    // windows treat the base peak as at least 100, so there a range of 2.2 is the least accepted.
    if (base * (hi - lo) / 110 >= 2.0) {
      m_vertMin[pane] = lo;
      m_vertMax[pane] = hi;
      if (m_moduleWindow) m_vertSetByUser = 1;
      changed = true;
    }
  }
  if (width != 0) {
    // Profile data may be zoomed down to 0.0005 mass units. Otherwise the narrowest accepted span
    // is 2.
    const double least = AnyProfileShown() ? 0.0005 : 2.0;
    if (highMass - lowMass >= least) {
      m_massLow = lowMass;
      m_massHigh = highMass;
      if (m_moduleWindow) m_horzSetByUser = 1;
      changed = true;
    }
  }
  if (changed) {
    // The new scales are saved, the layout is rebuilt, and the control repaints.
    SaveCurrentScales();
    InitSizes();
    Invalidate(FALSE);
  } else {
    MessageBeep(0);
  }
}

void CCtlSpt::HandleDBLCLK(short x, short y) {
  // Below the panes, a double click autoscales the horizontal scale. On the vertical scale it
  // autoscales vertically: the corner does slots 0..3, and a pane does just itself, or both A and
  // B when they are overlaid. Inside a pane it resets to fixed ranges.
  const int x1 = m_plotLeft + 4 + m_vertScaleWidth;
  const int t0 = m_plotTop + 4, y1 = t0 + m_totalPlotHeight;
  bool changed = false;
  if (y >= y1) {
    AutoScaleHorzScale();
    changed = true;
  }
  if (x < x1) {
    if (y >= y1) {
      AutoScaleVertScales(0, 3);
    } else {
      // The inclusive lookup gives a pane's last row to that pane. The button-down lookup gives it
      // to the next pane.
      const short pane = PaneAt(t0, y, true);
      if (m_overlaid && pane <= 1) AutoScaleVertScales(0, 1);
      else AutoScaleVertScales(pane, pane);
    }
    changed = true;
  } else if (y < y1) {
    const short pane = PaneAt(t0, y, true);
    if (pane <= 1) {
      // The top two panes reset to -5..105, and both do when overlaid. Any lower pane resets slot
      // 2 to -100..100, whichever pane was hit.
      m_vertMin[pane] = -5.0;
      m_vertMax[pane] = 105.0;
      if (m_overlaid) m_vertMin[0] = m_vertMin[1] = -5.0, m_vertMax[0] = m_vertMax[1] = 105.0;
    } else {
      m_vertMin[2] = -100.0;
      m_vertMax[2] = 100.0;
    }
    changed = true;
  }
  if (changed) {
    SaveCurrentScales();
    InitSizes();
    Invalidate(FALSE);
  }
}

void CCtlSpt::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  // Clears the index that OnLButtonUp would post. Only an index set between press and release gets
  // sent.
  m_activeCandidate = -1;
  const int x = point.x, y = point.y;
  // With the toolbar hidden, a press in the strip two text lines high at the top left goes to the
  // toolbar command. This is the same region where OnSetCursor shows its cursor.
  if (!m_toolbarShown && y < m_plotTop + 2 * m_charHeight + 4 &&
      (!m_scalesValid || m_vertScaleWidth == 0 || x < m_vertScaleWidth + 4)) {
    OnToolBarChange(9031);
    return;
  }
  // Plot buttons are tested only while a finished paint has placed them and no drag is running.
  // The first slot whose button contains the point handles it.
  if (m_scalesValid && !m_tracking) {
    for (short s = 0; s < SPT_SLOTS; ++s) {
      if (m_deleteShown[s] && !m_labelsLocked && Inside(m_deleteRect[s], x, y)) {
        // Slot 2's delete button posts its own command id; slots 0 and 1 post consecutive ids.
        PostMessage(WM_COMMAND, s == 2 ? 8109 : 8110 + s, 0);
        return;
      }
      if (m_maxShown[s] && Inside(m_maxRect[s], x, y)) {
        // The notification goes out before the state flips, so m_maximised still holds the old
        // state here.
        if (m_windowMode == SPT_WINDOW_DATA_REVIEW) Notify(m_maximised ? SPTN_RESTORED : SPTN_MAXIMISED);
        if (!m_maximised) {
          m_maximised = 1;
          m_maximisedSlot = s;
          for (int i = 0; i < SPT_SLOTS; ++i) {
            // Maximising saves every slot's shown flag and hides all slots but the clicked one. A
            // second click restores the saved flags, whichever max button is pressed.
            m_savedShown[i] = m_shown[i];
            m_shown[i] = i == s ? m_shown[i] : 0;
          }
        } else {
          m_maximised = 0;
          for (int i = 0; i < SPT_SLOTS; ++i) m_shown[i] = m_savedShown[i];
        }
        InitSizes();
        Invalidate(FALSE);
        return;
      }
    }
  }
  if (!m_scalesValid) return;
  short onBox = 0;
  // The label manager gets the first chance at the press. If it claims the point, no drag starts.
  if (m_pLabels && m_pLabels->CanUseLBDown(point, &onBox)) return;
  HandleMouse(WM_LBUTTONDOWN, static_cast<short>(x), static_cast<short>(y), 1);
}

void CCtlSpt::OnLButtonUp(UINT, CPoint point) {
  if (m_scalesValid) {
    // A release during a drag finishes it. Otherwise the label manager may take the release and
    // ask for a repaint.
    if (m_tracking) HandleMouse(WM_LBUTTONUP, static_cast<short>(point.x), static_cast<short>(point.y), 1);
    else if (m_pLabels && m_pLabels->CanUseLBUp(point)) Invalidate(FALSE);
  }
  if (m_activeCandidate >= 0) PostMessage(SPTM_NEWACTIVEINDEX, static_cast<WPARAM>(m_activeCandidate), 0);
  m_activeCandidate = -1;
}

void CCtlSpt::OnMouseMove(UINT flags, CPoint point) {
  if (!m_scalesValid) return;
  if (m_tracking) HandleMouse(WM_MOUSEMOVE, static_cast<short>(point.x), static_cast<short>(point.y), 1);
  else if (m_pLabels && m_pLabels->CanUseMouseMove(flags, point)) Invalidate(FALSE);
}

void CCtlSpt::OnLButtonDblClk(UINT, CPoint point) {
  if (!m_scalesValid) return;
  // alive reports whether this window still exists after the label handler runs. Invalidate is
  // called only if it does.
  const kelt::ui::WindowWatch alive(this);
  if (m_pLabels && m_pLabels->CanUseDBLCLK(point)) {
    if (alive) Invalidate(FALSE);
    return;
  }
  HandleDBLCLK(static_cast<short>(point.x), static_cast<short>(point.y));
}

LRESULT CCtlSpt::OnEscapeTracking(WPARAM, LPARAM) {
  // Ends a drag from a message, using the current cursor position and act 0, so tracking stops
  // without any zoom or copy. It returns 1 only when a drag was running.
  if (!m_tracking) return 0;
  POINT p{};
  GetCursorPos(&p);
  ::ScreenToClient(m_hWnd, &p);
  HandleMouse(WM_LBUTTONUP, static_cast<short>(p.x), static_cast<short>(p.y), 0);
  m_tracking = 0;
  return 1;
}

void CCtlSpt::OnChar(UINT ch, UINT, UINT) {
  // Character 27 (Escape) cancels a running drag the same way. All other characters go to default
  // handling.
  if (ch == 27 && m_tracking) {
    m_activeCandidate = -1;
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    HandleMouse(WM_LBUTTONUP, static_cast<short>(p.x), static_cast<short>(p.y), 0);
    return;
  }
  Default();
}

BOOL CCtlSpt::OnSetCursor(CWnd*, UINT, UINT) {
  if (m_busy) {
    // While busy, the wait cursor replaces every other choice.
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    return TRUE;
  }
  POINT p{};
  GetCursorPos(&p);
  ::ScreenToClient(m_hWnd, &p);
  const char* name = nullptr;
  // Uses the same toolbar-strip test as OnLButtonDown, so the cursor matches what a press there
  // would do.
  if (!m_toolbarShown && p.y < m_plotTop + 2 * m_charHeight + 4 &&
      (!m_scalesValid || m_vertScaleWidth == 0 || p.x < m_vertScaleWidth + 4)) {
    name = "TT_CURSOR";
  } else if (m_scalesValid && !m_tracking) {
    const int left = m_plotLeft + 4, top = m_plotTop + 4;
    const bool inVert = p.x >= left && p.x < left + m_vertScaleWidth;
    const bool inPlots = p.y >= top && p.y < top + m_totalPlotHeight;
    const bool inBottom = p.y >= top + m_totalPlotHeight && p.y < top + m_totalPlotHeight + m_horzScaleHeight;
    if (inVert && inPlots) name = "SIDE";
    else if (inVert && inBottom) name = "CORNER";
    else if (p.x >= left + m_vertScaleWidth && p.x < left + m_vertScaleWidth + m_drawnPlotWidth && inBottom) name = "BOTTOM";
    // Area cursors come first; button cursors are checked only when no area matched. Within a
    // slot, the max-button cursor replaces the delete cursor. That cursor also requires
    // m_plotsSelectable, which the click handler does not check.
    for (int s = 0; s < SPT_SLOTS && !name; ++s) {
      if (m_deleteShown[s] && !m_labelsLocked && Inside(m_deleteRect[s], p.x, p.y)) name = "CROSS_CURSOR";
      if (m_maxShown[s] && m_plotsSelectable && Inside(m_maxRect[s], p.x, p.y))
        name = m_maximised && m_maximisedSlot == s ? "RESTORE_CURSOR" : "MAX_CURSOR";
    }
  }
  HCURSOR cursor = nullptr;
  if (name) {
    // The cursors are the library's own resources, added on first use.
    const HMODULE module = kelt::lib::ModuleHandle();
    cursor = LoadCursorA(module, name);
    // If loading fails, all seven cursor names are registered in the module and the load is tried
    // once more. A null result falls back to the arrow.
    if (!cursor) {
      for (const char* n : {"TT_CURSOR", "SIDE", "CORNER", "BOTTOM", "CROSS_CURSOR", "MAX_CURSOR", "RESTORE_CURSOR"})
        win::resources::AddCursor(module, n);
      cursor = LoadCursorA(module, name);
    }
  }
  SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
  return TRUE;
}

void CCtlSpt::OnTimer(UINT_PTR id) {
  // The flag is static, so it is shared by every control in the process. A timer that fires while
  // a copy is already running is ignored, but it is not killed.
  static bool inside = false;  // one clipboard copy at a time, library-wide
  if (inside) return;
  inside = true;
  if (id == SPT_TIMER_CLIPBOARD) {
    // The picture as the last paint left it: the plot rectangle.
    CopyAreaToClipboard(m_plotLeft, m_plotTop, m_plotWidth, m_plotHeight);
  }
  // Killing the timer after one tick makes each timer a one-shot.
  KillTimer(id);
  inside = false;
}

bool CCtlSpt::CopyAreaToClipboard(int left, int top, int width, int height) {
  // An empty or negative area is refused before any device context is taken.
  if (width <= 0 || height <= 0) return false;
  HDC screen = ::GetDC(m_hWnd);
  if (!screen) return false;
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(screen, width, height) : nullptr;
  if (!bitmap) {
    // Without a bitmap the clipboard is left alone and nothing is shown.
    if (mem) DeleteDC(mem);
    ::ReleaseDC(m_hWnd, screen);
    return false;
  }
  HGDIOBJ old = SelectObject(mem, bitmap);
  // The pixels come from the window's own device context, so only what is currently on screen is
  // copied.
  bool done = BitBlt(mem, 0, 0, width, height, screen, left, top, SRCCOPY) != 0;
  SelectObject(mem, old);
  DeleteDC(mem);
  ::ReleaseDC(m_hWnd, screen);
  done = done && PutBitmapOnClipboard(m_hWnd, bitmap);
  // The bitmap is deleted here only when the copy or the clipboard hand-off failed.
  if (!done) DeleteObject(bitmap);
  // The done status is shown after both success and failure.
  KELT_ShowDoneStatus(done ? 1 : 0);
  return done;
}

void CCtlSpt::RequestChromatogram(short pane, double lowMass, double highMass, bool singleMass) {
  // Only panes 0 and 1 (Spectrum A and B) can give a chromatogram.
  if (pane < 0 || pane > 1) return;
  const STRUCT_SPT_PLUS* s = m_display[pane];
  const STRUCT_TOL_SPT* tol = s ? s->tolSpt : nullptr;
  if (!tol || !tol->dataFilePath[0]) {
    MessageBoxA(m_hWnd, "No data file associated with spectrum.", pane == 0 ? "Spectrum A" : "Spectrum B", MB_OK);
    return;
  }
  // If the chromatogram-selection dialog is open, it receives the request and nothing else
  // happens. A single mass goes to it unsnapped.
  if (m_pSelChroPlotDlg && ::IsWindow(m_pSelChroPlotDlg->m_hWnd)) {
    STRUCT_CCSPT_CHRO_REQUEST request{};
    // The request is zero-filled first, so copying one byte less than the field leaves the last
    // byte as the terminator.
    std::memcpy(request.dataFile, tol->dataFilePath, sizeof request.dataFile - 1);
    std::memcpy(request.chanList, &tol->chanList, std::min(sizeof request.chanList, sizeof tol->chanList));
    request.lowMass = lowMass;
    request.highMass = highMass;
    request.pane = pane;
    m_pSelChroPlotDlg->SendMessage(WM_USER + 200, 0, reinterpret_cast<LPARAM>(&request));
    return;
  }
  if (singleMass) {
    double closest = 0;
    // Otherwise a single mass is snapped to the closest mass in the spectrum. If there is none,
    // the request is dropped.
    if (!PlusSpt_GetClosestMass(s, lowMass, &closest)) return;
    lowMass = highMass = closest;
  }
  // Without a chromatogram control the parent may attach one while it is told.
  if (!m_pManager || !m_pManager->m_hPlotCtrl) {
    if (HWND parent = ::GetParent(m_hWnd))
      ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_id), SPTN_SELECT_MASS_LIST),
                     reinterpret_cast<LPARAM>(m_hWnd));
    // The parent is told first; if there is still no chromatogram control afterwards, nothing is
    // built.
    if (!m_pManager || !m_pManager->m_hPlotCtrl) return;
  }
  m_chroRequestLow = lowMass;
  m_chroRequestHigh = highMass;
  // The descriptor of the new trace waits for the parent to collect it.
  FreeBlock(m_pPlotDescriptor);
  m_pPlotDescriptor = nullptr;
  m_pdDataFile[0] = m_pdThirdPath[0] = 0;
  STRUCT_MASS_LIST list{};
  list.kind = MASS_LIST_RANGES;
  list.count = 1;
  list.ranges[0].low = lowMass;
  list.ranges[0].high = highMass;
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(tol->dataFilePath, 0);
  if (!wf) return;
  // The static counter is shared by all controls. Each new descriptor gets a kind 10 higher than
  // the counter's value before the increment.
  static int16_t counter = 0;  // library-wide
  const STRUCT_SCAN_FUN_ARRAY* funs = tol->scanFuns;
  const uint32_t n = funs ? funs->count : 0;
  auto* pd = static_cast<STRUCT_PLOT_DESCRIPTOR*>(
      AllocBlock(funs ? PlotDescriptorSize(n) + PD_SLACK_BYTES : static_cast<uint32_t>(sizeof(STRUCT_PLOT_DESCRIPTOR))));
  if (pd) {
    pd->kind = static_cast<int16_t>(counter++ + 10);
    pd->massList = list;
    // Without scan functions, the data type comes from the mass list and the descriptor is named
    // from the channel list. Otherwise the scan functions are copied and name the plot.
    if (!funs) {
      pd->dataType = KELT_GetDataTypeFromMassType(list.kind);
      pd->chanList = tol->chanList;
      PD_MakePlotDescriptor(pd->name, pd->dataType, &pd->massList, &pd->chanList, wf);
    } else {
      pd->dataType = PD_TYPE_SCAN_FUNCTIONS;
      pd->scanFuns.count = funs->count;
      std::memcpy(pd->scanFuns.entries, funs->entries, size_t(n) * sizeof(SCAN_FUN_ENTRY));
      SCAN_FUN_GetPlotTitle(wf, &pd->massList, &pd->scanFuns, pd->name, 98);
    }
  }
  FreeWorkFileStruct(wf);
  if (!pd) return;
  m_pPlotDescriptor = pd;
  std::memcpy(m_pdDataFile, tol->dataFilePath, sizeof m_pdDataFile - 1);
  // SPTN_NEW_PD tells the parent that m_pPlotDescriptor and m_pdDataFile are ready.
  Notify(SPTN_NEW_PD);
}
