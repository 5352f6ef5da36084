/*
 * Exercises the spectrum-library search end to end. Exchange packs peaks into the buffer layout
 * the calls read. Libraries are written as MSP text and either opened one at a time through a
 * handle or listed in search definitions that CheckSearchLibraries confirms before SearchLibraries
 * runs. Each hit list is read back by index and returned with FreeBlock. The tests cover
 * hand-worked match values, odd MSP records, list checking and path limits, order under caps and
 * minimums, the prefilter rule, rereading of replaced files, recognition of generated compounds,
 * and target and purity searches on a generated run. Failures give -1 or null and leave a code
 * that FandorLastError returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fandor/fandor.h"
#include "fandor/library_search.h"
#include "fixtures/msfixtures.h"
#include "fixtures/msp_library.h"
#include "orvik32/orvik32.h"
#include "quorna/quorna.h"
#include "testing/long_paths.h"
#include "testing/workstation_root.h"
#include "written_text.h"
#include "win/win_kernel.h"

namespace {

// Packs peaks into the layout the library calls read: a 4-byte count, then 13 bytes per peak, with
// the mass as a double at offset 1 of each record and the intensity as a 32-bit integer at offset
// 9. Two peaks give 4 + 26 = 30 bytes, with the second mass at byte 18 and its intensity at byte
// 26.
std::vector<uint8_t> Exchange(const std::vector<std::pair<double, uint32_t>>& peaks) {
  // Zero-filled, so each record's first byte, which nothing here writes, reads as 0.
  std::vector<uint8_t> b(4 + 13 * peaks.size(), 0);
  const uint32_t n = uint32_t(peaks.size());
  std::memcpy(b.data(), &n, 4);
  for (size_t i = 0; i < peaks.size(); ++i) {
    std::memcpy(&b[4 + 13 * i + 1], &peaks[i].first, 8);
    std::memcpy(&b[4 + 13 * i + 9], &peaks[i].second, 4);
  }
  return b;
}

// Adds two helpers to the workstation-root fixture: one writes a text file, the other returns the
// last library error message.
class LibrarySearchTest : public WorkstationRootTest {
 protected:
  void Write(const char* path, const std::string& text) { fandor_test::WriteText(path, text); }
  // Reads the last error text into a 200-byte buffer and returns it as a string, which tests
  // search for a file name or a phrase.
  static std::string Error() {
    char text[200];
    FandorLastError(text, sizeof text);
    return text;
  }
};

// Both scores here run from 0 to 999. The first case rounds 50.2 and 59.9 to 50 and 60 and doubles
// every reference intensity, and it must still score 999. In the third case, forward falls to 281
// (2500 / 8900 = 0.281) for the ion at 80 that the reference lacks, while reverse stays 999. The
// last case shares no mass and scores 0.
TEST_F(LibrarySearchTest, SimilarityByHand) {
  struct Case {
    std::vector<std::pair<double, uint32_t>> unknown, reference;
    int forward, reverse;
  } cases[] = {
      {{{50, 999}, {60, 400}}, {{50.2, 1998}, {59.9, 800}}, 999, 999},  // nominal masses, scale free
      {{{50, 999}}, {{50, 999}, {60, 999}}, 409, 409},                  // 50^2 / (50^2 + 60^2)
      {{{50, 999}, {80, 999}}, {{50, 999}}, 281, 999},                  // the extra ion costs forward only
      {{{50, 999}}, {{51, 999}}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto u = Exchange(c.unknown), r = Exchange(c.reference);
    // Starting at -1 shows whether the call wrote both outputs.
    int16_t f = -1, rev = -1;
    ASSERT_TRUE(CompareSpectra(u.data(), r.data(), &f, &rev));
    EXPECT_EQ(f, c.forward);
    EXPECT_EQ(rev, c.reverse);
  }
}

// Match values follow the bytes handed in, not the buffers they lie in: a
// display that refills its buffer in place gets the new spectrum's values,
// and a state kept for the old one no longer answers for it.
TEST_F(LibrarySearchTest, MatchValuesFollowTheSpectraNotTheirBuffers) {
  // The two unknowns have equal buffer sizes, so either can be copied over the other in place.
  // Their scores must differ, or the test could not tell which spectrum was scored.
  const auto reference = Exchange({{50, 999}});
  const auto first = Exchange({{50, 999}, {80, 999}}), second = Exchange({{50, 999}, {60, 999}});
  ASSERT_EQ(first.size(), second.size());
  auto expected = [&](const std::vector<uint8_t>& u) {
    int16_t f = -1, r = -1;
    EXPECT_TRUE(CompareSpectra(u.data(), reference.data(), &f, &r));
    return std::pair<int32_t, int32_t>{f, r};
  };
  const auto one = expected(first), two = expected(second);
  ASSERT_NE(one, two);
  std::vector<uint8_t> shown = first;
  int32_t f = -1, r = -1;
  // Scores the buffer while it holds the first unknown. These match values come back as 32-bit
  // integers, where CompareSpectra gives 16-bit ones.
  ASSERT_TRUE(CalcMatchValues(nullptr, shown.data(), reference.data(), &f, &r));
  EXPECT_EQ(std::make_pair(f, r), one);
  uint8_t kept[FANDOR_MATCH_STATE_SIZE];
  // Copies what the last comparison left into a caller-owned block of FANDOR_MATCH_STATE_SIZE
  // bytes, for CalcMatchValuesFromState to use later.
  ASSERT_TRUE(KeepMatchState(kept));
  ASSERT_TRUE(CalcMatchValues(nullptr, shown.data(), reference.data(), &f, &r));  // the same pair again
  EXPECT_EQ(std::make_pair(f, r), one);
  // The pointer stays the same but the bytes change, so the scores that follow must be the second
  // unknown's.
  std::memcpy(shown.data(), second.data(), second.size());
  ASSERT_TRUE(CalcMatchValues(nullptr, shown.data(), reference.data(), &f, &r));
  EXPECT_EQ(std::make_pair(f, r), two);
  // The kept state belongs to the first unknown, so with the second unknown in the buffer this
  // call must return false.
  EXPECT_FALSE(CalcMatchValuesFromState(nullptr, shown.data(), reference.data(), kept, &f, &r));
  // Restoring the first unknown's bytes makes the kept state apply again. f and r are reset so the
  // check shows they were rewritten.
  std::memcpy(shown.data(), first.data(), first.size());
  f = r = -1;
  ASSERT_TRUE(CalcMatchValuesFromState(nullptr, shown.data(), reference.data(), kept, &f, &r));
  EXPECT_EQ(std::make_pair(f, r), one);
  // A malformed spectrum still fails, whatever was compared before.
  std::vector<uint8_t> damaged = first;
  // This count claims two million peaks in a buffer holding two, and the call must return false on
  // it.
  const uint32_t huge = 2000000;
  std::memcpy(damaged.data(), &huge, 4);
  EXPECT_FALSE(CalcMatchValues(nullptr, damaged.data(), reference.data(), &f, &r));
}

// Six records in varied forms: semicolon and comma separators, a quoted peak note, and one record
// that follows another with no blank line. Three must be skipped: zero peaks, an intensity of abc,
// and no Name line. Alpha, Beta and Gamma become entries 0, 1 and 2.
TEST_F(LibrarySearchTest, MspFormsDamagedEntriesAndErrors) {
  Write("C:\\TEMP\\forms.msp",
        "Name: Alpha\nMW: 78\nCAS#: 71-43-2; NIST#: 1\nNum Peaks: 3\n51 120; 77 300; 78 999;\n\n"
        "NAME: Beta\nFormula: C7H8\nDB#: 22\nNum Peaks: 3\n65 110 \"frag\"\n91 999\n92 600\n"
        "Name: Gamma without blank line before\nNum Peaks: 2\n43 999, 58 250\n\n"
        "Name: No peaks\nNum Peaks: 0\n\n"
        "Name: Damaged\nNum Peaks: 2\n43 abc; 58 250\n\n"
        "MW: 12\nNum Peaks: 1\n12 999\n");
  HSPECLIB lib = OpenSpectrumLibrary("C:\\TEMP\\forms.msp");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(CountLibrarySpectra(lib), 3);
  EXPECT_EQ(CountSkippedLibraryEntries(lib), 3);  // no peaks, damaged, no name
  char name[64];
  // Entries are numbered from 0, in file order, among the records kept. Index 3, one past the
  // last, returns false.
  ASSERT_TRUE(GetLibrarySpectrumName(lib, 2, name, sizeof name));
  EXPECT_STREQ(name, "Gamma without blank line before");
  EXPECT_FALSE(GetLibrarySpectrumName(lib, 3, name, sizeof name));

  // These peaks are within about 2 percent of Beta's, so Beta's forward score must pass 990.
  const auto toluene = Exchange({{65, 100}, {91, 1000}, {92, 610}});
  void* hits = nullptr;
  // Asks for up to 5 hits with no minimum. Alpha's and Gamma's peaks share no mass with this
  // unknown, so Beta is the only hit.
  ASSERT_EQ(SearchSpectrumLibrary(lib, toluene.data(), 5, 0, &hits), 1);  // only Beta passes the prefilter
  FANDOR_HIT hit;
  ASSERT_TRUE(GetHitEntry(hits, 0, &hit));
  EXPECT_STREQ(hit.name, "Beta");
  // Unary plus promotes the field to int before gtest compares and prints it. The value 22 comes
  // from Beta's DB# line.
  EXPECT_EQ(+hit.nistNumber, 22);
  EXPECT_EQ(+hit.entry, 1);
  EXPECT_GT(+hit.forward, 990);
  EXPECT_FALSE(GetHitEntry(hits, 1, &hit));
  FreeBlock(hits);

  // An empty spectrum, a missing or empty library.
  const auto empty = Exchange({});
  // An unknown with a zero count fails, leaves the hit pointer null and sets the empty-spectrum
  // code, which FandorLastError returns when given no buffer.
  EXPECT_EQ(SearchSpectrumLibrary(lib, empty.data(), 5, 0, &hits), -1);
  EXPECT_EQ(hits, nullptr);
  EXPECT_EQ(FandorLastError(nullptr, 0), FANDOR_ERROR_EMPTY_SPECTRUM);
  EXPECT_EQ(SearchSpectrumLibrary(lib, nullptr, 5, 0, &hits), -1);
  CloseSpectrumLibrary(lib);
  // A missing file gives no handle, the open code, and a message that names the file.
  EXPECT_EQ(OpenSpectrumLibrary("C:\\TEMP\\none.msp"), nullptr);
  EXPECT_EQ(FandorLastError(nullptr, 0), FANDOR_ERROR_OPEN);
  EXPECT_NE(Error().find("none.msp"), std::string::npos);
  Write("C:\\TEMP\\empty.msp", "");
  EXPECT_EQ(OpenSpectrumLibrary("C:\\TEMP\\empty.msp"), nullptr);
  EXPECT_EQ(FandorLastError(nullptr, 0), FANDOR_ERROR_EMPTY_LIBRARY);
  // The explicit length also writes the literal's terminating nul. A file whose only named record
  // has an empty name must not open.
  Write("C:\\TEMP\\junk.msp", std::string("\x01\x02garbage\n\n\nName:\n999999 1\n", 28));
  EXPECT_EQ(OpenSpectrumLibrary("C:\\TEMP\\junk.msp"), nullptr);
  // A null handle counts as -1, not as an empty library.
  EXPECT_EQ(CountLibrarySpectra(nullptr), -1);
}

// Names without a folder resolve under defs.libraryPath, a full path is used as written, and a
// name that does not open is dropped from the list.
TEST_F(LibrarySearchTest, LibraryCheckKeepsWhatOpens) {
  CreateDirectoryA("C:\\LIB", nullptr);
  CreateDirectoryA("C:\\OTHER", nullptr);
  Write("C:\\LIB\\main.msp", "Name: A\nNum Peaks: 1\n50 999\n");
  Write("C:\\OTHER\\extra.msp", "Name: B\nNum Peaks: 1\n60 999\n");
  std::vector<char> list(FANDOR_LIBRARY_LIST_SIZE, 0);
  // The list is a run of nul-ended names closed by an empty one. sizeof names includes the
  // literal's own final nul, so two zeros end the copy.
  const char names[] = "main.msp\0missing.msp\0C:\\OTHER\\extra.msp\0";
  std::memcpy(list.data(), names, sizeof names);
  STRUCT_NIST_DEFS defs;
  std::memset(&defs, 0, sizeof defs);
  std::snprintf(defs.libraryPath, sizeof defs.libraryPath, "C:\\LIB");
  defs.libraryCount = 3;
  defs.activeLibraryCount = 3;
  defs.libraryList = list.data();
  int32_t differs = -1;
  // Returns the number of libraries kept (2) and lowers activeLibraryCount to match. It sets
  // differs to 1 because the list it leaves differs from the one it was given.
  EXPECT_EQ(CheckSearchLibraries(&defs, &differs), 2);
  EXPECT_EQ(+defs.activeLibraryCount, 2);
  EXPECT_EQ(differs, 1);
  // Kept names are packed together: "main.msp" and its nul fill bytes 0 to 8, so the next name
  // starts at byte 9.
  EXPECT_STREQ(list.data(), "main.msp");
  EXPECT_STREQ(list.data() + 9, "C:\\OTHER\\extra.msp");
  // Both libraries are searched; hits say which library they came from.
  const auto b = Exchange({{60, 999}});
  void* hits = nullptr;
  ASSERT_EQ(SearchLibraries(&defs, b.data(), &hits), 1);
  FANDOR_HIT hit;
  ASSERT_TRUE(GetHitEntry(hits, 0, &hit));
  // library is the hit's zero-based place in the checked list; extra.msp is second, so it is 1.
  EXPECT_EQ(+hit.library, 1);
  char name[8];
  ASSERT_TRUE(GetHitName(hits, 0, name, sizeof name));
  EXPECT_STREQ(name, "B");
  FreeBlock(hits);
  // A library rewritten since it was searched is read again.
  Write("C:\\OTHER\\extra.msp", "Name: Bee\nNum Peaks: 2\n60 999\n61 10\n");
  ASSERT_EQ(SearchLibraries(&defs, b.data(), &hits), 1);
  ASSERT_TRUE(GetHitName(hits, 0, name, sizeof name));
  EXPECT_STREQ(name, "Bee");
  FreeBlock(hits);
  // With no active libraries the search gives -1 and the no-libraries code. A null definitions
  // pointer makes the check return 0.
  defs.activeLibraryCount = 0;
  EXPECT_EQ(SearchLibraries(&defs, b.data(), &hits), -1);
  EXPECT_EQ(FandorLastError(nullptr, 0), FANDOR_ERROR_NO_LIBRARIES);
  EXPECT_EQ(CheckSearchLibraries(nullptr, &differs), 0);
}

// A library is searched by its whole path or is missing: a path longer than
// a stored path may be, or a folder that fills its field with no end, never
// reads as the library its first 259 characters name.
TEST_F(LibrarySearchTest, ALibraryPathIsWholeOrMissing) {
  // The right library names its entry A and the decoy WRONG A, so a search that reached the decoy
  // returns the wrong hit name.
  const std::string right = "Name: A\nNum Peaks: 1\n50 999\n", wrong = "Name: WRONG A\nNum Peaks: 1\n50 999\n";
  const auto spectrum = Exchange({{50, 999}});
  struct Case {
    size_t length;
    bool folder;  // the path in the folder field, ended when it fits; else one listed name
  };
  // Listed paths run from 258 to 300 characters and folders from 258 to 260. Each folder also gets
  // "\main.msp" appended, so even the 258-character folder gives a full path over 259.
  const Case cases[] = {{258, false}, {259, false}, {260, false}, {261, false}, {300, false},
                        {258, true},  {259, true},  {260, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.folder ? " folder" : " list"));
    const std::string path = long_paths::Exact(c.folder ? "C:\\Folders\\" : "C:\\Lists\\", c.length, c.folder ? "" : ".msp");
    std::vector<char> list(FANDOR_LIBRARY_LIST_SIZE, 0);
    STRUCT_NIST_DEFS defs;
    std::memset(&defs, 0, sizeof defs);
    defs.libraryCount = defs.activeLibraryCount = 1;
    defs.libraryList = list.data();
    if (c.folder) {
      // The folder and the one its first 259 characters name each hold a library.
      long_paths::Write(path + "\\main.msp", right);
      if (c.length > 259) long_paths::Write(path.substr(0, 259) + "\\main.msp", wrong);
      // Copies at most the field's size and adds no nul, so a folder as long as the field, or
      // longer, leaves libraryPath with no end inside it.
      std::memcpy(defs.libraryPath, path.data(), std::min(path.size(), sizeof defs.libraryPath));
      std::memcpy(list.data(), "main.msp", 9);
    } else {
      long_paths::Write(path, right);
      // A listed name over 259 characters likewise has a decoy at its first 259 characters.
      if (c.length > 259) long_paths::Write(path.substr(0, 259), wrong);
      // The name is copied with its nul; the zeroed list then supplies the empty name that ends
      // it.
      std::memcpy(list.data(), path.c_str(), path.size() + 1);
    }
    // Only a listed path of 259 characters or fewer may be found. Every folder case, and every
    // longer listed path, must read as missing.
    const bool whole = !c.folder && c.length <= 259;
    char name[MAX_PATH] = {};
    // GetLibraryName resolves list entry 0. It must give a name for every folder case and for
    // listed paths up to 259 characters, and none for longer listed paths.
    EXPECT_EQ(GetLibraryName(0, list.data(), name) != 0, c.folder || c.length <= 259);
    EXPECT_EQ(CheckSearchLibraries(&defs, nullptr), whole ? 1 : 0);
    EXPECT_EQ(+defs.activeLibraryCount, whole ? 1 : 0);
    // The check may have emptied or compacted the list, so the count and the name are restored
    // before the search tries the same input.
    defs.activeLibraryCount = 1;
    std::memcpy(list.data(), c.folder ? "main.msp" : path.c_str(), c.folder ? 9 : path.size() + 1);
    void* hits = nullptr;
    EXPECT_EQ(SearchLibraries(&defs, spectrum.data(), &hits), whole ? 1 : -1);
    if (hits) {
      char hitName[16] = {};
      ASSERT_TRUE(GetHitName(hits, 0, hitName, sizeof hitName));
      EXPECT_STREQ(hitName, "A");
      FreeBlock(hits);
    } else {
      // A failed search must set the open code, and its message must contain the stored-path
      // phrase. Error() is streamed so the message shows on failure.
      EXPECT_EQ(FandorLastError(nullptr, 0), FANDOR_ERROR_OPEN) << Error();
      EXPECT_NE(Error().find("The path stored in"), std::string::npos) << Error();
    }
  }
}

// Equal matches rank in the order the search meets them: by entry within a
// library, by library among the searched ones. The hit cap and the
// minimum match cut that order without reordering it.
TEST_F(LibrarySearchTest, EqualMatchesKeepTheirOrderUnderTheCapAndMinimum) {
  // Forty three-peak entries. Entries 2, 7, …, 37 hold the unknown's own spectrum. Entries with i
  // % 7 == 3 hold a close copy with 92 at 300: 3, 10, 24, 31 and 38, since 17 is already an exact
  // copy. The rest have a base at 100 + i that the unknown lacks.
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "Name: entry " + std::to_string(i) + "\nNum Peaks: 3\n";
    if (i % 5 == 2) text += "91 999; 92 600; 65 110\n\n";       // the unknown's own spectrum
    else if (i % 7 == 3) text += "91 999; 92 300; 65 110\n\n";  // close: forward 975
    else text += std::to_string(100 + i) + " 999; 77 200; 51 90\n\n";
  }
  Write("C:\\TEMP\\ties.msp", text);
  HSPECLIB lib = OpenSpectrumLibrary("C:\\TEMP\\ties.msp");
  ASSERT_NE(lib, nullptr);
  // Off-nominal masses and intensities near a million: 91.02 and 91.97 must count as 91 and 92,
  // and scale must not matter, so the eight exact copies score 999.
  const auto toluene = Exchange({{91.02, 999000}, {91.97, 600000}, {65.1, 110000}});
  const std::vector<int> same = {2, 7, 12, 17, 22, 27, 32, 37}, close = {3, 10, 24, 31, 38};
  std::vector<int> all = same;
  all.insert(all.end(), close.begin(), close.end());
  // A cap of 0 gives ten hits. A minimum of 980 drops the close entries at 975, while 975 keeps
  // them, so a cap of 9 takes the eight 999s and then entry 3. A minimum of 1000 leaves nothing.
  struct Case {
    int32_t maxHits, minimumMatch;
    std::vector<int> entries;
  } cases[] = {
      {3, 0, {2, 7, 12}},
      {0, 0, {2, 7, 12, 17, 22, 27, 32, 37, 3, 10}},  // 0: ten
      {100, 0, all},
      {100, 980, same},
      {9, 975, {2, 7, 12, 17, 22, 27, 32, 37, 3}},
      {1, 1000, {}},
  };
  for (const Case& c : cases) {
    void* hits = nullptr;
    ASSERT_EQ(SearchSpectrumLibrary(lib, toluene.data(), c.maxHits, c.minimumMatch, &hits), int32_t(c.entries.size()))
        << c.maxHits << " " << c.minimumMatch;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      FANDOR_HIT hit;
      ASSERT_TRUE(GetHitEntry(hits, int32_t(i), &hit));
      EXPECT_EQ(+hit.entry, c.entries[i]) << c.maxHits << " " << c.minimumMatch << " hit " << i;
      EXPECT_EQ(+hit.rank, int(i + 1));
      // Hits 0 to 7 are the exact copies and later hits the close ones.
      EXPECT_EQ(+hit.forward, i < same.size() ? 999 : 975);
      EXPECT_EQ(hit.name, "entry " + std::to_string(c.entries[i]));
    }
    FreeBlock(hits);
  }
  CloseSpectrumLibrary(lib);

  // The same spectrum in two libraries: the first library's copies first.
  CreateDirectoryA("C:\\TIES", nullptr);
  // one a lacks the 65 peak, so it scores below the three full copies.
  Write("C:\\TIES\\one.msp", "Name: one a\nNum Peaks: 2\n91 999\n92 600\n\n"
                               "Name: one b\nNum Peaks: 3\n91 999\n92 600\n65 110\n");
  Write("C:\\TIES\\two.msp", "Name: two a\nNum Peaks: 3\n91 999\n92 600\n65 110\n\n"
                               "Name: two b\nNum Peaks: 3\n91 999\n92 600\n65 110\n");
  std::vector<char> list(FANDOR_LIBRARY_LIST_SIZE, 0);
  // two.msp is listed first, so its entries lead the ties, and one a comes last.
  const char names[] = "two.msp\0one.msp\0";
  std::memcpy(list.data(), names, sizeof names);
  STRUCT_NIST_DEFS defs;
  std::memset(&defs, 0, sizeof defs);
  std::snprintf(defs.libraryPath, sizeof defs.libraryPath, "C:\\TIES");
  defs.libraryCount = defs.activeLibraryCount = 2;
  defs.libraryList = list.data();
  ASSERT_EQ(CheckSearchLibraries(&defs, nullptr), 2);
  // defs.maxHits caps the combined list. With four matching entries every cap is met, and the
  // names must follow the same order.
  for (int32_t cap : {2, 3, 4}) {
    defs.maxHits = cap;
    void* hits = nullptr;
    ASSERT_EQ(SearchLibraries(&defs, toluene.data(), &hits), cap);
    const char* expected[] = {"two a", "two b", "one b", "one a"};
    for (int32_t i = 0; i < CountHits(hits); ++i) {
      char name[16];
      ASSERT_TRUE(GetHitName(hits, i, name, sizeof name));
      EXPECT_STREQ(name, expected[i]) << cap;
    }
    FreeBlock(hits);
  }
}

// The definitions' prefilter size n: an entry is scored when its n largest
// peaks hold the unknown's base peak or its base peak is among the
// unknown's n largest (0: eight), and only then.
TEST_F(LibrarySearchTest, ThePrefilterSizeChoosesTheEntriesScored) {
  // The unknown's peaks fall by 100 from mass 100 down: 100 is its base
  // peak, mass 100 - 9k its k-th largest (from 0).
  std::vector<std::pair<double, uint32_t>> unknown;
  // Peak k (0 to 10) has mass 100 - 9k and intensity 1100 - 100k. Mass 100 is the base, and mass
  // 82, for example, is third (k = 2).
  for (int k = 0; k < 11; ++k) unknown.push_back({100.0 - 9 * k, uint32_t(1100 - 100 * k)});
  struct Entry {
    const char* name;
    std::vector<std::pair<int, int>> peaks;
  };
  // Entries of eleven peaks: base mass b, then mass 100 (or 300 when it
  // has none) at place p among them, the rest below it.
  auto entry = [](int base, int placeOf100) {
    // The base is at 999, then ten peaks at 990 - 10k for k = 1 to 10. Mass 100 sits at place
    // placeOf100 and 300 + k elsewhere; -1 leaves it out.
    std::vector<std::pair<int, int>> peaks = {{base, 999}};
    for (int k = 1; k < 11; ++k) peaks.push_back({k == placeOf100 ? 100 : 300 + k, 990 - 10 * k});
    return peaks;
  };
  const Entry entries[] = {
      {"base of the unknown", entry(100, -1)},
      {"base third of the unknown", entry(82, -1)},   // the unknown's place 2
      {"base tenth of the unknown", entry(19, -1)},   // the unknown's place 9
      {"unknown's base tenth", entry(250, 9)},        // 100 at the entry's place 9
      {"unknown's base second", entry(260, 1)},       // 100 at the entry's place 1
      {"unrelated", entry(270, -1)},
  };
  std::string text;
  for (const Entry& e : entries) {
    text += std::string("Name: ") + e.name + "\nNum Peaks: " + std::to_string(e.peaks.size()) + "\n";
    for (const auto& [m, a] : e.peaks) text += std::to_string(m) + " " + std::to_string(a) + "\n";
    text += "\n";
  }
  CreateDirectoryA("C:\\PREFILTER", nullptr);
  Write("C:\\PREFILTER\\lib.msp", text);
  std::vector<char> list(FANDOR_LIBRARY_LIST_SIZE, 0);
  std::memcpy(list.data(), "lib.msp", 8);
  STRUCT_NIST_DEFS defs;
  std::memset(&defs, 0, sizeof defs);
  std::snprintf(defs.libraryPath, sizeof defs.libraryPath, "C:\\PREFILTER");
  defs.libraryCount = defs.activeLibraryCount = 1;
  defs.libraryList = list.data();
  defs.maxHits = 100;
  // With a cap of 100, the hit names are taken as the set of entries scored.
  ASSERT_EQ(CheckSearchLibraries(&defs, nullptr), 1);
  const auto spectrum = Exchange(unknown);
  // The rule, worked out from the spectra above for each size.
  struct Case {
    // For n = 3, the unknown's three largest are 100, 91 and 82, which catches the entries based
    // at 100 and 82; the entry with 100 at place 1 has it among its own three largest. Sizes 0 and
    // 8 give the same set, since base 19 is the unknown's tenth. At 10 both tenth-place entries
    // join, and 12 adds none.
    int32_t prefilter;
    std::vector<std::string> scored;
  } cases[] = {
      {1, {"base of the unknown"}},
      {2, {"base of the unknown", "unknown's base second"}},
      {3, {"base of the unknown", "base third of the unknown", "unknown's base second"}},
      {0, {"base of the unknown", "base third of the unknown", "unknown's base second"}},
      {8, {"base of the unknown", "base third of the unknown", "unknown's base second"}},
      {10,
       {"base of the unknown", "base third of the unknown", "base tenth of the unknown", "unknown's base tenth",
        "unknown's base second"}},
      {12,
       {"base of the unknown", "base third of the unknown", "base tenth of the unknown", "unknown's base tenth",
        "unknown's base second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefilter);
    // Each search reads prefilterPeaks, so one checked definition serves every case.
    defs.prefilterPeaks = c.prefilter;
    void* hits = nullptr;
    const int32_t n = SearchLibraries(&defs, spectrum.data(), &hits);
    std::vector<std::string> scored;
    for (int32_t i = 0; i < n; ++i) {
      FANDOR_HIT hit;
      ASSERT_TRUE(GetHitEntry(hits, i, &hit));
      scored.push_back(hit.name);
    }
    FreeBlock(hits);
    // Both lists are sorted because the prefilter decides which entries are scored, not their
    // order.
    std::sort(scored.begin(), scored.end());
    std::vector<std::string> expected = c.scored;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scored, expected);
  }
}

// A library replaced by one of the same size is searched as the new one,
// however it was replaced, and a damaged same-size copy is not usable.
TEST_F(LibrarySearchTest, SameSizeReplacementIsReadAgain) {
  // A 31-byte library whose one entry changes name from Old1 to New1 while its size stays the
  // same.
  CreateDirectoryA("C:\\LIB", nullptr);
  const std::string before = "Name: Old1\nNum Peaks: 1\n60 999\n";
  const std::string after = "Name: New1\nNum Peaks: 1\n60 999\n";
  ASSERT_EQ(before.size(), after.size());
  auto writeTime = [](const char* path) {
    FILETIME t{};
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    GetFileTime(h, nullptr, nullptr, &t);
    CloseReadHandle(h);
    return t;
  };
  auto setWriteTime = [](const char* path, FILETIME t) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    EXPECT_TRUE(CloseHandle(h));
  };
  // A plain rewrite, a rewrite that restores the old write time, a new copy moved over the file,
  // and that restored-time rewrite after a wait all must be noticed.
  struct Case {
    const char* how;
    bool settle;  // the first copy is old news when it is replaced
    std::function<void(const char*)> replace;
  } cases[] = {
      {"rewritten at once", false, [&](const char* p) { Write(p, after); }},
      {"rewritten keeping its write time", false,
       [&](const char* p) {
         const FILETIME t = writeTime(p);
         Write(p, after);
         setWriteTime(p, t);
       }},
      {"replaced by a copy moved over it", false,
       [&](const char* p) {
         Write("C:\\LIB\\copy.tmp", after);
         ASSERT_TRUE(MoveFileExA("C:\\LIB\\copy.tmp", p, MOVEFILE_REPLACE_EXISTING));
       }},
      {"rewritten long after, keeping its write time", true,
       [&](const char* p) {
         const FILETIME t = writeTime(p);
         Write(p, after);
         setWriteTime(p, t);
       }},
  };
  const auto b = Exchange({{60, 999}});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Each case gets a new file, so nothing held from an earlier case applies.
    const std::string path = "C:\\LIB\\lib" + std::to_string(n++) + ".msp";
    Write(path.c_str(), before);
    std::vector<char> list(FANDOR_LIBRARY_LIST_SIZE, 0);
    std::memcpy(list.data(), path.c_str(), path.size());
    STRUCT_NIST_DEFS defs;
    std::memset(&defs, 0, sizeof defs);
    defs.libraryCount = defs.activeLibraryCount = 1;
    defs.libraryList = list.data();
    // Waits 2.1 seconds between writing the old copy and first searching it.
    if (c.settle) std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    char name[16];
    void* hits = nullptr;
    // Two searches before the replacement, so the library is already held when it changes.
    for (int pass = 0; pass < 2; ++pass) {  // the second search finds it held
      ASSERT_EQ(SearchLibraries(&defs, b.data(), &hits), 1);
      ASSERT_TRUE(GetHitName(hits, 0, name, sizeof name));
      EXPECT_STREQ(name, "Old1");
      FreeBlock(hits);
    }
    c.replace(path.c_str());
    ASSERT_EQ(SearchLibraries(&defs, b.data(), &hits), 1);
    ASSERT_TRUE(GetHitName(hits, 0, name, sizeof name));
    EXPECT_STREQ(name, "New1");
    FreeBlock(hits);
    // A damaged copy of the same size: the check drops it, a search fails.
    Write(path.c_str(), std::string(before.size(), '\x01'));
    EXPECT_EQ(SearchLibraries(&defs, b.data(), &hits), -1);
    EXPECT_EQ(CheckSearchLibraries(&defs, nullptr), 0);
    EXPECT_EQ(+defs.activeLibraryCount, 0);
  }
}

// The spectrum of a scan less the mean of two scans of background.
std::vector<std::pair<double, uint32_t>> CorrectedSpectrum(HMSDATA ms, double at, double background) {
  std::vector<uint8_t> buffer(GetMSScanBufferSize(ms));
  // Reads the scan nearest t and sums intensities into tenth-of-a-mass bins keyed by lround(m *
  // 10), so 91.04 and 91.01 both land in bin 910. A failed read gives an empty map.
  auto read = [&](double t) {
    MS_SCAN_REQUEST r{};
    r.kind = MS_SCAN_BY_TIME;
    r.mode = MS_PICK_NEAREST;
    r.time = t;
    MS_SCAN_HEADER h;
    std::map<long, double> out;
    // The scan comes back in the same 13-byte record layout that Exchange writes.
    if (ReadMSScanHeader(ms, &r, nullptr, &h, buffer.data()) == MS_SCAN_TIME_FAILED) return out;
    uint32_t n;
    std::memcpy(&n, buffer.data(), 4);
    for (uint32_t i = 0; i < n; ++i) {
      double m;
      uint32_t v;
      std::memcpy(&m, &buffer[4 + 13 * i + 1], 8);
      std::memcpy(&v, &buffer[4 + 13 * i + 9], 4);
      out[std::lround(m * 10)] += v;
    }
    return out;
  };
  auto apex = read(at), bg = read(background);
  std::vector<std::pair<double, uint32_t>> out;
  for (auto& [m, v] : apex) {
    // Subtracts the background's value in the same bin, or 0 if it has none. Apex 5000 less
    // background 1200 in bin 910 gives 91.0 at 3800. Bins that net zero or less are left out.
    const double net = v - (bg.count(m) ? bg[m] : 0.0);
    if (net > 0) out.emplace_back(m / 10.0, uint32_t(std::lround(net)));
  }
  return out;
}

// For each of six generated runs, every compound clear enough to search is corrected and searched
// against a 520-entry library written for that run. The right name must come first in 95 percent
// of at least 50 searches.
TEST_F(LibrarySearchTest, FixtureUnknownsComeFirstInA500EntryLibrary) {
  int searched = 0, first = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    msfix::RunPlan plan;
    plan.seed = seed;
    plan.compounds = 10;
    plan.segments = {{1.0, 1, ""}};
    const std::string run = "C:\\TEMP\\run" + std::to_string(seed) + ".kms";
    msfix::RunTruth truth;
    ASSERT_TRUE(msfix::WriteMsDataFile(run, plan, &truth));
    msfix::MspLibraryPlan lp;
    lp.seed = 100 + seed;
    lp.entries = 520;
    std::vector<msfix::MspEntryTruth> entries;
    const std::string library = "C:\\TEMP\\lib" + std::to_string(seed) + ".msp";
    ASSERT_TRUE(msfix::WriteMspLibrary(library, lp, truth.compounds, &entries));
    HSPECLIB lib = OpenSpectrumLibrary(library.c_str());
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(CountLibrarySpectra(lib), 520);
    HMSDATA ms = OpenMSData(run.c_str(), "MSData", 0);
    ASSERT_NE(ms, nullptr);
    for (const msfix::CompoundTruth& c : truth.compounds) {
      double base = 0;
      for (auto& [m, share] : c.spectrum) base = std::max(base, share);
      // Skips a compound whose strongest ion, its height times its largest share, is no more than
      // 20 times the noise.
      if (c.height * base / plan.noise <= 20) continue;  // S/N of the strongest ion
      // A peak swamped at its own apex by a neighbour is that neighbour's.
      double others = 0;
      for (const msfix::CompoundTruth& o : truth.compounds)
        if (&o != &c) others += o.TicAt(c.retentionTime);
      // Skips a compound when the other compounds' total signal at its apex exceeds its height.
      if (others > c.height) continue;
      // The background scan is the one nearest 8 sigma before the apex.
      const auto spectrum = Exchange(CorrectedSpectrum(ms, c.retentionTime, c.retentionTime - 8 * c.sigma));
      void* hits = nullptr;
      ASSERT_GE(SearchSpectrumLibrary(lib, spectrum.data(), 5, 0, &hits), 0);
      ++searched;
      char name[128] = "";
      // The result is not checked; with no hit the name stays empty and counts as a miss.
      GetHitName(hits, 0, name, sizeof name);
      if (c.name == name) ++first;
      else std::printf("seed %u %s: first hit %s\n", seed, c.name.c_str(), name);
      FreeBlock(hits);
    }
    CloseMSData(ms);
    CloseSpectrumLibrary(lib);
  }
  std::printf("right first %d of %d\n", first, searched);
  EXPECT_GE(searched, 50);
  // Compared as a double, so 50 searches need 48 right first.
  EXPECT_GE(first, 0.95 * searched);
}

// Every hit scores what the two spectra compared alone score, the full
// list is in rank order, and a capped search with a minimum keeps exactly
// the leading hits of the full list that reach the minimum.
TEST_F(LibrarySearchTest, CappedSearchesKeepTheLeadOfTheFullRanking) {
  msfix::RunPlan plan;
  plan.compounds = 20;
  msfix::RunTruth truth;
  msfix::MakeRun(plan, &truth, nullptr);
  msfix::MspLibraryPlan lp;
  lp.entries = 3000;
  std::vector<msfix::MspEntryTruth> entries;
  ASSERT_TRUE(msfix::WriteMspLibrary("C:\\TEMP\\ranked.msp", lp, truth.compounds, &entries));
  HSPECLIB lib = OpenSpectrumLibrary("C:\\TEMP\\ranked.msp");
  ASSERT_NE(lib, nullptr);
  // Rebuilds entry e's spectrum from the writer's record, using hit entry numbers as indices into
  // it.
  auto entryBuffer = [&](int32_t e) {
    std::vector<std::pair<double, uint32_t>> peaks;
    for (auto& [m, a] : entries[size_t(e)].peaks) peaks.push_back({double(m), uint32_t(a)});
    return Exchange(peaks);
  };
  struct Hit {
    int32_t entry;
    int16_t forward, reverse;
  };
  // Collects each hit's entry and scores, and requires its 1-based rank to match its place in the
  // list.
  auto search = [&](const std::vector<uint8_t>& unknown, int32_t maxHits, int32_t minimum) {
    void* list = nullptr;
    std::vector<Hit> out;
    const int32_t n = SearchSpectrumLibrary(lib, unknown.data(), maxHits, minimum, &list);
    for (int32_t i = 0; i < n; ++i) {
      FANDOR_HIT h;
      EXPECT_TRUE(GetHitEntry(list, i, &h));
      EXPECT_EQ(h.rank, i + 1);
      out.push_back({h.entry, h.forward, h.reverse});
    }
    FreeBlock(list);
    return out;
  };
  int compared = 0;
  for (int c : {0, 7, 13}) {
    std::vector<std::pair<double, uint32_t>> peaks;
    for (auto& [m, share] : truth.compounds[size_t(c)].spectrum) peaks.push_back({m, uint32_t(share * 1e6)});
    const auto unknown = Exchange(peaks);
    // A cap of a million stands for no cap, so all is the full ranked list.
    const std::vector<Hit> all = search(unknown, 1000000, 0);
    ASSERT_GT(all.size(), 50u);
    for (size_t i = 0; i < all.size(); ++i) {
      int16_t f = -1, r = -1;
      // Each hit must score what the two spectra score when compared alone.
      ASSERT_TRUE(CompareSpectra(unknown.data(), entryBuffer(all[i].entry).data(), &f, &r));
      EXPECT_EQ(all[i].forward, f) << "hit " << i;
      EXPECT_EQ(all[i].reverse, r) << "hit " << i;
      if (i) {
        EXPECT_GE(all[i - 1].forward, all[i].forward) << "hit " << i;
      }
      ++compared;
    }
    struct Case {
      int32_t maxHits, minimum;
    };
    for (const Case& k : {Case{1, 0}, Case{10, 0}, Case{25, 0}, Case{10, 600}, Case{40, 300}, Case{5, 999}}) {
      std::vector<Hit> want;
      // Takes the hits that reach the minimum, up to the cap. Since forward never rises, these are
      // the list's leading qualifying hits. For {5, 999} only 999s count, five at most.
      for (const Hit& h : all)
        if (h.forward >= k.minimum && int32_t(want.size()) < k.maxHits) want.push_back(h);
      const std::vector<Hit> got = search(unknown, k.maxHits, k.minimum);
      ASSERT_EQ(got.size(), want.size()) << k.maxHits << " hits from " << k.minimum;
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].entry, want[i].entry) << i;
    }
  }
  EXPECT_GT(compared, 300);
  CloseSpectrumLibrary(lib);
}

}  // namespace

namespace {

// Uses a window two sigma either side of one compound's apex. The searches must accept that
// compound's spectrum, refuse another's, and give -1 on bad input.
TEST_F(LibrarySearchTest, TargetAndPuritySearchConfirmAStandard) {
  msfix::RunPlan plan;
  plan.seed = 3;
  plan.compounds = 6;
  plan.segments = {{1.0, 1, ""}};
  msfix::RunTruth truth;
  ASSERT_TRUE(msfix::WriteMsDataFile("C:\\TEMP\\is.kms", plan, &truth));
  // The most intense compound with nothing else near it, and one far away.
  const msfix::CompoundTruth* standard = nullptr;
  // Picks the tallest compound with no other within 0.5 of its retention time, so its window holds
  // only it.
  for (const auto& c : truth.compounds) {
    bool alone = true;
    for (const auto& o : truth.compounds)
      if (&o != &c && std::fabs(o.retentionTime - c.retentionTime) < 0.5) alone = false;
    if (alone && (!standard || c.height > standard->height)) standard = &c;
  }
  ASSERT_NE(standard, nullptr);
  // The other compound is the first listed, or the last when the first is the standard.
  const msfix::CompoundTruth* other = &truth.compounds.front() == standard ? &truth.compounds.back()
                                                                            : &truth.compounds.front();
  auto reference = [](const msfix::CompoundTruth& c) {
    std::vector<std::pair<double, uint32_t>> peaks;
    for (auto& [m, share] : c.spectrum) peaks.emplace_back(m, uint32_t(std::lround(share * 1e6)));
    return Exchange(peaks);
  };
  const auto own = reference(*standard), wrong = reference(*other);
  const double rt = standard->retentionTime, from = rt - 2 * standard->sigma, to = rt + 2 * standard->sigma;
  EXPECT_GT(TargetSearch("C:\\TEMP\\is.kms", from, to, rt, own.data(), 0, 1), 0);
  EXPECT_EQ(TargetSearch("C:\\TEMP\\is.kms", from, to, rt, wrong.data(), 0, 1), 0);
  // The expected time lies 1 past the window's end, so the search finds nothing.
  EXPECT_EQ(TargetSearch("C:\\TEMP\\is.kms", from, to, to + 1, own.data(), 0, 1), 0);  // time outside
  EXPECT_EQ(PuritySearch("C:\\TEMP\\is.kms", from, to, own.data(), 0, 0), 1);
  EXPECT_EQ(PuritySearch("C:\\TEMP\\is.kms", from, to, wrong.data(), 0, 0), 0);
  // Failures.
  EXPECT_EQ(TargetSearch("C:\\TEMP\\missing.kms", from, to, rt, own.data(), 0, 1), -1);
  EXPECT_EQ(FandorLastError(nullptr, 0), FANDOR_ERROR_DATA);
  // A window whose start is after its end fails with -1.
  EXPECT_EQ(PuritySearch("C:\\TEMP\\is.kms", to, from, own.data(), 0, 0), -1);
  const auto empty = Exchange({});
  EXPECT_EQ(TargetSearch("C:\\TEMP\\is.kms", from, to, rt, empty.data(), 0, 1), -1);
  EXPECT_EQ(FandorLastError(nullptr, 0), FANDOR_ERROR_EMPTY_SPECTRUM);
}

}  // namespace
