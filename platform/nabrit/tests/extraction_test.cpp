#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/msfixtures.h"
#include "holbrin/dh_engine.h"
#include "holbrin/holbrin.h"
#include "nabrit/nabrit.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "testing/workstation_root.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"

namespace {

class ExtractionTest : public WorkstationRootTest {
 protected:
  void SetUp() override {
    WorkstationRootTest::SetUp();
    plan_.seed = 5;
    plan_.compounds = 6;
    plan_.segments = {{1.0, 1, "First"}, {1.0, 2, "Second"}};
    ASSERT_TRUE(msfix::WriteMsDataFile(data_, plan_, &truth_));
  }
  // Scan numbers and times of a file's MS data.
  std::vector<std::pair<uint32_t, double>> Scans(const char* path) {
    std::vector<std::pair<uint32_t, double>> out;
    HMSDATA h = OpenMSData(path, "MSData", 0);
    EXPECT_NE(h, nullptr);
    if (!h) return out;
    MS_INFO_BLOCK info;
    EXPECT_EQ(ReadMSInfoFromHandle(h, &info), 0);
    std::vector<uint8_t> buffer(GetMSScanBufferSize(h));
    for (uint32_t s = info.firstScan; s <= info.lastScan; ++s) {
      MS_SCAN_RECORD r;
      if (ReadMSScan(h, s, &r, buffer.data()) == 0) out.emplace_back(s, r.header.time);
    }
    CloseMSData(h);
    return out;
  }
  // The total-ion trace between two times, or (byScans) two scan numbers.
  std::vector<std::pair<double, uint64_t>> Trace(const char* path, double from, double to, bool byScans = false) {
    std::vector<std::pair<double, uint64_t>> out;
    HMSDATA h = OpenMSData(path, "MSData", 0);
    if (!h) return out;
    MS_TRACE_REQUEST req{};
    req.kind = byScans ? MS_TRACE_BY_SCANS : MS_TRACE_BY_TIMES;
    if (byScans) {
      req.scans.first = uint32_t(from);
      req.scans.last = uint32_t(to);
    } else {
      req.times.from = from;
      req.times.to = to;
    }
    STRUCT_MASS_LIST ml{};
    STRUCT_CHAN_LIST cl{};
    void* block = nullptr;
    const uint32_t n = ReadMSTrace(h, &req, &cl, &ml, &block);
    EXPECT_NE(n, MS_TRACE_FAILED);
    for (uint32_t i = 0; block && i < n; ++i) {
      double t;
      uint64_t v;
      std::memcpy(&t, static_cast<uint8_t*>(block) + 12 + 20 * i, 8);
      std::memcpy(&v, static_cast<uint8_t*>(block) + 12 + 20 * i + 12, 8);
      out.emplace_back(t, v);
    }
    if (block) FreeMSTrace(block);
    CloseMSData(h);
    return out;
  }

  msfix::RunPlan plan_;
  msfix::RunTruth truth_;
  const char* data_ = "C:\\TEMP\\data.kms";
  const char* mini_ = "C:\\TEMP\\RUN0001.TMP";
};

TEST_F(ExtractionTest, CompoundWindowKeepsItsScansAndPeak) {
  const msfix::CompoundTruth& c = truth_.compounds[2];
  const double from = c.retentionTime - 0.3, to = c.retentionTime + 0.3;
  char text[NABRIT_TEXT_SIZE] = "x";
  DH_CHAN_LIST merged{};
  ASSERT_EQ(ExtractCompoundData(data_, nullptr, mini_, from, to, nullptr, &merged, nullptr, 0, 0, 0, "1", text),
            NABRIT_OK);
  EXPECT_STREQ(text, "");
  std::vector<std::pair<uint32_t, double>> expected;
  for (auto& s : Scans(data_))
    if (s.second >= from && s.second <= to) expected.push_back(s);
  EXPECT_EQ(Scans(mini_), expected);
  EXPECT_EQ(Trace(mini_, from, to), Trace(data_, from, to));

  // The engine finds the same peak in the extract as in the whole run.
  ASSERT_EQ(RunDataHandling(nullptr, nullptr, nullptr, mini_, nullptr, "1", 0, 0, 0, 1, 0, 0, 0, 0), 1);
  HDHTABLE r = OpenDHResultTable(mini_, plan_.fileType, plan_.module, "1");
  ASSERT_NE(r, nullptr);
  bool found = false;
  for (int16_t i = 0; i < CountDHResults(r); ++i) {
    STRUCT_DH_RESULT x;
    GetDHResult(r, i, &x);
    const double dt = truth_.scanTimes[1] - truth_.scanTimes[0];
    found = found || std::fabs(x.retentionTime - c.retentionTime) <= dt;
  }
  EXPECT_TRUE(found);
  FreeDHRecordSet(r);

  // The noise window widens the extract.
  const double noise[2] = {from - 0.5, from - 0.2};
  ASSERT_EQ(ExtractCompoundData(data_, data_, mini_, from, to, nullptr, nullptr, noise, 0, 0, 0, "1", text), NABRIT_OK);
  EXPECT_NEAR(Scans(mini_).front().second, from - 0.5, 0.02);
}

TEST_F(ExtractionTest, SegmentsAndRanges) {
  char text[NABRIT_TEXT_SIZE];
  ASSERT_EQ(ExtractDataRange(data_, nullptr, mini_, 0, 0, 1, text), NABRIT_OK);
  const msfix::SegmentTruth& s2 = truth_.segments[1];
  auto scans = Scans(mini_);
  ASSERT_FALSE(scans.empty());
  EXPECT_EQ(scans.front().first, s2.firstScan);
  EXPECT_EQ(scans.back().first, s2.lastScan);
  // The whole run.
  ASSERT_EQ(ExtractDataRange(data_, nullptr, mini_, 0, 1440, -1, text), NABRIT_OK);
  EXPECT_EQ(Scans(mini_).size(), truth_.scanTimes.size());
  MS_INFO_BLOCK info;
  HMSDATA h = OpenMSData(mini_, "MSData", 0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ReadMSInfoFromHandle(h, &info), 0);
  EXPECT_EQ(info.segmentCount, 2);
  EXPECT_EQ(info.fileType, plan_.fileType);
  CloseMSData(h);
}

std::string SectionBytes(const char* path, const char* name) {
  std::string out;
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  if (!s) return out;
  out.resize(GetSectionSize(s));
  out.resize(ReadSection(s, out.data(), uint32_t(out.size())));
  CloseReadSection(s);
  return out;
}

// A range that holds the whole run gives the run as it is stored; one that
// leaves out its first scan gives the rest, the first segment cut to it.
TEST_F(ExtractionTest, WholeRunComesAcrossAsStored) {
  char text[NABRIT_TEXT_SIZE];
  ASSERT_EQ(ExtractDataRange(data_, nullptr, mini_, 0, 1440, -1, text), NABRIT_OK);
  const std::string stored = SectionBytes(data_, "MSData");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(SectionBytes(mini_, "MSData"), stored);
  EXPECT_EQ(Scans(mini_), Scans(data_));
  // The same through the compound extraction, and again over an extract
  // that already holds a run.
  ASSERT_EQ(ExtractCompoundData(data_, data_, mini_, 0, 1440, nullptr, nullptr, nullptr, 0, 0, 0, "1", text),
            NABRIT_OK);
  EXPECT_EQ(SectionBytes(mini_, "MSData"), stored);

  const auto all = Scans(data_);
  ASSERT_GT(all.size(), 2u);
  const double from = (all[0].second + all[1].second) / 2;
  ASSERT_EQ(ExtractDataRange(data_, nullptr, mini_, from, 1440, -1, text), NABRIT_OK);
  const std::vector<std::pair<uint32_t, double>> rest(all.begin() + 1, all.end());
  EXPECT_EQ(Scans(mini_), rest);
  HMSDATA h = OpenMSData(mini_, "MSData", 0);
  ASSERT_NE(h, nullptr);
  MS_SEGMENT_BLOCK first;
  ASSERT_EQ(ReadMSSegmentBlock(h, 1, &first, 0), 0);
  const uint32_t firstScan = first.firstScan;  // packed fields, read by value
  const double startTime = first.startTime;
  EXPECT_EQ(firstScan, all[1].first);
  EXPECT_DOUBLE_EQ(startTime, all[1].second);
  CloseMSData(h);
}

// A copy of a run's MS data at `copy` with one scan's time replaced, as a
// damaged run holds it.
void WithScanTime(const char* path, const char* copy, uint32_t scan, double time) {
  HMSDATA in = OpenMSData(path, "MSData", 0);
  ASSERT_NE(in, nullptr);
  MS_INFO_BLOCK info;
  ASSERT_EQ(ReadMSInfoFromHandle(in, &info), 0);
  std::vector<uint8_t> buffer(GetMSScanBufferSize(in));
  std::vector<std::pair<MS_SCAN_RECORD, std::vector<uint8_t>>> scans;
  for (uint32_t s = info.firstScan; s <= info.lastScan; ++s) {
    MS_SCAN_RECORD r;
    ASSERT_EQ(ReadMSScan(in, s, &r, buffer.data()), 0);
    if (s == scan) r.header.time = time;
    uint32_t count;
    std::memcpy(&count, buffer.data(), 4);
    scans.emplace_back(r, std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4 + 13 * long(count)));
  }
  std::vector<MS_SEGMENT_BLOCK> segments(info.segmentCount);
  for (uint16_t i = 0; i < info.segmentCount; ++i) ASSERT_EQ(ReadMSSegmentBlock(in, i + 1, &segments[i], 0), 0);
  CloseMSData(in);
  ASSERT_TRUE(PrepareDHFile(copy));
  HMSDATA out = OpenMSDataSection(copy, "MSData", 1, uint32_t(scans.size()), info.formatWord, nullptr);
  ASSERT_NE(out, nullptr);
  for (auto& [r, peaks] : scans) ASSERT_EQ(WriteMSScan(out, &r, peaks.data()), 0);
  for (auto& seg : segments) ASSERT_EQ(WriteMSSegment(out, &seg), 0);
  ASSERT_EQ(WriteMSHeader(out, &info), 0);
  ASSERT_EQ(CloseMSData(out), 0);
}

// One scan whose time is out of order (0, or far before or after the run)
// is left out of an extract as a point: the extract holds the range's other
// scans, in order, numbered without a gap, and the ranges beside it are as
// in the untouched run.
TEST_F(ExtractionTest, AScanTimeOutOfOrderIsLeftOutNeverAHole) {
  const auto all = Scans(data_);
  ASSERT_GT(all.size(), 40u);
  // A scan of the first segment (one scan function), well inside the run.
  const size_t k = all.size() / 4;
  const uint32_t damaged = all[k].first;
  const double at = all[k].second, step = all[k + 1].second - all[k].second;
  const char* copy = "C:\\TEMP\\damaged.kms";
  struct Range {
    const char* name;
    double from, to;
  } ranges[] = {
      {"around it", at - 10 * step, at + 10 * step},
      {"closely around it", at - 1.5 * step, at + 1.5 * step},
      {"from it on", at - 0.5 * step, at + 10 * step},
      {"before it", all.front().second, at - 5.5 * step},
      {"after it", at + 5.5 * step, at + 20 * step},
      {"the whole day", 0, 1440},
      {"from the start on", 0, at + 10 * step},
  };
  for (double bad : {0.0, -1e300, 1e300}) {
    SCOPED_TRACE(bad);
    WithScanTime(data_, copy, damaged, bad);
    for (const Range& r : ranges) {
      SCOPED_TRACE(r.name);
      char text[NABRIT_TEXT_SIZE] = "x";
      DeleteFileA(mini_);
      ASSERT_EQ(ExtractDataRange(copy, nullptr, mini_, r.from, r.to, -1, text), NABRIT_OK) << text;
      std::vector<double> want;
      for (const auto& s : all)
        if (s.first != damaged && s.second >= r.from && s.second <= r.to) want.push_back(s.second);
      const auto got = Scans(mini_);
      std::vector<double> times;
      for (size_t i = 0; i < got.size(); ++i) {
        times.push_back(got[i].second);
        EXPECT_EQ(got[i].first, got.front().first + i);
      }
      EXPECT_EQ(times, want);
    }
    // Nor is it a point of the run's own trace, by times or by scans: the
    // trace is the untouched run's without the damaged scan's point.
    for (const bool byScans : {false, true}) {
      SCOPED_TRACE(byScans ? "trace by scans" : "trace by times");
      const auto traceOf = [&](const char* path) {
        return byScans ? Trace(path, all.front().first, all.back().first, true) : Trace(path, 0, 1440);
      };
      auto want = traceOf(data_);
      const size_t before = want.size();
      want.erase(std::remove_if(want.begin(), want.end(), [&](const auto& p) { return p.first == at; }), want.end());
      ASSERT_EQ(want.size() + 1, before);
      EXPECT_EQ(traceOf(copy), want);
    }
  }
}

// A clock that jitters or steps back leaves times out of order. An extract
// of a range runs from the first scan whose time lies in it to the last,
// each scan wherever its time stands, with the run's numbers; its trace of
// the range is the run's. Only a time that cannot belong to the run (by
// its segment's header) is left out, the scans after it numbered on.
TEST_F(ExtractionTest, EveryScanWhoseTimeLiesInItsRunIsExtractedWhereverItStands) {
  const std::vector<double> jitter = {-2.0, -1.5, 1.0, 1.1, 1.05, 1.2, 1.15, 1.3};
  const std::vector<double> setBack = {1.0, 1.1, 1.2, 0.2, 0.3, 0.4, 0.5};
  struct Case {
    const char* name;
    std::vector<double> times;
    double segmentStart, segmentEnd;  // as the header gives them
    double from, to;
    std::vector<size_t> written;  // positions of the scans the extract holds
  } cases[] = {
      {"jitter, the whole run", jitter, -2.0, 1.3, -2.0, 1.3, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"jitter, inside it", jitter, -2.0, 1.3, 1.0, 1.2, {2, 3, 4, 5, 6}},
      {"jitter across the range's end", jitter, -2.0, 1.3, -2.0, 1.1, {0, 1, 2, 3, 4}},
      {"jitter across the range's start", jitter, -2.0, 1.3, 1.1, 1.3, {3, 4, 5, 6, 7}},
      {"a clock set back", setBack, 0.2, 1.2, 0.2, 0.5, {3, 4, 5, 6}},
      {"a clock set back, across it", setBack, 0.2, 1.2, 0.3, 1.1, {0, 1, 2, 3, 4, 5, 6}},
      {"0 inside the run's range", {-2.0, -1.5, 1.0, 1.1, 0.0, 1.2, 1.15, 1.3}, -2.0, 1.3, -2.0, 1.3,
       {0, 1, 2, 3, 4, 5, 6, 7}},
      {"a damaged time", {-2.0, -1.5, 1.0, 1e300, 1.05, 1.2, 1.15, 1.3}, -2.0, 1.3, -2.0, 1.3,
       {0, 1, 2, 4, 5, 6, 7}},
      {"a time before the segment's start", {-2.5, -1.5, 1.0, 1.1, 1.05, 1.2, 1.15, 1.3}, -2.0, 1.3, -3.0, 1.3,
       {1, 2, 3, 4, 5, 6, 7}},
  };
  const char* run = "C:\\TEMP\\jitter.kms";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msfix::RunPlan plan;
    plan.scans = uint32_t(c.times.size());
    plan.startTime = c.segmentStart;
    plan.endTime = c.segmentEnd;
    plan.compounds = 1;
    plan.segments = {{1.0, 1, ""}};
    plan.adjustScan = [&](MS_SCAN_HEADER& h) { h.time = c.times[h.scanNumber - plan.firstScan]; };
    DeleteFileA(run);
    ASSERT_TRUE(msfix::WriteMsDataFile(run, plan, nullptr));
    char text[NABRIT_TEXT_SIZE] = "x";
    DeleteFileA(mini_);
    ASSERT_EQ(ExtractDataRange(run, nullptr, mini_, c.from, c.to, -1, text), NABRIT_OK) << text;
    std::vector<std::pair<uint32_t, double>> want;
    std::vector<double> traced;
    for (size_t i : c.written) {
      want.emplace_back(plan.firstScan + uint32_t(c.written.front() + want.size()), c.times[i]);
      if (c.times[i] >= c.from && c.times[i] <= c.to) traced.push_back(c.times[i]);
    }
    EXPECT_EQ(Scans(mini_), want);
    for (const char* path : {run, mini_}) {
      std::vector<double> times;
      for (const auto& p : Trace(path, c.from, c.to)) times.push_back(p.first);
      EXPECT_EQ(times, traced) << path;
    }
  }
}

// Whether an extract would be the stored data unchanged is told before
// extracting, and tells what the extract then is.
TEST_F(ExtractionTest, WholeCopyIsToldBeforehand) {
  const auto all = Scans(data_);
  ASSERT_GT(all.size(), 2u);
  const double last = all.back().second;
  const std::string stored = SectionBytes(data_, "MSData");
  struct Case {
    const char* name;
    const char* file;
    double from, to;
    bool whole;
  };
  const Case cases[] = {
      {"the day", data_, 0, 1440, true},
      {"first scan left out", data_, (all[0].second + all[1].second) / 2, 1440, false},
      {"last scan left out", data_, 0, (all[all.size() - 2].second + last) / 2, false},
      {"reversed", data_, 1440, 0, false},
      {"no such file", "C:\\TEMP\\none.kms", 0, 1440, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ExtractIsWholeCopy(k.file, nullptr, k.from, k.to) != FALSE, k.whole);
    EXPECT_EQ(ExtractIsWholeCopy(nullptr, k.file, k.from, k.to) != FALSE, k.whole);
    char text[NABRIT_TEXT_SIZE];
    DeleteFileA(mini_);
    if (ExtractDataRange(k.file, nullptr, mini_, k.from, k.to, -1, text) == NABRIT_OK)
      EXPECT_EQ(SectionBytes(mini_, "MSData") == stored, k.whole);
    else
      EXPECT_FALSE(k.whole);
  }
  EXPECT_FALSE(ExtractIsWholeCopy(nullptr, nullptr, 0, 1440));
}

// Copying a handle's data set: never onto itself, never from a handle
// that writes.
TEST_F(ExtractionTest, DataSetCopyRefusesItsOwnSectionAndWritingHandles) {
  HMSDATA h = OpenMSData(data_, "MSData", 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CopyMSDataSection(h, "c:\\temp\\DATA.kms", "msdata"), -1);
  EXPECT_EQ(CopyMSDataSection(h, data_, ""), -1);
  EXPECT_EQ(CopyMSDataSection(nullptr, data_, "Copy"), -1);
  EXPECT_EQ(CopyMSDataSection(h, data_, "Copy"), 0);
  CloseMSData(h);
  EXPECT_EQ(SectionBytes(data_, "Copy"), SectionBytes(data_, "MSData"));
  HMSDATA w = OpenMSDataSection(data_, "Other", 1, 10, 0, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(CopyMSDataSection(w, data_, "Copy2"), -1);
  EXPECT_FALSE(SectionExists(data_, "Copy2"));
  CloseMSData(w);
}

TEST_F(ExtractionTest, FailuresGiveACodeAndItsText) {
  char text[NABRIT_TEXT_SIZE];
  struct Case {
    const char* source;
    double from, to;
    int16_t segment;
    int32_t code;
  } cases[] = {
      {"C:\\TEMP\\none.kms", 2, 3, -1, NABRIT_ERROR_SOURCE},
      {"C:\\TEMP\\data.kms", 3, 2, -1, NABRIT_ERROR_ARGUMENT},
      {"C:\\TEMP\\data.kms", 100, 200, -1, NABRIT_ERROR_NO_SCANS},
      {"C:\\TEMP\\data.kms", 0, 0, 7, NABRIT_ERROR_ARGUMENT},
      {nullptr, 2, 3, -1, NABRIT_ERROR_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(ExtractDataRange(c.source, nullptr, mini_, c.from, c.to, c.segment, text), c.code);
    EXPECT_GT(std::strlen(text), 10u);
    EXPECT_LE(std::strlen(text), 80u);
  }
  DH_CHAN_LIST listed{};
  listed.kind = 1;
  listed.count = 1;
  listed.entries[0].lowChannel = listed.entries[0].highChannel = 5;  // no segment has six functions
  EXPECT_EQ(ExtractCompoundData(data_, nullptr, mini_, 2, 12, nullptr, &listed, nullptr, 0, 0, 0, "1", text),
            NABRIT_ERROR_CHANNELS);
  listed.entries[0].lowChannel = listed.entries[0].highChannel = 1;  // the second segment has two
  EXPECT_EQ(ExtractCompoundData(data_, nullptr, mini_, 2, 12, nullptr, &listed, nullptr, 0, 0, 0, "1", text),
            NABRIT_OK);
  EXPECT_FALSE(GetExtractionErrorText(NABRIT_OK, text));
  EXPECT_TRUE(GetExtractionErrorText(99, text));
  EXPECT_STREQ(text, "Extraction error 99.");
  EXPECT_FALSE(GetExtractionErrorText(1, nullptr));
}

// A scan the index holds that cannot be read fails the extract as a read
// error, never as a range without scans or an extract without it, and
// writes nothing.
TEST_F(ExtractionTest, AnUnreadableScanIsAReadErrorAndWritesNothing) {
  constexpr uint64_t kFirstBlock = 256 * 1024;  // the header and index, read at open
  ASSERT_GT(SectionBytes(data_, "MSData").size(), 2 * kFirstBlock);
  const msfix::CompoundTruth& c = truth_.compounds.back();
  struct Lift {
    ~Lift() { win::faults::PlanReadFailure(0); }
  } lift;
  win::faults::PlanReadFailure(kFirstBlock);
  DH_CHAN_LIST merged{};
  for (const auto& [from, to] : {std::pair{c.retentionTime - 0.3, c.retentionTime + 0.3}, std::pair{0.0, 1440.0}}) {
    SCOPED_TRACE(from);
    char text[NABRIT_TEXT_SIZE] = {};
    EXPECT_EQ(ExtractCompoundData(data_, nullptr, mini_, from, to, nullptr, &merged, nullptr, 0, 0, 0, "1", text),
              NABRIT_ERROR_READ);
    EXPECT_STREQ(text, "Extraction: the data file's scans could not be read.");
    EXPECT_FALSE(SectionExists(mini_, "MSData"));
  }
  win::faults::PlanReadFailure(0);
  char text[NABRIT_TEXT_SIZE] = {};
  EXPECT_EQ(ExtractCompoundData(data_, nullptr, mini_, c.retentionTime - 0.3, c.retentionTime + 0.3, nullptr, &merged,
                                nullptr, 0, 0, 0, "1", text),
            NABRIT_OK);
}

TEST_F(ExtractionTest, WholeFilesBecomeSections) {
  const std::string bytes = std::string("hit file\0\x01\x02", 11) + std::string(5000, 'x');
  HANDLE h = CreateFileA("C:\\TEMP\\hits.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr));
  EXPECT_TRUE(CloseHandle(h));
  ASSERT_TRUE(StoreFileAsSection("C:\\TEMP\\hits.tmp", data_, "MSTICs:h4"));
  HSECTION s = OpenSectionReadOnly(data_, "MSTICs:h4", nullptr);
  ASSERT_NE(s, nullptr);
  std::string back(bytes.size() + 10, '\0');
  back.resize(ReadSection(s, back.data(), uint32_t(back.size())));
  CloseReadSection(s);
  EXPECT_EQ(back, bytes);
  // An empty file stores an empty section; a missing file or a target that
  // is no sectioned file stores nothing.
  h = CreateFileA("C:\\TEMP\\empty.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(StoreFileAsSection("C:\\TEMP\\empty.tmp", data_, "Empty"));
  EXPECT_TRUE(SectionExists(data_, "Empty"));
  EXPECT_FALSE(StoreFileAsSection("C:\\TEMP\\missing.tmp", data_, "Run1"));
  EXPECT_FALSE(SectionExists(data_, "Run1"));
  EXPECT_FALSE(StoreFileAsSection("C:\\TEMP\\hits.tmp", "C:\\TEMP\\hits.tmp", "Run1"));
  EXPECT_FALSE(StoreFileAsSection("C:\\TEMP\\hits.tmp", data_, ""));
}

// A stored section comes back out as the same bytes; a missing section
// leaves the target file as it was.
TEST_F(ExtractionTest, ExtractedSectionIsTheStoredFile) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += char(i * 7);
  HANDLE h = CreateFileA("C:\\TEMP\\chro.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr));
  EXPECT_TRUE(CloseHandle(h));
  ASSERT_TRUE(StoreFileAsSection("C:\\TEMP\\chro.tmp", data_, "FullChromatogram1"));
  ASSERT_TRUE(ExtractSectionAsFile(data_, "C:\\TEMP\\out.tmp", "FullChromatogram1"));
  EXPECT_EQ(ReadHostFile("c/TEMP/out.tmp"), bytes);
  WriteHostFile("c/TEMP/kept.tmp", "kept");
  EXPECT_FALSE(ExtractSectionAsFile(data_, "C:\\TEMP\\kept.tmp", "NoSuchSection"));
  EXPECT_FALSE(ExtractSectionAsFile("C:\\TEMP\\missing.kms", "C:\\TEMP\\kept.tmp", "FullChromatogram1"));
  EXPECT_EQ(ReadHostFile("c/TEMP/kept.tmp"), "kept");
  EXPECT_FALSE(HostExists("c/TEMP/kept.tmp.part"));
}

}  // namespace
