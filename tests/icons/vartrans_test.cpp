// Variable references in texts: the reference syntax (names, subscripts,
// the backslash terminator), double-byte text, blocks of several texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "icons/vartrans.h"
#include "tests/core/flowkit.h"

using namespace flowkit;

namespace {

struct VarTrans : ::testing::Test {
  void SetUp() override {
    set("@SUM", "42");
    set("@A", "x");
    set("@I", "2");
    set("@T[1]", "one");
    set("@T[2]", "two");
  }
  void TearDown() override { clear_variables(); }
};

// The expansion, or "(null)" when there is nothing to expand.
std::string expand(const std::string &text, unsigned short length = 0) {
  char *r = VARTranslateBuf(text.c_str(), length);
  if (!r) return "(null)";
  std::string out(r, length ? std::strlen(r) : std::strlen(r));
  std::free(r);
  return out;
}

TEST_F(VarTrans, ReferencesInTexts) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"Total: @SUM", "Total: 42"},
      {"@SUM\\th", "42th"},                  // the backslash ends the name and goes
      {"@A\\B", "xB"},
      {"@SUM@A", "42x"},
      {"@T[@I]!", "two!"},                   // the subscript goes with the name
      {"@T[1] and @T[2]", "one and two"},
      {"mail@ home", "mail@ home"},          // "@" and a blank stay
      {"x@\\y", "x@y"},                      // "@" and a backslash: a plain "@"
      {"@@", "@@"},
      {"50% @", "(null)"},                   // an "@" at the end starts nothing
      {"no reference", "(null)"},
      {"@T[1", "@T[1"},                      // no "]": a plain "@"
      // A name of 25 characters: "@" and 19 of them form the reference
      // (too long for a variable, so empty); the other 6 stay text.
      {"@ABCDEFGHIJKLMNOPQRSTUVWXY", "TUVWXY"},
      {"@UNSET.", "."},                       // unknown variables are empty
  };
  load_messages();
  for (const Case &c : cases) {
    std::string got;
    reports([&] { got = expand(c.text); });
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST_F(VarTrans, DoubleByteCharactersAreCopiedAsPairs) {
  // 0x81 and 0xE0 start two-byte characters; their second byte "@" (0x40)
  // is no reference, the "@" after them is.
  EXPECT_EQ(expand("\x81@SUM"), "(null)");
  EXPECT_EQ(expand("\xE0@SUM @SUM"), "\xE0@SUM 42");
  EXPECT_EQ(expand("\x80@SUM"), "\x80" "42");   // 0x80 starts nothing
}

TEST_F(VarTrans, ReferenceLengths) {
  EXPECT_EQ(VARGetLength("@SUM", 4), 4);
  EXPECT_EQ(VARGetLength("@SUM and", 8), 4);
  EXPECT_EQ(VARGetLength("@SUM\\x", 6), 4 | VAR_REF_BACKSLASH);
  EXPECT_EQ(VARGetLength("@SUM", 3), 3);            // the limit itself
  EXPECT_EQ(VARGetLength("SUM", 3), 1);
  EXPECT_EQ(VARGetLength("@ x", 3), 1);
  EXPECT_EQ(VARGetLength("@T[@I]x", 7), 6);
  EXPECT_EQ(VARGetLength("@T[1", 4), 1);

  EXPECT_EQ(VARGetMatchingBrace("1]", 2, 0), 2);
  EXPECT_EQ(VARGetMatchingBrace("@A[2]]x", 7, 0), 6);   // nested brackets
  EXPECT_EQ(VARGetMatchingBrace("12", 2, 0), 0);
  EXPECT_EQ(VARGetMatchingBrace("1]", 1, 0), 0);         // beyond the remaining length
  std::string long_sub(127, '1');
  EXPECT_EQ(VARGetMatchingBrace((long_sub + "]").c_str(), 200, 0), 128);
  EXPECT_EQ(VARGetMatchingBrace((long_sub + "1]").c_str(), 200, 0), 0);
  EXPECT_EQ(VARGetMatchingBrace((long_sub + "]").c_str(), 200, 1), 0);
}

TEST_F(VarTrans, BlocksOfTextsExpandTogether) {
  const char block[] = "a @SUM\0@A b\0plain";
  char *r = VARTranslateStrings(block, 3);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "a 42");
  EXPECT_STREQ(r + 5, "x b");
  EXPECT_STREQ(r + 9, "plain");
  std::free(r);
  EXPECT_EQ(VARTranslateStrings("none\0here", 2), nullptr);
}

TEST_F(VarTrans, TextsThatAreReferences) {
  EXPECT_TRUE(CVisvariable("@SUM"));
  EXPECT_TRUE(CVisvariable("  @_TIMEOUT"));
  EXPECT_TRUE(CVisvariable("@1"));
  EXPECT_FALSE(CVisvariable("@@"));
  EXPECT_FALSE(CVisvariable("@ x"));
  EXPECT_FALSE(CVisvariable("x@A"));
  EXPECT_FALSE(CVisvariable(""));
}

}  // namespace
