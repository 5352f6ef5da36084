// Spectrum-list file kinds told from their first entries.
#include "list_file_checks.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "msp_records.h"
#include "win/win_hand_edited.h"
#include "win/win_kernel.h"

namespace {

struct ListShape {
  bool named = false;    // a "Name:" line
  bool peaks = false;    // a "Num Peaks:" line
  bool grouped = false;  // a peak line with "(" groups
};

bool StartsNoCase(const std::string& line, const char* word) {
  size_t i = 0;
  for (; word[i]; ++i)
    if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Looks at the start of the file only: a list's first entries tell its form.
// 1 when read, 0 for no file, -1 when it could not be opened or read.
int Shape(const char* path, ListShape& shape) {
  if (!path || !*path) return 0;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!h || h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
  }
  std::string pending;
  bool inPeaks = false, atEnd = false, failed = false, first = true;
  char chunk[8192];
  // Lines as a 512-byte fgets gives them (a longer line comes in pieces),
  // ended as the list's rules end them: CR LF, LF or a lone CR.
  for (int n = 0; n < 2000; ++n) {
    size_t end = 0, next = 0;
    // Ended, and not by a CR whose LF may be in the next chunk.
    auto ended = [&] {
      next = win::edited::NextLine(pending, 0, &end);
      return end < pending.size() && !(pending[end] == '\r' && next == pending.size() && !atEnd);
    };
    while (!ended() && pending.size() < 511 && !atEnd) {
      DWORD got = 0;
      if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
        failed = true;
        break;
      }
      if (got == 0) atEnd = true;
      else pending.append(chunk, got);
    }
    if (failed || pending.empty()) break;
    // The list's rules pass a byte-order mark over.
    if (first && fandor::msp::TextStart(pending) > 0) {
      pending.erase(0, fandor::msp::TextStart(pending));
      first = false;
      --n;
      continue;
    }
    first = false;
    const bool whole = ended() && next <= 511;
    const size_t take = whole ? next : std::min<size_t>(pending.size(), 511);
    std::string line = pending.substr(0, whole ? end : take);
    pending.erase(0, take);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
      inPeaks = false;
      continue;
    }
    line = line.substr(start);
    if (StartsNoCase(line, "Name:")) {
      shape.named = true;
      inPeaks = false;
    } else if (StartsNoCase(line, "Num Peaks:")) {
      shape.peaks = true;
      inPeaks = true;
    } else if (inPeaks && line.find('(') != std::string::npos) {
      shape.grouped = true;
    }
    if (shape.named && shape.peaks && n > 200) break;
  }
  CloseReadHandle(h);
  return failed ? -1 : 1;
}

}  // namespace

int32_t CheckSpectrumListFileEx(const char* path) {
  ListShape s;
  const int read = Shape(path, s);
  if (read <= 0) return read;
  return s.named && s.peaks ? 1 : 0;
}

int32_t CheckMSPFormatEx(const char* path) {
  ListShape s;
  const int read = Shape(path, s);
  if (read <= 0) return read;
  return s.named && s.peaks && !s.grouped ? 1 : 0;
}

BOOL CheckSpectrumListFile(const char* path) { return CheckSpectrumListFileEx(path) > 0 ? TRUE : FALSE; }

BOOL CheckMSPFormat(const char* path) { return CheckMSPFormatEx(path) > 0 ? TRUE : FALSE; }
