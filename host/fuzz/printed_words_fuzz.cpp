// libFuzzer target over the reader of pdftotext's word boxes: the input is
// the XHTML text `pdftotext -bbox` would write. Nothing faults; every word
// read belongs to a page, and each clash names two words of its page.
#include <cstdint>
#include <fstream>
#include <string>

#include "host/printed_words.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xhtml(reinterpret_cast<const char*>(data), size);
  const auto pages = printed_words::Parse(xhtml);
  size_t words = 0;
  for (const auto& p : pages) words += p.words.size();
  fuzz::Check(words <= size, "no more words than characters");
  for (const auto& c : printed_words::Clashes(pages)) {
    fuzz::Check(c.page >= 1 && size_t(c.page) <= pages.size(), "a clash lies on a page read");
    fuzz::Check(printed_words::Overlap(c.a, c.b) && printed_words::Overlap(c.b, c.a), "a clash overlaps both ways");
  }
  return 0;
}

// Seeds: a page as pdftotext writes it, with two words over each other,
// entities and a rule of underscores.
extern "C" int KeltFuzzSeeds(const char* folder) {
  const std::string page =
      "<doc>\n  <page width=\"612.000000\" height=\"792.000000\">\n"
      "    <word xMin=\"392.0\" yMin=\"111.4\" xMax=\"413.1\" yMax=\"120.0\">7,845</word>\n"
      "    <word xMin=\"404.8\" yMin=\"114.5\" xMax=\"425.9\" yMax=\"123.1\">2,446</word>\n"
      "    <word xMin=\"10\" yMin=\"20\" xMax=\"30\" yMax=\"28\">A&amp;B&lt;&gt;&quot;</word>\n"
      "    <word xMin=\"10\" yMin=\"20\" xMax=\"30\" yMax=\"28\">_____</word>\n"
      "  </page>\n</doc>\n";
  std::ofstream(std::string(folder) + "/page.html", std::ios::binary) << page;
  return 0;
}
