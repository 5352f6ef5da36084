#pragma once
// For the libFuzzer targets that damage sections of a sectioned file: the
// file is made once per process and stays in place; an input replaces the
// sections it damages, and they are put back before the next input damages
// others. The store's pooled connection to the file then serves every
// input. A fresh copy of the file for each input costs a connection opened
// and one closed, which is most of what a small reader does. Should the
// code under test write the file itself (a reader that upgrades what it
// reads), the file is put back whole, in place, before the next input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "orvik32/orvik32.h"
#include "orvik32/orvik32_batches.h"
#include "testing/fuzz_support.h"

namespace fuzz {

// Reads a host file whole into bytes ("" when it cannot be read), reusing
// their room: large blocks cost a sanitized process a mapping each.
inline void ReadFileInto(const std::string& hostPath, std::string* bytes) {
  bytes->clear();
  if (FILE* f = std::fopen(hostPath.c_str(), "rb")) {
    char chunk[16384];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes->append(chunk, n);
    std::fclose(f);
  }
}

// Tells whether a file was written since it was last looked at without
// reading it whole (a whole read of a data file for every input cost many
// targets much of their time): its identity, size and times, and its head,
// the store's prefix and the database header, whose change counter every
// commit of the store moves. The memory file system the targets use keeps
// fine times: a write after a look gets a later time.
struct FileStamp {
  bool found = false;
  uint64_t volume = 0, id = 0, size = 0;
  int64_t modified = 0, changed = 0;  // nanoseconds
  std::string head;
  bool operator==(const FileStamp&) const = default;
};

inline FileStamp StampOf(const std::string& hostPath) {
  FileStamp stamp;
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return stamp;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    stamp.found = true;
    stamp.volume = uint64_t(st.st_dev);
    stamp.id = uint64_t(st.st_ino);
    stamp.size = uint64_t(st.st_size);
    stamp.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    char head[4096 + 100];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n > 0) stamp.head.assign(head, size_t(n));
  }
  ::close(fd);
  return stamp;
}

// A section's stored bytes; nothing when the file holds no such section.
inline std::optional<std::string> SectionBytes(const char* path, const char* name) {
  HSECTION s = OpenSectionReadOnly(path, name, nullptr);
  if (!s) return std::nullopt;
  std::string bytes(GetSectionSize(s), '\0');
  if (!bytes.empty() && ReadSection(s, bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
    bytes.clear();
  CloseReadSection(s);
  return bytes;
}

// Stores a section whole (an empty one too), under the file's claim as
// every writer of a shared file does; false when the store refused.
inline bool StoreSection(const char* path, const char* name, const void* data, size_t size) {
  const orvik::FileClaim claim(path);
  if (!claim.held()) return false;
  HSECTION s = CreateSection(path, name, nullptr);
  if (!s) return false;
  if (size) (void)WriteSection(s, data, static_cast<uint32_t>(size));  // a failed write only shortens the fuzz input
  return CloseSection(s) != 0;
}

// Puts a file's bytes back in place, keeping the file itself (the same
// file, not a new one of the name): for a target whose run writes sections
// of its own, the file is put back whole before each input. The store sees
// it rewritten (its times moved) and opens it afresh. Not for files that
// commit through a write-ahead log (none does since files left in that
// mode by an earlier release leave it when opened).
inline void Overwrite(const std::string& hostPath, const std::string& bytes) {
  if (FILE* f = std::fopen(hostPath.c_str(), "r+b")) {
    const bool whole = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    std::error_code ec;
    if (whole && std::filesystem::file_size(hostPath, ec) != bytes.size())
      std::filesystem::resize_file(hostPath, bytes.size(), ec);
    if (whole) return;
  }
  WriteBytes(hostPath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

class KeptFile {
 public:
  // `make` writes the pristine file at the workstation path, once, when
  // first asked for.
  KeptFile(std::string path, std::function<bool(const char*)> make) : path_(std::move(path)), make_(std::move(make)) {}

  const char* path() const { return path_.c_str(); }

  // The pristine file, made on first use; false when it cannot be made.
  bool Ready() {
    if (!made_) {
      UseOwnRoot();
      made_ = true;
      ok_ = make_(path_.c_str());
      host_ = win::paths::ToHost(path_);
      ReadFileInto(host_, &pristine_);
      expected_ = StampOf(host_);
    }
    return ok_;
  }

  // Puts back every section changed since the file was made, but those named
  // in `keep` (the next input replaces them anyway).
  void Restore(const std::set<std::string>& keep = {}) {
    const orvik::FileClaim claim(path());
    for (auto it = changed_.begin(); it != changed_.end();) {
      if (keep.count(*it)) {
        ++it;
        continue;
      }
      const std::optional<std::string>& was = Original(*it);
      if (was) {
        StoreSection(path(), it->c_str(), was->data(), was->size());
      } else {
        (void)DeleteSection(path(), it->c_str());  // a section left over only makes the next input longer
      }
      it = changed_.erase(it);
    }
  }

  // Starts an input that replaces the named sections: every other section
  // changed before is put back. False when the file cannot be made.
  bool Begin(const std::set<std::string>& names) {
    if (!PutBack(names)) return false;
    Settled();
    return true;
  }

  // Replaces a section with the input's bytes (after Begin); false when the
  // store refused it.
  bool Set(const std::string& name, const void* data, size_t size) {
    Touched(name);
    const bool stored = StoreSection(path(), name.c_str(), data, size);
    Settled();
    return stored;
  }

  // Removes a section (after Begin).
  void Drop(const std::string& name) {
    Touched(name);
    {
      const orvik::FileClaim claim(path());
      (void)DeleteSection(path(), name.c_str());  // a section left over only makes the next input longer
    }
    Settled();
  }

  // Several sections replaced in one commit (after Begin), a part without
  // bytes removed: a commit costs every reader of the file a fresh look at
  // it. False when the store refused the batch (nothing changed then).
  struct Part {
    const char* name;
    const void* data;
    size_t size;
  };
  bool SetAll(std::initializer_list<Part> parts) {
    for (const Part& p : parts) Touched(p.name);
    bool stored = false;
    {
      orvik::FileChange change(path());
      bool staged = change.held();
      for (const Part& p : parts) {
        if (!staged) break;
        if (p.size) staged = StoreSection(path(), p.name, p.data, p.size);
        else if (SectionExists(path(), p.name)) staged = DeleteSection(path(), p.name);
      }
      stored = staged && change.Commit();
    }
    Settled();
    return stored;
  }

  // The file as this input left it before the code under test ran: after
  // a section was changed outside Set and Drop.
  void Settled() {
    if (!onlyRead_) expected_ = StampOf(host_);
  }

  // For a target whose code under test only reads the file: the file is
  // then not looked at after each change nor before the next input.
  void OnlyRead() { onlyRead_ = true; }

  // Replaces one section, the others as made (the file is looked at once,
  // after the section is stored).
  bool Put(const std::string& name, const void* data, size_t size) {
    return PutBack({name}) && Set(name, data, size);
  }

  // Removes one section, the others as made.
  void Remove(const std::string& name) {
    if (PutBack({name})) Drop(name);
  }

  // Marks a section to be put back (before anything writes it: its bytes
  // as made are read now, when not read before).
  void Touched(const std::string& name) {
    Original(name);
    changed_.insert(name);
  }

  // The section as made (read once).
  const std::optional<std::string>& Original(const std::string& name) {
    auto it = originals_.find(name);
    if (it == originals_.end()) it = originals_.emplace(name, SectionBytes(path(), name.c_str())).first;
    return it->second;
  }

 private:
  // Begin without taking the file's bytes afterwards.
  bool PutBack(const std::set<std::string>& names) {
    if (!Ready()) return false;
    if (!onlyRead_ && !(StampOf(host_) == expected_)) {
      // Written since the last input was put in: back as made, whole.
      Overwrite(host_, pristine_);
      changed_.clear();
    }
    Restore(names);
    return true;
  }

  std::string path_, host_;
  std::function<bool(const char*)> make_;
  std::string pristine_;  // the file's bytes as made
  FileStamp expected_;    // the file as the last input put it
  bool made_ = false, ok_ = false, onlyRead_ = false;
  std::map<std::string, std::optional<std::string>> originals_;
  std::set<std::string> changed_;
};

}  // namespace fuzz
