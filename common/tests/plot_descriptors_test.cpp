// Plot descriptors: the makers for data-file traces, method compounds,
// user traces and the whole set; copies; trace texts; combining scan
// functions; validity tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "common/plot_descriptors.h"
#include "descriptor_fixture.h"
#include "holbrin/holbrin.h"
#include "pomsel/pomsel.h"
#include "quorna/quorna.h"
#include "synthetic_work_file.h"
#include "testing/read_failure_sweep.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"

namespace {

// Full runs through all three segments, SIM through the second and third, and SIM2 only through
// the third. Function order within each segment differs (SIM comes first in the third), so the
// merged data-file traces must be matched by name and not by channel position. The validity test
// treats the first two numbers as each segment's start and end times.
std::vector<SyntheticSegment> ThreeSegments() {
  SyntheticFunction full{u"Full|scan 40-400", u"40.0-400.0"}, sim{u"SIM|91 92", u"91.0-92.0"},
      sim2{u"SIM2|105", u"105.0"};
  return {{1, 5, {full}}, {5, 10, {full, sim}}, {10, 15, {sim, sim2, full}}};
}

// One single-mass range (low equals high) with a 0.5 window. For example, Ion(91) covers just 91.
STRUCT_MASS_LIST Ion(double mass) {
  STRUCT_MASS_LIST m{};
  m.kind = MASS_LIST_RANGES;
  m.count = 1;
  m.ranges[0].low = m.ranges[0].high = mass;
  m.window = 0.5;
  return m;
}

// Each pair is appended as one listed entry in the order given, and count advances per pair. The
// values are narrowed to uint16_t.
STRUCT_CHAN_LIST Channels(std::initializer_list<std::pair<int, int>> ranges) {
  STRUCT_CHAN_LIST c{};
  c.kind = CHAN_LIST_LISTED;
  for (auto [lo, hi] : ranges) {
    c.entries[c.count].low = static_cast<uint16_t>(lo);
    c.entries[c.count++].high = static_cast<uint16_t>(hi);
  }
  return c;
}

// Expected texts are built through the same formatter the library uses, so the tests follow its
// number layout rather than hard-coding it.
std::string IonText(const STRUCT_MASS_LIST& m, int decimals = 1) {
  char text[512];
  FormatMassListText(text, &m, decimals);
  return text;
}

// Every test starts from a fresh three-segment work file. It is made after the base fixture's
// set-up and freed before the base tear-down.
class PlotDescriptors : public DescriptorTest {
 protected:
  void SetUp() override {
    DescriptorTest::SetUp();
    wf_ = MakeSyntheticWorkFile(ThreeSegments());
  }
  void TearDown() override {
    FreeSyntheticWorkFile(wf_);
    DescriptorTest::TearDown();
  }
  STRUCT_WORK_FILE* wf_ = nullptr;
};

// The TIC is built over merged channels and the ignore descriptor over ignored channels; both have
// fixed names.
TEST_F(PlotDescriptors, TicAndIgnoreDescriptors) {
  STRUCT_PLOT_DESCRIPTOR* tic = PD_CreateTICPD();
  STRUCT_PLOT_DESCRIPTOR* ignore = PD_CreateIgnorePD();
  ASSERT_TRUE(tic && ignore);
  EXPECT_EQ(+tic->kind, PD_KIND_TIC);
  EXPECT_STREQ(tic->name, "TIC");
  EXPECT_EQ(+tic->chanList.kind, uint32_t{CHAN_LIST_MERGED});
  EXPECT_EQ(+ignore->kind, PD_KIND_IGNORE);
  EXPECT_STREQ(ignore->name, "All Scan Descriptors");
  EXPECT_EQ(+ignore->chanList.kind, uint32_t{CHAN_LIST_IGNORED});
  // A descriptor holding no scan functions takes the 925-byte base size plus the slack.
  EXPECT_EQ(GetBlockSize(tic), 925u + PD_SLACK_BYTES);
  PD_FreePD(tic);
  PD_FreePD(ignore);
  EXPECT_STREQ(PD_GetDataTypeName(2), "Intensity of Base Peak");
  EXPECT_STREQ(PD_GetDataTypeName(3), "Base Peak Ion");
}

TEST_F(PlotDescriptors, CopyKeepsTheFormulaSizeAndNothingBeyond) {
  // The descriptor holds three scan-function entries, given as name, identity and segments.
  STRUCT_PLOT_DESCRIPTOR* pd = MakePD(PD_KIND_USER_PLOT, "three", {{"a", "A", "1"}, {"b", "B", "2"}, {"c", "C", "3"}});
  const uint32_t size = PlotDescriptorSize(pd);
  // The 925-byte base already holds entry 0: the method test reads entries[0] of a count-0
  // descriptor. So three entries add two 453-byte entries: 2*453 + 925 = 1831.
  EXPECT_EQ(size, 2 * 453u + 925u);
  // Bytes past the formula size (the block's slack) are not part of it.
  std::memset(reinterpret_cast<char*>(pd) + size, 0x5A, PD_SLACK_BYTES);
  // The copy must take only the formula size from the source. Its own slack comes back as zeros,
  // not the 0x5A filler written into the source's slack.
  STRUCT_PLOT_DESCRIPTOR* copy = PD_CopyPD(pd);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GetBlockSize(copy), size + PD_SLACK_BYTES);
  EXPECT_EQ(std::memcmp(copy, pd, size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy) + size, PD_SLACK_BYTES), std::string(PD_SLACK_BYTES, '\0'));
  EXPECT_EQ(PD_CopyPD(nullptr), nullptr);

  // pd and a new TIC go into the array and are freed with it. pd is not freed on its own
  // afterwards.
  STRUCT_PD_ARRAY* array = MakeArray(PD_KIND_USER_PLOT, {pd, PD_CreateTICPD()});
  STRUCT_PD_ARRAY* arrayCopy = PD_CopyPDArray(array);
  ASSERT_NE(arrayCopy, nullptr);
  EXPECT_EQ(+arrayCopy->kind, PD_KIND_USER_PLOT);
  ASSERT_EQ(+arrayCopy->count, 2);
  // The array copy is deep: a different pointer holding the same bytes.
  EXPECT_NE(+arrayCopy->pds[0], pd);
  EXPECT_EQ(std::memcmp(arrayCopy->pds[0], pd, size), 0);
  PD_FreePDArray(arrayCopy);
  PD_FreePDArray(array);
  PD_FreePD(copy);
}

// One trace per distinct scan-function name, listing the segments that hold it. The text before
// '|' names the trace, and the identity is the whole text with '|' read as a space.
TEST_F(PlotDescriptors, DataFileTracesFromMergedScanFunctions) {
  STRUCT_PD_ARRAY* a = PD_CreateDataFilePDs(wf_);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->kind, PD_KIND_DATA_FILE);
  std::vector<std::string> names;
  for (int i = 0; i < a->count; ++i) {
    names.push_back(a->pds[i]->name);
    EXPECT_EQ(+a->pds[i]->dataType, PD_TYPE_SCAN_FUNCTIONS);
    EXPECT_EQ(+a->pds[i]->scanFuns.count, 1);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Full (1,2,3)", "SIM (2,3)", "SIM2 (3)"}));
  EXPECT_STREQ(a->pds[1]->scanFuns.entries[0].identity, "SIM 91 92");
  PD_FreePDArray(a);
}

TEST_F(PlotDescriptors, DataFileTracesPerChannelWithoutNames) {
  // Functions with empty name and identity leave no name to merge by.
  SyntheticFunction plain{u"", u""};
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile({{1, 5, {plain, plain, plain}}});
  wf->sectioned = 0;  // no names to read: one entry per channel
  STRUCT_PD_ARRAY* a = PD_CreateDataFilePDs(wf);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(+a->count, 3);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    // Per-channel information names them by channel.
    EXPECT_EQ(std::string(a->pds[c]->name), "Chan: " + std::to_string(c + 1) + " (1)");
  }
  PD_FreePDArray(a);
  FreeSyntheticWorkFile(wf);
}

// allKind13 and kind13 both set give a set holding only the renamed TIC.
TEST_F(PlotDescriptors, AllSdsSegmentsGiveOnlyTheTic) {
  wf_->allKind13 = 1;
  wf_->kind13 = 1;
  STRUCT_ALL_PDS* all = PD_CreateAllPDs(wf_);
  ASSERT_NE(all, nullptr);
  ASSERT_NE(+all->tic, nullptr);
  EXPECT_STREQ(all->tic->name, "TIC  (all scans for SDS segments)");
  EXPECT_FALSE(all->ignore || all->dataFile || all->method || all->userPlots || all->userTraces);
  PD_FreeAllPDs(all);

  // With allKind13 cleared but kind13 still set, the TIC keeps its SDS name, and the ignore and
  // data-file arrays are made too.
  wf_->allKind13 = 0;
  all = PD_CreateAllPDs(wf_);
  ASSERT_NE(all, nullptr);
  EXPECT_STREQ(all->tic->name, "TIC  (all scans for SDS segments)");
  EXPECT_NE(+all->ignore, nullptr);
  EXPECT_NE(+all->dataFile, nullptr);
  STRUCT_ALL_PDS* copy = PD_CopyAllPDs(all);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(+copy->dataFile->count, all->dataFile->count);
  PD_FreeAllPDs(copy);
  PD_FreeAllPDs(all);
}

// The user plots a file holds and that cannot be read give no descriptors,
// never all of them without the user's. Each try reads a fresh copy.
TEST_F(PlotDescriptors, AllDescriptorsAreWholeOrNoneUnderAFailedRead) {
  // The file gets a section file and two saved user plots, so the user-plot array has something to
  // read.
  EnsureFolder(wf_->filePath);
  ASSERT_TRUE(CreateSectionFileAtPath(wf_->filePath, 1, 0, 0));
  for (const char* name : {"Mine", "Theirs"}) {
    STRUCT_PLOT_DESCRIPTOR* pd = MakePD(PD_KIND_USER_PLOT, name, {}, PD_TYPE_IONS);
    ASSERT_TRUE(PD_SaveUserPD_DataFile(wf_->filePath, pd));
    PD_FreePD(pd);
  }
  const std::string original = wf_->filePath;
  int tries = 0;
  // Each try works on its own new copy of the file, and wf_ is pointed at it. The size check keeps
  // the copied path and its terminator inside filePath.
  const auto fresh = [&] {
    const std::string copy = original + ".try" + std::to_string(++tries);
    ASSERT_TRUE(CopyFileA(original.c_str(), copy.c_str(), FALSE));
    ASSERT_LT(copy.size(), sizeof wf_->filePath);
    std::memcpy(wf_->filePath, copy.c_str(), copy.size() + 1);
  };
  // EveryReadFails runs the lambda under read failures at the byte limits given, calling fresh
  // before each try. It returns the failure-free output, which is then searched for both user
  // plots.
  const std::string whole = testing_support::EveryReadFails(
      [&] {
        STRUCT_ALL_PDS* all = PD_CreateAllPDs(wf_);
        // A null set is reported as a try with true and no text. A made set is reported by its
        // traces' names.
        if (!all) return testing_support::ReadTry{true, ""};
        testing_support::ReadTry t;
        // All four arrays are printed in a fixed order, each bracketed. A missing array shows as
        // "[]", so a set lacking the user plots cannot match one holding them.
        for (const STRUCT_PD_ARRAY* a : {all->dataFile, all->method, all->userPlots, all->userTraces}) {
          t.output += "[";
          for (int i = 0; a && i < a->count; ++i) t.output += std::string(a->pds[i]->name) + "|";
          t.output += "]";
        }
        PD_FreeAllPDs(all);
        return t;
      },
      {1, 4096, 65536}, fresh);
  // Points wf_ back at the original file after the tries switched it to copies.
  std::memcpy(wf_->filePath, original.c_str(), original.size() + 1);
  EXPECT_NE(whole.find("[Mine|Theirs|]"), std::string::npos) << whole;
}

// The file's scan-function list that cannot be read fails the whole set:
// never the set without the file's own traces. A read that fails alone
// (the method's own read of the list, made after it, succeeds) shows it.
// Each try reads a fresh copy.
TEST_F(PlotDescriptors, AllDescriptorsFailWhenTheFunctionListCannotBeRead) {
  EnsureFolder(wf_->filePath);
  ASSERT_TRUE(CreateSectionFileAtPath(wf_->filePath, 1, 0, 0));
  // Three functions, each alone in its own segment number, give the traces "Full (1)", "SIM (2)"
  // and "Wide (3)".
  const DF_SCAN_FUNCTION functions[] = {{1, 1, "Full", "Full scan 40-400"},
                                        {2, 2, "SIM", "SIM 91 92"},
                                        {3, 3, "Wide", "Full scan 35-550"}};
  ASSERT_TRUE(WriteScanFunctions(wf_->filePath, wf_->fileType, wf_->module, functions, 3));
  const std::string original = wf_->filePath;
  int tries = 0;
  // Makes a set from a fresh copy with read number failAt planned to fail once. It notes how many
  // reads were made, then plans 0 to clear the plan before anything else reads.
  const auto make = [&](int64_t failAt) {
    const std::string copy = original + ".try" + std::to_string(++tries);
    EXPECT_TRUE(CopyFileA(original.c_str(), copy.c_str(), FALSE));
    std::memcpy(wf_->filePath, copy.c_str(), copy.size() + 1);
    win::faults::PlanReadFailureOnce(failAt);
    STRUCT_ALL_PDS* all = PD_CreateAllPDs(wf_);
    const int64_t reads = win::faults::CountsSoFar().reads;
    win::faults::PlanReadFailureOnce(0);
    std::string text;
    // A null set still prints "[][]", but its ok is false, so that text is never compared.
    for (const STRUCT_PD_ARRAY* a : {all ? all->dataFile : nullptr, all ? all->method : nullptr}) {
      text += "[";
      for (int i = 0; a && i < a->count; ++i) text += std::string(a->pds[i]->name) + "|";
      text += "]";
    }
    PD_FreeAllPDs(all);
    return std::tuple{all != nullptr, text, reads};
  };
  // No failure is planned at INT64_MAX, so this run gives the failure-free text and the total read
  // count that bounds the sweep. The method array is empty because no method was written.
  const auto [made, whole, total] = make(INT64_MAX);
  ASSERT_TRUE(made);
  ASSERT_EQ(whole, "[Full (1)|SIM (2)|Wide (3)|][]");
  int failures = 0;
  // Each n fails only the nth read. A set that is still made must equal the failure-free one.
  for (int64_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(total));
    const auto [ok, text, reads] = make(n);
    if (!ok) ++failures;
    else EXPECT_EQ(text, whole);
  }
  // At least one failing read must make the whole set fail, such as the failed read of the
  // function list.
  EXPECT_GT(failures, 0);
  std::memcpy(wf_->filePath, original.c_str(), original.size() + 1);
}

TEST_F(PlotDescriptors, UserTracesFromExtraColumns) {
  // The two extra columns, Pressure and Oven, become two user traces in that order.
  STRUCT_WORK_FILE* wf = MakeSyntheticWorkFile(ThreeSegments(), 1, 10, 1000, {u"Pressure", u"Oven"});
  STRUCT_PD_ARRAY* a = PD_CreateUserTracePDs(wf);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->kind, PD_KIND_USER_TRACE);
  ASSERT_EQ(+a->count, 2);
  EXPECT_STREQ(a->pds[1]->name, "Oven");
  EXPECT_EQ(+a->pds[1]->dataType, 5);
  EXPECT_EQ(+a->pds[1]->massList.kind, 6u);
  EXPECT_EQ(+a->pds[1]->massList.ranges[0].low, 1.0);
  char text[PD_NAME_SIZE];
  // Rendered from the trace's own data type, mass list and channel list. The zeroed channel list
  // reads as "Merged".
  PD_MakePlotDescriptor(text, a->pds[1]->dataType, &a->pds[1]->massList, &a->pds[1]->chanList, wf);
  EXPECT_STREQ(text, "Oven - Merged");
  PD_FreePDArray(a);
  FreeSyntheticWorkFile(wf);
  // The fixture's file has no extra columns, so it gives no array rather than an empty one.
  EXPECT_EQ(PD_CreateUserTracePDs(wf_), nullptr);  // no columns
}

TEST_F(PlotDescriptors, TraceTexts) {
  // ric is an all-zero mass list. many has the single mass 91 and the range 100 to 110.
  const STRUCT_MASS_LIST ric{}, ion = Ion(91), many = [] {
    STRUCT_MASS_LIST m{};
    m.kind = MASS_LIST_RANGES;
    m.count = 2;
    m.ranges[0].low = m.ranges[0].high = 91;
    m.ranges[1].low = 100;
    m.ranges[1].high = 110;
    m.window = 0.5;
    return m;
  }();
  STRUCT_MASS_LIST base{};
  base.kind = MASS_LIST_BASE_PEAK_ION;
  // merged is an all-zero channel list. listed holds channels 0 to 1, which the texts show as
  // "1-2", one more than the stored values.
  const STRUCT_CHAN_LIST merged{}, listed = Channels({{0, 1}});
  struct Case {
    int16_t type;
    const STRUCT_MASS_LIST* mass;
    const STRUCT_CHAN_LIST* chans;
    std::string want;
  } cases[] = {
      {0, &ric, &merged, "TIC"},
      {1, &ric, &merged, "TIC"},
      {0, &ric, &listed, "RIC - 1-2"},
      {1, &ion, &merged, "XIC " + IonText(ion) + " - Merged"},
      {1, &many, &listed, "XIC " + IonText(many) + " - 1-2"},
      {3, &base, &merged, "Base Peak Ion - Merged"},
      {2, &base, &listed, "Intensity of Base Peak - 1-2"},
      {7, &base, &merged, ""},  // no such extra column
      {100, &ion, &merged, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // The buffer starts as "stale", so an expected "" proves the function clears it on cases it
    // cannot name.
    char text[PD_NAME_SIZE] = "stale";
    PD_MakePlotDescriptor(text, c.type, c.mass, c.chans, wf_);
    EXPECT_EQ(std::string(text), c.want);
  }
  char text[PD_NAME_SIZE] = "stale";
  // With no work file the text is cleared too.
  PD_MakePlotDescriptor(text, 1, &ion, &merged, nullptr);
  EXPECT_STREQ(text, "");
}

TEST_F(PlotDescriptors, CombiningScanFunctionsSkipsOnesPresent) {
  STRUCT_PLOT_DESCRIPTOR* pd = MakePD(PD_KIND_DATA_FILE, "Full (1)", {{"Full", "Full scan", "1"}});
  auto* add = static_cast<STRUCT_SCAN_FUN_ARRAY*>(AllocBlock(static_cast<uint32_t>(ScanFunArraySize(3))));
  const SF more[] = {{"Full", "Full scan", "1"}, {"SIM", "SIM 91", "2"}, {"SIM2", "SIM2 105", "3"}};
  for (const SF& sf : more) {
    SCAN_FUN_ENTRY& e = add->entries[add->count++];
    std::strcpy(e.name, sf.name);
    std::strcpy(e.identity, sf.identity);
    std::strcpy(e.segments, sf.segments);
  }
  // The result is a new user-plot descriptor. The Full entry already in pd is skipped, so three
  // entries result, not four. Names join with " + ", and pd itself is left as it was.
  STRUCT_PLOT_DESCRIPTOR* combined = PD_AddScanFunArrayToPD(pd, add);
  ASSERT_NE(combined, nullptr);
  EXPECT_EQ(+combined->kind, PD_KIND_USER_PLOT);
  EXPECT_EQ(+combined->scanFuns.count, 3);
  EXPECT_STREQ(combined->name, "Full + SIM + SIM2");
  EXPECT_STREQ(combined->scanFuns.entries[2].identity, "SIM2 105");
  EXPECT_GE(GetBlockSize(combined), PlotDescriptorSize(3) + PD_SLACK_BYTES);
  EXPECT_EQ(+pd->scanFuns.count, 1);  // the given descriptor is unchanged
  EXPECT_EQ(+pd->kind, PD_KIND_DATA_FILE);

  // Reading the combined descriptor's functions back against the fixture file gives all three.
  STRUCT_SCAN_FUN_ARRAY* back = PD_GetScanFunArrayForPD(wf_, combined);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(+back->count, 3);
  FreeBlock(back);

  // Long names end with "..." before 99 characters.
  STRUCT_PLOT_DESCRIPTOR* longName = MakePD(PD_KIND_DATA_FILE, "x", {{std::string(40, 'a').c_str(), "A", "1"}});
  // All three added entries get the same 40-'b' name, each with its own identity different from
  // the starting entry's "A".
  for (int i = 0; i < add->count; ++i) std::memset(add->entries[i].name, 'b', 40), add->entries[i].name[40] = 0;
  std::strcpy(add->entries[0].identity, "B0");
  std::strcpy(add->entries[1].identity, "B1");
  std::strcpy(add->entries[2].identity, "B2");
  STRUCT_PLOT_DESCRIPTOR* cut = PD_AddScanFunArrayToPD(longName, add);
  ASSERT_NE(cut, nullptr);
  // 40 a + " + " + 40 b makes 83 characters. The next " + " and 40 b would reach 126, past the
  // limit, so "..." ends the name at 86.
  EXPECT_EQ(std::string(cut->name), std::string(40, 'a') + " + " + std::string(40, 'b') + "...");

  // A name that ends within four characters of 99 gets its "..." four
  // characters before that end.
  const struct {
    size_t first;
    std::string name;
  } cuts[] = {{90, std::string(90, 'a') + " + b"},
              {95, std::string(95, 'a') + "..."},
              {96, std::string(92, 'a') + "..."},
              {97, std::string(93, 'a') + "..."},
              {98, std::string(94, 'a') + "..."}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.first);
    STRUCT_PLOT_DESCRIPTOR* start =
        MakePD(PD_KIND_DATA_FILE, "x", {{std::string(c.first, 'a').c_str(), "A", "1"}});
    std::strcpy(add->entries[0].name, "b");
    // Only the first entry, renamed "b", is joined. The count is put back so later code sees all
    // three.
    const uint16_t count = add->count;
    add->count = 1;
    STRUCT_PLOT_DESCRIPTOR* joined = PD_AddScanFunArrayToPD(start, add);
    add->count = count;
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(std::string(joined->name), c.name);
    PD_FreePD(start);
    PD_FreePD(joined);
  }

  // A TIC holds no scan functions, so it can neither be combined nor give an array back.
  STRUCT_PLOT_DESCRIPTOR* tic = PD_CreateTICPD();
  EXPECT_EQ(PD_AddScanFunArrayToPD(tic, add), nullptr);
  EXPECT_EQ(PD_GetScanFunArrayForPD(wf_, tic), nullptr);
  for (auto* p : {pd, combined, longName, cut, tic}) PD_FreePD(p);
  FreeBlock(add);
}

// ---- Method descriptors ---------------------------------------------------------

struct CompoundPlan {
  const char* name;
  double time;
  STRUCT_MASS_LIST mass;
  STRUCT_CHAN_LIST chans;
  bool is;
  int16_t group;
  uint32_t id;
};

class MethodDescriptors : public PlotDescriptors {
 protected:
  // Writes a section file holding a compound table, then optionally a global table with default
  // parameters. Each table is closed before the next is made.
  void WriteMethod(const std::vector<CompoundPlan>& compounds, bool globalTable) {
    const char* path = wf_->filePath;
    EnsureFolder(path);
    ASSERT_TRUE(CreateSectionFileAtPath(path, 1, 0, 0));
    HDHTABLE t = CreateCompoundTable(path, wf_->fileType, wf_->module, "1");
    ASSERT_NE(t, nullptr);
    for (const CompoundPlan& c : compounds) {
      STRUCT_DH_COMPOUND r{};
      // r is zeroed and at most size-1 bytes are copied, so the name stays terminated.
      std::strncpy(r.name, c.name, sizeof r.name - 1);
      r.retentionTime = static_cast<uint32_t>(c.time * 1000 + 0.5);
      r.flags = c.is ? DH_COMPOUND_INTERNAL_STANDARD : 0;
      r.internalStandard = c.group;
      r.compoundNumber = c.id;
      std::memcpy(&r.massList, &c.mass, sizeof r.massList);
      std::memcpy(&r.chanList, &c.chans, sizeof r.chanList);
      ASSERT_TRUE(AppendDHRecord(t, &r));
    }
    EXPECT_TRUE(CloseSection(t));
    if (globalTable) {
      HDHTABLE g = CreateGlobalTable(path, wf_->fileType, wf_->module, "1");
      ASSERT_NE(g, nullptr);
      STRUCT_DH_GLOBAL_PARAMS params{};
      InitGlobalParams(&params);
      ASSERT_TRUE(WriteGlobalTable(g, &params));
      EXPECT_TRUE(CloseSection(g));
    }
  }
};

TEST_F(MethodDescriptors, CompoundsUnknownsAndInternalStandards) {
  const STRUCT_CHAN_LIST merged{};
  // d8-Toluene is group 1's internal standard. Late's 20.0 lies past every segment. Bad asks for
  // channel 2 in segment 1, which holds one function. The unnamed compound lists channels 0 to 2
  // at 12.0, in the third segment.
  WriteMethod({{"Toluene", 7.0, Ion(91), Channels({{1, 1}}), false, 1, 101},
               {"d8-Toluene", 7.1, Ion(98), merged, true, 1, 102},
               {"Late", 20.0, Ion(50), Channels({{0, 0}}), false, -1, 103},
               {"Bad", 3.0, Ion(60), Channels({{2, 2}}), false, -1, 104},
               {"", 12.0, STRUCT_MASS_LIST{}, Channels({{0, 2}}), false, 1, 105}},
              true);
  STRUCT_PD_ARRAY* a = PD_CreateMethodPDs(wf_);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(+a->kind, PD_KIND_METHOD);
  // Five compounds plus a trailing unknowns entry.
  ASSERT_EQ(+a->count, 6);

  const STRUCT_PLOT_DESCRIPTOR* toluene = a->pds[0];
  // At 7.0 (second segment) channel 1 is SIM. The descriptor takes that function and segment "2",
  // and "(SIM)" is added to its name.
  EXPECT_EQ(std::string(toluene->name), "Toluene: " + IonText(Ion(91)) + " (SIM)");
  EXPECT_STREQ(toluene->compoundName, "Toluene");
  EXPECT_EQ(+toluene->dataType, PD_TYPE_SCAN_FUNCTIONS);
  ASSERT_EQ(+toluene->scanFuns.count, 1);
  EXPECT_STREQ(toluene->scanFuns.entries[0].identity, "SIM 91 92");
  EXPECT_STREQ(toluene->scanFuns.entries[0].segments, "2");
  EXPECT_DOUBLE_EQ(+toluene->time, 7.0);
  EXPECT_EQ(+toluene->invalid, 0);
  EXPECT_EQ(+toluene->internalStandardId, 102u);  // the standard of its group

  const STRUCT_PLOT_DESCRIPTOR* standard = a->pds[1];
  // Merged channels give an ions descriptor with no scan functions. Entry 0 still carries the
  // "Chan: Merged" name and segment "2".
  EXPECT_EQ(std::string(standard->name), "d8-Toluene: " + IonText(Ion(98)) + " (Merged)");
  EXPECT_EQ(+standard->internalStandard, 1);
  EXPECT_EQ(+standard->dataType, PD_TYPE_IONS);
  EXPECT_EQ(+standard->scanFuns.count, 0);
  EXPECT_STREQ(standard->scanFuns.entries[0].name, "Chan: Merged");
  EXPECT_STREQ(standard->scanFuns.entries[0].segments, "2");

  // A listed compound outside every segment gets no scan function.
  EXPECT_EQ(+a->pds[2]->dataType, PD_TYPE_IONS);
  EXPECT_EQ(+a->pds[2]->scanFuns.count, 0);
  EXPECT_EQ(+a->pds[2]->invalid, 0);
  // A channel the segment does not have makes it invalid.
  EXPECT_EQ(+a->pds[3]->invalid, 1);
  EXPECT_EQ(+a->pds[3]->internalStandardId, 0u);  // no group

  const STRUCT_PLOT_DESCRIPTOR* unnamed = a->pds[4];
  // A compound with no name is named by its position. Channels 0 to 2 of the third segment give
  // SIM, SIM2 and Full, in channel order.
  EXPECT_STREQ(unnamed->name, "Compound 5: SIM + SIM2 + Full");
  EXPECT_STREQ(unnamed->compoundName, "Compound 5");
  EXPECT_EQ(+unnamed->scanFuns.count, 3);

  const STRUCT_PLOT_DESCRIPTOR* unknowns = a->pds[5];
  EXPECT_EQ(+unknowns->kind, PD_KIND_UNKNOWNS);
  EXPECT_STREQ(unknowns->name, "Unknowns, TIC");
  EXPECT_EQ(+unknowns->invalid, 0);

  // After a recalculation the method array is made again.
  STRUCT_ALL_PDS* all = PD_CreateAllPDs(wf_);
  ASSERT_NE(all, nullptr);
  ASSERT_NE(+all->method, nullptr);
  // The old array is marked (a freed one may come back at the same address,
  // so the address tells nothing): what comes back is made from the file.
  std::strcpy(all->method->pds[0]->name, "stale");
  PD_UpdateMethodPDsAfterRecalc(wf_, all);
  ASSERT_NE(+all->method, nullptr);
  EXPECT_EQ(+all->method->count, 6);
  EXPECT_STREQ(all->method->pds[0]->name, a->pds[0]->name);
  PD_FreeAllPDs(all);
  PD_FreePDArray(a);
}

TEST_F(MethodDescriptors, NoMethodGivesNoArray) {
  EXPECT_EQ(PD_CreateMethodPDs(wf_), nullptr);
  BOOL failed = TRUE;
  // failed starts TRUE, so reading FALSE afterwards shows the call set it.
  EXPECT_EQ(PD_CreateMethodPDsEx(wf_, &failed), nullptr);
  EXPECT_FALSE(failed);  // no method is no failure
  // An empty compound table with a global table still gives a method, holding just the unknowns.
  WriteMethod({}, true);
  STRUCT_PD_ARRAY* a = PD_CreateMethodPDs(wf_);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(+a->count, 1);  // the unknowns alone
  EXPECT_EQ(+a->pds[0]->kind, PD_KIND_UNKNOWNS);
  PD_FreePDArray(a);
}

// ---- Validity ----------------------------------------------------------------------

TEST_F(PlotDescriptors, ValidityForSegmentsAndTimes) {
  int16_t n = 0;
  // Per-segment scan-function information for the fixture file. n receives its count.
  STRUCT_SCAN_FUN_INFO* info = PD_GetScanFunInfoForDataFile(wf_, &n, 0);
  ASSERT_NE(info, nullptr);
  STRUCT_PLOT_DESCRIPTOR* sim = MakePD(PD_KIND_USER_PLOT, "SIM", {{"SIM", "sim 91 92", "2"}});
  STRUCT_PLOT_DESCRIPTOR* ric = MakePD(PD_KIND_USER_PLOT, "RIC");
  // Segment indices start at 0. Only the second and third segments hold SIM, and the lower-case
  // identity still matches.
  EXPECT_FALSE(PD_IsValidForSegment(sim, info, n, 0));
  EXPECT_TRUE(PD_IsValidForSegment(sim, info, n, 1));  // long names compare without case
  EXPECT_FALSE(PD_IsValidForSegment(ric, info, n, 1));
  struct Case {
    double time;
    bool sim, ricListed;
  } cases[] = {{3.0, false, false}, {5.0, false, false}, {7.0, true, true}, {10.0, true, true},
               {12.0, true, true},  {16.0, false, true}};
  ric->chanList = Channels({{1, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // A time on the last time of a segment belongs to that segment.
    EXPECT_EQ(PD_IsValidForTime(sim, info, n, wf_, c.time) != 0, c.sim);
    EXPECT_EQ(PD_IsValidForTime(ric, info, n, wf_, c.time) != 0, c.ricListed);
  }
  // A work file that is not sectioned accepts the SIM plot at a time whose segment lacks it.
  wf_->sectioned = 0;
  EXPECT_TRUE(PD_IsValidForTime(sim, info, n, wf_, 3.0));
  PD_FreePD(sim);
  PD_FreePD(ric);
  FreeBlock(info);
}

TEST_F(PlotDescriptors, ValidityForAnotherDataFile) {
  STRUCT_WORK_FILE* traces = MakeSyntheticWorkFile(ThreeSegments(), 1, 10, 1000, {u"Pressure"});
  STRUCT_ALL_PDS* all = PD_CreateAllPDs(traces);
  ASSERT_NE(all, nullptr);
  // The set's method array is replaced by one Toluene compound at mass 91, which the method cases
  // are checked against.
  all->method = MakeArray(PD_KIND_METHOD, {MakePD(PD_KIND_METHOD, "Toluene: 91", {}, PD_TYPE_IONS)});
  std::strcpy(all->method->pds[0]->compoundName, "Toluene");
  all->method->pds[0]->massList = Ion(91);

  STRUCT_PLOT_DESCRIPTOR* detector = MakePD(PD_KIND_DETECTOR, "FID", {}, PD_TYPE_DETECTOR);
  STRUCT_PLOT_DESCRIPTOR* trace = MakePD(PD_KIND_USER_TRACE, "pressure", {}, 4);
  STRUCT_PLOT_DESCRIPTOR* otherTrace = MakePD(PD_KIND_USER_TRACE, "Flow", {}, 4);
  // Compound names match without case, and the mass list must match too.
  STRUCT_PLOT_DESCRIPTOR* method = MakePD(PD_KIND_METHOD, "toluene: 91", {}, PD_TYPE_IONS);
  std::strcpy(method->compoundName, "TOLUENE");
  method->massList = Ion(91);
  STRUCT_PLOT_DESCRIPTOR* otherMass = PD_CopyPD(method);
  otherMass->massList = Ion(92);
  STRUCT_PLOT_DESCRIPTOR* listedMethod = PD_CopyPD(method);
  listedMethod->chanList = Channels({{0, 0}});
  STRUCT_PLOT_DESCRIPTOR* sim = MakePD(PD_KIND_USER_PLOT, "SIM", {{"SIM", "SIM 91 92", "2"}});
  STRUCT_PLOT_DESCRIPTOR* missing = MakePD(PD_KIND_USER_PLOT, "X", {{"X", "Not here", "2"}});
  STRUCT_PLOT_DESCRIPTOR* ions = MakePD(PD_KIND_USER_PLOT, "ions", {}, PD_TYPE_IONS);
  ions->massList = Ion(91);
  // Channel 2 exists in the third segment, which holds three functions. Channel 3 exists in no
  // segment.
  ions->chanList = Channels({{2, 2}});
  STRUCT_PLOT_DESCRIPTOR* tooFar = PD_CopyPD(ions);
  tooFar->chanList = Channels({{3, 3}});
  struct Case {
    const char* what;
    STRUCT_PLOT_DESCRIPTOR* pd;
    bool valid;
  } cases[] = {{"detector kind on an MS file", detector, false},
               {"user trace of the same name", trace, true},
               {"user trace not in the file", otherTrace, false},
               {"method compound", method, true},
               {"method compound with other ions", otherMass, false},
               {"listed method against merged", listedMethod, false},
               {"scan function present", sim, true},
               {"scan function missing", missing, false},
               {"listed channel within the file", ions, true},
               {"listed channel past the file", tooFar, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PD_Is_lpPD_ValidWith_lpWF(c.pd, traces, all) != 0, c.valid);
    // Each case's descriptor is freed right after its check, so none is freed twice.
    PD_FreePD(c.pd);
  }
  PD_FreeAllPDs(all);
  FreeSyntheticWorkFile(traces);
}

TEST_F(PlotDescriptors, SegmentPlotsForOneChannel) {
  STRUCT_SEG_PLOTS* plots = PLOT_SEG_InitPDsForChannel(wf_, 1);
  ASSERT_NE(plots, nullptr);
  ASSERT_EQ(+plots->count, 3);
  // Channel 1 per segment: the first segment has no second function, so it is excluded. In the
  // others the title is the function at that channel.
  EXPECT_EQ(+plots->entries[0].excluded, 1);  // segment 1 has one function
  EXPECT_EQ(+plots->entries[1].excluded, 0);
  EXPECT_STREQ(plots->entries[1].title, "SIM");
  EXPECT_STREQ(plots->entries[2].title, "SIM2");
  EXPECT_EQ(+plots->entries[2].chanList.entries[0].low, 1);
  FreeBlock(plots);
  // With these arguments the first two entries are excluded, and the third takes SIM, the first
  // function of the third segment.
  plots = PLOT_SEG_InitPDForSegChan(wf_, 0, 2);
  ASSERT_NE(plots, nullptr);
  EXPECT_EQ(+plots->entries[0].excluded, 1);
  EXPECT_EQ(+plots->entries[1].excluded, 1);
  EXPECT_STREQ(plots->entries[2].title, "SIM");
  FreeBlock(plots);
}

}  // namespace

namespace {

// The method's descriptors under a failed read of its tables: the
// failure-free array, or none at all (the file holds a method, so none is a
// failure); never the method without a compound or its unknowns. Each try
// reads a copy the readers have not seen. A section is read whole, so the
// byte limits tell the two tables apart.
TEST_F(MethodDescriptors, TheArrayIsWholeOrNoneUnderAFailedRead) {
  // Three compounds, one an internal standard, plus a global table. The failure-free array
  // therefore holds four entries.
  WriteMethod({{"Toluene", 7.0, Ion(91), Channels({{1, 1}}), false, 1, 101},
               {"d8-Toluene", 7.1, Ion(98), STRUCT_CHAN_LIST{}, true, 1, 102},
               {"Late", 20.0, Ion(50), Channels({{0, 0}}), false, -1, 103}},
              true);
  const std::string original = wf_->filePath;
  int tries = 0;
  const auto fresh = [&] {
    const std::string copy = original + ".try" + std::to_string(++tries);
    ASSERT_TRUE(CopyFileA(original.c_str(), copy.c_str(), FALSE));
    ASSERT_LT(copy.size(), sizeof wf_->filePath);
    std::memcpy(wf_->filePath, copy.c_str(), copy.size() + 1);
  };
  // Each entry's name and internal-standard id are printed, so a lost compound or a lost standard
  // link changes the text.
  const std::string whole = testing_support::EveryReadFails([&] {
    testing_support::ReadTry t;
    STRUCT_PD_ARRAY* a = PD_CreateMethodPDs(wf_);
    if (!a) return testing_support::ReadTry{true, ""};
    t.output = std::to_string(int{a->count});
    for (int i = 0; i < a->count; ++i)
      t.output += std::string("|") + a->pds[i]->name + " " + std::to_string(uint32_t{a->pds[i]->internalStandardId});
    PD_FreePDArray(a);
    return t;
  }, {1, 4096, 8192, 65536}, fresh);  // 8192: the global table read, the compounds not
  std::memcpy(wf_->filePath, original.c_str(), original.size() + 1);
  // The failure-free array must hold four entries.
  EXPECT_EQ(whole.substr(0, 2), "4|");  // three compounds and the unknowns
}

}  // namespace
