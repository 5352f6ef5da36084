#pragma once
// What an open file handle refers to, beside the names of files.
#include <string_view>

#include "win_export.h"
#include "win_types.h"

namespace win::files {
// Whether an open file handle's file is the one a path names now: false
// for a file that another program replaced (or removed) at that path since
// the handle was opened, and for a handle that is no file.
WIN_CLASS bool HandleStillAt(HANDLE file, std::string_view winPath);
}  // namespace win::files
