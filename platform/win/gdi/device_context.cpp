// Device-context state, mapping, clipping and the drawing operations in
// logical units; each operation is recorded (metafile DC) and/or handed to
// the output back end in device units.
#include "device_context.h"

#include <algorithm>
#include <cmath>

#include "font_engine.h"
#include "metafile.h"
#include "print_job.h"

namespace win::gdi {

namespace {
// True only when every point's x and y lie in -32768..32767; an empty list passes. One point at
// (40000, 0) is enough to make the whole list take 32-bit records.
bool Fits16(const POINT* pts, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (pts[i].x < -32768 || pts[i].x > 32767 || pts[i].y < -32768 || pts[i].y > 32767)
      return false;
  return true;
}

// Bounding box of floating device points: the minima and maxima are floored, then right and bottom
// get +1 so they are exclusive. For (1.5, 2.2) and (3.9, 0.1) this gives {1, 0, 4, 3}. An empty
// list gives a default IntRect.
IntRect BoundsOf(const std::vector<PointF>& pts) {
  if (pts.empty()) return {};
  double l = pts[0].x, t = pts[0].y, r = l, b = t;
  for (auto& p : pts) {
    l = std::min(l, p.x); r = std::max(r, p.x);
    t = std::min(t, p.y); b = std::max(b, p.y);
  }
  return {ClampCoord(std::floor(l)), ClampCoord(std::floor(t)), ClampCoord(std::floor(r)) + 1,
          ClampCoord(std::floor(b)) + 1};
}

// Record of a point list: 16-bit points when they fit, as the system does.
void RecordPoly(MetafileRecorder* rec, DWORD type32, DWORD type16, const POINT* pts, size_t n,
                const IntRect& bounds) {
  // Layout: type at byte 0, bounds RECT at 8, point count at 24, points from 28. Bytes 4..7 stay
  // zero here. Three points take 28 + 12 = 40 bytes as 16-bit points, or 52 bytes as 32-bit ones.
  std::vector<uint8_t> r;
  bool small = Fits16(pts, n);
  size_t size = 8 + 16 + 4 + n * (small ? 4 : 8);
  r.resize(size);
  DWORD type = small ? type16 : type32;
  std::memcpy(r.data(), &type, 4);
  // The record keeps inclusive bounds, so the exclusive right and bottom edges drop by one.
  RECT b{bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1};
  std::memcpy(r.data() + 8, &b, 16);
  DWORD count = DWORD(n);
  std::memcpy(r.data() + 24, &count, 4);
  uint8_t* p = r.data() + 28;
  for (size_t i = 0; i < n; ++i) {
    if (small) {
      // Narrowing to SHORT loses nothing, because Fits16 has checked every point.
      POINTS s{SHORT(pts[i].x), SHORT(pts[i].y)};
      std::memcpy(p + i * 4, &s, 4);
    } else {
      std::memcpy(p + i * 8, &pts[i], 8);
    }
  }
  rec->AppendRecord(std::move(r));
}
}  // namespace

// The DeviceCaps defaults: 1280x1024 at 96 dpi on a raster display.
DeviceCaps DisplayCaps() { return DeviceCaps{}; }

// Em height in logical units per design unit. An em of 16 with 2048 units per em gives 0.0078125,
// so an advance of 1024 is 8 logical y units. Advance then converts that to logical x with
// widthScale and xPerY. Both return 0 without a face.
double TextFont::Scale() const { return face ? em / face->unitsPerEm : 0; }
double TextFont::Advance(uint8_t c) const {
  return face ? face->advance[c] * Scale() * widthScale * xPerY : 0;
}

// A new DC starts with the stock black pen, white brush and system font. No bitmap is set until
// SelectBitmap or AttachSurface.
DeviceContext::DeviceContext(Kind kind, DeviceCaps caps)
    : GdiObject(OBJ_DC), kind_(kind), caps_(caps) {
  state_.pen = std::static_pointer_cast<PenObject>(StockObject(BLACK_PEN));
  state_.brush = std::static_pointer_cast<BrushObject>(StockObject(WHITE_BRUSH));
  state_.font = std::static_pointer_cast<FontObject>(StockObject(SYSTEM_FONT));
}

// Releasing the bitmap keeps its selectedIn from pointing at a destroyed DC.
DeviceContext::~DeviceContext() { ReleaseBitmap(); }

// Display, Info and Printer DCs all report OBJ_DC.
DWORD DeviceContext::ObjectType() const {
  switch (kind_) {
    case Kind::Memory: return OBJ_MEMDC;
    case Kind::Metafile: return OBJ_ENHMETADC;
    default: return OBJ_DC;
  }
}

void DeviceContext::SetRecorder(std::unique_ptr<MetafileRecorder> r) { recorder_ = std::move(r); }
// Afterwards recorder_ is null, so later drawing and state calls emit nothing.
std::unique_ptr<MetafileRecorder> DeviceContext::TakeRecorder() { return std::move(recorder_); }
void DeviceContext::SetPrintJob(std::unique_ptr<PrintJob> job) { printJob_ = std::move(job); }

// Only memory DCs take bitmaps. selectedIn lets a non-stock bitmap sit in one DC at a time, and
// stock bitmaps are never marked. Returns the handle of the bitmap that was in the DC, or nullptr
// on refusal.
HGDIOBJ DeviceContext::SelectBitmap(const std::shared_ptr<BitmapObject>& bmp) {
  if (kind_ != Kind::Memory || !bmp) return nullptr;
  if (bmp->selectedIn && bmp->selectedIn != this) return nullptr;  // one DC at a time
  // On the first selection, the stock default bitmap stands as the previous one, so a handle can
  // still be returned.
  if (!bitmap_) bitmap_ = std::static_pointer_cast<BitmapObject>(StockObject(kDefaultBitmap));
  HGDIOBJ old = ToHandle(*bitmap_);
  // The old bitmap becomes free for other DCs, unless the same bitmap is selected again.
  if (bitmap_ != bmp && !bitmap_->stock) bitmap_->selectedIn = nullptr;
  bitmap_ = bmp;
  if (!bmp->stock) bmp->selectedIn = this;
  return old;
}

void DeviceContext::ReleaseBitmap() {
  // selectedIn is cleared only if it names this DC, so a bitmap attached with AttachSurface, or
  // selected elsewhere, keeps its owner.
  if (bitmap_ && !bitmap_->stock && bitmap_->selectedIn == this) bitmap_->selectedIn = nullptr;
  bitmap_.reset();
}

// Sizes, resolutions, colour counts and DPI come from caps_; most other indices return fixed
// values. The physical page entries are non-zero only for raster printers. A metafile DC reports
// DT_METAFILE whatever caps_ says, and unknown indices give 0.
int DeviceContext::GetCaps(int index) const {
  const DeviceCaps& c = caps_;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return kind_ == Kind::Metafile ? DT_METAFILE : c.technology;
    case HORZSIZE: return c.horzSizeMm;
    case VERTSIZE: return c.vertSizeMm;
    case HORZRES: return c.horzRes;
    case VERTRES: return c.vertRes;
    case BITSPIXEL: return c.bitsPixel;
    case PLANES: return c.planes;
    case NUMBRUSHES: return -1;
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return c.numColors;
    case CURVECAPS: return 0xFF;
    case LINECAPS: return 0xFE;
    case POLYGONALCAPS: return 0xFF;
    case TEXTCAPS: return 0x7807;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (c.technology == DT_RASPRINTER ? RC_BANDING : 0);
    case ASPECTX: return 36;
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return c.dpiX;
    case LOGPIXELSY: return c.dpiY;
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 20;
    case COLORRES: return 24;
    case PHYSICALWIDTH: return c.technology == DT_RASPRINTER ? c.physWidth : 0;
    case PHYSICALHEIGHT: return c.technology == DT_RASPRINTER ? c.physHeight : 0;
    case PHYSICALOFFSETX: return c.technology == DT_RASPRINTER ? c.offsetX : 0;
    case PHYSICALOFFSETY: return c.technology == DT_RASPRINTER ? c.offsetY : 0;
    case SCALINGFACTORX: return 0;
    case SCALINGFACTORY: return 0;
    default: return 0;
  }
}

// ---- state ----

int DeviceContext::Save() {
  // The whole state is saved, clip included. Pen, brush and font are shared_ptrs, so the saved
  // state shares the selected objects. Returns the new depth, which is 1 after the first save.
  stack_.push_back(state_);
  if (recorder_) recorder_->EmitEmpty(EMR_SAVEDC);
  return int(stack_.size());
}

bool DeviceContext::Restore(int level) {
  int depth = int(stack_.size());
  // A negative level counts back from the top. With depth 3, level -1 gives target 3 and level -3
  // gives target 1, while level 2 stays 2.
  int target = level < 0 ? depth + level + 1 : level;  // state to return to
  // playbackFloor keeps metafile playback from restoring states that were saved before playback
  // began.
  if (target < 1 || target > depth || target <= playbackFloor) return false;
  // The record holds the relative level target - depth - 1; depth 3 with target 2 emits -2.
  if (recorder_) recorder_->Emit(EMR_RESTOREDC, LONG(target - depth - 1));
  state_ = stack_[size_t(target - 1)];
  // The target state and every state saved after it are dropped, leaving depth target - 1.
  stack_.resize(size_t(target - 1));
  // The restored state carries its own clip, so effective_ must be rebuilt.
  UpdateClip();
  return true;
}

// Composes three maps in order: window to viewport, then outer, then the surface origin. Only
// non-MM_TEXT modes scale, by viewportExt over windowExt. In MM_LOMETRIC at 96 dpi, sx = 96/254 ≈
// 0.378 and sy ≈ -0.378.
AxisMap DeviceContext::Map() const {
  const DcState& s = state_;
  double sx = 1, sy = 1;
  if (s.mapMode != MM_TEXT) {
    sx = double(s.viewportExt.cx) / s.windowExt.cx;
    sy = double(s.viewportExt.cy) / s.windowExt.cy;
  }
  // Makes windowOrg land on viewportOrg: tx = viewportOrg.x - windowOrg.x * sx.
  double tx = s.viewportOrg.x - s.windowOrg.x * sx;
  double ty = s.viewportOrg.y - s.windowOrg.y * sy;
  AxisMap m;
  m.sx = sx * s.outer.sx;
  m.tx = tx * s.outer.sx + s.outer.tx;
  m.sy = sy * s.outer.sy;
  // origin_ is added after outer, so the surface offset is never scaled.
  m.ty = ty * s.outer.sy + s.outer.ty + origin_.y;
  m.tx += origin_.x;
  return m;
}

IntPoint DeviceContext::ToDeviceInt(int32_t x, int32_t y) const {
  PointF p = ToDevice(x, y);
  return {RoundCoord(p.x), RoundCoord(p.y)};
}

// Inverts Map. It fails only when an axis scale is 0, which can come from a zero outer scale.
// Results saturate to the LONG range.
bool DeviceContext::FromDevice(double dx, double dy, int32_t& x, int32_t& y) const {
  AxisMap m = Map();
  if (m.sx == 0 || m.sy == 0) return false;
  x = SaturateLong((dx - m.tx) / m.sx);
  y = SaturateLong((dy - m.ty) / m.sy);
  return true;
}

IntRect DeviceContext::ToDeviceRect(const RECT& r) const {
  PointF a = ToDevice(r.left, r.top), b = ToDevice(r.right, r.bottom);
  // Normalizing keeps left < right and top < bottom even when an axis is flipped, as in the metric
  // modes where y grows upward.
  return IntRect::Normalized(RoundCoord(a.x), RoundCoord(a.y), RoundCoord(b.x), RoundCoord(b.y));
}

int DeviceContext::SetMapMode(int mode) {
  // Out-of-range modes return 0 and change nothing.
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = state_.mapMode;
  if (recorder_) recorder_->Emit(EMR_SETMAPMODE, DWORD(mode));
  state_.mapMode = mode;
  // The window extent is units per inch; the viewport extent is device DPI with y negated. In
  // MM_TWIPS at 96 dpi, 1440 units map to 96 pixels, so sx = 1/15 and y points up.
  auto metric = [&](int unitsPerInchX10) {  // units per inch, tenfold for LOMETRIC/HIMETRIC
    state_.windowExt = {unitsPerInchX10, unitsPerInchX10};
    state_.viewportExt = {caps_.dpiX, -caps_.dpiY};
  };
  switch (mode) {
    case MM_TEXT: state_.windowExt = state_.viewportExt = {1, 1}; break;
    case MM_LOMETRIC: metric(254); break;
    case MM_HIMETRIC: metric(2540); break;
    case MM_LOENGLISH: metric(100); break;
    case MM_HIENGLISH: metric(1000); break;
    case MM_TWIPS: metric(1440); break;
    // Isotropic and anisotropic modes keep the extents already in the state.
    default: break;
  }
  return old;
}

namespace {
// Brings the two viewport scales to the smaller magnitude, keeping each sign and at least 1. For
// window 100x100 and viewport 200x50, xs = 2 and ys = 0.5, so cx becomes 100 * 0.5 = 50. Equal
// scales are left alone.
void FixIsotropic(DcState& s) {
  double xs = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
  double ys = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
  if (xs > ys) {
    double v = std::fabs(double(s.windowExt.cx)) * ys;
    s.viewportExt.cx = (s.viewportExt.cx < 0 ? -1 : 1) * std::max(1, ClampCoord(std::floor(v + 0.5)));
  } else if (ys > xs) {
    double v = std::fabs(double(s.windowExt.cy)) * xs;
    s.viewportExt.cy = (s.viewportExt.cy < 0 ? -1 : 1) * std::max(1, ClampCoord(std::floor(v + 0.5)));
  }
}
}  // namespace

bool DeviceContext::SetWindowExt(int x, int y) {
  // Recorded before any checks, so the record is written even when the call changes nothing.
  if (recorder_) recorder_->Emit(EMR_SETWINDOWEXTEX, SIZEL{x, y});
  // In fixed modes the extents belong to the mode, so the call succeeds without effect.
  if (state_.mapMode != MM_ISOTROPIC && state_.mapMode != MM_ANISOTROPIC) return true;
  // Zero is refused because Map divides by windowExt.
  if (x == 0 || y == 0) return false;
  state_.windowExt = {ClampCoord(int64_t(x)), ClampCoord(int64_t(y))};
  if (state_.mapMode == MM_ISOTROPIC) FixIsotropic(state_);
  return true;
}

bool DeviceContext::SetViewportExt(int x, int y) {
  if (recorder_) recorder_->Emit(EMR_SETVIEWPORTEXTEX, SIZEL{x, y});
  // Same rules as SetWindowExt, except zero only breaks the mapping by collapsing an axis.
  if (state_.mapMode != MM_ISOTROPIC && state_.mapMode != MM_ANISOTROPIC) return true;
  if (x == 0 || y == 0) return false;
  state_.viewportExt = {ClampCoord(int64_t(x)), ClampCoord(int64_t(y))};
  if (state_.mapMode == MM_ISOTROPIC) FixIsotropic(state_);
  return true;
}

IntRect DeviceContext::SurfaceRect() const {
  // The drawable area is the bitmap if one is set, else the caps resolution, cut to the bounds of
  // the visible region when there is one.
  IntRect r = bitmap_ ? IntRect{0, 0, bitmap_->width, bitmap_->height}
                      : IntRect{0, 0, caps_.horzRes, caps_.vertRes};
  return visible_ ? r.Intersected(visible_->Bounds()) : r;
}

void DeviceContext::SetSurface(IntPoint origin, std::optional<Region> visible) {
  origin_ = origin;
  visible_ = std::move(visible);
  // Clip() reads effective_, so it must be rebuilt once visible_ changes. Map picks up the new
  // origin on its next call.
  UpdateClip();
}

void DeviceContext::UpdateClip() {
  // effective_ is the DC clip ANDed with the visible region, or whichever exists. With neither it
  // is empty, and drawing is clipped only by the surface. Every change to state_.clip or visible_
  // must be followed by this call.
  if (state_.clip && visible_) effective_ = state_.clip->Combined(*visible_, RegionOp::And);
  else if (state_.clip) effective_ = state_.clip;
  else effective_ = visible_;
}

int DeviceContext::ClipKind() const {
  // With no clip at all the drawable area counts as a single rectangle.
  if (!effective_) return SIMPLEREGION;
  return effective_->Kind();
}

int DeviceContext::IntersectClip(const IntRect& r) {
  Region rect(r);
  // With no clip yet, the rectangle alone becomes the clip; UpdateClip then limits it to the
  // visible region.
  state_.clip = state_.clip ? state_.clip->Combined(rect, RegionOp::And) : rect;
  UpdateClip();
  return ClipKind();
}

int DeviceContext::ExcludeClip(const IntRect& r) {
  // A difference needs a finite base, so with no clip the whole surface is used.
  Region base = state_.clip ? *state_.clip : Region(SurfaceRect());
  state_.clip = base.Combined(Region(r), RegionOp::Diff);
  UpdateClip();
  return ClipKind();
}

int DeviceContext::SelectClip(const Region* rgn, int mode) {
  // A null region is valid only with RGN_COPY and removes the clip. During playback the target's
  // metaClip is put back, so the metafile still cannot draw outside it.
  if (!rgn) {
    if (mode != RGN_COPY) return ERROR;
    state_.clip.reset();
    if (playing && metaClip) state_.clip = *metaClip;
    UpdateClip();
    return ClipKind();
  }
  // Region coordinates are relative to the DC's origin on its surface.
  Region r = *rgn;
  // Moves the region from DC device units to bitmap units, the same frame as visible_.
  if (origin_.x || origin_.y) r.Offset(origin_.x, origin_.y);
  Region base = state_.clip ? *state_.clip : Region(SurfaceRect());
  switch (mode) {
    case RGN_COPY: state_.clip = r; break;
    case RGN_AND: state_.clip = base.Combined(r, RegionOp::And); break;
    case RGN_OR: state_.clip = base.Combined(r, RegionOp::Or); break;
    case RGN_XOR: state_.clip = base.Combined(r, RegionOp::Xor); break;
    case RGN_DIFF: state_.clip = base.Combined(r, RegionOp::Diff); break;
    default: return ERROR;
  }
  // During playback every clip selected by the metafile stays inside the target's clip.
  if (playing && metaClip) state_.clip = state_.clip->Combined(*metaClip, RegionOp::And);
  UpdateClip();
  return ClipKind();
}

// ---- drawing ----

Paint DeviceContext::BrushPaint(const BrushObject& b) const {
  // Hatched brushes draw their gaps in the DC background colour, and only when bkMode is OPAQUE.
  // Other styles leave the hatch fields at their defaults.
  Paint p;
  p.color = PixelFromColorRef(b.color);
  if (b.style == BS_HATCHED) {
    p.hatch = int(b.hatch);
    p.background = PixelFromColorRef(state_.bkColor);
    p.opaqueBackground = state_.bkMode == OPAQUE;
  }
  return p;
}

Stroke DeviceContext::PenStroke() const {
  Stroke s;
  const LOGPEN& lp = state_.pen->pen;
  // The mask drops the pen bits that are not the line style.
  s.style = int(lp.lopnStyle & PS_STYLE_MASK);
  s.color = PixelFromColorRef(lp.lopnColor);
  // A logical width of 1 or less becomes 0. Wider pens scale by |sx| only. Width 10 in MM_LOMETRIC
  // at 96 dpi gives about 3.78 device pixels, which is past 1.5, so a dashed pen draws solid.
  s.width = lp.lopnWidth.x <= 1 ? 0 : lp.lopnWidth.x * std::fabs(Map().sx);
  if (s.width > 1.5 && s.style != PS_NULL) s.style = PS_SOLID;  // styles are for thin pens only
  return s;
}

void DeviceContext::StrokeDevice(std::vector<PointF>& pts, bool closed) {
  Stroke s = PenStroke();
  // A null pen neither draws nor adds bounds.
  if (s.style == PS_NULL) return;
  if (recorder_) {
    IntRect b = BoundsOf(pts);
    // A pen may be wider than any int: the bounds only need to cover the drawing space.
    const int grow = int(std::min(std::ceil(s.width / 2), double(kCoordLimit)));
    recorder_->AddBounds({b.left - grow, b.top - grow, b.right + grow, b.bottom + grow});
  }
  // The recorder and the device are independent, and a DC may have either, both or neither.
  if (device_) device_->StrokePolyline(pts, closed, s, state_.rop2, Clip());
}

void DeviceContext::FillDevice(const win::gdi::Polygons& polys, bool winding) {
  const BrushObject& b = *state_.brush;
  // A null brush adds no bounds and fills nothing.
  if (b.style == BS_NULL) return;
  if (recorder_)
    for (auto& p : polys) recorder_->AddBounds(BoundsOf(p));
  // The winding flag picks nonzero filling; otherwise the device fills alternate.
  if (device_) device_->FillPolygons(polys, winding, BrushPaint(b), state_.rop2, Clip());
}

bool DeviceContext::MoveTo(int x, int y) {
  // The record keeps the raw coordinates, while the state holds them clamped.
  if (recorder_) recorder_->Emit(EMR_MOVETOEX, POINTL{x, y});
  state_.position = {ClampCoord(int64_t(x)), ClampCoord(int64_t(y))};
  return true;
}

// Draws from the current position to (x, y) with the pen. The position moves even when the pen is
// null.
bool DeviceContext::LineTo(int x, int y) {
  if (recorder_) recorder_->Emit(EMR_LINETO, POINTL{x, y});
  IntPoint to{ClampCoord(int64_t(x)), ClampCoord(int64_t(y))};
  std::vector<PointF> pts{ToDevice(state_.position.x, state_.position.y), ToDevice(to.x, to.y)};
  StrokeDevice(pts, false);
  state_.position = to;
  return true;
}

namespace {
// Whole points moved by whole units: the device may take them as they are.
bool WholeUnits(const AxisMap& map) {
  // Qualifies only with a scale of exactly 1 on both axes and whole offsets within kCoordLimit. tx
  // = 10 qualifies; tx = 10.5 does not.
  return map.sx == 1 && map.sy == 1 && map.tx == std::trunc(map.tx) && map.ty == std::trunc(map.ty) &&
         std::fabs(map.tx) <= kCoordLimit && std::fabs(map.ty) <= kCoordLimit;
}
}  // namespace

bool DeviceContext::PolyPolyline(const POINT* pts, const DWORD* counts, DWORD polylines) {
  // Each polyline needs at least 2 points. No single count or total may exceed 2^26 (67,108,864).
  // Any failing count rejects the call before anything is drawn.
  if (!pts || !counts || polylines == 0) return false;
  uint64_t total = 0;
  for (DWORD i = 0; i < polylines; ++i) {
    if (counts[i] < 2 || counts[i] > (1u << 26)) return false;
    total += counts[i];
  }
  if (total > (uint64_t(1) << 26)) return false;
  const AxisMap map = Map();
  // Recording, having no device, or a scaled or fractional mapping all go through Polyline. The
  // metafile then gets one record per polyline.
  if (recorder_ || !device_ || !WholeUnits(map)) {
    // Recorded (and mapped) as the single polylines it stands for.
    const POINT* p = pts;
    for (DWORD i = 0; i < polylines; ++i) {
      // The 2^26 cap on each count keeps the int conversion exact.
      Polyline(p, int(counts[i]));
      p += counts[i];
    }
    return true;
  }
  // Many short polylines (spectrum sticks): the pen and the clip are set up
  // once for all of them.
  static_assert(sizeof(POINT) == 2 * sizeof(int32_t) && sizeof(DWORD) == sizeof(uint32_t));
  const Stroke s = PenStroke();
  if (s.style == PS_NULL) return true;
  // The points go to the device as raw int32 pairs with one whole offset. This relies on the
  // static_assert that POINT is two int32 values.
  device_->StrokeWholePolylines(reinterpret_cast<const int32_t*>(pts), counts, size_t(polylines),
                                {int32_t(map.tx), int32_t(map.ty)}, s, state_.rop2, Clip());
  return true;
}

bool DeviceContext::Polyline(const POINT* pts, int count) {
  // Null points or fewer than 2 fail.
  if (!pts || count < 2) return false;
  const AxisMap map = Map();  // once, not per point
  if (!recorder_ && device_ && WholeUnits(map)) {
    // Whole points moved by whole units: the device takes them as they are.
    static_assert(sizeof(POINT) == 2 * sizeof(int32_t));
    const Stroke s = PenStroke();
    if (s.style == PS_NULL) return true;
    device_->StrokeWholePolyline(reinterpret_cast<const int32_t*>(pts), size_t(count),
                                 {int32_t(map.tx), int32_t(map.ty)}, s, state_.rop2, Clip());
    return true;
  }
  std::vector<PointF> dev(static_cast<size_t>(count));
  for (size_t i = 0; i < dev.size(); ++i)
    dev[i] = map.Apply(ClampCoord(int64_t(pts[i].x)), ClampCoord(int64_t(pts[i].y)));
  if (recorder_)
    RecordPoly(recorder_.get(), EMR_POLYLINE, EMR_POLYLINE16, pts, size_t(count), BoundsOf(dev));
  StrokeDevice(dev, false);
  return true;
}

bool DeviceContext::DrawPolygons(const POINT* pts, const INT* counts, int polygons) {
  // Needs at least one polygon, each with 2 or more points; negative counts fail the same check.
  // The total is capped at 2^26.
  if (!pts || !counts || polygons <= 0) return false;
  int64_t total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) return false;
    total += counts[i];
  }
  if (total > (int64_t(1) << 26)) return false;
  win::gdi::Polygons polys;
  std::vector<PointF> all;
  const POINT* p = pts;
  for (int i = 0; i < polygons; ++i) {
    std::vector<PointF> poly;
    for (int k = 0; k < counts[i]; ++k, ++p)
      poly.push_back(ToDevice(ClampCoord(int64_t(p->x)), ClampCoord(int64_t(p->y))));
    // all serves only for the overall bounds of the record.
    all.insert(all.end(), poly.begin(), poly.end());
    polys.push_back(std::move(poly));
  }
  if (recorder_) {
    if (polygons == 1) {
      RecordPoly(recorder_.get(), EMR_POLYGON, EMR_POLYGON16, pts, size_t(counts[0]), BoundsOf(all));
    } else {
      bool small = Fits16(pts, size_t(total));
      // The layout is type at 0, bounds at 8, polygon count at 24, total points at 28, per-polygon
      // counts from 32, then points. Polygons of 3 and 4 small points take 32 + 8 + 28 = 68 bytes.
      std::vector<uint8_t> r(8 + 16 + 8 + 4 * size_t(polygons) + size_t(total) * (small ? 4 : 8));
      DWORD type = small ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON;
      std::memcpy(r.data(), &type, 4);
      IntRect b = BoundsOf(all);
      RECT rb{b.left, b.top, b.right - 1, b.bottom - 1};
      std::memcpy(r.data() + 8, &rb, 16);
      DWORD n = DWORD(polygons), c = DWORD(total);
      std::memcpy(r.data() + 24, &n, 4);
      std::memcpy(r.data() + 28, &c, 4);
      for (int i = 0; i < polygons; ++i) std::memcpy(r.data() + 32 + 4 * i, &counts[i], 4);
      uint8_t* out = r.data() + 32 + 4 * size_t(polygons);
      for (int64_t i = 0; i < total; ++i) {
        if (small) {
          POINTS s{SHORT(pts[i].x), SHORT(pts[i].y)};
          std::memcpy(out + 4 * i, &s, 4);
        } else {
          std::memcpy(out + 8 * i, &pts[i], 8);
        }
      }
      recorder_->AppendRecord(std::move(r));
    }
  }
  // The fill comes first, so the closed outline of each polygon is drawn over it.
  FillDevice(polys, state_.polyFillMode == WINDING);
  for (auto& poly : polys) StrokeDevice(poly, true);
  return true;
}

namespace {
// Corners of the drawn outline: right and bottom edges excluded.
struct DevBox {
  // Inclusive device corners, as used by the outline drawing code.
  double l, t, r, b;
};
// Device {10, 10, 20, 15} becomes the box 10..19 by 10..14.
DevBox OutlineBox(const IntRect& d) { return {double(d.left), double(d.top), double(d.right - 1), double(d.bottom - 1)}; }

std::vector<PointF> EllipsePoints(double l, double t, double r, double b) {
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  // The segment count is twice the sum of the radii, kept within 16..720. A box of 0..19 by 0..9
  // has rx = 9.5 and ry = 4.5, so n = 28.
  int n = std::clamp(int((std::fabs(rx) + std::fabs(ry)) * 2), 16, 720);
  std::vector<PointF> pts;
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n;
    pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return pts;
}
}  // namespace

bool DeviceContext::Rectangle(const RECT& r) {
  // The record is written even when the device rectangle turns out empty.
  if (recorder_) recorder_->Emit(EMR_RECTANGLE, r);
  IntRect d = ToDeviceRect(r);
  if (d.Empty()) return true;
  DevBox o = OutlineBox(d);
  std::vector<PointF> outline{{o.l, o.t}, {o.r, o.t}, {o.r, o.b}, {o.l, o.b}};
  // A thin outline is not filled over, so raster operations touch each pixel once.
  Stroke pen = PenStroke();
  // With a thin visible pen, the fill starts one pixel in from the top and left. For device
  // {0,0,10,10} the outline runs 0..9 and the fill 1..9. A box only 1 pixel across gets no fill.
  double in = (pen.style != PS_NULL && pen.width <= 1.5) ? 1 : 0;
  if (o.r - o.l > in && o.b - o.t > in) {
    std::vector<PointF> inside{{o.l + in, o.t + in}, {o.r, o.t + in}, {o.r, o.b}, {o.l + in, o.b}};
    FillDevice({inside}, false);
  }
  StrokeDevice(outline, true);
  return true;
}

bool DeviceContext::Ellipse(const RECT& r) {
  if (recorder_) recorder_->Emit(EMR_ELLIPSE, r);
  IntRect d = ToDeviceRect(r);
  if (d.Empty()) return true;
  DevBox o = OutlineBox(d);
  // The fill and the outline share one point list, so their edges coincide.
  auto pts = EllipsePoints(o.l, o.t, o.r, o.b);
  FillDevice({pts}, false);
  StrokeDevice(pts, true);
  return true;
}

bool DeviceContext::RoundRect(const RECT& r, int w, int h) {
  if (recorder_) {
    EMRROUNDRECT rr{};
    rr.rclBox = r;
    rr.szlCorner = {w, h};
    // The EMRROUNDRECT body after the EMR header, box then corner size, is appended as an
    // EMR_ROUNDRECT record.
    recorder_->Append(EMR_ROUNDRECT, &rr.rclBox, sizeof(rr) - sizeof(EMR));
  }
  IntRect d = ToDeviceRect(r);
  if (d.Empty()) return true;
  DevBox o = OutlineBox(d);
  AxisMap m = Map();
  // Corner radii are half the mapped corner size, capped at half the box. For w = 20, sx = 1 and a
  // 100-wide box, rx = 10.
  double rx = std::min(std::fabs(w * m.sx) / 2, (o.r - o.l) / 2);
  double ry = std::min(std::fabs(h * m.sy) / 2, (o.b - o.t) / 2);
  std::vector<PointF> pts;
  auto corner = [&](double cx, double cy, double a0) {
    for (int i = 0; i <= 8; ++i) {
      double a = a0 + M_PI / 2 * i / 8;
      pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
  };
  // Nine points per quarter arc, taken bottom-right, bottom-left, top-left, top-right, trace one
  // closed 36-point outline.
  corner(o.r - rx, o.b - ry, 0);
  corner(o.l + rx, o.b - ry, M_PI / 2);
  corner(o.l + rx, o.t + ry, M_PI);
  corner(o.r - rx, o.t + ry, 3 * M_PI / 2);
  FillDevice({pts}, false);
  StrokeDevice(pts, true);
  return true;
}

bool DeviceContext::PatBlt(const RECT& r, DWORD rop) {
  IntRect d = ToDeviceRect(r);
  if (recorder_) {
    EMRBITBLT b{};
    // The record bounds are inclusive. There is no source, so the source transform is the
    // identity.
    b.rclBounds = {d.left, d.top, d.right - 1, d.bottom - 1};
    b.xDest = r.left;
    b.yDest = r.top;
    b.cxDest = r.right - r.left;
    b.cyDest = r.bottom - r.top;
    b.dwRop = rop;
    b.xformSrc = {1, 0, 0, 1, 0, 0};
    recorder_->Append(EMR_BITBLT, &b.rclBounds, sizeof(b) - sizeof(EMR));
    // Bounds are added even for an empty device rectangle.
    recorder_->AddBounds(d);
  }
  if (!device_ || d.Empty()) return true;
  // The third byte of the ROP is its ternary code. Only codes using just pattern and destination
  // map to a binary op; PATCOPY's 0xF0 becomes R2_COPYPEN.
  uint8_t code = uint8_t(rop >> 16);
  Paint p = BrushPaint(*state_.brush);
  // Pattern-only operations map onto binary ones of the brush colour.
  int rop2;
  switch (code) {
    case 0x00: rop2 = R2_BLACK; break;
    case 0xFF: rop2 = R2_WHITE; break;
    case 0xF0: rop2 = R2_COPYPEN; break;
    case 0x0F: rop2 = R2_NOTCOPYPEN; break;
    case 0x55: rop2 = R2_NOT; break;
    case 0x5A: rop2 = R2_XORPEN; break;
    case 0xA5: rop2 = R2_NOTXORPEN; break;
    case 0xAA: rop2 = R2_NOP; break;
    case 0xA0: rop2 = R2_MASKPEN; break;
    case 0xFA: rop2 = R2_MERGEPEN; break;
    // An unsupported code returns false only after it has been recorded.
    default: return false;
  }
  // A null brush draws only the codes that ignore the pattern: black, white and invert.
  if (state_.brush->style == BS_NULL && rop2 != R2_BLACK && rop2 != R2_WHITE && rop2 != R2_NOT)
    return true;
  device_->FillRect(d, p, rop2, Clip());
  return true;
}

bool DeviceContext::FillRect(const RECT& r, const BrushObject& brush) {
  // A null brush draws nothing and records nothing.
  if (brush.style == BS_NULL) return true;
  auto saved = state_.brush;
  // Recorded as the system records it: the brush selected around a pattern copy.
  if (recorder_) recorder_->Select(brush);
  // The registered object behind the brush's handle is used when one exists, else a copy of the
  // brush.
  state_.brush = std::static_pointer_cast<BrushObject>(LookupAny(ToHandle(brush)));
  if (!state_.brush) state_.brush = std::make_shared<BrushObject>(brush);
  PatBlt(r, PATCOPY);
  // The previously selected brush is restored, and the reselection recorded, even when PatBlt
  // failed.
  state_.brush = saved;
  if (recorder_) recorder_->Select(*saved);
  return true;
}

bool DeviceContext::FrameRect(const RECT& r, const BrushObject& brush) {
  IntRect d = ToDeviceRect(r);
  if (d.Empty()) return true;
  // Edges one logical unit thick. For {0,0,10,5} the top is 0..10 by 0..1, the bottom 0..10 by
  // 4..5, and the sides are 1..4 high, so corner pixels are not filled twice.
  RECT edges[4] = {{r.left, r.top, r.right, r.top + 1},
                   {r.left, r.bottom - 1, r.right, r.bottom},
                   {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                   {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
  // When units are not pixels, each edge is built in device pixels and mapped back to logical
  // units. If FromDevice fails, no edge is drawn and false is returned.
  if (state_.mapMode != MM_TEXT) {
    // One device pixel wide whatever the mapping.
    int32_t x0, y0, x1, y1;
    for (int i = 0; i < 4; ++i) {
      IntRect e;
      switch (i) {
        case 0: e = {d.left, d.top, d.right, d.top + 1}; break;
        case 1: e = {d.left, d.bottom - 1, d.right, d.bottom}; break;
        case 2: e = {d.left, d.top, d.left + 1, d.bottom}; break;
        default: e = {d.right - 1, d.top, d.right, d.bottom}; break;
      }
      if (!FromDevice(e.left, e.top, x0, y0) || !FromDevice(e.right, e.bottom, x1, y1)) return false;
      edges[i] = {x0, y0, x1, y1};
    }
  }
  for (auto& e : edges) FillRect(e, brush);
  return true;
}

bool DeviceContext::FillRegion(const Region& rgn, const BrushObject* brush, int rop2) {
  // Region coordinates are logical; the device gets its rectangles mapped.
  for (auto& rc : rgn.Rects()) {
    // Each rectangle is mapped on its own. Only bounds are recorded, not a fill record.
    IntRect d = ToDeviceRect(rc.ToRECT());
    if (recorder_) recorder_->AddBounds(d);
    if (!device_) continue;
    // With no brush the device gets a default Paint, and rop2 decides the result.
    Paint p = brush ? BrushPaint(*brush) : Paint{};
    device_->FillRect(d, p, rop2, Clip());
  }
  return true;
}

COLORREF DeviceContext::SetPixel(int x, int y, COLORREF color) {
  // Only the low 24 colour bits are kept, and the returned colour is this masked value.
  color &= 0xFFFFFF;
  if (recorder_) {
    EMRSETPIXELV r{};
    r.ptlPixel = {x, y};
    r.crColor = color;
    recorder_->Append(EMR_SETPIXELV, &r.ptlPixel, sizeof(r) - sizeof(EMR));
  }
  IntPoint d = ToDeviceInt(ClampCoord(int64_t(x)), ClampCoord(int64_t(y)));
  if (recorder_) recorder_->AddBounds({d.x, d.y, d.x + 1, d.y + 1});
  // Without a device, a recording DC still reports the colour as set.
  if (!device_) return recorder_ ? color : CLR_INVALID;
  BitmapObject* bmp = device_->Raster();
  // For raster back ends, a pixel outside the surface or clip is reported as not set. Other back
  // ends get the pixel with the clip to handle.
  if (bmp && (!SurfaceRect().Contains(d.x, d.y) || (Clip() && !Clip()->Contains(d.x, d.y))))
    return CLR_INVALID;
  device_->SetPixel(d.x, d.y, PixelFromColorRef(color), Clip());
  return color;
}

// colors and draw are width*height, row-major, and pixels whose draw byte is 0 are skipped.
void DeviceContext::SetPixelBlock(int x, int y, int width, int height, const COLORREF* colors, const uint8_t* draw) {
  // A recording DC keeps every pixel as its own record.
  if (recorder_ || !device_) {
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i)
        if (const size_t at = size_t(j) * size_t(width) + size_t(i); draw[at]) SetPixel(x + i, y + j, colors[at]);
    return;
  }
  // What SetPixel asks for every pixel stays the same over the block, and
  // a row's device y and clip spans over the row. Only the raster back end
  // has pixels of its own; it sets a pixel inside the surface and the clip
  // as the block does here, a row at a time.
  BitmapObject* bmp = device_->Raster();
  const IntRect surface = SurfaceRect();
  const Region* clip = Clip();
  const AxisMap map = Map();
  for (int j = 0; j < height; ++j) {
    // The map is axis-aligned, so a row's device y depends only on y, and a column's x only on x.
    const int32_t dy = RoundCoord(map.Apply(0, double(ClampCoord(int64_t(y) + j))).y);
    const std::vector<Span>* spans = clip ? clip->RowSpans(dy) : nullptr;
    // On a raster surface, a row the clip gives no spans for, or that lies outside the surface, is
    // skipped whole.
    if (bmp && ((clip && !spans) || dy < surface.top || dy >= surface.bottom)) continue;
    Pixel* row = bmp ? bmp->Row(dy) : nullptr;
    for (int i = 0; i < width; ++i) {
      const size_t at = size_t(j) * size_t(width) + size_t(i);
      if (!draw[at]) continue;
      const int32_t dx = RoundCoord(map.Apply(double(ClampCoord(int64_t(x) + i)), 0).x);
      const Pixel pixel = PixelFromColorRef(colors[at] & 0xFFFFFF);
      if (!bmp) {
        device_->SetPixel(dx, dy, pixel, clip);
        continue;
      }
      if (dx < surface.left || dx >= surface.right) continue;
      // Spans are half-open, [x0, x1).
      if (clip && std::none_of(spans->begin(), spans->end(), [dx](const Span& s) { return dx >= s.x0 && dx < s.x1; }))
        continue;
      // The pixel is written straight into the bitmap row, with no raster op.
      row[dx] = pixel;
    }
  }
}

COLORREF DeviceContext::GetPixel(int x, int y) const {
  // Only raster back ends can be read.
  if (!device_) return CLR_INVALID;
  BitmapObject* bmp = device_->Raster();
  if (!bmp) return CLR_INVALID;
  IntPoint d = ToDeviceInt(ClampCoord(int64_t(x)), ClampCoord(int64_t(y)));
  // Only the bitmap size and the clip are checked here; SurfaceRect is not.
  if (d.x < 0 || d.y < 0 || d.x >= bmp->width || d.y >= bmp->height) return CLR_INVALID;
  if (Clip() && !Clip()->Contains(d.x, d.y)) return CLR_INVALID;
  return ColorRefFromPixel(bmp->Row(d.y)[d.x]);
}

}  // namespace win::gdi
