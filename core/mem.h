// Memory pools: the allocation layer of icon packets, variable nodes and
// their texts. Sizes are 16-bit: no single block is larger than 65,535 bytes.
// Results are handles: the block's address, or MEM_FAIL (0xffff).
#pragma once
#include <cstddef>
#include "core/handle.h"

int MEMinit_pool();
void MEMempty_pool();

// Heap blocks of at most 65,535 bytes; a request of 65,536 bytes or more is
// refused (null), never answered with a smaller block.
void *MemAlloc(std::size_t size);
void MemFree(void *block);
void *GlobalReAlloc(void *block, std::size_t size, unsigned flags);

// Logical sizes: a packet of n slots is 8n + 42 bytes, a variable node 36, a
// text of length n is n + 2. Requests whose logical size does not fit 16 bits
// answer MEM_FAIL. The blocks are not cleared.
CvHandle MEMpalloc_packet(unsigned n);
CvHandle MEMpalloc_vlink();
CvHandle MEMpalloc_string(std::size_t length);
int MEMpfree_packet(CvHandle block);
int MEMpfree_string(CvHandle block);
void MEMpfree_vlink(CvHandle block);

// Test hook: the next `count` requests through this layer fail.
void MEMfail_next(int count);
