#pragma once
// The pictures of the integration time events, shown beside the event
// control's add-event menu items: one 32 x 32 icon resource of the library
// per kind of event.
#include <cstdint>

#include "win/win_types.h"

namespace kelt::eventicons {

// The icon resource of a time-event code (0-12), 0 for another code.
int IconFor(int16_t code);
// The icon of a time-event code from the library's resources, made and
// registered on first use; null for another code.
HICON Load(int16_t code);

}  // namespace kelt::eventicons
