// The demo's annotated overlay: the stacked overlay of the sample runs with
// the processed run's quantitation results written at its peaks (tiled so
// that none covers another) and plot labels: a user label pointing at a
// peak and a token label on the blank's trace.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/demo_pictures.h"
#include "host/sample_overlay.h"
#include "plotengine/label_room.h"
#include "plotengine/one_chro_overlay.h"
#include "plotengine/overlay_labels.h"
#include "plotengine/plot_coordinates.h"
#include "plotengine/result_annotations.h"
#include "plotengine/tile_texts.h"
#include "win/win_paths.h"

namespace {

constexpr char kFolder[] = "C:\\Workstation\\Plots";
constexpr char kPicture[] = "C:\\Workstation\\Plots\\overlay-annotated.png";

using sample_overlay::OverlayFree;

STRUCT_MARKER_PARAMS LabelParams(COLORREF colour) {
  STRUCT_MARKER_PARAMS p{};
  p.transparent = 0;
  p.backColor = RGB(255, 255, 225);
  p.screenColor = colour;
  p.printColor = RGB(0, 0, 0);
  p.font.lfHeight = -13;
  std::strcpy(p.font.lfFaceName, "Arial");
  p.positionMode = 1;
  p.pointerMode = 1;
  return p;
}

// The results of slot 0: name, time and amount of each compound.
STRUCT_ANNOTATIONS* MakeResultAnnotations(SVW_OVERLAY* o) {
  STRUCT_RESULT_ANNOTATIONS prefs{};
  prefs.show = 1;
  for (int k = 0; k < 5; ++k) prefs.kindFlags[k] = 1;
  prefs.itemCount = 3;
  prefs.items[0] = 0;  // name
  prefs.items[1] = 1;  // time
  prefs.items[2] = 8;  // amount
  prefs.textSize = 300;
  return OPLOT_CreateDHAnnotationStrings(o, 0, 0, &prefs, 16, 1);
}

// The results are written upright over their peaks, in a small face.
STRUCT_MARKER_PARAMS ResultParams() {
  STRUCT_MARKER_PARAMS marker = LabelParams(RGB(170, 20, 20));
  marker.transparent = 1;
  marker.font.lfHeight = -11;
  marker.angle = 900;
  return marker;
}

// The room the results take over a peak: their widest line stood upright,
// with the blanks the tiles add to a text.
int ResultRoom(HDC dc, const STRUCT_ANNOTATIONS* annotations) {
  const STRUCT_MARKER_PARAMS marker = ResultParams();
  HFONT font = CreateFontIndirectA(&marker.font);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE plus{};
  GetTextExtentPoint32A(dc, " + ", 3, &plus);
  const int widest = kelt::plot::WidestAnnotationLine(dc, &annotations, 1);
  SelectObject(dc, old);
  DeleteObject(font);
  return widest > 0 ? widest + plus.cx + plus.cy / 2 : 0;
}

// Pixels of the processed run's red trace and title under the boxes of the
// texts the holder drew, looked up in the picture as it was before them.
int ResultsOverTrace(HDC before, const CTileTextOnPlot& holder) {
  int crossed = 0;
  for (int i = 0; i < holder.Count(); ++i) {
    const STRUCT_TILE_TEXT* t = holder.Text(i);
    if (!t || !t->active || (!t->atHome && !t->moved)) continue;
    const int32_t x = t->moved ? t->altX : t->x, y = t->moved ? t->altY : t->y;
    // Upright, the text runs up from its point, its lines side by side to
    // the right; level, it hangs below its point.
    const bool upright = t->draw.rotation == 900;
    const int32_t w = t->width, h = t->height;
    const int32_t x0 = x + 1, x1 = upright ? x + h : x + w, y0 = upright ? y - w + 1 : y + 1, y1 = upright ? y : y + h;
    for (int32_t py = y0; py < y1; ++py)
      for (int32_t px = x0; px < x1; ++px) {
        const COLORREF c = GetPixel(before, px, py);
        crossed += GetRValue(c) >= 200 && GetGValue(c) < 100 && GetBValue(c) < 100;
      }
  }
  return crossed;
}

// The results of slot 0 as tiled texts over its strip; false when one of
// them lies over the trace or its title (before: the picture without them).
bool DrawResultAnnotations(HDC dc, SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sizes, STRUCT_ANNOTATIONS* results,
                           HDC before) {
  STRUCT_ANNOTATIONS* annotations[OVERLAY_SLOTS] = {};
  annotations[0] = results;
  int32_t left, bottom, right, top;
  CTileTextOnPlot holder;
  if (holder.InitHolder() && OPLOT_GetChromatogramArea(o, sizes, 0, &left, &bottom, &right, &top)) {
    STRUCT_MARKER_PARAMS marker = ResultParams();
    OPLOT_AddAnnotationsToTileTextClass(&holder, 0, o, sizes, nullptr, &marker, annotations, 0, 0);
    const double low = o->tail.scales.plotLow[0], high = o->tail.scales.plotHigh[0];
    const double from = o->tail.viewStart, to = o->tail.viewEnd;
    holder.DrawTileLabels(CDC::FromHandle(dc), 0, &marker.font, from, to, low, high, (right - left) / (to - from),
                          (bottom - top) / (high - low), left, right, top, bottom);
    std::printf("  %d result annotations on the processed run's trace\n", holder.Count());
    const int crossed = ResultsOverTrace(before, holder);
    if (crossed == 0) return true;
    std::fprintf(stderr, "kelt_host: result annotations lie over %d pixels of the trace or its title\n", crossed);
  }
  return false;
}

// A user label pointing at the processed run's largest peak and a token
// label on the blank's trace.
void DrawPlotLabels(HDC dc, SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sizes, const sample_overlay::Files& f) {
  CLabelManager* labels = OPLOT_CreateLabelManager();
  if (!labels) return;
  const msfix::DHCompoundTruth* biggest = nullptr;
  for (const auto& c : f.truth.compounds)
    if (!biggest || c.height > biggest->height) biggest = &c;
  const double high = o->tail.scales.plotHigh[0];
  if (biggest) {
    char text[120];
    std::snprintf(text, sizeof text, "Largest peak\r\n%s", biggest->name.c_str());
    const STRUCT_MARKER_PARAMS p = LabelParams(RGB(0, 70, 160));
    double t = 0, v = 0;
    OPLOT_GetInterpolatedValueFromTime(o, 0, biggest->retentionTime, &t, &v);
    // Up and to the left of the peak, clear of the results standing over the peaks before it.
    OPLOT_AddLabel(labels, LABEL_AREA_GROUP_PLOT, 0, &p, text, biggest->retentionTime - 1.3, 0.95 * high, t, v);
  }
  int16_t blank = 0;
  for (int i = 0; i < OVERLAY_SLOTS; ++i)
    if (OverlaySlotPresent(o, i)) blank = static_cast<int16_t>(i);
  const STRUCT_MARKER_PARAMS token = LabelParams(RGB(0, 120, 60));
  OPLOT_AddPlotTokenLabel(labels, o, blank, (o->tail.viewStart + o->tail.viewEnd) / 2, 1, "Blank", &token);
  OPLOT_DefineAreas(labels, o, sizes);
  OPLOT_DrawLabels(labels, o, dc, 0, 0, 0);
  std::printf("  %d plot labels\n", labels->GetLabelCount());
  OPLOT_FreeLabelManager(labels);
}

}  // namespace

int DrawAnnotatedOverlay() {
  sample_overlay::Files f;
  std::string failed, readFrom;
  if (!sample_overlay::MakeFiles(kFolder, &f, &failed, &readFrom)) {
    demo::NotMade(failed, readFrom, "a sample run");
    return 1;
  }
  std::unique_ptr<SVW_OVERLAY, OverlayFree> o(static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY))));
  if (!o || !sample_overlay::Fill(o.get(), f, OVERLAY_MODE_STACKED)) return 1;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 1200, 900);
  HGDIOBJ old = SelectObject(dc, bmp);
  STRUCT_OVER_SIZES sizes;
  std::printf("\nAnnotated overlay:\n");
  STRUCT_ANNOTATIONS* results = MakeResultAnnotations(o.get());
  if (!results) std::fprintf(stderr, "kelt_host: no result annotations\n");
  // The results stand where the peaks' areas would: those are left out.
  bool ok = results && sample_overlay::Draw(dc, o.get(), f, 0, RECT{0, 0, 1199, 899}, 13, &sizes,
                                            ResultRoom(dc, results)) != 0;
  if (ok) {
    // The picture before the results, to look up what they cover.
    HDC before = CreateCompatibleDC(nullptr);
    HBITMAP copy = CreateCompatibleBitmap(dc, 1200, 900);
    HGDIOBJ previous = SelectObject(before, copy);
    BitBlt(before, 0, 0, 1200, 900, dc, 0, 0, SRCCOPY);
    const bool clear = DrawResultAnnotations(dc, o.get(), &sizes, results, before);
    SelectObject(before, previous);
    DeleteObject(copy);
    DeleteDC(before);
    DrawPlotLabels(dc, o.get(), &sizes, f);
    ok = win::gdi::SaveBitmapPng(dc, kPicture) && clear;
  }
  OPLOT_FreeAnnotationStrings(results);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  if (!ok) {
    std::fprintf(stderr, "kelt_host: cannot draw %s\n", kPicture);
    return 1;
  }
  std::printf("  picture: %s (%s)\n", kPicture, win::paths::ToHost(kPicture).c_str());
  return 0;
}
