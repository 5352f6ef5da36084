// Spectra from MS data: scan-range and time averages on the cycle grid,
// single scans, background spectra and the corrected averages, checked
// against the stored scans read directly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "common/library_state.h"
#include "common/preference_records.h"
#include "common/segment_plots.h"
#include "jessul32/automatic_background.h"
#include "jessul32/background_subtraction.h"
#include "pomsel/pomsel.h"
#include "win/win_profile.h"
#include "spectra/spectrum_pairs.h"
#include "spectra/tests/ms_run_fixture.h"
#include "spectra/tol_spectra.h"
#include "testing/fresh_work_file.h"
#include "testing/read_failure_sweep.h"

using namespace spttest;

namespace {

// Copies the record's pairs into Peak values so they can be compared and summed like the stored
// scans. pairCount bounds the walk, so room allocated past it is never read.
std::vector<Peak> PeaksOf(const STRUCT_TOL_SPT* tol) {
  std::vector<Peak> out;
  for (uint32_t i = 0; i < tol->pairCount; ++i) out.push_back({tol->pairs[i].mass, tol->pairs[i].intensity});
  return out;
}

// Builds a spectrum at the given time from mass/intensity pairs added in order. TOL_AddToSpectrum
// may return a different block when it grows, so the pointer is reassigned on each add and only
// the last one is returned.
STRUCT_TOL_SPT* Tol(double time, const std::vector<std::pair<double, uint32_t>>& pairs, bool profile = false) {
  STRUCT_TOL_SPT* tol = TOL_StartNewSpectrum();
  tol->header.time = time;
  tol->profile = profile ? 1 : 0;
  for (const auto& [m, v] : pairs) tol = TOL_AddToSpectrum(tol, m, v);
  return tol;
}

}  // namespace

// A new record has room for exactly TOL_START_PAIRS pairs. Filling that room keeps the block size,
// and one more pair grows the block by SPT_GROW_PRECISE. The earlier pairs survive the move, so
// pair 3 still holds intensity 3.
TEST(TolRecord, AddingBeyondTheStartingRoomGrowsBy260Bytes) {
  STRUCT_TOL_SPT* tol = TOL_StartNewSpectrum();
  ASSERT_EQ(GetBlockSize(tol), TolSptBytes(TOL_START_PAIRS));
  for (int k = 0; k < TOL_START_PAIRS; ++k) tol = TOL_AddToSpectrum(tol, 50.0 + k, uint32_t(k));
  EXPECT_EQ(GetBlockSize(tol), TolSptBytes(TOL_START_PAIRS));
  STRUCT_TOL_SPT* grown = TOL_AddToSpectrum(tol, 99.5, 7);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GetBlockSize(grown), TolSptBytes(TOL_START_PAIRS) + SPT_GROW_PRECISE);
  EXPECT_EQ(+grown->pairCount, uint32_t(TOL_START_PAIRS + 1));
  EXPECT_EQ(+grown->pairs[TOL_START_PAIRS].mass, 99.5);
  EXPECT_EQ(+grown->pairs[3].intensity, 3u);
  STRUCT_TOL_SPT* copy = TOL_CopySpectrum(grown);
  ASSERT_NE(copy, nullptr);
  // The copy must match byte for byte over the whole grown block, header and pairs alike.
  EXPECT_EQ(std::memcmp(copy, grown, GetBlockSize(grown)), 0);
  TOL_Free(copy);
  TOL_Free(grown);
  // TOL_Free is called with null here, so it must accept it.
  TOL_Free(nullptr);
}

TEST(TolSubtraction, InterpolatedBackgroundIsTruncatedAndFlooredAtZero) {
  STRUCT_TOL_SPT* s = Tol(5.0, {{40.0, 500}, {50.0, 150}, {51.0, 900}, {52.0, 60}, {60.0, 70}});
  STRUCT_TOL_SPT* before = Tol(4.0, {{50.0, 100}, {51.0, 101}, {52.0, 50}, {55.0, 9}});
  STRUCT_TOL_SPT* after = Tol(6.0, {{50.0, 300}, {51.0, 200}, {53.0, 5}, {60.0, 20}});
  // extendedBg is set only on the before background, yet it comes across to the corrected
  // spectrum.
  before->extendedBg = 1;
  // The spectrum at time 5 lies halfway between the backgrounds at 4 and 6. So a mass in both gets
  // their mean: 51 gives (101 + 200) / 2 = 150.5, leaving 900 - 150 = 750.
  TOL_BaselineCorrectSpectrum(s, before, after);
  // 50: 100..300 at the middle gives 200, more than 150; 51: trunc(150.5);
  // 52: only before; 60 is left: the walk ends when the before list does.
  const std::vector<Peak> p = PeaksOf(s);
  // Mass 50 would go to 150 - 200, which floors at zero, so that pair is dropped and four of the
  // five remain.
  ASSERT_EQ(+p.size(), 4u);
  // Mass 40 lies below the first background mass, so nothing is taken from it.
  EXPECT_EQ(+p[0].intensity, 500u);
  EXPECT_EQ(+p[1].mass, 51.0);
  EXPECT_EQ(+p[1].intensity, 750u);
  EXPECT_EQ(+p[2].intensity, 10u);
  EXPECT_EQ(+p[3].intensity, 70u);
  // The total ion is summed again from the kept pairs: 500 + 750 + 10 + 70 = 1330.
  EXPECT_EQ(+s->header.totalIon, 1330u);
  EXPECT_EQ(+s->bgCorrected, 1);
  EXPECT_EQ(+s->extendedBg, 1);
  TOL_Free(s);

  // Outside the two times only the nearer side is used; profile keeps zeros.
  s = Tol(3.0, {{50.0, 150}, {51.0, 900}}, true);
  TOL_BaselineCorrectSpectrum(s, before, after);
  EXPECT_EQ(PeaksOf(s)[0].intensity, 50u);
  EXPECT_EQ(PeaksOf(s)[1].intensity, 799u);
  TOL_Free(s);
  s = Tol(4.0, {{50.0, 150}});  // at a background's own time: nothing
  TOL_BaselineCorrectSpectrum(s, before, after);
  // At exactly the before time the spectrum is left unchanged rather than corrected with the
  // before values.
  EXPECT_EQ(PeaksOf(s)[0].intensity, 150u);
  TOL_Free(s);
  TOL_Free(before);
  TOL_Free(after);
}

// With one mass decimal, 50.02 meets 50.0 within half a step (0.05), and 150 - 200 floors at zero,
// so that pair goes. Mass 51 keeps 900 - 100 = 800. Mass 77, present only in the background, is
// not added, so the list shrinks from two pairs to one in place.
TEST(TolSubtraction, TheLibraryFormReplacesThePairsWhenTheyDoNotGrow) {
  STRUCT_TOL_SPT* s = Tol(5.0, {{50.0, 150}, {51.0, 900}});
  // These two settings mark the spectrum as centroid data with one mass decimal.
  s->fileBlock.centroid = 1;
  s->segment.functions[0].massDecimals = 1;
  STRUCT_TOL_SPT* bg = Tol(5.0, {{50.02, 200}, {51.0, 100}, {77.0, 5}});
  bg->extendedBg = 1;
  TOL_BaselineCorrectSpectrumEx(s, bg);  // the library's buffer is freed: the leak checker watches
  EXPECT_EQ(+s->pairCount, 1u);
  EXPECT_EQ(+s->pairs[0].intensity, 800u);
  EXPECT_EQ(+s->bgCorrected, 1);
  EXPECT_EQ(+s->extendedBg, 1);
  TOL_Free(s);
  TOL_Free(bg);
}

TEST(TolRecord, ListRecordFromAnExchangeBuffer) {
  // Exchange buffers cross libraries as blocks of the common allocator.
  auto* b = static_cast<uint8_t*>(AllocBlock(4 + 3 * 13));
  const double m[] = {50.5, 91.0, 92.0};
  const uint32_t v[] = {10, 999, 400};
  uint32_t n = 3;
  std::memcpy(b, &n, 4);
  for (int k = 0; k < 3; ++k) {
    std::memcpy(&b[size_t(5 + 13 * k)], &m[k], 8);
    std::memcpy(&b[size_t(13 + 13 * k)], &v[k], 4);
  }
  STRUCT_SPT_PLUS* spt = PlusSpt_MakeFromMSSpectrumEx(b);
  n = 4;  // a count beyond the block is refused
  std::memcpy(b, &n, 4);
  // Four pairs would need 4 + 4 * 13 = 56 bytes, more than the 43 allocated, so the maker returns
  // null.
  EXPECT_EQ(PlusSpt_MakeFromMSSpectrumEx(b), nullptr);
  // spt is read after the buffer is freed, so the list record must hold its own pairs rather than
  // point into b.
  FreeBlock(b);
  ASSERT_NE(spt, nullptr);
  EXPECT_EQ(+spt->kind, SPT_KIND_LIST);
  EXPECT_EQ(+spt->serialNumber, 0);
  EXPECT_EQ(PlusSpt_GetPairCount(spt), 3);
  // Mass 91.0 carries the largest intensity, 999, so it is the base peak and heads the weighted
  // masses.
  EXPECT_EQ(+spt->basePeakMass, 91.0);
  EXPECT_EQ(+spt->topWeightedMasses[0], 91.0);
  PlusSpt_Free(spt);
}

namespace {

// Fixture that writes a small run with WriteSmallRun and opens it as wf_. Each test calls Write
// once with its scan range, function count, mass decimals and centroid flag.
class SmallRun : public KeltRootTest {
 protected:
  void Write(uint32_t first, uint32_t last, int functions, uint16_t decimals, bool centroid = true) {
    // CreateDirectoryA fails when the directory already exists, so Write can run only once per
    // test.
    ASSERT_TRUE(CreateDirectoryA("C:\\Data", nullptr));
    ASSERT_TRUE(WriteSmallRun(path_, first, last, functions, decimals, centroid));
    wf_ = MakeWorkFileStruct(path_.c_str(), 0);
    ASSERT_NE(wf_, nullptr);
  }
  // The work file is freed before the base fixture's teardown. FreeWorkFileStruct also gets a null
  // wf_ when Write failed before opening.
  void TearDown() override {
    FreeWorkFileStruct(wf_);
    KeltRootTest::TearDown();
  }
  const std::string path_ = "C:\\Data\\small.kms";
  STRUCT_WORK_FILE* wf_ = nullptr;
};

}  // namespace

TEST_F(SmallRun, ScanRangeIsAveragedOnTheCycleGrid) {
  Write(10, 30, 3, 1);
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  // Three functions cycle through scans 10, 13, 16 and on. The range 12..20 with merged channels
  // snaps back to the cycle starting at 10 and takes every cycle that starts within reach, which
  // is four cycles ending at scan 19.
  STRUCT_TOL_SPT* tol = TOL_MakeAvgSptFromScanRange(wf_, &merged, 12, 20);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(+tol->scansAveraged, 4);  // 10, 13, 16, 19
  EXPECT_EQ(+tol->firstScan, 10u);
  EXPECT_EQ(+tol->lastScan, 19u);
  EXPECT_EQ(+tol->scanFunStep, 3);
  EXPECT_EQ(+tol->segmentIndex, 0);
  EXPECT_DOUBLE_EQ(+tol->firstTime, 1.0);
  EXPECT_DOUBLE_EQ(+tol->lastTime, 1.09);
  // Each grid scan read with merged channels is its cycle s, s+1, s+2.
  double sum50 = 0, sum91 = 0, sum120 = 0;
  // Scan n of the small run holds 100 * n at mass 50 and 1000 + n at mass 91, and 7 * n at mass
  // 120 only in the middle function. For cycle 10 that gives 3300, 3033 and 77.
  for (uint32_t s : {10u, 13u, 16u, 19u}) {
    sum50 += 100.0 * (3 * s + 3);
    sum91 += 1000.0 * 3 + (3 * s + 3);
    sum120 += 7.0 * (s + 1);
  }
  const std::vector<Peak> p = PeaksOf(tol);
  ASSERT_EQ(+p.size(), 3u);
  // 18600 / 4 = 4650; 12186 / 4 = 3046.5, which lround takes to 3047; 434 / 4 = 108.5 goes to 109.
  // So the maker's halves must round up as well.
  EXPECT_EQ(+p[0].intensity, uint32_t(std::lround(sum50 / 4)));
  EXPECT_EQ(+p[1].intensity, uint32_t(std::lround(sum91 / 4)));
  EXPECT_EQ(+p[2].intensity, uint32_t(std::lround(sum120 / 4)));
  EXPECT_EQ(std::string(+tol->dataFilePath), path_);
  EXPECT_EQ(+tol->profile, 0);
  TOL_Free(tol);

  // An ignored-channel list averages every scan of the range.
  STRUCT_CHAN_LIST all = Channels(CHAN_LIST_IGNORED);
  tol = TOL_MakeAvgSptFromScanRange(wf_, &all, 12, 20);
  ASSERT_NE(tol, nullptr);
  // Each of scans 12..20 counts on its own: nine scans.
  EXPECT_EQ(+tol->scansAveraged, 9);
  EXPECT_EQ(PeaksOf(tol)[0].intensity, 1600u);  // the mean of 1200 .. 2000
  TOL_Free(tol);
  EXPECT_EQ(TOL_MakeAvgSptFromScanRange(wf_, &merged, 5, 8), nullptr);  // before the segment
}

TEST_F(SmallRun, PrecisionComesFromTheScanFunctionsDecimalsAndStaysIn16Bits) {
  Write(1, 9, 1, 6);  // six decimals would be 1,000,000 steps
  // The plus record is a common-allocator block. tol is handed to it, and only spt is freed at the
  // end.
  STRUCT_SPT_PLUS* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  STRUCT_TOL_SPT* tol = TOL_MakeSpectrumFromScan(wf_, 4);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(PeaksOf(tol).size(), 2u);
  PlusSpt_InitTolSpt(spt, tol, path_.c_str());
  // 10^6 does not fit in 16 bits. The expected 10000 is the largest power of ten that does.
  EXPECT_EQ(+tol->precision, 10000);
  EXPECT_EQ(+tol->precisionKnown, 1);
  // Low and high mass span the scan's two peaks, 50 and 91.
  EXPECT_EQ(+spt->lowMass, 50.0);
  EXPECT_EQ(+spt->highMass, 91.0);
  PlusSpt_Free(spt);
}

TEST_F(SmallRun, ProfileDataKeepNominalPrecision) {
  Write(1, 9, 1, 3, false);
  STRUCT_TOL_SPT* tol = TOL_MakeSpectrumFromScan(wf_, 4);
  ASSERT_NE(tol, nullptr);
  TOL_SetPrecisionInfo(tol, path_.c_str());
  // Profile data keep precision 1 with precisionKnown 0, even with three decimals written.
  EXPECT_EQ(+tol->precision, 1);
  EXPECT_EQ(+tol->precisionKnown, 0);
  EXPECT_EQ(+tol->profile, 1);
  TOL_Free(tol);
}

namespace {

// Fixture over the multi-segment run from Plan(). Its helpers read the truth tables and store
// background definitions.
class RunSpectra : public MsRunTest {
 protected:
  void SetUp() override {
    MsRunTest::SetUp();
    Open(Plan());
  }
  // The time of a scan of segment s at offset k.
  double TimeOf(int s, uint32_t k) { return truth_.scanTimes[Seg(s).firstScan + k - truth_.firstScan]; }
  // Stores a definition with one-scan windows at the given scans.
  void StoreDefinition(const std::vector<uint32_t>& scans) {
    // Each window covers scans s to s + 1. AddBackCorrRange returns the possibly moved block, so
    // bc is reassigned and checked once after all the adds.
    STRUCT_FILE_BC* bc = NewBackCorr(wf_);
    for (uint32_t s : scans) bc = AddBackCorrRange(bc, s, 0, s + 1, 0.2);
    ASSERT_NE(bc, nullptr);
    // The definition is saved into the work file, where the later stored-background makers find
    // it, and the local copy is freed.
    ASSERT_EQ(SaveBackCorr(wf_, bc), 1);
    FreeBackCorr(bc);
  }
};

}  // namespace

TEST_F(RunSpectra, AverageAroundATimeTakesHalfTheCountOfCyclesEachSide) {
  // Cycle 2: count 5 averages centre - 4 .. centre + 4, one scan function.
  const uint32_t centre = Seg(1).firstScan + 20;
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  // The time of offset 20 in segment 1 picks that scan as the centre. Count 5 then takes two
  // cycles on each side.
  STRUCT_TOL_SPT* tol = TOL_MakeAvgSptFromTime(wf_, &merged, TimeOf(1, 20), 5);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(+tol->firstScan, centre - 4);
  EXPECT_EQ(+tol->lastScan, centre + 4);
  EXPECT_EQ(+tol->scansAveraged, 5);
  double total = 0;
  // Stepping by 2 visits each cycle start; a merged read of that scan covers its whole cycle.
  for (uint32_t s = centre - 4; s <= centre + 4; s += 2) total += double(Total(Scan(s, CHAN_LIST_MERGED)));
  // Each averaged pair may lose up to half a unit to rounding, hence a tolerance of half the pair
  // count plus one.
  EXPECT_NEAR(double(Total(PeaksOf(tol))), total / 5, 0.5 * +tol->pairCount + 1);
  TOL_Free(tol);
  EXPECT_EQ(TOL_MakeAvgSptFromTime(wf_, &merged, 0.5, 5), nullptr);  // before the run
  EXPECT_EQ(TOL_MakeAvgSptFromTime(wf_, &merged, 99.0, 5), nullptr);
  // A listed channel the segment does not scan.
  STRUCT_CHAN_LIST listed = Channels(CHAN_LIST_LISTED);
  listed.count = 1;
  listed.entries[0].low = listed.entries[0].high = 2;
  // A listed channel the segment lacks gives null, not an empty spectrum.
  EXPECT_EQ(TOL_MakeAvgSptFromTime(wf_, &listed, TimeOf(1, 20), 3), nullptr);
}

TEST_F(RunSpectra, TheExtendedTimeAverageCrossesIntoASegmentOfTheSameContinuity) {
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  const uint32_t last0 = Seg(0).lastScan;
  STRUCT_TOL_SPT* tol =
      TOL_MakeAvgSptFromTimeExEx(wf_, &merged, nullptr, TimeOf(0, last0 - Seg(0).firstScan), 5, nullptr, 0);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(+tol->firstScan, last0 - 2);
  EXPECT_EQ(+tol->lastScan, Seg(1).firstScan + 2);
  EXPECT_EQ(+tol->scansAveraged, 5);  // three single scans, two cycles of two
  double total = 0;
  for (uint32_t s : {last0 - 2, last0 - 1, last0, Seg(1).firstScan, Seg(1).firstScan + 2})
    total += double(Total(Scan(s, CHAN_LIST_MERGED)));
  EXPECT_NEAR(double(Total(PeaksOf(tol))), total / 5, 0.5 * +tol->pairCount + 1);
  TOL_Free(tol);

  // This changes the mass width of segment 1's first function in the open work file, so the
  // segments no longer match. The average then stops at last0 with only segment 0's three scans.
  wf_->segmentBlocks[1].functions[0].massWidth = 2.0;  // no longer continuous
  tol = TOL_MakeAvgSptFromTimeExEx(wf_, &merged, nullptr, TimeOf(0, last0 - Seg(0).firstScan), 5, nullptr, 0);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(+tol->lastScan, last0);
  EXPECT_EQ(+tol->scansAveraged, 3);
  TOL_Free(tol);
}

TEST_F(RunSpectra, OneScanWithAllChannels) {
  const uint32_t s = Seg(2).firstScan + 4;
  MS_SCAN_HEADER h;
  // The all-channels read of scan s is the reference, and h gives the scan function it belongs to.
  const std::vector<Peak> want = Scan(s, CHAN_LIST_IGNORED, &h);
  STRUCT_TOL_SPT* tol = TOL_MakeSpectrumFromScan(wf_, s);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(PeaksOf(tol).size(), +want.size());
  EXPECT_EQ(Total(PeaksOf(tol)), Total(want));
  EXPECT_EQ(+tol->scansAveraged, 1);
  EXPECT_EQ(+tol->segmentIndex, 2);
  EXPECT_EQ(+tol->scanFunIndex, +h.function);
  // The record carries a byte copy of segment 2's block.
  EXPECT_EQ(std::memcmp(&tol->segment, &Seg(2), sizeof(MS_SEGMENT_BLOCK)), 0);
  TOL_Free(tol);
  // A scan number past the run gives null.
  EXPECT_EQ(TOL_MakeSpectrumFromScan(wf_, 999999), nullptr);
}

TEST_F(RunSpectra, CorrectedAverageSubtractsTheFilesOwnBackground) {
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  const uint32_t first = Seg(0).firstScan + 40, last = Seg(0).firstScan + 49;
  // Without a stored definition the plain average comes back.
  STRUCT_TOL_SPT* plain = TOL_MakeAvgSptFromScanRange(wf_, &merged, first, last);
  STRUCT_TOL_SPT* same = TOL_MakeBCAvgSptFromScanRange(wf_, &merged, first, last);
  ASSERT_TRUE(plain && same);
  // bgCorrected stays 0 when no definition is stored, so a caller can tell that nothing was
  // subtracted.
  EXPECT_EQ(+same->bgCorrected, 0);
  EXPECT_EQ(Total(PeaksOf(same)), Total(PeaksOf(plain)));
  TOL_Free(same);

  const uint32_t w = Seg(0).firstScan + 10;
  StoreDefinition({w});
  // The background is asked for at the scan number the average is stamped with. With a single
  // one-scan window it equals scan w, totals included.
  STRUCT_TOL_SPT* bg = TOL_MakeBCSptForScan(wf_, plain->header.scanNumber, &merged);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(+bg->bgMade, 1);
  const std::vector<Peak> window = Scan(w, CHAN_LIST_MERGED);
  EXPECT_EQ(Total(PeaksOf(bg)), Total(window));
  EXPECT_EQ(+bg->header.totalIon, Total(window));
  TOL_Free(bg);

  STRUCT_TOL_SPT* bc = TOL_MakeBCAvgSptFromScanRange(wf_, &merged, first, last);
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(+bc->bgCorrected, 1);
  // Independently: average minus window at equal masses (half a step of one
  // decimal), floored at 0, zeros dropped.
  uint64_t want = 0;
  size_t kept = 0;
  for (const Peak& p : PeaksOf(plain)) {
    double b = 0;
    for (const Peak& q : window)
      if (std::fabs(q.mass - p.mass) <= 0.05) b = q.intensity;
    // Only pairs that stay above zero count, matching the dropped zeros of centroid data.
    if (p.intensity > b) want += uint64_t(p.intensity - b), ++kept;
  }
  EXPECT_EQ(Total(PeaksOf(bc)), want);
  EXPECT_EQ(PeaksOf(bc).size(), kept);
  TOL_Free(bc);

  // Attached, not subtracted.
  STRUCT_SPT_PLUS* spt = TOL_MakeBCAndAvgPlusSptFromScanRange(wf_, &merged, first, last);
  ASSERT_NE(spt, nullptr);
  ASSERT_NE(+spt->background, nullptr);
  // The average keeps the plain total, and the background rides alongside it untouched.
  EXPECT_EQ(Total(PeaksOf(+spt->tolSpt)), Total(PeaksOf(plain)));
  EXPECT_EQ(Total(PeaksOf(+spt->background)), Total(window));
  EXPECT_EQ(+spt->kind, SPT_KIND_TOL);
  // One decimal gives precision 10.
  EXPECT_EQ(+spt->tolSpt->precision, 10);  // one decimal
  PlusSpt_Free(spt);
  // The corrected plus form subtracts instead and attaches no background.
  STRUCT_SPT_PLUS* corrected = TOL_MakeBCAvgPlusSptFromScanRange(wf_, &merged, first, last);
  ASSERT_NE(corrected, nullptr);
  EXPECT_EQ(+corrected->tolSpt->bgCorrected, 1);
  EXPECT_EQ(+corrected->background, nullptr);
  PlusSpt_Free(corrected);
  TOL_Free(plain);
}

TEST_F(RunSpectra, TimeRangeCorrectionUsesTheScansAtTwoTimes) {
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  const uint32_t first = Seg(0).firstScan + 40, last = Seg(0).firstScan + 49;
  STRUCT_TOL_SPT* plain = TOL_MakeAvgSptFromScanRange(wf_, &merged, first, last);
  // Backgrounds come from the scans at offsets 5 and 70 of segment 0, on either side of the range
  // 40..49.
  STRUCT_TOL_SPT* tr = TOL_TRBC_MakeAvgSptFromScanRange(wf_, &merged, first, last, TimeOf(0, 5), TimeOf(0, 70));
  ASSERT_TRUE(plain && tr);
  EXPECT_EQ(+tr->bgCorrected, 1);
  // Only a lower total is required here, not particular values.
  EXPECT_LT(Total(PeaksOf(tr)), Total(PeaksOf(plain)));
  TOL_Free(tr);
  TOL_Free(plain);
  STRUCT_SPT_PLUS* spt = TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCs(wf_, &merged, first, last, TimeOf(0, 5),
                                                                       TimeOf(0, 70));
  ASSERT_NE(spt, nullptr);
  ASSERT_NE(+spt->background, nullptr);
  // The plus form attaches the background made from the two times, marked as made rather than
  // stored.
  EXPECT_EQ(+spt->background->bgMade, 1);
  PlusSpt_Free(spt);
}

namespace {

// One-segment run with 300 peaks per scan, so masses seldom repeat from scan to scan.
class NoisyRun : public MsRunTest {
 protected:
  void SetUp() override {
    MsRunTest::SetUp();
    msfix::RunPlan plan = Plan();
    plan.segments = {{1.0, 1, ""}};
    plan.peaksPerScan = 300;  // chemical noise at masses that rarely meet
    Open(plan);
  }
};

}  // namespace

TEST_F(NoisyRun, AnAverageMayHoldMorePeaksThanOneScan) {
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  const uint32_t first = Seg(0).firstScan + 100, last = first + 39;
  STRUCT_TOL_SPT* tol = TOL_MakeAvgSptFromScanRange(wf_, &merged, first, last);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(+tol->scansAveraged, 40);
  double total = 0;
  size_t most = 0;
  for (uint32_t s = first; s <= last; ++s) {
    const std::vector<Peak> p = Scan(s, CHAN_LIST_MERGED);
    total += double(Total(p));
    most = std::max(most, p.size());
  }
  // The average takes every mass of its scans, so with noise that rarely coincides it holds more
  // pairs than even the fullest single scan.
  EXPECT_GT(+tol->pairCount, most);
  EXPECT_NEAR(double(Total(PeaksOf(tol))), total / 40, 0.5 * +tol->pairCount + 1);
  TOL_Free(tol);
  // The ExEx form without scan-function info must reach the same mean.
  STRUCT_TOL_SPT* ext = TOL_MakeAvgSptFromScanRangeExEx(wf_, &merged, nullptr, first, last, nullptr, 0);
  ASSERT_NE(ext, nullptr);
  EXPECT_NEAR(double(Total(PeaksOf(ext))), total / 40, 0.5 * +ext->pairCount + 1);
  TOL_Free(ext);
}

TEST_F(RunSpectra, ScanFunctionArraysChooseTheChannelsAndTravelWithTheRecord) {
  int16_t count = 0;
  STRUCT_SCAN_FUN_INFO* info = PD_GetScanFunInfoForDataFile(wf_, &count, 0);
  ASSERT_NE(info, nullptr);
  // The array names every function of segment 1, as described by info.
  STRUCT_SCAN_FUN_ARRAY* funs = SCAN_FUN_GetAllScanFunsForSegment(wf_, 1, info, count);
  ASSERT_NE(funs, nullptr);
  const uint32_t first = Seg(1).firstScan + 10, last = Seg(1).firstScan + 19;
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  STRUCT_TOL_SPT* byList = TOL_MakeAvgSptFromScanRange(wf_, &merged, first, last);
  // With no channel list the functions choose the channels. The record then reports a listed
  // channel list and sums the same as merged channels.
  STRUCT_TOL_SPT* byFuns = TOL_MakeAvgSptFromScanRangeEx(wf_, nullptr, funs, first, last);
  ASSERT_TRUE(byList && byFuns);
  EXPECT_EQ(+byFuns->chanList.kind, uint32_t(CHAN_LIST_LISTED));  // both functions of the segment, listed
  EXPECT_EQ(Total(PeaksOf(byFuns)), Total(PeaksOf(byList)));
  ASSERT_NE(+byFuns->scanFuns, nullptr);
  // The record keeps its own scan-function array, not the caller's pointer, and a copy of the
  // record gets another one. So funs and info stay the caller's to free.
  EXPECT_NE(+byFuns->scanFuns, funs);
  STRUCT_TOL_SPT* copy = TOL_CopySpectrum(byFuns);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(+copy->scanFuns, +byFuns->scanFuns);
  TOL_Free(copy);
  // Passing info and its count to the ExEx form must give the same total.
  STRUCT_TOL_SPT* ext = TOL_MakeAvgSptFromScanRangeExEx(wf_, nullptr, funs, first, last, info, uint16_t(count));
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(Total(PeaksOf(ext)), Total(PeaksOf(byList)));
  EXPECT_EQ(+ext->chanList.kind, uint32_t(CHAN_LIST_LISTED));
  TOL_Free(ext);
  TOL_Free(byList);
  TOL_Free(byFuns);
  FreeBlock(funs);
  FreeBlock(info);
}

namespace {

// Profile data (Plan(true)) over two segments.
class ProfileRun : public MsRunTest {
 protected:
  void SetUp() override {
    MsRunTest::SetUp();
    msfix::RunPlan plan = Plan(true);
    plan.segments = {{1.0, 1, ""}, {1.0, 2, ""}};
    Open(plan);
  }
};

}  // namespace

TEST_F(ProfileRun, ProfileAveragesKeepTheirSamplingPoints) {
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  const uint32_t first = Seg(0).firstScan + 30, last = first + 5;
  STRUCT_TOL_SPT* tol = TOL_MakeAvgSptFromScanRange(wf_, &merged, first, last);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(+tol->profile, 1);
  double total = 0;
  for (uint32_t s = first; s <= last; ++s) total += double(Total(Scan(s, CHAN_LIST_MERGED)));
  // The average covers the six scans first to first + 5.
  EXPECT_NEAR(double(Total(PeaksOf(tol))), total / 6, 0.5 * +tol->pairCount + 1);
  STRUCT_SPT_PLUS* spt = static_cast<STRUCT_SPT_PLUS*>(AllocBlock(sizeof(STRUCT_SPT_PLUS)));
  const uint32_t before = tol->pairCount;
  PlusSpt_InitTolSpt(spt, tol, path_.c_str());
  EXPECT_EQ(+spt->tolSpt->pairCount, before);  // profile keeps its zero points
  EXPECT_EQ(PlusSpt_IsProfileData(spt), 1);
  // Profile data keep precision 1 here too.
  EXPECT_EQ(+spt->tolSpt->precision, 1);
  PlusSpt_Free(spt);
}

TEST_F(ProfileRun, HalfHeightsInResearchMode) {
  // The item names segment 1 and function 0, with kind 1 and width 600. The spectrum is made from
  // Seg(0) and still picks the item up, so the table counts segments from one.
  DF_HALF_HEIGHT item{};
  item.segment = 1;
  item.scanFunction = 0;
  item.kind = 1;
  item.width = 600;
  ASSERT_TRUE(WriteHalfHeights(+path_.c_str(), +wf_->fileType, +wf_->module, &item, 1));
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  const uint32_t first = Seg(0).firstScan + 30;
  STRUCT_TOL_SPT* off = TOL_MakeAvgSptFromScanRange(wf_, &merged, first, first + 3);
  ASSERT_NE(off, nullptr);
  // With the setting off, the item is not reported even though the file holds it.
  EXPECT_EQ(+off->halfHeightsPresent, 0);
  TOL_Free(off);

  // Settings are read at process attach, so the library is detached, the ini written and the
  // library attached again. canShowHalfHeights confirms the change took.
  kelt::lib::ProcessDetach();
  ASSERT_TRUE(WritePrivateProfileStringA("CanShowHalfHeights", "CanShowHalfHeights", "1", "C:\\Workstation\\tolview.ini"));
  kelt::lib::ProcessAttach();
  ASSERT_EQ(kelt::lib::Settings().canShowHalfHeights, 1);
  STRUCT_TOL_SPT* on = TOL_MakeAvgSptFromScanRange(wf_, &merged, first, first + 3);
  // The ini is removed and the library reattached before the checks, so the setting does not
  // outlive the test even when a check fails.
  kelt::lib::ProcessDetach();
  DeleteFileA("C:\\Workstation\\tolview.ini");
  kelt::lib::ProcessAttach();
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(+on->halfHeightsPresent, 1);
  EXPECT_EQ(+on->halfHeightKind, 1);
  EXPECT_EQ(+on->halfHeightWidth, 600u);
  TOL_Free(on);
}

// Half heights the file keeps and that could not be read: no spectrum (a
// failed read), never one that says it has none.
TEST_F(ProfileRun, HalfHeightsNotReadAreNoneOnlyInName) {
  DF_HALF_HEIGHT item{};
  item.segment = 1;
  item.kind = 1;
  item.width = 600;
  ASSERT_TRUE(WriteHalfHeights(+path_.c_str(), +wf_->fileType, +wf_->module, &item, 1));
  kelt::lib::ProcessDetach();
  ASSERT_TRUE(WritePrivateProfileStringA("CanShowHalfHeights", "CanShowHalfHeights", "1", "C:\\Workstation\\tolview.ini"));
  kelt::lib::ProcessAttach();
  ASSERT_EQ(kelt::lib::Settings().canShowHalfHeights, 1);
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  const uint32_t first = Seg(0).firstScan + 30;
  // EveryReadFails runs the maker once per failing read, over the three listed values, and gathers
  // each try's output. A null spectrum must come with TOL_LastMakeReadFailed set.
  const std::string whole = testing_support::EveryReadFails([&] {
    STRUCT_TOL_SPT* tol = TOL_MakeAvgSptFromScanRange(wf_, &merged, first, first + 3);
    if (!tol) {
      EXPECT_EQ(TOL_LastMakeReadFailed(), 1);
      return testing_support::ReadTry{true, ""};
    }
    // Each completed try is written as the present flag, width and pair count.
    const std::string out = std::to_string(+tol->halfHeightsPresent) + " " + std::to_string(+tol->halfHeightWidth) +
                            " " + std::to_string(+tol->pairCount);
    TOL_Free(tol);
    return testing_support::ReadTry{false, out};
  }, {1, 4096, 65536}, [&] {
    // Written again before each try, so that the table is read afresh.
    ASSERT_TRUE(WriteHalfHeights(+path_.c_str(), +wf_->fileType, +wf_->module, &item, 1));
  });
  kelt::lib::ProcessDetach();
  DeleteFileA("C:\\Workstation\\tolview.ini");
  kelt::lib::ProcessAttach();
  // The gathered output must begin with a complete make's fields, present 1 and width 600.
  EXPECT_EQ(whole.rfind("1 600 ", 0), 0u) << whole;
}

TEST_F(RunSpectra, BothBackgroundPathsAgreeBetweenTwoWindows) {
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  const uint32_t w1 = Seg(0).firstScan + 10, w2 = Seg(0).firstScan + 60;
  STRUCT_FILE_BC* bc = NewBackCorr(wf_);
  bc = AddBackCorrRange(bc, w1, 0, w1 + 1, 0.2);
  bc = AddBackCorrRange(bc, w2, 0, w2 + 1, 0.2);
  ASSERT_NE(bc, nullptr);
  // extendedBackground is set on an unsaved definition that both makers receive directly. a
  // carries it over as extendedBg.
  bc->extendedBackground = 1;
  const uint32_t s = Seg(0).firstScan + 35;
  STRUCT_TOL_SPT* a = TOL_MakeBCSptForScanFromFileBC(wf_, s, &merged, bc);
  // The ExEx path, given no scan functions or info, must give the same pairs and total as the
  // plain path.
  STRUCT_TOL_SPT* b = TOL_MakeBCSptForScanFromFileBCExEx(wf_, s, &merged, nullptr, bc, nullptr, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Total(PeaksOf(a)), Total(PeaksOf(b)));
  EXPECT_EQ(+a->pairCount, +b->pairCount);
  EXPECT_EQ(+a->extendedBg, 1);
  EXPECT_EQ(+b->bgMade, 1);
  EXPECT_EQ(+b->header.scanNumber, s);
  // The window halfway between: each mass about the mean of the windows'.
  const std::vector<Peak> p1 = Scan(w1, CHAN_LIST_MERGED), p2 = Scan(w2, CHAN_LIST_MERGED);
  MS_SCAN_HEADER h1, h2, hs;
  Scan(w1, CHAN_LIST_MERGED, &h1);
  Scan(w2, CHAN_LIST_MERGED, &h2);
  Scan(s, CHAN_LIST_MERGED, &hs);
  // f places scan s in time between the windows. With even spacing it would be 25 / 50 = 0.5.
  const double f = (hs.time - h1.time) / (h2.time - h1.time);
  // Interpolated intensities are truncated pair by pair, so the tolerance is one per pair plus
  // one.
  EXPECT_NEAR(double(Total(PeaksOf(a))), double(Total(p1)) + f * (double(Total(p2)) - double(Total(p1))),
              1.0 + a->pairCount);
  TOL_Free(a);
  TOL_Free(b);
  FreeBackCorr(bc);
}

TEST(TolRecord, DifferencePairsBecomeNominalIntegerPairs) {
  // 77.6 becomes 78, so masses are rounded to the nearest nominal value, not cut.
  const DIFF_PAIR pairs[] = {{50.2, 10.9}, {50.4, 5.0}, {51.0, -7.0}, {77.6, 3.0}};
  TOL_PAIR* out = nullptr;
  int32_t n = 0;
  ASSERT_EQ(TOL_ConvertDiffPairsToTolPairs(pairs, 4, &out, &n), 1);
  ASSERT_NE(out, nullptr);
  STRUCT_GLOBAL_PREFS prefs;
  KELT_GetCurrDefGlobalPrefs(&prefs);
  ASSERT_EQ(+prefs.features.massOffset, 0.0);  // the default: no offset
  ASSERT_EQ(n, 3);  // 50 (10 + 5), 51 (a negative intensity counts 0), 78
  EXPECT_EQ(+out[0].mass, 50);
  EXPECT_EQ(+out[0].intensity, 15u);
  EXPECT_EQ(+out[1].intensity, 0u);
  EXPECT_EQ(+out[2].mass, 78);
  TOL_FreeTolPairs(out);
  // TOL_FreeXTolPairs is called with null, so it must accept it.
  TOL_FreeXTolPairs(nullptr);
}

namespace {

// A run whose segment 2 has a 0-decimal first function and a 2-decimal
// second, whose scans hold two ions 0.3 apart; and one whose 0-decimal
// segment runs on into a 2-decimal one.
class RunOfFunctions : public KeltRootTest {
 protected:
  // Same pattern as the small-run fixture: the directory must be new, and the run is written and
  // then opened as wf_.
  void Write(const std::vector<SegmentOfFunctions>& segments) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Data", nullptr));
    ASSERT_TRUE(WriteRunOfFunctions(path_, segments));
    wf_ = MakeWorkFileStruct(path_.c_str(), 0);
    ASSERT_NE(wf_, nullptr);
  }
  void TearDown() override {
    FreeWorkFileStruct(wf_);
    KeltRootTest::TearDown();
  }
  // Masses are rounded to two decimals so stored doubles compare with planned values such as
  // 100.3. A null record gives an empty list, so a failed make fails the comparison instead of
  // crashing.
  static std::vector<std::pair<double, uint32_t>> Pairs(const STRUCT_TOL_SPT* tol) {
    std::vector<std::pair<double, uint32_t>> out;
    if (!tol) return out;
    for (const Peak& p : PeaksOf(tol)) out.push_back({std::round(p.mass * 100) / 100, p.intensity});
    return out;
  }
  // One listed entry whose low and high both name the function. Listed(1) is the second function.
  static STRUCT_CHAN_LIST Listed(uint16_t function) {
    STRUCT_CHAN_LIST c = Channels(CHAN_LIST_LISTED);
    c.count = 1;
    c.entries[0].low = c.entries[0].high = function;
    return c;
  }
  const std::string path_ = "C:\\Data\\functions.kms";
  STRUCT_WORK_FILE* wf_ = nullptr;
};

// Zero decimals, one ion at 60 with 300. The fine function's two ions, 0.3 apart, would fall
// together at zero decimals.
const FunctionPlan kCoarseFunction{0, {{60.0, 300}}};
const FunctionPlan kFineFunction{2, {{100.0, 1000}, {100.3, 500}}};

}  // namespace

TEST_F(RunOfFunctions, AveragesKeepEachIonAtItsOwnFunctionsDecimals) {
  // Segment one covers scans 1..6 with one 0-decimal function. Segment two covers scans 7..14 with
  // the coarse and fine functions.
  Write({{1, 6, {{0, {{50.0, 200}}}}}, {7, 14, {kCoarseFunction, kFineFunction}}});
  using Pairs_ = std::vector<std::pair<double, uint32_t>>;
  const Pairs_ fine = {{100.0, 1000}, {100.3, 500}};
  const Pairs_ cycle = {{60.0, 300}, {100.0, 1000}, {100.3, 500}};
  const STRUCT_CHAN_LIST second = Listed(1), merged = Channels(CHAN_LIST_MERGED);
  struct Case {
    const char* form;
    const STRUCT_CHAN_LIST* channels;
    Pairs_ want;
  } cases[] = {{"second function", &second, fine}, {"merged", &merged, cycle}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    STRUCT_TOL_SPT* plain = TOL_MakeAvgSptFromScanRangeEx(wf_, c.channels, nullptr, 7, 14);
    EXPECT_EQ(Pairs(plain), c.want);
    TOL_Free(plain);
    STRUCT_TOL_SPT* extended = TOL_MakeAvgSptFromScanRangeExEx(wf_, c.channels, nullptr, 7, 14, nullptr, 0);
    EXPECT_EQ(Pairs(extended), c.want);
    TOL_Free(extended);
  }
  // Every scan: the coarse function's ion joins no fine one.
  const STRUCT_CHAN_LIST all = Channels(CHAN_LIST_IGNORED);
  STRUCT_TOL_SPT* every = TOL_MakeAvgSptFromScanRangeEx(wf_, &all, nullptr, 7, 14);
  // With all channels each of the eight scans counts alone, four per function: 300 * 4 / 8 = 150,
  // 1000 * 4 / 8 = 500 and 500 * 4 / 8 = 250.
  EXPECT_EQ(Pairs(every), (Pairs_{{60.0, 150}, {100.0, 500}, {100.3, 250}}));
  TOL_Free(every);
}

TEST_F(RunOfFunctions, AnAverageAcrossASegmentBoundaryJudgesEachScanByItsOwnSegment) {
  // Scans 3 and 4 lie in the 0-decimal segment, and scan 5 in the 2-decimal one.
  Write({{1, 4, {{0, {{50.0, 200}}}}}, {5, 8, {{2, {{100.0, 1000}, {100.3, 500}}}}}});
  const STRUCT_CHAN_LIST all = Channels(CHAN_LIST_IGNORED);
  STRUCT_TOL_SPT* avg = TOL_MakeAvgSptFromScanRangeExEx(wf_, &all, nullptr, 3, 5, nullptr, 0);
  ASSERT_NE(avg, nullptr);
  EXPECT_EQ(+avg->scansAveraged, 3);
  // 400 / 3 = 133.3 gives 133, 1000 / 3 = 333.3 gives 333, and 500 / 3 = 166.7 gives 167. So 100.3
  // is judged by scan 5's two decimals, not by the zero decimals where the range starts.
  EXPECT_EQ(Pairs(avg), (std::vector<std::pair<double, uint32_t>>{{50.0, 133}, {100.0, 333}, {100.3, 167}}));
  TOL_Free(avg);
}

TEST_F(RunOfFunctions, SubtractionTakesTheBackgroundOfTheSameIonOnly) {
  Write({{1, 6, {{0, {{50.0, 200}}}}}, {7, 14, {kCoarseFunction, {2, {{100.0, 1000}, {150.0, 300}}}}}});
  const STRUCT_CHAN_LIST second = Listed(1);
  STRUCT_TOL_SPT* spectrum = TOL_MakeAvgSptFromScanRangeEx(wf_, &second, nullptr, 8, 8);
  STRUCT_TOL_SPT* background = TOL_CopySpectrum(spectrum);
  ASSERT_TRUE(spectrum && background);
  ASSERT_EQ(+background->pairCount, 2u);
  // The background moves its first ion to 100.3, which is 0.3 away at two decimals, so 100.0 meets
  // no background and keeps 1000. Mass 150 loses 100 and keeps 200.
  background->pairs[0].mass = 100.3;
  background->pairs[0].intensity = 400;
  background->pairs[1].intensity = 100;
  TOL_BaselineCorrectSpectrumEx(spectrum, background);
  EXPECT_EQ(Pairs(spectrum), (std::vector<std::pair<double, uint32_t>>{{100.0, 1000}, {150.0, 200}}));
  TOL_Free(spectrum);
  TOL_Free(background);
}

namespace {

// Writes the scan number, the correction flags and every pair as text, so two tries compare as
// strings. Null gives "none;".
std::string BytesOf(const STRUCT_TOL_SPT* tol) {
  if (!tol) return "none;";
  std::string out = "scan " + std::to_string(+tol->header.scanNumber) + " bc " + std::to_string(+tol->bgCorrected) +
                    " made " + std::to_string(+tol->bgMade) + ":";
  for (uint32_t i = 0; i < tol->pairCount; ++i)
    out += " " + std::to_string(tol->pairs[i].mass) + "/" + std::to_string(+tol->pairs[i].intensity);
  return out + ";";
}

// Takes the raw bytes of the whole definition block, sized by GetBlockSize.
std::string BytesOf(const STRUCT_FILE_BC* bc) {
  return bc ? std::string(reinterpret_cast<const char*>(bc), GetBlockSize(bc)) : std::string("none");
}

}  // namespace

// Each maker under a failed read at every read: the failure-free spectrum
// (or its "none"), or a failure the maker reports; never a spectrum made
// with less, an uncorrected one for a corrected one, nor a failed read
// given as no spectrum. Each try reads a copy the readers have not seen.
TEST_F(RunSpectra, AMakerThatLostAReadSaysSoAndGivesNothingLess) {
  const uint32_t w = Seg(0).firstScan + 10;
  // Two one-scan windows, at offsets 10 and 60, are stored before any maker runs.
  StoreDefinition({w, Seg(0).firstScan + 60});
  const uint32_t first = Seg(0).firstScan + 40, last = Seg(0).firstScan + 45;
  const double at = TimeOf(0, 42), t1 = TimeOf(0, 5), t2 = TimeOf(0, 70);
  STRUCT_CHAN_LIST merged = Channels(CHAN_LIST_MERGED);
  // The functions of segment 0, named as a caller names them.
  int16_t infoCount = 0;
  STRUCT_SCAN_FUN_INFO* info = PD_GetScanFunInfoForDataFile(wf_, &infoCount, 0);
  ASSERT_NE(info, nullptr);
  STRUCT_SCAN_FUN_ARRAY* funs = SCAN_FUN_GetAllScanFunsForSegment(wf_, 0, info, infoCount);
  // info is freed as soon as funs is built, and funs is used alone from then on.
  FreeBlock(info);
  ASSERT_NE(funs, nullptr);
  // Frees funs whenever the test returns, including an early return from a failed ASSERT.
  struct FreeFuns {
    STRUCT_SCAN_FUN_ARRAY* funs;
    ~FreeFuns() { FreeBlock(funs); }
  } freeFuns{funs};
  // What a try gave and whether the maker said it lost a read.
  using Made = std::pair<std::string, bool>;
  // Each helper turns a made record into its text plus the maker's read-failure flag, read right
  // after the make, then frees the record.
  const auto tol = [](STRUCT_TOL_SPT* t) {
    Made m{BytesOf(t), TOL_LastMakeReadFailed() != 0};
    TOL_Free(t);
    return m;
  };
  const auto plus = [](STRUCT_SPT_PLUS* s) {
    Made m{s ? BytesOf(s->tolSpt) + BytesOf(s->background) : "none", TOL_LastMakeReadFailed() != 0};
    if (s) PlusSpt_Free(s);
    return m;
  };
  const struct {
    const char* what;
    std::function<Made(STRUCT_WORK_FILE*)> make;
  } cases[] = {
      {"average of a scan range", [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeAvgSptFromScanRange(f, &merged, first, last)); }},
      {"average around a time", [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeAvgSptFromTime(f, &merged, at, 5)); }},
      {"average across segments",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeAvgSptFromTimeExEx(f, &merged, nullptr, at, 5, nullptr, 0)); }},
      {"one scan", [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeSpectrumFromScan(f, first)); }},
      {"stored background", [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeBCSptForScan(f, first, &merged)); }},
      {"stored background, read by segment",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeBCSptForScanExEx(f, first, &merged, nullptr, nullptr, 0)); }},
      {"corrected average, background read by segment",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeBCAvgSptFromTimeEx(f, &merged, nullptr, at, 3, nullptr, 0)); }},
      {"average of scan functions",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeAvgSptFromScanRangeEx(f, nullptr, funs, first, last)); }},
      {"stored background of scan functions",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeBCSptForScanEx(f, first, nullptr, funs)); }},
      {"corrected average of a range",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeBCAvgSptFromScanRange(f, &merged, first, last)); }},
      {"corrected average around a time",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_MakeBCAvgSptFromTime(f, &merged, nullptr, at, 3)); }},
      {"two-times corrected range",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_TRBC_MakeAvgSptFromScanRange(f, &merged, first, last, t1, t2)); }},
      {"two-times corrected time",
       [&](STRUCT_WORK_FILE* f) { return tol(TOL_TRBC_MakeAvgSptFromTime(f, &merged, at, 3, t1, t2)); }},
      {"average with its background",
       [&](STRUCT_WORK_FILE* f) { return plus(TOL_MakeBCAndAvgPlusSptFromScanRange(f, &merged, first, last)); }},
      {"average with a two-times background",
       [&](STRUCT_WORK_FILE* f) {
         return plus(TOL_MakeBCAndAvgPlusSptFromScanRangeAndTwoBCs(f, &merged, first, last, t1, t2));
       }},
      {"correction from two times",
       [&](STRUCT_WORK_FILE* f) {
         // unread starts at -1, so a maker that never writes it counts as having lost a read. A
         // reported lost read must come with no definition.
         int32_t unread = -1;
         STRUCT_FILE_BC* bc = KELT_MakeFileBCFromTwoTimesEx(f, t1, t2, &unread);
         Made m{BytesOf(bc), unread != 0};
         EXPECT_TRUE(!unread || !bc);
         FreeBackCorr(bc);
         return m;
       }},
      {"automatic correction",
       [&](STRUCT_WORK_FILE* f) {
         int32_t unread = -1;
         STRUCT_FILE_BC* bc = CreateBackCorrEx(f, nullptr, &unread);
         Made m{BytesOf(bc), unread != 0};
         EXPECT_TRUE(!unread || !bc);
         FreeBackCorr(bc);
         return m;
       }},
  };
  // Each try gets a new copy of the run under C:\Data\makers, opened by files.get(). fresh moves
  // to the next copy between tries.
  testing_support::FreshWorkFiles files(path_.c_str(), "C:\\Data\\makers");
  const auto fresh = [&] { files.Next(); };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string whole = testing_support::EveryReadFails([&] {
      testing_support::ReadTry t;
      const Made m = k.make(files.get());
      t.failed = m.second;
      t.output = m.first;
      return t;
    }, {1, 4096, 65536}, fresh);
    // The output begins with the failure-free try, which must have made something.
    EXPECT_NE(whole.rfind("none", 0), 0u) << "the failure-free maker gave nothing";
  }
}
