// libFuzzer target over the record of a paired change: the input is the
// record found beside a file. Whatever it holds, opening the file answers
// without crashing; a record that does not name the file it lies beside,
// or names a kept copy elsewhere, moves nothing; the file and the other
// one it may name stay whole sectioned files.
#include <cstdint>
#include <cstdio>
#include <string>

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
  for (const char* beside : {kFirst, kSecond}) {
    const std::string record = win::paths::ToHost(std::string(beside) + ".~pair");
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
  for (const char* beside : {kFirst, kSecond}) DeleteFileA((std::string(beside) + ".~pair").c_str());
  return 0;
}
