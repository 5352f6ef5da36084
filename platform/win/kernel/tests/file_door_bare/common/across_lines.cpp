#include <fcntl.h>
#include <unistd.h>
// A call's arguments on the next line, a name apart from its parenthesis.
int Opened(const char* name) {
  return open(
      name, O_RDONLY);
}
void Gone(const char* name) {
  unlink
      (name);
}
/* A comment naming open(name) and
   unlink(name) over two lines does not count. */
