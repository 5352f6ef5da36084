#pragma once
// Whether a printed text holds a C runtime's word for a value that is not a
// number ("nan", "inf", "-nan(ind)", "infinity"), as a token of its own, so
// that words such as "Information" do not count.
#include <regex>
#include <string>

namespace testing_support {

inline bool HoldsNotANumberWord(const std::string& text) {
  static const std::regex word(R"((^|[^A-Za-z])[-+]?(nan|inf|infinity)([^A-Za-z]|$))", std::regex::icase);
  return std::regex_search(text, word);
}

}  // namespace testing_support
