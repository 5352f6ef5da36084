#pragma once
// Test support: the ways a user's name may reach one file, for tables of
// cases that must hold by any of them: the name as the disk has it, in
// another case, a symbolic link to it, a hard link to it. A step keyed by
// a name's text instead of the file fails such a table.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "win/win_paths.h"

namespace testing_support {

enum class Spelling { AsOnDisk, OtherCase, SymbolicLink, HardLink };

inline const char* SpellingName(Spelling s) {
  switch (s) {
    case Spelling::AsOnDisk: return "AsOnDisk";
    case Spelling::OtherCase: return "OtherCase";
    case Spelling::SymbolicLink: return "SymbolicLink";
    case Spelling::HardLink: return "HardLink";
  }
  return "";
}

constexpr Spelling kSpellings[] = {Spelling::AsOnDisk, Spelling::OtherCase, Spelling::SymbolicLink,
                                   Spelling::HardLink};

// The name of a file (winPath, "C:\\Folder\\NAME.EXT", as the disk has it)
// by a spelling: itself, its name with each letter's case swapped, or
// "LINK" (symbolic) or "HARD" (hard) with its extension beside it, the link
// MakeSpelling makes.
inline std::string SpelledName(const std::string& winPath, Spelling s) {
  const size_t cut = winPath.find_last_of('\\') + 1;
  std::string name = winPath.substr(cut);
  switch (s) {
    case Spelling::AsOnDisk: return winPath;
    case Spelling::OtherCase:
      for (char& ch : name) {
        const unsigned char u = static_cast<unsigned char>(ch);
        ch = char(std::isupper(u) ? std::tolower(u) : std::toupper(u));
      }
      return winPath.substr(0, cut) + name;
    case Spelling::SymbolicLink:
    case Spelling::HardLink: {
      const size_t dot = name.find_last_of('.');
      return winPath.substr(0, cut) + (s == Spelling::SymbolicLink ? "LINK" : "HARD") +
             (dot == std::string::npos ? std::string() : name.substr(dot));
    }
  }
  return winPath;
}

// Makes the link a spelling names (anew: call it again once the file was
// replaced, which a hard link does not follow).
inline void MakeSpelling(const std::string& winPath, Spelling s) {
  if (s != Spelling::SymbolicLink && s != Spelling::HardLink) return;
  const std::string target = win::paths::ToHost(winPath);
  const std::filesystem::path link = std::filesystem::path(target).parent_path() /
                                     SpelledName(winPath, s).substr(winPath.find_last_of('\\') + 1);
  std::error_code ec;
  std::filesystem::remove(link, ec);
  if (s == Spelling::SymbolicLink) std::filesystem::create_symlink(std::filesystem::path(target).filename(), link);
  else std::filesystem::create_hard_link(target, link);
}

// Whether the spelling still reaches the file as it was made to: a
// symbolic link still a link to it, a hard link still one file with it.
inline bool SpellingIntact(const std::string& winPath, Spelling s) {
  if (s != Spelling::SymbolicLink && s != Spelling::HardLink) return true;
  const std::string target = win::paths::ToHost(winPath);
  const std::string link = std::filesystem::path(target).parent_path() /
                           SpelledName(winPath, s).substr(winPath.find_last_of('\\') + 1);
  struct stat l, t;
  if (lstat(link.c_str(), &l) != 0 || lstat(target.c_str(), &t) != 0 || !S_ISREG(t.st_mode)) return false;
  if (s == Spelling::SymbolicLink) {
    struct stat followed;
    return S_ISLNK(l.st_mode) && stat(link.c_str(), &followed) == 0 && followed.st_ino == t.st_ino;
  }
  return S_ISREG(l.st_mode) && l.st_ino == t.st_ino && l.st_dev == t.st_dev;
}

}  // namespace testing_support
