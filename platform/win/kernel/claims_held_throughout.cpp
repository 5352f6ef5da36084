// Stretches in which this process keeps its claims while the user may be
// asked by design.
#include <atomic>

#include "win_locks.h"

namespace win::locks {
namespace {
std::atomic<int> g_throughout{0};
}  // namespace

ClaimsHeldThroughout::ClaimsHeldThroughout() { ++g_throughout; }
ClaimsHeldThroughout::~ClaimsHeldThroughout() { --g_throughout; }
bool ClaimsHeldThroughout::Active() { return g_throughout.load() > 0; }

}  // namespace win::locks
