#pragma once
// Test support: the forms a Windows editor saves a text file in, for the
// table tests of every reader of hand-edited files. A form turns a text of
// CR LF lines (ASCII) into the file's bytes; Piece gives the bytes of a
// part of a line in that form, to find it in the file or to say what a
// changed line reads.
#include <string>
#include <vector>

struct HandEditForm {
  std::string name;
  enum Kind { kCrLf, kLf, kCr, kUnended, kUtf8Mark, kUtf16Le, kUtf16Be, kQuoted, kBlank } kind;
  bool utf16() const { return kind == kUtf16Le || kind == kUtf16Be; }
  // Only the settings files have "key=value" lines to quote or leave blank.
  bool keyValuesOnly() const { return kind == kQuoted || kind == kBlank; }

  static std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
  }
  std::string Piece(const std::string& text) const {
    if (!utf16()) {
      if (kind == kLf) return Replace(text, "\r\n", "\n");
      if (kind == kCr) return Replace(text, "\r\n", "\r");
      return text;
    }
    std::string out;
    for (char c : text) {
      if (kind == kUtf16Le) {
        out += c;
        out += '\0';
      } else {
        out += '\0';
        out += c;
      }
    }
    return out;
  }
  // The file's bytes for a text of CR LF lines.
  std::string Bytes(std::string text) const {
    switch (kind) {
      case kUnended:
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
        return text;
      case kUtf8Mark: return "\xEF\xBB\xBF" + text;
      case kUtf16Le: return "\xFF\xFE" + Piece(text);
      case kUtf16Be: return "\xFE\xFF" + Piece(text);
      case kQuoted: {
        // Every value in one pair of quotes.
        std::string out;
        for (size_t at = 0; at < text.size();) {
          size_t end = text.find("\r\n", at);
          if (end == std::string::npos) end = text.size();
          std::string line = text.substr(at, end - at);
          const size_t eq = line.find('=');
          if (eq != std::string::npos && line[0] != ';') line = line.substr(0, eq + 1) + "\"" + line.substr(eq + 1) + "\"";
          out += line + text.substr(end, 2);
          at = end + 2;
        }
        return out;
      }
      case kBlank: {
        // A blank setting after the first header line.
        const size_t end = text.find("\r\n", text.find('['));
        return end == std::string::npos ? text : text.substr(0, end + 2) + "Blank=\r\n" + text.substr(end + 2);
      }
      default: return Piece(text);
    }
  }
};

inline std::vector<HandEditForm> HandEditForms() {
  return {{"CR LF", HandEditForm::kCrLf},        {"LF", HandEditForm::kLf},
          {"CR", HandEditForm::kCr},             {"unended last line", HandEditForm::kUnended},
          {"UTF-8 mark", HandEditForm::kUtf8Mark}, {"UTF-16 LE", HandEditForm::kUtf16Le},
          {"UTF-16 BE", HandEditForm::kUtf16Be}, {"quoted values", HandEditForm::kQuoted},
          {"a blank value", HandEditForm::kBlank}};
}
