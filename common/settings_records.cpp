// The store of whole-record settings values: reads that say why nothing
// was read, and writes that put only the program's changes onto what the
// file holds at that moment.
#include "common/settings_records.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <utility>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "win/win_kernel.h"
#include "win/win_paths.h"
#include "win/win_profile.h"

namespace kelt::settings {

ReadOutcome ReadStoredRecord(const char* file, const char* section, const char* key, void* out, size_t size) {
  if (!file || !section || !key || !out || size == 0 || size > 0xFFFFFFFFu) return ReadOutcome::NoRecord;
  SetLastError(ERROR_SUCCESS);
  if (GetPrivateProfileStructA(section, key, out, static_cast<UINT>(size), file)) return ReadOutcome::Read;
  // No file, section or value, or a damaged one: a record to make anew.
  // Anything else (no right to read it, a folder in its place, a failed
  // read) leaves the file's record unknown.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DATA:
      return ReadOutcome::NoRecord;
    default:
      return ReadOutcome::Unreadable;
  }
}

namespace {

// The settings file as the profile calls find it: a bare name lies in the
// settings folder.
std::string SettingsFile(const char* file) {
  const std::string name = file;
  if (name.find_first_of("\\/:") != std::string::npos) return name;
  return win::paths::SettingsFolder() + "\\" + name;
}

}  // namespace

BOOL EditStoredRecord(const char* file, const char* section, const char* key, size_t size, const RecordEdit& edit) {
  if (!file || !*file || !section || !key || size == 0 || size > 0xFFFFFFFFu || !edit) return FALSE;
  try {
    // Another program's edit of this file goes on between no read and write
    // of ours: what edit is given is what the write goes onto.
    orvik::FileClaim claim(SettingsFile(file).c_str());
    if (!claim.held()) return FALSE;
    std::vector<uint8_t> record(size, 0);
    const ReadOutcome now = ReadStoredRecord(file, section, key, record.data(), size);
    if (now != ReadOutcome::Read) std::fill(record.begin(), record.end(), 0);
    if (!edit(record.data(), now)) return TRUE;
    if (now == ReadOutcome::Unreadable) return FALSE;
    return WritePrivateProfileStructA(section, key, record.data(), static_cast<UINT>(size), file) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

void PutChanges(const void* held, const void* now, void* onto, size_t size, const Fields& fields) {
  const auto* h = static_cast<const uint8_t*>(held);
  const auto* n = static_cast<const uint8_t*>(now);
  auto* o = static_cast<uint8_t*>(onto);
  std::vector<bool> inField(size, false);
  for (const Field& f : fields) {
    if (f.offset >= size || f.size == 0 || f.size > size - f.offset) continue;
    for (size_t i = f.offset; i < f.offset + f.size; ++i) inField[i] = true;
    // A field changed at all is taken whole: half of one value and half of
    // another is neither.
    if (std::memcmp(h + f.offset, n + f.offset, f.size) != 0) std::memcpy(o + f.offset, n + f.offset, f.size);
  }
  for (size_t i = 0; i < size; ++i)
    if (!inField[i] && h[i] != n[i]) o[i] = n[i];
}

StoredRecord::StoredRecord(std::string file, std::string section, std::string key, size_t size, SoundCheck sound) {
  Name(std::move(file), std::move(section), std::move(key), size, std::move(sound));
}

void StoredRecord::Name(std::string file, std::string section, std::string key, size_t size, SoundCheck sound) {
  file_ = std::move(file);
  section_ = std::move(section);
  key_ = std::move(key);
  size_ = size;
  sound_ = std::move(sound);
  fields_.clear();
  outcome_ = ReadOutcome::NoRecord;
  held_.clear();
}

ReadOutcome StoredRecord::Read(void* record) {
  if (!record || !Named()) return outcome_ = ReadOutcome::NoRecord;
  std::vector<uint8_t> stored(size_);
  outcome_ = ReadStoredRecord(file_.c_str(), section_.c_str(), key_.c_str(), stored.data(), size_);
  if (outcome_ == ReadOutcome::Read) std::memcpy(record, stored.data(), size_);
  Hold(record);
  return outcome_;
}

void StoredRecord::Hold(const void* record) {
  if (!record || !size_) return;
  const auto* bytes = static_cast<const uint8_t*>(record);
  held_.assign(bytes, bytes + size_);
}

BOOL StoredRecord::Write(const void* record, void* written) {
  if (!record || !Named()) return FALSE;
  try {
    std::vector<uint8_t> merged(size_);
    bool declined = false;
    const BOOL wrote = EditStoredRecord(file_.c_str(), section_.c_str(), key_.c_str(), size_,
                                        [&](void* stored, ReadOutcome now) {
                                          // What the file holds is not known: nothing goes over it.
                                          if (now == ReadOutcome::Unreadable) return !(declined = true);
                                          const bool buildOn = now == ReadOutcome::Read && held_.size() == size_ &&
                                                               (!sound_ || sound_(stored));
                                          if (buildOn) PutChanges(held_.data(), record, stored, size_, fields_);
                                          else std::memcpy(stored, record, size_);
                                          std::memcpy(merged.data(), stored, size_);
                                          return true;
                                        });
    if (!wrote || declined) return FALSE;
    outcome_ = ReadOutcome::Read;
    Hold(record);
    if (written) std::memcpy(written, merged.data(), size_);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

}  // namespace kelt::settings
