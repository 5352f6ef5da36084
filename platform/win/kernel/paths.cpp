// Windows-style workstation paths mapped onto the Linux file system.
#include "win_paths.h"
#include "win_resolved_file.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "settled_times.h"
#include "win_file_door.h"
#include "win_host_text.h"

namespace win::paths {
namespace {

std::mutex g_mutex;
std::string g_root;     // absolute, no trailing "/"
std::string g_current;  // absolute Windows form; empty = program folder
std::vector<std::string> g_allowed;  // normalised Linux paths the host was handed
std::vector<std::string> g_madeDrives;  // drive folders made under this root

std::string MakeAbsolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return "/" + p;
  return std::string(buf) + "/" + p;
}

void MakeDirs(const std::string& hostPath) {
  std::string cur;
  size_t i = 0;
  while (i <= hostPath.size()) {
    size_t j = hostPath.find('/', i);
    if (j == std::string::npos) j = hostPath.size();
    cur = hostPath.substr(0, j);
    if (!cur.empty()) mkdir(cur.c_str(), 0777);
    i = j + 1;
  }
}

const std::string& RootLocked() {
  if (g_root.empty()) {
    const char* env = std::getenv("KELT_ROOT");
    std::string r = MakeAbsolute(env && *env ? env : "kelt-root");
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    g_root = r;
    MakeDirs(g_root + "/c/Workstation");
    MakeDirs(g_root + "/c/WINDOWS");
    MakeDirs(g_root + "/c/TEMP");
  }
  return g_root;
}

bool Exists(const std::string& p, struct stat* st = nullptr) {
  struct stat own;
  return lstat(p.c_str(), st ? st : &own) == 0;
}

// The entry of a path its lstat found, as the file door reaches it along
// the whole path: a link inside the root followed, a link out of it (or a
// folder on the way that leads out) finds nothing.
void FillEntry(const std::string& p, bool found, struct stat st, HostEntry* entry) {
  if (found) {
    const win::door::Reached r = win::door::Reach(p);
    // A FIFO or a device is something there, if no file.
    found = r.kind == win::door::Kind::File || r.kind == win::door::Kind::Folder ||
            (r.kind == win::door::Kind::NoFile && !r.linked);
    st = r.st;
  }
  *entry = HostEntry{};
  if (!found) return;
  entry->found = true;
  entry->regular = S_ISREG(st.st_mode);
  entry->writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  entry->volume = static_cast<uint64_t>(st.st_dev);
  entry->id = static_cast<uint64_t>(st.st_ino);
  entry->size = static_cast<int64_t>(st.st_size);
  entry->modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  entry->changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

// The names of folders that have not changed for a while, in the order the
// folder lists them: names not there are looked up again and again (a
// setting read from a file that is missing, a journal looked for), and each
// look listed the folder. A listing serves while the folder's status-change
// time is the one it was taken at; it is kept only when the folder's times
// were settled then, so that a change in the same step of the file system's
// clock cannot go unseen.
struct Listing {
  dev_t dev;
  ino_t ino;
  timespec changed;
  std::vector<std::string> names;
};
constexpr size_t kListedFolders = 32;
std::mutex g_listingMutex;
std::unordered_map<std::string, Listing> g_listings;

bool SameFolder(const Listing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.changed.tv_sec == st.st_ctim.tv_sec &&
         l.changed.tv_nsec == st.st_ctim.tv_nsec;
}

bool Settled(const std::string& folder, const timespec& mtime, const timespec& ctime) {
  timespec now{};
  return clock_gettime(CLOCK_REALTIME, &now) == 0 && win::times::Settled(folder, mtime, ctime, now);
}

bool Settled(const std::string& folder, const struct stat& st) { return Settled(folder, st.st_mtim, st.st_ctim); }

// The first name of the listing equal to name but for case.
bool FindIgnoringCase(const std::vector<std::string>& names, const std::string& name, std::string* match) {
  for (const std::string& n : names) {
    if (strcasecmp(n.c_str(), name.c_str()) == 0) {
      *match = n;
      return true;
    }
  }
  return false;
}

// Finds name in dir ignoring case; the name as given when nothing matches
// (*found false then).
std::string MatchComponent(const std::string& dir, const std::string& name, bool* found) {
  *found = true;
  if (Exists(dir + "/" + name)) return name;
  const std::string folder = dir.empty() ? "/" : dir;
  *found = false;
  std::string match = name;
  struct stat st {};
  const bool known = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (known) {
    std::lock_guard<std::mutex> lock(g_listingMutex);
    auto it = g_listings.find(folder);
    if (it != g_listings.end()) {
      if (SameFolder(it->second, st)) {
        *found = FindIgnoringCase(it->second.names, name, &match);
        return match;
      }
      g_listings.erase(it);
    }
  }
  DIR* d = opendir(folder.c_str());
  if (!d) return name;
  if (known && Settled(folder, st)) {
    Listing l{st.st_dev, st.st_ino, st.st_ctim, {}};
    while (dirent* e = readdir(d)) l.names.emplace_back(e->d_name);
    closedir(d);
    *found = FindIgnoringCase(l.names, name, &match);
    std::lock_guard<std::mutex> lock(g_listingMutex);
    if (g_listings.size() >= kListedFolders) g_listings.clear();
    g_listings[folder] = std::move(l);
    return match;
  }
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      match = e->d_name;
      *found = true;
      break;
    }
  }
  closedir(d);
  return match;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitComponents(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (IsSep(c)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Applies "." and ".." (never above the top).
std::vector<std::string> Normalise(const std::vector<std::string>& parts, bool trimNames) {
  std::vector<std::string> clean;
  for (auto p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!clean.empty()) clean.pop_back();
      continue;
    }
    if (trimNames) {
      // The original file system ignored trailing dots and spaces of a name.
      while (!p.empty() && (p.back() == '.' || p.back() == ' ')) p.pop_back();
      if (p.empty()) continue;
    }
    clean.push_back(p);
  }
  return clean;
}

// A path's components under a base, and the path as written from them.
struct Joined {
  std::string base;
  std::vector<std::string> clean;
  std::string written;
};

Joined JoinParts(std::string base, const std::vector<std::string>& parts) {
  Joined j{std::move(base), Normalise(parts, false), {}};
  j.written = j.base;
  for (const auto& p : j.clean) {
    j.written += '/';
    j.written += p;
  }
  return j;
}

std::string JoinMatched(const Joined& j, HostEntry* entry) {
  const std::string& base = j.base;
  const std::vector<std::string>& clean = j.clean;
  // A path that lies there as written needs no component matched: every
  // folder on the way exists under its own name then.
  std::string out = j.written;
  struct stat st {};
  if (!clean.empty() && Exists(out, &st)) {
    if (entry) FillEntry(out, true, st, entry);
    return out;
  }
  // Components are matched from the deepest folder that lies there as
  // written (each folder above it then does too), and only up to the first
  // that matches nothing: nothing lies under a folder that is not there.
  // The same path comes out as matching every component would give, at a
  // look-up or two instead of one a component.
  size_t from = 0;
  out = base;
  if (clean.size() > 1) {
    const std::string parent = j.written.substr(0, j.written.size() - clean.back().size() - 1);
    if (Exists(parent)) {
      from = clean.size() - 1;
      out = parent;
    }
  }
  bool found = true;
  for (size_t i = from; i < clean.size(); ++i) {
    const std::string matched = found ? MatchComponent(out, clean[i], &found) : clean[i];
    out += '/';
    out += matched;
  }
  if (out.empty()) out = "/";
  if (entry) {
    const bool found = Exists(out, &st);
    FillEntry(out, found, st, entry);
  }
  return out;
}

std::string JoinMatched(const std::string& base, const std::vector<std::string>& parts, HostEntry* entry = nullptr) {
  return JoinMatched(JoinParts(base, parts), entry);
}

// Workstation paths as already converted, up to the file system: the
// conversion depends only on the root, the current folder and the host
// paths allowed, and is forgotten when any of them changes. The store
// converts its file's path at every section it opens.
constexpr size_t kConvertedPaths = 64;
std::unordered_map<std::string, std::shared_ptr<const Joined>> g_converted;

bool HasDrive(std::string_view s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "/a/../b//c" -> "/b/c" (".." never above "/").
std::string NormalHost(std::string_view hostPath) {
  std::string out;
  for (const auto& p : Normalise(SplitComponents(hostPath), false)) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The name up to its first "." (the whole name without one).
std::string StemOf(const std::string& name) { return name.substr(0, name.find('.')); }

bool AllowedLocked(const std::string& normal) {
  const std::string root = NormalHost(RootLocked());
  if (normal == root || (normal.size() > root.size() && normal.compare(0, root.size(), root) == 0 &&
                         normal[root.size()] == '/'))
    return true;
  const size_t slash = normal.rfind('/');
  const std::string folder = normal.substr(0, slash), name = Lower(normal.substr(slash + 1));
  for (const std::string& a : g_allowed) {
    const size_t s = a.rfind('/');
    if (a.compare(0, s, folder) != 0 || s != folder.size()) continue;
    const std::string allowed = Lower(a.substr(s + 1)), stem = StemOf(allowed);
    if (name == allowed || (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
                            name[stem.size()] == '.'))
      return true;
  }
  return false;
}

// A path taken as Linux path: starts with "/" and is under the root or allowed.
bool IsHostPathLocked(std::string_view s) { return !s.empty() && s[0] == '/' && AllowedLocked(NormalHost(s)); }

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Whether a path's names must be converted for the file system: a Linux
// path in UTF-8 (as ToHost hands them out) is named as the file system
// names it, any other path is in the workstation's code page.
bool InCodePage(std::string_view path) {
  return !IsAscii(path) && !(path[0] == '/' && IsUtf8(path));
}

// IsHostPathLocked for a path in either form.
bool IsWorkstationHostPathLocked(std::string_view s) {
  return !s.empty() && s[0] == '/' && IsHostPathLocked(InCodePage(s) ? HostText(s) : std::string(s));
}

char UpperDrive(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string CurrentLocked() { return g_current.empty() ? ProgramFolder() : g_current; }

std::string FullPathLocked(std::string_view s) {
  if (s.empty()) return {};
  if (IsWorkstationHostPathLocked(s)) return std::string(s);
  const std::string current = CurrentLocked();
  std::string joined;  // drive + ":" + components, before normalising
  char drive;
  if (HasDrive(s)) {
    drive = UpperDrive(s[0]);
    std::string_view rest = s.substr(2);
    if (!rest.empty() && IsSep(rest[0])) {
      joined = std::string(rest);
    } else if (UpperDrive(current[0]) == drive) {
      // "C:name" is relative to the current folder of that drive.
      joined = current.substr(2);
      joined += '\\';
      joined += rest;
    } else {
      joined = '\\';
      joined += rest;
    }
  } else if (IsSep(s[0])) {
    drive = UpperDrive(current[0]);
    joined = std::string(s);
  } else {
    drive = UpperDrive(current[0]);
    joined = current.substr(2);
    joined += '\\';
    joined += s;
  }
  auto parts = Normalise(SplitComponents(joined), true);
  std::string out(1, drive);
  out += ":";
  for (const auto& p : parts) {
    out += '\\';
    out += p;
  }
  if (parts.empty() || IsSep(s.back())) out += "\\";
  return out;
}

}  // namespace

std::string Root() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return RootLocked();
}

void ResetRoot() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_root.clear();
  g_current.clear();
  g_madeDrives.clear();
  g_converted.clear();
  RootLocked();
}

std::string ProgramFolder() { return "C:\\Workstation"; }
std::string SettingsFolder() { return "C:\\WINDOWS"; }
std::string TempFolder() { return "C:\\TEMP\\"; }

std::string CurrentFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return CurrentLocked();
}

void SetCurrentFolder(std::string_view winPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string full = FullPathLocked(winPath);
  if (full.empty() || full[0] == '/') return;
  if (full.size() > 3 && full.back() == '\\') full.pop_back();
  g_current = full;
  g_converted.clear();
}

std::string FullPath(std::string_view winPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return FullPathLocked(winPath);
}

bool AllowHostPath(std::string_view hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') return false;
  const std::string normal = NormalHost(hostPath);
  if (normal == "/") return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_allowed.push_back(normal);
  g_converted.clear();
  return true;
}

bool IsUsableHostPath(std::string_view hostPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return IsHostPathLocked(hostPath);
}

std::string ToHost(std::string_view winPath) { return ToHost(winPath, nullptr); }

bool TimesSettled(const std::string& hostPath, int64_t modified, int64_t changed) {
  auto time = [](int64_t nanos) {
    return timespec{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
  };
  return Settled(hostPath, time(modified), time(changed));
}

std::string ToHost(std::string_view winPath, HostEntry* entry) {
  // The path is worked out in the workstation's code page (the current
  // folder is kept in it); its names go to the file system in UTF-8.
  std::string converted;
  std::string_view hostForm = winPath;
  if (InCodePage(winPath)) {
    converted = HostText(winPath);
    hostForm = converted;
  }
  std::string full, base;
  bool hostPath;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hostPath = IsHostPathLocked(hostForm);
  }
  if (hostPath) return JoinMatched("", SplitComponents(hostForm), entry);
  std::shared_ptr<const Joined> joined;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string& root = RootLocked();
    const std::string key(winPath);
    auto known = g_converted.find(key);
    if (known != g_converted.end()) {
      joined = known->second;
    } else {
      full = FullPathLocked(winPath.empty() ? std::string_view(".") : winPath);
      if (!IsAscii(full)) full = HostText(full);
      base = root + "/" + std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(full[0]))));
      // A drive's folder is made once, not at every conversion.
      if (std::find(g_madeDrives.begin(), g_madeDrives.end(), base) == g_madeDrives.end()) {
        MakeDirs(base);
        g_madeDrives.push_back(base);
      }
      joined = std::make_shared<const Joined>(JoinParts(base, SplitComponents(std::string_view(full).substr(2))));
      if (g_converted.size() >= kConvertedPaths) g_converted.clear();
      g_converted.emplace(key, joined);
    }
  }
  return JoinMatched(*joined, entry);
}

namespace {

// A Linux path with the deepest part of it that exists replaced by its real
// path (links followed); the names below it stay as they are.
std::string RealHost(const std::string& host) {
  std::string existing = host, rest;
  while (!existing.empty() && existing != "/" && !Exists(existing)) {
    const size_t slash = existing.rfind('/');
    if (slash == std::string::npos) break;
    rest.insert(0, existing.substr(slash));
    existing.resize(slash);
  }
  if (existing.empty()) existing = "/";
  std::unique_ptr<char, decltype(&std::free)> real(realpath(existing.c_str(), nullptr), &std::free);
  std::string out = real ? std::string(real.get()) : existing;
  if (out == "/" && !rest.empty()) out.clear();
  return out + rest;
}

bool SameEntry(const HostEntry& e, const struct stat& st) {
  return e.volume == static_cast<uint64_t>(st.st_dev) && e.id == static_cast<uint64_t>(st.st_ino);
}

}  // namespace

bool ResolvedFile::Same(const ResolvedFile& other) const {
  if (found || other.found) return found && other.found && volume == other.volume && id == other.id;
  return !path.empty() && strcasecmp(path.c_str(), other.path.c_str()) == 0;
}

ResolvedFile Resolve(std::string_view winPath) {
  ResolvedFile r;
  if (winPath.empty()) return r;
  HostEntry e;
  r.path = RealHost(ToHost(winPath, &e));
  r.found = e.found;
  r.volume = e.volume;
  r.id = e.id;
  return r;
}

bool SameFile(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  return Resolve(a).Same(Resolve(b));
}

bool LiesInside(std::string_view path, std::string_view folder) {
  if (path.empty() || folder.empty()) return false;
  HostEntry fe;
  const std::string folderHost = RealHost(ToHost(folder, &fe));
  const std::string host = RealHost(ToHost(path));
  for (size_t slash = host.rfind('/'); slash != std::string::npos && slash > 0; slash = host.rfind('/', slash - 1)) {
    const std::string up = host.substr(0, slash);
    struct stat st {};
    if (fe.found ? stat(up.c_str(), &st) == 0 && SameEntry(fe, st) : strcasecmp(up.c_str(), folderHost.c_str()) == 0)
      return true;
  }
  return false;
}

std::string FromHost(std::string_view hostPath) {
  const std::string root = Root();
  if (hostPath.size() < root.size() + 2 || hostPath.substr(0, root.size()) != root ||
      hostPath[root.size()] != '/')
    return WorkstationText(hostPath);
  std::string_view rest = hostPath.substr(root.size() + 1);
  if (!std::isalpha(static_cast<unsigned char>(rest[0])) || (rest.size() > 1 && rest[1] != '/'))
    return WorkstationText(hostPath);
  std::string out(1, UpperDrive(rest[0]));
  out += ":";
  auto parts = SplitComponents(rest.substr(1));
  for (const auto& p : parts) {
    out += '\\';
    out += WorkstationText(p);
  }
  if (parts.empty()) out += "\\";
  return out;
}

std::string BuiltLibraryFolder() {
  const char* env = std::getenv("KELT_BIN_DIR");
  if (env && *env) return env;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&BuiltLibraryFolder), &info) && info.dli_fname) {
    std::string p = MakeAbsolute(info.dli_fname);
    auto slash = p.rfind('/');
    if (slash != std::string::npos) return p.substr(0, slash);
  }
  return ".";
}

// Held over a fork (after the file mutexes, which some holders of these
// take them under), so the child gets the root and the listings whole.
void LockForFork() {
  g_mutex.lock();
  g_listingMutex.lock();
}

void UnlockAfterFork() {
  g_listingMutex.unlock();
  g_mutex.unlock();
}

}  // namespace win::paths
