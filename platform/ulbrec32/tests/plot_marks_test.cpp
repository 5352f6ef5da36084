// Point markers and plot frames on a raster.
#include "ulbrec32/plot_marks.h"

#include <gtest/gtest.h>

#include "testing/raster.h"
#include "win/win_gdi.h"

namespace {

struct Raster : testing_support::Raster {
  Raster() : testing_support::Raster(40, 40) {}
};

TEST(PlotMarks, MarkersAreHollowOrFilledAroundThePoint) {
  Raster r;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(r.dc, red);
  DrawPointMarker(r.dc, 10, 10, 4, 4, 0);
  DrawPointMarker(r.dc, 30, 30, 4, 4, 1);
  EXPECT_EQ(GetPixel(r.dc, 10, 10), RGB(255, 255, 255));  // hollow
  EXPECT_EQ(GetPixel(r.dc, 10, 6), RGB(0, 0, 0));         // its outline
  EXPECT_EQ(GetPixel(r.dc, 30, 30), RGB(255, 0, 0));      // filled
  EXPECT_EQ(GetCurrentObject(r.dc, OBJ_BRUSH), red);      // the brush is given back
  SelectObject(r.dc, oldBrush);
  DeleteObject(red);
}

// Pixels saturated at the ends of the range (points far outside the view)
// mark nothing inside it: their edges stay in range instead of wrapping
// round into an ellipse across the whole picture.
TEST(PlotMarks, MarkersAtSaturatedPixelsStayOutOfView) {
  constexpr int32_t kMax = 2147483647, kMin = -2147483647 - 1;
  const POINT cases[] = {{kMax, 20}, {kMin, 20}, {20, kMax}, {20, kMin}, {kMax, kMax}, {kMin + 1, kMin + 1}};
  for (const POINT& p : cases) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    Raster r;
    DrawPointMarker(r.dc, p.x, p.y, 4, 4, 0);
    DrawPointMarker(r.dc, p.x, p.y, 4, 4, 1);
    EXPECT_EQ(r.Count(0, 0, 40, 40, RGB(255, 255, 255)), 40 * 40);
  }
}

TEST(PlotMarks, FrameOutlinesTheRectangle) {
  Raster r;
  FramePlotRect(r.dc, 5, 30, 35, 10);
  EXPECT_EQ(GetPixel(r.dc, 5, 20), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(r.dc, 20, 10), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(r.dc, 35, 20), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(r.dc, 20, 30), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(r.dc, 20, 20), RGB(255, 255, 255));
}

}  // namespace
