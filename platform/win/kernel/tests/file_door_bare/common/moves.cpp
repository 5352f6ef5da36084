#include <cstdio>
// Functions the caller hands in may be named like the system's.
int Read(OpenFn open, const char* path) { return open(path, nullptr) != nullptr; }
bool Move(const char* a, const char* b) { return std::rename(a, b) == 0; }
