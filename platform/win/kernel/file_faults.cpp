// Injected file-system faults (see win_faults.h).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "win_faults.h"
#include "win_file_replace.h"

namespace win::durable {
// FileCall and WritableBytes call this before they count each call or write.
void PowerCutReady();
}

namespace win::faults {

namespace {

// These running counts are set back to zero by each Plan function, so the first call or write
// after a plan is number 1.
std::atomic<int64_t> g_calls{0}, g_writes{0};
// A trigger of 0 is off. g_killAt fires at that exact call, g_fullAt refuses every write from that
// one on, and g_fullOnceAt halves only that one write.
std::atomic<int64_t> g_killAt{0}, g_fullAt{0}, g_fullOnceAt{0};
std::atomic<uint64_t> g_readPast{0};
std::atomic<int64_t> g_reads{0}, g_readFailAt{0}, g_readFailOnceAt{0};
std::atomic<int64_t> g_listings{0}, g_listFailAt{0};
std::atomic<int64_t> g_lookups{0}, g_lookupFailAt{0};
// When true, only the lookup numbered g_lookupFailAt fails; when false, that lookup and every
// later one fail.
std::atomic<bool> g_lookupOnce{false};
std::once_flag g_once;
std::string g_countsPath;

// Only a whole positive decimal counts: "12" gives 12, while "12x", "-3", "0", an unset variable
// or an empty one give 0, which leaves that fault off.
int64_t EnvNumber(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return 0;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  return end && *end == '\0' && n > 0 ? n : 0;
}

// This runs through atexit, so a process ended by FileCall's SIGKILL writes no counts.
void WriteCounts() {
  if (g_countsPath.empty()) return;
  if (FILE* f = std::fopen(g_countsPath.c_str(), "w")) {
    std::fprintf(f, "%lld %lld %lld %lld\n", static_cast<long long>(g_calls.load()),
                 static_cast<long long>(g_writes.load()), static_cast<long long>(g_reads.load()),
                 static_cast<long long>(g_lookups.load()));
    std::fclose(f);
  }
}

void ReadPlan() {
  std::call_once(g_once, [] {
    if (const int64_t k = EnvNumber("KELT_KILL_AT_FILE_CALL")) g_killAt = k;
    if (const int64_t w = EnvNumber("KELT_DISK_FULL_AT_WRITE")) g_fullAt = w;
    if (const int64_t w = EnvNumber("KELT_DISK_FULL_ONCE_AT_WRITE")) g_fullOnceAt = w;
    if (const int64_t r = EnvNumber("KELT_READ_FAIL_PAST_BYTE")) g_readPast = uint64_t(r);
    if (const int64_t r = EnvNumber("KELT_READ_FAIL_AT_READ")) g_readFailAt = r;
    if (const int64_t l = EnvNumber("KELT_LOOKUP_FAIL_AT")) g_lookupFailAt = l;
    // This is read after the plain lookup variable, so when both are set this one's number and its
    // once-only rule win.
    if (const int64_t l = EnvNumber("KELT_LOOKUP_FAIL_ONCE_AT")) {
      g_lookupFailAt = l;
      g_lookupOnce = true;
    }
    if (const char* p = std::getenv("KELT_FILE_CALL_COUNTS"); p && *p) {
      g_countsPath = p;
      std::atexit(WriteCounts);
    }
  });
}

}  // namespace

Counts CountsSoFar() { return Counts{g_calls.load(), g_writes.load(), g_reads.load(), g_lookups.load()}; }

// The environment is read first, so it can never later overwrite these explicit values; a value of
// zero or below turns the fault off.
void Plan(int64_t killAtFileCall, int64_t diskFullAtWrite) {
  ReadPlan();
  g_killAt = killAtFileCall > 0 ? killAtFileCall : 0;
  g_fullAt = diskFullAtWrite > 0 ? diskFullAtWrite : 0;
  g_calls = 0;
  g_writes = 0;
}

void FileCall() {
  ReadPlan();
  win::durable::PowerCutReady();
  const int64_t n = ++g_calls;
  // No call matches a trigger of 0, because counting starts at 1. pause() keeps this thread from
  // going on before the signal lands.
  if (n == g_killAt.load()) {
    // As a power cut or a kill would: nothing after this point runs.
    kill(getpid(), SIGKILL);
    pause();
  }
}

void PlanFullOnce(int64_t atWrite) {
  ReadPlan();
  g_fullOnceAt = atWrite > 0 ? atWrite : 0;
  g_calls = 0;
  g_writes = 0;
}

size_t WritableBytes(size_t size) {
  ReadPlan();
  win::durable::PowerCutReady();
  const int64_t n = ++g_writes;
  const int64_t full = g_fullAt.load();
  size_t allowed = size;
  // g_fullAt is checked first and wins. With g_fullOnceAt 3 and a size of 4096, write 3 gets 2048
  // and all other writes get everything.
  if (full != 0 && n >= full) allowed = 0;
  else if (n == g_fullOnceAt.load()) allowed = size / 2;  // what a volume filling up mid-write takes
  if (allowed < size) files::NoteWriteError(ERROR_DISK_FULL);
  return allowed;
}

bool WriteAllowed() {
  // A writer that stores nothing short takes a cut write as a failed one.
  return WritableBytes(1) == 1;
}

void PlanReadFailure(uint64_t pastByte, int64_t failAtRead) {
  ReadPlan();
  g_readPast = pastByte;
  g_readFailAt = failAtRead > 0 ? failAtRead : 0;
  g_reads = 0;
}

void PlanReadFailureOnce(int64_t atRead) {
  ReadPlan();
  g_readFailOnceAt = atRead > 0 ? atRead : 0;
  g_reads = 0;
}

bool ReadFailurePlanned() {
  ReadPlan();
  return g_readPast.load() != 0 || g_readFailAt.load() != 0 || g_readFailOnceAt.load() != 0;
}

bool ReadAllowed(uint64_t offset, uint64_t length) {
  if (!ReadFailurePlanned()) return true;
  const int64_t n = ++g_reads;
  const int64_t at = g_readFailAt.load();
  if (at != 0 && n >= at) return false;
  if (n == g_readFailOnceAt.load()) return false;
  const uint64_t past = g_readPast.load();
  // offset < past is checked first, so the subtraction cannot wrap. With past 100, offset 90 and
  // length 10 is allowed, but length 11 is refused.
  return past == 0 || (offset < past && length <= past - offset);
}

void PlanListingFailure(int64_t atListing) {
  g_listFailAt = atListing > 0 ? atListing : 0;
  g_listings = 0;
}

bool ListingAllowed() {
  const int64_t at = g_listFailAt.load();
  if (at == 0) return true;
  // With at = 3, listings 1 and 2 pass and every later listing fails. No environment variable sets
  // this.
  return ++g_listings < at;
}

void PlanLookupFailure(int64_t atLookup, bool onlyThatOne) {
  ReadPlan();
  g_lookupFailAt = atLookup > 0 ? atLookup : 0;
  g_lookupOnce = onlyThatOne;
  g_lookups = 0;
}

bool LookupAllowed() {
  ReadPlan();
  const int64_t at = g_lookupFailAt.load();
  if (at == 0) return true;
  const int64_t n = ++g_lookups;
  // With at = 3, once-only fails just lookup 3; otherwise lookup 3 and all later ones fail.
  return g_lookupOnce.load() ? n != at : n < at;
}

}  // namespace win::faults
