// Reads of one view in one state of their file; see one_state_read.h.
#include "common/one_state_read.h"

#include <cstdint>

#include "orvik32/orvik32_reads.h"

namespace kelt {

bool ReadInOneState(const char* path, const std::function<bool()>& read, const std::function<void()>& drop) {
  // A writer that commits more often than a view is read would keep it
  // from ever being whole; the view is then refused, never shown mixed.
  constexpr int kTries = 8;
  void* state = path ? BeginFileReadState(path) : nullptr;
  if (!state) return read();
  bool made = false;
  for (int tries = 0; tries < kTries; ++tries) {
    uint32_t before = 0, after = 0;
    const bool known = FileReadStateNow(state, &before) != FALSE;
    made = read();
    if (!known) break;
    if (FileReadStateNow(state, &after) && after == before) break;
    if (made) drop();
    made = false;
  }
  EndFileReadState(state);
  return made;
}

}  // namespace kelt
