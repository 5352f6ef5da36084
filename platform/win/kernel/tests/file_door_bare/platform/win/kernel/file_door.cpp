// The door may open names itself.
#include <fcntl.h>
int OpenIt(const char* name) { return open(name, O_RDONLY); }
