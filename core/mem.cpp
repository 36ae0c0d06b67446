// Memory pools. Every block comes straight from the process heap; the 16-bit
// sizes are the layer's contract with its callers, who store texts and
// packets in blocks no larger than 65,535 bytes.
#include "core/mem.h"

#include <cstdlib>
#include <cstring>

#include "core/packet.h"
#include "core/var.h"

namespace {

constexpr std::size_t MEM_MAX_BLOCK = 0xffff;

// Logical sizes of the stored records; they decide what fits 16 bits.
constexpr std::size_t PACKET_BASE = 42, PACKET_SLOT = 8;
constexpr std::size_t VLINK_SIZE = 36;
constexpr std::size_t STRING_EXTRA = 2;

int fail_pending = 0;

// One request through the layer; false when the test hook refuses it.
bool request_allowed() {
  if (fail_pending > 0) {
    --fail_pending;
    return false;
  }
  return true;
}

void *heap_alloc(std::size_t size) {
  if (!request_allowed()) return nullptr;
  return std::malloc(size ? size : 1);
}

CvHandle to_handle(void *block) {
  return block ? reinterpret_cast<CvHandle>(block) : MEM_FAIL;
}

// No real address is below 0x10000: smaller handles name no block.
bool is_block(CvHandle h) { return h >= 0x10000; }

}  // namespace

int MEMinit_pool() { return 1; }
void MEMempty_pool() {}

void MEMfail_next(int count) { fail_pending = count > 0 ? count : 0; }

void *MemAlloc(std::size_t size) {
  if (size > MEM_MAX_BLOCK) return nullptr;
  return heap_alloc(size);
}

void MemFree(void *block) { std::free(block); }

void *GlobalReAlloc(void *block, std::size_t size, unsigned) {
  if (size > MEM_MAX_BLOCK || !request_allowed()) return nullptr;
  return std::realloc(block, size ? size : 1);
}

CvHandle MEMpalloc_packet(unsigned n) {
  if (PACKET_SLOT * n + PACKET_BASE > MEM_MAX_BLOCK) return MEM_FAIL;
  return to_handle(heap_alloc(sizeof(IcoPacket) + n * sizeof(IcoSlot)));
}

CvHandle MEMpalloc_vlink() {
  static_assert(sizeof(VarNode) >= VLINK_SIZE);
  return to_handle(heap_alloc(sizeof(VarCell)));
}

CvHandle MEMpalloc_string(std::size_t length) {
  if (length > MEM_MAX_BLOCK - STRING_EXTRA) return MEM_FAIL;
  return to_handle(heap_alloc(length + STRING_EXTRA));
}

int MEMpfree_packet(CvHandle block) {
  if (!is_block(block)) return 0;
  MemFree(reinterpret_cast<void *>(block));
  return 1;
}

int MEMpfree_string(CvHandle block) {
  if (!is_block(block)) return 0;
  MemFree(reinterpret_cast<void *>(block));
  return 1;
}

void MEMpfree_vlink(CvHandle block) {
  if (is_block(block)) MemFree(reinterpret_cast<void *>(block));
}

// ---------------------------------------------------------------------------
// Pool manager.

MemPool cvSYSMEM[MEM_POOL_MAX];
std::uint16_t cvSYSMEM_used = 0;

namespace {

constexpr unsigned UNIT = 16;              // bytes per bitmap bit
constexpr unsigned WORD_BITS = 16;
constexpr unsigned POOL_LARGEST = 61440;   // with its bitmap still below 64 KiB
constexpr unsigned POOL_SMALLEST = 20480;
constexpr unsigned POOL_STEP = 4096;

std::uint16_t *bitmap(MemPool *pool) { return static_cast<std::uint16_t *>(pool->block); }
unsigned unit_count(const MemPool *pool) { return pool->words * WORD_BITS; }
std::uint16_t unit_mask(unsigned unit) {
  return static_cast<std::uint16_t>(0x8000u >> (unit % WORD_BITS));
}
bool unit_used(MemPool *pool, unsigned unit) {
  return bitmap(pool)[unit / WORD_BITS] & unit_mask(unit);
}

// First unit of a run of n free units in [from, end), or MEM_NO_UNIT.
std::uint16_t search_from(MemPool *pool, unsigned from, unsigned n) {
  unsigned end = unit_count(pool);
  unsigned run = 0;
  for (unsigned u = from; u < end; ++u) {
    if (unit_used(pool, u)) {
      run = 0;
      continue;
    }
    if (++run == n) {
      pool->search = static_cast<std::uint16_t>(u / WORD_BITS);
      return static_cast<std::uint16_t>(u + 1 - n);
    }
  }
  return MEM_NO_UNIT;
}

}  // namespace

int _NewPool(MemPool *pool) {
  for (unsigned size = POOL_LARGEST; size >= POOL_SMALLEST; size -= POOL_STEP) {
    unsigned words = size / 256;
    std::size_t map_bytes = words * sizeof(std::uint16_t);
    void *block = MemAlloc(map_bytes + size);
    if (!block) continue;
    std::memset(block, 0, map_bytes);
    pool->words = static_cast<std::uint16_t>(words);
    pool->size = static_cast<std::uint16_t>(size);
    pool->search = 0;
    pool->free_units = pool->free_units2 = static_cast<std::uint16_t>(size / UNIT);
    pool->block = block;
    pool->data = static_cast<unsigned char *>(block) + map_bytes;
    return 1;
  }
  return 0;
}

std::uint16_t _SearchMap(MemPool *pool, unsigned n) {
  if (!pool || !pool->block || n == 0 || n > unit_count(pool)) return MEM_NO_UNIT;
  unsigned start = pool->search < pool->words ? pool->search * WORD_BITS : 0;
  std::uint16_t found = search_from(pool, start, n);
  if (found == MEM_NO_UNIT && start != 0) found = search_from(pool, 0, n);
  return found;
}

void _SetMap(MemPool *pool, unsigned first, unsigned count, int set) {
  if (!pool || !pool->block) return;
  // A run past the end of the bitmap is cut at the end: the bitmap is the
  // only record of the pool and must not be written beyond.
  unsigned end = unit_count(pool);
  if (first >= end) return;
  if (count > end - first) count = end - first;
  std::uint16_t *map = bitmap(pool);
  unsigned u = first;
  while (count > 0) {
    if (u % WORD_BITS == 0 && count >= WORD_BITS) {
      map[u / WORD_BITS] = set ? 0xffff : 0;
      u += WORD_BITS;
      count -= WORD_BITS;
      continue;
    }
    if (set) {
      map[u / WORD_BITS] |= unit_mask(u);
    } else {
      map[u / WORD_BITS] &= static_cast<std::uint16_t>(~unit_mask(u));
    }
    ++u;
    --count;
  }
}

void MemMelt() {
  for (unsigned i = 0; i < cvSYSMEM_used && i < MEM_POOL_MAX; ++i) {
    MemFree(cvSYSMEM[i].block);
    cvSYSMEM[i] = MemPool{};
  }
  cvSYSMEM_used = 0;
}
