#pragma once
// Test support: the workstation's clock set at a moment (KELT_CLOCK_AT) and
// the time zone set, both put back as they were when the object goes.
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>

class SetClock {
 public:
  SetClock(int64_t secondsSince1970, const char* zone) : clock_(Get("KELT_CLOCK_AT")), zone_(Get("TZ")) {
    setenv("KELT_CLOCK_AT", std::to_string(secondsSince1970).c_str(), 1);
    setenv("TZ", zone, 1);
    tzset();
  }
  ~SetClock() {
    Put("KELT_CLOCK_AT", clock_);
    Put("TZ", zone_);
    tzset();
  }
  SetClock(const SetClock&) = delete;
  SetClock& operator=(const SetClock&) = delete;

  // 2038-01-19 03:14:08 UTC: the first second past a signed 32-bit time.
  static constexpr int64_t kPast2038 = 2147483648;

 private:
  static std::optional<std::string> Get(const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void Put(const char* name, const std::optional<std::string>& value) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  std::optional<std::string> clock_, zone_;
};
