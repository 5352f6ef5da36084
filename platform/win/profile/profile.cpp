// The private-profile calls over ini text files.
#include "win_profile.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ini_file.h"
#include "win_file_door.h"
#include "win_hand_edited.h"
#include "win_kernel.h"
#include "win_paths.h"

using win::ini::FolderWriteLock;
using win::ini::IniFile;

namespace {

constexpr const char* kWinIni = "win.ini";

// Bare names live in the settings folder; anything with a folder or drive
// goes through the path mapping.
bool IniHostPath(LPCSTR file, std::string* out) {
  if (!file || !*file) return false;
  std::string name = file;
  if (name.find_first_of("\\/:") == std::string::npos)
    name = win::paths::SettingsFolder() + "\\" + name;
  *out = win::paths::ToHost(name);
  return true;
}

DWORD CopyText(std::string v, LPSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  size_t nul = v.find('\0');
  if (nul != std::string::npos) v.resize(nul);
  size_t n = v.size() < size - 1 ? v.size() : size - 1;
  std::memcpy(buf, v.data(), n);
  buf[n] = '\0';
  return static_cast<DWORD>(n);
}

// NUL-separated names ending with an extra NUL; when they do not fit, the
// last one is cut and two NULs end the buffer (result size - 2).
DWORD CopyList(const std::vector<std::string>& items, LPSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::string all;
  for (const auto& it : items) {
    all += it;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    if (all.empty() && size >= 2) buf[1] = '\0';
    return static_cast<DWORD>(all.size());
  }
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  std::memcpy(buf, all.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

std::string StripQuotes(const std::string& v) { return std::string(win::edited::Unquoted(v)); }

// Integer text as the original read it: blanks, a sign, decimal digits or
// "0x" and hexadecimal digits, up to the first other character.
UINT ParseProfileInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  uint32_t v = 0;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    for (i += 2; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
      v = v * 16u + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
  } else {
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(s[i] - '0');
  }
  return neg ? 0u - v : v;
}

DWORD LoadError(const IniFile& ini) {
  switch (ini.LoadFailure()) {
    case IniFile::Failure::Unreadable: return ERROR_ACCESS_DENIED;
    case IniFile::Failure::NotText: return ERROR_INVALID_DATA;
    default: return ERROR_FILE_NOT_FOUND;
  }
}

// Reads one file, or reports why not.
bool LoadForRead(LPCSTR file, IniFile* ini) {
  std::string path;
  if (!IniHostPath(file, &path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!ini->Load(path)) {
    // A file that is there but cannot be read is not a missing one: its
    // readers must not take it for one and write defaults over it.
    SetLastError(LoadError(*ini));
    return false;
  }
  return true;
}

DWORD PathError(int err) { return err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED; }

// Read, change and replace one file under the folder's write claim. The
// name is matched without its case under the claim too: two writers making
// "a.ini" and "A.INI" at once would each find nothing before it, and each
// keep a file of its own from then on. The look before the claim finds the
// folder to claim; a file it found is read at once (writers replace a file
// under its own name), one it did not is looked for again.
template <typename Edit>
BOOL EditFile(LPCSTR file, bool makeFolder, Edit edit) {
  std::string path;
  if (!IniHostPath(file, &path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<FolderWriteLock> lock;
  IniFile ini;
  bool existed = false;
  for (int tries = 0;; ++tries) {
    lock.reset();
    lock.emplace(path, makeFolder);
    if (!lock->held()) {
      const int err = errno;
      // A folder that is not there holds no file: a delete from it has
      // nothing to change, as before the claim was required.
      if (err == ENOENT && !makeFolder && !edit(ini, false)) return TRUE;
      SetLastError(PathError(err));
      return FALSE;
    }
    existed = ini.Load(path);
    if (existed) break;
    std::string again;
    IniHostPath(file, &again);
    if (again == path) break;
    const bool sameFolder = win::ini::FolderOf(again) == win::ini::FolderOf(path);
    path = std::move(again);
    if (sameFolder) {
      existed = ini.Load(path);
      break;
    }
    // The folder itself has turned up under another spelling since: that
    // is the one to claim.
    if (tries == 3) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  if (!existed && ini.LoadFailure() == IniFile::Failure::NotText) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // A file there that could not be read is refused; no file there (a link
  // out of the root, a FIFO: what the door finds none at) is replaced.
  const win::door::Kind there = existed ? win::door::Kind::File : win::door::Reach(path).kind;
  if (!existed && (ini.LoadFailure() == IniFile::Failure::Unreadable || there == win::door::Kind::File ||
                   there == win::door::Kind::Folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::string before = existed ? ini.Text() : std::string();
  if (!edit(ini, existed)) return TRUE;  // nothing to change
  // Writing the same value again leaves the file alone: no rewrite, no sync.
  const std::string after = ini.Text();
  if (existed && after == before) return TRUE;
  if (!ini.SaveText(path, after)) return FALSE;  // the last error says why
  return TRUE;
}

// A line break inside a name or value would split it into lines of its
// own and change the file's meaning.
bool BreaksLines(LPCSTR s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// A key the reader would take for another one (an '=' in it) or for a
// comment or a header: written, it could never be read back.
bool MisreadKey(LPCSTR key) {
  if (!key) return false;
  const std::string_view k = win::ini::Trim(key);
  return k.find('=') != std::string_view::npos || (!k.empty() && (k.front() == ';' || k.front() == '['));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

namespace win::ini {

bool LoadProfile(const char* file, IniFile* ini) { return LoadForRead(file, ini); }

bool EditProfile(const char* file, const std::function<bool(IniFile&, bool)>& edit, bool makeFolder) {
  return EditFile(file, makeFolder, edit) != FALSE;
}

bool ProfileValue(const IniFile& ini, std::string_view section, std::string_view key, std::string* value) {
  if (!ini.Get(section, key, value)) return false;
  *value = StripQuotes(*value);
  const size_t nul = value->find('\0');
  if (nul != std::string::npos) value->resize(nul);
  return true;
}

}  // namespace win::ini

namespace win::edited {

bool ProfileSectionLines(const char* file, std::string_view section, std::vector<std::string>* lines, bool* present,
                         std::string* why) {
  lines->clear();
  *present = false;
  IniFile ini;
  if (!LoadForRead(file, &ini)) {
    if (ini.LoadFailure() == IniFile::Failure::NoFile) return true;
    if (why) *why = ini.LoadFailure() == IniFile::Failure::NotText ? ini.LoadWhy() : "it could not be read";
    return false;
  }
  *present = ini.HasSection(section);
  *lines = ini.SectionLines(section);
  return true;
}

bool EditProfileKeys(const char* file, const std::vector<KeyEdit>& edits) {
  try {
    for (const KeyEdit& e : edits) {
      if (BreaksLines(e.section.c_str()) || BreaksLines(e.key.c_str()) || BreaksLines(e.value.c_str()) ||
          MisreadKey(e.key.c_str()) || e.key.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
    }
    return EditFile(file, false, [&](IniFile& ini, bool existed) {
      bool any = false;
      for (const KeyEdit& e : edits) {
        if (e.remove) {
          if (existed) ini.DeleteKey(e.section, e.key);
        } else {
          ini.Set(e.section, e.key, e.value);
          any = true;
        }
      }
      return existed || any;
    }) != FALSE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

bool ReplaceProfileSection(const char* file, std::string_view section, const std::vector<std::string>& lines) {
  try {
    const std::string name(section);
    if (name.empty() || BreaksLines(name.c_str())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    for (const std::string& l : lines) {
      if (BreaksLines(l.c_str())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
    }
    return EditFile(file, false, [&](IniFile& ini, bool) {
             ini.ReplaceSection(name, lines);
             return true;
           }) != FALSE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

bool ProfileReadable(const char* file, std::string* why) {
  IniFile ini;
  if (LoadForRead(file, &ini) || ini.LoadFailure() == IniFile::Failure::NoFile) return true;
  if (why) *why = ini.LoadFailure() == IniFile::Failure::NotText ? ini.LoadWhy() : "it could not be read";
  return false;
}

}  // namespace win::edited

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  try {
    if (!lpReturnedString || nSize == 0) return 0;
    IniFile ini;
    LoadForRead(lpFileName, &ini);  // a missing file reads as empty
    if (!lpAppName) return CopyList(ini.SectionNames(), lpReturnedString, nSize);
    if (!lpKeyName) return CopyList(ini.KeyNames(lpAppName), lpReturnedString, nSize);
    std::string value;
    if (ini.Get(lpAppName, lpKeyName, &value)) return CopyText(StripQuotes(value), lpReturnedString, nSize);
    std::string def = lpDefault ? lpDefault : "";
    while (!def.empty() && def.back() == ' ') def.pop_back();
    return CopyText(def, lpReturnedString, nSize);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    if (lpReturnedString && nSize) lpReturnedString[0] = '\0';
    return 0;
  }
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  try {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    IniFile ini;
    std::string value;
    if (!LoadForRead(lpFileName, &ini) || !ini.Get(lpAppName, lpKeyName, &value)) return static_cast<UINT>(nDefault);
    value = StripQuotes(value);
    if (value.empty()) return static_cast<UINT>(nDefault);
    return ParseProfileInt(value);
  } catch (...) {
    return static_cast<UINT>(nDefault);
  }
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  try {
    if (!lpAppName) {
      if (!lpKeyName && !lpString) return TRUE;  // "flush": nothing is cached
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (BreaksLines(lpAppName) || BreaksLines(lpKeyName) || BreaksLines(lpString) || MisreadKey(lpKeyName)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return EditFile(lpFileName, false, [&](IniFile& ini, bool existed) {
      if (!lpKeyName) {
        if (!existed || !ini.HasSection(lpAppName)) return false;
        ini.DeleteSection(lpAppName);
      } else if (!lpString) {
        if (!existed) return false;
        ini.DeleteKey(lpAppName, lpKeyName);
      } else {
        ini.Set(lpAppName, lpKeyName, lpString);
      }
      return true;
    });
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  try {
    if (!lpReturnedString || nSize == 0) return 0;
    if (!lpAppName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return CopyList({}, lpReturnedString, nSize);
    }
    IniFile ini;
    LoadForRead(lpFileName, &ini);
    return CopyList(ini.SectionEntries(lpAppName), lpReturnedString, nSize);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
  try {
    if (!lpAppName || BreaksLines(lpAppName)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::vector<std::string> body;
    if (lpString) {
      for (const char* p = lpString; *p; p += std::strlen(p) + 1) {
        if (BreaksLines(p)) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        body.emplace_back(p);
      }
    }
    return EditFile(lpFileName, false, [&](IniFile& ini, bool existed) {
      if (!lpString) {
        if (!existed || !ini.HasSection(lpAppName)) return false;
        ini.DeleteSection(lpAppName);
      } else {
        ini.ReplaceSection(lpAppName, body);
      }
      return true;
    });
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

BOOL GetPrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, LPVOID lpStruct, UINT uSizeStruct,
                              LPCSTR szFile) {
  try {
    if (!lpszSection || !lpszKey || !lpStruct) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    IniFile ini;
    std::string text;
    // The last error tells the three failures apart: the file could not be
    // read (access denied), it holds no such value (file not found), or
    // the value is damaged (invalid data).
    if (!LoadForRead(szFile, &ini)) return FALSE;
    if (!ini.Get(lpszSection, lpszKey, &text)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    if (text.size() != 2 * static_cast<size_t>(uSizeStruct) + 2) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    std::vector<unsigned char> bytes(uSizeStruct + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
      int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
      if (hi < 0 || lo < 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    unsigned sum = 0;
    for (UINT i = 0; i < uSizeStruct; ++i) sum += bytes[i];
    if ((sum & 0xFFu) != bytes[uSizeStruct]) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    if (uSizeStruct) std::memcpy(lpStruct, bytes.data(), uSizeStruct);
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WritePrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, LPCVOID lpStruct, UINT uSizeStruct,
                                LPCSTR szFile) {
  try {
    if (!lpszSection || !lpszKey) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!lpStruct) return WritePrivateProfileStringA(lpszSection, lpszKey, nullptr, szFile);
    static const char kHex[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(lpStruct);
    std::string text;
    text.reserve(2 * static_cast<size_t>(uSizeStruct) + 2);
    unsigned sum = 0;
    for (UINT i = 0; i < uSizeStruct; ++i) {
      text += kHex[p[i] >> 4];
      text += kHex[p[i] & 15];
      sum += p[i];
    }
    text += kHex[(sum >> 4) & 15];
    text += kHex[sum & 15];
    return WritePrivateProfileStringA(lpszSection, lpszKey, text.c_str(), szFile);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                        DWORD nSize) {
  return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, kWinIni);
}
UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, kWinIni);
}
BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
  return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, kWinIni);
}
DWORD GetProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileSectionA(lpAppName, lpReturnedString, nSize, kWinIni);
}

DWORD GetPrivateProfileString(LPCSTR a, LPCSTR k, LPCSTR d, LPSTR r, DWORD n, LPCSTR f) {
  return GetPrivateProfileStringA(a, k, d, r, n, f);
}
UINT GetPrivateProfileInt(LPCSTR a, LPCSTR k, INT d, LPCSTR f) { return GetPrivateProfileIntA(a, k, d, f); }
BOOL WritePrivateProfileString(LPCSTR a, LPCSTR k, LPCSTR s, LPCSTR f) {
  return WritePrivateProfileStringA(a, k, s, f);
}
DWORD GetPrivateProfileSection(LPCSTR a, LPSTR r, DWORD n, LPCSTR f) { return GetPrivateProfileSectionA(a, r, n, f); }
BOOL WritePrivateProfileSection(LPCSTR a, LPCSTR s, LPCSTR f) { return WritePrivateProfileSectionA(a, s, f); }
DWORD GetPrivateProfileSectionNames(LPSTR r, DWORD n, LPCSTR f) { return GetPrivateProfileSectionNamesA(r, n, f); }
BOOL GetPrivateProfileStruct(LPCSTR s, LPCSTR k, LPVOID p, UINT n, LPCSTR f) {
  return GetPrivateProfileStructA(s, k, p, n, f);
}
BOOL WritePrivateProfileStruct(LPCSTR s, LPCSTR k, LPCVOID p, UINT n, LPCSTR f) {
  return WritePrivateProfileStructA(s, k, p, n, f);
}
DWORD GetProfileString(LPCSTR a, LPCSTR k, LPCSTR d, LPSTR r, DWORD n) { return GetProfileStringA(a, k, d, r, n); }
UINT GetProfileInt(LPCSTR a, LPCSTR k, INT d) { return GetProfileIntA(a, k, d); }
BOOL WriteProfileString(LPCSTR a, LPCSTR k, LPCSTR s) { return WriteProfileStringA(a, k, s); }
DWORD GetProfileSection(LPCSTR a, LPSTR r, DWORD n) { return GetProfileSectionA(a, r, n); }
