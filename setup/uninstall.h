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
  // Refused before anything was changed: a later update changed the same
  // items, an item's way back is missing or a record cannot be read, the
  // update keeps no way back, or another run holds the records (the
  // reasons are the problems).
  bool refused = false;
  // The undone application was not the update's only one: an earlier
  // application of it stays installed.
  bool earlierStays = false;
  // What was left that does not stop the undo (leftover temporaries in a
  // folder that could not be listed), each with the reason.
  std::vector<std::string> notes;
};

// Undoes the latest application of the update of this title. Every record
// is checked first: a later update that changed the same files or
// settings, a missing backup or saved validation file, a record that
// cannot be read or an update kept without a way back refuses the undo
// with nothing changed. When every record was acted on, the application's
// records and backup folder go too, and the uninstall entry with the last
// application, so the update can be installed afresh; a removal that fails
// is a problem, and what is left stays for the next undo.
UninstallReport UndoUpdate(const std::string& title);
// The same, as a count: -1 when there was nothing to undo, else the number
// of records that could not be acted on.
int UninstallUpdate(const std::string& title);

}  // namespace setup
