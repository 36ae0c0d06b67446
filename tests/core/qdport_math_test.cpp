// Compiled expressions of older QD files: the fix-up that turns reals of
// reversed platforms round and rewrites the old 32-bit string form, byte by
// byte, and an older file from another platform that loads and runs.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/qdport.h"
#include "core/restore.h"
#include "core/walk.h"
#include "icons/shr_expr.h"
#include "lib/pathfile.h"
#include "tests/core/flowkit.h"
#include "tests/support/qdwriter.h"

using namespace flowkit;

namespace {

using Bytes = std::string;

// The pieces are const, so that a literal put in front of one makes a new
// string (g++ 12 at -O3 warns falsely when it is inserted into a temporary).
const Bytes u16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)}; }
const Bytes u32le(std::uint32_t v) { return u16(v & 0xffff) + u16(v >> 16); }
const Bytes u32be(std::uint32_t v) {
  Bytes b = u32le(v);
  return {b[3], b[2], b[1], b[0]};
}
const Bytes real(double v, bool big_endian) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  Bytes b;
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<char>(bits >> (8 * (big_endian ? 7 - k : k))));
  return "\x04" + b;
}
const Bytes str32(const std::string &t, bool big_endian) { return "\x05" + (big_endian ? u32be(t.size()) : u32le(t.size())) + t; }
const Bytes str16(const std::string &t) { return "\x06" + u16(t.size()) + t; }
Bytes block(const Bytes &code) { return u16(code.size() + 2) + code; }
std::string hex(const Bytes &b) {
  std::string out;
  for (unsigned char c : b) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", c);
    out += h;
  }
  return out;
}

struct PortMath : ::testing::Test {
  static void SetUpTestSuite() { load_messages(); }
  void TearDown() override {
    bRevReals = 0;
    clear_variables();
  }
  // The block as the loader leaves it in the Variable icon's slot 1, fixed up.
  Bytes fixed(const Bytes &code, bool reversed, int version = 500, int pclass = 3) {
    IcoPacket *p = icons.make(69, {text("@R"), {FREE, block(code), true}});
    bRevReals = reversed;
    const QdReadContext context = {nullptr, version, pclass, 0, 1};
    int error = 0;
    qdPortField(ICOhandle(p), 1, &context, &error);
    EXPECT_EQ(error, 0);
    const auto *b = reinterpret_cast<const unsigned char *>(p->slot[1].data);
    const int length = b[0] | b[1] << 8;
    EXPECT_EQ(b[length], 0) << "a NUL after the block";
    return Bytes(p->slot[1].data, static_cast<std::size_t>(length));
  }
  std::string value_of(const Bytes &fixed_block) {
    IcoPacket *p = icons.make(69, {text("@R"), {FREE, fixed_block, true}});
    p->next = ICO_NONE;
    run_proc_table[69].handler(ICOhandle(p), p);
    return get("@R");
  }
  Icons icons;
};

TEST_F(PortMath, FixUpGoldenBytes) {
  const Bytes cat = "\x20";   // "&"
  struct Case {
    const char *what;
    Bytes code;
    bool reversed;
    Bytes expect;     // the fixed block
    const char *value;
  } cases[] = {
      {"old string", str32("abc", false), false, block(str16("abc")), "abc"},
      {"old string, big-endian length", str32("abc", true), false, block(str16("abc")), "abc"},
      {"both operands of an operator", cat + str32(" world", false) + str32("Hello", true), false,
       block(cat + str16(" world") + str16("Hello")), "Hello world"},
      {"reversed reals", "\x13" + real(4, true) + real(2.5, true), true,
       block("\x13" + real(4, false) + real(2.5, false)), "10"},
      {"reals of a little-endian platform stay", "\x13" + real(4, false) + real(2.5, false), false,
       block("\x13" + real(4, false) + real(2.5, false)), "10"},
      {"function argument", "\x62\x01" + str32("up", false), false, block("\x62\x01" + str16("up")), "UP"},
      {"current forms pass", Bytes("\x1d\x90\x03@R\0", 6) + str16("x"), false,
       block(Bytes("\x1d\x90\x03@R\0", 6) + str16("x")), ".F."},
      {"logical constants pass", "\x17\x01\x02", false, block("\x17\x01\x02"), ".T."},
      {"field references pass", Bytes("\x91N\x05\x00\x00\x00", 6), false,
       block(Bytes("\x91N\x05\x00\x00\x00", 6)), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes got = fixed(c.code, c.reversed);
    EXPECT_EQ(got, c.expect);
    if (c.value) {
      bRevReals = 0;
      EXPECT_EQ(value_of(got), c.value);
    }
  }
}

TEST_F(PortMath, OnlyOlderFilesAndTheirExpressionSlots) {
  const Bytes old = str32("abc", false);
  // 6.01 files of classes 2 and 3 are not ported at all; from 6.01 on the
  // slot's stored data type decides, and these slots say none.
  EXPECT_EQ(fixed(old, false, 601, 3), block(old));
  EXPECT_EQ(fixed(old, false, 602, 3), block(old));
  EXPECT_EQ(fixed(old, false, 410, 2), block(str16("abc")));
  // No expression: nothing to walk.
  IcoPacket *p = icons.make(69, {text("@R"), none()});
  const QdReadContext context = {nullptr, 500, 3, 0, 1};
  int error = 0;
  EXPECT_EQ(qdPortField(ICOhandle(p), 1, &context, &error), 1);
  EXPECT_EQ(p->slot[1].data, nullptr);
}

TEST_F(PortMath, DamagedCodeIsLeftForTheInterpreterToRefuse) {
  const Bytes cases[] = {
      "\x05" + u32le(40) + "short",                  // text beyond the block
      "\x05\xff\xff\xff\x7f" + Bytes("x"),          // no length reads as a 16-bit one
      Bytes("\x04\x01\x02", 3),                      // a real cut short
      "\x11" + str32("a", false),                   // an operand missing
      Bytes("\x62\x05", 2),                          // a function with arguments missing
  };
  for (const Bytes &code : cases) {
    const Bytes got = fixed(code, true);
    ASSERT_LE(got.size(), code.size() + 2);
    std::string out = reports([&] { EXPECT_EQ(value_of(got), "") << "run stopped"; });
    EXPECT_NE(out.find("ERROR : BAD VARIABLE EXPRESSION"), std::string::npos) << out;
    meta_v = 0;
  }
}

// A 5.00 file from a platform of class 3 whose reals are big-endian: the
// Variable icons' old strings and reals, the If icon's comparison bits and
// its free-text slots are ported while it loads, and the flow runs.
TEST_F(PortMath, OlderFileLoadsAndRuns) {
  testkit::TempDir dir;
  std::string pth = dir.file("old.pth");
  testkit::write_file(pth, "@_QUENDAL_PATH\n" + dir.path() + "\n");
  setenv("BRV_PATHFILE", pth.c_str(), 1);

  qdw::File f = qdw::parse(
      "file version=5.00 platform=SG\n"
      "icon type=69 name=\"greeting\" next=2\n"
      "slot id=0x3ff text=\"@GREETING\"\n"
      "slot expr=" + hex("\x20" + str32(" world", true) + str32("Hello", true)) + "\n"
      "icon type=69 name=\"number\" next=3\n"
      "slot id=0x3ff text=\"@N\"\n"
      "slot expr=" + hex("\x13" + real(4, true) + real(2.5, true)) + "\n"
      // An old If: the comparison "less" in bit 0x2000 of slot 1, the kind
      // as an old 10-bit word number.
      "icon type=68 name=\"if\" next=4 alt=5\n"
      "slot id=0 text=\"@N\"\n"
      "slot id=0x2000\n"
      "slot id=0x3ff text=\"20\"\n"
      "slot id=192\n"
      "icon type=69 name=\"less\" next=none\n"
      "slot id=0x3ff text=\"@BRANCH\"\n"
      "slot expr=" + hex(str32("less", true)) + "\n"
      "icon type=69 name=\"other\" next=none origin=3\n"
      "slot id=0x3ff text=\"@BRANCH\"\n"
      "slot expr=0604006e6f7065\n");
  std::string qd = dir.file("old.qd");
  testkit::write_file(qd, qdw::write(f));
  IcoHandle head = RSTrestore(qd.c_str(), PK_QUENDAL);
  ASSERT_TRUE(ICOisact(head));
  IcoPacket *if_icon = ICOpacket(ICOpacket(ICOpacket(head)->next)->next);
  EXPECT_EQ(if_icon->slot[1].id, 295);
  EXPECT_EQ(if_icon->slot[0].id, 0xc000);   // a variable, free text
  EXPECT_EQ(if_icon->slot[3].id, 192);

  meta_v = 0;
  stack_index = 0;
  RUNmeta_p(head);
  EXPECT_EQ(get("@GREETING"), "Hello world");
  EXPECT_EQ(get("@N"), "10");
  EXPECT_EQ(get("@BRANCH"), "less");
  ICOdlc_all(head);
}

}  // namespace
