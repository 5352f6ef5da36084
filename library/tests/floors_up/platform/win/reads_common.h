#pragma once
// The platform stands below the library: refused.
#include "common/kelt_export.h"
#include "win/win_types.h"
