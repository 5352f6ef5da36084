// Deleting folder trees and the Start menu folders.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "win_durable.h"
#include "win_file_door.h"
#include "win_paths.h"
#include "win_shell.h"

int SHFileOperationA(SHFILEOPSTRUCTA* op) {
  if (!op || !op->pFrom) return ERROR_INVALID_PARAMETER;
  if (op->wFunc != FO_DELETE) return ERROR_NOT_SUPPORTED;
  op->fAnyOperationsAborted = FALSE;
  int result = 0;
  for (const char* name = op->pFrom; *name; name += std::strlen(name) + 1) {
    const std::string full = win::paths::FullPath(name);
    // A drive root or the whole tree is never a target.
    if (full.size() <= 3) {
      result = ERROR_ACCESS_DENIED;
      continue;
    }
    // The name itself, its folders walked by the door: a folder on the way
    // that leads out of the root holds nothing to remove.
    const std::string host = win::paths::ToHost(full);
    struct stat st;
    if (!win::door::LookAt(host, &st)) {
      result = ERROR_FILE_NOT_FOUND;
      continue;
    }
    // Said removed once every removal reached the disk.
    if (!win::durable::RemoveTree(host)) result = ERROR_ACCESS_DENIED;
  }
  return result;
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int folder, BOOL create) {
  if (!path) return FALSE;
  std::string p;
  switch (folder) {
    case CSIDL_COMMON_STARTMENU: p = "C:\\Documents and Settings\\All Users\\Start Menu"; break;
    case CSIDL_COMMON_PROGRAMS: p = "C:\\Documents and Settings\\All Users\\Start Menu\\Programs"; break;
    case CSIDL_STARTMENU: p = "C:\\Documents and Settings\\User\\Start Menu"; break;
    case CSIDL_PROGRAMS: p = "C:\\Documents and Settings\\User\\Start Menu\\Programs"; break;
    default: return FALSE;
  }
  if (create) {
    win::durable::MakeFolders(win::paths::ToHost(p));
  }
  std::strncpy(path, p.c_str(), MAX_PATH - 1);
  path[MAX_PATH - 1] = 0;
  return TRUE;
}
