#pragma once
// The input of the library-search fuzz targets: search definitions
// (library list, library numbers and the constraints in their parameters),
// the search with its names, counts, mode, peaks and hit table, and the
// list search made of the same hits, against a small library whose entries
// carry structures; what a short input leaves out is zero. The bytes after
// the records stay in `in` for the report settings.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/identification_fixture.h"
#include "reportmakers/library_search_blocks.h"
#include "testing/fuzz_support.h"

namespace search_input {

using Reader = fuzz::InputReader;

constexpr char kLibrary[] = "C:\\FUZZ\\FUZZLIB.MSP";
constexpr int kMostHits = 12;

// The library the records name, written once per process.
inline void WriteLibrary() {
  static bool written = false;
  if (written) return;
  std::vector<msfix::LibrarySpectrum> lib(3);
  lib[0] = {"Chlorobenzene", "C6H5Cl", "108-90-7", 112, {{51, 120}, {77, 480}, {112, 999}, {114, 330}},
            {"Bond: 100 70 126 85 0", "Bond: 126 85 126 115 1", "Ring: 100 100", "Atom: 100 40 Cl",
             "Synon: Benzene chloride", "Replicate: 5013 in replib"}};
  lib[1] = {"Toluene", "C7H8", "108-88-3", 92, {{65, 80}, {91, 999}, {92, 610}}};
  lib[2] = {std::string(120, 'n'), "", "", 0, {{40, 1}}};
  written = msfix::WriteMspLibrary(kLibrary, lib);
}

// The records, read from the input; they point into each other.
struct Records {
  Records(const uint8_t* data, size_t size) : in{data, size} {
    in.Take(list.data(), 64);
    std::strcpy(defs.libraryPath, "C:\\FUZZ");
    defs.libraryList = list.data();
    defs.activeLibraryCount = defs.libraryCount = in.Get<int16_t>();
    in.Take(defs.libraryOptions, sizeof defs.libraryOptions);
    in.Take(defs.searchParameters, sizeof defs.searchParameters);

    search.kind = in.Get<int16_t>();
    search.preSearch = in.Get<int16_t>();
    search.finalSearch = in.Get<int16_t>();
    search.constraintsOn = in.Get<int16_t>();
    search.alphaOnly = in.Get<int16_t>();
    in.Take(&search.mode, sizeof search.mode);
    n = in.Get<uint8_t>() % (kMostHits + 1);
    for (int i = 0; i < n; ++i) {
      hits[i] = in.Get<int32_t>();
      entries[i] = in.Get<int32_t>();
      forward[i] = in.Get<int32_t>();
      reverse[i] = in.Get<int32_t>();
      probability[i] = in.Get<int32_t>();
    }
    in.Take(&search.peaks, sizeof search.peaks);
    in.Take(search.name, sizeof search.name);  // unterminated when full
    in.Take(search.targetName, sizeof search.targetName);
    in.Take(search.nameFragment, sizeof search.nameFragment);
    table = STRUCT_NIST_HIT_TABLE{hits, int16_t(n), forward, reverse, probability};
    search.hitTable = &table;
    search.entries = entries;
    search.defs = &defs;

    std::memcpy(msp.name, search.name, sizeof msp.name);
    std::strcpy(msp.listPath, kLibrary);
    msp.count = std::min<int32_t>(n, 3);
    for (int i = 0; i < n; ++i) mspLibraries[i] = int16_t(hits[i]);
    msp.matched = entries;
    msp.libraries = mspLibraries;
    msp.forward = forward;
    msp.reverse = reverse;
    msp.probability = probability;
    msp.mode = search.mode;
    msp.defs = &defs;
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  Reader in;
  std::vector<char> list = std::vector<char>(FANDOR_LIBRARY_LIST_SIZE, 0);
  STRUCT_NIST_DEFS defs{};
  STRUCT_NIST_SEARCH search{};
  int n = 0;
  int32_t hits[kMostHits] = {}, entries[kMostHits] = {}, forward[kMostHits] = {}, reverse[kMostHits] = {},
          probability[kMostHits] = {};
  STRUCT_NIST_HIT_TABLE table{};
  STRUCT_MSP_SEARCH msp{};
  int16_t mspLibraries[kMostHits] = {};
};

// Seeds: definitions naming the library once, hits on its three entries.
inline int WriteSeeds(const char* folder) {
  std::string seed;
  auto put = [&seed](const void* p, size_t n) { seed.append(static_cast<const char*>(p), n); };
  const char list[64] = "FUZZLIB.MSP";
  put(list, sizeof list);
  const int16_t libraries = 1;
  put(&libraries, 2);
  const uint8_t numbers[17] = {1};
  put(numbers, sizeof numbers);
  uint8_t constraints[296] = {};
  const int32_t mw[2] = {80, 200};
  std::memcpy(constraints, mw, sizeof mw);
  put(constraints, sizeof constraints);
  const int16_t kind = 19, counts[2] = {50, 5}, flags[2] = {1, 0};
  put(&kind, 2);
  put(counts, 4);
  put(flags, 4);
  const int32_t mode[6] = {'I', 0, 0, 35, 450, 1};
  put(mode, sizeof mode);
  const uint8_t hits = 4;
  put(&hits, 1);
  const int32_t rows[4][5] = {{1, 1, 900, 920, 7000}, {-1, 0, 0, 0, 0}, {1, 2, 700, 650, 2000}, {1, 3, 300, 200, 0}};
  put(rows, sizeof rows);
  seed += std::string(200, 'T');
  std::ofstream(std::string(folder) + "/three_hits.bin", std::ios::binary) << seed;
  return 0;
}

}  // namespace search_input
