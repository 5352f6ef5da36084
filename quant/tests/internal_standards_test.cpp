// Internal standards confirmed in generated runs, duplicates, amounts of
// unknown peaks, relative times and percents, and the calibration tests of
// a compound table.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "quant/compound_fields.h"
#include "quant/internal_standards.h"
#include "quant/peak_flags.h"
#include "quant_accuracy.h"
#include "quant_test_support.h"
#include "testing/read_failure_sweep.h"
#include "win/win_kernel.h"
#include "win/win_user.h"

namespace {

using namespace quant_test;
using namespace quant_accuracy;

// The method and sample paths that every test here writes and reads, given as the engine's
// Windows-style paths.
constexpr char kIstdMethod[] = "C:\\Data\\QUANT.MTH";
constexpr char kIstdSample[] = "C:\\Data\\SAMPLE.KMS";

// Builds a peak step of kind RESULT_KIND_TIC unless told otherwise, centred on time with a window
// 0.05 min to each side: for time 6.0 the start is 5.95 and the end 6.05.
STRUCT_RESULT_STEP PeakStep(float time, float area, float height, int32_t kind = RESULT_KIND_TIC) {
  STRUCT_RESULT_STEP s;
  // Zeroing first leaves every field not set below at zero, so the same steps always give the same
  // bytes, which the byte-for-byte section comparisons rely on.
  std::memset(&s, 0, sizeof s);
  s.kind = kind;
  s.retentionTime = time;
  s.area = area;
  s.height = height;
  s.startTime = time - 0.05f;
  s.endTime = time + 0.05f;
  s.width = 3.0f;
  // Peak steps carry compound number -1, apart from the compound steps, which keep the numbers
  // they were integrated or written with.
  s.compoundNumber = -1;
  return s;
}

class InternalStandardsTest : public EngineTest {
 protected:
  // Options start zeroed, then take InitQuantOptions' values, then a scale of 1/1 and a sample
  // amount of 1, so amounts come out unscaled unless a test calls Put to change them.
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
    std::memset(options_, 0, sizeof options_);
    InitQuantOptions(options_);
    Put<float>(OPTIONS_SCALE_NUMERATOR, 1.0f);
    Put<float>(OPTIONS_SCALE_DENOMINATOR, 1.0f);
    Put<float>(OPTIONS_SAMPLE_AMOUNT, 1.0f);
  }
  // Writes a value at a byte offset into options_ through memcpy, so the offset needs no
  // alignment; offset plus sizeof(T) must stay within QUANT_OPTIONS_SIZE, which nothing here
  // checks.
  template <class T>
  void Put(size_t offset, T v) {
    std::memcpy(options_ + offset, &v, sizeof v);
  }
  // Results: the compound steps, then the peaks, with their counts.
  void WriteResults(const std::vector<STRUCT_RESULT_STEP>& compounds, const std::vector<STRUCT_RESULT_STEP>& peaks,
                    int16_t calculationType = 3, int16_t responseBasis = 1) {
    // Only the first call makes the data file; later calls write new results into the same file.
    if (!FileExists(kIstdSample)) NewDataFile(kIstdSample);
    // The claim lives until the function returns, so it is still held while the section is closed,
    // and it is also released on an early return from a failed ASSERT.
    const orvik::FileClaim writing(kIstdSample);  // as another program writes
    ASSERT_TRUE(writing.held());
    // The section is made for all steps at once, compounds and then peaks, the count narrowed to
    // int16_t.
    HSECTION s = CreateTolResults(kIstdSample, int16_t(compounds.size() + peaks.size()));
    ASSERT_NE(s, nullptr);
    STRUCT_RESULTS_HEADER h;
    std::memset(&h, 0, sizeof h);
    // The header carries a copy of options_ as they stand at this call, so a Put made afterwards
    // does not reach results already written.
    std::memcpy(h.options, options_, sizeof options_);
    h.version = RESULTS_FORMAT_VERSION;
    h.calculationType = calculationType;
    h.responseBasis = responseBasis;
    // Each step adds one to the header's count for its own kind, so the counts match the steps
    // written; MarkIdentifiedPeaks is later expected to rewrite them.
    for (const auto& c : compounds) AddResultKindCount(&h, c.kind, 1);
    for (const auto& p : peaks) AddResultKindCount(&h, p.kind, 1);
    ASSERT_TRUE(WriteTolResults(s, &h));
    uint16_t i = 0;
    // Compound steps take indices from 0 and peaks follow, so with five compounds the first peak
    // is step 5, the stepIndex expected of a confirmed standard.
    for (const auto& c : compounds) ASSERT_TRUE(WriteTolResultStep(s, i++, &c));
    for (const auto& p : peaks) ASSERT_TRUE(WriteTolResultStep(s, i++, &p));
    EXPECT_TRUE(CloseSection(s));
  }
  // Reads the steps back in index order, so out[i] is the step written at index i; a data file
  // whose results cannot be opened gives an empty vector and leaves header untouched.
  std::vector<STRUCT_RESULT_STEP> Steps(STRUCT_RESULTS_HEADER* header = nullptr) {
    std::vector<STRUCT_RESULT_STEP> out;
    HSECTION s = OpenTolResultsReadOnly(kIstdSample);
    if (!s) return out;
    STRUCT_RESULTS_HEADER h;
    ReadTolResults(s, &h);
    if (header) *header = h;
    for (int32_t i = 0; i < CountTolResultSteps(s); ++i) {
      STRUCT_RESULT_STEP st;
      ReadTolResultStep(s, uint16_t(i), &st);
      out.push_back(st);
    }
    CloseReadSection(s);
    return out;
  }
  // A sample of the accuracy design with its compounds integrated and one
  // full-chromatogram peak per compound, plus one peak between them.
  void IntegratedSample(std::vector<STRUCT_RESULT_STEP>* compounds, std::vector<STRUCT_RESULT_STEP>* peaks) {
    Design d;
    // Every compound active (the standards too).
    ASSERT_TRUE(WriteMethod(kIstdMethod, d, &method_, [](int, STRUCT_DH_COMPOUND& c) { c.usesInternalStandard = 1; }));
    SampleSpec s;
    s.amounts = {5, 10, 20, 40};
    ASSERT_TRUE(WriteSample(kIstdSample, d, s, method_, &truth_));
    for (const CompoundResult& r : IntegrateAll(kIstdSample, kIstdMethod, method_.moduleId, method_.moduleAddress, 2))
      compounds->push_back(r.step);
    for (size_t i = 0; i < compounds->size(); ++i) {
      const STRUCT_RESULT_STEP& c = (*compounds)[i];
      // Tripled area and height set the peak apart from its compound step, so a table entry that
      // shows the peak's area shows that the peak was taken, not the compound.
      peaks->push_back(PeakStep(c.retentionTime + 0.002f, c.area * 3, c.height * 3));
    }
    peaks->push_back(PeakStep(5.0f, 1000, 100, RESULT_KIND_UNKNOWN));
  }
  // Quantitation options as the engine reads them: a raw byte block filled by SetUp and Put.
  uint8_t options_[QUANT_OPTIONS_SIZE];
  // Filled by WriteMethod with the compounds as written, whose numbers and amounts the standard
  // checks compare against.
  msfix::DHTruth method_;
  // Filled by WriteSample with what the sample was written with.
  msfix::RunTruth truth_;
};

// An empty table gives -1. For 5.0 the standards at 4.0 and 6.0 are both 1.0 away, and the first,
// index 0, wins; 5.9 is 0.1 from 6.0, so 1; 100 is nearest the last, 9.0, so 2. A standard at
// 20000 is 19999 from 1.0, past the 10,000 limit, so -1.
TEST_F(InternalStandardsTest, NearestStandardTakesTheFirstOfEqualDistances) {
  STRUCT_ACTIVE_IS_TABLE t;
  std::memset(&t, 0, sizeof t);
  EXPECT_EQ(FindNearestIS(5.0f, &t), -1);
  t.count = 3;
  t.entries[0].retentionTime = 4.0f;
  t.entries[1].retentionTime = 6.0f;
  t.entries[2].retentionTime = 9.0f;
  EXPECT_EQ(FindNearestIS(5.0f, &t), 0);
  EXPECT_EQ(FindNearestIS(5.9f, &t), 1);
  EXPECT_EQ(FindNearestIS(100.0f, &t), 2);
  t.count = 1;
  t.entries[0].retentionTime = 20000.0f;
  EXPECT_EQ(FindNearestIS(1.0f, &t), -1);  // 10,000 minutes away or more is never near
  t.count = 1000;                          // a damaged count reads no further than the table
  // With a count beyond the table only a result of -1 or above is required; which standard comes
  // back is not pinned down.
  EXPECT_GE(FindNearestIS(1.0f, &t), -1);
}

// The first compound, a standard of the method, is confirmed by the peak in its window, and its
// entry takes that peak's step index, time and area, with its amount from the method.
TEST_F(InternalStandardsTest, TheStandardIsConfirmedByItsSpectrumInItsWindow) {
  std::vector<STRUCT_RESULT_STEP> compounds, peaks;
  IntegratedSample(&compounds, &peaks);
  ASSERT_EQ(compounds.size(), 5u);
  WriteResults(compounds, peaks);
  // The change is claimed before the results are opened for writing, and it is released only after
  // the section is closed.
  ASSERT_TRUE(ClaimFileChange(kIstdSample));  // as another program writes
  HSECTION s = OpenTolResults(kIstdSample);
  ASSERT_NE(s, nullptr);
  STRUCT_RESULTS_HEADER h;
  ASSERT_TRUE(ReadTolResults(s, &h));
  // A work file struct is passed here and freed after the build; the other builds pass nullptr in
  // its place.
  STRUCT_WORK_FILE* wf = MakeWorkFileStruct(kIstdSample, 0);
  STRUCT_ACTIVE_IS_TABLE table;
  // Filling the table with 0xEE means any entry field the build leaves unset fails the checks
  // instead of matching by a zero.
  std::memset(&table, 0xEE, sizeof table);
  ASSERT_EQ(BuildActiveISTable(s, &h, kIstdSample, wf, kIstdMethod, options_, &table), 1);
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kIstdSample);
  FreeWorkFileStruct(wf);
  const ACTIVE_IS_ENTRY& e = table.entries[0];
  // Unary + turns each field into a plain value, so the macro's reference parameters never bind to
  // the struct member itself.
  EXPECT_EQ(+e.compoundNumber, int32_t(method_.compounds[0].number));
  EXPECT_EQ(+e.stepIndex, 5);  // the first peak step
  EXPECT_FLOAT_EQ(+e.retentionTime, peaks[0].retentionTime);
  EXPECT_FLOAT_EQ(+e.area, peaks[0].area);
  EXPECT_FLOAT_EQ(+e.amount, float(method_.compounds[0].amount));  // level 0 x sample amount 1.0
}

// Data, method or results that could not be read fail the table: never a
// standard left out, nor a run without standards.
TEST_F(InternalStandardsTest, TheTableIsWholeOrAFailureUnderAFailedRead) {
  std::vector<STRUCT_RESULT_STEP> compounds, peaks;
  IntegratedSample(&compounds, &peaks);
  WriteResults(compounds, peaks);
  const std::string whole = testing_support::EveryReadFails([&] {
    testing_support::ReadTry t;
    HSECTION s = OpenTolResults(kIstdSample);
    STRUCT_RESULTS_HEADER h;
    if (!s || !ReadTolResults(s, &h)) {
      if (s) {
        EXPECT_TRUE(CloseSection(s));
      }
      return testing_support::ReadTry{true, ""};
    }
    STRUCT_ACTIVE_IS_TABLE table;
    std::memset(&table, 0, sizeof table);
    const int32_t count = BuildActiveISTable(s, &h, kIstdSample, nullptr, kIstdMethod, options_, &table);
    EXPECT_TRUE(CloseSection(s));
    t.failed = count < 0;
    t.output = std::to_string(count);
    for (int32_t i = 0; i < count; ++i)
      t.output += " " + std::to_string(int32_t{table.entries[i].compoundNumber}) + "@" +
                  std::to_string(int32_t{table.entries[i].stepIndex});
    return t;
  });
  // The text returned must start with a count of 1 and a space, so exactly one standard is listed.
  EXPECT_EQ(whole.substr(0, 2), "1 ");
}

TEST_F(InternalStandardsTest, WithoutAStandardTheUnknownsReportRawResults) {
  std::vector<STRUCT_RESULT_STEP> compounds, peaks;
  IntegratedSample(&compounds, &peaks);
  // Dropping the first peak leaves the standard's window empty, so no standard is confirmed and
  // the build returns 0 with an empty table.
  peaks.erase(peaks.begin());  // nothing in the standard's window
  WriteResults(compounds, peaks);
  ASSERT_TRUE(ClaimFileChange(kIstdSample));  // as another program writes
  HSECTION s = OpenTolResults(kIstdSample);
  STRUCT_RESULTS_HEADER h;
  ASSERT_TRUE(ReadTolResults(s, &h));
  STRUCT_ACTIVE_IS_TABLE table;
  // The 0xEE fill makes the check of count a check that the build wrote 0, not that it left the
  // memory as it was.
  std::memset(&table, 0xEE, sizeof table);
  EXPECT_EQ(BuildActiveISTable(s, &h, kIstdSample, nullptr, kIstdMethod, options_, &table), 0);
  EXPECT_EQ(+table.count, 0);
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kIstdSample);
  const std::vector<STRUCT_RESULT_STEP> steps = Steps();
  // Steps from 5 on are the peaks; with no standard, each must report raw results and carry the
  // 0x4000 result flag.
  for (size_t i = 5; i < steps.size(); ++i) {
    EXPECT_EQ(+steps[i].rawResults, 1);
    EXPECT_NE(steps[i].resultFlags & 0x4000u, 0u);
  }
  // A method that is not there leaves an empty table too.
  ASSERT_TRUE(ClaimFileChange(kIstdSample));  // as another program writes
  // The header read for the first build is used again for this one.
  s = OpenTolResults(kIstdSample);
  std::memset(&table, 0xEE, sizeof table);
  EXPECT_EQ(BuildActiveISTable(s, &h, kIstdSample, nullptr, "C:\\Data\\NONE.MTH", options_, &table), 0);
  EXPECT_EQ(+table.count, 0);
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kIstdSample);
}

// Fifty-two standards are offered, all copies of the method's first compound numbered 1 to 52. The
// build must return ACTIVE_IS_MAX and write nothing past the end of the table.
TEST_F(InternalStandardsTest, TheTableStopsAtFiftyStandards) {
  std::vector<STRUCT_RESULT_STEP> compounds, peaks;
  IntegratedSample(&compounds, &peaks);
  // 52 standards of the method, all found at the first compound's peak.
  STRUCT_DH_COMPOUND standard;
  // The first compound record is read before the compound table is made anew, so each copy keeps
  // all its settings except its number.
  HDHTABLE t = OpenCompoundTable(kIstdMethod, method_.moduleId, method_.moduleAddress, "1");
  ASSERT_TRUE(GetDHRecord(t, 0, &standard));
  FreeDHRecordSet(t);
  t = CreateCompoundTable(kIstdMethod, method_.moduleId, method_.moduleAddress, "1");
  std::vector<STRUCT_RESULT_STEP> many;
  for (uint32_t n = 1; n <= 52; ++n) {
    standard.compoundNumber = n;
    ASSERT_TRUE(AppendDHRecord(t, &standard));
    // Every compound step is compounds[0] with its number changed, so all 52 share one window and
    // the one peak written after them.
    STRUCT_RESULT_STEP c = compounds[0];
    c.compoundNumber = int32_t(n);
    many.push_back(c);
  }
  FreeDHRecordSet(t);
  WriteResults(many, {peaks[0]});
  ASSERT_TRUE(ClaimFileChange(kIstdSample));  // as another program writes
  HSECTION s = OpenTolResults(kIstdSample);
  STRUCT_RESULTS_HEADER h;
  ASSERT_TRUE(ReadTolResults(s, &h));
  // The table sits at the front of a buffer 64 bytes longer, filled with 0xCD; any of those
  // trailing bytes changed afterwards means a write past the table.
  std::vector<uint8_t> guarded(sizeof(STRUCT_ACTIVE_IS_TABLE) + 64, 0xCD);
  auto* table = reinterpret_cast<STRUCT_ACTIVE_IS_TABLE*>(guarded.data());
  EXPECT_EQ(BuildActiveISTable(s, &h, kIstdSample, nullptr, kIstdMethod, options_, table), ACTIVE_IS_MAX);
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kIstdSample);
  for (size_t i = sizeof(STRUCT_ACTIVE_IS_TABLE); i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xCD) << i;
}

// The standard at 6.0 and the failed analyte at 8.0 each take as a duplicate the nearest peak
// strictly inside their window: 6.01 (0.01 away) rather than 5.98 (0.02 away), and 7.97, an
// unknown inside 7.95 to 8.05. The missing compound at 9.0 takes none, so two are marked.
TEST_F(InternalStandardsTest, PeaksInsideAFoundCompoundsWindowBecomeDuplicates) {
  STRUCT_RESULT_STEP standard = PeakStep(6.0f, 1e5f, 1e4f, RESULT_KIND_IDENTIFIED);
  standard.width = 6.0f;  // +-0.05 min
  std::snprintf(standard.flagText, sizeof standard.flagText, "%s", "S");
  STRUCT_RESULT_STEP analyte = PeakStep(8.0f, 1e5f, 1e4f, RESULT_KIND_FAILED);
  analyte.width = 6.0f;
  STRUCT_RESULT_STEP missing = PeakStep(9.0f, 0, 0, RESULT_KIND_MISSING);
  WriteResults({standard, analyte, missing},
               {PeakStep(5.95f, 1, 1),                       // on the window start: never taken
                PeakStep(5.98f, 1, 1), PeakStep(6.01f, 1, 1),  // the nearer one is taken
                PeakStep(7.97f, 1, 1, RESULT_KIND_UNKNOWN),
                PeakStep(9.0f, 1, 1)});                     // a missing compound takes nothing
  ASSERT_TRUE(ClaimFileChange(kIstdSample));  // as another program writes
  HSECTION s = OpenTolResults(kIstdSample);
  STRUCT_RESULTS_HEADER h;
  ASSERT_TRUE(ReadTolResults(s, &h));
  EXPECT_EQ(MarkIdentifiedPeaks(s, &h), 2);
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kIstdSample);
  STRUCT_RESULTS_HEADER back;
  const std::vector<STRUCT_RESULT_STEP> steps = Steps(&back);
  std::vector<int32_t> kinds;
  // From step 3 on are the five peaks in written order; only the third and fourth, at 6.01 and
  // 7.97, change kind.
  for (size_t i = 3; i < steps.size(); ++i) kinds.push_back(int32_t(steps[i].kind));
  EXPECT_EQ(kinds, (std::vector<int32_t>{3, 3, 5, 5, 3}));
  // The header counts are rewritten: two duplicates, three peaks left as TIC, and no unknown,
  // since the one unknown became a duplicate.
  EXPECT_EQ(+back.countDuplicate, 2);
  EXPECT_EQ(+back.countTIC, 3);
  EXPECT_EQ(+back.countUnknown, 0);
  // The standard's duplicate carries its marks.
  EXPECT_NE(steps[5].resultFlags & 0x80u, 0u);
  EXPECT_EQ(steps[5].flags & 0x100, 0x100);
  EXPECT_EQ(steps[6].resultFlags & 0x80u, 0u);
}

// With the nearest standard (kind 0), an unknown's amount is its area divided by the standard's
// area per unit amount, then scaled unless it is flagged "S". With a fixed factor (kind 2), it is
// area times the scale divided by the factor.
TEST_F(InternalStandardsTest, UnknownAmountsByTheNearestStandardOrAFixedFactor) {
  // The scale becomes 2 / 4 = 0.5 for every scaled amount below.
  Put<float>(OPTIONS_SCALE_NUMERATOR, 2.0f);
  Put<float>(OPTIONS_SCALE_DENOMINATOR, 4.0f);
  STRUCT_RESULT_STEP withS = PeakStep(9.0f, 3000, 300);
  std::snprintf(withS.flagText, sizeof withS.flagText, "%s", "S");
  // A single compound step comes first, so the peaks are steps 1 to 3.
  WriteResults({PeakStep(4.0f, 1, 1, RESULT_KIND_IDENTIFIED)},
               {PeakStep(4.5f, 2000, 200), withS, PeakStep(20.0f, 500, 50)});
  STRUCT_ACTIVE_IS_TABLE table;
  std::memset(&table, 0, sizeof table);
  table.count = 2;
  // Entries are set in declared field order; the expected amounts show that 10 is the standard's
  // amount and 1000 its area, so 1000 / 10 = 100 area per unit.
  table.entries[0] = {4.0f, 10.0f, 100.0f, 1000.0f, "ng", 1, 1, 0};
  table.entries[1] = {10.0f, 20.0f, 50.0f, 4000.0f, "ug", 2, 2, 'U'};
  STRUCT_DH_GLOBAL_PARAMS g;
  InitGlobalParams(&g);
  g.unknownQuantKind = 0;
  ASSERT_TRUE(QuantitateUnknownPeaks(kIstdSample, &g, &table, options_));
  std::vector<STRUCT_RESULT_STEP> steps = Steps();
  // 2000 / (1000 / 10) x 2 / 4; 3000 / (4000 / 20) unscaled ("S"); 500 / 200 x 0.5.
  EXPECT_FLOAT_EQ(+steps[1].amount, 10.0f);
  EXPECT_STREQ(steps[1].units, "ng");
  EXPECT_EQ(+steps[1].standardNumber, 1);
  EXPECT_FLOAT_EQ(+steps[2].amount, 15.0f);
  EXPECT_EQ(steps[2].peakFlag, 'U');
  EXPECT_FLOAT_EQ(+steps[3].amount, 1.25f);
  EXPECT_FLOAT_EQ(+steps[3].standardAmount, 20.0f);

  // A factor of 0 or below gives no amount: the peak is marked as not
  // quantitated (D), its amount "not to be used".
  struct Case {
    double factor;
    float amount;
    const char* units;
  } cases[] = {{1.0, 1000.0f, "Counts"}, {4.0, 250.0f, ""}, {0.0, -1.0f, ""}, {-2.0, -1.0f, ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.factor);
    // Each case writes the results anew with only a peak, so step 0 is the peak and no earlier
    // amount remains on it.
    WriteResults({}, {PeakStep(4.5f, 2000, 200)});
    g.unknownQuantKind = 2;
    g.unknownResponseFactor = k.factor;
    ASSERT_TRUE(QuantitateUnknownPeaks(kIstdSample, &g, &table, options_));
    steps = Steps();
    EXPECT_FLOAT_EQ(+steps[0].amount, k.amount);
    EXPECT_STREQ(steps[0].units, k.units);
    EXPECT_EQ(+steps[0].rawResults, k.amount < 0 ? 1 : 0);
    EXPECT_EQ(std::string(steps[0].flagText).find('D') != std::string::npos, k.amount < 0);
  }
  // A data file that is not there makes the call fail.
  EXPECT_FALSE(QuantitateUnknownPeaks("C:\\Data\\NONE.KMS", &g, &table, options_));
  // A standard without an amount gives no amount, nor does a divisor of 0,
  // except to the standard's own peak ("S"), which takes no divisor.
  WriteResults({}, {PeakStep(4.5f, 2000, 200)});
  // Only the standard at 4.0 is left, and it now serves both peaks below.
  table.count = 1;
  table.entries[0].amount = 0;
  g.unknownQuantKind = 0;
  ASSERT_TRUE(QuantitateUnknownPeaks(kIstdSample, &g, &table, options_));
  EXPECT_FLOAT_EQ(+Steps()[0].amount, -1.0f);
  EXPECT_EQ(+Steps()[0].rawResults, 1);
  table.entries[0].amount = 10.0f;
  Put<float>(OPTIONS_SCALE_DENOMINATOR, 0.0f);
  WriteResults({}, {PeakStep(4.5f, 2000, 200), withS});
  ASSERT_TRUE(QuantitateUnknownPeaks(kIstdSample, &g, &table, options_));
  EXPECT_FLOAT_EQ(+Steps()[0].amount, -1.0f);
  EXPECT_FLOAT_EQ(+Steps()[1].amount, 30.0f);  // 3000 / (1000 / 10), unscaled
}

// PercentOfTotalUnknowns turns the peaks' amounts into percents of their total: 3 and 1 of 4 give
// 75 and 25. CompoundRRTAndPercent does the same for a (30) and b (10) of 40, leaving the raw
// compound out of the total at 60, and sets relative times from the block's 2.0 and the reference
// 6.0.
TEST_F(InternalStandardsTest, PercentsAndRelativeTimes) {
  STRUCT_RESULT_STEP a = PeakStep(6.0f, 1, 1, RESULT_KIND_IDENTIFIED);
  a.amount = 30;
  STRUCT_RESULT_STEP b = PeakStep(8.0f, 1, 1, RESULT_KIND_FAILED);
  b.amount = 10;
  STRUCT_RESULT_STEP raw = PeakStep(9.0f, 1, 1, RESULT_KIND_IDENTIFIED);
  raw.amount = 60, raw.rawResults = 1;
  STRUCT_RESULT_STEP missing = PeakStep(10.0f, 1, 1, RESULT_KIND_MISSING);
  missing.relativeRetentionTime = -1;
  STRUCT_RESULT_STEP p1 = PeakStep(11.0f, 1, 1), p2 = PeakStep(12.0f, 1, 1);
  p1.amount = 3, p2.amount = 1;
  // Compounds a, b, raw and missing are steps 0 to 3; p1 and p2 are steps 4 and 5.
  WriteResults({a, b, raw, missing}, {p1, p2});
  ASSERT_TRUE(PercentOfTotalUnknowns(kIstdSample));
  DH_QUANT_BLOCK block;
  std::memset(&block, 0, sizeof block);
  block.rrtReferenceTime = 2.0f;
  block.integration356 = 1;
  // The peaks' percents are taken first; the compound call is expected to leave them at 75 and 25.
  ASSERT_TRUE(CompoundRRTAndPercent(kIstdSample, &block, 6.0f));
  const std::vector<STRUCT_RESULT_STEP> steps = Steps();
  EXPECT_FLOAT_EQ(+steps[0].amount, 75.0f);
  EXPECT_FLOAT_EQ(+steps[1].amount, 25.0f);
  EXPECT_FLOAT_EQ(+steps[2].amount, 60.0f);  // raw results keep their size
  EXPECT_STREQ(steps[0].units, "%");
  EXPECT_FLOAT_EQ(+steps[4].amount, 75.0f);
  EXPECT_FLOAT_EQ(+steps[5].amount, 25.0f);
  EXPECT_FLOAT_EQ(+steps[1].relativeRetentionTime, 1.5f);   // (8 - 2) / (6 - 2)
  EXPECT_FLOAT_EQ(+steps[3].relativeRetentionTime, 0.0f);   // missing: a negative one becomes 0
  // A reference at the dead time gives no relative times.
  ASSERT_TRUE(CompoundRRTAndPercent(kIstdSample, &block, 2.0f));
  EXPECT_TRUE(std::isfinite(Steps()[1].relativeRetentionTime));
}

// Amounts, percents, relative times and duplicates written back over the
// steps under a failed read of one: every step as the failure-free call
// leaves it, or the call fails with the results as they were; never some
// steps changed and the rest left. Each try changes a copy the readers
// have not seen.
TEST_F(InternalStandardsTest, StepsChangedWholeOrNotAtAllUnderAFailedRead) {
  STRUCT_RESULT_STEP a = PeakStep(6.0f, 1, 1, RESULT_KIND_IDENTIFIED);
  a.amount = 30;
  a.width = 6.0f;
  STRUCT_RESULT_STEP b = PeakStep(8.0f, 1, 1, RESULT_KIND_FAILED);
  b.amount = 10;
  STRUCT_RESULT_STEP p1 = PeakStep(6.01f, 2000, 200), p2 = PeakStep(11.0f, 500, 50), p3 = PeakStep(12.0f, 100, 10);
  p1.amount = 3, p2.amount = 1, p3.amount = 2;
  WriteResults({a, b}, {p1, p2, p3});
  // The results section's bytes before any call, which every failed try must leave as they are.
  const std::vector<uint8_t> original = SectionBytes(kIstdSample, RESULTS_SECTION);
  STRUCT_ACTIVE_IS_TABLE table;
  std::memset(&table, 0, sizeof table);
  table.count = 1;
  // One standard at 6.0 with amount 10 and area 1000 gives the unknown peaks amounts to write.
  table.entries[0] = {6.0f, 10.0f, 100.0f, 1000.0f, "ng", 1, 2, 0};
  STRUCT_DH_GLOBAL_PARAMS g;
  InitGlobalParams(&g);
  g.unknownQuantKind = 0;
  DH_QUANT_BLOCK block;
  std::memset(&block, 0, sizeof block);
  block.rrtReferenceTime = 2.0f;
  block.integration356 = 1;
  struct Case {
    const char* what;
    std::function<bool(const char*)> call;  // false: it said it failed
  } cases[] = {
      {"unknown amounts", [&](const char* f) { return QuantitateUnknownPeaks(f, &g, &table, options_) != FALSE; }},
      {"percent of the unknowns", [](const char* f) { return PercentOfTotalUnknowns(f) != FALSE; }},
      {"relative times and percents", [&](const char* f) { return CompoundRRTAndPercent(f, &block, 6.0f) != FALSE; }},
      {"duplicates", [](const char* f) {
         // The duplicates case claims the file, then closes the section on success or abandons it
         // on any failure, and releases the claim; it reports done only when the close succeeds.
         if (!ClaimFileChange(f)) return false;
         HSECTION s = OpenTolResults(f);
         STRUCT_RESULTS_HEADER h;
         bool done = false;
         if (s && ReadTolResults(s, &h) && MarkIdentifiedPeaks(s, &h) >= 0) {
           done = CloseSection(s) != FALSE;
         } else if (s) {
           AbandonSection(s);
         }
         ReleaseFileChange(f);
         return done;
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string copy;
    bool lastFailed = false, haveWhole = false;
    std::vector<uint8_t> whole;
    int tries = 0;
    // Judges the copy from the try just made. After a failure, its section must equal original.
    // The first success sets whole, which must differ from original, and every later success must
    // equal it.
    const auto check = [&] {
      // Before the first try no copy exists yet.
      if (copy.empty()) return;
      const std::vector<uint8_t> now = SectionBytes(copy.c_str(), RESULTS_SECTION);
      if (lastFailed) {
        EXPECT_TRUE(now == original) << "a failed call changed the steps";
      } else if (!haveWhole) {
        whole = now, haveWhole = true;
        EXPECT_FALSE(whole == original);
      } else {
        EXPECT_TRUE(now == whole) << "less than the whole, given as the whole";
      }
    };
    // Runs before each try: it checks the previous copy, then makes a new one from the untouched
    // sample, named by case index and try number, such as istd0-1.kms for the first try of the
    // first case.
    const auto fresh = [&] {
      check();
      copy = "C:\\Data\\istd" + std::to_string(&c - cases) + "-" + std::to_string(++tries) + ".kms";
      // TRUE makes CopyFileA fail when the name exists, so no try runs on a file that an earlier
      // try changed.
      ASSERT_TRUE(CopyFileA(kIstdSample, copy.c_str(), TRUE));
    };
    testing_support::EveryReadFails([&] {
      lastFailed = !c.call(copy.c_str());
      return testing_support::ReadTry{lastFailed, lastFailed ? "" : "done"};
    }, {1, 4096, 65536}, fresh);
    // The last try's copy is checked here, since fresh checks a copy only before the next try.
    check();
  }
}

// The table is written twice. First all three compounds use a standard and none is locked. Then
// the group-1 analyte is locked and no longer uses a standard, and the group-2 analyte gets a
// second coefficient of 0.5.
TEST_F(InternalStandardsTest, CalibrationTestsOverACompoundTable) {
  // Standard (group 1), its analyte, an analyte of group 2.
  STRUCT_DH_COMPOUND r[3];
  std::memset(r, 0, sizeof r);
  for (auto& c : r) c.usesInternalStandard = 1;
  r[0].flags = quant::kFlagStandard, r[0].internalStandard = 1;
  r[1].internalStandard = 1;
  r[2].internalStandard = 2;
  // Each call makes the compound table anew from r, so checks made after a change to r see the new
  // records.
  auto table = [&]() {
    HDHTABLE t = CreateCompoundTable(kIstdMethod, 0x17, 1, "1");
    for (auto& c : r) EXPECT_TRUE(AppendDHRecord(t, &c));
    return t;
  };
  // The method file is made before any compound table is put into it.
  ASSERT_TRUE(CreateSectionFileAtPath(kIstdMethod, 666, 0, 1));
  HDHTABLE t = table();
  EXPECT_TRUE(MORVEX_IsCalibrated(t, 0, -1));
  EXPECT_FALSE(MORVEX_IsCalibrated(t, 0, 2));
  EXPECT_FALSE(MORVEX_IsLockedCaliData(t, 0, -1));
  EXPECT_FALSE(MORVEX_IsInactive(t, 0, -1));
  EXPECT_FALSE(MORVEX_IsLockedCaliData(t, 0, 2));
  FreeDHRecordSet(t);
  r[1].flags = DH_COMPOUND_CALIBRATION_LOCKED;
  r[1].usesInternalStandard = 0;
  r[2].coefficients[1] = 0.5f;
  t = table();
  EXPECT_TRUE(MORVEX_IsCalibrated(t, 2, 2));
  EXPECT_FALSE(MORVEX_IsCalibrated(t, 0, 1));
  EXPECT_TRUE(MORVEX_IsLockedCaliData(t, 0, 0));  // through its analyte
  EXPECT_TRUE(MORVEX_IsInactive(t, 0, 0));
  EXPECT_FALSE(MORVEX_IsLockedCaliData(t, 2, 2));
  FreeDHRecordSet(t);
}

// Each case starts from type 3, raw 0 and no flag word. Too few levels in the analyte or its
// standard, or no standard found, give type 1 with raw results, the first two also flag word
// 0x10000; a compound flagged as a standard keeps type 3 whatever standardFound says.
TEST_F(InternalStandardsTest, TooFewLevelsReportRawResults) {
  struct Case {
    const char* what;
    uint16_t flags;
    int32_t levels;
    BOOL standardFound;
    int32_t standardLevels;
    int16_t type, raw;
    uint32_t flagWord;
    const char* note;
  } cases[] = {
      {"enough levels", 0, 3, TRUE, 3, 3, 0, 0, nullptr},
      {"too few levels", 0, 2, TRUE, 3, 1, 1, 0x10000, "   Benzene specifies fewer than 3 levels. Reporting raw results."},
      {"standard has too few", 0, 3, TRUE, 2, 1, 1, 0x10000,
       "   Istd for Benzene specifies fewer than 3 levels. Reporting raw results."},
      {"no standard", 0, 3, FALSE, 0, 1, 1, 0, "   Istd for Benzene not Active or no Istd. Reporting raw results."},
      {"a standard itself", quant::kFlagStandard, 3, FALSE, 0, 3, 0, 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Logs are cleared so each case starts with none from the case before.
    win::script::ResetLogs();
    int16_t type = 3, raw = 0;
    uint32_t flagWord = 0;
    CheckAnalyteLevels(nullptr, "Benzene", k.flags, k.levels, 2, k.standardFound, k.standardLevels, &type, &raw,
                       &flagWord);
    EXPECT_EQ(type, k.type);
    EXPECT_EQ(raw, k.raw);
    EXPECT_EQ(flagWord, k.flagWord);
  }
}

// Analyte responses are 0.2 + 0.3 x amount: 0.5, 1.7 and 3.2 at 1, 5 and 10. A straight-line fit
// gives intercept 0.2 and slope 0.3, which the call writes into record 1, the analyte.
TEST_F(InternalStandardsTest, AnInactiveAnalyteIsRecalibratedThroughTheFit) {
  ASSERT_TRUE(CreateSectionFileAtPath(kIstdMethod, 666, 0, 1));
  STRUCT_DH_COMPOUND standard, analyte;
  std::memset(&standard, 0, sizeof standard);
  std::memset(&analyte, 0, sizeof analyte);
  // Only the standard uses an internal standard; the zeroed analyte does not.
  standard.usesInternalStandard = 1;
  standard.flags = quant::kFlagStandard;
  analyte.calibrationLevelCount = 3;
  const double amounts[3] = {1, 5, 10};
  for (int l = 0; l < 3; ++l) {
    analyte.levels[l].count = 1;
    analyte.levels[l].amount = float(amounts[l]);
    analyte.levels[l].responses[0] = float(0.2 + 0.3 * amounts[l]);
  }
  HDHTABLE t = CreateCompoundTable(kIstdMethod, 0x17, 1, "1");
  EXPECT_TRUE(AppendDHRecord(t, &standard));
  EXPECT_TRUE(AppendDHRecord(t, &analyte));
  FreeDHRecordSet(t);
  DH_QUANT_BLOCK block;
  std::memset(&block, 0, sizeof block);
  block.calculationType = 3;
  // With sample type 1 and level 1 the call recalibrates; sample type 2 below makes it refuse.
  Put<int16_t>(OPTIONS_SAMPLE_TYPE, 1);
  Put<int16_t>(OPTIONS_LEVEL, 1);
  ASSERT_TRUE(RecalibrateInactiveAnalyte(kIstdMethod, 0x17, 1, "1", 1, &analyte, &standard, &block, options_, 0, 0));
  t = OpenCompoundTable(kIstdMethod, 0x17, 1, "1");
  STRUCT_DH_COMPOUND back;
  ASSERT_TRUE(GetDHRecord(t, 1, &back));
  FreeDHRecordSet(t);
  EXPECT_NEAR(+back.coefficients[0], 0.2, 1e-4);
  EXPECT_NEAR(+back.coefficients[1], 0.3, 1e-5);
  // Not on analysis samples, nor for a locked or raw compound.
  Put<int16_t>(OPTIONS_SAMPLE_TYPE, 2);
  // The record written by the first call stays; these calls are expected only to return FALSE.
  EXPECT_FALSE(RecalibrateInactiveAnalyte(kIstdMethod, 0x17, 1, "1", 1, &analyte, &standard, &block, options_, 0, 0));
  Put<int16_t>(OPTIONS_SAMPLE_TYPE, 1);
  EXPECT_FALSE(RecalibrateInactiveAnalyte(kIstdMethod, 0x17, 1, "1", 1, &analyte, &standard, &block, options_, 1, 0));
  analyte.flags = DH_COMPOUND_CALIBRATION_LOCKED;
  EXPECT_FALSE(RecalibrateInactiveAnalyte(kIstdMethod, 0x17, 1, "1", 1, &analyte, &standard, &block, options_, 0, 0));
}

}  // namespace
