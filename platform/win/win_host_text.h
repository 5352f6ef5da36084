#pragma once
// The workstation keeps its texts, paths among them, in its ANSI code page
// (Windows-1252); the host's file system and command line speak UTF-8. A
// path crosses converted, both ways, where the path mapping meets the file
// system: win::paths::ToHost gives its names in UTF-8, FromHost (outside
// the root too) and the names a folder search lists come back in the code
// page. A Linux path ToHost handed out is a path too: one in well-formed
// UTF-8 is taken as it is, any other as in the code page. The host converts its command line with WorkstationText and what it
// prints with HostText.
#include <string>
#include <string_view>

#include "win_export.h"

namespace win::paths {
// A host text (UTF-8) in the workstation's code page: a character the code
// page lacks becomes '?', a byte that is no UTF-8 stays as it is.
WIN_CLASS std::string WorkstationText(std::string_view hostText);
// A workstation text (code page) in UTF-8.
WIN_CLASS std::string HostText(std::string_view workstationText);
// One code point appended in UTF-8.
WIN_CLASS void AppendUtf8(std::string& out, char32_t codePoint);
// Whether a text is well-formed UTF-8 (an accented name in the code page
// almost never is).
WIN_CLASS bool IsUtf8(std::string_view text);
// A name a file stores (a method's, a run's, a list's path), in the code
// page. Builds before names were kept in the code page stored them in
// UTF-8: a name whose bytes are well-formed UTF-8 with a character beyond
// ASCII is read as UTF-8; any other as written. Every reader that opens,
// matches or prints a stored name reads it so.
WIN_CLASS std::string StoredNameText(std::string_view stored);
// The same for a path that is to name a file: as written where the file so
// named is there (a name in the code page may happen to be valid UTF-8),
// else as StoredNameText reads it.
WIN_CLASS std::string StoredPathText(std::string_view stored);
}  // namespace win::paths
