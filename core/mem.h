// Memory pools: the allocation layer of icon packets, variable nodes and
// their texts. Sizes are 16-bit: no single block is larger than 65,535 bytes.
// Results are handles: the block's address, or MEM_FAIL (0xffff).
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/handle.h"

int MEMinit_pool();
void MEMempty_pool();

// Heap blocks of at most 65,535 bytes; a request of 65,536 bytes or more is
// refused (null), never answered with a smaller block. A refused or failed
// GlobalReAlloc leaves the old block as it was.
void *MemAlloc(std::size_t size);
void MemFree(void *block);
void *GlobalReAlloc(void *block, std::size_t size, unsigned flags);

// Logical sizes: a packet of n slots is 8n + 42 bytes, a variable node 36, a
// text of length n is n + 2. Requests whose logical size does not fit 16 bits
// answer MEM_FAIL. Packets and nodes get the room their records really take
// (an IcoPacket followed by n IcoSlots, a VarCell). The blocks are not cleared.
CvHandle MEMpalloc_packet(unsigned n);
CvHandle MEMpalloc_vlink();
CvHandle MEMpalloc_string(std::size_t length);
// Handles below 0x10000 (none, MEM_FAIL) are no blocks: freeing them does
// nothing and the int results are 0.
int MEMpfree_packet(CvHandle block);
int MEMpfree_string(CvHandle block);
void MEMpfree_vlink(CvHandle block);

// Test hook: the next `count` requests through this layer fail.
void MEMfail_next(int count);

// Pool manager with an allocation bitmap. Nothing in the program uses it.
// The bitmap has one bit per 16-byte unit of the data area, most significant
// bit first within each 16-bit word; a set bit marks a used unit.
struct MemPool {
  std::uint16_t words;        // bitmap words (pool size / 256)
  std::uint16_t size;         // pool size in bytes
  std::uint16_t search;       // bitmap word where the last search ended
  std::uint16_t free_units;   // free 16-byte units
  std::uint16_t free_units2;  // the same, a second copy
  void *block;                // the pool block: bitmap first
  unsigned char *data;        // the data area, right after the bitmap
};

constexpr int MEM_POOL_MAX = 16;
constexpr std::uint16_t MEM_NO_UNIT = 0xffff;
extern MemPool cvSYSMEM[MEM_POOL_MAX];
extern std::uint16_t cvSYSMEM_used;   // pools in use: cvSYSMEM[0 .. used - 1]

int _NewPool(MemPool *pool);
std::uint16_t _SearchMap(MemPool *pool, unsigned n);
void _SetMap(MemPool *pool, unsigned first, unsigned count, int set);
void MemMelt();
