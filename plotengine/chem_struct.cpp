// Drawing a connection table: the bounding box of its points widened by 20
// structure units, fitted into the rectangle with its aspect kept on the
// device and aligned; circles of aromatic rings; single, double and triple bonds;
// atom labels placed away from the bond that ends on them. Also the
// structure box in a band of the stacked spectra.
#include "plotengine/chem_struct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "framework/framework_gdi.h"
#include "plotengine/spectrum_stack.h"
#include "plotengine/spectrum_stack_internal.h"

namespace kelt::chem {

namespace {

// Reads four bytes at a byte offset as a native-order integer. memcpy makes offsets that are not
// multiples of four usable, such as CHEM_CIRCLE_X.
int32_t ReadI32(const uint8_t* b, size_t off) {
  int32_t v;
  std::memcpy(&v, b + off, 4);
  return v;
}

// Entry i of a coordinate array lies 4*i bytes in. Only its low 16 bits are kept and read as
// signed, so an entry of 0x0001FFFF gives -1 and the upper half never matters.
int16_t Coordinate(const uint8_t* b, size_t arrayOff, int i) {
  const uint32_t v = static_cast<uint32_t>(ReadI32(b, arrayOff + 4 * static_cast<size_t>(i)));
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

// Counts come from library data: held to the room of their arrays.
int Count(const uint8_t* b, size_t off) { return std::clamp(ReadI32(b, off), 0, CHEM_MOST_ITEMS); }

// Writes in native order, the inverse of ReadI32, so a block made by WriteTable reads back through
// ReadTable on the same machine.
void PutI32(uint8_t* b, size_t off, int32_t v) { std::memcpy(b + off, &v, 4); }

}  // namespace

// Starts from an empty Table, so entries past each count stay zero and a null block keeps nothing
// from an earlier read.
void ReadTable(const uint8_t* b, Table* t) {
  *t = Table{};
  if (!b) return;
  // bondEnds counts ends, not bonds: two consecutive entries make one bond, so with an odd count
  // the bond loops skip the last, unpaired end.
  t->bondEnds = Count(b, CHEM_BOND_END_COUNT);
  t->circles = Count(b, CHEM_CIRCLE_COUNT);
  t->labels = Count(b, CHEM_LABEL_COUNT);
  for (int i = 0; i < t->bondEnds; ++i) {
    t->bondX[i] = Coordinate(b, CHEM_BOND_X, i);
    t->bondY[i] = Coordinate(b, CHEM_BOND_Y, i);
  }
  // All kind bytes are copied, whatever the count; bond n's kind sits at index n, half the index
  // of its first end.
  std::memcpy(t->bondKind, b + CHEM_BOND_KIND, CHEM_MOST_ITEMS);
  for (int i = 0; i < t->circles; ++i) {
    t->circleX[i] = Coordinate(b, CHEM_CIRCLE_X, i);
    t->circleY[i] = Coordinate(b, CHEM_CIRCLE_Y, i);
  }
  for (int i = 0; i < t->labels; ++i) {
    t->labelX[i] = Coordinate(b, CHEM_LABEL_X, i);
    t->labelY[i] = Coordinate(b, CHEM_LABEL_Y, i);
    // A label fills at most its six bytes, terminated or not.
    std::memcpy(t->labelText[i], b + CHEM_LABEL_TEXT + CHEM_LABEL_SIZE * static_cast<size_t>(i), CHEM_LABEL_SIZE);
    // The seventh byte ends a label whose six bytes are all text, such as "ABCDEF".
    t->labelText[i][CHEM_LABEL_SIZE] = 0;
  }
}

void WriteTable(uint8_t* b, const Bond* bonds, int bondCount, const Circle* circles, int circleCount,
                const Label* labels, int labelCount) {
  // Zeroing the whole block first makes unused entries, kind bytes and label tails read as zero.
  std::memset(b, 0, CHEM_TABLE_SIZE);
  // Each bond takes two coordinate entries, so at most half of CHEM_MOST_ITEMS bonds fit.
  bondCount = std::clamp(bondCount, 0, CHEM_MOST_ITEMS / 2);
  circleCount = std::clamp(circleCount, 0, CHEM_MOST_ITEMS);
  labelCount = std::clamp(labelCount, 0, CHEM_MOST_ITEMS);
  for (int i = 0; i < bondCount; ++i) {
    // Bond i's ends are entries 2i and 2i+1, 8 bytes per bond; the first end goes in the lower
    // entry.
    PutI32(b, CHEM_BOND_X + 8 * static_cast<size_t>(i), bonds[i].x1);
    PutI32(b, CHEM_BOND_Y + 8 * static_cast<size_t>(i), bonds[i].y1);
    PutI32(b, CHEM_BOND_X + 8 * static_cast<size_t>(i) + 4, bonds[i].x2);
    PutI32(b, CHEM_BOND_Y + 8 * static_cast<size_t>(i) + 4, bonds[i].y2);
    b[CHEM_BOND_KIND + i] = bonds[i].kind;
  }
  // The stored count is of ends, as ReadTable expects: 3 bonds store 6.
  PutI32(b, CHEM_BOND_END_COUNT, 2 * bondCount);
  for (int i = 0; i < circleCount; ++i) {
    PutI32(b, CHEM_CIRCLE_X + 4 * static_cast<size_t>(i), circles[i].x);
    PutI32(b, CHEM_CIRCLE_Y + 4 * static_cast<size_t>(i), circles[i].y);
  }
  PutI32(b, CHEM_CIRCLE_COUNT, circleCount);
  for (int i = 0; i < labelCount; ++i) {
    PutI32(b, CHEM_LABEL_X + 4 * static_cast<size_t>(i), labels[i].x);
    PutI32(b, CHEM_LABEL_Y + 4 * static_cast<size_t>(i), labels[i].y);
    // strncpy leaves no terminator when the text has six or more characters, and ReadTable adds
    // it. A null text writes an empty label.
    std::strncpy(reinterpret_cast<char*>(b + CHEM_LABEL_TEXT + CHEM_LABEL_SIZE * static_cast<size_t>(i)),
                 labels[i].text ? labels[i].text : "", CHEM_LABEL_SIZE);
  }
  PutI32(b, CHEM_LABEL_COUNT, labelCount);
}

}  // namespace kelt::chem

using kelt::chem::Table;

// Maps a structure x to the device: its distance from MinX, scaled and truncated, plus the
// rectangle's left and the alignment offset. It is valid only after DoJob has set MinX, XScale and
// XOffset.
int16_t CDrawChemStruct::ConvertX(short x) {
  return static_cast<int16_t>(Left + XOffset + static_cast<int>(std::trunc((x - MinX) * XScale)));
}

// Measures from MaxY: y = MaxY lands at Bottom - YOffset and y = MinY lands UsedHeight nearer Top.
int16_t CDrawChemStruct::ConvertY(short y) {
  return static_cast<int16_t>(Bottom - YOffset - static_cast<int>(std::trunc((MaxY - y) * YScale)));
}

void CDrawChemStruct::DoJob() {
  HDC dc = DC ? DC->m_hDC : nullptr;
  if (!dc || !Table) return;
  // The table is several kilobytes of arrays, so it is made on the heap.
  auto t = std::make_unique<kelt::chem::Table>();
  kelt::chem::ReadTable(Table, t.get());
  if (t->Empty()) return;

  bool any = false;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  // The first point seeds the box and later points widen it.
  auto take = [&](int x, int y) {
    if (!any) {
      minX = maxX = x, minY = maxY = y, any = true;
      return;
    }
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  };
  for (int i = 0; i < t->circles; ++i) take(t->circleX[i], t->circleY[i]);
  for (int i = 0; i < t->bondEnds; ++i) take(t->bondX[i], t->bondY[i]);
  for (int i = 0; i < t->labels; ++i) take(t->labelX[i], t->labelY[i]);
  // Widened by 20 units, held to the 16-bit coordinate range.
  auto held = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
  // After widening, each span is at least 20: even a lone point at 32767 gives MinX 32747 and MaxX
  // 32767. The divisions below therefore never divide by zero.
  MinX = held(minX - 20), MaxX = held(maxX + 20);
  MinY = held(minY - 20), MaxY = held(maxY + 20);
  const double spanX = double(MaxX - MinX), spanY = double(MaxY - MinY);

  // A page may map its logical units unevenly onto the device (a square
  // window on a page that is not): the fit is made in units that are as
  // long down as across on the device, so that the picture keeps its shape.
  double down = 1;  // device length of a logical unit down, per one across
  {
    POINT p[2] = {{0, 0}, {10000, 10000}};
    // If the mapping fails or is degenerate, the page is taken as even (down = 1).
    if (LPtoDP(dc, p, 2)) {
      const double across = std::fabs(double(p[1].x) - p[0].x), along = std::fabs(double(p[1].y) - p[0].y);
      if (across > 0 && along > 0) down = along / across;
    }
  }
  const int W = Right - Left, H = Bottom - Top;
  const double aspect = spanX / spanY;
  XOffset = YOffset = 0;
  // This is the case where width limits the picture. With W 200, H 100, aspect 4 and down 1, 400 >
  // 200, so the picture takes width 200 and height 50, leaving 50 spare.
  if (H * down * aspect > W) {
    UsedWidth = static_cast<int16_t>(W);
    UsedHeight = static_cast<int16_t>(std::trunc(W / aspect / down));
    const int spare = H - UsedHeight;
    // YOffset is subtracted from Bottom. VertAlign 0 lifts the picture by the whole spare to the
    // top, 1 by half, and any other value leaves it at the bottom.
    YOffset = static_cast<int16_t>(VertAlign == 0 ? spare : VertAlign == 1 ? spare / 2 : 0);
  } else {
    UsedHeight = static_cast<int16_t>(H);
    UsedWidth = static_cast<int16_t>(std::trunc(H * down * aspect));
    const int spare = W - UsedWidth;
    // XOffset is added to Left. HorzAlign 0 keeps the picture left, 1 centres it, and any other
    // value pushes it to the right edge.
    XOffset = static_cast<int16_t>(HorzAlign == 0 ? 0 : HorzAlign == 1 ? spare / 2 : spare);
  }
  // The scales map the widened spans onto the used size; ConvertX and ConvertY depend on them, so
  // they must be set before any drawing.
  XScale = UsedWidth / spanX;
  YScale = UsedHeight / spanY;

  COLORREF bond = BondColor;
  // On a report page, a white or yellow bond colour is drawn black.
  if (Print && (bond == RGB(255, 255, 255) || bond == RGB(255, 255, 0))) bond = RGB(0, 0, 0);
  HPEN pen = CreatePen(PS_SOLID, 0, bond);
  // If no pen can be made, nothing is drawn.
  if (!pen) return;
  HGDIOBJ oldPen = SelectObject(dc, pen);

  if (Frame) {
    // The null brush leaves the frame's inside unfilled.
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, Left, Top, Right, Bottom);
    SelectObject(dc, old);
  }

  if (t->circles) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Ten structure units as lengths: the difference of two converted
    // points would wrap when the structure lies away from 0.
    const int rx = int(std::lround(10 * XScale)), ry = int(std::lround(10 * YScale));
    for (int i = 0; i < t->circles; ++i) {
      const int x = ConvertX(t->circleX[i]), y = ConvertY(t->circleY[i]);
      // Each circle's box is its converted centre plus and minus the scaled ten-unit radius each
      // way.
      Ellipse(dc, x - rx, y + ry, x + rx, y - ry);
    }
    SelectObject(dc, old);
  }

  for (int i = 0; i + 1 < t->bondEnds; i += 2) {
    // Kind bytes 0, 1 and 2 become 1 (single), 2 (double) and 3 (triple); anything outside 1 to 5
    // falls back to a single line.
    int kind = t->bondKind[i / 2] + 1;
    if (kind < 1 || kind > 5) kind = 1;
    const double x1 = ConvertX(t->bondX[i]), y1 = ConvertY(t->bondY[i]);
    const double x2 = ConvertX(t->bondX[i + 1]), y2 = ConvertY(t->bondY[i + 1]);
    // Every kind except the double draws the central line. Double and triple add one line on each
    // side, so a double shows two lines and a triple three.
    if (kind != 2) kelt::sptdraw::Line(dc, int(x1), int(y1), int(x2), int(y2));
    if (kind != 2 && kind != 3) continue;
    const double len2 = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    // A zero-length bond gets no side lines, since its direction cannot be divided out.
    if (len2 < 1e-8) continue;
    const bool vertical = x1 == x2, horizontal = y1 == y2;
    double d;
    if (!Print) {
      // On screen the gap is two device pixels for an upright or level bond and three for a
      // slanted one, turned into logical units.
      POINT p[2] = {{0, 0}, {vertical || horizontal ? 2 : 3, 0}};
      DPtoLP(dc, p, 2);
      d = std::abs(p[1].x - p[0].x);
    } else {
      // On a report page the gap is an eighth of the scaled ten-unit circle radius.
      d = (vertical ? 10 * XScale : 10 * YScale) / 8.0;
    }
    // k shrinks the perpendicular (y1-y2, x2-x1), which is as long as the bond, to length d. A
    // bond from (0,0) to (100,0) with d 2 gives k 0.02 and offsets (0, +2) and (0, -2).
    const double k = d / std::sqrt(len2);
    for (double s : {k, -k}) {
      const double ox = (y1 - y2) * s, oy = (x2 - x1) * s;
      kelt::sptdraw::Line(dc, int(std::trunc(x1 + ox)), int(std::trunc(y1 + oy)), int(std::trunc(x2 + ox)),
                          int(std::trunc(y2 + oy)));
    }
  }

  if (t->labels) {
    const COLORREF oldText = SetTextColor(dc, LabelColor);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldBack = 0;
    if (!Print) oldBack = SetBkColor(dc, BackColor);
    for (int i = 0; i < t->labels; ++i) {
      const char* text = t->labelText[i];
      // A leading '^' is not drawn.
      if (text[0] == '^') ++text;
      const int len = static_cast<int>(std::strlen(text));
      const int lx = t->labelX[i], ly = t->labelY[i];
      // found counts bond ends lying exactly on the label's point. a is that end and b the other
      // end of its bond, from the last match.
      int found = 0, a = -1, b = -1;
      for (int e = 0; e + 1 < t->bondEnds; e += 2) {
        for (int side = 0; side < 2; ++side) {
          const int at = e + side;
          if (t->bondX[at] == lx && t->bondY[at] == ly) {
            ++found;
            a = at;
            b = e + 1 - side;
          }
        }
      }
      int dx = 0, dy = 0;
      // With one bond, dy is a full character when the other end has the larger y and half a
      // character for a level bond. dx is the whole text when a level bond leads right, so "OH" at
      // CharWidth 8 moves 16 and ends at the atom.
      if (found == 1) {
        const bool flat = t->bondY[a] == t->bondY[b];
        if (t->bondY[a] < t->bondY[b]) dy = CharHeight;
        else if (flat) dy = CharHeight / 2;
        if (flat && t->bondX[a] < t->bondX[b]) dx = CharWidth * len;
        else if (!flat && t->bondX[a] <= t->bondX[b]) dx = CharWidth * (len - 1) / 2;
      } else if (found > 1) {
        dx = CharWidth / 2;
        dy = CharHeight / 2;
      }
      // dx and dy are in device units, subtracted after conversion.
      kelt::sptdraw::Text(dc, ConvertX(t->labelX[i]) - dx, ConvertY(t->labelY[i]) - dy, text);
    }
    if (!Print) SetBkColor(dc, oldBack);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
  }
  // The pen is deselected before it is deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// Copies the caller's packed description into a drawing object and runs it. An exception, such as
// a failed table allocation, ends the drawing with nothing returned.
KELT_API void SPT_DrawChemicalPicture(CDC* dc, const STRUCT_DRAW_CHEM_PICTURE* p) {
  if (!dc || !p) return;
  try {
    CDrawChemStruct draw;
    draw.DC = dc;
    draw.Table = p->table;
    draw.Print = p->print;
    draw.Left = p->left;
    draw.Bottom = p->bottom;
    draw.Right = p->right;
    draw.Top = p->top;
    draw.CharWidth = p->charWidth;
    draw.CharHeight = p->charHeight;
    draw.LabelColor = p->labelColor;
    draw.BackColor = p->backColor;
    draw.BondColor = p->bondColor;
    draw.HorzAlign = p->horzAlign;
    draw.VertAlign = p->vertAlign;
    draw.Frame = p->frame;
    draw.DoJob();
  } catch (...) {
  }
}

namespace {

// Picks the structure block from the spectrum's library record by kind; other kinds or a missing
// record give none.
const uint8_t* StructureOf(const STRUCT_SPT_PLUS* s) {
  if (!s) return nullptr;
  if (s->kind == SPT_KIND_NIST && s->nistSpt) return s->nistSpt->chemStruct;
  if (s->kind == SPT_KIND_SLBR && s->slbrSpt) return s->slbrSpt->chemStruct;
  return nullptr;
}

}  // namespace

void CDrawStackedSpectra::DrawChemObject(short k) {
  HDC dc = kelt::sptdraw::Out(*this);
  if (!dc || k < 0 || k >= DSS_BANDS || !ShowStructure) return;
  const uint8_t* table = StructureOf(Traces[k][0].spectrum);
  if (!table) return;
  {
    auto t = std::make_unique<kelt::chem::Table>();
    kelt::chem::ReadTable(table, t.get());
    if (t->Empty()) return;
  }
  const kelt::sptdraw::ColourBlock c = kelt::sptdraw::Colours(*this);
  const COLORREF label = c[8], bond = c[9], back = ScreenColors.colors[0];
  const int bandShift = k == 1 ? BandHeight[0] : 0;
  // With too little room (band under 8 character heights or plot under 16 widths), the screen gets
  // a "#" near the top right and reports get nothing.
  if (BandHeight[k] < 8 * CharHeight || PlotWidth < 16 * CharWidth) {
    if (ReportMode) return;
    const COLORREF oldText = SetTextColor(dc, label);
    const COLORREF oldBack = SetBkColor(dc, back);
    const int oldMode = SetBkMode(dc, OPAQUE);
    kelt::sptdraw::Text(dc, Right - 2 * CharWidth, Top + 2 * CharHeight + bandShift, "#");
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    return;
  }
  // The band's foot is Top plus the heights of bands 0 through k.
  int bandBottom = Top + BandHeight[0];
  if (k >= 1) bandBottom += BandHeight[1];
  if (k >= 2) bandBottom += BandHeight[2];
  const int right = Right - CharWidth, top = Top + 2 * CharHeight + bandShift;
  int left = right - CharWidth, bottom = top + CharHeight;
  // Each step adds one character leftward and one downward, so the box stays n characters by n
  // until it would cross the vertical scale or the band's foot. At CharWidth 8 and CharHeight 16
  // with five steps possible, it becomes 48 by 96.
  while (left - CharWidth >= Left + VertScaleWidth && bottom + CharHeight <= bandBottom) {
    left -= CharWidth;
    bottom += CharHeight;
  }
  STRUCT_DRAW_CHEM_PICTURE pic{};
  pic.table = table;
  pic.print = ReportMode;
  pic.left = static_cast<int16_t>(left);
  pic.bottom = static_cast<int16_t>(bottom);
  pic.right = static_cast<int16_t>(right);
  pic.top = static_cast<int16_t>(top);
  pic.charWidth = CharWidth;
  pic.charHeight = CharHeight;
  pic.labelColor = label;
  pic.backColor = back;
  pic.bondColor = bond;
  // Right and top alignment with no frame puts any spare width to the left and spare height below.
  pic.horzAlign = 2;
  pic.vertAlign = 0;
  pic.frame = 0;
  SPT_DrawChemicalPicture(DC, &pic);
}
