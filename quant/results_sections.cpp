// "MSResults:h4": create, open, read, write, copy, rewrite and delete the
// results of a data file, and the test for results of an older format.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/results_facts.h"
#include "holbrin/holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_reads.h"
#include "quant/results_sections.h"
#include "quant/section_names.h"
#include "quorna/quorna.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_user.h"

namespace {

const char* const kOlderSections[] = {"MSResults:h3",     "MSQualifiers:h3",     "MSTICs:h3",
                                      "TolmarResults:h2", "TolmarQualifiers:h2", "TolmarTICs:h2"};
const char* const kOldestSections[] = {"TolmarResults",           "TolmarResults:g",
                                       "TolmarResults:h",         "TolmarResults:h1",
                                       "REV1_TolmarResults:h2",   "REV1_TolmarQualifiers:h2",
                                       "REV2_TolmarResults:h2",   "REV2_TolmarQualifiers:h2",
                                       "REV2_TolmarTICs:h2"};
// The results of every format the check looks for, the current first.
const char* const kResultsNames[] = {RESULTS_SECTION, "MSResults:h3", "TolmarResults:h2"};
const char kWorkstationSection[] = "Corvane Zeph Workstation";
const char kQuestionTitle[] = "MS Data Handling Results Format";
const char kQuestion[] =
    "The results contained in %s are not compatible with this version of the Halvern.  They will be "
    "deleted if you proceed.  Reprocess the file to generate results that are compatible with the new "
    "file format.  Press 'Cancel' if you do not wish to delete these results.";

char g_question[sizeof kQuestion + MAX_PATH + 16];

bool Seek(HSECTION s, uint32_t at) { return SeekSectionTo(s, at) != FALSE; }

uint32_t StepOffset(uint16_t index) { return RESULTS_HEADER_SIZE + uint32_t(index) * RESULT_STEP_SIZE; }

HSECTION NewResults(HSECTION s, int16_t n) {
  if (!s) return nullptr;
  std::vector<uint8_t> zeros(RESULT_STEP_SIZE > RESULTS_HEADER_SIZE ? RESULT_STEP_SIZE : RESULTS_HEADER_SIZE, 0);
  bool ok = WriteSectionBytes(s, zeros.data(), RESULTS_HEADER_SIZE) == RESULTS_HEADER_SIZE;
  for (int i = 0; ok && i < n; ++i) ok = WriteSectionBytes(s, zeros.data(), RESULT_STEP_SIZE) == RESULT_STEP_SIZE;
  if (!ok) {
    AbandonSection(s);
    return nullptr;
  }
  return s;
}

// A results section this engine can read: a header and whole steps, of
// the current format version.
bool IsSoundResults(HSECTION s) {
  const uint32_t size = GetSectionSize(s);
  if (size < RESULTS_HEADER_SIZE || (size - RESULTS_HEADER_SIZE) % RESULT_STEP_SIZE != 0) return false;
  int16_t version = 0;
  if (!Seek(s, offsetof(STRUCT_RESULTS_HEADER, version)) || ReadSectionBytes(s, &version, 2) != 2) return false;
  return version == RESULTS_FORMAT_VERSION && Seek(s, 0);
}

// claimed: made under the file's claim, which the caller holds. Old results
// are deleted there only when the user agreed before the claim was taken
// (agreed) or the workstation upgrades them by itself; else *ask is set:
// the user is to be asked, holding nothing.
BOOL CheckResults(const char* dataFile, HSECTION* kept, bool claimed = false, bool agreed = false,
                  bool* ask = nullptr);

HSECTION OpenSound(const char* dataFile, bool update) {
  // A reader is handed the section the check found current results in.
  HSECTION kept = nullptr;
  if (!dataFile || !CheckResults(dataFile, update ? nullptr : &kept)) return nullptr;
  HSECTION s = kept ? kept
                    : update ? OpenSection(dataFile, RESULTS_SECTION, nullptr)
                             : OpenSectionReadOnly(dataFile, RESULTS_SECTION, nullptr);
  if (s && !IsSoundResults(s)) {
    CloseReadSection(s);
    return nullptr;
  }
  return s;
}

// A section that is not there is not deleted: the write the deletion opens
// would make the file's readers copy what they hold of it first. 1
// deleted, 0 not there, -1 when it could not be told there or not deleted.
int32_t DeleteThere(const char* dataFile, const char* name) {
  const int32_t there = SectionThere(dataFile, name);
  if (there <= 0) return there;
  return DeleteSection(dataFile, name) ? 1 : -1;
}

bool Delete(const char* dataFile, const char* name) { return DeleteThere(dataFile, name) > 0; }

// Gone for sure: deleted, or surely not there.
bool Gone(const char* dataFile, const char* name) { return DeleteSectionIfThere(dataFile, name) != FALSE; }

bool GoneBuilt(const char* dataFile, const char* base, uint16_t id, uint16_t address) {
  char name[128] = {};
  return BuildDHSectionName(name, base, id, address, "1") && Gone(dataFile, name);
}

std::string TempSectionFile(const char* prefix) {
  char folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder) return {};
  char name[MAX_PATH + 1] = {};
  if (!GetTempFileNameA(folder, prefix, 0, name)) return {};
  SECTION_FILE_RECORD record{};
  bool ok = CreateSectionFile(&record, 0, 0, 0) != FALSE;
  const HSECTFILE file = ok ? OpenSectionFile(name, &record, SECTION_FILE_READ_WRITE, 2) : -1;
  ok = file != -1;
  if (ok) CloseSectionFile(file);
  if (!ok) {
    DeleteFileA(name);
    return {};
  }
  return name;
}

}  // namespace

uint32_t WriteSectionBytes(HSECTION section, const void* buffer, uint32_t n) {
  if (!section || (!buffer && n)) return 0;
  const uint32_t moved = WriteSection(section, buffer, n);
  return moved == 0xFFFFFFFFu ? 0 : moved;
}

uint32_t ReadSectionBytes(HSECTION section, void* buffer, uint32_t n) {
  if (!section || (!buffer && n)) return 0;
  const uint32_t moved = ReadSection(section, buffer, n);
  return moved == 0xFFFFFFFFu ? 0 : moved;
}

HSECTION CreateTolResults(const char* dataFile, int16_t n) {
  if (!dataFile || n < 0) return nullptr;
  return NewResults(CreateSection(dataFile, RESULTS_SECTION, nullptr), n);
}

// The store has one create call; every writer's section appears whole on close.
HSECTION CreateTolResultsShared(const char* dataFile, int16_t n) { return CreateTolResults(dataFile, n); }

HSECTION OpenTolResults(const char* dataFile) { return OpenSound(dataFile, true); }

HSECTION OpenTolResultsReadOnly(const char* dataFile, char*) { return OpenSound(dataFile, false); }

BOOL ReadTolResults(HSECTION section, STRUCT_RESULTS_HEADER* header) {
  if (!section || !header || !Seek(section, 0)) return FALSE;
  return ReadSectionBytes(section, header, RESULTS_HEADER_SIZE) == RESULTS_HEADER_SIZE;
}

BOOL WriteTolResults(HSECTION section, const STRUCT_RESULTS_HEADER* header) {
  if (!section || !header || !Seek(section, 0)) return FALSE;
  return WriteSectionBytes(section, header, RESULTS_HEADER_SIZE) == RESULTS_HEADER_SIZE;
}

int32_t CountTolResultSteps(HSECTION section) {
  if (!section) return 0;
  const uint32_t size = GetSectionSize(section);
  return size >= RESULTS_HEADER_SIZE ? int32_t((size - RESULTS_HEADER_SIZE) / RESULT_STEP_SIZE) : 0;
}

namespace {

// Whether the results count library entries from 1 (a header of this
// build's); a header that cannot be read counts as marked, so that
// nothing is changed on a guess.
// 1 when the results count entry numbers from one (as do results without
// the mark), 0 from zero, -1 when the mark is there and cannot be read: a
// step then cannot be handed out or stored with the right number.
int CountsEntriesFromOne(HSECTION section) {
  constexpr uint32_t at = offsetof(STRUCT_RESULTS_HEADER, entryNumbering);
  uint32_t mark = RESULTS_ENTRY_NUMBERING;
  if (GetSectionSize(section) < at + sizeof mark) return 1;
  if (!Seek(section, at) || ReadSectionBytes(section, &mark, sizeof mark) != sizeof mark) return -1;
  return mark == RESULTS_ENTRY_NUMBERING ? 1 : 0;
}

}  // namespace

// Steps are handed out, and taken, with entry numbers counted from 1 in
// results of either counting; each is stored in its results' own.
BOOL ReadTolResultStep(HSECTION section, uint16_t index, STRUCT_RESULT_STEP* step, int16_t) {
  if (!section || !step) return FALSE;
  const int fromOne = CountsEntriesFromOne(section);
  if (fromOne < 0) return FALSE;
  if (!Seek(section, StepOffset(index)) || ReadSectionBytes(section, step, RESULT_STEP_SIZE) != RESULT_STEP_SIZE)
    return FALSE;
  step->firstHitEntry = EntryNumberAsRead(fromOne == 1, step->firstHitEntry);
  return TRUE;
}

BOOL WriteTolResultStep(HSECTION section, uint16_t index, const STRUCT_RESULT_STEP* step) {
  if (!section || !step) return FALSE;
  STRUCT_RESULT_STEP stored;
  std::memcpy(&stored, step, sizeof stored);
  // A zeroed step (no entry named) keeps its zero.
  if (stored.firstHitEntry != 0) {
    const int fromOne = CountsEntriesFromOne(section);
    if (fromOne < 0) return FALSE;
    stored.firstHitEntry = EntryNumberAsStored(fromOne == 1, stored.firstHitEntry);
  }
  if (!Seek(section, StepOffset(index))) return FALSE;
  return WriteSectionBytes(section, &stored, RESULT_STEP_SIZE) == RESULT_STEP_SIZE;
}

bool BringStepsToCurrentCoding(HSECTION section, STRUCT_RESULTS_HEADER* header) {
  if (!section || !header) return false;
  if (header->stepCoding == RESULTS_STEP_CODING) return true;
  const int32_t n = CountTolResultSteps(section);
  if (n < 0) return false;
  for (int32_t i = 0; i < n && i <= 0xFFFF; ++i) {
    STRUCT_RESULT_STEP step;
    if (!ReadTolResultStep(section, uint16_t(i), &step)) return false;
    const int16_t code = StepSeparationCode(header->stepCoding, step.engineBaselineCode);
    if (code == step.engineBaselineCode) continue;
    step.engineBaselineCode = code;
    if (!WriteTolResultStep(section, uint16_t(i), &step)) return false;
  }
  header->stepCoding = RESULTS_STEP_CODING;
  return true;
}

int32_t ResultKindCountOffset(int32_t kind) {
  switch (kind) {
    case RESULT_KIND_IDENTIFIED: return offsetof(STRUCT_RESULTS_HEADER, countIdentified);
    case RESULT_KIND_MISSING: return offsetof(STRUCT_RESULTS_HEADER, countMissing);
    case RESULT_KIND_FAILED: return offsetof(STRUCT_RESULTS_HEADER, countFailed);
    case RESULT_KIND_TIC: return offsetof(STRUCT_RESULTS_HEADER, countTIC);
    case RESULT_KIND_UNKNOWN: return offsetof(STRUCT_RESULTS_HEADER, countUnknown);
    case RESULT_KIND_DUPLICATE: return offsetof(STRUCT_RESULTS_HEADER, countDuplicate);
    default: return 0;
  }
}

int16_t GetResultKindCount(const STRUCT_RESULTS_HEADER* header, int32_t kind) {
  const int32_t at = ResultKindCountOffset(kind);
  int16_t n = 0;
  if (header && at) std::memcpy(&n, reinterpret_cast<const uint8_t*>(header) + at, 2);
  return n;
}

void AddResultKindCount(STRUCT_RESULTS_HEADER* header, int32_t kind, int16_t delta) {
  const int32_t at = ResultKindCountOffset(kind);
  if (!header || !at) return;
  const int16_t n = int16_t(GetResultKindCount(header, kind) + delta);
  std::memcpy(reinterpret_cast<uint8_t*>(header) + at, &n, 2);
}

void MoveResultStepKind(STRUCT_RESULTS_HEADER* header, int32_t from, int32_t to) {
  const auto compound = [](int32_t k) { return k >= RESULT_KIND_IDENTIFIED && k <= RESULT_KIND_FAILED; };
  if (compound(from)) AddResultKindCount(header, from, -1);
  if (compound(to)) AddResultKindCount(header, to, 1);
}

BOOL CopyTolResults(const char* destination, const char* source) {
  if (!destination || !source) return FALSE;
  const orvik::FileClaim claim(destination);
  return claim.held() && CopySection(source, RESULTS_SECTION, destination, RESULTS_SECTION) ? TRUE : FALSE;
}

BOOL MORVEX_CopyDHResults(const char* destination, const char* source) {
  if (!destination) return FALSE;
  orvik::FileChange change(destination);
  if (!change.held()) return FALSE;
  const bool results = CopyTolResults(destination, source);
  const bool qualifiers = CopyQualifierData(destination, source);
  const bool tics = CopyTICData(destination, source);
  // What could be copied is kept, as each copy alone would have kept it.
  const bool committed = change.Commit();
  return results && qualifiers && tics && committed;
}

BOOL DeleteFullChromatogram(const char* dataFile) {
  if (!dataFile) return FALSE;
  const orvik::FileClaim claim(dataFile);
  return claim.held() && Delete(dataFile, FULL_CHROMATOGRAM_SECTION) ? TRUE : FALSE;
}

BOOL DeleteRunSection(const char* dataFile, int32_t compoundNumber) {
  if (!dataFile) return FALSE;
  char name[32];
  std::snprintf(name, sizeof name, "Run%ld", static_cast<long>(compoundNumber));
  const orvik::FileClaim claim(dataFile);
  return claim.held() && Delete(dataFile, name) ? TRUE : FALSE;
}

namespace {

// Deletes the file's run sections ("Run" and a number from 1) under the
// claim the caller holds; how many went. *all false when the names could
// not be listed or one could not be told there or deleted.
int32_t DeleteRuns(const char* dataFile, bool* all) {
  *all = false;
  HSECTION listing = FindSectionsByStem(dataFile, "Run");
  if (!listing) return 0;
  // Copy the names first: the listing is not walked while deleting.
  std::vector<std::string> runs;
  bool listed = true;
  const int32_t count = CountSectionMatches(listing);
  for (int32_t i = 0; listed && i < count; ++i) {
    char n[300] = {};
    listed = GetSectionMatchName(listing, i, n, sizeof n) != FALSE;
    if (listed && n[0] == 'R' && n[1] == 'u' && n[2] == 'n' && n[3] >= '1' && n[3] <= '9' &&
        std::strlen(n) < 32 && !std::strstr(n, "~w"))
      runs.emplace_back(n);
  }
  CloseReadSection(listing);
  bool gone = listed && count >= 0;
  int32_t deleted = 0;
  for (const std::string& n : runs) {
    const int32_t d = DeleteThere(dataFile, n.c_str());
    deleted += d > 0 ? 1 : 0;
    gone = gone && d >= 0;
  }
  *all = gone;
  return deleted;
}

}  // namespace

int32_t DeleteRunSections(const char* dataFile) {
  if (!dataFile) return 0;
  // The names are read under the claim the deletions are made in.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return 0;
  bool all = false;
  return DeleteRuns(dataFile, &all);
}

BOOL DeleteTolResults(const char* dataFile) {
  if (!dataFile) return FALSE;
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  // Older results that may be there and stay are no results deleted.
  bool ok = true;
  for (const char* name : kOlderSections) ok = Gone(dataFile, name) && ok;
  if (!StoreRunFiles()) {
    bool runs = false;
    DeleteRuns(dataFile, &runs);
    ok = Gone(dataFile, FULL_CHROMATOGRAM_SECTION) && runs && ok;
  }
  ok = Delete(dataFile, RESULTS_SECTION) && ok;
  for (const char* name : {QUALIFIERS_SECTION, TICS_SECTION})
    ok = DeleteSectionIfThere(dataFile, name) && ok;
  return ok;
}

// The store keeps no free space that a compaction could give back, so the
// oldest names go and nothing else is needed. Every open of the results
// comes here: a name is deleted only when present, so that reading stays
// a read.
BOOL DeleteOldResultsSections(const char* dataFile) {
  if (!dataFile) return FALSE;
  // The names are read under the claim the deletions are made in.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  const quant::SectionNames names(dataFile);
  bool ok = true;
  for (const char* name : kOldestSections) {
    const int there = names.There(name);
    if (there < 0 || (there > 0 && !Gone(dataFile, name))) ok = false;
  }
  return ok ? TRUE : FALSE;
}

BOOL UpgradeOldResults(const char* dataFile) {
  if (!dataFile) return FALSE;
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  // FALSE when a section that may be there stays: the upgrade is then no
  // upgrade.
  bool ok = true;
  for (const char* name : kOlderSections) ok = Gone(dataFile, name) && ok;
  bool runs = false;
  DeleteRuns(dataFile, &runs);
  ok = Gone(dataFile, FULL_CHROMATOGRAM_SECTION) && runs && ok;
  std::vector<uint8_t> info(MS_INFO_BLOCK_SIZE + 16, 0);
  uint32_t acquired = 0;
  if (!ReadMSFileInfo(dataFile, &acquired, info.data())) return FALSE;
  MS_INFO_BLOCK block;
  std::memcpy(&block, info.data(), sizeof block);
  // The MS data carries the data-handling module id as its file type and
  // the module address as its module word.
  const uint16_t id = block.fileType, address = block.module;
  for (const char* base : {"GlobalParams", "DataMethod", "PeakTable", "TimeEvents", "CalibrationLog", "RecalcLog"})
    ok = GoneBuilt(dataFile, base, id, address) && ok;
  ok = Gone(dataFile, "RevisionLog") && ok;
  ok = GoneBuilt(dataFile, "MSReportFormat2", id, address) && ok;
  return ok ? TRUE : FALSE;
}

namespace {
// The state of the file (the connection that read it and its data
// version, see GetSectionReadState) in which the results check last found
// nothing to do: current results with nothing of the oldest results beside
// them, or no results at all. A check in that state finds the same and
// changes nothing: a report opens the results, qualifier or TIC section for
// every record it reads, and each open would otherwise read the results
// and look for the oldest names again.
struct FileState {
  uint64_t reader = 0;
  uint32_t version = 0;
};
std::mutex g_currentMutex;
bool g_haveCurrent = false;
FileState g_current;

bool StateOf(HSECTION s, FileState* state) { return GetSectionReadState(s, &state->reader, &state->version) != 0; }

bool FoundCurrentBefore(HSECTION s) {
  FileState now;
  if (!StateOf(s, &now)) return false;
  std::lock_guard<std::mutex> lock(g_currentMutex);
  return g_haveCurrent && g_current.reader == now.reader && g_current.version == now.version;
}

void NoteCurrent(HSECTION s) {
  FileState now;
  const bool known = StateOf(s, &now);
  std::lock_guard<std::mutex> lock(g_currentMutex);
  g_haveCurrent = known;
  g_current = now;
}

// Whether the file may hold any of the oldest results' sections, asked in
// the read of an open section of it (no further look at the file, as a
// listing of every name would be). An empty section holds no read: the
// file is listed then.
bool MayHoldOldest(HSECTION open, const char* dataFile) {
  if (GetSectionSize(open) == 0) return true;
  for (const char* name : kOldestSections)
    if (SectionThereBeside(open, dataFile, name) != 0) return true;  // or cannot tell: asked again under the claim
  return false;
}

// The check of OpenResultsSection. When kept is given and the file holds
// current results, the read-only section they were found in is handed over
// open instead of being closed and opened again.
// The user's say on deleting the file's old results.
bool AgreesToUpgrade(const char* dataFile) {
  std::snprintf(g_question, sizeof g_question, kQuestion, dataFile);
  return MessageBoxA(GetActiveWindow(), g_question, kQuestionTitle,
                     MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDOK;
}

BOOL CheckResults(const char* dataFile, HSECTION* kept, bool claimed, bool agreed, bool* ask) {
  if (!dataFile) return FALSE;
  const char* found = nullptr;
  HSECTION s = nullptr;
  for (const char* name : kResultsNames) {
    s = OpenSectionReadOnly(dataFile, name, nullptr);
    if (s) {
      found = name;
      break;
    }
    // Results that are there and do not open, or may be there, are no
    // file without results: the check cannot be made.
    if (SectionThere(dataFile, name) != 0) return FALSE;
  }
  if (!s) return TRUE;
  if (std::strcmp(found, RESULTS_SECTION) == 0 && FoundCurrentBefore(s)) {
    if (kept) *kept = s;
    else CloseReadSection(s);
    return TRUE;
  }
  const uint32_t length = GetSectionSize(s);
  STRUCT_RESULTS_HEADER header;
  std::memset(&header, 0, sizeof header);
  const uint32_t got = Seek(s, 0) ? ReadSectionBytes(s, &header, RESULTS_HEADER_SIZE) : 0;
  // A header that is there and not read tells nothing of the format: no
  // results taken as current, nor old ones upgraded.
  if (got < std::min<uint32_t>(length, RESULTS_HEADER_SIZE)) {
    CloseReadSection(s);
    return FALSE;
  }
  const kelt::results::ResultsForm form = kelt::results::FormOfResults(length, header.version);
  // Damage is no older format: refused as unreadable, and nothing of the
  // file is deleted or asked about.
  if (form == kelt::results::ResultsForm::kDamaged) {
    CloseReadSection(s);
    return FALSE;
  }
  const bool oldest = MayHoldOldest(s, dataFile);
  const bool current = form != kelt::results::ResultsForm::kOlder;
  if (current && !oldest && got != 0 && std::strcmp(found, RESULTS_SECTION) == 0) {
    NoteCurrent(s);
    if (kept) {
      *kept = s;
      return TRUE;
    }
  }
  CloseReadSection(s);
  if (!claimed && (oldest || !current)) {
    // A change to make: the check is made again under the file's claim, so
    // that what it deletes is what the file holds now. Without the claim
    // current results are still read; others are not.
    bool asked = false;
    {
      const orvik::FileClaim claim(dataFile);
      if (!claim.held()) return current ? TRUE : FALSE;
      const BOOL r = CheckResults(dataFile, nullptr, true, false, &asked);
      if (!asked) return r;
    }
    // The question waits for the user holding nothing; what the answer
    // allows is done on what the file holds then, checked again under a
    // new claim.
    if (!AgreesToUpgrade(dataFile)) return FALSE;
    const orvik::FileClaim claim(dataFile);
    if (!claim.held()) return FALSE;
    return CheckResults(dataFile, nullptr, true, true);
  }
  if (oldest) DeleteOldResultsSections(dataFile);
  if (current) return TRUE;

  const bool upgrade =
      agreed || GetPrivateProfileIntA(kWorkstationSection, "AutoUpgrade", 0, GetWorkstationIniPath()) != 0;
  if (!upgrade && ask) *ask = true;
  if (upgrade) {
    // The deletions are one commit: the file is upgraded whole or left as
    // it was (the question then comes back at the next open), never left
    // without its old results but with sections of their method.
    orvik::FileChange change(dataFile);
    // Old results kept under the current name go as well, or the question
    // would come back at every open although the user agreed.
    bool whole = true;
    if (std::strcmp(found, RESULTS_SECTION) == 0)
      for (const char* name : {RESULTS_SECTION, QUALIFIERS_SECTION, TICS_SECTION}) whole = Gone(dataFile, name) && whole;
    // A commit that fails, or a deletion not made (a section that could
    // not be told there among them), leaves the file as it was: the
    // question comes back at the next open, as when the user declines.
    if (UpgradeOldResults(dataFile) && whole) (void)change.Commit();
  }
  return FALSE;
}
}  // namespace

BOOL OpenResultsSection(const char* dataFile) { return CheckResults(dataFile, nullptr); }

HSECTION OpenBesideCurrentResults(const char* dataFile, const char* name,
                                  HSECTION (*open)(const char*, const char*, void*)) {
  if (!dataFile) return nullptr;
  HSECTION s = open(dataFile, name, nullptr);
  if (!s) {
    // Not there: the check still runs (it may ask about old results), but
    // it only ever deletes sections, so the section is not looked for again.
    CheckResults(dataFile, nullptr);
    return nullptr;
  }
  if (FoundCurrentBefore(s)) return s;
  // No results of any format in the file as the section reads it: the
  // check would find nothing to do in that state either.
  bool none = true;
  for (const char* results : kResultsNames) none = none && SectionThereInRead(s, results) == 0;
  if (none) {
    NoteCurrent(s);
    return s;
  }
  CloseReadSection(s);
  if (!CheckResults(dataFile, nullptr)) return nullptr;
  return open(dataFile, name, nullptr);
}

BOOL RewriteTolResults(const char* dataFile, int16_t n) {
  if (!dataFile || n < 0) return FALSE;
  // Read and written back under the file's claim.
  const orvik::FileClaim claim(dataFile);
  if (!claim.held()) return FALSE;
  HSECTION results = OpenTolResults(dataFile);
  if (!results) return FALSE;
  const std::string temp = TempSectionFile("RSLT");
  HSECTION copy = temp.empty() ? nullptr : CreateTolResults(temp.c_str(), 0);
  bool ok = copy != nullptr;
  STRUCT_RESULTS_HEADER header;
  ok = ok && ReadTolResults(results, &header);
  if (ok) {
    if (n == 0) header.countIdentified = header.countMissing = header.countFailed = 0;
    header.countTIC = header.countUnknown = header.countDuplicate = 0;
    // The header first: the steps are stored in its counting of entries.
    ok = WriteTolResults(copy, &header);
    // A step that cannot be copied fails the rewrite: the old results stay.
    STRUCT_RESULT_STEP step;
    for (int16_t i = 0; ok && i < n; ++i)
      ok = ReadTolResultStep(results, uint16_t(i), &step) && WriteTolResultStep(copy, uint16_t(i), &step);
  }
  CloseReadSection(results);
  if (copy) ok = CloseSection(copy) && ok;
  ok = ok && CopySection(temp.c_str(), RESULTS_SECTION, dataFile, RESULTS_SECTION);
  if (!temp.empty()) DeleteFileA(temp.c_str());
  return ok;
}
