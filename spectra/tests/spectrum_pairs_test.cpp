// Pairs of spectrum records in their three layouts: lookups, edits, base
// peak, pruning, rounding, sorting and the conversions for callers.
#include <gtest/gtest.h>

#include <cmath>

#include "common/preference_records.h"
#include "spectra/spectrum_mass_ends.h"
#include "spectra/tests/spectrum_test_records.h"

using namespace spttest;
using PairList = std::vector<std::pair<double, double>>;

namespace {

// Wraps the pairs built by Tol in a new record of the tol layout. The `profile` flag is passed
// straight to Tol. The caller owns the record and releases it with PlusSpt_Free.
STRUCT_SPT_PLUS* TolRecord(const std::vector<std::pair<double, uint32_t>>& pairs, bool profile = false) {
  STRUCT_SPT_PLUS* spt = NewRecord();
  PlusSpt_InitTolSpt(spt, Tol(pairs, profile), nullptr);
  return spt;
}

// Builds a record of the tic layout, whose masses are 16-bit nominal values. `room` is passed to
// Tic, and later tests rely on it to allow pair counts above the number of pairs given.
STRUCT_SPT_PLUS* TicRecord(const std::vector<std::pair<uint16_t, uint32_t>>& pairs, size_t room = 0) {
  STRUCT_SPT_PLUS* spt = NewRecord();
  PlusSpt_InitTicSpt(spt, Tic(pairs, room));
  return spt;
}

// Builds a record of the difference layout, whose pairs hold double masses and signed double
// intensities.
STRUCT_SPT_PLUS* DiffRecord(const PairList& pairs) {
  STRUCT_SPT_PLUS* spt = NewRecord();
  PlusSpt_InitDiffSpt(spt, Diff(pairs), nullptr, nullptr);
  return spt;
}

}  // namespace

// Each layout exposes its pairs through exactly one of the three pointers: tol as XTOL_PAIR, tic
// as TOL_PAIR and difference as DIFF_PAIR. A record of an unknown kind reports zero pairs and sets
// all three pointers to null.
TEST(SpectrumPairs, AccessorGivesThePairsOfTheRecordsKind) {
  STRUCT_SPT_PLUS* tol = TolRecord({{50.5, 1}, {60.25, 2}});
  STRUCT_SPT_PLUS* tic = TicRecord({{50, 1}});
  STRUCT_SPT_PLUS* diff = DiffRecord({{50, -1}, {51, 2}, {52, 3}});
  DIFF_PAIR* d;
  TOL_PAIR* t;
  XTOL_PAIR* x;
  EXPECT_EQ(PlusSpt_GetPairStuff(tol, &d, &t, &x), 2);
  EXPECT_TRUE(d == nullptr && t == nullptr && x == +tol->tolSpt->pairs);
  EXPECT_EQ(PlusSpt_GetPairStuff(tic, &d, &t, &x), 1);
  EXPECT_TRUE(d == nullptr && t == +tic->ticSpt->pairs && x == nullptr);
  EXPECT_EQ(PlusSpt_GetPairStuff(diff, &d, &t, &x), 3);
  EXPECT_TRUE(d == +diff->diffSpt->pairs && t == nullptr && x == nullptr);
  // A zero-initialised record with a kind no layout uses, to check the fallback of 0 pairs and
  // null pointers.
  STRUCT_SPT_PLUS unknown{};
  unknown.kind = 9;
  EXPECT_EQ(PlusSpt_GetPairStuff(&unknown, &d, &t, &x), 0);
  EXPECT_TRUE(d == nullptr && t == nullptr && x == nullptr);
  EXPECT_EQ(PlusSpt_GetPairCount(&unknown), 0);

  double m = 0;
  uint32_t i = 0;
  double v = 0;
  EXPECT_EQ(PlusSpt_GetMassInt(diff, 0, &m, &i), 0);  // double pairs have no integer form
  // Index 2 is the last of the three difference pairs, so its intensity 3 arrives in `i`. Index 3
  // is one past the end and is refused with 0.
  EXPECT_EQ(PlusSpt_GetPairValues(diff, 2, &m, &i, &v), 1);
  EXPECT_EQ(i, 3u);
  EXPECT_EQ(PlusSpt_GetPairValues(diff, 3, &m, &i, &v), 0);
  EXPECT_EQ(PlusSpt_GetMassInt(tol, 1, &m, &i), 1);
  EXPECT_DOUBLE_EQ(m, 60.25);
  EXPECT_EQ(PlusSpt_GetMassInt(tol, 2, &m, &i), 0);
  // Only 2 and 3 count; the pair at -1 is negative and is left out.
  EXPECT_EQ(PlusSpt_CountPositiveNonZeroPairs(diff), 2);
  PlusSpt_Free(tol);
  PlusSpt_Free(tic);
  PlusSpt_Free(diff);
}

// A mass range is set by the pairs of finite mass only: a damaged first or
// last pair is passed over, never taken as an end.
TEST(SpectrumPairs, MassEndsPassOverPairsThatAreNotFinite) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    PairList pairs;
    int32_t found;
    double first, last;
  } cases[] = {
      {"clean", {{50, 1}, {202, 734}, {350, 2}}, 1, 50, 350},
      {"first NaN", {{nan, 1}, {50, 1}, {202, 734}, {350, 2}}, 1, 50, 350},
      {"last infinite", {{50, 1}, {202, 734}, {HUGE_VAL, 2}}, 1, 50, 202},
      {"both ends", {{-HUGE_VAL, 1}, {202, 734}, {nan, 2}}, 1, 202, 202},
      {"none finite", {{nan, 1}, {HUGE_VAL, 2}}, 0, 0, 0},
      {"empty", {}, 0, 0, 0},
  };
  // "none finite" and "empty" expect the same zeros that first and last start with, so these rows
  // also pass if the call writes nothing.
  for (const Case& c : cases) {
    STRUCT_SPT_PLUS* spt = DiffRecord(c.pairs);
    double first = 0, last = 0;
    EXPECT_EQ(PlusSpt_GetFiniteMassEnds(spt, &first, &last), c.found) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
    PlusSpt_Free(spt);
  }
}

TEST(SpectrumPairs, LookupsUseEachLayoutsTolerance) {
  STRUCT_SPT_PLUS* tol = TolRecord({{91.0501, 40}, {92.0, 70}, {105.1, 20}});
  STRUCT_SPT_PLUS* tic = TicRecord({{91, 40}, {92, 70}});
  STRUCT_SPT_PLUS* diff = DiffRecord({{91.05, -40}, {92.0, 10}});
  double v = -1;
  EXPECT_EQ(PlusSpt_GetIntensity(tol, 91.0505, &v), 1);  // within 0.0005
  EXPECT_EQ(v, 40);
  EXPECT_EQ(PlusSpt_GetIntensity(tol, 91.0507, &v), 0);
  EXPECT_EQ(PlusSpt_GetIntensity(tic, 91.9, &v), 1);  // truncated
  EXPECT_EQ(v, 40);
  EXPECT_EQ(PlusSpt_GetIntensity(diff, 91.050004, &v), 1);
  EXPECT_EQ(v, -40);
  EXPECT_EQ(PlusSpt_GetIntensity(diff, 91.05001, &v), 0);

  uint32_t first = 99, last = 99;
  // Masses 92.0 and 105.1 fall in 92..106, giving indexes 1 and 2 and a count of 2. An empty range
  // returns 0 and leaves the outputs as they were, which is why 99 is checked afterwards.
  EXPECT_EQ(PlusSpt_GetMassRangeIndexes(tol, 92.0, 106.0, &first, &last), 2);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, 2u);
  first = last = 99;
  EXPECT_EQ(PlusSpt_GetMassRangeIndexes(tol, 200, 300, &first, &last), 0);
  EXPECT_EQ(first, 99u);

  double m = 0;
  // 98.55 - 92.0 and 105.1 - 98.55 are both 6.55.
  EXPECT_EQ(PlusSpt_GetClosestMass(tol, 98.55, &m), 1);  // 92.0 and 105.1 are equally near: the first
  EXPECT_DOUBLE_EQ(m, 92.0);
  // 92.0 lies in the 1.0 window around 92. No pair lies within 2.0 of 100, so that call returns 0.
  EXPECT_EQ(PlusSpt_GetTallestMassInDaltonWindow(tol, 92, 1.0, &m, &v), 1);
  EXPECT_DOUBLE_EQ(m, 92.0);
  EXPECT_EQ(PlusSpt_GetTallestMassInDaltonWindow(tol, 100, 2.0, &m, &v), 0);
  PlusSpt_Free(tol);
  PlusSpt_Free(tic);
  PlusSpt_Free(diff);
}

// 60 and 70 both hold 900, and the lower index wins. The range 65..90 leaves only 70 and 80, so 70
// is chosen. A difference record ranks pairs by absolute value but reports the signed intensity,
// so |-40| beats 30. An empty record gives 0 for both mass and value.
TEST(SpectrumPairs, BasePeakTakesTheFirstOfEqualLargestAndHonoursTheMassRange) {
  STRUCT_SPT_PLUS* tol = TolRecord({{50, 500}, {60, 900}, {70, 900}, {80, 100}});
  double v;
  EXPECT_DOUBLE_EQ(PlusSpt_GetBasePeak(tol, &v), 60);
  tol->useMassRange = 1;
  tol->lowMass = 65;
  tol->highMass = 90;
  EXPECT_DOUBLE_EQ(PlusSpt_GetBasePeak(tol, &v), 70);
  tol->lowMass = 0;  // a range with a zero end is not used
  EXPECT_DOUBLE_EQ(PlusSpt_GetBasePeak(tol, &v), 60);
  STRUCT_SPT_PLUS* diff = DiffRecord({{50, 30}, {51, -40}});
  EXPECT_DOUBLE_EQ(PlusSpt_GetBasePeak(diff, &v), 51);  // by absolute value
  EXPECT_EQ(v, -40);
  STRUCT_SPT_PLUS* empty = TolRecord({});
  EXPECT_EQ(PlusSpt_GetBasePeak(empty, &v), 0.0);
  EXPECT_EQ(v, 0.0);

  // A chosen base peak keeps its mass while its pair exists.
  tol->useMassRange = 0;
  // With basePeakFixed set, UpdateBasePeak keeps mass 80 and takes its new intensity 120, even
  // though 900 is larger. Once pair 3 (mass 80) is deleted, it falls back to the largest pair at
  // 60 and clears the fixed flag.
  tol->basePeakMass = 80;
  tol->basePeakFixed = 1;
  tol->tolSpt->pairs[3].intensity = 120;
  PlusSpt_UpdateBasePeak(tol);
  EXPECT_EQ(+tol->basePeakIntensity, 120);
  EXPECT_EQ(+tol->basePeakFixed, 1);
  PlusSpt_DeleteMassInt(tol, 3);
  PlusSpt_UpdateBasePeak(tol);
  EXPECT_EQ(+tol->basePeakMass, 60);
  EXPECT_EQ(+tol->basePeakFixed, 0);
  PlusSpt_Free(tol);
  PlusSpt_Free(diff);
  PlusSpt_Free(empty);
}

TEST(SpectrumPairs, AddingKeepsMassOrderAndGrowsTheRecord) {
  // Room for one pair: the first add fills it, and the second add must grow the block.
  STRUCT_SPT_PLUS* tic = TicRecord({}, 1);
  ASSERT_EQ(PlusSpt_AddMassInt(tic, 55.0, 70000), 1);  // the whole 70,000
  EXPECT_EQ(Pairs(tic), (PairList{{55, 70000}}));
  EXPECT_EQ(+tic->basePeakMass, 55);
  EXPECT_EQ(+tic->basePeakIntensity, 70000);
  EXPECT_EQ(+tic->pairsEdited, 1);
  // The block grows by one SPT_GROW_INTEGER step when the second pair arrives. The first add also
  // set the base peak and marked the record edited.
  const uint32_t before = GetBlockSize(tic->ticSpt);
  ASSERT_EQ(PlusSpt_AddMassInt(tic, 40.7, 5), 1);
  EXPECT_EQ(GetBlockSize(+tic->ticSpt), before + SPT_GROW_INTEGER);
  // Masses truncate, so 40.7 becomes 40, and 55.9 lands on the existing 55 and overwrites its
  // intensity.
  ASSERT_EQ(PlusSpt_AddMassInt(tic, 55.9, 8), 1);  // same nominal mass: replaced
  EXPECT_EQ(Pairs(tic), (PairList{{40, 5}, {55, 8}}));
  EXPECT_EQ(PlusSpt_AddMassInt(tic, 70000.0, 1), 0);  // no 16-bit nominal mass
  EXPECT_EQ(PlusSpt_AddMassInt(tic, -1.0, 1), 0);
  PlusSpt_Free(tic);

  STRUCT_SPT_PLUS* tol = TolRecord({});
  // Masses are added in falling order, from 300.0 down by 7.3 each time. They end up in rising
  // mass order. The block is the starting size plus exactly one SPT_GROW_PRECISE step.
  for (int k = 0; k < 30; ++k) ASSERT_EQ(PlusSpt_AddMassInt(tol, 300.0 - 7.3 * k, uint32_t(k + 1)), 1);
  EXPECT_EQ(PlusSpt_GetPairCount(tol), 30);
  EXPECT_EQ(PlusSpt_CheckLowMassOrder(tol), 1);
  EXPECT_EQ(GetBlockSize(+tol->tolSpt), TolSptBytes(TOL_START_PAIRS) + SPT_GROW_PRECISE);
  // k = 4 repeats the mass 300.0 - 29.2 exactly, so the pair count stays 30 and the intensity
  // becomes 77.
  ASSERT_EQ(PlusSpt_AddMassInt(tol, 300.0 - 7.3 * 4, 77), 1);  // an exact mass replaces
  EXPECT_EQ(PlusSpt_GetPairCount(tol), 30);
  double v;
  EXPECT_EQ(PlusSpt_GetIntensity(tol, 300.0 - 7.3 * 4, &v), 1);
  EXPECT_EQ(v, 77);
  PlusSpt_Free(tol);

  // A reference record refuses added pairs. Its count can shrink from 16 to 15 but cannot rise
  // past 16. After shrinking, index 15 is past the end and cannot be deleted. Deleting index 0
  // makes the mass-51 pair the first.
  STRUCT_SPT_PLUS* ref = NewRecord();
  PlusSpt_InitRefSpt(ref, Ref(16), nullptr);
  EXPECT_EQ(PlusSpt_AddMassInt(ref, 300, 1), 0);
  PlusSpt_SetPairCount(ref, 17);
  EXPECT_EQ(PlusSpt_GetPairCount(ref), 16);
  PlusSpt_SetPairCount(ref, 15);
  EXPECT_EQ(PlusSpt_GetPairCount(ref), 15);
  EXPECT_EQ(PlusSpt_DeleteMassInt(ref, 15), 0);
  EXPECT_EQ(PlusSpt_DeleteMassInt(ref, 0), 1);
  EXPECT_EQ(Pairs(ref).front().first, 51);
  PlusSpt_Free(ref);
}

// The count is unchanged whenever the new value is negative, does not fit 16 bits or exceeds the
// record's room. The room here is 4.
TEST(SpectrumPairs, CountsThatDoNotFitAreRefused) {
  STRUCT_SPT_PLUS* tic = TicRecord({{50, 1}, {51, 2}}, 4);
  PlusSpt_SetPairCount(tic, 40000);  // beyond 16 bits
  EXPECT_EQ(PlusSpt_GetPairCount(tic), 2);
  PlusSpt_SetPairCount(tic, 5);  // beyond the record's room
  EXPECT_EQ(PlusSpt_GetPairCount(tic), 2);
  PlusSpt_SetPairCount(tic, -1);
  EXPECT_EQ(PlusSpt_GetPairCount(tic), 2);
  PlusSpt_SetPairCount(tic, 4);
  EXPECT_EQ(PlusSpt_GetPairCount(tic), 4);
  PlusSpt_Free(tic);
}

// Scaling maps the base peak 1000 to 500, a factor of 0.5. 3 × 0.5 = 1.5 rounds to 2, 9 × 0.5 =
// 4.5 rounds to 5, and 1 × 0.5 = 0.5 rounds to 1.
TEST(SpectrumPairs, ScalingRoundsAndPrunesAndSurvivesAZeroBasePeak) {
  STRUCT_SPT_PLUS* tol = TolRecord({{40, 1}, {41, 3}, {50, 1000}, {51, 9}});
  tol->tolSpt->pairs[0].intensity = 1;
  ASSERT_EQ(PlusSpt_ScaleMassInt(tol, 500), 1);
  EXPECT_EQ(Pairs(tol), (PairList{{40, 1}, {41, 2}, {50, 500}, {51, 5}}));
  // Now 500 maps to 1, a factor of 0.002. 1, 2 and 5 all round to 0 and are removed, leaving only
  // {50, 1}.
  ASSERT_EQ(PlusSpt_ScaleMassInt(tol, 1), 1);  // 0.002 x: the small ones go
  EXPECT_EQ(Pairs(tol), (PairList{{50, 1}}));
  PlusSpt_Free(tol);

  // The base peak intensity is zero, so scaling has nothing to divide by. The call must still
  // succeed and leave every intensity finite.
  STRUCT_SPT_PLUS* diff = DiffRecord({{50, 0}, {51, -3}});
  diff->basePeakMass = 50;
  diff->basePeakIntensity = 0;
  EXPECT_EQ(PlusSpt_ScaleMassInt(diff, 999), 1);  // no division by a zero base peak
  for (const auto& [m, v] : Pairs(diff)) EXPECT_TRUE(std::isfinite(v)) << m;
  PlusSpt_Free(diff);

  // Profile record: 4 becomes 2 under a factor of 0.5, and the zero pair at 40 stays. The centroid
  // case above removes its zero-intensity pairs instead.
  STRUCT_SPT_PLUS* profile = TolRecord({{40, 0}, {41, 4}}, true);
  ASSERT_EQ(PlusSpt_ScaleMassInt(profile, 2), 1);
  EXPECT_EQ(Pairs(profile), (PairList{{40, 0}, {41, 2}}));  // profile keeps its zeros
  PlusSpt_Free(profile);
}

TEST(SpectrumPairs, PruningByLevelAndSign) {
  // At 50 percent of 1000 the cut is 50. 49 is below it and goes; 50 and 51 stay. 1000 percent and
  // 0 percent are refused, and all four pairs remain.
  STRUCT_SPT_PLUS* tol = TolRecord({{40, 49}, {41, 50}, {42, 1000}, {43, 51}});
  EXPECT_EQ(PlusSpt_RemovePairsBelowPercentBP(tol, 1000), 0);
  EXPECT_EQ(PlusSpt_RemovePairsBelowPercentBP(tol, 0), 0);
  EXPECT_EQ(PlusSpt_GetPairCount(tol), 4);
  EXPECT_EQ(PlusSpt_RemovePairsBelowPercentBP(tol, 50), 1);
  EXPECT_EQ(Pairs(tol), (PairList{{41, 50}, {42, 1000}, {43, 51}}));
  PlusSpt_Free(tol);

  // Negative differences are not the largest; by the unsigned comparison they stay.
  STRUCT_SPT_PLUS* signed_ = DiffRecord({{50, -3000}, {51, 40}, {52, 1000}});
  // The base peak is 1000, so the cut is 500. 40 is removed, and -3000 is kept.
  EXPECT_EQ(PlusSpt_RemovePairsBelowPercentBP(signed_, 50), 1);
  EXPECT_EQ(Pairs(signed_), (PairList{{50, -3000}, {52, 1000}}));
  PlusSpt_Free(signed_);

  STRUCT_SPT_PLUS* diff = DiffRecord({{50, 0}, {51, -3}, {52, 4}});
  // The first call removes only the pair with zero intensity. The second also removes the pair at
  // -3.
  PlusSpt_RemoveZeroMasses(diff);
  EXPECT_EQ(Pairs(diff), (PairList{{51, -3}, {52, 4}}));
  PlusSpt_RemoveZeroAndNegMasses(diff);
  EXPECT_EQ(Pairs(diff), (PairList{{52, 4}}));
  PlusSpt_Free(diff);
}

// Precision counts steps per unit mass: 10 rounds to tenths and 1 to whole masses. For example,
// 100.01 and 100.04 both become 100.0 at precision 10, and the merged pair keeps the larger
// intensity, 7. At precision 1, 100.6 becomes 101.0.
TEST(SpectrumPairs, RoundingToAPrecisionMergesKeepingTheLargerIntensity) {
  struct Case {
    std::vector<std::pair<double, uint32_t>> in;
    uint16_t precision;
    PairList out;
  } cases[] = {
      {{{100.04, 5}, {100.06, 7}}, 10, {{100.0, 5}, {100.1, 7}}},
      {{{100.01, 5}, {100.04, 7}}, 10, {{100.0, 7}}},
      {{{100.01, 9}, {100.04, 7}, {100.6, 1}}, 1, {{100.0, 9}, {101.0, 1}}},
  };
  for (const Case& c : cases) {
    STRUCT_SPT_PLUS* tol = TolRecord(c.in);
    // A nonzero flag on the first pair, to check that rounding resets it to 0.
    tol->tolSpt->pairs[0].flag = 3;
    ASSERT_EQ(PlusSpt_RoundSptToPrecision(tol, +c.precision), 1);
    const PairList got = Pairs(tol);
    ASSERT_EQ(+got.size(), +c.out.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(+got[i].first, +c.out[i].first, 1e-9);
      EXPECT_EQ(+got[i].second, +c.out[i].second);
    }
    EXPECT_EQ(+tol->tolSpt->precision, +c.precision);
    EXPECT_EQ(+tol->tolSpt->pairs[0].flag, 0);  // rounded pairs are new pairs
    EXPECT_EQ(PlusSpt_RoundSptToPrecision(tol, 0), 0);  // no steps: refused, unchanged
    EXPECT_EQ(Pairs(tol).size(), +c.out.size());
    PlusSpt_Free(tol);
  }
  // A tic record accepts rounding too and reports success.
  STRUCT_SPT_PLUS* tic = TicRecord({{50, 1}});
  EXPECT_EQ(PlusSpt_RoundSptToPrecision(tic, 10), 1);
  PlusSpt_Free(tic);
}

// Intensities 7, 3, 7, 1 trace to these orders. Order 0 is rising intensity, with the tie at 7
// giving 42 before 40. Order 1 is falling intensity, with the tie kept in mass order. Order 2 is
// rising mass, and order 3 is falling mass. Order 7 leaves the pairs in their rising-mass order.
TEST(SpectrumPairs, SortingByEachKey) {
  const std::vector<std::pair<double, uint32_t>> in = {{40, 7}, {41, 3}, {42, 7}, {43, 1}};
  struct Case {
    int16_t order;
    std::vector<double> masses;
  } cases[] = {
      {0, {43, 41, 42, 40}}, {1, {40, 42, 41, 43}}, {2, {40, 41, 42, 43}}, {3, {43, 42, 41, 40}}, {7, {40, 41, 42, 43}},
  };
  for (const Case& c : cases) {
    STRUCT_SPT_PLUS* tol = TolRecord(in);
    ASSERT_EQ(PlusSpt_SortPairs(tol, +c.order), 1);
    std::vector<double> masses;
    for (const auto& p : Pairs(tol)) masses.push_back(p.first);
    EXPECT_EQ(masses, c.masses) << +c.order;
    EXPECT_EQ(PlusSpt_CheckLowMassOrder(tol), +c.order == 2 || +c.order == 7 ? 1 : 0);
    PlusSpt_Free(tol);
  }
  // Integer pairs compare intensities signed.
  STRUCT_SPT_PLUS* tic = TicRecord({{50, 0x80000000u}, {51, 5}});
  // Read as signed, 0x80000000 is negative, so under order 0 (rising intensity) the mass-50 pair
  // sorts first.
  PlusSpt_SortPairs(tic, 0);
  EXPECT_EQ(Pairs(tic).front().first, 50);
  PlusSpt_Free(tic);
}

// Precision 1 maps each mass to trunc(mass + 0.5 - massOffset), using the offset from the default
// global preferences. The copy is a new block, as mustFree = 1 reports, and the caller releases it
// with FreeBlock. The block has room for at least 13 pairs, though only 3 are filled.
TEST(SpectrumPairs, PairsForCallersInTheOtherLayouts) {
  STRUCT_GLOBAL_PREFS prefs;
  KELT_GetCurrDefGlobalPrefs(&prefs);
  const double offset = prefs.features.massOffset;
  STRUCT_SPT_PLUS* tol = TolRecord({{91.2, 100}, {91.4, 50}, {105.6, 30}});
  tol->tolSpt->precision = 1;
  int32_t n = 0;
  int16_t mustFree = 0;
  TOL_PAIR* ints = PlusSpt_GetPointerToIntegerPairs(tol, &n, &mustFree);
  ASSERT_NE(ints, nullptr);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(mustFree, 1);
  EXPECT_EQ(+ints[0].mass, uint16_t(std::trunc(91.2 + 0.5 - offset)));
  EXPECT_EQ(+ints[2].mass, uint16_t(std::trunc(105.6 + 0.5 - offset)));
  EXPECT_GE(GetBlockSize(ints), 13 * sizeof(TOL_PAIR));
  FreeBlock(ints);

  // Another precision: through nominal masses, peaks of one mass summed.
  tol->tolSpt->precision = 10;
  // At precision 10 the masses go through nominal masses, and pairs landing on one mass are
  // summed. The total 100 + 50 + 30 = 180 is kept whatever the merging.
  ints = PlusSpt_GetPointerToIntegerPairs(tol, &n, &mustFree);
  ASSERT_NE(ints, nullptr);
  uint64_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += ints[i].intensity;
  EXPECT_EQ(total, 180u);
  FreeBlock(ints);

  // The tol layout already holds XTOL pairs, so the record's own array comes back with mustFree =
  // 0 and must not be freed.
  XTOL_PAIR* same = PlusSpt_GetPointerToXTOLPairs(tol, &n, &mustFree);
  EXPECT_EQ(same, +tol->tolSpt->pairs);
  EXPECT_EQ(mustFree, 0);

  // Integer pairs come straight from a tic record. Asking for XTOL pairs allocates a copy with
  // double masses, so 60 reads back as 60.0.
  STRUCT_SPT_PLUS* tic = TicRecord({{50, 5}, {60, 6}});
  EXPECT_EQ(PlusSpt_GetPointerToIntegerPairs(tic, &n, &mustFree), +tic->ticSpt->pairs);
  EXPECT_EQ(mustFree, 0);
  XTOL_PAIR* precise = PlusSpt_GetPointerToXTOLPairs(tic, &n, &mustFree);
  ASSERT_NE(precise, nullptr);
  EXPECT_EQ(mustFree, 1);
  EXPECT_EQ(+precise[1].mass, 60.0);
  EXPECT_EQ(+precise[1].intensity, 6u);
  EXPECT_GE(GetBlockSize(precise), 12 * sizeof(XTOL_PAIR));
  FreeBlock(precise);

  // 70000.2 has no 16-bit nominal mass, so the integer conversion returns null.
  STRUCT_SPT_PLUS* far = TolRecord({{70000.2, 5}});  // beyond 16-bit nominal masses
  far->tolSpt->precision = 1;
  EXPECT_EQ(PlusSpt_GetPointerToIntegerPairs(far, &n, &mustFree), nullptr);
  PlusSpt_Free(far);
  PlusSpt_Free(tol);
  PlusSpt_Free(tic);
}
