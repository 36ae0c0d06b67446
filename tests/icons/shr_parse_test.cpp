// Expression compiler: compiled bytes against an independent encoding of a
// listing, grouping and precedence, the limits of the work buffer, every
// error code, and database field operands.
#include <gtest/gtest.h>

#include <strings.h>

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
using shrtest::shr_list;

using shrtest::Compiled;
using shrtest::report;
using ParseTest = shrtest::ShrFixture;

// The encoder of the listing is checked by hand-made bytes first.
TEST_F(ParseTest, GoldenBytes) {
  struct {
    const char *expr, *hex;
  } cases[] = {
      {"2", "0b 00 04 00 00 00 00 00 00 00 40"},
      {".T.", "03 00 01"},
      {"'AB' & @X", "0d 00 20 90 03 40 58 00 06 02 00 41 42"},
      {"LEN()", "04 00 65 00"},
      {".NOT. .F.", "04 00 18 02"},
  };
  for (const auto &c : cases) {
    Compiled r = compile(c.expr);
    ASSERT_EQ(r.rc, 0) << c.expr;
    EXPECT_EQ(shr_hex(r.block), c.hex) << c.expr;
    EXPECT_EQ(shr_hex(shr_asm(shr_list(r.block))), c.hex) << c.expr;
  }
}

// Each expression compiles to the bytes of its listing and prints back as
// its infix text. Precedence: "-" above "+", "/" above "*", and left
// grouping, so 2 + 3 - 4 is 2 + (3 - 4) while 2 - 3 + 4 is (2 - 3) + 4.
TEST_F(ParseTest, CompilesAndPrintsBack) {
  struct {
    const char *expr, *listing, *infix;
  } cases[] = {
      {"2 - 3 + 4", "+ 4 - 3 2", "2 - 3 + 4"},
      {"8 / 4 / 2", "/ 2 / 4 8", "(8 / 4) / 2"},
      {"2 + 3 - 4", "+ - 4 3 2", "2 + 3 - 4"},
      {"1 - 2 * 3", "- * 3 2 1", "1 - 2 * 3"},
      {"(1 - 2) * 3", "* 3 - 2 1", "(1 - 2) * 3"},
      {"2 * 3 / 4", "* / 4 3 2", "2 * 3 / 4"},
      {"2 / 3 * 4", "* 4 / 3 2", "2 / 3 * 4"},
      {"1 ** 2 # 3", "<> 3 ^ 2 1", "1 ^ 2 <> 3"},
      {"2^3^2", "^ 2 ^ 3 2", "2 ^ 3 ^ 2"},
      {"(@A - @B) - @Z", "- @Z - @B @A", "(@A - @B) - @Z"},
      {"@A - (@B - @Z)", "- - @Z @B @A", "@A - (@B - @Z)"},
      {"(@A + @B) + @Z", "+ @Z + @B @A", "@A + @B + @Z"},
      {"@A + (@B + @Z)", "+ + @Z @B @A", "@A + @B + @Z"},
      // .NOT. takes the single operand after it.
      {".NOT. @A .AND. @B", ".AND. @B .NOT. @A", " .NOT. @A .AND. @B"},
      {".NOT. (.T. .OR. .F.)", ".NOT. .OR. .F. .T.", " .NOT. (.T. .OR. .F.)"},
      {"@A = .NOT. @B", "= .NOT. @B @A", "@A = ( .NOT. @B)"},
      {".TRUE. .OR. .FALSE.", ".OR. .F. .T.", ".T. .OR. .F."},
      {"@A .OR. @B .AND. @C", ".OR. .AND. @C @B @A", "@A .OR. @B .AND. @C"},
      {"(@A .OR. @B) .AND. @C", ".AND. @C .OR. @B @A", "(@A .OR. @B) .AND. @C"},
      // Operators do not end a variable name; blanks do.
      {"@X+1", "@X+1", "@X+1"},
      {"@X + 1", "+ 1 @X", "@X + 1"},
      // Functions: upper-cased, a blank before "(" allowed, arguments last first.
      {"abs(-3)", "ABS/1 -3", "ABS(-3)"},
      {"ABS (3)", "ABS/1 3", "ABS(3)"},
      {"LEN()", "LEN/0", "LEN()"},
      {"extract(2, 3, 'ABCDE')", "EXTRACT/3 'ABCDE' 3 2", "EXTRACT(2,3,\"ABCDE\")"},
      {"ROUND(@X * 2, 1) >= 3", ">= 3 ROUND/2 1 * 2 @X", "ROUND(@X * 2,1) >= 3"},
      {"LOG10(SQRT(16))", "LOG10/1 SQRT/1 16", "LOG10(SQRT(16))"},
      {"format('a', 'b', 'c')", "FORMAT/3 'c' 'b' 'a'", "FORMAT(\"a\",\"b\",\"c\")"},
      // Numbers: signs and points only in constants; exponents; 15 digits.
      {"-5", "-5", "-5"},
      {"-.5", "-0.5", "-0.5"},
      {"+.25", "0.25", "0.25"},
      {"1E3", "1000", "1000"},
      {"1.5e-3", "0.0015", "0.0015"},
      {"1/3", "/ 3 1", "1 / 3"},
      {"0.1 + 0.2", "+ 0.2 0.1", "0.1 + 0.2"},
      {"1E40", "1e+40", "0"},
      {"10 ^ 40", "^ 40 10", "10 ^ 40"},
      {"1.AND..T.", ".AND. .T. 1", "1 .AND. .T."},
      {"1.OR.@X", ".OR. @X 1", "1 .OR. @X"},
      // Texts: quotes kept as written only when the text begins with ".
      {"'A\"B'", "'A\"B'", "\"A\"B\""},
      {"'\"AB'", "'\"AB'", "'\"AB'"},
      {"\"it's\"", "\"it's\"", "\"it's\""},
      {"'abc' $ 'xabcx'", "$ 'xabcx' 'abc'", "\"abc\" $ \"xabcx\""},
      {"'a' & 'b' = 'ab' .AND. .T.", ".AND. .T. = 'ab' & 'b' 'a'", "\"a\" & \"b\" = \"ab\" .AND. .T."},
      {"'' = ''", "= '' ''", "\"\" = \"\""},
      // What follows a ")" or "," that closes nothing is ignored.
      {"1 + 2) + 4", "+ 2 1", "1 + 2"},
      {"7, 8", "7", "7"},
  };
  for (const auto &c : cases) {
    Compiled r = compile(c.expr);
    ASSERT_EQ(r.rc, 0) << c.expr << r.reports;
    EXPECT_EQ(r.reports, "") << c.expr;
    EXPECT_EQ(shr_hex(r.block), shr_hex(shr_asm(c.listing))) << c.expr << " is " << shr_list(r.block);
    EXPECT_EQ(print(r.block), c.infix) << c.expr;
  }
}

TEST_F(ParseTest, UpperCasesOutsideQuotesInPlace) {
  Compiled r = compile("upper('abc') & \"def\" & lower('X')");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.text, "UPPER('abc') & \"def\" & LOWER('X')");
  // An unclosed quote stops the conversion; the scanner reports it.
  r = compile("abs(1) & 'abc");
  EXPECT_EQ(r.text, "ABS(1) & 'abc");
  EXPECT_EQ(r.reports, report("Unterminated String in Expression"));
}

TEST_F(ParseTest, EmptyTextWritesNothing) {
  Compiled r = compile("");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(runMath.length, 0);
  EXPECT_EQ(r.reports, "");
  for (unsigned char b : buffer) ASSERT_EQ(b, 0xAA);
}

TEST_F(ParseTest, ErrorsAreReportedOnce) {
  struct {
    const char *expr, *message;
  } cases[] = {
      {"ABS( )", "Unrecognized Value in Expression"},
      {"ABSX(1)", "Unrecognized Function in Expression"},
      {"abs10(1)", "Unrecognized Function in Expression"},
      {"'A' 'B'", "Unrecognized Operator in Expression"},
      {"1 ? 2", "Unrecognized Operator in Expression"},
      {"1..5", "Unrecognized Operator in Expression"},   // "1." then ".5"
      {"1 =< 2", "Unrecognized Value in Expression"},
      {"1 ==2", "Unrecognized Value in Expression"},
      {"@A .NOT. @B", "Unrecognized Operator in Expression"},   // .NOT. takes one operand
      {"- @X", "Unrecognized Value in Expression"},
      {"-(1)", "Unrecognized Value in Expression"},
      {"+", "Unrecognized Value in Expression"},
      {".", "Unrecognized Value in Expression"},
      {"1 +", "Unrecognized Value in Expression"},
      {"   ", "Unrecognized Value in Expression"},
      {"()", "Unrecognized Value in Expression"},
      {"(1 + 2", "Right Bracket Missing in Expression"},
      {"(1, 2)", "Right Bracket Missing in Expression"},
      {"ABS(1, 2", "Right Bracket Missing in Expression"},
      {"ABS(", "Unrecognized Value in Expression"},
      {"'abc", "Unterminated String in Expression"},
      {"\"abc'", "Unterminated String in Expression"},
      {"NAME = 'X'", "String values need quotes or No data base open"},
      {"_X", "String values need quotes or No data base open"},
  };
  for (const auto &c : cases) {
    Compiled r = compile(c.expr);
    EXPECT_EQ(r.rc, -1) << c.expr;
    EXPECT_EQ(r.reports, report(c.message)) << c.expr;
  }
}

TEST_F(ParseTest, MessageTexts) {
  struct {
    int code;
    const char *text;
  } cases[] = {
      {520, "Expecting \",\" or \")\" while Evaluating Expression"},
      {530, "Expression is not Complete"},
      {540, "Overflow while Evaluating Expression"},
      {560, "Right Bracket Missing in Expression"},
      {570, "Unrecognized Function in Expression"},
      {575, "Unrecognized Operator in Expression"},
      {580, "Unrecognized Value in Expression"},
      {590, "Unterminated String in Expression"},
      {600, "String values need quotes or No data base open"},
      {610, "No current record in data base"},
      {620, "Illegal field name"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(SHR_u4error(c.code, "not shown"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), report(c.text)) << c.code;
  }
}

// The work buffer's limits: 5,935 bytes of code with the length word, 64
// operator-stack entries, 254 characters of a variable name, 255 arguments.
TEST_F(ParseTest, Limits) {
  const std::string overflow = report("Overflow while Evaluating Expression");
  struct {
    std::string expr;
    int length;   // 0: the overflow error
  } cases[] = {
      {"'" + std::string(5930, 'X') + "'", 5935},
      {"'" + std::string(5931, 'X') + "'", 0},
      {"@" + std::string(253, 'V'), 2 + 2 + 255},
      {"@" + std::string(254, 'V'), 0},
      {std::string(64, '(') + "1" + std::string(64, ')'), 11},
      {std::string(65, '(') + "1" + std::string(65, ')'), 0},
      {std::string(63, '(') + "1+1" + std::string(63, ')'), 2 + 1 + 18},
      {std::string(64, '(') + "1+1" + std::string(64, ')'), 0},
      {"LEN(" + [] { std::string s; for (int i = 0; i < 254; ++i) s += ".T.,"; return s; }() + ".T.)",
       2 + 2 + 255},
      {"LEN(" + [] { std::string s; for (int i = 0; i < 255; ++i) s += ".T.,"; return s; }() + ".T.)", 0},
      // .NOT. nests one level per byte: 5,932 of them fill the block exactly.
      {[] { std::string s; for (int i = 0; i < 5932; ++i) s += ".NOT."; return s; }() + ".T.", 5935},
      {[] { std::string s; for (int i = 0; i < 5933; ++i) s += ".NOT."; return s; }() + ".T.", 0},
      // Far deeper than any block could hold: refused, not a stack overflow.
      {[] { std::string s; for (int i = 0; i < 200000; ++i) s += ".NOT."; return s; }() + ".T.", 0},
  };
  for (const auto &c : cases) {
    Compiled r = compile(c.expr);
    std::string head = c.expr.substr(0, 20);
    if (c.length) {
      ASSERT_EQ(r.rc, 0) << head << r.reports;
      EXPECT_EQ(runMath.length, c.length) << head;
      EXPECT_GE(runMath.start, SHR_OPSTACK_SIZE) << head;
      EXPECT_EQ(r.reports, "") << head;
    } else {
      EXPECT_EQ(r.rc, -1) << head;
      EXPECT_EQ(r.reports, overflow) << head;
    }
  }
}

// A fake work area: NAME C(10) at 1, AGE N(3) at 11, OK L(1) at 14.
struct FakeDb {
  static inline int open = 1;
  static inline const char *rec = nullptr;
  static int in_use() { return open; }
  static const char *record(int *size) {
    *size = rec ? static_cast<int>(std::strlen(rec)) : 0;
    return rec;
  }
  static int get_data_pos(const char *name, char *type, int *width, int *decimals) {
    struct {
      const char *name;
      char type;
      int width, decimals, offset;
    } fields[] = {{"NAME", 'C', 10, 0, 1}, {"AGE", 'N', 3, 0, 11}, {"OK", 'L', 1, 0, 14}};
    for (const auto &f : fields) {
      if (strncasecmp(f.name, name, std::strlen(name)) == 0) {
        *type = f.type;
        *width = f.width;
        *decimals = f.decimals;
        return f.offset;
      }
    }
    return -1;
  }
  static const char *field_name(int offset) { return offset == 1 ? "NAME" : nullptr; }
};
constexpr ShrDbAccess fake_db = {FakeDb::in_use, FakeDb::record, FakeDb::get_data_pos,
                                 FakeDb::field_name};

TEST_F(ParseTest, DatabaseFields) {
  SHR_set_db_access(&fake_db);
  FakeDb::open = 1;
  FakeDb::rec = " OAK        42T";   // any positioned record
  struct {
    const char *expr, *listing, *infix;
  } cases[] = {
      {"name = 'OAK'", "= 'OAK' F:C,10,0,1", "NAME = \"OAK\""},
      {"NA", "F:C,10,0,1", "NAME"},   // the first field beginning with it
      {"AGE + 1", "+ 1 F:N,3,0,11", "_FIELD11 + 1"},
      {"ok .AND. .T.", ".AND. .T. F:L,1,0,14", "_FIELD14 .AND. .T."},
  };
  for (const auto &c : cases) {
    Compiled r = compile(c.expr);
    ASSERT_EQ(r.rc, 0) << c.expr << r.reports;
    EXPECT_EQ(shr_hex(r.block), shr_hex(shr_asm(c.listing))) << c.expr;
    EXPECT_EQ(print(r.block), c.infix) << c.expr;
  }
  Compiled r = compile("NOPE = 1");
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.reports, report("Illegal field name"));
  // In use but not positioned: fails without a word.
  FakeDb::rec = nullptr;
  r = compile("NAME = 'OAK'");
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.reports, "");
  FakeDb::open = 0;
  r = compile("NAME");
  EXPECT_EQ(r.reports, report("String values need quotes or No data base open"));
}

}  // namespace
