#pragma once
// The spectrum control ("KELT_Spt") as its hosts see it: its private
// SPTM_* messages (all sent; each answers at once), the notification codes
// it sends its parent, its ids and modes and the records the messages
// carry. Dialogs that host the control and report makers that have it draw
// need no more than this.
#include <cstddef>
#include <cstdint>

#include "common/preference_records.h"
#include "quorna/quorna.h"
#include "spectra/spectrum_managers.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/spectrum_record.h"
#include "win/win_types.h"
#include "win/win_user.h"

class CDC;

// ---- Private messages (all sent; each answers at once) ----------------------
#define SPTM_NODATA (WM_USER + 21)
#define SPTM_PRINT (WM_USER + 22)
#define SPTM_PLUSDATA (WM_USER + 23)
// Fills the caller's record with a copy of the difference; its difference
// pairs (diffSpt) are the caller's own, freed with DIFF_Free.
#define SPTM_GETDIFFERENCESPECTRUM (WM_USER + 24)
#define SPTM_SETSHOWDIFFERENCEMODE (WM_USER + 25)
#define SPTM_GETMASSRANGE (WM_USER + 26)
#define SPTM_GETVERTRANGES (WM_USER + 27)
#define SPTM_ESCAPETRACKING (WM_USER + 28)
#define SPTM_NEWUSERLABEL (WM_USER + 31)
#define SPTM_GETSPTCOUNT (WM_USER + 32)
#define SPTM_DISPLAYCOMPARISON (WM_USER + 33)
#define SPTM_PREVENTDELETES (WM_USER + 34)
#define SPTM_SHOWTOOLBAR (WM_USER + 35)
#define SPTM_SHOWSPECTRUM (WM_USER + 36)
#define SPTM_FIXMASSRANGE (WM_USER + 37)
#define SPTM_SETSCREENSCALEPARAMS (WM_USER + 54)
#define SPTM_SETMETASCALEPARAMS (WM_USER + 55)
#define SPTM_SETMETAPLOTCOLORS (WM_USER + 56)
#define SPTM_SHOWDIFFSPTFULLSCALE (WM_USER + 57)
#define SPTM_GETLOCALPREFERENCES (WM_USER + 58)
#define SPTM_SETLOCALPREFERENCES (WM_USER + 59)
#define SPTM_KEEPPREFERENCES (WM_USER + 60)
#define SPTM_LIVESPECTRUMEX (WM_USER + 62)
#define SPTM_SPECTRUMREQUEST (WM_USER + 64)
#define SPTM_SETMODULEWINDOWMODE (WM_USER + 65)
#define SPTM_CLOSEDCENTROIDDIALOG (WM_USER + 66)
#define SPTM_MAKECENTROIDSPECTRUM (WM_USER + 67)
#define SPTM_SPTPLUSDATA (WM_USER + 68)
#define SPTM_SETNAMEOFCONTROL (WM_USER + 70)
// A null manager detaches the one attached, so a host can destroy it.
#define SPTM_SETDATAREVIEWMANAGER (WM_USER + 72)
#define SPTM_GETUSEBACKGROUNDCORRECTIONSTATUS (WM_USER + 73)
#define SPTM_LETUSEREDITSPECTRUM (WM_USER + 74)
#define SPTM_MAKECENTROIDSPECTRUMFROMPROFILESPECTRUM (WM_USER + 75)
#define SPTM_PRINTSPECTRUM (WM_USER + 76)
#define SPTM_SENDSPECTRUMTONIST (WM_USER + 77)
#define SPTM_PUTSPECTRUMINTOTEXTFILE (WM_USER + 78)
#define SPTM_CHANGEBACKGROUNDCORRECTEDSPECTRASTATUS (WM_USER + 79)
#define SPTM_CHANGEPAGEMODE (WM_USER + 80)
#define SPTM_LETUSEREDITSPECTRAPREFERENCES (WM_USER + 81)
#define SPTM_CHANGENEWSPTHORZMASSRANGEMODE (WM_USER + 82)
#define SPTM_CHANGENEWSPTVERTRANGEMODE (WM_USER + 83)
#define SPTM_CLOSESELCHROPLOTDLG (WM_USER + 84)
#define SPTM_GETSPECTRUMPOINTER (WM_USER + 85)
#define SPTM_GETINPUTSPECTRUMPOINTER (WM_USER + 86)
#define SPTM_SETNISTCOMPARISONPARAMS (WM_USER + 87)
#define SPTM_SETBOUNDARIES (WM_USER + 88)
#define SPTM_NEWACTIVEINDEX (WM_USER + 89)
#define SPTM_ISSPTDISPLAYED (WM_USER + 90)
#define SPTM_GETREALSPTFROMDIFFSPT (WM_USER + 91)
#define SPTM_SENDBITMAPOFWINDOWTOCLIPBOARD (WM_USER + 92)
#define SPTM_CLOSESELSPTSPLOTDLG (WM_USER + 93)
#define SPTM_UPDATEFROMSELSPTSPLOTDLG (WM_USER + 94)
#define SPTM_GETNEWMASSLIMITS (WM_USER + 95)
#define SPTM_SETNEWMASSLIMITS (WM_USER + 96)
#define SPTM_CONTROLTOBIPMAP (WM_USER + 97)
#define SPTM_CONTROLTOWMFFILE (WM_USER + 98)
#define SPTM_SHOWALLPLOTS (WM_USER + 99)
#define SPTM_PRESSAVERAGETBBUTTON (WM_USER + 100)
#define SPTM_GETALLRANGEINFO (WM_USER + 101)
#define SPTM_SETALLRANGEINFO (WM_USER + 102)
#define SPTM_GETMSMSSTEP (WM_USER + 103)
#define SPTM_GETNEWPD (WM_USER + 104)
#define SPTM_GIVENEWPD (WM_USER + 105)
#define SPTM_ENABLEEXPORTTOCOMPOUNDTABLE (WM_USER + 106)

// ---- Notification codes (WM_COMMAND to the parent) ---------------------------
#define SPTN_DELETED_A 1
#define SPTN_DELETED_B 2
#define SPTN_HIDDEN_A 3
#define SPTN_HIDDEN_B 4
#define SPTN_HIDDEN_DIFF 5
#define SPTN_SHOWN_ALL 6
#define SPTN_PREFS_CHANGED 7
#define SPTN_ACTIVE_CHANGED 8
#define SPTN_LIBRARY_SEARCH_A 9
#define SPTN_LIBRARY_SEARCH_B 10
#define SPTN_LIBRARY_SEARCH_DIFF 11
#define SPTN_LIST_SEARCH_A 12
#define SPTN_LIST_SEARCH_B 13
#define SPTN_LIST_SEARCH_DIFF 14
#define SPTN_LIST_FILE_A 15
#define SPTN_LIST_FILE_B 16
#define SPTN_NEW_SPECTRA 17
#define SPTN_EXPORTED 18
#define SPTN_EXPORT_A 19
#define SPTN_EXPORT_B 20
#define SPTN_EDITED_A 21
#define SPTN_EDITED_B 22
#define SPTN_SELECT_MASS_LIST 23
#define SPTN_MAXIMISED 24
#define SPTN_RESTORED 25
#define SPTN_NEW_MASS_LIMITS 27
#define SPTN_DATA_REVIEW_PRINT 28
#define SPTN_AVERAGE_ON 29
#define SPTN_AVERAGE_OFF 30
#define SPTN_MSMS_STEP 31
#define SPTN_NEW_PD 32
#define SPTN_ADD_COMPOUND_A 33
#define SPTN_ADD_COMPOUND_B 34

// ---- Child ids and commands ------------------------------------------------------
#define SPT_ID_INFO 12345
#define SPT_ID_HSCROLL 44
#define SPT_ID_DOWN 22
#define SPT_ID_UP 33
#define SPT_ID_SLIDER0 50
#define SPT_ID_TOOLBAR 60
#define SPT_CMD_FULL_SCALE 8002
#define SPT_CMD_SET_DRAG_ZOOM 8013
#define SPT_CMD_SET_DRAG_CHROMATOGRAM 8014
#define SPT_CMD_SET_DRAG_BITMAP 8015
#define SPT_CMD_HORZ_AUTOSCALE 8017
#define SPT_CMD_HORZ_LEARN 8018
#define SPT_CMD_HORZ_FIXED 8019
#define SPT_CMD_VERT_AUTOSCALE 8021
#define SPT_CMD_VERT_FIXED 8022
#define SPT_CMD_PAGE_PLOT 8023
#define SPT_CMD_SHOW_PREVIOUS 8035
#define SPT_CMD_HIDE_A 8107
#define SPT_CMD_DELETE_A 8110
#define SPT_CMD_SHOW_ALL 8210
#define SPT_TIMER_CLIPBOARD 42

#define SPT_SLOTS 3
#define SPT_NAME_SIZE 10
#define SPT_MASS_LIST_SIZE 214
#define SPT_COMPARISON_SIZE 36
#define SPT_BOUNDARIES_SIZE 22
#define SPT_CENTROID_PARAMS_SIZE 74
#define SPT_HISTORY 5

enum SptWindowMode : int16_t { SPT_WINDOW_PLAIN = 0, SPT_WINDOW_DATA_REVIEW = 1, SPT_WINDOW_MODULE = 2, SPT_WINDOW_MODULE3 = 3 };
enum SptClickDragMode : int16_t { SPT_DRAG_ZOOM = 0, SPT_DRAG_CHROMATOGRAM = 1, SPT_DRAG_BITMAP = 2 };
enum SptSingleClickMode : int16_t {
  SPT_CLICK_LIBRARY_SEARCH = 0,
  SPT_CLICK_LIST_SEARCH = 1,
  SPT_CLICK_EXPORT = 2,
  SPT_CLICK_SELECT_MASS = 3,
  SPT_CLICK_NO_ACTION = 4
};
enum SptPageMode : int16_t {
  SPT_PAGE_PLOT = 0,
  SPT_PAGE_IONS = 1,
  SPT_PAGE_INFORMATION = 2,
  SPT_PAGE_COMPARISON = 3,
  SPT_PAGE_PICTURE_A = 4,
  SPT_PAGE_PICTURE_B = 5
};
enum SptHorzScaleMode : int16_t { SPT_HORZ_LEARN = 0, SPT_HORZ_FIXED = 1, SPT_HORZ_AUTOSCALE = 2 };
enum SptVertScaleMode : int16_t { SPT_VERT_AUTOSCALE = 0, SPT_VERT_FIXED = 1 };
enum SptMouseArea : int16_t { SPT_AREA_NONE = 0, SPT_AREA_VERT = 1, SPT_AREA_HORZ = 2, SPT_AREA_PLOT = 3 };

#pragma pack(push, 1)

// SPTM_PLUSDATA: spectra embedded in the record; the control copies them.
struct STRUCT_CCSPT_PLUS_DATA {
  int16_t aPresent;
  STRUCT_SPT_PLUS a;
  int16_t bPresent;
  STRUCT_SPT_PLUS b;
  int16_t aHidden;
  int16_t bHidden;
  int16_t differenceHidden;
  int16_t options[5];
};

// SPTM_PRINT.
struct STRUCT_CCSPT_PRINT {
  CDC* dc;
  int16_t skipA, skipB, skipDifference;
  int16_t left, top, right, bottom;
  int16_t charWidth, charHeight;
};

// SPTM_GETLOCALPREFERENCES / SPTM_SETLOCALPREFERENCES.
struct STRUCT_CCSPT_LOCAL_PREFS {
  uint16_t keep;
  uint16_t stored;
  STRUCT_SPTS_PREFS prefs;
  STRUCT_AXIS_PARAMS printVert;
  STRUCT_AXIS_PARAMS printHorz;
  int16_t printScalesSet;
  STRUCT_SPTS_RPTS_COLORS printColors;
  int16_t printColorsSet;
};

// SPTM_GETALLRANGEINFO / SPTM_SETALLRANGEINFO.
struct STRUCT_CCSPT_RANGES {
  double massLow, massHigh;
  double fullLow, fullHigh;
  double vertMin[SPT_SLOTS];
  double vertMax[SPT_SLOTS];
  double lastBase[SPT_SLOTS];
};

// SPTM_GETVERTRANGES: (maximum, minimum) for A, B and the difference.
struct STRUCT_CCSPT_VERT_RANGES {
  double maxMin[SPT_SLOTS][2];
};

// SPTM_SETNISTCOMPARISONPARAMS: a library search's parameters and match values.
struct STRUCT_CCSPT_SEARCH_PARAMS {
  int16_t filled;
  int32_t mode;           // 'Q' quick, 'S' simple, 'H' hybrid, 'L' loss, other normal
  int32_t molecularWeight;
  int32_t reverseSearch;
  int32_t lowMz;
  int32_t highMz;
  int32_t minIntensity;
  int16_t matchPresent;
  int32_t forwardMatch;
  int32_t reverseMatch;
};

// SPTM_GETNEWPD / SPTM_GIVENEWPD: the block passes with the record.
struct STRUCT_CCSPT_NEW_PD {
  void* block;
  char dataFile[260];
  char thirdPath[260];
};

// SPTM_LIVESPECTRUMEX: a scan of a file being acquired. The blocks stay the
// sender's; the control copies what it keeps. The pair block holds a u32
// count, then per pair a flag byte, an f64 mass and a u32 intensity.
struct STRUCT_CCSPT_LIVE_SCAN {
  char path[260];
  const MS_INFO_BLOCK* fileHeader;
  const MS_SEGMENT_BLOCK* segment;
  const MS_SCAN_HEADER* scanHeader;
  const uint8_t* pairs;
};

// SPTM_SPECTRUMREQUEST: one scan of a data file, by number or by time.
struct STRUCT_CCSPT_SPECTRUM_REQUEST {
  char path[260];
  char msDataText[32];
  int16_t byScan;  // 0: by time
  uint32_t scan;
  double time;     // minutes
};

// WM_USER+200 to the select-ions-to-plot dialog: a chromatogram of a mass
// range of a spectrum's data file. Zeroed, then filled.
struct STRUCT_CCSPT_CHRO_REQUEST {
  char dataFile[260];
  char secondPath[260];
  char thirdPath[260];
  uint8_t chanList[86];
  void* scanFuns;  // a copy the dialog owns, or null
  double lowMass;
  double highMass;
  int16_t pane;
};

// SPTM_MAKECENTROIDSPECTRUM: the engine's parameters chosen for a profile
// spectrum, and whether its threshold count is computed from the spectrum.
struct STRUCT_CCSPT_CENTROID_REQUEST {
  MS_CENTROID_PARAMS params;
  int16_t autoThreshold;
  double thresholdFactor;  // times the median of the nonzero profile intensities
};

// One kept scale state of the history.
struct STRUCT_CCSPT_SCALE_STATE {
  double massLow, massHigh;
  double low[SPT_SLOTS], high[SPT_SLOTS], base[SPT_SLOTS];
};

#pragma pack(pop)

static_assert(sizeof(STRUCT_CCSPT_SPT_PLUS_DATA) == 28 + 2 * (sizeof(void*) - 4));
static_assert(sizeof(STRUCT_CCSPT_LOCAL_PREFS) == 596);
static_assert(sizeof(STRUCT_CCSPT_SPECTRUM_REQUEST) == 306);
static_assert(sizeof(STRUCT_CCSPT_RANGES) == 104);
static_assert(sizeof(STRUCT_CCSPT_VERT_RANGES) == 48);
static_assert(sizeof(STRUCT_CCSPT_SEARCH_PARAMS) == SPT_COMPARISON_SIZE);
static_assert(sizeof(MS_CENTROID_PARAMS) == SPT_CENTROID_PARAMS_SIZE);
static_assert(sizeof(STRUCT_CCSPT_PRINT) == 18 + sizeof(void*));

// Mass and intensity of pair i of a spectrum, whatever its pair layout; 0 past the end.
inline int SptPairAt(const STRUCT_SPT_PLUS* s, uint32_t i, double* mass, double* intensity) {
  uint32_t whole = 0;
  return PlusSpt_GetPairValues(s, i, mass, &whole, intensity);
}
