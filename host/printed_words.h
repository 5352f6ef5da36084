#pragma once
// The words of a printed PDF as a reader sees them: each page's words with
// their boxes, as pdftotext (poppler-utils, installed by scripts/setup.sh)
// lays them out. Two words whose boxes overlap print over each other and
// cannot both be read; the main job fails on such a page.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "win/win_kernel.h"
#include "win/win_paths.h"

namespace printed_words {

struct Word {
  double left = 0, top = 0, right = 0, bottom = 0;  // points, from the page's top left
  std::string text;
};

struct Page {
  std::vector<Word> words;
};

// pdftotext gives each word its font's whole cell: from the ascent above
// the baseline to the descent below it, 1.164 em for the DejaVu faces
// every text here is set in (0.928 em up, 0.236 em down). The top of that
// cell is room for accents: no ASCII glyph reaches past 0.800 em (the
// grave accent; "|" stops at 0.764, "l" and the brackets at 0.760), so the
// cell's top ninth holds no ink, and lines set an em apart, as a tight
// table or a two-line title is, would count as overlapping when they
// cannot touch. The check takes that band off the top of each box (of its
// narrow side, for words written upright).
constexpr double kEmptyCellTop = (0.928 - 0.800) / 1.164;

// What is left may overlap by a fraction of a point: two glyph boxes that
// merely touch share the rounding of their places (a printer dot is 0.12
// pt) and the side bearings of their outer glyphs. Half a point is less
// than any stroke of the 6-point and larger text printed here, so an
// overlap past it in both directions lies over ink.
constexpr double kTolerance = 0.5;

namespace detail {

inline double Attribute(const std::string& line, const char* name) {
  const std::string key = std::string(name) + "=\"";
  const size_t at = line.find(key);
  return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + key.size());
}

inline std::string Unescaped(const std::string& s) {
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    bool replaced = false;
    if (s[i] == '&')
      for (const auto& e : kEntities)
        if (s.compare(i, std::char_traits<char>::length(e.entity), e.entity) == 0) {
          out += e.c;
          i += std::char_traits<char>::length(e.entity) - 1;
          replaced = true;
          break;
        }
    if (!replaced) out += s[i];
  }
  return out;
}

inline std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace detail

// The pages of the XHTML that `pdftotext -bbox` writes.
inline std::vector<Page> Parse(const std::string& xhtml) {
  std::vector<Page> pages;
  size_t at = 0;
  while (at < xhtml.size()) {
    size_t end = xhtml.find('\n', at);
    if (end == std::string::npos) end = xhtml.size();
    const std::string line = xhtml.substr(at, end - at);
    at = end + 1;
    if (line.find("<page ") != std::string::npos) {
      pages.emplace_back();
    } else if (line.find("<word ") != std::string::npos && !pages.empty()) {
      const size_t open = line.find('>'), close = line.rfind("</word>");
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      Word w;
      w.left = detail::Attribute(line, "xMin");
      w.top = detail::Attribute(line, "yMin");
      w.right = detail::Attribute(line, "xMax");
      w.bottom = detail::Attribute(line, "yMax");
      w.text = detail::Unescaped(line.substr(open + 1, close - open - 1));
      pages.back().words.push_back(w);
    }
  }
  return pages;
}

// Reads the words of the PDF at a workstation path; false with the reason
// when pdftotext cannot read it. Its words come through a pipe: nothing is
// written at a name of the workstation's, where whatever lies there would
// be written through.
inline bool Read(const std::string& pdf, std::vector<Page>* pages, std::string* why) {
  const std::string command = "pdftotext -bbox " + detail::Quoted(win::paths::ToHost(pdf)) + " - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string xhtml;
  bool read = pipe != nullptr;
  for (char buf[1 << 16]; read;) {
    const size_t n = std::fread(buf, 1, sizeof buf, pipe);
    xhtml.append(buf, n);
    if (n < sizeof buf) {
      read = !std::ferror(pipe);
      break;
    }
  }
  if (!pipe || pclose(pipe) != 0 || !read) {
    *why = "pdftotext cannot read it (poppler-utils is installed by scripts/setup.sh)";
    return false;
  }
  *pages = Parse(xhtml);
  if (pages->empty()) {
    *why = "pdftotext found no page in it";
    return false;
  }
  return true;
}

// The part of a word's box that may hold ink (see kEmptyCellTop).
inline Word InkBox(const Word& w) {
  Word ink = w;
  ink.top += kEmptyCellTop * std::min(w.right - w.left, w.bottom - w.top);
  return ink;
}

// Whether two words print over each other: their ink boxes share more
// than the tolerance in both directions.
inline bool Overlap(const Word& a, const Word& b, double tolerance = kTolerance) {
  const Word p = InkBox(a), q = InkBox(b);
  const double across = std::min(p.right, q.right) - std::max(p.left, q.left);
  const double down = std::min(p.bottom, q.bottom) - std::max(p.top, q.top);
  return across > tolerance && down > tolerance;
}

// A run of underscores is a rule drawn under a heading by writing over it,
// as the configurable report tables underline theirs; it is no word.
inline bool IsRule(const Word& w) { return !w.text.empty() && w.text.find_first_not_of('_') == std::string::npos; }

struct Clash {
  int page = 0;  // 1-based
  Word a, b;
};

// Every pair of words of a page that overlap, page by page.
inline std::vector<Clash> Clashes(const std::vector<Page>& pages, double tolerance = kTolerance) {
  std::vector<Clash> out;
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::vector<Word>& w = pages[p].words;
    for (size_t i = 0; i < w.size(); ++i)
      for (size_t j = i + 1; j < w.size(); ++j)
        if (!IsRule(w[i]) && !IsRule(w[j]) && Overlap(w[i], w[j], tolerance)) out.push_back({int(p + 1), w[i], w[j]});
  }
  return out;
}

}  // namespace printed_words
