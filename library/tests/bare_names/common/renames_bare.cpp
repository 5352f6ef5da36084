// A fixture of the file-layer check: name changes made past the layer.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

int MovesBare(const char* from, const char* to) {
  // rename(from, to) in a comment is no call.
  std::vector<int> v{1, 2};
  v.erase(std::remove(v.begin(), v.end(), 1), v.end());
  if (rename(from, to) != 0) return 0;
  const int fd = open(to, O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
  std::remove(from);
  return unlink(to) == 0;
}
