// Number and date formatting with the user's locale.
#include "common/number_format.h"
#include "common/usable_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/library_state.h"
#include "common/preference_records.h"
#include "win/win_kernel.h"
#include "win/win_locale.h"
#include "win/win_numbers.h"

namespace kelt::numbers {
namespace {

// Indexed by the general preferences' exponent threshold: 0 gives 10,000, and each step up
// multiplies by ten to 1e9 at 5. ExponentThreshold uses 1,000,000 for any index outside 0..5.
constexpr double kThresholds[] = {10000.0, 100000.0, 1000000.0, 10000000.0, 100000000.0, 1000000000.0};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The locale's form of a plain number text ("-1234.50"); false when the
// platform refuses it.
bool FormatWithLocale(const std::string& number, UINT digits, std::string& out, bool grouped = true) {
  // Starts from the library's NUMBERFMTA and sets NumDigits to the decimals the text already has,
  // so the locale neither adds nor drops digits. Grouping 0 drops the grouping marks. Only 50
  // bytes are offered to the call, so the 51st stays zero.
  NUMBERFMTA format = kelt::lib::NumberFormat();
  format.NumDigits = digits;
  if (!grouped) format.Grouping = 0;
  char buffer[51] = {};
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, number.c_str(), &format, buffer, 50) <= 0) return false;
  out = buffer;
  return true;
}

// Widths stay within 0..kMaxFieldWidth and decimals within 0..20, so a padded field still fits
// Put's kNumberTextSize buffer.
int ClampWidth(int16_t width) { return width < 0 ? 0 : width > kMaxFieldWidth ? kMaxFieldWidth : width; }
int ClampDecimals(int16_t decimals) { return decimals < 0 ? 0 : decimals > 20 ? 20 : decimals; }

// Blanks are only added in front; a text already longer than width comes back whole, not cut.
std::string PadLeft(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// A padded C text in the locale's form, kept to its field: the separators
// the locale adds take the place of padding blanks, so the number still
// ends where the field does.
std::string LocalInField(const std::string& text, int width) {
  // Example with a comma grouping mark at width 10: "   1234.50" becomes "   1,234.50", so over is
  // 1 and one of the three blanks goes. A text with no blanks to spare keeps its greater length.
  std::string local = LocalNumberText(text);
  size_t blanks = 0;
  while (blanks < local.size() && local[blanks] == ' ') ++blanks;
  const size_t over = local.size() > static_cast<size_t>(width) ? local.size() - static_cast<size_t>(width) : 0;
  local.erase(0, std::min(blanks, over));
  return PadLeft(local, width);
}

// Copies at most kNumberTextSize - 1 bytes and always terminates, so longer texts are cut. A null
// buffer is handed back unchanged.
char* Put(char* buffer, const std::string& text) {
  if (!buffer) return buffer;
  const size_t n = text.size() < kNumberTextSize - 1 ? text.size() : kNumberTextSize - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return buffer;
}

// The doubled '%' is the literal one: width 10 and 2 decimals give "%10.2f".
std::string FixedFormat(int width, int decimals) {
  return win::crt::FormatString("%%%d.%df", width, decimals);
}

// A caller's format must take exactly the one double it is given.
bool IsNumberFormat(const char* format) {
  if (!format) return false;
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    ++p;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (!*p || !std::strchr("eEfgG", *p)) return false;
    ++conversions;
  }
  return conversions == 1;
}

// Leading blanks and '+' signs go into lead unchanged. The mantissa runs through the digits after
// the first '.', and their count becomes the locale's decimals. For "  -1234.50", lead is two
// blanks, the mantissa is "-1234.50" and decimals is 2.
std::string LocalText(const std::string& text, bool grouped) {
  if (text.size() < 2 || text.size() > 100) return text;
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '+')) ++start;
  const std::string lead = text.substr(0, start);
  size_t end = text.size();
  UINT decimals = 0;
  const size_t dot = text.find('.', start);
  if (dot != std::string::npos) {
    end = dot + 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
    decimals = static_cast<UINT>(end - dot - 1);
  } else {
    // A whole mantissa ("1e+038", as "%g" gives it) ends at its exponent.
    size_t digits = start + (start < text.size() && text[start] == '-' ? 1 : 0);
    while (digits < text.size() && IsDigit(text[digits])) ++digits;
    if (digits < text.size() && (text[digits] == 'e' || text[digits] == 'E')) end = digits;
  }
  std::string mantissa;
  // A text the locale call refuses, such as one that is no number, comes back exactly as given.
  if (!FormatWithLocale(text.substr(start, end - start), decimals, mantissa, grouped)) return text;
  std::string result = lead + mantissa;
  // An exponent: 'e' or 'E', a sign, exactly three digits.
  const bool exponent = end + 5 <= text.size() && (text[end] == 'e' || text[end] == 'E') &&
                        (text[end + 1] == '+' || text[end + 1] == '-') && IsDigit(text[end + 2]) &&
                        IsDigit(text[end + 3]) && IsDigit(text[end + 4]) &&
                        (end + 5 == text.size() || !IsDigit(text[end + 5]));
  // Whatever follows the mantissa is appended as is, for example units after the number.
  if (!exponent) return result + text.substr(end);
  // A negative exponent keeps its '-' in the four characters passed on. A positive one is rebuilt
  // with '+' and only its three digits. The digits go through the locale with no decimals, or stay
  // raw when refused.
  const bool negative = text[end + 1] == '-';
  std::string digits;
  const std::string raw = text.substr(end + (negative ? 1 : 2), negative ? 4 : 3);
  result += text[end];
  if (!negative) result += '+';
  if (FormatWithLocale(raw, 0, digits))
    result += digits;
  else
    result += raw;
  return result + text.substr(end + 5);
}

// The field width a number format asks for ("%7.3f" 7, "%-8.2f" 8).
int FormatWidth(const char* format) {
  const char* p = std::strchr(format, '%');
  while (p && p[1] == '%') p = std::strchr(p + 2, '%');
  if (!p) return 0;
  ++p;
  while (*p && std::strchr("-+ #0", *p)) ++p;
  int width = 0;
  while (IsDigit(*p) && width < kMaxFieldWidth) width = width * 10 + (*p++ - '0');
  return std::min(width, kMaxFieldWidth);
}

// True only when '+' is among the flags of that same first conversion.
bool AsksForSign(const char* format) {
  const char* p = std::strchr(format, '%');
  while (p && p[1] == '%') p = std::strchr(p + 2, '%');
  if (!p) return false;
  for (++p; *p && std::strchr("-+ #0", *p); ++p)
    if (*p == '+') return true;
  return false;
}

// Padding blanks at either end do not count against a caller's room.
size_t LengthWithoutPadding(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
  return end - start;
}

// kGrouped and kUngrouped pass the C text through LocalText with or without grouping marks; kPlain
// returns it untouched.
enum class Form { kGrouped, kUngrouped, kPlain };

// An unusable value gives the missing text (empty for null), padded to the format's width. When
// the digits exceed room, the value is redone in exponent form with three decimals, keeping a
// requested '+', and padded to the width.
std::string Formatted(const char* format, double value, int room, const char* missing, Form form) {
  if (!IsNumberFormat(format)) format = "%g";
  const int width = FormatWidth(format);
  if (!win::numbers::Usable(value)) return PadLeft(missing ? missing : "", width);
  std::string text = win::crt::FormatString(format, value);
  if (room > 0 && LengthWithoutPadding(text) > static_cast<size_t>(room))
    text = PadLeft(win::crt::FormatString(AsksForSign(format) ? "%+.3e" : "%.3e", value), width);
  if (form == Form::kPlain) return text;
  std::string local = LocalText(text, form == Form::kGrouped);
  // With no width in the format nothing is trimmed, so the locale's text may be longer than the C
  // text.
  if (width <= 0) return local;
  // Separators the locale adds take the place of padding blanks, so that
  // the text (and what follows the number in it) keeps its length.
  size_t blanks = 0;
  while (blanks < local.size() && local[blanks] == ' ') ++blanks;
  // Unlike LocalInField, the target is the C text's own length, not the width. For "%12.1f" of
  // 1234567.0 with comma grouping, two marks are added, so two leading blanks go.
  const size_t grown = local.size() > text.size() ? local.size() - text.size() : 0;
  local.erase(0, std::min(blanks, grown));
  return local;
}

}  // namespace

// The three public forms differ only in the Form they pass on.
std::string FormatNumber(const char* format, double value, int room, const char* missing) {
  return Formatted(format, value, room, missing, Form::kGrouped);
}

std::string FormatUngroupedNumber(const char* format, double value, int room, const char* missing) {
  return Formatted(format, value, room, missing, Form::kUngrouped);
}

std::string FormatPlainNumber(const char* format, double value, int room, const char* missing) {
  return Formatted(format, value, room, missing, Form::kPlain);
}

// Both limits are inclusive, and an unusable value is out whatever the limits.
bool WithinLimits(double value, double low, double high) {
  return win::numbers::Usable(value) && low <= value && value <= high;
}

std::string LocalNumberText(const std::string& text) { return LocalText(text, true); }

std::string LocalUngroupedNumberText(const std::string& text) { return LocalText(text, false); }

double ExponentThreshold() {
  const int16_t index = kelt::prefs::DefaultGlobalPrefs().misc.exponentThreshold;
  return index >= 0 && index <= 5 ? kThresholds[index] : 1000000.0;
}

// The test is !(value < threshold), so a value equal to the threshold already takes exponent form.
// With a threshold of 1,000,000, 999999.9 is printed fixed and 1000000.0 as "%.3e".
std::string ThresholdFormat(double value, const char* fixedFormat) {
  if (kelt::prefs::DefaultGlobalPrefs().misc.scientificNotation && !(value < ExponentThreshold()))
    return win::crt::FormatString("%.3e", value);
  return win::crt::FormatString(fixedFormat, value);
}

}  // namespace kelt::numbers

using kelt::numbers::LocalNumberText;
using kelt::numbers::ThresholdFormat;

// strnlen stops at 101, so a text longer than 100 is never read to its end. The locale form is
// copied back only when it is shorter than kNumberTextSize. On any exception the text stays as
// given.
char* KELT_GetLocalNumberString(char* text) {
  if (!text) return text;
  try {
    const size_t length = strnlen(text, 101);
    if (length < 2 || length > 100) return text;
    const std::string local = LocalNumberText(std::string(text, length));
    if (local.size() < static_cast<size_t>(kNumberTextSize)) std::memcpy(text, local.c_str(), local.size() + 1);
  } catch (...) {
  }
  return text;
}

// From 1,000,000 up the value is written "%.3e"; below that as a whole number. Both then get the
// locale's grouping.
char* KELT_FormatIntensity(uint32_t value, char* buffer) {
  if (!buffer) return buffer;
  const std::string text = value >= 1000000u ? win::crt::FormatString("%.3e", static_cast<double>(value))
                                             : win::crt::FormatString("%lu", value);
  return kelt::numbers::Put(buffer, LocalNumberText(text));
}

// Values strictly between -1e6 and 1e6 are cast to int32_t, which drops the fraction toward zero:
// 12.9 prints as 12 and -12.9 as -12.
char* KELT_FormatIntensityD(double value, char* buffer) {
  if (!buffer) return buffer;
  if (!win::numbers::Usable(value)) return kelt::numbers::Put(buffer, "N/A");
  const std::string text = value > -1e6 && value < 1e6
                               ? win::crt::FormatString("%ld", static_cast<int32_t>(value))
                               : win::crt::FormatString("%.3e", value);
  return kelt::numbers::Put(buffer, LocalNumberText(text));
}

// Only the upper bound is tested, so a negative value of any size stays a whole number.
char* KELT_FormatIntensityI64(int64_t value, char* buffer) {
  if (!buffer) return buffer;
  const std::string text = value >= 1000000 ? win::crt::FormatString("%.3e", static_cast<double>(value))
                                            : win::crt::FormatString("%lld", static_cast<long long>(value));
  return kelt::numbers::Put(buffer, LocalNumberText(text));
}

// Negative values also give "N/A", padded only when the width exceeds 3. The near-zero "0" case
// can only be reached by tiny non-negative values. Units starting with "Count" bypass the exponent
// preference. Any exception leaves an empty buffer.
char* KELT_FormatResultAmount(int16_t width, int16_t decimals, double value, const char* units, char* buffer) {
  using namespace kelt::numbers;
  if (!buffer) return buffer;
  try {
    const int w = ClampWidth(width);
    if (!win::numbers::Usable(value) || value < 0.0) return Put(buffer, PadLeft("N/A", w > 3 ? w : 0));
    std::string text;
    if (std::fabs(value) < 1e-8 && (!units || !*units))
      text = "0";
    else if (units && std::strncmp(units, "Count", 5) == 0)
      text = win::crt::FormatString("%.0f", value);
    else
      text = ThresholdFormat(value, FixedFormat(w, ClampDecimals(decimals)).c_str());
    return Put(buffer, LocalInField(text, w));
  } catch (...) {
    buffer[0] = 0;
    return buffer;
  }
}

char* KELT_FormatDecimalNumber(int16_t width, int16_t decimals, double value, char* buffer) {
  using namespace kelt::numbers;
  if (!buffer) return buffer;
  try {
    // Unlike the other two forms, this "N/A" is never padded to the width.
    if (!win::numbers::Usable(value) || value < 0.0) return Put(buffer, "N/A");
    const int w = ClampWidth(width);
    const std::string text = ThresholdFormat(value, FixedFormat(w, ClampDecimals(decimals)).c_str());
    return Put(buffer, LocalInField(text, w));
  } catch (...) {
    buffer[0] = 0;
    return buffer;
  }
}

// Negative values are allowed here, and the fixed form always has zero decimals.
char* KELT_FormatAreaOrHeight(int16_t width, double value, char* buffer) {
  using namespace kelt::numbers;
  if (!buffer) return buffer;
  try {
    const int w = ClampWidth(width);
    if (!win::numbers::Usable(value)) return Put(buffer, PadLeft("N/A", w > 3 ? w : 0));
    const std::string text = ThresholdFormat(value, FixedFormat(w, 0).c_str());
    return Put(buffer, LocalInField(text, w));
  } catch (...) {
    buffer[0] = 0;
    return buffer;
  }
}

// maxWidth is compared with the whole text, padding included. The "%.3e" fallback has no padding.
// A format that fails IsNumberFormat is replaced by "%g".
void KELT_FormatNumberForTitle(char* buffer, const char* format, double value, int16_t maxWidth) {
  if (!buffer) return;
  try {
    if (!win::numbers::Usable(value)) {
      kelt::numbers::Put(buffer, "N/A");
      return;
    }
    std::string text = win::crt::FormatString(kelt::numbers::IsNumberFormat(format) ? format : "%g", value);
    if (static_cast<int>(text.size()) > maxWidth) text = win::crt::FormatString("%.3e", value);
    kelt::numbers::Put(buffer, LocalNumberText(text));
  } catch (...) {
    buffer[0] = 0;
  }
}

namespace {

// Each buffer is handled on its own: a failure empties only that buffer but makes the result
// false. Null buffers are skipped, and each buffer is given 20 bytes.
bool FormatDateAndTime(const SYSTEMTIME& st, char* date, char* time) {
  bool ok = true;
  if (date && GetDateFormatA(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 20) <= 0) {
    date[0] = 0;
    ok = false;
  }
  if (time && GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 20) <= 0) {
    time[0] = 0;
    ok = false;
  }
  return ok;
}

void ClearTexts(char* date, char* time) {
  if (date) date[0] = 0;
  if (time) time[0] = 0;
}

}  // namespace

BOOL KELT_FormatDateTime(int16_t month, int16_t day, int16_t yearSince1900, int16_t hour, int16_t minute, char* date,
                         char* time) {
  // Clearing first means every early FALSE leaves empty texts. A yearSince1900 below 75 stops
  // here; month, day, hour and minute are not checked before the platform call.
  ClearTexts(date, time);
  const int year = yearSince1900 + 1900;
  if (year < 1975) return FALSE;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  return FormatDateAndTime(st, date, time) ? TRUE : FALSE;
}

namespace {
// What a failed format call leaves in its buffer: the reason, as a word.
void FailureText(char* buffer) {
  // Three errors map to a short word and any other error to an empty text; each word fits the
  // 20-byte buffers.
  const DWORD error = GetLastError();
  const char* text = error == ERROR_INSUFFICIENT_BUFFER ? "buffsize"
                     : error == ERROR_INVALID_FLAGS     ? "badflags"
                     : error == ERROR_INVALID_PARAMETER ? "badparam"
                                                        : "";
  std::strcpy(buffer, text);
}
}  // namespace

BOOL KELT_FormatDateTimeFromLong(const time32_t* calendarTime, char* date, char* time) {
  // A null pointer, a failed conversion or a year before 1975 gives FALSE with empty texts.
  // Seconds and weekday are filled in even though the time text leaves seconds out.
  ClearTexts(date, time);
  std::tm tm{};
  // The 32 bits are a stored time: unsigned seconds, right past 2038.
  if (!calendarTime || !win::crt::LocalTime(win::crt::StoredTime32(static_cast<uint32_t>(*calendarTime)), &tm))
    return FALSE;
  if (tm.tm_year + 1900 < 1975) return FALSE;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  // A date that could be had is a success even when its text did not fit;
  // the buffer then says why.
  if (date && GetDateFormatA(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 20) <= 0) FailureText(date);
  if (time && GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 20) <= 0) FailureText(time);
  return TRUE;
}

// The tolerance is absolute, not relative: 1e10 and 1e10 + 1 are not nearly equal.
BOOL KELT_IsNearlyEqual(double a, double b) { return std::fabs(a - b) < 1e-8 ? TRUE : FALSE; }

namespace {
// Process-wide values shared by every caller and changed only by the setters below. The report
// overrides start at factor 1.0 and flag 0, and KELT_ClearPlotReportOverrides restores exactly
// those values.
int16_t g_isQuib5 = 0;
double g_reportScale = 1.0;
int16_t g_reportFlag = 0;
}  // namespace

int16_t KELT_SetIsQUIB5(int16_t flag) {
  g_isQuib5 = flag;
  return g_isQuib5;
}
int16_t KELT_GetIsQUIB5() { return g_isQuib5; }
// Research mode is the library settings' canShowHalfHeights, narrowed to int16_t.
int16_t KELT_IsResearchMode() { return static_cast<int16_t>(kelt::lib::Settings().canShowHalfHeights); }

void KELT_ClearPlotReportOverrides() {
  g_reportScale = 1.0;
  g_reportFlag = 0;
}

// Either pointer may be null; only the non-null ones are written.
void KELT_GetPlotReportOverrides(double* factor, int16_t* flag) {
  if (factor) *factor = g_reportScale;
  if (flag) *flag = g_reportFlag;
}

// Returns the stored flag, not the factor.
int16_t KELT_SetPlotReportOverrides(double factor, int16_t flag) {
  g_reportScale = factor;
  g_reportFlag = flag;
  return g_reportFlag;
}
