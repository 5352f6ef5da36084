// Stored paths read whole or refused.
#include "win_stored_paths.h"

#include <cstring>
#include <vector>

#include "win_profile.h"

namespace win::paths {

// Only the bytes before the first NUL count as the path. A null pointer or zero size gives the
// default read. A field with no NUL within size is marked Unterminated instead of being read past
// its end.
StoredPathRead ReadStoredPath(const char* field, size_t size) {
  StoredPathRead r;
  if (!field || size == 0) return r;
  const void* end = std::memchr(field, 0, size);
  if (!end) {
    r.outcome = StoredPath::Unterminated;
    return r;
  }
  return CheckStoredPath(std::string_view(field, size_t(static_cast<const char*>(end) - field)));
}

// An empty path gives the default read. A path longer than kStoredPathMost, or one with an
// embedded NUL, is TooLong. Only a path that passes both checks is copied out as Whole.
StoredPathRead CheckStoredPath(std::string_view path) {
  StoredPathRead r;
  if (path.empty()) return r;
  if (path.size() > kStoredPathMost || path.find('\0') != std::string_view::npos) {
    r.outcome = StoredPath::TooLong;
    return r;
  }
  r.outcome = StoredPath::Whole;
  r.path = std::string(path);
  return r;
}

StoredPathRead ReadProfilePath(const char* section, const char* key, const char* iniFile) {
  // Room for one character past the limit and the terminator: a longer
  // value comes back cut, and still too long.
  std::vector<char> value(kStoredPathMost + 2, 0);
  // A missing key yields the empty default. The buffer starts zero-filled, so ReadStoredPath
  // always finds a terminator.
  GetPrivateProfileStringA(section, key, "", value.data(), static_cast<DWORD>(value.size()), iniFile);
  return ReadStoredPath(value.data(), value.size());
}

bool CopyStoredPath(char* to, size_t toSize, const char* field, size_t fieldSize) {
  if (!to || toSize == 0) return false;
  const StoredPathRead read = ReadStoredPath(field, fieldSize);
  // The path must be shorter than the destination to leave room for a NUL: a 10-character path
  // needs toSize of at least 11.
  const bool fits = !read.refused() && read.path.size() < toSize;
  const size_t n = fits ? read.path.size() : 0;
  if (n) std::memmove(to, read.path.data(), n);
  // The rest is zeroed even on refusal, so the destination always ends up empty or terminated,
  // never holding stale bytes.
  std::memset(to + n, 0, toSize - n);
  return fits;
}

std::string StoredPathRefusal(const StoredPathRead& read, std::string_view what) {
  std::string text = "The path stored in ";
  text += what;
  switch (read.outcome) {
    case StoredPath::TooLong: return text + " is longer than " + std::to_string(kStoredPathMost) + " characters.";
    case StoredPath::Unterminated: return text + " has no end within its field.";
    // Any outcome other than the two refusals gives empty text.
    default: return "";
  }
}

}  // namespace win::paths
