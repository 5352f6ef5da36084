/*
 * Declares the common-control interface: start-up calls that record the ICC_ class bits a program
 * asks for, the constants shared by all controls, image-list functions over an opaque handle, and,
 * per control, its class name, style bits, message numbers, notification codes and the records
 * passed by pointer with those messages. Message numbers built on WM_USER are reused across
 * controls, so a message means something only together with the class of the window it is sent to.
 * Notification codes count down from an unsigned base per control, and the shown ranges do not
 * overlap. No call order is required, because the start-up calls only record bits.
 */
#pragma once
// Common-control library start-up. The classes a program asks for are
// remembered; those the headless windows provide are available whether or
// not they were asked for.
#include "win_types.h"
#include "win_export.h"

// One bit per group of control classes, combined with OR in dwICC; ICC_WIN95_CLASSES (0xFF) is the
// OR of the eight bits from 0x01 to 0x80.
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_STANDARD_CLASSES 0x00004000

// The caller sets dwSize to sizeof(INITCOMMONCONTROLSEX) and dwICC to the OR of the groups it
// wants, for example ICC_BAR_CLASSES | ICC_TAB_CLASSES = 0x0C.
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;

// FALSE for a null record or one whose size is not the record's.
WINAPI_EXPORT BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
// Takes no record, unlike InitCommonControlsEx, which rejects a null record or one with the wrong
// size.
WINAPI_EXPORT void InitCommonControls();
// The ICC_ bits asked for so far in this process.
WINAPI_EXPORT DWORD GetInitializedCommonControls();

#include "win_user.h"

// ---------------------------------------------------------------------------
// Shared by the common controls
#define CCM_FIRST 0x2000
// Its number, CCM_FIRST + 1 = 0x2001, is also PBM_SETBKCOLOR, so one number serves every control
// that handles it.
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
// CCS_BOTTOM (3) equals CCS_TOP | CCS_NOMOVEY, so a plain bit test for CCS_TOP also matches
// CCS_BOTTOM; compare (style & 3) instead.
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_ADJUSTABLE 0x00000020L
#define CCS_NODIVIDER 0x00000040L
#define CCS_VERT 0x00000080L

// The codes are unsigned and wrap below zero, so NM_CLICK is 0u - 2 (0xFFFFFFFE with a 32-bit
// unsigned). They are compared with the code field of an NMHDR.
#define NM_FIRST 0u
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
// Codes 9 to 11 below NM_FIRST are not defined here.
#define NM_CUSTOMDRAW (NM_FIRST - 12)

// ---------------------------------------------------------------------------
// Image lists: images of one size kept in the list, with an optional mask.
DECLARE_WIN_HANDLE(HIMAGELIST);
// ILC_MASK is the only flag in the low bit. The colour values equal their bit depths: 0x10 is 16,
// 0x18 is 24, 0x20 is 32. ILC_COLORDDB is 0xFE.
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
// Drawing styles for ImageList_Draw's style argument; ILD_NORMAL sets no bit.
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
// Both values have the top byte set, so they cannot match a COLORREF built from three 8-bit
// components, whose top byte is zero.
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// cx and cy give the size of every image. flags combines one ILC_COLOR value with ILC_MASK if
// needed, and initial and grow are image counts.
WINAPI_EXPORT HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
WINAPI_EXPORT BOOL ImageList_Destroy(HIMAGELIST list);
WINAPI_EXPORT int ImageList_GetImageCount(HIMAGELIST list);
WINAPI_EXPORT BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Adds as many images as the bitmap is wide (a strip); the index of the
// first, or -1. AddMasked treats pixels of colour mask as transparent.
WINAPI_EXPORT int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// For example, a 48-pixel-wide strip added to a list of 16-pixel images gives three images; if the
// list held 5, they become indexes 5 to 7 and the result is 5.
WINAPI_EXPORT int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// An index of -1 empties the list instead of removing one image.
WINAPI_EXPORT BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1: all
WINAPI_EXPORT BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
WINAPI_EXPORT COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);

// A bitmap resource with its button colours mapped to the system's (black,
// dark grey, light grey, white to button text, shadow, face, highlight),
// or with the given colour map.
struct COLORMAP {
  // A pixel of colour from becomes to; the entries are read up to mapCount.
  COLORREF from;
  COLORREF to;
};
typedef COLORMAP* LPCOLORMAP;
// The only flag defined for CreateMappedBitmap.
#define CMB_MASKED 0x02
// bitmapId is a resource identifier. With a null colorMap, the system button-colour mapping
// described above applies.
WINAPI_EXPORT HBITMAP CreateMappedBitmap(HINSTANCE instance, INT_PTR bitmapId, UINT flags, LPCOLORMAP colorMap,
                                         int mapCount);

// ---------------------------------------------------------------------------
// Progress bar
#define PROGRESS_CLASSA "msctls_progress32"
// PBS_VERTICAL is 0x04; the value 0x02 is left unused.
#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04
// PBM_SETRANGE and PBM_SETRANGE32 both set the bar's limits; PBRANGE is the two-int pair of low
// and high limits.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR CCM_SETBKCOLOR
// The low and high limits as two ints.
struct PBRANGE {
  int iLow;
  int iHigh;
};

// ---------------------------------------------------------------------------
// Track bar (notifies its parent with WM_HSCROLL / WM_VSCROLL)
#define TRACKBAR_CLASSA "msctls_trackbar32"
// TBS_HORZ, TBS_BOTTOM and TBS_RIGHT are zero, so they are the defaults and cannot be tested with
// a bit test.
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
// TBS_LEFT and TBS_TOP share 0x0004; which one it means depends on whether TBS_VERT is set.
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
// The track-bar messages start at WM_USER itself, unlike most blocks here, which start at WM_USER
// + 1.
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
// Small scroll codes (0 to 8) carried in the WM_HSCROLL or WM_VSCROLL sent to the parent. They are
// not messages, despite sharing the TB_ prefix with the toolbar messages below.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---------------------------------------------------------------------------
// Up-down (spin) control
#define UPDOWN_CLASSA "msctls_updown32"
// 0x7fff is 32767, so the range -32767 to 32767 fits a signed 16-bit half. Wider ranges need the
// 32-bit messages UDM_SETRANGE32 and UDM_SETPOS32.
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)
// Window style bits, each distinct, from 0x01 to 0x80.
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
// 0u - 721, so UDN_DELTAPOS is 0u - 722. This lies below the toolbar range, whose lowest code here
// is 0u - 713.
#define UDN_FIRST (0u - 721)
#define UDN_DELTAPOS (UDN_FIRST - 1)
// Sent with UDN_DELTAPOS: the header, then the current position and the proposed change.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
typedef NMUPDOWN* LPNMUPDOWN;

// ---------------------------------------------------------------------------
// Status bar
#define STATUSCLASSNAMEA "msctls_statusbar32"
// SBARS_SIZEGRIP and SBT_NOBORDERS share 0x0100: one is a window style, the other a text flag, so
// they are never mixed in one value.
#define SBARS_SIZEGRIP 0x0100
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SB_SETTEXTA (WM_USER + 1)
#define SB_GETTEXTA (WM_USER + 2)
#define SB_GETTEXTLENGTHA (WM_USER + 3)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETTEXT SB_SETTEXTA
#define SB_GETTEXT SB_GETTEXTA
// The SBT_ flags start at 0x0100, leaving the low byte for a part index, of which SB_SIMPLEID
// (255) is the top value.
#define SB_SIMPLEID 0x00ff
// Creates a status window with the given style, initial text, parent and child id.
WINAPI_EXPORT HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id);

// ---------------------------------------------------------------------------
// Tooltips
#define TOOLTIPS_CLASSA "tooltips_class32"
// Tooltip window styles; the TTF_ values below are per-tool flags for TOOLINFOA.uFlags.
#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
// Which delay TTM_SETDELAYTIME changes, numbered 0 to 3.
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_NEWTOOLRECTA (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_SETTOOLINFOA (WM_USER + 9)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOL TTM_ADDTOOLA
#define TTM_DELTOOL TTM_DELTOOLA
// 0u - 520, so TTN_POP is 0u - 522; TTN_NEEDTEXTA is another name for the same code as
// TTN_GETDISPINFOA.
#define TTN_FIRST (0u - 520)
#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXTA TTN_GETDISPINFOA
// A pointer with all bits set, which a caller can put in lpszText in place of real text.
#define LPSTR_TEXTCALLBACKA ((LPSTR)(LONG_PTR)-1)
struct TOOLINFOA {
  // Set by the caller to the size of the record.
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  // Wide enough to hold a window handle, which TTF_IDISHWND places here.
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
typedef TOOLINFOA* LPTOOLINFOA;
typedef TOOLINFOA TOOLINFO;
struct NMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  // Holds at most 79 characters plus the terminating NUL.
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};

// ---------------------------------------------------------------------------
// Toolbar
#define TOOLBARCLASSNAMEA "ToolbarWindow32"
// The eight state bits fill the byte field TBBUTTON.fsState exactly.
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20
#define TBSTATE_ELLIPSES 0x40
#define TBSTATE_MARKED 0x80
// TBBUTTON.fsStyle is one byte, so only the values up to 0x0020 fit it; TBSTYLE_TOOLTIPS and the
// higher values are toolbar window styles.
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010
#define TBSTYLE_NOPREFIX 0x0020
// From here on, the values exceed a byte and so cannot go in fsStyle.
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_ALTDRAG 0x0400
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_LIST 0x1000
#define TBSTYLE_CUSTOMERASE 0x2000
#define TBSTYLE_TRANSPARENT 0x8000
// An extended style, set through TB_SETEXTENDEDSTYLE rather than in the window style.
#define TBSTYLE_EX_DRAWDDARROWS 0x00000001
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_INDETERMINATE (WM_USER + 5)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_ADDBUTTONSA (WM_USER + 20)
#define TB_INSERTBUTTONA (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_SETTOOLTIPS (WM_USER + 36)
#define TB_SETPARENT (WM_USER + 37)
#define TB_SETROWS (WM_USER + 39)
#define TB_GETROWS (WM_USER + 40)
#define TB_SETCMDID (WM_USER + 42)
#define TB_CHANGEBITMAP (WM_USER + 43)
#define TB_GETBITMAP (WM_USER + 44)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)
#define TB_GETRECT (WM_USER + 51)
#define TB_SETSTYLE (WM_USER + 56)
#define TB_GETSTYLE (WM_USER + 57)
#define TB_GETBUTTONSIZE (WM_USER + 58)
#define TB_HITTEST (WM_USER + 69)
#define TB_GETHOTITEM (WM_USER + 71)
#define TB_SETHOTITEM (WM_USER + 72)
#define TB_SETANCHORHIGHLIGHT (WM_USER + 73)
#define TB_GETANCHORHIGHLIGHT (WM_USER + 74)
#define TB_GETMAXSIZE (WM_USER + 83)
#define TB_SETEXTENDEDSTYLE (WM_USER + 84)
#define TB_GETEXTENDEDSTYLE (WM_USER + 85)
#define TB_ADDBUTTONS TB_ADDBUTTONSA
#define TB_INSERTBUTTON TB_INSERTBUTTONA
// 0u - 700; the codes below run down to TBN_HOTITEMCHANGE at 0u - 713.
#define TBN_FIRST (0u - 700)
#define TBN_GETBUTTONINFOA (TBN_FIRST - 0)
#define TBN_BEGINDRAG (TBN_FIRST - 1)
#define TBN_ENDDRAG (TBN_FIRST - 2)
#define TBN_DROPDOWN (TBN_FIRST - 10)
#define TBN_HOTITEMCHANGE (TBN_FIRST - 13)
// Values a parent may return for TBN_DROPDOWN, numbered 0 to 2.
#define TBDDRET_DEFAULT 0
#define TBDDRET_NODEFAULT 1
#define TBDDRET_TREATPRESSED 2

// A button's description: 20 bytes as in the 32-bit layout, whatever the
// build (callers allocate 20 bytes an entry); the data word is 32-bit.
#pragma pack(push, 1)
struct TBBUTTON {
  // With packing of 1: iBitmap at 0, idCommand at 4, fsState at 8, fsStyle at 9, bReserved at 10
  // and 11, dwData at 12, iString at 16, for 20 bytes in all.
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[2];
  // Only 32 bits wide, so a 64-bit pointer does not fit here.
  DWORD dwData;
  INT iString;
};
#pragma pack(pop)
// Reordering or widening a field breaks the build here, rather than silently changing the 20-byte
// stride that callers allocate.
static_assert(sizeof(TBBUTTON) == 20, "TBBUTTON keeps its 32-bit size");
static_assert(offsetof(TBBUTTON, fsState) == 8 && offsetof(TBBUTTON, dwData) == 12);
typedef TBBUTTON* LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;
struct TBADDBITMAP {
  HINSTANCE hInst;  // null: nID is an HBITMAP
  // UINT_PTR, so it can hold either a resource identifier or the HBITMAP named above.
  UINT_PTR nID;
};
// Embeds a full 20-byte TBBUTTON. Because TBBUTTON is packed, its alignment is 1.
struct NMTOOLBARA {
  NMHDR hdr;
  int iItem;
  TBBUTTON tbButton;
  int cchText;
  LPSTR pszText;
  RECT rcButton;
};
typedef NMTOOLBARA* LPNMTOOLBARA;
typedef NMTOOLBARA NMTOOLBAR;
typedef LPNMTOOLBARA LPNMTOOLBAR;

// ---------------------------------------------------------------------------
// List view
#define WC_LISTVIEWA "SysListView32"
// The four view values, 0 to 3, are not separate bits; LVS_TYPEMASK picks them out of the style.
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// For example, (style & LVS_TYPEMASK) == LVS_REPORT selects report view. A bit test cannot do
// this, because LVS_ICON is 0 and LVS_LIST is 3.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000
// Extended styles, set through LVM_SETEXTENDEDLISTVIEWSTYLE rather than in the window style.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
// A fixed base of 0x1000, not one offset from WM_USER; the tree view starts at 0x1100 and the
// header at 0x1200.
#define LVM_FIRST 0x1000
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
// Bits for LVITEMA.mask, each naming one field group of the record.
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIF_INDENT 0x0010
// Bits for LVITEMA.state and stateMask.
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
// Flags for LVM_GETNEXTITEM; LVNI_ALL sets no bit.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Negative widths for LVM_SETCOLUMNWIDTH, chosen so they cannot be mistaken for a real width.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)
#define LVSICF_NOINVALIDATEALL 0x00000001
#define LVSICF_NOSCROLL 0x00000002
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
// Hit-test flags returned in LVHITTESTINFO.flags.
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
// The three item bits together: 0x02 | 0x04 | 0x08 = 0x0E.
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// 0u - 100; LVN_KEYDOWN at 0u - 155 is the lowest list-view code shown.
#define LVN_FIRST (0u - 100)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_ODCACHEHINT (LVN_FIRST - 13)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_SETDISPINFOA (LVN_FIRST - 51)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETDISPINFO LVN_GETDISPINFOA
// The mask holds LVIF_ bits, and state is read through stateMask.
struct LVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  // The capacity of pszText, in characters.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEMA* LPLVITEMA;
typedef LVITEMA LVITEM;
typedef LVITEMA LV_ITEM;
struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
};
typedef LVCOLUMNA* LPLVCOLUMNA;
typedef LVCOLUMNA LVCOLUMN;
typedef LVCOLUMNA LV_COLUMN;
// The caller fills pt; the control fills flags, iItem and iSubItem.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
// uNewState and uOldState are LVIS_ values; uChanged holds LVIF_ bits.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;
typedef NMLISTVIEW NM_LISTVIEW;
struct NMLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
};
typedef NMLVDISPINFOA LV_DISPINFO;
typedef NMLVDISPINFOA NMLVDISPINFO;
// iFrom and iTo give an inclusive range of item indexes.
struct NMLVCACHEHINT {
  NMHDR hdr;
  int iFrom;
  int iTo;
};
// A sort callback: it takes two item values and the caller's value, and returns an int whose sign
// orders the two items.
typedef int (CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// ---------------------------------------------------------------------------
// Tree view
#define WC_TREEVIEWA "SysTreeView32"
// An opaque handle type for a tree item.
DECLARE_WIN_HANDLE(HTREEITEM);
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_NOTOOLTIPS 0x0080
#define TVS_CHECKBOXES 0x0100
#define TVS_TRACKSELECT 0x0200
#define TVS_SINGLEEXPAND 0x0400
#define TVS_FULLROWSELECT 0x1000
#define TVS_NOSCROLL 0x2000
// 0x1100, right after the list-view block.
#define TV_FIRST 0x1100
#define TVM_INSERTITEMA (TV_FIRST + 0)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEMA (TV_FIRST + 12)
#define TVM_SETITEMA (TV_FIRST + 13)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_GETITEMSTATE (TV_FIRST + 39)
#define TVM_INSERTITEM TVM_INSERTITEMA
#define TVM_GETITEM TVM_GETITEMA
#define TVM_SETITEM TVM_SETITEMA
// Bits for TVITEMA.mask, selecting which fields are used.
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040
// Four consecutive values, counted down from the top of the address range: ROOT is -0x10000, then
// FIRST, LAST and SORT, each one higher.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)
// TVE_TOGGLE (3) equals TVE_COLLAPSE | TVE_EXPAND.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003
// Relations for TVM_GETNEXTITEM, numbered 0 to 9; they are not bits.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002
// Hit-test flags returned in TVHITTESTINFO.flags.
#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
// Only the icon and the label (0x06) count as on the item; the indent, button and right-side bits
// do not.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL)
// 0u - 400; the tree-view codes run down to TVN_KEYDOWN at 0u - 412.
#define TVN_FIRST (0u - 400)
#define TVN_SELCHANGINGA (TVN_FIRST - 1)
#define TVN_SELCHANGEDA (TVN_FIRST - 2)
#define TVN_GETDISPINFOA (TVN_FIRST - 3)
#define TVN_ITEMEXPANDINGA (TVN_FIRST - 5)
#define TVN_ITEMEXPANDEDA (TVN_FIRST - 6)
#define TVN_DELETEITEMA (TVN_FIRST - 9)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_SELCHANGED TVN_SELCHANGEDA
#define TVN_SELCHANGING TVN_SELCHANGINGA
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGA
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDA
#define TVN_DELETEITEM TVN_DELETEITEMA
// Which fields are used depends on the TVIF_ bits in mask.
struct TVITEMA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
typedef TVITEMA* LPTVITEMA;
typedef TVITEMA TVITEM;
typedef TVITEMA TV_ITEM;
// hInsertAfter takes an item or one of TVI_FIRST, TVI_LAST or TVI_SORT.
struct TVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMA item;
};
typedef TVINSERTSTRUCTA TVINSERTSTRUCT;
typedef TVINSERTSTRUCTA TV_INSERTSTRUCT;
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
// itemOld and itemNew are whole TVITEMA records; action holds a TVC_ or TVE_ value.
struct NMTREEVIEWA {
  NMHDR hdr;
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEWA* LPNMTREEVIEWA;
typedef NMTREEVIEWA NMTREEVIEW;
typedef LPNMTREEVIEWA LPNMTREEVIEW;
typedef NMTREEVIEWA NM_TREEVIEW;
struct NMTVDISPINFOA {
  NMHDR hdr;
  TVITEMA item;
};

// ---------------------------------------------------------------------------
// Header (the column header of report list views; LVM_GETHEADER)
#define WC_HEADERA "SysHeader32"
// HDS_HORZ is zero, so it is the default.
#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
// 0x1200, after the list-view and tree-view blocks.
#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_INSERTITEMA (HDM_FIRST + 1)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMA (HDM_FIRST + 3)
#define HDM_SETITEMA (HDM_FIRST + 4)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_SETIMAGELIST (HDM_FIRST + 8)
#define HDM_GETIMAGELIST (HDM_FIRST + 9)
#define HDI_WIDTH 0x0001
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_IMAGE 0x0020
// HDF_LEFT is 0, so alignment is read as (fmt & HDF_JUSTIFYMASK), not by bit test.
#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
#define HDF_JUSTIFYMASK 0x0003
#define HDF_SORTDOWN 0x0200
#define HDF_SORTUP 0x0400
#define HDF_IMAGE 0x0800
#define HDF_BITMAP_ON_RIGHT 0x1000
#define HDF_STRING 0x4000
// 0u - 300; only two header codes follow.
#define HDN_FIRST (0u - 300)
#define HDN_ITEMCHANGEDA (HDN_FIRST - 1)
#define HDN_ITEMCLICKA (HDN_FIRST - 2)
// A list-view message, numbered 0x1000 + 31 = 0x101F, placed here because it returns the header
// window.
#define LVM_GETHEADER (LVM_FIRST + 31)
// mask selects fields with HDI_ bits; fmt holds HDF_ bits.
struct HDITEMA {
  UINT mask;
  int cxy;
  LPSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
typedef HDITEMA* LPHDITEMA;
// iItem is the column index and iButton the mouse button.
struct NMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  // Points to the item description that goes with the notification.
  HDITEMA* pitem;
};

namespace win::user {
// Image lists alive now (tests look for ones never destroyed).
WIN_CLASS size_t LiveImageLists();
}  // namespace win::user
