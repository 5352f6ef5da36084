// Storing versions through the archive calls, in the order the archive
// expects them: archive, reason, section copies, tip.
#include "dialogs/audit_trail_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "orvik32/orvik32_controls.h"
#include "orvik32/version_records.h"
#include "orvik32/whole_sections.h"
#include "win/win_crt.h"
#include "win/win_user.h"

namespace {

void Exclaim(const std::string& text) { MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION); }

std::string Format(const char* format, long value) {
  char text[300];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The versioned sections of a file, whatever the length of their names;
// false when the file cannot be listed.
bool VersionedNames(const char* file, std::vector<std::string>* out) {
  std::vector<std::string> names;
  if (!orvik::SectionNames(file, &names)) return false;
  out->clear();
  for (std::string& name : names)
    if (IsVersionedSection(name.c_str())) out->push_back(std::move(name));
  return true;
}

// 1 when path is a sectioned file of the type, 0 when it is not there or
// is none of it, -1 when that could not be read: a file is made anew only
// on a 0, never over one whose head could not be read.
int32_t FileOfType(const std::string& path, int16_t type) {
  if (!FileExists(path.c_str())) return 0;
  const int32_t code = GetSectionFileType(path.c_str(), nullptr);
  if (code != -1) return code == type ? 1 : 0;
  return SectionedFileStart(path.c_str()) == 0 ? 0 : -1;
}

void ExclaimUnread(const std::string& file) {
  Exclaim("There was an error reading the Audit Trail.\n" + file + ".");
}

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (_stricmp(n.c_str(), name.c_str()) == 0) return true;
  return false;
}

// Makes the versioned content of target exactly that of source, in one step
// of the target's archive when one is open: every versioned section of
// source copied, every other versioned section of target removed, so a
// saved or restored version holds what its source held and nothing else.
// False at the first change that fails.
bool CopyVersioned(const char* source, const char* target) {
  // The target's sections are listed and changed under its claim, in one
  // commit (or the caller's batch).
  orvik::FileChange change(target);
  if (!change.held()) return false;
  std::vector<std::string> wanted, held;
  if (!VersionedNames(source, &wanted) || !VersionedNames(target, &held)) return false;
  for (const std::string& name : wanted)
    if (!CopySection(source, name.c_str(), target, name.c_str())) return false;
  for (const std::string& name : held)
    if (!Listed(wanted, name) && !DeleteSectionIfThere(target, name.c_str())) return false;
  return change.Commit();
}

}  // namespace

namespace kelt::arch {

bool HasRight(int bit) { return ((GetCurrentUserRights() >> bit) & 1) != 0; }

bool CheckRight(int bit, const char* message) {
  if (HasRight(bit)) return true;
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBoxA(nullptr, message, nullptr, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

int16_t FileTypeCode(const char* path) {
  SECTION_FILE_RECORD record{};
  const HSECTFILE h = OpenSectionFile(path, &record, SECTION_FILE_READ, 0);
  if (h == -1) return 0;
  CloseSectionFile(h);
  int16_t type = 0;
  std::memcpy(&type, record.bytes + SECTION_FILE_RECORD_TYPE_OFFSET, sizeof type);
  return type;
}

}  // namespace kelt::arch

CAuditTrailWriter::CAuditTrailWriter(const char* file, const char* archive, int16_t type)
    : m_file(file ? file : ""), m_archive(archive ? archive : ""), m_type(type) {}

CAuditTrailWriter::~CAuditTrailWriter() = default;

bool CAuditTrailWriter::ArchiveVersion(const char* source, const char* reason) {
  return ArchiveVersion(source, reason, nullptr);
}

bool CAuditTrailWriter::ArchiveVersion(const char* source, const char* reason, const char* comment) {
  bool ok = false;
  const int32_t typed = FileOfType(m_file, m_type);
  if (typed < 0) {
    ExclaimUnread(m_file);
    return false;
  }
  if (typed > 0) {
    VERSION_ARCHIVE_INFO info;
    const bool archived = !m_archive.empty() && FileExists(m_archive.c_str()) &&
                          GetVersionArchiveInfo(m_file.c_str(), &info) == VNK_OK;
    // A trail that cannot be told there is no trail to make again.
    const int32_t trail = AuditTrailThere(m_file.c_str());
    if (trail < 0) {
      ExclaimUnread(m_file);
      return false;
    }
    if (!archived || trail == 0) {
      const int32_t r = CreateVersionArchive(m_file.c_str(), m_archive.c_str(), "Created Audit Trail.");
      if (r != 0) {
        Exclaim(Format("There was an error (%d) creating the initial Audit Trail!", r));
        return false;
      }
    }
    ok = WriteReason(reason);
  } else {
    ok = CreateTrail(reason);
  }
  return ok && WriteTip(source, comment);
}

bool CAuditTrailWriter::CreateTrail(const char* text) {
  const int32_t typed = FileOfType(m_file, m_type);
  if (typed < 0) {
    ExclaimUnread(m_file);
    return false;
  }
  if (typed == 0) {
    SECTION_FILE_RECORD record{};
    CreateSectionFile(&record, m_type, 0, 0);
    const HSECTFILE h = OpenSectionFile(m_file.c_str(), &record, SECTION_FILE_READ_WRITE, 2);
    if (h != -1) CloseSectionFile(h);
  }
  const int32_t r = CreateVersionArchive(m_file.c_str(), m_archive.c_str(), text ? text : "");
  if (r != 0) {
    Exclaim(Format("There was an error (%d) creating the initial Audit Trail!", r));
    return false;
  }
  return true;
}

bool CAuditTrailWriter::WriteReason(const char* reason) {
  const int32_t r = WriteVersionReason(m_file.c_str(), reason ? reason : "");
  if (r != 0) {
    Exclaim(Format("There was an error (%d) writing the Audit Trail!", r));
    return false;
  }
  return true;
}

bool CAuditTrailWriter::WriteTip(const char* source) { return WriteTip(source, nullptr); }

bool CAuditTrailWriter::WriteTip(const char* source, const char* comment) {
  // A tip is committed only whole, with its audit entry: a failed copy or
  // entry abandons the step, so the file and its archive keep the previous
  // tip and the trail does not speak of a save that did not happen.
  bool ok = source && CopyVersioned(source, m_file.c_str());
  if (ok && comment && *comment) ok = AddAuditTrailEntry(m_file.c_str(), comment) == AUDIT_OK;
  if (ok) {
    ok = CommitVersionTip(m_file.c_str()) == VNK_OK;
  } else {
    AbortVersionTip(m_file.c_str());
  }
  if (!ok) {
    char text[400];
    std::snprintf(text, sizeof text, "There was an error writing the Audit Trail tip.\n%s.", m_file.c_str());
    Exclaim(text);
  }
  return ok;
}

bool CAuditTrailWriter::AddComment(const char* text) {
  if (!text || !*text) return true;
  return AddAuditTrailEntry(m_file.c_str(), text) == 0;
}

bool CAuditTrailWriter::GetArchiveInfo(VERSION_ARCHIVE_INFO* info) {
  return info && GetVersionArchiveInfo(m_file.c_str(), info) == VNK_OK;
}

int32_t CAuditTrailWriter::ReadArchiveInfo(VERSION_ARCHIVE_INFO* info) {
  if (!info) return -1;
  // A file that is no sectioned file keeps no archive; an archive that is
  // there and does not read back whole is one that could not be read.
  const int32_t r = GetVersionArchiveInfo(m_file.c_str(), info);
  return r == VNK_OK ? 1 : r == VNK_ERR_DAMAGED || r == VNK_ERR_READ ? -1 : 0;
}

std::string CAuditTrailWriter::VersionText(int32_t version) {
  std::string text;
  // Asked only for a version that is there: no text is one that could not
  // be read, never shown as an empty description.
  HVERSIONTEXT t = OpenVersionText(m_file.c_str(), version);
  if (!t) return "\r\n" KELT_VERSION_TEXT_UNREADABLE;
  // Each line whole, however long the reason's lines are.
  std::vector<char> line;
  for (int32_t size = GetVersionTextLineSize(t); size > 0; size = GetVersionTextLineSize(t)) {
    line.assign(size_t(size), '\0');
    if (ReadVersionTextLine(t, line.data(), size) != 1) break;
    text += "\r\n";
    text += line.data();
  }
  CloseVersionText(t);
  return text;
}

int32_t CAuditTrailWriter::ReadTipInfo(VERSION_INFO_RECORD* info, std::string* text) {
  if (!info) return -1;
  uint16_t needed = 0;
  if (ReadTipVersionInfo(m_file.c_str(), &needed, sizeof needed) != VNK_ERR_BUFFER || needed < sizeof *info)
    return -1;
  std::string buffer(needed, '\0');
  switch (ReadTipVersionInfo(m_file.c_str(), buffer.data(), needed)) {
    case VNK_OK: break;
    // No archive, or one made over an empty file that has no tip yet.
    case VNK_ERR_NO_ARCHIVE:
    case VNK_ERR_NO_VERSION: return 0;
    default: return -1;  // an archive there that did not read back whole
  }
  std::memcpy(info, buffer.data(), sizeof *info);
  if (text) *text = VersionText(info->version);
  return 1;
}

int32_t CAuditTrailWriter::NextVersion(int32_t previous, VERSION_INFO_RECORD* info, std::string* text) {
  if (!info) return 0;
  const int32_t v = GetNextArchivedVersion(m_file.c_str(), previous, info, sizeof *info);
  if (v > 0 && text) *text = VersionText(v);
  return v;
}

bool CAuditTrailWriter::ExtractVersion(int32_t version, const char* target) {
  return ExtractArchivedVersion(m_file.c_str(), version, target) == VNK_OK;
}

bool CAuditTrailWriter::CopyTipToFile(const char* target) {
  if (!target || !CopyVersioned(m_file.c_str(), target)) {
    char text[400];
    std::snprintf(text, sizeof text, "There was an error writing the Audit Trail tip.\n%s.", target ? target : "");
    Exclaim(text);
    return false;
  }
  return true;
}
