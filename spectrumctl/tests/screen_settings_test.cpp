// What the spectrum control's own settings change on screen: the peak
// labels and chemical structures of its drawing, and its gain sliders.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "plotengine/tests/recorded_calls.h"
#include "spectra/library_entry_texts.h"
#include "spectrumctl/tests/spt_control_fixture.h"
#include "testing/raster.h"

namespace {

using namespace sptfix;

// Keeps the masses each DrawLabels call placed.
class LabelKeeping : public CDrawStackedSpectra {
 public:
  // Calls the base drawing first, since that call is what sets each label's placed flag; only then
  // are the placed masses copied out. The unary plus hands push_back a value rather than a
  // reference to the label's field.
  void DrawLabels(STRUCT_DSS_LAB* labels, long count, STRUCT_SPT_PLUS* spectrum, long colour) override {
    CDrawStackedSpectra::DrawLabels(labels, count, spectrum, colour);
    for (long i = 0; i < count; ++i)
      if (labels[i].placed) placed.push_back(+labels[i].mass);
  }
  // Masses in the order the DrawLabels calls placed them, across every call during one DoJob.
  std::vector<double> placed;
};

struct ScreenDrawing {
  std::vector<double> placed;
  CallLog log;
  // Exact double comparison, which holds here because the test peaks sit at whole masses such as
  // 91 or 150.
  bool Placed(double mass) const { return std::find(placed.begin(), placed.end(), mass) != placed.end(); }
  int Count(const std::string& text) const {
    int n = 0;
    // Only ANSI text-out records count, and only on an exact match, so a label drawn as " 91" is
    // not counted as "91"; each match adds the bool 1.
    for (const auto& t : log.Of(EMR_EXTTEXTOUTA)) n += t.text == text;
    return n;
  }
};

class SptScreenSettingsTest : public SptControlTest {
 protected:
  // Reads the full local preferences, lets the caller edit just the settings part, and writes all
  // of it back, so other settings keep their values. Pumping afterwards lets the control finish
  // reacting before the test measures. A failed GET assert leaves only this helper, not the test.
  static void SetDrawing(HWND w, const std::function<void(STRUCT_SPTS_PREFS&)>& change) {
    STRUCT_CCSPT_LOCAL_PREFS p{};
    ASSERT_EQ(SendMessageA(w, SPTM_GETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&p)), 1);
    change(p.prefs);
    SendMessageA(w, SPTM_SETLOCALPREFERENCES, 0, reinterpret_cast<LPARAM>(&p));
    win::script::PumpUntilIdle();
  }
  // The drawing the control's paint makes, set up as its paint sets it up,
  // recorded instead of rastered.
  static ScreenDrawing DrawAsPainted(HWND w) {
    // Recording into a metafile-style log lets the tests count text calls and labels without
    // reading pixels.
    CCtlSpt* c = Control(w);
    ScreenDrawing out;
    LabelKeeping d;
    CDC cdc;
    out.log = RecordCalls([&](HDC dc) {
      // The plot font goes in before the draw class is set up, so the text metrics match those of
      // a real paint.
      SelectObject(dc, PlotFont());
      cdc.Attach(dc);
      // InitDrawClass copies the control's state into the drawer first; the fields after it then
      // override the geometry. Reversing the order would let InitDrawClass overwrite them.
      c->InitDrawClass(&d);
      d.DC = &cdc;
      d.ReportMode = 0;
      d.Left = d.Top = 0;
      // Leaves the same margins as the paint: with an m_plotWidth of 400, Right is 392, and with
      // an m_plotHeight of 300, Bottom is 293.
      d.Right = static_cast<int16_t>(c->m_plotWidth - 8);
      d.Bottom = static_cast<int16_t>(c->m_plotHeight - 7);
      d.CharWidth = c->m_charWidth;
      d.CharHeight = c->m_charHeight;
      d.DoJob();
      // Detaching keeps the CDC from releasing the recording DC, which RecordCalls owns.
      cdc.Detach();
    });
    // The drawer outlives the lambda, so its placed masses are still there to copy once recording
    // ends.
    out.placed = d.placed;
    return out;
  }
  // The control's surface, as the screen shows it.
  static std::vector<COLORREF> Picture(HWND w) {
    Repaint(w);
    RECT r{};
    GetClientRect(w, &r);
    testing_support::Raster copy(r.right, r.bottom);
    HDC dc = GetDC(w);
    BitBlt(copy.dc, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(w, dc);
    std::vector<COLORREF> out;
    // Only every second row is sampled, across the full width, which halves the vector; a change
    // confined to odd rows would go unseen.
    for (int y = 0; y < r.bottom; y += 2)
      for (int x = 0; x < r.right; ++x) out.push_back(copy.At(x, y));
    return out;
  }
  // A label's lines as drawn, each after a blank.
  static std::string Mass(const STRUCT_SPT_PLUS* s, double m) {
    // "%.0f" stays the format unless KELT_GetMassDecimalsAndFormat replaces it; the leading blank
    // matches the drawn label, so mass 91 becomes " 91".
    char format[32] = "%.0f", text[64];
    KELT_GetMassDecimalsAndFormat(s, format);
    std::snprintf(text, sizeof text, format, m);
    return std::string(" ") + text;
  }
  static std::string Intensity(double v) {
    char text[64] = {};
    KELT_FormatIntensityD(v, text);
    return std::string(" ") + text;
  }
};

// Peaks at 15, 45, 80 and 100 % of the base peak.
Spt LabelledSample() {
  // Against the 10000 base peak, the intensities 1500, 4500, 8000 and 10000 give 15, 45, 80 and
  // 100 %.
  Spt s = Integer({{50, 1500}, {91, 4500}, {120, 10000}, {150, 8000}});
  Titles(s.get(), "Sample");
  return s;
}

TEST_F(SptScreenSettingsTest, LabelsFollowTheIonLabelAmplitudeAndThresholdSettings) {
  struct Case {
    const char* name;
    int16_t ionLabels, amplitudes, threshold;
    bool label91, mass91Shown, intensity91Shown;
  };
  // With a threshold of 25 the 45 % peak at 91 is labelled and the 15 % one is not, while 60 drops
  // it too. Turning off only one text kind still places the label, and turning off both places
  // none.
  const Case cases[] = {
      {"factory", 1, 1, 25, true, true, true},
      {"threshold 60 drops the 45 % peak", 1, 1, 60, false, false, false},
      {"threshold 10 labels the 15 % peak too", 1, 1, 10, true, true, true},
      {"no ion labels", 0, 1, 25, true, false, true},
      {"no amplitudes", 1, 0, 25, true, true, false},
      {"neither", 0, 0, 25, false, false, false},
  };
  HWND w = MakeControl();
  Spt a = LabelledSample();
  SendPair(w, a.get(), nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetDrawing(w, [&k](STRUCT_SPTS_PREFS& p) {
      p.drawing.showIonLabels = k.ionLabels;
      p.drawing.showAmplitudes = k.amplitudes;
      p.drawing.labelThreshold = k.threshold;
    });
    const ScreenDrawing d = DrawAsPainted(w);
    EXPECT_EQ(d.Placed(91), k.label91);
    EXPECT_EQ(d.Count(Mass(a.get(), 91)) > 0, k.mass91Shown);
    EXPECT_EQ(d.Count(Intensity(4500)) > 0, k.intensity91Shown);
    // The 80 and 100 % peaks are labelled whatever the threshold, given labels.
    const bool labels = k.ionLabels || k.amplitudes;
    EXPECT_EQ(d.Placed(120), labels);
    EXPECT_EQ(d.Placed(150), labels);
    // The 15 % peak at 50 is placed only in the threshold-10 case, where 10 < 15.
    EXPECT_EQ(d.Placed(50), labels && k.threshold < 15);
  }
  DestroyWindow(w);
}

TEST_F(SptScreenSettingsTest, StructuresFollowTheStructureSetting) {
  HWND w = MakeControl();
  Spt a = Integer({{74, 2000}, {109, 2000}, {145, 2500}, {180, 9999}, {182, 9500}});
  Spt hit = Library("1,2,4-Trichlorobenzene", {{74, 2100}, {109, 1900}, {145, 2600}, {180, 9999}, {182, 9600}},
                    Trichlorobenzene());
  SendPair(w, a.get(), hit.get());
  // The library hit carries a structure, and three "Cl" texts are drawn while structures are on;
  // none are drawn once the setting is 0.
  EXPECT_EQ(DrawAsPainted(w).Count("Cl"), 3);
  SetDrawing(w, [](STRUCT_SPTS_PREFS& p) { p.drawing.showStructures = 0; });
  EXPECT_EQ(DrawAsPainted(w).Count("Cl"), 0);
  DestroyWindow(w);
}

// The painted window itself changes with the settings.
TEST_F(SptScreenSettingsTest, ThePaintedPictureChangesWithTheLabelSettings) {
  HWND w = MakeControl();
  Spt a = LabelledSample();
  SendPair(w, a.get(), nullptr);
  // The last settings restore the values of the "factory" case in the first test (1, 1, 25), so
  // the final picture must match this one exactly, showing the changes leave nothing behind.
  const std::vector<COLORREF> factory = Picture(w);
  SetDrawing(w, [](STRUCT_SPTS_PREFS& p) { p.drawing.labelThreshold = 60; });
  const std::vector<COLORREF> higher = Picture(w);
  EXPECT_NE(higher, factory);
  SetDrawing(w, [](STRUCT_SPTS_PREFS& p) { p.drawing.showIonLabels = p.drawing.showAmplitudes = 0; });
  const std::vector<COLORREF> none = Picture(w);
  EXPECT_NE(none, higher);
  SetDrawing(w, [](STRUCT_SPTS_PREFS& p) {
    p.drawing.showIonLabels = p.drawing.showAmplitudes = 1;
    p.drawing.labelThreshold = 25;
  });
  EXPECT_EQ(Picture(w), factory);
  DestroyWindow(w);
}

// The gain sliders stand beside the plots exactly when "Show Gain Controls"
// is on; the amplitude labels have nothing to do with them.
TEST_F(SptScreenSettingsTest, GainSlidersFollowTheGainControlSettingAlone) {
  HWND w = MakeControl();
  Spt a = LabelledSample();
  SendPair(w, a.get(), nullptr);
  // All four combinations run, so a slider state that depended on showAmplitudes would fail in one
  // of them; child 50 must have an empty rectangle exactly when gain is 0.
  for (int16_t gain : {0, 1}) {
    for (int16_t amplitudes : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "gain " << gain << ", amplitudes " << amplitudes);
      SetDrawing(w, [&](STRUCT_SPTS_PREFS& p) {
        p.features.showGainControls = gain;
        p.drawing.showAmplitudes = amplitudes;
      });
      Repaint(w);
      EXPECT_EQ(Control(w)->m_slidersVisible, gain);
      EXPECT_EQ(IsEmpty(ChildRect(w, 50)), gain == 0);
    }
  }
  DestroyWindow(w);
}

}  // namespace
