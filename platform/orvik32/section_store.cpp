// The sectioned-file store underneath: the prefix, pooled connections over
// the store's VFS (section_vfs.cpp), and file creation.
#include "section_store.h"

#include "section_reading.h"
#include "section_vfs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvik32/orvik32.h"
#include "win/win_crt.h"
#include "win/win_faults.h"
#include "win/win_durable.h"
#include "win/win_file_door.h"
#include "win/win_file_facts.h"
#include "win/win_child.h"
#include "win/win_kernel.h"
#include "win/win_lock_holds.h"
#include "win/win_paths.h"
#include "win/win_resolved_file.h"

namespace orvik {
namespace {

// What the file door reaches at a Linux path, as stat(2) would tell it
// (a link inside the root followed); false, errno set, for nothing there,
// no file (a link out, a FIFO) or no folder on the way.
bool LookUp(const std::string& hostPath, struct stat* st) {
  const win::door::Reached r = win::door::Reach(hostPath);
  if (r.kind != win::door::Kind::File && r.kind != win::door::Kind::Folder) {
    if (r.kind == win::door::Kind::NoFile) errno = ENOENT;
    return false;
  }
  *st = r.st;
  return true;
}

constexpr int kBusyTimeoutMs = 10000;
constexpr size_t kMaxIdleConnections = 8;

// ---- Connection pool ------------------------------------------------------

// Idle connections, most recently returned first; closed at exit. A
// connection with a write-ahead log keeps its lock on the file while idle
// and ends its hold only when it closes: the list is made after the holds'
// own table, so that it goes before it at exit.
struct IdleList : std::list<Conn*> {
  IdleList() { win::holds::ParkedDescriptors(); }
  ~IdleList();
};
std::mutex g_poolMutex;
// Before this process forks, its idle connections close: a child would
// otherwise start with this process's SQLite state of the files (their
// shared-memory indexes and the locks it records as held, which a child
// does not hold), and its commits beside this process's readers could go
// unseen by them.
void CloseIdleBeforeFork();
IdleList& Idle() {
  static IdleList list;
  static const bool guarded = [] {
    win::child::AtFork(CloseIdleBeforeFork, [] { g_poolMutex.unlock(); }, [] { g_poolMutex.unlock(); });
    return true;
  }();
  (void)guarded;
  return list;
}

void CloseIdleBeforeFork() {
  std::list<Conn*> gone;
  {
    std::lock_guard<std::mutex> lock(g_poolMutex);
    gone.swap(Idle());
  }
  for (Conn* c : gone) delete c;
  g_poolMutex.lock();  // held over the fork, let go on both sides
}

// This process's own commits to a file, each as the file's stamp before and
// after it, oldest first. A connection pooled before one of them still
// knows the file: SQLite tells its own commits by the change counter in
// the file's header (or by the write-ahead log's index), and the
// connection's pages go when it next reads. Under g_poolMutex.
struct OwnWrite {
  Conn::Stamp before, after;
};
constexpr size_t kOwnWritesKept = 8;
constexpr size_t kOwnWriteFiles = 64;
std::unordered_map<std::string, std::vector<OwnWrite>>& OwnWrites() {
  static auto* writes = new std::unordered_map<std::string, std::vector<OwnWrite>>();  // outlives the pool
  return *writes;
}

void NoteOwnWrite(const std::string& host, const Conn::Stamp& before, const Conn::Stamp& after) {
  if (before == after || before.size < 0) return;
  auto& all = OwnWrites();
  if (all.size() >= kOwnWriteFiles && !all.count(host)) all.clear();  // costs only fresh opens
  auto& list = all[host];
  if (list.size() >= kOwnWritesKept) list.erase(list.begin());
  list.push_back({before, after});
}

// Whether a pooled connection's pages are the file's as the path's look-up
// just found it (under g_poolMutex): the same file, with the stamp the
// connection knew it by, or one that only this process's own commits have
// moved it to since. A rewrite in place by another program that keeps the
// size and the change counter (the database's page cache trusts the
// counter alone) shows in the times; where the connection's stamp was
// taken too soon after a change for the times to tell a later one, nothing
// vouches and the file is opened afresh.
bool StillKnown(Conn* c, const win::paths::HostEntry& entry) {
  if (!entry.found || entry.id != c->id || entry.volume != c->volume || !c->vouched) return false;
  const Conn::Stamp now{entry.size, entry.modified, entry.changed};
  if (c->stamp == now) return true;
  auto it = OwnWrites().find(c->hostPath());
  if (it == OwnWrites().end()) return false;
  const std::vector<OwnWrite>& list = it->second;
  Conn::Stamp at = c->stamp;
  for (size_t step = 0; step < list.size() && !(at == now); ++step) {
    auto w = std::find_if(list.rbegin(), list.rend(), [&](const OwnWrite& o) { return o.before == at; });
    if (w == list.rend()) return false;
    at = w->after;
  }
  if (!(at == now)) return false;
  c->stamp = now;
  return true;
}

ConnPtr Checkout(const std::string& host, const win::paths::HostEntry& entry) {
  for (;;) {
    Conn* c = nullptr;
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(g_poolMutex);
      for (auto it = Idle().begin(); it != Idle().end(); ++it) {
        if ((*it)->hostPath() == host) {
          c = *it;
          Idle().erase(it);
          break;
        }
      }
      if (c && c->id != 0) known = StillKnown(c, entry);
    }
    if (!c) return ConnPtr();
    // The file may have been replaced, removed or rewritten since it was
    // pooled: the path's look-up tells, when the file's identity is known.
    if (c->id != 0) {
      if (known) return ConnPtr(c);
    } else {
      int moved = 1;
      if (sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && !moved)
        return ConnPtr(c);
    }
    delete c;
  }
}

#define ORVIK_SECTIONS_TABLE                                                                  \
  "CREATE TABLE sections(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE," \
  " data BLOB NOT NULL)"
#define ORVIK_FILE_INFO_TABLE "CREATE TABLE file_info(field INTEGER PRIMARY KEY, value INTEGER NOT NULL)"
#define ORVIK_PARTS_TABLE                                                              \
  "CREATE TABLE section_parts(section INTEGER NOT NULL, part INTEGER NOT NULL," \
  " data BLOB NOT NULL, PRIMARY KEY(section, part))"

// The new file is written beside its place and renamed there only once
// whole, so its first commit needs no journal on disk (nor its syncs).
#define ORVIK_CREATE_PAGE_SIZE "PRAGMA page_size = 65536;"
const char kCreatePageSize[] = ORVIK_CREATE_PAGE_SIZE;
const char kCreateSchema[] =
    ORVIK_CREATE_PAGE_SIZE
    "PRAGMA journal_mode = MEMORY;"
    "BEGIN;" ORVIK_SECTIONS_TABLE ";" ORVIK_FILE_INFO_TABLE ";"
    "PRAGMA application_id = 1330795083;"  // "ORVK"
    "PRAGMA user_version = 1;"
    "COMMIT;";

// The schema a store file holds, and nothing else: a foreign view or
// trigger under our names could hang a query or swallow writes. The parts
// table comes with the first section written in parts.
struct SchemaEntry {
  const char* type;
  const char* name;
  const char* table;
  const char* sql;  // null for the index SQLite makes for UNIQUE
};
constexpr SchemaEntry kSchema[] = {
    {"table", "file_info", "file_info", ORVIK_FILE_INFO_TABLE},
    {"table", "sections", "sections", ORVIK_SECTIONS_TABLE},
    {"index", "sqlite_autoindex_sections_1", "sections", nullptr},
};
constexpr SchemaEntry kSchemaWithParts[] = {
    {"table", "file_info", "file_info", ORVIK_FILE_INFO_TABLE},
    {"table", "section_parts", "section_parts", ORVIK_PARTS_TABLE},
    {"table", "sections", "sections", ORVIK_SECTIONS_TABLE},
    {"index", "sqlite_autoindex_section_parts_1", "section_parts", nullptr},
    {"index", "sqlite_autoindex_sections_1", "sections", nullptr},
};

bool SameText(const unsigned char* a, const char* b) {
  if (!a || !b) return !a && !b;
  return std::strcmp(reinterpret_cast<const char*>(a), b) == 0;
}

bool SameEntry(sqlite3_stmt* s, const SchemaEntry& e) {
  return SameText(sqlite3_column_text(s, 0), e.type) && SameText(sqlite3_column_text(s, 1), e.name) &&
         SameText(sqlite3_column_text(s, 2), e.table) && SameText(sqlite3_column_text(s, 3), e.sql);
}

bool SchemaIsOurs(Conn* c) {
  Query q(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
  size_t n = 0;
  bool plain = true, withParts = true;
  while (q.Row()) {
    plain = plain && n < std::size(kSchema) && SameEntry(q.get(), kSchema[n]);
    withParts = withParts && n < std::size(kSchemaWithParts) && SameEntry(q.get(), kSchemaWithParts[n]);
    if (!plain && !withParts) return false;
    ++n;
  }
  return q.ok() && ((plain && n == std::size(kSchema)) || (withParts && n == std::size(kSchemaWithParts)));
}

// Locks the connection down before it reads anything of the file.
void MakeDefensive(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

}  // namespace

// The image behind the prefix holds every page its header counts, in
// whole pages. A file cut short would otherwise open, list sections it
// cannot read and take writes into pages that are not there.
namespace {
// The image's size as the file layer sees it (behind the prefix); -1 on error.
int64_t ImageSize(Conn* c) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
      !f->pMethods) {
    return -1;
  }
  sqlite3_int64 size = 0;
  return f->pMethods->xFileSize(f, &size) == SQLITE_OK ? size : -1;
}
}  // namespace

namespace {
uint32_t BigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// With a write-ahead log the newest pages may lie in the log: the file
// itself must hold the pages its own header counts. The header is read
// before the size, and the file grows before a checkpoint writes into it,
// so a checkpoint under way never makes a whole file look short.
bool WalImageWhole(Conn* c, int64_t pageSize) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
    return false;
  unsigned char head[100];
  sqlite3_int64 size = 0;
  const int rc = f->pMethods->xRead(f, head, sizeof head, 0);
  if (rc == SQLITE_IOERR_SHORT_READ) return false;
  if (rc != SQLITE_OK || f->pMethods->xFileSize(f, &size) != SQLITE_OK) return false;
  if (size % pageSize != 0) return false;
  // The count is kept only by writers that also keep the change counter
  // beside it; a header torn by a checkpoint writing it shows the two apart.
  const uint32_t pages = BigEndian32(head + 28);
  if (BigEndian32(head + 24) != BigEndian32(head + 92) || pages == 0) return size > 0;
  return size / pageSize >= int64_t(pages);
}
}  // namespace

bool ImageWhole(Conn* c) {
  int64_t pages = -1, pageSize = 0;
  {
    Query q(c, "PRAGMA page_count");
    if (!q.Row()) return false;
    pages = sqlite3_column_int64(q.get(), 0);
  }
  {
    Query q(c, "PRAGMA page_size");
    if (!q.Row()) return false;
    pageSize = sqlite3_column_int64(q.get(), 0);
  }
  const int64_t size = ImageSize(c);
  bool whole;
  if (c->wal) {
    whole = size >= 0 && pages > 0 && pageSize > 0 && WalImageWhole(c, pageSize);
  } else {
    whole = size >= 0 && pages > 0 && pageSize > 0 && size % pageSize == 0 && size / pageSize >= pages;
  }
  c->wholeAtSize = whole ? size : -1;
  return whole;
}

// ---- Heads -------------------------------------------------------------------

uint32_t HeadChecksum(const FileHead& head) {
  uint32_t h = 2166136261u;
  const auto* p = reinterpret_cast<const unsigned char*>(&head);
  for (size_t i = 0; i < sizeof head; ++i) {
    h ^= p[i];
    h *= 16777619u;
  }
  return h;
}

FileHead MakeHead(int32_t typeCode, uint16_t formatWord) {
  FileHead h{};
  h.type16 = static_cast<uint16_t>(typeCode);
  h.formatWord = formatWord;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.typeCode = typeCode;
  h.created = CurrentTime();
  h.layoutVersion = 1;
  return h;
}

namespace {
// The host path of an existing regular file (not a folder), else empty:
// the path the file door reaches, a link inside the root followed, so
// that the open reaches the file the look found (the store's opens never
// follow a link). A link out of the root, a FIFO or a device is none.
// unreadable (may be null) is set when the file's state cannot be learnt
// at all.
std::string RegularHostFile(const std::string& winPath, bool* unreadable = nullptr) {
  if (unreadable) *unreadable = false;
  if (winPath.empty()) return std::string();
  const win::door::Reached r = win::door::Reach(win::paths::ToHost(winPath));
  if (r.kind == win::door::Kind::File) return r.path;
  if (unreadable && r.kind == win::door::Kind::Missing && r.error != ENOENT && r.error != ENOTDIR &&
      r.error != ENAMETOOLONG)
    *unreadable = true;
  return std::string();
}
}  // namespace

int32_t ReadFileHead(const std::string& winPath, FileHead* head) {
  if (!RegisterVfs()) return -1;
  bool unreadable = false;
  const std::string host = RegularHostFile(winPath, &unreadable);
  if (host.empty()) return unreadable ? -1 : 0;
  // Through the real VFS as a database file, so that closing it never
  // drops locks that this process's connections hold on the same file.
  std::unique_ptr<char[]> mem(new char[g_real->szOsFile]());
  auto* f = reinterpret_cast<sqlite3_file*>(mem.get());
  int outFlags = 0;
  if (g_real->xOpen(g_real, host.c_str(), f, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB,
                    &outFlags) != SQLITE_OK) {
    // Gone since the look: not there; otherwise there and not readable.
    struct stat st;
    return !LookUp(host, &st) && errno == ENOENT ? 0 : -1;
  }
  sqlite3_int64 size = 0;
  FilePrefix p{};
  int32_t got = -1;
  if (f->pMethods->xFileSize(f, &size) == SQLITE_OK) {
    // Too short for a head: no sectioned file. A read that fails, or comes
    // back short from a file long enough, is an error, never "none".
    if (size < kPrefixSize) got = 0;
    else if (StoreReadAllowed(0, sizeof p) && f->pMethods->xRead(f, &p, sizeof p, 0) == SQLITE_OK)
      got = HeadValid(p) ? 1 : 0;
  }
  f->pMethods->xClose(f);
  if (got == 1 && head) *head = p.head;
  return got;
}

int64_t ReadFileStart(const std::string& winPath, void* buffer, uint32_t count, uint64_t* fileSize) {
  if (!buffer || !RegisterVfs()) return -1;
  const std::string host = RegularHostFile(winPath);
  if (host.empty()) return -1;
  // As in ReadFileHead: SQLite's own file layer keeps the descriptor while
  // any connection of this process holds a lock on the file.
  std::unique_ptr<char[]> mem(new char[g_real->szOsFile]());
  auto* f = reinterpret_cast<sqlite3_file*>(mem.get());
  int outFlags = 0;
  if (g_real->xOpen(g_real, host.c_str(), f, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &outFlags) !=
      SQLITE_OK) {
    return -1;
  }
  sqlite3_int64 size = 0;
  int64_t got = -1;
  if (f->pMethods->xFileSize(f, &size) == SQLITE_OK && size >= 0) {
    const int64_t n = size < static_cast<sqlite3_int64>(count) ? size : static_cast<int64_t>(count);
    if (n == 0 || (StoreReadAllowed(0, uint64_t(n)) &&
                   f->pMethods->xRead(f, buffer, static_cast<int>(n), 0) == SQLITE_OK))
      got = n;
    if (fileSize) *fileSize = static_cast<uint64_t>(size);
  }
  f->pMethods->xClose(f);
  return got;
}

bool OverwriteInPlace(const std::string& hostPath, const std::string& bytes) {
  if (hostPath.empty() || bytes.size() < kPrefixSize || !RegisterVfs()) return false;
  // Through SQLite's own file layer, under its exclusive lock: readers of
  // the file wait meanwhile, and closing it drops no lock this process's
  // connections hold on the same file.
  std::unique_ptr<char[]> mem(new char[g_real->szOsFile]());
  auto* f = reinterpret_cast<sqlite3_file*>(mem.get());
  int outFlags = 0;
  win::faults::FileCall();
  if (g_real->xOpen(g_real, hostPath.c_str(), f, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, &outFlags) != SQLITE_OK)
    return false;
  bool ok = true;
  for (int lock : {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE}) {
    int rc = SQLITE_BUSY;
    for (int waited = 0; ok && (rc = f->pMethods->xLock(f, lock)) == SQLITE_BUSY && waited < kBusyTimeoutMs;
         waited += 10)
      usleep(10000);
    ok = ok && rc == SQLITE_OK;
  }
  constexpr size_t kChunk = 1 << 16;
  for (size_t at = 0; ok && at < bytes.size(); at += kChunk) {
    const size_t n = std::min(kChunk, bytes.size() - at);
    win::faults::FileCall();
    ok = WriteAllowed() && f->pMethods->xWrite(f, bytes.data() + at, int(n), sqlite3_int64(at)) == SQLITE_OK;
  }
  ok = ok && f->pMethods->xTruncate(f, sqlite3_int64(bytes.size())) == SQLITE_OK;
  ok = ok && f->pMethods->xSync(f, SQLITE_SYNC_FULL) == SQLITE_OK;
  f->pMethods->xUnlock(f, SQLITE_LOCK_NONE);
  f->pMethods->xClose(f);
  ForgetConnections(hostPath);
  return ok;
}

// ---- Connections ---------------------------------------------------------

IdleList::~IdleList() {
  for (Conn* c : *this) delete c;
  clear();
}

Conn::~Conn() {
  for (auto& s : stmts_) sqlite3_finalize(s.second);
  // Back to journals that come and go: SQLite deletes the kept one now,
  // under the lock a writer needs (a writer busy with it keeps it). Only
  // while the file is still the one at its path: the journal there
  // otherwise is another file's.
  struct stat st;
  if (db_ && keptJournal && id != 0 && LookUp(hostPath_, &st) && uint64_t(st.st_ino) == id &&
      uint64_t(st.st_dev) == volume)
    sqlite3_exec(db_, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  if (db_) sqlite3_close_v2(db_);
}

uint64_t Conn::NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

sqlite3_stmt* Conn::Stmt(const char* sql) {
  for (auto& s : stmts_) {
    if (s.first == sql) return s.second;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return nullptr;
  }
  stmts_.emplace_back(sql, st);
  return st;
}

bool Conn::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

ConnPtr& ConnPtr::operator=(ConnPtr&& o) noexcept {
  if (this != &o) {
    this->~ConnPtr();
    c_ = o.c_;
    o.c_ = nullptr;
  }
  return *this;
}

void ConnPtr::Discard() {
  delete c_;
  c_ = nullptr;
}

namespace {
// After its own writes (into the file or its log) a connection knows the
// file as it left it: its stamp is taken again (one look, only after a
// write), and vouches from then on. A rewrite by another program racing
// such a write, within the same tick of the clock, is not told from it.
bool RestampAfterWrites(Conn* c) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
      f->pMethods != &g_methods)
    return false;
  auto* s = reinterpret_cast<ShimFile*>(f);
  if (!s->wrote) return false;
  s->wrote = false;
  struct stat st;
  c->vouched = LookUp(c->hostPath(), &st) && uint64_t(st.st_ino) == c->id &&
               uint64_t(st.st_dev) == c->volume;
  if (c->vouched) {
    c->stamp = {int64_t(st.st_size), int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
                int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
  }
  return c->vouched;
}
}  // namespace

ConnPtr::~ConnPtr() {
  if (!c_) return;
  // A transaction left open: never pool it. Nor one whose file still
  // keeps its commits in a log: closing it folds them into the file.
  if (!sqlite3_get_autocommit(c_->db()) || c_->wal) {
    Discard();
    return;
  }
  const Conn::Stamp before = c_->stamp;
  const bool restamped = c_->id != 0 && RestampAfterWrites(c_);
  Conn* evicted = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_poolMutex);
    if (restamped) NoteOwnWrite(c_->hostPath(), before, c_->stamp);
    Idle().push_front(c_);
    if (Idle().size() > kMaxIdleConnections) {
      evicted = Idle().back();
      Idle().pop_back();
    }
  }
  delete evicted;
  c_ = nullptr;
}

namespace {
// ImageWhole inside one read transaction, so a writer cannot move the
// file between the page count and the size. A file still of the size at
// which it was last found whole needs no second look: cutting it short or
// writing to it changes the size.
// known: the image's size as just seen through its path (same file), or
// -1 to ask the open file.
bool CheckedWhole(Conn* c, int64_t known = -1) {
  const int64_t size = known >= 0 ? known : ImageSize(c);
  if (size >= 0 && size == c->wholeAtSize) return true;
  Transaction t(c, false);
  return t.ok() && ImageWhole(c);
}
}  // namespace

// A path in the workstation's temporary folder (names compared without
// regard to case, as the file system does).
bool InTempFolder(std::string_view winPath) {
  const std::string temp = win::paths::TempFolder();
  if (winPath.size() <= temp.size()) return false;
  for (size_t i = 0; i < temp.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(winPath[i])) != std::tolower(static_cast<unsigned char>(temp[i])))
      return false;
  return true;
}

namespace {
struct FileId {
  dev_t dev;
  ino_t ino;
};
std::mutex g_scratchMutex;
std::unordered_map<std::string, FileId> g_scratch;  // by host path

bool IdOf(const std::string& hostPath, FileId* id) {
  struct stat st;
  if (!LookUp(hostPath, &st) || !S_ISREG(st.st_mode)) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}
}  // namespace

bool MarkScratch(const std::string& hostPath) {
  FileId id;
  if (!IdOf(hostPath, &id)) return false;
  std::lock_guard<std::mutex> lock(g_scratchMutex);
  // Files deleted since they were marked are forgotten now and then.
  if (g_scratch.size() >= 64) {
    for (auto it = g_scratch.begin(); it != g_scratch.end();) {
      FileId now;
      if (!IdOf(it->first, &now) || now.dev != it->second.dev || now.ino != it->second.ino) it = g_scratch.erase(it);
      else ++it;
    }
  }
  g_scratch[hostPath] = id;
  return true;
}

bool IsScratch(const std::string& hostPath) {
  FileId marked;
  {
    std::lock_guard<std::mutex> lock(g_scratchMutex);
    auto it = g_scratch.find(hostPath);
    if (it == g_scratch.end()) return false;
    marked = it->second;
  }
  FileId now;
  return IdOf(hostPath, &now) && now.dev == marked.dev && now.ino == marked.ino;
}

namespace {
// The file's type code, from the prefix its open file read (0: unknown).
int32_t TypeOf(Conn* c) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
    return 0;
  return reinterpret_cast<ShimFile*>(f)->typeCode;
}

std::string JournalMode(Conn* c) {
  Query q(c, "PRAGMA journal_mode");
  if (!q.Row()) return std::string();
  const unsigned char* t = sqlite3_column_text(q.get(), 0);
  return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

// The connection's log syncs at every commit: it may gather its frames.
void GatherLogWrites(Conn* c) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &f) != SQLITE_OK || !f ||
      f->pMethods != &g_methods)
    return;
  auto* s = reinterpret_cast<ShimFile*>(f);
  if (s->wal) s->gathers = true;
}

// Takes a file out of write-ahead-log mode for good (its header says so):
// the log is folded into the file and removed. False while another
// connection holds the log; commits then sync the log in full mode.
bool LeaveWal(Conn* c) {
  {
    Query q(c, "PRAGMA journal_mode = DELETE");
    const unsigned char* t = q.Row() ? sqlite3_column_text(q.get(), 0) : nullptr;
    if (t && std::strcmp(reinterpret_cast<const char*>(t), "delete") == 0) return true;
  }
  c->Exec("PRAGMA synchronous = FULL");
  return false;
}
}  // namespace

// The type code of the workstation's configuration store.
constexpr int32_t kConfigStoreType = 0;
// A file's prefix is written once, when it is made (files are replaced by
// renaming a new one into place), so the head read when the connection
// opened is the head of the file the connection reads.
bool HeadOf(Conn* c, FileHead* head) {
  sqlite3_file* f = nullptr;
  if (!c || sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
    return false;
  const FileHead& h = reinterpret_cast<ShimFile*>(f)->head;
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return false;
  *head = h;
  return true;
}

ConnPtr Connect(std::string_view winPath) { return Connect(winPath, nullptr); }

ConnPtr Connect(std::string_view winPath, bool* writeProtected) {
  if (writeProtected) *writeProtected = false;
  if (winPath.empty() || !RegisterVfs()) return ConnPtr();
  win::paths::HostEntry entry;
  std::string host = win::paths::ToHost(winPath, &entry);
  // A paired change whose owner died is ended before the file is read.
  if (entry.found && SettlePendingPair(host, entry, winPath)) host = win::paths::ToHost(winPath, &entry);
  if (writeProtected) *writeProtected = entry.found && !entry.writable;
  if (ConnPtr pooled = Checkout(host, entry)) {
    const int64_t known = pooled->id != 0 && entry.regular ? std::max<int64_t>(0, entry.size - kPrefixSize) : -1;
    if (CheckedWhole(pooled.get(), known)) return pooled;
    pooled.Discard();
    return ConnPtr();
  }
  if (!entry.found || !entry.regular) return ConnPtr();
  std::unique_ptr<Conn> c(new Conn());
  c->hostPath_ = host;
  // Taken before the open: a file put in its place or rewritten meanwhile
  // only makes the next checkout open it anew.
  c->volume = entry.volume;
  c->id = entry.id;
  c->stamp = {entry.size, entry.modified, entry.changed};
  c->vouched = win::paths::TimesSettled(host, entry.modified, entry.changed);
  int rc = sqlite3_open_v2(host.c_str(), &c->db_, SQLITE_OPEN_READWRITE, kVfsName);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(c->db_);
    c->db_ = nullptr;
    rc = sqlite3_open_v2(host.c_str(), &c->db_, SQLITE_OPEN_READONLY, kVfsName);
    if (rc != SQLITE_OK) return ConnPtr();
  }
  MakeDefensive(c->db_);
  sqlite3_busy_timeout(c->db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(c->db_, 1);
  // Reading the schema proves the database behind the prefix is ours.
  {
    Query q(c.get(), "PRAGMA application_id");
    if (!q.ok() || !q.Row() || sqlite3_column_int64(q.get(), 0) != 1330795083) return ConnPtr();
  }
  if (!SchemaIsOurs(c.get())) return ConnPtr();
  // A file whose header names a write-ahead log opened it just now.
  c->wal = JournalMode(c.get()) == "wal";
  if (!CheckedWhole(c.get())) return ConnPtr();
  // Files in the temporary folder live only as long as the operation that
  // made them: their commits stay whole through the journal or log when a
  // process dies, and need not wait for the disk.
  // Elsewhere a commit is durable once it returns: the rollback journal
  // reaches the disk before any page of the file is overwritten, the file
  // before the journal is emptied, and the emptied header (the commit
  // point) before the commit returns. The journal's header is not synced
  // apart from its pages: every record carries a checksum and a replay
  // stops at the first bad one, and no page of the file is written before
  // that one sync is done, so a header that got there without all its
  // pages only puts back pages the file still holds.
  // Every commit lies in the file itself once it returns: no file keeps
  // committed pages in a write-ahead log beside it, where a file put in
  // its place would find them. A file made with a log (reports files once
  // were) leaves it here, its log folded in first; while another
  // connection holds the log that cannot be, and this connection closes
  // at the end of each call instead of being pooled, so its last closing
  // folds the log in.
  const bool inTemp = InTempFolder(winPath);
  if (inTemp) c->Exec("PRAGMA synchronous = OFF");
  else c->Exec("PRAGMA synchronous = NORMAL");
  const bool scratch = IsScratch(host);
  if (c->wal) c->wal = !LeaveWal(c.get());
  if (scratch && !c->wal) {
    if (!c->Exec("PRAGMA journal_mode = MEMORY")) return ConnPtr();
  }
  if (!inTemp && !c->wal && !scratch && TypeOf(c.get()) != kConfigStoreType) {
    // While the connection lives its journal stays beside the file, its
    // header zeroed after each commit (no hot journal), so that a commit
    // neither makes it anew nor syncs the folder: two syncs a commit. Every
    // read then looks into it. The journal goes when the connection closes
    // (folders are compared and cleaned as the user left them). The
    // workstation's configuration store takes few commits and lies where
    // installers compare the folder while they run: it keeps none.
    c->keptJournal = c->Exec("PRAGMA journal_mode = PERSIST; PRAGMA journal_size_limit = 1048576") &&
                     JournalMode(c.get()) == "persist";
  }
  // A journal that comes and goes (the configuration store's) ends its
  // commit when it is removed: the folder is synced after that, as a kept
  // journal's emptied header is.
  if (!inTemp && !c->wal && !scratch && !c->keptJournal) c->Exec("PRAGMA synchronous = EXTRA");
  if (c->wal && !inTemp) GatherLogWrites(c.get());
  if (!c->Stmt(kFindSectionSql)) return ConnPtr();
  return ConnPtr(c.release());
}

void ForgetConnections(const std::string& hostPath) {
  std::list<Conn*> gone;
  {
    std::lock_guard<std::mutex> lock(g_poolMutex);
    OwnWrites().erase(hostPath);
    for (auto it = Idle().begin(); it != Idle().end();) {
      if ((*it)->hostPath() == hostPath) {
        gone.push_back(*it);
        it = Idle().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Conn* c : gone) delete c;
  // After the connections: closing one looks at the journal once more.
  DropKeptProbes(hostPath);
}

// ---- Queries ---------------------------------------------------------------

Query::Query(Conn* c, const char* sql) : s_(c ? c->Stmt(sql) : nullptr) {}

Query::~Query() {
  if (s_) {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
}

Query& Query::Text(int index, const char* text) {
  if (s_ && sqlite3_bind_text(s_, index, text, -1, SQLITE_STATIC) != SQLITE_OK) bound_ = false;
  return *this;
}

Query& Query::Int(int index, int64_t value) {
  if (s_ && sqlite3_bind_int64(s_, index, value) != SQLITE_OK) bound_ = false;
  return *this;
}

Query& Query::Blob(int index, const void* data, uint64_t size) {
  // An empty section is a zero-length blob, never NULL.
  static const char kEmpty = 0;
  if (s_ && sqlite3_bind_blob64(s_, index, size ? data : &kEmpty, size, SQLITE_STATIC) != SQLITE_OK) {
    bound_ = false;
  }
  return *this;
}

bool Query::Row() { return s_ && bound_ && sqlite3_step(s_) == SQLITE_ROW; }

bool Query::Done() { return s_ && bound_ && sqlite3_step(s_) == SQLITE_DONE; }

int Query::Next() {
  if (!s_ || !bound_) return -1;
  const int rc = sqlite3_step(s_);
  return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
}

namespace {
// Kept statements: a commit a page should not parse its own SQL each time.
const char kBegin[] = "BEGIN";
const char kBeginWrite[] = "BEGIN IMMEDIATE";
const char kCommit[] = "COMMIT";
const char kRollback[] = "ROLLBACK";
}  // namespace

bool Conn::Run(const char* sql) {
  sqlite3_stmt* st = Stmt(sql);
  if (!st) return Exec(sql);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

namespace {
// The change counter in the database header as the file holds it (every
// commit of a file kept with a rollback journal moves it); -1 when unread.
int64_t ChangeCounter(Conn* c) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c->db(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
    return -1;
  unsigned char counter[4];
  if (f->pMethods->xRead(f, counter, sizeof counter, 24) != SQLITE_OK) return -1;
  return BigEndian32(counter);
}
}  // namespace

Transaction::Transaction(Conn* c, bool write) : c_(c) {
  // This process's in-place readers would hold the commit off.
  if (c_ && write) YieldReaders(c_->hostPath());
  ok_ = c_ && c_->Run(write ? kBeginWrite : kBegin);
  // Nothing is written into an image that lost pages behind our back.
  if (ok_ && write && !ImageWhole(c_)) {
    c_->Run(kRollback);
    ok_ = false;
  }
  if (ok_ && write && !c_->wal) counter_ = ChangeCounter(c_);
}

Transaction::~Transaction() {
  if (ok_ && !done_) c_->Run(kRollback);
}

bool Transaction::Commit() {
  if (!ok_ || done_) return false;
  done_ = true;
  if (c_->Run(kCommit)) return true;
  c_->Run(kRollback);
  return Landed();
}

// A commit that failed after its pages reached the file (its journal not
// emptied, or not synced): the next read here plays a journal left hot
// back, as the next open would, and the file's change counter then tells
// whether the change stands. A journal that cannot be played back now
// stays hot, and the next open plays it back.
bool Transaction::Landed() {
  if (counter_ < 0) return false;
  Transaction read(c_, false);
  if (!read.ok()) return false;
  {
    Query q(c_, "SELECT count(*) FROM sqlite_master");
    if (!q.Row()) return false;
  }
  const int64_t now = ChangeCounter(c_);
  return now >= 0 && now != counter_;
}

// ---- Files -------------------------------------------------------------------

// The longest name a folder holds.
constexpr size_t kLongestName = 255;


bool CreateSectionedFile(std::string_view winPath, int32_t typeCode, uint16_t formatWord) {
  // -1 is what the type query answers for "no sectioned file".
  if (winPath.empty() || typeCode == -1 || !RegisterVfs()) return false;
  if (win::facts::IsWriteProtected(winPath)) return false;
  const std::string host = win::paths::ToHost(winPath);
  // The file keeps companions beside it under longer names (the temporary
  // it is made as, its journal): a name without room for them is too long.
  const std::string companion = win::facts::SiblingTempName(host) + "-journal";
  if (companion.size() - companion.find_last_of('/') - 1 > kLongestName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  FilePrefix prefix{MakeHead(typeCode, formatWord), 0};
  prefix.checksum = HeadChecksum(prefix.head);
  sqlite3* db = nullptr;
  struct stat st;
  if (IsScratch(host) && LookUp(host, &st) && st.st_size == 0) {
    // No one else knows the file: it is made in place, in small pages, and
    // the connection that made it is the first one pooled for it.
    ForgetConnections(host);
    std::unique_ptr<Conn> c(new Conn());
    c->hostPath_ = host;
    c->volume = uint64_t(st.st_dev);
    c->id = uint64_t(st.st_ino);  // its stamp is taken after the writes that make it
    g_pendingPrefix = &prefix;
    int rc = sqlite3_open_v2(host.c_str(), &c->db_, SQLITE_OPEN_READWRITE, kVfsName);
    g_pendingPrefix = nullptr;
    bool ok = rc == SQLITE_OK;
    if (ok) {
      MakeDefensive(c->db_);
      sqlite3_busy_timeout(c->db_, kBusyTimeoutMs);
      sqlite3_extended_result_codes(c->db_, 1);
      ok = c->Exec("PRAGMA synchronous = OFF") && c->Exec("PRAGMA page_size = 4096") &&
           c->Exec(kCreateSchema + std::strlen(kCreatePageSize)) && CheckedWhole(c.get()) &&
           c->Stmt(kFindSectionSql);
    }
    if (ok) {
      ConnPtr pooled(c.release());
      return true;
    }
    c.reset();
    // Empty again, so that it may be made anew: the scratch file itself,
    // never what a name swapped in meanwhile leads to.
    const int emptied = win::door::OpenOwnFile(host, O_WRONLY | O_TRUNC, 0, false);
    if (emptied >= 0) win::holds::CloseDescriptor(emptied);
    return false;
  }
  // Listed before it is made: a process killed before the rename leaves
  // nothing the next start cannot find.
  const std::string tempWin = win::facts::ListedTempName(host);
  if (tempWin.empty()) return false;
  const std::string tempHost = win::paths::ToHost(tempWin);

  g_pendingPrefix = &prefix;
  int rc = sqlite3_open_v2(tempHost.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           kVfsName);
  g_pendingPrefix = nullptr;
  // No one knows the new file before it is renamed into place: its commits
  // need not wait for the disk, only the whole file once, before the rename.
  if (rc == SQLITE_OK) sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  // Methods and reports files hold small records and take many small
  // commits, each of which journals and writes whole pages: they keep
  // small pages. Large pages suit the large sections of MS data.
  const bool smallPages = typeCode == SECTION_FILE_TYPE_METHOD || typeCode == SECTION_FILE_TYPE_REPORTS;
  bool ok = rc == SQLITE_OK &&
            (!smallPages || sqlite3_exec(db, "PRAGMA page_size = 4096", nullptr, nullptr, nullptr) == SQLITE_OK) &&
            sqlite3_exec(db, smallPages ? kCreateSchema + std::strlen(kCreatePageSize) : kCreateSchema, nullptr,
                         nullptr, nullptr) == SQLITE_OK;
  if (sqlite3_close_v2(db) != SQLITE_OK) ok = false;
  if (ok && !InTempFolder(winPath)) {
    const int fd = win::door::OpenWalked(tempHost, O_RDONLY, 0);
    ok = fd >= 0 && win::durable::SyncFile(fd, tempHost, true);
    if (fd >= 0) close(fd);
  }
  if (ok) {
    // This process's connections to the old file fold its log into it and
    // close first. A journal or log left by a writer of the old file would
    // be played into the new one: they go with the old file.
    ForgetConnections(host);
    for (const char* tail : {"-journal", "-wal", "-shm"}) win::facts::RemoveFile(host + tail);
    ok = win::facts::ReplaceWith(tempHost, host);
  }
  if (!ok) {
    win::facts::RemoveFile(tempHost);
    for (const char* tail : {"-journal", "-wal", "-shm"}) win::facts::RemoveFile(tempHost + tail);
  }
  return ok;
}

// ---- Small helpers -----------------------------------------------------------

uint32_t MaxSectionSize() { return 0xFFFFFFFEu; }  // 0xFFFFFFFF is the failed seek

namespace {
constexpr uint32_t kPartSize = 256u << 20;
std::atomic<uint32_t> g_partSize{kPartSize};

// Room below SQLite's compiled-in row limit for the row's other fields.
uint32_t RowLimit() {
  static const uint32_t limit = [] {
    sqlite3* db = nullptr;
    int64_t n = 1000000000;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      n = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    }
    sqlite3_close_v2(db);
    n -= 1024;
    if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    return static_cast<uint32_t>(n > 1 ? n : 1);
  }();
  return limit;
}
}  // namespace

uint32_t SectionPartSize() { return std::min(g_partSize.load(), RowLimit()); }

void LimitFileSpaceForTests(int64_t bytes) { g_space = bytes < 0 ? -1 : bytes; }

void SetSectionPartSizeForTests(uint32_t bytes) { g_partSize = bytes ? bytes : kPartSize; }

// ---- Sections in parts ---------------------------------------------------------

namespace {
const char kPartsTableExists[] = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'section_parts'";
// A section in parts keeps its size and part size beside its parts, in a
// record numbered -1 (read with them, first); files written before it hold
// parts alone.
constexpr int64_t kSizeRecord = -1;
constexpr int kSizeRecordBytes = 8;  // size, part size: 32 bits each, low byte first
const char kListParts[] =
    "SELECT rowid, part, length(data), CASE WHEN part < 0 THEN data END FROM section_parts"
    " WHERE section = ?1 ORDER BY part";
const char kDeleteParts[] = "DELETE FROM section_parts WHERE section = ?1";
const char kInsertPart[] = "INSERT INTO section_parts(section, part, data) VALUES(?1, ?2, ?3)";
const char kStoreRow[] =
    "INSERT INTO sections(name, data) VALUES(?1, ?2)"
    " ON CONFLICT(name) DO UPDATE SET data = excluded.data";

bool HasPartsTable(Conn* c) {
  Query q(c, kPartsTableExists);
  return q.Row();
}

void PutLow32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t Low32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The size record in the listing's current row; false when it is none.
bool ReadSizeRecord(sqlite3_stmt* s, uint64_t* size, uint32_t* partSize) {
  if (sqlite3_column_type(s, 3) != SQLITE_BLOB || sqlite3_column_bytes(s, 3) != kSizeRecordBytes) return false;
  const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, 3));
  if (!p) return false;
  *size = Low32(p);
  *partSize = Low32(p + 4);
  // Only a section larger than one part is stored in parts.
  return *partSize > 0 && *partSize <= RowLimit() && *size > *partSize && *size <= MaxSectionSize();
}
}  // namespace

bool SectionBlob::Open(Conn* c, const SectionPlace& place) {
  Close();
  db_ = c->db();
  row_ = place.id;
  parts_ = place.parts;
  current_ = 0;
  blobs_.assign(parts_.empty() ? 1 : parts_.size(), nullptr);
  // The first blob opens now: it holds the read transaction from here on.
  if (!OpenPart(0)) {
    Close();
    return false;
  }
  if (parts_.empty() && sqlite3_blob_bytes(blobs_[0]) != static_cast<int64_t>(place.size)) {
    Close();
    return false;
  }
  return true;
}

bool SectionBlob::OpenPart(size_t i) {
  if (blobs_[i]) return true;
  const bool inParts = !parts_.empty();
  if (sqlite3_blob_open(db_, "main", inParts ? "section_parts" : "sections", "data", inParts ? parts_[i].rowid : row_,
                        0, &blobs_[i]) != SQLITE_OK ||
      (inParts && sqlite3_blob_bytes(blobs_[i]) != static_cast<int64_t>(parts_[i].length))) {
    if (blobs_[i]) sqlite3_blob_close(blobs_[i]);
    blobs_[i] = nullptr;
    return false;
  }
  return true;
}

void SectionBlob::Close() {
  // The first blob last: it holds the read transaction the others read in.
  for (size_t i = blobs_.size(); i-- > 0;)
    if (blobs_[i]) sqlite3_blob_close(blobs_[i]);
  blobs_.clear();
}

bool SectionBlob::Read(void* out, uint32_t count, uint64_t at) {
  if (!open()) return false;
  auto* p = static_cast<uint8_t*>(out);
  if (parts_.empty()) {
    return sqlite3_blob_read(blobs_[0], p, static_cast<int>(count), static_cast<int>(at)) == SQLITE_OK;
  }
  while (count > 0) {
    // The part holding `at`: mostly the last one read or the next.
    size_t i = current_;
    if (at < parts_[i].start || at >= parts_[i].start + parts_[i].length) {
      auto it = std::upper_bound(parts_.begin(), parts_.end(), at,
                                 [](uint64_t v, const SectionPlace::Part& part) { return v < part.start; });
      if (it == parts_.begin()) return false;
      i = static_cast<size_t>(it - parts_.begin()) - 1;
      if (at >= parts_[i].start + parts_[i].length) return false;
    }
    if (!OpenPart(i)) {
      Close();  // reads nothing more
      return false;
    }
    current_ = i;
    const uint64_t within = at - parts_[i].start;
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(count, parts_[i].length - within));
    if (sqlite3_blob_read(blobs_[i], p, static_cast<int>(take), static_cast<int>(within)) != SQLITE_OK) return false;
    p += take;
    at += take;
    count -= take;
  }
  return true;
}

bool LocateSection(Conn* c, const char* name, SectionPlace* place, SectionBlob* blob) {
  // The row's query stays stepped while the parts are listed and the blob
  // opens, so all of it is read in one read transaction.
  Query row(c, kFindSectionSql);
  row.Text(1, name);
  if (!row.Row()) return false;
  SectionPlace p;
  p.id = sqlite3_column_int64(row.get(), 0);
  const int64_t length = sqlite3_column_int64(row.get(), 1);
  if (length < 0 || length > RowLimit()) return false;
  p.size = static_cast<uint64_t>(length);
  if (HasPartsTable(c)) {
    Query q(c, kListParts);
    q.Int(1, p.id);
    bool recorded = false;
    uint64_t recordedSize = 0;
    uint32_t recordedPart = 0;
    while (q.Row()) {
      const int64_t rowid = sqlite3_column_int64(q.get(), 0);
      const int64_t number = sqlite3_column_int64(q.get(), 1);
      const int64_t bytes = sqlite3_column_int64(q.get(), 2);
      if (length != 0) return false;  // parts behind an empty row only
      if (number == kSizeRecord && !recorded && p.parts.empty()) {
        if (!ReadSizeRecord(q.get(), &recordedSize, &recordedPart)) return false;
        recorded = true;
        continue;
      }
      // Parts numbered from 0 without a gap, none empty.
      if (number != static_cast<int64_t>(p.parts.size()) || bytes <= 0 || bytes > RowLimit()) return false;
      const uint64_t start = p.parts.empty() ? 0 : p.parts.back().start + p.parts.back().length;
      if (start + static_cast<uint64_t>(bytes) > MaxSectionSize()) return false;
      p.parts.push_back({rowid, static_cast<uint32_t>(bytes), start});
    }
    if (!q.ok()) return false;
    if (recorded && p.parts.empty()) return false;
    if (!p.parts.empty()) {
      // Every part but the last is whole and the last no longer: a part cut
      // short in the middle would shift every byte after it. The part size
      // is the recorded one, or in older files the first part's length.
      const uint32_t whole = recorded ? recordedPart : p.parts[0].length;
      for (size_t i = 0; i + 1 < p.parts.size(); ++i)
        if (p.parts[i].length != whole) return false;
      if (p.parts.back().length > whole) return false;
      p.size = p.parts.back().start + p.parts.back().length;
      // The recorded size tells where the parts end: a stray part after the
      // last would otherwise read as more of the section.
      if (recorded && p.size != recordedSize) return false;
    }
  }
  if (blob && p.size > 0 && !blob->Open(c, p)) return false;
  *place = std::move(p);
  return true;
}

namespace {
// The section as a reader finds it is the one just written: its row, its
// size and, when in parts, the very rows written, in order. A damaged index
// of a damaged file could otherwise take the write and hand another
// section's parts, or stray rows, to every later reader.
bool ReadsBackAsWritten(Conn* c, const char* name, uint64_t size, int64_t id, const std::vector<int64_t>& parts) {
  SectionPlace place;
  if (!LocateSection(c, name, &place, nullptr) || place.size != size || place.parts.size() != parts.size())
    return false;
  if (id != 0 && place.id != id) return false;
  for (size_t i = 0; i < parts.size(); ++i)
    if (place.parts[i].rowid != parts[i]) return false;
  return true;
}
}  // namespace

bool PutSection(Conn* c, const char* name, const void* data, uint64_t size) {
  if (size > MaxSectionSize()) return false;
  const uint32_t partSize = SectionPartSize();
  const bool inParts = size > partSize;
  bool partsTable = HasPartsTable(c);
  if (inParts && !partsTable) {
    if (!c->Exec(ORVIK_PARTS_TABLE)) return false;
    partsTable = true;
  }
  {
    Query q(c, kStoreRow);
    q.Text(1, name).Blob(2, data, inParts ? 0 : size);
    if (!q.Done()) return false;
  }
  if (!partsTable) return ReadsBackAsWritten(c, name, size, 0, {});
  int64_t id = 0;
  {
    Query q(c, kFindSectionSql);
    q.Text(1, name);
    if (!q.Row()) return false;
    id = sqlite3_column_int64(q.get(), 0);
  }
  {
    Query q(c, kDeleteParts);
    q.Int(1, id);
    if (!q.Done()) return false;
  }
  std::vector<int64_t> rows;
  if (inParts) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t number = 0;
    for (uint64_t at = 0; at < size; at += partSize, ++number) {
      Query q(c, kInsertPart);
      q.Int(1, id).Int(2, number).Blob(3, bytes + at, std::min<uint64_t>(partSize, size - at));
      if (!q.Done()) return false;
      rows.push_back(sqlite3_last_insert_rowid(c->db()));
    }
    unsigned char record[kSizeRecordBytes];
    PutLow32(record, static_cast<uint32_t>(size));
    PutLow32(record + 4, partSize);
    Query q(c, kInsertPart);
    q.Int(1, id).Int(2, kSizeRecord).Blob(3, record, sizeof record);
    if (!q.Done()) return false;
  }
  return ReadsBackAsWritten(c, name, size, id, rows);
}

int RemoveSection(Conn* c, const char* name) {
  int64_t id = 0;
  {
    Query q(c, kFindSectionSql);
    q.Text(1, name);
    if (!q.Row()) return q.ok() ? 0 : -1;
    id = sqlite3_column_int64(q.get(), 0);
  }
  if (HasPartsTable(c)) {
    Query q(c, kDeleteParts);
    q.Int(1, id);
    if (!q.Done()) return -1;
  }
  Query q(c, "DELETE FROM sections WHERE id = ?1");
  q.Int(1, id);
  return q.Done() && sqlite3_changes(c->db()) > 0 ? 1 : -1;
}

bool ValidSectionName(const char* name) {
  if (!name || !*name) return false;
  return std::strlen(name) <= kMaxSectionName;
}

uint32_t CurrentTime() { return win::crt::StoredNow().Bits(); }

bool StoreLookAllowed() {
  if (win::faults::LookupAllowed()) return true;
  SetLastError(ERROR_READ_FAULT);
  return false;
}

bool StoreReadAllowed(uint64_t offset, uint64_t length) {
  if (win::faults::ReadAllowed(offset, length)) return true;
  SetLastError(ERROR_READ_FAULT);
  return false;
}

}  // namespace orvik
