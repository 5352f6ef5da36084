// The library-comparison link: the exchange file of a handed-over spectrum.
#include "comparison_link.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "win/win_file_replace.h"
#include "win/win_kernel.h"

namespace {

// Builds one CRLF text entry: the name, or "Unknown" when none is given; a formula and a weight
// only when present; a comment of "search" for a nonzero flag, else "compare"; the peak count; one
// "mass intensity;" line per peak; then a blank line.
std::string EntryText(const MSP_SPECTRUM& s, int32_t flag) {
  std::string text;
  char line[400];
  std::snprintf(line, sizeof line, "Name: %.*s\r\n", MSP_NAME_SIZE - 1, s.name[0] ? s.name : "Unknown");
  text += line;
  if (s.formula[0]) {
    std::snprintf(line, sizeof line, "Formula: %.*s\r\n", MSP_FORMULA_SIZE - 1, s.formula);
    text += line;
  }
  if (s.molecularWeight > 0) {
    // The weight is cut to a whole number.
    std::snprintf(line, sizeof line, "MW: %d\r\n", int(s.molecularWeight));
    text += line;
  }
  std::snprintf(line, sizeof line, "Comments: %s\r\n", flag ? "search" : "compare");
  text += line;
  std::snprintf(line, sizeof line, "Num Peaks: %d\r\n", int(s.peakCount));
  text += line;
  for (int i = 0; i < s.peakCount; ++i) {
    std::snprintf(line, sizeof line, "%.4f %.0f;\r\n", double(s.masses[i]), double(s.intensities[i]));
    text += line;
  }
  return text + "\r\n";
}

}  // namespace

// Gives null when the allocation fails.
COMPARISON_LINK* CreateComparisonLink() { return new (std::nothrow) COMPARISON_LINK{}; }

void FreeComparisonLink(COMPARISON_LINK* link) { delete link; }

BOOL SubmitComparisonSpectrum(COMPARISON_LINK* link, const MSP_SPECTRUM* spectrum, int32_t flag) {
  // The peak count must lie between 1 and MSP_MOST_PEAKS.
  if (!link || !spectrum || spectrum->peakCount <= 0 || spectrum->peakCount > MSP_MOST_PEAKS) return FALSE;
  char folder[MAX_PATH] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  // The temporary folder must leave room for the file name plus 8 bytes.
  if (n == 0 || n >= sizeof folder - sizeof COMPARISON_EXCHANGE_FILE - 8) return FALSE;
  char target[MAX_PATH];
  std::snprintf(target, sizeof target, "%s%s", folder, COMPARISON_EXCHANGE_FILE);
  const std::string text = EntryText(*spectrum, flag);
  // Written beside the exchange file, then put in its place.
  if (win::files::ReplaceFileContents(target, text.data(), text.size()) != ERROR_SUCCESS) return FALSE;
  // Only a successful write is counted and recorded as the last flag and file.
  ++link->sent;
  link->lastFlag = flag;
  std::snprintf(link->lastFile, sizeof link->lastFile, "%s", target);
  return TRUE;
}
