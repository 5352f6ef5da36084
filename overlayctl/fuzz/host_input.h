#pragma once
// The input of the overlay control's host-record fuzz targets: the
// transient filter record (six 16-bit values) and the text typed into the
// ions box (the rest, at most 400 bytes); what a short input leaves out is
// zero or empty.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "testing/fuzz_support.h"

namespace host_input {

struct Records {
  int16_t filter[6] = {};
  std::string ions;
};

inline Records Read(const uint8_t* data, size_t size) {
  Records r;
  std::memcpy(r.filter, data, std::min(size, sizeof r.filter));
  if (size > sizeof r.filter)
    r.ions.assign(reinterpret_cast<const char*>(data) + sizeof r.filter, std::min<size_t>(size - sizeof r.filter, 400));
  return r;
}

// Seeds: sound filters with ion lists, a filter out of range, ranges and junk.
inline int WriteSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  auto write = [&](const std::string& name, const int16_t (&f)[6], const std::string& text) {
    std::string bytes(reinterpret_cast<const char*>(f), sizeof f);
    bytes += text;
    fuzz::WriteBytes(std::string(folder) + "/" + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  write("filter-and-ions", {2, 0, 3, 1, 1, 2}, "91+105");
  write("no-filter-range", {0, 0, 1, 0, 0, 2}, "50-300");
  write("bad-filter", {9, -4, 0, 7, 3, 40}, "127.9, 128.1");
  write("junk-ions", {1, 1, 5, 0, 0, 20}, std::string("\x01\xff 9e999+-+,,", 13));
  return 0;
}

}  // namespace host_input
