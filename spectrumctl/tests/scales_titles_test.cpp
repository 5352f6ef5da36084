// Scales, titles and texts of the stacked spectra: equal ends widened,
// titles cut at word breaks that keep a label with its value, the match
// values on the bottom line, the texts of bands without data.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "plotengine/tests/recorded_calls.h"
#include "spectrum_fixture.h"

namespace {

using namespace sptfix;

// Measures the text in the font currently selected into dc. Tests select the plot font into a
// separate metafile DC to check recorded positions.
int TitleWidthOf(HDC dc, const std::string& s) {
  SIZE sz{};
  GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &sz);
  return sz.cx;
}

// Equal intensity ends of 50 become 47.5 and 52.5, 2.5 either side, so the scale has a span.
TEST(StackedScales, EqualIntensityEndsMoveApartBy2Point5) {
  Screen s(600, 400);
  Spt a = Integer({{41, 300}, {91, 9000}});
  CDrawStackedSpectra d;
  Frame(d, &s.cdc, s.width, s.height, s.cw, s.ch);
  d.Spectra[0] = a.get();
  d.VertMin[0] = d.VertMax[0] = 50;
  d.DoJob();
  EXPECT_DOUBLE_EQ(+d.VertMin[0], 47.5);
  EXPECT_DOUBLE_EQ(+d.VertMax[0], 52.5);
}

// Only the horizontal scale is drawn, given two character rows of height. Equal ends of 100 widen
// to 99 and 101.
TEST(StackedScales, EqualMassEndsMoveApartBy1) {
  Screen s(600, 400);
  CDrawStackedSpectra d;
  Frame(d, &s.cdc, s.width, s.height, s.cw, s.ch);
  d.MassFrom = d.MassTo = 100;
  d.HorzScaleHeight = static_cast<int16_t>(2 * s.ch);
  d.DrawHorzScale();
  EXPECT_DOUBLE_EQ(+d.MassFrom, 99);
  EXPECT_DOUBLE_EQ(+d.MassTo, 101);
}

TEST(StackedScales, PercentScaleOfEachBandAndTheMassScale) {
  Spt a = Integer({{41, 300}, {91, 9000}, {92, 5000}});
  Spt b = Integer({{51, 80}, {77, 4000}});
  CDrawStackedSpectra d;
  const CallLog log = RecordCalls([&](HDC dc) {
    SelectObject(dc, PlotFont());
    Frame(d, CDC::FromHandle(dc), 800, 500, 7, 14);
    d.Spectra[0] = a.get();
    d.Spectra[1] = b.get();
    d.MassFrom = 30;
    d.MassTo = 130;
    d.DoJob();
  });
  int percent = 0;
  // Each of the two bands writes its own "%" label.
  for (const auto& t : log.Of(EMR_EXTTEXTOUTA)) percent += t.text == "%";
  EXPECT_EQ(percent, 2);
  ASSERT_NE(log.Text("m/z"), nullptr);
  ASSERT_NE(log.Text("100"), nullptr);
  // The band's baseline across the plot.
  bool baseline = false;
  // A horizontal segment running exactly from OriginX to Right is taken as a band baseline.
  for (const auto& c : log.Of(EMR_LINETO))
    baseline |= c.points[0].y == c.points[1].y && c.points[0].x == d.OriginX && c.points[1].x == d.Right;
  EXPECT_TRUE(baseline);
}

// With CountsScale set, the axis label contains "Counts" and ticks read raw counts, such as 8000
// below the 9000 peak.
TEST(StackedScales, CountsScaleReadsCounts) {
  Spt a = Integer({{41, 300}, {91, 9000}});
  const CallLog log = RecordCalls([&](HDC dc) {
    SelectObject(dc, PlotFont());
    CDrawStackedSpectra d;
    Frame(d, CDC::FromHandle(dc), 800, 500, 7, 14);
    d.Spectra[0] = a.get();
    d.CountsScale = 1;
    d.DoJob();
  });
  bool counts = false;
  for (const auto& t : log.Of(EMR_EXTTEXTOUTA)) counts |= t.text.find("Counts") != std::string::npos;
  EXPECT_TRUE(counts);
  EXPECT_NE(log.Text("8000"), nullptr);
}

// In each case the piece starts at first and runs for length characters, and done says whether the
// rest of the text was used up. At upToTime - 1, "Scan: 1234 Time:" would still fit, but a break
// right after a colon is refused. The piece falls back to "Scan: 1234", so a label keeps its
// value.
TEST(FitTextToWidth, BreaksAtWordsButNeverRightAfterAColon) {
  Screen s(100, 100);
  const char* text = "Scan: 1234 Time: 5.67 min";
  const int all = TitleWidthOf(s.dc, text);
  const int upToTime = TitleWidthOf(s.dc, "Scan: 1234 Time: 5.67");
  const int upToScan = TitleWidthOf(s.dc, "Scan: 1234");
  struct Case {
    int width;
    std::string piece;
    int done;
  } cases[] = {
      {all, "Scan: 1234 Time: 5.67 min", 1},
      {all - 1, "Scan: 1234 Time: 5.67", 0},
      {upToTime, "Scan: 1234 Time: 5.67", 0},
      {upToTime - 1, "Scan: 1234", 0},
      {upToScan, "Scan: 1234", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Set to -1 so each case shows that the call wrote all three outputs.
    int first = -1, length = -1, done = -1;
    ASSERT_EQ(CDrawStackedSpectra::FitTextToWidth(&s.cdc, c.width, text, 0, &first, &length, &done), 1);
    EXPECT_EQ(std::string(text + first, size_t(length)), c.piece);
    EXPECT_EQ(done, c.done);
  }
  // Narrower than the first label and its value: cut with a hyphen.
  int first = 0, length = 0, done = 0;
  ASSERT_EQ(CDrawStackedSpectra::FitTextToWidth(&s.cdc, upToScan - 1, text, 0, &first, &length, &done), 1);
  EXPECT_LT(length, 10);
  EXPECT_LE(TitleWidthOf(s.dc, std::string(text, size_t(length)) + "-"), upToScan - 1);
  EXPECT_NE(std::string(text, size_t(length)), "Scan:");
  // Leading blanks are skipped; an empty rest is a whole, empty piece.
  ASSERT_EQ(CDrawStackedSpectra::FitTextToWidth(&s.cdc, 5, "   ", 0, &first, &length, &done), 1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(done, 1);
  // Nothing fits.
  EXPECT_EQ(CDrawStackedSpectra::TruncateWithHyphen(&s.cdc, 1, "Chlorobenzene", 0, &first, &length, &done), 0);
}

TEST(StackedTitles, LongTitlesAreCutToFitBetweenTheScaleAndTheButtons) {
  Spt a = Integer({{41, 300}, {91, 9000}});
  Titles(a.get(), "Scan: 1402 Time: 8.412 min Averaged 1398-1406", "Compound 4 (1,2,4-Trichlorobenzene) BC",
         "BP 91 (9000=100%) C:\\Workstation\\Data\\water.kms", "RIC: 1.234e+006");
  CDrawStackedSpectra d;
  HFONT font = PlotFont();
  std::vector<std::pair<std::string, int>> written;
  const CallLog log = RecordCalls([&](HDC dc) {
    SelectObject(dc, font);
    Frame(d, CDC::FromHandle(dc), 420, 400, 7, 14);
    d.Spectra[0] = a.get();
    d.ShowDeleteButtons = d.ShowMaxButtons = 1;
    d.DoJob();
    for (const auto& t : {"Scan: 1402", "Compound 4 (1,2,4-Trichlorobenzene) BC", "RIC: 1.234e+006"})
      written.emplace_back(t, TitleWidthOf(dc, t));
  });
  // Titles must end before a quarter character cell short of Right, less the widths of both button
  // groups.
  const int limit = d.Right - d.CharWidth / 4 - d.DeleteButtons.width - d.MaxButtons.width;
  int titles = 0;
  for (const auto& t : log.Of(EMR_EXTTEXTOUTA)) {
    // Only texts above the drawing area and not left of the scale origin count as title pieces.
    if (t.points[0].y >= d.DrawTop || t.points[0].x < d.OriginX) continue;
    ++titles;
    // The recorded call keeps only text and position. The width is measured again in a new
    // metafile DC with the same font.
    const HDC m = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SelectObject(m, font);
    EXPECT_LE(t.points[0].x + TitleWidthOf(m, t.text), limit) << t.text;
    EXPECT_GE(t.points[0].x, +d.OriginX) << t.text;
    DeleteEnhMetaFile(CloseEnhMetaFile(m));
    // No piece may end on a colon, which would leave a label without its value.
    EXPECT_NE(t.text.back(), ':') << t.text;
  }
  EXPECT_GE(titles, 2);
  EXPECT_EQ(log.Text("RIC: 1.234e+006") != nullptr, true);
  DeleteObject(font);
}

// A title line cut after a field ends with that field, not with the
// separator of the field that did not fit.
TEST(StackedTitles, ACutTitleEndsWithItsLastFieldNotASeparator) {
  Spt a = Integer({{41, 300}, {91, 9000}});
  Titles(a.get(), "Spectrum A", "", "BP: 210.1 (177,046=100%), C:\\Workstation\\Plots\\water.kms",
         "7.977 min, Scans: 357-361, Merged, Ion: NA, RIC: 583,807");
  HFONT font = PlotFont();
  int cut = 0;
  // Widths from 560 to 900 in steps of 20 are swept. Lines starting with "BP: 210.1" but lacking
  // the file name were cut, and none of them may end on the comma or blank of the dropped field.
  for (int width = 560; width <= 900; width += 20) {
    CDrawStackedSpectra d;
    const CallLog log = RecordCalls([&](HDC dc) {
      SelectObject(dc, font);
      Frame(d, CDC::FromHandle(dc), width, 400, 7, 14);
      d.Spectra[0] = a.get();
      d.DoJob();
    });
    for (const auto& t : log.Of(EMR_EXTTEXTOUTA)) {
      if (t.points[0].y >= d.DrawTop || t.text.rfind("BP: 210.1", 0) != 0) continue;
      cut += t.text.find("water") == std::string::npos;
      EXPECT_NE(t.text.back(), ',') << width << ": " << t.text;
      EXPECT_NE(t.text.back(), ' ') << width << ": " << t.text;
    }
  }
  EXPECT_GT(cut, 0);  // some widths did cut the line
  DeleteObject(font);
}

TEST(BottomLine, MatchValuesShortenOnANarrowScreen) {
  Spt a = Integer({{41, 300}, {91, 9000}});
  Spt b = Integer({{41, 200}, {91, 9999}});
  int longText = 0, shortText = 0, mz = 0;
  {
    HFONT font = PlotFont();
    const HDC m = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SelectObject(m, font);
    longText = TitleWidthOf(m, "R.Match: 900, F.Match: 850");
    shortText = TitleWidthOf(m, "R.Match = 900");
    mz = TitleWidthOf(m, "m/z");
    DeleteEnhMetaFile(CloseEnhMetaFile(m));
    DeleteObject(font);
  }
  // The bottom line runs from one cell in to two widths of "m/z" from the right.
  auto room = [&](int text) { return 7 + 2 * mz + text; };
  // This margin ensures the long form cannot fit at room(shortText) + 2. There the screen falls
  // back to the short form, while report mode keeps the long form. One pixel below the short form,
  // nothing is written.
  ASSERT_GT(longText, shortText + 2);
  struct Case {
    int width;
    int16_t report;
    std::string expected;
  } cases[] = {
      {900, 0, "R.Match: 900, F.Match: 850"},
      {room(shortText) + 2, 0, "R.Match = 900"},
      {room(shortText) + 2, 1, "R.Match: 900, F.Match: 850"},
      {room(shortText) - 1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const CallLog log = RecordCalls([&](HDC dc) {
      SelectObject(dc, PlotFont());
      CDrawStackedSpectra d;
      Frame(d, CDC::FromHandle(dc), c.width, 400, 7, 14);
      d.ReportMode = c.report;
      d.Spectra[0] = a.get();
      d.Spectra[1] = b.get();
      // The given values are used as they stand: forward 850 and reverse 900.
      d.UseKeptMatchValues = 1;
      d.MatchValuesValid = 1;
      d.ForwardMatch = 850;
      d.ReverseMatch = 900;
      d.DoJob();
    });
    std::string found;
    for (const auto& t : log.Of(EMR_EXTTEXTOUTA))
      if (t.text.rfind("R.Match", 0) == 0) found = t.text;
    EXPECT_EQ(found, c.expected);
  }
}

// The bottom text shares its row with the m/z tick labels: in a narrow
// plot it gives way to them, in a wide one both are written.
TEST(BottomLine, ANarrowPlotKeepsItsMassNumbersOverTheBottomText) {
  Spt a = Integer({{41, 300}, {91, 9000}, {150, 2000}, {207, 700}});
  struct Case {
    int width;
    bool bottomText;
  } cases[] = {{900, true}, {260, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const CallLog log = RecordCalls([&](HDC dc) {
      SelectObject(dc, PlotFont());
      CDrawStackedSpectra d;
      Frame(d, CDC::FromHandle(dc), c.width, 300, 7, 14);
      d.Spectra[0] = a.get();
      d.MassFrom = 30;
      d.MassTo = 230;
      std::strcpy(d.BottomText, "Acquired Range, Auto");
      d.DoJob();
    });
    int masses = 0;
    for (const auto& t : log.Of(EMR_EXTTEXTOUTA))
      masses += !t.text.empty() && t.text.find_first_not_of("0123456789") == std::string::npos && t.text != "0" &&
                t.text != "25" && t.text != "50" && t.text != "75";
    EXPECT_GE(masses, 2);
    EXPECT_EQ(log.Text("Acquired Range, Auto") != nullptr, c.bottomText);
  }
}

TEST(BottomLine, MatchValuesAreComputedOnceAndKept) {
  Spt a = Integer({{51, 1500}, {77, 6000}, {112, 9999}, {114, 3300}});
  Spt b = Integer({{50, 900}, {51, 1400}, {77, 6100}, {112, 9999}, {114, 3250}});
  Screen s(900, 500);
  CDrawStackedSpectra d;
  Frame(d, &s.cdc, s.width, s.height, s.cw, s.ch);
  d.Spectra[0] = a.get();
  d.Spectra[1] = b.get();
  std::strcpy(d.BottomText, "Hit 1 of 10");
  // The first draw computes the match values and keeps its state. Forward must lie above 800 and
  // at most 999.
  d.DoJob();
  EXPECT_EQ(+d.MatchValuesValid, 1);
  EXPECT_EQ(+d.MatchStateKept, 1);
  EXPECT_GT(+d.ForwardMatch, 800);
  EXPECT_LE(+d.ForwardMatch, 999);
  EXPECT_GT(+d.ReverseMatch, 800);
  // Shown again from the kept state alone.
  CDrawStackedSpectra again;
  Frame(again, &s.cdc, s.width, s.height, s.cw, s.ch);
  again.Spectra[0] = a.get();
  again.Spectra[1] = b.get();
  again.UseKeptMatchValues = 1;
  again.MatchStateKept = 1;
  // A second drawer given the same spectra and the copied state reports the same values.
  std::memcpy(again.MatchState, d.MatchState, sizeof d.MatchState);
  again.DoJob();
  EXPECT_EQ(+again.MatchValuesValid, 1);
  EXPECT_EQ(+again.ForwardMatch, +d.ForwardMatch);
  EXPECT_EQ(+again.ReverseMatch, +d.ReverseMatch);
  // A state kept for other spectra gives nothing.
  CDrawStackedSpectra other;
  Frame(other, &s.cdc, s.width, s.height, s.cw, s.ch);
  other.Spectra[0] = b.get();
  // With the spectra swapped, the copied state does not apply, and no valid values result.
  other.Spectra[1] = a.get();
  other.UseKeptMatchValues = 1;
  other.MatchStateKept = 1;
  std::memcpy(other.MatchState, d.MatchState, sizeof d.MatchState);
  other.DoJob();
  EXPECT_EQ(+other.MatchValuesValid, 0);
}

// An all-zero spectrum, an empty one and an empty difference each write their own text in their
// band.
TEST(EmptyBands, TextsOfBandsWithoutData) {
  Spt zero = Integer({{41, 0}, {91, 0}});
  Spt none = Integer({});
  Spt diff = Difference({});
  const CallLog log = RecordCalls([&](HDC dc) {
    SelectObject(dc, PlotFont());
    CDrawStackedSpectra d;
    Frame(d, CDC::FromHandle(dc), 800, 600, 7, 14);
    d.Spectra[0] = zero.get();
    d.Spectra[1] = none.get();
    d.Spectra[2] = diff.get();
    d.MassFrom = 30;
    d.MassTo = 130;
    d.DoJob();
  });
  EXPECT_NE(log.Text("All intensities are zero."), nullptr);
  EXPECT_NE(log.Text("No intensities."), nullptr);
  EXPECT_NE(log.Text("No differences."), nullptr);
}


// The difference band's sticks fill it (in percent of the difference's own
// largest value); its axis reads them in percent of the base peak, so a
// residue of 2 % of the base peak is labelled 2, not 100.
TEST(StackedScales, TheDifferenceAxisReadsPercentOfTheBasePeak) {
  Spt a = Integer({{41, 300}, {91, 9000}, {92, 5000}});
  Spt b = Integer({{41, 120}, {91, 9000}, {92, 5100}});
  struct Case {
    const char* name;
    Spt diff;
    std::vector<std::string> wanted, unwanted;
  };
  // Both cases are about 2 % of A's 9000 base peak. 20 of 999 is about 2 %, and 180 of 9000 is
  // exactly 2 %. The negative values, -11 of 999 and -100 of 9000, are about -1.1 %. So labels -2,
  // -1 and 1 appear, and a full-scale -100 or -50 must not.
  Case cases[] = {
      {"normalised: 20 of 999", Difference({{41, 20}, {91, 0}, {92, -11}}, 2), {"-2", "-1", "1"}, {"-100", "-50"}},
      {"straight: 180 of A's 9000", Difference({{41, 180}, {91, 0}, {92, -100}}, 1), {"-2", "-1", "1"}, {"-100", "-50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallLog log = RecordCalls([&](HDC dc) {
      SelectObject(dc, PlotFont());
      CDrawStackedSpectra d;
      Frame(d, CDC::FromHandle(dc), 800, 600, 7, 14);
      d.Spectra[0] = a.get();
      d.Spectra[1] = b.get();
      d.Spectra[2] = c.diff.get();
      d.MassFrom = 30;
      d.MassTo = 130;
      d.DoJob();
    });
    for (const std::string& t : c.wanted) EXPECT_NE(log.Text(t), nullptr) << t;
    for (const std::string& t : c.unwanted) EXPECT_EQ(log.Text(t), nullptr) << t;
  }
}

// A narrow report page writes one text a title line and leaves out a
// difference's second line under the bands of A and B; a difference drawn
// alone keeps that line, the only one that says what was subtracted.
TEST(StackedTitles, ADifferenceAloneOnANarrowPageKeepsItsSecondLine) {
  Spt a = Integer({{41, 300}, {91, 9000}});
  Spt b = Integer({{41, 120}, {91, 9000}});
  Spt diff = Difference({{41, 20}, {91, 0}}, 2);
  Titles(diff.get(), "Sample Spectrum minus", "run A", "Ref Reference Spectrum for Toluene", "run B");
  struct Case {
    const char* name;
    bool withSources;
    int16_t report;
    bool secondLine, rightTexts;
  } cases[] = {
      {"alone on a narrow page", false, 1, true, false},
      {"under A and B on a narrow page", true, 1, false, false},
      {"alone on the screen", false, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallLog log = RecordCalls([&](HDC dc) {
      SelectObject(dc, PlotFont());
      CDrawStackedSpectra d;
      Frame(d, CDC::FromHandle(dc), 800, 600, 7, 14);
      d.ReportMode = c.report;
      if (c.withSources) {
        d.Spectra[0] = a.get();
        d.Spectra[1] = b.get();
      }
      d.Spectra[2] = diff.get();
      d.MassFrom = 30;
      d.MassTo = 130;
      d.DoJob();
    });
    const RecordedCall* first = log.Text("Sample Spectrum minus");
    const RecordedCall* second = log.Text("Ref Reference Spectrum for Toluene");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second != nullptr, c.secondLine);
    if (second) {
      // The second line sits one character height (14, as given to Frame) below the first.
      EXPECT_EQ(second->points.at(0).y - first->points.at(0).y, 14);
    }
    EXPECT_EQ(log.Text("run B") != nullptr, c.rightTexts);
  }
}

TEST(StoredDifferences, NormalisedRecordsAreDrawnAgainst999) {
  Spt diff = Difference({{60, 999}, {70, -499.5}, {80, 0}, {200, 500}}, 2);
  CDrawStackedSpectra d;
  const CallLog log = RecordCalls([&](HDC dc) {
    SelectObject(dc, PlotFont());
    Frame(d, CDC::FromHandle(dc), 800, 400, 7, 14);
    d.Spectra[2] = diff.get();
    d.InitRulesBeforeCalScaleAreas();  // the band's trace and its colour
    d.MassFrom = 50;
    d.MassTo = 150;
    // The geometry is set by hand. With 7.65 pixels per m/z from 50 and a baseline at 214, one
    // percent is one pixel (YScale 1). So m/z 60 gives x = 35 + int(76.5) = 111, rising 100 to y
    // 114. m/z 70 gives x = 188, falling 50 to 264. m/z 80 gives x = 264 with zero height.
    d.OriginX = 35;
    d.PlotWidth = 765;
    d.VertScaleWidth = 35;
    d.XScale = 765 / 100.0;
    d.BandTop = 100;
    d.DrawTop = 114;
    d.DrawHeight = 200;
    d.DrawBottom = 314;
    d.YScale = 1.0;
    d.BaselineY = 214;
    d.DrawDiffVertScale();
    d.DrawDifferences();
  });
  std::vector<std::array<int, 3>> sticks;
  for (const auto& c : log.calls)
    if ((c.type == EMR_LINETO || c.type == EMR_POLYLINE) && c.points.size() == 2 &&
        c.penColor == d.ScreenColors.colors[3] && c.points[0].x == c.points[1].x)
      sticks.push_back({c.points[0].x, c.points[0].y, c.points[1].y});
  // 999 of 999 is 100 % at the top, -499.5 is -50 %; m/z 200 is past the range.
  const std::vector<std::array<int, 3>> expected = {{35 + 76, 214, 114}, {35 + 153, 214, 264}, {35 + 229, 214, 214}};
  EXPECT_EQ(sticks, expected);
  EXPECT_NE(log.Text("Diff."), nullptr);
}

TEST(MassRange, MarksInsideTheRangeOnly) {
  Spt a = Integer({{41, 300}, {91, 9000}});
  // The screen draws marks as polygons and report pages as polylines, and both are told apart from
  // other shapes by colour 2.
  for (int16_t report : {0, 1}) {
    SCOPED_TRACE(report);
    CDrawStackedSpectra d;
    const CallLog log = RecordCalls([&](HDC dc) {
      SelectObject(dc, PlotFont());
      Frame(d, CDC::FromHandle(dc), 800, 400, 7, 14);
      d.ReportMode = report;
      d.Spectra[0] = a.get();
      d.MassFrom = 30;
      d.MassTo = 130;
      d.ShowRangeMarks = 1;
      d.RangeMarks[0] = 50;
      d.RangeMarks[1] = 120;
      d.RangeMarks[2] = 20;   // below the range
      d.RangeMarks[3] = 131;  // above it
      d.DoJob();
    });
    const auto marks = log.Of(report ? EMR_POLYLINE : EMR_POLYGON);
    std::vector<int> tips;
    for (const auto& m : marks)
      if (m.penColor == d.ReportColors.colors[2] || m.penColor == d.ScreenColors.colors[2]) tips.push_back(m.points[0].x);
    // Tips sit at OriginX plus the offset from MassFrom 30: 20 and 90 m/z times XScale. The marks
    // at 20 and 131 fall outside 30..130 and are not drawn.
    const std::vector<int> expected = {d.OriginX + int(20 * d.XScale), d.OriginX + int(90 * d.XScale)};
    EXPECT_EQ(tips, expected);
  }
}

}  // namespace
