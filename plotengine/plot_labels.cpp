// Plot labels: placing, drawing, hit tests and drag outlines.
#include "plotengine/plot_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "orvik32/orvik32.h"
#include "plotengine/band_drawing.h"
#include "win/win_crt.h"

using kelt::labels::TextLine;

namespace {

// Pi, used to turn label angles kept in tenths of a degree into radians (angle / 10 * kPi / 180).
constexpr double kPi = 3.1415926535;

// True unless both ends are exactly zero. A 0..0 span counts as "no scale", and the mapping code
// then falls back to fractional positions; callers also check that the ends differ.
bool HasRange(double a, double b) { return !(a == 0.0 && b == 0.0); }

// An aligned copy of an area (the table is byte-packed).
struct AreaView {
  // Code that FindArea matches against the group-plus-plot codes built by LookUp.
  int16_t id;
  // Pixel rectangle of the plot area: the right edge is left + width and the bottom is top +
  // height.
  int32_t left, top, width, height;
  // Data ranges of the area: values map to vertical pixels growing upward, times map to horizontal
  // pixels.
  double lowValue, highValue, lowTime, highTime;
};

// Copies the area at index field by field, so later reads are aligned. It fails and leaves out
// untouched for a null table, a negative index, or an index at or past either areaCount or
// LABEL_AREA_MAX, so a -1 from a failed lookup can be passed straight in.
bool ViewArea(const STRUCT_AREA_TABLE* table, int16_t index, AreaView* out) {
  if (!table || index < 0 || index >= table->areaCount || index >= LABEL_AREA_MAX) return false;
  const STRUCT_LABEL_AREA& a = table->areas[index];
  *out = {a.id, a.left, a.top, a.width, a.height, a.lowValue, a.highValue, a.lowTime, a.highTime};
  return true;
}

// Linear search for the first area whose id equals code, bounded by the smaller of areaCount and
// LABEL_AREA_MAX. It returns -1 for a null table or when no id matches; with duplicate ids the
// lowest index wins.
int16_t FindArea(const STRUCT_AREA_TABLE* table, int code) {
  if (!table) return -1;
  const int n = std::min<int>(table->areaCount, LABEL_AREA_MAX);
  for (int i = 0; i < n; ++i)
    if (table->areas[i].id == code) return static_cast<int16_t>(i);
  return -1;
}

// The area lookup of a label or of its pointer end.
int16_t LookUp(const STRUCT_AREA_TABLE* table, int16_t plot, int16_t group, int16_t mode, int16_t* effective) {
  *effective = group;
  // Unless a rule below changes it, the group number itself is the area code looked up.
  int code = group;
  // effective has already been set to group, so it is filled even when there is no table.
  if (!table) return -1;
  // Without shared areas, groups 60, 80 and 100 hold one area per plot, so the code is group plus
  // plot (group 80, plot 3 looks up 83). Group 100 in mode 1 on an offset table moves to the 120
  // series and reports 120 as the effective group.
  if (!table->sharedAreas) {
    if (group == 60 || group == 80 || group == 100) {
      code = group + plot;
      if (group == 100 && table->offsetAreas && mode == 1) {
        *effective = 120;
        code = 120 + plot;
      }
    }
  } else if (code == 100) {
    // With shared areas only group 100 is remapped: a single strip takes 100 + plot, and an offset
    // table in mode 1 takes 120 + plot while the effective group stays 100. Otherwise the plot's
    // orientation entry picks the 100-series code, and an out-of-range plot falls back to 100.
    if (table->singleStrip)
      code = 100 + plot;
    else if (table->offsetAreas && mode == 1)
      code = 120 + plot;
    else if (plot >= 0 && plot < LABEL_ORIENTATION_PLOTS)
      code = 100 + table->orientation[plot];
    else
      code = 100;
  }
  // The table index of the code, or -1 when no area carries it.
  return FindArea(table, code);
}

// Truncates toward zero. NaN (the only value where v == v is false) gives 0, and values beyond
// ±2147483647 are clamped, so an undefined or huge scale never reaches the cast. The lowest result
// is -2147483647, not INT32_MIN.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483647.0) return -2147483647;
  return static_cast<int32_t>(v);
}

// Sign of the cross product of (b - a) and (c - a): 1 when it is positive, otherwise -1, so a
// collinear c also gives -1. For example, a=(0,0), b=(1,0), c=(0,1) gives 1*1 > 0*0, so 1. The
// int64 arguments keep the products of int32 differences from overflowing.
int TurnSign(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
  return (bx - ax) * (cy - ay) > (by - ay) * (cx - ax) ? 1 : -1;
}

// The GDI state a label draw changes, given back in every case.
class DcRestore {
 public:
  // Saves the whole DC state on construction; SaveDC returns 0 on failure, and then the destructor
  // restores nothing.
  explicit DcRestore(CDC* dc) : m_dc(dc), m_saved(dc->SaveDC()) {}
  // Restores the saved level on scope exit, which brings back the selected objects, colours and
  // clipping that the draw code changed, on each return path of DisplayLabel.
  ~DcRestore() {
    if (m_saved) m_dc->RestoreDC(m_saved);
  }
  // Copying is deleted, so one saved level is restored exactly once.
  DcRestore(const DcRestore&) = delete;
  DcRestore& operator=(const DcRestore&) = delete;

 private:
  CDC* m_dc;
  int m_saved;
};

}  // namespace

namespace kelt::labels {

// Returns 1 when both products are ≤ 0, i.e. each segment's end points get opposite turn signs
// with respect to the other's line. For example, (0,0)-(2,2) against (0,2)-(2,0) gives -1 for both
// products, so 1. Because collinear points sign as -1, two fully collinear segments give products
// of 1 and report 0.
int SegmentsCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  const int a = TurnSign(x1, y1, x2, y2, x3, y3) * TurnSign(x1, y1, x2, y2, x4, y4);
  const int b = TurnSign(x3, y3, x4, y4, x1, y1) * TurnSign(x3, y3, x4, y4, x2, y2);
  return a <= 0 && b <= 0 ? 1 : 0;
}

// Fills four corners going round the box from (x, y). With no turn they are the plain rectangle.
// Otherwise each edge vector is turned by -t, which on a y-down screen turns a positive angle
// counter-clockwise, the GDI escapement direction. Each turned corner is truncated toward zero.
void RotatedCorners(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t* cx, int32_t* cy) {
  if (r == 0) {
    cx[0] = x, cy[0] = y;
    cx[1] = x, cy[1] = y + h;
    cx[2] = x + w, cy[2] = y + h;
    cx[3] = x + w, cy[3] = y;
    return;
  }
  // r is in tenths of a degree: 900 becomes about π/2.
  const double t = r / 10.0 * kPi / 180.0;
  const double s = std::sin(-t), c = std::cos(-t);
  cx[0] = x, cy[0] = y;
  cx[1] = Trunc(x + w * c), cy[1] = Trunc(y + w * s);
  cx[2] = Trunc(x + w * c - h * s), cy[2] = Trunc(y + w * s + h * c);
  cx[3] = Trunc(x - h * s), cy[3] = Trunc(y + h * c);
}

int TextBoxesOverlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t r1, int32_t x2, int32_t y2, int32_t w2,
                     int32_t h2, int32_t r2) {
  // Labels at different angles are never reported as overlapping, whatever their position.
  if (r1 != r2) return 0;
  int32_t ax[4], ay[4], bx[4], by[4];
  RotatedCorners(x1, y1, w1, h1, r1, ax, ay);
  RotatedCorners(x2, y2, w2, h2, r2, bx, by);
  // Axis-aligned bounding box of four corners: the smallest and largest x and y.
  auto box = [](const int32_t* xs, const int32_t* ys, int32_t* l, int32_t* t, int32_t* rr, int32_t* b) {
    *l = *std::min_element(xs, xs + 4);
    *rr = *std::max_element(xs, xs + 4);
    *t = *std::min_element(ys, ys + 4);
    *b = *std::max_element(ys, ys + 4);
  };
  int32_t al, at, ar, ab, bl, bt, br, bb;
  box(ax, ay, &al, &at, &ar, &ab);
  box(bx, by, &bl, &bt, &br, &bb);
  // The comparisons are strict, so boxes that only touch on an edge still pass on to the next
  // tests as meeting.
  if (ar < bl || br < al || ab < bt || bb < at) return 0;
  // At the four right-angle turns the corners form an axis-aligned rectangle, so its bounding box
  // is exact and meeting boxes already overlap.
  if (r1 == 0 || r1 == 900 || r1 == 1800 || r1 == 2700) return 1;
  // Otherwise any edge i→i+1 of one box (wrapping 3→0) crossing any edge of the other counts as
  // overlap.
  for (int i = 0; i < 4; ++i) {
    const int i2 = (i + 1) % 4;
    for (int j = 0; j < 4; ++j) {
      const int j2 = (j + 1) % 4;
      if (SegmentsCross(ax[i], ay[i], ax[i2], ay[i2], bx[j], by[j], bx[j2], by[j2])) return 1;
    }
  }
  // As a last check the diagonals are tried against each other: a crossing here reports overlap
  // even though no edges cross.
  if (SegmentsCross(ax[0], ay[0], ax[2], ay[2], bx[1], by[1], bx[3], by[3])) return 1;
  if (SegmentsCross(ax[1], ay[1], ax[3], ay[3], bx[0], by[0], bx[2], by[2])) return 1;
  return 0;
}

// Octagon inside the rectangle: each side is cut into sixteenths and the corners are cut back 5/16
// from each end. For left=0, right=32, top=0, bottom=32: dx=dy=2, a=10, b=22, c=22, d=10, giving
// (10,32),(0,22),(0,10),(10,0),(22,0),(32,10),(32,22),(22,32) and back to (10,32). Filled uses the
// current brush; outlined uses only the current pen.
void DrawOctagonMark(CDC* dc, int32_t left, int32_t bottom, int32_t right, int32_t top, bool filled) {
  if (!dc) return;
  const int32_t dx = (right - left) >> 4, dy = (bottom - top) >> 4;
  const int32_t a = left + 5 * dx, b = right - 5 * dx, c = bottom - 5 * dy, d = top + 5 * dy;
  const POINT p[9] = {{a, bottom}, {left, c}, {left, d}, {a, top}, {b, top},
                      {right, d},  {right, c}, {b, bottom}, {a, bottom}};
  if (filled)
    dc->Polygon(p, 9);
  else
    dc->Polyline(p, 9);
}

// Splits into (start, length) ranges at CR, LF or CR LF, stopping at length or the first NUL.
// Empty lines between breaks are kept with length 0, but a trailing break adds no final empty
// line. For example, "ab\r\ncd\n" gives {0,2} and {4,2}.
std::vector<TextLine> SplitLabelLines(const char* text, int32_t length) {
  std::vector<TextLine> lines;
  if (!text || length <= 0) return lines;
  int32_t start = 0;
  int32_t i = 0;
  while (i < length && text[i]) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back({start, i - start});
      // A CR LF pair is one break; a lone CR or LF takes nothing else.
      if (ch == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
      ++i;
      start = i;
      continue;
    }
    ++i;
  }
  // The last line has no break after it, so it is added here; a text ending in a break has i ==
  // start and adds nothing.
  if (i > start) lines.push_back({start, i - start});
  return lines;
}

// Area labels own a separate block for their point array, so it is freed before the mark block
// itself; other types free only the mark. Clearing m_mark makes a second call do nothing.
void FreeLabelMark(CLabelInfo* label) {
  if (!label || !label->m_mark) return;
  if (label->m_type == LABEL_TYPE_AREA) {
    auto* area = static_cast<STRUCT_LAB_AREA*>(label->m_mark);
    if (area->points) FreeBlock(area->points);
  }
  FreeBlock(label->m_mark);
  label->m_mark = nullptr;
}

}  // namespace kelt::labels

using namespace kelt::labels;

// ---- Text records -------------------------------------------------------------------

void LABS_FreeLabelText(STRUCT_LAB_TEXT* text) {
  // A null record is ignored; the character block goes before the record that points to it.
  if (!text) return;
  if (text->text) FreeBlock(text->text);
  FreeBlock(text);
}

// Deep copy into a new record with its own character block of length + 10 bytes, of which only
// length bytes are written. A source with no text or length ≤ 0 gives a record with no character
// block set by this code. If either allocation fails, the result is null and nothing is left
// allocated.
STRUCT_LAB_TEXT* LABS_CopyLabelText(STRUCT_LAB_TEXT* text) {
  if (!text) return nullptr;
  auto* copy = static_cast<STRUCT_LAB_TEXT*>(AllocBlock(sizeof(STRUCT_LAB_TEXT)));
  if (!copy) return nullptr;
  if (!text->text || text->length <= 0) return copy;
  auto* chars = static_cast<char*>(AllocBlock(static_cast<uint32_t>(text->length) + 10));
  if (!chars) {
    FreeBlock(copy);
    return nullptr;
  }
  std::memcpy(chars, text->text, static_cast<size_t>(text->length));
  copy->text = chars;
  copy->length = text->length;
  return copy;
}

namespace {
// Dialog installed by SetEditLabelDialog; while it is null, LABS_EditLabelText returns 2 without
// editing.
kelt::labels::EditLabelDialog g_editLabelDialog = nullptr;
}  // namespace

void kelt::labels::SetEditLabelDialog(EditLabelDialog dialog) { g_editLabelDialog = dialog; }

// Runs the dialog on copies of text and params and returns 1 only when the dialog returned 1. Then
// the copy's characters move into text (the old block is freed), params are replaced, and the
// delete and centre flags are passed out. On any other result, or an exception from the dialog,
// text and params are untouched and 2 is returned.
int LABS_EditLabelText(STRUCT_LAB_TEXT* text, STRUCT_MARKER_PARAMS* params, short* deleteRequested,
                       short* centreRequested) {
  // The flags are cleared first, so callers read 0 on every failure path.
  if (deleteRequested) *deleteRequested = 0;
  if (centreRequested) *centreRequested = 0;
  // The callback is read once, so the call uses the same pointer that was checked for null.
  const kelt::labels::EditLabelDialog dialog = g_editLabelDialog;
  if (!text || !params || !dialog) return 2;
  STRUCT_LAB_TEXT* copy = LABS_CopyLabelText(text);
  if (!copy) return 2;
  int result = 2;
  try {
    STRUCT_MARKER_PARAMS edited = *params;
    short deleteLabel = 0, centreLabel = 0;
    // The dialog works only on the copies; the originals change only after it reports 1.
    result = dialog(copy, &edited, &deleteLabel, &centreLabel);
    if (result == 1) {
      if (text->text) FreeBlock(text->text);
      text->text = copy->text;
      text->length = copy->length;
      // The copy lets go of the characters now owned by text, so freeing the copy below leaves
      // them alone.
      copy->text = nullptr;
      *params = edited;
      if (deleteRequested) *deleteRequested = deleteLabel;
      if (centreRequested) *centreRequested = centreLabel;
    } else {
      // Any result other than 1, including other non-2 values, is reported as 2.
      result = 2;
    }
  } catch (...) {
    // Exceptions of any type are caught and reported as 2; the copy is still freed below.
    result = 2;
  }
  LABS_FreeLabelText(copy);
  return result;
}

// ---- Construction and records ------------------------------------------------------------

CLabelInfo::CLabelInfo() = default;

// Only the text record is freed here; a mark block is released through FreeLabelMark.
CLabelInfo::~CLabelInfo() { LABS_FreeLabelText(m_text); }

// Replaces the text with a copy of the NUL-terminated string: m_kind becomes 1 with text and 2
// with a null string. If an allocation fails, m_kind stays 1 with a null or text-less record,
// which DisplayLabel skips. Modes come from params, or from the kept m_params when params is null.
// The shown flags and type are reset, so SetTextLabelPosition has to follow to give the label a
// type.
void CLabelInfo::SetTextLabel(char* text, STRUCT_MARKER_PARAMS* params, short moveable) {
  LABS_FreeLabelText(m_text);
  m_text = nullptr;
  m_kind = 2;
  if (text) {
    m_kind = 1;
    const int32_t n = lstrlenA(text);
    m_text = static_cast<STRUCT_LAB_TEXT*>(AllocBlock(sizeof(STRUCT_LAB_TEXT)));
    if (m_text) {
      m_text->text = static_cast<char*>(AllocBlock(static_cast<uint32_t>(n) + 10));
      if (m_text->text) {
        // The terminating NUL is not copied; length holds the character count.
        std::memcpy(m_text->text, text, static_cast<size_t>(n));
        m_text->length = n;
      }
    }
  }
  if (params) m_params = *params;
  m_positionMode = m_params.positionMode;
  m_pointerMode = m_params.pointerMode;
  m_moveable = moveable;
  m_labelShown = 0;
  m_pointerShown = 0;
  m_type = 0;
}

// Stores the label and pointer positions in the units of their modes. An area label points at its
// own position, and the pointer arguments are ignored.
void CLabelInfo::SetTextLabelPosition(short type, double x, double y, double pointerX, double pointerY) {
  m_type = type;
  m_labelX = x;
  m_labelY = y;
  if (type == LABEL_TYPE_AREA) {
    m_pointerX = x;
    m_pointerY = y;
  } else {
    m_pointerX = pointerX;
    m_pointerY = pointerY;
  }
}

// Only text labels (m_kind 1) answer. The caller receives a new copy of the text to own (freed
// with LABS_FreeLabelText) and can pass it back through SetTextLabelInfoFromEdit. Other kinds
// return 0 and leave the outputs untouched.
int CLabelInfo::GetTextLabelInfoForEdit(STRUCT_LAB_TEXT** text, STRUCT_MARKER_PARAMS* params, short* type) {
  if (m_kind != 1) return 0;
  if (text) *text = LABS_CopyLabelText(m_text);
  if (params) *params = m_params;
  if (type) *type = m_type;
  return 1;
}

void CLabelInfo::SetTextLabelInfoFromEdit(STRUCT_LAB_TEXT* text, STRUCT_MARKER_PARAMS* params) {
  if (m_kind != 1) return;
  // The label takes ownership of text. Passing back its own record keeps it rather than freeing
  // it, and null leaves the label without text.
  if (text != m_text) LABS_FreeLabelText(m_text);
  m_text = text;
  if (params) m_params = *params;
  // Modes are refreshed from the new params, so UpdateAreaIndexes must be called again before they
  // affect the area lookup.
  m_positionMode = m_params.positionMode;
  m_pointerMode = m_params.pointerMode;
}

// ---- Areas ------------------------------------------------------------------------

void CLabelInfo::SetAreaIndexes(STRUCT_AREA_TABLE* table, short plot, short areaGroup, short pointerPlot,
                                short pointerAreaGroup) {
  m_plot = plot;
  m_areaGroup = areaGroup;
  m_pointerPlot = pointerPlot;
  m_pointerAreaGroup = pointerAreaGroup;
  // Indexes are resolved at once from the stored plots and groups.
  UpdateAreaIndexes(table);
}

// Indexes are positions in the table, so this has to be rerun whenever the table or the modes
// change. The pointer index is -1 when the pointer mode is 0, which makes every pointer step skip.
void CLabelInfo::UpdateAreaIndexes(STRUCT_AREA_TABLE* table) {
  m_areaIndex = LookUp(table, m_plot, m_areaGroup, m_positionMode, &m_effectiveGroup);
  if (m_pointerMode != 0)
    m_pointerAreaIndex = LookUp(table, m_pointerPlot, m_pointerAreaGroup, m_pointerMode, &m_pointerEffectiveGroup);
  else
    m_pointerAreaIndex = -1;
}

// Centres the label in its area: mode 1 takes the midpoint of the data ranges, mode 2 takes the
// fraction 0.5, 0.5, and other modes keep the position. The pointer end goes a third of the way
// into its area; time 0..90 gives 30. A missing area leaves its position unchanged.
void CLabelInfo::SetCenterPosition(STRUCT_AREA_TABLE* table) {
  UpdateAreaIndexes(table);
  if (AreaView av{}; ViewArea(table, m_areaIndex, &av)) {
    const AreaView* a = &av;
    if (m_positionMode == 1) {
      m_labelX = (a->lowTime + a->highTime) / 2.0;
      m_labelY = (a->lowValue + a->highValue) / 2.0;
    } else if (m_positionMode == 2) {
      m_labelX = 0.5;
      m_labelY = 0.5;
    }
  }
  if (AreaView av{}; ViewArea(table, m_pointerAreaIndex, &av)) {
    const AreaView* a = &av;
    if (m_pointerMode == 1) {
      m_pointerX = a->lowTime + (a->highTime - a->lowTime) / 3.0;
      m_pointerY = a->lowValue + (a->highValue - a->lowValue) / 3.0;
    } else if (m_pointerMode == 2) {
      m_pointerX = 0.4;
      m_pointerY = 0.4;
    }
  }
}

// Maps the stored position into pixels of the label's area and decides m_labelShown. In mode 1
// with a time range, x is scaled: left 100, width 400, times 0..10 and labelX 2.5 give x = 100 +
// 100 = 200. Otherwise labelX is a fraction of the width. A negative scaled x hides the label and
// keeps the old anchor.
void CLabelInfo::AdjustLabelToArea(STRUCT_AREA_TABLE* table) {
  m_labelShown = 0;
  AreaView aView{};
  const AreaView* a = ViewArea(table, m_areaIndex, &aView) ? &aView : nullptr;
  if (!a) return;
  int32_t x;
  if (m_positionMode == 1 && HasRange(a->lowTime, a->highTime) && a->highTime != a->lowTime) {
    x = a->left + Trunc(a->width * (m_labelX - a->lowTime) / (a->highTime - a->lowTime));
    if (x < 0) return;
  } else {
    x = a->left + Trunc(a->width * m_labelX);
  }
  // x is pulled into [left, left + width]. The right edge is included here but excluded from inX
  // below, so only x == left + width hides the label horizontally.
  x = std::clamp(x, a->left, a->left + a->width);
  // Modes other than 1 and 2 keep the previous anchor's y.
  int32_t y = m_anchorY;
  if (m_positionMode == 1 && HasRange(a->lowValue, a->highValue) && a->highValue != a->lowValue) {
    // Values grow upward from the bottom: top 50, height 200, values 0..100 and labelY 25 give y =
    // 250 - 50 = 200.
    y = Trunc((a->top + a->height) - (a->height * (m_labelY - a->lowValue) / (a->highValue - a->lowValue)));
    y = std::clamp(y, a->top, a->top + a->height);
  } else if (m_positionMode == 1 || m_positionMode == 2) {
    y = a->top + Trunc(a->height * m_labelY);
    y = std::clamp(y, a->top, a->top + a->height);
  }
  m_anchorX = x;
  m_anchorY = y;
  const bool inX = a->left <= x && x < a->left + a->width;
  // Value and horizontal labels need y above the bottom, token labels need only x, and area labels
  // need at least one polygon point with its value inside the area's value range. Other types need
  // the point inside the area.
  switch (m_type) {
    case LABEL_TYPE_VALUE:
    case LABEL_TYPE_HORIZONTAL:
      m_labelShown = inX && y < a->top + a->height;
      break;
    case LABEL_TYPE_TOKEN:
      m_labelShown = inX;
      break;
    case LABEL_TYPE_AREA: {
      // Area labels without text skip the horizontal test.
      bool ok = m_kind != 1 || inX;
      const auto* area = static_cast<const STRUCT_LAB_AREA*>(m_mark);
      bool inside = false;
      if (area && area->points) {
        for (uint32_t i = 0; i < area->pointCount && !inside; ++i) {
          const STRUCT_NE_POINT& p = area->points[i];
          // The flag says whether the points hold doubles or integers.
          const double v = area->valuesAreDouble ? p.value.d : static_cast<double>(p.value.i);
          inside = v >= a->lowValue && v <= a->highValue;
        }
      }
      m_labelShown = ok && inside;
      break;
    }
    default:
      m_labelShown = inX && a->top <= y && y < a->top + a->height;
  }
}

// Same mapping as the label, but without clamping and without the negative-x exit. An end outside
// the area is still stored while m_pointerShown stays 0.
void CLabelInfo::AdjustPointerEndToArea(STRUCT_AREA_TABLE* table) {
  m_pointerShown = 0;
  if (m_pointerMode == 0) return;
  AreaView aView{};
  const AreaView* a = ViewArea(table, m_pointerAreaIndex, &aView) ? &aView : nullptr;
  if (!a) return;
  int32_t x, y;
  if (m_pointerMode == 1 && HasRange(a->lowTime, a->highTime) && a->highTime != a->lowTime)
    x = a->left + Trunc(a->width * (m_pointerX - a->lowTime) / (a->highTime - a->lowTime));
  else
    x = a->left + Trunc(a->width * m_pointerX);
  if (m_pointerMode == 1 && HasRange(a->lowValue, a->highValue) && a->highValue != a->lowValue)
    y = a->top + a->height - Trunc(a->height * (m_pointerY - a->lowValue) / (a->highValue - a->lowValue));
  else
    y = a->top + Trunc(a->height * m_pointerY);
  m_pointerEndX = x;
  m_pointerEndY = y;
  m_pointerShown = a->left <= x && x < a->left + a->width && a->top <= y && y < a->top + a->height;
}

// ---- Hit tests ----------------------------------------------------------------------

short CLabelInfo::IsMoveable() const { return m_moveable; }

// Tests against the four corners stored by the last DisplayLabel, so turned boxes are tested by
// their true outline. Fixed labels answer only with evenIfFixed, mode 0 never answers, and a
// failed region gives 0.
int CLabelInfo::IsPointOverLabel(CPoint point, short evenIfFixed) const {
  if (!m_moveable && !evenIfFixed) return 0;
  if (m_positionMode == 0) return 0;
  POINT p[5];
  for (int i = 0; i < 4; ++i) p[i] = {m_cornerX[i], m_cornerY[i]};
  p[4] = p[0];
  CRgn rgn;
  if (!rgn.CreatePolygonRgn(p, 5, WINDING)) return 0;
  return rgn.PtInRegion(point.x, point.y) ? 1 : 0;
}

// A hit is within 3 pixels on both axes of the pointer end, a 7 by 7 square. The int64 cast keeps
// the difference from overflowing.
int CLabelInfo::IsPointOverPointerEnd(CPoint point) const {
  if (!m_moveable || m_pointerMode == 0) return 0;
  return std::abs(static_cast<int64_t>(point.x) - m_pointerEndX) <= 3 &&
                 std::abs(static_cast<int64_t>(point.y) - m_pointerEndY) <= 3
             ? 1
             : 0;
}

namespace {

// The nearest of the eight candidate points of a box to (ex, ey).
void NearestCandidate(const int32_t* cx, const int32_t* cy, int64_t ex, int64_t ey, long* ox, long* oy) {
  // Candidates are the four corners, then the midpoints of edges i→i+1 (3 wraps to 0). Ties keep
  // the earlier candidate.
  double bestX = cx[0], bestY = cy[0];
  double best = -1.0;
  for (int k = 0; k < 8; ++k) {
    double x, y;
    if (k < 4) {
      x = cx[k];
      y = cy[k];
    } else {
      const int i = k - 4, j = (i + 1) % 4;
      const double xi = cx[i], yi = cy[i], xj = cx[j], yj = cy[j];
      if (xi != xj) {
        // The x step halves the integer difference toward zero, and on a sloped edge y follows the
        // edge at that x; a vertical edge halves y instead. For corners
        // (0,0),(0,20),(100,20),(100,0), edge 1→2 gives (50,20), and an end at (50,60) picks it at
        // squared distance 1600.
        x = xi + static_cast<double>(static_cast<int64_t>(xj - xi) / 2);
        y = yi == yj ? yi : yi + (yj - yi) * (x - xi) / (xj - xi);
      } else {
        x = xi;
        y = yi + static_cast<double>(static_cast<int64_t>(yj - yi) / 2);
      }
    }
    const double d = (x - ex) * (x - ex) + (y - ey) * (y - ey);
    // A negative best marks that no candidate has been taken yet.
    if (best < 0 || d < best) {
      best = d;
      bestX = x;
      bestY = y;
    }
  }
  *ox = Trunc(bestX);
  *oy = Trunc(bestY);
}

}  // namespace

// Copies the long corner arrays into int32 and picks the nearest candidate; no member of the label
// is read.
void CLabelInfo::CalculatePointerStart(long endX, long endY, long* cornerX, long* cornerY, long* originX,
                                       long* originY) const {
  int32_t cx[4], cy[4];
  for (int i = 0; i < 4; ++i) {
    cx[i] = static_cast<int32_t>(cornerX[i]);
    cy[i] = static_cast<int32_t>(cornerY[i]);
  }
  NearestCandidate(cx, cy, endX, endY, originX, originY);
}

// ---- Drawing ------------------------------------------------------------------------

namespace {

// A text label's lines that hold characters, the width of each, and the
// box they fill.
struct TextBox {
  // Only lines holding characters, in text order; widths runs parallel to it.
  std::vector<TextLine> lines;
  std::vector<int32_t> widths;
  // w is the widest line and h the sum of the line heights.
  int32_t w = 0, h = 0;
};

// The label's font (the caller's when the label takes it), turned by its
// angle and, on paper, of the printing height; selected into dc when it
// can be made. The height it has, and its turn (0 without the font).
void SelectLabelFont(const CLabelInfo& l, CDC* dc, short printing, short printFontHeight, short printScale,
                     LOGFONTA* callerFont, CFont& font, int32_t* rotation, int32_t* fontHeight) {
  // The caller's font is used only when the label's flag asks for it and one is given. Escapement
  // and orientation both take the label's angle.
  LOGFONTA lf = (l.m_params.fontSource && callerFont) ? *callerFont : l.m_params.font;
  lf.lfEscapement = l.m_params.angle;
  lf.lfOrientation = l.m_params.angle;
  if (printing) {
    int32_t h = printFontHeight;
    // When printing without a given height, the label's own height is scaled by 400 / printScale,
    // or 400 is used when the scale is 0. For example, -12 at scale 100 gives -48. A negative
    // height asks GDI for character height.
    if (!h) h = printScale ? l.m_params.font.lfHeight * 400 / printScale : 400;
    if (h > 0) h = -h;
    lf.lfHeight = h;
  }
  *fontHeight = lf.lfHeight;
  // If creation fails the DC keeps its current font and rotation stays 0, so the box is laid out
  // unturned.
  if (font.CreateFontIndirect(&lf)) {
    dc->SelectObject(&font);
    *rotation = l.m_params.angle;
  }
}

// Each line holding characters is measured in the selected font. Empty lines drop out entirely and
// add no height, so "ab", "", "cd" gives two lines.
TextBox MeasureLines(CDC* dc, const char* chars, const std::vector<TextLine>& all) {
  TextBox box;
  for (const TextLine& line : all) {
    if (line.length <= 0) continue;
    const CSize e = dc->GetTextExtent(chars + line.start, line.length);
    box.lines.push_back(line);
    box.widths.push_back(e.cx);
    box.w = std::max<int32_t>(box.w, e.cx);
    box.h += e.cy;
  }
  return box;
}

// The corners of the text's box: value, horizontal and level area labels
// stand centred above their point (below the plot's title line, or beside
// the point when there is no room above it); the others turn about their
// anchor.
void PlaceCorners(CLabelInfo& l, const AreaView* area, int32_t w, int32_t h, int n, int32_t rotation) {
  // The anchor comes in as the point's pixels from AdjustLabelToArea.
  const int32_t x = l.m_anchorX, y = l.m_anchorY;
  // Area labels are centred only when unturned; turned labels go through RotatedCorners.
  const bool centred = l.m_type == LABEL_TYPE_VALUE || l.m_type == LABEL_TYPE_HORIZONTAL ||
                       (l.m_type == LABEL_TYPE_AREA && rotation == 0);
  if (!centred) {
    RotatedCorners(x, y, w, h, rotation, l.m_cornerX, l.m_cornerY);
    return;
  }
  // The gap between the box and its point: with h=60 and n=3 it is 20 for value labels, 20 (one
  // line) for horizontal labels and 30 for area labels.
  const int32_t gap = l.m_type == LABEL_TYPE_VALUE ? h / 3 : l.m_type == LABEL_TYPE_HORIZONTAL ? h / n : h / 2;
  // The box normally sits h + gap above the point, but never above the area's top.
  int32_t top = y - h - gap;
  if (area) top = std::max(top, area->top);
  // The plot's title line runs along the top of its area: a label that
  // would reach into it goes down below it, while it still stays above
  // its point, half its usual gap off it at least.
  const int32_t titleBand = (h / n) + (h / n) / 4;
  const int32_t hw = w >> 1;
  int32_t cx = x;
  if (area && top < area->top + titleBand) {
    // With the area top at 0, a band of 25, h 60 and gap 20, a point at y ≥ 95 lets the box sit at
    // 25 with at least 10 pixels left above the point.
    if (area->top + titleBand + h + gap / 2 <= y) {
      top = area->top + titleBand;
    } else {
      // No room between the title line and the point: the label stands
      // beside its point, under the title, rather than over the title.
      top = std::max(area->top + titleBand, y - h / 2);
      // The side gap is at least 2 pixels. The box goes right of the point and flips left only
      // when it would pass the area's right edge and a left box still starts inside the area.
      const int32_t side = std::max<int32_t>(gap, 2);
      cx = x + side + hw;
      if (cx + hw > area->left + area->width && x - side - hw - hw >= area->left) cx = x - side - hw;
    }
  }
  l.m_cornerX[0] = cx - hw, l.m_cornerY[0] = top;
  l.m_cornerX[1] = cx - hw, l.m_cornerY[1] = top + h;
  l.m_cornerX[2] = cx + hw, l.m_cornerY[2] = top + h;
  l.m_cornerX[3] = cx + hw, l.m_cornerY[3] = top;
  // The anchor becomes corner 0, which DrawTextLines uses as the first line's origin and
  // MeetsEarlierLabel uses as the box origin.
  l.m_anchorX = l.m_cornerX[0];
  l.m_anchorY = l.m_cornerY[0];
}

// Whether a horizontal plot label's box meets one of the labels shown
// before it, to which it then gives way.
bool MeetsEarlierLabel(const CLabelInfo& l, int32_t w, int32_t h, CLabelInfo** labels, short labelCount,
                       short ownIndex) {
  CRgn own;
  // If the region cannot be made, the label is treated as clear and drawn.
  if (!own.CreateRectRgn(l.m_anchorX, l.m_anchorY, l.m_anchorX + w, l.m_anchorY + h)) return false;
  // Only labels before ownIndex that are still shown count. They are compared by the anchor and
  // box size stored at their own last draw, unturned.
  for (int i = 0; i < ownIndex && i < labelCount; ++i) {
    const CLabelInfo* other = labels[i];
    if (!other || other == &l || !other->m_labelShown) continue;
    const RECT r{other->m_anchorX, other->m_anchorY, other->m_anchorX + other->m_boxWidth,
                 other->m_anchorY + other->m_boxHeight};
    if (own.RectInRegion(&r)) return true;
  }
  return false;
}

// The box filled with the label's background colour.
void FillBox(const CLabelInfo& l, CDC* dc, short offsetX, short offsetY) {
  POINT p[4];
  // The box is drawn shifted by the offsets; the stored corners stay unshifted.
  for (int i = 0; i < 4; ++i) p[i] = {l.m_cornerX[i] + offsetX, l.m_cornerY[i] + offsetY};
  // The pen has the fill colour, so the outline matches the fill.
  CPen pen(PS_SOLID, 0, l.m_params.backColor);
  CBrush brush(l.m_params.backColor);
  // Pen and brush are selected only when created, and the earlier objects are put back after the
  // polygon.
  CPen* oldPen = pen.GetSafeHandle() ? dc->SelectObject(&pen) : nullptr;
  CBrush* oldBrush = brush.GetSafeHandle() ? dc->SelectObject(&brush) : nullptr;
  dc->Polygon(p, 4);
  if (oldPen) dc->SelectObject(oldPen);
  if (oldBrush) dc->SelectObject(oldBrush);
}

// The lines from the anchor down, turned with the font; a token label kept
// inside its area, a horizontal label's lines centred.
void DrawTextLines(const CLabelInfo& l, CDC* dc, const char* chars, const TextBox& box, const AreaView* area,
                   int32_t rotation, short offsetX, short offsetY) {
  // The caller has checked that there is at least one line. Lines are spaced by box.h / n, the
  // average line height.
  const int n = static_cast<int>(box.lines.size());
  int32_t tx = l.m_anchorX, ty = l.m_anchorY;
  if (l.m_type == LABEL_TYPE_TOKEN && area) {
    const TextLine& last = box.lines.back();
    const int32_t lw = box.widths.back();
    const int32_t m = 2 * lw / last.length + lw;
    ty = std::max(ty, area->top + m);
    ty = std::min(ty, area->top + area->height);
  }
  const double t = rotation / 10.0 * kPi / 180.0;
  const double s = std::sin(-t), c = std::cos(-t);
  for (int i = 0; i < n; ++i) {
    const int32_t d = (box.h / n) * i;
    int32_t lx = tx, ly = ty + d;
    // Turned text steps each line down along the turned vertical, adding (-d·s, d·c) to the
    // anchor.
    if (rotation != 0) {
      lx = Trunc(tx - d * s);
      ly = Trunc(ty + d * c);
    }
    // Horizontal labels centre shorter lines within the widest one: a 60-pixel line in a 100-pixel
    // box moves 20 right.
    if (l.m_type == LABEL_TYPE_HORIZONTAL) lx += (box.w - box.widths[static_cast<size_t>(i)]) / 2;
    dc->TextOut(lx + offsetX, ly + offsetY, chars + box.lines[static_cast<size_t>(i)].start,
                box.lines[static_cast<size_t>(i)].length);
  }
}

// A value label's peak mark: a tick through the apex, or the line from the
// apex down to the baseline and on to the peak's start with the peak's box.
void DrawPeakMark(const CLabelInfo& l, CDC* dc, short printing, const STRUCT_LAB_MARK* mark, const AreaView* area,
                  int32_t ownFontHeight, short offsetX, short offsetY) {
  // DrawPointer calls this only when both data ranges are nonzero. X and Y map data to pixels,
  // with values growing upward.
  const int32_t left = area->left, right = area->left + area->width, top = area->top,
                bottom = area->top + area->height;
  const double xs = area->width / (area->highTime - area->lowTime);
  const double ys = area->height / (area->highValue - area->lowValue);
  auto X = [&](double tt) { return left + Trunc((tt - area->lowTime) * xs); };
  auto Y = [&](double vv) { return bottom - Trunc((vv - area->lowValue) * ys); };
  const int32_t ax = X(mark->apexTime), ay = Y(mark->apexValue);
  // Style 0 draws a vertical tick through the apex, reaching k pixels each way and kept inside the
  // area. k is the font height's size on screen and 520 on paper.
  if (l.m_params.peakBoxStyle == 0) {
    const int32_t k = printing ? 520 : std::abs(ownFontHeight);
    const int32_t y0 = std::clamp(ay - k, top, bottom), y1 = std::clamp(ay + k, top, bottom);
    dc->MoveTo(ax + offsetX, y0 + offsetY);
    dc->LineTo(ax + offsetX, y1 + offsetY);
    return;
  }
  // When the apex lies within the area horizontally, the line runs from the apex (no higher than
  // the top) down to the baseline, then on to the peak's start if its y is inside the area.
  if (ax >= left && ax <= right) {
    const int32_t by = std::clamp(Y(mark->baselineValue), top, bottom);
    dc->MoveTo(ax + offsetX, std::max(ay, top) + offsetY);
    dc->LineTo(ax + offsetX, by + offsetY);
    const int32_t beginY = Y(mark->beginValue);
    if (beginY >= top && beginY <= bottom)
      dc->LineTo(std::clamp(X(mark->beginTime), left, right) + offsetX, beginY + offsetY);
  }
  int32_t bx0 = X(mark->boxBeginTime), bx1 = X(mark->boxEndTime);
  int32_t by0 = Y(mark->boxLowValue), by1 = Y(mark->boxHighValue);
  // The box corners are ordered so that bx0 ≤ bx1 and by0 ≤ by1, even if the times or values come
  // reversed.
  if (bx0 > bx1) std::swap(bx0, bx1);
  if (by0 > by1) std::swap(by0, by1);
  const int32_t least = printing ? 25 : 1;
  // A flat box is given a least height (1 pixel on screen, 25 on paper) by raising its top.
  if (by1 - by0 < least) by0 = by1 - least;
  // The box is drawn only when it meets the area, and is cut to the area's edges first.
  if (bx1 >= left && bx0 <= right && by1 >= top && by0 <= bottom) {
    bx0 = std::max(bx0, left), bx1 = std::min(bx1, right);
    by0 = std::max(by0, top), by1 = std::min(by1, bottom);
    const POINT p[5] = {{bx0 + offsetX, by0 + offsetY},
                        {bx1 + offsetX, by0 + offsetY},
                        {bx1 + offsetX, by1 + offsetY},
                        {bx0 + offsetX, by1 + offsetY},
                        {bx0 + offsetX, by0 + offsetY}};
    dc->Polyline(p, 5);
  }
}

// The pointer from the box's nearest edge point to the pointer's end, with
// the value label's peak mark, an octagon at the end of a plain pointer, or
// the tick of a token or horizontal label.
void DrawPointer(CLabelInfo& l, CDC* dc, short printing, COLORREF ink, const AreaView* area, int32_t ownFontHeight,
                 short offsetX, short offsetY) {
  // Only value labels carry a peak mark. Their pen is 2 wide on screen and 60 on paper; other
  // types use width 0.
  const auto* mark = l.m_type == LABEL_TYPE_VALUE ? static_cast<const STRUCT_LAB_MARK*>(l.m_mark) : nullptr;
  const int width = l.m_type == LABEL_TYPE_VALUE ? (printing ? 60 : 2) : 0;
  CPen pen(PS_SOLID, width, ink);
  if (pen.GetSafeHandle()) dc->SelectObject(&pen);
  // The origin defaults to the anchor. A shown label instead starts at its corner or edge midpoint
  // nearest the pointer end.
  long ox = l.m_anchorX, oy = l.m_anchorY;
  if (l.m_labelShown) {
    long cx[4], cy[4];
    for (int i = 0; i < 4; ++i) cx[i] = l.m_cornerX[i], cy[i] = l.m_cornerY[i];
    l.CalculatePointerStart(l.m_pointerEndX, l.m_pointerEndY, cx, cy, &ox, &oy);
  }
  // The origin is kept on the label alongside the pointer end.
  l.m_pointerOriginX = static_cast<int32_t>(ox);
  l.m_pointerOriginY = static_cast<int32_t>(oy);
  // The peak mark needs the label shown and both data ranges nonzero. The pointer line is then
  // drawn only when its end is shown.
  if (mark && l.m_labelShown && area && area->highTime != area->lowTime && area->highValue != area->lowValue) {
    DrawPeakMark(l, dc, printing, mark, area, ownFontHeight, offsetX, offsetY);
    if (l.m_pointerShown) {
      dc->MoveTo(static_cast<int>(ox) + offsetX, static_cast<int>(oy) + offsetY);
      dc->LineTo(l.m_pointerEndX + offsetX, l.m_pointerEndY + offsetY);
    }
  } else if (!mark && l.m_pointerShown) {
    // A plain pointer ends in an octagon half an "M" wide and half an "M" tall. Token and
    // horizontal labels draw instead a vertical tick at the end (20 pixels each way, 400 on
    // paper), but only when the first int16 of their mark is nonzero.
    if (l.m_type != LABEL_TYPE_TOKEN && l.m_type != LABEL_TYPE_HORIZONTAL) {
      dc->MoveTo(static_cast<int>(ox) + offsetX, static_cast<int>(oy) + offsetY);
      dc->LineTo(l.m_pointerEndX + offsetX, l.m_pointerEndY + offsetY);
      const CSize em = dc->GetTextExtent("M", 1);
      const int32_t hx = em.cx / 4, hy = em.cy / 4;
      DrawOctagonMark(dc, l.m_pointerEndX - hx + offsetX, l.m_pointerEndY + hy + offsetY,
                      l.m_pointerEndX + hx + offsetX, l.m_pointerEndY - hy + offsetY, false);
    } else if (l.m_mark && *static_cast<const int16_t*>(l.m_mark) != 0) {
      const int32_t k = printing ? 400 : 20;
      dc->MoveTo(l.m_pointerEndX + offsetX, l.m_pointerEndY - k + offsetY);
      dc->LineTo(l.m_pointerEndX + offsetX, l.m_pointerEndY + k + offsetY);
    }
  }
}

// The filled area of an area label, cut to its plot area.
void FillLabelArea(const STRUCT_LAB_AREA* rec, CDC* dc, const AreaView* area, short offsetX, short offsetY) {
  // Nothing is drawn without at least one point.
  if (!rec->points || !(rec->pointCount > 0)) return;
  // The label's own save level ends the clip and brush set here before DisplayLabel returns.
  const int saved = dc->SaveDC();
  const int32_t left = area->left, top = area->top, bottom = area->top + area->height;
  dc->IntersectClipRect(left + offsetX, top + offsetY, left + area->width + offsetX, bottom + offsetY);
  CBrush brush(rec->fillColor);
  if (brush.GetSafeHandle()) dc->SelectObject(&brush);
  // The caller has checked that both data ranges are nonzero.
  const double xs = area->width / (area->highTime - area->lowTime);
  const double ys = area->height / (area->highValue - area->lowValue);
  std::vector<POINT> pts;
  pts.reserve(rec->pointCount + 1);
  for (uint32_t i = 0; i < rec->pointCount; ++i) {
    const STRUCT_NE_POINT& p = rec->points[i];
    const double v = rec->valuesAreDouble ? p.value.d : static_cast<double>(p.value.i);
    pts.push_back({left + Trunc((p.time - area->lowTime) * xs) + offsetX,
                   bottom - Trunc((v - area->lowValue) * ys) + offsetY});
  }
  // The first point is repeated so the outline closes.
  pts.push_back(pts.front());
  // The closed, offset point list goes with the area's bottom and top as its y bounds.
  KELT_YCutPolygon(dc->GetSafeHdc(), pts.data(), static_cast<int32_t>(pts.size()), bottom + offsetY, top + offsetY);
  if (saved) dc->RestoreDC(saved);
}

}  // namespace

// Expects AdjustLabelToArea and AdjustPointerEndToArea to have set the flags and anchors first. A
// text label is split, given its font, measured and placed; a horizontal label yields to earlier
// ones; then the box, text and pointer are drawn, and an area label's polygon is filled. Offsets
// shift the drawing only; the stored corners stay unshifted.
void CLabelInfo::DisplayLabel(CDC* dc, short printing, short offsetX, short offsetY, short drawPointer,
                              STRUCT_AREA_TABLE* table, short printFontHeight, short printScale,
                              LOGFONTA* callerFont, CLabelInfo** labels, short labelCount, short ownIndex) {
  if (!dc) return;
  // m_kind 0 means no label has been set, so both flags are cleared.
  if (!m_labelShown || m_kind == 0) {
    m_labelShown = 0;
    m_pointerShown = 0;
    return;
  }
  AreaView areaView{};
  const AreaView* area = ViewArea(table, m_areaIndex, &areaView) ? &areaView : nullptr;
  // Every return below restores the DC state saved here.
  DcRestore restore(dc);
  const COLORREF ink = printing ? m_params.printColor : m_params.screenColor;
  int32_t rotation = 0;
  int32_t ownFontHeight = m_params.font.lfHeight;
  CFont font;
  bool hasText = false;

  if (m_kind == 1) {
    const char* chars = m_text ? m_text->text : nullptr;
    const int32_t length = m_text ? m_text->length : 0;
    // A text label without characters returns and keeps its shown flags.
    if (length < 1 || !chars) return;
    const std::vector<TextLine> all = SplitLabelLines(chars, length);
    SelectLabelFont(*this, dc, printing, printFontHeight, printScale, callerFont, font, &rotation, &ownFontHeight);
    const TextBox box = MeasureLines(dc, chars, all);
    if (box.lines.empty()) return;
    // The box size is kept for the overlap test of later labels and for placing a dropped label.
    m_boxWidth = box.w;
    m_boxHeight = box.h;
    PlaceCorners(*this, area, box.w, box.h, static_cast<int>(box.lines.size()), rotation);
    if (m_type == LABEL_TYPE_HORIZONTAL && labels &&
        MeetsEarlierLabel(*this, box.w, box.h, labels, labelCount, ownIndex)) {
      m_labelShown = 0;
      m_pointerShown = 0;
      return;
    }
    // On paper no box is filled and no background colour is set.
    if (!printing && m_params.transparent == 0) FillBox(*this, dc, offsetX, offsetY);
    if (!printing) dc->SetBkColor(m_params.backColor);
    dc->SetTextColor(ink);
    DrawTextLines(*this, dc, chars, box, area, rotation, offsetX, offsetY);
    hasText = true;
  }

  // Only text labels placed by data position (mode 1) get a pointer, and only when the caller
  // asks.
  if (hasText && m_pointerMode != 0 && m_positionMode == 1 && drawPointer)
    DrawPointer(*this, dc, printing, ink, area, ownFontHeight, offsetX, offsetY);

  // The area polygon is filled for text-less area labels too, as long as both data ranges are
  // nonzero.
  if (m_type == LABEL_TYPE_AREA && m_mark && area && area->highTime != area->lowTime &&
      area->highValue != area->lowValue)
    FillLabelArea(static_cast<const STRUCT_LAB_AREA*>(m_mark), dc, area, offsetX, offsetY);
}

// ---- Dragging -----------------------------------------------------------------------

void CLabelInfo::SaveLabelLButtonDown(CPoint point, STRUCT_LAB_CURSOR* cursor) const {
  // Stores each corner's offset from the grab point, so the outline keeps the same grip while
  // dragged. The offsets must fit in int16.
  if (!cursor) return;
  cursor->itemCount = 4;
  for (int i = 0; i < 4; ++i) {
    cursor->dx[i] = static_cast<int16_t>(m_cornerX[i] - point.x);
    cursor->dy[i] = static_cast<int16_t>(m_cornerY[i] - point.y);
  }
}

// A pointer-end drag keeps a single offset.
void CLabelInfo::SavePointerEndLButtonDown(CPoint point, STRUCT_LAB_CURSOR* cursor) const {
  if (!cursor) return;
  cursor->itemCount = 1;
  cursor->dx[0] = static_cast<int16_t>(m_pointerEndX - point.x);
  cursor->dy[0] = static_cast<int16_t>(m_pointerEndY - point.y);
}

// Starting at corner 3 lets four LineTo calls close the box. The pointer runs from the given
// origin to the stored end, which does not move while the label is dragged.
void CLabelInfo::OutlineBox(CDC* dc, const int32_t* x, const int32_t* y, bool withPointer, int32_t originX,
                            int32_t originY) const {
  dc->MoveTo(x[3], y[3]);
  for (int i = 0; i < 4; ++i) dc->LineTo(x[i], y[i]);
  if (withPointer) {
    dc->MoveTo(originX, originY);
    dc->LineTo(m_pointerEndX, m_pointerEndY);
  }
}

// Drawing the same lines twice in XOR mode removes them, so the previous outline is redrawn first
// to erase it, then drawn at the new point; the point (-1,-1) only erases. Labels with a non-black
// background get a black pen with NOTXOR, and black ones a white pen with XOR.
void CLabelInfo::DrawLabelAsCursor(CDC* dc, CPoint point, STRUCT_LAB_CURSOR* cursor) const {
  if (!dc || !cursor || m_kind != 1) return;
  const bool black = m_params.backColor != 0;
  CGdiObject* oldPen = dc->SelectStockObject(black ? BLACK_PEN : WHITE_PEN);
  const int oldRop = dc->SetROP2(black ? R2_NOTXORPEN : R2_XORPEN);
  const bool withPointer = m_pointerMode != 0 && m_pointerShown;
  if (cursor->drawn) OutlineBox(dc, cursor->x, cursor->y, withPointer, cursor->x[4], cursor->y[4]);
  cursor->drawn = 0;
  if (!(point.x == -1 && point.y == -1)) {
    for (int i = 0; i < 4; ++i) {
      cursor->x[i] = point.x + cursor->dx[i];
      cursor->y[i] = point.y + cursor->dy[i];
    }
    long ox = 0, oy = 0;
    // The pointer origin is recomputed from the moved corners and kept in slot 4 for the next
    // erase; without a pointer it is 0, 0 and not drawn.
    if (withPointer) NearestCandidate(cursor->x, cursor->y, m_pointerEndX, m_pointerEndY, &ox, &oy);
    cursor->x[4] = static_cast<int32_t>(ox);
    cursor->y[4] = static_cast<int32_t>(oy);
    OutlineBox(dc, cursor->x, cursor->y, withPointer, cursor->x[4], cursor->y[4]);
    cursor->drawn = 1;
  }
  dc->SetROP2(oldRop);
  // The pen that was selected before is put back by its handle.
  if (oldPen) dc->SelectObject(oldPen->GetSafeHandle());
}

// The pointer end's drag line runs from the moved end to the nearest candidate on the label's
// current corners, and is erased the same way.
void CLabelInfo::DrawPointerEndAsCursor(CDC* dc, CPoint point, STRUCT_LAB_CURSOR* cursor) const {
  if (!dc || !cursor || m_kind != 1) return;
  const bool black = m_params.backColor != 0;
  CGdiObject* oldPen = dc->SelectStockObject(black ? BLACK_PEN : WHITE_PEN);
  const int oldRop = dc->SetROP2(black ? R2_NOTXORPEN : R2_XORPEN);
  if (cursor->drawn) {
    dc->MoveTo(cursor->x[0], cursor->y[0]);
    dc->LineTo(cursor->x[4], cursor->y[4]);
  }
  cursor->drawn = 0;
  if (!(point.x == -1 && point.y == -1)) {
    cursor->x[0] = point.x + cursor->dx[0];
    cursor->y[0] = point.y + cursor->dy[0];
    long ox, oy;
    NearestCandidate(m_cornerX, m_cornerY, cursor->x[0], cursor->y[0], &ox, &oy);
    cursor->x[4] = static_cast<int32_t>(ox);
    cursor->y[4] = static_cast<int32_t>(oy);
    dc->MoveTo(cursor->x[0], cursor->y[0]);
    dc->LineTo(cursor->x[4], cursor->y[4]);
    cursor->drawn = 1;
  }
  dc->SetROP2(oldRop);
  if (oldPen) dc->SelectObject(oldPen->GetSafeHandle());
}

namespace {

// Inverse of the AdjustLabelToArea mapping. A zero width or height leaves that coordinate
// unchanged. Vertically, mode 2 or a 0..0 range gives a fraction from the top, mode 1 a value
// growing upward, and other modes leave py alone. For example, values 0..100, top 50, height 200
// and y=200 give 25.
void PixelsToPosition(const AreaView& a, int16_t mode, int32_t x, int32_t y, double* px, double* py) {
  if (a.width != 0) {
    if (mode == 1 && HasRange(a.lowTime, a.highTime))
      *px = a.lowTime + (x - a.left) * (a.highTime - a.lowTime) / a.width;
    else
      *px = static_cast<double>(x - a.left) / a.width;
  }
  if (a.height != 0) {
    if ((a.lowValue == 0.0 && a.highValue == 0.0) || mode == 2)
      *py = static_cast<double>(y - a.top) / a.height;
    else if (mode == 1)
      *py = a.lowValue + (a.top + a.height - y) * (a.highValue - a.lowValue) / a.height;
  }
}

}  // namespace

// A user label adopts the drop area: its group is the id rounded down to a multiple of 20, so id
// 83 gives group 80 and, without shared areas, plot 3. For an unturned value, horizontal or area
// label, x and y are the box's top-left, turned into the point under the box centre. An 80 by 20
// box dropped at (100,100) gives (140,130), with value and horizontal labels kept at least one box
// height above the bottom.
void CLabelInfo::HandleLabelLButtonUp(short x, short y, short areaIndex, STRUCT_AREA_TABLE* table) {
  AreaView aView{};
  const AreaView* a = ViewArea(table, areaIndex, &aView) ? &aView : nullptr;
  if (!a) return;
  if (m_type == LABEL_TYPE_USER) {
    m_areaIndex = areaIndex;
    m_areaGroup = static_cast<int16_t>(a->id / 20 * 20);
    m_effectiveGroup = m_areaGroup;
    if (!table->sharedAreas) m_plot = static_cast<int16_t>(a->id - m_areaGroup);
  }
  int32_t px = x, py = y;
  const bool unrotated = m_params.angle == 0;
  if (unrotated && (m_type == LABEL_TYPE_VALUE || m_type == LABEL_TYPE_HORIZONTAL)) {
    px = x + m_boxWidth / 2;
    py = y + m_boxHeight + m_boxHeight / 2;
    py = std::min(py, a->top + a->height - m_boxHeight);
  } else if (unrotated && m_type == LABEL_TYPE_AREA) {
    px = x + m_boxWidth / 2;
    py = y + m_boxHeight + m_boxHeight / 2;
  }
  m_anchorX = px;
  m_anchorY = py;
  PixelsToPosition(*a, m_positionMode, px, py, &m_labelX, &m_labelY);
}

// The pointer end is stored at the drop pixels directly and converted with the pointer mode; a
// user label adopts the drop area's group and plot as in HandleLabelLButtonUp.
void CLabelInfo::HandlePointerEndLButtonUp(short x, short y, short areaIndex, STRUCT_AREA_TABLE* table) {
  AreaView aView{};
  const AreaView* a = ViewArea(table, areaIndex, &aView) ? &aView : nullptr;
  if (!a) return;
  if (m_type == LABEL_TYPE_USER) {
    m_pointerAreaIndex = areaIndex;
    m_pointerAreaGroup = static_cast<int16_t>(a->id / 20 * 20);
    m_pointerEffectiveGroup = m_pointerAreaGroup;
    if (!table->sharedAreas) m_pointerPlot = static_cast<int16_t>(a->id - m_pointerAreaGroup);
  }
  m_pointerEndX = x;
  m_pointerEndY = y;
  PixelsToPosition(*a, m_pointerMode, x, y, &m_pointerX, &m_pointerY);
}
