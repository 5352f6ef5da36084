// The one rule of usable numbers: finite, and within the field they go into.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "win/win_numbers.h"

namespace {

using win::numbers::StoreIfUsable;
using win::numbers::Usable;
using win::numbers::UsableAs;

TEST(CrtNumbersTest, UsableByField) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // Each value is checked for every field. The fraction does not count against a range: 32767.5
  // fits int16 but 32768.0 does not, and FLT_MAX fits a float while 4.99e38 does not.
  // UsableAs<double> must agree with Usable.
  struct Case {
    const char* what;
    double v;
    bool any, asFloat, asInt32, asInt16;
  } cases[] = {
      {"zero", 0.0, true, true, true, true},
      {"minus zero", -0.0, true, true, true, true},
      {"smallest denormal", 4.9e-324, true, true, true, true},
      {"ordinary", 49.888, true, true, true, true},
      {"largest float", double(FLT_MAX), true, true, false, false},
      {"just beyond a float", 4.99e38, true, false, false, false},
      {"huge", 1e300, true, false, false, false},
      {"-huge", -1e300, true, false, false, false},
      {"largest int32", 2147483647.0, true, true, true, false},
      {"beyond int32", 2147483648.0, true, true, false, false},
      {"smallest int32", -2147483648.0, true, true, true, false},
      {"int16 edge with a fraction", 32767.5, true, true, true, true},
      {"beyond int16", 32768.0, true, true, true, false},
      {"nan", nan, false, false, false, false},
      {"+inf", inf, false, false, false, false},
      {"-inf", -inf, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Usable(k.v), k.any);
    EXPECT_EQ(UsableAs<float>(k.v), k.asFloat);
    EXPECT_EQ(UsableAs<int32_t>(k.v), k.asInt32);
    EXPECT_EQ(UsableAs<int16_t>(k.v), k.asInt16);
    EXPECT_EQ(UsableAs<double>(k.v), k.any);
  }
}

// A refused value leaves the target unchanged. SettingOr falls back for NaN and infinities alike.
TEST(CrtNumbersTest, StoresOnlyWhatFits) {
  float f = 7.0f;
  EXPECT_FALSE(StoreIfUsable(4.99e38, &f));
  EXPECT_EQ(f, 7.0f);
  EXPECT_FALSE(StoreIfUsable(std::nan(""), &f));
  EXPECT_EQ(f, 7.0f);
  EXPECT_TRUE(StoreIfUsable(2.5, &f));
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(win::numbers::SettingOr(std::nan(""), 0.0), 0.0);
  EXPECT_EQ(win::numbers::SettingOr(-HUGE_VAL, 0.0), 0.0);
  EXPECT_EQ(win::numbers::SettingOr(1.5, 0.0), 1.5);
}

}  // namespace
