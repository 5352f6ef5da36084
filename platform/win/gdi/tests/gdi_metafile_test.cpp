// Enhanced metafiles: the records a drawing produces, byte images, damaged
// bytes, playback into a raster and record-by-record edits.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gdi_test_support.h"

namespace {

// One enumerated record: its type and a copy of all its nSize bytes, header fields included, so
// tests can read fields after the metafile handle is gone.
struct Rec {
  DWORD type;
  std::vector<uint8_t> bytes;
  template <class T>
  T As() const {
    T v{};
    // Copies at most the record's own length into a zero-initialised T, so a record shorter than T
    // leaves the missing fields zero instead of reading past the copy.
    std::memcpy(&v, bytes.data(), std::min(sizeof(T), bytes.size()));
    return v;
  }
};

// Walks every record with no target DC and no rectangle, appending a copy of each in file order;
// the header comes first and the end record last, as RecordsFollowTheDrawing expects.
std::vector<Rec> Records(HENHMETAFILE emf) {
  std::vector<Rec> out;
  EnumEnhMetaFile(
      nullptr, emf,
      [](HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM p) -> int {
        auto* v = reinterpret_cast<std::vector<Rec>*>(p);
        const auto* b = reinterpret_cast<const uint8_t*>(r);
        // r->nSize counts the whole record from its type field, so this copies the record exactly
        // as stored.
        v->push_back({r->iType, std::vector<uint8_t>(b, b + r->nSize)});
        // A nonzero return keeps the enumeration going; a zero return stops it, as the end of
        // EnumerationCanEditRecordsWhilePlaying shows.
        return 1;
      },
      &out, nullptr);
  return out;
}

// Returns the nth (zero-based) record of the given type, or nullptr when there are fewer. The
// post-decrement runs only when the type matches, so with nth 1 the first match turns nth into 0
// and fails the test, and the second match is returned.
const Rec* Find(const std::vector<Rec>& recs, DWORD type, size_t nth = 0) {
  for (auto& r : recs)
    if (r.type == type && nth-- == 0) return &r;
  return nullptr;
}

std::vector<uint8_t> Bits(HENHMETAFILE emf) {
  // A null buffer asks only for the size in bytes; the second call fills a buffer of exactly that
  // size and must report the same count.
  UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
  std::vector<uint8_t> b(n);
  EXPECT_EQ(GetEnhMetaFileBits(emf, n, b.data()), n);
  return b;
}

// A report-like page: anisotropic 32767 page on a 600 dpi letter reference.
HENHMETAFILE MakePage() {
  // Reference device for the recording; the header test expects a device width of 1280 from a
  // recording made on it.
  HDC ref = CreateCompatibleDC(nullptr);
  // Frame in hundredths of a millimetre: 215.9 by 279.4 mm, a letter sheet.
  RECT frame{0, 0, 21590, 27940};
  // The description is two null-terminated strings plus a closing null, 11 characters in all.
  HDC dc = CreateEnhMetaFileA(ref, nullptr, &frame, "Kelt\0Page\0\0");
  DeleteDC(ref);
  // The anisotropic mapping spreads a 32767-unit logical square over 816 by 1056 viewport units
  // (8.5 by 11 inches at 96 per inch), so x and y scale differently; each of these calls becomes
  // its own record.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetViewportExtEx(dc, 816, 1056, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, 32767, 32767, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, RGB(1, 2, 3));
  SetTextColor(dc, RGB(0, 0, 255));
  // Width 0 asks for a one-pixel pen whatever the mapping.
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, 1000, 1000, nullptr);
  LineTo(dc, 31000, 1000);
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Rectangle(dc, 16000, 16000, 24000, 24000);
  LOGFONTA lf{};
  lf.lfHeight = 1500;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  // Nine characters; the record keeps them with per-character advances in logical units, read
  // further down.
  TextOutA(dc, 2000, 3000, "Sample 12", 9);
  SetPixel(dc, 100, 100, RGB(9, 8, 7));
  // A fresh DC's defaults are stock objects, so selecting them back records selections carrying
  // the stock flag and leaves the created objects free to delete.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldFont);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(font);
  // Closing ends the recording and appends the end record; the returned handle owns the metafile
  // and each test deletes it.
  return CloseEnhMetaFile(dc);
}

class GdiMetafileTest : public GdiTest {};

TEST_F(GdiMetafileTest, RecordsFollowTheDrawing) {
  HENHMETAFILE emf = MakePage();
  ASSERT_NE(emf, nullptr);
  auto recs = Records(emf);
  ASSERT_GE(recs.size(), 10u);
  EXPECT_EQ(recs.front().type, DWORD(EMR_HEADER));
  EXPECT_EQ(recs.back().type, DWORD(EMR_EOF));
  ASSERT_TRUE(Find(recs, EMR_SETWINDOWEXTEX));
  EXPECT_EQ(Find(recs, EMR_SETWINDOWEXTEX)->As<EMRSETEXTEX>().szlExtent.cx, 32767);
  EXPECT_EQ(Find(recs, EMR_SETVIEWPORTEXTEX)->As<EMRSETEXTEX>().szlExtent.cy, 1056);
  EXPECT_EQ(Find(recs, EMR_SETMAPMODE)->As<EMRSETMODE>().iMode, DWORD(MM_ANISOTROPIC));
  EXPECT_EQ(Find(recs, EMR_SETBKMODE)->As<EMRSETMODE>().iMode, DWORD(TRANSPARENT));
  EXPECT_EQ(Find(recs, EMR_SETBKCOLOR)->As<EMRSETCOLOR>().crColor, RGB(1, 2, 3));
  EXPECT_EQ(Find(recs, EMR_SETTEXTCOLOR)->As<EMRSETCOLOR>().crColor, RGB(0, 0, 255));
  // The pen record is 28 bytes: 8 of type and size, 4 of handle index and 16 of LOGPEN (style,
  // width as a POINT, colour).
  auto pen = Find(recs, EMR_CREATEPEN)->As<EMRCREATEPEN>();
  EXPECT_EQ(pen.lopn.lopnColor, RGB(255, 0, 0));
  EXPECT_EQ(pen.emr.nSize, 28u);
  auto brush = Find(recs, EMR_CREATEBRUSHINDIRECT)->As<EMRCREATEBRUSHINDIRECT>();
  EXPECT_EQ(brush.lb.lbColor, RGB(0, 255, 0));
  // Each created object takes its own slot in the metafile's handle table.
  EXPECT_NE(brush.ihBrush, pen.ihPen);
  auto font = Find(recs, EMR_EXTCREATEFONTINDIRECTW)->As<EMREXTCREATEFONTINDIRECTW>();
  EXPECT_EQ(font.elfw.lfHeight, 1500);
  // A font created through the A call is recorded in the wide form, so the face name is UTF-16.
  EXPECT_EQ(font.elfw.lfFaceName[0], u'A');
  EXPECT_EQ(Find(recs, EMR_LINETO)->As<EMRLINETO>().ptlOrigin.x, 31000);
  EXPECT_EQ(Find(recs, EMR_RECTANGLE)->As<EMRRECTANGLE>().rclBox.right, 24000);
  auto px = Find(recs, EMR_SETPIXELV)->As<EMRSETPIXELV>();
  EXPECT_EQ(px.crColor, RGB(9, 8, 7));
  const Rec* text = Find(recs, EMR_EXTTEXTOUTA);
  ASSERT_TRUE(text);
  auto t = text->As<EMREXTTEXTOUTA>();
  EXPECT_EQ(t.emrtext.nChars, 9u);
  EXPECT_EQ(t.emrtext.ptlReference.x, 2000);
  // offString counts from the start of the record, so the text is read straight from the copied
  // bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->bytes.data()) + t.emrtext.offString, 9),
            "Sample 12");
  ASSERT_NE(t.emrtext.offDx, 0u);
  LONG dx0;
  // offDx locates an array of nChars 32-bit advances, also counted from the record start; only the
  // first is read.
  std::memcpy(&dx0, text->bytes.data() + t.emrtext.offDx, 4);
  EXPECT_GT(dx0, 400);  // "S" of a 1500-unit font
  // Selecting the stock objects back is recorded with the stock flag.
  bool stockSelect = false;
  // Any one selection carrying the stock flag is enough; MakePage selects back three.
  for (auto& r : recs)
    if (r.type == EMR_SELECTOBJECT && (r.As<EMRSELECTOBJECT>().ihObject & ENHMETA_STOCK_OBJECT)) stockSelect = true;
  EXPECT_TRUE(stockSelect);
  EXPECT_TRUE(Find(recs, EMR_DELETEOBJECT));
  DeleteEnhMetaFile(emf);
}

TEST_F(GdiMetafileTest, HeaderDescribesTheFile) {
  HENHMETAFILE emf = MakePage();
  ENHMETAHEADER h{};
  // The call returns the number of bytes copied; a full sizeof(h) shows the stored header is at
  // least that long.
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof(h), &h), sizeof(h));
  EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
  EXPECT_EQ(h.nVersion, 0x10000u);
  EXPECT_EQ(h.rclFrame.right, 21590);
  EXPECT_EQ(h.rclFrame.bottom, 27940);
  // nBytes must equal the byte image's length and nRecords the number of records enumeration
  // yields, so the header agrees with the body.
  EXPECT_EQ(h.nBytes, GetEnhMetaFileBits(emf, 0, nullptr));
  EXPECT_EQ(h.nRecords, Records(emf).size());
  EXPECT_GE(h.nHandles, 3);
  EXPECT_EQ(h.szlDevice.cx, 1280);
  EXPECT_EQ(h.nDescription, 11u);  // "Kelt\0Page\0\0"
  char desc[16] = {};
  // The A call returns the description length in characters, 11 here: "Kelt", a null, "Page", a
  // null and the closing null; desc + 5 skips the first string and its null.
  EXPECT_EQ(GetEnhMetaFileDescriptionA(emf, sizeof(desc), desc), 11u);
  EXPECT_STREQ(desc, "Kelt");
  EXPECT_STREQ(desc + 5, "Page");
  EXPECT_GT(h.rclBounds.right, h.rclBounds.left);
  DeleteEnhMetaFile(emf);
}

TEST_F(GdiMetafileTest, BytesRoundTrip) {
  HENHMETAFILE emf = MakePage();
  auto bytes = Bits(emf);
  // A buffer one byte too small is refused with 0.
  EXPECT_EQ(GetEnhMetaFileBits(emf, UINT(bytes.size() - 1), bytes.data()), 0u);
  // Building a metafile from the bytes and reading its bytes back must give the identical image,
  // and so must a memory copy of that.
  HENHMETAFILE copy = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Bits(copy), bytes);
  HENHMETAFILE third = CopyEnhMetaFileA(copy, nullptr);
  EXPECT_EQ(Bits(third), bytes);
  // Through a file.
  HENHMETAFILE filed = CopyEnhMetaFileA(emf, "C:\\TEMP\\page.emf");
  ASSERT_NE(filed, nullptr);
  HENHMETAFILE loaded = GetEnhMetaFileA("C:\\TEMP\\page.emf");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Bits(loaded), bytes);
  // Each of the five handles deletes once; deleting emf a second time fails and the dead handle
  // reports a size of 0.
  for (auto h : {emf, copy, third, filed, loaded}) EXPECT_TRUE(DeleteEnhMetaFile(h));
  EXPECT_FALSE(DeleteEnhMetaFile(emf));
  EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), 0u);
}

// A recording far longer than one of the recorder's blocks (thousands of
// texts, one text longer than a block, a rectangle between them): every
// record comes back once, whole and in drawing order, whichever way the
// bytes are first asked for, and a file written on closing holds the same.
TEST_F(GdiMetafileTest, LongRecordingsComeBackWholeAndInOrder) {
  auto draw = [](const char* file) {
    HDC dc = CreateEnhMetaFileA(nullptr, file, nullptr, "Kelt\0Long\0\0");
    for (int i = 0; i < 6000; ++i) {
      // Step i draws i % 37 copies of one letter, so steps 0, 37, 74 and so on draw empty strings
      // that still make records, as the count of 6001 below requires.
      const std::string text(size_t(i % 37), char('A' + i % 26));
      TextOutA(dc, 100, i, text.data(), int(text.size()));
      // One 20000-character text, then a rectangle, both inside step 2500 and after that step's
      // own text.
      if (i == 2500) {
        const std::string huge(20000, 'h');
        TextOutA(dc, 7, 7, huge.data(), int(huge.size()));
        Rectangle(dc, 1, 2, 30, 40);
      }
    }
    return CloseEnhMetaFile(dc);
  };
  // Three identical recordings, so one can be read first through its header, one first through
  // enumeration and one written to a file on closing, and each path is checked on its own.
  HENHMETAFILE byHeader = draw(nullptr), byRecords = draw(nullptr), filed = draw("C:\\TEMP\\long.emf");
  ASSERT_TRUE(byHeader && byRecords && filed);
  ENHMETAHEADER h{};
  ASSERT_EQ(GetEnhMetaFileHeader(byHeader, sizeof h, &h), sizeof h);
  char desc[16] = {};
  EXPECT_EQ(GetEnhMetaFileDescriptionA(byHeader, sizeof desc, desc), 11u);
  EXPECT_STREQ(desc + 5, "Long");
  const auto recs = Records(byRecords);
  // The number of records enumerated must match the header's count.
  ASSERT_EQ(recs.size(), h.nRecords);
  size_t bytes = 0, texts = 0;
  // Summed record sizes must equal nBytes, so no bytes lie outside some record.
  for (const Rec& r : recs) bytes += r.bytes.size();
  EXPECT_EQ(bytes, h.nBytes);
  // line is the drawing step expected next; each ordinary text was drawn at y equal to its step.
  int line = 0;
  for (const Rec& r : recs) {
    if (r.type != EMR_EXTTEXTOUTA) continue;
    const auto t = r.As<EMREXTTEXTOUTA>();
    const std::string got(reinterpret_cast<const char*>(r.bytes.data()) + t.emrtext.offString, t.emrtext.nChars);
    ++texts;
    // Only the huge text is drawn at x 7, so this picks it out from the 6000 drawn at x 100.
    if (t.emrtext.ptlReference.x == 7) {
      EXPECT_EQ(got, std::string(20000, 'h'));
      // Texts 0 through 2500 precede it, so line has reached 2501.
      EXPECT_EQ(line, 2501);
      continue;
    }
    ASSERT_EQ(t.emrtext.ptlReference.y, line) << "a record lost, doubled or out of order";
    EXPECT_EQ(got, std::string(size_t(line % 37), char('A' + line % 26)));
    ++line;
  }
  // 6000 step texts plus the huge one.
  EXPECT_EQ(texts, 6001u);
  ASSERT_NE(Find(recs, EMR_RECTANGLE), nullptr);
  // The image asked for first through the header must equal the other two, including the file
  // written when closing.
  const auto whole = Bits(byHeader);
  ASSERT_EQ(whole.size(), h.nBytes);
  EXPECT_EQ(Bits(byRecords), whole);
  EXPECT_EQ(Bits(filed), whole);
  HENHMETAFILE loaded = GetEnhMetaFileA("C:\\TEMP\\long.emf");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Bits(loaded), whole);
  for (auto e : {byHeader, byRecords, filed, loaded}) EXPECT_TRUE(DeleteEnhMetaFile(e));
}

TEST_F(GdiMetafileTest, DamagedBytesAreRefused) {
  HENHMETAFILE emf = MakePage();
  const auto good = Bits(emf);
  DeleteEnhMetaFile(emf);
  // Writes a 32-bit value at a byte offset of the image.
  auto put32 = [](std::vector<uint8_t>& b, size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The header record's size sits at offset 4, so this is where the first record after the header
  // starts.
  const size_t firstRecord = [&] { DWORD n; std::memcpy(&n, good.data() + 4, 4); return size_t(n); }();
  // Header offsets used: 0 record type, 40 signature, 48 total bytes, 52 record count, 60
  // description length; firstRecord + 4 is the size of the first record after the header, and the
  // end record here is 20 bytes, so size minus 20 is its type.
  const std::vector<Case> cases = {
      {"truncated", [](auto& b) { b.resize(b.size() - 4); }},
      {"only header", [&](auto& b) { b.resize(firstRecord); }},
      {"signature", [&](auto& b) { put32(b, 40, 0x12345678); }},
      {"header type", [&](auto& b) { put32(b, 0, EMR_EOF); }},
      {"total bytes too big", [&](auto& b) { put32(b, 48, DWORD(b.size() + 8)); }},
      {"record count", [&](auto& b) { put32(b, 52, 3); }},
      {"record size zero", [&](auto& b) { put32(b, firstRecord + 4, 0); }},
      {"record size odd", [&](auto& b) { put32(b, firstRecord + 4, 13); }},
      {"record size past end", [&](auto& b) { put32(b, firstRecord + 4, 0x7FFFFFF0); }},
      {"no end record", [&](auto& b) { put32(b, b.size() - 20, EMR_SETBKMODE); }},
      {"description outside", [&](auto& b) { put32(b, 60, 0x100000); }},
      {"empty", [](auto& b) { b.clear(); }},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    // Each kind of damage on its own must be refused with a null handle.
    EXPECT_EQ(SetEnhMetaFileBits(UINT(bytes.size()), bytes.data()), nullptr) << c.what;
  }
  // A null buffer with a nonzero size is refused too.
  EXPECT_EQ(SetEnhMetaFileBits(100, nullptr), nullptr);
  // Random damage: refused or accepted, then played without harm.
  std::mt19937 rng(7);
  RasterCanvas canvas(80, 100);
  RECT where{0, 0, 80, 100};
  for (int i = 0; i < 300; ++i) {
    auto bytes = good;
    // Four bytes anywhere, header or records, are overwritten; some results still pass the checks
    // and get played.
    for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] = uint8_t(rng());
    if (HENHMETAFILE h = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data())) {
      // The playback result is not checked; the loop only requires that playing an accepted image
      // returns.
      PlayEnhMetaFile(canvas.dc, h, &where);
      DeleteEnhMetaFile(h);
    }
  }
}

TEST_F(GdiMetafileTest, PlaybackMapsTheFrameOntoTheRectangle) {
  HENHMETAFILE emf = MakePage();
  RasterCanvas c(216, 280);  // one pixel a millimetre
  RECT where{0, 0, 216, 280};
  // The frame, 215.9 by 279.4 mm, is stretched onto this 216 by 280 rectangle, hence about one
  // pixel per millimetre.
  ASSERT_TRUE(PlayEnhMetaFile(c.dc, emf, &where));
  // Logical page 32767 wide over 816 reference pixels = 216 mm: the filled
  // rectangle 16000..24000 lies at about 105..158 mm across, 137..205 mm down.
  EXPECT_EQ(c.At(130, 170), RGB(0, 255, 0));
  // Points left of, right of and above the rectangle stay white.
  EXPECT_EQ(c.At(100, 170), RGB(255, 255, 255));
  EXPECT_EQ(c.At(165, 170), RGB(255, 255, 255));
  EXPECT_EQ(c.At(130, 130), RGB(255, 255, 255));
  // The red line at logical y 1000 (about 6.6 mm).
  int red = 0;
  // Exactly one red pixel in rows 4 to 9 of column 100 shows the zero-width pen stays one pixel
  // thick when scaled.
  for (int y = 4; y < 10; ++y) red += c.At(100, y) == RGB(255, 0, 0);
  EXPECT_EQ(red, 1);
  // Text drawn in blue near its reference point.
  int blue = 0;
  // The text's reference point, logical (2000, 3000), lies about 13 pixels across (2000 / 32767 *
  // 216); this window counts pixels that are mostly blue, as the text colour gives.
  for (int y = 20; y < 45; ++y)
    for (int x = 10; x < 120; ++x) {
      COLORREF p = c.At(x, y);
      blue += GetBValue(p) > 128 && GetRValue(p) < 128;
    }
  EXPECT_GT(blue, 10);
  // The target's state is as it was.
  EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
  DeleteEnhMetaFile(emf);
}

// A page played into a rectangle of another shape (a square page onto a
// portrait sheet) is stretched as a whole: its text keeps to its recorded
// advances and its glyphs narrow with them, so letters do not run into
// each other.
TEST_F(GdiMetafileTest, TextPlayedIntoAnotherShapeNarrowsWithItsAdvances) {
  HDC ref = CreateCompatibleDC(nullptr);
  RECT frame{0, 0, 10000, 10000};
  // A 100 mm square frame and no description.
  HDC dc = CreateEnhMetaFileA(ref, nullptr, &frame, nullptr);
  DeleteDC(ref);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 32767, 32767, nullptr);
  SetViewportExtEx(dc, 378, 378, nullptr);  // 10 cm at 96 dpi
  SetBkMode(dc, TRANSPARENT);
  LOGFONTA lf{};
  // A negative height asks for a character height of 4000 logical units, about 49 pixels once
  // 32767 units span 400 pixels.
  lf.lfHeight = -4000;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  // "MWM" falls in rows about 24 to 73 of the square play and "Plots" about 146 to 195, so each
  // band below holds one line.
  TextOutA(dc, 1000, 2000, "MWM", 3);  // recorded with the advances of this mapping
  TextOutA(dc, 1000, 12000, "Plots", 5);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);

  // Bounding box of non-white pixels plus the number of columns holding any; the sentinels leave
  // right below left when a band has no ink.
  struct Ink {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, columns = 0;
  };
  // Scans columns 0 to w - 1 over rows top to bottom - 1.
  auto ink = [](const RasterCanvas& c, int w, int top, int bottom) {
    Ink k;
    for (int x = 0; x < w; ++x) {
      bool any = false;
      for (int y = top; y < bottom; ++y)
        if (c.At(x, y) != RGB(255, 255, 255)) {
          any = true;
          k.top = std::min(k.top, y);
          k.bottom = std::max(k.bottom, y);
        }
      if (!any) continue;
      ++k.columns;
      k.left = std::min(k.left, x);
      k.right = std::max(k.right, x);
    }
    return k;
  };
  RasterCanvas square(400, 400), narrow(240, 400);
  // Both rectangles are 400 high, but squeezed is 240 wide, 0.6 of the square's width.
  RECT whole{0, 0, 400, 400}, squeezed{0, 0, 240, 400};
  ASSERT_TRUE(PlayEnhMetaFile(square.dc, emf, &whole));
  ASSERT_TRUE(PlayEnhMetaFile(narrow.dc, emf, &squeezed));
  // Band 0..120 holds "MWM", band 120..300 holds "Plots".
  for (const auto& [top, bottom] : {std::pair{0, 120}, std::pair{120, 300}}) {
    SCOPED_TRACE(top);
    const Ink a = ink(square, 400, top, bottom), b = ink(narrow, 240, top, bottom);
    // Fails when the band held no ink in the square play.
    ASSERT_GT(a.right, a.left);
    // The line is as wide as the rectangle makes it, and as high as before.
    const double ratio = double(b.right - b.left + 1) / (a.right - a.left + 1);
    EXPECT_NEAR(ratio, 0.6, 0.05);
    // Heights may differ by at most 2 pixels, since only width was squeezed.
    EXPECT_NEAR(b.bottom - b.top, a.bottom - a.top, 2);
    // Inked columns keep their share of the line: glyphs overlapping their
    // neighbours would fill the gaps between them.
    EXPECT_NEAR(double(b.columns) / (b.right - b.left + 1), double(a.columns) / (a.right - a.left + 1), 0.08);
  }
  DeleteEnhMetaFile(emf);
}

TEST_F(GdiMetafileTest, EnumerationCanEditRecordsWhilePlaying) {
  HENHMETAFILE emf = MakePage();
  RasterCanvas c(216, 280);
  RECT where{0, 0, 216, 280};
  struct Seen { int backgrounds = 0; };
  Seen seen;
  // Called once per record with the target DC, the playback handle table and its n handles;
  // enumeration with a DC does not play records, so the callback plays each one itself.
  auto proc = [](HDC hdc, HANDLETABLE* table, const ENHMETARECORD* r, int n, LPARAM p) -> int {
    auto* s = reinterpret_cast<Seen*>(p);
    // Returning 1 without playing skips the record, so the recorded background colour never
    // reaches the target.
    if (r->iType == EMR_SETBKCOLOR) { ++s->backgrounds; return 1; }  // dropped
    if (r->iType == EMR_CREATEBRUSHINDIRECT) {
      // The brush record is exactly this struct's size, so a stack copy can be altered and played
      // in its place without touching the metafile's bytes.
      EMRCREATEBRUSHINDIRECT copy;
      std::memcpy(&copy, r, sizeof(copy));
      copy.lb.lbColor = RGB(0, 0, 0);
      // The playback result becomes this call's result, so a failed brush would stop the
      // enumeration.
      return PlayEnhMetaFileRecord(hdc, table, reinterpret_cast<ENHMETARECORD*>(&copy), UINT(n));
    }
    // Other records play unaltered and their results are ignored.
    PlayEnhMetaFileRecord(hdc, table, r, UINT(n));
    return 1;
  };
  // With a rectangle, the frame is mapped onto it as in PlayEnhMetaFile, so (130, 170) again falls
  // in the filled rectangle, now black.
  ASSERT_TRUE(EnumEnhMetaFile(c.dc, emf, proc, &seen, &where));
  EXPECT_EQ(seen.backgrounds, 1);
  EXPECT_EQ(c.At(130, 170), RGB(0, 0, 0));
  // With the background record dropped the target keeps its white background colour.
  EXPECT_EQ(GetBkColor(c.dc), RGB(255, 255, 255));
  // A callback returning 0 stops the enumeration.
  int calls = 0;
  EXPECT_FALSE(EnumEnhMetaFile(nullptr, emf,
                               [](HDC, HANDLETABLE*, const ENHMETARECORD*, int, LPARAM p) -> int {
                                 // The counter reaches 1, 2 and then 3; the third call returns 0,
                                 // which ends the enumeration and makes it fail.
                                 return ++*reinterpret_cast<int*>(p) < 3;
                               },
                               &calls, nullptr));
  EXPECT_EQ(calls, 3);
  DeleteEnhMetaFile(emf);
  EXPECT_EQ(win::gdi::LiveObjectCount(), 2u);  // the canvas only: playback objects are gone
}

TEST_F(GdiMetafileTest, PlayingIntoAMetafileRecordsAgain) {
  HENHMETAFILE page = MakePage();
  RECT frame{0, 0, 21590, 27940};
  // A recording DC with no reference, the letter frame and no description serves as the playback
  // target.
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  RECT where{0, 0, 1280, 1024};
  // Playing into a recorder turns the page's records into fresh records of the new metafile, text
  // and pen among them.
  ASSERT_TRUE(PlayEnhMetaFile(dc, page, &where));
  HENHMETAFILE copy = CloseEnhMetaFile(dc);
  ASSERT_NE(copy, nullptr);
  auto recs = Records(copy);
  const Rec* text = Find(recs, EMR_EXTTEXTOUTA);
  ASSERT_TRUE(text);
  auto t = text->As<EMREXTTEXTOUTA>();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->bytes.data()) + t.emrtext.offString, 9),
            "Sample 12");
  EXPECT_TRUE(Find(recs, EMR_CREATEPEN));
  DeleteEnhMetaFile(page);
  DeleteEnhMetaFile(copy);
}

TEST_F(GdiMetafileTest, WideAndMultipleTextRecordsPlay) {
  // A multiple-text record in 16-bit characters, built by hand.
  std::u16string a = u"AB", b = u"CDE";
  // The fixed part is the record fields before aemrtext plus two EMRTEXT items; at 40 bytes of
  // fields and 40 per item that is 120.
  size_t fixed = offsetof(EMRPOLYTEXTOUTW, aemrtext) + 2 * sizeof(EMRTEXT);
  // Four bytes for "AB" and eight for "CDE": its six bytes rounded to eight keep the record size,
  // 132, a multiple of four.
  std::vector<uint8_t> rec(fixed + 4 + 8);
  EMRPOLYTEXTOUTW head{};
  // Only the fields up to aemrtext come from head; the items and strings are written separately
  // below.
  head.emr = {EMR_POLYTEXTOUTW, DWORD(rec.size())};
  head.cStrings = 2;
  std::memcpy(rec.data(), &head, offsetof(EMRPOLYTEXTOUTW, aemrtext));
  // Each item holds its reference point, character count, string offset from the record start, no
  // options, a rectangle of 0, 0, -1, -1 and offDx 0.
  EMRTEXT t1{{10, 10}, 2, DWORD(fixed), 0, {0, 0, -1, -1}, 0};
  EMRTEXT t2{{10, 40}, 3, DWORD(fixed + 4), 0, {0, 0, -1, -1}, 0};
  std::memcpy(rec.data() + offsetof(EMRPOLYTEXTOUTW, aemrtext), &t1, sizeof(t1));
  std::memcpy(rec.data() + offsetof(EMRPOLYTEXTOUTW, aemrtext) + sizeof(EMRTEXT), &t2, sizeof(t2));
  std::memcpy(rec.data() + fixed, a.data(), 4);
  std::memcpy(rec.data() + fixed + 4, b.data(), 6);
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  // Played with no handle table into a recorder, the record draws both strings.
  EXPECT_TRUE(PlayEnhMetaFileRecord(dc, nullptr, reinterpret_cast<ENHMETARECORD*>(rec.data()), 1));
  // Damaged: an item pointing past the record.
  EMRTEXT bad{{0, 0}, 50, DWORD(fixed), 0, {0, 0, -1, -1}, 0};
  auto broken = rec;
  std::memcpy(broken.data() + offsetof(EMRPOLYTEXTOUTW, aemrtext), &bad, sizeof(bad));
  EXPECT_FALSE(PlayEnhMetaFileRecord(dc, nullptr, reinterpret_cast<ENHMETARECORD*>(broken.data()), 1));
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  auto recs = Records(emf);
  // The second 8-bit text record the recorder wrote carries "CDE" at the second item's reference
  // point.
  ASSERT_TRUE(Find(recs, EMR_EXTTEXTOUTA, 1));
  auto second = Find(recs, EMR_EXTTEXTOUTA, 1);
  auto t = second->As<EMREXTTEXTOUTA>();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->bytes.data()) + t.emrtext.offString, 3), "CDE");
  EXPECT_EQ(t.emrtext.ptlReference.y, 40);
  DeleteEnhMetaFile(emf);
}

TEST_F(GdiMetafileTest, BadArgumentsFail) {
  // Null, a memory DC that is not recording, and an inverted frame are each refused.
  EXPECT_EQ(CloseEnhMetaFile(nullptr), nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  EXPECT_EQ(CloseEnhMetaFile(mem), nullptr);
  DeleteDC(mem);
  RECT inverted{10, 10, 0, 0};
  EXPECT_EQ(CreateEnhMetaFileA(nullptr, nullptr, &inverted, nullptr), nullptr);
  EXPECT_FALSE(PlayEnhMetaFile(nullptr, nullptr, nullptr));
  EXPECT_FALSE(PlayEnhMetaFileRecord(nullptr, nullptr, nullptr, 0));
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  HENHMETAFILE empty = CloseEnhMetaFile(dc);
  ASSERT_NE(empty, nullptr);
  // A recording with nothing drawn holds only the header and the end record.
  EXPECT_EQ(Records(empty).size(), 2u);
  // dc was consumed by the first close, so closing it again fails.
  EXPECT_EQ(CloseEnhMetaFile(dc), nullptr);  // already closed
  DeleteEnhMetaFile(empty);
}

}  // namespace

namespace {

// The drawing records of a metafile: every record but the header and end.
std::vector<std::vector<uint8_t>> DrawingRecords(bool batched) {
  HDC ref = CreateCompatibleDC(nullptr);
  HDC dc = CreateEnhMetaFileA(ref, nullptr, nullptr, nullptr);
  DeleteDC(ref);
  // Counts 2, 2 and 3 consume the seven points; the sixth lies far to the right at x 70000 and
  // above the top.
  const POINT pts[] = {{10, 50}, {10, 20}, {12, 50}, {12, 5}, {14, 50}, {70000, -3}, {15, 40}};
  const DWORD counts[] = {2, 2, 3};
  // batched draws the three polylines in one PolyPolyline call, otherwise in one Polyline call
  // each.
  if (batched) {
    EXPECT_TRUE(PolyPolyline(dc, pts, counts, 3));
  } else {
    Polyline(dc, pts, 2);
    Polyline(dc, pts + 2, 2);
    Polyline(dc, pts + 4, 3);
  }
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  std::vector<std::vector<uint8_t>> out;
  // Header and end records are dropped, so only drawing records are compared.
  for (const Rec& r : Records(emf))
    if (r.type != EMR_HEADER && r.type != EMR_EOF) out.push_back(r.bytes);
  DeleteEnhMetaFile(emf);
  return out;
}

}  // namespace

// A metafile keeps the polylines of one many-polyline call as the single
// polylines they are, so that its records and their playback stay as before.
TEST_F(GdiMetafileTest, PolyPolylineRecordsItsPolylines) {
  const auto batched = DrawingRecords(true);
  // Three polylines in one call give three records, byte for byte those of three separate calls.
  EXPECT_EQ(batched.size(), 3u);
  EXPECT_EQ(batched, DrawingRecords(false));
}
