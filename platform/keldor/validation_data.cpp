// Removing records from a validation file.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "keldor.h"
#include "orvik32/orvik32_batches.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"

namespace {
// Removes every record whose name matches the given name, ignoring case, from a file made of a
// 93-byte head and 94-byte records, each beginning with an 80-byte name field. The file is read
// whole, the head and unmatched records are copied in order, and the copy replaces the file.
constexpr size_t kHead = 93, kRecord = 94, kName = 80;

bool ReadAll(const char* path, std::vector<char>* bytes) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  // Refused: a size of 4 GB or more (high word set), a failed size query, or 64 MB and up.
  bool ok = !high && size != INVALID_FILE_SIZE && size < (64u << 20);
  if (ok) {
    bytes->resize(size);
    DWORD got = 0;
    // An empty file succeeds without reading; a short read fails.
    ok = size == 0 || (ReadFile(h, bytes->data(), size, &got, nullptr) && got == size);
  }
  CloseReadHandle(h);
  return ok;
}
}  // namespace

int32_t RemoveFileFromValidationData(const char* validationFile, const char* name) {
  if (!validationFile || !name || !*name) return -1;
  // Read and written back under the file's claim: another program's
  // removal or added record between the two is kept.
  const orvik::FileChange change(validationFile);
  if (!change.held()) return -1;
  std::vector<char> bytes;
  // A body that is not whole records, e.g. head plus 5 bytes, gives -1 and leaves the file
  // unchanged.
  if (!ReadAll(validationFile, &bytes) || bytes.size() < kHead || (bytes.size() - kHead) % kRecord) return -1;
  std::vector<char> kept(bytes.begin(), bytes.begin() + kHead);
  int32_t removed = 0;
  for (size_t at = kHead; at < bytes.size(); at += kRecord) {
    // strnlen caps at 80, so a name filling the field without a terminator is still compared
    // whole.
    const std::string recordName(&bytes[at], strnlen(&bytes[at], kName));
    if (strcasecmp(recordName.c_str(), name) == 0) {
      ++removed;
      continue;
    }
    kept.insert(kept.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + kRecord));
  }
  // With no match nothing is written.
  if (removed == 0) return 0;
  if (win::files::ReplaceFileContents(validationFile, kept.data(), kept.size()) != ERROR_SUCCESS) return -1;
  return removed;
}
