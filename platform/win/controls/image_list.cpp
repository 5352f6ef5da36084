// Image lists: images of one size kept as pixels, with a transparency mask,
// drawn pixel by pixel (as SetPixel sets them, the DC looked up once per
// image); and bitmaps mapped to the system's button colours.
#include <map>
#include <memory>
#include <mutex>

#include "common_control_kit.h"
#include "win_kernel.h"
#include "win_resources.h"

namespace win::user {
namespace {

// Every image holds cx * cy entries in both vectors, row by row from the top; AddStrip fills them
// in that order and Draw indexes them the same way.
struct ImageList {
  int cx = 16, cy = 16;
  UINT flags = 0;
  int grow = 4;
  // CLR_NONE means masked pixels are left untouched when drawn; any other colour is painted over
  // them unless the draw asks for ILD_TRANSPARENT.
  COLORREF background = CLR_NONE;
  struct Image {
    std::vector<COLORREF> pixels;
    // True only when the list has ILC_MASK and the mask marked the pixel.
    std::vector<bool> transparent;
  };
  std::vector<Image> images;
};

// Guards the map and g_next. Lists handed out by ListOf are used after the lock is released.
std::mutex g_lock;
std::map<uintptr_t, std::shared_ptr<ImageList>>& Lists() {
  // Allocated on first use and never deleted, so calls made during static destruction still find
  // the map.
  static auto* lists = new std::map<uintptr_t, std::shared_ptr<ImageList>>();
  return *lists;
}
// Handles are these numbers cast to HIMAGELIST, not pointers. Each Create takes the next one, 4
// apart, so a destroyed handle is never handed out again.
uintptr_t g_next = 0x40010;

// Returns a shared_ptr, so a list destroyed by another thread meanwhile stays alive until this
// caller drops it. An unknown handle sets ERROR_INVALID_HANDLE and gives null.
std::shared_ptr<ImageList> ListOf(HIMAGELIST h) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Lists().find(reinterpret_cast<uintptr_t>(h));
  if (it == Lists().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// Cuts a strip into images; transparent(x, y) says which pixels the mask hides.
template <typename Mask>
int AddStrip(ImageList& list, const std::vector<COLORREF>& px, int w, int h, Mask transparent) {
  // A strip shorter or narrower than one image adds nothing and gives -1. Rows below cy and a
  // right-hand remainder narrower than cx are ignored. For example, w = 48 and cx = 16 cut images
  // at k = 0, 16 and 32, and the index of the first is returned.
  if (px.empty() || h < list.cy || w < list.cx) return -1;
  int first = static_cast<int>(list.images.size());
  for (int k = 0; k + list.cx <= w; k += list.cx) {
    ImageList::Image img;
    for (int y = 0; y < list.cy; ++y)
      for (int x = 0; x < list.cx; ++x) {
        // Index into the whole strip, row y, column k + x. The mask callback gets the same index,
        // so a mask must have the strip's width.
        size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(k + x);
        img.pixels.push_back(px[at]);
        // Without ILC_MASK no pixel is transparent, whatever the mask says.
        img.transparent.push_back((list.flags & ILC_MASK) && transparent(at));
      }
    list.images.push_back(std::move(img));
  }
  return first;
}

}  // namespace
}  // namespace win::user

using namespace win::user;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || initial < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto list = std::make_shared<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->grow = grow;
  // initial only reserves capacity; the list starts empty.
  list->images.reserve(static_cast<size_t>(initial));
  std::lock_guard<std::mutex> lock(g_lock);
  uintptr_t value = g_next;
  g_next += 4;
  Lists()[value] = list;
  return reinterpret_cast<HIMAGELIST>(value);
}

BOOL ImageList_Destroy(HIMAGELIST h) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Erasing drops only the map's reference. FALSE for a handle that is unknown or already
  // destroyed.
  return Lists().erase(reinterpret_cast<uintptr_t>(h)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
  auto l = ListOf(h);
  // A bad handle also gives 0, the same as an empty list.
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
  auto l = ListOf(h);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  auto l = ListOf(h);
  if (!l) return -1;
  int w = 0, ht = 0, mw = 0, mh = 0;
  auto px = BitmapPixels(image, &w, &ht);
  auto mpx = mask ? BitmapPixels(mask, &mw, &mh) : std::vector<COLORREF>{};
  // The mask is used only when it has the image's size; otherwise nothing is transparent. A mask
  // pixel that is not black in its low 24 bits marks the pixel transparent.
  bool useMask = !mpx.empty() && mw == w && mh == ht;
  return AddStrip(*l, px, w, ht, [&](size_t at) { return useMask && (mpx[at] & 0xFFFFFF) != 0; });
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF mask) {
  auto l = ListOf(h);
  if (!l) return -1;
  int w = 0, ht = 0;
  auto px = BitmapPixels(image, &w, &ht);
  // The comparison covers the whole COLORREF, high byte included.
  return AddStrip(*l, px, w, ht, [&](size_t at) { return px[at] == mask; });
}

BOOL ImageList_Remove(HIMAGELIST h, int index) {
  auto l = ListOf(h);
  if (!l) return FALSE;
  // -1 removes every image. Removing one image shifts the later ones down by one index.
  if (index == -1) {
    l->images.clear();
    return TRUE;
  }
  if (index < 0 || static_cast<size_t>(index) >= l->images.size()) return FALSE;
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF color) {
  auto l = ListOf(h);
  if (!l) return CLR_NONE;
  COLORREF old = l->background;
  l->background = color;
  return old;
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC dc, int x, int y, UINT style) {
  auto l = ListOf(h);
  if (!l || index < 0 || static_cast<size_t>(index) >= l->images.size() || !dc) return FALSE;
  const auto& img = l->images[static_cast<size_t>(index)];
  // Transparent pixels are skipped when the list has ILC_MASK and either no background colour is
  // set or ILD_TRANSPARENT is asked for; otherwise they are painted in the background colour.
  bool masked = (l->flags & ILC_MASK) && (l->background == CLR_NONE || (style & ILD_TRANSPARENT));
  const size_t n = static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy);
  std::vector<COLORREF> colors(n);
  std::vector<uint8_t> draw(n, 1);
  for (size_t at = 0; at < n; ++at) {
    if (style & ILD_MASK) {
      // ILD_MASK draws the mask itself, white where transparent and black elsewhere, on every
      // pixel.
      colors[at] = img.transparent[at] ? RGB(255, 255, 255) : RGB(0, 0, 0);
    } else if (img.transparent[at]) {
      colors[at] = l->background;
      draw[at] = !masked;
    } else {
      colors[at] = img.pixels[at];
    }
  }
  // The result of SetPixelBlock is not checked; TRUE follows once the handle, index and DC have
  // passed.
  win::gdi::SetPixelBlock(dc, x, y, l->cx, l->cy, colors.data(), draw.data());
  return TRUE;
}

HBITMAP CreateMappedBitmap(HINSTANCE instance, INT_PTR bitmapId, UINT, LPCOLORMAP colorMap, int mapCount) {
  const auto* res = win::resources::FindBitmap(instance, win::resources::ResourceName(static_cast<int>(bitmapId)));
  // A resource whose pixel count is not width * height counts as not found.
  if (!res || res->pixels.size() != static_cast<size_t>(res->width) * static_cast<size_t>(res->height)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const COLORMAP standard[] = {{RGB(0, 0, 0), GetSysColor(COLOR_BTNTEXT)},
                               {RGB(128, 128, 128), GetSysColor(COLOR_BTNSHADOW)},
                               {RGB(192, 192, 192), GetSysColor(COLOR_BTNFACE)},
                               {RGB(255, 255, 255), GetSysColor(COLOR_BTNHIGHLIGHT)}};
  // The caller's map is used only when it is non-null and has a positive count; otherwise the four
  // standard entries map black, grey, light grey and white to the button colours.
  const COLORMAP* map = colorMap && mapCount > 0 ? colorMap : standard;
  int count = colorMap && mapCount > 0 ? mapCount : 4;
  std::vector<COLORREF> px = res->pixels;
  // Only the low 24 bits are compared, and the first match wins. A mapped pixel loses its high
  // byte; an unmatched pixel keeps its value.
  for (auto& p : px)
    for (int i = 0; i < count; ++i)
      if ((p & 0xFFFFFF) == (map[i].from & 0xFFFFFF)) {
        p = map[i].to & 0xFFFFFF;
        break;
      }
  return BitmapFromPixels(px, res->width, res->height);
}

namespace win::user {
size_t LiveImageLists() {
  std::lock_guard<std::mutex> lock(g_lock);
  return Lists().size();
}

bool DrawImageDisabled(HIMAGELIST h, int index, HDC dc, int x, int y) {
  auto l = ListOf(h);
  if (!l || index < 0 || static_cast<size_t>(index) >= l->images.size() || !dc) return false;
  const auto& img = l->images[static_cast<size_t>(index)];
  COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF, shadow = GetSysColor(COLOR_BTNSHADOW);
  const size_t n = static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy);
  std::vector<COLORREF> colors(n, shadow);
  std::vector<uint8_t> draw(n);
  // A pixel is drawn in shadow only when it is neither transparent nor the face colour, which
  // leaves the image's shape as a silhouette.
  for (size_t at = 0; at < n; ++at) draw[at] = !img.transparent[at] && (img.pixels[at] & 0xFFFFFF) != face;
  win::gdi::SetPixelBlock(dc, x, y, l->cx, l->cy, colors.data(), draw.data());
  return true;
}
}  // namespace win::user
