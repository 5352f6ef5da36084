// Plain-file access for raw MS files, through the operating-system stand-in.
#include "quorna/host_files.h"

#include <algorithm>

#include "win/win_file_replace.h"
#include "win/win_kernel.h"

namespace quorna {

namespace {

// Reads are split into pieces of at most 1 MiB, so each ReadFile count fits in a DWORD.
constexpr DWORD kChunk = 1u << 20;

}  // namespace

bool ReadHostFile(const std::string& path, Bytes& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Both INVALID_HANDLE_VALUE and a null handle count as failure.
  if (f == INVALID_HANDLE_VALUE || !f) return false;
  LARGE_INTEGER size{};
  // Sizes of 0xFFFFFFF0 or more are refused before any allocation.
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart >= 0 && size.QuadPart < 0xFFFFFFF0ll;
  if (ok) {
    try {
      bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (...) {
      ok = false;
    }
  }
  for (size_t at = 0; ok && at < bytes.size();) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, kChunk)), got = 0;
    // A short read fails the whole read; bytes keeps its size and any data already read.
    ok = ReadFile(f, bytes.data() + at, want, &got, nullptr) && got == want;
    at += got;
  }
  CloseReadHandle(f);
  return ok;
}

namespace {

// The handle belongs to this object and is closed in its destructor. Each Read seeks first, then
// reads on from there.
class HostFile : public ByteSource {
 public:
  HostFile(HANDLE file, uint64_t size) : file_(file), size_(size) {}
  ~HostFile() override { CloseReadHandle(file_); }
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void* out, size_t length) override {
    if (offset > size_ || length > size_ - offset) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) return false;
    auto* p = static_cast<uint8_t*>(out);
    for (size_t done = 0; done < length;) {
      DWORD want = static_cast<DWORD>(std::min<size_t>(length - done, kChunk)), got = 0;
      // A read of zero bytes ends in failure so the loop cannot spin. Shorter reads simply
      // continue.
      if (!ReadFile(file_, p + done, want, &got, nullptr) || got == 0) return false;
      done += got;
    }
    return true;
  }

 private:
  HANDLE file_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenHostFile(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE || !f) return nullptr;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(f, &size) || size.QuadPart < 0 || size.QuadPart >= 0xFFFFFFF0ll) {
    CloseReadHandle(f);
    return nullptr;
  }
  try {
    return std::make_unique<HostFile>(f, static_cast<uint64_t>(size.QuadPart));
  } catch (...) {
    // Until a HostFile owns the handle, it must be closed here.
    CloseReadHandle(f);
    return nullptr;
  }
}

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return win::files::ReplaceFileContents(path, bytes.data(), bytes.size()) == ERROR_SUCCESS;
}

}  // namespace quorna
