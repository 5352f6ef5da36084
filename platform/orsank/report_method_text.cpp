// The text of a method's report format.
#include <cstdarg>
#include <cstring>

#include "holbrin/holbrin.h"
#include "orsank.h"

namespace {

// Writes one formatted line ending in CR LF; vsnprintf cuts any text past 255 characters rather
// than overrunning the buffer.
void Line(FILE* f, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, f);
  std::fputs("\r\n", f);
}

const char* YesNo(int v) { return v ? "Yes" : "No"; }

// Only kinds 0 and 2 have names of their own; 1 and any unknown kind print as tab separated.
const char* ExportKind(int kind) {
  switch (kind) {
    case 0: return "Comma separated";
    case 2: return "Blank separated";
    default: return "Tab separated";
  }
}

// Caps the printed column count at 61: a stored count of 70 prints 61.
int Columns(const DH_REPORT_COLUMN_SET& set) { return set.count > 61 ? 61 : set.count; }

}  // namespace

ORSANK_API int32_t FormatMethodSection(FILE* stream, const char* path, const char* sectionName) {
  // A missing argument counts as no section, returning 0 rather than -1.
  if (!stream || !path || !sectionName) return 0;
  char base[64] = {}, tag[64] = {};
  uint16_t id = 0, address = 0;
  // Any other base name, or a name that does not parse, counts as absent and returns 0.
  if (!ParseDHSectionName(sectionName, base, sizeof base, &id, &address, tag, sizeof tag) ||
      std::strcmp(base, "MSReportFormat2") != 0)
    return 0;
  STRUCT_REPORT_FORMAT r;
  // A format there that cannot be read is no missing one.
  if (!ReadReportFormat(path, sectionName, &r)) return SectionThere(path, sectionName) == 0 ? 0 : -1;
  // The stream gets nothing until the format is read, so the 0 and -1 returns leave it untouched.
  Line(stream, "Report Method");
  Line(stream, "  Summary report:        %s", YesNo(r.summaryReport));
  Line(stream, "  Summary export:        %s", YesNo(r.summaryExport));
  Line(stream, "  Chart report:          %s", YesNo(r.chartReport));
  Line(stream, "  Chart export:          %s", YesNo(r.chartExport));
  Line(stream, "  Export format:         %s", ExportKind(r.exportKind));
  Line(stream, "  Sample report columns: %d", Columns(r.sample.compoundColumns));
  return 1;
}
