// Sections by (file, name): open handles with a position, and the
// whole-section operations. A handle holds the section's bytes in memory;
// a writing handle commits them in one transaction when it closes, so a
// section is only ever seen old or new, whole.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "handle_registry.h"
#include "orvik32.h"
#include "orvik32_batches.h"
#include "orvik32_faults.h"
#include "orvik32_reads.h"
#include "section_reading.h"
#include "section_store.h"
#include "win/win_faults.h"
#include "win/win_kernel.h"
#include "win/win_file_facts.h"
#include "win/win_large_buffer.h"
#include "win/win_paths.h"

namespace orvik {
namespace {


// A growable byte buffer that does not zero what it will overwrite anyway.
// Big ones come from the system's large-buffer pages: filling a whole
// section then costs few page faults.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  // Moved whole: a section closed into a batch hands its bytes on as they are.
  Bytes(Bytes&& o) noexcept : size(o.size), p_(o.p_), cap_(o.cap_) { o.p_ = nullptr, o.cap_ = 0, o.size = 0; }
  Bytes& operator=(Bytes&& o) noexcept {
    if (this != &o) {
      Release(p_, cap_);
      p_ = o.p_, cap_ = o.cap_, size = o.size;
      o.p_ = nullptr, o.cap_ = 0, o.size = 0;
    }
    return *this;
  }
  ~Bytes() { Release(p_, cap_); }

  uint8_t* data() const { return p_; }
  uint32_t size = 0;

  bool Reserve(uint64_t n) {
    if (n <= cap_) return true;
    if (n > MaxSectionSize()) return false;
    uint64_t newCap = cap_ < 4096 ? 4096 : static_cast<uint64_t>(cap_) * 2;
    if (newCap < n) newCap = n;
    if (newCap > MaxSectionSize()) newCap = MaxSectionSize();
    uint8_t* q = Acquire(newCap);
    if (!q) return false;
    if (size) std::memcpy(q, p_, size);
    Release(p_, cap_);
    p_ = q;
    cap_ = static_cast<uint32_t>(newCap);
    return true;
  }

 private:
  static constexpr uint64_t kLarge = 1u << 21;
  static uint8_t* Acquire(uint64_t n) {
    if (n >= kLarge) return static_cast<uint8_t*>(win::memory::AllocLarge(n));
    return new (std::nothrow) uint8_t[n];
  }
  static void Release(uint8_t* p, uint64_t n) {
    if (!p) return;
    if (n >= kLarge) {
      win::memory::FreeLarge(p, n);
    } else {
      delete[] p;
    }
  }
  uint8_t* p_ = nullptr;
  uint32_t cap_ = 0;
};

// Reads a whole section within one read transaction.
bool LoadSection(Conn* c, const char* name, Bytes* out) {
  SectionPlace place;
  SectionBlob blob;
  if (!LocateSection(c, name, &place, &blob) || !out->Reserve(place.size)) return false;
  if (place.size > 0 && !StoreReadAllowed(0, place.size)) return false;
  // In steps, so that no single read asks for more than an int counts.
  constexpr uint32_t kStep = 1u << 30;
  for (uint64_t at = 0; at < place.size; at += kStep) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kStep, place.size - at));
    if (!blob.Read(out->data() + at, n, at)) {
      SetLastError(ERROR_READ_FAULT);
      return false;
    }
  }
  out->size = static_cast<uint32_t>(place.size);
  return true;
}

}  // namespace

// A file in the temporary folder is the private work of the program that
// made it there.
bool Private(const char* path, const std::string& hostPath) {
  return IsScratch(hostPath) || win::paths::LiesInside(path, win::paths::TempFolder());
}

// Every shared file, whatever its kind and whether its head reads or not,
// is changed under its claim only: so no writer can walk around it.
bool SectionChangeAllowed(const char* path, Conn* c) {
  if (c && (HoldsFileChange(path) || Private(path, c->hostPath()))) return true;
  SetLastError(ERROR_NOT_LOCKED);
  return false;
}

namespace {

// Stores (replacing) one section in its own write transaction.
bool StoreSection(Conn* c, const char* name, const void* data, uint32_t size) {
  Transaction t(c, true);
  return t.ok() && PutSection(c, name, data, size) && t.Commit();
}

// The staged changes of this thread's open batch: sections by name (any
// case), each new bytes or a deletion, in the order first staged.
struct Staged {
  std::string name;
  bool deleted = false;
  Bytes bytes;
};
struct Batch {
  std::string path;
  std::vector<Staged> changes;
  Staged* Find(const char* name) {
    for (Staged& c : changes)
      if (strcasecmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
  }
  Staged& Put(const char* name) {
    if (Staged* c = Find(name)) return *c;
    changes.push_back(Staged{name, false, {}});
    return changes.back();
  }
};
thread_local Batch* t_batch = nullptr;

Batch* BatchOf(const char* path) {
  return t_batch && path && strcasecmp(t_batch->path.c_str(), path) == 0 ? t_batch : nullptr;
}

// A connection that may write, for files that are not write-protected.
ConnPtr ConnectForWriting(const char* path) {
  if (!path || !*path) return ConnPtr();
  bool writeProtected = false;
  ConnPtr c = Connect(path, &writeProtected);
  if (writeProtected || (c && sqlite3_db_readonly(c->db(), "main") != 0)) return ConnPtr();
  return c;
}

class SectionHandle : public SectionBase {
 public:
  SectionHandle(std::string path, std::string name, bool writable)
      : path_(std::move(path)), name_(std::move(name)), writable_(writable) {}

  bool Close() override {
    if (!writable_ || !dirty_) return true;
    // A write that could not be taken leaves the section as it was: what
    // came before it is no whole section.
    if (failed_) return false;
    if (Batch* b = BatchOf(path_.c_str())) {
      Staged& c = b->Put(name_.c_str());
      c.deleted = false;
      c.bytes = std::move(bytes_);  // the handle closes: its bytes are staged as they are
      dirty_ = false;
      return true;
    }
    if (!WriteAllowed()) return false;
    ConnPtr c = ConnectForWriting(path_.c_str());
    return c && SectionChangeAllowed(path_.c_str(), c.get()) &&
           StoreSection(c.get(), name_.c_str(), bytes_.data(), bytes_.size);
  }

  bool HoldsChanges() const override { return writable_ && dirty_; }

  uint32_t Size() override { return bytes_.size; }

  uint32_t Seek(int32_t offset, int32_t origin) override {
    int64_t base;
    switch (origin) {
      case 0: base = 0; break;
      case 1: base = pos_; break;
      case 2: base = bytes_.size; break;
      default: return 0xFFFFFFFFu;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > MaxSectionSize()) return 0xFFFFFFFFu;
    pos_ = static_cast<uint32_t>(target);
    return pos_;
  }

  uint32_t Read(void* buffer, uint32_t count) override {
    if (!buffer || pos_ >= bytes_.size) return 0;
    const uint32_t n = count < bytes_.size - pos_ ? count : bytes_.size - pos_;
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

  uint32_t Write(const void* buffer, uint32_t count) override {
    if (!writable_ || !buffer || count == 0) return 0;
    const uint64_t end = static_cast<uint64_t>(pos_) + count;
    if (DataWriteFails() || end > MaxSectionSize() || !bytes_.Reserve(end)) {
      failed_ = true;
      return 0;
    }
    if (pos_ > bytes_.size) std::memset(bytes_.data() + bytes_.size, 0, pos_ - bytes_.size);
    std::memcpy(bytes_.data() + pos_, buffer, count);
    if (end > bytes_.size) bytes_.size = static_cast<uint32_t>(end);
    pos_ = static_cast<uint32_t>(end);
    dirty_ = true;
    return count;
  }

  Bytes& bytes() { return bytes_; }
  void MarkDirty() { dirty_ = true; }

 private:
  std::string path_;
  std::string name_;
  bool writable_;
  bool dirty_ = false;
  bool failed_ = false;
  Bytes bytes_;
  uint32_t pos_ = 0;
};

HSECTION OpenExisting(const char* path, const char* name, bool writable) {
  if (!path || !ValidSectionName(name)) return nullptr;
  if (Batch* b = BatchOf(path)) {
    if (const Staged* c = b->Find(name)) {
      if (c->deleted || (writable && !ConnectForWriting(path))) return nullptr;
      auto h = std::make_shared<SectionHandle>(path, name, writable);
      if (!h->bytes().Reserve(c->bytes.size)) return nullptr;
      if (c->bytes.size) std::memcpy(h->bytes().data(), c->bytes.data(), c->bytes.size);
      h->bytes().size = c->bytes.size;
      return AddHandle(std::move(h));
    }
  }
  if (!writable) {
    auto h = OpenSectionInPlace(path, name);
    return h ? AddHandle(std::move(h)) : nullptr;
  }
  ConnPtr c = ConnectForWriting(path);
  if (!c) return nullptr;
  auto h = std::make_shared<SectionHandle>(path, name, writable);
  if (!LoadSection(c.get(), name, &h->bytes())) return nullptr;
  return AddHandle(std::move(h));
}

}  // namespace
}  // namespace orvik

using namespace orvik;

BOOL IsPrivateSectionFile(const char* path) {
  try {
    return path && *path && Private(path, win::paths::ToHost(path)) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL SectionExists(const char* path, const char* name) {
  try {
    if (!path || !ValidSectionName(name) || !StoreLookAllowed()) return FALSE;
    if (Batch* b = BatchOf(path))
      if (const Staged* staged = b->Find(name)) return staged->deleted ? FALSE : TRUE;
    ConnPtr c = Connect(path);
    if (!c) return FALSE;
    Query q(c.get(), kFindSectionSql);
    q.Text(1, name);
    return q.Row() ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

int32_t SectionedFileStart(const char* path) {
  try {
    if (!path || !*path) return -1;
    char start[sizeof(FileHead)] = {};
    const int64_t n = orvik::ReadFileStart(path, start, sizeof start, nullptr);
    if (n < 0) return -1;
    const size_t magicAt = offsetof(FileHead, magic);
    if (size_t(n) < magicAt + sizeof kMagic) return 0;
    return std::memcmp(start + magicAt, kMagic, sizeof kMagic) == 0 ? 1 : 0;
  } catch (...) {
    return -1;
  }
}

namespace {

int32_t LookedUpThere(const char* path, const char* name) {
  try {
    if (!path || !*path || !ValidSectionName(name)) return -1;
    if (Batch* b = BatchOf(path))
      if (const Staged* staged = b->Find(name)) return staged->deleted ? 0 : 1;
    ConnPtr c = Connect(path);
    if (!c) {
      // A file that is not there holds no section, nor does one whose
      // first bytes are no sectioned file's (a raw MS file, a text); one
      // that cannot be read, or that says it is sectioned and does not
      // open, may.
      win::paths::HostEntry entry;
      win::paths::ToHost(path, &entry);
      if (!entry.found) return 0;
      return SectionedFileStart(path) == 0 ? 0 : -1;
    }
    Query q(c.get(), kFindSectionSql);
    q.Text(1, name);
    return q.Next();
  } catch (...) {
    return -1;
  }
}

}  // namespace

int32_t SectionThere(const char* path, const char* name) {
  if (!StoreLookAllowed()) return -1;
  return LookedUpThere(path, name);
}

int32_t SectionThereBeside(HSECTION handle, const char* path, const char* name) {
  try {
    if (!path || !ValidSectionName(name)) return -1;
    if (!StoreLookAllowed()) return -1;
    if (!BatchOf(path)) {
      auto h = FindHandle<SectionBase>(handle);
      const int there = h ? h->HasSection(name) : -1;
      if (there >= 0) return there;
    }
    return LookedUpThere(path, name);
  } catch (...) {
    return -1;
  }
}

BOOL SectionExistsBeside(HSECTION handle, const char* path, const char* name) {
  return SectionThereBeside(handle, path, name) > 0 ? TRUE : FALSE;
}

int32_t GetSectionFileTypeOfSection(HSECTION handle, uint16_t* formatWord) {
  try {
    auto h = FindHandle<SectionBase>(handle);
    FileHead head{};
    if (!h || !h->Head(&head)) return -1;
    if (formatWord) *formatWord = head.formatWord;
    return head.typeCode;
  } catch (...) {
    return -1;
  }
}

int32_t SectionThereInRead(HSECTION handle, const char* name) {
  try {
    if (t_batch || !ValidSectionName(name) || !StoreLookAllowed()) return -1;
    auto h = FindHandle<SectionBase>(handle);
    return h ? h->HasSection(name) : -1;
  } catch (...) {
    return -1;
  }
}

BOOL GetSectionReadState(HSECTION handle, uint64_t* reader, uint32_t* version) {
  try {
    // Sections this thread stages are not in the file the handle reads:
    // two handles in one state may then show different bytes.
    if (t_batch) return FALSE;
    auto h = FindHandle<SectionBase>(handle);
    uint64_t r = 0;
    uint32_t v = 0;
    if (!h || !reader || !version || !h->ReadState(&r, &v)) return FALSE;
    *reader = r;
    *version = v;
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

namespace {
// A connection kept for a caller's view of one file: the data versions it
// finds are comparable only while they come through the same connection.
struct HeldReadState {
  ConnPtr conn;
  std::string path;
};
}  // namespace

void* BeginFileReadState(const char* path) {
  try {
    if (t_batch || !path || !*path || BatchOf(path)) return nullptr;
    auto held = std::make_unique<HeldReadState>();
    held->conn = Connect(path);
    if (!held->conn || held->conn->id == 0) return nullptr;
    held->path = path;
    return held.release();
  } catch (...) {
    return nullptr;
  }
}

BOOL FileReadStateNow(void* state, uint32_t* version) {
  try {
    auto* held = static_cast<HeldReadState*>(state);
    if (!held || !version || !held->conn) return FALSE;
    // Another file put at the path is another state, whatever it counts.
    win::paths::HostEntry entry;
    win::paths::ToHost(held->path, &entry);
    if (!entry.found || entry.volume != held->conn->volume || entry.id != held->conn->id) return FALSE;
    Conn* c = held->conn.get();
    if (!c->Exec("BEGIN")) return FALSE;
    // A read of the file's index starts the read transaction in which the
    // pager counts the commits it finds, as an in-place handle's open does.
    bool ok = false;
    unsigned v = 0;
    {
      Query q(c, "SELECT count(*) FROM sections");
      ok = q.ok() && q.Row() && sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_DATA_VERSION, &v) == SQLITE_OK;
    }
    if (!c->Exec("COMMIT")) {
      held->conn.Discard();
      return FALSE;
    }
    if (!ok) return FALSE;
    *version = v;
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

void EndFileReadState(void* state) { delete static_cast<HeldReadState*>(state); }

namespace {
std::atomic<void (*)(const char*, const char*)> g_beforeRead{nullptr};
}  // namespace

void PauseBeforeSectionReads(void (*call)(const char* path, const char* name)) { g_beforeRead = call; }

HSECTION OpenSection(const char* path, const char* name, void*) {
  try {
    return OpenExisting(path, name, true);
  } catch (...) {
    return nullptr;
  }
}

HSECTION OpenSectionReadOnly(const char* path, const char* name, void*) {
  try {
    if (auto call = g_beforeRead.load()) call(path, name);
    return OpenExisting(path, name, false);
  } catch (...) {
    return nullptr;
  }
}

HSECTION OpenSectionReadOnlyShared(const char* path, const char* name, void* status) {
  return OpenSectionReadOnly(path, name, status);
}

HSECTION CreateSection(const char* path, const char* name, void*) {
  try {
    if (!path || !ValidSectionName(name)) return nullptr;
    if (!ConnectForWriting(path)) return nullptr;
    auto h = std::make_shared<SectionHandle>(path, name, true);
    h->MarkDirty();  // even left empty, the section is replaced at close
    return AddHandle(std::move(h));
  } catch (...) {
    return nullptr;
  }
}

BOOL CloseSection(HSECTION handle) {
  try {
    auto h = TakeHandle(handle);
    if (!h) return FALSE;
    return h->Close() ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

void CloseReadSection(HSECTION handle) {
  if (auto h = FindAnyHandle(handle); h && h->HoldsChanges()) {
    std::fprintf(stderr, "CloseReadSection: a handle with uncommitted changes\n");
    std::abort();
  }
  try {
    if (auto h = TakeHandle(handle)) (void)h->Close();
  } catch (...) {
  }
}

void AbandonSection(HSECTION handle) {
  try {
    if (auto h = TakeHandle(handle); h && !h->HoldsChanges()) (void)h->Close();
  } catch (...) {
  }
}

uint32_t GetSectionSize(HSECTION handle) {
  auto h = FindHandle<SectionBase>(handle);
  return h ? h->Size() : 0;
}

uint32_t SeekSection(HSECTION handle, int32_t offset, int32_t origin) {
  auto h = FindHandle<SectionBase>(handle);
  return h ? h->Seek(offset, origin) : 0xFFFFFFFFu;
}

BOOL SeekSectionTo(HSECTION handle, uint64_t position) {
  // The handle's seek takes a signed 32-bit distance: a position past it
  // is reached in two steps.
  if (position >= 0xFFFFFFFFu) return FALSE;
  if (position <= uint64_t{INT32_MAX}) return SeekSection(handle, int32_t(position), 0) == position ? TRUE : FALSE;
  return SeekSection(handle, INT32_MAX, 0) == uint32_t{INT32_MAX} &&
                 SeekSection(handle, int32_t(position - INT32_MAX), 1) == position
             ? TRUE
             : FALSE;
}

uint32_t ReadSection(HSECTION handle, void* buffer, uint32_t count) {
  auto h = FindHandle<SectionBase>(handle);
  if (!h) return 0;
  // A planned read failure (win_faults.h) reaches the store's reads as it
  // does the file reads; a read at the end reads nothing and counts none.
  if (!buffer) return h->Read(buffer, count);
  const uint32_t at = h->Seek(0, 1), size = h->Size();
  const uint32_t due = at < size ? std::min(count, size - at) : 0;
  if (due > 0 && win::faults::ReadFailurePlanned() && !StoreReadAllowed(at, due)) return 0;
  const uint32_t got = h->Read(buffer, count);
  // Short of what the section holds there: a read that failed, never its end.
  if (got < due) SetLastError(ERROR_READ_FAULT);
  return got;
}

uint32_t WriteSection(HSECTION handle, const void* buffer, uint32_t count) {
  try {
    auto h = FindHandle<SectionBase>(handle);
    return h ? h->Write(buffer, count) : 0;
  } catch (...) {
    return 0;
  }
}

BOOL DeleteSection(const char* path, const char* name) {
  try {
    if (!ValidSectionName(name)) return FALSE;
    if (Batch* b = BatchOf(path)) {
      if (!SectionExists(path, name)) return FALSE;
      Staged& staged = b->Put(name);
      staged.deleted = true;
      staged.bytes = Bytes();
      return TRUE;
    }
    if (!WriteAllowed()) return FALSE;
    ConnPtr c = ConnectForWriting(path);
    if (!c || !SectionChangeAllowed(path, c.get())) return FALSE;
    Transaction t(c.get(), true);
    return t.ok() && RemoveSection(c.get(), name) == 1 && t.Commit() ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL RenameSection(const char* path, const char* oldName, const char* newName) {
  try {
    if (!ValidSectionName(oldName) || !ValidSectionName(newName) || !WriteAllowed()) return FALSE;
    ConnPtr c = ConnectForWriting(path);
    if (!c || !SectionChangeAllowed(path, c.get())) return FALSE;
    // An existing section under the new name is never overwritten: the
    // unique name refuses the update.
    Query q(c.get(), "UPDATE sections SET name = ?2 WHERE name = ?1");
    q.Text(1, oldName).Text(2, newName);
    return q.Done() && sqlite3_changes(c->db()) > 0 ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL DeleteSectionIfThere(const char* path, const char* name) {
  const int32_t there = SectionThere(path, name);
  return there == 0 || (there > 0 && DeleteSection(path, name)) ? TRUE : FALSE;
}

BOOL CopySectionIfThere(const char* sourcePath, const char* sourceName, const char* targetPath,
                        const char* targetName) {
  const int32_t there = SectionThere(sourcePath, sourceName);
  return there == 0 || (there > 0 && CopySection(sourcePath, sourceName, targetPath, targetName)) ? TRUE : FALSE;
}

BOOL CopySection(const char* sourcePath, const char* sourceName, const char* targetPath,
                 const char* targetName) {
  try {
    if (!sourcePath || !ValidSectionName(sourceName) || !ValidSectionName(targetName)) return FALSE;
    Bytes bytes;
    // Within a batch, a copy sees what was staged and is staged itself.
    const Staged* staged = nullptr;
    if (Batch* b = BatchOf(sourcePath)) staged = b->Find(sourceName);
    if (staged) {
      if (staged->deleted || !bytes.Reserve(staged->bytes.size)) return FALSE;
      if (staged->bytes.size) std::memcpy(bytes.data(), staged->bytes.data(), staged->bytes.size);
      bytes.size = staged->bytes.size;
    } else {
      ConnPtr source = Connect(sourcePath);
      if (!source || !LoadSection(source.get(), sourceName, &bytes)) return FALSE;
    }
    ConnPtr target = ConnectForWriting(targetPath);
    if (!target) return FALSE;
    if (Batch* b = BatchOf(targetPath)) {
      Staged& change = b->Put(targetName);
      change.deleted = false;
      change.bytes = std::move(bytes);
      return TRUE;
    }
    return SectionChangeAllowed(targetPath, target.get()) &&
                   StoreSection(target.get(), targetName, bytes.data(), bytes.size)
               ? TRUE
               : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL BeginSectionBatch(const char* path) {
  try {
    if (t_batch || !path || !*path) return FALSE;
    t_batch = new Batch{path, {}};
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

void AbortSectionBatch(const char* path) {
  if (!BatchOf(path)) return;
  delete t_batch;
  t_batch = nullptr;
}

BOOL CommitSectionBatch(const char* path) {
  Batch* b = BatchOf(path);
  if (!b) return FALSE;
  std::unique_ptr<Batch> batch(b);
  t_batch = nullptr;
  try {
    if (batch->changes.empty()) return TRUE;
    if (!WriteAllowed()) return FALSE;
    ConnPtr c = ConnectForWriting(batch->path.c_str());
    if (!c || !SectionChangeAllowed(batch->path.c_str(), c.get())) return FALSE;
    Transaction t(c.get(), true);
    if (!t.ok()) return FALSE;
    for (const Staged& change : batch->changes) {
      if (change.deleted) {
        if (RemoveSection(c.get(), change.name.c_str()) < 0) return FALSE;
      } else if (!PutSection(c.get(), change.name.c_str(), change.bytes.data(), change.bytes.size)) {
        return FALSE;
      }
    }
    return t.Commit() ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}
