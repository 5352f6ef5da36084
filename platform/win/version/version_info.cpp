// Version blocks at the end of files.
#include <cstring>
#include <string>
#include <vector>

#include "win_file_replace.h"
#include "win_kernel.h"
#include "win_version.h"

namespace {

// Marks a block at the end of a file. The file ends with the block, its 4-byte little-endian
// length, then these 8 bytes.
constexpr char kMagic[8] = {'K', 'V', 'E', 'R', 'I', 'N', 'F', 'O'};
constexpr size_t kTail = 12;          // length + magic
constexpr size_t kRootHeader = 40;    // wLength, wValueLength, wType, "VS_VERSION_INFO\0", padding
// Block lengths must be below this, which keeps them within the 16-bit length word.
constexpr DWORD kMaxBlock = 32767;

// Reads the whole file into memory. Files with a nonzero high size word or over 64 MiB are
// refused.
bool ReadAll(const char* path, std::vector<uint8_t>* bytes) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  if (high || size == INVALID_FILE_SIZE || size > (64u << 20)) {
    CloseReadHandle(h);
    return false;
  }
  bytes->resize(size);
  DWORD got = 0;
  // An empty file skips ReadFile; got stays 0 and so equals size.
  const BOOL ok = size == 0 || ReadFile(h, bytes->data(), size, &got, nullptr);
  CloseReadHandle(h);
  return ok && got == size;
}

// Little-endian reads that do not depend on host byte order; p needs 4 (or 2) readable bytes.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The block at the end of the bytes: its offset and length; false when
// there is none or it does not hold together.
bool FindBlock(const std::vector<uint8_t>& bytes, size_t* offset, size_t* length) {
  // For a 100-byte block the file ends with the block, the bytes 64 00 00 00, then the magic,
  // giving n = 100 and offset = size - 112.
  if (bytes.size() < kTail || std::memcmp(bytes.data() + bytes.size() - 8, kMagic, 8) != 0) return false;
  const uint32_t n = Le32(bytes.data() + bytes.size() - kTail);
  // n > size - kTail keeps the block inside the file; size >= kTail was checked above, so the
  // subtraction cannot wrap.
  if (n < 2 || n >= kMaxBlock || n > bytes.size() - kTail) return false;
  // The block's own length word is what readers of it trust: it may not
  // reach past the block.
  if (Le16(bytes.data() + bytes.size() - kTail - n) > n) return false;
  *offset = bytes.size() - kTail - n;
  *length = n;
  return true;
}

// The fixed block of a version block, when the root holds exactly one.
const VS_FIXEDFILEINFO* FixedOf(const uint8_t* block, size_t length) {
  // Needs room for the header and fixed info, a length word equal to length, and a value length of
  // exactly one VS_FIXEDFILEINFO.
  if (length < kRootHeader + sizeof(VS_FIXEDFILEINFO)) return nullptr;
  if (Le16(block) != length || Le16(block + 2) != sizeof(VS_FIXEDFILEINFO)) return nullptr;
  static const char16_t kKey[] = u"VS_VERSION_INFO";
  if (std::memcmp(block + 6, kKey, sizeof kKey) != 0) return nullptr;
  const auto* fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(block + kRootHeader);
  if (Le32(block + kRootHeader) != VS_FFI_SIGNATURE) return nullptr;
  return fixed;
}

}  // namespace

// The size is the block length without the trailer. It is 0 with the last error set when the file
// has no block.
DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<uint8_t> bytes;
  size_t off = 0, len = 0;
  if (!file || !ReadAll(file, &bytes)) return 0;
  if (!FindBlock(bytes, &off, &len)) {
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return 0;
  }
  return static_cast<DWORD>(len);
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data) {
  std::vector<uint8_t> bytes;
  size_t off = 0, len = 0;
  if (!file || !data || !ReadAll(file, &bytes) || !FindBlock(bytes, &off, &len)) return FALSE;
  // Copies at most size bytes, but returns FALSE when the block did not fit.
  std::memcpy(data, bytes.data() + off, len < size ? len : size);
  return len <= size ? TRUE : FALSE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  // Only the root query "\\" is answered, and the result points into the caller's block.
  if (!block || !subBlock || !buffer || !length || std::strcmp(subBlock, "\\") != 0) return FALSE;
  const auto* b = static_cast<const uint8_t*>(block);
  // The block's own first word gives its length.
  const VS_FIXEDFILEINFO* fixed = FixedOf(b, Le16(b));
  if (!fixed) return FALSE;
  *buffer = const_cast<VS_FIXEDFILEINFO*>(fixed);
  *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

namespace win::version {

// Cuts off any existing trailing block, then appends a new one: header, fixed info with both file
// and product versions set from ms and ls, length, then magic. The bytes before it are kept.
bool StampFileVersion(const char* winPath, uint32_t ms, uint32_t ls, uint32_t flags) {
  std::vector<uint8_t> bytes;
  if (!winPath || !ReadAll(winPath, &bytes)) return false;
  size_t off = 0, len = 0;
  if (FindBlock(bytes, &off, &len)) bytes.resize(off);
  std::vector<uint8_t> block(kRootHeader + sizeof(VS_FIXEDFILEINFO), 0);
  const uint16_t total = static_cast<uint16_t>(block.size());
  std::memcpy(block.data(), &total, 2);
  const uint16_t valueLength = sizeof(VS_FIXEDFILEINFO);
  std::memcpy(block.data() + 2, &valueLength, 2);
  static const char16_t kKey[] = u"VS_VERSION_INFO";
  std::memcpy(block.data() + 6, kKey, sizeof kKey);
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  fixed.dwFileVersionMS = fixed.dwProductVersionMS = ms;
  fixed.dwFileVersionLS = fixed.dwProductVersionLS = ls;
  fixed.dwFileFlagsMask = 0x3F;
  fixed.dwFileFlags = flags;
  fixed.dwFileOS = VOS__WINDOWS32;
  fixed.dwFileType = VFT_DLL;
  std::memcpy(block.data() + kRootHeader, &fixed, sizeof fixed);
  bytes.insert(bytes.end(), block.begin(), block.end());
  const uint32_t n = static_cast<uint32_t>(block.size());
  // The length is 40 plus the fixed info, which fits in 16 bits, so the upper two bytes are zero.
  const uint8_t le[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0};
  bytes.insert(bytes.end(), le, le + 4);
  bytes.insert(bytes.end(), kMagic, kMagic + 8);
  // Rewrites the whole file; returns true only on ERROR_SUCCESS.
  return win::files::ReplaceFileContents(winPath, bytes.data(), bytes.size()) == ERROR_SUCCESS;
}

}  // namespace win::version
