#pragma once
// The processing log of a data file ("RecalcLog", STRUCT_RECALC_ENTRY),
// opened so that a log that is not there is told from one not read.
#include <cstdint>

#include "holbrin.h"

// As OpenRecalcLog: 1 opened (*log set), 0 when the file holds no
// processing log, -1 when it does (or may) and it could not be read.
HOLBRIN_API int32_t OpenRecalcLogEx [[nodiscard]] (const char* path, uint16_t moduleId, uint16_t moduleAddress,
                                                   const char* tag, HDHTABLE* log);
