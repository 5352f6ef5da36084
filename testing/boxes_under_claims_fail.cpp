// Test support linked into every test program: a box, dialog or pop-up
// menu opened while this process holds a file claim fails the running test
// (other programs would wait on the claim for as long as the user takes).
#include <gtest/gtest.h>

#include <string>

#include "win/win_script.h"

namespace {

struct BoxesUnderClaimsFail {
  BoxesUnderClaimsFail() {
    win::script::OnBoxUnderClaim([](const win::script::BoxUnderClaimRecord& r) {
      std::string claims;
      for (const std::string& c : r.claims) claims += "\n  " + c;
      ADD_FAILURE() << "a " << r.kind << " waits for the user under a file claim: \"" << r.caption << "\" "
                    << r.text << "\nclaims held:" << claims;
    });
  }
} g_boxesUnderClaimsFail;

}  // namespace
