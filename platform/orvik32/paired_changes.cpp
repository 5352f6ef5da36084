// A change of two files committed one after the other, made one unit that
// outlives the process: see BeginPairedChange in orvik32_batches.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "orvik32.h"
#include "orvik32_batches.h"
#include "section_store.h"
#include "whole_sections.h"
#include "win/win_durable.h"
#include "win/win_faults.h"
#include "win/win_file_facts.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"
#include "win/win_locks.h"
#include "win/win_paths.h"

namespace orvik {
namespace {

constexpr char kRecordTail[] = ".~pair";
constexpr char kRecordFirstLine[] = "paired change 1";
constexpr char kChangeOwner[] = "File Change";  // the owner a file's change claim names
constexpr size_t kRecordLimit = 16 * 1024;

struct PairRecord {
  std::string first, second, kept, mark, before;
};

// What the second file's mark section holds: its size and a hash of its
// bytes, "absent", or empty when it cannot be told.
std::string MarkState(const char* file, const char* mark) {
  const int32_t there = SectionThere(file, mark);
  if (there == 0) return "absent";
  std::vector<uint8_t> bytes;
  if (there < 0 || !ReadWholeSection(file, mark, &bytes)) return std::string();
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(), static_cast<unsigned long long>(h));
  return text;
}

std::string RecordText(const PairRecord& r) {
  return std::string(kRecordFirstLine) + "\nfirst=" + r.first + "\nsecond=" + r.second + "\nkept=" + r.kept +
         "\nmark=" + r.mark + "\nbefore=" + r.before + "\nend\n";
}

// A record read whole, every field in its place; false for anything else.
bool ParseRecord(const std::string& text, PairRecord* r) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() != 7 || lines[0] != kRecordFirstLine || lines[6] != "end") return false;
  std::string* fields[] = {&r->first, &r->second, &r->kept, &r->mark, &r->before};
  const char* keys[] = {"first=", "second=", "kept=", "mark=", "before="};
  for (size_t i = 0; i < 5; ++i) {
    const std::string& line = lines[i + 1];
    const size_t n = std::strlen(keys[i]);
    if (line.compare(0, n, keys[i]) != 0) return false;
    *fields[i] = line.substr(n);
    if (fields[i]->empty()) return false;
  }
  return true;
}

// 1 read, 0 none there, -1 there and not readable whole.
int ReadRecord(const std::string& hostRecord, PairRecord* r) {
  const int fd = open(hostRecord.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  std::string text;
  char buffer[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + size_t(n) > kRecordLimit) ok = false;
    if (n <= 0 || !ok) break;
    text.append(buffer, size_t(n));
  }
  close(fd);
  return ok && ParseRecord(text, r) ? 1 : -1;
}

std::string RecordBeside(const std::string& path) { return path + kRecordTail; }

// Writes a record in place and syncs it and its folder. A writer killed
// part way leaves a record that does not read whole, which the next open
// removes once no one holds the file's claim (see SettlePendingPair).
bool WriteRecord(const std::string& winPath, const std::string& text) {
  const std::string host = win::paths::ToHost(winPath);
  win::faults::FileCall();
  const int fd = win::durable::OpenToWrite(host, 0644);
  if (fd < 0) return false;
  win::faults::FileCall();
  bool ok = win::faults::WriteAllowed();
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ok && win::durable::SyncFile(fd, host);
  ok = close(fd) == 0 && ok;
  ok = win::files::SyncFolderOf(host) && ok;
  if (!ok) win::files::RefusedWrite(errno ? errno : ENOSPC);
  return ok;
}

// Whether anyone holds the file's change claim: this process, or another
// one alive. Taken and let go again when free.
bool ClaimHeld(const std::string& path) {
  if (HoldsFileChange(path.c_str())) return true;
  if (!win::locks::Claim(path, kChangeOwner, 0, win::locks::ClaimKind::Change)) return true;
  win::locks::Release(path, win::locks::ClaimKind::Change);
  return false;
}

// Ends the pair as its second commit went: the kept copy of the first file
// goes (landed) or is put back in its place. The records go last, the
// first file's before the second's; false when the first file could not be
// put back, and then everything stays for a later try.
bool EndPair(const PairRecord& r, bool landed) {
  if (win::facts::IsRegularFile(r.kept)) {
    if (landed) {
      if (!win::facts::RemoveFile(r.kept)) return false;
    } else if (!MoveFileExA(r.kept.c_str(), r.first.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
  }
  win::facts::RemoveFile(RecordBeside(r.first));
  win::facts::RemoveFile(RecordBeside(r.second));
  return true;
}

thread_local bool t_settling = false;

}  // namespace

bool SettlePendingPair(const std::string& hostPath) {
  if (t_settling || hostPath.empty()) return false;
  struct stat st;
  const std::string hostRecord = hostPath + kRecordTail;
  if (stat(hostRecord.c_str(), &st) != 0) return false;
  t_settling = true;
  struct Done {
    ~Done() { t_settling = false; }
  } done;
  PairRecord r;
  const int read = ReadRecord(hostRecord, &r);
  if (read == 0) return false;
  if (read < 0) {
    // Its writer holds this file's claim while it writes it, and starts
    // nothing of the pair before both records are whole.
    struct stat now;
    if (stat(hostRecord.c_str(), &now) != 0 || now.st_size > off_t(kRecordLimit)) return false;
    const std::string winRecord = win::paths::FromHost(hostRecord);
    if (winRecord.empty() || ClaimHeld(winRecord.substr(0, winRecord.size() - std::strlen(kRecordTail))))
      return false;
    (void)win::facts::RemoveFile(winRecord);
    return false;
  }
  // A record names the file it lies beside, and a kept copy beside the
  // first file; any other is no record of ours, and nothing is moved by it.
  const bool beside = win::paths::ToHost(r.first) + kRecordTail == hostRecord ||
                      win::paths::ToHost(r.second) + kRecordTail == hostRecord;
  if (!beside || r.kept.compare(0, r.first.size() + 2, r.first + ".~") != 0 ||
      r.kept.find_first_of("\\/", r.first.size()) != std::string::npos)
    return false;
  // A pair still under way belongs to whoever holds the first file's claim:
  // this process, or another one alive.
  if (HoldsFileChange(r.first.c_str())) return false;
  if (!win::locks::Claim(r.first, kChangeOwner, 0, win::locks::ClaimKind::Change)) return false;
  bool settled = false;
  const std::string now = MarkState(r.second.c_str(), r.mark.c_str());
  if (!now.empty()) settled = EndPair(r, now != r.before);
  win::locks::Release(r.first, win::locks::ClaimKind::Change);
  return settled;
}

}  // namespace orvik

BOOL BeginPairedChange(const char* first, const char* second, const char* markSection, char* kept, uint32_t keptSize) {
  try {
    if (!first || !*first || !second || !*second || !markSection || !*markSection || !kept || !keptSize) return FALSE;
    kept[0] = 0;
    // Both files' claims held: no one else settles the pair meanwhile.
    if (!orvik::HoldsFileChange(first) || !orvik::HoldsFileChange(second)) return FALSE;
    orvik::PairRecord r{first, second, win::facts::SiblingTempName(first), markSection, std::string()};
    if (r.kept.size() >= keptSize) return FALSE;
    for (const std::string* s : {&r.first, &r.second, &r.kept, &r.mark})
      if (s->find('\n') != std::string::npos) return FALSE;
    r.before = orvik::MarkState(second, markSection);
    if (r.before.empty()) return FALSE;
    const std::string text = orvik::RecordText(r);
    // The record beside each file is on the disk before the kept copy is
    // made, and that before the first commit.
    if (!orvik::WriteRecord(orvik::RecordBeside(r.second), text) || !orvik::WriteRecord(orvik::RecordBeside(r.first), text) ||
        !CopyFileA(first, r.kept.c_str(), TRUE)) {
      win::facts::RemoveFile(orvik::RecordBeside(r.first));
      win::facts::RemoveFile(orvik::RecordBeside(r.second));
      return FALSE;
    }
    std::snprintf(kept, keptSize, "%s", r.kept.c_str());
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

BOOL EndPairedChange(const char* first, BOOL secondLanded) {
  try {
    if (!first || !*first) return FALSE;
    orvik::PairRecord r;
    if (orvik::ReadRecord(win::paths::ToHost(orvik::RecordBeside(first)), &r) != 1) return FALSE;
    return orvik::EndPair(r, secondLanded != FALSE) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}
