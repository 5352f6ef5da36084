#pragma once
// Test support: numbers of pages and exports read back by the rules of the
// locale they were written under, as a spreadsheet of that locale reads
// them, and the library started again in a locale.
//
// en-US: "1,234.5" (list separator ","); de-DE: "1.234,5" (list separator
// ";"). A text is a number by those rules only when its grouping is whole
// (groups of three after a first of one to three digits, no group after a
// leading 0): "0.701" is no number under de-DE, and "5.016" is 5016.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/library_state.h"
#include "win/win_paths.h"

namespace locale_numbers {

struct Form {
  std::string name;
  char decimal, group, list;
};

inline Form Of(const std::string& locale) {
  if (locale == "de-DE") return {locale, ',', '.', ';'};
  return {locale, '.', ',', ','};
}

// Starts the library again with the locale (its number format is read at
// start-up), in the current workstation root.
inline void StartLibraryIn(const std::string& locale) {
  const std::string ini = win::paths::ToHost("C:\\WINDOWS\\locale.ini");
  std::ofstream(ini, std::ios::binary) << "[Locale]\r\nName=" << locale << "\r\n";
  kelt::lib::ProcessDetach();
  kelt::lib::ProcessAttach();
}

// A fixture of Base run in the locale its parameter names ("en-US",
// "de-DE"), the library started again in it; en-US comes back at the end,
// after CloseWindows.
template <class Base>
class InLocale : public Base, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    Base::SetUp();
    StartLibraryIn(this->GetParam());
    form_ = Of(this->GetParam());
  }
  void TearDown() override {
    CloseWindows();
    StartLibraryIn("en-US");
    Base::TearDown();
  }
  // The windows of the library's classes go before it starts again.
  virtual void CloseWindows() {}
  Form form_;
};

inline std::string Trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return std::string(s.substr(a, b - a));
}

// A short date ("12/31/2026", "31.12.2026"): no number.
inline bool IsDate(const std::string& t) {
  int parts = 1, digits = 0;
  char mark = 0;
  for (char c : t) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if ((c == '/' || c == '.' || c == '-') && (mark == 0 || mark == c)) {
      mark = c;
      ++parts;
    } else {
      return false;
    }
  }
  return parts == 3 && t.size() >= 8 && !std::isdigit(static_cast<unsigned char>(t[t.size() - 5])) && digits >= 6;
}

// Whether a text could be meant as a number: digits, either locale's
// separators, a leading sign, an exponent, a percent sign; one digit at
// least, no blank inside (a list of masses is no number), no date.
inline bool LooksNumeric(std::string_view raw) {
  const std::string text = Trimmed(raw);
  bool digit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
    } else if (c == 'e' || c == 'E') {
      if (i == 0 || i + 1 >= text.size() || (text[i + 1] != '+' && text[i + 1] != '-')) return false;
    } else if (c == '-' || c == '+') {
      if (i != 0 && text[i - 1] != 'e' && text[i - 1] != 'E') return false;
    } else if (!(c == '.' || c == ',' || (c == '%' && i + 1 == text.size()))) {
      return false;
    }
  }
  // "3." numbers a row: no number either.
  return digit && !IsDate(text) && text.back() != '.' && text.back() != ',';
}

// The value of a number text by the locale's rules; none when the text is
// no well-formed number of that locale. A trailing "%" is allowed.
inline std::optional<double> Read(std::string_view raw, const Form& f) {
  std::string t = Trimmed(raw);
  if (!t.empty() && t.back() == '%') t = Trimmed(std::string_view(t).substr(0, t.size() - 1));
  size_t i = 0;
  std::string plain;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) plain += t[i++];
  // The integer part, grouped or not.
  std::vector<std::string> groups(1);
  for (; i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == f.group); ++i) {
    if (t[i] == f.group)
      groups.emplace_back();
    else
      groups.back() += t[i];
  }
  if (groups.front().empty()) return std::nullopt;
  if (groups.size() > 1) {
    if (groups.front().size() > 3 || groups.front() == "0" || groups.front()[0] == '0') return std::nullopt;
    for (size_t g = 1; g < groups.size(); ++g)
      if (groups[g].size() != 3) return std::nullopt;
  }
  for (const std::string& g : groups) plain += g;
  if (i < t.size() && t[i] == f.decimal) {
    plain += '.';
    ++i;
    const size_t from = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) plain += t[i++];
    if (i == from) return std::nullopt;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    const size_t from = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) plain += t[i++];
    if (i == from) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  return std::strtod(plain.c_str(), nullptr);
}

// Half a unit of the last digit the text shows (its precision).
inline double HalfUnit(std::string_view raw, const Form& f) {
  const std::string t = Trimmed(raw);
  const size_t e = t.find_first_of("eE");
  const std::string mantissa = t.substr(0, e);
  const size_t dot = mantissa.find(f.decimal);
  size_t decimals = 0;
  if (dot != std::string::npos)
    while (dot + 1 + decimals < mantissa.size() && std::isdigit(static_cast<unsigned char>(mantissa[dot + 1 + decimals])))
      ++decimals;
  const int exponent = e == std::string::npos ? 0 : std::atoi(t.c_str() + e + 1);
  return 0.5 * std::pow(10.0, exponent - int(decimals)) * 1.0001;
}

// The text, read by the locale's rules, shows the value to its precision.
inline ::testing::AssertionResult Shows(std::string_view text, double value, const Form& f) {
  const std::optional<double> read = Read(text, f);
  if (!read)
    return ::testing::AssertionFailure() << "\"" << text << "\" is no " << f.name << " number (for " << value << ")";
  if (std::fabs(*read - value) <= HalfUnit(text, f)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" reads as " << *read << " under " << f.name
                                       << ", stored " << value;
}

// The fields of a separated line: quoted fields have their quotes taken
// off (doubled quotes inside made single), blanks around fields trimmed.
inline std::vector<std::string> SplitFields(const std::string& line, char separator) {
  std::vector<std::string> out;
  std::string field;
  bool quoted = false, inQuotes = false;
  for (size_t i = 0; i <= line.size(); ++i) {
    const char c = i < line.size() ? line[i] : separator;
    if (inQuotes) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        inQuotes = false;
      } else {
        field += c;
      }
    } else if (c == '"' && Trimmed(field).empty()) {
      inQuotes = quoted = true;
      field.clear();
    } else if (c == separator) {
      out.push_back(quoted ? field : Trimmed(field));
      field.clear();
      quoted = false;
    } else {
      field += c;
    }
  }
  // A line ending with its separator has no field after it.
  if (!line.empty() && line.back() == separator && !out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Every field that could be meant as a number is one of the locale; the
// failures name the line.
inline ::testing::AssertionResult EveryNumberReads(const std::vector<std::string>& fields, const Form& f) {
  for (const std::string& field : fields)
    if (LooksNumeric(field) && !Read(field, f))
      return ::testing::AssertionFailure() << "\"" << field << "\" is no " << f.name << " number";
  return ::testing::AssertionSuccess();
}

}  // namespace locale_numbers
