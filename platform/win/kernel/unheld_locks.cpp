#include "unheld_locks.h"
#include "win_file_door.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::kernel {

std::vector<LockEntry> OpenLockFiles(const std::string& folder, std::string_view tail) {
  std::vector<LockEntry> out;
  // The folder as the door's walk reaches it, its files opened through it.
  const int folderFd = win::door::OpenFolder(folder);
  DIR* dir = folderFd >= 0 ? fdopendir(folderFd) : nullptr;
  if (!dir) {
    if (folderFd >= 0) close(folderFd);
    return out;
  }
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
    const std::string path = folder + "/" + name;
    // Never waits on a FIFO, never reads another name of some file.
    const int fd = openat(dirfd(dir), name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      close(fd);
      continue;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    out.push_back({path, fd, fcntl(fd, F_OFD_SETLK, &fl) == 0});
  }
  closedir(dir);
  return out;
}

}  // namespace win::kernel
