// Expression interpreter: every operator and function, wanted and inferred
// types, the type-error report, the evaluation area's limit, database field
// operands, and code that must be refused without reading past its end.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/var.h"
#include "icons/shr_expr.h"
#include "lib/cvstr.h"
#include "lib/msgfile.h"
#include "tests/icons/shr_listing.h"
#include "tests/support/testkit.h"

namespace {

using shrtest::shr_asm;

struct Result {
  int status = -1;
  std::string value;     // text, number as SHR_FNum2Buf writes it, .T./.F., or FAIL
  double number = 0;
  std::string reports;
};

std::string report(const std::string &text) { return "RUNERR-E-" + text + "\n"; }

// The type-error report with the operand types in reported order.
std::string type_error(const std::string &name, std::vector<std::string> types = {}) {
  static const char *const labels[] = {"\nFirst Operand Type: ", "\nSecond Operand Type: ",
                                       "\nThird Operand Type: "};
  std::string text = "Bad Type, Operator or Function: " + name;
  for (std::size_t i = 0; i < types.size(); ++i) text += labels[i] + types[i];
  return report(text);
}

struct ExecTest : ::testing::Test {
  static void SetUpTestSuite() {
    std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
    load_msg_file(slb.c_str());
  }
  void SetUp() override {
    buffer.assign(SHR_MATH_BUFFER, 0);
    area.assign(6300, 0);
    runMath.buffer = reinterpret_cast<char *>(buffer.data());
  }
  void TearDown() override {
    VARdlc_vall(VAR_TABLE);
    VAR_TABLE = VAR_NONE;
    MEMfail_next(0);
    SHR_set_db_access(nullptr);
    runMath.buffer = nullptr;
  }

  static void set(const char *name, const char *value) {
    std::string n = name;
    n.push_back('\0');
    VARput_vvalue(VARins_var(&VAR_TABLE, n.data()), value);
  }

  // Runs a block (its bytes) as callers do.
  Result exec_block(const std::string &block, int dest_size = SHR_EVAL_AREA + 1) {
    Result r;
    testing::internal::CaptureStdout();
    char *got = SHR_e4exec(block.data(), area.data(), &r.status, dest_size);
    r.reports = testing::internal::GetCapturedStdout();
    if (!got) {
      EXPECT_EQ(r.status, -1);
      r.value = "FAIL";
      return r;
    }
    EXPECT_EQ(got, area.data());
    if (r.status == SHR_CHARACTER) {
      r.value.assign(area.data(), static_cast<std::size_t>(SHR_e4length()));
      EXPECT_EQ(area[static_cast<std::size_t>(SHR_e4length())], 0) << "a zero byte follows a text";
    } else if (r.status == SHR_NUMERIC) {
      r.number = SHR_number_of(area.data());
      char text[40];
      r.value = SHR_FNum2Buf(r.number, text, 33);
    } else if (r.status == SHR_LOGICAL) {
      r.value = SHR_logical_of(area.data()) ? ".T." : ".F.";
    }
    return r;
  }

  // Compiles, moves the block to the front of the buffer, runs it.
  Result run(const std::string &expr) {
    std::string text = expr;
    testing::internal::CaptureStdout();
    int rc = SHR_e4parse(text.data());
    std::string compile_reports = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0) << expr << compile_reports;
    if (rc != 0) return Result{-1, "NOT COMPILED", 0, compile_reports};
    std::memmove(buffer.data(), buffer.data() + runMath.start, static_cast<std::size_t>(runMath.length));
    return exec_block(std::string(reinterpret_cast<char *>(buffer.data()), static_cast<std::size_t>(runMath.length)));
  }

  std::vector<unsigned char> buffer;
  std::vector<char> area;
};

struct Case {
  std::string expr, value, reports;
};

void check(ExecTest &t, const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    Result r = t.run(c.expr);
    EXPECT_EQ(r.value, c.value) << c.expr;
    EXPECT_EQ(r.reports, c.reports) << c.expr;
  }
}

TEST_F(ExecTest, Arithmetic) {
  check(*this, {
      {"2 * 3", "6", ""},
      {"1/3", "0.333333333333333", ""},
      {"2 + 3 - 4", "1", ""},
      {"2 - 3 + 4", "3", ""},
      {"10 - 2 - 3", "5", ""},
      {"8 / 4 / 2", "1", ""},
      {"2 ^ 10", "1024", ""},
      {"2 ** 0.5 ** 2", "2", ""},   // (2 ** 0.5) ** 2, left grouping
      {"10 ^ 40", "0", ""},         // beyond the 33-digit limit of the text
      {"10 / 0", "0", ""},
      {"-7 / 0", "0", ""},
      {"-1.5 * 4", "-6", ""},
      {"0.1 + 0.2", "0.3", ""},
      {"'A' + 1", "FAIL", type_error("+", {"Character", "Numeric"})},
      {".T. - 1", "FAIL", type_error("-", {"Logical", "Numeric"})},
      {"2 * 'B'", "FAIL", type_error("*", {"Numeric", "Character"})},
      {"2 / .F.", "FAIL", type_error("/", {"Numeric", "Logical"})},
      {"'A' ^ 2", "FAIL", type_error("**  or  ^", {"Character", "Numeric"})},
  });
}

TEST_F(ExecTest, Functions) {
  check(*this, {
      {"SQRT(16)", "4", ""},
      {"SQRT(-4)", "-4", ""},
      {"SQRT(16, 'ignored')", "4", ""},
      {"ABS(-3)", "3", ""},
      {"INT(-2.7)", "-2", ""},
      {"INT(2.7)", "2", ""},
      {"INT(1E12)", "2147483647", ""},   // through 32 bits, held at its ends
      {"INT(-1E12)", "-2147483648", ""},
      {"ROUND(2.5)", "3", ""},
      {"ROUND(-2.5)", "-2", ""},
      {"ROUND(-2.6)", "-3", ""},
      {"SIN(90)", "1", ""},
      {"LOG(0)", "0", ""},
      {"LOG(-5)", "-5", ""},
      {"LOG(1)", "0", ""},
      {"LOG10(1000)", "3", ""},
      {"LOG10(0)", "0", ""},
      {"LEN('abcd')", "4", ""},
      {"LEN('')", "0", ""},
      {"UPPER('abC1')", "ABC1", ""},
      {"LOWER('ABc1')", "abc1", ""},
      {"UPPER('ab') & LOWER('CD')", "ABcd", ""},
      {"STRING(5)", "FAIL", ""},   // only a text passes
      {"STRING('x')", "x", ""},
      {"SQRT()", "FAIL", type_error("SQRT", {"Unknown", "Unknown"})},
      {"SQRT('x', 1)", "FAIL", type_error("SQRT", {"Character", "Numeric"})},
      {"ABS('x')", "FAIL", type_error("ABS", {"Character", "Unknown"})},
      {"UPPER(1)", "FAIL", type_error("UPPER", {"Numeric"})},
      {"LEN(.T.)", "FAIL", type_error("LEN", {"Logical"})},
      {"EXTRACT(1, 2)", "FAIL", type_error("EXTRACT", {"Numeric", "Numeric", "Unknown"})},
      {"EXTRACT('1', 2, 'AB')", "FAIL", type_error("EXTRACT", {"Character", "Numeric", "Character"})},
      {"FORMAT(1, 'a', 'a')", "FAIL", type_error("FORMAT", {"Numeric", "Character", "Character"})},
      // More than three arguments, or STRING with other than one, are refused:
      // the code left unread would be taken for what follows.
      {"ABS(1, 2, 3, 4)", "FAIL", type_error("ABS")},
      {"ABS(1, 2, 3, 4) + 1", "FAIL", type_error("ABS")},
      {"STRING('a', 'b')", "FAIL", type_error("STRING")},
      {"STRING()", "FAIL", type_error("STRING")},
  });
  Result r = run("COS(90)");   // the factor is 57.29577952, not 180/pi
  EXPECT_NEAR(r.number, 1.8965e-10, 1e-13);
  r = run("TAN(45)");
  EXPECT_NEAR(r.number, 1.0, 1e-9);
}

TEST_F(ExecTest, ExtractAndFormat) {
  check(*this, {
      {"EXTRACT(2, 3, 'ABCDE')", "BCD", ""},
      {"EXTRACT(1, 3, 'ABCDE')", "ABC", ""},
      {"EXTRACT(0, 3, 'ABCDE')", "AB", ""},
      {"EXTRACT(-5, 3, 'ABCDE')", "AB", ""},
      {"EXTRACT(1, -1, 'ABC')", "ABC", ""},
      {"EXTRACT(1, 0, 'ABC')", "", ""},
      {"EXTRACT(4, 5, 'ABC')", "", ""},
      {"EXTRACT(3, 99, 'ABCDE')", "CDE", ""},
      {"EXTRACT(2.9, 1.9, 'ABCDE')", "B", ""},
      {"EXTRACT(1E12, 1E12, 'ABC')", "", ""},
      // Double-byte characters are never split: a start inside one moves to
      // its end and takes a byte less; one straddling the end is left out.
      {"EXTRACT(2, 2, '\x82\xa0\x82\xa2')", "", ""},
      {"EXTRACT(2, 3, '\x82\xa0\x82\xa2')", "\x82\xa2", ""},
      {"EXTRACT(3, 2, '\x82\xa0\x82\xa2')", "\x82\xa2", ""},
      {"EXTRACT(1, 3, '\x82\xa0\x82\xa2')", "\x82\xa0", ""},
      {"FORMAT('WXYZ', 'abcd', '(ab) c-d')", "(WX) Y-Z", ""},
      {"FORMAT('123', 'abc', '(a) b-c')", "(1) 2-3", ""},
      {"FORMAT('WX', 'aa', 'a-a')", "FAIL", ""},   // a mark given twice
      {"FORMAT('W', '', 'a')", "FAIL", ""},
      {"FORMAT('W', 'a', '')", "FAIL", ""},
      {"FORMAT('WXY', 'azb', 'ab')", "WY", ""},   // a mark not in the template uses its datum
      // Marks are found in the template, not in what is filled in so far.
      {"FORMAT('ba', 'ab', 'ab')", "ba", ""},
  });
}

TEST_F(ExecTest, LogicalAndTextOperators) {
  check(*this, {
      {".T. .AND. .F.", ".F.", ""},
      {".T. .OR. .F.", ".T.", ""},
      {".NOT. .F.", ".T.", ""},
      {".NOT. 1 = 1", "FAIL",   // (.NOT. 1) = 1
       type_error(".NOT.", {"Numeric"}) + type_error("=", {"Numeric", "Unknown"})},
      {"1 .AND. .T.", "FAIL", type_error(".AND.", {"Logical", "Numeric"})},
      {".T. .OR. 'x'", "FAIL", type_error(".OR.", {"Character", "Logical"})},
      {"'A' & 'B'", "AB", ""},
      {"'5' & 5", "FAIL", type_error("&", {"Character", "Numeric"})},
      {"'BC' $ 'ABCD'", ".T.", ""},
      {"'' $ 'XYZ'", ".T.", ""},
      {"'' $ ''", ".T.", ""},
      {"'X' $ ''", ".F.", ""},
      {"'ABCDE' $ 'ABC'", ".F.", ""},
      {"'bc' $ 'ABCD'", ".F.", ""},
      {"'\xa0\x82' $ '\x82\xa0\x82\xa2'", ".F.", ""},   // only at character boundaries
      {"'\x82\xa2' $ '\x82\xa0\x82\xa2'", ".T.", ""},
      {"5 $ 'X5'", "FAIL", type_error("$", {"Character", "Numeric"})},
  });
}

TEST_F(ExecTest, Comparisons) {
  check(*this, {
      {"1 < 2", ".T.", ""},
      {"2 <= 2", ".T.", ""},
      {"3 >= 4", ".F.", ""},
      {"3 > 2", ".T.", ""},
      {"1 = 1", ".T.", ""},
      {"1 <> 1", ".F.", ""},
      {"1 # 2", ".T.", ""},
      {"'AB' = 'ABC'", ".F.", ""},
      {"'ABC' > 'AB'", ".T.", ""},
      {"'AB' < 'ABC'", ".T.", ""},
      {"'b' > 'abc'", ".T.", ""},
      {"'\xe9' > 'z'", ".T.", ""},   // bytes compare unsigned
      {"'ab' = 'AB'", ".F.", ""},
      {"'5' = 5", ".T.", ""},        // mixed types meet as numbers
      {"5 < '10'", ".T.", ""},
      {"'5x' = 5", "FAIL", type_error("=", {"Numeric", "Unknown"})},
      {"'' = 0", "FAIL", type_error("=", {"Numeric", "Unknown"})},
      {".T. = .T.", ".T.", ""},
      {".T. <> .F.", ".T.", ""},
      {".T. > .F.", "FAIL", type_error(">", {"Logical", "Logical"})},
      // A logical meets no number: refused rather than read as 8 bytes.
      {".T. = 1", "FAIL", type_error("=", {"Numeric", "Logical"})},
      {"1 = .F.", "FAIL", type_error("=", {"Logical", "Numeric"})},
      {".T. = '1'", "FAIL", type_error("=", {"Numeric", "Logical"})},
      {".T. = 'X'", "FAIL", type_error("=", {"Unknown", "Logical"})},
      // A failed operand makes both sides unknown, or the one that failed.
      {"SQRT('x') = 1", "FAIL",
       type_error("SQRT", {"Character", "Unknown"}) + type_error("=", {"Numeric", "Unknown"})},
      {"1 = SQRT('x')", "FAIL",
       type_error("SQRT", {"Character", "Unknown"}) + type_error("=", {"Unknown", "Unknown"})},
  });
}

// Variables obey the wanted type; compared, their type comes from the text.
TEST_F(ExecTest, Variables) {
  set("@X", "12");
  set("@ABC", "ABC");
  set("@BT", ".t.");
  set("@BTRUE", ".TRUE.");
  set("@NEG", "-3.5");
  set("@PT", ".5");
  set("@DOTS", ".5.");
  check(*this, {
      {"@X = 12", ".T.", ""},
      {"@X + 1", "13", ""},
      {"@X", "12", ""},
      {"@X & 'a'", "12a", ""},
      {"@ABC + 1", "1", ""},
      {"@ABC = 5", "FAIL", type_error("=", {"Numeric", "Unknown"})},
      {"@ABC = 'ABC'", ".T.", ""},
      {"@BT .AND. .T.", ".T.", ""},
      {"@BTRUE .AND. .T.", ".F.", ""},
      {"@BT = .T.", ".T.", ""},          // ".t." reads as logical
      {"@BTRUE = .F.", "FAIL", type_error("=", {"Logical", "Unknown"})},   // a text
      {"@BT = 1", "FAIL", type_error("=", {"Numeric", "Logical"})},
      {"@NEG < 0", ".T.", ""},
      {"@PT = 0.5", ".T.", ""},
      {"@DOTS = .F.", ".T.", ""},        // "." and a third "." make a logical
      {"@UNSET = ''", ".T.", ""},        // created with an empty value
      {"@UNSET2 + 1", "1", ""},
      {"@X+1", "", ""},                  // one name, no addition
      // "@@" is an empty value of the wanted type.
      {"@@ + 1", "1", ""},
      {"LEN(@@)", "0", ""},
      {".NOT. @@", ".T.", ""},
      {"@@ = ''", ".T.", ""},
      {"STRING(@X)", "12", ""},
  });
  EXPECT_NE(VARlocate_variable(VAR_TABLE, "@UNSET"), VAR_NONE);
}

// Intermediate values share 3,000 bytes from the destination.
TEST_F(ExecTest, EvaluationArea) {
  const std::string overflow = report("Overflow while Evaluating Expression");
  std::string a2000(2000, 'a'), b1000(1000, 'b');
  Result r = run("'" + a2000 + "' & '" + b1000 + "'");
  EXPECT_EQ(r.value, a2000 + b1000);
  r = run("'" + a2000 + "' & '" + b1000 + "b'");
  EXPECT_EQ(r.value, "FAIL");
  EXPECT_EQ(r.reports, overflow);
  set("@BIG", std::string(3001, 'v').c_str());
  r = run("LEN(@BIG)");
  EXPECT_EQ(r.reports, overflow);

  // A smaller area given by the caller is kept to.
  std::string text = "'ABCDEFGHI'";
  SHR_e4parse(text.data());
  std::string block(reinterpret_cast<char *>(buffer.data()) + runMath.start, static_cast<std::size_t>(runMath.length));
  std::fill(area.begin(), area.end(), '#');
  r = exec_block(block, 10);
  EXPECT_EQ(r.value, "ABCDEFGHI");
  EXPECT_EQ(area[10], '#');
  text = "'ABCDEFGHIJ'";
  SHR_e4parse(text.data());
  block.assign(reinterpret_cast<char *>(buffer.data()) + runMath.start, static_cast<std::size_t>(runMath.length));
  std::fill(area.begin(), area.end(), '#');
  r = exec_block(block, 10);
  EXPECT_EQ(r.reports, overflow);
  EXPECT_EQ(area[10], '#');
  // A function needs 10 bytes where its result goes.
  text = "ABS(1)";
  SHR_e4parse(text.data());
  block.assign(reinterpret_cast<char *>(buffer.data()) + runMath.start, static_cast<std::size_t>(runMath.length));
  EXPECT_EQ(exec_block(block, 10).reports, overflow);
  EXPECT_EQ(exec_block(block, 11).value, "1");
}

// The deepest block the compiler can write runs; longer code is refused.
TEST_F(ExecTest, Nesting) {
  std::string nots;
  for (int i = 0; i < 5932; ++i) nots += ".NOT.";
  EXPECT_EQ(run(nots + ".T.").value, ".T.");
  std::string calls, closes;
  for (int i = 0; i < 63; ++i) calls += "ABS(", closes += ")";
  EXPECT_EQ(run(calls + "-2" + closes).value, "2");

  std::string huge(SHR_MATH_BUFFER + 1, '\x18');   // .NOT. .NOT. ...
  huge[0] = static_cast<char>(huge.size() & 0xff);
  huge[1] = static_cast<char>(huge.size() >> 8);
  Result r = exec_block(huge);
  EXPECT_EQ(r.value, "FAIL");
  EXPECT_EQ(r.reports, report("Overflow while Evaluating Expression"));
}

// Left-grouped chains run however long the block lets them be; nesting
// through right operands is bounded, whatever stored code claims.
TEST_F(ExecTest, ChainsAndTheNestingBound) {
  // Each right operand's value waits in the evaluation area while the rest
  // of the chain runs: empty texts take none of it.
  std::string cat = "'x'";
  for (int i = 0; i < 1400; ++i) cat += " & ''";   // 5,605 bytes of code
  EXPECT_EQ(run(cat).value, "x");
  std::string ands = ".T.";
  for (int i = 0; i < 1400; ++i) ands += " .AND. .T.";
  EXPECT_EQ(run(ands).value, ".T.");
  std::string minus = "600";
  for (int i = 0; i < 299; ++i) minus += "-1";   // grouped from the left
  EXPECT_EQ(run(minus).value, "301");
  std::string cmp = "1";
  for (int i = 0; i < 100; ++i) cmp += " = .T.";   // ((1 = .T.) = .T.) ...: the innermost fails
  Result r = run(cmp);
  EXPECT_EQ(r.value, "FAIL");
  std::string want = type_error("=", {"Logical", "Numeric"});
  for (int i = 0; i < 99; ++i) want += type_error("=", {"Logical", "Unknown"});
  EXPECT_EQ(r.reports, want);

  // The deepest nesting of each kind the compiler writes.
  std::string nested, closes;
  for (int i = 0; i < 31; ++i) nested += "1+(", closes += ")";
  EXPECT_EQ(run(nested + "1" + closes).value, "32");
  nested.clear(), closes.clear();
  for (int i = 0; i < 63; ++i) nested += ".NOT. (", closes += ")";
  EXPECT_EQ(run(nested + ".F." + closes).value, ".T.");
  nested.clear(), closes.clear();
  for (int i = 0; i < 15; ++i) nested += "1 + 1 * 1 ^ ABS(", closes += ")";
  EXPECT_EQ(run(nested + "1" + closes).value, "2");

  // Stored code nested through right operands: up to the bound it runs.
  auto right_nested = [](int adds) {
    std::string listing;
    for (int i = 0; i < adds; ++i) listing += "+ ";
    for (int i = 0; i <= adds; ++i) listing += "1 ";
    return shr_asm(listing);
  };
  EXPECT_EQ(exec_block(right_nested(SHR_DEPTH_MAX - 1)).value, std::to_string(SHR_DEPTH_MAX));
  r = exec_block(right_nested(SHR_DEPTH_MAX));
  EXPECT_EQ(r.value, "FAIL");
  EXPECT_EQ(r.reports, report("Overflow while Evaluating Expression"));
}

// Malformed code fails; each block ends at a page that cannot be read, so a
// read past the block's end would crash the test.
TEST_F(ExecTest, MalformedCodeStaysInBounds) {
  long page = sysconf(_SC_PAGESIZE);
  auto *mem = static_cast<char *>(mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem + page, static_cast<std::size_t>(page), PROT_NONE), 0);
  struct {
    std::string block;
    const char *why;
  } cases[] = {
      {shr_asm("+ 1"), "an operand missing"},
      {shr_asm("ABS/1"), "an argument missing"},
      {shr_asm("EXTRACT/3 'A' 1"), "an argument missing"},
      {shr_asm("#04 #00 #00"), "a number cut short"},
      {shr_asm("#06 #09 #00 #41"), "a text longer than the block"},
      {shr_asm("#03 #09 #41"), "a short text longer than the block"},
      {shr_asm("#90 #09 #40"), "a name longer than the block"},
      {shr_asm("#90"), "a name without its length"},
      {shr_asm("#91 #43 #01"), "a field cut short"},
      {shr_asm("#05 #01 #00 #00 #00 #41"), "the older text form"},
      {shr_asm("#00"), "opcode 0"},
      {shr_asm("#10 1 1"), "opcode 16"},
      {shr_asm("#c8"), "an unknown opcode"},
      {shr_asm("#40"), "a function without its count"},
      {std::string("\x01\x00", 2), "a length word shorter than itself"},
      {std::string("\x02\x00", 2), "no node"},
  };
  for (const auto &c : cases) {
    char *at = mem + page - c.block.size();
    std::memcpy(at, c.block.data(), c.block.size());
    int status = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SHR_e4exec(at, area.data(), &status), nullptr) << c.why;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, -1) << c.why;
    SHR_MATHinfix(at, nullptr);   // the walker is bounded the same way
  }
  munmap(mem, static_cast<std::size_t>(2 * page));

  // No expression: silent.
  Result r = exec_block(std::string("\x00\x00", 2));
  EXPECT_EQ(r.value, "FAIL");
  EXPECT_EQ(r.reports, "");
}

// A variable that cannot be created fails the evaluation after the store's
// own report.
TEST_F(ExecTest, AllocationFailure) {
  std::string text = "@FRESH + 1";
  ASSERT_EQ(SHR_e4parse(text.data()), 0);
  std::string block(reinterpret_cast<char *>(buffer.data()) + runMath.start, static_cast<std::size_t>(runMath.length));
  MEMfail_next(1);
  Result r = exec_block(block);
  EXPECT_EQ(r.value, "FAIL");
  EXPECT_NE(r.reports, "");
  MEMfail_next(0);
  EXPECT_EQ(exec_block(block).value, "1");
}

// A work area with NAME C(10) at offset 1, AGE N(3) at 11, OK L(1) at 14.
struct FakeDb {
  static inline int open = 1;
  static inline std::string rec = std::string(" ") + "OAK       " + " 42" + "T";
  static inline bool positioned = true;
  static int in_use() { return open; }
  static const char *record(int *size) {
    *size = static_cast<int>(rec.size());
    return positioned ? rec.data() : nullptr;
  }
  static int get_data_pos(const char *name, char *type, int *width, int *decimals) {
    struct {
      const char *name;
      char type;
      int width, offset;
    } fields[] = {{"NAME", 'C', 10, 1}, {"AGE", 'N', 3, 11}, {"OK", 'L', 1, 14}};
    for (const auto &f : fields) {
      if (strncasecmp(f.name, name, std::strlen(name)) == 0) {
        *type = f.type;
        *width = f.width;
        *decimals = 0;
        return f.offset;
      }
    }
    return -1;
  }
};
constexpr ShrDbAccess fake_db = {FakeDb::in_use, FakeDb::record, FakeDb::get_data_pos, nullptr};

TEST_F(ExecTest, DatabaseFields) {
  SHR_set_db_access(&fake_db);
  FakeDb::open = 1;
  FakeDb::positioned = true;
  check(*this, {
      {"NAME = 'OAK'", ".T.", ""},          // a field's trailing blanks do not count
      {"'OAK' = NAME", ".T.", ""},
      {"NAME = 'OAK '", ".F.", ""},         // a constant's blanks count
      {"NAME > 'OA'", ".T.", ""},
      {"UPPER(NAME) = 'OAK'", ".F.", ""},   // under a function they do
      {"NAME & '|'", std::string("OAK       ") + '\0' + "|", ""},
      {"LEN(NAME)", "11", ""},
      {"AGE + 1", "43", ""},
      {"AGE = 42", ".T.", ""},
      {"OK .AND. .T.", ".T.", ""},
  });
  // Stored code may name an offset outside this record.
  EXPECT_EQ(exec_block(shr_asm("F:C,10,0,200")).reports, report("Illegal field name"));
  FakeDb::positioned = false;
  Result r = exec_block(shr_asm("= 'OAK' F:C,10,0,1"));
  EXPECT_EQ(r.value, "FAIL");
  EXPECT_EQ(r.reports, report("No current record in data base") + type_error("=", {"Character", "Unknown"}));
  FakeDb::open = 0;
  r = exec_block(shr_asm("F:N,3,0,11"));
  EXPECT_EQ(r.reports, report("String values need quotes or No data base open"));
  SHR_set_db_access(nullptr);
  EXPECT_EQ(exec_block(shr_asm("F:L,1,0,14")).reports, report("String values need quotes or No data base open"));
}

}  // namespace
