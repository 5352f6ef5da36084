#include <cstdio>
#include <unistd.h>
// Qualified, in parentheses, and the calls the old check did not know.
FILE* Read(const char* name) { return std::fopen(name, "rb"); }
bool Move(const char* p) { return (std::rename)(p, "x") == 0; }
bool Empty(const char* name) { return truncate(name, 0) == 0; }
