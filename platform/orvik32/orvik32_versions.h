#pragma once
// The version history of a file as its version archive keeps it: how many
// versions were saved (GetVersionHistoryInfo) and their log
// (WriteVersionLogText). A file under version control is its own archive:
// the section "VnkArchive" holds the archive's state and the tip's facts,
// "VnkVersion.<n>" archived version n (see the version archive).
#include <cstddef>
#include <cstdint>

#include "orvik32.h"
#include "win/win_crt.h"

#define VNK_ARCHIVE_SECTION "VnkArchive"
#define VNK_VERSION_STEM "VnkVersion."
// What a list of versions shows in place of a version's user when its
// record is not there or does not parse, and when it could not be read.
#define VNK_DAMAGED_VERSION_USER "(damaged version record)"
#define VNK_UNREAD_VERSION_USER "(Cannot read version record)"

// What the version history of a file holds (276 bytes). Its archive keeps
// every version saved, so the oldest version held is always number 1.
#pragma pack(push, 1)
struct VERSION_HISTORY_INFO {
  char fileName[260];       // the file asked about
  win::crt::StoredTime32 lastTime;  // 260: time the current version was saved, 0 when none was
  int32_t reserved;         // 264
  uint32_t versionsSaved;   // 268: versions saved before the current one
  uint32_t oldestVersion;   // 272: number of the oldest version held
};
#pragma pack(pop)
static_assert(sizeof(VERSION_HISTORY_INFO) == 276);
static_assert(offsetof(VERSION_HISTORY_INFO, versionsSaved) == 268);
static_assert(offsetof(VERSION_HISTORY_INFO, oldestVersion) == 272);
#define VERSION_INFO_OK 0
#define VERSION_INFO_ERR_ARGUMENT 1
#define VERSION_INFO_ERR_FILE 2  // the file is missing or is no sectioned file
#define VERSION_INFO_ERR_READ 3  // the file or its archive is there and could not be read
// Fills info (cleared first) for path; VERSION_INFO_OK on success. A file
// without an archive has saved no versions; one whose archive does not
// parse answers VERSION_INFO_ERR_FILE, one that could not be read (nor
// told there) VERSION_INFO_ERR_READ.
ORVIK_API int32_t GetVersionHistoryInfo(const char* path, VERSION_HISTORY_INFO* info);
