#pragma once
// Which reports file a report goes to.
#include <cstdint>

#include "common/kelt_export.h"
#include "win/win_types.h"

// The spooler file of the default report preferences when one is named and
// has a free slot (path filled, *temporary 0); an empty path and *temporary 1
// when none is named, so that the pages go to a new temporary reports file.
// A named file that cannot be opened or has no free slot left asks the user
// whether to make a new one or pick another (one picked without a free slot
// is asked about in turn); Cancel gives 0. path holds 260 characters.
KELT_API BOOL RPTS_GetReportsFile(char* path, int16_t* temporary);
