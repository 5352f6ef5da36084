// The stacked-spectra drawing object: defaults, the trace slots of each
// band, the division of the rectangle into bands, the automatic m/z range,
// the background, the driver that draws band after band, and the outlines.
#include "plotengine/spectrum_stack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/display_helpers.h"
#include "common/library_state.h"
#include "plotengine/band_drawing.h"
#include "plotengine/spectrum_stack_internal.h"
#include "win/win_locale_hold.h"
#include "win/win_user.h"

namespace kelt::sptdraw {

// A null context measures every text as zero size, so widths taken before a context is set come
// out as 0.
SIZE TextSize(CDC* dc, const std::string& s) {
  SIZE size{};
  if (dc) KELT_GetTextSize(dc, s.c_str(), &size);
  return size;
}

// The screen draws with pen width 0; a report reads the width from the current default report
// preferences on each call.
int PenWidth(const CDrawStackedSpectra& d) {
  if (!d.ReportMode) return 0;
  STRUCT_REPORT_PREFS prefs;
  KELT_GetCurrDefReportPrefs(&prefs);
  return prefs.sptsReport.penWidth;
}

}  // namespace kelt::sptdraw

using namespace kelt::sptdraw;

namespace {

// One overload per pair kind, so the counting lambda in InitRulesAfterCalScaleAreas reads masses
// from integer, precise or double pairs with one body.
double MassOf(const XTOL_PAIR& p) { return p.mass; }
double MassOf(const TOL_PAIR& p) { return p.mass; }
double MassOf(const DIFF_PAIR& p) { return p.mass; }

// Only a setting of exactly 1 allows half-height labels; any other value turns them off in
// InitRulesBeforeCalScaleAreas.
bool HalfHeightsAllowed() { return kelt::lib::Settings().canShowHalfHeights == 1; }

// A spectrum's own m/z span for the automatic range: its own range when it
// has no pairs or its range flag is set, else its first and last integer or
// precise pair. False for double pairs (they are skipped).
bool OwnSpan(const STRUCT_SPT_PLUS* s, double* lo, double* hi) {
  const Pairs p(s);
  if (p.Empty() || s->useMassRange) {
    *lo = s->lowMass;
    *hi = s->highMass;
    return true;
  }
  if (p.d) return false;
  *lo = p.Mass(0);
  *hi = p.Mass(p.n - 1);
  return true;
}

}  // namespace

// Bands 0 and 1 span -5 to 105 percent, so the baseline sits a little above the bottom edge. With
// DrawHeight 220 the scale is 2 px per percent and the baseline is 10 px up. The difference band
// spans -100 to 100 because its values can be negative.
CDrawStackedSpectra::CDrawStackedSpectra() {
  ShowHorzScale = 1;
  ShowStructure = 1;
  for (int k = 0; k < DSS_BANDS; ++k) ShowTitle1[k] = ShowTitle2[k] = 1;
  SearchMatchMode = 1;
  MarkSparsePoints = 1;
  LabelMasses = 1;
  LabelIntensities = 1;
  LabelThreshold = 25;
  STRUCT_SPTS_PREFS spts;
  KELT_GetCurrDefSptsPrefs(&spts);
  ScreenColors = spts.colors;
  STRUCT_REPORT_PREFS report;
  KELT_GetCurrDefReportPrefs(&report);
  ReportColors = report.sptsColors;
  VertMin[0] = VertMin[1] = -5;
  VertMin[2] = -100;
  VertMax[0] = VertMax[1] = 105;
  VertMax[2] = 100;
  // All three button kinds start at the system thumb size; CalScaleAreas later resets the delete
  // and max buttons, but the active buttons keep this size.
  const int16_t w = static_cast<int16_t>(GetSystemMetrics(SM_CXHTHUMB));
  const int16_t h = static_cast<int16_t>(GetSystemMetrics(SM_CYVTHUMB));
  ActiveButtons.width = DeleteButtons.width = MaxButtons.width = w;
  ActiveButtons.height = DeleteButtons.height = MaxButtons.height = h;
}

// The order matters. DiffOverlay chooses the trace slots, the layout needs the title line counts
// that the slots produce, and the dense flags need the PlotWidth the layout computes.
void CDrawStackedSpectra::DoJob() {
  const win::locale::SettingsHold settings;  // scales and labels format numbers by the hundred
  LayoutDone = 0;
  // The overlay needs both A and B; it puts them together in band 0, and band 1 is left empty.
  DiffOverlay = DifferenceMode && Spectra[0] && Spectra[1] ? 1 : 0;
  ForeColor = ReportMode ? ReportColors.colors[1] : ScreenColors.colors[1];
  InitRulesBeforeCalScaleAreas();
  CalScaleAreas();
  InitRulesAfterCalScaleAreas();
  if (PaintBackground) FillBackground();
  DrawSpectra();
}

void CDrawStackedSpectra::InitRulesBeforeCalScaleAreas() {
  // Every slot is cleared on each job, so a spectrum removed since the last job leaves no stale
  // trace, title count or maximum behind.
  std::memset(static_cast<void*>(Traces), 0, sizeof Traces);
  std::memset(static_cast<void*>(PlotInfo), 0, sizeof PlotInfo);
  if (!HalfHeightsAllowed()) LabelHalfHeights = 0;
  const int16_t labelsWanted = (LabelMasses || LabelIntensities || LabelHalfHeights) ? 1 : 0;

  if (DiffOverlay) {
    Traces[0][0].spectrum = Spectra[0];
    // Only the active one of the two overlaid spectra gets labels, so the two label sets never
    // overlap.
    Traces[0][0].labels = labelsWanted && ActiveSpectrum == 0;
    Traces[0][1].spectrum = Spectra[1];
    Traces[0][1].labels = labelsWanted && ActiveSpectrum == 1;
    PlotInfo[0].maxIntensity = MaxIntensity(Spectra[0]);
    PlotInfo[0].traceCount = 2;
    if (Spectra[2]) {
      Traces[2][0].spectrum = Spectra[2];
      // The difference band takes A's maximum, not its own, so its sticks are scaled against A.
      PlotInfo[2].maxIntensity = MaxIntensity(Spectra[0]);
      PlotInfo[2].traceCount = 1;
    }
  } else {
    for (int k = 0; k < DSS_BANDS; ++k) {
      if (!Spectra[k]) continue;
      Traces[k][0].spectrum = Spectra[k];
      Traces[k][0].labels = labelsWanted;
      PlotInfo[k].maxIntensity = MaxIntensity(Spectra[k]);
      PlotInfo[k].traceCount = 1;
      // A second spectrum goes to slot 2 and takes the labels away from slot 0; a third goes to
      // slot 3 and is never labelled.
      if (k < 2 && SecondSpectra[k]) {
        Traces[k][2].spectrum = SecondSpectra[k];
        Traces[k][2].labels = labelsWanted;
        Traces[k][0].labels = 0;
        ++PlotInfo[k].traceCount;
      }
      if (k < 2 && ThirdSpectra[k]) {
        Traces[k][3].spectrum = ThirdSpectra[k];
        ++PlotInfo[k].traceCount;
      }
    }
  }

  const ColourBlock c = Colours(*this);
  for (int k = 0; k < DSS_BANDS; ++k) {
    if (!PlotInfo[k].traceCount) continue;
    for (int j = 0; j < DSS_TRACES; ++j) {
      STRUCT_DSS_TRACE& t = Traces[k][j];
      if (!t.spectrum) continue;
      const STRUCT_SPT_PLUS* s = t.spectrum;
      // A negative pair count is stored as 0, so HasData and the density count see an empty trace.
      t.pairCount = static_cast<uint32_t>(std::max(0, PlusSpt_GetPairCount(s)));
      t.profile = (PlusSpt_IsProfileData(s) || ForceLine[k]) ? 1 : 0;
      // Trace 0 is the band's spectrum, whose maximum is known already.
      t.maxIntensity = s == Spectra[k] && PlotInfo[k].maxIntensity != 0 && !DiffOverlay ? PlotInfo[k].maxIntensity
                                                                                        : MaxIntensity(s);
      if (ShowTitle1[k] && (s->mainTitle[0] || s->nameTitle[0])) {
        t.hasTitle1 = 1;
        ++PlotInfo[k].title1Lines;
      }
      if (ShowTitle2[k] && (s->fileTitle[0] || s->infoTitle[0])) {
        t.hasTitle2 = 1;
        ++PlotInfo[k].title2Lines;
      }
      // Band 0 uses colour 4, band 1 colour 5 and the difference band colour 3. Slot 1 is filled
      // only in the overlay, where it holds B, so it takes B's colour 5. DrawTitles uses colour2
      // on report pages when masses are marked.
      const int band = k == 0 ? 4 : k == 1 ? 5 : 3;
      if (j == 0 || j == 2) t.colour = c[band];
      else if (j == 1) t.colour = c[5];
      else t.colour = ForeColor;
      if (k < 2) t.colour2 = c[k == 0 ? 6 : 7];
    }
  }
  for (auto& p : PlotInfo) p.totalTitleLines = p.title1Lines + p.title2Lines + p.furtherLines;
}

void CDrawStackedSpectra::CalScaleAreas() {
  ShowVertScale = VertAxis.shown;
  ShowHorzScale = HorzAxis.shown;

  // Equal limits ask for an automatic range taken from A and B only. Spans of 50–300 give a margin
  // of 12.5 on each side, so 37.5–312.5. A single peak at 100 is first widened to 99–101 (2 wide)
  // and then to 98.9–101.1.
  if (MassFrom == MassTo) {
    bool any = false;
    for (int k = 0; k < 2; ++k) {
      const STRUCT_SPT_PLUS* s = Spectra[k];
      double lo = 0, hi = 0;
      // A span with a 0 at either end is skipped. With no usable span the range falls back to
      // 20–200.
      if (!s || !OwnSpan(s, &lo, &hi) || lo == 0 || hi == 0) continue;
      if (!any) {
        MassFrom = lo, MassTo = hi, any = true;
      } else {
        if (lo < MassFrom) MassFrom = lo;
        if (hi > MassTo) MassTo = hi;
      }
    }
    if (!any) MassFrom = 20, MassTo = 200;
    const bool profile =
        (Spectra[0] && PlusSpt_IsProfileData(Spectra[0])) || (Spectra[1] && PlusSpt_IsProfileData(Spectra[1]));
    const double least = ReportMode ? 5.0 : profile ? 0.0005 : 2.0;
    const double width = MassTo - MassFrom;
    if (width < least) {
      MassFrom -= (least - width) / 2;
      MassTo += (least - width) / 2;
    }
    const double margin = (MassTo - MassFrom) * 0.05;
    MassFrom -= margin;
    MassTo += margin;
  }

  // n counts the bands that get height; B is not counted when it is overlaid on A.
  const int n = (Spectra[0] ? 1 : 0) + (Spectra[1] && !DiffOverlay ? 1 : 0) + (Spectra[2] ? 1 : 0);
  const int ch = CharHeight, cw = CharWidth;
  // rowsPerBand divides by the character height, so a zero height stops here with only the outline
  // drawn.
  if (n == 0 || ch <= 0) {
    // Nothing to lay out: the outline alone is drawn.
    VertScaleWidth = HorzScaleHeight = 0;
    ShowVertScale = ShowHorzScale = 0;
    for (auto& h : BandHeight) h = 0;
    PlotWidth = static_cast<int16_t>(Right - Left);
    DeleteButtons.width = DeleteButtons.height = MaxButtons.width = MaxButtons.height = 0;
    LayoutDone = 1;
    return;
  }

  for (int k = 0; k < DSS_BANDS; ++k) {
    // Title rows that no trace fills are switched off, so they take no space.
    if (!PlotInfo[k].title1Lines) ShowTitle1[k] = 0;
    if (!PlotInfo[k].title2Lines) ShowTitle2[k] = 0;
  }
  auto totalLines = [&] {
    int lines = 0;
    for (auto& p : PlotInfo) {
      p.totalTitleLines = p.title1Lines + p.title2Lines + p.furtherLines;
      lines += p.totalTitleLines;
    }
    return lines + (ShowHorzScale ? 2 : 0);
  };
  int lines = totalLines();
  // For example, a height of 400 with ch 16 and 6 lines (4 title lines plus 2 scale lines) leaves
  // (400-96)/16 = 19 rows; two bands get 9 each.
  auto rowsPerBand = [&] { return ((Bottom - Top - lines * ch) / ch) / n; };
  int rows = rowsPerBand();
  // Too low for three rows: second title lines go first, then first lines.
  for (int stage = 0; rows < 3 && stage < 3; ++stage) {
    for (int k = 0; k < DSS_BANDS; ++k) {
      if (stage == 0) PlotInfo[k].title2Lines = 0, ShowTitle2[k] = 0;
      if (stage == 1) PlotInfo[k].title1Lines = 0, ShowTitle1[k] = 0;
      if (stage == 2) PlotInfo[k].furtherLines = 0;
    }
    lines = totalLines();
    rows = rowsPerBand();
  }

  int width = 0;
  if (ShowVertScale) {
    // The scale column is 7 characters wide on a report, 6 with active buttons and 5 otherwise. It
    // is dropped when the plot is less than twice that wide.
    const int chars = ReportMode ? 7 : ShowActiveButtons ? 6 : 5;
    width = chars * cw;
    if (Right - Left < 2 * width) width = 0, ShowVertScale = 0;
  }
  // A dropped horizontal scale gives its two lines back to the bands.
  if (ShowHorzScale && (rows < 2 || Right - Left - width < width)) {
    ShowHorzScale = 0;
    lines -= 2;
  }
  HorzScaleHeight = static_cast<int16_t>(ShowHorzScale ? 2 * ch : 0);

  // Spare pixels are split evenly and the remainder goes to the first band drawn. A spare of 305
  // over 2 bands gives 152 each, plus 1 for the first.
  const int spare = Bottom - Top - lines * ch;
  const int each = spare / n;
  const int remainder = spare - each * n;
  bool first = true;
  for (int k = 0; k < DSS_BANDS; ++k) {
    if (!Spectra[k] || (k == 1 && DiffOverlay)) {
      BandHeight[k] = 0;
      continue;
    }
    int h = each + PlotInfo[k].totalTitleLines * ch;
    if (first) h += remainder, first = false;
    BandHeight[k] = static_cast<int16_t>(h);
  }

  bool anyPairs = false;
  for (auto& band : Traces)
    for (auto& t : band)
      if (t.spectrum && t.pairCount > 0) anyPairs = true;
  // The vertical scale column is dropped when bands are under two rows tall, or when no trace has
  // pairs and no active button needs the column.
  if (!ShowVertScale || each < 2 * ch || (!anyPairs && !ShowActiveButtons))
    VertScaleWidth = 0;
  else
    VertScaleWidth = static_cast<int16_t>(width);
  PlotWidth = static_cast<int16_t>(Right - Left - VertScaleWidth);

  // The delete and max buttons are the width of "X" plus 6 pixels and one character high.
  const SIZE x = TextSize(DC, "X");
  const int16_t bw = static_cast<int16_t>(x.cx + 6);
  DeleteButtons.width = ShowDeleteButtons ? bw : 0;
  DeleteButtons.height = ShowDeleteButtons ? CharHeight : 0;
  MaxButtons.width = ShowMaxButtons ? bw : 0;
  MaxButtons.height = ShowMaxButtons ? CharHeight : 0;
  LayoutDone = 1;
}

void CDrawStackedSpectra::InitRulesAfterCalScaleAreas() {
  // A report judges density against a fixed 2400 columns, whatever PlotWidth is.
  const double columns = ReportMode ? 2400.0 : double(PlotWidth);
  for (auto& band : Traces) {
    for (auto& t : band) {
      if (!t.spectrum) continue;
      t.dense = 0;
      const Pairs p(t.spectrum);
      if (p.n < 2) continue;
      const double first = p.Mass(0), last = p.Mass(p.n - 1);
      if (first == last) continue;
      // Distinct masses are projected onto the shown range. 500 masses over 100–200 shown across
      // 0–1000 give 500*1000/100 = 5000 expected columns; above 800 columns the trace counts as
      // dense.
      auto expected = [&](long distinct) { return std::trunc(double(distinct) * (MassTo - MassFrom) / (last - first)); };
      // Where the estimate can only grow with the count, the count stops as
      // soon as it shows dense data: a profile spectrum has tens of
      // thousands of points for a thousand columns.
      const bool growing = MassTo - MassFrom >= 0 && last - first > 0;
      long distinct = 0;
      bool known = false;
      auto count = [&](const auto* pr) {
        double previous = 0;
        for (int32_t i = 0; i < p.n; ++i) {
          const double m = MassOf(pr[i]);
          if (i == 0 || m != previous) ++distinct;
          previous = m;
          // The early stop is checked once every 256 pairs, to keep the cost of the check small.
          if ((i & 255) == 255 && growing && expected(distinct) > columns) {
            known = true;
            return;
          }
        }
      };
      if (p.x) count(p.x);
      else if (p.t) count(p.t);
      else if (p.d) count(p.d);
      // Only changes between neighbouring masses are counted, so repeated masses in a row count
      // once.
      t.dense = known || expected(distinct) > columns ? 1 : 0;
    }
  }
}

void CDrawStackedSpectra::FillBackground() {
  HDC dc = Out(*this);
  if (!dc) return;
  const COLORREF back = ScreenColors.colors[0];
  // Without fading, one solid fill covers the whole rectangle, scale strip included.
  if (!ScreenColors.fadeOn) {
    HBRUSH brush = CreateSolidBrush(back);
    if (!brush) return;
    const RECT r{Left, Top, Right, Bottom};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    return;
  }
  if (HorzScaleHeight) {
    // The scale strip is black in fade mode 0, matching the background colour that DrawHorzScale
    // sets for its text.
    HBRUSH brush = CreateSolidBrush(ScreenColors.fadeMode == 0 ? RGB(0, 0, 0) : back);
    if (brush) {
      const RECT r{Left, Bottom - HorzScaleHeight, Right, Bottom};
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }
  }
  int y = Top;
  for (int k = 0; k < DSS_BANDS; ++k) {
    if (!BandHeight[k]) continue;
    // Each band fades on its own, starting at the top edge that DrawSpectra gives it.
    KELT_FillRectWithFadeColor(dc, back, ScreenColors.fadeMode, Left, y, Right, y + BandHeight[k]);
    y += BandHeight[k];
  }
}

void CDrawStackedSpectra::DrawSpectra() {
  HDC dc = Out(*this);
  if (!dc) return;
  // OriginX and XScale must be set before the scales, because DrawMassRange places its marks with
  // XScale. For example, 600 px over 37.5–312.5 gives about 2.18 px per m/z.
  OriginX = static_cast<int16_t>(Left + VertScaleWidth);
  XScale = MassTo != MassFrom ? double(PlotWidth) / (MassTo - MassFrom) : 0.0;
  if (HorzScaleHeight) {
    DrawHorzScale();
    DrawMassRange();
    DrawBottomLine();
  }
  if (!ReportMode) {
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, ScreenColors.colors[0]);
  }
  int y = Top;
  // If the layout is not done or there is no character height, no bands are drawn, only the
  // outlines.
  for (short k = 0; k < DSS_BANDS && LayoutDone && CharHeight > 0; ++k) {
    if (!PlotInfo[k].traceCount) continue;
    const int titleHeight = PlotInfo[k].totalTitleLines * CharHeight;
    BandTop = static_cast<int16_t>(y);
    DrawTop = static_cast<int16_t>(y + titleHeight);
    DrawHeight = static_cast<int16_t>(BandHeight[k] - titleHeight);
    DrawBottom = static_cast<int16_t>(DrawTop + DrawHeight);
    // TitlesBottom covers only the two title lines, not the further lines.
    TitlesBottom = static_cast<int16_t>(y + (PlotInfo[k].title1Lines + PlotInfo[k].title2Lines) * CharHeight);
    const double range = VertMax[k] - VertMin[k];
    YScale = range != 0 ? DrawHeight / range : 0.0;
    if (VertMax[k] < 0)
      BaselineY = DrawTop;
    else if (VertMin[k] > 0)
      BaselineY = DrawBottom;
    else {
      // Between the band's edges; limits that are not numbers (a damaged
      // spectrum's) put it on the bottom edge.
      const double b = DrawBottom - std::trunc((0 - VertMin[k]) * YScale);
      BaselineY = static_cast<int16_t>(b < DrawTop ? DrawTop : b <= DrawBottom ? b : DrawBottom);
    }

    // Sticks or a line follow the profile flag; the max or min-max variants are chosen for dense
    // traces.
    auto drawTrace = [&](short j) {
      const STRUCT_DSS_TRACE& t = Traces[k][j];
      if (!t.profile && !t.dense) DrawSpectrumSticks(k, j);
      else if (!t.profile) DrawMaxSpectrumSticks(k, j);
      else if (!t.dense) DrawSpectrumLine(k, j);
      else DrawMinMaxSpectrumLine(k, j);
    };

    if (k == 2) {
      const STRUCT_DSS_TRACE& t = Traces[2][0];
      // These continues skip the titles, the buttons and the y step; this is harmless only because
      // band 2 is the last band.
      if (!t.spectrum) continue;
      if (!HasData(t)) {
        DrawNULLSpectrum(static_cast<long>(t.pairCount), 2);
        continue;
      }
      DrawVertScale(2);
      drawTrace(0);
    } else {
      LabelLineY = BaselineY;
      // The label line lies LabelThreshold percent of the baseline's height above it. With 25 and
      // a baseline 200 px below DrawTop, it lies 50 px above the baseline.
      const double share = LabelThreshold / 100.0 * (BaselineY - DrawTop);
      if (LabelThreshold > 0 && share > 0) LabelLineY = static_cast<int16_t>(BaselineY - std::trunc(share));
      bool scaled = false;
      // Traces are drawn in the order 3, 1, 0, 2, so a later trace paints over an earlier one. The
      // scale is drawn once, just before the first trace that has data.
      for (short j : {3, 1, 0, 2}) {
        const STRUCT_DSS_TRACE& t = Traces[k][j];
        if (!t.spectrum) continue;
        if (!HasData(t)) {
          // With NullScale set, a band without data still gets its scale before its message.
          if (NullScale) DrawVertScale(k);
          DrawNULLSpectrum(static_cast<long>(t.pairCount), k);
          continue;
        }
        if (!scaled) DrawVertScale(k), scaled = true;
        drawTrace(j);
      }
      // The structure is drawn only when each spectrum has its own band.
      if (!DiffOverlay) DrawChemObject(k);
    }
    DrawTitles(k);
    // An active button needs the scale column and only appears on bands 0 and 1.
    if (ShowActiveButtons && VertScaleWidth && k < 2) DrawActivePlotButton(k);
    if (ShowDeleteButtons) DrawDeletePlotButton(k);
    if (ShowMaxButtons) DrawMaxPlotButton(k);
    y += BandHeight[k];
  }
  DrawOutlines();
}

void CDrawStackedSpectra::DrawOutlines() {
  HDC dc = Out(*this);
  if (!dc) return;
  StepPen pen(dc, ForeColor, PenWidth(*this));
  if (!pen.Ok()) return;
  // The frame is drawn one pixel in from Right and Bottom, so it stays inside the rectangle.
  const int r = Right - 1, b = Bottom - 1;
  MoveToEx(dc, Left, Top, nullptr);
  LineTo(dc, r, Top);
  LineTo(dc, r, b);
  LineTo(dc, Left, b);
  LineTo(dc, Left, Top);
  int y = Top + BandHeight[0];
  // A separator is drawn only where a band has another band below it. In the overlay, the only one
  // left is between the shared band and the difference band.
  if (!DiffOverlay) {
    if (Spectra[0] && (Spectra[1] || Spectra[2])) Line(dc, Left, y, Right - 1, y);
    y += BandHeight[1];
    if (Spectra[1] && Spectra[2]) Line(dc, Left, y, Right - 1, y);
  } else if ((Spectra[0] || Spectra[1]) && Spectra[2]) {
    Line(dc, Left, y, Right - 1, y);
  }
}
