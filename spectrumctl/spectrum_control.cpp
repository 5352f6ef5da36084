// The spectrum control's object: window class, creation by class name or by
// CreateSpectraControl, children, toolbar frame, font, destruction.
#include "spectrumctl/spectrum_control.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/library_state.h"
#include "orvik32/orvik32.h"
#include "overlayctl/gain_slider.h"
#include "plotengine/label_manager.h"
#include "spectrumctl/spectrum_info_windows.h"
#include "win/win_commctrl.h"

// The spectrum control is made in one of two ways. Through the registered global class, the window
// procedure attaches a new object on WM_NCCREATE; through CreateSpectraControl, the object is
// built first and then its window is created. OnCreate resets state, reads the default report and
// spectra preferences, makes the child windows with empty rectangles, builds the toolbar when it
// is enabled, and measures the font. OnDestroy closes dialogs, frees spectra and destroys the
// children, and PostNcDestroy then deletes the object. The destructor frees whatever spectrum
// buffers are still held, and m_deletedFlag tells a creator that a failed creation already deleted
// the object.
IMPLEMENT_DYNAMIC(CCtlSpt, CWnd)

namespace {
constexpr UINT kClassStyle = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
static_assert(kClassStyle == 0x400B);

// Null pointers are skipped, and nulling the pointer makes a repeat call do nothing, as when
// OnCreate's slider cleanup is followed by OnDestroy.
template <class T>
void DestroyChild(T*& child) {
  if (!child) return;
  if (child->m_hWnd) child->DestroyWindow();
  delete child;
  child = nullptr;
}
}  // namespace

// CS_GLOBALCLASS lets any module of the process create windows of kClassName; the result is 0 when
// registration fails.
ATOM CCtlSpt::Register() {
  WNDCLASSA wc{};
  wc.style = kClassStyle;
  wc.lpfnWndProc = CtlSptWndProc;
  wc.hInstance = kelt::lib::ModuleHandle();
  wc.lpszClassName = kClassName;
  return RegisterClassA(&wc);
}

BOOL CCtlSpt::Unregister() { return UnregisterClassA(kClassName, kelt::lib::ModuleHandle()); }

// Messages before WM_NCCREATE go to DefWindowProcA; SubclassWindow then routes later messages
// through the new object, and returning 0 makes window creation fail.
LRESULT CALLBACK CtlSptWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* control = new (std::nothrow) CCtlSpt;
    if (!control) return 0;
    if (!control->SubclassWindow(hwnd)) {
      delete control;
      return 0;
    }
    return 1;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The id passes through uint16_t, so a negative short such as -1 becomes 65535 rather than a
// sign-extended value.
CCtlSpt* CreateSpectraControl(CWnd* parent, short id, short left, short top, short right, short bottom, int32_t,
                              int32_t, int32_t) {
  auto* control = new (std::nothrow) CCtlSpt;
  if (!control) return nullptr;
  constexpr DWORD kStyle = WS_CHILD | WS_TABSTOP;
  static_assert(kStyle == 0x40010000);
  // The framework's own default class: the object is the window's handler from the start.
  bool deleted = false;
  // The flag lives on this stack frame; the destructor sets it when a window made and destroyed
  // inside Create deletes the object, which prevents a second delete below.
  control->m_deletedFlag = &deleted;
  if (!control->CWnd::Create(nullptr, nullptr, kStyle, CRect(left, top, right, bottom), parent,
                             static_cast<UINT>(static_cast<uint16_t>(id)))) {
    // A window that existed for a moment deleted the object as it went.
    if (!deleted) delete control;
    return nullptr;
  }
  // Cleared on success so a later destructor does not write to this function's dead stack
  // variable.
  control->m_deletedFlag = nullptr;
  control->ShowWindow(SW_SHOW);
  return control;
}

CCtlSpt::CCtlSpt() = default;

CCtlSpt::~CCtlSpt() {
  if (m_deletedFlag) *m_deletedFlag = true;
  // A control deleted before its window went still frees what it holds.
  for (short s = 0; s < 2; ++s) {
    // A slot's display record is freed only when the slot owns its data or holds an input record;
    // input records are freed only when owned.
    if (m_owned[s] || m_input[s]) PlusSpt_Free(m_display[s]);
    if (m_owned[s]) PlusSpt_Free(m_input[s]);
    PlusSpt_Free(m_smoothed[s]);
    PlusSpt_Free(m_centroid[s]);
    m_display[s] = m_input[s] = m_smoothed[s] = m_centroid[s] = nullptr;
  }
  PlusSpt_Free(m_display[2]);
  m_display[2] = nullptr;
  FreeBlock(m_pPlotDescriptor);
  m_pPlotDescriptor = nullptr;
  delete m_pEngine;
  m_pEngine = nullptr;
  delete m_pLabels;
  m_pLabels = nullptr;
}

// After the window's final message the object is gone, so no pointer to it may be used once the
// window is destroyed.
void CCtlSpt::PostNcDestroy() { delete this; }

BOOL CCtlSpt::PreTranslateMessage(MSG* msg) { return CWnd::PreTranslateMessage(msg); }

int CCtlSpt::OnCreate(CREATESTRUCTA*) {
  // Nulled before Default so that any teardown after a failed creation finds no child to destroy.
  m_pInfo = nullptr;
  m_pToolBar = nullptr;
  m_pHScroll = nullptr;
  m_pDown = m_pUp = nullptr;
  for (auto*& s : m_pSliders) s = nullptr;
  if (Default() == -1) return -1;

  // Notify puts this id in the low word of its WM_COMMAND.
  m_id = static_cast<uint32_t>(GetDlgCtrlID());
  std::memset(m_name, 0, sizeof m_name);
  m_drawerWord = m_reviewIndex = 0;
  m_showDifference = 1;
  m_windowMode = SPT_WINDOW_PLAIN;

  STRUCT_REPORT_PREFS report{};
  KELT_GetCurrDefReportPrefs(&report);
  m_printScales[0] = report.sptsAxis0;
  m_printScales[1] = report.sptsAxis1;
  m_printColors = report.sptsColors;
  m_printScalesSet = m_printColorsSet = 0;
  KELT_GetCurrDefSptsPrefs(&m_prefs);
  SetToolbarTransientsFromPrefs();
  // Taken after SetToolbarTransientsFromPrefs, so these copy the modes the preferences just set.
  m_savedClickDragMode = m_clickDragMode;
  m_savedSingleClickMode = m_singleClickMode;

  m_scrollHeight = static_cast<int16_t>(GetSystemMetrics(SM_CYHSCROLL));
  m_scrollWidth = static_cast<int16_t>(GetSystemMetrics(SM_CXVSCROLL));
  m_thumbWidth2 = static_cast<int16_t>(2 * GetSystemMetrics(SM_CXHTHUMB));
  m_activeCandidate = -1;
  m_plotsSelectable = 1;

  // Children start with empty rectangles; the layout places them.
  const CRect none(0, 0, 0, 0);
  m_pInfo = new (std::nothrow) CWrapCtlSptInfo;
  // A child that fails to create is deleted and left null, and creation of the control goes on
  // without it.
  if (m_pInfo && !m_pInfo->CWnd::Create(nullptr, nullptr, WS_CHILD, none, this, SPT_ID_INFO)) {
    delete m_pInfo;
    m_pInfo = nullptr;
  }
  if (m_pInfo) m_pInfo->ShowWindow(SW_SHOW);

  m_pHScroll = new (std::nothrow) CScrollBar;
  if (m_pHScroll && !m_pHScroll->Create(WS_CHILD | SBS_HORZ, none, this, SPT_ID_HSCROLL)) {
    delete m_pHScroll;
    m_pHScroll = nullptr;
  }
  if (m_pHScroll) {
    m_pHScroll->ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // The range 0 to 10000 matches the default m_scrollPage of 10000, and m_scrollLine is 2000 of
    // it.
    m_pHScroll->SetScrollRange(0, 10000, FALSE);
    m_pHScroll->ShowWindow(SW_SHOW);
  }
  constexpr DWORD kButtonStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_OWNERDRAW;
  static_assert(kButtonStyle == 0x4600000B);
  // Each pair holds the address of a member pointer, so one body creates both owner-drawn arrow
  // buttons.
  for (auto [button, id] : {std::pair<CButton**, UINT>{&m_pDown, SPT_ID_DOWN}, {&m_pUp, SPT_ID_UP}}) {
    *button = new (std::nothrow) CButton;
    if (*button && !(*button)->CWnd::Create(WC_BUTTONA, "", kButtonStyle, none, this, id)) {
      delete *button;
      *button = nullptr;
    }
    if (*button) (*button)->ShowWindow(SW_SHOW);
  }
  // On the first failure, the failed slider is deleted and every slider made so far is destroyed,
  // so m_pSliders ends either full or all null.
  for (int i = 0; i < SPT_SLOTS; ++i) {
    m_pSliders[i] = new (std::nothrow) CCtlVScroll;
    if (m_pSliders[i] && m_pSliders[i]->CWnd::Create(nullptr, nullptr, WS_CHILD, none, this, SPT_ID_SLIDER0 + i)) {
      m_pSliders[i]->ShowWindow(SW_SHOW);
      continue;
    }
    delete m_pSliders[i];
    m_pSliders[i] = nullptr;
    // All sliders or none.
    for (auto*& s : m_pSliders) DestroyChild(s);
    break;
  }

  if (m_showToolbar) CreateToolBar();
  // Fallback sizes in case UpdateFont cannot measure the font.
  m_charWidth = 8;
  m_charHeight = 11;
  UpdateFont();

  m_pLabels = new (std::nothrow) CLabelManager(this);
  // Unlike the child windows, a missing label manager aborts creation.
  if (!m_pLabels) return -1;
  CreateLibraryComparisonLink();
  return 0;
}

// Dialogs close and spectra are freed before the children go; Default comes last, so the base
// handler sees WM_DESTROY after all cleanup.
void CCtlSpt::OnDestroy() {
  CloseCentroidDialogs();
  CloseSelChroPlotDialog();
  FreeClearAllSpectra();
  FreeBlock(m_pPlotDescriptor);
  m_pPlotDescriptor = nullptr;
  DestroyChild(m_pInfo);
  delete m_pLabels;
  m_pLabels = nullptr;
  DestroyChild(m_pHScroll);
  DestroyChild(m_pDown);
  DestroyChild(m_pUp);
  for (auto*& s : m_pSliders) DestroyChild(s);
  if (m_pMenu) {
    m_pMenu->DestroyMenu();
    delete m_pMenu;
    m_pMenu = nullptr;
  }
  if (m_font) DeleteObject(m_font);
  m_font = nullptr;
  FreeLibraryComparisonLink();
  DestroyToolBar();
  CloseSelSptsPlotDialog();
  Default();
}

// The frame is made once and is given the control's pointer through WM_USER + 20; its height is
// asked for on every call with the current window mode, so calling this again refreshes
// m_toolbarHeight.
void CCtlSpt::CreateToolBar() {
  if (!m_pToolBar) {
    m_pToolBar = new (std::nothrow) CWrapSptToolBar;
    constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    static_assert(kStyle == 0x56000000);
    if (m_pToolBar && !m_pToolBar->CWnd::Create(nullptr, nullptr, kStyle, CRect(0, 0, 0, 0), this, SPT_ID_TOOLBAR)) {
      delete m_pToolBar;
      m_pToolBar = nullptr;
    }
    if (m_pToolBar) m_pToolBar->SendMessage(WM_USER + 20, reinterpret_cast<WPARAM>(this), 0);
  }
  if (m_pToolBar)
    m_toolbarHeight = static_cast<int16_t>(m_pToolBar->SendMessage(WM_USER + 21, static_cast<WPARAM>(m_windowMode), 0));
}

void CCtlSpt::DestroyToolBar() {
  // Zeroed first, so the layout leaves no toolbar space even when none exists.
  m_toolbarHeight = 0;
  if (!m_pToolBar) return;
  m_pToolBar->SendMessage(WM_USER + 22, 0, 0);
  // The frame deletes its own object when its window goes.
  if (m_pToolBar->m_hWnd) m_pToolBar->DestroyWindow();
  m_pToolBar = nullptr;
}

void CCtlSpt::UpdateFont() {
  // The new font is created and handed to the info window before the old one is deleted, so the
  // child never holds a deleted handle.
  HFONT font = CreateFontIndirectA(&m_prefs.ctrlFont);
  if (!font) return;
  if (m_pInfo && m_pInfo->m_hWnd) {
    m_pInfo->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (m_infoInUse) m_pInfo->Invalidate(FALSE);
  }
  if (m_font) DeleteObject(m_font);
  m_font = font;
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  // The size of "M" becomes the character cell; for example, a 9 by 16 extent sets m_charWidth 9
  // and m_charHeight 16, and a failed measure keeps the old values.
  if (GetTextExtentPoint32A(dc, "M", 1, &size) && size.cx > 0 && size.cy > 0) {
    m_charWidth = static_cast<int16_t>(size.cx);
    m_charHeight = static_cast<int16_t>(size.cy);
  }
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
}

void CCtlSpt::Notify(unsigned short code) {
  if (!m_hWnd) return;
  HWND parent = ::GetParent(m_hWnd);
  // Posted, so the parent handles it later; for id 1001 (0x3E9) and code 3, wParam is 0x000303E9
  // and lParam is the control's handle.
  if (parent)
    ::PostMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_id), code), reinterpret_cast<LPARAM>(m_hWnd));
}

BOOL GetDeconvolutionProgramPath(char* buffer) {
  if (!buffer) return FALSE;
  buffer[0] = 0;
  char folder[MAX_PATH] = {};
  if (!GetProgramDirectory(folder)) folder[0] = 0;
  // At most MAX_PATH - 1 folder characters are copied; an empty folder yields just "Dravik.exe".
  const size_t n = strnlen(folder, sizeof folder - 1);
  std::memcpy(buffer, folder, n);
  size_t at = n;
  if (n) buffer[at++] = '\\';
  std::memcpy(buffer + at, "Dravik.exe", sizeof "Dravik.exe");
  return FileExists(buffer) ? TRUE : FALSE;
}

// ---- Operations of features that build on the control ----------------------
// Each does the least its callers here need.
void CCtlSpt::UpdateToolBar() {
  if (m_pToolBar && m_pToolBar->m_hWnd) m_pToolBar->SendMessage(WM_USER + 23, 0, reinterpret_cast<LPARAM>(this));
}
void CCtlSpt::CloseCentroidDialog(short slot) {
  // Only slots 0 and 1 exist; the pointer is cleared whether or not its window still exists.
  if (slot < 0 || slot > 1) return;
  if (m_pCentroidDlg[slot] && ::IsWindow(m_pCentroidDlg[slot]->m_hWnd)) m_pCentroidDlg[slot]->DestroyWindow();
  m_pCentroidDlg[slot] = nullptr;
}
void CCtlSpt::CloseCentroidDialogs() {
  CloseCentroidDialog(0);
  CloseCentroidDialog(1);
}
void CCtlSpt::CloseSelChroPlotDialog() {
  if (m_pSelChroPlotDlg && ::IsWindow(m_pSelChroPlotDlg->m_hWnd)) m_pSelChroPlotDlg->DestroyWindow();
  m_pSelChroPlotDlg = nullptr;
}
void CCtlSpt::CloseSelSptsPlotDialog() {
  HWND popup = m_hIonListPopup;
  // The popup may have closed on its own, so the stored handle is checked with IsWindow before it
  // is destroyed.
  if (popup && ::IsWindow(popup)) ::DestroyWindow(popup);
  m_hIonListPopup = nullptr;
}
void CCtlSpt::OnToolBarChange(unsigned int command) {
  // Command 9031 shows the toolbar and 9030 hides it; any other command only redoes the sizes and
  // repaints.
  if (command == 9031) {
    m_showToolbar = 1;
    CreateToolBar();
  } else if (command == 9030) {
    m_showToolbar = 0;
    DestroyToolBar();
  }
  InitSizes();
  Invalidate(FALSE);
}
