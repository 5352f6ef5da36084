// Unique temporary file names: <folder>\<prefix><hex number>.TMP.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host_files.h"
#include "unheld_locks.h"
#include "win_durable.h"
#include "win_file_facts.h"
#include "win_file_replace.h"
#include "win_faults.h"
#include "win_file_door.h"
#include "win_paths.h"

namespace host = win::host;

namespace win::durable {
bool ScratchList(const std::string& hostPath);
void ScratchUnlist(const std::string& hostPath);
}  // namespace win::durable

namespace {

// Numbers run on from a start that differs between processes, so that
// two processes rarely try the same names.
std::atomic<unsigned> g_next{0};

unsigned NextNumber() {
  unsigned expected = 0;
  g_next.compare_exchange_strong(expected, ((GetTickCount() ^ static_cast<unsigned>(getpid()) * 40503u) & 0xFFFFu) | 1u);
  unsigned n = g_next.fetch_add(1) & 0xFFFFu;
  return n ? n : NextNumber();  // 0 would mean "choose one"
}

std::string MakeName(const std::string& base, const std::string& prefix, unsigned number) {
  char num[16];
  std::snprintf(num, sizeof num, "%X", number & 0xFFFFu);
  return base + prefix + num + ".TMP";
}

// The scratch files a process made, listed under the root's own state
// folder while it runs, the list locked for the process's life. A process
// killed before it deleted them leaves its list unlocked: the next process
// that makes a scratch file removes what such a list names (with the
// journal a section store keeps beside it), then the list. A process that
// ends normally takes its list away, so that what it left on purpose stays.
class MadeFiles {
 public:
  static MadeFiles& Get() {
    static MadeFiles* made = new MadeFiles;  // outlives every static destructor
    return *made;
  }
  // Called before a name is made: the list ready, leftovers of killed
  // processes gone.
  void Ready() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pid_ != getpid()) {
      // A forked child keeps a list of its own; the parent's stays locked
      // by the parent.
      if (fd_ >= 0) close(fd_);
      fd_ = -1;
      pid_ = getpid();
      ended_ = false;
    }
    if (fd_ >= 0 || ended_) return;
    const std::string folder = win::paths::Root() + "/.scratch";
    win::door::OwnFolder(folder);
    Sweep(folder);
    static std::atomic<unsigned> lists{0};
    const std::string path = folder + "/" + std::to_string(pid_) + "-" + std::to_string(lists++) + ".lst";
    const int fd = win::door::OpenWalked(path, O_RDWR | O_CREAT | O_EXCL | O_APPEND, 0666);
    if (fd < 0) return;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
      close(fd);
      win::door::UnlinkWalked(path);
      return;
    }
    // The list reaches the disk before any name it lists can.
    if (!win::durable::SyncFolderOf(path)) {
      close(fd);
      win::door::UnlinkWalked(path);
      return;
    }
    fd_ = fd;
    path_ = path;
    listed_.clear();
    static bool registered = false;
    if (!registered) registered = std::atexit([] { Get().End(); }) == 0;
  }
  // The leftovers of killed processes swept now (once the list is ready,
  // again).
  void SweepNow() {
    Ready();
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) Sweep(win::paths::Root() + "/.scratch");
  }
  // False (errno set) when the name could not be listed for good: the
  // caller makes no file under it.
  bool Add(const std::string& hostPath) {
    const std::string entry = Entry(hostPath);
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_ && pid_ == getpid()) return true;  // the process is ending: nothing is swept after it
    if (fd_ < 0 || pid_ != getpid()) {
      errno = EIO;
      return false;
    }
    if (hostPath.empty() || hostPath[0] != '/' || entry.find('\n') != std::string::npos) {
      errno = EINVAL;
      return false;
    }
    if (!Append(entry + "\n")) return false;
    // On the disk before the file it names.
    if (!win::durable::SyncFile(fd_, path_, true)) return false;
    listed_.insert(hostPath);
    return true;
  }
  // Renamed or removed: the sweep has nothing more to do for it. Not
  // synced: a sweep that finds the name gone does nothing.
  void Remove(const std::string& hostPath) {
    const std::string entry = Entry(hostPath);
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || pid_ != getpid() || !listed_.erase(hostPath)) return;
    Append("-" + entry + "\n");
  }

 private:
  // A name under the root is listed from the root on, so that the root's
  // own path (wherever the workstation lies, whatever it holds) never
  // decides whether a name can be listed; another stays whole.
  static std::string Entry(const std::string& hostPath) {
    const std::string root = win::paths::Root() + "/";
    return hostPath.compare(0, root.size(), root) == 0 && hostPath.size() > root.size() ? hostPath.substr(root.size())
                                                                                         : hostPath;
  }
  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0 && pid_ == getpid()) {
      win::door::UnlinkWalked(path_);
      close(fd_);
    }
    fd_ = -1;
    ended_ = true;
  }
  // The files of lists no live process holds removed, then those lists.
  // A section store may have replaced a file under its name, so the name
  // is what counts: one that a live process's list names too (made again
  // after the killed one deleted it) stays.
  // A list that cannot be read whole stops the sweep: a live one's names
  // unknown, any dead one's file might be one of them.
  static void Sweep(const std::string& folder) {
    std::set<std::string> live, dead;
    std::vector<win::kernel::LockEntry> lists;
    bool whole = true;
    for (const win::kernel::LockEntry& e : win::kernel::OpenLockFiles(folder, ".lst")) {
      std::string text;
      char buf[4096];
      ssize_t n;
      while ((n = pread(e.fd, buf, sizeof buf, off_t(text.size()))) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, size_t(n));
      whole = whole && n == 0;
      for (std::string& file : win::facts::ScratchListNames(text)) (e.unheld ? dead : live).insert(std::move(file));
      if (e.unheld) lists.push_back(e);
      else close(e.fd);
    }
    if (!whole) dead.clear();
    const std::string root = win::paths::Root() + "/";
    for (const std::string& entry : dead) {
      const std::string file = entry[0] == '/' ? entry : root + entry;
      // A name read from a file: acted on only when it is one of the root's
      // in the form this list writes, and a file of the workstation's own,
      // removed in the folder the walk judged.
      if (live.count(entry) || !win::door::InRootName(file)) continue;
      const win::door::Place at = win::door::Locate(file);
      struct stat st;
      if (!at || fstatat(at.at(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
          st.st_nlink != 1)
        continue;
      unlinkat(at.at(), at.name.c_str(), 0);
      unlinkat(at.at(), (at.name + "-journal").c_str(), 0);
    }
    for (const win::kernel::LockEntry& e : lists) {
      if (whole) win::door::UnlinkWalked(e.path);
      close(e.fd);
    }
  }

  // A line is whole or none: a cut one could name another file.
  bool Append(const std::string& line) {
    const off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0) return false;
    if (write(fd_, line.data(), line.size()) == ssize_t(line.size())) return true;
    const int saved = errno ? errno : ENOSPC;
    (void)!ftruncate(fd_, end);
    errno = saved;
    return false;
  }

  std::mutex mutex_;
  std::set<std::string> listed_;
  int fd_ = -1;
  pid_t pid_ = 0;
  bool ended_ = false;
  std::string path_;
};

}  // namespace

std::vector<std::string> win::facts::ScratchListNames(std::string_view text) {
  std::vector<std::string> names;
  for (size_t at = 0, eol; (eol = text.find('\n', at)) != std::string_view::npos; at = eol + 1) {
    if (eol == at) continue;
    const std::string_view line = text.substr(at, eol - at);
    // "-<name>": the name was renamed or removed since it was listed.
    if (line[0] == '-') {
      for (auto it = names.begin(); it != names.end(); ++it)
        if (*it == line.substr(1)) {
          names.erase(it);
          break;
        }
      continue;
    }
    names.emplace_back(line);
  }
  return names;
}

bool win::durable::ScratchList(const std::string& hostPath) {
  MadeFiles::Get().Ready();
  return MadeFiles::Get().Add(hostPath);
}

void win::durable::ScratchUnlist(const std::string& hostPath) { MadeFiles::Get().Remove(hostPath); }

void win::durable::SweepDeadLists() { MadeFiles::Get().SweepNow(); }

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base(*pathName ? pathName : ".");
  if (base.back() != '\\' && base.back() != '/') base += '\\';
  // Only the first three characters of the prefix are used.
  const std::string pre = prefix ? std::string(prefix, strnlen(prefix, 3)) : std::string();
  if (base.size() + pre.size() + 4 + 4 >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (unique != 0) {
    std::string name = MakeName(base, pre, unique);
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique;
  }
  const std::string folder = win::paths::ToHost(base);
  if (win::door::Reach(folder).kind != win::door::Kind::Folder) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  MadeFiles::Get().Ready();
  for (unsigned tries = 0; tries < 0xFFFFu; ++tries) {
    const unsigned number = NextNumber();
    std::string name = MakeName(base, pre, number);
    // Names are matched without regard to case, so an existing "aaa1f.tmp"
    // makes "AAA1F.TMP" taken.
    std::string hostName = win::paths::ToHost(name);
    win::faults::FileCall();
    // Listed before it is made, so that a kill in between leaves nothing
    // the next start cannot find.
    if (!win::durable::ListTemp(hostName)) {
      host::Fail(win::files::RefusedWrite(errno));
      return 0;
    }
    int fd = win::door::OpenWalked(hostName, O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd >= 0) {
      close(fd);
      std::memcpy(tempFileName, name.c_str(), name.size() + 1);
      return number;
    }
    const int err = errno;
    win::durable::UnlistTemp(hostName);
    errno = err;
    if (errno != EEXIST) {
      host::FailErrno(hostName);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
