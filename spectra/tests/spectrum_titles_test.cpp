// Title lines of spectrum records and the spectrum text files, the files
// checked byte for byte against spectra/tests/golden (KELT_UPDATE_GOLDEN
// rewrites them).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/tests/startup_root_fixture.h"
#include "spectra/other_spectra.h"
#include "spectra/spectrum_text_files.h"
#include "spectrumctl/spectrum_column_files.h"
#include "spectra/spectrum_titles.h"
#include "spectra/tests/spectrum_test_records.h"
#include "testing/small_volume.h"
#include "testing/golden_png.h"
#include "testing/locale_numbers.h"
#include "win/win_commdlg.h"
#include "win/win_kernel.h"
#include "win/win_script.h"
#include "testing/not_a_number_text.h"

using namespace spttest;

namespace {

// Reads the file in binary so the CRLF line ends the tests check are kept. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A kind-0 spectrum of scans 120..124 as the display makes it.
STRUCT_SPT_PLUS* MsSpectrum(bool displayMade) {
  // The header fields set here are the ones the title tests read: time, scans 120..124, merged
  // channels, the averaged marker and background correction. massDecimals 2 gives the base peak as
  // "91.06".
  STRUCT_TOL_SPT* tol = Tol({{50.04, 1200}, {91.06, 98000}, {92.07, 7100}, {120.5, 310}});
  tol->header.scanNumber = 122;
  tol->header.time = 12.34567;
  tol->header.totalIon = 106610;
  tol->header.segment = 2;
  tol->header.function = 1;
  tol->segment.functionCount = 2;
  tol->scansAveraged = 5;
  tol->firstScan = 120;
  tol->lastScan = 124;
  tol->averagedMarker = 1;
  tol->bgCorrected = 1;
  tol->chanList.kind = CHAN_LIST_MERGED;
  tol->displayMade = displayMade ? 1 : 0;
  std::strcpy(tol->dataFilePath, "C:\\DATA\\TODAY\\RUN1.KMS");
  STRUCT_SPT_PLUS* spt = NewRecord();
  PlusSpt_InitTolSpt(spt, tol, nullptr);
  spt->ownDecimals = 1;
  spt->massDecimals = 2;
  return spt;
}

STRUCT_SPT_PLUS* NistSpectrum(int32_t entry, const char* library) {
  // The size is the struct plus two more pair sizes, which holds the three pairs written below. In
  // the titles, ids[3] reads as "CAS No. 108-88-3" and ids[5] as "MW 92".
  auto* nist = static_cast<STRUCT_NIST_SPT*>(AllocBlock(sizeof(STRUCT_NIST_SPT) + 2 * sizeof(NIST_PAIR)));
  nist->pairCount = 3;
  nist->pairs[0] = NIST_PAIR{39, 120};
  nist->pairs[1] = NIST_PAIR{65, 130};
  nist->pairs[2] = NIST_PAIR{91, 999};
  nist->aux = static_cast<NIST_AUX_DATA*>(AllocBlock(sizeof(NIST_AUX_DATA)));
  nist->aux->entryWord = uint32_t(entry);
  nist->aux->ids[3] = 108883;
  nist->aux->ids[5] = 92;
  std::strcpy(nist->aux->name, "Toluene");
  std::strcpy(nist->aux->formula, "C7H8");
  STRUCT_SPT_PLUS* spt = NewRecord();
  PlusSpt_InitNISTSpt(spt, nist, 0, library);
  return spt;
}

// Fills only list 0 with the given item codes in order; all other title lists stay zeroed.
STRUCT_SPTS_TITLES Prefs(std::initializer_list<int16_t> main) {
  STRUCT_SPTS_TITLES p{};
  p.lists[0].count = int16_t(main.size());
  int k = 0;
  for (int16_t c : main) p.lists[0].items[k++] = c;
  return p;
}

class SpectrumTitles : public StartupRootTest {
 protected:
  // Each test starts with the folder C:\Out under the fixture's root. Files written there are read
  // back through Host.
  void SetUp() override {
    StartupRootTest::SetUp();
    Attach();
    ASSERT_TRUE(CreateDirectoryA("C:\\Out", nullptr));
  }
  void ExpectGolden(const char* winPath, const char* golden) {
    const std::string written = ReadFile(Host(winPath));
    ASSERT_FALSE(written.empty()) << winPath;
    testing_support::ExpectTextAsStored(written, SPECTRA_GOLDEN_DIR, golden);
  }
  // Formats through the same KELT_FormatIntensityI64 call as the code under test, so the
  // expectations follow its digit grouping.
  static std::string Intensity(uint64_t v) {
    char buf[kNumberTextSize];
    return KELT_FormatIntensityI64(int64_t(v), buf);
  }
};

}  // namespace

TEST_F(SpectrumTitles, FixedLayoutOfAnMsSpectrum) {
  // The time 12.34567 appears as "12.346", with three decimals. The file title shows the run's
  // file name in lower case. An ion mass of zero reads "NA".
  STRUCT_SPT_PLUS* spt = MsSpectrum(true);
  std::strcpy(spt->name, "Toluene");
  PlusSpt_InitRightTitles(spt);
  const std::string info = "12.346 min. Scans: 120-124 Merged (Averaged) Ion: NA RIC: " + Intensity(106610) + " BC";
  EXPECT_EQ(std::string(spt->infoTitle), info);
  EXPECT_EQ(std::string(spt->comment), info);  // the empty comment takes it
  EXPECT_STREQ(spt->nameTitle, "Toluene");
  char amount[kNumberTextSize];
  KELT_FormatIntensityD(98000, amount);
  EXPECT_EQ(std::string(spt->fileTitle), std::string("BP 91.06 (") + amount + "=100%) run1.kms");

  // An edited spectrum gets " (E)" unless its info line is 76 long.
  spt->pairsEdited = 1;
  // An ion mass of 91.9 appears as "91", and extendedBg turns "BC" into "EBC".
  spt->tolSpt->header.ionMass = 91.9;
  spt->tolSpt->extendedBg = 1;
  PlusSpt_InitRightTitles(spt);
  EXPECT_EQ(std::string(spt->infoTitle),
            "12.346 min. Scans: 120-124 Merged (Averaged) Ion: 91 us RIC: " + Intensity(106610) + " EBC (E)");
  // The ion's unit is the host's, cut to three characters.
  for (const auto& [unit, shown] : {std::pair{"amu", "amu"}, std::pair{"daltons", "dal"}, std::pair{"us", "us"}}) {
    // The unit text is shared state that each later title build reads. The loop ends on "us", the
    // unit the expectation above relied on.
    PlusSpt_SetIonUnitText(unit);
    PlusSpt_InitRightTitles(spt);
    EXPECT_NE(std::string(spt->infoTitle).find(std::string("Ion: 91 ") + shown + " RIC: "), std::string::npos) << unit;
  }
  PlusSpt_Free(spt);

  // No source spectrum gives no record.
  STRUCT_SPT_PLUS* list = PlusSpt_MakeFromMSSpectrumEx(nullptr);
  EXPECT_EQ(list, nullptr);
  // A list entry whose 76-character comment becomes the whole info line. The edited flag adds no "
  // (E)" to it, and its file title ends in "From User".
  STRUCT_LIST_SPT* entry = NewListEntry(1);
  entry->pairCount = 1;
  entry->pairs[0] = XTOL_PAIR{91.0, 999, 0};
  std::memset(entry->comment, 'c', 76);
  STRUCT_SPT_PLUS* l = NewRecord();
  PlusSpt_InitListSpt(l, entry);
  l->pairsEdited = 1;
  PlusSpt_InitRightTitles(l);
  EXPECT_EQ(std::strlen(l->infoTitle), 76u);  // the comment, no " (E)"
  EXPECT_EQ(std::string(l->fileTitle).substr(std::strlen(l->fileTitle) - 9), "From User");
  PlusSpt_Free(l);
}

// A spectrum read back with values that are not numbers titles them N/A.
TEST_F(SpectrumTitles, ValuesThatAreNotNumbersReadNA) {
  // A NaN time, an infinite ion mass and a NaN base peak each turn into N/A or NA.
  // HoldsNotANumberWord then checks that no raw non-number text is left in either title.
  STRUCT_SPT_PLUS* spt = MsSpectrum(true);
  spt->tolSpt->header.time = std::nan("");
  spt->tolSpt->header.ionMass = HUGE_VAL;
  spt->basePeakIntensity = std::nan("");
  spt->basePeakMass = std::nan("");
  PlusSpt_InitRightTitles(spt);
  PlusSpt_InitFileTitle(spt);
  const std::string info = spt->infoTitle, file = spt->fileTitle;
  EXPECT_EQ(info.substr(0, 9), "N/A min. ") << info;
  EXPECT_NE(info.find("Ion: NA"), std::string::npos) << info;
  EXPECT_EQ(file.substr(0, 18), "BP N/A (N/A=100%) ") << file;
  for (const std::string& t : {info, file}) {
    EXPECT_FALSE(testing_support::HoldsNotANumberWord(t)) << t;
  }
  PlusSpt_Free(spt);
}

TEST_F(SpectrumTitles, ItemsFromPreferences) {
  // The library path ends in a carriage return, yet its last part reads plainly as "MAINLIB".
  STRUCT_SPT_PLUS* nist = NistSpectrum(12, "C:\\NIST\\MAINLIB\r");
  struct Case {
    std::initializer_list<int16_t> items;
    const char* text;
  } cases[] = {
      {{8, 7}, "#12 in MAINLIB"},
      {{7, 8}, "MAINLIB #12"},
      {{1, 8, 7}, "Toluene, #12 in MAINLIB"},
      {{1, 2, 3, 4}, "Toluene, C7H8, CAS No. 108-88-3, MW 92"},
      {{9, 10, 12}, ""},  // MS-data items say nothing for a library entry
      {{1, 19, 40, 15}, "Toluene"},
  };
  // Traced rows: items 8 and 7 give "#12" and "in MAINLIB" in list order. Item 1 gives the name,
  // and items 2, 3 and 4 add formula, CAS number and weight, joined by ", ". Items 19, 40 and 15
  // add nothing here. The file title stays empty throughout.
  for (const Case& c : cases) {
    const STRUCT_SPTS_TITLES p = Prefs(c.items);
    PlusSpt_InitTitlesFromPrefs(nist, &p);
    EXPECT_STREQ(nist->mainTitle, c.text);
    EXPECT_STREQ(nist->fileTitle, "");
  }
  PlusSpt_Free(nist);

  // A spectrum the display made keeps its fixed titles; others follow.
  for (bool displayMade : {true, false}) {
    // Built from preferences, the title joins time, scans, base peak, segment and BC with ", ".
    STRUCT_SPT_PLUS* ms = MsSpectrum(displayMade);
    std::strcpy(ms->mainTitle, "kept");
    const STRUCT_SPTS_TITLES p = Prefs({9, 10, 5, 6, 17, 18, 14});
    PlusSpt_InitTitlesFromPrefs(ms, &p);
    char amount[kNumberTextSize];
    KELT_FormatIntensityD(98000, amount);
    EXPECT_EQ(std::string(ms->mainTitle),
              displayMade ? "kept"
                          : std::string("12.346 min, Scans: 120-124, BP: 91.06 (") + amount + "=100%), Segment: 2, BC");
    PlusSpt_Free(ms);
  }
}

TEST_F(SpectrumTitles, DifferenceTitlesAndTheirSplit) {
  char a[300], b[300];
  // The text after "Spt A: " and after ",  Spt B: " go to a and b. Without the B part the split
  // returns 0.
  EXPECT_EQ(PlusSpt_SplitDiffTitle("Spt A: X,  Spt B: Y", a, b), 1);
  EXPECT_STREQ(a, "X");
  EXPECT_STREQ(b, "Y");
  EXPECT_EQ(PlusSpt_SplitDiffTitle("Spt A: X only", a, b), 0);

  STRUCT_SPT_PLUS* x = MsSpectrum(false);
  STRUCT_SPT_PLUS* y = NistSpectrum(12, "MAINLIB");
  // The difference's main title is "A - B". Its name title comes from x's time, scans and run, and
  // its info title is y's name.
  STRUCT_DIFF_SPT* d = DIFF_MakeSpectrum(x, y, 0);
  ASSERT_NE(d, nullptr);
  STRUCT_SPT_PLUS* diff = NewRecord();
  PlusSpt_InitDiffSpt(diff, d, x, y);
  EXPECT_STREQ(diff->mainTitle, "A - B");
  EXPECT_STREQ(diff->nameTitle, "12.346 min, Scans: 120-124, run1.kms");
  EXPECT_STREQ(diff->infoTitle, "Toluene");
  std::strcpy(x->extraInfo, "Spectrum 1");
  std::strcpy(y->extraInfo, "Spectrum 2");
  // With "Spectrum 1" and "Spectrum 2" the shared word is dropped, leaving " 1 -  2". With
  // "Library" on one side, both texts stay whole.
  PlusSpt_InitDiffSptTitles(diff, x, y);
  EXPECT_STREQ(diff->mainTitle, " 1 -  2");
  std::strcpy(y->extraInfo, "Library");
  PlusSpt_InitDiffSptTitles(diff, x, y);
  EXPECT_STREQ(diff->mainTitle, "Spectrum 1 - Library");

  // A difference the display made: the fixed scheme, and as a list entry
  // the comment keeps both source lines.
  STRUCT_SPT_PLUS* shown = MsSpectrum(true);
  std::strcpy(shown->mainTitle, "Spectrum 1");
  PlusSpt_InitRightTitles(shown);
  PlusSpt_InitRightTitles(y);
  std::strcpy(y->mainTitle, "Spectrum 2");
  // The entry's comment joins the first 65 characters of the shown spectrum's info line with y's
  // info, using the "Spt A: " / ",  Spt B: " form. UpdateRightTitles splits that comment back into
  // the name and info titles.
  STRUCT_SPT_PLUS* entry = PlusSpt_MakeSpectrumFromDifference(shown, y, d);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->mainTitle, " 1 -  2");
  EXPECT_EQ(std::string(entry->comment), "Spt A: " + std::string(shown->infoTitle).substr(0, 65) + ",  Spt B: Toluene");
  PlusSpt_UpdateRightTitles(entry);
  EXPECT_EQ(std::string(entry->nameTitle), std::string(shown->infoTitle).substr(0, 65));
  EXPECT_STREQ(entry->infoTitle, "Toluene");
  PlusSpt_Free(entry);
  PlusSpt_Free(shown);
  PlusSpt_Free(diff);
  PlusSpt_Free(x);
  PlusSpt_Free(y);
}

TEST_F(SpectrumTitles, SdsParentInTheExtraInfo) {
  STRUCT_SPT_PLUS* spt = MsSpectrum(false);
  // With the first function's kind at 13, "Is SDS Parent" is written. A parent scan number is
  // appended to extra info already present.
  PlusSpt_AddSDSInfoToTitles(spt);
  EXPECT_STREQ(spt->extraInfo, "");  // not an SDS segment
  spt->tolSpt->segment.functions[0].kind = 13;
  PlusSpt_AddSDSInfoToTitles(spt);
  EXPECT_STREQ(spt->extraInfo, "Is SDS Parent");
  std::strcpy(spt->extraInfo, "Real Time");
  spt->tolSpt->header.parentScan = 118;
  PlusSpt_AddSDSInfoToTitles(spt);
  EXPECT_STREQ(spt->extraInfo, "Real Time SDS Parent Scan: 118");
  PlusSpt_Free(spt);
}

TEST_F(SpectrumTitles, DefaultFileNames) {
  char name[MAX_PATH], place[MAX_PATH];
  STRUCT_SPT_PLUS* ms = MsSpectrum(true);
  // Averaged scans name the file by scan range; a single scan uses header.scanNumber, 122 here.
  // The place is the full data path.
  kelt::spectra::DefaultTextFileName(ms, name, place);
  EXPECT_STREQ(name, "RUN1.KMS Scans120-124.txt");
  EXPECT_STREQ(place, "C:\\DATA\\TODAY\\RUN1.KMS");
  ms->tolSpt->scansAveraged = 1;
  kelt::spectra::DefaultTextFileName(ms, name, place);
  EXPECT_STREQ(name, "RUN1.KMS Scan122.txt");
  PlusSpt_Free(ms);
  STRUCT_SPT_PLUS* nist = NistSpectrum(12, "MAINLIB");
  // A library entry is named by library and entry number, and placed in the program directory.
  kelt::spectra::DefaultTextFileName(nist, name, place);
  EXPECT_STREQ(name, "MAINLIB Entry12.txt");
  char dir[MAX_PATH];
  GetProgramDirectory(dir);
  EXPECT_STREQ(place, dir);
  PlusSpt_Free(nist);
  STRUCT_SPT_PLUS* empty = NewRecord();
  // A list record with no entry gives an empty name until a file title exists; then the name is
  // that title plus ".txt".
  PlusSpt_InitListSpt(empty, nullptr);
  kelt::spectra::DefaultTextFileName(empty, name, place);
  EXPECT_STREQ(name, "");
  std::strcpy(empty->fileTitle, "file line");
  kelt::spectra::DefaultTextFileName(empty, name, place);
  EXPECT_STREQ(name, "file line.txt");
  PlusSpt_Free(empty);
}

TEST_F(SpectrumTitles, PlainTextFile) {
  STRUCT_SPT_PLUS* ms = MsSpectrum(true);
  PlusSpt_InitRightTitles(ms);
  ms->comment[0] = 0;
  // With titles, each header line starts with "* " and the base peak is written with %f precision.
  // Each pair is mass, two spaces, intensity, and the file ends with a blank CRLF line.
  ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFile(ms, 1, "C:\\Out\\plain.txt"), 1);
  ExpectGolden("C:\\Out\\plain.txt", "plain_ms.txt");
  const std::string text = ReadFile(Host("C:\\Out\\plain.txt"));
  EXPECT_EQ(text.substr(0, 2), "* ");
  EXPECT_NE(text.find("\r\n* Base Peak: 91.060000, BaseAmount = 98000.000000\r\n50.040000  1200\r\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");

  STRUCT_SPT_PLUS* nist = NistSpectrum(12, "MAINLIB");
  PlusSpt_InitRightTitles(nist);
  nist->basePeakFixed = 1;
  ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFile(nist, 1, "C:\\Out\\nist.txt"), 1);
  ExpectGolden("C:\\Out\\nist.txt", "plain_nist.txt");
  // With titles off, only the pair lines and the closing blank line are written.
  ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFile(nist, 0, "C:\\Out\\bare.txt"), 1);
  EXPECT_EQ(ReadFile(Host("C:\\Out\\bare.txt")), "39  120\r\n65  130\r\n91  999\r\n\r\n");
  // No folder: nothing written, nothing left.
  EXPECT_EQ(PlusSpt_PutSpectrumIntoThisTextFile(nist, 1, "C:\\Missing\\x.txt"), 0);
  PlusSpt_Free(ms);
  PlusSpt_Free(nist);
}

// The base peak of a damaged spectrum: N/A for a value that is not a
// number, the exponent form for one too wide, in both text files.
TEST_F(SpectrumTitles, TextFilesGiveTheBasePeakThroughTheOneFormatter) {
  // The plain file shows masses to six decimals, the column file to four. NaN and either infinity
  // become N/A, and very large values switch to a three-digit exponent form.
  struct Case {
    double mass;
    const char* plain;
    const char* column;
  } cases[] = {
      {91.06, "* Base Peak: 91.060000, BaseAmount", "* Base Peak: 91.0600, BaseAmount"},
      {std::numeric_limits<double>::quiet_NaN(), "* Base Peak: N/A, BaseAmount", "* Base Peak: N/A, BaseAmount"},
      {HUGE_VAL, "* Base Peak: N/A, BaseAmount", "* Base Peak: N/A, BaseAmount"},
      {-HUGE_VAL, "* Base Peak: N/A, BaseAmount", "* Base Peak: N/A, BaseAmount"},
      {1e38, "* Base Peak: 1.000e+038, BaseAmount", "* Base Peak: 1.000e+038, BaseAmount"},
      {1e300, "* Base Peak: 1.000e+300, BaseAmount", "* Base Peak: 1.000e+300, BaseAmount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mass);
    STRUCT_SPT_PLUS* ms = MsSpectrum(true);  // shown: its column file gives the base peak
    PlusSpt_InitRightTitles(ms);
    ms->basePeakMass = c.mass;
    ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFile(ms, 1, "C:\\Out\\base.txt"), 1);
    EXPECT_NE(ReadFile(Host("C:\\Out\\base.txt")).find(c.plain), std::string::npos);
    ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(ms, 1, "C:\\Out\\base.txt", "TXT"), 1);
    EXPECT_NE(ReadFile(Host("C:\\Out\\base.txt")).find(c.column), std::string::npos);
    PlusSpt_Free(ms);
  }
}

TEST_F(SpectrumTitles, ColumnTextFiles) {
  // highMass 100 leaves the pair at 120.5 out of the column files. The extension chooses the
  // layout, and each layout has its own golden file.
  STRUCT_SPT_PLUS* ms = MsSpectrum(false);
  std::strcpy(ms->name, "Toluene");
  ms->casNumber = 108883;
  ms->highMass = 100;  // the pair at 120.5 lies beyond the range
  PlusSpt_InitRightTitles(ms);
  const std::string titles = std::string(ms->mainTitle) + ms->nameTitle + ms->fileTitle + ms->infoTitle;
  ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(ms, 1, "C:\\Out\\ms.txt", "TXT"), 1);
  ExpectGolden("C:\\Out\\ms.txt", "column_ms_tab.txt");
  ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(ms, 1, "C:\\Out\\ms.prn", "prn"), 1);
  ExpectGolden("C:\\Out\\ms.prn", "column_ms_blank.prn");
  // The titles are rebuilt for the file and given back afterwards.
  EXPECT_EQ(std::string(ms->mainTitle) + ms->nameTitle + ms->fileTitle + ms->infoTitle, titles);
  PlusSpt_Free(ms);

  STRUCT_SPT_PLUS* shown = MsSpectrum(true);
  PlusSpt_InitRightTitles(shown);
  ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(shown, 1, "C:\\Out\\shown.txt", "txt"), 1);
  ExpectGolden("C:\\Out\\shown.txt", "column_ms_fixed.txt");
  // A missing folder makes the column writer return 0.
  EXPECT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(shown, 1, "C:\\Missing\\x.txt", "txt"), 0);
  PlusSpt_Free(shown);

  STRUCT_SPT_PLUS* nist = NistSpectrum(12, "MAINLIB");
  PlusSpt_InitRightTitles(nist);
  ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(nist, 1, "C:\\Out\\nist.csv", "csv"), 1);
  ExpectGolden("C:\\Out\\nist.csv", "column_nist.csv");
  PlusSpt_Free(nist);
}

// A difference spectrum has no mass range of its own: its file lists every
// pair of A - B, negative ones too.
TEST_F(SpectrumTitles, DifferenceTextFileListsEveryPair) {
  // DIFF_MakeSpectrum with 2 yields at least three pairs. After the first blank line, the file
  // must hold exactly one "%f\t%f\t" line per pair, in array order.
  STRUCT_SPT_PLUS* a = MsSpectrum(false);
  STRUCT_TOL_SPT* tolB = Tol({{50.04, 200}, {91.06, 99000}, {150.1, 40}});
  STRUCT_SPT_PLUS* b = NewRecord();
  PlusSpt_InitTolSpt(b, tolB, nullptr);
  STRUCT_DIFF_SPT* d = DIFF_MakeSpectrum(a, b, 2);
  ASSERT_NE(d, nullptr);
  ASSERT_GE(d->pairCount, 3u);
  STRUCT_SPT_PLUS* diff = NewRecord();
  PlusSpt_InitDiffSpt(diff, d, a, b);
  ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(diff, 1, "C:\\Out\\diff.txt", "txt"), 1);
  const std::string text = ReadFile(Host("C:\\Out\\diff.txt"));
  EXPECT_NE(text.find("* Pair Count = " + std::to_string(d->pairCount) + "\r\n"), std::string::npos);
  const size_t body = text.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  std::string want;
  for (uint32_t i = 0; i < d->pairCount; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "%f\t%f\t\r\n", d->pairs[i].mass, d->pairs[i].intensity);
    want += line;
  }
  EXPECT_EQ(text.substr(body + 4), want);
  PlusSpt_Free(diff);
  PlusSpt_Free(a);
  PlusSpt_Free(b);
}

TEST_F(SpectrumTitles, SaveAsOffersTheDefaultNameAndWritesTheChosenType) {
  // The run's folders must exist for the save dialog to open there.
  ASSERT_TRUE(CreateDirectoryA("C:\\DATA", nullptr));
  ASSERT_TRUE(CreateDirectoryA("C:\\DATA\\TODAY", nullptr));
  STRUCT_SPT_PLUS* ms = MsSpectrum(false);
  PlusSpt_InitRightTitles(ms);
  std::string shown, folder;
  // The dialog script records the offered name. It then types a new name and picks item 1, the
  // tab-delimited TXT type, and records the name that choice leaves in the field.
  win::script::OnNextDialog([&](HWND dlg) {
    shown = win::script::GetField(dlg, edt1);
    win::script::SetField(dlg, edt1, "C:\\Out\\Mine");
    win::script::PickItem(dlg, cmb1, 1);  // TXT (tab delimited)
    folder = win::script::GetField(dlg, edt1);
    win::script::PressButton(dlg, IDOK);
  });
  ASSERT_EQ(PlusSpt_PutSpectrumIntoTextFile(ms), 1);
  EXPECT_EQ(shown, "RUN1.KMS Scans120-124-SPECTRUM.CSV");
  EXPECT_EQ(folder, "C:\\Out\\Mine.TXT");  // the typed name follows the type
  const std::string written = ReadFile(Host("C:\\Out\\mine.txt"));
  ASSERT_FALSE(written.empty());
  EXPECT_NE(written.find("\r\n50.040000\t1200\t\r\n"), std::string::npos);

  // A chosen extension decides the columns; cancelling writes nothing.
  win::script::OnNextDialog([&](HWND dlg) {
    win::script::SetField(dlg, edt1, "C:\\Out\\Blank.PRN");
    win::script::PressButton(dlg, IDOK);
  });
  // Naming the file .PRN in the dialog gives blank-separated columns.
  ASSERT_EQ(PlusSpt_PutSpectrumIntoTextFileEx(ms, "-X"), 1);
  EXPECT_NE(ReadFile(Host("C:\\Out\\blank.prn")).find("\r\n50.040000 1200\r\n"), std::string::npos);
  // Cancelling returns 0.
  win::script::OnNextDialog([&](HWND dlg) { win::script::PressButton(dlg, IDCANCEL); });
  EXPECT_EQ(PlusSpt_PutSpectrumIntoTextFile(ms), 0);
  PlusSpt_Free(ms);
}

// A column text file onto a volume another program filled to 1 KiB free:
// 0, and the file there before left as it was, or none made; with room
// again, 1 and the new file in its place.
TEST_F(SpectrumTitles, AColumnTextFileOntoAFullVolumeIsNotSaidWritten) {
  const std::string folder = Host("C:\\Out");
  // A 1 MiB volume mounted on the output folder. Where none can be mounted, the test is skipped.
  SmallVolume volume(folder, 1 << 20);
  if (!volume.mounted()) GTEST_SKIP() << volume.why();
  STRUCT_SPT_PLUS* nist = NistSpectrum(12, "MAINLIB");
  PlusSpt_InitRightTitles(nist);
  const std::string target = Host("C:\\Out\\p.txt"), filler = folder + "/filler";
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "over an old file" : "no file before");
    std::filesystem::remove(target);
    if (old) std::ofstream(target, std::ios::binary) << "old";
    const std::filesystem::space_info space = std::filesystem::space(folder);
    // The filler leaves 1024 bytes free, too little for the file. The write must then return 0 and
    // leave any earlier file untouched, or create no file at all.
    std::ofstream(filler, std::ios::binary) << std::string(size_t(space.available - 1024), '\0');
    EXPECT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(nist, 1, "C:\\Out\\p.txt", "txt"), 0);
    if (old) EXPECT_EQ(ReadFile(target), "old");
    else EXPECT_FALSE(std::filesystem::exists(target));
    std::filesystem::remove(filler);
    // With the filler gone, the same call succeeds and replaces the file.
    EXPECT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(nist, 1, "C:\\Out\\p.txt", "txt"), 1);
    EXPECT_NE(ReadFile(target).find("39\t120"), std::string::npos) << ReadFile(target);
  }
  PlusSpt_Free(nist);
}

// A run's path an older build stored in UTF-8 is shown in the code page,
// as the same name stored in the code page is.
TEST_F(SpectrumTitles, RunNamesStoredInUtf8ReadAsTheirLetters) {
  // The same letter stored two ways: its two-byte UTF-8 form and its one-byte code-page form. Both
  // must come out in the one-byte form, with no UTF-8 lead byte left in the title.
  for (const char* stored : {"C:\\DATA\\kalibrierung \xC3\xA4.kms", "C:\\DATA\\kalibrierung \xE4.kms"}) {
    STRUCT_SPT_PLUS* ms = MsSpectrum(false);
    std::snprintf(ms->tolSpt->dataFilePath, sizeof ms->tolSpt->dataFilePath, "%s", stored);
    PlusSpt_InitFileTitle(ms);
    const std::string title = ms->fileTitle;
    EXPECT_NE(title.find("kalibrierung \xE4.kms"), std::string::npos) << title;
    EXPECT_EQ(title.find("\xC3"), std::string::npos) << title;
    PlusSpt_Free(ms);
  }
}

// A column text file read back with its own separator, in the locale it
// was written under: each header line is one field holding the name or
// comment whole, a comment's line break adds no row, and each mass and
// intensity reads as the locale reads it.
class SpectrumColumnLocale : public locale_numbers::InLocale<SpectrumTitles> {};

// Each name holds a separator or quote character. The .csv file uses the locale's list separator
// and the .txt file uses tab. Lines are split on CRLF; the first empty line ends the header, and
// exactly four data rows follow it.
TEST_P(SpectrumColumnLocale, NamesAndNumbersReadBackWhole) {
  const char* const names[] = {"Benzene, 1,2-dimethyl-", "Ester; methyl", "Say \"hi\" twice", "50% \xE4thyl"};
  for (const char* name : names)
    for (const char* ext : {"csv", "txt"}) {
      SCOPED_TRACE(std::string(name) + " ." + ext);
      STRUCT_SPT_PLUS* ms = MsSpectrum(false);
      std::snprintf(ms->name, sizeof ms->name, "%s", name);
      std::snprintf(ms->comment, sizeof ms->comment, "spiked\r\nat 5 ng; mw: 300");
      PlusSpt_InitRightTitles(ms);
      const std::string path = std::string("C:\\Out\\spt.") + ext;
      ASSERT_EQ(PlusSpt_PutSpectrumIntoThisTextFileEx(ms, 1, path.c_str(), ext), 1);
      PlusSpt_Free(ms);
      const char separator = std::string(ext) == "txt" ? '\t' : form_.list;
      const std::string text = ReadFile(Host(path.c_str()));
      std::vector<std::string> lines;
      for (size_t at = 0, end; at < text.size(); at = end + 2) {
        end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(text.substr(at, end - at));
      }
      size_t blank = 0;
      while (blank < lines.size() && !lines[blank].empty()) ++blank;
      ASSERT_LT(blank, lines.size());
      bool sawName = false, sawComment = false;
      for (size_t i = 1; i < blank; ++i) {
        const std::vector<std::string> f = locale_numbers::SplitFields(lines[i], separator);
        ASSERT_EQ(f.size(), 1u) << lines[i];
        EXPECT_EQ(f[0].rfind("* ", 0), 0u) << lines[i];
        sawName |= f[0] == std::string("* Name: ") + name;
        // The comment's CRLF is written as two spaces, so it stays on one header line.
        sawComment |= f[0] == "* Comment: spiked  at 5 ng; mw: 300";
      }
      EXPECT_TRUE(sawName);
      EXPECT_TRUE(sawComment);
      const double masses[] = {50.04, 91.06, 92.07, 120.5};
      const double intensities[] = {1200, 98000, 7100, 310};
      ASSERT_EQ(lines.size(), blank + 5) << text;
      for (size_t k = 0; k < 4; ++k) {
        const std::vector<std::string> f = locale_numbers::SplitFields(lines[blank + 1 + k], separator);
        ASSERT_EQ(f.size(), 2u) << lines[blank + 1 + k];
        EXPECT_TRUE(locale_numbers::Shows(f[0], masses[k], form_)) << f[0];
        EXPECT_TRUE(locale_numbers::Shows(f[1], intensities[k], form_)) << f[1];
      }
    }
}

// Runs the suite under en-US and under de-DE.
INSTANTIATE_TEST_SUITE_P(Locales, SpectrumColumnLocale, ::testing::Values("en-US", "de-DE"));
