// libFuzzer target over the reader of stored paths: the input is a field's
// bytes, read as a record field of its own size and as the value of a
// setting. A path comes back whole or not at all, never a part of one.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/fuzz_support.h"
#include "win/win_profile.h"
#include "win/win_stored_paths.h"

namespace {

const char kIni[] = "C:\\FUZZ\\stored.ini";

void CheckField(const char* field, size_t size) {
  using win::paths::StoredPath;
  const win::paths::StoredPathRead r = win::paths::ReadStoredPath(field, size);
  const size_t n = field ? strnlen(field, size) : 0;
  switch (r.outcome) {
    case StoredPath::Whole:
      fuzz::Check(n < size && n > 0 && n <= win::paths::kStoredPathMost, "a path taken that is no whole path");
      fuzz::Check(r.path == std::string(field, n), "a path taken other than the field's");
      break;
    case StoredPath::Empty: fuzz::Check(n == 0, "a path read as empty"); break;
    case StoredPath::TooLong: fuzz::Check(n < size && n > win::paths::kStoredPathMost, "a path refused as too long"); break;
    case StoredPath::Unterminated: fuzz::Check(field && size > 0 && n == size, "a path refused as without its end"); break;
  }
  fuzz::Check(r.whole() || r.path.empty(), "a refused path came back in part");
  fuzz::Check(r.refused() == !win::paths::StoredPathRefusal(r, "the field").empty(), "a refusal without words");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  const char* bytes = reinterpret_cast<const char*>(data);
  CheckField(bytes, size);
  // The same bytes in a field of MAX_PATH bytes, as a record holds them.
  std::vector<char> field(MAX_PATH, 0);
  if (size) std::memcpy(field.data(), bytes, std::min(size, field.size()));
  CheckField(field.data(), field.size());
  // As a setting: what the file holds in full, against what the reader takes.
  std::string value(bytes, strnlen(bytes ? bytes : "", bytes ? size : 0));
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  if (!WritePrivateProfileStringA("History", "run-1", value.c_str(), kIni)) return 0;
  std::vector<char> full(size + 8, 0);
  GetPrivateProfileStringA("History", "run-1", "", full.data(), DWORD(full.size()), kIni);
  const std::string held = full.data();
  const win::paths::StoredPathRead r = win::paths::ReadProfilePath("History", "run-1", kIni);
  if (held.empty()) fuzz::Check(r.outcome == win::paths::StoredPath::Empty, "an empty setting read as a path");
  else if (held.size() <= win::paths::kStoredPathMost) fuzz::Check(r.whole() && r.path == held, "a setting not read whole");
  else fuzz::Check(r.outcome == win::paths::StoredPath::TooLong && r.path.empty(), "a long setting read in part");
  return 0;
}

// Seeds: paths of 258 to 300 characters, with and without an end, and none.
extern "C" int KeltFuzzSeeds(const char* folder) {
  const std::string stem = "C:\\Workstation\\Quant\\";
  int i = 0;
  for (size_t length : {0, 1, 258, 259, 260, 261, 300}) {
    std::string path = stem + std::string(length > stem.size() ? length - stem.size() : 0, 'L');
    path.resize(length, 'L');
    fuzz::WriteBytes(std::string(folder) + "/path-" + std::to_string(i++), reinterpret_cast<const uint8_t*>(path.data()),
                     path.size());
    path += '\0';
    fuzz::WriteBytes(std::string(folder) + "/path-" + std::to_string(i++), reinterpret_cast<const uint8_t*>(path.data()),
                     path.size());
  }
  return 0;
}
