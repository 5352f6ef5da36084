// Large buffers mapped directly, with huge pages asked for.
#include "win_large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace win::memory {

namespace {
// A mapping a whole number of huge pages long starts on a huge page's
// boundary: one of any other length may not, and its ends then fault in
// ordinary pages one by one.
constexpr size_t kHugePage = size_t{2} << 20;
size_t MappedLength(size_t bytes) {
  return bytes >= kHugePage && bytes <= SIZE_MAX - kHugePage ? (bytes + kHugePage - 1) / kHugePage * kHugePage
                                                            : bytes;
}
}  // namespace

void* AllocLarge(size_t bytes) {
  if (bytes == 0) return nullptr;
  bytes = MappedLength(bytes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void FreeLarge(void* block, size_t bytes) {
  if (block && bytes) munmap(block, MappedLength(bytes));
}

}  // namespace win::memory
