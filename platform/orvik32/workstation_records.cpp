// The workstation's version, service-pack level, hot fixes and system
// strings, and text appended to configuration sections.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvik32.h"
#include "orvik32_batches.h"
#include "section_store.h"
#include "win/win_kernel.h"
#include "win/win_profile.h"
#include "win/win_registry.h"

namespace {

const char kWorkstation[] = "Corvane Zeph Workstation";
const char kHotFixes[] = "HotFixes";
const char kRegBase[] = "Software\\Corvane, Inc.\\Zeph Workstation";

// A missing key gives the empty string, the same as an empty value. A value longer than the 1023
// bytes the buffer holds comes back cut short.
std::string IniValue(const char* section, const char* key) {
  char buf[1024] = {};
  GetPrivateProfileStringA(section, key, "", buf, sizeof buf, GetWorkstationIniPath());
  return buf;
}

// Copies at most size - 1 bytes and always terminates: with size 5, "Version 3.1" leaves "Vers". A
// null buffer or a size of 0 writes nothing.
void CopyOut(const std::string& text, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace

// The key is opened only to prove it exists under HKEY_LOCAL_MACHINE, then closed at once. The
// caller gets its path, not a handle, and an empty buffer on failure.
BOOL GetWSSoftwareRegKey(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return FALSE;
  buffer[0] = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRegBase, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(key);
  CopyOut(kRegBase, buffer, static_cast<size_t>(size));
  return TRUE;
}

const char* GetZephIni() { return GetWorkstationIniPath(); }

// The caller's buffer is taken to hold 64 bytes. A stored "3.1" gives "Version 3.1" and TRUE,
// while a missing or empty value leaves the buffer empty and answers FALSE.
BOOL GetWorkStationVersion(char* buffer) {
  if (!buffer) return FALSE;
  const std::string v = IniValue(kWorkstation, "Version");
  CopyOut(v.empty() ? std::string() : "Version " + v, buffer, 64);
  return v.empty() ? FALSE : TRUE;
}

// The buffer is taken to hold 256 bytes. With a non-null buffer this answers TRUE even when the
// ini has no such string, which leaves it empty; item 4 reads key "String4".
BOOL GetWSSysString(int32_t item, char* buffer) {
  if (!buffer) return FALSE;
  CopyOut(IniValue("System Strings", ("String" + std::to_string(item)).c_str()), buffer, 256);
  return TRUE;
}

// The level is both stored through level, when that is not null, and returned. A missing value
// reads as 0.
int32_t GetWSServicePackLevel(int32_t* level) {
  const int32_t v = static_cast<int32_t>(
      GetPrivateProfileIntA(kWorkstation, "ServicePackLevel", 0, GetWorkstationIniPath()));
  if (level) *level = v;
  return v;
}

// Negative levels are refused and nothing is written; any other level is stored as decimal text.
BOOL SetWSServicePackLevel(int32_t level) {
  if (level < 0) return FALSE;
  return WritePrivateProfileStringA(kWorkstation, "ServicePackLevel", std::to_string(level).c_str(),
                                    GetWorkstationIniPath());
}

// Text with a line break would split the ini line it is stored on, so it is refused, as is any
// number below 1. The stored value is "<seconds>,<text>" under key "HotFix<number>".
BOOL AddHotFix(int32_t number, const char* text) {
  if (number <= 0 || !text || std::strpbrk(text, "\r\n")) return FALSE;
  // The time's 32 bits in the record's signed form, as every build wrote
  // them; readers take them as unsigned seconds.
  const std::string value = std::to_string(static_cast<int32_t>(GetCurrentDateTime())) + "," + text;
  return WritePrivateProfileStringA(kHotFixes, ("HotFix" + std::to_string(number)).c_str(), value.c_str(),
                                    GetWorkstationIniPath());
}

// Any non-empty value counts as installed; numbers below 1 never do.
BOOL IsHotFixInstalled(int32_t number) {
  return number > 0 && !IniValue(kHotFixes, ("HotFix" + std::to_string(number)).c_str()).empty();
}

// Deleting a hot fix that is not installed answers FALSE. Writing a null value removes the key
// from the section.
BOOL DeleteHotFix(int32_t number) {
  if (!IsHotFixInstalled(number)) return FALSE;
  return WritePrivateProfileStringA(kHotFixes, ("HotFix" + std::to_string(number)).c_str(), nullptr,
                                    GetWorkstationIniPath());
}

// Answers the smallest hot-fix number above previous, so starting at 0 and passing each answer
// back walks them in rising order until 0. With keys HotFix7, HotFix3 and HotFix12 and previous 3,
// the answer is 7.
int32_t EnumWSHotFixes(int32_t previous, int32_t* time, char* text, int32_t size) {
  // With a null key, GetPrivateProfileStringA fills the buffer with every key name of the section,
  // each terminated, with an empty name after the last. The list is bounded by 32768 bytes.
  std::vector<char> keys(32768, 0);
  const DWORD n = GetPrivateProfileStringA(kHotFixes, nullptr, "", keys.data(), static_cast<DWORD>(keys.size()),
                                           GetWorkstationIniPath());
  int32_t best = 0;
  // Each step moves past one name and its terminator, and stops at the returned length or at the
  // empty name.
  for (DWORD i = 0; i < n && keys[i];) {
    const std::string key(&keys[i]);
    i += static_cast<DWORD>(key.size()) + 1;
    // Only names that start with "HotFix", in any case, and have more after it are looked at; the
    // bare prefix is skipped.
    if (key.size() <= 6 || strncasecmp(key.c_str(), "HotFix", 6) != 0) continue;
    char* end = nullptr;
    const long v = std::strtol(key.c_str() + 6, &end, 10);
    // Trailing text, as in "HotFix3a", rejects the key. Numbers at or below previous are skipped,
    // and so are values past the int32 range where long is wider.
    if (*end || v <= previous || v > 0x7FFFFFFF) continue;
    if (best == 0 || v < best) best = static_cast<int32_t>(v);
  }
  if (best == 0) return 0;
  const std::string value = IniValue(kHotFixes, ("HotFix" + std::to_string(best)).c_str());
  const size_t comma = value.find(',');
  if (time) {
    // The 32 bits of the stored time, written signed or unsigned; anything
    // else is no time.
    const long long t = std::strtoll(value.c_str(), nullptr, 10);
    *time = t >= INT32_MIN && t <= int64_t(UINT32_MAX) ? static_cast<int32_t>(static_cast<uint32_t>(t)) : 0;
  }
  // The text is everything after the first comma; a value with no comma gives empty text, bounded
  // by size.
  if (text && size > 0) CopyOut(comma == std::string::npos ? std::string() : value.substr(comma + 1), text,
                                static_cast<size_t>(size));
  return best;
}

// A null file or name answers FALSE without asking the store.
BOOL IsAppSection(const char* configFile, const char* sectionName) {
  return configFile && sectionName && SectionExists(configFile, sectionName);
}

// The text file is read whole and closed before the config file is claimed, so the claim is never
// held during that read.
BOOL AppendFileToSection(const char* configFile, const char* textFile, const char* sectionName) {
  if (!configFile || !*configFile || !textFile || !sectionName) return FALSE;
  HANDLE h = CreateFileA(textFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  std::vector<char> bytes;
  // The file is refused when its size has a high word, cannot be had, or reaches 16 MiB.
  bool ok = !high && size != INVALID_FILE_SIZE && size < (16u << 20);
  if (ok) {
    bytes.resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(h, bytes.data(), size, &got, nullptr) && got == size);
  }
  CloseReadHandle(h);
  if (!ok) return FALSE;
  // The section is read at its open and stored whole at its close: both
  // under the file's claim, so that another program's append between them
  // is kept.
  orvik::FileChange change(configFile);
  if (!change.held()) return FALSE;
  // A config file that is not there yet is made first, with the arguments 0, 0, 0 as given.
  if (GetFileAttributesA(configFile) == INVALID_FILE_ATTRIBUTES &&
      !CreateSectionFileAtPath(configFile, 0, 0, 0))
    return FALSE;
  // An existing section is opened so its bytes stay; otherwise a new one is created.
  HSECTION s = SectionExists(configFile, sectionName) ? OpenSection(configFile, sectionName, nullptr)
                                                      : CreateSection(configFile, sectionName, nullptr);
  if (!s) return FALSE;
  // Origin 2 puts the write position at the section's end, so the text goes after what is there.
  // 0xFFFFFFFF marks a failed seek.
  const bool placed = SeekSection(s, 0, 2) != 0xFFFFFFFFu;
  const bool wrote = placed && (bytes.empty() ||
                                WriteSection(s, bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size());
  // The section is closed even when the seek or write failed. The change commits only when the
  // write and the close both succeeded.
  const BOOL closed = CloseSection(s);
  return wrote && closed && change.Commit() ? TRUE : FALSE;
}
