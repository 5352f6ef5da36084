// The exported drawing calls: handle checks, then the device context.
#include <cmath>
#include <cstring>

#include "device_context.h"
#include "metafile.h"
#include "print_job.h"
#include "win_gdi.h"

using namespace win::gdi;

namespace {
// Looks the handle up as a device context only; each caller treats an empty result as a bad handle
// and returns its own failure value.
std::shared_ptr<DeviceContext> DC(HDC h) { return Lookup<DeviceContext>(h, OBJ_DC); }

// The corners are kept exactly as given, so a reversed rectangle such as (10,10,0,0) stays
// reversed for the callee to handle.
RECT MakeRect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

// Region data as a clip record holds it: the header, then the rectangles.
std::vector<uint8_t> RegionData(const Region& rgn) {
  // The clip record stores 16 bytes per rectangle (four LONGs) after the header, so three
  // rectangles need sizeof(RGNDATAHEADER) + 48 bytes.
  auto rects = rgn.Rects();
  std::vector<uint8_t> out(sizeof(RGNDATAHEADER) + rects.size() * 16);
  // The header's type field is 1, its count is the number of rectangles, its size field counts
  // only the rectangle bytes, and its bound is the region's bounding box.
  RGNDATAHEADER h{sizeof(RGNDATAHEADER), 1, DWORD(rects.size()), DWORD(rects.size() * 16),
                  rgn.Bounds().ToRECT()};
  std::memcpy(out.data(), &h, sizeof(h));
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i].ToRECT();
    // Rectangle i goes right after the header at offset i * 16, in the order Rects() returns them.
    std::memcpy(out.data() + sizeof(h) + i * 16, &r, 16);
  }
  return out;
}
}  // namespace

namespace win::gdi {
// Only memory DCs get the stock one-pixel default bitmap and a raster device here; other kinds
// start with no device until their caller sets one.
HDC NewDC(DeviceContext::Kind kind, const DeviceCaps& caps, std::shared_ptr<DeviceContext>* out) {
  auto dc = std::make_shared<DeviceContext>(kind, caps);
  if (kind == DeviceContext::Kind::Memory) {
    dc->SelectBitmap(std::static_pointer_cast<BitmapObject>(StockObject(kDefaultBitmap)));
    dc->SetDevice(MakeRasterDevice(dc.get()));
  }
  // The caller may receive the object itself so it can configure the DC after the handle is
  // registered.
  if (out) *out = dc;
  return reinterpret_cast<HDC>(Register(dc));
}
// Both handles are checked before any DC is created, so a bad bitmap or region handle leaves
// nothing registered.
HDC CreateSurfaceDC(HBITMAP bitmap, POINT origin, HRGN visible) {
  auto bmp = Lookup<BitmapObject>(bitmap, OBJ_BITMAP);
  if (!bmp) return nullptr;
  std::optional<Region> vis;
  if (visible) {
    auto r = Lookup<RegionObject>(visible, OBJ_REGION);
    if (!r) return nullptr;
    // The region is copied into the optional, so later changes to the caller's HRGN do not change
    // this DC's visible area.
    vis = r->region;
  }
  std::shared_ptr<DeviceContext> dc;
  HDC h = NewDC(DeviceContext::Kind::Display, DisplayCaps(), &dc);
  dc->AttachSurface(bmp);
  dc->SetDevice(MakeRasterDevice(dc.get()));
  // The origin is clamped into the coordinate range before being stored as the surface offset.
  dc->SetSurface({ClampCoord(int64_t(origin.x)), ClampCoord(int64_t(origin.y))}, std::move(vis));
  return h;
}
bool SetPixelBlock(HDC hdc, int x, int y, int width, int height, const COLORREF* colors, const uint8_t* draw) {
  auto dc = DC(hdc);
  // Negative sizes and missing colour or mask arrays are refused; zero sizes are passed on to the
  // DC.
  if (!dc || width < 0 || height < 0 || !colors || !draw) return false;
  dc->SetPixelBlock(x, y, width, height, colors, draw);
  return true;
}
}  // namespace win::gdi

// ---- device contexts ----

HDC CreateCompatibleDC(HDC hdc) {
  // A null reference DC gives display capabilities, and so does a valid one that is not a raster
  // display, such as a printer. A non-null handle that is not a DC fails.
  DeviceCaps caps = DisplayCaps();
  if (hdc) {
    auto ref = DC(hdc);
    if (!ref) return nullptr;
    if (ref->Caps().technology == DT_RASDISPLAY) caps = ref->Caps();
  }
  return NewDC(DeviceContext::Kind::Memory, caps, nullptr);
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode) {
  // Matches "DISPLAY" in any letter case and of exactly seven characters, so "display" matches and
  // "DISPLAY1" does not; the first-letter test only skips the full compare early.
  auto isDisplay = [](LPCSTR s) {
    return s && (s[0] == 'D' || s[0] == 'd') && std::strlen(s) == 7 &&
           strncasecmp(s, "DISPLAY", 7) == 0;
  };
  // A display name gives an information-only DC with display capabilities and no device; any other
  // name is handed to CreateDCA.
  if (isDisplay(driver) || isDisplay(device))
    return NewDC(DeviceContext::Kind::Info, DisplayCaps(), nullptr);
  return CreateDCA(driver, device, port, mode);
}

BOOL DeleteDC(HDC hdc) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  // These steps run while the handle is still registered, because AbortDoc and SetAbortProc take
  // the handle, not the object.
  if (dc->printJob()) AbortDoc(hdc);
  if (dc->kind() == DeviceContext::Kind::Printer) SetAbortProc(hdc, nullptr);
  dc->ReleaseBitmap();
  dc->SetDevice(nullptr);
  dc->SetRecorder(nullptr);
  return Unregister(hdc);
}

int GetDeviceCaps(HDC hdc, int index) {
  auto dc = DC(hdc);
  return dc ? dc->GetCaps(index) : 0;
}

int SaveDC(HDC hdc) {
  auto dc = DC(hdc);
  return dc ? dc->Save() : 0;
}

BOOL RestoreDC(HDC hdc, int saved) {
  auto dc = DC(hdc);
  // TRUE only when the handle is valid and the DC accepts the saved level.
  return dc && dc->Restore(saved) ? TRUE : FALSE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = DC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    // The pen, brush and font are read without a null check, so the DC state is expected to hold
    // all three at all times; only the bitmap may be absent.
    case OBJ_PEN: return ToHandle(*dc->State().pen);
    case OBJ_BRUSH: return ToHandle(*dc->State().brush);
    case OBJ_FONT: return ToHandle(*dc->State().font);
    case OBJ_BITMAP: return dc->bitmap() ? ToHandle(*dc->bitmap()) : nullptr;
    default: return nullptr;
  }
}

// ---- objects ----

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  auto dc = DC(hdc);
  // The object may be of any kind, and the kind decides which state slot it replaces.
  auto obj = LookupAny(h);
  if (!dc || !obj) return nullptr;
  DcState& s = dc->State();
  HGDIOBJ old = nullptr;
  switch (obj->kind) {
    case OBJ_PEN:
      old = ToHandle(*s.pen);
      s.pen = std::static_pointer_cast<PenObject>(obj);
      break;
    case OBJ_BRUSH:
      old = ToHandle(*s.brush);
      s.brush = std::static_pointer_cast<BrushObject>(obj);
      break;
    case OBJ_FONT:
      old = ToHandle(*s.font);
      s.font = std::static_pointer_cast<FontObject>(obj);
      break;
    case OBJ_BITMAP:
      // A bitmap is handled wholly by the DC, which returns the previous bitmap's handle itself;
      // nothing is sent to the recorder from here.
      return dc->SelectBitmap(std::static_pointer_cast<BitmapObject>(obj));
    case OBJ_REGION: {
      // Selecting a region sets it as the clip, and the region kind such as SIMPLEREGION is
      // returned in place of a handle. The clip change is recorded inside ExtSelectClipRgn.
      int kind = SelectClipRgn(hdc, reinterpret_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(intptr_t(kind));
    }
    default: return nullptr;
  }
  // Only pen, brush and font selections reach this point, and the state has already changed before
  // the selection is recorded.
  if (auto* rec = dc->recorder()) rec->Select(*obj);
  return old;
}

BOOL DeleteObject(HGDIOBJ h) {
  auto obj = LookupAny(h);
  if (!obj) return FALSE;
  // Stock and permanent objects report success but stay in the table.
  if (obj->stock) return TRUE;
  if (obj->kind == OBJ_DC || obj->kind == OBJ_ENHMETAFILE) return FALSE;
  // A bitmap still selected into a DC cannot be deleted.
  if (obj->kind == OBJ_BITMAP && static_cast<BitmapObject&>(*obj).selectedIn) return FALSE;
  // Recorders are told to forget the object before its handle leaves the table.
  RecordersForget(obj.get());
  return Unregister(h) ? TRUE : FALSE;
}

// ---- state ----

int SetMapMode(HDC hdc, int mode) {
  auto dc = DC(hdc);
  return dc ? dc->SetMapMode(mode) : 0;
}
int GetMapMode(HDC hdc) {
  auto dc = DC(hdc);
  return dc ? dc->State().mapMode : 0;
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  // The old extent is reported even when the new one is then refused.
  if (old) *old = {dc->State().windowExt.cx, dc->State().windowExt.cy};
  return dc->SetWindowExt(x, y) ? TRUE : FALSE;
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  if (old) *old = {dc->State().viewportExt.cx, dc->State().viewportExt.cy};
  return dc->SetViewportExt(x, y) ? TRUE : FALSE;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  if (old) *old = {dc->State().windowOrg.x, dc->State().windowOrg.y};
  // The new origin is recorded before it is applied, and the call reports success whatever the
  // values.
  if (auto* rec = dc->recorder()) rec->Emit(EMR_SETWINDOWORGEX, POINTL{x, y});
  dc->SetWindowOrg(x, y);
  return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  if (old) *old = {dc->State().viewportOrg.x, dc->State().viewportOrg.y};
  if (auto* rec = dc->recorder()) rec->Emit(EMR_SETVIEWPORTORGEX, POINTL{x, y});
  dc->SetViewportOrg(x, y);
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  IntPoint o = dc->State().viewportOrg;
  // The sum is formed in 64 bits and clamped, so an origin near the integer limit cannot wrap. For
  // example, an origin of 100 with dx -30 sets 70. Going through SetViewportOrgEx records the
  // result as an absolute origin and reports the old one.
  return SetViewportOrgEx(hdc, ClampCoord(int64_t(o.x) + dx), ClampCoord(int64_t(o.y) + dy), old);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  IntPoint o = dc->State().windowOrg;
  return SetWindowOrgEx(hdc, ClampCoord(int64_t(o.x) + dx), ClampCoord(int64_t(o.y) + dy), old);
}
BOOL GetWindowExtEx(HDC hdc, LPSIZE size) {
  auto dc = DC(hdc);
  if (!dc || !size) return FALSE;
  *size = {dc->State().windowExt.cx, dc->State().windowExt.cy};
  return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, LPSIZE size) {
  auto dc = DC(hdc);
  if (!dc || !size) return FALSE;
  *size = {dc->State().viewportExt.cx, dc->State().viewportExt.cy};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT point) {
  auto dc = DC(hdc);
  if (!dc || !point) return FALSE;
  *point = {dc->State().windowOrg.x, dc->State().windowOrg.y};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT point) {
  auto dc = DC(hdc);
  if (!dc || !point) return FALSE;
  *point = {dc->State().viewportOrg.x, dc->State().viewportOrg.y};
  return TRUE;
}
BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  auto dc = DC(hdc);
  // A zero count with null points succeeds and does nothing; a negative count fails.
  if (!dc || (count > 0 && !points) || count < 0) return FALSE;
  // One mapping snapshot converts every point, and results outside the LONG range saturate to its
  // limits instead of wrapping.
  AxisMap m = dc->Map();
  for (int i = 0; i < count; ++i) {
    PointF p = m.Apply(points[i].x, points[i].y);
    points[i] = {SaturateLong(p.x), SaturateLong(p.y)};
  }
  return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  auto dc = DC(hdc);
  if (!dc || (count > 0 && !points) || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    int32_t x, y;
    // Points are converted in place, so a failure partway leaves the earlier points already in
    // logical units.
    if (!dc->FromDevice(points[i].x, points[i].y, x, y)) return FALSE;
    points[i] = {x, y};
  }
  return TRUE;
}

// Each setter refuses an out-of-range mode with 0 and leaves the state alone; for example,
// SetBkMode(hdc, 5) returns 0. Otherwise it returns the previous mode. A Record of 0 means the
// change is not recorded, which applies to SetGraphicsMode.
#define DC_MODE_SETTER(Name, Field, Record, Valid)              \
  int Name(HDC hdc, int mode) {                                  \
    auto dc = DC(hdc);                                           \
    if (!dc || !(Valid)) return 0;                               \
    int old = dc->State().Field;                                 \
    if (Record && dc->recorder()) dc->recorder()->Emit(DWORD(Record), DWORD(mode)); \
    dc->State().Field = mode;                                    \
    return old;                                                  \
  }
DC_MODE_SETTER(SetROP2, rop2, EMR_SETROP2, mode >= R2_BLACK && mode <= R2_WHITE)
DC_MODE_SETTER(SetBkMode, bkMode, EMR_SETBKMODE, mode == TRANSPARENT || mode == OPAQUE)
DC_MODE_SETTER(SetPolyFillMode, polyFillMode, EMR_SETPOLYFILLMODE, mode == ALTERNATE || mode == WINDING)
DC_MODE_SETTER(SetStretchBltMode, stretchMode, EMR_SETSTRETCHBLTMODE, mode >= BLACKONWHITE && mode <= HALFTONE)
DC_MODE_SETTER(SetGraphicsMode, graphicsMode, 0, mode == GM_COMPATIBLE || mode == GM_ADVANCED)
#undef DC_MODE_SETTER

int GetROP2(HDC hdc) { auto dc = DC(hdc); return dc ? dc->State().rop2 : 0; }
int GetBkMode(HDC hdc) { auto dc = DC(hdc); return dc ? dc->State().bkMode : 0; }
int GetPolyFillMode(HDC hdc) { auto dc = DC(hdc); return dc ? dc->State().polyFillMode : 0; }
int GetGraphicsMode(HDC hdc) { auto dc = DC(hdc); return dc ? dc->State().graphicsMode : 0; }

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  auto dc = DC(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->State().bkColor;
  // The recorder gets the colour exactly as passed, while the state keeps only its low 24 bits;
  // 0x02FF0000 is stored as 0xFF0000.
  if (auto* rec = dc->recorder()) rec->Emit(EMR_SETBKCOLOR, color);
  dc->State().bkColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC hdc) { auto dc = DC(hdc); return dc ? dc->State().bkColor : CLR_INVALID; }
COLORREF SetTextColor(HDC hdc, COLORREF color) {
  auto dc = DC(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->State().textColor;
  if (auto* rec = dc->recorder()) rec->Emit(EMR_SETTEXTCOLOR, color);
  dc->State().textColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC hdc) { auto dc = DC(hdc); return dc ? dc->State().textColor : CLR_INVALID; }
// The alignment flags are stored and recorded unchanged, with no check on their values.
UINT SetTextAlign(HDC hdc, UINT align) {
  auto dc = DC(hdc);
  if (!dc) return GDI_ERROR;
  UINT old = dc->State().textAlign;
  if (auto* rec = dc->recorder()) rec->Emit(EMR_SETTEXTALIGN, DWORD(align));
  dc->State().textAlign = align;
  return old;
}
UINT GetTextAlign(HDC hdc) { auto dc = DC(hdc); return dc ? dc->State().textAlign : GDI_ERROR; }
int SetTextCharacterExtra(HDC hdc, int extra) {
  auto dc = DC(hdc);
  // 0x80000000 is the failure value, since any real setting lies inside the clamp range below.
  if (!dc) return int(0x80000000);
  int old = dc->State().charExtra;
  // The spacing is clamped to plus or minus 1048576 and is not recorded.
  dc->State().charExtra = std::clamp(extra, -(1 << 20), 1 << 20);
  return old;
}
int GetTextCharacterExtra(HDC hdc) { auto dc = DC(hdc); return dc ? dc->State().charExtra : int(0x80000000); }
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT point) {
  auto dc = DC(hdc);
  if (!dc || !point) return FALSE;
  *point = {dc->State().position.x, dc->State().position.y};
  return TRUE;
}

// ---- clipping ----

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DC(hdc);
  if (!dc) return ERROR;
  // The recorder gets the rectangle in logical units, while the clip is narrowed by the same
  // rectangle mapped to device units.
  if (auto* rec = dc->recorder()) rec->Emit(EMR_INTERSECTCLIPRECT, MakeRect(left, top, right, bottom));
  return dc->IntersectClip(dc->ToDeviceRect(MakeRect(left, top, right, bottom)));
}
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DC(hdc);
  if (!dc) return ERROR;
  if (auto* rec = dc->recorder()) rec->Emit(EMR_EXCLUDECLIPRECT, MakeRect(left, top, right, bottom));
  return dc->ExcludeClip(dc->ToDeviceRect(MakeRect(left, top, right, bottom)));
}
// A null region is accepted and selects no clip region; a non-null handle that is not a region
// fails before anything is recorded.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  auto dc = DC(hdc);
  if (!dc) return ERROR;
  std::shared_ptr<RegionObject> r;
  if (rgn) {
    r = Lookup<RegionObject>(rgn, OBJ_REGION);
    if (!r) return ERROR;
  }
  if (auto* rec = dc->recorder()) {
    std::vector<uint8_t> data = r ? RegionData(r->region) : std::vector<uint8_t>{};
    // The record is a 16-byte header of type, a size field left 0, the region data size and the
    // mode, followed by the region data. A two-rectangle region gives 64 data bytes, so 96 + 16 =
    // 112 bytes in all counting the region header.
    std::vector<uint8_t> rr(16 + data.size());
    DWORD head[4] = {EMR_EXTSELECTCLIPRGN, 0, DWORD(data.size()), DWORD(mode)};
    std::memcpy(rr.data(), head, 16);
    if (!data.empty()) std::memcpy(rr.data() + 16, data.data(), data.size());
    rec->AppendRecord(std::move(rr));
  }
  // The mode is not checked here; the DC decides what an unknown mode does.
  return dc->SelectClip(r ? &r->region : nullptr, mode);
}
int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int GetClipBox(HDC hdc, LPRECT rect) {
  auto dc = DC(hdc);
  if (!dc || !rect) return ERROR;
  // With no clip the whole surface counts as visible; with a clip, its bounds are cut to the
  // surface.
  IntRect box = dc->Clip() ? dc->Clip()->Bounds() : dc->SurfaceRect();
  if (dc->Clip()) box = box.Intersected(dc->SurfaceRect());
  int32_t l, t, r, b;
  // Both corners are mapped back to logical units and then normalized, since a flipped mapping can
  // swap left and right.
  if (!dc->FromDevice(box.left, box.top, l, t) || !dc->FromDevice(box.right, box.bottom, r, b)) return ERROR;
  *rect = IntRect::Normalized(l, t, r, b).ToRECT();
  return box.Empty() ? NULLREGION : dc->ClipKind();
}
// Returns -1 for a bad handle, 0 when the DC has no clip, and 1 after copying the clip.
int GetClipRgn(HDC hdc, HRGN rgn) {
  auto dc = DC(hdc);
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  if (!dc || !r) return -1;
  if (!dc->State().clip) return 0;
  r->region = *dc->State().clip;
  // The stored clip includes the DC origin, so the copy is shifted back to be relative to that
  // origin.
  r->region.Offset(-dc->Origin().x, -dc->Origin().y);
  return 1;
}
BOOL PtVisible(HDC hdc, int x, int y) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  // The point is clamped, mapped to device units, and must lie on the surface before the clip is
  // consulted.
  IntPoint d = dc->ToDeviceInt(ClampCoord(int64_t(x)), ClampCoord(int64_t(y)));
  if (!dc->SurfaceRect().Contains(d.x, d.y)) return FALSE;
  return !dc->Clip() || dc->Clip()->Contains(d.x, d.y);
}
BOOL RectVisible(HDC hdc, const RECT* rect) {
  auto dc = DC(hdc);
  if (!dc || !rect) return FALSE;
  // The rectangle is cut to the surface first, so a rectangle lying wholly off the surface is
  // invisible even with no clip.
  IntRect d = dc->ToDeviceRect(*rect).Intersected(dc->SurfaceRect());
  if (d.Empty()) return FALSE;
  return !dc->Clip() || dc->Clip()->Intersects(d);
}

// ---- regions ----

namespace {
HRGN NewRegion(Region r) {
  auto obj = std::make_shared<RegionObject>();
  obj->region = std::move(r);
  return reinterpret_cast<HRGN>(Register(obj));
}
}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Corners are normalized, so (10,10,0,0) gives the same region as (0,0,10,10).
  return NewRegion(Region(IntRect::Normalized(left, top, right, bottom)));
}
HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  IntRect b = IntRect::Normalized(left, top, right, bottom);
  // An empty box gives an empty region and not a failure.
  if (b.Empty()) return NewRegion(Region());
  double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
  double rx = b.Width() / 2.0, ry = b.Height() / 2.0;
  // The outline gets about one vertex per half unit of perimeter, clamped to 16..720. A 100x50 box
  // gives rx 50 and ry 25, so 150 vertices; a 4x4 box would give 8 and is raised to 16.
  int n = std::clamp(int((rx + ry) * 2), 16, 720);
  std::vector<PointF> pts;
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n;
    pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  // Filled with the alternate rule, since the boolean selects winding.
  return NewRegion(Region::FromPolygons({pts}, false));
}
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode) {
  if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING))
    return nullptr;
  Polygons polys;
  int64_t total = 0;
  // Every count is checked before any point is read, so a negative count or a total above 16777216
  // points fails without touching the points array.
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0) return nullptr;
    total += counts[i];
    if (total > (int64_t(1) << 24)) return nullptr;
  }
  const POINT* p = points;
  // The polygons take consecutive runs of points, and a zero count adds an empty polygon.
  for (int i = 0; i < polygons; ++i) {
    std::vector<PointF> poly;
    for (int k = 0; k < counts[i]; ++k, ++p)
      poly.push_back({double(ClampCoord(int64_t(p->x))), double(ClampCoord(int64_t(p->y)))});
    polys.push_back(std::move(poly));
  }
  return NewRegion(Region::FromPolygons(polys, fillMode == WINDING));
}
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (count < 0) return nullptr;
  // The single count is passed by address as a one-element counts array.
  return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  auto d = Lookup<RegionObject>(dest, OBJ_REGION);
  auto a = Lookup<RegionObject>(src1, OBJ_REGION);
  if (!d || !a) return ERROR;
  // A copy ignores the second source, which may then be null or invalid.
  if (mode == RGN_COPY) {
    d->region = a->region;
    return d->region.Kind();
  }
  auto b = Lookup<RegionObject>(src2, OBJ_REGION);
  if (!b) return ERROR;
  RegionOp op;
  switch (mode) {
    case RGN_AND: op = RegionOp::And; break;
    case RGN_OR: op = RegionOp::Or; break;
    case RGN_XOR: op = RegionOp::Xor; break;
    case RGN_DIFF: op = RegionOp::Diff; break;
    default: return ERROR;
  }
  // The result is computed before it is assigned, so dest may also be one of the sources. An
  // unknown mode returns ERROR with dest unchanged.
  d->region = a->region.Combined(b->region, op);
  return d->region.Kind();
}
BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = Lookup<RegionObject>(a, OBJ_REGION), rb = Lookup<RegionObject>(b, OBJ_REGION);
  return ra && rb && ra->region == rb->region;
}
int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  if (!r) return ERROR;
  r->region.Offset(ClampCoord(int64_t(dx)), ClampCoord(int64_t(dy)));
  return r->region.Kind();
}
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  if (!r) return FALSE;
  r->region = Region(IntRect::Normalized(left, top, right, bottom));
  return TRUE;
}
BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  return r && r->region.Contains(x, y);
}
BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  return r && rect && r->region.Intersects(IntRect::FromRECT(*rect));
}
int GetRgnBox(HRGN rgn, LPRECT rect) {
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  if (!r || !rect) return ERROR;
  *rect = r->region.Bounds().ToRECT();
  return r->region.Kind();
}
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  auto dc = DC(hdc);
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  auto b = Lookup<BrushObject>(brush, OBJ_BRUSH);
  if (!dc || !r || !b) return FALSE;
  // A null brush draws nothing but still succeeds.
  if (b->style == BS_NULL) return TRUE;
  // Recorded as rectangle fills, which every reader understands.
  for (auto& rc : r->region.Rects()) dc->FillRect(rc.ToRECT(), *b);
  return TRUE;
}
BOOL PaintRgn(HDC hdc, HRGN rgn) {
  auto dc = DC(hdc);
  // Fills with whichever brush is currently selected, via its handle.
  return dc && FillRgn(hdc, rgn, reinterpret_cast<HBRUSH>(ToHandle(*dc->State().brush)));
}
BOOL InvertRgn(HDC hdc, HRGN rgn) {
  auto dc = DC(hdc);
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  if (!dc || !r) return FALSE;
  // Each rectangle of the region is inverted through InvertRect, which uses a destination-invert
  // pattern blit.
  for (auto& rc : r->region.Rects()) {
    RECT x = rc.ToRECT();
    InvertRect(hdc, &x);
  }
  return TRUE;
}
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
  auto dc = DC(hdc);
  auto r = Lookup<RegionObject>(rgn, OBJ_REGION);
  auto b = Lookup<BrushObject>(brush, OBJ_BRUSH);
  if (!dc || !r || !b || width < 0 || height < 0) return FALSE;
  // The frame is the region minus itself shrunk by the pen size on each side.
  Region inner = r->region;
  // For a 0..10 square with width 2, the copies shifted by -2 and +2 leave 2..8 in x; with height
  // 1, the vertical pass leaves 1..9. The frame is the square minus (2,1,8,9). A zero width or
  // height leaves that axis unshrunk.
  for (int dx : {-width, width}) {
    Region s = r->region;
    s.Offset(dx, 0);
    inner = inner.Combined(s, RegionOp::And);
  }
  for (int dy : {-height, height}) {
    Region s = r->region;
    s.Offset(0, dy);
    inner = inner.Combined(s, RegionOp::And);
  }
  Region frame = r->region.Combined(inner, RegionOp::Diff);
  for (auto& rc : frame.Rects()) dc->FillRect(rc.ToRECT(), *b);
  return TRUE;
}

// ---- drawing ----

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  // The old position is reported before the move is made.
  if (old) *old = {dc->State().position.x, dc->State().position.y};
  return dc->MoveTo(x, y);
}
BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = DC(hdc);
  return dc && dc->LineTo(x, y);
}
BOOL Polyline(HDC hdc, const POINT* points, int count) {
  auto dc = DC(hdc);
  return dc && dc->Polyline(points, count);
}
BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines) {
  auto dc = DC(hdc);
  return dc && dc->PolyPolyline(points, counts, polylines);
}
BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
  auto dc = DC(hdc);
  // An empty list, or more than 67108864 points, fails.
  if (!dc || !points || count == 0 || count > (1u << 26)) return FALSE;
  // Drawn as a polyline from the current position, recorded as line-to steps.
  std::vector<POINT> pts;
  pts.reserve(count + 1);
  pts.push_back({dc->State().position.x, dc->State().position.y});
  pts.insert(pts.end(), points, points + count);
  // With a recorder, each point goes through LineTo, which both records the step and advances the
  // position.
  if (dc->recorder()) {
    for (DWORD i = 0; i < count; ++i) dc->LineTo(points[i].x, points[i].y);
    return TRUE;
  }
  dc->Polyline(pts.data(), int(pts.size()));
  // Without a recorder, the position is moved to the last point afterwards. From (0,0) through
  // (5,0) and (5,5), the polyline is drawn and the position ends at (5,5).
  dc->MoveTo(points[count - 1].x, points[count - 1].y);
  return TRUE;
}
BOOL Polygon(HDC hdc, const POINT* points, int count) {
  auto dc = DC(hdc);
  return dc && dc->DrawPolygons(points, &count, 1);
}
BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  auto dc = DC(hdc);
  return dc && dc->DrawPolygons(points, counts, polygons);
}
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DC(hdc);
  return dc && dc->Rectangle(MakeRect(left, top, right, bottom));
}
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DC(hdc);
  return dc && dc->Ellipse(MakeRect(left, top, right, bottom));
}
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  auto dc = DC(hdc);
  return dc && dc->RoundRect(MakeRect(left, top, right, bottom), width, height);
}
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = DC(hdc);
  if (!dc || !rect) return 0;
  // A small integer stands for a system colour plus one.
  auto b = Lookup<BrushObject>(brush, OBJ_BRUSH);
  if (!b) return 0;
  // The DC's result is turned into 1 or 0.
  return dc->FillRect(*rect, *b) ? 1 : 0;
}
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = DC(hdc);
  auto b = Lookup<BrushObject>(brush, OBJ_BRUSH);
  if (!dc || !rect || !b) return 0;
  return dc->FrameRect(*rect, *b) ? 1 : 0;
}
BOOL InvertRect(HDC hdc, const RECT* rect) {
  auto dc = DC(hdc);
  if (!dc || !rect) return FALSE;
  // Inversion is a pattern blit with DSTINVERT over the rectangle as given.
  return dc->PatBlt(*rect, DSTINVERT);
}
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  auto dc = DC(hdc);
  if (!dc) return FALSE;
  // The far corner is formed in 64 bits and clamped, so a negative width yields a reversed
  // rectangle for the DC to handle.
  return dc->PatBlt(MakeRect(x, y, ClampCoord(int64_t(x) + width), ClampCoord(int64_t(y) + height)), rop);
}
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = DC(hdc);
  return dc ? dc->SetPixel(x, y, color) : CLR_INVALID;
}
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  // Reports success when SetPixel returns anything other than CLR_INVALID.
  return SetPixel(hdc, x, y, color) != CLR_INVALID;
}
COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = DC(hdc);
  return dc ? dc->GetPixel(x, y) : CLR_INVALID;
}
// Does no work and always reports success.
BOOL GdiFlush() { return TRUE; }

namespace {
bool UsesSource(DWORD rop) {
  // The ternary code sits in bits 16..23. Bits where the source is 1, shifted down by two, are
  // compared with bits where it is 0; if they match, the result does not depend on the source.
  // SRCCOPY's 0xCC gives 0x33 against 0x00, so it uses the source. PATCOPY's 0xF0 gives 0x30
  // against 0x30, so it does not.
  uint8_t c = uint8_t(rop >> 16);
  return ((c >> 2) & 0x33) != (c & 0x33);
}

// The source area as a bottom-up 32-bit DIB for a blit record.
void AppendBltRecord(MetafileRecorder* rec, DWORD type, const RECT& dst, DWORD rop,
                     const BitmapObject* src, int sx, int sy, int sw, int sh, const IntRect& bounds) {
  bool scaled = type == EMR_STRETCHBLT;
  // One EMRSTRETCHBLT is filled in for both types, and only the first fixed bytes are copied. A
  // BitBlt record is the same layout minus the trailing source extents, so those extents are
  // dropped for it.
  size_t fixed = scaled ? sizeof(EMRSTRETCHBLT) : sizeof(EMRBITBLT);
  int32_t w = src ? std::max(0, sw) : 0, h = src ? std::max(0, sh) : 0;
  // Sources above 67108864 pixels, or with no bitmap, are written without pixels, leaving the
  // record's offset and size fields zero.
  if (int64_t(w) * h > (int64_t(1) << 26)) w = h = 0;
  size_t bits = size_t(w) * size_t(h) * 4;
  // A 10x4 source adds a BITMAPINFOHEADER plus 160 bytes of pixels to the fixed part.
  std::vector<uint8_t> r(fixed + (bits ? sizeof(BITMAPINFOHEADER) + bits : 0));
  EMRSTRETCHBLT b{};
  b.emr.iType = type;
  // The record bounds are inclusive, so the right and bottom edges are one less than the device
  // rectangle's.
  b.rclBounds = {bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1};
  b.xDest = dst.left;
  b.yDest = dst.top;
  b.cxDest = dst.right - dst.left;
  b.cyDest = dst.bottom - dst.top;
  b.dwRop = rop;
  b.xSrc = sx;
  b.ySrc = sy;
  b.xformSrc = {1, 0, 0, 1, 0, 0};
  b.cxSrc = sw;
  b.cySrc = sh;
  if (bits) {
    b.offBmiSrc = DWORD(fixed);
    b.cbBmiSrc = sizeof(BITMAPINFOHEADER);
    b.offBitsSrc = DWORD(fixed + sizeof(BITMAPINFOHEADER));
    b.cbBitsSrc = DWORD(bits);
    BITMAPINFOHEADER bih{sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, DWORD(bits), 0, 0, 0, 0};
    std::memcpy(r.data() + fixed, &bih, sizeof(bih));
    Pixel* out = reinterpret_cast<Pixel*>(r.data() + b.offBitsSrc);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        int64_t px = int64_t(sx) + x, py = int64_t(sy) + y;
        Pixel v = 0xFFFFFF;
        // Source pixels outside the bitmap are written as white.
        if (px >= 0 && py >= 0 && px < src->width && py < src->height) v = src->Row(int32_t(py))[px];
        // Row y of the source lands at row h-1-y, which makes the stored image bottom-up.
        std::memcpy(&out[size_t(h - 1 - y) * w + x], &v, 4);
      }
  }
  std::memcpy(r.data(), &b, fixed);
  rec->AppendRecord(std::move(r));
  // The device rectangle also widens the recorder's overall bounds.
  rec->AddBounds(bounds);
}
}  // namespace

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                int srcWidth, int srcHeight, DWORD rop) {
  auto d = DC(dest);
  if (!d) return FALSE;
  RECT dr = MakeRect(x, y, ClampCoord(int64_t(x) + width), ClampCoord(int64_t(y) + height));
  // Pattern-only operations never look at the source, so src may be invalid or null for them.
  if (!UsesSource(rop)) return d->PatBlt(dr, rop);
  auto s = DC(src);
  // The source must have a raster device, whose bitmap is read directly.
  if (!s || !s->device() || !s->device()->Raster()) return FALSE;
  const BitmapObject& sb = *s->device()->Raster();
  // Source rectangle in source device units.
  PointF s0 = s->ToDevice(ClampCoord(int64_t(srcX)), ClampCoord(int64_t(srcY)));
  PointF s1 = s->ToDevice(ClampCoord(int64_t(srcX) + srcWidth), ClampCoord(int64_t(srcY) + srcHeight));
  PointF d0 = d->ToDevice(dr.left, dr.top), d1 = d->ToDevice(dr.right, dr.bottom);
  // Mirroring: a negative extent on one side only flips the copy.
  double dsx0 = d0.x, dsx1 = d1.x, dsy0 = d0.y, dsy1 = d1.y;
  double ssx0 = s0.x, ssx1 = s1.x, ssy0 = s0.y, ssy1 = s1.y;
  // When one destination axis is reversed, both the destination and source ends are swapped, so
  // the source extent passed to Blit turns negative and the copy mirrors. A width of -100 at x 0
  // spans device -100..0, with the source read from its far end back.
  if (dsx1 < dsx0) { std::swap(dsx0, dsx1); std::swap(ssx0, ssx1); }
  if (dsy1 < dsy0) { std::swap(dsy0, dsy1); std::swap(ssy0, ssy1); }
  IntRect devDst{RoundCoord(dsx0), RoundCoord(dsy0), RoundCoord(dsx1), RoundCoord(dsy1)};
  if (auto* rec = d->recorder()) {
    IntRect sd{RoundCoord(std::min(s0.x, s1.x)), RoundCoord(std::min(s0.y, s1.y)),
               RoundCoord(std::max(s0.x, s1.x)), RoundCoord(std::max(s0.y, s1.y))};
    // Equal logical extents choose the shorter BitBlt record. The source rectangle is recorded
    // normalized in source device units, while the destination stays in logical units.
    bool same = srcWidth == width && srcHeight == height;
    AppendBltRecord(rec, same ? EMR_BITBLT : EMR_STRETCHBLT, dr, rop, &sb, sd.left, sd.top,
                    sd.Width(), sd.Height(), devDst);
  }
  // The operation is recorded even when there is no device or the area is empty, and it still
  // reports success in both cases.
  if (!d->device() || devDst.Empty()) return TRUE;
  d->device()->Blit(devDst, sb, ssx0, ssy0, ssx1 - ssx0, ssy1 - ssy0, uint8_t(rop >> 16),
                    d->BrushPaint(*d->State().brush), d->Clip());
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  // The pattern test comes first, so the source handle is looked up only when the operation uses
  // it; otherwise this is StretchBlt with equal extents, which records EMR_BITBLT.
  if (!UsesSource(rop)) {
    auto d = DC(dest);
    if (!d) return FALSE;
    return d->PatBlt(MakeRect(x, y, ClampCoord(int64_t(x) + width), ClampCoord(int64_t(y) + height)), rop);
  }
  return StretchBlt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}
