#pragma once
// An ini text file held as its lines, so that edits keep every other line,
// comment and line ending as it was. Internal to the stand-in.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win_hand_edited.h"

namespace win::ini {

class IniFile {
 public:
  // Reads the file at a Linux path; false (and an empty file) when it
  // cannot be read, with LoadFailure telling why.
  bool Load(const std::string& hostPath);
  // Why the last Load failed: no file at the path, one that is there
  // but could not be read (no right to, a folder in its place, a failed
  // read), or one whose bytes are no text an editor writes. None after a
  // load that succeeded.
  enum class Failure { None, NoFile, Unreadable, NotText };
  Failure LoadFailure() const { return failure_; }
  // The reason of a NotText failure, in words.
  const std::string& LoadWhy() const { return why_; }
  // Reads the file's bytes as Load does once it has them.
  bool LoadBytes(std::string_view data);
  // Writes the whole file to a temporary beside it and renames it over the
  // old one. False when the folder is missing or not writable.
  bool Save(const std::string& hostPath) const;
  // Save with the file's bytes as Text gave them (the caller has them).
  bool SaveText(const std::string& hostPath, const std::string& data) const;
  // The file's bytes as Save would write them.
  std::string Text() const;

  std::vector<std::string> SectionNames() const;
  bool HasSection(std::string_view section) const;
  // Key names of the first section of that name (keys without '=' too).
  std::vector<std::string> KeyNames(std::string_view section) const;
  // The value of a key, trimmed; false when absent or written without '='.
  bool Get(std::string_view section, std::string_view key, std::string* value) const;
  // The section's entries as "key=value" texts (comments left out).
  std::vector<std::string> SectionEntries(std::string_view section) const;
  // The section's lines as they stand, comments included, up to its last
  // line that is not blank.
  std::vector<std::string> SectionLines(std::string_view section) const;

  void Set(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void DeleteSection(std::string_view section);
  // Replaces the section's body with the given lines (appends the section
  // when it is missing).
  void ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

 private:
  using Line = win::edited::Line;
  // [begin, end) line indexes of each section named so (header included).
  struct Range { size_t header, end; };
  std::vector<Range> FindSections(std::string_view section) const;
  size_t InsertPointAtEnd(const Range& r) const;
  void AppendLine(std::string text);
  std::string DefaultEol() const;

  std::vector<Line> lines_;
  win::edited::Form form_ = win::edited::Form::Plain;  // kept
  Failure failure_ = Failure::None;
  std::string why_;
};

// Holds the exclusive write claim of a settings folder (between threads and
// processes) while a file in it is read, changed and replaced. An edit goes
// on only while held(): unclaimed, two writers would each replace the file
// with what they alone saw.
class FolderWriteLock {
 public:
  // The claim of the folder of hostPath (a Linux path of a file in it).
  // makeFolder: a missing folder is made first (that one level), so that
  // the first writers of a folder not there yet are kept apart as well.
  FolderWriteLock(const std::string& hostPath, bool makeFolder);
  ~FolderWriteLock();
  FolderWriteLock(const FolderWriteLock&) = delete;
  FolderWriteLock& operator=(const FolderWriteLock&) = delete;

  // False, with errno telling why, when the claim could not be taken.
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The Linux folder a Linux path lies in ("/a/b" -> "/a").
std::string FolderOf(const std::string& hostPath);

// Reads a settings file by its workstation name (a bare name lies in the
// settings folder), as the profile calls do; false, with the error set, when
// it cannot be read (it then reads as empty).
bool LoadProfile(const char* file, IniFile* ini);
// Reads a settings file, lets edit change it and replaces it, under the
// folder's write claim, as the profile writes do: the file's other writers
// wait, so what edit looked at still holds when it is written. edit gets
// whether the file was there and returns false when nothing is to change
// (the file is then left alone, as it is when the text came out the same).
// False, with the error set, when the claim cannot be taken or the file
// cannot be read or replaced; nothing is written then. makeFolder: a
// missing folder is made (the registry's); otherwise it is an error.
bool EditProfile(const char* file, const std::function<bool(IniFile&, bool)>& edit, bool makeFolder = false);
// A key's value as the profile calls hand it out: one pair of enclosing
// quotes taken off, cut at a NUL; false when the key is absent.
bool ProfileValue(const IniFile& ini, std::string_view section, std::string_view key, std::string* value);

// Case-insensitive equality of names, as the settings files compare them.
bool SameName(std::string_view a, std::string_view b);
std::string_view Trim(std::string_view s);

}  // namespace win::ini
