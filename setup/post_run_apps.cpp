/*
 * Reads and edits the workstation ini's PostRunApplications section, a numbered list of commands
 * held as CommandCount plus five keys per entry, whose names come from key formats in string
 * resources 1 to 5. Single reads and writes go straight to the ini. The list edits load the
 * section into a PostRunSection, change it in memory while recording each key change, and commit
 * every change in one write. ApplyPostRunApps drives these edits for a script's append and insert
 * values. It first records the section for the undo, then either replaces an entry whose command
 * already contains the new one or adds a new entry, and sets the run's failed flag on any failure.
 */
#include "post_run_apps.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "run_state.h"
#include "script_format.h"
#include "setting_way_back.h"
#include "setup_log.h"
#include "system_routines.h"
#include "win/win_hand_edited.h"
#include "win/win_profile.h"
#include "win/win_user.h"

namespace setup {

namespace {

const char kSection[] = "PostRunApplications";

// Item numbers 1 to 5 double as the ids of the string resources holding each item's key format;
// anything outside that range, or a resource that loads nothing, gives false and leaves format
// untouched.
bool KeyFormat(int item, std::string* format) {
  char buf[64] = {};
  if (item < 1 || item > 5 || LoadStringA(TheRun().instance, static_cast<UINT>(item), buf, sizeof buf) <= 0) return false;
  *format = buf;
  return true;
}

// The resource text is used as a printf format with the index as its only argument, so it must
// hold one int conversion; keys longer than 79 characters are cut.
std::string Key(const std::string& format, int index) {
  char key[80];
  std::snprintf(key, sizeof key, format.c_str(), index);
  return key;
}

const std::string& Ini() { return TheRun().workstationIni; }

// The section as read, and the keys changed since, written key by key in
// one write of the ini: every other line of the section (the user's
// comments among them) stays as it stands, and a run stopped in the middle
// leaves the list as it was before the edit or as it is after it.
class PostRunSection {
 public:
  // GetPrivateProfileSectionA returns the buffer size minus two when the section does not fit, so
  // the loop doubles until a read ends short of that: 4096 bytes returning 4094 grows to 8192.
  PostRunSection() {
    std::vector<char> buf(4096);
    for (;;) {
      const DWORD n = GetPrivateProfileSectionA(kSection, buf.data(), static_cast<DWORD>(buf.size()), Ini().c_str());
      if (n + 2 < buf.size()) break;
      buf.assign(buf.size() * 2, '\0');
    }
    // The section arrives as NUL-terminated lines ended by an empty one; a line without '=' is
    // kept with no value so Find never matches it, and keys are stored untrimmed.
    for (const char* p = buf.data(); *p; p += std::strlen(p) + 1) {
      const std::string line = p;
      const size_t eq = line.find('=');
      if (eq == std::string::npos) lines_.emplace_back(line, std::nullopt);
      else lines_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  int Count() const {
    const std::optional<std::string> v = Get("CommandCount");
    // The count is taken as a 16-bit signed number, as PostRunCount does: 65537 reads as 1, while
    // 40000 wraps negative and is clamped to 0, as is a missing key.
    const int16_t n = static_cast<int16_t>(v ? std::atoi(v->c_str()) : 0);
    return n < 0 ? 0 : n;
  }
  void SetCount(int n) { Set("CommandCount", std::to_string(n)); }
  std::optional<std::string> Item(int index, int item) const {
    std::string format;
    if (!KeyFormat(item, &format)) return std::nullopt;
    return Get(Key(format, index));
  }
  void SetItem(int index, int item, const std::optional<std::string>& text) {
    std::string format;
    // An index below 1 or an unknown item changes nothing; no text erases the key instead of
    // writing it empty.
    if (index < 1 || !KeyFormat(item, &format)) return;
    if (text) Set(Key(format, index), *text);
    else Erase(Key(format, index));
  }
  void MoveEntry(int from, int to) {
    // All five keys are written at the destination: a key missing at the source becomes "ALL" for
    // items 3 and 4 and empty text for the others.
    for (int item = 1; item <= 5; ++item) {
      const std::optional<std::string> v = Item(from, item);
      SetItem(to, item, v ? *v : item == 3 || item == 4 ? "ALL" : "");
    }
  }
  void WriteEntry(int index, const PostRunItems& items) {
    for (int item = 1; item <= 5; ++item) SetItem(index, item, items[item - 1]);
  }
  bool Commit() const {
    // Nothing reaches the ini until here, so a section object dropped without Commit writes
    // nothing; the edits go in the order they were recorded, in one EditProfileKeys call whose
    // result is returned.
    RemoveLeftoverTemporariesIn(FolderOf(Ini()));
    return win::edited::EditProfileKeys(Ini().c_str(), edits_);
  }

 private:
  using Line = std::pair<std::string, std::optional<std::string>>;
  std::vector<Line>::const_iterator Find(const std::string& key) const {
    // Keys match case-insensitively after blanks and tabs are trimmed; only the first matching
    // line with a value counts.
    return std::find_if(lines_.begin(), lines_.end(),
                        [&](const Line& l) { return l.second && EqualsNoCase(Trimmed(l.first), key); });
  }
  // As the profile calls read it: one pair of quotes taken off.
  std::optional<std::string> Get(const std::string& key) const {
    const auto it = Find(key);
    if (it == lines_.end()) return std::nullopt;
    return std::string(win::edited::Unquoted(Trimmed(*it->second)));
  }
  // The value also changes in memory so that later reads in the same edit, such as the next
  // MoveEntry, see it; every Set is recorded even when the value is unchanged, and a new key goes
  // at the end.
  void Set(const std::string& key, const std::string& value) {
    const auto it = Find(key);
    if (it == lines_.end()) lines_.emplace_back(key, value);
    else lines_[static_cast<size_t>(it - lines_.begin())].second = value;
    edits_.push_back({kSection, key, value, false});
  }
  // A key that is not present records no edit.
  void Erase(const std::string& key) {
    const auto it = Find(key);
    if (it == lines_.end()) return;
    lines_.erase(it);
    edits_.push_back({kSection, key, "", true});
  }
  static std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
  }
  std::vector<Line> lines_;
  std::vector<win::edited::KeyEdit> edits_;
};

}  // namespace

// An unknown item returns def without reading; an index below 1 reads entry 1, and values longer
// than 511 characters come back cut.
std::string ReadPostRunItem(int index, int item, const std::string& def) {
  std::string format;
  if (!KeyFormat(item, &format)) return def;
  char buf[512] = {};
  GetPrivateProfileStringA(kSection, Key(format, index < 1 ? 1 : index).c_str(), def.c_str(), buf, sizeof buf,
                           Ini().c_str());
  return buf;
}

// Writes straight to the ini, unlike the list edits; a null text deletes the key, as
// WritePrivateProfileStringA does. Returns 0 for an index below 1 or an unknown item.
int WritePostRunItem(int index, int item, const char* text) {
  std::string format;
  if (index < 1 || !KeyFormat(item, &format)) return 0;
  return WritePrivateProfileStringA(kSection, Key(format, index).c_str(), text, Ini().c_str());
}

int PostRunCount() {
  const int16_t n = static_cast<int16_t>(GetPrivateProfileIntA(kSection, "CommandCount", 0, Ini().c_str()));
  return n < 0 ? 0 : n;
}

// Reads the ini directly, so it sees only committed edits. The match is a case-insensitive
// containment test on item 1, so a command found inside a longer command line counts; 0 means no
// match after start.
int FindPostRunEntry(int start, const std::string& command) {
  const int n = PostRunCount();
  for (int i = start + 1; i <= n; ++i)
    if (ContainsNoCase(ReadPostRunItem(i, 1, ""), command)) return i;
  return 0;
}

int AppendPostRunEntry(const PostRunItems& items) {
  PostRunSection list;
  const int n = list.Count() + 1;
  list.SetCount(n);
  list.WriteEntry(n, items);
  return list.Commit() ? n : 0;
}

int InsertPostRunEntry(int position, const PostRunItems& items) {
  PostRunSection list;
  const int n = list.Count();
  // Position is clamped to 1..n+1: with 3 entries, 0 becomes 1 and 9 becomes 4, which is an
  // append.
  if (position < 1) position = 1;
  if (position > n) position = n + 1;
  // Entries shift up from the last one down so none is overwritten before it is read: inserting at
  // 2 of 3 moves 3 to 4, then 2 to 3, then writes 2.
  for (int i = n; i >= position; --i) list.MoveEntry(i, i + 1);
  list.WriteEntry(position, items);
  list.SetCount(n + 1);
  return list.Commit() ? n + 1 : 0;
}

int ReplacePostRunEntry(int index, const PostRunItems& items) {
  PostRunSection list;
  if (index < 1 || index > list.Count()) return 0;
  list.WriteEntry(index, items);
  return list.Commit() ? index : 0;
}

int RemovePostRunEntry(int index) {
  PostRunSection list;
  const int n = list.Count();
  if (index < 1 || index > n) return 0;
  // Removing entry 1 of 3 moves 2 to 1 and 3 to 2, then erases the five keys of 3 and sets the
  // count to 2; success returns 1, not the index.
  for (int i = index + 1; i <= n; ++i) list.MoveEntry(i, i - 1);
  for (int item = 1; item <= 5; ++item) list.SetItem(n, item, std::nullopt);
  list.SetCount(n - 1);
  return list.Commit() ? 1 : 0;
}

void ApplyPostRunApps(const std::string& appendValue, const std::string& insertValue) {
  RunState& r = TheRun();
  // With neither value set, nothing is recorded for the undo.
  if (IsNone(appendValue) && IsNone(insertValue)) return;
  // The list as it was goes into the way back before any edit of it.
  if (!KeepSettingWayBack({Setting::kIniSection, Ini(), kSection, ""})) {
    LogLine("Failed to keep the post-run list for the undo: it is left as it is");
    r.failed = 1;
    return;
  }
  if (!IsNone(appendValue)) {
    PostRunItems items;
    bool complete = true;
    // GetField is called before the && so every field is read even after one is missing; only the
    // command, item 1, gets placeholder expansion.
    for (int f = 1; f <= 5; ++f) complete = GetField(appendValue, f, &items[f - 1]) && complete;
    if (complete && !ExpandSetupValue(items[0])) {
      r.failed = 1;
      LogLine("Failed to expand value in AppendPostRunApp line: " + appendValue + ". Check setup value name such as ^DEST^");
      complete = false;
    }
    if (!complete) {
      LogLine("Bad AppendPostRun line: " + appendValue);
      r.failed = 1;
    } else if (const int i = FindPostRunEntry(0, items[0])) {
      if (ReplacePostRunEntry(i, items)) {
        LogLine("Replaced AppendPostRun line: " + appendValue + ".");
      } else {
        LogLine("Failed AppendPostRun line: " + appendValue + ". replacing line " + std::to_string(i));
        r.failed = 1;
      }
    } else if (AppendPostRunEntry(items)) {
      LogLine("Appended AppendPostRun line: " + appendValue);
    } else {
      LogLine("Failed AppendPostRun line: " + appendValue);
      r.failed = 1;
    }
  }
  if (!IsNone(insertValue)) {
    std::string position;
    PostRunItems items;
    // Field 1 is the position, and fields 2 to 6 are the five items.
    bool complete = GetField(insertValue, 1, &position);
    for (int f = 2; f <= 6; ++f) complete = GetField(insertValue, f, &items[f - 2]) && complete;
    if (complete && !ExpandSetupValue(items[0])) {
      r.failed = 1;
      LogLine("Failed to expand value in InsertPostRunApp line: " + insertValue + ". Check setup value name such as ^DEST^");
      complete = false;
    }
    // The items after the command lose their quotes here, which the append line's items do not;
    // this runs whether or not the line was complete.
    for (int f = 1; f < 5; ++f) items[f] = WithoutQuotes(items[f]);
    if (!complete) {
      LogLine("Bad InsertPostRun line: " + insertValue);
      r.failed = 1;
    } else if (const int i = FindPostRunEntry(0, items[0])) {
      if (ReplacePostRunEntry(i, items)) {
        LogLine("Replaced InsertPostRun line: " + insertValue + ". replacing line " + std::to_string(i));
      } else {
        LogLine("Failed InsertPostRun line: " + insertValue + ". replacing line " + std::to_string(i));
        r.failed = 1;
      }
    } else if (InsertPostRunEntry(std::atoi(position.c_str()), items)) {
      LogLine("Inserted InsertPostRun line: " + insertValue);
    } else {
      LogLine("Failed InsertPostRun line: " + insertValue);
      r.failed = 1;
    }
  }
}

}  // namespace setup
