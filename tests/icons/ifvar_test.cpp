// If and Variable icons: the pattern language, the four comparisons of
// texts, numbers and points, the reports for a missing or unknown kind, and
// the values the Variable icon stores.
#include <gtest/gtest.h>

#include <string>

#include "core/walk.h"
#include "icons/ifvar.h"
#include "lib/cvstr.h"
#include "tests/core/flowkit.h"

using namespace flowkit;

namespace {

struct IfVarTest : ::testing::Test {
  static void SetUpTestSuite() { load_messages(); }
  void SetUp() override { meta_v = 0; }
  void TearDown() override { clear_variables(); }
  Icons icons;
};

// ---------------------------------------------------------------------------
// Patterns.

TEST_F(IfVarTest, PatternMatcher) {
  struct Case {
    const char *pattern, *text;
    bool match;
  } cases[] = {
      // Case is ignored until "/$"; the switch affects only what follows.
      {"ab/*", "ABC", true},
      {"ab/$/*", "ABC", true},
      {"/$ab", "AB", false},
      {"/$ab", "ab", true},
      {"/$A/#bc", "ABC", true},
      {"/$A/#bc", "aBC", false},
      {"hello", "HELLO", true},
      {"hello", "hello!", false},
      {"", "", true},
      {"", "a", false},
      // "/*" and "/%" skip to the stretch after them.
      {"/*c", "abc", true},
      {"/*c", "abcd", false},
      {"/*c", "c", true},
      {"/*abc", "bc", false},
      {"/%b", "abcd", true},
      {"/%x", "abcd", false},
      {"/*b/*", "aaabccc", true},
      {"/*x/*", "abc", false},
      {"/*c/?", "abcd", true},
      {"/*b/*d", "abcd", true},
      {"/*b/*c", "abcd", false},
      {"x/*", "x", true},
      {"/*", "", true},
      {"/%", "anything", true},
      // "/?" takes one character.
      {"a/?c", "abc", true},
      {"a/?c", "ac", false},
      {"/?", "", false},
      {"/?/?/?", "abc", true},
      // A slash before an ordinary character stands for a slash.
      {"a/b", "a/b", true},
      {"a/b", "ab", false},
      {"a/", "a/", true},
      // Double-byte characters: two "/?" take one; a stretch that ends the
      // pattern may not start in the middle of one.
      {"/?/?x", "\x82\xa0x", true},
      {"/?x", "\x82\xa0x", false},
      {"/?", "\x82\xa0", false},
      {"/*x", "\x82\xa0x", true},
      {"/*\xa0x", "\x82\xa0x", false},
      // Searching without case stops at a double-byte character; searching
      // with case refuses a first byte found as a second half.
      {"/*x/*", "\x82\xa0x", false},
      {"/$/*x/*", "\x82\xa0x", true},
      {"/$/*\xa0/*", "\x82\xa0", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(RUNpattern_match(c.pattern, c.text), c.match ? 0 : 1);
  }
}

TEST_F(IfVarTest, PatternVariablesAreReplacedFirst) {
  set("@PART", "ell");
  EXPECT_EQ(RUNpattern_match("h@PART\\o", "HELLO"), 0);
  EXPECT_EQ(RUNpattern_match("/*@PART/*", "shell shock"), 0);
  EXPECT_EQ(RUNpattern_match("/*@PART/*", "shall"), 1);
  EXPECT_EQ(get("@PART"), "ell");
}

// ---------------------------------------------------------------------------
// The If icon.

constexpr std::uint16_t EQ = 293, NE = 294, LT = 295, GT = 296;
constexpr std::uint16_t TEXTS = 115, STRING = 243, NUMBERS = 192, POINT = 217;
constexpr IcoHandle NEXT = 0x7fff0;   // never followed: the handler only returns it

TEST_F(IfVarTest, Comparisons) {
  set("@NAME", "Ann");
  set("@X", "110");
  struct Case {
    SlotDef left;
    std::uint16_t comparison;
    SlotDef right;
    std::uint16_t kind;
    bool holds;
  } cases[] = {
      {text("ABC"), EQ, text("ab/*"), TEXTS, true},
      {text("ABC"), NE, text("ab/*"), TEXTS, false},
      {text("xyz"), EQ, text("ab/*"), STRING, false},
      {text("xyz"), NE, text("ab/*"), STRING, true},
      {var("@NAME"), EQ, text("a/*"), TEXTS, true},
      {text("apple"), LT, text("BANANA"), TEXTS, true},
      {text("apple"), GT, text("BANANA"), TEXTS, false},
      {text("pear"), GT, text("Apple"), TEXTS, true},
      {text("same"), LT, text("SAME"), TEXTS, false},
      {text("ABC"), FREE, text("ABC"), TEXTS, false},   // no comparison chosen
      // Numbers: a text that is not a number makes only "not equal" hold.
      {text("1O"), EQ, text("1"), NUMBERS, false},
      {text("1O"), LT, text("1"), NUMBERS, false},
      {text("1O"), GT, text("1"), NUMBERS, false},
      {text("1O"), NE, text("1"), NUMBERS, true},
      {text("2"), LT, text("10"), NUMBERS, true},
      {text("2.50"), EQ, text("2.5"), NUMBERS, true},
      {text("-3"), GT, text("-4"), NUMBERS, true},
      {var("@X"), EQ, text("110"), NUMBERS, true},
      {text("1"), FREE, text("2"), NUMBERS, true},
      // Point in rectangle, both edges inside.
      {text("110,20"), EQ, text("10,10,100,50"), POINT, true},
      {text("10,60"), EQ, text("10,10,100,50"), POINT, true},
      {text("111,20"), EQ, text("10,10,100,50"), POINT, false},
      {text("111,20"), NE, text("10,10,100,50"), POINT, true},
      {text("9,20"), GT, text("10,10,100,50"), POINT, true},
      {text("50,30"), LT, text("10,10,100,50"), POINT, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.left.text + " " + std::to_string(c.comparison) + " " + c.right.text + " kind " +
                 std::to_string(c.kind));
    IcoPacket *p = icons.make(68, {c.left, word(c.comparison), c.right, word(c.kind)});
    p->next = NEXT;
    std::string out = reports([&] { EXPECT_EQ(RUNif_proc(ICOhandle(p), p), c.holds ? NEXT : ICO_ALTERNATIVE); });
    EXPECT_EQ(out, "");
  }
}

TEST_F(IfVarTest, FalseIfInAChainTakesItsAlternativeLink) {
  IcoPacket *origin = icons.make(68, {});
  IcoPacket *p = icons.make(68, {text("a"), word(EQ), text("b"), word(TEXTS)});
  p->origin = ICOhandle(origin);
  p->alt = 0x7fff8;
  EXPECT_EQ(RUNif_proc(ICOhandle(p), p), p->alt);
  p->alt = ICO_NONE;   // the last alternative of its chain
  EXPECT_EQ(RUNif_proc(ICOhandle(p), p), ICO_NONE);
}

TEST_F(IfVarTest, MissingOrUnknownKindIsReportedAndHolds) {
  struct Case {
    std::uint16_t kind;
    const char *report;
  } cases[] = {
      {FREE, "If Missing Data"},
      {999, "Invalid If Type - 'x<y'"},
  };
  for (const Case &c : cases) {
    IcoPacket *p = icons.make(68, {text("a"), text("x<y"), text("b"), word(c.kind)});
    p->next = NEXT;
    std::string out = reports([&] { EXPECT_EQ(RUNif_proc(ICOhandle(p), p), NEXT); });
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
  }
  // An icon of fewer slots than it should have reads the missing ones empty.
  IcoPacket *short_icon = icons.make(68, {text("a")});
  short_icon->next = NEXT;
  std::string out = reports([&] { EXPECT_EQ(RUNif_proc(ICOhandle(short_icon), short_icon), NEXT); });
  EXPECT_NE(out.find("If Missing Data"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// The Variable icon.

TEST_F(IfVarTest, VariableStoresTheValue) {
  set("@I", "41");
  set("@J", "2");
  struct Case {
    const char *target;
    const char *expression;   // "" for no expression
    const char *stored;
  } cases[] = {
      {"@R", "1/3", "0.333333333333333"},
      {"@R", "2 * 3", "6"},
      {"@R", "10 ^ 40", "0"},
      {"@R", "1 = 1", ".T."},
      {"@R", "1 = 2", ".F."},
      {"@R", "UPPER('ab')", "AB"},
      {"@R", "@I + 1", "42"},
      {"@R", "-2.5", "-2.5"},
      {"@L[@J]", "'two'", "two"},
      {"@R", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.target) + " = " + c.expression);
    set("@R", "old");
    SlotDef code = *c.expression ? expr(c.expression) : none();
    IcoPacket *p = icons.make(69, {var(c.target), code});
    p->next = NEXT;
    EXPECT_EQ(RUNvariable_proc(ICOhandle(p), p), NEXT);
    EXPECT_EQ(get(std::string(c.target) == "@L[@J]" ? "@L[2]" : c.target), c.stored);
  }
  // A zero length word is no expression either.
  IcoPacket *p = icons.make(69, {var("@R"), {FREE, std::string("\0\0", 2), true}});
  p->next = NEXT;
  set("@R", "old");
  EXPECT_EQ(RUNvariable_proc(ICOhandle(p), p), NEXT);
  EXPECT_EQ(get("@R"), "");
}

// Whole numbers take a short way to their text; it must give what the
// general rule gives.
TEST_F(IfVarTest, VariableNumbersAsTheGeneralRuleWritesThem) {
  const char *expressions[] = {"0",  "0 * -1", "-42", "2 ^ 49", "999999999999999", "-999999999999999",
                               "1000000000000000", "123456789012345 + 0.5", "10 ^ 33", "10 ^ 34", "-1 / 3",
                               "7 / 2", "1 / 0"};
  for (const char *e : expressions) {
    SCOPED_TRACE(e);
    std::string block = compile(e);
    char area[RUN_BUFF_SIZE];
    int status = 0;
    ASSERT_NE(SHR_e4exec(block.data(), area, &status, sizeof area), nullptr);
    ASSERT_EQ(status, SHR_NUMERIC);
    char general[40];
    SHR_FNum2Buf(SHR_number_of(area), general, 33);
    IcoPacket *p = icons.make(69, {var("@R"), {FREE, block, true}});
    RUNvariable_proc(ICOhandle(p), p);
    EXPECT_EQ(get("@R"), general);
  }
}

TEST_F(IfVarTest, VariableClearAll) {
  set("@A", "1");
  set("@B[1]", "x");
  IcoPacket *p = icons.make(69, {word(117), none()});
  p->next = NEXT;
  EXPECT_EQ(RUNvariable_proc(ICOhandle(p), p), NEXT);
  EXPECT_EQ(VAR_TABLE, VAR_NONE);
  EXPECT_EQ(get("@A"), "(missing)");
}

TEST_F(IfVarTest, BadExpressionStopsTheRun) {
  IcoPacket *p = icons.make(69, {var("@R"), expr("'a' * 2")});
  p->next = NEXT;
  std::string out = reports([&] { EXPECT_EQ(RUNvariable_proc(ICOhandle(p), p), ICO_NONE); });
  EXPECT_TRUE(meta_v & META_STOP);
  EXPECT_NE(out.find("ERROR : BAD VARIABLE EXPRESSION"), std::string::npos) << out;

  // Code cut short (a damaged file) is refused the same way.
  std::string block = compile("1 + 2");
  block.resize(block.size() - 3);
  block[0] = static_cast<char>(block.size());
  IcoPacket *cut = icons.make(69, {var("@R"), {FREE, block, true}});
  meta_v = 0;
  out = reports([&] { EXPECT_EQ(RUNvariable_proc(ICOhandle(cut), cut), ICO_NONE); });
  EXPECT_TRUE(meta_v & META_STOP);
}

TEST_F(IfVarTest, InvalidTargetDropsTheValue) {
  IcoPacket *p = icons.make(69, {var("@ABCDEFGHIJKLMNOPQRSTUVWXYZ"), expr("1")});
  p->next = NEXT;
  std::string out = reports([&] { EXPECT_EQ(RUNvariable_proc(ICOhandle(p), p), NEXT); });
  EXPECT_EQ(VAR_TABLE, VAR_NONE);
  EXPECT_NE(out.find("TOO LONG"), std::string::npos) << out;
}

}  // namespace
