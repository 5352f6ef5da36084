// Tests build their fixtures as they like.
#include <unistd.h>

int RemovesFixture(const char* path) { return unlink(path); }
