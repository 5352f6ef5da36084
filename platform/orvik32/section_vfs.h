#pragma once
// The sectioned-file store's private SQLite VFS: it shifts a database file
// behind its prefix (and checks or writes the prefix when it opens one),
// keeps the kernel's descriptors of a locked file open, lets a write-ahead
// log that syncs every commit gather its frames, and answers a journal
// probe without creating the journal.
#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "section_store.h"
#include "win/win_lock_holds.h"

namespace orvik {

inline constexpr char kVfsName[] = "orvik-sections";

// What the VFS keeps of an open file, followed by the real VFS's file.
struct ShimFile {
  sqlite3_file base;
  sqlite3_int64 offset;  // kPrefixSize for database files, 0 for journals
  sqlite3_file* real;    // the real VFS's file, placed right behind us
  // While this file holds a lock, the kernel calls keep their descriptors
  // of it open: closing one would drop our locks.
  bool keyed;
  bool held;
  win::holds::FileKey key;
  bool journal;       // a rollback journal
  bool wal;           // a write-ahead log
  int32_t typeCode;   // a database file's, from its prefix
  std::string* name;  // a write-ahead log's or journal probe's path (owned)
  dev_t walDev;       // and the file it was when opened
  ino_t walIno;
  FileHead head;      // the same prefix's head (type code 0: none read)
  bool gathers;                  // a log whose commits sync it: it gathers its frames
  std::string* gathered;         // a log's frames not yet handed to the real file (owned)
  sqlite3_int64 gatheredAt;      // where they go
  int probeFd;        // a journal opened only to look at its first byte
  int lockLevel;      // the lock it holds
  bool sizeMayKeep;   // a database file's size may be kept...
  sqlite3_int64 sizeKept;  // ...and is this (-1: not kept)
  bool wrote;         // a database file written (or its log) since its owner last looked
  const char* path;   // its path as SQLite gave it (valid while open), 0 when none
  bool dirSyncDue;    // a journal or log made by its open: its first sync syncs its folder too
};

// Registers the VFS, once; false when SQLite or its own VFS cannot serve.
bool RegisterVfs();
// SQLite's own VFS underneath (set by RegisterVfs).
extern sqlite3_vfs* g_real;
// The methods of a file the VFS opened.
extern const sqlite3_io_methods g_methods;
// Set while a new file is being made: xOpen writes this prefix into it.
extern thread_local const FilePrefix* g_pendingPrefix;
// Room left on the injected full disk, in bytes (-1: none injected).
extern std::atomic<int64_t> g_space;

bool HeadValid(const FilePrefix& p);
// Closes the descriptors kept of a file's journal (see the journal probe).
void DropKeptProbes(const std::string& hostPath);

}  // namespace orvik
