// Read-only section handles that read in place; see section_reading.h.
#include "section_reading.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "win/win_child.h"
#include "win/win_kernel.h"

namespace orvik {
namespace {

class InPlace;

// The live in-place handles of this process and the thread that makes
// them let go when another process wants to write.
class Watch {
 public:
  static Watch& Get() {
    static Watch* w = [] {
      auto* made = new Watch();  // outlives every handle
      win::child::AtFork(BeforeFork, AfterFork, AfterForkInChild);
      return made;
    }();
    return *w;
  }
  void Add(const std::shared_ptr<InPlace>& h);
  std::vector<std::shared_ptr<InPlace>> Live(const std::string* hostPath);
  void Stop();

 private:
  void Loop(uint64_t generation);
  // Under m_: starts the watch thread of this process.
  void StartLocked();
  // A fork ends the watch thread first, and the parent starts it again
  // after: a child must not inherit the half-done work of a thread it does
  // not have (locks it held, its own, SQLite's or the C library's). Opens
  // wait while the thread is joined (the list's lock is let go for the
  // join), and the list's lock is held over the fork, so no thread is
  // started meanwhile.
  static void BeforeFork() {
    Watch& w = Get();
    std::unique_lock<std::mutex> lock(w.m_);
    w.forking_ = true;
    const bool ended = w.EndThreadLocked(lock);
    w.forking_ = false;
    w.restart_ = ended;
    lock.release();
  }
  static void AfterFork() {
    Watch& w = Get();
    if (w.restart_ && !w.thread_) w.StartLocked();
    w.restart_ = false;
    w.joined_.notify_all();
    w.m_.unlock();
  }
  // The child has no watch thread until it opens a handle of its own.
  static void AfterForkInChild() {
    Watch& w = Get();
    w.pid_ = win::child::CurrentProcessId();
    w.restart_ = false;
    w.m_.unlock();
  }
  // Under m_ (let go while joining): ends this process's watch thread;
  // whether there was one.
  bool EndThreadLocked(std::unique_lock<std::mutex>& lock);
  std::mutex m_;
  std::condition_variable wake_;
  std::vector<std::weak_ptr<InPlace>> handles_;
  std::condition_variable joined_;  // a join for a fork is done
  std::thread* thread_ = nullptr;
  int threadPid_ = 0;
  // Each thread runs while the generation is the one it was started in:
  // ending a thread moves it on, and a thread started later never brings
  // an ended one back to life.
  uint64_t generation_ = 0;
  bool forking_ = false;  // the thread is being joined for a fork
  bool ended_ = false;    // the process is ending: no thread is started again
  // This process's id, asked once (and again in a forked child): a handle
  // opened should not cost a system call for it.
  int pid_ = win::child::CurrentProcessId();
  bool restart_ = false;  // the thread was ended for a fork
  // The thread waits with nothing to watch: only then does a new handle
  // wake it. While it watches it looks again every interval anyway, and a
  // wake per open would cost a thread switch and a lock check per handle.
  bool resting_ = false;
};

// Joins the watch thread before the process's statics go away.
struct WatchStopper {
  ~WatchStopper() { Watch::Get().Stop(); }
} g_stopper;

constexpr auto kWatchInterval = std::chrono::milliseconds(4);

// A handle's view of its section kept on disk once it lets the file go: a
// temporary file of the section's bytes as the handle held them, removed
// when closed. A handle on a large section must not come to hold it in
// memory.
class Spill {
 public:
  ~Spill() {
    if (file_ != INVALID_HANDLE_VALUE) CloseReadHandle(file_);
  }
  bool Make() {
    char folder[MAX_PATH + 1] = {}, name[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "sec", 0, name)) return false;
    file_ = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE,
                        nullptr);
    if (file_ == INVALID_HANDLE_VALUE) DeleteFileA(name);
    return file_ != INVALID_HANDLE_VALUE;
  }
  bool Write(const void* in, uint32_t count, uint64_t at) {
    DWORD moved = 0;
    return Seek(at) && WriteFile(file_, in, count, &moved, nullptr) && moved == count;
  }
  bool Read(void* out, uint32_t count, uint64_t at) {
    DWORD moved = 0;
    return Seek(at) && ReadFile(file_, out, count, &moved, nullptr) && moved == count;
  }

 private:
  bool Seek(uint64_t at) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(at);
    return SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) != 0;
  }
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

class InPlace : public SectionBase {
 public:
  // blob is open on the section (unless it is empty), in a read
  // transaction of conn.
  InPlace(ConnPtr conn, std::unique_ptr<SectionBlob> blob, uint32_t size)
      : conn_(std::move(conn)), host_(conn_->hostPath()), size_(size), blob_(std::move(blob)),
        chunks_((size + kChunk - 1) / kChunk), seen_(chunks_.size(), false) {
    // Taken in the read transaction the open blob holds: the version of
    // the bytes this handle reads. SQLite's pager counts every commit to
    // the file, by this connection or any other, in any process.
    unsigned version = 0;
    stateKnown_ = blob_->open() && sqlite3_file_control(conn_->db(), "main", SQLITE_FCNTL_DATA_VERSION, &version) ==
                                       SQLITE_OK;
    version_ = version;
  }
  ~InPlace() override { Release(); }

  const std::string& host() const { return host_; }

  bool Close() override {
    Release();
    return true;
  }

  uint32_t Size() override { return size_; }

  uint32_t Seek(int32_t offset, int32_t origin) override {
    std::lock_guard<std::mutex> lock(m_);
    int64_t base;
    switch (origin) {
      case 0: base = 0; break;
      case 1: base = pos_; break;
      case 2: base = size_; break;
      default: return 0xFFFFFFFFu;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > MaxSectionSize()) return 0xFFFFFFFFu;
    pos_ = static_cast<uint32_t>(target);
    return pos_;
  }

  uint32_t Read(void* buffer, uint32_t count) override {
    std::lock_guard<std::mutex> lock(m_);
    if (!buffer || pos_ >= size_) return 0;
    const uint32_t n = ReadLocked(static_cast<uint8_t*>(buffer), count);
    // Damage met stops the handle for good: a smaller read at the same
    // place could otherwise get bytes before the damage from the window or
    // the kept chunks, and a reader would take a section that stopped short
    // for one that goes on.
    if (n == 0 && count > 0) StopLocked();
    return n;
  }

  // Reads from pos_ on (pos_ < size_); 0 when bytes could not be had.
  uint32_t ReadLocked(uint8_t* out, uint32_t count) {
    const uint32_t n = std::min(count, size_ - pos_);
    // Once the kept chunks fill their budget, chunks are read again for
    // each use: a handle on a large section must not come to hold it.
    const bool keptFull = keptBytes_ >= kKeptBytes;
    for (uint32_t done = 0; done < n;) {
      const uint32_t at = pos_ + done;
      const uint32_t i = at / kChunk;
      const uint32_t within = at % kChunk;
      uint32_t take = std::min(n - done, kChunk - within);
      if (i >= chunks_.size()) return 0;  // let go without a whole copy
      const uint8_t* chunk = nullptr;
      if (chunks_[i]) {
        chunk = chunks_[i].get() + within;
      } else if (windowLen_ > 0 && at >= windowAt_ && at < windowAt_ + windowLen_) {
        take = std::min(take, windowAt_ + windowLen_ - at);
        chunk = window_.get() + (at - windowAt_);
      } else if ((!seen_[i] || keptFull) && within == 0 && take == std::min(kChunk, size_ - at)) {
        // A whole chunk asked for the first time goes straight to the
        // caller; only a chunk asked for again is kept, while the kept
        // chunks fit in kKeptBytes.
        if (!SourceRead(out + done, take, at)) return 0;
        seen_[i] = true;
      } else if (take >= kDirectBytes) {
        // A large part of a chunk goes straight to the caller too: the
        // caller asked for these bytes and no more, and reading the whole
        // chunk around them would cost more than they do.
        if (!SourceRead(out + done, take, at)) return 0;
        seen_[i] = true;
      } else if (!seen_[i] || keptFull || (windowLen_ > 0 && at == windowAt_ + windowLen_)) {
        // Part of a chunk met for the first time (or again, once no more
        // are kept), or read on from the window's end: the bytes from here
        // on go into the one small read-ahead window, which serves the
        // small reads that follow without a call into SQLite each. Never
        // the whole chunk: a few hundred bytes asked for must not cost a
        // copy of a quarter megabyte.
        if (!WindowLocked(at, kChunk - within)) return 0;
        seen_[i] = true;
        take = std::min(take, windowLen_);
        chunk = window_.get();
      } else {
        chunk = ChunkLocked(i);
        if (!chunk) return 0;
        chunk += within;
      }
      if (chunk) std::memcpy(out + done, chunk, take);
      done += take;
    }
    pos_ += n;
    return n;
  }

  bool Head(FileHead* head) override {
    std::lock_guard<std::mutex> lock(m_);
    return conn_ && HeadOf(conn_.get(), head);
  }

  // While the blob is open, in the read transaction it keeps: the same
  // state of the file as the section read.
  int HasSection(const char* name) override {
    std::lock_guard<std::mutex> lock(m_);
    if (!conn_ || !blob_->open()) return -1;
    Query q(conn_.get(), kFindSectionSql);
    if (!q.ok() || sqlite3_bind_text(q.get(), 1, name, -1, SQLITE_STATIC) != SQLITE_OK) return -1;
    const int rc = sqlite3_step(q.get());
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
  }

  bool ReadState(uint64_t* reader, uint32_t* version) override {
    if (!stateKnown_) return false;
    *reader = connSerial_;
    *version = version_;
    return true;
  }

  // True when some connection (here or elsewhere) is about to write.
  bool WriterWaiting() {
    std::lock_guard<std::mutex> lock(m_);
    if (!blob_->open()) return false;
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(conn_->db(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        !f->pMethods) {
      return true;
    }
    int reserved = 0;
    return f->pMethods->xCheckReservedLock(f, &reserved) != SQLITE_OK || reserved != 0;
  }

  // Keeps the section as held in a temporary file, a chunk at a time
  // (never the whole of it in memory), then lets the file go.
  void Yield() {
    std::lock_guard<std::mutex> lock(m_);
    if (!blob_->open()) return;
    windowLen_ = 0;
    auto spill = std::make_unique<Spill>();
    bool whole = spill->Make();
    std::unique_ptr<uint8_t[]> buffer;
    for (uint32_t i = 0; whole && i < chunks_.size(); ++i) {
      if (chunks_[i]) continue;  // already kept
      const uint32_t start = i * kChunk;
      const uint32_t n = std::min(kChunk, size_ - start);
      if (!buffer) buffer.reset(new (std::nothrow) uint8_t[kChunk]);
      whole = buffer && blob_->Read(buffer.get(), n, start) && spill->Write(buffer.get(), n, start);
    }
    if (whole) spill_ = std::move(spill);
    else chunks_.clear();  // reads fail from now on, never show another version
    CloseBlobLocked();
  }

 private:
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    CloseBlobLocked();
    conn_ = ConnPtr();
  }
  void CloseBlobLocked() {
    blob_->Close();
  }
  // Reads nothing more, from anywhere in the section.
  void StopLocked() {
    windowLen_ = 0;
    chunks_.clear();
    spill_.reset();
    CloseBlobLocked();
  }
  // Whether the section's bytes can still be had: from the file while the
  // handle holds it, from its spill once it let go.
  bool Readable() const { return blob_->open() || spill_; }
  bool SourceRead(uint8_t* out, uint32_t count, uint32_t at) {
    if (blob_->open()) return blob_->Read(out, count, at);
    return spill_ && spill_->Read(out, count, at);
  }
  // The bytes of chunk i, read from the blob the first time; null when
  // they cannot be had.
  const uint8_t* ChunkLocked(uint32_t i) {
    if (i >= chunks_.size()) return nullptr;
    if (chunks_[i]) return chunks_[i].get();
    if (!Readable()) return nullptr;
    const uint32_t start = i * kChunk;
    const uint32_t n = std::min(kChunk, size_ - start);
    std::unique_ptr<uint8_t[]> c(new (std::nothrow) uint8_t[n]);
    if (!c || !SourceRead(c.get(), n, start)) {
      return nullptr;
    }
    chunks_[i] = std::move(c);
    keptBytes_ += n;
    return chunks_[i].get();
  }

  // The read-ahead window filled with the bytes from `at` on, at most
  // `room` of them (to its chunk's end); false when they cannot be had.
  bool WindowLocked(uint32_t at, uint32_t room) {
    windowLen_ = 0;
    if (!Readable() || at >= size_) return false;
    if (!window_) {
      window_.reset(new (std::nothrow) uint8_t[kWindowBytes]);
      if (!window_) return false;
    }
    const uint32_t n = std::min({kWindowBytes, room, size_ - at});
    if (!SourceRead(window_.get(), n, at)) return false;
    windowAt_ = at;
    windowLen_ = n;
    return true;
  }

  // Bytes read more than once are kept by chunk: only the parts asked for
  // are ever read.
  static constexpr uint32_t kChunk = 256 * 1024;
  static constexpr uint32_t kWindowBytes = 16 * 1024;
  static constexpr uint32_t kDirectBytes = 4 * 1024;
  static constexpr uint64_t kKeptBytes = 8ull << 20;

  std::mutex m_;
  ConnPtr conn_;
  const uint64_t connSerial_ = conn_->serial;
  const std::string host_;
  const uint32_t size_;
  uint32_t pos_ = 0;
  std::unique_ptr<SectionBlob> blob_;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  std::unique_ptr<Spill> spill_;  // the section as held, once the file was let go
  std::vector<bool> seen_;
  std::unique_ptr<uint8_t[]> window_;  // kWindowBytes, made when first used
  uint32_t windowAt_ = 0;
  uint32_t windowLen_ = 0;  // 0: holds nothing
  uint64_t keptBytes_ = 0;  // in chunks_
  bool stateKnown_ = false;
  uint32_t version_ = 0;
};

void Watch::Add(const std::shared_ptr<InPlace>& h) {
  std::unique_lock<std::mutex> lock(m_);
  // A fork is joining the thread: a thread started now would keep it
  // waiting, and the child would inherit it half-way.
  joined_.wait(lock, [this] { return !forking_; });
  handles_.erase(std::remove_if(handles_.begin(), handles_.end(), [](auto& w) { return w.expired(); }),
                 handles_.end());
  handles_.push_back(h);
  // A forked child has no watch thread of its own yet.
  if ((!thread_ || threadPid_ != pid_) && !ended_) StartLocked();
  if (resting_) wake_.notify_all();
}

void Watch::StartLocked() {
  threadPid_ = pid_;
  resting_ = false;
  const uint64_t generation = ++generation_;
  thread_ = new std::thread([this, generation] { Loop(generation); });
}

bool Watch::EndThreadLocked(std::unique_lock<std::mutex>& lock) {
  bool ended = false;
  while (thread_ && threadPid_ == pid_) {
    std::thread* t = thread_;
    thread_ = nullptr;
    ++generation_;
    wake_.notify_all();
    lock.unlock();
    t->join();
    delete t;
    lock.lock();
    ended = true;
  }
  return ended;
}

std::vector<std::shared_ptr<InPlace>> Watch::Live(const std::string* hostPath) {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<std::shared_ptr<InPlace>> out;
  for (auto& w : handles_) {
    if (auto h = w.lock()) {
      if (!hostPath || h->host() == *hostPath) out.push_back(std::move(h));
    }
  }
  return out;
}

void Watch::Loop(uint64_t generation) {
  std::unique_lock<std::mutex> lock(m_);
  while (generation_ == generation) {
    const bool idle = std::all_of(handles_.begin(), handles_.end(), [](auto& w) { return w.expired(); });
    if (idle) {
      handles_.clear();
      resting_ = true;
      wake_.wait(lock);
      resting_ = false;
      continue;
    }
    wake_.wait_for(lock, kWatchInterval);
    lock.unlock();
    // Handles are looked at without the list's lock: they take their own.
    for (auto& h : Live(nullptr)) {
      if (h->WriterWaiting()) h->Yield();
    }
    lock.lock();
  }
}

void Watch::Stop() {
  std::unique_lock<std::mutex> lock(m_);
  if (threadPid_ != win::child::CurrentProcessId()) return;
  ended_ = true;
  EndThreadLocked(lock);
}

}  // namespace

std::shared_ptr<SectionBase> OpenSectionInPlace(const char* path, const char* name) {
  ConnPtr c = Connect(path);
  if (!c) return nullptr;
  // Closed before the connection goes back to the pool.
  auto blob = std::make_unique<SectionBlob>();
  SectionPlace place;
  // The blob opens in the read transaction that found the section, so the
  // bytes found are the bytes held.
  if (!LocateSection(c.get(), name, &place, blob.get()) || place.size > MaxSectionSize()) return nullptr;
  auto h = std::make_shared<InPlace>(std::move(c), std::move(blob), static_cast<uint32_t>(place.size));
  if (h->Size() > 0) Watch::Get().Add(h);
  return h;
}

void YieldReaders(const std::string& hostPath) {
  for (auto& h : Watch::Get().Live(&hostPath)) h->Yield();
}

}  // namespace orvik
