#pragma once
// Undoing an uninstallable update from its records: every file it replaced
// or removed gets its backup back, every file it added is removed, the
// validation file is the one from before the update, and every setting it
// changed (its levels and hot fixes, the post-run list, ini and registry
// entries) is as it was.
#include <string>
#include <vector>

namespace setup {

struct UninstallReport {
  bool found = false;                 // the update left records to undo
  std::string backupFolder;
  std::vector<std::string> restored;  // put back from the backup folder
  std::vector<std::string> removed;   // added by the update, taken away
  std::vector<std::string> settings;  // changed by the update, put back as they were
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
// later update changed the same files or settings. When every record was
// acted on, the application's records and backup folder go too, and the
// uninstall entry with the last application, so the update can be
// installed afresh; a removal that fails is a problem, and what is left
// stays for the next undo.
UninstallReport UndoUpdate(const std::string& title);
// The same, as a count: -1 when there was nothing to undo, else the number
// of records that could not be acted on.
int UninstallUpdate(const std::string& title);

}  // namespace setup
