// Unknown-peak filters (which steps each marks) and the compaction of the
// results, qualifier and TIC sections.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "holbrin/holbrin.h"
#include "quant/result_compaction.h"
#include "quant_test_support.h"
#include "testing/read_failure_sweep.h"

namespace {

using namespace quant_test;

// The source file of each compaction here: Write stores the steps in it, then CompactResults or
// CompactAllSections moves the kept ones into kData.
constexpr char kCache[] = "C:\\Data\\CACHE.KMS";

// Builds one step whose amount and area both equal value, so Marked and the order checks can tell
// steps apart by amount alone. Height is value / 10 and the retention time is 5 + value / 100, so
// value 50 gives 5.5, with start 5.48 and end 5.52. ticIndex starts at -1, and the tests that link
// TIC records set it afterwards.
STRUCT_RESULT_STEP Step(int32_t kind, float value, uint16_t flags = 0, int32_t number = -1) {
  STRUCT_RESULT_STEP s;
  // Zeroing first leaves every field not set below, and the padding, at zero, so the bytes Write
  // stores depend only on the arguments.
  std::memset(&s, 0, sizeof s);
  s.kind = kind;
  s.amount = value;
  s.area = value;
  s.height = value / 10;
  s.flags = flags;
  s.compoundNumber = number;
  s.retentionTime = 5.0f + value / 100.0f;
  s.startTime = s.retentionTime - 0.02f;
  s.endTime = s.retentionTime + 0.02f;
  s.ticIndex = -1;
  // For value 1000 the name reads "step 1000"; snprintf cuts it to the field and always ends it
  // with a zero.
  std::snprintf(s.name, sizeof s.name, "step %g", double(value));
  return s;
}

// Two compound steps, then peaks of values 100, 80 (a duplicate), 50, 10,
// 5 and a standard's peak of value 1.
std::vector<STRUCT_RESULT_STEP> Sample() {
  // Only the two compound steps carry numbers (1 and 2); every peak keeps -1. The 0x100 flag sits
  // on compound 1 and on the peak of value 1.
  return {Step(RESULT_KIND_IDENTIFIED, 1000, 0x100, 1), Step(RESULT_KIND_IDENTIFIED, 300, 0, 2),
          Step(RESULT_KIND_UNKNOWN, 100),  Step(RESULT_KIND_DUPLICATE, 80), Step(RESULT_KIND_UNKNOWN, 50),
          Step(RESULT_KIND_TIC, 10),      Step(RESULT_KIND_UNKNOWN, 5),    Step(RESULT_KIND_UNKNOWN, 1, 0x100)};
}

// Adds a C:\TEMP folder to EngineTest, and one test checks that the folder is empty after a
// refused compaction.
class ResultCompactionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // std::filesystem::is_empty throws for a path that does not exist, so the folder must be there
    // before any test looks at it.
    std::filesystem::create_directories(win::paths::ToHost("C:\\TEMP"));
  }
  // Stores steps as a whole results section. The file is made when it is missing, and the section
  // is created under the file's claim. The header's per-kind counts are summed from the steps, and
  // each step is then written at its own index.
  static void Write(const char* file, const std::vector<STRUCT_RESULT_STEP>& steps) {
    if (!FileExists(file)) {
      ASSERT_TRUE(CreateSectionFileAtPath(file, 777, 0, 1));
    }
    // The claim lasts to the end of the function, past CloseSection, because a section closed
    // outside its file's claim is refused with ERROR_NOT_LOCKED and stores nothing.
    const orvik::FileClaim writing(file);  // as another program writes
    ASSERT_TRUE(writing.held());
    HSECTION s = CreateTolResults(file, 0);
    ASSERT_NE(s, nullptr);
    STRUCT_RESULTS_HEADER h;
    std::memset(&h, 0, sizeof h);
    h.version = RESULTS_FORMAT_VERSION;
    h.responseBasis = 1;
    // Counting by kind % RESULT_KIND_REMOVED puts a step already marked as removed under its own
    // kind, so RESULT_KIND_TIC + RESULT_KIND_REMOVED counts as a TIC step.
    for (const auto& st : steps) AddResultKindCount(&h, st.kind % RESULT_KIND_REMOVED, 1);
    ASSERT_TRUE(WriteTolResults(s, &h));
    for (size_t i = 0; i < steps.size(); ++i) ASSERT_TRUE(WriteTolResultStep(s, uint16_t(i), &steps[i]));
    EXPECT_TRUE(CloseSection(s));
  }
  // Returns the steps in index order from a read-only open. When the section cannot be opened, the
  // vector is empty and h is left as it was.
  static std::vector<STRUCT_RESULT_STEP> Read(const char* file, STRUCT_RESULTS_HEADER* h) {
    std::vector<STRUCT_RESULT_STEP> out;
    HSECTION s = OpenTolResultsReadOnly(file);
    if (!s) return out;
    ReadTolResults(s, h);
    for (int32_t i = 0; i < CountTolResultSteps(s); ++i) {
      STRUCT_RESULT_STEP st;
      ReadTolResultStep(s, uint16_t(i), &st);
      out.push_back(st);
    }
    CloseReadSection(s);
    return out;
  }
  // Values of the steps a filter marked.
  static std::set<float> Marked(const std::vector<STRUCT_RESULT_STEP>& steps) {
    std::set<float> out;
    // Kinds at or past RESULT_KIND_REMOVED are the marked ones. Using a set means the comparison
    // with a case's expected values ignores order.
    for (const auto& s : steps)
      if (s.kind >= RESULT_KIND_REMOVED) out.insert(+s.amount);
    return out;
  }
};

// Each case rewrites Sample into kData, applies one filter under the file's claim and compares the
// amounts of the marked steps. For "largest 2", the peaks 100 and 80 stay as the two largest, the
// standard's peak of 1 also stays, and 50, 10 and 5 are marked.
TEST_F(ResultCompactionTest, EachFilterMarksItsSteps) {
  struct Case {
    const char* name;
    int32_t kind;
    int16_t threshold;  // tenths of a percent, thousandths, or N
    bool removeIdentified, byStandards;
    std::set<float> marked;
  };
  const Case cases[] = {
      {"10 % of the largest", UNKNOWN_FILTER_PERCENT, 100, false, true, {10, 5}},
      {"10 % and duplicates", UNKNOWN_FILTER_PERCENT, 100, true, true, {80, 10, 5}},
      {"10 %, standards not needed", UNKNOWN_FILTER_PERCENT, 100, false, false, {10, 5, 1}},
      {"largest 2", UNKNOWN_FILTER_LARGEST_N, 2, false, true, {50, 10, 5}},
      {"largest 2 without duplicates", UNKNOWN_FILTER_LARGEST_N, 2, true, true, {80, 10, 5}},
      {"largest 20: threshold 0", UNKNOWN_FILTER_LARGEST_N, 20, false, true, {}},
      {"largest 20 and duplicates", UNKNOWN_FILTER_LARGEST_N, 20, true, true, {80}},
      {"5 % of the nearest standard", UNKNOWN_FILTER_NEAREST_IS, 50, false, true, {10, 5}},
      {"identified only, kept", 0, 0, false, true, {}},
      {"identified only", 0, 0, true, true, {80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Write finds kData already there and only replaces its results, so each case starts from the
    // unmarked Sample rather than from the previous case's marks.
    Write(kData, Sample());
    STRUCT_DH_GLOBAL_PARAMS g;
    InitGlobalParams(&g);
    g.unknownFilterKind = c.kind;
    // One value fills all three threshold fields, so whichever field the chosen filter kind reads
    // holds the case's threshold.
    g.filterPercentTenths = g.filterIsThousandths = g.filterLargestCount = c.threshold;
    g.removeIdentifiedUnknowns = c.removeIdentified;
    // Setting byStandards to false gives 2, and that case is the only one that also marks the
    // standard's peak of value 1.
    g.unknownQuantKind = c.byStandards ? 0 : 2;
    // The table holds one standard: compound 1, with area 1000 and height 100. For "5 % of the
    // nearest standard", 50 thousandths of that area is 50, and the case expects only 10 and 5 to
    // be marked.
    STRUCT_ACTIVE_IS_TABLE table;
    std::memset(&table, 0, sizeof table);
    table.count = 1;
    table.entries[0].area = 1000;
    table.entries[0].height = 100;
    table.entries[0].compoundNumber = 1;
    table.entries[0].retentionTime = 5.5f;
    // The claim is taken before the writable open and released only after CloseSection, which is
    // the order that lets the close store.
    ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
    HSECTION s = OpenTolResults(kData);
    ASSERT_NE(s, nullptr);
    STRUCT_RESULTS_HEADER h;
    ASSERT_TRUE(ReadTolResults(s, &h));
    // The filter returns how many steps it marked, so the count must equal the size of the
    // expected set.
    EXPECT_EQ(ApplyUnknownPeakFilter(s, &h, &g, &table), int32_t(c.marked.size()));
    EXPECT_TRUE(CloseSection(s));
    ReleaseFileChange(kData);
    // Reading back after the release checks what the file stored, not what the open section held.
    const auto steps = Read(kData, &h);
    EXPECT_EQ(Marked(steps), c.marked);
    // Compound steps are never marked; a peak dropped for its standard names it.
    EXPECT_LT(+steps[0].kind, RESULT_KIND_REMOVED);
    EXPECT_LT(+steps[1].kind, RESULT_KIND_REMOVED);
    // For the nearest-standard filter, every marked step names standard 1, the compound number of
    // the table's only entry.
    if (c.kind == UNKNOWN_FILTER_NEAREST_IS)
      for (const auto& st : steps)
        if (st.kind >= RESULT_KIND_REMOVED) {
          EXPECT_EQ(+st.standardNumber, 1);
        }
  }
}

// The standard's own peak goes only when no other unknown peak is left.
TEST_F(ResultCompactionTest, AStandardsPeakStaysWhileUnknownsRemain) {
  Write(kData, {Step(RESULT_KIND_IDENTIFIED, 1000, 0x100, 1), Step(RESULT_KIND_DUPLICATE, 1, 0x100)});
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = OpenTolResults(kData);
  STRUCT_RESULTS_HEADER h;
  ASSERT_TRUE(ReadTolResults(s, &h));
  EXPECT_EQ(FilterIdentifiedUnknowns(s, &h, TRUE, TRUE), 1);
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  Write(kData, {Step(RESULT_KIND_IDENTIFIED, 1000, 0x100, 1), Step(RESULT_KIND_UNKNOWN, 50),
                Step(RESULT_KIND_DUPLICATE, 1, 0x100)});
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  s = OpenTolResults(kData);
  ASSERT_TRUE(ReadTolResults(s, &h));
  EXPECT_EQ(FilterIdentifiedUnknowns(s, &h, TRUE, TRUE), 0);
  // The first call marked nothing, so the second call sees the same unmarked steps on the same
  // open section.
  EXPECT_EQ(FilterIdentifiedUnknowns(s, &h, TRUE, FALSE), 1);
  EXPECT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
}

// Of the eight Sample steps, compound 300 and peak 50 are dropped, leaving six in their old order.
// The header counts are those of the kept steps: compound 1000, unknowns 100, 5 and 1, duplicate
// 80 and TIC 10.
TEST_F(ResultCompactionTest, CompactionKeepsOrderAndCountsAndLinksTICRecords) {
  std::vector<STRUCT_RESULT_STEP> steps = Sample();
  steps[1].kind += RESULT_KIND_REMOVED;  // a compound dropped
  steps[4].kind += RESULT_KIND_REMOVED;  // the peak of value 50
  // Peaks of values 100, 50 and 10 have TIC records, in order.
  steps[2].ticIndex = 0;
  steps[4].ticIndex = 1;
  steps[5].ticIndex = 2;
  Write(kCache, steps);
  // A fresh data file receives the compaction, and the TIC records go into it while the steps stay
  // in kCache.
  NewDataFile();
  // The first arguments, 2, 4 and 5, are the cache positions of the peaks of 100, 50 and 10 that
  // these records belong to.
  const std::vector<uint8_t> a = PeakBytes(2, {{"Alpha", 1, {{41, 999}}}});
  const std::vector<uint8_t> b = PeakBytes(4, {{"Beta", 2, {{43, 500}}}});
  const std::vector<uint8_t> c = PeakBytes(5, {{"Gamma", 3, {{57, 999}, {71, 300}}}});
  std::vector<uint8_t> tics = a;
  tics.insert(tics.end(), b.begin(), b.end());
  tics.insert(tics.end(), c.begin(), c.end());
  Put(TICS_SECTION, tics);
  // In each test here, the third argument equals the number of compound steps at the head of the
  // cache. Passing nullptr means no standards table is given.
  ASSERT_TRUE(CompactResults(kData, kCache, 2, nullptr));
  STRUCT_RESULTS_HEADER h;
  const auto out = Read(kData, &h);
  ASSERT_EQ(out.size(), 6u);
  const float order[] = {1000, 100, 80, 10, 5, 1};
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(+out[i].amount, order[i]) << i;
  EXPECT_EQ(+h.countIdentified, 1);
  EXPECT_EQ(+h.countUnknown, 3);
  EXPECT_EQ(+h.countDuplicate, 1);
  EXPECT_EQ(+h.countTIC, 1);
  // The kept compound gets stepIndex 0 and the first kept peak gets -1.
  EXPECT_EQ(+out[0].stepIndex, 0);
  EXPECT_EQ(+out[1].stepIndex, -1);
  // The peaks with TIC records take the records in order (the compaction
  // does not skip the record of a dropped peak: that is for the TIC pass).
  EXPECT_EQ(+out[1].ticPeakOffset, 0u);
  // The first hit starts right after the first record's peak head, at TIC_PEAK_HEAD_SIZE.
  EXPECT_EQ(+out[1].ticHitOffset, uint32_t(TIC_PEAK_HEAD_SIZE));
  // The peak of 10 is the second kept peak with a record, so it takes the second record, at
  // a.size(). That record is b, written for the dropped peak of 50, and it carries ticNumber 1.
  EXPECT_EQ(+out[3].ticPeakOffset, uint32_t(a.size()));
  EXPECT_EQ(+out[3].ticNumber, 1);
}

// Every step points at TIC record 3, yet the new data file has no TIC section. Compaction still
// makes an empty one and leaves every offset at zero.
TEST_F(ResultCompactionTest, WithoutTICRecordsAnEmptySectionIsMade) {
  std::vector<STRUCT_RESULT_STEP> steps = Sample();
  for (auto& s : steps) s.ticIndex = 3;
  Write(kCache, steps);
  NewDataFile();
  ASSERT_TRUE(CompactResults(kData, kCache, 2, nullptr));
  EXPECT_TRUE(SectionExists(kData, TICS_SECTION));
  EXPECT_TRUE(Bytes(TICS_SECTION).empty());
  STRUCT_RESULTS_HEADER h;
  for (const auto& s : Read(kData, &h)) {
    EXPECT_EQ(+s.ticPeakOffset, 0u);
    EXPECT_EQ(+s.ticHitOffset, 0u);
  }
}

// Compound 2 and the TIC peak of 50 are dropped in the cache. After CompactAllSections, only the
// qualifier and TIC records of the kept steps remain, and four steps are read back.
TEST_F(ResultCompactionTest, QualifiersAndTICRecordsFollowTheKeptSteps) {
  std::vector<STRUCT_RESULT_STEP> steps = {Step(RESULT_KIND_IDENTIFIED, 1000, 0, 1),
                                           Step(RESULT_KIND_MISSING + RESULT_KIND_REMOVED, 0, 0, 2),
                                           Step(RESULT_KIND_IDENTIFIED, 300, 0, 3), Step(RESULT_KIND_TIC, 100),
                                           Step(RESULT_KIND_TIC + RESULT_KIND_REMOVED, 50), Step(RESULT_KIND_TIC, 10)};
  steps[3].ticIndex = 0;
  steps[4].ticIndex = 1;
  steps[5].ticIndex = 2;
  Write(kCache, steps);
  NewDataFile();
  std::vector<uint8_t> qualifiers;
  for (int32_t n : {1, 2, 3}) {
    STRUCT_QUALIFIER_RECORD q;
    std::memset(&q, 0, sizeof q);
    q.compoundNumber = n;
    const auto* p = reinterpret_cast<const uint8_t*>(&q);
    qualifiers.insert(qualifiers.end(), p, p + sizeof q);
  }
  Put(QUALIFIERS_SECTION, qualifiers);
  std::vector<uint8_t> tics;
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    // The three records differ only in the hit's name, so the name shows which record survived.
    const auto p = PeakBytes(0, {{name, 1, {{41, 999}}}});
    tics.insert(tics.end(), p.begin(), p.end());
  }
  Put(TICS_SECTION, tics);
  ASSERT_TRUE(CompactAllSections(kData, kCache, 3));
  const std::vector<uint8_t> q = Bytes(QUALIFIERS_SECTION);
  // Compound 2's record went with its removed step, leaving the records of compounds 1 and 3.
  ASSERT_EQ(q.size(), 2u * QUALIFIER_RECORD_SIZE);
  int32_t second = 0;
  // The second record's first four bytes are read as its compound number.
  std::memcpy(&second, &q[QUALIFIER_RECORD_SIZE], 4);
  EXPECT_EQ(second, 3);
  HSECTION t = OpenTICDataReadOnly(kData);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(CountTICUnknowns(t), 2);
  // The second kept peak's first hit is "Gamma", so this pass skips Beta, the dropped peak's
  // record, which CompactResults alone keeps.
  STRUCT_TIC_HIT* hit = GetTICHitRecord(t, 1, 0);
  ASSERT_NE(hit, nullptr);
  EXPECT_STREQ(hit->compoundName, "Gamma");
  // Each record handed out by GetTICHitRecord or GetTICPeak is freed with its own free call.
  FreeTICHitRecord(hit);
  STRUCT_TIC_PEAK* peak = GetTICPeak(t, 1);
  ASSERT_NE(peak, nullptr);
  EXPECT_EQ(+peak->stepIndex, 3 + 1);  // the second kept peak after the three compound steps
  FreeTICPeak(peak);
  CloseReadSection(t);
  STRUCT_RESULTS_HEADER h;
  EXPECT_EQ(Read(kData, &h).size(), 4u);
}

// Qualifier records that do not pair with the compound steps cannot be
// compacted: the data file keeps them.
TEST_F(ResultCompactionTest, QualifiersOfAnotherCountAreKept) {
  Write(kCache, {Step(RESULT_KIND_IDENTIFIED, 1000, 0, 1), Step(RESULT_KIND_MISSING + RESULT_KIND_REMOVED, 0, 0, 2)});
  NewDataFile();
  const std::vector<uint8_t> one(QUALIFIER_RECORD_SIZE, 7);
  Put(QUALIFIERS_SECTION, one);
  EXPECT_FALSE(CompactQualifiers(kData, kCache, 2));
  EXPECT_EQ(Bytes(QUALIFIERS_SECTION), one);
  // C:\TEMP, made in SetUp, still being empty shows that the refused compaction left no file
  // there.
  EXPECT_EQ(std::filesystem::is_empty(win::paths::ToHost("C:\\TEMP")), true);
}

// The second standard's peak is dropped, so its table entry goes too. The first standard's peak
// keeps cache index 3, because only a step after it was removed, so the table ends with one entry,
// 1@3.
TEST_F(ResultCompactionTest, TheStandardsTableFollowsTheNewPeakIndexes) {
  std::vector<STRUCT_RESULT_STEP> steps = {Step(RESULT_KIND_IDENTIFIED, 1000, 0x100, 1),
                                           Step(RESULT_KIND_IDENTIFIED, 400, 0x100, 2), Step(RESULT_KIND_UNKNOWN, 20),
                                           Step(RESULT_KIND_UNKNOWN, 1000),  // the first standard's peak
                                           Step(RESULT_KIND_UNKNOWN + RESULT_KIND_REMOVED, 400)};  // the second's, dropped
  // Each standard's peak takes its compound's retention time: 15.0 for value 1000 and 9.0 for
  // value 400.
  steps[3].retentionTime = steps[0].retentionTime;
  steps[4].retentionTime = steps[1].retentionTime;
  Write(kCache, steps);
  NewDataFile();
  STRUCT_ACTIVE_IS_TABLE table;
  std::memset(&table, 0, sizeof table);
  table.count = 2;
  table.entries[0].compoundNumber = 1;
  table.entries[0].stepIndex = 3;
  table.entries[1].compoundNumber = 2;
  table.entries[1].stepIndex = 4;
  // The table is passed by pointer and rewritten in place.
  ASSERT_TRUE(CompactResults(kData, kCache, 2, &table));
  ASSERT_EQ(+table.count, 1);
  EXPECT_EQ(+table.entries[0].compoundNumber, 1);
  EXPECT_EQ(+table.entries[0].stepIndex, 3);
}

// The compacted results read back for the standards table under a failed
// read: the failure-free table, or the compaction fails with the caller's
// table as it was; never a standard dropped for a step not read. Each try
// compacts into files the readers have not seen.
TEST_F(ResultCompactionTest, TheStandardsTableIsWholeOrTheCompactionFailsUnderAFailedRead) {
  std::vector<STRUCT_RESULT_STEP> steps = {Step(RESULT_KIND_IDENTIFIED, 1000, 0x100, 1),
                                           Step(RESULT_KIND_IDENTIFIED, 400, 0x100, 2), Step(RESULT_KIND_UNKNOWN, 20),
                                           Step(RESULT_KIND_UNKNOWN, 1000), Step(RESULT_KIND_UNKNOWN, 400)};
  steps[3].retentionTime = steps[0].retentionTime;
  steps[4].retentionTime = steps[1].retentionTime;
  std::string data, cache;
  int tries = 0;
  // Called before each try. tries counts up first, so the first try uses try1.kms and cache1.kms,
  // and the next try uses try2.kms and cache2.kms.
  const auto fresh = [&] {
    ++tries;
    data = "C:\\Data\\try" + std::to_string(tries) + ".kms";
    cache = "C:\\Data\\cache" + std::to_string(tries) + ".kms";
    Write(cache.c_str(), steps);
    NewDataFile(data.c_str());
  };
  testing_support::EveryReadFails([&] {
    STRUCT_ACTIVE_IS_TABLE table;
    std::memset(&table, 0, sizeof table);
    table.count = 2;
    table.entries[0].compoundNumber = 1;
    table.entries[0].stepIndex = 3;
    table.entries[1].compoundNumber = 2;
    table.entries[1].stepIndex = 4;
    // This copy is taken before the call because a failed compaction must leave the table equal to
    // it byte for byte.
    const STRUCT_ACTIVE_IS_TABLE before = table;
    testing_support::ReadTry t;
    t.failed = !CompactResults(data.c_str(), cache.c_str(), 2, &table);
    if (t.failed) {
      EXPECT_EQ(std::memcmp(&table, &before, sizeof table), 0);
      return t;
    }
    // The output gives the count, then compoundNumber@stepIndex for each entry, e.g. "1 1@3" for
    // the table the earlier test ends with.
    t.output = std::to_string(int32_t{table.count});
    for (int32_t i = 0; i < table.count; ++i)
      t.output += " " + std::to_string(int32_t{table.entries[i].compoundNumber}) + "@" +
                  std::to_string(int32_t{table.entries[i].stepIndex});
    return t;
  }, {1, 4096, 65536}, fresh);
}

// Each filter under a failed read of a step: the steps marked as the
// failure-free filter marks them, or it fails (-1); never a threshold or a
// mark taken from the peaks it could read. Each try filters a copy the
// readers have not seen; a failed filter's results are not kept.
TEST_F(ResultCompactionTest, EachFilterMarksAllOrFailsUnderAFailedRead) {
  struct Case {
    const char* name;
    int32_t kind;
    int16_t threshold;
  } cases[] = {{"percent", UNKNOWN_FILTER_PERCENT, 100},
               {"nearest standard", UNKNOWN_FILTER_NEAREST_IS, 50},
               {"largest", UNKNOWN_FILTER_LARGEST_N, 2},
               {"identified", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STRUCT_DH_GLOBAL_PARAMS g;
    InitGlobalParams(&g);
    g.unknownFilterKind = c.kind;
    g.filterPercentTenths = g.filterIsThousandths = g.filterLargestCount = c.threshold;
    // Every case removes identified unknowns and uses unknownQuantKind 0, like the "standards
    // needed" cases of the first test.
    g.removeIdentifiedUnknowns = 1;
    g.unknownQuantKind = 0;
    STRUCT_ACTIVE_IS_TABLE table;
    std::memset(&table, 0, sizeof table);
    table.count = 1;
    table.entries[0].retentionTime = 5.0f;
    table.entries[0].area = 1000;
    table.entries[0].height = 100;
    table.entries[0].compoundNumber = 1;
    std::string copy;
    int tries = 0;
    const auto fresh = [&] {
      // The name joins the case's index in cases with the try count, so the third try of the
      // "largest" case uses filter2-3.kms.
      copy = "C:\\Data\\filter" + std::to_string(&c - cases) + "-" + std::to_string(++tries) + ".kms";
      Write(copy.c_str(), Sample());
    };
    testing_support::EveryReadFails([&] {
      testing_support::ReadTry t;
      // The claim is held through CloseSection and released when the lambda returns. When it
      // cannot be taken, s stays null and the try counts as failed.
      const orvik::FileClaim writing(copy.c_str());
      HSECTION s = writing.held() ? OpenTolResults(copy.c_str()) : nullptr;
      STRUCT_RESULTS_HEADER h;
      if (!s || !ReadTolResults(s, &h)) {
        // An open section whose header could not be read is abandoned rather than closed, so
        // nothing of it is stored.
        if (s) AbandonSection(s);
        return testing_support::ReadTry{true, ""};
      }
      const int32_t marked = ApplyUnknownPeakFilter(s, &h, &g, &table);
      if (marked < 0) {
        AbandonSection(s);
        return testing_support::ReadTry{true, ""};
      }
      // A close that fails also fails the try; otherwise the output is the number of marked steps.
      t.failed = !CloseSection(s);
      t.output = std::to_string(marked);
      return t;
    }, {1, 4096, 65536}, fresh);
  }
}

}  // namespace
