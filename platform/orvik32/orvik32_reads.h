#pragma once
// Questions answered in the read of an open read-only section handle: in
// the very state of the file the handle reads, never a later one.
#include "orvik32/orvik32.h"

// 1 when the file, as the handle reads it, holds the named section, 0 when
// it does not; -1 when the handle cannot tell (it no longer reads in
// place, is not a read-only handle, or the calling thread stages a batch).
ORVIK_API int32_t SectionThereInRead(HSECTION section, const char* name);

// The state of a file for a view made from several reads of it: Begin
// keeps a connection to the file at path (0 when it is no sectioned file or
// a batch of this thread is staged on it); FileReadStateNow gives the
// file's data version as that connection finds it now, FALSE when it
// cannot tell or another file was put at the path. The view is of one state
// when the version is the same before its first read and after its last.
ORVIK_API void* BeginFileReadState(const char* path);
ORVIK_API BOOL FileReadStateNow(void* state, uint32_t* version);
ORVIK_API void EndFileReadState(void* state);
