#pragma once
// What the user did to a stored peak event: the values of DH_PEAK_EVENT's
// edited field. Any nonzero value makes the event's baseline segment the
// user's. An added event keeps its own place as its original; so does a
// boundary marked because the user deleted an event of its segment, which
// the file no longer holds.
#include <cstdint>

enum DHEventEdit : int16_t {
  DH_EVENT_AS_INTEGRATED = 0,
  DH_EVENT_MOVED = 1,        // the original fields hold where integration put it
  DH_EVENT_ADDED = 2,        // not integration's: deleting it again leaves no trace
  DH_EVENT_SEGMENT_CUT = 3,  // an event of its segment was deleted
};
