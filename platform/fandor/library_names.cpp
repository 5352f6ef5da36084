// Library names of a search's library list.
#include <cstring>
#include <string>

#include "fandor/fandor.h"
#include "fandor/library_search.h"
#include "win/win_profile.h"
#include "win/win_stored_paths.h"

BOOL GetLibraryName(int16_t index, const char* libraryList, char* buffer) {
  if (!buffer) return FALSE;
  buffer[0] = 0;
  if (index < 0) return FALSE;
  win::paths::StoredPathRead read;
  if (libraryList) {
    // Within the list's block; an entry the block does not end is no name.
    const char* p = libraryList;
    const char* end = libraryList + FANDOR_LIBRARY_LIST_SIZE;
    for (int i = 0; i < index; ++i) {
      const void* stop = std::memchr(p, 0, size_t(end - p));
      if (!stop || !*p) return FALSE;
      p = static_cast<const char*>(stop) + 1;
      if (p >= end) return FALSE;
    }
    read = win::paths::ReadStoredPath(p, size_t(end - p));
  } else {
    const std::string key = "Library" + std::to_string(index + 1);
    read = win::paths::ReadProfilePath("Libraries", key.c_str(), "fandor.ini");
  }
  // Whole or not at all: the search takes no longer path either.
  if (!read.whole()) return FALSE;
  std::memcpy(buffer, read.path.c_str(), read.path.size() + 1);
  return TRUE;
}
