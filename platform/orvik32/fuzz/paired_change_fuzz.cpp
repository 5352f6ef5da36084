// libFuzzer target over the record of a paired change: the input is the
// record found for a file (by the file, and beside it as earlier builds
// left it). Whatever it holds, opening the file answers
// without crashing; a record that does not name the file it lies beside,
// or names a kept copy elsewhere, moves nothing; the file and the other
// one it may name stay whole sectioned files.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "testing/fuzz_support.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace {

const char kFirst[] = "C:\\FUZZ\\pair.mth";
const char kSecond[] = "C:\\FUZZ\\pair.kms";
const char kOutside[] = "C:\\FUZZ\\other.kms";

void Make(const char* path, int32_t type) {
  DeleteFileA(path);
  fuzz::Check(CreateSectionFileAtPath(path, type, 0, 0) != FALSE, "a file cannot be made");
  const orvik::FileClaim claim(path);
  HSECTION s = CreateSection(path, "Mark", nullptr);
  fuzz::Check(s && WriteSection(s, "mark", 4) == 4 && CloseSection(s), "a section cannot be written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  Make(kFirst, 1);
  Make(kSecond, 790);
  Make(kOutside, 790);
  // Where a pair's records lie for each file (found by the file), and
  // beside each, where earlier builds left them.
  std::vector<std::string> records;
  for (const char* file : {kFirst, kSecond}) {
    char path[4096] = {};
    const uint32_t n = PairedChangeRecordPath(file, path, sizeof path);
    fuzz::Check(n > 0 && n < sizeof path, "a file has no place for its pair's record");
    records.push_back(path);
    records.push_back(win::paths::ToHost(std::string(file) + ".~pair"));
  }
  for (const std::string& record : records) {
    const size_t slash = record.find_last_of('/');
    CreateDirectoryA(record.substr(0, slash).c_str(), nullptr);
    if (std::FILE* f = std::fopen(record.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  // The opens settle the pair, or leave it.
  (void)SectionExists(kSecond, "Mark");
  (void)SectionExists(kFirst, "Mark");
  for (const char* path : {kFirst, kSecond, kOutside})
    fuzz::Check(GetSectionFileType(path, nullptr) != -1, "a file is no sectioned file after the open");
  fuzz::Check(SectionExists(kOutside, "Mark") != FALSE, "a file the record does not lie beside changed");
  for (const std::string& record : records) std::remove(record.c_str());
  return 0;
}
