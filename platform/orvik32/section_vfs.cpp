// The sectioned-file store's private SQLite VFS (see section_vfs.h).
#include "section_vfs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win/win_durable.h"
#include "win/win_file_door.h"
#include "win/win_child.h"
#include "win/win_faults.h"
#include "win/win_file_facts.h"
#include "win/win_file_replace.h"
#include "win/win_file_shares.h"

namespace orvik {

sqlite3_vfs* g_real = nullptr;
thread_local const FilePrefix* g_pendingPrefix = nullptr;
std::atomic<int64_t> g_space{-1};

namespace {

sqlite3_vfs g_vfs;

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

// A write the real file layer refused for lack of room (its SQLITE_FULL, or
// an I/O error whose errno says so) is noted as every writer's is, so that
// the store's clean-up and retries do not hide it.
int Noted(int rc) {
  if (rc == SQLITE_OK) return rc;
  const int err = errno;
  if (rc == SQLITE_FULL) win::files::RefusedWrite(ENOSPC);
  else if (err == ENOSPC || err == EDQUOT) win::files::RefusedWrite(err);
  return rc;
}
sqlite3_int64 Offset(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->offset; }
// A write of the file that failed for lack of room, noted with the file's
// path (a temporary folder that fills is told as such).
int Refused(sqlite3_file* f, int rc) {
  if (const char* path = reinterpret_cast<ShimFile*>(f)->path) win::files::NoteRefusedWriteAt(path);
  return rc;
}
int NotedAt(sqlite3_file* f, int rc) {
  const int err = errno;
  if (rc == SQLITE_OK) return rc;
  Noted(rc);
  return rc == SQLITE_FULL || err == ENOSPC || err == EDQUOT ? Refused(f, rc) : rc;
}

void EndHold(ShimFile* s) {
  if (!s->held) return;
  s->held = false;
  win::holds::EndLockHold(s->key);
}

// A commit appends its frames to the log one page at a time, two calls a
// frame: a log whose every commit is synced gathers them and hands them to
// the real file in one call at that sync, where a failure fails the commit,
// and before anything else could read them (its own reads, size, truncation
// or close). The index's barrier, which publishes a commit to every reader,
// flushes too; it cannot fail a commit, hence synced logs only.
thread_local ShimFile* t_gatheringWal = nullptr;
// The real file layer writes at most 128 KB - 1 bytes a call (it cuts
// longer writes to that many bits and takes a short one as a full disk).
constexpr size_t kGatherLimit = 120 * 1024;

int FlushGathered(ShimFile* s) {
  if (t_gatheringWal == s) t_gatheringWal = nullptr;
  if (!s->gathered || s->gathered->empty()) return SQLITE_OK;
  const int rc = Noted(s->real->pMethods->xWrite(s->real, s->gathered->data(),
                                                 static_cast<int>(s->gathered->size()), s->gatheredAt));
  s->gathered->clear();
  return rc;
}
int FlushThreadsGathered() {
  ShimFile* s = t_gatheringWal;
  return s ? FlushGathered(s) : SQLITE_OK;
}

// The write-ahead log this thread closed last, and which file it was.
// SQLite closes a log and then deletes it by name; a file made anew under
// the same name meanwhile may have a log of its own there, which must stay.
// Plain data: connections still close at exit, after this thread's
// objects are gone.
struct ClosedWal {
  char name[4096];  // empty: none
  dev_t dev;
  ino_t ino;
};
thread_local ClosedWal t_closedWal{};

int ShimClose(sqlite3_file* f) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  const int flushed = FlushGathered(s);
  delete s->gathered;
  s->gathered = nullptr;
  if (s->wal && s->name) {
    t_closedWal.name[0] = 0;
    if (s->name->size() < sizeof t_closedWal.name) {
      std::memcpy(t_closedWal.name, s->name->c_str(), s->name->size() + 1);
      t_closedWal.dev = s->walDev;
      t_closedWal.ino = s->walIno;
    }
    delete s->name;
    s->name = nullptr;
  }
  int rc = Real(f)->pMethods->xClose(Real(f));
  EndHold(s);
  return rc != SQLITE_OK ? rc : flushed;
}
int ShimRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  if (const int rc = FlushGathered(reinterpret_cast<ShimFile*>(f)); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xRead(Real(f), buf, amount, offset + Offset(f));
}

bool TakeSpace(int amount) {
  int64_t left = g_space.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left < amount) {
      g_space = 0;
      win::files::RefusedWrite(ENOSPC);
      return false;
    }
    if (g_space.compare_exchange_weak(left, left - amount)) return true;
  }
  return true;
}

// ---- Syncs that fail and power cuts, for tests ------------------------------

std::atomic<int64_t> g_syncFailAt{0};  // the Nth sync from the plan fails (0: none)
std::atomic<int64_t> g_syncs{0};

bool SyncAllowed() {
  const int64_t at = g_syncFailAt.load(std::memory_order_relaxed);
  if (at <= 0) return true;
  if (g_syncs.fetch_add(1) + 1 != at) return true;
  win::files::RefusedWrite(EIO);
  return false;
}

// What a write overwrote, kept until its file is next synced.
struct UnsyncedWrite {
  std::string host;
  sqlite3_int64 at;
  sqlite3_int64 sizeBefore;
  std::string old;
};
std::mutex g_unsyncedMutex;
std::vector<UnsyncedWrite>* g_unsynced = nullptr;  // null: not recording
std::atomic<bool> g_recording{false};

void NoteUnsynced(ShimFile* s, sqlite3_int64 at, int amount) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(g_unsyncedMutex);
  if (!g_unsynced || !s->path || amount <= 0) return;
  sqlite3_int64 size = 0;
  if (s->real->pMethods->xFileSize(s->real, &size) != SQLITE_OK) return;
  UnsyncedWrite w{s->path, at, size, std::string()};
  if (at < size) {
    w.old.resize(size_t(std::min<sqlite3_int64>(amount, size - at)));
    s->real->pMethods->xRead(s->real, w.old.data(), int(w.old.size()), at);
  }
  g_unsynced->push_back(std::move(w));
}

// A change of the file's size: what a cut takes, or how far it grew.
void NoteUnsyncedCut(ShimFile* s, sqlite3_int64 size) {
  sqlite3_int64 now = 0;
  if (!g_recording || s->real->pMethods->xFileSize(s->real, &now) != SQLITE_OK || now == size) return;
  if (now > size) NoteUnsynced(s, size, int(std::min<sqlite3_int64>(now - size, 1 << 30)));
  else NoteUnsynced(s, now, int(std::min<sqlite3_int64>(size - now, 1 << 30)));
}

void ForgetUnsynced(ShimFile* s) {
  std::lock_guard<std::mutex> lock(g_unsyncedMutex);
  if (!g_unsynced || !s->path) return;
  const std::string host = s->path;
  auto& list = *g_unsynced;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const UnsyncedWrite& w) { return w.host == host; }),
             list.end());
}

// Anything but reading ends the time in which a database file's size may
// be answered from the last look (see ShimLock).
void ForgetSize(sqlite3_file* f) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  s->sizeMayKeep = false;
  s->sizeKept = -1;
}

// The pool takes a connection's own writes to its database file, or to its
// write-ahead log, as known (see Checkout): it looks at the file again when
// it gets the connection back.
void NoteWrite(sqlite3_file* f) {
  if (Offset(f) > 0) reinterpret_cast<ShimFile*>(f)->wrote = true;
}

int ShimWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  ForgetSize(f);
  NoteWrite(f);
  win::faults::FileCall();
  NoteUnsynced(reinterpret_cast<ShimFile*>(f), offset + Offset(f), amount);
  if (const size_t allowed = win::faults::WritableBytes(size_t(std::max(amount, 0))); allowed < size_t(amount)) {
    // A volume filling up mid-write stores the first part and then fails.
    if (allowed > 0 && FlushGathered(reinterpret_cast<ShimFile*>(f)) == SQLITE_OK)
      Real(f)->pMethods->xWrite(Real(f), buf, int(allowed), offset + Offset(f));
    return Refused(f, SQLITE_FULL);
  }
  if (g_space.load(std::memory_order_relaxed) >= 0) {
    // Only what grows a file takes room on the disk.
    sqlite3_int64 size = 0;
    if (Real(f)->pMethods->xFileSize(Real(f), &size) != SQLITE_OK) return SQLITE_IOERR_WRITE;
    const sqlite3_int64 end = offset + Offset(f) + amount;
    if (end > size && !TakeSpace(static_cast<int>(end - size))) return Refused(f, SQLITE_FULL);
  }
  auto* s = reinterpret_cast<ShimFile*>(f);
  if (s->gathers && g_space.load(std::memory_order_relaxed) < 0 && amount > 0) {
    if (!s->gathered) s->gathered = new (std::nothrow) std::string();
    if (s->gathered) {
      const bool follows = !s->gathered->empty() && s->gatheredAt + sqlite3_int64(s->gathered->size()) == offset;
      if (!follows || s->gathered->size() + size_t(amount) > kGatherLimit) {
        if (const int rc = FlushGathered(s); rc != SQLITE_OK) return rc;
        s->gatheredAt = offset;
      }
      // Another log of this thread's gathers no longer.
      if (t_gatheringWal && t_gatheringWal != s)
        if (const int rc = FlushGathered(t_gatheringWal); rc != SQLITE_OK) return rc;
      s->gathered->append(static_cast<const char*>(buf), size_t(amount));
      t_gatheringWal = s;
      return SQLITE_OK;
    }
  }
  if (const int rc = FlushGathered(s); rc != SQLITE_OK) return rc;
  return NotedAt(f, Real(f)->pMethods->xWrite(Real(f), buf, amount, offset + Offset(f)));
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  ForgetSize(f);
  NoteWrite(f);
  if (const int rc = FlushGathered(reinterpret_cast<ShimFile*>(f)); rc != SQLITE_OK) return rc;
  NoteUnsyncedCut(reinterpret_cast<ShimFile*>(f), size + Offset(f));
  return NotedAt(f, Real(f)->pMethods->xTruncate(Real(f), size + Offset(f)));
}
std::string FolderOfPath(const char* path) {
  const std::string p(path);
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : p.substr(0, slash);
}

// Every sync is made, the one after a commit's end zeroed its journal's
// header too: that write is the commit point, and a header the disk never
// got would play the commit back at the next open after a power cut.
int ShimSync(sqlite3_file* f, int flags) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  ForgetSize(f);
  if (const int rc = FlushGathered(s); rc != SQLITE_OK) return rc;
  if (!SyncAllowed()) return Refused(f, SQLITE_IOERR_FSYNC);
  const int rc = NotedAt(f, Real(f)->pMethods->xSync(Real(f), flags));
  if (rc == SQLITE_OK) ForgetUnsynced(s);
  // What the disk keeps now, for the power-cut layer of the tests.
  if (rc == SQLITE_OK && s->path) {
    win::durable::NoteFileSynced(s->path);
    if (s->dirSyncDue) win::durable::NoteFolderSynced(FolderOfPath(s->path));
    s->dirSyncDue = false;
  }
  return rc;
}
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  if (s->sizeKept >= 0) {
    *size = s->sizeKept;
    return SQLITE_OK;
  }
  if (const int rc = FlushGathered(s); rc != SQLITE_OK) return rc;
  int rc = Real(f)->pMethods->xFileSize(Real(f), size);
  if (rc == SQLITE_OK) *size = *size > Offset(f) ? *size - Offset(f) : 0;
  if (rc == SQLITE_OK && s->sizeMayKeep) s->sizeKept = *size;
  return rc;
}
int ShimLock(sqlite3_file* f, int level) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  // A read transaction asks a database file's size twice as it begins
  // (looking for a hot journal, then for a log). No one else changes the
  // file while its shared lock is held, so the first answer stands until
  // this connection does anything more than read it.
  const bool sharedTaken = Offset(f) > 0 && s->lockLevel == SQLITE_LOCK_NONE && level == SQLITE_LOCK_SHARED;
  ForgetSize(f);
  const bool began = s->keyed && !s->held && level > SQLITE_LOCK_NONE;
  if (began) {
    win::holds::BeginLockHold(s->key);  // before the lock exists
    s->held = true;
  }
  int rc = Real(f)->pMethods->xLock(Real(f), level);
  if (rc != SQLITE_OK && began) EndHold(s);
  if (rc == SQLITE_OK) {
    s->lockLevel = level;
    s->sizeMayKeep = sharedTaken;
  }
  return rc;
}
int ShimUnlock(sqlite3_file* f, int level) {
  ForgetSize(f);
  int rc = Real(f)->pMethods->xUnlock(Real(f), level);
  reinterpret_cast<ShimFile*>(f)->lockLevel = level;
  if (level == SQLITE_LOCK_NONE) EndHold(reinterpret_cast<ShimFile*>(f));  // after it is gone
  return rc;
}
int ShimCheckReserved(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int ShimFileControl(sqlite3_file* f, int op, void* arg) {
  ForgetSize(f);
  if (const int rc = FlushGathered(reinterpret_cast<ShimFile*>(f)); rc != SQLITE_OK) return rc;
  if (op == SQLITE_FCNTL_MMAP_SIZE) return SQLITE_NOTFOUND;  // no memory mapping
  if (op == SQLITE_FCNTL_SIZE_HINT) {
    sqlite3_int64 hint = *static_cast<sqlite3_int64*>(arg) + Offset(f);
    // A database file grows to its new size before any page is written
    // into it, so a header that counts more pages never lies in a shorter
    // file (a checkpoint writes its first page first).
    sqlite3_int64 size = 0;
    if (Offset(f) > 0 && Real(f)->pMethods->xFileSize(Real(f), &size) == SQLITE_OK && size < hint) {
      if (g_space.load(std::memory_order_relaxed) >= 0 && !TakeSpace(static_cast<int>(hint - size))) return SQLITE_FULL;
      NoteWrite(f);
      NoteUnsyncedCut(reinterpret_cast<ShimFile*>(f), hint);
      const int rc = Noted(Real(f)->pMethods->xTruncate(Real(f), hint));
      if (rc != SQLITE_OK) return rc;
    }
    return Real(f)->pMethods->xFileControl(Real(f), op, &hint);
  }
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int ShimSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int ShimDeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// The write-ahead log's index lives in shared memory beside the file, as
// the real file layer keeps it, so other processes share it.
int ShimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  ForgetSize(f);
  if (const int rc = FlushThreadsGathered(); rc != SQLITE_OK) return rc;
  return Noted(Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out));
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  ForgetSize(f);
  if (const int rc = FlushThreadsGathered(); rc != SQLITE_OK) return rc;
  const int rc = Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  // The log's write lock (the first of the index's locks): this connection
  // writes, into the log rather than the file.
  if (rc == SQLITE_OK && offset == 0 && (flags & SQLITE_SHM_LOCK) && (flags & SQLITE_SHM_EXCLUSIVE))
    NoteWrite(f);
  return rc;
}
// A commit's frames are in the log before its index header is whole.
void ShimShmBarrier(sqlite3_file* f) {
  FlushThreadsGathered();
  Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

sqlite3_io_methods MakeMethods() {
  sqlite3_io_methods m{};
  m.iVersion = 2;
  m.xClose = ShimClose;
  m.xRead = ShimRead;
  m.xWrite = ShimWrite;
  m.xTruncate = ShimTruncate;
  m.xSync = ShimSync;
  m.xFileSize = ShimFileSize;
  m.xLock = ShimLock;
  m.xUnlock = ShimUnlock;
  m.xCheckReservedLock = ShimCheckReserved;
  m.xFileControl = ShimFileControl;
  m.xSectorSize = ShimSectorSize;
  m.xDeviceCharacteristics = ShimDeviceCharacteristics;
  m.xShmMap = ShimShmMap;
  m.xShmLock = ShimShmLock;
  m.xShmBarrier = ShimShmBarrier;
  m.xShmUnmap = ShimShmUnmap;
  return m;
}

// A database file either gets the pending prefix (new, empty file) or
// must already carry a valid one.
int CheckPrefix(sqlite3_file* real, int32_t* typeCode, FileHead* head) {
  sqlite3_int64 size = 0;
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) return SQLITE_IOERR;
  if (size == 0 && g_pendingPrefix) {
    char block[kPrefixSize] = {};
    std::memcpy(block, g_pendingPrefix, sizeof(FilePrefix));
    *typeCode = g_pendingPrefix->head.typeCode;
    *head = g_pendingPrefix->head;
    return real->pMethods->xWrite(real, block, kPrefixSize, 0);
  }
  if (size < kPrefixSize) return SQLITE_NOTADB;
  FilePrefix p;
  if (real->pMethods->xRead(real, &p, sizeof p, 0) != SQLITE_OK) return SQLITE_NOTADB;
  *typeCode = p.head.typeCode;
  if (!HeadValid(p)) return SQLITE_NOTADB;
  *head = p.head;
  return SQLITE_OK;
}

// Before each read transaction SQLite looks whether the journal beside the
// file is hot: it opens it read-only, reads its first byte and closes it.
// A journal kept between commits is always there, so that look came with
// every read; through the real file layer it costs a stat of the file, a
// change of owner and more. A plain descriptor serves it: opened read-only
// and without the create flag, a main journal is only ever read so (a hot
// one is played back through a read-write open of its own).
bool IsJournalProbe(const char* name, int flags) {
  return name && flags == (SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_JOURNAL);
}

// The journals looked at lately keep their descriptors open between looks:
// opening and closing one took two of the dozen system calls a read
// transaction costs. A kept descriptor serves a look only when SQLite's
// test for the journal, made just before, found the very file it reads
// there (a journal put in place under the name is another file): reading
// it is then what opening the name at that test would have read.
struct KeptProbe {
  std::string name;
  dev_t dev;
  ino_t ino;
  int fd;
};
constexpr size_t kKeptProbes = 8;
std::mutex& ProbeMutex() {
  static auto* m = new std::mutex();  // outlives every connection
  return *m;
}
std::vector<KeptProbe>& KeptProbes() {
  static auto* kept = new std::vector<KeptProbe>();
  return *kept;
}
void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

// What this thread's last test for a journal found (plain data: see
// ClosedWal).
struct JournalSeen {
  char name[4096];  // empty: nothing
  dev_t dev;
  ino_t ino;
};
thread_local JournalSeen t_journalSeen{};

bool IsJournalName(const char* name) {
  constexpr char kTail[] = "-journal";
  const size_t n = name ? std::strlen(name) : 0;
  return n >= sizeof kTail - 1 && std::strcmp(name + n - (sizeof kTail - 1), kTail) == 0;
}

// The kept descriptor of the journal this thread's test just found, taken
// out for one look, and the file it reads; -1 when none serves.
int TakeKeptProbe(const char* name, dev_t* dev, ino_t* ino) {
  const JournalSeen seen = t_journalSeen;
  t_journalSeen.name[0] = 0;
  if (!seen.name[0] || std::strcmp(seen.name, name) != 0) return -1;
  int fd = -1, stale = -1;
  {
    std::lock_guard<std::mutex> lock(ProbeMutex());
    auto& kept = KeptProbes();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->name != name) continue;
      (it->dev == seen.dev && it->ino == seen.ino ? fd : stale) = it->fd;
      *dev = it->dev;
      *ino = it->ino;
      kept.erase(it);
      break;
    }
  }
  CloseFd(stale);
  return fd;
}

void KeepProbe(const std::string& name, dev_t dev, ino_t ino, int fd) {
  int dropped = -1, evicted = -1;
  {
    std::lock_guard<std::mutex> lock(ProbeMutex());
    auto& kept = KeptProbes();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->name == name) {
        dropped = it->fd;
        kept.erase(it);
        break;
      }
    }
    if (kept.size() >= kKeptProbes) {
      evicted = kept.front().fd;
      kept.erase(kept.begin());
    }
    kept.push_back(KeptProbe{name, dev, ino, fd});
  }
  CloseFd(dropped);
  CloseFd(evicted);
}

int ProbeClose(sqlite3_file* f) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  const int fd = s->probeFd;
  s->probeFd = -1;
  if (fd >= 0 && s->name) {
    try {
      KeepProbe(*s->name, s->walDev, s->walIno, fd);
    } catch (...) {
      CloseFd(fd);
    }
    delete s->name;
    s->name = nullptr;
    return SQLITE_OK;
  }
  return fd >= 0 && close(fd) != 0 ? SQLITE_IOERR_CLOSE : SQLITE_OK;
}
int ProbeRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  auto* p = static_cast<char*>(buf);
  int got = 0;
  while (got < amount) {
    const ssize_t n = pread(s->probeFd, p + got, size_t(amount - got), off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SQLITE_IOERR_READ;
    if (n == 0) break;
    got += int(n);
  }
  if (got == amount) return SQLITE_OK;
  std::memset(p + got, 0, size_t(amount - got));  // as the file layer leaves a short read
  return SQLITE_IOERR_SHORT_READ;
}
int ProbeWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int ProbeTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int ProbeSync(sqlite3_file*, int) { return SQLITE_OK; }
int ProbeFileSize(sqlite3_file* f, sqlite3_int64* size) {
  struct stat st;
  if (fstat(reinterpret_cast<ShimFile*>(f)->probeFd, &st) != 0) return SQLITE_IOERR_FSTAT;
  *size = st.st_size;
  return SQLITE_OK;
}
int ProbeLock(sqlite3_file*, int) { return SQLITE_OK; }
int ProbeCheckReserved(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int ProbeFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int ProbeSectorSize(sqlite3_file*) { return 4096; }
int ProbeDeviceCharacteristics(sqlite3_file*) { return 0; }

sqlite3_io_methods MakeProbeMethods() {
  sqlite3_io_methods m{};
  m.iVersion = 1;
  m.xClose = ProbeClose;
  m.xRead = ProbeRead;
  m.xWrite = ProbeWrite;
  m.xTruncate = ProbeTruncate;
  m.xSync = ProbeSync;
  m.xFileSize = ProbeFileSize;
  m.xLock = ProbeLock;
  m.xUnlock = ProbeLock;
  m.xCheckReservedLock = ProbeCheckReserved;
  m.xFileControl = ProbeFileControl;
  m.xSectorSize = ProbeSectorSize;
  m.xDeviceCharacteristics = ProbeDeviceCharacteristics;
  return m;
}
const sqlite3_io_methods g_probeMethods = MakeProbeMethods();

// A journal that is already there (kept between commits, emptied) is
// opened without the create flag: its folder entry reached the disk when
// it was made, and the real VFS syncs the folder after every journal it
// may have created.
bool JournalThere(const char* name, int flags) {
  if (!name || !(flags & SQLITE_OPEN_MAIN_JOURNAL) || !(flags & SQLITE_OPEN_CREATE) ||
      (flags & (SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE)))
    return false;
  return win::door::Reach(name).kind == win::door::Kind::File;
}

int ShimOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  s->base.pMethods = nullptr;
  s->real = reinterpret_cast<sqlite3_file*>(s + 1);
  s->offset = 0;
  s->keyed = false;
  s->held = false;
  s->key = {};
  s->journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
  s->path = name;
  s->dirSyncDue = false;
  s->wal = (flags & SQLITE_OPEN_WAL) != 0;
  s->typeCode = 0;
  s->name = nullptr;
  s->walDev = 0;
  s->walIno = 0;
  s->head = FileHead{};
  s->gathers = false;
  s->gathered = nullptr;
  s->gatheredAt = 0;
  s->probeFd = -1;
  s->lockLevel = SQLITE_LOCK_NONE;
  s->sizeMayKeep = false;
  s->sizeKept = -1;
  s->wrote = false;
  if (IsJournalProbe(name, flags)) {
    int fd = TakeKeptProbe(name, &s->walDev, &s->walIno);
    bool known = fd >= 0;
    while (fd < 0) {
      // A FIFO or a device at a journal's name is never waited on or read.
      fd = win::door::OpenWalked(name, O_RDONLY | O_NONBLOCK, 0);
      if (fd < 0 && errno != EINTR) return SQLITE_CANTOPEN;
    }
    s->probeFd = fd;
    if (!known) {
      struct stat st {};
      known = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
      if (!known && !S_ISDIR(st.st_mode)) {
        close(fd);
        s->probeFd = -1;
        return SQLITE_CANTOPEN;
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      s->walDev = st.st_dev;
      s->walIno = st.st_ino;
    }
    // Kept when it closes: its path, and in walDev/walIno the file it reads.
    if (known) s->name = new (std::nothrow) std::string(name);
    if (outFlags) *outFlags = SQLITE_OPEN_READONLY;
    s->base.pMethods = &g_probeMethods;
    return SQLITE_OK;
  }
  int rc = SQLITE_CANTOPEN;
  if (JournalThere(name, flags)) rc = g_real->xOpen(g_real, name, s->real, flags & ~SQLITE_OPEN_CREATE, outFlags);
  // Gone meanwhile (or never there): made anew, with its folder synced.
  if (rc != SQLITE_OK) {
    rc = g_real->xOpen(g_real, name, s->real, flags, outFlags);
    s->dirSyncDue = rc == SQLITE_OK && (flags & SQLITE_OPEN_CREATE) && (s->journal || s->wal);
  }
  if (rc != SQLITE_OK) return rc;
  if (flags & SQLITE_OPEN_MAIN_DB) {
    // Through the sharing gate CreateFileA's opens take: a file another
    // program holds without sharing reading is refused. Every open of the
    // store reads, and shares everything: its own locks keep its writers
    // apart. (The gate is passed, not held: the store keeps idle
    // connections open, which no other open should find in its way.)
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (name && win::shares::OpenRefused(name, GENERIC_READ, kShareAll)) {
      s->real->pMethods->xClose(s->real);
      return SQLITE_CANTOPEN;
    }
    s->offset = kPrefixSize;
    rc = CheckPrefix(s->real, &s->typeCode, &s->head);
    if (rc != SQLITE_OK) {
      s->real->pMethods->xClose(s->real);
      return rc;
    }
    s->keyed = name && win::holds::KeyOf(name, &s->key);
  }
  struct stat st;
  if (s->wal && name && stat(name, &st) == 0) {
    s->name = new (std::nothrow) std::string(name);
    s->walDev = st.st_dev;
    s->walIno = st.st_ino;
  }
  s->base.pMethods = &g_methods;
  return SQLITE_OK;
}

int ShimDelete(sqlite3_vfs*, const char* name, int syncDir) {
  if (name && t_closedWal.name[0] && std::strcmp(t_closedWal.name, name) == 0) {
    const ClosedWal was = t_closedWal;
    t_closedWal.name[0] = 0;
    // Another file's log under the same name now: not ours to delete.
    const win::door::Reached r = win::door::Reach(name);
    if (r.kind != win::door::Kind::File || r.st.st_dev != was.dev || r.st.st_ino != was.ino) return SQLITE_OK;
  }
  if (name) win::durable::NoteNameGoing(name);
  const int rc = g_real->xDelete(g_real, name, syncDir);
  if (rc == SQLITE_OK && name && (syncDir & 1)) win::durable::NoteFolderSynced(FolderOfPath(name));
  return rc;
}
bool IsWalName(const char* name) {
  constexpr char kTail[] = "-wal";
  const size_t n = name ? std::strlen(name) : 0;
  return n >= sizeof kTail - 1 && std::strcmp(name + n - (sizeof kTail - 1), kTail) == 0;
}

// Whether a database file's header says it commits through a write-ahead
// log (its read and write versions, bytes 18 and 19 of the image, are 2).
bool HeaderNamesWal(sqlite3_file* db) {
  unsigned char versions[2] = {};
  return db->pMethods->xRead(db, versions, sizeof versions, 18) == SQLITE_OK && versions[0] == 2 && versions[1] == 2;
}

int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  // SQLite looks for a log beside a file before each read, and plays one
  // it finds into the file, whichever file left it. A file whose header
  // does not name a log never had one: no store file leaves that mode
  // before its log is folded in and removed. A log beside it is another
  // file's, left at the path the file was put at: it is not there for it.
  if (flags == SQLITE_ACCESS_EXISTS && IsWalName(name)) {
    sqlite3_file* db = sqlite3_database_file_object(name);
    if (db && db->pMethods == &g_methods && !HeaderNamesWal(db)) {
      *out = 0;
      return SQLITE_OK;
    }
  }
  if (flags != SQLITE_ACCESS_EXISTS || !IsJournalName(name) || std::strlen(name) >= sizeof t_journalSeen.name)
    return g_real->xAccess(g_real, name, flags, out);
  // As the real file layer answers, remembering which file was found.
  t_journalSeen.name[0] = 0;
  // The name itself: a link there is no journal of the file's, whatever it
  // leads to (it is found, and refused when opened).
  struct stat st;
  if (!win::door::LookAt(name, &st)) {
    *out = 0;
    return SQLITE_OK;
  }
  *out = !S_ISREG(st.st_mode) || st.st_size > 0;
  if (S_ISREG(st.st_mode)) {
    std::memcpy(t_journalSeen.name, name, std::strlen(name) + 1);
    t_journalSeen.dev = st.st_dev;
    t_journalSeen.ino = st.st_ino;
  }
  return SQLITE_OK;
}
int ShimFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  // A store file's name as the file door reaches it: a link inside the
  // root followed, one out of it left as the name (which then opens as
  // nothing), every folder on the way walked.
  if (!name || name[0] != '/') return g_real->xFullPathname(g_real, name, n, out);
  const win::door::Reached r = win::door::Reach(name);
  const std::string full = r.kind == win::door::Kind::File || r.kind == win::door::Kind::Folder ? r.path
                           : r.place                                                          ? r.place.path()
                                                                                               : std::string(name);
  if (n <= 0 || full.size() >= size_t(n)) return SQLITE_CANTOPEN;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return SQLITE_OK;
}

// The real file layer's own calls on names, through the file door: every
// folder on the way walked, the last name never followed (its full name is
// already the one the door reaches), nothing reached around it.
int OpenThroughDoor(const char* name, int flags, int mode) {
  return win::door::OpenWalked(name ? name : "", flags, static_cast<mode_t>(mode));
}
int UnlinkThroughDoor(const char* name) { return win::door::UnlinkWalked(name ? name : "") ? 0 : -1; }
int StatThroughDoor(const char* name, struct stat* st) {
  const win::door::Reached r = win::door::Reach(name ? name : "");
  if (r.kind == win::door::Kind::File || r.kind == win::door::Kind::Folder) {
    *st = r.st;
    return 0;
  }
  errno = r.kind == win::door::Kind::Missing ? r.error : ENOENT;
  return -1;
}
void* ShimDlOpen(sqlite3_vfs*, const char*) { return nullptr; }
void ShimDlError(sqlite3_vfs*, int n, char* out) {
  if (n > 0) out[0] = 0;
}
void (*ShimDlSym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void ShimDlClose(sqlite3_vfs*, void*) {}
int ShimRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int ShimSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int ShimCurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int ShimGetLastError(sqlite3_vfs*, int n, char* out) {
  return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_real->xCurrentTimeInt64(g_real, out);
}

}  // namespace

const sqlite3_io_methods g_methods = MakeMethods();

void DropKeptProbes(const std::string& hostPath) {
  const std::string journal = hostPath + "-journal";
  std::vector<int> gone;
  {
    std::lock_guard<std::mutex> lock(ProbeMutex());
    auto& kept = KeptProbes();
    for (auto it = kept.begin(); it != kept.end();) {
      if (it->name == journal) {
        gone.push_back(it->fd);
        it = kept.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (int fd : gone) CloseFd(fd);
}

bool HeadValid(const FilePrefix& p) {
  return std::memcmp(p.head.magic, kMagic, sizeof kMagic) == 0 && p.head.layoutVersion == 1 &&
         p.checksum == HeadChecksum(p.head) &&
         p.head.type16 == static_cast<uint16_t>(p.head.typeCode);
}

namespace {
// SQLite's file layer closes a descriptor once no connection of the process
// holds a lock on the file, but looks before it closes, under a lock it
// lets go of first: a connection of another thread taking its lock in
// between lost it with the close, and another process could then write
// beside it. Its closes go where the kernel calls' do, which keep a
// descriptor open while any connection of the store marks the file (the
// mark is taken before the lock).
int CloseThroughHolds(int fd) {
  win::holds::CloseDescriptor(fd);
  return 0;
}
}  // namespace

bool RegisterVfs() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    // Pages are cached one by one as read. SQLite would otherwise take room
    // for twenty at a connection's first read, 1.3 MB at the 64 KB pages
    // of a new file, where most connections read a handful: opening a file
    // to list or check it then cost more in memory handling than reading.
    // Takes effect only before SQLite starts (this store is its only user).
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    if (sqlite3_initialize() != SQLITE_OK) return;
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real || g_real->iVersion < 3 || !g_real->xCurrentTimeInt64 || !g_real->xSetSystemCall ||
        g_real->xSetSystemCall(g_real, "close", reinterpret_cast<sqlite3_syscall_ptr>(&CloseThroughHolds)) !=
            SQLITE_OK ||
        g_real->xSetSystemCall(g_real, "open", reinterpret_cast<sqlite3_syscall_ptr>(&OpenThroughDoor)) != SQLITE_OK ||
        g_real->xSetSystemCall(g_real, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(&UnlinkThroughDoor)) !=
            SQLITE_OK ||
        g_real->xSetSystemCall(g_real, "stat", reinterpret_cast<sqlite3_syscall_ptr>(&StatThroughDoor)) != SQLITE_OK)
      return;
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = kVfsName;
    g_vfs.xOpen = ShimOpen;
    g_vfs.xDelete = ShimDelete;
    g_vfs.xAccess = ShimAccess;
    g_vfs.xFullPathname = ShimFullPathname;
    g_vfs.xDlOpen = ShimDlOpen;
    g_vfs.xDlError = ShimDlError;
    g_vfs.xDlSym = ShimDlSym;
    g_vfs.xDlClose = ShimDlClose;
    g_vfs.xRandomness = ShimRandomness;
    g_vfs.xSleep = ShimSleep;
    g_vfs.xCurrentTime = ShimCurrentTime;
    g_vfs.xGetLastError = ShimGetLastError;
    g_vfs.xCurrentTimeInt64 = ShimCurrentTimeInt64;
    ok = sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
    // A fork must not find the kept journals' list locked for ever.
    win::child::AtFork([] { ProbeMutex().lock(); }, [] { ProbeMutex().unlock(); }, [] { ProbeMutex().unlock(); });
    // Before a whole file is copied, moved or deleted, this process's idle
    // connections fold its log into it and close.
    // The call goes when this library is unloaded.
    if (ok) {
      win::facts::SetBeforeWholeFileCall(&ForgetConnections);
      static struct HookRelease {
        ~HookRelease() { win::facts::SetBeforeWholeFileCall(nullptr); }
      } release;
    }
  });
  return ok;
}

// ---- Test hooks (section_store.h) ---------------------------------------------

void FailSyncForTests(int64_t nth) {
  g_syncs = 0;
  g_syncFailAt = nth;
}

void RecordUnsyncedWritesForTests(bool on) {
  std::lock_guard<std::mutex> lock(g_unsyncedMutex);
  delete g_unsynced;
  g_unsynced = on ? new std::vector<UnsyncedWrite>() : nullptr;
  g_recording = on;
}

size_t DropUnsyncedWritesForTests() {
  std::lock_guard<std::mutex> lock(g_unsyncedMutex);
  if (!g_unsynced) return 0;
  const size_t n = g_unsynced->size();
  // Newest first, so that each file ends as its last sync left it.
  for (auto w = g_unsynced->rbegin(); w != g_unsynced->rend(); ++w) {
    const int fd = open(w->host.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (!w->old.empty()) {
      [[maybe_unused]] const ssize_t put = pwrite(fd, w->old.data(), w->old.size(), off_t(w->at));
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > w->sizeBefore) {
      [[maybe_unused]] const int cut = ftruncate(fd, off_t(w->sizeBefore));
    }
    close(fd);
  }
  g_unsynced->clear();
  return n;
}

}  // namespace orvik
