// The data-file log and the shorter instrument log as text files.
#include "common/log_text_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/data_file_descriptions.h"
#include "common/data_file_utils.h"
#include "common/list_text_helpers.h"
#include "common/log_sections.h"
#include "common/number_format.h"
#include "common/results_access.h"
#include "common/section_stems.h"
#include "common/text_file_out.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "tevrin32/tevrin32.h"
#include "win/win_crt.h"
#include "win/win_host_text.h"
#include "win/win_kernel.h"
#include "win/win_stdio.h"
#include "win/win_user.h"

namespace {

const char kSeparator[] = "************************************************************\r\n";
static_assert(sizeof kSeparator == 60 + 2 + 1);
const char kCrLf[] = "\r\n";
const char kLfCr[] = "\n\r";
constexpr int kRevisionPiece = 120;
constexpr size_t kNotesBlock = 1000;

void Put(FILE* f, const char* text) { std::fputs(text, f); }
void Put(FILE* f, const std::string& text) { std::fputs(text.c_str(), f); }

const char* PathOf(const STRUCT_WORK_FILE* wf) { return wf->filePath; }

void Heading(FILE* f, bool headings, const char* heading) {
  if (!headings) return;
  Put(f, kSeparator);
  Put(f, heading);
  Put(f, kSeparator);
  Put(f, kCrLf);
}

// A library of the workstation, loaded by name from the program folder.
class NamedLibrary {
 public:
  explicit NamedLibrary(const char* fileName) {
    char folder[MAX_PATH + 1] = {};
    if (!GetProgramDirectory(folder)) folder[0] = 0;
    std::string path = folder;
    if (!path.empty()) path += "\\";
    path += fileName;
    m_module = LoadLibraryA(path.c_str());
  }
  ~NamedLibrary() {
    if (m_module) FreeLibrary(m_module);
  }
  NamedLibrary(const NamedLibrary&) = delete;
  NamedLibrary& operator=(const NamedLibrary&) = delete;
  HMODULE Module() const { return m_module; }
  template <class Fn>
  Fn Function(const char* name) const {
    return m_module ? ProcAs<Fn>(GetProcAddress(m_module, name)) : nullptr;
  }

 private:
  HMODULE m_module = nullptr;
};

using FormatMethodSectionFn = int32_t (*)(FILE*, const char*, const char*);

// A block's read: its text written, nothing there, or a read that failed.
// A failed read fails the whole log, never leaves a block short.
enum class Read { kWritten, kNone, kFailed };

// The answer of a text writer of the platform: above 0 written, 0 nothing
// there, below 0 there but not read.
Read FromWriter(int32_t answer) { return answer > 0 ? Read::kWritten : answer == 0 ? Read::kNone : Read::kFailed; }

// A record or table that did not open or read: nothing there only when its
// section is not there.
Read NotRead(const char* path, const char* section) {
  return section && *section && SectionThere(path, section) == 0 ? Read::kNone : Read::kFailed;
}

Read NotReadDH(const STRUCT_WORK_FILE* wf, const char* base) {
  char name[128] = {};
  if (!BuildDHSectionName(name, base, wf->fileType, wf->module, "1")) return Read::kNone;
  return NotRead(wf->filePath, name);
}

// Sections of the file whose names begin with stem (at most 80 characters
// each); false when the file could not be listed.
[[nodiscard]] bool SectionsWithStem(const char* path, const char* stem, std::vector<std::string>& names) {
  names.clear();
  HSECTION listing = FindSectionsByStem(path, stem);
  if (!listing) return false;
  const int32_t n = CountSectionMatches(listing);
  bool ok = true;
  for (int32_t i = 0; ok && i < n; ++i) {
    char name[81] = {};
    ok = GetSectionMatchName(listing, i, name, sizeof name) != 0;
    if (ok) names.push_back(name);
  }
  CloseReadSection(listing);
  return ok;
}

// A "Method.<id>.<address>.<channel>" section name's module id and address.
bool ParseMethodSection(const std::string& name, uint16_t* id, uint16_t* address) {
  char base[81] = {};
  unsigned short a = 0, b = 0, c = 0;
  if (std::sscanf(name.c_str(), " %80[^.].%4hx.%4hx.%4hx", base, &a, &b, &c) != 4) return false;
  if (std::strcmp(base, "Method") != 0) return false;
  *id = a;
  *address = b;
  return true;
}

// The method text of a "Method" section through the common services.
[[nodiscard]] Read WriteModuleMethod(FILE* f, const char* path, const std::string& section) {
  HGLOBAL request = NewMethodTextRequest(0);
  if (!request) return Read::kFailed;
  Read read = Read::kFailed;
  if (SetMethodTextSection(request, section.c_str())) {
    if (void* locked = GlobalLock(request)) {
      read = FromWriter(WriteMethodText(0, f, path, locked));
      GlobalUnlock(request);
    }
  }
  GlobalFree(request);
  return read;
}

// Block 3: every module method of the file with its module information;
// false when one could not be read.
[[nodiscard]] bool WriteOtherInstrumentLogs(FILE* f, const STRUCT_WORK_FILE* wf) {
  std::vector<std::string> names;
  if (!SectionsWithStem(PathOf(wf), "Method", names)) return false;
  for (const std::string& name : names) {
    uint16_t id = 0, address = 0;
    if (!ParseMethodSection(name, &id, &address)) continue;
    Put(f, "\r\n\r\n");
    if (FromWriter(KELT_WriteModuleInfoToTextFile(address, PathOf(wf), f, 1)) == Read::kFailed) return false;
    HMODULECONFIG config = GetModuleConfig(MODULE_CONFIG_INSTRUMENT, id);
    if (config && (GetModuleConfigFlags(config, 0) & MODULE_CONFIG_MASS_SPECTROMETER)) continue;
    if (WriteModuleMethod(f, PathOf(wf), name) == Read::kFailed) return false;
    Put(f, kCrLf);
  }
  return true;
}

// Block 4: the data-handling method through the method library; false when
// a section of it could not be read.
[[nodiscard]] bool WriteDataHandling(FILE* f, const STRUCT_WORK_FILE* wf) {
  NamedLibrary ferrow("Ferrow.dll");
  auto format = ferrow.Function<FormatMethodSectionFn>("FormatMethodSection");
  if (!format) return true;
  for (const char* base : {"GlobalParams", "PeakTable"}) {
    char name[128] = {};
    if (BuildDataSectionName(name, base, wf->fileType, wf->module, "1") &&
        FromWriter(format(f, PathOf(wf), name)) == Read::kFailed)
      return false;
  }
  return true;
}

// Block 5: the messages of the error record, from the string table of the
// data-handling library; false when the record could not be read.
[[nodiscard]] bool WriteErrorLog(FILE* f, const STRUCT_WORK_FILE* wf) {
  HDHTABLE h = OpenDHErrorRecord(PathOf(wf), wf->fileType, wf->module, "1");
  if (!h) return NotReadDH(wf, "ErrorLog") == Read::kNone;
  STRUCT_DH_ERROR_LOG record;
  std::memset(&record, 0, sizeof record);
  const bool read = GetDHLogEntry(h, &record);
  CloseReadSection(h);
  if (!read) return false;  // the record is there: unread or damaged
  bool any = false;
  for (const DH_ERROR_LIST& l : record.lists) any = any || l.count != 0;
  if (!any) return true;
  NamedLibrary holbrin("Holbrin.dll");
  if (!holbrin.Module()) return true;
  for (const DH_ERROR_LIST& l : record.lists) {
    const int count = std::clamp<int>(l.count, 0, 50);  // the record holds 50 numbers a list
    for (int i = 0; i < count; ++i) {
      char text[1000] = {};
      if (LoadStringA(holbrin.Module(), l.ids[i], text, sizeof text) > 0) {
        Put(f, text);
        Put(f, kCrLf);
      }
    }
  }
  return true;
}

std::string DateTimeText(int32_t value) {
  time32_t t = value;
  char date[64] = {}, time[64] = {};
  if (!KELT_FormatDateTimeFromLong(&t, date, time)) return {};
  return std::string(date) + " " + time;
}

// Block 6: the calibration log's rows; false when the log could not be read.
[[nodiscard]] bool WriteCalibrationLog(FILE* f, const STRUCT_WORK_FILE* wf) {
  Put(f, win::crt::FormatString("%-20.20s%-20.20s%-20.20s\n\r", "Injection Time/Date", "Recalc Time/Date",
                                "Calibration Log File"));
  HDHTABLE t = OpenDHTable(PathOf(wf), wf->fileType, wf->module, "1");
  if (!t) return NotReadDH(wf, "CalibrationLog") == Read::kNone;
  const int16_t rows = CountDHTableRows(t);
  bool ok = rows >= 0;
  for (int16_t i = 0; ok && i < rows; ++i) {
    DH_CALIBRATION_LOG_ROW row;
    std::memset(&row, 0, sizeof row);
    ok = GetDHTableRow(t, i, &row, 1) != FALSE;
    if (!ok) break;
    row.path[sizeof row.path - 1] = 0;
    const std::string path = win::paths::StoredPathText(row.path);
    char shortPath[81] = {};
    KELT_TruncateFileString(path.c_str(), 80, shortPath);
    Put(f, win::crt::FormatString("%-20.20s%-20.20s%s\n\r", DateTimeText(row.sampleKey).c_str(),
                                  DateTimeText(row.recalcTime).c_str(), shortPath));
  }
  CloseReadSection(t);
  return ok;
}

// The revision log's lines: cut at each line feed (kept) and after 120
// characters; a chunk without its own line end is given one.
void WriteRevisionLines(FILE* f, const char* text, size_t length) {
  size_t i = 0;
  while (i < length) {
    size_t end = i;
    while (end < length && end - i < size_t(kRevisionPiece) && text[end] != '\n') ++end;
    std::string chunk(text + i, end - i);
    bool lineEnd = end < length && text[end] == '\n';
    if (lineEnd) ++end;
    if (!chunk.empty() && chunk.back() == '\r') chunk.pop_back();
    Put(f, chunk);
    Put(f, kCrLf);
    i = end;
  }
}

// Reads the revision log text: kNone when the file has none (or an empty
// one), kFailed when it could not be read.
[[nodiscard]] Read RevisionLogText(const STRUCT_WORK_FILE* wf, std::string& text, bool& allocated) {
  text.clear();
  allocated = true;
  HDHTABLE log = nullptr;
  const int32_t opened = OpenDHLogEx(PathOf(wf), wf->fileType, wf->module, "1", &log);
  if (opened <= 0) return opened == 0 ? Read::kNone : Read::kFailed;
  const int32_t count = CountDHLogEntries(log);
  Read read = count > 0 ? Read::kWritten : count == 0 ? Read::kNone : Read::kFailed;
  if (count > 0) {
    char* buffer = static_cast<char*>(AllocBlock(uint32_t(count) + 10));
    if (!buffer) {
      allocated = false;
    } else {
      if (ReadDHLogText(log, buffer, count)) text.assign(buffer, strnlen(buffer, size_t(count)));
      else read = Read::kFailed;
      FreeBlock(buffer);
    }
  }
  CloseReadSection(log);
  return read;
}

// A one-record table read: the record, none (no table, or an empty one),
// or a read that failed.
[[nodiscard]] Read ReadFirstRecord(HDHTABLE h, const char* path, const char* section, void* record,
                                   BOOL (*read)(HDHTABLE, void*)) {
  if (!h) return NotRead(path, section);
  Read got = Read::kWritten;
  if (!read(h, record)) got = CountDHRecords(h) == 0 ? Read::kNone : Read::kFailed;
  CloseReadSection(h);
  return got;
}

[[nodiscard]] Read ReadInjectionRecord(const STRUCT_WORK_FILE* wf, STRUCT_DH_INJECTION_RECORD& r) {
  std::memset(&r, 0, sizeof r);
  return ReadFirstRecord(OpenDHDescriptionRecord(PathOf(wf)), PathOf(wf), "DHInjectionRecord", &r, ReadDHRecord);
}

[[nodiscard]] Read ReadRecalcEntry(const STRUCT_WORK_FILE* wf, STRUCT_RECALC_ENTRY& entry) {
  std::memset(&entry, 0, sizeof entry);
  char name[128] = {};
  if (!wf || !BuildDHSectionName(name, "RecalcLog", wf->fileType, wf->module, "1")) return Read::kNone;
  return ReadFirstRecord(DF_OpenDataFileRecord(PathOf(wf), wf->fileType, wf->module, "1"), PathOf(wf), name, &entry,
                         [](HDHTABLE h, void* e) { return DF_ReadDataFileRecord(h, static_cast<STRUCT_RECALC_ENTRY*>(e)); });
}

// The method paths of the injection and recalculation records; false when
// a record could not be read.
[[nodiscard]] bool MethodPaths(const STRUCT_WORK_FILE* wf, std::string& injection, std::string& recalc) {
  injection.clear();
  recalc.clear();
  STRUCT_DH_INJECTION_RECORD r;
  const Read i = ReadInjectionRecord(wf, r);
  if (i == Read::kFailed) return false;
  if (i == Read::kWritten)
    injection = win::paths::StoredPathText(std::string_view(r.methodPath, strnlen(r.methodPath, sizeof r.methodPath)));
  STRUCT_RECALC_ENTRY e;
  const Read c = ReadRecalcEntry(wf, e);
  if (c == Read::kFailed) return false;
  if (c == Read::kWritten)
    recalc = win::paths::StoredPathText(std::string_view(e.methodPath, strnlen(e.methodPath, sizeof e.methodPath)));
  return true;
}

// Block 11; false when a record or a method's notes could not be read.
[[nodiscard]] bool WriteMethodNotes(FILE* f, const STRUCT_WORK_FILE* wf, bool headings, int16_t width) {
  std::string injection, recalc;
  if (!MethodPaths(wf, injection, recalc)) return false;
  if (!recalc.empty() && _stricmp(recalc.c_str(), injection.c_str()) == 0) recalc.clear();
  const bool both = !injection.empty() && !recalc.empty();
  const char* heading = both || (injection.empty() && recalc.empty()) ? "Method Notes\n\r"
                        : !injection.empty()                          ? "Injection Method Notes\n\r"
                                                                      : "Recalc Method Notes\n\r";
  Heading(f, headings, heading);
  const std::pair<const std::string*, const char*> paths[] = {{&injection, "Injection Method: "},
                                                              {&recalc, "Recalc Method: "}};
  for (const auto& [path, label] : paths) {
    if (path->empty()) continue;
    const bool exists = FileExists(path->c_str());
    char shortPath[81] = {};
    KELT_TruncateFileString(path->c_str(), 80, shortPath);
    Put(f, std::string(both ? label : "") + (exists ? "" : "(Deleted) ") + shortPath + kCrLf);
    if (!exists) continue;
    const int32_t length = GetNotesLength(path->c_str());
    if (length < 0) return false;
    if (length == 0) continue;
    // One byte more than the notes, so the text is always terminated.
    char* notes = static_cast<char*>(AllocBlock(uint32_t(length) + 1));
    if (!notes) continue;
    // None read: the notes went since they were measured.
    const int32_t read = ReadNotesEx(path->c_str(), notes, length);
    if (read > 0) KELT_WriteTextAsLines(f, notes, width);
    FreeBlock(notes);
    if (read < 0) return false;
  }
  return true;
}


bool RunLogFromReader(const STRUCT_WORK_FILE* wf) { return wf->directHeader || (wf->fileType == 23 && wf->hasLog); }

// False when the run's log could not be read.
bool WriteRunLogBlock(FILE* f, STRUCT_WORK_FILE* wf) {
  if (RunLogFromReader(wf)) return KELT_WriteRunLogText(f, wf) != FALSE;
  if (wf->sectioned && (wf->centroid || wf->profile) && !wf->hasLog) return KELT_WriteModuleLogText(f, wf) != FALSE;
  else if (wf->hasLog) return KELT_WriteTrelLogText(f, wf) != FALSE;
  return true;
}

// Whether a Pomsel text block is whole: it wrote, or had none to write.
bool PomselBlockWhole(BOOL answer) { return FromWriter(answer) != Read::kFailed; }
// The same for a writer that answers TRUE or FALSE only: one whose table is
// there and that wrote nothing could not read it.
bool PomselBlockWhole(BOOL wrote, const STRUCT_WORK_FILE* wf, const char* base) {
  if (wrote) return true;
  char name[80] = {};
  return !BuildDataSectionName(name, base, wf->fileType, wf->module, "1") || SectionThere(PathOf(wf), name) == 0;
}


}  // namespace

// ---- Stream writers --------------------------------------------------------------------

void KELT_WriteTextAsLines(FILE* stream, const char* text, int16_t width) {
  if (!stream || !text) return;
  std::string line;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '\n' || c == '\r') {
      if (p[1] == '\n' || p[1] == '\r') ++p;
      Put(stream, line + kCrLf);
      line.clear();
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) continue;
    line += c;
    if (width > 0 && line.size() >= size_t(width)) {
      Put(stream, line + kCrLf);
      line.clear();
    }
  }
  if (!line.empty()) Put(stream, line + kCrLf);
}

BOOL KELT_WriteRevisionLogToTextFile(FILE* stream, const STRUCT_WORK_FILE* workFile) {
  if (!stream || !workFile) return FALSE;
  std::string text;
  bool allocated = true;
  const Read read = RevisionLogText(workFile, text, allocated);
  if (read != Read::kWritten) return read == Read::kNone ? FALSE : -1;
  Put(stream, "Revision Log:\r\n\r\n");
  if (allocated) WriteRevisionLines(stream, text.data(), text.size());
  Put(stream, "\r\n\r\n");
  return TRUE;
}

BOOL KELT_WriteModuleInfoToTextFile(uint16_t moduleAddress, const char* dataPath, FILE* stream, int16_t check) {
  if (!dataPath || !stream) return FALSE;
  if (check) {
    char name[32];
    std::snprintf(name, sizeof name, "ModuleInfo:B.%02u", unsigned(moduleAddress));
    HSECTION s = OpenSectionReadOnly(dataPath, name, nullptr);
    if (!s) return SectionThere(dataPath, name) == 0 ? FALSE : -1;
    CloseReadSection(s);
  }
  const int32_t written = WriteModuleInfoText(0, moduleAddress, dataPath, stream);
  return written > 0 ? TRUE : written == 0 ? FALSE : -1;
}

BOOL KELT_WriteModuleLogText(FILE* stream, const STRUCT_WORK_FILE* workFile) {
  if (!stream || !workFile) return FALSE;
  const STRUCT_WORK_FILE* wf = workFile;
  if (!(wf->sectioned && (wf->centroid || wf->profile) && !wf->hasLog)) return FALSE;
  // A table there that could not be read is no log without it.
  if (!PomselBlockWhole(DF_WriteModuleAttributesText(stream, PathOf(wf), wf->module, wf->fileType))) return FALSE;
  Put(stream, kCrLf);
  if (!PomselBlockWhole(DF_WriteEventLogText(stream, PathOf(wf), wf->module, wf->fileType))) return FALSE;
  Put(stream, kCrLf);
  return PomselBlockWhole(DF_WriteMethodSegmentText(stream, PathOf(wf), wf->module, wf->fileType, 2, 1)) ? TRUE
                                                                                                          : FALSE;
}

BOOL KELT_WriteRunLogText(FILE* stream, STRUCT_WORK_FILE* workFile) {
  if (!stream || !workFile || !RunLogFromReader(workFile)) return FALSE;
  CReadLogSection log;
  if (!log.Open(workFile)) return FALSE;
  bool first = true;            // the log's title record is skipped
  bool lineStart = true;        // next line is the first of a block
  bool previousBlank = false;
  for (;;) {
    // A read that fails is no end of the log: the export fails.
    if (!log.ReadNext()) return FALSE;
    if (log.GetCount() == 0) break;
    for (int i = 0; i < log.GetCount(); ++i) {
      const char* r = log.GetRecord(i);
      if (first) {
        first = false;
        continue;
      }
      // The record's first 62 characters, prefix turned into two blanks,
      // trailing blanks kept; a NUL pad shows as a blank.
      std::string line = "  " + std::string(r + 2, LOG_RECORD_TEXT - 2);
      std::replace(line.begin(), line.end(), '\0', ' ');
      const bool end = kelt::logs::RecordStarts(r, "End", 3);
      if (end) line.clear();
      const bool blank = line.find_first_not_of(' ') == std::string::npos;
      if (blank) {
        // A blank record keeps its 62 blanks; a block end is an empty line.
        if (!previousBlank) Put(stream, line + kLfCr);
      } else {
        if (lineStart && line.compare(0, 2, "  ") == 0) line.erase(0, 2);
        Put(stream, line + kLfCr);
        lineStart = false;
      }
      previousBlank = blank;
      if (end) lineStart = true;
    }
  }
  Put(stream, kCrLf);
  return TRUE;
}

BOOL KELT_WriteTrelLogText(FILE* stream, STRUCT_WORK_FILE* workFile) {
  if (!stream || !workFile || !workFile->hasLog) return FALSE;
  CReadTrelLogSection trel;
  if (!trel.Open(workFile)) return FALSE;
  STRUCT_TREL_LOG_NAMES* list = trel.ReadListOfSections();
  if (!list) return FALSE;
  bool first = true;
  // A read that fails is no end of a section: the export fails.
  for (int16_t s = 0; s < list->count && !trel.ReadFailed(); ++s) {
    if (!trel.OpenSection(list, s)) continue;
    char line[TREL_LOG_LINE_SIZE];
    while (trel.GetNextSectionLine(line)) {
      if (first) {
        Put(stream, "************ General Information ************");
        Put(stream, kLfCr);
        first = false;
      }
      Put(stream, std::string(line) + kCrLf);  // its 60 characters, blanks and all
    }
  }
  FreeBlock(list);
  return trel.ReadFailed() ? FALSE : TRUE;
}

namespace {

// The text as a block for the caller: 1, 0 for no text, -1 when the block
// could not be had.
int32_t NotesBlock(const std::string& text, char** block) {
  *block = nullptr;
  if (text.empty()) return 0;
  *block = static_cast<char*>(AllocBlock(kNotesBlock));
  if (!*block) return -1;
  kelt::text::CopyBounded(*block, kNotesBlock, text);
  return 1;
}

// The injection record's sample notes, else the run's description; false
// when the record could not be read.
[[nodiscard]] bool RecordDescriptionText(const STRUCT_WORK_FILE* wf, std::string& text) {
  text.clear();
  STRUCT_DH_INJECTION_RECORD r;
  const Read read = ReadInjectionRecord(wf, r);
  if (read == Read::kFailed) return false;
  if (read == Read::kWritten) text.assign(r.description, strnlen(r.description, sizeof r.description));
  if (text.empty()) text = kelt::text::WideToAnsi(wf->msInfo.description, 256).substr(0, 900);
  return true;
}

[[nodiscard]] bool RecalcNotesText(const STRUCT_WORK_FILE* wf, std::string& text) {
  text.clear();
  STRUCT_RECALC_ENTRY e;
  const Read read = ReadRecalcEntry(wf, e);
  if (read == Read::kWritten) text.assign(e.notes, strnlen(e.notes, sizeof e.notes));
  return read != Read::kFailed;
}

}  // namespace

int32_t KELT_GetRecordDescriptionTextEx(const STRUCT_WORK_FILE* workFile, char** text) {
  if (!text) return -1;
  *text = nullptr;
  std::string notes;
  if (!workFile || !RecordDescriptionText(workFile, notes)) return -1;
  return NotesBlock(notes, text);
}

int32_t KELT_GetRecalcNotesTextEx(const STRUCT_WORK_FILE* workFile, char** text) {
  if (!text) return -1;
  *text = nullptr;
  std::string notes;
  if (!workFile || !RecalcNotesText(workFile, notes)) return -1;
  return NotesBlock(notes, text);
}

char* KELT_GetRecordDescriptionText(const STRUCT_WORK_FILE* workFile) {
  char* text = nullptr;
  return KELT_GetRecordDescriptionTextEx(workFile, &text) > 0 ? text : nullptr;
}

char* KELT_GetRecalcNotesText(const STRUCT_WORK_FILE* workFile) {
  char* text = nullptr;
  return KELT_GetRecalcNotesTextEx(workFile, &text) > 0 ? text : nullptr;
}

// ---- The files -----------------------------------------------------------------------------

BOOL KELT_GetDataFileLog(const char* outPath, STRUCT_WORK_FILE* workFile, const KELT_DataFileLogOptions* options) {
  if (!workFile || !options) return FALSE;
  kelt::textfile::OutputFile out;
  if (!out.Open(outPath)) return FALSE;
  FILE* f = out.Stream();
  STRUCT_WORK_FILE* wf = workFile;
  const KELT_DataFileLogOptions& o = *options;
  const bool h = o.headings != 0;

  if (o.segments) {
    Heading(f, h, "Acquisition Segment Information\n\r");
    int16_t lines = 0;
    int32_t length = 0;
    if (char* text = KELT_GetAllTextLinesForDataFile(wf, &lines, &length)) {
      int32_t position = 0;
      char line[KELT_TEXT_LINE_MAX + 1];
      while (position < length) {
        const int32_t before = position;
        if (KELT_GetNextLineFromTextFileEx(text, &position, length, line, sizeof line)) Put(f, std::string(line) + kCrLf);
        if (position == before) break;
      }
      FreeBlock(text);
    } else if (length < 0) {
      return FALSE;  // no file rather than one without its segments
    }
    Put(f, kCrLf);
  }
  if (o.runLog) {
    Heading(f, h, "Run Log\n\r");
    if (!WriteRunLogBlock(f, wf)) return FALSE;  // no file rather than one without its log
    Put(f, kCrLf);
  }
  if (o.otherLogs) {
    Heading(f, h, "Other Instrument Logs\n\r");
    if (!WriteOtherInstrumentLogs(f, wf)) return FALSE;
    Put(f, kCrLf);
  }
  if (o.dataHandling) {
    Heading(f, h, "Data Handling\n\r");
    if (!WriteDataHandling(f, wf)) return FALSE;
  }
  if (o.errorLog) {
    Heading(f, h, "Error Log\n\r");
    if (!WriteErrorLog(f, wf)) return FALSE;
    Put(f, kCrLf);
  }
  if (o.calibrationLog) {
    Heading(f, h, "Calibration Log\n\r");
    if (!WriteCalibrationLog(f, wf)) return FALSE;
    Put(f, kCrLf);
  }
  if (o.revisionLog) {
    Heading(f, h, "Revision Log\n\r");
    std::string text;
    bool allocated = true;
    const Read read = RevisionLogText(wf, text, allocated);
    if (read == Read::kFailed) return FALSE;
    if (read == Read::kWritten && allocated) WriteRevisionLines(f, text.data(), text.size());
    Put(f, kCrLf);
  }
  if (o.versionLog) {
    Heading(f, h, "Version Log\n\r");
    char file[261] = {};
    std::memcpy(file, o.versionLogFile, sizeof o.versionLogFile);
    const char* whose = file[0] ? file : PathOf(wf);
    if (FromWriter(WriteVersionLogText(f, whose, whose)) == Read::kFailed) return FALSE;
    Put(f, kCrLf);
  }
  // The notes as the notes blocks give them: at most 999 characters.
  const auto notesText = [](const std::string& text) { return text.substr(0, kNotesBlock - 1); };
  std::string injectionNotes;
  if ((o.injectionNotes || o.recalcNotes) && !RecordDescriptionText(wf, injectionNotes)) return FALSE;
  injectionNotes = notesText(injectionNotes);
  if (o.injectionNotes) {
    Heading(f, h, "Injection Sample Notes\n\r");
    KELT_WriteTextAsLines(f, injectionNotes.c_str(), o.notesWidth);
    Put(f, kCrLf);
  }
  if (o.recalcNotes) {
    std::string recalcNotes;
    if (!RecalcNotesText(wf, recalcNotes)) return FALSE;
    recalcNotes = notesText(recalcNotes);
    if (recalcNotes != injectionNotes) {
      Heading(f, h, "Recalc Sample Notes\n\r");
      KELT_WriteTextAsLines(f, recalcNotes.c_str(), o.notesWidth);
      Put(f, kCrLf);
    }
  }
  if (o.methodNotes) {
    if (!WriteMethodNotes(f, wf, h, o.notesWidth)) return FALSE;
    Put(f, kCrLf);
  }
  if (o.runLog2) {
    if (wf->hasLog) Heading(f, h, "Run Log\n\r");
    if (RunLogFromReader(wf)) {
      if (!KELT_WriteRunLogText(f, wf)) return FALSE;
    } else if (wf->hasLog) {
      if (!KELT_WriteTrelLogText(f, wf)) return FALSE;
    }
  }
  if (o.moduleAttributes) {
    Heading(f, h, "MS Module Attributes\n\r");
    if (!PomselBlockWhole(DF_WriteModuleAttributesText(f, PathOf(wf), wf->module, wf->fileType))) return FALSE;
    Put(f, kCrLf);
  }
  if (o.eventLog) {
    Heading(f, h, "MS Event Log\n\r");
    if (!PomselBlockWhole(DF_WriteEventLogText(f, PathOf(wf), wf->module, wf->fileType))) return FALSE;
    Put(f, kCrLf);
  }
  if (o.samplePrep) {
    Heading(f, h, "Sample Preparation\n\r");
    const Read read = FromWriter(WriteSamplePrepText(f, PathOf(wf)));
    if (read == Read::kFailed) return FALSE;
    if (read == Read::kNone) {
      char name[81] = {};
      const int16_t sections = KELT_GetSectionNameFromStem(PathOf(wf), "SamplePrep", name);
      if (sections < 0) return FALSE;  // a file that cannot be listed may hold one
      if (sections == 0) {
        Put(f, "No sample preparation section on data file.\n\r");
        Put(f, kCrLf);
      }
    }
  }
  if (o.methodSegmentLog) {
    Heading(f, h, "Method Segment Log\n\r");
    if (!PomselBlockWhole(DF_WriteMethodSegmentText(f, PathOf(wf), wf->module, wf->fileType, 2, 1))) return FALSE;
  }
  if (o.segmentLine) {
    if (h) Heading(f, h, win::crt::FormatString("Method Segment %d\n\r", o.segmentIndex + 1).c_str());
    if (o.segmentIndex >= 0 && o.segmentIndex < WorkFileSegmentCount(wf)) {
      char line[KELT_DESCRIPTION_LINE_MAX + 1] = {};
      if (KELT_ReadOneTextLineForSegment(wf, o.segmentIndex, line) < 0) return FALSE;
      Put(f, std::string(line) + kCrLf);
    }
  }
  return out.Commit() ? TRUE : FALSE;
}

BOOL MakeKMSTextLogFile(const char* outPath, STRUCT_WORK_FILE* workFile, int16_t attributes, int16_t attributesEx,
                        int16_t eventLog, int16_t methodSegments, int16_t segmentIndex, int16_t segFlagA,
                        int16_t segFlagB, int16_t segFlagC, int16_t moduleMethods, int16_t revisionLog) {
  if (!workFile) return FALSE;
  kelt::textfile::OutputFile out;
  if (!out.Open(outPath)) return FALSE;
  FILE* f = out.Stream();
  STRUCT_WORK_FILE* wf = workFile;
  const bool segmentFlag = segFlagA || segFlagB || segFlagC;
  if (attributes) {
    const BOOL wrote = attributesEx ? WriteModuleAttributesTextEx(f, PathOf(wf), wf->module, wf->fileType)
                                    : WriteModuleAttributesText(f, PathOf(wf), wf->module, wf->fileType);
    if (!PomselBlockWhole(wrote, wf, "ModuleAttributes")) return FALSE;
    Put(f, kCrLf);
  }
  if (eventLog) {
    if (!PomselBlockWhole(DF_WriteEventLogText(f, PathOf(wf), wf->module, wf->fileType))) return FALSE;
    Put(f, kCrLf);
  }
  if (methodSegments > 0 && segmentFlag) {
    for (int s = 0; s < WorkFileSegmentCount(wf); ++s) {
      if (methodSegments == 1 && s != segmentIndex) continue;
      // A segment of the run whose text could not be read is no file without it.
      if (!PomselBlockWhole(DF_WriteSegmentMethodText(f, PathOf(wf), wf->module, wf->fileType, int16_t(s + 1))))
        return FALSE;
      Put(f, kCrLf);
    }
  }
  if (moduleMethods) {
    if (!WriteOtherInstrumentLogs(f, wf)) return FALSE;
    Put(f, kCrLf);
  }
  if (revisionLog) {
    if (KELT_WriteRevisionLogToTextFile(f, wf) < 0) return FALSE;
    Put(f, kCrLf);
  }
  return out.Commit() ? TRUE : FALSE;
}

// ---- Method text files ------------------------------------------------------------------------

BOOL KELT_MakeModuleMethodTextFile(const char* outPath, const char* dataPath, uint16_t moduleId,
                                   uint16_t moduleAddress) {
  if (!dataPath) return FALSE;
  kelt::textfile::OutputFile out;
  if (!out.Open(outPath)) return FALSE;
  FILE* f = out.Stream();
  std::vector<std::string> names;
  if (!SectionsWithStem(dataPath, "Method", names)) return FALSE;
  for (const std::string& name : names) {
    uint16_t id = 0, address = 0;
    if (!ParseMethodSection(name, &id, &address) || id != moduleId || address != moduleAddress) continue;
    if (GetModuleConfig(MODULE_CONFIG_INSTRUMENT, moduleId)) {
      if (WriteModuleMethod(f, dataPath, name) == Read::kFailed) return FALSE;
      Put(f, kCrLf);
    }
    break;
  }
  if (KELT_WriteModuleInfoToTextFile(moduleAddress, dataPath, f, 1) < 0) return FALSE;
  return out.Commit() ? TRUE : FALSE;
}

namespace {

// The sections named by bases, formatted by a library loaded by name, each followed by CR LF.
BOOL MakeFormattedMethodFile(const char* outPath, const char* dataPath, const char* library,
                             const std::vector<const char*>& bases, uint16_t moduleId, uint16_t moduleAddress) {
  if (!dataPath) return FALSE;
  kelt::textfile::OutputFile out;
  if (!out.Open(outPath)) return FALSE;
  NamedLibrary lib(library);
  auto format = lib.Function<FormatMethodSectionFn>("FormatMethodSection");
  if (!format) {
    DeleteFileA(outPath);  // as an empty file: no method text
    return FALSE;
  }
  for (const char* base : bases) {
    char name[128] = {};
    if (!BuildDHSectionName(name, base, moduleId, moduleAddress, "1")) continue;
    if (FromWriter(format(out.Stream(), dataPath, name)) == Read::kFailed) return FALSE;
    Put(out.Stream(), kCrLf);
  }
  return out.Commit() ? TRUE : FALSE;
}

}  // namespace

BOOL KELT_MakeDataHandlingMethodTextFile(const char* outPath, const char* dataPath, int16_t globalParams,
                                         int16_t peakTable, uint16_t moduleId, uint16_t moduleAddress) {
  if (!globalParams && !peakTable) return FALSE;
  std::vector<const char*> bases;
  if (globalParams) bases.push_back("GlobalParams");
  if (peakTable) bases.push_back("PeakTable");
  return MakeFormattedMethodFile(outPath, dataPath, "Ferrow.dll", bases, moduleId, moduleAddress);
}

BOOL KELT_MakeReportsMethodTextFile(const char* outPath, const char* dataPath, uint16_t moduleId,
                                    uint16_t moduleAddress) {
  return MakeFormattedMethodFile(outPath, dataPath, "Orsank.drv", {"MSReportFormat2"}, moduleId, moduleAddress);
}
