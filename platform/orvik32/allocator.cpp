// The common allocator: every block that crosses a library boundary. A
// hidden header in front of each block keeps its size and the room it has.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "orvik32.h"

namespace {

constexpr uint32_t kMaxBlock = 1u << 30;  // larger requests are refused
constexpr uint32_t kLiveMark = 0x4B4C4231;
constexpr uint32_t kFreedMark = 0x46524545;

struct alignas(16) BlockHeader {
  uint32_t size;
  uint32_t mark;
  uint32_t room;  // bytes after the header; the ones past size are never handed out
  uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == 16);

std::atomic<uint32_t> g_liveBlocks{0};

BlockHeader* HeaderOf(const void* block) {
  return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                        sizeof(BlockHeader));
}

}  // namespace

void* AllocBlock(uint32_t byteCount) {
  if (byteCount > kMaxBlock) return nullptr;
  void* raw = std::calloc(1, sizeof(BlockHeader) + byteCount);
  if (!raw) return nullptr;
  auto* h = static_cast<BlockHeader*>(raw);
  h->size = h->room = byteCount;
  h->mark = kLiveMark;
  ++g_liveBlocks;
  return h + 1;
}

void FreeBlock(void* block) {
  if (!block) return;
  BlockHeader* h = HeaderOf(block);
  if (h->mark != kLiveMark) return;  // not ours, or freed twice
  h->mark = kFreedMark;
  --g_liveBlocks;
  std::free(h);
}

// Records grow a pair at a time: a block that grows gets half as much room
// again as it asks for, so that the growths after it copy nothing. The room
// past its size is zero when handed out and, under AddressSanitizer, out of
// bounds as it would be without it. A block that shrinks gets its size.
void* ReallocBlock(void* block, uint32_t newByteCount) {
  if (!block) return AllocBlock(newByteCount);
  BlockHeader* h = HeaderOf(block);
  if (h->mark != kLiveMark || newByteCount > kMaxBlock) return nullptr;
  const uint32_t oldSize = h->size;
  char* bytes = reinterpret_cast<char*>(h + 1);
  if (newByteCount > oldSize && newByteCount <= h->room) {
    ASAN_UNPOISON_MEMORY_REGION(bytes + oldSize, newByteCount - oldSize);
    std::memset(bytes + oldSize, 0, newByteCount - oldSize);
    h->size = newByteCount;
    return block;
  }
  const uint32_t room =
      newByteCount > oldSize ? std::max(newByteCount, uint32_t(std::min<uint64_t>(kMaxBlock, h->room + uint64_t(h->room) / 2)))
                             : newByteCount;
  void* raw = std::realloc(h, sizeof(BlockHeader) + room);
  if (!raw) return nullptr;  // the old block stays as it was
  h = static_cast<BlockHeader*>(raw);
  bytes = reinterpret_cast<char*>(h + 1);
  h->size = newByteCount;
  h->room = room;
  if (newByteCount > oldSize) {
    ASAN_UNPOISON_MEMORY_REGION(bytes + oldSize, newByteCount - oldSize);
    std::memset(bytes + oldSize, 0, newByteCount - oldSize);
  }
  ASAN_POISON_MEMORY_REGION(bytes + newByteCount, room - newByteCount);
  return h + 1;
}

uint32_t GetBlockSize(const void* block) {
  if (!block) return 0;
  const BlockHeader* h = HeaderOf(block);
  return h->mark == kLiveMark ? h->size : 0;
}

uint32_t GetLiveBlockCount() { return g_liveBlocks.load(); }
