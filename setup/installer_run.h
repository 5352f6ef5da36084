#pragma once
// The installer from its command line to its end.
#include <string>

#include "uninstall.h"
#include "win/win_types.h"

namespace setup {

// Exit code of a run whose component work failed (0 is success).
inline constexpr int kFailedExitCode = 2;
// Exit code of a run that stopped before changing anything: the script
// is missing or wrong, the workstation cannot be found, the user declined
// or cancelled. (An update that does not apply stops with 0: there is
// nothing to do.)
inline constexpr int kNotRunExitCode = 1;

// programPath: the running program (its folder is the source folder);
// commandLine: the arguments. Returns the exit code.
int RunSetup(HINSTANCE instance, const std::string& programPath, const std::string& commandLine);

// A title as the name of a registry key: the characters a key's name
// cannot hold ("[", "]", line ends) as "%" and two hexadecimal digits,
// every other as it is, so that the keys of titles a hive always took stay
// ("Fix [build 7]" -> "Fix %5Bbuild 7%5D").
std::string TitleKeyName(const std::string& title);
// The update's own registry key under HKEY_LOCAL_MACHINE: its backup
// folder, its backup records, its install folder.
std::string PatchRegistryKey(const std::string& title);
// Its entry in the system's list of programs to uninstall.
std::string UninstallRegistryKey(const std::string& title);

}  // namespace setup
