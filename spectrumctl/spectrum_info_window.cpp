// One spectrum's information rows beside its ions.
#include "common/usable_numbers.h"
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

// ---- CWrapSpectrumInfo -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWrapSpectrumInfo, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_MESSAGE(WM_USER + 21, OnClear)
ON_MESSAGE(WM_USER + 22, OnShow)
ON_MESSAGE(WM_USER + 23, OnSortColumn)
END_MESSAGE_MAP()

// Freed here too: destroyed with its parent, the window may never see its
// own destroy message.
CWrapSpectrumInfo::~CWrapSpectrumInfo() {
  // Deleting here is harmless after OnDestroy, which sets both list pointers and m_images to null.
  delete m_pLeft;
  delete m_pRight;
  if (m_images) ImageList_Destroy(m_images);
}

int CWrapSpectrumInfo::OnCreate(CREATESTRUCTA*) {
  // Default() runs first so the window exists before the lists are created as its children. A -1
  // from it aborts creation.
  if (Default() == -1) return -1;
  // Child ids 1 and 2 matter: OnNotify reacts only to header clicks from id 2, the ion list. A
  // list that cannot be allocated or created is left null, and every later method checks for that.
  for (auto [list, id] : {std::pair<CListCtrl**, UINT>{&m_pLeft, 1}, {&m_pRight, 2}}) {
    *list = new (std::nothrow) CListCtrl;
    if (*list && !(*list)->Create(WS_CHILD | WS_BORDER | LVS_REPORT, CRect(0, 0, 0, 0), this, id)) {
      delete *list;
      *list = nullptr;
    }
  }
  if (m_pLeft) {
    m_pLeft->InsertColumn(0, "");
    m_pLeft->InsertColumn(1, "Information");
    m_pLeft->ShowWindow(SW_SHOW);
  }
  if (m_pRight) {
    m_pRight->InsertColumn(0, "Ion", LVCFMT_RIGHT);
    m_pRight->InsertColumn(1, "Intensity", LVCFMT_RIGHT);
    m_pRight->InsertColumn(2, "% Base Peak", LVCFMT_RIGHT);
    // Three ion columns get sort markers. m_sortColumn starts at -1, so at first no column is
    // shown as sorted.
    m_images = kelt::sptinfo::MakeMarkerImages();
    kelt::sptinfo::SortMarkers(m_sortColumn, 3, m_markers);
    kelt::sptinfo::ApplyMarkers(m_pRight, m_images, m_markers, 3);
    m_pRight->ShowWindow(SW_SHOW);
  }
  return 0;
}

void CWrapSpectrumInfo::OnDestroy() {
  for (CListCtrl** l : {&m_pLeft, &m_pRight}) {
    // Both pointers end up null, so the destructor's deletes and the image-list check do nothing
    // afterwards.
    if (*l && (*l)->m_hWnd) (*l)->DestroyWindow();
    delete *l;
    *l = nullptr;
  }
  if (m_images) ImageList_Destroy(m_images);
  m_images = nullptr;
  Default();
}

void CWrapSpectrumInfo::OnSize(UINT, int cx, int cy) {
  Default();
  // The two lists split the width. For cx = 301, the left list is 150 wide and the right list is
  // 151 wide, starting at x = 150.
  const int half = cx / 2;
  if (m_pLeft && m_pLeft->m_hWnd) m_pLeft->MoveWindow(0, 0, half, cy, TRUE);
  if (m_pRight && m_pRight->m_hWnd) m_pRight->MoveWindow(half, 0, cx - half, cy, TRUE);
  // SPTINFO_RESIZED goes to the grandparent only, carrying this window and the new size.
  if (HWND p = ::GetParent(m_hWnd); p && ::GetParent(p))
    ::PostMessageA(::GetParent(p), SPTINFO_RESIZED, reinterpret_cast<WPARAM>(this), MAKELPARAM(cx, cy));
}

BOOL CWrapSpectrumInfo::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* n = reinterpret_cast<const NMLISTVIEW*>(lParam);
  if (n && n->hdr.code == LVN_COLUMNCLICK && n->hdr.idFrom == 2) {
    const int column = n->iSubItem;
    // A click on the column already sorted, or outside 0 to 2, posts -1, which OnSortColumn
    // discards. The sort is done later from the message queue, not inside the notification.
    const bool take = column != m_sortColumn && column >= 0 && column <= 2;
    PostMessage(WM_USER + 23, take ? static_cast<WPARAM>(column) : static_cast<WPARAM>(-1), 0);
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

LRESULT CWrapSpectrumInfo::OnClear(WPARAM, LPARAM) {
  // The spectrum is not owned, so it is only forgotten here, never freed.
  m_spectrum = nullptr;
  for (CListCtrl* l : {m_pLeft, m_pRight})
    if (l && l->m_hWnd) l->SendMessage(LVM_DELETEALLITEMS, 0, 0);
  Invalidate(FALSE);
  return 0;
}

void CWrapSpectrumInfo::FillIons() {
  if (!m_pRight || !m_pRight->m_hWnd || !m_spectrum) return;
  m_pRight->SendMessage(LVM_DELETEALLITEMS, 0, 0);
  // Each row keeps its pair's index, so no mass lookup can miss.
  std::vector<uint32_t> order;
  // A negative pair count gives no rows.
  const int n = std::max(0, PlusSpt_GetPairCount(m_spectrum));
  for (int i = 0; i < n; ++i) order.push_back(static_cast<uint32_t>(i));
  auto value = [&](uint32_t i) {
    double m = 0, v = 0;
    SptPairAt(m_spectrum, i, &m, &v);
    return std::pair<double, double>{m, v};
  };
  // Columns 1 and 2 both sort by intensity, highest first. Column 0 or -1 keeps pair order, which
  // is ascending index. The stable sort keeps equal intensities in index order.
  if (m_sortColumn == 1 || m_sortColumn == 2)
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return value(x).second > value(y).second; });
  char format[16] = {};
  KELT_GetMassDecimalsAndFormat(m_spectrum, format);
  double base = 0;
  PlusSpt_GetBasePeak(m_spectrum, &base);
  int row = 0;
  for (uint32_t i : order) {
    const auto [m, v] = value(i);
    const int at = m_pRight->InsertItem(row++, kelt::numbers::FormatPlainNumber(format, m).c_str());
    // The row keeps its pair index, so after sorting a row still leads back to its own pair.
    m_pRight->SetItemData(at, i);
    m_pRight->SetItemText(at, 1, kelt::numbers::FormatPlainNumber("%.0f", v).c_str());
    // The percentage is the intensity over the base peak. For example, 500 with a base of 2000
    // shows "25.00". With a base of 0 the column stays empty.
    if (base != 0) m_pRight->SetItemText(at, 2, kelt::numbers::FormatPlainNumber("%.2f", v / base * 100).c_str());
  }
}

LRESULT CWrapSpectrumInfo::OnShow(WPARAM wParam, LPARAM lParam) {
  auto* a = reinterpret_cast<STRUCT_SPT_PLUS*>(wParam);
  auto* b = reinterpret_cast<STRUCT_SPT_PLUS*>(lParam);
  // wParam wins when both are given. If both are null, m_spectrum becomes null and the lists keep
  // their rows.
  m_spectrum = a ? a : b;
  if (!m_spectrum) return 0;
  if (m_pLeft && m_pLeft->m_hWnd) {
    m_pLeft->SendMessage(LVM_DELETEALLITEMS, 0, 0);
    KELT_ShowSpectraInfoInListCtrl(m_spectrum, nullptr, m_pLeft);
  }
  FillIons();
  Invalidate(FALSE);
  return 0;
}

LRESULT CWrapSpectrumInfo::OnSortColumn(WPARAM wParam, LPARAM) {
  const int column = static_cast<int>(static_cast<intptr_t>(wParam));
  if (column < 0 || column > 2) return 0;
  // The new column is stored before the markers are redrawn and the rows refilled, since both read
  // it.
  m_sortColumn = static_cast<int16_t>(column);
  kelt::sptinfo::SortMarkers(m_sortColumn, 3, m_markers);
  kelt::sptinfo::ApplyMarkers(m_pRight, m_images, m_markers, 3);
  if (m_spectrum) FillIons();
  return 0;
}
