// The spectrum control's scales: automatic and fixed ranges, the previous
// scales, the scroll bar, its buttons and the vertical sliders.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/display_helpers.h"
#include "common/library_state.h"
#include "common/mass_lists.h"
#include "common/plot_descriptors.h"
#include "common/segment_plots.h"
#include "common/usable_numbers.h"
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

// ---- Scales --------------------------------------------------------------------

int CCtlSpt::GetHorzAutoScaleValues(double* low, double* high) {
  // Merges the mass extents of slots 0 and 1, counting each only when it holds a spectrum and is
  // shown. If either contributing spectrum is profile data, `profile` is set, which changes the
  // smallest allowed width below.
  bool any = false, profile = false;
  double lo = 0, hi = 0;
  for (int s = 0; s < 2; ++s) {
    const STRUCT_SPT_PLUS* p = m_display[s];
    if (!p || !m_shown[s]) continue;
    double a = p->lowMass, b = p->highMass;
    // A record's own range is believed only when it is a range of masses.
    const bool ownRange = std::isfinite(a) && std::isfinite(b) && a >= 0 && a <= b && b < 1e6;
    // An implausible range is zeroed so that the pair ends below replace it instead of being
    // widened from bad values.
    if (!ownRange) a = b = 0;
    // When the record does not ask for its own range, or its range cannot be believed, the masses
    // of the first and last pairs are merged in. A record with `useMassRange` set and a valid
    // range never looks at its pairs.
    if (!p->useMassRange || !ownRange) {
      const int n = PlusSpt_GetPairCount(p);
      // A spectrum without pairs is skipped entirely here, even when its own range was valid.
      if (n <= 0) continue;
      double m0 = 0, mn = 0, v = 0;
      SptPairAt(p, 0, &m0, &v);
      SptPairAt(p, static_cast<uint32_t>(n - 1), &mn, &v);
      if (!std::isfinite(m0) || !std::isfinite(mn)) continue;
      // A range of 0..0 means none is set yet. Taking the pair ends first keeps 0 from being
      // pulled into the min below: pairs from 40 to 300 give 40..300, not 0..300.
      if (a == 0 && b == 0) a = m0, b = mn;
      a = std::min(a, m0);
      b = std::max(b, mn);
    }
    profile = profile || PlusSpt_IsProfileData(p);
    // The first contributing spectrum seeds `lo` and `hi`; later ones only widen them.
    if (!any) lo = a, hi = b, any = true;
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  }
  // With nothing shown, the placeholder range -1.1..1.1 is returned with 0. `SetVertMode`
  // recognises this pair.
  if (!any) {
    if (low) *low = -1.1;
    if (high) *high = 1.1;
    return 0;
  }
  // The width has a floor of 2 mass units for centroid data and 0.0005 for profile data. For
  // example, a lone peak at 100 (`lo` = `hi` = 100) grows to 99..101 before the margin is added.
  const double least = profile ? 0.0005 : 2.0;
  if (hi - lo < least) {
    const double grow = (least - (hi - lo)) / 2;
    lo -= grow;
    hi += grow;
  }
  // A margin of 5% of the width is added on each side, so 99..101 becomes 98.9..101.1.
  const double margin = (hi - lo) * 0.05;
  if (low) *low = lo - margin;
  if (high) *high = hi + margin;
  return 1;
}

// Writes the fitted range straight into the shown range and leaves `m_fullLow`/`m_fullHigh`
// untouched. In a module window it also clears the user-set flag.
void CCtlSpt::AutoScaleHorzScale() {
  GetHorzAutoScaleValues(&m_massLow, &m_massHigh);
  if (m_moduleWindow) m_horzSetByUser = 0;
}

// Panes 0 and 1 hold A and B, and pane 2 holds the difference. Asking for pane 3 resets the
// difference to ±100 instead of fitting it. All scales are in percent of each spectrum's base
// peak.
void CCtlSpt::AutoScaleVertScales(short first, short last) {
  // Fits the intensities inside the shown mass range across every given spectrum, skipping null
  // entries, and returns the result in percent of each spectrum's own base peak.
  auto scaleOver = [&](std::initializer_list<const STRUCT_SPT_PLUS*> spectra, double* lowOut, double* highOut) {
    bool any = false;
    double top = 0, bottom = 0;
    for (const STRUCT_SPT_PLUS* s : spectra) {
      if (!s) continue;
      double base = 0;
      PlusSpt_GetBasePeak(s, &base);
      // A spectrum without a positive, finite base peak cannot be expressed in percent, so it is
      // skipped.
      if (!(base > 0) || !std::isfinite(base)) continue;
      double hi = 0, lo = 0;
      bool seen = false;
      // In a module window, a base peak of at most 100 is taken as already in percent and gets
      // 0..100 without reading any pairs.
      if (m_moduleWindow && base <= 100.0) {
        hi = 100.0, lo = 0, seen = true;
      } else {
        const bool profile = PlusSpt_IsProfileData(s);
        const int n = std::max(0, PlusSpt_GetPairCount(s));
        for (int i = 0; i < n; ++i) {
          double m = 0, v = 0;
          SptPairAt(s, static_cast<uint32_t>(i), &m, &v);
          // The loop stops at the first mass above the range, so it relies on masses ascending.
          if (m < m_massLow) continue;
          if (m > m_massHigh) break;
          // Centroid data keeps the bottom at 0. Profile data tracks its lowest value, which may
          // lie above 0 or below it.
          if (!seen) hi = v, lo = profile ? v : 0, seen = true;
          hi = std::max(hi, v);
          if (profile) lo = std::min(lo, v);
        }
      }
      if (!seen) continue;
      // For example, a base of 2000 and a highest in-range value of 1500 give a top of 75%.
      const double t = hi / base * 100, b = lo / base * 100;
      if (!any) top = t, bottom = b, any = true;
      top = std::max(top, t);
      bottom = std::min(bottom, b);
    }
    // No fit, or a zero-height range, gives -5..105. Otherwise a 5% margin is added on each side,
    // so 0..75 becomes -3.75..78.75.
    if (!any || bottom == top) {
      *lowOut = -5.0;
      *highOut = 105.0;
    } else {
      const double margin = (top - bottom) / 20;
      *lowOut = bottom - margin;
      *highOut = top + margin;
    }
  };
  // The requested panes are clamped to 0..3.
  for (short pane = std::max<short>(first, 0); pane <= std::min<short>(last, 3); ++pane) {
    if (pane <= 1) {
      if (!m_shown[pane] || !m_display[pane]) continue;
      if (m_moduleWindow && pane == 0) m_vertSetByUser = 0;
      // In overlay mode, only a request that covers both A and B fits them together on pane 0 and
      // copies the result to pane 1. A request for just one of them falls through to a separate
      // fit.
      if (m_prefs.drawing.overlayAB && m_shown[0] && m_shown[1] && m_display[1] && first == 0 && last >= 1) {
        if (pane == 0) {
          scaleOver({m_display[0], m_display[1]}, &m_vertMin[0], &m_vertMax[0]);
          m_vertMin[1] = m_vertMin[0];
          m_vertMax[1] = m_vertMax[0];
        }
        continue;
      }
      // The pane's `m_smoothed` entry is fitted together with its displayed spectrum.
      scaleOver({m_display[pane], m_smoothed[pane]}, &m_vertMin[pane], &m_vertMax[pane]);
    } else if (pane == 2) {
      // A request that reaches pane 3 skips fitting pane 2, because pane 3 sets it to full scale
      // below.
      if (!m_shown[2] || !m_display[2] || last == 3) continue;
      const STRUCT_SPT_PLUS* d = m_display[2];
      const int n = std::max(0, PlusSpt_GetPairCount(d));
      // The same percent base as the drawing of the pane: the largest
      // difference either way (a normalised difference's 999 would leave
      // every stick above the pane's top).
      double largest = 0;
      for (int i = 0; i < n; ++i) {
        double m = 0, v = 0;
        SptPairAt(d, static_cast<uint32_t>(i), &m, &v);
        largest = std::max(largest, std::fabs(v));
      }
      const double base = largest;
      double lowest = 0, highest = 0;
      bool any = false;
      for (int i = 0; i < n; ++i) {
        double m = 0, v = 0;
        SptPairAt(d, static_cast<uint32_t>(i), &m, &v);
        if (!kelt::numbers::WithinLimits(m, m_massLow, m_massHigh)) continue;
        any = true;
        // Both ends start at 0, so the fitted range always contains 0.
        if (v <= 0) lowest = std::min(lowest, v);
        else highest = std::max(highest, v);
      }
      // A base of 0 has no percent scale: full scale instead of a division by 0.
      if (!any || lowest == highest || base == 0) {
        m_vertMin[2] = -100.0;
        m_vertMax[2] = 100.0;
      } else {
        // For example, a largest |v| of 50 and in-range values from -20 to 40 give -40..80.
        m_vertMin[2] = lowest * 100 / base;
        m_vertMax[2] = highest * 100 / base;
      }
    } else if (m_shown[2] && m_display[2]) {
      m_vertMin[2] = -100.0;
      m_vertMax[2] = 100.0;
    }
  }
}

// Sets the shown and full mass ranges according to the horizontal mode, then sets the vertical
// scales. A shown range of 0..0 counts as never set.
void CCtlSpt::InitScaleRanges() {
  double lo = 0, hi = 0;
  GetHorzAutoScaleValues(&lo, &hi);
  const bool empty = m_massLow == 0 && m_massHigh == 0;
  if (m_horzMode == SPT_HORZ_AUTOSCALE && !m_horzSetByUser) {
    m_massLow = m_fullLow = lo;
    m_massHigh = m_fullHigh = hi;
  } else if (m_horzMode == SPT_HORZ_LEARN && !m_horzSetByUser) {
    if (empty) {
      m_massLow = lo, m_massHigh = hi;
    } else {
      m_massLow = std::min(m_massLow, lo);
      m_massHigh = std::max(m_massHigh, hi);
    }
    m_fullLow = m_massLow;
    m_fullHigh = m_massHigh;
  } else {
    m_fullLow = lo;
    m_fullHigh = hi;
    if (empty) m_massLow = lo, m_massHigh = hi;
  }
  // Fixed or user-set vertical scales are kept, and only panes still at 0..0 are fitted. Pane 2 is
  // filled through pane 3, which sets it to ±100.
  if (m_vertMode == SPT_VERT_FIXED || m_vertSetByUser) {
    auto unset = [&](int p) { return m_vertMin[p] == 0 && m_vertMax[p] == 0; };
    if (m_prefs.drawing.overlayAB && m_shown[0] && m_shown[1]) {
      if (unset(0) || unset(1)) AutoScaleVertScales(0, 1);
    } else {
      if (unset(0)) AutoScaleVertScales(0, 0);
      if (unset(1)) AutoScaleVertScales(1, 1);
    }
    if (unset(2)) AutoScaleVertScales(3, 3);
  } else {
    AutoScaleVertScales(0, 3);
  }
  // While this is 0, `OnGetAllRangeInfo` and `OnHScroll` return early.
  m_scalesValid = 0;
  if (m_hWnd) Invalidate(FALSE);
}

// Records the current ranges in the ring `m_history` of `SPT_HISTORY` entries. A mass range
// narrower than 5 is not recorded.
void CCtlSpt::SaveCurrentScales() {
  if (m_massHigh - m_massLow < 5.0) return;
  STRUCT_CCSPT_SCALE_STATE state{};
  state.massLow = m_massLow;
  state.massHigh = m_massHigh;
  // Panes that are not shown stay 0..0 in the entry. Because low equals high, `OnTTShowPrevious`
  // autoscales them.
  for (int p = 0; p < SPT_SLOTS; ++p) {
    if (m_shown[p] && m_display[p]) {
      state.low[p] = m_vertMin[p];
      state.high[p] = m_vertMax[p];
      state.base[p] = m_lastBase[p];
    }
  }
  // An entry with the same mass range as the current one overwrites it in place, so vertical
  // changes alone add no entry.
  if (m_historyCount > 0) {
    STRUCT_CCSPT_SCALE_STATE& current = m_history[m_historyCurrent];
    if (current.massLow == state.massLow && current.massHigh == state.massHigh) {
      current = state;
      return;
    }
  }
  // Once the ring is full, the oldest slot is overwritten, and the count stops at `SPT_HISTORY`.
  m_history[m_historyNext] = state;
  m_historyCurrent = m_historyNext;
  m_historyNext = static_cast<int16_t>((m_historyNext + 1) % SPT_HISTORY);
  if (m_historyCount < SPT_HISTORY) ++m_historyCount;
}

// Steps back one entry and needs at least two. The index wraps from 0 to `m_historyCount` - 1, so
// current 0 with a count of 5 goes to 4.
void CCtlSpt::OnTTShowPrevious() {
  if (m_historyCount < 2) return;
  if (m_tracking) OnEscapeTracking(0, 0);
  m_historyCurrent = static_cast<int16_t>(m_historyCurrent - 1 < 0 ? m_historyCount - 1 : m_historyCurrent - 1);
  const STRUCT_CCSPT_SCALE_STATE& s = m_history[m_historyCurrent];
  m_massLow = s.massLow;
  m_massHigh = s.massHigh;
  for (short p = 0; p < SPT_SLOTS; ++p) {
    // Hidden panes are set to 0..0 so they count as unset.
    if (!m_shown[p] || !m_display[p]) {
      m_vertMin[p] = m_vertMax[p] = 0;
    } else if (s.low[p] == s.high[p]) {
      // Pane 2 is reset through pane 3, which sets it to ±100.
      AutoScaleVertScales(p == 2 ? 3 : p, p == 2 ? 3 : p);
    } else {
      m_vertMin[p] = s.low[p];
      m_vertMax[p] = s.high[p];
      m_lastBase[p] = s.base[p];
    }
  }
  InitSizes();
  Invalidate(FALSE);
}

// Zeroing every pane first makes each one count as unset. The refitted scales are then recorded in
// the history.
void CCtlSpt::OnTTFullScale() {
  for (int p = 0; p < SPT_SLOTS; ++p) m_vertMin[p] = m_vertMax[p] = 0;
  AutoScaleHorzScale();
  AutoScaleVertScales(0, 3);
  SaveCurrentScales();
  InitSizes();
  Invalidate(FALSE);
}

// `lParam` points at two doubles, low and high, which are refused unless 0 ≤ low < high < 10000.
// The handler switches to fixed mode, refits the full extent so scrolling still covers the data,
// and refits the vertical scales to the new range.
LRESULT CCtlSpt::OnFixMassRange(WPARAM, LPARAM lParam) {
  const auto* r = reinterpret_cast<const double*>(lParam);
  if (!r || !(r[0] < r[1]) || r[0] < 0 || r[1] >= 10000) return 0;
  m_massLow = r[0];
  m_massHigh = r[1];
  GetHorzAutoScaleValues(&m_fullLow, &m_fullHigh);
  m_horzMode = SPT_HORZ_FIXED;
  AutoScaleVertScales(0, 3);
  InitSizes();
  Invalidate(FALSE);
  return 0;
}

LRESULT CCtlSpt::OnShowDiffSptFullScale(WPARAM, LPARAM) {
  m_vertMin[2] = -100.0;
  m_vertMax[2] = 100.0;
  Invalidate(FALSE);
  return 0;
}

// Fixed mode only stores the mode, keeping the current ranges without a redraw. Unknown values
// change nothing.
void CCtlSpt::SetHorzMode(int16_t mode) {
  if (mode == SPT_HORZ_AUTOSCALE) {
    m_horzMode = mode;
    m_horzSetByUser = 0;
    AutoScaleHorzScale();
    GetHorzAutoScaleValues(&m_fullLow, &m_fullHigh);
  } else if (mode == SPT_HORZ_LEARN) {
    m_horzMode = mode;
    m_horzSetByUser = 0;
    // Learn mode starts from the full extent.
    m_massLow = m_fullLow;
    m_massHigh = m_fullHigh;
  } else if (mode == SPT_HORZ_FIXED) {
    m_horzMode = mode;
    return;
  } else {
    return;
  }
  InitSizes();
  Invalidate(FALSE);
}

void CCtlSpt::SetVertMode(int16_t mode) {
  if (mode == SPT_VERT_AUTOSCALE) {
    m_vertMode = mode;
    m_vertSetByUser = 0;
    AutoScaleVertScales(0, 3);
    InitSizes();
    Invalidate(FALSE);
  } else if (mode == SPT_VERT_FIXED) {
    m_vertMode = mode;
    // The -1.1..1.1 placeholder from `GetHorzAutoScaleValues` is turned back into an unset 0..0.
    if (m_massLow == -1.1 && m_massHigh == 1.1) m_massLow = m_massHigh = 0;
  }
}

LRESULT CCtlSpt::OnChangeNewSptHorzMassRangeMode(WPARAM wParam, LPARAM) {
  // Values above 2 are dropped before they reach `SetHorzMode`.
  if (wParam <= 2) SetHorzMode(static_cast<int16_t>(wParam));
  return 0;
}

LRESULT CCtlSpt::OnChangeNewSptVertRangeMode(WPARAM wParam, LPARAM) {
  if (wParam <= 1) SetVertMode(static_cast<int16_t>(wParam));
  return 0;
}

// Copies all ranges into the caller's `STRUCT_CCSPT_RANGES`. It returns 0 without writing when the
// pointer is null or the scales are not valid.
LRESULT CCtlSpt::OnGetAllRangeInfo(WPARAM, LPARAM lParam) {
  auto* r = reinterpret_cast<STRUCT_CCSPT_RANGES*>(lParam);
  if (!r || !m_scalesValid) return 0;
  r->massLow = m_massLow;
  r->massHigh = m_massHigh;
  r->fullLow = m_fullLow;
  r->fullHigh = m_fullHigh;
  for (int p = 0; p < SPT_SLOTS; ++p) {
    r->vertMin[p] = m_vertMin[p];
    r->vertMax[p] = m_vertMax[p];
    r->lastBase[p] = m_lastBase[p];
  }
  return 1;
}

// Needs A or B to be present. Each range is checked and taken on its own, hidden panes keep
// theirs, and 0 is returned either way.
LRESULT CCtlSpt::OnSetAllRangeInfo(WPARAM, LPARAM lParam) {
  const auto* r = reinterpret_cast<const STRUCT_CCSPT_RANGES*>(lParam);
  if (!r || (!m_display[0] && !m_display[1])) return 0;
  // Ranges a host hands in are taken only when they are finite and ordered.
  if (std::isfinite(r->massLow) && std::isfinite(r->massHigh) && r->massLow < r->massHigh) {
    m_massLow = r->massLow;
    m_massHigh = r->massHigh;
  }
  for (int p = 0; p < SPT_SLOTS; ++p) {
    if (!m_shown[p] || !m_display[p]) continue;
    if (std::isfinite(r->vertMin[p]) && std::isfinite(r->vertMax[p]) && r->vertMin[p] < r->vertMax[p]) {
      m_vertMin[p] = r->vertMin[p];
      m_vertMax[p] = r->vertMax[p];
    }
  }
  return 0;
}

// Scroll bar, arrow buttons, gain sliders.

void CCtlSpt::SetHorzBar() {
  // The scroll bar runs from 0 to 10000 across the slack, which is the part of the full extent
  // outside the shown width.
  const double width = m_massHigh - m_massLow;
  const double slack = (m_fullHigh - m_fullLow) - width;
  // A shown range wider than the extent has nothing to scroll.
  if (!(slack > 0) || !m_pHScroll) return;
  m_scrollPos = static_cast<int16_t>(std::clamp((m_massLow - m_fullLow) * 10000 / slack, 0.0, 10000.0));
  // When half a width reaches past the slack, the page becomes the whole bar (10000); in the same
  // way, a line falls back to 2000.
  m_scrollPage = static_cast<int16_t>(width / 2 < slack ? width / 2 * 10000 / slack : 10000);
  m_scrollLine = static_cast<int16_t>(width / 10 < slack ? width / 10 * 10000 / slack : 2000);
  m_pHScroll->SetScrollPos(m_scrollPos, TRUE);
}

// Only the bar moves while scrolling. The mass range moves on `SB_THUMBPOSITION` or
// `SB_ENDSCROLL`, and thumb tracking is ignored.
void CCtlSpt::OnHScroll(UINT code, UINT position, CWnd*) {
  if (!m_scalesValid || !m_scrollShown) return;
  int pos = m_scrollPos;
  switch (code) {
    case SB_LINELEFT: pos -= m_scrollLine; break;
    case SB_LINERIGHT: pos += m_scrollLine; break;
    case SB_PAGELEFT: pos -= m_scrollPage; break;
    case SB_PAGERIGHT: pos += m_scrollPage; break;
    case SB_THUMBPOSITION: pos = static_cast<int>(position); break;
    case SB_LEFT: pos = 0; break;
    case SB_RIGHT: pos = 10000; break;
    case SB_THUMBTRACK: return;
    default: break;
  }
  m_scrollPos = static_cast<int16_t>(std::clamp(pos, 0, 10000));
  // The other codes only move the bar; the range follows at the closing `SB_ENDSCROLL`.
  if (code != SB_THUMBPOSITION && code != SB_ENDSCROLL) {
    if (m_pHScroll) m_pHScroll->SetScrollPos(m_scrollPos, TRUE);
    return;
  }
  const double width = m_massHigh - m_massLow;
  const double slack = (m_fullHigh - m_fullLow) - width;
  if (!(slack > 0)) return;
  // This is the inverse of `SetHorzBar`: position 2500 with a slack of 800 over 0..1000 gives
  // 200..400. A high end past the full extent is pulled back, and low shifts with it to keep the
  // width.
  double low = std::max(m_fullLow, slack * m_scrollPos / 10000 + m_fullLow);
  double high = low + width;
  if (high > m_fullHigh) high = m_fullHigh, low = high - width;
  m_massLow = low;
  m_massHigh = high;
  Invalidate(FALSE);
}

// Extends the high end by one width, capped at the full high end, so 200..400 becomes 200..600. It
// beeps when no scroll bar is shown.
void CCtlSpt::OnHorzUp() {
  if (!m_scrollShown) {
    MessageBeep(0);
    return;
  }
  const double width = m_massHigh - m_massLow;
  m_massHigh = std::min(m_fullHigh, m_massHigh + width);
  SaveCurrentScales();
  InitSizes();
  Invalidate(FALSE);
}

// Extends the low end by one width, stopping at the full low end.
void CCtlSpt::OnHorzDown() {
  if (!m_scrollShown) {
    MessageBeep(0);
    return;
  }
  const double width = m_massHigh - m_massLow;
  m_massLow = std::max(m_fullLow, m_massLow - width);
  SaveCurrentScales();
  InitSizes();
  Invalidate(FALSE);
}

void CCtlSpt::OnMeasureItem(int, MEASUREITEMSTRUCT*) {}

// Draws the owner-drawn arrow buttons with a gray face and a black frame. A black half (left for
// up, right for down) shows that the range can still grow toward that end.
void CCtlSpt::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
  if (!item || (id != SPT_ID_DOWN && id != SPT_ID_UP)) return;
  RECT r = item->rcItem;
  HBRUSH face = CreateSolidBrush(0xC0C0C0);
  FillRect(item->hDC, &r, face);
  DeleteObject(face);
  FrameRect(item->hDC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const bool canGrow = id == SPT_ID_UP ? m_massHigh < m_fullHigh : m_massLow > m_fullLow;
  if (canGrow) {
    RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    const int mid = (inner.left + inner.right) / 2;
    RECT half = id == SPT_ID_UP ? RECT{inner.left, inner.top, mid, inner.bottom} : RECT{mid, inner.top, inner.right, inner.bottom};
    FillRect(item->hDC, &half, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
}

void CCtlSpt::SetVertBars() {
  for (short p = 0; p < SPT_SLOTS; ++p) {
    CCtlVScroll* s = m_pSliders[p];
    if (!s || !s->m_hWnd || !m_shown[p] || !m_display[p]) continue;
    double base = 0;
    PlusSpt_GetBasePeak(m_display[p], &base);
    STRUCT_VSCROLL_RANGE r{};
    if (p < 2) {
      // A or B with a base peak of at most 1 gets no range, so its slider is told `VSM_NORANGE`.
      if (base <= 1.0) {
        s->SendMessage(VSM_NORANGE, 0, 0);
        continue;
      }
      r = {m_vertMin[p], m_vertMax[p], 100 / base, 105.0};
    } else if (m_vertMin[2] < 0 && 0 < m_vertMax[2]) {
      r = {0, m_vertMax[2], 0, 105.0};
    } else if (m_vertMax[2] < 0) {
      r = {-m_vertMax[2], -m_vertMin[2], -m_vertMax[2], 105.0};
    } else {
      r = {m_vertMin[2], m_vertMax[2], m_vertMin[2], 105.0};
    }
    s->SendMessage(VSM_SETRANGEPOSITION, 0, reinterpret_cast<LPARAM>(&r));
  }
}

void CCtlSpt::AdjustSeparateMargin(short pane) {
  if (pane < 0 || pane >= SPT_SLOTS || !m_pSliders[pane]) return;
  double values[2] = {};
  m_pSliders[pane]->SendMessage(VSM_GETPOSITION, 0, reinterpret_cast<LPARAM>(values));
  // The second value from the slider is taken as the new size of the scale.
  const double v = values[1];
  if (pane == 2) {
    // For a range crossing 0, the difference becomes symmetric at ±v. A non-positive range moves
    // only its bottom, and a positive one moves only its top.
    if (m_vertMin[2] < 0 && 0 < m_vertMax[2]) {
      m_vertMin[2] = -v;
      m_vertMax[2] = v;
    } else if (m_vertMax[2] <= 0) {
      m_vertMin[2] = -v;
    } else {
      m_vertMax[2] = v;
    }
  } else if (v > 0) {
    m_vertMax[pane] = v;
    // A negative bottom for A or B is kept at 5% of the top below 0, so a top of 80 gives -4.
    if (m_vertMin[pane] < 0) m_vertMin[pane] = -(v / 20);
  }
}

void CCtlSpt::OnVScale(short pane) {
  AdjustSeparateMargin(pane);
  if (pane == 0) {
    if (m_moduleWindow) m_vertSetByUser = 1;
    // In overlay mode, B follows A's new scale.
    if (m_prefs.drawing.overlayAB && m_shown[1]) {
      m_vertMin[1] = m_vertMin[0];
      m_vertMax[1] = m_vertMax[0];
    }
  }
  Invalidate(FALSE);
}
