// The linearity report: how two ion traces of one data file grow together
// across a peak. A drag in the linearity mode gives the time range; the two
// most intense masses of the apex spectrum are proposed, the user confirms
// them, both ion traces are read over the range (with a straight baseline
// taken off when asked) and one report page shows the two traces and the
// X-Y plot of the vertical ion against the horizontal one.
#include "overlayctl/overlay_linearity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/mass_lists.h"
#include "common/plot_titles.h"
#include "common/preference_records.h"
#include "common/usable_numbers.h"
#include "common/window_watch.h"
#include "common/work_file_facts.h"
#include "dialogs/linearity_params_dialog.h"
#include "dialogs/report_entry_points.h"
#include "dialogs/reports_file_choice.h"
#include "orvik32/orvik32.h"
#include "overlayctl/overlay_plot_control.h"
#include "plotengine/plot_drawing.h"
#include "plotengine/plot_layout.h"
#include "plotengine/scales.h"
#include "quorna/quorna.h"
#include "reportpages/page_maker.h"
#include "reportpages/report_viewer.h"
#include "reportpages/single_file_header.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/spectrum_record.h"
#include "spectra/tol_spectra.h"
#include "ulbrec32/plot_marks.h"

namespace kelt::linearity {

bool FindApex(const STRUCT_NE_POINT_BLOCK* block, uint32_t count, double start, double end, uint32_t* apex) {
  if (!block || !apex) return false;
  bool found = false;
  double best = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = NePointAt(block, i)->time;
    if (!(t >= start && t <= end)) continue;
    const double v = NePointValue(block, i);
    if (!found || v > best) {
      found = true;
      best = v;
      *apex = i;
    }
  }
  return found;
}

Proposal ProposeIons(STRUCT_WORK_FILE* wf, const STRUCT_CHAN_LIST* chan, double time) {
  Proposal p;
  if (!wf) return p;
  STRUCT_TOL_SPT* tol = TOL_MakeAvgSptFromTime(wf, chan, time, 1);
  if (!tol) return p;
  STRUCT_SPT_PLUS spt{};
  spt.kind = SPT_KIND_TOL;
  spt.tolSpt = tol;
  if (PlusSpt_GetPairCount(&spt) > 1) {
    PlusSpt_SortPairs(&spt, 1);
    double m1 = 0, m2 = 0;
    uint32_t i1 = 0, i2 = 0;
    if (PlusSpt_GetMassInt(&spt, 0, &m1, &i1) && PlusSpt_GetMassInt(&spt, 1, &m2, &i2)) {
      p.vertical = m1;
      p.horizontal = m2;
      p.found = 1;
    }
  }
  TOL_Free(spt.tolSpt);
  return p;
}

STRUCT_MASS_LIST OneIonList(double mass) {
  STRUCT_MASS_LIST l{};
  l.kind = MASS_LIST_RANGES;
  l.count = 1;
  l.ranges[0].low = l.ranges[0].high = mass;
  l.window = kIonWindow;
  return l;
}

bool PointsInRange(const STRUCT_NE_POINT_BLOCK* block, uint32_t count, double start, double end, uint32_t* first,
                   uint32_t* inRange) {
  *first = *inRange = 0;
  if (!block) return false;
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = NePointAt(block, i)->time;
    if (!(t >= start && t <= end)) {
      if (any) break;
      continue;
    }
    if (!any) *first = i;
    any = true;
    ++*inRange;
  }
  return any;
}

void SubtractStraightBaseline(STRUCT_NE_POINT_BLOCK* block, uint32_t first, uint32_t n) {
  if (!block || n == 0) return;
  const double t0 = NePointAt(block, first)->time, v0 = NePointValue(block, first);
  const double t1 = NePointAt(block, first + n - 1)->time, v1 = NePointValue(block, first + n - 1);
  // One point, or two at one time: the line is level at the first value.
  const double slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0;
  for (uint32_t i = first; i < first + n; ++i) {
    STRUCT_NE_POINT* p = NePointAt(block, i);
    const double line = v0 + slope * (p->time - t0);
    if (block->isDouble == 1)
      p->value.d -= line;
    else if (std::isfinite(line) && std::fabs(line) < 9e18)
      p->value.i -= static_cast<int64_t>(line);
  }
}

void AxisRange(const double* values, uint32_t n, bool targetRatios, bool msData, double* low, double* high,
               double* least, double* greatest) {
  double lo = 0, hi = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (i == 0 || values[i] < lo) lo = values[i];
    if (i == 0 || values[i] > hi) hi = values[i];
  }
  double pad = (hi - lo) / (targetRatios ? 8.0 : 20.0);
  const double minimum = msData ? 2.5 : 5e-8;
  if (!(pad >= minimum)) pad = minimum;
  *low = lo - pad;
  *high = hi + pad;
  if (least) *least = lo;
  if (greatest) *greatest = hi;
}

void MapPoint(const Box& box, const Ranges& r, double h, double v, int32_t* x, int32_t* y) {
  const double width = box.right - box.left, height = box.bottom - box.top;
  // Values far outside the ranges stay far outside, within the page's numbers.
  auto clampTo = [](double d) { return std::max(-1e8, std::min(1e8, d)); };
  *x = box.left + static_cast<int32_t>(clampTo((h - r.hLow) * width / (r.hHigh - r.hLow)));
  *y = box.bottom - static_cast<int32_t>(clampTo((v - r.vLow) * height / (r.vHigh - r.vLow)));
}

bool TargetLine(const Box& box, const Ranges& r, double hLeast, double hGreatest, double ratio, int32_t* x1,
                int32_t* y1, int32_t* x2, int32_t* y2) {
  // Cut h from hLeast to hGreatest to where ratio x h lies within the vertical range.
  double a = std::max(hLeast, r.hLow), b = std::min(hGreatest, r.hHigh);
  if (ratio > 0) {
    a = std::max(a, r.vLow / ratio);
    b = std::min(b, r.vHigh / ratio);
  } else if (ratio < 0) {
    a = std::max(a, r.vHigh / ratio);
    b = std::min(b, r.vLow / ratio);
  } else if (!(r.vLow <= 0 && 0 <= r.vHigh)) {
    return false;
  }
  if (!(a <= b)) return false;
  MapPoint(box, r, a, ratio * a, x1, y1);
  MapPoint(box, r, b, ratio * b, x2, y2);
  return true;
}

}  // namespace kelt::linearity

namespace {

namespace lin = kelt::linearity;

constexpr char kPageName[] = "Linearity Report";
constexpr int16_t kPageBottom = 32267;

// An ion trace of the report: a temporary overlay of one plot and the
// points of it inside the time range.
struct IonTrace {
  SVW_OVERLAY* overlay = nullptr;
  const STRUCT_NE_POINT_BLOCK* block = nullptr;
  uint32_t first = 0, inRange = 0;
  bool filtered = false;

  IonTrace() = default;
  IonTrace(const IonTrace&) = delete;
  IonTrace& operator=(const IonTrace&) = delete;
  ~IonTrace() { Clear(); }
  void Clear() {
    if (!overlay) return;
    OPLOT_ClearOverlayStructure(overlay);
    FreeBlock(overlay);
    overlay = nullptr;
    block = nullptr;
  }
  double Value(uint32_t i) const { return NePointValue(block, first + i); }
};

// The wait cursor and the control's printing switch while the page is drawn.
class PageBusy {
 public:
  PageBusy(int16_t* printing, int16_t* busy)
      : printing_(printing), busy_(busy), old_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {
    *printing_ = 1;
    *busy_ = 1;
  }
  ~PageBusy() {
    SetCursor(old_);
    *printing_ = 0;
    *busy_ = 0;
  }
  PageBusy(const PageBusy&) = delete;
  PageBusy& operator=(const PageBusy&) = delete;

 private:
  int16_t *printing_, *busy_;
  HCURSOR old_;
};

void FrameBox(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  MoveToEx(dc, left, top, nullptr);
  LineTo(dc, right, top);
  LineTo(dc, right, bottom);
  LineTo(dc, left, bottom);
  LineTo(dc, left, top);
}

// The trace the drag was made on and the drag's range in the trace's own
// times.
struct DragSource {
  OVERLAY_SLOT* slot = nullptr;
  STRUCT_WORK_FILE* wf = nullptr;
  const STRUCT_NE_POINT_BLOCK* block = nullptr;
  uint32_t count = 0;
  double start = 0, end = 0;
};

// False when there is nothing to report on: no trace, or a range outside
// the data.
bool TakeDragSource(CCtlOPlot& c, DragSource* src) {
  SVW_OVERLAY* o = c.m_pOverlay;
  if (!c.m_bSizesValid || !o) return false;
  const short slot = c.m_lineSlot;
  if (!OverlaySlotIndex(slot)) return false;
  OVERLAY_SLOT& s = o->slots[slot];
  STRUCT_WORK_FILE* wf = s.workFile;
  STRUCT_NE_DATA_POINTS* dp = s.trace;
  if (!wf || !dp || !dp->points || dp->pointCount == 0) return false;
  const bool filterOn = c.m_filtering[0] == 1 || c.m_filtering[0] == 2;
  const bool useFiltered = filterOn && dp->filtered && dp->filteredCount > 0;
  src->slot = &s;
  src->wf = wf;
  src->block = useFiltered ? dp->filtered : dp->points;
  src->count = useFiltered ? dp->filteredCount : dp->pointCount;

  // The drag was made on the plot's time axis; the data keep their own times.
  double start = c.m_lineStart, end = c.m_lineEnd;
  if (o->tail.timeOffsetsOn) {
    start -= o->tail.timeOffsets[slot];
    end -= o->tail.timeOffsets[slot];
  }
  src->start = start;
  src->end = end;
  return start >= wf->startTime && start >= dp->startTime && end <= wf->endTime && end <= dp->endTime;
}

// The two most intense ions at the apex proposed, and the parameters as the
// user confirmed them kept in the control; false when cancelled.
bool AskParameters(CCtlOPlot& c, const DragSource& src) {
  lin::Proposal proposal;
  uint32_t apex = 0;
  if (lin::FindApex(src.block, src.count, src.start, src.end, &apex))
    proposal = lin::ProposeIons(src.wf, &src.slot->chanList, NePointAt(src.block, apex)->time);
  if (c.m_bLinearityFirstUse) {
    c.m_bLinearityFirstUse = 0;
    c.m_LinVerticalIons = lin::OneIonList(proposal.vertical);
    c.m_LinHorizontalIons = lin::OneIonList(proposal.horizontal);
  }

  CLinearityParamsDlg dlg(src.wf, &c.m_LinVerticalIons, &c.m_LinHorizontalIons, c.m_bLinBaselineCorrection,
                          c.m_bLinTargetRatios, c.m_LinTargetRatio1, c.m_LinTargetRatio2, proposal.found,
                          proposal.vertical, proposal.horizontal, lin::kIonWindow, &c);
  const kelt::ui::WindowWatch alive(&c);
  if (dlg.DoModal() == IDCANCEL || !alive) return false;
  c.m_LinVerticalIons = dlg.m_VerticalIons;
  c.m_LinHorizontalIons = dlg.m_HorizontalIons;
  c.m_bLinBaselineCorrection = dlg.m_bBaselineCorrection;
  c.m_bLinTargetRatios = dlg.m_bTargetRatios;
  c.m_LinTargetRatio1 = dlg.m_TargetRatio1;
  c.m_LinTargetRatio2 = dlg.m_TargetRatio2;
  return true;
}

// An ion trace of the list over the range, in an overlay of its own,
// filtered as the control filters; false when it cannot be read.
bool ReadIonTrace(const CCtlOPlot& c, const DragSource& src, const STRUCT_MASS_LIST* list, IonTrace& t) {
  const OVERLAY_SLOT& s = *src.slot;
  STRUCT_WORK_FILE* wf = src.wf;
  t.overlay = static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)));
  if (!t.overlay) return false;
  char title[OVERLAY_TITLE_SIZE] = {};
  const int16_t kind = KELT_GetDataTypeFromMassType(list->kind);
  KELT_MakeTolmarPlotTitle(title, kind, list, &s.chanList, wf);
  if (!OPLOT_AddPlotToOverlayStructure(t.overlay, 0, wf->filePath, static_cast<uint16_t>(kind), list, &s.chanList,
                                       "Counts", title, src.start, src.end))
    return false;
  OVERLAY_SLOT& n = t.overlay->slots[0];
  std::memcpy(n.displayFileName, s.displayFileName, sizeof n.displayFileName);
  // Loaded for the range before anything is done to the points: loading
  // may read the trace anew, which would drop a filter or a baseline
  // already applied and leave their block dangling.
  OPLOT_UpdateOverlayPlots(t.overlay, src.start, src.end);
  STRUCT_NE_DATA_POINTS* trace = n.trace;
  if (!trace || !trace->points || trace->pointCount == 0) return false;
  t.block = trace->points;
  uint32_t points = trace->pointCount;
  if (c.m_filtering[0] != 0 && points > 0) {
    FilterDataPointsStruct(trace, c.m_filtering);
    if (trace->filtered && trace->filteredCount > 0) {
      t.block = trace->filtered;
      points = trace->filteredCount;
      t.filtered = true;
    }
  }
  lin::PointsInRange(t.block, points, src.start, src.end, &t.first, &t.inRange);
  return true;
}

// What the page is drawn with.
struct PageParts {
  CMPage* page;
  HDC dc;
  const STRUCT_REPORT_PREFS& prefs;
  int16_t cw = 0, ch = 0;  // the font's cell
};

// Title, range, ions, target ratios and the file's header; the line after
// them.
int16_t WriteHeader(const CCtlOPlot& c, const DragSource& src, PageParts& p) {
  char text[600];
  MPM_SelectULargeFont(p.page, &p.cw, &p.ch);
  MPM_CLTextOut(p.page, 4, 1, kPageName);
  MPM_SelectNormalFont(p.page, &p.cw, &p.ch);
  int16_t line = 3;
  std::snprintf(text, sizeof text, "Linear Plot Time Range: %s to %s minutes,  Baseline Correction:  %s",
                kelt::numbers::FormatPlainNumber("%.3f", c.m_lineStart).c_str(),
                kelt::numbers::FormatPlainNumber("%.3f", c.m_lineEnd).c_str(), c.m_bLinBaselineCorrection ? "Yes" : "No");
  MPM_CLTextOut(p.page, 4, line++, text);
  const int decimals = kelt::wff::MassDecimals(src.wf);
  char vertical[400] = {}, horizontal[400] = {};
  FormatMassListText(vertical, &c.m_LinVerticalIons, decimals);
  FormatMassListText(horizontal, &c.m_LinHorizontalIons, decimals);
  std::snprintf(text, sizeof text, "Vertical Ions:  %s,  Horizontal Ions:  %s", vertical, horizontal);
  MPM_CLTextOut(p.page, 4, line++, text);
  if (c.m_bLinTargetRatios) {
    std::snprintf(text, sizeof text, "Target Ratio 1:  %s,  Target Ratio 2:  %s",
                  kelt::numbers::FormatPlainNumber("%.3f", c.m_LinTargetRatio1).c_str(),
                  kelt::numbers::FormatPlainNumber("%.3f", c.m_LinTargetRatio2).c_str());
    MPM_CLTextOut(p.page, 4, line++, text);
  }
  ++line;
  if (p.prefs.chroReport.flag0 && c.m_controlKind != 4)
    line = MPM_AddSingleFileHeader(p.page, line, 4, src.wf, src.slot->displayFileName, c.m_controlKind == 3 ? 1 : 0);
  return line;
}

// Where the page's parts go: the two traces in the upper half, each a
// quarter (q) high, the X-Y plot below them.
struct PageAreas {
  int32_t top, bottom, left, right, q;
};

void DrawIonTraces(PageParts& p, IonTrace (&traces)[2], const PageAreas& a) {
  for (int k = 0; k < 2; ++k) {
    const int32_t areaTop = a.top + k * a.q, areaBottom = a.top + (k + 1) * a.q;
    STRUCT_OPLOT_DRAW_CHRO draw;
    OPLOT_InitDrawChro(&draw, reinterpret_cast<const uint32_t*>(&p.prefs.chroDrawing));
    draw.verticalScaleWidth = 2000;
    draw.horizontalScaleHeight = 1000;
    draw.drawProcessed = traces[k].filtered ? 1 : 0;
    draw.drawRaw = traces[k].filtered ? 0 : 1;
    STRUCT_OPLOT_PLOT_PARAMS params;
    OPLOT_InitPlotParams(&params, 1, static_cast<int16_t>(a.left), static_cast<int16_t>(areaBottom),
                         static_cast<int16_t>(a.right), static_cast<int16_t>(areaTop), p.cw, p.ch);
    OPLOT_SetVerticalFullScale(traces[k].overlay, 1, 0);
    STRUCT_OVER_SIZES sizes{};
    OPLOT_DrawPlots(p.dc, &draw, &params, traces[k].overlay, &sizes);
    FrameBox(p.dc, a.left, areaTop, a.right, areaBottom);
  }
}

// The X-Y plot: the vertical ion's values (vv) against the horizontal
// one's (hv), the ranges of both and where the plot and its texts go.
struct XYPlot {
  std::vector<double> hv, vv;
  lin::Ranges r{};
  double vLeast = 0, vGreatest = 0, hLeast = 0, hGreatest = 0;
  int16_t lastLineY = 0;
  int32_t bottom = 0;
  lin::Box box{};
};

XYPlot LayOutXYPlot(const CCtlOPlot& c, const DragSource& src, const PageParts& p, const IonTrace (&traces)[2],
                    uint32_t n, const PageAreas& a) {
  XYPlot xy;
  xy.hv.resize(n);
  xy.vv.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    xy.vv[i] = traces[0].Value(i);
    xy.hv[i] = traces[1].Value(i);
  }
  const bool msData = IsMSKind(src.wf);
  lin::AxisRange(xy.vv.data(), n, c.m_bLinTargetRatios != 0, msData, &xy.r.vLow, &xy.r.vHigh, &xy.vLeast,
                 &xy.vGreatest);
  lin::AxisRange(xy.hv.data(), n, c.m_bLinTargetRatios != 0, msData, &xy.r.hLow, &xy.r.hHigh, &xy.hLeast,
                 &xy.hGreatest);
  // The page's last line holds the unit and the ratio texts: the X-Y plot
  // and its scale end above it, or the texts would sit on the scale labels.
  const int32_t lineHeight = MPM_LineToY(p.page, 6) - MPM_LineToY(p.page, 5);
  xy.lastLineY = static_cast<int16_t>(kPageBottom - lineHeight);
  xy.bottom = std::min<int32_t>(a.bottom, xy.lastLineY - lineHeight / 4);
  xy.box = lin::Box{a.left + 2000, a.top + 2 * a.q, a.right, xy.bottom - 1000};
  return xy;
}

void DrawXYScales(const PageParts& p, const XYPlot& xy, const PageAreas& a) {
  HDC dc = p.dc;
  STRUCT_VERT_SCALE vs{};
  vs.axis = p.prefs.chroAxis0;
  vs.scaleLeftOfPlot = vs.unitAtTop = 1;
  vs.low = xy.r.vLow;
  vs.high = xy.r.vHigh;
  vs.left = a.left;
  vs.right = xy.box.left;
  vs.top = xy.box.top;
  vs.bottom = xy.box.bottom;
  vs.farAxisX = -1;
  std::snprintf(vs.unitText, sizeof vs.unitText, "Counts");
  KELT_DrawVerticalScale(dc, &vs);
  // The horizontal unit goes on the page's last line, at its right end:
  // under the scale it would share its row with the last label. Its
  // values are scaled to the unit here as the scale would scale them.
  STRUCT_HORZ_SCALE hs{};
  hs.axis = p.prefs.chroAxis1;
  hs.scaleBelowAxis = 1;
  hs.keepUnits = 1;
  double scaled[4] = {xy.r.hLow, xy.r.hHigh, hs.axis.fixedMajorStep, hs.axis.fixedMinorStep};
  char unit[SCALE_TEXT_SIZE] = "Counts";
  KELT_AdjustUnitValues(scaled, 4, unit);
  hs.low = scaled[0];
  hs.high = scaled[1];
  hs.axis.fixedMajorStep = scaled[2];
  hs.axis.fixedMinorStep = scaled[3];
  hs.left = xy.box.left;
  hs.right = xy.box.right;
  hs.top = xy.box.bottom;
  hs.bottom = xy.bottom;
  hs.labelLeftLimit = a.left;
  hs.labelRightLimit = a.right;
  KELT_DrawHorizontalScale(dc, &hs);
  SIZE unitSize{};
  GetTextExtentPoint32A(dc, unit, static_cast<int>(std::strlen(unit)), &unitSize);
  MPM_XYTextOut(p.page, static_cast<int16_t>(a.right - unitSize.cx - p.cw / 2), xy.lastLineY, unit);
}

// The points joined in red with a mark at each, and the two target-ratio
// lines in cyan with their texts on the last line when asked for.
void DrawXYPoints(const CCtlOPlot& c, const PageParts& p, const XYPlot& xy, uint32_t n, const PageAreas& a) {
  HDC dc = p.dc;
  const int state = SaveDC(dc);
  HPEN red = CreatePen(PS_SOLID, std::max<int>(0, p.prefs.chroReport.penWidth), RGB(255, 0, 0));
  SelectObject(dc, red);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int32_t markW = static_cast<int32_t>(p.cw) >> 2, markH = static_cast<int32_t>(p.ch) / 6;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t x = 0, y = 0;
    lin::MapPoint(xy.box, xy.r, xy.hv[i], xy.vv[i], &x, &y);
    if (i == 0) {
      MoveToEx(dc, x, y, nullptr);
      continue;
    }
    LineTo(dc, x, y);
    DrawPointMarker(dc, x, y, markW, markH, 0);
    MoveToEx(dc, x, y, nullptr);
  }
  if (c.m_bLinTargetRatios) {
    const lin::Box& box = xy.box;
    IntersectClipRect(dc, box.left, box.top, box.right + 1, box.bottom + 1);
    // The pale colour drawn broad, so that the lines hold on paper.
    HPEN cyan = CreatePen(PS_SOLID, std::max<int>({3 * p.prefs.chroReport.penWidth, int(p.ch) / 8, 1}), RGB(0, 255, 255));
    SelectObject(dc, cyan);
    for (double ratio : {c.m_LinTargetRatio1, c.m_LinTargetRatio2}) {
      int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (!lin::TargetLine(box, xy.r, xy.hLeast, xy.hGreatest, ratio, &x1, &y1, &x2, &y2)) continue;
      MoveToEx(dc, x1, y1, nullptr);
      LineTo(dc, x2, y2);
    }
    RestoreDC(dc, state);
    DeleteObject(cyan);
    char text[600];
    const auto whole = [](double v) { return kelt::numbers::FormatPlainNumber("%.0f", v); };
    std::snprintf(text, sizeof text, "Target Ratio 1: ( %s, %s ),  Target Ratio 2: ( %s, %s )", whole(xy.hGreatest).c_str(),
                  whole(xy.hGreatest * c.m_LinTargetRatio1).c_str(), whole(xy.hGreatest).c_str(),
                  whole(xy.hGreatest * c.m_LinTargetRatio2).c_str());
    MPM_XYTextOut(p.page, static_cast<int16_t>(a.left), xy.lastLineY, text);
  } else {
    RestoreDC(dc, state);
  }
  DeleteObject(red);
}

// The page drawn and stored in the reports file at path; 0 when it could
// not be made or stored.
int MakePage(CCtlOPlot& c, const DragSource& src, IonTrace (&traces)[2], uint32_t n,
             STRUCT_REPORT_PREFS& prefs, char* path, int16_t temporary) {
  CMPage* page = MPM_InitMetaPageMaker(&prefs, 80, 60, prefs.spooler.orientation == 2 ? 1 : 0);
  if (!page) return 0;
  if (!MPM_StartNewPage(page, 0)) {
    MPM_FreeMetaPageMaker(page);
    return 0;
  }
  PageBusy busy(&c.m_printJobOpen, &c.m_busy);
  PageParts p{page, MPM_GetMetaFileDC(page), prefs};
  const int16_t line = WriteHeader(c, src, p);

  const int32_t top = MPM_LineToY(page, line), bottom = kPageBottom;
  const int32_t left = MPM_ColumnToX(page, 4), right = MPM_ColumnToX(page, 76);
  const PageAreas areas{top, bottom, left, right, (bottom - top) >> 2};
  MPM_SelectSmallFont(page, &p.cw, &p.ch);
  DrawIonTraces(p, traces, areas);

  const XYPlot xy = LayOutXYPlot(c, src, p, traces, n, areas);
  FrameBox(p.dc, left, top + 2 * areas.q, right, xy.bottom);
  DrawXYScales(p, xy, areas);
  DrawXYPoints(c, p, xy, n, areas);

  for (IonTrace& t : traces) t.Clear();
  const uint32_t now = static_cast<uint32_t>(GetCurrentDateTime());
  const int saved = temporary ? MPM_SavePageInNewMSRTempFile(page, 1, now, kPageName, path)
                              : MPM_SavePageInMSRFile(page, path, 1, now, kPageName);
  MPM_FreeMetaPageMaker(page);
  return saved;
}

}  // namespace

void CCtlOPlot::MakeLinearityReport() {
  DragSource src;
  if (!TakeDragSource(*this, &src) || !AskParameters(*this, src)) return;

  // The two ion traces, each in an overlay of its own.
  IonTrace traces[2];
  if (!ReadIonTrace(*this, src, &m_LinVerticalIons, traces[0]) ||
      !ReadIonTrace(*this, src, &m_LinHorizontalIons, traces[1]))
    return;
  const uint32_t n = std::min(traces[0].inRange, traces[1].inRange);
  // Nothing to plot: no page.
  if (n == 0) return;
  if (m_bLinBaselineCorrection)
    for (IonTrace& t : traces) {
      lin::SubtractStraightBaseline(const_cast<STRUCT_NE_POINT_BLOCK*>(t.block), t.first, n);
      // The plots' ranges follow the corrected values.
      OPLOT_SetOverlayData(t.overlay, src.start, src.end);
    }

  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  char path[MAX_PATH] = {};
  int16_t temporary = 0;
  if (!RPTS_GetReportsFile(path, &temporary)) return;
  if (!MakePage(*this, src, traces, n, prefs, path, temporary)) return;
  if (m_controlKind == 3 || m_controlKind == 4)
    ExportReportToQuibell(path, temporary);
  else
    Dlg_ViewReports(path, temporary, &prefs, 0);
}
