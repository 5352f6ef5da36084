// The information list inside the spectrum control: information rows, ions or a comparison.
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

// ---- CWrapCtlSptInfo -----------------------------------------------------------

BEGIN_MESSAGE_MAP(CWrapCtlSptInfo, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_MESSAGE(WM_USER + 21, OnClear)
ON_MESSAGE(WM_USER + 22, OnShowInfo)
ON_MESSAGE(WM_USER + 23, OnShowIons)
ON_MESSAGE(WM_USER + 24, OnSortColumn)
ON_MESSAGE(WM_USER + 25, OnSetPrefix)
ON_MESSAGE(WM_USER + 26, OnShowComparison)
END_MESSAGE_MAP()

CWrapCtlSptInfo::CWrapCtlSptInfo() = default;
// The window may be destroyed with its parent, before its own destroy
// handler runs: what it owns is freed here.
CWrapCtlSptInfo::~CWrapCtlSptInfo() {
  delete m_pList;
  if (m_listFont) DeleteObject(m_listFont);
  if (m_images) ImageList_Destroy(m_images);
}

int CWrapCtlSptInfo::OnCreate(CREATESTRUCTA*) {
  if (Default() == -1) return -1;
  // A failed allocation or a failed `Create` leaves `m_pList` null, and each later use checks it.
  m_pList = new (std::nothrow) CListCtrl;
  if (m_pList && !m_pList->Create(WS_CHILD | WS_BORDER | LVS_REPORT, CRect(0, 0, 0, 0), this, 1)) {
    delete m_pList;
    m_pList = nullptr;
  }
  if (m_pList) {
    // Adds five columns whose titles and widths are filled in later by `SetHeadings` and
    // `SizeColumns`.
    for (int i = 0; i < 5; ++i) m_pList->InsertColumn(i, "", LVCFMT_RIGHT, 20);
    m_images = kelt::sptinfo::MakeMarkerImages();
    for (auto& icon : m_markers) icon = SPTINFO_ICON_FIRST;
    kelt::sptinfo::ApplyMarkers(m_pList, m_images, m_markers, 5);
    m_pList->ShowWindow(SW_SHOW);
  }
  SetHeadings();
  return 0;
}

// A sort column of 65535 means unsorted.
void CWrapCtlSptInfo::ShowSortMarkers() {
  if (m_mode != SPTINFO_MODE_IONS) {
    // The other pages are not sorted; the order is kept for the ion page.
    if (m_sortColumn != 65535) m_previousSort = m_sortColumn;
    m_sortColumn = 65535;
  }
  // On the other pages, -1 leaves every column unmarked.
  kelt::sptinfo::SortMarkers(m_mode == SPTINFO_MODE_IONS ? m_sortColumn : -1, 5, m_markers);
  kelt::sptinfo::ApplyMarkers(m_pList, m_images, m_markers, 5);
}

void CWrapCtlSptInfo::OnDestroy() {
  if (m_pList) {
    if (m_pList->m_hWnd) m_pList->DestroyWindow();
    // Deleting and nulling the list here keeps the destructor from deleting it a second time. The
    // image list is handled the same way.
    delete m_pList;
    m_pList = nullptr;
  }
  if (m_images) ImageList_Destroy(m_images);
  m_images = nullptr;
  Default();
}

void CWrapCtlSptInfo::OnSize(UINT, int cx, int cy) {
  Default();
  if (m_pList && m_pList->m_hWnd) m_pList->MoveWindow(0, 0, cx, cy, TRUE);
  SizeColumns(cx);
  if (HWND p = ::GetParent(m_hWnd); p && ::GetParent(p))
    ::PostMessageA(::GetParent(p), SPTINFO_RESIZED, reinterpret_cast<WPARAM>(this), MAKELPARAM(cx, cy));
}

void CWrapCtlSptInfo::MakeLabels() {
  m_labelA[0] = m_labelB[0] = 0;
  // Each label is the prefix followed by A or B, and it stays empty when that slot is absent.
  if (m_a) std::snprintf(m_labelA, sizeof m_labelA, "%sA", m_prefix);
  if (m_b) std::snprintf(m_labelB, sizeof m_labelB, "%sB", m_prefix);
}

void CWrapCtlSptInfo::SetHeadings() {
  if (!m_pList || !m_pList->m_hWnd) return;
  std::string h[5];
  // Labels appear in headings only when B is present or a prefix is set. A alone without a prefix
  // gets plain headings.
  const bool named = m_b || m_prefix[0];
  if (m_mode == SPTINFO_MODE_IONS) {
    // When B is alone, it takes column 1 and its label goes there.
    const char* la = m_a ? m_labelA : m_labelB;
    h[0] = "Ion";
    h[1] = (m_a || m_b) && named ? std::string(la) + " Intensity" : "Intensity";
    h[2] = (m_a || m_b) && named ? std::string(la) + " % Base Peak" : "% Base Peak";
    if (m_a && m_b) {
      h[3] = std::string(m_labelB) + " Intensity";
      h[4] = std::string(m_labelB) + " % Base Peak";
    }
  } else if (m_mode == SPTINFO_MODE_INFO) {
    h[0] = "Field Name";
    const char* la = m_a ? m_labelA : m_labelB;
    h[1] = named && (m_a || m_b) ? std::string(la) + " Values" : "Values";
    if (m_a && m_b) h[2] = std::string(m_labelB) + " Values";
  } else {
    h[0] = "Comparison Parameters";
    h[1] = "Values";
  }
  for (int i = 0; i < 5; ++i) {
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_FMT;
    c.fmt = m_mode == SPTINFO_MODE_IONS ? LVCFMT_RIGHT : LVCFMT_LEFT;
    c.pszText = const_cast<char*>(h[i].c_str());
    m_pList->SendMessage(LVM_SETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
}

void CWrapCtlSptInfo::SizeColumns(int width) {
  const bool two = m_a && m_b;
  // Rows beyond the page bring a vertical scroll bar: its width is not the columns'.
  if (m_pList && m_pList->m_hWnd) {
    const int perPage = static_cast<int>(m_pList->SendMessage(LVM_GETCOUNTPERPAGE, 0, 0));
    if (RowCount() > perPage) width -= GetSystemMetrics(SM_CXVSCROLL);
  }
  width = std::max(0, width);
  // The ion page uses 3 columns, or 5 with both spectra. The info page uses 2, or 3 with both. The
  // comparison page uses 2.
  const int used = m_mode == SPTINFO_MODE_IONS ? (two ? 5 : 3) : m_mode == SPTINFO_MODE_INFO ? (two ? 3 : 2) : 2;
  const int each = used > 0 ? width / used : 0;
  for (int i = 0; i < 5; ++i) {
    // The last used column takes the remainder, so a width of 503 over 3 columns gives 167, 167
    // and 169. Unused columns get 0.
    m_widths[i] = static_cast<int16_t>(i < used - 1 ? each : i == used - 1 ? width - each * (used - 1) : 0);
    if (m_pList && m_pList->m_hWnd) m_pList->SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), m_widths[i]);
  }
}

// Leaves the mode and sort column as they are.
LRESULT CWrapCtlSptInfo::OnClear(WPARAM, LPARAM) {
  m_a = m_b = nullptr;
  m_searchSet = 0;
  m_ions.clear();
  if (m_pList && m_pList->m_hWnd) m_pList->SendMessage(LVM_DELETEALLITEMS, 0, 0);
  Invalidate(FALSE);
  return 0;
}

LRESULT CWrapCtlSptInfo::OnShowInfo(WPARAM wParam, LPARAM lParam) {
  m_mode = SPTINFO_MODE_INFO;
  // The ion page's sort is kept so it comes back when that page is shown again.
  if (m_sortColumn != 65535) m_previousSort = m_sortColumn;
  m_sortColumn = 65535;
  m_a = reinterpret_cast<STRUCT_SPT_PLUS*>(wParam);
  m_b = reinterpret_cast<STRUCT_SPT_PLUS*>(lParam);
  MakeLabels();
  SetHeadings();
  ShowSortMarkers();
  if (m_pList && m_pList->m_hWnd) {
    m_pList->SendMessage(LVM_DELETEALLITEMS, 0, 0);
    // With B alone it takes A's column.
    if (m_a || m_b) KELT_ShowSpectraInfoInListCtrl(m_a ? m_a : m_b, m_a ? m_b : nullptr, m_pList);
  }
  CRect r;
  GetClientRect(&r);
  SizeColumns(r.Width());
  Invalidate(FALSE);
  return 0;
}

void CWrapCtlSptInfo::FillIons() {
  // Each `MergeIons` row holds 1-based pair indexes into the first and second spectrum, where 0
  // means the ion is absent.
  m_ions = kelt::sptinfo::MergeIons(m_a ? m_a : m_b, m_a ? m_b : nullptr);
  // Columns 1 to 4 sort by intensity, largest first, and columns 3 and 4 read the second spectrum.
  // Column 0 keeps the `MergeIons` order.
  if (m_sortColumn == 1 || m_sortColumn == 2 || m_sortColumn == 3 || m_sortColumn == 4) {
    const bool useB = m_sortColumn >= 3;
    STRUCT_SPT_PLUS* first = m_a ? m_a : m_b;
    STRUCT_SPT_PLUS* second = m_a ? m_b : nullptr;
    auto value = [&](const kelt::sptinfo::IonRow& r) {
      // A row with no pair to read sorts as -1, below any intensity.
      double m = 0, v = -1;
      const uint32_t ib = useB ? r.b : 0;
      if (ib && second) SptPairAt(second, ib - 1, &m, &v);
      else if (r.a) SptPairAt(first, r.a - 1, &m, &v);
      return v;
    };
    // The sort is stable, so equal intensities keep their merged order.
    std::stable_sort(m_ions.begin(), m_ions.end(), [&](const auto& x, const auto& y) { return value(x) > value(y); });
  }
  if (!m_pList || !m_pList->m_hWnd) return;
  m_pList->SendMessage(LVM_DELETEALLITEMS, 0, 0);
  STRUCT_SPT_PLUS* spectra[2] = {m_a ? m_a : m_b, m_a ? m_b : nullptr};
  char format[16] = {};
  KELT_GetMassDecimalsAndFormat(nullptr, format);  // whole masses unless a spectrum has decimals
  int16_t decimals = -1;
  for (STRUCT_SPT_PLUS* s : spectra) {
    char f[16] = {};
    // The largest decimals count wins: whole masses in A and 2 decimals in B show every mass with
    // 2.
    if (s && KELT_GetMassDecimalsAndFormat(s, f) > decimals) {
      decimals = KELT_GetMassDecimalsAndFormat(s, f);
      std::memcpy(format, f, sizeof format);
    }
  }
  int row = 0;
  for (const auto& r : m_ions) {
    double mass = 0, v = 0;
    // The mass is read from the first spectrum's pair, or from the second's when the first has
    // none.
    if (r.a) SptPairAt(spectra[0], r.a - 1, &mass, &v);
    else SptPairAt(spectra[1], r.b - 1, &mass, &v);
    const int at = m_pList->InsertItem(row++, kelt::numbers::FormatPlainNumber(format, mass).c_str());
    for (int k = 0; k < 2; ++k) {
      const uint32_t index = k == 0 ? r.a : r.b;
      if (!index || !spectra[k]) continue;
      double m = 0, value = 0;
      SptPairAt(spectra[k], index - 1, &m, &value);
      char cell[32];
      // The intensity is clamped into the unsigned 32-bit range before formatting.
      KELT_FormatIntensity(static_cast<uint32_t>(std::clamp(value, 0.0, 4294967295.0)), cell);
      m_pList->SetItemText(at, 1 + 2 * k, cell);
      double base = 0;
      PlusSpt_GetBasePeak(spectra[k], &base);
      // A zero base peak leaves the percent cell empty.
      if (base != 0) {
        m_pList->SetItemText(at, 2 + 2 * k, kelt::numbers::FormatPlainNumber("%.1f", value / base * 100).c_str());
      }
    }
  }
}

LRESULT CWrapCtlSptInfo::OnShowIons(WPARAM wParam, LPARAM lParam) {
  m_mode = SPTINFO_MODE_IONS;
  m_a = reinterpret_cast<STRUCT_SPT_PLUS*>(wParam);
  m_b = reinterpret_cast<STRUCT_SPT_PLUS*>(lParam);
  // Returning to the ion page restores the sort kept on leaving it, or column 0 if there is none.
  if (m_sortColumn == 65535) m_sortColumn = m_previousSort == 65535 ? 0 : m_previousSort;
  // Without two spectra, B's columns 3 and 4 map to the same columns 1 and 2.
  if (!(m_a && m_b) && m_sortColumn > 2) m_sortColumn = static_cast<uint16_t>(m_sortColumn - 2);
  MakeLabels();
  SetHeadings();
  ShowSortMarkers();
  FillIons();
  CRect r;
  GetClientRect(&r);
  SizeColumns(r.Width());
  Invalidate(FALSE);
  return 0;
}

LRESULT CWrapCtlSptInfo::OnSortColumn(WPARAM wParam, LPARAM) {
  const int column = static_cast<int>(static_cast<intptr_t>(wParam));
  // `OnNotify` posts -1 for clicks that should not re-sort.
  if (column == -1 || column < 0 || column > 4) return 0;
  m_sortColumn = static_cast<uint16_t>(column);
  ShowSortMarkers();
  if (m_a && m_mode == SPTINFO_MODE_IONS) FillIons();
  return 0;
}

LRESULT CWrapCtlSptInfo::OnSetPrefix(WPARAM wParam, LPARAM) {
  const char* text = reinterpret_cast<const char*>(wParam);
  if (!text) return 0;
  std::memset(m_prefix, 0, sizeof m_prefix);
  // At most size-1 characters are copied into the zeroed buffer, so the text stays terminated. The
  // labels change only at the next show.
  std::memcpy(m_prefix, text, strnlen(text, sizeof m_prefix - 1));
  return 0;
}

LRESULT CWrapCtlSptInfo::OnShowComparison(WPARAM, LPARAM lParam) {
  m_mode = SPTINFO_MODE_COMPARISON;
  const auto* p = reinterpret_cast<const STRUCT_CCSPT_SEARCH_PARAMS*>(lParam);
  m_searchSet = p ? 1 : 0;
  if (p) m_search = *p;
  SetHeadings();
  ShowSortMarkers();
  if (!m_pList || !m_pList->m_hWnd) return 0;
  m_pList->SendMessage(LVM_DELETEALLITEMS, 0, 0);
  STRUCT_CCSPT_SEARCH_PARAMS s{};
  // When no filled parameters were handed in, the page shows defaults.
  if (m_searchSet && m_search.filled) {
    s = m_search;
  } else {
    s.mode = 'N';
    s.lowMz = 1;
    s.highMz = 1000;
    s.minIntensity = 1;
  }
  // Any other mode code, including the `'N'` set above, is shown as Normal.
  const char* mode = s.mode == 81 ? "Quick" : s.mode == 83 ? "Simple" : s.mode == 72 ? "Hybrid" : s.mode == 76 ? "Loss"
                                                                                                           : "Normal";
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back("Search Mode:", std::string(mode) + (s.reverseSearch ? " (Reverse)" : " (Forward)"));
  char text[64];
  // The molecular weight row is added only for the Hybrid and Loss codes.
  if (s.mode == 72 || s.mode == 76) {
    std::snprintf(text, sizeof text, "%d", s.molecularWeight);
    rows.emplace_back("Molecular Weight:", text);
  }
  std::snprintf(text, sizeof text, "%d - %d", s.lowMz, s.highMz);
  rows.emplace_back("m/z Range:", text);
  std::snprintf(text, sizeof text, "%d", s.minIntensity);
  rows.emplace_back("Minimum. Intensity:", text);
  // An empty row separates the match values from the search settings.
  if (s.matchPresent) {
    rows.emplace_back("", "");
    std::snprintf(text, sizeof text, "%d", s.reverseMatch);
    rows.emplace_back("Reverse Match:", text);
    std::snprintf(text, sizeof text, "%d", s.forwardMatch);
    rows.emplace_back("Forward Match:", text);
  }
  int i = 0;
  for (const auto& [label, value] : rows) {
    const int at = m_pList->InsertItem(i++, label.c_str());
    m_pList->SetItemText(at, 1, value.c_str());
  }
  CRect r;
  GetClientRect(&r);
  SizeColumns(r.Width());
  Invalidate(FALSE);
  return 0;
}

BOOL CWrapCtlSptInfo::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* n = reinterpret_cast<const NMLISTVIEW*>(lParam);
  // Column clicks are handled only on the ion page. Clicking the current sort column, or one past
  // those in use, posts -1, which `OnSortColumn` ignores.
  if (n && n->hdr.code == LVN_COLUMNCLICK && m_mode == SPTINFO_MODE_IONS) {
    const int column = n->iSubItem;
    const int last = m_a && m_b ? 4 : 2;
    const bool take = column != static_cast<int>(m_sortColumn) && column >= 0 && column <= last;
    PostMessage(WM_USER + 24, take ? static_cast<WPARAM>(column) : static_cast<WPARAM>(-1), 0);
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

// Reports 0 rows when there is no list window.
int CWrapCtlSptInfo::RowCount() const {
  return m_pList && m_pList->m_hWnd ? static_cast<int>(m_pList->SendMessage(LVM_GETITEMCOUNT, 0, 0)) : 0;
}

// The text is cut at 599 characters and comes back empty when there is no list window.
std::string CWrapCtlSptInfo::Cell(int row, int column) const {
  char text[600] = {};
  if (m_pList && m_pList->m_hWnd) m_pList->GetItemText(row, column, text, sizeof text);
  return text;
}
