// Writes a sample workstation (C:\Workstation, version 6.2 SP1) and a
// service-pack update for it (D:\PATCH) under KELT_ROOT, and puts this
// build's "setup" program and its uninstaller into the update's folder.
//   setup_sample_patch [damaged]
#include <cstdio>
#include <string>
#include <utility>

#include "sample_patch.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"

int main(int argc, char** argv) {
  // One word is known; any other (a typo, "--help") would make the sound
  // sample where a damaged one was asked for, so it is refused before
  // anything is written.
  const bool damaged = argc > 1 && std::string(argv[1]) == "damaged";
  if (argc > (damaged ? 2 : 1)) {
    std::fprintf(stderr,
                 "setup_sample_patch: unknown word \"%s\"\n"
                 "usage: setup_sample_patch [damaged]   (damaged: the update's third package is spoilt)\n"
                 "nothing was written\n",
                 argv[damaged ? 2 : 1]);
    return 2;
  }
  win::paths::ResetRoot();
  if (!setup::MakeSampleWorkstation() ||
      !setup::MakeSamplePatch(damaged ? setup::SampleFault::kDamagedThirdPackage : setup::SampleFault::kNone)) {
    std::fprintf(stderr, "the sample could not be written under %s\n", win::paths::Root().c_str());
    return 1;
  }
  // The built programs come in through the workstation's own copy, as
  // any file put at its names does: whatever lies at the update's names (a
  // link out of the root, a FIFO) is replaced, never written through. The
  // copy keeps the programs' mode. The update's uninstaller is installed
  // into the workstation by the run.
  const std::string built = win::paths::BuiltLibraryFolder();
  for (const auto& [program, name] : {std::pair<const char*, const char*>{"setup", "D:\\PATCH\\setup"},
                                      std::pair<const char*, const char*>{"uninstal", "D:\\PATCH\\uninstal.exe"}}) {
    const std::string from = built + "/" + program;
    if (!win::paths::AllowHostPath(from) || !CopyFileA(from.c_str(), name, FALSE)) {
      std::fprintf(stderr, "%s could not be copied next to the update (error %lu)\n", program,
                   static_cast<unsigned long>(GetLastError()));
      return 1;
    }
  }
  std::printf("workstation: %s\nupdate:      %s\nrun:         KELT_ROOT=%s %s /a\nundo:        KELT_ROOT=%s %s \"%s\"\n",
              win::paths::ToHost("C:\\Workstation").c_str(), win::paths::ToHost("D:\\PATCH").c_str(),
              win::paths::Root().c_str(), win::paths::ToHost("D:\\PATCH\\setup").c_str(), win::paths::Root().c_str(),
              win::paths::ToHost("D:\\PATCH\\uninstal.exe").c_str(), setup::kSampleTitle);
  return 0;
}
