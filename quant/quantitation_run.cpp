// One data file quantitated against its method in one call.
//
// The results are built in a temporary sectioned file (the results cache)
// and reach the data file only at the end, all three sections in one
// commit: a run that stops, fails or is killed leaves the data file's
// earlier results as they were. What else it changes in the data file (its
// copy of the method, mini runs, the chromatogram) waits in the cache for
// that commit. What the run changes in its method (moved times,
// calibration points, log rows, its quantitation block) is kept in a copy
// of the method's tables and reaches the method just before the results,
// in one commit; when the results' commit then fails, the method is put
// back as it was: a run that returns 0 leaves both files as they were.
#include "common/results_access.h"
#include "quant/quantitation_run.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "quant/quantitation_run_steps.h"
#include "quant/calibration_points.h"
#include "common/result_codes.h"
#include "quant/section_names.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/whole_sections.h"
#include "win/win_crt.h"
#include "win/win_file_facts.h"
#include "win/win_file_replace.h"
#include "win/win_numbers.h"

namespace morvex_run {

std::string Name(const STRUCT_DH_COMPOUND& c) { return std::string(c.name, strnlen(c.name, sizeof c.name)); }

void Error(HWND w, const char* text) { PostStatusText(w, 1, text); }
void Note(HWND w, const char* text) { PostStatusText(w, 0, text); }

void CheckControlWord(HWND window) {
  const unsigned int now = _control87(0, 0), kept = MorvexControlWord();
  if (now == kept) return;
  _control87(kept, 0xFFFFFFFFu);
  if (GetPrivateProfileIntA("MORVEX", "ReportFPCWError", 0, "MORVEX.INI") != 0) {
    char text[120];
    std::snprintf(text, sizeof text, "Floating Point Control Word was restored to 0x%x from 0x%x", kept, now);
    Note(window, text);
  }
}

// The MS data's column names into the results header's lists: every
// character the name field holds, a full name without a terminator.
template <size_t Count, size_t Width, size_t SourceCount>
int16_t CopyNames(char (&to)[Count][Width], const char16_t (&from)[SourceCount][Width], int count) {
  const int n = std::clamp<int>(count, 0, int(std::min(Count, SourceCount)));
  for (int i = 0; i < n; ++i)
    for (size_t k = 0; k < Width; ++k) to[i][k] = char(from[i][k] & 0x7F);
  return int16_t(n);
}

std::string DateText(int32_t time, bool date) {
  // Local time, as every other stamp the workstation shows.
  std::tm parts{};
  if (time == 0 || !win::crt::LocalTime(win::crt::StoredTime32(static_cast<uint32_t>(time)), &parts))
    return date ? "(Date" : "Unknown)";
  char text[32];
  if (date) std::snprintf(text, sizeof text, "%02d/%02d/%04d", parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900);
  else std::snprintf(text, sizeof text, "%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

std::string SampleText(int16_t type, int16_t level) {
  char text[40];
  if (type == SAMPLE_CALIBRATION) std::snprintf(text, sizeof text, "level %d Calibration", level + 1);
  else if (type == SAMPLE_VERIFICATION) std::snprintf(text, sizeof text, "level %d Verification", level + 1);
  else std::snprintf(text, sizeof text, "Analysis");
  return text;
}

HDHTABLE OpenCalibrationLog(const char* file, uint16_t id, uint16_t address, bool create) {
  char name[128] = {};
  if (!BuildDHSectionName(name, "CalibrationLog", id, address, "1")) return nullptr;
  if (HDHTABLE t = OpenDHTableSection(file, name, sizeof(DH_CALIBRATION_LOG_ROW), TRUE)) return t;
  // A log that could not be read, or told there, is not made anew over
  // its rows.
  return create && SectionThere(file, name) == 0 ? CreateCalibrationLog(file, id, address, "1") : nullptr;
}

// The calibration-log row of a sample: the last row of the data file's copy
// of the log with its key and file name; -1 without one, -2 when the log
// may be there and could not be read (a run would add the sample again).
int32_t FindCalibrationRow(const char* dataFile, const char* name, uint16_t id, uint16_t address, int32_t key) {
  return quant::CalibrationLogRow(dataFile, name, id, address, "1", key);
}

}  // namespace morvex_run

namespace {

using namespace morvex_run;

constexpr char kClaimOwner[] = "MS Data Handling";
// The method's tables a run changes: its compounds, its calibration log and
// its quantitation block.
constexpr const char* kMethodTablesChanged[] = {"PeakTable", "CalibrationLog", "DataMethod"};
constexpr uint32_t kClaimWaitMs = 30000;

double ResponseFactor(const STRUCT_DH_COMPOUND& c) {
  const float f = c.responseMultiplier;
  return f > 0 && std::isfinite(f) ? f : 1.0;
}

// Whether the file's "DataMethod" table is this block alone, as writing it
// would leave it: a method quantitated with again needs no new commit.
bool HoldsDataMethod(const char* file, uint16_t id, uint16_t address, const DH_QUANT_BLOCK& block) {
  char name[128] = {};
  if (!BuildDHSectionName(name, "DataMethod", id, address, "1")) return false;
  HDHTABLE t = OpenDHTableSection(file, name, sizeof block, FALSE);
  if (!t) return false;
  DH_QUANT_BLOCK stored;
  const bool same = CountDHRecords(t) == 1 && GetDHRecord(t, 0, &stored) &&
                    std::memcmp(&stored, &block, sizeof block) == 0;
  FreeDHRecordSet(t);
  return same;
}

// The descriptor of an internal standard handed to the integration.
#pragma pack(push, 1)
struct STANDARD_DESCRIPTOR {
  int32_t kind;        // 2
  int32_t one;         // 1
  char name[40];
  float amount;
  float response;
  float retentionTime;
};
#pragma pack(pop)
static_assert(sizeof(STANDARD_DESCRIPTOR) == INTERNAL_STANDARD_RECORD_SIZE);

// Puts the cache's three sections into the data file at once, with the old
// results of every format gone in the same commit; what else the run leaves
// in the data file (its log entries) is written by also, inside that commit:
// a run that fails or is killed leaves the old results and logs or the new,
// and the file is synced once.
template <class Also>
bool CommitResults(const char* dataFile, const char* cache, Also also) {
  // Both files' names, listed before the batch changes any.
  const quant::SectionNames held(dataFile), cached(cache);
  if (!BeginSectionBatch(dataFile)) return false;
  static const char* const kOld[] = {"MSResults:h3", "MSQualifiers:h3", "MSTICs:h3",
                                     "TolmarResults:h2", "TolmarQualifiers:h2", "TolmarTICs:h2"};
  // A section that cannot be told there fails the commit: old results or
  // new ones left out would stand beside the results as theirs.
  bool ok = true;
  for (const char* name : kOld) {
    const int there = ok ? held.There(name) : 0;
    if (there != 0) ok = there > 0 && DeleteSection(dataFile, name) != FALSE;
  }
  ok = ok && CopySection(cache, RESULTS_SECTION, dataFile, RESULTS_SECTION) != FALSE;
  for (const char* name : {QUALIFIERS_SECTION, TICS_SECTION}) {
    if (!ok) break;
    const int ours = cached.There(name), theirs = ours == 0 ? held.There(name) : 0;
    if (ours > 0) ok = CopySection(cache, name, dataFile, name) != FALSE;
    else if (ours < 0 || theirs < 0) ok = false;
    else if (theirs > 0) ok = DeleteSection(dataFile, name) != FALSE;
  }
  if (!ok || !also()) {
    AbortSectionBatch(dataFile);
    return false;
  }
  return CommitSectionBatch(dataFile) != FALSE;
}

}  // namespace

namespace morvex_run {

bool Run::Checks(bool copyMethod) {
  char text[400 + MAX_PATH];
  // A file another program holds open without sharing is none the run may
  // read or replace: refused in words before anything of it is read.
  for (const char* file : {dataFile_, methodFile_}) {
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      (void)CloseHandle(h);  // a probe: it read and wrote nothing
    } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
      InUseElsewhere(file);
      return false;
    }
  }
  // The data file, its description, its detector and its data mode.
  workFile_ = MakeWorkFileStruct(dataFile_, 0);
  std::vector<uint8_t> info(MS_INFO_BLOCK_SIZE + 2 * sizeof(double));
  if (!workFile_ || !ReadMSFileInfo(dataFile_, nullptr, info.data())) {
    std::snprintf(text, sizeof text, "Cannot quantitate. %s is not a valid ms file.", dataFile_);
    Failed(text);
    return false;
  }
  std::memcpy(&info_, info.data(), sizeof info_);
  id_ = info_.fileType;
  address_ = info_.module;
  if (!GetModuleConfig(MODULE_CONFIG_INSTRUMENT, id_)) {
    std::snprintf(text, sizeof text, "Cannot quantitate. The detector type: ms%u is not enabled for this data file.",
                  unsigned(id_));
    Failed(text);
    return false;
  }
  if (info_.centroid == 0) {
    Note(window_, "Quantitation of Profile Data is not currently supported.");
    return false;
  }
  // Claims on the data file and the method, held while the run lasts.
  for (const char* file : {dataFile_, methodFile_}) {
    if (!LockFileAccess(file, kClaimOwner, window_, kClaimWaitMs)) {
      char owner[200] = {};
      GetFileLockOwner(file, owner, sizeof owner);
      std::snprintf(text, sizeof text, "Cannot access '%s', in use by '%s'", file, owner);
      Failed(text);
      return false;
    }
    claims_.held.emplace_back(file);
  }
  // Every change the run makes to the data file (its background, its
  // results) is made under the file's claim, which no other program's
  // change of it passes meanwhile.
  if (!ClaimFileChange(dataFile_)) {
    InUseElsewhere(dataFile_);
    return false;
  }
  claims_.changing.emplace_back(dataFile_);
  // The options: a missing sample type becomes Analysis; only calibration
  // and verification runs keep a level, and they quantitate one unit.
  if (SampleType() == 0) {
    SetOpt<int16_t>(options_, OPTIONS_SAMPLE_TYPE, SAMPLE_ANALYSIS);
    Note(window_, "Baseline sample type changed to Analysis.");
  }
  if (Calibration() || Verification()) SetOpt<float>(options_, OPTIONS_SAMPLE_AMOUNT, 1.0f);
  else SetOpt<int16_t>(options_, OPTIONS_LEVEL, 0);
  // A level past the record's last is no level of the method: refused
  // before anything is written, never taken as the last.
  const int16_t level = Opt<int16_t>(options_, OPTIONS_LEVEL);
  if (level < 0 || level >= CAL_LEVELS) {
    std::snprintf(text, sizeof text, "Cannot quantitate. Level %d is not one of the method's levels 1 to %d.",
                  level + 1, CAL_LEVELS);
    Failed(text);
    return false;
  }
  // The background the method asks for, determined before any trace.
  // A background made for this run goes again when the run fails (see ~Run).
  // A file that cannot be listed is none without a background.
  const int32_t haveBackground = SectionThere(dataFile_, BACKCORR_SECTION);
  if (haveBackground < 0) {
    DataNotRead(dataFile_);
    return false;
  }
  if (haveBackground == 0) {
    const int32_t made = DetermineBackgroundEx(dataFile_, methodFile_, 0);
    if (made < 0) {
      DataNotRead(dataFile_);  // a background not made from data not read is none the data lacks
      return false;
    }
    backgroundMade_ = made > 0;
  }
  // The method's global record.
  HDHTABLE g = OpenGlobalTable(methodFile_, id_, address_, "1");
  if (!g) {
    Failed("No MS Data Handling method - Cannot quantitate.");
    return false;
  }
  InitDHQuantBlock(&global_.quant);
  const bool read = ReadGlobalTable(g, &global_) != FALSE;
  FreeDHRecordSet(g);
  if (!read) {
    Failed("No MS Data Handling method - Cannot quantitate.");
    return false;
  }
  if (global_.applyAirFlow != 0 && !Calibration() && !Verification()) {
    float factor = 1.0f;
    const int32_t air = DF_GetAirFlowScaleFactorEx(dataFile_, id_, address_, &factor);
    // A factor that could not be read is no run without one: scaling left
    // out would pass for the run's amounts.
    if (air < 0) {
      DataNotRead(dataFile_);
      return false;
    }
    if (air > 0 && factor > 0 && std::isfinite(factor)) {
      std::snprintf(text, sizeof text, "Air Flow Scaling Factor: %.4f", double(factor));
      Note(window_, text);
      SetOpt<float>(options_, OPTIONS_SCALE_NUMERATOR, Opt<float>(options_, OPTIONS_SCALE_NUMERATOR) * factor);
    } else {
      Note(window_, copyMethod ? "Can't determine Air Flow Scaling Factor." : "Can't determine Air Flow Scaling Factor");
    }
  }
  NoteFactorsNotApplied();
  // "DataMethod" in the method, with the run's other changes of it: a
  // method that cannot take it is refused before anything is quantitated.
  // (The data file's copy of the method is made once the cache is.)
  if (!HoldsDataMethod(methodFile_, id_, address_, global_.quant) &&
      (win::facts::IsWriteProtected(methodFile_) || !BeginMethodChanges() ||
       !WriteDataMethod(MethodTables(), id_, address_, "1", &global_.quant))) {
    MethodNotWritten();
    return false;
  }
  return true;
}

bool Run::CopyMethodForDataFile(MethodCopy kind, const char* failure) {
  // Into the results cache, with the quantitation block the method is to
  // hold; the data file takes them in the results' commit.
  bool ok = true;
  switch (kind) {
    case MethodCopy::kNone: break;
    case MethodCopy::kWhole: ok = MORVEX_CopyDHMethod(cache_.path, methodFile_, id_, address_) != FALSE; break;
    case MethodCopy::kGlobal: ok = MORVEX_CopyDHGlobalMethod(cache_.path, methodFile_, id_, address_) != FALSE; break;
    case MethodCopy::kCompounds:
      ok = MORVEX_CopyDHCmpdTableMethod(cache_.path, methodFile_, id_, address_) != FALSE;
      break;
  }
  if (ok && kind != MethodCopy::kNone && kind != MethodCopy::kCompounds && methodWork_.path[0]) {
    char name[128] = {};
    ok = BuildDHSectionName(name, "DataMethod", id_, address_, "1") &&
         CopySectionIfThere(methodWork_.path, name, cache_.path, name);
  }
  if (!ok) {
    Failed(failure);
    return false;
  }
  methodCopy_ = kind;
  return true;
}

const char* Run::DataFileLog() const {
  char name[128] = {};
  if (!cache_.path[0] || !BuildDHSectionName(name, "CalibrationLog", id_, address_, "1")) return dataFile_;
  const int32_t there = SectionThere(cache_.path, name);
  return there > 0 ? cache_.path : there == 0 ? dataFile_ : nullptr;
}

bool Run::MethodCopyIntoDataFile() const {
  switch (methodCopy_) {
    case MethodCopy::kNone: return true;
    case MethodCopy::kWhole: return MORVEX_CopyDHMethod(dataFile_, cache_.path, id_, address_) != FALSE;
    case MethodCopy::kGlobal: return MORVEX_CopyDHGlobalMethod(dataFile_, cache_.path, id_, address_) != FALSE;
    case MethodCopy::kCompounds: return MORVEX_CopyDHCmpdTableMethod(dataFile_, cache_.path, id_, address_) != FALSE;
  }
  return false;
}

BOOL Run::Execute() {
  // The messages posted to the window, the control word, and the checks
  // of the files.
  RegisterWindowMessageA("WM_MORVEX_ERROR");
  progressMessage_ = RegisterWindowMessageA("WM_MORVEX_PROGRESS");
  CheckControlWord(window_);
  if (caller_ && !caller_->module) caller_->module = MorvexInstance();
  for (int i = 0; i < kGroups; ++i) groupCompound_[i] = groupStep_[i] = -1;
  temporaryRefusalsAtStart_ = win::files::RefusedTempFolderWrites();
  if (!Checks()) return FALSE;

  // The data file's log names the sample type and the method.
  if (GetWorkstationOption(7) & 0x2) {
    const int32_t now = GetCurrentDateTime();
    char line[600];
    std::snprintf(line, sizeof line, "%s %s: Processed as %s sample using method:", DateText(now, true).c_str(),
                  DateText(now, false).c_str(), SampleText(SampleType(), Level()).c_str());
    // Written with the results, in their commit: a run that fails leaves
    // the log as it was.
    logLines_.emplace_back(line);
    std::snprintf(line, sizeof line, "    '%s'", methodFile_);
    logLines_.emplace_back(line);
  }

  // The results cache; the data file's old results stay until the
  // new ones are complete.
  if (!MakeTempSectionFile("RSLT", cache_.path)) {
    Failed("Failed to create results cache.");
    Failed("Failed to create results section.");
    return FALSE;
  }
  {
    HSECTION s = CreateTolResults(cache_.path, 0);
    if (!s) {
      Failed("Failed to create results section.");
      return FALSE;
    }
    std::memset(&header_, 0, sizeof header_);
    std::memcpy(header_.options, options_, QUANT_OPTIONS_SIZE);
    header_.responseBasis = global_.quant.responseBasis;
    header_.calculationType = global_.quant.calculationType;
    header_.reportUnknowns = global_.reportUnknowns;
    header_.reportMissing = global_.quant.reportNotFound;
    header_.sampleAmountFactor = Opt<float>(options_, OPTIONS_SAMPLE_AMOUNT);
    header_.processedTime = uint32_t(GetCurrentDateTime());
    header_.version = RESULTS_FORMAT_VERSION;
    header_.stepCoding = RESULTS_STEP_CODING;
    header_.entryNumbering = RESULTS_ENTRY_NUMBERING;
    header_.firstNameCount = CopyNames(header_.firstNames, info_.extraColumnNames, info_.extraColumnCount);
    header_.secondNameCount = CopyNames(header_.secondNames, info_.secondColumnNames, info_.secondColumnCount);
    header_.global1062 = global_.headerValue2631;
    const bool ok = WriteTolResults(s, &header_) != FALSE;
    if (!Cached(CloseSection(s) && ok, "the results")) {
      Failed("Failed to create results section.");
      return FALSE;
    }
  }
  // What the run changes in the data file besides its results waits in the
  // cache for the results' commit: the method's copy, the mini runs and
  // the chromatogram.
  writes_.Sections().Bind(cache_.path);
  scratch_.HoldRunSections(&writes_.Sections());
  if (!CopyMethodForDataFile(MethodCopy::kWhole, "Failed to copy the method into the data file - Processing aborted."))
    return FALSE;
  results_ = OpenTolResults(cache_.path);
  if (!results_) {
    Failed("Failed to open results cache.");
    return FALSE;
  }
  struct CloseResults {
    HSECTION* s;
    ~CloseResults() {
      if (*s) AbandonSection(*s);
    }
  } closeResults{&results_};

  // The compound table: every compound integrated (the standards first
  // when quantitating by internal standards), or, by percent of total,
  // only their stored mini runs removed.
  // The table is read once, counted and worked through.
  const bool integrate = global_.quant.calculationType != 1;
  HDHTABLE table = integrate ? OpenDHRecordSetForUpdate(methodFile_, id_, address_, "1")
                             : OpenDHRecordSet(methodFile_, id_, address_, "1");
  if (integrate && table) {
    // The method may be written; the run works on its copy until the
    // results are committed.
    FreeDHRecordSet(table);
    table = BeginMethodChanges() ? OpenDHRecordSetForUpdate(MethodTables(), id_, address_, "1") : nullptr;
  }
  struct FreeTable {
    HDHTABLE t;
    ~FreeTable() {
      if (t) FreeDHRecordSet(t);
    }
  } freeTable{table};
  if (integrate && !table) {
    // The run stores what it finds in the method: a method that cannot be
    // written is refused before anything is quantitated.
    Failed("Failed to open Compound Table.");
    MethodNotWritten();
    return FALSE;
  }
  int32_t n = 0;
  if (!CountCompounds(&n, table)) return FALSE;
  if (integrate && !GroupsInTable(table, n)) return FALSE;
  if (integrate && n > 0) {
    if (table) {
      // The engine works on copies: the data file's own results stay as
      // they are while the compounds are integrated, read once.
      void* held = BeginDHResultReads(dataFile_);
      const bool prepared = PrepareCompounds(table, n);
      if (prepared) {
        if (global_.quant.calculationType == 3) Pass(table, n, true);
        Pass(table, n, false);
      }
      EndDHResultReads(held);
      if (!prepared || unreadable_) return FALSE;
      Cached(dataRecords_.Write(), "the data file's copy of the method");
      // The calibration log's entry for this sample.
      if (Calibration()) {
        HDHTABLE log = OpenCalibrationLog(MethodTables(), id_, address_, true);
        Stored(log && PutDHRecord(log, std::min<int32_t>(calibrationRow_, CountDHRecords(log)), &calibrationEntry_));
        if (log) FreeDHRecordSet(log);
      }
      // Corrected expected times into the method.
      if (haveRefs_ && !(Calibration() && (global_.rtUpdateFlags & 0x1))) {
        // Written in one go: each write saves the whole table. The records
        // are held from the first changed one on only: a run quantitated
        // again finds the same times and holds none.
        std::vector<STRUCT_DH_COMPOUND> pending;
        int32_t first = -1, last = -1;
        bool written = true;
        const auto write = [&] {
          if (first >= 0 && last >= first)
            written = PutDHRecords(table, first, last - first + 1, pending.data()) && written;
          pending.clear();
          first = last = -1;
        };
        for (int32_t i = 0; i < n; ++i) {
          STRUCT_DH_COMPOUND c;
          if (!GetDHRecord(table, i, &c)) {
            // A record that cannot be read is no time left uncorrected:
            // the run stops with nothing stored.
            MethodNotRead();
            return FALSE;
          }
          // A time the method already holds needs no write.
          const bool change = c.usesInternalStandard && refTimes_[i + 1].found > 0 &&
                              c.retentionTime != CorrectedThousandths(refTimes_[i + 1].found);
          if (change) c.retentionTime = CorrectedThousandths(refTimes_[i + 1].found);
          if (first < 0 && change) {
            first = i;
            pending.reserve(size_t(n - i));
          }
          if (first >= 0) pending.push_back(c);
          if (change) last = i;
        }
        write();
        if (!written) {
          MethodNotWritten();
          return FALSE;
        }
      }
    }
    // The qualifier records beside the results.
    HSECTION q = CreateQualifierData(cache_.path, 0);
    const uint32_t size = uint32_t(qualifiers_.size());
    const bool wrote = q && (size == 0 || WriteSectionBytes(q, qualifiers_.data(), size) == size);
    Cached((!q || CloseSection(q)) && wrote, "the qualifier records");
  } else {
    for (int32_t i = 0; !integrate && table && i < n; ++i) {
      STRUCT_DH_COMPOUND c;
      if (!GetDHRecord(table, i, &c)) {
        MethodNotRead();  // a record not read is a mini run left behind
        return FALSE;
      }
      writes_.Sections().Delete(RunSectionName(int32_t(c.compoundNumber)).c_str());
    }
    if (integrate && n == 0) Note(window_, "Compound Table is empty.");
  }
  // The results header with the counts of every kind.
  Cached(WriteTolResults(results_, &header_), "the results");

  // The full chromatogram's unknown peaks.
  const bool unknowns = UnknownPeaks(&results_);
  if (results_) {
    Cached(CloseSection(results_), "the results");
    results_ = nullptr;
  }
  if (!unknowns) return FALSE;

  // Relative times and percentages, then the new results into the data
  // file, whole.
  return FinishResults("Failed to create results section.") ? TRUE : FALSE;
}

// The method's compound table counted (open already, or opened here), for
// the progress and the passes, with the run's calculation type to start
// from; false (with the message) when the table cannot be opened.
bool Run::CountCompounds(int32_t* n, HDHTABLE open) {
  HDHTABLE compounds = open ? open : OpenDHRecordSet(methodFile_, id_, address_, "1");
  if (!compounds) {
    Failed("Failed to open Compound Table.");
    return false;
  }
  *n = std::max<int32_t>(CountDHRecords(compounds), 0);
  if (!open) FreeDHRecordSet(compounds);
  total_ = *n;
  effectiveType_ = global_.quant.calculationType;
  return true;
}

void Run::InUseElsewhere(const char* file) {
  char text[MAX_PATH + 120];
  std::snprintf(text, sizeof text, "Cannot access '%s', in use by another program", file);
  Failed(text);
}

void Run::MethodNotRead() {
  char text[MAX_PATH + 120];
  std::snprintf(text, sizeof text, "The method %s cannot be read - Processing aborted.", methodFile_);
  Failed(text);
}

void Run::DataNotRead(const char* file) {
  char text[MAX_PATH + 120];
  std::snprintf(text, sizeof text, "The data file %s cannot be read - Processing aborted.", file);
  Failed(text);
}

void Run::MethodNotWritten() {
  char text[MAX_PATH + 120];
  std::snprintf(text, sizeof text, "The method %s cannot be written - Processing aborted.", methodFile_);
  Failed(text);
}

bool Run::GroupsInTable(HDHTABLE table, int32_t n) {
  if (global_.quant.calculationType != 3 || !table) return true;
  for (int32_t i = 0; i < n; ++i) {
    STRUCT_DH_COMPOUND c;
    if (!GetDHRecord(table, i, &c)) {
      MethodNotRead();  // a compound not read is none whose group was checked
      return false;
    }
    if (c.internalStandard == -1 || GroupInTable(c.internalStandard)) continue;
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s : Internal Standard group %d is not one of the method's groups 1 to %d - Cannot quantitate.",
                  Name(c).c_str(), int(c.internalStandard), kLastGroup);
    Failed(text);
    return false;
  }
  return true;
}

bool Run::TemporaryFolderFailed() const {
  return win::files::RefusedTempFolderWrites() != temporaryRefusalsAtStart_;
}

void Run::Failed(const char* text) {
  if (!TemporaryFolderFailed()) {
    if (text && text[0]) Error(window_, text);
    return;
  }
  // Said once: whatever failed after it failed for the same reason.
  if (temporaryNamed_) return;
  temporaryNamed_ = true;
  char folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  char line[2 * MAX_PATH + 120];
  std::snprintf(line, sizeof line, "The temporary folder %s could not be written (it may be full) - Processing aborted.",
                n > 0 && n < sizeof folder ? folder : "");
  Error(window_, line);
}

bool Run::FinishResults(const char* failure) {
  // What the run found and could not store stops it before anything lands:
  // it returns 0 and nothing has changed.
  DH_QUANT_BLOCK block = global_.quant;
  if (Calibration()) block.integration356 = 0;
  if (!writes_.Failed()) Cached(CompoundRRTAndPercent(cache_.path, &block, rrtReference_), "the results");
  // A scratch file the temporary folder would not take (a processed
  // chromatogram, an extract) leaves a run with less than it found.
  if (TemporaryFolderFailed()) {
    char folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    writes_.Put(false, "the run's scratch files", n > 0 && n < sizeof folder ? folder : "");
  }
  if (writes_.Failed()) {
    if (writes_.File() == MethodTables()) {
      MethodNotWritten();
    } else {
      char text[2 * MAX_PATH + 200];
      std::snprintf(text, sizeof text, "%s could not be written to %s - Processing aborted.", writes_.What().c_str(),
                    writes_.File().c_str());
      text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
      Failed(text);
      if (TemporaryFolderFailed()) Error(window_, text);
    }
    return false;
  }
  // A calibration's log beside the results, the run's entry in the
  // recalculation log and its lines in the data file's log, in the
  // results' commit.
  const auto logs = [this] {
    // The method's copy and the other sections the run changes first: the
    // calibration log below is the one the run leaves in the method.
    if (!MethodCopyIntoDataFile() || !writes_.Sections().Apply(dataFile_)) return false;
    if (Calibration()) {
      char name[128] = {};
      if (BuildDHSectionName(name, "CalibrationLog", id_, address_, "1") &&
          !CopySectionIfThere(MethodTables(), name, dataFile_, name))
        return false;
    }
    if (!WriteRecalcLog(dataFile_, methodFile_, options_, caller_, &header_, id_, address_, "1")) return false;
    for (const std::string& line : logLines_)
      if (!AppendDHLogText(dataFile_, line.c_str())) return false;
    return true;
  };
  // Nothing reads the run's MS data any more: the images let go of the
  // file, so the commit need not copy what they hold of it first.
  kept_.reset();
  if (workFile_) FreeWorkFileStruct(workFile_), workFile_ = nullptr;
  if (!opened_.StillAt(window_, dataFile_)) return false;
  return CommitRun(failure, logs);
}

bool Run::BeginMethodChanges() {
  if (methodWork_.path[0]) return true;
  if (!MakeTempSectionFile("ccc", methodWork_.path)) return false;
  for (const char* base : kMethodTablesChanged) {
    char name[128] = {};
    if (!BuildDHSectionName(name, base, id_, address_, "1") ||
        !CopySectionIfThere(methodFile_, name, methodWork_.path, name)) {
      methodWork_.Remove();
      return false;
    }
  }
  return true;
}

bool Run::CommitRun(const char* failure, const std::function<bool()>& also) {
  // Only the tables the run changed: a run quantitated again changes none.
  std::vector<std::string> changed;
  for (const char* base : kMethodTablesChanged) {
    char name[128] = {};
    std::vector<uint8_t> now, before;
    if (!methodWork_.path[0] || !BuildDHSectionName(name, base, id_, address_, "1")) continue;
    const int32_t there = SectionThere(methodWork_.path, name);
    if (there == 0) continue;
    if (there < 0) {
      MethodNotWritten();
      return false;
    }
    if (!orvik::ReadWholeSection(methodWork_.path, name, &now)) {
      MethodNotWritten();
      return false;
    }
    const int32_t held = SectionThere(methodFile_, name);
    if (held < 0 || (held > 0 && !orvik::ReadWholeSection(methodFile_, name, &before))) {
      MethodNotRead();
      return false;
    }
    if (held > 0 && before == now) continue;
    changed.emplace_back(name);
  }
  // The method first, in one commit under its claim, held until the
  // results have landed too. The pair is recorded for both files first (by
  // the files, whatever names reached them), with the method as it was kept
  // whole beside it: a failed results' commit puts it back in one step (a
  // rename, which needs no room), and so does the next open of either file
  // by any name after this process died between the two commits.
  char recalc[128] = {};
  if (!BuildDHSectionName(recalc, "RecalcLog", id_, address_, "1")) {
    MethodNotWritten();
    return false;
  }
  std::optional<orvik::FileChange> change;
  char kept[MAX_PATH + 64] = {};
  if (!changed.empty()) {
    change.emplace(methodFile_);
    // Every results' commit adds its entry to the recalculation log: that
    // section tells whether the results landed.
    bool ok = change->held() && BeginPairedChange(methodFile_, dataFile_, recalc, kept, sizeof kept);
    const bool paired = ok;
    for (const std::string& name : changed)
      ok = ok && CopySection(methodWork_.path, name.c_str(), methodFile_, name.c_str()) != FALSE;
    if (!ok || !change->Commit()) {
      if (paired) (void)EndPairedChange(methodFile_, FALSE);
      MethodNotWritten();
      return false;
    }
  }
  const bool landed = CommitResults(dataFile_, cache_.path, also);
  if (!landed) Failed(failure);
  if (kept[0] && !EndPairedChange(methodFile_, landed ? TRUE : FALSE) && !landed) {
    // The method holds the run's changes: what it held is left beside it,
    // and the next open of either file puts it back.
    char text[3 * MAX_PATH + 120];
    std::snprintf(text, sizeof text, "The method %s could not be put back as it was; it is kept as %s.",
                  methodFile_, kept);
    Error(window_, text);
  }
  if (!landed) return false;
  cache_.Remove();
  committed_ = true;
  return true;
}

bool Run::KeepStartedRecords(HDHTABLE table, int32_t n) {
  // A record not read is no compound the tests may go without (a marker,
  // a standard): the run stops.
  started_.assign(size_t(std::max<int32_t>(n, 0)), std::nullopt);
  for (int32_t i = 0; i < n; ++i) {
    STRUCT_DH_COMPOUND c;
    if (!GetDHRecord(table, i, &c)) {
      MethodNotRead();
      return false;
    }
    started_[size_t(i)] = c;
  }
  return true;
}

bool Run::StartedRecord(int32_t index, STRUCT_DH_COMPOUND* record) const {
  if (index < 0 || size_t(index) >= started_.size() || !started_[size_t(index)]) return false;
  *record = *started_[size_t(index)];
  return true;
}

bool Run::ReadEarlierShares() {
  earlier_.clear();
  // The data file's own results as they stand before this run: when they
  // are a calibration at this level, what each compound gave then is its
  // share of the level (whichever sample the method's log names last).
  // Results that could not be read are no shares: the level's mean would
  // count the sample twice.
  const int32_t there = SectionThere(dataFile_, RESULTS_SECTION);
  if (there == 0) return true;
  HSECTION s = there > 0 ? OpenSectionReadOnly(dataFile_, RESULTS_SECTION, nullptr) : nullptr;
  STRUCT_RESULTS_HEADER h;
  bool ok = s && ReadTolResults(s, &h);
  if (ok && h.version == RESULTS_FORMAT_VERSION && Opt<int16_t>(h.options, OPTIONS_SAMPLE_TYPE) == SAMPLE_CALIBRATION &&
      Opt<int16_t>(h.options, OPTIONS_LEVEL) == Level()) {
    const int32_t g1 = int32_t(h.countIdentified) + h.countMissing + h.countFailed;
    const int32_t steps = CountTolResultSteps(s);
    ok = steps >= 0;
    for (int32_t i = 0; ok && i < g1 && i < steps && i <= 0xFFFF; ++i) {
      STRUCT_RESULT_STEP st;
      ok = ReadTolResultStep(s, uint16_t(i), &st) != FALSE;
      if (ok) earlier_.push_back(st);
    }
  }
  if (s) CloseReadSection(s);
  if (!ok) {
    earlier_.clear();
    DataNotRead(dataFile_);
    return false;
  }
  return true;
}

double Run::EarlierShare(const STRUCT_DH_COMPOUND& c, bool standardsPass, double standardScale) const {
  const int16_t basis = global_.quant.responseBasis;
  for (const STRUCT_RESULT_STEP& st : earlier_) {
    if (st.compoundNumber != int32_t(c.compoundNumber)) continue;
    // Found (identified, or kept with a failed test) and not raw: a point.
    if (st.kind == RESULT_KIND_MISSING || st.rawResults != 0) return 0;
    const double response = quant::ResponseOf(basis, st.area, st.height);
    if (standardsPass || global_.quant.calculationType != 3) return response;
    const double standard = quant::ResponseOf(basis, st.standardArea, st.standardHeight);
    return standard > 0 ? response / standard * standardScale : 0;
  }
  return 0;
}

bool Run::PrepareCompounds(HDHTABLE table, int32_t n) {
  // Scan functions, the marker compound and the reference peaks, then
  // whether calibration data is there to be used.
  // Functions that could not be read are no file without names for them.
  if (PD_ReadScanFunInfoForDataFile(workFile_, 0, &scanFuns_, &scanFunCount_) == SCAN_FUN_INFO_FAILED) {
    DataNotRead(dataFile_);
    return false;
  }
  if (global_.locateRrtReferenceFirst != 0 && global_.rrtTolerance >= 1) {
    float expected = 0, found = 0;
    const BOOL marker =
        FindMarkerCompound(table, n, &expected, &found, dataFile_, nullptr, 0, 0, &global_, id_, address_, "1");
    if (marker < 0) {
      DataNotRead(dataFile_);
      return false;
    }
    if (marker > 0) {
      rrtReference_ = found;
      markerExpected_ = expected;
      markerFound_ = found;
      // Which compound it was: the first marker of the expected time found.
      for (int32_t i = 0; i < n && markerIndex_ < 0; ++i) {
        STRUCT_DH_COMPOUND c;
        if (!GetDHRecord(table, i, &c)) {
          MethodNotRead();  // a record not read may be the marker
          return false;
        }
        if ((c.flags & quant::kFlagMarker) && float(c.retentionTime / 1000.0) == expected) markerIndex_ = i;
      }
    }
  }
  int16_t failed = 0;
  haveRefs_ = MORVEX_CheckForRefPks(table, n, &refTimes_, &refs_, &refCount_, dataFile_, nullptr, 0, 0,
                                    &global_, id_, address_, "1", &failed) != FALSE &&
              refTimes_ != nullptr;
  if (failed == 3) {
    // A reference that could not be integrated is none missing: the run
    // stops, and the data file keeps its results.
    DataNotRead(dataFile_);
    return false;
  }
  if (failed == 2) {
    // The references were found, but the method would not take the times
    // they corrected: a run that cannot store what it finds stops, and the
    // data file keeps its results.
    MethodNotWritten();
    return false;
  }
  // What the tests read from here on: every compound as the run starts,
  // at its corrected time. The marker's expected time is one of them, as
  // the compounds it is compared with hold theirs.
  if (!KeepStartedRecords(table, n)) return false;
  STRUCT_DH_COMPOUND marker;
  if (StartedRecord(markerIndex_, &marker)) markerExpected_ = float(marker.retentionTime * 0.001);
  if (failed) {
    rawFlag_ = 1;
    Note(window_, "No Reference Compounds found. Reporting raw results for all compounds.");
  }
  // Calibrated and levels as every compound was read once: a record read
  // again and not read is no compound without a curve or levels.
  const bool calibrated =
      std::any_of(started_.begin(), started_.end(), [](const auto& c) { return c && DHHasFittedCurve(*c); });
  if (!Calibration() && n > 0 && !calibrated) {
    effectiveType_ = 1;
    if (global_.ignoreCalibration == 0) {
      rawFlag_ = 1;
      Note(window_, manual_.on ? "No Calibration Data. Reporting raw results."
                               : "No Calibration Data. Reporting raw results for all compounds.");
    }
  }
  if (global_.ignoreCalibration != 0) {
    effectiveType_ = 1;
    Note(window_, manual_.on ? "Ignoring the Calibration Data as directed in Method"
                             : "Ignoring the Calibration Data as directed in Method.");
  }
  const bool fewLevels = std::none_of(started_.begin(), started_.end(), [this](const auto& c) {
    return c && c->usesInternalStandard != 0 && CompoundLevelCount(&*c) > Level();
  });
  if ((Calibration() || Verification()) && effectiveType_ != 1 && n > 0 && fewLevels) {
    effectiveType_ = 1;
    rawFlag_ = 1;
    flagWord_ |= 0x10000;
    char text[120];
    std::snprintf(text, sizeof text, "Method specifies fewer than %d levels. Reporting raw results for all compounds.",
                  Level() + 1);
    Note(window_, text);
  }
  if (Calibration() && global_.quant.averageReplicates && !ReadEarlierShares()) return false;
  // The calibration entry's row.
  if (Calibration()) {
    calibrationEntry_.sampleKey = int32_t(info_.acquisitionTime);
    calibrationEntry_.recalcTime = int32_t(header_.processedTime);
    const char* name = manual_.on && manual_.calibrationName ? manual_.calibrationName : dataFile_;
    const char* logFile = DataFileLog();
    if (!logFile) {
      CacheNotRead();
      return false;
    }
    // The sample's row of the log: its entry's row, or, averaging, the row
    // of its own point from before the method averaged.
    const int32_t row = FindCalibrationRow(logFile, name, id_, address_, calibrationEntry_.sampleKey);
    if (row < -1) {
      // Not knowing its row, the run would log the sample a second time,
      // or count it as one more replicate.
      DataNotRead(logFile);
      return false;
    }
    if (global_.quant.averageReplicates) {
      PutText(calibrationEntry_.path, "Average replicates");
      calibrationRow_ = 0;
      ownRow_ = row;
    } else {
      PutText(calibrationEntry_.path, name);
      calibrationRow_ = row;
      rowKnown_ = calibrationRow_ >= 0;
      if (!rowKnown_) {
        // The entry goes after the log's last row: a log not read has none
        // known.
        HDHTABLE log = OpenCalibrationLog(MethodTables(), id_, address_, true);
        const int32_t rows = log ? CountDHRecords(log) : 0;
        if (log) FreeDHRecordSet(log);
        if (rows < 0 || (!log && KELT_HaveDHTableOfTag(MethodTables(), "CalibrationLog", id_, address_, "1") != 0)) {
          MethodNotRead();
          return false;
        }
        calibrationRow_ = rows;
      }
    }
  }
  return true;
}

void Run::Pass(HDHTABLE table, int32_t n, bool standardsPass) {
  const bool internal = global_.quant.calculationType == 3;
  for (int32_t i = 0; i < n && !unreadable_; ++i) {
    STRUCT_DH_COMPOUND c;
    if (!GetDHRecord(table, i, &c)) {
      // A compound that cannot be read is no compound left out: the run
      // stores nothing.
      MethodNotRead();
      unreadable_ = true;
      return;
    }
    const bool standard = (c.flags & quant::kFlagStandard) != 0;
    if (internal && standard != standardsPass) continue;
    Compound(table, i, standardsPass);
  }
}

void Run::Compound(HDHTABLE table, int32_t index, bool standardsPass) {
  const bool internal = global_.quant.calculationType == 3;
  STRUCT_DH_COMPOUND c;
  if (!GetDHRecord(table, index, &c)) {
    MethodNotRead();
    unreadable_ = true;
    return;
  }
  STRUCT_RESULT_STEP step;
  std::memset(&step, 0, sizeof step);
  step.compoundIndex = int16_t(index);
  step.rawResults = rawFlag_;
  step.resultFlags = flagWord_;
  step.calibrationTimeStamp = manual_.on ? manual_.kept106 : -1;
  if (manual_.on) step.manualFlag = manual_.flag;
  if (!standardsPass) step.standardRetentionTime = -1.0f;
  STRUCT_QUALIFIER_RECORD qualifier;
  std::memset(&qualifier, 0, sizeof qualifier);

  if (!c.usesInternalStandard) {
    writes_.Sections().Delete(RunSectionName(int32_t(c.compoundNumber)).c_str());
    if (!standardsPass && internal && Calibration()) {
      STRUCT_DH_COMPOUND standard;
      const int16_t group = c.internalStandard;
      const bool listed = GroupInTable(group) && groupCompound_[group] >= 0;
      const bool haveStandard = listed && GetDHRecord(table, groupCompound_[group], &standard);
      if (listed && !haveStandard) {
        MethodNotRead();  // a standard not read is no analyte without one
        unreadable_ = true;
        return;
      }
      RefitInactive(table, index, &c, haveStandard ? &standard : nullptr);
    }
    Progress();
    return;
  }

  // The levels test may switch one compound to raw results; the run's
  // state comes back after it.
  const int16_t typeBefore = effectiveType_;
  const int16_t rawBefore = rawFlag_;
  const uint32_t flagsBefore = flagWord_;
  // A group outside the tables was refused with the method; -1 is none.
  const int16_t group = GroupInTable(c.internalStandard) ? c.internalStandard : -1;
  STANDARD_DESCRIPTOR descriptor{};
  bool haveDescriptor = false;
  STRUCT_DH_COMPOUND standardRecord;
  bool haveStandardRecord = false;
  STRUCT_RESULT_STEP standardStep;
  std::memset(&standardStep, 0, sizeof standardStep);
  bool standardFound = false;
  const StandardAnswer standard =
      !standardsPass && internal ? StandardStep(group) : StandardAnswer::None({});
  if (standard.known() == quant::Known::kNotKnown) {
    // A standard's step that could not be read is no analyte without a
    // standard: the run stores nothing.
    CacheNotRead();
    unreadable_ = true;
    return;
  }
  if (standard.known() == quant::Known::kValue) {
    standardStep = standard.value();
    step.standardNumber = int16_t(standardStep.compoundNumber);
    step.levelAmount = standardStep.levelAmount;
    step.standardAmount = standardStep.standardAmount;
    step.standardArea = standardStep.area;
    step.standardHeight = standardStep.height;
    step.standardRetentionTime = standardStep.retentionTime;
    // The standard as the run started: the first pass may have stored
    // the time it found in the method's table.
    haveStandardRecord = StartedRecord(groupCompound_[group], &standardRecord);
    if (standardStep.kind != RESULT_KIND_MISSING) {
      standardFound = true;
      descriptor.kind = 2;
      descriptor.one = 1;
      std::snprintf(descriptor.name, sizeof descriptor.name, "%.39s", standardStep.name);
      descriptor.amount = standardStep.levelAmount * header_.sampleAmountFactor;
      descriptor.response =
          float(quant::ResponseOf(global_.quant.responseBasis, standardStep.area, standardStep.height));
      descriptor.retentionTime = standardStep.retentionTime;
      haveDescriptor = true;
    }
  }

  int16_t wasRef = 0;
  MORVEX_MaskRefPkFlag(&c, &wasRef);
  if (Calibration() || Verification()) {
    const std::string name = Name(c);
    if (standardsPass || !internal)
      CheckCompoundLevels(window_, name.c_str(), CompoundLevelCount(&c), Level(), &effectiveType_, &rawFlag_,
                          &flagWord_);
    else
      CheckAnalyteLevels(window_, name.c_str(), c.flags, CompoundLevelCount(&c), Level(), standardFound ? 1 : 0,
                         haveStandardRecord ? CompoundLevelCount(&standardRecord) : 0, &effectiveType_, &rawFlag_,
                         &flagWord_);
    step.rawResults = rawFlag_;
    step.resultFlags = flagWord_;
  } else if (internal && !standardsPass && !standardFound && !(c.flags & quant::kFlagStandard) &&
             effectiveType_ != 1) {
    // An analyte whose standard is not in the sample cannot be quantitated
    // against it: its raw response is reported, as a calibration run does.
    const std::string name = Name(c);
    CheckAnalyteLevels(window_, name.c_str(), c.flags, CompoundLevelCount(&c), -1, 0, 0, &effectiveType_, &rawFlag_,
                       &flagWord_);
    step.rawResults = rawFlag_;
    step.resultFlags = flagWord_;
  }
  if (standardsPass) {
    step.standardNumber = int16_t(c.compoundNumber);
    step.levelAmount = c.levels[Level()].amount;
    step.standardAmount = step.levelAmount * header_.sampleAmountFactor;
  }
  const double corrected = haveRefs_ && refTimes_ ? double(refTimes_[index + 1].found) : -1.0;
  COMPOUND_CAL_SAVE saved;
  SaveCompoundCalFields(&c, corrected, &saved);
  step.stepIndex = int16_t(stepCounter_);
  qualifier.stepIndex = int16_t(stepCounter_);
  qualifier.global672 = global_.qualifierValue8;
  qualifier.global694 = global_.qualifierValue14;
  const float keptFactor = Opt<float>(options_, OPTIONS_SAMPLE_AMOUNT);
  SetOpt<float>(options_, OPTIONS_SAMPLE_AMOUNT, step.standardAmount);
  if (corrected >= 0) c.retentionTime = CorrectedThousandths(corrected);

  STRUCT_DH_GLOBAL_PARAMS compoundGlobal = global_;
  float standardExpected = haveStandardRecord ? float(standardRecord.retentionTime * 0.001) : 0.0f;
  float standardTime = standardFound ? standardStep.retentionTime : 0.0f;
  // A standard's relative time is taken against the method's marker
  // compound; without one a standard has nothing to be relative to.
  STRUCT_DH_GLOBAL_PARAMS testGlobal = global_;
  if (standardsPass || !internal) {
    standardExpected = markerExpected_;
    standardTime = markerFound_;
    if (!(markerFound_ > 0)) testGlobal.locateRrtReferenceFirst = 0;
  }
  IntegrateMethodCompounds(window_, manual_.on ? manual_.runFile : nullptr, dataFile_, 0, workFile_, scanFuns_,
                           uint16_t(std::max<int16_t>(scanFunCount_, 0)), methodFile_, &compoundGlobal, &c,
                           haveDescriptor && haveStandardRecord ? &standardRecord : nullptr, options_, &step,
                           haveDescriptor ? &descriptor : nullptr, &testGlobal, standardExpected, standardTime,
                           &qualifier, 1, manual_.on ? manual_.value : 0.0,
                           manual_.on ? manual_.mode : int16_t(INTEGRATE_AUTOMATIC), global_.noiseKind, 0);
  if (manual_.on) step.manualFlag = manual_.flag;
  Progress();
  SetOpt<float>(options_, OPTIONS_SAMPLE_AMOUNT, keptFactor);
  if (wasRef) MORVEX_RestoreRefPkFlag(&c);
  if (CompoundDataUnreadable() || TemporaryFolderFailed()) {
    // Data that cannot be read is no missing compound, nor is one whose
    // scratch files the temporary folder would not take: the run stores
    // nothing.
    if (CompoundFailureText()[0]) Failed(CompoundFailureText());
    else DataNotRead(dataFile_);
    unreadable_ = true;
    return;
  }
  step.flags = c.flags;  // the whole flag word, the reference bit masked for the integration included
  // Manual mode without the user's peak: nothing of it may reach the
  // method or the calibration; the manual run stops on it.
  const bool noUserPeak =
      manual_.on && manual_.mode == INTEGRATE_MANUAL && (step.kind == RESULT_KIND_MISSING || step.peakFlag != 'U');

  // After integration.
  if (corrected >= 0 && !noUserPeak) {
    step.expectedRetentionTime = float(corrected);
    if (step.kind == RESULT_KIND_MISSING) {
      step.retentionTime = float(corrected);
      c.retentionTime = CorrectedThousandths(corrected);
    }
  }
  // The sample's standard against the standard's first level: a response
  // ratio times this is what it would be with the standard at that amount,
  // so that points of levels whose standard amounts differ lie on one curve.
  double standardScale = 1.0;
  if (internal && !standardsPass) {
    const double first = haveStandardRecord ? double(standardRecord.levels[0].amount) : 0.0;
    const double base = first > 0 && std::isfinite(first) ? first : double(step.levelAmount);
    standardScale = base > 0 && step.standardAmount > 0 ? step.standardAmount / base : 1.0;
  }
  if (!noUserPeak) {
    if (standardsPass && group >= 0) groupCompound_[group] = index;
    UseResponse(table, index, standardsPass, standardFound, standardScale, saved, c, step);
  }
  if (standardsPass) {
    step.standardArea = step.area;
    step.standardHeight = step.height;
    step.standardRetentionTime = step.retentionTime;
  }

  if (manual_.on) {
    manual_.integrated = true;
    manual_.step = step;
    manual_.qualifier = qualifier;
    manual_.compound = c;
    effectiveType_ = typeBefore;
    rawFlag_ = rawBefore;
    flagWord_ = flagsBefore;
    return;
  }
  // Counting and writing.
  const bool drop = !standardsPass && step.kind == RESULT_KIND_MISSING && SampleType() == SAMPLE_ANALYSIS &&
                    global_.quant.reportNotFound == 0;
  if (!drop) {
    if (step.kind == RESULT_KIND_MISSING) MissingCompoundNotes(window_, &step);
    if (step.kind >= RESULT_KIND_IDENTIFIED && step.kind <= RESULT_KIND_FAILED) AddResultKindCount(&header_, step.kind, 1);
    if (standardsPass && group >= 0) groupStep_[group] = stepCounter_;
    if (c.flags & quant::kFlagMarker) rrtReference_ = step.retentionTime;
    step.stepIndex = int16_t(stepCounter_);
    qualifier.stepIndex = int16_t(stepCounter_);
    if (Cached(WriteTolResultStep(results_, uint16_t(stepCounter_), &step), "the results")) {
      ++stepCounter_;
      const auto* q = reinterpret_cast<const uint8_t*>(&qualifier);
      qualifiers_.insert(qualifiers_.end(), q, q + sizeof qualifier);
    }
  }
  effectiveType_ = typeBefore;
  rawFlag_ = rawBefore;
  flagWord_ = flagsBefore;
}

// The compound's response after its integration: in a calibration run the
// sample's point on its curve (stored in the method, and in the data file's
// copy with the run's own fields put back); otherwise, when the compound
// was found and calibrated, its amount from the curve. An analyte's point is
// its response over its standard's, times standardScale.
void Run::UseResponse(HDHTABLE table, int32_t index, bool standardsPass, bool standardFound, double standardScale,
                      const COMPOUND_CAL_SAVE& saved, STRUCT_DH_COMPOUND& c, STRUCT_RESULT_STEP& step) {
  const bool internal = global_.quant.calculationType == 3;
  const int16_t basis = global_.quant.responseBasis;
  const double response = quant::ResponseOf(basis, step.area, step.height);
  const bool found = step.kind == RESULT_KIND_IDENTIFIED;
  if (Calibration()) {
    // The sample's point on the compound's curve.
    const bool locked = (c.flags & DH_COMPOUND_CALIBRATION_LOCKED) != 0;
    double point = response;
    if (internal && !standardsPass) {
      const double standardResponse = quant::ResponseOf(basis, step.standardArea, step.standardHeight);
      point = standardFound && standardResponse > 0 ? response / standardResponse * standardScale : -1.0;
    }
    if (point > 0 && !win::numbers::UsableAs<float>(point)) {
      // Beyond what the method's float responses hold: no point is stored.
      char text[400];
      std::snprintf(text, sizeof text,
                    "The calibration response of %s in %s is beyond what the method can hold. It is not stored.",
                    Name(c).c_str(), dataFile_);
      Note(window_, text);
      point = -1.0;
    }
    const bool average = global_.quant.averageReplicates != 0;
    if (effectiveType_ != 1 && rawFlag_ == 0 && locked) {
      if (manual_.on) LockedWarning(c, internal);
    } else if (effectiveType_ != 1 && rawFlag_ == 0) {
      // The sample's own point (or its share of the level's mean) replaced
      // by its new one, or taken out when the compound is not found: by the
      // whole run and the redo by hand alike, never another file's.
      SayCurve(c, quant::UpdateSamplePoint(&c, Level(), step.kind != RESULT_KIND_MISSING, point, step.peakFlag,
                                           average ? ownRow_ : calibrationRow_, average, &global_.quant,
                                           EarlierShare(c, standardsPass, standardScale)));
    }
    Stored(PutDHRecord(table, index, &c) != FALSE);
    STRUCT_DH_COMPOUND restored = c;
    RestoreCompoundCalFields(&restored, &saved);
    dataRecords_.Put(cache_.path, id_, address_, "1", index, restored);
  } else if (found && step.rawResults == 0 && effectiveType_ != 1 && global_.quant.calculationType != 1 &&
             !(step.resultFlags & PF_FAILED_TESTS)) {
    // Amounts from the compound's curve, when the factors they take apply; a
    // result kept with a failed test keeps the -1.0 its integration gave it.
    const char* units = c.units;
    double scale = 1.0, multiplier = 1.0, divisor = 1.0;
    if (!AmountFactorsApply(standardsPass, step, &scale, &multiplier, &divisor)) {
      quant::MarkAmountNotComputed(&step);
      MakeStepLetters(&step, c.flags, global_.quant.calculationType);
    } else if (standardsPass) {
      if (quant::PutAmount(&step, step.standardAmount * ResponseFactor(c)))
        PutText(step.units, std::string(units, strnlen(units, 10)).c_str());
      else
        AmountNotStored(c, &step);
    } else {
      double y = response;
      bool usable = true;
      if (internal) {
        const double standardResponse = quant::ResponseOf(basis, step.standardArea, step.standardHeight);
        usable = standardFound && standardResponse > 0;
        y = usable ? response / standardResponse * standardScale : 0;
      }
      const quant::AmountAnswer curve =
          usable ? quant::AmountOnCurve(c, y) : quant::AmountAnswer::None({});
      const uint32_t flags = curve.known() == quant::Known::kValue ? curve.value().flags : curve.why().flags;
      if (curve.known() == quant::Known::kValue) {
        if (quant::PutAmount(&step, curve.value().amount * scale * (multiplier / divisor) * ResponseFactor(c)))
          PutText(step.units, std::string(units, strnlen(units, 10)).c_str());
        else
          AmountNotStored(c, &step);
      } else if (flags) {
        step.amount = -1.0f;  // the curve never gives the response: its flag says so
      } else {
        // No curve to read it off, or no standard response to read it by:
        // not computed, flagged and noted.
        quant::MarkAmountNotComputed(&step);
        MakeStepLetters(&step, c.flags, global_.quant.calculationType);
        char text[300];
        std::snprintf(text, sizeof text,
                      usable ? "%s : No calibration curve. The amount is not computed."
                             : "%s : Its internal standard has no response. The amount is not computed.",
                      Name(c).c_str());
        Note(window_, text);
      }
      if (flags) {
        // What the curve says of the amount, as flags and a note each.
        step.resultFlags |= flags;
        MakeStepLetters(&step, c.flags, global_.quant.calculationType);
        const std::string name = Name(c);
        for (uint32_t flag : {uint32_t(PF_NO_CANDIDATE), uint32_t(PF_MANY_CANDIDATES), uint32_t(PF_COELUTING)}) {
          if (!(flags & flag)) continue;
          // The legend's text after its letter ("* : ").
          const char* legend = ResultCode_StringFromFlag(flag);
          char text[200];
          std::snprintf(text, sizeof text, "%s : %s", name.c_str(),
                        legend && std::strlen(legend) > 4 ? legend + 4 : "");
          Note(window_, text);
        }
      }
    }
  }
}

// The warning of a redo by hand that a locked calibration is not updated.
void Run::LockedWarning(const STRUCT_DH_COMPOUND& c, bool internal) const {
  char text[300];
  const std::string name = Name(c);
  if (internal && (c.flags & quant::kFlagStandard))
    std::snprintf(text, sizeof text,
                  "The calibration data for the Internal Standard %s is locked. \nIt will not be updated for the "
                  "internal standard or the analytes that use it.",
                  name.c_str());
  else
    std::snprintf(text, sizeof text, "The calibration data for the Analyte %s is locked. \nIt will not be updated.",
                  name.c_str());
  MessageBoxA(GetActiveWindow(), text, "Warning!", MB_OK);
}

void Run::SayCurve(const STRUCT_DH_COMPOUND& c, const quant::CurveAnswer& curve) {
  if (curve.known() == quant::Known::kNotKnown) {
    Stored(false);  // a record the update could not take
    return;
  }
  const std::string note = quant::CurveGoneNote(Name(c).c_str(), curve);
  if (!note.empty()) Note(window_, note.c_str());
}

Run::StandardAnswer Run::StandardStep(int16_t group) const {
  if (!GroupInTable(group) || groupStep_[group] < 0) return StandardAnswer::None({});
  STRUCT_RESULT_STEP st;
  if (!results_ || !ReadTolResultStep(results_, uint16_t(groupStep_[group]), &st)) return StandardAnswer::NotKnown();
  return StandardAnswer::Of(st);
}

// An amount too large for the results' float field: flagged and noted as
// one whose factors cannot be applied.
void Run::AmountNotStored(const STRUCT_DH_COMPOUND& c, STRUCT_RESULT_STEP* step) const {
  MakeStepLetters(step, c.flags, global_.quant.calculationType);
  char text[400];
  std::snprintf(text, sizeof text, "The amount of %s in %s is beyond what a result can hold. It is not computed.",
                Name(c).c_str(), dataFile_);
  Note(window_, text);
}

bool Run::AmountFactorsApply(bool standardsPass, const STRUCT_RESULT_STEP& step, double* sample, double* multiplier,
                             double* divisor) const {
  *sample = *multiplier = *divisor = 1.0;
  // A standard's amount is its amount in this sample (its level amount
  // times the sample amount); an analyte's is scaled by it through its
  // standard, or, by external standards, directly.
  if (standardsPass) return quant::FactorApplies(step.standardAmount);
  const bool internal = global_.quant.calculationType == 3;
  const double sampleAmount = Opt<float>(options_, OPTIONS_SAMPLE_AMOUNT);
  if (internal ? !quant::FactorApplies(step.standardAmount) : !quant::FactorApplies(sampleAmount)) return false;
  if (!internal) *sample = sampleAmount;
  return quant::OptionsScaleApplies(options_, multiplier, divisor);
}

void Run::NoteFactorsNotApplied() const {
  if (global_.quant.calculationType == 1 || Calibration()) return;
  double multiplier = 0, divisor = 0;
  quant::OptionsScaleApplies(options_, &multiplier, &divisor);
  const bool byFactor = global_.reportUnknowns != 0 && global_.unknownQuantKind != 0 && global_.unknownQuantKind != 1;
  const std::pair<const char*, double> factors[] = {{"sample amount", Opt<float>(options_, OPTIONS_SAMPLE_AMOUNT)},
                                                    {"multiplier", multiplier},
                                                    {"divisor", divisor},
                                                    {"response factor of unknown peaks",
                                                     byFactor ? double(float(global_.unknownResponseFactor)) : 1.0}};
  for (const auto& [what, value] : factors) {
    if (quant::FactorApplies(value)) continue;
    char text[400];
    std::snprintf(text, sizeof text, "The %s %g of %s cannot be applied. Amounts that take it are not computed.", what,
                  value, dataFile_);
    Note(window_, text);
  }
}

bool Run::UnknownPeaks(HSECTION* results) {
  const bool wanted = global_.quant.calculationType == 1 || global_.reportUnknowns != 0;
  const bool none = global_.unknownFilterKind == UNKNOWN_FILTER_LARGEST_N && global_.filterLargestCount == 0;
  if (!wanted || none) {
    writes_.Sections().Delete(FULL_CHROMATOGRAM_SECTION);
    return true;
  }
  // A chromatogram or library that could not be read is no run without
  // other peaks: the run stops and stores nothing.
  const auto unreadable = [this] {
    DataNotRead(dataFile_);
    return false;
  };
  const int32_t before = CountTolResultSteps(*results);
  HSECTION t = CreateTICData(cache_.path);
  Cached(t && CloseSection(t), "the TIC records");
  bool stepsFailed = false;
  const bool read =
      quant::FullChromatogramSteps(window_, methodFile_, dataFile_, &global_, &header_, *results, 1, &stepsFailed,
                                   &writes_.Sections());
  Cached(!stepsFailed, "the unknown peaks");
  if (!read && !stepsFailed && global_.quant.calculationType != 0) return unreadable();
  const bool peaks = CountTolResultSteps(*results) > before;
  STRUCT_ACTIVE_IS_TABLE table;
  std::memset(&table, 0, sizeof table);
  int16_t type = effectiveType_;
  if (peaks && !writes_.Failed()) {
    Cached(WriteTolResults(*results, &header_), "the results");
    if (global_.quant.calculationType != 1) Cached(MarkIdentifiedPeaks(*results, &header_) >= 0, "the unknown peaks");
    if (global_.quant.calculationType == 3 && (global_.unknownQuantKind == 0 || global_.unknownQuantKind == 1)) {
      const int32_t standards =
          BuildActiveISTable(*results, &header_, dataFile_, workFile_, methodFile_, options_, &table);
      Cached(standards >= 0, "the unknown peaks");
      if (standards <= 0) {
        table.count = 0;
        type = 1;
      }
      if (standards == 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "No %s Internal Std peaks found to quantitate Unknown peaks. Reporting percent of total.",
                      global_.unknownQuantKind == 1 ? "Pure" : "");
        Note(window_, text);
      }
      ReadTolResults(*results, &header_);
    }
    Cached(WriteTolResults(*results, &header_), "the results");
    Cached(ApplyUnknownPeakFilter(*results, &header_, &global_, &table) >= 0, "the unknown peaks");
  }
  Cached(WriteTolResults(*results, &header_), "the results");
  Cached(CloseSection(*results), "the results");
  *results = nullptr;
  // Nothing after a failed write: the run fails with what it could not store.
  if (writes_.Failed()) return true;
  const int32_t g1 = int32_t(header_.countIdentified) + header_.countMissing + header_.countFailed;
  if (!Cached(CompactResults(cache_.path, cache_.path, g1, &table), "the compacted results")) return true;
  if (!peaks) return true;
  if (type != 1 && global_.quant.calculationType != 1)
    Cached(QuantitateUnknownPeaks(cache_.path, &global_, &table, options_), "the amounts of the unknown peaks");
  else
    Cached(PercentOfTotalUnknowns(cache_.path), "the amounts of the unknown peaks");
  if (writes_.Failed()) return true;
  // The search names what it could not read (a library, the run's spectra).
  // A search that could not store its hits fails the run as one that
  // could not read a library does.
  if (global_.librarySearchUnknowns == 1 &&
      !SearchUnknownPeaksOfScratch(window_, cache_.path, workFile_, &global_)) {
    Failed("The library search of the other peaks failed - Processing aborted.");
    return false;
  }
  return true;
}

}  // namespace morvex_run

using morvex_run::PutText;
using morvex_run::Run;

BOOL DoTolmarQuantitationEx(HWND window, const char* dataFile, const char* methodFile, void* options,
                            STRUCT_QUANT_CALLER* caller) {
  if (!dataFile || !methodFile || !options) return FALSE;
  Run run(window, dataFile, methodFile, options, caller);
  return run.Execute();
}

BOOL DoTolmarQuantitation(HWND window, const char* dataFile, const char* methodFile, void* options) {
  STRUCT_QUANT_CALLER caller;
  std::memset(&caller, 0, sizeof caller);
  caller.module = MorvexInstance();
  PutText(caller.methodPath, methodFile);
  return DoTolmarQuantitationEx(window, dataFile, methodFile, options, &caller);
}
