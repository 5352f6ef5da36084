// Spectrum libraries in MSP text as other programs write them, each read
// through every public reader (the search with its hits' entries, the entry
// reader behind list and library entries, the list reader behind target-list
// annotations) and each entry's spectrum searched. The numbers each reader
// must give are written out by hand for each text.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fandor/library_entry_details.h"
#include "fandor/library_search.h"
#include "fandor/msp_library_files.h"
#include "orvik32/orvik32.h"
#include "testing/workstation_root.h"
#include "written_text.h"
#include "win/win_kernel.h"

namespace msp_variants {

using Nominal = std::map<uint16_t, uint32_t>;  // mass -> intensity as an entry shows it

struct Expected {
  std::string name;
  Nominal shown;            // the library entry's pairs (nominal masses)
  uint32_t pairs = 0;       // pairs as written (the list entry's and the annotations' count)
  uint32_t cas = 0;         // digits of the CAS number
  const char* casText = "";  // as a hit gives it
  Nominal listed = {};       // the list entry's pairs where they differ from shown: as written
};

struct Variant {
  const char* what;
  std::string text;
  // The records that begin with a "Name:" line, in order; an entry that the
  // search leaves out has no shown pairs and its reason in `refused`.
  std::vector<Expected> entries;
  std::vector<std::string> refused;  // the search's words for each record it leaves out
};

const Nominal kToluene = {{65, 110}, {91, 999}, {92, 610}};

std::vector<Variant> Variants() {
  const std::string toluene = "Name: Toluene\nCAS#: 108-88-3\nNum Peaks: 3\n91 999; 92 610; 65 110\n";
  return {
      {"plain", toluene + "\n", {{"Toluene", kToluene, 3, 108883, "108-88-3"}}, {}},
      {"byte-order mark",
       "\xEF\xBB\xBF" + toluene + "\nName: Hexane\nNum Peaks: 2\n57 999; 86 200\n",
       {{"Toluene", kToluene, 3, 108883, "108-88-3"}, {"Hexane", {{57, 999}, {86, 200}}, 2}},
       {}},
      {"fractions", "Name: Fractions\nNum Peaks: 3\n91 1.0; 92 0.61; 65 0.11\n",
       // 0.61 x 999 = 609.39, 0.11 x 999 = 109.89
       {{"Fractions", {{65, 110}, {91, 999}, {92, 609}}, 3}},
       {}},
      {"percent with weak peaks", "Name: Percent\nNum Peaks: 4\n91 100 92 61 39 0.4 51 0.3\n",
       // x 9.99: 3.996 and 2.997
       {{"Percent", {{39, 4}, {51, 3}, {91, 999}, {92, 609}}, 4}},
       {}},
      {"CAS run into the next item", "Name: Hexane\nCAS#: 109-66-0; NIST#: 61289\nNum Peaks: 2\n57 999 86 200\n",
       {{"Hexane", {{57, 999}, {86, 200}}, 2, 109660, "109-66-0"}},
       {}},
      {"intensities beyond 32 bits", "Name: Big\nNum Peaks: 2\n91 9.99E+09; 92 6.1E+09\n",
       // 6.1 / 9.99 x 999 = 610
       {{"Big", {{91, 999}, {92, 610}}, 2}},
       {}},
      {"m,i pairs", "Name: Commas\nNum Peaks: 3\n91,999 92,610 65,110\n", {{"Commas", kToluene, 3}}, {}},
      {"m:i pairs", "Name: Colons\nNum Peaks: 3\n91:999 92:610 65:110\n", {{"Colons", kToluene, 3}}, {}},
      {"no Num Peaks line", "Name: Uncounted\nMW: 92\n91 999; 92 610\n65 110\n\n", {{"Uncounted", kToluene, 3}}, {}},
      {"CR line ends", "Name: Toluene\rNum Peaks: 3\r91 999; 92 610; 65 110\r\rName: Hexane\rNum Peaks: 2\r57 999 86 200\r",
       {{"Toluene", kToluene, 3}, {"Hexane", {{57, 999}, {86, 200}}, 2}},
       {}},
      {"indented Name lines",
       "  Name: Toluene\n  Num Peaks: 3\n  91 999; 92 610; 65 110\n\n\tName: Hexane\n\tNum Peaks: 2\n\t57 999 86 200\n",
       {{"Toluene", kToluene, 3}, {"Hexane", {{57, 999}, {86, 200}}, 2}},
       {}},
      {"CR LF, no blank line between, trailing blanks, no last line end",
       "Name: Toluene  \r\nNUM PEAKS: 3 \r\n91 999; 92 610; 65 110  \r\nName: Hexane\r\nnum peaks: 2\r\n57 999 86 200",
       {{"Toluene", kToluene, 3}, {"Hexane", {{57, 999}, {86, 200}}, 2}},
       {}},
      {"decimal masses, scientific intensities, groups and quoted annotations",
       "Name: Precise\nSynon: Methylbenzene\nComment: \"apex; scan 12\"\nNum Peaks: 3\n"
       "(91.0543 9.99e2) (92.0621 6.1E2 \"M+\")\n65.0387 110 \"C5H5+\"\n",
       {{"Precise", kToluene, 3}},
       {}},
      {"duplicate and unsorted masses", "Name: Twice\nNum Peaks: 4\n92 300; 91 999; 65 110; 92 310\n",
       {{"Twice", kToluene, 4}},
       {}},
      {"Latin-1 name", "Name: \xC9thanol\nNum Peaks: 2\n31 999 45 510\n", {{"\xC9thanol", {{31, 999}, {45, 510}}, 2}}, {}},
      {"a malformed record among sound ones",
       "Name: Damaged\nNum Peaks: 2\n91 999; 92\n\n" + toluene,
       {{"Damaged", {}, 0}, {"Toluene", kToluene, 3, 108883, "108-88-3"}},
       {"line 1 \"Damaged\" (a mass without its intensity)"}},
      {"a record without peaks", "Name: Empty\nNum Peaks: 0\n\n" + toluene,
       {{"Empty", {}, 0}, {"Toluene", kToluene, 3, 108883, "108-88-3"}},
       {"line 1 \"Empty\" (no peaks)"}},
      {"whole counts below 999, as the list writer writes them",
       "Name: Phenyl\nNum Peaks: 3\n50 300; 51 650; 77 120;\n",
       // The library scales to 999: 300 / 650 x 999 = 461.1, 120 / 650 x 999 = 184.4.
       {{"Phenyl", {{50, 461}, {51, 999}, {77, 184}}, 3, 0, "", {{50, 300}, {51, 650}, {77, 120}}}},
       {}},
      {"more pairs than Num Peaks says", "Name: Counted\nNum Peaks: 2\n91 999; 92 610; 65 110\n",
       {{"Counted", kToluene, 3}},
       {}},
  };
}

using fandor_test::WriteText;

// An exchange buffer of the pairs an entry shows.
std::vector<uint8_t> Exchange(const Nominal& pairs) {
  std::vector<uint8_t> out(4 + 13 * pairs.size(), 0);
  const uint32_t n = uint32_t(pairs.size());
  std::memcpy(out.data(), &n, 4);
  size_t i = 0;
  for (const auto& [m, v] : pairs) {
    const double mass = m;
    std::memcpy(&out[5 + 13 * i], &mass, 8);
    std::memcpy(&out[13 + 13 * i], &v, 4);
    ++i;
  }
  return out;
}

Nominal Shown(const STRUCT_NIST_SPT* n) {
  Nominal out;
  for (int16_t k = 0; k < n->pairCount; ++k) out[n->pairs[k].mass] = n->pairs[k].intensity;
  return out;
}

void FreeNist(STRUCT_NIST_SPT* n) {
  if (!n) return;
  ReleaseNistAuxData(n->aux);
  FreeBlock(n->chemStruct);
  FreeBlock(n);
}

// One variant through every reader (a failed assertion ends this variant
// only).
void CheckVariant(const Variant& v) {
  SCOPED_TRACE(v.what);
  {
    WriteText("C:\\Libs\\VARIANT.MSP", v.text);
    std::vector<const Expected*> sound;
    for (const Expected& e : v.entries)
      if (!e.shown.empty()) sound.push_back(&e);

    // The search: its entries, what it left out, and each entry found first
    // at 999/999 and read again for display.
    HSPECLIB lib = OpenSpectrumLibrary("C:\\Libs\\VARIANT.MSP");
    ASSERT_NE(lib, nullptr);
    char said[1024] = {};
    EXPECT_EQ(FandorLastError(said, sizeof said), FANDOR_OK);
    if (v.refused.empty()) {
      EXPECT_STREQ(said, "");
    } else {
      EXPECT_NE(std::string(said).find(std::to_string(v.refused.size()) + " record"), std::string::npos) << said;
      for (const std::string& r : v.refused) EXPECT_NE(std::string(said).find(r), std::string::npos) << said;
    }
    EXPECT_EQ(CountSkippedLibraryEntries(lib), int32_t(v.refused.size()));
    ASSERT_EQ(CountLibrarySpectra(lib), int32_t(sound.size()));
    for (size_t i = 0; i < sound.size(); ++i) {
      const Expected& e = *sound[i];
      SCOPED_TRACE(e.name);
      char name[128];
      ASSERT_TRUE(GetLibrarySpectrumName(lib, int32_t(i), name, sizeof name));
      EXPECT_EQ(std::string(name), e.name);
      const std::vector<uint8_t> query = Exchange(e.shown);
      void* hits = nullptr;
      ASSERT_GT(SearchSpectrumLibrary(lib, query.data(), 3, 0, &hits), 0);
      FANDOR_HIT best{};
      ASSERT_TRUE(GetHitEntry(hits, 0, &best));
      FreeBlock(hits);
      EXPECT_EQ(+best.entry, int32_t(i));
      EXPECT_EQ(+best.forward, 999);
      EXPECT_EQ(+best.reverse, 999);
      EXPECT_STREQ(best.cas, e.casText);
      // The CAS number the hit names, whether or not the entry has a NIST number.
      EXPECT_EQ(HitCasNumber(&best), e.cas);
      STRUCT_NIST_SPT* n = GetLibraryEntrySpectrum(lib, best.entry);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(Shown(n), e.shown);
      EXPECT_EQ(+n->aux->ids[3], +e.cas);
      FreeNist(n);
    }
    CloseSpectrumLibrary(lib);

    // The list file: every record its "Name:" line begins, as list and
    // library entries and as the annotations read them.
    CAccessMSPFile msp(0);
    ASSERT_TRUE(msp.Open("C:\\Libs\\VARIANT.MSP"));
    ASSERT_EQ(msp.CountSpectra(), int32_t(v.entries.size()));
    auto spectrum = std::make_unique<MSP_SPECTRUM>();
    for (size_t i = 0; i < v.entries.size(); ++i) {
      const Expected& e = v.entries[i];
      SCOPED_TRACE(e.name);
      const bool damaged = e.shown.empty() && e.pairs == 0 && e.name == "Damaged";
      STRUCT_NIST_SPT* n = msp.ReadLibraryEntry(int32_t(i));
      STRUCT_LIST_SPT* l = msp.ReadSpectrum(int32_t(i));
      const BOOL read = msp.ReadSpectrum(int32_t(i), spectrum.get());
      if (damaged) {
        EXPECT_EQ(n, nullptr);
        EXPECT_EQ(l, nullptr);
        EXPECT_FALSE(read);
        continue;
      }
      ASSERT_NE(n, nullptr);
      ASSERT_NE(l, nullptr);
      ASSERT_TRUE(read);
      EXPECT_EQ(Shown(n), e.shown);
      EXPECT_STREQ(l->name, e.name.c_str());
      EXPECT_EQ(+l->casNumber, +e.cas);
      ASSERT_EQ(+l->pairCount, +e.pairs);
      // The list entry's pairs, summed by nominal mass, show what the
      // library entry shows (each within its rounding).
      Nominal summed;
      for (uint32_t k = 0; k < l->pairCount; ++k) summed[uint16_t(l->pairs[k].mass + 0.5)] += l->pairs[k].intensity;
      const Nominal& listed = e.listed.empty() ? e.shown : e.listed;
      ASSERT_EQ(summed.size(), listed.size());
      for (const auto& [m, shown] : listed) EXPECT_NEAR(double(summed[m]), double(shown), 1.0) << m;
      if (!e.listed.empty()) {
        EXPECT_EQ(summed, e.listed);
      }
      EXPECT_STREQ(spectrum->name, e.name.c_str());
      EXPECT_EQ(+spectrum->casNumber, int32_t(e.cas));
      EXPECT_EQ(+spectrum->peakCount, int16_t(e.pairs));
      ReleaseNistAuxData(n->aux);
      FreeBlock(n->chemStruct);
      FreeBlock(n);
      FreeBlock(l->attached);
      FreeBlock(l);
    }
  }
}

using MspVariantsTest = WorkstationRootTest;

TEST_F(MspVariantsTest, EveryReaderReadsEveryVariantAlike) {
  CreateDirectoryA("C:\\Libs", nullptr);
  for (const Variant& v : Variants()) CheckVariant(v);
}

}  // namespace msp_variants
