// System event marks, special markers, search and integration windows,
// and the checks of a method's time events.
#include "plotengine/event_marks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/section_stems.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "plotengine/overlay_internal.h"
#include "plotengine/plot_coordinates.h"
#include "win/win_kernel.h"

namespace {

using namespace kelt::plot;

// The event-mark log library, loaded by name from the program folder for
// one reading and freed afterwards.
class EventMarkLibrary {
 public:
  using OpenFn = HSECTION (*)(const void*, uint16_t, uint16_t, const char*);
  using CountFn = int32_t (*)(HSECTION);
  using ReadFn = BOOL (*)(HSECTION, int32_t, void*, int32_t);

  // Looks for the library in the program's folder; without a folder, the bare name goes to
  // LoadLibraryA and the system's search.
  EventMarkLibrary() {
    char folder[MAX_PATH + 1] = {};
    if (!GetProgramDirectory(folder)) folder[0] = 0;
    std::string path = folder;
    if (!path.empty()) path += "\\";
    path += "Pelmar32.dll";
    module_ = LoadLibraryA(path.c_str());
    // A missing library leaves all three entries null, so Usable is false.
    if (!module_) return;
    open = ProcAs<OpenFn>(GetProcAddress(module_, "OpenEventMarkLogReadOnly"));
    count = ProcAs<CountFn>(GetProcAddress(module_, "CountEventMarkLogSteps"));
    read = ProcAs<ReadFn>(GetProcAddress(module_, "ReadEventMarkLogStep"));
  }
  // After the module is freed the three pointers must not be called, so the object lives for one
  // ReadSlotMarks pass only.
  ~EventMarkLibrary() {
    if (module_) FreeLibrary(module_);
  }
  // Copying is barred so the one module handle is freed once.
  EventMarkLibrary(const EventMarkLibrary&) = delete;
  EventMarkLibrary& operator=(const EventMarkLibrary&) = delete;
  bool Usable() const { return open && count && read; }

  OpenFn open = nullptr;
  CountFn count = nullptr;
  ReadFn read = nullptr;

 private:
  HMODULE module_ = nullptr;
};

// eventMarksLookedUp of a slot whose logs could not be read (all or some):
// it holds no marks, the drawing says so, and the next reading tries again.
constexpr int16_t kMarksUnreadable = -1;

// Frees the slot's block and zeroes its count, so a later read allocates afresh.
void DropMarks(OVERLAY_SLOT& s) {
  if (s.eventMarks) FreeBlock(s.eventMarks);
  s.eventMarks = nullptr;
  s.eventMarkCount = 0;
}

// Appends one listed log's marks, as many as fit; false when the log is
// there and could not be read.
bool ReadLogMarks(OVERLAY_SLOT& s, const EventMarkLibrary& lib, uint16_t id, uint16_t address, const char* tag) {
  // The log was listed: one that does not open or count is a failed read,
  // not a log without marks.
  HSECTION h = lib.open(s.workFile, id, address, tag);
  if (!h) return false;
  // A negative count is a failed read. Zero is a log without marks: it succeeds and leaves the
  // block alone.
  int32_t n = lib.count(h);
  bool ok = n >= 0;
  if (n > 0) {
    // One block, sized for the slot's full capacity, is made at the first log with marks; later
    // logs append after it.
    if (!s.eventMarks) s.eventMarks = AllocBlock(OVERLAY_EVENT_MARKS * EVENT_MARK_SIZE);
    // A log longer than the room left gives as many of its marks as fit.
    const int32_t room = OVERLAY_EVENT_MARKS - s.eventMarkCount;
    if (n > room) n = room;
    auto* at = static_cast<uint8_t*>(s.eventMarks);
    // Steps are read from 0 into the block after the marks already held: with 3 held, the new ones
    // start at byte 3 * EVENT_MARK_SIZE. A failed allocation counts as a failed read.
    ok = at && lib.read(h, 0, at + size_t{EVENT_MARK_SIZE} * static_cast<size_t>(s.eventMarkCount), n);
    if (ok) s.eventMarkCount = static_cast<int16_t>(s.eventMarkCount + n);
  }
  // Once opened, the section is closed on every path.
  CloseReadSection(h);
  return ok;
}

// Leaves eventMarksLookedUp at 0 when marks were read, 1 when there are no logs or no marks, and
// kMarksUnreadable when listing or any log failed.
void ReadSlotMarks(OVERLAY_SLOT& s) {
  STRUCT_SECTION_ARRAY* sections = nullptr;
  const int16_t found = KELT_GetSectionsFromStemEx(s.workFile ? s.workFile->filePath : nullptr, "EventMarkLog", &sections);
  // A file that cannot be listed is not one without logs.
  if (found < 0) {
    s.eventMarksLookedUp = kMarksUnreadable;
    return;
  }
  if (found == 0) {
    s.eventMarksLookedUp = 1;
    return;
  }
  bool failed = false;
  {
    EventMarkLibrary lib;
    // The loop stops at the first failure, when the slot is full, or when the library entries are
    // missing.
    for (int16_t i = 0; lib.Usable() && !failed && i < sections->count && s.eventMarkCount < OVERLAY_EVENT_MARKS; ++i) {
      char stem[73] = {};
      uint16_t id = 0, address = 0, tagNumber = 0;
      const std::string name(sections->entries[i].name, strnlen(sections->entries[i].name, sizeof sections->entries[i].name));
      // A section name needs a stem of up to 72 non-dot characters, then three dot-separated hex
      // fields of up to four digits; other names are skipped. "X.1A.2.B" gives stem X, id 0x1A,
      // address 2 and tag number 11.
      if (std::sscanf(name.c_str(), " %72[^.].%4hx.%4hx.%4hx", stem, &id, &address, &tagNumber) != 4) continue;
      char tag[16];
      // The tag number is passed in decimal: 0xB becomes "11".
      std::snprintf(tag, sizeof tag, "%d", tagNumber);
      failed = !ReadLogMarks(s, lib, id, address, tag);
    }
  }
  KELT_FreeSectionArray(sections);
  // Never the marks of some logs drawn as all there are.
  if (failed) {
    DropMarks(s);
    s.eventMarksLookedUp = kMarksUnreadable;
    return;
  }
  // If every log read well but none held marks, the slot counts as one without marks.
  s.eventMarksLookedUp = 0;
  if (s.eventMarkCount == 0) {
    DropMarks(s);
    s.eventMarksLookedUp = 1;
  }
}

// The font of a drawing's texts, made from the caller's description.
HFONT MakeFont(const LOGFONTA* font, int32_t angle, bool print) {
  // Without a description no font is made, and callers keep the DC's font.
  if (!font) return nullptr;
  LOGFONTA f = *font;
  // Escapement and orientation are in tenths of a degree: 900 writes upward and 0 level.
  f.lfEscapement = f.lfOrientation = angle;
  if (print) {
    STRUCT_REPORT_PREFS report;
    KELT_GetCurrDefReportPrefs(&report);
    double height = report.fonts.smallSize;
    double scale = 1.0;
    int16_t flag = 0;
    KELT_GetPlotReportOverrides(&scale, &flag);
    // The report override scales the height only when it lies in (1, 10].
    if (scale > 1.0 && scale <= 10.0) height *= scale;
    f.lfHeight = static_cast<LONG>(height);
  }
  return CreateFontIndirectA(&f);
}

// The text field may lack a terminator, so strnlen bounds it.
std::string MarkText(const STRUCT_EVENT_MARK& m) { return std::string(m.text, strnlen(m.text, sizeof m.text)); }

// Marks are drawn only for a slot that is shown and in view, has a work file, and holds a block
// read whole (eventMarksLookedUp 0).
bool MarksDrawn(const SVW_OVERLAY* o, int slot) {
  const OVERLAY_SLOT& s = o->slots[slot];
  return s.workFile && s.eventMarkCount > 0 && s.eventMarks && !s.eventMarksLookedUp && o->head.shown[slot] &&
         o->tail.inView[slot];
}

bool MarksUnreadable(const SVW_OVERLAY* o, int slot) {
  const OVERLAY_SLOT& s = o->slots[slot];
  return s.workFile && s.eventMarksLookedUp == kMarksUnreadable && o->head.shown[slot] && o->tail.inView[slot];
}

const STRUCT_EVENT_MARK* MarksOf(const OVERLAY_SLOT& s) { return static_cast<const STRUCT_EVENT_MARK*>(s.eventMarks); }

int16_t MarkCount(const OVERLAY_SLOT& s) {
  // The count is bounded by the block's capacity.
  return s.eventMarkCount < OVERLAY_EVENT_MARKS ? s.eventMarkCount : static_cast<int16_t>(OVERLAY_EVENT_MARKS);
}

void TextAt(HDC dc, int32_t x, int32_t y, const std::string& s) {
  TextOutA(dc, x, y, s.c_str(), static_cast<int>(s.size()));
}

// Marks of one time share one line and one text.
struct Entry {
  double time;
  std::string text;
};
// Builds one entry per distinct time, in the order each time first appears.
std::vector<Entry> Entries(const OVERLAY_SLOT& s) {
  std::vector<Entry> entries;
  const STRUCT_EVENT_MARK* marks = MarksOf(s);
  for (int16_t k = 0; k < MarkCount(s); ++k) {
    const double t = marks[k].time;
    const std::string text = MarkText(marks[k]);
    bool merged = false;
    for (Entry& e : entries) {
      if (e.time != t) continue;
      // Texts are joined with five spaces while the result stays under 100 characters, so "A" and
      // "B" give "A     B". A text that would pass that starts a second entry of the same time,
      // drawn on the same column.
      if (e.text.size() + 5 + text.size() < 100) {
        e.text += "     " + text;
        merged = true;
      }
      break;
    }
    // A new entry's text is cut to 104 characters.
    if (!merged) entries.push_back({t, text.substr(0, 104)});
  }
  return entries;
}

// The pixel column of a time in the view [vs, ve] drawn scale pixels a
// minute from left; false for a time outside the view or no number at all
// (a damaged log's time is never turned into a column).
bool ColumnOf(double t, double vs, double ve, double scale, int32_t left, int32_t* x) {
  // The test is written as a negation so that a NaN time fails it. A view from 1 to 11 at 50
  // pixels a minute puts time 3 at left + 100.
  if (!(t >= vs && t <= ve)) return false;
  const double offset = std::trunc((t - vs) * scale);
  // The offset is bounded before it becomes an int32.
  if (!(offset >= 0 && offset <= 1e9)) return false;
  *x = left + static_cast<int32_t>(offset);
  return true;
}

}  // namespace

KELT_API void OPLOT_ReadSystemEventMarks(SVW_OVERLAY* o) {
  try {
    if (!o) return;
    for (OVERLAY_SLOT& s : o->slots) {
      // Logs that could not be read are read again.
      if (!s.workFile || s.workFile->directHeader || s.eventMarkCount != 0 || s.eventMarksLookedUp > 0) continue;
      ReadSlotMarks(s);
    }
  } catch (...) {
  }
}

KELT_API void OPLOT_DrawSystemEventMarks(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz,
                                         const LOGFONTA* font) {
  try {
    if (!dc || !o || !sz) return;
    const double vs = o->tail.viewStart, ve = o->tail.viewEnd;
    if (!(ve > vs)) return;
    std::vector<int> slots;
    // Stacked mode looks at every slot; otherwise only the active plot, if its index is valid.
    if (o->head.displayMode == OVERLAY_MODE_STACKED) {
      for (int i = 0; i < OVERLAY_SLOTS; ++i) slots.push_back(i);
    } else if (OverlaySlotIndex(o->head.activePlot)) {
      slots.push_back(o->head.activePlot);
    }
    bool any = false, unreadable = false;
    for (int i : slots) {
      unreadable = unreadable || MarksUnreadable(o, i);
      if (!MarksDrawn(o, i)) continue;
      const STRUCT_EVENT_MARK* marks = MarksOf(o->slots[i]);
      // The search for a mark in view stops at the first one found in any slot, while unreadable
      // is checked in every slot.
      for (int16_t k = 0; k < MarkCount(o->slots[i]) && !any; ++k) any = marks[k].time >= vs && marks[k].time <= ve;
    }
    // When there is nothing to draw, no pen or font is made.
    if (!any && !unreadable) return;
    const bool print = sz->params.printFlag != 0;
    GdiObject pen(CreatePen(PS_DOT, 0, sz->params.colors[CHRO_COLOR_AXES]));
    GdiObject upright(MakeFont(font, 900, print));
    GdiObject level(MakeFont(font, 0, print));
    SavedDC saved(dc);
    if (unreadable) {
      // Logs that could not be read: the plot says so rather than show it
      // without their marks, or with some of them.
      if (level.get()) SelectObject(dc, level.get());
      SetTextAlign(dc, TA_LEFT | TA_TOP);
      SetBkMode(dc, TRANSPARENT);
      static constexpr char kNote[] = "Event marks could not be read";
      for (int i : slots) {
        int32_t left, bottom, right, top;
        if (!MarksUnreadable(o, i) || !OPLOT_GetChromatogramArea(o, sz, static_cast<int16_t>(i), &left, &bottom, &right, &top))
          continue;
        TextAt(dc, left + 2, top + 2, kNote);
      }
      // With no mark in view, only the note is drawn.
      if (!any) return;
    }
    SelectObject(dc, pen.get());
    if (upright.get()) SelectObject(dc, upright.get());
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    // Transparent on paper too: an opaque text box would cut a white gap
    // into the trace the mark stands on.
    SetBkMode(dc, TRANSPARENT);
    // Pixels per view unit; GetSystemEventMarkBoxes uses the same scale, so its boxes match the
    // drawn texts.
    const double xScale = sz->plotWidth / (ve - vs);
    for (int i : slots) {
      if (!MarksDrawn(o, i)) continue;
      int32_t left, bottom, right, top;
      if (!OPLOT_GetChromatogramArea(o, sz, static_cast<int16_t>(i), &left, &bottom, &right, &top)) continue;
      for (const Entry& e : Entries(o->slots[i])) {
        int32_t x;
        if (!ColumnOf(e.time, vs, ve, xScale, left, &x)) continue;
        // Each entry is a dotted line from the area's foot to its top, with its upright text
        // starting at the foot.
        MoveToEx(dc, x, bottom, nullptr);
        LineTo(dc, x, top);
        TextAt(dc, x, bottom, e.text);
      }
    }
  } catch (...) {
  }
}

// Fills up to room rectangles with where DrawSystemEventMarks writes the slot's texts, in entry
// order, and returns how many. It returns 0 for bad input or a slot that is not drawn in the
// current mode.
KELT_API int32_t OPLOT_GetSystemEventMarkBoxes(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz,
                                              const LOGFONTA* font, int16_t slot, RECT* boxes, int32_t room) {
  try {
    if (!dc || !o || !sz || !boxes || room < 1 || !OverlaySlotIndex(slot)) return 0;
    const double vs = o->tail.viewStart, ve = o->tail.viewEnd;
    if (!(ve > vs) || !MarksDrawn(o, slot)) return 0;
    // As in drawing, outside stacked mode only the active plot shows marks.
    if (o->head.displayMode != OVERLAY_MODE_STACKED && o->head.activePlot != slot) return 0;
    int32_t left, bottom, right, top;
    if (!OPLOT_GetChromatogramArea(o, sz, slot, &left, &bottom, &right, &top)) return 0;
    // Uses the same upright font as the drawing, so the measured extents match.
    GdiObject upright(MakeFont(font, 900, sz->params.printFlag != 0));
    // Only measured: the font goes back, and nothing is written to the DC.
    struct Selected {
      HDC dc;
      HGDIOBJ old;
      ~Selected() {
        if (old) SelectObject(dc, old);
      }
    } selected{dc, upright.get() ? SelectObject(dc, upright.get()) : nullptr};
    const double xScale = sz->plotWidth / (ve - vs);
    int32_t n = 0;
    for (const Entry& e : Entries(o->slots[slot])) {
      int32_t x;
      // Once room is full, the remaining entries are skipped.
      if (n >= room || !ColumnOf(e.time, vs, ve, xScale, left, &x)) continue;
      SIZE s{0, 0};
      GetTextExtentPoint32A(dc, e.text.c_str(), static_cast<int>(e.text.size()), &s);
      // Written upward from the foot of the line, its top to the line's side.
      boxes[n++] = RECT{x, bottom - s.cx, x + s.cy, bottom};
    }
    return n;
  } catch (...) {
    return 0;
  }
}

// Each marker is an I-shaped bar centred on the trace's interpolated value at its time, in its own
// colour, with its text from the left end of the y + h cap.
KELT_API void OPLOT_DrawSpecialMarkers(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz, const LOGFONTA* font,
                                       const STRUCT_OPLOT_SPECIAL_MARKER* markers, int16_t count) {
  try {
    if (!dc || !o || !sz || !markers || count <= 0) return;
    // Markers past OPLOT_MOST_SPECIAL_MARKERS are ignored.
    if (count > OPLOT_MOST_SPECIAL_MARKERS) count = OPLOT_MOST_SPECIAL_MARKERS;
    const bool print = sz->params.printFlag != 0;
    const int32_t cw = sz->charWidth;
    GdiObject textFont(font ? CreateFontIndirectA(font) : nullptr);
    SavedDC saved(dc);
    if (textFont.get()) SelectObject(dc, textFont.get());
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    // Transparent on paper as well, as the event marks: the text stands by the trace.
    SetBkMode(dc, TRANSPARENT);
    for (int16_t k = 0; k < count; ++k) {
      const STRUCT_OPLOT_SPECIAL_MARKER& m = markers[k];
      const int16_t slot = m.slot;
      int32_t left, bottom, right, top;
      if (!OPLOT_GetChromatogramArea(o, sz, slot, &left, &bottom, &right, &top)) continue;
      const double t = m.time;
      // The test is strict, so a marker exactly at either end of the view is not drawn.
      if (!(t > o->tail.viewStart && t < o->tail.viewEnd)) continue;
      double at = 0, v = 0;
      int32_t x = 0, y = 0;
      if (!OPLOT_GetInterpolatedValueFromTime(o, slot, t, &at, &v)) continue;
      if (!OPLOT_GetXPixelFromTime(t, o, sz, 0, &x) || !OPLOT_GetYPixelFromValue(v, slot, o, sz, 1, &y)) continue;
      bool crowded = false;
      for (int16_t e = 0; e < k && !crowded; ++e)
        crowded = markers[e].slot == slot && std::fabs(markers[e].time - t) < 0.001;
      const int32_t h = (bottom - top) / (crowded ? 16 : 8);
      const COLORREF colour = m.colour;
      // On a report page the pen takes PrintPenWidth.
      GdiObject pen(CreatePen(PS_SOLID, print ? PrintPenWidth() : 0, colour));
      HGDIOBJ old = SelectObject(dc, pen.get());
      MoveToEx(dc, x, y + h, nullptr);
      LineTo(dc, x, y - h);
      MoveToEx(dc, x - cw, y + h, nullptr);
      LineTo(dc, x + cw, y + h);
      MoveToEx(dc, x - cw, y - h, nullptr);
      LineTo(dc, x + cw, y - h);
      // The previous pen goes back before the next marker makes its own.
      SelectObject(dc, old);
      const std::string text(m.text, strnlen(m.text, sizeof m.text));
      if (!text.empty()) {
        SetTextColor(dc, colour);
        TextAt(dc, x - cw, y + h, text);
      }
    }
  } catch (...) {
  }
}

// Draws up to four lines, at time plus and minus each window, each labelled Start or End over
// Search or Integration.
KELT_API void OPLOT_DrawSearchAndIntegrationWindows(HDC dc, const SVW_OVERLAY* o, const STRUCT_OVER_SIZES* sz,
                                                    int16_t slot, double time, int32_t searchWindow,
                                                    int32_t integrationWindow, const LOGFONTA* font) {
  try {
    if (!dc || !o || !sz) return;
    int32_t left, bottom, right, top;
    if (!OPLOT_GetChromatogramArea(o, sz, slot, &left, &bottom, &right, &top)) return;
    const int32_t H = bottom + 1 - top;
    // The area must hold at least four character heights.
    if (H < 4 * sz->charHeight) return;
    const double vs = o->tail.viewStart, ve = o->tail.viewEnd;
    // Windows come in thousandths of a view unit, so 500 means 0.5 either side.
    const double search = searchWindow / 1000.0, integration = integrationWindow / 1000.0;
    struct Edge {
      double time;
      bool isLeft, isSearch;
    };
    const Edge edges[] = {{time - search, true, true},
                          {time + search, false, true},
                          {time - integration, true, false},
                          {time + integration, false, false}};
    bool any = false;
    for (const Edge& e : edges) any = any || (e.time >= vs && e.time <= ve);
    // Nothing is drawn when no edge falls in the view.
    if (!any) return;
    const bool print = sz->params.printFlag != 0;
    GdiObject pen(CreatePen(PS_SOLID, 0, sz->params.colors[CHRO_COLOR_AXES]));
    // On a report page no font is made and the DC's own font is used.
    GdiObject textFont(font && !print ? CreateFontIndirectA(font) : nullptr);
    SavedDC saved(dc);
    SelectObject(dc, pen.get());
    if (textFont.get()) SelectObject(dc, textFont.get());
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    if (!print) SetBkMode(dc, TRANSPARENT);
    SIZE start{};
    GetTextExtentPoint32A(dc, "Start", 5, &start);
    // Row height and average character width are measured on "Start"; the height is at least 1, so
    // the row divisions below work.
    const int32_t h = start.cy > 0 ? start.cy : 1, m = start.cx / 5;
    int32_t searchTop, integrationTop;
    // With H 400 and h 20 there are 20 rows: integration lines reach bottom - 200 and search lines
    // stop at bottom - 120. With 8 to 15 rows, search lines start one row below the top and
    // integration lines four rows lower. Smaller areas pack both near the top, two rows apart.
    if (H / h >= 16) {
      integrationTop = bottom - H / 2;
      searchTop = integrationTop + 4 * h;
    } else if (H / h >= 8) {
      searchTop = top + h;
      integrationTop = searchTop + 4 * h;
    } else {
      searchTop = top + h / 4;
      integrationTop = searchTop + 2 * h;
    }
    auto place = [&](int32_t x, const std::string& s, bool endsAtX, int32_t y) {
      SIZE w{};
      GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &w);
      // Start labels end at their line and End labels begin at it. Each is then pulled inside the
      // area with a half-character margin, the left margin winning for text wider than the area.
      int32_t at = endsAtX ? x - w.cx : x;
      if (at + w.cx > right - m / 2) at = right - m / 2 - w.cx;
      if (at < left + m / 2) at = left + m / 2;
      TextAt(dc, at, y, s);
    };
    for (const Edge& e : edges) {
      int32_t x;
      // Columns here use the sizes' xFactor, not the view span.
      if (!ColumnOf(e.time, vs, ve, sz->xFactor, left, &x)) continue;
      const int32_t upper = e.isSearch ? searchTop : integrationTop;
      MoveToEx(dc, x, bottom, nullptr);
      LineTo(dc, x, upper);
      place(x, e.isLeft ? "Start" : "End", e.isLeft, upper);
      place(x, e.isSearch ? "Search" : "Integration", e.isLeft, upper + h);
    }
  } catch (...) {
  }
}

namespace {

// Type codes 4, 7, 8 and 9 are checked as ranges against one another.
bool RangeCode(int16_t c) { return c == 4 || c == 7 || c == 8 || c == 9; }

void Message(STRUCT_TIME_EVENT_ERRORS* list, const char* format, int a, int b) {
  // Messages past capacity are dropped, while the counts still include them.
  if (list->messageCount >= TIME_EVENT_ERROR_MESSAGES) return;
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  CopyText(list->messages[list->messageCount], TIME_EVENT_ERROR_TEXT_SIZE, text);
  ++list->messageCount;
}

}  // namespace

// Returns a list only when the section was read whole and shows a problem. Null means a clean
// method or one that could not be read; *read, set to 1 only after a full read, tells them apart.
// A returned list is freed with OPLOT_FreeTimeEventErrors.
KELT_API STRUCT_TIME_EVENT_ERRORS* OPLOT_CheckForTimeEventErrorsEx(const char* path, uint16_t moduleId,
                                                                   uint16_t moduleAddress, const char* tag,
                                                                   int32_t* read) {
  try {
    if (read) *read = 0;
    if (!path || !tag) return nullptr;
    auto* list = static_cast<STRUCT_TIME_EVENT_ERRORS*>(AllocBlock(sizeof(STRUCT_TIME_EVENT_ERRORS)));
    if (!list) return nullptr;
    std::vector<DH_TIME_EVENT> events;
    bool ok = false;
    // A section that fails to open, to count or to read any item makes the whole check fail.
    if (HSECTION section = OpenDHSection(path, moduleId, moduleAddress, tag)) {
      const int16_t count = CountDHItems(section);
      ok = count >= 0;
      if (ok) events.resize(static_cast<size_t>(count));
      for (int16_t i = 0; ok && i < count; ++i) ok = ReadDHItem(section, i, &events[size_t(i)], 1) != 0;
      CloseReadSection(section);
    }
    if (!ok) {
      FreeBlock(list);
      return nullptr;
    }
    if (read) *read = 1;
    const int n = static_cast<int>(events.size());
    // Every pair with equal time and type is a duplicate, so three alike give three messages,
    // numbered from 1 with the later event first.
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (events[i].time == events[j].time && events[i].type == events[j].type) {
          ++list->duplicateCount;
          Message(list, "#%d is duplicate of #%d", j + 1, i + 1);
        }
    for (int i = 0; i < n; ++i) {
      const int16_t ci = events[i].type;
      // Codes 1, 2, 3 and 5 overlap only events of the same code, range codes overlap any range
      // code, and other codes are not checked.
      const bool single = ci == 1 || ci == 2 || ci == 3 || ci == 5;
      if (!single && !RangeCode(ci)) continue;
      for (int j = i + 1; j < n; ++j) {
        const int16_t cj = events[j].type;
        if (single ? cj != ci : !RangeCode(cj)) continue;
        const int32_t si = events[i].time, ei = events[i].endTime, sj = events[j].time, ej = events[j].endTime;
        // Events i at 10 to 20 and j at 15 to 30 overlap, and touching at 20 counts. j at 21 to 30
        // does not overlap.
        if ((si <= sj && sj <= ei) || (sj < si && si <= ej)) {
          ++list->overlapCount;
          Message(list, "#%d overlaps #%d", j + 1, i + 1);
        }
      }
    }
    for (int i = 0; i < n; ++i) {
      const int16_t c = events[i].type;
      // Codes 1 to 5 and 7 to 9 need their start strictly before their end, so equal times are
      // invalid.
      if (((c >= 1 && c <= 5) || (c >= 7 && c <= 9)) && !(events[i].time < events[i].endTime)) {
        ++list->invalidCount;
        Message(list, "#%d is invalid", i + 1, 0);
      }
    }
    // With no problems found, the list is freed and null returned.
    if (list->duplicateCount == 0 && list->overlapCount == 0 && list->invalidCount == 0) {
      FreeBlock(list);
      return nullptr;
    }
    return list;
  } catch (...) {
    return nullptr;
  }
}

KELT_API STRUCT_TIME_EVENT_ERRORS* OPLOT_CheckForTimeEventErrors(const char* path, uint16_t moduleId,
                                                                 uint16_t moduleAddress, const char* tag) {
  // Runs the same check without the read flag.
  return OPLOT_CheckForTimeEventErrorsEx(path, moduleId, moduleAddress, tag, nullptr);
}

KELT_API void OPLOT_FreeTimeEventErrors(STRUCT_TIME_EVENT_ERRORS* errors) {
  // A null list is accepted.
  if (errors) FreeBlock(errors);
}
