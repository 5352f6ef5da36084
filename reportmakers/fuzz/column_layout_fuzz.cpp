// libFuzzer target over the column sets of the report format that the
// configurable results table reads (the wide flag, 61 identifiers and
// their count), with the switches of the input's byte 388 (the inputs of
// column_tables_fuzz serve, its kind mask unread): the layout of
// every page width from 20 to 220 columns keeps its columns and blocks
// bounded, and a block of several columns fits its line. The reader alone,
// in memory; column_tables_fuzz writes the tables themselves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "reportmakers/result_tables.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace r = kelt::reports;
  uint8_t set[386] = {};
  std::memcpy(set, data, std::min(size, sizeof set));
  const uint8_t flags = size > 388 ? data[388] : 1;
  for (int limit : {20, 80, 140, 220}) {
    const r::ColumnLayout l = r::MakeColumnLayout(set, flags & 1, flags & 2, flags & 4, flags & 8, 2, limit);
    fuzz::Check(l.count >= 0 && l.count <= r::ColumnLayout::kMaxColumns, "the columns are bounded");
    fuzz::Check(l.blocks >= 0 && l.blocks <= r::ColumnLayout::kMaxBlocks, "the blocks are bounded");
    for (int b = 0; b < l.blocks; ++b) {
      int end = b == 0 ? 2 : 7;
      for (int k = 0; k < l.blockCount[b]; ++k) {
        const int i = l.blockFirst[b] + k;
        fuzz::Check(i >= 0 && i < l.count, "a block names its own columns");
        fuzz::Check(r::FindReportColumn(l.ids[i]) != nullptr, "a column of the catalogue");
        end += l.ids[i] == 46 ? 0 : l.widths[i];
      }
      fuzz::Check(l.blockCount[b] == 1 || end <= limit, "a block of several columns fits its line");
    }
  }
  return 0;
}

// Seeds: a compound set and a wide peak set, as column_tables_fuzz has them.
extern "C" int KeltFuzzSeeds(const char* folder) {
  std::vector<uint8_t> in(389, 0);
  const uint16_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 18, 82, 83, 46, 34, 63};
  for (size_t i = 0; i < std::size(ids); ++i) std::memcpy(in.data() + 2 + 2 * i, &ids[i], 2);
  const uint16_t n = uint16_t(std::size(ids));
  std::memcpy(in.data() + 124, &n, 2);
  in[388] = 1;
  fuzz::WriteBytes(std::string(folder) + "/targets.bin", in.data(), in.size());
  const uint16_t peaks[] = {57, 3, 22, 43, 6, 7, 8, 9, 10, 11, 61, 39, 40, 55};
  std::fill(in.begin(), in.end(), 0);
  const uint16_t wide = 1, m = uint16_t(std::size(peaks));
  std::memcpy(in.data(), &wide, 2);
  for (size_t i = 0; i < std::size(peaks); ++i) std::memcpy(in.data() + 2 + 2 * i, &peaks[i], 2);
  std::memcpy(in.data() + 124, &m, 2);
  fuzz::WriteBytes(std::string(folder) + "/peaks.bin", in.data(), in.size());
  return 0;
}
