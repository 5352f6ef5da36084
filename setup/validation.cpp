/*
 * Merges an update's validation file, made of a fixed head and fixed-size records that each hold a
 * file name, size and checksum, into the workstation's own validation file, and writes a dated
 * history of what happened to each record. Files are read whole and parsed into a ValFile.
 * MergeRecord changes the records in memory, and Serialise turns them back into bytes that replace
 * the file's contents in one write. Both merge entry points hold a ValidationClaim on the
 * workstation file from its read to its rewrite. MergeValidationHistory sends the history into a
 * configuration section through the workstation library. MergeValidationStreams appends it to a
 * .hst file beside the validation file and puts the old bytes back when that append fails.
 */
#include "validation.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "file_install.h"
#include "run_state.h"
#include "script_format.h"
#include "system_routines.h"
#include "workstation_services.h"
#include "win/win_file_replace.h"
#include "win/win_kernel.h"
#include "win/win_locks.h"
#include "win/win_profile.h"
#include "win/win_user.h"

namespace setup {

namespace {

// Parsed validation file. The head stays as raw bytes so that Serialise writes it back unchanged,
// and the records are kept in file order.
struct ValFile {
  std::string head;  // the 93 bytes before the records
  std::vector<ValRecord> records;
};

// Reads the whole file into bytes, using the given share mode; share 0 keeps other openers out
// during the read. Files of 64 MiB or more, or too large for 32 bits, are refused with false and
// error left untouched. error is set only when the open fails. A zero-length file succeeds with
// empty bytes and no ReadFile call.
bool ReadBytes(const std::string& path, std::string* bytes, DWORD share, DWORD* error) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return false;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  bool ok = !high && size != INVALID_FILE_SIZE && size < (64u << 20);
  if (ok) {
    bytes->resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(h, bytes->data(), size, &got, nullptr) && got == size);
  }
  CloseReadHandle(h);
  return ok;
}

// whole: false lets a torn last record pass (it is left out).
bool Parse(const std::string& bytes, bool whole, ValFile* out) {
  // Input shorter than the head always fails. With whole set, any tail left over after the records
  // rejects the file; without it, the loop below simply stops before the partial record.
  if (bytes.size() < kValHead) return false;
  if (whole && (bytes.size() - kValHead) % sizeof(ValRecord)) return false;
  out->head = bytes.substr(0, kValHead);
  out->records.clear();
  // Stops once fewer than sizeof(ValRecord) bytes remain. memcpy copies each record out rather
  // than casting, because a record's offset in the string need not be aligned.
  for (size_t at = kValHead; at + sizeof(ValRecord) <= bytes.size(); at += sizeof(ValRecord)) {
    ValRecord r;
    std::memcpy(&r, bytes.data() + at, sizeof r);
    out->records.push_back(r);
  }
  return true;
}

// A read-only validation file is refused like every other read-only target.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  // Any result other than ERROR_SUCCESS from the replace is reduced to false.
  return win::files::ReplaceFileContents(path, bytes.data(), bytes.size()) == ERROR_SUCCESS;
}

// Inverse of Parse: the head bytes followed by each record's raw bytes. Parsing a whole file and
// serialising it gives back the same bytes.
std::string Serialise(const ValFile& f) {
  std::string out = f.head;
  for (const ValRecord& r : f.records) out.append(reinterpret_cast<const char*>(&r), sizeof r);
  return out;
}

// The name field need not end in a NUL, so strnlen bounds the copy to the field's size.
std::string NameOf(const ValRecord& r) { return std::string(r.name, strnlen(r.name, sizeof r.name)); }

// Takes the head's text up to its first NUL or 80 bytes, whichever comes first, and turns line
// breaks into spaces so the text fits on one history line.
std::string Description(const std::string& head) {
  std::string d(head.data(), strnlen(head.data(), 80));
  for (char& c : d)
    if (c == '\r' || c == '\n') c = ' ';
  return d;
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// Each history entry opens with a blank line, a rule and the local time from ctime_r. That text
// ends in its own newline, so whatever the caller appends starts on a fresh line.
std::string EntryStart() {
  const time_t now = std::time(nullptr);
  char buf[64] = {};
  ctime_r(&now, buf);
  return std::string("\n========== ") + buf;
}

// Builds one history line: the kind, the name right-aligned in 12 columns, the size, the checksum
// as 8 hex digits, and the version text of the copy in folder. snprintf cuts the line at 400
// characters.
std::string RecordLine(const char* kind, const ValRecord& r, const std::string& folder) {
  char line[400];
  std::snprintf(line, sizeof line, "%s %12s %8ld bytes 0x%08x %s\n", kind, NameOf(r).c_str(), static_cast<long>(r.size),
                r.checksum, GetFileVersionText(folder + NameOf(r)).c_str());
  return line;
}

// Lists every current record as Created. It runs only when the workstation has no history yet,
// ahead of the first install entry.
std::string FirstDump(const ValFile& w, const std::string& folder) {
  std::string text = EntryStart() + Description(w.head) + "\n";
  for (const ValRecord& r : w.records) text += RecordLine("Created", r, folder);
  return text;
}

// Merges one update record into the workstation's; the history line.
std::string MergeRecord(ValFile& w, const ValRecord& u, const std::string& folder) {
  const std::string name = NameOf(u);
  for (ValRecord& r : w.records) {
    if (!EqualsNoCase(NameOf(r), name)) continue;
    uint32_t size = 0;
    const uint32_t sum = ComputeFileChecksum(folder + name, &size);
    if (size == r.size && sum == r.checksum) return RecordLine("   Kept", u, folder);
    if (size == u.size && sum == u.checksum) {
      r = u;
      return RecordLine("Updated", u, folder);
    }
    return RecordLine("Kept ??", u, folder);
  }
  // A name the workstation lacks is appended after the existing records, so their order is
  // unchanged.
  w.records.push_back(u);
  return RecordLine("  Added", u, folder);
}

// Returns the folder with a trailing backslash, or empty text, so that callers can prefix it to a
// bare file name either way.
std::string FolderOfFile(const std::string& path) {
  const std::string f = FolderOf(path);
  return f.empty() ? std::string() : f + "\\";
}

std::string HistorySection(const std::string& workstationFile) {
  std::string base = FileNameOf(workstationFile);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.resize(dot);
  return "History-" + Upper(base);
}

// Added to a text file whole: the file replaced by its old text and the new,
// so that a link or a second name at the path is replaced, never written
// through (a link out of the root is no file: the text starts anew).
[[nodiscard]] bool AppendText(const std::string& path, const std::string& text, bool create) {
  std::string bytes;
  DWORD error = ERROR_SUCCESS;
  // Without create, the old text is read with read sharing only. A missing file starts from empty
  // text; any other read failure returns false before anything is written.
  if (!create && !ReadBytes(path, &bytes, FILE_SHARE_READ, &error) && error != ERROR_FILE_NOT_FOUND) return false;
  if (create) bytes.clear();
  return WriteWhole(path, bytes + text);
}

}  // namespace

// Returns the XOR of the file's little-endian 32-bit words. The word buffer carries bytes across
// the 4096-byte reads, so a word may span two blocks. Trailing 1–3 bytes form a last word padded
// with zero high bytes. Example: bytes 01 02 03 04 05 give 0x04030201 ^ 0x00000005 = 0x04030204. A
// file that cannot be opened gives 0 with size 0.
uint32_t ComputeFileChecksum(const std::string& path, uint32_t* size) {
  if (size) *size = 0;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  uint32_t sum = 0, total = 0;
  uint8_t word[4];
  size_t inWord = 0;
  std::vector<uint8_t> block(4096);
  DWORD got = 0;
  while (ReadFile(h, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      word[inWord++] = block[i];
      if (inWord == 4) {
        sum ^= word[0] | (word[1] << 8) | (word[2] << 16) | (uint32_t(word[3]) << 24);
        inWord = 0;
      }
    }
    total += got;
  }
  CloseReadHandle(h);
  if (inWord) {
    uint32_t last = 0;
    for (size_t i = 0; i < inWord; ++i) last |= uint32_t(word[i]) << (8 * i);
    sum ^= last;
  }
  if (size) *size = total;
  return sum;
}

// Formats the fixed file version as four dotted numbers. For example, MS 0x00050002 and LS
// 0x00010007 give 5.2.1.7. PATCHED is appended, or PRE-RELEASE when the file is not patched. An
// unreadable or all-zero version gives empty text, which leaves the history line's version column
// blank.
std::string GetFileVersionText(const std::string& path) {
  VS_FIXEDFILEINFO f{};
  if (!GetFileVersionNumbers(path, &f) || (f.dwFileVersionMS == 0 && f.dwFileVersionLS == 0)) return "";
  char buf[80];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", HIWORD(f.dwFileVersionMS), LOWORD(f.dwFileVersionMS),
                HIWORD(f.dwFileVersionLS), LOWORD(f.dwFileVersionLS));
  std::string text = buf;
  if (f.dwFileFlags & VS_FF_PATCHED) text += " PATCHED";
  else if (f.dwFileFlags & VS_FF_PRERELEASE) text += " PRE-RELEASE";
  return text;
}

namespace {

// The workstation's validation file claimed as the workstation's programs
// claim a change of it, for as long as the merge reads and rewrites it: a
// record another program removes or adds meanwhile is not undone.
class ValidationClaim {
 public:
  // The claim is requested with a wait of 60000 in the constructor. Callers must test held()
  // before reading the file, and a claim that was never obtained is not released.
  explicit ValidationClaim(const std::string& file)
      : name_(file), held_(win::locks::Claim(name_, "Setup", 60000, win::locks::ClaimKind::Change)) {}
  ~ValidationClaim() {
    if (held_) win::locks::Release(name_, win::locks::ClaimKind::Change);
  }
  ValidationClaim(const ValidationClaim&) = delete;
  ValidationClaim& operator=(const ValidationClaim&) = delete;
  bool held() const { return held_; }

 private:
  std::string name_;
  bool held_;
};

}  // namespace

// Returns the number of update records merged, or -2 when nothing was written. The update file is
// read before the claim is taken, retrying while it is busy and the user agrees. The workstation
// file is then read with no sharing under the claim. Once the validation file has been rewritten,
// a later history failure only sets the run's failed flag and the count is still returned.
int MergeValidationHistory(const std::string& workstationFile, const std::string& updateFile,
                           const std::string& description) {
  std::string uBytes;
  DWORD error = 0;
  while (!ReadBytes(updateFile, &uBytes, FILE_SHARE_READ, &error)) {
    if (error == ERROR_SHARING_VIOLATION && Message(updateFile, "File is busy. Retry?", MB_YESNO) == IDYES) continue;
    char text[400];
    std::snprintf(text, sizeof text, "Failed to open validation merge file %s (Error %u)\n", updateFile.c_str(), error);
    Message(text, "Validation File ERROR", MB_OK);
    return -2;
  }
  ValFile u, w;
  std::string wBytes;
  const ValidationClaim claim(workstationFile);
  if (!claim.held() || !Parse(uBytes, false, &u) || !ReadBytes(workstationFile, &wBytes, 0, nullptr) ||
      !Parse(wBytes, true, &w))
    return -2;
  const std::string folder = FolderOfFile(workstationFile);
  // The workstation's ini names the configuration file and the Directory that the history
  // sections' library is loaded from.
  const std::string ini = TheRun().workstationIni;
  char config[MAX_PATH] = {}, directory[MAX_PATH] = {};
  GetPrivateProfileStringA("Corvane Zeph Workstation", "ConfigFile", "", config, sizeof config, ini.c_str());
  GetPrivateProfileStringA("Corvane Zeph Workstation", "Directory", "C:\\ZEPH", directory, sizeof directory, ini.c_str());
  // Without the workstation's library nothing is merged, and that is said.
  if (!directory[0]) return -2;
  const std::string section = HistorySection(workstationFile);
  // A negative result means the library or its export is missing. Zero means the section does not
  // exist yet, so the first entry also lists the records as they stood before this merge.
  const int known = WsIsAppSection(directory, config, section);
  if (known < 0) return -2;
  std::string history;
  if (known == 0) history += FirstDump(w, folder);
  // The caller's description takes precedence; when it is empty, the update head's own text is
  // used instead.
  history += EntryStart() + "Installed: " + OneLine(description.empty() ? Description(u.head) : description) + "\n";
  int count = 0;
  for (const ValRecord& r : u.records) {
    history += MergeRecord(w, r, folder);
    ++count;
  }
  if (!WriteWhole(workstationFile, Serialise(w))) return -2;
  // The history goes through a file of its own: the ".hst" file beside the
  // validation file keeps what older workstations wrote there.
  char temp[MAX_PATH] = {};
  // The history is passed through a fresh temp file. A failure at this point comes after the
  // validation file was already rewritten, so it is reported and flagged rather than turned into
  // -2.
  if (!GetTempFileNameA(TheRun().tempFolder.empty() ? "C:\\TEMP" : TheRun().tempFolder.c_str(), "hst", 0, temp) ||
      !AppendText(temp, history, true)) {
    Message("Error Merging Validation History", "Setup", MB_OK | MB_ICONERROR);
    TheRun().failed = 1;
    return count;
  }
  const int appended = WsAppendFileToSection(directory, config, temp, section);
  // The temp file is deleted whether or not the append succeeded.
  DeleteFileA(temp);
  // -1 means no library and -2 means no export, and both get the same message; 0 means the append
  // itself failed.
  if (appended == -2 || appended == -1) {
    Message("Can't find AppendFileToSection()", "Setup", MB_OK | MB_ICONERROR);
    TheRun().failed = 1;
  } else if (appended == 0) {
    Message("Error Merging Validation History", "Setup", MB_OK | MB_ICONERROR);
    TheRun().failed = 1;
  }
  return count;
}

// Performs the same merge, but the history goes to the .hst file and every failure returns -2. A
// missing or unparsable update file still writes an entry, with no records and a count of 0.
int MergeValidationStreams(const std::string& workstationFile, const std::string& updateFile,
                           const std::string& description) {
  std::string uBytes, wBytes;
  ValFile u, w;
  const bool haveUpdate = ReadBytes(updateFile, &uBytes, FILE_SHARE_READ, nullptr) && Parse(uBytes, false, &u);
  std::string hst = workstationFile;
  const size_t dot = hst.find_last_of('.');
  // Only a dot after the last backslash is taken as an extension. For example, c:\a.b\valid gives
  // c:\a.b\valid.hst, not c:\a.hst.
  if (dot != std::string::npos && dot > hst.find_last_of('\\')) hst.resize(dot);
  hst += ".hst";
  std::string unwritten;
  int count = 0;
  {
    const ValidationClaim claim(workstationFile);
    if (!claim.held() || !ReadBytes(workstationFile, &wBytes, 0, nullptr) || !Parse(wBytes, true, &w)) return -2;
    const std::string folder = FolderOfFile(workstationFile);
    std::string history;
    // A missing history file means this is the first entry, so it opens with the records as they
    // stood.
    if (!FileExistsPlain(hst)) history += FirstDump(w, folder);
    const std::string described =
        description.empty() ? (haveUpdate ? Description(u.head) : std::string()) : description;
    history += EntryStart() + "Installed: " + OneLine(described) + "\n";
    // The conditional yields a prvalue vector (a copy of the records or an empty list), which
    // lives for the whole loop.
    for (const ValRecord& r : haveUpdate ? u.records : std::vector<ValRecord>{}) {
      history += MergeRecord(w, r, folder);
      ++count;
    }
    if (!WriteWhole(workstationFile, Serialise(w))) return -2;
    // The history is the record of what was installed when: the data
    // whose entry cannot be written goes back as it was, and the update
    // fails, as one whose data cannot be written.
    if (!AppendText(hst, history, false)) {
      // The error text is captured before WriteWhole runs, since WriteWhole can change the last
      // error.
      unwritten = SystemErrorText(GetLastError());
      if (!WriteWhole(workstationFile, wBytes)) unwritten += "; " + workstationFile + " could not be put back";
    }
  }
  // Said once the claim is let go: nobody waits on the file for the user.
  if (!unwritten.empty()) {
    Message("Can't write the validation history " + hst + ": " + unwritten, "Setup", MB_OK | MB_ICONERROR);
    return -2;
  }
  return count;
}

}  // namespace setup
