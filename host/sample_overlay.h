#pragma once
// The host's overlay of its sample runs: a processed run with its method,
// integration results and acquisition event marks, and a second run. The
// same files and drawings serve the demo (PNG and PDF) and the engine's
// golden pictures, so this header holds them inline.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/segment_plots.h"
#include "common/work_file.h"
#include "fixtures/event_mark_fixture.h"
#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "plotengine/event_marks.h"
#include "plotengine/label_room.h"
#include "plotengine/overlay.h"
#include "plotengine/peak_event_drawing.h"
#include "plotengine/peak_events.h"
#include "plotengine/plot_drawing.h"
#include "plotengine/plot_layout.h"
#include "quorna/quorna.h"
#include "win/win_file_replace.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_stdio.h"

namespace sample_overlay {

struct Files {
  std::string water, method, blank;
  msfix::DHTruth truth;
};

// A file's length and a sum of its bytes ({0, 0}: not there).
inline std::pair<uint64_t, uint64_t> FileSum(const std::string& winPath) {
  std::FILE* in = win::crt::OpenStream(winPath.c_str(), "rb");
  if (!in) return {0, 0};
  uint64_t length = 0, sum = 14695981039346656037ull;
  char block[65536];
  for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) {
    for (size_t i = 0; i < n; ++i) sum = (sum ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
    length += uint64_t(n);
  }
  std::fclose(in);
  return {length + 1, sum};
}

// The runs the last call wrote in this process, and their bytes then.
struct Written {
  std::string folder;
  Files files;
  std::vector<std::pair<uint64_t, uint64_t>> sums;
};
inline Written& LastWritten() {
  static Written w;
  return w;
}
inline std::vector<std::pair<uint64_t, uint64_t>> SumsOf(const Files& f) {
  return {FileSum(f.water), FileSum(f.method), FileSum(f.blank)};
}

// Writes the runs into folder (a workstation path without trailing "\").
// Many callers share them: when the files are still byte for byte as this
// process last wrote them there, they are not written again. On failure
// *failed (when given) names the file that could not be made, and *readFrom
// the files its step read (itself among them): a step that wrote nothing
// the platform refused failed on one of those reads.
inline bool MakeFiles(const std::string& folder, Files* f, std::string* failed = nullptr,
                      std::string* readFrom = nullptr) {
  Written& last = LastWritten();
  if (!last.sums.empty() && last.folder == folder && SumsOf(last.files) == last.sums) {
    *f = last.files;
    return true;
  }
  last.sums.clear();
  CreateDirectoryA(folder.c_str(), nullptr);
  f->water = folder + "\\water.kms";
  f->method = folder + "\\water.mth";
  f->blank = folder + "\\blank.kms";
  auto fail = [&](const std::string& path, const std::string& read) {
    if (failed) *failed = path;
    if (readFrom) *readFrom = read;
    return false;
  };
  // A write refused from here on is this call's (told from a failed read).
  win::files::NoteWriteError(ERROR_SUCCESS);
  msfix::DHPlan plan;
  // The method is written first, the run from it (its sections copied).
  const bool hadMethod = GetFileAttributesA(f->method.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!msfix::WriteProcessedDataFile(f->water, f->method, plan, &f->truth)) {
    if (!hadMethod && GetFileAttributesA(f->method.c_str()) == INVALID_FILE_ATTRIBUTES)
      return fail(f->method, f->method);
    return fail(f->water, f->method + " or " + f->water);
  }
  msfix::RunPlan blank = plan.run;
  blank.seed = 7;
  blank.compounds = 5;
  blank.sampleName = "Field blank";
  if (!msfix::WriteMsDataFile(f->blank.c_str(), blank, nullptr)) return fail(f->blank, f->blank);
  const std::vector<msfix::EventMark> marks = {
      {3.9137, "Valve 2 on"}, {6.1722, "Column oven ready"}, {7.7519, "Gain x10"}, {9.9873, "Split vent open"}};
  if (!msfix::WriteEventMarkLog(f->water, plan.run.fileType, plan.run.module, 1, marks))
    return fail(f->water, f->water);
  last.folder = folder;
  last.files = *f;
  last.sums = SumsOf(*f);
  return true;
}

// The ions of two of the run's compounds, as a mass list.
inline bool CompoundIons(const Files& f, STRUCT_MASS_LIST* ml) {
  const auto& c = f.truth.run.compounds;
  if (c.size() < 4) return false;
  char text[64];
  std::snprintf(text, sizeof text, "%.0f+%.0f", c[1].baseMass, c[3].baseMass);
  return ParseMassList(text, ml) != 0;
}

// A segment plot of a run: per acquisition segment the base ion of the
// segment's largest compound (the RIC where a segment holds none), titled
// with the segment's name (a longer title would cross the plots). The RIC of every segment joined end to end
// would be the run's TIC again, hidden under it when the plots overlay.
inline bool AddSegmentPlot(SVW_OVERLAY* o, int16_t slot, const Files& f) {
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(f.water.c_str(), 0);
  if (!wf) return false;
  STRUCT_SEG_PLOTS* plots = PLOT_SEG_Init(wf);
  for (int i = 0; plots && i < plots->count; ++i) {
    const MS_SEGMENT_BLOCK* seg = WorkFileSegment(wf, i);
    char name[33] = {};
    for (int k = 0; seg && k < 32 && seg->name[k]; ++k) name[k] = static_cast<char>(seg->name[k]);
    const msfix::CompoundTruth* largest = nullptr;
    for (const auto& c : f.truth.run.compounds)
      if (c.segment == i + 1 && (!largest || c.area > largest->area)) largest = &c;
    SEG_PLOT_ENTRY& e = plots->entries[i];
    char ion[16];
    std::snprintf(ion, sizeof ion, "%.0f", largest ? largest->baseMass : 0.0);
    STRUCT_MASS_LIST ml{};
    if (largest && ParseMassList(ion, &ml)) e.massList = ml;
    std::snprintf(e.title, sizeof e.title, "%s", name);
  }
  FreeWorkFileStruct(wf);
  if (!plots) return false;
  const int32_t added = OPLOT_AddAnyPlotToOverlayStructure(o, slot, f.water.c_str(), DATA_TYPE_SEGMENT_PLOT, 0,
                                                           nullptr, nullptr, nullptr, plots, "Counts", "", 0, 0);
  // Taken over by the overlay when added.
  if (!added) FreeBlock(plots);
  return added != 0;
}

// Stacked: the processed run's TIC, two of its ions, its segment plot, the blank's TIC.
// Overlaid: both TICs in one area, the blank shifted in time.
inline bool Fill(SVW_OVERLAY* o, const Files& f, int16_t mode) {
  o->head.displayMode = mode;
  if (!OPLOT_AddAnyPlotToOverlayStructure(o, 0, f.water.c_str(), DATA_TYPE_TIC, 0, nullptr, nullptr, nullptr,
                                          nullptr, "Counts", "", 0, 0))
    return false;
  int16_t next = 1;
  if (mode == OVERLAY_MODE_STACKED) {
    STRUCT_MASS_LIST ml{};
    if (!CompoundIons(f, &ml) ||
        !OPLOT_AddAnyPlotToOverlayStructure(o, next++, f.water.c_str(), 1, 0, &ml, nullptr, nullptr, nullptr,
                                            "Counts", "", 0, 0) ||
        !AddSegmentPlot(o, next++, f))
      return false;
  }
  if (!OPLOT_AddAnyPlotToOverlayStructure(o, next, f.blank.c_str(), DATA_TYPE_TIC, 0, nullptr, nullptr, nullptr,
                                          nullptr, "Counts", "", 0, 0))
    return false;
  if (mode != OVERLAY_MODE_STACKED) {
    o->tail.timeOffsetsOn = 1;
    o->tail.timeOffsets[next] = 0.05;
  }
  o->head.activePlot = 0;
  OPLOT_UpdateOverlayPlots(o, o->tail.homeStart, o->tail.homeEnd);
  OPLOT_SetVerticalFullScale(o, 1, 1);
  OPLOT_ReadSystemEventMarks(o);
  return true;
}

// A vertical scale wide enough for six-digit counts in the font selected
// into dc: the widest label, half a character and a tick off the axis, and
// a digit's room on its outer side, so that no first digit is cut at the
// picture's edge.
inline int16_t CountScaleWidth(HDC dc, const TEXTMETRICA& tm) {
  SIZE digits{};
  GetTextExtentPoint32A(dc, "0000000", 7, &digits);
  return static_cast<int16_t>(std::max<LONG>(8 * tm.tmAveCharWidth, digits.cx + tm.tmAveCharWidth));
}

// Draws the overlay into rect with a font of the given cell height (DC units):
// the pipeline, then the processed run's integration results with both
// event strips, then the acquisition's event marks. Returns the pipeline's result; 0
// when the run's events or its method's time events could not be read.
// annotationRoom: 0 writes each integrated peak's area over its apex;
// above 0 the caller writes its own texts there, which take that much room
// (DC units) under the title line, and the areas are left out.
inline int32_t Draw(HDC dc, SVW_OVERLAY* o, const Files& f, int16_t print, const RECT& rect, int fontHeight,
                    STRUCT_OVER_SIZES* sizes, int annotationRoom = 0) {
  LOGFONTA lf{};
  lf.lfHeight = -fontHeight;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  STRUCT_OPLOT_PLOT_PARAMS p;
  OPLOT_InitPlotParams(&p, print, static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.bottom),
                       static_cast<int16_t>(rect.right), static_cast<int16_t>(rect.top),
                       static_cast<int16_t>(tm.tmAveCharWidth), static_cast<int16_t>(tm.tmHeight));
  p.extraLinesUnderTimeAxis = 5;  // room for the peak-events and time-events strips
  if (!print) p.deleteButtons = p.maximiseButtons = p.keepFirstPlotA = 1;
  if (o->head.displayMode != OVERLAY_MODE_STACKED) {
    p.gradientBackground = 1;
    p.fadeFromWhite = 1;
    p.colors[CHRO_COLOR_BACKGROUND] = RGB(214, 226, 240);
  }
  uint32_t format[26] = {};
  STRUCT_OPLOT_DRAW_CHRO d;
  OPLOT_InitDrawChro(&d, format);
  d.drawBackground = 1;
  d.verticalScaleWidth = CountScaleWidth(dc, tm);
  d.callerTitlePresent = 1;
  d.callerTitle.plotTitlesOn = 1;
  d.callerTitle.segmentTitles = 1;
  d.callerTitle.itemCount = 4;
  const int16_t items[4] = {0, 2, 5, 7};
  std::memcpy(d.callerTitle.items, items, sizeof items);
  // Room above each trace for its apex labels (half a line over the mark,
  // then the area), or the caller's texts, under the title line of its strip.
  OPLOT_CalculateSizes(o, &p, sizes, 0, d.verticalScaleWidth, d.horizontalScaleHeight);
  // The caller's texts are the processed run's, over its trace alone.
  if (annotationRoom > 0)
    kelt::plot::MakeRoomAtTop(o, sizes, annotationRoom + tm.tmHeight, 0);
  else
    kelt::plot::MakeRoomAtTop(o, sizes, static_cast<int>(tm.tmHeight * 5 / 2 + 2 * kelt::events::MarkHalfHeight(sizes)));
  int32_t r = OPLOT_DrawPlots(dc, &d, &p, o, sizes);

  // The marks' upright texts in a smaller face, to stay within a strip; the
  // area labels keep clear of them.
  LOGFONTA markFont = lf;
  markFont.lfHeight = -(fontHeight * 3 / 4);
  RECT marks[OVERLAY_EVENT_MARKS];
  const int32_t markCount = OPLOT_GetSystemEventMarkBoxes(dc, o, sizes, &markFont, 0, marks, OVERLAY_EVENT_MARKS);

  // The processed run's events that could not be read, or its method's time
  // events, are no run without events: the drawing fails.
  STRUCT_OPLOT_DRAW_EVENTS events;
  if (!OPLOT_ReadDrawEvents(f.water.c_str(), 0, &events)) {
    r = 0;
  } else {
    events.showAreaLabels = annotationRoom > 0 ? 0 : 1;
    events.showPeakStrip = 1;
    events.showTimeStrip = 1;
    events.markEnabled = 1;
    events.markThresholdB = 0;
    char section[80] = {};
    STRUCT_OPLOT_TIME_EVENT* timeEvents = nullptr;
    int16_t count = 0;
    if (BuildDHSectionName(section, "TimeEvents", f.truth.moduleId, f.truth.moduleAddress, "1"))
      count = OPLOT_ReadTimeEventsEx(f.method.c_str(), section, &timeEvents);
    if (count < 0) r = 0;
    else OPLOT_DrawAllPeakEvents(dc, o, sizes, 0, 0, &lf, &events, timeEvents, count, -1, marks, markCount);
    if (timeEvents) FreeBlock(timeEvents);
    OPLOT_FreeDrawEvents(&events);
  }
  OPLOT_DrawSystemEventMarks(dc, o, sizes, &markFont);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  return r;
}

// A page of the PDF printer laid out as printed plots are: 32767 logical
// units to 8 inches both ways. 0 when the document or page cannot start.
inline HDC StartLetterPage(const char* path, const char* title) {
  HDC dc = CreateDCA("WINSPOOL", "Kelt PDF", nullptr, nullptr);
  if (!dc) return nullptr;
  DOCINFOA doc{sizeof(DOCINFOA), title, path, nullptr, 0};
  if (StartDocA(dc, &doc) <= 0 || StartPage(dc) <= 0) {
    DeleteDC(dc);
    return nullptr;
  }
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 32767, 32767, nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  SetViewportExtEx(dc, dpi * 8, dpi * 8, nullptr);
  return dc;
}

// Ends the page and the document and frees the context; drawn says whether
// the page's drawing succeeded.
inline bool EndLetterPage(HDC dc, bool drawn) {
  bool ok = EndPage(dc) > 0 && drawn;
  ok = EndDoc(dc) > 0 && ok;
  DeleteDC(dc);
  return ok;
}

// Frees an overlay the demos build, with the data its slots hold.
struct OverlayFree {
  void operator()(SVW_OVERLAY* o) const {
    OPLOT_ClearOverlayStructure(o);
    FreeBlock(o);
  }
};

}  // namespace sample_overlay
