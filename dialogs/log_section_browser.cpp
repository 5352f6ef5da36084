// The log-section browser of the data-file information dialog.
#include "dialogs/log_section_browser.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "common/data_file_utils.h"
#include "common/mass_lists.h"
#include "common/section_stems.h"
#include "common/work_file.h"
#include "dialogs/text_lines.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32.h"
#include "pomsel/pomsel.h"
#include "win/win_commctrl.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_resources.h"
#include "win/win_stdio.h"
#include "win/win_user.h"

namespace {

// Fills a tree view with the log sections a work data file holds and shows the selected section's
// text in a list box. Build clears earlier state with Release, probes for sections with
// TestPresence and ReadModuleList, and inserts items whose lParam carries a section code. It then
// selects the previously chosen code or the default candidate and calls ShowSection. ShowSection
// sends each code to AcquisitionLines, RunLogLines or ProducedLines; producers write into
// temporary text files that Produce reads back as lines. A read that fails shows
// kSectionUnreadable rather than an empty or partial text.
constexpr size_t kBanner = 20;  // asterisks that open a banner line

// The text of a line as a list would show it: tabs widened, other control
// bytes and bytes above 127 dropped.
std::string Shown(const char* begin, const char* end) {
  // Builds the text a byte at a time: "a\tb" becomes "a    b", and a byte of 200 or a carriage
  // return is dropped, so only bytes 32 to 127 and widened tabs remain.
  std::string out;
  for (const char* p = begin; p < end; ++p) {
    // The cast makes bytes above 127 compare as large values rather than negative ones, so the
    // range test drops them.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\t') out += "    ";
    else if (c >= 32 && c <= 127) out += static_cast<char>(c);
  }
  return out;
}

// A temporary text file written by one producer, read back as lines and
// deleted. False when the text could not be given: the file could not be
// made or read back, or the producer answered below 0 (a text it could not
// read); then no lines, never part of them. True with no lines when there
// is no text.
template <class Write>
bool Produce(Write&& write, bool acquisitionFilter, std::vector<std::string>& lines) {
  // An empty name means no temporary file could be made, which counts as a failed read.
  const std::string temp = kelt::dlg::TemporaryTextFile("AAA");
  if (temp.empty()) return false;
  std::FILE* f = win::crt::OpenStream(temp.c_str(), "w+t");
  if (!f) {
    DeleteFileA(temp.c_str());
    return false;
  }
  bool read = true;
  // A producer returning void is taken as always readable; any other answers below 0 when it has a
  // text it could not read.
  if constexpr (std::is_void_v<decltype(write(f))>) write(f);
  else read = write(f) >= 0;
  // After the flush, the stream position is the number of bytes written; a producer failure or a
  // failed flush gives -1.
  const long size = read && std::fflush(f) == 0 ? std::ftell(f) : -1;
  read = size >= 0;
  // A size of 0 leaves read true with no lines: the producer had no text.
  if (size > 0) {
    // The stream was opened "w+t", so reading shares the write position and must rewind first.
    read = std::fseek(f, 0, SEEK_SET) == 0;
    if (read) kelt::dlg::AppendLogTextLines(f, acquisitionFilter, lines);
    // A stream error while reading back makes the whole text unreadable rather than shortened.
    read = read && !std::ferror(f);
  }
  std::fclose(f);
  DeleteFileA(temp.c_str());
  if (!read) lines.clear();
  return read;
}

// Whether a producer has a text to show: it wrote some, or it has one it
// could not read (shown as such, never left out as if there were none).
template <class Write>
bool Writes(Write&& write) {
  const std::string temp = kelt::dlg::TemporaryTextFile("AAA");
  if (temp.empty()) return false;
  std::FILE* f = win::crt::OpenStream(temp.c_str(), "w+t");
  bool any = false;
  if (f) {
    // A negative answer counts as a text, so the section's item is shown and its later read
    // reports the failure.
    any = write(f) < 0;
    std::fflush(f);
    // Otherwise any byte written counts; a stream that cannot be opened gives false.
    any = any || std::ftell(f) > 0;
    std::fclose(f);
  }
  DeleteFileA(temp.c_str());
  return any;
}

// Reads a string item of the instrument configuration for a module type into a 260-byte buffer;
// empty when there is no configuration or the item is not read.
std::string ConfigText(uint16_t type, int item) {
  char text[260] = {};
  if (HMODULECONFIG config = GetModuleConfig(MODULE_CONFIG_INSTRUMENT, type))
    if (GetModuleConfigString(config, item, text)) return text;
  return {};
}

}  // namespace

// Writes the log to a "DDD" temporary file, reads it whole into a block from AllocBlock and counts
// its heading and body lines. The caller frees the block with FreeBlock. It returns null on any
// failure, and the outputs then stay zero.
char* KELT_GetDataFileLogInMemory(STRUCT_WORK_FILE* workFile, const KELT_DataFileLogOptions* options,
                                  uint16_t* headingLines, uint16_t* bodyLines, uint32_t* bodyOffset, uint32_t* size) {
  // Outputs are cleared first so every failed return leaves them zero.
  if (headingLines) *headingLines = 0;
  if (bodyLines) *bodyLines = 0;
  if (bodyOffset) *bodyOffset = 0;
  if (size) *size = 0;
  if (!workFile || !options) return nullptr;
  const std::string temp = kelt::dlg::TemporaryTextFile("DDD");
  if (temp.empty()) return nullptr;
  char* block = nullptr;
  long length = -1;
  if (KELT_GetDataFileLog(temp.c_str(), workFile, options)) {
    if (std::FILE* f = win::crt::OpenStream(temp.c_str(), "rb")) {
      if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
      // The bound keeps length + 10 below 2^31 for the allocation.
      if (length >= 0 && length < 0x7FFFFFF0 && std::fseek(f, 0, SEEK_SET) == 0) {
        block = static_cast<char*>(AllocBlock(static_cast<uint32_t>(length) + 10));
        // A short read frees the block, so a partial log is never returned.
        if (block && std::fread(block, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
          FreeBlock(block);
          block = nullptr;
        }
      }
      std::fclose(f);
    }
  }
  // The file is deleted only if the log writer left it there.
  if (GetFileAttributesA(temp.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileA(temp.c_str());
  if (!block) return nullptr;
  uint16_t heading = 0, body = 0;
  uint32_t offset = 0;
  // The options' headings flag decides whether banner lines split off a heading.
  kelt::dlg::CountLogLines(block, static_cast<uint32_t>(length), options->headings != 0, &heading, &body, &offset);
  if (headingLines) *headingLines = heading;
  if (bodyLines) *bodyLines = body;
  if (bodyOffset) *bodyOffset = offset;
  if (size) *size = static_cast<uint32_t>(length);
  return block;
}

namespace kelt::dlg {

// Splits the text into lines ended by a CR LF or LF CR pair; a lone CR or LF does not end a line.
// For "ab\r\ncd" (size 6) the lines are {0,2,4} and {4,6,6}.
void CountLogLines(const char* text, uint32_t size, bool banners, uint16_t* headingLines, uint16_t* bodyLines,
                   uint32_t* bodyOffset) {
  struct Line {
    uint32_t begin, end, next;  // text begin..end, next line's start
  };
  std::vector<Line> lines;
  uint32_t start = 0;
  // Stopping at i + 1 < size keeps the pair test inside the text.
  for (uint32_t i = 0; text && i + 1 < size; ++i) {
    const char a = text[i], b = text[i + 1];
    if ((a == '\r' && b == '\n') || (a == '\n' && b == '\r')) {
      lines.push_back({start, i, i + 2});
      start = i + 2;
      // Steps over the pair's second byte so it cannot start another pair.
      ++i;
    }
  }
  // Trailing text without a terminator forms a last line; a text ending in a pair adds none.
  if (text && start < size) lines.push_back({start, size, size});
  uint32_t heading = 0, offset = 0;
  if (banners) {
    int seen = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      const std::string shown = Shown(text + lines[k].begin, text + lines[k].end);
      if (shown.size() >= kBanner && shown.compare(0, kBanner, std::string(kBanner, '*')) == 0 && ++seen == 2) {
        heading = static_cast<uint32_t>(k + 1);
        offset = lines[k].next;
        break;
      }
    }
  }
  const size_t body = lines.size() - heading;
  // Counts are clamped to 65535 to fit the 16-bit outputs.
  if (headingLines) *headingLines = static_cast<uint16_t>(heading > 0xFFFF ? 0xFFFF : heading);
  if (bodyLines) *bodyLines = static_cast<uint16_t>(body > 0xFFFF ? 0xFFFF : body);
  if (bodyOffset) *bodyOffset = offset;
}

// Joins the ids of every group in order, each group's count clamped to 0..LOG_ERROR_GROUP_IDS so a
// bad count cannot read past its array.
std::vector<uint16_t> ErrorLogIds(const STRUCT_DH_ERROR_LOG& record) {
  std::vector<uint16_t> ids;
  for (const DH_ERROR_LIST& group : record.lists) {
    int n = group.count;
    if (n < 0) n = 0;
    if (n > LOG_ERROR_GROUP_IDS) n = LOG_ERROR_GROUP_IDS;
    for (int i = 0; i < n; ++i) ids.push_back(uint16_t{group.ids[i]});  // packed: by value
  }
  return ids;
}

// Returns the browser to an empty state. The run-log list block and reader are freed here, but the
// work file is only forgotten, not freed.
void CLogSectionBrowser::Release() {
  m_errorRecord = m_revisionLog = m_samplePrep = m_moduleAttributes = m_eventLog = m_methodSegments =
      m_injectionNotes = m_recalcNotes = m_errorUnread = m_injectionUnread = m_recalcUnread = false;
  m_errors = {};
  m_modules.clear();
  m_msModule = -1;
  m_injectionLines.clear();
  m_recalcLines.clear();
  if (m_runLogList) FreeBlock(m_runLogList);
  m_runLogList = nullptr;
  delete m_runLog;
  m_runLog = nullptr;
  m_workFile = nullptr;
}

// Needs m_workFile set, which Build checks. A presence flag is also set when a section is there
// but unreadable; the matching unread flag then makes its item show kSectionUnreadable.
void CLogSectionBrowser::TestPresence() {
  STRUCT_WORK_FILE* wf = m_workFile;
  const char* path = wf->filePath;
  // A record there that cannot be opened or read is no missing one: its
  // item stays and says so.
  if (HDHTABLE h = OpenDHErrorLog(path, wf->fileType, wf->module, "1")) {
    // The record counts as there even when GetDHLogEntry returns 0; only its text is marked
    // unread.
    m_errorUnread = GetDHLogEntry(h, &m_errors) == 0;
    m_errorRecord = true;
    CloseReadSection(static_cast<HSECTION>(h));
  } else {
    char name[128] = {};
    // A look that cannot tell keeps the item too: its read says it failed.
    m_errorRecord = m_errorUnread =
        BuildDHSectionName(name, "ErrorLog", wf->fileType, wf->module, "1") && SectionThere(path, name) != 0;
  }
  HDHTABLE log = nullptr;
  const int32_t logOpened = OpenDHLogEx(path, wf->fileType, wf->module, "1", &log);
  if (logOpened > 0) {
    m_revisionLog = CountDHLogEntries(log) != 0;  // below 0: there, and not read
    CloseReadSection(static_cast<HSECTION>(log));
  } else {
    // One that may be there keeps its entry too.
    m_revisionLog = logOpened < 0;
  }
  // Direct-header files are checked only for the error and revision logs.
  if (wf->directHeader) return;
  char name[81] = {};
  // A file that cannot be listed (-1) keeps the entry: its read says it failed.
  m_samplePrep = KELT_GetSectionNameFromStem(path, "SamplePrep", name) != 0;
  // Writes runs each producer only to test for text and discards it; ProducedLines runs it again
  // when the item is selected.
  m_moduleAttributes = Writes([&](std::FILE* f) { return DF_WriteModuleAttributesText(f, path, wf->module, wf->fileType); });
  m_eventLog = Writes([&](std::FILE* f) { return DF_WriteEventLogText(f, path, wf->module, wf->fileType); });
  m_methodSegments = Writes([&](std::FILE* f) { return DF_WriteSegmentMethodText(f, path, wf->module, wf->fileType, 1); });
  // Pass 0 reads the injection notes and pass 1 the recalc notes, each at a notes width of 100.
  for (int which = 0; which < 2; ++which) {
    KELT_DataFileLogOptions options{};
    options.notesWidth = 100;
    if (which == 0) options.injectionNotes = 1;
    else options.recalcNotes = 1;
    uint16_t heading = 0, body = 0;
    uint32_t offset = 0, size = 0;
    char* block = KELT_GetDataFileLogInMemory(wf, &options, &heading, &body, &offset, &size);
    std::vector<std::string>& lines = which == 0 ? m_injectionLines : m_recalcLines;
    if (!block) {
      // Notes that could not be read are shown as such, never left out.
      (which == 0 ? m_injectionNotes : m_recalcNotes) = true;
      (which == 0 ? m_injectionUnread : m_recalcUnread) = true;
      continue;
    }
    // Only the body after the banner heading is split; offset <= size keeps the pointer inside the
    // block.
    if (body > 0 && offset <= size) SplitTextBlock(block + offset, size - offset, lines);
    (which == 0 ? m_injectionNotes : m_recalcNotes) = body > 0 && !lines.empty();
    FreeBlock(block);
  }
}

// Collects, up to LOG_MODULE_MOST, the sections named "Method.<hex>.<hex>.<hex>". For
// "Method.0012.0003.0000" the type is 0x12 and the address 3.
void CLogSectionBrowser::ReadModuleList() {
  m_modules.clear();
  m_msModule = -1;
  m_modulesUnread = false;
  char information[260] = {};
  HSECTION listing = OpenSectionList(m_workFile->filePath, information);
  if (!listing) {
    // Marking the list unread keeps the module and mass-spectrometer items, which then report it.
    m_modulesUnread = true;  // no list is no file without modules
    return;
  }
  for (int32_t at = NextSectionListEntry(listing, 0); at != 0 && m_modules.size() < LOG_MODULE_MOST;
       at = NextSectionListEntry(listing, at)) {
    char name[81] = {};
    if (!GetSectionMatchName(listing, at, name, sizeof name)) continue;
    char base[81] = {};
    unsigned short type = 0, address = 0, third = 0;
    // Exactly four fields are needed; the base is everything before the first dot, and it must
    // equal "Method".
    if (std::sscanf(name, " %80[^.].%4hx.%4hx.%4hx", base, &type, &address, &third) != 4) continue;
    if (std::strcmp(base, "Method") != 0) continue;
    STRUCT_LOG_MODULE m{};
    // m is zeroed and the copy is one byte short of the field, so the name stays terminated.
    std::memcpy(m.name, name, strnlen(name, sizeof m.name - 1));
    m.moduleType = type;
    m.moduleAddress = address;
    if (HMODULECONFIG config = GetModuleConfig(MODULE_CONFIG_INSTRUMENT, type)) m.configFlags = GetModuleConfigFlags(config, 0);
    m_modules.push_back(m);
  }
  CloseReadSection(listing);
  // The first module flagged as a mass spectrometer becomes m_msModule; it stays -1 when none is.
  for (size_t i = 0; i < m_modules.size(); ++i)
    if (m_modules[i].configFlags & MODULE_CONFIG_MASS_SPECTROMETER) {
      m_msModule = static_cast<int>(i);
      break;
    }
}

// Uses the configured type name when the module type has a configuration, which is empty if that
// string cannot be read. Otherwise it builds a label such as "Module 3 Type 18".
std::string CLogSectionBrowser::ModuleLabel(uint16_t type, uint16_t address) const {
  if (GetModuleConfig(MODULE_CONFIG_INSTRUMENT, type)) return ConfigText(type, MODULE_CONFIG_TYPE_ITEM);
  char label[64];
  std::snprintf(label, sizeof label, "Module %d Type %d", address, type);
  return label;
}

// Appends the item as the last child of parent, or at the root for null, with the code in lParam.
// Each candidate overwrites m_default, so the last candidate added becomes the default selection.
HTREEITEM CLogSectionBrowser::Add(HTREEITEM parent, const char* label, int16_t code, bool candidate) {
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent ? parent : TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<char*>(label);
  ins.item.lParam = code;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(m_tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  if (item && candidate) m_default = item;
  return item;
}

void CLogSectionBrowser::Build(STRUCT_WORK_FILE* workFile, int16_t firstSegment, HWND tree, HWND textList) {
  Release();
  m_workFile = workFile;
  m_firstSegment = firstSegment;
  m_tree = tree;
  m_list = textList;
  m_default = nullptr;
  if (!workFile) return;
  TestPresence();
  STRUCT_WORK_FILE* wf = workFile;
  // The code shown before is kept before the tree is rebuilt. While m_building is set, ShowSection
  // returns at once.
  const int16_t kept = m_selectedCode;
  m_building = true;
  SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  bool acquisitionLog = false;
  // Only direct-header files and type-23 files with a log are checked for an acquisition log.
  if (wf->directHeader || (wf->fileType == 23 && wf->hasLog)) {
    CReadLogSection reader;
    // A log the file has that does not open keeps its items: each says it
    // could not be read.
    acquisitionLog = reader.Open(wf) != 0 || wf->hasLog;
    reader.Close();
  }
  m_runLogUnread = false;
  // m_runLog is owned here and deleted by Release. A list that cannot be read sets m_runLogUnread
  // so the run log still shows an item.
  if (wf->hasLog && !wf->directHeader && wf->fileType != 23) {
    m_runLog = new CReadTrelLogSection;
    if (m_runLog->Open(wf)) m_runLogList = m_runLog->ReadListOfSections();
    m_runLogUnread = m_runLogList == nullptr;
  }
  if (!wf->directHeader) ReadModuleList();
  const int segments = WorkFileSegmentCount(wf);
  char label[128];
  if (acquisitionLog) {
    Add(nullptr, "Notes", LOGCODE_NOTES, true);
    Add(nullptr, "File Names", LOGCODE_FILE_NAMES, false);
    Add(nullptr, "Set Points", LOGCODE_SET_POINTS, false);
    Add(nullptr, "GC", LOGCODE_GC, false);
    HTREEITEM group = segments > 1 ? Add(nullptr, "Segments", LOGCODE_SEGMENTS, false) : nullptr;
    // Each segment uses four codes: its group, then +1 Information, +2 IPM and +3 Tune. The loop
    // stops before these codes would reach the module range.
    for (int i = 0; i < segments && LOGCODE_SEGMENT(i) + 3 < LOGCODE_MODULE(0); ++i) {
      std::snprintf(label, sizeof label, "Segment %d", i + 1);
      HTREEITEM seg = Add(group, label, static_cast<int16_t>(LOGCODE_SEGMENT(i)), false);
      // The Information item of segment m_firstSegment is a default candidate.
      Add(seg, "Information", static_cast<int16_t>(LOGCODE_SEGMENT(i) + 1), i == m_firstSegment);
      Add(seg, "IPM", static_cast<int16_t>(LOGCODE_SEGMENT(i) + 2), false);
      Add(seg, "Tune", static_cast<int16_t>(LOGCODE_SEGMENT(i) + 3), false);
    }
  }
  if (m_samplePrep) Add(nullptr, "Sample Preparation", LOGCODE_SAMPLE_PREP, true);
  if (m_injectionNotes) Add(nullptr, "Injection Sample Notes", LOGCODE_INJECTION_NOTES, true);
  if (m_recalcNotes) Add(nullptr, "Recalc Sample Notes", LOGCODE_RECALC_NOTES, true);
  const int runSections = m_runLogList ? m_runLogList->count : 0;
  HTREEITEM ms = nullptr;
  if (!m_modules.empty() || runSections > 0 || m_runLogUnread || m_modulesUnread) {
    for (size_t m = 0; m < m_modules.size(); ++m) {
      // The mass-spectrometer module is not listed at the top level; its method appears under the
      // mass-spectrometer item.
      if (static_cast<int>(m) == m_msModule) continue;
      Add(nullptr, ModuleLabel(m_modules[m].moduleType, m_modules[m].moduleAddress).c_str(),
          static_cast<int16_t>(LOGCODE_MODULE(m)), true);
    }
    if (m_moduleAttributes || m_eventLog || m_methodSegments || m_runLogList || m_runLogUnread || m_modulesUnread) {
      std::string msLabel = "Mass Spectrometer";
      // The label comes from the mass-spectrometer module, or from the file's own type and module
      // when only run-log sections exist.
      if (m_msModule >= 0 || runSections > 0) {
        const uint16_t type = m_msModule >= 0 ? m_modules[static_cast<size_t>(m_msModule)].moduleType : wf->fileType;
        const uint16_t address = m_msModule >= 0 ? m_modules[static_cast<size_t>(m_msModule)].moduleAddress : wf->module;
        msLabel = ModuleLabel(type, address);
      }
      ms = Add(nullptr, msLabel.c_str(), LOGCODE_MASS_SPEC, false);
    }
  }
  int acquisitionSection = -1;
  // A run log that could not be listed gets a plain Run Log item, which shows kSectionUnreadable.
  if (m_runLogUnread) Add(ms, "Run Log", LOGCODE_RUN_LOG, true);
  if (m_runLogList) {
    for (int s = 0; s < runSections; ++s)
      if (_stricmp(m_runLogList->sections[s].name, "Acquisition Method ") == 0) {
        acquisitionSection = s;
        break;
      }
    if (acquisitionSection >= 0)
      Add(ms, "Acquisition Method", static_cast<int16_t>(LOGCODE_RUN_LOG_SECTION(acquisitionSection)), true);
    if (runSections > 0) {
      HTREEITEM run = Add(ms, "Run Log", LOGCODE_RUN_LOG, true);
      // Sections stop where their code would pass 32767, so every code fits in int16_t.
      for (int s = 0; s < runSections && LOGCODE_RUN_LOG_SECTION(s) < 32767; ++s) {
        if (s == acquisitionSection) continue;
        char name[TREL_LOG_NAME_SIZE + 1] = {};
        std::memcpy(name, m_runLogList->sections[s].name, strnlen(m_runLogList->sections[s].name, TREL_LOG_NAME_SIZE));
        Add(run, name, static_cast<int16_t>(LOGCODE_RUN_LOG_SECTION(s)), s == 0);
      }
    }
  }
  if (m_moduleAttributes) Add(ms, "Module Attributes", LOGCODE_MODULE_ATTRIBUTES, false);
  if (m_eventLog) Add(ms, "Event Log", LOGCODE_EVENT_LOG, false);
  if (m_methodSegments && !wf->type61) {
    HTREEITEM method = Add(ms, "Acquisition Method",
                           static_cast<int16_t>(m_msModule >= 0 ? LOGCODE_MODULE(m_msModule) : LOGCODE_ACQ_METHOD), false);
    for (int i = 0; i < segments && LOGCODE_METHOD_SEGMENT(i) < LOGCODE_REVISION_LOG; ++i) {
      std::snprintf(label, sizeof label, "Segment %d", i + 1);
      Add(method, label, static_cast<int16_t>(LOGCODE_METHOD_SEGMENT(i)), i == m_firstSegment);
    }
  }
  if (m_revisionLog) Add(nullptr, "Revision Log", LOGCODE_REVISION_LOG, false);
  if (m_errorRecord) Add(nullptr, "Error Log", LOGCODE_ERROR_LOG, false);
  // The kept kind of section again when this file has it, else the default.
  HTREEITEM chosen = nullptr;
  // A depth-first search over all items looks for the kept code; a kept code of 0 never matches.
  std::vector<HTREEITEM> stack{reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))};
  while (!stack.empty() && !chosen) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    for (; item && !chosen; item = reinterpret_cast<HTREEITEM>(
                                SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      TVITEMA data{};
      data.mask = TVIF_PARAM;
      data.hItem = item;
      SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
      if (kept != 0 && static_cast<int16_t>(data.lParam) == kept) chosen = item;
      HTREEITEM child = reinterpret_cast<HTREEITEM>(
          SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
      if (child) stack.push_back(child);
    }
  }
  if (!chosen) chosen = m_default;
  if (chosen) {
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(chosen));
    TVITEMA data{};
    data.mask = TVIF_PARAM;
    data.hItem = chosen;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    // m_building is cleared before ShowSection, which would otherwise return without showing
    // anything.
    m_building = false;
    ShowSection(static_cast<int16_t>(data.lParam));
  } else {
    m_building = false;
    Show({}, false);
  }
}

// m_textIsReal is true only for non-empty log text. An empty log text shows "No Log"; other texts,
// such as prompts, are shown as given.
void CLogSectionBrowser::Show(const std::vector<std::string>& lines, bool fromLog) {
  m_lines = lines;
  m_textIsReal = fromLog && !lines.empty();
  if (fromLog && lines.empty()) m_lines = {"No Log"};
  if (!m_list) return;
  // Redraw is off while the list is refilled and is restored before the repaint.
  SendMessageA(m_list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(m_list, LB_RESETCONTENT, 0, 0);
  for (const std::string& l : m_lines) SendMessageA(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.c_str()));
  SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(m_list, nullptr, TRUE);
}

bool CLogSectionBrowser::AcquisitionLines(int16_t code, std::vector<std::string>& lines) {
  CReadLogSection reader;
  // A log that does not open returns false, so the item shows kSectionUnreadable.
  if (!reader.Open(m_workFile)) return false;
  BOOL ok = FALSE;
  if (code == LOGCODE_NOTES) ok = reader.ReadUserLog();
  else if (code == LOGCODE_FILE_NAMES) ok = reader.ReadFileNames();
  else if (code == LOGCODE_SET_POINTS) ok = reader.ReadSetPoints();
  else if (code == LOGCODE_GC) ok = reader.ReadGC();
  else {
    // The segment and kind come from the code: code 13 gives segment (13-7)/4 = 1 and kind 13-4 =
    // 9, the IPM block of the item labelled "Segment 2".
    const int16_t segment = static_cast<int16_t>((code - 7) / 4);
    const int kind = code - 4 * segment;
    if (kind == 8) ok = reader.ReadSegment(segment);
    else if (kind == 9) ok = reader.ReadIPM(segment);
    else if (kind == 10) ok = reader.ReadTune(segment);
  }
  if (ok) {
    // The block's first and last records (its heading and "End") are left out.
    for (int i = 1; i < reader.GetCount() - 1; ++i)
      if (const char* record = reader.GetRecord(i)) lines.push_back(Shown(record + 2, record + 62));
  }
  reader.Close();
  return ok != FALSE;  // a block read that failed is no block not found
}

bool CLogSectionBrowser::RunLogLines(int16_t section, std::vector<std::string>& lines) {
  // Any file with a run log shows its sections (not only one kind of module).
  if (!m_runLog || !m_runLogList || section < 0 || section >= m_runLogList->count) return true;
  const int16_t n = m_runLog->OpenSection(m_runLogList, section);
  // A read that failed is no empty or shorter section.
  if (n <= 0) return !m_runLog->ReadFailed();
  // Section 0 is given a heading line before its lines.
  if (section == 0) lines.emplace_back("************ General Information ************");
  for (int16_t i = 0; i < n; ++i) {
    char line[TREL_LOG_LINE_SIZE] = {};
    // Reading stops at the first line that cannot be got; ReadFailed decides whether that is a
    // failure.
    if (!m_runLog->GetNextSectionLine(line)) break;
    lines.push_back(Shown(line, line + strnlen(line, sizeof line)));
  }
  return !m_runLog->ReadFailed();
}

// Maps each code to its producer. A code with none, or LOGCODE_DRIVER_METHOD with no modules,
// returns true with no lines, which shows "No Log".
bool CLogSectionBrowser::ProducedLines(int16_t code, std::vector<std::string>& lines) {
  STRUCT_WORK_FILE* wf = m_workFile;
  const char* path = wf->filePath;
  const int segments = WorkFileSegmentCount(wf);
  switch (code) {
    case LOGCODE_MODULE_ATTRIBUTES:
      return Produce([&](std::FILE* f) { return DF_WriteModuleAttributesText(f, path, wf->module, wf->fileType); }, false,
                     lines);
    case LOGCODE_SAMPLE_PREP: return Produce([&](std::FILE* f) { return DF_WriteSamplePrepText(f, path); }, false, lines);
    case LOGCODE_EVENT_LOG:
      return Produce([&](std::FILE* f) { return DF_WriteEventLogText(f, path, wf->module, wf->fileType); }, false, lines);
    case LOGCODE_REVISION_LOG:
      return Produce([&](std::FILE* f) { return KELT_WriteRevisionLogToTextFile(f, wf); }, false, lines);
    case LOGCODE_DRIVER_METHOD:
      if (m_modules.empty()) return true;
      return Produce([&](std::FILE* f) { return KELT_WriteModuleInfoToTextFile(m_modules[0].moduleAddress, path, f, 1); },
                     false, lines);
    default: break;
  }
  if (code >= LOGCODE_METHOD_SEGMENT(0) && code < LOGCODE_METHOD_SEGMENT(segments) && code < LOGCODE_REVISION_LOG) {
    // Producers count segments from 1, so method-segment code index i asks for segment i + 1.
    const int16_t i = static_cast<int16_t>(code - LOGCODE_METHOD_SEGMENT(0));
    return Produce(
        [&](std::FILE* f) {
          return DF_WriteSegmentMethodText(f, path, wf->module, wf->fileType, static_cast<int16_t>(i + 1));
        },
        false, lines);
  }
  // Module codes index m_modules in the order ReadModuleList found them.
  if (code >= LOGCODE_MODULE(0) && code < LOGCODE_MODULE(static_cast<int>(m_modules.size()))) {
    const STRUCT_LOG_MODULE& m = m_modules[static_cast<size_t>(code - LOGCODE_MODULE(0))];
    return Produce(
        [&](std::FILE* f) -> BOOL {
          // A failed module-information write makes the whole text unreadable; a module type
          // without a configuration gets a note after its information.
          if (KELT_WriteModuleInfoToTextFile(m.moduleAddress, path, f, 1) < 0) return -1;
          if (!GetModuleConfig(MODULE_CONFIG_INSTRUMENT, m.moduleType)) {
            std::fprintf(f, "Could not format run log for the module at address %d (type %d).\r\n", m.moduleAddress,
                         m.moduleType);
            std::fputs("Install the appropriate module driver to format this data.\r\n\r\n", f);
          }
          return TRUE;
        },
        false, lines);
  }
  return true;
}

void CLogSectionBrowser::ShowSection(int16_t code) {
  if (m_building || !m_workFile) return;
  // The code is remembered so the next Build can select the same kind of section again.
  m_selectedCode = code;
  std::vector<std::string> lines;
  switch (code) {
    case LOGCODE_MASS_SPEC: Show({m_modulesUnread ? kSectionUnreadable : "Select Log"}, false); return;
    case LOGCODE_ACQ_METHOD:
    case LOGCODE_SEGMENTS: Show({"Select Segment"}, false); return;
    case LOGCODE_RUN_LOG: Show({m_runLogUnread ? kSectionUnreadable : "Select Run Log"}, false); return;
    case LOGCODE_INJECTION_NOTES:
      if (m_injectionUnread) Show({kSectionUnreadable}, false);
      else Show(m_injectionLines, true);
      return;
    case LOGCODE_RECALC_NOTES:
      if (m_recalcUnread) Show({kSectionUnreadable}, false);
      else Show(m_recalcLines, true);
      return;
    case LOGCODE_ERROR_LOG: {
      if (m_errorUnread) {
        Show({kSectionUnreadable}, false);
        return;
      }
      // Each id is loaded as a string resource from holbrin.dll in the program folder. Ids without
      // a string are skipped, and if the library does not load there are no lines, which shows "No
      // Log".
      const std::vector<uint16_t> ids = m_errorRecord ? ErrorLogIds(m_errors) : std::vector<uint16_t>();
      if (!ids.empty()) {
        char folder[MAX_PATH + 1] = {};
        if (!GetProgramDirectory(folder)) folder[0] = 0;
        std::string file = folder;
        if (!file.empty()) file += "\\";
        file += "holbrin.dll";
        if (HMODULE library = LoadLibraryA(file.c_str())) {
          for (uint16_t id : ids) {
            char text[81] = {};
            if (LoadStringA(library, id, text, sizeof text) > 0) lines.emplace_back(text);
          }
          FreeLibrary(library);
        }
      }
      Show(lines, true);
      return;
    }
    default: break;
  }
  // Codes 7, 11, 15 and so on are segment group items and only prompt for a choice.
  if (code >= 7 && code < LOGCODE_MODULE(0) && (code - 7) % 4 == 0) {
    Show({"Select Item"}, false);
    return;
  }
  // The acquisition test comes first, so codes 8 to 1006 are read as acquisition blocks even when
  // they lie above LOGCODE_RUN_LOG. Other codes above LOGCODE_RUN_LOG are run-log sections, and
  // the rest go to producers.
  const bool acquisitionCode = code == LOGCODE_NOTES || code == LOGCODE_FILE_NAMES || code == LOGCODE_SET_POINTS ||
                               code == LOGCODE_GC || (code >= 8 && code <= 1006);
  const bool read = acquisitionCode            ? AcquisitionLines(code, lines)
                    : code > LOGCODE_RUN_LOG ? RunLogLines(static_cast<int16_t>(code - LOGCODE_RUN_LOG_SECTION(0)), lines)
                                             : ProducedLines(code, lines);
  // A section that could not be read says so; it is never shown empty ("No Log") or cut short.
  if (!read) {
    Show({kSectionUnreadable}, false);
    return;
  }
  Show(lines, true);
}

}  // namespace kelt::dlg
