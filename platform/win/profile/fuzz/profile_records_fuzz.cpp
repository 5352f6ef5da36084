// libFuzzer target over settings files as a user may have saved them: the
// input is an ini file's bytes, in any form. The hand-edited text reader
// either reads them (and writes them back byte for byte) or refuses them
// with a reason, and a refused file is never written over. Every value is
// read as a whole record of the size its text implies (and of the sizes
// around it): a refused record leaves the caller's bytes untouched, nothing
// is written past the record, and an accepted record written again stores
// the same text and reads back the same bytes. Last, a key written to the
// file reads back and the file keeps its form and every line it had.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/fuzz_support.h"
#include "win/win_hand_edited.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"

namespace {

const char kIn[] = "C:\\FUZZ\\in.ini";
const char kOut[] = "C:\\FUZZ\\out.ini";

// NUL-separated names, as the profile calls return them.
std::vector<std::string> Split(const std::vector<char>& buf, DWORD n) {
  std::vector<std::string> out;
  for (DWORD i = 0; i < n && buf[i];) {
    std::string s(&buf[i]);
    i += static_cast<DWORD>(s.size()) + 1;
    out.push_back(std::move(s));
  }
  return out;
}

void TryRecord(const std::string& section, const std::string& key, const std::string& text, UINT size) {
  constexpr uint8_t kFill = 0xAB;
  std::vector<uint8_t> buf(size + 16, kFill);
  const BOOL ok = GetPrivateProfileStructA(section.c_str(), key.c_str(), buf.data(), size, kIn);
  for (size_t i = size; i < buf.size(); ++i) fuzz::Check(buf[i] == kFill, "written past the record");
  if (!ok) {
    for (UINT i = 0; i < size; ++i) fuzz::Check(buf[i] == kFill, "a refused record was changed");
    return;
  }
  fuzz::Check(WritePrivateProfileStructA(section.c_str(), key.c_str(), buf.data(), size, kOut) != 0,
              "an accepted record cannot be written");
  char stored[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "", stored, sizeof stored, kOut);
  fuzz::Check(strcasecmp(stored, text.c_str()) == 0, "an accepted record re-encodes to other text");
  std::vector<uint8_t> again(size + 1, 0);
  fuzz::Check(GetPrivateProfileStructA(section.c_str(), key.c_str(), again.data(), size, kOut) != 0 &&
                  std::memcmp(again.data(), buf.data(), size) == 0,
              "a written record reads back other bytes");
}

}  // namespace

// The reader's own promise: what it reads it writes back as it was; what
// it refuses, it says why, and no write goes over it.
static bool ReadAsWritten(const uint8_t* data, size_t size, win::edited::Text* text) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  if (win::edited::Decode(bytes, text, &why)) {
    fuzz::Check(win::edited::Encode(*text) == bytes, "a file read is not written back byte for byte");
    return true;
  }
  fuzz::Check(!why.empty(), "a file refused without a reason");
  fuzz::Check(text->lines.empty(), "a refused file read as some lines");
  fuzz::Check(!WritePrivateProfileStringA("Fuzz", "Key", "1", kIn), "a refused file was written over");
  fuzz::Check(GetLastError() == ERROR_INVALID_DATA, "a refused file's write fails for another reason");
  fuzz::Check(fuzz::ReadBytes(win::paths::ToHost(kIn)) == bytes, "a refused file was changed");
  return false;
}

// A key written where the file has none: it reads back, and every line the
// file had is still there, in its form.
static void KeyWrittenInPlace(const win::edited::Text& before) {
  for (const auto& l : before.lines) {
    std::string lower = l.text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("fuzznew") != std::string::npos) return;  // the name is the input's own
  }
  if (!WritePrivateProfileStringA("FuzzNew", "Key", "written", kIn)) return;  // a name the reader takes otherwise
  char value[16] = {};
  GetPrivateProfileStringA("FuzzNew", "Key", "", value, sizeof value, kIn);
  fuzz::Check(std::strcmp(value, "written") == 0, "a key written does not read back");
  win::edited::Text after;
  std::string why;
  fuzz::Check(win::edited::Decode(fuzz::ReadBytes(win::paths::ToHost(kIn)), &after, &why), "a write left no text");
  fuzz::Check(after.form == before.form, "a write changed the file's form");
  fuzz::Check(after.lines.size() >= before.lines.size(), "a write lost lines");
  for (size_t i = 0; i < before.lines.size() && i < after.lines.size(); ++i)
    fuzz::Check(after.lines[i].text == before.lines[i].text, "a write changed a line it did not write");
}

static void Records();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseOwnRoot();
  fuzz::WriteBytes(win::paths::ToHost(kIn), data, size);
  fuzz::WriteBytes(win::paths::ToHost(kOut), nullptr, 0);
  win::edited::Text text;
  if (!ReadAsWritten(data, size, &text)) return 0;
  Records();
  KeyWrittenInPlace(text);
  return 0;
}

// Every value read as whole records.
static void Records() {
  std::vector<char> names(16384);
  const DWORD n = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), kIn);
  fuzz::Check(n < names.size(), "section names past the buffer");
  int tried = 0;
  // Names holding a line break are refused by every writer.
  auto writable = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
  for (const std::string& section : Split(names, n)) {
    if (!writable(section)) continue;
    std::vector<char> lines(16384);
    const DWORD m = GetPrivateProfileSectionA(section.c_str(), lines.data(), static_cast<DWORD>(lines.size()), kIn);
    for (const std::string& line : Split(lines, m)) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      const std::string key = line.substr(0, eq);
      if (!writable(key)) continue;
      char value[4096] = {};
      GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, kIn);
      const size_t len = std::strlen(value);
      const UINT implied = len >= 2 ? static_cast<UINT>(len / 2 - 1) : 0;
      for (UINT s : {implied, implied + 1, implied ? implied - 1 : 0u, 1u, 4u}) {
        if (s == 0 || s > 1024) continue;
        TryRecord(section, key, value, s);
      }
      if (++tried > 40) return;
    }
  }
}

// Seeds: settings files with records as the workstation writes them.
extern "C" int KeltFuzzSeeds(const char* folder) {
  fuzz::UseOwnRoot();
  const std::string file = "C:\\FUZZ\\seed.ini";
  struct Rec {
    double a;
    int32_t b;
    char name[12];
  } rec{3.25, -7, "Area"};
  WritePrivateProfileStructA("Integration", "Params", &rec, sizeof rec, file.c_str());
  const uint8_t flags[3] = {1, 0, 255};
  WritePrivateProfileStructA("Integration", "Flags", flags, sizeof flags, file.c_str());
  WritePrivateProfileStringA("Display", "Colour", "12", file.c_str());
  WritePrivateProfileStringA("Display", "Title", "Total ion", file.c_str());
  const std::string text = fuzz::ReadBytes(win::paths::ToHost(file));
  fuzz::WriteBytes(std::string(folder) + "/records.ini", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // The same settings as an editor saves them: UTF-16 both ways round, a
  // UTF-8 mark, lone CRs and an unended last line.
  auto save = [&](const std::string& name, const std::string& bytes) {
    fuzz::WriteBytes(std::string(folder) + "/" + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  std::string le = "\xFF\xFE", be = "\xFE\xFF", cr;
  for (char c : text) {
    le += c;
    le += '\0';
    be += '\0';
    be += c;
    cr += c == '\n' ? '\r' : c == '\r' ? '\0' : c;
  }
  cr.erase(std::remove(cr.begin(), cr.end(), '\0'), cr.end());
  save("records-utf16le.ini", le);
  save("records-utf16be.ini", be);
  save("records-utf8-mark.ini", "\xEF\xBB\xBF" + text);
  save("records-cr.ini", cr);
  save("records-unended.ini", text.substr(0, text.size() - 2));
  return 0;
}
