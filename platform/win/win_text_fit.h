#pragma once
// One rule for fitting a text into a column of a page: it goes in whole
// when it fits, else it is wrapped onto further lines of the same column,
// never cut to a shorter text that would read as another name or number.
#include <string>
#include <string_view>
#include <vector>

namespace win::text {

// The lines of text in a column of width characters: each line ends at
// the last blank that keeps it within the width (the blank dropped), a
// word longer than the width is broken at the width. Always at least one
// line; a width below 1 counts as 1.
inline std::vector<std::string> WrapToWidth(std::string_view text, size_t width) {
  if (width < 1) width = 1;
  std::vector<std::string> lines;
  while (text.size() > width) {
    size_t cut = text.rfind(' ', width);
    size_t next = cut + 1;
    if (cut == std::string_view::npos || cut == 0) {
      cut = width;
      next = width;
    }
    std::string_view head = text.substr(0, cut);
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    lines.emplace_back(head);
    text.remove_prefix(next);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  if (!text.empty() || lines.empty()) lines.emplace_back(text);
  return lines;
}

// The text in width characters on one line: whole when it fits, else
// visibly shortened, its end replaced by "...", so that what is left
// never reads as a whole shorter name.
inline std::string Shortened(std::string_view text, size_t width) {
  if (text.size() <= width) return std::string(text);
  if (width <= 3) return std::string(width, '.');
  std::string_view head = text.substr(0, width - 3);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  return std::string(head) + "...";
}

}  // namespace win::text
