#pragma once
// The overlay plot control ("KELT_OP") as its hosts see it: its private
// messages (all sent; each answers at once), its child and command ids and
// the records the messages carry. Dialogs that host the control and report
// pages that have it draw need no more than this.
#include <cstddef>
#include <cstdint>

#include "common/kelt_export.h"
#include "common/preference_records.h"
#include "plotengine/overlay.h"
#include "plotengine/plot_layout.h"
#include "win/win_user.h"

class CDC;
struct STRUCT_FILE_BC;
struct STRUCT_TOL_SPT;
struct STRUCT_SPT_PLUS;
struct STRUCT_CHAN_LIST;
struct STRUCT_PLOT_DESCRIPTOR;

#define OPM_NEWPLOTDATA (WM_USER + 20)
#define OPM_NEWTIMERANGE (WM_USER + 21)
#define OPM_NEWPLOTTYPE (WM_USER + 22)
#define OPM_NOPLOTDATA (WM_USER + 23)
#define OPM_PRINTPLOT (WM_USER + 24)
#define OPM_PRINTPLOT_KIND1 (WM_USER + 110)  // the print message of derived kind 1
#define OPM_PRINTPLOT_KIND2 (WM_USER + 203)  // the print message of derived kind 2
#define OPM_EXPORTCHROMATOGRAMTOAMDIS (WM_USER + 81)
#define OPM_DOAMDISDECONVOLUTION (WM_USER + 75)
#define OPM_DOAMDISANALYSIS (WM_USER + 76)
#define OPM_EXPORTCHROMATOGRAMTOTEXTFILE (WM_USER + 82)
#define OPM_LETUSEREDITCHROMATOGRAMPREFERENCES (WM_USER + 79)
#define OPM_SHOWVERSIONDIALOG (WM_USER + 96)
#define OPM_CONTROLTOBITMAP (WM_USER + 516)
#define OPM_CONTROLTOWMFFILE (WM_USER + 517)
#define OPM_CLICKDRAGBITMAPTOCLIPBOARD (WM_USER + 518)
#define OPM_NEWPLOTTEXT (WM_USER + 26)
#define OPM_GETTIMERANGE (WM_USER + 27)
#define OPM_CHANGEONSTATUS (WM_USER + 28)
#define OPM_GETTIMECLICK (WM_USER + 29)
#define OPM_SETMARKERLFROMSPT (WM_USER + 30)
#define OPM_CLEARMARKERL (WM_USER + 31)
#define OPM_SETMARKERRFROMSPT (WM_USER + 32)
#define OPM_CLEARMARKERR (WM_USER + 33)
#define OPM_GETOVERDRAW (WM_USER + 34)
#define OPM_ESCAPETRACKING (WM_USER + 36)
#define OPM_SHOWEXPSCALES (WM_USER + 37)
#define OPM_GETTIMEVALUEOFFSET (WM_USER + 40)
#define OPM_GETRIGHTCLICKPOS (WM_USER + 41)
#define OPM_SETPLOTSCALES (WM_USER + 42)
#define OPM_NEWUSERLABEL (WM_USER + 43)
#define OPM_SHOWTOOLBAR (WM_USER + 44)
#define OPM_GIVEPARENTRIGHTCLICK (WM_USER + 45)
#define OPM_SHOWSEGMENTS (WM_USER + 46)
#define OPM_ISSHOWINGSEGMENTS (WM_USER + 47)
#define OPM_ENABLEHIDEDELETE (WM_USER + 48)
#define OPM_SETANNOTATIONS (WM_USER + 50)
#define OPM_SHOWRESULTANNOTATIONS (WM_USER + 65)
#define OPM_WAITFORNEWDATA (WM_USER + 51)
#define OPM_ADDPLOTLABEL (WM_USER + 52)
#define OPM_SETTHICKPENWIDTH (WM_USER + 53)
#define OPM_SETSCREENSCALEPARAMS (WM_USER + 54)
#define OPM_SETMETASCALEPARAMS (WM_USER + 55)
#define OPM_SETMETAPLOTCOLORS (WM_USER + 56)
#define OPM_SPECIALSIGNALTONOISEFILE (WM_USER + 57)
#define OPM_GETLOCALPREFERENCES (WM_USER + 60)
#define OPM_SETLOCALPREFERENCES (WM_USER + 61)
#define OPM_KEEPPREFERENCES (WM_USER + 62)
#define OPM_NOTIFICATIONSTOSELF (WM_USER + 64)
#define OPM_MULTIPLESPECTRACONTROLS (WM_USER + 66)
#define OPM_GETRIGHTCLICKSPECTRUMINFO (WM_USER + 67)
#define OPM_SETMARKERINFO (WM_USER + 68)
#define OPM_CLEARMARKERINFO (WM_USER + 69)
#define OPM_SETDATAREVIEWMANAGER (WM_USER + 72)
#define OPM_GETNUMBERSPECTRATOAVERAGE (WM_USER + 73)
#define OPM_SETPMTOOLBAR (WM_USER + 74)
#define OPM_GETNEWSPECTRUMINFORMATION (WM_USER + 78)
#define OPM_CLICKDRAGZOOMPLOTMODE (WM_USER + 83)
#define OPM_CLICKDRAGAVERAGESPECTRUMMODE (WM_USER + 84)
#define OPM_CLICKDRAGSIGNAL2NOISEMODE (WM_USER + 85)
#define OPM_CLICKDRAGOFFSETPLOTMODE (WM_USER + 86)
#define OPM_CLICKDRAGINTEGRATEPLOT (WM_USER + 87)
#define OPM_SETTCHRORESULTS (WM_USER + 88)
#define OPM_DISPLAYSETFILE (WM_USER + 89)
#define OPM_DISPLAYCLEARFILE (WM_USER + 90)
#define OPM_DISPLAYSETTIMERANGE (WM_USER + 91)
#define OPM_DISPLAYSETPLOTTYPE (WM_USER + 92)
#define OPM_DISPLAYSETONSTATUS (WM_USER + 93)
#define OPM_DISPLAYNOREPAINT (WM_USER + 94)
#define OPM_GETPLOTTYPE (WM_USER + 95)
#define OPM_CLOSEQUICKINTEGRATIONDIALOG (WM_USER + 97)
#define OPM_OPENQUICKINTEGRATIONDIALOG (WM_USER + 98)
#define OPM_SPECIALDBLCLKFULLTIMERANGE (WM_USER + 99)
#define OPM_OPENQUICKINTEGRATIONDIALOGFORALL (WM_USER + 500)
#define OPM_ENABLEREFERENCEPLOT (WM_USER + 502)
#define OPM_GETNEWREFERENCEPLOT (WM_USER + 503)
#define OPM_TURNONEDITIONSFEATURE (WM_USER + 509)
#define OPM_SINGLECLICKFORAPEX (WM_USER + 515)
#define OPM_SAVEACTIVEASUSERPD (WM_USER + 519)
#define OPM_EDITFILTERING (WM_USER + 520)
#define OPM_UPDATETRANSIENTFILTERING (WM_USER + 523)
#define OPM_GETNEWPD (WM_USER + 527)
#define OPM_GETLASTDATAFILE (WM_USER + 528)
#define OPM_DELETEORPHANSPECTRA (WM_USER + 513)
#define OPM_QUIBGETNEWFILESINDEX (WM_USER + 506)
#define OPM_QUIBGETNEWPDSINDEX (WM_USER + 507)
#define OPM_SIZETIMEEVENTBUTTONS (WM_USER + 514)
#define OPM_LETUSERSETTIMERANGE (WM_USER + 525)
#define OPM_NEWENDTIME (WM_USER + 526)
#define OPM_ADDHORZPLOTLABEL (WM_USER + 529)
#define OPM_CLEARALLLABELSFORPLOT (WM_USER + 530)
#define OPM_ADDTEXTFLAG (WM_USER + 531)
#define OPM_CLEARALLTEXTFLAGS (WM_USER + 532)
#define OPM_LIMITEDDBLCLKFULLTIMERANGE (WM_USER + 533)

// Routes of PostNotification.
#define OPLOT_ROUTE_DEFAULT 0  // self when it handles its own, else the parent
#define OPLOT_ROUTE_PARENT 1   // always the parent
#define OPLOT_ROUTE_BOTH 2     // self (when it handles its own) and the parent

// Click-and-drag modes.
#define OPLOT_DRAG_ZOOM 0
#define OPLOT_DRAG_AVERAGE 1
#define OPLOT_DRAG_NOISE 2
#define OPLOT_DRAG_MOVE 3
#define OPLOT_DRAG_INTEGRATE 4
#define OPLOT_DRAG_CLIPBOARD 5
#define OPLOT_DRAG_TIME_RANGE 6
#define OPLOT_DRAG_LINEARITY 7
// Single-click modes.
#define OPLOT_CLICK_DISPLAY 0
#define OPLOT_CLICK_LIBRARY_SEARCH 1
#define OPLOT_CLICK_TARGET_LIST_SEARCH 2
#define OPLOT_CLICK_EXPORT 3
#define OPLOT_CLICK_NONE 4

#define OPLOT_SLOTS 20
#define OPLOT_IDENTITY_TITLE_SIZE 200
#define OPLOT_QUICKINT_DIALOGS 21
#define OPLOT_PRINT_COLORS 23
#define OPLOT_SCALE_PARAMS_SIZE 34

// Child ids.
#define OPLOT_ID_SCROLL_DOWN 20
#define OPLOT_ID_SCROLL_UP 21
#define OPLOT_ID_HSCROLL 22
#define OPLOT_ID_SLIDER0 40
#define OPLOT_ID_SEGMENTS 70
#define OPLOT_ID_TOOLBAR 80
#define OPLOT_ID_LISTBOX 90
#define OPLOT_ID_EDIT_IONS 100
#define OPLOT_ID_IONS_TEXT 101
#define OPLOT_ID_NAV_INDEX 102
#define OPLOT_ID_RANGE_TEXT 112
#define OPLOT_ID_TE_PROCESS 113
#define OPLOT_ID_TE_CANCEL 114

// Commands the control posts to itself for the arrow and page keys.
#define OPLOT_CMD_NEXT_SPECTRUM 2739
#define OPLOT_CMD_PREVIOUS_SPECTRUM 2740

#pragma pack(push, 1)

// What the control last showed in a slot: new data keeps the slot's labels
// and annotations only while this stays the same.
struct STRUCT_OPLOT_SLOT_IDENTITY {
  uint16_t serial;
  uint16_t plotKind;
  char units[OVERLAY_UNITS_SIZE];
  char title[OPLOT_IDENTITY_TITLE_SIZE];
};

// The file-display record of OPM_DISPLAYSETFILE. The segment-plot pointer
// takes a pointer's width, so the fields after it sit that much later than
// in the 32-bit record.
struct STRUCT_OPLOT_DISPLAY_FILE {
  int16_t useFirstFreeSlot;
  int16_t slot;
  int16_t useDisplayedRange;
  int16_t useGivenRange;
  double rangeStart;
  double rangeEnd;
  int16_t acquiring;
  double expectedEndTime;
  char path[260];
  int16_t plotKind;
  STRUCT_CHAN_LIST chanList;
  STRUCT_MASS_LIST massList;
  int32_t scanFunIndex;
  int16_t plotSubKind;
  STRUCT_SEG_PLOTS* segPlots;
  int16_t unitsGiven;
  char units[21];
  // From here on the fields fill the slot fields of the same meaning; those
  // the overlay has no room for are kept in the control's slot file record.
  char labelText[40];         // 629: put before the slot's title line
  char displayFileName[260];  // 669: shown instead of the data file's path
  char plotText[201];         // 929: the slot's second text
  int16_t versionNumber;      // 1130: "Version %d of %d"
  int16_t versionCount;       // 1132
  char altPath[260];          // 1134: the file spectra come from when the data file has no scans
  int16_t versionPending;     // 1394
  char versionFile[256];      // 1396
  int16_t reference;          // 1652: a reference plot
  int16_t extractedVersion;   // 1654: the slot shows a version extracted from the archive
  int16_t slotValue;          // 1656
};

// What a file-display record says of its slot beyond the overlay's slot
// record: kept per slot, cleared with the slot.
struct STRUCT_OPLOT_SLOT_FILE {
  char altPath[260];
  int16_t versionPending;
  char versionFile[256];
  int16_t slotValue;
};

// WM_USER+531: a vertical line at a time with a short text on one plot.
struct STRUCT_OPLOT_TEXT_FLAG {
  int16_t slot;
  int16_t placement;  // 0 text left of the line, 1 centred, 2 right of it; else line only
  int16_t dashed;
  COLORREF color;
  double time;
  char text[25];
};

// WM_USER+52 and WM_USER+529: a label at a time of a plot, vertical or
// horizontal. The tag is kept with the label; the two colours go into its
// marker parameters.
#define OPLOT_ADD_LABEL_TEXT 3001
struct STRUCT_OPLOT_ADD_LABEL {
  int16_t slot;
  double time;
  int16_t tag;
  COLORREF screenColor;
  COLORREF printColor;
  int16_t reserved;
  char text[OPLOT_ADD_LABEL_TEXT];
  int16_t moveable;
};

// WM_USER+42: scales for a plot; a pair whose low equals its high asks for
// automatic scaling. The second pair is the right scale of the dual mode.
struct STRUCT_OPLOT_SET_SCALES {
  int16_t plot;
  double low1, low2, high1, high2;
};

// One saved scale state.
struct STRUCT_OPLOT_SCALE_STATE {
  int16_t displayMode;
  double start, end;
  OVERLAY_SCALE_BLOCK scales;
};

// WM_USER+40: a moved plot line's offsets.
struct STRUCT_OPLOT_TIME_VALUE_OFFSET {
  int16_t plot;
  double timeOffset;
  double valueOffset;
};

// WM_USER+24: a drawing of the plots into a device context the caller owns
// (a printer or a report page), filled by the caller; the drawing answers
// in drawn, sizes and scales. The context pointer takes a pointer's width,
// so the fields after it sit that much later than in the 32-bit record.
struct STRUCT_OPLOT_PRINT_PLOT {
  CDC* dc;
  int16_t left, bottom, right, top;  // the plot box
  int16_t charWidth, charHeight;
  int16_t markers;                   // also the spectrum markers
  int16_t strip;                     // also the segment strip
  int16_t stripLeft, stripBottom, stripRight, stripTop;
  int16_t drawn;                     // nonzero when the plots were drawn
  STRUCT_OVER_SIZES sizes;           // the geometry of that drawing
  OVERLAY_SCALE_BLOCK scales;        // the vertical scales it used
};

// WM_USER+526: a data file still being acquired has grown to a new end time.
struct STRUCT_OPLOT_NEW_END_TIME {
  char path[260];
  double endTime;
};

// WM_USER+527: the descriptor the edit-ions feature made, handed over with
// its data file and the slot's file. The pointer takes a pointer's width,
// so the texts sit that much later than in the 32-bit record.
struct STRUCT_OPLOT_NEW_PD {
  STRUCT_PLOT_DESCRIPTOR* pd;
  char dataFile[260];
  char path[260];
};

// WM_USER+57: the MS data file that stands in for a slot whose own file
// holds no scans (a detector plot): its spectra, spectrum markers and noise
// come from this file. Copied whole; an empty path means none.
struct STRUCT_SPECIAL_SN_FILE {
  int16_t slot;
  int16_t dataType;
  STRUCT_MASS_LIST massList;
  STRUCT_CHAN_LIST chanList;
  char path[260];
};

#pragma pack(pop)
static_assert(sizeof(STRUCT_SPECIAL_SN_FILE) == 564);
static_assert(offsetof(STRUCT_SPECIAL_SN_FILE, chanList) == 218);
static_assert(offsetof(STRUCT_SPECIAL_SN_FILE, path) == 304);
static_assert(offsetof(STRUCT_OPLOT_NEW_PD, dataFile) == 4 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_NEW_PD, path) == 264 + sizeof(void*) - 4);
static_assert(sizeof(STRUCT_OPLOT_NEW_PD) == 524 + sizeof(void*) - 4);


// One label area of the current drawing: its pixel rectangle and, unless
// hasData is 0, the data rectangle (times t0..t1, values low..high) it spans.
struct STRUCT_OPLOT_LABEL_AREA {
  int16_t id;
  int32_t x, y, width, height;
  int16_t hasData;
  double t0, t1, low, high;
};

// A spectrum marker: where on which plot a spectrum was taken, and the
// trace points of its averaged scans with their background level, as
// drawn. The arrays are common-allocator blocks of pointCount doubles.
struct STRUCT_OPLOT_SPT_MARKER {
  int16_t set;
  double time;                 // minutes
  int16_t slot;
  int16_t pointCount;          // 0: nothing to draw
  double* times;
  double* values;
  double* backgroundValues;    // only with a background definition
  STRUCT_FILE_BC* background;  // owned; null when the spectrum is not corrected
  STRUCT_TOL_SPT* spectrum;    // owned copy
  double markerValue;          // trace value at the spectrum's time
};

#pragma pack(push, 1)
// WM_USER+68 and +69: one marker of a spectrum window; the spectrum stays the sender's.
struct STRUCT_SPT_MARKER_INFO {
  int16_t control;
  int16_t spectrum;
  int16_t slot;
  STRUCT_TOL_SPT* spt;
};
#pragma pack(pop)
static_assert(offsetof(STRUCT_SPT_MARKER_INFO, slot) == 4);
static_assert(offsetof(STRUCT_SPT_MARKER_INFO, spt) == 6);

#pragma pack(push, 1)
// WM_USER+78: the last spectrum made by the control (the record stays the manager's).
struct STRUCT_NEW_SPT_INFO {
  int16_t slot;
  int16_t control;
  int16_t spectrum;
  STRUCT_SPT_PLUS* spt;
};
// WM_USER+67: the right-clicked time and slot and the spectrum chosen for it.
struct STRUCT_RIGHT_CLICK_SPT_INFO {
  double time;
  int16_t slot;
  int16_t control;
  int16_t spectrum;
};
#pragma pack(pop)
static_assert(sizeof(STRUCT_RIGHT_CLICK_SPT_INFO) == 14);
static_assert(offsetof(STRUCT_NEW_SPT_INFO, spt) == 6);
// Context-menu commands: spectrum A into window 0..3, then B.
#define OPLOT_CMD_SPECTRUM_A0 2850

#define OPLOT_SPT_WINDOWS 4
#define OPLOT_SPT_PLACES 2

static_assert(sizeof(STRUCT_OPLOT_SLOT_IDENTITY) == 225);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, path) == 34);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, plotKind) == 294);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, massList) == 382);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, segPlots) == 602);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, unitsGiven) == 606 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, labelText) == 629 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, versionNumber) == 1130 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, versionPending) == 1394 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_DISPLAY_FILE, reference) == 1652 + sizeof(void*) - 4);
static_assert(sizeof(STRUCT_OPLOT_DISPLAY_FILE) == 1658 + sizeof(void*) - 4);
static_assert(sizeof(STRUCT_OPLOT_TIME_VALUE_OFFSET) == 18);
static_assert(sizeof(STRUCT_OPLOT_NEW_END_TIME) == 268);
static_assert(sizeof(STRUCT_OPLOT_TEXT_FLAG) == 43);
static_assert(offsetof(STRUCT_OPLOT_ADD_LABEL, tag) == 10);
static_assert(offsetof(STRUCT_OPLOT_ADD_LABEL, text) == 22);
static_assert(offsetof(STRUCT_OPLOT_ADD_LABEL, moveable) == 3023);
static_assert(sizeof(STRUCT_OPLOT_SET_SCALES) == 34);
static_assert(offsetof(STRUCT_OPLOT_PRINT_PLOT, left) == 4 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_PRINT_PLOT, strip) == 18 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_PRINT_PLOT, drawn) == 28 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_PRINT_PLOT, sizes) == 30 + sizeof(void*) - 4);
static_assert(offsetof(STRUCT_OPLOT_PRINT_PLOT, scales) == 836 + sizeof(void*) - 4);
static_assert(sizeof(STRUCT_OPLOT_PRINT_PLOT) == 1192 + sizeof(void*) - 4);

#define OPLOT_SCALE_HISTORY 5
// Label areas: the drawing, the time strip, left scales, the dual mode's right
// scale, chromatograms, the right-scale chromatogram, unshifted chromatograms.
#define OPLOT_AREA_DRAWING 140
#define OPLOT_AREA_TIME_STRIP 40
#define OPLOT_AREA_LEFT_SCALE 60
#define OPLOT_AREA_RIGHT_SCALE 80
#define OPLOT_AREA_CHROMATOGRAM 100
#define OPLOT_AREA_RIGHT_CHROMATOGRAM 101
#define OPLOT_AREA_UNSHIFTED 120
#define OPLOT_LABEL_AREAS 64
// Toolbar commands of the scales.
#define OPLOT_CMD_FULL_SCALE 2702
#define OPLOT_CMD_VERTICAL_FULL_SCALE 2703
#define OPLOT_CMD_HORIZONTAL_FULL_SCALE 2704
#define OPLOT_CMD_PREVIOUS_SCALES 2705
static_assert(offsetof(STRUCT_OPLOT_TEXT_FLAG, time) == 10);

#define OPLOT_TEXT_FLAGS 20

#pragma pack(push, 1)
// Scale parameters a host hands in for the screen or the metafile drawing,
// taken over as they come and handed to the drawing engine.
struct STRUCT_OPLOT_SCALE_PARAMS {
  uint8_t params[32];
  int16_t value;
};
// The record a named control keeps in "tolview3.ini" (key "Params").
struct STRUCT_OPLOT_KEPT_PREFS {
  int16_t keep;      // 1 in every stored record
  int16_t loaded;    // 0: the record is not taken over when read
  STRUCT_CHRO_PREFS prefs;
  int16_t realTimeUpdateOff;
};
// WM_USER+60 and WM_USER+61.
struct STRUCT_OPLOT_LOCAL_PREFS {
  int16_t keep;
  int16_t loaded;
  STRUCT_CHRO_PREFS prefs;
  COLORREF metaColors[OPLOT_PRINT_COLORS];
  int16_t metaColorsSet;
  STRUCT_OPLOT_SCALE_PARAMS metaScale[2];
  int16_t metaScaleSet;
};
#pragma pack(pop)
static_assert(sizeof(STRUCT_OPLOT_SCALE_PARAMS) == OPLOT_SCALE_PARAMS_SIZE);
static_assert(sizeof(STRUCT_OPLOT_SCALE_PARAMS) == sizeof(STRUCT_AXIS_PARAMS));
static_assert(sizeof(STRUCT_OPLOT_KEPT_PREFS) == 966);
static_assert(offsetof(STRUCT_OPLOT_KEPT_PREFS, realTimeUpdateOff) == 964);
static_assert(sizeof(STRUCT_OPLOT_LOCAL_PREFS) == 1128);
static_assert(offsetof(STRUCT_OPLOT_LOCAL_PREFS, metaColors) == 964);
static_assert(offsetof(STRUCT_OPLOT_LOCAL_PREFS, metaScale) == 1058);
#define OPLOT_NAME_SIZE 36  // the ini section: 35 characters and a zero
