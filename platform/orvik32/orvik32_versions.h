#pragma once
// The version history of a file as the archive keeps it: how many versions
// were saved. The history itself is the file's "VersionLog" section
// (WriteVersionLogText, AddVersionLogEntry).
#include <cstddef>
#include <cstdint>

#include "orvik32.h"

// What the version history of a file holds (276 bytes). Its log keeps every
// version saved, so the oldest version held is always number 1.
#pragma pack(push, 1)
struct VERSION_HISTORY_INFO {
  char fileName[260];       // the file asked about
  int32_t lastTime;         // 260: time of the newest entry, 0 without entries
  int32_t reserved;         // 264
  uint32_t versionsSaved;   // 268: entries of the log (versions saved before the current one)
  uint32_t oldestVersion;   // 272: number of the oldest version held
};
#pragma pack(pop)
static_assert(sizeof(VERSION_HISTORY_INFO) == 276);
static_assert(offsetof(VERSION_HISTORY_INFO, versionsSaved) == 268);
static_assert(offsetof(VERSION_HISTORY_INFO, oldestVersion) == 272);
#define VERSION_INFO_OK 0
#define VERSION_INFO_ERR_ARGUMENT 1
#define VERSION_INFO_ERR_FILE 2  // the file is missing or is no sectioned file
// Fills info (cleared first) for path; VERSION_INFO_OK on success. A file
// without a history has saved no versions.
ORVIK_API int32_t GetVersionHistoryInfo(const char* path, VERSION_HISTORY_INFO* info);
