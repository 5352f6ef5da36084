// The toolbar with a mapped bitmap, separators, wrapping and a drop-down
// button; tooltips relayed from mouse moves; image lists.
#include <cstring>

#include "controls_test_support.h"
#include "win/win_gdi.h"
#include "win/win_resources.h"

namespace {

// Command ids, checked against WM_COMMAND ids, TBN_DROPDOWN items and the tooltip texts.
constexpr int kOpen = 2701, kScale = 2702, kMode = 2718, kCheck = 2709;

// A fixed handle used only as the key the strip bitmap is registered under and removed by in
// TearDown.
HMODULE Module() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7C000000)); }

// A strip of three 16x16 images: red, green, blue squares on light grey
// with a black outline (grey and black are mapped to the system colours).
void AddStrip() {
  win::resources::BitmapResource bmp;
  bmp.width = 48;
  bmp.height = 16;
  const COLORREF inks[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      // k picks the image in the strip; lx is the column within it. For example, x = 18 gives k =
      // 1 and lx = 2, the outline's left edge of the green square.
      int k = x / 16, lx = x % 16;
      // edge alone also holds outside the square, for example lx = 0 on row 2, so the bounds test
      // below limits the outline to columns and rows 2 through 13.
      bool edge = lx == 2 || lx == 13 || y == 2 || y == 13;
      bool inside = lx > 2 && lx < 13 && y > 2 && y < 13;
      bmp.pixels.push_back(edge && lx >= 2 && lx <= 13 && y >= 2 && y <= 13 ? RGB(0, 0, 0)
                           : inside ? inks[k]
                                    : RGB(192, 192, 192));
    }
  // Registered as 686, the id CreateMappedBitmap asks for below.
  win::resources::AddBitmap(Module(), 686, bmp);
}

class ToolbarTest : public ControlParentTest {
 protected:
  // Drops the strip so that the next test's AddStrip registers it afresh.
  void TearDown() override {
    win::resources::RemoveModule(Module());
    ControlParentTest::TearDown();
  }
  HWND MakeToolbar(DWORD style) {
    AddStrip();
    HWND tb = Child(TOOLBARCLASSNAMEA, style | CCS_TOP, 0, 0, 0, 0, 80);
    // Sent before any button is added, so TB_ADDBUTTONSA reads the entries at this size.
    SendMessageA(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(tb, TB_SETANCHORHIGHLIGHT, TRUE, 0);
    SendMessageA(tb, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
    // With 16x16 images in 24x22 buttons, an image sits (24-16)/2 = 4 pixels right and (22-16)/2 =
    // 3 pixels down from its button's corner; the pixel checks rely on these offsets.
    SendMessageA(tb, TB_SETBUTTONSIZE, 0, MAKELONG(24, 22));
    // With no map the standard one applies: the outline's black becomes COLOR_BTNTEXT and the
    // light grey becomes COLOR_BTNFACE.
    HBITMAP strip = CreateMappedBitmap(reinterpret_cast<HINSTANCE>(Module()), 686, 0, nullptr, 0);
    EXPECT_NE(strip, nullptr);
    TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(strip)};
    // Three images from one strip, the first at index 0.
    EXPECT_EQ(SendMessageA(tb, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&ab)), 0);
    // 20 bytes an entry, as callers allocate them.
    std::vector<unsigned char> raw(5 * 20, 0);
    TBBUTTON* b = reinterpret_cast<TBBUTTON*>(raw.data());
    // Fields in order: image index, command, state, style. The separator has command 0, and kMode
    // uses the green image 1... kMode uses the blue image 2.
    b[0] = TBBUTTON{0, kOpen, TBSTATE_ENABLED | TBSTATE_WRAP, TBSTYLE_BUTTON, {0, 0}, 0, 0};
    b[1] = TBBUTTON{0, 0, TBSTATE_WRAP, TBSTYLE_SEP, {0, 0}, 0, 0};
    b[2] = TBBUTTON{1, kScale, TBSTATE_ENABLED | TBSTATE_WRAP, TBSTYLE_BUTTON, {0, 0}, 0, 0};
    b[3] = TBBUTTON{2, kMode, TBSTATE_ENABLED | TBSTATE_WRAP, TBSTYLE_DROPDOWN, {0, 0}, 0, 0};
    b[4] = TBBUTTON{0, kCheck, TBSTATE_ENABLED, TBSTYLE_CHECK, {0, 0}, 0, 0};
    // Clears every WRAP bit so the bar starts as one row; the wrap test sets the bit again on
    // kScale.
    for (int i = 0; i < 5; ++i) b[i].fsState &= static_cast<BYTE>(~TBSTATE_WRAP);  // one row here
    EXPECT_TRUE(SendMessageA(tb, TB_ADDBUTTONSA, 5, reinterpret_cast<LPARAM>(raw.data())));
    // Gives the drop-down button a separate arrow part, which adds 14 pixels to its width.
    SendMessageA(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    SendMessageA(tb, TB_AUTOSIZE, 0, 0);
    // The strip is deleted before painting, so the pixel checks below only pass if the toolbar
    // keeps its own copy of the images.
    DeleteObject(strip);
    return tb;
  }
};

}  // namespace

TEST_F(ToolbarTest, ButtonsCommandsDropDownAndStates) {
  HWND tb = MakeToolbar(TBSTYLE_FLAT);
  EXPECT_EQ(SendMessageA(tb, TB_BUTTONCOUNT, 0, 0), 5);
  SIZE max{};
  EXPECT_TRUE(SendMessageA(tb, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&max)));
  // 24 + 8 + 24 + 38 + 24 = 118 pixels for open, separator, scale, mode with arrow, and check.
  EXPECT_EQ(max.cx, 24 + 8 + 24 + (24 + 14) + 24);  // the drop-down button carries its arrow
  EXPECT_EQ(max.cy, 2 + 22);
  RECT wr{};
  GetWindowRect(tb, &wr);
  RECT pc{};
  GetClientRect(parent, &pc);
  // TB_AUTOSIZE with CCS_TOP stretches the bar across the parent's client width.
  EXPECT_EQ(wr.right - wr.left, pc.right);  // autosized to the parent's width

  RECT r{};
  // Index 2 is the kScale button, because the separator occupies index 1.
  ASSERT_TRUE(SendMessageA(tb, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
  win::script::Click(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  auto commands = Seen(WM_COMMAND, BN_CLICKED);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].id, kScale);

  // The arrow of the drop-down button asks for its menu instead.
  seen.clear();
  int dropped = 0;
  // Returning TBDDRET_NODEFAULT keeps the arrow from also acting as a button press.
  onNotify = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TBN_DROPDOWN) {
      dropped = reinterpret_cast<NMTOOLBARA*>(hdr)->iItem;
      return TBDDRET_NODEFAULT;
    }
    return 0;
  };
  ASSERT_TRUE(SendMessageA(tb, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)));
  // Five pixels in from the right edge lands in the 14-pixel arrow part.
  win::script::Click(tb, r.right - 5, (r.top + r.bottom) / 2);
  EXPECT_EQ(dropped, kMode);
  EXPECT_TRUE(Seen(WM_COMMAND, BN_CLICKED).empty());
  win::script::Click(tb, r.left + 5, (r.top + r.bottom) / 2);
  EXPECT_EQ(Seen(WM_COMMAND, BN_CLICKED).size(), 1u);  // the face is a plain button

  // Disabled buttons do nothing; check buttons toggle.
  seen.clear();
  // TB_ENABLEBUTTON takes a command id, while TB_GETITEMRECT takes an index; kOpen is index 0.
  EXPECT_TRUE(SendMessageA(tb, TB_ENABLEBUTTON, kOpen, MAKELONG(FALSE, 0)));
  EXPECT_FALSE(SendMessageA(tb, TB_ISBUTTONENABLED, kOpen, 0));
  ASSERT_TRUE(SendMessageA(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)));
  win::script::Click(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // No message at all reaches the parent from the disabled button, not even a WM_COMMAND.
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(SendMessageA(tb, TB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r)));
  win::script::Click(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_TRUE(SendMessageA(tb, TB_ISBUTTONCHECKED, kCheck, 0));
  EXPECT_TRUE(SendMessageA(tb, TB_CHECKBUTTON, kCheck, MAKELONG(FALSE, 0)));
  EXPECT_FALSE(SendMessageA(tb, TB_ISBUTTONCHECKED, kCheck, 0));
  // An unknown command id gives FALSE here and -1 from TB_GETSTATE.
  EXPECT_FALSE(SendMessageA(tb, TB_ENABLEBUTTON, 9999, MAKELONG(TRUE, 0)));
  EXPECT_EQ(SendMessageA(tb, TB_GETSTATE, 9999, 0), -1);

  // The mapped bitmap's grey became the face colour; the red square shows.
  win::script::PumpUntilIdle();
  ASSERT_TRUE(SendMessageA(tb, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));  // image 1: green
  // Offset 8 lies inside the square, offset 2 is its outline column, and offset 0 lies outside the
  // square on the grey, now mapped to the face colour.
  int ix = r.left + (24 - 16) / 2, iy = r.top + (22 - 16) / 2;
  EXPECT_EQ(win::script::WindowPixel(tb, ix + 8, iy + 8), RGB(0, 255, 0));
  EXPECT_EQ(win::script::WindowPixel(tb, ix + 2, iy + 8), GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(win::script::WindowPixel(tb, ix + 0, iy + 0), GetSysColor(COLOR_BTNFACE));
  // Writes the painted bar to a file.
  EXPECT_TRUE(win::script::SaveWindowPng(tb, "C:\\TEMP\\toolbar.png"));

  // Reading, deleting and inserting a button.
  TBBUTTON got{};
  // Reads by index, and the copy in got is reinserted unchanged below.
  EXPECT_TRUE(SendMessageA(tb, TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.idCommand, kMode);
  EXPECT_TRUE(SendMessageA(tb, TB_DELETEBUTTON, 3, 0));
  EXPECT_EQ(SendMessageA(tb, TB_COMMANDTOINDEX, kMode, 0), -1);
  EXPECT_TRUE(SendMessageA(tb, TB_INSERTBUTTONA, 3, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(SendMessageA(tb, TB_COMMANDTOINDEX, kMode, 0), 3);
  // Index 7 is beyond the five buttons.
  EXPECT_FALSE(SendMessageA(tb, TB_DELETEBUTTON, 7, 0));
  EXPECT_FALSE(SendMessageA(tb, TB_GETBUTTON, 7, reinterpret_cast<LPARAM>(&got)));
}

TEST_F(ToolbarTest, WrapStatesMakeRowsAndWrapableBarsWrapToTheirParent) {
  HWND tb = MakeToolbar(0);
  // The WRAP state on kScale (index 2) ends the row after it, so a second row adds another 22
  // pixels of height.
  EXPECT_TRUE(SendMessageA(tb, TB_SETSTATE, kScale, TBSTATE_ENABLED | TBSTATE_WRAP));
  SIZE max{};
  SendMessageA(tb, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&max));
  EXPECT_EQ(max.cy, 2 + 22 + 22);
  EXPECT_EQ(SendMessageA(tb, TB_GETROWS, 0, 0), 2);
  // Destroyed first because the next toolbar is made in the same parent with the same id.
  DestroyWindow(tb);

  // An 80-pixel parent is narrower than the 118-pixel row, so a wrapable bar needs at least two
  // rows to fit.
  MoveWindow(parent, 0, 0, 80, 200, TRUE);
  HWND wrap = MakeToolbar(TBSTYLE_WRAPABLE);
  RECT pc{};
  GetClientRect(parent, &pc);
  SendMessageA(wrap, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&max));
  EXPECT_LE(max.cx, pc.right);
  EXPECT_GE(SendMessageA(wrap, TB_GETROWS, 0, 0), 2);
}

TEST_F(ToolbarTest, ToolTipsShowAfterTheDelayAndAskForCallbackTexts) {
  HWND tb = MakeToolbar(TBSTYLE_TOOLTIPS);
  HWND tips = reinterpret_cast<HWND>(SendMessageA(tb, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  // One tool for each button; the separator gets none.
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 4);  // not the separator
  onNotify = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TTN_GETDISPINFOA) {
      auto* di = reinterpret_cast<NMTTDISPINFOA*>(hdr);
      // idFrom is the button's command id, so kScale's tip reads "Button 2702".
      std::snprintf(di->szText, sizeof di->szText, "Button %d", static_cast<int>(hdr->idFrom));
    }
    return 0;
  };
  RECT r{};
  SendMessageA(tb, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  win::script::MouseMove(tb, r.left + 3, r.top + 3);
  EXPECT_FALSE(IsWindowVisible(tips));
  // Before the clock moves the tip stays hidden; 600 ms is enough for it to appear.
  win::script::AdvanceClock(600);
  EXPECT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(win::script::Text(tips), "Button 2702");
  // The text is asked for exactly once while the tip shows.
  EXPECT_EQ(Seen(WM_NOTIFY, TTN_GETDISPINFOA).size(), 1u);
  win::script::MouseDown(tb, r.left + 3, r.top + 3);  // a click pops the tip
  EXPECT_FALSE(IsWindowVisible(tips));
  win::script::MouseUp(tb, r.left + 3, r.top + 3);
  // A deactivated control shows nothing.
  SendMessageA(tips, TTM_ACTIVATE, FALSE, 0);
  SendMessageA(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  win::script::MouseMove(tb, r.left + 3, r.top + 3);
  win::script::AdvanceClock(600);
  EXPECT_FALSE(IsWindowVisible(tips));
  DestroyWindow(tb);
  // The toolbar's tooltip window is destroyed together with the toolbar.
  EXPECT_FALSE(IsWindow(tips));
}

TEST_F(ToolbarTest, ToolTipToolsAddDeleteAndStaticTexts) {
  HWND owner = Child("Static", SS_NOTIFY, 10, 100, 100, 40, 90);
  // A standalone tooltip owned by the parent, with its tools added by hand instead of by a
  // toolbar.
  HWND tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                              0, 0, parent, nullptr, nullptr, nullptr);
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = owner;
  ti.uId = 1;
  // Tool rects are in the owner's client coordinates; the two tools split the static control into
  // halves.
  ti.rect = RECT{0, 0, 50, 40};
  char text[] = "Full Scale (Horizontal and Vertical)";
  ti.lpszText = text;
  EXPECT_TRUE(SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  ti.uId = 2;
  ti.rect = RECT{50, 0, 100, 40};
  char second[] = "Previous Scaling";
  ti.lpszText = second;
  EXPECT_TRUE(SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
  // Relayed moves over the second tool show its text.
  MSG m{owner, WM_MOUSEMOVE, 0, MAKELPARAM(70, 10), 0, {}};
  SendMessageA(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  win::script::AdvanceClock(600);
  EXPECT_TRUE(IsWindowVisible(tips));
  EXPECT_EQ(win::script::Text(tips), "Previous Scaling");
  // Deleting the shown tool hides it; deleting a missing one is harmless.
  EXPECT_EQ(SendMessageA(tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti)), 0);
  EXPECT_FALSE(IsWindowVisible(tips));
  EXPECT_EQ(SendMessageA(tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti)), 0);
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
  TOOLINFOA bad{};
  // A cbSize of 4 is too small for a TOOLINFOA, so the tool is refused, as is a null pointer.
  bad.cbSize = 4;
  EXPECT_FALSE(SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&bad)));
  EXPECT_FALSE(SendMessageA(tips, TTM_ADDTOOLA, 0, 0));
  DestroyWindow(tips);
}

// An image is drawn as SetPixel would draw it pixel by pixel, its masked
// pixels left alone: under a clip with a hole, a moved origin, a scaling
// map mode and partly off the bitmap.
TEST(ImageLists, DrawSetsThePixelsSetPixelWould) {
  constexpr int kSize = 12;
  HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, 1, 1);
  ASSERT_NE(list, nullptr);
  std::vector<BYTE> bits(kSize * kSize * 4, 0);
  // Pixels where (x + y) % 5 == 0 get the magenta key and become masked; all others get distinct
  // colours.
  auto colourAt = [](int x, int y) { return (x + y) % 5 == 0 ? RGB(255, 0, 255) : RGB(20 * x, 20 * y, 7 * (x ^ y)); };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Stored as 32-bit blue, green, red with the fourth byte left 0.
      BYTE* p = &bits[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
      const COLORREF c = colourAt(x, y);
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  HBITMAP image = CreateBitmap(kSize, kSize, 1, 32, bits.data());
  // The whole 12x12 bitmap becomes one image at index 0.
  ASSERT_EQ(ImageList_AddMasked(list, image, RGB(255, 0, 255)), 0);
  struct Case {
    const char* name;
    int x, y;
    bool clip, moved, scaled;
  };
  // "off the bitmap" at (14, -5) puts parts of the image outside the 20x16 target.
  for (const Case& k : {Case{"plain", 3, 4, false, false, false}, Case{"clip with a hole", 2, 2, true, false, false},
                        Case{"moved origin", -4, 1, false, true, false}, Case{"scaled", 1, 1, true, false, true},
                        Case{"off the bitmap", 14, -5, true, true, false}}) {
    SCOPED_TRACE(k.name);
    // dcs[0] receives ImageList_Draw and dcs[1] the reference SetPixel calls; both are set up
    // identically.
    HDC dcs[2];
    HBITMAP targets[2];
    for (int i = 0; i < 2; ++i) {
      dcs[i] = CreateCompatibleDC(nullptr);
      targets[i] = CreateBitmap(20, 16, 1, 32, nullptr);
      SelectObject(dcs[i], targets[i]);
      RECT all{0, 0, 20, 16};
      FillRect(dcs[i], &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      if (k.clip) {
        HRGN outer = CreateRectRgn(1, 2, 17, 15);
        HRGN hole = CreateRectRgn(5, 6, 9, 9);
        // The clip is the outer rect minus the hole, so pixels inside the hole must stay white on
        // both DCs.
        CombineRgn(outer, outer, hole, RGN_DIFF);
        SelectClipRgn(dcs[i], outer);
        DeleteObject(outer);
        DeleteObject(hole);
      }
      if (k.moved) SetViewportOrgEx(dcs[i], 3, -2, nullptr);
      if (k.scaled) {
        // Window extent 3 against viewport extents 4 and 2 scales x by 4/3 and y by 2/3, so
        // logical pixels cover several device pixels or none.
        SetMapMode(dcs[i], MM_ANISOTROPIC);
        SetWindowExtEx(dcs[i], 3, 3, nullptr);
        SetViewportExtEx(dcs[i], 4, 2, nullptr);
      }
    }
    EXPECT_TRUE(ImageList_Draw(list, 0, dcs[0], k.x, k.y, ILD_TRANSPARENT));
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (colourAt(x, y) != RGB(255, 0, 255)) SetPixel(dcs[1], k.x + x, k.y + y, colourAt(x, y));
    for (int i = 0; i < 2; ++i) {
      // Resets the mapping, origin and clip so GetPixel reads device pixels one to one over the
      // whole bitmap.
      SetMapMode(dcs[i], MM_TEXT);
      SetViewportOrgEx(dcs[i], 0, 0, nullptr);
      SelectClipRgn(dcs[i], nullptr);
    }
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(GetPixel(dcs[0], x, y), GetPixel(dcs[1], x, y)) << x << "," << y;
    for (int i = 0; i < 2; ++i) {
      DeleteDC(dcs[i]);
      DeleteObject(targets[i]);
    }
  }
  DeleteObject(image);
  EXPECT_TRUE(ImageList_Destroy(list));
}

TEST(ImageLists, StripsMasksAndBadHandles) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4);
  ASSERT_NE(list, nullptr);
  std::vector<BYTE> bits(32 * 16 * 4, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      BYTE* p = &bits[(static_cast<size_t>(y) * 32 + static_cast<size_t>(x)) * 4];
      // The first 4 columns of each 16-pixel image are magenta (blue 255, red 255); the rest are
      // red.
      bool magenta = x % 16 < 4;
      p[0] = magenta ? 255 : 0;
      p[1] = 0;
      p[2] = 255;
    }
  HBITMAP bmp = CreateBitmap(32, 16, 1, 32, bits.data());
  // A 32-pixel strip gives two 16-pixel images, the first at index 0.
  EXPECT_EQ(ImageList_AddMasked(list, bmp, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(20, 20, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  RECT all{0, 0, 20, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Image 1's pixel (1, 1) is magenta and is therefore skipped, leaving the white fill; its pixel
  // (8, 8) is red.
  EXPECT_TRUE(ImageList_Draw(list, 1, dc, 2, 2, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(dc, 2 + 1, 2 + 1), RGB(255, 255, 255));  // masked out
  EXPECT_EQ(GetPixel(dc, 2 + 8, 2 + 8), RGB(255, 0, 0));
  // Index 2 is beyond the two images.
  EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  // Removing index 0 leaves only the former image 1.
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  DeleteObject(bmp);
  EXPECT_TRUE(ImageList_Destroy(list));
  // A second destroy finds no entry for the handle.
  EXPECT_FALSE(ImageList_Destroy(list));
  // A destroyed handle fails lookup, so Add gives -1 before it reads any bitmap.
  EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1);
  // No resource is registered under a null instance, so no bitmap is made.
  EXPECT_EQ(CreateMappedBitmap(nullptr, 12345, 0, nullptr, 0), nullptr);
}
