// Raster drawing checked through pixels at chosen points.
#include <climits>
#include <vector>

#include "gdi_test_support.h"

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

class GdiRasterTest : public GdiTest {};

TEST_F(GdiRasterTest, FillRectCoversLeftTopButNotRightBottom) {
  RasterCanvas c(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  // Rectangle 2, 3, 8, 9 covers columns 2 to 7 and rows 3 to 8: left and top inclusive, right and
  // bottom exclusive.
  RECT r{2, 3, 8, 9};
  EXPECT_EQ(FillRect(c.dc, &r, red), 1);
  EXPECT_EQ(c.At(2, 3), kRed);
  EXPECT_EQ(c.At(7, 8), kRed);
  EXPECT_EQ(c.At(8, 8), kWhite);
  EXPECT_EQ(c.At(7, 9), kWhite);
  EXPECT_EQ(c.At(1, 3), kWhite);
  EXPECT_TRUE(DeleteObject(red));
}

// Runs of every length, short and long, of a colour whose bytes differ and
// of one whose bytes are alike: each covers its pixels and no others.
TEST_F(GdiRasterTest, FilledRunsOfEveryLengthStayInTheirPixels) {
  // Three colours, each on its own canvas, so a leftover from one cannot pass as another.
  for (COLORREF colour : {RGB(0x12, 0x34, 0x56), kBlack, kRed}) {
    RasterCanvas c(80, 4);
    HBRUSH brush = CreateSolidBrush(colour);
    // Widths 0 through 75, so width 0 checks that an empty run paints nothing; the canvas is
    // repainted white before each run so runs never pile up.
    for (int width = 0; width <= 75; ++width) {
      RECT all{0, 0, 80, 4};
      FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      // The run covers columns 3 to 2 + width and rows 1 and 2.
      RECT run{3, 1, 3 + width, 3};
      FillRect(c.dc, &run, brush);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 80; ++x) {
          const bool inside = y >= 1 && y < 3 && x >= 3 && x < 3 + width;
          // ASSERT stops at the first wrong pixel, so one bad width does not flood the log.
          ASSERT_EQ(c.At(x, y), inside ? colour : kWhite) << "width " << width << " at " << x << "," << y;
        }
    }
    DeleteObject(brush);
  }
}

TEST_F(GdiRasterTest, RectangleDrawsOutlineAndInterior) {
  RasterCanvas c(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  // The red brush fills the interior while the default black pen draws the outline.
  HGDIOBJ oldBrush = SelectObject(c.dc, red);
  // With right and bottom exclusive, the outline lies on rows and columns 0 and 9, and column 10
  // stays white.
  Rectangle(c.dc, 0, 0, 10, 10);
  EXPECT_EQ(c.At(0, 0), kBlack);
  EXPECT_EQ(c.At(9, 5), kBlack);
  EXPECT_EQ(c.At(5, 9), kBlack);
  EXPECT_EQ(c.At(5, 5), kRed);
  EXPECT_EQ(c.At(10, 5), kWhite);
  SelectObject(c.dc, oldBrush);
  DeleteObject(red);
}

TEST_F(GdiRasterTest, LineExcludesItsEndPoint) {
  RasterCanvas c(20, 20);
  MoveToEx(c.dc, 1, 1, nullptr);
  // From (1, 1) to (10, 1): columns 1 to 9 are set and 10 is not, yet the current position moves
  // to (10, 1).
  LineTo(c.dc, 10, 1);
  EXPECT_EQ(c.At(1, 1), kBlack);
  EXPECT_EQ(c.At(9, 1), kBlack);
  EXPECT_EQ(c.At(10, 1), kWhite);
  POINT p;
  GetCurrentPositionEx(c.dc, &p);
  EXPECT_EQ(p.x, 10);
}

TEST_F(GdiRasterTest, RopModesOnPixels) {
  struct Case { int rop; COLORREF pen; COLORREF dest; COLORREF expect; };
  // Worked values: XOR of yellow (255, 255, 0) with white gives (0, 0, 255); NOTXOR inverts that
  // back to yellow; MASK ands red with yellow to red; MERGE ors red with blue to magenta; R2_NOT
  // ignores the pen and inverts white to black.
  const Case cases[] = {
      {R2_COPYPEN, kRed, kWhite, kRed},
      {R2_NOT, kRed, kWhite, kBlack},
      {R2_XORPEN, RGB(255, 255, 0), kWhite, RGB(0, 0, 255)},
      {R2_NOTXORPEN, RGB(255, 255, 0), kWhite, RGB(255, 255, 0)},
      {R2_BLACK, kRed, kWhite, kBlack},
      {R2_WHITE, kRed, kBlack, kWhite},
      {R2_NOP, kRed, kWhite, kWhite},
      {R2_MASKPEN, kRed, RGB(255, 255, 0), kRed},
      {R2_MERGEPEN, kRed, RGB(0, 0, 255), RGB(255, 0, 255)},
  };
  for (const auto& k : cases) {
    // A fresh canvas per case, filled with the background colour before the line is drawn.
    RasterCanvas c(8, 8);
    HBRUSH dest = CreateSolidBrush(k.dest);
    RECT all{0, 0, 8, 8};
    FillRect(c.dc, &all, dest);
    HPEN pen = CreatePen(PS_SOLID, 0, k.pen);
    HGDIOBJ old = SelectObject(c.dc, pen);
    SetROP2(c.dc, k.rop);
    MoveToEx(c.dc, 0, 4, nullptr);
    // A level line across row 4; row 3 must keep the background, so a zero-width pen touches one
    // row only.
    LineTo(c.dc, 8, 4);
    EXPECT_EQ(c.At(3, 4), k.expect) << "rop " << k.rop;
    EXPECT_EQ(c.At(3, 3), k.dest) << "rop " << k.rop;
    SelectObject(c.dc, old);
    DeleteObject(pen);
    DeleteObject(dest);
  }
}

TEST_F(GdiRasterTest, XorDrawnTwiceRestoresEveryPixel) {
  RasterCanvas c(60, 40);
  HBRUSH blue = CreateSolidBrush(RGB(10, 20, 200));
  RECT part{5, 5, 30, 30};
  FillRect(c.dc, &part, blue);
  std::vector<COLORREF> before;
  // Snapshot of every pixel before any xor drawing.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) before.push_back(c.At(x, y));
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 100, 50));
  SelectObject(c.dc, pen);
  // NULL_BRUSH leaves rectangle and ellipse interiors untouched, so only outlines are xored.
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  SetROP2(c.dc, R2_XORPEN);
  POINT zig[] = {{2, 2}, {50, 30}, {10, 35}, {55, 3}, {2, 2}};
  // Both passes draw the same shapes in the same order, so each pixel gets the same number of xors
  // in each and its total is even, even where the zigzag crosses itself.
  for (int pass = 0; pass < 2; ++pass) {
    Polyline(c.dc, zig, 5);
    Rectangle(c.dc, 8, 8, 40, 25);
  }
  SetROP2(c.dc, R2_NOT);
  // R2_NOT inverts whatever lies under the outline; two inversions cancel.
  for (int pass = 0; pass < 2; ++pass) Ellipse(c.dc, 3, 3, 50, 30);
  size_t i = 0, changed = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) changed += c.At(x, y) != before[i++];
  EXPECT_EQ(changed, 0u);
  // The pen is deselected before deletion, since DeleteObject refuses a selected object, as
  // DibSectionBitsAreThePixels shows for a bitmap.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  DeleteObject(blue);
}

TEST_F(GdiRasterTest, WidePenCoversItsWidth) {
  RasterCanvas c(40, 40);
  // Width 5 centred on row 20 covers rows 18 to 22; row 25 lies beyond.
  HPEN pen = CreatePen(PS_SOLID, 5, kRed);
  SelectObject(c.dc, pen);
  MoveToEx(c.dc, 5, 20, nullptr);
  LineTo(c.dc, 35, 20);
  EXPECT_EQ(c.At(20, 18), kRed);
  EXPECT_EQ(c.At(20, 22), kRed);
  EXPECT_EQ(c.At(20, 25), kWhite);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST_F(GdiRasterTest, DashedAndDottedPensLeaveGaps) {
  // Each style must leave between 21 and 89 of the 100 pixels of row 1 black: enough to be drawn,
  // short of solid.
  for (int style : {PS_DASH, PS_DOT}) {
    RasterCanvas c(100, 4);
    HPEN pen = CreatePen(style, 0, kBlack);
    SelectObject(c.dc, pen);
    MoveToEx(c.dc, 0, 1, nullptr);
    LineTo(c.dc, 100, 1);
    int on = 0;
    for (int x = 0; x < 100; ++x) on += c.At(x, 1) == kBlack;
    EXPECT_GT(on, 20) << style;
    EXPECT_LT(on, 90) << style;
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

TEST_F(GdiRasterTest, ClipRectLimitsDrawingAndRestoreDCUndoesIt) {
  RasterCanvas c(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  // SaveDC returns the level to restore; the clip set after it belongs only to the state past that
  // level.
  int saved = SaveDC(c.dc);
  // One rectangle as the clip gives SIMPLEREGION.
  EXPECT_EQ(IntersectClipRect(c.dc, 5, 5, 10, 10), SIMPLEREGION);
  RECT all{0, 0, 20, 20};
  FillRect(c.dc, &all, red);
  EXPECT_EQ(c.At(4, 4), CLR_INVALID);  // outside the clip
  // Restoring drops the clip; the fill made under it reached only 5 to 9 in both directions.
  EXPECT_TRUE(RestoreDC(c.dc, saved));
  EXPECT_EQ(c.At(4, 4), kWhite);
  EXPECT_EQ(c.At(5, 5), kRed);
  EXPECT_EQ(c.At(9, 9), kRed);
  EXPECT_EQ(c.At(10, 10), kWhite);
  // With the clip gone the fill reaches (0, 0).
  FillRect(c.dc, &all, red);
  EXPECT_EQ(c.At(0, 0), kRed);
  DeleteObject(red);
}

TEST_F(GdiRasterTest, PolygonRegionWindingAndAlternate) {
  // A five-pointed star: its centre is inside with winding, outside with alternate.
  POINT star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  HRGN wind = CreatePolygonRgn(star, 5, WINDING);
  HRGN alt = CreatePolygonRgn(star, 5, ALTERNATE);
  // Under winding the pentagon at the star's centre has winding number 2 and counts as inside;
  // under alternate a ray from it crosses an even number of edges, so it is outside.
  EXPECT_TRUE(PtInRegion(wind, 50, 50));
  EXPECT_FALSE(PtInRegion(alt, 50, 50));
  // (50, 10) lies in the top spike, inside under either rule.
  EXPECT_TRUE(PtInRegion(alt, 50, 10));
  EXPECT_FALSE(PtInRegion(wind, 5, 80));
  RECT inside{45, 45, 55, 55}, outside{0, 95, 10, 100};
  // RectInRegion is true when any part of the rectangle lies in the region.
  EXPECT_TRUE(RectInRegion(wind, &inside));
  EXPECT_FALSE(RectInRegion(wind, &outside));
  DeleteObject(wind);
  DeleteObject(alt);
}

TEST_F(GdiRasterTest, CombineAndSelectClipRegion) {
  RasterCanvas c(30, 30);
  HRGN a = CreateRectRgn(0, 0, 20, 20);
  HRGN b = CreateRectRgn(10, 10, 30, 30);
  HRGN both = CreateRectRgn(0, 0, 0, 0);
  // XOR of two overlapping squares removes their overlap 10..20, leaving two L shapes meeting at
  // corners, not one rectangle, hence COMPLEXREGION.
  EXPECT_EQ(CombineRgn(both, a, b, RGN_XOR), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(both, 15, 15));
  EXPECT_TRUE(PtInRegion(both, 5, 5));
  EXPECT_EQ(SelectClipRgn(c.dc, both), COMPLEXREGION);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT all{0, 0, 30, 30};
  FillRect(c.dc, &all, red);
  // The clip is removed before reading, so the fill alone decides the colours: red in both L
  // shapes, white in the overlap.
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(c.At(5, 5), kRed);
  EXPECT_EQ(c.At(15, 15), kWhite);
  EXPECT_EQ(c.At(25, 25), kRed);
  for (HGDIOBJ h : {(HGDIOBJ)a, (HGDIOBJ)b, (HGDIOBJ)both, (HGDIOBJ)red}) DeleteObject(h);
}

TEST_F(GdiRasterTest, AnisotropicMappingAndConversions) {
  RasterCanvas c(100, 50);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  // Window 1000 by 1000 onto viewport 100 by 50: x scales by 0.1 and y by 0.05, so (500, 500) maps
  // to (50, 25) and (1000, 1000) to (100, 50).
  SetWindowExtEx(c.dc, 1000, 1000, nullptr);
  SetViewportExtEx(c.dc, 100, 50, nullptr);
  // A zero extent is refused.
  EXPECT_FALSE(SetWindowExtEx(c.dc, 0, 10, nullptr));
  POINT p[2] = {{500, 500}, {1000, 1000}};
  LPtoDP(c.dc, p, 2);
  EXPECT_EQ(p[0].x, 50);
  EXPECT_EQ(p[0].y, 25);
  EXPECT_EQ(p[1].x, 100);
  // Only the first point is converted back: (50, 25) returns to (500, 500).
  DPtoLP(c.dc, p, 1);
  EXPECT_EQ(p[0].x, 500);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{0, 0, 500, 500};
  // Logical 0..500 covers device 0..50 by 0..25, exclusive at the far edge, so (49, 24) is red and
  // (50, 24) white.
  FillRect(c.dc, &r, red);
  // Back to MM_TEXT so the points below are device pixels.
  SetMapMode(c.dc, MM_TEXT);
  EXPECT_EQ(c.At(49, 24), kRed);
  EXPECT_EQ(c.At(50, 24), kWhite);
  DeleteObject(red);
}

TEST_F(GdiRasterTest, MetricModesScaleAndFlip) {
  struct Case { int mode; int units; int pixels; };
  // 96 pixels per inch on the display.
  const Case cases[] = {{MM_LOENGLISH, 100, 96}, {MM_HIENGLISH, 1000, 96}, {MM_TWIPS, 1440, 96},
                        {MM_LOMETRIC, 254, 96}, {MM_HIMETRIC, 2540, 96}};
  // Each case is one inch in that mode's units: 100 hundredths, 1000 thousandths, 1440 twips, 254
  // tenths of a millimetre, 2540 hundredths of a millimetre.
  for (const auto& k : cases) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, k.mode);
    POINT p{k.units, k.units};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, k.pixels) << k.mode;
    // In metric modes y grows upward, so a positive logical y becomes a negative device y.
    EXPECT_EQ(p.y, -k.pixels) << k.mode;
    DeleteDC(dc);
  }
}

TEST_F(GdiRasterTest, IsotropicKeepsAspect) {
  HDC dc = CreateCompatibleDC(nullptr);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  // Isotropic mode shrinks the larger viewport extent so both axes share the smaller scale: 400 by
  // 200 against a 100 by 100 window becomes 200 by 200.
  SetViewportExtEx(dc, 400, 200, nullptr);
  SIZE vp;
  GetViewportExtEx(dc, &vp);
  EXPECT_EQ(vp.cx, 200);
  EXPECT_EQ(vp.cy, 200);
  DeleteDC(dc);
}

TEST_F(GdiRasterTest, BitBltCopiesAndInverts) {
  RasterCanvas src(10, 10), dst(10, 10);
  // src is otherwise white; only (2, 3) is red.
  SetPixel(src.dc, 2, 3, kRed);
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(2, 3), kRed);
  // SRCINVERT xors source into destination; after the copy they are identical, so every pixel
  // becomes black.
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, SRCINVERT));
  EXPECT_EQ(dst.At(2, 3), kBlack);
  EXPECT_EQ(dst.At(0, 0), kBlack);
  // DSTINVERT needs no source; black inverts to white.
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 10, 10, nullptr, 0, 0, DSTINVERT));
  EXPECT_EQ(dst.At(0, 0), kWhite);
  // BLACKNESS fills columns and rows 0 to 4 only.
  EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 5, 5, BLACKNESS));
  EXPECT_EQ(dst.At(4, 4), kBlack);
  EXPECT_EQ(dst.At(5, 5), kWhite);
  // Stretch 2x: one source pixel becomes four.
  RasterCanvas big(20, 20);
  // Doubling both ways sends source (2, 3) to destination columns 4 and 5, rows 6 and 7.
  EXPECT_TRUE(StretchBlt(big.dc, 0, 0, 20, 20, src.dc, 0, 0, 10, 10, SRCCOPY));
  EXPECT_EQ(big.At(4, 6), kRed);
  EXPECT_EQ(big.At(5, 7), kRed);
  EXPECT_EQ(big.At(6, 6), kWhite);
}

TEST_F(GdiRasterTest, DibSectionBitsAreThePixels) {
  BITMAPINFO bi{};
  // Width 4, height -3 for a top-down layout (first row at the lowest address), 32 bits per pixel,
  // uncompressed.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  ASSERT_NE(bits, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  SetPixel(dc, 1, 2, RGB(1, 2, 3));
  // Row 2, column 1 is element 2 * 4 + 1 = 9 of the 32-bit array; a 32-bit DIB stores blue, green,
  // red and an unused byte in ascending order, so RGB(1, 2, 3) reads back as 0x00010203.
  EXPECT_EQ(static_cast<uint32_t*>(bits)[2 * 4 + 1], 0x00010203u);
  BITMAP info{};
  EXPECT_EQ(GetObject(bmp, sizeof(info), &info), int(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 4);
  // The BITMAP reports a positive height of 3 though the DIB was created top-down.
  EXPECT_EQ(info.bmHeight, 3);
  // A bitmap selected into a DC cannot be deleted; once deselected it can.
  EXPECT_FALSE(DeleteObject(bmp));  // still selected
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bmp));
}

TEST_F(GdiRasterTest, BadHandlesAndHugeCoordinatesDoNotCrash) {
  RasterCanvas c(20, 20);
  HPEN pen = CreatePen(PS_SOLID, 0, kRed);
  // The second delete of the same handle fails, and the dead handle can no longer be selected.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(SelectObject(c.dc, pen), nullptr);
  // Made-up handle values are refused.
  EXPECT_EQ(SelectObject(c.dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
  EXPECT_FALSE(LineTo(reinterpret_cast<HDC>(0x5678), 1, 1));
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
  EXPECT_EQ(FillRect(c.dc, nullptr, nullptr), 0);
  EXPECT_FALSE(Polyline(c.dc, nullptr, 5));
  EXPECT_FALSE(DeleteDC(nullptr));
  // Extreme coordinates in line, rectangle, ellipse and polygon calls must not crash; their pixels
  // are not checked.
  MoveToEx(c.dc, INT_MIN, INT_MIN, nullptr);
  LineTo(c.dc, INT_MAX, INT_MAX);
  Rectangle(c.dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  Ellipse(c.dc, -2147483647, 5, 2147483647, 6);
  POINT pts[] = {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {0, INT_MAX}};
  Polygon(c.dc, pts, 3);
  // One logical unit to INT_MAX device units makes almost any coordinate overflow the device
  // range; LPtoDP must still return success.
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExtEx(c.dc, 1, 1, nullptr);
  SetViewportExtEx(c.dc, INT_MAX, INT_MAX, nullptr);
  LineTo(c.dc, INT_MAX, 3);
  POINT p{INT_MAX, INT_MIN};
  EXPECT_TRUE(LPtoDP(c.dc, &p, 1));
  // A region spanning the whole int range contains the origin; offsetting it by INT_MAX must not
  // crash.
  HRGN r = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  OffsetRgn(r, INT_MAX, INT_MAX);
  DeleteObject(r);
  EXPECT_EQ(c.At(0, 0), c.At(0, 0));
  EXPECT_EQ(win::gdi::LiveObjectCount(), 2u);  // the canvas's bitmap and DC
}

TEST_F(GdiRasterTest, DisplayInformationContext) {
  // The display information context reports 32 bits per pixel counting planes, a 1280 by 1024
  // screen, 96 per inch and a raster display.
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL) * GetDeviceCaps(ic, PLANES), 32);
  EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 1280);
  EXPECT_EQ(GetDeviceCaps(ic, VERTRES), 1024);
  EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(ic, TECHNOLOGY), DT_RASDISPLAY);
  EXPECT_TRUE(DeleteDC(ic));
  // After deletion the handle yields 0 for the capability asked.
  EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 0);
}

}  // namespace

namespace {
TEST_F(GdiRasterTest, SurfaceDCDrawsInsideItsVisibleRegion) {
  // A 40x30 surface; a child at (10, 5) that sees only (10,5)-(30,25).
  RasterCanvas surface(40, 30);
  HRGN visible = CreateRectRgn(10, 5, 30, 25);
  // The child draws on surface.bitmap with its origin at surface (10, 5); the visible region is
  // given in surface coordinates.
  HDC child = win::gdi::CreateSurfaceDC(surface.bitmap, POINT{10, 5}, visible);
  ASSERT_NE(child, nullptr);
  HBRUSH red = CreateSolidBrush(kRed);
  // A rectangle far beyond the surface on every side; only the visible region's 20 by 20 pixels
  // turn red.
  RECT all{-100, -100, 100, 100};
  FillRect(child, &all, red);
  EXPECT_EQ(surface.At(10, 5), kRed);
  EXPECT_EQ(surface.At(29, 24), kRed);
  EXPECT_EQ(surface.At(9, 5), kWhite);
  EXPECT_EQ(surface.At(30, 24), kWhite);
  // Child coordinates start at its origin; its own clip cannot widen the view.
  EXPECT_EQ(GetPixel(child, 0, 0), kRed);
  SelectClipRgn(child, nullptr);
  HRGN own = CreateRectRgn(0, 0, 5, 5);
  // The child's own clip 0..5 lands at surface 10..14 by 5..9, inside the visible region, so blue
  // reaches (14, 9) and (15, 10) keeps its red.
  SelectClipRgn(child, own);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(child, &all, blue);
  EXPECT_EQ(surface.At(14, 9), RGB(0, 0, 255));
  EXPECT_EQ(surface.At(15, 10), kRed);
  RECT box;
  // The clip box is in child coordinates: right edge 5.
  EXPECT_EQ(GetClipBox(child, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 5);
  // The shared bitmap remains selected in its own DC and deletable after.
  EXPECT_TRUE(DeleteDC(child));
  for (HGDIOBJ h : {(HGDIOBJ)visible, (HGDIOBJ)own, (HGDIOBJ)red, (HGDIOBJ)blue}) DeleteObject(h);
}
}  // namespace

namespace {

// Pixels of a dc's w x h raster, row by row.
std::vector<COLORREF> Pixels(HDC dc, int w, int h) {
  // Reads through GetPixel, which takes logical coordinates, so callers reset the viewport origin
  // first.
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
  return out;
}

// A white 32-bit raster of w x h (bottom-up for a positive heightSign)
// selected into a memory dc, given back at the end of the scope.
struct WhiteRaster {
  // heightSign -1 gives a top-down DIB and 1 a bottom-up one; WHITENESS paints every pixel white
  // before any test draws.
  WhiteRaster(int w, int h, int heightSign) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, heightSign * h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  // Deselects the bitmap before deleting it, since a selected bitmap cannot be deleted.
  ~WhiteRaster() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // Left null when creation fails; tests check bmp before drawing.
  HBITMAP bmp = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
};

}  // namespace

// Thin solid lines wholly inside the surface and its clip are stepped
// through memory, and a polyline of whole points skips floating point;
// they must set exactly the pixels the checked walk sets. The same
// polyline is drawn with no clip, a rectangle clip and a clip of the same
// area that is not one rectangle (so every pixel is checked), and segment
// by segment, on top-down and bottom-up rasters, copying and xor-ing.
TEST_F(GdiRasterTest, ThinLinesSetTheSamePixelsCheckedOrNot) {
  constexpr int w = 64, h = 48;
  std::vector<POINT> zig;
  uint32_t seed = 7;
  for (int i = 0; i < 300; ++i) {
    // A fixed seeded step, so every run uses the same 300 points.
    seed = seed * 1664525u + 1013904223u;
    // Mostly on the surface, now and then off it on any side.
    zig.push_back({LONG(seed >> 8) % (w + 20) - 10, LONG(seed >> 16) % (h + 16) - 8});
  }
  // Moved by whole units, and not moved at all (the points go to the device as they are).
  for (const POINT org : {POINT{3, -2}, POINT{0, 0}}) {
    for (int heightSign : {-1, 1}) {
      for (int rop : {R2_COPYPEN, R2_XORPEN}) {
        for (bool clipped : {false, true}) {
          // odd is the one pixel in which the two-piece clip differs from the plain area: (0, 0),
          // added outside the area when clipped; the far corner (63, 47), cut from the whole
          // surface when not.
          const POINT odd = clipped ? POINT{0, 0} : POINT{w - 1, h - 1};
          // 0: a polyline of whole points through the simple clip; 1: the
          // same through the clip of two pieces; 2: segment by segment, as
          // device points in floating point.
          std::vector<COLORREF> drawn[3];
          // Three drawings per combination, each on a fresh white raster.
          for (int checked = 0; checked < 3; ++checked) {
            WhiteRaster raster(w, h, heightSign);
            ASSERT_NE(raster.bmp, nullptr);
            HDC dc = raster.dc;
            SetViewportOrgEx(dc, org.x, org.y, nullptr);  // whole units: points stay whole
            // area: device units, as regions are given; clip rectangles are logical.
            RECT area = clipped ? RECT{9, 5, 50, 40} : RECT{0, 0, w, h};
            if (checked == 1) {
              // The same area give or take one pixel, so never one rectangle.
              HRGN a = CreateRectRgn(area.left, area.top, area.right, area.bottom);
              HRGN pixel = CreateRectRgn(odd.x, odd.y, odd.x + 1, odd.y + 1);
              // OR with an outside pixel or DIFF of a corner pixel both leave the area as a region
              // of more than one rectangle.
              EXPECT_EQ(CombineRgn(a, a, pixel, clipped ? RGN_OR : RGN_DIFF), COMPLEXREGION);
              SelectClipRgn(dc, a);
              DeleteObject(a);
              DeleteObject(pixel);
            } else if (clipped) {
              // Clip rectangles are logical, so the origin is subtracted to land on the same
              // device area as the region.
              IntersectClipRect(dc, area.left - org.x, area.top - org.y, area.right - org.x, area.bottom - org.y);
            }
            HPEN pen = CreatePen(PS_SOLID, 0, RGB(200, 60, 20));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            SetROP2(dc, rop);
            if (checked < 2) {
              Polyline(dc, zig.data(), int(zig.size()));
            } else {
              // Each LineTo leaves out its end point and the next segment starts there, so the
              // joins get the pixels one Polyline gives them.
              for (size_t k = 0; k + 1 < zig.size(); ++k) {
                MoveToEx(dc, zig[k].x, zig[k].y, nullptr);
                LineTo(dc, zig[k + 1].x, zig[k + 1].y);
              }
            }
            // Clip and origin are undone before reading, so every device pixel of the raster is
            // read.
            SelectClipRgn(dc, nullptr);
            SetViewportOrgEx(dc, 0, 0, nullptr);
            drawn[checked] = Pixels(dc, w, h);
            drawn[checked][size_t(odd.y) * w + size_t(odd.x)] = 0;  // the pixel the clips differ in
            SelectObject(dc, oldPen);
            DeleteObject(pen);
          }
          size_t set = 0;
          for (COLORREF c : drawn[0]) set += c != RGB(255, 255, 255);
          // More than 200 set pixels keep the test from comparing blank rasters.
          EXPECT_GT(set, 200u) << org.x << " " << heightSign << " " << rop << " " << clipped;
          EXPECT_EQ(drawn[0], drawn[1]) << org.x << " " << heightSign << " " << rop << " " << clipped;
          EXPECT_EQ(drawn[0], drawn[2]) << org.x << " " << heightSign << " " << rop << " " << clipped;
        }
      }
    }
  }
}

// Many polylines in one call must set exactly the pixels the same
// polylines set one call each, whatever the pen, raster operation, clip or
// origin: sticks up and down, slanted and crossing ones, some off the
// surface. Bad counts draw nothing.
TEST_F(GdiRasterTest, PolyPolylineDrawsAsItsPolylinesOneByOne) {
  constexpr int w = 60, h = 40;
  std::vector<POINT> pts;
  std::vector<DWORD> counts;
  uint32_t seed = 11;
  // next gives a value in [-off, span - off): with span w + 10 and off 5, x lies in -5..64 for the
  // 60-wide canvas.
  auto next = [&](int span, int off) {
    seed = seed * 1664525u + 1013904223u;
    return LONG((seed >> 8) % uint32_t(span)) - off;
  };
  for (int i = 0; i < 120; ++i) {
    // x is drawn even for bent lines, which do not use it, so the sequence of steps stays the same
    // for every item.
    const LONG x = next(w + 10, 5);
    // Items 4, 14, 24 and so on get 3 points and 9, 19, 29 and so on get 4, as i % 2 alternates
    // across every fifth item.
    if (i % 5 == 4) {  // now and then a bent line of three or four points
      const DWORD n = 3 + DWORD(i % 2);
      for (DWORD k = 0; k < n; ++k) pts.push_back({next(w + 10, 5), next(h + 10, 5)});
      counts.push_back(n);
    } else {
      // Two points sharing x make an upright stick, drawn up or down as the two y values fall.
      pts.push_back({x, next(h + 10, 5)});
      pts.push_back({x, next(h + 10, 5)});
      counts.push_back(2);
    }
  }
  struct Case {
    const char* name;
    int style, width, rop;
    int clip;  // 0 none, 1 rectangle, 2 two rectangles
    POINT org;
  };
  // Cases combine pen style, width, raster operation, clip and origin; under XOR and NOTXOR a
  // pixel hit twice returns to its old colour, so extra or missing hits show up.
  const Case cases[] = {
      {"solid copy", PS_SOLID, 0, R2_COPYPEN, 0, {0, 0}},
      {"solid xor", PS_SOLID, 1, R2_XORPEN, 0, {0, 0}},
      {"solid clipped", PS_SOLID, 0, R2_COPYPEN, 1, {0, 0}},
      {"solid two-piece clip", PS_SOLID, 0, R2_COPYPEN, 2, {0, 0}},
      {"solid moved", PS_SOLID, 0, R2_NOTXORPEN, 1, {4, -3}},
      {"dashed", PS_DASH, 0, R2_COPYPEN, 0, {0, 0}},
      {"dotted moved", PS_DOT, 0, R2_COPYPEN, 2, {-2, 5}},
      {"wide", PS_SOLID, 3, R2_COPYPEN, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<COLORREF> drawn[2];
    for (int batched = 0; batched < 2; ++batched) {
      RasterCanvas canvas(w, h);
      HDC dc = canvas.dc;
      SetViewportOrgEx(dc, c.org.x, c.org.y, nullptr);
      if (c.clip == 1) {
        // The rectangle is in logical units, so subtracting the origin places it at device 7..50
        // by 4..33.
        IntersectClipRect(dc, 7 - c.org.x, 4 - c.org.y, 50 - c.org.x, 33 - c.org.y);
      } else if (c.clip == 2) {
        // The union of two overlapping rectangles is not one rectangle.
        HRGN a = CreateRectRgn(0, 0, 30, 20), b = CreateRectRgn(25, 15, 55, 38);
        CombineRgn(a, a, b, RGN_OR);
        SelectClipRgn(dc, a);
        DeleteObject(a);
        DeleteObject(b);
      }
      HPEN pen = CreatePen(c.style, c.width, RGB(30, 90, 200));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      SetROP2(dc, c.rop);
      if (batched) {
        EXPECT_TRUE(PolyPolyline(dc, pts.data(), counts.data(), DWORD(counts.size()))) << c.name;
      } else {
        // p advances by each count, so the one-by-one calls take the same points as the batched
        // call.
        const POINT* p = pts.data();
        for (DWORD n : counts) {
          Polyline(dc, p, int(n));
          p += n;
        }
      }
      SelectObject(dc, oldPen);
      DeleteObject(pen);
      SelectClipRgn(dc, nullptr);
      SetViewportOrgEx(dc, 0, 0, nullptr);
      drawn[batched] = Pixels(dc, w, h);
    }
    size_t set = 0;
    for (COLORREF px : drawn[0]) set += px != RGB(255, 255, 255);
    // More than 100 set pixels keep the comparison from being between blank canvases.
    EXPECT_GT(set, 100u) << c.name;
    EXPECT_EQ(drawn[0], drawn[1]) << c.name;
  }

  RasterCanvas canvas(w, h);
  // A polyline count of 1 is refused and the whole call fails.
  const DWORD bad[] = {2, 1, 2};
  EXPECT_FALSE(PolyPolyline(canvas.dc, pts.data(), bad, 3));
  // Zero polylines, null points and a null DC each fail too.
  EXPECT_FALSE(PolyPolyline(canvas.dc, pts.data(), counts.data(), 0));
  EXPECT_FALSE(PolyPolyline(canvas.dc, nullptr, counts.data(), 1));
  EXPECT_FALSE(PolyPolyline(nullptr, pts.data(), counts.data(), 1));
  // The canvas must still be all white: none of the refused calls drew anything.
  EXPECT_EQ(canvas.Count(0, 0, w, h, RGB(255, 255, 255)), w * h);
}

// Level and upright lines that leave the surface or a clip rectangle set
// the pixels of the segment inside it, its end point excluded, in either
// direction, copying and xor-ing, on top-down and bottom-up rasters.
TEST_F(GdiRasterTest, LevelAndUprightLinesLeavingTheSurfaceKeepTheirPixels) {
  constexpr int w = 40, h = 30;
  struct Seg {
    POINT a, b;
  };
  // Worked: from (39, 12) to (-3, 12) runs leftward over x 39 down to -2, -3 excluded, so columns
  // 0 to 39 of row 12 are set; (3, 3) to itself sets nothing; (10, 30) to (30, 30) lies on row 30,
  // just below the 30-row surface.
  const Seg segs[] = {
      {{5, 10}, {40, 10}},    {{39, 12}, {-3, 12}},   {{-100, 0}, {100, 0}},   {{20, -5}, {20, 30}},
      {{21, 29}, {21, -1}},   {{0, 29}, {41, 29}},    {{39, 100000}, {39, -100000}}, {{-1, 5}, {-1, 25}},
      {{10, 30}, {30, 30}},   {{3, 3}, {3, 3}},       {{8, 7}, {8, 60}},        {{60, 8}, {7, 8}},
  };
  for (int heightSign : {-1, 1}) {
    for (int rop : {R2_COPYPEN, R2_XORPEN}) {
      for (bool clipped : {false, true}) {
        // The clip rectangle is logical, equal to device units here since no origin is moved.
        const RECT area = clipped ? RECT{6, 4, 33, 26} : RECT{0, 0, w, h};
        for (const Seg& s : segs) {
          WhiteRaster raster(w, h, heightSign);
          ASSERT_NE(raster.bmp, nullptr);
          HDC dc = raster.dc;
          if (clipped) IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
          HPEN pen = CreatePen(PS_SOLID, 0, RGB(200, 60, 20));
          HGDIOBJ oldPen = SelectObject(dc, pen);
          SetROP2(dc, rop);
          const POINT pts[2] = {s.a, s.b};
          Polyline(dc, pts, 2);
          SelectClipRgn(dc, nullptr);
          // XOR onto white gives each channel 255 minus the pen's, (55, 195, 235).
          const COLORREF ink = rop == R2_COPYPEN ? RGB(200, 60, 20) : RGB(255 ^ 200, 255 ^ 60, 255 ^ 20);
          // dx and dy are the signs of the step from a to b; one is zero for every segment here,
          // both for the single point.
          const LONG dx = s.b.x > s.a.x ? 1 : s.b.x < s.a.x ? -1 : 0, dy = s.b.y > s.a.y ? 1 : s.b.y < s.a.y ? -1 : 0;
          // For a level segment a pixel is on it when it shares a's row and lies from a toward b,
          // short of b; for an upright one the axes swap, and dy must be nonzero so a single point
          // marks nothing.
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              // On the segment from a toward b, short of b.
              const bool along = dx ? (y == s.a.y && (x - s.a.x) * dx >= 0 && (s.b.x - x) * dx > 0)
                                    : (x == s.a.x && dy && (y - s.a.y) * dy >= 0 && (s.b.y - y) * dy > 0);
              const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
              ASSERT_EQ(GetPixel(dc, x, y), along && inside ? ink : RGB(255, 255, 255))
                  << x << "," << y << " of " << s.a.x << "," << s.a.y << " to " << s.b.x << "," << s.b.y << " rop "
                  << rop << " clipped " << clipped << " height " << heightSign;
            }
          }
          SelectObject(dc, oldPen);
          DeleteObject(pen);
        }
      }
    }
  }
}

// Window-sized storage is kept for the next bitmaps: a new bitmap starts
// black whatever the one before it at that size (or larger) held.
TEST(GdiKeptStorage, NewBitmapsStartBlackAfterOnesDrawnOnAreGone) {
  struct Size {
    int w, h;
  };
  // The second size is equal to or smaller than the first, except 640 by 480 after 400 by 300.
  for (const Size first : {Size{400, 300}, Size{640, 480}}) {
    for (const Size next : {Size{400, 300}, Size{300, 250}, Size{640, 480}}) {
      HDC dc = CreateCompatibleDC(nullptr);
      // No initial bits are passed; the first bitmap is filled red so any reuse of its storage by
      // the next would show.
      HBITMAP drawn = CreateBitmap(first.w, first.h, 1, 32, nullptr);
      HGDIOBJ old = SelectObject(dc, drawn);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      RECT all{0, 0, first.w, first.h};
      FillRect(dc, &all, red);
      DeleteObject(red);
      // Deselected before deletion, since a selected bitmap cannot be deleted.
      SelectObject(dc, old);
      DeleteObject(drawn);
      HBITMAP fresh = CreateBitmap(next.w, next.h, 1, 32, nullptr);
      old = SelectObject(dc, fresh);
      int stained = 0;
      // Every seventh pixel in both directions is sampled; any non-black one counts as a stain.
      for (int y = 0; y < next.h; y += 7)
        for (int x = 0; x < next.w; x += 7) stained += GetPixel(dc, x, y) != RGB(0, 0, 0);
      EXPECT_EQ(stained, 0) << first.w << "x" << first.h << " then " << next.w << "x" << next.h;
      SelectObject(dc, old);
      DeleteObject(fresh);
      DeleteDC(dc);
    }
  }
}
