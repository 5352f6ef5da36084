#pragma once
// The installer's small system routines: messages, folders, launching,
// restart, the resident programs and folder permissions.
#include <string>
#include <vector>

#include "win/win_types.h"

namespace setup {

// A modal box owned by no window; its answer.
int Message(const std::string& text, const std::string& caption, UINT flags);
// The system's text for an error code (no line end).
std::string SystemErrorText(DWORD code);
void ShowErrorBox(HWND owner, const std::string& text);

bool FileExistsPlain(const std::string& path);
bool FolderExists(const std::string& path);
// Creates every missing folder before the path's last "\".
void CreateDirectoryTree(const std::string& path);
// Creates every level of the folder; false when one cannot be made.
bool MakeFolderPath(const std::string& path);
// Deletes a folder with everything in it, silently; true when it is gone.
[[nodiscard]] bool DeleteFolderTree(const std::string& folder);
// What a run that was stopped (killed, or the machine gone) left behind:
// its temporary files in the workstation folder and its package folders in
// the temporary folder. Returns the folders that could not be listed, or
// (a package folder) removed: what they hold stays, and is not taken as
// none.
std::vector<std::string> RemoveLeftoverTemporaries(const std::string& workstationFolder);
// The names (files, or folders) matching a FindFirstFileA pattern; false
// when the folder is there and could not be listed. No match, or no
// folder, is an empty list.
bool ListMatchingNames(const std::string& pattern, bool folders, std::vector<std::string>* names);
// What a stopped run left beside the files it was writing in a folder it
// writes to (a shortcut's folder, an ini file's, a file's): once a run for
// each folder. One that cannot be listed is said in the log and tried
// again by the next call; the operation goes on (nothing is lost by
// leaving copies that were never put in place).
void RemoveLeftoverTemporariesIn(const std::string& folder);

// Starts program with arguments in folder; 1 when it was started (and,
// with wait, waited for).
int LaunchAndWait(const std::string& program, const std::string& arguments, const std::string& folder, bool wait,
                  bool log);
void RestartWindows(HWND owner);
void CloseMonitorWindows();
// Gives the workstation's users the access they need to the install
// folder (its files and first-level folders) and the workstation ini.
void FixInstallDirPermissions(const std::string& folder);
int SetDirAccessForEveryone(const std::string& path, const std::string& trustee, bool grant);

}  // namespace setup
