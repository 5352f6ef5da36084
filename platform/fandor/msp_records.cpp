// Records of MSP text, one set of rules for every reader.
#include "fandor/msp_records.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "win/win_hand_edited.h"
#include "win/win_host_text.h"

namespace fandor::msp {

namespace {

constexpr double kMostMass = 65535;

// The line from `at`: its end, and where the next one starts.
size_t LineEnd(const std::string& text, size_t at, size_t* next) {
  size_t end = at;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
    *next = end + 2;
  else
    *next = end + 1;
  return end;
}

// The key of a "Key: value" line in lower case, or "" without a colon.
std::string KeyOf(const std::string& line, size_t* colon) {
  *colon = line.find(':');
  return *colon == std::string::npos ? std::string() : Lower(Trim(line.substr(0, *colon)));
}

bool StartsWithDigit(const std::string& line) {
  return !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
}

const char* const kKeys[] = {"name", "formula", "mw", "cas#", "casno", "cas", "comment", "comments", "num peaks",
                             "nist#", "db#", "contributor", "other dbs", "synon", "replicate", "mw estimate",
                             "cl br estimate", "warning", "error", "scan function", "import date", "data file",
                             "scan functions", "ion time", "max ric", "retention time", "scan range", "time range",
                             "baseline correction", "cid", "mass range", "bond", "ring", "atom"};

bool IsKey(const std::string& key) {
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// Reads one record from `at` (its "Name:" line, or lines without one up to
// the next blank or "Name:" line); *stop and *stopLine tell where the next
// one may begin.
Record Scan(const std::string& text, size_t at, size_t lineNumber, size_t* stop, size_t* stopLine) {
  Record r;
  bool first = true, inPeaks = false;
  size_t pos = at;
  while (pos < text.size()) {
    size_t next = 0;
    const size_t end = LineEnd(text, pos, &next);
    const std::string raw = text.substr(pos, end - pos);
    const std::string line = Trim(raw);
    size_t colon = 0;
    const bool nameLine = KeyOf(line, &colon) == "name";
    if (line.empty()) {
      if (first) {  // blank lines before a record
        pos = next, ++lineNumber;
        continue;
      }
      if (inPeaks || r.name.empty()) {
        pos = next, ++lineNumber;
        break;
      }
      pos = next, ++lineNumber;
      continue;
    }
    if (first) {
      first = false;
      size_t lead = 0;
      while (lead < raw.size() && std::isspace(static_cast<unsigned char>(raw[lead]))) ++lead;
      r.offset = pos + lead;
      r.line = lineNumber;
      pos = next, ++lineNumber;
      r.named = nameLine;
      if (nameLine) {
        r.name = Trim(line.substr(colon + 1));
        if (r.name.empty()) r.fault = "no name";
      } else {
        r.fault = "no Name line";
      }
      continue;
    }
    if (nameLine) break;
    pos = next, ++lineNumber;
    if (inPeaks || StartsWithDigit(line)) {
      std::string why;
      if (!ParsePeaks(line, &r.peaks, &why) && r.fault.empty()) r.fault = why;
      inPeaks = true;
      continue;
    }
    if (colon == std::string::npos) continue;  // a line without a key says nothing
    for (auto& item : Items(line)) {
      if (item.first == "num peaks") inPeaks = true;
      else r.items.push_back(std::move(item));
    }
  }
  *stop = pos;
  *stopLine = lineNumber;
  return r;
}

bool StartsWithNameKey(const std::string& text, size_t at) {
  static const char kName[] = "name";
  size_t i = 0;
  for (; i < 4; ++i)
    if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) != kName[i]) return false;
  while (at + i < text.size() && (text[at + i] == ' ' || text[at + i] == '\t')) ++i;
  return at + i < text.size() && text[at + i] == ':';
}

}  // namespace

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t TextStart(const std::string& text) { return win::edited::MarkLength(text); }

bool IsNameLineAt(const std::string& text, size_t at) { return StartsWithNameKey(text, at); }

namespace {

// A record's texts in the code page: read from UTF-8 where the text has a
// UTF-8 mark or the record's bytes beyond ASCII are all UTF-8 sequences.
void TakeText(const std::string& text, size_t stop, bool marked, Record* r) {
  if (r->line == 0) return;
  const std::string_view bytes = std::string_view(text).substr(r->offset, stop > r->offset ? stop - r->offset : 0);
  if (!marked && !win::edited::IsUtf8Text(bytes)) return;
  r->name = win::paths::WorkstationText(r->name);
  for (auto& item : r->items) item.second = win::paths::WorkstationText(item.second);
}

}  // namespace

Record ReadRecord(const std::string& text, size_t at, size_t firstLine) {
  size_t stop = 0, stopLine = 0;
  if (at == 0) at = TextStart(text);
  Record r = Scan(text, at, firstLine, &stop, &stopLine);
  TakeText(text, stop, TextStart(text) > 0, &r);
  if (r.line == 0 && r.fault.empty()) r.fault = "no Name line";
  return r;
}

std::vector<Record> ReadRecords(const std::string& text) {
  std::vector<Record> out;
  const bool marked = TextStart(text) > 0;
  size_t at = TextStart(text), line = 1;
  while (at < text.size()) {
    size_t stop = 0, stopLine = 0;
    Record r = Scan(text, at, line, &stop, &stopLine);
    TakeText(text, stop, marked, &r);
    if (r.line != 0) out.push_back(std::move(r));
    if (stop <= at) break;  // nothing more was read
    at = stop;
    line = stopLine;
  }
  return out;
}

std::vector<size_t> RecordOffsets(const std::string& text) {
  std::vector<size_t> out;
  for (const Record& r : ReadRecords(text))
    if (r.named) out.push_back(r.offset);
  return out;
}

namespace {

// Whether a known key follows a ";" at semi ("; mw: 300").
bool KeyFollows(const std::string& line, size_t semi) {
  const size_t next = line.find(':', semi);
  return next != std::string::npos && IsKey(Lower(Trim(line.substr(semi + 1, next - semi - 1))));
}

// A value written in quotes (a quote in it doubled) that ends its line or
// stands before "; <key>:": its text, and where the next item begins.
bool QuotedValue(const std::string& line, size_t from, std::string* value, size_t* next) {
  size_t p = from;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  if (p >= line.size() || line[p] != '"') return false;
  std::string text;
  for (++p; p < line.size(); ++p) {
    if (line[p] != '"') {
      text += line[p];
      continue;
    }
    if (p + 1 < line.size() && line[p + 1] == '"') {
      text += '"';
      ++p;
      continue;
    }
    size_t after = p + 1;
    while (after < line.size() && (line[after] == ' ' || line[after] == '\t')) ++after;
    if (after == line.size()) *next = line.size();
    else if (line[after] == ';' && KeyFollows(line, after)) *next = after + 1;
    else return false;
    *value = std::move(text);
    return true;
  }
  return false;
}

// Whether a value would not come back whole unquoted: the writer quotes
// exactly these, and the reader takes quotes off only these, so another
// program's quoted value ("SMILES=CCO") reads as it always did.
bool NeedsQuotes(const std::string& value) {
  if (!value.empty() && value[0] == '"') return true;
  const auto items = Items("comment: " + value);
  return items.size() != 1 || items[0].second != value;
}

}  // namespace

std::string ItemLine(const std::string& key, const std::string& value) {
  const std::string plain = key + ": " + value;
  if (!NeedsQuotes(value)) return plain;
  std::string quoted = key + ": \"";
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::vector<std::pair<std::string, std::string>> Items(const std::string& line) {
  std::vector<std::pair<std::string, std::string>> items;
  size_t start = 0;
  while (start < line.size()) {
    const size_t colon = line.find(':', start);
    if (colon == std::string::npos) break;
    std::string key = Lower(Trim(line.substr(start, colon - start)));
    std::string quoted;
    size_t after = 0;
    if (QuotedValue(line, colon + 1, &quoted, &after) && NeedsQuotes(quoted)) {
      items.emplace_back(std::move(key), std::move(quoted));
      start = after;
      continue;
    }
    size_t end = line.size(), from = colon + 1;
    while (true) {
      const size_t semi = line.find(';', from);
      if (semi == std::string::npos) break;
      if (KeyFollows(line, semi)) {
        end = semi;
        break;
      }
      from = semi + 1;
    }
    items.emplace_back(std::move(key), Trim(line.substr(colon + 1, end - colon - 1)));
    start = end + 1;
  }
  return items;
}

bool ParsePeaks(const std::string& line, std::vector<std::pair<double, double>>* peaks, std::string* why) {
  std::string clean;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted, c = ' ';
    else if (quoted || c == ';' || c == ',' || c == '\t' || c == ':' || c == '(' || c == ')') c = ' ';
    clean += c;
  }
  const char* p = clean.c_str();
  while (true) {
    while (*p == ' ') ++p;
    if (!*p) return true;
    char* end = nullptr;
    const double m = std::strtod(p, &end);
    if (end == p) {
      *why = "a malformed peak";
      return false;
    }
    p = end;
    while (*p == ' ') ++p;
    const double v = std::strtod(p, &end);
    if (end == p) {
      *why = "a mass without its intensity";
      return false;
    }
    p = end;
    if (!std::isfinite(m) || m <= 0 || m > kMostMass) {
      *why = "a mass out of range";
      return false;
    }
    if (!std::isfinite(v) || v < 0) {
      *why = "an intensity out of range";
      return false;
    }
    peaks->emplace_back(m, v);
  }
}

}  // namespace fandor::msp
