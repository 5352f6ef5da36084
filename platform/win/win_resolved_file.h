#pragma once
// What a name leads to, resolved as win::paths::SameFile resolves it (which
// asks this): the file's identity on its volume (links followed) when
// something lies there, and its Linux path with every link followed, the
// file's own name too (for a file not there yet, the folders that exist as
// the file system has them and the names below as given: the only key such
// a file has). Claims, caches, memories of files already handled and
// same-file guards keep this and compare it with Same, never a name's text.
#include <cstdint>
#include <string>
#include <string_view>
#include "win_export.h"

namespace win::paths {
struct WIN_CLASS ResolvedFile {
  bool found = false;
  uint64_t volume = 0, id = 0;
  std::string path;
  // One file: both there with one identity, or neither there and one path
  // but for case (the file a creation of either would make).
  bool Same(const ResolvedFile& other) const;
};
WIN_CLASS ResolvedFile Resolve(std::string_view winPath);
}  // namespace win::paths
