// Event marks from the data file's logs, markers, search and integration
// windows, time-event checks and their dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/event_mark_fixture.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "plot_fixture.h"
#include "plotengine/event_marks.h"
#include "plotengine/plot_coordinates.h"
#include "dialogs/time_event_errors_dialog.h"
#include "recorded_drawing.h"
#include "testing/read_failure_sweep.h"
#include "win/win_script.h"

namespace {

// Each test starts from a freshly written run file at kMsPath. LongLogsGiveWhatFits also calls
// WriteMsRun per case to start over.
class EventMarksTest : public PlotRootTest {
 protected:
  void SetUp() override {
    PlotRootTest::SetUp();
    WriteMsRun();
  }
  // Builds marks with msfix::MakeEventMarks, passing n twice and a span from start to start + 6.0.
  // The tests count on n entries coming back: Marks(12) and Marks(3) make the 15 held in the first
  // test.
  std::vector<msfix::EventMark> Marks(int n, double start = 3.0) {
    return msfix::MakeEventMarks(static_cast<uint32_t>(n), n, start, start + 6.0);
  }
  // Copies a slot's marks out as (time, text) pairs. It reads eventMarkCount entries through the
  // untyped eventMarks pointer cast to STRUCT_EVENT_MARK; a null pointer is fine while the count
  // is 0.
  static std::vector<std::pair<double, std::string>> Held(const OVERLAY_SLOT& s) {
    std::vector<std::pair<double, std::string>> out;
    const auto* m = static_cast<const STRUCT_EVENT_MARK*>(s.eventMarks);
    // The unary plus hands emplace_back the time as a plain value rather than a reference into the
    // mark.
    for (int i = 0; i < s.eventMarkCount; ++i) out.emplace_back(+m[i].time, std::string(m[i].text));
    return out;
  }
};

// Two logs of section 61/2, numbered 1 and 2, with 12 and 3 marks: all 15 are held, the first
// log's marks first and in their order. eventMarksLookedUp stays 0 when marks were found.
TEST_F(EventMarksTest, LogsOfTheFileAreReadInto50Marks) {
  const auto first = Marks(12);
  // Arguments after the path: section 61/2, then the log number, which starts at 1, then the
  // marks.
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 1, first));
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 2, Marks(3)));
  auto o = NewOverlay();
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  OPLOT_ReadSystemEventMarks(o.get());
  const auto held = Held(o->slots[0]);
  ASSERT_EQ(held.size(), 15u);
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_FLOAT_EQ(static_cast<float>(held[i].first), static_cast<float>(first[i].time));
    EXPECT_EQ(held[i].second, first[i].text);
  }
  EXPECT_EQ(o->slots[0].eventMarksLookedUp, 0);
  // Read once: a second call changes nothing.
  OPLOT_ReadSystemEventMarks(o.get());
  EXPECT_EQ(o->slots[0].eventMarkCount, 15);
}

// One case: a name for failure output, the mark count of each log written as logs 1, 2, …, and the
// count the slot should end up holding.
struct LogCase {
  const char* name;
  std::vector<int> logs;
  int expected;
};

// A slot holds at most 50 marks, filled log by log until full. For example 45 + 10 keeps all 45 of
// the first log and 5 of the second, and one log of 60 keeps 50.
TEST_F(EventMarksTest, LongLogsGiveWhatFits) {
  const LogCase cases[] = {
      {"45 held, 5 more from the next", {45, 10}, 50},
      {"a log of exactly 50", {50}, 50},
      {"a log of 60 fills the slot", {60}, 50},
      {"one step", {1}, 1},
  };
  for (const auto& c : cases) {
    WriteMsRun();  // a fresh file for each case
    for (size_t k = 0; k < c.logs.size(); ++k)
      ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, static_cast<uint16_t>(k + 1), Marks(c.logs[k])));
    auto o = NewOverlay();
    ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
    OPLOT_ReadSystemEventMarks(o.get());
    EXPECT_EQ(o->slots[0].eventMarkCount, c.expected) << c.name;
  }
}

// With no logs the count is 0 and the pointer null, and eventMarksLookedUp 1 records that the file
// was searched and had none.
TEST_F(EventMarksTest, FileWithoutLogsIsLookedUpOnce) {
  auto o = NewOverlay();
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  OPLOT_ReadSystemEventMarks(o.get());
  EXPECT_EQ(o->slots[0].eventMarkCount, 0);
  EXPECT_EQ(o->slots[0].eventMarksLookedUp, 1);
  EXPECT_EQ(+o->slots[0].eventMarks, nullptr);
}

// A file whose sections cannot be listed is no file without logs: it is
// never marked as looked up with none; it is marked as not readable, and
// the next reading tries again.
TEST_F(EventMarksTest, AFileThatCannotBeListedIsNotLookedUpAsNone) {
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 1, Marks(3)));
  auto o = NewOverlay();
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  // Pointing the work file at a path that does not exist makes listing its sections fail. That
  // gives -1, not the 1 of a file without logs.
  std::strcpy(o->slots[0].workFile->filePath, "C:\\Data\\gone.ms");
  OPLOT_ReadSystemEventMarks(o.get());
  EXPECT_EQ(o->slots[0].eventMarkCount, 0);
  EXPECT_EQ(o->slots[0].eventMarksLookedUp, -1);
  EXPECT_EQ(+o->slots[0].eventMarks, nullptr);
  // With the real path back, a second reading finds the 3 marks and resets the flag to 0, so -1 is
  // not kept as a final answer.
  std::strcpy(o->slots[0].workFile->filePath, kMsPath);
  OPLOT_ReadSystemEventMarks(o.get());
  EXPECT_EQ(o->slots[0].eventMarkCount, 3);
  EXPECT_EQ(o->slots[0].eventMarksLookedUp, 0);
}

// A 600 x 400 layout of the overlay in one area.
struct Sized {
  STRUCT_OPLOT_PLOT_PARAMS params{};
  STRUCT_OVER_SIZES sizes{};
  // Sets the vertical full scale, builds plot params from the print flag and a 660 x 440 device
  // area, then computes the sizes. Later tests expect the data area's bottom at y 400;
  // OnPaperTexts… passes print 1.
  explicit Sized(SVW_OVERLAY* o, int16_t print = 0) {
    OPLOT_SetVerticalFullScale(o, 1, 1);
    OPLOT_InitPlotParams(&params, print, 0, 440, 660, 0, 10, 20);
    OPLOT_CalculateSizes(o, &params, &sizes, 0, -1, -1);
  }
};

// Logs that are there and cannot be read leave the plot without marks and
// saying so; never the marks of the other logs, nor none, as all there are.
TEST_F(EventMarksTest, LogsThatCannotBeReadAreNoMarksAndTheDrawingSaysSo) {
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 1, {{3.25, "Valve 2 on"}, {5.0, "Oven ready"}}));
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 2, {{6.5, "Pulse"}}));
  // FreshCopies hands out copies of the run file under the given stem, and Next, run between
  // tries, moves to another. Each try with failing reads therefore starts from an untouched file.
  testing_support::FreshCopies copies(kMsPath, "C:\\Data\\marks-copy");
  // The lambda is one try under failing reads, with the sizes 1, 4096 and 65536 passed to the
  // sweep. The string returned is checked below for marks of both logs.
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        testing_support::ReadTry t;
        auto o = NewOverlay();
        o->head.displayMode = OVERLAY_MODE_OVERLAID;
        // A file that cannot even be added ends the try as failed with no output, and the mark
        // checks are skipped.
        if (AddTic(o.get(), 0, copies.c_str()) != 1) return testing_support::ReadTry{true, ""};
        OPLOT_ReadSystemEventMarks(o.get());
        const OVERLAY_SLOT& slot = o->slots[0];
        Sized sz(o.get());
        const Drawing d = Record([&](HDC dc) { OPLOT_DrawSystemEventMarks(dc, o.get(), &sz.sizes, nullptr); });
        // A try counts as failed when lookedUp is -1. Then the drawing must say so with that
        // single text and hold no marks, never a part of them.
        const bool said = d.FindText("Event marks could not be read") != nullptr;
        t.failed = slot.eventMarksLookedUp == -1;
        EXPECT_EQ(said, t.failed);
        if (t.failed) {
          EXPECT_EQ(slot.eventMarkCount, 0);
          EXPECT_EQ(d.Texts(), std::vector<std::string>{"Event marks could not be read"});
        }
        // The output lists every held mark as "time text|" and ends with the lookedUp value.
        for (const auto& [time, text] : Held(slot)) t.output += std::to_string(time) + " " + text + "|";
        t.output += "looked up " + std::to_string(slot.eventMarksLookedUp);
        return t;
      },
      {1, 4096, 65536}, [&] { copies.Next(); });
  EXPECT_NE(whole.find("Valve 2 on|"), std::string::npos) << whole;
  EXPECT_NE(whole.find("Pulse|"), std::string::npos) << whole;
}

// Marks at the same time (3.25) are joined into one text, in log order, with five spaces between.
// The mark at 20 lies outside the window and is not drawn. Slot 1 holds the same file, yet
// overlaid mode draws only slot 0's marks.
TEST_F(EventMarksTest, MarksOfOneTimeShareALine) {
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 1,
                                       {{3.25, "Valve 2 on"}, {5.0, "Oven ready"}, {3.25, "Pulse"}, {20.0, "Late"}}));
  auto o = NewOverlay();
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  ASSERT_EQ(AddTic(o.get(), 1, kMsPath), 1);
  OPLOT_ReadSystemEventMarks(o.get());
  Sized s(o.get());
  LOGFONTA font{};
  font.lfHeight = 14;
  const Drawing d = Record([&](HDC dc) { OPLOT_DrawSystemEventMarks(dc, o.get(), &s.sizes, &font); });
  // Overlaid: the active plot's marks only (slot 0), once.
  EXPECT_EQ(d.Texts(), (std::vector<std::string>{"Valve 2 on     Pulse", "Oven ready"}));
  // The joined text sits at the pixel of time 3.25 within 1, with its y at the area's bottom (400)
  // and a line from 400 up to 0.
  int32_t x = 0;
  ASSERT_EQ(OPLOT_GetXPixelFromTime(static_cast<float>(3.25), o.get(), &s.sizes, 0, &x), 1);
  const DrawnText* merged = d.FindText("Valve 2 on     Pulse");
  EXPECT_NEAR(merged->x, x, 1);
  EXPECT_EQ(merged->y, 400);  // from the area's bottom, upward
  EXPECT_TRUE(d.HasLine(merged->x, 400, merged->x, 0));
  // Nothing in the window: nothing drawn.
  OPLOT_SetOverlayData(o.get(), 9.0, 12.0);
  EXPECT_TRUE(Record([&](HDC dc) { OPLOT_DrawSystemEventMarks(dc, o.get(), &s.sizes, nullptr); }).lines.empty());
}

// The boxes the engine gives for the marks' texts hold every pixel the
// texts write (a label kept clear of the boxes is kept clear of the texts).
TEST_F(EventMarksTest, TheMarksTextBoxesHoldWhatTheTextsWrite) {
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 1,
                                       {{3.25, "Valve 2 on"}, {5.0, "Oven ready"}, {3.25, "Pulse"}, {20.0, "Late"}}));
  auto o = NewOverlay();
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  ASSERT_EQ(AddTic(o.get(), 1, kMsPath), 1);
  OPLOT_ReadSystemEventMarks(o.get());
  Sized s(o.get());
  LOGFONTA font{};
  font.lfHeight = 14;
  // Draws into a white 660 x 440 memory bitmap, so every non-white pixel is ink from the marks.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 660, 440);
  HGDIOBJ old = SelectObject(dc, bmp);
  const RECT all{0, 0, 660, 440};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  OPLOT_DrawSystemEventMarks(dc, o.get(), &s.sizes, &font);
  RECT boxes[OVERLAY_EVENT_MARKS];
  // Slot 0 yields two boxes, one per drawn text (the joined 3.25 text and "Oven ready"); the
  // return value is the count written.
  ASSERT_EQ(OPLOT_GetSystemEventMarkBoxes(dc, o.get(), &s.sizes, &font, 0, boxes, OVERLAY_EVENT_MARKS), 2);
  // Overlaid: the other slot's marks are not drawn, so take no room.
  EXPECT_EQ(OPLOT_GetSystemEventMarkBoxes(dc, o.get(), &s.sizes, &font, 1, boxes + 2, 2), 0);
  // With room for one box, only one is written and 1 is returned.
  EXPECT_EQ(OPLOT_GetSystemEventMarkBoxes(dc, o.get(), &s.sizes, &font, 0, boxes + 2, 1), 1);  // held to the room
  int32_t left, bottom, right, top;
  ASSERT_TRUE(OPLOT_GetChromatogramArea(o.get(), &s.sizes, 0, &left, &bottom, &right, &top));
  int outside = 0, inside = 0;
  // Every non-white pixel must lie inside a box or on the column of a box's left edge. More than
  // 100 inside shows the texts really were drawn.
  for (int y = 0; y < 440; ++y)
    for (int x = 0; x < 660; ++x) {
      if (GetPixel(dc, x, y) == RGB(255, 255, 255)) continue;
      bool in = false;
      for (int b = 0; b < 2 && !in; ++b) in = x >= boxes[b].left && x < boxes[b].right && y >= boxes[b].top && y < boxes[b].bottom;
      // The marks' dotted lines run up the boxes' left edges, above them too.
      if (!in && (x == boxes[0].left || x == boxes[1].left)) continue;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

// On paper (print flag 1), neither the event mark texts nor a special marker's text may paint
// white behind themselves. Over a red field no pixel may turn white, while more than 50 must
// change.
TEST_F(EventMarksTest, OnPaperTextsLeaveTheTraceBehindThemStanding) {
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 1, {{3.25, "Valve 2 on"}, {5.0, "Oven ready"}}));
  auto o = NewOverlay();
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  OPLOT_ReadSystemEventMarks(o.get());
  Sized s(o.get(), 1);
  LOGFONTA font{};
  font.lfHeight = 14;
  // A blue special marker at time 6.0 with the text "Spike", drawn after the event marks.
  STRUCT_OPLOT_SPECIAL_MARKER marker{};
  marker.time = 6.0;
  std::strcpy(marker.text, "Spike");
  marker.colour = RGB(0, 0, 255);
  // A red field stands for the trace: whatever the texts leave white was erased.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 660, 440);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT all{0, 0, 660, 440};
  FillRect(dc, &all, red);
  DeleteObject(red);
  OPLOT_DrawSystemEventMarks(dc, o.get(), &s.sizes, &font);
  OPLOT_DrawSpecialMarkers(dc, o.get(), &s.sizes, &font, &marker, 1);
  int inked = 0, white = 0;
  for (int y = 0; y < 440; ++y)
    for (int x = 0; x < 660; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      inked += c != RGB(255, 0, 0);
      white += c == RGB(255, 255, 255);
    }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  EXPECT_GT(inked, 50);  // the marks and their texts were drawn
  EXPECT_EQ(white, 0);
}

// Marks whose time is NaN or ±infinity are read but not drawn. Only "Valve 2 on" gives a text and
// the single line.
TEST_F(EventMarksTest, MarksWithoutATimeAreNotDrawn) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  ASSERT_TRUE(msfix::WriteEventMarkLog(kMsPath, 61, 2, 1,
                                       {{nan, "Clock lost"}, {3.25, "Valve 2 on"}, {inf, "Never"}, {-inf, "Before"},
                                        {nan, "Clock lost again"}}));
  auto o = NewOverlay();
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  OPLOT_ReadSystemEventMarks(o.get());
  Sized s(o.get());
  const Drawing d = Record([&](HDC dc) { OPLOT_DrawSystemEventMarks(dc, o.get(), &s.sizes, nullptr); });
  EXPECT_EQ(d.Texts(), (std::vector<std::string>{"Valve 2 on"}));
  EXPECT_EQ(d.lines.size(), 1u);
  // A search window about a time that is no number draws nothing.
  const Drawing w = Record([&](HDC dc) {
    // Slot 0, a NaN centre time, then 100 and 50, with no font.
    OPLOT_DrawSearchAndIntegrationWindows(dc, o.get(), &s.sizes, 0, nan, 100, 50, nullptr);
  });
  EXPECT_TRUE(w.lines.empty());
  EXPECT_TRUE(w.Texts().empty());
}

// 150 markers on slot 0, every 0.05 from 3.0, all red, only the first with a text. At most 100 are
// drawn, each as a line and two bars.
TEST_F(EventMarksTest, SpecialMarkersWithBarsAndText) {
  auto o = NewOverlay();
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  Sized s(o.get());
  std::vector<STRUCT_OPLOT_SPECIAL_MARKER> markers(150);
  for (size_t i = 0; i < markers.size(); ++i) {
    markers[i].time = 3.0 + 0.05 * static_cast<double>(i);
    markers[i].slot = 0;
    markers[i].colour = RGB(200, 0, 0);
  }
  std::strcpy(markers[0].text, "A");
  // Moved 0.0005 after the first, the second crowds it. The first's line spans 2 × (400 / 8) = 100
  // px, the crowded one 2 × (400 / 16) = 50 px.
  markers[1].time = markers[0].time + 0.0005;  // crowding the first: half the height
  const Drawing d = Record([&](HDC dc) {
    OPLOT_DrawSpecialMarkers(dc, o.get(), &s.sizes, nullptr, markers.data(), static_cast<int16_t>(markers.size()));
  });
  EXPECT_EQ(d.lines.size(), 3u * 100u);  // a line and two bars each, at most 100 markers
  ASSERT_EQ(d.Texts(), (std::vector<std::string>{"A"}));
  const DrawnLine& first = d.lines[0];
  EXPECT_EQ(first.y0 - first.y1, 2 * (400 / 8));
  const DrawnLine& second = d.lines[3];
  EXPECT_EQ(second.y0 - second.y1, 2 * (400 / 16));
  // The text "A" starts 10 px left of the first marker's line, at the line's lower end.
  EXPECT_EQ(d.texts[0].x, first.x0 - 10);
  EXPECT_EQ(d.texts[0].y, first.y0);
}

// A search window and an integration window around 6.0 with the arguments 300 and 100. The result
// is four lines, "Start" and "End" twice each, and the word "Integration".
TEST_F(EventMarksTest, SearchAndIntegrationWindows) {
  auto o = NewOverlay();
  o->head.displayMode = OVERLAY_MODE_OVERLAID;
  ASSERT_EQ(AddTic(o.get(), 0, kMsPath), 1);
  Sized s(o.get());
  // "Start" is measured on the recording DC, so h is the text height the engine itself gets there.
  SIZE start{};
  const Drawing d = Record(
      [&](HDC dc) {
        GetTextExtentPoint32A(dc, "Start", 5, &start);
        OPLOT_DrawSearchAndIntegrationWindows(dc, o.get(), &s.sizes, 0, 6.0, 300, 100, nullptr);
      },
      nullptr);
  ASSERT_EQ(d.lines.size(), 4u);
  // H is the area height, 0..400 inclusive. If H / h ≥ 16 the integration top is at 400 − 200 =
  // 200 and the search top 4 text heights below it. Otherwise the search top is at h and the
  // integration top 4h lower.
  const int32_t H = 401, h = start.cy;
  int32_t searchTop, integrationTop;
  if (H / h >= 16) {
    integrationTop = 400 - H / 2;
    searchTop = integrationTop + 4 * h;
  } else {
    searchTop = h;
    integrationTop = searchTop + 4 * h;
  }
  int32_t x = 0;
  // The lines checked stand at times 5.7 and 6.1 and run from the area's bottom up to those tops.
  ASSERT_EQ(OPLOT_GetXPixelFromTime(5.7, o.get(), &s.sizes, 0, &x), 1);
  EXPECT_TRUE(d.HasLine(x, 400, x, searchTop));
  ASSERT_EQ(OPLOT_GetXPixelFromTime(6.1, o.get(), &s.sizes, 0, &x), 1);
  EXPECT_TRUE(d.HasLine(x, 400, x, integrationTop));
  int starts = 0, ends = 0;
  for (const auto& t : d.texts) {
    starts += t.text == "Start";
    ends += t.text == "End";
  }
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(ends, 2);
  EXPECT_TRUE(d.FindText("Integration"));
  // All edges outside the window: nothing.
  EXPECT_TRUE(Record([&](HDC dc) {
                OPLOT_DrawSearchAndIntegrationWindows(dc, o.get(), &s.sizes, 0, 40.0, 300, 100, nullptr);
              }).lines.empty());
}

// ---- Time-event checks ------------------------------------------------------------

class TimeEventChecksTest : public PlotRootTest {
 protected:
  // Each test gets a new method file at kMethod, made with the arguments 666, 0 and 1.
  void SetUp() override {
    PlotRootTest::SetUp();
    ASSERT_TRUE(CreateSectionFileAtPath(kMethod, 666, 0, 1));
  }
  // Writes section 23/1 named "1" while holding a FileClaim on the method; an empty list leaves
  // the section with no item written.
  void Write(const std::vector<DH_TIME_EVENT>& events) {
    const orvik::FileClaim claim(kMethod);
    ASSERT_TRUE(claim.held());
    HSECTION s = CreateDHSection(kMethod, 23, 1, "1");
    ASSERT_TRUE(s);
    if (!events.empty()) {
      ASSERT_TRUE(WriteDHItem(s, 0, events.data(), static_cast<int16_t>(events.size())));
    }
    ASSERT_TRUE(CloseSection(s));
  }
  static constexpr const char* kMethod = "C:\\Data\\method.mth";
};

// read is set to 1 whenever the section was read. A list without errors returns null, not an empty
// report. Messages number events from 1 and name the later event first.
TEST_F(TimeEventChecksTest, CountsAndMessages) {
  struct Case {
    const char* name;
    std::vector<DH_TIME_EVENT> events;
    int16_t duplicates, overlaps, invalid;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"same code overlaps", {{1, 2, 5}, {3, 2, 8}}, 0, 1, 0, {"#2 overlaps #1"}},
      {"range codes overlap each other", {{1, 4, 5}, {3, 7, 8}}, 0, 1, 0, {"#2 overlaps #1"}},
      {"split peaks do not overlap", {{1, 6, 5}, {3, 6, 8}}, 0, 0, 0, {}},
      {"a later event that encloses the start", {{5, 1, 9}, {2, 1, 6}}, 0, 1, 0, {"#2 overlaps #1"}},
      {"duplicate start and code", {{10, 0, 6}, {10, 0, 9}}, 1, 0, 0, {"#2 is duplicate of #1"}},
      {"start not before end", {{9, 3, 9}, {20, 6, 1}}, 0, 0, 1, {"#1 is invalid"}},
  };
  for (const auto& c : cases) {
    Write(c.events);
    int32_t read = -1;
    STRUCT_TIME_EVENT_ERRORS* e = OPLOT_CheckForTimeEventErrorsEx(kMethod, 23, 1, "1", &read);
    EXPECT_EQ(read, 1) << c.name;
    if (c.messages.empty()) {
      EXPECT_EQ(e, nullptr) << c.name;
      continue;
    }
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->duplicateCount, c.duplicates) << c.name;
    EXPECT_EQ(e->overlapCount, c.overlaps) << c.name;
    EXPECT_EQ(e->invalidCount, c.invalid) << c.name;
    ASSERT_EQ(e->messageCount, static_cast<int16_t>(c.messages.size())) << c.name;
    for (size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(std::string(e->messages[i]), c.messages[i]) << c.name;
    OPLOT_FreeTimeEventErrors(e);
  }
}

// 24 events: 12 distinct ones and then the same 12 again. duplicateCount reaches 12, but only
// TIME_EVENT_ERROR_MESSAGES messages are kept, the first pairing #13 with #1.
TEST_F(TimeEventChecksTest, TwelveDuplicatesKeepTenMessages) {
  std::vector<DH_TIME_EVENT> many;
  for (int i = 0; i < 12; ++i) many.push_back({static_cast<int32_t>(100 + 10 * i), 12, 1});
  const std::vector<DH_TIME_EVENT> once = many;
  many.insert(many.end(), once.begin(), once.end());  // each repeated once: 12 duplicates
  Write(many);
  STRUCT_TIME_EVENT_ERRORS* e = OPLOT_CheckForTimeEventErrors(kMethod, 23, 1, "1");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->duplicateCount, 12);  // the counts go on past the ten messages
  EXPECT_EQ(e->messageCount, TIME_EVENT_ERROR_MESSAGES);
  EXPECT_EQ(std::string(e->messages[0]), "#13 is duplicate of #1");
  OPLOT_FreeTimeEventErrors(e);
}

// A missing section returns null with read 0, which tells it apart from a method without errors:
// null with read 1.
TEST_F(TimeEventChecksTest, AnUnreadableMethodIsNotReportedAsClean) {
  int32_t read = -1;
  EXPECT_EQ(OPLOT_CheckForTimeEventErrorsEx(kMethod, 99, 1, "1", &read), nullptr);  // no such section
  EXPECT_EQ(read, 0);
  Write({{1, 2, 5}});
  EXPECT_EQ(OPLOT_CheckForTimeEventErrorsEx(kMethod, 23, 1, "1", &read), nullptr);
  EXPECT_EQ(read, 1);
}

// The dialog's list holds the three counts, a line of two spaces, then the messages in order.
// Clicking "Done" closes it so Dlg_ViewTimeEventErrors returns.
TEST_F(TimeEventChecksTest, DialogShowsTheList) {
  Write({{1, 2, 5}, {3, 2, 8}, {9, 3, 9}});
  STRUCT_TIME_EVENT_ERRORS* e = OPLOT_CheckForTimeEventErrors(kMethod, 23, 1, "1");
  ASSERT_TRUE(e);
  std::string caption;
  std::vector<std::string> lines;
  // The script is set before the modal call, which runs it once the dialog comes up.
  win::script::OnNextDialog([&](HWND dlg) {
    caption = win::script::Text(dlg);
    lines = win::script::ListItems(dlg, TEE_IDC_MESSAGES);
    win::script::Click(win::script::FindByText(dlg, "Done"), 2, 2);
  });
  Dlg_ViewTimeEventErrors(e);
  EXPECT_EQ(caption, "Time Event Errors");
  EXPECT_EQ(lines, (std::vector<std::string>{"Duplicate Events: 0", "Overlapping Events: 1", "Invalid Events: 1", "  ",
                                             "#2 overlaps #1", "#3 is invalid"}));
  OPLOT_FreeTimeEventErrors(e);
}

}  // namespace
