// Icons drawn onto any device context. The picture goes out as runs of
// like pixels filled with a solid brush, so that raster, metafile and
// printer contexts all receive it the same way and clear pixels leave
// what is beneath untouched.
#include <map>
#include <vector>

#include "win_gdi.h"
#include "win_icons.h"
#include "win_kernel.h"
#include "win_resources.h"
#include "win_user.h"

namespace {

class BrushCache {
 public:
  ~BrushCache() {
    for (auto& [color, brush] : brushes_) DeleteObject(brush);
  }
  HBRUSH For(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    HBRUSH brush = CreateSolidBrush(color);
    brushes_[color] = brush;
    return brush;
  }

 private:
  std::map<COLORREF, HBRUSH> brushes_;
};

// The colour a source pixel gives under the flags; kIconClear for none.
COLORREF Shown(COLORREF pixel, UINT flags) {
  const bool clear = pixel == win::resources::kIconClear;
  if ((flags & DI_NORMAL) == DI_NORMAL) return pixel;
  if (flags & DI_IMAGE) return clear ? RGB(0, 0, 0) : pixel;
  return clear ? RGB(255, 255, 255) : RGB(0, 0, 0);  // DI_MASK
}

}  // namespace

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH background, UINT flags) {
  win::resources::IconResource image;
  if (!hdc || !(flags & DI_NORMAL) || !win::resources::IconImage(icon, &image)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (width == 0) width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image.width;
  if (height == 0) height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image.height;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (background) {
    const RECT all{x, y, x + width, y + height};
    FillRect(hdc, &all, background);
  }
  const bool hasPicture = image.width > 0 && image.height > 0 &&
                          image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (!hasPicture) return TRUE;  // a size without a picture
  BrushCache brushes;
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
  std::vector<COLORREF> row(static_cast<size_t>(width));
  for (int dy = 0; dy < height; ++dy) {
    const int sy = static_cast<int>(static_cast<long long>(dy) * image.height / height);
    for (int dx = 0; dx < width; ++dx) {
      const int sx = static_cast<int>(static_cast<long long>(dx) * image.width / width);
      row[static_cast<size_t>(dx)] = Shown(image.pixels[static_cast<size_t>(sy) * image.width + sx], flags);
    }
    for (int start = 0; start < width;) {
      int end = start + 1;
      while (end < width && row[static_cast<size_t>(end)] == row[static_cast<size_t>(start)]) ++end;
      const COLORREF c = row[static_cast<size_t>(start)];
      if (c != win::resources::kIconClear) {
        SelectObject(hdc, brushes.For(c));
        PatBlt(hdc, x + start, y + dy, end - start, 1, PATCOPY);
      }
      start = end;
    }
  }
  SelectObject(hdc, oldBrush);
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
