// The general preference record and its sub-records.
#include "common/pref_parts.h"

namespace kelt::prefs {
namespace {

// Holds the general preference record. The reset functions give factory values to the font,
// feature and misc sub-records. Validation sends each out-of-range field back to its own factory
// value. Kind() bundles the record's size, section, defaults and its reset, validate and stamp
// callbacks, and the shared ReadRecord, WriteRecord and TakeCurrent helpers handle this record
// through it.
constexpr int16_t kGlobalFormat = 20;

void RepairFeatures(STRUCT_GLOBAL_FEATURES& c, const STRUCT_GLOBAL_FEATURES& f, FieldRepair& r) {
  const double offset = c.massOffset;
  c.flag0 = r.Flag(c.flag0, f.flag0);
  c.value2 = r.Range(c.value2, 0, 10, f.value2);
  c.greekCharacters = r.Flag(c.greekCharacters, f.greekCharacters);
  // The format word must be exactly 20; any other value becomes the factory 20.
  c.formatWord = r.Keep(c.formatWord == kGlobalFormat, c.formatWord, f.formatWord);
  // The offset stays only between kMassOffsetLow and kMassOffsetHigh, both included; otherwise it
  // takes the factory value, which is 0 because the feature reset zeroes the sub-record and never
  // sets it.
  c.massOffset = r.Keep(offset >= kMassOffsetLow && offset <= kMassOffsetHigh, c.massOffset, f.massOffset);
}

void RepairMisc(STRUCT_GLOBAL_MISC& m, const STRUCT_GLOBAL_MISC& f, FieldRepair& r) {
  m.scientificNotation = r.Flag(m.scientificNotation, f.scientificNotation);
  m.exponentThreshold = r.Range(m.exponentThreshold, 0, 5, f.exponentThreshold);
}

void ResetRecord(void* record) { KELT_ResetDefGlobalPrefs(static_cast<STRUCT_GLOBAL_PREFS*>(record)); }
BOOL ValidateRecord(void* record) { return KELT_ValidateGlobalPrefs(static_cast<STRUCT_GLOBAL_PREFS*>(record)); }
// Records of other formats with the same size are taken as this format.
void StampFormat(void* record) { static_cast<STRUCT_GLOBAL_PREFS*>(record)->features.formatWord = kGlobalFormat; }

const RecordKind& Kind() {
  static const RecordKind kind{sizeof(STRUCT_GLOBAL_PREFS), kGlobalSection, &DefaultGlobalPrefs(), ResetRecord,
                               ValidateRecord, StampFormat};
  return kind;
}

}  // namespace
}  // namespace kelt::prefs

using namespace kelt::prefs;

// ---- Sub-records -------------------------------------------------------------

void KELT_ResetGlobalFontParams(STRUCT_GLOBAL_FONTS* f) {
  if (!f) return;
  Zero(f);
  // The font reset depends on the current environment's general font height, so factory fonts can
  // differ between runs.
  const int16_t height = GetPrefEnvironment().generalFontHeight;
  FillFont(&f->fixedFont, FontKind::Fixed, height);
  FillFont(&f->proportionalFont, FontKind::Proportional, height);
}

void KELT_ResetGlobalFeatureParams(STRUCT_GLOBAL_FEATURES* f) {
  if (!f) return;
  Zero(f);
  f->flag0 = 1;
  f->value2 = 1;
  f->formatWord = kGlobalFormat;
}

// This reset clears nothing first. Called through KELT_ResetDefGlobalPrefs the record is already
// zeroed, but a direct call leaves the sub-record's other fields as they were.
void KELT_ResetGlobalMisc2Params(STRUCT_GLOBAL_MISC* m) {
  if (!m) return;
  m->scientificNotation = 1;
  m->exponentThreshold = 2;
}

// ---- The record ----------------------------------------------------------------

void KELT_ResetDefGlobalPrefs(STRUCT_GLOBAL_PREFS* p) {
  if (!p) return;
  Zero(p);
  KELT_ResetGlobalFontParams(&p->fonts);
  KELT_ResetGlobalFeatureParams(&p->features);
  KELT_ResetGlobalMisc2Params(&p->misc);
}

BOOL KELT_ValidateGlobalPrefs(STRUCT_GLOBAL_PREFS* p) {
  if (!p) return FALSE;
  // A field out of its range goes back to its factory value alone.
  STRUCT_GLOBAL_PREFS f;
  // A fresh factory record is built on each call and supplies the replacement for each repaired
  // field.
  KELT_ResetDefGlobalPrefs(&f);
  FieldRepair r;
  RepairFeatures(p->features, f.features, r);
  RepairMisc(p->misc, f.misc, r);
  // TRUE means at least one field was replaced; FALSE means the record passed unchanged, or p was
  // null.
  return r.Repaired() ? TRUE : FALSE;
}

BOOL KELT_ReadDefGlobalPrefs(STRUCT_GLOBAL_PREFS* p, const char* section) {
  return ReadRecord(Kind(), p, section);
}

BOOL KELT_WriteDefGlobalPrefs(const STRUCT_GLOBAL_PREFS* p, const char* section) {
  return WriteRecord(Kind(), p, section);
}

void KELT_GetCurrDefGlobalPrefs(STRUCT_GLOBAL_PREFS* p) {
  TakeCurrent(Kind(), p);
}
