#include "unheld_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace win::kernel {

std::vector<LockEntry> OpenLockFiles(const std::string& folder, std::string_view tail) {
  std::vector<LockEntry> out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    out.push_back({path, fd, fcntl(fd, F_OFD_SETLK, &fl) == 0});
  }
  closedir(dir);
  return out;
}

}  // namespace win::kernel
