// The spectra preference record and its sub-records.
#include <initializer_list>

#include "common/pref_parts.h"

namespace kelt::prefs {
namespace {

// Each drawing field is passed with its factory value from f, and whatever r.Flag or r.Range hands
// back is stored, so a field that fails its check takes the factory value while the others keep
// their own. The label threshold's bounds come from kLabelThreshold, and the three mode fields
// have small fixed ranges.
void RepairDrawing(STRUCT_SPTS_DRAWING& d, const STRUCT_SPTS_DRAWING& f, FieldRepair& r) {
  d.showStructures = r.Flag(d.showStructures, f.showStructures);
  d.comparisonDisplay = r.Flag(d.comparisonDisplay, f.comparisonDisplay);
  d.overlayAB = r.Flag(d.overlayAB, f.overlayAB);
  d.showDifference = r.Flag(d.showDifference, f.showDifference);
  d.showIonLabels = r.Flag(d.showIonLabels, f.showIonLabels);
  d.showAmplitudes = r.Flag(d.showAmplitudes, f.showAmplitudes);
  d.labelThreshold = r.Range(d.labelThreshold, kLabelThreshold.low, kLabelThreshold.high, f.labelThreshold);
  d.smoothedToReports = r.Flag(d.smoothedToReports, f.smoothedToReports);
  // horizontalMode takes 0 to 2. A stored 3 fails and goes back to the factory 2 set in
  // KELT_ResetSptsDrawingParams, while keepAbsolute and verticalMode take only 0 or 1.
  d.horizontalMode = r.Range(d.horizontalMode, 0, 2, f.horizontalMode);
  d.keepAbsolute = r.Range(d.keepAbsolute, 0, 1, f.keepAbsolute);
  d.verticalMode = r.Range(d.verticalMode, 0, 1, f.verticalMode);
  d.showHalfHeights = r.Flag(d.showHalfHeights, f.showHalfHeights);
}

void RepairFeatures(STRUCT_SPTS_FEATURES& c, const STRUCT_SPTS_FEATURES& f, FieldRepair& r) {
  c.showGainControls = r.Flag(c.showGainControls, f.showGainControls);
  c.transform = r.Range(c.transform, 0, 999, f.transform);
  c.showToolbar = r.Flag(c.showToolbar, f.showToolbar);
  // These mode fields are checked by membership, not by range. Offers asks whether the table of
  // offered actions or formats holds the value, and r.Keep keeps it only when that holds;
  // otherwise the factory value goes in, which is 4 for singleClickMode.
  c.clickDragMode = r.Keep(Offers(kSptsClickDragActions, c.clickDragMode), c.clickDragMode, f.clickDragMode);
  c.singleClickMode = r.Keep(Offers(kSptsSingleClickActions, c.singleClickMode), c.singleClickMode, f.singleClickMode);
  c.pageMode = r.Keep(Offers(kSptsDisplayFormats, c.pageMode), c.pageMode, f.pageMode);
  c.backgroundCorrect = r.Flag(c.backgroundCorrect, f.backgroundCorrect);
}

// The reserved area goes through r.Zeros, then the four flags and the four title lists are each
// checked against the factory titles.
void RepairTitles(STRUCT_SPTS_TITLES& t, const STRUCT_SPTS_TITLES& f, FieldRepair& r) {
  r.Zeros(t.reserved);
  for (int i = 0; i < 4; ++i) t.flags[i] = r.Flag(t.flags[i], f.flags[i]);
  // A list holds at most ten items; a larger count would lead its users
  // past the list.
  for (int l = 0; l < 4; ++l) RepairList(t.lists[l], f.lists[l], 0, 10, 19, r);
}

void RepairProfile(STRUCT_SPTS_PROFILE& p, const STRUCT_SPTS_PROFILE& f, FieldRepair& r) {
  p.smoothProfile = r.Flag(p.smoothProfile, f.smoothProfile);
  p.smoothedTitles = r.Flag(p.smoothedTitles, f.smoothedTitles);
  // searchPoints must lie within 1 to 51 and be odd. 7 and 51 are kept, 8 fails on evenness and 53
  // on range, and either goes back to the factory 7.
  p.searchPoints = r.Keep(!Outside(p.searchPoints, 1, 51) && p.searchPoints % 2 != 0, p.searchPoints, f.searchPoints);
  r.Zeros(p.reserved);
  // Each spare value is kept only while it is zero; any other value is replaced by 0.0, not by a
  // factory field.
  for (int i = 0; i < 4; ++i) p.spare[i] = r.Keep(!NotZero(p.spare[i]), p.spare[i], 0.0);
}

// These adapters have the untyped signatures the record description takes; each casts the record
// back to STRUCT_SPTS_PREFS before calling the exported function.
void ResetRecord(void* record) { KELT_ResetDefSptsPrefs(static_cast<STRUCT_SPTS_PREFS*>(record)); }
BOOL ValidateRecord(void* record) { return KELT_ValidateSptsPrefs(static_cast<STRUCT_SPTS_PREFS*>(record)); }

// The description is built once, on the first call, as a function-local static. The same object
// serves reading, writing and taking the current record below, giving the record's size, section,
// factory record and the reset and validate adapters.
const RecordKind& Kind() {
  static const RecordKind kind{sizeof(STRUCT_SPTS_PREFS), kSptsSection, &DefaultSptsPrefs(), ResetRecord,
                               ValidateRecord, nullptr};
  return kind;
}

// The count is taken from the number of items given, and the items are copied in order from index
// 0; the callers here pass one to ten items.
void SetList(STRUCT_SPTS_TITLE_LIST* list, std::initializer_list<int16_t> items) {
  list->count = static_cast<int16_t>(items.size());
  int i = 0;
  for (int16_t item : items) list->items[i++] = item;
}

}  // namespace
}  // namespace kelt::prefs

using namespace kelt::prefs;

// ---- Sub-records -------------------------------------------------------------

void KELT_ResetSptsScreenColorParams(STRUCT_SPTS_SCREEN_COLORS* c) {
  if (!c) return;
  static constexpr COLORREF kColors[10] = {0xFFFFFF, 0x000000, 0x0000FF, 0x808080, 0x000080,
                                           0x008000, 0x0000FF, 0x00FF00, 0xFF0000, 0x400040};
  // Zeroing first means every field not set below, such as the fade and mark flags checked in
  // KELT_ValidateSptsPrefs, starts at 0.
  Zero(c);
  for (int i = 0; i < 10; ++i) c->colors[i] = kColors[i];
}

void KELT_ResetSptsRptsColorParams(STRUCT_SPTS_RPTS_COLORS* c) {
  if (!c) return;
  // The report colours match the screen colours except in their fourth entry.
  static constexpr COLORREF kColors[10] = {0xFFFFFF, 0x000000, 0x0000FF, 0x808040, 0x000080,
                                           0x008000, 0x0000FF, 0x00FF00, 0xFF0000, 0x400040};
  Zero(c);
  for (int i = 0; i < 10; ++i) c->colors[i] = kColors[i];
}

void KELT_ResetSptsDrawingParams(STRUCT_SPTS_DRAWING* d) {
  if (!d) return;
  Zero(d);
  d->showStructures = 1;
  d->comparisonDisplay = 1;
  d->showIonLabels = 1;
  d->showAmplitudes = 1;
  d->labelThreshold = 25;
  d->smoothedToReports = 1;
  d->horizontalMode = 2;
}

void KELT_ResetSptsFeatureParams(STRUCT_SPTS_FEATURES* f) {
  if (!f) return;
  Zero(f);
  f->showToolbar = 1;
  f->singleClickMode = 4;
  f->backgroundCorrect = 1;
}

void KELT_ResetSptsTitleParams(STRUCT_SPTS_TITLES* t) {
  if (!t) return;
  Zero(t);
  for (int i = 0; i < 4; ++i) t->flags[i] = 1;
  SetList(&t->lists[0], {0});
  SetList(&t->lists[1], {5, 6, 8, 7});
  SetList(&t->lists[2], {1, 17});
  // The fourth list starts with ten items, the most a list may hold.
  SetList(&t->lists[3], {9, 10, 11, 12, 13, 3, 2, 4, 14, 15});
}

void KELT_ResetSptsProfileParams(STRUCT_SPTS_PROFILE* p) {
  if (!p) return;
  Zero(p);
  p->smoothProfile = 1;
  p->searchPoints = 7;
  p->chargeState = 1;
}

// ---- The record ----------------------------------------------------------------

void KELT_ResetDefSptsPrefs(STRUCT_SPTS_PREFS* p) {
  if (!p) return;
  Zero(p);
  KELT_ResetCtrlFontParams(&p->ctrlFont);
  KELT_ResetSptsScreenColorParams(&p->colors);
  // The label's reset takes the first two screen colours and the control font, so the font and
  // colour resets above must run first; it is handed copies held in locals.
  const COLORREF owner[2] = {p->colors.colors[0], p->colors.colors[1]};
  const LOGFONTA font = p->ctrlFont;
  KELT_ResetSptsLabelParams(&p->label, owner, &font);
  KELT_ResetAxisParams(1, 0, 1, &p->axis1);
  KELT_ResetAxisParams(0, 0, 1, &p->axis0);
  KELT_ResetSptsDrawingParams(&p->drawing);
  KELT_ResetSptsFeatureParams(&p->features);
  KELT_ResetSptsTitleParams(&p->titles);
  KELT_ResetSptsProfileParams(&p->profile);
}

// A null record gives FALSE. The factory record f is built fresh and each part of p is checked
// against its factory part. The result is TRUE when r.Repaired() holds, so TRUE means the record
// was changed, not that it was already sound.
BOOL KELT_ValidateSptsPrefs(STRUCT_SPTS_PREFS* p) {
  if (!p) return FALSE;
  // A field out of its range goes back to its factory value alone.
  STRUCT_SPTS_PREFS f;
  KELT_ResetDefSptsPrefs(&f);
  FieldRepair r;
  p->colors.fadeOn = r.Flag(p->colors.fadeOn, f.colors.fadeOn);
  p->colors.fadeMode = r.Flag(p->colors.fadeMode, f.colors.fadeMode);
  p->colors.markMasses = r.Flag(p->colors.markMasses, f.colors.markMasses);
  RepairLabel(p->label, f.label, r);
  RepairAxis(p->axis0, f.axis0, true, r);
  RepairAxis(p->axis1, f.axis1, true, r);
  RepairDrawing(p->drawing, f.drawing, r);
  RepairFeatures(p->features, f.features, r);
  RepairTitles(p->titles, f.titles, r);
  RepairProfile(p->profile, f.profile, r);
  return r.Repaired() ? TRUE : FALSE;
}

BOOL KELT_ReadDefSptsPrefs(STRUCT_SPTS_PREFS* p, const char* section) { return ReadRecord(Kind(), p, section); }

BOOL KELT_WriteDefSptsPrefs(const STRUCT_SPTS_PREFS* p, const char* section) {
  return WriteRecord(Kind(), p, section);
}

void KELT_GetCurrDefSptsPrefs(STRUCT_SPTS_PREFS* p) {
  TakeCurrent(Kind(), p);
}
