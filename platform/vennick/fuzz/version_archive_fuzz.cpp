// libFuzzer target over the version archive's records in a file. The first
// input byte picks what the rest replaces in a method file with a good
// archive of three versions: 0 the archive record, 1 the record of version
// 2; then every reader runs as the version dialog runs them, the extraction
// of one version an input. No read faults, a listing never runs past the
// archive's count, and an extraction that answers success leaves a whole
// sectioned file.
#include <cstdint>
#include <string>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "testing/fuzz_store.h"
#include "testing/fuzz_support.h"
#include "vennick/vennick.h"
#include "win/win_file_facts.h"
#include "win/win_kernel.h"

namespace {

const char kPath[] = "C:\\FUZZ\\QUANT.MTH";
const char kOut[] = "C:\\FUZZ\\OUT.MTH";

bool Put(const char* path, const char* name, const std::string& bytes) {
  const orvik::FileClaim claim(path);
  if (!claim.held()) return false;
  HSECTION s = CreateSection(path, name, nullptr);
  if (!s) return false;
  if (!bytes.empty()) (void)WriteSection(s, bytes.data(), uint32_t(bytes.size()));  // a failed write only shortens the fuzz input
  return CloseSection(s) != FALSE;
}

std::string Get(const char* path, const char* name) {
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  if (!s) return {};
  std::string out(GetSectionSize(s), '\0');
  if (!out.empty() && ReadSection(s, out.data(), uint32_t(out.size())) != out.size()) out = "<unreadable>";
  CloseReadSection(s);
  return out;
}

// A method archived three times, as the display library stores it.
bool BuildArchive(const char* path) {
  if (!CreateSectionFileAtPath(path, SECTION_FILE_TYPE_METHOD, 0, 1)) return false;
  if (CreateVersionArchive(path, path, "Created Audit Trail.") != VNK_OK) return false;
  for (int n = 1; n <= 3; ++n) {
    if (n > 1 && WriteVersionReason(path, ("Reason " + std::to_string(n) + "\r\nwith a second line").c_str()))
      return false;
    if (!Put(path, "Method.Quant", "compounds " + std::to_string(n)) ||
        !Put(path, "Peaks", std::string(size_t(300 * n), char('a' + n))))
      return false;
    if (CommitVersionTip(path) != VNK_OK) return false;
  }
  return true;
}

// extract: the version extracted (-1 every one).
void ReadAll(int32_t extract) {
  VERSION_ARCHIVE_INFO info;
  const int32_t got = GetVersionArchiveInfo(kPath, &info);
  VERSION_INFO_RECORD rec;
  int listed = 0;
  for (int32_t v = GetNextArchivedVersion(kPath, 0, &rec, sizeof rec); v > 0 && listed < 100;
       v = GetNextArchivedVersion(kPath, v, &rec, sizeof rec)) {
    fuzz::Check(got == VNK_OK && v >= 1 && v <= info.lastVersion, "a version past the archive's count");
    fuzz::Check(rec.date[sizeof rec.date - 1] == 0 && rec.user[sizeof rec.user - 1] == 0, "an unterminated fact");
    ++listed;
  }
  ReadTipVersionInfo(kPath, &rec, sizeof rec);
  for (int32_t v = 0; v <= 4; ++v) {
    if (HVERSIONTEXT t = OpenVersionText(kPath, v)) {
      char line[64];
      for (int i = 0; i < 1000 && ReadVersionTextLine(t, line, sizeof line) == 1; ++i)
        fuzz::Check(std::string(line).size() < sizeof line, "a line past its buffer");
      CloseVersionText(t);
    }
    if (extract >= 0 && v != extract) continue;
    win::facts::RemoveFile(kOut);
    if (ExtractArchivedVersion(kPath, v, kOut) == VNK_OK)
      fuzz::Check(IsSectionFileOfType(kOut, SECTION_FILE_TYPE_METHOD), "an extraction that is no method file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The readers and the extraction only read the archived file.
  static fuzz::KeptFile file = [] {
    fuzz::KeptFile kept(kPath, BuildArchive);
    kept.OnlyRead();
    return kept;
  }();
  file.Put(data[0] == 0 ? VNK_ARCHIVE_SECTION : "VnkVersion.2", data + 1, size - 1);
  // An extraction writes a whole new file, most of an input's time: an
  // input extracts one version, picked by its size (the first every one).
  static bool first = true;
  ReadAll(first ? -1 : int32_t(size % 5));
  first = false;
  return 0;
}

// Seeds: the good records and a few near them.
extern "C" int KeltFuzzSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  const char* path = "C:\\FUZZ\\SEED.MTH";
  if (!BuildArchive(path)) return 1;
  const std::string records[2] = {Get(path, VNK_ARCHIVE_SECTION), Get(path, "VnkVersion.2")};
  for (int kind = 0; kind < 2; ++kind) {
    const std::string good = std::string(1, char(kind)) + records[kind];
    const std::string base = std::string(folder) + "/" + (kind == 0 ? "archive" : "version");
    fuzz::WriteBytes(base, reinterpret_cast<const uint8_t*>(good.data()), good.size());
    const std::string cut = good.substr(0, good.size() / 2);
    fuzz::WriteBytes(base + "-cut", reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  }
  return 0;
}
