#pragma once
// A path that a record field, a list entry or a setting stores, read whole
// or not at all. A field that fills its room with no end, or a value longer
// than a path may be, is no path: reading it as the shorter name its first
// bytes spell would open another file. Every reader of a stored path, the
// library search and its hit records, the dialogs and the settings alike,
// reads it here, so that one limit holds for all of them.
#include <cstddef>
#include <string>
#include <string_view>

#include "win_export.h"

namespace win::paths {

// The longest path a stored field may name: MAX_PATH less its terminator.
constexpr size_t kStoredPathMost = 259;

enum class StoredPath {
  Whole,         // the path, terminated within its field and not too long
  Empty,         // nothing stored
  TooLong,       // terminated, but longer than kStoredPathMost
  Unterminated,  // the field is full with no end
};

struct StoredPathRead {
  StoredPath outcome = StoredPath::Empty;
  std::string path;  // the whole path; empty unless outcome is Whole
  bool whole() const { return outcome == StoredPath::Whole; }
  // Neither a path nor an empty field: one to refuse in words.
  bool refused() const { return outcome == StoredPath::TooLong || outcome == StoredPath::Unterminated; }
};

// Reads a field of size bytes (a record's char[N], a list entry with the
// room left in its block). A null field reads as empty.
WIN_CLASS StoredPathRead ReadStoredPath(const char* field, size_t size);
// A path already in hand (one built from stored parts, an entry of a list
// split elsewhere): whole when it is not too long.
WIN_CLASS StoredPathRead CheckStoredPath(std::string_view path);
// A private-profile value, read into room beyond the limit so that a value
// too long is told from one that fits.
WIN_CLASS StoredPathRead ReadProfilePath(const char* section, const char* key, const char* iniFile);
// Copies a stored field's path whole into a field of toSize bytes (to and
// field may be one): false, with to emptied, when the path is refused or
// would not fit.
WIN_CLASS bool CopyStoredPath(char* to, size_t toSize, const char* field, size_t fieldSize);
// Why a refused path is refused, naming what held it ("the recent file
// entry run-1"): "The path stored in <what> is longer than 259 characters."
// or "... has no end within its field."; "" for a whole or empty one.
WIN_CLASS std::string StoredPathRefusal(const StoredPathRead& read, std::string_view what);

}  // namespace win::paths
