#pragma once
// Files a user edits by hand (settings, the locale file, spectrum lists and
// their replicate files, text exports appended to) are read here, in every
// form an editor writes, or refused in words:
//
// - UTF-8 after its byte-order mark, or without one where the bytes beyond
//   ASCII are all UTF-8 sequences (text in the code page with an accented
//   letter almost never is): decoded to the workstation's code page, as
//   UTF-16 is, and written back in UTF-8 (a byte no sequence holds, after a
//   mark, reads as the code page's character);
// - other 8-bit text, in the workstation's code page;
// - UTF-16, little or big end first, after its byte-order mark: decoded to
//   the workstation's code page, and written back in UTF-16 with every line
//   not changed exactly as it was read;
// - lines ending CR LF, LF, a lone CR, or the last one not ended.
//
// Bytes in no such form (a NUL in 8-bit text, as UTF-16 without its mark or
// a file that is no text at all writes; UTF-16 of an odd number of bytes)
// are refused with the reason: never read as empty.
//
// A file is written back line by line as it was read, a key where it
// stands; an append first ends a last line the user left unended.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "win_export.h"

namespace win::edited {

// Plain: the code page; Utf8Mark and Utf8: UTF-8 with and without its mark.
enum class Form { Plain, Utf8Mark, Utf16LE, Utf16BE, Utf8 };

struct Line {
  std::string text;  // in the code page, without its line end
  std::string eol;   // "\r\n", "\n", "\r" or "" (the last line without one)
  // UTF-16 and UTF-8 files: the line's text as its bytes were read (empty
  // for a UTF-8 line of ASCII); written again while text still reads the same.
  std::string raw;
};

struct Text {
  Form form = Form::Plain;
  std::vector<Line> lines;
};

// Reads a file's bytes; false, with why, for bytes in no form an editor
// writes (out is then empty).
WIN_CLASS bool Decode(std::string_view bytes, Text* out, std::string* why);
// The bytes of the text in its own form (Decode's bytes again when nothing
// was changed).
WIN_CLASS std::string Encode(Form form, const std::vector<Line>& lines);
inline std::string Encode(const Text& text) { return Encode(text.form, text.lines); }

// The bytes of a UTF-8 byte-order mark at the start, or 0.
WIN_CLASS size_t MarkLength(std::string_view head);
// Whether 8-bit text is UTF-8 by the rule above: a mark, or bytes beyond
// ASCII that are all UTF-8 sequences.
WIN_CLASS bool IsUtf8Text(std::string_view bytes);
// Whether the head of a file is UTF-16 by its mark.
WIN_CLASS bool IsUtf16(std::string_view head);

// The line of 8-bit text starting at from: where its text ends (*textEnd)
// and where the next line starts (the return; text.size() at the end).
// A line ends at CR LF, LF or a lone CR. A CR as the last byte of text
// that may go on (more is to be read) is reported as the end as well: the
// caller that reads in pieces asks again once it has the next byte.
WIN_CLASS size_t NextLine(std::string_view text, size_t from, size_t* textEnd);
// The lines of 8-bit text, without their ends.
WIN_CLASS std::vector<std::string> SplitLines(std::string_view text);

// A value with one pair of enclosing quotes (double or single) taken off.
WIN_CLASS std::string_view Unquoted(std::string_view value);

// What an append must write before its first line: a line end when the
// file's last line is not ended (eol, or the file's own when eol is
// empty), else nothing.
WIN_CLASS std::string EndBeforeAppend(std::string_view fileBytes, std::string_view eol);

// A settings file's lines of one section (comments, blank lines between
// entries and spacing as they stand; the blank lines after its last entry
// are not its own); false when the file cannot be read (why says so). An
// absent section gives no lines and *present false.
WIN_CLASS bool ProfileSectionLines(const char* file, std::string_view section, std::vector<std::string>* lines,
                                   bool* present, std::string* why);

// Puts a section's lines back as they were (ProfileSectionLines gave
// them), the file's other lines left as they stand; the section is added
// at the end when missing. False, with the last error set, when the file
// cannot be read or replaced.
WIN_CLASS bool ReplaceProfileSection(const char* file, std::string_view section, const std::vector<std::string>& lines);

// One change of a key in a settings file: a value to set, or none to
// delete the key.
struct KeyEdit {
  std::string section, key, value;
  bool remove = false;
};
// Changes the keys in order, each where it stands (a new one after its
// section's last line), in one replacement of the file under its claim:
// every other line stays as it is. False, with the last error set, when
// the file cannot be read or replaced (nothing is written then).
WIN_CLASS bool EditProfileKeys(const char* file, const std::vector<KeyEdit>& edits);

// Whether a settings file is there and in a form it can be read in; false,
// with why, for one that is there but cannot be read (a missing file is
// readable: it reads as empty).
WIN_CLASS bool ProfileReadable(const char* file, std::string* why);

}  // namespace win::edited
