// Small readers shared by the work-file and trace code.
#include "common/data_file_reading.h"

#include <algorithm>
#include <cstring>

#include "orvik32/orvik32.h"
#include "win/win_kernel.h"
#include "win/win_locale.h"

namespace kelt::datafile {

// A null path or buffer gives -1 before the store is asked; otherwise the store's ReadFileStart
// result is returned unchanged.
int64_t ReadFilePrefix(const char* path, void* buffer, uint32_t count, uint64_t* fileSize) {
  if (!path || !buffer) return -1;
  // Through the store: a kernel open and close of a file the store holds
  // locks on would drop them.
  return ::ReadFileStart(path, buffer, count, fileSize);
}

// Reads the whole section into out in pieces of at most 4000 bytes: for example, a section of 9000
// bytes is read as 4000, 4000 and 1000. A size of 0xFFFFFFFF, a failed seek, a short read or a
// throw all give false. After a failed read, out keeps its full size with only part of it filled.
// The section is closed on every path once it has opened.
bool ReadWholeSection(const char* path, const char* name, std::vector<uint8_t>& out) {
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  if (!s) return false;
  bool ok = false;
  try {
    const uint32_t size = GetSectionSize(s);
    if (size != 0xFFFFFFFFu && SeekSection(s, 0, 0) == 0) {
      out.assign(size, 0);
      ok = true;
      for (uint32_t at = 0; ok && at < size;) {
        const uint32_t chunk = std::min<uint32_t>(size - at, 4000);
        ok = ReadSection(s, out.data() + at, chunk) == chunk;
        at += chunk;
      }
    }
  } catch (...) {
    ok = false;
  }
  CloseReadSection(s);
  return ok;
}

// Zeroes the field first, so every early return leaves an empty string. The text is measured up to
// maxChars or its first NUL.
void WideToField(const char16_t* text, int maxChars, char* field, int fieldSize) {
  std::memset(field, 0, static_cast<size_t>(fieldSize));
  if (!text || maxChars <= 0 || fieldSize <= 1) return;
  int n = 0;
  while (n < maxChars && text[n]) ++n;
  if (n == 0) return;
  // The whole text is converted in one call into fieldSize - 1 bytes. When that gives nothing, the
  // loop below keeps as many leading characters as fit whole: with fieldSize 4 and "abcde", the
  // field gets "abc".
  int written = WideCharToMultiByte(CP_ACP, 0, text, n, field, fieldSize - 1, nullptr, nullptr);
  if (written <= 0) {
    // The text does not fit whole: convert character by character.
    written = 0;
    for (int i = 0; i < n; ++i) {
      char one[8];
      int k = WideCharToMultiByte(CP_ACP, 0, text + i, 1, one, sizeof one, nullptr, nullptr);
      if (k <= 0 || written + k > fieldSize - 1) break;
      std::memcpy(field + written, one, static_cast<size_t>(k));
      written += k;
    }
  }
  field[fieldSize - 1] = '\0';
}

// Copies at most min(maxChars, fieldSize - 1) bytes; the memset has already put the terminating
// NUL in place.
void TextToField(const char* text, int maxChars, char* field, int fieldSize) {
  std::memset(field, 0, static_cast<size_t>(fieldSize));
  if (!text || maxChars <= 0 || fieldSize <= 1) return;
  const size_t n = strnlen(text, static_cast<size_t>(std::min(maxChars, fieldSize - 1)));
  std::memcpy(field, text, n);
}

}  // namespace kelt::datafile
