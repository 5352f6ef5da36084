// The file layer itself may change names.
#include <sys/stat.h>
#include <unistd.h>

int MakesFolder(const char* path) { return mkdir(path, 0777) == 0 && rmdir(path) == 0; }
