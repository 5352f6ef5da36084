#pragma once
// The archive's records as bytes. Every record ends with an FNV-1a
// checksum of the bytes before it; a record that does not read back whole
// (short, long, a count past its end, a checksum that differs) is refused.
//
// "VnkArchive": "VNKA", u16 format (1), u16 0, i32 archived count, i32 tip
// version, u32 created time, u32 tip time, char[64] tip user, char[260]
// archive name, u32 reason length, the tip's reason, u32 checksum.
// "VnkVersion.<n>": "VNKV", u16 format (1), u16 0, i32 version, u32 saved
// time, char[64] user, i32 file type code, u16 format word, u16 0, u32
// reason length, reason, u32 section count, then per section u16 name
// length, name, u32 byte count, bytes; u32 checksum.
//
// Every reader of the archive (its listing, extraction, the version numbers
// and the version log) reads these records through LoadArchiveState and
// ReadVersionRecord, and takes every size the writer stores.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orvik32/orvik32_versions.h"
#include "win/win_crt.h"

#define ORVIK_RECORDS_API __attribute__((visibility("default")))

namespace vennick {

// Stored times are unsigned seconds (win::crt::StoredTime32).
struct ArchiveState {
  int32_t archivedCount = 0;
  int32_t tipVersion = 0;
  win::crt::StoredTime32 createdTime{};
  win::crt::StoredTime32 tipTime{};
  std::string tipUser;
  // The name given when the archive was made: its field's bytes, kept as
  // read and shown nowhere (the file is its own archive, wherever it is).
  std::string archiveName;
  std::string tipReason;
};

// The stored field of an archive's name (kArchiveNameSize bytes): the name
// when it fits whole, else none (never a shortened one).
ORVIK_RECORDS_API std::string ArchiveNameField(const std::string& name);
inline constexpr size_t kArchiveNameSize = 260;

struct SectionCopy {
  std::string name;
  std::string bytes;
};

struct VersionRecord {
  int32_t version = 0;
  win::crt::StoredTime32 savedTime{};
  std::string user;
  int32_t typeCode = 0;
  uint16_t formatWord = 0;
  std::string reason;
  std::vector<SectionCopy> sections;
};

ORVIK_RECORDS_API std::string FormatArchiveState(const ArchiveState& state);
ORVIK_RECORDS_API bool ParseArchiveState(const char* bytes, size_t size, ArchiveState* state);
ORVIK_RECORDS_API std::string FormatVersionRecord(const VersionRecord& record);
// withSections false reads the facts and reason only (the checksum is still checked).
ORVIK_RECORDS_API bool ParseVersionRecord(const char* bytes, size_t size, VersionRecord* record, bool withSections);

// The largest record the archive stores (SetVersionRecordLimit); its
// writer refuses a larger one and its readers take any up to it.
ORVIK_RECORDS_API uint32_t VersionRecordLimit();
// A formatted record the archive may store.
inline bool StorableRecord(const std::string& bytes) { return bytes.size() <= VersionRecordLimit(); }

ORVIK_RECORDS_API std::string VersionSectionName(int32_t version);


// kDamaged: read, and not a record the archive wrote; kUnread: there, or
// not told, and its bytes could not be read.
enum class RecordRead { kOk, kMissing, kDamaged, kUnread };
// The archive's state of file (kMissing: the file keeps no archive).
ORVIK_RECORDS_API RecordRead LoadArchiveState(const char* file, ArchiveState* state);
// Archived version `version` of file (kMissing: there is no such record).
ORVIK_RECORDS_API RecordRead ReadVersionRecord(const char* file, int32_t version, VersionRecord* record,
                                               bool withSections);

}  // namespace vennick
