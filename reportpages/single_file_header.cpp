// The data file's header on a page-maker page.
#include "reportpages/single_file_header.h"

#include <cstdio>
#include <cstring>

#include "common/usable_numbers.h"
#include "common/data_file_utils.h"
#include "common/number_format.h"
#include "common/work_file.h"
#include "reportpages/page_maker.h"
#include "win/win_text_fit.h"

namespace kelt::pages {

// The name is bounded by size, since the field need not be terminated, and wrapped at 34 columns.
// The first line gets "Sample: " and is padded to 34 so the operator text beside it lines up.
std::vector<std::string> SampleLines(const char* sampleName, size_t size) {
  std::vector<std::string> lines = win::text::WrapToWidth(std::string(sampleName, strnlen(sampleName, size)), 34);
  char first[64];
  std::snprintf(first, sizeof first, "Sample: %-34s", lines[0].c_str());
  lines[0] = first;
  return lines;
}

}  // namespace kelt::pages

int16_t MPM_AddSingleFileHeader(CMPage* page, int16_t line, int16_t column, const STRUCT_WORK_FILE* wf,
                                const char* displayName, int16_t shortForm) {
  if (!page || !wf || !wf->filePath[0]) return line;
  int16_t cw = 0, ch = 0;
  MPM_SelectNormalFont(page, &cw, &ch);
  const char* name = displayName && displayName[0] ? displayName : wf->filePath;
  // Room for the name is the column count less 10, or 4 on pages of 14 columns or fewer, capped at
  // 500 for the buffer: 80 columns give 70.
  const int16_t room = static_cast<int16_t>(page->m_Columns > 14 ? page->m_Columns - 10 : 4);
  char shortened[512] = {};
  KELT_TruncateFileString(name, room < 500 ? room : 500, shortened);
  char text[512];
  std::snprintf(text, sizeof text, "File: %s", shortened);
  MPM_CLTextOut(page, column, line, text);
  if (shortForm) return static_cast<int16_t>(line + 1);

  char op[sizeof wf->operatorName + 1] = {};
  // The operator field may fill its bytes with no terminator, so it is copied into a zeroed buffer
  // one byte longer.
  std::memcpy(op, wf->operatorName, strnlen(wf->operatorName, sizeof wf->operatorName));
  const std::vector<std::string> sample = kelt::pages::SampleLines(wf->sampleName, sizeof wf->sampleName);
  MPM_CLTextOut(page, column, static_cast<int16_t>(line + 1), sample[0].c_str());
  std::snprintf(text, sizeof text, "Operator: %s", op);
  MPM_CLTextOut(page, static_cast<int16_t>(column + 44), static_cast<int16_t>(line + 1), text);
  // A long name's further lines push the rest of the header down.
  for (size_t i = 1; i < sample.size(); ++i)
    MPM_CLTextOut(page, static_cast<int16_t>(column + kelt::pages::kSampleIndent), static_cast<int16_t>(++line + 1),
                  sample[i].c_str());

  std::snprintf(text, sizeof text, "Scan Range: %lu - %lu Time Range: %s - %s min.",
                static_cast<unsigned long>(wf->msInfo.firstScan), static_cast<unsigned long>(wf->msInfo.lastScan),
                kelt::numbers::FormatNumber("%.2f", wf->startTime).c_str(),
                kelt::numbers::FormatNumber("%.2f", wf->endTime).c_str());
  MPM_CLTextOut(page, column, static_cast<int16_t>(line + 2), text);
  char date[32] = {}, time[32] = {};
  KELT_FormatDateTime(static_cast<int16_t>(wf->month), static_cast<int16_t>(wf->day), static_cast<int16_t>(wf->year),
                      static_cast<int16_t>(wf->hour), static_cast<int16_t>(wf->minute), date, time);
  std::snprintf(text, sizeof text, "Date: %s %s", date, time);
  MPM_CLTextOut(page, static_cast<int16_t>(column + 44), static_cast<int16_t>(line + 2), text);

  const size_t notes = strnlen(wf->description, sizeof wf->description);
  // Without notes, the header ends after the scan/date line.
  if (notes == 0) return static_cast<int16_t>(line + 3);
  char copy[sizeof wf->description + 1] = {};
  std::memcpy(copy, wf->description, notes);
  // Pages wider than 100 columns pad the notes to 124 characters, others to 64.
  std::snprintf(text, sizeof text, page->m_Columns > 100 ? "Sample Notes: %-124s" : "Sample Notes: %-64s",
                copy);
  MPM_CLTextOut(page, column, static_cast<int16_t>(line + 3), text);
  return static_cast<int16_t>(line + 4);
}
