#pragma once
// The sharing gate of an open, for a library that opens files through its
// own layer (the sectioned-file store's): a file another program, or a
// handle of this one, holds open without sharing what the open takes is
// refused to it as it is to CreateFileA.
#include <string>

#include "win_export.h"
#include "win_types.h"

namespace win::shares {
// Whether an open of the existing regular file at hostPath with this access
// and sharing is refused by a handle of any process (CreateFileA's gate,
// passed and let go at once). False when it is admitted, or when the file
// cannot be opened (nothing to tell).
WIN_CLASS bool OpenRefused(const std::string& hostPath, DWORD desiredAccess, DWORD shareMode);
}  // namespace win::shares
