// The sort markers of the spectrum information lists' column headers.
#include "spectrumctl/spectrum_info_windows.h"

#include "common/library_state.h"
#include "win/win_commctrl.h"
#include "win/win_gdi.h"
#include "win/win_resources.h"

namespace kelt::sptinfo {

// Every column first gets icon 802, and then at most the sort column's group is changed. Sort
// column 0 gives column 0 icon 801. Sort columns 1 to 4 clear column 0 to 800 and give their pair
// of columns 803. For example, sort column 3 gives first = 3, so columns 3 and 4 get 803. Any
// other sort column leaves every column at 802.
void SortMarkers(int sortColumn, int columns, int16_t* icons) {
  if (!icons) return;
  for (int i = 0; i < columns; ++i) icons[i] = 802;
  // Checked after the fill loop, so that no columns means icons[0] is never written.
  if (columns <= 0) return;
  if (sortColumn == 0) {
    icons[0] = 801;
  } else if (sortColumn >= 1 && sortColumn <= 4) {
    // Each spectrum's intensity and percentage columns sort alike.
    const int first = sortColumn <= 2 ? 1 : 3;
    icons[0] = 800;
    // Bounded by columns so that a list with fewer columns than the pair needs is never written
    // past its end.
    for (int i = first; i < first + 2 && i < columns; ++i) icons[i] = 803;
  }
}

// The four marker images, 16 by 16, in icon order 800-803.
HIMAGELIST MakeMarkerImages() {
  const HMODULE module = kelt::lib::ModuleHandle();
  for (int i = 0; i < SPTINFO_ICONS; ++i) win::resources::AddIcon(module, SPTINFO_ICON_FIRST + i, {16, 16, {}});
  // Each image is 16 by 16 at 32 bits, with room for 5 at first and growth by 4.
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 5, 4);
  if (!list) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = screen ? CreateCompatibleDC(screen) : nullptr;
  // Each GDI object needs the one before it. Any failure leaves strip null, and the list is then
  // destroyed at the end.
  HBITMAP strip = dc ? CreateCompatibleBitmap(screen, 16 * SPTINFO_ICONS, 16) : nullptr;
  if (strip) {
    HGDIOBJ oldBitmap = SelectObject(dc, strip);
    RECT all{0, 0, 16 * SPTINFO_ICONS, 16};
    // The background takes the button-face colour, which is also the mask colour at the add, so
    // untouched pixels become transparent and cell 0 stays fully blank.
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &all, face);
    DeleteObject(face);
    HBRUSH dark = CreateSolidBrush(RGB(64, 64, 64));
    HBRUSH grey = CreateSolidBrush(RGB(176, 176, 176));
    // The null pen means the polygons get a brush fill and no outline.
    HPEN none = static_cast<HPEN>(GetStockObject(NULL_PEN));
    HGDIOBJ oldPen = SelectObject(dc, none);
    auto triangle = [&](int x0, bool up, HBRUSH brush) {
      // An up triangle has its base at y 11, from x0+4 to x0+12, and its apex at (x0+8, 5). A down
      // triangle swaps the two y values.
      POINT p[3] = {{x0 + 4, up ? 11 : 5}, {x0 + 12, up ? 11 : 5}, {x0 + 8, up ? 5 : 11}};
      HGDIOBJ old = SelectObject(dc, brush);
      Polygon(dc, p, 3);
      SelectObject(dc, old);
    };
    // 800 stays blank; 801 ascending; 802 a faint mark of a sortable column; 803 descending.
    triangle(16, true, dark);
    RECT dot{32 + 7, 7, 32 + 9, 9};
    FillRect(dc, &dot, grey);
    triangle(48, false, dark);
    SelectObject(dc, oldPen);
    // The original bitmap and pen go back into the DC before the brushes and the strip are
    // deleted.
    SelectObject(dc, oldBitmap);
    DeleteObject(dark);
    DeleteObject(grey);
    // The strip is 16 pixels per image, so cell i becomes image i, which matches icon
    // SPTINFO_ICON_FIRST + i in ApplyMarkers.
    if (ImageList_AddMasked(list, strip, GetSysColor(COLOR_BTNFACE)) < 0) {
      ImageList_Destroy(list);
      list = nullptr;
    }
    DeleteObject(strip);
  } else {
    ImageList_Destroy(list);
    list = nullptr;
  }
  if (dc) DeleteDC(dc);
  if (screen) ReleaseDC(nullptr, screen);
  return list;
}

namespace {

// Gives null when there is no list or it has no window yet.
HWND HeaderOf(CListCtrl* list) {
  return list && list->m_hWnd ? reinterpret_cast<HWND>(list->SendMessage(LVM_GETHEADER, 0, 0)) : nullptr;
}

}  // namespace

// Gives each header item its marker image.
void ApplyMarkers(CListCtrl* list, HIMAGELIST images, const int16_t* icons, int columns) {
  // icons must hold at least columns entries. An icon of 803 with SPTINFO_ICON_FIRST at 800
  // selects image 3.
  HWND header = HeaderOf(list);
  if (!header || !images) return;
  ::SendMessageA(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  for (int i = 0; i < columns; ++i) {
    HDITEMA item{};
    item.mask = HDI_FORMAT;
    // The current format is read first, so its other bits survive when HDF_IMAGE is added. Columns
    // whose read fails are skipped.
    if (!::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item))) continue;
    item.mask = HDI_FORMAT | HDI_IMAGE;
    item.fmt |= HDF_IMAGE;
    item.iImage = icons[i] - SPTINFO_ICON_FIRST;
    ::SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

}  // namespace kelt::sptinfo
