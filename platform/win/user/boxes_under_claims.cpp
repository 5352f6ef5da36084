// The check that nothing waits for the user while this process holds a
// file claim, and what tests run while each box is up.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "user_internal.h"
#include "win_locks.h"
#include "win_script.h"

namespace win::user {
namespace {

// All four members are guarded by mutex: the fault hook, the log of faults, and the callback run
// while each box is shown.
struct BoxState {
  std::mutex mutex;
  std::function<void(const win::script::BoxUnderClaimRecord&)> hook;
  std::vector<win::script::BoxUnderClaimRecord> log;
  std::function<void(const std::string&)> whileShown;
};

BoxState& B() {
  // Allocated once and never freed.
  static auto* s = new BoxState();
  return *s;
}

}  // namespace

void BoxOpening(const char* kind, const std::string& caption, const std::string& text) {
  std::vector<std::string> claims = win::locks::HeldClaims();
  std::function<void(const win::script::BoxUnderClaimRecord&)> hook;
  std::function<void(const std::string&)> whileShown;
  win::script::BoxUnderClaimRecord record;
  // A fault means claims are held with no ClaimsHeldThroughout scope active.
  const bool fault = !claims.empty() && !win::locks::ClaimsHeldThroughout::Active();
  {
    std::lock_guard<std::mutex> lock(B().mutex);
    if (fault) {
      record = win::script::BoxUnderClaimRecord{kind, caption, text, std::move(claims)};
      B().log.push_back(record);
      hook = B().hook;
    }
    whileShown = B().whileShown;
  }
  // Both callbacks were copied under the lock and run after it is released, so they can call the
  // functions below, which take the same non-recursive mutex, without deadlock.
  if (hook) hook(record);
  if (whileShown) whileShown(caption);
}

// Clears the log and whileShown but keeps the hook that OnBoxUnderClaim set.
void ResetBoxScript() {
  std::lock_guard<std::mutex> lock(B().mutex);
  B().log.clear();
  B().whileShown = nullptr;
}

}  // namespace win::user

namespace win::script {

void OnBoxUnderClaim(std::function<void(const BoxUnderClaimRecord&)> hook) {
  std::lock_guard<std::mutex> lock(win::user::B().mutex);
  win::user::B().hook = std::move(hook);
}

// Returns a copy taken under the lock.
std::vector<BoxUnderClaimRecord> BoxesUnderClaims() {
  std::lock_guard<std::mutex> lock(win::user::B().mutex);
  return win::user::B().log;
}

void WhileEachBoxShown(std::function<void(const std::string&)> what) {
  std::lock_guard<std::mutex> lock(win::user::B().mutex);
  win::user::B().whileShown = std::move(what);
}

}  // namespace win::script
