// The background spectra picked on a plot: ranges added around a time, kept in order of
// centre scan, their plot values, the stored correction loaded and saved,
// and a save that is killed or fails part way.
#include "plotengine/ref_spts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/mass_lists.h"
#include "common/tests/kelt_test_root.h"
#include "fixtures/msfixtures.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_faults.h"
#include "testing/fresh_work_file.h"
#include "testing/read_failure_sweep.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_script.h"
#include "win/win_user.h"

namespace {

// Path of the run file that SetUp writes and every test attaches to; StoredRanges reads the stored
// correction from it, and SaveBackCorr writes the old set back into it.
constexpr char kRefRun[] = "C:\\Data\\REFRUN.KMS";

// Deleter for the fixture's overlays: the overlay's contents are cleared while its block still
// exists, and only then is the block freed.
struct OverlayFree {
  void operator()(SVW_OVERLAY* o) const {
    OPLOT_ClearOverlayStructure(o);
    FreeBlock(o);
  }
};

class RefSptsTest : public KeltRootTest {
 protected:
  // Each test gets a freshly written 600-scan run with two segments, plus an overlay holding one
  // TIC plot of it; updating the plots over the home range gives slot 0 the work file and trace
  // points the helpers read.
  void SetUp() override {
    KeltRootTest::SetUp();
    CreateDirectoryA("C:\\Data", nullptr);
    msfix::RunPlan plan;  // segment 1: one scan a cycle; segment 2: two
    plan.scans = 600;
    ASSERT_TRUE(msfix::WriteMsDataFile(kRefRun, plan, &truth));
    overlay.reset(static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY))));
    ASSERT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(overlay.get(), 0, kRefRun, DATA_TYPE_TIC, 0, nullptr, nullptr,
                                                   nullptr, nullptr, "Counts", "", 0, 0));
    // Without this update, slot 0 would have no work file or trace, and the ASSERT_NE below would
    // stop the test.
    OPLOT_UpdateOverlayPlots(overlay.get(), overlay->tail.homeStart, overlay->tail.homeEnd);
    wf = overlay->slots[0].workFile;
    ASSERT_NE(wf, nullptr);
    // Tests index segments as 0 (one scan a cycle) and 1 (two scans a cycle), so exactly two are
    // required.
    ASSERT_EQ(WorkFileSegmentCount(wf), 2);
    // The channel list must be initialised before Attach hands it to NewFile.
    KELT_InitMergedChanList(&chans);
  }
  // Binds a set to the fixture's work file with an empty mass list; as
  // SavedSpectraComeBackWithTheirScanCounts shows, this also loads whatever correction is stored
  // in the file.
  void Attach(CRefSpts& r) {
    STRUCT_MASS_LIST none{};
    r.NewFile(wf, DATA_TYPE_TIC, &none, &chans, nullptr, nullptr, overlay.get(), 0, &plotData, 0, 0, 0);
  }
  // Returns the index at which the new spectrum sits in centre-scan order, or -1 when the set has
  // no work file.
  int16_t Add(CRefSpts& r, double time, int16_t n) { return r.AddSpt(time, n, overlay.get(), 0, &plotData); }
  const MS_SEGMENT_BLOCK& Segment(int i) const { return *WorkFileSegment(wf, i); }
  // Ranges the set's correction holds.
  static std::vector<STRUCT_FILE_BC_ENTRY> Ranges(const STRUCT_FILE_BC* bc) {
    std::vector<STRUCT_FILE_BC_ENTRY> out;
    STRUCT_FILE_BC_ENTRY e;
    // Stops at the first index GetBackCorrRange rejects, and a null correction gives an empty
    // vector, so a set without a correction reads as zero ranges.
    for (int32_t i = 0; bc && GetBackCorrRange(bc, i, &e); ++i) out.push_back(e);
    return out;
  }
  // Builds the correction from the file on disk, so it reports what was saved rather than what any
  // set holds in memory; the block is freed before returning.
  static std::vector<STRUCT_FILE_BC_ENTRY> StoredRanges() {
    STRUCT_FILE_BC* bc = BuildBackCorrFromRefSpts(kRefRun);
    auto out = Ranges(bc);
    FreeBackCorr(bc);
    return out;
  }
  // The trace's point of a scan (segment 1 has one point a scan).
  const STRUCT_NE_POINT* TracePoint(uint32_t scan) const {
    const STRUCT_NE_POINT_BLOCK* b = overlay->slots[0].trace->points;
    // The index is the unsigned difference from the block's first scan, so scan must not lie
    // before it.
    return NePointAt(b, scan - b->firstScan);
  }
  double TraceValue(uint32_t scan) const {
    const STRUCT_NE_POINT_BLOCK* b = overlay->slots[0].trace->points;
    return NePointValue(b, scan - b->firstScan);
  }

  msfix::RunTruth truth;
  std::unique_ptr<SVW_OVERLAY, OverlayFree> overlay;
  STRUCT_WORK_FILE* wf = nullptr;
  STRUCT_CHAN_LIST chans{};
  STRUCT_CHRO_PLOT_DATA plotData{};
};

// A file with nothing stored yields no spectra, no correction, a load count of 0, and no message
// window telling the user nothing was calculated.
TEST_F(RefSptsTest, AFileWithoutCorrectionLoadsEmptyAndQuietly) {
  CRefSpts r;
  Attach(r);
  EXPECT_EQ(r.Count(), 0);
  EXPECT_EQ(r.BackCorr(), nullptr);
  EXPECT_EQ(r.LoadSpts(overlay.get(), 0, &plotData), 0);
  EXPECT_EQ(win::script::FindTopLevel("No background correction spectra calculated."), nullptr);
  // Without a work file nothing is added.
  CRefSpts empty;
  EXPECT_EQ(Add(empty, 4.0, 1), -1);
}

// Uses a time 40% into segment 0 and one scan; with one scan a cycle, the range is that single
// scan, and its time is the trace time of the scan nearest t.
TEST_F(RefSptsTest, OneScanOfAOneScanCycleIsItsOwnRangeAndTime) {
  CRefSpts r;
  Attach(r);
  const MS_SEGMENT_BLOCK& seg = Segment(0);
  const double t = seg.startTime + 0.4 * (seg.endTime - seg.startTime);
  ASSERT_EQ(Add(r, t, 1), 0);
  const STRUCT_BC_DRAW_INFO* s = r.Spectrum(0);
  ASSERT_NE(s, nullptr);
  const STRUCT_NE_POINT* p = TracePoint(s->firstScan);
  EXPECT_NEAR(+s->time, p->time, 1e-9);
  EXPECT_NEAR(std::fabs(p->time - t), 0, 0.02);  // the nearest scan
  EXPECT_EQ(+s->centreScan, +s->firstScan);
  EXPECT_EQ(+s->segment, 0);
  EXPECT_EQ(+s->scansPerCycle, 1);
  EXPECT_DOUBLE_EQ(+s->meanValue, TraceValue(+s->firstScan));
  const auto ranges = Ranges(r.BackCorr());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].firstScan, +s->firstScan);
  // endScan is exclusive: a one-scan range starting at scan 300 ends at 301.
  EXPECT_EQ(ranges[0].endScan, +s->firstScan + 1);
}

// Five scans around the middle of segment 0: if the scan at t is 300, the range is 298 to 302
// (endScan 303), with 300 as centre; time and value are the means over those five trace points.
TEST_F(RefSptsTest, ARangeOfSeveralScansIsCentredAndAveraged) {
  CRefSpts r;
  Attach(r);
  const MS_SEGMENT_BLOCK& seg = Segment(0);
  const double t = seg.startTime + 0.5 * (seg.endTime - seg.startTime);
  ASSERT_EQ(Add(r, t, 5), 0);
  const STRUCT_BC_DRAW_INFO* s = r.Spectrum(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(+s->scanCount, 5);
  // Two scans back from the scan at the time, five scans on.
  const auto ranges = Ranges(r.BackCorr());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].endScan - ranges[0].firstScan, 5u);
  EXPECT_EQ(+s->centreScan, +s->firstScan + 2);
  double sumT = 0, sumV = 0;
  for (uint32_t k = 0; k < 5; ++k) {
    sumT += TracePoint(s->firstScan + k)->time;
    sumV += TraceValue(s->firstScan + k);
    double pt, pv;
    // Each stored pair must match its scan's trace point exactly, not an average.
    GetBCDrawInfoPair(s, int(k), &pt, &pv);
    EXPECT_DOUBLE_EQ(pt, TracePoint(+s->firstScan + k)->time);
    EXPECT_DOUBLE_EQ(pv, TraceValue(+s->firstScan + k));
  }
  EXPECT_NEAR(+s->time, sumT / 5, 1e-9);
  EXPECT_NEAR(+s->meanValue, sumV / 5, 1e-6);
  EXPECT_NEAR(std::fabs(TracePoint(+s->centreScan)->time - t), 0, 0.02);
}

// Starts six scans just before segment 0 ends: the range is clipped to end at lastScan + 1 instead
// of running into segment 1, so it holds at most six scans.
TEST_F(RefSptsTest, ASpectrumNearTheSegmentEndStopsAtItsLastScan) {
  CRefSpts r;
  Attach(r);
  const MS_SEGMENT_BLOCK& seg = Segment(0);
  ASSERT_GE(Add(r, seg.endTime - 1e-4, 6), 0);
  const auto ranges = Ranges(r.BackCorr());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].endScan, seg.lastScan + 1);
  EXPECT_LT(ranges[0].endScan - ranges[0].firstScan, 6u + 1);
}

// Adding at 60%, then 20%, then 40% gives indices 0, 0, 1, since each add returns its sorted
// position; adding at 40% again hits the same centre scan, so it replaces index 1 instead of
// making a fourth spectrum.
TEST_F(RefSptsTest, TheSameCentreReplacesAndTheOrderIsByCentreScan) {
  CRefSpts r;
  Attach(r);
  const MS_SEGMENT_BLOCK& seg = Segment(0);
  const double span = seg.endTime - seg.startTime;
  ASSERT_EQ(Add(r, seg.startTime + 0.6 * span, 1), 0);
  ASSERT_EQ(Add(r, seg.startTime + 0.2 * span, 1), 0);  // before the first: index 0
  ASSERT_EQ(Add(r, seg.startTime + 0.4 * span, 1), 1);
  ASSERT_EQ(r.Count(), 3);
  const uint32_t middle = r.Spectrum(1)->centreScan;
  EXPECT_EQ(Add(r, seg.startTime + 0.4 * span, 1), 1);
  EXPECT_EQ(r.Count(), 3);
  EXPECT_EQ(+r.Spectrum(1)->centreScan, middle);
  EXPECT_EQ(Ranges(r.BackCorr()).size(), 3u);
  for (int i = 0; i + 1 < r.Count(); ++i) EXPECT_LT(+r.Spectrum(i)->centreScan, +r.Spectrum(i + 1)->centreScan);
  // Deleting takes its range out of the correction; a bad index changes nothing.
  r.DeleteSpt(1);
  r.DeleteSpt(7);
  r.DeleteSpt(-1);
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(Ranges(r.BackCorr()).size(), 2u);
  // After the delete, two spectra remain, so index 2 is past the end.
  EXPECT_EQ(r.Spectrum(2), nullptr);
}

// Each record has a lower centre scan than the last, so each is inserted at index 0; after 201
// records, the one with centre 1000 is last and the capacity has gone from 200 to 400.
TEST_F(RefSptsTest, TheArrayGrowsBy200) {
  CRefSpts r;
  for (uint32_t i = 0; i < 201; ++i) {
    auto* rec = static_cast<STRUCT_BC_DRAW_INFO*>(AllocBlock(uint32_t(BCDrawInfoBytes(1))));
    rec->scanCount = 1;
    rec->centreScan = 1000 - i;
    ASSERT_EQ(r.AddToDrawBCArray(rec, nullptr, 0), 0);
  }
  EXPECT_EQ(r.Count(), 201);
  EXPECT_EQ(r.m_nCapacity, 400);
  EXPECT_EQ(+r.Spectrum(200)->centreScan, 1000u);
}

// The segment 1 spectrum is added first but has the higher centre scan, so it becomes ranges[1];
// its scan count is in cycles, so 3 cycles of 2 scans is a range of 6 scans. The inner scope saves
// the set and destroys it before a new set reloads it.
TEST_F(RefSptsTest, SavedSpectraComeBackWithTheirScanCounts) {
  const MS_SEGMENT_BLOCK& two = Segment(1);  // two scans a cycle
  ASSERT_EQ(two.functionCount, 2);
  const double span = two.endTime - two.startTime;
  std::vector<uint32_t> firsts;
  {
    CRefSpts r;
    Attach(r);
    ASSERT_GE(Add(r, two.startTime + 0.3 * span, 3), 0);
    ASSERT_GE(Add(r, Segment(0).startTime + 0.5 * (Segment(0).endTime - Segment(0).startTime), 1), 0);
    const auto ranges = Ranges(r.BackCorr());
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].endScan - ranges[1].firstScan, 6u);  // three cycles of two scans
    for (int i = 0; i < r.Count(); ++i) firsts.push_back(+r.Spectrum(i)->firstScan);
    r.SaveSpts();
  }
  CRefSpts back;
  Attach(back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(+back.Spectrum(0)->firstScan, firsts[0]);
  EXPECT_EQ(+back.Spectrum(1)->firstScan, firsts[1]);
  EXPECT_EQ(+back.Spectrum(0)->scanCount, 1);
  EXPECT_EQ(+back.Spectrum(1)->scanCount, 3);
  EXPECT_EQ(+back.Spectrum(1)->scansPerCycle, 2);
  EXPECT_EQ(+back.Spectrum(1)->segment, 1);
  // Its copy is the same bytes, the caller's to free.
  STRUCT_FILE_BC* copy = back.CopyBaseCorr();
  ASSERT_NE(copy, nullptr);
  // Equal block sizes are checked first, so the memcmp covers the whole of both blocks.
  ASSERT_EQ(GetBlockSize(copy), GetBlockSize(back.BackCorr()));
  EXPECT_EQ(std::memcmp(copy, back.BackCorr(), GetBlockSize(copy)), 0);
  FreeBackCorr(copy);
}

// Attaches a filtered copy of the trace whose values are 7 + i; filterKind 0 must take the raw
// point, while 1 and 2 take the filtered one.
TEST_F(RefSptsTest, FilteredDisplayTakesTheFilteredPoints) {
  STRUCT_NE_DATA_POINTS* dp = overlay->slots[0].trace;
  const uint32_t bytes = GetBlockSize(dp->points);
  auto* filtered = static_cast<STRUCT_NE_POINT_BLOCK*>(AllocBlock(bytes));
  std::memcpy(filtered, dp->points, bytes);
  // isDouble is set because the filtered values are written into value.d.
  filtered->isDouble = 1;
  for (uint32_t i = 0; i < dp->pointCount; ++i) NePointAt(filtered, i)->value.d = 7.0 + i;
  dp->filtered = filtered;
  dp->filteredCount = dp->pointCount;
  const double t = Segment(0).startTime + 0.5 * (Segment(0).endTime - Segment(0).startTime);
  for (int16_t kind : {0, 1, 2}) {
    plotData.filterKind = kind;
    CRefSpts r;
    Attach(r);
    ASSERT_EQ(Add(r, t, 1), 0);
    const uint32_t i = r.Spectrum(0)->firstScan - dp->points->firstScan;
    EXPECT_DOUBLE_EQ(+r.Spectrum(0)->meanValue, kind ? 7.0 + i : NePointValue(dp->points, i)) << kind;
  }
  // Without a trace the MS data give the same raw value.
  plotData.filterKind = 0;
  CRefSpts r;
  Attach(r);
  ASSERT_EQ(Add(r, t, 1), 0);
  const double fromTrace = r.Spectrum(0)->meanValue;
  STRUCT_NE_DATA_POINTS* keep = overlay->slots[0].trace;
  overlay->slots[0].trace = nullptr;
  // With slot 0's trace removed, the plot values are recomputed from the MS data; the trace is put
  // back before the check, so the fixture's deleter clears the real one.
  r.CalculatePlotValues(0, overlay.get(), 0, &plotData);
  overlay->slots[0].trace = keep;
  EXPECT_NEAR(+r.Spectrum(0)->meanValue, fromTrace, 1e-6 * std::fabs(fromTrace));
}

// The automatic pass reports 1 and must find more than two spectra, covering both segments, each
// timed within its own segment's bounds.
TEST_F(RefSptsTest, AnAutomaticCorrectionFindsSpectraOnBothSegments) {
  CRefSpts r;
  Attach(r);
  ASSERT_EQ(r.DoAutoBackCorr(overlay.get(), 0, &plotData), 1);
  ASSERT_GT(r.Count(), 2);
  bool segments[2] = {false, false};
  for (int i = 0; i < r.Count(); ++i) {
    const STRUCT_BC_DRAW_INFO* s = r.Spectrum(i);
    segments[s->segment] = true;
    EXPECT_GE(+s->time, Segment(+s->segment).startTime - 1e-9);
    EXPECT_LE(+s->time, Segment(+s->segment).endTime + 1e-9);
  }
  EXPECT_TRUE(segments[0] && segments[1]);
  // The file keeps its stored correction until one is saved.
  EXPECT_TRUE(StoredRanges().empty());
}

// A save made while section-data writes fail must leave the one stored range in place; once writes
// succeed again, the next save stores both.
TEST_F(RefSptsTest, AFailedWriteKeepsTheStoredSpectra) {
  CRefSpts r;
  Attach(r);
  const MS_SEGMENT_BLOCK& seg = Segment(0);
  ASSERT_GE(Add(r, seg.startTime + 1.0, 1), 0);
  r.SaveSpts();
  ASSERT_EQ(StoredRanges().size(), 1u);
  ASSERT_GE(Add(r, seg.startTime + 2.0, 1), 0);
  FailSectionDataWrites(1);
  r.SaveSpts();
  FailSectionDataWrites(0);
  EXPECT_EQ(StoredRanges().size(), 1u);
  r.SaveSpts();
  EXPECT_EQ(StoredRanges().size(), 2u);
}

// Saves killed at every file call of a save: the file holds the old set of
// one spectrum or the new set of three, never none or a damaged one.
TEST_F(RefSptsTest, AKilledSaveLeavesTheOldOrTheNewSpectra) {
  const MS_SEGMENT_BLOCK& seg = Segment(0);
  CRefSpts r;
  Attach(r);
  ASSERT_GE(Add(r, seg.startTime + 1.0, 1), 0);
  r.SaveSpts();
  ASSERT_EQ(StoredRanges().size(), 1u);
  ASSERT_GE(Add(r, seg.startTime + 2.0, 3), 0);
  ASSERT_GE(Add(r, seg.startTime + 3.0, 1), 0);
  // The file calls of one save.
  STRUCT_FILE_BC* old = BuildBackCorrFromRefSpts(kRefRun);
  ASSERT_NE(old, nullptr);
  win::faults::Plan(0, 0);
  r.SaveSpts();
  const int64_t calls = win::faults::CountsSoFar().fileCalls;
  ASSERT_GT(calls, 0);
  ASSERT_TRUE(SaveBackCorr(kRefRun, old));  // back to the old set
  FreeBackCorr(old);
  bool sawOld = false, sawNew = false;
  // k runs one past the last call, so the final child is never killed and must leave the new set.
  for (int64_t k = 1; k <= calls + 1; ++k) {
    // The kill happens in a forked child, so only the child dies and the parent can read the file
    // it left.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      win::faults::Plan(k, 0);
      r.SaveSpts();
      // _exit skips atexit handlers and stdio flushing, so the child does not run the parent's
      // test teardown.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t n = StoredRanges().size();
    EXPECT_TRUE(n == 1 || n == 3) << "killed at file call " << k << ": " << n << " spectra";
    sawOld = sawOld || n == 1;
    sawNew = sawNew || n == 3;
    // A complete save is undone by reloading, deleting all but index 0 (the earliest centre, the
    // old spectrum) and saving again.
    if (n == 3) {
      // Back to the old set for the next kill.
      CRefSpts one;
      Attach(one);
      while (one.Count() > 1) one.DeleteSpt(1);
      one.SaveSpts();
      ASSERT_EQ(StoredRanges().size(), 1u);
    }
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

// A set loaded from the stored correction and grown by a spectrum, under
// a failed read at every read: the failure-free spectra, or the set says a
// read failed; never a correction taken as none, nor a spectrum drawn flat
// for scans that could not be read. Each try reads a copy the readers have
// not seen, and its plot values come from the MS data (no trace points).
TEST_F(RefSptsTest, ASetIsWholeOrSaysAReadFailed) {
  // First saves two spectra: one scan in segment 0, and three cycles in segment 1.
  const MS_SEGMENT_BLOCK& one = Segment(0);
  const MS_SEGMENT_BLOCK& two = Segment(1);
  {
    CRefSpts r;
    Attach(r);
    ASSERT_GE(Add(r, one.startTime + 0.5 * (one.endTime - one.startTime), 1), 0);
    ASSERT_GE(Add(r, two.startTime + 0.2 * (two.endTime - two.startTime), 3), 0);
    r.SaveSpts();
  }
  ASSERT_EQ(StoredRanges().size(), 2u);
  std::unique_ptr<SVW_OVERLAY, OverlayFree> bare(static_cast<SVW_OVERLAY*>(AllocBlock(sizeof(SVW_OVERLAY))));
  // The bare overlay's trace is an empty block marked as present, which is why the plot values
  // come from the MS data.
  bare->slots[0].trace = static_cast<STRUCT_NE_DATA_POINTS*>(AllocBlock(sizeof(STRUCT_NE_DATA_POINTS)));
  bare->slots[0].dataPresent = 1;
  testing_support::FreshWorkFiles files(kRefRun, "C:\\Data\\set");
  // Each try moves to a new copy of the run so that no earlier read affects it.
  const auto fresh = [&] { files.Next(); };
  const double added = two.startTime + 0.6 * (two.endTime - two.startTime);
  testing_support::EveryReadFails([&] {
    testing_support::ReadTry t;
    CRefSpts r;
    STRUCT_MASS_LIST none{};
    r.NewFile(files.get(), DATA_TYPE_TIC, &none, &chans, nullptr, nullptr, bare.get(), 0, &plotData, 0, 0, 0);
    // The add is skipped when loading already reported a failure; ReadFailed is read again
    // afterwards, so failures during the add also count.
    const int16_t at = r.ReadFailed() ? -1 : r.AddSpt(added, 3, bare.get(), 0, &plotData);
    t.failed = r.ReadFailed();
    // Marks an add that was refused without a reported failure, so its output cannot match the
    // failure-free run.
    if (at < 0 && !t.failed) t.output = "not added|";
    for (int i = 0; i < r.Count(); ++i) {
      const STRUCT_BC_DRAW_INFO* s = r.Spectrum(i);
      char line[160];
      // Prints every double with %.17g, so any change in a time or value shows up as a difference
      // in the output.
      std::snprintf(line, sizeof line, "%u %u %.17g %.17g|", unsigned{s->firstScan}, unsigned{s->scanCount},
                    double{s->time}, double{s->meanValue});
      t.output += line;
      for (int j = 0; j < s->scanCount; ++j) {
        double pt = 0, pv = 0;
        GetBCDrawInfoPair(s, j, &pt, &pv);
        std::snprintf(line, sizeof line, "%.17g:%.17g ", pt, pv);
        t.output += line;
      }
    }
    return t;
  }, {1, 4096, 65536}, fresh);
}

}  // namespace
