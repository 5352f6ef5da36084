// File information: numbered facts a data file's writer records (point
// count 0x5A, file type 0x42, module 4 ...) kept in the file's own table.
#include <map>

#include "handle_registry.h"
#include "orvik32.h"
#include "section_store.h"
#include "win/win_file_facts.h"

namespace orvik {
namespace {

// Snapshot of the file_info table as it stood when OpenFileInfo ran; a later SetFileInfoLong on
// the same file does not change an open handle's map.
class FileInfoHandle : public Handle {
 public:
  std::map<int32_t, int64_t> fields;
  // A field never stored reads 0, the same as one stored as 0.
  int64_t Get(int32_t id) const {
    auto it = fields.find(id);
    return it == fields.end() ? 0 : it->second;
  }
};

// Refuses an empty path, a write-protected file, or one whose section changes are not allowed. The
// upsert keeps one row per field, so setting field 4 twice leaves only the later value.
BOOL SetField(const char* path, int32_t fieldId, int64_t value) {
  if (!path || !*path || win::facts::IsWriteProtected(path)) return FALSE;
  ConnPtr c = Connect(path);
  if (!c || !SectionChangeAllowed(path, c.get())) return FALSE;
  Query q(c.get(),
          "INSERT INTO file_info(field, value) VALUES(?1, ?2)"
          " ON CONFLICT(field) DO UPDATE SET value = excluded.value");
  q.Int(1, fieldId).Int(2, value);
  return q.Done() ? TRUE : FALSE;
}

}  // namespace
}  // namespace orvik

using namespace orvik;

// The kind is not used: every kind sees the same facts.
HSECTION OpenFileInfo(const char* path, int32_t) {
  try {
    if (!path) return nullptr;
    ConnPtr c = Connect(path);
    if (!c) return nullptr;
    auto h = std::make_shared<FileInfoHandle>();
    Query q(c.get(), "SELECT field, value FROM file_info");
    if (!q.ok()) return nullptr;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
      // Ids come back as 32-bit ints; if two rows give one id, the later row's value wins in the
      // map.
      h->fields[sqlite3_column_int(q.get(), 0)] = sqlite3_column_int64(q.get(), 1);
    }
    // A step error partway through drops the half-filled handle instead of registering a partial
    // set.
    if (rc != SQLITE_DONE) return nullptr;
    return AddHandle(std::move(h));
  } catch (...) {
    return nullptr;
  }
}

int32_t GetFileInfoLong(HSECTION handle, int32_t, int32_t fieldId) {
  auto h = FindHandle<FileInfoHandle>(handle);
  return h ? static_cast<int32_t>(h->Get(fieldId)) : 0;
}

int16_t GetFileInfoShort(HSECTION handle, int32_t, int32_t fieldId) {
  auto h = FindHandle<FileInfoHandle>(handle);
  // The stored 64-bit value is cut to 16 bits, so a stored 70000 reads back as 4464 (70000 -
  // 65536).
  return h ? static_cast<int16_t>(h->Get(fieldId)) : 0;
}

void CloseFileInfo(HSECTION handle) {
  // Only a file-information handle is taken, so a section or listing handle passed here stays
  // registered.
  if (FindHandle<FileInfoHandle>(handle)) TakeHandle(handle);
}

BOOL SetFileInfoLong(const char* path, int32_t fieldId, int32_t value) {
  try {
    // Both setters widen the value to 64 bits for storage, and catch everything so no exception
    // crosses the C interface.
    return SetField(path, fieldId, value);
  } catch (...) {
    return FALSE;
  }
}

BOOL SetFileInfoShort(const char* path, int32_t fieldId, int16_t value) {
  try {
    return SetField(path, fieldId, value);
  } catch (...) {
    return FALSE;
  }
}
