// A window holding one spectrum control that passes its notifications on.
#include "spectrumctl/spectrum_info_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/number_format.h"
#include "common/library_state.h"
#include "common/list_text_helpers.h"
#include "common/mass_lists.h"
#include "fandor/library_entry_details.h"
#include "orvik32/orvik32.h"
#include "quorna/module_names.h"
#include "spectra/library_entry_texts.h"
#include "spectra/list_entry_synonyms.h"
#include "spectra/spectrum_pairs.h"
#include "win/win_commctrl.h"
#include "win/win_gdi.h"
#include "win/win_resources.h"

// ---- CWrapCtlSpt ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWrapCtlSpt, CWnd)
ON_WM_SIZE()
ON_WM_DESTROY()
ON_MESSAGE(WM_USER + 20, OnSetTarget)
END_MESSAGE_MAP()

int CWrapCtlSpt::CreateControl() {
  // Creates the child control with id 500, the id that `OnCommand` filters on. It returns 0 if the
  // control cannot be made.
  m_pControl = CreateSpectraControl(this, 500, 0, 0, 0, 0, 0, 0, 0);
  if (!m_pControl) return 0;
  m_pControl->ShowWindow(SW_SHOW);
  return 1;
}

void CWrapCtlSpt::OnSize(UINT, int cx, int cy) {
  Default();
  if (m_pControl && m_pControl->m_hWnd) m_pControl->MoveWindow(0, 0, cx, cy, TRUE);
  // Posts the new size to the grandparent, with this object as `wParam` and cx,cy packed into
  // `lParam`.
  if (HWND p = ::GetParent(m_hWnd); p && ::GetParent(p))
    ::PostMessageA(::GetParent(p), SPTINFO_RESIZED, reinterpret_cast<WPARAM>(this), MAKELPARAM(cx, cy));
}

void CWrapCtlSpt::OnDestroy() {
  // The control deletes its own object when its window goes.
  if (m_pControl && m_pControl->m_hWnd) m_pControl->DestroyWindow();
  m_pControl = nullptr;
  Default();
}

// `wParam` is the command id to forward and `lParam` the window that receives it. Both must be
// non-zero for `OnCommand` to forward.
LRESULT CWrapCtlSpt::OnSetTarget(WPARAM wParam, LPARAM lParam) {
  m_targetCommand = static_cast<uint16_t>(wParam);
  m_target = reinterpret_cast<HWND>(lParam);
  return 0;
}

BOOL CWrapCtlSpt::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  // Notification codes 1..6 from the control are re-sent as `WM_COMMAND` under the target's id
  // with this window as sender. They are consumed even when no target is set.
  if (LOWORD(wParam) == 500 && code >= 1 && code <= 6) {
    if (m_target && m_targetCommand)
      ::SendMessageA(m_target, WM_COMMAND, MAKEWPARAM(m_targetCommand, code), reinterpret_cast<LPARAM>(m_hWnd));
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}
