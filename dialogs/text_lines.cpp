// Producers' texts turned into list-box lines.
#include "dialogs/text_lines.h"

#include <cstring>

#include "common/log_text_files.h"
#include "orvik32/orvik32.h"
#include "win/win_gdi.h"
#include "win/win_kernel.h"
#include "win/win_user.h"
#include "win/win_stdio.h"

namespace kelt::dlg {
namespace {

// List lines are at most 99 characters of input. AppendMethodTextLines gets this from the fgets
// buffer of kPiece + 1 bytes. AppendLogTextLines counts input bytes in inPiece. A tab still widens
// to four blanks after the cut, so a piece of 99 tabs shows as 396 characters.
constexpr size_t kPiece = 99;  // characters of one list line

// A byte as the list shows it: tabs widen, other control bytes and bytes
// above 127 are dropped.
void Keep(std::string& out, unsigned char c) {
  // Byte 127 is inside the kept range. CR and LF are dropped here, so callers must spot line ends
  // themselves before a byte reaches Keep.
  if (c == '\t') out += "    ";
  else if (c >= 32 && c <= 127) out += static_cast<char>(c);
}

// Also true for an empty string, since find_first_not_of then returns npos.
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

}  // namespace

void AppendMethodTextLines(std::FILE* stream, std::vector<std::string>& lines) {
  if (!stream) return;
  bool lastBlank = false;
  char piece[kPiece + 1];
  // fgets stops after a newline or after 99 bytes, so a long line arrives in several pieces.
  // Example: a line of exactly 99 characters comes first without its newline; the next call
  // returns the newline alone, which becomes an extra blank list line.
  while (std::fgets(piece, sizeof piece, stream)) {
    std::string line;
    for (const char* p = piece; *p; ++p) Keep(line, static_cast<unsigned char>(*p));
    // A bare newline, or a piece made only of dropped bytes, shows as two blanks so that no list
    // item is an empty string.
    if (line.empty()) line = "  ";
    const bool blank = Blank(line);
    // Runs of blank lines show as one.
    if (blank && lastBlank && !lines.empty()) continue;
    lines.push_back(line);
    lastBlank = blank;
  }
}

// False only when the file cannot be opened. Lines are appended to what the caller passed, never
// cleared first.
bool ReadMethodTextFile(const char* path, std::vector<std::string>& lines) {
  std::FILE* f = win::crt::OpenStream(path, "rt");
  if (!f) return false;
  AppendMethodTextLines(f, lines);
  std::fclose(f);
  return true;
}

// The stream is read byte by byte so that CR LF, lone CR and lone LF can all end a line, and a
// long line can be cut. finish closes the pending line and returns false when reading must stop.
void AppendLogTextLines(std::FILE* stream, bool acquisitionFilter, std::vector<std::string>& lines) {
  if (!stream) return;
  // Without the filter every line is kept from the first.
  bool inBlock = !acquisitionFilter;
  std::string line;
  bool open = false;  // a line has started
  // Before the block, lines are dropped until a banner line that also names the Acquisition
  // Method; that banner is kept. Inside the block, the next banner stops the reading and is not
  // pushed. Example: "**** Acquisition Method ****" is kept, and a later "==== Pump ====" ends the
  // output.
  auto finish = [&]() -> bool {
    std::string shown = line.empty() ? std::string("  ") : line;
    line.clear();
    open = false;
    if (acquisitionFilter) {
      const bool banner = shown.find("**********") != std::string::npos || shown.find("==========") != std::string::npos;
      if (!inBlock) {
        if (banner && shown.find("Acquisition Method") != std::string::npos) inBlock = true;
        else return true;
      } else if (banner && !lines.empty()) {
        return false;  // the next block begins: reading stops
      }
    }
    lines.push_back(shown);
    return true;
  };
  int c;
  size_t inPiece = 0;
  while ((c = std::fgetc(stream)) != EOF) {
    if (c == '\r' || c == '\n') {
      if (c == '\r') {
        const int next = std::fgetc(stream);
        // A CR followed by LF counts as one line end; any other byte after a lone CR is put back
        // for the next round.
        if (next != '\n' && next != EOF) std::ungetc(next, stream);
      }
      // Consecutive line ends give "  " lines; unlike method texts, runs of them are not merged.
      if (!finish()) return;
      inPiece = 0;
      continue;
    }
    // A longer line goes on in the next list line.
    if (inPiece == kPiece) {
      // The cut happens only when a 100th byte arrives. A line of exactly 99 bytes followed by its
      // line end therefore gives one list line, with no blank line after it.
      if (!finish()) return;
      inPiece = 0;
    }
    open = true;
    ++inPiece;
    Keep(line, static_cast<unsigned char>(c));
  }
  // A last line without a line end is kept. After a line end, open is false, so no empty trailing
  // line is added.
  if (open) finish();
}

bool ReadLogTextFile(const char* path, bool acquisitionFilter, std::vector<std::string>& lines) {
  std::FILE* f = win::crt::OpenStream(path, "rt");
  if (!f) return false;
  AppendLogTextLines(f, acquisitionFilter, lines);
  std::fclose(f);
  return true;
}

// Only CR LF or LF CR pairs end a line. A lone CR or LF is dropped by Keep and joins its
// neighbours: "a\nb" gives the single line "ab". Lines here are not cut at 99 characters.
void SplitTextBlock(const char* text, size_t size, std::vector<std::string>& lines) {
  if (!text) return;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c == '\r' || c == '\n') && i + 1 < size) {
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) {
        lines.push_back(line.empty() ? std::string("  ") : line);
        line.clear();
        open = false;
        // Skips the second byte of the pair.
        ++i;
        continue;
      }
    }
    open = true;
    Keep(line, c);
  }
  if (open) lines.push_back(line.empty() ? std::string("  ") : line);
}

// The font is measured on the list's own DC so that rows are set to the font's line height plus
// external leading.
void SetListFont(HWND list, HFONT font) {
  if (!list || !font) return;
  int height = 0;
  if (HDC dc = GetDC(list)) {
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm)) height = tm.tmHeight + tm.tmExternalLeading;
    // The previous object is selected back before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(list, dc);
  }
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // If the metrics cannot be read, the font is still set and the row height is left as it was.
  if (height > 0) SendMessageA(list, LB_SETITEMHEIGHT, 0, height);
}

std::string TemporaryTextFile(const char* prefix) {
  char folder[MAX_PATH + 1] = {};
  // GetTempPathA returns the needed size when the buffer is too small, so n >= sizeof folder means
  // the path did not fit.
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder) return {};
  char name[MAX_PATH + 1] = {};
  // With a unique value of 0, GetTempFileNameA creates the empty file, so it exists when the name
  // is returned. Only the first three characters of prefix are used.
  if (!GetTempFileNameA(folder, prefix, 0, name)) return {};
  return name;
}

std::string SampleNotesShown(const STRUCT_WORK_FILE* workFile) {
  char* notes = nullptr;
  // A negative result means the notes could not be read. Zero or more with a null pointer shows as
  // an empty text.
  const int32_t got = KELT_GetRecordDescriptionTextEx(workFile, &notes);
  if (got < 0) return kNotesUnreadable;
  // At most 1000 characters are taken. The block is released with FreeBlock after it is copied.
  std::string shown = notes ? std::string(notes, strnlen(notes, 1000)) : std::string();
  if (notes) FreeBlock(notes);
  return shown;
}

}  // namespace kelt::dlg
