// 32-bit calendar time and its local and universal broken-down forms.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "win_crt.h"

namespace win::crt {
namespace {
// The zone is read again when TZ changed since the last call. With TZ unset
// every tzset would look at the system's zone file again (a stat a call),
// which localtime_r alone never does either.
void ZoneAsSet() {
  static std::mutex m;
  static bool seen = false, had = false;
  static std::string last;
  const char* tz = std::getenv("TZ");
  std::lock_guard<std::mutex> lock(m);
  if (seen && had == (tz != nullptr) && (!tz || last == tz)) return;
  tzset();
  seen = true;
  had = tz != nullptr;
  last = tz ? tz : "";
}
}  // namespace

bool LocalTime32(time32_t t, std::tm* out) {
  if (t < 0 || !out) return false;
  ZoneAsSet();
  time_t tt = t;
  return localtime_r(&tt, out) != nullptr;
}

bool GmTime32(time32_t t, std::tm* out) {
  if (t < 0 || !out) return false;
  time_t tt = t;
  return gmtime_r(&tt, out) != nullptr;
}

time32_t MkTime32(std::tm* tm) {
  if (!tm) return -1;
  tzset();
  std::tm copy = *tm;
  time_t t = mktime(&copy);
  if (t < 0 || t > INT32_MAX) return -1;
  *tm = copy;
  return static_cast<time32_t>(t);
}

time32_t Now32() {
  const int64_t t = Now();
  return t < 0 || t > INT32_MAX ? -1 : static_cast<time32_t>(t);
}

std::timespec CalendarNow() {
  std::timespec now{};
  // Read at every call: a test sets the clock and puts it back.
  if (const char* at = std::getenv("KELT_CLOCK_AT"); at && *at) {
    char* end = nullptr;
    const long long seconds = std::strtoll(at, &end, 10);
    if (end && !*end) {
      now.tv_sec = static_cast<time_t>(seconds);
      return now;
    }
  }
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

int64_t Now() { return static_cast<int64_t>(CalendarNow().tv_sec); }

StoredTime32 StoredNow() { return StoredTime32(static_cast<uint32_t>(Now())); }

bool LocalTime(int64_t t, std::tm* out) {
  if (!out) return false;
  ZoneAsSet();
  const time_t tt = static_cast<time_t>(t);
  return localtime_r(&tt, out) != nullptr;
}

std::string CTimeText(int64_t t) {
  std::tm tm{};
  if (!LocalTime(t, &tm)) return "";
  // ctime's form, its names whatever the locale.
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11) return "";
  char text[64] = {};
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %lld", kDays[tm.tm_wday], kMonths[tm.tm_mon], tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(tm.tm_year) + 1900);
  return text;
}

}  // namespace win::crt

namespace {
thread_local std::tm g_tm;
}

struct tm* _localtime32(const time32_t* t) {
  if (!t || !win::crt::LocalTime32(*t, &g_tm)) return nullptr;
  return &g_tm;
}

struct tm* _gmtime32(const time32_t* t) {
  if (!t || !win::crt::GmTime32(*t, &g_tm)) return nullptr;
  return &g_tm;
}

time32_t _mktime32(struct tm* tm) { return win::crt::MkTime32(tm); }

time32_t _time32(time32_t* t) {
  time32_t now = win::crt::Now32();
  if (t) *t = now;
  return now;
}
