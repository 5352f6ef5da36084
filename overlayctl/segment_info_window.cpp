// The segment information bar and its popup; the bar's drawing is the
// drawing engine's (plotengine/segment_bar.cpp).
#include "overlayctl/segment_info_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/data_points.h"
#include "common/display_helpers.h"
#include "common/library_classes.h"
#include "common/work_file.h"
#include "orvik32/orvik32.h"
#include "plotengine/plot_layout.h"
#include "pomsel/pomsel.h"
#include "ulbrec32/number_text.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"
#include "win/win_user.h"

namespace {

// Keeps a hover tick from running inside another; shared by every bar.
int16_t g_hoverTickRunning = 0;

int SegmentCountOf(const STRUCT_WORK_FILE* wf) {
  return wf && wf->segmentBlocks ? static_cast<int>(wf->msInfo.segmentCount) : 0;
}

}  // namespace

// ---- The bar ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCtlSegInfo, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_MESSAGE(SIM_SETCHROPREFS, OnSetChroPrefs)
ON_MESSAGE(SIM_SHOWSEGMENTINFO, OnShowSegmentInfo)
ON_MESSAGE(SIM_NOSHOWSEGMENTINFO, OnNoShowSegmentInfo)
ON_MESSAGE(SIM_GETSEGMENTNO, OnGetSegmentNo)
ON_MESSAGE(SIM_PRINTSEGINFO, OnPrintSegInfo)
ON_MESSAGE(SIM_SETMETAPLOTCOLORS, OnSetMetaPlotColors)
ON_MESSAGE(SIM_SHOWINFOWINDOW, OnShowInfoWindow)
ON_MESSAGE(SIM_CLOSEINFOWINDOW, OnCloseInfoWindow)
ON_MESSAGE(SIM_GETUNREAD, OnGetUnread)
END_MESSAGE_MAP()

CCtlSegInfo::CCtlSegInfo() = default;

// Frees the draw-info block if it is still held here; OnDestroy frees it first and nulls the
// pointer, so this never frees it twice.
CCtlSegInfo::~CCtlSegInfo() {
  if (segInfo) FreeBlock(segInfo);
  segInfo = nullptr;
}

// Allocates with nothrow and deletes the object if window creation fails. The prefs are sent only
// after Create, because OnCreate loads the default chromatogram prefs and would otherwise
// overwrite them. A null prefs pointer keeps those defaults, since OnSetChroPrefs ignores a zero
// lParam.
KELT_API CCtlSegInfo* CreateSegmentInfoControl(CWnd* parent, int16_t id, int16_t left, int16_t top, int16_t right,
                                               int16_t bottom, const STRUCT_CHRO_PREFS* prefs) {
  auto* bar = new (std::nothrow) CCtlSegInfo;
  if (!bar) return nullptr;
  if (!bar->Create(nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(left, top, right, bottom),
                   parent, static_cast<UINT>(id))) {
    delete bar;
    return nullptr;
  }
  bar->SendMessage(SIM_SETCHROPREFS, 0, reinterpret_cast<LPARAM>(prefs));
  bar->ShowWindow(SW_SHOW);
  return bar;
}

COLORREF CCtlSegInfo::Background() const { return prefs.colors.colors[CHRO_COLOR_BACKGROUND]; }

// Default() runs first so that a failed base creation returns -1 before any state is set. The
// print palette starts as a copy of the report prefs' chromatogram colors, and the static_assert
// keeps the memcpy size equal on both sides.
int CCtlSegInfo::OnCreate(CREATESTRUCTA*) {
  if (Default() == -1) return -1;
  KELT_GetCurrDefChroPrefs(&prefs);
  STRUCT_REPORT_PREFS report{};
  KELT_GetCurrDefReportPrefs(&report);
  static_assert(sizeof printColors == sizeof report.chroColors.colors);
  std::memcpy(printColors, report.chroColors.colors, sizeof printColors);
  workFile = nullptr;
  popup = nullptr;
  hoverEnabled = 1;
  drawn = clickPending = popupSegment = usePrintColors = 0;
  segInfo = nullptr;
  segCount = 0;
  return 0;
}

// The popup is closed first, which also kills the hover timer, before the draw-info block it reads
// is freed.
void CCtlSegInfo::OnDestroy() {
  ClearSegInfoWnd();
  if (segInfo) FreeBlock(segInfo);
  segInfo = nullptr;
  segCount = 0;
  Default();
}

// The cached size bounds every paint; a zero width or height makes OnPaint draw nothing.
void CCtlSegInfo::OnSize(UINT, int cx, int cy) {
  Default();
  clientWidth = cx;
  clientHeight = cy;
}

// Returning TRUE skips erasing because OnPaint fills the whole client area itself, which avoids a
// flash of background.
BOOL CCtlSegInfo::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CCtlSegInfo::OnSetCursor(CWnd*, UINT, UINT) {
  // The log-file cursor is shown only once a bar has been drawn, and the arrow is used when that
  // cursor resource is not found.
  HCURSOR cursor = drawn ? LoadCursorA(GetModuleHandleA(nullptr), "LOGFILE_CURSOR") : nullptr;
  SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
  return TRUE;
}

LRESULT CCtlSegInfo::OnSetChroPrefs(WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  // The whole prefs struct is replaced by a byte copy of the caller's; a null pointer leaves it
  // unchanged.
  std::memcpy(&prefs, reinterpret_cast<const void*>(lParam), sizeof prefs);
  Invalidate(FALSE);
  return 0;
}

LRESULT CCtlSegInfo::OnShowSegmentInfo(WPARAM, LPARAM lParam) {
  if (!lParam) return 0;
  STRUCT_SEGINFO_SHOW r;
  // The request is copied by value, so the caller's struct need not outlive the message.
  std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
  workFile = r.workFile;
  plotIndex = r.plotIndex;
  fromTime = r.startTime;
  toTime = r.endTime;
  timeOffset = r.timeOffset;
  plotLeft = r.plotLeft;
  plotGeom2 = r.plotGeom2;
  plotWidth = r.plotWidth;
  // Made again for another file (a run moved over the path is another),
  // and for a file without segment texts.
  if (segInfo && (!workFile || workFile->live || !win::paths::Resolve(workFile->filePath).Same(segInfoFile))) {
    FreeBlock(segInfo);
    segInfo = nullptr;
    segCount = 0;
  }
  // MakeSegmentDrawInfoStruct reports through count. A null result with a negative count means the
  // texts could not be read, while a null result with a count of 0 or more means the file has no
  // segments. For example, null and -1 set segTextsFailed; null and 0 clear it. segInfoFile
  // records the resolved path for the comparison on the next show.
  if (!segInfo && workFile) {
    int16_t count = 0;
    segInfo = MakeSegmentDrawInfoStruct(workFile, &count, 1);
    segTextsFailed = !segInfo && count < 0;
    if (segInfo) {
      segCount = count;
      segInfoFile = win::paths::Resolve(workFile->filePath);
    } else {
      segCount = 0;
    }
  }
  Invalidate(FALSE);
  return 0;
}

LRESULT CCtlSegInfo::OnNoShowSegmentInfo(WPARAM, LPARAM) {
  // Only the file pointer is dropped and segInfo is kept, so showing the same non-live file again
  // at the same resolved path reuses the block.
  workFile = nullptr;
  Invalidate(FALSE);
  return 0;
}

LRESULT CCtlSegInfo::OnGetSegmentNo(WPARAM, LPARAM lParam) {
  // The value can be read once per click: clickPending is cleared after the write, and later calls
  // return 0 without touching lParam.
  if (!clickPending || !lParam) return 0;
  // segCount goes in the high 16 bits and the clicked segment in the low 16. With 5 segments and
  // segment 2 clicked the result is 0x00050002. A click on a bar without segInfo reports segment
  // 0, with a count of 0 when segInfo was never set for that file.
  const uint32_t value = (static_cast<uint32_t>(static_cast<uint16_t>(segCount)) << 16) |
                         static_cast<uint16_t>(clickedSegment);
  std::memcpy(reinterpret_cast<void*>(lParam), &value, sizeof value);
  clickPending = 0;
  return 1;
}

LRESULT CCtlSegInfo::OnPrintSegInfo(WPARAM, LPARAM lParam) {
  // Printing needs either segments or a known text failure. A file with no segment data prints
  // nothing.
  if (!lParam || !workFile || (!segInfo && !segTextsFailed)) return 0;
  STRUCT_SEGINFO_PRINT r;
  std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
  if (!r.dc) return 0;
  if (!segInfo) {
    // Never a printed bar without the segments whose texts could not be
    // read, nor none at all as if the run had none: the print says so.
    HDC dc = r.dc->GetSafeHdc();
    if (!dc) return 0;
    // The print palette is used only after OnSetMetaPlotColors has switched it on. Index 1 serves
    // as frame and text color, index 0 as background.
    const COLORREF* colors = usePrintColors ? printColors : prefs.colors.colors;
    const char* note = "Segment texts could not be read";
    SetTextColor(dc, colors[1]);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, r.x1 + r.charWidth, r.y2, note, static_cast<int>(std::strlen(note)));
    return 0;
  }
  CSegInfoDrawer d;
  d.m_dc = r.dc;
  // The drawer is put in mode 1 here and mode 0 for the screen in OnPaint.
  d.m_mode = 1;
  d.m_x1 = r.x1;
  d.m_y1 = r.y1;
  d.m_x2 = r.x2;
  d.m_y2 = r.y2;
  d.m_charWidth = r.charWidth;
  d.m_charHeight = r.charHeight;
  const COLORREF* colors = usePrintColors ? printColors : prefs.colors.colors;
  d.m_frameColor = colors[1];
  d.m_backColor = d.m_plotColor = colors[0];
  d.m_workFile = workFile;
  d.m_segInfo = segInfo;
  d.m_segCount = segCount;
  d.m_startTime = fromTime;
  d.m_endTime = toTime;
  d.m_timeOffset = timeOffset;
  d.Draw();
  return 0;
}

LRESULT CCtlSegInfo::OnGetUnread(WPARAM, LPARAM) {
  if (!workFile) return 0;
  // scanNumbersFailed is set only by OnPaint, so this reports what the last paint found.
  return (segTextsFailed ? SIM_UNREAD_TEXTS : 0) | (scanNumbersFailed ? SIM_UNREAD_SCAN_NUMBERS : 0);
}

LRESULT CCtlSegInfo::OnSetMetaPlotColors(WPARAM wParam, LPARAM lParam) {
  // A nonzero wParam with colors copies sizeof printColors bytes from lParam and turns the print
  // palette on; any other call returns to the prefs colors.
  if (wParam && lParam) {
    std::memcpy(printColors, reinterpret_cast<const void*>(lParam), sizeof printColors);
    usePrintColors = 1;
  } else {
    usePrintColors = 0;
  }
  return 0;
}

void CCtlSegInfo::OnPaint() {
  PAINTSTRUCT ps;
  HDC paint = ::BeginPaint(m_hWnd, &ps);
  if (!paint) return;
  // Both flags are reset on every paint, so hover, click and OnGetUnread see only the current
  // drawing.
  drawn = 0;
  scanNumbersFailed = false;
  const COLORREF back = Background();
  RECT client{0, 0, clientWidth, clientHeight};
  const int n = SegmentCountOf(workFile);
  bool outside = !workFile || !segInfo || segCount <= 0;
  if (!outside) {
    // The last index is bounded by both the draw-info count and the file's segment count. With
    // segCount 8 and n 6 it is 5; when n is 0, segCount alone decides.
    const int lastIndex = std::min<int>(segCount, n > 0 ? n : segCount) - 1;
    // The bar counts as outside when the shifted segment span misses the visible window. For
    // example, with firstTime 2.0, timeOffset 0.5 and toTime 2.3, the check 2.3 < 2.5 leaves
    // nothing to draw.
    outside = toTime < segInfo[0].firstTime + timeOffset || segInfo[std::max(lastIndex, 0)].lastTime + timeOffset < fromTime;
  }
  // EndPaint must still be called so that the update region is validated even though nothing is
  // drawn.
  if (clientWidth <= 0 || clientHeight <= 0) {
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  if (outside) {
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(paint, &client, brush);
    DeleteObject(brush);
    if (workFile && segTextsFailed) {
      // Never an empty bar in place of segments whose texts could not be read.
      const char* note = "Segment texts could not be read";
      SetTextColor(paint, prefs.colors.colors[CHRO_COLOR_AXES]);
      SetBkColor(paint, back);
      TextOutA(paint, plotLeft, 0, note, static_cast<int>(std::strlen(note)));
    }
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  // Drawn off screen and copied in one transfer.
  HDC mem = CreateCompatibleDC(paint);
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(paint, clientWidth, clientHeight) : nullptr;
  // If either GDI object could not be made, whatever was created is released and painting stops.
  // drawn stays 0, so hover and click are ignored.
  if (!mem || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (mem) DeleteDC(mem);
    ::EndPaint(m_hWnd, &ps);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(mem, &client, brush);
  DeleteObject(brush);
  double runStart = workFile->startTime, runEnd = workFile->endTime;
  // When the run lies entirely outside the visible window, only the background is copied in and
  // drawn stays 0.
  if (runStart + timeOffset < toTime && runEnd + timeOffset > fromTime) {
    SetTextColor(mem, prefs.colors.colors[CHRO_COLOR_AXES]);
    SetBkColor(mem, back);
    HFONT font = CreateFontIndirectA(&prefs.ctrlFont);
    HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
    SIZE m{};
    // The width and height of "M" in the control font are the character metrics the drawer lays
    // its text out with.
    GetTextExtentPoint32A(mem, "M", 1, &m);
    charWidth = static_cast<int16_t>(m.cx);
    charHeight = static_cast<int16_t>(m.cy);
    CDC* dc = CDC::FromHandle(mem);
    CSegInfoDrawer d;
    d.m_dc = dc;
    d.m_mode = 0;
    d.m_x1 = plotLeft;
    // The screen bar is given its bottom row as y1 and row 0 as y2.
    d.m_y1 = clientHeight - 1;
    d.m_x2 = plotLeft + plotWidth;
    d.m_y2 = 0;
    d.m_charWidth = charWidth;
    d.m_charHeight = charHeight;
    d.m_frameColor = prefs.colors.colors[CHRO_COLOR_AXES];
    d.m_backColor = back;
    // The clamp keeps the index within the 20 plot colors; for example, a plotIndex of -1 uses the
    // first plot color.
    d.m_plotColor = prefs.colors.colors[CHRO_COLOR_PLOT0 + std::clamp<int>(plotIndex, 0, 19)];
    d.m_workFile = workFile;
    d.m_segInfo = segInfo;
    d.m_segCount = segCount;
    d.m_startTime = fromTime;
    d.m_endTime = toTime;
    d.m_timeOffset = timeOffset;
    d.Draw();
    // The drawer's results are kept for hit testing: midY bounds the hover band, and
    // first/lastVisible limit the search in SegmentAt and OnLButtonDown.
    scanNumbersFailed = d.m_scanNumbersUnread;
    midY = d.m_midY;
    firstVisible = d.m_firstVisible;
    lastVisible = d.m_lastVisible;
    drawn = 1;
    if (oldFont) SelectObject(mem, oldFont);
    if (font) DeleteObject(font);
  }
  BitBlt(paint, 0, 0, clientWidth, clientHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ::EndPaint(m_hWnd, &ps);
}

// Returns the visible segment whose left..right span holds x, but only in the band above midY. It
// returns -1 when nothing has been drawn, hover is off, the file is live, or the visible range is
// invalid. A quick test against the outer span comes first, and entries with a negative left are
// skipped.
int CCtlSegInfo::SegmentAt(int x, int y) const {
  if (!drawn || !segInfo || !hoverEnabled || !workFile || workFile->live || y > midY) return -1;
  if (firstVisible < 0 || lastVisible >= segCount || firstVisible > lastVisible) return -1;
  if (x < segInfo[firstVisible].left || x > segInfo[lastVisible].right) return -1;
  for (int i = firstVisible; i <= lastVisible; ++i)
    if (segInfo[i].left >= 0 && x >= segInfo[i].left && x <= segInfo[i].right) return i;
  return -1;
}

void CCtlSegInfo::OnMouseMove(UINT, CPoint point) {
  const int segment = SegmentAt(point.x, point.y);
  if (segment < 0) {
    ClearSegInfoWnd();
    return;
  }
  // Moving within the segment whose popup is already open changes nothing; any other segment
  // closes that popup and arms the delay timer at the new point.
  if (popup && segment == popupSegment) return;
  ClearSegInfoWnd();
  hoverX = point.x;
  hoverY = point.y;
  hoverSegment = static_cast<int16_t>(segment);
  hoverPending = 1;
  SetTimer(SEGINFO_HOVER_TIMER, SEGINFO_HOVER_DELAY);
}

// The hover timer works in two modes. Without a popup it is a one-shot delay; with a popup it
// polls and closes the popup once the cursor leaves that segment's column or drops below midY. Any
// other timer id is simply killed.
void CCtlSegInfo::OnTimer(UINT_PTR id) {
  if (id != SEGINFO_HOVER_TIMER) {
    KillTimer(id);
    return;
  }
  // The flag is a file-wide static, so a tick that arrives while another bar's tick is running is
  // skipped.
  if (g_hoverTickRunning) return;
  g_hoverTickRunning = 1;
  POINT p{};
  GetCursorPos(&p);
  ::ScreenToClient(m_hWnd, &p);
  if (popup) {
    const bool inside = segInfo && popupSegment >= 0 && popupSegment < segCount &&
                        p.x >= segInfo[popupSegment].left && p.x <= segInfo[popupSegment].right && p.y >= 0 &&
                        p.y <= midY;
    if (!inside) {
      ClearSegInfoWnd();
      KillTimer(id);
    }
  } else {
    // Stopped before the popup is asked for: opening it starts the poll anew.
    KillTimer(id);
    if (hoverPending) {
      hoverPending = 0;
      // The popup is asked for only if the cursor stayed within the slack of where the hover
      // began. It is posted rather than created here, so creation runs after this tick has cleared
      // the guard.
      if (std::abs(p.x - hoverX) <= SEGINFO_HOVER_SLACK && std::abs(p.y - hoverY) <= SEGINFO_HOVER_SLACK)
        PostMessage(SIM_SHOWINFOWINDOW, 0, 0);
    }
  }
  g_hoverTickRunning = 0;
}

void CCtlSegInfo::OnLButtonDown(UINT, CPoint point) {
  // Clicks are ignored until something is drawn, and for live files. Without segInfo the click
  // reports segment 0; with it, a click outside every visible segment reports nothing.
  if (!drawn || !workFile || workFile->live) return;
  ClearSegInfoWnd();
  int segment = 0;
  if (segInfo) {
    segment = -1;
    if (firstVisible >= 0 && lastVisible < segCount && point.x >= segInfo[firstVisible].left &&
        point.x <= segInfo[lastVisible].right)
      for (int i = firstVisible; i <= lastVisible && segment < 0; ++i)
        if (segInfo[i].left >= 0 && point.x >= segInfo[i].left && point.x <= segInfo[i].right) segment = i;
    if (segment < 0) return;
  }
  clickedSegment = static_cast<int16_t>(segment);
  clickPending = 1;
  // The parent is notified with notification code 1 and this window's handle, and then reads the
  // segment with SIM_GETSEGMENTNO.
  if (HWND parent = ::GetParent(m_hWnd))
    ::PostMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), 1),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CCtlSegInfo::OnShowInfoWindow(WPARAM, LPARAM) {
  CreateSegInfoWnd();
  return 0;
}

LRESULT CCtlSegInfo::OnCloseInfoWindow(WPARAM, LPARAM) {
  ClearSegInfoWnd();
  return 0;
}

void CCtlSegInfo::ClearSegInfoWnd() {
  // Destroying the popup sends it WM_DESTROY, which frees its record. The timer is killed in
  // either mode.
  if (popup && ::IsWindow(popup)) ::DestroyWindow(popup);
  popup = nullptr;
  KillTimer(SEGINFO_HOVER_TIMER);
  hoverPending = 0;
}

void CCtlSegInfo::CreateSegInfoWnd() {
  if (popup && ::IsWindow(popup)) ::DestroyWindow(popup);
  popup = nullptr;
  hoverPending = 0;
  // No popup opens unless the hovered segment indexes the current segInfo.
  if (!segInfo || hoverSegment < 0 || hoverSegment >= segCount || !workFile) return;
  RECT bar{};
  ::GetWindowRect(m_hWnd, &bar);
  POINT at{hoverX, 0};
  ::ClientToScreen(m_hWnd, &at);
  // The popup is created at zero size, 24 pixels above the bar at the hover x, and is sized by
  // SIW_SIZETOFIT only after its lines are filled in.
  HWND w = ::CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_STATICEDGE, "KELT_SegInfo", "", WS_POPUP, at.x,
                             bar.top - 24, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!w) return;
  auto* record = static_cast<STRUCT_SEG_INFO_WND*>(AllocBlock(sizeof(STRUCT_SEG_INFO_WND)));
  // Until SetWindowLongPtrA, the window's slot is empty, so on these early exits WM_DESTROY frees
  // nothing and the record is freed here instead.
  if (!record) {
    ::DestroyWindow(w);
    return;
  }
  record->prefs = prefs;
  record->bar = m_hWnd;
  const STRUCT_SEG_DRAW_INFO& e = segInfo[hoverSegment];
  if (e.text[0]) {
    // The copy is bounded by strnlen because the segment text need not be terminated within its
    // array.
    std::snprintf(record->lines[0], SEGINFO_LINE_SIZE, "%.*s", static_cast<int>(strnlen(e.text, sizeof e.text)),
                  e.text);
    record->lineCount = 1;
  }
  // The acquisition description is written for profile data files.
  if (workFile->profile) AddVerboseLines(record, hoverSegment);
  // The closing hint is added only to popups of more than one line and only when two more lines
  // fit; a one-line popup gets no hint.
  if (record->lineCount > 1 && record->lineCount + 2 <= SEGINFO_POPUP_LINES) {
    std::snprintf(record->lines[record->lineCount++], SEGINFO_LINE_SIZE, "  ");
    std::snprintf(record->lines[record->lineCount++], SEGINFO_LINE_SIZE, "Click on window to close it.");
  }
  if (record->lineCount < 1) {
    FreeBlock(record);
    ::DestroyWindow(w);
    return;
  }
  ::SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(record));
  ::SendMessageA(w, SIW_SIZETOFIT, 0, 0);
  ::ShowWindow(w, SW_SHOWNOACTIVATE);
  popup = w;
  popupSegment = hoverSegment;
  // Restarting the timer at the poll interval switches OnTimer into its popup mode.
  SetTimer(SEGINFO_HOVER_TIMER, SEGINFO_POPUP_POLL);
}

// The segment's method text is written to a temporary file and read back into popup lines. The
// segment number is passed 1-based, and the temporary file is deleted on every path once it has
// been created.
void CCtlSegInfo::AddVerboseLines(STRUCT_SEG_INFO_WND* record, int segment) const {
  char dir[MAX_PATH] = {}, name[MAX_PATH] = {};
  if (!GetTempPathA(sizeof dir, dir) || !GetTempFileNameA(dir, "AAA", 0, name)) return;
  FILE* f = win::crt::OpenStream(name, "w+t");
  if (!f) {
    DeleteFileA(name);
    return;
  }
  // A description there that cannot be read (or written out and read
  // back) says so, never a popup without it or with part of it.
  const int16_t first = record->lineCount;
  // Rolls back any lines this call added and leaves a single note in their place, if it fits.
  const auto unreadable = [&] {
    record->lineCount = first;
    if (record->lineCount < SEGINFO_VERBOSE_LINES)
      std::snprintf(record->lines[record->lineCount++], SEGINFO_LINE_SIZE, "Segment texts could not be read");
  };
  if (DF_WriteSegmentMethodText(f, workFile->filePath, workFile->module, workFile->fileType,
                                static_cast<int16_t>(segment + 1)) < 0 ||
      std::fflush(f) != 0) {
    unreadable();
  } else if (std::ftell(f) > 0) {
    std::rewind(f);
    std::string line;
    auto flush = [&] {
      if (!line.empty() && record->lineCount < SEGINFO_VERBOSE_LINES)
        std::snprintf(record->lines[record->lineCount++], SEGINFO_LINE_SIZE, "%s", line.c_str());
      line.clear();
    };
    // A CR ends a line, and an LF ends one only when it does not follow a CR, so CRLF counts once.
    // Empty lines are dropped, so "a\r\n\r\nb" gives two lines. Tabs become four spaces, other
    // control bytes are dropped, and lines past SEGINFO_VERBOSE_LINES are discarded.
    int c = 0, previous = 0;
    while ((c = std::fgetc(f)) != EOF) {
      if (c == '\n') {
        if (previous != '\r') flush();
      } else if (c == '\r') {
        flush();
      } else if (c == '\t') {
        line += "    ";
      } else if (static_cast<unsigned char>(c) >= 32) {
        line += static_cast<char>(c);
      }
      previous = c;
    }
    if (std::ferror(f)) unreadable();
    else flush();
  }
  std::fclose(f);
  DeleteFileA(name);
}

// ---- The popup ------------------------------------------------------------------------------

namespace {

// The record pointer lives in the window's first extra-bytes slot, which RegisterSegInfoWnd
// reserves.
STRUCT_SEG_INFO_WND* PopupRecord(HWND w) { return reinterpret_cast<STRUCT_SEG_INFO_WND*>(::GetWindowLongPtrA(w, 0)); }

HFONT PopupFont(const STRUCT_SEG_INFO_WND* r) {
  LOGFONTA font = r->prefs.ctrlFont;
  // The height is made positive and raised by 4. Under LOGFONT rules a positive height is a cell
  // height rather than a character height.
  font.lfHeight = std::abs(font.lfHeight) + 4;
  return CreateFontIndirectA(&font);
}

LRESULT CALLBACK SegInfoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  STRUCT_SEG_INFO_WND* r = PopupRecord(hwnd);
  switch (message) {
    // The longest line is chosen by character count, not by measured width, and measured in the
    // popup font. The size is then that width plus 8 and the line count times the text height plus
    // 4, clamped onto the screen. For example, with left 1900, a 1920 screen and width 200, x
    // becomes 1720.
    case SIW_SIZETOFIT: {
      if (!r || r->lineCount < 1) return 0;
      int longest = 0;
      for (int i = 1; i < r->lineCount; ++i)
        if (strnlen(r->lines[i], SEGINFO_LINE_SIZE) > strnlen(r->lines[longest], SEGINFO_LINE_SIZE)) longest = i;
      HDC dc = GetDC(hwnd);
      HFONT font = PopupFont(r);
      HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
      SIZE size{};
      GetTextExtentPoint32A(dc, r->lines[longest], static_cast<int>(strnlen(r->lines[longest], SEGINFO_LINE_SIZE)),
                            &size);
      TEXTMETRICA tm{};
      GetTextMetricsA(dc, &tm);
      if (old) SelectObject(dc, old);
      if (font) DeleteObject(font);
      ReleaseDC(hwnd, dc);
      const int width = size.cx + 8, height = r->lineCount * tm.tmHeight + 4;
      RECT at{};
      GetWindowRect(hwnd, &at);
      const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
      const int x = std::max(0, std::min<int>(at.left, screenW - width));
      const int y = std::max(0, std::min<int>(at.top, screenH - height));
      SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc && r) {
        RECT client{};
        GetClientRect(hwnd, &client);
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FillRect(dc, &client, black);
        DeleteObject(black);
        HFONT font = PopupFont(r);
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        // Lines are drawn in white on black, 2 pixels in from the frame, one text height apart.
        for (int i = 0; i < r->lineCount; ++i)
          TextOutA(dc, 2, 2 + i * tm.tmHeight, r->lines[i], static_cast<int>(strnlen(r->lines[i], SEGINFO_LINE_SIZE)));
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FrameRect(dc, &client, white);
        DeleteObject(white);
        if (old) SelectObject(dc, old);
        if (font) DeleteObject(font);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // The popup asks the bar to close it rather than destroying itself, so the bar's popup
      // handle and timer are cleared as well.
      if (r && r->bar) PostMessageA(r->bar, SIM_CLOSEINFOWINDOW, 0, 0);
      return 0;
    case WM_DESTROY:
      // The slot is cleared after the free so that later messages find no record.
      if (r) FreeBlock(r);
      SetWindowLongPtrA(hwnd, 0, 0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

ATOM RegisterSegInfoWnd() {
  // One pointer of extra window bytes holds the popup's record. CS_GLOBALCLASS makes the class
  // usable from other modules of the process.
  return kelt::lib::RegisterLibraryClass("KELT_SegInfo", SegInfoProc, CS_GLOBALCLASS | CS_SAVEBITS,
                                         static_cast<int>(sizeof(void*)));
}
BOOL UnregisterSegInfoWnd() { return kelt::lib::UnregisterLibraryClass("KELT_SegInfo"); }
