// The power-cut layer of the tests (see win_durable.h): what a disk keeps of
// the workstation, followed sync by sync. A file keeps its content as at its
// last sync; a folder keeps its names as at its last sync, each naming the
// file or folder it named then. What was never synced since the layer was
// armed is as it was then; a file made since and never synced is empty.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win_durable.h"
#include "win_paths.h"

namespace win::durable {

namespace {

// The state a disk holds for one node. A node that is not known is written back as an empty file
// with mode 0644.
struct Kept {
  bool folder = false;
  bool link = false;
  std::string bytes;  // a file's content, a link's target
  mode_t mode = 0644;
  // The modification time given back to the file when the image is written, since writing its
  // bytes sets a new one.
  timespec written{};
  bool known = false;  // synced (or there when armed)
};

enum class Kind { File, Folder, Link };

// One name in a folder's kept listing. The node number points into nodes_ for content and into
// folders_ for a folder's own names.
struct Entry {
  std::string name;
  uint64_t node = 0;
  Kind kind = Kind::File;
};

// A single process-wide instance. Every member is used under mutex_ except armed_, which is atomic
// so the Note functions can test it before taking the lock.
class Disk {
 public:
  static Disk& Get() {
    static Disk* disk = new Disk;  // outlives every static destructor
    return *disk;
  }

  // Forgets all kept state, then takes the whole tree under the root as it is now, all of it
  // counted as synced. An atSync of 0 never cuts, because syncs_ counts from 1.
  void Arm(int64_t atSync, const std::string& image) {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_.clear();
    folders_.clear();
    live_.clear();
    next_ = 1;
    syncs_ = 0;
    cutAt_ = atSync;
    image_ = image;
    root_ = win::paths::Root();
    struct stat st;
    if (lstat(root_.c_str(), &st) != 0) return;
    rootNode_ = TakeTree(root_, st);
    armed_ = true;
  }

  bool armed() const { return armed_.load(); }

  // Keeps the file's bytes, mode and time as they are now. The file is filed under the node of its
  // device and inode, so a later rename still reaches the same kept content.
  void FileSynced(const std::string& hostPath, int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!armed_ || !Inside(hostPath)) return;
    struct stat st;
    // With a descriptor, fstat follows the open file even if its path has since been renamed or
    // removed.
    if ((fd >= 0 ? fstat(fd, &st) : lstat(hostPath.c_str(), &st)) != 0 || !S_ISREG(st.st_mode)) return;
    Kept& k = nodes_[NodeOf(st)];
    k.folder = false;
    k.link = false;
    k.mode = st.st_mode & 07777;
    k.written = st.st_mtim;
    k.bytes = ContentOf(hostPath, fd);
    k.known = true;
    // May not return: this sync can be the one the cut is set at.
    Counted();
  }

  // Only the names and the nodes they point to are taken. What those nodes hold stays as it was at
  // their own last sync, so a child that was never synced is written back empty.
  void FolderSynced(const std::string& hostFolder) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!armed_ || !Inside(hostFolder)) return;
    struct stat st;
    if (stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    TakeFolder(hostFolder, NodeOf(st), false);
    Counted();
  }

  // When the last name of a file goes, its identity is dropped from live_. A new file that reuses
  // the inode number then gets a fresh node instead of the old one's kept content. While other
  // hard links remain, the mapping stays.
  void NameGoing(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!armed_) return;
    struct stat st;
    if (lstat(hostPath.c_str(), &st) != 0) return;
    // Its last name goes: a file made later may take its number.
    if (S_ISDIR(st.st_mode) || st.st_nlink <= 1) live_.erase(Key(st));
  }

  int64_t syncs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return syncs_;
  }

  bool WriteImage(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_ && WriteImageLocked(folder);
  }

  // Runs from atexit. The image is skipped when a cut already wrote it. The sync count goes into
  // image + ".syncs", written after the lock is released.
  void AtExit() {
    std::string image;
    int64_t syncs = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!armed_ || image_.empty() || cut_) return;
      image = image_;
      syncs = syncs_;
      WriteImageLocked(image);
    }
    if (FILE* f = std::fopen((image + ".syncs").c_str(), "w")) {
      std::fprintf(f, "%lld\n", static_cast<long long>(syncs));
      std::fclose(f);
    }
  }

 private:
  // Folds the device number and inode into one key. For example, device 3 and inode 5 give (3 <<
  // 40) ^ 5.
  static uint64_t Key(const struct stat& st) { return (uint64_t(st.st_dev) << 40) ^ uint64_t(st.st_ino); }

  // Gives each identity a stable node number until NameGoing drops it. next_ starts at 1.
  uint64_t NodeOf(const struct stat& st) {
    const uint64_t key = Key(st);
    auto it = live_.find(key);
    if (it != live_.end()) return it->second;
    const uint64_t node = next_++;
    live_[key] = node;
    return node;
  }

  // A prefix test on a name boundary. With root "/r", both "/r" and "/r/x" are inside, but "/rx"
  // is not.
  bool Inside(const std::string& path) const {
    return path.size() >= root_.size() && path.compare(0, root_.size(), root_) == 0 &&
           (path.size() == root_.size() || path[root_.size()] == '/');
  }

  // Reopening through /proc/self/fd reads the open file even when fd was opened write-only, and it
  // leaves fd's offset untouched. When that fails, the path is opened without following a final
  // link.
  static std::string ContentOf(const std::string& hostPath, int fd) {
    int in = -1;
    if (fd >= 0) in = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) in = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    std::string bytes;
    if (in < 0) return bytes;
    char buf[1 << 16];
    for (;;) {
      // Reads at the length gathered so far, so the new descriptor's own offset never matters.
      const ssize_t n = pread(in, buf, sizeof buf, off_t(bytes.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(buf, size_t(n));
    }
    close(in);
    return bytes;
  }

  // A folder's names as they are now; with whole, what they name too (the
  // state when armed, all of it counted as synced).
  void TakeFolder(const std::string& path, uint64_t node, bool whole) {
    Kept& k = nodes_[node];
    k.folder = true;
    k.known = true;
    std::vector<Entry> entries;
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + name;
        struct stat st;
        if (lstat(child.c_str(), &st) != 0) continue;
        // Only folders, regular files and links are kept; other kinds of entry are not listed.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
        const uint64_t childNode = whole ? TakeTree(child, st) : NodeOf(st);
        // A link's target is read at the folder's sync, because a link has no sync of its own.
        if (S_ISLNK(st.st_mode) && !whole) TakeLink(child, childNode);
        const Kind kind = S_ISDIR(st.st_mode) ? Kind::Folder : S_ISLNK(st.st_mode) ? Kind::Link : Kind::File;
        entries.push_back(Entry{name, childNode, kind});
      }
      closedir(dir);
    }
    folders_[node] = std::move(entries);
  }

  void TakeLink(const std::string& path, uint64_t node) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    Kept& k = nodes_[node];
    k.link = true;
    k.known = true;
    k.bytes.assign(target, n > 0 ? size_t(n) : 0);
  }

  uint64_t TakeTree(const std::string& path, const struct stat& st) {
    const uint64_t node = NodeOf(st);
    if (S_ISDIR(st.st_mode)) {
      TakeFolder(path, node, true);
    } else if (S_ISLNK(st.st_mode)) {
      TakeLink(path, node);
    } else {
      Kept& k = nodes_[node];
      k.bytes = ContentOf(path, -1);
      k.mode = st.st_mode & 07777;
      k.written = st.st_mtim;
      k.known = true;
    }
    return node;
  }

  // At the cutAt_-th sync, the image is written from the kept state, then the process kills
  // itself. No exit handlers or later writes run after that.
  void Counted() {
    const int64_t n = ++syncs_;
    if (n != cutAt_) return;
    cut_ = true;
    WriteImageLocked(image_);
    // Nothing after the cut reaches the disk.
    kill(getpid(), SIGKILL);
    // Waits for the signal to be delivered.
    pause();
  }

  // Rebuilds a node at path. A folder fails if the path already exists. Below depth 64 a folder is
  // made empty but still counts as written.
  bool WriteNode(const std::string& path, uint64_t node, Kind kind, int depth) {
    const auto it = nodes_.find(node);
    if (kind == Kind::Folder) {
      if (mkdir(path.c_str(), 0777) != 0) return false;
      if (depth > 64) return true;
      bool ok = true;
      const auto f = folders_.find(node);
      if (f != folders_.end())
        for (const Entry& e : f->second) ok = WriteNode(path + "/" + e.name, e.node, e.kind, depth + 1) && ok;
      return ok;
    }
    if (kind == Kind::Link) return it != nodes_.end() && symlink(it->second.bytes.c_str(), path.c_str()) == 0;
    // O_EXCL fails on any name already there; WriteImageLocked clears the target beforehand.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    if (it != nodes_.end() && it->second.known) {
      const std::string& b = it->second.bytes;
      for (size_t done = 0; ok && done < b.size();) {
        const ssize_t n = write(fd, b.data() + done, b.size() - done);
        ok = n > 0;
        if (ok) done += size_t(n);
      }
      const timespec times[2] = {it->second.written, it->second.written};
      futimens(fd, times);
      fchmod(fd, it->second.mode);
    }
    return close(fd) == 0 && ok;
  }

  // Uses lstat, so a link is unlinked rather than followed into its target.
  static void RemoveAll(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      if (DIR* dir = opendir(path.c_str())) {
        std::vector<std::string> names;
        while (const dirent* e = readdir(dir))
          if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(dir);
        for (const std::string& n : names) RemoveAll(path + "/" + n);
      }
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }

  bool WriteImageLocked(const std::string& folder) {
    if (folder.empty()) return false;
    RemoveAll(folder);
    return WriteNode(folder, rootNode_, Kind::Folder, 0);
  }

  std::mutex mutex_;
  std::atomic<bool> armed_{false};
  std::map<uint64_t, Kept> nodes_;
  std::map<uint64_t, std::vector<Entry>> folders_;
  std::map<uint64_t, uint64_t> live_;  // a file's identity now -> its node
  uint64_t next_ = 1, rootNode_ = 0;
  int64_t syncs_ = 0, cutAt_ = 0;
  bool cut_ = false;
  std::string image_, root_;
};

std::once_flag g_fromEnvironment;

// Arms at most once per process, from the environment. A missing, non-numeric or non-positive sync
// number gives 0, which arms without ever cutting.
void ArmFromEnvironment() {
  std::call_once(g_fromEnvironment, [] {
    const char* image = std::getenv("KELT_POWER_CUT_IMAGE");
    if (!image || !*image) return;
    const char* at = std::getenv("KELT_POWER_CUT_AT_SYNC");
    const long long n = at && *at ? std::strtoll(at, nullptr, 10) : 0;
    Disk::Get().Arm(n > 0 ? n : 0, image);
    std::atexit([] { Disk::Get().AtExit(); });
  });
}

}  // namespace

// Called by the file layer before its first change of a process.
void PowerCutReady() { ArmFromEnvironment(); }

// Taking the environment's arming first means a later Note call cannot re-arm over this one.
void ArmPowerCut(int64_t atSync, const std::string& imageFolder) {
  ArmFromEnvironment();
  Disk::Get().Arm(atSync, imageFolder);
}

int64_t SyncsSoFar() { return Disk::Get().syncs(); }

bool WriteKeptImage(const std::string& imageFolder) { return Disk::Get().WriteImage(imageFolder); }

// Checks armed without the lock as a fast path. FileSynced checks again under the lock.
void NoteFileSynced(const std::string& hostPath, int fd) {
  ArmFromEnvironment();
  if (Disk::Get().armed()) Disk::Get().FileSynced(hostPath, fd);
}

void NoteFolderSynced(const std::string& hostFolder) {
  ArmFromEnvironment();
  if (Disk::Get().armed()) Disk::Get().FolderSynced(hostFolder);
}

void NoteNameGoing(const std::string& hostPath) {
  ArmFromEnvironment();
  if (Disk::Get().armed()) Disk::Get().NameGoing(hostPath);
}

}  // namespace win::durable
