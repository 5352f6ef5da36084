// Module method and version-history texts written into a caller's C stream.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "orvik32.h"
#include "orvik32_versions.h"
#include "version_records.h"
#include "whole_sections.h"
#include "win/win_crt.h"
#include "win/win_stdio.h"

namespace {

// Allocated with GHND, so the block starts zero-filled and names no section until
// SetMethodTextSection fills it; WriteMethodText refuses an empty name.
struct MethodTextRequest {
  char section[260];
};

// The section's text: 1 read, 0 not there, -1 there but not read.
int ReadText(const char* path, const char* name, std::string& text) {
  text.clear();
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  // A failed open is split by SectionThere: 0 (not there) gives 0, while 1 or -1 (present but
  // unopened, or unknown) gives -1.
  if (!s) return SectionThere(path, name) == 0 ? 0 : -1;
  const uint32_t size = GetSectionSize(s);
  bool ok = size != 0xFFFFFFFFu;
  if (ok && size) {
    text.resize(size);
    ok = ReadSection(s, text.data(), size) == size;
  }
  CloseReadSection(s);
  // On any failed read the text is cleared, so no partial bytes reach a caller.
  if (!ok) text.clear();
  return ok ? 1 : -1;
}

// Both CR and LF end a line, so "a=1\r\n\r\nb" gives {"a=1", "b"}: empty lines and control
// characters, tabs included, are dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void PutLine(FILE* f, const std::string& line) {
  std::fputs(line.c_str(), f);
  std::fputs("\r\n", f);
}

}  // namespace

HGLOBAL NewMethodTextRequest(int32_t) { return GlobalAlloc(GHND, sizeof(MethodTextRequest)); }

BOOL SetMethodTextSection(HGLOBAL request, const char* sectionName) {
  if (!request || !sectionName) return FALSE;
  auto* r = static_cast<MethodTextRequest*>(GlobalLock(request));
  if (!r) return FALSE;
  // snprintf cuts names longer than 259 characters and always ends the copy with a zero.
  std::snprintf(r->section, sizeof r->section, "%s", sectionName);
  GlobalUnlock(request);
  return TRUE;
}

BOOL WriteMethodText(int32_t, FILE* stream, const char* path, const void* lockedRequest) {
  if (!stream || !path || !lockedRequest) return FALSE;
  const auto* r = static_cast<const MethodTextRequest*>(lockedRequest);
  // strnlen stops at the array's end, so an unterminated block is not read past it.
  const std::string section(r->section, strnlen(r->section, sizeof r->section));
  std::string text;
  if (section.empty()) return FALSE;
  const int read = ReadText(path, section.c_str(), text);
  // Passes ReadText's 0 (missing) or -1 (unreadable) straight back as the BOOL result.
  if (read <= 0) return read;
  std::vector<std::string> lines = Lines(text);
  if (lines.empty()) return FALSE;
  PutLine(stream, "Instrument Method (" + section + ")");
  // "name=value" lines as "  name: value".
  for (const std::string& l : lines) {
    // Only the first '=' splits, so "a=b=c" is written as "  a: b=c".
    size_t eq = l.find('=');
    PutLine(stream, eq == std::string::npos ? "  " + l : "  " + l.substr(0, eq) + ": " + l.substr(eq + 1));
  }
  return TRUE;
}

namespace {

// The lines of a version's reason, empty ones left out; tabs are kept.
std::vector<std::string> ReasonLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  // The appended newline flushes the last line through the same branch as every other.
  for (char c : text + "\n") {
    if (c == '\n' || c == '\r') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else if (c == '\t' || static_cast<unsigned char>(c) >= 0x20) {
      line += c;
    }
  }
  return lines;
}

// One version of the log: its number, when, by whom and why, the reason's
// further lines under its first.
void PutVersion(FILE* f, int32_t version, int32_t count, win::crt::StoredTime32 time, const std::string& user,
                const std::string& reason) {
  std::tm tm{};
  char when[32] = "";
  // A zero time or a failed conversion leaves the date column blank but still padded to width.
  if (time.Seconds() != 0 && win::crt::LocalTime(time, &tm)) std::strftime(when, sizeof when, "%m/%d/%Y %H:%M:%S", &tm);
  const std::string number = win::crt::FormatString("Version %d of %d", version, count);
  const std::vector<std::string> lines = ReasonLines(reason);
  // Continuation lines are indented by the head's length, which grows past 56 when a field
  // overflows its column.
  const std::string head = win::crt::FormatString("  %-18s%-20s%-16s", number.c_str(), when, user.c_str());
  PutLine(f, head + (lines.empty() ? std::string() : lines[0]));
  for (size_t i = 1; i < lines.size(); ++i) PutLine(f, std::string(head.size(), ' ') + lines[i]);
}

}  // namespace

BOOL WriteVersionLogText(FILE* stream, const char* path, const char* file) {
  if (!stream || !path) return FALSE;
  vennick::ArchiveState state;
  switch (vennick::LoadArchiveState(path, &state)) {
    case vennick::RecordRead::kOk: break;
    case vennick::RecordRead::kMissing: return FALSE;
    case vennick::RecordRead::kDamaged:
    case vennick::RecordRead::kUnread: return -1;  // no history to tell
  }
  if (state.tipVersion <= 0) return FALSE;
  PutLine(stream, std::string("Version history of ") + (file && *file ? file : path));
  // Records cover versions below the tip; the tip itself comes from the archive state, so with tip
  // 3 records 1 and 2 are read, then "Version 3 of 3".
  for (int32_t v = 1; v < state.tipVersion; ++v) {
    // A record that could not be read fails the log; one that is not there
    // or does not parse is shown as damaged.
    vennick::VersionRecord record;
    switch (vennick::ReadVersionRecord(path, v, &record, false)) {
      case vennick::RecordRead::kOk:
        PutVersion(stream, v, state.tipVersion, record.savedTime, record.user, record.reason);
        break;
      case vennick::RecordRead::kMissing:
      case vennick::RecordRead::kDamaged:
        PutVersion(stream, v, state.tipVersion, win::crt::StoredTime32(), "", VNK_DAMAGED_VERSION_USER);
        break;
      // Returning here leaves the heading and earlier versions already written to the stream.
      case vennick::RecordRead::kUnread: return -1;
    }
  }
  PutVersion(stream, state.tipVersion, state.tipVersion, state.tipTime, state.tipUser, state.tipReason);
  return TRUE;
}

int32_t GetVersionHistoryInfo(const char* path, VERSION_HISTORY_INFO* info) {
  if (!info) return VERSION_INFO_ERR_ARGUMENT;
  // Every later return, error or not, leaves the fields zeroed apart from those set below.
  std::memset(info, 0, sizeof *info);
  if (!path || !*path) return VERSION_INFO_ERR_ARGUMENT;
  std::snprintf(info->fileName, sizeof info->fileName, "%s", path);
  info->oldestVersion = 1;
  vennick::ArchiveState state;
  switch (vennick::LoadArchiveState(path, &state)) {
    case vennick::RecordRead::kOk:
      // The current version is the tip; every one before it is kept.
      if (state.tipVersion > 0) {
        // Every version before the tip is kept, so tip 4 gives 3 versions saved.
        info->versionsSaved = uint32_t(state.tipVersion - 1);
        info->lastTime = state.tipTime;
      }
      return VERSION_INFO_OK;
    case vennick::RecordRead::kMissing:
      // A sectioned file with no archive has no history yet: OK with nothing saved.
      if (GetSectionFileType(path, nullptr) != -1) return VERSION_INFO_OK;
      // A head that could not be read is no file missing.
      return !FileExists(path) || SectionedFileStart(path) == 0 ? VERSION_INFO_ERR_FILE : VERSION_INFO_ERR_READ;
    case vennick::RecordRead::kDamaged:
      break;
    case vennick::RecordRead::kUnread:
      return VERSION_INFO_ERR_READ;
  }
  return VERSION_INFO_ERR_FILE;
}
