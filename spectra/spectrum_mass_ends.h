#pragma once
// The mass range a spectrum's pairs span.
#include <cstdint>

#include "common/kelt_export.h"
#include "spectra/spectrum_record.h"

// The masses of the first and last pairs whose mass is finite, in pair
// order; 0 when the spectrum has no such pair. A damaged pair never sets
// a mass range.
KELT_API int32_t PlusSpt_GetFiniteMassEnds(const STRUCT_SPT_PLUS* spt, double* first, double* last);
