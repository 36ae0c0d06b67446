// The smart-text reader on files written by the test writer: page headers,
// block headers and their validation, text lines, format statements and
// variables. Fonts and colour rows are stand-ins (smtkit.h).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/smtwriter.h"
#include "tests/support/testkit.h"
#include "tests/text/smtkit.h"
#include "text/smarttext.h"
#include "text/smtread.h"

namespace {

using smtkit::BLACK_ROW;
using smtkit::WHITE_ROW;

// unique_ptr calls its deleter only for a non-null pointer, so fclose never gets a null stream
// here, even if opening gave none.
struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A block read from its header line and the file lines after it.
struct ReadBlock {
  // Zeroed before the read, so text() sees a null pointer and gives "" when the reader stores no
  // text.
  SmartTextBlock b{};
  int result;
  // The stream is closed when the constructor ends, while the block lives on until the destructor,
  // so nothing in the block may depend on the open file.
  ReadBlock(const std::string &header, const std::string &rest) {
    smtkit::install();
    File f(smtkit::open_bytes(rest));
    result = RUNSMT_ReadTxtBlkFromFile(f.get(), header.c_str(), &b);
  }
  // The object owns what the reader allocated and has no copy operations of its own. A copy would
  // free the same block twice, so pass it by reference.
  ~ReadBlock() { RUNSMT_FreeTxtBlk(&b); }
  std::string text() const { return b.text ? std::string(b.text, static_cast<std::size_t>(b.length)) : ""; }
};

// Anything in `lines` must end with an LF. Without it the end marker would be glued to the last
// line and read as text, because it counts only at a line start. The result is built directly in
// the caller's variable, so no copy is made.
ReadBlock text_block(const std::string &lines) {
  return ReadBlock(smtw::header(smtw::Block{}), lines + "*TextBlockEnd\n");
}

TEST(SmtPageHeader, MarkerAndNameIgnoreCaseAndZeroSizeIsTheDisplays) {
  smtkit::install(800, 600);
  // The page "Other" is passed over because its name differs. The spaces around "Intro" are
  // trimmed before the names are compared.
  File f(smtkit::open_bytes("junk\n*pagestart[Other;5;5]\n*pagestart[ Intro ;0;0]\nnext\n"));
  int w = -1, h = -1;
  ASSERT_EQ(RUNSMT_GetPageHeader(f.get(), "intro", &w, &h), SMT_OK);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  char line[SMT_LINE_SIZE];
  ASSERT_TRUE(RUNSMT_ReadLine(f.get(), line, sizeof line));
  EXPECT_STREQ(line, "next");   // the file stands after the header
}

// A page file is opened as the page display opens it: a regular file only,
// read whole before its pages. A FIFO would hold the open until a writer
// came and /dev/zero would never end a line: each is refused at once (the
// guard is only against a hang), as is a file beyond the size of any page
// file; a page file up to that size is read as written.
TEST(SmtPageFile, OnlyRegularFilesOfPageFileSizeAreRead) {
  testkit::TempDir dir;
  smtkit::install(800, 600);
  smtw::Block b;
  // The page size comes from the block's far edges: 10 + 30 = 40 to the right and 20 + 40 = 60 to
  // the bottom. This is the "40 x 60" expected below.
  b.x = 10, b.y = 20, b.width = 30, b.height = 40;
  const std::string intro = smtw::page("Intro", 0, 0, {b});
  // Gives result code, right and bottom in one string. Both sizes start at -1, so a refusal that
  // reads "1: 0 x 0" shows that the call itself sets them to 0.
  auto size_of = [](const std::string &path) {
    int right = -1, bottom = -1;
    int r = RUNsmart_text_getsize(nullptr, path.c_str(), "Intro", &right, &bottom);
    return std::to_string(r) + ": " + std::to_string(right) + " x " + std::to_string(bottom);
  };
  const std::string page = dir.file("page.smt");
  testkit::write_file(page, intro);
  EXPECT_EQ(size_of(page), "0: 40 x 60");
  // Padding after the page, up to the limit and one byte beyond it.
  testkit::write_file(page, intro + std::string(SMT_FILE_MAX - intro.size(), '\n'));
  EXPECT_EQ(size_of(page), "0: 40 x 60");
  testkit::write_file(page, intro + std::string(SMT_FILE_MAX + 1 - intro.size(), '\n'));
  EXPECT_EQ(size_of(page), "1: 0 x 0");

  // An empty path marks a case that cannot be set up for the user running the test, so it is
  // reported and passed over instead of failing.
  for (const auto &[what, path] : testkit::hostile_files(dir)) {
    SCOPED_TRACE(what);
    if (path.empty()) {
      std::printf("[ skipped ] %s: this test can read every file\n", what.c_str());
      continue;
    }
    // A child process does the opening, so a call that blocks shows up as timed_out and does not
    // hang the whole test program. `path` comes from a structured binding and is therefore
    // captured by an explicit copy.
    testkit::RunResult r = testkit::run_in_child(
        [&, path = path] {
          // Both ways in are tried: the opener by itself, whose success would make the child's
          // status 1, and the size query, whose answer goes to the output.
          std::FILE *f = RUNSMT_OpenFile(path.c_str());
          if (f) std::fclose(f);
          std::printf("%s", size_of(path).c_str());
          return f ? 1 : 0;
        },
        2);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1: 0 x 0");
  }
}

TEST(SmtPageHeader, MissingPageConsumesTheFile) {
  smtkit::install();
  File f(smtkit::open_bytes(smtw::page("one", 10, 20, {}) + "tail\n"));
  int w, h;
  EXPECT_EQ(RUNSMT_GetPageHeader(f.get(), "two", &w, &h), SMT_ERR_PAGE);
  // The search for a name reads to the end of the stream, so a caller that wants to look for
  // another page on the same stream has to rewind it first.
  EXPECT_EQ(std::fgetc(f.get()), EOF);
}

// A "]" that stands before the first "[" is ignored. If either bracket is missing, the result is
// an empty string and not null, and the caller frees it in both cases.
TEST(SmtPageHeader, FieldTextRunsFromFirstOpenToFirstCloseAfterIt) {
  struct Case {
    const char *line, *fields;
  } cases[] = {
      {"*PageStart[a;1;2]", "a;1;2"},
      {"*PageStart x[a]b]", "a"},
      {"*PageStart]x[a;1]", "a;1"},
      {"*PageStart[a;1", ""},
      {"*PageStart a;1", ""},
  };
  for (const Case &c : cases) {
    char *t = RUNSMT_ParsePageLine(c.line);
    EXPECT_STREQ(t, c.fields) << c.line;
    std::free(t);
  }
}

TEST(SmtBlockHeader, FiveFieldsAndTheRestMissing) {
  ReadBlock r("*TextBlockStart[32;10;10;-5;5000]", "*TextBlockEnd\n");
  ASSERT_EQ(r.result, SMT_OK);
  const SmartTextBlock &b = r.b;
  EXPECT_EQ(b.flags, 32);
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(b.y, 10);
  // A negative size is replaced by 40, while one that is too large is cut to the display's.
  EXPECT_EQ(b.width, 40);
  EXPECT_EQ(b.height, 600);   // capped at the display height
  // A missing colour reads as 0, which is a valid row, so it stays 0. Only a value out of range is
  // replaced by the black or white row.
  EXPECT_EQ(b.color, 0);
  EXPECT_EQ(b.background, 0);
  EXPECT_EQ(b.border_color, 0);
  EXPECT_EQ(b.border_style, 0);
  EXPECT_EQ(b.border_width, 0);
  EXPECT_EQ(b.shadow_style, SMT_SHADOW_NONE);
  EXPECT_EQ(b.shadow_depth, 0);
  EXPECT_EQ(b.alignment, SMT_ALIGN_LEFT);
  EXPECT_EQ(b.spacing, SMT_SPACING_SINGLE);
  EXPECT_EQ(b.length, 0);
}

TEST(SmtBlockHeader, OutOfRangeFieldsTakeTheirDefaults) {
  smtw::Block in;
  in.x = 801;             // beyond the display width
  in.y = -1;
  in.width = 900;         // capped
  in.height = -7;         // negative: 40
  in.color = 66;
  in.background = -2;
  in.border_color = 70;
  in.border_style = 5;
  in.border_width = 41;
  in.shadow_style = 8;
  in.shadow_depth = 41;
  in.alignment = 19;
  in.spacing = 22;
  ReadBlock r(smtw::header(in), "*TextBlockEnd\n");
  const SmartTextBlock &b = r.b;
  // A position out of range goes back to 0, unlike a size, which is capped: 801 becomes 0, but a
  // width of 900 becomes 800.
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(b.width, 800);
  EXPECT_EQ(b.height, 40);
  EXPECT_EQ(b.color, BLACK_ROW);
  EXPECT_EQ(b.background, WHITE_ROW);
  EXPECT_EQ(b.border_color, BLACK_ROW);
  EXPECT_EQ(b.border_style, 1);
  EXPECT_EQ(b.border_width, 1);
  EXPECT_EQ(b.shadow_style, SMT_SHADOW_NONE);
  EXPECT_EQ(b.shadow_depth, 0);
  EXPECT_EQ(b.alignment, SMT_ALIGN_LEFT);
  EXPECT_EQ(b.spacing, SMT_SPACING_SINGLE);
}

// The first "]" follows the 80, and the last "[" before it opens at the 32, so "1;2" and "9" are
// both dropped. A page header differs: it takes the first "[".
TEST(SmtBlockHeader, FieldsFromTheLastOpenBeforeTheFirstClose) {
  ReadBlock r("*TextBlockStart[1;2[32;5;6;70;80]9]", "*TextBlockEnd\n");
  EXPECT_EQ(r.b.flags, 32);
  EXPECT_EQ(r.b.x, 5);
  EXPECT_EQ(r.b.width, 70);
  // Without any "[", no fields: every one reads 0 as a missing one does.
  ReadBlock none("*TextBlockStart 1;2;3", "*TextBlockEnd\n");
  EXPECT_EQ(none.result, SMT_OK);
  EXPECT_EQ(none.b.flags, 0);
  EXPECT_EQ(none.b.width, 0);
  EXPECT_EQ(none.b.alignment, SMT_ALIGN_LEFT);
}

TEST(SmtBlockHeader, InnerBoxFromBorderAndShadow) {
  // The inner size is the full size less twice the border and less the shadow depth: 100 - 2*2 - 4
  // = 92 and 50 - 2*2 - 4 = 42. In the last case 3 - 4 - 4 = -5, which is raised to 0.
  struct Case {
    int w, h, border, style, depth;
    int inner_w, inner_h, depth_after;
  } cases[] = {
      {100, 50, 2, 6, 4, 92, 42, 4},
      {100, 50, 2, 5, 12, 96, 46, 0},   // style 5: no shadow, full size
      {3, 3, 2, 7, 4, 0, 0, 4},         // below 0 becomes 0
  };
  for (const Case &c : cases) {
    smtw::Block in;
    in.width = c.w;
    in.height = c.h;
    in.border_width = c.border;
    in.shadow_style = c.style;
    in.shadow_depth = c.depth;
    ReadBlock r(smtw::header(in), "*TextBlockEnd\n");
    EXPECT_EQ(r.b.inner_x, c.border);
    EXPECT_EQ(r.b.inner_width, c.inner_w);
    EXPECT_EQ(r.b.inner_height, c.inner_h);
    EXPECT_EQ(r.b.shadow_depth, c.depth_after);
  }
}

// An LF alone joins two lines without adding a space, so "one " has to bring its own. A CR LF
// leaves just the CR in the text, as the mark of a paragraph end.
TEST(SmtBlockText, LinesJoinAndCrLfEndsAParagraph) {
  struct Case {
    const char *lines, *text;
  } cases[] = {
      {"one \ntwo\r\nthree\n", "one two\rthree"},
      {"a\tb\t\n", "ab"},            // TABs never reach the drawing
      {"\n\nx\n", "x"},               // empty lines give nothing
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(text_block(c.lines).text(), c.text) << c.lines;
}

TEST(SmtBlockText, LongLinesLoseNoCharacter) {
  std::string longline;
  // The letters run in a cycle, so a character lost or doubled anywhere shifts all that follow it
  // and the comparison fails.
  for (int i = 0; i < 700; ++i) longline += static_cast<char>('a' + i % 26);
  ReadBlock r = text_block(longline + "\n" + longline + "\n");
  EXPECT_EQ(r.text(), longline + longline);
  // The file's last line without an LF, and no end marker: nothing lost.
  ReadBlock last(smtw::header(smtw::Block{}), "one \nlast");
  EXPECT_EQ(last.text(), "one last");
}

TEST(SmtBlockText, EndMarkerLeavesTheNextLineAndOnlyCountsAtALineStart) {
  smtkit::install();
  // Only the first 254 characters are used, which puts the marker text at offset 254 of its line.
  // A reader that takes long lines in pieces must not test a later piece for the marker.
  std::string longline(300, 'x');
  // A marker text deep inside a long line is text, not the end.
  File f(smtkit::open_bytes(longline.substr(0, 254) + "*TextBlockEnd" + "\n*textblockend junk\n*TextBlockStart[]\n"));
  SmartTextBlock b{};
  ASSERT_EQ(RUNSMT_ReadTxtBlkFromFile(f.get(), "*TextBlockStart[]", &b), SMT_OK);
  EXPECT_EQ(std::string(b.text), longline.substr(0, 254) + "*TextBlockEnd");
  RUNSMT_FreeTxtBlk(&b);
  char line[SMT_LINE_SIZE];
  // The end marker matched in lower case and with "junk" after it. Its whole line is consumed, so
  // the next read gives the following block's header.
  ASSERT_TRUE(RUNSMT_ReadLine(f.get(), line, sizeof line));
  EXPECT_STREQ(line, "*TextBlockStart[]");
}

TEST(SmtBlockText, ANulEndsTheTextOfItsLineOnly) {
  // The length is passed because a string made from the bare literal would stop at the NUL. "ab",
  // NUL, "cd", LF, "ef", LF make 9 bytes.
  ReadBlock r = text_block(std::string("ab\0cd\nef\n", 9));
  EXPECT_EQ(r.text(), "abef");
  ReadBlock end = text_block(std::string("x\0y\n", 4));   // the end marker still follows
  EXPECT_EQ(end.text(), "x");
}

TEST(SmtBlockText, VariablesAreReplaced) {
  EXPECT_EQ(text_block("Hello @NAME!\n").text(), "Hello Ann!");
  EXPECT_EQ(text_block("Hello @OTHER\n").text(), "Hello @OTHER");
}

TEST(SmtBlockText, FormatStatementsChangeTheAttributesOfWhatFollows) {
  // Statements leave no characters in the text, so attribute i belongs to letter i of "abcdefg".
  // The text is asserted first because the loop below indexes seven attributes.
  ReadBlock r = text_block("ab" + smtw::stmt("", -1, -1) + "cd" + smtw::stmt("", 3, -2) + "e" +
                           smtw::stmt("Big", 5, 2) + "f" + smtw::stmt("Nope", 4, 4) + "g\n");
  ASSERT_EQ(r.text(), "abcdefg");
  struct Want {
    int fg, bg;
    XFontStruct *font;
  } want[] = {{BLACK_ROW, -1, &smtkit::small_font}, {BLACK_ROW, -1, &smtkit::small_font},
              {-1, -1, &smtkit::small_font},      {-1, -1, &smtkit::small_font},
              {3, -1, &smtkit::small_font},       {5, 2, &smtkit::big_font},
              {4, 4, &smtkit::big_font}};   // an unknown font leaves the font
  // The last letter shows that a statement's parts are applied one by one: its font is unknown, so
  // Big stays, yet its colours 4 and 4 are taken.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r.b.attrs[i].foreground, want[i].fg) << i;
    EXPECT_EQ(r.b.attrs[i].background, want[i].bg) << i;
    EXPECT_EQ(r.b.attrs[i].font, want[i].font) << i;
  }
}

// Text that is rejected as a statement is kept whole, backslash and brackets included, so a typing
// slip shows on the page instead of swallowing characters.
TEST(SmtBlockText, BackslashesThatAreNoStatementStay) {
  struct Case {
    const char *lines, *text;
  } cases[] = {
      {"a\\[5]b\n", "a\\[5]b"},      // one character between the brackets
      {"a\\[1;2\n", "a\\[1;2"},      // no "]"
      {"a\\b\n", "a\\b"},
      {"a\\[;;]b\n", "ab"},          // two characters: a statement
  };
  for (const Case &c : cases) EXPECT_EQ(text_block(c.lines).text(), c.text) << c.lines;
}

TEST(SmtFormatStmt, ParseAndBuild) {
  char *font = nullptr;
  int bg = 9, fg = 9, flags = 0;
  // The arguments are font, background, foreground, but the statement is written with the
  // foreground first: background 2 and foreground 5 give "5;2". Swapping them would go unnoticed
  // by the compiler.
  std::string s = BuildTxtFormatStmt("Times/Bold/Roman/Normal/12", 2, 5);
  EXPECT_EQ(s, "\\[Times/Bold/Roman/Normal/12;5;2]");
  // On a result of 1 the font name is allocated and the caller frees it. After the calls below
  // that return 0, the test neither reads nor frees the pointer.
  ASSERT_EQ(ParseTxtFormatStmt(s.c_str(), static_cast<int>(s.size()), &font, &bg, &fg, &flags), 1);
  EXPECT_STREQ(font, "Times/Bold/Roman/Normal/12");
  EXPECT_EQ(fg, 5);
  EXPECT_EQ(bg, 2);
  EXPECT_EQ(flags, SMT_STMT_FONT | SMT_STMT_FOREGROUND | SMT_STMT_BACKGROUND);
  std::free(font);
  EXPECT_EQ(ParseTxtFormatStmt("\\[ab]", 5, &font, &bg, &fg, &flags), 1);
  EXPECT_STREQ(font, "ab");
  std::free(font);
  EXPECT_EQ(ParseTxtFormatStmt("\\[a]", 4, &font, &bg, &fg, &flags), 0);
  EXPECT_EQ(ParseTxtFormatStmt("x[ab]", 5, &font, &bg, &fg, &flags), 0);
}

// A separator closes a field and does not open one, so ";" gives one empty field and "" gives
// none, while an empty field between two separators is kept.
TEST(SmtSegments, SplitTrimAndNoEmptyLastField) {
  struct Case {
    const char *text;
    std::vector<std::string> fields;
  } cases[] = {
      {"a;b;c", {"a", "b", "c"}},
      {" a ; b ;", {"a", "b"}},
      {"a;;b", {"a", "", "b"}},
      {";", {""}},
      {"", {}},
  };
  for (const Case &c : cases) {
    SegmentList *l = ParseSegments(c.text, static_cast<int>(std::strlen(c.text)), ';');
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(ParseSegmentCount(l), static_cast<int>(c.fields.size())) << c.text;
    for (std::size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(ParseSegmentView(l, static_cast<int>(i)), c.fields[i]);
    // An index past the end gives an empty string, so callers can ask for optional fields without
    // checking the count. A null list behaves the same way below.
    EXPECT_STREQ(ParseSegmentView(l, 99), "");
    ParseSegmentFreeAll(l);
  }
  EXPECT_EQ(ParseSegmentCount(nullptr), 0);
  EXPECT_STREQ(ParseSegmentView(nullptr, 0), "");
}

TEST(SmtStrings, Utilities) {
  EXPECT_EQ(RUNSMT_stricmp("Intro", "INTRO"), 0);
  // Null sorts before a string, whichever side it is on.
  EXPECT_LT(RUNSMT_stricmp(nullptr, "a"), 0);
  EXPECT_GT(RUNSMT_stricmp("a", nullptr), 0);
  // Only the first 10 characters count, which is exactly "*pagestart", so the X after them is not
  // compared.
  EXPECT_EQ(RUNSMT_strincmp("*pagestartX", "*PageStart", 10), 0);
  EXPECT_NE(RUNSMT_stricmp("ab", "abc"), 0);
  EXPECT_EQ(FindCharInString("abc", 'c'), 2);
  EXPECT_EQ(FindCharInString("abc", 'z'), -1);
  EXPECT_EQ(FindCharInString("", 'a'), -1);
  EXPECT_EQ(FindCharInString(nullptr, 'a'), -1);
  // The input is a string literal, which must not be written to, so the token cannot be cut in
  // place.
  EXPECT_STREQ(SMT_strtok("key=value", "=;"), "key");
  int a = 1, b = 2;
  swapint(&a, &b);
  EXPECT_EQ(a * 10 + b, 21);
}

TEST(SmtAreas, SortedByNumberWithTiesInPageOrder) {
  // These are globals shared by the whole program, so the test sets the count itself and puts it
  // back to 0 at the end.
  CoordBufferCnt = 3;
  CoordBuffer[0] = SmartTextArea{5, 1, 1, 1, 1};
  CoordBuffer[1] = SmartTextArea{2, 2, 2, 2, 2};
  CoordBuffer[2] = SmartTextArea{2, 3, 3, 3, 3};
  char *t = RUNsmart_text_getcoords();
  // The first member is the sort number and is not written out. Area 5 moves to the end, and the
  // two areas numbered 2 keep their buffer order.
  EXPECT_STREQ(t, "2,2,2,2;3,3,3,3;1,1,1,1");
  std::free(t);
  CoordBufferCnt = 0;
  // Without areas the result is null, not an empty string, so a caller must check it before use.
  EXPECT_EQ(RUNsmart_text_getcoords(), nullptr);
}

}  // namespace
