#include <fcntl.h>
#include <sys/stat.h>
// A comment naming stat(path) does not count.
bool There(const char* name) {
  struct stat st;
  return stat(name, &st) == 0;
}
int Open(const char* name) { return ::open(name, O_RDONLY); }
bool Opened(File& f) { return f.open() && f.handle->open(1); }
