// Icons from LoadIconA drawn through DrawIcon and DrawIconEx, checked
// pixel by pixel.
#include <vector>

#include "gdi_test_support.h"
#include "win/win_icons.h"
#include "win/win_resources.h"
#include "win/win_user.h"

namespace {

constexpr COLORREF kIconWhite = RGB(255, 255, 255), kIconBlack = RGB(0, 0, 0), kIconRed = RGB(200, 0, 0),
                   kIconBlue = RGB(0, 0, 180), kIconGreen = RGB(0, 160, 0);
constexpr COLORREF kIconClear = win::resources::kIconClear;

class GdiIconTest : public GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    // A 4 x 4 icon: a red top row, a blue left column, one clear pixel
    // inside, the rest green.
    win::resources::IconResource icon{4, 4, {}};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        icon.pixels.push_back(y == 0 ? kIconRed : x == 0 ? kIconBlue : (x == 2 && y == 2) ? kIconClear : kIconGreen);
    win::resources::AddIcon(Module(), 900, icon);
    win::resources::AddIcon(Module(), 901, {16, 16, {}});  // a size without a picture
  }
  void TearDown() override {
    win::resources::RemoveModule(Module());
    GdiTest::TearDown();
  }
  static HMODULE Module() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7B000000)); }
  static HICON Icon(int id) { return LoadIconA(Module(), MAKEINTRESOURCEA(id)); }
};

// What each pixel of the 4 x 4 icon gives under each kind of drawing.
TEST_F(GdiIconTest, NormalImageAndMaskDrawingOfEveryPixel) {
  struct Case {
    UINT flags;
    COLORREF clear, red, blue, green;
  } cases[] = {
      {DI_NORMAL, kIconWhite, kIconRed, kIconBlue, kIconGreen},  // clear pixels leave the background
      {DI_IMAGE, kIconBlack, kIconRed, kIconBlue, kIconGreen},
      {DI_MASK, kIconWhite, kIconBlack, kIconBlack, kIconBlack},
  };
  HICON icon = Icon(900);
  ASSERT_NE(icon, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    RasterCanvas canvas(10, 10);
    ASSERT_TRUE(DrawIconEx(canvas.dc, 3, 2, icon, 0, 0, 0, nullptr, c.flags));
    EXPECT_EQ(canvas.At(3, 2), c.red);
    EXPECT_EQ(canvas.At(6, 2), c.red);
    EXPECT_EQ(canvas.At(3, 5), c.blue);
    EXPECT_EQ(canvas.At(4, 3), c.green);
    EXPECT_EQ(canvas.At(5, 4), c.clear);
    EXPECT_EQ(canvas.At(6, 5), c.green);
    // Nothing outside the icon's own 4 x 4.
    EXPECT_EQ(canvas.At(2, 2), kIconWhite);
    EXPECT_EQ(canvas.At(7, 2), kIconWhite);
    EXPECT_EQ(canvas.At(3, 6), kIconWhite);
    EXPECT_EQ(canvas.At(3, 1), kIconWhite);
  }
}

// DrawIcon takes the system icon size (32 x 32): each pixel of the 4 x 4
// picture becomes an 8 x 8 block; DrawIconEx stretches to what it is given.
TEST_F(GdiIconTest, IconsStretchToTheSystemSizeOrTheGivenOne) {
  HICON icon = Icon(900);
  RasterCanvas big(40, 40);
  ASSERT_TRUE(DrawIcon(big.dc, 0, 0, icon));
  EXPECT_EQ(big.Count(0, 0, 32, 8, kIconRed), 32 * 8);
  EXPECT_EQ(big.Count(0, 8, 8, 32, kIconBlue), 8 * 24);
  EXPECT_EQ(big.Count(16, 16, 24, 24, kIconWhite), 64);  // the clear pixel
  EXPECT_EQ(big.Count(8, 8, 32, 32, kIconGreen), 24 * 24 - 64);
  EXPECT_EQ(big.Count(32, 0, 40, 40, kIconWhite), 8 * 40);

  RasterCanvas wide(20, 10);
  ASSERT_TRUE(DrawIconEx(wide.dc, 0, 0, icon, 8, 2, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(wide.Count(0, 0, 8, 1, kIconRed), 8);
  EXPECT_EQ(wide.Count(0, 1, 2, 2, kIconBlue), 2);
  // The second row is the picture's third, with its clear pixel.
  EXPECT_EQ(wide.Count(2, 1, 8, 2, kIconGreen), 4);
  EXPECT_EQ(wide.Count(4, 1, 6, 2, kIconWhite), 2);
  EXPECT_EQ(wide.Count(0, 2, 20, 10, kIconWhite), 20 * 8);
}

// A background brush fills the icon's rectangle first: clear pixels show it.
TEST_F(GdiIconTest, ABackgroundBrushShowsThroughClearPixels) {
  RasterCanvas canvas(10, 10);
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, Icon(900), 0, 0, 0, yellow, DI_NORMAL));
  EXPECT_EQ(canvas.At(2, 2), RGB(255, 255, 0));
  EXPECT_EQ(canvas.At(1, 1), kIconGreen);
  EXPECT_EQ(canvas.At(4, 0), kIconWhite);
  DeleteObject(yellow);
}

TEST_F(GdiIconTest, WhatCannotBeDrawnIsRefusedAndAPicturelessIconDrawsNothing) {
  RasterCanvas canvas(40, 40);
  EXPECT_FALSE(DrawIcon(canvas.dc, 0, 0, nullptr));
  EXPECT_FALSE(DrawIcon(canvas.dc, 0, 0, LoadCursorA(nullptr, IDC_ARROW)));  // a cursor, not an icon
  EXPECT_FALSE(DrawIcon(nullptr, 0, 0, Icon(900)));
  EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, Icon(900), 0, 0, 0, nullptr, 0));
  EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, Icon(900), -4, 4, 0, nullptr, DI_NORMAL));
  EXPECT_TRUE(DrawIcon(canvas.dc, 0, 0, Icon(901)));
  EXPECT_TRUE(DrawIcon(canvas.dc, 0, 0, LoadIconA(nullptr, IDI_APPLICATION)));
  EXPECT_EQ(canvas.Count(0, 0, 40, 40, kIconWhite), 1600);
  // A module that let its icons go leaves a handle that draws nothing.
  HICON icon = Icon(900);
  win::resources::RemoveModule(Module());
  EXPECT_FALSE(DrawIcon(canvas.dc, 0, 0, icon));
}

}  // namespace
