// Number fields of the dialogs: parse, range-check with the user's consent,
// write back what is stored.
#include "uikit/edit_field_checks.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "spectra/library_entry_texts.h"
#include "win/win_user.h"

namespace {

constexpr int kShortRoom = 98;  // 97 characters and the NUL
constexpr int kLongRoom = 198;

HWND Field(CWnd* dialog, uint16_t id) {
  if (!dialog) return nullptr;
  return ::GetDlgItem(dialog->GetSafeHwnd(), id);
}

std::string FieldText(HWND field, int room) {
  std::string text(static_cast<size_t>(room), '\0');
  const int n = ::GetWindowTextA(field, text.data(), room);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// How a field's text reads as a number: none at its start, a number read
// whole (what follows it is no part of it: "12x", "91.25 Da"), or a number
// cut short, which a decimal comma or more digits go on after ("0,25",
// "1.234,5", "1,000", "1.2.3", and the digit groups of any mark: "1 000",
// "1'000", the no-break blank): storing the part read would keep another
// number than the one typed. A whole-number field reads "12.5" as 12, as
// "%d" does.
enum class Reading { kNone, kWhole, kCut };

Reading Ending(const char* end, bool decimal) {
  if (*end == ',' || (decimal && *end == '.')) return Reading::kCut;
  if (!decimal && *end == '.')
    for (++end; *end >= '0' && *end <= '9';) ++end;
  for (; *end; ++end)
    if (*end >= '0' && *end <= '9') return Reading::kCut;
  return Reading::kWhole;
}

// The integer the text begins with (blanks and a sign allowed, as "%d"
// reads it). Values beyond 64 bits saturate, which keeps them outside any
// range asked for.
Reading LeadingInteger(const std::string& text, long long* out) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s) return Reading::kNone;
  *out = v;
  return Ending(end, false);
}

Reading LeadingDouble(const std::string& text, double* out) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  // Only decimal numbers: no "inf", "nan" or hexadecimal forms.
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  if (!((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9'))) return Reading::kNone;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    *out = 0;
    return Reading::kWhole;
  }
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s || !std::isfinite(v)) return Reading::kNone;
  *out = v;
  return Ending(end, true);
}

// The digits of the text, in order, as an integer; false without digits.
bool CasDigits(const std::string& text, long long* out) {
  long long v = 0;
  bool any = false;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    any = true;
    if (v < 100000000000LL) v = v * 10 + (c - '0');  // saturates far beyond any range
  }
  if (any) *out = v;
  return any;
}

bool AskBound(CWnd* dialog, const std::string& message, const std::string& title) {
  return ::MessageBoxA(dialog->GetSafeHwnd(), message.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// A number cut short is refused as a value out of range is, with the field's
// name and range, but with nothing to offer: the stored value stays.
void Refuse(CWnd* dialog, const std::string& name, const std::string& low, const std::string& high,
            const std::string& text) {
  const std::string message = name + " must be between " + low + " and " + high + ".";
  ::MessageBoxA(dialog->GetSafeHwnd(), message.c_str(), ("Invalid Value: " + text).c_str(),
                MB_OK | MB_ICONEXCLAMATION);
}

template <typename T>
int32_t KillInteger(CWnd* dialog, uint16_t id, const char* name, long long low, long long high, T* value,
                    const char* valueFormat, bool titleShowsNumber) {
  HWND field = Field(dialog, id);
  if (!field || !value) return 0;
  const std::string text = FieldText(field, kShortRoom);
  int32_t changed = 0;
  long long v = 0;
  const Reading reading = LeadingInteger(text, &v);
  if (reading == Reading::kCut) {
    Refuse(dialog, name ? name : "", std::to_string(low), std::to_string(high), text);
  } else if (reading == Reading::kWhole) {
    if (v >= low && v <= high) {
      if (v != static_cast<long long>(*value)) {
        *value = static_cast<T>(v);
        changed = 1;
      }
    } else {
      const long long bound = v < low ? low : high;
      char message[400];
      std::snprintf(message, sizeof message, "%s must be between %lld and %lld.\n\nUse %lld?", name ? name : "",
                    low, high, bound);
      std::string title = "Invalid Value: ";
      title += titleShowsNumber ? std::to_string(static_cast<int>(v)) : text;
      if (AskBound(dialog, message, title) && bound != static_cast<long long>(*value)) {
        *value = static_cast<T>(bound);
        changed = 1;
      }
    }
  }
  char shown[32];
  std::snprintf(shown, sizeof shown, valueFormat, static_cast<long long>(*value));
  ::SetWindowTextA(field, shown);
  return changed;
}

std::string FormatDouble(const char* format, double v) {
  char text[128];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A format the helpers can trust: one conversion of a double, nothing else.
const char* SafeDoubleFormat(const char* format) {
  if (!format) return "%g";
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    ++conversions;
    const char* q = p + 1;
    while (*q && std::strchr("-+ #0123456789.", *q)) ++q;
    if (*q == 'l') ++q;
    if (!*q || !std::strchr("fFeEgG", *q)) return "%g";
  }
  return conversions == 1 ? format : "%g";
}

// Where the one conversion of a safe format lies: its '%' and the
// character after its letter; false when it is no "%.Nf" form.
bool FixedConversion(const std::string& f, size_t* begin, size_t* end, size_t* dot, int* decimals) {
  const size_t p = f.find('%');
  if (p == std::string::npos) return false;
  size_t q = p + 1;
  while (q < f.size() && std::strchr("-+ #0123456789", f[q])) ++q;
  if (q >= f.size() || f[q] != '.') return false;
  *dot = q;
  size_t r = q + 1;
  int n = 0;
  while (r < f.size() && f[r] >= '0' && f[r] <= '9') n = n * 10 + (f[r++] - '0');
  if (r < f.size() && f[r] == 'l') ++r;
  if (r >= f.size() || (f[r] != 'f' && f[r] != 'F')) return false;
  *begin = p;
  *end = r + 1;
  *decimals = n;
  return true;
}

std::string CasText(long long v) {
  if (v < 0) return std::to_string(v);
  char text[32];
  FormatCASNumber(static_cast<uint32_t>(v), text);
  return text;
}

}  // namespace

KELT_CLASS std::string FormatFieldDouble(const char* format, double value) {
  const std::string f = SafeDoubleFormat(format);
  const std::string text = FormatDouble(f.c_str(), value);
  size_t begin = 0, end = 0, dot = 0;
  int decimals = 0;
  if (!std::isfinite(value) || f.find('%') != f.rfind('%') || !FixedConversion(f, &begin, &end, &dot, &decimals))
    return text;
  // The fewest decimals that give the value back (to a part in 10^12,
  // which binary fractions of decimal values need).
  constexpr int kMostDecimals = 10;
  const double tolerance = 1e-12 * std::fabs(value);
  for (int d = decimals; d <= kMostDecimals; ++d) {
    char number[400];
    std::snprintf(number, sizeof number, "%.*f", d, value);
    if (std::fabs(std::strtod(number, nullptr) - value) > tolerance) continue;
    if (d == decimals) return text;
    const std::string wider = f.substr(0, dot) + "." + std::to_string(d) + "f" + f.substr(end);
    return FormatDouble(wider.c_str(), value);
  }
  return text;
}

KELT_CLASS const char* FieldFormat(int decimals) {
  static const char* const kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f",
                                         "%.6f", "%.7f", "%.8f", "%.9f", "%.10f"};
  if (decimals < 0) return "%f";
  return kFormats[std::min(decimals, 10)];
}

KELT_API int32_t HandleKillEditShort(CWnd* dialog, uint16_t controlId, const char* name, int16_t low, int16_t high,
                                     int16_t* value) {
  return KillInteger(dialog, controlId, name, low, high, value, "%lld", true);
}

KELT_API int32_t HandleKillEditLong(CWnd* dialog, uint16_t controlId, const char* name, int32_t low, int32_t high,
                                    int32_t* value) {
  return KillInteger(dialog, controlId, name, low, high, value, "%lld", false);
}

KELT_API int32_t HandleKillEditDWORD(CWnd* dialog, uint16_t controlId, const char* name, uint32_t low,
                                     uint32_t high, uint32_t* value) {
  return KillInteger(dialog, controlId, name, low, high, value, "%lld", false);
}

KELT_API int32_t HandleKillEditDouble(CWnd* dialog, uint16_t controlId, const char* name, const char* format,
                                      double low, double high, double* value) {
  HWND field = Field(dialog, controlId);
  if (!field || !value) return 0;
  const char* f = SafeDoubleFormat(format);
  const std::string text = FieldText(field, kLongRoom);
  // A field left as it shows the stored value keeps that value, however
  // the text would read.
  if (text == FormatFieldDouble(f, *value)) return 0;
  int32_t changed = 0;
  double v = 0;
  const Reading reading = LeadingDouble(text, &v);
  if (reading == Reading::kCut) {
    Refuse(dialog, name ? name : "", FormatDouble(f, low), FormatDouble(f, high), text);
  } else if (reading == Reading::kWhole) {
    if (v >= low && v <= high) {
      if (v != *value) {
        *value = v;
        changed = 1;
      }
    } else {
      const double bound = v < low ? low : high;
      const std::string message = std::string(name ? name : "") + " must be between " + FormatDouble(f, low) +
                                  " and " + FormatDouble(f, high) + ".\n\nUse " + FormatDouble(f, bound) + "?";
      if (AskBound(dialog, message, "Invalid Value: " + text) && bound != *value) {
        *value = bound;
        changed = 1;
      }
    }
  }
  ::SetWindowTextA(field, FormatFieldDouble(f, *value).c_str());
  return changed;
}

KELT_API int32_t HandleKillEditCASNo(CWnd* dialog, uint16_t controlId, const char* name, int32_t low, int32_t high,
                                     int32_t* value) {
  HWND field = Field(dialog, controlId);
  if (!field || !value) return 0;
  const std::string text = FieldText(field, kShortRoom);
  if (text.empty()) {
    // An emptied field means "no number"; only a real change is reported.
    const int32_t changed = *value != 0 ? 1 : 0;
    *value = 0;
    return changed;
  }
  int32_t changed = 0;
  long long v = 0;
  if (CasDigits(text, &v)) {
    if (v >= low && v <= high) {
      if (v != *value) {
        *value = static_cast<int32_t>(v);
        changed = 1;
      }
    } else {
      const long long bound = v < low ? low : high;
      const std::string message = std::string(name ? name : "") + " must be between " + CasText(low) + " and " +
                                  CasText(high) + ".\n\nUse " + CasText(bound) + "?";
      if (AskBound(dialog, message, "Invalid Value: " + text) && bound != *value) {
        *value = static_cast<int32_t>(bound);
        changed = 1;
      }
    }
  }
  ::SetWindowTextA(field, CasText(*value).c_str());
  return changed;
}

KELT_API int32_t HandleChangeEditShort(CWnd* dialog, uint16_t controlId, int16_t low, int16_t high) {
  return HandleChangeEditLong(dialog, controlId, low, high);
}

KELT_API int32_t HandleChangeEditLong(CWnd* dialog, uint16_t controlId, int32_t low, int32_t high) {
  HWND field = Field(dialog, controlId);
  long long v = 0;
  return field && LeadingInteger(FieldText(field, kShortRoom), &v) == Reading::kWhole && v >= low && v <= high ? 1 : 0;
}

KELT_API int32_t HandleChangeEditDWORD(CWnd* dialog, uint16_t controlId, uint32_t low, uint32_t high) {
  HWND field = Field(dialog, controlId);
  long long v = 0;
  return field && LeadingInteger(FieldText(field, kShortRoom), &v) == Reading::kWhole && v >= low && v <= high ? 1 : 0;
}

KELT_API int32_t HandleChangeEditDouble(CWnd* dialog, uint16_t controlId, double low, double high) {
  HWND field = Field(dialog, controlId);
  double v = 0;
  return field && LeadingDouble(FieldText(field, kShortRoom), &v) == Reading::kWhole && v >= low && v <= high ? 1 : 0;
}

KELT_API int32_t HandleChangeEditCASNo(CWnd* dialog, uint16_t controlId, int32_t low, int32_t high) {
  HWND field = Field(dialog, controlId);
  long long v = 0;
  return field && CasDigits(FieldText(field, kShortRoom), &v) && v >= low && v <= high ? 1 : 0;
}

KELT_API int32_t HandleChangeEditString(CWnd* dialog, uint16_t controlId, uint16_t maxLength, char* buffer) {
  HWND field = Field(dialog, controlId);
  if (!field || !buffer) return 0;
  std::string text = FieldText(field, kLongRoom);
  if (text.size() > maxLength) text.resize(maxLength);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return text.empty() ? 0 : 1;
}
