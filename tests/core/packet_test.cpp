// Icon packets: creation, names, traversal order and freeing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "core/packet.h"

namespace {

// Returns a packet the test owns and must release, singly with ICOdlc_packet or as part of a chain
// with ICOdlc_all. Links keep their start values until the test sets them.
IcoHandle make(std::uint16_t type, const char *name, unsigned slots = 0) {
  IcoHandle h = ICOnew_packet(slots);
  ICOpacket(h)->type = type;
  ICOput_name(h, name);
  return h;
}

// Shared by the tests and never emptied by record, so clear it before a traversal whose order is
// compared.
std::vector<std::string> visited;
// Returning 1 keeps the traversal going. A packet without a name has a null pointer, recorded here
// as an empty string.
int record(IcoHandle, IcoPacket *p) {
  visited.push_back(p->name ? p->name : "");
  return 1;
}

}  // namespace

TEST(Packet, NewPacketHasItsStartValues) {
  IcoHandle h = ICOnew_packet(3);
  ASSERT_TRUE(ICOisact(h));
  IcoPacket *p = ICOpacket(h);
  EXPECT_EQ(p->flags, 0x0002);
  EXPECT_EQ(p->rflags, 0);
  EXPECT_EQ(p->name, nullptr);
  // Two different end values are in use: prev, next and origin start at ICO_NONE2, alt and child
  // at ICO_NONE.
  EXPECT_EQ(p->prev, ICO_NONE2);
  EXPECT_EQ(p->next, ICO_NONE2);
  EXPECT_EQ(p->origin, ICO_NONE2);
  EXPECT_EQ(p->alt, ICO_NONE);
  EXPECT_EQ(p->child, ICO_NONE);
  ASSERT_EQ(p->nslots, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p->slot[i].id, 0);
    EXPECT_EQ(p->slot[i].attr, 0);
    EXPECT_EQ(p->slot[i].data, nullptr);
  }
  ICOdlc_packet(h, p);
}

TEST(Packet, IsActTable) {
  EXPECT_EQ(ICOisact(0xffff), 0);
  EXPECT_EQ(ICOisact(0xfffe), 0);
  EXPECT_EQ(ICOisact(0xfffd), 1);
  // Zero is a usable handle, so test handles with ICOisact and not for being nonzero.
  EXPECT_EQ(ICOisact(0), 1);
  EXPECT_EQ(ICOisact(2), 1);
}

TEST(Packet, LargestPacketFitsAndLargerIsRefused) {
  // 8 * 8186 + 42 = 65,530 bytes still fits one block.
  IcoHandle h = ICOnew_packet(8186);
  ASSERT_TRUE(ICOisact(h));
  ICOdlc_packet(h, ICOpacket(h));
  // One slot more makes 8 * 8187 + 42 = 65,538 bytes, which no longer fits in 16 bits.
  EXPECT_EQ(ICOnew_packet(8187), ICO_NONE);
}

TEST(Packet, NameReplacedAndCleared) {
  IcoHandle h = make(1, "first");
  EXPECT_STREQ(ICOpacket(h)->name, "first");
  ICOput_name(h, "second");
  EXPECT_STREQ(ICOpacket(h)->name, "second");
  ICOput_name(h, "");
  // An empty name is kept as a null pointer, not as "", so readers of name must check it first.
  EXPECT_EQ(ICOpacket(h)->name, nullptr);
  ICOdlc_packet(h, ICOpacket(h));
}

TEST(Packet, TraversalVisitsContentsThenIfAlternativesThenNext) {
  // a -> g(child c1 -> c2) -> if1(alt x1 -> (alt of x1 is x2)) -> z
  // and a non-If icon whose alternative link is set: not followed.
  IcoHandle a = make(6, "a"), g = make(6, "g"), c1 = make(6, "c1"), c2 = make(6, "c2");
  IcoHandle i1 = make(68, "if1"), x1 = make(68, "x1"), x2 = make(68, "x2"), z = make(6, "z");
  IcoHandle stray = make(6, "stray");
  ICOpacket(a)->next = g;
  ICOpacket(a)->alt = stray;   // only If icons have their alternatives visited
  ICOpacket(g)->child = c1;
  ICOpacket(c1)->next = c2;
  ICOpacket(g)->next = i1;
  ICOpacket(i1)->alt = x1;
  ICOpacket(x1)->alt = x2;
  ICOpacket(i1)->next = z;
  ICOpacket(z)->next = ICO_NONE2;

  visited.clear();
  EXPECT_EQ(ICOtraverse_links(a, record), 1);
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "g", "c1", "c2", "if1", "x1", "x2", "z"}));

  // A visitor that stops ends the traversal with 0.
  visited.clear();
  // Here a and g return 1, then c1 returns 0 and ends the walk inside g's contents.
  EXPECT_EQ(ICOtraverse_links(a, [](IcoHandle, IcoPacket *p) { return p->name[0] == 'c' ? 0 : 1; }), 0);

  // Freeing while traversing is safe: links are read before the visit.
  ICOdlc_packet(stray, ICOpacket(stray));
  // The traversal does not reach stray through a, so it is freed on its own; clearing the link
  // keeps a from holding a freed handle.
  ICOpacket(a)->alt = ICO_NONE;
  EXPECT_EQ(ICOdlc_all(a), 0);
}

TEST(Packet, FreeingNothingIsHarmless) {
  EXPECT_EQ(ICOdlc_all(0xffff), 0);
  EXPECT_EQ(ICOdlc_all(0xfffe), 0);
}

TEST(Packet, MarksAndCleaning) {
  IcoHandle a = make(6, "a"), b = make(6, "b");
  ICOpacket(a)->next = b;
  ICOpacket(b)->next = ICO_NONE;
  mark(ICOpacket(a)->flags);
  mark(ICOpacket(b)->flags);
  EXPECT_TRUE(marked(ICOpacket(a)->flags));
  ICOcln_list(a);
  EXPECT_TRUE(unmarked(ICOpacket(a)->flags));
  EXPECT_TRUE(unmarked(ICOpacket(b)->flags));
  // Only the mark is removed: the start value 0x0002 is still there.
  EXPECT_EQ(ICOpacket(a)->flags, 0x0002);
  ICOdlc_all(a);
}

TEST(Packet, FindByNameCountsMatches) {
  extern IcoHandle head_ptr;
  IcoHandle a = make(6, "Intro"), b = make(6, "Quiz one"), c = make(6, "quiz two");
  ICOpacket(a)->next = b;
  ICOpacket(b)->next = c;
  ICOpacket(c)->next = ICO_NONE;
  IcoHandle saved = head_ptr;
  head_ptr = a;
  // The search starts at head_ptr and ignores case; the last argument is how many matches to skip,
  // so 0 gives b, 1 gives c and 2 finds none.
  EXPECT_EQ(find_icon_by_name("QUIZ", 4, 0), b);
  EXPECT_EQ(find_icon_by_name("QUIZ", 4, 1), c);
  EXPECT_EQ(find_icon_by_name("QUIZ", 4, 2), ICO_NONE);
  // Put back before the chain is freed, so that the global never refers to freed packets.
  head_ptr = saved;
  ICOdlc_all(a);
}
