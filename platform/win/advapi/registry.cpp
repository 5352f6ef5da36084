// The registry over hive files: one ini text per root key, a section per
// key path. A key exists when its section holds the "<key>" mark; values
// are "<type>:<hex bytes>".
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ini_file.h"
#include "kernel_object.h"
#include "win_kernel.h"
#include "win_profile.h"
#include "win_registry.h"

namespace {

constexpr const char* kKeyMark = "<key>";
constexpr DWORD kMaxValueText = 1u << 20;
constexpr LSTATUS kInvalidData = 13;

struct KeyObject : win::KernelObject {
  int root = 0;
  std::string path;
};

int RootIndex(HKEY key) {
  const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(key);
  if (v >= 0x80000000u && v <= 0x80000005u && v != 0x80000004u) return static_cast<int>(v - 0x80000000u);
  return -1;
}

const char* RootName(int root) {
  static const char* const kNames[] = {"CLASSES_ROOT", "CURRENT_USER", "LOCAL_MACHINE", "USERS", "", "CURRENT_CONFIG"};
  return kNames[root];
}

std::string HivePath(int root) { return std::string("C:\\WINDOWS\\REGISTRY\\") + RootName(root) + ".HIV"; }

// Key paths: "\"-separated names, empty names dropped. False for names a
// hive section cannot hold.
bool Normalize(const std::string& in, std::string* out) {
  out->clear();
  std::string part;
  auto flush = [&] {
    if (part.empty()) return;
    if (!out->empty()) *out += '\\';
    *out += part;
    part.clear();
  };
  for (char c : in) {
    if (c == '\r' || c == '\n' || c == ']' || c == '[') return false;
    if (c == '\\') flush();
    else part += c;
  }
  flush();
  return out->size() < 512;
}

bool Resolve(HKEY key, LPCSTR subKey, int* root, std::string* path) {
  std::string base;
  const int r = RootIndex(key);
  if (r >= 0) {
    *root = r;
  } else {
    auto k = win::HandleTable::GetAs<KeyObject>(reinterpret_cast<HANDLE>(key));
    if (!k) return false;
    *root = k->root;
    base = k->path;
  }
  std::string joined = base;
  if (subKey && *subKey) joined += std::string("\\") + subKey;
  return Normalize(joined, path);
}

// Whether the hive holds the key (the root always).
bool KeyMarked(const win::ini::IniFile& hive, const std::string& path) {
  if (path.empty()) return true;
  std::string mark;
  return win::ini::ProfileValue(hive, path, kKeyMark, &mark) && mark == "1";
}

bool KeyExists(int root, const std::string& path) {
  if (path.empty()) return true;
  win::ini::IniFile hive;
  win::ini::LoadProfile(HivePath(root).c_str(), &hive);  // a missing hive reads as empty
  return KeyMarked(hive, path);
}

// Marks the key and every key above it that is not marked yet; false when
// the key was marked already (nothing to change).
bool MarkKey(win::ini::IniFile& hive, const std::string& path) {
  bool marked = false;
  size_t pos = 0;
  while (true) {
    const size_t slash = path.find('\\', pos);
    const std::string level = path.substr(0, slash);
    if (!KeyMarked(hive, level)) {
      hive.Set(level, kKeyMark, "1");
      marked = true;
    }
    if (slash == std::string::npos) return marked;
    pos = slash + 1;
  }
}

// Changes a hive under its folder's write claim, so that what the change
// looked at (a key's mark, a value) still holds when it is written: one
// reading of the hive for the look and the change. The folder is made
// before it is claimed: the first edits of a new workstation, started
// together, would otherwise each load an empty hive and the last to
// replace it would win.
bool EditHive(int root, const std::function<bool(win::ini::IniFile&)>& edit) {
  return win::ini::EditProfile(
      HivePath(root).c_str(), [&](win::ini::IniFile& hive, bool) { return edit(hive); }, true);
}

HKEY NewHandle(int root, const std::string& path) {
  auto k = std::make_shared<KeyObject>();
  k->root = root;
  k->path = path;
  return reinterpret_cast<HKEY>(win::HandleTable::Add(k));
}

bool ValueNameOk(LPCSTR name, std::string* out) {
  std::string n = name ? name : "";
  if (n.empty()) {
    out->assign(1, '@');
    return true;
  }
  if (n.find_first_of("=\r\n") != std::string::npos || n[0] == ';' || n[0] == '[' || n == "@" || n == kKeyMark)
    return false;
  *out = n;
  return true;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "<type>:<hex>" into its parts; false for anything else.
bool DecodeValue(const std::string& text, DWORD* type, std::vector<BYTE>* bytes) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 10) return false;
  uint64_t t = 0;
  for (size_t i = 0; i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    t = t * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (t > 0xFFFFFFFFu) return false;
  const size_t hexLen = text.size() - colon - 1;
  if (hexLen % 2) return false;
  bytes->clear();
  for (size_t i = colon + 1; i < text.size(); i += 2) {
    const int hi = Hex(text[i]), lo = Hex(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<BYTE>(hi * 16 + lo));
  }
  *type = static_cast<DWORD>(t);
  return true;
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                        LPDWORD disposition) {
  try {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    int root;
    std::string path;
    if (!Resolve(key, subKey, &root, &path)) return ERROR_INVALID_PARAMETER;
    bool existed = true;
    const auto mark = [&](win::ini::IniFile& hive) {
      existed = !MarkKey(hive, path);
      return !existed;
    };
    if (!path.empty() && !EditHive(root, mark)) return ERROR_ACCESS_DENIED;
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(root, path);
    return ERROR_SUCCESS;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  try {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    int root;
    std::string path;
    if (!Resolve(key, subKey, &root, &path)) return ERROR_INVALID_PARAMETER;
    if (!KeyExists(root, path)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(root, path);
    return ERROR_SUCCESS;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LSTATUS RegCloseKey(HKEY key) {
  if (RootIndex(key) >= 0) return ERROR_SUCCESS;
  auto k = win::HandleTable::GetAs<KeyObject>(reinterpret_cast<HANDLE>(key));
  if (!k) return ERROR_INVALID_HANDLE;
  win::HandleTable::Remove(reinterpret_cast<HANDLE>(key));
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  try {
    int root;
    std::string path, name;
    if (!Resolve(key, nullptr, &root, &path) || !ValueNameOk(valueName, &name)) return ERROR_INVALID_PARAMETER;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    if (size > kMaxValueText / 2) return ERROR_INVALID_PARAMETER;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = std::to_string(type) + ":";
    for (DWORD i = 0; i < size; ++i) {
      text += kDigits[data[i] >> 4];
      text += kDigits[data[i] & 15];
    }
    // The root key's values lie in a section of their own, marked with them.
    const std::string section = path.empty() ? std::string("\\") : path;
    bool found = true;
    const auto set = [&](win::ini::IniFile& hive) {
      if (path.empty()) MarkKey(hive, section);
      else if (!(found = KeyMarked(hive, path))) return false;
      hive.Set(section, name, text);
      return true;
    };
    if (!EditHive(root, set)) return ERROR_ACCESS_DENIED;
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  try {
    int root;
    std::string path, name;
    if (!Resolve(key, nullptr, &root, &path) || !ValueNameOk(valueName, &name)) return ERROR_INVALID_PARAMETER;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const std::string section = path.empty() ? std::string("\\") : path;
    // The key's mark and the value from one reading of the hive: a key with
    // many values is read value by value.
    win::ini::IniFile hive;
    win::ini::LoadProfile(HivePath(root).c_str(), &hive);  // a missing hive reads as empty
    std::string text;
    if (!win::ini::ProfileValue(hive, section, kKeyMark, &text) || text != "1") return ERROR_FILE_NOT_FOUND;
    if (!win::ini::ProfileValue(hive, section, name, &text)) text.clear();
    // Up to the longest value stored, and a little.
    if (text.size() > kMaxValueText + 15) text.resize(kMaxValueText + 15);
    if (text.empty()) return ERROR_FILE_NOT_FOUND;
    DWORD t = 0;
    std::vector<BYTE> bytes;
    if (!DecodeValue(text, &t, &bytes)) return kInvalidData;
    if (type) *type = t;
    const DWORD need = static_cast<DWORD>(bytes.size());
    if (!data) {
      if (size) *size = need;
      return ERROR_SUCCESS;
    }
    const DWORD room = *size;
    *size = need;
    if (room < need) return ERROR_MORE_DATA;
    if (need) std::memcpy(data, bytes.data(), need);
    return ERROR_SUCCESS;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  try {
    int root;
    std::string path, name;
    if (!Resolve(key, nullptr, &root, &path) || !ValueNameOk(valueName, &name)) return ERROR_INVALID_PARAMETER;
    const std::string section = path.empty() ? std::string("\\") : path;
    bool found = false;
    const auto remove = [&](win::ini::IniFile& hive) {
      std::string text;
      if (!(found = win::ini::ProfileValue(hive, section, name, &text) && !text.empty())) return false;
      hive.DeleteKey(section, name);
      return true;
    };
    if (!EditHive(root, remove)) return ERROR_ACCESS_DENIED;
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  try {
    int root;
    std::string path;
    if (!subKey || !*subKey || !Resolve(key, subKey, &root, &path) || path.empty()) return ERROR_INVALID_PARAMETER;
    LSTATUS status = ERROR_SUCCESS;
    const auto remove = [&](win::ini::IniFile& hive) {
      if (!KeyMarked(hive, path)) {
        status = ERROR_FILE_NOT_FOUND;
        return false;
      }
      const std::string prefix = path + "\\";
      for (const std::string& s : hive.SectionNames()) {
        if (s.size() > prefix.size() && strncasecmp(s.c_str(), prefix.c_str(), prefix.size()) == 0) {
          status = ERROR_ACCESS_DENIED;  // sub-keys first
          return false;
        }
      }
      hive.DeleteSection(path);
      return true;
    };
    if (!EditHive(root, remove)) return ERROR_ACCESS_DENIED;
    return status;
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}
