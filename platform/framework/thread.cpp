// Framework worker threads.
#include "framework_thread.h"

// Closes the thread handle only when CreateThread produced one.
CWinThread::~CWinThread() {
  if (m_hThread) CloseReadHandle(m_hThread);
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
int CWinThread::GetThreadPriority() const { return ::GetThreadPriority(m_hThread); }

// The CreateThread entry point runs the procedure with its parameter. With m_bAutoDelete set, the
// worker deletes the object itself, so the caller must not use it after the procedure returns.
DWORD CWinThread::Run(LPVOID self) {
  auto* t = static_cast<CWinThread*>(self);
  UINT code = t->m_pfn(t->m_pParam);
  if (t->m_bAutoDelete) delete t;
  return code;
}

CWinThread* FrameworkBeginThread(FRAMEWORK_THREADPROC proc, LPVOID param, int priority, UINT, DWORD flags,
                                 SECURITY_ATTRIBUTES* security) {
  if (!proc) return nullptr;
  auto* t = new CWinThread();
  t->m_pfn = proc;
  t->m_pParam = param;
  // The thread always starts suspended so the fields and priority are in place before the
  // procedure runs; the caller's flags decide the resume.
  t->m_hThread = CreateThread(security, 0, &CWinThread::Run, t, CREATE_SUSPENDED, &t->m_nThreadID);
  // On failure the object is freed and nullptr is returned.
  if (!t->m_hThread) {
    delete t;
    return nullptr;
  }
  ::SetThreadPriority(t->m_hThread, priority);
  if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(t->m_hThread);
  return t;
}
