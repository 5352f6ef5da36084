// The fields of the preference records, member by member: numbers and
// colours one by one, fonts and texts whole, item lists with their counts.
#include "common/preference_fields.h"

#include <cstddef>

#include "common/preference_records.h"

namespace kelt::prefs {
namespace {

using settings::Fields;

// A member taken whole.
#define WHOLE(T, m) f.push_back({base + offsetof(T, m), sizeof(T::m)})
// An array of separate settings, one field each.
#define EACH(T, m) Each(f, base + offsetof(T, m), sizeof(T::m), sizeof(T::m[0]))
// A list: its count and its items, one field.
#define LIST(T, count, items) \
  f.push_back({base + offsetof(T, count), offsetof(T, items) + sizeof(T::items) - offsetof(T, count)})
// A sub-record, field by field.
#define SUB(T, m, add) add(f, base + offsetof(T, m))

// Adds one field per whole element: size 10 with element 4 gives fields at +0 and +4, and the last
// two bytes get none.
void Each(Fields& f, size_t at, size_t size, size_t element) {
  for (size_t i = 0; i + element <= size; i += element) f.push_back({at + i, element});
}

// Each member becomes its own field at base plus its offset, so the stored record can tell a
// change to one member from a change to another.
void AddAxis(Fields& f, size_t base) {
  using T = STRUCT_AXIS_PARAMS;
  WHOLE(T, shown);
  WHOLE(T, majorTickStyle);
  WHOLE(T, minorTickStyle);
  WHOLE(T, majorTickLength);
  WHOLE(T, minorTickLength);
  WHOLE(T, minMinorSpacing);
  WHOLE(T, minorDivision);
  WHOLE(T, labelMode);
  WHOLE(T, integerSteps);
  WHOLE(T, fixedMajorStep);
  WHOLE(T, fixedMinorStep);
}

// The font is one field, taken whole; the three marker flags are three fields.
void AddMarker(Fields& f, size_t base) {
  using T = STRUCT_MARKER_PARAMS;
  WHOLE(T, transparent);
  WHOLE(T, backColor);
  WHOLE(T, screenColor);
  WHOLE(T, printColor);
  WHOLE(T, fontSource);
  WHOLE(T, font);
  WHOLE(T, angle);
  WHOLE(T, positionMode);
  WHOLE(T, pointerMode);
  WHOLE(T, peakBoxStyle);
  EACH(T, markerFlags);
}

// The nested signal-to-noise marker is added member by member at its own offset inside the
// drawing.
void AddChroDrawing(Fields& f, size_t base) {
  using T = STRUCT_CHRO_DRAWING;
  WHOLE(T, flag0);
  WHOLE(T, markersPerCentimetre);
  SUB(T, signalNoiseMarker, AddMarker);
  WHOLE(T, showBCMarkers);
  WHOLE(T, showSystemEventMarks);
  WHOLE(T, flag100);
  WHOLE(T, charactersPerLine);
}

// first and second are offsets inside the record at base; each axis gets the eleven fields of
// AddAxis.
void AddAxes(Fields& f, size_t base, size_t first, size_t second) {
  AddAxis(f, base + first);
  AddAxis(f, base + second);
}

}  // namespace

// base is where this record starts in the bytes the fields describe, and FieldsOf passes 0.
// Members not named here get no field.
void AddChroPrefsFields(Fields& f, size_t base) {
  using T = STRUCT_CHRO_PREFS;
  WHOLE(T, timeStamp);
  {
    const size_t at = base + offsetof(T, colors);
    using C = STRUCT_CHRO_SCREEN_COLORS;
    // Each screen colour is a field of its own; the two fade settings follow as two more.
    Each(f, at + offsetof(C, colors), sizeof(C::colors), sizeof(COLORREF));
    f.push_back({at + offsetof(C, fadeOn), sizeof(C::fadeOn)});
    f.push_back({at + offsetof(C, fadeKind), sizeof(C::fadeKind)});
  }
  SUB(T, label, AddMarker);
  AddAxes(f, base, offsetof(T, axis0), offsetof(T, axis1));
  WHOLE(T, ctrlFont);
  {
    size_t outer = base;
    // The inner base shadows the record's, so the macros, which read base, measure from this
    // sub-record, while outer keeps the record's start. Each block below repeats this pattern.
    size_t base = outer + offsetof(T, resultAnnotations);
    using A = STRUCT_RESULT_ANNOTATIONS;
    WHOLE(A, show);
    EACH(A, kindFlags);
    // A list is one field, running from its count through the end of its items array, so count and
    // items are stored as one. RepairList likewise replaces them together.
    LIST(A, itemCount, items);
    WHOLE(A, textSize);
    SUB(A, marker, AddMarker);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, amdisAnnotations);
    using A = STRUCT_AMDIS_ANNOTATIONS;
    WHOLE(A, show);
    WHOLE(A, useELU);
    // Each of the two lists is its own field, count together with items.
    LIST(A, itemCount1, items1);
    LIST(A, itemCount2, items2);
    WHOLE(A, textSize);
    SUB(A, marker, AddMarker);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, tchroAnnotations);
    using A = STRUCT_TCHRO_ANNOTATIONS;
    WHOLE(A, show);
    LIST(A, itemCount, items);
    WHOLE(A, textSize);
    SUB(A, marker, AddMarker);
  }
  // The same layout is added for the report record's chroDrawing through AddChroDrawing.
  SUB(T, drawing, AddChroDrawing);
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, features);
    using A = STRUCT_CHRO_FEATURES;
    WHOLE(A, showExponentScales);
    WHOLE(A, showSegments);
    WHOLE(A, showToolbar);
    WHOLE(A, pointsToAverage);
    WHOLE(A, clickDragMode);
    WHOLE(A, singleClickMode);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, plotData);
    using A = STRUCT_CHRO_PLOT_DATA;
    WHOLE(A, filterKind);
    WHOLE(A, smooth);
    WHOLE(A, smoothingPoints);
    WHOLE(A, savitzkyGolay);
    WHOLE(A, removeSpikes);
    WHOLE(A, spikeThreshold);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, titles);
    using A = STRUCT_CHRO_TITLES;
    // The title flags are split per element, while the title list is one field with its count.
    EACH(A, flags);
    LIST(A, itemCount, items);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, noise);
    using A = STRUCT_CHRO_NOISE;
    WHOLE(A, flag0);
    SUB(A, signalNoiseMarker, AddMarker);
  }
}

void AddSptsPrefsFields(Fields& f, size_t base) {
  using T = STRUCT_SPTS_PREFS;
  WHOLE(T, timeStamp);
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, colors);
    using A = STRUCT_SPTS_SCREEN_COLORS;
    EACH(A, colors);
    WHOLE(A, fadeOn);
    WHOLE(A, fadeMode);
    WHOLE(A, markMasses);
  }
  SUB(T, label, AddMarker);
  AddAxes(f, base, offsetof(T, axis0), offsetof(T, axis1));
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, drawing);
    using A = STRUCT_SPTS_DRAWING;
    WHOLE(A, showStructures);
    WHOLE(A, comparisonDisplay);
    WHOLE(A, overlayAB);
    WHOLE(A, showDifference);
    WHOLE(A, showIonLabels);
    WHOLE(A, showAmplitudes);
    WHOLE(A, labelThreshold);
    WHOLE(A, smoothedToReports);
    WHOLE(A, horizontalMode);
    WHOLE(A, keepAbsolute);
    WHOLE(A, verticalMode);
    WHOLE(A, showHalfHeights);
  }
  WHOLE(T, ctrlFont);
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, features);
    using A = STRUCT_SPTS_FEATURES;
    WHOLE(A, showGainControls);
    WHOLE(A, transform);
    WHOLE(A, showToolbar);
    WHOLE(A, clickDragMode);
    WHOLE(A, singleClickMode);
    WHOLE(A, pageMode);
    WHOLE(A, backgroundCorrect);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, titles);
    using A = STRUCT_SPTS_TITLES;
    EACH(A, flags);
    // Each title list is one whole field per STRUCT_SPTS_TITLE_LIST element; its contents are not
    // split further.
    Each(f, base + offsetof(A, lists), sizeof(A::lists), sizeof(STRUCT_SPTS_TITLE_LIST));
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, profile);
    using A = STRUCT_SPTS_PROFILE;
    WHOLE(A, smoothProfile);
    WHOLE(A, smoothedTitles);
    WHOLE(A, searchPoints);
    WHOLE(A, chargeState);
    // Spare slots are still separate fields, one per element.
    EACH(A, spare);
  }
}

void AddReportPrefsFields(Fields& f, size_t base) {
  using T = STRUCT_REPORT_PREFS;
  WHOLE(T, timeStamp);
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, sptsColors);
    using A = STRUCT_SPTS_RPTS_COLORS;
    EACH(A, colors);
    WHOLE(A, markMasses);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, chroColors);
    using A = STRUCT_CHRO_RPTS_COLORS;
    EACH(A, colors);
  }
  // The report record holds two pairs of axes, and each pair is added with AddAxes.
  AddAxes(f, base, offsetof(T, sptsAxis0), offsetof(T, sptsAxis1));
  AddAxes(f, base, offsetof(T, chroAxis0), offsetof(T, chroAxis1));
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, sptsReport);
    using A = STRUCT_SPTS_REPORT_PARAMS;
    EACH(A, flags);
    WHOLE(A, penWidth);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, sptsPlots);
    using A = STRUCT_SPTS_REPORT_PLOTS;
    WHOLE(A, showStructures);
    WHOLE(A, showIonLabels);
    WHOLE(A, showAmplitudes);
    WHOLE(A, labelThreshold);
    WHOLE(A, flag8);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, fonts);
    using A = STRUCT_REPORT_FONTS;
    WHOLE(A, smallSize);
    WHOLE(A, bodySize);
    WHOLE(A, titleSize);
    // Report fonts are taken whole, like every LOGFONT member here.
    WHOLE(A, fixedFont);
    WHOLE(A, variableFont);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, spooler);
    using A = STRUCT_SPOOLER;
    WHOLE(A, value0);
    WHOLE(A, spoolFile);
    WHOLE(A, previewReports);
    WHOLE(A, marginLeft);
    WHOLE(A, marginRight);
    WHOLE(A, marginTop);
    WHOLE(A, marginBottom);
    WHOLE(A, colorPrinting);
    WHOLE(A, orientation);
  }
  SUB(T, chroDrawing, AddChroDrawing);
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, chroReport);
    using A = STRUCT_CHRO_REPORT_PARAMS;
    WHOLE(A, flag0);
    WHOLE(A, flag2);
    WHOLE(A, penWidth);
    // The flags array is split per element, after the three single members.
    EACH(A, flags);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, calCurves);
    using A = STRUCT_CAL_CURVES;
    WHOLE(A, value0);
    EACH(A, spare);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, misc);
    using A = STRUCT_MISC_REPORT;
    WHOLE(A, flag);
  }
}

// Global record: the time stamp, two fonts taken whole, and the features and misc settings, each
// member its own field.
void AddGlobalPrefsFields(Fields& f, size_t base) {
  using T = STRUCT_GLOBAL_PREFS;
  WHOLE(T, timeStamp);
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, fonts);
    using A = STRUCT_GLOBAL_FONTS;
    WHOLE(A, fixedFont);
    WHOLE(A, proportionalFont);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, features);
    using A = STRUCT_GLOBAL_FEATURES;
    WHOLE(A, flag0);
    WHOLE(A, value2);
    WHOLE(A, greekCharacters);
    WHOLE(A, formatWord);
    WHOLE(A, massOffset);
  }
  {
    size_t outer = base;
    size_t base = outer + offsetof(T, misc);
    using A = STRUCT_GLOBAL_MISC;
    WHOLE(A, scientificNotation);
    WHOLE(A, exponentThreshold);
  }
}

#undef WHOLE
#undef EACH
#undef LIST
#undef SUB

}  // namespace kelt::prefs
