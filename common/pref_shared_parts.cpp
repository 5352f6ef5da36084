// Sub-records that several preference records share: fonts, axes, labels
// and markers.
#include <algorithm>
#include <cstring>

#include "common/pref_parts.h"

namespace kelt::prefs {

// Zeroing first matters: the face name is copied without its terminator, so the zeroed array
// supplies it, and every field not set here stays 0. Control and Proportional both get Arial.
// Fixed gets Courier New or Courier, depending on TrueType availability, and the pitch-and-family
// byte differs the same way.
void FillFont(LOGFONTA* font, FontKind kind, int32_t height) {
  Zero(font);
  const bool trueType = GetPrefEnvironment().trueTypeAvailable;
  const char* face = "Arial";
  uint8_t pitch = trueType ? 4 : 18;
  if (kind == FontKind::Fixed) {
    face = trueType ? "Courier New" : "Courier";
    pitch = trueType ? 0x35 : 0x31;
  }
  font->lfHeight = height;
  font->lfWeight = 400;
  font->lfPitchAndFamily = pitch;
  std::memcpy(font->lfFaceName, face, std::strlen(face));
}

// Null colours give given=false. Both colours are copied byte-wise, the second from
// sizeof(COLORREF) bytes on, so a table inside a packed record is read without an aligned load.
OwnerColors TakeOwnerColors(const COLORREF* colors) {
  OwnerColors owner{false, 0, 0};
  if (!colors) return owner;
  owner.given = true;
  std::memcpy(&owner.first, colors, sizeof(COLORREF));
  std::memcpy(&owner.second, reinterpret_cast<const uint8_t*>(colors) + sizeof(COLORREF), sizeof(COLORREF));
  return owner;
}

// Screen axes get tighter limits: tick lengths 0..100 and minor spacing 0..20, against 500 for
// print. A major tick of 150 therefore goes back to its factory value on screen but stays for
// print. integerSteps and the fixed steps are not checked here.
void RepairAxis(STRUCT_AXIS_PARAMS& a, const STRUCT_AXIS_PARAMS& f, bool screen, FieldRepair& r) {
  const long lengthMax = screen ? 100 : 500;
  const long spacingMax = screen ? 20 : 500;
  a.shown = r.Flag(a.shown, f.shown);
  a.majorTickStyle = r.Range(a.majorTickStyle, 0, 3, f.majorTickStyle);
  a.minorTickStyle = r.Range(a.minorTickStyle, 0, 3, f.minorTickStyle);
  a.majorTickLength = r.Range(a.majorTickLength, 0, lengthMax, f.majorTickLength);
  a.minorTickLength = r.Range(a.minorTickLength, 0, lengthMax, f.minorTickLength);
  a.minMinorSpacing = r.Range(a.minMinorSpacing, 0, spacingMax, f.minMinorSpacing);
  a.minorDivision = r.Range(a.minorDivision, 0, 1, f.minorDivision);
  a.labelMode = r.Range(a.labelMode, 0, 3, f.labelMode);
}

namespace {

// The head that labels and markers share.
void RepairAppearance(STRUCT_MARKER_PARAMS& m, const STRUCT_MARKER_PARAMS& f, FieldRepair& r) {
  m.transparent = r.Flag(m.transparent, f.transparent);
  m.fontSource = r.Flag(m.fontSource, f.fontSource);
  m.angle = r.Range(m.angle, 0, 3600, f.angle);
}

}  // namespace

// Labels add position and pointer modes, each 0..2, to the shared head.
void RepairLabel(STRUCT_MARKER_PARAMS& m, const STRUCT_MARKER_PARAMS& f, FieldRepair& r) {
  RepairAppearance(m, f, r);
  m.positionMode = r.Range(m.positionMode, 0, 2, f.positionMode);
  m.pointerMode = r.Range(m.pointerMode, 0, 2, f.pointerMode);
}

// Markers add the peak box style and three separate flags, each 0 or 1.
void RepairMarker(STRUCT_MARKER_PARAMS& m, const STRUCT_MARKER_PARAMS& f, FieldRepair& r) {
  RepairAppearance(m, f, r);
  m.peakBoxStyle = r.Flag(m.peakBoxStyle, f.peakBoxStyle);
  for (int i = 0; i < 3; ++i) m.markerFlags[i] = r.Flag(m.markerFlags[i], f.markerFlags[i]);
}

namespace {

enum class MarkerKind { Annotation, SignalNoise, AMDIS };

// Colours and font are copied out before Zero, so they survive even when they lie inside the label
// being reset. Without owner colours the back is white and the screen colour black; without a font
// the font stays all zero.
void ResetLabel(STRUCT_MARKER_PARAMS* label, const COLORREF* colors, const LOGFONTA* font) {
  if (!label) return;
  const OwnerColors owner = TakeOwnerColors(colors);
  LOGFONTA ownerFont{};
  if (font) std::memcpy(&ownerFont, font, sizeof ownerFont);
  Zero(label);
  label->transparent = 1;
  label->backColor = owner.given ? owner.first : RGB(255, 255, 255);
  label->screenColor = owner.given ? owner.second : RGB(0, 0, 0);
  label->fontSource = 1;
  label->font = ownerFont;
  label->positionMode = 1;
  label->pointerMode = 1;
}

void ResetMarker(STRUCT_MARKER_PARAMS* marker, MarkerKind kind, const COLORREF* colors,
                 const LOGFONTA* font) {
  if (!marker) return;
  const OwnerColors owner = TakeOwnerColors(colors);
  LOGFONTA ownerFont{};
  if (font) {
    std::memcpy(&ownerFont, font, sizeof ownerFont);
    // The marker keeps the owner's font but takes the environment's marker font height.
    ownerFont.lfHeight = GetPrefEnvironment().markerFontHeight;
  }
  Zero(marker);
  marker->transparent = 1;
  marker->fontSource = 1;
  // Owner colours win. Otherwise annotations get a white back and a black screen colour, and the
  // other two kinds get the reverse.
  if (owner.given) {
    marker->backColor = owner.first;
    marker->screenColor = owner.second;
  } else if (kind == MarkerKind::Annotation) {
    marker->backColor = RGB(255, 255, 255);
    marker->screenColor = RGB(0, 0, 0);
  } else {
    marker->backColor = RGB(0, 0, 0);
    marker->screenColor = RGB(255, 255, 255);
  }
  marker->font = ownerFont;
  // Only signal-to-noise markers stay unrotated, and only annotation markers get the peak box.
  marker->angle = kind == MarkerKind::SignalNoise ? 0 : 900;
  marker->peakBoxStyle = kind == MarkerKind::Annotation ? 1 : 0;
}

}  // namespace
}  // namespace kelt::prefs

using namespace kelt::prefs;

void KELT_ResetCtrlFontParams(LOGFONTA* font) {
  if (font) FillFont(font, FontKind::Control, GetPrefEnvironment().markerFontHeight);
}

// The second argument is ignored. Every value set here lies inside the ranges RepairAxis checks
// for the same screen setting, so a reset axis passes the check.
void KELT_ResetAxisParams(int16_t axisFlag, int16_t /*unused*/, int16_t screen, STRUCT_AXIS_PARAMS* axis) {
  if (!axis) return;
  Zero(axis);
  axis->shown = 1;
  if (screen) {
    // Tick lengths follow the display's text height; kept inside the range
    // the check accepts, so that a reset record is always valid.
    const int32_t text = GetPrefEnvironment().displayTextHeight;
    // A text height of 30 gives ticks of 15 and 7; 300 gives 150, clamped to 100, and 75; zero or
    // a negative height falls back to 20 and 10.
    axis->majorTickLength = static_cast<int16_t>(text > 0 ? std::clamp(text / 2, 0, 100) : 20);
    axis->minorTickLength = static_cast<int16_t>(text > 0 ? std::clamp(text / 4, 0, 100) : 10);
    axis->minMinorSpacing = axisFlag ? 5 : 4;
  } else {
    // The print values 300 and 100, and the spacing of 100 or 120, stay under the print limit of
    // 500.
    axis->majorTickLength = 300;
    axis->minorTickLength = 100;
    axis->minMinorSpacing = axisFlag ? 100 : 120;
  }
}

// Both label kinds share ResetLabel.
void KELT_ResetSptsLabelParams(STRUCT_MARKER_PARAMS* label, const COLORREF* colors, const LOGFONTA* font) {
  ResetLabel(label, colors, font);
}

void KELT_ResetChroLabelParams(STRUCT_MARKER_PARAMS* label, const COLORREF* colors, const LOGFONTA* font) {
  ResetLabel(label, colors, font);
}

void KELT_ResetAnnMarkerParams(STRUCT_MARKER_PARAMS* marker, const COLORREF* colors, const LOGFONTA* font) {
  ResetMarker(marker, MarkerKind::Annotation, colors, font);
}

void KELT_ResetSignalNoiseMarkerParams(STRUCT_MARKER_PARAMS* marker, const COLORREF* colors,
                                       const LOGFONTA* font) {
  ResetMarker(marker, MarkerKind::SignalNoise, colors, font);
}

void KELT_ResetAMDISMarkerParams(STRUCT_MARKER_PARAMS* marker, const COLORREF* colors, const LOGFONTA* font) {
  ResetMarker(marker, MarkerKind::AMDIS, colors, font);
}
