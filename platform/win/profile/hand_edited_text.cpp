// The one reader and writer of files a user edits by hand.
#include <cstring>

#include "win_hand_edited.h"
#include "win_host_text.h"

namespace win::edited {
namespace {

// The UTF-8 byte-order mark: Decode gives Form::Utf8Mark to a file that starts with it, and Encode
// writes it back.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

bool Utf16Form(Form f) { return f == Form::Utf16LE || f == Form::Utf16BE; }
bool Utf8Form(Form f) { return f == Form::Utf8Mark || f == Form::Utf8; }

bool Ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Reads one 16-bit unit at byte i in the given order, e.g. bytes 0x41 0x00 little-endian give
// 0x0041; i + 1 must lie within b.
char16_t UnitAt(std::string_view b, size_t i, bool le) {
  const auto lo = static_cast<unsigned char>(b[le ? i : i + 1]);
  const auto hi = static_cast<unsigned char>(b[le ? i + 1 : i]);
  return static_cast<char16_t>(lo | (hi << 8));
}

void PutUnit(std::string& out, char16_t u, bool le) {
  const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
  if (le) {
    out += lo;
    out += hi;
  } else {
    out += hi;
    out += lo;
  }
}

using win::paths::AppendUtf8;

// UTF-16 bytes (whole units) as code-page text: a character the code page
// lacks, or half a surrogate pair, reads as '?'.
std::string CodePageText(std::string_view raw, bool le) {
  std::string utf8;
  utf8.reserve(raw.size() / 2);
  // Whole units only: a trailing odd byte is skipped.
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    char32_t u = UnitAt(raw, i, le);
    // A high surrogate followed by a low one joins into one code point, e.g. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < raw.size()) {
      const char16_t low = UnitAt(raw, i + 2, le);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        // A high surrogate with no low after it becomes '?'; i is not moved past the next unit, so
        // that unit is read again on its own.
        u = '?';
      }
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = '?';
    }
    AppendUtf8(utf8, u);
  }
  return win::paths::WorkstationText(utf8);
}

// Code-page text as UTF-16 bytes.
void PutCodePageText(std::string& out, std::string_view text, bool le) {
  const std::string utf8 = win::paths::HostText(text);
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    char32_t u = s[i];
    // The sequence length comes from the lead byte; a sequence cut off at the end of the text is
    // taken one byte at a time.
    size_t len = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
    if (i + len > utf8.size()) len = 1;
    // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for four.
    if (len > 1) u &= (0x7F >> len);
    for (size_t k = 1; k < len; ++k) u = (u << 6) | (s[i + k] & 0x3F);
    i += len;
    // Code points above the 16-bit range go out as a surrogate pair, the reverse of CodePageText.
    if (u >= 0x10000) {
      u -= 0x10000;
      PutUnit(out, static_cast<char16_t>(0xD800 + (u >> 10)), le);
      PutUnit(out, static_cast<char16_t>(0xDC00 + (u & 0x3FF)), le);
    } else {
      PutUnit(out, static_cast<char16_t>(u), le);
    }
  }
}

// Fills the reason only when asked for one and always returns false, so callers can return its
// result directly.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// b is the text after the byte-order mark; lines break at CR, LF or CR LF units, raw keeps each
// line's bytes without its break, and eol keeps the break as 8-bit text.
bool DecodeUtf16(std::string_view b, bool le, Text* out, std::string* why) {
  if (b.size() % 2 != 0) return Fail(why, "it is UTF-16 text of an odd number of bytes (cut short or not text)");
  size_t start = 0;
  for (size_t i = 0; i < b.size(); i += 2) {
    const char16_t u = UnitAt(b, i, le);
    if (u != '\r' && u != '\n') {
      if (u == 0) return Fail(why, "it holds a NUL character: not text");
      continue;
    }
    Line line;
    line.raw.assign(b.substr(start, i - start));
    // i + 3 < b.size() makes sure a whole unit follows before CR LF is taken as one break.
    if (u == '\r' && i + 3 < b.size() && UnitAt(b, i + 2, le) == '\n') {
      line.eol = "\r\n";
      i += 2;
    } else {
      line.eol = u == '\r' ? "\r" : "\n";
    }
    line.text = CodePageText(line.raw, le);
    out->lines.push_back(std::move(line));
    start = i + 2;
  }
  // An unended last line is still a line, with an empty eol.
  if (start < b.size()) {
    Line line;
    line.raw.assign(b.substr(start));
    line.text = CodePageText(line.raw, le);
    out->lines.push_back(std::move(line));
  }
  return true;
}

}  // namespace

// A marked file counts as UTF-8; unmarked text counts only when it holds non-ASCII bytes that form
// valid UTF-8, so pure ASCII stays Plain.
bool IsUtf8Text(std::string_view bytes) {
  if (MarkLength(bytes)) return true;
  return !Ascii(bytes) && win::paths::IsUtf8(bytes);
}

size_t MarkLength(std::string_view head) { return head.substr(0, 3) == kUtf8Mark ? 3 : 0; }

bool IsUtf16(std::string_view head) {
  return head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
}

// Returns where the next line starts and sets textEnd to where this line's text ends; a CR breaks
// only when it comes before the first LF, so "a\rb\n" from 0 gives textEnd 1 and returns 2.
size_t NextLine(std::string_view text, size_t from, size_t* textEnd) {
  if (from >= text.size()) {
    *textEnd = text.size();
    return text.size();
  }
  const void* nl = std::memchr(text.data() + from, '\n', text.size() - from);
  const size_t lf = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
  const void* cr = std::memchr(text.data() + from, '\r', lf - from);
  if (cr) {
    const size_t at = static_cast<size_t>(static_cast<const char*>(cr) - text.data());
    *textEnd = at;
    return at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
  }
  *textEnd = lf;
  return lf < text.size() ? lf + 1 : text.size();
}

// A trailing break yields no empty last line, while an unended last line is kept.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  for (size_t at = 0, end = 0; at < text.size();) {
    const size_t next = NextLine(text, at, &end);
    out.emplace_back(text.substr(at, end - at));
    at = next;
  }
  return out;
}

bool Decode(std::string_view bytes, Text* out, std::string* why) {
  // Cleared first, so a refused file leaves no lines behind.
  out->lines.clear();
  out->form = Form::Plain;
  // UTF-16 is checked before the NUL scan, since its bytes hold NULs.
  if (IsUtf16(bytes)) {
    out->form = bytes[0] == '\xFF' ? Form::Utf16LE : Form::Utf16BE;
    if (!DecodeUtf16(bytes.substr(2), out->form == Form::Utf16LE, out, why)) {
      out->lines.clear();
      return false;
    }
    return true;
  }
  size_t pos = MarkLength(bytes);
  if (std::memchr(bytes.data(), '\0', bytes.size()))
    return Fail(why, "it holds NUL bytes: not 8-bit text (UTF-16 without its byte-order mark, or no text at all)");
  if (pos) out->form = Form::Utf8Mark;
  else if (IsUtf8Text(bytes)) out->form = Form::Utf8;
  const bool utf8 = Utf8Form(out->form);
  // Room for every line at once: a hive of many values is read at every
  // registry call, and a list grown line by line moves its lines each time.
  size_t count = 1;
  for (const char* p = bytes.data() + pos; (p = static_cast<const char*>(std::memchr(p, '\n', bytes.size() - size_t(p - bytes.data()))));
       ++p)
    ++count;
  out->lines.reserve(count);
  while (pos < bytes.size()) {
    size_t end = 0;
    const size_t next = NextLine(bytes, pos, &end);
    Line line;
    const std::string_view raw = bytes.substr(pos, end - pos);
    // Only non-ASCII lines of UTF-8 files keep raw, so Encode can write them back unchanged; other
    // lines keep only their text.
    if (utf8 && !Ascii(raw)) {
      line.raw.assign(raw);
      line.text = win::paths::WorkstationText(raw);
    } else {
      line.text.assign(raw);
    }
    // eol holds the exact break bytes, so Encode returns the file byte for byte.
    line.eol.assign(bytes.substr(end, next - end));
    out->lines.push_back(std::move(line));
    pos = next;
  }
  return true;
}

// Eight-bit forms are written as mark and lines; UTF-16 forms always start with a byte-order mark
// in the file's own order.
std::string Encode(Form form, const std::vector<Line>& lines) {
  std::string data;
  if (!Utf16Form(form)) {
    if (form == Form::Utf8Mark) data = kUtf8Mark;
    size_t size = data.size();
    for (const auto& l : lines) size += l.text.size() + l.eol.size();
    data.reserve(size);
    const bool utf8 = Utf8Form(form);
    for (const auto& l : lines) {
      // A line as read while it reads the same (a character the code page
      // lacks kept); any other in UTF-8.
      if (!utf8) data += l.text;
      else if (!l.raw.empty() && win::paths::WorkstationText(l.raw) == l.text) data += l.raw;
      else data += Ascii(l.text) ? l.text : win::paths::HostText(l.text);
      data += l.eol;
    }
    return data;
  }
  const bool le = form == Form::Utf16LE;
  PutUnit(data, 0xFEFF, le);
  for (const auto& l : lines) {
    // The same round-trip test as for 8-bit text; an edited line is encoded from its text again.
    if (!l.raw.empty() && CodePageText(l.raw, le) == l.text) data += l.raw;
    else PutCodePageText(data, l.text, le);
    PutCodePageText(data, l.eol, le);
  }
  return data;
}

// Strips one matching pair of double or single quotes: "\"\"" gives an empty value, while "'a\""
// and a lone quote stay as they are.
std::string_view Unquoted(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// Gives the break to put before text appended to the file: none when the file is empty or already
// ends in a break, else the given eol, else the file's first break, else CR LF.
std::string EndBeforeAppend(std::string_view fileBytes, std::string_view eol) {
  if (fileBytes.empty() || fileBytes.back() == '\n' || fileBytes.back() == '\r') return "";
  if (!eol.empty()) return std::string(eol);
  // The file's own line end, else the workstation's.
  size_t end = 0;
  const size_t next = NextLine(fileBytes, 0, &end);
  // next > end only when the first line has a break; a file that is one unended line falls through
  // to CR LF.
  if (next > end) return std::string(fileBytes.substr(end, next - end));
  return "\r\n";
}

}  // namespace win::edited
