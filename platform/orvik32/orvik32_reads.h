#pragma once
// Questions answered in the read of an open read-only section handle: in
// the very state of the file the handle reads, never a later one.
#include "orvik32/orvik32.h"

// 1 when the file, as the handle reads it, holds the named section, 0 when
// it does not; -1 when the handle cannot tell (it no longer reads in
// place, is not a read-only handle, or the calling thread stages a batch).
ORVIK_API int32_t SectionThereInRead(HSECTION section, const char* name);
