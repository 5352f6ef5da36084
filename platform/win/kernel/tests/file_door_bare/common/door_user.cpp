// The system's calls declared through a project header.
#include "win/win_file_door.h"
bool Look(const char* name, struct stat* st) { return stat(name, st) == 0; }
bool Protect(const char* name) { return chmod(name, 0444) == 0; }
// Members of the same names are no calls of the system's.
bool Other(Reader& r, Reader* p) { return r.stat(1) && p->chmod(2); }
const char* text = "stat(name) in a string";
