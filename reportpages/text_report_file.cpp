// Text report files: a line buffer of blanks that columns are written
// into, flushed without its trailing blanks.
#include "reportpages/text_report_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/library_state.h"
#include "win/win_file_handles.h"
#include "win/win_file_replace.h"
#include "win/win_hand_edited.h"
#include "win/win_host_text.h"
#include "win/win_kernel.h"

CAFile::CAFile() : m_Open(0), m_Usable(1999) {
  m_FileName[0] = 0;
  m_LineEnd[0] = 0;
  m_Separator[0] = 0;
  InitLine();
}

CAFile::~CAFile() {
  // Never ended by its writer: whatever it held is not put in place.
  if (m_Open) AbandonAFile();
}

namespace {

// Everything a file holds, read through its handle to its end; false when
// a read fails.
bool ReadWhole(HANDLE file, std::string* out) {
  out->clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return false;
    if (got == 0) return true;
    out->append(buffer, got);
  }
}

}  // namespace

int16_t CAFile::OpenAFile(const char* path, const char* lineEnd, int16_t create) {
  // A file still open is left as its writer left it: not put in place.
  if (m_Open) AbandonAFile();
  std::snprintf(m_FileName, sizeof m_FileName, "%s", path ? path : "");
  std::snprintf(m_LineEnd, sizeof m_LineEnd, "%s", lineEnd ? lineEnd : "");
  m_Usable = int16_t(1999 - std::strlen(m_LineEnd));
  const char* sep = kelt::lib::ListSeparator();
  std::snprintf(m_Separator, sizeof m_Separator, "%s", sep && sep[0] ? sep : ",");
  InitLine();
  m_Failed = false;
  m_Utf8 = false;
  if (!path || !path[0]) return 0;
  auto file = std::make_unique<win::files::Replacement>();
  if (!create) {
    // The file is held, shared only for its replacement, from the copy of
    // its content until the new file stands in its place: no other program
    // adds to it meanwhile, and one that held the file replaced under it
    // reads the new one instead.
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return 0;
    m_Held = h;
    std::string whole;
    // A last line the user left unended is ended first: the first row
    // starts its own line. UTF-16 text takes no 8-bit rows.
    if (!win::files::HandleStillAt(h, path) || !ReadWhole(h, &whole) || win::edited::IsUtf16(whole) ||
        !file->Begin(path) || !file->Write(whole.data(), whole.size())) {
      file->Abandon();
      ReleaseHeld();
      return 0;
    }
    m_Utf8 = win::edited::IsUtf8Text(whole);
    const std::string ending = win::edited::EndBeforeAppend(whole, m_LineEnd);
    if (!ending.empty() && !file->Write(ending.data(), ending.size())) {
      file->Abandon();
      ReleaseHeld();
      return 0;
    }
  } else if (!file->Begin(path)) {
    return 0;
  }
  m_New = std::move(file);
  m_Open = 1;
  return 1;
}

void CAFile::ReleaseHeld() {
  if (m_Held) CloseReadHandle(m_Held);
  m_Held = nullptr;
}

void CAFile::AbandonAFile() {
  m_Failed = true;
  // Abandoned: nothing is put in place, so there is no outcome to tell.
  (void)CloseAFile();
}

int16_t CAFile::EndAFile(bool written) {
  if (!written) {
    AbandonAFile();
    return 0;
  }
  return CloseAFile();
}

int16_t CAFile::CloseAFile() {
  bool ok = m_Open && !m_Failed;
  if (m_New) {
    if (ok) ok = m_New->Commit();
    else m_New->Abandon();
    m_New.reset();
  }
  ReleaseHeld();
  m_Open = 0;
  return ok ? 1 : 0;
}

void CAFile::InitLine() {
  std::memset(m_Line, ' ', size_t(m_Usable));
  const size_t n = std::strlen(m_LineEnd);
  std::memcpy(m_Line + m_Usable, m_LineEnd, n);
  m_Line[m_Usable + n] = 0;
  m_Overflow.clear();
  m_Written = 0;
}

char CAFile::At(int p) const {
  if (p < m_Usable) return m_Line[p];
  const size_t k = size_t(p - m_Usable);
  return k < m_Overflow.size() ? m_Overflow[k] : ' ';
}

int CAFile::Extent() const {
  int end = std::min(m_Written, m_Usable + int(m_Overflow.size()));
  while (end > 0 && At(end - 1) == ' ') --end;
  return end;
}

void CAFile::Put(int16_t at, const char* text) {
  if (!text || at < 0) return;
  int p = at;
  for (; *text && p < m_Usable; ++p, ++text) m_Line[p] = *text;
  m_Written = std::max(m_Written, p);
  if (!*text) return;
  // The rest goes past the buffer, after blanks up to where it starts.
  const size_t from = size_t(p - m_Usable);
  const size_t n = std::strlen(text);
  if (m_Overflow.size() < from + n) m_Overflow.resize(from + n, ' ');
  m_Overflow.replace(from, n, text, n);
  m_Written = std::max(m_Written, m_Usable + int(from + n));
}

void CAFile::AddToLine(int16_t column, const char* text) { Put(column, text); }

int16_t CAFile::GoToNextLine() {
  const int end = Extent();
  std::string out(m_Line, size_t(std::min(end, int(m_Usable))));
  if (end > m_Usable) out.append(m_Overflow, 0, size_t(end - m_Usable));
  out += m_LineEnd;
  if (m_Utf8) out = win::paths::HostText(out);
  InitLine();
  // Past a refused line nothing more is written: the file is not put in place.
  if (!m_Open || !m_New || m_Failed) return 0;
  if (m_New->Write(out.data(), out.size())) return 1;
  m_Failed = true;
  return 0;
}

int16_t CAFile::AdjustColumn(int16_t column) {
  int p = std::max(int(m_Usable), Extent()) - 1;
  while (p > 0 && p >= column) {
    if (At(p) != ' ') {
      p = p + 2;
      break;
    }
    --p;
  }
  if (p > 0 && At(p - 1) != ' ') p = p + 2;
  return int16_t(std::min(p, 32767));
}

int16_t CAFile::AdjustColumnNoBlanks(int16_t) { return int16_t(std::min(Extent(), 32767)); }

namespace {

std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  const size_t first = s.find_first_not_of(' ');
  s = first == std::string::npos ? std::string() : s.substr(first);
  if (s.size() > 1) s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A quoted column doubles the quotes inside it, so the line stays one
// well-formed record whatever the text holds.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

std::string CAFile::QuoteText(const std::string& text) { return Quoted(text); }

namespace {

// A line break inside a field (texts from results files carry any byte)
// would end its row early: it becomes a blank.
std::string OneLine(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// The field's form in a line separated by sep (not a blank).
std::string FieldForm(const std::string& s, const std::string& sep, bool quoted) {
  // A field never carries its separator bare: one holding it (a number
  // grouped with the separator's character, a name with a tab) is quoted.
  // Tab-separated fields are otherwise bare, a quote in them a character.
  const bool holdsSeparator = !sep.empty() && s.find(sep) != std::string::npos;
  if (sep == "\t") return holdsSeparator ? Quoted(s) : s;
  return quoted || holdsSeparator || s.find('"') != std::string::npos ? Quoted(s) : s;
}

}  // namespace

std::string CAFile::SeparatedField(const char* text, const char* separator, bool quoted) {
  const std::string s = OneLine(text);
  const std::string sep = separator ? separator : "";
  if (sep == " ") return s;
  return FieldForm(Trimmed(s.c_str()), sep, quoted);
}

std::string CAFile::SeparatedLine(const char* text, const char* separator) {
  std::string s = OneLine(text);
  const std::string sep = separator ? separator : "";
  if (sep == " ") return s;
  // Its indent is part of what it says (a log line under its heading).
  const size_t last = s.find_last_not_of(' ');
  s.erase(last == std::string::npos ? 0 : last + 1);
  return FieldForm(s, sep, false);
}

void CAFile::AddColumn(int16_t column, const char* text, bool quoted) {
  if (std::strcmp(m_Separator, " ") == 0) {
    const int16_t at = AdjustColumn(column);
    const std::string t = SeparatedField(text, m_Separator, false);
    const std::string s = quoted ? Quoted(t) + m_Separator : t + m_Separator;
    Put(at, s.c_str());
    return;
  }
  const int16_t at = AdjustColumnNoBlanks(column);
  Put(at, (SeparatedField(text, m_Separator, quoted) + m_Separator).c_str());
}

void CAFile::AddSepColumn(int16_t column, const char* text) { AddColumn(column, text, false); }
void CAFile::AddQuoteSepColumn(int16_t column, const char* text) { AddColumn(column, text, true); }
void CAFile::SetTabColumnSeparator() { std::strcpy(m_Separator, "\t"); }
void CAFile::SetSpaceColumnSeparator() { std::strcpy(m_Separator, " "); }
