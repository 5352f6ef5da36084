#pragma once
// Test support: versions saved into a file's version archive as a save
// under version control makes them, one a reason; the file's content
// differs per version.
#include <string>
#include <vector>

#include "orvik32/orvik32.h"
#include "vennick/vennick.h"

// Saves one version a reason (the first makes the archive over what the
// file holds); false at the first step that fails.
inline bool SaveArchivedVersions(const std::string& path, const std::vector<std::string>& reasons) {
  for (const std::string& reason : reasons) {
    VERSION_ARCHIVE_INFO info;
    const int32_t opened = GetVersionArchiveInfo(path.c_str(), &info) == VNK_ERR_NO_ARCHIVE
                               ? CreateVersionArchive(path.c_str(), path.c_str(), reason.c_str())
                               : WriteVersionReason(path.c_str(), reason.c_str());
    if (opened != VNK_OK) return false;
    HSECTION s = CreateSection(path.c_str(), "Saved.Content", nullptr);
    const bool wrote = s && WriteSection(s, reason.data(), uint32_t(reason.size())) == reason.size();
    if (!(s && CloseSection(s) && wrote)) {
      AbortVersionTip(path.c_str());
      return false;
    }
    if (CommitVersionTip(path.c_str()) != VNK_OK) return false;
  }
  return true;
}
