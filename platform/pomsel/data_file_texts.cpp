// Human-readable texts of the acquisition records, written into a stream.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "orvik32/orvik32_batches.h"
#include "pomsel.h"

namespace pomsel {
// The callers below treat a false answer as a table that gave nothing, and then ask Unread whether
// it is missing or unreadable.
bool ReadSegments(const char* path, uint16_t id, uint16_t address, std::vector<DF_METHOD_SEGMENT>& out);
bool ReadAttributes(const char* path, uint16_t id, uint16_t address, std::vector<DF_MODULE_ATTRIBUTE>& out);
bool ReadEvents(const char* path, uint16_t id, uint16_t address, std::vector<DF_EVENT_LOG_ENTRY>& out);
// False only when the file's scan functions are there and cannot be read.
bool ReadScanFunctions(const char* path, uint16_t id, uint16_t address, std::vector<DF_SCAN_FUNCTION>& out);
}  // namespace pomsel

namespace {

// A fixed text field as a string, never reading past its end.
template <size_t N>
std::string Field(const char (&text)[N]) {
  // strnlen stops at the first zero byte or at N, so a field that fills its array without a
  // terminator still yields N characters.
  return std::string(text, strnlen(text, N));
}

bool Put(FILE* stream, const std::string& text) {
  // True only when every byte went out; an empty text writes nothing and counts as written.
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// The printf attribute lets the compiler check each call's arguments against its format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer result to 511 characters and always terminates the buffer, so the
  // return below never runs past it.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Text of a plain section, 0-terminated; empty when it is missing.
bool ReadText(const char* path, const char* name, std::string& text) {
  text.clear();
  if (!path || !name) return false;
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  if (!s) return false;
  uint32_t size = GetSectionSize(s);
  // A reported size of 0xFFFFFFFF and any size above 16 MiB are refused; a size of zero is read as
  // an empty text that still counts as success.
  bool ok = size != 0xFFFFFFFFu && size <= 16u * 1024u * 1024u;
  if (ok && size) {
    text.resize(size);
    // The read starts from offset 0 and must return every byte, or the whole read fails.
    ok = SeekSection(s, 0, 0) == 0 && ReadSection(s, text.data(), size) == size;
  }
  CloseReadSection(s);
  // On any failure the caller gets an empty string, never a partial one.
  if (!ok) text.clear();
  return ok;
}

bool WriteText(const char* path, const std::string& name, const char* text) {
  if (!path || name.empty() || !text) return false;
  // A change of the data file, made under its claim.
  orvik::FileChange change(path);
  // The section is only created while the claim is held; without the claim nothing is written.
  HSECTION s = change.held() ? CreateSection(path, name.c_str(), nullptr) : nullptr;
  if (!s) return false;
  uint32_t n = uint32_t(std::strlen(text));
  // An empty text still creates the section, just with no bytes in it.
  bool ok = n == 0 || WriteSection(s, text, n) == n;
  // CloseSection runs even after a failed write, and && short-circuiting means Commit is reached
  // only when both the write and the close succeeded.
  ok = CloseSection(s) && ok;  // committed whole at close
  return ok && change.Commit();
}

// Lines of stored text with CR LF ends whatever the stored ends were.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A zero byte ends the text, matching the 0-terminated sections ReadText returns.
    if (c == '\0') break;
    if (c == '\r' || c == '\n') {
      // A CR LF or LF CR pair becomes a single line end, but two equal characters give two. For
      // example, "a\n\rb\n\nc" becomes "a\r\nb\r\n\r\nc\r\n".
      if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
      out += "\r\n";
    } else {
      out += c;
    }
  }
  // A final CR LF is added when it is missing, and an empty text stays empty.
  if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)) out += "\r\n";
  return out;
}

std::string SegmentText(const DF_METHOD_SEGMENT& s, const std::vector<DF_SCAN_FUNCTION>& functions,
                        bool detail) {
  std::string ion = Field(s.ionisation);
  // An empty ionisation field is shown as EI+, and a nonzero dataKind means centroid. A segment
  // with one function reads "1 scan function", without the s.
  std::string text = Format("Segment %u: %.3f to %.3f min, %s, %u scan function%s, %s data\r\n",
                            unsigned(s.number), s.startTime, s.endTime, ion.empty() ? "EI+" : ion.c_str(),
                            unsigned(s.scanFunctionCount), s.scanFunctionCount == 1 ? "" : "s",
                            s.dataKind ? "centroid" : "profile");
  if (!detail) return text;
  text += Format("  Scan time: %.3f s, inter-scan delay: %.3f s\r\n", s.scanTime, s.interScanDelay);
  text += Format("  Mass range: %.1f to %.1f\r\n", s.lowMass, s.highMass);
  std::string description = Field(s.description);
  if (!description.empty()) text += "  Description: " + description + "\r\n";
  for (const DF_SCAN_FUNCTION& f : functions) {
    // A function is listed under the segment whose number matches its segment field, keeping the
    // order in which the functions were read.
    if (f.segment != s.number) continue;
    text += Format("  Function %u: %s", unsigned(f.channel), Field(f.shortName).c_str());
    std::string longName = Field(f.longName);
    if (!longName.empty()) text += " (" + longName + ")";
    text += "\r\n";
  }
  return text;
}

// The answer of a table that gave nothing: 0 when it is not there, -1 when
// it is there and could not be read.
BOOL Unread(const char* path, const char* base, uint16_t id, uint16_t address) {
  char name[80];
  // Table names are built from the base name, id and address with the "1" suffix. If the name
  // cannot be built, the answer is 0 (not there).
  if (!path || !BuildDHSectionName(name, base, id, address, "1")) return FALSE;
  // Any answer from SectionThere other than 0 (present or unknown) counts as unreadable.
  return SectionThere(path, name) == 0 ? FALSE : -1;
}

// 1 written; 0 no such segment (or no stream); -1 a table that could not be
// read, or text that could not be written.
BOOL SegmentLog(FILE* stream, const char* path, uint16_t address, uint16_t id, int16_t segment,
                bool detail) {
  std::vector<DF_METHOD_SEGMENT> segments;
  if (!stream) return FALSE;
  if (!pomsel::ReadSegments(path, id, address, segments)) return Unread(path, "MSMethodSegments", id, address);
  std::vector<DF_SCAN_FUNCTION> functions;
  for (const DF_METHOD_SEGMENT& s : segments)
    if (segment > 0 && s.number == uint16_t(segment)) {
      if (!pomsel::ReadScanFunctions(path, id, address, functions)) return -1;
      return Put(stream, SegmentText(s, functions, detail)) ? TRUE : -1;
    }
  return FALSE;
}

// As SegmentLog: 1, 0 for no attributes, -1.
BOOL Attributes(FILE* stream, const char* path, uint16_t address, uint16_t id, bool grouped) {
  std::vector<DF_MODULE_ATTRIBUTE> items;
  if (!stream) return FALSE;
  // A read failure is passed on as Unread's 0 or -1, so a missing table and an empty one both come
  // back as 0.
  if (!pomsel::ReadAttributes(path, id, address, items)) return Unread(path, "ModuleAttributes", id, address);
  if (items.empty()) return FALSE;
  std::string text, group;
  bool first = true;
  for (const DF_MODULE_ATTRIBUTE& a : items) {
    std::string g = Field(a.group);
    // With grouping on, a "[group]" heading starts each run of equal groups, with a blank line
    // before every heading except the first. For example, groups A, A, B give "[A]", two rows, a
    // blank line, "[B]", one row.
    if (grouped && (first || g != group)) text += (first ? "" : "\r\n") + std::string("[") + g + "]\r\n";
    first = false;
    group = g;
    // Names are left-aligned and padded to 32 columns. A longer name pushes its value right with
    // no space between them.
    text += Format("%-32s%s\r\n", Field(a.name).c_str(), Field(a.value).c_str());
  }
  return Put(stream, text) ? TRUE : -1;
}

// As SegmentLog: 1, 0 for no events, -1.
BOOL Events(FILE* stream, const char* path, uint16_t address, uint16_t id) {
  std::vector<DF_EVENT_LOG_ENTRY> items;
  if (!stream) return FALSE;
  if (!pomsel::ReadEvents(path, id, address, items)) return Unread(path, "EventLog", id, address);
  if (items.empty()) return FALSE;
  static const char* const kinds[] = {"Info", "Warning", "Error"};
  std::string text;
  for (const DF_EVENT_LOG_ENTRY& e : items)
    text += Format("%9.4f min  %-7s  %s\r\n", e.time / 10000.0, e.kind < 3 ? kinds[e.kind] : "Event",
                   Field(e.text).c_str());
  return Put(stream, text) ? TRUE : -1;
}

// The older writers answer TRUE or FALSE only.
BOOL Written(BOOL answer) { return answer > 0 ? TRUE : FALSE; }

}  // namespace

POMSEL_API BOOL DF_WriteMethodSegmentText(FILE* stream, const char* path, uint16_t address, uint16_t id,
                                          int16_t detail, int16_t headings) {
  std::vector<DF_METHOD_SEGMENT> segments;
  if (!stream) return FALSE;
  if (!pomsel::ReadSegments(path, id, address, segments)) return Unread(path, "MSMethodSegments", id, address);
  if (segments.empty()) return FALSE;
  // Segments without the functions they hold are not written.
  std::vector<DF_SCAN_FUNCTION> functions;
  // The scan functions are read even when detail is below 2 and they are not printed, so an
  // unreadable function table fails the whole text.
  if (!pomsel::ReadScanFunctions(path, id, address, functions)) return -1;
  std::string text;
  if (headings) text += Format("MS Method: %zu segment%s\r\n", segments.size(), segments.size() == 1 ? "" : "s");
  // Only detail 2 or above adds scan times, mass ranges, the description and the function lines.
  for (const DF_METHOD_SEGMENT& s : segments) text += SegmentText(s, functions, detail >= 2);
  return Put(stream, text) ? TRUE : -1;
}

POMSEL_API BOOL WriteMethodSegmentText(FILE* stream, const char* path, uint16_t address, uint16_t id,
                                       int16_t detail, int16_t headings) {
  return Written(DF_WriteMethodSegmentText(stream, path, address, id, detail, headings));
}

POMSEL_API BOOL WriteMethodSegmentLogText(FILE* stream, const char* path, uint16_t address, uint16_t id,
                                          int16_t segment, int16_t detail, int16_t) {
  // The last argument is not used.
  return Written(SegmentLog(stream, path, address, id, segment, detail != 0));
}

POMSEL_API BOOL Pomsel_WriteSegmentText(FILE* stream, const char* path, uint16_t address, uint16_t id,
                                        int16_t segment) {
  return Written(SegmentLog(stream, path, address, id, segment, true));
}

POMSEL_API BOOL DF_WriteSegmentMethodText(FILE* stream, const char* path, uint16_t address, uint16_t id,
                                          int16_t segment) {
  // This form gives back the three-way answer of SegmentLog unchanged.
  return SegmentLog(stream, path, address, id, segment, true);
}

POMSEL_API BOOL WriteModuleAttributesText(FILE* stream, const char* path, uint16_t address, uint16_t id) {
  return Written(Attributes(stream, path, address, id, false));
}

POMSEL_API BOOL WriteModuleAttributesTextEx(FILE* stream, const char* path, uint16_t address, uint16_t id) {
  return Written(Attributes(stream, path, address, id, true));
}

POMSEL_API BOOL DF_WriteModuleAttributesText(FILE* stream, const char* path, uint16_t address, uint16_t id) {
  return Attributes(stream, path, address, id, false);
}

POMSEL_API BOOL WriteEventLogText(FILE* stream, const char* path, uint16_t address, uint16_t id) {
  return Written(Events(stream, path, address, id));
}

POMSEL_API BOOL DF_WriteEventLogText(FILE* stream, const char* path, uint16_t address, uint16_t id) {
  return Events(stream, path, address, id);
}

POMSEL_API BOOL WriteSamplePrepText(FILE* stream, const char* path) {
  if (!stream || !path) return FALSE;
  HSECTION listing = FindSectionsByStem(path, "SamplePrep");
  // Only the first section whose name starts with SamplePrep is written.
  if (!listing) return -1;  // the file could not be listed
  char name[256] = {};
  const bool any = CountSectionMatches(listing) > 0;
  const bool named = any && GetSectionMatchName(listing, 0, name, sizeof name);
  CloseReadSection(listing);
  if (!any) return FALSE;
  std::string text;
  // A section that was named but could not be read gives FALSE only when it is confirmed not
  // there. A name that could not be fetched, or a section in an unknown state, gives -1.
  if (!named || !ReadText(path, name, text)) return named && SectionThere(path, name) == 0 ? FALSE : -1;
  text = WithCrLf(text);
  // A text that is empty after cleaning gives FALSE, as does a failed write.
  return !text.empty() && Put(stream, text);
}

POMSEL_API BOOL DF_WriteSamplePrepText(FILE* stream, const char* path) {
  return WriteSamplePrepText(stream, path);
}

POMSEL_API BOOL WriteSamplePrep(const char* path, uint16_t id, uint16_t address, const char* text) {
  char name[80];
  // The section name carries the id, the address and the "1" suffix; if the name cannot be built,
  // nothing is written.
  return BuildDHSectionName(name, "SamplePrep", id, address, "1") && WriteText(path, name, text);
}

POMSEL_API int32_t GetNotesLength(const char* methodPath) {
  std::string text;
  // A null path or a missing Notes section gives 0. An unreadable one gives -1.
  if (!ReadText(methodPath, "Notes", text)) return !methodPath || SectionThere(methodPath, "Notes") == 0 ? 0 : -1;
  // The length runs up to the first zero byte and does not count the terminator.
  return int32_t(strnlen(text.c_str(), text.size()));
}

POMSEL_API int32_t ReadNotesEx(const char* methodPath, char* buffer, int32_t length) {
  std::string text;
  if (!buffer || length <= 0) return -1;
  if (!ReadText(methodPath, "Notes", text)) return !methodPath || SectionThere(methodPath, "Notes") == 0 ? 0 : -1;
  size_t n = strnlen(text.c_str(), text.size());
  // At most length bytes are copied. When the notes fill the buffer exactly, no terminator is
  // written, so callers needing one pass GetNotesLength plus 1.
  size_t copy = std::min(n, size_t(length));
  std::memcpy(buffer, text.data(), copy);
  if (copy < size_t(length)) buffer[copy] = '\0';
  // A text that was read gives 1 even when it was cut short.
  return 1;
}

POMSEL_API BOOL ReadNotes(const char* methodPath, char* buffer, int32_t length) {
  // Missing notes (0) and errors (-1) both give FALSE.
  return ReadNotesEx(methodPath, buffer, length) > 0 ? TRUE : FALSE;
}

POMSEL_API BOOL WriteNotes(const char* methodPath, const char* text) {
  // The notes are stored as they are given, with no line-end conversion, and WriteText commits
  // them under the file's claim.
  return WriteText(methodPath, "Notes", text);
}
