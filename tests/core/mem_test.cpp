// Memory pools: the 16-bit size contract, the failure hook and the pool
// manager's bitmap.
#include <gtest/gtest.h>

#include <cstring>

#include "core/mem.h"
#include "core/packet.h"

namespace {

// Tests the allocators at the edges of their 16-bit sizes and under forced failures, then the pool
// manager built on them. MEMfail_next sets how many coming requests fail; that count is global, so
// the fixture clears it after each test. The pool tests share a MemPool layout in which a bitmap
// of 16-bit words opens the block: _SetMap marks units in it, and _SearchMap looks for free runs,
// starting from the word kept in search.
struct MemTest : ::testing::Test {
  void TearDown() override { MEMfail_next(0); }
};

// Logical sizes above 65,535 bytes are refused, never wrapped to a small block.
TEST_F(MemTest, SixteenBitLimits) {
  // A string of n takes n + 2 bytes and a packet of n slots 42 + 8n. So 8186 slots need 65,530
  // bytes and fit, while 8187 need 65,538 and do not.
  struct Case {
    const char *what;
    CvHandle (*alloc)(unsigned);
    unsigned arg;
    bool fits;
  } cases[] = {
      {"string 0 (2 bytes)", [](unsigned n) { return MEMpalloc_string(n); }, 0, true},
      {"string 65533 (65535 bytes)", [](unsigned n) { return MEMpalloc_string(n); }, 65533, true},
      {"string 65534", [](unsigned n) { return MEMpalloc_string(n); }, 65534, false},
      {"string 65536+100 (would wrap to 102)", [](unsigned n) { return MEMpalloc_string(n); },
       65636, false},
      {"packet 8186 (65530 bytes)", [](unsigned n) { return MEMpalloc_packet(n); }, 8186, true},
      {"packet 8187", [](unsigned n) { return MEMpalloc_packet(n); }, 8187, false},
      {"packet 16384 (wraps to 42)", [](unsigned n) { return MEMpalloc_packet(n); }, 16384, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CvHandle h = c.alloc(c.arg);
    if (!c.fits) {
      EXPECT_EQ(h, MEM_FAIL);
      continue;
    }
    ASSERT_NE(h, MEM_FAIL);
    EXPECT_GE(h, 0x10000u);
    MEMpfree_string(h);
  }

  void *largest = MemAlloc(65535);
  EXPECT_NE(largest, nullptr);
  MemFree(largest);
  EXPECT_EQ(MemAlloc(65536), nullptr);
  // Cut to 16 bits this size would be 16, a small block that the caller would overrun.
  EXPECT_EQ(MemAlloc(65536 + 16), nullptr);
}

TEST_F(MemTest, BlocksHoldWhatTheirOwnersStore) {
  // A string of length n holds n + 2 bytes.
  CvHandle s = MEMpalloc_string(0);
  ASSERT_NE(s, MEM_FAIL);
  std::memset(reinterpret_cast<void *>(s), 'x', 2);
  EXPECT_EQ(MEMpfree_string(s), 1);

  // The largest packet holds its header and every slot in one block.
  CvHandle p = MEMpalloc_packet(8186);
  ASSERT_NE(p, MEM_FAIL);
  auto *pk = reinterpret_cast<IcoPacket *>(p);
  pk->slot = reinterpret_cast<IcoSlot *>(pk + 1);
  // Slot 8185 is the last of 8186, so this write reaches the far end of the block.
  pk->slot[8185] = IcoSlot{1, 2, nullptr};
  EXPECT_EQ(pk->slot[8185].attr, 2);
  EXPECT_EQ(MEMpfree_packet(p), 1);

  CvHandle v = MEMpalloc_vlink();
  ASSERT_NE(v, MEM_FAIL);
  MEMpfree_vlink(v);

  // Handles that name no block are left alone.
  EXPECT_EQ(MEMpfree_string(MEM_FAIL), 0);
  EXPECT_EQ(MEMpfree_packet(0), 0);
  MEMpfree_vlink(MEM_FAIL);
}

TEST_F(MemTest, GlobalReAllocKeepsTheBlockWhenRefused) {
  char *b = static_cast<char *>(MemAlloc(8));
  ASSERT_NE(b, nullptr);
  std::strcpy(b, "keep");
  EXPECT_EQ(GlobalReAlloc(b, 65536, 0), nullptr);
  MEMfail_next(1);
  // A refused resize, whether by size or by the hook, leaves b valid and still owned by the
  // caller. After the resize that works, only g may be used or freed.
  EXPECT_EQ(GlobalReAlloc(b, 100, 0), nullptr);
  EXPECT_STREQ(b, "keep");
  char *g = static_cast<char *>(GlobalReAlloc(b, 65535, 0));
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g, "keep");
  MemFree(g);
}

TEST_F(MemTest, FailHookCountsEveryRequest) {
  MEMfail_next(3);
  EXPECT_EQ(MemAlloc(4), nullptr);
  EXPECT_EQ(MEMpalloc_vlink(), MEM_FAIL);
  EXPECT_EQ(MEMpalloc_packet(1), MEM_FAIL);
  CvHandle ok = MEMpalloc_string(4);
  EXPECT_NE(ok, MEM_FAIL);
  MEMpfree_string(ok);
  // A refused size does not use up a failure.
  MEMfail_next(1);
  // The size is checked before the hook, so the pending failure is still there for the next
  // request.
  EXPECT_EQ(MEMpalloc_string(70000), MEM_FAIL);
  EXPECT_EQ(MEMpalloc_string(1), MEM_FAIL);
}

// ---------------------------------------------------------------------------
// Pool manager.

struct PoolTest : MemTest {
  MemPool pool{};
  void SetUp() override { ASSERT_EQ(_NewPool(&pool), 1); }
  void TearDown() override {
    MemFree(pool.block);
    MemTest::TearDown();
  }
  std::uint16_t word(unsigned i) const { return static_cast<std::uint16_t *>(pool.block)[i]; }
};

TEST_F(PoolTest, NewPoolTakesTheLargestSizeTheHeapGrants) {
  EXPECT_EQ(pool.size, 61440);
  // Each word covers 16 units, so 240 words track 3,840 units and take 480 bytes, which is where
  // data begins.
  EXPECT_EQ(pool.words, 240);
  EXPECT_EQ(pool.free_units, 3840);
  EXPECT_EQ(pool.free_units2, 3840);
  EXPECT_EQ(pool.search, 0);
  EXPECT_EQ(pool.data, static_cast<unsigned char *>(pool.block) + 480);
  for (unsigned i = 0; i < pool.words; ++i) ASSERT_EQ(word(i), 0) << i;

  MemPool smaller{};
  MEMfail_next(3);   // 61,440, 57,344 and 53,248 refused
  ASSERT_EQ(_NewPool(&smaller), 1);
  EXPECT_EQ(smaller.size, 49152);
  EXPECT_EQ(smaller.words, 192);
  MemFree(smaller.block);

  MemPool none{};
  // Sizes fall by 4,096 a try, which makes eleven tries; with all refused, the pool gets no block
  // and there is nothing to free.
  MEMfail_next(11);  // every size from 61,440 down to 20,480
  EXPECT_EQ(_NewPool(&none), 0);
  EXPECT_EQ(none.block, nullptr);
}

TEST_F(PoolTest, BitmapIsMostSignificantBitFirst) {
  _SetMap(&pool, 0, 1, 1);
  _SetMap(&pool, 15, 1, 1);
  // Unit 0 is bit 0x8000 and unit 15 is bit 0x0001.
  EXPECT_EQ(word(0), 0x8001);
  _SetMap(&pool, 20, 40, 1);   // part word, two whole words, part word
  // Units 20 to 59 are the last 12 of word 1, all of word 2 and the first 12 of word 3.
  EXPECT_EQ(word(1), 0x0fff);
  EXPECT_EQ(word(2), 0xffff);
  EXPECT_EQ(word(3), 0xfff0);
  _SetMap(&pool, 16, 48, 0);
  EXPECT_EQ(word(1), 0);
  EXPECT_EQ(word(2), 0);
  EXPECT_EQ(word(3), 0);
  EXPECT_EQ(word(0), 0x8001);
}

TEST_F(PoolTest, SearchFindsRunsAcrossWordsAndWrapsOnce) {
  _SetMap(&pool, 0, 14, 1);
  EXPECT_EQ(_SearchMap(&pool, 4), 14);   // units 14..17 cross into word 1
  EXPECT_EQ(pool.search, 1);

  // From the word where the last search ended to the end, then from the start.
  unsigned units = pool.words * 16u;
  _SetMap(&pool, 14, units - 14, 1);
  _SetMap(&pool, 3, 2, 0);
  // Only units 3 and 4 are free and the search starts at the last word, so it must wrap to find
  // them. A run of 3 exists nowhere, and the search must still end.
  pool.search = static_cast<std::uint16_t>(pool.words - 1);
  EXPECT_EQ(_SearchMap(&pool, 2), 3);
  EXPECT_EQ(_SearchMap(&pool, 3), MEM_NO_UNIT);

  EXPECT_EQ(_SearchMap(&pool, 0), MEM_NO_UNIT);
  EXPECT_EQ(_SearchMap(&pool, units + 1), MEM_NO_UNIT);
}

TEST_F(PoolTest, SetMapStopsAtTheEndOfTheBitmap) {
  unsigned units = pool.words * 16u;
  pool.data[0] = 0x5a;   // the first byte after the bitmap
  _SetMap(&pool, units - 2, 100, 1);
  // Only the last two units exist; the other 98 asked for are dropped and do not spill into data.
  EXPECT_EQ(word(pool.words - 1), 0x0003);
  EXPECT_EQ(pool.data[0], 0x5a);
  _SetMap(&pool, units + 5, 1, 1);
  EXPECT_EQ(pool.data[0], 0x5a);
}

TEST_F(MemTest, MemMeltFreesEveryPoolInUse) {
  ASSERT_EQ(_NewPool(&cvSYSMEM[0]), 1);
  ASSERT_EQ(_NewPool(&cvSYSMEM[1]), 1);
  // _NewPool is called directly here, so the test itself sets the count of pools for MemMelt to
  // free.
  cvSYSMEM_used = 2;
  MemMelt();
  EXPECT_EQ(cvSYSMEM_used, 0);
  EXPECT_EQ(cvSYSMEM[0].block, nullptr);
  EXPECT_EQ(cvSYSMEM[1].block, nullptr);
}

}  // namespace
