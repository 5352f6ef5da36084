#pragma once
// Test support: whether another program can change a shared file at this
// moment (for checks made while a box waits for the user).
#include <string>

#include "orvik32/orvik32.h"
#include "testing/section_bytes.h"
#include "testing/started_together.h"
#include "win/win_locks.h"

// Another program's save of a sectioned file, made at once: a child
// process takes the file's claims without waiting (the claim of a change,
// ClaimFileChange, and the one a quantitation takes, LockFileAccess) and
// stores a section under them. 0 when it landed, 1 when a claim was held,
// 2 when the section could not be stored.
inline int AnotherProgramSaves(const char* path, const char* section = "Another Program") {
  const std::string file = path;
  return RunStartedTogether(1, [&](int) {
    for (const auto kind : {win::locks::ClaimKind::Change, win::locks::ClaimKind::Access}) {
      if (!win::locks::Claim(file, "Another Program", 0, kind)) return 1;
      win::locks::Release(file, kind);
    }
    return StoreSectionClaimed(file.c_str(), section, std::string("saved")) ? 0 : 2;
  })[0];
}
