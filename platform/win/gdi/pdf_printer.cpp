// The printer back end: Cairo draws each page of a document into a PDF file,
// in printer pixels scaled to points.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>

#include "font_engine.h"
#include "gdi_objects.h"
#include "print_job.h"
#include "win_file_replace.h"
#include "win_kernel.h"

namespace win::gdi {

namespace {

// Faces map to Cairo faces that are created once and never released. A face without ftFaceCairo is
// cached as null, so DrawGlyphs skips it each time without trying again.
cairo_font_face_t* CairoFace(const FontFace* face) {
  // Called with FontMutex held.
  static auto* faces = new std::map<const FontFace*, cairo_font_face_t*>();
  auto it = faces->find(face);
  if (it != faces->end()) return it->second;
  cairo_font_face_t* cf = nullptr;
  if (face->ftFaceCairo)
    cf = cairo_ft_font_face_create_for_ft_face(static_cast<FT_Face>(face->ftFaceCairo), 0);
  (*faces)[face] = cf;
  return cf;
}

// Each drawing call places its Cairo work between Begin's cairo_save and a cairo_restore, so clip,
// colour, dash and font settings never carry into the next call.
class CairoDevice final : public Device {
 public:
  explicit CairoDevice(cairo_t* cr) : cr_(cr) {}

  void FillPolygons(const Polygons& polys, bool winding, const Paint& paint, int rop2,
                    const Region* clip) override {
    if (!Begin(paint.color, rop2, clip)) return;
    for (auto& poly : polys) {
      if (poly.empty()) continue;
      cairo_move_to(cr_, poly[0].x, poly[0].y);
      for (size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr_, poly[i].x, poly[i].y);
      cairo_close_path(cr_);
    }
    // Polygons are added as subpaths of one path, so the fill rule decides overlaps between
    // polygons as well as within each.
    cairo_set_fill_rule(cr_, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  void FillRect(const IntRect& r, const Paint& paint, int rop2, const Region* clip) override {
    // Empty rectangles return before Begin, so there is never a save without its restore.
    if (r.Empty() || !Begin(paint.color, rop2, clip)) return;
    cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  void StrokePolyline(const std::vector<PointF>& pts, bool closed, const Stroke& stroke, int rop2,
                      const Region* clip) override {
    if (pts.size() < 2 || stroke.style == PS_NULL || !Begin(stroke.color, rop2, clip)) return;
    // Widths under one device pixel are drawn as 1; caps are round only above 1.5.
    double w = std::max(1.0, stroke.width);
    cairo_set_line_width(cr_, w);
    cairo_set_line_cap(cr_, stroke.width > 1.5 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    // Dash lengths are in device pixels and are not scaled by the pen width.
    static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                        kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (stroke.style) {
      case PS_DASH: cairo_set_dash(cr_, kDash, 2, 0); break;
      case PS_DOT: cairo_set_dash(cr_, kDot, 2, 0); break;
      case PS_DASHDOT: cairo_set_dash(cr_, kDashDot, 4, 0); break;
      case PS_DASHDOTDOT: cairo_set_dash(cr_, kDashDotDot, 6, 0); break;
      default: break;
    }
    // Thin lines run through pixel centres, as on a raster.
    double off = stroke.width > 1.5 ? 0 : 0.5;
    cairo_move_to(cr_, pts[0].x + off, pts[0].y + off);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].x + off, pts[i].y + off);
    if (closed) cairo_close_path(cr_);
    cairo_stroke(cr_);
    cairo_restore(cr_);
  }

  void DrawGlyphs(const GlyphRun& run, Pixel color, const Region* clip) override {
    if (!run.face || run.glyphs.empty() || !Begin(color, R2_COPYPEN, clip)) return;
    std::lock_guard lock(FontMutex());
    cairo_font_face_t* face = CairoFace(run.face);
    if (!face) {
      cairo_restore(cr_);
      return;
    }
    cairo_set_font_face(cr_, face);
    cairo_matrix_t m;
    // The em size is scaled in x by widthScale, then rotated by -angle because device y runs
    // downward, then stretched in x. cairo_matrix_multiply applies its first matrix before its
    // second.
    cairo_matrix_init_scale(&m, run.emPixels * run.widthScale, run.emPixels);
    cairo_matrix_t rot;
    cairo_matrix_init_rotate(&rot, -run.angle);
    cairo_matrix_multiply(&m, &m, &rot);
    cairo_matrix_t stretch;
    cairo_matrix_init_scale(&stretch, run.stretchX, 1);
    cairo_matrix_multiply(&m, &m, &stretch);
    cairo_set_font_matrix(cr_, &m);
    glyphs_.clear();
    // glyphs_ keeps its capacity from one run to the next, so only a longer run reallocates.
    for (auto& g : run.glyphs) glyphs_.push_back({g.index, g.origin.x, g.origin.y});
    cairo_show_glyphs(cr_, glyphs_.data(), int(glyphs_.size()));
    cairo_restore(cr_);
  }

  void SetPixel(int32_t x, int32_t y, Pixel color, const Region* clip) override {
    FillRect({x, y, x + 1, y + 1}, Paint{color}, R2_COPYPEN, clip);
  }

  void Blit(const IntRect& dst, const BitmapObject& src, double sx, double sy, double sw,
            double sh, uint8_t code, const Paint& pattern, const Region* clip) override {
    if (dst.Empty() || sw == 0 || sh == 0) return;
    // Three codes become plain fills: 0x00 paints black, 0xFF paints white, and 0xF0 paints the
    // pattern's colour.
    if (code == 0x00 || code == 0xFF || code == 0xF0) {
      Paint p = pattern;
      if (code == 0x00) p.color = 0;
      if (code == 0xFF) p.color = 0xFFFFFF;
      FillRect(dst, p, R2_COPYPEN, clip);
      return;
    }
    // Other operations have no vector form: the source is painted as a copy.
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, src.width, src.height);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(img);
      return;
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    int stride = cairo_image_surface_get_stride(img);
    for (int32_t y = 0; y < src.height; ++y)
      std::memcpy(data + size_t(y) * size_t(stride), src.Row(y), size_t(src.width) * 4);
    cairo_surface_mark_dirty(img);
    cairo_save(cr_);
    ApplyClip(clip);
    cairo_rectangle(cr_, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(cr_);
    cairo_translate(cr_, dst.left, dst.top);
    // Maps the sw×sh source area onto dst. For example, a 200-wide dst and sw 100 give a 2× scale,
    // and nearest filtering keeps the pixels sharp.
    cairo_scale(cr_, dst.Width() / sw, dst.Height() / sh);
    cairo_set_source_surface(cr_, img, -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(img);
  }

 private:
  // The clip region becomes a union of rectangles. cairo_new_path first drops any leftover path,
  // which would otherwise join the clip.
  void ApplyClip(const Region* clip) {
    if (!clip) return;
    cairo_new_path(cr_);
    for (auto& r : clip->Rects()) cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr_);
  }

  // Sets colour and clip for one operation; false when nothing is to be drawn.
  // Paper has no raster operations: those that do not simply paint the pen
  // colour paint black, white or nothing.
  bool Begin(Pixel color, int rop2, const Region* clip) {
    // For example, R2_NOTCOPYPEN turns 0xFF8000 into 0x007FFF. On true, the state has been saved,
    // and the caller must restore it.
    switch (rop2) {
      case R2_NOP: return false;
      case R2_BLACK: color = 0; break;
      case R2_WHITE: color = 0xFFFFFF; break;
      case R2_NOTCOPYPEN: color = ~color & 0xFFFFFF; break;
      default: break;
    }
    cairo_save(cr_);
    ApplyClip(clip);
    cairo_set_source_rgb(cr_, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                         (color & 0xFF) / 255.0);
    return true;
  }

  cairo_t* cr_;
  std::vector<cairo_glyph_t> glyphs_;  // a run's glyphs, the room kept from run to run
};

// cairo's PDF stream goes to file_ through Put. The page size in points is pixels × 72 / dpi: 2550
// px at 300 dpi give 612 pt.
class PdfJob final : public PrintJob {
 public:
  // The document replaces the file through the one door: a read-only file
  // is refused when the job starts, and the pages take its place only
  // when the document is complete.
  PdfJob(const DeviceCaps& caps, const std::string& host) : caps_(caps) {
    // If the file cannot be begun, surface_ and cr_ stay null, ok() is false, and StartPdfJob
    // returns null.
    if (!file_.BeginHost(host)) return;
    double wpt = caps.horzRes * 72.0 / caps.dpiX, hpt = caps.vertRes * 72.0 / caps.dpiY;
    surface_ = cairo_pdf_surface_create_for_stream(&PdfJob::Put, this, wpt, hpt);
    if (cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS) cr_ = cairo_create(surface_);
  }
  // The surface is destroyed under FontMutex, as are the show-page and finish calls.
  ~PdfJob() override {
    if (cr_) cairo_destroy(cr_);
    if (surface_) {
      std::lock_guard lock(FontMutex());
      cairo_surface_destroy(surface_);
    }
  }
  bool ok() const { return cr_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  // Only one page may be open at a time. The save and scale here let drawing use printer pixels,
  // and EndPage's restore undoes them.
  int StartPage(DeviceContext& dc) override {
    if (pageOpen_ || !ok()) return SP_ERROR;
    cairo_save(cr_);
    cairo_scale(cr_, 72.0 / caps_.dpiX, 72.0 / caps_.dpiY);
    dc.SetDevice(std::make_unique<CairoDevice>(cr_));
    pageOpen_ = true;
    return 1;
  }
  int EndPage(DeviceContext& dc) override {
    if (!pageOpen_) return SP_ERROR;
    dc.SetDevice(nullptr);
    cairo_restore(cr_);
    {
      std::lock_guard lock(FontMutex());
      cairo_show_page(cr_);
    }
    pageOpen_ = false;
    // A Cairo error after the page is reported as SP_OUTOFDISK.
    return ok() ? 1 : SP_OUTOFDISK;
  }
  // Closes an open page, then finishes the surface, which flushes the remaining output through
  // Put. Commit then puts the file in place. On failure, the file's error (or ERROR_WRITE_FAULT)
  // becomes the last error, and the file is abandoned.
  int EndDoc(DeviceContext& dc) override {
    if (pageOpen_ && EndPage(dc) < 0) return SP_ERROR;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_status_t status;
    {
      std::lock_guard lock(FontMutex());
      cairo_surface_finish(surface_);
      status = cairo_surface_status(surface_);
      cairo_surface_destroy(surface_);
    }
    surface_ = nullptr;
    if (status != CAIRO_STATUS_SUCCESS || !file_.Commit()) {
      const DWORD why = file_.error() ? file_.error() : ERROR_WRITE_FAULT;
      file_.Abandon();
      SetLastError(why);
      return why == ERROR_DISK_FULL ? SP_OUTOFDISK : SP_ERROR;
    }
    return 1;
  }
  // Only detaches the page's device; the surface and file are released by the destructor.
  void Abort(DeviceContext& dc) override {
    dc.SetDevice(nullptr);
    pageOpen_ = false;
  }
  bool PageOpen() const override { return pageOpen_; }

 private:
  // cairo's write callback: a failed write makes the surface report a write error.
  static cairo_status_t Put(void* self, const unsigned char* data, unsigned int length) {
    return static_cast<PdfJob*>(self)->file_.Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
  }

  DeviceCaps caps_;
  win::files::Replacement file_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool pageOpen_ = false;
};

}  // namespace

// Returns null when the file, surface or context could not be set up.
std::unique_ptr<PrintJob> StartPdfJob(const DeviceCaps& caps, const std::string& hostPath) {
  auto job = std::make_unique<PdfJob>(caps, hostPath);
  if (!job->ok()) return nullptr;
  return job;
}

}  // namespace win::gdi
