#pragma once
// Undoing an uninstallable update from its records: every file it replaced
// or removed gets its backup back, every file it added is removed, and the
// validation file is the one from before the update.
#include <string>
#include <vector>

namespace setup {

struct UninstallReport {
  bool found = false;                 // the update left records to undo
  std::string backupFolder;
  std::vector<std::string> restored;  // put back from the backup folder
  std::vector<std::string> removed;   // added by the update, taken away
  // Records that could not be acted on, each with the reason.
  std::vector<std::string> problems;
  // Updates applied after this one that changed the same files, latest
  // first: while any is installed nothing is undone (the reason is the one
  // problem).
  std::vector<std::string> refusedBy;
  // What was left that does not stop the undo (leftover temporaries in a
  // folder that could not be listed), each with the reason.
  std::vector<std::string> notes;
};

// Undoes the latest application of the update of this title, unless a
// later update changed the same files. When every record was acted on, the
// application's records and backup folder go too, and the uninstall entry
// with the last application, so the update can be installed afresh.
UninstallReport UndoUpdate(const std::string& title);
// The same, as a count: -1 when there was nothing to undo, else the number
// of records that could not be acted on.
int UninstallUpdate(const std::string& title);

}  // namespace setup
