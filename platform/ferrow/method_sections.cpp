// Texts of the data-handling sections of a method or data file.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "ferrow.h"
#include "holbrin/holbrin.h"

namespace {

// Formats into a 512-byte buffer, so longer output is cut short by vsnprintf, then ends the line
// with CR LF.
void Line(FILE* f, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, f);
  std::fputs("\r\n", f);
}

// Reads a fixed-size name field that need not end in a NUL: at most n characters, stopping at the
// first NUL.
std::string Bounded(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// Kinds outside 0 to 2 print as "Unknown" instead of failing the section.
const char* Smoothing(int kind) {
  switch (kind) {
    case 0: return "None";
    case 1: return "Moving mean";
    case 2: return "Savitzky-Golay";
    default: return "Unknown";
  }
}

// Every kind except 1 and 3 prints as external standard, including 0 and 2.
const char* Calculation(int kind) {
  switch (kind) {
    case 1: return "Percent";
    case 3: return "Internal standard";
    default: return "External standard";
  }
}

// Joins at most the first 10 ranges with '+', giving a single mass where low equals high; ranges
// {69,69} and {100,120} give "69.0+100.0-120.0". A count of zero or less gives "RIC".
std::string MassList(const DH_MASS_LIST& list) {
  std::string s;
  const int n = list.count > 10 ? 10 : list.count;
  for (int i = 0; i < n; ++i) {
    char r[64];
    if (list.ranges[i].lowMass == list.ranges[i].highMass) std::snprintf(r, sizeof r, "%.1f", list.ranges[i].lowMass);
    else std::snprintf(r, sizeof r, "%.1f-%.1f", list.ranges[i].lowMass, list.ranges[i].highMass);
    if (!s.empty()) s += '+';
    s += r;
  }
  return s.empty() ? std::string("RIC") : s;
}

bool WriteGlobalParams(FILE* f, const char* path, const char* section) {
  // Only record 0 of the section is printed.
  HDHTABLE t = OpenDHTableSection(path, section, sizeof(STRUCT_DH_GLOBAL_PARAMS), FALSE);
  if (!t) return false;
  STRUCT_DH_GLOBAL_PARAMS g;
  // A section with no records counts as unread, so the caller goes on to ask whether the section
  // exists.
  const bool ok = CountDHRecords(t) > 0 && GetDHRecord(t, 0, &g);
  // The record set is freed on both paths before anything is written.
  FreeDHRecordSet(t);
  if (!ok) return false;
  Line(f, "Global Parameters");
  // Peak width is stored in tenths of a second: 25 prints as 2.5 s.
  Line(f, "  Peak width:            %.1f s", g.peakWidthTenths / 10.0);
  Line(f, "  Slope sensitivity:     %u", unsigned(g.slopeSensitivity));
  Line(f, "  Tangent percent:       %u %%", unsigned(g.tangentPercent));
  Line(f, "  Peak size reject:      %.0f counts", double(g.peakSizeReject));
  Line(f, "  Smoothing:             %s, half width %d", Smoothing(g.smoothingKind), int(g.smoothingHalfWidth));
  Line(f, "  Dead time:             %.3f min", double(g.deadTime));
  Line(f, "  Noise:                 %s", g.noiseKind ? "Peak to peak" : "RMS");
  Line(f, "  Response basis:        %s", g.quant.responseBasis == 1 ? "Area" : "Height");
  Line(f, "  Calculation:           %s", Calculation(g.quant.calculationType));
  Line(f, "  Unknowns mass list:    %s", MassList(g.massList).c_str());
  return true;
}

bool WritePeakTable(FILE* f, const char* path, const char* section) {
  HDHTABLE t = OpenDHTableSection(path, section, sizeof(STRUCT_DH_COMPOUND), FALSE);
  if (!t) return false;
  const int32_t n = CountDHRecords(t);
  // A negative count leaves the vector empty, reads no records and fails at the check below.
  std::vector<STRUCT_DH_COMPOUND> compounds(n > 0 ? size_t(n) : 0);
  bool ok = n >= 0;
  // Stops at the first record that cannot be read; nothing is then written, so the table is
  // printed whole or not at all.
  for (int32_t i = 0; ok && i < n; ++i) ok = GetDHRecord(t, i, &compounds[size_t(i)]);
  FreeDHRecordSet(t);
  if (!ok) return false;
  Line(f, "Peak Table: %d compound%s", int(n), n == 1 ? "" : "s");
  Line(f, "  %-4s %-30s %9s  %-4s %s", "No.", "Name", "RT (min)", "ISTD", "Quant ion");
  for (const STRUCT_DH_COMPOUND& c : compounds) {
    // Retention time is stored in thousandths of a minute (12345 prints as 12.345), and names are
    // cut to 30 columns.
    Line(f, "  %-4u %-30.30s %9.3f  %-4s %s", unsigned(c.compoundNumber), Bounded(c.name, sizeof c.name).c_str(),
         c.retentionTime / 1000.0, (c.flags & DH_COMPOUND_INTERNAL_STANDARD) ? "Yes" : "No",
         MassList(c.massList).c_str());
  }
  return true;
}

}  // namespace

FERROW_API int32_t FormatMethodSection(FILE* stream, const char* path, const char* sectionName) {
  // Null arguments are answered like a missing section.
  if (!stream || !path || !sectionName) return 0;
  char base[64] = {}, tag[64] = {};
  uint16_t id = 0, address = 0;
  // The name is split into base, id, address and tag; a name that does not parse counts as
  // missing.
  if (!ParseDHSectionName(sectionName, base, sizeof base, &id, &address, tag, sizeof tag)) return 0;
  bool written = false;
  // The writers get the full section name, not just the parsed base.
  if (std::strcmp(base, "GlobalParams") == 0) written = WriteGlobalParams(stream, path, sectionName);
  else if (std::strcmp(base, "PeakTable") == 0) written = WritePeakTable(stream, path, sectionName);
  else return 0;
  if (written) return 1;
  // Only after a failed write does SectionThere decide between missing (0) and present but
  // unreadable (-1).
  return SectionThere(path, sectionName) == 0 ? 0 : -1;  // there but unread is no missing section
}
