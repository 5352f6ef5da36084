#pragma once
// Test support: the encodings an editor saves text beyond ASCII in, for the
// table tests of every reader of hand-edited files. A text is given in
// UTF-8 (as the test's source holds it) with CR LF lines; each encoding
// gives the file's bytes, and what the workstation reads is the text in its
// code page (Windows-1252), worked out here on its own.
#include <string>
#include <vector>

struct TextEncoding {
  std::string name;
  enum Kind { kCodePage, kUtf8Mark, kUtf8Lf, kUtf16Le, kUtf16Be } kind;

  static std::u32string CodePoints(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
      const auto b = static_cast<unsigned char>(utf8[i]);
      const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t u = len == 1 ? b : b & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      out += u;
      i += len;
    }
    return out;
  }
  // Windows-1252: Latin-1 and the few marks of its 0x80-0x9F row the tests use.
  static std::string CodePage(const std::string& utf8) {
    std::string out;
    for (char32_t u : CodePoints(utf8)) {
      if (u == U'\u2019') out += '\x92';
      else if (u == U'\u20AC') out += '\x80';
      else if (u < 0x100) out += static_cast<char>(u);
      else out += '?';
    }
    return out;
  }
  static std::string Utf16(const std::string& utf8, bool le) {
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char32_t u : CodePoints(utf8)) {
      std::u16string units;
      if (u >= 0x10000) units = {char16_t(0xD800 + ((u - 0x10000) >> 10)), char16_t(0xDC00 + ((u - 0x10000) & 0x3FF))};
      else units = {char16_t(u)};
      for (char16_t c : units) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += le ? lo : hi;
        out += le ? hi : lo;
      }
    }
    return out;
  }
  static std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
  }

  bool utf8() const { return kind == kUtf8Mark || kind == kUtf8Lf; }
  // The file's bytes for a UTF-8 text of CR LF lines.
  std::string Bytes(const std::string& utf8Text) const {
    switch (kind) {
      case kCodePage: return CodePage(utf8Text);
      case kUtf8Mark: return "\xEF\xBB\xBF" + utf8Text;
      case kUtf8Lf: return Replace(utf8Text, "\r\n", "\n");
      case kUtf16Le: return Utf16(utf8Text, true);
      case kUtf16Be: return Utf16(utf8Text, false);
    }
    return utf8Text;
  }
  // The bytes of a part of a line (no mark).
  std::string Piece(const std::string& utf8Text) const {
    std::string b = Bytes(utf8Text);
    return kind == kUtf8Mark || kind == kUtf16Le || kind == kUtf16Be ? b.substr(kind == kUtf8Mark ? 3 : 2) : b;
  }
};

inline std::vector<TextEncoding> TextEncodings() {
  return {{"Windows-1252", TextEncoding::kCodePage},
          {"UTF-8 with its mark", TextEncoding::kUtf8Mark},
          {"UTF-8 without a mark, LF ends", TextEncoding::kUtf8Lf},
          {"UTF-16 LE", TextEncoding::kUtf16Le},
          {"UTF-16 BE", TextEncoding::kUtf16Be}};
}
