// Result annotations built from a processed fixture run's quantitation
// results, read through the engine loaded by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/segment_plots.h"
#include "common/work_file.h"
#include "holbrin/dh_results_records.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "fixtures/identification_fixture.h"
#include "win/win_kernel.h"
#include "plot_fixture.h"
#include "plotengine/result_annotations.h"
#include "quorna/quorna.h"
#include "win/win_script.h"
#include "testing/not_a_number_text.h"
#include "testing/read_failure_sweep.h"

using kelt::annotations::JoinPieces;
using kelt::annotations::Piece;

namespace {

// Path of the processed run that SetUp writes and loads into slot 0; the tests also expect it back
// verbatim in each record's dataFile and use it to patch stored results.
constexpr char kProcessed[] = "C:\\Data\\PROC01.KMS";

// Builds result-annotation preferences that are shown and include all five step kinds, listing the
// given item codes in order. The text size of 300 is what OneTextPerStepWithTimeAndName expects
// back as textLength and in the text block size.
STRUCT_RESULT_ANNOTATIONS Prefs(std::vector<int16_t> items) {
  STRUCT_RESULT_ANNOTATIONS p{};
  p.show = 1;
  for (int k = 0; k < 5; ++k) p.kindFlags[k] = 1;
  p.itemCount = static_cast<int16_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) p.items[i] = items[i];
  p.textSize = 300;
  return p;
}

// Formats one number the way the expected annotation texts are written, truncated to 63
// characters.
std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The trace value at t, by the straight line between the points around it.
double TraceValue(const STRUCT_NE_DATA_POINTS* dp, double t) {
  // Starts at k = 1 so each point is compared with the one before it. The first point whose time
  // reaches t closes the interval. For points (1, 10) and (3, 30) and t = 2 the result is 10 + 20
  // * 1 / 2 = 20. A t beyond the last point, or a trace with fewer than two points, gives 0.
  for (uint32_t k = 1; k < dp->pointCount; ++k) {
    const double t1 = NePointAt(dp->points, k)->time;
    if (t1 < t) continue;
    const double t0 = NePointAt(dp->points, k - 1)->time;
    const double v0 = NePointValue(dp->points, k - 1), v1 = NePointValue(dp->points, k);
    // A point exactly at t returns its own value, with no arithmetic that could round it.
    return t1 == t ? v1 : v0 + (v1 - v0) * (t - t0) / (t1 - t0);
  }
  return 0.0;
}

class ResultAnnotationsTest : public PlotRootTest {
 protected:
  // Writes a processed run with one unknown. truth_ receives what was written, and every test
  // checks the annotations against it. The overlay then holds that run's total-ion trace in slot
  // 0, and AddTic reports 1 for the one plot added.
  void SetUp() override {
    PlotRootTest::SetUp();
    msfix::DHPlan plan;
    plan.unknowns = 1;
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kProcessed, "C:\\Data\\PROC01.MTH", plan, &truth_));
    overlay_ = NewOverlay();
    ASSERT_EQ(AddTic(overlay_.get(), 0, kProcessed), 1);
  }
  msfix::DHTruth truth_;
  OverlayPtr overlay_;
};

}  // namespace

// Each Piece pairs a kind with its text. With the fourth argument 0, pieces share a line while
// their lengths fit the width: 10 + 7 = 17 fits 20, and 17 > 10 breaks. With the fourth argument
// 1, the line breaks before the kind-0 piece at 0, 900 and 2700. At 901 the pieces stay on one
// line even in a width of 5.
TEST(AnnotationJoining, LineRule) {
  const std::vector<Piece> timeThenName = {{1, "12.345 min"}, {0, "Toluene"}};
  EXPECT_EQ(JoinPieces(timeThenName, 0, 20, 1, 0), "12.345 min\nToluene");
  EXPECT_EQ(JoinPieces(timeThenName, 0, 20, 0, 0), "12.345 min  Toluene");
  EXPECT_EQ(JoinPieces(timeThenName, 0, 10, 0, 0), "12.345 min\nToluene");  // 10 + 7 > 10
  EXPECT_EQ(JoinPieces(timeThenName, 900, 20, 1, 0), "12.345 min\nToluene");
  EXPECT_EQ(JoinPieces(timeThenName, 901, 5, 1, 0), "12.345 min  Toluene");
  EXPECT_EQ(JoinPieces(timeThenName, 2700, 20, 1, 0), "12.345 min\nToluene");
  // The line length restarts after a break and grows by 2 and the piece.
  const std::vector<Piece> three = {{1, "aaaa"}, {4, "bbbb"}, {5, "cccc"}, {6, "dd"}};
  // Traced: "aaaa" is 4, then 4 + 2 + 4 = 10 fits. "cccc" would make 16, so the line breaks and
  // its length restarts at 4. "dd" makes 4 + 2 + 2 = 8 and joins.
  EXPECT_EQ(JoinPieces(three, 0, 10, 0, 0), "aaaa  bbbb\ncccc  dd");
  // An empty piece is dropped whole, leaving no separator or break before the next piece.
  EXPECT_EQ(JoinPieces({{0, ""}, {1, "x"}}, 0, 10, 1, 0), "x");
}

TEST_F(ResultAnnotationsTest, OneTextPerStepWithTimeAndName) {
  // Item codes 1, 0, 3 give the time, the name and the ID, in that order, as the expected text
  // below shows.
  const STRUCT_RESULT_ANNOTATIONS prefs = Prefs({1, 0, 3});
  STRUCT_ANNOTATIONS* a = OPLOT_CreateDHAnnotationStrings(overlay_.get(), 0, 0, &prefs, 20, 1);
  ASSERT_NE(a, nullptr);
  const size_t compounds = truth_.compounds.size();
  // Every compound and every unknown gets one entry. The unknowns follow the compounds, which is
  // why index i >= compounds selects truth_.unknowns.
  ASSERT_EQ(a->count, compounds + truth_.unknowns.size());
  EXPECT_EQ(a->textLength, 300);
  const STRUCT_NE_DATA_POINTS* trace = overlay_->slots[0].trace;
  for (size_t i = 0; i < a->count; ++i) {
    const bool unknown = i >= compounds;
    const msfix::DHCompoundTruth& d = unknown ? truth_.unknowns[i - compounds] : truth_.compounds[i];
    // The expected text, time and trace value are all built from the float-rounded retention time,
    // the precision this test holds the annotations to.
    const float rt = static_cast<float>(d.retentionTime);
    // A break follows the name; TIC steps (the library-identified unknowns) get no ID.
    const std::string want = Fmt("%.3f min", rt) + "\n" + d.name + (unknown ? "" : "\nID: " + std::to_string(i + 1));
    EXPECT_EQ(AnnotationText(a, static_cast<int>(i)), want) << i;
    EXPECT_DOUBLE_EQ(a->times[i], rt);
    if (!unknown) {
      EXPECT_DOUBLE_EQ(a->amounts[i], static_cast<float>(d.amount));
    }
    // The marker value must be the trace interpolated at the step's time, within a relative
    // tolerance of 1e-6.
    EXPECT_NEAR(a->values[i], TraceValue(trace, rt), 1e-6 * (1 + std::fabs(a->values[i])));
  }
  EXPECT_STREQ(a->dataFile, kProcessed);
  EXPECT_EQ(a->plotKind, overlay_->slots[0].plotKind);
  EXPECT_DOUBLE_EQ(a->valuesFrom, NePointAt(trace->points, 0)->time);
  // Each text takes textSize + 1 = 301 bytes, plus 18 bytes for the block. Times take 8 bytes
  // each, so with four entries the blocks are 1222 and 32 bytes.
  EXPECT_EQ(GetBlockSize(a->texts), 301u * a->count + 18);
  EXPECT_EQ(GetBlockSize(a->times), 8u * a->count);
  OPLOT_FreeAnnotationStrings(a);
  // Building the annotations must not have raised any message box.
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
}

TEST_F(ResultAnnotationsTest, KindsAmountsAndStatus) {
  // Item codes 8 and 7 give the amount and then the status, joined on one line.
  STRUCT_RESULT_ANNOTATIONS prefs = Prefs({8, 7});
  prefs.kindFlags[3] = 0;  // no TIC steps
  // With 901 and a width of 5, the expected text keeps both pieces on one line, as in LineRule.
  prefs.marker.angle = 901;
  STRUCT_ANNOTATIONS* a = OPLOT_CreateDHAnnotationStrings(overlay_.get(), 0, 0, &prefs, 5, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, truth_.compounds.size());
  for (int i = 0; i < a->count; ++i) {
    const double amount = static_cast<float>(truth_.compounds[static_cast<size_t>(i)].amount);
    // Decimals shrink as the amount grows. 4.2 prints "4.200", 12.5 prints "12.50", 512 prints
    // "512.0", 1500 prints "1500" and 0 prints "0".
    const int decimals = amount == 0 ? 0 : amount < 10 ? 3 : amount < 100 ? 2 : amount < 1000 ? 1 : 0;
    char number[64];
    std::snprintf(number, sizeof number, "%.*f", decimals, amount);
    EXPECT_EQ(AnnotationText(a, i), std::string(number) + " ng  Identified") << i;
  }
  OPLOT_FreeAnnotationStrings(a);
  // Nothing included: no record.
  for (int16_t& f : prefs.kindFlags) f = 0;
  // With no step kind included there is nothing to annotate, and the builder returns null rather
  // than an empty record.
  EXPECT_EQ(OPLOT_CreateDHAnnotationStrings(overlay_.get(), 0, 0, &prefs, 20, 1), nullptr);
}

// Writes a float of stored result step i, as a damaged or older file holds it.
void SetStepFloat(const char* file, uint16_t i, uint32_t offset, float v) {
  // Holds the file's claim while writing, so the section is opened only under the claim. The claim
  // is released when the function returns.
  const orvik::FileClaim claim(file);
  ASSERT_TRUE(claim.held());
  HSECTION s = OpenSection(file, RESULTS_SECTION, nullptr);
  ASSERT_NE(s, nullptr);
  // A step's field lies at the results header plus i whole steps plus the field's offset. For step
  // 2 and offset 130 that is RESULTS_HEADER_SIZE + 2 * RESULT_STEP_SIZE + 130.
  ASSERT_TRUE(SeekSectionTo(s, RESULTS_HEADER_SIZE + uint64_t(i) * RESULT_STEP_SIZE + offset));
  ASSERT_EQ(WriteSection(s, &v, sizeof v), sizeof v);
  EXPECT_TRUE(CloseSection(s));
}

// A number that is not usable leaves its piece out, as 0 does; a step
// whose retention time is not usable stands at its other times, or nowhere.
TEST_F(ResultAnnotationsTest, PiecesThatAreNotNumbersAreLeftOut) {
  const float nan = std::nanf("");
  SetStepFloat(kProcessed, 0, 150, nan);       // S/N
  // Step 1 loses its retention time and both other times read here, so no time is usable and the
  // step is dropped, which explains count == all - 1.
  SetStepFloat(kProcessed, 1, 130, HUGE_VALF);  // retention time
  SetStepFloat(kProcessed, 1, 142, nan);
  SetStepFloat(kProcessed, 1, 138, nan);
  // Step 2 keeps a usable value of 7.5 at offset 142, and the test expects the annotation to stand
  // there.
  SetStepFloat(kProcessed, 2, 130, nan);
  SetStepFloat(kProcessed, 2, 142, 7.5f);
  SetStepFloat(kProcessed, 3, 158, -HUGE_VALF);  // area
  SetStepFloat(kProcessed, 3, 166, nan);         // amount
  // Item codes 0, 1, 4, 5 and 8 cover the name, time, S/N, area and amount pieces checked below.
  const STRUCT_RESULT_ANNOTATIONS prefs = Prefs({0, 1, 4, 5, 8});
  // A width of 200 and a fourth argument of 0 keep all pieces on one line, so each search below
  // covers the whole text.
  STRUCT_ANNOTATIONS* a = OPLOT_CreateDHAnnotationStrings(overlay_.get(), 0, 0, &prefs, 200, 0);
  ASSERT_NE(a, nullptr);
  const size_t all = truth_.compounds.size() + truth_.unknowns.size();
  ASSERT_EQ(a->count, all - 1);  // step 1 has no place
  for (int i = 0; i < a->count; ++i) {
    const std::string text = AnnotationText(a, i);
    // Neither a not-a-number spelling nor "N/A" may stand in for the missing numbers; the piece
    // must simply be absent.
    EXPECT_FALSE(testing_support::HoldsNotANumberWord(text)) << text;
    EXPECT_EQ(text.find("N/A"), std::string::npos) << text;
    EXPECT_TRUE(std::isfinite(a->times[i])) << i;
  }
  auto text = [&](int i) { return std::string(AnnotationText(a, i)); };
  EXPECT_EQ(text(0).find("S/N"), std::string::npos) << text(0);
  // Step 2 (now entry 1): no time piece, placed at its second time.
  EXPECT_EQ(text(1).find(" min"), std::string::npos) << text(1);
  EXPECT_DOUBLE_EQ(a->times[1], 7.5);
  // Step 3 (entry 2): neither area nor amount.
  EXPECT_EQ(text(2).find("Area"), std::string::npos) << text(2);
  EXPECT_EQ(text(2).find(" ng"), std::string::npos) << text(2);
  OPLOT_FreeAnnotationStrings(a);
}

TEST_F(ResultAnnotationsTest, NoResultsNoRecord) {
  // Slot 1 gets a plain MS run that has no quantitation results.
  WriteMsRun();
  ASSERT_EQ(AddTic(overlay_.get(), 1, kMsPath), 1);
  const STRUCT_RESULT_ANNOTATIONS prefs = Prefs({1});
  // Slot 1 (a run without results), slot 2 (empty) and slot 25 (beyond the slots filled) all
  // return null.
  EXPECT_EQ(OPLOT_CreateDHAnnotationStrings(overlay_.get(), 1, 0, &prefs, 20, 1), nullptr);
  EXPECT_EQ(OPLOT_CreateDHAnnotationStrings(overlay_.get(), 2, 0, &prefs, 20, 1), nullptr);
  EXPECT_EQ(OPLOT_CreateDHAnnotationStrings(overlay_.get(), 25, 0, &prefs, 20, 1), nullptr);
  STRUCT_ANNOTATIONS* all[OVERLAY_SLOTS] = {};
  all[3] = OPLOT_CreateDHAnnotationStrings(overlay_.get(), 0, 0, &prefs, 20, 1);
  ASSERT_NE(all[3], nullptr);
  // Frees every non-null record in the array and clears its pointer, as the next line checks. The
  // following call shows that freeing null is accepted.
  OPLOT_FreeAllAnnotations(all);
  EXPECT_EQ(all[3], nullptr);
  OPLOT_FreeAnnotationStrings(nullptr);
}

// Results that are there and cannot be read fail the annotations, never
// "nothing to annotate" nor fewer texts; a run without results still has
// nothing to annotate.
TEST_F(ResultAnnotationsTest, ResultsAreAnnotatedWholeOrFailUnderAFailedRead) {
  const STRUCT_RESULT_ANNOTATIONS prefs = Prefs({1, 0, 3});
  // For each read the sweep runs, the lambda reports whether the build failed and the texts it
  // produced. A non-null record must come exactly with ANNOTATIONS_MADE.
  testing_support::EveryReadFails([&] {
    STRUCT_ANNOTATIONS* a = nullptr;
    const int32_t made = KELT_CreateDHAnnotations(overlay_.get(), 0, 0, &prefs, 20, 1, &a);
    testing_support::ReadTry t;
    t.failed = made == ANNOTATIONS_FAILED;
    EXPECT_EQ(a != nullptr, made == ANNOTATIONS_MADE);
    // Each text ends with "|" so that a missing text or a shifted boundary changes the output
    // string.
    for (int i = 0; a && i < a->count; ++i) t.output += AnnotationText(a, i) + std::string("|");
    if (a) OPLOT_FreeAnnotationStrings(a);
    return t;
  });
  WriteMsRun();
  ASSERT_EQ(AddTic(overlay_.get(), 1, kMsPath), 1);
  STRUCT_ANNOTATIONS* none = nullptr;
  // A run without results must report ANNOTATIONS_NONE and leave the output null, as opposed to
  // ANNOTATIONS_FAILED.
  EXPECT_EQ(KELT_CreateDHAnnotations(overlay_.get(), 1, 0, &prefs, 20, 1, &none), ANNOTATIONS_NONE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ResultAnnotationsTest, DeconvolutionIdentificationsFromTheirFile) {
  // What the deconvolution identified, with fitted times off the scan grid.
  std::vector<std::string> names;
  std::vector<double> times;
  std::vector<uint32_t> scans;
  for (size_t i = 0; i < truth_.compounds.size(); ++i) {
    names.push_back(truth_.compounds[i].name);
    times.push_back(truth_.compounds[i].retentionTime);
    // The scans are spaced 25 apart from 40, so each identification has its own scan.
    scans.push_back(static_cast<uint32_t>(40 + 25 * i));
  }
  const std::vector<FIN_IDENTIFIED> found = msfix::MakeIdentifications(5, names, times, scans);
  ASSERT_TRUE(msfix::WriteIdentificationFile("C:\\Data\\PROC01.FIN", found));
  STRUCT_AMDIS_ANNOTATIONS prefs{};
  prefs.show = 1;
  // Item codes 1, 2, 0 and 6 give the time, the name, the scan and the purity, in the order of the
  // expected text.
  prefs.itemCount2 = 4;
  const int16_t items[4] = {1, 2, 0, 6};
  std::memcpy(prefs.items2, items, sizeof items);
  prefs.textSize = 200;
  STRUCT_ANNOTATIONS* a = OPLOT_CreateFINAnnotationStrings(overlay_.get(), 0, 0, &prefs, 30, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, found.size());
  const uint32_t firstScan = overlay_->slots[0].workFile->msInfo.firstScan;
  const STRUCT_NE_DATA_POINTS* trace = overlay_->slots[0].trace;
  for (int i = 0; i < a->count; ++i) {
    const FIN_IDENTIFIED& e = found[static_cast<size_t>(i)];
    const std::string want = Fmt("%.3f min.", e.time) + "\n" + e.name + "\nScan:" +
                             std::to_string(e.scan + static_cast<int64_t>(firstScan) - 1) + "  Purity:" + e.purity;
    EXPECT_EQ(AnnotationText(a, i), want) << i;
    EXPECT_DOUBLE_EQ(a->times[i], e.time);
    // Identifications carry no amount, and -1 marks that.
    EXPECT_DOUBLE_EQ(a->amounts[i], -1.0);
    EXPECT_NEAR(a->values[i], TraceValue(trace, e.time), 1e-6 * (1 + std::fabs(a->values[i])));
  }
  // Times take 8 bytes per entry plus 10, and texts take textSize + 1 = 201 per entry plus 18.
  EXPECT_EQ(GetBlockSize(a->times), 8u * a->count + 10);
  EXPECT_EQ(GetBlockSize(a->texts), 201u * a->count + 18);
  OPLOT_FreeAnnotationStrings(a);
  // Components asked for, or nothing shown: no record.
  prefs.useELU = 1;
  EXPECT_EQ(OPLOT_CreateFINAnnotationStrings(overlay_.get(), 0, 0, &prefs, 30, 1), nullptr);
  prefs.useELU = 0;
  prefs.show = 0;
  EXPECT_EQ(OPLOT_CreateFINAnnotationStrings(overlay_.get(), 0, 0, &prefs, 30, 1), nullptr);
}

TEST_F(ResultAnnotationsTest, DamagedIdentificationFilesAreRefused) {
  STRUCT_AMDIS_ANNOTATIONS prefs{};
  prefs.show = 1;
  prefs.itemCount2 = 1;
  prefs.items2[0] = 2;
  // No file at all.
  EXPECT_EQ(OPLOT_CreateFINAnnotationStrings(overlay_.get(), 0, 0, &prefs, 30, 1), nullptr);
  const std::vector<FIN_IDENTIFIED> found =
      msfix::MakeIdentifications(9, {"Benzene", "Toluene"}, {4.1, 5.3}, {10, 20});
  ASSERT_TRUE(msfix::WriteIdentificationFile("C:\\Data\\PROC01.FIN", found));
  std::string bytes = ReadHostPath(Host("c/Data/PROC01.FIN"));
  // Cut short: the head promises two records.
  WriteHostPath(Host("c/Data/PROC01.FIN"), bytes.substr(0, bytes.size() - 10));
  EXPECT_EQ(OPLOT_CreateFINAnnotationStrings(overlay_.get(), 0, 0, &prefs, 30, 1), nullptr);
  // Not an identification file.
  bytes[0] = 'X';
  WriteHostPath(Host("c/Data/PROC01.FIN"), bytes);
  EXPECT_EQ(OPLOT_CreateFINAnnotationStrings(overlay_.get(), 0, 0, &prefs, 30, 1), nullptr);
}

TEST_F(ResultAnnotationsTest, TargetMatchesWithTheirLibrarySpectra) {
  const std::vector<msfix::LibrarySpectrum> library = {
      {"Benzene", "C6 H6", "71-43-2", 78, {{78, 999}, {77, 220}, {52, 190}, {51, 180}, {50, 150}, {39, 120}}},
      {"Toluene", "C7H8", "108-88-3", 92, {{91, 999}, {92, 630}, {65, 90}}},
      {"Octane, 2,2,4-trimethyl- (isooctane, a name past eighty characters to be cut where the piece ends)",
       "C8H18", "", 114, {{57, 999}, {41, 250}, {56, 220}}},
  };
  ASSERT_TRUE(msfix::WriteMspLibrary("C:\\Data\\TARGETS.MSP", library));
  STRUCT_TARGET_MATCH matches[4] = {};
  const struct {
    int16_t spectrum, matched;
    double time;
    int32_t scan;
    int16_t r, f;
  } plan[4] = {{1, 1, 5.0153, 301, 912, 874}, {0, 0, 6.2, 360, 400, 380}, {2, 1, 7.1371, 420, 801, 777},
               {0, 1, 8.0104, 471, 955, 930}};
  for (int i = 0; i < 4; ++i) {
    matches[i].library = 0;
    matches[i].spectrum = plan[i].spectrum;
    matches[i].matched = plan[i].matched;
    matches[i].time = plan[i].time;
    matches[i].scan = plan[i].scan;
    matches[i].reverseMatch = plan[i].r;
    matches[i].forwardMatch = plan[i].f;
  }
  auto result = std::make_unique<STRUCT_TARGET_SEARCH_RESULT>();
  result->count = 4;
  result->entries = matches;
  result->libraryCount = 1;
  std::strcpy(result->libraryPaths[0], "C:\\Data\\TARGETS.MSP");
  STRUCT_TCHRO_ANNOTATIONS prefs{};
  prefs.show = 1;
  prefs.itemCount = 6;
  // Item codes 1, 4, 5, 6, 7 and 2 give the time, the name, the CAS number, the MW, the formula
  // and the R.Match, as the expected texts show.
  const int16_t items[6] = {1, 4, 5, 6, 7, 2};
  std::memcpy(prefs.items, items, sizeof items);
  prefs.textSize = 200;
  STRUCT_ANNOTATIONS* a = OPLOT_CreateTCHROAnnotationStrings(overlay_.get(), 0, 0, &prefs, result.get(), 24, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 3);
  // Names are cut to 80 characters.
  const std::string cut = library[2].name.substr(0, 80);
  EXPECT_EQ(AnnotationText(a, 0), std::string("5.015 min.\nToluene\n108-88-3  MW=92  C7H8\nR.Match=912"));
  // The empty CAS number leaves no piece and no separator, so MW begins the third line.
  EXPECT_EQ(AnnotationText(a, 1), "7.137 min.\n" + cut + "\nMW=114  C8H18  R.Match=801");
  EXPECT_EQ(AnnotationText(a, 2), std::string("8.010 min.\nBenzene\n71-43-2  MW=78  C6 H6\nR.Match=955"));
  EXPECT_DOUBLE_EQ(a->times[1], 7.1371);
  // The library's index table is kept for the next reads.
  EXPECT_EQ(result->indexTables[0].size(), 3u);
  OPLOT_FreeAnnotationStrings(a);
  // A spectrum past the library's end ends the build without a record.
  matches[3].spectrum = 7;
  // Spectrum 7 does not exist in a three-spectrum library, so the build returns null rather than
  // skipping that match.
  EXPECT_EQ(OPLOT_CreateTCHROAnnotationStrings(overlay_.get(), 0, 0, &prefs, result.get(), 24, 1), nullptr);
  // Items that need no spectrum do without the library.
  prefs.itemCount = 3;
  const int16_t plain[3] = {0, 3, 1};
  std::memcpy(prefs.items, plain, sizeof plain);
  // Scan, forward match and time need no library data, so the build works from the matches alone.
  a = OPLOT_CreateTCHROAnnotationStrings(overlay_.get(), 0, 0, &prefs, result.get(), 40, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(AnnotationText(a, 0), std::string("Scan=301  F.Match=874  5.015 min."));
  OPLOT_FreeAnnotationStrings(a);
  // A null search result gives no record.
  EXPECT_EQ(OPLOT_CreateTCHROAnnotationStrings(overlay_.get(), 0, 0, &prefs, nullptr, 40, 0), nullptr);
}

// The search result holds each library's index table: an annotation reads
// the bytes of its own entry, not the library again for every match.
TEST_F(ResultAnnotationsTest, TargetMatchesReadOnlyTheirEntriesOnceTheIndexIsKnown) {
  std::vector<msfix::LibrarySpectrum> library;
  for (int i = 0; i < 400; ++i) {
    msfix::LibrarySpectrum e;
    e.name = "Compound " + std::to_string(i);
    e.formula = "C" + std::to_string(6 + i % 20) + "H" + std::to_string(6 + i % 30);
    e.molecularWeight = 78 + i;
    // The peak lists vary with i so that entries differ in content and length.
    for (int m = 0; m < 40; ++m) e.peaks.push_back({39 + (m * 7 + i) % (60 + i), 999 - (m * 23 + i) % 990});
    library.push_back(e);
  }
  ASSERT_TRUE(msfix::WriteMspLibrary("C:\\Data\\BIG.MSP", library));
  HANDLE f = CreateFileA("C:\\Data\\BIG.MSP", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // Only the low 32 bits of the size are taken, which is enough for this small library.
  const uint64_t librarySize = GetFileSize(f, nullptr);
  CloseReadHandle(f);

  constexpr int kMatches = 40;
  std::vector<STRUCT_TARGET_MATCH> matches(kMatches);
  for (int i = 0; i < kMatches; ++i) {
    matches[size_t(i)].library = 0;
    // Multiplying by 37 modulo 400 scatters the 40 matches across the library rather than reading
    // neighbouring entries.
    matches[size_t(i)].spectrum = int16_t((i * 37 + 11) % 400);
    matches[size_t(i)].matched = 1;
    matches[size_t(i)].time = 3.0 + 0.05 * i;
    matches[size_t(i)].scan = 200 + 3 * i;
  }
  auto result = std::make_unique<STRUCT_TARGET_SEARCH_RESULT>();
  result->count = kMatches;
  result->entries = matches.data();
  result->libraryCount = 1;
  std::strcpy(result->libraryPaths[0], "C:\\Data\\BIG.MSP");
  STRUCT_TCHRO_ANNOTATIONS prefs{};
  prefs.show = 1;
  prefs.itemCount = 2;
  // Item codes 4 and 6 give the name and the MW, which need each match's library entry.
  prefs.items[0] = 4;
  prefs.items[1] = 6;
  prefs.textSize = 200;
  auto bytesRead = [] {
    IO_COUNTERS io{};
    EXPECT_TRUE(GetProcessIoCounters(GetCurrentProcess(), &io));
    return io.ReadTransferCount;
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "index table built" : "index table held");
    const uint64_t before = bytesRead();
    STRUCT_ANNOTATIONS* a = OPLOT_CreateTCHROAnnotationStrings(overlay_.get(), 0, 0, &prefs, result.get(), 60, 0);
    const uint64_t read = bytesRead() - before;
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->count, kMatches);
    for (int i = 0; i < kMatches; ++i) {
      const int k = matches[size_t(i)].spectrum;
      EXPECT_EQ(AnnotationText(a, i), "Compound " + std::to_string(k) + "  MW=" + std::to_string(78 + k));
    }
    OPLOT_FreeAnnotationStrings(a);
    EXPECT_EQ(result->indexTables[0].size(), 400u);
    // The whole library at most once (to build the table), then one entry
    // (a four-hundredth of it) for each match.
    const uint64_t most = (pass == 0 ? librarySize : 0) + librarySize * kMatches / 400 * 2;
    EXPECT_LE(read, most);
  }
}

TEST_F(ResultAnnotationsTest, DeconvolutionComponentsThroughTheReadersOrdinals) {
  std::vector<double> times;
  std::vector<uint32_t> scans;
  for (size_t i = 0; i < truth_.compounds.size(); ++i) {
    times.push_back(truth_.compounds[i].retentionTime);
    scans.push_back(static_cast<uint32_t>(40 + 25 * i));
  }
  const std::vector<ELU_COMPONENT> found = msfix::MakeComponents(3, times, scans);
  ASSERT_TRUE(msfix::WriteComponentFile("C:\\Data\\PROC01.ELU", found));
  STRUCT_AMDIS_ANNOTATIONS prefs{};
  prefs.show = 1;
  prefs.useELU = 1;
  prefs.itemCount1 = 4;
  // Item codes 1, 3, 5 and 7 give the time, the purity, S/N and the amount, in that order.
  const int16_t items[4] = {1, 3, 5, 7};
  std::memcpy(prefs.items1, items, sizeof items);
  prefs.textSize = 200;
  STRUCT_ANNOTATIONS* a = OPLOT_CreateELUAnnotationStrings(overlay_.get(), 0, 0, &prefs, 22, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, found.size());
  for (int i = 0; i < a->count; ++i) {
    const ELU_COMPONENT& c = found[static_cast<size_t>(i)];
    // "x.xxx min." (10) and "Purity=nn" (9) share a line; S/N and Amount follow as they fit in 22.
    std::string line1 = Fmt("%.3f min.", c.time) + "  Purity=" + std::to_string(c.purity);
    const std::string sn = Fmt("S/N=%.0f", c.signalToNoise), amount = Fmt("Amount=%.1f", c.amount);
    std::string want = line1 + "\n" + sn;
    // The separator's 2 characters are not counted: "S/N=120" (7) and "Amount=12.5" (11) make 18,
    // which is within 22, so they join.
    want += (sn.size() + amount.size() > 22 ? "\n" : "  ") + amount;
    EXPECT_EQ(AnnotationText(a, i), want) << i;
    EXPECT_DOUBLE_EQ(a->times[i], c.time);
  }
  OPLOT_FreeAnnotationStrings(a);
  // Identifications asked for: no components.
  prefs.useELU = 0;
  // With useELU cleared, the component builder refuses.
  EXPECT_EQ(OPLOT_CreateELUAnnotationStrings(overlay_.get(), 0, 0, &prefs, 22, 1), nullptr);
  // A file cut short is refused whole.
  prefs.useELU = 1;
  const std::string bytes = ReadHostPath(Host("c/Data/PROC01.ELU"));
  // Losing even the last byte makes the component file refused whole.
  WriteHostPath(Host("c/Data/PROC01.ELU"), bytes.substr(0, bytes.size() - 1));
  EXPECT_EQ(OPLOT_CreateELUAnnotationStrings(overlay_.get(), 0, 0, &prefs, 22, 1), nullptr);
}

// A segment plot draws one ion a segment: a result lies on it only where
// its own segment's ion is the step's quantitation ion (or the segment
// shows the total ion), never on a segment whose trace is flat at its time.
TEST_F(ResultAnnotationsTest, ASegmentPlotCarriesOnlyTheResultsOfItsSegmentsIons) {
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kProcessed, 0);
  ASSERT_NE(wf, nullptr);
  STRUCT_SEG_PLOTS* plots = PLOT_SEG_Init(wf);
  ASSERT_NE(plots, nullptr);
  // Returns the first segment whose start and end times, inclusive, contain rt, or -1.
  auto segmentOf = [wf](double rt) {
    for (int i = 0; i < wf->msInfo.segmentCount; ++i)
      if (wf->segmentBlocks[i].startTime <= rt && rt <= wf->segmentBlocks[i].endTime) return i;
    return -1;
  };
  // Each segment that holds a compound shows its first compound's ion; the
  // others keep the total ion.
  std::vector<double> ion(plots->count, 0.0);
  for (const msfix::DHCompoundTruth& d : truth_.compounds) {
    const int s = segmentOf(static_cast<float>(d.retentionTime));
    ASSERT_GE(s, 0);
    if (ion[size_t(s)] != 0.0) continue;
    ion[size_t(s)] = d.quantIon;
    char text[16];
    std::snprintf(text, sizeof text, "%.0f", d.quantIon);
    // Sets the segment's mass list to the single ion, written as a whole number.
    ASSERT_TRUE(ParseMassList(text, &plots->entries[s].massList));
  }
  std::vector<double> expected;
  size_t steps = 0;
  auto expect = [&](const msfix::DHCompoundTruth& d, bool tic) {
    ++steps;
    const float rt = static_cast<float>(d.retentionTime);
    const int s = segmentOf(rt);
    // A compound is expected where its segment shows the total ion, or an ion within 0.5 of its
    // quantitation ion. An unknown is expected only where the segment shows the total ion.
    if (ion[size_t(s)] == 0.0 || (!tic && std::fabs(ion[size_t(s)] - d.quantIon) <= 0.5)) expected.push_back(rt);
  };
  for (const auto& d : truth_.compounds) expect(d, false);
  for (const auto& d : truth_.unknowns) expect(d, true);
  // The work file is freed only after every call to segmentOf, which reads it.
  FreeWorkFileStruct(wf);
  ASSERT_TRUE(OPLOT_AddAnyPlotToOverlayStructure(overlay_.get(), 1, kProcessed, DATA_TYPE_SEGMENT_PLOT, 0, nullptr,
                                                 nullptr, nullptr, plots, "Counts", "", 0, 0));
  // Refreshes every plot over the home range, so slot 1 has a trace before annotations are built
  // on it.
  OPLOT_UpdateOverlayPlots(overlay_.get(), overlay_->tail.homeStart, overlay_->tail.homeEnd);
  ASSERT_GT(expected.size(), 0u);
  // Bounding the expected count on both sides ensures that the fixture both keeps and drops some
  // steps.
  ASSERT_LT(expected.size(), steps);

  const STRUCT_RESULT_ANNOTATIONS prefs = Prefs({1});
  STRUCT_ANNOTATIONS* a = OPLOT_CreateDHAnnotationStrings(overlay_.get(), 1, 0, &prefs, 20, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(a->times[i], expected[i]) << i;
  OPLOT_FreeAnnotationStrings(a);
  // The total-ion plot of the same run still carries every step.
  a = OPLOT_CreateDHAnnotationStrings(overlay_.get(), 0, 0, &prefs, 20, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, steps);
  OPLOT_FreeAnnotationStrings(a);
}
