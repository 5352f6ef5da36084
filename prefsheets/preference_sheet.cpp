// The preference sheets' shared frame: extra buttons, their layout, the
// live preview, help, and writing stored defaults safely.
#include "prefsheets/preference_sheet.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/preference_records.h"
#include "spectra/spectrum_managers.h"
#include "uikit/overlay_messages.h"
#include "win/win_prsht.h"
#include "win/win_user.h"

namespace prefsheets {

// A function-local static, so the remembered page numbers live as long as the process and outlive
// every sheet; the first call builds them from the member initialisers of RememberedPages.
RememberedPages& Remembered() {
  static RememberedPages pages;
  return pages;
}

// Assigning a freshly built RememberedPages puts every member back to its initialiser.
void ResetRememberedPages() { Remembered() = RememberedPages{}; }

// Returns the index of the first entry equal to remembered, which is the position among the pages
// as added. For example, the spectra table {6, 4, 3, 0, ...} with 3 gives 2. A number not in the
// first count entries, or a count of 0, gives 0, the first page.
int OpeningPage(const int16_t* table, int count, int16_t remembered) {
  for (int i = 0; i < count; ++i)
    if (table[i] == remembered) return i;
  return 0;
}

// Save All stores the sheet's one record. Each of the four preference
// records is a value of its own in the preferences file, which the profile
// store rewrites whole (a new file, then replaced) at every write; the store
// has no batch of several values, so a record is either all old or all new.
bool WriteDefaultsOrSay(HWND owner, const char* what, void* current, size_t size, bool (*write)(const void* record),
                        const void* record) {
  // The library's copy is saved as raw bytes, zeros included, before the write. Whatever the write
  // leaves in current, a failure can then restore exactly what was there.
  std::string before(static_cast<const char*>(current), size);
  if (write(record)) return true;
  // The library keeps the defaults it had: a record that is not stored
  // must not stand in for the stored one.
  std::memcpy(current, before.data(), size);
  // snprintf truncates the message to the buffer if the preferences path is long.
  char text[512];
  std::snprintf(text, sizeof text,
                "The preferences could not be saved in\n%s.\n\nThe defaults in use stay as they were.",
                kelt::prefs::PreferencesIniPath().c_str());
  ::MessageBoxA(owner, text, what, MB_OK | MB_ICONEXCLAMATION);
  // Callers act only on true; for example, the spectra Save All keeps its m_defaults.
  return false;
}

}  // namespace prefsheets

// m_help takes the help context that the context menu and "What's This?" use.
CPrefSheet::CPrefSheet(Kind kind, const char* title, CWnd* parent, UINT startPage, uint32_t helpContext)
    : CPropertySheet(title, parent, startPage), m_kind(kind), m_help(helpContext) {}

// WM_DESTROY normally deletes and nulls both buttons already, so these deletes matter only when
// the window was never destroyed.
CPrefSheet::~CPrefSheet() {
  delete m_resetAll;
  delete m_saveAll;
}

// Nothing happens when there is no active page, the active page is not a CPrefPage, or its window
// is not yet created. A repaint erases the background so swatches are redrawn.
void CPrefSheet::RefreshActivePage(bool repaint) {
  auto* page = dynamic_cast<CPrefPage*>(GetActivePage());
  if (!page || !page->m_hWnd) return;
  page->UpdateControls();
  if (repaint) ::InvalidateRect(page->m_hWnd, nullptr, TRUE);
}

// A defaults sheet, a sheet without a live control, or a control whose window is gone gets no
// preview. The control's block is read first so that its leading two words survive; the record
// then replaces the rest. If the get message returns 0, nothing is set.
void CPrefSheet::LivePreview() {
  if (m_defaultsFlag || !m_live || !::IsWindow(m_live)) return;
  std::vector<uint8_t> record;
  if (!BuildRecord(&record)) return;
  // The control's local block: two words, then the record.
  alignas(8) uint8_t block[4096] = {};
  const bool spectra = m_kind == kSpectra;
  // The two words plus the record must fit the 4096-byte block.
  if (4 + record.size() > sizeof block) return;
  if (!::SendMessageA(m_live, spectra ? SPTM_GETLOCALPREFERENCES : OPM_GETLOCALPREFERENCES, 0,
                      reinterpret_cast<LPARAM>(block)))
    return;
  std::memcpy(block + 4, record.data(), record.size());
  ::SendMessageA(m_live, spectra ? SPTM_SETLOCALPREFERENCES : OPM_SETLOCALPREFERENCES, 0,
                 reinterpret_cast<LPARAM>(block));
}

// The flag is set before the checks, so the layout is tried only once, even if a handle is
// missing.
void CPrefSheet::LayoutButtons() {
  if (m_laidOut) return;
  m_laidOut = 1;
  HWND apply = ::GetDlgItem(m_hWnd, ID_APPLY_NOW), ok = ::GetDlgItem(m_hWnd, IDOK),
       cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
  if (!m_hWnd || !apply || !ok || !cancel) return;
  RECT r{}, a{};
  ::GetWindowRect(m_hWnd, &r);
  ::GetWindowRect(apply, &a);
  const int h = a.bottom + 1 - a.top;
  // This converts Apply's screen top to a y inside the sheet below its caption and frame.
  const int y = a.top - r.top - ::GetSystemMetrics(SM_CYSMCAPTION) - ::GetSystemMetrics(SM_CYDLGFRAME);
  const int g = ::GetSystemMetrics(SM_CXHTHUMB) >> 1;
  const int width = r.right + 1 - r.left;
  // Each button gets half the width less four gaps, and OK and Cancel share one such half. For
  // example, width 400 and g 8 give w = 184 and n = 88.
  const int w = (width - 4 * g) >> 1;
  const int n = (w - g) >> 1;
  // With Save All there is an extra row of 1.25 button heights. The sheet grows by it and a gap,
  // and OK and Cancel move down by it.
  const int e = HasSaveAll() ? h + h / 4 : 0;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + g + e,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(apply, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Apply and Help are shrunk to nothing; they stay where they are.
  if (HWND help = ::GetDlgItem(m_hWnd, IDHELP)) ::SetWindowPos(help, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
  ::MoveWindow(ok, w + 2 * g, y + e, n, h, TRUE);
  ::MoveWindow(cancel, w + 3 * g + n, y + e, n, h, TRUE);
  // The extra buttons take OK's font so that they match.
  const WPARAM font = static_cast<WPARAM>(::SendMessageA(ok, WM_GETFONT, 0, 0));
  if (m_resetAll && m_resetAll->m_hWnd) {
    ::SendMessageA(m_resetAll->m_hWnd, WM_SETFONT, font, FALSE);
    // In two rows, Reset All sits right of Save All; otherwise it takes the left edge.
    if (e) ::MoveWindow(m_resetAll->m_hWnd, 2 * g + w, y, w, h, TRUE);
    else ::MoveWindow(m_resetAll->m_hWnd, g, y, w, h, TRUE);
  }
  if (m_saveAll && m_saveAll->m_hWnd) {
    ::SendMessageA(m_saveAll->m_hWnd, WM_SETFONT, font, FALSE);
    ::MoveWindow(m_saveAll->m_hWnd, g, y, w, h, TRUE);
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CPrefSheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // The base creates the sheet first; -1 from it fails creation.
      const LRESULT r = CPropertySheet::WindowProc(msg, wParam, lParam);
      if (r == -1) return -1;
      const DWORD style = WS_CHILD | WS_TABSTOP;
      m_resetAll = new CButton();
      // A failed Create fails the sheet's creation. The button object is still freed in WM_DESTROY
      // or the destructor.
      if (!m_resetAll->Create("Reset All to Defaults", style, CRect(0, 0, 0, 0), this, PREFS_ID_RESET_ALL)) return -1;
      m_resetAll->ShowWindow(SW_SHOW);
      if (HasSaveAll()) {
        m_saveAll = new CButton();
        if (!m_saveAll->Create("Save All as Defaults", style, CRect(0, 0, 0, 0), this, PREFS_ID_SAVE_ALL)) return -1;
        m_saveAll->ShowWindow(SW_SHOW);
      }
      ::PostMessageA(m_hWnd, PREFM_LAYOUTBUTTONS, 0, 0);
      return r;
    }
    case WM_DESTROY:
      // Both buttons are destroyed, deleted and nulled; the base then sees WM_DESTROY as well.
      for (CButton** b : {&m_resetAll, &m_saveAll}) {
        if (*b && (*b)->m_hWnd) (*b)->DestroyWindow();
        delete *b;
        *b = nullptr;
      }
      break;
    case PREFM_LAYOUTBUTTONS: LayoutButtons(); return 0;
    // A page's change notice becomes a live preview of the whole record.
    case PREFM_PAGECHANGED: LivePreview(); return 0;
    case WM_CONTEXTMENU: m_help.ContextMenu(this, lParam); return 0;
    case WM_COMMAND:
      // Only a click counts; other notifications go to the base.
      if (LOWORD(wParam) == PREFS_ID_RESET_ALL && HIWORD(wParam) == BN_CLICKED) {
        ResetAll();
        return 0;
      }
      if (LOWORD(wParam) == PREFS_ID_SAVE_ALL && HIWORD(wParam) == BN_CLICKED) {
        SaveAll();
        return 0;
      }
      // The "What's This?" command is taken whatever its notification code.
      if (LOWORD(wParam) == KELT_WHATS_THIS_COMMAND) {
        m_help.WhatsThis(this);
        return 0;
      }
      break;
    default: break;
  }
  return CPropertySheet::WindowProc(msg, wParam, lParam);
}
