/*
 * Lists a file's section names once in the constructor, and answers each question about a name
 * from that list, ignoring case. When the listing fails or any name cannot be read, listed_ stays
 * false and every question goes to SectionThere on the file.
 */
#include "quant/section_names.h"

#include <algorithm>

#include "orvik32/orvik32.h"
#include "win/win_crt.h"

namespace quant {

SectionNames::SectionNames(const char* file) : file_(file ? file : "") {
  HSECTION listing = file ? FindSectionsByStem(file, "") : nullptr;
  if (!listing) return;
  bool ok = true;
  const int32_t count = CountSectionMatches(listing);
  for (int32_t i = 0; ok && i < count; ++i) {
    char name[300] = {};
    // One unreadable name stops the loop, and the partial list is never used.
    ok = GetSectionMatchName(listing, i, name, sizeof name) != FALSE;
    if (ok) names_.emplace_back(name);
  }
  CloseReadSection(listing);
  listed_ = ok;
}

bool SectionNames::Has(const char* name) const { return There(name) > 0; }

int SectionNames::There(const char* name) const {
  if (!name) return 0;
  if (!listed_) return SectionThere(file_.c_str(), name);
  return std::any_of(names_.begin(), names_.end(), [name](const std::string& n) { return _stricmp(n.c_str(), name) == 0; })
             ? 1
             : 0;
}

}  // namespace quant
