// The "Printing Now" dialog of a whole reports file.
#include "dialogs/print_reports_now.h"

#include <cstdio>
#include <cstring>

#include "common/library_state.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_dialogs.h"
#include "reportpages/msr_functions.h"
#include "reportpages/print_status_window.h"
#include "reportpages/report_status_dialog.h"
#include "win/win_kernel.h"
#include "win/win_threads.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

// Adds the "Printing Now" template (120 by 30 units, one left-aligned static text) to the library
// module only when FindDialog does not already find it there, so calling Prepare again for a later
// dialog reuses the same template.
void AddTemplate() {
  using namespace win::resources;
  const HMODULE module = kelt::lib::ModuleHandle();
  if (FindDialog(module, PRINT_REPORTS_NOW_DIALOG)) return;
  DialogTemplate t;
  t.caption = "Printing Now";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 120;
  t.cy = 30;
  t.items = {{-1, "Static", "Left", WS_VISIBLE | SS_LEFT, 0, 8, 10, 100, 10}};
  AddDialog(module, PRINT_REPORTS_NOW_DIALOG, t);
}

}  // namespace

// Runs on the thread StartPrint creates, with the dialog's job. An empty path prints nothing and
// leaves the result at 0.
DWORD CALLBACK PrintReportsThreadProc(void* parameter) {
  auto* job = static_cast<STRUCT_PRINT_REPORTS_JOB*>(parameter);
  job->result = 0;
  if (job->path[0]) {
    job->result = MSR_PrintFile(job->statusWindow, PRINT_STATUS_PROGRESS_MESSAGE, 0, job->path, job->firstPage,
                                job->lastPage, job->prefs) ? 1 : 0;
    // A temporary reports file goes once it is printed; one that failed or
    // was cancelled is kept, so the pages are not lost.
    if (job->deleteAfter && job->result && FileExists(job->path)) DeleteFileA(job->path);
  }
  // Reached on every path, the empty path included; Tick ends the dialog only once this event is
  // set.
  SetEvent(job->doneEvent);
  return 0;
}

namespace kelt::dlg {

CPrintReportsStatusDlg::CPrintReportsStatusDlg(CWnd* parent) : m_pPrefs(&kelt::prefs::DefaultReportPrefs()) {
  m_FilePath[0] = 0;
  m_pParentWnd = parent;
}

CPrintReportsStatusDlg::~CPrintReportsStatusDlg() { Release(); }

bool CPrintReportsStatusDlg::Prepare() {
  AddTemplate();
  return InitModalFromLibrary(this, PRINT_REPORTS_NOW_DIALOG, m_pParentWnd);
}

BOOL CPrintReportsStatusDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The job, the done event and the abort event are made in that order, each only when the one
  // before exists. Both events are auto-reset, so each successful wait in Tick consumes its
  // signal. On any failure, Release frees what was made and the dialog ends with 0; m_Started is
  // still false, so m_PrintResult stays -1. Otherwise the print starts from a posted message,
  // after initialisation has returned.
  m_pJob = static_cast<STRUCT_PRINT_REPORTS_JOB*>(AllocBlock(sizeof(STRUCT_PRINT_REPORTS_JOB)));
  if (m_pJob) m_DoneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (m_DoneEvent) m_AbortEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!m_AbortEvent) {
    Release();
    m_Done = true;
    EndDialog(0);
    return FALSE;
  }
  ::PostMessageA(m_hWnd, PSDM_STARTPRINT, 0, 0);
  PositionDialog(m_hWnd, m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr);
  return TRUE;
}

void CPrintReportsStatusDlg::StartPrint() {
  STRUCT_PRINT_REPORTS_JOB* j = m_pJob;
  // A repeated start message does nothing while a worker exists.
  if (!j || m_Worker) return;
  std::memset(j, 0, sizeof *j);
  j->prefs = m_pPrefs;
  // The owner's path is cut to 259 characters and always NUL-terminated.
  std::snprintf(j->path, sizeof j->path, "%s", m_FilePath);
  j->firstPage = m_FirstPage;
  j->lastPage = m_LastPage;
  j->temporary = m_Temporary;
  j->pageCount = m_PageCount;
  j->deleteAfter = m_DeleteAfter;
  j->doneEvent = m_DoneEvent;
  ResetEvent(m_DoneEvent);
  ResetEvent(m_AbortEvent);
  HWND statusWindow = nullptr;
  j->status = Dlg_OpenPrintReportsStatus(this, 1, m_PageCount, m_AbortEvent, &statusWindow);
  if (!j->status) {
    // A null status means no status window opened. In that case the wait cursor is shown and the
    // previous cursor saved, and PrintDone restores that cursor instead of closing a window.
    j->savedCursor = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // SetCursor returns null when no cursor was set; the arrow is kept instead, so a non-null
    // savedCursor still marks the no-window case.
    if (!j->savedCursor) j->savedCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  }
  j->statusWindow = statusWindow;
  m_Started = true;
  m_Worker = CreateThread(nullptr, 0, PrintReportsThreadProc, j, 0, nullptr);
  // If the thread cannot start, the print counts as failed, and setting the done event lets the
  // timer end the dialog as usual.
  if (!m_Worker) {
    j->result = 0;
    SetEvent(m_DoneEvent);
  }
  SetTimer(PRINT_REPORTS_NOW_TIMER, 4, nullptr);
}

void CPrintReportsStatusDlg::Tick() {
  // An abort is forwarded and this tick ends. The wait has reset the auto-reset abort event, so
  // the next tick goes on to check the done event.
  if (m_AbortEvent && WaitForSingleObject(m_AbortEvent, 0) == WAIT_OBJECT_0) {
    KELT_AbortPrintReportsStatus(nullptr, -2);
    return;
  }
  if (m_DoneEvent && WaitForSingleObject(m_DoneEvent, 0) == WAIT_OBJECT_0) {
    // The timer stops before the message is posted, so PrintDone is posted only once.
    KillTimer(PRINT_REPORTS_NOW_TIMER);
    ::PostMessageA(m_hWnd, PSDM_PRINTDONE, 0, 0);
  }
}

void CPrintReportsStatusDlg::PrintDone() {
  // The worker has signalled; it is joined before anything it used goes.
  if (m_Worker) {
    WaitForSingleObject(m_Worker, INFINITE);
    CloseReadHandle(m_Worker);
    m_Worker = nullptr;
  }
  if (m_pJob) {
    m_PrintResult = m_pJob->result;
    // The worker has been joined above, so the status window is closed, or the cursor restored,
    // only after printing has stopped.
    if (!m_pJob->savedCursor) {
      if (m_pJob->status) Dlg_ClosePrintReportsStatus(m_pJob->status);
    } else {
      ::SetCursor(m_pJob->savedCursor);
    }
    m_pJob->status = nullptr;
    m_pJob->statusWindow = nullptr;
    m_pJob->savedCursor = nullptr;
  }
  m_Done = true;
  EndDialog(1);
}

// Esc, the close box and Enter wait for the print: the worker still uses
// the job and the events.
void CPrintReportsStatusDlg::OnCancel() {
  // While the worker runs, Cancel only beeps. With no worker, the dialog cancels normally.
  if (m_Done || !m_Worker) {
    if (!m_Worker) CDialog::OnCancel();
    return;
  }
  ::MessageBeep(MB_OK);
}
void CPrintReportsStatusDlg::OnOK() { OnCancel(); }

// Each handle is nulled after use, so Release can run again from WM_DESTROY, the failed
// OnInitDialog and the destructor without acting twice.
void CPrintReportsStatusDlg::Release() {
  if (m_Worker) {
    // Never the case through the dialog; a forced end still waits for it.
    KELT_AbortPrintReportsStatus(nullptr, -2);
    WaitForSingleObject(m_Worker, INFINITE);
    CloseReadHandle(m_Worker);
    m_Worker = nullptr;
  }
  if (m_pJob) {
    // A dialog ended from outside (a headless one nobody answers) still
    // tells how the print went.
    if (m_Started && m_PrintResult < 0) m_PrintResult = m_pJob->result;
    if (m_pJob->status) Dlg_ClosePrintReportsStatus(m_pJob->status);
    FreeBlock(m_pJob);
  }
  m_pJob = nullptr;
  if (m_DoneEvent) CloseReadHandle(m_DoneEvent);
  if (m_AbortEvent) CloseReadHandle(m_AbortEvent);
  m_DoneEvent = m_AbortEvent = nullptr;
}

LRESULT CPrintReportsStatusDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case PSDM_STARTPRINT: StartPrint(); return 0;
    case PSDM_PRINTDONE: PrintDone(); return 0;
    case WM_TIMER: Tick(); return 0;
    // The base class handles destruction first; the worker is then joined and the job and events
    // freed together with the window.
    case WM_DESTROY: {
      const LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
      Release();
      return r;
    }
    default: break;
  }
  // Messages not handled above go first to the help handler, then to the base dialog.
  if (m_help.Handle(this, msg, wParam, lParam, false)) return 0;
  return CDialog::WindowProc(msg, wParam, lParam);
}

}  // namespace kelt::dlg
