// Content strings of the input icons as tables: splitting, the field rules
// of each kind, input masks, key names both ways, the number characters
// and the validation expressions (with the entry put in as a value).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "icons/incontent.h"
#include "lib/i18n.h"
#include "tests/core/flowkit.h"

using namespace flowkit;

namespace {

// The suite set-up runs once, before the first test; the screen size is set again for each test
// and the variables are emptied after each. A test may therefore set variables such as "@_DECIMAL"
// or "@V" without the next one seeing them.
struct Content : ::testing::Test {
  static void SetUpTestSuite() {
    std::string uid = testkit::env("RUNSHOW_RUNTIME_DIR") + "/uid";
    GetI18NFiles(nullptr, 0, uid.c_str());
    load_messages();
  }
  void SetUp() override {
    // The coordinate rows of FieldRules are read against this size: 2000 and 5000 lie beyond a
    // width of 1280 and are refused, while 600,100 lies inside and passes.
    hardware.width = 1280;
    hardware.height = 1024;
  }
  void TearDown() override { clear_variables(); }
};

// A split content string, freed with the test.
struct Split {
  // Made by the member initializer, so the table exists before the constructor body fills it.
  // Split owns it, and an implicit copy would share the pointer and free it twice, so keep a Split
  // as a local and hand out c only while it lives.
  CVcdata *c = CVnew_cdata();
  int ok = 0;
  explicit Split(const std::string &text) {
    CVset_cdata_str(c, text.c_str());
    ok = CVparse_content_str(c);
  }
  ~Split() { CVfree_cdata(c); }
  // Returns a copy, so the text outlives the table. An index past the last field gives an empty
  // string, so an absent field looks like an empty one; compare with c->count to tell them apart.
  std::string operator[](int i) const { return CVcstr(c, i); }
};

// Plain cutting at each ";" with no trimming and nothing dropped, unlike the parser under test:
// "a;;b" gives "a", "" and "b". Empty fields must stay, because FieldRules uses the position in
// this vector as the field number. An empty string gives one empty field.
std::vector<std::string> fields(const std::string &content) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    std::size_t cut = content.find(';', at);
    out.push_back(content.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
    if (cut == std::string::npos) return out;
    at = cut + 1;
  }
}
// The inverse of fields(): the separator goes before each field but the first, so joining an
// unchanged list gives back the same content string.
std::string join(const std::vector<std::string> &f) {
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i) out += (i ? ";" : "") + f[i];
  return out;
}

TEST_F(Content, SplittingContentStrings) {
  const std::string text14 = "text;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X";
  {
    Split s(text14);
    EXPECT_EQ(s.ok, 1);   // the kind word in any case
    // The empty field between the two ";" after the mask counts: the mask is field 11, the empty
    // one 12 and the closing "X" 13, which makes 14.
    EXPECT_EQ(s.c->count, 14);
    EXPECT_EQ(s[0], "text");
    EXPECT_EQ(s[11], "A9\\-99");
    EXPECT_EQ(s[12], "");
    EXPECT_EQ(s[14], "");   // absent
  }
  {
    // Blanks before a field are skipped, trailing blanks cut; a ";" at the
    // very end adds no field.
    Split s("MOUSE;  MUP  ;ALL;ARROW;O;Full Size;");
    EXPECT_EQ(s.ok, 1);
    EXPECT_EQ(s.c->count, 6);
    EXPECT_EQ(s[1], "MUP");
  }
  {
    std::string out;
    int ok = 1;
    out = reports([&] {
      // The Split is made inside the callback so that its message is caught, and it is freed when
      // the callback ends, so the result has to be carried out in ok. That starts at 1, the
      // opposite of what is expected.
      Split s("TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;X");   // 13 fields
      ok = s.ok;
    });
    EXPECT_EQ(ok, 0);
    EXPECT_NE(out.find("Invalid Arg: parse_content_str"), std::string::npos) << out;
  }
  {
    Split s("SOUND;a;b");   // an unknown kind is the caller's to report
    EXPECT_EQ(s.ok, 1);
  }
  {
    // This refusal is written to stderr and not through the reports, so the capture has to start
    // before the Split is built. The comparison below is exact: any further output on stderr fails
    // the test.
    testing::internal::CaptureStderr();
    Split s(join(std::vector<std::string>(21, "TEXT")));
    EXPECT_EQ(s.ok, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "UNEXPECTED: parse_content_str: MAX_TOKEN\n");
  }
  {
    set("@WHO", "world");
    Split s("SOUND;@WHO;a@@b");
    // The copy has its own storage and its own CVfree_cdata; the destructor of s frees only the
    // original.
    CVcdata *copy = CVdup_cdata(s.c);
    // "@@" is replaced before the references are expanded, so no "@@" is left in the copy when
    // CVexpand_cdata looks for variables. The replacement is two quote characters, which turns
    // a@@b into a""b.
    CVreplace_atat(copy, "\"\"");
    CVexpand_cdata(copy);
    EXPECT_STREQ(CVcstr(copy, 1), "world");
    EXPECT_STREQ(CVcstr(copy, 2), "a\"\"b");
    EXPECT_EQ(s[1], "@WHO");   // the original stays as it was
    CVfree_cdata(copy);
  }
}

TEST_F(Content, KeywordTables) {
  EXPECT_EQ(CVtoken_to_index("numeric", szRBInputTypes), INX_NUMERIC);
  // Only the whole keyword counts: "NUMBER" shares its first letters with "NUMERIC" and still
  // gives -1, as does a null token.
  EXPECT_EQ(CVtoken_to_index("NUMBER", szRBInputTypes), -1);
  EXPECT_EQ(CVtoken_to_index(nullptr, szRBInputTypes), -1);
  EXPECT_EQ(CVtoken_to_index("s", szRBSeparators), 4);
  EXPECT_EQ(CVselection_to_index("yn", txt_fmt_list, 0), TXT_YESNO);
  // The last argument changes which texts are found: this label is found with 1, and on the next
  // line gives -1 with 0.
  EXPECT_EQ(CVselection_to_index("grey block", caret_list, 1), CARET_GREY);
  EXPECT_EQ(CVselection_to_index("Grey Block", caret_list, 0), -1);
  EXPECT_EQ(CVselection_to_index("XHAIR", cursor_list, 0), 6);
}

// Each kind's good content, and the field a change makes fail.
TEST_F(Content, FieldRules) {
  set("@V", "anything");
  // One row puts value into one field of a good content string and names the field the check must
  // then report. That need not be the changed one: length 6 in field 3 is reported as field 11,
  // because the mask A9\-99 fills only 5 positions. Rows for field 0 put the same kind word back
  // and so prove the good string itself valid.
  struct Case {
    const char *good;
    int field;
    const char *value;
    int want;   // 0: still valid
  } cases[] = {
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 0, "TEXT", 0},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 1, "QQ", 1},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 2, "Z", 2},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;;;X", 3, "0", 3},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;;;X", 3, "257", 3},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 3, "6", 11},   // the mask has 5 positions
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 4, "junk", 0},  // never checked
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 5, "Y", 5},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 6, "MAYBE", 6},
      {"TEXT;ST;V;5;O;O;MASK;#;RETURN;X;10,20;A9\\-99;;X", 7, "", 7},
      {"TEXT;ST;V;5;O;O;MASK;#;RETURN;X;10,20;A9\\-99;;X", 7, "\x01", 7},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 7, "", 0},     // only MASK needs one
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 8, "RETURN,NOKEY", 8},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 8, "RETURN, TAB,CONTROL-SHIFT-A", 0},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 10, "10", 10},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 10, "10,20,30,40", 10},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 10, "5000,5", 10},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 10, "Upper Left", 0},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 11, "A9-9", 11},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 12, "(\"\" = 'Y')", 0},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 12, "1 + 2", 12},   // not logical
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 13, "Q", 13},
      {"TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X", 1, "@V", 0},        // references pass
      {"MOUSE;DOUBLE;LEFT;HAND;X;10,10,100,50", 0, "MOUSE", 0},
      {"MOUSE;DOUBLE;LEFT;HAND;X;10,10,100,50", 1, "UP", 1},
      {"MOUSE;DOUBLE;LEFT;HAND;X;10,10,100,50", 2, "BOTH", 2},
      {"MOUSE;DOUBLE;LEFT;HAND;X;10,10,100,50", 3, "POINTER", 3},
      {"MOUSE;DOUBLE;LEFT;HAND;X;10,10,100,50", 5, "10,10", 5},
      {"MOUSE;DOUBLE;LEFT;HAND;X;10,10,100,50", 5, "0,0,2000,10", 5},
      {"MOUSE;DOUBLE;LEFT;HAND;X;10,10,100,50", 5, "Full Size", 0},
      {"NUMERIC;REAL;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;ZZZ,ZZ9.99;;X", 0, "NUMERIC", 0},
      {"NUMERIC;REAL;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;;;X", 2, "24", 2},
      {"NUMERIC;REAL;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;;;X", 2, "23", 0},
      {"NUMERIC;REAL;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;;;X", 3, "11", 3},
      {"NUMERIC;INTEGER;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;;;X", 3, "2", 3},
      {"NUMERIC;INTEGER;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;;;X", 2, "12", 2},
      {"NUMERIC;INTEGER;10;0;O;ON;#;@SHOWN;V;RETURN;X;600,100;;;X", 12, "ZZ,ZZZ,ZZ9", 0},
      {"NUMERIC;INTEGER;10;0;O;ON;#;@SHOWN;V;RETURN;X;600,100;;;X", 12, "ZZZZZZZ9.9", 12},
      {"NUMERIC;REAL;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;ZZZ,ZZ9.99;;X", 12, "ZZZZ,ZZ9.9", 12},
      {"NUMERIC;REAL;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;ZZZ,ZZ9.99;;X", 12, "ZZZZZZZZZ9", 12},
      {"NUMERIC;REAL;9;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;ZZZ,ZZ9.99;;X", 12, "ZZZ,ZZ9.99", 12},
      {"NUMERIC;REAL;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;ZZZ,ZZ9.99;;X", 13, "00 > 5", 0},
      {"DATE;MDY;MMM;CCYY;,;ON;#;@SHOWN;V;RETURN;X;O;100,100;;X", 0, "DATE", 0},
      {"DATE;MDY;MMM;CCYY;,;ON;#;@SHOWN;V;RETURN;X;O;100,100;;X", 1, "DDD", 1},
      {"DATE;MDY;MMM;CCYY;,;ON;#;@SHOWN;V;RETURN;X;O;100,100;;X", 3, "YYYY", 3},
      {"DATE;MDY;MMM;CCYY;,;ON;#;@SHOWN;V;RETURN;X;O;100,100;;X", 4, "|", 4},
      {"DATE;MDY;MMM;CCYY;,;ON;#;@SHOWN;V;RETURN;X;O;100,100;;X", 11, "", 11},
  };
  for (const Case &c : cases) {
    std::vector<std::string> f = fields(c.good);
    f[static_cast<std::size_t>(c.field)] = c.value;
    std::string content = join(f);
    Split s(content);
    // A failed split has to end the test here, since the kind and the verdict below would be read
    // from an unusable table.
    ASSERT_EQ(s.ok, 1) << content;
    int kind = CVtoken_to_index(s[0].c_str(), szRBInputTypes);
    int got = -1;
    // The messages of refused fields are caught and dropped; only the returned field number is
    // compared.
    reports([&] { got = CVvalid_dlg_data(kind, nullptr, s.c); });
    EXPECT_EQ(got, c.want) << content;
  }
}

// The classes of a compiled mask, one letter a position.
std::string classes(const CvMask &m) {
  // Indexed by the class number, so the order of the letters must follow the numbering of the mask
  // classes. "A9L99" stands for classes 1, 2, 7, 2, 2. A new class needs a letter here, or the
  // lookup runs past the end.
  static const char letters[] = "?A9XSZBL.,CYMND";
  std::string out;
  for (int p = 0; p < m.capacity; ++p) out.push_back(letters[m.cls[p]]);
  return out;
}

TEST_F(Content, InputMasks) {
  struct Case {
    const char *mask;
    int kind;
    const char *want;      // classes, or null when refused
    const char *report;    // text of the refusal
    // Expected date_parts: 15 for a date with CC, YY, month and day, 7 for the same without the
    // century, and 0 for a mask without a date.
    int parts;
  } cases[] = {
      {"A9\\-99", INX_TEXT, "A9L99", nullptr, 0},
      {"\\A9", INX_TEXT, "L9", nullptr, 0},
      {"xsZb", INX_TEXT, "XSZB", nullptr, 0},
      {"M-D", INX_TEXT, "LLL", nullptr, 0},   // single date letters are literals
      {"9,999.99", INX_NUMERIC, "9,999.99", nullptr, 0},
      {"ZZZ,ZZ9.99", INX_NUMERIC, "ZZZ,ZZ9.99", nullptr, 0},
      {"99.9Z", INX_NUMERIC, "99.9Z", nullptr, 0},   // Z after 9 in the fraction
      {",999", INX_NUMERIC, nullptr, "input mask: ,999", 0},
      {"999.", INX_NUMERIC, nullptr, "input mask: .", 0},
      {"9.9.9", INX_NUMERIC, nullptr, "input mask: .9", 0},
      {"99,99", INX_NUMERIC, nullptr, "input mask: ,99", 0},
      {"9Z9.99", INX_NUMERIC, nullptr, "input mask: Z9.99", 0},
      {"ZZ99Z9", INX_NUMERIC, nullptr, "input mask: 9", 0},   // 9Z9 ending at the fifth character on
      {"9A", INX_NUMERIC, nullptr, "input mask: A", 0},
      {"DD/MM", INX_TEXT, nullptr, "date in the input mask is incomplete", 0},
      {"CCYY", INX_TEXT, nullptr, "date in the input mask is incomplete", 0},
      {"CCYY-MM-DD", INX_TEXT, "CCYYLMMLDD", nullptr, 15},
      {"MMM DD,CCYY", INX_DATE, "NNNLDDLCCYY", nullptr, 15},
      {"MM/DD/YY", INX_DATE, "MMLDDLYY", nullptr, 7},
      {"", INX_TEXT, "", nullptr, 0},
  };
  for (const Case &c : cases) {
    CvMask m{};
    // Doubles as a check: an accepted mask must leave it at 0, a refused one must set it to 248.
    int state = 0;
    int ok = -1;
    // The length passed is that of the mask's text, not its positions: A9\-99 has 6 characters but
    // compiles to 5, as the backslash takes no position.
    std::string out = reports([&] { ok = valid_mask(c.mask, &m, static_cast<int>(std::strlen(c.mask)), c.kind, &state); });
    if (c.want) {
      EXPECT_EQ(ok, 1) << c.mask << out;
      EXPECT_EQ(classes(m), c.want) << c.mask;
      EXPECT_EQ(m.date_parts, c.parts) << c.mask;
      EXPECT_EQ(state, 0) << c.mask;
    } else {
      EXPECT_EQ(ok, 0) << c.mask;
      EXPECT_EQ(m.capacity, 0) << c.mask;
      EXPECT_EQ(state, 248) << c.mask;
      // The report quotes the mask from where it went wrong: "99,99" is refused at ",99" and
      // "9Z9.99" at "Z9.99".
      EXPECT_NE(out.find(c.report), std::string::npos) << c.mask << ": " << out;
    }
  }
  // The decimal position and literal characters.
  CvMask m{};
  valid_mask("ZZ9.99", &m, 6, INX_NUMERIC);
  // Positions count from 0: Z, Z and 9 take 0 to 2, so the point is at 3. In the next mask the
  // escaped "-" is at 2, after A and 9.
  EXPECT_EQ(m.decimal_pos, 3);
  valid_mask("A9\\-99", &m, 6, INX_TEXT);
  EXPECT_EQ(m.lit[2], '-');
}

TEST_F(Content, NumberCharactersAndSwappedMasks) {
  char decimal = 0, triad = 0;
  CVget_num_punc(&decimal, &triad);
  EXPECT_EQ(decimal, '.');
  EXPECT_EQ(triad, ',');
  set("@_DECIMAL", ",");
  set("@_TRIAD", ".");
  CVget_num_punc(&decimal, &triad);
  EXPECT_EQ(decimal, ',');
  EXPECT_EQ(triad, '.');
  CvMask m{};
  // The mask is written with the swapped characters, but the classes record the role of each
  // position: "9.999,99" compiles to the same classes as "9,999.99" does with the default
  // characters.
  ASSERT_EQ(valid_mask("9.999,99", &m, 8, INX_NUMERIC), 1);
  EXPECT_EQ(classes(m), "9,999.99");
  set("@_DECIMAL", "");   // an empty value is no setting
  CVget_num_punc(&decimal, &triad);
  EXPECT_EQ(decimal, '.');
}

TEST_F(Content, KeyNamesBothWays) {
  struct Case {
    const char *name;
    // mods is a sum: 1 for SHIFT, 4 for CONTROL, 8 for ALT, so all three give 13. A character such
    // as "!" or "~" carries the 1 without a prefix, while "a" and "A" both give code 'A' with 0.
    std::uint32_t code, mods;
    const char *back;   // the name the key gets back
  } cases[] = {
      {"CONTROL-SHIFT-A", 'A', 5, "CONTROL-A"},   // "SHIFT-" goes for a one-character key
      {"~", '~', 1, "~"},
      {"a", 'A', 0, "A"},
      {"A", 'A', 0, "A"},
      {"1", '1', 0, "1"},
      {"!", '!', 1, "!"},
      {"CONTROL-!", '!', 5, "CONTROL-!"},
      {"RETURN", 0xFF0D, 0, "RETURN"},
      {"Return", 0xFF0D, 0, "RETURN"},
      {"SHIFT-F1", 0xFFBE, 1, "SHIFT-F1"},
      {"ALT-x", 'X', 8, "ALT-X"},
      {"SHIFT-CONTROL-ALT-TAB", 0xFF09, 13, "CONTROL-SHIFT-ALT-TAB"},
      {"KP_-", 0xFFAD, 0, "KP_-"},
      {"help", 0xFF6A, 0, "HELP"},
      {"BACKSPACE", 0xFF08, 0, "BS"},
      {" ", ' ', 0, " "},
      {"shift-a", CVKEY_NONE, 0, ""},   // prefixes are upper case only
      {"F21", CVKEY_NONE, 0, ""},
      {"", CVKEY_NONE, 0, ""},
  };
  for (const Case &c : cases) {
    CvKey k{0, 0};
    EXPECT_EQ(CVget_str_vkey(c.name, &k), c.code) << c.name;
    EXPECT_EQ(k.code, c.code) << c.name;
    // An unknown name yields no key, so there are no modifiers to compare and no name to turn
    // back.
    if (c.code == CVKEY_NONE) continue;
    EXPECT_EQ(k.mods, c.mods) << c.name;
    char back[CV_KEY_TEXT];
    EXPECT_STREQ(CVget_vkey_str(&k, back), c.back) << c.name;
  }
  // Keys built by hand, not parsed: the lower case 'q' checks that the name is written in upper
  // case whatever the code holds.
  CvKey none{CVKEY_NONE, 0}, lower{'q', 4};
  char text[CV_KEY_TEXT];
  EXPECT_STREQ(CVget_vkey_str(&none, text), "");
  EXPECT_STREQ(CVget_vkey_str(&lower, text), "CONTROL-Q");
  // The key structure is optional; with null the code is still returned.
  EXPECT_EQ(CVget_str_vkey("TAB", nullptr), 0xFF09u);

  // Two corners, not a corner and a size, with the edges inside: x runs from 10 to 30, so 30 is in
  // and 31 is out. Read as a width, 30 would have let 31 in.
  const std::int16_t r[4] = {10, 20, 30, 40};
  EXPECT_TRUE(CVPtInRect(r, 10, 40));
  EXPECT_TRUE(CVPtInRect(r, 30, 20));
  EXPECT_FALSE(CVPtInRect(r, 31, 20));
}

TEST_F(Content, ValidationExpressions) {
  // 1 is true, 0 is false and -1 is an expression that works but gives no logical value. An
  // expression that cannot be parsed gives 0 as well, with a report, so the number alone does not
  // tell it from false.
  EXPECT_EQ(CVevaluate_validation("1 = 1"), 1);
  EXPECT_EQ(CVevaluate_validation("'a' $ 'abc' .AND. 2 > 3"), 0);
  EXPECT_EQ(CVevaluate_validation("1 + 1"), -1);
  EXPECT_EQ(CVevaluate_validation(""), 1);   // no expression
  std::string out = reports([] { EXPECT_EQ(CVevaluate_validation("(("), 0); });
  EXPECT_FALSE(out.empty());
  // The parse check has a scale of its own: 0 means the expression is good and -1 that it is not,
  // whereas 0 from CVevaluate_validation means false.
  EXPECT_EQ(CVparse_validation("LEN('abc') = 3"), 0);
  reports([] { EXPECT_EQ(CVparse_validation("1 +"), -1); });
}

// The entry goes into the expression as a value of its own: quotes, dots
// and references typed by the user are text, never expression.
TEST_F(Content, TheEntryIsAValueNotExpressionText) {
  set("@SECRET", "hidden");
  set("@MAX", "10");
  struct Case {
    const char *expression, *entry;
    // Whether the entry is put in as a number or as text. It decides comparisons: as a number 5 is
    // below the 10 in @MAX, while as text "5" would sort after "10".
    bool number;
    // Pasted between quotes, the first quote row would read 'x' .OR. 'a' = 'a' and hold; as a
    // value it is merely a text different from x, so 0. LEN(@@) = 7 counts the characters of
    // "@SECRET" itself; its value "hidden" has 6.
    int want;
  } cases[] = {
      {"@@ = 'abc'", "abc", false, 1},
      {"@@ = 'abc'", "abd", false, 0},
      // Each of these would rewrite the expression if pasted between quotes.
      {"@@ = 'x'", "x' .OR. 'a' = 'a", false, 0},
      {"@@ = \"x\"", "x\" .OR. \"a\" = \"a", false, 0},
      {"LEN(@@) = 3", "a\"'", false, 1},
      {"@@ $ 'a\"b'", "\"", false, 1},
      {"@@ = '@SECRET'", "@SECRET", false, 0},   // the author's text is expanded, the entry is not
      {"LEN(@@) = 7", "@SECRET", false, 1},
      {"UPPER(@@) = 'YES' .OR. @@ = 'y'", "y", false, 1},
      {"@@ > 100", "1234.50", true, 1},
      {"@@ < @MAX", "5", true, 1},
      {"@@ >= 1 .AND. @@ <= 9", "12", true, 0},
      {"@@ = 0", "-", true, 0},   // not a number
      {"'@@' = 'x'", "x", false, 0},   // inside the author's quotes "@@" is no entry
  };
  for (const Case &c : cases) {
    // A start value that no row expects, so a call that never set got could not pass.
    int got = -9;
    reports([&] { got = CVevaluate_with_entry(c.expression, c.entry, c.number); });
    EXPECT_EQ(got, c.want) << c.expression << " with " << c.entry;
  }
}

}  // namespace
