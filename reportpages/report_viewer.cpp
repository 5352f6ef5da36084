// The report viewer.
#include "reportpages/report_viewer.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>
#include <cstring>
#include <new>
#include <vector>

#include "common/data_file_utils.h"
#include "common/display_helpers.h"
#include "common/library_state.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_printing.h"
#include "reportpages/dialog_help.h"
#include "reportpages/entry_range_dialog.h"
#include "reportpages/file_selection_dialogs.h"
#include "reportpages/msr_functions.h"
#include "reportpages/page_export.h"
#include "reportpages/page_list_dialogs.h"
#include "reportpages/page_margins_dialog.h"
#include "reportpages/print_status_window.h"
#include "reportpages/report_status_dialog.h"
#include "reportpages/reports_file_open_dialog.h"
#include "reportpages/viewer_toolbar.h"
#include "ulbrec32/page_pictures.h"
#include "win/win_crt.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"
#include "win/win_menus.h"
#include "win/win_paths.h"
#include "win/win_resources.h"
#include "win/win_stdio.h"
#include "win/win_threads.h"
#include "win/win_user.h"

namespace {

// The help context used by both the Help command and the What's This help.
constexpr uint32_t kHelpContext = 131;
// Command id of the system-menu item that WM_INITMENUPOPUP grays each time a menu opens.
constexpr UINT kSystemMinimize = 61472;
// ReportRange reads slot records this many pages at a time. For example, a scan over pages 0 to 44
// reads 0–19, then 20–39, then 40–44.
constexpr int32_t kRangeWindow = 20;

// The window's place for the next viewer of the special entry point,
// client rectangle in screen coordinates; not saved anywhere.
RECT g_Remembered{0, 0, 0, 0};

using win::resources::MenuItemTemplate;

// Adds the dialog template and the two menus to the module's resources only when they are missing,
// so each is added once however many viewers are built. Variant 1 is the short menu. It drops View
// First Pages, Preview and Best, and labels View All as "View File...".
void EnsureResources() {
  using namespace win::resources;
  HMODULE module = kelt::lib::ModuleHandle();
  if (!FindDialog(module, VIEW_REPORTS_DIALOG)) {
    DialogTemplate t;
    t.caption = "View Reports File";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT;
    t.cx = 300;
    t.cy = 150;
    // The one child control fills the whole template. Layout later sizes it to sit under the
    // toolbar.
    t.items = {{IDC_VIEW_PAGE, "Ctrl_VP", "", WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 300, 150}};
    AddDialog(module, VIEW_REPORTS_DIALOG, t);
  }
  // Each menu id is checked on its own, so a module that already holds one menu gets only the
  // other.
  for (int variant = 0; variant < 2; ++variant) {
    const int id = variant ? VIEW_REPORTS_MENU_SHORT : VIEW_REPORTS_MENU;
    if (FindMenu(module, id)) continue;
    // A single separator item, copied wherever the menus need one.
    const MenuItemTemplate sep{0, "", MF_SEPARATOR, {}};
    MenuItemTemplate file{0, "&File", 0, {}};
    file.items.push_back({ID_VR_LOAD_FILE, "&Load File...", 0, {}});
    file.items.push_back({ID_VR_VIEW_ALL, variant ? "&View File..." : "&View All Report Pages...", 0, {}});
    if (!variant) file.items.push_back({ID_VR_VIEW_FIRST, "V&iew First Pages of Reports...", 0, {}});
    file.items.push_back(sep);
    file.items.push_back({ID_VR_SAVE_AS, "Save &As...", 0, {}});
    file.items.push_back({ID_VR_DELETE_FILE, "&Delete File", 0, {}});
    file.items.push_back({ID_VR_COPY_FILE, "&Copy File", 0, {}});
    file.items.push_back(sep);
    file.items.push_back({ID_VR_PRINT_PAGE, "Print &Page...", 0, {}});
    file.items.push_back({ID_VR_PRINT_REPORT, "Print &Report...", 0, {}});
    file.items.push_back({ID_VR_PRINT_ALL, "Print All Reports...", 0, {}});
    file.items.push_back(sep);
    file.items.push_back({ID_VR_PRINTER_SETUP, "Printer &Setup...", 0, {}});
    file.items.push_back({ID_VR_PAGE_SETUP, "Page S&etup...", 0, {}});
    if (!variant) file.items.push_back({ID_VR_PREVIEW, "Preview Reports", 0, {}});
    file.items.push_back(sep);
    file.items.push_back({ID_VR_EXIT, "E&xit", 0, {}});
    MenuItemTemplate page{0, "&Page", 0, {}};
    page.items = {{ID_VR_NEXT, "&Next Page", 0, {}},         {ID_VR_PREVIOUS, "&Previous Page", 0, {}}, sep,
                  {ID_VR_DELETE_PAGE, "&Delete Page", 0, {}}, {ID_VR_DELETE_REPORT, "D&elete Report", 0, {}}, sep,
                  {ID_VR_COPY_PAGE, "&Copy Page", 0, {}},     {ID_VR_COPY_REPORT, "C&opy Report", 0, {}}};
    MenuItemTemplate view{0, "&View", 0, {}};
    view.items = {{ID_VR_COLOR, "&Color", 0, {}}, {ID_VR_MONOCHROME, "&Monochrome", 0, {}}, sep};
    if (!variant) view.items.push_back({ID_VR_BEST, "&Best", 0, {}});
    view.items.push_back({ID_VR_PORTRAIT, "Po&rtrait", 0, {}});
    view.items.push_back({ID_VR_LANDSCAPE, "&Landscape", 0, {}});
    MenuItemTemplate clip{0, "&To ClipBoard", 0, {}};
    clip.items = {{ID_VR_CLIP_BITMAP, "&Bitmap", 0, {}},
                  {ID_VR_CLIP_PICTURE, "&Picture", 0, {}},
                  {ID_VR_CLIP_TEXT, "&Text", 0, {}},
                  {ID_VR_CLIP_ALL, "&All", 0, {}}};
    // The Export menu holds the clipboard submenu, followed by the to-file item.
    MenuItemTemplate exp{0, "&Export", 0, {clip, {ID_VR_EXPORT_FILE, "To &File...", 0, {}}}};
    MenuTemplate m;
    m.items = {file, page, view, exp};
    AddMenu(module, id, m);
  }
}

// A null or empty path counts as absent without touching the file system. Otherwise, any readable
// attributes count as present, a directory included.
bool Exists(const char* path) { return path && path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Runs on the worker thread. It stores the print result in the job and then signals doneEvent,
// which OnTimerTick polls. The job, its page ids and the events must outlive this thread, which is
// why CleanUp waits for the worker before freeing them.
DWORD ViewerPrintThreadProc(LPVOID parameter) {
  auto* job = static_cast<ViewerPrintJob*>(parameter);
  job->result = PrintReportsFilePages(job->statusWindow, PRINT_STATUS_PROGRESS_MESSAGE, 0, job->path, job->pageIds,
                                      job->pageIdCount, job->prefs);
  SetEvent(job->doneEvent);
  return 0;
}

}  // namespace

// The page view class and the resources are registered here, before DoModal creates the window
// from VIEW_REPORTS_DIALOG.
CViewReportsDlg::CViewReportsDlg() : CDialog(VIEW_REPORTS_DIALOG, nullptr) {
  m_FilePath[0] = 0;
  m_DisplayName[0] = 0;
  RegisterPageViewClass();
  EnsureResources();
}

// CleanUp also runs from WM_DESTROY. It nulls each pointer it frees, so a second run finds nothing
// left to free.
CViewReportsDlg::~CViewReportsDlg() { CleanUp(); }

// Null while the window does not exist, so every caller checks the handle before sending to it.
HWND CViewReportsDlg::PageControl() const { return m_hWnd ? ::GetDlgItem(m_hWnd, IDC_VIEW_PAGE) : nullptr; }

// Uses the library's defaults when the viewer follows them or has no preferences. Otherwise it
// uses the caller's copy, which RunViewer keeps alive for the whole dialog.
STRUCT_REPORT_PREFS* CViewReportsDlg::PrintPrefs() {
  return m_UsesDefaults || !m_pPrefs ? &kelt::prefs::DefaultReportPrefs() : m_pPrefs;
}

// Spooler changes are saved only when the viewer follows the defaults. Changes to a caller's own
// preferences stay in that copy.
void CViewReportsDlg::WriteDefaultsWhenFlagged() {
  if (m_UsesDefaults) KELT_WriteDefReportPrefs(&kelt::prefs::DefaultReportPrefs(), "KELTDefRptPrefs");
}

// Both helpers do nothing without a menu, so the state functions can run during a failed start.
void CViewReportsDlg::EnableItem(UINT id, bool on) {
  if (m_pMenu) m_pMenu->EnableMenuItem(id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}
void CViewReportsDlg::CheckItem(UINT id, bool on) {
  if (m_pMenu) m_pMenu->CheckMenuItem(id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

BOOL CViewReportsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // 1. Whose preferences: the library's defaults when the caller's equal them.
  STRUCT_REPORT_PREFS& defaults = kelt::prefs::DefaultReportPrefs();
  // A caller whose preferences match the defaults byte for byte is treated as using them, so its
  // menu changes are written back as the defaults.
  m_UsesDefaults = !m_pPrefs || std::memcmp(m_pPrefs, &defaults, sizeof defaults) == 0 ? 1 : 0;
  // Every spooler setting changed by the menu commands goes through this pointer, into whichever
  // preferences were chosen above.
  m_pSpooler = m_UsesDefaults ? &defaults.spooler : &m_pPrefs->spooler;
  // 2. The print job, the events, the page buffer and the reports file.
  m_pJob = static_cast<ViewerPrintJob*>(AllocBlock(sizeof(ViewerPrintJob)));
  // Each resource is made only if the one before it was, so the first failure leaves every later
  // one null. A non-null m_pFile means the job, both events and the page buffer all exist.
  if (m_pJob) m_DoneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (m_DoneEvent) m_AbortEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (m_AbortEvent) m_PageBuffer = CreatePageBuffer(5, 0, 0, 0);
  if (m_PageBuffer) m_pFile = new (std::nothrow) CRptsFileHandler(nullptr);
  // 3. The menu.
  if (m_pFile) {
    m_pMenu = new (std::nothrow) CMenu;
    if (m_pMenu && m_pMenu->LoadMenu(m_MenuVariant ? VIEW_REPORTS_MENU_SHORT : VIEW_REPORTS_MENU)) {
      ::SetMenu(m_hWnd, m_pMenu->GetSafeHmenu());
      ::DrawMenuBar(m_hWnd);
    } else {
      delete m_pMenu;
      m_pMenu = nullptr;
    }
  }
  // Without a menu some step above failed. What was made is freed and the dialog ends with 0
  // before the window is shown.
  if (!m_pMenu) {
    CleanUp();
    EndDialog(0);
    return TRUE;
  }
  // 4. The size the template gives is the least.
  RECT wr{};
  ::GetWindowRect(m_hWnd, &wr);
  // The template's size becomes the least size. Place never makes the window smaller when it
  // follows the parent.
  m_MinWidth = wr.right - wr.left;
  m_MinHeight = wr.bottom - wr.top;
  // 5. The toolbar frame; without it the viewer goes on without a toolbar.
  m_pToolFrame = new (std::nothrow) CWrapViewRptsToolBar;
  if (m_pToolFrame && m_pToolFrame->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                           CRect(0, 0, 0, 0), this)) {
    m_pToolBar = m_pToolFrame->m_pToolBar;
    // The toolbar's notifications are sent to this dialog.
    if (m_pToolBar) m_pToolBar->GetToolBarCtrl().SetOwner(this);
  } else {
    delete m_pToolFrame;
    m_pToolFrame = nullptr;
  }
  // 6. Check marks.
  CheckItem(ID_VR_COLOR, m_pSpooler->colorPrinting != 0);
  CheckItem(ID_VR_MONOCHROME, m_pSpooler->colorPrinting == 0);
  CheckItem(ID_VR_PREVIEW, m_pSpooler->previewReports != 0);
  // The orientation checks come from the spooler preference alone, since no page is shown yet.
  SetOrientationChecks();
  // 7. The file.
  if (!m_FilePath[0]) NoFileState();
  else LoadFile(1, 0);
  // 8. The window's place.
  Place();
  // Lays out the toolbar and the page control for the client size that the placement left.
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  Layout(rc.right, rc.bottom);
  return TRUE;
}

// An ordinary viewer covers its parent's window rectangle, grown to at least the least size. The
// special entry point restores the remembered client rectangle and adds a maximize box.
void CViewReportsDlg::Place() {
  if (!m_RememberedWindow) {
    HWND parent = ::GetParent(m_hWnd);
    RECT r{};
    if (parent && ::GetWindowRect(parent, &r))
      ::MoveWindow(m_hWnd, r.left, r.top, std::max<int>(r.right - r.left, m_MinWidth),
                   std::max<int>(r.bottom - r.top, m_MinHeight), TRUE);
    return;
  }
  ::SetWindowLongA(m_hWnd, GWL_STYLE, ::GetWindowLongA(m_hWnd, GWL_STYLE) | WS_MAXIMIZEBOX);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  const RECT& m = g_Remembered;
  // A remembered rectangle under 200 in either direction opens the window at three quarters of the
  // screen, centred. This includes the all-zero rectangle before any special viewer has run. For
  // example, 1920×1080 gives x = 240, y = 135 and a 1440×810 window.
  if (m.right - m.left < 200 || m.bottom - m.top < 200) {
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    const int x = sw / 8, y = sh / 8;
    ::MoveWindow(m_hWnd, x, y, sw - 2 * x, sh - 2 * y, TRUE);
    return;
  }
  // The remembered rectangle is a client area in screen coordinates, so the window grows by the
  // frame on each side and by caption plus menu on top. With fx = fy = 4 and top = 42, a client at
  // (100, 200) sized 800×600 becomes a window at (96, 154) sized 808×650.
  const int fx = ::GetSystemMetrics(SM_CXBORDER) + ::GetSystemMetrics(SM_CXDLGFRAME);
  const int fy = ::GetSystemMetrics(SM_CYBORDER) + ::GetSystemMetrics(SM_CYDLGFRAME);
  const int top = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYMENU);
  ::MoveWindow(m_hWnd, m.left - fx, m.top - fy - top, (m.right - m.left) + 2 * fx,
               (m.bottom - m.top) + 2 * fy + top, TRUE);
}

// The toolbar frame sits at the top left, its toolbar's height plus 12 tall and its width plus 23
// wide. The page control fills the rest of the client area.
void CViewReportsDlg::Layout(int cx, int cy) {
  // Skips zero sizes and sizes that arrive before the menu exists, so g_Remembered never takes a
  // minimized or not-yet-built window.
  if (cx < 1 || cy < 1 || !m_pMenu) return;
  int frameHeight = 0;
  if (m_pToolFrame && m_pToolFrame->m_hWnd) {
    frameHeight = m_pToolFrame->m_ToolBarHeight + 12;
    m_pToolFrame->MoveWindow(0, 0, m_pToolFrame->m_ToolBarWidth + 23, frameHeight, TRUE);
  }
  // max(0, …) keeps the height from going negative when the client area is shorter than the
  // toolbar frame.
  if (HWND page = PageControl()) ::MoveWindow(page, 0, frameHeight, cx, std::max(0, cy - frameHeight), TRUE);
  if (m_RememberedWindow) {
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    // For the special entry point, this records the client rectangle in screen coordinates. The
    // next such viewer opens there through Place.
    g_Remembered = RECT{origin.x, origin.y, origin.x + cx, origin.y + cy};
  }
}

// ---- States --------------------------------------------------------------------

namespace {
// The identity of the file at a path (0, 0 when there is no regular file).
std::pair<uint64_t, uint64_t> FileIdentity(const char* path) {
  // The volume and file id change when the path comes to name another file, for example one
  // deleted and made again. Edits to the same file leave them unchanged.
  win::paths::HostEntry entry;
  win::paths::ToHost(path, &entry);
  if (!entry.found || !entry.regular) return {0, 0};
  return {entry.volume, entry.id};
}
}  // namespace

// False when no page was read (m_ShownFile 0), or when the path now names no regular file or a
// different one.
bool CViewReportsDlg::ShownFileStillThere() const {
  const auto now = FileIdentity(m_FilePath);
  return m_ShownFile != 0 && now.first == m_ShownVolume && now.second == m_ShownFile;
}

// The page id and the file identity are cleared even when no bits are held. The page control is
// sent its message before the buffer page it was given is released.
void CViewReportsDlg::ReleaseShownPage() {
  m_ShownPage = RptsPageId{};
  m_ShownVolume = m_ShownFile = 0;
  if (!m_PageBits) return;
  if (HWND page = PageControl()) ::SendMessageA(page, WM_USER + 13, 0, 0);
  ReleaseBufferPage(m_PageBuffer, 0, 1);
  m_PageBits = nullptr;
  m_PageSize = 0;
}

// Clearing the path and the temporary flag here means a later close deletes nothing.
void CViewReportsDlg::NoFileState() {
  m_FilePath[0] = 0;
  m_Temporary = 0;
  m_PageCount = 0;
  m_CurrentPage = 0;
  SetWindowText("View Reports File");
  for (UINT id : {ID_VR_DELETE_FILE, ID_VR_COPY_FILE, ID_VR_SAVE_AS, ID_VR_VIEW_ALL, ID_VR_VIEW_FIRST})
    EnableItem(id, false);
  NoPagesState();
}

// Disables every page command. The caption changes only while a file is loaded, so the title set
// by NoFileState stays.
void CViewReportsDlg::NoPagesState() {
  ReleaseShownPage();
  for (UINT id : {ID_VR_SAVE_AS, ID_VR_DELETE_PAGE, ID_VR_PRINT_PAGE, ID_VR_PRINT_REPORT, ID_VR_PRINT_ALL, ID_VR_NEXT,
                  ID_VR_PREVIOUS, ID_VR_DELETE_REPORT, ID_VR_COPY_PAGE, ID_VR_COPY_REPORT, ID_VR_CLIP_BITMAP,
                  ID_VR_CLIP_PICTURE, ID_VR_CLIP_TEXT, ID_VR_CLIP_ALL, ID_VR_EXPORT_FILE})
    EnableItem(id, false);
  SetOrientationChecks();
  if (m_pToolFrame) m_pToolFrame->SetPageState(0, 0, 0);
  if (m_FilePath[0]) {
    char caption[400];
    std::snprintf(caption, sizeof caption, "No pages in %s", m_DisplayName);
    SetWindowText(caption);
  }
}

// Marks the shown file when it is the spooler's file under any spelling. The marker is appended
// within the space left in text.
void CViewReportsDlg::SpoolerSuffix(char* text, size_t size) {
  if (m_pSpooler && m_pSpooler->spoolFile[0] && win::paths::SameFile(m_FilePath, m_pSpooler->spoolFile)) {
    const size_t n = std::strlen(text);
    std::snprintf(text + n, size - n, "  ( Active Spooler File )");
  }
}

// Page numbers are shown from 1. A temporary file shows its report title rather than its name; the
// title is printed with the field's size as its precision, so it need not end in a terminator.
void CViewReportsDlg::SetCaption(bool missing) {
  char caption[512];
  if (missing) {
    std::snprintf(caption, sizeof caption, "MISSING Page %ld of %ld in %s", long(m_CurrentPage) + 1,
                  long(m_PageCount), m_DisplayName);
    SpoolerSuffix(caption, sizeof caption);
  } else if (m_Temporary) {
    std::snprintf(caption, sizeof caption, "Page %ld of %ld of Report: %.*s", long(m_CurrentPage) + 1,
                  long(m_PageCount), int(sizeof m_PageRecord.title), m_PageRecord.title);
  } else {
    std::snprintf(caption, sizeof caption, "Page %ld of %ld in %s", long(m_CurrentPage) + 1, long(m_PageCount),
                  m_DisplayName);
    SpoolerSuffix(caption, sizeof caption);
  }
  SetWindowText(caption);
}

// Preference 1 checks Portrait, 2 checks Landscape, and any other value checks Best.
void CViewReportsDlg::SetOrientationChecks() {
  const int16_t p = m_pSpooler ? m_pSpooler->orientation : 0;
  CheckItem(ID_VR_PORTRAIT, p == 1);
  CheckItem(ID_VR_LANDSCAPE, p == 2);
  CheckItem(ID_VR_BEST, p != 1 && p != 2);
}

// A stored orientation of 1 is kept whatever the preference. Stored 2 and 3 are a pair that the
// preference can force: preference 1 gives 2, preference 2 gives 3. Any other stored value becomes
// 0. m_Portrait is set for 0 and 2. For example, stored 3 with preference 1 is shown as 2,
// portrait.
void CViewReportsDlg::ResolveOrientation() {
  const uint16_t stored = m_StoredOrientation;
  const int16_t pref = m_pSpooler ? m_pSpooler->orientation : 0;
  uint16_t shown = stored;
  if (stored == 2 || stored == 3) {
    if (pref == 1) shown = 2;
    else if (pref == 2) shown = 3;
  } else if (stored != 1) {
    shown = 0;  // an unknown word reads as fixed portrait
  }
  m_PageRecord.orientation = shown;
  m_Portrait = shown == 0 || shown == 2 ? 1 : 0;
}

// mode 1 opens on the first page of the last report, mode 2 on the last page, and mode 3 on index
// when it is in range. Any other mode, or an out-of-range index, opens on page 0.
void CViewReportsDlg::LoadFile(int mode, int32_t index) {
  ReleaseShownPage();
  // A file that cannot be opened falls to the no-file state, which forgets the path.
  if (!m_pFile || !m_pFile->UseThisExistingFile(m_FilePath)) {
    NoFileState();
    return;
  }
  FormatPathForDisplay(m_FilePath, m_DisplayName);
  m_CurrentPage = 0;
  m_PageCount = m_pFile->GetCountOfPages();
  // A negative count from the handler is treated as an empty file.
  if (m_PageCount <= 0) {
    m_PageCount = 0;
    NoPagesState();
  } else {
    if (mode == 2 && m_PageCount >= 2) m_CurrentPage = m_PageCount - 1;
    if (mode == 3 && index >= 0 && index < m_PageCount) m_CurrentPage = index;
    // The last page's pageNumber n is its place within its report, so the report starts at most
    // n−1 pages back. The search starts one page earlier and takes the first page with the same
    // stamp. For example, 10 pages with n = 3 gives from = 6 and scans 6 to 8. A failed read
    // leaves the last page current.
    if (mode == 1 && m_PageCount >= 2) {
      // The first page of the last report.
      const int32_t last = m_PageCount - 1;
      m_CurrentPage = last;
      if (RptsPageRecord* r = m_pFile->GetSlotRange(last, last)) {
        const int32_t n = r->pageNumber;
        const uint32_t stamp = r->dateTime;
        FreeBlock(r);
        // n below 2 means the last page already starts its report.
        if (n >= 2) {
          const int32_t from = std::max<int32_t>(0, m_PageCount - n - 1);
          if (RptsPageRecord* rs = m_pFile->GetSlotRange(from, last - 1)) {
            for (int32_t i = from; i <= last - 1; ++i)
              if (rs[i - from].dateTime == stamp) {
                m_CurrentPage = i;
                break;
              }
            FreeBlock(rs);
          }
        }
      }
    }
    ShowCurrentPage();
  }
  // File delete and copy are off for a temporary file. Save As is on only for a temporary file
  // that has pages.
  EnableItem(ID_VR_DELETE_FILE, !m_Temporary);
  EnableItem(ID_VR_COPY_FILE, !m_Temporary);
  EnableItem(ID_VR_SAVE_AS, m_Temporary && m_PageCount > 0);
  EnableItem(ID_VR_VIEW_ALL, true);
  EnableItem(ID_VR_VIEW_FIRST, true);
}

// The file's identity is taken before the page is read, so ShownFileStillThere later compares
// against the very file read. The page id read into m_ShownPage is what OnShownPage uses to find
// this page after other programs move it.
void CViewReportsDlg::ShowCurrentPage() {
  ReleaseShownPage();
  RptsPageRecord record{};
  uint32_t size = 0;
  std::tie(m_ShownVolume, m_ShownFile) = FileIdentity(m_FilePath);
  void* bits = m_pFile ? m_pFile->GetPage(m_CurrentPage, &record, &size, &m_ShownPage) : nullptr;
  if (m_pFile && m_pFile->IsOpen()) {
    // The count of the same reading: other programs add and delete pages
    // while the file is shown.
    m_PageCount = std::max<int32_t>(0, m_pFile->GetCountOfPages());
    // When other programs deleted pages and the current index now lies past the end, the view
    // moves to the new last page and reads again.
    if (!bits && m_PageCount > 0 && m_CurrentPage >= m_PageCount) {
      m_CurrentPage = m_PageCount - 1;
      bits = m_pFile->GetPage(m_CurrentPage, &record, &size, &m_ShownPage);
    }
    if (m_PageCount == 0) {
      if (bits) FreeBlock(bits);
      NoPagesState();
      return;
    }
  }
  const bool hasNext = m_CurrentPage < m_PageCount - 1, hasPrevious = m_CurrentPage > 0;
  // A page that cannot be read gets the MISSING caption. Print, copy and export are turned off,
  // while both delete commands stay on.
  if (!bits) {
    std::memset(&m_PageRecord, 0, sizeof m_PageRecord);
    for (UINT id : {ID_VR_PRINT_PAGE, ID_VR_PRINT_REPORT, ID_VR_PRINT_ALL, ID_VR_COPY_PAGE, ID_VR_COPY_REPORT,
                    ID_VR_CLIP_BITMAP, ID_VR_CLIP_PICTURE, ID_VR_CLIP_TEXT, ID_VR_CLIP_ALL, ID_VR_EXPORT_FILE})
      EnableItem(id, false);
    EnableItem(ID_VR_DELETE_PAGE, true);
    EnableItem(ID_VR_DELETE_REPORT, true);
    EnableItem(ID_VR_NEXT, hasNext);
    EnableItem(ID_VR_PREVIOUS, hasPrevious);
    // The toolbar counts no page as shown: its print buttons go, delete stays.
    if (m_pToolFrame) m_pToolFrame->SetPageState(m_CurrentPage, m_PageCount, 0);
    SetCaption(true);
    return;
  }
  m_PageRecord = record;
  // The stored word is kept apart from the shown one, so Best can return a page to it after
  // Portrait or Landscape has switched it.
  m_StoredOrientation = record.orientation;
  ResolveOrientation();
  // When the buffer refuses the page, its bits are freed here. Once accepted, m_PageBits is
  // released only through ReleaseBufferPage.
  if (!SetBufferPage(m_PageBuffer, 0, bits, int16_t(record.kind), 0, 2, int16_t(record.columns),
                     int16_t(record.lines), int16_t(m_PageRecord.orientation), int16_t(record.fontFlag),
                     int16_t(record.colorMode), int16_t(record.logicalWidth), int16_t(record.logicalHeight))) {
    FreeBlock(bits);
    NoPagesState();
    return;
  }
  m_PageBits = bits;
  m_PageSize = size;
  // The page control gets the colour setting first, then the buffer to draw.
  if (HWND page = PageControl()) {
    ::SendMessageA(page, WM_USER + 12, WPARAM(m_pSpooler->colorPrinting ? 1 : 0), 0);
    ::SendMessageA(page, WM_USER + 11, 0, LPARAM(m_PageBuffer));
  }
  for (UINT id : {ID_VR_PRINT_PAGE, ID_VR_PRINT_REPORT, ID_VR_PRINT_ALL, ID_VR_DELETE_PAGE, ID_VR_DELETE_REPORT,
                  ID_VR_COPY_PAGE, ID_VR_COPY_REPORT, ID_VR_CLIP_BITMAP, ID_VR_CLIP_PICTURE, ID_VR_CLIP_TEXT,
                  ID_VR_CLIP_ALL, ID_VR_EXPORT_FILE})
    EnableItem(id, true);
  EnableItem(ID_VR_NEXT, hasNext);
  EnableItem(ID_VR_PREVIOUS, hasPrevious);
  SetOrientationChecks();
  if (m_pToolFrame) m_pToolFrame->SetPageState(m_CurrentPage, m_PageCount, 1);
  SetCaption(false);
}

// Every page of a report carries the same dateTime stamp, and pageNumber n says the report starts
// at most n−1 pages back. The range is the first run of pages with the stamp from there, ending
// before the first page with a different stamp. For example, current page 12 with n = 3 starts at
// 10; if pages 10 to 14 match and 15 differs, the range is 10 to 14.
bool CViewReportsDlg::ReportRange(int32_t* first, int32_t* last) {
  const int32_t n = m_PageRecord.pageNumber;
  const int32_t start = n > 1 ? std::max<int32_t>(0, m_CurrentPage - (n - 1)) : m_CurrentPage;
  const int32_t end = m_PageCount - 1;
  *first = *last = m_CurrentPage;
  // Reached for the last page of the file when it is its report's first page, or when start
  // reaches the end. The range is then that single page.
  if (start >= end) {
    *first = *last = std::min(start, std::max(end, 0));
    return true;
  }
  const uint32_t stamp = m_PageRecord.dateTime;
  bool found = false;
  int32_t f = start, l = end;
  for (int32_t w = start; w <= end; w += kRangeWindow) {
    const int32_t to = std::min(end, w + kRangeWindow - 1);
    RptsPageRecord* r = m_pFile->GetSlotRange(w, to);
    // A failed read returns with first = last = the current page. The callers here ignore the
    // result and use that single page.
    if (!r) return false;  // the current page alone
    for (int32_t i = w; i <= to; ++i) {
      if (!found) {
        if (r[i - w].dateTime == stamp) {
          f = i;
          found = true;
        }
      } else if (r[i - w].dateTime != stamp) {
        // The run of matching stamps ended at the page before i.
        FreeBlock(r);
        *first = f;
        *last = i - 1;
        return true;
      }
    }
    FreeBlock(r);
  }
  *first = f;
  *last = l;
  return true;
}

// ---- Commands -------------------------------------------------------------------

BOOL CViewReportsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Notification codes 0 and 1 are the menu and accelerator forms of a command. The help id is
  // handled whatever code it arrives with.
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == 0 || HIWORD(wParam) == 1 || id == ID_VR_HELP)
    if (Command(id)) return TRUE;
  return CDialog::OnCommand(wParam, lParam);
}

// Unknown ids return false, so OnCommand passes them to CDialog.
bool CViewReportsDlg::Command(UINT id) {
  switch (id) {
    case ID_VR_LOAD_FILE: LoadFileCommand(); return true;
    case ID_VR_VIEW_ALL:
    case ID_VR_VIEW_FIRST: {
      int32_t page = m_CurrentPage;
      // Both dialogs start at the current page. The page they return is used only when it lies
      // within the current count.
      const int ok = id == ID_VR_VIEW_ALL ? Dlg_ViewReportsFile(m_pFile, m_CurrentPage, &page)
                                          : Dlg_ViewFirstPages(m_pFile, m_CurrentPage, &page);
      if (ok && page >= 0 && page < m_PageCount) {
        m_CurrentPage = page;
        ShowCurrentPage();
      }
      return true;
    }
    case ID_VR_SAVE_AS: SaveAs(); return true;
    case ID_VR_DELETE_FILE: DeleteFileCommand(); return true;
    case ID_VR_COPY_FILE: CopyFileCommand(); return true;
    case ID_VR_PRINT_PAGE: PrintPage(); return true;
    case ID_VR_PRINT_REPORT: {
      // Needs a shown page and no print already running; otherwise it only beeps.
      if (!m_PageBits || Printing()) {
        ::MessageBeep(MB_OK);
        return true;
      }
      int32_t first = m_CurrentPage, last = m_CurrentPage;
      std::vector<RptsPageId> pages;
      // The report of the page shown, as the file is now, handed to the
      // worker by its pages: another program's change before the worker
      // reads them moves them, never swaps in another report's.
      const bool there = OnShownPage([&] {
        first = last = m_CurrentPage;
        ReportRange(&first, &last);
        pages = PagesOfRange(first, last);
      });
      if (!there) return true;
      // No ids means the report's slots could not be read; this is reported as a failure.
      if (pages.empty()) {
        KELT_ShowDoneStatus(0);
        return true;
      }
      // The status count is the report's length, so a one-page report prints under a wait cursor
      // with no status window.
      StartThreadedPrint(std::move(pages), first, last + 1 - first, 0);
      return true;
    }
    case ID_VR_PRINT_ALL: {
      if (!m_PageBits || Printing()) {
        ::MessageBeep(MB_OK);
        return true;
      }
      int32_t first = 0, last = 0;
      // The range dialog works in page numbers from 1 to m_PageCount. They are turned into indexes
      // below by subtracting 1.
      if (!Dlg_SelectFileEntryIndexRangeEx("Select Page Range", m_FilePath, m_PageCount, &first, &last, 0, 1,
                                           m_PageCount))
        return true;
      // The range comes back as typed; pages print in order.
      if (first > last) std::swap(first, last);
      // The pages chosen, named as the file stands once they are: the
      // worker prints those, wherever they move meanwhile.
      std::vector<RptsPageId> pages = PagesOfRange(first - 1, last - 1);
      if (pages.empty()) {
        KELT_ShowDoneStatus(0);
        return true;
      }
      // The bar counts the chosen pages, not the file's.
      StartThreadedPrint(std::move(pages), first - 1, last - first + 1, 1);
      return true;
    }
    case ID_VR_PRINTER_SETUP: PrinterSetupDialog(m_hWnd, 0); return true;
    case ID_VR_PAGE_SETUP: {
      // The spooler keeps margins as signed values, while the dialog edits them as unsigned; they
      // are cast both ways.
      uint16_t l = uint16_t(m_pSpooler->marginLeft), r = uint16_t(m_pSpooler->marginRight);
      uint16_t t = uint16_t(m_pSpooler->marginTop), b = uint16_t(m_pSpooler->marginBottom);
      if (Dlg_EditPageMargins(&l, &r, &t, &b)) {
        m_pSpooler->marginLeft = int16_t(l);
        m_pSpooler->marginRight = int16_t(r);
        m_pSpooler->marginTop = int16_t(t);
        m_pSpooler->marginBottom = int16_t(b);
        WriteDefaultsWhenFlagged();
      }
      return true;
    }
    case ID_VR_PREVIEW:
      m_pSpooler->previewReports = m_pSpooler->previewReports ? 0 : 1;
      WriteDefaultsWhenFlagged();
      CheckItem(ID_VR_PREVIEW, m_pSpooler->previewReports != 0);
      return true;
    case ID_VR_NEXT:
      if (m_CurrentPage + 1 < m_PageCount) {
        ++m_CurrentPage;
        ShowCurrentPage();
      }
      return true;
    case ID_VR_PREVIOUS:
      if (m_CurrentPage > 0) {
        --m_CurrentPage;
        ShowCurrentPage();
      }
      return true;
    case ID_VR_COLOR:
    case ID_VR_MONOCHROME: {
      const bool colour = id == ID_VR_COLOR;
      // Colour updates both the spooler setting and the shown page, so the view matches what will
      // print.
      m_pSpooler->colorPrinting = colour ? 1 : 0;
      WriteDefaultsWhenFlagged();
      if (HWND page = PageControl()) ::SendMessageA(page, WM_USER + 12, colour ? 1 : 0, 0);
      CheckItem(ID_VR_COLOR, colour);
      CheckItem(ID_VR_MONOCHROME, !colour);
      return true;
    }
    // Best, Portrait and Landscape store preferences 0, 1 and 2.
    case ID_VR_BEST: Orientation(0); return true;
    case ID_VR_PORTRAIT: Orientation(1); return true;
    case ID_VR_LANDSCAPE: Orientation(2); return true;
    case ID_VR_DELETE_PAGE: DeletePage(); return true;
    case ID_VR_DELETE_REPORT: DeleteReport(); return true;
    case ID_VR_COPY_PAGE: CopyPage(); return true;
    case ID_VR_COPY_REPORT: CopyReport(); return true;
    case ID_VR_CLIP_BITMAP:
    case ID_VR_CLIP_PICTURE:
    case ID_VR_CLIP_TEXT:
    case ID_VR_CLIP_ALL: {
      if (!m_PageBits) return true;
      // Bitmap 1, picture 2 and text 4 are separate flags; All passes 7, all three together.
      const int16_t flags = id == ID_VR_CLIP_BITMAP ? 1 : id == ID_VR_CLIP_PICTURE ? 2 : id == ID_VR_CLIP_TEXT ? 4 : 7;
      const int16_t cols = int16_t(m_PageRecord.columns), lines = int16_t(m_PageRecord.lines);
      ExportBufferPage(PageControl(), flags, m_PageBuffer, 0, 1, m_pSpooler->colorPrinting, 0, cols, cols, 0, lines,
                       lines);
      return true;
    }
    case ID_VR_EXPORT_FILE: ExportToFile(); return true;
    case ID_VR_EXIT: EndDialog(1); return true;
    case ID_VR_HELP: KELT_ShowHelpTopic(kHelpContext, 1); return true;
    // Uses the point that TrackWhatsThisMenu stored when WM_CONTEXTMENU arrived.
    case 609: kelt::pages::WhatsThisHelp(this, m_ContextPoint, kHelpContext); return true;
    default: return false;
  }
}

// The preference is stored, then only the shown page's 2/3 pair is switched: 1 turns 3 into 2, 2
// turns 2 into 3, and 0 goes back to the stored word and resolves it again. Pages shown as 0 or 1
// stay as they are. The buffer is updated and the control redrawn only when the orientation
// changed.
void CViewReportsDlg::Orientation(uint16_t preference) {
  m_pSpooler->orientation = int16_t(preference);
  WriteDefaultsWhenFlagged();
  if (m_PageBits) {
    const uint16_t before = m_PageRecord.orientation;
    uint16_t shown = before;
    if (preference == 1 && before == 3) shown = 2;
    else if (preference == 2 && before == 2) shown = 3;
    else if (preference == 0 && before != m_StoredOrientation) shown = m_StoredOrientation;
    m_PageRecord.orientation = shown;
    if (preference == 0) ResolveOrientation();
    m_Portrait = m_PageRecord.orientation == 0 || m_PageRecord.orientation == 2 ? 1 : 0;
    if (m_PageRecord.orientation != before) {
      SetBufferPageAttribute(m_PageBuffer, 0, 2, int16_t(m_PageRecord.orientation));
      if (HWND page = PageControl()) ::SendMessageA(page, WM_USER + 11, 0, LPARAM(m_PageBuffer));
    }
  }
  SetOrientationChecks();
}

// The file dialog starts from the current file and page, except for a temporary file, which starts
// empty at page 0.
void CViewReportsDlg::LoadFileCommand() {
  char path[MAX_PATH] = {};
  int32_t page = 0;
  if (!m_Temporary) {
    std::snprintf(path, sizeof path, "%s", m_FilePath);
    page = m_CurrentPage;
  }
  if (!Dlg_SelectReportsFile(m_hWnd, path, 0, &page)) return;
  // The file shown, by any spelling, is kept (a temporary too).
  if (!win::paths::SameFile(path, m_FilePath)) {
    ReleaseShownPage();
    if (m_Temporary && Exists(m_FilePath)) DeleteFileA(m_FilePath);
    std::snprintf(m_FilePath, sizeof m_FilePath, "%s", path);
    m_Temporary = 0;
  }
  LoadFile(3, page);
}

// The handler lets go of the file before it is deleted. A file already gone counts as deleted, and
// the no-file state follows either way.
bool CViewReportsDlg::DeleteShownFile() {
  ReleaseShownPage();
  if (m_pFile) m_pFile->Close();
  const bool ok = !Exists(m_FilePath) || DeleteFileA(m_FilePath);
  NoFileState();
  return ok;
}

void CViewReportsDlg::DeleteFileCommand() {
  // Temporary files are not deleted through this command; they are deleted when the window closes.
  if (!m_FilePath[0] || m_Temporary) return;
  char text[400], caption[512] = {};
  std::snprintf(text, sizeof text, "Delete %s ?", m_DisplayName);
  ::GetWindowTextA(m_hWnd, caption, sizeof caption);
  if (::MessageBoxA(m_hWnd, text, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  DeleteShownFile();
}

// Save As moves the shown (temporary) file to the chosen name and goes on
// showing it there. The shown file's own name is refused: the move would
// start by deleting the very file it moves.
void CViewReportsDlg::SaveAs() {
  if (!m_FilePath[0]) return;
  char name[MAX_PATH] = {};
  if (!Dlg_SelectSaveAsFile(m_hWnd, 11, name, 1, nullptr)) return;
  // Picking the shown file's own name is reported as a failure and nothing moves.
  if (win::paths::SameFile(name, m_FilePath)) {
    KELT_ShowDoneStatus(0);
    return;
  }
  ReleaseShownPage();
  // The handler lets go of the file before it is moved.
  if (m_pFile) m_pFile->Close();
  const bool moved =
      MoveFileExA(m_FilePath, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
  // When the move fails, the path and the temporary flag stay. The reload then shows the same file
  // at the same page.
  if (moved) {
    std::snprintf(m_FilePath, sizeof m_FilePath, "%s", name);
    m_Temporary = 0;
  }
  LoadFile(3, m_CurrentPage);
  KELT_ShowDoneStatus(moved ? 1 : 0);
}

void CViewReportsDlg::CopyFileCommand() {
  if (!m_FilePath[0] || m_Temporary) return;
  char name[MAX_PATH] = {};
  bool ok = false;
  // A copy onto the shown file itself, under any spelling, is refused and reported as a failure.
  if (Dlg_SelectSaveAsFile(m_hWnd, 11, name, 1, nullptr) && !win::paths::SameFile(name, m_FilePath)) {
    // Under the file's claim: the store's writers commit under it, so the
    // copy is the file as it stood at one moment, never half of a change.
    CRptsFileClaim claim(m_FilePath);
    // A claim that cannot be had also counts as a failure.
    ok = claim.held() && CopyFileA(m_FilePath, name, FALSE) != FALSE;
  }
  KELT_ShowDoneStatus(ok ? 1 : 0);
}

// Prints only the current page, synchronously under the file's claim, as the range from the
// current index to itself.
void CViewReportsDlg::PrintPage() {
  if (!m_PageBits) return;
  // The page shown, wherever other programs have moved it; they wait while it prints.
  int ok = 0;
  if (!OnShownPage([&] {
        HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        ok = MSR_PrintFile(nullptr, 0, 0, m_FilePath, m_CurrentPage, m_CurrentPage, PrintPrefs());
        ::SetCursor(old);
      }))
    return;
  KELT_ShowDoneStatus(ok ? 1 : 0);
}

// GetSlotRange fills in the ids of slots first to last, and the records it returns are freed
// straight away. A bad range or a failed read gives no ids.
std::vector<RptsPageId> CViewReportsDlg::PagesOfRange(int32_t first, int32_t last) {
  std::vector<RptsPageId> pages;
  if (!m_pFile || first < 0 || last < first) return pages;
  pages.resize(static_cast<size_t>(last - first + 1));
  RptsPageRecord* records = m_pFile->GetSlotRange(first, last, pages.data());
  if (!records) return {};
  FreeBlock(records);
  return pages;
}

// Only one print runs at a time. The job is zeroed and filled afresh each time.
void CViewReportsDlg::StartThreadedPrint(std::vector<RptsPageId> pages, int32_t first, int32_t statusCount,
                                         int16_t printFile) {
  if (!m_pJob || Printing() || first < 0 || pages.empty()) return;
  // last is the index of the final page id, counted from first.
  const auto last = static_cast<int32_t>(first + pages.size() - 1);
  // The job points into m_PrintPages, so the vector must stay unchanged until the worker ends.
  m_PrintPages = std::move(pages);
  std::memset(m_pJob, 0, sizeof *m_pJob);
  ResetEvent(m_DoneEvent);
  ResetEvent(m_AbortEvent);
  HWND statusWindow = nullptr;
  // More than one page gets a status window that can set the abort event. Otherwise a wait cursor
  // is used, with the arrow as a fallback so that savedCursor is never null. OnPrintDone relies on
  // this to choose between restoring the cursor and closing the window.
  if (statusCount > 1) {
    m_pJob->status = Dlg_OpenPrintReportsStatus(this, printFile, statusCount, m_AbortEvent, &statusWindow);
  } else {
    m_pJob->savedCursor = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    if (!m_pJob->savedCursor) m_pJob->savedCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  }
  m_pJob->statusWindow = statusWindow;
  std::snprintf(m_pJob->path, sizeof m_pJob->path, "%s", m_FilePath);
  m_pJob->pageCount = statusCount;
  m_pJob->firstPage = first;
  m_pJob->lastPage = last;
  m_pJob->pageIds = m_PrintPages.data();
  m_pJob->pageIdCount = static_cast<int32_t>(m_PrintPages.size());
  m_pJob->prefs = PrintPrefs();
  m_pJob->doneEvent = m_DoneEvent;
  m_pJob->result = 0;
  // When no thread can be made, OnPrintDone only restores the cursor or closes the status window,
  // since m_Worker is null.
  m_Worker = CreateThread(nullptr, 0, ViewerPrintThreadProc, m_pJob, 0, nullptr);
  if (!m_Worker) {
    OnPrintDone();
    KELT_ShowDoneStatus(0);
    return;
  }
  // The timer polls the two events every 4 ms until the print is done.
  SetTimer(VIEWER_PRINT_TIMER, 4, nullptr);
}

// Both events reset themselves, so each successful wait consumes one signal. An abort is passed on
// once, and the done check runs on a later tick.
void CViewReportsDlg::OnTimerTick() {
  if (WaitForSingleObject(m_AbortEvent, 0) == WAIT_OBJECT_0) {
    KELT_AbortPrintReportsStatus(nullptr, -2);
    return;
  }
  // Posting the done message leaves the join and the cleanup to WindowProc, outside the timer
  // tick.
  if (WaitForSingleObject(m_DoneEvent, 0) == WAIT_OBJECT_0) {
    ::PostMessageA(m_hWnd, VIEWER_PRINT_DONE, 0, 0);
    KillTimer(VIEWER_PRINT_TIMER);
  }
}

// Joins the worker and takes its result before touching the job. A job with no saved cursor had a
// status window, which is closed; otherwise the cursor is restored.
void CViewReportsDlg::OnPrintDone() {
  if (m_Worker) {
    WaitForSingleObject(m_Worker, INFINITE);
    CloseReadHandle(m_Worker);
    m_Worker = nullptr;
    m_LastPrintResult = m_pJob ? m_pJob->result : 0;
  }
  if (!m_pJob) return;
  if (!m_pJob->savedCursor) {
    if (m_pJob->status) Dlg_ClosePrintReportsStatus(m_pJob->status);
  } else {
    ::SetCursor(m_pJob->savedCursor);
  }
  m_pJob->status = nullptr;
  m_pJob->statusWindow = nullptr;
  m_pJob->savedCursor = nullptr;
}

// Closing while a print runs: the print is stopped and its worker waited
// for, serving what it sends to the status window meanwhile, before the
// job, the events and the window go.
void CViewReportsDlg::WaitForWorker() {
  // With no worker running there is nothing to stop.
  if (!m_Worker) return;
  for (;;) {
    // The abort is repeated every 5 ms until the worker ends.
    KELT_AbortPrintReportsStatus(nullptr, -2);
    if (WaitForSingleObject(m_Worker, 5) != WAIT_TIMEOUT) break;
    MSG m;
    ::PeekMessageA(&m, nullptr, 0x7FFF, 0x7FFF, PM_NOREMOVE);  // serves sent messages only
  }
  // The timer is killed only while the window still exists; CleanUp can also run from the
  // destructor.
  if (m_hWnd) KillTimer(VIEWER_PRINT_TIMER);
  OnPrintDone();
}

// The shown page as the file is now, under the caller's claim of it: its
// index, with the current page and the count taken from that reading; -1
// when another program deleted it.
int32_t CViewReportsDlg::LocateShownPage() {
  // The page is found by its id only in the file it was read from. A different file at the path
  // gives −1.
  const int32_t at = ShownFileStillThere() ? m_pFile->IndexOfPage(m_ShownPage) : -1;
  if (at >= 0) {
    m_CurrentPage = at;
    m_PageCount = m_pFile->GetCountOfPages();
  }
  return at;
}

// Runs work under the file's claim, only while the shown page can still be found. It returns false
// without a word when the claim cannot be had.
bool CViewReportsDlg::OnShownPage(const std::function<void()>& work) {
  {
    CRptsFileClaim claim(m_FilePath);
    if (!claim.held()) return false;
    if (LocateShownPage() >= 0) {
      work();
      return true;
    }
  }
  // Told holding nothing: other programs' saves go on while the box is up.
  char caption[512] = {};
  ::GetWindowTextA(m_hWnd, caption, sizeof caption);
  ::MessageBoxA(m_hWnd, "The page shown is no longer in the file.", caption, MB_OK | MB_ICONEXCLAMATION);
  // The reload clamps the current index to what the file now holds.
  LoadFile(3, m_CurrentPage);
  return false;
}

// The page and the report deleted are the ones shown, wherever other
// programs have moved them meanwhile, and the file goes only when they are
// all it holds: both are decided and done under the file's claim.
void CViewReportsDlg::DeletePage() {
  // Printing is checked after the user answers, as things stand at that moment.
  if (m_PageCount <= 0) return;
  char caption[512] = {};
  ::GetWindowTextA(m_hWnd, caption, sizeof caption);
  if (::MessageBoxA(m_hWnd, "Delete this page?", caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (Printing()) {
    ::MessageBeep(MB_OK);
    return;
  }
  OnShownPage([&] {
    // The count has just been re-read under the claim. A last remaining page takes the whole file
    // with it.
    if (m_PageCount == 1) {
      DeleteShownFile();
      return;
    }
    // A failed delete leaves both the file and the view as they were.
    if (!m_pFile->DeletePage(m_CurrentPage)) return;
    m_PageCount = m_pFile->GetCountOfPages();
    // Deleting the last page moves the view to the new last page.
    if (m_CurrentPage >= m_PageCount) m_CurrentPage = m_PageCount - 1;
    ShowCurrentPage();
  });
}

void CViewReportsDlg::DeleteReport() {
  if (m_PageCount <= 0) return;
  char caption[512] = {};
  ::GetWindowTextA(m_hWnd, caption, sizeof caption);
  if (::MessageBoxA(m_hWnd, "Delete this report?", caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (Printing()) {
    ::MessageBeep(MB_OK);
    return;
  }
  OnShownPage([&] {
    int32_t first = m_CurrentPage, last = m_CurrentPage;
    ReportRange(&first, &last);
    // A report that spans the whole file deletes the file.
    if (first == 0 && last == m_PageCount - 1) {
      DeleteShownFile();
      return;
    }
    // The pages after first shift down with each delete, so the same index is deleted each time.
    // For example, pages 4 to 6 are deleted at index 4 three times. A failure reloads the file
    // from its first page.
    for (int32_t i = first; i <= last; ++i)
      if (!m_pFile->DeletePage(first)) {
        LoadFile(0, 0);
        return;
      }
    m_PageCount = m_pFile->GetCountOfPages();
    m_CurrentPage = first < m_PageCount ? first : m_PageCount - 1;
    ShowCurrentPage();
  });
}

void CViewReportsDlg::CopyPage() {
  // A handler of its own reads the page, leaving the shown file's handler untouched.
  CRptsFileHandler* source = new (std::nothrow) CRptsFileHandler(nullptr);
  if (!source) return;
  bool done = false;
  if (source->UseThisExistingFile(m_FilePath)) {
    RptsPageRecord r{};
    uint32_t size = 0;
    // The page shown, wherever other programs have moved it meanwhile (in
    // the file it was read from).
    void* bits = ShownFileStillThere() ? source->GetPageOf(m_ShownPage, &r, &size) : nullptr;
    if (bits) {
      CRptsFileHandler target(nullptr);
      // When the user cancels the choice of file, no status is shown.
      if (target.LetUserSelectExistingFile()) {
        done = target.AddPageToFile(bits, size, r.kind, r.columns, r.lines, r.orientation, r.fontFlag, r.colorMode,
                                    r.logicalWidth, r.logicalHeight, r.pageNumber, r.dateTime, r.title) != 0;
        KELT_ShowDoneStatus(done ? 1 : 0);
      }
      FreeBlock(bits);
    }
  }
  delete source;
}

// The pages of the shown report, read under the file's claim after the user
// has answered: the report is found by the page shown, wherever other
// programs have moved it meanwhile, and read as the file stands at that one
// moment. Nothing when the page shown is gone (the user is told) or a page
// cannot be read (failed, with what was read freed).
struct CViewReportsDlg::ReportPages {
  struct Page {
    RptsPageRecord record{};
    uint32_t size = 0;
    void* bits = nullptr;
  };
  std::vector<Page> pages;
  // True only when the report was found and, unless unreadable pages were to be skipped, every
  // page was read.
  bool whole = false;
  ReportPages() = default;
  ReportPages(const ReportPages&) = delete;
  ReportPages& operator=(const ReportPages&) = delete;
  // The bits of every page read, including those kept when a read failed partway, are freed once
  // here; copying is deleted for that reason.
  ~ReportPages() {
    for (Page& p : pages)
      if (p.bits) FreeBlock(p.bits);
  }
};

// whole stays false when OnShownPage fails. With skipUnreadable, pages that cannot be read are
// left out and whole stays true. Without it, the first such page sets whole false, and the pages
// read so far are left for the destructor to free.
void CViewReportsDlg::ReadShownReport(ReportPages* out, bool skipUnreadable) {
  OnShownPage([&] {
    int32_t first = m_CurrentPage, last = m_CurrentPage;
    ReportRange(&first, &last);
    out->whole = true;
    for (int32_t i = first; i <= last; ++i) {
      ReportPages::Page page;
      page.bits = m_pFile->GetPage(i, &page.record, &page.size);
      if (page.bits) {
        out->pages.push_back(page);
      } else if (!skipUnreadable) {
        out->whole = false;
        return;
      }
    }
  });
}

void CViewReportsDlg::CopyReport() {
  CRptsFileHandler target(nullptr);
  bool done = false;
  // The target is chosen before the report is read, so the file's claim is never held while the
  // user chooses.
  if (target.LetUserSelectExistingFile()) {
    ReportPages report;
    ReadShownReport(&report, false);
    // Nothing is copied from an empty or partial reading. The first failed add stops the copy, and
    // pages already added stay in the target.
    done = report.whole && !report.pages.empty();
    for (const ReportPages::Page& p : report.pages) {
      if (!done) break;
      const RptsPageRecord& r = p.record;
      done = target.AddPageToFile(p.bits, p.size, r.kind, r.columns, r.lines, r.orientation, r.fontFlag, r.colorMode,
                                  r.logicalWidth, r.logicalHeight, r.pageNumber, r.dateTime, r.title) != 0;
    }
  }
  KELT_ShowDoneStatus(done ? 1 : 0);
}

void CViewReportsDlg::ExportToFile() {
  if (!m_PageBits) return;
  // A page of any kind other than 2 is saved as a picture. Kind 2 exports the text of every page
  // in its report.
  if (m_PageRecord.kind != 2) {
    // The picture saver takes a movable global block, so the page bits are copied into one and the
    // block is freed afterwards.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, m_PageSize);
    if (!block) return;
    if (void* p = GlobalLock(block)) {
      std::memcpy(p, m_PageBits, m_PageSize);
      GlobalUnlock(block);
      SavePictureToFile(m_hWnd, block, int16_t(m_PageRecord.kind), m_pSpooler->colorPrinting,
                        int16_t(m_PageRecord.logicalWidth), int16_t(m_PageRecord.logicalHeight));
    }
    GlobalFree(block);
    return;
  }
  char name[MAX_PATH] = {};
  if (!Dlg_SelectSaveAsFileExEx(m_hWnd, 8, name, 1, 0, "-XXXXX", 0)) return;
  // A page that cannot be read is left out; an export that wrote none
  // leaves the file as it was and says so.
  ReportPages report;
  ReadShownReport(&report, true);
  if (!report.whole) {
    KELT_ShowDoneStatus(0);
    return;
  }
  // The pages' text replaces the file whole, or not at all.
  win::files::Replacement file;
  if (!file.Begin(name)) {
    KELT_ShowDoneStatus(0);
    return;
  }
  bool ok = true;
  int32_t written = 0;
  for (const ReportPages::Page& p : report.pages) {
    if (!ok) break;
    void* text = nullptr;
    uint32_t length = 0;
    // Each page becomes text with CRLF line ends. The first page that fails to convert or write
    // stops the export.
    if (!PageToText(p.bits, int16_t(p.record.columns), int16_t(p.record.lines), "\r\n", 1, &text, &length) || !text) {
      ok = false;
    } else {
      if (!file.Write(text, length)) ok = false;
      ++written;
      FreeBlock(text);
    }
  }
  // Commit runs only when every page went and at least one was written. Otherwise the file at name
  // is left as it was.
  ok = ok && written > 0 && file.Commit();
  KELT_ShowDoneStatus(ok ? 1 : 0);
}

// ---- Messages -------------------------------------------------------------------

void CViewReportsDlg::OnCancel() { EndDialog(IDCANCEL); }

BOOL CViewReportsDlg::PreTranslateMessage(MSG* msg) { return CWnd::PreTranslateMessage(msg); }

// The messages handled here all go on to CDialog::WindowProc afterwards, except those that return
// 0 early.
LRESULT CViewReportsDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (LOWORD(lParam) >= 1 && HIWORD(lParam) >= 1) Layout(LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_MOVE:
      // The move gives the client area's new origin in screen coordinates. The remembered size is
      // kept and only the origin changes. Positions below 1 are not taken.
      if (m_RememberedWindow && m_pMenu && m_pToolFrame && short(LOWORD(lParam)) >= 1 && short(HIWORD(lParam)) >= 1) {
        const int w = g_Remembered.right - g_Remembered.left, h = g_Remembered.bottom - g_Remembered.top;
        g_Remembered = RECT{short(LOWORD(lParam)), short(HIWORD(lParam)), short(LOWORD(lParam)) + w,
                            short(HIWORD(lParam)) + h};
      }
      break;
    case WM_TIMER:
      if (wParam == VIEWER_PRINT_TIMER) {
        OnTimerTick();
        return 0;
      }
      break;
    case VIEWER_PRINT_DONE: OnPrintDone(); return 0;
    case WM_INITMENUPOPUP: {
      if (HMENU system = ::GetSystemMenu(m_hWnd, FALSE))
        ::EnableMenuItem(system, kSystemMinimize, MF_BYCOMMAND | MF_GRAYED);
      // One print at a time: the threaded prints wait for the running one.
      if (Printing())
        for (UINT id : {ID_VR_PRINT_REPORT, ID_VR_PRINT_ALL, ID_VR_DELETE_PAGE, ID_VR_DELETE_REPORT})
          EnableItem(id, false);
      else if (m_PageBits)
        for (UINT id : {ID_VR_PRINT_REPORT, ID_VR_PRINT_ALL, ID_VR_DELETE_PAGE, ID_VR_DELETE_REPORT})
          EnableItem(id, true);
      break;
    }
    case WM_CONTEXTMENU: kelt::pages::TrackWhatsThisMenu(this, lParam, &m_ContextPoint); return 0;
    // The worker is stopped first, before the page, the temporary file, the menu and the toolbar
    // go. The menu is detached from the window before it is destroyed.
    case WM_DESTROY: {
      WaitForWorker();
      ReleaseShownPage();
      // A temporary file is deleted when the viewer closes, since nothing else keeps it.
      if (m_Temporary && Exists(m_FilePath)) DeleteFileA(m_FilePath);
      if (m_pMenu) {
        ::SetMenu(m_hWnd, nullptr);
        m_pMenu->DestroyMenu();
        delete m_pMenu;
        m_pMenu = nullptr;
      }
      if (m_pToolFrame) {
        if (m_pToolFrame->m_hWnd) m_pToolFrame->DestroyWindow();
        delete m_pToolFrame;
        m_pToolFrame = nullptr;
        m_pToolBar = nullptr;
      }
      CleanUp();
      break;
    }
    default: break;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

// Waits for any worker first, since the job and events freed below are still in use by it.
void CViewReportsDlg::CleanUp() {
  WaitForWorker();
  delete m_pFile;
  m_pFile = nullptr;
  if (m_PageBuffer) {
    // The buffer's pages are released before the buffer itself is freed.
    RPTS_MarkAllBufferPages(m_PageBuffer);
    FreePageBuffer(m_PageBuffer);
    m_PageBuffer = nullptr;
    m_PageBits = nullptr;
  }
  if (m_pJob) FreeBlock(m_pJob);
  m_pJob = nullptr;
  if (m_DoneEvent) CloseReadHandle(m_DoneEvent);
  if (m_AbortEvent) CloseReadHandle(m_AbortEvent);
  m_DoneEvent = m_AbortEvent = nullptr;
  delete m_pMenu;
  m_pMenu = nullptr;
}

// ---- Entry points ---------------------------------------------------------------

void RPTS_MarkAllBufferPages(void* pageBuffer) {
  // Releases every counted page, then makes a final release call for index −1.
  if (!pageBuffer) return;
  const int32_t n = CountBufferPages(pageBuffer, 2);
  for (int32_t i = 0; i < n; ++i) ReleaseBufferPage(pageBuffer, i, 1);
  ReleaseBufferPage(pageBuffer, -1, 0);
}

namespace {
// The preferences are copied onto this frame, which lasts through DoModal, so the viewer's changes
// touch only the copy unless it follows the defaults. The result is 1 whenever the dialog ran,
// however it ended, and 0 only when an exception escaped.
int RunViewer(const char* path, int16_t temporary, const STRUCT_REPORT_PREFS* prefs, int16_t menuVariant,
              int16_t remembered) {
  try {
    STRUCT_REPORT_PREFS copy{};
    if (prefs) copy = *prefs;
    else KELT_GetCurrDefReportPrefs(&copy);
    CViewReportsDlg dlg;
    // A path longer than m_FilePath is cut to fit; a null path opens with no file.
    std::snprintf(dlg.m_FilePath, sizeof dlg.m_FilePath, "%s", path ? path : "");
    dlg.m_Temporary = temporary ? 1 : 0;
    dlg.m_pPrefs = &copy;
    dlg.m_MenuVariant = uint16_t(menuVariant);
    dlg.m_RememberedWindow = uint16_t(remembered);
    dlg.DoModal();
    return 1;
  } catch (...) {
    return 0;
  }
}
}  // namespace

// Opens the viewer placed over its parent, with the window's place not remembered.
int Dlg_ViewReportsAlways(const char* path, int16_t temporary, const STRUCT_REPORT_PREFS* prefs,
                          int16_t menuVariant) {
  return RunViewer(path, temporary, prefs, menuVariant, 0);
}
// Opens the viewer at the place the last special viewer left, and records where this one ends up.
int Dlg_ViewReportsAlwaysSpecial(const char* path, int16_t temporary, const STRUCT_REPORT_PREFS* prefs,
                                 int16_t menuVariant) {
  return RunViewer(path, temporary, prefs, menuVariant, 1);
}
