// The control beside another program that writes the run it shows: a run
// copied over the shown file is shown whole, trace and results; a
// requantitation changes the results only; the shown file is read, never
// opened for update, so a read-only run or one another program holds shows.
#include <strings.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "orvik32/orvik32_batches.h"
#include "overlayctl/tests/control_fixture.h"
#include "plotengine/peak_events.h"
#include "testing/started_together.h"
#include "win/win_paths.h"

namespace {

constexpr char kShown[] = "C:\\Q\\S.KMS";
constexpr char kOther[] = "C:\\Q\\S2.KMS";

class ShownFileWriters : public OPlotTest {
 protected:
  void SetUp() override {
    OPlotTest::SetUp();
    CreateDirectoryA("C:\\Q", nullptr);
    msfix::DHPlan s, s2;
    s2.run.seed = 29;
    s2.run.sampleName = "Water south";
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kShown, "C:\\Q\\S.MTH", s, nullptr));
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kOther, "C:\\Q\\S2.MTH", s2, nullptr));
  }
  static LRESULT Display(HWND w, const char* path) {
    STRUCT_OPLOT_DISPLAY_FILE r{};
    r.useFirstFreeSlot = 1;
    std::strncpy(r.path, path, sizeof r.path - 1);
    r.plotKind = DATA_TYPE_TIC;
    return SendMessageA(w, OPM_DISPLAYSETFILE, 0, reinterpret_cast<LPARAM>(&r));
  }
  // The slot's trace as text: its points' times and values.
  static std::string TraceOf(const CCtlOPlot* c, int slot = 0) {
    const STRUCT_NE_DATA_POINTS* dp = c->m_pOverlay ? c->m_pOverlay->slots[slot].trace : nullptr;
    if (!dp || !dp->points) return "none";
    std::string t = std::to_string(dp->pointCount) + ":";
    for (uint32_t i = 0; i < dp->pointCount; i += 7) {
      t += " " + std::to_string(double{NePointAt(dp->points, i)->time}) + "=" +
           std::to_string(NePointValue(dp->points, i));
    }
    return t;
  }
  // The slot's result annotations as text, without the time of writing kept behind them.
  static std::string AnnotationsOf(const CCtlOPlot* c, int slot = 0) {
    const auto* a = static_cast<const STRUCT_ANNOTATIONS*>(c->m_dhAnnotations[slot]);
    if (!a || !a->texts) return "none";
    std::string t = std::to_string(a->count) + ":";
    for (uint16_t k = 0; k < a->count; ++k) {
      const char* text = a->texts + size_t(k) * size_t(a->textLength + 1);
      t += " " + std::to_string(a->times[k]) + " " + std::string(text, strnlen(text, size_t(a->textLength)));
    }
    return t;
  }
  struct Seen {
    std::string trace, annotations;
  };
  // What a control that shows path alone shows.
  Seen ShownAlone(const char* path) {
    HWND w = MakeControl(8);
    EXPECT_EQ(Display(w, path), 1);
    win::script::PumpUntilIdle();
    Seen s{TraceOf(Control(w)), AnnotationsOf(Control(w))};
    DestroyWindow(w);
    return s;
  }
  static int Elsewhere(const std::function<bool()>& work) {
    return RunStartedTogether(1, [&](int) { return work() ? 0 : 1; })[0];
  }
};

// Another program copies S2 over the shown S and says so: the control shows
// S2 whole, its trace under its results, never S's trace under S2's
// results. A requantitation of S (its results rewritten in place) keeps the
// trace and rebuilds the results.
TEST_F(ShownFileWriters, ACopiedRunIsShownWholeAndARequantitationKeepsTheTrace) {
  const UINT changed = RegisterWindowMessageA("NotifyWhenChangedMsg");
  const Seen s = ShownAlone(kShown), s2 = ShownAlone(kOther);
  ASSERT_NE(s.trace, s2.trace);
  ASSERT_NE(s.annotations, "none");
  ASSERT_NE(s.annotations, s2.annotations);
  struct Case {
    const char* what;
    bool copied;  // else the results alone are rewritten
  } cases[] = {{"copied over", true}, {"requantitated", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kShown, "C:\\Q\\S.MTH", msfix::DHPlan{}, nullptr));
    HWND w = MakeControl();
    CCtlOPlot* c = Control(w);
    ASSERT_EQ(Display(w, kShown), 1);
    win::script::PumpUntilIdle();
    ASSERT_EQ(TraceOf(c), s.trace);
    ASSERT_EQ(AnnotationsOf(c), s.annotations);
    const STRUCT_NE_DATA_POINTS* trace = c->m_pOverlay->slots[0].trace;
    if (k.copied) {
      ASSERT_EQ(Elsewhere([] { return CopyFileA(kOther, kShown, FALSE) != FALSE; }), 0);
    } else {
      // Every section but the scans, in one change under the file's claim.
      ASSERT_EQ(Elsewhere([] {
                  HSECTION list = FindSectionsByStem(kOther, "");
                  if (!list || !ClaimFileChange(kShown)) return false;
                  bool ok = BeginSectionBatch(kShown) != FALSE;
                  char name[300];
                  for (int32_t i = 0; ok && i < CountSectionMatches(list); ++i)
                    if (GetSectionMatchName(list, i, name, sizeof name) && strncasecmp(name, "MSData", 6) != 0)
                      ok = CopySection(kOther, name, kShown, name) != FALSE;
                  ok = ok && CommitSectionBatch(kShown);
                  ReleaseFileChange(kShown);
                  CloseReadSection(list);
                  return ok;
                }),
                0);
    }
    SendMessageA(w, changed, 0, reinterpret_cast<LPARAM>(kShown));
    Repaint(w);
    if (k.copied) {
      EXPECT_EQ(TraceOf(c), s2.trace);
    } else {
      EXPECT_EQ(c->m_pOverlay->slots[0].trace, trace);
      EXPECT_EQ(TraceOf(c), s.trace);
    }
    EXPECT_EQ(AnnotationsOf(c), s2.annotations);
    DestroyWindow(w);
  }
}

// The shown file read-only, as archived, and held by another program that
// is changing it: every reader of the view reads it all the same, as none
// opens it for update or takes its claim.
TEST_F(ShownFileWriters, ReadersOfTheShownFileTakeNoClaimAndReadAReadOnlyRun) {
  const Seen alone = ShownAlone(kShown);
  STRUCT_OPLOT_DRAW_EVENTS before;
  ASSERT_EQ(OPLOT_ReadDrawEvents(kShown, 0, &before), 1);
  const int16_t events = before.eventCount, baselines = before.baselineCount, peaks = before.peakCount;
  OPLOT_FreeDrawEvents(&before);
  ASSERT_GT(events, 0);
  ASSERT_TRUE(SetFileAttributesA(kShown, FILE_ATTRIBUTE_READONLY));
  {
    const std::string path = kShown;
    HeldInChild holder([path] { return ClaimFileChange(path.c_str()) != FALSE; });
    ASSERT_TRUE(holder.held());
    STRUCT_OPLOT_DRAW_EVENTS r;
    EXPECT_EQ(OPLOT_ReadDrawEvents(kShown, 0, &r), 1);
    EXPECT_EQ(r.eventCount, events);
    EXPECT_EQ(r.baselineCount, baselines);
    EXPECT_EQ(r.peakCount, peaks);
    OPLOT_FreeDrawEvents(&r);
    const Seen seen = ShownAlone(kShown);
    EXPECT_EQ(seen.trace, alone.trace);
    EXPECT_EQ(seen.annotations, alone.annotations);
  }
  ASSERT_TRUE(SetFileAttributesA(kShown, FILE_ATTRIBUTE_NORMAL));
}

}  // namespace
