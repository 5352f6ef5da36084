// The chromatogram preference record and its sub-records.
#include "common/pref_parts.h"

namespace kelt::prefs {
namespace {

// The seven-colour trace palette that the plot colours repeat.
constexpr COLORREF kPalette[7] = {0x008000, 0x0080FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x800080, 0x0000FF};

// Background, axes, then the 20 plot colours: the palette twice and its
// first five.
void FillPlotColors(COLORREF* out /* 23 */, COLORREF last) {
  out[0] = 0xFFFFFF;
  out[1] = 0x000000;
  out[2] = 0x0000FF;
  // With i % 7 wrapping, slots 3 to 21 take palette entries 0–6, then 0–6, then 0–4. For example,
  // i = 9 writes out[12] = kPalette[2].
  for (int i = 0; i < 19; ++i) out[3 + i] = kPalette[i % 7];
  // The caller chooses the final slot: the screen reset passes 0xC0C0C0 and the report reset
  // passes 0x000000.
  out[22] = last;
}

void RepairResultAnnotations(STRUCT_RESULT_ANNOTATIONS& a, const STRUCT_RESULT_ANNOTATIONS& f, FieldRepair& r) {
  a.show = r.Flag(a.show, f.show);
  // Six kind flags are checked, while the reset sets only the first five to 1. The sixth therefore
  // has a factory value of 0, from Zero.
  for (int i = 0; i < 6; ++i) a.kindFlags[i] = r.Flag(a.kindFlags[i], f.kindFlags[i]);
  RepairList(a, f, offsetof(STRUCT_RESULT_ANNOTATIONS, itemCount), 10, 9, r);
  // The factory text size is 300, inside 200–400. A stored 450 falls back to f.textSize, which is
  // 300.
  a.textSize = r.Range(a.textSize, 200, 400, f.textSize);
  RepairMarker(a.marker, f.marker, r);
}

void RepairAMDISAnnotations(STRUCT_AMDIS_ANNOTATIONS& a, const STRUCT_AMDIS_ANNOTATIONS& f, FieldRepair& r) {
  a.show = r.Flag(a.show, f.show);
  a.useELU = r.Flag(a.useELU, f.useELU);
  RepairList(a, f, offsetof(STRUCT_AMDIS_ANNOTATIONS, itemCount1), 11, 10, r);
  RepairList(a, f, offsetof(STRUCT_AMDIS_ANNOTATIONS, itemCount2), 12, 11, r);
  a.textSize = r.Range(a.textSize, 200, 400, f.textSize);
  RepairMarker(a.marker, f.marker, r);
}

void RepairTCHROAnnotations(STRUCT_TCHRO_ANNOTATIONS& a, const STRUCT_TCHRO_ANNOTATIONS& f, FieldRepair& r) {
  a.show = r.Flag(a.show, f.show);
  RepairList(a, f, offsetof(STRUCT_TCHRO_ANNOTATIONS, itemCount), 8, 7, r);
  a.textSize = r.Range(a.textSize, 200, 400, f.textSize);
  RepairMarker(a.marker, f.marker, r);
}

void RepairFeatures(STRUCT_CHRO_FEATURES& c, const STRUCT_CHRO_FEATURES& f, FieldRepair& r) {
  // Only an environment value of exactly 1 lets the research-only drag action count as valid
  // below; any other value treats it as out of range.
  const bool research = GetPrefEnvironment().canShowHalfHeights == 1;
  const int points = c.pointsToAverage;
  c.showExponentScales = r.Flag(c.showExponentScales, f.showExponentScales);
  c.showSegments = r.Flag(c.showSegments, f.showSegments);
  c.showToolbar = r.Flag(c.showToolbar, f.showToolbar);
  // Offers checks the stored averaging count against the offered choices; a count not on offer
  // goes back to the factory value, which the reset sets to 1.
  c.pointsToAverage = r.Keep(Offers(kChroSpectraToAverage, points), c.pointsToAverage, f.pointsToAverage);
  // A drag mode is kept if it is an ordinary offered action, or if it is the research action while
  // research is on. A record saved with the research action, then read where canShowHalfHeights is
  // not 1, falls back to the factory mode.
  const bool drag = Offers(kChroClickDragActions, c.clickDragMode) ||
                    (research && c.clickDragMode == kChroResearchDragAction.value);
  c.clickDragMode = r.Keep(drag, c.clickDragMode, f.clickDragMode);
  c.singleClickMode = r.Keep(Offers(kChroSingleClickActions, c.singleClickMode), c.singleClickMode, f.singleClickMode);
}

void RepairPlotData(STRUCT_CHRO_PLOT_DATA& d, const STRUCT_CHRO_PLOT_DATA& f, FieldRepair& r) {
  d.filterKind = r.Range(d.filterKind, 0, 2, f.filterKind);
  d.smooth = r.Flag(d.smooth, f.smooth);
  // This is a range check, not a flag check, and it runs before smoothingPoints. That order lets
  // sg below read the already-repaired value.
  d.savitzkyGolay = r.Range(d.savitzkyGolay, 0, 1, f.savitzkyGolay);
  // Savitzky-Golay smoothing needs five points at least.
  const bool sg = d.savitzkyGolay == 1;
  // Which smoothing counts are valid depends on sg. With Savitzky-Golay on, the fallback is
  // kLeastSavitzkyGolayCode rather than the factory count of 1, so the repaired pair stays
  // consistent with the filter choice.
  d.smoothingPoints = r.Keep(SmoothingPointsOffered(d.smoothingPoints, sg), d.smoothingPoints,
                             sg ? kLeastSavitzkyGolayCode : f.smoothingPoints);
  d.removeSpikes = r.Flag(d.removeSpikes, f.removeSpikes);
  d.spikeThreshold = r.Range(d.spikeThreshold, kSpikeThreshold.low, kSpikeThreshold.high, f.spikeThreshold);
}

void RepairTitles(STRUCT_CHRO_TITLES& t, const STRUCT_CHRO_TITLES& f, FieldRepair& r) {
  // All four title flags are checked; the reset sets only flags 0 and 1.
  for (int i = 0; i < 4; ++i) t.flags[i] = r.Flag(t.flags[i], f.flags[i]);
  RepairList(t, f, offsetof(STRUCT_CHRO_TITLES, itemCount), 8, 7, r);
}

// These adapters give the typed reset and validate functions the void* signature that RecordKind
// stores.
void ResetRecord(void* record) { KELT_ResetDefChroPrefs(static_cast<STRUCT_CHRO_PREFS*>(record)); }
BOOL ValidateRecord(void* record) { return KELT_ValidateChroPrefs(static_cast<STRUCT_CHRO_PREFS*>(record)); }

const RecordKind& Kind() {
  // As a function-local static, this is built on the first call and shared afterwards. It bundles
  // the record size, section, default record, reset and validate callbacks.
  static const RecordKind kind{sizeof(STRUCT_CHRO_PREFS), kChroSection, &DefaultChroPrefs(), ResetRecord,
                               ValidateRecord, nullptr};
  return kind;
}

}  // namespace

void RepairChroDrawing(STRUCT_CHRO_DRAWING& d, const STRUCT_CHRO_DRAWING& f, FieldRepair& r) {
  d.flag0 = r.Flag(d.flag0, f.flag0);
  d.markersPerCentimetre =
      r.Range(d.markersPerCentimetre, kMarkersPerCentimetre.low, kMarkersPerCentimetre.high, f.markersPerCentimetre);
  RepairMarker(d.signalNoiseMarker, f.signalNoiseMarker, r);
  d.showBCMarkers = r.Flag(d.showBCMarkers, f.showBCMarkers);
  d.showSystemEventMarks = r.Flag(d.showSystemEventMarks, f.showSystemEventMarks);
  d.flag100 = r.Flag(d.flag100, f.flag100);
  d.charactersPerLine =
      r.Range(d.charactersPerLine, kCharactersPerLine.low, kCharactersPerLine.high, f.charactersPerLine);
}

}  // namespace kelt::prefs

using namespace kelt::prefs;

// ---- Sub-records -------------------------------------------------------------

void KELT_ResetChroScreenColorParams(STRUCT_CHRO_SCREEN_COLORS* colors) {
  if (!colors) return;
  // The whole record is cleared first, so every field not set below, including any beyond the 23
  // colours, is zero.
  Zero(colors);
  COLORREF table[23];
  FillPlotColors(table, 0xC0C0C0);
  for (int i = 0; i < 23; ++i) colors->colors[i] = table[i];
  // With FillPlotColors, the result is colours[0] = 0xFFFFFF, colours[1] = 0x000000 and
  // colours[22] = 0xC0C0C0.
  colors->fadeOn = 0;
  colors->fadeKind = 1;
}

// Unlike the screen reset, this does not call Zero, so fields other than the 23 colours keep their
// previous contents.
void KELT_ResetChroRptsColorParams(STRUCT_CHRO_RPTS_COLORS* colors) {
  if (!colors) return;
  COLORREF table[23];
  FillPlotColors(table, 0x000000);
  for (int i = 0; i < 23; ++i) colors->colors[i] = table[i];
}

void KELT_ResetResultAnnotationsParams(STRUCT_RESULT_ANNOTATIONS* ann, const COLORREF* colors,
                                       const LOGFONTA* font) {
  if (!ann) return;
  // The marker is built in a local and copied in after Zero(ann), so the clear cannot wipe it.
  STRUCT_MARKER_PARAMS marker;
  KELT_ResetAnnMarkerParams(&marker, colors, font);
  Zero(ann);
  ann->show = 1;
  for (int i = 0; i < 5; ++i) ann->kindFlags[i] = 1;
  ann->itemCount = 1;
  ann->items[0] = 1;
  ann->textSize = 300;
  ann->marker = marker;
}

void KELT_ResetAMDISAnnotationsParams(STRUCT_AMDIS_ANNOTATIONS* ann, const COLORREF* colors,
                                      const LOGFONTA* font) {
  if (!ann) return;
  STRUCT_MARKER_PARAMS marker;
  // The AMDIS marker defaults are used, with both colours then overridden. Show is left at 0 by
  // Zero, unlike the result and TCHRO annotations.
  KELT_ResetAMDISMarkerParams(&marker, colors, font);
  marker.screenColor = 0xFF0000;
  marker.printColor = 0xFF0000;
  Zero(ann);
  ann->itemCount1 = 1;
  ann->items1[0] = 1;
  ann->itemCount2 = 1;
  ann->items2[0] = 2;
  ann->textSize = 300;
  ann->marker = marker;
}

void KELT_ResetTCHROAnnotationsParams(STRUCT_TCHRO_ANNOTATIONS* ann, const COLORREF* colors,
                                      const LOGFONTA* font) {
  if (!ann) return;
  STRUCT_MARKER_PARAMS marker;
  // The TCHRO annotations reuse the AMDIS marker defaults and override only the screen and print
  // colours.
  KELT_ResetAMDISMarkerParams(&marker, colors, font);
  marker.screenColor = 0x0000FF;
  marker.printColor = 0x0000FF;
  Zero(ann);
  ann->show = 1;
  ann->itemCount = 1;
  ann->items[0] = 4;
  ann->textSize = 300;
  ann->marker = marker;
}

void KELT_ResetChroDrawingParams(STRUCT_CHRO_DRAWING* drawing, const COLORREF* colors, const LOGFONTA* font) {
  if (!drawing) return;
  STRUCT_MARKER_PARAMS marker;
  KELT_ResetSignalNoiseMarkerParams(&marker, colors, font);
  Zero(drawing);
  drawing->flag0 = 1;
  drawing->markersPerCentimetre = 2;
  drawing->signalNoiseMarker = marker;
  drawing->flag100 = 1;
  drawing->charactersPerLine = 40;
}

void KELT_ResetChroFeatureParams(STRUCT_CHRO_FEATURES* f) {
  if (!f) return;
  Zero(f);
  f->showExponentScales = 1;
  f->showSegments = 1;
  f->showToolbar = 1;
  f->pointsToAverage = 1;
}

void KELT_ResetChroPlotDataParams(STRUCT_CHRO_PLOT_DATA* d) {
  if (!d) return;
  Zero(d);
  d->smoothingPoints = 1;
  d->spikeThreshold = 4;
}

void KELT_ResetChroTitleParams(STRUCT_CHRO_TITLES* t) {
  if (!t) return;
  Zero(t);
  t->flags[0] = 1;
  t->flags[1] = 1;
  // Three title items are enabled, in the order 2, 0, 6.
  t->itemCount = 3;
  t->items[0] = 2;
  t->items[1] = 0;
  t->items[2] = 6;
}

void KELT_ResetChroNoiseParams(STRUCT_CHRO_NOISE* noise, const COLORREF* colors, const LOGFONTA* font) {
  if (!noise) return;
  STRUCT_MARKER_PARAMS marker;
  KELT_ResetSignalNoiseMarkerParams(&marker, colors, font);
  Zero(noise);
  noise->signalNoiseMarker = marker;
}

// ---- The record ----------------------------------------------------------------

void KELT_ResetDefChroPrefs(STRUCT_CHRO_PREFS* p) {
  if (!p) return;
  // Zero runs first, so any part whose reset does not touch a field leaves it at 0.
  Zero(p);
  // Labels and markers copy the colours and the font, so those come first.
  KELT_ResetCtrlFontParams(&p->ctrlFont);
  KELT_ResetChroScreenColorParams(&p->colors);
  // This must follow the screen colour reset. Taken earlier, both owner colours would still be 0
  // from Zero; taken here, owner is {0xFFFFFF, 0x000000}.
  const COLORREF owner[2] = {p->colors.colors[0], p->colors.colors[1]};
  // The callees receive a pointer to this local copy of the control font, not to p->ctrlFont.
  const LOGFONTA font = p->ctrlFont;
  KELT_ResetChroLabelParams(&p->label, owner, &font);
  KELT_ResetAxisParams(1, 0, 1, &p->axis1);
  KELT_ResetAxisParams(0, 0, 1, &p->axis0);
  KELT_ResetResultAnnotationsParams(&p->resultAnnotations, owner, &font);
  KELT_ResetAMDISAnnotationsParams(&p->amdisAnnotations, owner, &font);
  KELT_ResetTCHROAnnotationsParams(&p->tchroAnnotations, owner, &font);
  KELT_ResetChroTitleParams(&p->titles);
  KELT_ResetChroDrawingParams(&p->drawing, owner, &font);
  KELT_ResetChroFeatureParams(&p->features);
  KELT_ResetChroPlotDataParams(&p->plotData);
  KELT_ResetChroNoiseParams(&p->noise, owner, &font);
}

BOOL KELT_ValidateChroPrefs(STRUCT_CHRO_PREFS* p) {
  if (!p) return FALSE;
  // A field out of its range goes back to its factory value alone: the
  // user's other settings stay.
  STRUCT_CHRO_PREFS f;
  // Each call to validate builds a full factory record, including font and colours, to serve as
  // the per-field fallback.
  KELT_ResetDefChroPrefs(&f);
  // A single FieldRepair is passed through every sub-record check, so the result at the end
  // reflects all of them.
  FieldRepair r;
  // fadeKind is checked as a flag, and its factory value is 1.
  p->colors.fadeOn = r.Flag(p->colors.fadeOn, f.colors.fadeOn);
  p->colors.fadeKind = r.Flag(p->colors.fadeKind, f.colors.fadeKind);
  RepairLabel(p->label, f.label, r);
  RepairAxis(p->axis0, f.axis0, true, r);
  RepairAxis(p->axis1, f.axis1, true, r);
  RepairResultAnnotations(p->resultAnnotations, f.resultAnnotations, r);
  RepairAMDISAnnotations(p->amdisAnnotations, f.amdisAnnotations, r);
  RepairTCHROAnnotations(p->tchroAnnotations, f.tchroAnnotations, r);
  RepairChroDrawing(p->drawing, f.drawing, r);
  RepairFeatures(p->features, f.features, r);
  RepairPlotData(p->plotData, f.plotData, r);
  RepairTitles(p->titles, f.titles, r);
  // noise.flag0 is repaired against a factory value of 0, since the noise reset never sets it.
  p->noise.flag0 = r.Flag(p->noise.flag0, f.noise.flag0);
  RepairMarker(p->noise.signalNoiseMarker, f.noise.signalNoiseMarker, r);
  // This returns TRUE when FieldRepair reports a repair. An untouched record and a null pointer
  // both give FALSE.
  return r.Repaired() ? TRUE : FALSE;
}

// Reading, writing and taking the current record all use the same Kind() description, so they
// agree on size, reset and validation.
BOOL KELT_ReadDefChroPrefs(STRUCT_CHRO_PREFS* p, const char* section) { return ReadRecord(Kind(), p, section); }

BOOL KELT_WriteDefChroPrefs(const STRUCT_CHRO_PREFS* p, const char* section) {
  return WriteRecord(Kind(), p, section);
}

void KELT_GetCurrDefChroPrefs(STRUCT_CHRO_PREFS* p) {
  TakeCurrent(Kind(), p);
}
