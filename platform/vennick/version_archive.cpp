// The version archive kept inside each file under version control. One
// tip is stored in one batch of the file's store, so the archive never
// holds half a version and the file never half a tip.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/whole_sections.h"
#include "vennick.h"
#include "orvik32/version_records.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "win/win_locale.h"
#include "win/win_paths.h"

namespace {

using vennick::ArchiveState;
using vennick::VersionRecord;

// The step open on this thread.
struct Step {
  bool open = false;
  std::string file;
  ArchiveState state;
  std::string reason;
};
thread_local Step t_step;

bool SamePath(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

std::string UserName() {
  char name[AUDIT_USER_NAME_SIZE] = "";
  GetCurrentUserName(name);
  return name;
}

// The archive's answer for a record read; missing is what its absence
// means. A record that could not be read is never taken as missing, nor
// as damaged.
int32_t Answer(vennick::RecordRead read, int32_t missing) {
  switch (read) {
    case vennick::RecordRead::kOk: return VNK_OK;
    case vennick::RecordRead::kMissing: return missing;
    case vennick::RecordRead::kUnread: return VNK_ERR_READ;
    default: return VNK_ERR_DAMAGED;
  }
}

// VNK_OK with the archive's state; VNK_ERR_NO_ARCHIVE when there is none.
int32_t LoadState(const char* file, ArchiveState* state) {
  return Answer(vennick::LoadArchiveState(file, state), VNK_ERR_NO_ARCHIVE);
}

// Writes the archive's state (inside the step).
int32_t WriteState(const char* file, const ArchiveState& state) {
  const std::string bytes = vennick::FormatArchiveState(state);
  if (!vennick::StorableRecord(bytes)) return VNK_ERR_WRITE;
  return orvik::WriteWholeSection(file, VNK_ARCHIVE_SECTION, bytes) ? VNK_OK : VNK_ERR_WRITE;
}

bool ValidPath(const char* path) { return path && *path; }

// For a file whose type could not be taken: VNK_ERR_FILE when it is not
// there or is no sectioned file, VNK_ERR_READ when its head could not be
// read (never taken as a file missing).
int32_t NoSectionedFile(const char* file) {
  return !FileExists(file) || SectionedFileStart(file) == 0 ? VNK_ERR_FILE : VNK_ERR_READ;
}

int32_t CheckFile(const char* file) {
  if (!ValidPath(file)) return VNK_ERR_ARGUMENT;
  if (GetSectionFileType(file, nullptr) == -1) return NoSectionedFile(file);
  if (IsFileWriteProtected(file)) return VNK_ERR_WRITE;
  return VNK_OK;
}

// Opens the step for file; a step open for it already is kept. The step
// holds the file's claim until it closes, so the archive it loads is the
// archive it commits over: no other process's version comes between.
int32_t OpenStep(const char* file) {
  if (t_step.open) return SamePath(t_step.file, file) ? VNK_OK : VNK_ERR_STEP;
  if (!ClaimFileChange(file)) return VNK_ERR_WRITE;
  if (!BeginSectionBatch(file)) {
    ReleaseFileChange(file);
    return VNK_ERR_STEP;
  }
  t_step = Step{};
  t_step.open = true;
  t_step.file = file;
  return VNK_OK;
}

void CloseStep(bool commit, bool* committed) {
  if (!t_step.open) return;
  if (commit) {
    *committed = CommitSectionBatch(t_step.file.c_str()) != FALSE;
  } else {
    AbortSectionBatch(t_step.file.c_str());
  }
  const std::string file = t_step.file;
  t_step = Step{};
  ReleaseFileChange(file.c_str());
}

void AbandonStep() {
  bool ignored = false;
  CloseStep(false, &ignored);
}

// The versioned sections of file, sorted by name, with their bytes.
// VNK_ERR_READ when the listing or a section could not be read (the
// store's read fault); VNK_ERR_DAMAGED for anything else that failed.
int32_t ReadVersionedSections(const char* file, std::vector<vennick::SectionCopy>* out) {
  out->clear();
  SetLastError(ERROR_SUCCESS);
  const auto failed = [] { return GetLastError() == ERROR_READ_FAULT ? VNK_ERR_READ : VNK_ERR_DAMAGED; };
  HSECTION listing = FindSectionsByStem(file, "");
  if (!listing) return failed();
  bool ok = true;
  const int32_t count = CountSectionMatches(listing);
  for (int32_t i = 0; ok && i < count; ++i) {
    char name[300] = {};
    if (!GetSectionMatchName(listing, i, name, sizeof name)) {
      ok = false;
      break;
    }
    if (!IsVersionedSection(name)) continue;
    vennick::SectionCopy copy;
    copy.name = name;
    ok = orvik::ReadWholeSection(file, name, &copy.bytes, orvik::kLargestSection);
    out->push_back(std::move(copy));
  }
  // Taken before the close, which may set its own.
  const int32_t result = ok ? VNK_OK : failed();
  CloseReadSection(listing);
  return result;
}

// Archives the tip's content as version state->tipVersion (inside the step).
int32_t ArchiveTip(const char* file, ArchiveState* state) {
  VersionRecord record;
  record.version = state->tipVersion;
  record.savedTime = state->tipTime;
  record.user = state->tipUser;
  record.reason = state->tipReason;
  uint16_t format = 0;
  record.typeCode = GetSectionFileType(file, &format);
  // A type that could not be read is never stored as the version's.
  if (record.typeCode == -1) return VNK_ERR_READ;
  record.formatWord = format;
  if (const int32_t r = ReadVersionedSections(file, &record.sections)) return r;
  // A record its readers could not take is never stored: the save fails.
  const std::string bytes = vennick::FormatVersionRecord(record);
  record.sections.clear();
  if (!vennick::StorableRecord(bytes)) return VNK_ERR_WRITE;
  if (!orvik::WriteWholeSection(file, vennick::VersionSectionName(record.version).c_str(), bytes))
    return VNK_ERR_WRITE;
  state->archivedCount = state->tipVersion;
  return VNK_OK;
}

void FillInfo(int32_t version, win::crt::StoredTime32 time, const std::string& user, VERSION_INFO_RECORD* info) {
  std::memset(info, 0, sizeof *info);
  info->size = sizeof *info;
  info->version = version;
  info->savedTime = time;
  // In the user's date and time style, as every other time the workstation
  // shows; seconds kept, versions are often saved a moment apart.
  std::tm tm{};
  if (win::crt::LocalTime(time, &tm)) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    st.wSecond = static_cast<WORD>(tm.tm_sec);
    char date[16] = {}, clock[16] = {};
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date) > 0 &&
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, clock, sizeof clock) > 0)
      std::snprintf(info->date, sizeof info->date, "%s %s", date, clock);
    else {
      // Written whole first: the record's field holds any date the clock can give.
      char text[80];
      std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
      const size_t n = std::min(std::strlen(text), sizeof info->date - 1);
      std::memcpy(info->date, text, n);
      info->date[n] = '\0';
    }
  }
  std::snprintf(info->user, sizeof info->user, "%s", user.c_str());
}

struct VersionText {
  std::vector<std::string> lines;
  size_t next = 0;
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

int32_t ReadVersion(const char* file, int32_t version, VersionRecord* record, bool withSections) {
  return Answer(vennick::ReadVersionRecord(file, version, record, withSections), VNK_ERR_NO_VERSION);
}

}  // namespace

BOOL IsVersionedSection(const char* sectionName) {
  if (!sectionName || !*sectionName) return FALSE;
  if (_strnicmp(sectionName, "Vnk", 3) == 0) return FALSE;
  if (_stricmp(sectionName, AUDIT_TRAIL_SECTION) == 0 || _stricmp(sectionName, AUDIT_NOTES_SECTION) == 0)
    return FALSE;
  return TRUE;
}

int32_t CreateVersionArchive(const char* file, const char* archive, const char* text) {
  try {
    if (const int32_t r = CheckFile(file)) return r;
    const bool wasOpen = t_step.open;
    if (const int32_t r = OpenStep(file)) return r;
    ArchiveState existing;
    const int32_t loaded = LoadState(file, &existing);
    if (loaded != VNK_OK && loaded != VNK_ERR_NO_ARCHIVE) {  // damaged or unread: never written over
      if (!wasOpen) AbandonStep();
      return loaded;
    }
    if (loaded == VNK_OK) {
      t_step.state = existing;
    } else {
      ArchiveState& s = t_step.state;
      s = ArchiveState{};
      // Recorded as given; no text shows it.
      s.archiveName = vennick::ArchiveNameField(ValidPath(archive) ? archive : file);
      s.createdTime = win::crt::StoredNow();
      std::vector<vennick::SectionCopy> content;
      if (const int32_t r = ReadVersionedSections(file, &content)) {
        AbandonStep();
        return r;
      }
      if (!content.empty()) {
        s.tipVersion = 1;
        s.tipTime = s.createdTime;
        s.tipUser = UserName();
        s.tipReason = text ? text : "";
      }
      if (const int32_t r = WriteState(file, s)) {
        AbandonStep();
        return r;
      }
    }
    t_step.reason = text ? text : "";
    // A trail that cannot be told there is neither made again nor taken as made.
    const int32_t trail = AuditTrailThere(file);
    if (trail < 0) {
      AbandonStep();
      return VNK_ERR_READ;
    }
    if (trail == 0) {
      char info[AUDIT_INFO_TEXT_SIZE] = "";
      FillAuditTrailInfo(info, sizeof info);
      if (const int32_t made = CreateAuditTrail(file, file, text ? text : "", info); made != AUDIT_OK) {
        AbandonStep();
        return made == AUDIT_ERR_READ ? VNK_ERR_READ : VNK_ERR_WRITE;
      }
    }
    return VNK_OK;
  } catch (...) {
    AbandonStep();
    return VNK_ERR_WRITE;
  }
}

int32_t WriteVersionReason(const char* file, const char* reason) {
  try {
    if (const int32_t r = CheckFile(file)) return r;
    const bool wasOpen = t_step.open;
    if (!wasOpen) {
      if (const int32_t r = OpenStep(file)) return r;
      if (const int32_t r = LoadState(file, &t_step.state)) {
        AbandonStep();
        return r;
      }
    } else if (!SamePath(t_step.file, file)) {
      return VNK_ERR_STEP;
    }
    ArchiveState& s = t_step.state;
    if (s.tipVersion > 0 && s.archivedCount < s.tipVersion) {
      if (const int32_t r = ArchiveTip(file, &s)) {
        AbandonStep();
        return r;
      }
    }
    t_step.reason = reason ? reason : "";
    return VNK_OK;
  } catch (...) {
    AbandonStep();
    return VNK_ERR_WRITE;
  }
}

int32_t CommitVersionTip(const char* file) {
  if (!ValidPath(file)) return VNK_ERR_ARGUMENT;
  if (!t_step.open || !SamePath(t_step.file, file)) return VNK_ERR_STEP;
  try {
    ArchiveState& s = t_step.state;
    // An unarchived tip (an archive made over content, then written over
    // without a reason) is replaced in place.
    s.tipVersion = s.tipVersion > s.archivedCount ? s.tipVersion : s.archivedCount + 1;
    s.tipTime = win::crt::StoredNow();
    s.tipUser = UserName();
    s.tipReason = t_step.reason;
    if (const int32_t r = WriteState(file, s)) {
      AbandonStep();
      return r;
    }
    bool committed = false;
    CloseStep(true, &committed);
    return committed ? VNK_OK : VNK_ERR_WRITE;
  } catch (...) {
    AbandonStep();
    return VNK_ERR_WRITE;
  }
}

int32_t AbortVersionTip(const char* file) {
  if (!ValidPath(file)) return VNK_ERR_ARGUMENT;
  if (!t_step.open || !SamePath(t_step.file, file)) return VNK_ERR_STEP;
  AbandonStep();
  return VNK_OK;
}

int32_t GetVersionArchiveInfo(const char* file, VERSION_ARCHIVE_INFO* info) {
  if (!ValidPath(file) || !info) return VNK_ERR_ARGUMENT;
  try {
    // The archive first: a file whose head could not be read is no file
    // without one. One that keeps none is asked whether it is a sectioned file.
    ArchiveState s;
    if (const int32_t r = LoadState(file, &s))
      return r == VNK_ERR_NO_ARCHIVE && GetSectionFileType(file, nullptr) == -1 ? NoSectionedFile(file) : r;
    std::memset(info, 0, sizeof *info);
    // The file is its own archive: it is where it is asked for now, whatever
    // name the record kept from where it was made.
    if (std::strlen(file) < sizeof info->archiveName) std::memcpy(info->archiveName, file, std::strlen(file) + 1);
    info->firstVersion = s.archivedCount > 0 ? 1 : 0;
    info->lastVersion = s.archivedCount;
    info->tipVersion = s.tipVersion;
    info->createdTime = s.createdTime;
    return VNK_OK;
  } catch (...) {
    return VNK_ERR_DAMAGED;
  }
}

int32_t ReadTipVersionInfo(const char* file, void* buffer, uint16_t size) {
  if (!ValidPath(file) || !buffer || size < 2) return VNK_ERR_ARGUMENT;
  if (size < sizeof(VERSION_INFO_RECORD)) {
    const uint16_t needed = sizeof(VERSION_INFO_RECORD);
    std::memcpy(buffer, &needed, sizeof needed);
    return VNK_ERR_BUFFER;
  }
  try {
    ArchiveState s;
    if (const int32_t r = LoadState(file, &s)) return r;
    if (s.tipVersion <= 0) return VNK_ERR_NO_VERSION;
    VERSION_INFO_RECORD info;
    FillInfo(s.tipVersion, s.tipTime, s.tipUser, &info);
    std::memcpy(buffer, &info, sizeof info);
    return VNK_OK;
  } catch (...) {
    return VNK_ERR_DAMAGED;
  }
}

int32_t GetNextArchivedVersion(const char* file, int32_t previous, void* record, uint16_t size) {
  if (!ValidPath(file) || !record || size < sizeof(VERSION_INFO_RECORD)) return 0;
  try {
    ArchiveState s;
    // An archive that is there and cannot be read is no end of the list.
    if (const int32_t r = LoadState(file, &s)) return r == VNK_ERR_NO_ARCHIVE ? 0 : -1;
    const int32_t next = previous < 0 ? 1 : previous + 1;
    if (next < 1 || next > s.archivedCount) return 0;
    VersionRecord v;
    VERSION_INFO_RECORD info;
    const vennick::RecordRead read = vennick::ReadVersionRecord(file, next, &v, false);
    if (read == vennick::RecordRead::kOk) {
      FillInfo(next, v.savedTime, v.user, &info);
    } else {
      // Listed all the same, so that the versions after it stay reachable;
      // one whose bytes could not be read says so, never that it is damaged.
      FillInfo(next, win::crt::StoredTime32(),
               read == vennick::RecordRead::kUnread ? VNK_UNREAD_VERSION_USER : VNK_DAMAGED_VERSION_USER, &info);
      info.date[0] = 0;
    }
    std::memcpy(record, &info, sizeof info);
    return next;
  } catch (...) {
    return -1;
  }
}

HVERSIONTEXT OpenVersionText(const char* file, int32_t version) {
  if (!ValidPath(file)) return nullptr;
  try {
    ArchiveState s;
    if (LoadState(file, &s)) return nullptr;
    std::string reason;
    if (version == s.tipVersion && version > 0) {
      reason = s.tipReason;
    } else if (version >= 1 && version <= s.archivedCount) {
      VersionRecord v;
      if (ReadVersion(file, version, &v, false)) return nullptr;
      reason = v.reason;
    } else {
      return nullptr;
    }
    auto* text = new VersionText;
    text->lines = SplitLines(reason);
    return text;
  } catch (...) {
    return nullptr;
  }
}

int32_t ReadVersionTextLine(HVERSIONTEXT handle, char* buffer, int32_t size) {
  auto* text = static_cast<VersionText*>(handle);
  if (!text || !buffer || size < 1) return 0;
  if (text->next >= text->lines.size()) return 0;
  std::snprintf(buffer, size_t(size), "%s", text->lines[text->next++].c_str());
  return 1;
}

int32_t GetVersionTextLineSize(HVERSIONTEXT handle) {
  const auto* text = static_cast<const VersionText*>(handle);
  if (!text || text->next >= text->lines.size()) return 0;
  const size_t size = text->lines[text->next].size() + 1;
  return size > size_t(INT32_MAX) ? INT32_MAX : int32_t(size);
}

void CloseVersionText(HVERSIONTEXT handle) { delete static_cast<VersionText*>(handle); }

int32_t ExtractArchivedVersion(const char* file, int32_t version, const char* target) {
  if (!ValidPath(file) || !ValidPath(target)) return VNK_ERR_ARGUMENT;
  // The file holds every version: never written over, by any name of it,
  // nor through the name the version is built under beside the target.
  const std::string staging = std::string(target) + ".vnk~";
  if (win::paths::SameFile(file, target) || win::paths::SameFile(file, staging)) return VNK_ERR_ARGUMENT;
  try {
    ArchiveState s;
    if (const int32_t r = LoadState(file, &s)) return r;
    if (version < 1 || version > s.archivedCount) return VNK_ERR_NO_VERSION;
    VersionRecord v;
    if (const int32_t r = ReadVersion(file, version, &v, true)) return r;
    // Built beside the target under a name of its own, then put in place;
    // both are claimed, so no other program writes either meanwhile.
    const orvik::FileClaim targetClaim(target);
    if (!targetClaim.held()) return VNK_ERR_WRITE;
    const orvik::FileClaim stagingClaim(staging.c_str());
    if (!stagingClaim.held()) return VNK_ERR_WRITE;
    DeleteFileA(staging.c_str());
    if (!CreateSectionFileAtPath(staging.c_str(), v.typeCode, 0, v.formatWord)) return VNK_ERR_WRITE;
    bool ok = BeginSectionBatch(staging.c_str()) != FALSE;
    if (ok) {
      for (const auto& section : v.sections) {
        if (!orvik::WriteWholeSection(staging.c_str(), section.name.c_str(), section.bytes)) {
          ok = false;
          break;
        }
      }
      if (ok) {
        ok = CommitSectionBatch(staging.c_str()) != FALSE;
      } else {
        AbortSectionBatch(staging.c_str());
      }
    }
    if (ok) ok = MoveFileExA(staging.c_str(), target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok) {
      DeleteFileA(staging.c_str());
      return VNK_ERR_WRITE;
    }
    return VNK_OK;
  } catch (...) {
    return VNK_ERR_DAMAGED;
  }
}
