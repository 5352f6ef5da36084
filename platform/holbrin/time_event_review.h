#pragma once
// [152] What becomes of a time-event section whose check found errors,
// once the errors were shown: the user is asked on window whether to keep
// the events as they stand. path is the data file, sourcePath the file the
// events came from (the same file when they were edited in place).
// ask = 0 keeps nothing without asking. Nonzero when the events are kept;
// 0 when the user declines or the section cannot be read.
#include <cstdint>

#include "holbrin.h"
#include "win/win_types.h"

HOLBRIN_API BOOL ReviewTimeEventErrors(HWND window, const char* path, const char* sourcePath, uint16_t moduleId,
                                       uint16_t moduleAddress, const char* tag, int32_t ask);
