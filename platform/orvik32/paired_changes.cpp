// A change of two files committed one after the other, made one unit that
// outlives the process: see BeginPairedChange in orvik32_batches.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orvik32.h"
#include "orvik32_batches.h"
#include "section_store.h"
#include "section_vfs.h"
#include "whole_sections.h"
#include "win/win_durable.h"
#include "win/win_file_door.h"
#include "win/win_faults.h"
#include "win/win_file_facts.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"
#include "win/win_locks.h"
#include "win/win_paths.h"
#include "win/win_resolved_file.h"

namespace orvik {
namespace {

constexpr char kRecordTail[] = ".~pair";
constexpr char kRecordFirstLine[] = "paired change 1";
constexpr char kChangeOwner[] = "File Change";  // the owner a file's change claim names
constexpr size_t kRecordLimit = 16 * 1024;
// Where the records lie: the platform's own folder under the root, one
// record a file, named by the file's identity, so that every name and link
// of the file finds it.
constexpr char kRecordFolder[] = "/.pairs";

// first, second: the files as the disk names them, every link followed.
// The later fields are written by this build (earlier ones wrote the first
// five alone, the files as their caller named them, beside each file): the
// kept copy's size and hash, each file's identity.
struct PairRecord {
  std::string first, second, kept, mark, before;
  std::string keptSize, keptHash, firstId, secondId;
  bool Keyed() const { return !firstId.empty(); }
};

uint64_t Fnv(const uint8_t* p, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

std::string HashText(const std::string& bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(Fnv(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
  return text;
}

std::string IdentityText(uint64_t volume, uint64_t id) {
  char text[48];
  std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(volume),
                static_cast<unsigned long long>(id));
  return text;
}

std::string IdentityText(const win::paths::ResolvedFile& f) {
  return f.found ? IdentityText(f.volume, f.id) : std::string();
}

// A path with every link followed in the root's own spelling, when it lies
// under the root (the root itself may be reached through a link).
std::string InRootSpelling(const std::string& real) {
  const std::string root = win::paths::Root();
  std::unique_ptr<char, decltype(&std::free)> rootReal(realpath(root.c_str(), nullptr), &std::free);
  const std::string base = rootReal ? std::string(rootReal.get()) : root;
  if (real.size() > base.size() && real.compare(0, base.size(), base) == 0 && real[base.size()] == '/')
    return root + real.substr(base.size());
  return real;
}

// The record of the file with this identity.
std::string RecordOf(const std::string& identity) {
  return win::paths::Root() + kRecordFolder + "/" + identity + ".pair";
}

// What the second file's mark section holds: its size and a hash of its
// bytes, "absent", or empty when it cannot be told.
std::string MarkState(const char* file, const char* mark) {
  const int32_t there = SectionThere(file, mark);
  if (there == 0) return "absent";
  std::vector<uint8_t> bytes;
  if (there < 0 || !ReadWholeSection(file, mark, &bytes)) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(),
                static_cast<unsigned long long>(Fnv(bytes.data(), bytes.size())));
  return text;
}

std::string RecordText(const PairRecord& r) {
  std::string text = std::string(kRecordFirstLine) + "\nfirst=" + r.first + "\nsecond=" + r.second + "\nkept=" +
                     r.kept + "\nmark=" + r.mark + "\nbefore=" + r.before;
  if (r.Keyed())
    text += "\nkeptsize=" + r.keptSize + "\nkepthash=" + r.keptHash + "\nfirstid=" + r.firstId +
            "\nsecondid=" + r.secondId;
  return text + "\nend\n";
}

// A record read whole, every field in its place (an earlier build's five,
// or all nine); false for anything else.
bool ParseRecord(const std::string& text, PairRecord* r) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if ((lines.size() != 7 && lines.size() != 11) || lines[0] != kRecordFirstLine || lines.back() != "end")
    return false;
  std::string* fields[] = {&r->first,    &r->second,   &r->kept,    &r->mark,    &r->before,
                           &r->keptSize, &r->keptHash, &r->firstId, &r->secondId};
  const char* keys[] = {"first=", "second=", "kept=", "mark=", "before=", "keptsize=", "kepthash=", "firstid=",
                        "secondid="};
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    const std::string& line = lines[i + 1];
    const size_t n = std::strlen(keys[i]);
    if (line.compare(0, n, keys[i]) != 0) return false;
    *fields[i] = line.substr(n);
    if (fields[i]->empty()) return false;
  }
  return true;
}

// 1 read, 0 none there, -1 there and not readable whole (or no regular
// file). A link at the record's name is never followed, nor one on the
// way to it, and a FIFO there is never waited on.
int ReadRecord(const std::string& hostRecord, PairRecord* r) {
  const int fd = win::door::OpenWalked(hostRecord, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string text;
  char buffer[4096];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + size_t(n) > kRecordLimit) ok = false;
    if (n <= 0 || !ok) break;
    text.append(buffer, size_t(n));
  }
  close(fd);
  return ok && ParseRecord(text, r) ? 1 : -1;
}

// Where an earlier build put a record: beside the name its caller gave.
std::string RecordBeside(const std::string& path) { return path + kRecordTail; }

// Writes a record in place and syncs it and its folder. A writer killed
// part way leaves a record that does not read whole, which the next open
// removes once no one holds the file's claim (see SettlePendingPair). The
// records' folder is the platform's own (anything else at its name is
// removed and the folder made anew), the record its own file, made
// exclusively and never followed or waited on.
bool WriteRecord(const std::string& host, const std::string& text) {
  const size_t slash = host.find_last_of('/');
  const std::string folder = host.substr(0, slash);
  if (!win::door::OwnFolder(folder)) return false;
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

// The kept copy when it is the pair's own: a regular file of one link at
// its name (never followed), its bytes as the record names them (an
// earlier build's record names none: then a file that opens as the first
// file does, of its type). Its bytes into bytes; false for anything else.
bool OwnKeptCopy(const PairRecord& r, const std::string& hostKept, std::string* bytes) {
  const int fd = win::door::OpenOwnFile(hostKept, O_RDONLY, 0, false);
  if (fd < 0) return false;
  bool ok = true;
  bytes->clear();
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    ok = n >= 0;
    if (n <= 0) break;
    bytes->append(buffer, size_t(n));
  }
  close(fd);
  if (!ok) return false;
  if (r.Keyed()) return r.keptSize == std::to_string(bytes->size()) && r.keptHash == HashText(*bytes);
  FilePrefix p{};
  if (bytes->size() < kPrefixSize || bytes->size() < sizeof p) return false;
  std::memcpy(&p, bytes->data(), sizeof p);
  FileHead first{};
  return HeadValid(p) && ReadFileHead(r.first, &first) == 1 && first.typeCode == p.head.typeCode;
}

// The kept copy goes with the journal its copying brought along.
bool RemoveKept(const std::string& hostKept) {
  (void)win::facts::RemoveFile(hostKept + "-journal");
  return win::facts::RemoveFile(hostKept);
}

// The kept copy put back in the first file's place: over the file its name
// leads to (never over a link, which stays a link to it). A file of one
// name takes the copy in one rename; one of several names (hard links) is
// written in place, so that every name of it sees the copy.
bool PutBack(const PairRecord& r, const std::string& hostKept, const std::string& bytes) {
  const win::paths::ResolvedFile target = win::paths::Resolve(r.first);
  if (target.path.empty() || (r.Keyed() && IdentityText(target) != r.firstId)) return false;
  const win::door::Reached there = win::door::Reach(target.path);
  if (target.found && there.kind == win::door::Kind::File && there.st.st_nlink > 1)
    return OverwriteInPlace(target.path, bytes) && RemoveKept(hostKept);
  const std::string place = InRootSpelling(target.path);
  return MoveFileExA(hostKept.c_str(), place.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void RemoveRecords(const PairRecord& r) {
  if (r.Keyed()) {
    win::facts::RemoveFile(RecordOf(r.firstId));
    win::facts::RemoveFile(RecordOf(r.secondId));
  } else {
    win::facts::RemoveFile(RecordBeside(r.first));
    win::facts::RemoveFile(RecordBeside(r.second));
  }
}

// Ends the pair as its second commit went: the kept copy of the first file
// goes (landed) or is put back in its place. Only the pair's own copy is
// put back: with none, the first file stays as it is. The records go last,
// the first file's before the second's; false when the first file could
// not be put back, and then everything stays for a later try.
bool EndPair(const PairRecord& r, bool landed) {
  const std::string hostKept = win::paths::ToHost(r.kept);
  std::string bytes;
  const bool own = OwnKeptCopy(r, hostKept, &bytes);
  if (own) {
    if (landed ? !RemoveKept(hostKept) : !PutBack(r, hostKept, bytes)) return false;
  } else if (r.Keyed()) {
    // A copy cut short by a kill, or whatever lies at the name this build
    // picked: the name is removed, never followed.
    (void)RemoveKept(hostKept);
  }
  RemoveRecords(r);
  return true;
}

// The kept copy's name lies beside the first file.
bool KeptBesideFirst(const PairRecord& r) {
  return r.kept.compare(0, r.first.size() + 2, r.first + ".~") == 0 &&
         r.kept.find_first_of("\\/", r.first.size()) == std::string::npos;
}

thread_local bool t_settling = false;

// The record at hostRecord, found for the file opened (identity opened,
// name winPath): ended when it is a pair's whose owner is gone. True when
// either file changed.
bool SettleRecord(const std::string& hostRecord, bool keyed, const std::string& opened, std::string_view winPath) {
  PairRecord r;
  const int read = ReadRecord(hostRecord, &r);
  if (read == 0) return false;
  if (read < 0) {
    // Its writer holds this file's claim while it writes it, and starts
    // nothing of the pair before both records are whole.
    struct stat now;
    if (!win::door::LookAt(hostRecord, &now) || now.st_size > off_t(kRecordLimit)) return false;
    if (ClaimHeld(std::string(winPath))) return false;
    (void)win::facts::RemoveFile(hostRecord);
    return false;
  }
  // A record names the file it was found for, and a kept copy beside the
  // first file; any other is no record of ours, and nothing is moved by it.
  if (keyed) {
    if (!r.Keyed() || (opened != r.firstId && opened != r.secondId)) return false;
  } else if (r.Keyed() || (win::paths::ToHost(RecordBeside(r.first)) != hostRecord &&
                           win::paths::ToHost(RecordBeside(r.second)) != hostRecord)) {
    return false;
  }
  if (!KeptBesideFirst(r)) return false;
  // A pair still under way belongs to whoever holds the first file's claim:
  // this process, or another one alive.
  if (HoldsFileChange(r.first.c_str())) return false;
  if (!win::locks::Claim(r.first, kChangeOwner, 0, win::locks::ClaimKind::Change)) return false;
  bool settled = false;
  const bool asRecorded = !r.Keyed() || (IdentityText(win::paths::Resolve(r.first)) == r.firstId &&
                                         IdentityText(win::paths::Resolve(r.second)) == r.secondId);
  struct stat st;
  if (!asRecorded) {
    // Not the files the pair changed any more (the first one put back by
    // a settling killed before the records went): with no copy left, the
    // pair is over; with one, it is no one's to take.
    if (!win::door::LookAt(win::paths::ToHost(r.kept), &st) && errno == ENOENT) RemoveRecords(r);
  } else {
    const std::string now = MarkState(r.second.c_str(), r.mark.c_str());
    if (!now.empty()) settled = EndPair(r, now != r.before);
  }
  win::locks::Release(r.first, win::locks::ClaimKind::Change);
  return settled;
}

std::string NameOf(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

bool SettlePendingPair(const std::string& hostPath, const win::paths::HostEntry& entry, std::string_view winPath) {
  if (t_settling || hostPath.empty()) return false;
  // By the file, whatever names it; then beside the name, where an
  // earlier build left its records (by the disk's name and the given one).
  std::vector<std::pair<std::string, bool>> places;
  const std::string opened = entry.found ? IdentityText(entry.volume, entry.id) : std::string();
  if (!opened.empty()) places.emplace_back(RecordOf(opened), true);
  places.emplace_back(hostPath + kRecordTail, false);
  if (!winPath.empty() && NameOf(winPath) != NameOf(hostPath))
    places.emplace_back(win::paths::ToHost(std::string(winPath) + kRecordTail), false);
  struct stat st;
  for (const auto& [place, keyed] : places) {
    if (!win::door::LookAt(place, &st)) continue;
    t_settling = true;
    struct Done {
      ~Done() { t_settling = false; }
    } done;
    if (SettleRecord(place, keyed, opened, winPath)) return true;
  }
  return false;
}

}  // namespace orvik

BOOL BeginPairedChange(const char* first, const char* second, const char* markSection, char* kept, uint32_t keptSize) {
  try {
    if (!first || !*first || !second || !*second || !markSection || !*markSection || !kept || !keptSize) return FALSE;
    kept[0] = 0;
    // Both files' claims held: no one else settles the pair meanwhile.
    if (!orvik::HoldsFileChange(first) || !orvik::HoldsFileChange(second)) return FALSE;
    // The files as their claims take them: whatever name or link reached
    // them, the records, the copy and its putting back go by the files.
    const win::paths::ResolvedFile one = win::paths::Resolve(first), two = win::paths::Resolve(second);
    if (!one.found || !two.found || one.Same(two)) return FALSE;
    orvik::PairRecord r;
    r.first = win::paths::FromHost(orvik::InRootSpelling(one.path));
    r.second = win::paths::FromHost(orvik::InRootSpelling(two.path));
    r.kept = win::facts::SiblingTempName(r.first);
    r.mark = markSection;
    r.firstId = orvik::IdentityText(one);
    r.secondId = orvik::IdentityText(two);
    if (r.kept.size() >= keptSize) return FALSE;
    for (const std::string* s : {&r.first, &r.second, &r.kept, &r.mark})
      if (s->find('\n') != std::string::npos) return FALSE;
    r.before = orvik::MarkState(second, markSection);
    if (r.before.empty()) return FALSE;
    // What the copy must hold, named in the records before anything
    // relies on it: a copy that is not this is never put back.
    win::facts::BeforeWholeFile(one.path);
    uint64_t size = 0;
    char probe = 0;
    if (orvik::ReadFileStart(r.first, &probe, 0, &size) < 0 || size > UINT32_MAX) return FALSE;
    std::string bytes(size_t(size), '\0');
    if (orvik::ReadFileStart(r.first, bytes.data(), uint32_t(size), &size) != int64_t(bytes.size()) ||
        size != bytes.size())
      return FALSE;
    r.keptSize = std::to_string(bytes.size());
    r.keptHash = orvik::HashText(bytes);
    const std::string text = orvik::RecordText(r);
    // The record of each file is on the disk before the kept copy is made,
    // and that before the first commit.
    if (!orvik::WriteRecord(orvik::RecordOf(r.secondId), text) || !orvik::WriteRecord(orvik::RecordOf(r.firstId), text)) {
      orvik::RemoveRecords(r);
      return FALSE;
    }
    if (!CopyFileA(r.first.c_str(), r.kept.c_str(), TRUE)) {
      orvik::RemoveKept(win::paths::ToHost(r.kept));
      orvik::RemoveRecords(r);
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
    const std::string id = orvik::IdentityText(win::paths::Resolve(first));
    const bool keyed = !id.empty() && orvik::ReadRecord(orvik::RecordOf(id), &r) == 1 && r.firstId == id;
    if (!keyed && orvik::ReadRecord(win::paths::ToHost(orvik::RecordBeside(first)), &r) != 1) return FALSE;
    return orvik::EndPair(r, secondLanded != FALSE) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

uint32_t PairedChangeRecordPath(const char* file, char* out, uint32_t size) {
  try {
    if (!file || !*file) return 0;
    const std::string id = orvik::IdentityText(win::paths::Resolve(file));
    if (id.empty()) return 0;
    const std::string path = orvik::RecordOf(id);
    if (out && size > path.size()) std::memcpy(out, path.c_str(), path.size() + 1);
    return uint32_t(path.size());
  } catch (...) {
    return 0;
  }
}

BOOL IsPairedChangeKeptCopy(const char* path) {
  try {
    if (!path || !*path) return FALSE;
    const std::string name = win::paths::FromHost(path);
    const size_t mark = name.rfind(".~");
    if (mark == std::string::npos || mark == 0) return FALSE;
    const std::string first = name.substr(0, mark);
    orvik::PairRecord r;
    const std::string id = orvik::IdentityText(win::paths::Resolve(first));
    const bool keyed = !id.empty() && orvik::ReadRecord(orvik::RecordOf(id), &r) == 1 && r.firstId == id;
    if (!keyed && orvik::ReadRecord(win::paths::ToHost(orvik::RecordBeside(first)), &r) != 1) return FALSE;
    return win::paths::SameFile(r.kept, name) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

namespace orvik {
namespace {

// The platform's clean-ups ask this library about kept copies for as long
// as it is loaded.
struct KeptCopiesAnswer {
  KeptCopiesAnswer() {
    win::facts::AnswerKeptCopiesWith([](const char* host) { return IsPairedChangeKeptCopy(host) != FALSE; });
  }
  ~KeptCopiesAnswer() { win::facts::AnswerKeptCopiesWith(nullptr); }
} g_keptCopiesAnswer;

}  // namespace
}  // namespace orvik
