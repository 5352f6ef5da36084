// The chromatogram of a data file on report pages, in time strips.
#include "reportmakers/report_chromatogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/data_points.h"
#include "common/engine_binding.h"
#include "common/engine_entries.h"
#include "common/plot_titles.h"
#include "common/preference_records.h"
#include "common/report_records.h"
#include "common/result_codes.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "plotengine/label_room.h"
#include "plotengine/one_chro_overlay.h"
#include "plotengine/overlay.h"
#include "plotengine/peak_event_drawing.h"
#include "plotengine/peak_events.h"
#include "plotengine/plot_coordinates.h"
#include "plotengine/plot_drawing.h"
#include "plotengine/plot_layout.h"
#include "plotengine/result_annotations.h"
#include "plotengine/segment_bar.h"
#include "plotengine/tile_texts.h"
#include "reportmakers/report_format.h"
#include "reportpages/data_file_blocks.h"
#include "reportpages/report_output.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_numbers.h"

namespace kelt::reports {

namespace {
constexpr double kShortest = 0.25;  // minutes
}  // namespace

StripPlan PlanStrips(double first, double last, double fileFirst, double fileLast, int strips, int overlapSeconds) {
  StripPlan p;
  double span = last - first;
  if (!(span >= kShortest)) {
    first = fileFirst;
    span = fileLast - fileFirst;
    if (!(span >= kShortest)) return p;
  }
  int count = strips > 1 ? strips : 1;
  double strip = span / count;
  if (count > 1 && strip < kShortest) {
    count = std::max(1, int(span / kShortest));
    strip = span / count;
  }
  p.draw = true;
  p.first = first;
  p.span = strip;
  p.count = count;
  if (count > 1 && overlapSeconds >= 1 && overlapSeconds <= 20) p.overlap = std::min(overlapSeconds / 60.0, strip / 5);
  return p;
}

void IntensityScale(bool autoscale, double divisor, double fixedTop, double bottomPercent, double largest,
                    double smallest, double* bottom, double* top) {
  double t = fixedTop;
  if (autoscale) {
    t = largest;
    // A divisor that lifts the top beyond the largest float (one that is 0
    // in all but its last bits) is no divisor, as 0 is.
    const double divided = largest / divisor;
    if (divisor != 0 && divisor != 1 && win::numbers::Usable(divisor) && win::numbers::UsableAs<float>(divided))
      t = divided;
  }
  double b = bottomPercent != 0 ? t * bottomPercent / 100 : 0;
  if (b == t) {
    if (largest > smallest) {
      b = smallest - 5;
      t = largest + 5;
    } else {
      t = b + 100;
    }
  }
  *bottom = b;
  *top = t;
}

void RequestTimes(bool useRange, double from, double to, double fileFirst, double fileLast, double* first,
                  double* last) {
  *first = fileFirst;
  *last = fileLast;
  if (!useRange || !(from < to)) return;
  if (from > *first && from < *last) *first = from;
  if (to > *first && to < *last) *last = to;
}

}  // namespace kelt::reports

BOOL RPTS_ExtractSectionAsFile(const char* file, const char* outFile, const char* sectionName) {
  char folder[MAX_PATH + 1] = {};
  if (!GetProgramDirectory(folder)) folder[0] = 0;
  std::string path = folder;
  if (!path.empty()) path += '\\';
  path += "Nabrit.dll";
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) return FALSE;
  using Extract = BOOL (*)(const char*, const char*, const char*);
  auto extract = ProcAs<Extract>(GetProcAddress(module, "ExtractSectionAsFile"));
  const BOOL ok = extract ? extract(file, outFile, sectionName) : FALSE;
  FreeLibrary(module);
  return ok ? TRUE : FALSE;
}

namespace {

using kelt::reports::StripPlan;

struct OverlayRelease {
  void operator()(SVW_OVERLAY* o) const {
    OPLOT_RENT_ClearOverlayStructure(o);
    FreeBlock(o);
  }
};

enum class EventsRead { kRead, kNone, kFailed };

// The data file's processed chromatogram, its peak events read. The stored
// one first, else the engine makes it; kNone when neither gives events
// (nothing stored, and nothing for the engine to make), kFailed when the
// stored one could not be read, the engine could not be asked or its
// making failed, or what it made could not be read.
EventsRead ReadPeakEvents(const STRUCT_WORK_FILE* wf, const char* displayName, STRUCT_OPLOT_DRAW_EVENTS* events) {
  char folder[MAX_PATH] = {}, temp[MAX_PATH] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "JJJ", 0, temp)) return EventsRead::kFailed;
  char made[MAX_PATH] = {};
  std::memcpy(made, temp, sizeof made);
  EventsRead result = EventsRead::kNone;
  // A stored chromatogram that cannot be copied out is a failed read, not
  // one that is not there.
  const int32_t there = SectionThere(wf->filePath, "FullChromatogram1");
  const bool stored = there > 0;
  bool have = stored && RPTS_ExtractSectionAsFile(wf->filePath, temp, "FullChromatogram1") != 0;
  if (there < 0 || (stored && !have)) result = EventsRead::kFailed;
  if (there == 0) {
    try {
      kelt::EngineBinding engine;
      auto processed =
          engine.Find<kelt::engine::GetProcessedChromatogramFileExFn>("GetProcessedChromatogramFileEx");
      if (processed) {
        auto step = std::make_unique<uint8_t[]>(1375);
        (void)displayName;
        // The engine may write to a file of its own naming; its name comes back in made.
        have = processed(nullptr, nullptr, wf->filePath, 0, 0, 0, 0, wf->filePath, nullptr, made,
                         reinterpret_cast<STRUCT_RESULT_STEP*>(step.get()), 1) != 0;
        // Not made: none to make only when the run holds none of the
        // channels to integrate (the step says so); any other refusal (a
        // scratch file not written, data not read) is a making that failed.
        uint32_t flags = 0;
        std::memcpy(&flags, step.get() + kelt::reports::step::kResultCodes, sizeof flags);
        if (!have && !(flags & ResultCode_FlagFromChar("I"))) result = EventsRead::kFailed;
      } else {
        result = EventsRead::kFailed;  // no engine to ask is no making asked for
      }
    } catch (...) {
      have = false;
      result = EventsRead::kFailed;
    }
  }
  const char* file = have ? (std::strcmp(made, temp) != 0 && made[0] ? made : temp) : nullptr;
  if (file) {
    if (OPLOT_ReadDrawEvents(file, 0, events) == 0) result = EventsRead::kFailed;
    else if (events->eventCount > 0) result = EventsRead::kRead;
  }
  if (result != EventsRead::kRead) OPLOT_FreeDrawEvents(events);
  if (FileExists(temp)) DeleteFileA(temp);
  if (made[0] && std::strcmp(made, temp) != 0 && FileExists(made)) DeleteFileA(made);
  return result;
}

void DrawLine(HDC dc, int x, int y1, int y2) {
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, x, y1, nullptr);
  LineTo(dc, x, y2);
  SelectObject(dc, old);
}

// Page units along y per unit along x: how much longer in y units a text
// written upright runs than its measured width.
double UprightStretch(HDC dc) {
  POINT p[3] = {{0, 0}, {1000, 0}, {0, 1000}};
  if (!LPtoDP(dc, p, 3)) return 1.0;
  const double x = std::hypot(double(p[1].x - p[0].x), double(p[1].y - p[0].y));
  const double y = std::hypot(double(p[2].x - p[0].x), double(p[2].y - p[0].y));
  return x > 0 && y > 0 ? x / y : 1.0;
}

// The top of the range low..high raised so that each label of the view,
// written upright in the font selected into dc, fits over its own peak
// with `over` units more (its apex mark under it, a title line over it).
// The tiles reserve a label's width and three blanks' over its point;
// written upright it runs along y, and the page maps a unit of x to more
// paper than a unit of y, so its run in y units, with room for a "+ ",
// counts too. A strip keeps at least 30 % of its height for its trace, as
// the screen's do.
double LabelledHigh(HDC dc, const STRUCT_ANNOTATIONS* a, double from, double to, double low, double high,
                    double pixels, int over) {
  if (!a || !a->texts || !a->times || !a->values || a->textLength <= 0) return high;
  const size_t stride = static_cast<size_t>(a->textLength) + 1;
  if (GetBlockSize(a->texts) < stride * a->count) return high;
  SIZE plus{};
  GetTextExtentPoint32A(dc, " + ", 3, &plus);
  const double stretch = UprightStretch(dc);
  for (uint16_t k = 0; k < a->count; ++k) {
    if (a->times[k] < from || a->times[k] > to) continue;
    const char* text = a->texts + stride * k;
    const size_t length = strnlen(text, stride);
    int widest = 0;
    for (size_t at = 0; at < length;) {
      const char* end = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
      const size_t stop = end ? static_cast<size_t>(end - text) : length;
      SIZE e{};
      if (stop > at) GetTextExtentPoint32A(dc, text + at, int(stop - at), &e);
      widest = std::max<int>(widest, e.cx);
      at = stop + 1;
    }
    if (widest <= 0) continue;
    const double room = std::max<double>(widest + 3 * plus.cx, (widest + plus.cx) * stretch) + over;
    high = kelt::plot::HighWithRoom(low, high, a->values[k], pixels, room, 0.7);
  }
  return high;
}

// An upright label starts a little over its apex, and over the apex mark
// of its peak's events, as the overlay control's do, instead of on them.
int32_t LabelPointGap(bool peakEvents, const STRUCT_OVER_SIZES* sizes) {
  return (peakEvents ? 2 * kelt::events::MarkHalfHeight(sizes) : 0) + std::max(2, sizes->charHeight / 8);
}

}  // namespace

BOOL RPTS_DrawChromatogramStrips(CReportOutput* out, STRUCT_RPT_CHROMATOGRAM* r) {
  if (!kelt::pages::ReportLive(out) || !r || !r->workFile) return 0;
  if (out->Kind != REPORT_OUTPUT_PAGES) return 1;
  STRUCT_WORK_FILE* wf = r->workFile;
  const StripPlan plan =
      kelt::reports::PlanStrips(r->firstTime, r->lastTime, wf->startTime, wf->endTime, r->strips, r->overlap);
  if (!plan.draw) return 1;

  std::unique_ptr<SVW_OVERLAY, OverlayRelease> o(static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY))));
  if (!o) return 0;
  o->head.displayMode = OVERLAY_MODE_STACKED;
  if (!OPLOT_RENT_AddAnyPlotToOverlayStructure(o.get(), 0, wf, nullptr, nullptr, 0,
                                               r->massListInUse ? DATA_TYPE_MASS_LIST : DATA_TYPE_TIC,
                                               uint16_t(r->plotOption), r->massListInUse ? &r->massList : nullptr,
                                               &r->chanList, nullptr, r->units, r->secondAxis, 0.0, 0.0))
    return 0;
  if (r->displayName[0])
    std::snprintf(o->slots[0].displayFileName, sizeof o->slots[0].displayFileName, "%.*s",
                  int(sizeof r->displayName), r->displayName);
  o->head.activePlot = 0;
  const double end = plan.first + plan.span * plan.count;
  OPLOT_NewUpdateOverlayPlots(o.get(), plan.first, end);
  // A trace that could not be read leaves its slot: no plot, never one of
  // part of the data.
  if (!o->tail.attached[0]) return 0;
  double bottom = 0, top = 0;
  kelt::reports::IntensityScale(r->autoscale != 0, r->divisor, r->fixedTop, r->bottomPercent, o->tail.maxInView[0],
                                o->tail.minInView[0], &bottom, &top);

  int16_t segCount = 0;
  STRUCT_SEG_DRAW_INFO* segInfo = r->segmentBar ? MakeSegmentDrawInfoStruct(wf, &segCount, 1) : nullptr;
  // A bar asked for whose texts could not be read: no strip drawn without it.
  if (segCount < 0) return 0;
  const bool segBar = segInfo != nullptr;
  const int blockHeight = r->plotHeight + (segBar ? r->segmentBarHeight : 0);
  const int16_t left = out->Page->ColumnToX(int16_t(r->leftColumn));
  const int16_t right = out->Page->ColumnToX(int16_t(r->rightColumn));

  STRUCT_ANNOTATIONS* annotations[OVERLAY_SLOTS] = {};
  int32_t annotationsRead = ANNOTATIONS_NONE;
  STRUCT_RESULT_ANNOTATIONS labels{};
  if (r->timeLabels || r->scanLabels || r->nameLabels || r->numberLabels) {
    KELT_ResetResultAnnotationsParams(&labels, nullptr, nullptr);
    labels.show = 1;
    for (int k = 0; k < 6; ++k) labels.kindFlags[k] = int16_t(r->annotate[k] ? 1 : 0);
    labels.textSize = 250;
    labels.itemCount = 0;
    if (r->nameLabels) labels.items[labels.itemCount++] = 0;
    if (r->numberLabels) labels.items[labels.itemCount++] = 3;
    if (r->timeLabels) labels.items[labels.itemCount++] = 1;
    if (r->scanLabels) labels.items[labels.itemCount++] = 9;
    annotationsRead = KELT_CreateDHAnnotations(o.get(), 0, 0, &labels, 40, 1, &annotations[0]);
  }
  STRUCT_OPLOT_DRAW_EVENTS events{};
  const EventsRead read = r->peakEvents ? ReadPeakEvents(wf, r->displayName, &events) : EventsRead::kNone;
  const bool haveEvents = read == EventsRead::kRead;

  // Peak events asked for and not readable: no strip drawn without them.
  // Nor without the labels of results it could not read.
  BOOL result = read == EventsRead::kFailed || annotationsRead == ANNOTATIONS_FAILED ? 0 : 1;
  for (int s = 0; result && s < plan.count; ++s) {
    if (!kelt::pages::ReportLive(out)) {
      result = 0;
      break;
    }
    const double t0 = plan.first + s * plan.span, t1 = t0 + plan.span;
    if (out->Line + blockHeight > out->LastLine && !out->NewPage()) {
      result = 0;
      break;
    }
    if (!out->PageDC) {
      result = 0;
      break;
    }
    const int16_t topY = out->Page->LineToY(out->Line);
    out->Line = int16_t(out->Line + r->plotHeight);
    const int16_t plotBottom = out->Page->LineToY(out->Line);
    int16_t barBottom = plotBottom;
    if (segBar) {
      out->Line = int16_t(out->Line + r->segmentBarHeight);
      barBottom = out->Page->LineToY(out->Line);
    }
    out->Line = int16_t(out->Line + 1);

    HDC dc = out->PageDC->GetSafeHdc();
    const int saved = SaveDC(dc);
    OPLOT_NewUpdateOverlayPlots(o.get(), t0 - plan.overlap, t1 + plan.overlap);
    o->tail.scales.plotLow[0] = bottom;
    // An autoscaled top gets a twentieth more room, so that the tallest
    // apex and its peak mark are not cut off by the plot's frame.
    o->tail.scales.plotHigh[0] = r->autoscale && top > bottom ? top + (top - bottom) / 20 : top;
    STRUCT_OPLOT_DRAW_CHRO draw;
    OPLOT_InitDrawChro(&draw, out->Prefs ? reinterpret_cast<const uint32_t*>(&out->Prefs->chroDrawing) : nullptr);
    STRUCT_OPLOT_PLOT_PARAMS params;
    OPLOT_InitPlotParams(&params, 1, left, plotBottom, right, topY, out->CharWidth, out->CharHeight);
    LOGFONTA labelFont = labels.marker.font;
    if (out->Prefs) labelFont.lfHeight = -std::abs(out->Prefs->fonts.smallSize ? out->Prefs->fonts.smallSize : 200);
    // The labels stand upright over their peaks: an autoscaled top rises
    // until they fit between the apex and the strip's title line instead of
    // running into the title and down through the trace. A fixed top is the
    // user's and stays.
    if (r->autoscale && annotations[0] && top > bottom) {
      OPLOT_CalculateSizes(o.get(), &params, &out->Sizes, 0, draw.verticalScaleWidth, draw.horizontalScaleHeight);
      HFONT measure = CreateFontIndirectA(&labelFont);
      HGDIOBJ was = measure ? SelectObject(dc, measure) : nullptr;
      // The tallest apex and its mark stand under the title line, labelled
      // or not.
      const int over = LabelPointGap(haveEvents, &out->Sizes) + 3 * out->CharHeight / 2;
      // The scales are a packed record: its values are read and written, never bound.
      double high = o->tail.scales.plotHigh[0];
      high = kelt::plot::HighWithRoom(o->tail.scales.plotLow[0], high, o->tail.maxInView[0],
                                      out->Sizes.plotHeights[0], over, 0.7);
      high = LabelledHigh(dc, annotations[0], o->tail.viewStart, o->tail.viewEnd, o->tail.scales.plotLow[0], high,
                          out->Sizes.plotHeights[0], over);
      o->tail.scales.plotHigh[0] = high;
      if (was) SelectObject(dc, was);
      if (measure) DeleteObject(measure);
    }
    const bool drawn = OPLOT_DrawPlots(dc, &draw, &params, o.get(), &out->Sizes) != 0;
    int32_t aLeft = 0, aBottom = 0, aRight = 0, aTop = 0;
    const bool area = OPLOT_GetWinChromatogramArea(o.get(), &out->Sizes, 0, 0, 0, &aLeft, &aBottom, &aRight, &aTop) &&
                      aRight > aLeft;
    const double axisLow = o->tail.viewStart, axisHigh = o->tail.viewEnd;
    if (plan.overlap > 0 && area && axisHigh > axisLow) {
      for (double t : {t0, t1}) {
        const int x = int(aLeft + (aRight - aLeft) * (t - axisLow) / (axisHigh - axisLow));
        DrawLine(dc, x, aTop, aBottom);
      }
    }
    if (drawn && annotations[0] && area && axisHigh > axisLow && top > bottom &&
        o->tail.scales.plotHigh[0] > o->tail.scales.plotLow[0]) {
      const int inner = SaveDC(dc);
      IntersectClipRect(dc, aLeft, aTop, aRight, aBottom);
      CTileTextOnPlot holder;
      if (holder.InitHolder()) {
        OPLOT_AddAnnotationsToTileTextClass(&holder, 0, o.get(), &out->Sizes, nullptr, &labels.marker, annotations,
                                            0, 0);
        holder.SetPointGap(LabelPointGap(haveEvents, &out->Sizes));
        // Placed in the range the strip is drawn in.
        const double low = o->tail.scales.plotLow[0], high = o->tail.scales.plotHigh[0];
        holder.DrawTileLabels(CDC::FromHandle(dc), 1, &labelFont, axisLow, axisHigh, low, high,
                              (aRight - aLeft) / (axisHigh - axisLow), (aBottom - aTop) / (high - low), aLeft,
                              aRight, aTop, aBottom);
      }
      RestoreDC(dc, inner);
    }
    if (segBar) {
      STRUCT_SEGINFO_DRAW bar{};
      bar.mode = 1;
      bar.x1 = area ? aLeft : left;
      bar.x2 = area ? aRight : right;
      bar.y1 = barBottom;
      bar.y2 = plotBottom;
      bar.charWidth = out->CharWidth;
      bar.charHeight = out->CharHeight;
      if (out->Prefs) {
        bar.frameColor = out->Prefs->chroColors.colors[1];
        bar.backColor = out->Prefs->chroColors.colors[0];
      }
      bar.startTime = axisLow;
      bar.endTime = axisHigh;
      bar.workFile = wf;
      bar.segInfo = segInfo;
      bar.segCount = segCount;
      OPLOT_DrawSegmentInfo(out->PageDC, &bar);
    }
    if (haveEvents && drawn) {
      LOGFONTA font = labels.marker.font;
      OPLOT_DrawAllPeakEvents(dc, o.get(), &out->Sizes, 0, 0, &font, &events, nullptr, 0, -1);
    }
    RestoreDC(dc, saved);
  }
  if (haveEvents) OPLOT_FreeDrawEvents(&events);
  if (segInfo) FreeBlock(segInfo);
  OPLOT_FreeAllAnnotations(annotations);
  return result;
}

void RPTS_WriteSampleChromatogram(CReportOutput* out, STRUCT_WORK_FILE* wf, int16_t compounds,
                                  const void* sampleDefinition, const void* chromatogramDefinition,
                                  const STRUCT_MASS_LIST* massList, const STRUCT_CHAN_LIST* chanList, int16_t left,
                                  int16_t right) {
  using namespace kelt::reports;
  if (!out || !wf || !sampleDefinition || !chromatogramDefinition) return;
  RPT_CHROMATOGRAM_DEFINITION c;
  std::memcpy(&c, chromatogramDefinition, sizeof c);
  RPT_SAMPLE_DEFINITION s;
  std::memcpy(&s, sampleDefinition, sizeof s);
  if (c.strips == 0 || out->Kind != REPORT_OUTPUT_PAGES) return;
  auto r = std::make_unique<STRUCT_RPT_CHROMATOGRAM>();
  std::memset(r.get(), 0, sizeof *r);
  r->workFile = wf;
  if (out->DisplayFileName[0])
    std::snprintf(r->displayName, sizeof r->displayName, "%.*s", int(sizeof out->DisplayFileName) - 1,
                  out->DisplayFileName);
  double first = 0, last = 0;
  RequestTimes(c.useTimeRange != 0, c.timeFrom, c.timeTo, wf->startTime, wf->endTime, &first, &last);
  r->firstTime = first;
  r->lastTime = last;
  // Stored counts beyond what a report can show are taken at their limits.
  r->strips = int16_t(std::min<int>(c.strips, 100));
  r->overlap = int16_t(std::min<int>(c.overlap, 32767));
  if (chanList) r->chanList = *chanList;
  if (massList) {
    r->massList = *massList;
    if (r->massList.count > MASS_LIST_MAX_RANGES) r->massList.count = MASS_LIST_MAX_RANGES;
  }
  r->massListInUse = r->massList.kind != 0 ? 1 : 0;
  std::strcpy(r->units, "Counts");
  r->autoscale = c.autoscale;
  r->divisor = std::isfinite(c.divisor) ? c.divisor : 0;
  r->fixedTop = c.fixedTop;
  r->bottomPercent = c.bottomPercent;
  r->segmentBar = c.segmentBar;
  r->peakEvents = c.peakEvents;
  r->backgroundMarks = c.backgroundMarks;
  r->timeLabels = c.timeLabels;
  r->scanLabels = c.scanLabels;
  r->nameLabels = c.nameLabels;
  r->numberLabels = c.numberLabels;
  const int from = compounds ? 0 : 3;
  for (int k = from; k < from + 3; ++k)
    if (s.kindMask & (1u << k)) r->annotate[k] = c.annotate[k];
  r->leftColumn = uint16_t(left);
  r->rightColumn = uint16_t(right);
  const int labelFlags = (c.timeLabels != 0) + (c.scanLabels != 0) + (c.nameLabels != 0) + (c.numberLabels != 0);
  r->plotHeight = labelFlags == 4 ? 20 : labelFlags == 3 ? 16 : 12;
  r->segmentBarHeight = 2;
  out->SelectSmallFont();
  // A chromatogram that could not be drawn whole ends the report with the stop text.
  if (!RPTS_DrawChromatogramStrips(out, r.get())) out->Ok = 0;
}
