// The extended input's entry field without a window: keys typed into
// entries made from content strings, what the field shows, when it
// completes, the completion check's reasons, validation, and dates.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cctype>
#include <ctime>
#include <string>

#include "core/globals.h"
#include "icons/entryfield.h"
#include "icons/inputx.h"
#include "lib/i18n.h"
#include "tests/core/flowkit.h"

using namespace flowkit;

namespace {

// The entry under test is the global inx, and its variables are global too, so the tests share
// state and depend on the clean-up after each one.
struct Entry : ::testing::Test {
  // Runs once before the first test of the suite. Many tests search reports for message texts, so
  // the messages have to be loaded by then.
  static void SetUpTestSuite() {
    std::string uid = testkit::env("RUNSHOW_RUNTIME_DIR") + "/uid";
    GetI18NFiles(nullptr, 0, uid.c_str());
    load_messages();
  }
  void TearDown() override {
    // Without both resets a later test would see the earlier entry or its variables. A month
    // renamed through @_MONTH, for instance, would make "feb" an invalid month.
    inputx_reset();
    clear_variables();
  }
};

// The entry of a content string, as the icon sets it up (no window).
void entry(const std::string &content) {
  // The parsed content belongs to this function. It is needed only until inputx_extract has filled
  // inx, and is freed right after that.
  CVcdata *c = CVnew_cdata();
  CVset_cdata_str(c, content.c_str());
  ASSERT_EQ(CVparse_content_str(c), 1) << content;
  // The first field of the content, such as TEXT, NUMERIC or DATE, decides how the remaining
  // fields are read.
  int kind = CVtoken_to_index(CVcstr(c, 0), szRBInputTypes);
  // A null display is how the entry is told that there is no window to draw in.
  inx.display = nullptr;
  inputx_extract(c, kind, 1280, 1024);
  CVfree_cdata(c);
  // The caret goes behind whatever the entry already holds, so typing appends and does not
  // overwrite.
  inx.caret_index = inx.count;
  format_entry(false);
}

// A key the way CVget_event_vkey gives it for the character typed.
CvKey key_of(char c) {
  // A letter is known by its capital, with the shift key telling the cases apart: 'b' gives 'B'
  // without modifiers, 'B' gives 'B' with CVK_SHIFT. The casts keep negative char values out of
  // the ctype functions.
  if (std::isalpha(static_cast<unsigned char>(c)))
    return {static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(c))),
            std::isupper(static_cast<unsigned char>(c)) ? CVK_SHIFT : 0u};
  CvKey k;
  // Digits, signs and blanks are looked up by name, the name being the character itself.
  CVget_str_vkey(std::string(1, c).c_str(), &k);
  return k;
}

// Types the characters; the last key's result.
int type(const std::string &text) {
  // Results of handle_key in these tests: 1 means the entry is still open, also after a refused
  // key, and 2 means it is complete. Earlier results are dropped, so a test that cares about them
  // types in parts.
  int r = 0;
  for (char c : text) {
    CvKey k = key_of(c);
    r = handle_key(k.code, k.mods);
  }
  return r;
}

int press(const char *name) {
  CvKey k;
  CVget_str_vkey(name, &k);
  return handle_key(k.code, k.mods);
}

std::string shown(bool masked = false) {
  // The text is laid out again on each call, because masked and plain display share the one buffer
  // inx.shown.
  format_entry(masked);
  return inx.shown;
}

// Ten places with two decimals, laid out by the mask. The X after RETURN means that a terminating
// key is required, while O there lets a full field complete by itself.
const char *const AMOUNT = "NUMERIC;REAL;10;2;O;ON;#;@SHOWN;V;RETURN;X;600,100;ZZZ,ZZ9.99;;X";
// Month names, a four-digit year and a comma, which together give the template "MMM DD,CCYY".
const char *const BIRTHDAY = "DATE;MDY;MMM;CCYY;,;ON;#;@SHOWN;V;RETURN;X;O;100,100;;X";
// In the mask A takes a letter and 9 a digit, and the backslash makes the hyphen a fixed
// character. Four typed characters thus fill five places: "b123" shows as "b1-23".
const char *const CODE = "TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;A9\\-99;;X";

TEST_F(Entry, NumbersAlignOnTheDecimalPoint) {
  entry(AMOUNT);
  EXPECT_EQ(type("1234.50"), 1);
  // The mask supplies the comma and the leading blanks that make up the ten places.
  EXPECT_EQ(shown(), "  1,234.50");
  EXPECT_EQ(press("RETURN"), 2);
  EXPECT_EQ(entry_text(), "1,234.50");
  // Two forms of one value: entry_text drops the padding but keeps the comma, and entry_number
  // drops the comma too.
  EXPECT_EQ(entry_number(entry_text()), "1234.50");

  // The last position left blank is a missing character.
  entry(AMOUNT);
  // Five digits leave the mask's last 9 without one. The report shows the entry with a question
  // mark at that place.
  type("1234.5");
  std::string out = reports([] { EXPECT_EQ(press("RETURN"), 1); });
  EXPECT_NE(out.find("Invalid Entry Format"), std::string::npos) << out;
  EXPECT_NE(out.find("Missing Req'd Character \"  1,234.5?\""), std::string::npos) << out;
  // The refused RETURN left the text and the caret alone, so one more digit completes the entry.
  type("0");
  EXPECT_EQ(press("RETURN"), 2);
}

TEST_F(Entry, NumberLayouts) {
  struct Case {
    // shows is the padded text while typing, and value is what RETURN makes of it. A null value
    // means that only the display is checked.
    const char *content, *typed, *shows, *value;
  } cases[] = {
      {AMOUNT, "12,5", "     12.5 ", nullptr},     // the separator key gives the decimal point
      {AMOUNT, "0001.00", "  0,001.00", "1.00"},   // leading zeros and their separator go
      {AMOUNT, "10000.00", " 10,000.00", "10,000.00"},
      {AMOUNT, "-5.25", "     -5.25", "-5.25"},
      {AMOUNT, ".75", "       .75", "0.75"},         // a zero before the point
      {"NUMERIC;REAL;6;2;O;ON;#;;V;RETURN;X;600,100;ZZ9.ZZ;;X", "12.", " 12.  ", "12.0 "},
      {"NUMERIC;REAL;6;2;O;ON;#;;V;RETURN;X;600,100;ZZ9.ZZ;;X", "12", " 12.  ", "12.0 "},
      {"NUMERIC;INTEGER;5;0;O;ON;#;;V;RETURN;X;600,100;Z,ZZ9;;X", "7", "    7", "7"},
      {"NUMERIC;REAL;10;2;O;ON;#;;V;RETURN;X;600,100;;;X", "-12.5", "-12.5", "-12.5"},   // no mask
  };
  for (const Case &c : cases) {
    entry(c.content);
    type(c.typed);
    EXPECT_EQ(shown(), c.shows) << c.typed;
    // "12,5" shows as 12.5 with its second decimal missing, so there is no completed value to
    // compare.
    if (!c.value) continue;
    int r = 0;
    std::string out = reports([&] { r = press("RETURN"); });
    EXPECT_EQ(r, 2) << c.typed << out;
    // Completing changes more than the padding: "0001.00" is stored as "1.00" and ".75" as "0.75".
    // Under ZZ9.ZZ a bare "12" gets one zero and keeps its last place blank.
    EXPECT_EQ(entry_text(), c.value) << c.typed;
  }
}

TEST_F(Entry, RefusedCharactersRingTheBell) {
  struct Case {
    const char *content, *typed, *kept;
    int bells;
  } cases[] = {
      {AMOUNT, "1.2.", "1.2", 1},             // a second decimal point
      {AMOUNT, "5-", "5", 1},                 // a sign only before everything
      {AMOUNT, "x", "", 1},
      {CODE, "1", "", 1},                     // a letter goes first
      {CODE, "bb", "b", 1},
      {CODE, "b1234", "b123", 1},            // the field is full
      {"TEXT;LG;V;1;O;O;ON;#;RETURN;X;10,20;;;X", "xt", "T", 1},
      {"TEXT;ST;V;3;O;O;ON;#;RETURN;X;10,20;;;X", "abcd", "abc", 1},
      {"TEXT;ST;V;3;O;O;ON;#;RETURN;X;10,20;SS9;;X", "a1", "a", 1},
  };
  for (const Case &c : cases) {
    entry(c.content);
    // The bell counter is global and only adds up, so each row starts it from zero.
    inputx_bells = 0;
    type(c.typed);
    // raw holds only the accepted characters, without mask characters or padding. In "b1234" the
    // fifth key finds all four places taken, so "b123" stays and one bell rings.
    EXPECT_EQ(std::string(inx.raw, static_cast<std::size_t>(inx.count)), c.kept) << c.content << " " << c.typed;
    EXPECT_EQ(inputx_bells, c.bells) << c.content << " " << c.typed;
  }
}

TEST_F(Entry, TextMasksCaseAndEcho) {
  entry(CODE);
  type("b12");
  // The hyphen appears as soon as the text reaches it, and the open place after the 2 is a blank
  // that the report turns into a question mark.
  EXPECT_EQ(shown(), "b1-2 ");
  std::string out = reports([] { EXPECT_EQ(press("RETURN"), 1); });
  EXPECT_NE(out.find("Missing Req'd Character \"b1-2?\""), std::string::npos) << out;
  type("3");
  EXPECT_EQ(press("RETURN"), 2);
  EXPECT_EQ(entry_text(), "b1-23");

  entry("TEXT;UC;V;4;O;O;MASK;*;RETURN;X;10,20;;;X");
  type("ab");
  // The asterisks are for display only: entry_text still returns the real characters, already in
  // upper case.
  EXPECT_EQ(shown(true), "**");
  EXPECT_EQ(shown(false), "AB");
  EXPECT_EQ(entry_text(), "AB");

  entry("TEXT;LC;V;4;O;O;ON;#;RETURN;X;10,20;;;X");
  type("AbC");
  EXPECT_EQ(shown(), "abc");
}

TEST_F(Entry, WhenAnEntryCompletes) {
  // One character without a terminating key: the first accepted key.
  entry("TEXT;YN;V;1;O;O;ON;#;RETURN;O;10,20;;;X");
  // The key is refused, so the field does not complete although its only place was tried.
  EXPECT_EQ(type("x"), 1);
  EXPECT_EQ(type("y"), 2);
  EXPECT_EQ(entry_text(), "Y");
  // Without a terminating key the accepted character is itself recorded as the key that ended the
  // entry.
  EXPECT_EQ(inx.ending.code, static_cast<std::uint32_t>('Y'));
  // Any key, by its name, in a plain one-character field.
  entry("TEXT;ST;V;1;O;O;ON;#;RETURN;O;10,20;;;X");
  // A key that types no character gives its name as the text, here two characters in a field of
  // one.
  EXPECT_EQ(press("F1"), 2);
  EXPECT_EQ(entry_text(), "F1");
  // Filled without a terminating key.
  entry("TEXT;ST;V;3;O;O;ON;#;RETURN;O;10,20;;;X");
  EXPECT_EQ(type("ab"), 1);
  EXPECT_EQ(type("c"), 2);
  entry("NUMERIC;INTEGER;3;0;O;ON;#;;V;RETURN;O;600,100;999;;X");
  EXPECT_EQ(type("12"), 1);
  EXPECT_EQ(type("3"), 2);
  // A terminating key, and an empty entry only when allowed.
  entry("TEXT;ST;V;5;O;O;ON;#;RETURN,TAB;X;10,20;;;X");
  inputx_bells = 0;
  // An empty entry stays open and rings the bell, because the field before ON is O. The last entry
  // of this test has X there and accepts it.
  EXPECT_EQ(press("RETURN"), 1);
  EXPECT_EQ(inputx_bells, 1);
  EXPECT_EQ(type("ab"), 1);
  EXPECT_EQ(press("TAB"), 2);
  EXPECT_EQ(inx.ending.code, static_cast<std::uint32_t>(XK_Tab));
  entry("TEXT;ST;V;5;O;X;ON;#;RETURN;X;10,20;;;X");
  EXPECT_EQ(press("RETURN"), 2);
}

TEST_F(Entry, EditingKeys) {
  entry("TEXT;ST;V;8;O;O;ON;#;RETURN;X;10,20;;;X");
  type("abc");
  // The caret moves from 3 to 1, so the backspace takes the "a" before it and leaves the caret at
  // 0.
  press("LEFT");
  press("LEFT");
  press("BS");
  EXPECT_EQ(shown(), "bc");
  EXPECT_EQ(inx.caret_index, 0);
  inputx_bells = 0;
  press("BS");   // nothing before the caret
  press("LEFT");
  EXPECT_EQ(inputx_bells, 2);
  // Removes the "b" under the caret, which itself stays at 0.
  press("DEL");
  EXPECT_EQ(shown(), "c");
  press("END");
  press("DEL");   // nothing under the caret
  EXPECT_EQ(inputx_bells, 3);
  press("HOME");
  // After HOME the caret is on "c", so "x" replaces it and leaves the caret behind the last
  // character, where RIGHT can only ring the bell.
  type("x");      // typing overwrites
  EXPECT_EQ(shown(), "x");
  press("RIGHT");
  EXPECT_EQ(inputx_bells, 4);
}

TEST_F(Entry, Dates) {
  struct Case {
    const char *content, *typed, *shows;
    // The leap years follow the full Gregorian rule: 2000 and 2400 divide by 400 and have a 29
    // February, 1900 does not and is refused.
    const char *reason;   // null: accepted
    // Two-digit years take the century of the current date, so "99" is stored as 2099. These rows
    // expect a clock in the 2000s.
    const char *stored;
  } cases[] = {
      {BIRTHDAY, "feb292000", "FEB 29,2000", nullptr, "20000229"},
      {BIRTHDAY, "feb291900", "FEB 29,1900", "Invalid Day", nullptr},
      {BIRTHDAY, "feb292400", "FEB 29,2400", nullptr, "24000229"},
      {BIRTHDAY, "apr312001", "APR 31,2001", "Invalid Day", nullptr},
      {BIRTHDAY, "jan002001", "JAN 00,2001", "Invalid Day", nullptr},
      {BIRTHDAY, "xyz012001", "XYZ 01,2001", "Invalid Month", nullptr},
      {BIRTHDAY, "jan010000", "JAN 01,0000", "Invalid Year", nullptr},
      {BIRTHDAY, "jan01200", "JAN 01,200 ", "Missing Req'd Character \"JAN 01,200?\"", nullptr},
      {"DATE;MDY;MM;YY;/;ON;#;;V;RETURN;X;O;100,100;;X", "050607", "05/06/07", nullptr, "20070506"},
      {"DATE;MDY;MM;YY;/;ON;#;;V;RETURN;X;O;100,100;;X", "130607", "13/06/07", "Invalid Month", nullptr},
      // Two-digit years check as 1900s: 29 February of "00" is refused.
      {"DATE;MDY;MM;YY;/;ON;#;;V;RETURN;X;O;100,100;;X", "022900", "02/29/00", "Invalid Day", nullptr},
      {"DATE;DMY;MM;CCYY;.;ON;#;;V;RETURN;X;O;100,100;;X", "31121999", "31.12.1999", nullptr, "19991231"},
      {"DATE;YMD;MM;YY;S;ON;#;;V;RETURN;X;O;100,100;;X", "990102", "99 01 02", nullptr, "20990102"},
  };
  for (const Case &c : cases) {
    entry(c.content);
    type(c.typed);
    // Even an invalid date is shown as typed, since validation waits for RETURN.
    EXPECT_EQ(shown(), c.shows) << c.typed;
    int r = 0;
    std::string out = reports([&] { r = press("RETURN"); });
    if (c.reason) {
      EXPECT_EQ(r, 1) << c.typed;
      EXPECT_NE(out.find(std::string("Invalid Entry Format")), std::string::npos) << c.typed << out;
      EXPECT_NE(out.find(c.reason), std::string::npos) << c.typed << out;
      // A refused date has no stored form to compare.
      continue;
    }
    EXPECT_EQ(r, 2) << c.typed << out;
    char date[16];
    // Turns the shown form into eight digits, year, month and day, whatever the order on the
    // screen: "31.12.1999" gives "19991231".
    db_date(entry_text().c_str(), date);
    EXPECT_STREQ(date, c.stored) << c.typed;
  }
}

TEST_F(Entry, DateTemplatesAndStoredForm) {
  struct Case {
    // The separator is an index: 0 slash, 1 full stop, 2 hyphen, 3 comma, 4 blank. With a month
    // name and a four-digit year the comma stands only before the year, and a blank follows the
    // month.
    int order, month, year, separator;
    const char *want;
  } cases[] = {
      {DATE_MDY, MONTH_NUMBER, YEAR_YY, 0, "MM/DD/YY"},
      {DATE_DMY, MONTH_NUMBER, YEAR_CCYY, 1, "DD.MM.CCYY"},
      {DATE_MDY, MONTH_NAME, YEAR_CCYY, 3, "MMM DD,CCYY"},
      {DATE_MDY, MONTH_NAME, YEAR_YY, 3, "MMM,DD,YY"},
      {DATE_YMD, MONTH_NUMBER, YEAR_YY, 4, "YY MM DD"},
      {DATE_YMD, MONTH_NAME, YEAR_CCYY, 2, "CCYY-MMM-DD"},
  };
  for (const Case &c : cases) {
    char t[CV_MASK_TEXT_MAX + 1];
    inputx_date_template(c.order, c.month, c.year, c.separator, t);
    EXPECT_STREQ(t, c.want);
  }

  // One-digit parts and the century of a two-digit year.
  entry("DATE;MDY;MM;YY;/;ON;#;;V;RETURN;X;O;100,100;;X");
  char date[16];
  // A blank in front of a digit counts as a zero, so " 5" becomes "05".
  db_date(" 5/ 6/07", date);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_STREQ(date, local.tm_year + 1900 >= 2000 ? "20070506" : "19070506");
  // Month names in use come from @_MONTH, upper-cased in the variable too.
  set("@_MONTH[2]", "fev");
  entry(BIRTHDAY);
  EXPECT_EQ(get("@_MONTH[2]"), "FEV");
  type("fev292000");
  EXPECT_EQ(press("RETURN"), 2);
  db_date("FEV 29,2000", date);
  EXPECT_STREQ(date, "20000229");
  db_date("FEB 29,2000", date);
  // An unknown name gives month 13, one past the last, and not an error.
  EXPECT_STREQ(date, "20001329");   // no month of that name
}

TEST_F(Entry, ValidationNeverTakesTypedTextAsExpression) {
  // "@@" stands for the typed text. The field keeps "yes" in lower case, so the check passes only
  // because of UPPER.
  entry("TEXT;ST;V;20;O;O;ON;#;RETURN;X;10,20;;(UPPER(@@) = \"YES\");X");
  type("yes");
  EXPECT_EQ(press("RETURN"), 2);
  entry("TEXT;ST;V;20;O;O;ON;#;RETURN;X;10,20;;(UPPER(@@) = \"YES\");X");
  type("no");
  std::string out = reports([] { EXPECT_EQ(press("RETURN"), 1); });
  EXPECT_NE(out.find("Invalid Entry Value"), std::string::npos) << out;
  // Typed quotes would turn the comparison into a tautology if the entry
  // were pasted into the expression text.
  entry("TEXT;ST;V;30;O;O;ON;#;RETURN;X;10,20;;@@ = \"YES\";X");
  type("x\" .OR. \"a\" = \"a");
  reports([] { EXPECT_EQ(press("RETURN"), 1); });
  entry("TEXT;ST;V;30;O;O;ON;#;RETURN;X;10,20;;LEN(@@) = 3;X");
  // The text holds both kinds of quote and still counts as three characters, so it reaches the
  // expression as a value and not as source text.
  type("'\"'");
  EXPECT_EQ(press("RETURN"), 2);
  // Numbers and dates.
  entry("NUMERIC;REAL;10;2;O;ON;#;;V;RETURN;X;600,100;ZZZ,ZZ9.99;@@ > 100;X");
  // The comparison is numeric. Compared as text, "50.00" would be greater than "100" and would
  // pass.
  type("50.00");
  reports([] { EXPECT_EQ(press("RETURN"), 1); });
  entry("NUMERIC;REAL;10;2;O;ON;#;;V;RETURN;X;600,100;ZZZ,ZZ9.99;@@ > 100;X");
  type("1500.00");
  EXPECT_EQ(press("RETURN"), 2);
  entry("DATE;MDY;MMM;CCYY;,;ON;#;;V;RETURN;X;O;100,100;@@ >= \"20000101\";X");
  // "@@" is the stored form here, "19990101", which is below the limit. The shown form "JAN
  // 01,1999" would sort after it.
  type("jan011999");
  reports([] { EXPECT_EQ(press("RETURN"), 1); });
  // An expression without "@@" never blocks.
  entry("TEXT;ST;V;5;O;O;ON;#;RETURN;X;10,20;;1 = 2;X");
  type("a");
  EXPECT_EQ(press("RETURN"), 2);
}

TEST_F(Entry, TerminatingKeyTableHoldsTwentyFive) {
  std::string keys;
  // Builds "A,B,...,Z", 26 names for a table of 25. The cast is needed because 'A' + i - 1 is an
  // int.
  for (int i = 1; i <= 26; ++i) keys += std::string(i > 1 ? "," : "") + static_cast<char>('A' + i - 1);
  std::string out = reports([&] { entry("TEXT;ST;V;5;O;O;ON;#;" + keys + ";X;10,20;;;X"); });
  EXPECT_NE(out.find("Table full: term_key table"), std::string::npos) << out;
  EXPECT_EQ(inx.term_count, INX_TERM_KEYS);
  // The last slot holds the 25th key, so the surplus "Z" was dropped and did not overwrite an
  // earlier one.
  EXPECT_EQ(inx.term[24].code, static_cast<std::uint32_t>('Y'));
}

TEST_F(Entry, PrefillKeepsOnlyTypedCharacters) {
  entry(CODE);
  inputx_prefill("  b1-23");
  // The leading blanks and the mask's hyphen are left out of raw, and the display puts the hyphen
  // back from the mask.
  EXPECT_EQ(std::string(inx.raw), "b123");
  EXPECT_EQ(shown(), "b1-23");
  EXPECT_EQ(inx.caret_index, 4);
  entry(AMOUNT);
  inputx_prefill("1,234.50");
  // The comma comes from the mask and is dropped, but the decimal point is a typed character and
  // stays.
  EXPECT_EQ(std::string(inx.raw), "1234.50");
  EXPECT_EQ(shown(), "  1,234.50");
  entry("TEXT;ST;V;3;O;O;ON;#;RETURN;X;10,20;;;X");
  inputx_prefill("abcdef");
  // A prefill longer than the field is cut to its three characters.
  EXPECT_EQ(std::string(inx.raw), "abc");
}

}  // namespace
