// The overlay control's plots on a device context: the drawing engine set
// up from the control's settings, then event marks, text flags, the
// highlighted point and the click marker on top.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "common/display_helpers.h"
#include "common/number_format.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/event_marks.h"
#include "plotengine/label_room.h"
#include "plotengine/one_chro_overlay.h"
#include "plotengine/result_annotations.h"
#include "plotengine/tile_texts.h"
#include "plotengine/titles_and_buttons.h"
#include "plotengine/plot_coordinates.h"
#include "plotengine/plot_drawing.h"

namespace {

// Reports whether any present slot has no vertical range, taking low and high both exactly zero to
// mean none; absent slots are skipped.
bool AnySlotWithoutRange(const SVW_OVERLAY* o) {
  for (int i = 0; i < OVERLAY_SLOTS; ++i)
    if (OverlaySlotPresent(o, i) && o->tail.scales.plotLow[i] == 0 && o->tail.scales.plotHigh[i] == 0) return true;
  return false;
}

// The drawing-option block handed to the engine is the 104-byte chromatogram
// drawing sub-record; the option set is the 26-byte title sub-record.
static_assert(sizeof(STRUCT_CHRO_DRAWING) == sizeof(STRUCT_OPLOT_DRAW_CHRO::format));
// The reinterpret_cast in DrawPlot and the memcpy in TitleOptions copy these records whole, so a
// change in either size stops the build here.
static_assert(sizeof(STRUCT_CHRO_TITLES) == sizeof(STRUCT_OPLOT_CALLER_TITLE));

}  // namespace

// Print scales of the annotation font count only within (1, 10].
LOGFONTA CCtlOPlot::PrintAnnotationFont(const STRUCT_REPORT_PREFS& report) {
  // The height starts from the report's small size and the rest of the font from its variable
  // font.
  LOGFONTA font = report.fonts.variableFont;
  double scale = 1.0;
  int16_t flag = 0;
  KELT_GetPlotReportOverrides(&scale, &flag);
  double height = report.fonts.smallSize;
  // A scale outside (1, 10] leaves the height unscaled: smallSize 12 with scale 1.5 gives 18,
  // while scale 12 or 0.8 keeps 12.
  if (scale > 1.0 && scale <= 10.0) height *= scale;
  // The cast truncates, so 10 times 1.15 gives 11, not 12.
  font.lfHeight = static_cast<LONG>(height);
  // A weight of zero leaves the weight to the GDI font mapper's default.
  font.lfWeight = 0;
  return font;
}


// Both DrawPlot and RaiseUnderTitles take their title settings from here, so the title boxes
// measured for raising the scale match the titles actually drawn. The two option words are the
// first two draw-state values cut to 16 bits.
void CCtlOPlot::TitleOptions(STRUCT_OPLOT_CALLER_TITLE* callerTitle, uint16_t* optionA, uint16_t* optionB) const {
  std::memcpy(callerTitle, &m_prefs.titles, sizeof *callerTitle);
  if (m_controlKind == 3) {
    // Its plots carry the trace name and the file name only.
    callerTitle->plotTitlesOn = 1;
    callerTitle->segmentTitles = 0;
    callerTitle->itemCount = 2;
    callerTitle->items[0] = 0;
    callerTitle->items[1] = 2;
  }
  *optionA = static_cast<uint16_t>(m_drawState[0]);
  *optionB = static_cast<uint16_t>(m_drawState[1]);
}

// Builds the screen's engine parameters from the control's preference copy, plus the button and
// toolbar choices that only the screen shows.
void CCtlOPlot::ScreenPlotParams(STRUCT_OPLOT_PLOT_PARAMS* params, short left, short bottom, short right, short top,
                                 short charWidth, short charHeight) const {
  const SVW_OVERLAY* o = m_pOverlay;
  // The engine's layout keeps no room above the plots, so the title line's
  // room is taken off the top of the drawing here.
  top = static_cast<short>(top + TitleMargin());
  OPLOT_InitPlotParams(params, 0, left, bottom, right, top, charWidth, charHeight);
  std::memcpy(params->colors, m_prefs.colors.colors, sizeof params->colors);
  params->gradientBackground = static_cast<uint16_t>(m_prefs.colors.fadeOn);
  params->fadeFromWhite = static_cast<uint16_t>(m_prefs.colors.fadeKind);
  // The screen follows the preference copy, which a preference change replaces.
  params->verticalAxis = m_prefs.axis0;
  params->horizontalAxis = m_prefs.axis1;
  // Scale parameters a host handed in take their place.
  if (m_screenScaleSet) {
    // Both axes are replaced together; one handed-in scale never mixes with one preference axis.
    std::memcpy(&params->verticalAxis, &m_screenScale[0], sizeof params->verticalAxis);
    std::memcpy(&params->horizontalAxis, &m_screenScale[1], sizeof params->horizontalAxis);
  }
  params->deleteButtons = static_cast<uint16_t>(m_enableHideDelete);
  // Maximise buttons need hide/delete enabled, an overlay, and either more than one shown plot, a
  // plot already maximised, or a data review attached.
  params->maximiseButtons = static_cast<uint16_t>(
      m_enableHideDelete && o && (o->head.shownCount > 1 || o->head.maximised || m_pDataReview));
  // Layout 3 sets the first keep flag; layouts 2 and 5 set the second; any other layout sets
  // neither.
  params->keepFirstPlotA = m_toolbarLayout == 3 ? 1 : 0;
  params->keepFirstPlotB = m_toolbarLayout == 2 || m_toolbarLayout == 5 ? 1 : 0;
  params->extraLinesUnderTimeAxis = static_cast<uint16_t>(m_eventStripLines);
  // The event-strip lines and these two pen values are also set in DrawPlot's print branch, so
  // screen and printer agree on them.
  params->carried60 = static_cast<uint16_t>(m_thickPenValue);
  params->carried2 = static_cast<uint16_t>(m_thickPenWidth);
}

// Computes the screen layout without drawing, over the whole control area with its top at 0 and
// its bottom at the plot height.
STRUCT_OVER_SIZES CCtlOPlot::ScreenLayout() const {
  STRUCT_OPLOT_PLOT_PARAMS params;
  ScreenPlotParams(&params, 0, m_plotHeight, m_plotWidth, 0, m_charWidth, m_charHeight);
  // The paint's scale widths: the engine's own (-1), as OPLOT_InitDrawChro sets them.
  STRUCT_OVER_SIZES sizes{};
  OPLOT_CalculateSizes(m_pOverlay, &params, &sizes, 0, -1, -1);
  return sizes;
}

// Drawing is a single call for screen (print zero) and printer. It fills in the engine's options,
// makes sure each plot has a vertical range, draws, possibly draws a second time so traces clear
// the titles, and then adds annotations, marks, flags, the highlight and the click marker.
void CCtlOPlot::DrawPlot(CDC* dc, short print, STRUCT_OPLOT_PRINT_PLOT* record, short left, short bottom,
                         short right, short top, short charWidth, short charHeight) {
  SVW_OVERLAY* o = m_pOverlay;
  // Without an overlay or a device handle nothing is drawn and neither m_Sizes nor the print
  // record changes.
  if (!o || !dc || !dc->GetSafeHdc()) return;
  HDC h = dc->GetSafeHdc();
  o->head.activePlot = GetActivePlotIndex();
  STRUCT_REPORT_PREFS report;
  KELT_GetCurrDefReportPrefs(&report);

  STRUCT_OPLOT_DRAW_CHRO draw;
  // A printout takes the report's chromatogram drawing block and the screen takes the control's
  // own.
  OPLOT_InitDrawChro(&draw, reinterpret_cast<const uint32_t*>(print ? &report.chroDrawing : &m_prefs.drawing));
  draw.callerTitlePresent = 1;
  TitleOptions(&draw.callerTitle, &draw.titleOptionA, &draw.titleOptionB);
  // The background is painted only on screen.
  draw.drawBackground = print ? 0 : 1;
  draw.drawProcessed = DrawsProcessed() ? 1 : 0;
  draw.drawRaw = DrawsRaw() ? 1 : 0;

  STRUCT_OPLOT_PLOT_PARAMS params;
  if (!print) {
    ScreenPlotParams(&params, left, bottom, right, top, charWidth, charHeight);
  } else {
    // A printout skips ScreenPlotParams, so it has no title margin and no buttons, and it keeps
    // the engine's colours and axes unless the control holds its own print ones.
    OPLOT_InitPlotParams(&params, print, left, bottom, right, top, charWidth, charHeight);
    if (m_ownColors) std::memcpy(params.colors, m_printColors, sizeof params.colors);
    if (m_ownPrintScaleParams) {
      params.verticalAxis = m_printAxes[0];
      params.horizontalAxis = m_printAxes[1];
    }
    params.extraLinesUnderTimeAxis = static_cast<uint16_t>(m_eventStripLines);
    params.carried60 = static_cast<uint16_t>(m_thickPenValue);
    params.carried2 = static_cast<uint16_t>(m_thickPenWidth);
  }

  // A plot without a vertical range gets its full scale first.
  switch (o->head.displayMode) {
    // Stacked plots each need their own range, so one empty slot is enough to rescale.
    case OVERLAY_MODE_STACKED:
      if (AnySlotWithoutRange(o)) SetVerticalFullScale(1, 0);
      break;
    // Overlaid and normalised plots share the common range; normalised ones also rescale when any
    // single slot lacks a range.
    case OVERLAY_MODE_OVERLAID:
    case OVERLAY_MODE_NORMALISED:
      if (o->tail.scales.commonLow == 0 && o->tail.scales.commonHigh == 0)
        SetVerticalFullScale(1, 0);
      else if (o->head.displayMode == OVERLAY_MODE_NORMALISED && AnySlotWithoutRange(o))
        SetVerticalFullScale(1, 0);
      break;
    // Other modes rescale for an empty slot, and then always call the second full-scale form.
    default:
      if (AnySlotWithoutRange(o)) SetVerticalFullScale(1, 0);
      SetVerticalFullScale(1, 1);
      break;
  }

  STRUCT_OVER_SIZES sizes{};
  // The engine works in the parameters it is handed: a second drawing starts from the same ones.
  const STRUCT_OPLOT_PLOT_PARAMS handed = params;
  // Control kind 4 draws with the centroid routine when its trace kind is 3 and with the BDC
  // routine otherwise; every other kind uses the general routine.
  auto drawPlots = [&] {
    sizes = STRUCT_OVER_SIZES{};
    params = handed;
    if (m_controlKind == 4 && m_traceKind == 3) return OPLOT_DrawPlots_Centroid(h, &draw, &params, o, &sizes);
    if (m_controlKind == 4) return OPLOT_DrawPlots_BDC(h, &draw, &params, o, &sizes);
    return OPLOT_DrawPlots(h, &draw, &params, o, &sizes);
  };
  int32_t drawn = drawPlots();
  // Where the titles stand is known once the plots are laid out.
  if (!print && drawn && RaiseUnderTitles(h, &sizes)) drawn = drawPlots();
  // The click marker follows this drawing's geometry, a printer page's too.
  struct DrawnSizes {
    const STRUCT_OVER_SIZES*& p;
    ~DrawnSizes() { p = nullptr; }
  } drawnSizes{m_pDrawnSizes = &sizes};
  if (!print) {
    // A failed screen drawing marks the sizes invalid but leaves the previous m_Sizes in place.
    m_bSizesValid = drawn ? 1 : 0;
    if (drawn) m_Sizes = sizes;
  } else if (drawn && record) {
    record->drawn = static_cast<int16_t>(drawn != 0);
    record->sizes = sizes;
    record->scales = o->tail.scales;
    // They point at places of the screen drawing.
    m_zoomPending = 0;
    m_timeClickPending = 0;
    m_rightClickPending = 0;
  }

  // A printout scales the report's font; the screen uses the control's font.
  LOGFONTA font = print ? PrintAnnotationFont(report) : m_prefs.ctrlFont;
  if (drawn) {
    AddTileTexts(o, &sizes, &font);
    const int16_t eventMarks = print ? report.chroDrawing.showSystemEventMarks : m_prefs.drawing.showSystemEventMarks;
    // System event marks are drawn only when a data review is attached.
    if (m_pDataReview && eventMarks) OPLOT_DrawSystemEventMarks(h, o, &sizes, &font);
    if (m_nTextFlags > 0) DrawTextFlags(dc, o, &sizes, &font);
    if (m_highlightOn) OPLOT_DrawHighlightRange(h, o, &sizes, &m_highlight);
    // The note appears only when result annotations are shown and at least one slot's results
    // failed to read.
    if (m_prefs.resultAnnotations.show &&
        std::any_of(std::begin(m_dhAnnotationsFailed), std::end(m_dhAnnotationsFailed), [](bool f) { return f; })) {
      // Results that could not be read are no plot without results. The
      // note stands inside the plot's own area, a line below where a note
      // on its event marks would stand, clear of the scale's unit and the
      // titles above the plot.
      static constexpr char kNote[] = "Results could not be read: not annotated";
      // The DC state is saved so that the colour, background mode and alignment set here do not
      // reach later drawing.
      const int saved = SaveDC(h);
      SetTextColor(h, m_prefs.colors.colors[CHRO_COLOR_AXES]);
      SetBkMode(h, TRANSPARENT);
      SetTextAlign(h, TA_LEFT | TA_TOP);
      for (int16_t i = 0; i < OPLOT_SLOTS; ++i) {
        int32_t left, bottom, right, top;
        if (!m_dhAnnotationsFailed[i] || !OPLOT_GetChromatogramArea(o, &sizes, i, &left, &bottom, &right, &top))
          continue;
        // The text starts 2 pixels inside the area's top left, one character height lower.
        TextOutA(h, left + 2, top + 2 + sizes.charHeight, kNote, static_cast<int>(sizeof kNote - 1));
      }
      RestoreDC(h, saved);
    }
  }
  if (m_clickMarkerOn) DrawClickMarker(dc);
}

// For each slot that has a tile text holder, adds result, AMDIS and chromatogram annotations in
// turn, skipping any kind switched off, and hands the engine the whole per-slot table of that kind
// with each entry converted to an annotation pointer.
void CCtlOPlot::AddTileTexts(const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sizes, const LOGFONTA* font) {
  const struct {
    int16_t show;
    const STRUCT_MARKER_PARAMS* marker;
    void* const* table;
  } kinds[] = {
      {m_prefs.resultAnnotations.show, &m_prefs.resultAnnotations.marker, m_dhAnnotations},
      {m_prefs.amdisAnnotations.show, &m_prefs.amdisAnnotations.marker, m_amdisAnnotations},
      {m_prefs.tchroAnnotations.show, &m_prefs.tchroAnnotations.marker, m_tchroAnnotations},
  };
  for (int i = 0; i < OPLOT_SLOTS; ++i) {
    auto* holder = static_cast<CTileTextOnPlot*>(m_pTileTexts[i]);
    if (!holder) continue;
    for (const auto& k : kinds) {
      if (!k.show) continue;
      STRUCT_ANNOTATIONS* table[OPLOT_SLOTS];
      for (int j = 0; j < OPLOT_SLOTS; ++j) table[j] = static_cast<STRUCT_ANNOTATIONS*>(k.table[j]);
      OPLOT_AddAnnotationsToTileTextClass(holder, static_cast<int16_t>(i), o, sizes, font, k.marker, table, 0, 1);
    }
  }
}

// Raises the top of a vertical range that is still the automatic one, so that traces stay below
// the titles. The raised value is written to both the scale and the automatic copy, so the next
// paint still sees a range it may raise. A true return makes DrawPlot draw again.
bool CCtlOPlot::RaiseUnderTitles(HDC dc, STRUCT_OVER_SIZES* sizes) {
  SVW_OVERLAY* o = m_pOverlay;
  if (!o || !dc || !sizes) return false;
  STRUCT_OPLOT_CALLER_TITLE callerTitle{};
  uint16_t optionA = 0, optionB = 0;
  TitleOptions(&callerTitle, &optionA, &optionB);
  RECT boxes[TILE_KEEP_OUT_BOXES] = {};
  // The top of low..high that keeps the traces of a slot's area below its titles.
  auto clear = [&](int slot, double low, double high) {
    const int32_t count = OPLOT_GetTitleBoxes(dc, o, sizes, optionA, optionB, &callerTitle,
                                              static_cast<int16_t>(slot), boxes, TILE_KEEP_OUT_BOXES);
    return kelt::plot::HighClearOfTitles(o, sizes, slot, boxes, count, low, high);
  };
  OVERLAY_SCALE_BLOCK& s = o->tail.scales;
  bool raised = false;
  if (o->head.displayMode == OVERLAY_MODE_STACKED) {
    for (int i = 0; i < OPLOT_SLOTS; ++i) {
      // Only slots that are shown, in view and laid out by the engine take part.
      if (!o->head.shown[i] || !o->tail.inView[i] || !sizes->plotInView[i]) continue;
      const double low = s.plotLow[i], high = s.plotHigh[i];
      // A range that differs from the automatic one was set by hand and is kept.
      if (low != m_autoLow[i] || high != m_autoHigh[i]) continue;
      const double top = clear(i, low, high);
      // Written negated so that a NaN top also leaves the range alone.
      if (!(top > high)) continue;
      s.plotHigh[i] = m_autoHigh[i] = top;
      raised = true;
    }
  } else if (o->head.displayMode == OVERLAY_MODE_OVERLAID) {
    const double low = s.commonLow, high = s.commonHigh;
    int slot = 0;
    while (slot < OPLOT_SLOTS && !(o->head.shown[slot] && o->tail.inView[slot] && sizes->plotInView[slot])) ++slot;
    if (slot == OPLOT_SLOTS || low != m_autoCommonLow || high != m_autoCommonHigh) return false;
    const double top = clear(slot, low, high);
    if (top > high) {
      s.commonHigh = m_autoCommonHigh = top;
      raised = true;
    }
  }
  return raised;
}

// Two character heights of room, or none when the title is off, empty or the control kind is 2;
// DrawTextA checks the same conditions.
int16_t CCtlOPlot::TitleMargin() const {
  if (!m_titleOn || !m_titleText[0] || m_controlKind == 2) return 0;
  return static_cast<int16_t>(2 * m_charHeight);
}

void CCtlOPlot::DrawTextA(CDC* dc) {
  if (!dc || !dc->GetSafeHdc() || !m_titleOn || !m_titleText[0] || m_controlKind == 2) return;
  const int margin = m_Sizes.params.top;
  if (margin == 0) return;
  // The spare byte ends the copy with a zero even when the title fills its array.
  char text[sizeof m_titleText + 1] = {};
  std::memcpy(text, m_titleText, sizeof m_titleText);
  SetTextColor(dc->GetSafeHdc(), m_prefs.colors.colors[CHRO_COLOR_AXES]);
  SIZE size{};
  if (!KELT_GetTextSize(dc, text, &size)) return;
  const int chroLeft = m_Sizes.params.left + m_Sizes.leftScaleWidth, chroWidth = m_Sizes.plotWidth;
  // The title is centred over the trace area and starts 4 pixels in when wider: left 50, width 400
  // and a 100-pixel text give x 200.
  const int x = size.cx > chroWidth ? chroLeft + 4 : chroLeft + (chroWidth - size.cx) / 2;
  SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
  // A margin of 32 puts the text's top at 10.
  dc->TextOut(x, margin / 3, text, static_cast<int>(std::strlen(text)));
}

// Draws each text flag as a vertical line from the bottom of its slot's area to the middle, with
// its text just above the middle.
void CCtlOPlot::DrawTextFlags(CDC* dc, SVW_OVERLAY* o, STRUCT_OVER_SIZES* sizes, LOGFONTA* lf) {
  if (!dc || !dc->GetSafeHdc() || !o || !sizes) return;
  HDC h = dc->GetSafeHdc();
  const double t0 = o->tail.viewStart, t1 = o->tail.viewEnd;
  // The count is clamped to 0..OPLOT_TEXT_FLAGS, so a bad counter cannot read past the array.
  const int count = m_nTextFlags < 0 ? 0 : (m_nTextFlags > OPLOT_TEXT_FLAGS ? OPLOT_TEXT_FLAGS : m_nTextFlags);
  bool any = false;
  for (int i = 0; i < count; ++i) any = any || (m_TextFlags[i].time >= t0 && m_TextFlags[i].time <= t1);
  // An empty, reversed or NaN time range draws nothing.
  if (!any || !(t1 > t0)) return;
  // Pixels per time unit: width 600 over times 2..8 gives 100, so a flag at time 5 stands 300
  // pixels in.
  const double sx = sizes->plotWidth / (t1 - t0);
  // A range too narrow to scale has no x for any flag.
  if (!std::isfinite(sx)) return;

  // On a printer no font is created and the DC keeps its current font.
  HFONT font = lf && !sizes->params.printFlag ? CreateFontIndirectA(lf) : nullptr;
  HGDIOBJ oldFont = font ? SelectObject(h, font) : nullptr;
  for (int i = 0; i < count; ++i) {
    const STRUCT_OPLOT_TEXT_FLAG& f = m_TextFlags[i];
    // A time that is no number lies nowhere in the range.
    if (!(f.time >= t0 && f.time <= t1) || !OverlaySlotIndex(f.slot)) continue;
    if (!o->head.shown[f.slot] || !o->tail.inView[f.slot]) continue;
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    if (!OPLOT_GetChromatogramArea(o, sizes, f.slot, &left, &bottom, &right, &top)) continue;
    const int height = bottom + 1 - top;
    // Areas less than four character heights tall are skipped.
    if (height < 4 * static_cast<int>(sizes->params.charHeight)) continue;
    char text[sizeof f.text + 1] = {};
    std::memcpy(text, f.text, sizeof f.text);
    const int length = static_cast<int>(std::strlen(text));
    SIZE extent{};
    if (length > 0) GetTextExtentPoint32A(h, text, length, &extent);
    const int midY = bottom - height / 2;
    // c is the text's average character width; minX and maxX keep text half a character inside the
    // area.
    const int c = length > 0 ? extent.cx / length : 0;  // an empty text draws the line only
    const int textY = midY - extent.cy;
    const int minX = left + c / 2, maxX = right - c / 2;

    // A range with an endless end gives no column for any time.
    const double offset = (f.time - t0) * sx;
    if (!(offset >= 0 && offset <= 1e9)) continue;
    const int x = left + static_cast<int>(offset);

    // A width of zero gives a one-pixel pen in the flag's colour.
    HPEN pen = CreatePen(f.dashed ? PS_DASH : PS_SOLID, 0, f.color);
    HGDIOBJ oldPen = SelectObject(h, pen);
    SetTextColor(h, f.color);
    if (!sizes->params.printFlag) SetBkMode(h, TRANSPARENT);
    MoveToEx(h, x, bottom, nullptr);
    LineTo(h, x, midY);
    int tx = x;
    bool drawText = length > 0;
    switch (f.placement) {
      // Placement 0 ends the text at the line, 1 centres it on the line and 2 starts it there,
      // each pulled back inside minX..maxX. With x 300 and a text 80 wide, placement 1 starts it
      // at 260.
      case 0:
        tx = x - extent.cx;
        if (tx < minX) tx = minX;
        break;
      case 1:
        tx = x - extent.cx / 2;
        if (tx < minX)
          tx = minX;
        else if (tx + extent.cx > maxX)
          tx = maxX - extent.cx;
        break;
      case 2:
        if (tx + extent.cx > maxX) tx = maxX - extent.cx;
        break;
      // An unknown placement draws the line only.
      default:
        drawText = false;
        break;
    }
    if (drawText) TextOutA(h, tx, textY, text, length);
    SelectObject(h, oldPen);
    DeleteObject(pen);
  }
  // The font is deselected before it is deleted.
  if (oldFont) SelectObject(h, oldFont);
  if (font) DeleteObject(font);
}

LRESULT CCtlOPlot::OnAddTextFlag(WPARAM, LPARAM lParam) {
  // lParam must point at one whole flag record, which is copied as is; once the array is full,
  // further flags are dropped and the result is still 0.
  if (lParam && m_nTextFlags >= 0 && m_nTextFlags < OPLOT_TEXT_FLAGS) {
    std::memcpy(&m_TextFlags[m_nTextFlags], reinterpret_cast<const void*>(lParam), sizeof(STRUCT_OPLOT_TEXT_FLAG));
    ++m_nTextFlags;
  }
  return 0;
}

LRESULT CCtlOPlot::OnClearAllTextFlags(WPARAM, LPARAM) {
  m_nTextFlags = 0;
  // The array is zeroed along with the count.
  std::memset(m_TextFlags, 0, sizeof m_TextFlags);
  return 0;
}

// Bisects x0..x1 for the point where line a (a0 to a1) and line b (b0 to b1) cross, and returns
// that x with both values there. With direction 0 a point where a is below b moves the search
// left, and any other direction does the same where a is above b. Ties move right. For example, a
// falling 10 to 0 and b rising 0 to 10 over 0..10 close in on 5.
KELT_API double KELT_InterpolateLines(short direction, double x0, double a0, double x1, double a1, double b0,
                                      double b1, double* a, double* b) {
  const double span = x1 - x0;
  // A zero span gives flat lines instead of a division by zero.
  const double slopeA = span != 0 ? (a1 - a0) / span : 0, slopeB = span != 0 ? (b1 - b0) / span : 0;
  double lo = x0, hi = x1, xm = x0, ya = a0, yb = b0;
  for (int i = 0; i < 20; ++i) {
    const double half = (hi - lo) / 2;
    // The search stops after 20 halvings or once the half width drops below 1e-05. When x1 is not
    // above x0 it stops at once and returns x0, a0 and b0.
    if (!(half >= 1e-05)) break;
    xm = lo + half;
    ya = a0 + (xm - x0) * slopeA;
    yb = b0 + (xm - x0) * slopeB;
    const bool below = direction == 0 ? ya < yb : ya > yb;
    if (below)
      hi = xm;
    else
      lo = xm;
  }
  if (a) *a = ya;
  if (b) *b = yb;
  return xm;
}
