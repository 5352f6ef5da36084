// The sample report of a data file, and the results checks of the makers.
#include "reportmakers/report_makers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/data_file_utils.h"
#include "common/engine_binding.h"
#include "common/log_text_files.h"
#include "common/mass_lists.h"
#include "common/work_file.h"
#include "holbrin/holbrin.h"
#include "reportmakers/data_file_info.h"
#include "reportmakers/report_chromatogram.h"
#include "reportmakers/report_format.h"
#include "reportmakers/criteria_tables.h"
#include "reportmakers/result_tables.h"
#include "common/report_records.h"
#include "common/results_access.h"
#include "reportmakers/results_header.h"
#include "reportpages/data_file_blocks.h"
#include "reportpages/report_output.h"
#include "reportpages/msr_functions.h"
#include "reportpages/report_viewer.h"
#include "reportpages/reports_file.h"
#include "ulbrec32/page_buffer.h"
#include "ulbrec32/page_pictures.h"
#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "win/win_kernel.h"
#include "win/win_user.h"

namespace kelt::reports {
// Seen by the leak checker as held: it lives as long as the process.
kelt::EngineBinding* g_keptEngine = nullptr;
}  // namespace kelt::reports

namespace {

using namespace kelt::reports;

// Deleter that lets SampleReport free its work file on every return path, including the early ones
// after a reports file was made.
struct WorkFileRelease {
  void operator()(STRUCT_WORK_FILE* wf) const { FreeWorkFileStruct(wf); }
};
using WorkFilePtr = std::unique_ptr<STRUCT_WORK_FILE, WorkFileRelease>;

// The report format of the makers: the stored one, else the default; false
// when the stored one could not be read (never the default then).
bool ReadFormat(const char* file, const char* section, void* format) {
  // A positive read is the stored format; 0 means none is stored, and only then are the defaults
  // written into format, the reset's own result deciding; a negative read returns false with no
  // defaults written.
  const int32_t stored = ReadReportFormatEx(file, section, format);
  return stored > 0 || (stored == 0 && ResetReportFormat(format));
}

// One data-file log block, alone, through the data-file log writer.
void LogBlock(CReportOutput* out, STRUCT_WORK_FILE* wf, int16_t left, int16_t right, int16_t font,
              void (*select)(KELT_DataFileLogOptions&), const char* versionFile = nullptr) {
  // Options start zeroed on each call, so select turns on exactly one log kind per block. The
  // notes width spans both edges inclusive: left 2 and right 78 give 77 columns.
  KELT_DataFileLogOptions o{};
  o.headings = 1;
  o.notesWidth = int16_t(right + 1 - left);
  select(o);
  // snprintf copies the version-log name, cut to the field's size when longer.
  if (versionFile) std::snprintf(o.versionLogFile, sizeof o.versionLogFile, "%s", versionFile);
  // Fonts are chosen only on page output; a text file has none.
  if (out->Kind == REPORT_OUTPUT_PAGES) out->SelectFontByIndex(font);
  out->LabelColumn = uint16_t(left);
  RPTS_WriteDataFileLog(out, wf, &o);
}

// One flag per log block that WriteLogs may write.
struct LogChoice {
  bool version, segments, run, error, revision, calibration, notes, methodNotes;
};

// Blocks go out in a fixed order: version, segments, the four run blocks, error, then revision,
// calibration, the two note blocks and method notes.
void WriteLogs(CReportOutput* out, STRUCT_WORK_FILE* wf, int16_t left, int16_t right, const LogChoice& c,
               bool lateOnlyWhileOk) {
  // The version block gets the output's display file name as its version-log file.
  if (c.version)
    LogBlock(out, wf, left, right, kFontNormal, [](KELT_DataFileLogOptions& o) { o.versionLog = 1; },
             out->DisplayFileName);
  if (c.segments) LogBlock(out, wf, left, right, kFontNormal, [](KELT_DataFileLogOptions& o) { o.segments = 1; });
  if (c.run) {
    // The run choice writes four separate blocks, all in the fixed font: sample preparation, run
    // log, other logs and data handling.
    LogBlock(out, wf, left, right, kFontFixed, [](KELT_DataFileLogOptions& o) { o.samplePrep = 1; });
    LogBlock(out, wf, left, right, kFontFixed, [](KELT_DataFileLogOptions& o) { o.runLog = 1; });
    LogBlock(out, wf, left, right, kFontFixed, [](KELT_DataFileLogOptions& o) { o.otherLogs = 1; });
    LogBlock(out, wf, left, right, kFontFixed, [](KELT_DataFileLogOptions& o) { o.dataHandling = 1; });
  }
  if (c.error) LogBlock(out, wf, left, right, kFontNormal, [](KELT_DataFileLogOptions& o) { o.errorLog = 1; });
  // With lateOnlyWhileOk set, an output that has failed by now skips the revision, calibration and
  // notes blocks; the blocks above are called whatever Ok is.
  if (lateOnlyWhileOk && !out->Ok) return;
  if (c.revision) LogBlock(out, wf, left, right, kFontFixed, [](KELT_DataFileLogOptions& o) { o.revisionLog = 1; });
  if (c.calibration)
    LogBlock(out, wf, left, right, kFontFixed, [](KELT_DataFileLogOptions& o) { o.calibrationLog = 1; });
  if (c.notes) {
    LogBlock(out, wf, left, right, kFontNormal, [](KELT_DataFileLogOptions& o) { o.injectionNotes = 1; });
    LogBlock(out, wf, left, right, kFontNormal, [](KELT_DataFileLogOptions& o) { o.recalcNotes = 1; });
  }
  if (c.methodNotes)
    LogBlock(out, wf, left, right, kFontNormal, [](KELT_DataFileLogOptions& o) { o.methodNotes = 1; });
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void RPTS_SetReportTitle(CReportOutput* out, const char* subtitle, const char* title, int16_t column) {
  if (!out) return;
  int line = 0;
  auto header = [&](const char* text) {
    // snprintf cuts a text longer than the header buffer, and a null text gives an empty header
    // line.
    std::snprintf(out->HeaderText[line], sizeof out->HeaderText[line], "%s", text ? text : "");
    out->HeaderUsed[line] = 1;
    out->HeaderLine[line] = uint16_t(line);
    out->HeaderColumn[line] = uint16_t(column);
    out->HeaderFont[line] = 0;
  };
  if (subtitle && subtitle[0]) {
    header(subtitle);
    ++line;
  }
  header(title);
  // The title goes into the page-number format as text: a "%" in it is doubled.
  out->SetPageNumberTitle(title ? title : "");
  out->PageNumberOn = 1;
  // The page number shares the title's line.
  out->PageNumberHeader = uint16_t(line);
  out->FirstBodyLine = uint16_t(line == 0 ? 1 : 2);
  out->PageNumberRight = 1;
}

void RPTS_WriteSampleReportNoResults(CReportOutput* out, STRUCT_WORK_FILE* wf, int16_t resultsPresent, void* format,
                                     int16_t left, int16_t right) {
  // Any null argument writes nothing.
  if (!out || !wf || !format) return;
  // s is a copy, so the forced log choices below change this report only, never the caller's
  // format.
  RPT_SAMPLE_DEFINITION s = SampleDefinition(format);
  // When results exist but the format chose no log at all, segments and run are switched on, so
  // the report holds more than its header.
  if (resultsPresent && !s.logSegments && !s.logRun && !s.logError && !s.logCalibration && !s.logRevision &&
      !s.logSampleNotes && !s.logMethodNotes) {
    s.logSegments = 1;
    s.logRun = 1;
  }
  out->WriteHeaderLines();
  // The data-file info gets the adjusted copy of the sample definition, and the general part
  // straight from the format buffer.
  RPTS_WriteDataFileInfo(out, wf, &s, static_cast<uint8_t*>(format) + kGeneralOffset, left, right, 0);
  LogChoice c{};
  // The version block needs both a version number and a count; either being 0 leaves it out.
  c.version = out->VersionNumber && out->VersionCount;
  // Without results, segments and run are always written, whatever the format says.
  c.segments = !resultsPresent || s.logSegments;
  c.run = !resultsPresent || s.logRun;
  c.error = s.logError;
  c.revision = s.logRevision;
  c.calibration = s.logCalibration;
  c.notes = s.logSampleNotes;
  c.methodNotes = s.logMethodNotes;
  // Here every chosen log is attempted even after the output has failed.
  WriteLogs(out, wf, left, right, c, false);
}

void RPTS_WriteSampleReportBody(CReportOutput* out, STRUCT_WORK_FILE* wf, void* format, int16_t left, int16_t right,
                                int16_t wide) {
  if (!out || !wf || !format) return;
  const RPT_SAMPLE_DEFINITION s = SampleDefinition(format);
  const RPT_CHROMATOGRAM_DEFINITION chro = ChromatogramDefinition(format);
  const uint8_t* bytes = static_cast<const uint8_t*>(format);
  const int16_t amountFormat = AmountFormat(format);
  // Table style 2 picks the column tables; any other value the fixed compound and peak tables.
  const bool columns = s.tableStyle == 2;
  // One merged channel list is shared by both chromatograms, compound then unidentified, so the
  // second call sees what the first put into it.
  STRUCT_CHAN_LIST merged{};
  KELT_InitMergedChanList(&merged);
  out->WriteHeaderLines();
  RPTS_WriteDataFileInfo(out, wf, &s, bytes + kGeneralOffset, left, right, wide);
  if (s.kindMask & kMaskCompounds) {
    // The compound chromatogram passes 1 and the mass list of the format's chromatogram part; the
    // unidentified one below passes 0 and the mass list of the data file's global table.
    RPTS_WriteSampleChromatogram(out, wf, 1, bytes + kSampleOffset, bytes + kChromatogramOffset, &chro.massList,
                                 &merged, left, right);
    if (out->Kind == REPORT_OUTPUT_PAGES) out->ResetTextColor();
    BOOL written = FALSE;
    if (columns) {
      written = RPTS_WriteColumnResultsTable(out, wf, s.kindMask, &s.compoundColumns, 1, int16_t(s.qualifierLines),
                                             amountFormat, int16_t(s.groupSummary), left, right);
    } else {
      RPTS_WriteSectionTitle(out, uint16_t(left), 1, "Target Compounds");
      written = RPTS_WriteTargetCompoundTable(out, wf, s.kindMask, int16_t(s.qualifierLines), amountFormat,
                                              int16_t(s.groupSummary), wide);
    }
    if (!written) out->Ok = 0;  // a table that stopped is no table with its rows left out
  }
  if (s.kindMask & kMaskUnidentified) {
    // The global table is read into a zeroed 8192-byte buffer owned by the unique_ptr.
    std::unique_ptr<uint8_t[]> table(new uint8_t[8192]());
    const int32_t read = KELT_ReadGlobalTableEx(wf, table.get());
    if (read < 0) out->Ok = 0;  // a table that could not be read is no table: the report ends here
    // A read of 0 leaves out the unidentified chromatogram but still writes the table below.
    if (read > 0) {
      STRUCT_MASS_LIST ml{};
      std::memcpy(&ml, table.get() + offsetof(STRUCT_DH_GLOBAL_PARAMS, massList), sizeof ml);
      RPTS_WriteSampleChromatogram(out, wf, 0, bytes + kSampleOffset, bytes + kChromatogramOffset, &ml, &merged,
                                   left, right);
      if (out->Kind == REPORT_OUTPUT_PAGES) out->ResetTextColor();
    }
    BOOL written = FALSE;
    if (columns) {
      written = RPTS_WriteColumnResultsTable(out, wf, s.kindMask, &s.unknownColumns, 0, 0, amountFormat,
                                             int16_t(s.groupSummary), left, right);
    } else {
      RPTS_WriteSectionTitle(out, uint16_t(left), 1, "Unidentified Peaks");
      written = RPTS_WriteUnidentifiedPeakTable(out, wf, s.kindMask, amountFormat, int16_t(s.groupSummary), wide);
    }
    if (!written) out->Ok = 0;
  }
  // A blank line parts the tables from the logs.
  out->NextLine();
  LogChoice c{};
  c.version = out->VersionNumber && out->VersionCount;
  c.segments = s.logSegments;
  c.run = s.logRun;
  c.error = s.logError;
  c.revision = s.logRevision;
  c.calibration = s.logCalibration;
  c.notes = s.logSampleNotes;
  c.methodNotes = s.logMethodNotes;
  // Logs after the tables pass true: once a table failed, the revision, calibration and notes
  // blocks are left out.
  WriteLogs(out, wf, left, right, c, true);
}

namespace {

// Where a sample report goes: pages of a reports file, or a text file of
// separated columns.
struct SampleTarget {
  // In pages mode this must be non-null; a non-empty value names the reports file to write into.
  char* reportsFile = nullptr;
  STRUCT_REPORT_PREFS* prefs = nullptr;
  // A non-null textFile chooses text mode; reportsFile and prefs are then not used.
  const char* textFile = nullptr;
  const char* separator = nullptr;
};

// The results readers and tables bind the engine one after another, and
// loading it took longer than a report's own work: once loaded it stays,
// held here for the life of the process.
std::once_flag g_engineOnce;
void KeepEngineLoaded() {
  // call_once makes one binding even when reports start on several threads at once; it is never
  // deleted.
  std::call_once(g_engineOnce, [] { kelt::reports::g_keptEngine = new kelt::EngineBinding; });
}

int32_t SampleReport(const char* formatFile, const char* formatSection, const char* dataFile,
                     const SampleTarget& target, const char* displayName, int16_t versionNumber,
                     int16_t versionCount) {
  const bool text = target.textFile != nullptr;
  // Pages mode needs a non-null reportsFile, which may be empty; text mode needs a non-empty text
  // path.
  if (!dataFile || (!text && !target.reportsFile) || (text && !target.textFile[0])) return 0;
  KeepEngineLoaded();
  const kelt::reports::HeldResultsHeader held(dataFile);
  uint8_t header[kResultsHeaderSize] = {};
  // The header read answers negative for unreadable results, 0 for none and positive for results
  // present.
  const int32_t results = kelt::reports::ReadResultsHeaderEx(dataFile, header);
  if (results < 0) return 0;  // results that cannot be read are no "NO DATA HANDLING" report
  const bool present = results > 0;
  std::unique_ptr<uint8_t[]> format(new uint8_t[kReportFormatSize]());
  // A stored format that could not be read gives no report on the defaults.
  if (!ReadFormat(formatFile, formatSection, format.get())) return 0;
  const RPT_SAMPLE_DEFINITION s = SampleDefinition(format.get());
  const uint16_t mask = s.kindMask;
  bool exist = false;
  // exist asks whether any of the six result kinds has a step, whatever the mask.
  for (int k = 0; k < 6; ++k) exist = exist || CountOfKind(header, k) > 0;
  exist = present && exist;
  const bool requested = present && mask != 0;
  // selected needs results, a non-zero mask and at least one step of a kind the mask names; only
  // then is the body written.
  const bool selected = requested && CountOfMask(header, mask) > 0;
  const uint16_t columnsWide = s.compoundColumns.wide;
  // Wide tables come from table style 1, or style 2 with wide compound columns, and only for a
  // selected report.
  const bool wide = selected && (s.tableStyle == 1 || (s.tableStyle == 2 && columnsWide != 0));
  // A text file takes the wide tables and the long lines of a text report.
  const int16_t columns = text ? 220 : wide ? 140 : 80;
  const uint16_t lines = text ? 0 : wide ? 60 : 72;
  const uint16_t orientation = text ? 0 : wide ? 1 : 2;
  WorkFilePtr wf(MakeWorkFileStruct(dataFile, 0));
  if (!wf) return 0;
  char* reportsFile = target.reportsFile;
  // A named reports file that does not exist yet is made here, and
  // removed again when no report goes into it.
  bool made = false;
  // An empty reportsFile is passed to the output as it is, and nothing is made or removed for it.
  if (!text && reportsFile[0] && !FileExists(reportsFile)) {
    CRptsFileHandler maker(nullptr);
    // A file that cannot be made ends the call before any output is built.
    if (!maker.MakeThisNewFile(reportsFile)) return 0;
    made = true;
  }
  int32_t stored = 0;
  bool cut = false;
  {
    // The output is ended and destroyed before the file is judged.
    CReportOutput out(text ? nullptr : reportsFile, text ? nullptr : target.prefs, columns, lines, orientation,
                      text ? REPORT_OUTPUT_TEXT : REPORT_OUTPUT_PAGES);
    if (text && out.Ok) {
      if (target.separator && target.separator[0])
        std::snprintf(out.Separator, sizeof out.Separator, "%s", target.separator);
      // A text file that cannot be opened clears Ok, which skips the whole report and leaves
      // stored at 0.
      if (!out.TextFile || !out.TextFile->OpenAFile(target.textFile, "\r\n", 1)) out.Ok = 0;
    }
    if (out.Ok) {
      if (displayName && displayName[0])
        std::snprintf(out.DisplayFileName, sizeof out.DisplayFileName, "%s", displayName);
      out.VersionNumber = uint16_t(versionNumber);
      out.VersionCount = uint16_t(versionCount);
      char shortened[300] = {};
      // The display name, else the data path, is cut to 30 characters for the title and then
      // lowercased.
      KELT_TruncateFilenameString(displayName && displayName[0] ? displayName : dataFile, 30, shortened);
      const std::string title = "Sample Report for " + Lower(shortened);
      std::string subtitle;
      // The first true case wins. Example: results present with steps of some kind and a zero mask
      // give "NO RESULTS REQUESTED"; a non-zero mask that matches none of those steps gives "NO
      // REQUESTED RESULTS".
      if (selected)
        subtitle = std::string(s.title, strnlen(s.title, sizeof s.title));
      else if (!present)
        subtitle = "NO DATA HANDLING";
      else if (!exist)
        subtitle = "NO RESULTS";
      else if (mask == 0)
        subtitle = "NO RESULTS REQUESTED";
      else
        subtitle = "NO REQUESTED RESULTS";
      // Text output writes from column 0 to 400; pages keep two columns at each side, so 80
      // columns give 2 to 78.
      const int16_t left = text ? 0 : 2, right = text ? 400 : int16_t(columns - 2);
      RPTS_SetReportTitle(&out, subtitle.c_str(), title.c_str(), left);
      if (selected)
        RPTS_WriteSampleReportBody(&out, wf.get(), format.get(), left, right, wide || text ? 1 : 0);
      else
        RPTS_WriteSampleReportNoResults(&out, wf.get(), present ? 1 : 0, format.get(), left, right);
      // The work file is released here, before the output is ended, not at the end of the scope.
      wf.reset();
      if (text) {
        out.NextLine();
        stored = out.EndTextFile();
      } else {
        out.EndPage();
        // Page output counts as stored when the output holds any page.
        stored = out.HasPages() ? 1 : 0;
        // A report cut short keeps the pages it stored, but was not made.
        cut = stored && !out.Complete();
      }
    }
  }
  // Only a file this call made, and that got nothing, is removed.
  if (!stored && made && FileExists(reportsFile)) DeleteFileA(reportsFile);
  // A cut report returns 0 even though its pages stay in the file.
  return cut ? 0 : stored;
}

}  // namespace

// The two unnamed int32_t arguments are not used; any exception gives 0.
int32_t RPTS_MakeSampleReport(const char* formatFile, const char* formatSection, const char* dataFile,
                              char* reportsFile, STRUCT_REPORT_PREFS* prefs, int32_t, int32_t,
                              const char* displayName, int16_t versionNumber, int16_t versionCount) {
  try {
    SampleTarget target;
    target.reportsFile = reportsFile;
    target.prefs = prefs;
    return SampleReport(formatFile, formatSection, dataFile, target, displayName, versionNumber, versionCount);
  } catch (...) {
    return 0;
  }
}

namespace kelt::reports {

int32_t MakeSampleReportText(const char* formatFile, const char* formatSection, const char* dataFile,
                             const char* textFile, const char* separator, const char* displayName,
                             int16_t versionNumber, int16_t versionCount) {
  try {
    // A null textFile is refused here, since SampleReport would take a null as pages mode.
    if (!textFile) return 0;
    SampleTarget target;
    target.textFile = textFile;
    target.separator = separator;
    return SampleReport(formatFile, formatSection, dataFile, target, displayName, versionNumber, versionCount);
  } catch (...) {
    return 0;
  }
}

}  // namespace kelt::reports

int16_t RPTS_CheckForResultsForCompoundReports(const char* formatFile, const char* dataFile,
                                               const char* formatSection, int16_t any, int16_t compounds,
                                               int16_t unidentified, int16_t showMessage) {
  uint8_t header[kResultsHeaderSize] = {};
  // No results (0) and unreadable results (negative) both answer 0, with no message.
  if (!dataFile || RPTS_ReadResultsEx(dataFile, header) <= 0) return 0;
  std::unique_ptr<uint8_t[]> format(new uint8_t[kReportFormatSize]());
  if (!ReadFormat(formatFile, formatSection, format.get())) return 0;
  // The kind mask comes from the format's compound part, not from the sample part that the sample
  // report uses.
  const int16_t answer =
      RPTS_HasRequestedResults(header, CompoundDefinition(format.get()).kindMask, any, compounds, unidentified);
  // The message box shows only for a 0 answer with showMessage set, captioned with the data path
  // as FormatPathForDisplay renders it.
  if (!answer && showMessage) {
    char caption[260] = {};
    FormatPathForDisplay(dataFile, caption);
    MessageBoxA(GetActiveWindow(), "This file does not contain results of the requested type.", caption, MB_OK);
  }
  return answer;
}

namespace {

// Pages a reports file holds now; 0 for none there, -1 when it cannot be read.
int32_t StoredPages(const char* path) {
  // A missing file holds no pages; one that exists but cannot be opened answers -1.
  if (!FileExists(path)) return 0;
  CRptsFileHandler file(path, nullptr);
  return file.IsOpen() ? file.GetCountOfPages() : -1;
}

// The report's pages added to a reports file as one change under the
// file's claim: all of them or none. A commit said to have failed may
// still have reached the file (a write after it, such as folding the log
// into the file, failed): what the file holds then decides. A report cut
// short by a full reports file is told (once the claim is let go: other
// programs' reports go in while the box is up), and none of it stays.
bool StoreWholeReportClaimed(void* buffer, char* reportsFile, uint32_t now, const char* title, int32_t wanted,
                             bool* cut, bool* full);
bool StoreWholeReport(void* buffer, char* reportsFile, uint32_t now, const char* title, int32_t wanted) {
  bool cut = false, full = false;
  const bool stored = StoreWholeReportClaimed(buffer, reportsFile, now, title, wanted, &cut, &full);
  // The box is shown after StoreWholeReportClaimed has returned, so its claim on the file is
  // already let go.
  if (cut) TellReportCut(0, reportsFile, full);
  return stored;
}

bool StoreWholeReportClaimed(void* buffer, char* reportsFile, uint32_t now, const char* title, int32_t wanted,
                             bool* cut, bool* fileFull) {
  // The claim lives until the return, covering the count, the batch and its check.
  CRptsFileClaim claim(reportsFile);
  if (!claim.held()) return false;
  const int32_t before = StoredPages(reportsFile);
  if (before < 0) return false;
  // Whether the file holds the pages of before and then this report's.
  auto ours = [&](CRptsFileHandler& file) {
    const int32_t count = file.GetCountOfPages();
    if (count != before + wanted) return false;
    RptsPageRecord* records = count > 0 ? file.GetSlotRange(0, count - 1) : nullptr;
    // Getting no page records is right only for an empty file.
    if (!records) return count == 0;
    bool whole = true;
    for (int32_t i = before; i < count; ++i)
      whole = whole && records[i].dateTime == now && std::strncmp(records[i].title, title, 79) == 0;
    FreeBlock(records);
    return whole;
  };
  const bool batched = BeginSectionBatch(reportsFile) != FALSE;
  if (!batched) return false;
  // Pages 0 through wanted-1 of the buffer go in, all stamped with the same now and title.
  const int added = MSR_AddBufferToFile(buffer, reportsFile, now, title, 0, int16_t(wanted - 1));
  bool whole = false;
  int32_t staged = 0;
  bool full = false;
  if (added) {
    CRptsFileHandler file(reportsFile, nullptr);
    // staged counts the pages the batch added; full is true when no free slot is left.
    staged = file.GetCountOfPages() - before;
    full = file.GetFreeSlotCount() <= 0;
    whole = staged == wanted && ours(file);
  }
  // Anything short of the whole report is rolled back; cut is set only when some pages went in but
  // fewer than wanted.
  if (!whole) {
    AbortSectionBatch(reportsFile);
    *cut = added && staged < wanted;
    *fileFull = full;
    return false;
  }
  // When the commit reports failure, the file is opened again and ours decides whether the report
  // is there anyway.
  if (CommitSectionBatch(reportsFile)) return true;
  CRptsFileHandler file(reportsFile, nullptr);
  return file.IsOpen() && ours(file);
}

int32_t CalibrationReport(const char* formatFile, const char* formatSection, const char* dataFile,
                          char* reportsFile, int32_t pass, int16_t pageKind, const char* title) {
  // A null data file, reports file or section makes no report.
  if (!dataFile || !reportsFile || !formatSection) return 0;
  std::unique_ptr<uint8_t[]> format(new uint8_t[kReportFormatSize]());
  if (!ReadFormat(formatFile, formatSection, format.get())) return 0;
  uint16_t id = 0, address = 0;
  // The section also yields the module id and address the calibration pages are made for; without
  // them no report is made.
  if (!KELT_FromSectionGetModuleIDAndAddress(formatSection, &id, &address)) return 0;
  void* buffer =
      MakeCalibrationReportPages(dataFile, "1", id, address, format.get(), pageKind, 0, 1, 0, 0, 0, 0, 0, pass);
  if (!buffer) return 0;
  int32_t result = 0;
  const int32_t pages = CountBufferPages(buffer, 2);
  if (pages > 0) {
    // One timestamp for every page, which the whole-report check in StoreWholeReportClaimed
    // matches against.
    const uint32_t now = uint32_t(GetCurrentDateTime());
    bool made = false, ready = true;
    // An empty reportsFile asks for a temporary file: its path is written back into the caller's
    // buffer, which must hold MAX_PATH characters.
    if (!reportsFile[0]) {
      char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
      const DWORD n = GetTempPathA(sizeof folder, folder);
      // A path length of 0 is a failure and one of sizeof folder or more did not fit;
      // GetTempFileNameA with 0 creates the empty file it names, which MakeThisNewFile then builds
      // as a reports file.
      ready = n > 0 && n < sizeof folder && GetTempFileNameA(folder, "MMM", 0, name);
      if (ready) {
        std::snprintf(reportsFile, MAX_PATH, "%s", name);
        made = true;
        CRptsFileHandler maker(nullptr);
        ready = maker.MakeThisNewFile(reportsFile) != 0;
      }
    }
    // A reports file named but not there yet is made first: the report's
    // pages go into a file that exists, as one change.
    bool madeNamed = false;
    if (ready && !made && !FileExists(reportsFile)) {
      CRptsFileHandler maker(nullptr);
      ready = maker.MakeThisNewFile(reportsFile) != 0;
      madeNamed = true;
    }
    // The last page index goes as an int16_t, so at most 32767 pages are stored: 40000 pages give
    // indices 0 to 32766.
    const int32_t wanted = std::min(pages, 32767);
    if (ready) result = StoreWholeReport(buffer, reportsFile, now, title, wanted) ? 1 : 0;
    // A file this call made, temporary or named, is removed when the report did not go in.
    if (!result && (made || madeNamed) && FileExists(reportsFile)) DeleteFileA(reportsFile);
    // Only a temporary name is cleared from the caller's buffer; a named path stays.
    if (!result && made) reportsFile[0] = 0;
  }
  // Once the buffer exists, its pages are marked and it is freed on every path, stored or not.
  RPTS_MarkAllBufferPages(buffer);
  FreePageBuffer(buffer);
  return result ? 1 : 0;
}

}  // namespace

int32_t RPTS_Ex_MakeCalBlockReports(const char* formatFile, const char* formatSection, const char* dataFile,
                                    char* reportsFile, int32_t, int32_t pass) {
  // Page kind 0 with its title; the curves form below passes 1.
  return CalibrationReport(formatFile, formatSection, dataFile, reportsFile, pass, 0, "Cal. Block Report");
}

int32_t RPTS_Ex_MakeCalCurveReports(const char* formatFile, const char* formatSection, const char* dataFile,
                                    char* reportsFile, int32_t, int32_t pass) {
  return CalibrationReport(formatFile, formatSection, dataFile, reportsFile, pass, 1, "Cal. Curves Report");
}

int32_t RPTS_MakeCalBlockReports(const char* formatFile, const char* formatSection, const char* dataFile,
                                 char* reportsFile, int32_t unused) {
  // The plain forms pass 0 as pass.
  return RPTS_Ex_MakeCalBlockReports(formatFile, formatSection, dataFile, reportsFile, unused, 0);
}

int32_t RPTS_MakeCalCurveReports(const char* formatFile, const char* formatSection, const char* dataFile,
                                 char* reportsFile, int32_t unused) {
  return RPTS_Ex_MakeCalCurveReports(formatFile, formatSection, dataFile, reportsFile, unused, 0);
}
