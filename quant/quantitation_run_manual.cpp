// The manual form of the quantitation run: one changed result (a compound,
// or the unknown peaks) redone with what depends on it, the data file's
// other results kept as they were.
#include "quant/quantitation_run.h"

#include "quant/quantitation_run_steps.h"
#include "win/win_file_replace.h"

namespace {

// A compound's stored run section, extracted whole into a temporary file
// (prefix "mod") for the integration to start from: 1 extracted, 0 none
// stored, -1 when it could not be read (or told there), -2 when the
// temporary file could not be written. A run not read is no run without
// the user's edits.
int32_t ExtractRunSection(const char* dataFile, int32_t compoundNumber, char* path) {
  char section[32];
  std::snprintf(section, sizeof section, "Run%ld", long(compoundNumber));
  path[0] = 0;
  const int32_t there = SectionThere(dataFile, section);
  if (there <= 0) return there;
  HSECTION s = OpenSectionReadOnly(dataFile, section, nullptr);
  if (!s) return -1;
  std::vector<uint8_t> bytes(GetSectionSize(s));
  const bool read = bytes.empty() || ReadSection(s, bytes.data(), uint32_t(bytes.size())) == bytes.size();
  CloseReadSection(s);
  if (!read) return -1;
  if (!MakeTempFileName("mod", path)) return -2;
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  bool ok = f != INVALID_HANDLE_VALUE &&
            (bytes.empty() || WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr)) &&
            written == bytes.size();
  if (f != INVALID_HANDLE_VALUE) ok = CloseHandle(f) && ok;
  if (!ok) {
    DeleteFileA(path);
    path[0] = 0;
  }
  return ok ? 1 : -2;
}

}  // namespace

namespace morvex_run {

bool Run::PrefillStandards(HDHTABLE table, int32_t n, int32_t g1) {
  // A record or step not read could be a group's standard: the run stops
  // rather than take its analytes as without one.
  for (int32_t i = 0; i < n; ++i) {
    STRUCT_DH_COMPOUND c;
    if (!GetDHRecord(table, i, &c)) {
      MethodNotRead();
      return false;
    }
    if (!(c.flags & quant::kFlagStandard) || !c.usesInternalStandard) continue;
    if (!GroupInTable(c.internalStandard) || groupCompound_[c.internalStandard] >= 0) continue;
    groupCompound_[c.internalStandard] = i;
    for (int32_t k = 0; k < g1 && k <= 0xFFFF; ++k) {
      STRUCT_RESULT_STEP st;
      if (!ReadTolResultStep(results_, uint16_t(k), &st)) {
        CacheNotRead();
        return false;
      }
      if (st.compoundNumber == int32_t(c.compoundNumber)) {
        groupStep_[c.internalStandard] = k;
        break;
      }
    }
  }
  return true;
}

// Integrates compound index again and puts its step and qualifier record
// at step index at. A compound no longer found in an analysis sample is
// marked for removal unless the method reports such compounds.
bool Run::RedoCompound(HDHTABLE table, int32_t index, int32_t at, bool* marked,
                       const STRUCT_RESULT_STEP* standardStep) {
  STRUCT_DH_COMPOUND c;
  STRUCT_RESULT_STEP old;
  if (!GetDHRecord(table, index, &c)) {
    MethodNotRead();
    return false;
  }
  if (!ReadTolResultStep(results_, uint16_t(at), &old)) {
    CacheNotRead();
    return false;
  }
  manual_.kept106 = old.calibrationTimeStamp;
  manual_.integrated = false;
  const bool standard = global_.quant.calculationType == 3 && (c.flags & quant::kFlagStandard);
  Compound(table, index, standard);
  if (!manual_.integrated) return false;
  if (manual_.mode == INTEGRATE_MANUAL && (manual_.step.kind == RESULT_KIND_MISSING || manual_.step.peakFlag != 'U')) {
    // The peak the user drew is the result asked for; without it the
    // compound's result stays as it was.
    char text[160];
    std::snprintf(text, sizeof text, "%s : Manual integration failed. The result was not changed.",
                  Name(manual_.compound).c_str());
    Failed(text);
    return false;
  }
  STRUCT_RESULT_STEP step = manual_.step;
  STRUCT_QUALIFIER_RECORD qualifier = manual_.qualifier;
  if (standardStep) {
    // An analyte follows its standard's stamps and its user mark.
    step.timeStamp = standardStep->timeStamp;
    if (Calibration() && effectiveType_ != 1) step.calibrationTimeStamp = standardStep->calibrationTimeStamp;
    // The letters first: they keep U only as a letter, the analyte's
    // flag word keeps it too.
    if (standardStep->peakFlag == 'U') {
      step.peakFlag = 'U';
      MakeStepLetters(&step, manual_.compound.flags, global_.quant.calculationType);
      step.resultFlags |= PF_USER;
    } else if (old.peakFlag != 'U') {
      step.peakFlag = 0;
      MakeStepLetters(&step, manual_.compound.flags, global_.quant.calculationType);
      step.resultFlags &= ~PF_USER;
    } else {
      // Placed by the user before: it stays so.
      step.peakFlag = 'U';
      MakeStepLetters(&step, manual_.compound.flags, global_.quant.calculationType);
      step.resultFlags |= PF_USER;
    }
  }
  if (step.kind == RESULT_KIND_MISSING) {
    if (global_.quant.reportNotFound != 0 || Calibration() || Verification()) {
      MissingCompoundNotes(window_, &step);
    } else {
      step.kind += RESULT_KIND_REMOVED;
      *marked = true;
    }
  }
  step.stepIndex = int16_t(at);
  qualifier.stepIndex = int16_t(at);
  if (!Cached(WriteTolResultStep(results_, uint16_t(at), &step) != FALSE, "the results")) return false;
  if (step.kind < RESULT_KIND_REMOVED && old.kind != step.kind) MoveResultStepKind(&header_, old.kind, step.kind);
  // A qualifier record that cannot be stored fails the run at its end.
  HSECTION q = OpenQualifierData(cache_.path);
  const bool wrote = q && WriteQualifierRecord(q, int16_t(at), &qualifier);
  Cached((!q || CloseSection(q)) && wrote, "the qualifier records");
  return true;
}

// Every analyte whose step names the standard at standardIndex (step
// standardAt, already redone) is integrated again against the standard's
// new result; an inactive one only has its calibration fitted again.
bool Run::RedoAnalytesOf(HDHTABLE table, int32_t n, int32_t g1, int32_t standardIndex, int32_t standardAt,
                         bool* marked) {
  // An analyte or step not read could be one of the standard's: left as
  // it was, it would stand on the standard's old result.
  STRUCT_DH_COMPOUND standard;
  STRUCT_RESULT_STEP standardStep;
  if (!GetDHRecord(table, standardIndex, &standard)) {
    MethodNotRead();
    return false;
  }
  if (!ReadTolResultStep(results_, uint16_t(standardAt), &standardStep)) {
    CacheNotRead();
    return false;
  }
  for (int32_t i = 0; i < g1 && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP st;
    if (i == standardAt) continue;
    if (!ReadTolResultStep(results_, uint16_t(i), &st)) {
      CacheNotRead();
      return false;
    }
    if (st.kind >= RESULT_KIND_REMOVED || st.standardNumber != int16_t(standard.compoundNumber)) continue;
    for (int32_t k = 0; k < n; ++k) {
      STRUCT_DH_COMPOUND a;
      if (k == standardIndex) continue;
      if (!GetDHRecord(table, k, &a)) {
        MethodNotRead();
        return false;
      }
      if (int32_t(a.compoundNumber) != st.compoundNumber) continue;
      if (!a.usesInternalStandard) {
        RefitInactive(table, k, &a, &standard);
        break;
      }
      // The analyte's run as stored, when it was; the integration names
      // its own mini run file in the buffer in its place.
      char runFile[MAX_PATH] = {};
      const int32_t extracted = ExtractRunSection(dataFile_, int32_t(a.compoundNumber), runFile);
      if (extracted == -1) {
        DataNotRead(dataFile_);
        return false;
      }
      if (extracted < 0) {
        char folder[MAX_PATH + 1] = {};
        const DWORD got = GetTempPathA(sizeof folder, folder);
        char text[MAX_PATH + 120];
        std::snprintf(text, sizeof text, "The temporary folder %s could not be written - Processing aborted.",
                      got > 0 && got < sizeof folder ? folder : "");
        Failed(text);
        return false;
      }
      manual_.runFile = runFile;
      // Automatic integration in its window either way: the time of the
      // integration at a given time would be the 0.0 handed here.
      manual_.mode = INTEGRATE_AUTOMATIC;
      manual_.value = 0;
      manual_.flag = 0;
      const bool redone = RedoCompound(table, k, i, marked, &standardStep);
      if (runFile[0]) DeleteFileA(runFile);
      manual_.runFile = nullptr;
      if (!redone) return false;
      break;
    }
  }
  return true;
}

// Corrected expected times of the active compounds into the method, as a
// whole run stores them; false (with the message) when a record could not
// be read: its time would be left uncorrected.
bool Run::UpdateExpectedTimes(HDHTABLE table, int32_t n) {
  if (!haveRefs_ || !refTimes_ || (Calibration() && (global_.rtUpdateFlags & 0x1))) return true;
  for (int32_t i = 0; i < n; ++i) {
    STRUCT_DH_COMPOUND c;
    if (!GetDHRecord(table, i, &c)) {
      MethodNotRead();
      return false;
    }
    if (c.usesInternalStandard && refTimes_[i + 1].found > 0) {
      c.retentionTime = CorrectedThousandths(refTimes_[i + 1].found);
      Stored(PutDHRecord(table, i, &c) != FALSE);
    }
  }
  return true;
}

int32_t Run::IndexOfCompound(HDHTABLE table, int32_t n, int32_t compoundNumber, int32_t hint) const {
  STRUCT_DH_COMPOUND c;
  if (hint >= 0 && hint < n && GetDHRecord(table, hint, &c) && int32_t(c.compoundNumber) == compoundNumber)
    return hint;
  for (int32_t i = 0; i < n; ++i) {
    if (!GetDHRecord(table, i, &c)) return -2;
    if (int32_t(c.compoundNumber) == compoundNumber) return i;
  }
  return -1;
}

BOOL Run::Manual(char* runFile, const char* calibrationName, int16_t compoundIndex, int16_t stepIndex, int16_t mode,
                 double manualValue, int16_t manualFlag) {
  RegisterWindowMessageA("WM_MORVEX_ERROR");
  progressMessage_ = RegisterWindowMessageA("WM_MORVEX_PROGRESS");
  CheckControlWord(window_);
  if (caller_ && !caller_->module) caller_->module = MorvexInstance();
  for (int i = 0; i < kGroups; ++i) groupCompound_[i] = groupStep_[i] = -1;
  temporaryRefusalsAtStart_ = win::files::RefusedTempFolderWrites();
  manual_.on = true;
  manual_.runFile = runFile;
  manual_.calibrationName = calibrationName ? calibrationName : dataFile_;
  manual_.mode = mode;
  manual_.value = manualValue;
  manual_.flag = manualFlag;
  if (!Checks(false)) return FALSE;

  // The results cache holds the data file's three sections.
  if (!MakeTempSectionFile("RSLT", cache_.path)) {
    Failed("Failed to create results cache.");
    return FALSE;
  }
  if (HSECTION old = OpenTolResultsReadOnly(dataFile_)) {
    CloseReadSection(old);
  } else {
    Failed("Failed to update old-format results.");
    return FALSE;
  }
  // Each of the three the data file holds: one the cache lacked would be
  // dropped from the data file by the commit.
  Cached(CopyTolResults(cache_.path, dataFile_) != FALSE, "the results");
  // One that may be there and cannot be told is one not cached.
  if (const int32_t there = SectionThere(dataFile_, QUALIFIERS_SECTION); there != 0)
    Cached(there > 0 && CopyQualifierData(cache_.path, dataFile_) != FALSE, "the qualifier records");
  if (const int32_t there = SectionThere(dataFile_, TICS_SECTION); there != 0)
    Cached(there > 0 && CopyTICData(cache_.path, dataFile_) != FALSE, "the TIC records");
  // What the run changes in the data file besides its results waits in the
  // cache for the results' commit.
  writes_.Sections().Bind(cache_.path);
  scratch_.HoldRunSections(&writes_.Sections());
  results_ = OpenTolResults(cache_.path);
  if (!results_ || !ReadTolResults(results_, &header_)) {
    Failed("Failed to open results section.");
    return FALSE;
  }
  struct CloseResults {
    HSECTION* s;
    ~CloseResults() {
      if (*s) AbandonSection(*s);
    }
  } closeResults{&results_};
  // The redone step carries a separation code: steps of results made
  // before those codes are brought to them first, so the file holds one coding.
  if (!BringStepsToCurrentCoding(results_, &header_)) {
    Failed("Failed to open results section.");
    return FALSE;
  }
  int32_t g1 = int32_t(header_.countIdentified) + header_.countMissing + header_.countFailed;
  std::memcpy(header_.options, options_, QUANT_OPTIONS_SIZE);
  header_.processedTime = uint32_t(GetCurrentDateTime());
  header_.responseBasis = global_.quant.responseBasis;
  header_.calculationType = global_.quant.calculationType;
  header_.reportUnknowns = global_.reportUnknowns;
  header_.reportMissing = global_.quant.reportNotFound;
  header_.sampleAmountFactor = Opt<float>(options_, OPTIONS_SAMPLE_AMOUNT);
  Cached(WriteTolResults(results_, &header_), "the results");
  const int32_t total = CountTolResultSteps(results_);
  STRUCT_RESULT_STEP changed;
  std::memset(&changed, 0, sizeof changed);
  if (stepIndex < 0 || stepIndex >= total || !ReadTolResultStep(results_, uint16_t(stepIndex), &changed)) {
    Failed("Failed to open results section.");
    return FALSE;
  }
  const std::string changedName(changed.name, strnlen(changed.name, sizeof changed.name));
  const float changedTime = changed.retentionTime;
  int32_t n = 0;
  if (!CountCompounds(&n)) return FALSE;
  const bool unknownChanged = stepIndex >= g1;
  bool standardChanged = false;

  if (unknownChanged) {
    // The unknown peaks again.
    const bool none = global_.unknownFilterKind == UNKNOWN_FILTER_LARGEST_N && global_.filterLargestCount == 0;
    if ((global_.quant.calculationType != 1 && global_.reportUnknowns == 0) || none) {
      // A run that fails changes nothing: the chromatogram stays.
      Failed("CalcType not = %, or no Unknown Peaks reported");
      return FALSE;
    }
    if (global_.quant.calculationType == 1) {
      g1 = 0;
      writes_.Sections().DeleteRuns();
    }
    if (!CopyMethodForDataFile(MethodCopy::kGlobal, "Failed to copy the method into the data file.")) return FALSE;
    Cached(CloseSection(results_), "the results");
    results_ = nullptr;
    Cached(RewriteTolResults(cache_.path, int16_t(g1)), "the results");
    results_ = OpenTolResults(cache_.path);
    if (!results_ || !ReadTolResults(results_, &header_)) {
      Failed("Failed to open results cache");
      return FALSE;
    }
    if (g1 == 0) header_.countIdentified = header_.countMissing = header_.countFailed = 0;
    header_.countTIC = header_.countDuplicate = header_.countUnknown = 0;
    Cached(WriteTolResults(results_, &header_), "the results");
    if (HSECTION q = OpenQualifierData(cache_.path)) Cached(CloseSection(q), "the qualifier records");
    if (!UnknownPeaks(&results_)) return FALSE;
  } else {
    // One compound again, and what depends on it.
    if (global_.quant.calculationType == 1 || n == 0) {
      Failed("CalcType = %, or no active compounds in method");
      return FALSE;
    }
    // Qualifier records that cannot be told there are not made anew over.
    const int32_t qualifiers = SectionThere(cache_.path, QUALIFIERS_SECTION);
    if (qualifiers < 0) {
      CacheNotRead();
      return FALSE;
    }
    if (qualifiers == 0) {
      HSECTION q = CreateQualifierData(cache_.path, int16_t(g1));
      if (!q || !CloseSection(q)) {
        Failed("Failed to create qualifiers section.");
        return FALSE;
      }
    }
    if (!CopyMethodForDataFile(MethodCopy::kCompounds, "Failed to copy the method into the data file.")) return FALSE;
    HDHTABLE table = OpenDHRecordSetForUpdate(methodFile_, id_, address_, "1");
    if (table) {
      // The method may be written; the run works on its copy until the
      // results are committed.
      FreeDHRecordSet(table);
      table = BeginMethodChanges() ? OpenDHRecordSetForUpdate(MethodTables(), id_, address_, "1") : nullptr;
    }
    if (!table) {
      Failed("Can't open Compound Table");
      return FALSE;
    }
    struct FreeTable {
      HDHTABLE t;
      ~FreeTable() { FreeDHRecordSet(t); }
    } freeTable{table};
    if (!GroupsInTable(table, n) || !PrepareCompounds(table, n)) return FALSE;
    if (Calibration() && effectiveType_ != 1 && !global_.quant.averageReplicates && !rowKnown_) {
      char text[400];
      std::snprintf(text, sizeof text, "Calibration failed; %s not in Calibration Log", manual_.calibrationName);
      Failed(text);
      return FALSE;
    }
    if (!PrefillStandards(table, n, g1)) return FALSE;
    // The step names its compound by number: the method may have been
    // edited since the results were made, its compounds deleted or moved.
    const int32_t index = IndexOfCompound(table, n, changed.compoundNumber, compoundIndex);
    STRUCT_DH_COMPOUND c;
    if (index == -2 || (index >= 0 && !GetDHRecord(table, index, &c))) {
      MethodNotRead();  // a record not read may be the step's compound
      return FALSE;
    }
    if (index < 0) {
      char text[160];
      std::snprintf(text, sizeof text, "%s : Not in the method. The result was not changed.", changedName.c_str());
      Failed(text);
      return FALSE;
    }
    if (!c.usesInternalStandard) {
      // A run that fails changes nothing: its mini run stays.
      char text[120];
      std::snprintf(text, sizeof text, "%s : Not Active.", Name(c).c_str());
      Failed(text);
      return FALSE;
    }
    bool marked = false;
    if (!RedoCompound(table, index, stepIndex, &marked)) return FALSE;
    const int32_t changed106 = manual_.step.calibrationTimeStamp;
    standardChanged = global_.quant.calculationType == 3 && (c.flags & quant::kFlagStandard);
    if (standardChanged && !RedoAnalytesOf(table, n, g1, index, stepIndex, &marked)) return FALSE;
    Cached(dataRecords_.Write(), "the data file's copy of the method");
    if (Calibration() && effectiveType_ != 1 && calibrationRow_ >= 0) {
      // A log not opened, or its row there and not read, is a failure;
      // only a row the method's log no longer holds has nothing to store.
      HDHTABLE log = OpenCalibrationLog(MethodTables(), id_, address_, true);
      const int32_t rows = log ? CountDHRecords(log) : -1;
      DH_CALIBRATION_LOG_ROW row;
      if (rows < 0 || (calibrationRow_ < rows && !GetDHRecord(log, calibrationRow_, &row))) {
        Stored(false);
      } else if (calibrationRow_ < rows) {
        row.recalcTime = changed106;
        Stored(PutDHRecord(log, calibrationRow_, &row) != FALSE);
      }
      if (log) FreeDHRecordSet(log);
    }
    if (!UpdateExpectedTimes(table, n)) return FALSE;
    Cached(WriteTolResults(results_, &header_), "the results");
    Cached(CloseSection(results_), "the results");
    results_ = nullptr;
    if (marked) {
      // The sections rebuilt without the dropped steps, from a copy.
      TempPath copy;
      if (!MakeTempSectionFile("QUAL", copy.path) || !CopyFileA(cache_.path, copy.path, FALSE) ||
          !CompactAllSections(cache_.path, copy.path, g1)) {
        Failed("Failed to create qualifiers section.");
        return FALSE;
      }
    }
  }
  if (results_) {
    Cached(CloseSection(results_), "the results");
    results_ = nullptr;
  }

  // The data file's log names the manual integration, in the results'
  // commit.
  if (GetWorkstationOption(7) & 0x2) {
    const int32_t now = GetCurrentDateTime();
    char line[600];
    std::snprintf(line, sizeof line, "%s %s: Manually integrated as %s sample:", DateText(now, true).c_str(),
                  DateText(now, false).c_str(), SampleText(SampleType(), Level()).c_str());
    logLines_.emplace_back(line);
    const char* what = unknownChanged ? "Unidentified Peak" : standardChanged ? "Internal Standard" : "Target Compound";
    std::snprintf(line, sizeof line, "    %s '%s' at %.3f min.", what, changedName.c_str(), double(changedTime));
    logLines_.emplace_back(line);
  }

  // Relative times and percentages, then the results back into the data file.
  if (!FinishResults("Failed to open results section.")) return FALSE;
  return TRUE;
}

}  // namespace morvex_run

using morvex_run::PutText;
using morvex_run::Run;

BOOL RunManualQuantitation(HWND window, char* runFile, const char* dataFile, const char* calibrationName,
                           const char* methodFile, void* options, STRUCT_QUANT_CALLER* caller, int16_t compoundIndex,
                           int16_t stepIndex, int16_t mode, double manualValue, int16_t manualFlag) {
  if (!dataFile || !methodFile || !options) return FALSE;
  Run run(window, dataFile, methodFile, options, caller);
  return run.Manual(runFile, calibrationName, compoundIndex, stepIndex, mode, manualValue, manualFlag);
}

BOOL DoTolmarManualQuantitationEx1(HWND window, char* runFile, const char* dataFile, const char* calibrationName,
                                   const char* methodFile, void* options, int16_t compoundIndex, int16_t stepIndex,
                                   int16_t mode, double manualValue, int16_t manualFlag) {
  STRUCT_QUANT_CALLER caller;
  std::memset(&caller, 0, sizeof caller);
  caller.module = MorvexInstance();
  PutText(caller.methodPath, methodFile);
  return RunManualQuantitation(window, runFile, dataFile, calibrationName, methodFile, options, &caller,
                               compoundIndex, stepIndex, mode, manualValue, manualFlag);
}

BOOL DoTolmarManualQuantitation(HWND window, char* runFile, const char* dataFile, const char* methodFile,
                                void* options, int16_t compoundIndex, int16_t stepIndex, int16_t mode,
                                double manualValue, int16_t manualFlag) {
  return DoTolmarManualQuantitationEx1(window, runFile, dataFile, dataFile, methodFile, options, compoundIndex,
                                       stepIndex, mode, manualValue, manualFlag);
}
