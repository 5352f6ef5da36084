#pragma once
// Lock files a process holds (an open-file-description lock) for as long as
// it lives: one left unheld belonged to a process that was killed.
#include <string>
#include <string_view>
#include <vector>

namespace win::kernel {

struct LockEntry {
  std::string path;
  int fd;       // open for reading and writing; the caller closes it
  bool unheld;  // its lock was free, and is now this process's
};

// The files in folder whose names end in tail, each opened and its
// whole-file lock asked for once. Only regular files of one link count: a
// link, a FIFO or another name of some file is no lock file of anyone's.
std::vector<LockEntry> OpenLockFiles(const std::string& folder, std::string_view tail);

}  // namespace win::kernel
