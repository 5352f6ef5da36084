// Tiled annotation texts: ranking, hiding, one step aside, marks.
#include "plotengine/tile_texts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/preference_records.h"
#include "orvik32/orvik32.h"
#include "plotengine/plot_labels.h"

using kelt::labels::DrawOctagonMark;
using kelt::labels::TextBoxesOverlap;

namespace {

// Shared by every instance; CreateFonts reads it on each draw and picks OEM_CHARSET when it is
// positive, ANSI_CHARSET otherwise.
int16_t g_characterSetFlag = 0;

// Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3; values beyond the int32 range are
// clamped to ±2147483647.
int32_t Trunc(double v) {
  // Only NaN compares unequal to itself; it maps to 0.
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483647.0) return -2147483647;
  return static_cast<int32_t>(v);
}

// Rotation is in tenths of a degree, as in LOGFONT escapement. Texts at 0 to 900 or at 2700 and
// above are measured line by line; for example 450 splits, while 1800 and any negative rotation
// are measured as one run.
bool SplitsLines(int32_t r) { return (r >= 0 && r <= 900) || r >= 2700; }

// Lines of a tile text, split at line feeds (any length, any count).
std::vector<std::string> Lines(const char* text, int32_t length) {
  // Reading stops at the given length or at the first NUL, whichever comes first, because record
  // texts carry no terminator.
  std::vector<std::string> out;
  std::string line;
  for (int32_t i = 0; i < length && text[i]; ++i) {
    if (text[i] == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line.push_back(text[i]);
    }
  }
  // The last line is always pushed, so "a\n" yields "a" and "", and an empty text yields one empty
  // line.
  out.push_back(line);
  return out;
}

// Labels are written in the report's label size when printing.
double PrintLabelSize() {
  // The small font size comes from the report preferences, or 400 when it is not positive. The
  // override scale applies only within 1 to 10: for example, a size of 0 with a scale of 2 gives
  // 800.
  STRUCT_REPORT_PREFS prefs{};
  KELT_GetCurrDefReportPrefs(&prefs);
  double size = prefs.fonts.smallSize > 0 ? prefs.fonts.smallSize : 400;
  double scale = 1.0;
  int16_t flag = 0;
  KELT_GetPlotReportOverrides(&scale, &flag);
  if (scale >= 1.0 && scale <= 10.0) size *= scale;
  return size;
}

}  // namespace

namespace kelt::labels {
// Affects the fonts every instance builds on its next draw.
void SetCharacterSetFlag(int16_t flag) { g_characterSetFlag = flag; }
int16_t CharacterSetFlag() { return g_characterSetFlag; }
}  // namespace kelt::labels

// This default font is used by texts flagged draw.defaultFont whenever DrawTileLabels is passed no
// font.
CTileTextOnPlot::CTileTextOnPlot() {
  STRUCT_CHRO_PREFS prefs{};
  KELT_GetCurrDefChroPrefs(&prefs);
  m_defaultFont = prefs.label.font;
}

CTileTextOnPlot::~CTileTextOnPlot() { FreeHolder(); }

// Any earlier texts are freed first. Both arrays must allocate; if either fails, both are released
// and 0 returned, and AddTileLabelToHolder then refuses every text.
int CTileTextOnPlot::InitHolder() {
  FreeHolder();
  m_texts = static_cast<STRUCT_TILE_TEXT**>(AllocBlock(sizeof(STRUCT_TILE_TEXT*) * TILE_FIRST_CAPACITY));
  m_order = static_cast<int16_t*>(AllocBlock(sizeof(int16_t) * TILE_FIRST_CAPACITY));
  if (!m_texts || !m_order) {
    FreeHolder();
    return 0;
  }
  m_capacity = TILE_FIRST_CAPACITY;
  return 1;
}

// Pointers and counts are reset, so a later InitHolder or the destructor can call this again
// without double frees.
void CTileTextOnPlot::FreeHolder() {
  if (m_texts) {
    for (int i = 0; i < m_count; ++i)
      if (m_texts[i]) FreeBlock(m_texts[i]);
    FreeBlock(m_texts);
  }
  if (m_order) FreeBlock(m_order);
  m_texts = nullptr;
  m_order = nullptr;
  m_capacity = m_count = m_activeCount = 0;
  DeleteFonts();
}

// Returns 0 when the holder is not set up, has reached TILE_MOST_TEXTS, the text exceeds 32000
// characters, or an allocation fails. A rank of -1 means "rank by value", which InitPositions
// resolves once the value is known.
int CTileTextOnPlot::AddTileLabelToHolder(double time, double value, double rank, STRUCT_TILE_DRAW* params,
                                          char* text) {
  if (!m_texts || !m_order || !params) return 0;
  if (m_count >= m_capacity) {
    if (m_capacity >= TILE_MOST_TEXTS) return 0;
    const int grown = m_capacity + TILE_CAPACITY_STEP;
    auto* texts =
        static_cast<STRUCT_TILE_TEXT**>(ReallocBlock(m_texts, static_cast<uint32_t>(sizeof(STRUCT_TILE_TEXT*) * grown)));
    // m_texts takes the new block as soon as its reallocation succeeds; m_capacity grows only once
    // both arrays have, so a failure on the order array leaves the old capacity in force.
    if (texts) m_texts = texts;
    auto* order = texts ? static_cast<int16_t*>(ReallocBlock(m_order, static_cast<uint32_t>(sizeof(int16_t) * grown)))
                        : nullptr;
    if (order) m_order = order;
    if (!texts || !order) return 0;
    m_capacity = static_cast<int16_t>(grown);
  }
  const size_t length = text ? std::strlen(text) : 0;
  if (length > 32000) return 0;
  // The characters live inline after the fixed part of the record, with no terminator, which is
  // why every reader goes by rec->length.
  auto* rec = static_cast<STRUCT_TILE_TEXT*>(AllocBlock(static_cast<uint32_t>(TILE_TEXT_RECORD_SIZE + length)));
  if (!rec) return 0;
  rec->time = time;
  rec->value = value;
  rec->rank = rank;
  rec->hasValue = 1;
  rec->fontSlot = -1;
  rec->draw = *params;
  rec->length = static_cast<int16_t>(length);
  if (length) std::memcpy(rec->text, text, length);
  m_texts[m_count++] = rec;
  return 1;
}

// For each text, the first point not earlier than its time supplies the value. An exact match
// takes that point's value; otherwise the value is interpolated from the previous point. For
// example, points (1,10) and (3,30) give a text at time 2 a value of 10+20*1/2 = 20. Texts before
// the first point or after the last lose hasValue, and InitPositions then leaves them inactive.
void CTileTextOnPlot::SetYValuesToPlotValues(STRUCT_NE_DATA_POINTS* points) {
  if (!points || !points->points || points->pointCount == 0 || !m_texts) return;
  const STRUCT_NE_POINT_BLOCK* block = points->points;
  const uint32_t n = points->pointCount;
  for (int i = 0; i < m_count; ++i) {
    STRUCT_TILE_TEXT* t = m_texts[i];
    t->hasValue = 0;
    if (NePointAt(block, 0)->time > t->time) continue;
    for (uint32_t k = 0; k < n; ++k) {
      const double pt = NePointAt(block, k)->time;
      if (pt < t->time) continue;
      if (pt == t->time || k == 0) {
        t->value = NePointValue(block, k);
      } else {
        const double t0 = NePointAt(block, k - 1)->time, v0 = NePointValue(block, k - 1),
                     v1 = NePointValue(block, k);
        // When two points share a time, the later value is taken instead of dividing by zero.
        t->value = pt == t0 ? v1 : v0 + (v1 - v0) * (t->time - t0) / (pt - t0);
      }
      t->hasValue = 1;
      break;
    }
  }
}

// Replaces the whole set. Empty or inverted boxes are dropped, and only the first
// TILE_KEEP_OUT_BOXES valid boxes are kept.
void CTileTextOnPlot::SetKeepOutBoxes(const RECT* boxes, int count) {
  m_keepOutCount = 0;
  for (int i = 0; boxes && i < count && m_keepOutCount < TILE_KEEP_OUT_BOXES; ++i)
    if (boxes[i].right > boxes[i].left && boxes[i].bottom > boxes[i].top) m_keepOut[m_keepOutCount++] = boxes[i];
}

// The view values must be stored before the steps below, and the steps must run in order.
// CreateFonts needs m_printing, InitPositions measures with m_dc and the fonts, and DrawLabels
// reads the places InitPositions set.
void CTileTextOnPlot::DrawTileLabels(CDC* dc, short printing, LOGFONTA* defaultFont, double lowTime,
                                     double highTime, double lowValue, double highValue, double xScale,
                                     double yScale, long left, long right, long top, long bottom) {
  if (!dc) return;
  m_dc = dc;
  m_printing = printing;
  if (defaultFont) m_defaultFont = *defaultFont;
  m_lowTime = lowTime;
  m_highTime = highTime;
  m_lowValue = lowValue;
  m_highValue = highValue;
  m_xScale = xScale;
  m_yScale = yScale;
  m_left = static_cast<int32_t>(left);
  m_right = static_cast<int32_t>(right);
  m_top = static_cast<int32_t>(top);
  m_bottom = static_cast<int32_t>(bottom);
  ClearPositions();
  CreateFonts();
  InitPositions();
  DrawLabels();
  // Texts laid level by WriteLevelOverPoint had their rotation changed to 0; restoring 900 lets
  // the next draw start them upright again.
  for (STRUCT_TILE_TEXT* t : m_laidLevel) t->draw.rotation = 900;
  m_laidLevel.clear();
  DeleteFonts();
  m_dc = nullptr;
}

// Clears the placement flags of the previous draw, so positions are worked out afresh from the
// current view.
void CTileTextOnPlot::ClearPositions() {
  if (!m_texts) return;
  for (int i = 0; i < m_count; ++i) {
    STRUCT_TILE_TEXT* t = m_texts[i];
    t->active = t->placed = t->atHome = t->hides = t->moved = 0;
    t->fontSlot = -1;
  }
  m_activeCount = 0;
}

void CTileTextOnPlot::CreateFonts() {
  DeleteFonts();
  if (!m_texts) return;
  const bool oem = g_characterSetFlag > 0;
  const double printSize = m_printing ? PrintLabelSize() : 0.0;
  for (int i = 0; i < m_count; ++i) {
    STRUCT_TILE_TEXT* t = m_texts[i];
    LOGFONTA lf = t->draw.defaultFont ? m_defaultFont : t->draw.font;
    if (m_printing) {
      // A negative height asks GDI for that character height, in logical units, for every printed
      // label.
      lf.lfHeight = -Trunc(printSize);
      lf.lfWidth = 0;
      lf.lfWeight = 400;
      lf.lfItalic = lf.lfStrikeOut = 0;
      lf.lfOutPrecision = lf.lfClipPrecision = lf.lfQuality = lf.lfPitchAndFamily = 0;
    }
    lf.lfCharSet = oem ? OEM_CHARSET : ANSI_CHARSET;
    // Each text's font carries its own rotation, so texts at different angles get separate font
    // slots.
    lf.lfEscapement = lf.lfOrientation = t->draw.rotation;
    t->fontSlot = FontSlotFor(lf);
  }
}

// Fonts are shared among texts whose whole LOGFONTA matches byte for byte. Returns -1 once
// TILE_MOST_FONTS fonts exist or creation fails; such a text is then measured and drawn in
// whatever font is selected. This object owns the fonts until DeleteFonts.
int16_t CTileTextOnPlot::FontSlotFor(const LOGFONTA& lf) {
  for (int f = 0; f < m_fontCount; ++f)
    if (std::memcmp(&m_fontDescs[f], &lf, sizeof(LOGFONTA)) == 0) return static_cast<int16_t>(f);
  if (m_fontCount >= TILE_MOST_FONTS) return -1;
  auto* font = new CFont;
  if (!font->CreateFontIndirect(&lf)) {
    delete font;
    return -1;
  }
  m_fonts[m_fontCount] = font;
  m_fontDescs[m_fontCount] = lf;
  return m_fontCount++;
}

// An upright text pushed under a title past its own point would cross the
// peak it names: written level, centred over the point, one line fits
// between the title's foot and the point on a short strip.
bool CTileTextOnPlot::WriteLevelOverPoint(STRUCT_TILE_TEXT* t, int32_t pointY) {
  // Only a single-line text that has a font and is no wider than the plot qualifies. It is centred
  // on the point, clamped inside the plot, with its foot on pointY. For example, px 400 and w 60
  // give left 370, and pointY 200 with h 16 gives top 184; a keep-out box spanning that x range
  // with its bottom at 190 raises the ceiling to 190, so the call fails.
  if (t->fontSlot < 0 || Lines(t->text, t->length).size() != 1) return false;
  const int32_t w = t->width, h = t->height;
  if (w > m_right - m_left) return false;
  const int32_t px = m_left + Trunc((t->time - m_lowTime) * m_xScale);
  const int32_t left = std::clamp(px - w / 2, m_left, m_right - w), top = pointY - h;
  int32_t ceiling = m_top;
  for (int b = 0; b < m_keepOutCount; ++b) {
    const RECT& k = m_keepOut[b];
    if (left < k.right && left + w > k.left && k.top < pointY) ceiling = std::max<int32_t>(ceiling, k.bottom);
  }
  if (top < ceiling) return false;
  LOGFONTA lf = m_fontDescs[t->fontSlot];
  lf.lfEscapement = lf.lfOrientation = 0;
  const int16_t slot = FontSlotFor(lf);
  if (slot < 0) return false;
  t->fontSlot = slot;
  t->draw.rotation = 0;
  t->x = left;
  t->y = top;
  m_laidLevel.push_back(t);
  return true;
}

bool CTileTextOnPlot::IsLaidLevel(const STRUCT_TILE_TEXT* t) const {
  return std::find(m_laidLevel.begin(), m_laidLevel.end(), t) != m_laidLevel.end();
}

void CTileTextOnPlot::DeleteFonts() {
  for (int f = 0; f < m_fontCount; ++f) {
    delete m_fonts[f];
    m_fonts[f] = nullptr;
  }
  m_fontCount = 0;
}

// The text being tested sits at the place given; the other sits wherever it currently stands, at
// home or at its alternative place.
bool CTileTextOnPlot::OverlapsAt(const STRUCT_TILE_TEXT* a, int32_t ax, int32_t ay, const STRUCT_TILE_TEXT* b) const {
  const int32_t bx = b->atHome ? b->x : b->altX, by = b->atHome ? b->y : b->altY;
  return TextBoxesOverlap(ax, ay, a->width, a->height, a->draw.rotation, bx, by, b->width, b->height,
                          b->draw.rotation) != 0;
}

// Runs four phases in order: activation, ranking by rank, measuring and placing, then hiding
// overlaps and trying one step aside.
void CTileTextOnPlot::InitPositions() {
  if (!m_texts || !m_order) return;
  // Activation.
  m_activeCount = 0;
  for (int i = 0; i < m_count; ++i) {
    STRUCT_TILE_TEXT* t = m_texts[i];
    // A kept upright text is shown even when its value lies outside the value range; the measuring
    // below clamps it into the plot.
    const bool kept = t->draw.keepInPlot && t->draw.rotation == 900;
    if (t->hasValue && t->time >= m_lowTime && t->time <= m_highTime &&
        (kept || (t->value >= m_lowValue && t->value <= m_highValue))) {
      t->active = 1;
      if (t->rank == -1.0) t->rank = t->value;
      m_order[m_activeCount++] = static_cast<int16_t>(i);
    }
  }
  // Ranking: highest rank first, ties by higher value.
  for (int i = 0; i + 1 < m_activeCount; ++i)
    for (int j = i + 1; j < m_activeCount; ++j) {
      const STRUCT_TILE_TEXT* a = m_texts[m_order[i]];
      const STRUCT_TILE_TEXT* b = m_texts[m_order[j]];
      // This exchange sort yields descending rank, with ties broken by higher value. For example,
      // (rank 5, value 10), (5, 20) and (7, 1) order as (7, 1), (5, 20), (5, 10).
      if (b->rank > a->rank || (b->rank == a->rank && a->value < b->value)) std::swap(m_order[i], m_order[j]);
    }
  // Measuring.
  CFont* firstReplaced = nullptr;
  bool replaced = false;
  int lastSlot = -2;
  for (int k = 0; k < m_activeCount; ++k) {
    STRUCT_TILE_TEXT* t = m_texts[m_order[k]];
    // A font is selected only when the slot changes. The first font displaced is remembered and
    // put back after measuring.
    if (t->fontSlot != lastSlot && t->fontSlot >= 0) {
      CFont* old = m_dc->SelectObject(m_fonts[t->fontSlot]);
      if (!replaced) firstReplaced = old, replaced = true;
      lastSlot = t->fontSlot;
    }
    const CSize plus = m_dc->GetTextExtent(" + ", 3);
    // The margin around each text is one " + " wide and a quarter line high on screen, or three
    // widths and half a line when printing.
    const int32_t mw = m_printing ? 3 * plus.cx : plus.cx;
    const int32_t mh = m_printing ? plus.cy / 2 : plus.cy / 4;
    int32_t w = 0, h = 0;
    if (SplitsLines(t->draw.rotation)) {
      for (const std::string& line : Lines(t->text, t->length)) {
        const CSize e = m_dc->GetTextExtent(line.c_str(), static_cast<int>(line.size()));
        w = std::max<int32_t>(w, e.cx);
        h += e.cy;
      }
    } else {
      const CSize e = m_dc->GetTextExtent(t->text, t->length);
      w = e.cx;
      h = e.cy;
    }
    t->width = w + mw;
    t->height = h + mh;
    // Screen y grows downward, so larger values sit higher. An upright text runs upward from y and
    // covers y-width to y.
    t->x = m_left + Trunc((t->time - m_lowTime) * m_xScale);
    t->y = m_bottom - Trunc((t->value - m_lowValue) * m_yScale);
    if (t->draw.rotation == 900) t->y -= m_pointGap;
    if (t->draw.keepInPlot && t->draw.rotation == 900) {
      // Example: with m_top 10, width 100 and y 80, the run would reach -20, so y becomes 110, or
      // the plot foot less mh for mark style 1.
      if (t->y - t->width < m_top) t->y = t->draw.markStyle == 1 ? m_bottom - mh : m_top + t->width;
      // A value below the scale would put the text under the plot.
      if (t->y > m_bottom - mh) t->y = m_bottom - mh;
    } else if (t->draw.rotation == 900 && t->y - t->width < m_top) {
      // An upright text starts at its point. Over a peak near the top its
      // run would pass the plot's top and be cut off there: only then it
      // starts just low enough to end at the top. Its mark stays at the
      // data point (see DrawLabels).
      t->y = std::min(m_top + t->width, m_bottom - mh);
    }
    // Over the caller's title the text would lie on another text: it
    // starts just below the title instead, while the plot has room.
    // A box passed may uncover another below it: each is tried again.
    bool underTitle = false;
    // Example: an upright text with y 100 and w 80 over a box from top 0 to bottom 50 has its top
    // at 20, inside the box, so y moves to 130, capped at m_bottom-mh. The max never lets a text
    // rise.
    for (int pass = 0; pass < m_keepOutCount; ++pass) {
      bool lowered = false;
      for (int b = 0; b < m_keepOutCount; ++b) {
        const RECT& k = m_keepOut[b];
        // Packed fields: copied, not bound.
        const int32_t x = t->x, y = t->y, w = t->width, h = t->height;
        int32_t to = y;
        if (t->draw.rotation == 900 && x < k.right && x + h > k.left && y - w < k.bottom && y > k.top)
          to = std::max(y, std::min(static_cast<int32_t>(k.bottom) + w, m_bottom - mh));
        else if (t->draw.rotation == 0 && x < k.right && x + w > k.left && y < k.bottom && y + h > k.top)
          to = std::max(y, std::min(static_cast<int32_t>(k.bottom), m_bottom - h));
        if (to != y) {
          t->y = to;
          lowered = true;
          underTitle = underTitle || t->draw.rotation == 900;
        }
      }
      if (!lowered) break;
    }
    // A failed attempt leaves the text upright where it was lowered.
    if (underTitle && !t->draw.keepInPlot) {
      const int32_t pointY = m_bottom - Trunc((t->value - m_lowValue) * m_yScale) - m_pointGap;
      if (t->y > pointY) WriteLevelOverPoint(t, pointY);
    }
    // The alternative place starts at home; only a successful step aside changes it.
    t->altX = t->x;
    t->altY = t->y;
    t->placed = 1;
    t->atHome = 1;
  }
  if (replaced && firstReplaced) m_dc->SelectObject(firstReplaced);
  // Hiding.
  for (int k = 0; k < m_activeCount; ++k) {
    STRUCT_TILE_TEXT* a = m_texts[m_order[k]];
    if (!a->atHome && !a->moved) continue;
    const int32_t ax = a->atHome ? a->x : a->altX, ay = a->atHome ? a->y : a->altY;
    for (int j = 0; j < m_activeCount; ++j) {
      if (j == k) continue;
      STRUCT_TILE_TEXT* b = m_texts[m_order[j]];
      if (!b->atHome && !b->moved) continue;
      if (OverlapsAt(a, ax, ay, b)) {
        b->atHome = b->moved = 0;
        b->hiddenBy = m_order[k];
        ++a->hides;
      }
    }
  }
  // One step aside.
  for (int k = 0; k < m_activeCount; ++k) {
    STRUCT_TILE_TEXT* a = m_texts[m_order[k]];
    if (a->atHome || a->moved) continue;
    if (a->hiddenBy < 0 || a->hiddenBy >= m_count) continue;
    STRUCT_TILE_TEXT* h = m_texts[a->hiddenBy];
    const int32_t r = a->draw.rotation;
    int32_t nx = a->x, ny = a->y;
    bool vertical;
    // Texts at 0 to 450 move vertically by 1.25 line heights; for example, height 16 gives a step
    // of 20, so y 100 under a hider at y 120 goes to 80. Texts at 451 to 900 move sideways by one
    // height. Other rotations stay hidden.
    if (r >= 0 && r <= 450) {
      const int32_t d = a->height + a->height / 4;
      ny = a->y < h->y ? a->y - d : a->y + d;
      if (!(m_top <= ny && ny + d <= m_bottom)) continue;
      vertical = true;
    } else if (r >= 451 && r <= 900) {
      const int32_t d = a->height;
      nx = a->x < h->x ? a->x - d : a->x + d;
      if (!(m_left <= nx && nx <= m_right)) continue;
      vertical = false;
    } else {
      continue;
    }
    bool free = true;
    for (int j = 0; j < m_activeCount && free; ++j) {
      STRUCT_TILE_TEXT* b = m_texts[m_order[j]];
      if (b == a) continue;
      // This check also covers hidden texts, at their unmoved place.
      if (OverlapsAt(a, nx, ny, b)) free = false;
      // No other point lies between the old and the new place (the hiding
      // text's own point is where the move starts from).
      if (free && b != h && (b->atHome || b->moved)) {
        const int32_t c = vertical ? b->y : b->x;
        const int32_t from = vertical ? a->y : a->x, to = vertical ? ny : nx;
        const int32_t lo = std::min(from, to), hi = std::max(from, to);
        if (c >= lo && c <= hi) free = false;
      }
    }
    if (!free) continue;
    a->moved = 1;
    a->altX = nx;
    a->altY = ny;
    // When every text under a hider has moved aside, the hider loses its "+ " prefix.
    --h->hides;
  }
}

// Draws shown texts in the order they were added, not in rank order. Pens and brushes are made per
// distinct colour, up to TILE_MOST_FONTS; a colour beyond that gets no pen of its own.
void CTileTextOnPlot::DrawLabels() {
  if (!m_texts || !m_dc) return;
  CDC* dc = m_dc;
  // Restored before the pens and brushes go, whatever was selected.
  const int saved = dc->SaveDC();
  COLORREF colours[TILE_MOST_FONTS];
  CPen* pens[TILE_MOST_FONTS] = {};
  CBrush* brushes[TILE_MOST_FONTS] = {};
  int colourCount = 0;
  CFont* firstFont = nullptr;
  CPen* firstPen = nullptr;
  CBrush* firstBrush = nullptr;
  bool fontReplaced = false, penReplaced = false;
  int lastSlot = -2;
  bool haveTextColour = false;
  COLORREF lastTextColour = 0;
  for (int i = 0; i < m_count; ++i) {
    STRUCT_TILE_TEXT* t = m_texts[i];
    if (!t->active || (!t->atHome && !t->moved)) continue;
    int c = -1;
    for (int k = 0; k < colourCount; ++k)
      if (colours[k] == t->draw.color) c = k;
    if (c < 0 && colourCount < TILE_MOST_FONTS) {
      c = colourCount++;
      colours[c] = t->draw.color;
      pens[c] = new CPen(PS_SOLID, 0, t->draw.color);
      brushes[c] = new CBrush(t->draw.color);
    }
    // "+ " marks a text that still covers others.
    std::string text = t->hides > 0 ? "+ " : "";
    text.append(t->text, static_cast<size_t>(t->length));
    if (text.size() > TILE_MOST_DRAWN_CHARS) text.resize(TILE_MOST_DRAWN_CHARS);
    if (t->fontSlot >= 0 && t->fontSlot != lastSlot) {
      CFont* old = dc->SelectObject(m_fonts[t->fontSlot]);
      if (!fontReplaced) firstFont = old, fontReplaced = true;
      lastSlot = t->fontSlot;
    }
    const CSize em = dc->GetTextExtent("M", 1);
    // The mark's half-size is an eighth of an "M" in the current font.
    const int32_t gx = em.cx / 8, gy = em.cy / 8;
    if (!haveTextColour || lastTextColour != t->draw.color) {
      dc->SetTextColor(t->draw.color);
      lastTextColour = t->draw.color;
      haveTextColour = true;
    }
    // When printing, the DC's background mode is left unchanged.
    if (!m_printing) {
      dc->SetBkMode(t->draw.transparent ? TRANSPARENT : OPAQUE);
      if (!t->draw.transparent) dc->SetBkColor(t->draw.backColor);
    }
    int32_t x = t->moved ? t->altX : t->x, y = t->moved ? t->altY : t->y;
    const int32_t r = t->draw.rotation;
    if ((r >= 0 && r <= 900) || r > 2700) {
      // Lines a "M" wide and a gap apart would lie over each other: a line
      // of descenders over one of capitals needs the font's whole cell,
      // which the measuring gave each line, so the lines step by that.
      const int32_t step = std::max<int32_t>(em.cx + gx, em.cy);
      for (const std::string& line : Lines(text.c_str(), static_cast<int32_t>(text.size()))) {
        if (!line.empty()) dc->TextOut(x, y, line.c_str(), static_cast<int>(line.size()));
        if (r == 0) {
          y += step;
        } else if (r == 900) {
          x += step;
        } else if (r < 2701) {
          x += step;
          y += step;
        } else {
          x -= step;
          y += step;
        }
      }
    } else {
      if (!text.empty()) dc->TextOut(x, y, text.c_str(), static_cast<int>(text.size()));
    }
    if (c >= 0) {
      CPen* oldPen = pens[c]->GetSafeHandle() ? dc->SelectObject(pens[c]) : nullptr;
      CBrush* oldBrush = brushes[c]->GetSafeHandle() ? dc->SelectObject(brushes[c]) : nullptr;
      if (!penReplaced && (oldPen || oldBrush)) firstPen = oldPen, firstBrush = oldBrush, penReplaced = true;
    }
    const int style = t->draw.markStyle;
    // The mark's point: the text's own, but the data point for an upright
    // text that was lowered only to keep its run inside the plot.
    const bool level = IsLaidLevel(t);
    const int32_t px = level ? m_left + Trunc((t->time - m_lowTime) * m_xScale) : t->x;
    // The mark sits at the text's start. For an upright text it is moved back down by the point
    // gap, and for level or upright texts not kept in the plot it is never placed below the data
    // point.
    int32_t py = t->y + (r == 900 ? m_pointGap : 0);
    if (!t->draw.keepInPlot && (r == 900 || r == 0))
      py = std::min(py, m_bottom - Trunc((t->value - m_lowValue) * m_yScale));
    if (level) py = m_bottom - Trunc((t->value - m_lowValue) * m_yScale);
    // Styles 0, 2 and 3 draw a filled octagon at the point, with a line to a hollow octagon at the
    // moved place. Styles 2 and 3 add a tick one em above and below when asked. Style 1 draws a
    // line from the point down to the plot foot; any other style draws no mark.
    if (style == 0 || style == 2 || style == 3) {
      DrawOctagonMark(dc, px - gx, py + gy, px + gx, py - gy, true);
      if (t->moved) {
        dc->MoveTo(px, py);
        dc->LineTo(t->altX, t->altY);
        DrawOctagonMark(dc, t->altX - gx, t->altY + gy, t->altX + gx, t->altY - gy, false);
      }
      if ((style == 2 || style == 3) && t->draw.tick) {
        dc->MoveTo(px, py - em.cy);
        dc->LineTo(px, py + em.cy);
      }
    } else if (style == 1) {
      dc->MoveTo(px, py);
      dc->LineTo(px, m_bottom);
    }
  }
  // The original objects are selected back in before RestoreDC. The pens and brushes are deleted
  // only after that, so none is deleted while still selected.
  if (fontReplaced && firstFont) dc->SelectObject(firstFont);
  if (penReplaced) {
    if (firstPen) dc->SelectObject(firstPen);
    if (firstBrush) dc->SelectObject(firstBrush);
  }
  if (saved) dc->RestoreDC(saved);
  for (int k = 0; k < colourCount; ++k) {
    delete pens[k];
    delete brushes[k];
  }
}
