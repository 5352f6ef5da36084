// Section I/O and the fixed-record tables behind the table handles.
#include "dh_store.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "holbrin.h"
#include "orvik32/orvik32_batches.h"
#include "win/win_crt.h"
#include "win/win_kernel.h"
#include "orvik32/whole_sections.h"

namespace holbrin {
namespace {

constexpr char kMagic[4] = {'D', 'H', 'T', '1'};
constexpr uint32_t kMaxSection = 256u * 1024u * 1024u;

uint32_t Checksum(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::mutex g_lock;
std::unordered_set<Table*> g_tables;

void CloseFromStore(void* handle) {
  Table* t = static_cast<Table*>(handle);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_tables.erase(t)) return;
  }
  delete t;
}

}  // namespace

MemoryWorking*& MemoryWorkings() {
  thread_local MemoryWorking* top = nullptr;
  return top;
}

MemoryWorking* MemoryWorkingOf(const char* path) {
  if (!path) return nullptr;
  for (MemoryWorking* m = MemoryWorkings(); m; m = m->previous)
    if (_stricmp(m->path.c_str(), path) == 0) return m;
  return nullptr;
}

std::string SectionKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

MethodReads*& MethodReadsHeld() {
  thread_local MethodReads* top = nullptr;
  return top;
}

namespace {
// The section read whole: 1 read, 0 when the file does not hold it, -1 when
// it could not be read (or it cannot be told whether it is there).
int ReadSectionThere(const char* path, const std::string& name, std::vector<uint8_t>& out) {
  if (ReadWholeSection(path, name, out)) return 1;
  return SectionThere(path, name) == 0 ? 0 : -1;
}

// What is kept of the section for the read of path that holds it; null when
// no read holds the file, or when the section could not be read (*read -1:
// nothing is kept of a failed read, so the next read tries again).
MethodReads::Kept* KeptSection(const char* path, const std::string& name, int* read) {
  *read = 0;
  MethodReads* held = nullptr;
  for (MethodReads* m = path ? MethodReadsHeld() : nullptr; m && !held; m = m->previous)
    if (_stricmp(m->path.c_str(), path) == 0) held = m;
  if (!held) return nullptr;
  const std::string key = SectionKey(name);
  auto it = held->kept.find(key);
  if (it == held->kept.end()) {
    MethodReads::Kept k;
    *read = ReadSectionThere(path, name, k.bytes);
    if (*read < 0) return nullptr;
    k.present = *read > 0;
    it = held->kept.emplace(key, std::move(k)).first;
  }
  *read = it->second.present ? 1 : 0;
  return &it->second;
}
}  // namespace

int ReadMethodSection(const char* path, const std::string& name, std::vector<uint8_t>& out) {
  int read = 0;
  MethodReads::Kept* k = KeptSection(path, name, &read);
  if (!k) {
    if (read < 0) {
      out.clear();
      return -1;
    }
    return ReadSectionThere(path, name, out);
  }
  if (k->present) out = k->bytes;
  else out.clear();
  return read;
}

int ReadMethodTable(const char* path, const std::string& name, uint32_t recordSize, std::vector<uint8_t>& records,
                    bool* sound) {
  records.clear();
  int read = 0;
  MethodReads::Kept* k = KeptSection(path, name, &read);
  if (!k) {
    if (read < 0) return -1;
    std::vector<uint8_t> bytes;
    read = ReadSectionThere(path, name, bytes);
    if (read > 0) *sound = DecodeTable(std::move(bytes), recordSize, records);
    return read;
  }
  if (!k->present) return 0;
  if (k->recordSize != recordSize) {
    k->sound = DecodeTable(k->bytes, recordSize, k->records);
    k->recordSize = recordSize;
  }
  records = k->records;
  *sound = k->sound;
  return 1;
}

void ForgetKeptSection(const char* path, const std::string& name) {
  if (!path) return;
  const std::string key = SectionKey(name);
  for (MethodReads* m = MethodReadsHeld(); m; m = m->previous)
    if (_stricmp(m->path.c_str(), path) == 0) m->kept.erase(key);
}

int SectionThere(const char* path, const std::string& name) {
  if (MemoryWorking* m = MemoryWorkingOf(path)) return m->sections.count(SectionKey(name)) ? 1 : 0;
  return ::SectionThere(path, name.c_str());
}

bool ReadWholeSection(const char* path, const std::string& name, std::vector<uint8_t>& out) {
  if (MemoryWorking* m = MemoryWorkingOf(path)) {
    auto it = m->sections.find(SectionKey(name));
    if (it == m->sections.end()) return false;
    out = it->second;
    return true;
  }
  return orvik::ReadWholeSection(path, name.c_str(), &out, kMaxSection);
}

bool ReplaceSection(const char* path, const std::string& name, const void* bytes, size_t size) {
  if (!path || !*path || size > kMaxSection) return false;
  const orvik::FileClaim claim(path);
  if (!claim.held()) return false;
  ForgetKeptSection(path, name);
  // The section is staged and committed alone, in one transaction: a short
  // write commits nothing, and the file is synced once, not three times.
  if (BeginSectionBatch(path)) {
    HSECTION s = CreateSection(path, name.c_str(), nullptr);
    bool ok = s && (size == 0 || WriteSection(s, bytes, uint32_t(size)) == size);
    if (s) ok = CloseSection(s) && ok;
    if (!ok) {
      AbortSectionBatch(path);
      return false;
    }
    return CommitSectionBatch(path) != 0;
  }
  // Inside a batch of the caller's own (or one on another file), a short
  // write would still be committed at close, so the new bytes go to
  // a scratch section first and replace the old section only when whole.
  const std::string scratch = name + "~w";
  HSECTION s = CreateSection(path, scratch.c_str(), nullptr);
  if (!s) return false;
  bool ok = size == 0 || WriteSection(s, bytes, uint32_t(size)) == size;
  ok = CloseSection(s) && ok;  // the close commits the scratch section
  if (ok) ok = CopySection(path, scratch.c_str(), path, name.c_str()) != 0;
  // The scratch section is read by nobody: one left over only takes room.
  (void)DeleteSection(path, scratch.c_str());
  return ok;
}

namespace {
bool TableSound(const std::vector<uint8_t>& section, uint32_t recordSize) {
  if (recordSize == 0 || section.size() < kTableHeadSize) return false;
  const uint8_t* p = section.data();
  if (std::memcmp(p, kMagic, 4) != 0) return false;
  if (GetU32(p + 4) != recordSize) return false;  // another version of the record
  uint64_t count = GetU32(p + 8);
  if (kTableHeadSize + count * recordSize != section.size()) return false;
  return Checksum(p + kTableHeadSize, section.size() - kTableHeadSize) == GetU32(p + 12);
}
}  // namespace

bool DecodeTable(const std::vector<uint8_t>& section, uint32_t recordSize,
                 std::vector<uint8_t>& records) {
  records.clear();
  if (!TableSound(section, recordSize)) return false;
  records.assign(section.begin() + kTableHeadSize, section.end());
  return true;
}

bool DecodeTable(std::vector<uint8_t>&& section, uint32_t recordSize, std::vector<uint8_t>& records) {
  records.clear();
  if (!TableSound(section, recordSize)) return false;
  // The records stay where they were read, moved down over the head: a
  // large table is not copied into fresh memory.
  section.erase(section.begin(), section.begin() + kTableHeadSize);
  records = std::move(section);
  return true;
}

std::vector<uint8_t> EncodeTable(uint32_t recordSize, const std::vector<uint8_t>& records) {
  std::vector<uint8_t> out(kTableHeadSize + records.size());
  std::memcpy(out.data(), kMagic, 4);
  PutU32(out.data() + 4, recordSize);
  PutU32(out.data() + 8, uint32_t(records.size() / recordSize));
  PutU32(out.data() + 12, Checksum(records.data(), records.size()));
  if (!records.empty()) std::memcpy(out.data() + kTableHeadSize, records.data(), records.size());
  return out;
}

bool Table::Save() const {
  if (raw) return ReplaceSection(path.c_str(), section, records.data(), records.size());
  std::vector<uint8_t> bytes = EncodeTable(recordSize, records);
  return ReplaceSection(path.c_str(), section, bytes.data(), bytes.size());
}

void* Register(Table* table) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_tables.insert(table);
  }
  RegisterForeignHandle(table, &CloseFromStore);
  return table;
}

Table* Lookup(void* handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_tables.find(static_cast<Table*>(handle));
  return it == g_tables.end() ? nullptr : *it;
}

void Release(void* handle) {
  Table* t = static_cast<Table*>(handle);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!t || !g_tables.erase(t)) return;
  }
  UnregisterForeignHandle(t);
  delete t;
}

namespace {
// The tables decoded last, each with the state of the file it was read in
// (GetSectionReadState): opened again in that state, a table is the same,
// and its records are copied instead of read and checked again. Reports
// open the method's compound table for every compound they print.
struct Decoded {
  std::string path, section;
  uint32_t recordSize = 0;
  uint64_t reader = 0;
  uint32_t version = 0;
  std::vector<uint8_t> records;
};
constexpr size_t kDecodedTables = 4;
constexpr size_t kDecodedBytes = 4u << 20;  // a larger table is not kept
std::mutex g_decodedLock;
std::vector<Decoded>& DecodedTables() {
  static auto* tables = new std::vector<Decoded>();  // outlives every handle
  return *tables;
}

// The records of the table as it lies in the file; false when the section
// is missing, cannot be read whole or does not decode.
bool ReadTable(const char* path, const std::string& section, uint32_t recordSize, std::vector<uint8_t>& records) {
  if (MemoryWorkingOf(path)) {
    std::vector<uint8_t> bytes;
    return ReadWholeSection(path, section, bytes) && DecodeTable(std::move(bytes), recordSize, records);
  }
  HSECTION s = OpenSectionReadOnly(path, section.c_str(), nullptr);
  if (!s) return false;
  Decoded d;
  const bool known = GetSectionReadState(s, &d.reader, &d.version) != FALSE;
  if (known) {
    std::lock_guard<std::mutex> hold(g_decodedLock);
    for (const Decoded& k : DecodedTables()) {
      if (k.reader == d.reader && k.version == d.version && k.recordSize == recordSize && k.section == section &&
          k.path == path) {
        records = k.records;
        CloseReadSection(s);
        return true;
      }
    }
  }
  std::vector<uint8_t> bytes;
  bool ok = orvik::ReadWholeOpenSection(s, &bytes, kMaxSection);
  CloseReadSection(s);
  ok = ok && DecodeTable(std::move(bytes), recordSize, records);
  if (ok && known && records.size() <= kDecodedBytes) {
    d.path = path;
    d.section = section;
    d.recordSize = recordSize;
    d.records = records;
    std::lock_guard<std::mutex> hold(g_decodedLock);
    auto& tables = DecodedTables();
    tables.insert(tables.begin(), std::move(d));
    if (tables.size() > kDecodedTables) tables.pop_back();
  }
  return ok;
}
}  // namespace

namespace {
bool Claim(Table& t, const char* path) {
  t.claim = std::make_unique<orvik::FileClaim>(path);
  return t.claim->held();
}
}  // namespace

void* OpenTable(const char* path, const std::string& section, uint32_t recordSize, bool forUpdate) {
  if (!path || !*path || section.empty() || recordSize == 0) return nullptr;
  // A table opened for update is one its file can take: a read-only file
  // gives it only for reading.
  if (forUpdate) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return nullptr;
  }
  auto* t = new Table;
  // A private file (this program's scratch, the temporary folder) is
  // changed by no other program: it is not claimed, so that nothing is
  // held while its user is asked.
  if (forUpdate && !MemoryWorkingOf(path) && !IsPrivateSectionFile(path) && !Claim(*t, path)) {
    delete t;
    return nullptr;
  }
  if (!ReadTable(path, section, recordSize, t->records)) {
    delete t;
    return nullptr;
  }
  t->path = path;
  t->section = section;
  t->recordSize = recordSize;
  t->writable = forUpdate;
  return Register(t);
}

void* CreateTable(const char* path, const std::string& section, uint32_t recordSize) {
  if (!path || !*path || section.empty() || recordSize == 0) return nullptr;
  auto* t = new Table;
  t->path = path;
  t->section = section;
  t->recordSize = recordSize;
  t->writable = true;
  if ((!MemoryWorkingOf(path) && !Claim(*t, path)) || !t->Save()) {
    delete t;
    return nullptr;
  }
  return Register(t);
}

bool ReplaceTable(const char* path, const std::string& section, uint32_t recordSize, const void* records,
                  uint32_t count) {
  if (!path || !*path || section.empty() || recordSize == 0 || (count && !records)) return false;
  if (uint64_t(count) * recordSize > kMaxSection) return false;
  Table t;
  t.path = path;
  t.section = section;
  t.recordSize = recordSize;
  const auto* p = static_cast<const uint8_t*>(records);
  t.records.assign(p, p + size_t(count) * recordSize);
  return t.Save();
}

bool ReadRecords(void* handle, int32_t index, int32_t count, void* out) {
  Table* t = Lookup(handle);
  if (!t || !out || index < 0 || count < 1) return false;
  uint64_t end = uint64_t(index) + uint64_t(count);
  if (end > t->Count()) return false;
  std::memcpy(out, t->records.data() + uint64_t(index) * t->recordSize, size_t(count) * t->recordSize);
  return true;
}

bool WriteRecords(void* handle, int32_t index, int32_t count, const void* in) {
  Table* t = Lookup(handle);
  if (!t || !t->writable || !in || index < 0 || count < 1) return false;
  if (uint32_t(index) > t->Count()) return false;  // no gaps
  const uint64_t begin = uint64_t(index) * t->recordSize;
  const uint64_t bytes = uint64_t(count) * t->recordSize;
  if (begin + bytes > kMaxSection) return false;
  // Records the table holds already, byte for byte: saving would store the
  // same table again (a file quantitated again writes the same times).
  if (begin + bytes <= t->records.size() && std::memcmp(t->records.data() + begin, in, bytes) == 0) return true;
  std::vector<uint8_t> old = t->records;
  if (begin + bytes > t->records.size()) t->records.resize(begin + bytes);
  std::memcpy(t->records.data() + begin, in, bytes);
  if (!t->Save()) {
    t->records.swap(old);
    return false;
  }
  return true;
}

std::string BuiltName(const char* base, uint16_t id, uint16_t address, const char* tag) {
  char name[300];
  if (!BuildDHSectionName(name, base, id, address, tag)) return {};
  return name;
}

}  // namespace holbrin
