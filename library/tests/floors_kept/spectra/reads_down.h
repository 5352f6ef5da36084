#pragma once
// Includes of the own floor and below, spelled from the root or relative,
// and of the platform.
#include "../common/data_points.h"
#include "common/kelt_export.h"
#include "spectra/spectrum_record.h"
#include "win/win_types.h"
