// Moving a plot by dragging it (its time and value offsets go to the owner),
// the cursor of each region and mode, double clicks on the scales, the
// typed time range, and the wider range shown when a file being acquired
// grows.
#include <algorithm>
#include <cstring>
#include <memory>

#include "common/library_state.h"
#include "common/window_watch.h"
#include "common/work_file.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/plot_drawing.h"
#include "win/win_crt.h"
#include "win/win_paths.h"
#include "win/win_resources.h"
#include "dialogs/plot_range_dialogs.h"

namespace {

constexpr const char* kCursors[] = {"TT_CURSOR",       "SIDE",           "BOTTOM",           "CORNER",
                                    "CROSS_CURSOR",    "MAX_CURSOR",     "RESTORE_CURSOR",   "ZOOM_SPT_CURSOR",
                                    "ZOOM_NOISE_CURSOR", "ZOOM_AREA_CURSOR", "MOVE_CURSOR", "HOLD_CURSOR"};

// The library's cursors are its own resources, added on first use.
void SetNamedCursor(const char* name) {
  HCURSOR cursor = nullptr;
  if (name) {
    const HMODULE module = kelt::lib::ModuleHandle();
    cursor = LoadCursorA(module, name);
    if (!cursor) {
      for (const char* n : kCursors)
        if (!LoadCursorA(module, n)) win::resources::AddCursor(module, n);
      cursor = LoadCursorA(module, name);
    }
  }
  SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
}

// GetKeyState sets the high bit of its short result while the key is down, so a negative value
// means the key is held.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }

}  // namespace

// ---- Moving a plot -------------------------------------------------------------------

bool CCtlOPlot::StartMovingPlotLine(CPoint point) {
  // Any earlier drag is ended first, so its on-screen copy is erased before m_moving is
  // overwritten with the new press.
  CancelMovingPlotLine();
  SVW_OVERLAY* o = m_pOverlay;
  if (!o || !m_bSizesValid) return false;
  const PlotArea a = GetPlotArea();
  const bool stacked = o->head.displayMode == OVERLAY_MODE_STACKED;
  int top = a.top, height = a.bottom + 1 - a.top;
  // In stacked mode the band under the press gives the slot and also its top and height; otherwise
  // the active plot uses the whole area, e.g. top 10 and bottom 209 give a height of 200.
  const int slot = stacked ? StackedBandAt(point.y, &top, &height) : GetActivePlotIndex();
  double t = 0, v = 0;
  short valueSlot = -1;
  // The press must land on a slot with a trace and map to both a time and a value. These become
  // the origin that every later drag delta is measured from.
  if (!OverlaySlotIndex(slot) || !o->slots[slot].trace || !GetTimeFromXPixel(static_cast<short>(point.x), &t, 0) ||
      !GetValueFromYPixel(static_cast<short>(point.y), &valueSlot, &v, 0))
    return false;
  m_moving = MovingLine{};
  m_moving.moving = 1;
  m_moving.slot = static_cast<int16_t>(slot);
  m_moving.left = a.left;
  m_moving.right = a.right;
  m_moving.top = top;
  // Bottom is one past the band's last row, which is why the cursor clamp in OnSetCursor uses
  // bottom - 1.
  m_moving.bottom = top + height;
  m_moving.pressTime = m_moving.time = t;
  m_moving.pressValue = m_moving.value = v;
  // The drag did not come from the move drag mode, so OnSetCursor keeps the move as soon as M is
  // released.
  m_moving.fromKey = m_clickDragMode != OPLOT_DRAG_MOVE;
  m_offsetPending = 0;
  return true;
}

void CCtlOPlot::DrawMovingPlotLine() {
  SVW_OVERLAY* o = m_pOverlay;
  const int slot = m_moving.slot;
  if (!o || !OverlaySlotIndex(slot) || !m_hWnd) return;
  // The moved copy: the slot drawn with its offsets grown by the drag.
  auto shifted = std::make_unique<SVW_OVERLAY>(*o);
  OVERLAY_TAIL& tail = shifted->tail;
  // Packed fields: assigned one by one, never bound to references.
  for (int i = 0; i < OPLOT_SLOTS; ++i) {
    // Offsets that are switched off are zeroed before both kinds are switched on. Switching them
    // on then adds nothing but the drag delta to where each slot is shown.
    if (!tail.timeOffsetsOn) tail.timeOffsets[i] = 0.0;
    if (!tail.verticalOffsetsOn) tail.verticalOffsets[i] = 0.0;
  }
  tail.timeOffsetsOn = tail.verticalOffsetsOn = 1;
  // For example, a press at time 2.0, a pointer now at 2.5 and a stored offset of 0.1 draw the
  // slot shifted by 0.6.
  tail.timeOffsets[slot] = tail.timeOffsets[slot] + (m_moving.time - m_moving.pressTime);
  tail.verticalOffsets[slot] = tail.verticalOffsets[slot] + (m_moving.value - m_moving.pressValue);

  // With a memory context the copy goes into the back buffer. Otherwise it goes to the window's
  // own context, which is released at the end.
  HDC dc = m_pMemDC ? m_pMemDC->GetSafeHdc() : ::GetDC(m_hWnd);
  if (!dc) return;
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, m_plotWidth, m_plotHeight, nullptr);
  // The window's context starts at the window's corner, the drawing at the plots'.
  SetViewportOrgEx(dc, m_pMemDC ? 0 : m_plotLeft, m_pMemDC ? 0 : m_plotTop, nullptr);
  SetViewportExtEx(dc, m_plotWidth, m_plotHeight, nullptr);
  // The clip is the moved band, converted to drawing coordinates by subtracting the plot corner.
  // One is added to right so the band's last column is included.
  IntersectClipRect(dc, m_moving.left - m_plotLeft, m_moving.top - m_plotTop, m_moving.right + 1 - m_plotLeft,
                    m_moving.bottom - m_plotTop);
  // The copy is drawn with an XOR pen, so drawing it a second time in the same place restores the
  // pixels. Every erase in this file relies on that.
  SetROP2(dc, m_prefs.colors.colors[0] > 0 ? R2_NOTXORPEN : R2_XORPEN);
  STRUCT_OVER_SIZES sizes = m_Sizes;
  // Which drawing routine is used depends on the kind of the slot's work file.
  if (IsMSKind(o->slots[slot].workFile))
    OPLOT_DrawTolPlotLine(dc, shifted.get(), &sizes, static_cast<int16_t>(slot), 0, 0, 0, 1, 0, 0, 0);
  else
    OPLOT_DrawWSPlotLine(dc, shifted.get(), &sizes, static_cast<int16_t>(slot), 0, 0, 0, 1);
  RestoreDC(dc, saved);
  if (!m_pMemDC) ::ReleaseDC(m_hWnd, dc);
}

void CCtlOPlot::CancelMovingPlotLine() {
  // Only a copy that is on screen is drawn again. Drawing it without a copy on screen would leave
  // a stray line.
  if (m_moving.drawn) {
    DrawMovingPlotLine();  // drawn twice, the copy is gone
    m_moving.drawn = 0;
  }
  m_movingLineShown = 0;
  m_moving.moving = 0;
  m_offsetPending = 0;
}

void CCtlOPlot::KeepMovedPlotLine() {
  SVW_OVERLAY* o = m_pOverlay;
  // Without a drawn copy nothing was dragged, so the press is handled as a cancel.
  if (!m_moving.moving || !m_moving.drawn || !o) {
    CancelMovingPlotLine();
    return;
  }
  DrawMovingPlotLine();
  const int slot = m_moving.slot;
  m_offset.plot = m_moving.slot;
  // The offset handed over is the total, for example a drag of 0.5 plus a stored offset of 0.1
  // gives 0.6. A switched-off offset counts as 0, as in DrawMovingPlotLine.
  m_offset.timeOffset = m_moving.time - m_moving.pressTime + (o->tail.timeOffsetsOn ? o->tail.timeOffsets[slot] : 0);
  m_offset.valueOffset =
      m_moving.value - m_moving.pressValue + (o->tail.verticalOffsetsOn ? o->tail.verticalOffsets[slot] : 0);
  // m_offset waits here for the owner after the notification. A new drag or a cancel clears this
  // flag.
  m_offsetPending = 1;
  m_moving.moving = m_moving.drawn = 0;
  m_movingLineShown = 0;
  PostNotification(4, OPLOT_ROUTE_DEFAULT);
}

// ---- Cursors -------------------------------------------------------------------------

BOOL CCtlOPlot::OnSetCursor(CWnd*, UINT, UINT) {
  // While busy, the whole control shows the wait cursor.
  if (m_busy) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    return TRUE;
  }
  POINT p{};
  GetCursorPos(&p);
  ::ScreenToClient(m_hWnd, &p);
  const PlotArea a = GetPlotArea();
  // With no toolbar, a strip two character heights tall at the top of the plots takes the title
  // cursor. The strip counts only left of the plots, or anywhere when sizes are not valid.
  if (!m_toolbarShown && p.y >= m_plotTop && p.y <= m_plotTop + 2 * m_charHeight &&
      (!m_bSizesValid || p.x < a.left)) {
    SetNamedCursor("TT_CURSOR");
    return TRUE;
  }
  SVW_OVERLAY* o = m_pOverlay;
  // Without valid sizes or an overlay, or during tracking, the plain arrow is shown.
  if (!m_bSizesValid || !o || m_tracking) {
    SetNamedCursor(nullptr);
    return TRUE;
  }
  // A move the M key started ends with the key.
  if ((m_moving.moving || m_moving.drawn) && m_clickDragMode != OPLOT_DRAG_MOVE && !KeyHeld('M')) KeepMovedPlotLine();
  // The label manager gets the first chance; if it set a cursor for a label, nothing else is
  // tested.
  if (o->head.displayMode != OVERLAY_MODE_NORMALISED && m_pLabels && m_pLabels->ShowMovingLabelCursor(p)) return TRUE;

  const int mode = o->head.displayMode;
  const bool withinHeight = p.y >= a.top && p.y <= a.bottom;
  const bool leftBand = p.x >= a.left - m_Sizes.leftScaleWidth && p.x < a.left;
  const bool rightBand = m_Sizes.rightScaleWidth > 0 && p.x > a.right && p.x <= a.right + m_Sizes.rightScaleWidth;
  if ((leftBand || rightBand) && withinHeight) {
    SetNamedCursor("SIDE");
    return TRUE;
  }
  for (int i = 0; i < OPLOT_SLOTS; ++i) {
    // A slot whose button row is 0 has no buttons to test.
    if (m_Sizes.buttonY[i] == 0) continue;
    const int y0 = m_plotTop + m_Sizes.buttonY[i];
    auto over = [&](int16_t column) {
      const int x0 = m_plotLeft + column;
      // Each button's hit box is one character wide and two pixels less than a character high,
      // measured from the button's corner.
      return p.x >= x0 && p.x <= x0 + m_Sizes.charWidth && p.y >= y0 && p.y <= y0 + m_Sizes.charHeight - 2;
    };
    if (m_Sizes.deleteButtonShown[i] && over(m_Sizes.deleteButtonX)) {
      SetNamedCursor("CROSS_CURSOR");
      return TRUE;
    }
    if (m_Sizes.maximiseButtonShown[i] && over(m_Sizes.maximiseButtonX)) {
      // Restore is offered when maximised, and either this slot is the maximised one or the mode
      // is not stacked.
      const bool restore = o->head.maximised && (o->head.maximisedSlot == i || mode != OVERLAY_MODE_STACKED);
      SetNamedCursor(restore ? "RESTORE_CURSOR" : "MAX_CURSOR");
      return TRUE;
    }
  }
  // In the time scale strip, BOTTOM is shown under the plots' width, and CORNER under a scale
  // band.
  if (p.y > a.bottom && p.y <= a.bottom + m_Sizes.timeScaleHeight) {
    if (p.x >= a.left && p.x <= a.right) {
      SetNamedCursor("BOTTOM");
      return TRUE;
    }
    if ((leftBand && m_Sizes.leftScaleWidth > 0) || rightBand) {
      SetNamedCursor("CORNER");
      return TRUE;
    }
  }
  const bool inPlots = p.x >= a.left && p.x <= a.right && withinHeight;
  if (inPlots) {
    const int slot = mode == OVERLAY_MODE_STACKED ? StackedBandAt(p.y, nullptr, nullptr) : GetActivePlotIndex();
    const STRUCT_WORK_FILE* wf = OverlaySlotIndex(slot) ? o->slots[slot].workFile : nullptr;
    short move = 0, average = 0, noise = 0, integrate = 0;
    GetClickDragStatus(nullptr, &move, &average, &noise, &integrate, nullptr, nullptr, nullptr, nullptr);
    if (wf) {
      // The averaging cursor needs a file with one of these three parts, or a slot marked by
      // m_newSptSet.
      const bool knownKind = wf->directHeader || wf->profile || wf->centroid;
      if (average && (knownKind || (m_newSptSet && m_newSptSlot == slot))) {
        SetNamedCursor("ZOOM_SPT_CURSOR");
        return TRUE;
      }
      if (noise) {
        SetNamedCursor("ZOOM_NOISE_CURSOR");
        return TRUE;
      }
      if (integrate && (m_toolbarLayout == 1 || m_toolbarLayout == 4)) {
        SetNamedCursor("ZOOM_AREA_CURSOR");
        return TRUE;
      }
    }
    // A move in progress is followed even with the move switch off, as happens when the move was
    // started with the M key.
    if (move || m_moving.moving) {
      if (m_moving.moving) {
        // The cursor stays within the moved plot's band.
        const POINT wanted{std::clamp<LONG>(p.x, m_moving.left, m_moving.right),
                           std::clamp<LONG>(p.y, m_moving.top, m_moving.bottom - 1)};
        // The pointer is moved back only when it has left the band, so the copy never leaves the
        // moved plot.
        if (wanted.x != p.x || wanted.y != p.y) {
          POINT screen = wanted;
          ::ClientToScreen(m_hWnd, &screen);
          SetCursorPos(screen.x, screen.y);
        }
        // The old copy is erased, the position is updated and the new copy is drawn, so at most
        // one copy is ever on screen.
        if (m_moving.drawn) DrawMovingPlotLine();
        double t = m_moving.time, v = m_moving.value;
        short valueSlot = -1;
        // If a pixel does not map to a value, t and v keep the previous position because they
        // start from it.
        GetTimeFromXPixel(static_cast<short>(wanted.x), &t, 0);
        GetValueFromYPixel(static_cast<short>(wanted.y), &valueSlot, &v, 0);
        m_moving.time = t;
        m_moving.value = v;
        m_moving.drawn = 1;
        m_movingLineShown = 1;
        DrawMovingPlotLine();
        SetNamedCursor("HOLD_CURSOR");
        return TRUE;
      }
      // In stacked mode the move cursor appears only over a band.
      if (mode != OVERLAY_MODE_STACKED || StackedBandAt(p.y, nullptr, nullptr) >= 0) {
        SetNamedCursor("MOVE_CURSOR");
        return TRUE;
      }
    }
  }
  SetNamedCursor(nullptr);
  return TRUE;
}

// ---- Double clicks -------------------------------------------------------------------

void CCtlOPlot::OnLButtonDblClk(UINT, CPoint point) {
  if (!m_bSizesValid || !m_pOverlay) return;
  // Handling a label may destroy the control, so the watch checks that it still exists before
  // repainting.
  const kelt::ui::WindowWatch alive(this);
  if (m_pOverlay->head.displayMode != OVERLAY_MODE_NORMALISED && m_pLabels && m_pLabels->CanUseDBLCLK(point)) {
    if (alive) RepaintUnlessSuspended();
    return;
  }
  HandleDBLCLK(static_cast<short>(point.x), static_cast<short>(point.y));
}

void CCtlOPlot::HandleDBLCLK(short x, short y) {
  // Any tracking in progress is escaped first.
  if (m_tracking) OnEscapeTracking(0, 0);
  SVW_OVERLAY* o = m_pOverlay;
  if (!o || !m_bSizesValid) return;
  const PlotArea a = GetPlotArea();
  // Double clicks inside the plots are not handled here.
  if (x >= a.left && x <= a.right && y >= a.top && y <= a.bottom) return;
  // Below the drawing the segment bar or the navigation row take their own clicks.
  if (y >= m_plotTop + m_plotHeight && m_cy - (m_plotTop + m_plotHeight) > 0 && (m_segmentsShown || m_navEnabled))
    return;
  const int mode = o->head.displayMode;
  const bool stacked = mode == OVERLAY_MODE_STACKED;
  bool timeRange = false, allVertical = false, left = false, right = false;
  int plot = -1;
  // With U held, every vertical scale is reset; inside the time band the time range is reset as
  // well.
  if (KeyHeld('U')) {
    allVertical = true;
  }
  const bool inTimeBand = y > a.bottom && y <= a.bottom + m_Sizes.timeScaleHeight;
  const bool inLeftBand = x >= a.left - m_Sizes.leftScaleWidth && x < a.left && y >= a.top && y <= a.bottom;
  // The right band counts only in two-scale mode.
  const bool inRightBand = mode == OVERLAY_MODE_TWO_SCALES && x > a.right && x <= a.right + m_Sizes.rightScaleWidth &&
                           y >= a.top && y <= a.bottom;
  if (!allVertical) {
    if (inTimeBand && x >= a.left && x <= a.right) {
      timeRange = true;
    } else if (inLeftBand) {
      // In stacked mode the left band selects the plot of the band that was clicked.
      if (stacked)
        plot = StackedBandAt(y, nullptr, nullptr);
      else
        left = true;
    } else if (inRightBand) {
      right = true;
    }
  } else if (inTimeBand) {
    timeRange = true;
  }

  if (timeRange) {
    double fullStart = 0, fullEnd = 0;
    ScrollFullRange(&fullStart, &fullEnd);
    bool request = true;
    double start = 0, end = 0;
    // The order is the control's own full range, then the limited range, then a local full scale
    // if the view differs from the scroll's full range. If the full range is already on view,
    // nothing changes, not even with U held.
    if (m_ownFullRange) {
      start = m_ownFullStart;
      end = m_ownFullEnd;
    } else if (m_limitedRangeOn) {
      start = m_limitedFrom;
      end = m_limitedEnd;
    } else if (o->tail.viewStart != fullStart || o->tail.viewEnd != fullEnd) {
      request = false;
    } else {
      return;  // the full range is on view already
    }
    if (allVertical) ClearVerticalScales();
    if (request) {
      RequestTimeRange(start, end, 1);
    } else {
      // With no own or limited range, the full scale is set here and the owner is notified.
      SetHorizontalFullScale();
      PostNotification(1, OPLOT_ROUTE_DEFAULT);
    }
    return;
  }

  bool changed = false;
  OVERLAY_SCALE_BLOCK& s = o->tail.scales;
  // Each shown plot, or only the clicked band's plot, is autoscaled on its own into the scale
  // block.
  if (stacked && (allVertical || OverlaySlotIndex(plot))) {
    for (short i = 0; i < OPLOT_SLOTS; ++i) {
      if (!m_Sizes.plotShown[i] || (!allVertical && i != plot)) continue;
      double low = s.plotLow[i], high = s.plotHigh[i];
      AutoScaleSepVert(i, &low, &high);
      s.plotLow[i] = low;
      s.plotHigh[i] = high;
      changed = true;
    }
  } else if (!stacked && (allVertical || left || right)) {
    const bool dual = mode == OVERLAY_MODE_TWO_SCALES;
    // For example, a left band click gives (1,0), a right band click in two-scale mode gives
    // (0,1), and U held gives (1,1) in two-scale mode but (1,0) otherwise.
    SetVerticalFullScale(allVertical || left ? 1 : 0, dual && (allVertical || right) ? 1 : 0);
    changed = true;
  }
  // The scales are saved and the control repainted only when a scale was set.
  if (changed) {
    SaveCurrent();
    RepaintUnlessSuspended();
  }
}

// ---- Typed time range and growing files -----------------------------------------------

LRESULT CCtlOPlot::OnLetUserSetTimeRange(WPARAM, LPARAM) {
  SVW_OVERLAY* o = m_pOverlay;
  if (!o) return 0;
  double fullStart = 0, fullEnd = 0;
  ScrollFullRange(&fullStart, &fullEnd);
  CTimeRangeDlg dlg(this);
  dlg.m_start = o->tail.viewStart;
  dlg.m_end = o->tail.viewEnd;
  dlg.m_fullStart = fullStart;
  dlg.m_fullEnd = fullEnd;
  // The modal loop may destroy the control; a range is requested only if it is still alive.
  const kelt::ui::WindowWatch alive(this);
  if (dlg.DoModal() != IDOK || !alive) return 0;
  RequestTimeRange(dlg.m_start, dlg.m_end, 1);
  return 0;
}

LRESULT CCtlOPlot::OnNewEndTime(WPARAM, LPARAM lParam) {
  SVW_OVERLAY* o = m_pOverlay;
  const auto* record = reinterpret_cast<const STRUCT_OPLOT_NEW_END_TIME*>(lParam);
  if (!o || !record) return 0;
  // The sender's path need not end within its room.
  char path[sizeof record->path + 1] = {};
  std::memcpy(path, record->path, sizeof record->path);
  bool changed = false;
  for (int i = 0; i < OPLOT_SLOTS; ++i) {
    STRUCT_WORK_FILE* wf = o->slots[i].workFile;
    // Only live files are updated, and only those whose alternate path, or else own path, names
    // the same file as the sender's.
    if (!wf || !wf->live) continue;
    const char* own = m_slotFiles[i].altPath[0] ? m_slotFiles[i].altPath : wf->filePath;
    if (!win::paths::SameFile(own, path)) continue;
    if (wf->endTime == record->endTime) continue;
    wf->endTime = record->endTime;
    changed = true;
  }
  if (!changed) return 0;
  // Largest is the latest end on the time axis over the attached slots, each including its time
  // offset when offsets are on.
  double largest = 0;
  for (int i = 0; i < OPLOT_SLOTS; ++i) {
    const STRUCT_WORK_FILE* wf = o->slots[i].workFile;
    if (!wf || !o->tail.attached[i]) continue;
    largest = std::max(largest, wf->endTime + (o->tail.timeOffsetsOn ? o->tail.timeOffsets[i] : 0.0));
  }
  if (largest == 0) return 0;
  const double start = o->tail.viewStart, shownEnd = o->tail.viewEnd;
  double end = shownEnd;
  // A later end widens the view to it, for example a view of 0–10 with a new end of 12 becomes
  // 0–12. Otherwise the view shrinks to largest if that lies inside it, for example a view of 2–10
  // with largest 8 becomes 2–8.
  if (record->endTime > shownEnd)
    end = record->endTime;
  else if (largest < shownEnd && largest > start)
    end = largest;
  // The data is reloaded only when the shown end actually moves.
  if (end == shownEnd) return 0;
  UpdateOverlayPlotData(start, end, o->head.displayMode);
  return 0;
}
