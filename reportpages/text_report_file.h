#pragma once
// A report written as a plain text file, line by line, with columns at
// fixed character positions or separated by a separator text.
#include <cstdint>
#include <memory>
#include <string>

#include "common/kelt_export.h"
#include "win/win_types.h"

namespace win::files {
class Replacement;
}

class KELT_CLASS CAFile {
 public:
  CAFile();
  ~CAFile();
  CAFile(const CAFile&) = delete;
  CAFile& operator=(const CAFile&) = delete;

  // create nonzero: a new file (replacing one); 0: an existing file,
  // appended to: its whole content, then the lines written. Either way the
  // file is made beside the target and takes its place whole when closed
  // (a read-only file is refused); an existing file is held meanwhile, so
  // no other program adds to it. 1 when open.
  int16_t OpenAFile(const char* path, const char* lineEnd, int16_t create);
  // 1 when every line was written and the new file is in place; 0
  // otherwise (whatever was there then stays as it was).
  [[nodiscard]] int16_t CloseAFile();
  // How every export ends: the file closed and put in place only when the
  // caller's own part of it (written) succeeded as well, else abandoned; 1
  // only when the new file stands in place whole.
  [[nodiscard]] int16_t EndAFile(bool written);
  // Closes without putting a new file in place: the file stays as it was.
  void AbandonAFile();
  void InitLine();
  void AddToLine(int16_t column, const char* text);
  // Writes the line without its trailing blanks; 0 on a failed or short write.
  int16_t GoToNextLine();
  int16_t AdjustColumn(int16_t column);
  int16_t AdjustColumnNoBlanks(int16_t column);
  void AddSepColumn(int16_t column, const char* text);
  void AddQuoteSepColumn(int16_t column, const char* text);
  void SetTabColumnSeparator();
  void SetSpaceColumnSeparator();
  // The text in double quotes, its own quotes doubled.
  static std::string QuoteText(const std::string& text);
  // The one rule for a field of a separated line: line breaks blanked, and
  // quoted where it holds the separator; in a line not separated by tabs,
  // also when asked or when it holds a quote. Blank-separated (column)
  // lines keep the text as it is, their fields being fixed columns.
  static std::string SeparatedField(const char* text, const char* separator, bool quoted);
  // A row of text written whole (a log line, a segment's description) as
  // one field by the same rule: its leading blanks kept, trailing ones
  // dropped.
  static std::string SeparatedLine(const char* text, const char* separator);

  char m_FileName[260];
  int16_t m_Open;
  char m_Line[2000];
  char m_Separator[10];
  char m_LineEnd[10];
  int16_t m_Usable;

 private:
  // What a row holds past the line buffer: long rows are written whole.
  std::string m_Overflow;
  // The new file's content until it is closed.
  std::unique_ptr<win::files::Replacement> m_New;
  // The file appended to, held until its replacement is in place.
  HANDLE m_Held = nullptr;
  bool m_Failed = false;
  // The file appended to is in UTF-8: its new rows are written so too.
  bool m_Utf8 = false;
  // Where the row's writes end so far: past it the row is blank, so the
  // row's length is looked for from there, not from the buffer's end.
  int m_Written = 0;
  void ReleaseHeld();
  char At(int p) const;
  int Extent() const;  // the row's length without its trailing blanks
  void Put(int16_t at, const char* text);
  void AddColumn(int16_t column, const char* text, bool quoted);
};
