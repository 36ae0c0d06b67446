// Expression walker: the printer's parentheses and operand forms, bounds on
// malformed blocks and on the printed text, and the visitor contract that
// lets the QD reader rewrite older operands in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "icons/shr_expr.h"
#include "lib/msgfile.h"
#include "tests/icons/shr_fixture.h"
#include "tests/icons/shr_listing.h"
#include "tests/support/testkit.h"

namespace {

using shrtest::shr_asm;
using shrtest::shr_hex;

using shrtest::Compiled;
using shrtest::report;
using InfixTest = shrtest::ShrFixture;

// Parentheses where an operator binds less than its parent, or as much under
// "-" or "/".
TEST_F(InfixTest, Parentheses) {
  struct {
    const char *listing, *infix;
  } cases[] = {
      {"* 3 + 2 1", "(1 + 2) * 3"},
      {"* + 3 2 1", "1 * (2 + 3)"},
      {"- + 3 2 1", "1 - (2 + 3)"},
      {"+ - 3 2 1", "1 + 2 - 3"},
      {"- 3 - 2 1", "(1 - 2) - 3"},
      {"- - 3 2 1", "1 - (2 - 3)"},
      {"/ 3 / 2 1", "(1 / 2) / 3"},
      {"/ / 3 2 1", "1 / (2 / 3)"},
      {"* 3 * 2 1", "1 * 2 * 3"},
      {"* * 3 2 1", "1 * 2 * 3"},
      {"& 'c' & 'b' 'a'", "\"a\" & \"b\" & \"c\""},
      {"+ 3 & 'b' 'a'", "\"a\" & \"b\" + 3"},
      {".AND. .OR. .F. .T. .T.", ".T. .AND. (.T. .OR. .F.)"},
      {".NOT. = 2 1", " .NOT. 1 = 2"},   // binds tighter than "=", yet prints bare
      {".NOT. .NOT. .T.", " .NOT.  .NOT. .T."},
      {"= .NOT. .T. .F.", ".F. = ( .NOT. .T.)"},
      {"ABS/1 + 2 1", "ABS(1 + 2)"},
      {"- ABS/1 - 2 1 3", "3 - ABS(1 - 2)"},
  };
  for (const auto &c : cases) EXPECT_EQ(print(shr_asm(c.listing)), c.infix) << c.listing;
}

struct NamedDb {
  static int in_use() { return 1; }
  static const char *field_name(int offset) { return offset == 1 ? "NAME" : nullptr; }
};
constexpr ShrDbAccess named_db = {NamedDb::in_use, nullptr, nullptr, NamedDb::field_name};

TEST_F(InfixTest, Operands) {
  struct {
    std::string block, infix;
  } cases[] = {
      {shr_asm(".T."), ".T."},
      {shr_asm(".F."), ".F."},
      {shr_asm("2.5"), "2.5"},
      {shr_asm("-0.125"), "-0.125"},
      {shr_asm("100"), "100"},
      {shr_asm("1e-40"), "0"},
      {shr_asm("1e+40"), "0"},
      {shr_asm("123456789012345"), "123456789012345"},
      {shr_asm("0.1"), "0.1"},
      {shr_asm("@NAME"), "@NAME"},
      {shr_asm("#90 #03 #40 #41 #00"), "@A"},   // the name ends at its zero byte
      {shr_asm("''"), "\"\""},
      {shr_asm("#03 #02 #41 #42"), "\"AB\""},                  // the short text form
      {shr_asm("#05 #02 #00 #00 #00 #41 #42"), "\"AB\""},      // the older form, not yet rewritten
      {shr_asm("'\"A'"), "'\"A'"},
      {shr_asm("F:C,10,0,1"), "_FIELD1"},
      {shr_asm("#50 #01 1"), "1)"},   // an unknown function: its arguments, no name
  };
  for (const auto &c : cases) EXPECT_EQ(print(c.block), c.infix) << shr_hex(c.block);

  const char *names[] = {"SQRT", "ABS", "INT", "ROUND", "SIN", "COS", "TAN", "LOG", "LOG10",
                         "STRING", "FORMAT", "UPPER", "LOWER", "EXTRACT", "LEN"};
  for (const char *n : names)
    EXPECT_EQ(print(shr_asm(std::string(n) + "/2 2 1")), std::string(n) + "(1,2)");

  SHR_set_db_access(&named_db);
  EXPECT_EQ(print(shr_asm("= 'OAK' F:C,10,0,1")), "NAME = \"OAK\"");
  EXPECT_EQ(print(shr_asm("F:C,10,0,12")), "_FIELD12");
}

TEST_F(InfixTest, NoExpression) {
  int rc = -1;
  EXPECT_EQ(print(std::string("\x00\x00", 2), &rc), "");
  EXPECT_EQ(rc, 0);
}

// The walker: malformed blocks end the walk without reading past them, the
// printed text has a bounded room, and a block inside the work buffer is not
// overwritten while it is printed.
TEST_F(InfixTest, WalkerBounds) {
  struct {
    std::string block;
    const char *why;
  } bad[] = {
      {shr_asm("+ 1"), "an operand missing"},
      {std::string("\x05\x00\x04\x00\x00", 5), "a number cut short"},
      {std::string("\x06\x00\x06\x09\x00\x41", 6), "a text longer than the block"},
      {std::string("\x05\x00\x90\x09\x40", 5), "a name longer than the block"},
      {std::string("\x04\x00\x10\x01", 4), "opcode 16"},
      {std::string("\x04\x00\x41\x03", 4), "ABS without its arguments"},
  };
  for (const auto &c : bad) {
    int rc = 0;
    print(c.block, &rc);
    EXPECT_EQ(rc, -1) << c.why;
  }

  // A zero byte ends a branch; that is no error.
  int rc = -1;
  EXPECT_EQ(print(std::string("\x04\x00\x11\x00", 4), &rc), " + ");
  EXPECT_EQ(rc, 0);

  // 2,900 .AND.s fit the code but not the printed text.
  std::string many = ".T.";
  for (int i = 0; i < 2900; ++i) many += " .AND. .T.";
  Compiled r = compile(many);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(print(r.block, &rc), "");
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(last_reports, report("Overflow while Evaluating Expression"));

  // Chains of left operands and runs of .NOT. print however long they are;
  // nesting through right operands stops at the bound.
  std::string sum = "1", nots;
  std::string printed_nots;
  for (int i = 0; i < 500; ++i) sum += " + 1", nots += ".NOT. ", printed_nots += " .NOT. ";
  r = compile(sum);
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(print(r.block, &rc) == sum);
  EXPECT_EQ(rc, 0);
  r = compile(nots + ".T.");
  ASSERT_EQ(r.rc, 0);
  EXPECT_TRUE(print(r.block, &rc) == printed_nots + ".T.");
  EXPECT_EQ(rc, 0);
  for (int adds : {SHR_DEPTH_MAX - 1, SHR_DEPTH_MAX}) {
    std::string listing;
    for (int i = 0; i < adds; ++i) listing += "+ ";
    for (int i = 0; i <= adds; ++i) listing += "1 ";
    std::string text = print(shr_asm(listing), &rc);
    EXPECT_EQ(rc, adds < SHR_DEPTH_MAX ? 0 : -1) << adds;
    EXPECT_EQ(last_reports, adds < SHR_DEPTH_MAX ? "" : report("Overflow while Evaluating Expression"));
  }

  // Printed where it was compiled: refused rather than overwritten.
  r = compile("1 + 2");
  int start = runMath.start;
  testing::internal::CaptureStdout();
  EXPECT_EQ(SHR_infix(buffer.data() + start), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(shr_hex(std::string(reinterpret_cast<char *>(buffer.data()) + start, r.block.size())),
            shr_hex(shr_asm("+ 2 1")));
  // Moved to the front, as callers do, it prints.
  std::memmove(buffer.data(), buffer.data() + start, r.block.size());
  EXPECT_EQ(SHR_infix(buffer.data()), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(buffer.data()) + runMath.start, "1 + 2");
}

// A visitor sees every operand and function node and may rewrite one in
// place: here the older text form (opcode 5, 32-bit length) becomes opcode 6,
// the block two bytes shorter, as the QD reader does when it loads a file.
std::vector<int> visited;
void rewrite_old_texts(int op) {
  visited.push_back(op);
  unsigned char *p = shr_walk.pos;
  switch (op) {
    case 5: {
      if (!SHR_walk_room(5)) return;
      unsigned n = p[1] | p[2] << 8 | p[3] << 16 | static_cast<unsigned>(p[4]) << 24;
      if (n > 0xffff) n = p[4] | p[3] << 8 | p[2] << 16 | static_cast<unsigned>(p[1]) << 24;
      p[0] = 6;
      p[1] = static_cast<unsigned char>(n & 0xff);
      p[2] = static_cast<unsigned char>(n >> 8);
      std::memmove(p + 3, p + 5, static_cast<std::size_t>(shr_walk.end - (p + 5)));
      shr_walk.end -= 2;
      int len = (shr_walk.block[0] | shr_walk.block[1] << 8) - 2;
      shr_walk.block[0] = static_cast<unsigned char>(len & 0xff);
      shr_walk.block[1] = static_cast<unsigned char>(len >> 8);
      shr_walk.pos += 3 + n;
      return;
    }
    case 4: shr_walk.pos += 9; return;
    case 144: shr_walk.pos += 2 + p[1]; return;
    default: {   // a function
      int count = p[1];
      shr_walk.pos += 2;
      for (int i = 0; i < count; ++i) SHR_get_infix(SHR_EMPTY);
      SHR_put_right_paren();
      return;
    }
  }
}

TEST_F(InfixTest, VisitorRewritesInPlace) {
  // UPPER('ab') & @X with 'ab' in the old form, its length stored big-endian.
  std::string block = std::string("\x00\x00\x20\x90\x03@X\x00\x62\x01\x05\x00\x00\x00\x02" "ab", 17);
  block[0] = static_cast<char>(block.size());
  visited.clear();
  EXPECT_EQ(SHR_MATHinfix(block.data(), rewrite_old_texts), 0);
  EXPECT_EQ((std::vector<int>{144, 98, 5}), visited);
  block.resize(static_cast<unsigned char>(block[0]));
  EXPECT_EQ(shr_hex(block), shr_hex(shr_asm("& @X UPPER/1 'ab'")));
  EXPECT_EQ(print(block), "UPPER(\"ab\") & @X");
}

}  // namespace
