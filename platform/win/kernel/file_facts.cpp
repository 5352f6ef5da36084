// Whole-file facts and moves for the stand-ins that keep file contents
// through their own libraries.
#include "win_file_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "win_durable.h"
#include "win_faults.h"
#include "win_file_door.h"
#include "win_file_replace.h"
#include "win_paths.h"

namespace win::facts {

// Facts are of what the door reaches: a link out of the root, a FIFO or a
// device is no file, and nothing outside is ever changed through a name.
bool IsRegularFile(std::string_view winPath) {
  if (winPath.empty()) return false;
  return door::Reach(paths::ToHost(winPath)).kind == door::Kind::File;
}

bool IsWriteProtected(std::string_view winPath) {
  if (winPath.empty()) return false;
  const door::Reached r = door::Reach(paths::ToHost(winPath));
  if (r.kind != door::Kind::File && r.kind != door::Kind::Folder) return false;
  return (r.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetWriteProtected(std::string_view winPath, bool protect) {
  if (winPath.empty()) return false;
  const door::Reached r = door::Reach(paths::ToHost(winPath));
  if (r.kind != door::Kind::File && r.kind != door::Kind::Folder) return false;
  mode_t mode = r.st.st_mode & 07777;
  mode = protect ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  faults::FileCall();
  return door::ChangeMode(r, mode);
}

namespace {
std::atomic<BeforeWholeFileCall> g_beforeWholeFile{nullptr};
}

void SetBeforeWholeFileCall(BeforeWholeFileCall hook) { g_beforeWholeFile = hook; }

void BeforeWholeFile(const std::string& hostPath) {
  if (BeforeWholeFileCall hook = g_beforeWholeFile.load()) hook(hostPath);
}

bool ReplaceWith(std::string_view fromPath, std::string_view toPath) {
  if (fromPath.empty() || toPath.empty()) return false;
  const DWORD why = files::PutInPlace(paths::ToHost(fromPath), paths::ToHost(toPath));
  if (why) SetLastError(why);
  return why == ERROR_SUCCESS;
}

bool RemoveFile(std::string_view winPath) {
  if (winPath.empty()) return false;
  std::string host = paths::ToHost(winPath);
  faults::FileCall();
  // Gone once the removal reaches the disk: a cut after it answered must
  // not bring the name back.
  if (durable::RemoveName(host)) return true;
  struct stat st;
  return errno == ENOENT && !door::LookAt(host, &st);
}

std::string SiblingTempName(std::string_view winPath) { return durable::TempNameBeside(std::string(winPath)); }

std::string ListedTempName(std::string_view winPath) {
  const std::string name = SiblingTempName(winPath);
  return durable::ListTemp(paths::ToHost(name)) ? name : std::string();
}

namespace {

std::atomic<KeptCopyQuestion> g_keptCopyQuestion{nullptr};

}  // namespace

void AnswerKeptCopiesWith(KeptCopyQuestion question) { g_keptCopyQuestion.store(question); }

bool KeptCopiesAnswered() { return g_keptCopyQuestion.load() != nullptr; }

int RemoveStaleSiblingTemps(std::string_view winFolder) {
  if (winFolder.empty()) return 0;
  // What killed processes listed goes first, wherever it lies.
  durable::SweepDeadLists();
  const std::string host = paths::ToHost(winFolder);
  // A folder not there holds none; one that cannot be listed is no folder
  // without any.
  if (!faults::ListingAllowed()) return -1;
  // Listed and looked into through the folder the door's walk reached.
  const int folder = door::OpenFolder(host);
  DIR* dir = folder >= 0 ? fdopendir(folder) : nullptr;
  if (!dir) {
    const int error = errno;
    if (folder >= 0) close(folder);
    return error == ENOENT || error == ENOTDIR ? 0 : -1;
  }
  std::vector<std::string> stale;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir);
    if (!e) {
      if (errno != 0) {
        closedir(dir);
        return -1;
      }
      break;
    }
    // "<name>.~<pid>-<number>"
    const std::string name = e->d_name;
    const size_t mark = name.rfind(".~");
    if (mark == std::string::npos || mark == 0) continue;
    const size_t dash = name.find('-', mark + 2);
    if (dash == std::string::npos || dash == mark + 2 || dash + 1 == name.size()) continue;
    const std::string pid = name.substr(mark + 2, dash - mark - 2);
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9 ||
        name.find_first_not_of("0123456789", dash + 1) != std::string::npos)
      continue;
    const pid_t owner = static_cast<pid_t>(std::stol(pid));
    if (owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    // A paired change's kept copy is what puts its file back: it stays
    // while its record is there.
    if (const KeptCopyQuestion kept = g_keptCopyQuestion.load(); kept && kept((host + "/" + name).c_str())) continue;
    stale.push_back(name);
  }
  int removed = 0;
  for (const std::string& name : stale) {
    struct stat st;
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    faults::FileCall();
    if (durable::RemoveName(host + "/" + name)) ++removed;
  }
  closedir(dir);
  return removed;
}

bool StampOf(std::string_view winPath, FileStamp* out) {
  if (winPath.empty() || !out) return false;
  const door::Reached r = door::Reach(paths::ToHost(winPath));
  if (r.kind != door::Kind::File) return false;
  const struct stat& st = r.st;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  out->size = st.st_size;
  out->writeTime = ns(st.st_mtim);
  out->changeTime = ns(st.st_ctim);
  out->id = st.st_ino;
  out->volume = st.st_dev;
  // Two seconds covers the coarsest clocks (FAT keeps two-second times).
  constexpr int64_t kSettle = 2000000000;
  out->settled = ns(now) - std::max(out->writeTime, out->changeTime) > kSettle;
  return true;
}

}  // namespace win::facts
