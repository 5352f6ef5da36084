#pragma once
// The quantitation run's class and the helpers its files share: the
// automatic run (quantitation_run.cpp), the manual run that redoes one
// result (quantitation_run_manual.cpp). Private to the engine.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/scan_fun_info.h"
#include "common/work_file.h"
#include "holbrin/dh_engine.h"
#include "holbrin/holbrin.h"
#include "jessul32/background_subtraction.h"
#include "orvik32/orvik32_batches.h"
#include "pomsel/pomsel.h"
#include "quant/amount_factors.h"
#include "quant/answers.h"
#include "quant/calibration_curves.h"
#include "quant/calibration_points.h"
#include "quant/compound_fields.h"
#include "quant/compound_integration.h"
#include "quant/compound_method.h"
#include "quant/internal_standards.h"
#include "quant/method_copy.h"
#include "quant/opened_file.h"
#include "quant/peak_flags.h"
#include "quant/pending_records.h"
#include "quant/pending_sections.h"
#include "quant/processed_files.h"
#include "quant/result_compaction.h"
#include "quant/results_sections.h"
#include "quant/unknown_peaks.h"
#include "quorna/ms_keep.h"
#include "quorna/quorna.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_locks.h"
#include "win/win_profile.h"
#include "win/win_user.h"

namespace morvex_run {

// Internal-standard groups as the method makers number them, 1 to 50 (a
// method numbered from 0 starts at 0); -1 is no group. The run's per-group
// tables hold every number a method may give; any other is refused when
// the method is read.
constexpr int kLastGroup = 50;
constexpr int kGroups = kLastGroup + 1;
inline bool GroupInTable(int32_t group) { return group >= 0 && group <= kLastGroup; }

template <class T>
T Opt(const void* options, size_t offset) {
  T v{};
  std::memcpy(&v, static_cast<const uint8_t*>(options) + offset, sizeof v);
  return v;
}
template <class T>
void SetOpt(void* options, size_t offset, T v) {
  std::memcpy(static_cast<uint8_t*>(options) + offset, &v, sizeof v);
}

template <size_t N>
void PutText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::snprintf(field, N, "%s", text ? text : "");
}

std::string Name(const STRUCT_DH_COMPOUND& c);

// The data file's section of a compound's stored mini run.
inline std::string RunSectionName(int32_t compoundNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "Run%ld", long(compoundNumber));
  return name;
}

void Error(HWND w, const char* text);
void Note(HWND w, const char* text);

// Puts back the floating-point control word the engine keeps, noting the
// change when the engine's settings ask for it.
void CheckControlWord(HWND window);

std::string DateText(int32_t time, bool date);
std::string SampleText(int16_t type, int16_t level);

HDHTABLE OpenCalibrationLog(const char* file, uint16_t id, uint16_t address, bool create);
// The row of the sample's calibration-log entry in the file's log: -1 when
// there is none, -2 when the log could not be read.
__attribute__((visibility("default"))) int32_t FindCalibrationRow(const char* dataFile, const char* name, uint16_t id, uint16_t address, int32_t key);

// Claims taken by the run, released on every path.
struct Claims {
  std::vector<std::string> held;
  // Files whose changes the run makes, claimed for it from its first
  // write to its commit (ClaimFileChange).
  std::vector<std::string> changing;
  ~Claims() {
    for (const std::string& f : changing) ReleaseFileChange(f.c_str());
    for (const std::string& f : held) UnlockFileAccess(f.c_str());
  }
};

struct TempPath {
  char path[MAX_PATH] = {};
  ~TempPath() { Remove(); }
  void Remove() {
    if (path[0]) DeleteFileA(path);
    path[0] = 0;
  }
};

// Every write and close the run makes on its way to its commit: of its
// results cache, qualifier and TIC records, the compaction, the unknown
// peaks' amounts and library hits, and its copy of the method. The first
// that fails is kept; the run commits nothing after one and its error
// names it. What else the run changes in the data file (its copy of the
// method, the stored chromatogram, the mini runs) is held in Sections()
// and made in the results' commit.
class RunWrites {
 public:
  quant::PendingSections& Sections() { return sections_; }
  // ok false: what (of file) could not be written. Gives ok back.
  bool Put(bool ok, const char* what, const char* file) {
    if (!ok && !failed_) {
      failed_ = true;
      what_ = what ? what : "";
      file_ = file ? file : "";
    }
    return ok;
  }
  bool Failed() const { return failed_; }
  const std::string& What() const { return what_; }
  const std::string& File() const { return file_; }

 private:
  bool failed_ = false;
  std::string what_, file_;
  quant::PendingSections sections_;
};

class Run {
 public:
  Run(HWND window, const char* dataFile, const char* methodFile, void* options, STRUCT_QUANT_CALLER* caller)
      : window_(window), dataFile_(dataFile), methodFile_(methodFile), options_(options), caller_(caller),
        opened_(dataFile), kept_(std::in_place, dataFile) {}
  ~Run() {
    // A run that stored nothing leaves the data file as it was: the
    // background it made for its traces goes. (One that cannot go is the
    // one the next run would make first.)
    if (scanFuns_) FreeBlock(scanFuns_);
    if (workFile_) FreeWorkFileStruct(workFile_);
    kept_.reset();
    if (backgroundMade_ && !committed_) (void)DeleteSection(dataFile_, BACKCORR_SECTION);
    if (refTimes_) FreeBlock(refTimes_);
    if (refs_) FreeBlock(refs_);
  }
  BOOL Execute();
  // The manual form: redo one result (a compound, or the unknown peaks).
  BOOL Manual(char* runFile, const char* calibrationName, int16_t compoundIndex, int16_t stepIndex, int16_t mode,
              double manualValue, int16_t manualFlag);

 private:
  struct ManualState {
    bool on = false;
    char* runFile = nullptr;
    const char* calibrationName = nullptr;
    int16_t mode = 0;
    double value = 0;
    int16_t flag = 0;
    int32_t kept106 = -1;
    // What the compound's integration gave, for the caller to place.
    bool integrated = false;
    STRUCT_RESULT_STEP step{};
    STRUCT_QUALIFIER_RECORD qualifier{};
    STRUCT_DH_COMPOUND compound{};
  };
  // Which of the method's sections the data file takes a copy of, held in
  // the results cache until the commit.
  enum class MethodCopy { kNone, kWhole, kGlobal, kCompounds };
  bool Checks(bool copyMethod = true);
  // The method's sections of kind into the results cache, as the data file
  // is to hold them; false with the message when they cannot be copied.
  bool CopyMethodForDataFile(MethodCopy kind, const char* failure);
  // The copy into the data file, inside the results' commit.
  bool MethodCopyIntoDataFile() const;
  // Where the run reads the data file's copy of the calibration log: the
  // one the data file is to take with the method's copy, else its own;
  // null when the copy cannot be told there (LogNotTold names it).
  const char* DataFileLog() const;
  // The error that the run's results cache could not be read.
  void CacheNotRead() { DataNotRead(cache_.path); }
  // Each group's standard and its step among the results; false (with the
  // message) when a record or a step could not be read.
  bool PrefillStandards(HDHTABLE table, int32_t n, int32_t g1);
  bool RedoCompound(HDHTABLE table, int32_t index, int32_t at, bool* marked,
                    const STRUCT_RESULT_STEP* standardStep = nullptr);
  // False (with the message) when one could not be read or redone.
  bool RedoAnalytesOf(HDHTABLE table, int32_t n, int32_t g1, int32_t standardIndex, int32_t standardAt,
                      bool* marked);
  bool UpdateExpectedTimes(HDHTABLE table, int32_t n);
  // The method's record of the compound whose number a step names; its
  // index in the table, -1 when the method no longer holds it, -2 when a
  // record could not be read.
  int32_t IndexOfCompound(HDHTABLE table, int32_t n, int32_t compoundNumber, int32_t hint) const;
  bool CountCompounds(int32_t* n, HDHTABLE open = nullptr);
  // False (with the message naming the compound) when a compound of an
  // internal-standard method names a group outside the run's tables.
  bool GroupsInTable(HDHTABLE table, int32_t n);
  // The error that the method could not take what the run found in it.
  void MethodNotWritten();
  void MethodNotRead();
  // The error that another program holds the file.
  void InUseElsewhere(const char* file);
  // The error that the data file (or its copy of the log) could not be read.
  void DataNotRead(const char* file);
  // The method's tables a run changes (compounds, calibration log,
  // quantitation block), copied into a scratch file: the run works on the
  // copy, and the method takes it only with the results (CommitRun). False with the message
  // when the copy cannot be made.
  bool BeginMethodChanges();
  // Where the run reads and writes the method's compounds and log: the
  // scratch copy once made, else the method itself.
  const char* MethodTables() const { return methodWork_.path[0] ? methodWork_.path : methodFile_; }
  // A write into the run's copy of the method: one that fails stops the
  // run before anything is committed.
  void Stored(bool written) { writes_.Put(written, "the method's compounds", MethodTables()); }
  // An inactive analyte's curve fitted again by its standard's calibration,
  // as its step answered: stored, into the run's open table too, and a
  // curve gone noted; failed, the run stops as at a failed write.
  void RefitInactive(HDHTABLE table, int32_t index, STRUCT_DH_COMPOUND* c, const STRUCT_DH_COMPOUND* standard) {
    quant::CurveAnswer curve = quant::CurveAnswer::Of({});
    const quant::MethodUpdate update = quant::RefitInactiveAnalyte(MethodTables(), id_, address_, "1", index, c,
                                                                   standard, &global_.quant, options_, rawFlag_,
                                                                   rawFlag_, &curve);
    if (update == quant::MethodUpdate::Stored) {
      Stored(PutDHRecord(table, index, c) != FALSE);
      SayCurve(*c, curve);
    }
    if (update == quant::MethodUpdate::Failed) Stored(false);
  }
  // A write or close of the results cache: one that fails stops the run
  // before anything is committed.
  bool Cached(bool written, const char* what) { return writes_.Put(written, what, cache_.path); }
  // Whether a write the temporary folder refused came during the run (a
  // spill of a section read, the cache, a scratch run, the method's working
  // copy): what failed then is told as the temporary folder's.
  bool TemporaryFolderFailed() const;
  // The run's error: the temporary folder's (once) when it refused a write
  // during the run, else text. Every error of the run goes through it.
  void Failed(const char* text);
  // The run's commit: the copy's changed tables into the method in one
  // commit under its claim, then the results into the data file in one;
  // when the results' commit fails, the method is put back as it was, so
  // that both files end as they were or both as the run left them. False
  // (with the message) when anything did not land.
  bool CommitRun(const char* failure, const std::function<bool()>& also);
  // The compound records as the run reads them for its tests: the method's
  // as it started, with the times the references corrected.
  // False (with the message) when a record could not be read.
  bool KeepStartedRecords(HDHTABLE table, int32_t n);
  bool StartedRecord(int32_t index, STRUCT_DH_COMPOUND* record) const;
  bool PrepareCompounds(HDHTABLE compounds, int32_t n);
  void Pass(HDHTABLE compounds, int32_t n, bool standardsPass);
  void Compound(HDHTABLE compounds, int32_t index, bool standardsPass);
  void UseResponse(HDHTABLE table, int32_t index, bool standardsPass, bool standardFound, double standardScale,
                   const COMPOUND_CAL_SAVE& saved, STRUCT_DH_COMPOUND& c, STRUCT_RESULT_STEP& step);
  // Whether the factors a found compound's amount takes apply
  // (quant/amount_factors.h), and their values: the sample amount's scale
  // (external standards; 1 otherwise), the options' multiplier and divisor.
  bool AmountFactorsApply(bool standardsPass, const STRUCT_RESULT_STEP& step, double* sample, double* multiplier,
                          double* divisor) const;
  // A note for each factor of the options that cannot be applied.
  void NoteFactorsNotApplied() const;
  // A computed amount the results cannot hold: letters made again, a note.
  void AmountNotStored(const STRUCT_DH_COMPOUND& c, STRUCT_RESULT_STEP* step) const;
  // The box of a redo by hand whose compound's calibration is locked.
  void LockedWarning(const STRUCT_DH_COMPOUND& c, bool internal) const;
  // A compound's curve as its points' update left it: a curve gone is
  // noted; an update not known fails the run as a write does.
  void SayCurve(const STRUCT_DH_COMPOUND& c, const quant::CurveAnswer& curve);
  // The step of the internal standard of a group: its result; none when
  // the group has no standard's step in this run; not known when the step
  // could not be read.
  struct NoStandardStep {};
  using StandardAnswer = quant::Answer<STRUCT_RESULT_STEP, NoStandardStep>;
  StandardAnswer StandardStep(int16_t group) const;
  // Calibration samples averaged into their level: the data file's own
  // earlier results, when they were averaged into this level before.
  // False (with the message) when they could not be read.
  bool ReadEarlierShares();
  // The response a compound's earlier result added to its level's mean,
  // 0 when it added none.
  double EarlierShare(const STRUCT_DH_COMPOUND& c, bool standardsPass, double standardScale) const;
  // False (with the message naming the file) when a file it needed could
  // not be read: the run then stores nothing.
  bool UnknownPeaks(HSECTION* results);
  // RRT and percent over the cached results, then the cached sections
  // replace the data file's in one commit, with a calibration's log and
  // the run's recalculation-log entry, and the method's changes land with
  // them (CommitRun).
  bool FinishResults(const char* failure);
  int16_t SampleType() const { return Opt<int16_t>(options_, OPTIONS_SAMPLE_TYPE); }
  int16_t Level() const { return std::clamp<int16_t>(Opt<int16_t>(options_, OPTIONS_LEVEL), 0, CAL_LEVELS - 1); }
  bool Calibration() const { return SampleType() == SAMPLE_CALIBRATION; }
  bool Verification() const { return SampleType() == SAMPLE_VERIFICATION; }
  void Progress() {
    ++progress_;
    if (window_) SendMessageA(window_, progressMessage_, WPARAM(progress_), LPARAM(total_));
  }

  HWND window_;
  const char* dataFile_;
  const char* methodFile_;
  void* options_;
  STRUCT_QUANT_CALLER* caller_;
  // The data file's MS data stays open while a run reads it: every step of
  // every compound reads the one open image, its scan index and its blocks.
  // It goes before the results are committed (FinishResults).
  // The data file as the run opened it: the results go into that file only.
  quant::OpenedFile opened_;
  std::optional<quorna::KeptMSData> kept_;
  CompoundScratchFiles scratch_;
  UINT progressMessage_ = 0;
  // A run holds its files for its whole length, while the caller may ask
  // its user anything: the one stretch where boxes under claims are meant.
  win::locks::ClaimsHeldThroughout throughout_;
  Claims claims_;
  STRUCT_WORK_FILE* workFile_ = nullptr;
  STRUCT_SCAN_FUN_INFO* scanFuns_ = nullptr;
  int16_t scanFunCount_ = 0;
  MS_INFO_BLOCK info_{};
  uint16_t id_ = 0, address_ = 0;
  STRUCT_DH_GLOBAL_PARAMS global_{};
  TempPath cache_;
  HSECTION results_ = nullptr;
  STRUCT_RESULTS_HEADER header_{};
  std::vector<uint8_t> qualifiers_;
  // The data file's log lines of the run, written in the results' commit.
  std::vector<std::string> logLines_;
  int16_t effectiveType_ = 0;
  int16_t rawFlag_ = 0;
  uint32_t flagWord_ = 0;
  int32_t stepCounter_ = 0;
  int32_t progress_ = 0, total_ = 0;
  int32_t groupCompound_[kGroups];
  int32_t groupStep_[kGroups];
  REF_TIME_ENTRY* refTimes_ = nullptr;
  uint16_t* refs_ = nullptr;
  int16_t refCount_ = 0;
  bool haveRefs_ = false;
  float rrtReference_ = -1.0f;
  float markerExpected_ = 0, markerFound_ = 0;
  int32_t markerIndex_ = -1;
  TempPath methodWork_;
  RunWrites writes_;
  MethodCopy methodCopy_ = MethodCopy::kNone;
  bool backgroundMade_ = false;  // the run made the data file's background correction
  bool committed_ = false;       // the results are in the data file
  uint64_t temporaryRefusalsAtStart_ = 0;
  bool temporaryNamed_ = false;
  std::vector<std::optional<STRUCT_DH_COMPOUND>> started_;
  int32_t calibrationRow_ = -1;
  bool rowKnown_ = false;
  // Averaging replicates: the sample's own row of the log from before the
  // method averaged (its separate point's row), -1 none.
  int32_t ownRow_ = -1;
  bool unreadable_ = false;  // the data file's scans could not be read: nothing is stored
  DH_CALIBRATION_LOG_ROW calibrationEntry_{};
  ManualState manual_;
  std::vector<STRUCT_RESULT_STEP> earlier_;
  // A calibration's compound records for the data file's copy of the
  // method, written once after the compounds.
  quant::PendingCompoundRecords dataRecords_;
};

}  // namespace morvex_run
