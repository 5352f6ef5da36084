// The graphics of the compound report pages: the six-slot panel of
// chromatograms and spectra, the ion-ratio chromatograms and the segment
// line. Each chromatogram is drawn from an overlay of its own, made and
// cleared inside the one call.
#include "reportmakers/compound_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/data_file_descriptions.h"
#include "common/data_points.h"
#include "common/display_helpers.h"
#include "common/mass_lists.h"
#include "common/preference_records.h"
#include "common/report_records.h"
#include "common/results_access.h"
#include "common/segment_plots.h"
#include "common/work_file.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "plotengine/background_correction_marks.h"
#include "plotengine/event_marks.h"
#include "plotengine/one_chro_overlay.h"
#include "plotengine/overlay.h"
#include "plotengine/overlay_labels.h"
#include "plotengine/plot_coordinates.h"
#include "plotengine/plot_drawing.h"
#include "plotengine/plot_layout.h"
#include "plotengine/ref_spts.h"
#include "plotengine/spectrum_stack.h"
#include "plotengine/titles_and_buttons.h"
#include "quorna/quorna.h"
#include "reportmakers/spectra_of_compounds.h"
#include "reportpages/data_file_blocks.h"
#include "reportpages/report_output.h"
#include "spectra/other_spectra.h"
#include "common/usable_numbers.h"
#include "spectra/spectrum_pairs.h"
#include "win/win_numbers.h"
#include "spectra/spectrum_mass_ends.h"
#include "spectra/spectrum_record.h"
#include "spectra/spectrum_titles.h"
#include "win/win_gdi.h"
#include "win/win_text_fit.h"

namespace kelt::reports {

// Places up to six panel codes in two columns of three slots each (indices 0 to 2 left, 3 to 5
// right) and gives every code that remains a rectangle. Codes are first packed upward within their
// column, so rects[3c+i] for i below the column's count line up with the packed codes; rects past
// that count are left as PanelLayout made them.
PanelLayout LayOutPanel(const int16_t in[6], int16_t left, int16_t right, int16_t top, int16_t bottom) {
  PanelLayout p;
  for (int i = 0; i < 6; ++i) p.codes[i] = in[i];
  // Codes move up within their column over empty slots.
  for (int c = 0; c < 2; ++c) {
    int16_t* k = p.codes + 3 * c;
    // A column {0, 5, 7} becomes {5, 0, 7} here and {5, 7, 0} in the step below; {0, 0, 7} becomes
    // {7, 0, 0}.
    if (!k[0]) {
      if (k[1]) {
        k[0] = k[1];
        k[1] = 0;
      } else if (k[2]) {
        k[0] = k[2];
        k[2] = 0;
      }
    }
    // Closes a gap in the middle slot, whether it was there from the start or was made by the step
    // above.
    if (!k[1] && k[2]) {
      k[1] = k[2];
      k[2] = 0;
    }
  }
  // A column with no codes takes no width, and the other column then spans the whole of left to
  // right.
  const bool leftUsed = p.codes[0] || p.codes[1] || p.codes[2];
  const bool rightUsed = p.codes[3] || p.codes[4] || p.codes[5];
  int16_t x[2][2] = {{left, right}, {left, right}};
  if (leftUsed && rightUsed) {
    // Both columns share the middle x. For example, left 0 and right 1001 give half 500, so the
    // left column runs 0 to 500 and the right 500 to 1001.
    const int16_t half = int16_t((right - left) / 2);
    x[0][1] = int16_t(left + half);
    x[1][0] = int16_t(left + half);
  }
  for (int c = 0; c < 2; ++c) {
    const int16_t* k = p.codes + 3 * c;
    const int n = (k[0] != 0) + (k[1] != 0) + (k[2] != 0);
    if (!n) continue;
    const int height = bottom - top;
    // Rows split the height evenly by integer division, and the last row ends at bottom, taking
    // the remainder. Top 100, bottom 401 and three codes give row 100 and rows 100–200, 200–300
    // and 300–401.
    const int row = n == 1 ? height : n == 2 ? height / 2 : height / 3;
    for (int i = 0; i < n; ++i) {
      PanelRect& r = p.rects[3 * c + i];
      r.left = x[c][0];
      r.right = x[c][1];
      r.top = int16_t(top + row * i);
      r.bottom = int16_t(i == n - 1 ? bottom : top + row * (i + 1));
    }
  }
  return p;
}

// Finds one mass axis for several spectra: the lowest first mass and the highest last mass among
// the pairs whose two ends are both finite. Returns false and leaves low and high untouched when
// count is zero or no pair is finite.
bool CommonMassRange(const double* firsts, const double* lasts, int count, double* low, double* high) {
  bool any = false;
  double lo = 0, hi = 0;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(firsts[i]) || !std::isfinite(lasts[i])) continue;
    if (!any || firsts[i] < lo) lo = firsts[i];
    if (!any || lasts[i] > hi) hi = lasts[i];
    any = true;
  }
  if (!any) return false;
  // A span under 5 is widened evenly to 5 before the margin is added. Ends 100 and 102 grow by 1.5
  // to 98.5–103.5, and the 5% margin (0.25) then gives 98.25–103.75.
  if (hi - lo < 5) {
    const double grow = (5 - (hi - lo)) / 2;
    lo -= grow;
    hi += grow;
  }
  const double margin = (hi - lo) * 0.05;
  *low = lo - margin;
  *high = hi + margin;
  return true;
}

// Gives the time window of a chromatogram. A non-negative half-width, in thousandths of the time
// unit, centres the window on the expected time with 0.2 added on each side: expected 10.0 and 300
// give 9.5–10.5. A negative half-width stands for no compound record, and the window is then the
// found time ±0.5.
void QuanIonWindow(double expected, double found, int32_t halfWidth, bool quanIon, float peakStart, float peakEnd,
                   double* start, double* end) {
  if (halfWidth >= 0) {
    *start = expected - halfWidth * 0.001 - 0.2;
    *end = expected + halfWidth * 0.001 + 0.2;
  } else {
    *start = found - 0.5;
    *end = found + 0.5;
  }
  // For the quan ion, a peak start or end that lies within 0.1 of the window edge, or past it,
  // pushes that edge out to 0.2 beyond the peak. A peak start of 9.55 against a start of 9.5 moves
  // the start to 9.35. The window is never narrowed, and peak times that are both zero mean there
  // is no peak.
  if (quanIon && (peakStart != 0 || peakEnd != 0)) {
    if (peakStart - 0.1 <= *start) *start = peakStart - 0.2;
    if (*end <= peakEnd + 0.1) *end = peakEnd + 0.2;
  }
}

}  // namespace kelt::reports

namespace {

using namespace kelt::reports;

// Reads a value of type T at a byte offset of a raw record by copying it, so the offset needs no
// alignment.
template <class T>
T At(const void* p, uint32_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
  return v;
}

// Result-step fields the graphics read.
constexpr uint32_t kStepSecondTime = offsetof(STRUCT_RESULT_STEP, standardRetentionTime);
// Eight floats read as a Baseline. The first four are taken as the baseline's start time, start
// height, end time and end height; the fifth and seventh are taken as the peak's start and end
// times.
constexpr uint32_t kStepBaseline = offsetof(STRUCT_RESULT_STEP, peakStartTime);  // 8 floats
constexpr uint32_t kStepBcTime1 = offsetof(STRUCT_RESULT_STEP, backgroundStart), kStepBcTime2 = offsetof(STRUCT_RESULT_STEP, backgroundEnd);
// Qualifier record: ion count and entries.
constexpr uint32_t kQualCount = offsetof(STRUCT_QUALIFIER_RECORD, ionCount), kQualEntries = offsetof(STRUCT_QUALIFIER_RECORD, ions), kQualEntrySize = sizeof(STRUCT_QUALIFIER_ION),
                   kQualMaxIons = 5;
constexpr uint32_t kQualMassList = offsetof(STRUCT_QUALIFIER_ION, massList), kQualBaseline = offsetof(STRUCT_QUALIFIER_ION, baseline);
constexpr uint32_t kQualifierRecordSize = QUALIFIER_RECORD_SIZE;
// Peak-table (compound) record and global table.
constexpr uint32_t kCmpdExpected = offsetof(STRUCT_DH_COMPOUND, retentionTime), kCmpdHalfWidth1 = offsetof(STRUCT_DH_COMPOUND, windowHalfWidth),
                   kCmpdHalfWidth2 = offsetof(STRUCT_DH_COMPOUND, secondWindowHalfWidth), kCmpdProcessing = offsetof(STRUCT_DH_COMPOUND, massList);
constexpr uint32_t kCmpdBackground = offsetof(STRUCT_DH_COMPOUND, noiseWindowStart);
constexpr uint32_t kGlobalProcessing = offsetof(STRUCT_DH_GLOBAL_PARAMS, traceProcessing);

struct Baseline {
  float v[8];
  // A baseline counts as present when either peak time (v[4] or v[6]) is nonzero; the line values
  // alone do not make it present.
  bool Present() const { return v[4] != 0 || v[6] != 0; }
};
Baseline StepBaseline(const void* step) { return At<Baseline>(step, kStepBaseline); }

// Status values 3 to 5 mark an unidentified peak and 0 to 2 a target; any other value is neither.
bool IsUnidentified(const void* step) {
  const int32_t kind = At<int32_t>(step, kelt::reports::step::kStatus);
  return kind >= 3 && kind <= 5;
}
bool IsTarget(const void* step) {
  const int32_t kind = At<int32_t>(step, kelt::reports::step::kStatus);
  return kind >= 0 && kind <= 2;
}

// The larger of the record's two search-window half-widths, kept within
// what a chromatogram can show (a damaged record may hold anything).
int32_t HalfWidth(const void* compound) {
  const int32_t a = At<int32_t>(compound, kCmpdHalfWidth1), b = At<int32_t>(compound, kCmpdHalfWidth2);
  return std::clamp(std::max(a, b), 0, 600000);
}

// The trace-processing settings for a reprocess: the compound record's own block when there is a
// record, otherwise the global table's, otherwise null.
const void* ProcessingBlock(const void* compound, const void* globalTable) {
  if (compound) return static_cast<const uint8_t*>(compound) + kCmpdProcessing;
  if (globalTable) return static_cast<const uint8_t*>(globalTable) + kGlobalProcessing;
  return nullptr;
}

// Deleter for overlays: clears what the overlay holds before freeing its block. unique_ptr calls
// it only for a non-null pointer.
struct OverlayRelease {
  void operator()(SVW_OVERLAY* o) const {
    OPLOT_RENT_ClearOverlayStructure(o);
    FreeBlock(o);
  }
};
using OverlayPtr = std::unique_ptr<SVW_OVERLAY, OverlayRelease>;
// The pointer is null when AllocBlock fails; every caller checks it before use.
OverlayPtr NewOverlay() { return OverlayPtr(static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY)))); }

// The segment holding a time, or -1.
int FindSegment(const STRUCT_WORK_FILE* wf, double t) {
  if (!wf->segmentBlocks) return -1;
  for (int i = 0; i < wf->msInfo.segmentCount; ++i) {
    const MS_SEGMENT_BLOCK& s = wf->segmentBlocks[i];
    // Ranges are inclusive at both ends, so a time on the boundary of two segments goes to the
    // earlier one.
    if (s.startTime <= t && s.endTime >= t) return i;
  }
  return -1;
}

// What adding a trace came to.
enum class Traced { Added, Nothing, Failed };

// A trace added to a slot; over a window that leaves the segment of the
// centre time, listed channels are read segment by segment.
Traced AddTrace(CReportOutput& out, SVW_OVERLAY* o, int16_t slot, STRUCT_WORK_FILE* wf, const STRUCT_MASS_LIST& masses,
              const STRUCT_CHAN_LIST& channels, double start, double end, double centre, const char* title) {
  // The centre time, not the window, picks the segment. A result of -1 keeps the plain mass-list
  // read.
  const int seg = FindSegment(wf, centre);
  STRUCT_SCAN_FUN_ARRAY* array = nullptr;
  // A scan-function array is built only when scan-function information is loaded, the channel list
  // is of kind 1, and the window runs past the segment's start into an earlier segment or past its
  // end into a later one. For example, with segment 2 covering 5–10, a window of 4.5–9 counts as
  // before.
  if (seg >= 0 && out.ScanFunInfo && channels.kind == 1) {
    const MS_SEGMENT_BLOCK& s = wf->segmentBlocks[seg];
    const bool before = start < s.startTime && seg > 0;
    const bool after = end > s.endTime && seg + 1 < wf->msInfo.segmentCount;
    if (before || after)
      array = SCAN_FUN_GetScanFunArrayForChanList(wf, int16_t(seg), out.ScanFunInfo, int16_t(out.ScanFunCount),
                                                  &channels);
  }
  int32_t added;
  int32_t failed = 0;
  if (array) {
    added = OPLOT_RENT_AddAnyPlotToOverlayStructureEx(o, slot, wf, nullptr, out.ScanFunInfo, out.ScanFunCount,
                                                      DATA_TYPE_SCAN_FUN_PLOT, 0, &masses, &channels, array, "Counts",
                                                      title, start, end, &failed);
    if (!added) FreeBlock(array);  // the overlay owns it only once added
  } else {
    added = OPLOT_RENT_AddAnyPlotToOverlayStructureEx(o, slot, wf, nullptr, out.ScanFunInfo, out.ScanFunCount,
                                                      DATA_TYPE_MASS_LIST, 0, &masses, &channels, nullptr, "Counts",
                                                      title, start, end, &failed);
  }
  // A trace that was not added is Failed when the add reported a read failure and Nothing
  // otherwise; callers turn Failed into a failed page.
  if (!added) return failed ? Traced::Failed : Traced::Nothing;
  // When a display name is set, it replaces the slot's file name, cut to fit the slot's buffer.
  if (out.DisplayFileName[0])
    std::snprintf(o->slots[slot].displayFileName, sizeof o->slots[slot].displayFileName, "%.*s",
                  int(sizeof o->slots[slot].displayFileName) - 1, out.DisplayFileName);
  return Traced::Added;
}

// A trace that could not be read, when added or when loaded for its
// window, fails the page: it ends with the termination line, never with
// the panel left empty or without that trace.
bool TraceUnread(CReportOutput& out, Traced traced) {
  // Only Failed fails the page; Nothing just leaves the chromatogram undrawn while the page goes
  // on.
  if (traced != Traced::Failed) return false;
  out.Ok = 0;
  return true;
}
bool TraceLost(CReportOutput& out, const SVW_OVERLAY* o, int16_t slot) {
  // Called after the overlay's plots are loaded for the window: a slot that is no longer attached
  // has lost its trace in the load, and the page fails.
  if (o->tail.attached[slot]) return false;
  out.Ok = 0;
  return true;
}

// Draws the overlay into the rectangle; the processed/raw choice follows
// the plot-processing result.
// The titles are written inside the plot area, over the traces: the
// range's top is raised until its highest value (with the margin
// of the full scale) stands under the last title line, the titles taking at
// most half the height.
void KeepTracesUnderTitles(HDC dc, SVW_OVERLAY* o, const STRUCT_OPLOT_DRAW_CHRO* draw,
                           const STRUCT_OPLOT_PLOT_PARAMS* params) {
  // One strip of slot 0, or the slots overlaid on one range.
  const bool overlaid = o->head.displayMode == OVERLAY_MODE_OVERLAID;
  // Other display modes keep their range untouched.
  if (!overlaid && o->head.displayMode != OVERLAY_MODE_STACKED) return;
  auto sizes = std::make_unique<STRUCT_OVER_SIZES>();
  // Sizes are worked out the way the drawing will work them out: normalised only for a processed
  // trace drawn without its raw one.
  const int16_t normalise = draw->drawProcessed == 1 && draw->drawRaw == 0 ? 1 : 0;
  OPLOT_CalculateSizes(o, params, sizes.get(), normalise, draw->verticalScaleWidth, draw->horizontalScaleHeight);
  RECT boxes[8] = {};
  const int32_t count = OPLOT_GetTitleBoxes(dc, o, sizes.get(), draw->titleOptionA, draw->titleOptionB,
                                            draw->callerTitlePresent ? &draw->callerTitle : nullptr, 0, boxes, 8);
  int32_t l = 0, b = 0, r = 0, t = 0;
  // Nothing changes without a title box or a chromatogram area of positive height; b and t are
  // device y values, with the bottom below the top.
  if (count < 1 || !OPLOT_GetChromatogramArea(o, sizes.get(), 0, &l, &b, &r, &t) || b <= t) return;
  // under ends at the lowest title bottom, starting from the area's top. share is the part of the
  // height the titles cover, capped at a half.
  int32_t under = t;
  for (int32_t i = 0; i < count; ++i)
    if (boxes[i].bottom > boxes[i].top) under = std::max<int32_t>(under, boxes[i].bottom);
  const double share = std::min(0.5, double(under - t) / double(b - t));
  const double low = overlaid ? o->tail.scales.commonLow : o->tail.scales.plotLow[0];
  const double high = overlaid ? o->tail.scales.commonHigh : o->tail.scales.plotHigh[0];
  if (share <= 0 || !(high > low)) return;
  // The new top puts the old top at a fraction 1 - share of the raised range. Low 0, high 1000 and
  // share 0.25 give 1333.3, so 1000 stands three quarters of the way up and the top quarter is
  // left to the titles. The cap on share keeps the range at most twice its old span.
  const double raised = (high - share * low) / (1 - share);
  if (overlaid) o->tail.scales.commonHigh = raised;
  else o->tail.scales.plotHigh[0] = raised;
}

// Draws an overlay in the rectangle with the report's chromatogram preferences, without background
// and with either processed or raw traces. A timeAxis of 0 leaves out the time scale. The result
// of OPLOT_DrawPlots is returned, and callers take nonzero as drawn.
int DrawOverlay(CReportOutput& out, SVW_OVERLAY* o, bool processed, int16_t left, int16_t bottom, int16_t right,
                int16_t top, int16_t timeAxis = 1) {
  HDC dc = out.PageDC->GetSafeHdc();
  STRUCT_OPLOT_DRAW_CHRO draw;
  OPLOT_InitDrawChro(&draw, out.Prefs ? reinterpret_cast<const uint32_t*>(&out.Prefs->chroDrawing) : nullptr);
  draw.drawBackground = 0;
  draw.drawProcessed = processed ? 1 : 0;
  draw.drawRaw = processed ? 0 : 1;
  draw.verticalScaleWidth = -1;
  draw.horizontalScaleHeight = int16_t(timeAxis ? -1 : 0);
  // Room for a six-figure count and its tick inside the frame.
  draw.verticalScaleWidth = int16_t(8 * out.CharWidth);
  STRUCT_OPLOT_PLOT_PARAMS params;
  OPLOT_InitPlotParams(&params, 1, left, bottom, right, top, out.CharWidth, out.CharHeight);
  // The room for titles must be made before drawing, because it raises the range the plots are
  // drawn against.
  KeepTracesUnderTitles(dc, o, &draw, &params);
  return OPLOT_DrawPlots(dc, &draw, &params, o, &out.Sizes);
}

// A writable copy of a compound record at the record's full size, for calls that take a non-const
// pointer; the source must hold that many bytes.
struct ReadCompound {
  uint8_t bytes[kCompoundRecordSize];
};

// The page's current font, or a fallback Arial whose negative height asks for a character height
// of 200 logical units.
LOGFONTA SmallFont(CReportOutput& out) {
  LOGFONTA f{};
  if (!out.GetCurrentLogFont(&f)) {
    f.lfHeight = -200;
    std::strcpy(f.lfFaceName, "Arial");
  }
  return f;
}

// Background-correction times: the step's, or those found from the record.
// The compound's background times: 1 found, 0 none, -1 when the data they
// are searched in could not be read.
int BcTimes(STRUCT_WORK_FILE* wf, const void* step, const void* compound, double* t1, double* t2) {
  *t1 = At<float>(step, kStepBcTime1);
  *t2 = At<float>(step, kStepBcTime2);
  // The record is searched only when the step holds neither time; a step holding just one of the
  // two times returns 0 without a search.
  if (*t1 == 0 && *t2 == 0 && compound) {
    ReadCompound copy;
    std::memcpy(copy.bytes, compound, sizeof copy.bytes);
    const int32_t found =
        TOL_GetTargetBCSptTimes(wf->filePath, reinterpret_cast<STRUCT_DH_COMPOUND*>(copy.bytes), t1, t2);
    if (found == BC_TIMES_FAILED) return -1;
    // A failed search returns -1; any other result that is not found sets both times to zero.
    if (found != BC_TIMES_FOUND) *t1 = *t2 = 0;
  }
  return *t1 != 0 && *t2 != 0 ? 1 : 0;
}

}  // namespace

// Lowers the bottom of slot 0's range so the baseline stays in view. The baseline is taken as a
// line through (t1, y1) and (t2, y2) and evaluated at the peak start and end, each kept inside the
// view's time span.
void RPTS_FitScaleToBaseline(SVW_OVERLAY* o, const void* step) {
  if (!o || !step) return;
  const Baseline b = StepBaseline(step);
  const double t1 = b.v[0], y1 = b.v[1], t2 = b.v[2], y2 = b.v[3];
  const double T0 = o->tail.viewStart, T1 = o->tail.viewEnd;
  // The overlay is packed: the minimum is worked on in a local.
  double B = o->tail.scales.plotLow[0];
  const double T = o->tail.scales.plotHigh[0];
  // A baseline of no length has one height: its start's.
  auto at = [&](double x) { return t2 != t1 ? (y2 - y1) * (x - t1) / (t2 - t1) + y1 : y1; };
  bool lower = false;
  // A height below the minimum becomes the new minimum, and a height within the lowest twentieth
  // of the range only flags it. Either way, the minimum then drops by a twentieth of the new span:
  // low 0, high 1000 and a baseline at -100 give -100, then -100 - 1100/20 = -155.
  for (double x : {std::max<double>(b.v[4], T0), std::min<double>(b.v[6], T1)}) {
    const double y = at(x);
    // A non-finite height, such as one from a non-finite time, is skipped.
    if (!std::isfinite(y)) continue;
    if (y < B) {
      B = y;
      lower = true;
    } else if (y < B + (T - B) / 20) {
      lower = true;
    }
  }
  if (lower) B -= (T - B) / 20;
  o->tail.scales.plotLow[0] = B;
}

// Draws one quan-ion chromatogram. The window comes from QuanIonWindow; the trace is added, loaded
// for the window, reprocessed, scaled, fitted to the baseline and drawn, with the baseline,
// windows and background points drawn over it. Returns 0 when nothing was drawn or the page
// failed, and Ok set to 0 marks the failure.
int CReportOutput::DrawQuanIonChromatogram(STRUCT_WORK_FILE* wf, const void* stepIn, int16_t internalStandard,
                                           const void* compound, const void* globalTable, int16_t left,
                                           int16_t bottom, int16_t right, int16_t top) {
  if (!kelt::pages::ReportLive(this) || !wf || !stepIn || !PageDC) return 0;
  uint8_t step[kResultStepSize];
  // The step is copied to a local buffer at the step's full size, so stepIn must hold that many
  // bytes.
  std::memcpy(step, stepIn, sizeof step);
  const double expected = At<float>(step, kelt::reports::step::kExpectedRT);
  const double found = At<float>(step, kelt::reports::step::kRetentionTime);
  const Baseline b = StepBaseline(step);
  double start = 0, end = 0;
  // Without a record, the half-width is -1 and the window is the found time ±0.5. With a record,
  // the window is centred on the expected time, and so is the segment lookup below.
  QuanIonWindow(expected, found, compound ? HalfWidth(compound) : -1, true, b.v[4], b.v[6], &start, &end);
  STRUCT_MASS_LIST masses = At<STRUCT_MASS_LIST>(step, kelt::reports::step::kMassList);
  STRUCT_CHAN_LIST channels = At<STRUCT_CHAN_LIST>(step, kelt::reports::step::kChanList);
  // Counts are clamped so the copied lists are never read past their arrays.
  if (masses.count > MASS_LIST_MAX_RANGES) masses.count = MASS_LIST_MAX_RANGES;
  if (channels.count > CHAN_LIST_MAX_ENTRIES) channels.count = CHAN_LIST_MAX_ENTRIES;
  OverlayPtr o = NewOverlay();
  if (!o) return 0;
  const Traced traced = AddTrace(*this, o.get(), 0, wf, masses, channels, start, end, compound ? expected : found,
                                 internalStandard ? "IS Quan " : "Quan ");
  if (traced != Traced::Added) {
    TraceUnread(*this, traced);
    return 0;
  }
  // Loading the points for the window must follow the add and come before the lost-trace check,
  // which reads the state the load leaves.
  OPLOT_NewUpdateOverlayPlots(o.get(), start, end);
  if (TraceLost(*this, o.get(), 0)) return 0;
  const bool processed = RPTS_ReprocessPlotTrace(o.get(), 0, ProcessingBlock(compound, globalTable)) != 0;
  // The baseline fit works on the range the full-scale call sets, so it comes after it.
  OPLOT_SetVerticalFullScale(o.get(), 1, 1);
  RPTS_FitScaleToBaseline(o.get(), step);
  const int drawn = DrawOverlay(*this, o.get(), processed, left, bottom, right, top);
  HDC dc = PageDC->GetSafeHdc();
  // The eight baseline floats fill the start of the result record, and slot 0 names the trace.
  if (drawn && b.Present()) {
    STRUCT_OPLOT_BASELINE_RESULT r{};
    std::memcpy(&r, b.v, sizeof b.v);
    r.slot = 0;
    OPLOT_DrawBaselineResults(dc, o.get(), &Sizes, 1, &r);
  }
  if (drawn && compound) {
    const LOGFONTA font = SmallFont(*this);
    // The windows take both raw half-widths from the record, not the clamped larger one used for
    // the time window.
    OPLOT_DrawSearchAndIntegrationWindows(dc, o.get(), &Sizes, 0, expected, At<int32_t>(compound, kCmpdHalfWidth1),
                                          At<int32_t>(compound, kCmpdHalfWidth2), &font);
    double t1 = 0, t2 = 0;
    const int bc = BcTimes(wf, step, compound, &t1, &t2);
    if (bc < 0) {
      Ok = 0;  // the page ends with the termination line, never without the background points
      return 0;
    }
    // With 0, no background times were found and no points are drawn.
    if (bc > 0) OPLOT_DrawTargetBCPoints(dc, o.get(), &Sizes, 0, t1, t2);
  }
  // The return value is the drawing's result; the baseline and marks add nothing to it.
  return drawn;
}

// Draws the chromatogram of the mass list KELT_InitRICMassList sets, in the same steps as the
// quan-ion one, with an empty title and no widening for the peak. The background-correction marks,
// the windows and an ERT marker are drawn over it.
int CReportOutput::DrawCompoundRIC(STRUCT_WORK_FILE* wf, const void* step, const void* compound,
                                   const void* globalTable, int16_t left, int16_t bottom, int16_t right, int16_t top) {
  if (!kelt::pages::ReportLive(this) || !wf || !step || !PageDC) return 0;
  const double expected = At<float>(step, kelt::reports::step::kExpectedRT);
  const double found = At<float>(step, kelt::reports::step::kRetentionTime);
  double start = 0, end = 0;
  QuanIonWindow(expected, found, compound ? HalfWidth(compound) : -1, false, 0, 0, &start, &end);
  STRUCT_MASS_LIST masses{};
  KELT_InitRICMassList(&masses);
  STRUCT_CHAN_LIST channels = At<STRUCT_CHAN_LIST>(step, kelt::reports::step::kChanList);
  if (channels.count > CHAN_LIST_MAX_ENTRIES) channels.count = CHAN_LIST_MAX_ENTRIES;
  OverlayPtr o = NewOverlay();
  if (!o) return 0;
  const Traced traced = AddTrace(*this, o.get(), 0, wf, masses, channels, start, end, compound ? expected : found, "");
  if (traced != Traced::Added) {
    TraceUnread(*this, traced);
    return 0;
  }
  OPLOT_NewUpdateOverlayPlots(o.get(), start, end);
  if (TraceLost(*this, o.get(), 0)) return 0;
  const bool processed = RPTS_ReprocessPlotTrace(o.get(), 0, ProcessingBlock(compound, globalTable)) != 0;
  OPLOT_SetVerticalFullScale(o.get(), 1, 1);
  RPTS_FitScaleToBaseline(o.get(), step);
  const int drawn = DrawOverlay(*this, o.get(), processed, left, bottom, right, top);
  if (drawn && compound) {
    HDC dc = PageDC->GetSafeHdc();
    // The background spectra of the compound's correction, marked on the
    // trace through a reference-spectra set of its own.
    double t1 = 0, t2 = 0;
    const int bc = BcTimes(wf, step, compound, &t1, &t2);
    if (bc < 0) {
      Ok = 0;  // the page ends with the termination line, never without the background marks
      return 0;
    }
    if (bc > 0) {
      const uint8_t* bc = static_cast<const uint8_t*>(compound) + kCmpdBackground;
      STRUCT_CHRO_PLOT_DATA description{};
      // The background block counts as present when its first four bytes, or the four at offset 6,
      // are nonzero. Its filter settings are then carried only to a processed trace; a raw trace
      // gets the zeroed description.
      const bool present = At<uint32_t>(bc, 0) != 0 || At<uint32_t>(bc, 6) != 0;
      if (present && processed) {
        description.filterKind = At<int16_t>(bc, 0);
        description.smoothingPoints = At<int16_t>(bc, 4);
        description.savitzkyGolay = At<int16_t>(bc, 6);
        description.spikeThreshold = At<int16_t>(bc, 10);
      }
      // The set's background spectra come from the same file, masses and channels as the trace and
      // are tied to slot 0 of this overlay; the set is freed when the call returns.
      std::unique_ptr<CRefSpts> set(new CRefSpts());
      // A stored correction that is there and could not be read is no
      // correction: the page fails rather than show the marks without it.
      set->NewFile(wf, DATA_TYPE_MASS_LIST, &masses, &channels, nullptr, nullptr, o.get(), 0, &description, 0, 0, 0);
      if (set->ReadFailed()) {
        Ok = 0;
        return 0;
      }
      // Each background time is mapped to a data point, and the spectrum is taken at that point's
      // own time; a time with no point adds nothing.
      for (double t : {t1, t2}) {
        uint32_t point = 0;
        double pointTime = 0;
        const int32_t found = KELT_FindPointAtTime(wf, t, &point, &pointTime, 0);
        if (found == POINT_AT_TIME_FAILED) {
          Ok = 0;  // a mark whose scan could not be read is no mark left out
          return 0;
        }
        if (found == POINT_AT_TIME_FOUND) set->AddSpt(pointTime, 1, o.get(), 0, &description);
        if (set->ReadFailed()) {
          Ok = 0;  // a mark whose scans could not be read is none drawn flat
          return 0;
        }
      }
      // Marks are drawn only when at least one spectrum was added and the set holds both its
      // drawing list and its correction.
      if (set->Count() > 0 && set->m_ppDraw && set->m_pFileBC) {
        STRUCT_OPLOT_BC_SLOT slots[OVERLAY_SLOTS] = {};
        slots[0].spectrumCount = set->Count();
        slots[0].spectra = set->m_ppDraw;
        slots[0].correction = set->m_pFileBC;
        OPLOT_DrawBackgroundCorrection(dc, o.get(), &Sizes, slots, 0, 0);
      }
    }
    const LOGFONTA font = SmallFont(*this);
    OPLOT_DrawSearchAndIntegrationWindows(dc, o.get(), &Sizes, 0, expected, At<int32_t>(compound, kCmpdHalfWidth1),
                                          At<int32_t>(compound, kCmpdHalfWidth2), &font);
    STRUCT_OPLOT_SPECIAL_MARKER ert{};
    // The expected time is stored as a whole number of thousandths, so 12345 puts the marker at
    // 12.345.
    ert.time = At<int32_t>(compound, kCmpdExpected) * 0.001;
    std::strcpy(ert.text, "ERT");
    ert.slot = 0;
    // The marker takes the second chromatogram colour from the preferences, or black without them.
    ert.colour = Prefs ? Prefs->chroColors.colors[1] : RGB(0, 0, 0);
    OPLOT_DrawSpecialMarkers(dc, o.get(), &Sizes, &font, &ert, 1);
  }
  return drawn;
}

// Draws up to five qualifier ions overlaid on one range, one slot each, over a window that covers
// the search window and every ion's baseline.
int CReportOutput::DrawQualifierIonChromatograms(STRUCT_WORK_FILE* wf, const void* step, const void* compound,
                                                 int16_t left, int16_t bottom, int16_t right, int16_t top) {
  if (!kelt::pages::ReportLive(this) || !wf || !step || !compound || !PageDC) return 0;
  std::unique_ptr<uint8_t[]> q(new uint8_t[kQualifierRecordSize]());
  const int32_t read = KELT_ReadMatchingQualifierEx(wf, At<int32_t>(step, kelt::reports::step::kCompoundNumber), q.get());
  if (read < 0) Ok = 0;  // qualifiers that could not be read are no compound without any
  // A read of 0 means there are no qualifiers: nothing is drawn and the page does not fail.
  if (read <= 0) return 0;
  const int ions = std::min<int>(At<int16_t>(q.get(), kQualCount), kQualMaxIons);
  if (ions <= 0) return 0;
  const double expected = At<float>(step, kelt::reports::step::kExpectedRT);
  const int32_t half = HalfWidth(compound);
  // The window starts as expected ± the larger half-width, widens to each ion's baseline start and
  // end, and then adds 0.2. Expected 10, half-width 300 and a baseline of 9.6–10.1 give 9.7–10.3,
  // then 9.6–10.3, then 9.4–10.5.
  double start = expected - half * 0.001, end = expected + half * 0.001;
  for (int i = 0; i < ions; ++i) {
    const Baseline b = At<Baseline>(q.get(), kQualEntries + kQualEntrySize * i + kQualBaseline);
    // An ion whose baseline start and end are both zero has no baseline and leaves the window
    // alone.
    if (b.v[0] == 0 && b.v[2] == 0) continue;
    start = std::min<double>(start, b.v[0]);
    end = std::max<double>(end, b.v[2]);
  }
  start -= 0.2;
  end += 0.2;
  STRUCT_CHAN_LIST channels = At<STRUCT_CHAN_LIST>(step, kelt::reports::step::kChanList);
  if (channels.count > CHAN_LIST_MAX_ENTRIES) channels.count = CHAN_LIST_MAX_ENTRIES;
  OverlayPtr o = NewOverlay();
  if (!o) return 0;
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  bool processed = false;
  for (int i = 0; i < ions; ++i) {
    STRUCT_MASS_LIST masses = At<STRUCT_MASS_LIST>(q.get(), kQualEntries + kQualEntrySize * i + kQualMassList);
    if (masses.count > MASS_LIST_MAX_RANGES) masses.count = MASS_LIST_MAX_RANGES;
    char title[24];
    std::snprintf(title, sizeof title, "%d Qual ", i + 1);
    const Traced traced = AddTrace(*this, o.get(), int16_t(i), wf, masses, channels, start, end, expected, title);
    if (traced != Traced::Added) {
      TraceUnread(*this, traced);
      return 0;
    }
    OPLOT_NewUpdateOverlayPlots(o.get(), start, end);
    // Each load is checked on every slot added so far, not just the new one.
    for (int k = 0; k <= i; ++k)
      if (TraceLost(*this, o.get(), int16_t(k))) return 0;
    // processed ends as the last ion's result and decides processed or raw for the whole drawing.
    processed = RPTS_ReprocessPlotTrace(o.get(), int16_t(i), ProcessingBlock(compound, nullptr)) != 0;
  }
  // No baseline fit is done here; the overlaid range keeps its full scale.
  OPLOT_SetVerticalFullScale(o.get(), 1, 1);
  const int drawn = DrawOverlay(*this, o.get(), processed, left, bottom, right, top);
  if (drawn) {
    const LOGFONTA font = SmallFont(*this);
    OPLOT_DrawSearchAndIntegrationWindows(PageDC->GetSafeHdc(), o.get(), &Sizes, 0, expected,
                                          At<int32_t>(compound, kCmpdHalfWidth1),
                                          At<int32_t>(compound, kCmpdHalfWidth2), &font);
  }
  return drawn;
}

// Writes the text line of the segment that holds the time, at the given column. A time in no
// segment, or a segment with an empty line, writes nothing and keeps the line position.
void CReportOutput::WriteSegmentLine(STRUCT_WORK_FILE* wf, double time, int16_t column) {
  if (!kelt::pages::ReportLive(this) || !wf) return;
  const int seg = FindSegment(wf, time);
  if (seg < 0) return;
  char text[1024] = {};
  const int32_t read = KELT_ReadOneTextLineForSegment(wf, int16_t(seg), text);
  if (read < 0) {
    Ok = 0;  // the page ends with the termination line, never without the segment's line
    return;
  }
  if (read == 0 || !text[0]) return;
  SelectSmallFont();
  ResetTextColor();
  TextAtColumn(column, text);
  NextLine();
}

namespace {

// One spectrum waiting to be drawn in its rectangle. slot indexes the drawing's spectra array, and
// owned is set only for a difference spectrum made for the panel.
struct PanelSpectrum {
  int16_t slot;  // 0 plain, 2 difference
  PanelRect rect;
  STRUCT_SPT_PLUS* spectrum;
  bool owned;
};

// First and last mass of a spectrum's pairs, in whichever form it holds
// them; a pair whose mass is not finite has no place on the axis.
bool MassEnds(const STRUCT_SPT_PLUS* s, double* first, double* last) {
  double m0 = 0, m1 = 0;
  // The ends are put in order, so first is never above last.
  if (!PlusSpt_GetFiniteMassEnds(s, &m0, &m1)) return false;
  *first = std::min(m0, m1);
  *last = std::max(m0, m1);
  return true;
}

// Outlines a rectangle in black with the report pen width, at least 1, then restores the device
// context's pen and deletes its own.
void Frame(HDC dc, const PanelRect& r) {
  STRUCT_REPORT_PREFS report;
  KELT_GetCurrDefReportPrefs(&report);
  HPEN pen = CreatePen(PS_SOLID, std::max<int>(report.chroReport.penWidth, 1), RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, r.left, r.bottom, nullptr);
  LineTo(dc, r.right, r.bottom);
  LineTo(dc, r.right, r.top);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.left, r.bottom);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Ends a title after the given number of characters when it is longer; shorter titles are kept.
void CutTitle(char* title, size_t at) {
  if (std::strlen(title) > at) title[at] = 0;
}

// The standard's step made to draw its trace at an unidentified peak's
// time, in the peak's ions.
void StandardAtPeak(uint8_t* standard, const void* step) {
  const auto* peak = static_cast<const uint8_t*>(step);
  // The peak's kStepSecondTime becomes the standard's retention time, which centres the trace
  // there. The baseline is zeroed, so no peak widens the window and no baseline is drawn.
  std::memcpy(standard + kelt::reports::step::kRetentionTime, peak + kStepSecondTime, 4);
  std::memcpy(standard + kelt::reports::step::kMassList, peak + kelt::reports::step::kMassList,
              sizeof(STRUCT_MASS_LIST));
  std::memcpy(standard + kelt::reports::step::kChanList, peak + kelt::reports::step::kChanList,
              sizeof(STRUCT_CHAN_LIST));
  std::memset(standard + kStepBaseline, 0, 32);
}

// The sample minus the reference (code 8) or a library match (12 to 14),
// titled with what was subtracted; 0 when it cannot be made.
STRUCT_SPT_PLUS* DifferencePanel(int16_t code, STRUCT_SPT_PLUS* sample, STRUCT_SPT_PLUS* other) {
  // The block is freed here when the difference cannot be made. Once made, it belongs to the
  // caller, who frees it with PlusSpt_Free.
  auto* diff = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  STRUCT_DIFF_SPT* d = diff ? DIFF_MakeSpectrum(sample, other, 2) : nullptr;
  if (!d) {
    if (diff) FreeBlock(diff);
    return nullptr;
  }
  PlusSpt_InitDiffSpt(diff, d, sample, other);
  // Each title line whole, or shortened so that it shows it is.
  const size_t room = SPT_TITLE_SIZE - 1;
  const std::string first =
      win::text::Shortened(std::string(sample->mainTitle, strnlen(sample->mainTitle, sizeof sample->mainTitle)),
                           room - 6) + " minus";
  // The second title line says what was subtracted: the reference, or the
  // match named by the text after the line's left title.
  const std::string second = win::text::Shortened(
      code == 8 ? "Ref " + std::string(other->mainTitle, strnlen(other->mainTitle, sizeof other->mainTitle))
                : "Match " + std::to_string(code - 11) + " " +
                      std::string(diff->infoTitle, strnlen(diff->infoTitle, sizeof diff->infoTitle)),
      room);
  std::snprintf(diff->mainTitle, sizeof diff->mainTitle, "%s", first.c_str());
  std::snprintf(diff->fileTitle, sizeof diff->fileTitle, "%s", second.c_str());
  return diff;
}

}  // namespace

// Draws the six-slot panel between the current line and lastLine, across firstColumn to
// lastColumn: codes 1 to 4 are chromatograms and 5 to 14 spectra. Spectra are made once before
// layout, codes without their data are dropped, and the remaining panels are drawn with one mass
// axis shared by every spectrum. Returns 1 and moves Line past lastLine once anything is laid out,
// or 0 with Line unchanged otherwise.
int CReportOutput::DrawCompoundGraphics(STRUCT_WORK_FILE* wf, int16_t peakNumber, const void* step,
                                        const void* isStep, const void* compound, const void* globalTable,
                                        const int16_t codesIn[6], int16_t firstColumn, int16_t lastColumn,
                                        int16_t lastLine) {
  if (!kelt::pages::ReportLive(this) || !wf || !step || !codesIn || !Page || !PageDC) return 0;
  int16_t codes[6];
  for (int i = 0; i < 6; ++i) {
    // Codes outside 0 to 14 become empty. So do the standard's quan ion without a standard step
    // and the qualifiers without a compound, which lets later code use isStep and compound for
    // them.
    codes[i] = codesIn[i] >= 0 && codesIn[i] <= 14 ? codesIn[i] : 0;
    if ((codes[i] == CMPD_GRAPHIC_IS_QUAN_ION && !isStep) || (codes[i] == CMPD_GRAPHIC_QUALIFIERS && !compound))
      codes[i] = 0;
  }
  if (std::all_of(codes, codes + 6, [](int16_t c) { return c == 0; })) return 0;

  // The spectra, each made once.
  const bool unidentified = IsUnidentified(step);
  // True when any slot holds any of the listed codes.
  auto needs = [&](std::initializer_list<int> which) {
    for (int16_t c : codes)
      for (int w : which)
        if (c == w) return true;
    return false;
  };
  // A writable copy of the compound for the spectrum calls; record stays null when there is no
  // compound.
  ReadCompound copy{};
  STRUCT_DH_COMPOUND* record = nullptr;
  if (compound) {
    std::memcpy(copy.bytes, compound, sizeof copy.bytes);
    record = reinterpret_cast<STRUCT_DH_COMPOUND*>(copy.bytes);
  }
  STRUCT_SPT_PLUS* sample = nullptr;
  STRUCT_SPT_PLUS* uncorrected = nullptr;
  STRUCT_SPT_PLUS* reference = nullptr;
  STRUCT_SPT_PLUS* matches[3] = {};
  // Frees every spectrum made so far; every return after this point calls it.
  auto freeAll = [&] {
    for (STRUCT_SPT_PLUS* s : {sample, uncorrected, reference, matches[0], matches[1], matches[2]})
      if (s) PlusSpt_Free(s);
  };
  bool unread = false;
  // The corrected sample (flag 1) serves codes 5, 8 and 12 to 14. The uncorrected one (flag 0)
  // serves only code 7 and is not read once the sample's read has failed.
  if (needs({5, 8, 12, 13, 14})) sample = TOL_MakeSptFromTolQuanRecordEx(wf, step, record, 1, &unread);
  if (needs({7}) && !unread) uncorrected = TOL_MakeSptFromTolQuanRecordEx(wf, step, record, 0, &unread);
  if (unread) {
    // A corrected spectrum whose background could not be read is no panel
    // left out: the page ends with the termination line.
    freeAll();
    Ok = 0;
    return 0;
  }
  // The reference needs a record and serves codes 6 and 8.
  if (record && needs({6, 8})) {
    reference = KELT_MakeSptFromPeakMatrixRecord(record);
    if (reference) RPTS_TitleRefSpectrum(reference, step);
  }
  // Library matches exist only for unidentified peaks; match m serves codes 9 + m and 12 + m.
  for (int m = 0; m < 3 && unidentified; ++m) {
    if (!needs({9 + m, 12 + m})) continue;
    int32_t hitUnread = 0;
    matches[m] = TIC_ReadSpectrumEx(wf->filePath, uint16_t(peakNumber), int16_t(m), &hitUnread);
    if (hitUnread) {
      // A library match that could not be read is no panel left out.
      freeAll();
      Ok = 0;
      return 0;
    }
  }
  // The display name replaces the file name in the sample spectra's titles.
  if (DisplayFileName[0]) {
    for (STRUCT_SPT_PLUS* s : {sample, uncorrected}) {
      if (!s || !s->tolSpt) continue;
      std::snprintf(s->tolSpt->displayName, sizeof s->tolSpt->displayName, "%s", DisplayFileName);
      PlusSpt_InitFileTitle(s);
    }
  }
  // Codes whose spectra are missing are emptied before layout, so the remaining codes move up into
  // their places.
  for (int16_t& c : codes) {
    switch (c) {
      case 5: if (!sample) c = 0; break;
      case 6: if (!reference) c = 0; break;
      case 7: if (!uncorrected) c = 0; break;
      case 8: if (!sample || !reference) c = 0; break;
      case 9: case 10: case 11: if (!matches[c - 9]) c = 0; break;
      case 12: case 13: case 14: if (!matches[c - 12] || !sample) c = 0; break;
      default: break;
    }
  }
  if (std::all_of(codes, codes + 6, [](int16_t c) { return c == 0; })) {
    freeAll();
    return 0;
  }

  // The panel starts half a character below the current line and ends half a character above
  // lastLine.
  const int16_t half = int16_t(CharHeight / 2);
  const PanelLayout layout = LayOutPanel(codes, Page->ColumnToX(firstColumn), Page->ColumnToX(lastColumn),
                                         int16_t(Page->LineToY(Line) + half), int16_t(Page->LineToY(lastLine) - half));
  SelectSmallFont();
  HDC dc = PageDC->GetSafeHdc();
  PanelSpectrum list[6];
  int listed = 0;
  std::vector<STRUCT_SPT_PLUS*> made;
  bool standardUnread = false;
  // The loop stops early when the report is no longer live or a standard's record could not be
  // read.
  for (int i = 0; i < 6 && !standardUnread && kelt::pages::ReportLive(this); ++i) {
    const int16_t c = layout.codes[i];
    if (!c) continue;
    const PanelRect& r = layout.rects[i];
    int drawn = 0;
    // Each chromatogram is clipped to its rectangle, with the device context saved before and
    // restored after.
    if (c >= 1 && c <= 4) {
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      if (c == 1) {
        drawn = DrawQuanIonChromatogram(wf, step, 0, compound, globalTable, r.left, r.bottom, r.right, r.top);
      } else if (c == 2) {
        drawn = DrawCompoundRIC(wf, step, compound, globalTable, r.left, r.bottom, r.right, r.top);
      } else if (c == 3) {
        uint8_t standard[kResultStepSize];
        std::memcpy(standard, isStep, sizeof standard);
        std::unique_ptr<ReadCompound> standardRecord(new ReadCompound());
        const void* standardCompound = nullptr;
        // At an unidentified peak with a target standard, the standard is drawn at the peak
        // without a compound (see StandardAtPeak). Otherwise the standard's compound record is
        // read, and a result of 0 leaves it without one.
        if (unidentified && IsTarget(isStep)) {
          StandardAtPeak(standard, step);
        } else {
          // A standard whose compound could not be read is no standard
          // without one: the page ends with the termination line.
          const int32_t read = RPTS_ReadCompoundRecordEx(wf, isStep, standardRecord->bytes);
          if (read > 0) standardCompound = standardRecord->bytes;
          standardUnread = read < 0;
        }
        if (!standardUnread)
          drawn = DrawQuanIonChromatogram(wf, standard, 1, standardCompound, globalTable, r.left, r.bottom, r.right,
                                          r.top);
      } else {
        drawn = DrawQualifierIonChromatograms(wf, step, compound, r.left, r.bottom, r.right, r.top);
      }
      RestoreDC(dc, saved);
    } else {
      PanelSpectrum e{0, r, nullptr, false};
      if (c == 5) e.spectrum = sample;
      if (c == 6) e.spectrum = reference;
      if (c == 7) e.spectrum = uncorrected;
      // Codes 9 to 11 are titled Match 1 to 3 with the spectrum's name, shortened to the title
      // buffer; the match spectrum itself is retitled.
      if (c >= 9 && c <= 11) {
        e.spectrum = matches[c - 9];
        const std::string title = win::text::Shortened(
            "Match " + std::to_string(c - 8) + " " +
                std::string(e.spectrum->name, strnlen(e.spectrum->name, sizeof e.spectrum->name)),
            sizeof e.spectrum->mainTitle - 1);
        std::snprintf(e.spectrum->mainTitle, sizeof e.spectrum->mainTitle, "%s", title.c_str());
      }
      if (c == 8 || (c >= 12 && c <= 14)) {
        // A difference that cannot be made leaves the slot without a spectrum, so only its frame
        // shows.
        if (STRUCT_SPT_PLUS* diff = DifferencePanel(c, sample, c == 8 ? reference : matches[c - 12])) {
          e.slot = 2;
          e.spectrum = diff;
          e.owned = true;
          made.push_back(diff);
        }
      }
      if (e.spectrum) list[listed++] = e;
    }
    if (standardUnread) break;
    // drawn stays 0 for every spectrum slot, so each spectrum rectangle gets its frame here before
    // the spectra are drawn. A chromatogram gets a frame only when it drew nothing.
    if (!drawn) Frame(dc, r);
  }
  if (standardUnread) {
    for (STRUCT_SPT_PLUS* s : made) PlusSpt_Free(s);
    freeAll();
    Ok = 0;
    return 0;
  }

  // Only spectra with finite mass ends count toward the shared range, and ends packs them
  // together. With none, no spectrum is drawn and only the frames show.
  double firsts[6], lasts[6];
  int ends = 0;
  for (int i = 0; i < listed; ++i)
    if (MassEnds(list[i].spectrum, &firsts[ends], &lasts[ends])) ++ends;
  double low = 0, high = 0;
  if (listed && CommonMassRange(firsts, lasts, ends, &low, &high)) {
    for (int i = 0; i < listed && kelt::pages::ReportLive(this); ++i) {
      const PanelSpectrum& e = list[i];
      // Titles are cut at 81 characters before drawing.
      CutTitle(e.spectrum->mainTitle, 81);
      CutTitle(e.spectrum->fileTitle, 81);
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, e.rect.left, e.rect.top, e.rect.right, e.rect.bottom);
      // Each panel draws its one spectrum in its slot on a vertical scale of -5 to 100 and the
      // shared mass range, so the mass axes of all panels line up.
      CDrawStackedSpectra d;
      d.DC = PageDC;
      d.ReportMode = 1;
      d.PaintBackground = 0;
      d.Left = e.rect.left;
      d.Bottom = e.rect.bottom;
      d.Right = e.rect.right;
      d.Top = e.rect.top;
      d.CharWidth = CharWidth;
      d.CharHeight = CharHeight;
      if (Prefs) {
        d.ReportColors = Prefs->sptsColors;
        d.VertAxis = Prefs->sptsAxis0;
        d.HorzAxis = Prefs->sptsAxis1;
      }
      d.ShowHorzScale = 1;
      d.ShowVertScale = 1;
      d.Spectra[e.slot] = e.spectrum;
      d.VertMin[e.slot] = -5.0;
      d.VertMax[e.slot] = 100.0;
      d.MassFrom = low;
      d.MassTo = high;
      d.DoJob();
      RestoreDC(dc, saved);
    }
    FontIndex = -1;  // the drawing chose its own fonts
  }
  // The difference spectra are freed with the rest, and Line moves past the panel whatever was
  // drawn.
  for (STRUCT_SPT_PLUS* s : made) PlusSpt_Free(s);
  freeAll();
  Line = int16_t(lastLine + 1);
  return 1;
}

// Draws each qualifier ion's chromatogram in a row of its own: the sample's in one column and,
// when the standard's step, qualifier and compound are all given and it has ions, the standard's
// in a second. A heading with each step's name stands above its column. Returns 1 and moves Line
// past lastLine once the headings are written.
int CReportOutput::DrawIonRatioChromatograms(STRUCT_WORK_FILE* wf, const void* step, const void* qualifier,
                                             const void* isStep, const void* isQualifier, const void* compound,
                                             const void* isCompound, int16_t firstColumn, int16_t lastColumn,
                                             int16_t lastLine) {
  if (!kelt::pages::ReportLive(this) || !wf || !step || !qualifier || !compound || !Page || !PageDC) return 0;
  // Ion counts are kept to 0 through 5; a count of 0 leaves its column with only the heading.
  const int ions = std::clamp<int>(At<int16_t>(qualifier, kQualCount), 0, int(kQualMaxIons));
  const int isIons = isQualifier ? std::clamp<int>(At<int16_t>(isQualifier, kQualCount), 0, int(kQualMaxIons)) : 0;
  const bool two = isStep && isQualifier && isCompound && isIons > 0;
  struct Panel {
    const void* step;
    const void* qual;
    const void* compound;
    int ions;
    int16_t left, right;
    const char* label;
  } panels[2];
  int count = 1;
  // Two columns split the width less a gap: columns 0 to 80 give h 39, the sample 0 to 39 and the
  // standard 41 to 80.
  const int16_t n = int16_t(lastColumn - firstColumn);
  if (two) {
    const int16_t h = int16_t(n / 2 - 1);
    panels[0] = {step, qualifier, compound, ions, firstColumn, int16_t(firstColumn + h), "Sample: %s"};
    panels[1] = {isStep, isQualifier, isCompound, isIons, int16_t(lastColumn - h), lastColumn, "IS: %s"};
    count = 2;
  } else {
    panels[0] = {step, qualifier, compound, ions, firstColumn, lastColumn, "Sample: %s"};
  }
  SelectNormalFont();
  HDC dc = PageDC->GetSafeHdc();
  for (int p = 0; p < count; ++p) {
    // The extra byte ends the copied name when the field is full.
    char name[kelt::reports::step::kNameSize + 1] = {};
    std::memcpy(name, static_cast<const uint8_t*>(panels[p].step) + kelt::reports::step::kName,
                kelt::reports::step::kNameSize);
    char text[80];
    std::snprintf(text, sizeof text, panels[p].label, name);
    SIZE size{};
    KELT_GetTextSize(PageDC, text, &size);
    const int16_t l = Page->ColumnToX(panels[p].left), r = Page->ColumnToX(panels[p].right);
    // Each heading is centred over its column on the current line, in the normal font.
    Page->XYTextOut(int16_t(l + (r - l - size.cx) / 2), Page->LineToY(Line), text);
  }
  Line = int16_t(Line + 1);
  SelectSmallFont();
  const int top = Page->LineToY(Line) + CharHeight / 2;
  const int bottom = Page->LineToY(lastLine) - CharHeight / 2;
  for (int p = 0; p < count && kelt::pages::ReportLive(this); ++p) {
    const Panel& P = panels[p];
    if (P.ions <= 0) continue;
    // Rows share the height less two character heights, and the last row reaches the bottom,
    // taking the room kept for its time scale; only that row draws one.
    const int rowHeight = (bottom - top - 2 * CharHeight) / P.ions;
    const double expected = At<float>(P.step, kelt::reports::step::kExpectedRT);
    // Only the second half-width sets this window, clamped as in HalfWidth.
    const int32_t half = std::clamp(At<int32_t>(P.compound, kCmpdHalfWidth2), 0, 600000);
    double start = expected - half * 0.001, end = expected + half * 0.001;
    for (int i = 0; i < P.ions; ++i) {
      const Baseline b = At<Baseline>(P.qual, kQualEntries + kQualEntrySize * i + kQualBaseline);
      if (b.v[0] == 0 && b.v[2] == 0) continue;
      start = std::min<double>(start, b.v[0]);
      end = std::max<double>(end, b.v[2]);
    }
    start -= 0.2;
    end += 0.2;
    // An edge outside the file's time span is replaced by the file's own start or end; a start of
    // -0.1 in a file running from 0 becomes 0.
    if (start < wf->startTime || start >= wf->endTime) start = wf->startTime;
    if (end > wf->endTime || end < wf->startTime) end = wf->endTime;
    STRUCT_CHAN_LIST channels = At<STRUCT_CHAN_LIST>(P.step, kelt::reports::step::kChanList);
    if (channels.count > CHAN_LIST_MAX_ENTRIES) channels.count = CHAN_LIST_MAX_ENTRIES;
    for (int i = 0; i < P.ions; ++i) {
      const uint8_t* entry = static_cast<const uint8_t*>(P.qual) + kQualEntries + kQualEntrySize * i;
      STRUCT_MASS_LIST masses = At<STRUCT_MASS_LIST>(entry, kQualMassList);
      if (masses.count > MASS_LIST_MAX_RANGES) masses.count = MASS_LIST_MAX_RANGES;
      char massText[420] = {};
      FormatMassListText(massText, &masses, 0);
      char title[440];
      std::snprintf(title, sizeof title, "m/z%s", massText);
      // An overlay that cannot be made or loaded leaves its row empty, with no frame, and the loop
      // goes on to the next ion.
      OverlayPtr o = NewOverlay();
      if (!o) continue;
      // A mass list of kind 0 is read as DATA_TYPE_TIC data.
      if (!OPLOT_OneChro_Init(o.get(), wf, start, end, masses.kind ? DATA_TYPE_MASS_LIST : DATA_TYPE_TIC, 0,
                              &channels, &masses, "Counts", title))
        continue;
      const bool processed = RPTS_ReprocessPlotTrace(o.get(), 0, ProcessingBlock(P.compound, nullptr)) != 0;
      const bool last = i == P.ions - 1;
      const int16_t rowTop = int16_t(top + rowHeight * i);
      const int16_t rowBottom = int16_t(last ? bottom : top + rowHeight * (i + 1));
      const int16_t l = Page->ColumnToX(P.left), r = Page->ColumnToX(P.right);
      // The time axis is drawn only under the last row.
      const int drawn = DrawOverlay(*this, o.get(), processed, l, rowBottom, r, rowTop, last ? 1 : 0);
      const Baseline b = At<Baseline>(entry, kQualBaseline);
      // The float at the start of the entry is placed on the trace as a time label.
      const float apex = At<float>(entry, 0);
      // The baseline is drawn when any of its two times or its two peak times is nonzero; the
      // zeroed record leaves its slot at 0.
      if (drawn && (b.v[0] != 0 || b.v[2] != 0 || b.v[4] != 0 || b.v[6] != 0)) {
        STRUCT_OPLOT_BASELINE_RESULT rec{};
        std::memcpy(&rec, b.v, sizeof b.v);
        OPLOT_DrawBaselineResults(dc, o.get(), &Sizes, 1, &rec);
      }
      // An apex that is not a number has no place for its label.
      if (drawn && win::numbers::Usable(apex)) {
        CLabelManager* labels = OPLOT_CreateLabelManager();
        if (labels) {
          char label[32];
          // The label shows the value to three decimals and is set vertically: 900 tenths of a
          // degree is 90 degrees.
          std::snprintf(label, sizeof label, "%s", kelt::numbers::FormatNumber("%.3f", apex).c_str());
          STRUCT_TLP tlp;
          OPLOT_InitTLP(&tlp, 0, 900, CharHeight, 0, 0);
          STRUCT_MARKER_PARAMS params{};
          params.transparent = 1;
          params.printColor = RGB(0, 0, 0);
          params.screenColor = RGB(0, 0, 0);
          params.font = SmallFont(*this);
          params.font.lfEscapement = params.font.lfOrientation = 900;
          params.angle = 900;
          OPLOT_AddPlotTokenLabel(labels, o.get(), 0, apex, 1, label, &params);
          OPLOT_DefineAreas(labels, o.get(), &Sizes);
          OPLOT_DrawLabels(labels, o.get(), dc, 1, uint16_t(CharHeight), 0);
          // A label manager is made and freed for each row.
          OPLOT_FreeLabelManager(labels);
        }
      }
      // The points belong to the slot; the one-plot overlay is cleared with them.
    }
  }
  // Line moves past the whole area, however many rows were drawn.
  Line = int16_t(lastLine + 1);
  return 1;
}
