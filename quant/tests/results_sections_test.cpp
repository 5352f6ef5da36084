// The results section: its bytes, its readers and writers, damaged and old
// sections, deletion, rewrite and the library's exports by name.
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_faults.h"
#include "quant_test_support.h"
#include "orvik32/whole_sections.h"
#include "testing/another_program_saves.h"
#include "testing/read_failure_sweep.h"
#include "testing/section_bytes.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_user.h"

namespace {

using namespace quant_test;

using ResultsTest = EngineTest;

template <class T>
void PutLE(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(&b[at], &v, sizeof v);
}

void PutText(std::vector<uint8_t>& b, size_t at, const char* s) { std::memcpy(&b[at], s, std::strlen(s)); }

STRUCT_RESULTS_HEADER SampleHeader() {
  STRUCT_RESULTS_HEADER h;
  std::memset(&h, 0, sizeof h);
  h.options[24] = 2;
  h.responseBasis = 1;
  h.calculationType = 3;
  h.reportUnknowns = 1;
  h.reportMissing = 1;
  h.sampleAmountFactor = 1.5f;
  h.countIdentified = 2;
  h.countMissing = 1;
  h.countTIC = 1;
  h.processedTime = 0x65A1B2C3u;
  h.version = RESULTS_FORMAT_VERSION;
  h.firstNameCount = 1;
  std::strcpy(h.firstNames[0], "Pressure");
  h.global1062 = 7;
  return h;
}

STRUCT_RESULT_STEP SampleStep(int32_t kind, const char* name, int32_t number, float area) {
  STRUCT_RESULT_STEP s;
  std::memset(&s, 0, sizeof s);
  s.kind = kind;
  s.flags = 0x100;
  std::strcpy(s.name, name);
  std::strcpy(s.units, "ng");
  s.calibrationTimeStamp = -1;
  s.compoundNumber = number;
  s.compoundIndex = int16_t(number - 1);
  s.retentionTime = 5.125f;
  s.area = area;
  s.amount = -1.0f;
  s.ticIndex = -1;
  s.resultFlags = 0x4000;
  return s;
}

// Every field set above, at its documented offset, and nothing else.
TEST_F(ResultsTest, SectionBytesAreTheDocumentedLayout) {
  NewDataFile();
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = CreateTolResults(kData, 2);
  ASSERT_NE(s, nullptr);
  const STRUCT_RESULTS_HEADER h = SampleHeader();
  ASSERT_TRUE(WriteTolResults(s, &h));
  const STRUCT_RESULT_STEP step = SampleStep(0, "Toluene", 3, 1234.5f);
  ASSERT_TRUE(WriteTolResultStep(s, 1, &step));
  ASSERT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);

  std::vector<uint8_t> golden(2635 + 2 * 1375, 0);
  golden[24] = 2;
  PutLE<int16_t>(golden, 2239, 1);
  PutLE<int16_t>(golden, 2241, 3);
  PutLE<int16_t>(golden, 2243, 1);
  PutLE<int16_t>(golden, 2245, 1);
  PutLE<float>(golden, 2247, 1.5f);
  PutLE<int16_t>(golden, 2251, 2);
  PutLE<int16_t>(golden, 2253, 1);
  PutLE<int16_t>(golden, 2257, 1);
  const uint8_t time[] = {0xC3, 0xB2, 0xA1, 0x65};
  std::memcpy(&golden[2263], time, 4);
  golden[2267] = 4;
  PutLE<int16_t>(golden, 2277, 1);
  PutText(golden, 2279, "Pressure");
  PutLE<int16_t>(golden, 2631, 7);
  const size_t at = 2635 + 1375;
  PutLE<uint16_t>(golden, at + 4, 0x100);
  PutText(golden, at + 6, "Toluene");
  PutText(golden, at + 92, "ng");
  PutLE<int32_t>(golden, at + 106, -1);
  PutLE<int32_t>(golden, at + 110, 3);
  PutLE<int16_t>(golden, at + 114, 2);
  PutLE<float>(golden, at + 130, 5.125f);
  PutLE<float>(golden, at + 158, 1234.5f);
  PutLE<float>(golden, at + 166, -1.0f);
  PutLE<int16_t>(golden, at + 324, -1);
  PutLE<uint32_t>(golden, at + 345, 0x4000);
  EXPECT_EQ(Bytes(RESULTS_SECTION), golden);
}

TEST_F(ResultsTest, ReadsBackWhatWasWritten) {
  NewDataFile();
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = CreateTolResults(kData, 3);
  ASSERT_NE(s, nullptr);
  const STRUCT_RESULTS_HEADER h = SampleHeader();
  ASSERT_TRUE(WriteTolResults(s, &h));
  for (uint16_t i = 0; i < 3; ++i) {
    const STRUCT_RESULT_STEP step = SampleStep(i, ("Compound " + std::to_string(i)).c_str(), i + 1, 100.0f * i);
    ASSERT_TRUE(WriteTolResultStep(s, i, &step));
  }
  ASSERT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);

  s = OpenTolResultsReadOnly(kData);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CountTolResultSteps(s), 3);
  STRUCT_RESULTS_HEADER back;
  ASSERT_TRUE(ReadTolResults(s, &back));
  EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
  STRUCT_RESULT_STEP step;
  ASSERT_TRUE(ReadTolResultStep(s, 2, &step));
  EXPECT_STREQ(step.name, "Compound 2");
  EXPECT_EQ(+step.area, 200.0f);
  EXPECT_FALSE(ReadTolResultStep(s, 3, &step));  // past the last step
  EXPECT_FALSE(WriteTolResultStep(s, 0, &step)); // read-only
  ASSERT_TRUE(CloseSection(s));

  // A header of exactly 2,635 bytes holds no step.
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  s = CreateTolResults(kData, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CountTolResultSteps(s), 0);
  ASSERT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  EXPECT_EQ(Bytes(RESULTS_SECTION).size(), 2635u);
}

// A section handed out for writing stores only under the file's claim:
// closed outside it, it is refused and the file keeps what it held. The
// engine's own whole copy takes the claim itself.
TEST_F(ResultsTest, HandedOutSectionsStoreOnlyUnderTheFilesClaim) {
  NewDataFile();
  const char other[] = "C:\\Data\\OTHER.KMS";
  NewDataFile(other);
  Put(RESULTS_SECTION, std::vector<uint8_t>(2635, 0));
  Put(QUALIFIERS_SECTION, {});
  Put(TICS_SECTION, {});
  const struct {
    const char* section;
    HSECTION (*create)();
  } cases[] = {
      {RESULTS_SECTION, [] { return CreateTolResults(kData, 2); }},
      {QUALIFIERS_SECTION, [] { return CreateQualifierData(kData, 1); }},
      {TICS_SECTION, [] { return CreateTICData(kData); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    const std::vector<uint8_t> before = Bytes(c.section);
    HSECTION s = c.create();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(WriteSection(s, "x", 1), 1u);
    EXPECT_FALSE(CloseSection(s));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_EQ(Bytes(c.section), before);
  }
  EXPECT_TRUE(MORVEX_CopyDHResults(other, kData));
  EXPECT_EQ(Bytes(RESULTS_SECTION, other).size(), 2635u);
  EXPECT_TRUE(DeleteRunSection(other, 0) || !SectionExists(other, "Run0"));
}

TEST_F(ResultsTest, StepCountsByKindAndMoves) {
  STRUCT_RESULTS_HEADER h = SampleHeader();
  const struct {
    int32_t kind;
    size_t offset;
  } kinds[] = {{0, 2251}, {1, 2253}, {2, 2255}, {3, 2257}, {4, 2261}, {5, 2259}};
  for (const auto& k : kinds) EXPECT_EQ(ResultKindCountOffset(k.kind), int32_t(k.offset)) << k.kind;
  EXPECT_EQ(ResultKindCountOffset(6), 0);
  EXPECT_EQ(ResultKindCountOffset(32), 0);
  EXPECT_EQ(GetResultKindCount(&h, 3), 1);
  AddResultKindCount(&h, 5, 2);
  EXPECT_EQ(+h.countDuplicate, 2);

  // Identified (2) -> Failed: the counts follow the step.
  MoveResultStepKind(&h, 0, 2);
  EXPECT_EQ(+h.countIdentified, 1);
  EXPECT_EQ(+h.countFailed, 1);
  MoveResultStepKind(&h, 1, 3);  // a peak kind is no compound kind: only Missing changes
  EXPECT_EQ(+h.countMissing, 0);
  EXPECT_EQ(+h.countTIC, 1);
}

// Damaged sections are refused and left as they are.
TEST_F(ResultsTest, DamagedSectionsAreRefused) {
  struct Case {
    const char* what;
    size_t length;
    int16_t version;
  } cases[] = {
      {"cut short in the header", 2600, 4},
      {"cut short in a step", 2635 + 1375 + 700, 4},
      {"a step too long", 2635 + 1376, 4},
      {"a newer version", 2635 + 1375, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewDataFile();
    std::vector<uint8_t> bytes(c.length, 0x11);
    PutLE<int16_t>(bytes, 2267, c.version);
    Put(RESULTS_SECTION, bytes);
    EXPECT_EQ(OpenTolResults(kData), nullptr);
    EXPECT_EQ(OpenTolResultsReadOnly(kData), nullptr);
    EXPECT_EQ(Bytes(RESULTS_SECTION), bytes);
    EXPECT_TRUE(win::script::MessageBoxLog().empty());
  }
  // Reads that come short fail.
  NewDataFile();
  Put(RESULTS_SECTION, std::vector<uint8_t>(2635 + 600, 0));
  HSECTION s = OpenSectionReadOnly(kData, RESULTS_SECTION, nullptr);
  ASSERT_NE(s, nullptr);
  STRUCT_RESULT_STEP step;
  EXPECT_FALSE(ReadTolResultStep(s, 0, &step));
  CloseReadSection(s);
  Put(RESULTS_SECTION, std::vector<uint8_t>(2000, 0));
  s = OpenSectionReadOnly(kData, RESULTS_SECTION, nullptr);
  STRUCT_RESULTS_HEADER h;
  EXPECT_FALSE(ReadTolResults(s, &h));
  CloseReadSection(s);
  EXPECT_EQ(OpenTolResults(nullptr), nullptr);
  EXPECT_EQ(CreateTolResults(kData, -1), nullptr);
}

// A processed run whose results are of an older format: the sections the
// upgrade takes away, and those it keeps.
// The names of a file's sections, one a line.
std::string SectionList(const char* file) {
  std::vector<std::string> names;
  EXPECT_TRUE(orvik::SectionNames(file, &names));
  std::string out;
  for (const std::string& n : names) out += n + "\n";
  return out;
}

class OldResultsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    msfix::DHPlan plan;
    ASSERT_TRUE(msfix::WriteProcessedDataFile(kData, "C:\\Data\\METHOD.MTH", plan, &truth_));
    ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
    for (const char* name : {RESULTS_SECTION, QUALIFIERS_SECTION, TICS_SECTION})
      EXPECT_TRUE(!SectionExists(kData, name) || DeleteSection(kData, name)) << name;
    ReleaseFileChange(kData);
    for (const char* name : {"FullChromatogram1", "Run1", "Run27", "Run0", "RunX", "run5"})
      Put(name, {1, 2, 3});
  }
  std::string Built(const char* base) const {
    char name[128] = {};
    BuildDHSectionName(name, base, truth_.moduleId, truth_.moduleAddress, "1");
    return name;
  }
  void ExpectUpgraded(bool upgraded) const {
    for (const char* name : {"FullChromatogram1", "Run1", "Run27", "RevisionLog"})
      EXPECT_EQ(SectionExists(kData, name), !upgraded) << name;
    for (const char* base : {"GlobalParams", "DataMethod", "PeakTable", "TimeEvents", "CalibrationLog", "RecalcLog",
                             "MSReportFormat2"})
      EXPECT_EQ(SectionExists(kData, Built(base).c_str()), !upgraded) << base;
    for (const char* name : {"Run0", "RunX", "run5", "MSData"}) EXPECT_TRUE(SectionExists(kData, name)) << name;
  }
  msfix::DHTruth truth_;
};

TEST_F(OldResultsTest, OldFormatsAreRecognised) {
  struct Case {
    const char* what;
    const char* section;
    size_t length;
    int16_t version;
  } cases[] = {
      {"format 1", "TolmarResults:h2", 2268 + 772 * 3, 1},
      {"format 2", "MSResults:h3", 2288 + 900 * 2, 2},
      {"version 3", "MSResults:h3", 2635 + 1375, 3},
      {"an h4 section below version 4", RESULTS_SECTION, 2635 + 1375, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(c.length, 0);
    PutLE<int16_t>(bytes, 2267, c.version);
    Put(c.section, bytes);
    win::script::ResetLogs();
    win::script::AnswerNextMessageBox(IDCANCEL);
    win::script::AnswerNextMessageBox(IDCANCEL);
    EXPECT_FALSE(OpenResultsSection(kData));
    EXPECT_EQ(OpenTolResultsReadOnly(kData), nullptr);
    const auto boxes = win::script::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);  // once for each open
    EXPECT_EQ(boxes[0].caption, "MS Data Handling Results Format");
    EXPECT_EQ(boxes[0].flags, UINT(MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND));
    EXPECT_TRUE(SectionExists(kData, c.section));  // cancelled: nothing deleted
    ExpectUpgraded(false);
    ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
    EXPECT_TRUE(DeleteSection(kData, c.section));
    ReleaseFileChange(kData);
  }
  // Current results, or none, are usable.
  win::script::ResetLogs();
  EXPECT_TRUE(OpenResultsSection(kData));
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = CreateTolResults(kData, 1);
  STRUCT_RESULTS_HEADER h = SampleHeader();
  ASSERT_TRUE(WriteTolResults(s, &h));
  ASSERT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  EXPECT_TRUE(OpenResultsSection(kData));
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
}

TEST_F(OldResultsTest, TheUserAgreesToTheUpgrade) {
  std::vector<uint8_t> old(2268 + 772, 0);
  PutLE<int16_t>(old, 2267, 1);
  Put("TolmarResults:h2", old);
  Put("TolmarResults:g", old);
  Put("MSTICs:h3", {0});
  win::script::AnswerNextMessageBox(IDOK);
  EXPECT_FALSE(OpenResultsSection(kData));
  const auto boxes = win::script::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "The results contained in C:\\Data\\SAMPLE1.KMS are not compatible with this version of the Halvern.  "
            "They will be deleted if you proceed.  Reprocess the file to generate results that are compatible "
            "with the new file format.  Press 'Cancel' if you do not wish to delete these results.");
  for (const char* name : {"TolmarResults:h2", "TolmarResults:g", "MSTICs:h3"})
    EXPECT_FALSE(SectionExists(kData, name)) << name;
  ExpectUpgraded(true);
  EXPECT_TRUE(OpenResultsSection(kData));  // nothing old is left
}

// Current results open for reading whether or not the oldest results'
// sections lie beside them; those go at the open, asking nothing, and the
// results read are the ones written.
TEST_F(OldResultsTest, TheOldestSectionsGoWhenCurrentResultsAreRead) {
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = CreateTolResults(kData, 1);
  const STRUCT_RESULTS_HEADER h = SampleHeader();
  ASSERT_TRUE(WriteTolResults(s, &h));
  ASSERT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  const char* const oldest[] = {"TolmarResults", "TolmarResults:h1", "REV2_TolmarTICs:h2"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "oldest sections beside" : "none beside");
    if (round == 0)
      for (const char* name : oldest) Put(name, {1, 2, 3});
    for (auto open : {OpenTolResultsReadOnly, +[](const char* f, char*) { return OpenTolResults(f); }}) {
      HSECTION results = open(kData, nullptr);
      ASSERT_NE(results, nullptr);
      STRUCT_RESULTS_HEADER read;
      EXPECT_TRUE(ReadTolResults(results, &read));
      EXPECT_EQ(std::memcmp(&read, &h, sizeof h), 0);
      EXPECT_EQ(CountTolResultSteps(results), 1);
      EXPECT_TRUE(CloseSection(results));
      for (const char* name : oldest) EXPECT_FALSE(SectionExists(kData, name)) << name;
      if (round == 0)
        for (const char* name : oldest) Put(name, {1, 2, 3});
    }
    ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
    for (const char* name : oldest) EXPECT_TRUE(!SectionExists(kData, name) || DeleteSection(kData, name)) << name;
    ReleaseFileChange(kData);
  }
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
  ExpectUpgraded(false);
}

// The question waits for the user holding nothing: another program's save
// of the data file lands while it is up. What the answer allows is done on
// what the file holds then: results another program made current meanwhile
// are kept.
TEST_F(OldResultsTest, TheQuestionIsAskedHoldingNothing) {
  struct Case {
    const char* what;
    int answer;
    bool currentMeanwhile;
    bool oldKept;
  } cases[] = {
      {"declined", IDCANCEL, false, true},
      {"agreed, results made current meanwhile", IDOK, true, false},
      {"agreed", IDOK, false, false},  // last: the fixture's old sections go
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> old(2288 + 900, 0);
    PutLE<int16_t>(old, 2267, 2);
    Put("MSResults:h3", old);
    win::script::ResetLogs();
    std::vector<int> saves;
    win::script::WhileEachBoxShown([&](const std::string&) {
      saves.push_back(AnotherProgramSaves(kData));
      if (c.currentMeanwhile) {
        const int code = RunStartedTogether(1, [](int) {
          orvik::FileChange change(kData);
          HSECTION s = change.held() && DeleteSection(kData, "MSResults:h3") ? CreateTolResults(kData, 1) : nullptr;
          STRUCT_RESULTS_HEADER h = SampleHeader();
          return s && WriteTolResults(s, &h) && CloseSection(s) && change.Commit() ? 0 : 1;
        })[0];
        EXPECT_EQ(code, 0);
      }
    });
    win::script::AnswerNextMessageBox(c.answer);
    EXPECT_EQ(OpenResultsSection(kData), c.currentMeanwhile ? TRUE : FALSE);
    win::script::WhileEachBoxShown(nullptr);
    EXPECT_EQ(saves, std::vector<int>{0});
    EXPECT_EQ(SectionExists(kData, "MSResults:h3"), c.oldKept);
    ExpectUpgraded(c.answer == IDOK && !c.currentMeanwhile);
    EXPECT_EQ(SectionExists(kData, RESULTS_SECTION), c.currentMeanwhile);
    ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
    for (const char* name : {"MSResults:h3", RESULTS_SECTION})
      EXPECT_TRUE(!SectionExists(kData, name) || DeleteSection(kData, name)) << name;
    ReleaseFileChange(kData);
  }
}

TEST_F(OldResultsTest, AutoUpgradeDoesNotAsk) {
  ASSERT_TRUE(WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", "1", GetWorkstationIniPath()));
  std::vector<uint8_t> old(2635 + 1375, 0);
  PutLE<int16_t>(old, 2267, 3);
  Put(RESULTS_SECTION, old);
  Put(QUALIFIERS_SECTION, std::vector<uint8_t>(1302, 0));
  EXPECT_EQ(OpenQualifierDataReadOnly(kData), nullptr);
  EXPECT_TRUE(win::script::MessageBoxLog().empty());
  // The old results under the current name went with the rest.
  for (const char* name : {RESULTS_SECTION, QUALIFIERS_SECTION}) EXPECT_FALSE(SectionExists(kData, name)) << name;
  ExpectUpgraded(true);
}

// Every section of a file with its bytes.
std::map<std::string, std::vector<uint8_t>> AllSections(const char* file) {
  std::vector<std::string> names;
  EXPECT_TRUE(orvik::SectionNames(file, &names));
  std::map<std::string, std::vector<uint8_t>> out;
  for (const std::string& n : names) out[n] = SectionBytes(file, n.c_str());
  return out;
}

// A damaged results section is no results of an older format: cut below
// every format, its format word zeroed with the block around it, or a word
// no format had, it is refused as unreadable by every reader, nothing is
// asked, with AutoUpgrade set or not, and every section stays byte for
// byte. A section whose word survived is read as current and fails its
// read as before.
TEST_F(OldResultsTest, DamagedResultsAreRefusedAndNothingIsDeleted) {
  std::vector<uint8_t> whole(RESULTS_HEADER_SIZE + 2 * RESULT_STEP_SIZE, 0);
  const STRUCT_RESULTS_HEADER h = SampleHeader();
  std::memcpy(whole.data(), &h, sizeof h);
  std::vector<uint8_t> negative = whole, olderCut(whole.begin(), whole.begin() + 2400);
  PutLE<int16_t>(negative, 2267, -3);
  PutLE<int16_t>(olderCut, 2267, 3);
  std::vector<DamagedSection> cases = CutAndZeroed(whole);
  cases.push_back({"a negative format word", negative});
  cases.push_back({"an older word in a header cut short", olderCut});
  Put(QUALIFIERS_SECTION, std::vector<uint8_t>(1302, 7));
  Put(TICS_SECTION, {1, 2, 3});
  for (const DamagedSection& c : cases) {
    for (const char* upgrade : {"0", "1"}) {
      SCOPED_TRACE(std::string(c.what) + ", AutoUpgrade " + upgrade);
      ASSERT_TRUE(WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", upgrade,
                                             GetWorkstationIniPath()));
      Put(RESULTS_SECTION, c.bytes);
      const auto before = AllSections(kData);
      win::script::ResetLogs();
      EXPECT_FALSE(OpenResultsSection(kData));
      EXPECT_EQ(OpenTolResultsReadOnly(kData), nullptr);
      EXPECT_EQ(OpenTolResults(kData), nullptr);
      EXPECT_EQ(OpenQualifierDataReadOnly(kData), nullptr);
      EXPECT_TRUE(win::script::MessageBoxLog().empty());
      EXPECT_TRUE(AllSections(kData) == before) << "a section changed";
      ExpectUpgraded(false);
    }
  }
}

// The qualifier and TIC sections skip the results check while the file
// stays as it was when its results were found current, or found missing;
// old results put in afterwards, committed or staged in a batch of this
// thread, are still found and offered for deletion.
TEST_F(OldResultsTest, ACheckFoundCurrentHoldsOnlyWhileTheFileIsUnchanged) {
  std::vector<uint8_t> current(2635 + 1375, 0), old = current;
  PutLE<int16_t>(current, 2267, RESULTS_FORMAT_VERSION);
  PutLE<int16_t>(old, 2267, 3);
  for (int round = 0; round < 4; ++round) {
    const bool staged = round % 2 != 0, none = round >= 2;
    SCOPED_TRACE(std::string(none ? "no results, " : "current results, ") + (staged ? "staged" : "committed"));
    if (none) {
      ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
      EXPECT_TRUE(!SectionExists(kData, RESULTS_SECTION) || DeleteSection(kData, RESULTS_SECTION));
      ReleaseFileChange(kData);
    } else {
      Put(RESULTS_SECTION, current);
    }
    Put(QUALIFIERS_SECTION, std::vector<uint8_t>(1302, 0));
    win::script::ResetLogs();
    for (int i = 0; i < 2; ++i) {
      HSECTION q = OpenQualifierDataReadOnly(kData);
      EXPECT_NE(q, nullptr);
      CloseReadSection(q);
    }
    if (staged) {
      ASSERT_TRUE(BeginSectionBatch(kData));
    }
    Put(RESULTS_SECTION, old);
    win::script::AnswerNextMessageBox(IDCANCEL);
    EXPECT_EQ(OpenQualifierDataReadOnly(kData), nullptr);
    EXPECT_EQ(win::script::MessageBoxLog().size(), 1u);
    if (staged) AbortSectionBatch(kData);
  }
  ExpectUpgraded(false);
}

// The upgrade deletes in one commit: when it cannot be stored, the old
// results and everything of their method stay, and the next open upgrades
// the file whole.
TEST_F(OldResultsTest, AnUpgradeThatCannotBeStoredLeavesTheFileAsItWas) {
  ASSERT_TRUE(WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", "1", GetWorkstationIniPath()));
  std::vector<uint8_t> old(2635 + 1375, 0);
  PutLE<int16_t>(old, 2267, 3);
  Put(RESULTS_SECTION, old);
  FailSectionWrites(0, 1);
  EXPECT_FALSE(OpenResultsSection(kData));
  FailSectionWrites(-1, 0);
  EXPECT_TRUE(SectionExists(kData, RESULTS_SECTION));
  ExpectUpgraded(false);
  EXPECT_FALSE(OpenResultsSection(kData));
  EXPECT_FALSE(SectionExists(kData, RESULTS_SECTION));
  ExpectUpgraded(true);
}

// An upgrade or a deletion of the results that cannot tell whether a
// section is there does not take it as gone: the upgrade is made whole or
// not at all (the file as it was), and the deletion says it failed.
TEST_F(OldResultsTest, ASectionThatCannotBeToldThereIsNotTakenAsGone) {
  ASSERT_TRUE(WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", "1", GetWorkstationIniPath()));
  std::vector<uint8_t> old(2635 + 1375, 0);
  PutLE<int16_t>(old, 2267, 3);
  Put(RESULTS_SECTION, old);
  for (const char* name : {"MSResults:h3", "TolmarTICs:h2"}) Put(name, {1});
  constexpr char kKept[] = "C:\\Data\\KEPT.KMS";
  ASSERT_TRUE(CopyFileA(kData, kKept, FALSE));
  const std::string kept = SectionList(kKept);
  struct Case {
    const char* what;
    std::function<bool()> call;  // false: said it failed
  };
  const Case cases[] = {
      // The open answers FALSE either way: the file as it was is the upgrade
      // not made. Told by a section the upgrade deletes, opened (no look, so
      // that the plan meets only the open's own looks and listings).
      {"the upgrade at an open",
       [&] {
         if (OpenResultsSection(kData) != FALSE) return false;
         HSECTION log = OpenSectionReadOnly(kData, "RevisionLog", nullptr);
         if (log) CloseReadSection(log);
         return log == nullptr;
       }},
      {"the results deleted", [&] { return DeleteTolResults(kData) != FALSE; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::EveryLookupFails(
        [&] { return testing_support::ReadTry{!c.call(), ""}; },
        [&] { ASSERT_TRUE(CopyFileA(kKept, kData, FALSE)); },
        [&](const testing_support::ReadTry& t) {
          const std::string now = SectionList(kData);
          if (t.failed && std::string(c.what) == "the upgrade at an open") {
            EXPECT_EQ(now, kept) << "an upgrade made in part";
          }
          return t.failed ? std::string() : now;
        });
  }
}

// The check of the results, every read failed in turn (alone, and from it
// on): old results are upgraded and the check says so, current ones are
// taken as current, as without a failure; or the check fails with the file
// as it was. A results header that could not be read is neither current
// results nor left as old ones unchecked.
TEST_F(OldResultsTest, AResultsHeaderThatCannotBeReadIsNoCheckMade) {
  ASSERT_TRUE(WritePrivateProfileStringA("Corvane Zeph Workstation", "AutoUpgrade", "1", GetWorkstationIniPath()));
  std::vector<uint8_t> old(2635 + 1375, 0), current = old;
  PutLE<int16_t>(old, 2267, 3);
  PutLE<int16_t>(current, 2267, RESULTS_FORMAT_VERSION);
  constexpr char kKept[] = "C:\\Data\\KEPT.KMS";
  const struct Case {
    const char* what;
    const std::vector<uint8_t>* results;
    const char* section;
    bool oldestBeside;
    BOOL told;
  } cases[] = {
      {"old results under the current name", &old, RESULTS_SECTION, false, FALSE},
      {"old results of format 2", &old, "MSResults:h3", false, FALSE},
      {"current results", &current, RESULTS_SECTION, false, TRUE},
      {"current results, the oldest beside", &current, RESULTS_SECTION, true, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ClaimFileChange(kData));
    for (const char* name : {RESULTS_SECTION, "MSResults:h3", "TolmarResults"})
      EXPECT_TRUE(!SectionExists(kData, name) || DeleteSection(kData, name)) << name;
    ReleaseFileChange(kData);
    Put(c.section, *c.results);
    if (c.oldestBeside) Put("TolmarResults", {1, 2, 3});
    ASSERT_TRUE(CopyFileA(kData, kKept, FALSE));
    const std::string kept = SectionList(kKept);
    for (const bool once : {true, false}) {
      SCOPED_TRACE(once ? "that read alone" : "from that read on");
      const std::string whole = testing_support::EveryReadFails(
          [&] {
            const BOOL told = OpenResultsSection(kData);
            const std::string now = SectionList(kData);
            testing_support::ReadTry t;
            t.failed = told == FALSE && now == kept;
            t.output = std::to_string(told) + "\n" + now;
            return t;
          },
          {1}, [&] { ASSERT_TRUE(CopyFileA(kKept, kData, FALSE)); }, true, once);
      EXPECT_EQ(whole.substr(0, 2), std::to_string(c.told) + "\n");
    }
    EXPECT_TRUE(win::script::MessageBoxLog().empty());
  }
}

TEST_F(OldResultsTest, DeletingResultsKeepsRunSectionsWhenAsked) {
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    ASSERT_TRUE(WritePrivateProfileStringA("MORVEX", "SaveMiniRunFiles", keep ? "1" : "0", "MORVEX.INI"));
    EXPECT_EQ(StoreRunFiles(), keep ? TRUE : FALSE);
    for (const char* name : {"FullChromatogram1", "Run1", "Run27"}) Put(name, {1});
    ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
    HSECTION s = CreateTolResults(kData, 1);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(CloseSection(s));
    ReleaseFileChange(kData);
    Put("MSResults:h3", {1});
    EXPECT_TRUE(DeleteTolResults(kData));  // no qualifier or TIC section: not attempted
    EXPECT_FALSE(SectionExists(kData, RESULTS_SECTION));
    EXPECT_FALSE(SectionExists(kData, "MSResults:h3"));
    for (const char* name : {"FullChromatogram1", "Run1", "Run27"})
      EXPECT_EQ(SectionExists(kData, name), keep == 1) << name;
    for (const char* name : {"Run0", "RunX", "run5"}) EXPECT_TRUE(SectionExists(kData, name)) << name;
  }
  EXPECT_FALSE(DeleteTolResults(kData));  // no results to delete
  Put("Run3", {1});
  EXPECT_TRUE(DeleteRunSection(kData, 3));
  EXPECT_FALSE(DeleteRunSection(kData, 3));
}

TEST_F(ResultsTest, RewriteKeepsTheHeaderAndTheFirstSteps) {
  NewDataFile();
  const auto make = [] {
    ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
    HSECTION s = CreateTolResults(kData, 4);
    ASSERT_NE(s, nullptr);
    STRUCT_RESULTS_HEADER h = SampleHeader();
    h.countIdentified = 1;
    h.countMissing = 1;
    h.countFailed = 0;
    h.countTIC = 1;
    h.countUnknown = 1;
    h.countDuplicate = 0;
    ASSERT_TRUE(WriteTolResults(s, &h));
    for (uint16_t i = 0; i < 4; ++i) {
      const STRUCT_RESULT_STEP step = SampleStep(i < 2 ? i : i + 1, "x", i + 1, float(i));
      ASSERT_TRUE(WriteTolResultStep(s, i, &step));
    }
    ASSERT_TRUE(CloseSection(s));
    ReleaseFileChange(kData);
  };
  make();
  const std::vector<uint8_t> before = Bytes(RESULTS_SECTION);
  ASSERT_TRUE(RewriteTolResults(kData, 2));
  std::vector<uint8_t> expected(before.begin(), before.begin() + 2635 + 2 * 1375);
  PutLE<int16_t>(expected, 2257, 0);
  PutLE<int16_t>(expected, 2261, 0);
  EXPECT_EQ(Bytes(RESULTS_SECTION), expected);

  make();
  ASSERT_TRUE(RewriteTolResults(kData, 0));
  expected.assign(before.begin(), before.begin() + 2635);
  for (size_t at = 2251; at < 2263; ++at) expected[at] = 0;
  EXPECT_EQ(Bytes(RESULTS_SECTION), expected);

  // More steps than there are: refused, the results stay.
  make();
  EXPECT_FALSE(RewriteTolResults(kData, 5));
  EXPECT_EQ(Bytes(RESULTS_SECTION), before);
  EXPECT_FALSE(RewriteTolResults("C:\\Data\\NONE.KMS", 1));
  // The temporary files are gone.
  char folder[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  for (const auto& e : std::filesystem::directory_iterator(win::paths::ToHost(folder)))
    EXPECT_NE(e.path().filename().string().rfind("RSL", 0), 0u) << e.path();
}

TEST_F(ResultsTest, CopiesBetweenFiles) {
  NewDataFile();
  const char other[] = "C:\\Data\\COPY.KMS";
  NewDataFile(other);
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  HSECTION s = CreateTolResults(kData, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(CloseSection(s));
  s = CreateQualifierData(kData, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  EXPECT_FALSE(MORVEX_CopyDHResults(other, kData));  // no TIC section: the other two are still copied
  EXPECT_EQ(Bytes(RESULTS_SECTION, other).size(), 2635u + 1375u);
  EXPECT_EQ(Bytes(QUALIFIERS_SECTION, other).size(), 1302u);
  ASSERT_TRUE(ClaimFileChange(kData));  // as another program writes
  s = CreateTICData(kData);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(CloseSection(s));
  ReleaseFileChange(kData);
  EXPECT_TRUE(MORVEX_CopyDHResults(other, kData));
  EXPECT_TRUE(CopyTolResults(other, kData));
  EXPECT_FALSE(CopyTolResults(other, "C:\\Data\\NONE.KMS"));
}

TEST_F(ResultsTest, DefaultOptions) {
  std::vector<uint8_t> options(QUANT_OPTIONS_SIZE, 0xEE);
  InitQuantOptions(options.data());
  EXPECT_EQ(options[0], 0);
  EXPECT_EQ(options[20], 1);
  EXPECT_EQ(options[22], 0);
  EXPECT_EQ(options[24], 2);
  EXPECT_EQ(options[2058], 0);
  float f = 0;
  std::memcpy(&f, &options[28 + 12], 4);
  EXPECT_EQ(+f, 1.0f);
}

LRESULT CALLBACK RecordStatus(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  static UINT error = RegisterWindowMessageA("WM_MORVEX_ERROR");
  if (msg == error) {
    static std::string text;
    text = reinterpret_cast<const char*>(l);
    SetWindowTextA(hwnd, text.c_str());
    return LRESULT(40 + w);
  }
  return DefWindowProcA(hwnd, msg, w, l);
}

TEST_F(ResultsTest, StatusTextsReachTheWindowDuringTheSend) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordStatus;
  wc.lpszClassName = "MorvexStatusProbe";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "MorvexStatusProbe", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(PostStatusText(w, 1, "Failed to open results section."), 41);
  char text[128] = {};
  GetWindowTextA(w, text, sizeof text);
  EXPECT_STREQ(text, "   Failed to open results section.");
  DestroyWindow(w);
}

// kelt32 binds these by name from "morvex.dll".
TEST_F(ResultsTest, ExportsAreFoundByName) {
  HMODULE m = LoadLibraryA("morvex.dll");
  ASSERT_NE(m, nullptr);
  for (const char* name :
       {"OpenTolResultsReadOnly", "ReadTolResultStep", "ReadTolResults", "OpenQualifierDataReadOnly",
        "GetMatchingQualifierRecord", "OpenTICDataReadOnly", "GetTICHitRecord", "FreeTICHitRecord", "DllMain",
        "PostStatusText", "StoreRunFiles", "CreateTolResults", "CreateTolResultsShared", "OpenTolResults",
        "WriteTolResults", "CountTolResultSteps", "WriteTolResultStep", "CopyTolResults", "MORVEX_CopyDHResults",
        "DeleteTolResults", "DeleteFullChromatogram", "DeleteRunSection", "DeleteRunSections",
        "DeleteOldResultsSections", "OpenResultsSection", "UpgradeOldResults", "RewriteTolResults",
        "InitQuantOptions", "CreateQualifierData", "OpenQualifierData", "CountQualifierCompounds",
        "GetQualifierRecord", "WriteQualifierRecord", "CopyQualifierData", "CopyTICData", "CreateTICData",
        "OpenTICData", "OpenTICDataReadOnlyShared", "CountTICUnknowns", "GetTICPeak", "GetMatchingTICPeak",
        "GetMatchingTICHitRecord", "WriteTICPeak", "FreeTICPeak", "WriteSectionBytes", "ReadSectionBytes"})
    EXPECT_NE(GetProcAddress(m, name), nullptr) << name;
  FreeLibrary(m);
}

}  // namespace
