// The caches that trust file times, on the volume the root lies on, against
// the look-ups they spare:
//   case-blind  - a name looked up in another case, found and missing, in a
//                 settled folder of 200 files, against listing that folder
//                 (what each look-up did without the listing kept; goal:
//                 within 0.5x) and against a name as written (one look at
//                 the file; shown);
//   locale      - a locale item of the user's settings from a settled
//                 "locale.ini", against one look at that file's status
//                 (goal: within 2x; reading the file takes several times it).
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "ratio_reporter.h"
#include "win/win_locale.h"

namespace {

constexpr int kFiles = 200;

bool MakeFiles() {
  if (!CreateDirectoryA("C:\\Bench\\Names", nullptr)) return false;
  for (int i = 0; i < kFiles; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "C:\\Bench\\Names\\f%06d.dat", i);
    HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !CloseHandle(h)) return false;
  }
  HANDLE h = CreateFileA("C:\\WINDOWS\\locale.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const char text[] = "[Locale]\r\nName=de-DE\r\n";
  DWORD n = 0;
  if (h == INVALID_HANDLE_VALUE || !WriteFile(h, text, sizeof text - 1, &n, nullptr) || !CloseHandle(h)) return false;
  // Past the time after which times vouch for later changes on any volume.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  return true;
}

void LookUp(benchmark::State& st, const char* name) {
  for (auto _ : st) benchmark::DoNotOptimize(win::paths::ToHost(name));
}

void BM_AsWritten(benchmark::State& st) { LookUp(st, "C:\\Bench\\Names\\f000123.dat"); }
BENCHMARK(BM_AsWritten);

void BM_CaseBlindFound(benchmark::State& st) { LookUp(st, "C:\\Bench\\Names\\F000123.DAT"); }
BENCHMARK(BM_CaseBlindFound);

void BM_CaseBlindMissing(benchmark::State& st) { LookUp(st, "C:\\Bench\\Names\\MISSING.DAT"); }
BENCHMARK(BM_CaseBlindMissing);

void BM_ListFolder(benchmark::State& st) {
  const std::string host = win::paths::ToHost("C:\\Bench\\Names");
  for (auto _ : st) {
    DIR* d = opendir(host.c_str());
    if (!d) {
      st.SkipWithError("the folder cannot be listed");
      return;
    }
    int n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ListFolder);

void BM_LocaleFileStatus(benchmark::State& st) {
  const std::string host = win::paths::ToHost("C:\\WINDOWS\\locale.ini");
  struct stat s {};
  for (auto _ : st) benchmark::DoNotOptimize(stat(host.c_str(), &s));
}
BENCHMARK(BM_LocaleFileStatus);

void BM_LocaleItem(benchmark::State& st) {
  char buf[16];
  for (auto _ : st) benchmark::DoNotOptimize(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf));
  if (std::string(buf) != ",") st.SkipWithError("the locale file was not followed");
}
BENCHMARK(BM_LocaleItem);

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatios(&argc, argv, "lookup-cache-bench", MakeFiles, "lookup_cache_bench: the files could not be made",
                       {{"BM_CaseBlindFound", "BM_ListFolder", 0.5},
                        {"BM_CaseBlindMissing", "BM_ListFolder", 0.5},
                        {"BM_CaseBlindFound", "BM_AsWritten", 0},
                        {"BM_CaseBlindMissing", "BM_AsWritten", 0},
                        {"BM_LocaleItem", "BM_LocaleFileStatus", 2.0}});
}
