// libFuzzer target over the reader of a process's scratch list: the input
// is the list's bytes. The names are its whole lines, each once in order,
// none cut and none empty; what a kill cut off names nothing, and a line
// "-<name>" takes the earliest line of that name still there off the list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fuzz_support.h"
#include "win/win_file_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = win::facts::ScratchListNames(text);
  // Written back as a list, the names give the input's whole lines less
  // the empty ones and those taken off.
  const size_t end = text.rfind('\n');
  std::string_view whole = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  std::vector<std::string_view> lines;
  std::vector<bool> off;
  for (size_t at = 0; at < whole.size();) {
    const size_t eol = whole.find('\n', at);
    const std::string_view line = whole.substr(at, eol - at);
    at = eol + 1;
    if (line.empty()) continue;
    if (line[0] != '-') {
      lines.push_back(line);
      off.push_back(false);
      continue;
    }
    for (size_t i = 0; i < lines.size(); ++i)
      if (!off[i] && lines[i] == line.substr(1)) {
        off[i] = true;
        break;
      }
  }
  std::string expected;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!off[i]) expected.append(lines[i]).append("\n");
  std::string written;
  for (const std::string& name : names) {
    fuzz::Check(!name.empty(), "an empty name");
    fuzz::Check(name.find('\n') == std::string::npos, "a name across lines");
    written += name + "\n";
  }
  fuzz::Check(written == expected, "names other than the list's whole lines");
  return 0;
}
