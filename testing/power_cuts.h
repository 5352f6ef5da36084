#pragma once
// Test support: power cuts and kills in a forked child. The child runs a
// step with the platform's power-cut layer armed; at the cut (right after
// its Nth sync, or once the step is done) the workstation as a disk keeps
// it is written to a folder of its own: each file as at its last sync,
// each folder's names as at that folder's last sync. The test then starts
// "the next program" on that folder as the workstation root.
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>

#include "win/win_child.h"
#include "win/win_durable.h"
#include "win/win_faults.h"
#include "win/win_paths.h"

namespace power_cuts {

struct Ended {
  bool cut = false;   // the cut (or the kill) came before the step was done
  int result = -1;    // the step's result when it was done
};

// Runs step in a child with a cut after its `sync`-th sync; the workstation
// kept goes to `kept` (a Linux folder, made anew), also when the step ends
// first (a cut right after it).
inline Ended CutAt(int64_t sync, const std::string& kept, const std::function<int()>& step) {
  win::child::Child c = win::child::Start([&](const std::function<void()>&) {
    win::durable::ArmPowerCut(sync, kept);
    const int r = step();
    return win::durable::WriteKeptImage(kept) ? r : 99;
  });
  const int code = win::child::Wait(c);
  return Ended{code == 128 + SIGKILL, code == 128 + SIGKILL ? -1 : code};
}

// Runs step in a child killed at its `call`-th file call; what it left
// stays in the root.
inline Ended KilledAt(int64_t call, const std::function<int()>& step) {
  win::child::Child c = win::child::Start([&](const std::function<void()>&) {
    win::faults::Plan(call, 0);
    return step();
  });
  const int code = win::child::Wait(c);
  return Ended{code == 128 + SIGKILL, code == 128 + SIGKILL ? -1 : code};
}

// Makes `folder` the workstation root of this process (the next program
// started on what a cut kept).
inline void UseRoot(const std::string& folder) {
  setenv("KELT_ROOT", folder.c_str(), 1);
  win::paths::ResetRoot();
}

// A copy of a workstation root, to start each cut from the same state.
inline void CopyRoot(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::remove_all(to, ec);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

}  // namespace power_cuts
