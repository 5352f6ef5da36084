// 32-bit calendar time in the process's time zone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>

#include "win/win_crt.h"
#include "win/win_stored_times.h"

namespace {

// TearDown restores TZ, or removes it if it was unset, and calls tzset so the restored zone
// applies to later tests.
class CrtTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) oldTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Only sets TZ. LocalTime32 notices the change through ZoneAsSet, and MkTime32 calls tzset
  // itself.
  static void UseZone(const char* tz) { setenv("TZ", tz, 1); }
  bool hadTz_ = false;
  std::string oldTz_;
};

// POSIX TZ rules. New York is UTC-5 with daylight time from the second Sunday of March to the
// first Sunday of November. Berlin is UTC+1, changing on the last Sundays of March and October,
// the latter at 03:00.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// Years count from 1900 and months from 0. INT32_MAX in UTC is 2038-01-19 03:14:07, a Tuesday
// (wday 2, yday 18). 1711846800 is 01:00 UTC on 2024-03-31, which is 03:00 CEST, while one second
// earlier reads 01:59:59 CET.
TEST_F(CrtTimeTest, LocalTimeOfKnownInstants) {
  struct Case {
    const char* tz;
    time32_t t;
    int year, mon, mday, hour, min, sec, wday, yday, isdst;
  } cases[] = {
      {"UTC0", 0, 70, 0, 1, 0, 0, 0, 4, 0, 0},
      {"UTC0", INT32_MAX, 138, 0, 19, 3, 14, 7, 2, 18, 0},
      {kNewYork, 1000000000, 101, 8, 8, 21, 46, 40, 6, 250, 1},
      {kNewYork, 1704067200, 123, 11, 31, 19, 0, 0, 0, 364, 0},  // 2024-01-01 00:00 UTC
      {kBerlin, 1711846800, 124, 2, 31, 3, 0, 0, 0, 90, 1},      // just after the spring change
      {kBerlin, 1711846799, 124, 2, 31, 1, 59, 59, 0, 90, 0},    // just before it
  };
  for (const auto& c : cases) {
    UseZone(c.tz);
    std::tm tm{};
    ASSERT_TRUE(win::crt::LocalTime32(c.t, &tm)) << c.t;
    EXPECT_EQ(tm.tm_year, c.year) << c.t;
    EXPECT_EQ(tm.tm_mon, c.mon) << c.t;
    EXPECT_EQ(tm.tm_mday, c.mday) << c.t;
    EXPECT_EQ(tm.tm_hour, c.hour) << c.t;
    EXPECT_EQ(tm.tm_min, c.min) << c.t;
    EXPECT_EQ(tm.tm_sec, c.sec) << c.t;
    EXPECT_EQ(tm.tm_wday, c.wday) << c.t;
    EXPECT_EQ(tm.tm_yday, c.yday) << c.t;
    EXPECT_EQ(tm.tm_isdst, c.isdst) << c.t;
    // And back.
    std::tm again = tm;
    // tm_isdst from LocalTime32 settles the hour, so MkTime32 must give back the exact instant.
    EXPECT_EQ(win::crt::MkTime32(&again), c.t);
  }
}

// Any negative time and a null pointer are refused rather than converted.
TEST_F(CrtTimeTest, RefusesTimesBefore1970) {
  UseZone("UTC0");
  std::tm tm{};
  EXPECT_FALSE(win::crt::LocalTime32(-1, &tm));
  time32_t neg = -86400;
  EXPECT_EQ(_localtime32(&neg), nullptr);
  EXPECT_EQ(_localtime32(nullptr), nullptr);
  EXPECT_FALSE(win::crt::GmTime32(-5, &tm));
}

// Month 12 of 2023 rolls to January 2024, and day 32 of that month rolls to 1 February. 12:00 EST
// is 17:00 UTC, which is 1706806800, a Thursday (wday 4).
TEST_F(CrtTimeTest, MkTimeNormalisesAndKeepsToTheRange) {
  UseZone(kNewYork);
  std::tm tm{};
  tm.tm_year = 123;  // 2023
  tm.tm_mon = 12;    // month 13 -> January 2024
  tm.tm_mday = 32;   // -> 1 February
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  time32_t t = win::crt::MkTime32(&tm);
  EXPECT_EQ(t, 1706806800);  // 2024-02-01 12:00 EST
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mon, 1);
  EXPECT_EQ(tm.tm_mday, 1);
  EXPECT_EQ(tm.tm_wday, 4);

  // 2039-01-01 lies past INT32_MAX and 1969-01-01 is negative, so both give -1.
  std::tm late{};
  late.tm_year = 139;  // 2039: past the 32-bit range
  late.tm_mday = 1;
  late.tm_isdst = -1;
  EXPECT_EQ(win::crt::MkTime32(&late), -1);
  std::tm early{};
  early.tm_year = 69;
  early.tm_mday = 1;
  early.tm_isdst = -1;
  EXPECT_EQ(_mktime32(&early), -1);
}

TEST_F(CrtTimeTest, RuntimeNames) {
  UseZone("UTC0");
  // 365 days after the epoch is 1971-01-01 00:00 UTC, which gives tm_year 71 and tm_yday 0.
  time32_t t = 86400 * 365;
  struct tm* lt = _localtime32(&t);
  ASSERT_NE(lt, nullptr);
  EXPECT_EQ(lt->tm_year, 71);
  struct tm* gt = _gmtime32(&t);
  ASSERT_NE(gt, nullptr);
  EXPECT_EQ(gt->tm_yday, 0);
  time32_t now = 0;
  EXPECT_EQ(_time32(&now), now);
  EXPECT_GT(now, 1600000000);
}

// A count of seconds becomes a stored time only where one holds it: a sum
// past 2^31 is right, one past 2106, before 1970 or no number is none.
TEST(StoredTimes, OnlySecondsAStoredTimeHoldsBecomeOne) {
  // 2147483547 + 720 = 2147484267 lies past 2^31 but still fits 32 unsigned bits. Values of 2^32
  // or more, negatives and non-numbers give no value, and so Bits 0 through value_or.
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double seconds;
    bool fits;
    uint32_t bits;
  } cases[] = {
      {0, true, 0},
      {2147483547.0 + 720, true, 2147484267u},
      {4294967295.0, true, 4294967295u},
      {4294967295.75, true, 4294967295u},  // the fraction is cut off
      {4294967296.0, false, 0},
      {-1, false, 0},
      {6e13, false, 0},
      {inf, false, 0},
      {-inf, false, 0},
      {std::numeric_limits<double>::quiet_NaN(), false, 0},
  };
  for (const auto& c : cases) {
    const auto t = win::crt::StoredTimeOf(c.seconds);
    EXPECT_EQ(t.has_value(), c.fits) << c.seconds;
    EXPECT_EQ(t.value_or(win::crt::StoredTime32()).Bits(), c.bits) << c.seconds;
  }
}

}  // namespace
