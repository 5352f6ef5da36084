/*
 * Keeps an ordered list of section changes, one per name (names compared without case). A change
 * is either copy from the scratch file or remove, and an empty name means every Run section. Apply
 * replays the list against the data file and stops at the first failure.
 */
#include "quant/pending_sections.h"

#include <algorithm>

#include "nabrit/nabrit.h"
#include "orvik32/orvik32.h"
#include "win/win_crt.h"

namespace quant {

namespace {

bool IsRunSection(const std::string& name) {
  // "Run" is matched without case and must be followed by a digit from 1 to 9. So "Run1" and
  // "run12" match, but "Run", "Run0" and "Runs" do not.
  return name.size() > 3 && _strnicmp(name.c_str(), "Run", 3) == 0 && name[3] >= '1' && name[3] <= '9';
}

// A section removed in the batch, when the file (as staged) holds it.
bool Remove(const char* dataFile, const char* name) {
  return DeleteSectionIfThere(dataFile, name) != FALSE;
}

}  // namespace

void PendingSections::Put(const char* name, bool stored) {
  if (!name) return;
  // A later change of a section replaces the earlier one.
  changes_.erase(std::remove_if(changes_.begin(), changes_.end(),
                                [name](const Change& c) { return _stricmp(c.name.c_str(), name) == 0; }),
                 changes_.end());
  changes_.push_back(Change{name, stored});
}

bool PendingSections::StoreFile(const char* file, const char* name) {
  if (!Held() || !file || !name || !StoreFileAsSection(file, scratch_.c_str(), name)) return false;
  Stored(name);
  return true;
}

void PendingSections::DeleteRuns() {
  // Mini runs stored before are gone with them.
  changes_.erase(std::remove_if(changes_.begin(), changes_.end(), [](const Change& c) { return IsRunSection(c.name); }),
                 changes_.end());
  changes_.push_back(Change{"", false});
}

bool PendingSections::Apply(const char* dataFile) const {
  if (changes_.empty()) return true;
  if (!dataFile) return false;
  for (const Change& c : changes_) {
    if (c.name.empty()) {
      HSECTION listing = FindSectionsByStem(dataFile, "Run");
      if (!listing) return false;
      std::vector<std::string> runs;
      bool listed = true;
      const int32_t count = CountSectionMatches(listing);
      for (int32_t i = 0; listed && i < count; ++i) {
        char name[300] = {};
        // Every matching name is collected and the listing closed before anything is deleted. A
        // name that cannot be read stops Apply before any removal.
        listed = GetSectionMatchName(listing, i, name, sizeof name) != FALSE;
        if (listed && IsRunSection(name)) runs.emplace_back(name);
      }
      (void)CloseSection(listing);
      if (!listed) return false;
      for (const std::string& n : runs)
        if (!Remove(dataFile, n.c_str())) return false;
    } else if (!c.stored) {
      if (!Remove(dataFile, c.name.c_str())) return false;
    } else if (!Held() || !CopySection(scratch_.c_str(), c.name.c_str(), dataFile, c.name.c_str())) {
      return false;
    }
  }
  return true;
}

}  // namespace quant
