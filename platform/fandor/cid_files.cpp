// Replicate (CID) files of spectrum lists.
#include "fandor/cid_files.h"

#include <algorithm>
#include <cstring>

#include "win/win_hand_edited.h"
#include "win/win_host_text.h"
#include "win/win_kernel.h"

std::string CAccessCIDFile::PathFor(const char* listPath) {
  std::string path = listPath ? listPath : "";
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".CID";
}

namespace {

// The text before an entry ends in a blank line (or is the start of the
// file, a byte-order mark at most): up to three bytes of it, from the
// file's start when fromStart.
bool StartsAnEntry(std::string before, bool fromStart) {
  if (fromStart && before.size() == win::edited::MarkLength(before)) return true;
  auto dropEnd = [&before] {
    if (before.size() >= 2 && before.compare(before.size() - 2, 2, "\r\n") == 0) before.resize(before.size() - 2);
    else if (!before.empty() && (before.back() == '\n' || before.back() == '\r')) before.pop_back();
    else return false;
    return true;
  };
  if (!dropEnd()) return false;
  return (before.empty() && fromStart) || (!before.empty() && (before.back() == '\n' || before.back() == '\r'));
}

}  // namespace

BOOL CAccessCIDFile::SetEntry(const char* listPath, const uint32_t reference[2]) {
  strings_.clear();
  if (!listPath || !*listPath || !reference) return FALSE;
  const uint32_t offset = reference[0], length = reference[1];
  if (length == 0 || length > CID_MOST_ENTRY_BYTES) return FALSE;
  HANDLE h = CreateFileA(PathFor(listPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!h || h == INVALID_HANDLE_VALUE) return FALSE;
  LARGE_INTEGER size{};
  // Up to three bytes before the entry as well: an entry starts the file
  // or follows a blank line.
  const uint32_t from = offset >= 3 ? offset - 3 : 0;
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && offset <= uint64_t(size.QuadPart) &&
            length <= uint64_t(size.QuadPart) - offset;
  std::string bytes, head;
  if (ok) {
    // The stored length is the entry as written; a hand-corrected entry
    // may be longer. Read on to where an entry may end at most (and a
    // byte past that, to tell an entry ended there from a longer one).
    const uint64_t rest = uint64_t(size.QuadPart) - offset;
    const uint64_t want = std::min<uint64_t>(rest, uint64_t(CID_MOST_ENTRY_BYTES) + 1);
    bytes.resize(size_t(want) + (offset - from));
    OVERLAPPED at{};
    at.Offset = from;
    DWORD got = 0;
    ok = ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, &at) && got == bytes.size();
    if (ok && from > 0) {
      // A file of UTF-16 text holds no entry at a byte offset; one of UTF-8
      // says so by its mark.
      head.resize(size_t(std::min<uint64_t>(3, uint64_t(size.QuadPart))));
      OVERLAPPED zero{};
      ok = ReadFile(h, head.data(), DWORD(head.size()), &got, &zero) && got == head.size();
    } else {
      head = bytes.substr(0, 3);
    }
  }
  CloseReadHandle(h);
  if (!ok || win::edited::IsUtf16(head)) return FALSE;
  std::string before = bytes.substr(0, offset - from);
  bytes.erase(0, offset - from);
  if (offset > 0 && !StartsAnEntry(before, from == 0)) return FALSE;
  // The entry runs to its first blank line (a NUL ends it too): taken by
  // its stored length only where it ends there, else read on to its end,
  // so that no line is cut into another name. One that does not end within
  // the most an entry holds gives nothing.
  size_t at = 0;
  bool ended = false;
  std::vector<std::string> strings;
  const bool capped = bytes.size() > CID_MOST_ENTRY_BYTES;  // the file goes on past what was read
  while (at < bytes.size() && strings.size() < CID_MOST_STRINGS) {
    size_t end = 0;
    const size_t next = win::edited::NextLine(bytes, at, &end);
    if (capped && next >= bytes.size()) break;  // a line running past the most an entry holds
    std::string line = bytes.substr(at, end - at);
    at = next;
    const size_t nul = line.find('\0');
    const bool stop = nul != std::string::npos;
    if (stop) line.resize(nul);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    line.erase(0, lead);
    if (line.empty()) {
      ended = true;
      break;
    }
    strings.push_back(std::move(line));
    if (stop) {
      ended = true;
      break;
    }
  }
  if (at >= bytes.size() && !capped) ended = true;  // the end of the file
  if (strings.size() >= CID_MOST_STRINGS) ended = true;  // as many as an entry keeps
  if (!ended || strings.empty()) return FALSE;
  // The strings in the code page: read from UTF-8 in a file with its mark,
  // or where the entry's bytes beyond ASCII are all UTF-8 sequences.
  const bool utf8 = win::edited::MarkLength(head) > 0 || win::edited::IsUtf8Text(std::string_view(bytes).substr(0, at));
  for (std::string& line : strings) {
    if (utf8) line = win::paths::WorkstationText(line);
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    if (line.size() >= CID_STRING_SIZE) line.resize(CID_STRING_SIZE - 1);
  }
  strings_ = std::move(strings);
  return TRUE;
}

BOOL CAccessCIDFile::ReturnCIDEntryRepString(int32_t index, char* buffer) const {
  if (!buffer) return FALSE;
  buffer[0] = 0;
  if (index < 0 || static_cast<size_t>(index) >= strings_.size()) return FALSE;
  const std::string& s = strings_[static_cast<size_t>(index)];
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return TRUE;
}
