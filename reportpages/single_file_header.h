#pragma once
// The data file's header block written straight onto a page of the page
// maker, for the plot pages of the controls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kelt_export.h"
#include "reportpages/metafile_page.h"

struct STRUCT_WORK_FILE;

namespace kelt::pages {

// The sample line of a file header: "Sample: " and the name in a column of
// 34 characters, a name longer than that wrapped onto further lines that
// go kSampleIndent columns on from the label, under its first line (never
// cut to a shorter name, which may well be another sample of the series).
inline constexpr int16_t kSampleIndent = 8;
std::vector<std::string> SampleLines(const char* sampleName, size_t size);

}  // namespace kelt::pages

// Writes "File:", sample and operator, scan and time range with the date,
// and the sample notes when there are any, from (column, line) in the
// normal font; returns the next free line. A set shortForm writes the file
// line alone. No work file or an empty path writes nothing and returns line.
KELT_API int16_t MPM_AddSingleFileHeader(CMPage* page, int16_t line, int16_t column, const STRUCT_WORK_FILE* workFile,
                                         const char* displayName, int16_t shortForm);
