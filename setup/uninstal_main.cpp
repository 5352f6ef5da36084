// Undoes an uninstallable update: "uninstal <title>" puts back every file
// the update replaced or removed from its backups, removes the files it
// added, restores the validation file and puts back every setting it
// changed, saying what it did. Exit code 0 when everything was undone, 1
// when the update left nothing to undo, 2 when a record could not be acted
// on or removed (each is named; what is left stays for another undo) or
// when the undo is refused before any change (an update installed later
// changed the same files or settings, a way back is missing, the update
// keeps none: each is named). "is uninstalled" is said only when no
// application of the update is left.
#include <cstdio>
#include <string>

#include "uninstall.h"
#include "win/win_locks.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: uninstal <title of the update>\n");
    return 1;
  }
  std::string title = argv[1];
  for (int i = 2; i < argc; ++i) title += std::string(" ") + argv[i];
  const setup::UninstallReport r = setup::UndoUpdate(title);
  // A killed run's claims leave nothing behind the undo, whether or not
  // it took a claim itself.
  win::locks::SweepStaleClaims();
  if (!r.found) {
    std::fprintf(stderr, "no uninstall information for \"%s\"\n", title.c_str());
    return 1;
  }
  if (!r.refusedBy.empty()) {
    std::fprintf(stderr, "%s; nothing was changed\n", r.problems.front().c_str());
    return 2;
  }
  if (r.refused) {
    for (const std::string& problem : r.problems) std::fprintf(stderr, "Not undone: %s\n", problem.c_str());
    std::fprintf(stderr, "\"%s\" cannot be uninstalled; nothing was changed\n", title.c_str());
    return 2;
  }
  for (const std::string& path : r.restored) std::printf("Restored %s\n", path.c_str());
  for (const std::string& path : r.removed) std::printf("Removed %s\n", path.c_str());
  for (const std::string& setting : r.settings) std::printf("Put back %s\n", setting.c_str());
  for (const std::string& problem : r.problems) std::fprintf(stderr, "Not undone: %s\n", problem.c_str());
  for (const std::string& note : r.notes) std::fprintf(stderr, "Left: %s\n", note.c_str());
  std::printf("%zu file(s) restored, %zu removed, %zu setting(s) put back", r.restored.size(), r.removed.size(),
              r.settings.size());
  if (r.problems.empty() && r.earlierStays) {
    std::printf("; the latest application of \"%s\" is uninstalled, an earlier one stays installed\n",
                title.c_str());
    return 0;
  }
  if (r.problems.empty()) {
    std::printf("; \"%s\" is uninstalled\n", title.c_str());
    return 0;
  }
  std::printf("; %zu record(s) could not be undone\n", r.problems.size());
  return 2;
}
