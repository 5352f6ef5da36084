#pragma once
// What the main job's report pages must say, read from the texts stored on
// each page: a page that contradicts itself (a duplicate of a found
// compound under the unidentified peaks, a failed criterion under a passed
// status, an average over rows of different units) fails the job with the
// reason, as a chemist reading it before signing would refuse it.
#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "reportpages/msr_functions.h"
#include "reportpages/reports_file.h"
#include "win/win_metafile.h"
#include "win/win_paths.h"
#include "win/win_stdio.h"

namespace page_checks {

// One line of a page: its texts left to right.
struct Line {
  int y = 0;
  std::vector<std::string> cells;
  std::string Joined() const {
    std::string s;
    for (const std::string& c : cells) s += (s.empty() ? "" : " ") + c;
    return s;
  }
  bool Has(const std::string& cell) const { return std::find(cells.begin(), cells.end(), cell) != cells.end(); }
};

struct Placed {
  int x, y;
  std::string text;
};

inline int CALLBACK CollectText(HDC, HANDLETABLE*, const ENHMETARECORD* r, int, LPARAM data) {
  auto* out = reinterpret_cast<std::vector<Placed>*>(data);
  if (r->iType == EMR_EXTTEXTOUTW) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(r);
    const auto* chars = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(r) + t->emrtext.offString);
    std::string s;
    for (DWORD i = 0; i < t->emrtext.nChars; ++i) s += char(chars[i] < 256 ? chars[i] : '?');
    out->push_back({int(t->emrtext.ptlReference.x), int(t->emrtext.ptlReference.y), s});
  } else if (r->iType == EMR_EXTTEXTOUTA) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(r);
    out->push_back({int(t->emrtext.ptlReference.x), int(t->emrtext.ptlReference.y),
                    std::string(reinterpret_cast<const char*>(r) + t->emrtext.offString, t->emrtext.nChars)});
  }
  return 1;
}

inline std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The texts of every stored page of a reports file, page by page, in the
// order they were written.
inline std::vector<std::vector<Placed>> PageTexts(const char* reports) {
  std::vector<std::vector<Placed>> pages;
  CRptsFileHandler file(reports, nullptr);
  const int32_t count = MSR_GetPageCount(reports);
  for (int32_t i = 0; i < count; ++i) {
    RptsPageRecord r{};
    uint32_t size = 0;
    void* bits = file.GetPage(i, &r, &size);
    std::vector<Placed> texts;
    if (bits) {
      if (HENHMETAFILE emf = SetEnhMetaFileBits(size, static_cast<const BYTE*>(bits))) {
        EnumEnhMetaFile(nullptr, emf, CollectText, &texts, nullptr);
        DeleteEnhMetaFile(emf);
      }
      FreeBlock(bits);
    }
    pages.push_back(std::move(texts));
  }
  return pages;
}

// Whether the pages of a reports file from page `from` on were all read
// and none ends a report that stopped on an error.
inline bool PagesEndWell(const char* reports, int32_t from) {
  CRptsFileHandler file(reports, nullptr);
  const int32_t count = MSR_GetPageCount(reports);
  if (count < 0) return false;
  for (int32_t i = std::max<int32_t>(from, 0); i < count; ++i) {
    RptsPageRecord r{};
    uint32_t size = 0;
    void* bits = file.GetPage(i, &r, &size);
    if (!bits) return false;
    std::vector<Placed> texts;
    HENHMETAFILE emf = SetEnhMetaFileBits(size, static_cast<const BYTE*>(bits));
    FreeBlock(bits);
    if (!emf) return false;
    EnumEnhMetaFile(nullptr, emf, CollectText, &texts, nullptr);
    DeleteEnhMetaFile(emf);
    for (const Placed& t : texts)
      if (t.text.find("REPORT TERMINATED") != std::string::npos) return false;
  }
  return true;
}

// The lines of every stored page of a reports file, page by page; texts
// whose reference points lie within a few units of each other vertically
// share a line.
inline std::vector<std::vector<Line>> Pages(const char* reports) {
  std::vector<std::vector<Line>> pages;
  for (std::vector<Placed>& texts : PageTexts(reports)) {
    std::stable_sort(texts.begin(), texts.end(), [](const Placed& a, const Placed& b) { return a.y < b.y; });
    std::vector<Line> lines;
    std::vector<std::vector<Placed>> rows;
    for (const Placed& t : texts) {
      if (rows.empty() || t.y - rows.back().front().y > 40) rows.emplace_back();
      rows.back().push_back(t);
    }
    for (auto& row : rows) {
      std::stable_sort(row.begin(), row.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
      Line l;
      l.y = row.front().y;
      for (const Placed& t : row)
        if (!Trim(t.text).empty()) l.cells.push_back(Trim(t.text));
      if (!l.cells.empty()) lines.push_back(l);
    }
    pages.push_back(lines);
  }
  return pages;
}

inline bool Fail(const char* reports, int page, const std::string& why) {
  std::fprintf(stderr, "kelt_host: %s page %d: %s\n", reports, page, why.c_str());
  return false;
}

// The first number in a cell ("5", "20.00 ng"), or -1.
inline double Number(const std::string& cell) {
  const size_t at = cell.find_first_of("0123456789");
  if (at == std::string::npos) return -1;
  std::string digits;
  for (size_t i = at; i < cell.size() && (std::isdigit(static_cast<unsigned char>(cell[i])) || cell[i] == '.' ||
                                          cell[i] == ','); ++i)
    if (cell[i] != ',') digits += cell[i];
  return std::atof(digits.c_str());
}

// A sample report: no duplicate of a found compound under the unidentified
// peaks, as many library-identified rows as its headers count, and no
// table of chosen columns ("Cmpd. Number", "Peak Number") whose amounts go
// without their units.
inline bool SampleReport(const char* reports) {
  const auto pages = Pages(reports);
  if (pages.empty()) return Fail(reports, 0, "no page");
  int counted = 0, listed = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    for (const Line& l : pages[p]) {
      if (l.Has("Number") && l.Has("Amount/RF") && !l.Has("Units"))
        return Fail(reports, int(p + 1), "amounts without their units: " + l.Joined());
      for (size_t c = 0; c + 1 < l.cells.size(); ++c)
        if (l.cells[c] == "TIC Peaks:") counted += int(Number(l.cells[c + 1]));
      listed += l.Has("TIC") ? 1 : 0;
      if (l.Has("Dup.") || l.Has("Duplicate"))
        return Fail(reports, int(p + 1), "a duplicate of a found compound is listed: " + l.Joined());
    }
  }
  // Each report of the file counts its library-identified peaks in its
  // header and lists each once.
  if (counted != listed)
    return Fail(reports, 1, std::to_string(listed) + " library-identified rows under headers counting " +
                                std::to_string(counted));
  return true;
}

// A criteria page: no failed criterion under a final status that passes.
inline bool CriteriaPages(const char* reports) {
  const auto pages = Pages(reports);
  if (pages.empty()) return Fail(reports, 0, "no page");
  for (size_t p = 0; p < pages.size(); ++p) {
    bool failed = false;
    std::string failedRow;
    for (const Line& l : pages[p]) {
      if (l.cells.empty()) continue;
      if (l.cells.front() == "Status" && l.cells.size() >= 2 && l.cells.back() == "Pass" && failed)
        return Fail(reports, int(p + 1), "\"Status Pass\" under a failed row: " + failedRow);
      if (l.cells.front() != "Parameter" && l.cells.back() == "Fail") {
        failed = true;
        failedRow = l.Joined();
      }
      if (l.Has("Number: -1") || l.Joined().find("Number: -") != std::string::npos)
        return Fail(reports, int(p + 1), "a negative number: " + l.Joined());
    }
  }
  return true;
}

// Pages of peaks outside the method: each names its peak and its hits.
inline bool PeakPages(const char* reports, const std::vector<std::string>& methodCompounds) {
  const auto pages = Pages(reports);
  if (pages.empty()) return Fail(reports, 0, "no page");
  for (size_t p = 0; p < pages.size(); ++p) {
    bool named = false, hits = false;
    for (const Line& l : pages[p]) {
      const std::string s = l.Joined();
      if (l.cells.size() >= 2 && l.cells[0] == "Peak Name") {
        named = true;
        for (const std::string& m : methodCompounds)
          if (l.cells[1] == m) return Fail(reports, int(p + 1), "a method compound reported as unidentified: " + s);
      }
      if (s.find("2nd Match Name") != std::string::npos && l.cells.size() >= 2) hits = true;
      // "1st Match Library" alone: a hit that names no library.
      if (!l.cells.empty() && l.cells[0].size() > 14 &&
          l.cells[0].compare(l.cells[0].size() - 14, 14, " Match Library") == 0 && l.cells.size() < 2)
        return Fail(reports, int(p + 1), "a library hit without its library: " + s);
      if (l.Has("Duplicate")) return Fail(reports, int(p + 1), "a duplicate peak: " + s);
    }
    if (!named || !hits) return Fail(reports, int(p + 1), "the peak or its hits are not named");
  }
  return true;
}

// A summary: the statistics of a group average rows of one unit only, and
// no peak named by library search ("TIC") bears a method compound's name,
// which would read as one more compound of the method.
inline bool Summary(const char* reports) {
  const auto pages = Pages(reports);
  if (pages.empty()) return Fail(reports, 0, "no page");
  std::vector<std::string> methodNames, searchedNames;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<std::string> units;
    std::string group;
    for (const Line& l : pages[p]) {
      const std::string s = l.Joined();
      if (!l.cells.empty() && l.cells.front().rfind("Compound ", 0) == 0 &&
          l.cells.front().find(":  ") != std::string::npos)
        group = l.cells.front().substr(l.cells.front().find(":  ") + 3);
      if (l.Has("ID") || l.Has("Miss") || l.Has("Fail")) methodNames.push_back(group);
      if (l.Has("TIC")) searchedNames.push_back(group);
      if (!l.cells.empty() && l.cells.front() == "The system cannot find the file specified.")
        return Fail(reports, int(p + 1), "an error without its file: " + s);
      if (s.find("Compound ") == 0 || l.Has("Line#")) units.clear();
      // Result cells end in their units: "20.00 ng", "0.00 RRF".
      for (const std::string& c : l.cells) {
        const size_t blank = c.rfind(' ');
        if (blank == std::string::npos || Number(c) < 0) continue;
        const std::string unit = c.substr(blank + 1);
        if (unit == "ng" || unit == "RRF" || unit == "RF" || unit == "Counts") {
          if (l.cells.front() == "Average:") {
            for (const std::string& u : units)
              if (u != unit) return Fail(reports, int(p + 1), "an average over " + u + " and " + unit + ": " + s);
          } else {
            units.push_back(unit);
          }
        }
      }
    }
  }
  for (const std::string& searched : searchedNames)
    for (const std::string& method : methodNames)
      if (!method.empty() && searched != method && searched.find(method) != std::string::npos)
        return Fail(reports, 1, "the peak named by library search \"" + searched + "\" bears the method's \"" +
                                    method + "\"");
  return true;
}

// Difference spectra on compound pages: under each "... minus" title, at
// the same place a line down, the title of what was subtracted ("Ref ..."
// or "Match n ...").
inline bool DifferenceTitles(const char* reports) {
  const auto pages = PageTexts(reports);
  for (size_t p = 0; p < pages.size(); ++p) {
    for (const Placed& t : pages[p]) {
      const std::string title = Trim(t.text);
      if (title.size() < 6 || title.compare(title.size() - 6, 6, " minus") != 0) continue;
      const Placed* below = nullptr;
      for (const Placed& u : pages[p])
        if (u.x == t.x && u.y > t.y && (!below || u.y < below->y)) below = &u;
      if (!below || (below->text.rfind("Ref ", 0) != 0 && below->text.rfind("Match ", 0) != 0))
        return Fail(reports, int(p + 1), "a difference spectrum that does not say what was subtracted: " + title);
    }
  }
  return true;
}

// A report's tab-separated text: every library match that gives an entry
// number names its library, and every one that gives its result its type. A header row opens with "Peaks: n(", which its
// rows do not have.
inline bool LibraryMatches(const char* textFile) {
  // Read through the workstation's own file calls, as any of its names.
  std::string text;
  std::FILE* in = win::crt::OpenStream(textFile, "rb");
  if (!in) return Fail(textFile, 0, "cannot be read");
  for (char block[1 << 16];;) {
    const size_t n = std::fread(block, 1, sizeof block, in);
    text.append(block, n);
    if (n < sizeof block) break;
  }
  const bool whole = !std::ferror(in);
  std::fclose(in);
  if (!whole) return Fail(textFile, 0, "cannot be read");
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      cells.push_back(line.substr(at, tab - at));
    cells.push_back(line.substr(at));
    return cells;
  };
  size_t library = 0, entry = 0;  // row columns; 0: no match columns
  std::vector<size_t> types;      // row columns of each match's "Type"
  int row = 0;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    ++row;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> cells = split(line);
    if (line.rfind("Peaks:", 0) == 0) {
      library = entry = 0;
      types.clear();
      for (size_t c = 1; c < cells.size(); ++c) {
        if (cells[c] == "Library") library = c - 1;
        if (cells[c] == "Entry #") entry = c - 1;
        if (cells[c] == "Type" && c >= 3 && cells[c - 1] == "Result" && cells[c - 2] == "Match") types.push_back(c - 1);
      }
      continue;
    }
    // A match line that gives its number and result says what search it is.
    for (size_t t : types)
      if (cells.size() > t && !Trim(cells[t - 2]).empty() && !Trim(cells[t - 1]).empty() && Trim(cells[t]).empty())
        return Fail(textFile, 0, "line " + std::to_string(row) + ": a library match without its type: " + line);
    if (!library || !entry || cells.size() <= std::max(library, entry)) continue;
    if (!Trim(cells[entry]).empty() && Trim(cells[library]).empty())
      return Fail(textFile, 0, "line " + std::to_string(row) + ": a library match without its library: " + line);
  }
  return true;
}

// Compound pages whose definition asks for the segment line: each page's
// last text line describes the MS segment of its compound.
inline bool SegmentLines(const char* reports) {
  const auto pages = Pages(reports);
  if (pages.empty()) return Fail(reports, 0, "no page");
  for (size_t p = 0; p < pages.size(); ++p) {
    if (pages[p].empty() || pages[p].back().cells.empty() || pages[p].back().cells.front().rfind("Segment ", 0) != 0)
      return Fail(reports, int(p + 1), "no line of the compound's MS segment at the foot of the page");
  }
  return true;
}

// A report whose pages are numbered with their count: page n says
// "Page n of N" with N the file's own count of pages.
inline bool NumberedOfCount(const char* reports) {
  const auto pages = Pages(reports);
  if (pages.empty()) return Fail(reports, 0, "no page");
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::string want = "Page " + std::to_string(p + 1) + " of " + std::to_string(pages.size());
    bool found = false;
    for (const Line& l : pages[p]) found = found || l.Joined().find(want) != std::string::npos;
    if (!found) return Fail(reports, int(p + 1), "no \"" + want + "\"");
  }
  return true;
}

// A page of spectra drawn one above the other: every m/z axis on it shows
// the same ticks at the same places.
inline bool SharedAxes(const char* reports, int page) {
  const auto pages = Pages(reports);
  if (page >= int(pages.size())) return Fail(reports, page + 1, "no such page");
  std::vector<std::string> axes;
  for (const Line& l : pages[size_t(page)]) {
    std::string ticks;
    int count = 0;
    for (const std::string& c : l.cells)
      if (!c.empty() && c.find_first_not_of("0123456789") == std::string::npos) {
        ticks += c + " ";
        ++count;
      }
    if (count >= 3) axes.push_back(ticks);
  }
  if (axes.size() < 2) return Fail(reports, page + 1, "fewer than two m/z axes");
  for (const std::string& a : axes)
    if (a != axes.front()) return Fail(reports, page + 1, "m/z axes " + axes.front() + "and " + a + "differ");
  return true;
}

}  // namespace page_checks
