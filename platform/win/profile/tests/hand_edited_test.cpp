// Settings files as a user saves them from an editor: read as written, a
// key written where it stands in the file's own form, any other bytes
// refused in words.
#include <cstring>
#include <string>
#include <vector>

#include "profile_test_root.h"
#include "testing/hand_edit_forms.h"
#include "testing/text_encodings.h"
#include "win/win_hand_edited.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

using HandEditedTest = ProfileRootTest;

// One comment line, one section and two keys, each line ended by CRLF; every hand-edit form
// reshapes these same bytes, so each test can read Width and Mode back whatever the form.
const char kLab[] = "; lab settings\r\n[Lab]\r\nWidth=7\r\nMode=fast\r\n";

// Uses "none" as the default, so a missing key reads as "none" while a key set to nothing reads as
// ""; the 128-byte buffer cuts anything longer than 127 characters.
std::string ReadString(const char* section, const char* key, const char* file) {
  char buf[128] = {};
  GetPrivateProfileStringA(section, key, "none", buf, sizeof buf, file);
  return buf;
}

TEST_F(HandEditedTest, EveryFormReadsAndTakesAKeyWhereItStands) {
  for (const HandEditForm& form : HandEditForms()) {
    SCOPED_TRACE(form.name);
    // Each pass rewrites r7.ini from kLab in the next form, so no pass sees what the pass before
    // it wrote.
    const std::string bytes = form.Bytes(kLab);
    WriteHostPath(Settings("r7.ini"), bytes);
    EXPECT_EQ(ReadString("Lab", "Mode", "r7.ini"), "fast");
    EXPECT_EQ(GetPrivateProfileIntA("Lab", "Width", 0, "r7.ini"), 7u);
    char names[64] = {};
    // The count covers "Lab" and its own NUL but not the NUL that closes the list, so one section
    // gives 4; the leading comment line adds no name.
    EXPECT_EQ(std::string(names, GetPrivateProfileSectionNamesA(names, sizeof names, "r7.ini")), std::string("Lab", 4));
    // Only blank forms hold a Blank key; the two reads tell a value of nothing apart from a value
    // with no number in it.
    if (form.kind == HandEditForm::kBlank) {
      EXPECT_EQ(ReadString("Lab", "Blank", "r7.ini"), "");  // blank: set to nothing
      EXPECT_EQ(GetPrivateProfileIntA("Lab", "Blank", 5, "r7.ini"), 5u);  // no number: not set
    }

    ASSERT_TRUE(WritePrivateProfileStringA("Lab", "Width", "9", "r7.ini"));
    EXPECT_EQ(GetPrivateProfileIntA("Lab", "Width", 0, "r7.ini"), 9u);
    EXPECT_EQ(ReadString("Lab", "Mode", "r7.ini"), "fast");
    // One file in its own form: only the key's line changed.
    const std::string old = form.kind == HandEditForm::kQuoted ? "Width=\"7\"" : "Width=7";
    // Piece puts a line into the form's own encoding and line ends, so the expected file is the
    // input with that one line swapped and every other byte kept.
    EXPECT_EQ(ReadHostPath(Settings("r7.ini")), HandEditForm::Replace(bytes, form.Piece(old), form.Piece("Width=9")));

    // A new key goes after the section's last line, ended as the file ends
    // its lines (the unended last line ended first).
    ASSERT_TRUE(WritePrivateProfileStringA("Lab", "Added", "1", "r7.ini"));
    EXPECT_EQ(ReadString("Lab", "Added", "r7.ini"), "1");
    EXPECT_EQ(ReadString("Lab", "Mode", "r7.ini"), "fast");
    const std::string after = ReadHostPath(Settings("r7.ini"));
    // The start of the file, where a byte-order mark would sit, is the same after the append.
    EXPECT_EQ(after.substr(0, 2), bytes.substr(0, 2));
    // Comparing only a tail as long as the encoded new line lets the check hold whatever line end
    // was added in front of it.
    EXPECT_EQ(after.substr(after.size() - form.Piece("Added=1\r\n").size()), form.Piece("Added=1\r\n"));
  }
}

TEST_F(HandEditedTest, TheIssueCaseOfAUtf16File) {
  // Built here rather than taken from HandEditForms, and used only for Piece, which gives UTF-16
  // LE lines with no mark.
  const HandEditForm le{"UTF-16 LE", HandEditForm::kUtf16Le};
  // FF FE is the UTF-16 little-endian byte-order mark; Piece adds no mark, so it is put in front
  // by hand.
  const std::string utf16 = "\xFF\xFE" + le.Piece("[Lab]\r\nWidth=7\r\nMode=fast\r\n");
  WriteHostPath(Settings("r7.ini"), utf16);
  // The full C:\WINDOWS path reaches the same file that the bare name r7.ini reaches through
  // Settings.
  EXPECT_EQ(ReadString("Lab", "Mode", "C:\\WINDOWS\\r7.ini"), "fast");
  EXPECT_EQ(GetPrivateProfileIntA("Lab", "Width", 0, "C:\\WINDOWS\\r7.ini"), 7u);
  ASSERT_TRUE(WritePrivateProfileStringA("Lab", "Width", "9", "C:\\WINDOWS\\r7.ini"));
  // The rewrite keeps the mark and the UTF-16 encoding and changes only the Width line.
  EXPECT_EQ(ReadHostPath(Settings("r7.ini")),
            "\xFF\xFE" + le.Piece("[Lab]\r\nWidth=9\r\nMode=fast\r\n"));
}

TEST_F(HandEditedTest, OtherBytesAreRefusedAndNeverWrittenOver) {
  // kLab in UTF-16 LE with no byte-order mark in front; the first case refuses exactly these
  // bytes.
  const std::string utf16NoMark = HandEditForm{"", HandEditForm::kUtf16Le}.Piece(kLab);
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"UTF-16 without its mark", utf16NoMark},
      {"UTF-16 of an odd length", "\xFF\xFE" + utf16NoMark + "x"},
      {"a NUL in 8-bit text", std::string("[Lab]\r\nWidth=7\0\r\n", sizeof "[Lab]\r\nWidth=7\0\r\n" - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WriteHostPath(Settings("bad.ini"), c.bytes);
    // Clears the error first so the check below sees the code this read set, not one left by an
    // earlier call.
    SetLastError(0);
    // A refused file reads like a missing one, giving the default, but the error code tells the
    // two apart.
    EXPECT_EQ(ReadString("Lab", "Width", "bad.ini"), "none");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    // Neither a key write nor a section write may replace a file the reader refused, so the check
    // after them finds the bytes exactly as written.
    EXPECT_FALSE(WritePrivateProfileStringA("Lab", "Width", "9", "bad.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    EXPECT_FALSE(WritePrivateProfileSectionA("Lab", "Width=9\0", "bad.ini"));
    EXPECT_EQ(ReadHostPath(Settings("bad.ini")), c.bytes);
    std::string why;
    // ProfileReadable reports the same refusal and fills why with a reason in words.
    EXPECT_FALSE(win::edited::ProfileReadable("bad.ini", &why));
    EXPECT_FALSE(why.empty());
  }
  std::string why;
  // A file that does not exist counts as readable: there are no bytes in it to refuse.
  EXPECT_TRUE(win::edited::ProfileReadable("missing.ini", &why));
}

TEST_F(HandEditedTest, Utf16TextKeepsWhatTheCodePageLacks) {
  // "Omega=Ω" has no code-page form: read as '?', written back as it was
  // while its line is not changed.
  std::string bytes = "\xFF\xFE";
  // Writes each UTF-16 code unit low byte first; U+1F600 lies above U+FFFF, so the u16string holds
  // it as two code units and it takes four bytes.
  for (char16_t u : std::u16string(u"[S]\r\nName=caf\u00e9\r\nOmega=\u03a9\r\nPair=\U0001F600\r\n")) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  win::edited::Text text;
  std::string why;
  ASSERT_TRUE(win::edited::Decode(bytes, &text, &why)) << why;
  ASSERT_EQ(text.lines.size(), 4u);
  EXPECT_EQ(text.lines[1].text, "Name=caf\xE9");
  // Ω has no code-page byte and reads as '?', while é reads as the byte E9.
  EXPECT_EQ(text.lines[2].text, "Omega=?");
  // The emoji's two code units read as a single '?', not two.
  EXPECT_EQ(text.lines[3].text, "Pair=?");
  // Encode of an unchanged Text gives back the original bytes, Ω and the emoji included, so no '?'
  // reaches the file.
  EXPECT_EQ(win::edited::Encode(text), bytes);
  text.lines[1].text = "Name=Caf\xE9";
  std::string changed = bytes;
  // Byte 22 is the low byte of the 'c' in caf: after the 2 mark bytes, "[S]\r\n" and "Name=" are
  // ten code units of two bytes each, so 2 + 2 * 10 = 22.
  changed[2 + 2 * 10] = 'C';
  // Only the edited line is encoded anew; the Omega and Pair lines come back as they were in the
  // file, not as '?'.
  EXPECT_EQ(win::edited::Encode(text), changed);
}

TEST_F(HandEditedTest, EveryEncodingReadsItsLettersAndTakesAKeyInItsOwnForm) {
  // The comment line and the Operator value both hold ü, which each TextEncoding renders in its
  // own way.
  const std::string text = "; Labor M\u00fcnchen\r\n[Lab]\r\nOperator=M\u00fcller\r\nNote=plain\r\n";
  for (const TextEncoding& enc : TextEncodings()) {
    SCOPED_TRACE(enc.name);
    WriteHostPath(Settings("lab.ini"), enc.Bytes(text));
    // Whatever the file's encoding, the read gives the code-page byte FC.
    EXPECT_EQ(ReadString("Lab", "Operator", "lab.ini"), "M\xFCller");
    // The code-page byte FC passed in is stored in the file as ü in the file's own encoding.
    ASSERT_TRUE(WritePrivateProfileStringA("Lab", "Site", "Z\xFCrich", "lab.ini"));
    EXPECT_EQ(ReadString("Lab", "Site", "lab.ini"), "Z\xFCrich");
    // One file in its own form: the comment and the other keys as they were.
    EXPECT_EQ(ReadHostPath(Settings("lab.ini")), enc.Bytes(text + "Site=Z\u00fcrich\r\n"));
    // The test expects the code-page byte 92 to be stored as U+2019 in the file's encoding, with
    // the Site line appended before left untouched.
    ASSERT_TRUE(WritePrivateProfileStringA("Lab", "Note", "\x92quoted\x92", "lab.ini"));
    EXPECT_EQ(ReadHostPath(Settings("lab.ini")),
              enc.Bytes(TextEncoding::Replace(text, "Note=plain", "Note=\u2019quoted\u2019") + "Site=Z\u00fcrich\r\n"));
  }
}

TEST_F(HandEditedTest, WhatCountsAsUtf8) {
  // Each case gives bytes, the form Decode must find, and the second line as the reader sees it in
  // code-page bytes.
  const struct {
    const char* why;
    std::string bytes;
    win::edited::Form form;
    const char* line;  // the second line as read
  } cases[] = {
      {"a mark", "\xEF\xBB\xBF[S]\r\nName=M\xC3\xBCller\r\n", win::edited::Form::Utf8Mark, "Name=M\xFCller"},
      {"no mark, UTF-8 sequences only", "[S]\nName=M\xC3\xBCller\n", win::edited::Form::Utf8, "Name=M\xFCller"},
      {"a code-page letter", "[S]\r\nName=M\xFCller\r\n", win::edited::Form::Plain, "Name=M\xFCller"},
      // One byte no sequence holds: the whole file is in the code page.
      {"a sequence beside a code-page letter", "[S]\r\nName=M\xC3\xBCller\xFC\r\n", win::edited::Form::Plain,
       "Name=M\xC3\xBCller\xFC"},
      {"after a mark, a byte no sequence holds", "\xEF\xBB\xBF[S]\r\nName=M\xFCller \xC3\xBC\r\n",
       win::edited::Form::Utf8Mark, "Name=M\xFCller \xFC"},
      {"ASCII", "[S]\r\nName=Mueller\r\n", win::edited::Form::Plain, "Name=Mueller"},
      {"a character the code page lacks", "[S]\nName=\xCE\xA9\n", win::edited::Form::Utf8, "Name=?"},
  };
  // Without a mark, a file counts as UTF-8 only when every non-ASCII byte sits in a valid
  // sequence; pure ASCII is Plain; with a mark it stays Utf8Mark and a stray byte reads as itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    win::edited::Text text;
    std::string why;
    ASSERT_TRUE(win::edited::Decode(c.bytes, &text, &why)) << why;
    EXPECT_EQ(text.form, c.form);
    ASSERT_EQ(text.lines.size(), 2u);
    EXPECT_EQ(text.lines[1].text, c.line);
    // Decoding and then encoding an untouched Text gives back the same bytes, including LF line
    // ends, a stray byte after a mark and the line read as '?'.
    EXPECT_EQ(win::edited::Encode(text), c.bytes);  // untouched: byte for byte
  }
}

TEST_F(HandEditedTest, LineEndsAndAppends) {
  // CRLF, LF and a lone CR each end a line, and an unended last piece still counts as a line.
  EXPECT_EQ(win::edited::SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // The lone CR ends "a" and the CRLF ends an empty line; a final line end adds no further empty
  // line.
  EXPECT_EQ(win::edited::SplitLines("a\r\r\n"), (std::vector<std::string>{"a", ""}));
  const struct {
    const char* file;
    const char* eol;
    const char* ending;
  } cases[] = {
      {"", "\r\n", ""},          {"a\r\n", "\r\n", ""},      {"a\n", "\r\n", ""},     {"a\r", "\r\n", ""},
      {"a\r\nnote", "\r\n", "\r\n"}, {"a\nnote", "", "\n"}, {"note", "", "\r\n"}, {"a\rnote", "", "\r"},
  };
  // Gives what must precede an appended line: nothing if the file is empty or its last line is
  // ended, else eol, or if eol is empty the file's own end, CRLF when it has none; "a\rnote" with
  // empty eol gives "\r".
  for (const auto& c : cases)
    EXPECT_EQ(win::edited::EndBeforeAppend(c.file, c.eol), c.ending) << c.file;
  // Unquoted drops one matching pair of outer double or single quotes; mismatched quotes stay, and
  // ""a"" loses only the outer pair.
  EXPECT_EQ(win::edited::Unquoted("\"de-DE\""), "de-DE");
  EXPECT_EQ(win::edited::Unquoted("'x'"), "x");
  EXPECT_EQ(win::edited::Unquoted("\"x'"), "\"x'");
  EXPECT_EQ(win::edited::Unquoted("\"\"a\"\""), "\"a\"");
}

TEST_F(HandEditedTest, KeysAndSectionLinesKeepTheUsersComments) {
  WriteHostPath(Settings("ws.ini"),
                "[A]\r\nx=1\r\n\r\n[PostRunApplications]\r\n; lab note: keep report.exe first\r\nCommandCount=1\r\n"
                "Command1 = report.exe\r\n\r\n[B]\r\ny=2\r\n");
  // Kept for the round trip at the end, which must give these bytes back exactly.
  const std::string before = ReadHostPath(Settings("ws.ini"));
  std::vector<std::string> lines;
  bool present = false;
  ASSERT_TRUE(win::edited::ProfileSectionLines("ws.ini", "PostRunApplications", &lines, &present, nullptr));
  EXPECT_TRUE(present);
  // The comment line is among the section's lines, while the blank line before [B] is not.
  EXPECT_EQ(lines, (std::vector<std::string>{"; lab note: keep report.exe first", "CommandCount=1", "Command1 = report.exe"}));
  // The third entry, marked true, names a key absent from the file, and the expected bytes show no
  // trace of it.
  ASSERT_TRUE(win::edited::EditProfileKeys(
      "ws.ini", {{"PostRunApplications", "CommandCount", "2", false}, {"PostRunApplications", "Command2", "x.exe", false},
                 {"PostRunApplications", "Gone", "", true}}));
  // CommandCount changes in place, Command1 keeps its blanks around '=', and Command2 goes after
  // the section's last line but before the blank line that parts it from [B].
  EXPECT_EQ(ReadHostPath(Settings("ws.ini")),
            "[A]\r\nx=1\r\n\r\n[PostRunApplications]\r\n; lab note: keep report.exe first\r\nCommandCount=2\r\n"
            "Command1 = report.exe\r\nCommand2=x.exe\r\n\r\n[B]\r\ny=2\r\n");
  // Putting back the lines read earlier restores the file byte for byte, comment and spacing
  // included.
  ASSERT_TRUE(win::edited::ReplaceProfileSection("ws.ini", "PostRunApplications", lines));
  EXPECT_EQ(ReadHostPath(Settings("ws.ini")), before);
  // A missing section is not a failure: present turns false and lines, which held three entries,
  // is emptied.
  ASSERT_TRUE(win::edited::ProfileSectionLines("ws.ini", "Missing", &lines, &present, nullptr));
  EXPECT_FALSE(present);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
