// The spectrum control's layout and its painting through the stacked-spectra
// drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/display_helpers.h"
#include "common/library_state.h"
#include "common/mass_lists.h"
#include "common/plot_descriptors.h"
#include "common/segment_plots.h"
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
void MoveChild(CWnd* w, int x, int y, int cx, int cy) {
  // Skips null or not-yet-created windows. Negative sizes become 0, so callers can pass widths
  // computed from a tiny client area.
  if (w && w->m_hWnd) w->MoveWindow(x, y, std::max(0, cx), std::max(0, cy), TRUE);
}
// Percent ranges narrower than this have no scale to draw.
constexpr double kLeastVertSpan = 1e-6;
}  // namespace

// ---- Layout ------------------------------------------------------------------

void CCtlSpt::OnSize(UINT, int cx, int cy) {
  Default();
  // A 0 by 0 size closes the centroid and chromatogram-selection dialogs.
  if (cx == 0 && cy == 0) {
    CloseCentroidDialogs();
    CloseSelChroPlotDialog();
  }
  // Sizes are clamped into the 16-bit range of the stored fields.
  m_cx = static_cast<int16_t>(std::clamp(cx, 0, 0x7FFF));
  m_cy = static_cast<int16_t>(std::clamp(cy, 0, 0x7FFF));
  // Layout waits until the scroll bar exists. OnPaint makes the same check before drawing.
  if (m_pHScroll) InitSizes();
}

BOOL CCtlSpt::OnEraseBkgnd(CDC* dc) { return CWnd::OnEraseBkgnd(dc); }

void CCtlSpt::InitSizes() {
  // Carves the client area from the top down: toolbar, then either the info page or the plot, then
  // the gain sliders at the right, then the scroll row at the bottom. The plot rectangle that
  // remains drives painting and mouse hit tests.
  m_plotLeft = 0;
  m_plotTop = 0;
  m_plotWidth = m_cx;
  m_plotHeight = m_cy;
  // Info pages need the toolbar. If creating it still leaves its height at 0, the control falls
  // back to the plot page.
  if (m_pageMode >= SPT_PAGE_IONS && m_pageMode <= SPT_PAGE_COMPARISON && m_pInfo) {
    m_showToolbar = 1;
    if (m_toolbarHeight == 0) CreateToolBar();
    if (m_toolbarHeight == 0) m_pageMode = SPT_PAGE_PLOT;
  }
  m_toolbarShown = 0;
  if (m_showToolbar && m_pToolBar && m_pToolBar->m_hWnd) {
    // The toolbar is first given the whole client area and asked for its height at that width,
    // then shrunk to that height.
    m_pToolBar->MoveWindow(0, 0, m_cx + 1, m_cy, FALSE);
    m_toolbarHeight = static_cast<int16_t>(m_pToolBar->SendMessage(WM_USER + 24, m_cx, m_cy));
    m_pToolBar->MoveWindow(0, 0, m_cx + 1, m_toolbarHeight, TRUE);
    m_pToolBar->Invalidate(FALSE);
    m_plotTop = m_toolbarHeight;
    m_plotHeight = static_cast<int16_t>(std::max(0, m_plotHeight - m_toolbarHeight));
    m_toolbarShown = 1;
  } else if (m_pToolBar && m_pToolBar->m_hWnd) {
    m_pToolBar->MoveWindow(0, 0, 0, 0, TRUE);
  }
  m_infoInUse = 0;
  if (m_pInfo && m_pInfo->m_hWnd) {
    if (m_pageMode >= SPT_PAGE_IONS && m_pageMode <= SPT_PAGE_COMPARISON) {
      m_pInfo->MoveWindow(m_plotLeft, m_plotTop, m_plotWidth, m_plotHeight, TRUE);
      m_infoInUse = 1;
    } else {
      m_pInfo->MoveWindow(0, 0, 0, 0, TRUE);
    }
    m_pInfo->Invalidate(FALSE);
  }
  // Counts the panes that will draw. B counts on its own only when it is not overlaid on A.
  const int n = (m_shown[0] && m_display[0]) + (m_shown[2] && m_display[2]) +
                (!m_prefs.drawing.overlayAB && m_shown[1] && m_display[1]);
  m_slidersVisible = 0;
  if (m_pSliders[0] && m_prefs.features.showGainControls && n > 0 && !m_infoInUse && m_pageMode == SPT_PAGE_PLOT &&
      m_plotWidth >= 8 * m_charWidth && m_plotHeight >= n * 2 * m_charHeight) {
    m_slidersVisible = 1;
    m_plotWidth = static_cast<int16_t>(m_plotWidth - m_thumbWidth2);
  } else {
    for (CCtlVScroll* s : m_pSliders) MoveChild(s, 0, 0, 0, 0);
  }
  const bool whole = m_massLow <= m_fullLow && m_massHigh >= m_fullHigh;
  // The scroll row is hidden when the whole acquired range is shown, when no pane draws, on info
  // pages, or when the plot is shorter than 14 character widths.
  if (n == 0 || whole || m_plotHeight < 14 * m_charWidth || m_infoInUse || m_pageMode != SPT_PAGE_PLOT) {
    MoveChild(m_pHScroll, 0, 0, 0, 0);
    MoveChild(m_pDown, 0, 0, 0, 0);
    MoveChild(m_pUp, 0, 0, 0, 0);
    m_scrollShown = 0;
  } else {
    m_plotHeight = static_cast<int16_t>(m_plotHeight - m_scrollHeight);
    const int y = m_plotTop + m_plotHeight;
    // With both arrow buttons present, the bar sits between them. Without them it takes the full
    // plot width.
    if (m_pDown && m_pUp) {
      MoveChild(m_pDown, 0, y, m_scrollWidth, m_scrollHeight);
      MoveChild(m_pHScroll, m_scrollWidth, y, m_plotWidth - 2 * m_scrollWidth, m_scrollHeight);
      MoveChild(m_pUp, m_plotWidth - m_scrollWidth, y, m_scrollWidth, m_scrollHeight);
    } else {
      MoveChild(m_pHScroll, 0, y, m_plotWidth, m_scrollHeight);
    }
    m_scrollShown = 1;
  }
}

// ---- Painting ------------------------------------------------------------------

void CCtlSpt::InitDrawClass(void* drawer) {
  auto* d = static_cast<CDrawStackedSpectra*>(drawer);
  if (!d) return;
  // Copies preferences and control state into the drawer. It also repairs invalid ranges in the
  // control's own fields, so a bad stored range is replaced, not just skipped.
  d->ScreenColors = m_prefs.colors;
  d->VertAxis = m_prefs.axis0;
  d->HorzAxis = m_prefs.axis1;
  d->ShowDeleteButtons = !m_labelsLocked && !m_maximised ? 1 : 0;
  d->ShowActiveButtons = m_pManager && m_reviewIndex ? 1 : 0;
  // Max buttons appear in data review, while maximised, or when at least two slots are shown.
  d->ShowMaxButtons = m_plotsSelectable && (m_windowMode == SPT_WINDOW_DATA_REVIEW || m_maximised || ShownCount() >= 2);
  d->Maximized = m_maximised;
  d->MaximizedPlot = m_maximisedSlot;
  d->DifferenceMode = m_prefs.drawing.overlayAB;
  d->SearchMatchMode = m_prefs.drawing.comparisonDisplay;
  d->ShowStructure = m_prefs.drawing.showStructures;
  d->LabelMasses = m_prefs.drawing.showIonLabels;
  d->LabelIntensities = m_prefs.drawing.showAmplitudes;
  d->LabelThreshold = m_prefs.drawing.labelThreshold;
  d->LabelHalfHeights = m_prefs.drawing.showHalfHeights;
  for (int p = 0; p < SPT_SLOTS; ++p) {
    // Slot 2 is drawn only when both the control state and the preference allow the difference.
    const bool diffAllowed = p < 2 || (m_showDifference && m_prefs.drawing.showDifference);
    d->Spectra[p] = m_shown[p] && m_display[p] && diffAllowed ? m_display[p] : nullptr;
    // A range that is no number, or too narrow to have a scale (a host's
    // record), is drawn at full scale.
    if (!std::isfinite(m_vertMin[p]) || !std::isfinite(m_vertMax[p]) ||
        (m_vertMin[p] != m_vertMax[p] && !(std::fabs(m_vertMax[p] - m_vertMin[p]) >= kLeastVertSpan))) {
      m_vertMin[p] = p == 2 ? -100.0 : -5.0;
      m_vertMax[p] = p == 2 ? 100.0 : 105.0;
    }
    if (d->Spectra[p]) {
      d->VertMin[p] = m_vertMin[p];
      d->VertMax[p] = m_vertMax[p];
    }
    // Centroid and smoothed overlays exist only for A and B, and only when that slot draws.
    if (p < 2 && d->Spectra[p] && m_centroid[p]) d->SecondSpectra[p] = m_centroid[p];
    if (p < 2 && d->Spectra[p] && m_smoothed[p]) d->ThirdSpectra[p] = m_smoothed[p];
  }
  // The least mass span any spectrum is shown at.
  if (m_massLow != m_massHigh && !(m_massHigh - m_massLow >= 0.0005)) {
    const double centre = (m_massLow + m_massHigh) / 2;
    m_massLow = centre - 0.00025;
    m_massHigh = centre + 0.00025;
  }
  d->MassFrom = m_massLow;
  d->MassTo = m_massHigh;
  if (m_pManager && m_windowMode == SPT_WINDOW_DATA_REVIEW) d->WindowNumber = m_reviewIndex;
  // Search parameters go to the drawer only when a comparison is set and is either filled or being
  // exported.
  if (m_comparisonSet && (m_differenceExport || m_comparison.filled)) d->SearchParams = &m_comparison;
}

void CCtlSpt::OnPaint() {
  // Hit testing in the mouse handlers stays off until this paint reads the layout back from the
  // drawer.
  m_scalesValid = 0;
  CPaintDC paint(this);
  HDC pdc = paint.GetSafeHdc();
  // With no size, no scroll bar yet, or an info page covering the plot, only the toolbar and info
  // window are updated. A and B are passed only while shown.
  if (m_cx == 0 || m_cy == 0 || !m_pHScroll || m_infoInUse) {
    UpdateToolBar();
    if (m_pInfo && m_pInfo->m_hWnd && m_infoInUse) {
      STRUCT_SPT_PLUS* a = m_shown[0] ? m_display[0] : nullptr;
      STRUCT_SPT_PLUS* b = m_shown[1] ? m_display[1] : nullptr;
      if (m_pageMode == SPT_PAGE_IONS)
        m_pInfo->SendMessage(WM_USER + 23, reinterpret_cast<WPARAM>(a), reinterpret_cast<LPARAM>(b));
      else if (m_pageMode == SPT_PAGE_INFORMATION)
        m_pInfo->SendMessage(WM_USER + 22, reinterpret_cast<WPARAM>(a), reinterpret_cast<LPARAM>(b));
      else if (m_pageMode == SPT_PAGE_COMPARISON)
        m_pInfo->SendMessage(WM_USER + 26, 0, reinterpret_cast<LPARAM>(m_comparisonSet ? &m_comparison : nullptr));
    }
    return;
  }
  if (m_pInfo && m_pInfo->m_hWnd) m_pInfo->SendMessage(WM_USER + 21, 0, 0);
  const COLORREF background = m_prefs.colors.colors[0];
  // Nothing to plot: only the background is filled, and an outline is drawn if the area is at
  // least 16 pixels each way.
  if (m_plotWidth < 16 || m_plotHeight < 16 || ShownCount() == 0 || (m_massLow == 0 && m_massHigh == 0)) {
    const RECT r{m_plotLeft, m_plotTop, m_plotLeft + m_plotWidth, m_plotTop + m_plotHeight};
    if (m_prefs.colors.fadeOn) {
      KELT_FillRectWithFadeColor(pdc, background, m_prefs.colors.fadeMode, r.left, r.top, r.right, r.bottom);
    } else {
      HBRUSH brush = CreateSolidBrush(background);
      FillRect(pdc, &r, brush);
      DeleteObject(brush);
    }
    if (m_plotWidth >= 16 && m_plotHeight >= 16) DrawOutline(&paint);
    UpdateToolBar();
    return;
  }
  // Off screen first, then one copy: the window never shows a half drawing.
  const int w = m_plotWidth - 8, h = m_plotHeight - 7;
  HDC mem = CreateCompatibleDC(pdc);
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(pdc, w, h) : nullptr;
  // If the memory context or bitmap cannot be made, the paint ends with m_scalesValid still 0.
  if (!mem || !bitmap) {
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  HGDIOBJ oldFont = m_font ? SelectObject(mem, m_font) : nullptr;
  CDC memDC;
  // The CDC only wraps mem for the drawer. It is detached before DeleteDC so the handle is freed
  // exactly once.
  memDC.Attach(mem);
  const RECT all{0, 0, w, h};
  {
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(mem, &all, brush);
    DeleteObject(brush);
  }
  if (m_pageMode == SPT_PAGE_PICTURE_A || m_pageMode == SPT_PAGE_PICTURE_B) {
    const STRUCT_SPT_PLUS* s = m_display[m_pageMode == SPT_PAGE_PICTURE_A ? 0 : 1];
    // Picture pages draw the structure table from whichever record the spectrum carries, then the
    // spectrum's name near the bottom.
    const uint8_t* table = s ? (s->slbrSpt ? s->slbrSpt->chemStruct : s->nistSpt ? s->nistSpt->chemStruct : nullptr)
                             : nullptr;
    if (table) {
      STRUCT_DRAW_CHEM_PICTURE pic{};
      pic.table = table;
      pic.left = 0;
      pic.top = 0;
      pic.right = static_cast<int16_t>(w);
      pic.bottom = static_cast<int16_t>(h);
      pic.charWidth = m_charWidth;
      pic.charHeight = m_charHeight;
      pic.backColor = background;
      pic.labelColor = m_prefs.colors.colors[1];
      pic.bondColor = m_prefs.colors.colors[1];
      pic.horzAlign = pic.vertAlign = 1;
      SPT_DrawChemicalPicture(&memDC, &pic);
    }
    if (s && s->name[0]) {
      SetBkMode(mem, TRANSPARENT);
      SetTextColor(mem, m_prefs.colors.colors[1]);
      TextOutA(mem, m_charWidth, h - m_charHeight * 3 / 2, s->name, static_cast<int>(strnlen(s->name, SPT_TEXT_NAME_SIZE)));
    }
  } else {
    CDrawStackedSpectra drawer;
    CDrawStackedSpectra* d = &drawer;
    {
      // InitDrawClass runs first; the device and geometry fields set after it are not touched by
      // it.
      InitDrawClass(d);
      d->DC = &memDC;
      d->ReportMode = 0;
      d->Left = 0;
      d->Top = 0;
      d->Right = static_cast<int16_t>(w);
      d->Bottom = static_cast<int16_t>(h);
      d->CharWidth = m_charWidth;
      d->CharHeight = m_charHeight;
      d->PaintBackground = 1;
      const char* horz = m_horzMode == SPT_HORZ_LEARN ? "Maximum Range"
                         : m_horzMode == SPT_HORZ_AUTOSCALE ? "Acquired Range"
                                                            : "Fixed Range";
      std::snprintf(d->BottomText, sizeof d->BottomText, "%s, %s", horz, m_vertMode == SPT_VERT_FIXED ? "Fixed" : "Auto");
      d->DoJob();
      // Reads back what the drawer decided: autoscaled ranges, scale sizes, pane heights and
      // button positions. The mouse and cursor code hit-test against these values.
      if (d->LayoutDone) {
        m_scalesValid = 1;
        for (int p = 0; p < SPT_SLOTS; ++p) {
          if (!d->Spectra[p]) continue;
          m_vertMin[p] = d->VertMin[p];
          m_vertMax[p] = d->VertMax[p];
        }
        m_massLow = d->MassFrom;
        m_massHigh = d->MassTo;
        m_vertScaleWidth = d->VertScaleWidth;
        m_drawnPlotWidth = d->PlotWidth;
        m_horzScaleHeight = d->HorzScaleHeight;
        m_totalPlotHeight = 0;
        for (int p = 0; p < SPT_SLOTS; ++p) {
          m_paneHeight[p] = d->BandHeight[p];
          m_totalPlotHeight = static_cast<int16_t>(m_totalPlotHeight + d->BandHeight[p]);
        }
        m_overlaid = d->DiffOverlay;
        // Button positions are relative to the bitmap, so they are shifted by the frame inset into
        // client coordinates.
        const int ox = m_plotLeft + 4, oy = m_plotTop + 4;
        for (int p = 0; p < 2; ++p) {
          m_activeShown[p] = d->ActiveButtons.shown[p];
          m_activeRect[p] = {ox + d->ActiveButtons.x[p], oy + d->ActiveButtons.y[p],
                             ox + d->ActiveButtons.x[p] + d->ActiveButtons.width,
                             oy + d->ActiveButtons.y[p] + d->ActiveButtons.height};
        }
        for (int p = 0; p < SPT_SLOTS; ++p) {
          m_deleteShown[p] = d->DeleteButtons.shown[p];
          m_deleteRect[p] = {ox + d->DeleteButtons.x[p], oy + d->DeleteButtons.y[p],
                             ox + d->DeleteButtons.x[p] + d->DeleteButtons.width,
                             oy + d->DeleteButtons.y[p] + d->DeleteButtons.height};
          m_maxShown[p] = d->MaxButtons.shown[p];
          m_maxRect[p] = {ox + d->MaxButtons.x[p], oy + d->MaxButtons.y[p], ox + d->MaxButtons.x[p] + d->MaxButtons.width,
                          oy + d->MaxButtons.y[p] + d->MaxButtons.height};
        }
        if (m_slidersVisible) {
          // Sliders stack beside the panes that have height. The first grows by 4 for the top
          // margin, and the last extends past the horizontal scale and any scroll row down to the
          // bottom.
          int y = m_plotTop;
          int last = -1;
          for (int p = 0; p < SPT_SLOTS; ++p)
            if (m_paneHeight[p] > 0) last = p;
          for (int p = 0; p < SPT_SLOTS; ++p) {
            if (m_paneHeight[p] <= 0) {
              MoveChild(m_pSliders[p], 0, 0, 0, 0);
              continue;
            }
            int height = m_paneHeight[p];
            if (y == m_plotTop) height += 4;
            if (p == last) height += 4 + m_horzScaleHeight + (m_scrollShown ? m_scrollHeight : 0);
            MoveChild(m_pSliders[p], m_plotWidth, y, m_thumbWidth2, height);
            y += height;
          }
        }
        short v[10];
        // LabelLayout fills the ten values that DrawLabels takes.
        LabelLayout(v);
        DrawLabels(&memDC, 0, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], 0);
      }
    }
  }
  // The frame around the picture: background, then the outline.
  {
    HBRUSH brush = CreateSolidBrush(background);
    const int l = m_plotLeft, t = m_plotTop, r = m_plotLeft + m_plotWidth, b = m_plotTop + m_plotHeight;
    // Only the four margins around the bitmap are filled, so the picture area is painted once, by
    // the copy below.
    const RECT strips[] = {{l, t, r, t + 3}, {l, t + 3 + h, r, b}, {l, t, l + 4, b}, {l + 4 + w, t, r, b}};
    for (const RECT& s : strips) FillRect(pdc, &s, brush);
    DeleteObject(brush);
    DrawOutline(&paint);
  }
  BitBlt(pdc, m_plotLeft + 4, m_plotTop + 3, w, h, mem, 0, 0, SRCCOPY);
  memDC.Detach();
  if (oldFont) SelectObject(mem, oldFont);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  UpdateToolBar();
  // Scroll and slider positions are set after the paint, from the ranges just read back.
  if (m_scrollShown) SetHorzBar();
  if (m_slidersVisible) SetVertBars();
}
