// The report preference record and its sub-records.
#include <cstring>

#include "common/pref_parts.h"
#include "orvik32/orvik32.h"

namespace kelt::prefs {
namespace {

// Each repair helper checks the live sub-record c against its factory copy f, field by field,
// through the shared FieldRepair r, whose Repaired() becomes the validator's result. The five
// flags are checked by index, each against the factory flag at the same index.
void RepairSpectraReport(STRUCT_SPTS_REPORT_PARAMS& c, const STRUCT_SPTS_REPORT_PARAMS& f, FieldRepair& r) {
  c.penWidth = r.Range(c.penWidth, kPenWidth.low, kPenWidth.high, f.penWidth);
  r.Zeros(c.reserved);
  for (int i = 0; i < 5; ++i) c.flags[i] = r.Flag(c.flags[i], f.flags[i]);
}

void RepairSpectraPlots(STRUCT_SPTS_REPORT_PLOTS& p, const STRUCT_SPTS_REPORT_PLOTS& f, FieldRepair& r) {
  p.showStructures = r.Flag(p.showStructures, f.showStructures);
  p.showIonLabels = r.Flag(p.showIonLabels, f.showIonLabels);
  p.showAmplitudes = r.Flag(p.showAmplitudes, f.showAmplitudes);
  p.labelThreshold = r.Range(p.labelThreshold, kLabelThreshold.low, kLabelThreshold.high, f.labelThreshold);
  p.flag8 = r.Flag(p.flag8, f.flag8);
  r.Zeros(p.reserved);
}

// The three point sizes must lie between 0 and 1200; the two font descriptions are not checked
// here.
void RepairFonts(STRUCT_REPORT_FONTS& c, const STRUCT_REPORT_FONTS& f, FieldRepair& r) {
  c.smallSize = r.Range(c.smallSize, 0, 1200, f.smallSize);
  c.bodySize = r.Range(c.bodySize, 0, 1200, f.bodySize);
  c.titleSize = r.Range(c.titleSize, 0, 1200, f.titleSize);
}

// A spool file that no longer exists is forgotten without counting as a
// fault; a path with no terminator within its field is a fault.
void RepairSpooler(STRUCT_SPOOLER& s, const STRUCT_SPOOLER& f, FieldRepair& r) {
  const size_t length = strnlen(s.spoolFile, sizeof s.spoolFile);
  // A length equal to the field size means no terminator was found, and that is the condition
  // handed to Block. The existence check below runs only on a terminated, non-empty path, so
  // FileExists never reads past the field.
  r.Block(length < sizeof s.spoolFile, s.spoolFile, f.spoolFile);
  if (length > 0 && length < sizeof s.spoolFile && !FileExists(s.spoolFile))
    std::memset(s.spoolFile, 0, sizeof s.spoolFile);
  s.previewReports = r.Flag(s.previewReports, f.previewReports);
  s.marginLeft = r.Range(s.marginLeft, kPageMargin.low, kPageMargin.high, f.marginLeft);
  s.marginRight = r.Range(s.marginRight, kPageMargin.low, kPageMargin.high, f.marginRight);
  s.marginTop = r.Range(s.marginTop, kPageMargin.low, kPageMargin.high, f.marginTop);
  s.colorPrinting = r.Flag(s.colorPrinting, f.colorPrinting);
  // The orientation accepts 0, 1 or 2.
  s.orientation = r.Range(s.orientation, 0, 2, f.orientation);
}

void RepairChroReport(STRUCT_CHRO_REPORT_PARAMS& c, const STRUCT_CHRO_REPORT_PARAMS& f, FieldRepair& r) {
  c.flag0 = r.Flag(c.flag0, f.flag0);
  c.flag2 = r.Flag(c.flag2, f.flag2);
  c.penWidth = r.Range(c.penWidth, kPenWidth.low, kPenWidth.high, f.penWidth);
  for (int i = 0; i < 9; ++i) c.flags[i] = r.Flag(c.flags[i], f.flags[i]);
}

void RepairCalCurves(STRUCT_CAL_CURVES& c, const STRUCT_CAL_CURVES& f, FieldRepair& r) {
  c.value0 = r.Range(c.value0, kPenWidth.low, kPenWidth.high, f.value0);
  r.Zeros(c.reserved);
  // Each spare value is examined for being zero, with 0.0 given as the value to fall back to.
  for (int i = 0; i < 4; ++i) c.spare[i] = r.Keep(!NotZero(c.spare[i]), c.spare[i], 0.0);
}

// Adapters from the untyped record pointer that RecordKind stores to the typed reset and validate
// calls.
void ResetRecord(void* record) { KELT_ResetDefReportPrefs(static_cast<STRUCT_REPORT_PREFS*>(record)); }
BOOL ValidateRecord(void* record) { return KELT_ValidateReportPrefs(static_cast<STRUCT_REPORT_PREFS*>(record)); }

const RecordKind& Kind() {
  // Built once on first use and shared by reading, writing and taking the current record. It
  // carries the record size, section, factory defaults and the two adapters.
  static const RecordKind kind{sizeof(STRUCT_REPORT_PREFS), kReportSection, &DefaultReportPrefs(), ResetRecord,
                               ValidateRecord, nullptr};
  return kind;
}

}  // namespace
}  // namespace kelt::prefs

using namespace kelt::prefs;

// ---- Sub-records -------------------------------------------------------------

void KELT_ResetSpectraReportParams(STRUCT_SPTS_REPORT_PARAMS* r) {
  if (!r) return;
  // Each reset zeroes its whole sub-record first, so any field not set below it stays 0.
  Zero(r);
  for (int i = 0; i < 5; ++i) r->flags[i] = 1;
  r->penWidth = 25;
}

void KELT_ResetSpectraReportPlots(STRUCT_SPTS_REPORT_PLOTS* p) {
  if (!p) return;
  Zero(p);
  p->showStructures = 1;
  p->showIonLabels = 1;
  p->showAmplitudes = 1;
  p->labelThreshold = 5;
}

void KELT_ResetReportFontParams(STRUCT_REPORT_FONTS* f) {
  if (!f) return;
  Zero(f);
  // The factory sizes 364, 464 and 664 lie inside the 0-1200 range that RepairFonts enforces, so a
  // reset record passes that check unchanged.
  f->smallSize = 364;
  f->bodySize = 464;
  f->titleSize = 664;
  FillFont(&f->fixedFont, FontKind::Fixed, 0);
  FillFont(&f->variableFont, FontKind::Proportional, 0);
}

void KELT_ResetSpoolerParams(STRUCT_SPOOLER* s) {
  if (!s) return;
  Zero(s);
  s->previewReports = 1;
  s->marginTop = 1;
  s->marginBottom = 1;
  s->colorPrinting = 1;
}

void KELT_ResetChroReportParams(STRUCT_CHRO_REPORT_PARAMS* r) {
  if (!r) return;
  Zero(r);
  r->flag0 = 1;
  r->penWidth = 25;
}

void KELT_ResetCalCurvesParams(STRUCT_CAL_CURVES* c) {
  if (!c) return;
  Zero(c);
  c->value0 = 20;
}

void KELT_ResetMiscReportParams(STRUCT_MISC_REPORT* m) {
  if (m) m->flag = 0;
}

// ---- The record ----------------------------------------------------------------

void KELT_ResetDefReportPrefs(STRUCT_REPORT_PREFS* p) {
  if (!p) return;
  // The whole record is zeroed before the sub-resets run, so parts with no reset of their own stay
  // zero. The two axes of each kind differ only in the first argument: 1 for the Axis1 fields and
  // 0 for the Axis0 ones.
  Zero(p);
  KELT_ResetReportFontParams(&p->fonts);
  KELT_ResetSptsRptsColorParams(&p->sptsColors);
  KELT_ResetChroRptsColorParams(&p->chroColors);
  KELT_ResetAxisParams(1, 0, 0, &p->sptsAxis1);
  KELT_ResetAxisParams(0, 0, 0, &p->sptsAxis0);
  KELT_ResetAxisParams(1, 0, 0, &p->chroAxis1);
  KELT_ResetAxisParams(0, 0, 0, &p->chroAxis0);
  KELT_ResetSpectraReportParams(&p->sptsReport);
  KELT_ResetSpectraReportPlots(&p->sptsPlots);
  KELT_ResetSpoolerParams(&p->spooler);
  KELT_ResetChroDrawingParams(&p->chroDrawing, nullptr, nullptr);
  KELT_ResetChroReportParams(&p->chroReport);
  KELT_ResetCalCurvesParams(&p->calCurves);
  KELT_ResetMiscReportParams(&p->misc);
}

BOOL KELT_ValidateReportPrefs(STRUCT_REPORT_PREFS* p) {
  if (!p) return FALSE;
  // A field out of its range goes back to its factory value alone.
  STRUCT_REPORT_PREFS f;
  // A freshly reset record f supplies the replacement for every field that fails its check.
  KELT_ResetDefReportPrefs(&f);
  FieldRepair r;
  p->sptsColors.markMasses = r.Flag(p->sptsColors.markMasses, f.sptsColors.markMasses);
  RepairAxis(p->sptsAxis0, f.sptsAxis0, false, r);
  RepairAxis(p->sptsAxis1, f.sptsAxis1, false, r);
  RepairAxis(p->chroAxis0, f.chroAxis0, false, r);
  RepairAxis(p->chroAxis1, f.chroAxis1, false, r);
  RepairSpectraReport(p->sptsReport, f.sptsReport, r);
  RepairSpectraPlots(p->sptsPlots, f.sptsPlots, r);
  RepairFonts(p->fonts, f.fonts, r);
  RepairSpooler(p->spooler, f.spooler, r);
  RepairChroDrawing(p->chroDrawing, f.chroDrawing, r);
  RepairChroReport(p->chroReport, f.chroReport, r);
  RepairCalCurves(p->calCurves, f.calCurves, r);
  p->misc.flag = r.Flag(p->misc.flag, f.misc.flag);
  // The result is the FieldRepair verdict over all the sub-records checked above.
  return r.Repaired() ? TRUE : FALSE;
}

BOOL KELT_ReadDefReportPrefs(STRUCT_REPORT_PREFS* p, const char* section) {
  // The record kind carries the size, defaults and validator, and section is passed on unchanged
  // to choose where the record is read from.
  return ReadRecord(Kind(), p, section);
}

BOOL KELT_WriteDefReportPrefs(const STRUCT_REPORT_PREFS* p, const char* section) {
  return WriteRecord(Kind(), p, section);
}

void KELT_GetCurrDefReportPrefs(STRUCT_REPORT_PREFS* p) {
  TakeCurrent(Kind(), p);
}
